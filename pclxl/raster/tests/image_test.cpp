// The image writer: sources of every depth through the image, raster
// pattern and expanded paths on gray and colour devices in both compression
// classes, read back with the tests' decoder; block cutting, row padding,
// wide and incompressible images cut into strips, allocation failures and
// the 8 x 8 pattern fill.
#include <tiffio.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <random>

#include "raster/rastercomp.h"
#include "rx/winbase.h"
#include "vectorfixture.h"

using namespace vectest;

namespace {

// A source bitmap owned by the test.
struct Bitmap {
    // Owns the pixel storage; so points into this vector, which must therefore not be resized
    // after construction.
    std::vector<BYTE> bits;
    // Describes the pixels to the routines under test. Its pointers are plain ones, so a copied
    // Bitmap has its own bits but an so that still points at the original's.
    SURFOBJ so{};
    // Rows are rounded up to 32 bits, as engine bitmaps are: 11 pixels of 24 bits are 264 bits,
    // (264 + 31) / 32 = 8 words remaindered up to 9, so lDelta is 36 bytes for 33 bytes of pixels.
    Bitmap(ULONG format, ULONG bpp, LONG cx, LONG cy, std::mt19937& rng) {
        const LONG delta = static_cast<LONG>(((static_cast<ULONGLONG>(cx) * bpp + 31) / 32) * 4);
        bits.resize(static_cast<size_t>(delta) * cy);
        // Every byte is random, the row padding and the pixels outside the tested rectangle
        // included, so that a value fetched from the wrong place is likely to show as a mismatch.
        for (BYTE& b : bits) b = static_cast<BYTE>(rng());
        so.sizlBitmap = SIZEL{cx, cy};
        so.iBitmapFormat = format;
        so.lDelta = delta;
        so.pvScan0 = bits.data();
        so.pvBits = bits.data();
        so.cjBits = static_cast<ULONG>(bits.size());
        so.iType = STYPE_BITMAP;
    }
    // Reads the vector rather than so.pvScan0, so a copy taken before a call keeps returning the
    // pixels of that moment even when the call changes the original.
    const BYTE* Row(LONG y) const { return bits.data() + static_cast<size_t>(so.lDelta) * y; }
};

// Any depth not listed is taken as 32 bits, so a mistyped depth in a case table gives a 32-bit
// format and no error.
ULONG FormatOf(ULONG bpp) {
    switch (bpp) {
    case 1: return BMF_1BPP;
    case 4: return BMF_4BPP;
    case 8: return BMF_8BPP;
    case 16: return BMF_16BPP;
    case 24: return BMF_24BPP;
    default: return BMF_32BPP;
    }
}

// Returns the raw value of one pixel, as the bytes lie in the row. At 1 bit the leftmost pixel is
// the high bit: x = 10 is bit 5 of byte 1. At 24 bits the first byte lands lowest, so 11 22 33
// gives 0x332211; at 32 bits the fourth byte is dropped. Whether the low byte is red or blue
// depends on the source, and callers sort that out.
ULONG PixelAt(const BYTE* row, ULONG bpp, ULONG x) {
    switch (bpp) {
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4: return (x & 1) ? row[x / 2] & 0x0F : row[x / 2] >> 4;
    case 8: return row[x];
    case 16: return row[2 * x] | (row[2 * x + 1] << 8);
    case 24: return row[3 * x] | (row[3 * x + 1] << 8) | (static_cast<ULONG>(row[3 * x + 2]) << 16);
    default: return row[4 * x] | (row[4 * x + 1] << 8) | (static_cast<ULONG>(row[4 * x + 2]) << 16);
    }
}

// Expects red in the low byte. The division truncates: pure red gives 255 * 30 / 100 = 76, and
// white gives exactly 255. The tests compare for equality, so the weights and the truncation must
// both agree with the writer's.
BYTE GrayOf(ULONG c) { return static_cast<BYTE>(((c & 0xFF) * 30 + ((c >> 8) & 0xFF) * 59 + ((c >> 16) & 0xFF) * 11) / 100); }

// Decoded images placed on a canvas by their SetCursor: one value per pixel
// (an index, a gray level or 0x00BBGGRR as the bytes came).
struct Canvas {
    // Keyed by (x, y) in page coordinates. The number of entries is the number of distinct pixels
    // drawn, which tests compare with width times height to catch strays.
    std::map<std::pair<long, long>, ULONG> px;
    int images = 0;
    // Collected instead of asserted here, so that the calling test decides and reports them within
    // its own trace.
    std::vector<std::string> problems;
};

// Replays the operators in stream order. The cursor and the colour space carry over from one
// operator to the next, while the size and pixel layout are taken anew at each BeginImage. A
// stream that never sets a colour space is read as gray.
Canvas Place(const pxltok::Result& r) {
    Canvas c;
    long cx = 0, cy = 0;
    long x0 = 0, y0 = 0, w = 0, bits = 8, comps = 1, line = 0;
    bool rgb = false;
    for (const pxltok::Op& op : r.ops) {
        const std::string n = op.Name();
        if (n == "SetColorSpace") {
            rgb = op.Num("ColorSpace") == 2;
        } else if (n == "SetCursor") {
            cx = static_cast<long>(op.Num("Point", 0));
            cy = static_cast<long>(op.Num("Point", 1));
        } else if (n == "BeginImage") {
            ++c.images;
            x0 = cx;
            y0 = cy;
            // Reset only here and not at ReadImage, because the rows of one image may be spread
            // over several blocks and go on counting through them.
            line = 0;
            w = static_cast<long>(op.Num("SourceWidth"));
            const bool indexed = op.Num("ColorMapping") == 1;
            const double d = op.Num("ColorDepth");
            // ColorDepth is a code and not a bit count: 0 stands for 1 bit, 1 for 4 bits, and the
            // rest are read as 8.
            bits = d == 0 ? 1 : d == 1 ? 4 : 8;
            // An indexed pixel is a single value even in an RGB colour space; only direct pixels
            // in RGB have three bytes.
            comps = indexed || !rgb ? 1 : 3;
            // Pixels are placed one per dot from the cursor, which holds only when the destination
            // size equals the source size. A stretched image would land on the wrong coordinates,
            // so it is reported.
            if (op.Num("DestinationSize", 0) != w || op.Num("DestinationSize", 1) != op.Num("SourceHeight"))
                c.problems.push_back("scaled image");
        } else if (n == "ReadImage") {
            for (const std::string& row : op.rows) {
                // Only the w pixels of the row are looked at, so unused bits at the end of the
                // last byte never reach the canvas.
                for (long x = 0; x < w; ++x) {
                    ULONG v = 0;
                    const auto* b = reinterpret_cast<const BYTE*>(row.data());
                    if (comps == 3) v = b[3 * x] | (b[3 * x + 1] << 8) | (static_cast<ULONG>(b[3 * x + 2]) << 16);
                    else v = PixelAt(b, static_cast<ULONG>(bits), static_cast<ULONG>(x));
                    // emplace does not overwrite: the first value stays and the second attempt is
                    // reported. This is what reveals strips of a split image that overlap.
                    auto [it, fresh] = c.px.emplace(std::make_pair(x0 + x, y0 + line), v);
                    if (!fresh) c.problems.push_back("pixel drawn twice");
                }
                ++line;
            }
        }
    }
    return c;
}

// libtiff's PackBits decoder over the coded rows of an image: one strip of
// `rows` rows of `rowBytes` bytes (one bit per sample, so that the bytes
// come back as they are). Empty when libtiff refuses the data.
std::string LibtiffRows(const std::string& packed, size_t rowBytes, size_t rows) {
    // The process id keeps test processes running side by side from sharing the file. Calls within
    // one process reuse the name, which works because each one removes the file before it returns.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("rxxlimage_" + std::to_string(getpid()) + ".tif")).string();
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) return {};
    // Eight one-bit samples per byte make libtiff's row length exactly rowBytes, so its own idea
    // of a row matches the coded rows and no bits are rearranged.
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(rowBytes * 8));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(rows));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(rows));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The raw call stores the bytes without running libtiff's encoder, so what is read back below
    // is its decoding of the writer's own data.
    TIFFWriteRawStrip(t, 0, const_cast<char*>(packed.data()), static_cast<tmsize_t>(packed.size()));
    TIFFClose(t);
    std::string out(rowBytes * rows, '\0');
    t = TIFFOpen(path.c_str(), "r");
    // Stays at -1 when the file cannot be opened again, which the last line then treats like a
    // failed decode.
    tmsize_t n = -1;
    if (t) {
        n = TIFFReadEncodedStrip(t, 0, out.data(), static_cast<tmsize_t>(out.size()));
        TIFFClose(t);
    }
    std::filesystem::remove(path);
    // A strip that decodes to fewer bytes than asked for counts as refused, so truncated data
    // cannot pass as a partly zero result.
    return n == static_cast<tmsize_t>(out.size()) ? out : std::string();
}

