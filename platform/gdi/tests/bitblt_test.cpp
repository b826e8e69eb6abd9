// Bit-block transfers: the ROP3 truth table on 1-bit and 24-bit surfaces,
// ROP4 masks, colour translation and overlapping copies.
#include "gdi_test_util.h"

using namespace gditest;

namespace {

// The ternary raster operation applied bit by bit, from its definition.
uint32_t Rop3Bits(uint8_t rop, uint32_t p, uint32_t s, uint32_t d, int bits) {
    uint32_t r = 0;
    for (int b = 0; b < bits; ++b) {
        // The three bits form a number from 0 to 7 that selects a bit of the code: pattern weighs
        // 4, source 2, destination 1. For 0xCC with p=0, s=1, d=0 the index is 2, and bit 2 of
        // 0xCC is 1, which is the source bit.
        int idx = (((p >> b) & 1) << 2) | (((s >> b) & 1) << 1) | ((d >> b) & 1);
        r |= static_cast<uint32_t>((rop >> idx) & 1) << b;
    }
    return r;
}

// Runs the 256 codes through EngBitBlt on one format and compares each pixel with Rop3Bits,
// including the pixels outside the target rectangle.
void CheckAllRops(ULONG format, LONG width) {
    // The seed is fixed for each format, so a failure repeats with the same pixels.
    std::mt19937 rng(1234 + format);
    const LONG height = 5;
    // The source is larger than the target because reading starts at (1, 2). With height 5, the
    // four target rows use source rows 2 to 5 of 7.
    Bitmap src(width + 4, height + 2, format), dst(width, height, format), saved(width, height, format);
    Bitmap pattern(8, 8, format);
    src.randomize(rng);
    saved.randomize(rng);
    pattern.randomize(rng);
    BrushPtr brush = CreatePatternBrush(dst.so(), pattern.so(), nullptr, nullptr, HS_DDI_MAX);
    ASSERT_TRUE(brush);
    const int bits = dst.bpp();
    RECTL rc{3, 1, width - 2, height};       // edges not on byte boundaries
    POINTL srcPt{1, 2}, org{2, 5};
    RECTL whole{0, 0, width, height};
    POINTL zero{0, 0};
    for (int rop = 0; rop < 256; ++rop) {
        // Puts the same starting pixels back before each code, since the previous blit has
        // overwritten them and many codes depend on the destination.
        ASSERT_TRUE(EngCopyBits(dst.so(), saved.so(), nullptr, nullptr, &whole, &zero));
        // A ROP4 holds a foreground and a background code. Using the same one twice, such as
        // 0xCCCC, makes it a plain ROP3 that needs no mask.
        ROP4 rop4 = static_cast<ROP4>(rop) | (static_cast<ROP4>(rop) << 8);
        ASSERT_TRUE(EngBitBlt(dst.so(), src.so(), nullptr, nullptr, nullptr, &rc, &srcPt, nullptr, brush.get(), &org, rop4))
            << "rop " << rop;
        int bad = 0;
        for (LONG y = 0; y < height; ++y) {
            for (LONG x = 0; x < width; ++x) {
                // Outside rc the expected value stays the saved pixel, which catches blits that
                // write past their edges.
                uint32_t d = saved.get(x, y), want = d;
                if (x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom) {
                    uint32_t s = src.get(srcPt.x + x - rc.left, srcPt.y + y - rc.top);
                    // The remainder of a negative number is negative in C++, hence the added 8. In
                    // row y=1 with org.y=5, -4 becomes pattern row 4.
                    uint32_t p = pattern.get(((x - org.x) % 8 + 8) % 8, ((y - org.y) % 8 + 8) % 8);
                    want = Rop3Bits(static_cast<uint8_t>(rop), p, s, d, bits);
                }
                // Mismatches are counted so that a broken code gives one message instead of one
                // per pixel.
                if (dst.get(x, y) != want) ++bad;
            }
        }
        ASSERT_EQ(bad, 0) << "rop 0x" << std::hex << rop << " format " << format;
    }
}

}  // namespace

