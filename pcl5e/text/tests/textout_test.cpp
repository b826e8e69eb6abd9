// Text output: the measures, and strings printed as PCL text or HP-GL/2
// labels through downloaded soft fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gdiint.h"
#include "pclparse.h"
#include "texthost.h"

using namespace pclparse;
using namespace rx::gdi;

// The extra rectangles come before the opaque one and the foreground brush before the background
// one. Each pair has a single type, so swapped arguments would still compile.
BOOL pcl_TextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*, MIX);

namespace {

TEST(Pcl5TextMeasures, PointSizeFromTheFontTransform) {
    FontSpec s;
    s.path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    s.height = -100;   // 100-pixel em at 600 dpi = 12 points
    FontPtr f = RealizeFont(s);
    ASSERT_TRUE(f);
    auto pdev = texthost::MakePdev(600, 1);
    // The size comes back in hundredths of a point: 100 pixels * 72 / 600 dpi = 12 points, hence
    // 1200.
    EXPECT_EQ(GetPointSize(pdev.get(), FONTOBJ_pxoGetXform(f.get()), FONTOBJ_pifi(f.get())), 1200);
    // Without a transform there is nothing to measure, and -1 reports that.
    EXPECT_EQ(GetPointSize(pdev.get(), nullptr, FONTOBJ_pifi(f.get())), -1);
}

// Members are destroyed in reverse order, so the string goes before the font it was created with.
struct TextRun {
    FontPtr font;
    StrPtr str;
    std::u16string text;
};

// A negative height asks for the em size in pixels. The origin is fixed at (600, 1200); a test
// that needs another place builds its own string from the same font and text.
TextRun MakeRun(const std::u16string& text, LONG height) {
    TextRun r;
    FontSpec s;
    s.path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    s.height = height;
    r.font = RealizeFont(s);
    r.text = text;
    StringSpec ss;
    ss.font = r.font.get();
    ss.text = reinterpret_cast<const WCHAR*>(r.text.data());
    // The count is in UTF-16 units, not bytes.
    ss.count = ULONG(r.text.size());
    ss.origin = {600, 1200};
    r.str = CreateString(ss);
    return r;
}

TEST(Pcl5TextOut, SoftFontStringAsPclText) {
    auto pdev = texthost::MakePdev(600, 1);
    TextRun r = MakeRun(u"Hi there", -100);
    ASSERT_TRUE(r.str);
    SURFOBJ so{};
    so.dhpdev = pdev.get();
    BRUSHOBJ fore{}, back{};
    back.iSolidColor = 0xFFFFFF;
    RECTL opaque{600, 1100, 1200, 1230};
    // The list of extra rectangles carries no count; the all-zero rectangle ends it.
    RECTL extra[2] = {{600, 1210, 1100, 1215}, {0, 0, 0, 0}};
    texthost::Clear();
    ASSERT_TRUE(pcl_TextOut(&so, r.str.get(), r.font.get(), nullptr, extra, &opaque, &fore, &back, nullptr,
                            R2_COPYPEN | (R2_COPYPEN << 8)));
    EXPECT_NE(texthost::Out().find("<opaque 600,1100>"), std::string::npos);
    EXPECT_NE(texthost::Out().find("<rect1 600,1210,1100,1215>"), std::string::npos);
    std::vector<Cmd> cmds = Parse(texthost::Out());
    // Every non-space character: a cursor position, then its one byte.
    std::vector<std::pair<long, long>> pos;
    std::string bytes;
    bool selected = false;
    for (size_t i = 0; i < cmds.size(); ++i) {
        const Cmd& c = cmds[i];
        // The downloaded font has to be selected by its ID, 16000, and not merely sent.
        if (c.p == '(' && c.t == 'X' && c.v == 16000) selected = true;
        // A cursor move parses into two commands, X and then Y, and the text printed there follows
        // as an entry whose p is 0. The bound on i + 2 keeps both look-ahead reads inside the
        // list.
        if (c.p == '*' && c.g == 'p' && c.t == 'X' && i + 2 < cmds.size() && cmds[i + 1].t == 'Y') {
            pos.push_back({c.v, cmds[i + 1].v});
            ASSERT_EQ(cmds[i + 2].p, 0);
            bytes += cmds[i + 2].data.substr(0, 1);
        }
    }
    EXPECT_TRUE(selected);
    // "Hi there" has eight characters, and the space gets neither a cursor move nor a byte.
    ASSERT_EQ(pos.size(), 7u);
    EXPECT_EQ(bytes, std::string("\x22\x23\x24\x25\x26\x27\x26"));   // H i t h e r e: codes from 34, "e" twice
    // i runs over the glyphs of the string and k over the recorded moves, so k stands still at the
    // space. The expected places come from the string's own glyph positions.
    for (ULONG i = 0, k = 0; i < r.text.size(); ++i) {
        if (r.text[i] == u' ') continue;
        EXPECT_EQ(pos[k].first, r.str->pgp[i].ptl.x);
        EXPECT_EQ(pos[k].second, r.str->pgp[i].ptl.y);
        ++k;
    }
    // R2_COPYPEN goes through setmixmode, which writes 0xF0 in decimal.
    EXPECT_NE(texthost::Out().find("TR0;MC1,240;"), std::string::npos);
}

TEST(Pcl5TextOut, SingleRectangleClipPrintsLabels) {
    auto pdev = texthost::MakePdev(600, 2);   // bitmap soft fonts
    TextRun r = MakeRun(u"AB", -100);
    SURFOBJ so{};
    so.dhpdev = pdev.get();
    CLIPOBJ clip{};
    clip.iDComplexity = DC_RECT;
    // The clip is far larger than the text. It is there to bring a single-rectangle clip into the
    // call, not to cut anything off.
    clip.rclBounds = {0, 0, 5000, 5000};
    texthost::Clear();
    ASSERT_TRUE(pcl_TextOut(&so, r.str.get(), r.font.get(), &clip, nullptr, nullptr, nullptr, nullptr, nullptr,
                            R2_COPYPEN));
    const std::string& out = texthost::Out();
    EXPECT_NE(out.find("SD1,277,4,12"), std::string::npos);
    EXPECT_NE(out.find("SI;FI16000SS"), std::string::npos);
    // Code 0x22 is the first downloaded character, as in the PCL text test, and 0x03 ends a label.
    // Direction 1,0 means text running to the right.
    size_t lb = out.find("DI1,0LB\x22\x03");
    ASSERT_NE(lb, std::string::npos);
    // Searching backward from the label shows that a pen move was written before it; a move after
    // it would not place this glyph.
    EXPECT_NE(out.rfind("PE=<", lb), std::string::npos);
    EXPECT_NE(out.find("LB\x23\x03"), std::string::npos);
}

// A run whose first glyphs lie left of the page (or above it) cannot be put
// there with the PCL cursor, which the printer holds at the page's edge:
// it goes as HP-GL/2 labels at the glyphs' own places, in a downloaded soft
// font and in a resident font substituted for the face alike (selected for
// labels then). Runs on the page stay PCL text.
TEST(Pcl5TextOut, RunsOffThePageGoAsLabels) {
    struct Case {
        const char* name;
        POINTL origin;
        bool labels;
    };
    const Case cases[] = {
        {"on the page", {600, 1200}, false},
        {"from left of the page", {-250, 1200}, true},
        {"from above the page", {600, -40}, true},
    };
    for (bool substituted : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (substituted ? ", resident font" : ", soft font"));
            auto pdev = texthost::MakePdev(600, 1);
            // The first field is the face name to match and the second the PCL selection to send
            // for it. The arrays are local, so they must live until the last pcl_TextOut call that
            // uses the entry.
            char fields[5][32] = {"DejaVu Sans", "\033(19U\033(s1p0s0b4148T", "", "", ""};
            FONTSUBST entry{{fields[0], fields[1], fields[2], fields[3], fields[4]}};
            // In the soft-font pass these members keep the zeros from MakePdev, so the same text
            // takes the download path.
            if (substituted) {
                pdev->pFontSubst = &entry;
                pdev->cFontSubst = 1;
                pdev->rdm.dwFontUseFlg = 1;
            }
            // Only the font and the text of this run are used. The string that is printed is made
            // below with the origin of the case.
            TextRun r = MakeRun(u"MARK", -100);
            StringSpec ss;
            ss.font = r.font.get();
            ss.text = reinterpret_cast<const WCHAR*>(r.text.data());
            ss.count = ULONG(r.text.size());
            ss.origin = c.origin;
            StrPtr str = CreateString(ss);
            ASSERT_TRUE(str);
            SURFOBJ so{};
            so.dhpdev = pdev.get();
            texthost::Clear();
            ASSERT_TRUE(pcl_TextOut(&so, str.get(), r.font.get(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, R2_COPYPEN));
            const std::string& out = texthost::Out();
            // The comparison covers both passes: a font header must be present without
            // substitution and absent with it.
            EXPECT_EQ(out.find("\033)s") == std::string::npos, substituted) << "a soft font only when not substituted";
            size_t cursors = 0;
            for (const Cmd& cmd : Parse(out))
                if (cmd.p == '*' && cmd.g == 'p' && cmd.t == 'X') ++cursors;
            size_t labels = 0;
            for (size_t at = out.find("LB"); at != std::string::npos; at = out.find("LB", at + 2)) ++labels;
            // Text on the page needs four cursor moves for the four letters and no label; with
            // substitution the PCL selection string must appear as well. The label checks below
            // are then skipped.
            if (!c.labels) {
                EXPECT_EQ(cursors, 4u);
                EXPECT_EQ(labels, 0u);
                if (substituted) EXPECT_NE(out.find("\033(19U\033(s1p0s0b4148T"), std::string::npos);
                continue;
            }
            // Each glyph a label at its own place, the font selected for labels.
            EXPECT_EQ(cursors, 0u) << "no PCL cursor move";
            EXPECT_EQ(labels, 4u);
            EXPECT_NE(out.find("PE=<"), std::string::npos);
            if (substituted) {
                // For labels the resident font is described by an SD command, and the PCL escape
                // that would select it must not be sent too.
                EXPECT_NE(out.find("SB0SD1,629,"), std::string::npos) << out.substr(0, 160);
                EXPECT_EQ(out.find("\033(19U"), std::string::npos) << "no PCL selection for labels";
            }
        }
    }
}

