// The raster kit: contexts and surfaces, the stretch blit into the gray
// surface (modes, mirroring, masks, clips, sizes beyond the old step
// tables), and the pixel-fetch slots.
#include <vector>

#include <gtest/gtest.h>

#include "vedizoz.h"

namespace {

// A bitmap the kit reads through a plain SURFOBJ.
struct Bitmap {
    std::vector<BYTE> bits;
    SURFOBJ so{};
    // Rows are padded to whole 32-bit words: 3 pixels at 8 bits give (24 + 31) / 32 = 1 word, a
    // stride of 4 bytes. The SURFOBJ points into bits, so bits must not be resized afterwards, and
    // a copied Bitmap would still point at the first one's pixels.
    Bitmap(LONG cx, LONG cy, ULONG format, int bpp) {
        LONG stride = static_cast<LONG>(((static_cast<int64_t>(cx) * bpp + 31) / 32) * 4);
        bits.assign(static_cast<size_t>(stride) * cy, 0);
        so.sizlBitmap = {cx, cy};
        so.cjBits = static_cast<ULONG>(bits.size());
        so.pvBits = so.pvScan0 = bits.data();
        so.lDelta = stride;
        so.iBitmapFormat = format;
        so.iType = STYPE_BITMAP;
        so.fjBitmap = BMF_TOPDOWN;
    }
    BYTE* Row(LONG y) { return bits.data() + static_cast<size_t>(y) * so.lDelta; }
};

// A gray palette: entry i is (i, i, i).
struct GrayXlate {
    std::vector<ULONG> table;
    XLATEOBJ xlo{};
    // Equal red, green and blue make the gray independent of byte order: entry 5 is 0x050505. The
    // table's address is taken only after the loop, since push_back may move the storage.
    GrayXlate() {
        for (ULONG i = 0; i < 256; ++i) table.push_back(i | i << 8 | i << 16);
        xlo.flXlate = XO_TABLE;
        xlo.cEntries = 256;
        xlo.pulXlate = table.data();
    }
};

// Owns one context with its surface for the length of a test. It must not be copied, because both
// copies would close the same handle.
struct Kit {
    HVDZ h = nullptr;
    SURFOBJ* so = nullptr;
    // EXPECT is used since gtest's ASSERT macros return from the function, which a constructor
    // does not allow. After a failure the constructor runs on, so a test can find so null.
    Kit(LONG cx, LONG cy) {
        h = VdzCreateContext(0, 32);
        EXPECT_NE(h, nullptr);
        EXPECT_TRUE(VdzCreateSurface(h, 1, 8, 0x80, 4, cx, cy));
        EXPECT_TRUE(VdzAssociate(h, nullptr, nullptr, 0, 0));
        so = VdzGetSurface(h);
    }
    // Detaches the context from its target before the close releases it together with the surface
    // that so points to.
    ~Kit() {
        VdzAssociate(h, nullptr, nullptr, 0, 0);
        VdzClose(h);
    }
    BYTE At(LONG x, LONG y) const { return static_cast<BYTE*>(so->pvScan0)[y * so->lDelta + x]; }
    // Copies the cx pixels without the alignment padding, so whole rows compare directly, and the
    // result stays unchanged when a later blit overwrites the surface.
    std::vector<BYTE> Row(LONG y) const {
        const BYTE* p = static_cast<BYTE*>(so->pvScan0) + y * so->lDelta;
        return std::vector<BYTE>(p, p + so->sizlBitmap.cx);
    }
    // The rectangles come by value so that tests can write them as brace lists and the call can
    // still take their addresses.
    BOOL Stretch(SURFOBJ* src, RECTL dst, RECTL srcRect, ULONG mode, XLATEOBJ* x = nullptr, SURFOBJ* mask = nullptr,
                 CLIPOBJ* clip = nullptr, POINTL* maskPt = nullptr) {
        return VdzStretchBlt(h, so, src, mask, clip, x, nullptr, nullptr, &dst, &srcRect, maskPt, mode);
    }
};

}  // namespace

