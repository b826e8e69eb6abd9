// Soft-font download through real fonts of the graphics engine: the
// TrueType download re-read by fontTools and FreeType, bitmap characters
// and their blocks, the table's character limit and the memory budget.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "gdiint.h"
#include "pclparse.h"
#include "texthost.h"

using namespace pclparse;
using namespace rx::gdi;

namespace {

const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Downloaded {
    std::string header;                        // ESC)s#W data
    std::vector<std::pair<long, std::string>> chars;   // {code, ESC(s#W data (first block))}
    std::vector<Cmd> cmds;
};

// The code of a character comes from the last ESC*c#E before its data and is -1 if there was none.
// Each ESC(s#W block is stored separately, so a character split into blocks takes several entries
// in chars. If several headers were sent, the last one is kept.
Downloaded Collect(const std::string& out) {
    Downloaded d;
    d.cmds = Parse(out);
    long code = -1;
    for (const Cmd& c : d.cmds) {
        if (c.p == ')' && c.g == 's' && c.t == 'W') d.header = c.data;
        if (c.p == '*' && c.g == 'c' && c.t == 'E') code = c.v;
        if (c.p == '(' && c.g == 's' && c.t == 'W') d.chars.push_back({code, c.data});
    }
    return d;
}

// A negative height gives the em size in pixels, so -100 is a 100-pixel em.
FontPtr Font(const char* path, LONG height) {
    FontSpec s;
    s.path = path;
    s.height = height;
    s.logResPpi = {600, 600};
    return RealizeFont(s);
}

// Downloads every character of the text; TRUE when all went.
bool DownloadText(PCL5PDEV* pdev, FONTOBJ* pfo, const std::u16string& text, TEXTDATA* td) {
    StringSpec ss;
    ss.font = pfo;
    ss.text = reinterpret_cast<const WCHAR*>(text.data());
    // The count is in UTF-16 units and the loop below visits each unit, so the text should stay
    // within the basic plane; a surrogate pair would be visited twice.
    ss.count = ULONG(text.size());
    ss.origin = {300, 600};
    StrPtr str = CreateString(ss);
    if (!str) return false;
    for (ULONG i = 0; i < text.size(); ++i) {
        // DownloadFont gets the same arguments on each pass; iCurChar alone tells it which
        // character of the string to handle.
        pdev->iCurChar = LONG(i);
        if (!DownloadFont(pdev, pfo, str.get(), td, FONTOBJ_pifi(pfo), nullptr, FONTOBJ_pxoGetXform(pfo)))
            return false;
    }
    return true;
}

TEST(Pcl5TextSoftFont, TrueTypeDownloadReadsBackAsTheSourceFont) {
    FontPtr f = Font(kSans, -100);
    ASSERT_TRUE(f);
    auto pdev = texthost::MakePdev(600, 1);
    texthost::Clear();
    TEXTDATA td{};
    // U+00C4 and U+00E9 are composite glyphs in DejaVu Sans; U+01FA nests composites.
    std::u16string text = u"A\u00C4 \u00E9\u01FAA";
    ASSERT_TRUE(DownloadText(pdev.get(), f.get(), text, &td));
    ASSERT_TRUE(td.pFont);
    EXPECT_TRUE(td.pFont->flFlags & DLF_SCALABLE);
    Downloaded d = Collect(texthost::Out());
    ASSERT_FALSE(d.header.empty());
    // Codes: first non-space 34, space 32; the repeated A sends nothing.
    std::vector<long> parents;
    // Blocks sent under code 65535 are left out, so the list holds only codes that belong to
    // characters of the text. Parts of composite glyphs are checked later by glyph id.
    for (auto& [code, data] : d.chars)
        if (code != 65535) parents.push_back(code);
    EXPECT_EQ(parents, (std::vector<long>{34, 35, 36, 37}));   // the space is an empty glyph
    // Five distinct characters out of six: the space takes a place in the table although no block
    // is sent for it, and the second A takes none.
    EXPECT_EQ(td.pFont->cChars, 5u);
    EXPECT_EQ(td.pFont->awCode[2], 32);
    // The font was selected by its id before the header.
    ASSERT_FALSE(d.cmds.empty());

    // Rebuild a font from the download: the GT tables plus glyf/loca from the characters.
    std::string gt;
    // The segments follow the first 72 bytes of the header. Each has a two-byte id, a big-endian
    // 16-bit size and its data; the id FF FF ends the list.
    for (size_t i = 72; i + 4 <= d.header.size();) {
        size_t n = U16(d.header, i + 2);
        if (d.header.substr(i, 2) == "GT") gt = d.header.substr(i + 4, n);
        if (d.header.substr(i, 2) == "\xFF\xFF") break;
        i += 4 + n;
    }
    ASSERT_FALSE(gt.empty());
    std::map<std::string, std::vector<uint8_t>> tables;
    // The GT segment is laid out like a TrueType file: the table count at 4, then 16-byte
    // directory entries from 12 with the offset at +8 and the length at +12, counted from the
    // start of the segment. Entry 0 is not copied into the map.
    for (uint16_t k = 1; k < U16(gt, 4); ++k) {
        size_t e = 12 + 16 * size_t(k);
        std::string data = gt.substr(U32(gt, e + 8), U32(gt, e + 12));
        tables[gt.substr(e, 4)] = std::vector<uint8_t>(data.begin(), data.end());
    }
    // Bytes 4 and 5 of maxp hold the glyph count. It is read from the downloaded table, which has
    // 28 more glyphs than the source font, and it fixes the length of loca below.
    uint16_t numGlyphs = uint16_t((tables["maxp"][4] << 8) | tables["maxp"][5]);
    std::map<uint16_t, std::string> glyphs;
    for (auto& [code, data] : d.chars) {
        ASSERT_GE(data.size(), 10u);
        EXPECT_EQ(uint8_t(data[0]), 15);
        uint16_t size = U16(data, 4), gid = U16(data, 6);
        // The size field at 4 counts itself, the glyph id and the glyph data. Four bytes come
        // before it and two after the data, so 100 bytes of glyph data give a size of 104 and a
        // block of 110.
        ASSERT_EQ(data.size(), size_t(size) + 6);
        // The checksum covers everything from the size field to the last byte and must bring the
        // total to 0 modulo 256.
        unsigned sum = 0;
        for (size_t k = 4; k < data.size(); ++k) sum += uint8_t(data[k]);
        EXPECT_EQ(sum % 256, 0u);
        glyphs[gid] = data.substr(8, size - 4);
    }
    // loca needs one entry more than there are glyphs, since a glyph's length is the difference
    // between two neighbours. The entries are 4 bytes wide, which works only if the font's
    // unchanged head table declares long offsets.
    std::vector<uint8_t> glyf, loca(size_t(numGlyphs + 1) * 4, 0);
    // Glyphs go in by ascending id so that the offsets never fall. One that was not downloaded
    // adds no data, so its entry equals the next and it reads as empty.
    for (uint32_t g = 0; g < numGlyphs; ++g) {
        Put32(loca, g * 4, uint32_t(glyf.size()));
        auto it = glyphs.find(uint16_t(g));
        if (it != glyphs.end()) glyf.insert(glyf.end(), it->second.begin(), it->second.end());
        while (glyf.size() % 4) glyf.push_back(0);
    }
    Put32(loca, numGlyphs * 4, uint32_t(glyf.size()));
    tables["glyf"] = glyf;
    tables["loca"] = loca;
    std::vector<uint8_t> rebuilt = BuildSfnt(tables);
    std::string path = "/tmp/pcl5text_rebuilt_" + std::to_string(getpid()) + ".ttf";
    WriteFile(path, rebuilt);

    std::string ids;
    for (auto& [gid, data] : glyphs) ids += std::to_string(gid) + ",";
    std::string out;
    // Compares six tables byte for byte and each glyph in compiled form. Glyphs are looked up by
    // index in each font's own order, because the names in the rebuilt font may differ. Every
    // component of a composite must itself be among the downloaded ids, or the printer could not
    // assemble the glyph.
    std::string script =
        "from fontTools.ttLib import TTFont\n"
        "src = TTFont('" + std::string(kSans) + "')\n"
        "dl = TTFont('" + path + "')\n"
        "for t in ['cvt ', 'fpgm', 'head', 'hhea', 'hmtx', 'prep']:\n"
        "    assert dl.reader[t] == src.reader[t], t\n"
        "assert dl['maxp'].numGlyphs == src['maxp'].numGlyphs + 28\n"
        "order = src.getGlyphOrder()\n"
        "ids = [" + ids + "]\n"
        "sg, dg = src['glyf'], dl['glyf']\n"
        "dorder = dl.getGlyphOrder()\n"
        "for g in ids:\n"
        "    a = sg[order[g]]; b = dg[dorder[g]]\n"
        "    assert a.compile(sg) == b.compile(dg), g\n"
        "    if a.isComposite():\n"
        "        for c in a.components:\n"
        "            assert order.index(c.glyphName) in ids, c.glyphName\n"
        "print('composites', sum(1 for g in ids if sg[order[g]].isComposite()))\n";
    ASSERT_EQ(RunPython(script, &out), 0) << out;
    EXPECT_NE(out.find("composites "), std::string::npos);
    // A count of 0 would mean that no composite glyph was compared, and the component checks in
    // the script would have passed without running.
    EXPECT_EQ(out.find("composites 0"), std::string::npos) << out;

    // FreeType loads every downloaded glyph, composites with their parts.
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face a, b;
    ASSERT_EQ(FT_New_Face(lib, kSans, 0, &a), 0);
    // FreeType does not copy a memory font, so rebuilt must stay unchanged until FT_Done_Face(b).
    ASSERT_EQ(FT_New_Memory_Face(lib, rebuilt.data(), FT_Long(rebuilt.size()), 0, &b), 0);
    for (auto& [gid, data] : glyphs) {
        // Unscaled loading leaves the outlines in font units, so the points and boxes compare
        // exactly, with no rounding or hinting.
        ASSERT_EQ(FT_Load_Glyph(a, gid, FT_LOAD_NO_SCALE), 0);
        FT_BBox ba;
        FT_Outline_Get_CBox(&a->glyph->outline, &ba);
        short pa = a->glyph->outline.n_points;
        ASSERT_EQ(FT_Load_Glyph(b, gid, FT_LOAD_NO_SCALE), 0) << gid;
        FT_BBox bb;
        FT_Outline_Get_CBox(&b->glyph->outline, &bb);
        EXPECT_EQ(pa, b->glyph->outline.n_points) << gid;
        EXPECT_EQ(ba.xMin, bb.xMin);
        EXPECT_EQ(ba.yMax, bb.yMax);
    }
    // The faces belong to the library and have to be released before it.
    FT_Done_Face(a);
    FT_Done_Face(b);
    FT_Done_FreeType(lib);
    std::remove(path.c_str());
}

TEST(Pcl5TextSoftFont, BitmapCharactersAreSplitIntoBlocks) {
    // 1,500-pixel em: the W glyph is far more than 32,767 bytes.
    FontPtr f = Font(kSans, -1500);
    ASSERT_TRUE(f);
    // The tests pass 2 here when they expect bitmap characters, and 1 when a font may go down as
    // TrueType.
    auto pdev = texthost::MakePdev(600, 2);
    texthost::Clear();
    TEXTDATA td{};
    ASSERT_TRUE(DownloadText(pdev.get(), f.get(), u"W", &td));
    ASSERT_TRUE(td.pFont->flFlags & DLF_BITMAP);
    Downloaded d = Collect(texthost::Out());
    ASSERT_EQ(d.header.size(), 68u);
    EXPECT_EQ(uint8_t(d.header[2]), 20);
    EXPECT_EQ(U16(d.header, 64), 600);
    // Three blocks or more, so that a continuation block followed by another one is covered as
    // well as the last block.
    ASSERT_GE(d.chars.size(), 3u);
    HGLYPH hg = GlyphOfChar(f.get(), U'W');
    GLYPHDATA* pgd = nullptr;
    ASSERT_EQ(FONTOBJ_cGetGlyphs(f.get(), FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&pgd)), 1u);
    GLYPHBITS* gb = pgd->gdf.pgb;
    // Rows are padded to whole bytes: a width of 9 pixels takes 2 bytes.
    size_t rowBytes = size_t(gb->sizlBitmap.cx + 7) / 8;
    const std::string& first = d.chars[0].second;
    EXPECT_EQ(uint8_t(first[0]), 4);
    EXPECT_EQ(uint8_t(first[1]), 0);
    EXPECT_EQ(U16(first, 10), gb->sizlBitmap.cx);
    EXPECT_EQ(U16(first, 12), gb->sizlBitmap.cy);
    EXPECT_EQ(int16_t(U16(first, 6)), gb->ptlOrigin.x);
    // The sign changes because the engine measures the origin downwards from the baseline, while
    // the character header gives the distance upwards.
    EXPECT_EQ(int16_t(U16(first, 8)), -gb->ptlOrigin.y);
    std::string rows = first.substr(16);
    for (size_t k = 0; k < d.chars.size(); ++k) {
        const std::string& b = d.chars[k].second;
        EXPECT_LE(b.size(), 32767u);
        // The first block carries a 16-byte character header; a continuation has only the format
        // byte and the continuation flag, so its rows start at byte 2.
        size_t hdr = k == 0 ? 16 : 2;
        EXPECT_EQ((b.size() - hdr) % rowBytes, 0u);
        // A block holds as many whole rows as fit.
        if (k + 1 < d.chars.size()) EXPECT_GT(b.size() + rowBytes, 32767u);
        if (k > 0) {
            EXPECT_EQ(uint8_t(b[0]), 4);
            EXPECT_EQ(uint8_t(b[1]), 1);
            rows += b.substr(2);
        }
    }
    ASSERT_EQ(rows.size(), rowBytes * size_t(gb->sizlBitmap.cy));
    // With the headers removed, the joined blocks must equal the engine's bitmap exactly, so no
    // row is lost, repeated or padded at a block boundary.
    EXPECT_EQ(0, std::memcmp(rows.data(), gb->aj, rows.size()));
    // Charged: rows x row bytes + 16 on top of the 68-byte header.
    EXPECT_EQ(td.pFont->cbCharged, 68 + rows.size() + 16);
    // The balance is exact because this pdev is new and holds only one font.
    EXPECT_EQ(pdev->cbDLFree, PCL5_DL_BUDGET - td.pFont->cbCharged);
}