// The three paths: kImage is xl_CommonBlt without a brush, kPattern calls xl_DefineBitmap
// directly, and kExpanded is xl_CommonBlt with a solid brush and colour mode 5, where palette
// sources come out as colours or grays instead of indices.
enum Kind { kImage, kPattern, kExpanded };

// One source layout. The bitmap made from it is wider than the tested part, with left pixels
// before it and three after it.
struct SourceCase {
    const char* name;
    ULONG bpp;
    LONG width;
    // First source column used. At 1 and 4 bits a value that is not on a byte boundary makes the
    // writer shift pixels: column 5 of a 1-bit row is bit 2 of byte 0, and column 3 of a 4-bit row
    // is the low half of byte 1.
    LONG left;
    ULONG order;    // 24 and 32 bits: PAL_RGB or PAL_BGR
    ULONG green;    // 16 bits: green mask (0x07E0 5-6-5, 0x03E0 5-5-5)
};

// The widths are mostly odd sizes that leave rows short of a 4-byte boundary, so the padding is
// exercised along with the pixel conversion.
const SourceCase kSources[] = {
    {"1bpp", 1, 21, 0, 0, 0},          {"1bpp-offset", 1, 19, 5, 0, 0},
    {"4bpp", 4, 13, 0, 0, 0},          {"4bpp-odd", 4, 11, 3, 0, 0},
    {"8bpp", 8, 15, 2, 0, 0},          {"16bpp-565", 16, 9, 1, 0, 0x07E0},
    {"16bpp-555", 16, 10, 0, 0, 0x03E0}, {"24bpp-rgb", 24, 7, 1, PAL_RGB, 0},
    {"24bpp-bgr", 24, 9, 0, PAL_BGR, 0}, {"32bpp-rgb", 32, 6, 2, PAL_RGB, 0},
    {"32bpp-bgr", 32, 5, 0, PAL_BGR, 0},
};

// Gives each test a device with a job scratch buffer in place. Tests that need the writer to
// allocate its own buffer clear that entry themselves.
class ImageTest : public Vector {
protected:
    void SetUp() override {
        Vector::SetUp();
        scratch.assign(0x100000, 0);
        // The device keeps a bare pointer into scratch, so the vector must keep its size for as
        // long as the device may write.
        pdev->aJob[XLJB_SCRATCH] = {scratch.data(), static_cast<ULONG>(scratch.size())};
    }
    std::vector<BYTE> scratch;
};