TEST(Vedizoz, ContextAndSurface) {
    Kit k(10, 3);
    ASSERT_NE(k.so, nullptr);
    EXPECT_EQ(k.so->iBitmapFormat, static_cast<ULONG>(BMF_8BPP));
    EXPECT_EQ(k.so->sizlBitmap.cx, 10);
    EXPECT_EQ(k.so->sizlBitmap.cy, 3);
    // 10 pixels round up to 12 bytes, and 3 such rows make the 36 bytes checked next.
    EXPECT_EQ(k.so->lDelta, 12);  // rows aligned to 4 bytes
    EXPECT_EQ(k.so->cjBits, 36u);
    EXPECT_EQ(k.so->fjBitmap & BMF_TOPDOWN, BMF_TOPDOWN);
    EXPECT_EQ(k.At(9, 2), 255);  // a new surface is white
}

TEST(Vedizoz, RefusesBadArguments) {
    HVDZ h = VdzCreateContext(0, 32);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(VdzGetSurface(h), nullptr);
    EXPECT_FALSE(VdzCreateSurface(h, 1, 24, 0x80, 4, 10, 10));
    EXPECT_FALSE(VdzCreateSurface(h, 1, 8, 0x80, 3, 10, 10));
    EXPECT_FALSE(VdzCreateSurface(h, 1, 8, 0x80, 4, 0, 10));
    EXPECT_FALSE(VdzCreateSurface(h, 1, 8, 0x80, 4, 10, -1));
    EXPECT_FALSE(VdzCreateSurface(h, 1, 8, 0x80, 4, VDZ_MAX_SIDE + 1, 1));
    // Each side is allowed on its own, but 2^20 by 2^20 pixels need 2^40 bytes, beyond the limit
    // of 2^30.
    EXPECT_FALSE(VdzCreateSurface(h, 1, 8, 0x80, 4, VDZ_MAX_SIDE, VDZ_MAX_SIDE));
    Bitmap src(2, 2, BMF_8BPP, 8);
    RECTL d{0, 0, 2, 2}, s{0, 0, 2, 2};
    EXPECT_FALSE(VdzStretchBlt(h, nullptr, &src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, 3));
    ASSERT_TRUE(VdzCreateSurface(h, 1, 8, 0x80, 4, 4, 4));
    // The copy has the same fields and pixels as the context's surface but another address; the
    // blit must still refuse it.
    SURFOBJ other = *VdzGetSurface(h);
    EXPECT_FALSE(VdzStretchBlt(h, &other, &src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, 3));
    Bitmap rle(2, 2, BMF_8RLE, 8);
    EXPECT_FALSE(VdzStretchBlt(h, nullptr, &rle.so, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, 3));
    src.so.lDelta = 1;  // shorter than a row
    EXPECT_FALSE(VdzStretchBlt(h, nullptr, &src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, 3));
    EXPECT_TRUE(VdzClose(h));
    // A handle that is already closed must be refused with FALSE, here and in the surface call
    // that follows.
    EXPECT_FALSE(VdzClose(h));
    EXPECT_FALSE(VdzCreateSurface(h, 1, 8, 0x80, 4, 4, 4));
    EXPECT_EQ(VdzGetSurface(nullptr), nullptr);
    EXPECT_FALSE(VdzSetPixelFetch(VDZ_FETCH_SLOTS, nullptr));
}

TEST(Vedizoz, EnlargesAndReducesByColumns) {
    GrayXlate gx;
    Bitmap two(2, 1, BMF_8BPP, 8);
    two.Row(0)[0] = 10;
    two.Row(0)[1] = 200;
    Kit k(4, 1);
    ASSERT_TRUE(k.Stretch(&two.so, {0, 0, 4, 1}, {0, 0, 2, 1}, COLORONCOLOR, &gx.xlo));
    // Each of the two source pixels fills 4 / 2 = 2 destination columns.
    EXPECT_EQ(k.Row(0), (std::vector<BYTE>{10, 10, 200, 200}));

    Bitmap four(4, 1, BMF_8BPP, 8);
    BYTE v[] = {0, 100, 200, 40};
    std::copy(v, v + 4, four.Row(0));
    Kit r(2, 1);
    ASSERT_TRUE(r.Stretch(&four.so, {0, 0, 2, 1}, {0, 0, 4, 1}, COLORONCOLOR, &gx.xlo));
    // Each destination pixel covers two source pixels, {0, 100} and {200, 40}; this mode takes the
    // first of each pair.
    EXPECT_EQ(r.Row(0), (std::vector<BYTE>{0, 200}));
    ASSERT_TRUE(r.Stretch(&four.so, {0, 0, 2, 1}, {0, 0, 4, 1}, HALFTONE, &gx.xlo));
    // The means are (0 + 100) / 2 = 50 and (200 + 40) / 2 = 120.
    EXPECT_EQ(r.Row(0), (std::vector<BYTE>{50, 120}));
    ASSERT_TRUE(r.Stretch(&four.so, {0, 0, 2, 1}, {0, 0, 4, 1}, BLACKONWHITE, &gx.xlo));
    EXPECT_EQ(r.Row(0), (std::vector<BYTE>{0, 40}));
    ASSERT_TRUE(r.Stretch(&four.so, {0, 0, 2, 1}, {0, 0, 4, 1}, WHITEONBLACK, &gx.xlo));
    EXPECT_EQ(r.Row(0), (std::vector<BYTE>{100, 200}));
}