TEST(Pcl5TextOut, RefusedCallsFail) {
    auto pdev = texthost::MakePdev(600, 1);
    TextRun r = MakeRun(u"A", -100);
    SURFOBJ so{};
    so.dhpdev = pdev.get();
    // A null string is refused while the device and the font are both good, so the string alone
    // causes the failure.
    EXPECT_FALSE(pcl_TextOut(&so, nullptr, r.font.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0));
    // A device font beyond the resident fonts.
    FONTOBJ dev = *r.font;
    // Only the copy is turned into a device font. MakePdev leaves the resident font count at zero,
    // so face 3 has no record behind it.
    dev.flFontType = FO_TYPE_DEVICE;
    dev.iFace = 3;
    EXPECT_FALSE(pcl_TextOut(&so, r.str.get(), &dev, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0));
    // This comes last because a broken tag makes bValidatePDEV fail for any later call on the
    // device. PdevDeleter does not look at the tags, so cleanup still works.
    pdev->dwTag2 = 0;
    EXPECT_FALSE(pcl_TextOut(&so, r.str.get(), r.font.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0));
}

TEST(Pcl5TextOut, SubstitutedFontPrintsLongStringsWholeAndRefusesListedCharacters) {
    auto pdev = texthost::MakePdev(600, 1);
    // The two selections differ only in the stroke weight, 0 against 3. The font realized here is
    // the regular one, so the first of them is expected below.
    char fields[5][32] = {"DejaVu Sans", "\033(19U\033(s1p0s0b4148T", "\033(19U\033(s1p0s3b4148T", "", ""};
    FONTSUBST entry{{fields[0], fields[1], fields[2], fields[3], fields[4]}};
    pdev->pFontSubst = &entry;
    pdev->cFontSubst = 1;
    pdev->rdm.dwFontUseFlg = 1;
    SURFOBJ so{};
    so.dhpdev = pdev.get();
    // 600 characters: more than the 512-byte conversion buffer holds.
    std::u16string text(600, u'x');
    TextRun r = MakeRun(text, -100);
    ASSERT_TRUE(r.str);
    texthost::Clear();
    ASSERT_TRUE(pcl_TextOut(&so, r.str.get(), r.font.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            R2_COPYPEN));
    // This is a reference to the live buffer, not a copy, so the checks on it have to come before
    // the next Clear.
    const std::string& out = texthost::Out();
    // The selection from the table is followed by the height in points, 12 for a 100-pixel em at
    // 600 dpi.
    EXPECT_NE(out.find("\033(19U\033(s1p0s0b4148T\033(s12V"), std::string::npos);
    EXPECT_EQ(out.find("\033)s"), std::string::npos);   // nothing downloaded
    std::vector<Cmd> cmds = Parse(out);
    size_t printed = 0;
    // Writing the bound as i + 2 < size avoids the unsigned wrap that size - 2 would give for a
    // list of fewer than two commands.
    for (size_t i = 0; i + 2 < cmds.size(); ++i)
        if (cmds[i].p == '*' && cmds[i].g == 'p' && cmds[i + 1].t == 'Y' && cmds[i + 2].p == 0 &&
            cmds[i + 2].data[0] == 'x') {
            EXPECT_EQ(cmds[i].v, r.str->pgp[printed].ptl.x);
            // The count doubles as the glyph index, so each x must appear at its own position and
            // in string order.
            ++printed;
        }
    // A string cut at the conversion buffer would stop at 512.
    EXPECT_EQ(printed, 600u);

    // U+2022 is in the refusal list: the string is downloaded instead.
    TextRun b = MakeRun(u"x\u2022", -100);
    // Without this the selection written for the first string would still be in the buffer and the
    // last check would fail.
    texthost::Clear();
    ASSERT_TRUE(pcl_TextOut(&so, b.str.get(), b.font.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            R2_COPYPEN));
    EXPECT_NE(texthost::Out().find("\033)s"), std::string::npos);
    EXPECT_EQ(texthost::Out().find("\033(19U"), std::string::npos);
}

