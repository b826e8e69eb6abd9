// Speed of the PCL XL image path against the PCL 5e band output for the
// page raster mode sends: a full 600-dpi Letter one-bit page of text-like
// content (5100 x 6600 pixels). PCL XL: xl_CommonBlt of the band surface
// (two-entry palette) with RLE (class 2.0) and delta row (class 2.1) into a
// counting sink; PCL 5e: the adaptive (method 5) block writer over the same
// rows into an output buffer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pclxl/xlvector.h"
#include "raster/rastercomp.h"

namespace {

constexpr LONG kWidth = 5100, kHeight = 6600;
constexpr DWORD kRowBytes = (kWidth + 7) / 8;
constexpr LONG kDelta = static_cast<LONG>((kRowBytes + 3) & ~3u);

using Bytes = std::vector<BYTE>;

// Ink = 1: lines of glyph-like shapes in 100-row steps with 1-inch margins.
const Bytes& InkPage() {
    static const Bytes page = [] {
        Bytes p(static_cast<size_t>(kDelta) * kHeight, 0);
        std::mt19937 rng(5);
        constexpr int kGlyphs = 80, kCellW = 36, kCellH = 50;
        std::vector<std::vector<uint8_t>> glyphs(kGlyphs, std::vector<uint8_t>(kCellW * kCellH, 0));
        for (auto& g : glyphs)
            for (int s = 0; s < 3; ++s) {
                int x0 = static_cast<int>(rng() % 24), y0 = static_cast<int>(rng() % 30);
                int w = 4 + static_cast<int>(rng() % (s == 0 ? 6 : 20)), h = 4 + static_cast<int>(rng() % 40);
                for (int y = y0; y < std::min(kCellH, y0 + h); ++y)
                    for (int x = x0; x < std::min(kCellW - 4, x0 + w); ++x) g[y * kCellW + x] = 1;
            }
        for (LONG top = 600; top + kCellH < kHeight - 600; top += 100)
            for (LONG x = 600; x + kCellW < kWidth - 600; x += kCellW) {
                if (rng() % 7 == 0) continue;
                const auto& g = glyphs[rng() % kGlyphs];
                for (int gy = 0; gy < kCellH; ++gy)
                    for (int gx = 0; gx < kCellW; ++gx)
                        if (g[gy * kCellW + gx]) {
                            LONG px = x + gx;
                            p[static_cast<size_t>(top + gy) * kDelta + px / 8] |= static_cast<BYTE>(0x80 >> (px % 8));
                        }
            }
        return p;
    }();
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
struct StreamSink {
    Bytes out;
    size_t used = 0;
    RASTERSINK sink{};
    StreamSink() : out(16u << 20) {
        sink.pdev = this;
        sink.pfnCompressionMethod = [](PVOID p, INT m) -> BOOL { return static_cast<StreamSink*>(p)->Text("\x1b*b", m, 'M'); };
        sink.pfnTransferByRow = [](PVOID p, INT n) -> BOOL { return static_cast<StreamSink*>(p)->Text("\x1b*b", n, 'W'); };
        sink.pfnWrite = [](PVOID p, const BYTE* b, DWORD n) -> BOOL {
            auto* s = static_cast<StreamSink*>(p);
            std::memcpy(s->out.data() + s->used, b, n);
            s->used += n;
            return TRUE;
        };
        sink.pfnEndRaster = [](PVOID p) -> INT { return static_cast<StreamSink*>(p)->Text("\x1b*r", -1, 'B'); };
    }
    BOOL Text(const char* prefix, int v, char term) {
        int n = v < 0 ? std::snprintf(reinterpret_cast<char*>(out.data() + used), 32, "%s%c", prefix, term)
                      : std::snprintf(reinterpret_cast<char*>(out.data() + used), 32, "%s%d%c", prefix, v, term);
        used += static_cast<size_t>(n);
        return TRUE;
    }
};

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
