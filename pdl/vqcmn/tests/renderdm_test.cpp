// The renderer settings image, byte for byte, for a table of DEVMODEs. The
// expected images are built here from raw DEVMODE offsets (D n) and raw image
// offsets, independent of the record declarations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vqcmn/renderdm.h"

namespace {

using Bytes = std::vector<BYTE>;

// A DEVMODE as plain bytes, read and written little-endian by absolute offset D. Assembling values
// byte by byte lets odd offsets such as 791 work without alignment concerns and keeps the record
// declarations out of the expected images. Offsets are not range-checked, so a caller must stay
// inside DRVDEVMODE_SIZE.
struct Raw {
    Bytes b = Bytes(DRVDEVMODE_SIZE, 0);
    BYTE u8(int d) const { return b[d]; }
    // The cast restores the sign: bytes FF FF read back as -1, not 65535.
    SHORT i16(int d) const { return static_cast<SHORT>(b[d] | b[d + 1] << 8); }
    // The top byte is widened to ULONG before the shift, so a value of 0x80 or more does not shift
    // into the sign bit of an int.
    LONG i32(int d) const { return static_cast<LONG>(b[d] | b[d + 1] << 8 | b[d + 2] << 16 | static_cast<ULONG>(b[d + 3]) << 24); }
    void set8(int d, BYTE v) { b[d] = v; }
    void set16(int d, int v) { b[d] = v & 0xFF; b[d + 1] = (v >> 8) & 0xFF; }
    void set32(int d, LONG v) { for (int i = 0; i < 4; ++i) b[d + i] = (static_cast<ULONG>(v) >> (8 * i)) & 0xFF; }
};

void put8(Bytes& e, int off, int v) { e[off] = static_cast<BYTE>(v); }
void put16(Bytes& e, int off, int v) { e[off] = v & 0xFF; e[off + 1] = (v >> 8) & 0xFF; }
void put32(Bytes& e, int off, LONG v) {
    for (int i = 0; i < 4; ++i) e[off + i] = (static_cast<ULONG>(v) >> (8 * i)) & 0xFF;
}
void copy(Bytes& e, int off, const Raw& d, int from, int n) { std::memcpy(&e[off], &d.b[from], n); }

// The reference image of the PCL 5e renderer.
Bytes ExpectPcl5(Raw d) {
    // The Raw comes in by value, so this rewrite stays local. The test looks for the same rewrite
    // in the builder's own DEVMODE through lpLayout.
    if (d.u8(781) == 0) d.set8(782, 1);
    // Starting from zeros means that an offset no line below writes is expected to be zero in the
    // built image.
    Bytes e(556, 0);
    copy(e, 0, d, 220, 220);
    // This must follow the copy above, because offset 70 lies inside the copied block (D 290,
    // dmDriverExtra). The value is the size of the whole image.
    put16(e, 70, 556);
    const int gm = d.u8(778);
    int pages = 1, order = 0;
    // When byte 788 is 4 the sheet counts as single here, whatever the layout byte says. That case
    // is expressed by offsets 528 and 532 further down.
    if (d.u8(781) == 1 && d.u8(788) != 4) {
        const int lay = d.u8(782), ord = d.u8(783);
        // Orders 4, 5 and 6 select a, b and c; any other order takes o. Layout 12 with order 6
        // thus gives 4 pages and order code 6, and layout 7 with order 5 gives 16 pages and code
        // 16.
        auto pick = [&](int a, int b, int c, int o) { return ord == 4 ? a : ord == 5 ? b : ord == 6 ? c : o; };
        if (lay == 3 || lay == 8 || lay == 9) { pages = 2; order = ord == 2 ? 2 : 1; }
        else if (lay == 4 || (lay >= 10 && lay <= 13)) { pages = 4; order = pick(5, 4, 6, 3); }
        else if (lay == 5) { pages = 6; order = pick(9, 8, 10, 7); }
        else if (lay == 6) { pages = 9; order = pick(13, 12, 14, 11); }
        else if (lay == 7) { pages = 16; order = pick(17, 16, 18, 15); }
    }
    const bool single = pages == 1;
    const int border = d.i16(876);
    // The two words together encode the border: 0 gives 1 and 1, 2 gives 2 and 1, and other values
    // give 2 and 2. A single page gets 1 and 1 even though the base DEVMODE has border 1.
    put16(e, 220, single || border == 0 ? 1 : 2);
    put16(e, 222, single || border == 0 || border == 2 ? 1 : 2);
    put16(e, 228, gm == 1 ? 1 : 2);
    const int cm = d.u8(779);
    put16(e, 230, cm == 1 ? 0 : cm == 4 ? 2 : cm == 6 ? 3 : 1);
    put16(e, 232, gm == 1 ? 3 : 2);
    put32(e, 240, d.u8(1411));
    put32(e, 244, gm == 1 ? 1 : 0);
    put32(e, 252, d.u8(1409) == 1 ? 1 : 0);
    put16(e, 256, pages);
    put32(e, 258, d.u8(1409) == 1 ? 1 : 0);
    put16(e, 410, d.u8(1407) != 0 ? 1 : 0);
    copy(e, 412, d, 791, 16);
    const bool zoom = d.u8(873) == 1;
    LONG l = d.i32(791), t = d.i32(795), r = d.i32(799), b = d.i32(803);
    // Zoom keeps the left and top edges and scales width and height, with integer division
    // dropping the fraction. The base rectangle 137, 174, 211, 248 at 75 percent has 74 * 75 / 100
    // = 55 for both sides, so it ends at 192 and 229. Offset 412 keeps the unscaled rectangle,
    // while 428 and 444 both get the scaled one.
    if (zoom) {
        const int z = d.i16(874);
        r = l + (r - l) * z / 100;
        b = t + (b - t) * z / 100;
    }
    for (int base : {428, 444}) {
        put32(e, base, l); put32(e, base + 4, t); put32(e, base + 8, r); put32(e, base + 12, b);
    }
    copy(e, 460, d, 807, 16);
    copy(e, 476, d, 823, 16);
    copy(e, 492, d, 839, 4);
    copy(e, 496, d, 843, 4);
    put16(e, 512, single ? 0 : order);
    put32(e, 516, zoom ? 0 : 2);
    // Without zoom the percentage is 100, even though the base DEVMODE carries 150 at D 874.
    put16(e, 520, zoom ? d.i16(874) : 100);
    if (d.u8(781) == 1 && d.u8(788) == 4) {
        put32(e, 528, 1);
        put32(e, 532, d.u8(878) == 0 ? 1 : 0);
    }
    put16(e, 536, 2);
    put8(e, 538, d.u8(1406) == 1 ? 2 : 1);
    const int ov = d.u8(879);
    // Only 2 and 3 count as overlay modes here. Value 4 falls back to mode 1 and clears byte 540,
    // whereas the XL image accepts 2 to 4.
    const int mode = ov == 2 ? 2 : ov == 3 ? 3 : 1;
    put8(e, 539, mode);
    put8(e, 540, mode != 1 ? d.u8(880) : 0);
    put8(e, 541, d.u8(881) == 1 ? 1 : 0);
    put16(e, 542, 15);
    put16(e, 546, 7);
    const int dup = d.i16(314);
    put16(e, 548, dup == 2 ? 1 : dup == 3 ? 2 : 0);
    put16(e, 554, 38137);
    return e;
}

// The reference image of the PCL XL renderer.
Bytes ExpectPclXl(Raw d) {
    if (d.u8(781) == 0) d.set8(782, 1);
    const int gm = d.u8(778);
    // This has to run before byte 779 is read for offset 46. With colour 6 and dmColor 2 the XL
    // image then holds 5, while the PCL 5e image still maps the original 6.
    if (gm == 2 && d.i16(312) == 2) d.set8(779, 5);
    Bytes e(488, 0);
    // The layout switch at D 781 is tested first, so zoom has no effect on the mode once N-up or
    // booklet is chosen. Mode 7 remains when neither applies.
    int mode = 7;
    if (d.u8(781) == 1) mode = d.u8(788) != 4 ? 4 : 5;
    else if (d.u8(873) == 1) mode = 3;
    put8(e, 0, mode);
    put8(e, 1, mode == 3 ? 1 : mode == 4 ? 5 : 0);
    if (mode == 4) {
        const int lay = d.u8(782), ord = d.u8(783);
        const int generic = ord == 4 ? 3 : ord == 5 ? 2 : ord == 6 ? 4 : 1;
        int c = 1, r = 1, f = 0, o = 0;
        // In each branch c times r equals the page count the PCL 5e reference gives for the same
        // layout, and f is 1 where the two differ. A layout outside the list keeps 1, 1, 0, 0.
        if (lay == 3 || lay == 8 || lay == 9) { c = 1; r = 2; f = 1; o = ord == 2 ? 7 : 1; }
        else if (lay == 4 || (lay >= 10 && lay <= 13)) { c = 2; r = 2; f = 0; o = generic; }
        else if (lay == 5) { c = 2; r = 3; f = 1; o = generic; }
        else if (lay == 6) { c = 3; r = 3; f = 0; o = generic; }
        else if (lay == 7) { c = 4; r = 4; f = 0; o = generic; }
        put8(e, 2, c); put8(e, 3, r); put8(e, 4, f); put8(e, 5, o);
        const int border = d.i16(876);
        // Border 1 gives 2, 0, 0 at offsets 6, 10 and 11; border 2 gives 2, 0, 5. Any other value
        // gives 1, 5, 5, unlike PCL 5e, which treats other nonzero values like border 1.
        put8(e, 6, border == 1 || border == 2 ? 2 : 1);
        put8(e, 10, border == 1 || border == 2 ? 0 : 5);
        put8(e, 11, border == 1 ? 0 : 5);
        put16(e, 12, 1);
        put16(e, 14, 1);
    }
    put16(e, 16, mode == 3 ? d.i16(874) : 100);
    put8(e, 20, 1); put8(e, 21, 5); put16(e, 22, 1);
    if (mode == 5) put8(e, 24, d.u8(878) == 0 ? 1 : 0);
    put8(e, 30, 1); put16(e, 32, 1); put8(e, 34, 1); put8(e, 35, 1);
    const int ov = d.u8(879);
    const bool overlay = ov >= 2 && ov <= 4;
    put8(e, 39, overlay ? 0xFF : 1);
    put8(e, 40, overlay ? d.u8(880) : 0);
    put8(e, 41, overlay ? d.u8(881) : 0);
    put8(e, 42, 0xFF);
    put8(e, 43, d.u8(1406) == 1 ? 2 : 1);
    put8(e, 44, d.u8(1409) == 1 ? 1 : 0);
    put8(e, 45, gm == 2 ? 2 : 1);
    const int cm = d.u8(779);
    int c46;
    // Vector mode maps 0 and unlisted values to 5 and merges 2 and 3 into 2. Raster mode knows
    // only 1 and 4 and sends the rest to 2, so colour 0 yields 5 in one mode and 2 in the other.
    if (gm == 2) c46 = cm == 1 ? 1 : cm == 0 ? 5 : (cm == 2 || cm == 3) ? 2 : cm == 4 ? 4 : cm == 6 ? 6 : 5;
    else c46 = cm == 1 ? 1 : cm == 4 ? 4 : 2;
    put8(e, 46, c46);
    put8(e, 47, 1);
    put16(e, 48, d.u8(1416) == 1 ? 0 : 2);
    put8(e, 50, gm == 2 ? (d.u8(1417) == 2 ? 1 : 2) : 3);
    put8(e, 52, d.u8(1411));
    put16(e, 60, d.i16(308)); put16(e, 62, d.i16(308));
    put8(e, 64, 1); put8(e, 65, 1); put16(e, 68, 1); put8(e, 70, 1);
    copy(e, 72, d, 855, 16);
    copy(e, 88, d, 871, 2);
    copy(e, 90, d, 776, 2);
    // Width (D 302) goes before length (D 300), the reverse of their order in the DEVMODE.
    copy(e, 92, d, 302, 2);
    copy(e, 94, d, 300, 2);
    // Both copies of the rectangle stay unscaled; in this image zoom appears only as the mode and
    // the percentage at offset 16.
    copy(e, 96, d, 791, 16);
    copy(e, 112, d, 791, 16);
    copy(e, 128, d, 807, 16);
    copy(e, 144, d, 823, 16);
    copy(e, 160, d, 839, 16);
    put8(e, 176, d.u8(1418));
    put8(e, 177, d.u8(1419));
    copy(e, 180, d, 220, 220);
    // Again this must come after the block copy: the DEVMODE starts at image offset 180, so its
    // dmDriverExtra lands at 250.
    put16(e, 250, 180);
    put16(e, 400, 27);
    const int pdl = d.u8(1410);
    put16(e, 402, pdl == 3 ? 0x200 : pdl == 4 ? 0x20A : 0x10A);
    put16(e, 404, 0xFFFF); put16(e, 406, 0xFFFF);
    put16(e, 408, 0xFFFF); put16(e, 410, 0xFFFF); put16(e, 412, 0xFFFF);
    put16(e, 478, 8);
    put8(e, 480, 1);
    put16(e, 486, 38137);
    return e;
}

// A DEVMODE with every field the image reads set to something visible.
Raw BaseDevmode() {
    Raw d;
    // Multiplying by 7 gives all 220 bytes different values modulo 256, so a block copied from a
    // shifted offset cannot match.
    for (int i = 220; i < 440; ++i) d.b[i] = static_cast<BYTE>(i * 7);
    d.set16(220 + 68, 220);    // dmSize
    d.set16(296, 1);           // orientation
    d.set16(300, 2970);
    d.set16(302, 2100);
    d.set16(306, 3);           // copies
    d.set16(308, 15);
    d.set16(310, 600);
    d.set16(312, 1);
    d.set16(314, 2);
    d.set16(776, 9);
    d.set8(778, 2);
    d.set8(779, 4);
    d.set8(781, 0);
    d.set8(782, 4);
    d.set8(783, 5);
    // The running value never repeats across the rectangles and the four LONGs after them,
    // starting at 137 and ending at 736, so swapped fields show up.
    LONG v = 100;
    for (int off = 791; off < 855; off += 4) d.set32(off, v += 37);
    for (int off = 855; off < 871; off += 4) d.set32(off, v += 11);
    d.set16(871, 999);
    d.set16(874, 150);
    d.set16(876, 1);
    d.set8(879, 2);
    d.set8(880, 4);
    d.set8(881, 1);
    d.set8(1406, 1);
    d.set8(1407, 1);
    d.set8(1409, 1);
    d.set8(1410, 2);
    d.set8(1411, 3);
    d.set8(1416, 1);
    d.set8(1417, 2);
    d.set8(1418, 1);
    d.set8(1419, 6);
    return d;
}

// Changes laid over BaseDevmode for one case, bytes first and then words, so a word wins where
// both touch the same offset.
struct DmCase {
    const char* name;
    std::vector<std::pair<int, int>> bytes;   // D offset, byte value
    std::vector<std::pair<int, int>> words;   // D offset, i16 value
};

// Each entry runs through both renderers. Bytes 788 and 873 are zero in the base, so a case must
// set them to get booklet or zoom.
const DmCase kCases[] = {
    {"defaults of the base", {}, {}},
    {"single page, layout reset", {{781, 0}, {782, 4}}, {}},
    {"N-up 2 pages, order 2", {{781, 1}, {788, 0}, {782, 3}, {783, 2}}, {}},
    {"N-up 4 pages, order 4", {{781, 1}, {782, 4}, {783, 4}}, {{876, 0}}},
    {"N-up 6 pages, order 6", {{781, 1}, {782, 5}, {783, 6}}, {{876, 2}}},
    {"N-up 9 pages", {{781, 1}, {782, 6}, {783, 1}}, {}},
    {"N-up 16 pages, order 5", {{781, 1}, {782, 7}, {783, 5}}, {}},
    {"N-up layout 12", {{781, 1}, {782, 12}, {783, 6}}, {}},
    {"N-up in raster mode", {{781, 1}, {782, 4}, {778, 1}}, {}},
    {"booklet sheets", {{781, 1}, {788, 4}, {878, 0}}, {}},
    {"booklet sheets, booklet set", {{781, 1}, {788, 4}, {878, 2}}, {}},
    {"zoom in vector mode", {{873, 1}}, {{874, 75}}},
    {"zoom in raster mode", {{873, 1}, {778, 1}}, {{874, 84}}},
    {"overlay 3", {{879, 3}, {880, 7}}, {}},
    {"overlay 4", {{879, 4}, {880, 2}, {881, 0}}, {}},
    {"no overlay, no watermark", {{879, 0}, {1407, 0}, {1406, 0}, {1409, 0}}, {}},
    {"duplex 3, colour 1", {{779, 1}}, {{314, 3}}},
    {"colour 6, dmColor 2", {{779, 6}}, {{312, 2}}},
    {"raster, colour 0", {{778, 1}, {779, 0}}, {}},
    {"vector, colour 0", {{779, 0}}, {}},
    {"vector, colour 3", {{779, 3}}, {}},
    {"vector, colour 9", {{779, 9}}, {}},
    {"PDL 3", {{1410, 3}, {1416, 0}, {1417, 1}}, {}},
    {"PDL 4", {{1410, 4}}, {}},
};

}  // namespace

