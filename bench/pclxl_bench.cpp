// Speed of the PCL XL vector writer. A page of paths: 100,000 line points
// in subpaths of 200, steps alternating between runs of small (below 128
// pixels) and large ones, plus 5,000 Bézier curves, written through
// xl_HandlePath into a sink that only counts, against the PCL 5e
// renderer's HP-GL/2 stroke (Polyline Encoded) of the same path into a
// counting sink. And the clip cache: checking an unchanged 100,000-point
// clip path against its saved copy, against writing it with the copy.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "gdiint.h"
#include "pclxl/xlvector.h"
#include "vecfixture.h"

namespace {

unsigned long long g_bytes = 0;

BOOL CountXl(FRONTPDEV*, const void*, LONG cb) {
    g_bytes += static_cast<unsigned long long>(cb);
    return TRUE;
}

BOOL CountPcl(FRONTPDEV*, const void*, LONG cb) {
    g_bytes += static_cast<unsigned long long>(cb);
    return TRUE;
}

rx::gdi::PathPtr PagePath(int cLines, int cCurves) {
    auto path = rx::gdi::CreatePath();
    std::mt19937 rng(7);
    auto fix = [](LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; };
    LONG x = 2400, y = 3300;
    int curves = 0;
    for (int done = 0; done < cLines;) {
        PATHOBJ_bMoveTo(path.get(), fix(x, y));
        std::vector<POINTFIX> pts;
        for (int i = 0; i < 200 && done < cLines; ++i, ++done) {
            bool large = (i / 8) % 3 == 2;
            LONG span = large ? 900 : 60;
            x = std::clamp<LONG>(x + static_cast<LONG>(rng() % (2 * span)) - span, 100, 4700);
            y = std::clamp<LONG>(y + static_cast<LONG>(rng() % (2 * span)) - span, 100, 6500);
            pts.push_back(fix(x, y));
        }
        PATHOBJ_bPolyLineTo(path.get(), pts.data(), static_cast<ULONG>(pts.size()));
        for (int k = 0; k < 10 && curves < cCurves; ++k, ++curves) {
            POINTFIX b[3] = {fix(x + 40, y - 30), fix(x + 80, y + 30), fix(x + 120, y)};
            x += 120;
            if (x > 4700) x = 200;
            b[2] = fix(x, y);
            PATHOBJ_bPolyBezierTo(path.get(), b, 3);
        }
        PATHOBJ_bCloseFigure(path.get());
    }
    return path;
}

struct XlDevice {
    XLPDEV dev{};
    std::vector<BYTE> clip = std::vector<BYTE>(XL_CLIPCOPY_MAX);
    XlDevice() {
        dev.dwTag = dev.dwTagEnd = XLPDEV_TAG;
        dev.rdm.wProtocolClass = XL_PROTOCOL_2_0;
        dev.rdm.dmPublic.dmColor = 2;
        dev.lPageScale = 10000;
        dev.core.cb.pfnWrite = CountXl;
        dev.aJob[XLJB_CLIPPATH] = {clip.data(), XL_CLIPCOPY_MAX};
        dev.cgs.clipPath.pbBuffer = clip.data();
        CGS_Initialize(&dev);
    }
};

void BM_XlPathPage(benchmark::State& state) {
    auto path = PagePath(100000, 5000);
    auto xd = std::make_unique<XlDevice>();
    g_bytes = 0;
    for (auto _ : state) benchmark::DoNotOptimize(xl_HandlePath(&xd->dev, path.get(), nullptr, nullptr));
    state.counters["bytes/page"] = static_cast<double>(g_bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_XlPathPage)->Unit(benchmark::kMillisecond);

void BM_Pcl5PathPage(benchmark::State& state) {
    auto path = PagePath(100000, 5000);
    vectest::Device dev;
    dev.pdev->devext.pfnWrite = CountPcl;
    dev.StartPage();
    auto brush = rx::gdi::CreateSolidBrush(0);
    LINEATTRS la{};
    la.elWidth.l = 1;
    g_bytes = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(pcl_StrokePath(&dev.so, path.get(), nullptr, nullptr, brush.get(), nullptr, &la, 0x0D0D));
    state.counters["bytes/page"] = static_cast<double>(g_bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Pcl5PathPage)->Unit(benchmark::kMillisecond);

// A 100,000-point clip path: checked against its saved copy.
void BM_XlClipCheckUnchanged(benchmark::State& state) {
    auto path = PagePath(100000, 0);
    auto xd = std::make_unique<XlDevice>();
    CLIPPATHSAVE save{};
    save.pbBuffer = xd->clip.data();
    xl_HandlePath(&xd->dev, path.get(), &save, nullptr);
    CGS_SetClipReplace_NC_4(&xd->dev, CGSC_PATH, &save, 1);
    for (auto _ : state) {
        BOOL same = CGS_CheckClipState_NT4_4(&xd->dev, CGSC_PATH, nullptr, path.get());
        if (!same) state.SkipWithError("the saved clip path does not match");
        benchmark::DoNotOptimize(same);
    }
}
BENCHMARK(BM_XlClipCheckUnchanged)->Unit(benchmark::kMillisecond);

// The same clip path written with its copy, as a changed clip is.
void BM_XlClipWrite(benchmark::State& state) {
    auto path = PagePath(100000, 0);
    auto xd = std::make_unique<XlDevice>();
    for (auto _ : state) {
        CLIPPATHSAVE save{};
        save.pbBuffer = xd->clip.data();
        benchmark::DoNotOptimize(xl_HandlePath(&xd->dev, path.get(), &save, nullptr));
    }
}
BENCHMARK(BM_XlClipWrite)->Unit(benchmark::kMillisecond);

}  // namespace
