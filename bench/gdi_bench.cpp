// The engine on a letter page at 600 dpi (5100 x 6600 pixels).
#include <benchmark/benchmark.h>

#include <cstring>
#include <emmintrin.h>
#include <vector>

#include "gdiint.h"

using namespace rx::gdi;

namespace {

constexpr LONG kW = 5100, kH = 6600;

// Owns one top-down engine bitmap together with its lock. The null bits pointer leaves the pixel
// memory to the engine, and the destructor undoes the constructor in reverse, unlocking before the
// delete.
struct Page {
    HBITMAP hbm;
    SURFOBJ* so;
    explicit Page(ULONG format, LONG w = kW, LONG h = kH) {
        hbm = EngCreateBitmap(SIZEL{w, h}, 0, format, BMF_TOPDOWN, nullptr);
        so = EngLockSurface(reinterpret_cast<HSURF>(hbm));
    }
    ~Page() {
        EngUnlockSurface(so);
        EngDeleteSurface(reinterpret_cast<HSURF>(hbm));
    }
};

POINTFIX Fx(double x, double y) { return POINTFIX{static_cast<FIX>(x * 16), static_cast<FIX>(y * 16)}; }

void FillEllipse(benchmark::State& state) {
    Page page(static_cast<ULONG>(state.range(0)));
    PathPtr p = CreatePath();
    // k is the usual control-point distance for drawing a quarter circle as one cubic Bezier. The
    // radii of 2540 and 3290 leave 10 pixels free at each page edge.
    const double k = 0.5522847498, cx = kW / 2.0, cy = kH / 2.0, rx = kW / 2.0 - 10, ry = kH / 2.0 - 10;
    PATHOBJ_bMoveTo(p.get(), Fx(cx + rx, cy));
    // Four curves of three points each, two controls and an end point; the last end point is the
    // start again.
    POINTFIX q[12] = {Fx(cx + rx, cy + k * ry), Fx(cx + k * rx, cy + ry), Fx(cx, cy + ry), Fx(cx - k * rx, cy + ry),
                      Fx(cx - rx, cy + k * ry), Fx(cx - rx, cy), Fx(cx - rx, cy - k * ry), Fx(cx - k * rx, cy - ry),
                      Fx(cx, cy - ry), Fx(cx + k * rx, cy - ry), Fx(cx + rx, cy - k * ry), Fx(cx + rx, cy)};
    PATHOBJ_bPolyBezierTo(p.get(), q, 12);
    PATHOBJ_bCloseFigure(p.get());
    BrushPtr b = rx::gdi::CreateSolidBrush(0);
    // 13 (0x0D) is R2_COPYPEN, given for foreground and background alike, so repeated fills leave
    // the same pixels.
    for (auto _ : state) EngFillPath(page.so, p.get(), nullptr, b.get(), nullptr, 0x0D0D, FP_WINDINGMODE);
}
BENCHMARK(FillEllipse)->Arg(BMF_1BPP)->Arg(BMF_24BPP)->Unit(benchmark::kMillisecond);

void BlitPage(benchmark::State& state) {
    Page src(BMF_24BPP), dst(BMF_24BPP);
    BrushPtr b = rx::gdi::CreateSolidBrush(0x336699);
    RECTL rc{0, 0, kW, kH};
    POINTL zero{0, 0};
    // Both halves of the ROP4 are equal, so no mask is needed. 0xCC copies the source and ignores
    // the brush; 0x96 XORs source, brush and destination, so it must also read the destination,
    // and every second pass restores it.
    ROP4 rop = static_cast<ROP4>(state.range(0));
    for (auto _ : state) EngBitBlt(dst.so, src.so, nullptr, nullptr, nullptr, &rc, &zero, nullptr, b.get(), &zero, rop);
}
BENCHMARK(BlitPage)->Arg(0xCCCC)->Arg(0x9696)->Unit(benchmark::kMillisecond);

// A 1200 x 900 RGB image stretched with HALFTONE over the whole 1-bit
// page; range(0) = 1 takes the general per-pixel path (the reference of the
// tests) instead of the row-wise one.
void HalftoneImage(benchmark::State& state) {
    Page img(BMF_24BPP, 1200, 900), page(BMF_1BPP);
    auto* bits = static_cast<uint8_t*>(img.so->pvBits);
    // A row is 1200 * 3 = 3600 bytes, so i / 3600 shifts the pattern from row to row: row 0 starts
    // with 0, row 1 with 113.
    for (ULONG i = 0; i < img.so->cjBits; ++i) bits[i] = static_cast<uint8_t>((i * 7 + i / 3600) & 0xFF);
    RECTL d{0, 0, kW, kH}, s{0, 0, 1200, 900};
    UsePlainStretch(state.range(0) != 0);
    for (auto _ : state) EngStretchBlt(page.so, img.so, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, HALFTONE);
    // The choice of path is not tied to a surface, so it is put back for whatever runs next.
    UsePlainStretch(false);
    state.SetLabel(state.range(0) ? "plain path" : "row-wise");
}
BENCHMARK(HalftoneImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The yardstick of HalftoneImage: one threshold pass over the same page,
// an 8-bit gray page against a 16 x 16 threshold tile, packed to 1 bit,
// sixteen pixels at a time.
void ThresholdPass(benchmark::State& state) {
    // The 16 spare bytes cover the last row's final load, which reads 4 bytes past the page width.
    std::vector<uint8_t> gray(static_cast<size_t>(kW) * kH + 16), tile(16 * 32);
    for (size_t i = 0; i < gray.size(); ++i) gray[i] = static_cast<uint8_t>((i * 7 + i / 5100) & 0xFF);
    // Since 97 is odd, the 256 cells of the tile get 256 different thresholds; row 1, column 2
    // gets 18 * 97 & 0xFF = 210. Columns 16 to 31 repeat the first 16.
    for (size_t i = 0; i < tile.size(); ++i) tile[i] = static_cast<uint8_t>(((i / 32) * 16 + i % 16) * 97 & 0xFF);
    // The SSE mask has the leftmost pixel in bit 0, but a 1-bit bitmap wants it in bit 7, so 0x03
    // must become 0xC0.
    uint8_t reverse[256];
    for (int i = 0; i < 256; ++i) {
        int v = 0;
        for (int b = 0; b < 8; ++b)
            if (i & (1 << b)) v |= 0x80 >> b;
        reverse[i] = static_cast<uint8_t>(v);
    }
    Page page(BMF_1BPP);
    const __m128i zero = _mm_setzero_si128();
    for (auto _ : state) {
        for (LONG y = 0; y < kH; ++y) {
            const uint8_t* g = gray.data() + static_cast<size_t>(y) * kW;
            const uint8_t* t = tile.data() + static_cast<size_t>(y & 15) * 32;
            uint8_t* out = static_cast<uint8_t*>(page.so->pvScan0) + static_cast<ptrdiff_t>(y) * page.so->lDelta;
            const __m128i tv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
            for (LONG x = 0; x < kW; x += 16) {
                __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x));
                // The saturating subtraction gives 0 wherever gray <= threshold, so after the
                // inversion a set bit means gray is strictly above it. The inversion also sets the
                // upper 16 bits, which the masks below drop.
                unsigned m = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(l, tv), zero)));
                out[x / 8] = reverse[m & 0xFF];
                // The last group starts at x = 5088 and its second byte is 637; the test keeps
                // that write within the scan line. Its pixels from 5100 on lie beyond the page's
                // edge.
                if (x / 8 + 1 < page.so->lDelta) out[x / 8 + 1] = reverse[(m >> 8) & 0xFF];
            }
        }
        benchmark::DoNotOptimize(page.so->pvBits);
    }
}
BENCHMARK(ThresholdPass)->Unit(benchmark::kMillisecond);

void TextLine(benchmark::State& state) {
    Page page(BMF_1BPP);
    FontSpec fs;
    fs.path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    fs.height = -50;
    FontPtr f = RealizeFont(fs);
    std::u16string text = u"The quick brown fox jumps over the lazy dog 0123456789";
    BrushPtr b = rx::gdi::CreateSolidBrush(0);
    for (auto _ : state) {
        // The string is rebuilt in every pass, so its creation is timed with the drawing, while
        // realizing the font is not.
        StringSpec ss;
        ss.font = f.get();
        ss.text = text.data();
        ss.count = static_cast<ULONG>(text.size());
        ss.origin = POINTL{100, 300};
        StrPtr s = CreateString(ss);
        // With no opaque rectangle only the glyphs are painted, so no background brush is needed.
        EngTextOut(page.so, s.get(), f.get(), nullptr, nullptr, nullptr, b.get(), nullptr, nullptr, 0x0D0D);
    }
}
BENCHMARK(TextLine)->Unit(benchmark::kMicrosecond);

}  // namespace