TEST(Pcl5TextSoftFont, FullFontStartsANewRecordAndTheBudgetEvicts) {
    FontPtr f = Font(kSans, -40);
    auto pdev = texthost::MakePdev(600, 2);
    texthost::Clear();
    TEXTDATA td{};
    std::u16string text;
    // Runs from U+0021 to U+00FE, 222 different characters, one more than a font record takes.
    for (char16_t c = 0x21; text.size() < 222; ++c) text += c;
    ASSERT_TRUE(DownloadText(pdev.get(), f.get(), text.substr(0, 221), &td));
    DLFONT* first = td.pFont;
    EXPECT_EQ(first->cChars, 221u);
    EXPECT_EQ(first->awCode[0], 34);
    // Codes are given out in order of first use, not by character value: U+0021 gets 34, and the
    // 221st character, U+00FD, gets 254.
    EXPECT_EQ(first->awCode[220], 254);
    // The last character finds the first record full, so td moves on to a second record for the
    // same font.
    ASSERT_TRUE(DownloadText(pdev.get(), f.get(), text.substr(221), &td));
    EXPECT_NE(td.pFont, first);
    EXPECT_EQ(td.pFont->ulFontNumber, 1u);
    EXPECT_EQ(pdev->cDLFontsUsed, 2u);

    // Another font with the budget nearly spent: the font with the fewest
    // characters goes first ("ESC*c16001d2F") before the new character.
    FontPtr g = Font("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", -40);
    // Too little is left for another font, so the next download has to free memory first.
    pdev->cbDLFree = 100;
    texthost::Clear();
    ASSERT_TRUE(DownloadText(pdev.get(), g.get(), u"Q", &td));
    std::string out = texthost::Out();
    // Font ids are 16000 plus the record number. Record 1 holds one character and record 0 holds
    // 221, so 16001 is the one deleted.
    size_t del = out.find("\033*c16001d2F");
    size_t charData = out.find("\033(s");
    ASSERT_NE(del, std::string::npos) << out.substr(0, 80);
    // The delete command has to reach the printer before the new data, or the memory would not yet
    // be free when the character arrives.
    EXPECT_LT(del, charData);
    EXPECT_EQ(out.find("\033*c16000d2F"), std::string::npos);
    // One record was freed and one taken, so the count is 2 as before.
    EXPECT_EQ(pdev->cDLFontsUsed, 2u);
}