TEST(Vedizoz, HalftoneModeAveragesAreas) {
    GrayXlate gx;
    Bitmap src(4, 4, BMF_8BPP, 8);
    for (LONG y = 0; y < 4; ++y)
        for (LONG x = 0; x < 4; ++x) src.Row(y)[x] = static_cast<BYTE>((x + y) % 2 ? 255 : 0);
    Kit k(2, 2);
    ASSERT_TRUE(k.Stretch(&src.so, {0, 0, 2, 2}, {0, 0, 4, 4}, HALFTONE, &gx.xlo));
    // Every 2 by 2 block of the checkerboard holds two pixels of 0 and two of 255; the mean 510 /
    // 4 = 127.5 must round up to 128.
    for (LONG y = 0; y < 2; ++y)
        for (LONG x = 0; x < 2; ++x) EXPECT_EQ(k.At(x, y), 128);
}

TEST(Vedizoz, MirrorsReversedRectangles) {
    GrayXlate gx;
    Bitmap src(3, 2, BMF_8BPP, 8);
    BYTE v[] = {1, 2, 3, 4, 5, 6};
    std::copy(v, v + 3, src.Row(0));
    std::copy(v + 3, v + 6, src.Row(1));
    Kit k(3, 2);
    ASSERT_TRUE(k.Stretch(&src.so, {3, 0, 0, 2}, {0, 0, 3, 2}, COLORONCOLOR, &gx.xlo));
    EXPECT_EQ(k.Row(0), (std::vector<BYTE>{3, 2, 1}));
    ASSERT_TRUE(k.Stretch(&src.so, {0, 2, 3, 0}, {0, 0, 3, 2}, COLORONCOLOR, &gx.xlo));
    // Only top and bottom are swapped now, so the rows change places while the columns keep their
    // order.
    EXPECT_EQ(k.Row(0), (std::vector<BYTE>{4, 5, 6}));
    EXPECT_EQ(k.Row(1), (std::vector<BYTE>{1, 2, 3}));
}

TEST(Vedizoz, MaskAndClipLeaveTheSurface) {
    GrayXlate gx;
    Bitmap src(4, 1, BMF_8BPP, 8);
    std::fill(src.Row(0), src.Row(0) + 4, 0);
    Bitmap mask(8, 1, BMF_1BPP, 1);
    // 0x50 is 01010000 in binary, and the highest bit is the leftmost column.
    mask.Row(0)[0] = 0x50;  // mask columns 1 and 3 (from mask point x = 0)
    Kit k(4, 1);
    POINTL mp{0, 0};
    ASSERT_TRUE(k.Stretch(&src.so, {0, 0, 4, 1}, {0, 0, 4, 1}, COLORONCOLOR, &gx.xlo, &mask.so, nullptr, &mp));
    EXPECT_EQ(k.Row(0), (std::vector<BYTE>{255, 0, 255, 0}));

    Kit c(4, 2);
    CLIPOBJ clip{};
    clip.iDComplexity = DC_RECT;
    // Right and bottom are exclusive: columns 1 and 2 of row 1 may change. The bottom of 5 lies
    // below the 2-row surface and must do no harm.
    clip.rclBounds = {1, 1, 3, 5};
    ASSERT_TRUE(c.Stretch(&src.so, {0, 0, 4, 2}, {0, 0, 4, 1}, COLORONCOLOR, &gx.xlo, nullptr, &clip));
    EXPECT_EQ(c.Row(0), (std::vector<BYTE>{255, 255, 255, 255}));
    EXPECT_EQ(c.Row(1), (std::vector<BYTE>{255, 0, 0, 255}));
}