TEST(Pcl5TextOut, RotatedSubstitutedFontPrintsLabelsWithDirection) {
    auto pdev = texthost::MakePdev(600, 1);
    char fields[5][32] = {"DejaVu Sans", "\033(19U\033(s1p0s0b4148T", "", "", ""};
    FONTSUBST entry{{fields[0], fields[1], fields[2], fields[3], fields[4]}};
    pdev->pFontSubst = &entry;
    pdev->cFontSubst = 1;
    pdev->rdm.dwFontUseFlg = 1;
    SURFOBJ so{};
    so.dhpdev = pdev.get();
    FontSpec fs;
    fs.path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    fs.height = -100;
    // The escapement is in tenths of a degree, so 900 turns the baseline by 90 degrees and the
    // text runs up the page.
    fs.escapement = 900;
    FontPtr f = RealizeFont(fs);
    ASSERT_TRUE(f);
    std::u16string text = u"Up";
    StringSpec ss;
    ss.font = f.get();
    ss.text = reinterpret_cast<const WCHAR*>(text.data());
    ss.count = 2;
    ss.origin = {1000, 3000};
    StrPtr str = CreateString(ss);
    texthost::Clear();
    ASSERT_TRUE(pcl_TextOut(&so, str.get(), f.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            R2_COPYPEN));
    const std::string& out = texthost::Out();
    // The SD values restate the PCL selection as kind and value pairs: symbol set 19U is 19 * 32 +
    // 21 = 629, then spacing 1, height 12, posture 0, weight 0 and typeface 4148.
    EXPECT_NE(out.find("SB0SD1,629,2,1,4,12,5,0,6,0,7,4148SS"), std::string::npos) << out.substr(0, 120);
    size_t di = out.find("DI0,");
    ASSERT_NE(di, std::string::npos);
    // The 4 skips "DI0," so that the rise is parsed. HP-GL/2 has y growing upward, so a positive
    // rise points up the page.
    EXPECT_GT(std::stol(out.substr(di + 4)), 0);   // up the page
    // A resident font gets the characters' own codes, unlike a downloaded font, whose codes are
    // handed out from 34.
    EXPECT_NE(out.find("LBU\x03", di), std::string::npos);
    EXPECT_NE(out.find("LBp\x03", di), std::string::npos);
}

