// A driver-interface library for the tests of the settings export: each
// call is appended as one line to the file named by RX_IFLOG. The export
// writes the printer's name into the settings file and refuses a printer
// whose name holds "refuse".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rx/paths.h"

namespace {
void Log(const std::string& line) {
    const char* path = std::getenv("RX_IFLOG");
    if (!path) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

std::string Base(const char* file) {
    const char* slash = std::strrchr(file, '\\');
    return slash ? slash + 1 : file;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) int SPRINST_SettingExport(const char* printer, const char* file) {
    Log(std::string("export ") + printer + " " + Base(file));
    if (std::strstr(printer, "refuse")) return 7;
    if (FILE* f = std::fopen(rx::MapPath(std::string_view(file)).c_str(), "w")) {
        std::fprintf(f, "%s\n", printer);
        std::fclose(f);
    }
    return 0;
}

extern "C" __attribute__((visibility("default"))) int SPRINST_SettingImport(const char* printer, const char* file) {
    Log(std::string("import ") + printer + " " + Base(file));
    return 0;
}