// 61 pixels leave the last byte of a row partly used, 5 bits of 8.
TEST(GdiBitBlt, AllRop3CodesOnOneBitSurface) { CheckAllRops(BMF_1BPP, 61); }
// 23 pixels take 69 bytes, which is not a multiple of four.
TEST(GdiBitBlt, AllRop3CodesOnTwentyFourBitSurface) { CheckAllRops(BMF_24BPP, 23); }

TEST(GdiBitBlt, Rop4MaskChoosesForegroundOrBackground) {
    std::mt19937 rng(7);
    for (ULONG format : {BMF_1BPP, BMF_24BPP, BMF_8BPP}) {
        Bitmap src(40, 6, format), dst(40, 6, format), saved(40, 6, format), mask(40, 6, BMF_1BPP);
        src.randomize(rng);
        saved.randomize(rng);
        mask.randomize(rng);
        RECTL whole{0, 0, 40, 6};
        POINTL zero{0, 0};
        ASSERT_TRUE(EngCopyBits(dst.so(), saved.so(), nullptr, nullptr, &whole, &zero));
        RECTL rc{5, 0, 37, 6};
        // The mask origin is one column off the source origin, so mixing up the two offsets shows.
        // Target column 5 uses source column 0 and mask column 1. In 0x55CC the low byte applies
        // where the mask bit is 1 and the high byte where it is 0.
        POINTL sp{0, 0}, mp{1, 0};
        // Foreground: source copy; background: invert the destination.
        ASSERT_TRUE(EngBitBlt(dst.so(), src.so(), mask.so(), nullptr, nullptr, &rc, &sp, &mp, nullptr, nullptr, 0x55CC));
        // Inverting sets the bits above the pixel depth too, so they are masked off. For 1 bit, ~1
        // is 0xFFFFFFFE and becomes 0.
        uint32_t all = IndexMask(dst.bpp());
        for (LONG y = 0; y < 6; ++y)
            for (LONG x = 0; x < 40; ++x) {
                uint32_t want = saved.get(x, y);
                if (x >= rc.left && x < rc.right)
                    want = mask.get(mp.x + x - rc.left, y) ? src.get(x - rc.left, y) : (~want & all);
                ASSERT_EQ(dst.get(x, y), want) << x << "," << y << " format " << format;
            }
    }
}

TEST(GdiBitBlt, TranslatesColoursBetweenFormats) {
    // A 1-bit image onto 24 bits through a two-colour palette (red, blue).
    Bitmap mono(16, 2, BMF_1BPP), color(16, 2, BMF_24BPP);
    // Even columns hold index 0 and odd columns index 1, so they come out red and blue below.
    for (LONG x = 0; x < 16; ++x) mono.set(x, 0, x & 1);
    ULONG two[2] = {RGB(255, 0, 0), RGB(0, 0, 255)};
    HPALETTE monoPal = EngCreatePalette(PAL_INDEXED, 2, two, 0, 0, 0);
    ASSERT_TRUE(monoPal);
    XlatePtr x = CreateXlate(monoPal, DefaultPalette(BMF_24BPP));
    ASSERT_TRUE(x);
    // The source is indexed and the palettes differ in mode, so MakeXlate must build a table with
    // one entry per palette colour.
    EXPECT_TRUE(x->flXlate & XO_TABLE);
    EXPECT_EQ(x->cEntries, 2u);
    RECTL rc{0, 0, 16, 1};
    POINTL zero{0, 0};
    ASSERT_TRUE(EngCopyBits(color.so(), mono.so(), nullptr, x.get(), &rc, &zero));
    // 24-bit default palette: blue in the low byte.
    EXPECT_EQ(color.get(0, 0), 0xFF0000u);
    EXPECT_EQ(color.get(1, 0), 0x0000FFu);
    // And back to one bit: the colour nearest to each entry of a black and white palette.
    Bitmap back(16, 1, BMF_1BPP);
    // Blue is the background here, so the odd columns turn white, index 1, and the red even ones
    // black, index 0.
    XlatePtr toMono = CreateXlate(DefaultPalette(BMF_24BPP), DefaultPalette(BMF_1BPP), true, RGB(0, 0, 255));
    ASSERT_TRUE(toMono);
    EXPECT_TRUE(toMono->flXlate & XO_TO_MONO);
    ASSERT_TRUE(EngCopyBits(back.so(), color.so(), nullptr, toMono.get(), &rc, &zero));
    for (LONG i = 0; i < 16; ++i) EXPECT_EQ(back.get(i, 0), static_cast<uint32_t>(i & 1)) << i;
    ULONG pal[4] = {};
    EXPECT_EQ(XLATEOBJ_cGetPalette(x.get(), XO_SRCPALETTE, 4, pal), 2u);
    EXPECT_EQ(pal[0], RGB(255, 0, 0));
    EXPECT_EQ(XLATEOBJ_cGetPalette(toMono.get(), XO_SRCBITFIELDS, 3, pal), 3u);
    EXPECT_EQ(pal[0], 0xFF0000u);   // red mask of a blue-low palette
    // The first delete succeeds and uses up the handle, so the second must fail. The default
    // palettes refuse deletion.
    EXPECT_TRUE(EngDeletePalette(monoPal));
    EXPECT_FALSE(EngDeletePalette(monoPal));
    EXPECT_FALSE(EngDeletePalette(DefaultPalette(BMF_8BPP)));
}