TEST(RendererDevmode, MatchesTheLayoutByteForByte) {
    for (const DmCase& c : kCases) {
        for (BOOL bPcl5 : {TRUE, FALSE}) {
            SCOPED_TRACE(std::string(c.name) + (bPcl5 ? " / PCL 5e" : " / PCL XL"));
            Raw d = BaseDevmode();
            for (auto [off, v] : c.bytes) d.set8(off, static_cast<BYTE>(v));
            for (auto [off, v] : c.words) d.set16(off, v);
            // The expected image is computed from the raw bytes, while the builder works on its
            // own copy in dm, so its rewrites cannot leak into the expectation.
            const Bytes expected = bPcl5 ? ExpectPcl5(d) : ExpectPclXl(d);

            DRVDEVMODE dm;
            std::memcpy(&dm, d.b.data(), sizeof(dm));
            RENDERDEVMODE image;
            // The nonzero fill exposes bytes the builder leaves unwritten, since the reference has
            // zero in such places.
            std::memset(&image, 0xCC, sizeof(image));
            vBuildRendererDevmode(&dm.priv, &image, bPcl5);
            const WORD cb = cbRendererDevmode(bPcl5);
            // A size mismatch ends the whole test here, which keeps the indexing below in range
            // for both vectors.
            ASSERT_EQ(cb, expected.size());
            Bytes got(image.ab, image.ab + cb);
            // The text takes 60 characters and a terminator, offsets 414 to 474, which the
            // reference leaves at zero.
            if (!bPcl5) std::memset(&got[414], 0, 61);   // the fixed text, checked below
            for (size_t i = 0; i < cb; ++i) {
                if (got[i] != expected[i]) {
                    ADD_FAILURE() << "image offset " << i << ": " << int(got[i]) << " != " << int(expected[i]);
                    // Only the first differing byte is reported for a case, and the loop then
                    // moves on to the next one.
                    break;
                }
            }
            // Layout_Check 0 sets lpLayout 1 in the job DEVMODE.
            if (d.u8(781) == 0) {
                EXPECT_EQ(dm.priv.lpLayout, 1);
            }
        }
    }
}