// Runs each source through both device colours, both protocol classes and the paths that apply to
// it, then compares every decoded pixel with one computed independently from the bitmap. The kinds
// differ in whether indices or final colours are expected.
TEST_F(ImageTest, EverySourceGivesItsPixelsBack) {
    std::mt19937 rng(7);
    for (const SourceCase& sc : kSources)
        for (int color = 0; color < 2; ++color)
            for (WORD cls : {XL_PROTOCOL_2_0, XL_PROTOCOL_2_1})
                for (Kind kind : {kImage, kPattern, kExpanded}) {
                    // Expansion replaces palette indices by their colours, so there is nothing to
                    // expand in sources that already hold colours.
                    if (kind == kExpanded && sc.bpp > 8) continue;
                    SCOPED_TRACE(std::string(sc.name) + (color ? " rgb" : " gray") +
                                 (cls == XL_PROTOCOL_2_1 ? " 2.1" : " 2.0") + " kind " + std::to_string(kind));
                    // Each combination starts from a fresh device state; otherwise a colour space
                    // or palette left by the one before could be missing from the bytes decoded
                    // here.
                    Restart();
                    pdev->rdm.dmPublic.dmColor = color ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
                    pdev->rdm.wProtocolClass = cls;
                    pdev->rdm.bColorMode = kind == kExpanded ? 5 : 1;
                    CGS_Initialize(pdev.get());   // the page's colour space in the bytes decoded
                    const LONG height = 6;
                    // The three extra columns on the right, like those on the left, hold random
                    // pixels, so a writer that ignores the source rectangle gives values that do
                    // not match.
                    Bitmap bm(FormatOf(sc.bpp), sc.bpp, sc.left + sc.width + 3, height, rng);
                    std::vector<ULONG> palette(sc.bpp <= 8 ? 1u << sc.bpp : 0);
                    for (ULONG& c : palette) c = rng() & 0xFFFFFF;
                    XLATEOBJ xlo{};
                    XLATEOBJ* pxlo = nullptr;
                    rx::gdi::XlatePtr owned;
                    HPALETTE h16 = nullptr, hRgb = nullptr;
                    if (sc.bpp <= 8) {
                        xlo.iSrcType = PAL_INDEXED;
                        xlo.cEntries = static_cast<ULONG>(palette.size());
                        xlo.pulXlate = palette.data();
                        pxlo = &xlo;
                    } else if (sc.bpp == 16) {
                        // The red mask follows from the green one: 5-6-5 has red in the top five
                        // bits (0xF800), 5-5-5 leaves the top bit unused (0x7C00). Blue is 0x001F
                        // in both.
                        const FLONG red = sc.green == 0x07E0 ? 0xF800 : 0x7C00;
                        h16 = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, red, sc.green, 0x001F);
                        hRgb = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
                        // A real translation from the bit-field palette to RGB. owned keeps it
                        // alive, since pxlo is only borrowed from it and is used again for the
                        // expected colours below.
                        owned = rx::gdi::CreateXlate(h16, hRgb);
                        ASSERT_TRUE(owned);
                        pxlo = owned.get();
                    } else {
                        xlo.iSrcType = static_cast<USHORT>(sc.order);
                        xlo.flXlate = XO_TRIVIAL;
                        pxlo = &xlo;
                    }
                    // The colour (0x00BBGGRR) of source pixel x of row y.
                    auto colour = [&](LONG x, LONG y) -> ULONG {
                        ULONG v = PixelAt(bm.Row(y), sc.bpp, static_cast<ULONG>(x));
                        if (sc.bpp <= 8) return palette[v];
                        // The expected colour comes from the same translation object that is
                        // handed to the writer, so the test checks that the writer applies it and
                        // not how five or six bits widen to eight.
                        if (sc.bpp == 16) return XLATEOBJ_iXlate(pxlo, v) & 0xFFFFFF;
                        v &= 0xFFFFFF;
                        // Blue-first pixels have their outer bytes swapped to reach the common
                        // form: 0x332211 becomes 0x112233. RGB sources are already in it.
                        return sc.order == PAL_RGB ? v
                                                   : ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
                    };
                    const RECTL src = {sc.left, 0, sc.left + sc.width, height};
                    // Same size as the source, so that each pixel maps to one dot, but at a
                    // different position, so that mixing up source and destination coordinates
                    // shows.
                    const RECTL dst = {100, 50, 100 + sc.width, 50 + height};
                    BRUSHOBJ solid{};
                    solid.iSolidColor = 0;
                    bool expanded = false;
                    if (kind == kPattern) {
                        // No compression is asked for, unlike the image path, where the protocol
                        // class picks the coding.
                        ULONG flags = IMGF_RASTPATTERN | IMGC_NONE;
                        if (sc.bpp == 16) flags |= IMGF_SRC16;
                        if (sc.bpp == 32) flags |= IMGF_SRC32;
                        COLORSP cs{};
                        // The colour space step yields the component order that xl_DefineBitmap
                        // needs, and the translation is set up before the pixels are written;
                        // xl_CommonBlt is called alone in the other branch.
                        const ULONG order = xl_CreateColorSpace(pdev.get(), &cs, pxlo, sc.bpp);
                        ASSERT_TRUE(xl_HandleXlate(pdev.get(), pxlo, sc.bpp));
                        ASSERT_TRUE(xl_DefineBitmap(pdev.get(), &bm.so, pxlo, nullptr, &dst, &src, order, 12, flags));
                    } else {
                        ASSERT_TRUE(xl_CommonBlt(pdev.get(), &bm.so, pxlo, &dst, &src, kind == kExpanded ? &solid : nullptr));
                        // Besides the solid brush case, an 8-bit palette image on a gray device is
                        // also written as gray levels. Sources of 1 and 4 bits without a brush
                        // stay indexed on both devices, and so do patterns of every palette depth.
                        expanded = sc.bpp <= 8 && (kind == kExpanded || (sc.bpp == 8 && !color));
                    }
                    const std::string bytes = Take();
                    pxltok::Options fo;
                    fo.fragment = true;
                    pxltok::Result r = pxltok::Tokenize(bytes, fo);
                    std::string text;
                    // Built only to be printed: when decoding fails the operator list shows how
                    // far the stream made sense.
                    for (const auto& op : r.ops) text += op.Text() + "\n";
                    ASSERT_TRUE(r.ok()) << r.Errors() << text;
                    // Decides what is compared: the palette index itself, or the colour the index
                    // stands for.
                    const bool indexedOut = sc.bpp <= 8 && !expanded;
                    // The expected value of each pixel as the printer reads it.
                    auto expect = [&](LONG x, LONG y) -> ULONG {
                        // For indexed output the value must be the untouched source index; the
                        // palette written to the stream is not compared here.
                        if (indexedOut) return PixelAt(bm.Row(y), sc.bpp, static_cast<ULONG>(x));
                        const ULONG c = colour(x, y);
                        return color ? c : GrayOf(c);
                    };
                    if (kind == kPattern) {
                        ASSERT_EQ(r.All("BeginRastPattern").size(), 1u);
                        std::vector<std::string> rows;
                        // A pattern may be split into several blocks, so their rows are joined
                        // before they are counted and indexed by y.
                        for (const pxltok::Op* op : r.All("ReadRastPattern"))
                            rows.insert(rows.end(), op->rows.begin(), op->rows.end());
                        ASSERT_EQ(rows.size(), static_cast<size_t>(height));
                        // Direct output has 8 bits per component whatever the source depth; a
                        // 16-bit pixel, for instance, becomes three bytes in colour and one in
                        // gray.
                        const ULONG outBits = indexedOut ? sc.bpp : 8;
                        const ULONG comps = !indexedOut && color ? 3 : 1;
                        for (LONG y = 0; y < height; ++y)
                            for (LONG x = 0; x < sc.width; ++x) {
                                const auto* b = reinterpret_cast<const BYTE*>(rows[y].data());
                                const ULONG got = comps == 3 ? (b[3 * x] | (b[3 * x + 1] << 8) | (static_cast<ULONG>(b[3 * x + 2]) << 16))
                                                             : PixelAt(b, outBits, static_cast<ULONG>(x));
                                ASSERT_EQ(got, expect(sc.left + x, y)) << x << "," << y;
                            }
                        continue;
                    }
                    const auto images = r.All("ReadImage");
                    ASSERT_FALSE(images.empty());
                    // Class 2.1 uses the delta-row coding and class 2.0 the run-length one, which
                    // is why only the latter goes to libtiff below.
                    EXPECT_EQ(images[0]->Num("CompressMode"), cls == XL_PROTOCOL_2_1 ? 3 : 1);
                    if (cls == XL_PROTOCOL_2_0) {
                        // libtiff reads the RLE rows as the tests' decoder does.
                        // Rows are padded to 4 bytes.
                        std::string packed, rows;
                        size_t padded = 0;
                        for (const pxltok::Op* op : images) {
                            packed += op->data;
                            for (const std::string& row : op->rows) {
                                // Rounds up to a multiple of four: 7 pixels of three bytes are 21
                                // bytes, padded to 24.
                                padded = (row.size() + 3) & ~size_t{3};
                                // The decoder's rows come without the pad while the coded data
                                // contains it, so zeros are added before the two are compared.
                                rows += row + std::string(padded - row.size(), '\0');
                            }
                        }
                        // The comparison sits inside EXPECT_TRUE because EXPECT_EQ would print
                        // both binary strings on a failure.
                        EXPECT_TRUE(LibtiffRows(packed, padded, height) == rows);
                    }
                    Canvas cv = Place(r);
                    EXPECT_TRUE(cv.problems.empty());
                    // Together with the lookups below, an exact count proves that nothing was
                    // drawn outside the destination; the lookups alone would not notice extra
                    // pixels.
                    ASSERT_EQ(cv.px.size(), static_cast<size_t>(sc.width * height));
                    for (LONG y = 0; y < height; ++y)
                        for (LONG x = 0; x < sc.width; ++x)
                            ASSERT_EQ(cv.px[std::make_pair(100L + x, 50L + y)], expect(sc.left + x, y)) << x << "," << y;
                    if (h16) EngDeletePalette(h16);
                    if (hRgb) EngDeletePalette(hRgb);
                }
}

