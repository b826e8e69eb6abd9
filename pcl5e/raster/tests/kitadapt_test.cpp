// The raster-kit adapters: the pixel converters, whole stretches through
// the kit with each halftoning, the engine fallback, the kept halftone
// object, and strip rendering.
#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "raster/kitadapt.h"

namespace {

using Bytes = std::vector<BYTE>;

// A bitmap read through a plain SURFOBJ.
struct Bitmap {
    Bytes bits;
    SURFOBJ so{};
    Bitmap(LONG cx, LONG cy, ULONG format, int bpp) {
        // Rows are padded to whole 32-bit words: 9 pixels of 8 bits make 72 bits, (72 + 31) / 32 =
        // 3 words, so the stride is 12. The product is formed in 64 bits so that a wide row cannot
        // overflow LONG.
        LONG stride = static_cast<LONG>(((static_cast<int64_t>(cx) * bpp + 31) / 32) * 4);
        bits.assign(static_cast<size_t>(stride) * cy, 0);
        so.sizlBitmap = {cx, cy};
        so.cjBits = static_cast<ULONG>(bits.size());
        // The surface points into the vector's own storage. Moving a Bitmap carries that storage
        // along and keeps the pointers good, but a copy would still point at the bits of the
        // original. Resizing bits later would break them too.
        so.pvBits = so.pvScan0 = bits.data();
        so.lDelta = stride;
        so.iBitmapFormat = format;
        so.iType = STYPE_BITMAP;
        so.fjBitmap = BMF_TOPDOWN;
    }
    BYTE* Row(LONG y) { return bits.data() + static_cast<size_t>(y) * so.lDelta; }
};

// A translation that leaves gray values as they are: index i gives i in all three colour bytes, so
// 0x80 becomes 0x808080. With it a test can predict the gray the kit sees straight from the source
// byte.
struct GrayXlate {
    std::vector<ULONG> table;
    XLATEOBJ xlo{};
    GrayXlate() {
        for (ULONG i = 0; i < 256; ++i) table.push_back(i * 0x010101u);
        xlo.flXlate = XO_TABLE;
        xlo.cEntries = 256;
        // Taken after the loop has filled the table, because push_back may move the storage while
        // it grows. As with Bitmap, a copied GrayXlate would still refer to the first one's table.
        xlo.pulXlate = table.data();
    }
};

// What the renderer's DrvCopyBits received.
struct Copy {
    // The target and the clip are kept as bare pointers, while rows and translation entries are
    // copied out, so a test can examine the pixels after the stretch has returned and its surfaces
    // are gone.
    SURFOBJ* target = nullptr;
    ULONG format = 0;
    SIZEL size{};
    LONG stride = 0;
    std::vector<Bytes> rows;  // stride bytes each
    std::vector<ULONG> xlate;
    RECTL dest{};
    POINTL src{};
    CLIPOBJ* clip = nullptr;
};

// A renderer host whose callbacks record instead of draw. The lambdas capture nothing, so that
// they convert to plain function pointers, and they find their Host through dhpdev or pdev. Both
// hold its address, so a Host must stay where it was built.
struct Host {
    HVRASHOST h{};
    std::vector<Copy> copies;
    BOOL result = TRUE;
    int mapCalls = 0;
    Host() {
        h.pdev = this;
        h.bColorMap = FALSE;
        h.pfnCopyBits = [](SURFOBJ* d, SURFOBJ* s, CLIPOBJ* pco, XLATEOBJ* x, RECTL* r, POINTL* p) -> BOOL {
            // Each target leads back to its host through dhpdev.
            Host* self = static_cast<Host*>(d->dhpdev);
            Copy c;
            c.target = d;
            c.format = s->iBitmapFormat;
            c.size = s->sizlBitmap;
            c.stride = s->lDelta;
            for (LONG y = 0; y < s->sizlBitmap.cy; ++y) {
                const BYTE* row = static_cast<const BYTE*>(s->pvScan0) + static_cast<ptrdiff_t>(y) * s->lDelta;
                // Takes the full stride including the padding, so lDelta has to be positive: the
                // recorder expects top-down rows.
                c.rows.emplace_back(row, row + s->lDelta);
            }
            if (x && x->pulXlate) c.xlate.assign(x->pulXlate, x->pulXlate + x->cEntries);
            c.dest = *r;
            c.src = *p;
            c.clip = pco;
            // Recorded before the result is returned, so a copy that is told to fail still counts
            // as one that arrived.
            self->copies.push_back(c);
            return self->result;
        };
        h.pfnGrayScaleEX = [](BYTE r, BYTE, BYTE, PVOID pdev) -> INT {
            ++static_cast<Host*>(pdev)->mapCalls;
            // Halves the distance to white: 0 gives 255 - 127 = 128, and 255 stays 255. Only the
            // first component is looked at, which is enough for gray input.
            return 255 - (255 - r) / 2;  // lightens
        };
    }
    // Releases the halftone object a stretch may have kept. Some tests end the page themselves
    // first, and some never create an object, so HVRasEndPage has to accept a host that holds
    // none.
    ~Host() { HVRasEndPage(&h); }
};

// A device target: only its type and the way back to the host matter.
struct Target {
    SURFOBJ so{};
    // Keeps the address of the host, so the host must outlive the target; the tests declare the
    // Host first for that reason.
    explicit Target(Host& host) {
        so.iType = STYPE_DEVICE;
        so.dhpdev = &host;
        so.sizlBitmap = {5000, 5000};
    }
};

// Reads pixel i of a 1-bit row, leftmost pixel in the high bit: pixel 9 is bit 6 of byte 1.
int Bit(const Bytes& row, LONG i) { return (row[static_cast<size_t>(i) / 8] >> (7 - i % 8)) & 1; }

Bitmap Constant(BYTE gray, LONG cx = 4, LONG cy = 4) {
    Bitmap b(cx, cy, BMF_8BPP, 8);
    for (LONG y = 0; y < cy; ++y) std::memset(b.Row(y), gray, static_cast<size_t>(cx));
    return b;
}

// A source whose every pixel differs, for comparisons of whole images.
Bitmap Gradient(LONG cx, LONG cy) {
    Bitmap b(cx, cy, BMF_8BPP, 8);
    // Each row is a ramp from left to right, and the next row is shifted by 97 modulo 256. For a
    // width of 9, pixel (1, 1) is 255 / 9 + 97 = 28 + 97 = 125. A mixed-up row or column therefore
    // shows in a comparison.
    for (LONG y = 0; y < cy; ++y)
        for (LONG x = 0; x < cx; ++x) b.Row(y)[x] = static_cast<BYTE>((x * 255 / cx + y * 97) % 256);
    return b;
}

}  // namespace

