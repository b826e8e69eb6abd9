// Speed of the PCL XL layouts, in-process through a printer DC to a file
// port at 600 dpi on Letter, vector output, PCL XL class 2.0:
// - NupJob: 64 sample pages 1-up (range 1) and 16-up (range 16); the N-up
//   geometry is computed once per document, each page costs a cell lookup.
// - OverlayJob: 50 sample pages without (range 0) and with (range 1) an
//   overlay (escape 0x7FFFFFFA, mode 3) downloaded once and run under
//   every page.
// See docs/performance.md for the figures and the command.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "bench_printer.h"
#include "print_root.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "sample_document.h"
#include "settings/devmode.h"

namespace fs = std::filesystem;

namespace {

struct Setup {
    std::string root;
    std::string form;
    DRVDEVMODE dm{};
    Setup() {
        root = MakePrintRoot("rxxllayoutbench");
        dm = AddBenchPrinter(root);
        dm.priv.lpPDLType = 3;
        dm.priv.lpGraphicsMode = 2;
        dm.priv.bGraphicsClass = 2;
        // The printer's stored default speaks PCL XL.
        std::u16string n(u"Bench");
        HANDLE h = nullptr;
        PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
        OpenPrinterW(n.data(), &h, &all);
        SetPrinterDataW(h, const_cast<LPWSTR>(u"HOLVE NT"), 3, reinterpret_cast<LPBYTE>(&dm), sizeof dm);
        ClosePrinter(h);
        // A form of 4 KB of operators (PushGS and PopGS pairs).
        form = root + "/form.pxl";
        std::string ops;
        while (ops.size() < 4096) ops += "\x61\x60";
        if (FILE* f = std::fopen(form.c_str(), "wb")) {
            std::fwrite(ops.data(), 1, ops.size(), f);
            std::fclose(f);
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

bool PrintPages(DRVDEVMODE& dm, int pages, const std::string* form) {
    HDC hdc = CreateDCW(u"WINSPOOL", u"Bench", nullptr, &dm.dm);
    if (!hdc) return false;
    const SIZE size{GetDeviceCaps(hdc, HORZRES), GetDeviceCaps(hdc, VERTRES)};
    DOCINFOW di{sizeof(DOCINFOW), u"Bench", nullptr, nullptr, 0};
    bool ok = StartDocW(hdc, &di) > 0;
    if (ok && form) {
        BYTE rec[528] = {};
        rec[0] = 3;
        const std::u16string w = rx::FromUtf8(*form);
        std::memcpy(rec + 4, w.data(), std::min<size_t>(w.size(), 259) * 2);
        const DWORD cb = static_cast<DWORD>(fs::file_size(*form));
        std::memcpy(rec + 524, &cb, 4);
        ok = ExtEscape(hdc, 0x7FFFFFFA, sizeof rec, reinterpret_cast<LPCSTR>(rec), 0, nullptr) > 0;
    }
    for (int i = 0; ok && i < pages; ++i)
        ok = StartPage(hdc) > 0 && rx::sample::DrawSamplePage(hdc, i % rx::sample::kSamplePageCount, size) &&
             EndPage(hdc) > 0;
    ok = EndDoc(hdc) > 0 && ok;
    DeleteDC(hdc);
    return ok;
}

void NupJob(benchmark::State& state) {
    Setup& s = TheSetup();
    DRVDEVMODE dm = s.dm;
    if (state.range(0) == 16) {
        dm.priv.Layout_Check = 1;
        dm.priv.lpLayout = 7;
    }
    for (auto _ : state)
        if (!PrintPages(dm, 64, nullptr)) state.SkipWithError("print failed");
    state.SetLabel(state.range(0) == 16 ? "64 pages 16-up" : "64 pages 1-up");
}
BENCHMARK(NupJob)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

void OverlayJob(benchmark::State& state) {
    Setup& s = TheSetup();
    DRVDEVMODE dm = s.dm;
    const bool overlay = state.range(0) != 0;
    for (auto _ : state)
        if (!PrintPages(dm, 50, overlay ? &s.form : nullptr)) state.SkipWithError("print failed");
    state.SetLabel(overlay ? "50 pages with an overlay" : "50 pages without");
}
BENCHMARK(OverlayJob)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