TEST_F(ImageTest, ColourMappingGoesThroughTheFront) {
    // Every colour is inverted by the front's mapping; gray applies after it.
    pdev->ulColorMapping = 1;
    // Inverting makes the order of the two steps visible. Pure red inverts to 0xFFFF00 in this
    // byte order, whose gray is 255 * 70 / 100 = 178, while turning red to gray first gives 76 and
    // inverting that gives 179.
    pdev->core.cb.pfnMapColors = [](FRONTPDEV*, ULONG* pc, ULONG, ULONG_PTR) -> BOOL {
        *pc = ~*pc & 0xFFFFFF;
        return TRUE;
    };
    std::mt19937 rng(3);
    Bitmap bm(BMF_8BPP, 8, 4, 2, rng);
    std::vector<ULONG> palette(256);
    for (ULONG& c : palette) c = rng() & 0xFFFFFF;
    XLATEOBJ xlo{};
    xlo.iSrcType = PAL_INDEXED;
    xlo.cEntries = 256;
    xlo.pulXlate = palette.data();
    pdev->rdm.dmPublic.dmColor = DMCOLOR_MONOCHROME;
    const RECTL src = {0, 0, 4, 2};
    // The same rectangle serves as destination and source, so canvas coordinates are bitmap
    // coordinates in the loop below.
    ASSERT_TRUE(xl_CommonBlt(pdev.get(), &bm.so, &xlo, &src, &src, nullptr));
    Canvas cv = Place(Ops());
    for (LONG y = 0; y < 2; ++y)
        for (LONG x = 0; x < 4; ++x) EXPECT_EQ(cv.px[std::make_pair(long{x}, long{y})], GrayOf(~palette[bm.Row(y)[x]] & 0xFFFFFF));
}

// One 8-bit gray pattern row of n bytes: the raw blocks as written.
TEST_F(ImageTest, BlocksAreCutAfterTheRowThatPassesTheBlockSize) {
    // Rows of 200 bytes are already a multiple of four, so the uncompressed size of a block is
    // simply its rows times 200.
    std::mt19937 rng(1);
    Bitmap bm(BMF_8BPP, 8, 200, 100, rng);
    // The colours are irrelevant here: pattern rows hold the indices, and only their number and
    // size are checked.
    std::vector<ULONG> palette(256, 0);
    XLATEOBJ xlo{};
    xlo.iSrcType = PAL_INDEXED;
    xlo.cEntries = 256;
    xlo.pulXlate = palette.data();
    ASSERT_TRUE(xl_HandleXlate(pdev.get(), &xlo, 8));
    const RECTL r = {0, 0, 200, 100};
    ASSERT_TRUE(xl_DefineBitmap(pdev.get(), &bm.so, &xlo, nullptr, &r, &r, PAL_RGB, 11, IMGF_RASTPATTERN | IMGC_NONE));
    pxltok::Result res = Ops();
    ASSERT_TRUE(res.ok()) << res.Errors();
    auto blocks = res.All("ReadRastPattern");
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0]->Num("StartLine"), 0);
    // 81 rows make 16200 bytes and 82 make 16400. The block ends after the row that crosses the
    // limit and never inside a row, so it may exceed the limit by part of a row; the other 100 -
    // 82 = 18 rows follow in the second block.
    EXPECT_EQ(blocks[0]->Num("BlockHeight"), 82);
    EXPECT_EQ(blocks[0]->data.size(), 16400u);
    EXPECT_EQ(blocks[1]->Num("StartLine"), 82);
    EXPECT_EQ(blocks[1]->Num("BlockHeight"), 18);
}

TEST_F(ImageTest, RowsOfThreeBytesArePaddedAsTheCodingAllows) {
    // Rows of three equal bytes: PackBits codes a run (FE xx), then the
    // one-byte zero literal; delta row has its length and three replaced
    // bytes against the zero seed, no pad; the uncompressed pattern row gets
    // one zero byte.
    std::mt19937 rng(1);
    Bitmap bm(BMF_8BPP, 8, 3, 1, rng);
    // Only the three pixels are set. The fourth byte of the source row keeps its random value, so
    // the zero expected as padding has to come from the writer and not from the bitmap.
    std::memset(bm.bits.data(), 0x42, 3);
    std::vector<ULONG> palette(256);
    // An identity ramp: entry i has all components equal to i, and its gray is i * 100 / 100 = i.
    // The byte 0x42 therefore stays 0x42 when the gray device expands the palette.
    for (ULONG i = 0; i < 256; ++i) palette[i] = i * 0x010101;
    XLATEOBJ xlo{};
    xlo.iSrcType = PAL_INDEXED;
    xlo.cEntries = 256;
    xlo.pulXlate = palette.data();
    pdev->rdm.dmPublic.dmColor = DMCOLOR_MONOCHROME;
    const RECTL r = {0, 0, 3, 1};
    // In the first stream FE is -2, a run of 1 + 2 = 3 bytes, and 00 00 is a literal of one zero
    // byte. In the second, 04 00 is the row's length with the low byte first, and 40 has 2 in its
    // top three bits, meaning 2 + 1 = 3 replaced bytes, at offset 0 from its low five bits.
    struct Case {
        WORD cls;
        std::string data;
    } cases[] = {{XL_PROTOCOL_2_0, xltest::H("FE 42 00 00")}, {XL_PROTOCOL_2_1, xltest::H("04 00 40 42 42 42")}};
    for (const Case& c : cases) {
        pdev->rdm.wProtocolClass = c.cls;
        ASSERT_TRUE(xl_CommonBlt(pdev.get(), &bm.so, &xlo, &r, &r, nullptr));
        // Each pass sees only what was written since the last call, which is why exactly one
        // ReadImage is expected every time.
        const pxltok::Result res = Ops();
        auto blocks = res.All("ReadImage");
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(xltest::Hex(blocks[0]->data), xltest::Hex(c.data));
    }
    // The pattern path is entered below xl_CommonBlt, so the test has to set up the translation
    // itself before defining the bitmap.
    ASSERT_TRUE(xl_HandleXlate(pdev.get(), &xlo, 8));
    ASSERT_TRUE(xl_DefineBitmap(pdev.get(), &bm.so, &xlo, nullptr, &r, &r, PAL_RGB, 11, IMGF_RASTPATTERN | IMGC_NONE));
    const pxltok::Result pat = Ops();
    auto blocks = pat.All("ReadRastPattern");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(xltest::Hex(blocks[0]->data), xltest::Hex(xltest::H("42 42 42 00")));
    // Two equal bytes are the shortest run: FF is -1, a count of 1 + 1 = 2, followed by the value.
    // As a literal they would take three bytes.
    BYTE two[2] = {7, 7}, out[4] = {};
    EXPECT_EQ(RunLengthEncoding(out, two, 2), 2u);
    EXPECT_EQ(out[0], 0xFF);
}

