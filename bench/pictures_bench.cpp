// Picture services: every blit by id loads its bitmap from the resource
// library, blits it and deletes it again.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "rx/userres.h"
#include "rx/uiview.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/wstr.h"
#include "settings/strcache.h"
#include "setlib/pictures.h"

namespace {

// A state root of its own, and a 32-bit canvas that stands for the dialog.
struct Setup {
    Setup() {
        if (!std::getenv("RX_ROOT")) {
            char dir[] = "/tmp/rxbench-pictures-XXXXXX";
            if (mkdtemp(dir)) setenv("RX_ROOT", dir, 1);
        }
        module = LoadResourceLibrary();
        char exe[4096];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        std::string bin = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
        bin = bin.substr(0, bin.rfind('/'));
        std::u16string path = rx::FromUtf8(bin + "/rxbench_pictures.so");
        bench = LoadLibraryW(path.c_str());
        BITMAPINFO bi{};
        bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 400, -300, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        canvas = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, canvas);
        HDC d = dc;
        rx::ui::SetDcProvider([d](HWND) { return d; }, [](HWND, HDC) {});
    }
    HMODULE module = nullptr, bench = nullptr;
    HBITMAP canvas = nullptr;
    HDC dc = nullptr;
};

Setup& S() {
    static Setup s;
    return s;
}

// A 100 x 120 bitmap by id: resource lookup, DIB, blit, delete.
void BM_LoadBlitDelete100x120(benchmark::State& state) {
    Setup& s = S();
    if (!s.bench) {
        state.SkipWithError("rxbench_pictures.so not found");
        return;
    }
    HDC mem = CreateCompatibleDC(s.dc);
    for (auto _ : state) {
        HBITMAP bm = LoadBitmapW(s.bench, MAKEINTRESOURCEW(15000));
        HGDIOBJ old = SelectObject(mem, bm);
        BitBlt(s.dc, 10, 10, 100, 120, mem, 0, 0, SRCAND);
        SelectObject(mem, old);
        DeleteObject(bm);
    }
    DeleteDC(mem);
}
BENCHMARK(BM_LoadBlitDelete100x120);

// A preview's paint: thirty blits by id of the resource library.
void BM_PreviewPaint30Blits(benchmark::State& state) {
    Setup& s = S();
    if (!s.module) {
        state.SkipWithError("RUVA6T2.DLL not found");
        return;
    }
    for (auto _ : state)
        for (int i = 0; i < 30; ++i) vBlitBitmap(s.dc, (i % 6) * 40, (i / 6) * 30, 11202, SRCAND);
}
BENCHMARK(BM_PreviewPaint30Blits)->Unit(benchmark::kMillisecond);

// The density picture of the image quality page (160 x 120, level 1, 4 x 4
// ordered dither for the photograph, error diffusion for the rest, toner save).
void BM_DensityPicture(benchmark::State& state) {
    Setup& s = S();
    HGLOBAL pc = hCreatePictureCtrl(s.module, nullptr, nullptr, 11202, 0, 0, 0, 0, 0);
    if (!pc) {
        state.SkipWithError("RUVA6T2.DLL not found");
        return;
    }
    DENSITYSETTINGS settings{1, DENSITY_HALFTONE_DIFFUSION, DENSITY_DITHER_4X4, true};
    for (auto _ : state) vDrawDensityPicture(pc, &settings, 11202);
    FreePictureCtrl(pc);
}
BENCHMARK(BM_DensityPicture)->Unit(benchmark::kMillisecond);

}  // namespace
