// The TrueType reader and the PCL soft-font byte builders on real fonts,
// collections and malformed files.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <cstring>

#include "pclparse.h"
#include "ttfont.h"

using namespace pclparse;

namespace {

const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kWqy = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// Metrics the header builder takes beside the font file. Tests read some of them back: weight 400
// must give 0 in header byte 24, and the average width of 1000 appears as the pitch when hhea
// counts no metrics. A value changed here changes what those tests must expect.
TTHEADERINFO Info() {
    TTHEADERINFO hi{};
    hi.fwdMaxCharInc = 2000;
    hi.fwdFontBoxHeight = 2500;
    hi.fwdAveCharWidth = 1000;
    hi.fwdXHeight = 1100;
    hi.fwdCapHeight = 1500;
    hi.fwdUnitsPerEm = 2048;
    hi.fwdUnderscorePosition = -200;
    hi.fwdUnderscoreSize = 90;
    hi.usWinWeight = 400;
    return hi;
}

// The segments after the 72 header bytes: id -> data.
std::map<std::string, std::string> Segments(const std::vector<BYTE>& h) {
    // Each segment is a two-byte id, a big-endian 16-bit size and that many data bytes, so the
    // walk advances by 4 + n. An id that occurs twice keeps the data of its last occurrence.
    std::map<std::string, std::string> m;
    std::string s(h.begin(), h.end());
    size_t i = TT_HEADER_SIZE;
    while (i + 4 <= s.size()) {
        std::string id = s.substr(i, 2);
        size_t n = U16(s, i + 2);
        m[id] = s.substr(i + 4, n);
        i += 4 + n;
        // FF FF ends the segment list. The bytes after it are no segment, and reading them as one
        // would give a false id and size, so they are kept apart under "tail".
        if (id == "\xFF\xFF") break;
    }
    m["tail"] = s.substr(i);
    return m;
}

// The tables of the GT segment: tag -> data.
std::map<std::string, std::string> GtTables(const std::vector<BYTE>& h) {
    std::string gt = Segments(h)["GT"];
    std::map<std::string, std::string> m;
    // Entry 0 is "gdir", which has no counterpart in the font, so the walk starts at 1. The
    // directory follows a 12-byte header in 16-byte entries of tag, checksum, offset and length;
    // entry 1 is at 28. Offsets count from the start of the GT data, not of the whole header.
    for (uint16_t k = 1; k < U16(gt, 4); ++k) {
        size_t e = 12 + 16 * size_t(k);
        m[gt.substr(e, 4)] = gt.substr(U32(gt, e + 8), U32(gt, e + 12));
    }
    return m;
}

TEST(Pcl5TextFontFile, ScalableHeaderOfARealFontCarriesItsTables) {
    std::vector<uint8_t> file = ReadFile(kSans);
    ASSERT_FALSE(file.empty());
    TTFILE tt;
    ASSERT_TRUE(TTOpenFace(&tt, file.data(), DWORD(file.size()), 0));
    std::vector<BYTE> h;
    // Starts at a value that is no loca format, so the check for 1 (long offsets) fails if the
    // builder leaves the variable alone.
    WORD loc = 9;
    DWORD glyphs = 0;
    TTHEADERINFO hi = Info();
    ASSERT_TRUE(BuildScalableFontHeader(&tt, &hi, &h, &loc, &glyphs));
    EXPECT_EQ(loc, 1);
    EXPECT_EQ(glyphs, 6253u);
    std::string s(h.begin(), h.end());
    EXPECT_EQ(U16(s, 0), 72);
    EXPECT_EQ(uint8_t(s[2]), 15);
    EXPECT_EQ(U16(s, 14), 277);
    EXPECT_EQ(U16(s, 64), 2048);
    EXPECT_EQ(uint8_t(s[24]), 0);   // weight 400
    // Pitch: the advance of the space from hmtx (DejaVu Sans: 651).
    EXPECT_EQ(U16(s, 16), 651);
    auto seg = Segments(h);
    ASSERT_TRUE(seg.count("PA"));
    ASSERT_TRUE(seg.count("GT"));
    ASSERT_TRUE(seg.count("\xFF\xFF"));
    // These two bytes lie outside every segment but inside the checksum, so the sum below has to
    // run to the very end of the header.
    ASSERT_EQ(seg["tail"].size(), 2u);
    // Checksum over bytes 64-71 and every segment byte.
    unsigned sum = 0;
    for (size_t k = 64; k < h.size(); ++k) sum += h[k];
    EXPECT_EQ(sum % 256, 0u);
    // GT: 8 entries, "gdir" first, each table as in the font with its checksum.
    const std::string& gt = seg["GT"];
    ASSERT_EQ(U16(gt, 4), 8);
    // The last field of the 12-byte directory header is the range shift, entries * 16 less the
    // search range. With 8 entries that is 128 - 128 = 0.
    EXPECT_EQ(U16(gt, 10), 0);
    EXPECT_EQ(gt.substr(12, 4), "gdir");
    const char* tags[] = {"cvt ", "fpgm", "head", "hhea", "hmtx", "maxp", "prep"};
    // After "gdir" the tags must come in ascending order; "gdir" itself stands in front of "cvt "
    // and "fpgm" out of that order. Table k is therefore directory entry k + 1.
    for (int k = 0; k < 7; ++k) {
        size_t e = 12 + 16 * size_t(k + 1);
        ASSERT_EQ(gt.substr(e, 4), tags[k]);
        DWORD off = 0, cb = 0, sumSrc = 0;
        ASSERT_TRUE(TTFindTable(&tt, TT_TAG(tags[k][0], tags[k][1], tags[k][2], tags[k][3]), &off, &cb, &sumSrc));
        EXPECT_EQ(U32(gt, e + 12), cb);
        std::string data = gt.substr(U32(gt, e + 8), cb);
        // maxp is the one table here that may differ from the font: its glyph count is raised by
        // 28, to 6281. Neither its bytes nor its checksum can match the source, so the comparisons
        // below are skipped for it.
        if (std::string(tags[k]) == "maxp") {
            EXPECT_EQ(U16(data, 4), 6253 + 28);
            continue;
        }
        EXPECT_EQ(data, std::string(file.begin() + off, file.begin() + off + cb)) << tags[k];
        EXPECT_EQ(U32(gt, e + 4), sumSrc) << tags[k];
    }
}

// A small font: cmap format 4 (A -> 1), head, hhea, hmtx, maxp, loca, glyf.
std::map<std::string, std::vector<uint8_t>> SmallFont(uint16_t numGlyphs, uint16_t maxPoints) {
    std::map<std::string, std::vector<uint8_t>> t;
    // 4 bytes of cmap header, one 8-byte encoding record for platform 3, encoding 1, and a 32-byte
    // format 4 subtable, which therefore starts at offset 12.
    std::vector<uint8_t> cmap(4 + 8 + 32, 0);
    Put16(cmap, 2, 1);
    Put16(cmap, 4, 3);
    Put16(cmap, 6, 1);
    Put32(cmap, 8, 12);
    size_t s = 12;
    Put16(cmap, s, 4);
    Put16(cmap, s + 2, 32);
    Put16(cmap, s + 6, 4);                  // two segments
    Put16(cmap, s + 14, 'A');               // endCode
    Put16(cmap, s + 16, 0xFFFF);
    Put16(cmap, s + 20, 'A');               // startCode
    Put16(cmap, s + 22, 0xFFFF);
    // The delta is added modulo 65536: 1 - 65 is stored as 0xFFC0, and 65 + 0xFFC0 wraps to glyph
    // 1. The closing segment has delta 1, so 0xFFFF wraps to glyph 0.
    Put16(cmap, s + 24, uint16_t(1 - 'A'));   // idDelta
    Put16(cmap, s + 26, 1);
    t["cmap"] = cmap;
    std::vector<uint8_t> head(54, 0);
    Put32(head, 0, 0x00010000);
    Put16(head, 18, 1000);
    Put16(head, 50, 0);   // short loca
    t["head"] = head;
    std::vector<uint8_t> hhea(36, 0);
    // One horizontal metric: the single advance of 500 in hmtx serves every glyph. The malformed
    // case that sets this count to 0 makes the pitch fall back to the average width.
    Put16(hhea, 34, 1);
    t["hhea"] = hhea;
    std::vector<uint8_t> hmtx(4, 0);
    Put16(hmtx, 0, 500);
    t["hmtx"] = hmtx;
    std::vector<uint8_t> maxp(32, 0);
    Put32(maxp, 0, 0x00010000);
    Put16(maxp, 4, numGlyphs);
    Put16(maxp, 6, maxPoints);
    t["maxp"] = maxp;
    // Glyph 1: a composite of glyph 2; glyph 2: one empty contour.
    std::vector<uint8_t> glyf(12 + 16, 0);
    Put16(glyf, 0, 0xFFFF);     // numberOfContours -1
    Put16(glyf, 10, 0x0000);    // flags: byte args, last component
    Put16(glyf, 12, 2);         // component glyph 2
    Put16(glyf, 16, 1);         // glyph 2 at 16: one contour
    t["glyf"] = glyf;
    std::vector<uint8_t> loca(size_t(numGlyphs + 1) * 2, 0);
    Put16(loca, 2, 0);
    // Short loca entries hold half the byte offset. Entries 0 and 1 are both 0, which leaves glyph
    // 0 empty; 8 ends glyph 1 at byte 16 and 14 ends glyph 2 at byte 28. Later entries repeat 14,
    // so all higher glyphs are empty.
    for (uint32_t g = 2; g <= numGlyphs; ++g) Put16(loca, g * 2, g == 2 ? 8 : 14);
    t["loca"] = loca;
    return t;
}

// The 28 is added from 256 glyphs on: 255 stays, 256 becomes 284. 0x01F0 + 0x1C = 0x020C needs the
// carry into the high byte, and 0xFFF0 + 28 would overflow 16 bits, so it stops at 0xFFFF. The
// point count is capped at 1024 independently of this.
TEST(Pcl5TextFontFile, MaxpGlyphCountGainsTwentyEightWithCarry) {
    struct Case {
        uint16_t glyphs, points, wantGlyphs, wantPoints;
    } cases[] = {{0x01F0, 2000, 0x020C, 1024}, {255, 1024, 255, 1024}, {256, 1025, 284, 1024},
                 {0xFFF0, 10, 0xFFFF, 10}};
    for (const Case& c : cases) {
        std::vector<uint8_t> f = BuildSfnt(SmallFont(c.glyphs, c.points));
        TTFILE tt;
        ASSERT_TRUE(TTOpenFace(&tt, f.data(), DWORD(f.size()), 0));
        std::vector<BYTE> h;
        TTHEADERINFO hi = Info();
        // Both result pointers may be null when the caller needs neither the loca format nor the
        // glyph count.
        ASSERT_TRUE(BuildScalableFontHeader(&tt, &hi, &h, nullptr, nullptr));
        auto seg = Segments(h);
        EXPECT_FALSE(seg.count("PA"));   // no OS/2
        const std::string& gt = seg["GT"];
        ASSERT_EQ(U16(gt, 4), 5);   // gdir + head, hhea, hmtx, maxp
        size_t e = 12 + 16 * 4;
        ASSERT_EQ(gt.substr(e, 4), "maxp");
        std::string maxp = gt.substr(U32(gt, e + 8), U32(gt, e + 12));
        EXPECT_EQ(U16(maxp, 4), c.wantGlyphs);
        EXPECT_EQ(U16(maxp, 6), c.wantPoints);
        // The directory checksum must belong to the changed table, not to the one in the font, so
        // it is worked out again from the bytes found in the segment.
        EXPECT_EQ(U32(gt, e + 4), CalcTableChecksum(reinterpret_cast<const BYTE*>(maxp.data()), DWORD(maxp.size())));
        unsigned sum = 0;
        for (size_t k = 64; k < h.size(); ++k) sum += h[k];
        EXPECT_EQ(sum % 256, 0u);
    }
}

TEST(Pcl5TextFontFile, CompositeComponentsAndScalableCharacter) {
    std::vector<uint8_t> f = BuildSfnt(SmallFont(3, 10));
    TTFILE tt;
    ASSERT_TRUE(TTOpenFace(&tt, f.data(), DWORD(f.size()), 0));
    std::vector<WORD> comps;
    // The arguments after the face are the loca format (0, short), the glyph count and the glyph.
    // The list names the components only, not the composite itself.
    ASSERT_TRUE(TTCompositeComponents(&tt, 0, 3, 1, &comps));
    EXPECT_EQ(comps, std::vector<WORD>{2});
    std::vector<BYTE> ch;
    ASSERT_TRUE(BuildScalableChar(&tt, 0, 3, 2, &ch));
    // Four lead bytes, a 16-bit size, a 16-bit glyph index, the 12 bytes of glyph 2 and two
    // closing bytes. The size field counts itself, the index and the data, 2 + 2 + 12 = 16, but
    // not the closing bytes. The checksum starts at the size field, byte 4.
    ASSERT_EQ(ch.size(), 4u + 4 + 12 + 2);
    EXPECT_EQ(ch[0], 15);
    EXPECT_EQ(ch[3], 15);
    EXPECT_EQ((ch[4] << 8) | ch[5], 12 + 4);
    EXPECT_EQ((ch[6] << 8) | ch[7], 2);
    unsigned sum = 0;
    for (size_t k = 4; k < ch.size(); ++k) sum += ch[k];
    EXPECT_EQ(sum % 256, 0u);
    // Glyph 0 is empty: nothing to send.
    ASSERT_TRUE(BuildScalableChar(&tt, 0, 3, 0, &ch));
    // The buffer still held glyph 2 before the call, so this also shows that success with nothing
    // to send clears it.
    EXPECT_TRUE(ch.empty());
    EXPECT_FALSE(BuildScalableChar(&tt, 0, 3, 3, &ch));   // beyond numGlyphs
}

TEST(Pcl5TextFontFile, MalformedFontsFailWithoutReadingOutside) {
    using Mut = void (*)(std::map<std::string, std::vector<uint8_t>>&);
    // Each mutation breaks one field of an otherwise sound font. Decreasing loca entries 7 and 1
    // put glyph 1 from byte 14 to byte 2; the composite flags ask for word arguments, a 2x2 matrix
    // and a further component, 16 bytes from offset 10 in a glyph of only 16 bytes.
    struct Case {
        const char* name;
        Mut mutate;
    } cases[] = {
        {"cmap subtable offset past the table", [](auto& t) { Put32(t["cmap"], 8, 0x7FFFFFF0); }},
        {"format 4 segment count past the subtable", [](auto& t) { Put16(t["cmap"], 12 + 6, 0x7FFE); }},
        {"loca shorter than numGlyphs", [](auto& t) { t["loca"].resize(2); }},
        {"loca offsets past glyf", [](auto& t) { Put16(t["loca"], 4, 0x7FFF); }},
        {"loca offsets decreasing", [](auto& t) { Put16(t["loca"], 2, 7); Put16(t["loca"], 4, 1); }},
        {"composite refers to itself", [](auto& t) { Put16(t["glyf"], 12, 1); }},
        {"composite flags run past the glyph", [](auto& t) { Put16(t["glyf"], 10, 0x0001 | 0x0080 | 0x0020); }},
        {"hhea without metrics", [](auto& t) { Put16(t["hhea"], 34, 0); }},
    };
    for (const Case& c : cases) {
        auto t = SmallFont(3, 10);
        c.mutate(t);
        std::vector<uint8_t> f = BuildSfnt(t);
        TTFILE tt;
        // The mutated tables still fit the file and their directory is sound, so opening must
        // succeed; the damage is for the calls below to find.
        ASSERT_TRUE(TTOpenFace(&tt, f.data(), DWORD(f.size()), 0)) << c.name;
        std::vector<BYTE> h, ch;
        std::vector<WORD> comps;
        TTHEADERINFO hi = Info();
        BOOL header = BuildScalableFontHeader(&tt, &hi, &h, nullptr, nullptr);
        // Evaluation stops at the first failure. The check at the end asks only that the header or
        // one of these three steps fails, not which one.
        BOOL chars = BuildScalableChar(&tt, 0, 3, 1, &ch) && BuildScalableChar(&tt, 0, 3, 2, &ch) &&
                     TTCompositeComponents(&tt, 0, 3, 1, &comps);
        DWORD off = 0, cb = 0;
        TTENCODING enc{};
        if (TTFindTable(&tt, TT_TAG('c', 'm', 'a', 'p'), &off, &cb)) GetEncodingTableAndFormat(f.data() + off, cb, &enc, nullptr);
        // The result is ignored, as is that of the width query below: the calls need only return.
        // The encoding is zeroed first so that it is defined even if no subtable was accepted.
        GetGlyphIndex(&enc, 'A');
        WORD w = 0;
        GetCtrlCharWidth(&tt, &w, 5);
        if (std::string(c.name) == "hhea without metrics") {
            EXPECT_TRUE(header) << c.name;   // the pitch falls back to the average width
            EXPECT_EQ(U16(std::string(h.begin(), h.end()), 16), 1000);
        } else {
            EXPECT_FALSE(header && chars) << c.name;
        }
    }
    // Directories that do not fit the file.
    std::vector<uint8_t> f = BuildSfnt(SmallFont(3, 10));
    TTFILE tt;
    // Seven directory entries need 12 + 7 * 16 = 124 bytes, so a length of 20 cuts the directory
    // inside its first entry.
    EXPECT_FALSE(TTOpenFace(&tt, f.data(), 20, 0));
    std::vector<uint8_t> g = f;
    Put32(g, 12 + 8, uint32_t(g.size()));   // first table starts at the end...
    Put32(g, 12 + 12, 16);                  // ...and runs past it
    EXPECT_FALSE(TTOpenFace(&tt, g.data(), DWORD(g.size()), 0));
    std::vector<uint8_t> ttc = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 3, 0, 0, 0, 24};
    EXPECT_FALSE(TTOpenFace(&tt, ttc.data(), DWORD(ttc.size()), 0));   // three faces, one offset
}

