// Speed of the raster codecs and halftoning on a full 600-dpi Letter page
// (5100 x 6600 pixels): compression of a 1-bit page (text-like and
// photo-like content) by PackBits, delta row and adaptive blocks against a
// memcpy of the same page; error diffusion and ordered dithering of an
// 8-bit page against a plain threshold pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "raster/halftone.h"
#include "raster/rastercomp.h"
#include "edfilter.h"
#include "wordops.h"
#include "stream_sink.h"
#include "text_page.h"

namespace {

constexpr DWORD kWidth = 5100, kHeight = 6600;
constexpr DWORD kRowBytes = (kWidth + 7) / 8;

using Bytes = std::vector<BYTE>;

// An 8-bit photo-like page: smooth gradients and waves with a little
// grain, as ink (0 none .. 255 full).
const Bytes& PhotoInk() {
    static const Bytes page = [] {
        Bytes p(static_cast<size_t>(kWidth) * kHeight);
        std::mt19937 rng(3);
        for (DWORD y = 0; y < kHeight; ++y) {
            for (DWORD x = 0; x < kWidth; ++x) {
                double v = 0.45 + 0.25 * std::sin(x / 310.0) * std::cos(y / 270.0) + 0.2 * (static_cast<double>(x) / kWidth) -
                           0.1 * (static_cast<double>(y) / kHeight) + 0.03 * (static_cast<int>(rng() % 200) - 100) / 100.0;
                p[static_cast<size_t>(y) * kWidth + x] = static_cast<BYTE>(std::clamp(v, 0.0, 1.0) * 255.0);
            }
        }
        return p;
    }();
    return page;
}

// A 1-bit page of text (text_page.h).
const Bytes& TextPage() {
    static const Bytes page = MakeTextPage(kRowBytes);
    return page;
}

// The photo-like page halftoned by ordered dither (matrix 1), the renderer's
// default for images.
const Bytes& PhotoPage() {
    static const Bytes page = [] {
        Bytes p(static_cast<size_t>(kRowBytes) * kHeight);
        std::vector<uint64_t> mem(4);
        auto* ps = reinterpret_cast<VHSTATE*>(mem.data());
        VHInitialize(ps, kWidth, VH_MATRIX1 | 1);
        const Bytes& ink = PhotoInk();
        for (DWORD y = 0; y < kHeight; ++y)
            VHPatternDitherK(ps, ink.data() + static_cast<size_t>(y) * kWidth, p.data() + static_cast<size_t>(y) * kRowBytes,
                             kWidth, 0, static_cast<LONG>(y));
        return p;
    }();
    return page;
}

const Bytes& Page(int content) { return content == 0 ? TextPage() : PhotoPage(); }
const char* ContentName(int content) { return content == 0 ? "text" : "photo"; }

void SetPageBytes(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_PageMemcpy(benchmark::State& state) {
    const Bytes& page = Page(static_cast<int>(state.range(0)));
    Bytes copy(page.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), page.data(), page.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(ContentName(static_cast<int>(state.range(0))));
    SetPageBytes(state, page.size());
}

void BM_PackBits(benchmark::State& state) {
    const Bytes& page = Page(static_cast<int>(state.range(0)));
    Bytes out(PACKBITS_MAXOUT(kRowBytes));
    size_t total = 0;
    for (auto _ : state) {
        total = 0;
        for (DWORD y = 0; y < kHeight; ++y) total += TIFFofPackBits(page.data() + static_cast<size_t>(y) * kRowBytes, out.data(), kRowBytes);
        benchmark::DoNotOptimize(total);
    }
    state.SetLabel(std::string(ContentName(static_cast<int>(state.range(0)))) + " -> " + std::to_string(total) + " bytes");
    SetPageBytes(state, page.size());
}

void BM_DeltaRow(benchmark::State& state) {
    const Bytes& page = Page(static_cast<int>(state.range(0)));
    Bytes out(DELTAROW_MAXOUT(kRowBytes)), zero(kRowBytes, 0);
    size_t total = 0;
    for (auto _ : state) {
        total = 0;
        for (DWORD y = 0; y < kHeight; ++y) {
            const BYTE* seed = y ? page.data() + static_cast<size_t>(y - 1) * kRowBytes : zero.data();
            total += DeltaRowCompress(out.data(), page.data() + static_cast<size_t>(y) * kRowBytes, seed, kRowBytes, 0);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetLabel(std::string(ContentName(static_cast<int>(state.range(0)))) + " -> " + std::to_string(total) + " bytes");
    SetPageBytes(state, page.size());
}

// The adaptive block writer over a whole transfer (stream_sink.h).

void BM_Adaptive(benchmark::State& state) {
    const Bytes& page = Page(static_cast<int>(state.range(0)));
    auto rs = std::make_unique<RASTERSTATE>();
    StreamSink sink;
    for (auto _ : state) {
        sink.used = 0;
        ResetRasterState(rs.get());
        for (DWORD y = 0; y < kHeight; ++y) {
            const BYTE* row = page.data() + static_cast<size_t>(y) * kRowBytes;
            const BYTE* seed = y ? row - kRowBytes : row;
            CompressRaster(&sink.sink, rs.get(), seed, row, kRowBytes);
        }
        EndCompressRaster(&sink.sink, rs.get());
        benchmark::DoNotOptimize(sink.out.data());
    }
    state.SetLabel(std::string(ContentName(static_cast<int>(state.range(0)))) + " -> " + std::to_string(sink.used) + " bytes");
    SetPageBytes(state, page.size());
}

// ---- halftoning of the 8-bit page ----------------------------------------------------------

template <BYTE Mode>
void BM_Halftone(benchmark::State& state) {
    const Bytes& ink = PhotoInk();
    std::vector<uint64_t> mem(VHInitialize(nullptr, kWidth, Mode) / 8 + 1);
    auto* ps = reinterpret_cast<VHSTATE*>(mem.data());
    Bytes out(kRowBytes + 1);
    for (auto _ : state) {
        VHInitialize(ps, kWidth, Mode);
        for (DWORD y = 0; y < kHeight; ++y)
            VHHalftone(ps, ink.data() + static_cast<size_t>(y) * kWidth, nullptr, nullptr, nullptr, out.data(), kWidth, 0,
                       static_cast<LONG>(y), 0);
        benchmark::DoNotOptimize(out.data());
    }
    SetPageBytes(state, ink.size());
}

// ---- floors: the serial part of each job alone ----------------------------------------------
//
// What no rearrangement of the work can remove. PackBits: the segments of a
// row follow one another (where one ends decides where the next starts), so
// finding them is a chain through the row even when nothing is written.
// Error diffusion: each pixel's error enters the next pixel's sum (and the
// rows alternate direction, so a row needs the whole row above); here the
// sums over the two rows above are formed first for the whole row, in a
// loop the compiler vectorises, and what remains is the chain alone, with
// no bits packed and no small filter.

void BM_PackBitsSegmentsOnly(benchmark::State& state) {
    const Bytes& page = Page(static_cast<int>(state.range(0)));
    std::vector<uint64_t> eq(rxraster::MaskWords(kRowBytes));
    size_t segments = 0;
    for (auto _ : state) {
        segments = 0;
        for (DWORD y = 0; y < kHeight; ++y) {
            const BYTE* row = page.data() + static_cast<size_t>(y) * kRowBytes;
            rxraster::RepeatMask(row, kRowBytes, eq.data());
            uint32_t pos = 0;
            while (pos < kRowBytes) {
                const uint32_t r = kRowBytes - pos < 128 ? kRowBytes - pos : 128;
                const uint64_t b = rxraster::BitsFrom(eq.data(), pos);
                // Both readings are formed and one is picked without a branch.
                const uint32_t ones = ~b ? static_cast<uint32_t>(__builtin_ctzll(~b)) : 64;
                const uint64_t later = b >> 1;
                const uint32_t at = later ? static_cast<uint32_t>(__builtin_ctzll(later)) + 1 : 64;
                const uint32_t run = (ones < r - 1 ? ones : r - 1) + 1;
                const uint32_t lit = at < r - 1 ? at : r;
                const uint32_t len = (b & 1) && r >= 2 ? run : lit;
                pos += len;
                ++segments;
            }
        }
        benchmark::DoNotOptimize(segments);
    }
    state.SetLabel(std::string(ContentName(static_cast<int>(state.range(0)))) + ", " + std::to_string(segments) +
                   " segments");
    SetPageBytes(state, page.size());
}

void BM_ErrorDiffusionChainOnly(benchmark::State& state) {
    const Bytes& ink = PhotoInk();
    constexpr DWORD kEntries = kWidth + VH_ED_MARGIN;
    std::vector<int16_t> rows(3 * kEntries);
    std::vector<int32_t> f(kEntries);
    for (auto _ : state) {
        std::fill(rows.begin(), rows.end(), static_cast<int16_t>(VH_ED_EMPTY));
        for (DWORD y = 0; y < kHeight; ++y) {
            int16_t* cur = rows.data() + (y % 3) * kEntries;
            const int16_t* r1 = rows.data() + ((y + 2) % 3) * kEntries;
            const int16_t* r2 = rows.data() + ((y + 1) % 3) * kEntries;
            for (DWORD k = 3; k < kWidth + 3; ++k) f[k] = rxraster::RowsAboveSum(r1, r2, static_cast<int>(k));
            const BYTE* v = ink.data() + static_cast<size_t>(y) * kWidth;
            int e1 = VH_ED_EMPTY, e2 = VH_ED_EMPTY;
            const bool back = y & 1;
            for (DWORD j = 0; j < kWidth; ++j) {
                const DWORD i = back ? kWidth - 1 - j : j;
                int e = v[i] + (f[i + 3] + 5 * e2 + 7 * e1) / 48 + 1;
                e = static_cast<int8_t>(e);
                cur[i + 3] = static_cast<int16_t>(e);
                e2 = e1;
                e1 = e;
            }
        }
        benchmark::DoNotOptimize(rows.data());
    }
    SetPageBytes(state, ink.size());
}

}  // namespace

BENCHMARK(BM_PageMemcpy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackBits)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeltaRow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Adaptive)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Halftone, VH_THRESHOLD | 1)->Name("BM_Threshold")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Halftone, VH_MATRIX1 | 1)->Name("BM_OrderedDither")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Halftone, VH_DIFFUSION | 1)->Name("BM_ErrorDiffusion")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackBitsSegmentsOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ErrorDiffusionChainOnly)->Unit(benchmark::kMillisecond);
