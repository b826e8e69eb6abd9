// The printer "Bench" of the printing benchmarks: the driver and a printer
// on a file port (<root>/job.prn) in a state root made by MakePrintRoot,
// and its default DEVMODE at 600 dpi on Letter, portrait.
#pragma once

#include <string>

#include "rx/winspool.h"
#include "rx/wstr.h"
#include "settings/country.h"
#include "settings/devmode.h"
#include "settings/optiondb.h"

inline DRVDEVMODE AddBenchPrinter(const std::string& root) {
    std::u16string port = rx::FromUtf8(root + "/job.prn");
    RxAddPrinterDriver(u"Bench", u"RUVA6G2.DLL", u"RUVA6G2.PPD", u"RUVA6U2.DLL");
    RxAddPrinter(u"Bench", u"Bench", port.c_str(), nullptr);
    std::u16string n(u"Bench");
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    OpenPrinterW(n.data(), &h, &all);
    DRVDEVMODE dm{};
    OPTIONDB* pdb = pOpenOptionDB(dwGetUserCountryCode());
    bInitDefaultDevmode(pdb, &dm, n.c_str(), h);
    vCloseOptionDB(pdb);
    ClosePrinter(h);
    dm.dm.dmFields |= DM_PAPERSIZE | DM_PRINTQUALITY | DM_YRESOLUTION | DM_ORIENTATION;
    dm.dm.dmPaperSize = DMPAPER_LETTER;
    dm.dm.dmOrientation = DMORIENT_PORTRAIT;
    dm.dm.dmPrintQuality = 600;
    dm.dm.dmYResolution = 600;
    return dm;
}