// The high byte of the first segment reaches single bytes into U+F0xx only
// in subtables that are not Unicode: a Unicode font without Latin letters
// maps "A" to nothing, not to U+3041.
TEST(Pcl5TextFontFile, HighByteRuleOnlyOutsideUnicode) {
    // Encoding 1 of platform 3 is Unicode, encoding 0 is symbol. For symbol, 0x41 takes the high
    // byte 0x30 of the first segment and becomes 0x3041, glyph 0x3041 + 10 - 0x3040 = 11; for
    // Unicode it must stay unmapped.
    for (WORD encoding : {WORD(1), WORD(0)}) {
        std::vector<uint8_t> cmap = {0, 0, 0, 1, 0, 3, 0, uint8_t(encoding), 0, 0, 0, 12};
        const std::vector<uint16_t> sub = {4,      32,     0, 4, 4, 1, 0,    // format, length, language, segCountX2, ...
                                           0x3045, 0xFFFF, 0,                // endCode, pad
                                           0x3040, 0xFFFF,                   // startCode
                                           uint16_t(10 - 0x3040), 1,         // idDelta: U+3040 is glyph 10
                                           0,      0};                       // idRangeOffset
        for (uint16_t w : sub) {
            cmap.push_back(uint8_t(w >> 8));
            cmap.push_back(uint8_t(w));
        }
        TTENCODING enc;
        BOOL uni = FALSE;
        ASSERT_EQ(GetEncodingTableAndFormat(cmap.data(), DWORD(cmap.size()), &enc, &uni), 4);
        EXPECT_EQ(uni, encoding == 1);
        EXPECT_EQ(GetGlyphIndex(&enc, 0x3041), 11);
        EXPECT_EQ(GetGlyphIndex(&enc, 0x41), encoding == 1 ? 0 : 11) << encoding;
    }
}