// RLE rows are coded exactly as RunLengthEncoding codes each row on its
// own, however much or little a row differs from the one before: rows of
// runs and literals (around the 64-byte chunks and the 128-byte segment
// cap, at both ends) edited a few bytes at a time, repeated, or replaced.
TEST_F(ImageTest, RleRowsAreTheEncodersBytes) {
    // The widths run from a single byte to far beyond one segment, with values just off 64 and 128
    // (63 and 129), where a coder that works in chunks has its edge cases.
    struct Case {
        const char* name;
        ULONG bpp;      // 8: raw indices; 24: converted to gray; 1: moved to a byte boundary
        LONG width;
        LONG left;
    } cases[] = {{"1 byte", 8, 1, 0},     {"2 bytes", 8, 2, 0},     {"3 bytes", 8, 3, 0},
                 {"63 bytes", 8, 63, 0},  {"129 bytes", 8, 129, 0}, {"638 bytes", 8, 638, 0},
                 {"5000 bytes", 8, 5000, 0}, {"20000 bytes", 8, 20000, 0}, {"gray of 24 bits", 24, 700, 0},
                 {"1 bit off a byte", 1, 5100, 3}};
    std::mt19937 rng(17);
    // Half of the entries are 0xFF, so short runs also turn up inside the stretches meant as
    // literals, and both 0xFF and 0xFE occur as data as well as run headers.
    const BYTE alphabet[] = {0xFF, 0xFF, 0xFF, 0x00, 0x5A, 0xFE};
    auto pick = [&] { return alphabet[rng() % sizeof alphabet]; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        pdev->rdm.wProtocolClass = XL_PROTOCOL_2_0;
        // Palette sources of 8 bits go to a colour device to stay raw indices; on a monochrome one
        // they would be expanded to gray.
        pdev->rdm.dmPublic.dmColor = c.bpp == 8 ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
        CGS_Initialize(pdev.get());
        const LONG height = 300;
        Bitmap bm(FormatOf(c.bpp), c.bpp, c.left + c.width, height, rng);
        // Includes the padding at the end of the row, so some of the edits below change only bytes
        // that must not affect the output.
        const size_t rowBytes = static_cast<size_t>(bm.so.lDelta);
        // Row 0: runs and literals of the alphabet; each next row an edit
        // of the one before.
        std::vector<BYTE> row(rowBytes);
        for (size_t i = 0; i < rowBytes;) {
            // Lengths run from 1 to 300, so that a good part of the runs and literals is longer
            // than a 128-byte segment and has to be split.
            const size_t len = 1 + rng() % 300;
            const bool run = rng() % 2;
            const BYTE v = pick();
            for (size_t k = 0; k < len && i < rowBytes; ++k, ++i) row[i] = run ? v : pick();
        }
        for (LONG y = 0; y < height; ++y) {
            // Of ten values, 0 replaces the row, 1 and 2 repeat it unchanged, and 3 to 9 edit it.
            // Row 0 is always kept as built above.
            const unsigned kind = rng() % 10;
            if (y > 0 && kind == 0) {
                for (BYTE& b : row) b = static_cast<BYTE>(rng());   // all new
            } else if (y > 0 && kind >= 3) {
                const int edits = 1 + static_cast<int>(rng() % 6);
                for (int e = 0; e < edits; ++e) {
                    size_t at = rng() % rowBytes;
                    // Aims at the first three bytes of a 64-byte chunk. With 640-byte rows the
                    // factor goes up to 10, giving at most 642, which is clamped to the last byte,
                    // 639.
                    if (rng() % 3 == 0) at = std::min(rowBytes - 1, (rng() % (rowBytes / 64 + 1)) * 64 + rng() % 3);
                    // Comes last so that it overrides the other choices: now and then the edit
                    // falls on the very first or last byte of the row.
                    if (rng() % 8 == 0) at = rng() % 2 ? 0 : rowBytes - 1;
                    const size_t len = 1 + rng() % 5;
                    for (size_t k = 0; k < len && at + k < rowBytes; ++k) row[at + k] = pick();
                }
            }   // else: the row repeats
            std::memcpy(bm.bits.data() + rowBytes * static_cast<size_t>(y), row.data(), rowBytes);
        }
        // The rows as the writer prepares them.
        const ULONG outBytes = c.bpp == 24 ? static_cast<ULONG>(c.width) : (static_cast<ULONG>(c.width) * c.bpp + 7) / 8;
        // Builds the row pixel by pixel, independently of the writer. One-bit pixels that start at
        // column 3 move to the high bit of byte 0, and the unused bits of the last byte stay zero:
        // 5100 pixels leave four of them.
        auto prepared = [&](LONG y) {
            std::vector<BYTE> r(outBytes, 0);
            for (ULONG x = 0; x < static_cast<ULONG>(c.width); ++x) {
                const ULONG v = PixelAt(bm.Row(y), c.bpp, x + static_cast<ULONG>(c.left));
                if (c.bpp == 8) r[x] = static_cast<BYTE>(v);
                else if (c.bpp == 24) r[x] = GrayOf(v);
                else if (v) r[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
            }
            return r;
        };
        std::vector<ULONG> palette(c.bpp <= 8 ? 1u << c.bpp : 0);
        // Index 0 is black and all others white, which gives the one-bit case a plain black and
        // white palette; for 8 bits the indices themselves are compared.
        for (ULONG i = 0; i < palette.size(); ++i) palette[i] = i ? 0xFFFFFF : 0;
        XLATEOBJ xlo{};
        xlo.iSrcType = c.bpp <= 8 ? PAL_INDEXED : PAL_RGB;
        xlo.cEntries = static_cast<ULONG>(palette.size());
        xlo.pulXlate = palette.empty() ? nullptr : palette.data();
        const RECTL src = {c.left, 0, c.left + c.width, height};
        const RECTL dst = {0, 0, c.width, height};
        ASSERT_TRUE(xl_CommonBlt(pdev.get(), &bm.so, &xlo, &dst, &src, nullptr));
        const pxltok::Result r = Ops();
        ASSERT_TRUE(r.ok()) << r.Errors();
        std::string got;
        for (const pxltok::Op* op : r.All("ReadImage")) got += op->data;
        std::string want;
        // Sized for the worst case, since a row without runs codes to more bytes than it has.
        std::vector<BYTE> coded(PACKBITS_MAXOUT(outBytes));
        const ULONG pad = ((outBytes + 3) & ~3u) - outBytes;
        for (LONG y = 0; y < height; ++y) {
            const std::vector<BYTE> pr = prepared(y);
            // Every row is coded from scratch here. Whatever the writer carries over from the row
            // before must not alter a single byte of its output.
            const ULONG n = RunLengthEncoding(coded.data(), pr.data(), outBytes);
            want.append(reinterpret_cast<const char*>(coded.data()), n);
            // The pad is a segment of its own. One byte gives the header 0, a literal of one zero;
            // two give -1 and three give -2, runs of two and three zeros. Each form takes two
            // bytes.
            if (pad) want += std::string{static_cast<char>(1 - static_cast<int>(pad)), '\0'};
        }
        ASSERT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want);
        // And libtiff reads them back to the prepared rows and their pad.
        std::string rows;
        for (LONG y = 0; y < height; ++y) {
            const std::vector<BYTE> pr = prepared(y);
            rows.append(reinterpret_cast<const char*>(pr.data()), pr.size());
            rows.append(pad, '\0');
        }
        // Confirms that the expected bytes are valid PackBits as well, since the comparison above
        // would also hold if the encoder and the writer shared a mistake.
        EXPECT_TRUE(LibtiffRows(got, outBytes + pad, height) == rows);
    }
}

