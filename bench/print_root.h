// A fresh state root for the printing benchmarks: RX_ROOT set to a new
// temporary folder, the driver files beside the benchmark copied into its
// driver directory, the renderer INI file and the temporary folder made.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "rx/paths.h"

inline std::string MakePrintRoot(const char* prefix) {
    namespace fs = std::filesystem;
    std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
    std::string root = mkdtemp(tmpl.data());
    setenv("RX_ROOT", root.c_str(), 1);
    rx::ResetStateRoot();
    fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    fs::create_directories(rx::DriverDirectory());
    fs::create_directories(rx::MapPath(std::u16string_view(u"C:\\WINDOWS\\Temp")));
    for (const char* f : {"RUVA6U2.DLL", "RUVA6G2.DLL", "RUVA5G2.DLL", "RUVAXG2.DLL", "RUVA6T2.DLL", "VEDIZOZ.DLL"})
        fs::copy_file(bin / f, fs::path(rx::DriverDirectory()) / f, fs::copy_options::overwrite_existing);
    // The PCL XL renderer, for the benchmarks built beside it.
    if (fs::exists(bin / "RUVAXG2.DLL"))
        fs::copy_file(bin / "RUVAXG2.DLL", fs::path(rx::DriverDirectory()) / "RUVAXG2.DLL",
                      fs::copy_options::overwrite_existing);
    if (FILE* ini = std::fopen((rx::DriverDirectory() + "/RUVA6G2.INI").c_str(), "wb")) {
        std::fputs("[Model ID]\r\n[UMPD Module]\r\n[FMRC Module]\r\n[Win9x 32bit Module]\r\n[Finisher]\r\n[Overlays]\r\n", ini);
        std::fclose(ini);
    }
    return root;
}