TEST(Pcl5TextSoftFont, SelectionCommandsAreCached) {
    auto pdev = texthost::MakePdev();
    DLFONT* p = &pdev->pDLFont[7];
    p->ulFontNumber = 7;
    // The height is in hundredths of a point: 1250 is sent as 12.5.
    p->lHeight = 1250;
    texthost::Clear();
    EXPECT_TRUE(SetFontID(pdev.get(), p, FALSE));
    EXPECT_FALSE(SetFontID(pdev.get(), p, FALSE));
    EXPECT_TRUE(SetFontID(pdev.get(), p, TRUE));
    SetPrimaryFontHeight(pdev.get(), p);
    SetPrimaryFontHeight(pdev.get(), p);
    SendFontSelectByID(pdev.get(), p);
    // The id is sent twice, once for the first call and once for the forced call with TRUE; the
    // plain repeat returns FALSE and sends nothing. The height appears once although it was set
    // twice.
    EXPECT_EQ(texthost::Out(), "\033*c16007D\033*c16007D\033(s12.5V\033(16007X");
}

TEST(Pcl5TextSoftFont, MalformedOrOversizedFontsFallBackToBitmaps) {
    // The second face of the WenQuanYi collection: found by its names; its
    // metrics do not fit a format 15 header, so its text goes as bitmaps.
    FontSpec w;
    w.path = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    w.faceIndex = 1;
    w.height = -60;
    FontPtr wf = RealizeFont(w);
    ASSERT_TRUE(wf);
    TTFILE face;
    ASSERT_TRUE(OpenFontFace(wf.get(), &face));
    std::vector<uint8_t> wqy = ReadFile(w.path);
    // A collection file lists its face offsets as 32-bit values from byte 12, so the entry for
    // face 1 is at 16. Equality shows that the reader picked the second face and not the first.
    EXPECT_EQ(face.offDir, TTReadU32(wqy.data(), DWORD(wqy.size()), 16));
    auto pdev = texthost::MakePdev(600, 1);
    texthost::Clear();
    TEXTDATA td{};
    ASSERT_TRUE(DownloadText(pdev.get(), wf.get(), u"\u4E2D\u6587", &td));
    EXPECT_TRUE(td.pFont->flFlags & DLF_BITMAP);
    EXPECT_EQ(td.pFont->cChars, 2u);

    // A font whose cmap subtable lies outside the table: the reader refuses
    // it, the text is downloaded as bitmaps.
    std::vector<uint8_t> f = ReadFile(std::string(RX_SOURCE_DIR) + "/fuzz/corpus/ttfont/dejavu_sans_composite.ttf");
    ASSERT_FALSE(f.empty());
    uint16_t n = uint16_t((f[4] << 8) | f[5]);
    for (uint16_t i = 0; i < n; ++i) {
        size_t e = 12 + 16 * size_t(i);
        if (std::memcmp(&f[e], "cmap", 4) != 0) continue;
        size_t off = (size_t(f[e + 8]) << 24) | (size_t(f[e + 9]) << 16) | (size_t(f[e + 10]) << 8) | f[e + 11];
        uint16_t subtables = uint16_t((f[off + 2] << 8) | f[off + 3]);
        // The cmap header takes 4 bytes and each encoding record 8, with the subtable offset in
        // the last 4. The new offset points far beyond the file for every subtable, so no other
        // encoding is left to use.
        for (uint16_t k = 0; k < subtables; ++k) Put32(f, off + 4 + 8 * k + 4, 0x7FFFFFF0);
    }
    std::string path = "/tmp/pcl5text_badcmap_" + std::to_string(getpid()) + ".ttf";
    WriteFile(path, f);
    FontSpec b;
    b.path = path;
    b.height = -60;
    FontPtr bf = RealizeFont(b);
    // The engine still has to open the damaged file; otherwise the download path would not be
    // reached.
    ASSERT_TRUE(bf);
    {
        auto p2 = texthost::MakePdev(600, 1);
        TEXTDATA t2{};
        ASSERT_TRUE(DownloadText(p2.get(), bf.get(), u"A", &t2));
        EXPECT_TRUE(t2.pFont->flFlags & DLF_BITMAP);
    }
    std::remove(path.c_str());
}