TEST(GdiBitBlt, OverlappingCopyOnOneSurface) {
    // The two orientations store rows in opposite order in memory, so a copy that picks its
    // direction by address is tested both ways.
    for (bool topDown : {true, false}) {
        Bitmap bm(20, 20, BMF_8BPP, topDown);
        for (LONG y = 0; y < 20; ++y)
            for (LONG x = 0; x < 20; ++x) bm.set(x, y, static_cast<uint32_t>(y * 20 + x) & 0xFF);
        // The expected pixels come from a snapshot, because the copy overwrites part of its own
        // source.
        std::vector<uint32_t> before(400);
        for (LONG y = 0; y < 20; ++y)
            for (LONG x = 0; x < 20; ++x) before[y * 20 + x] = bm.get(x, y);
        RECTL rc{3, 5, 15, 17};
        // Source rows 2 to 13 go to rows 5 to 16. Copied from the top down, row 5 would be
        // overwritten before it was read for row 8.
        POINTL from{1, 2};   // up and left: rows overlap
        ASSERT_TRUE(EngCopyBits(bm.so(), bm.so(), nullptr, nullptr, &rc, &from));
        for (LONG y = rc.top; y < rc.bottom; ++y)
            for (LONG x = rc.left; x < rc.right; ++x)
                ASSERT_EQ(bm.get(x, y), before[(from.y + y - rc.top) * 20 + from.x + x - rc.left]) << x << "," << y;
    }
}

TEST(GdiBitBlt, BadArgumentsFailCleanly) {
    Bitmap dst(8, 8, BMF_24BPP);
    RECTL rc{0, 0, 8, 8};
    // Three calls that must fail: no destination, a source copy without a source, and a pattern
    // copy without a brush.
    EXPECT_FALSE(EngBitBlt(nullptr, nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, nullptr, nullptr, 0xCCCC));
    EXPECT_FALSE(EngBitBlt(dst.so(), nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, nullptr, nullptr, 0xCCCC));
    EXPECT_FALSE(EngBitBlt(dst.so(), nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, nullptr, nullptr, 0xF0F0));
    // A ROP without source or pattern needs neither.
    EXPECT_TRUE(EngBitBlt(dst.so(), nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, nullptr, nullptr, 0xFFFF));
    EXPECT_EQ(dst.count(0xFFFFFF), 64);
    // A source rectangle running off the source is cut to it.
    Bitmap small(4, 4, BMF_24BPP);
    small.fill(0x123456);
    POINTL at{2, 2};
    // From (2, 2) only 2 by 2 pixels of the source remain, so four target pixels change and the
    // others stay white.
    EXPECT_TRUE(EngBitBlt(dst.so(), small.so(), nullptr, nullptr, nullptr, &rc, &at, nullptr, nullptr, nullptr, 0xCCCC));
    EXPECT_EQ(dst.count(0x123456), 4);
}
