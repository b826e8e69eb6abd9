// Speed of the PCL XL image path against the PCL 5e one, side by side.
//
// The page raster mode sends: a full 600-dpi Letter one-bit page of
// text-like content (5100 x 6600 pixels). PCL XL: xl_CommonBlt of the band
// surface (two-entry palette) with RLE (class 2.0) and delta row (class 2.1)
// into a counting sink; PCL 5e: the adaptive (method 5) block writer over
// the same rows into an output buffer.
//
// Images through each renderer's image path: an 8-bit gray and a 24-bit
// colour image of a Letter page (150 dpi, 1275 x 1650) stretched over the
// printable area of a 600-dpi monochrome page in vector mode (the halftoned
// stretch of both renderers), printed through a printer DC of the graphics
// library; the time is that of the StretchDIBits call.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_printer.h"
#include "print_root.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "settings/devmode.h"

#include "pclxl/xlvector.h"
#include "raster/rastercomp.h"
#include "stream_sink.h"
#include "text_page.h"

namespace {

constexpr LONG kWidth = 5100, kHeight = 6600;
constexpr DWORD kRowBytes = (kWidth + 7) / 8;
constexpr LONG kDelta = static_cast<LONG>((kRowBytes + 3) & ~3u);

using Bytes = std::vector<BYTE>;

// Ink = 1: the text page of text_page.h, rows 4-byte aligned.
const Bytes& InkPage() {
    static const Bytes page = MakeTextPage(static_cast<size_t>(kDelta));
    return page;
}

// The same page as the engine's band surface: 0 black, 1 white.
const Bytes& BandPage() {
    static const Bytes page = [] {
        Bytes p = InkPage();
        for (BYTE& b : p) b = static_cast<BYTE>(~b);
        return p;
    }();
    return page;
}

unsigned long long g_bytes = 0;

BOOL Count(FRONTPDEV*, const void*, LONG cb) {
    g_bytes += static_cast<unsigned long long>(cb);
    return TRUE;
}

void BM_PclXlBandImage(benchmark::State& state) {
    auto dev = std::make_unique<XLPDEV>();
    XLPDEV* p = dev.get();
    p->dwTag = p->dwTagEnd = XLPDEV_TAG;
    p->core.cb.pfnWrite = Count;
    p->rdm.wProtocolClass = state.range(0) ? XL_PROTOCOL_2_1 : XL_PROTOCOL_2_0;
    p->rdm.dmPublic.dmColor = DMCOLOR_MONOCHROME;
    p->lPageScale = 10000;
    p->core.bFeatures = 0xFF;
    Bytes scratch(0x100000);
    p->aJob[XLJB_SCRATCH] = {scratch.data(), static_cast<ULONG>(scratch.size())};
    CGS_Initialize(p);
    Bytes bits = BandPage();
    SURFOBJ so{};
    so.sizlBitmap = SIZEL{kWidth, kHeight};
    so.iBitmapFormat = BMF_1BPP;
    so.iType = STYPE_BITMAP;
    so.lDelta = kDelta;
    so.pvBits = so.pvScan0 = bits.data();
    so.cjBits = static_cast<ULONG>(bits.size());
    ULONG palette[2] = {0x000000, 0xFFFFFF};
    XLATEOBJ xlo{};
    xlo.iSrcType = PAL_INDEXED;
    xlo.cEntries = 2;
    xlo.pulXlate = palette;
    const RECTL r = {0, 0, kWidth, kHeight};
    unsigned long long bytes = 0;
    for (auto _ : state) {
        g_bytes = 0;
        if (!xl_CommonBlt(p, &so, &xlo, &r, &r, nullptr)) state.SkipWithError("xl_CommonBlt failed");
        bytes = g_bytes;
    }
    state.SetLabel(std::string(state.range(0) ? "delta row" : "RLE") + " -> " + std::to_string(bytes) + " bytes");
}

// The PCL 5e band output: method 5 blocks of the same rows.
void BM_Pcl5BandOutput(benchmark::State& state) {
    const Bytes& page = InkPage();
    auto rs = std::make_unique<RASTERSTATE>();
    StreamSink sink;
    for (auto _ : state) {
        sink.used = 0;
        ResetRasterState(rs.get());
        for (LONG y = 0; y < kHeight; ++y) {
            const BYTE* row = page.data() + static_cast<size_t>(y) * kDelta;
            const BYTE* seed = y ? row - kDelta : row;
            CompressRaster(&sink.sink, rs.get(), seed, row, kRowBytes);
        }
        EndCompressRaster(&sink.sink, rs.get());
        benchmark::DoNotOptimize(sink.out.data());
    }
    state.SetLabel("method 5 -> " + std::to_string(sink.used) + " bytes");
}

}  // namespace

BENCHMARK(BM_PclXlBandImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pcl5BandOutput)->Unit(benchmark::kMillisecond);

// ---- images through a printer DC ---------------------------------------------------------------

