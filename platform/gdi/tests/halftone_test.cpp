// The engine's halftone as a device asks for it: the dot cells of the
// GDIINFO pattern size, the tones kept by every screen, the colour
// adjustment, and gradients halftoned smoothly onto one bit per pixel.
#include <cmath>

#include "gdi_test_util.h"

using namespace gditest;

namespace {

// A device with the given halftone settings and a 1-bit bitmap on it.
class DeviceBitmap {
public:
    DeviceBitmap(LONG cx, LONG cy, ULONG patSize, const COLORINFO* ci = nullptr) : bm(cx, cy, BMF_1BPP) {
        DRVENABLEDATA ded{};
        hdev_ = CreateDevice(ded);
        GDIINFO gi{};
        gi.ulTechnology = DT_RASPRINTER;
        gi.cBitsPixel = 1;
        gi.ulHTPatternSize = patSize;
        gi.ulHTOutputFormat = HT_FORMAT_1BPP;
        if (ci) gi.ciDevice = *ci;
        DEVINFO di{};
        SetDevicePdev(hdev_, nullptr, &gi, &di);
        EngAssociateSurface(bm.hsurf(), hdev_, 0);
    }
    ~DeviceBitmap() { DeleteDevice(hdev_); }
    Bitmap bm;

private:
    HDEV hdev_ = nullptr;
};

// Halftones a flat 24-bit colour over the whole bitmap.
void HalftoneFlat(const Bitmap& out, COLORREF c, COLORADJUSTMENT* pca = nullptr) {
    Bitmap src(4, 4, BMF_24BPP);
    for (LONG y = 0; y < 4; ++y)
        for (LONG x = 0; x < 4; ++x) src.set(x, y, static_cast<uint32_t>(GetBValue(c) | GetGValue(c) << 8 | GetRValue(c) << 16));
    RECTL d{0, 0, out.so()->sizlBitmap.cx, out.so()->sizlBitmap.cy}, s{0, 0, 4, 4};
    POINTL org{0, 0};
    ASSERT_TRUE(EngStretchBlt(out.so(), src.so(), nullptr, nullptr, nullptr, pca, &org, &d, &s, nullptr, HALFTONE));
}

double InkShare(const Bitmap& b) {
    const double n = static_cast<double>(b.so()->sizlBitmap.cx) * b.so()->sizlBitmap.cy;
    return b.count(0) / n;
}

// Groups of ink pixels joined at their edges.
int InkClusters(const Bitmap& b) {
    const LONG w = b.so()->sizlBitmap.cx, h = b.so()->sizlBitmap.cy;
    std::vector<int> seen(static_cast<size_t>(w * h), 0);
    int clusters = 0;
    std::vector<std::pair<LONG, LONG>> stack;
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x) {
            if (b.get(x, y) != 0 || seen[static_cast<size_t>(y * w + x)]) continue;
            ++clusters;
            stack.push_back({x, y});
            seen[static_cast<size_t>(y * w + x)] = 1;
            while (!stack.empty()) {
                auto [cx, cy] = stack.back();
                stack.pop_back();
                const LONG nb[4][2] = {{cx + 1, cy}, {cx - 1, cy}, {cx, cy + 1}, {cx, cy - 1}};
                for (const auto& p : nb) {
                    if (p[0] < 0 || p[1] < 0 || p[0] >= w || p[1] >= h) continue;
                    size_t i = static_cast<size_t>(p[1] * w + p[0]);
                    if (seen[i] || b.get(p[0], p[1]) != 0) continue;
                    seen[i] = 1;
                    stack.push_back({p[0], p[1]});
                }
            }
        }
    return clusters;
}

}  // namespace

// A light tone (a quarter of ink) on a 128 x 128 area: one round dot per
// cell of the pattern size the device asks for; the dispersed screen of the
// super-cell sizes (and of bitmaps without a device) scatters single dots.
TEST(GdiHalftone, DotsFollowThePatternSizeOfTheDevice) {
    struct Case {
        ULONG patSize;
        int cell;  // 0: dispersed
    } const cases[] = {
        {HT_PATSIZE_4x4, 4}, {HT_PATSIZE_4x4_M, 4}, {HT_PATSIZE_8x8_M, 8}, {HT_PATSIZE_6x6, 6},
        {HT_PATSIZE_16x16, 16}, {HT_PATSIZE_SUPERCELL_M, 0},
    };
    const COLORREF quarterInk = RGB(191, 191, 191);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.patSize);
        const LONG side = c.cell == 6 ? 96 : 128;  // whole tiles
        DeviceBitmap db(side, side, c.patSize);
        HalftoneFlat(db.bm, quarterInk);
        const double ink = InkShare(db.bm);
        EXPECT_NEAR(ink, 1.0 - 191 / 255.0, 0.01);
        const int clusters = InkClusters(db.bm);
        if (c.cell) {
            EXPECT_EQ(clusters, side * side / (c.cell * c.cell));
        } else {
            // Single dots: as many clusters as ink pixels.
            EXPECT_EQ(clusters, db.bm.count(0));
        }
    }
    // Without a device: the dispersed screen.
    Bitmap plain(64, 64, BMF_1BPP);
    HalftoneFlat(plain, quarterInk);
    EXPECT_EQ(InkClusters(plain), plain.count(0));
}

