// TrueType outline downloads read back: the "GT" header and the class 1
// characters of real fonts rebuilt into an sfnt that FreeType and fontTools
// load, with the source's glyph data, metrics and tables; the fallback of
// fonts the reader refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "pxlplayer.h"
#include "rxtest.h"
#include "texthost.h"

namespace fs = std::filesystem;

namespace xltext {
namespace {

uint32_t BE(const std::string& d, size_t at, size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v << 8 | (at + i < d.size() ? static_cast<unsigned char>(d[at + i]) : 0u);
    return v;
}

std::string Tag(DWORD t) {
    return {static_cast<char>(t >> 24), static_cast<char>(t >> 16), static_cast<char>(t >> 8), static_cast<char>(t)};
}

// Runs python3 (the system's, which has fontTools) with a program; its output.
std::string Python(const std::string& program, const std::string& arg1, const std::string& arg2 = "") {
    std::string cmd = "/usr/bin/python3 -c '" + program + "' '" + arg1 + "' '" + arg2 + "' 2>/dev/null";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// A glyph as the download sends it. A composite that takes a component's
// metrics (USE_MY_METRICS, 0x0200) goes with the flag cleared and with the
// metrics that put it where a TrueType rasteriser does: the component's
// advance width, and the bearing of the composite's box from the
// component's origin (its xMin less its own bearing, a composite component
// followed down to the glyph whose metrics count). Every other glyph: the
// font's data and hmtx entry.
bool ExpectedChar(const TTFILE& tt, DWORD gid, SourceGlyph* pg) {
    if (!ReadSourceGlyph(tt, gid, pg)) return false;
    std::string& d = pg->data;
    if (d.size() < 10 || static_cast<int16_t>(BE(d, 0, 2)) >= 0) return true;
    const int xMin = static_cast<int16_t>(BE(d, 2, 2));
    bool flagged = false;
    DWORD metricsGlyph = 0;
    for (size_t at = 10; at + 4 <= d.size();) {
        const uint32_t flags = BE(d, at, 2);
        if ((flags & 0x0200) && !flagged) {
            flagged = true;
            metricsGlyph = BE(d, at + 2, 2);
        }
        d[at] = static_cast<char>((flags & ~0x0200u) >> 8);
        at += 4 + ((flags & 0x0001) ? 4 : 2) + ((flags & 0x0008) ? 2 : (flags & 0x0040) ? 4 : (flags & 0x0080) ? 8 : 0);
        if (!(flags & 0x0020)) break;
    }
    if (!flagged) return true;
    // The origin of the glyph whose metrics count.
    for (int depth = 0; depth < 8; ++depth) {
        SourceGlyph m;
        if (!ReadSourceGlyph(tt, metricsGlyph, &m)) return false;
        bool deeper = false;
        if (m.data.size() >= 10 && static_cast<int16_t>(BE(m.data, 0, 2)) < 0) {
            for (size_t at = 10; at + 4 <= m.data.size();) {
                const uint32_t flags = BE(m.data, at, 2);
                if (flags & 0x0200) {
                    metricsGlyph = BE(m.data, at + 2, 2);
                    deeper = true;
                    break;
                }
                at += 4 + ((flags & 0x0001) ? 4 : 2) +
                      ((flags & 0x0008) ? 2 : (flags & 0x0040) ? 4 : (flags & 0x0080) ? 8 : 0);
                if (!(flags & 0x0020)) break;
            }
        }
        if (deeper) continue;
        const int origin = (m.data.size() >= 10 ? static_cast<int16_t>(BE(m.data, 2, 2)) : 0) - m.lsb;
        pg->advance = m.advance;
        pg->lsb = xMin - origin;
        return true;
    }
    return false;
}

class XlOutlineDownload : public Host {
protected:
    void SetUp() override {
        Host::SetUp();
        dir_ = fs::temp_directory_path() / ("xltext-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

TEST_F(XlOutlineDownload, DownloadsReadBackAsTheSourceFonts) {
    // A subset without "fpgm", made with fontTools.
    const std::string noFpgm = (dir_ / "nofpgm.ttf").string();
    ASSERT_EQ(Python("import sys\nfrom fontTools import subset\nfrom fontTools.ttLib import TTFont\n"
                     "f = TTFont(sys.argv[1])\ns = subset.Subsetter(subset.Options(hinting=True))\n"
                     "s.populate(text=\"AVec\")\ns.subset(f)\ndel f[\"fpgm\"]\nf.save(sys.argv[2])\nprint(\"ok\")",
                     kSans, noFpgm),
              "ok\n");
    struct Case {
        const char* name;
        std::string path;
        int face;
        std::u16string text;
        size_t takingMetrics = 0;   // at least so many composites take a component's metrics
    };
    const Case cases[] = {
        {"regular", kSans, 0, u"Hello, World"},
        {"bold", kSansBold, 0, u"Bold Text"},
        {"monospaced", kMono, 0, u"Fixed 0123"},
        {"composites", kSerif, 0, u"\u00c0\u00c9\u00ce\u00d5\u00dc\u00e5\u00e7\u00f1\u0160\u017d", 5},
        // Composites that take a component's metrics: Cyrillic letters made
        // of Latin ones, Greek letters with accents, a CJK character of a
        // collection's second face.
        {"cyrillic composites", kSans, 0, u"\u0414\u0430\u0440\u044c\u044f \u0435\u0441\u043e", 4},
        {"greek composites", kSans, 0, u"\u03a9\u03bc\u03ad\u03b3\u03b1 \u03ac\u03ae", 3},
        {"composites of a collection member", kWqy, 1, u"\u03ad\u8a9e\u0430", 2},
        {"without fpgm", noFpgm, 0, u"AVe"},
        {"collection member", CorpusFont("two_faces.ttc"), 1, u"Bx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Host::SetUp();
        auto font = Font(c.path, -100, c.face);
        ASSERT_TRUE(font);
        auto str = Str(font.get(), c.text);
        TEXTFONTINFO info;
        ASSERT_TRUE(Run(font.get(), str.get(), &info));
        EXPECT_EQ(info.iKind, XLFK_OUTLINE);
        const pxltok::Result r = Decode();
        ASSERT_TRUE(r.ok()) << r.Errors();
        ASSERT_EQ(r.fonts.size(), 1u);
        const pxltok::Font& f = r.fonts.begin()->second;
        EXPECT_TRUE(f.headerComplete);
        EXPECT_EQ(f.scaling, 1);
        // The source face.
        const std::string file = rxtest::ReadFile(c.path);
        TTFILE tt;
        ASSERT_TRUE(TTOpenFace(&tt, file.data(), static_cast<DWORD>(file.size()), c.face));
        // The directory: "gdir" first, then the five tables the font has.
        const std::string& gt = f.gt;
        const uint32_t n = BE(gt, 4, 2);
        ASSERT_GE(gt.size(), 12 + 16 * n);
        EXPECT_EQ(gt.substr(12, 16), std::string("gdir") + std::string(12, '\0'));
        std::vector<std::string> want{"gdir"};
        for (DWORD t : {TT_TAG('c', 'v', 't', ' '), TT_TAG('f', 'p', 'g', 'm'), TT_TAG_HEAD, TT_TAG_MAXP,
                        TT_TAG('p', 'r', 'e', 'p')})
            if (!SourceTable(tt, t).empty()) want.push_back(Tag(t));
        ASSERT_EQ(n, want.size());
        if (std::string(c.name) == "without fpgm") EXPECT_EQ(n, 5u);
        // The header's blocks: the font header, the "GT" segment header, the
        // offset table, the directory, the tables in blocks of at most
        // 16,384 bytes, the null segment.
        const auto blocks = r.All("ReadFontHeader");
        ASSERT_GE(blocks.size(), 6u);
        const double lead[] = {8, 6, 12, 16.0 * n};
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(blocks[i]->Num("FontHeaderLength"), lead[i]) << "block " << i;
        for (size_t i = 4; i + 1 < blocks.size(); ++i) EXPECT_LE(blocks[i]->Num("FontHeaderLength"), 16384) << i;
        EXPECT_EQ(blocks.back()->Num("FontHeaderLength"), 6);
        for (uint32_t i = 1; i < n; ++i) {
            const size_t e = 12 + 16 * i;
            const std::string tag = gt.substr(e, 4);
            EXPECT_EQ(tag, want[i]);
            const std::string src = SourceTable(tt, TT_TAG(tag[0], tag[1], tag[2], tag[3]));
            EXPECT_EQ(gt.substr(BE(gt, e + 8, 4), BE(gt, e + 12, 4)), src) << tag;
            EXPECT_EQ(BE(gt, e + 4, 4),
                      CalcTableChecksum(reinterpret_cast<const BYTE*>(src.data()), static_cast<DWORD>(src.size())))
                << tag;
        }
        // Every character: the source's glyph data and metrics (those of a
        // composite that takes a component's, as ExpectedChar), keyed by
        // glyph id.
        std::set<uint32_t> ids;
        size_t mine = 0;
        for (const auto& [code, d] : f.glyphs) {
            ASSERT_GE(d.size(), 10u);
            EXPECT_EQ(BE(d, 0, 2), 0x0101u);   // format 1, class 1
            const uint32_t gid = BE(d, 8, 2);
            EXPECT_EQ(gid, code);
            ids.insert(gid);
            SourceGlyph sg, src;
            ASSERT_TRUE(ExpectedChar(tt, gid, &sg));
            ASSERT_TRUE(ReadSourceGlyph(tt, gid, &src));
            mine += sg.data != src.data;
            EXPECT_EQ(d.substr(10), sg.data) << gid;
            EXPECT_EQ(static_cast<int>(BE(d, 6, 2)), sg.advance) << gid;
            EXPECT_EQ(static_cast<int16_t>(BE(d, 4, 2)), sg.lsb) << gid;
        }
        EXPECT_GE(mine, c.takingMetrics) << "composites that take a component's metrics";
        // The components of composites came with them.
        TTTABLEVIEW head, maxp;
        ASSERT_TRUE(TTGetTable(&tt, TT_TAG_HEAD, &head) && TTGetTable(&tt, TT_TAG_MAXP, &maxp));
        size_t composites = 0;
        for (uint32_t gid : ids) {
            std::vector<WORD> parts;
            ASSERT_TRUE(TTCompositeComponents(&tt, head.U16(50), maxp.U16(4), gid, &parts));
            composites += !parts.empty();
            for (WORD p : parts) {
                SourceGlyph sg;
                ASSERT_TRUE(ReadSourceGlyph(tt, p, &sg));
                if (!sg.data.empty()) EXPECT_TRUE(ids.count(p)) << gid << " needs " << p;
            }
        }
        if (std::string(c.name) == "composites") EXPECT_GE(composites, 5u);
        // Text codes without a character are glyphs without data (the space).
        for (const std::string& note : r.notes) {
            const uint32_t code = static_cast<uint32_t>(std::stoul(note.substr(note.rfind("code ") + 5)));
            SourceGlyph sg;
            ASSERT_TRUE(ReadSourceGlyph(tt, code, &sg));
            EXPECT_TRUE(sg.data.empty()) << note;
        }
        // The rebuilt font loads in FreeType and in fontTools.
        const std::string sfnt = pxlplayer::RebuildTrueType(f.header, f.glyphs);
        ASSERT_FALSE(sfnt.empty());
        FT_Library lib;
        ASSERT_EQ(FT_Init_FreeType(&lib), 0);
        FT_Face face = nullptr;
        EXPECT_EQ(FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(sfnt.data()),
                                     static_cast<FT_Long>(sfnt.size()), 0, &face),
                  0);
        if (face) {
            for (uint32_t gid : ids) EXPECT_EQ(FT_Load_Glyph(face, gid, FT_LOAD_NO_SCALE), 0) << gid;
            FT_Done_Face(face);
        }
        FT_Done_FreeType(lib);
        const std::string rebuilt = (dir_ / "rebuilt.ttf").string();
        std::ofstream(rebuilt, std::ios::binary).write(sfnt.data(), static_cast<std::streamsize>(sfnt.size()));
        EXPECT_EQ(Python("import sys\nfrom fontTools.ttLib import TTFont\nf = TTFont(sys.argv[1])\n"
                         "g = f[\"glyf\"]\nn = [g[x].numberOfContours for x in f.getGlyphOrder()]\nprint(\"ok\")",
                         rebuilt),
                  "ok\n");
    }
}

// A composite and its two components not yet in the printer: three ReadChar
// in one BeginChar ... EndChar, the composite first. Two equal letters
// download their glyph once.
TEST_F(XlOutlineDownload, CompositesAndRepeatsInOneBlock) {
    auto font = Font(CorpusFont("dejavu_sans_composite.ttf"), -100);
    ASSERT_TRUE(font);
    auto str = Str(font.get(), u"\u00c4");
    ASSERT_TRUE(Run(font.get(), str.get()));
    pxltok::Result r = Decode();
    ASSERT_TRUE(r.ok()) << r.Errors();
    std::vector<std::string> names;
    for (const std::string& n : r.Names())
        if (n == "BeginChar" || n == "ReadChar" || n == "EndChar") names.push_back(n);
    EXPECT_EQ(names, (std::vector<std::string>{"BeginChar", "ReadChar", "ReadChar", "ReadChar", "EndChar"}));
    const auto chars = r.All("ReadChar");
    const uint32_t composite = static_cast<uint32_t>(chars[0]->Num("CharCode"));
    EXPECT_EQ(composite, static_cast<uint32_t>(r.All("Text")[0]->Get("TextData")->Num(0)));

    Take();
    auto twice = Str(font.get(), u"ee");
    ASSERT_TRUE(Run(font.get(), twice.get()));
    r = Decode();
    ASSERT_TRUE(r.ok()) << r.Errors();
    EXPECT_EQ(r.All("ReadChar").size(), 1u);
    EXPECT_TRUE(r.All("BeginFontHeader").empty());   // the header went with the first run
    // And again: nothing to download.
    Take();
    ASSERT_TRUE(Run(font.get(), twice.get()));
    r = Decode();
    EXPECT_TRUE(r.All("ReadChar").empty());
    EXPECT_EQ(r.All("Text").size(), 1u);
}

// Fonts the reader refuses while the engine still draws them go as bitmap
// fonts: no SetFont for a font whose header is incomplete, no code without
// its character (glyphs without data excepted), never a crash.
TEST_F(XlOutlineDownload, FontsTheReaderRefusesGoAsBitmaps) {
    const std::string src = rxtest::ReadFile(CorpusFont("dejavu_sans_composite.ttf"));
    TTFILE tt;
    ASSERT_TRUE(TTOpenFace(&tt, src.data(), static_cast<DWORD>(src.size()), 0));
    DWORD offLoca = 0, cbLoca = 0, offGlyf = 0, cbGlyf = 0, offHead = 0, cbHead = 0;
    ASSERT_TRUE(TTFindTable(&tt, TT_TAG_LOCA, &offLoca, &cbLoca) && TTFindTable(&tt, TT_TAG_GLYF, &offGlyf, &cbGlyf) &&
                TTFindTable(&tt, TT_TAG_HEAD, &offHead, &cbHead));
    const bool longLoca = BE(src, offHead + 50, 2) != 0;
    auto locaAt = [&](const std::string& s, uint32_t g) {
        return longLoca ? BE(s, offLoca + 4 * g, 4) : 2 * BE(s, offLoca + 2 * g, 2);
    };
    auto putLoca = [&](std::string& s, uint32_t g, uint32_t v) {
        const size_t at = longLoca ? offLoca + 4 * g : offLoca + 2 * g;
        const uint32_t w = longLoca ? v : v / 2;
        for (int i = longLoca ? 3 : 1; i >= 0; --i) s[at + (longLoca ? 3 : 1) - i] = static_cast<char>(w >> (8 * i));
    };
    // Glyph ids of "A" (simple) and "Adieresis" (composite) of the corpus font.
    auto font0 = Font(CorpusFont("dejavu_sans_composite.ttf"), -100);
    const uint32_t gA = static_cast<uint32_t>(rx::gdi::GlyphOfChar(font0.get(), U'A'));
    const uint32_t gAd = static_cast<uint32_t>(rx::gdi::GlyphOfChar(font0.get(), U'\u00c4'));
    ASSERT_NE(gA, 0u);
    ASSERT_NE(gAd, 0u);

    struct Case {
        const char* name;
        std::string file;
        std::u16string text;
    };
    std::string cyclic = src;   // the composite's first component is itself
    {
        const uint32_t at = offGlyf + locaAt(src, gAd) + 12;
        cyclic[at] = static_cast<char>(gAd >> 8);
        cyclic[at + 1] = static_cast<char>(gAd);
    }
    std::string pastEnd = src;   // "A" ends past the end of glyf
    putLoca(pastEnd, gA + 1, cbGlyf + 64);
    const Case cases[] = {{"cyclic composite", cyclic, u"e\u00c4"}, {"glyph past the end of its table", pastEnd, u"eA"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Host::SetUp();
        const std::string path = (dir_ / "broken.ttf").string();
        std::ofstream(path, std::ios::binary).write(c.file.data(), static_cast<std::streamsize>(c.file.size()));
        auto font = Font(path, -100);
        ASSERT_TRUE(font);
        auto str = Str(font.get(), c.text);
        TEXTFONTINFO info;
        const bool ok = Run(font.get(), str.get(), &info);
        std::printf("%s: %s\n", c.name, ok ? "bitmap font" : "left to the engine");
        EXPECT_NE(info.iKind, XLFK_OUTLINE);
        const pxltok::Result r = Decode();
        EXPECT_TRUE(r.ok()) << r.Errors();
        if (ok) {
            EXPECT_EQ(info.iKind, XLFK_BITMAP);
            for (const auto& [name, f] : r.fonts) EXPECT_EQ(f.scaling, 254) << name;
        }
        for (const pxltok::Op* op : r.All("SetFont")) {
            const std::string name = op->Get("FontName")->Bytes();
            auto it = r.fonts.find(name);
            ASSERT_NE(it, r.fonts.end()) << name;
            EXPECT_TRUE(it->second.headerComplete) << name;
        }
        for (const std::string& note : r.notes) EXPECT_NE(note.find("code 32 "), std::string::npos) << note;
    }
}


// A cmap format 4 subtable from its segments (start, end, idDelta, and the
// glyphIdArray words of a segment that goes through idRangeOffset).
struct Segment {
    uint16_t start, end;
    int16_t delta;
    std::vector<uint16_t> ids;   // empty: idRangeOffset 0
};
std::vector<BYTE> Format4(const std::vector<Segment>& segs) {
    const size_t n = segs.size();
    std::vector<uint16_t> w = {4, 0, 0, static_cast<uint16_t>(2 * n), 0, 0, 0};
    for (const Segment& s : segs) w.push_back(s.end);
    w.push_back(0);
    for (const Segment& s : segs) w.push_back(s.start);
    for (const Segment& s : segs) w.push_back(static_cast<uint16_t>(s.delta));
    const size_t range = w.size();
    for (size_t i = 0; i < n; ++i) w.push_back(0);
    for (size_t i = 0; i < n; ++i) {
        if (segs[i].ids.empty()) continue;
        w[range + i] = static_cast<uint16_t>(2 * (w.size() - (range + i)));
        w.insert(w.end(), segs[i].ids.begin(), segs[i].ids.end());
    }
    w[1] = static_cast<uint16_t>(2 * w.size());
    std::vector<BYTE> b;
    for (uint16_t v : w) b.insert(b.end(), {static_cast<BYTE>(v >> 8), static_cast<BYTE>(v)});
    return b;
}

TTENCODING Encoding(const std::vector<BYTE>& sub, WORD format) {
    TTENCODING e{};
    e.pbSub = sub.data();
    e.cbSub = static_cast<DWORD>(sub.size());
    e.wFormat = format;
    e.cSegX2 = format == 4 ? static_cast<WORD>(sub[6] << 8 | sub[7]) : 0;
    return e;
}

// Glyph ids as the TrueType cmap gives them: a glyph found through
// idRangeOffset takes idDelta too (a 0 word stays unmapped); a symbol
// subtable is reached from single bytes; format 0 reads its byte array, and
// every other format maps nothing.
TEST(XlGlyphLookup, CmapSubtablesGiveTheirGlyphIds) {
    const std::vector<BYTE> uni = Format4({{0x41, 0x43, 3, {5, 0, 7}}, {0x61, 0x62, 100, {}}, {0xFFFF, 0xFFFF, 1, {}}});
    const TTENCODING u = Encoding(uni, 4);
    const struct {
        WORD code;
        WORD glyph;
    } unicode[] = {{0x41, 8}, {0x42, 0}, {0x43, 10}, {0x44, 0}, {0x61, 197}, {0x62, 198}, {0, 0}, {0x20, 0}};
    for (const auto& c : unicode) EXPECT_EQ(GetLocaIndex(&u, c.code, TRUE), c.glyph) << c.code;

    const std::vector<BYTE> sym = Format4({{0xF020, 0xF0FF, static_cast<int16_t>(3 - 0xF020), {}}, {0xFFFF, 0xFFFF, 1, {}}});
    const TTENCODING s = Encoding(sym, 4);
    EXPECT_EQ(GetLocaIndex(&s, 0x20, FALSE), 3);
    EXPECT_EQ(GetLocaIndex(&s, 0x41, FALSE), 36);

    std::vector<BYTE> byteArray(262, 0);
    byteArray[3] = 6;   // length 262
    byteArray[6 + 'A'] = 42;
    const TTENCODING f0 = Encoding(byteArray, 0);
    EXPECT_EQ(GetLocaIndex(&f0, 'A', FALSE), 42);
    EXPECT_EQ(GetLocaIndex(&f0, 0x141, TRUE), 0);
    // The same bytes as another format (6, trimmed table mapping): nothing.
    byteArray[1] = 6;
    const TTENCODING f6 = Encoding(byteArray, 6);
    EXPECT_EQ(GetLocaIndex(&f6, 'A', FALSE), 0);
}

}  // namespace
}  // namespace xltext