// An image near or beyond a size limit, written unscaled with its left edge at dstX.
struct WideCase {
    const char* name;
    ULONG bpp;
    LONG width;
    LONG height;
    bool worst;     // incompressible rows, every byte changed against the row before
    LONG dstX = 0;  // where the image goes
};

TEST_F(ImageTest, WideAndIncompressibleImagesDecodeToTheSource) {
    // The byte widths sit on both sides of 16384 and 32768, and 12000 pixels of 24 bits are 36000
    // bytes, so several of these have to be cut into strips.
    const WideCase cases[] = {
        {"worst 8-bit", 8, 4000, 12, true},   {"16383 bytes", 8, 16383, 3, true},
        {"16384 bytes", 8, 16384, 3, true},   {"32767 bytes", 8, 32767, 3, true},
        {"32768 bytes", 8, 32768, 3, true},   {"24-bit 12000", 24, 12000, 3, true},
        {"1-bit 70000", 1, 70000, 4, false, -30000},
        // Columns left of the 16-bit range are off every page and left out.
        {"1-bit 70000 far left", 1, 70000, 2, false, -40000},
    };
    std::mt19937 rng(11);
    for (const WideCase& wc : cases)
        for (WORD cls : {XL_PROTOCOL_2_0, XL_PROTOCOL_2_1}) {
            SCOPED_TRACE(std::string(wc.name) + (cls == XL_PROTOCOL_2_1 ? " 2.1" : " 2.0"));
            Restart();
            pdev->rdm.wProtocolClass = cls;
            pdev->rdm.dmPublic.dmColor = wc.bpp == 24 ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
            CGS_Initialize(pdev.get());
            Bitmap bm(FormatOf(wc.bpp), wc.bpp, wc.width, wc.height, rng);
            if (wc.worst)
                for (LONG y = 1; y < wc.height; ++y)
                    for (LONG i = 0; i < bm.so.lDelta; ++i) {
                        BYTE* b = bm.bits.data() + static_cast<size_t>(bm.so.lDelta) * y + i;
                        // The exclusive or with a nonzero value always changes the byte, so it now
                        // differs from the one above. Working downwards matters: the row above is
                        // already final when it is compared.
                        if (*b == b[-bm.so.lDelta]) *b ^= 0x5A;
                    }
            std::vector<ULONG> palette(wc.bpp <= 8 ? 1u << wc.bpp : 0);
            // Maps each index to itself as a number; the loops below compare raw indices and do
            // not look at the colours.
            for (ULONG i = 0; i < palette.size(); ++i) palette[i] = i;
            XLATEOBJ xlo{};
            xlo.iSrcType = wc.bpp <= 8 ? PAL_INDEXED : PAL_RGB;
            xlo.cEntries = static_cast<ULONG>(palette.size());
            xlo.pulXlate = palette.empty() ? nullptr : palette.data();
            if (wc.bpp == 8) pdev->rdm.dmPublic.dmColor = DMCOLOR_COLOR;   // raw indices, no expansion
            const RECTL r = {0, 0, wc.width, wc.height};
            const RECTL d = {wc.dstX, 0, wc.dstX + wc.width, wc.height};
            ASSERT_TRUE(xl_CommonBlt(pdev.get(), &bm.so, &xlo, &d, &r, nullptr));
            pxltok::Result res = Ops();
            ASSERT_TRUE(res.ok()) << res.Errors();
            for (const pxltok::Op* op : res.All("BeginImage")) {
                // Checked for each strip and not for the whole image: a row of 32768 bytes or more
                // must have been divided before it is written.
                const double rowBytes = op->Num("SourceWidth") * (wc.bpp == 24 ? 3 : wc.bpp / 8.0);
                EXPECT_LT(rowBytes, 32768);
            }
            Canvas cv = Place(res);
            EXPECT_TRUE(cv.problems.empty());
            // Every pixel inside the 16-bit range is drawn once; what lies
            // beyond it (off every page) may be left out.
            const LONG first = std::max<LONG>(0, -32768 - wc.dstX);
            // One past the last required column. With dstX = -30000 it is 32768 + 30000 = 62768 of
            // 70000, so the remaining 7232 columns are not demanded.
            const LONG last = std::min<LONG>(wc.width, 32768 - wc.dstX);
            // Columns left of the range must be absent altogether; a wrapped coordinate could
            // otherwise go unnoticed among the valid ones.
            for (const auto& [at, v] : cv.px) EXPECT_GE(at.first, -32768);
            for (LONG y = 0; y < wc.height; ++y)
                for (LONG x = first; x < last; ++x) {
                    // Tested before the lookup below, because operator[] would insert a missing
                    // pixel with value 0 and so match a black source pixel.
                    ASSERT_TRUE(cv.px.count(std::make_pair(long{wc.dstX + x}, long{y}))) << x << "," << y;
                    ULONG want = PixelAt(bm.Row(y), wc.bpp, static_cast<ULONG>(x));
                    if (wc.bpp == 24) want &= 0xFFFFFF;
                    ASSERT_EQ(cv.px[std::make_pair(long{wc.dstX + x}, long{y})], want) << x << "," << y;
                }
        }
}