// Every screen keeps the tones of a gray ramp (cells are grouped so that
// each screen has at least 256 steps).
TEST(GdiHalftone, EveryPatternSizeKeepsTheTones) {
    for (ULONG patSize : {ULONG(HT_PATSIZE_2x2_M), ULONG(HT_PATSIZE_4x4_M), ULONG(HT_PATSIZE_8x8_M),
                          ULONG(HT_PATSIZE_12x12), ULONG(HT_PATSIZE_SUPERCELL)}) {
        SCOPED_TRACE(patSize);
        for (int gray : {8, 40, 100, 128, 170, 230, 250}) {
            DeviceBitmap db(96, 96, patSize);  // 96 is a whole number of every tile here
            HalftoneFlat(db.bm, RGB(gray, gray, gray));
            EXPECT_NEAR(InkShare(db.bm), 1.0 - gray / 255.0, 0.01) << gray;
        }
    }
}

// The colour adjustment of the call and the device's gamma shape the tones.
TEST(GdiHalftone, ColourAdjustmentAndDeviceGamma) {
    COLORADJUSTMENT ca{};
    ca.caSize = sizeof ca;
    ca.caRedGamma = ca.caGreenGamma = ca.caBlueGamma = 10000;
    ca.caReferenceWhite = 10000;
    DeviceBitmap db(64, 64, HT_PATSIZE_8x8_M);
    // The identity adjustment changes nothing.
    HalftoneFlat(db.bm, RGB(64, 64, 64), &ca);
    EXPECT_NEAR(InkShare(db.bm), 1.0 - 64 / 255.0, 0.01);
    // Negative: dark prints light.
    ca.caFlags = CA_NEGATIVE;
    HalftoneFlat(db.bm, RGB(64, 64, 64), &ca);
    EXPECT_NEAR(InkShare(db.bm), 64 / 255.0, 0.01);
    // Brightness +50 lifts the tone by half the range.
    ca.caFlags = 0;
    ca.caBrightness = 50;
    HalftoneFlat(db.bm, RGB(64, 64, 64), &ca);
    EXPECT_NEAR(InkShare(db.bm), 1.0 - (64 + 127.5) / 255.0, 0.01);
    // A record of the wrong size is ignored.
    ca.caSize = 0;
    HalftoneFlat(db.bm, RGB(64, 64, 64), &ca);
    EXPECT_NEAR(InkShare(db.bm), 1.0 - 64 / 255.0, 0.01);
    // A device gamma of 2.0 lightens the middle tones: 0.5 -> 0.707.
    COLORINFO ci{};
    ci.RedGamma = ci.GreenGamma = ci.BlueGamma = 20000;
    DeviceBitmap g2(64, 64, HT_PATSIZE_8x8_M, &ci);
    HalftoneFlat(g2.bm, RGB(128, 128, 128));
    EXPECT_NEAR(InkShare(g2.bm), 1.0 - std::sqrt(128 / 255.0), 0.01);
}

// A red-to-blue gradient on one bit per pixel runs smoothly: every strip of
// 32 columns has the ink of its mean luminance, for the device's screen and
// for the default one.
TEST(GdiHalftone, GradientToOneBitRunsSmoothly) {
    for (ULONG patSize : {ULONG(HT_PATSIZE_2x2_M), ULONG(HT_PATSIZE_8x8_M), ULONG(HT_PATSIZE_SUPERCELL_M)}) {
        SCOPED_TRACE(patSize);
        DeviceBitmap db(1024, 64, patSize);
        db.bm.fill(1);
        TRIVERTEX v[2] = {{0, 0, 0xFF00, 0, 0, 0}, {1024, 64, 0, 0, 0xFF00, 0}};
        GRADIENT_RECT r{0, 1};
        ASSERT_TRUE(EngGradientFill(db.bm.so(), nullptr, nullptr, v, 2, &r, 1, nullptr, nullptr, GRADIENT_FILL_RECT_H));
        double previous = 0;
        for (LONG strip = 0; strip < 32; ++strip) {
            RECTL rc{strip * 32, 0, strip * 32 + 32, 64};
            const double ink = static_cast<double>(db.bm.count(0, rc)) / (32 * 64);
            // Luminance of the strip's middle: red 255 -> 0, blue 0 -> 255 (of 0xFF00 / 256).
            const double t = (strip * 32 + 15.5) / 1024.0;
            const double red = 255 * (1 - t), blue = 255 * t;
            const double lum = (red * 30 + blue * 11) / 100.0;
            EXPECT_NEAR(ink, 1.0 - lum / 255.0, 0.012) << "strip " << strip;
            EXPECT_GE(ink, previous - 0.012) << "strip " << strip;  // darker towards blue: no steps back
            previous = ink;
        }
    }
}