// A resident device font record as the driver's font resources give it:
// {offset of IFIMETRICS, length and offset of the selection string}, the
// IFIMETRICS (taken from an engine font) and the string.
struct ResidentRecord {
    std::vector<BYTE> bytes;
    ResidentRecord(const IFIMETRICS* pifi, const std::string& sel) {
        // Offsets count from the start of the record, and the first 12 bytes are the three DWORDs.
        // With a cjThis of 400 and a 30-byte string, the string starts at 412 and the record is
        // 442 bytes long. The string has no terminating null; its length says where it ends.
        const DWORD offIfi = 12, cbIfi = pifi->cjThis, offSel = offIfi + cbIfi, cbSel = DWORD(sel.size());
        bytes.resize(offSel + cbSel);
        std::memcpy(bytes.data(), &offIfi, 4);
        std::memcpy(bytes.data() + 4, &cbSel, 4);
        std::memcpy(bytes.data() + 8, &offSel, 4);
        std::memcpy(bytes.data() + offIfi, pifi, cbIfi);
        std::memcpy(bytes.data() + offSel, sel.data(), cbSel);
    }
};

// The # at the end marks where the point size goes: at 12 points the output has 12V in its place.
constexpr char kMinchoSelect[] = "\033(19K\033(s0p0s0b28752T\033(s#";