TEST_F(ImageTest, HugeStretchesStayInTheSixteenBitRange) {
    std::mt19937 rng(9);
    Bitmap bm(BMF_24BPP, 24, 40, 3, rng);
    pdev->rdm.dmPublic.dmColor = DMCOLOR_MONOCHROME;
    const RECTL src = {0, 0, 40, 3};
    // The first rectangle is 4,000,000,000 units wide, more than a signed 32-bit difference can
    // hold, so widths have to be computed in a wider type. The others leave the range on one side
    // or on both.
    for (RECTL dst : {RECTL{-2000000000, 10, 2000000000, 70000}, RECTL{-100, -100, 200000, 200},
                      RECTL{-40000, 0, 1000, 3}}) {
        ASSERT_TRUE(xl_CommonBlt(pdev.get(), &bm.so, nullptr, &dst, &src, nullptr));
        const pxltok::Result r = Ops();
        ASSERT_TRUE(r.ok()) << r.Errors();
        EXPECT_FALSE(r.All("BeginImage").empty());
        // The pieces cover the visible range without gaps or overlaps.
        const auto cursors = r.All("SetCursor");
        const auto images = r.All("BeginImage");
        // Every piece needs its own cursor; the loop below relies on the two lists running in
        // step.
        ASSERT_EQ(cursors.size(), images.size());
        // Far below any coordinate in the stream, it marks that no piece has been seen yet, so the
        // first one is not compared with a neighbour.
        double x = -1e9;
        long covered = 0;
        for (size_t i = 0; i < images.size(); ++i) {
            // Pieces that share the first one's y form the top row. One row is enough to check the
            // horizontal joins.
            if (cursors[i]->Num("Point", 1) != cursors[0]->Num("Point", 1)) break;   // the first row of pieces
            const double left = cursors[i]->Num("Point", 0), width = images[i]->Num("DestinationSize", 0);
            EXPECT_GT(width, 0);
            // Each piece must start exactly where the one before ended: a larger value would be a
            // gap, a smaller one an overlap.
            if (x > -1e9) EXPECT_EQ(left, x) << i;
            x = left + width;
            covered += static_cast<long>(width);
        }
        // The row must reach the destination's right edge, or the end of the 16-bit range when the
        // edge lies beyond it.
        EXPECT_GE(x, std::min<double>(dst.right, 32767));
        EXPECT_GT(covered, 0);
    }
}

TEST_F(ImageTest, FailedAllocationsWriteNoImage) {
    std::mt19937 rng(5);
    Bitmap bm(BMF_24BPP, 24, 40, 4, rng);
    const RECTL r = {0, 0, 40, 4};
    // The delta-row seed.
    pdev->rdm.wProtocolClass = XL_PROTOCOL_2_1;
    // Makes the next global allocation fail; 0 switches the failure off again. The image must not
    // have been begun by then, since an opened image without its data would leave a broken stream.
    rx::FailNthGlobalAlloc(1);
    EXPECT_FALSE(xl_CommonBlt(pdev.get(), &bm.so, nullptr, &r, &r, nullptr));
    rx::FailNthGlobalAlloc(0);
    EXPECT_TRUE(Ops().All("BeginImage").empty());
    // The block buffer when there is no job buffer.
    pdev->rdm.wProtocolClass = XL_PROTOCOL_2_0;
    // Without the job buffer the writer has to allocate its block buffer, and class 2.0 needs no
    // seed row, so the first allocation is now that buffer.
    pdev->aJob[XLJB_SCRATCH] = {nullptr, 0};
    rx::FailNthGlobalAlloc(1);
    EXPECT_FALSE(xl_CommonBlt(pdev.get(), &bm.so, nullptr, &r, &r, nullptr));
    rx::FailNthGlobalAlloc(0);
    EXPECT_TRUE(Ops().All("BeginImage").empty());
    // Without failures the same image is written.
    EXPECT_TRUE(xl_CommonBlt(pdev.get(), &bm.so, nullptr, &r, &r, nullptr));
    // The job buffer is still absent at this point, so this also shows that the allocated buffer
    // serves in its place.
    EXPECT_EQ(Ops().All("BeginImage").size(), 1u);
}

TEST_F(ImageTest, SourceRectanglesOutsideTheBitmapAreRefused) {
    std::mt19937 rng(5);
    Bitmap bm(BMF_8BPP, 8, 16, 4, rng);
    std::vector<ULONG> palette(256, 0);
    XLATEOBJ xlo{};
    xlo.iSrcType = PAL_INDEXED;
    xlo.cEntries = 256;
    xlo.pulXlate = palette.data();
    const RECTL dst = {0, 0, 16, 4};
    // The bitmap is 16 x 4: the first rectangle ends one column too far, the second starts one
    // before it, and the third ends one row below. The last two have the right size and are merely
    // shifted.
    for (RECTL src : {RECTL{0, 0, 17, 4}, RECTL{-1, 0, 15, 4}, RECTL{0, 1, 16, 5}}) {
        EXPECT_FALSE(xl_CommonBlt(pdev.get(), &bm.so, &xlo, &dst, &src, nullptr));
        EXPECT_TRUE(Ops().All("BeginImage").empty());
    }
    // Empty sources write nothing and succeed.
    const RECTL empty = {3, 0, 3, 4};
    EXPECT_TRUE(xl_CommonBlt(pdev.get(), &bm.so, &xlo, &dst, &empty, nullptr));
    EXPECT_TRUE(Ops().All("BeginImage").empty());
}

TEST_F(ImageTest, PatternFillDrawsOnlyWhereTheClipMeetsTheRectangle) {
    // Eight rows of four bytes each; only the first byte of a row carries the eight pixels and the
    // other three are padding.
    BYTE pattern[32] = {};
    for (int r = 0; r < 8; ++r) pattern[4 * r] = r % 2 ? 0x55 : 0xAA;
    const RECTL rc = {10, 10, 50, 40};
    const RECTL far = {100, 100, 120, 120};
    // A clip that misses the rectangle is a success with nothing drawn, not an error.
    EXPECT_TRUE(xl_OutputFillRectCommand(pdev.get(), &rc, 0x0D0D, pattern, &far));
    EXPECT_TRUE(Ops().All("Rectangle").empty());
    // The overlap is taken edge by edge: left max(10, 30) = 30, top max(10, 0) = 10, right min(50,
    // 200) = 50, bottom min(40, 20) = 20.
    const RECTL part = {30, 0, 200, 20};
    EXPECT_TRUE(xl_OutputFillRectCommand(pdev.get(), &rc, 0x0D0D, pattern, &part));
    pxltok::Result r = Ops();
    ASSERT_TRUE(r.ok()) << r.Errors();
    auto rects = r.All("Rectangle");
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0]->Num("BoundingBox", 0), 30);
    EXPECT_EQ(rects[0]->Num("BoundingBox", 1), 10);
    EXPECT_EQ(rects[0]->Num("BoundingBox", 2), 50);
    EXPECT_EQ(rects[0]->Num("BoundingBox", 3), 20);
    auto rows = r.All("ReadRastPattern");
    ASSERT_EQ(rows.size(), 1u);
    // The pattern is written whole although only 20 x 10 units are filled; the clip shortens the
    // rectangle and not the pattern.
    ASSERT_EQ(rows[0]->rows.size(), 8u);
    EXPECT_EQ(static_cast<BYTE>(rows[0]->rows[0][0]), 0xAA);
    EXPECT_EQ(static_cast<BYTE>(rows[0]->rows[1][0]), 0x55);
    // Unlike a clip that misses, a missing rectangle is a failure.
    EXPECT_FALSE(xl_OutputFillRectCommand(pdev.get(), nullptr, 0x0D0D, pattern, nullptr));
}

