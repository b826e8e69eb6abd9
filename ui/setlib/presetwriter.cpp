// rxpresetgen <output.qsf> <preset base name> <resource library>: writes the
// driver's preset setting file (RUVA620.qsf, RUVA610.qsf for the NT 4.0
// build) at build time with the setting library's own writer, from the
// settings of a newly installed printer's default DEVMODE as a document
// sheet shows them, marked as a preset ("attributes" 0). It works in a state root of its own that it
// removes afterwards.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/engine.h"
#include "rx/paths.h"
#include "rx/profile.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "settings/optiondb.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"
#include "setlib/library.h"
#include "sheet/sheet.h"

namespace fs = std::filesystem;

namespace {

int Fail(const char* what) {
    std::fprintf(stderr, "rxpresetgen: %s\n", what);
    return 1;
}

int Write(const std::string& output, const std::u16string& base, const std::string& resources) {
    std::error_code ec;
    fs::create_directories(rx::DriverDirectory(), ec);
    fs::copy_file(resources, fs::path(rx::DriverDirectory()) / fs::path(resources).filename(),
                  fs::copy_options::overwrite_existing, ec);
    if (ec) return Fail("the resource library cannot be copied into the driver directory");
    // A printer of its own with nothing changed: its installed options and
    // user papers are those of a newly installed printer.
    std::u16string printerName = u"Preset";
    PRINTER_DEFAULTSW access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    if (!RxAddPrinterDriver(u"RXA PCL Driver", u"RUVA6G2.DLL", u"RUVA6G2.DLL", u"RUVA6U2.DLL") ||
        !RxAddPrinter(printerName.c_str(), u"RXA PCL Driver", u"C:\\preset.prn", nullptr) ||
        !OpenPrinterW(printerName.data(), &printer, &access))
        return Fail("the printer of the defaults cannot be made");
    bInitDriverDirectory(printer);
    vRegisterConstraintEngine();
    LoadResourceLibrary();
    OPTIONDB* pdb = pOpenOptionDB(1);
    DRVDEVMODE dm = {};
    UIPARAMBLOCK* block = nullptr;
    if (!pdb || !bInitDefaultDevmode(pdb, &dm, printerName.c_str(), printer) ||
        !bCreateUiParamBlock(pdb, &block, &dm, 0, printer)) {
        ClosePrinter(printer);
        return Fail("the default settings cannot be built");
    }
    // The settings as a document sheet of the defaults shows them (the
    // output size "same as the original", the zoom, the binding margin, ...):
    // a recall of the preset on such a sheet changes nothing.
    rxpi::vPrepareUiState(block, rxpi::kDocumentSheet);
    const std::u16string folder = rx::DriverDirectoryW();
    int rc = 0;
    setlib::LIBRARYCONTEXT* lib = setlib::OpenSettingsLibraryFor(nullptr, block, u"Preset", folder.c_str(), FALSE);
    setlib::LIBRARYENTRY* e =
        lib ? setlib::pCreateLibraryEntry(lib, folder.c_str(), base.c_str(), u"qsf", u"", block) : nullptr;
    const std::u16string target = folder + u"\\" + base + u".qsf";
    if (!e) {
        rc = Fail("the preset entry cannot be made");
    } else {
        // The preset's name as the library lists it, from the string library.
        LPCWSTR name = GetResourceString(25792);
        if (!name || !*name) {
            setlib::bFreeLibraryEntry(e);
            setlib::bFreeSettingsLibrary(lib);
            vDestroyUiParamBlock(&block);
            vCloseOptionDB(pdb);
            FreeResourceLibrary();
            ClosePrinter(printer);
            return Fail("the resource library has no name for the preset");
        }
        rx::WCopy(e->szDisplayName, LIB_NAME_CCH, name);
        if (!setlib::WriteSettingFile(lib, e, target.c_str()) ||
            !WritePrivateProfileStringW(kSectionDriverInfo, u"attributes", u"0", target.c_str()))
            rc = Fail("the preset cannot be written");
        else if (fs::copy_file(rx::MapExistingPath(target), output, fs::copy_options::overwrite_existing, ec), ec)
            rc = Fail("the preset cannot be copied to its place in the build");
        setlib::bFreeLibraryEntry(e);
    }
    setlib::bFreeSettingsLibrary(lib);
    vDestroyUiParamBlock(&block);
    vCloseOptionDB(pdb);
    FreeResourceLibrary();
    ClosePrinter(printer);
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return Fail("usage: rxpresetgen <output.qsf> <preset base name> <resource library>");
    std::string root = (fs::temp_directory_path() / "rxpreset-XXXXXX").string();
    if (!mkdtemp(root.data())) return Fail("no temporary state root");
    setenv("RX_ROOT", root.c_str(), 1);
    rx::ResetStateRoot();
    const int rc = Write(fs::absolute(argv[1]).string(), rx::FromUtf8(argv[2]), fs::absolute(argv[3]).string());
    std::error_code ec;
    fs::remove_all(root, ec);
    return rc;
}