// A Japanese string (Shift-JIS, code page 932) in a font of the given kind.
struct JapaneseRun {
    FontPtr font;
    StrPtr str;
    std::u16string text = u"A\u65e5\u672cB";   // A, two kanji, B
};
// The font is first realized as an engine font and then only marked as a device font, so its
// metrics and glyphs stay real. iFace is ignored unless device is set. If the font cannot be
// realized, both pointers come back null for the caller to check.
JapaneseRun MakeJapaneseRun(ULONG iFace, bool device, LONG escapement = 0) {
    JapaneseRun r;
    FontSpec fs;
    fs.path = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    fs.height = -100;
    fs.charSet = SHIFTJIS_CHARSET;
    fs.escapement = escapement;
    r.font = RealizeFont(fs);
    if (!r.font) return r;
    if (device) {
        r.font->flFontType |= FO_TYPE_DEVICE;
        r.font->iFace = iFace;
    }
    StringSpec ss;
    ss.font = r.font.get();
    ss.text = reinterpret_cast<const WCHAR*>(r.text.data());
    ss.count = ULONG(r.text.size());
    ss.origin = {600, 1200};
    r.str = CreateString(ss);
    return r;
}

// Device-font text keeps each double-byte character whole: PCL text under
// the Shift-JIS parsing method, labels in the 16-bit label mode; single-byte
// strings stay as they were.
TEST(Pcl5TextOut, DeviceFontSendsDoubleByteCharactersWhole) {
    auto pdev = texthost::MakePdev(600, 1);
    // This run is never printed; it only supplies the IFIMETRICS for the resident record.
    JapaneseRun probe = MakeJapaneseRun(0, false);
    ASSERT_TRUE(probe.font && probe.str);
    ResidentRecord rec(FONTOBJ_pifi(probe.font.get()), kMinchoSelect);
    // FONTRES points into rec.bytes, so rec has to outlive every call that prints with this font.
    pdev->aFontRes[0] = FONTRES{rec.bytes.data(), ULONG(rec.bytes.size())};
    pdev->cResidentFonts = 1;
    SURFOBJ so{};
    so.dhpdev = pdev.get();

    // Face 1 is the first resident font, the one in aFontRes[0].
    JapaneseRun r = MakeJapaneseRun(1, true);
    ASSERT_TRUE(r.font && r.str);
    texthost::Clear();
    ASSERT_TRUE(pcl_TextOut(&so, r.str.get(), r.font.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            R2_COPYPEN));
    std::string out = texthost::Out();
    EXPECT_NE(out.find("\033(19K\033(s0p0s0b28752T\033(s12V"), std::string::npos);
    // Shift-JIS: 日 = 93 FA, 本 = 96 7B.
    const size_t t31 = out.find("\033&t31P");
    ASSERT_NE(t31, std::string::npos) << out;
    const size_t t0 = out.find("\033&t0P", t31);
    ASSERT_NE(t0, std::string::npos);
    // Only the bytes between the two parsing commands are examined, so a character sent before
    // method 31 or after the return to 0 would be missed and the count would fail.
    std::vector<Cmd> cmds = Parse(out.substr(t31, t0 - t31));
    std::vector<std::string> chars;
    std::vector<long> xs;
    for (size_t i = 0; i + 2 < cmds.size(); ++i)
        if (cmds[i].p == '*' && cmds[i].g == 'p' && cmds[i].t == 'X' && cmds[i + 1].t == 'Y' && cmds[i + 2].p == 0) {
            xs.push_back(cmds[i].v);
            chars.push_back(cmds[i + 2].data);
        }
    // Double-byte characters split into separate bytes would give six entries here instead of
    // four.
    ASSERT_EQ(chars.size(), 4u) << out;
    EXPECT_EQ(chars[0], "A");
    EXPECT_EQ(chars[1], "\x93\xfa");
    EXPECT_EQ(chars[2], "\x96\x7b");
    EXPECT_EQ(chars[3], "B");
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(xs[i], r.str->pgp[i].ptl.x) << i;

    // At an angle: labels in the 16-bit mode, every character two bytes, the
    // terminator after a null byte.
    JapaneseRun up = MakeJapaneseRun(1, true, 900);
    ASSERT_TRUE(up.font && up.str);
    texthost::Clear();
    ASSERT_TRUE(pcl_TextOut(&so, up.str.get(), up.font.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            R2_COPYPEN));
    out = texthost::Out();
    const size_t lm1 = out.find("LM1;");
    ASSERT_NE(lm1, std::string::npos) << out;
    // The explicit length is needed because the literal contains null bytes, at which a plain C
    // string would end. "A" itself becomes two bytes, 00 41.
    EXPECT_NE(out.find(std::string("LB\0A\0\x03", 6), lm1), std::string::npos);
    EXPECT_NE(out.find("LB\x93\xfa" + std::string("\0\x03", 2), lm1), std::string::npos);
    EXPECT_NE(out.find("LB\x96\x7b" + std::string("\0\x03", 2), lm1), std::string::npos);
    // The search starts at LM1, so the return to 8-bit labels has to come after the switch to
    // 16-bit ones.
    EXPECT_NE(out.find("LM0;", lm1), std::string::npos);

    // A single-byte string changes no parsing method.
    TextRun latin = MakeRun(u"Ab", -100);
    // This uses the same resident font as before, so only the text differs: none of its characters
    // needs two bytes.
    latin.font->flFontType |= FO_TYPE_DEVICE;
    latin.font->iFace = 1;
    texthost::Clear();
    ASSERT_TRUE(pcl_TextOut(&so, latin.str.get(), latin.font.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            R2_COPYPEN));
    EXPECT_EQ(texthost::Out().find("\033&t"), std::string::npos);
    EXPECT_EQ(texthost::Out().find("LM1"), std::string::npos);
}