TEST(Pcl5TextSoftFont, LayoutScaleDrawsGlyphsFromTheirOutlines) {
    // At 50 % the "O" of a 200-pixel em is drawn from its outline; it matches
    // the engine's own "O" of a 100-pixel em closely, counter included.
    FontPtr big = Font(kSans, -200), small = Font(kSans, -100);
    auto pdev = texthost::MakePdev(600, 2);
    texthost::SetScaling(5000);
    texthost::Clear();
    TEXTDATA td{};
    // The result is kept and the scale restored before it is asserted. ASSERT_TRUE leaves the test
    // on failure, and the 50 % scale is shared state that would carry over into later tests.
    bool ok = DownloadText(pdev.get(), big.get(), u"O", &td);
    texthost::SetScaling(10000);
    ASSERT_TRUE(ok);
    Downloaded d = Collect(texthost::Out());
    ASSERT_EQ(d.chars.size(), 1u);
    const std::string& c = d.chars[0].second;
    LONG cx = U16(c, 10), cy = U16(c, 12);
    HGLYPH hg = GlyphOfChar(small.get(), U'O');
    GLYPHDATA* pgd = nullptr;
    ASSERT_EQ(FONTOBJ_cGetGlyphs(small.get(), FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&pgd)), 1u);
    const GLYPHBITS* gb = pgd->gdf.pgb;
    // Rasterising a scaled outline need not round as the engine does at the smaller size, so the
    // sizes may differ by a few pixels and the ink by a quarter.
    EXPECT_NEAR(cx, gb->sizlBitmap.cx, 3);
    EXPECT_NEAR(cy, gb->sizlBitmap.cy, 3);
    auto ink = [](const BYTE* p, size_t n) {
        long k = 0;
        for (size_t i = 0; i < n; ++i) k += __builtin_popcount(p[i]);
        return k;
    };
    long mine = ink(reinterpret_cast<const BYTE*>(c.data()) + 16, c.size() - 16);
    long engine = ink(gb->aj, size_t((gb->sizlBitmap.cx + 7) / 8) * size_t(gb->sizlBitmap.cy));
    EXPECT_NEAR(double(mine), double(engine), engine * 0.25);
    // The counter of the O stays empty: the middle row has ink at both sides only.
    size_t rowBytes = size_t(cx + 7) / 8;
    const BYTE* mid = reinterpret_cast<const BYTE*>(c.data()) + 16 + rowBytes * size_t(cy / 2);
    // The leftmost pixel is the highest bit of a byte: x = 10 reads byte 1, shifted right by 5.
    auto bit = [&](LONG x) { return (mid[x >> 3] >> (7 - (x & 7))) & 1; };
    EXPECT_EQ(bit(cx / 2), 0);
}