// Band images of raster mode. With the mirror setting on a monochrome
// device each band shows mirrored within its own destination, whatever its
// width; off, or on a colour device, it shows as drawn.
TEST_F(ImageTest, BandImagesMirrorWithinTheirDestination) {
    // Width 64 fills its 8-byte rows, while 50 leaves 14 fill bits and 7 leaves 25 of 32.
    // Reversing a whole row moves these bits to the front, so only the narrower bands show whether
    // they are skipped.
    struct Case {
        LONG width;
        BYTE mirror;
        short color;
        // The expected outcome: true only where the setting is on and the device is monochrome.
        bool mirrored;
    } cases[] = {{64, 1, DMCOLOR_MONOCHROME, true}, {50, 1, DMCOLOR_MONOCHROME, true},
                 {7, 1, DMCOLOR_MONOCHROME, true},  {50, 0, DMCOLOR_MONOCHROME, false},
                 {50, 1, DMCOLOR_COLOR, false}};
    std::mt19937 rng(23);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " mirror " << int(c.mirror) << " colour " << c.color);
        Restart();
        pdev->rdm.dmPublic.dmColor = c.color;
        pdev->rdm.ab53[XL_RDM_MIRROR - 53] = c.mirror;
        CGS_Initialize(pdev.get());
        const LONG rows = 5, top = 300;
        Bitmap band(BMF_1BPP, 1, c.width, rows, rng);
        // Needed because the mirroring reverses the band's rows in place. The copy has its own
        // bits and Row reads those, so it still gives the pixels as drawn.
        const Bitmap drawn = band;
        const RECTL dest = {0, top, c.width, top + rows};
        ASSERT_TRUE(Raster_SendBandImage(pdev.get(), &band.so, &dest, 0xCCCC));
        const pxltok::Result r = Ops();
        ASSERT_TRUE(r.ok()) << r.Errors();
        const Canvas cv = Place(r);
        EXPECT_TRUE(cv.problems.empty());
        // Fill bits taken for pixels would add columns, and a band shifted out of its destination
        // would change the count or fail the lookups below.
        ASSERT_EQ(cv.px.size(), static_cast<size_t>(c.width * rows));
        for (LONG y = 0; y < rows; ++y)
            for (LONG x = 0; x < c.width; ++x) {
                // Mirrored within the band's own width: for width 7, column 0 shows source column
                // 6 and column 6 shows source column 0.
                const LONG from = c.mirrored ? c.width - 1 - x : x;
                const auto at = cv.px.find(std::make_pair(long{x}, long{top + y}));
                ASSERT_NE(at, cv.px.end()) << x << "," << y;
                ASSERT_EQ(at->second, PixelAt(drawn.Row(y), 1, static_cast<ULONG>(from))) << x << "," << y;
            }
    }
}

}  // namespace

namespace {

TEST(RasterOutput, HalftoneBandsAndCopyRectangles) {
    // 0x200000 / 4800 = 436, rounded down to a multiple of 24 gives 432 rows, or 100 when the
    // destination is no taller. Width 87381 still allows exactly 24 rows; 87382 allows 23, which
    // rounds to 0 and is raised to 1. An empty destination gives 0.
    struct Band {
        ULONG w, h, rows;
    } bands[] = {{4800, 10000, 432}, {4800, 100, 100}, {87381, 500, 24}, {87382, 500, 1},
                 {200000, 500, 1},   {0, 10, 0},      {10, 0, 0}};
    for (const Band& b : bands) EXPECT_EQ(XlHalftoneBandRows(b.w, b.h), b.rows) << b.w << " x " << b.h;

    // The destination follows the source cut to its bitmap.
    struct Copy {
        RECTL dst;
        // The source point that falls on the destination's top left corner; it may lie outside the
        // bitmap.
        POINTL src;
        RECTL wantDst, wantSrc;
        BOOL result;
    } copies[] = {
        {{10, 10, 30, 20}, {0, 0}, {10, 10, 30, 20}, {0, 0, 20, 10}, TRUE},
        {{10, 10, 30, 20}, {-5, 0}, {15, 10, 30, 20}, {0, 0, 15, 10}, TRUE},
        {{10, 10, 30, 20}, {90, 95}, {10, 10, 20, 15}, {90, 95, 100, 100}, TRUE},
        {{10, 10, 30, 20}, {100, 0}, {}, {}, FALSE},
    };
    const SIZEL size = {100, 100};
    // In the second case the source starts at -5, so five columns are cut and the destination's
    // left edge moves from 10 to 15. In the third, the source would reach 110 x 105 and is cut at
    // 100, so the destination shrinks to 20 and 15. In the last it starts at 100, past the final
    // column, and nothing is left.
    for (const Copy& c : copies) {
        RECTL d{}, s{};
        EXPECT_EQ(sub_ModifyCopyRect(&d, &s, &c.dst, &c.src, nullptr, &size), c.result);
        // On failure the output rectangles are not written, so there is nothing to compare.
        if (!c.result) continue;
        EXPECT_EQ(d.left, c.wantDst.left);
        EXPECT_EQ(d.top, c.wantDst.top);
        EXPECT_EQ(d.right, c.wantDst.right);
        EXPECT_EQ(d.bottom, c.wantDst.bottom);
        EXPECT_EQ(s.left, c.wantSrc.left);
        EXPECT_EQ(s.top, c.wantSrc.top);
        EXPECT_EQ(s.right, c.wantSrc.right);
        EXPECT_EQ(s.bottom, c.wantSrc.bottom);
    }
    const RECTL clip = {0, 0, 5, 5};
    const RECTL dst = {10, 10, 30, 20}, src = {0, 0, 4, 4};
    RECTL d{}, s{};
    // The clip ends at 5 and the destination starts at 10, so they do not meet. A null clip skips
    // this test, and both rectangles are then passed on unchanged.
    EXPECT_FALSE(sub_ModifyStretchRect(&d, &s, &dst, &src, &clip));
    EXPECT_TRUE(sub_ModifyStretchRect(&d, &s, &dst, &src, nullptr));
}

}  // namespace
