// The sample document printed through a printer DC to a file port, with
// RUVA6U2.DLL as the configuration file (the document-event chain runs at
// every event) and with a configuration file that does not exist (no
// events): the chain's share of a print.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "print_root.h"
#include "sample_document.h"
#include "settings/country.h"
#include "settings/devmode.h"
#include "settings/optiondb.h"

namespace fs = std::filesystem;

namespace {

struct Setup {
    std::string root;
    DRVDEVMODE dm{};
    Setup() {
        root = MakePrintRoot("rxbench");
        std::u16string port = rx::FromUtf8(root + "/job.prn");
        RxAddPrinterDriver(u"With", u"RUVA6G2.DLL", u"RUVA6G2.PPD", u"RUVA6U2.DLL");
        RxAddPrinterDriver(u"Without", u"RUVA6G2.DLL", u"RUVA6G2.PPD", u"NONE.DLL");
        RxAddPrinter(u"With", u"With", port.c_str(), nullptr);
        RxAddPrinter(u"Without", u"Without", port.c_str(), nullptr);
        // Both printers speak PCL 5e.
        for (const char16_t* name : {u"With", u"Without"}) {
            std::u16string n(name);
            HANDLE h = nullptr;
            PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
            OpenPrinterW(n.data(), &h, &all);
            OPTIONDB* pdb = pOpenOptionDB(dwGetUserCountryCode());
            bInitDefaultDevmode(pdb, &dm, n.c_str(), h);
            vCloseOptionDB(pdb);
            dm.priv.lpPDLType = 1;
            SetPrinterDataW(h, const_cast<LPWSTR>(u"HOLVE NT"), 3, reinterpret_cast<LPBYTE>(&dm), sizeof dm);
            ClosePrinter(h);
        }
    }
    ~Setup() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Setup& TheSetup() {
    static Setup s;
    return s;
}

void PrintSample(benchmark::State& state) {
    Setup& s = TheSetup();
    const char16_t* printer = state.range(0) ? u"With" : u"Without";
    for (auto _ : state) {
        HDC hdc = CreateDCW(u"WINSPOOL", printer, nullptr, &s.dm.dm);
        if (!hdc || !rx::sample::PrintSampleDocument(hdc, u"Sample")) state.SkipWithError("print failed");
        if (hdc) DeleteDC(hdc);
    }
    state.SetLabel(state.range(0) ? "with RUVA6U2.DLL" : "without a configuration file");
}
BENCHMARK(PrintSample)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
