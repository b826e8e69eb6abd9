// Stretching: HALFTONE ink coverage of a gray ramp on one bit per pixel,
// shrinking and enlarging, masks and the ROP form.
#include <cmath>
#include <memory>

#include "gdi_test_util.h"

using namespace gditest;

namespace {

// An 8-bit image of the gray levels 0..255 left to right, with a gray palette.
struct GrayRamp {
    // One column per gray level, so column x holds index x and a destination band can be traced
    // back to the levels it covers.
    Bitmap bm{256, 8, BMF_8BPP};
    HPALETTE pal = nullptr;
    GrayRamp() {
        std::vector<ULONG> grays(256);
        for (int i = 0; i < 256; ++i) grays[i] = RGB(i, i, i);
        // The palette maps index i to gray i, so the pixel values written below are also their
        // brightness, and SetSurfacePalette gives the bitmap that meaning.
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
    // Starts from index 1, so index 0 counted later is ink that the stretch itself put down.
    out.fill(1);
    XlatePtr x = CreateXlate(ramp.pal, DefaultPalette(BMF_1BPP));
    RECTL dst{0, 0, 1024, 256}, src{0, 0, 256, 8};
    POINTL org{0, 0};
    ASSERT_TRUE(EngStretchBlt(out.so(), ramp.bm.so(), nullptr, nullptr, x.get(), nullptr, &org, &dst, &src, nullptr, HALFTONE));
    for (int band = 0; band < 16; ++band) {
        RECTL r{band * 64, 0, band * 64 + 64, 256};
        double ink = static_cast<double>(out.count(0, r)) / (64 * 256);
        // Mean of the 16 levels in the band: band 0 covers 0..15 with mean 7.5, and band 15 covers
        // 240..255 with mean 247.5.
        double meanGray = band * 16 + 7.5;
        // Ink is the black share, so it falls as gray rises: band 0 wants about 0.97 and band 15
        // about 0.03.
        double want = 1.0 - meanGray / 255.0;
        EXPECT_NEAR(ink, want, 0.03) << "band " << band;
    }
    // Shrunk: the averages still give the coverage.
    Bitmap small(64, 64, BMF_1BPP);
    RECTL sd{0, 0, 64, 64};
    // 256 columns go down to 64 while 8 rows grow to 64, so both directions of scaling meet in one
    // call. The halftone origin is null here, unlike the call above.
    ASSERT_TRUE(EngStretchBlt(small.so(), ramp.bm.so(), nullptr, nullptr, x.get(), nullptr, nullptr, &sd, &src, nullptr, HALFTONE));
    double ink = static_cast<double>(small.count(0)) / (64 * 64);
    // The levels 0..255 average 127.5, which is half of 255, so half of the 4096 pixels should be
    // ink.
    EXPECT_NEAR(ink, 0.5, 0.03);
    // A 24-bit gray ramp to one bit gives the same.
    Bitmap rgb(256, 4, BMF_24BPP);
    // Multiplying by 0x010101 copies the level into the three colour bytes, e.g. 0x80 becomes
    // 0x808080.
    for (LONG y = 0; y < 4; ++y)
        for (LONG xx = 0; xx < 256; ++xx) rgb.set(xx, y, static_cast<uint32_t>(xx * 0x010101));
    Bitmap out2(256, 256, BMF_1BPP);
    RECTL d2{0, 0, 256, 256}, s2{0, 0, 256, 4};
    // No colour translation is passed, so this also covers going from 24 bits to one bit with a
    // null XLATEOBJ.
    ASSERT_TRUE(EngStretchBlt(out2.so(), rgb.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &d2, &s2, nullptr, HALFTONE));
    for (int band = 0; band < 4; ++band) {
        RECTL r{band * 64, 0, band * 64 + 64, 256};
        double k = static_cast<double>(out2.count(0, r)) / (64 * 256);
        // Each band now spans 64 levels: band 0 averages 31.5 and wants about 0.88 ink, band 3
        // averages 223.5 and wants about 0.12.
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
    // Each output pixel covers a 4x4 source block with 8 black and 8 white pixels. The mean is
    // 127.5, so the tolerance of 1 around 128 accepts rounding either way.
    for (LONG y = 0; y < 4; ++y)
        for (LONG x = 0; x < 4; ++x) EXPECT_NEAR(static_cast<int>(out.get(x, y) & 0xFF), 128, 1);
    // COLORONCOLOR picks pixels instead.
    ASSERT_TRUE(EngStretchBlt(out.so(), checker.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, COLORONCOLOR));
    // A picked pixel must be one of the two source colours; a blend such as 0x808080 would mean
    // that averaging had leaked into this mode.
    uint32_t v = out.get(1, 1);
    EXPECT_TRUE(v == 0 || v == 0xFFFFFF);
    // BLACKONWHITE keeps black when shrinking.
    ASSERT_TRUE(EngStretchBlt(out.so(), checker.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, BLACKONWHITE));
    // Every 4x4 block contains black pixels, so all 16 output pixels must come out black.
    EXPECT_EQ(out.count(0), 16);
}

TEST(GdiStretch, MaskAndRopForm) {
    Bitmap img(2, 2, BMF_8BPP);
    img.fill(5);
    Bitmap mask(2, 2, BMF_1BPP);
    mask.fill(0);
    // One mask bit out of four is set. Stretched 10 times each way it opens a 10x10 square, which
    // gives the 100 pixels expected below.
    mask.set(0, 0, 1);
    Bitmap out(20, 20, BMF_8BPP);
    out.fill(1);
    RECTL d{0, 0, 20, 20}, s{0, 0, 2, 2};
    POINTL mp{0, 0};
    ASSERT_TRUE(EngStretchBlt(out.so(), img.so(), mask.so(), nullptr, nullptr, nullptr, nullptr, &d, &s, &mp, COLORONCOLOR));
    EXPECT_EQ(out.count(5), 100);
    // The total is 100 as well, so finding 100 inside this square proves that nothing was drawn
    // outside it.
    EXPECT_EQ(out.count(5, RECTL{0, 0, 10, 10}), 100);
    // Stretch with SRCAND (0x88): 5 & 3 = 1 where stretched.
    out.fill(3);
    // Half of the 20x20 bitmap, 200 pixels; the other 200 must keep the value 3 from the fill.
    RECTL half{0, 0, 10, 20};
    ASSERT_TRUE(EngStretchBltROP(out.so(), img.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &half, &s, nullptr,
                                 COLORONCOLOR, nullptr, 0x8888));
    EXPECT_EQ(out.count(1), 200);
    EXPECT_EQ(out.count(3), 200);
    // With a pattern only (PATCOPY) the source is not needed.
    BrushPtr b = rx::gdi::CreateSolidBrush(9);
    // The ROP takes its result from the brush alone, so a null source is accepted here, while the
    // plain EngStretchBlt at the end of this test must refuse one.
    ASSERT_TRUE(EngStretchBltROP(out.so(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &half, &s, nullptr,
                                 COLORONCOLOR, b.get(), 0xF0F0));
    EXPECT_EQ(out.count(9), 200);
    // Empty or bad rectangles.
    RECTL empty{5, 5, 5, 9};
    // Left equals right, so there is nothing to draw, and that counts as success rather than as an
    // error.
    EXPECT_TRUE(EngStretchBlt(out.so(), img.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &empty, &s, nullptr, HALFTONE));
    EXPECT_FALSE(EngStretchBlt(out.so(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, HALFTONE));
}

// HALFTONE onto one bit per pixel takes a row-wise path; it gives exactly the
// pixels of the general per-pixel path (the reference) in every case.
TEST(GdiStretch, RowWiseHalftoneMatchesThePlainPath) {
    // One setup per row. The loop below renders each twice, once per path, and compares the
    // bitmaps pixel by pixel.
    struct Case {
        const char* name;
        // Size of the source bitmap. The src rectangle may cover just part of it or reach beyond
        // its edges.
        LONG sw, sh;
        ULONG srcFormat;
        // A mirrored rectangle has its edges swapped, e.g. {50, 0, 0, 30} runs from right to left.
        RECTL src;          // may be mirrored
        LONG dw, dh;        // destination bitmap
        RECTL dst;          // may be mirrored
        int clip;           // 0 none, 1 rectangle, 2 two rectangles
        POINTL org;
        ULONG patSize;      // ~0u: bitmap without a device
        bool adjust;        // a colour adjustment
        // Gives the destination a palette with white at index 0, so a path that takes index 1 for
        // white is caught.
        bool invertedPalette;
    } const cases[] = {
        {"enlarging", 37, 23, BMF_24BPP, {0, 0, 37, 23}, 320, 200, {3, 5, 304, 202}, 0, {0, 0}, ~0u, false, false},
        {"reducing", 301, 197, BMF_24BPP, {0, 0, 301, 197}, 64, 48, {0, 0, 37, 23}, 0, {0, 0}, ~0u, false, false},
        {"same size", 64, 40, BMF_8BPP, {0, 0, 64, 40}, 80, 50, {8, 5, 72, 45}, 0, {3, 1}, ~0u, false, false},
        {"mirrored across", 50, 30, BMF_24BPP, {50, 0, 0, 30}, 200, 120, {0, 0, 173, 111}, 0, {0, 0}, ~0u, false, false},
        {"mirrored down", 50, 30, BMF_24BPP, {0, 0, 50, 30}, 200, 120, {0, 111, 173, 0}, 0, {0, 0}, ~0u, false, false},
        {"mirrored both, reducing", 150, 90, BMF_8BPP, {150, 90, 0, 0}, 100, 60, {1, 1, 70, 45}, 0, {0, 0}, ~0u, false, false},
        {"clipped to a rectangle", 40, 40, BMF_24BPP, {0, 0, 40, 40}, 200, 200, {-30, -20, 230, 250}, 1, {0, 0}, ~0u, false, false},
        {"clipped to two rectangles", 40, 40, BMF_24BPP, {0, 0, 40, 40}, 200, 200, {0, 0, 200, 200}, 2, {5, 7}, ~0u, false, false},
        {"odd widths", 13, 7, BMF_24BPP, {0, 0, 13, 7}, 97, 31, {5, 2, 92, 29}, 0, {1, 0}, ~0u, false, false},
        {"one pixel wide source", 1, 50, BMF_24BPP, {0, 0, 1, 50}, 90, 70, {3, 0, 80, 70}, 0, {0, 0}, ~0u, false, false},
        {"wider across, shorter down", 30, 90, BMF_24BPP, {0, 0, 30, 90}, 120, 40, {0, 0, 117, 31}, 0, {0, 0}, ~0u, false, false},
        {"part of the source", 80, 60, BMF_24BPP, {10, 20, 50, 45}, 160, 100, {2, 3, 159, 99}, 0, {0, 0}, ~0u, false, false},
        {"source beyond the bitmap", 20, 20, BMF_24BPP, {-5, -5, 30, 25}, 100, 100, {0, 0, 100, 100}, 0, {0, 0}, ~0u, false, false},
        {"clustered 6x6 screen", 40, 30, BMF_24BPP, {0, 0, 40, 30}, 150, 110, {1, 2, 149, 109}, 0, {4, 9}, HT_PATSIZE_6x6_M, false, false},
        {"clustered 10x10 screen, clipped", 40, 30, BMF_8BPP, {0, 0, 40, 30}, 150, 110, {0, 0, 150, 110}, 2, {0, 0}, HT_PATSIZE_10x10, false, false},
        {"colour adjustment", 40, 30, BMF_24BPP, {0, 0, 40, 30}, 120, 90, {0, 0, 120, 90}, 0, {0, 0}, HT_PATSIZE_8x8_M, true, false},
        {"white is index 0", 40, 30, BMF_24BPP, {0, 0, 40, 30}, 121, 90, {0, 0, 121, 90}, 0, {0, 0}, ~0u, false, true},
    };
    // The seed is fixed, so each run sees the same noise. The generator carries on from case to
    // case, so adding a case in the middle changes the pixels of those after it.
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap src(c.sw, c.sh, c.srcFormat);
        HPALETTE grays = nullptr;
        if (c.srcFormat == BMF_8BPP) {
            std::vector<ULONG> g(256);
            // The three channels differ, e.g. index 100 gives 100, 188, 155, so mixing up channels
            // changes the computed brightness.
            for (int i = 0; i < 256; ++i) g[i] = RGB(i, (i * 7) & 0xFF, 255 - i);
            grays = EngCreatePalette(PAL_INDEXED, 256, g.data(), 0, 0, 0);
            SetSurfacePalette(src.hsurf(), grays);
        }
        for (LONG y = 0; y < c.sh; ++y)
            for (LONG x = 0; x < c.sw; ++x) src.set(x, y, c.srcFormat == BMF_8BPP ? rng() & 0xFF : rng() & 0xFFFFFF);
        HPALETTE inverted = nullptr;
        if (c.invertedPalette) {
            ULONG bw[2] = {RGB(255, 255, 255), RGB(0, 0, 0)};
            inverted = EngCreatePalette(PAL_INDEXED, 2, bw, 0, 0, 0);
        }
        HDEV dev = nullptr;
        // Halftone settings such as the pattern size travel with the device, so the cases that
        // name a screen need one. The zeroed DRVENABLEDATA gives it no driver functions.
        if (c.patSize != ~0u) {
            DRVENABLEDATA ded{};
            dev = CreateDevice(ded);
            GDIINFO gi{};
            gi.ulTechnology = DT_RASPRINTER;
            gi.cBitsPixel = 1;
            gi.ulHTPatternSize = c.patSize;
            gi.ulHTOutputFormat = HT_FORMAT_1BPP;
            gi.ciDevice.RedGamma = gi.ciDevice.GreenGamma = gi.ciDevice.BlueGamma = 14000;
            DEVINFO di{};
            SetDevicePdev(dev, nullptr, &gi, &di);
        }
        COLORADJUSTMENT ca{};
        ca.caSize = sizeof(ca);
        ca.caContrast = 30;
        ca.caBrightness = -10;
        ca.caRedGamma = ca.caGreenGamma = ca.caBlueGamma = 20000;
        Region clipRgn;
        if (c.clip == 1) clipRgn = Region(RECTL{17, 9, 181, 150});
        // The rectangles leave a gap between columns 61 and 90, so a row can cross clipped-out
        // pixels between two drawn runs.
        if (c.clip == 2) clipRgn = Region::FromRects({RECTL{3, 4, 61, 77}, RECTL{90, 40, 143, 99}});
        ClipPtr clip = c.clip ? CreateClip(clipRgn) : nullptr;
        auto render = [&](bool plain) {
            auto out = std::make_unique<Bitmap>(c.dw, c.dh, BMF_1BPP);
            // The palette has to be on the surface before CreateXlate below, which builds the
            // translation from the two surfaces.
            if (inverted) SetSurfacePalette(out->hsurf(), inverted);
            if (dev) EngAssociateSurface(out->hsurf(), dev, 0);
            // The background is a pattern, one pixel in five set, rather than a flat fill, so a
            // path that writes outside the destination or the clip shows up as a difference.
            for (LONG y = 0; y < c.dh; ++y)
                for (LONG x = 0; x < c.dw; ++x) out->set(x, y, ((x * 3 + y) % 5) == 0);
            XlatePtr xl = CreateXlate(src.so(), out->so());
            // The case is const and EngStretchBlt takes plain pointers, so each render works on
            // its own copies.
            RECTL d = c.dst, s = c.src;
            POINTL org = c.org;
            UsePlainStretch(plain);
            BOOL ok = EngStretchBlt(out->so(), src.so(), nullptr, clip.get(), xl.get(), c.adjust ? &ca : nullptr, &org, &d,
                                    &s, nullptr, HALFTONE);
            // The switch outlives the call, so it is put back at once; otherwise later stretches
            // would keep using the reference path.
            UsePlainStretch(false);
            EXPECT_TRUE(ok);
            return out;
        };
        // Both renders read the same source noise, filled once above, so the path taken is the one
        // thing that varies.
        std::unique_ptr<Bitmap> ref = render(true), fast = render(false);
        int differ = 0;
        for (LONG y = 0; y < c.dh; ++y)
            for (LONG x = 0; x < c.dw; ++x) differ += ref->get(x, y) != fast->get(x, y);
        EXPECT_EQ(differ, 0);
        // Both inks were drawn (the case is not vacuous).
        EXPECT_GT(ref->count(0), 0);
        EXPECT_GT(ref->count(1), 0);
        if (dev) DeleteDevice(dev);
        if (inverted) EngDeletePalette(inverted);
        if (grays) EngDeletePalette(grays);
    }
}