namespace {

namespace fs = std::filesystem;

constexpr int kImageW = 1275, kImageH = 1650;

struct PrintSetup {
    std::string root;
    DRVDEVMODE dm{};
    PrintSetup() {
        root = MakePrintRoot("rxxlimagebench");
        dm = AddBenchPrinter(root);
        dm.dm.dmFields |= DM_COLOR;
        dm.dm.dmColor = DMCOLOR_MONOCHROME;
        dm.priv.lpGraphicsMode = 2;   // vector
        dm.priv.bGraphicsClass = 2;
    }
    ~PrintSetup() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

PrintSetup& ThePrintSetup() {
    static PrintSetup s;
    return s;
}

// A DIB of the image: bits per pixel 8 (a gray ramp palette) or 24.
struct Dib {
    std::vector<BYTE> info;
    std::vector<BYTE> bits;
    explicit Dib(int bpp) {
        info.assign(sizeof(BITMAPINFOHEADER) + (bpp == 8 ? 256 * sizeof(RGBQUAD) : 0), 0);
        auto* h = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
        *h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), kImageW, -kImageH, 1, static_cast<WORD>(bpp), BI_RGB, 0, 0, 0, 0, 0};
        if (bpp == 8) {
            auto* q = reinterpret_cast<RGBQUAD*>(info.data() + sizeof(BITMAPINFOHEADER));
            for (int i = 0; i < 256; ++i) q[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
            h->biClrUsed = 256;
        }
        const size_t stride = (static_cast<size_t>(kImageW) * bpp / 8 + 3) & ~size_t{3};
        bits.assign(stride * kImageH, 0);
        // Smooth gradients and waves with a little grain, as a photograph.
        std::mt19937 rng(3);
        for (int y = 0; y < kImageH; ++y)
            for (int x = 0; x < kImageW; ++x) {
                auto v = [&](double phase) {
                    const double t = 0.5 + 0.25 * std::sin(x / 77.0 + phase) * std::cos(y / 67.0) +
                                     0.2 * (static_cast<double>(x) / kImageW) - 0.1 * (static_cast<double>(y) / kImageH) +
                                     0.03 * (static_cast<int>(rng() % 200) - 100) / 100.0;
                    return static_cast<BYTE>(std::clamp(t, 0.0, 1.0) * 255.0);
                };
                BYTE* p = bits.data() + stride * y + static_cast<size_t>(x) * (bpp / 8);
                if (bpp == 8) {
                    p[0] = v(0);
                } else {
                    p[0] = v(0);
                    p[1] = v(1);
                    p[2] = v(2);
                }
            }
    }
};

// range(0): 1 PCL 5e, 3 PCL XL class 2.0, 4 PCL XL class 2.1; range(1): 8 or 24 bits.
void BM_PrintedImage(benchmark::State& state) {
    PrintSetup& s = ThePrintSetup();
    DRVDEVMODE dm = s.dm;
    dm.priv.lpPDLType = static_cast<BYTE>(state.range(0));
    // The renderer is the one of the printer's stored settings.
    {
        std::u16string n(u"Bench");
        HANDLE hp = nullptr;
        PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
        OpenPrinterW(n.data(), &hp, &all);
        SetPrinterDataW(hp, const_cast<LPWSTR>(u"HOLVE NT"), 3, reinterpret_cast<LPBYTE>(&dm), sizeof dm);
        ClosePrinter(hp);
    }
    const Dib dib(static_cast<int>(state.range(1)));
    const auto* bmi = reinterpret_cast<const BITMAPINFO*>(dib.info.data());
    HDC hdc = CreateDCW(u"WINSPOOL", u"Bench", nullptr, &dm.dm);
    if (!hdc) {
        state.SkipWithError("no printer DC");
        return;
    }
    const int w = GetDeviceCaps(hdc, HORZRES), h = GetDeviceCaps(hdc, VERTRES);
    DOCINFOW di{sizeof(DOCINFOW), u"image", nullptr, nullptr, 0};
    StartDocW(hdc, &di);
    bool ok = true;
    for (auto _ : state) {
        StartPage(hdc);
        SetStretchBltMode(hdc, HALFTONE);
        const auto t0 = std::chrono::steady_clock::now();
        ok = ok && StretchDIBits(hdc, 0, 0, w, h, 0, 0, kImageW, kImageH, dib.bits.data(), bmi, DIB_RGB_COLORS,
                                 SRCCOPY) != 0;
        const auto t1 = std::chrono::steady_clock::now();
        EndPage(hdc);
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    EndDoc(hdc);
    DeleteDC(hdc);
    if (!ok) state.SkipWithError("StretchDIBits failed");
    // The size of a job of one such page.
    std::error_code ec;
    fs::remove(s.root + "/job.prn", ec);
    hdc = CreateDCW(u"WINSPOOL", u"Bench", nullptr, &dm.dm);
    StartDocW(hdc, &di);
    StartPage(hdc);
    SetStretchBltMode(hdc, HALFTONE);
    StretchDIBits(hdc, 0, 0, w, h, 0, 0, kImageW, kImageH, dib.bits.data(), bmi, DIB_RGB_COLORS, SRCCOPY);
    EndPage(hdc);
    EndDoc(hdc);
    DeleteDC(hdc);
    const uintmax_t bytes = fs::file_size(s.root + "/job.prn", ec);
    static const char* const kNames[] = {"", "PCL 5e", "", "PCL XL 2.0", "PCL XL 2.1"};
    state.SetLabel(std::string(kNames[state.range(0)]) + ", " + std::to_string(state.range(1)) + "-bit, job " +
                   std::to_string(ec ? 0 : bytes) + " bytes");
}

}  // namespace

BENCHMARK(BM_PrintedImage)
    ->ArgsProduct({{1, 3, 4}, {8, 24}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