TEST(Vedizoz, DestinationsOutsideTheSurfaceAreCut) {
    GrayXlate gx;
    Bitmap src(2, 2, BMF_8BPP, 8);
    src.Row(0)[0] = 7;
    src.Row(0)[1] = 8;
    src.Row(1)[0] = 9;
    src.Row(1)[1] = 10;
    Kit k(2, 2);
    // Only the lower right quarter of the stretched image lands inside.
    ASSERT_TRUE(k.Stretch(&src.so, {-2, -2, 2, 2}, {0, 0, 2, 2}, COLORONCOLOR, &gx.xlo));
    // The image is doubled and starts at -2, so surface columns and rows 0 and 1 are its positions
    // 2 and 3, which both map to source pixel (1, 1), value 10.
    EXPECT_EQ(k.Row(0), (std::vector<BYTE>{10, 10}));
    // A source rectangle running past its bitmap reads the edge pixels.
    ASSERT_TRUE(k.Stretch(&src.so, {0, 0, 2, 2}, {1, 1, 5, 5}, COLORONCOLOR, &gx.xlo));
    // Two source pixels fall on each destination pixel, so row 1 starts at source row 1 + 2 = 3,
    // which is held at the last row, 1.
    EXPECT_EQ(k.Row(1), (std::vector<BYTE>{10, 10}));
    // Empty rectangles draw nothing and succeed.
    EXPECT_TRUE(k.Stretch(&src.so, {1, 1, 1, 2}, {0, 0, 2, 2}, COLORONCOLOR, &gx.xlo));
}

TEST(Vedizoz, SizesAndRatiosBeyondByteTables) {
    // Wider than 65,534 pixels and more than 255 source pixels on one
    // destination pixel: no step table overflows.
    GrayXlate gx;
    Bitmap wide(70000, 1, BMF_8BPP, 8);
    // The step at 35000 falls on a destination border: with 700 source pixels each, column 49 ends
    // at 34999 and column 50 starts at 35000, so neither mean mixes the two values.
    for (LONG x = 0; x < 70000; ++x) wide.Row(0)[x] = x < 35000 ? 0 : 250;
    Kit r(100, 1);
    ASSERT_TRUE(r.Stretch(&wide.so, {0, 0, 100, 1}, {0, 0, 70000, 1}, HALFTONE, &gx.xlo));
    EXPECT_EQ(r.At(0, 0), 0);
    EXPECT_EQ(r.At(49, 0), 0);
    EXPECT_EQ(r.At(50, 0), 250);
    EXPECT_EQ(r.At(99, 0), 250);

    Bitmap three(3, 1, BMF_8BPP, 8);
    BYTE v[] = {30, 60, 90};
    std::copy(v, v + 3, three.Row(0));
    Kit e(70000, 1);
    ASSERT_TRUE(e.Stretch(&three.so, {0, 0, 70000, 1}, {0, 0, 3, 1}, COLORONCOLOR, &gx.xlo));
    std::vector<BYTE> row = e.Row(0);
    EXPECT_EQ(row[0], 30);
    // Column x reads source pixel x * 3 / 70000, rounded down: 23333 gives 69999 / 70000 = 0,
    // while 23334 gives 70002 / 70000 = 1.
    EXPECT_EQ(row[23333], 30);
    EXPECT_EQ(row[23334], 60);
    EXPECT_EQ(row[69999], 90);
}

