// Stretching: HALFTONE ink coverage of a gray ramp on one bit per pixel,
// shrinking and enlarging, masks and the ROP form.
#include <cmath>

#include "gdi_test_util.h"

using namespace gditest;

namespace {

// An 8-bit image of the gray levels 0..255 left to right, with a gray palette.
struct GrayRamp {
    Bitmap bm{256, 8, BMF_8BPP};
    HPALETTE pal = nullptr;
    GrayRamp() {
        std::vector<ULONG> grays(256);
        for (int i = 0; i < 256; ++i) grays[i] = RGB(i, i, i);
        pal = EngCreatePalette(PAL_INDEXED, 256, grays.data(), 0, 0, 0);
        SetSurfacePalette(bm.hsurf(), pal);
        for (LONG y = 0; y < 8; ++y)
            for (LONG x = 0; x < 256; ++x) bm.set(x, y, static_cast<uint32_t>(x));
    }
    ~GrayRamp() { EngDeletePalette(pal); }
};

}  // namespace

TEST(GdiStretch, HalftoneGrayRampGivesTheRightInkCoverage) {
    GrayRamp ramp;
    // Enlarged 4 times across and to 256 rows: each band of 64 columns holds 16 levels.
    Bitmap out(1024, 256, BMF_1BPP);
    out.fill(1);
    XlatePtr x = CreateXlate(ramp.pal, DefaultPalette(BMF_1BPP));
    RECTL dst{0, 0, 1024, 256}, src{0, 0, 256, 8};
    POINTL org{0, 0};
    ASSERT_TRUE(EngStretchBlt(out.so(), ramp.bm.so(), nullptr, nullptr, x.get(), nullptr, &org, &dst, &src, nullptr, HALFTONE));
    for (int band = 0; band < 16; ++band) {
        RECTL r{band * 64, 0, band * 64 + 64, 256};
        double ink = static_cast<double>(out.count(0, r)) / (64 * 256);
        double meanGray = band * 16 + 7.5;
        double want = 1.0 - meanGray / 255.0;
        EXPECT_NEAR(ink, want, 0.03) << "band " << band;
    }
    // Shrunk: the averages still give the coverage.
    Bitmap small(64, 64, BMF_1BPP);
    RECTL sd{0, 0, 64, 64};
    ASSERT_TRUE(EngStretchBlt(small.so(), ramp.bm.so(), nullptr, nullptr, x.get(), nullptr, nullptr, &sd, &src, nullptr, HALFTONE));
    double ink = static_cast<double>(small.count(0)) / (64 * 64);
    EXPECT_NEAR(ink, 0.5, 0.03);
    // A 24-bit gray ramp to one bit gives the same.
    Bitmap rgb(256, 4, BMF_24BPP);
    for (LONG y = 0; y < 4; ++y)
        for (LONG xx = 0; xx < 256; ++xx) rgb.set(xx, y, static_cast<uint32_t>(xx * 0x010101));
    Bitmap out2(256, 256, BMF_1BPP);
    RECTL d2{0, 0, 256, 256}, s2{0, 0, 256, 4};
    ASSERT_TRUE(EngStretchBlt(out2.so(), rgb.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &d2, &s2, nullptr, HALFTONE));
    for (int band = 0; band < 4; ++band) {
        RECTL r{band * 64, 0, band * 64 + 64, 256};
        double k = static_cast<double>(out2.count(0, r)) / (64 * 256);
        EXPECT_NEAR(k, 1.0 - (band * 64 + 31.5) / 255.0, 0.03) << band;
    }
}

TEST(GdiStretch, HalftoneToColourAverages) {
    Bitmap checker(16, 16, BMF_24BPP);
    for (LONG y = 0; y < 16; ++y)
        for (LONG x = 0; x < 16; ++x) checker.set(x, y, ((x + y) & 1) ? 0xFFFFFF : 0x000000);
    Bitmap out(4, 4, BMF_24BPP);
    RECTL d{0, 0, 4, 4}, s{0, 0, 16, 16};
    ASSERT_TRUE(EngStretchBlt(out.so(), checker.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, HALFTONE));
    for (LONG y = 0; y < 4; ++y)
        for (LONG x = 0; x < 4; ++x) EXPECT_NEAR(static_cast<int>(out.get(x, y) & 0xFF), 128, 1);
    // COLORONCOLOR picks pixels instead.
    ASSERT_TRUE(EngStretchBlt(out.so(), checker.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, COLORONCOLOR));
    uint32_t v = out.get(1, 1);
    EXPECT_TRUE(v == 0 || v == 0xFFFFFF);
    // BLACKONWHITE keeps black when shrinking.
    ASSERT_TRUE(EngStretchBlt(out.so(), checker.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, BLACKONWHITE));
    EXPECT_EQ(out.count(0), 16);
}

TEST(GdiStretch, MaskAndRopForm) {
    Bitmap img(2, 2, BMF_8BPP);
    img.fill(5);
    Bitmap mask(2, 2, BMF_1BPP);
    mask.fill(0);
    mask.set(0, 0, 1);
    Bitmap out(20, 20, BMF_8BPP);
    out.fill(1);
    RECTL d{0, 0, 20, 20}, s{0, 0, 2, 2};
    POINTL mp{0, 0};
    ASSERT_TRUE(EngStretchBlt(out.so(), img.so(), mask.so(), nullptr, nullptr, nullptr, nullptr, &d, &s, &mp, COLORONCOLOR));
    EXPECT_EQ(out.count(5), 100);
    EXPECT_EQ(out.count(5, RECTL{0, 0, 10, 10}), 100);
    // Stretch with SRCAND (0x88): 5 & 3 = 1 where stretched.
    out.fill(3);
    RECTL half{0, 0, 10, 20};
    ASSERT_TRUE(EngStretchBltROP(out.so(), img.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &half, &s, nullptr,
                                 COLORONCOLOR, nullptr, 0x8888));
    EXPECT_EQ(out.count(1), 200);
    EXPECT_EQ(out.count(3), 200);
    // With a pattern only (PATCOPY) the source is not needed.
    BrushPtr b = rx::gdi::CreateSolidBrush(9);
    ASSERT_TRUE(EngStretchBltROP(out.so(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &half, &s, nullptr,
                                 COLORONCOLOR, b.get(), 0xF0F0));
    EXPECT_EQ(out.count(9), 200);
    // Empty or bad rectangles.
    RECTL empty{5, 5, 5, 9};
    EXPECT_TRUE(EngStretchBlt(out.so(), img.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &empty, &s, nullptr, HALFTONE));
    EXPECT_FALSE(EngStretchBlt(out.so(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, HALFTONE));
}
