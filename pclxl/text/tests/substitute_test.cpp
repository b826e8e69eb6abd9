// Resident fonts for TrueType faces (the substitution table), the test
// whether a run may use one, symbol sets, and the device-font table of a
// font resource module.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "rx/rxres.h"
#include "texthost.h"

namespace fs = std::filesystem;

namespace xltext {
namespace {

// Builds a metrics record in which only the size and the character set are set. The name offsets
// stay 0, so a test that needs a face name has to pass it separately.
IFIMETRICS Ifi(BYTE charSet) {
    IFIMETRICS ifi{};
    ifi.cjThis = sizeof(IFIMETRICS);
    ifi.jWinCharSet = charSet;
    return ifi;
}

// Looks up each face in a small table and checks the resident name that comes back together with
// the two simulation flags. A style is simulated when its resident name is the same as the regular
// one, unless the entry's mask forbids it.
TEST(XlSubstitution, ResidentNamesAndSimulation) {
    // Each entry holds the face, then its resident names in the order regular, bold, italic, bold
    // italic, then the symbol set, the character set and the simulation mask. By the cases below,
    // bit 2 of the mask stops simulated bold and bit 1 simulated italic: Arial Narrow with mask 2
    // still gets its italic simulated, Tahoma with mask 3 does not.
    XLFONTSUBST table[] = {
        {"Arial", {"Helvetica", "Helvetica", "Helvetica-Oblique", "Helvetica-BoldOblique"}, 277, 0, 0},
        {"Arial Narrow", {"HelvNarrow", "HelvNarrow", "HelvNarrow", "HelvNarrow"}, 277, 0, 2},
        {"MS Gothic", {"Gothic", "Gothic", "Gothic", "Gothic"}, 0x2B, 128, 0},
        {"Tahoma", {"Swiss", "Swiss-Bold", "", ""}, 341, 1, 3},
    };
    struct Case {
        const char* name;
        const char* face;
        BYTE charSet;
        USHORT weight;
        bool italic;
        const char* want;   // null: no resident font
        bool boldSim, italicSim;
    };
    // Face and character set must both match. Arial with set 128 finds nothing although its name
    // is listed, and the @ is dropped only for set 128, so "@MS Gothic" with set 0 is looked up as
    // it stands and fails.
    const Case cases[] = {
        {"bold of an entry whose bold is its regular: simulated", "Arial", 0, 700, false, "Helvetica", true, false},
        {"the same with mask 2: no simulation", "Arial Narrow", 0, 700, false, "HelvNarrow", false, false},
        {"italic with its own name", "Arial", 0, 400, true, "Helvetica-Oblique", false, false},
        {"bold italic with its own name", "Arial", 0, 700, true, "Helvetica-BoldOblique", false, false},
        {"italic of an entry without italic: simulated", "Arial Narrow", 0, 400, true, "HelvNarrow", false, true},
        {"regular", "Arial", 0, 400, false, "Helvetica", false, false},
        {"another character set", "Arial", 128, 400, false, nullptr, false, false},
        {"unknown face", "Verdana", 0, 400, false, nullptr, false, false},
        {"names compare case-sensitively", "arial", 0, 400, false, nullptr, false, false},
        {"@ face of a Shift-JIS font", "@MS Gothic", 128, 400, false, "Gothic", false, false},
        {"@ face of another character set keeps its @", "@MS Gothic", 0, 400, false, nullptr, false, false},
        {"an empty style name is the regular name, mask 3", "Tahoma", 1, 400, true, "Swiss", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IFIMETRICS ifi = Ifi(c.charSet);
        USHORT ss = 1;
        BYTE cs = 1;
        // Both flags start as TRUE, so the checks below also prove that the lookup clears them,
        // even when it finds no resident font.
        BOOL italicSim = TRUE, boldSim = TRUE;
        const char* got = SubstituteFontName(&ifi, c.face, c.weight, c.italic, table, 4, 1, &ss, &cs, &italicSim,
                                             &boldSim);
        if (!c.want) {
            EXPECT_EQ(got, nullptr);
            EXPECT_FALSE(italicSim || boldSim);
            continue;
        }
        ASSERT_NE(got, nullptr);
        EXPECT_STREQ(got, c.want);
        EXPECT_EQ(boldSim != 0, c.boldSim);
        EXPECT_EQ(italicSim != 0, c.italicSim);
        EXPECT_EQ(cs, c.charSet);
    }
}

TEST(XlSubstitution, SymbolSets) {
    // A PCL symbol set is its number times 32 plus the letter's code less 64. For "19U" that is 19
    // * 32 + 85 - 64 = 629. A missing number counts as 0, so "U" gives 21.
    const std::pair<const char*, LONG> cases[] = {{"19U", 629}, {"10U", 341}, {"8U", 277}, {"U", 21}, {"0N", 14}};
    for (const auto& [text, value] : cases) EXPECT_EQ(sub_computePCLSymbolSet(text), value) << text;
}

class XlResidentRuns : public Host {};

TEST_F(XlResidentRuns, WhichRunsAResidentFontTakes) {
    auto font = Font(kSans, -60);
    // The character set comes from this record and not from the realised font, so one font can
    // serve for both the text and the symbol checks.
    IFIMETRICS ifi = Ifi(0);
    struct Case {
        std::u16string text;
        bool ok;
    };
    // The text is judged as a whole: one character that fails refuses the run, as the tab between
    // plain letters shows.
    const Case cases[] = {
        {u"Plain ASCII letters", true},
        {u"It\u2019s", true},          // converts to 0x92
        {u"\u0160koda", false},        // listed
        {u"\u4e00", false},            // converts to "?"
        {u"caf\u00e9", true},          // high byte 0, low byte outside 0x80-0x9F
        {u"tab\there", false},         // below U+0020
    };
    for (const Case& c : cases) {
        auto str = Str(font.get(), c.text);
        EXPECT_EQ(IsSubstitutableCode(str.get(), &ifi, &pdev->core) != 0, c.ok) << static_cast<int>(c.text[0]);
    }
    // Symbol fonts refuse the characters of code page 1252's 0x80-0x9F range.
    IFIMETRICS sym = Ifi(2);
    // The same U+2019 passes above within "It's" under character set 0, so the refusal here comes
    // from character set 2 alone.
    auto quote = Str(font.get(), u"\u2019");
    EXPECT_FALSE(IsSubstitutableCode(quote.get(), &sym, &pdev->core));
}

// Every case needs a form of 1 to get outlines from a TrueType face, but that is not enough: the
// character set, the face name and the option bits can still turn the choice to bitmaps, or to
// outlines for a raster face.
TEST_F(XlResidentRuns, OutlinesOrBitmaps) {
    struct Case {
        const char* face;
        FLONG type;
        BYTE charSet;
        BYTE form;
        BYTE options;
        bool outline;
    };
    const char heisei[] = "\x82\x69\x82\x72\x95\xBD\x90\xAC\x96\xBE\x92\xA9\x91\xCC\x57\x33";
    // The option bytes differ from 0x99 by one bit each: 0x19 lacks 0x80, which lets WP
    // IconicSymbolsA go out as outlines, and 0x89 lacks 0x10, which takes the outlines away from
    // MS Outlook.
    const Case cases[] = {
        {"DejaVu Sans", FO_TYPE_TRUETYPE, 0, 1, 0x99, true},
        {"DejaVu Sans", FO_TYPE_TRUETYPE, 0, 2, 0x99, false},        // bitmaps asked for
        {"DejaVu Sans", FO_TYPE_RASTER, 0, 1, 0x99, false},          // not TrueType
        {"@MS Mincho", FO_TYPE_TRUETYPE, 128, 1, 0x99, false},       // vertical face
        {"Gulim", FO_TYPE_TRUETYPE, 129, 1, 0x99, false},            // Hangeul
        {heisei, FO_TYPE_TRUETYPE, 128, 1, 0x99, false},
        {"WP IconicSymbolsA", FO_TYPE_TRUETYPE, 2, 1, 0x99, false},
        {"WP IconicSymbolsA", FO_TYPE_TRUETYPE, 2, 1, 0x19, true},   // without option bit 0x80
        {"MS Outlook", FO_TYPE_RASTER, 2, 1, 0x99, true},            // option bit 0x10
        {"MS Outlook", FO_TYPE_RASTER, 2, 1, 0x89, false},
    };
    for (const Case& c : cases) {
        pdev->rdm.bFontForm = c.form;
        pdev->core.bTextOptions = c.options;
        EXPECT_EQ(XlOutlineChosen(pdev.get(), c.type, c.charSet, c.face) != 0, c.outline) << c.face << " " << int(c.form);
    }
}

// A Shift-JIS resident substitution of U+3042 goes out as the code 0x82A0.
TEST_F(XlResidentRuns, ShiftJisPairsGoLeadByteFirst) {
    rx::gdi::FontSpec s;
    s.path = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    s.height = -80;
    s.charSet = SHIFTJIS_CHARSET;
    s.logResPpi = {600, 600};
    auto font = rx::gdi::RealizeFont(s);
    ASSERT_TRUE(font);
    // The face's metrics name the character set the font was realised with.
    IFIMETRICS* pifi = FONTOBJ_pifi(font.get());
    // The character set is changed in the font's own metrics, so the old value is kept and put
    // back after the run.
    const BYTE faceCharSet = pifi->jWinCharSet;
    pifi->jWinCharSet = SHIFTJIS_CHARSET;
    char face[64] = {};
    ULONG got = 0;
    // The name offset counts bytes from the start of the metrics record, hence the step through a
    // BYTE pointer before the cast to characters.
    const WCHAR* family = reinterpret_cast<const WCHAR*>(reinterpret_cast<BYTE*>(pifi) + pifi->dpwszFamilyName);
    ULONG cch = 0;
    while (family[cch]) ++cch;
    // The input length is in bytes, two for each UTF-16 unit. The output limit of 31 in a zeroed
    // buffer of 64 keeps the name terminated.
    EngUnicodeToMultiByteN(face, 31, &got, const_cast<PWSTR>(family), cch * 2);
    // The entry is keyed by the font's own family name in multibyte form and by the character set
    // just forced on it. Both have to match, or the run would not be substituted.
    XLFONTSUBST table[] = {{face, {"Mincho", "Mincho", "Mincho", "Mincho"}, 0x2B, SHIFTJIS_CHARSET, 0}};
    pdev->pSubst = table;
    pdev->cSubst = 1;
    pdev->rdm.bFontUseFlg = 1;
    auto str = Str(font.get(), u"\u3042A");
    TEXTFONTINFO info;
    const bool ran = Run(font.get(), str.get(), &info);
    // The table is local to this test while the device belongs to the fixture, so the pointer is
    // dropped before the first assertion that can return early.
    pdev->pSubst = nullptr;
    pifi->jWinCharSet = faceCharSet;
    ASSERT_TRUE(ran);
    EXPECT_EQ(info.iKind, XLFK_SUBSTITUTED);
    const pxltok::Result r = Decode();
    ASSERT_TRUE(r.ok()) << r.Errors();
    ASSERT_EQ(r.All("SetFont").size(), 1u);
    EXPECT_EQ(r.All("SetFont")[0]->Get("FontName")->Bytes(), "Mincho");
    EXPECT_EQ(r.All("SetFont")[0]->Num("SymbolSet"), 0x2B);
    EXPECT_TRUE(r.fonts.empty());
    const pxltok::Value* codes = r.All("Text")[0]->Get("TextData");
    // One double-byte character makes the whole array 16 bits wide, so the single-byte "A" is
    // widened to 0x0041 beside 0x82A0, whose high half is the lead byte 0x82.
    EXPECT_EQ(codes->tag, pxltok::T_UINT16_ARRAY);
    EXPECT_EQ(codes->v, (std::vector<double>{0x82A0, 'A'}));
}

// The device-font table of a module built with the engine's resource
// tables: names, symbol sets and metrics records; malformed records and
// modules give no table.
class XlDeviceFonts : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        dir_ = fs::temp_directory_path() / ("xldevfont-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // With an error code passed in, a failed removal does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Strings 1 .. and ids: the 16-string blocks of the table.
    static void AddStrings(std::vector<rx::ResourceEntry>& e, const std::map<ULONG, std::u16string>& strings) {
        std::map<ULONG, std::vector<std::u16string>> blocks;
        for (const auto& [id, text] : strings) {
            // String resources are stored in blocks of 16 numbered from 1. String 101 goes to
            // block 101 / 16 + 1 = 7, slot 101 % 16 = 5.
            auto& b = blocks[id / 16 + 1];
            // Resizing again for a later string of the same block keeps those already placed, and
            // slots without a string stay empty.
            b.resize(16);
            b[id % 16] = text;
        }
        for (const auto& [block, list] : blocks) e.push_back({RT_STRING_ID, block, rx::BuildStringBlock(list)});
    }
    // A metrics record: data size, IFIMETRICS offset, description offset.
    static std::string Record(const char* description, BYTE pitch, ULONG cbDataOverride = 0, ULONG offIfiOverride = 0,
                              USHORT weight = 400, USHORT fsSelection = 0) {
        // The record is a 40-byte header, then the metrics, then the description with its
        // terminator. The header fields are filled in last because the total size is known only
        // once the description is appended.
        const ULONG offIfi = 40;
        std::string d(offIfi + sizeof(IFIMETRICS), '\0');
        IFIMETRICS ifi{};
        ifi.cjThis = sizeof(IFIMETRICS);
        ifi.jWinPitchAndFamily = pitch;
        ifi.usWinWeight = weight;
        ifi.fsSelection = fsSelection;
        std::memcpy(d.data() + offIfi, &ifi, sizeof(ifi));
        const ULONG offText = static_cast<ULONG>(d.size());
        d += description;
        d.push_back('\0');
        auto put = [&](size_t at, ULONG v) { std::memcpy(d.data() + at, &v, 4); };
        // An override of 0 means the true value, so a test can plant any wrong size or offset
        // except 0 itself.
        put(4, cbDataOverride ? cbDataOverride : static_cast<ULONG>(d.size()));
        put(12, offIfiOverride ? offIfiOverride : offIfi);
        put(32, offText);
        return d;
    }
    std::u16string Write(const std::vector<rx::ResourceEntry>& e, const char* name) {
        const std::vector<uint8_t> table = rx::BuildResourceTable(e);
        const fs::path p = dir_ / name;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before a caller loads it. Writing the same name again replaces the old
        // contents.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(table.data()),
                                                 static_cast<std::streamsize>(table.size()));
        const std::string s = p.string();
        // The path is widened byte by byte, which holds for ASCII paths only.
        return std::u16string(s.begin(), s.end());
    }
    fs::path dir_;
};

TEST_F(XlDeviceFonts, TableOfAModule) {
    std::vector<rx::ResourceEntry> e;
    // String 1 is the tag that marks the module. Font n takes its name from string 100 + n, its
    // symbol set from 200 + n and its metrics from the resource of type 260 with id n.
    AddStrings(e, {{1, u"NTM"}, {101, u"CG Times"}, {102, u"Courier"}, {103, u"Univers"},
                   {201, u"8U"}, {202, u"10U"}, {203, u"0N"}});
    e.push_back({260, 1, Record("CG Times (19U)", VARIABLE_PITCH)});
    e.push_back({260, 2, Record("Courier", FIXED_PITCH)});
    e.push_back({260, 3, Record("Univers (10U)", VARIABLE_PITCH)});
    const std::u16string path = Write(e, "fonts.fmr");
    HVFMTABLE* t = HVFM_createHVFM(reinterpret_cast<LPCWSTR>(path.c_str()), 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(HVFM_getNumFonts(t), 3u);
    EXPECT_STREQ(HVFM_getInternalName(t, 2), "Courier");
    EXPECT_EQ(HVFM_getPCLSymbolSet(t, 1), 277);
    EXPECT_EQ(HVFM_getPCLSymbolSet(t, 2), 341);
    // This symbol set is read from the brackets in the record's description: "(19U)" gives 629,
    // although string 201 says 8U. A description without brackets gives 0.
    EXPECT_EQ(HVFM_getPCLSymbolSetFromNTFM(t, 1), 629);
    EXPECT_EQ(HVFM_getPCLSymbolSetFromNTFM(t, 2), 0);
    EXPECT_EQ(HVFM_getIFI_FixFont(t), HVFM_getIFIMETRICS(t, 2));
    EXPECT_EQ(HVFM_getIFI_VarFont(t), HVFM_getIFIMETRICS(t, 1));
    EXPECT_EQ(HVFM_getIFI_Default(t), HVFM_getIFIMETRICS(t, 1));
    // Font numbers run from 1 to the count, so both 0 and 4 give null for this table of three.
    EXPECT_EQ(HVFM_getIFIMETRICS(t, 4), nullptr);
    EXPECT_EQ(HVFM_getIFIMETRICS(t, 0), nullptr);
    HVFM_destroyHVFM(t);
    EXPECT_EQ(HVFM_getNumFonts(nullptr), 0u);
    HVFM_destroyHVFM(nullptr);

    // Malformed modules give no table.
    struct Case {
        const char* name;
        std::vector<rx::ResourceEntry> entries;
    };
    // Tag, name and symbol set are valid here, so a module built this way can be refused only for
    // its record.
    auto base = [&](std::string record) {
        std::vector<rx::ResourceEntry> v;
        AddStrings(v, {{1, u"NTM"}, {101, u"CG Times"}, {201, u"8U"}});
        v.push_back({260, 1, std::move(record)});
        return v;
    };
    std::vector<rx::ResourceEntry> noTag;
    AddStrings(noTag, {{1, u"XYZ"}, {101, u"CG Times"}});
    noTag.push_back({260, 1, Record("x", 0)});
    std::vector<rx::ResourceEntry> noNames;
    AddStrings(noNames, {{1, u"NTM"}});
    std::string unterminated = Record("CG Times (19U)", 0);
    // This overwrites the terminator but leaves the stored size as it was, so the description runs
    // up to the end of the data.
    unterminated.back() = 'x';
    // The metrics offset 0xFFFFFFF0 lies so near the top of the 32-bit range that adding the size
    // of the metrics in 32 bits would wrap round to a small number.
    const Case cases[] = {
        {"no NTM tag", noTag},
        {"no font names", noNames},
        {"data size beyond the resource", base(Record("a", 0, 100000))},
        {"metrics outside the data", base(Record("a", 0, 0, 0xFFFFFFF0u))},
        {"description not terminated", base(unterminated)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string p = Write(c.entries, "bad.fmr");
        HVFMTABLE* bad = HVFM_createHVFM(reinterpret_cast<LPCWSTR>(p.c_str()), 0);
        EXPECT_EQ(bad, nullptr);
        HVFM_destroyHVFM(bad);
    }
    // Alternate metrics: the alternate family name with the weight and slant.
    {
        std::vector<rx::ResourceEntry> alt;
        // Alternate family names start at string 301. Only font 1 has one, so font 2 shows what
        // happens without it.
        AddStrings(alt, {{1, u"NTM"}, {101, u"CG Times"}, {102, u"Univers"}, {201, u"8U"}, {202, u"8U"},
                         {301, u"Times Alt"}});
        // Weight 700 and selection bit 1, the italic bit, produce the style name "Bold Italic"
        // checked below.
        alt.push_back({260, 1, Record("CG Times", VARIABLE_PITCH, 0, 0, 700, 1)});
        alt.push_back({260, 2, Record("Univers", VARIABLE_PITCH, 0, 0, 500)});
        const std::u16string p = Write(alt, "alt.fmr");
        HVFMTABLE* a = HVFM_createHVFM(reinterpret_cast<LPCWSTR>(p.c_str()), 1);
        ASSERT_NE(a, nullptr);
        const IFIMETRICS* m = HVFM_getIFIMETRICS(a, 1);
        ASSERT_NE(m, nullptr);
        auto name = [&](PTRDIFF off) {
            return std::u16string(reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(m) + off));
        };
        EXPECT_EQ(name(m->dpwszFamilyName), u"Times Alt");
        EXPECT_EQ(name(m->dpwszStyleName), u"Bold Italic");
        EXPECT_EQ(name(m->dpwszFaceName), u"Times Alt Bold Italic");
        EXPECT_EQ(name(m->dpwszUniqueName), u"Times Alt Bold Italic");
        EXPECT_EQ(m->dpwszFamilyName, 184);
        // The unique name comes last in the record: its 21 characters and the terminator take 44
        // bytes, and the record's size ends exactly there.
        EXPECT_EQ(m->cjThis, static_cast<ULONG>(m->dpwszUniqueName) + 2 * (21 + 1));
        // Without an alternate name the font's own metrics stand.
        EXPECT_EQ(HVFM_getIFIMETRICS(a, 2)->dpwszFamilyName, 0);
        HVFM_destroyHVFM(a);
    }
    // LOADSTRING: at most size - 1 characters, an empty buffer when missing.
    HANDLE h = EngLoadModule(const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(path.c_str())));
    ASSERT_NE(h, nullptr);
    WCHAR buf[5];
    EXPECT_EQ(LOADSTRING(h, 101, buf, 5), 4);
    EXPECT_EQ(std::u16string(buf), u"CG T");
    EXPECT_EQ(LOADSTRING(h, 150, buf, 5), 0);
    // The buffer still held "CG T" from the call before, so an empty string here proves that a
    // missing string clears it.
    EXPECT_EQ(buf[0], 0);
    EngFreeModule(h);
}

}  // namespace
}  // namespace xltext
