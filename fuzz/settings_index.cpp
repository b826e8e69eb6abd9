// Fuzz target: the settings index "UPIINFO.DAT" that carries the printers'
// settings across an update. The input is the index; the import of every
// entry and of one printer, and an export, read it. None may fault, and
// nothing but the index itself may appear in or beside its folder.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "drvmang.h"
#include "drvuninst.h"
#include "fuzzroot.h"
#include "rx/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& root = fuzzsupport::StateRoot("settings_index");
    const std::string folder = root + "/drive_c/keep";
    std::filesystem::remove_all(root + "/drive_c");
    std::filesystem::create_directories(folder);
    {
        std::ofstream out(folder + "/UPIINFO.DAT", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    static DrvMang* manager = new DrvMang;
    const std::u16string index = u"C:\\keep\\UPIINFO.DAT";
    importPrinterInfo(*manager, index.c_str(), nullptr);
    importPrinterInfo(*manager, index.c_str(), u"Lab RXA");
    // No printer of a Driver.ini driver: the export writes nothing.
    fuzzsupport::Check(exportPrinterInfo(*manager, index.c_str(), u"Lab RXA") == 0);
    int entries = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root + "/drive_c")) {
        (void)e;
        ++entries;
    }
    fuzzsupport::Check(entries == 2);  // the folder and the index
    return 0;
}