// An engine TrueType font named in the TrueType-to-device list prints with
// the resident font it maps to (nothing downloaded) when the settings ask for
// it; otherwise, or for a stretched font, it is downloaded as before.
TEST(Pcl5TextOut, TrueTypeFontMappedToADeviceFont) {
    auto pdev = texthost::MakePdev(600, 1);
    TextRun r = MakeRun(u"Map", -100);
    ASSERT_TRUE(r.str);
    ResidentRecord rec(FONTOBJ_pifi(r.font.get()), "\033(19U\033(s1p0s0b4148T\033(s#");
    pdev->aFontRes[0] = FONTRES{rec.bytes.data(), ULONG(rec.bytes.size())};
    pdev->cResidentFonts = 1;
    // Zero-filling matters because the names are copied without a terminator; the zeros after them
    // end the strings.
    TTDEVMAPENTRY map[2] = {};
    // The first entry must be passed over, and the second matches "DejaVu Sans" only if case is
    // ignored.
    const std::u16string other = u"Nothing Like It", face = u"dejavu sans";
    std::copy(other.begin(), other.end(), map[0].szName);
    std::copy(face.begin(), face.end(), map[1].szName);
    // This index counts from zero, unlike iFace, where 1 stands for the same aFontRes[0].
    map[1].wResidentIndex = 0;
    pdev->pTTDevMap = map;
    pdev->cTTDevMap = 2;
    SURFOBJ so{};
    so.dhpdev = pdev.get();

    struct Case {
        DWORD dw236;
        bool mapped;
    };
    for (const Case& c : {Case{1, true}, Case{0, false}}) {
        SCOPED_TRACE(c.dw236);
        pdev->rdm.dw236 = c.dw236;
        // The current device font is cleared so that neither pass depends on a selection left in
        // the device record.
        pdev->iCurDevFont = ULONG(-1);
        texthost::Clear();
        ASSERT_TRUE(pcl_TextOut(&so, r.str.get(), r.font.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                R2_COPYPEN));
        const std::string& out = texthost::Out();
        // Each check compares a search result with c.mapped, so the same two lines demand the
        // resident selection in one pass and the font download in the other.
        EXPECT_EQ(out.find("\033(19U\033(s1p0s0b4148T\033(s12V") != std::string::npos, c.mapped) << out;
        EXPECT_EQ(out.find("\033)s") == std::string::npos, c.mapped);   // font header download
        if (c.mapped) {
            std::vector<Cmd> cmds = Parse(out);
            std::string printed;
            for (size_t i = 0; i + 2 < cmds.size(); ++i)
                if (cmds[i].p == '*' && cmds[i].g == 'p' && cmds[i + 1].t == 'Y' && cmds[i + 2].p == 0)
                    printed += cmds[i + 2].data;
            // The resident font receives the letters themselves, in order and with none missing.
            EXPECT_EQ(printed, "Map");
        }
    }
}

}  // namespace
