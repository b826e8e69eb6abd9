// The engine on a letter page at 600 dpi (5100 x 6600 pixels).
#include <benchmark/benchmark.h>

#include <cstring>

#include "gdiint.h"

using namespace rx::gdi;

namespace {

constexpr LONG kW = 5100, kH = 6600;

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
    const double k = 0.5522847498, cx = kW / 2.0, cy = kH / 2.0, rx = kW / 2.0 - 10, ry = kH / 2.0 - 10;
    PATHOBJ_bMoveTo(p.get(), Fx(cx + rx, cy));
    POINTFIX q[12] = {Fx(cx + rx, cy + k * ry), Fx(cx + k * rx, cy + ry), Fx(cx, cy + ry), Fx(cx - k * rx, cy + ry),
                      Fx(cx - rx, cy + k * ry), Fx(cx - rx, cy), Fx(cx - rx, cy - k * ry), Fx(cx - k * rx, cy - ry),
                      Fx(cx, cy - ry), Fx(cx + k * rx, cy - ry), Fx(cx + rx, cy - k * ry), Fx(cx + rx, cy)};
    PATHOBJ_bPolyBezierTo(p.get(), q, 12);
    PATHOBJ_bCloseFigure(p.get());
    BrushPtr b = rx::gdi::CreateSolidBrush(0);
    for (auto _ : state) EngFillPath(page.so, p.get(), nullptr, b.get(), nullptr, 0x0D0D, FP_WINDINGMODE);
}
BENCHMARK(FillEllipse)->Arg(BMF_1BPP)->Arg(BMF_24BPP)->Unit(benchmark::kMillisecond);

void BlitPage(benchmark::State& state) {
    Page src(BMF_24BPP), dst(BMF_24BPP);
    BrushPtr b = rx::gdi::CreateSolidBrush(0x336699);
    RECTL rc{0, 0, kW, kH};
    POINTL zero{0, 0};
    ROP4 rop = static_cast<ROP4>(state.range(0));
    for (auto _ : state) EngBitBlt(dst.so, src.so, nullptr, nullptr, nullptr, &rc, &zero, nullptr, b.get(), &zero, rop);
}
BENCHMARK(BlitPage)->Arg(0xCCCC)->Arg(0x9696)->Unit(benchmark::kMillisecond);

void HalftoneImage(benchmark::State& state) {
    Page img(BMF_24BPP, 1200, 900), page(BMF_1BPP);
    std::memset(img.so->pvBits, 0x80, img.so->cjBits);
    RECTL d{0, 0, kW, kH}, s{0, 0, 1200, 900};
    for (auto _ : state) EngStretchBlt(page.so, img.so, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, HALFTONE);
}
BENCHMARK(HalftoneImage)->Unit(benchmark::kMillisecond);

void TextLine(benchmark::State& state) {
    Page page(BMF_1BPP);
    FontSpec fs;
    fs.path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    fs.height = -50;
    FontPtr f = RealizeFont(fs);
    std::u16string text = u"The quick brown fox jumps over the lazy dog 0123456789";
    BrushPtr b = rx::gdi::CreateSolidBrush(0);
    for (auto _ : state) {
        StringSpec ss;
        ss.font = f.get();
        ss.text = text.data();
        ss.count = static_cast<ULONG>(text.size());
        ss.origin = POINTL{100, 300};
        StrPtr s = CreateString(ss);
        EngTextOut(page.so, s.get(), f.get(), nullptr, nullptr, nullptr, b.get(), nullptr, nullptr, 0x0D0D);
    }
}
BENCHMARK(TextLine)->Unit(benchmark::kMicrosecond);

}  // namespace