TEST(RendererDevmode, XlTextAndColourRewrite) {
    Raw d = BaseDevmode();
    d.set16(312, 2);
    // Colour 1 would give 1 in the image if the rewrite did not happen, so the 5 expected below
    // proves that it reached both the DEVMODE and the image.
    d.set8(779, 1);
    DRVDEVMODE dm;
    std::memcpy(&dm, d.b.data(), sizeof(dm));
    RENDERDEVMODE image;
    vBuildRendererDevmode(&dm.priv, &image, FALSE);
    EXPECT_EQ(dm.priv.bSetting779, 5);   // vector mode with dmColor 2
    EXPECT_EQ(image.xl.bColorMode, 5);
    const char* text = image.xl.achText;
    EXPECT_EQ(std::strlen(text), 60u);
    for (int i = 0; i < 60; ++i) EXPECT_TRUE(text[i] >= 0x20 && text[i] < 0x7F);
    EXPECT_EQ(image.xl.wProtocolClass, 0x10A);
    // The page codes start unknown (-1) until the front writes each page's;
    // an orientation of 0 would read as portrait.
    for (SHORT code : {image.xl.sPaperId, image.xl.sOrientation, image.xl.sTrayId, image.xl.sTrayId2, image.xl.s412})
        EXPECT_EQ(code, -1);
}