TEST(Pcl5TextFontFile, GlyphIndicesMatchFreeType) {
    std::vector<uint8_t> file = ReadFile(kSans);
    TTFILE tt;
    ASSERT_TRUE(TTOpenFace(&tt, file.data(), DWORD(file.size()), 0));
    DWORD off = 0, cb = 0;
    ASSERT_TRUE(TTFindTable(&tt, TT_TAG('c', 'm', 'a', 'p'), &off, &cb));
    TTENCODING enc;
    BOOL uni = FALSE;
    ASSERT_EQ(GetEncodingTableAndFormat(file.data() + off, cb, &enc, &uni), 4);
    EXPECT_TRUE(uni);
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face;
    // FreeType reads the caller's buffer without copying it, so the file vector has to outlive the
    // face.
    ASSERT_EQ(FT_New_Memory_Face(lib, file.data(), FT_Long(file.size()), 0, &face), 0);
    // Characters the font lacks are compared too: FreeType answers 0 for them, and GetGlyphIndex
    // has to do the same.
    for (WORD c : {WORD(' '), WORD('A'), WORD('z'), WORD(0xC4), WORD(0xE9), WORD(0x20AC), WORD(0x263A), WORD(0xFB01),
                   WORD(0xFFFD), WORD(0x4E2D)})
        EXPECT_EQ(GetGlyphIndex(&enc, c), FT_Get_Char_Index(face, c)) << c;
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

TEST(Pcl5TextFontFile, CollectionFacesAreFoundThroughTheOffsetTable) {
    // A three-face collection made by fontTools: face 2 is not at byte 20.
    std::string dir = "/tmp/pcl5text_ttc_" + std::to_string(getpid());
    std::string out;
    std::string script =
        "import os\nfrom fontTools.ttLib import TTFont, TTCollection\n"
        "os.makedirs('" + dir + "', exist_ok=True)\n"
        "c = TTCollection()\n"
        "for n in ['DejaVuSansMono.ttf', 'DejaVuSansMono-Bold.ttf', 'DejaVuSerif.ttf']:\n"
        "    c.fonts.append(TTFont('/usr/share/fonts/truetype/dejavu/' + n))\n"
        "c.save('" + dir + "/three.ttc', shareTables=False)\n";
    ASSERT_EQ(RunPython(script, &out), 0) << out;
    std::vector<uint8_t> ttc = ReadFile(dir + "/three.ttc");
    ASSERT_EQ(TTFaceCount(ttc.data(), DWORD(ttc.size())), 3u);
    std::vector<uint8_t> serif = ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
    TTFILE a, b;
    ASSERT_TRUE(TTOpenFace(&a, ttc.data(), DWORD(ttc.size()), 2));
    // The header of a two-face collection ends at 12 + 2 * 4 = 20; with three offsets it ends at
    // 24, so a fixed offset of 20 would land inside the offset table.
    EXPECT_NE(a.offDir, 20u);
    ASSERT_TRUE(TTOpenFaceByName(&b, ttc.data(), DWORD(ttc.size()), u"DejaVu Serif", u"Book"));
    EXPECT_EQ(a.offDir, b.offDir);
    TTFILE s;
    ASSERT_TRUE(TTOpenFace(&s, serif.data(), DWORD(serif.size()), 0));
    // The face's tables are those of the font it was made from.
    for (const char* tag : {"hmtx", "glyf", "cmap", "maxp"}) {
        DWORD t = TT_TAG(tag[0], tag[1], tag[2], tag[3]), o1, c1, o2, c2;
        ASSERT_TRUE(TTFindTable(&a, t, &o1, &c1));
        ASSERT_TRUE(TTFindTable(&s, t, &o2, &c2));
        ASSERT_EQ(c1, c2);
        // Table offsets in a collection count from the start of the file, not of the face, so they
        // are applied to the whole buffer.
        EXPECT_EQ(0, std::memcmp(ttc.data() + o1, serif.data() + o2, c1)) << tag;
    }
    std::vector<BYTE> h1, h2;
    TTHEADERINFO hi = Info();
    ASSERT_TRUE(BuildScalableFontHeader(&a, &hi, &h1, nullptr, nullptr));
    ASSERT_TRUE(BuildScalableFontHeader(&s, &hi, &h2, nullptr, nullptr));
    // The same download but for "head", which fontTools rewrites when saving.
    ASSERT_EQ(h1.size(), h2.size());
    EXPECT_TRUE(std::equal(h1.begin(), h1.begin() + 72, h2.begin()));
    auto t1 = GtTables(h1), t2 = GtTables(h2);
    ASSERT_EQ(t1.size(), 7u);
    for (auto& [tag, data] : t1)
        if (tag != "head") EXPECT_EQ(data, t2[tag]) << tag;
    std::system(("rm -rf " + dir).c_str());

    // WenQuanYi: the second face by its names; its metrics are too large for a
    // format 15 header, so the header is refused (the text goes as bitmaps).
    std::vector<uint8_t> wqy = ReadFile(kWqy);
    ASSERT_FALSE(wqy.empty());
    TTFILE w;
    ASSERT_TRUE(TTOpenFaceByName(&w, wqy.data(), DWORD(wqy.size()), u"WenQuanYi Micro Hei Mono", nullptr));
    // Face offsets start at byte 12 with four bytes each, so the second face's is at 16.
    EXPECT_EQ(w.offDir, TTReadU32(wqy.data(), DWORD(wqy.size()), 16));
    std::vector<BYTE> hw;
    EXPECT_FALSE(BuildScalableFontHeader(&w, &hi, &hw, nullptr, nullptr));
}

TEST(Pcl5TextFontFile, BitmapCharacterBlocksHoldWholeRows) {
    std::vector<BYTE> rows(300 * 200);
    // Neighbouring rows differ, as 200 * 7 leaves 120 modulo 256, so rows put together in the
    // wrong order show up in the comparison.
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = BYTE(i * 7);
    BYTE d[16] = {4, 0, 14, 1};
    std::vector<std::vector<BYTE>> blocks;
    ASSERT_TRUE(BuildBitmapCharBlocks(d, rows.data(), 200, 300, &blocks));
    // A block ends at a row boundary below the 32767 bytes a PCL command can count: 16 + 163 * 200
    // = 32616 fits, one row more would be 32816. The other 137 rows follow behind a two-byte
    // prefix, whose second byte, 1, marks a continuation.
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].size(), 16u + 163 * 200);
    EXPECT_EQ(blocks[1].size(), 2u + 137 * 200);
    EXPECT_EQ(blocks[1][0], 4);
    EXPECT_EQ(blocks[1][1], 1);
    std::vector<BYTE> back(blocks[0].begin() + 16, blocks[0].end());
    back.insert(back.end(), blocks[1].begin() + 2, blocks[1].end());
    EXPECT_EQ(back, rows);
    // A row that cannot fit one block is refused.
    std::vector<BYTE> wide(40000);
    EXPECT_FALSE(BuildBitmapCharBlocks(d, wide.data(), 40000, 1, &blocks));
    // An empty glyph is the descriptor alone.
    ASSERT_TRUE(BuildBitmapCharBlocks(d, nullptr, 1, 0, &blocks));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].size(), 16u);
}

}  // namespace