TEST(Vedizoz, ReadsEveryFormat) {
    // 1 bit without a translation: black on white.
    Bitmap mono(8, 1, BMF_1BPP, 1);
    mono.Row(0)[0] = 0x81;
    Kit k(8, 1);
    ASSERT_TRUE(k.Stretch(&mono.so, {0, 0, 8, 1}, {0, 0, 8, 1}, COLORONCOLOR));
    // 0x81 sets the first and last bits, and a set bit gives 255.
    EXPECT_EQ(k.Row(0), (std::vector<BYTE>{255, 0, 0, 0, 0, 0, 0, 255}));

    // 4 bits through a table: high nibble first.
    std::vector<ULONG> pal(16);
    // The factor 17 spreads 0 to 15 over 0 to 255, so nibble 3 becomes 51 and nibble C (12)
    // becomes 204; 0x010101 repeats the value in all three colour bytes.
    for (ULONG i = 0; i < 16; ++i) pal[i] = (i * 17) * 0x010101u;
    XLATEOBJ x4{};
    x4.flXlate = XO_TABLE;
    x4.cEntries = 16;
    x4.pulXlate = pal.data();
    Bitmap nib(2, 1, BMF_4BPP, 4);
    nib.Row(0)[0] = 0x3C;
    Kit k4(2, 1);
    ASSERT_TRUE(k4.Stretch(&nib.so, {0, 0, 2, 1}, {0, 0, 2, 1}, COLORONCOLOR, &x4));
    EXPECT_EQ(k4.Row(0), (std::vector<BYTE>{51, 204}));

    // 24 and 32 bits read in R, G, B byte order without a translation.
    Bitmap rgb(1, 1, BMF_24BPP, 24);
    rgb.Row(0)[0] = 255;
    Kit k24(1, 1);
    ASSERT_TRUE(k24.Stretch(&rgb.so, {0, 0, 1, 1}, {0, 0, 1, 1}, COLORONCOLOR));
    // Byte 0 counts as red: 30 percent of 255 is 76.5, with the fraction dropped.
    EXPECT_EQ(k24.At(0, 0), 76);
    Bitmap rgba(1, 1, BMF_32BPP, 32);
    rgba.Row(0)[2] = 255;
    ASSERT_TRUE(k24.Stretch(&rgba.so, {0, 0, 1, 1}, {0, 0, 1, 1}, COLORONCOLOR));
    // Byte 2 counts as blue: 11 percent of 255 is 28.05, with the fraction dropped.
    EXPECT_EQ(k24.At(0, 0), 28);

    // 16 bits go through the translation; without one the value is the colour.
    Bitmap w16(1, 1, BMF_16BPP, 16);
    // The low byte comes first, so the pixel's value is 100; taken as a colour that is red 100, of
    // which 30 percent is 30.
    w16.Row(0)[0] = 100;
    ASSERT_TRUE(k24.Stretch(&w16.so, {0, 0, 1, 1}, {0, 0, 1, 1}, COLORONCOLOR));
    EXPECT_EQ(k24.At(0, 0), 30);
}

TEST(Vedizoz, PixelFetchSlotsAreUsed) {
    // Static, so that the lambda can count without a capture; only a lambda without captures
    // converts to a plain function pointer.
    static int calls = 0;
    PFN_VDZFETCH fetch = [](BYTE* out, BYTE*, XLATEOBJ*, ULONG) -> BYTE {
        ++calls;
        *out = 77;
        return 77;
    };
    // Slot 2 serves 8-bit sources in R, G, B order, the order the kit uses here without a
    // translation.
    ASSERT_TRUE(VdzSetPixelFetch(2, fetch));
    EXPECT_EQ(VdzGetPixelFetch(2), fetch);
    Bitmap src(2, 1, BMF_8BPP, 8);
    Kit k(2, 1);
    ASSERT_TRUE(k.Stretch(&src.so, {0, 0, 2, 1}, {0, 0, 2, 1}, COLORONCOLOR));
    EXPECT_EQ(k.Row(0), (std::vector<BYTE>{77, 77}));
    // One fetch for each of the two source pixels.
    EXPECT_EQ(calls, 2);
    // The slots are process-wide, so a fetch left here would also turn the 8-bit sources of other
    // tests into 77.
    ASSERT_TRUE(VdzSetPixelFetch(2, nullptr));
    GrayXlate gx;
    ASSERT_TRUE(k.Stretch(&src.so, {0, 0, 2, 1}, {0, 0, 2, 1}, COLORONCOLOR, &gx.xlo));
    // The source is all zero and the gray table maps 0 to 0; a result of 77 would mean the slot
    // was not emptied.
    EXPECT_EQ(k.Row(0), (std::vector<BYTE>{0, 0}));
}
