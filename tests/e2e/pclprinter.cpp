/*
 * Sets up a printer for the end-to-end tests and builds the DEVMODE they print with. The installer
 * puts the driver files, two directories and an INI file in place before it registers the driver
 * and then the printer that names it. The DEVMODE builder opens that printer by name, so
 * installation has to come first.
 */
#include "pclprinter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "rx/paths.h"
#include "rx/winspool.h"
#include "rxtest.h"
#include "settings/country.h"
#include "settings/optiondb.h"

namespace e2e {

void InstallPclPrinter(const char16_t* printer, const char16_t* port) {
    for (const char* f : {"RUVA6G2.DLL", "RUVA5G2.DLL", "RUVA6T2.DLL", "VEDIZOZ.DLL"})
        rxtest::InstallDeliverable(f);
    std::filesystem::create_directories(rx::MapPath(std::u16string_view(u"C:\\WINDOWS\\Temp")));
    std::filesystem::create_directories(rx::MapPath(std::u16string_view(u"C:\\out")));
    rxtest::WriteFile(rx::DriverDirectory() + "/RUVA6G2.INI",
                      "[Model ID]\r\n[UMPD Module]\r\n[FMRC Module]\r\n[Win9x 32bit Module]\r\n"
                      "[Finisher]\r\n[Overlays]\r\n");
    ASSERT_TRUE(RxAddPrinterDriver(u"RXA PCL Driver", u"RUVA6G2.DLL", u"RUVA6G2.PPD", u"RUVA6U2.DLL"));
    ASSERT_TRUE(RxAddPrinter(printer, u"RXA PCL Driver", port, nullptr));
}

DRVDEVMODE PclDevmode(const char16_t* printer, bool vector) {
    DRVDEVMODE dm;
    std::memset(&dm, 0, sizeof(dm));
    WCHAR name[64] = {};
    // Stopping at 63 characters leaves the last zeroed element as the terminator of a longer name.
    for (size_t i = 0; printer[i] && i < 63; ++i) name[i] = printer[i];
    HANDLE hPrinter = nullptr;
    EXPECT_TRUE(OpenPrinterW(name, &hPrinter, nullptr));
    OPTIONDB* pdb = pOpenOptionDB(dwGetUserCountryCode());
    EXPECT_NE(pdb, nullptr);
    // With no option database the call is skipped and dm stays zeroed but for the fields set
    // below.
    EXPECT_TRUE(pdb && bInitDefaultDevmode(pdb, &dm, name, hPrinter));
    if (pdb) vCloseOptionDB(pdb);
    ClosePrinter(hPrinter);
    dm.priv.lpPDLType = 1;  // PCL 5e
    dm.priv.lpGraphicsMode = vector ? 2 : 1;
    dm.priv.bGraphicsClass = vector ? 2 : 3;
    dm.dm.dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION;
    dm.dm.dmPrintQuality = 600;
    dm.dm.dmYResolution = 600;
    return dm;
}

}  // namespace e2e