TEST(KitConverters, GrayFromEachFormat) {
    BYTE out = 0;
    BYTE red[3] = {255, 0, 0};
    // The expected grays agree with weights of 30, 59 and 11 percent, cut to whole numbers: red
    // 76.5 gives 76, green 150.45 gives 150, blue 28.05 gives 28. The Swap form takes the first
    // byte for blue, hence 28 for the same bytes.
    EXPECT_EQ(Convert24BPPtoGray8BPP(&out, red, nullptr, 0), 76);
    EXPECT_EQ(out, 76);
    EXPECT_EQ(SwapConvert24BPPtoGray8BPP(&out, red, nullptr, 0), 28);
    EXPECT_EQ(out, 28);

    // Palette entries carry red in the low byte: red, green, blue, white. The Swap converters
    // exchange the two outer bytes, so entry 0 then counts as blue and entry 2 as red.
    ULONG pal[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
    XLATEOBJ x{};
    x.flXlate = XO_TABLE;
    x.cEntries = 4;
    x.pulXlate = pal;
    BYTE mono = 0x40;  // pixel 1 set
    EXPECT_EQ(Convert1BPPtoGray8BPP(&out, &mono, &x, 1), 150);  // entry 1: green
    EXPECT_EQ(Convert1BPPtoGray8BPP(&out, &mono, &x, 0), 76);   // entry 0: red
    BYTE nib = 0x23;
    EXPECT_EQ(Convert4BPPtoGray8BPP(&out, &nib, &x, 0), 28);  // high nibble 2: blue in the high byte
    EXPECT_EQ(SwapConvert4BPPtoGray8BPP(&out, &nib, &x, 0), 76);
    EXPECT_EQ(Convert4BPPtoGray8BPP(&out, &nib, &x, 1), 255);
    BYTE idx = 0;
    EXPECT_EQ(Convert8BPPtoGray8BPP(&out, &idx, &x, 0), 76);
    EXPECT_EQ(SwapConvert8BPPtoGray8BPP(&out, &idx, &x, 0), 28);
    // A 16-bit pixel is used as a table index here, low byte first: {2, 0} is index 2, the blue
    // entry, and not a packed colour.
    BYTE w16[2] = {2, 0};
    EXPECT_EQ(Convert16BPPtoGray8BPP(&out, w16, &x, 0), 28);
    EXPECT_EQ(SwapConvert16BPPtoGray8BPP(&out, w16, &x, 0), 76);
    // Values outside the table and a monochrome pixel without translation.
    BYTE big = 200;
    // Index 200 in a table of 4 entries: no gray value is checked here, the call just has to
    // return.
    Convert8BPPtoGray8BPP(&out, &big, &x, 0);
    BYTE set = 0x80;
    // Without a translation a set bit counts as white and a clear one as black.
    EXPECT_EQ(Convert1BPPtoGray8BPP(&out, &set, nullptr, 0), 255);
    EXPECT_EQ(Convert1BPPtoGray8BPP(&out, &set, nullptr, 1), 0);
}

// The slots form two halves of six: the plain converters from 0 and their Swap partners six places
// higher, so slot 4 pairs with 10. Slots 4 and 5 share one converter, as do 10 and 11.
TEST(KitConverters, InstalledInTheTwelveSlots) {
    InstallKitConverters();
    EXPECT_EQ(VdzGetPixelFetch(0), &Convert1BPPtoGray8BPP);
    EXPECT_EQ(VdzGetPixelFetch(3), &Convert16BPPtoGray8BPP);
    EXPECT_EQ(VdzGetPixelFetch(4), &Convert24BPPtoGray8BPP);
    EXPECT_EQ(VdzGetPixelFetch(5), &Convert24BPPtoGray8BPP);
    EXPECT_EQ(VdzGetPixelFetch(6), &SwapConvert1BPPtoGray8BPP);
    EXPECT_EQ(VdzGetPixelFetch(10), &SwapConvert24BPPtoGray8BPP);
    EXPECT_EQ(VdzGetPixelFetch(11), &SwapConvert24BPPtoGray8BPP);
}

// A whole stretch through the kit reads the source through this library's
// converters, not through what another renderer left in the kit's slots
// (a renderer unloaded since leaves them pointing at nothing).
BYTE g_foreignFetches = 0;
// Stands in for another renderer's converter. The count is a BYTE and returns to 0 after 256
// calls, which a much larger stretch could reach.
BYTE ForeignFetch(BYTE* out, BYTE*, XLATEOBJ*, ULONG) {
    ++g_foreignFetches;
    return *out = 0;
}

TEST(KitConverters, AWholeStretchUsesItsOwn) {
    // The slots belong to the kit, not to a host, so they are shared by all tests in the process.
    // Filling them all first proves that the stretch installs the converters itself, whatever an
    // earlier test left behind.
    for (ULONG i = 0; i < VDZ_FETCH_SLOTS; ++i) VdzSetPixelFetch(i, &ForeignFetch);
    Host host;
    Target trg(host);
    GrayXlate gx;
    Bitmap src = Constant(128);
    RECTL dst{0, 0, 8, 8}, srcRect{0, 0, 4, 4};
    ASSERT_TRUE(HVRasStretchBlt(&host.h, nullptr, &trg.so, &src.so, nullptr, nullptr, &gx.xlo, nullptr, nullptr, &dst,
                                &srcRect, nullptr, COLORONCOLOR, 2));
    EXPECT_EQ(g_foreignFetches, 0);
    EXPECT_EQ(VdzGetPixelFetch(2), &Convert8BPPtoGray8BPP);
    HVRasEndPage(&host.h);
}

TEST(KitAdapters, DoXflip1ReversesPixels) {
    // Ten pixels do not fill the second byte, so reversing has to shift across the byte boundary
    // as well as swap bits: pixel 0 moves to pixel 9, which is bit 6 of byte 1. Flipping twice
    // must restore the row.
    Bytes row = {0xC1, 0x80};  // pixels 0, 1, 7 and 8 of 10
    DoXflip1(row.data(), 10);
    EXPECT_EQ(row, (Bytes{0x60, 0xC0}));  // pixels 9, 8, 2 and 1
    DoXflip1(row.data(), 10);
    EXPECT_EQ(row, (Bytes{0xC1, 0x80}));
    // A width of one is its own mirror image; the pixel must stay in the high bit and not move to
    // the end of the byte.
    Bytes one = {0x80};
    DoXflip1(one.data(), 1);
    EXPECT_EQ(one[0], 0x80);
}

TEST(KitAdapters, MatrixOneForMirroredStretches) {
    Host host;
    Target trg(host);
    GrayXlate gx;
    Bitmap src = Constant(128);  // ink 127
    RECTL dst{16, 8, 40, 20}, srcRect{0, 0, 4, 4};
    ASSERT_TRUE(HVRasStretchBlt(&host.h, nullptr, &trg.so, &src.so, nullptr, nullptr, &gx.xlo, nullptr, nullptr, &dst,
                                &srcRect, nullptr, COLORONCOLOR, 2));
    ASSERT_EQ(host.copies.size(), 1u);
    const Copy& c = host.copies[0];
    EXPECT_EQ(c.format, static_cast<ULONG>(BMF_1BPP));
    EXPECT_EQ(c.size.cx, 24);
    EXPECT_EQ(c.size.cy, 12);
    EXPECT_EQ(c.stride, 4);  // ((24 + 7) / 8 + 3) rounded down to 4
    // In this generation a 1 bit is ink: entry 0 is white and entry 1 is black.
    EXPECT_EQ(c.xlate, (std::vector<ULONG>{0xFFFFFF, 0}));
    EXPECT_EQ(c.dest.left, 16);
    EXPECT_EQ(c.dest.bottom, 20);
    EXPECT_EQ(c.src.x, 0);
    for (LONG y = 0; y < 12; ++y)
        for (LONG x = 0; x < 24; ++x)
            EXPECT_EQ(Bit(c.rows[y], x), 127 >= g_abHTMatrix1[((8 + y) % 8) * 8 + (16 + x) % 8] ? 1 : 0);
    // The host remembers the destination together with the halftone object. Later stretches are
    // compared with it to decide whether they continue the pattern, and the object lives on until
    // the page ends.
    EXPECT_EQ(host.h.rclHT.top, 8);
    EXPECT_NE(host.h.pHTObj, nullptr);
    HVRasEndPage(&host.h);
    EXPECT_EQ(host.h.pHTObj, nullptr);
}

TEST(KitAdapters, ErrorDiffusionForTypeSix) {
    Host host;
    Target trg(host);
    GrayXlate gx;
    Bitmap src = Gradient(9, 5);
    RECTL dst{3, 0, 30, 11}, srcRect{0, 0, 9, 5};
    ASSERT_TRUE(HVRasStretchBlt(&host.h, nullptr, &trg.so, &src.so, nullptr, nullptr, &gx.xlo, nullptr, nullptr, &dst,
                                &srcRect, nullptr, COLORONCOLOR, 6));
    ASSERT_EQ(host.copies.size(), 1u);
    // The same rows, stretched by the kit and diffused directly.
    HVDZ k = VdzCreateContext(0, 32);
    ASSERT_TRUE(VdzCreateSurface(k, 1, 8, 0x80, 4, 27, 11));
    RECTL kr{0, 0, 27, 11};
    ASSERT_TRUE(VdzStretchBlt(k, VdzGetSurface(k), &src.so, nullptr, nullptr, &gx.xlo, nullptr, nullptr, &kr, &srcRect,
                              nullptr, COLORONCOLOR));
    SURFOBJ* ks = VdzGetSurface(k);
    // Called without memory, VHInitialize returns the bytes it needs; the second call sets up the
    // state. The vector of 64-bit words gives the block suitable alignment, and the extra word
    // covers the remainder of the division.
    std::vector<uint64_t> mem(VHInitialize(nullptr, 27, 49) / 8 + 1);
    auto* ps = reinterpret_cast<VHSTATE*>(mem.data());
    VHInitialize(ps, 27, 49);
    for (LONG y = 0; y < 11; ++y) {
        Bytes ink(27), out(4);
        // The kit delivers gray with 255 for white, while the halftoning takes ink, so the value
        // is inverted first.
        for (LONG x = 0; x < 27; ++x) ink[x] = static_cast<BYTE>(255 - static_cast<BYTE*>(ks->pvScan0)[y * ks->lDelta + x]);
        // Rows have to be diffused from the top down in one state, because the error left by a row
        // flows into the next. The arguments 3 and y are the device position, the destination
        // starting at (3, 0).
        VHErrorDiffusionK(ps, ink.data(), out.data(), 27, 3, y);
        // Only the bytes that hold pixels are compared: 27 pixels need (27 + 7) / 8 = 4.
        EXPECT_EQ(Bytes(host.copies[0].rows[y].begin(), host.copies[0].rows[y].begin() + 4), out) << y;
    }
    VdzClose(k);
}

// Type 7 is not halftoned: the kit's gray rows reach the copy as 8-bit pixels with a gray palette
// of 256 entries. Source and destination have the same size, so the bytes must come through
// unchanged.
TEST(KitAdapters, GrayCopyForTypeSeven) {
    Host host;
    Target trg(host);
    GrayXlate gx;
    Bitmap src = Gradient(3, 2);
    RECTL dst{0, 0, 3, 2}, srcRect{0, 0, 3, 2};
    ASSERT_TRUE(HVRasStretchBlt(&host.h, nullptr, &trg.so, &src.so, nullptr, nullptr, &gx.xlo, nullptr, nullptr, &dst,
                                &srcRect, nullptr, COLORONCOLOR, 7));
    ASSERT_EQ(host.copies.size(), 1u);
    const Copy& c = host.copies[0];
    EXPECT_EQ(c.format, static_cast<ULONG>(BMF_8BPP));
    ASSERT_EQ(c.xlate.size(), 256u);
    EXPECT_EQ(c.xlate[0x80], 0x808080u);
    for (LONG y = 0; y < 2; ++y)
        for (LONG x = 0; x < 3; ++x) EXPECT_EQ(c.rows[y][x], src.Row(y)[x]);
}

TEST(KitAdapters, ThresholdFlippedAndAligned) {
    Host host;
    Target trg(host);
    GrayXlate gx;
    Bitmap src(2, 2, BMF_8BPP, 8);
    src.Row(0)[0] = src.Row(0)[1] = 0;    // black
    src.Row(1)[0] = src.Row(1)[1] = 255;  // white
    // The copy gets the rectangle in normal order, rows 6 to 10, with the flip already done in the
    // pixels. Each source row covers two of the four rows, so white fills rows 0 and 1 and black
    // rows 2 and 3.
    RECTL dst{13, 10, 23, 6}, srcRect{0, 0, 2, 2};  // bottom above top: flipped
    ASSERT_TRUE(HVRasStretchBlt(&host.h, nullptr, &trg.so, &src.so, nullptr, nullptr, &gx.xlo, nullptr, nullptr, &dst,
                                &srcRect, nullptr, COLORONCOLOR, 1));
    ASSERT_EQ(host.copies.size(), 1u);
    const Copy& c = host.copies[0];
    EXPECT_EQ(c.dest.top, 6);
    EXPECT_EQ(c.dest.bottom, 10);
    // The black source row lands at the bottom, starting at bit 0x80.
    EXPECT_EQ(c.rows[0][0], 0x00);
    EXPECT_EQ(c.rows[3][0], 0xFF);
    // Ten pixels are one full byte and two bits; the padding behind them stays 0.
    EXPECT_EQ(c.rows[3][1], 0xC0);
}

TEST(KitAdapters, ColourMappingLightensTheInk) {
    GrayXlate gx;
    Bitmap src = Constant(0);
    RECTL dst{0, 0, 8, 1}, srcRect{0, 0, 4, 4};
    Host plain;
    Target t1(plain);
    ASSERT_TRUE(HVRasStretchBlt(&plain.h, nullptr, &t1.so, &src.so, nullptr, nullptr, &gx.xlo, nullptr, nullptr, &dst,
                                &srcRect, nullptr, COLORONCOLOR, 1));
    // Unmapped black is gray 0 and so full ink, 255, which passes the threshold everywhere.
    EXPECT_EQ(plain.copies.at(0).rows[0][0], 0xFF);
    EXPECT_EQ(plain.mapCalls, 0);
    Host mapped;
    mapped.h.bColorMap = TRUE;
    Target t2(mapped);
    ASSERT_TRUE(HVRasStretchBlt(&mapped.h, nullptr, &t2.so, &src.so, nullptr, nullptr, &gx.xlo, nullptr, nullptr, &dst,
                                &srcRect, nullptr, COLORONCOLOR, 1));
    EXPECT_EQ(mapped.copies.at(0).rows[0][0], 0x00);  // black maps to 128: ink 127, below the threshold
    EXPECT_GT(mapped.mapCalls, 0);
}

TEST(KitAdapters, CopyResultAndEmptyDestinations) {
    Host host;
    Target trg(host);
    GrayXlate gx;
    Bitmap src = Constant(10);
    RECTL srcRect{0, 0, 4, 4};
    host.result = FALSE;
    RECTL dst{0, 0, 4, 4};
    // The renderer's own result is what the caller gets back.
    EXPECT_FALSE(HVRasStretchBlt(&host.h, nullptr, &trg.so, &src.so, nullptr, nullptr, &gx.xlo, nullptr, nullptr, &dst,
                                 &srcRect, nullptr, HALFTONE, 2));
    RECTL empty{5, 5, 5, 9};
    EXPECT_TRUE(HVRasStretchBlt(&host.h, nullptr, &trg.so, &src.so, nullptr, nullptr, &gx.xlo, nullptr, nullptr, &empty,
                                &srcRect, nullptr, HALFTONE, 2));
    // The one copy is the failed one above. An empty destination counts as done and never reaches
    // the callback.
    EXPECT_EQ(host.copies.size(), 1u);
    // A host without callbacks cannot draw, so the stretch reports failure even though the
    // rectangle is not empty.
    HVRASHOST none{};
    EXPECT_FALSE(HVRasStretchBlt(&none, nullptr, &trg.so, &src.so, nullptr, nullptr, &gx.xlo, nullptr, nullptr, &dst,
                                 &srcRect, nullptr, HALFTONE, 2));
}

// These stretches bypass the kit and go to EngStretchBlt. The halftone type then picks the
// engine's mode: 2 and 8 turn into HALFTONE and 1 into COLORONCOLOR, while 3 keeps the mode of the
// caller. The result is compared with a direct engine call in the expected mode.
TEST(KitAdapters, EngineTakesMirroredAndBitmapTargets) {
    GrayXlate gx;
    Bitmap src = Gradient(6, 4);
    RECTL srcRect{0, 0, 6, 4};
    struct Case {
        RECTL dst;
        ULONG type;
        ULONG engineMode;
    } cases[] = {
        {{20, 0, 2, 9}, 2, HALFTONE},     // mirrored: left right of right
        {{2, 0, 20, 9}, 1, COLORONCOLOR}, // an engine bitmap target
        {{20, 0, 2, 9}, 8, HALFTONE},
        {{20, 0, 2, 9}, 3, BLACKONWHITE}, // the mode passes unchanged
    };
    for (const Case& c : cases) {
        Host host;
        SIZEL size{24, 12};
        HBITMAP a = EngCreateBitmap(size, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
        HBITMAP b = EngCreateBitmap(size, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
        ASSERT_TRUE(a && b);
        SURFOBJ* sa = EngLockSurface(reinterpret_cast<HSURF>(a));
        SURFOBJ* sb = EngLockSurface(reinterpret_cast<HSURF>(b));
        ASSERT_TRUE(sa && sb);
        // Gives a stray DrvCopyBits call its way back to the host, so that the empty list of
        // copies below really means the callback was not used.
        sa->dhpdev = &host;
        // Separate rectangles for the two calls, since both take them through pointers that allow
        // changes.
        RECTL d1 = c.dst, d2 = c.dst, s1 = srcRect, s2 = srcRect;
        ASSERT_TRUE(HVRasStretchBlt(&host.h, nullptr, sa, &src.so, nullptr, nullptr, &gx.xlo, nullptr, nullptr, &d1, &s1,
                                    nullptr, BLACKONWHITE, c.type));
        ASSERT_TRUE(EngStretchBlt(sb, &src.so, nullptr, nullptr, &gx.xlo, nullptr, nullptr, &d2, &s2, nullptr,
                                  c.engineMode));
        EXPECT_TRUE(host.copies.empty());
        // Compares whole bitmaps, including the pixels outside the destination. That works because
        // EngCreateBitmap clears new bits unless told otherwise, so both start out alike.
        EXPECT_EQ(std::memcmp(sa->pvBits, sb->pvBits, sa->cjBits), 0) << "type " << c.type;
        EngUnlockSurface(sa);
        EngUnlockSurface(sb);
        EngDeleteSurface(reinterpret_cast<HSURF>(a));
        EngDeleteSurface(reinterpret_cast<HSURF>(b));
    }
}

TEST(KitAdapters, ObjectContinuesDirectlyBelow) {
    GrayXlate gx;
    Bitmap src = Constant(100);
    RECTL srcRect{0, 0, 4, 4};
    Host host;
    Target trg(host);
    RECTL first{0, 0, 16, 3};
    ASSERT_TRUE(HVRasStretchBlt(&host.h, nullptr, &trg.so, &src.so, nullptr, nullptr, &gx.xlo, nullptr, nullptr, &first,
                                &srcRect, nullptr, COLORONCOLOR, 6));
    ASSERT_NE(host.h.pHTObj, nullptr);
    // The direction turns over after each row and starts at 0, so its value tells odd from even
    // row counts: 1 after three rows, 0 after six.
    EXPECT_EQ(host.h.pHTObj->pState->u.ed.wDirection, 1);  // three rows
    RECTL below{0, 3, 16, 6};
    ASSERT_TRUE(HVRasStretchBlt(&host.h, nullptr, &trg.so, &src.so, nullptr, nullptr, &gx.xlo, nullptr, nullptr, &below,
                                &srcRect, nullptr, COLORONCOLOR, 6));
    EXPECT_EQ(host.h.pHTObj->pState->u.ed.wDirection, 0);  // the same object ran six rows
    RECTL gap{0, 7, 16, 10};  // one pixel lower: a new object
    ASSERT_TRUE(HVRasStretchBlt(&host.h, nullptr, &trg.so, &src.so, nullptr, nullptr, &gx.xlo, nullptr, nullptr, &gap,
                                &srcRect, nullptr, COLORONCOLOR, 6));
    EXPECT_EQ(host.h.pHTObj->pState->u.ed.wDirection, 1);
    RECTL shifted{1, 10, 17, 13};  // directly below, other left and right: new
    ASSERT_TRUE(HVRasStretchBlt(&host.h, nullptr, &trg.so, &src.so, nullptr, nullptr, &gx.xlo, nullptr, nullptr,
                                &shifted, &srcRect, nullptr, COLORONCOLOR, 6));
    // Had the object from the stretch above been carried on, three more rows would have brought
    // the direction back to 0. The 1 shows a fresh start.
    EXPECT_EQ(host.h.pHTObj->pState->u.ed.wDirection, 1);
}

namespace {

// Renders a kit image strip by strip and returns its rows.
std::vector<Bytes> RenderStrips(Host& host, SURFOBJ* trg, SURFOBJ* src, const RECTL& dst, LONG rowsPerStrip,
                                bool flipX, ULONG type) {
    GrayXlate gx;
    RECTL r = dst;
    KITIMAGE* pki = HVRasCreateDC(nullptr, trg, &r, type);
    // An ASSERT is not possible in a function that returns a value, hence the expectation followed
    // by an ordinary return.
    EXPECT_NE(pki, nullptr);
    if (!pki) return {};
    EXPECT_EQ(HVHT_GetPlaneInfo(pki), &pki->so);
    const LONG w = dst.right - dst.left, h = dst.bottom - dst.top;
    std::vector<Bytes> rows;
    CLIPOBJ clip{};
    clip.iDComplexity = DC_RECT;
    // The clip is in coordinates of the strip, not of the page, so one rectangle serves all
    // strips.
    clip.rclBounds = {0, 0, w, rowsPerStrip};
    RECTL srcRect{0, 0, src->sizlBitmap.cx, src->sizlBitmap.cy};
    for (LONG top = 0; top < h; top += rowsPerStrip) {
        LONG n = std::min(rowsPerStrip, h - top);
        // The whole image is moved up by the rows already done, so that the current strip falls on
        // surface rows 0 to n. For a height of 45 and top 10 the rectangle runs from -10 to 35.
        // The scaling stays that of the whole image, which avoids seams.
        RECTL kit = flipX ? RECTL{w, -top, 0, h - top} : RECTL{0, -top, w, h - top};
        // The true place of the strip on the page. It supplies the matrix position and lets the
        // kept halftone object recognise the strip as lying directly below the last one.
        RECTL dev{dst.left, dst.top + top, dst.right, dst.top + top + n};
        EXPECT_TRUE(HVRasStretchBlt2(&host.h, pki, trg, src, nullptr, &clip, &gx.xlo, nullptr, nullptr, &kit, &dev,
                                     &srcRect, nullptr, COLORONCOLOR));
        for (LONG k = 0; k < n; ++k) {
            const BYTE* p = static_cast<BYTE*>(pki->so.pvScan0) + k * pki->so.lDelta;
            rows.emplace_back(p, p + pki->so.lDelta);
        }
    }
    vEndKitImageSession(pki);
    return rows;
}

}  // namespace

TEST(KitStrips, StripsGiveTheWholeImage) {
    Bitmap src = Gradient(37, 23);
    // The image is 61 by 45, so strips of 10 leave a last one of 5. Neither left 5 nor top 7 is a
    // multiple of 8, so a halftone that used strip coordinates instead of page coordinates would
    // give other dots.
    RECTL dst{5, 7, 66, 52};
    for (ULONG type : {6ul, 2ul, 1ul}) {
        SCOPED_TRACE(type);
        Host whole;
        Target t1(whole);
        GrayXlate gx;
        RECTL d = dst, s{0, 0, 37, 23};
        ASSERT_TRUE(HVRasStretchBlt(&whole.h, nullptr, &t1.so, &src.so, nullptr, nullptr, &gx.xlo, nullptr, nullptr, &d,
                                    &s, nullptr, COLORONCOLOR, type));
        ASSERT_EQ(whole.copies.size(), 1u);

        Host strips;
        Target t2(strips);
        std::vector<Bytes> rows = RenderStrips(strips, &t2.so, &src.so, dst, 10, false, type);
        ASSERT_EQ(rows.size(), 45u);
        for (size_t y = 0; y < rows.size(); ++y) {
            // Compare the pixels of the width (61 of 64 bits).
            for (LONG x = 0; x < 61; ++x) ASSERT_EQ(Bit(rows[y], x), Bit(whole.copies[0].rows[y], x)) << y << "," << x;
        }
        // The last strip ends exactly where the whole image ends.
        EXPECT_EQ(strips.h.rclHT.bottom, 52);
    }
}

TEST(KitStrips, HorizontalFlipMirrorsEachRow) {
    Bitmap src = Gradient(20, 8);
    RECTL dst{0, 0, 29, 12};
    Host a, b;
    Target ta(a), tb(b);
    std::vector<Bytes> plain = RenderStrips(a, &ta.so, &src.so, dst, 5, false, 2);
    std::vector<Bytes> flipped = RenderStrips(b, &tb.so, &src.so, dst, 5, true, 2);
    ASSERT_EQ(plain.size(), flipped.size());
    // The finished dots are mirrored, not just the gray values: flipped pixel 0 must equal plain
    // pixel 28, which was compared with matrix column 28 % 8 = 4 and not column 0.
    for (size_t y = 0; y < plain.size(); ++y)
        for (LONG x = 0; x < 29; ++x) ASSERT_EQ(Bit(flipped[y], x), Bit(plain[y], 28 - x)) << y << "," << x;
}

TEST(KitStrips, KeptObjectDoesNotPointIntoAClosedImage) {
    // After a strip session the kept object writes into its own row again:
    // a whole stretch continuing below reuses it safely.
    Bitmap src = Gradient(10, 10);
    RECTL dst{0, 0, 40, 20};
    Host host;
    Target trg(host);
    RenderStrips(host, &trg.so, &src.so, dst, 8, false, 6);
    HTOBJ* kept = host.h.pHTObj;
    ASSERT_NE(kept, nullptr);
    GrayXlate gx;
    // Starts at row 20, where the strips ended, with the same left and right: both are needed for
    // the object to be kept.
    RECTL below{0, 20, 40, 30}, s{0, 0, 10, 10};
    ASSERT_TRUE(HVRasStretchBlt(&host.h, nullptr, &trg.so, &src.so, nullptr, nullptr, &gx.xlo, nullptr, nullptr, &below,
                                &s, nullptr, COLORONCOLOR, 6));
    EXPECT_EQ(host.h.pHTObj, kept);
}

TEST(KitStrips, TypesWithoutHalftoningUseTheKitSurface) {
    Host host;
    Target trg(host);
    Bitmap src = Gradient(4, 4);
    RECTL dst{0, 0, 8, 8};
    KITIMAGE* pki = HVRasCreateDC(nullptr, &trg.so, &dst, 7);
    ASSERT_NE(pki, nullptr);
    EXPECT_EQ(pki->so.iBitmapFormat, static_cast<ULONG>(BMF_8BPP));
    // With no halftoning step there is no separate image: the session's surface shares the kit's
    // own pixels.
    EXPECT_EQ(pki->so.pvScan0, VdzGetSurface(pki->hvdz)->pvScan0);
    GrayXlate gx;
    RECTL kit{0, 0, 8, 8}, s{0, 0, 4, 4};
    EXPECT_TRUE(HVRasStretchBlt2(&host.h, pki, &trg.so, &src.so, nullptr, nullptr, &gx.xlo, nullptr, nullptr, &kit, &dst,
                                 &s, nullptr, COLORONCOLOR));
    EXPECT_EQ(static_cast<BYTE*>(pki->so.pvScan0)[0], src.Row(0)[0]);
    EXPECT_EQ(host.h.pHTObj, nullptr);
    vEndKitImageSession(pki);

    // An empty destination gives no session. The stretch refuses a missing session, while ending
    // one is allowed, so callers can clean up without a check.
    RECTL empty{3, 3, 3, 9};
    EXPECT_EQ(HVRasCreateDC(nullptr, &trg.so, &empty, 6), nullptr);
    EXPECT_FALSE(HVRasStretchBlt2(&host.h, nullptr, &trg.so, &src.so, nullptr, nullptr, &gx.xlo, nullptr, nullptr, &kit,
                                  &dst, &s, nullptr, COLORONCOLOR));
    vEndKitImageSession(nullptr);
    EXPECT_TRUE(sub_isHTNeeded(6));
    EXPECT_FALSE(sub_isHTNeeded(5));
    EXPECT_FALSE(sub_isHTNeeded(7));
}

namespace {

// The page a copy draws: 1 where the printer puts ink.
std::vector<std::vector<int>> Inked(const Copy& c) {
    std::vector<std::vector<int>> page;
    for (LONG y = 0; y < c.size.cy; ++y) {
        std::vector<int> row;
        // Goes through the palette, so rows of opposite polarity compare directly: bit 1 with
        // {white, black} and bit 0 with {black, white} both count as ink.
        for (LONG x = 0; x < c.size.cx; ++x) row.push_back(c.xlate.at(Bit(c.rows[y], x)) == 0 ? 1 : 0);
        page.push_back(row);
    }
    return page;
}

}  // namespace

// The PCL XL generation halftones gray values into rows with 0 for black
// (a palette of black for 0): threshold and error diffusion ink the same
// dots as the PCL 5e generation; ordered dither inks where the threshold
// is below the ink.
TEST(KitAdapters, PclXlGenerationInksTheSameImage) {
    GrayXlate gx;
    Bitmap src = Gradient(9, 5);
    RECTL dst{3, 2, 30, 13}, srcRect{0, 0, 9, 5};
    for (ULONG type : {1u, 2u, 3u, 6u}) {
        Host pcl5, xl;
        xl.h.bGeneration = HVRAS_GEN_PCLXL;
        Target t5(pcl5), tx(xl);
        ASSERT_TRUE(HVRasStretchBlt(&pcl5.h, nullptr, &t5.so, &src.so, nullptr, nullptr, &gx.xlo, nullptr, nullptr,
                                    &dst, &srcRect, nullptr, COLORONCOLOR, type));
        ASSERT_TRUE(HVRasStretchBlt(&xl.h, nullptr, &tx.so, &src.so, nullptr, nullptr, &gx.xlo, nullptr, nullptr, &dst,
                                    &srcRect, nullptr, COLORONCOLOR, type));
        ASSERT_EQ(xl.copies.size(), 1u);
        EXPECT_EQ(xl.copies[0].xlate, (std::vector<ULONG>{0, 0xFFFFFF})) << type;
        // Types 1 and 6 must match dot for dot. The ordered dithers treat equality differently, so
        // they are computed from the gray rows below instead.
        if (type == 1 || type == 6) {
            EXPECT_EQ(Inked(xl.copies[0]), Inked(pcl5.copies[0])) << type;
            continue;
        }
        // Ordered dither against the kit's own gray rows.
        HVDZ k = VdzCreateContext(0, 32);
        ASSERT_TRUE(VdzCreateSurface(k, 1, 8, 0x80, 4, 27, 11));
        RECTL kr{0, 0, 27, 11};
        ASSERT_TRUE(VdzStretchBlt(k, VdzGetSurface(k), &src.so, nullptr, nullptr, &gx.xlo, nullptr, nullptr, &kr,
                                  &srcRect, nullptr, COLORONCOLOR));
        const SURFOBJ* ks = VdzGetSurface(k);
        const BYTE* m = type == 2 ? g_abHTMatrix1 : g_abHTMatrix2;
        const auto page = Inked(xl.copies[0]);
        for (LONG y = 0; y < 11; ++y)
            for (LONG x = 0; x < 27; ++x) {
                const int gray = static_cast<const BYTE*>(ks->pvScan0)[y * ks->lDelta + x];
                // The test is strict here: ink 127 on a threshold of 127 leaves the paper white,
                // where the PCL 5e rows would set a dot. The offsets 3 and 2 are the destination's
                // left and top.
                EXPECT_EQ(page[y][x], m[((2 + y) & 7) * 8 + ((3 + x) & 7)] < 255 - gray ? 1 : 0) << x << "," << y;
            }
        VdzClose(k);
    }
}

TEST(KitAdapters, DAVazadarIdezadA2InvertsEveryByte) {
    std::vector<uint64_t> mem(VHInitialize(nullptr, 16, 0x11) / 8 + 1);
    auto* ps = reinterpret_cast<VHSTATE*>(mem.data());
    ASSERT_EQ(VHInitialize(ps, 16, 0x11), 1u);
    struct Case {
        BYTE gray;
        Bytes out;   // 11 pixels: one whole byte and a partial one
    };
    // The output is inverted by whole bytes, so the padding is too: 11 black pixels give 0x00,
    // then three 0 bits followed by five 1 bits, 0x1F.
    for (const Case& c : {Case{255, {0xFF, 0xFF}}, Case{0, {0x00, 0x1F}}}) {
        const Bytes row(11, c.gray);
        // Filled with a pattern beforehand, so a bit that is left unwritten shows up in both
        // cases.
        Bytes out(2, 0xAA);
        DAVazadarIdezadA2(ps, row.data(), out.data(), 11, 5, 3);
        EXPECT_EQ(out, c.out) << int(c.gray);
    }
    // Between: the matrix cell of each position decides.
    const Bytes row(8, 100);
    // Gray 100 is ink 155. The arguments 5 and 3 are the device position, so the first pixel uses
    // column 5 of matrix row 3, and the fourth wraps round to column 0.
    Bytes out(1, 0);
    DAVazadarIdezadA2(ps, row.data(), out.data(), 8, 5, 3);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ((out[0] >> (7 - i)) & 1, g_abHTMatrix1[3 * 8 + ((5 + i) & 7)] < 155 ? 0 : 1) << i;
}

// Strips of each generation: the image rows of the PCL XL generation hold
// 0 for black.
TEST(KitAdapters, StripsOfEachGeneration) {
    GrayXlate gx;
    Bitmap src(2, 1, BMF_8BPP, 8);
    src.Row(0)[0] = 0;     // black
    src.Row(0)[1] = 255;   // white
    // Eight times as wide as the source, so each of the two pixels fills exactly one byte of the
    // result.
    RECTL whole{0, 0, 16, 1}, srcRect{0, 0, 2, 1};
    for (HVRASGEN gen : {HVRAS_GEN_PCL5E, HVRAS_GEN_PCLXL}) {
        Host host;
        host.h.bGeneration = gen;
        Target trg(host);
        KITIMAGE* pki = HVRasCreateDC(nullptr, &trg.so, &whole, 1);
        ASSERT_NE(pki, nullptr);
        RECTL kit{0, 0, 16, 1}, dev{0, 0, 16, 1};
        ASSERT_TRUE(HVRasStretchBlt2(&host.h, pki, &trg.so, &src.so, nullptr, nullptr, &gx.xlo, nullptr, nullptr, &kit,
                                     &dev, &srcRect, nullptr, COLORONCOLOR));
        const BYTE* image = static_cast<const BYTE*>(pki->so.pvScan0);
        // Black on the left: ink bits 1 in PCL 5e rows, 0 in PCL XL rows.
        if (gen == HVRAS_GEN_PCLXL) {
            EXPECT_EQ(image[0], 0x00);
            EXPECT_EQ(image[1], 0xFF);
        } else {
            EXPECT_EQ(image[0], 0xFF);
            EXPECT_EQ(image[1], 0x00);
        }
        vEndKitImageSession(pki);
    }
}
