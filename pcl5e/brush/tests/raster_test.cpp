// Bit-block transfers and stretches as PCL raster: every raster block the
// sources write is tokenized and decoded back to its rows.
#include <functional>

#include "brushfixture.h"
#include "pcltok.h"
#include "surfaces.h"

using brushtest::Clear;
using brushtest::Device;
using brushtest::Out;
using brushtest::Palettes;
using brushtest::Surface;
using rastertest::Bytes;

namespace {

// Tokens and decoded raster blocks of everything written so far.
struct Parsed {
    std::vector<pcltok::Token> toks;
    std::vector<pcltok::RasterBlock> blocks;
};
// Reads the output without clearing it, so a test that sends a second transfer on the same Device
// has to call Clear() in between. Failures are recorded without stopping the test, and the
// returned lists may then be empty.
Parsed Parse() {
    Parsed p;
    auto t = pcltok::Tokenize(Out());
    EXPECT_TRUE(t.has_value()) << "malformed PCL";
    // The optional must not be dereferenced when tokenizing failed.
    if (!t) return p;
    p.toks = *t;
    std::string why;
    p.blocks = pcltok::RasterBlocks(p.toks, &why);
    EXPECT_EQ(why, "");
    return p;
}

// Rows of a 1-bit image from a predicate (1 = black, unused bits 0).
std::vector<Bytes> Rows(LONG cx, LONG cy, const std::function<bool(LONG, LONG)>& black) {
    // Rows are rounded up to whole bytes, so 17 pixels take 3.
    std::vector<Bytes> rows(static_cast<size_t>(cy), Bytes(static_cast<size_t>((cx + 7) / 8), 0));
    for (LONG y = 0; y < cy; ++y)
        for (LONG x = 0; x < cx; ++x)
            if (black(x, y)) rows[y][x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
    return rows;
}

// Mixes a slanted pattern with a solid column 16. In a 17-pixel row that column is the single
// pixel of the third byte, so a lost last byte shows up.
bool Pattern(LONG x, LONG y) { return (x * 3 + y) % 5 == 0 || x == 16; }

}  // namespace

// Draws one picture in six source formats and expects identical 1-bit rows, which ties the format
// readers to a common result.
TEST(BrushBitBlt, EverySourceFormatGivesTheSameRasterRows) {
    Palettes pal;
    ASSERT_TRUE(pal.indexed && pal.rgb);
    const ULONG formats[] = {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP};
    for (ULONG fmt : formats) {
        Device d;
        Surface target(200, 100, BMF_1BPP), src(17, 5, fmt);
        ASSERT_TRUE(src.so());
        for (LONG y = 0; y < 5; ++y)
            for (LONG x = 0; x < 17; ++x) src.put(x, y, Pattern(x, y));
        rx::gdi::XlatePtr xl;
        // Only the indexed formats need a colour translation. The direct colour ones pass a null
        // xlate.
        if (fmt <= BMF_8BPP) xl = rx::gdi::CreateXlate(pal.indexed, pal.rgb);
        // The target is 17 x 5 like the source, so no scaling takes part.
        RECTL trg{10, 20, 27, 25};
        POINTL at{0, 0};
        ASSERT_TRUE(_pcl_BitBlt(d.get(), target.so(), src.so(), nullptr, nullptr, xl.get(), &trg, &at, nullptr, nullptr,
                                nullptr, 0xCCCC))
            << fmt;
        Parsed p = Parse();
        ASSERT_EQ(p.blocks.size(), 1u) << fmt;
        EXPECT_EQ(p.blocks[0].width, 17);
        EXPECT_EQ(p.blocks[0].height, 5);
        EXPECT_EQ(p.blocks[0].rows, Rows(17, 5, Pattern)) << "format " << fmt;
        // Cursor at the target, ROP 204 opaque, then back to ROP 252 and solid black.
        EXPECT_NE(Out().find("\x1b*p10x20Y"), std::string::npos);
        // The ROP has to be in force before the raster starts.
        EXPECT_LT(Out().find("\x1b*l204O"), Out().find("\x1b*r17s"));
        // The two closing sequences are 7 and 5 bytes long, 12 together, so this pins them as the
        // very end of the output.
        EXPECT_EQ(Out().substr(Out().size() - 12), "\x1b*l252O\x1b*v0T");
        // Still at the fixture's starting value, which shows that the ROP was not set through the
        // HP-GL/2 branch of CallRopCommand.
        EXPECT_EQ(d->gl2.sMCMode, -1);
    }
}

// Each block builds its own Device, which also empties the shared output, so the cases cannot
// influence each other.
TEST(BrushBitBlt, RopCases) {
    Surface target(200, 100, BMF_1BPP), src(8, 8, BMF_1BPP);
    RECTL trg{10, 10, 18, 18};
    POINTL at{0, 0};
    {
        Device d;   // destination unchanged: nothing at all
        EXPECT_TRUE(_pcl_BitBlt(d.get(), target.so(), src.so(), nullptr, nullptr, nullptr, &trg, &at, nullptr, nullptr, nullptr, 0xAAAA));
        EXPECT_EQ(Out(), "");
    }
    {
        Device d;   // source needed but none given
        EXPECT_FALSE(_pcl_BitBlt(d.get(), target.so(), nullptr, nullptr, nullptr, nullptr, &trg, &at, nullptr, nullptr, nullptr, 0xCCCC));
    }
    {
        Device d;   // a mask blit: transparent source and pattern
        // The low byte 0xCC still needs the source, while the high byte 0xAA leaves the
        // destination alone. The result is transparency 0 for both source and pattern.
        EXPECT_TRUE(_pcl_BitBlt(d.get(), target.so(), src.so(), nullptr, nullptr, nullptr, &trg, &at, nullptr, nullptr, nullptr, 0xAACC));
        EXPECT_NE(Out().find("\x1b*v0N\x1b*v0O"), std::string::npos);
    }
    {
        Device d;   // clip bounds wholly outside the page
        // The fixture's page is 5100 x 6600, so a clip starting at 6000,7000 cannot meet it. The
        // call still succeeds but writes nothing.
        rx::gdi::ClipPtr clip = rx::gdi::CreateClip(rx::gdi::Region::FromRects({RECTL{6000, 7000, 6100, 7100}}));
        EXPECT_TRUE(_pcl_BitBlt(d.get(), target.so(), src.so(), nullptr, clip.get(), nullptr, &trg, &at, nullptr, nullptr, nullptr, 0xCCCC));
        EXPECT_EQ(Out(), "");
    }
    {
        Device d;   // unsupported source format: FALSE
        // A copy of the surface header, so changing the format leaves src intact.
        SURFOBJ odd = *src.so();
        odd.iBitmapFormat = 99;
        EXPECT_FALSE(_pcl_BitBlt(d.get(), target.so(), &odd, nullptr, nullptr, nullptr, &trg, &at, nullptr, nullptr, nullptr, 0xCCCC));
    }
}

TEST(BrushBitBlt, BlacknessFillsEveryClipRectangleWithoutRaster) {
    Device d;
    Surface target(200, 100, BMF_1BPP);
    rx::gdi::ClipPtr clip =
        rx::gdi::CreateClip(rx::gdi::Region::FromRects({RECTL{0, 0, 20, 20}, RECTL{50, 50, 60, 70}}));
    // Guards the setup: with a single rectangle the enumeration of a complex region would not be
    // tested.
    ASSERT_EQ(clip->iDComplexity, DC_COMPLEX);
    RECTL trg{0, 0, 100, 100};
    // ROP 0 depends on neither source nor pattern, so null may be passed for both.
    EXPECT_TRUE(_pcl_BitBlt(d.get(), target.so(), nullptr, nullptr, clip.get(), nullptr, &trg, nullptr, nullptr, nullptr, nullptr, 0x0000));
    const std::string& o = Out();
    EXPECT_NE(o.find("FT"), std::string::npos);
    size_t rr = 0;
    // Counts the RR commands, one for each filled rectangle.
    for (size_t i = o.find("RR"); i != std::string::npos; i = o.find("RR", i + 1)) ++rr;
    EXPECT_EQ(rr, 2u);
    EXPECT_NE(o.find("PU0,6580;RR20,20;"), std::string::npos);
    // The second rectangle ends at y 70, and 6600 - 70 = 6530 is its lower edge in HP-GL/2
    // coordinates. Its size is 10 x 20.
    EXPECT_NE(o.find("PU50,6530;RR10,20;"), std::string::npos);
    EXPECT_EQ(o.find("\x1b*r"), std::string::npos);
}

TEST(BrushBitBlt, WideRowsAreSplitIntoPieces) {
    // 70,000 pixels do not fit one transfer: raster blocks side by side,
    // each at its own cursor position, each decoding to its part of the rows.
    Device d;
    // A piece is 32767 pixels wide, so the row splits into 32767, 32767 and 4466. Since 32767 is
    // not a multiple of 8, the second piece starts in the middle of a source byte.
    const LONG cx = 70000, cy = 3;
    Surface target(cx + 100, 10, BMF_1BPP), src(cx, cy, BMF_1BPP);
    Palettes pal;
    rx::gdi::XlatePtr xl = rx::gdi::CreateXlate(pal.indexed, pal.rgb);
    // Columns 32766 and 32767 are black in each row: the last pixel of the first piece and the
    // first of the second. A shift by one at the seam would change the rows.
    auto black = [](LONG x, LONG y) { return (x / 7 + y) % 3 == 0 || x == 32766 || x == 32767; };
    for (LONG y = 0; y < cy; ++y)
        for (LONG x = 0; x < cx; ++x) src.put(x, y, black(x, y));
    // The page is made wider than the bitmap, since the fixture's 5100 dots would cut it off.
    d->rdm.rcR2 = d->rdm.rcR3 = RECTL{0, 0, cx + 100, 6600};
    RECTL trg{0, 0, cx, cy};
    POINTL at{0, 0};
    ASSERT_TRUE(_pcl_BitBlt(d.get(), target.so(), src.so(), nullptr, nullptr, xl.get(), &trg, &at, nullptr, nullptr, nullptr, 0xCCCC));
    Parsed p = Parse();
    ASSERT_EQ(p.blocks.size(), 3u);
    const LONG widths[3] = {RASTER_PIECE_PIXELS, RASTER_PIECE_PIXELS, cx - 2 * RASTER_PIECE_PIXELS};
    for (int i = 0; i < 3; ++i) {
        const LONG x0 = i * RASTER_PIECE_PIXELS;
        EXPECT_EQ(p.blocks[i].width, widths[i]);
        EXPECT_EQ(p.blocks[i].height, cy);
        // Each piece is decoded from column 0, so the expected picture is read at x + x0.
        EXPECT_EQ(p.blocks[i].rows, Rows(widths[i], cy, [&](LONG x, LONG y) { return black(x + x0, y); })) << i;
    }
    EXPECT_NE(Out().find("\x1b*p32767x0Y"), std::string::npos);
    EXPECT_NE(Out().find("\x1b*p65534x0Y"), std::string::npos);
}

TEST(BrushBitBlt, TallTransfersAreSplitIntoPieces) {
    Device d;
    // 40000 rows split into 32767 and 7233. The width of 9 leaves one pixel in the second byte of
    // each row.
    const LONG cx = 9, cy = 40000;
    Surface target(100, cy + 10, BMF_1BPP), src(cx, cy, BMF_1BPP);
    Palettes pal;
    rx::gdi::XlatePtr xl = rx::gdi::CreateXlate(pal.indexed, pal.rgb);
    auto black = [](LONG x, LONG y) { return (x + y) % 4 == 0; };
    for (LONG y = 0; y < cy; ++y)
        for (LONG x = 0; x < cx; ++x) src.put(x, y, black(x, y));
    // Lengthened so that the page does not cut the rows before they are split.
    d->rdm.rcR2 = d->rdm.rcR3 = RECTL{0, 0, 5100, cy + 100};
    RECTL trg{5, 7, 5 + cx, 7 + cy};
    POINTL at{0, 0};
    ASSERT_TRUE(_pcl_BitBlt(d.get(), target.so(), src.so(), nullptr, nullptr, xl.get(), &trg, &at, nullptr, nullptr, nullptr, 0xCCCC));
    Parsed p = Parse();
    ASSERT_EQ(p.blocks.size(), 2u);
    EXPECT_EQ(p.blocks[0].height, RASTER_PIECE_ROWS);
    EXPECT_EQ(p.blocks[1].height, cy - RASTER_PIECE_ROWS);
    EXPECT_EQ(p.blocks[0].rows, Rows(cx, RASTER_PIECE_ROWS, black));
    EXPECT_EQ(p.blocks[1].rows, Rows(cx, cy - RASTER_PIECE_ROWS, [&](LONG x, LONG y) { return black(x, y + RASTER_PIECE_ROWS); }));
    // The second piece starts at the target's top 7 plus 32767 rows, which is 32774.
    EXPECT_NE(Out().find("\x1b*p5x32774Y"), std::string::npos);

    // A stretch of one black pixel to 40,000 rows: two all-black blocks.
    Device s;
    s->rdm.sHalftoneMode = 0;
    Surface one(1, 1, BMF_1BPP);
    one.put(0, 0, true);
    RECTL dst{0, 0, 3, cy}, srcr{0, 0, 1, 1};
    // DrvStretchSurface takes no destination rectangle, so the size and bounds have to be prepared
    // here first.
    CreateStretchInfo(s.get(), &dst, &srcr, &dst);
    POINTL org{0, 0};
    Clear();
    ASSERT_EQ(DrvStretchSurface(s.get(), &org, one.so(), &srcr, BYTEORDER_RGB, xl.get()), 1);
    Parsed q = Parse();
    ASSERT_EQ(q.blocks.size(), 2u);
    // Three black pixels from the left are 11100000 in binary, or 0xE0.
    EXPECT_EQ(q.blocks[0].rows, std::vector<Bytes>(RASTER_PIECE_ROWS, Bytes{0xE0}));
    EXPECT_EQ(q.blocks[1].rows, std::vector<Bytes>(cy - RASTER_PIECE_ROWS, Bytes{0xE0}));
    EXPECT_NE(Out().find("\x1b*p0x32767Y"), std::string::npos);
}

namespace {

// One stretched transfer of a 1-bit source row through DrvStretchSurface
// with the threshold halftone (0 black, 255 white); the decoded row.
Bytes StretchRow(const std::vector<bool>& srcBlack, LONG cxDst, Device& d, bool mirror = false) {
    d->rdm.sHalftoneMode = 0;
    const LONG cxSrc = static_cast<LONG>(srcBlack.size());
    Surface src(cxSrc, 1, BMF_1BPP);
    for (LONG x = 0; x < cxSrc; ++x) src.put(x, 0, srcBlack[x]);
    Palettes pal;
    rx::gdi::XlatePtr xl = rx::gdi::CreateXlate(pal.indexed, pal.rgb);
    RECTL dst{0, 0, cxDst, 1}, s{0, 0, cxSrc, 1}, bounds{0, 0, cxDst, 1};
    CreateStretchInfo(d.get(), &dst, &s, &bounds);
    // Set directly, since this helper gives no reversed rectangle that could ask for mirroring. It
    // has to be in place before the transfer starts.
    d->pRasConv->bMirror = mirror;
    POINTL at{0, 0};
    // Some tests call this helper several times with one Device, and Parse() must see only the
    // latest transfer.
    Clear();
    EXPECT_EQ(DrvStretchSurface(d.get(), &at, src.so(), &s, BYTEORDER_RGB, xl.get()), 1);
    Parsed p = Parse();
    // The pieces' pixels joined.
    Bytes all;
    // Pieces are joined pixel by pixel, because a piece width need not be a multiple of 8 and its
    // bytes could then not simply be appended.
    std::vector<bool> px;
    for (auto& b : p.blocks) {
        EXPECT_EQ(b.rows.size(), 1u);
        // Returns an empty row, which fails the caller's comparison, and avoids indexing a row
        // that does not exist.
        if (b.rows.size() != 1) return all;
        for (LONG x = 0; x < b.width; ++x) px.push_back((b.rows[0][x / 8] >> (7 - x % 8)) & 1);
    }
    // Packs the joined pixels again with the leftmost in the top bit, leaving unused bits 0.
    all.assign((px.size() + 7) / 8, 0);
    for (size_t x = 0; x < px.size(); ++x)
        if (px[x]) all[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
    return all;
}

}  // namespace

TEST(BrushStretch, EnlargeReduceAndMirror) {
    {
        Device d;   // 2 -> 4: columns 0, 0, 1, 1
        // Each source pixel is doubled, so black, white becomes 1100 in the top bits, or 0xC0.
        EXPECT_EQ(StretchRow({true, false}, 4, d), Bytes{0xC0});
    }
    {
        Device d;   // 4 -> 2: columns 0 and 2
        EXPECT_EQ(StretchRow({true, false, false, true}, 2, d), Bytes{0x80});
        // Columns 0 and 2 are white and black, which gives 01 and so 0x40. With the case above it
        // shows that column 2 is taken, not 1 or 3.
        EXPECT_EQ(StretchRow({false, true, true, false}, 2, d), Bytes{0x40});
    }
    {
        Device d;   // mirrored: 2 -> 4 reversed
        // The doubled row 1100 reversed is 0011, or 0x30.
        EXPECT_EQ(StretchRow({true, false}, 4, d, true), Bytes{0x30});
    }
    {
        // More than 255 source columns on one destination column: 600 -> 2
        // shows columns 0 and 300.
        Device d;
        std::vector<bool> s(600, false);
        // The only black pixel lies where the second destination column samples, because 600 / 2
        // gives a step of 300.
        s[300] = true;
        EXPECT_EQ(StretchRow(s, 2, d), Bytes{0x40});
        s[300] = false;
        s[0] = true;
        EXPECT_EQ(StretchRow(s, 2, d), Bytes{0x80});
    }
    {
        // A destination wider than the byte tables: 3 -> 70,000.
        Device d;
        Bytes row = StretchRow({true, false, true}, 70000, d);
        // 70000 pixels make exactly 8750 bytes. The check is fatal because the lambda below
        // indexes the row.
        ASSERT_EQ(row.size(), 8750u);
        auto bit = [&](LONG x) { return (row[x / 8] >> (7 - x % 8)) & 1; };
        // Each source pixel covers about 70000 / 3 = 23333 columns. The probes sit at both ends
        // and next to the two colour changes: 23332 is still the first pixel, 23333 already the
        // second, and 46667 belongs to the third.
        for (LONG x : {0L, 23332L, 46667L, 69999L}) EXPECT_EQ(bit(x), 1) << x;
        for (LONG x : {23334L, 46665L}) EXPECT_EQ(bit(x), 0) << x;
        EXPECT_EQ(bit(23333), 0);
    }
}

TEST(BrushStretch, StretchBltPlacesScaledAndMirroredRaster) {
    Device d;
    d->rdm.sHalftoneMode = 0;
    Surface target(400, 400, BMF_1BPP), src(2, 2, BMF_1BPP);
    src.put(0, 0, true);
    src.put(1, 0, false);
    src.put(0, 1, false);
    src.put(1, 1, true);
    Palettes pal;
    rx::gdi::XlatePtr xl = rx::gdi::CreateXlate(pal.indexed, pal.rgb);
    // Right-to-left destination: mirrored.
    RECTL dst{108, 100, 100, 104}, s{0, 0, 2, 2};
    ASSERT_TRUE(_pcl_StretchBlt(d.get(), target.so(), src.so(), nullptr, nullptr, xl.get(), nullptr, nullptr, &dst, &s, nullptr, 0));
    Parsed p = Parse();
    ASSERT_EQ(p.blocks.size(), 1u);
    EXPECT_EQ(p.blocks[0].width, 8);
    // Source row 0 is black, white. Mirrored and enlarged four times it becomes 00001111, or 0x0F,
    // on two rows. Row 1 is the opposite and gives 0xF0 twice.
    EXPECT_EQ(p.blocks[0].rows, (std::vector<Bytes>{{0x0F}, {0x0F}, {0xF0}, {0xF0}}));
    // The cursor goes to the left edge 100, although the rectangle is given from 108 to 100.
    EXPECT_NE(Out().find("\x1b*p100x100Y"), std::string::npos);
    // Layout scale 50 %: every coordinate halved.
    Device h;
    h->rdm.sHalftoneMode = 0;
    // The 8 x 4 target at 100,100 becomes 4 x 2 at 50,50. Each source pixel then covers two
    // columns and one row, which gives 0xC0 and 0x30.
    h->lScale = 5000;
    RECTL dst2{100, 100, 108, 104};
    ASSERT_TRUE(_pcl_StretchBlt(h.get(), target.so(), src.so(), nullptr, nullptr, xl.get(), nullptr, nullptr, &dst2, &s, nullptr, 0));
    Parsed q = Parse();
    ASSERT_EQ(q.blocks.size(), 1u);
    EXPECT_EQ(q.blocks[0].width, 4);
    EXPECT_EQ(q.blocks[0].rows, (std::vector<Bytes>{{0xC0}, {0x30}}));
    EXPECT_NE(Out().find("\x1b*p50x50Y"), std::string::npos);
    // An empty source sends nothing.
    Clear();
    // Zero width with a height of 2. The call reports success, so an empty source is not an error.
    RECTL none{0, 0, 0, 2};
    EXPECT_TRUE(_pcl_StretchBlt(h.get(), target.so(), src.so(), nullptr, nullptr, xl.get(), nullptr, nullptr, &dst2, &none, nullptr, 0));
    EXPECT_EQ(Out(), "");
}

TEST(BrushBitBlt, ScaledBlitCollapsesToOnePixel) {
    // At 50 % a 1 x 1 blit that does not use the destination still sends one pixel.
    Device d;
    d->lScale = 5000;
    d->rdm.sHalftoneMode = 0;
    Surface target(200, 200, BMF_1BPP), src(1, 1, BMF_1BPP);
    src.put(0, 0, true);
    Palettes pal;
    rx::gdi::XlatePtr xl = rx::gdi::CreateXlate(pal.indexed, pal.rgb);
    // At scale 5000, 41 becomes 20 and 42 becomes 21, so the target is the single pixel at 20,20.
    RECTL trg{41, 41, 42, 42};
    POINTL at{0, 0};
    ASSERT_TRUE(_pcl_BitBlt(d.get(), target.so(), src.so(), nullptr, nullptr, xl.get(), &trg, &at, nullptr, nullptr, nullptr, 0xCCCC));
    Parsed p = Parse();
    ASSERT_EQ(p.blocks.size(), 1u);
    EXPECT_EQ(p.blocks[0].width, 1);
    EXPECT_EQ(p.blocks[0].rows, (std::vector<Bytes>{{0x80}}));
    EXPECT_NE(Out().find("\x1b*p20x20Y"), std::string::npos);
}

TEST(BrushBitBlt, PageFittedToSmallerPaperKeepsItsBitmapsWhole) {
    // A 1000 x 1000 page fitted at 70 % to a 700 x 700 sheet: a bitmap
    // across the page prints across the whole scaled page (560 of its 800
    // dots), not cut to 70 % of the sheet.
    Device d;
    // The scale applies to target coordinates: 100 to 900 becomes 70 to 630, a width of 560 that
    // fits on the 700-dot sheet.
    d->lScale = 7000;
    d->rdm.sHalftoneMode = 0;
    d->rdm.rcR2 = RECTL{0, 0, 1000, 1000};
    // The sheet is smaller than the page in rcR2. Using this rectangle as a limit before scaling
    // would cut the bitmap short.
    d->rdm.rcR3 = RECTL{0, 0, 700, 700};
    Surface target(1000, 1000, BMF_1BPP), src(800, 4, BMF_1BPP);
    for (LONG y = 0; y < 4; ++y)
        for (LONG x = 0; x < 800; ++x) src.put(x, y, true);
    Palettes pal;
    rx::gdi::XlatePtr xl = rx::gdi::CreateXlate(pal.indexed, pal.rgb);
    RECTL trg{100, 100, 900, 104};
    POINTL at{0, 0};
    ASSERT_TRUE(_pcl_BitBlt(d.get(), target.so(), src.so(), nullptr, nullptr, xl.get(), &trg, &at, nullptr, nullptr, nullptr, 0xCCCC));
    Parsed p = Parse();
    ASSERT_EQ(p.blocks.size(), 1u);
    EXPECT_EQ(p.blocks[0].width, 560);
    EXPECT_NE(Out().find("\x1b*p70x70Y"), std::string::npos);
}

TEST(BrushBitBlt, SourceOutsideItsSurfaceIsClampedAndColoursAreMapped) {
    Device d;
    // A direct colour source, so the calls below can pass a null xlate.
    Surface target(200, 100, BMF_1BPP), src(4, 2, BMF_24BPP);
    for (LONG y = 0; y < 2; ++y)
        for (LONG x = 0; x < 4; ++x) src.put(x, y, false);
    // The source point puts half of the 8 x 4 transfer outside the 4 x 2 source.
    RECTL trg{0, 0, 8, 4};
    POINTL at{0, 0};
    ASSERT_TRUE(_pcl_BitBlt(d.get(), target.so(), src.so(), nullptr, nullptr, nullptr, &trg, &at, nullptr, nullptr, nullptr, 0xCCCC));
    Parsed p = Parse();
    ASSERT_EQ(p.blocks.size(), 1u);
    // The target asks for 8 x 4, but only the 4 x 2 pixels that the source really has are sent.
    EXPECT_EQ(p.blocks[0].width, 4);
    EXPECT_EQ(p.blocks[0].height, 2);
    EXPECT_EQ(p.blocks[0].rows, (std::vector<Bytes>{{0x00}, {0x00}}));
    // With the density flag every colour goes through the front end's
    // mapping first: white mapped to black prints black.
    Clear();
    // Set only after the first transfer, so the same white source serves as the comparison without
    // mapping.
    d->lDensity = 1;
    d->devext.pfnMapColors = [](FRONTPDEV*, ULONG* c, ULONG n, ULONG_PTR) -> BOOL {
        // Handles the whole array of n colours, since the caller may pass more than one at a time.
        for (ULONG i = 0; i < n; ++i) c[i] = 0;
        return TRUE;
    };
    ASSERT_TRUE(_pcl_BitBlt(d.get(), target.so(), src.so(), nullptr, nullptr, nullptr, &trg, &at, nullptr, nullptr, nullptr, 0xCCCC));
    Parsed q = Parse();
    ASSERT_EQ(q.blocks.size(), 1u);
    // Four black pixels fill the upper half of each byte. The unused lower bits stay 0.
    EXPECT_EQ(q.blocks[0].rows, (std::vector<Bytes>{{0xF0}, {0xF0}}));
}