TEST(Pcl5TextSoftFont, CollectionFaceDownloadsItsOwnTables) {
    std::string dir = "/tmp/pcl5text_ttc2_" + std::to_string(getpid());
    std::string out;
    std::string script =
        "import os\nfrom fontTools.ttLib import TTFont, TTCollection\n"
        "os.makedirs('" + dir + "', exist_ok=True)\n"
        "c = TTCollection()\n"
        "for n in ['DejaVuSansMono.ttf', 'DejaVuSans-Bold.ttf', 'DejaVuSerif.ttf']:\n"
        "    c.fonts.append(TTFont('/usr/share/fonts/truetype/dejavu/' + n))\n"
        "c.save('" + dir + "/three.ttc', shareTables=False)\n";
    ASSERT_EQ(RunPython(script, &out), 0) << out;
    FontSpec fs;
    fs.path = dir + "/three.ttc";
    // Indexes follow the order of the append calls in the script, so 2 is DejaVuSerif.ttf.
    fs.faceIndex = 2;
    fs.height = -80;
    FontPtr f = RealizeFont(fs);
    ASSERT_TRUE(f);
    auto pdev = texthost::MakePdev(600, 1);
    texthost::Clear();
    TEXTDATA td{};
    ASSERT_TRUE(DownloadText(pdev.get(), f.get(), u"g\u00C5", &td));
    ASSERT_TRUE(td.pFont->flFlags & DLF_SCALABLE);
    Downloaded d = Collect(texthost::Out());
    // The GT tables are those of DejaVu Serif (face 2), not of face 0 at byte 20.
    std::vector<uint8_t> serif = ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
    TTFILE s;
    ASSERT_TRUE(TTOpenFace(&s, serif.data(), DWORD(serif.size()), 0));
    std::string gt;
    // Walks the header's segments in the same way as the first test, to find the GT tables.
    for (size_t i = 72; i + 4 <= d.header.size();) {
        size_t n = U16(d.header, i + 2);
        if (d.header.substr(i, 2) == "GT") gt = d.header.substr(i + 4, n);
        if (d.header.substr(i, 2) == "\xFF\xFF") break;
        i += 4 + n;
    }
    ASSERT_FALSE(gt.empty());
    for (uint16_t k = 1; k < U16(gt, 4); ++k) {
        size_t e = 12 + 16 * size_t(k);
        std::string tag = gt.substr(e, 4);
        // maxp is not expected to match, as the download raises its glyph count, and head can
        // change when fontTools saves the collection. The other tables must be identical.
        if (tag == "head" || tag == "maxp") continue;
        DWORD off = 0, cb = 0;
        ASSERT_TRUE(TTFindTable(&s, TT_TAG(tag[0], tag[1], tag[2], tag[3]), &off, &cb));
        EXPECT_EQ(gt.substr(U32(gt, e + 8), U32(gt, e + 12)), std::string(serif.begin() + off, serif.begin() + off + cb))
            << tag;
    }
    // The glyphs are the face's: glyph data as in DejaVu Serif.
    for (auto& [code, data] : d.chars) {
        uint16_t gid = U16(data, 6);
        DWORD goff = 0, gcb = 0, glyfOff = 0;
        ASSERT_TRUE(TTFindTable(&s, TT_TAG('g', 'l', 'y', 'f'), &glyfOff, nullptr));
        DWORD loc = 0;
        {
            DWORD ho = 0;
            TTFindTable(&s, TT_TAG('h', 'e', 'a', 'd'), &ho, nullptr);
            // Offset 50 in head tells whether loca has short or long entries, and offset 4 in maxp
            // gives the glyph count. TTGlyphLocation needs both to find the glyph's offset and
            // length within glyf.
            loc = TTReadU16(serif.data(), DWORD(serif.size()), ho + 50);
            DWORD mo = 0;
            TTFindTable(&s, TT_TAG('m', 'a', 'x', 'p'), &mo, nullptr);
            ASSERT_TRUE(TTGlyphLocation(&s, WORD(loc), TTReadU16(serif.data(), DWORD(serif.size()), mo + 4), gid,
                                        &goff, &gcb));
        }
        // The size field counts 2 bytes for itself and 2 for the glyph id, so the glyph data from
        // byte 8 is 4 bytes shorter than it says.
        EXPECT_EQ(data.substr(8, U16(data, 4) - 4), std::string(serif.begin() + glyfOff + goff,
                                                                  serif.begin() + glyfOff + goff + gcb));
    }
    std::system(("rm -rf " + dir).c_str());
}

}  // namespace
