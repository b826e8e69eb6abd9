// The installer's INI readers over INI files the tests write into a fresh
// state root: the missing-key sentinel, trimming, Lang.ini line feeds, the
// variant sections of Driver.ini and Readme.ini, the readme path and the
// language list.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ltconfig.h"
#include "ltlib.h"
#include "oregman.h"
#include "ltunf.h"
#include "drvini.h"
#include "p2pconfig.h"
#include "rx/profile.h"
#include "rx/rxres.h"
#include "rx/winver.h"
#include "rx/wstr.h"
#include "rxtest.h"

namespace fs = std::filesystem;

namespace {

// Turns the wide results into UTF-8, so that comparisons can use plain literals and a failure
// prints readable text.
std::string W(const WCHAR* s) { return rx::ToUtf8(s); }

// Gives each test its own temporary state root, in which Windows paths such as D:\media lie under
// drive_d/media. The root is a member and thus exists before the constructor's body runs; its
// files last only for the one test. Tests that change process-wide settings have to put them back
// themselves.
class LtConfig : public ::testing::Test {
protected:
    // Earlier tests' installed drivers stay out of the lookup.
    LtConfig() { ResetInstalledCodeCache(); }
    // Writes an INI file at <root>/drive_d/media/<rel> and gives its Windows path.
    std::u16string Ini(const std::string& rel, const std::string& text) {
        fs::path p = fs::path(root_.path()) / "drive_d/media" / rel;
        fs::create_directories(p.parent_path());
        rxtest::WriteFile(p.string(), text);
        // The file is written through the host path but handed to the readers as a Windows path:
        // "Lang/0409/Lang.ini" becomes "D:\media\Lang\0409\Lang.ini". Calling the helper again
        // with the same name replaces the content, which many tests use to change a file.
        std::string win = "D:\\media\\" + rel;
        for (char& c : win)
            if (c == '/') c = '\\';
        return rx::FromUtf8(win);
    }
    void Profile(const std::string& name) {
        // The profile file has to be in place before the remembered system code is dropped, since
        // the next question about the system reads it again. Without the second step a code found
        // earlier in the test could still be used.
        rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=" + name + "\r\n");
        LTforgetOSCode();
    }
    rxtest::TempRoot root_;
};

// Ids are positions in the key tables, so a row inserted or removed in the middle shifts the ids
// after it. The sampled rows catch such a shift. Unusual spellings such as "MShre" and "Preste2up"
// are compared as they stand, because the INI files are searched for exactly these names.
TEST_F(LtConfig, TablesKeepTheFilesOwnNames) {
    struct Row {
        const INIKEYDEF* table;
        int id;
        const char* section;
        const char* key;
    } rows[] = {
        {g_SetupIniKeys, 14, "Version", "DisableFinishPrintsetting"},
        {g_SetupIniKeys, 23, "Version", "ColorofStepTitle"},
        {g_SetupIniKeys, 48, "Dirs", "InstallDir"},
        {g_DriverIniKeys, 30, "Comp", "CommandLine"},
        {g_ReadmeIniKeys, 2, "Readme", "ReadmePath"},
        {g_LangIniKeys, 98, "UI.PrinterSelect", "MShre"},
        {g_LangIniKeys, 179, "UI.UninstPrinterConfirm", "MRmoveComplete"},
        {g_LangIniKeys, 276, "UI.ALL", "Preste2up"},
        {g_LangIniKeys, 287, "PrgMang", "Publisher"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(W(r.table[r.id].section), r.section) << r.id;
        EXPECT_EQ(W(r.table[r.id].key), r.key) << r.id;
    }
    // Every table ends with a null row, and no (section, key) pair repeats.
    struct Table {
        const INIKEYDEF* t;
        int n;
    } tables[] = {{g_SetupIniKeys, kSetupIniKeyCount},
                  {g_DriverIniKeys, kDriverIniKeyCount},
                  {g_ReadmeIniKeys, kReadmeIniKeyCount},
                  {g_LangIniKeys, kLangIniKeyCount}};
    for (const auto& t : tables) {
        // A new set for each table: a pair may occur in two tables, as they belong to different
        // files, but not twice in one, where two ids would then read the same value.
        std::set<std::string> seen;
        for (int i = 0; i < t.n; ++i) {
            // Stops the test at once, since the next line converts the pointer to text and could
            // not do so with null.
            ASSERT_NE(t.t[i].section, nullptr) << i;
            EXPECT_TRUE(seen.insert(W(t.t[i].section) + "/" + W(t.t[i].key)).second) << i;
        }
        // The row just after the counted ones must be readable and null, so each array holds one
        // row more than its key count says.
        EXPECT_EQ(t.t[t.n].section, nullptr);
        EXPECT_EQ(t.t[t.n].key, nullptr);
    }
}

// Fixes what counts as present. An empty value is present, a missing key is not, and a marker text
// tells the two apart inside the readers. Ids 0, 1, 6, 8 and 9 are Date, DefaultLang, IPAddress,
// UseSysDesc and NeedAdmin; id 2 is a key the file lacks.
TEST_F(LtConfig, SentinelAndTrimming) {
    std::u16string ini = Ini("Setup.ini",
                             "[Version]\r\nDate=\r\nDefaultLang=  abc\t \r\nIPAddress= \t \r\n"
                             "UseSysDesc=#1Emp9#\r\nNeedAdmin=\"quoted\"\r\n");
    struct Case {
        int id;
        const WCHAR* def;
        int result;
        const char* value;
    } cases[] = {
        {0, nullptr, 1, ""},              // "key=" is present and empty
        {2, nullptr, 0, ""},              // absent
        {2, u" dflt ", 1, "dflt"},        // absent with a default
        {1, nullptr, 1, "abc"},           // blanks and tabs trimmed
        {6, nullptr, 1, ""},              // only blanks and tabs
        {8, nullptr, 0, ""},              // the sentinel itself reads as absent
        {8, u"x", 1, "#1Emp9#"},          // ... but is a value when a default is given
        {9, nullptr, 1, "quoted"},        // surrounding quotes removed
    };
    for (const auto& c : cases) {
        // Starts with other text so that a reader which reports a missing key but leaves the
        // buffer alone fails the comparison with the empty string.
        WCHAR out[64] = u"garbage";
        EXPECT_EQ(ReadSetupIni(ini.c_str(), c.id, out, 64, c.def), c.result) << c.id;
        EXPECT_EQ(W(out), c.value) << c.id;
    }
    WCHAR out[8] = u"x";
    // An empty path is a failure even with a default, and the buffer is still cleared. A named
    // file that does not exist is different: there a default would be used, so the call below
    // passes none to get 0.
    EXPECT_EQ(ReadSetupIni(u"", 0, out, 8, u"d"), 0);
    EXPECT_EQ(W(out), "");
    EXPECT_EQ(ReadSetupIni(u"D:\\media\\missing.ini", 0, out, 8, nullptr), 0);

    // Ids outside a key table read as missing keys instead of reading past it.
    for (int id : {-1, kSetupIniKeyCount, 4242}) {
        // The default "d" must not appear for such an id. A result of 0 with an empty buffer shows
        // that the id was refused before the default came into play.
        WCHAR t[8] = u"x";
        EXPECT_EQ(ReadSetupIni(ini.c_str(), id, t, 8, u"d"), 0) << id;
        EXPECT_EQ(W(t), "") << id;
        EXPECT_EQ(ReadSetupIniSuffixed(ini.c_str(), id, u"0001", t, 8, nullptr), 0) << id;
    }
    for (int id : {-1, kLangIniKeyCount + 1, 4242}) {
        WCHAR t[8] = u"x";
        EXPECT_EQ(ReadLangText(ini.c_str(), id, t, 8, u"d"), 0) << id;
        EXPECT_EQ(W(t), "") << id;
    }
    WCHAR t[8] = u"x";
    // The count itself is the first id outside the table and points at its null end row, the
    // likeliest place for a range test to be off by one.
    EXPECT_EQ(ReadDriverIniEx(ini.c_str(), kDriverIniKeyCount, t, 8, nullptr, 1, 0, 0), 0);
    EXPECT_EQ(ReadReadmeIniEx(ini.c_str(), kReadmeIniKeyCount, t, 8, nullptr, 0, 0), 0);

    // The narrow reader behaves the same, with the length in and out.
    std::string narrow = rx::ToUtf8(ini);
    char buf[64];
    // On entry the size is the capacity including the terminator, on return the length without it:
    // 64 goes in and 3 comes back for "abc". It must be set again before each call, or the earlier
    // length would serve as the capacity.
    DWORD size = sizeof buf;
    EXPECT_EQ(LTgetProfileString("Version", "DefaultLang", nullptr, buf, &size, narrow.c_str()), 1);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(size, 3u);
    size = sizeof buf;
    EXPECT_EQ(LTgetProfileString("Version", "UseSysDesc", nullptr, buf, &size, narrow.c_str()), 0);
    EXPECT_EQ(size, 0u);
    size = sizeof buf;
    EXPECT_EQ(LTgetProfileString("Version", "Date", nullptr, buf, &size, ""), 0);
    // Three bytes hold two characters and the terminator, so "abc" is cut to "ab" and the call
    // still succeeds. The lower-case section and key show that names are matched without regard to
    // case.
    size = 3;
    EXPECT_EQ(LTgetProfileString("version", "defaultlang", nullptr, buf, &size, narrow.c_str()), 1);
    EXPECT_STREQ(buf, "ab");

    // A suffixed Setup.ini key.
    std::u16string dest = Ini("Dest.ini", "[Dest]\r\nDestCond.0001=yes\r\n");
    WCHAR v[16];
    // The suffix is joined to the table's key with a dot, so "0001" reads DestCond.0001. A suffix
    // the file lacks reads as a missing key; there is no step back to a plain DestCond.
    EXPECT_EQ(ReadSetupIniSuffixed(dest.c_str(), SETUPINI_DESTCOND, u"0001", v, 16, nullptr), 1);
    EXPECT_EQ(W(v), "yes");
    EXPECT_EQ(ReadSetupIniSuffixed(dest.c_str(), SETUPINI_DESTCOND, u"0002", v, 16, nullptr), 0);
}

// The doubled backslashes belong to the C++ literal; the file itself holds a backslash and the
// letter n. Ids 256 and 257 are CancelConfirm and Abort in the [UI.ALL] section, and id 1 is
// LangName.
TEST_F(LtConfig, LangTextsTurnBackslashNIntoLineFeeds) {
    std::u16string ini = Ini("Lang/0409/Lang.ini",
                             "[Common]\r\nLangCode=0409\r\nLangName=English\r\n"
                             "[UI.ALL]\r\nCancelConfirm=Cancel setup?\\nAll changes are lost.\r\n"
                             "Abort=a\\b\\\\nc\r\n");
    WCHAR out[128];
    EXPECT_EQ(ReadLangText(ini.c_str(), 256, out, 128, nullptr), 1);
    EXPECT_EQ(W(out), "Cancel setup?\nAll changes are lost.");
    EXPECT_EQ(ReadLangText(ini.c_str(), 257, out, 128, nullptr), 1);
    EXPECT_EQ(W(out), "a\\b\\\nc");
    EXPECT_EQ(ReadLangText(ini.c_str(), 1, out, 128, nullptr), 1);
    EXPECT_EQ(W(out), "English");
    // The no-text id reads no file, not even with a default.
    EXPECT_EQ(ReadLangText(ini.c_str(), LANGID_NOTEXT, out, 128, u"default"), 0);
    EXPECT_EQ(W(out), "");
}

// Covers the search order for a component's value: first the sections for this system or for all
// systems that also carry the driver code, then the section of the system, and last the plain
// component section. The low half of the code is the language and the high half the destination,
// so 0x00010409 is written 0409-0001.
TEST_F(LtConfig, DriverIniVariantSections) {
    // Each candidate section names itself, so the value says which was read.
    const char* sections[] = {"Comp.2.XP.0409-0001", "Comp.2.ALL.0409-0001", "Comp.2.XP", "Comp.2",
                              "Comp.2.XP.0409",      "Comp.2.ALL.0409",      "Comp.2.98", "Comp.2.0364"};
    // A code without a destination looks only for sections without one, and code 0 skips the coded
    // sections. Both Windows 98 codes share the section 98, while Windows 95 goes straight to the
    // plain section even when a code is given.
    struct Case {
        int oscode;
        DWORD code;
        std::vector<const char*> order;  // the sections tried, first to last
    } cases[] = {
        {OSCODE_WINXP, 0x00010409, {"Comp.2.XP.0409-0001", "Comp.2.ALL.0409-0001", "Comp.2.XP", "Comp.2"}},
        {OSCODE_WINXP, 0x0409, {"Comp.2.XP.0409", "Comp.2.ALL.0409", "Comp.2.XP", "Comp.2"}},
        {OSCODE_WINXP, 0, {"Comp.2.XP", "Comp.2"}},
        {OSCODE_WIN95, 0x0409, {"Comp.2"}},
        {OSCODE_WIN98, 0, {"Comp.2.98", "Comp.2"}},
        {OSCODE_WIN98SE, 0, {"Comp.2.98", "Comp.2"}},
        {OSCODE_WIN2003_X64, 0, {"Comp.2.0364", "Comp.2"}},
    };
    for (const auto& c : cases) {
        // Remove the sections one by one, from the first tried: the next one answers.
        for (size_t skip = 0; skip <= c.order.size(); ++skip) {
            std::string text;
            for (const char* s : sections) {
                bool removed = false;
                // Only the sections of this case's own order are taken away; the others stay in
                // the file. For Windows 95 the second round removes just Comp.2 and leaves seven
                // sections, and the result must be 0. A reader that falls back to a wrong section
                // is caught that way.
                for (size_t i = 0; i < skip; ++i) removed |= std::string(s) == c.order[i];
                if (!removed) text += std::string("[") + s + "]\r\nDriverName=" + s + "\r\n";
            }
            std::u16string ini = Ini("Drivers/Driver.ini", text);
            WCHAR out[64];
            int r = ReadDriverIniEx(ini.c_str(), DRVINI_DRIVERNAME, out, 64, nullptr, 2, c.oscode, c.code);
            // The last round has removed the whole order, so nothing may answer and no default is
            // given. In the earlier rounds the value names the section it came from, which must be
            // the first one left.
            if (skip < c.order.size()) {
                EXPECT_EQ(r, 1);
                EXPECT_EQ(W(out), c.order[skip]) << c.oscode << " skip " << skip;
            } else {
                EXPECT_EQ(r, 0) << c.oscode;
            }
        }
    }
    // Component 0 reads the table's section as it stands.
    std::u16string ini = Ini("Drivers/Driver.ini", "[Common]\r\nPrinterName=P\r\n[Comp]\r\nName=base\r\n");
    WCHAR out[16];
    EXPECT_EQ(ReadDriverIniEx(ini.c_str(), DRVINI_NAME, out, 16, nullptr, 0, OSCODE_WINXP, 0x409), 1);
    EXPECT_EQ(W(out), "base");
    // Component 1 has no section here, and the plain [Comp] with Name=base is no fallback for it.
    // The default is returned instead, which keeps a component from taking another's values.
    EXPECT_EQ(ReadDriverIniEx(ini.c_str(), DRVINI_NAME, out, 16, u"dflt", 1, OSCODE_WINXP, 0x409), 1);
    EXPECT_EQ(W(out), "dflt");
    EXPECT_EQ(ReadDriverIni(ini.c_str(), DRVINI_PRINTERNAME, out, 16, nullptr), 1);
    EXPECT_EQ(W(out), "P");
}

// The readme is chosen in two steps: a code is picked from ReadmeCodes, then the path is read from
// the section for that code and the running system. The profile is set first because section names
// such as Readme.XP.0409-0002 depend on it.
TEST_F(LtConfig, ReadmePathChoosesByCodeAndStaysInItsFolder) {
    Profile("xp");
    // Request 0x00010409 has no exact entry and takes the plain 0409, not 0409-0002. Request
    // 0x0412 matches no language and takes the first code, 0411, as does request 0. Blanks and
    // commas both separate codes, and one token that cannot be parsed makes the whole list fail.
    struct Case {
        const char* codes;
        DWORD requested;
        const char* path;  // null: no readme
    } cases[] = {
        {"0411,0409-0002,0409", 0x00010409, "en\\readme.txt"},
        {"0411,0409-0002,0409", 0x0412, "ja\\readme.txt"},
        {"0411 0409-0002, 0409", 0x00020409, "en2\\readme.txt"},
        {"0411,0409", 0, "ja\\readme.txt"},
        {"0409-0002", 0x0409, nullptr},     // no code of this destination
        {"0411,zz", 0x0411, nullptr},       // a token that does not parse
        {"0401", 0x0401, nullptr},          // "..": leaves the folder
        {"0402", 0x0402, nullptr},          // absolute
        {"0403", 0x0403, nullptr},          // drive
        {"0404", 0x0404, "sub/dir/r.txt"},
    };
    for (const auto& c : cases) {
        // Each section has a path of its own, so the path returned shows which code was chosen.
        // Sections 0401 to 0403 hold paths that lead out of the readme folder in three different
        // ways.
        std::u16string ini = Ini("Readme/Readme.ini",
                                 std::string("[Common]\r\nReadmeDate=2007/01/01\r\nReadmeCodes=") + c.codes +
                                     "\r\n[Readme.ALL.0411]\r\nReadmePath=ja\\readme.txt\r\n"
                                     "[Readme.ALL.0409]\r\nReadmePath=en\\readme.txt\r\n"
                                     "[Readme.XP.0409-0002]\r\nReadmePath=en2\\readme.txt\r\n"
                                     "[Readme.ALL.0401]\r\nReadmePath=..\\..\\etc\\passwd\r\n"
                                     "[Readme.ALL.0402]\r\nReadmePath=\\etc\\passwd\r\n"
                                     "[Readme.ALL.0403]\r\nReadmePath=C:readme.txt\r\n"
                                     "[Readme.ALL.0404]\r\nReadmePath=sub/dir/r.txt\r\n");
        WCHAR out[64] = u"x";
        // The limit 63 counts characters without the terminator, which is why the buffers have 64.
        // A failed call must also empty the buffer, as the comparison below expects an empty text
        // where it held "x".
        int r = GetReadmePath(ini.c_str(), out, c.requested, 63);
        EXPECT_EQ(r, c.path ? 1 : 0) << c.codes << " " << c.requested;
        EXPECT_EQ(W(out), c.path ? c.path : "") << c.codes << " " << c.requested;
        // The same from one view of the file.
        WCHAR viewed[64] = u"x";
        EXPECT_EQ(GetReadmePath(IniFileView(ini.c_str()), viewed, c.requested, 63), r);
        EXPECT_EQ(W(viewed), W(out));
    }
    // Without ReadmeDate there is no readme; a path longer than allowed is none either.
    std::u16string ini = Ini("Readme/Readme.ini", "[Common]\r\nReadmeCodes=0409\r\n[Readme]\r\nReadmePath=r.txt\r\n");
    WCHAR out[64];
    EXPECT_EQ(GetReadmePath(ini.c_str(), out, 0x409, 63), 0);
    ini = Ini("Readme/Readme.ini", "[Common]\r\nReadmeDate=1\r\nReadmeCodes=0409\r\n[Readme]\r\nReadmePath=r.txt\r\n");
    // Differs from the text before it only by the ReadmeDate line, so that line alone turns the
    // result from 0 to 1. The path comes from the plain [Readme] section, the last one tried.
    EXPECT_EQ(GetReadmePath(ini.c_str(), out, 0x409, 63), 1);
    // "r.txt" has five characters and the limit is four. The call fails and does not return a
    // shortened name, which could be that of another file.
    EXPECT_EQ(GetReadmePath(ini.c_str(), out, 0x409, 4), 0);
    // The same unchanged file on another system takes that system's variant.
    ini = Ini("Readme/Readme.ini", "[Common]\r\nReadmeDate=1\r\nReadmeCodes=0409\r\n"
                                   "[Readme.XP.0409]\r\nReadmePath=xp.txt\r\n[Readme.2K.0409]\r\nReadmePath=2k.txt\r\n");
    for (const char* os : {"xp", "2000", "xp"}) {
        Profile(os);
        // Returning to xp after 2000 shows that an answer is not remembered for the file alone:
        // the file does not change between the rounds, yet the path must follow the system each
        // time.
        ASSERT_EQ(GetReadmePath(IniFileView(ini.c_str()), out, 0x409, 63), 1);
        EXPECT_EQ(W(out), std::string(os) == "xp" ? "xp.txt" : "2k.txt");
    }
}

// Lists the language folders below one directory and tests the conversions of language ids. Each
// folder breaks at most one rule, so the count of 2 means that all three unsuitable ones were left
// out.
TEST_F(LtConfig, LanguagesAndLanguageIds) {
    Ini("Lang/0409/Lang.ini", "[Common]\r\nLangCode=0409\r\nLangName=English\r\n");
    Ini("Lang/0411/Lang.ini", "[Common]\r\nLangCode=0411\r\nLangName=Japanese\r\n");
    Ini("Lang/0407/Lang.ini", "[Common]\r\nLangCode=0407\r\n");  // no LangName: skipped
    // The content is complete, so only the leading dot of the folder name can be the reason for
    // leaving it out.
    Ini("Lang/.hidden/Lang.ini", "[Common]\r\nLangCode=0401\r\nLangName=Hidden\r\n");
    Ini("Lang/empty/readme.txt", "not a language");
    LANGINFO* list = nullptr;
    // The list comes back as a chain in ascending order of the folder names here, each entry with
    // the full path of its Lang.ini. The caller owns it and has to release it with
    // FreeLanguageList.
    ASSERT_EQ(EnumLanguages(u"D:\\media\\Lang", &list), 2);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->langId, 0x0409);
    EXPECT_EQ(W(list->name), "English");
    EXPECT_EQ(W(list->path), "D:\\media\\Lang\\0409\\Lang.ini");
    ASSERT_NE(list->next, nullptr);
    EXPECT_EQ(list->next->langId, 0x0411);
    EXPECT_EQ(list->next->next, nullptr);
    FreeLanguageList(list);
    // After the release the variable still holds the old address. A missing folder must therefore
    // set it to null as well as return 0, or a caller that frees the list in any case would free
    // it twice.
    EXPECT_EQ(EnumLanguages(u"D:\\media\\NoSuchFolder", &list), 0);
    EXPECT_EQ(list, nullptr);

    EXPECT_EQ(ParseLangId(u"0411"), 0x0411);
    // Four hex digits are read and the text after them is ignored, whereas a text that does not
    // start with a digit gives 0.
    EXPECT_EQ(ParseLangId(u"0c0aXYZ"), 0x0c0a);
    EXPECT_EQ(ParseLangId(u"xyz"), 0);
    // Four digits and the terminator fill the array exactly. Letters come out in lower case
    // whatever the source used.
    WCHAR t[5];
    EXPECT_EQ(W(FormatLangId(0x0C0A, t)), "0c0a");
    EXPECT_EQ(IsRTLLangId(0x0401), 1);
    // 0x0401 and 0x0801 share the primary language 0x01 in their low ten bits and differ only in
    // the region, so both must give the same answer.
    EXPECT_EQ(IsRTLLangId(0x0801), 1);
    EXPECT_EQ(IsRTLLangId(0x040D), 0);
}

// Writes each unit with its low byte first, as little-endian UTF-16 needs: "A" becomes 41 00 and
// U+30D7 becomes D7 30. The length of the mark is given explicitly, and without the mark the
// loader would take the bytes for an 8-bit file.
std::string Utf16File(const std::string& text, bool bom) {
    std::u16string w = rx::FromUtf8(text);
    std::string bytes = bom ? std::string("\xFF\xFE", 2) : std::string();
    for (char16_t c : w) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// The marker makes a missing entry different from one whose value is empty, which a bare string
// could not show. The result of the call decides, not the text in the buffer.
std::string Get(ORegManC& m, const char16_t* section, const char16_t* key) {
    WCHAR out[256];
    if (!m.GetIniString(section, key, u"<absent>", out, 256)) return "<absent>";
    return W(out);
}

// Loads the same text once as 8-bit and once as UTF-16 and asks both caches the same questions, so
// that the two reading loops cannot drift apart. The one intended difference, a last line without
// a line feed, is tested separately.
TEST_F(LtConfig, IniCacheReadsUtf16And8BitAlike) {
    // Contains one sample of each special line: quotes at both ends or one end only, a line that
    // starts with the equals sign, a line without one, a key repeated in another case and a
    // section header repeated in another case.
    const std::string text =
        "[Common]\r\nPrinterName = \"RXA Printer\"\r\nURL=\"http://x\r\nDriverDate=2007\"\r\n"
        "=novalue\r\nno equals sign\r\n  Dup = first \r\nDUP=second\r\n"
        "[UI.ALL]\r\nTitle=Setup \xE3\x83\x97\r\n[common]\r\nExtra=in the second header\r\n"
        "[Last]\r\nTail=no line feed";
    std::u16string eight = Ini("Cache/eight.ini", text);
    std::u16string wide = Ini("Cache/wide.ini", Utf16File(text, true));
    // The root key and the product key play no part here, because loading an INI file switches the
    // object to INI mode and the entries are read by explicit section and key. No value table is
    // needed either.
    ORegManC a(HKEY_CURRENT_USER, u"APL", nullptr), b(HKEY_CURRENT_USER, u"APL", nullptr);
    ASSERT_EQ(a.LoadIniFile(eight.c_str()), 1);
    ASSERT_EQ(b.LoadIniFile(wide.c_str()), 1);
    struct Case {
        const char16_t* section;
        const char16_t* key;
        const char* value;
    } cases[] = {
        {u"Common", u"PrinterName", "RXA Printer"},  // quotes at both ends removed
        {u"Common", u"URL", "http://x"},             // an opening quote alone
        {u"COMMON", u"driverdate", "2007"},          // a closing quote alone; case ignored
        {u"Common", u"Dup", "first"},                // first of two wins
        {u"Common", u"Extra", "<absent>"},           // the second [common] is never searched
        {u"UI.ALL", u"Title", "Setup \xE3\x83\x97"},
        {u"Common", u"no equals sign", "<absent>"},
        {u"NoSection", u"Title", "<absent>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Get(a, c.section, c.key), c.value) << W(c.key);
        EXPECT_EQ(Get(b, c.section, c.key), c.value) << W(c.key);
    }
    // The last line of a UTF-16 file without a line feed is not loaded; the
    // 8-bit file keeps it.
    EXPECT_EQ(Get(a, u"Last", u"Tail"), "no line feed");
    EXPECT_EQ(Get(b, u"Last", u"Tail"), "<absent>");

    // A UTF-16 file of odd length.
    std::u16string odd = Ini("Cache/odd.ini", Utf16File("[S]\r\nK=V\r\n", true) + "x");
    ORegManC c(HKEY_CURRENT_USER, u"APL", nullptr);
    ASSERT_EQ(c.LoadIniFile(odd.c_str()), 1);
    EXPECT_EQ(Get(c, u"S", u"K"), "V");
    c.ReleaseIniCache();
    ORegManC missing(HKEY_CURRENT_USER, u"APL", nullptr);
    EXPECT_EQ(missing.LoadIniFile(u"D:\\media\\none.ini"), 0);
    // A folder where the INI file should be (a path whose file name its own
    // INI lost) loads nothing, and its reading ends no program.
    ORegManC folder(HKEY_CURRENT_USER, u"APL", nullptr);
    EXPECT_EQ(folder.LoadIniFile(u"D:\\media\\Cache"), 0);
    EXPECT_EQ(folder.LoadIniFile(u"D:\\media\\Cache\\"), 0);
    // A load that fails must add no section. The object is in INI mode all the same, since the
    // mode is set before the file is looked at.
    EXPECT_EQ(folder.SectionCount(), 0u);
    a.ReleaseIniCache();
    b.ReleaseIniCache();
    EXPECT_FALSE(a.IsIniMode());
    EXPECT_EQ(a.SectionCount(), 0u);
}

// Changes the cache through both sets of calls, those with an explicit section and those for the
// current section, and reads the results back through the other set. The changes stay in memory;
// the file on disk is not looked at again.
TEST_F(LtConfig, IniCacheWritesAndBinaryValues) {
    std::u16string ini = Ini("Cache/w.ini", "[A]\r\nK=1\r\n");
    ORegManC m(HKEY_CURRENT_USER, u"APL", nullptr);
    ASSERT_EQ(m.LoadIniFile(ini.c_str()), 1);
    const unsigned char bytes[] = {0x0A, 0xFF};
    // The file has no section B, so the write has to create the section and the key. The bytes are
    // stored as upper-case hex digits, two for each byte, which the next line reads as text.
    m.SetIniBinary(u"B", u"Bin", 2, bytes);
    EXPECT_EQ(Get(m, u"B", u"Bin"), "0AFF");
    unsigned char back[4] = {};
    // The buffer has room for four bytes, but the text holds only two pairs, and the result is the
    // count really converted. Section and key are written in lower case on purpose, to show that
    // the names still match.
    EXPECT_EQ(m.GetIniBinary(u"b", u"bin", 4, back), 2u);
    EXPECT_EQ(back[0], 0x0A);
    EXPECT_EQ(back[1], 0xFF);
    m.SetIniNumber(u"A", u"N", -42);
    EXPECT_EQ(m.GetIniNumber(u"A", u"N", 7), -42);
    // The default 7 belongs to a missing key only; the stored -42 above proves that the sign
    // survives the way through text.
    EXPECT_EQ(m.GetIniNumber(u"A", u"Absent", 7), 7);
    // The names differ from the stored [A] and K only in case, so the old entry must be
    // overwritten. Had a second section been added, Get would still find the first one and return
    // "1".
    m.SetIniString(u"a", u"k", u"two");
    EXPECT_EQ(Get(m, u"A", u"K"), "two");
    // The value calls work on the current section; "\\" in a key becomes "-".
    ASSERT_EQ(m.OpenWrite(u"Sub\\Key"), 1);
    m.SetString(u"Name", u"v");
    // A null name is stored under the key None, which the explicit read below uses to find the
    // number.
    m.SetNumber(nullptr, 5);
    m.Close();
    EXPECT_EQ(Get(m, u"Sub-Key", u"Name"), "v");
    EXPECT_EQ(Get(m, u"Sub-Key", u"None"), "5");
    ASSERT_EQ(m.OpenRead(u"Sub\\Key"), 1);
    WCHAR s[kRegStringChars];
    m.GetString(s, u"Name", u"d");
    EXPECT_EQ(W(s), "v");
    m.Close();
    // Opening for reading answers whether the section exists and creates nothing, unlike
    // OpenWrite, which accepts any name and leaves the creation to the first value.
    EXPECT_EQ(m.OpenRead(u"Nowhere"), 0);
    m.ReleaseIniCache();
}

// A small settings class of the kind the value table is meant for: it derives from ORegManC, and
// LoadValues and SaveValues reach its members through their offsets. ORegManC is the only base, so
// the address the base works with is also the address the offsets are measured from.
struct Settings : ORegManC {
    // The walk over the table ends only at a row of kind REGVAL_END, so that row has to stay last.
    // The constructor hands over just the address of the table.
    static const OREGVALUEDEF kValues[];
    Settings() : ORegManC(HKEY_CURRENT_USER, u"Prefs", kValues) {}
    int32_t count = 0;
    unsigned char block[4] = {};
    // Must have kRegStringChars elements, because GetString copies with that capacity and is not
    // told the real size. In the same way the block above has to be at least as long as the
    // blockSize in its row.
    WCHAR name[kRegStringChars] = {};
};
// The owner is polymorphic, as the store's owners are; its members still lie
// at fixed offsets from its start.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
const OREGVALUEDEF Settings::kValues[] = {
    {u"Count", REGVAL_NUMBER, static_cast<int32_t>(offsetof(Settings, count)), {.defNumber = 3}},
    {u"Block", REGVAL_BINARY, static_cast<int32_t>(offsetof(Settings, block)), {.blockSize = 4}},
    {u"Name", REGVAL_STRING, static_cast<int32_t>(offsetof(Settings, name)), {.defString = u"default"}},
    {nullptr, REGVAL_END, 0, {.defNumber = 0}},
};
#pragma GCC diagnostic pop

TEST_F(LtConfig, RegistryModeValueTable) {
    ORegManC::SetCompanyName(u"RXA");
    // Comes after the company name, which it puts in front of the given name. The values of this
    // test then lie under Software\RXA\Setup\Prefs.
    ORegManC::SetAppKeyFor(u"Setup");
    Settings s;
    s.LoadValues();  // nothing stored yet: the defaults
    EXPECT_EQ(s.count, 3);
    EXPECT_EQ(W(s.name), "default");
    // The member types match the three kinds of rows: a number, one byte inside a block and a
    // text. Changing the third byte of the block shows that it is carried as a whole and not cut
    // at the first zero, as a text would be.
    s.count = 9;
    s.block[2] = 0xAB;
    rx::WCopy(s.name, kRegStringChars, u"stored");
    s.SaveValues();
    // A second object starts with its own initial members, so the expected values can only have
    // come from the registry and not from what s still holds in memory.
    Settings t;
    t.LoadValues();
    EXPECT_EQ(t.count, 9);
    EXPECT_EQ(t.block[2], 0xAB);
    EXPECT_EQ(W(t.name), "stored");
}

// Runs the readers over the parsed cache and checks its bookkeeping as well as its answers: when a
// file is added, when it is replaced and when it is given up.
TEST_F(LtConfig, Nt4ReadsThroughTheIniCache) {
    // The platform offers no NT 4.0 profile; the cache is chosen by hand.
    SetIniReadMode(IniReadMode::Cache);
    std::u16string ini = Ini("Setup.ini", "[Version]\r\nDefaultLang=0409\r\nDate=\r\n");
    WCHAR out[32];
    EXPECT_EQ(ReadSetupIni(ini.c_str(), 1, out, 32, nullptr), 1);
    EXPECT_EQ(W(out), "0409");
    // With no default, an empty Date is present and gives 1, while id 2 is absent and gives 0. The
    // cache has to keep this distinction just as the profile calls do.
    EXPECT_EQ(ReadSetupIni(ini.c_str(), 0, out, 32, nullptr), 1);
    EXPECT_EQ(ReadSetupIni(ini.c_str(), 2, out, 32, nullptr), 0);
    // Three reads of one file leave one entry, so the file was not added again for each read.
    EXPECT_EQ(CachedIniFileCount(), 1u);
    // A file rewritten since it was parsed is read again; the cache is
    // released when the application is idle.
    Ini("Setup.ini", "[Version]\r\nDefaultLang=0411\r\n");
    // The result is not checked here because the next line compares the text. Only a fresh parse
    // of the file can give 0411; the old entry still said 0409.
    ReadSetupIni(ini.c_str(), 1, out, 32, nullptr);
    EXPECT_EQ(W(out), "0411");
    // The release returns how many files it dropped. The read that follows it has to work as
    // before and loads the file once more.
    EXPECT_EQ(ReleaseIdleIniCache(), 1u);
    EXPECT_EQ(CachedIniFileCount(), 0u);
    ReadSetupIni(ini.c_str(), 1, out, 32, nullptr);
    EXPECT_EQ(W(out), "0411");
    // A missing file gives the default and is not kept.
    EXPECT_EQ(ReadSetupIni(u"D:\\media\\none.ini", 1, out, 32, u"d"), 1);
    EXPECT_EQ(W(out), "d");
    // The one entry is Setup.ini, loaded again above. A count of 2 would mean that the missing
    // file had been kept, and it might then still read as missing after being created.
    EXPECT_EQ(CachedIniFileCount(), 1u);
    ReleaseIdleIniCache();
    // The mode holds for the whole process and not for the fixture, so later tests would otherwise
    // go on using the cache.
    SetIniReadMode(IniReadMode::Auto);
}

// Every read of a file answers as the profile call on the same bytes, also
// for the files the parser treats specially.
TEST_F(LtConfig, ParsedFilesAnswerAsTheProfileCalls) {
    // No expected values are listed: the profile call's answer to the same bytes is the reference.
    // The texts cover what a parser can easily treat differently, such as single quotes, comment
    // lines, keys before the first section, a UTF-8 mark and a byte that is not valid UTF-8.
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"plain", "[Version]\r\nDate=2026\r\nDefaultLang = 0409 \r\n"},
        {"quotes", "[Version]\r\nDate=\"quoted\"\r\nDefaultLang='x'\r\nInfo1=\"half\r\n"},
        {"case and duplicates", "[version]\r\ndate=first\r\nDATE=second\r\n[VERSION]\r\nDefaultLang=later\r\n"},
        {"comments and junk", "; c\r\nDate=outside\r\n[Version]\r\n;Date=no\r\njunk\r\nDate=yes\r\n"},
        {"utf-8 bom, lf only", "\xEF\xBB\xBF[Version]\nDate=\xE6\x97\xA5\xE6\x9C\xAC\n"},
        {"utf-16", Utf16File("[Version]\r\nDate= \"1\" \r\n", true)},
        {"ansi", "[Version]\r\nDate=caf\xE9\r\n"},
        {"empty", ""},
    };
    // Includes names in another case, a key that only one text defines and a section none of them
    // has, so that both found and missing entries are compared for each file.
    const std::pair<const char16_t*, const char16_t*> keys[] = {
        {u"Version", u"Date"}, {u"VERSION", u"defaultlang"}, {u"Version", u"Info1"}, {u"None", u"Date"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string ini = Ini("Cmp.ini", c.text);
        for (const auto& [section, key] : keys) {
            // Without a default a missing key is a failure. With "dflt  " it is a success, and the
            // blanks at the end show whether both ways treat a default alike.
            for (const char16_t* def : {static_cast<const char16_t*>(nullptr), u"dflt  "}) {
                WCHAR profile[64], parsed[64];
                DWORD pl = 0, cl = 0;
                // The reference has to be taken in profile mode and the other answer in automatic
                // mode. The mode is switched just before each call, because a single setting for
                // both would compare one reader with itself.
                SetIniReadMode(IniReadMode::Profile);
                int pr = ReadIniString(section, key, def, profile, 64, ini.c_str(), &pl);
                SetIniReadMode(IniReadMode::Auto);
                int cr = ReadIniString(section, key, def, parsed, 64, ini.c_str(), &cl);
                EXPECT_EQ(cr, pr) << W(key);
                EXPECT_EQ(W(parsed), W(profile)) << W(key);
                EXPECT_EQ(cl, pl);
            }
        }
    }
    // Buffers shorter than the value cut it alike.
    std::u16string ini = Ini("Cmp.ini", "[Version]\r\nDate=0123456789\r\n");
    // Room for four characters and the terminator against a value of ten. Only equality is asked
    // for, so the profile call alone defines how a long value is cut.
    WCHAR a[5], b[5];
    SetIniReadMode(IniReadMode::Profile);
    ReadIniString(u"Version", u"Date", nullptr, a, 5, ini.c_str());
    SetIniReadMode(IniReadMode::Auto);
    ReadIniString(u"Version", u"Date", nullptr, b, 5, ini.c_str());
    EXPECT_EQ(W(b), W(a));
}

// A file changed on disk after it was parsed is read again, whether it was
// replaced, rewritten in place with the same size, removed or its name's case
// changed.
TEST_F(LtConfig, ParsedFilesFollowChangesOnDisk) {
    std::u16string ini = Ini("Readme/Readme.ini", "[Version]\r\nDate=aaaa\r\n");
    // The same file by its host name. Changes made this way go past the INI functions, so a reader
    // can notice them only by looking at the file on disk.
    std::string linux = root_.path() + "/drive_d/media/Readme/Readme.ini";
    // Asks with a default, so a missing file or key shows up as "none" and cannot be mistaken for
    // a value left over from an earlier parse.
    auto date = [&] {
        WCHAR out[32];
        ReadIniString(u"Version", u"Date", u"none", out, 32, ini.c_str());
        return W(out);
    };
    EXPECT_EQ(date(), "aaaa");
    // Rewritten in place, same size, at once (the same second).
    {
        // Opening with "r+b" keeps the existing file and overwrites bytes within it. Name, size
        // and possibly the time in seconds then stay as they were, which is the hardest change to
        // notice.
        FILE* f = std::fopen(linux.c_str(), "r+b");
        ASSERT_TRUE(f);
        // The value starts at byte 16: "[Version]" and its line end take 11 bytes and "Date="
        // another 5. The four new letters replace the four old ones exactly.
        std::fseek(f, 16, SEEK_SET);
        std::fputs("bbbb", f);
        std::fclose(f);
    }
    EXPECT_EQ(date(), "bbbb");
    // Written through the profile call (a new file renamed over the old one).
    EXPECT_TRUE(WritePrivateProfileStringW(u"Version", u"Date", u"cccc", ini.c_str()));
    EXPECT_EQ(date(), "cccc");
    // Removed, then back under another case of the same name.
    fs::remove(linux);
    // The parsed content must not outlive the file, so the answer falls back to the default.
    EXPECT_EQ(date(), "none");
    // The path asked for still says Readme.ini. Windows names ignore case, so README.INI on a disk
    // that tells case apart must be found and read.
    rxtest::WriteFile(root_.path() + "/drive_d/media/Readme/README.INI", "[Version]\r\nDate=dddd\r\n");
    EXPECT_EQ(date(), "dddd");
    // Another state root with the same Windows path reads its own file.
    rxtest::TempRoot other;
    // From here on Windows paths lead into the newer root. The Windows path is unchanged, so an
    // answer of "dddd" would mean that the parsed file was remembered by that path alone.
    fs::create_directories(other.path() + "/drive_d/media/Readme");
    rxtest::WriteFile(other.path() + "/drive_d/media/Readme/Readme.ini", "[Version]\r\nDate=eeee\r\n");
    EXPECT_EQ(date(), "eeee");
}

// A view of a file answers every read as ReadIniString does through the
// profile calls, for a file that is there, one missing from its folder,
// one whose folder is missing and one found under another case of its
// name; a view made after a change sees it.
TEST_F(LtConfig, OneViewOfAFileAnswersAsEachReadDoes) {
    // Holds a plain value, one with blanks around it and one in quotes, so that the view has to
    // trim and remove quotes in the same way as a single read.
    const std::string text = "[Common]\r\nNum=2\r\nEULA1= First \r\nFile1=\"a.txt\"\r\n";
    // The order of the rows matters: the first writes EULA.ini and so creates the folder that the
    // second finds without its file, and the file that the fourth uses as if it were a folder. The
    // last row writes eula.INI and asks for EULA.ini.
    struct Case {
        const char* name;
        std::u16string path;
    } cases[] = {
        {"there", Ini("EULA/EULA.ini", text)},
        {"missing from its folder", u"D:\\media\\EULA\\None.ini"},
        {"folder missing", u"D:\\media\\Nowhere\\EULA.ini"},
        {"a file below a file", u"D:\\media\\EULA\\EULA.ini\\x.ini"},
        {"another case", (Ini("Case/eula.INI", text), u"D:\\media\\Case\\EULA.ini")},
    };
    const std::pair<const char16_t*, const char16_t*> keys[] = {
        {u"Common", u"Num"}, {u"common", u"EULA1"}, {u"Common", u"File1"}, {u"Common", u"EULA2"}, {u"None", u"Num"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (IniReadMode mode : {IniReadMode::Auto, IniReadMode::Profile}) {
            SetIniReadMode(mode);
            // The view is made in the mode under test and used for all questions about the file,
            // which is how callers avoid looking for the file again at each key.
            const IniFileView view(c.path.c_str());
            for (const auto& [section, key] : keys) {
                for (const char16_t* def : {static_cast<const char16_t*>(nullptr), u" dflt "}) {
                    // The two buffers and the two lengths start with different contents. If both
                    // readers left them untouched, the comparison would still fail.
                    WCHAR expected[64] = u"x", got[64] = u"y";
                    DWORD el = 99, gl = 77;
                    SetIniReadMode(IniReadMode::Profile);
                    int er = ReadIniString(section, key, def, expected, 64, c.path.c_str(), &el);
                    // Goes back to the mode the view was made in, so that only the reference value
                    // comes from the profile call.
                    SetIniReadMode(mode);
                    EXPECT_EQ(view.Read(section, key, def, got, 64, &gl), er) << W(key);
                    EXPECT_EQ(W(got), W(expected)) << W(key);
                    EXPECT_EQ(gl, el) << W(key);
                }
            }
        }
        SetIniReadMode(IniReadMode::Auto);
    }
    // A file that appears, changes or goes is seen by the next view.
    const std::u16string later = u"D:\\media\\Later\\Later.ini";
    // Makes a new view for each question. A view stands for the file as found when it was made, so
    // one kept across the changes below could not be expected to show them.
    auto num = [&] {
        WCHAR out[16];
        IniFileView(later.c_str()).Read(u"Common", u"Num", u"none", out, 16);
        return W(out);
    };
    // Neither the folder nor the file exists yet. The absence found here must not be kept, as the
    // file is created right after this line.
    EXPECT_EQ(num(), "none");
    Ini("Later/Later.ini", "[Common]\r\nNum=1\r\n");
    EXPECT_EQ(num(), "1");
    // Has the same length as the text before it and follows at once, so the size alone cannot show
    // the change.
    Ini("Later/Later.ini", "[Common]\r\nNum=2\r\n");
    EXPECT_EQ(num(), "2");
    fs::remove(root_.path() + "/drive_d/media/Later/Later.ini");
    EXPECT_EQ(num(), "none");
    // The capital spelling is the only file in the folder now, and it has to answer for Later.ini.
    Ini("Later/LATER.INI", "[Common]\r\nNum=3\r\n");
    EXPECT_EQ(num(), "3");
    // Its folder gone and back again, with the file under another case of
    // its name, then the file goes once more.
    fs::remove_all(root_.path() + "/drive_d/media/Later");
    EXPECT_EQ(num(), "none");
    // Asked twice on purpose: the first question finds the folder gone, and the second starts from
    // that finding. Both the answer and the later return of the folder must come out right after
    // it.
    EXPECT_EQ(num(), "none");
    Ini("Later/later.ini", "[Common]\r\nNum=4\r\n");
    EXPECT_EQ(num(), "4");
    fs::remove_all(root_.path() + "/drive_d/media/Later");
    EXPECT_EQ(num(), "none");
    Ini("Later/Later.ini", "[Common]\r\nNum=5\r\n");
    EXPECT_EQ(num(), "5");
    // A file in place of the folder.
    fs::remove_all(root_.path() + "/drive_d/media/Later");
    EXPECT_EQ(num(), "none");
    // Creates a plain file named Later where the folder was. The path Later\Later.ini now leads
    // through a file, which has to read as missing and not as the text with Num=6.
    Ini("Later", "[Common]\r\nNum=6\r\n");
    EXPECT_EQ(num(), "none");
    // The file has to go first, because the next call creates a folder of the same name.
    fs::remove(root_.path() + "/drive_d/media/Later");
    Ini("Later/Later.ini", "[Common]\r\nNum=7\r\n");
    EXPECT_EQ(num(), "7");
}

// A monitor library: a resource table with a version resource (none for an
// empty version).
std::string Library(std::vector<int> v) {
    std::vector<rx::ResourceEntry> entries{{6, 1, "strings"}};
    // A version must have four numbers, since all four are taken by position. An empty list leaves
    // a library that can be opened but has no version to read, a case the comparison treats
    // differently from a missing file.
    if (!v.empty())
        entries.push_back({RT_VERSION_ID, VS_VERSION_INFO_ID,
                           rx::BuildVersionResource(static_cast<WORD>(v[0]), static_cast<WORD>(v[1]),
                                                    static_cast<WORD>(v[2]), static_cast<WORD>(v[3]))});
    auto t = rx::BuildResourceTable(entries);
    return std::string(t.begin(), t.end());
}

// The two folders as the functions receive them. They lead to the places that Media and System
// name on the host, so files written through those helpers are seen under these paths.
constexpr char kP2PFolder[] = "D:\\media\\P2P";
constexpr char kSystemFolder[] = "C:\\WINDOWS\\system32";

// Adds a peer-to-peer package and a system folder to the state root. Tests call Package to lay out
// P2P.ini and the libraries, then put further files into the system folder to imitate an installed
// language.
class P2P : public LtConfig {
protected:
    void Package(std::vector<int> package, std::vector<int> installed) {
        // Gives each language its own library name in CopyToSys, by which the installed language
        // is recognised. The [Install] section has no CopyToWin and no CopyHelp, so for these the
        // defaults in the code apply.
        Ini("P2P/P2P.ini",
            "[Install]\r\nType=0\r\nCopyToSys=ZTP-P2P.DLL\r\nMonitorFile=ZTP-P2P.DLL\r\nLangIDs=0409,0411\r\n"
            "[Install.0409]\r\nCopyToSys=ZTP-P2PE.DLL\r\n"
            "[Install.0411]\r\nCopyToSys=ZTP-P2PJ.DLL,ZTPJ.HLP\r\nCopyToWin=ZTPJ.INI\r\nCopyHelp=ZTPJ.CNT\r\n");
        rxtest::WriteFile(Media("P2P/ZTP-P2P.DLL"), Library(package));
        // An empty version writes nothing, but it does not remove a library that an earlier call
        // installed. A test with several cases has to delete the file itself.
        if (!installed.empty()) rxtest::WriteFile(System("ZTP-P2P.DLL"), Library(installed));
    }
    std::string Media(const std::string& rel) { return root_.path() + "/drive_d/media/" + rel; }
    std::string System(const std::string& name) {
        fs::create_directories(root_.path() + "/windows/system32");
        return root_.path() + "/windows/system32/" + name;
    }
};

// Runs the comparison over libraries built in memory. The result is 1 only when the package should
// be installed; equal versions count as no reason to do so.
TEST_F(P2P, VersionCompare) {
    struct Case {
        std::vector<int> package, installed;
        int result;
    } cases[] = {
        {{2, 1, 0, 0}, {1, 5, 0, 0}, 1},
        {{1, 5, 0, 1}, {1, 5, 0, 1}, 0},
        {{1, 4, 9, 9}, {1, 5, 0, 0}, 0},
        {{1, 5, 0, 2}, {1, 5, 0, 1}, 1},
        {{1, 5, 0, 0}, {}, 1},            // nothing installed
        {{}, {1, 5, 0, 0}, 0},            // the package's library has no version
    };
    for (const auto& c : cases) {
        // Clears what the round before installed, without which the case with nothing installed
        // would compare against the old library.
        fs::remove(System("ZTP-P2P.DLL"));
        Package(c.package, c.installed);
        // Starts with a value that is no answer, so the 0 expected below proves that the function
        // sets it. No language library is in the system folder in any of these cases.
        WORD lang = 0xFFFF;
        EXPECT_EQ(CheckP2PMonitorVersion(kP2PFolder, kSystemFolder, &lang), c.result);
        EXPECT_EQ(lang, 0);
    }
    WORD parts[4];
    ASSERT_EQ(GetFileVersionParts(parts, Media("P2P/ZTP-P2P.DLL").c_str()), 0);  // the last package has none
    // The four numbers differ from each other, so parts that change places or halves of a 32-bit
    // field that are swapped would be noticed. 1234 also does not fit in one byte.
    Package({2, 57, 1234, 5}, {});
    ASSERT_EQ(GetFileVersionParts(parts, (std::string(kP2PFolder) + "\\ZTP-P2P.DLL").c_str()), 1);
    EXPECT_EQ(parts[0], 2);
    EXPECT_EQ(parts[1], 57);
    EXPECT_EQ(parts[2], 1234);
    EXPECT_EQ(parts[3], 5);
}

// The same compare over libraries built with version resources.
TEST_F(P2P, VersionCompareOverBuiltLibraries) {
    // Builds the host path of a ready-made library from its version, for instance
    // P2PMON_1_5_0_1.DLL in the folder the build supplies.
    auto lib = [](const char* v) { return std::string(P2PMON_DIR) + "/P2PMON_" + v + ".DLL"; };
    struct Case {
        const char *package, *installed;
        int result;
    } cases[] = {
        {"2_1_0_0", "1_5_0_0", 1},
        {"1_5_0_1", "1_5_0_1", 0},
        {"1_4_9_9", "1_5_0_0", 0},
        {"none", "1_5_0_0", 0},
        {"1_5_0_0", nullptr, 1},
    };
    // Called for the P2P.ini and the folders it creates. The library it writes is replaced in each
    // round, which is why the copy of the package has to be allowed to overwrite.
    Package({1, 0, 0, 0}, {});
    for (const auto& c : cases) {
        fs::remove(System("ZTP-P2P.DLL"));
        fs::copy_file(lib(c.package), Media("P2P/ZTP-P2P.DLL"), fs::copy_options::overwrite_existing);
        // Copies without permission to overwrite, so it depends on the removal at the start of the
        // round; an existing file would make the copy throw. A null name stands for nothing
        // installed.
        if (c.installed) fs::copy_file(lib(c.installed), System("ZTP-P2P.DLL"));
        WORD lang = 0xFFFF;
        EXPECT_EQ(CheckP2PMonitorVersion(kP2PFolder, kSystemFolder, &lang), c.result) << c.package;
    }
    // The driver's own libraries carry the driver's version.
    fs::copy_file(RUVAQBC_PATH, Media("P2P/RUVAQBC.DLL"));
    WORD parts[4];
    ASSERT_EQ(GetFileVersionParts(parts, (std::string(kP2PFolder) + "\\RUVAQBC.DLL").c_str()), 1);
    EXPECT_EQ(parts[0], 2);
    EXPECT_EQ(parts[1], 57);
    EXPECT_EQ(parts[2], 0);
    EXPECT_EQ(parts[3], 1);
}

// Follows one package through three states: not installed, installed without a language and
// installed with the Japanese library. The lists grow with the state, because they name the files
// that go with it.
TEST_F(P2P, InstalledLanguageAndFileLists) {
    Package({2, 0, 0, 0}, {});
    char sys[kP2PListBytes], win[kP2PListBytes];
    // The package itself is complete, so the missing library in the system folder is the only
    // reason for 0. Both lists have to be empty afterwards, though they were not initialised here.
    EXPECT_EQ(GetP2PMonitorFileNames(kP2PFolder, kSystemFolder, sys, win), 0);  // not installed
    EXPECT_STREQ(sys, "");
    EXPECT_STREQ(win, "");

    Package({2, 0, 0, 0}, {1, 0, 0, 0});
    ASSERT_EQ(GetP2PMonitorFileNames(kP2PFolder, kSystemFolder, sys, win), 1);
    // The first name comes from CopyToSys and the other two from the default for CopyHelp, because
    // P2P.ini names no help files in [Install] and no language was recognised.
    EXPECT_STREQ(sys, "ZTP-P2P.DLL,ZTP2PSETUP.HLP,ZTP2PSETUP.cnt");
    EXPECT_STREQ(win, "ZTP-P2P.INI");

    // The content is no library at all. For the language only the existence of the file counts,
    // and its version is never read.
    rxtest::WriteFile(System("ZTP-P2PJ.DLL"), "japanese");
    WORD lang = 0;
    EXPECT_EQ(CheckP2PMonitorVersion(kP2PFolder, kSystemFolder, &lang), 1);
    EXPECT_EQ(lang, 0x0411);
    ASSERT_EQ(GetP2PMonitorFileNames(kP2PFolder, kSystemFolder, sys, win), 1);
    // The general name comes first, then the two CopyToSys names of the language and last its help
    // file. The default help names are gone, since a recognised language supplies its own list in
    // their place.
    EXPECT_STREQ(sys, "ZTP-P2P.DLL,ZTP-P2PJ.DLL,ZTPJ.HLP,ZTPJ.CNT");
    EXPECT_STREQ(win, "ZTP-P2P.INI,ZTPJ.INI");
}

// Works with a buffer so small that the second name just fits and a third cannot, which tests the
// length calculation at its limit.
TEST_F(P2P, AppendIniListNeverCutsAName) {
    std::string ini = rx::ToUtf8(Ini("P2P/list.ini", "[S]\r\nA=abc.dll\r\nEmpty=\r\n"));
    char list[16] = "";
    EXPECT_EQ(AppendIniList(list, sizeof list, "S", "A", ini.c_str()), 1);
    EXPECT_STREQ(list, "abc.dll");
    // An empty and a missing key both count as success and add nothing, not even a comma, so
    // optional keys need no special care from the caller.
    EXPECT_EQ(AppendIniList(list, sizeof list, "S", "Empty", ini.c_str()), 1);
    EXPECT_EQ(AppendIniList(list, sizeof list, "S", "Absent", ini.c_str()), 1);
    EXPECT_STREQ(list, "abc.dll");
    EXPECT_EQ(AppendIniList(list, sizeof list, "S", "A", ini.c_str()), 1);  // exactly fills 16 bytes
    EXPECT_STREQ(list, "abc.dll,abc.dll");
    // Now 15 characters are present, and 15 + 1 + 7 + 1 = 24 bytes exceed the 16. The call fails
    // before it writes the comma, so the list is still the one from before.
    EXPECT_EQ(AppendIniList(list, sizeof list, "S", "A", ini.c_str()), 0);
    EXPECT_STREQ(list, "abc.dll,abc.dll");
}

// A Driver.ini with one INF component unless the caller gives its own
// [Comp.*] sections; common keys can be replaced.
std::string DriverIni(const std::string& common, const std::string& comps) {
    return "[Common]\r\n" + common + "\r\n" + comps;
}
// Ends without a line break, because DriverIni adds one. Tests that need more keys append them
// with a line break in front. Of the three codes, 0411-0002 belongs to another destination and is
// expected to drop out.
const char kCommon[] =
    "PrinterName=RXA Printer\r\nDriverCodes=0409,0411-0002,0411\r\nComponentNum=1\r\n"
    "SearchSNMPID=1.3.6.1.4.1.99999.1\r\nDriverDate=2007-3";
// Holds the five keys an INF component needs to be usable. The cases that must fail or be marked
// invalid are made by leaving one or more of them out or giving one a bad value.
const char kInfComp[] = "[Comp.1]\r\nType=INF\r\nDriverName=RXA PCL Driver\r\nName=PCL\r\n"
                        "InfPath=RXPCL\r\nUninstInfo=RXPCL.UNF\r\n";

// Fixture for the Driver.ini tests. The settings it makes are shared by the whole process, so
// TearDown puts the default ones back even when a test stops early. The underscore keeps the name
// apart from the function DriverIni above.
class DriverIni_ : public LtConfig {
protected:
    void SetUp() override {
        Profile("xp");
        SetDrvIniSettings(DrvIniSettings{1, false, 0, {}});
    }
    void TearDown() override { SetDrvIniSettings(DrvIniSettings{}); }
    std::u16string Write(const std::string& text, const std::string& rel = "Drivers/Driver.ini") {
        return Ini(rel, text);
    }
};

// Checks the values read from [Common] and how devices are matched against them. The second part
// then loads texts with a required key missing or unusable, each of which must make the whole load
// fail.
TEST_F(DriverIni_, CommonValuesAndSearchIds) {
    std::u16string ini = Write(DriverIni(std::string(kCommon) + "\r\nSearchUSBID=0132,2222:0132,2223,ABC\r\n"
                                         "SNMPStatus=0\r\n[DriverCodeNames]\r\n0409=English",
                                         kInfComp));
    DRVINI_DATA d;
    ASSERT_EQ(d.LoadDriverIni(ini.c_str(), 0x0411), 1);
    EXPECT_EQ(W(d.printerName.c_str()), "RXA Printer");
    ASSERT_EQ(d.driverCodeCount, 2);  // 0411-0002 has another destination
    EXPECT_EQ(d.driverCodes[0], 0x0409u);
    EXPECT_EQ(d.driverCodes[1], 0x0411u);
    EXPECT_EQ(W(d.driverCodeNames[0].c_str()), "English");
    // [DriverCodeNames] names only 0409. A code without a name stays in the list and gets
    // "Unknown", so names and codes keep the same index.
    EXPECT_EQ(W(d.driverCodeNames[1].c_str()), "Unknown");
    // An index into the codes that were kept, not the code itself: 0411 was asked for and is at
    // position 1, after the entry for the other destination was dropped.
    EXPECT_EQ(d.selectedCode, 1);
    // "2007-3" is split at the hyphen into two numbers.
    EXPECT_EQ(d.dateFirst, 2007u);
    EXPECT_EQ(d.dateSecond, 3u);
    ASSERT_EQ(d.usbIdCount, 2);
    // Colons separate the entries and commas their fields. The first entry has no third field and
    // accepts any text there; the second demands "ABC" in exactly this case, as the two calls
    // after it show.
    EXPECT_EQ(IsSearchUSBID(&d, 0x0132, 0x2222, "anything"), 1);
    EXPECT_EQ(IsSearchUSBID(&d, 0x0132, 0x2223, "ABC"), 1);
    EXPECT_EQ(IsSearchUSBID(&d, 0x0132, 0x2223, "abc"), 0);
    EXPECT_EQ(IsSearchUSBID(&d, 0x0132, 0x2224, "ABC"), 0);
    EXPECT_EQ(IsSearchSNMPID(&d, u"1.3.6.1.4.1.99999.1"), 1);
    // The id lacks the last number of the stored one. A device must match the whole id, not just
    // its beginning.
    EXPECT_EQ(IsSearchSNMPID(&d, u"1.3.6.1.4.1.99999"), 0);
    EXPECT_EQ(d.snmpStatus, 0);
    EXPECT_EQ(d.snmpDeviceIndex, 1);
    EXPECT_EQ(W(d.snmpCommunity.c_str()), "mervok");  // the engine's read community
    // Every target system has the component.
    for (int l = 0; l < kOsListCount; ++l) EXPECT_EQ(d.osComponentCount[l], 1) << l;

    struct Bad {
        const char* why;
        std::string text;
    } bad[] = {
        {"USB entry without a comma", DriverIni(std::string(kCommon) + "\r\nSearchUSBID=0132", kInfComp)},
        {"no PrinterName", DriverIni("DriverCodes=0409\r\nComponentNum=1\r\nSearchSNMPID=1.2", kInfComp)},
        {"no SearchSNMPID", DriverIni("PrinterName=P\r\nDriverCodes=0409\r\nComponentNum=1", kInfComp)},
        {"no DriverCodes", DriverIni("PrinterName=P\r\nComponentNum=1\r\nSearchSNMPID=1.2", kInfComp)},
        {"ComponentNum 0", DriverIni("PrinterName=P\r\nDriverCodes=0409\r\nComponentNum=0\r\nSearchSNMPID=1.2", kInfComp)},
        {"no Type", DriverIni(kCommon, "[Comp.1]\r\nName=x\r\n")},
        {"no UninstInfo", DriverIni(kCommon, "[Comp.1]\r\nType=inf\r\nDriverName=D\r\nName=N\r\nInfPath=a\r\n")},
    };
    for (const auto& b : bad) {
        // Overwrites the same file for each case and loads it into an object that already holds a
        // good package, so success from before cannot carry over into the result.
        std::u16string path = Write(b.text);
        EXPECT_EQ(d.LoadDriverIni(path.c_str(), 0x0409), 0) << b.why;
    }
}

// Goes through the ways a component can turn out: usable, kept but marked invalid, or left out. A
// broken component does not make the load fail, but it can never be selected.
TEST_F(DriverIni_, ComponentsAndPaths) {
    std::string comps =
        "[Comp.1]\r\nType=INF\r\nDriverName=D1\r\nName=One\r\nInfPath=x64;x86\r\nUninstInfo=u.unf\r\n"
        "[Comp.2]\r\nType=inf\r\nDriverName=D2\r\nName=Two\r\nInfPath=x64\r\nUninstInfo=u.unf\r\n"
        "PrinterAddSuffixName=\\ (PCL)\r\nDriverIFPath=sub\\if.dll\r\n"
        "[Comp.3]\r\nType=msi\r\nName=Skipped\r\n"
        "[Comp.4]\r\nType=inf\r\nDriverName=D4\r\nName=Four\r\nUninstInfo=u.unf\r\n"  // no InfPath
        "[Comp.5]\r\nType=inf\r\nDriverName=D5\r\nName=Five\r\nInfPath=..\\..\\evil\r\nUninstInfo=u.unf\r\n"
        "[Comp.6]\r\nType=inf\r\nDriverName=D6\r\nName=Six\r\nInfPath=ok\r\nUninstInfo=u.unf\r\nDriverIFPath=C:\\x.dll\r\n"
        "[Comp.7]\r\nType=exe\r\nName=Tool\r\nCommandLine=setup.exe /s\r\n"
        "[Comp.8]\r\nType=bat\r\nName=Bad\r\nCommandLine=\\bin\\sh\r\n"
        "[Comp.9]\r\nType=inf\r\nDriverName=D9\r\nName=Nine\r\nInfPath=x\r\nSrcDir=src\r\nUninstInfo=u.unf\r\n"
        "[Comp.2.XP]\r\nName=Two for XP\r\n";
    std::u16string ini = Write(DriverIni("PrinterName=P\r\nDriverCodes=0409\r\nComponentNum=9\r\nSearchSNMPID=1.2\r\n"
                                         "CompMandatory=8\r\nCompDefault=1,4,30",
                                         comps));
    DRVINI_DATA d;
    ASSERT_EQ(d.LoadDriverIni(ini.c_str(), 0x0409), 1);
    // Nine are declared and Comp.3 is left out, so from Comp.4 on the index is the number minus
    // two: Comp.4 is at index 2 and Comp.9 at index 7.
    ASSERT_EQ(d.componentCount, 8);  // the msi component is skipped
    // The name "Two for XP" comes from Comp.2.XP while the path still comes from Comp.2, so each
    // key is searched on its own. The source folder is SrcDir if given, the INF folder for a
    // single path and the driver folder for a list of paths.
    struct Expect {
        const char* name;
        bool valid;
        const char* path;  // infPath or commandLine
        const char* srcDir;
    } expect[] = {
        {"One", true, "D:\\media\\Drivers\\x64;x86", "D:\\media\\Drivers"},
        {"Two for XP", true, "D:\\media\\Drivers\\x64", "D:\\media\\Drivers\\x64"},
        {"Four", false, "D:\\media\\Drivers\\", "D:\\media\\Drivers\\"},
        {"Five", false, "D:\\media\\Drivers\\..\\..\\evil", nullptr},
        {"Six", false, "D:\\media\\Drivers\\ok", nullptr},
        {"Tool", true, "D:\\media\\Drivers\\setup.exe /s", nullptr},
        {"Bad", false, "D:\\media\\Drivers\\\\bin\\sh", nullptr},
        {"Nine", true, "D:\\media\\Drivers\\x", "D:\\media\\Drivers\\src"},
    };
    for (int i = 0; i < 8; ++i) {
        const auto* c = d.components[i].get();
        EXPECT_EQ(W(c->name.c_str()), expect[i].name) << i;
        // Each value is kept at its own length, not in a buffer the size
        // of the longest value a package may hold (64 KB a value).
        EXPECT_LT(c->name.capacity(), 256u) << i;
        EXPECT_EQ(c->valid != 0, expect[i].valid) << i;
        // The kind has to be tested before the cast, since the two component types have different
        // members and the pointer itself does not tell which one it leads to.
        if (c->kind == COMPKIND_INF) {
            auto* inf = static_cast<const DRVINI_COMP_INF*>(c);
            EXPECT_EQ(W(inf->infPath.c_str()), expect[i].path) << i;
            if (expect[i].srcDir) {
                EXPECT_EQ(W(inf->srcDir.c_str()), expect[i].srcDir) << i;
            }
        } else {
            EXPECT_EQ(W(static_cast<const DRVINI_COMP_TOOL*>(c)->commandLine.c_str()), expect[i].path) << i;
        }
    }
    auto* two = static_cast<const DRVINI_COMP_INF*>(d.components[1].get());
    // The file holds a backslash before the blank. It keeps the blank from being trimmed as the
    // start of the value and is removed afterwards.
    EXPECT_EQ(W(two->printerAddSuffixName.c_str()), " (PCL)");
    // No name is given for the added printer, so the printer name of the package is used.
    EXPECT_EQ(W(two->printerAddName.c_str()), "P");
    // Mandatory and default components are selected; invalid ones never.
    EXPECT_EQ(d.IsCompSelected(0), 1);
    // Defaults are 1, 4 and 30. Number 4 is the component at index 3, which is invalid, and 30
    // does not exist; both are passed over without an error.
    EXPECT_EQ(d.IsCompSelected(2), 0);
    EXPECT_EQ(d.IsCompSelected(7), 1);  // numbers count the components kept
    // SelectComp returns the state after the call and not whether the call worked. Clearing a
    // mandatory component therefore gives 1.
    EXPECT_EQ(d.SelectComp(7, 0), 1);  // mandatory
    EXPECT_EQ(d.SelectComp(3, 1), 0);  // invalid: leaves the package
    EXPECT_EQ(d.IsCompSelected(3), 0);

    // The copy survives the original's Clear.
    DRVINI_DATA copy;
    copy.CopyFrom(d);
    // Empties the source before the copy is looked at. If both shared their components, the
    // comparisons below would read released memory or find nothing.
    d.Clear();
    EXPECT_EQ(d.componentCount, 0);
    ASSERT_EQ(copy.componentCount, 8);
    EXPECT_EQ(W(copy.components[1]->name.c_str()), "Two for XP");
    // The lists for other systems are copied too. List 4 takes the name from the XP section,
    // whereas list 3 belongs to another system and keeps the name from the plain Comp.2.
    EXPECT_EQ(W(copy.osComponents[4][1]->name.c_str()), "Two for XP");
    EXPECT_EQ(W(copy.osComponents[3][1]->name.c_str()), "Two");
}

// Tests the two kinds of groups. In CompChoice exactly one member is selected at a time; in
// CompSelect several may be, but not none. The numbers in the file start at 1 and the indexes in
// the calls at 0, so the start state is indexes 0 and 3.
TEST_F(DriverIni_, SelectionGroups) {
    std::string comps;
    for (int i = 1; i <= 4; ++i)
        comps += "[Comp." + std::to_string(i) + "]\r\nType=inf\r\nDriverName=D\r\nName=N\r\nInfPath=p\r\nUninstInfo=u\r\n";
    std::u16string ini = Write(DriverIni("PrinterName=P\r\nDriverCodes=0409\r\nComponentNum=4\r\nSearchSNMPID=1.2\r\n"
                                         "CompChoice=1,2\r\nCompSelect=3,4\r\nCompDefault=1,4",
                                         comps));
    DRVINI_DATA d;
    ASSERT_EQ(d.LoadDriverIni(ini.c_str(), 0x0409), 1);
    // Choice: selecting 2 clears 1; clearing 2 leaves it selected.
    EXPECT_EQ(d.SelectComp(1, 1), 1);
    EXPECT_EQ(d.IsCompSelected(0), 0);
    // Clearing the only chosen member would leave the choice empty, so the call is refused and
    // returns 1, the unchanged state.
    EXPECT_EQ(d.SelectComp(1, 0), 1);
    // Select: the last selected member cannot be cleared.
    EXPECT_EQ(d.SelectComp(3, 0), 1);
    // With indexes 2 and 3 both selected, index 3 can be cleared on the next line. Index 2 is then
    // the last one of its group and stays selected in its turn.
    EXPECT_EQ(d.SelectComp(2, 1), 1);
    EXPECT_EQ(d.SelectComp(3, 0), 0);
    EXPECT_EQ(d.SelectComp(2, 0), 1);
    // Indexes below 0 and from the count on are answered with 0 and change nothing; four
    // components end at index 3.
    EXPECT_EQ(d.SelectComp(-1, 1), 0);
    EXPECT_EQ(d.SelectComp(4, 1), 0);
}

// Gives more entries than the fixed lists hold. The surplus is dropped and the load still
// succeeds; then the tool files, which share the loader but need other keys, are read.
TEST_F(DriverIni_, LimitsAndToolIni) {
    std::string comps, ids;
    for (int i = 1; i <= 25; ++i)
        comps += "[Comp." + std::to_string(i) + "]\r\nType=inf\r\nDriverName=D\r\nName=N" + std::to_string(i) +
                 "\r\nInfPath=p\r\nUninstInfo=u\r\n";
    for (int i = 0; i < 150; ++i) ids += (i ? ":" : "") + std::string("1.3.6.") + std::to_string(i);
    std::u16string ini = Write(DriverIni("PrinterName=P\r\nDriverCodes=0409\r\nComponentNum=25\r\nSearchSNMPID=" + ids, comps));
    DRVINI_DATA d;
    ASSERT_EQ(d.LoadDriverIni(ini.c_str(), 0x0409), 1);
    EXPECT_EQ(d.componentCount, 20);
    EXPECT_EQ(d.snmpIdCount, 100);
    EXPECT_EQ(d.osComponentCount[0], 20);
    // The ids end in 0 to 149 and the first hundred are kept, so 99 is the last one found and 100
    // the first one lost.
    EXPECT_EQ(IsSearchSNMPID(&d, u"1.3.6.99"), 1);
    EXPECT_EQ(IsSearchSNMPID(&d, u"1.3.6.100"), 0);

    Write("[Common]\r\nToolName=Status Monitor\r\nDriverCodes=0409\r\nComponentNum=1\r\nToolDate=2006\r\n"
          "[Comp.1]\r\nType=exe\r\nName=Monitor\r\nCommandLine=smon.exe\r\n",
          "Tool/SMon/Tool.ini");
    // Has neither a tool name nor a component. The folder is passed over and the count stays at 1,
    // so one bad tool does not hide the others.
    Write("[Common]\r\nDriverCodes=0409\r\n", "Tool/Broken/Tool.ini");
    DRVINI_DATA* tools = nullptr;
    ASSERT_EQ(LoadToolIniFiles(u"D:\\media\\Tool", 0x0409, &tools), 1);
    EXPECT_EQ(W(tools->printerName.c_str()), "Status Monitor");
    EXPECT_EQ(tools->dateFirst, 2006u);
    // A tool needs no search id, although a driver without one is refused. Nor is it entered in
    // the lists for the target systems, as the next check shows.
    EXPECT_EQ(tools->snmpIdCount, 0);
    EXPECT_EQ(tools->osComponentCount[4], 0);
    EXPECT_EQ(tools->next, nullptr);
    FreeToolIniList(tools);

    // Takes the folder, not the file, and finds the Driver.ini written above in it. The list
    // belongs to the caller and is released with the matching function.
    DRVINI_DATA* drv = nullptr;
    ASSERT_EQ(LoadDriverIniFile(u"D:\\media\\Drivers", 0x0409, &drv), 1);
    EXPECT_EQ(drv->componentCount, 20);
    FreeDriverIniList(drv);
    EXPECT_EQ(LoadDriverIniFile(u"D:\\media\\Nothing", 0x0409, &drv), 0);
}

// The text puts the language first, but the number keeps it in the low half: "0409-0001" is
// 0x00010409. Faulty texts, among them one with five digits and one that ends at the hyphen, give
// 0.
TEST(DriverCode, ParseAndFormat) {
    struct Case {
        const char16_t* text;
        DWORD code;
        const char* formatted;
    } cases[] = {
        {u"0409", 0x0409, "0409"}, {u"0409-0001", 0x00010409, "0409-0001"}, {u"0C0A-00FF", 0x00FF0C0A, "0c0a-00ff"},
        {u"04091", 0, nullptr},    {u"zz", 0, nullptr},                     {u"0409-", 0, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseDriverCode(c.text), c.code) << W(c.text);
        if (c.formatted) {
            // Four digits, a hyphen, four more digits and the terminator make exactly ten
            // characters. The letters are written in lower case, so "0C0A-00FF" does not come back
            // as it was typed.
            WCHAR out[10];
            EXPECT_EQ(W(FormatDriverCode(c.code, out)), c.formatted);
        }
    }
    EXPECT_TRUE(StaysInPackage(u"x64;x86"));
    // Two dots inside a name are harmless; only a path element that consists of them leads
    // upwards.
    EXPECT_TRUE(StaysInPackage(u"a\\b..c"));
    // The value is a list divided by semicolons and every element has to be checked, since the
    // first one here is acceptable and the second is not.
    EXPECT_FALSE(StaysInPackage(u"x64;..\\x"));
    EXPECT_FALSE(StaysInPackage(u"/etc"));
}

// Reads the descriptor that an installed driver leaves behind and checks each field on its own.
// Faulty details fall back to neutral values, while a descriptor for another driver, or for none,
// makes the whole call fail.
TEST_F(LtConfig, UninstallDescriptors) {
    Profile("xp");
    // A date is packed as year * 10000 + month * 100 + day, so 01/15/2007 gives 20070115. Of the
    // year 12345 only 2345 is kept, and month 13 and day 45 are taken as they are. Without a
    // usable DriverVer the version is "-" and the date 1.
    struct Case {
        const char* body;  // the [DriverInfo] and [Version] lines
        int result;
        const char* version;
        int date;
        uint32_t code;
        int updateType;
    } cases[] = {
        {"DriverVer=01/15/2007,2.57.0.0\r\n[DriverInfo]\r\nDriverName=rxa pcl driver\r\nDriverCode=0409-0001\r\n", 1,
         "2.57.0.0", 20070115, 0x00010409, 0},
        {"DriverVer=2.57\r\n[DriverInfo]\r\nDriverName=RXA PCL Driver\r\nDriverCode=0411\r\nUpdateType=2\r\n", 1, "-",
         1, 0x0411, 2},
        {"[DriverInfo]\r\nDriverName=RXA PCL Driver\r\nDriverCode=zz\r\nUpdateType=7\r\n", 1, "-", 1, 0, 0},
        {"DriverVer=13/45/12345,x\r\n[DriverInfo]\r\nDriverName=RXA PCL Driver\r\nDriverCode=0c0a-00ff\r\nUpdateType=-1\r\n",
         1, "x", 2345 * 10000 + 13 * 100 + 45, 0x00FF0C0A, 0},
        {"[DriverInfo]\r\nDriverName=Another Driver\r\n", 0, "", 1, 0, 0},
        {"[DriverInfo]\r\nDriverCode=0409\r\n", 0, "", 1, 0, 0},
    };
    for (const auto& c : cases) {
        // The fixed lines end inside [Version], so a body that starts with DriverVer continues
        // that section and the others open [DriverInfo] at once.
        std::string path = rx::ToUtf8(Ini("drv/RXPCL.UNF", std::string("[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n") + c.body));
        UNFINFO info;
        // Fills the record with a pattern, so that any field the function forgets to set is seen
        // in the comparisons. They are made for failed calls too.
        std::memset(&info, 0x5A, sizeof info);
        ASSERT_EQ(LTloadUnf("RXA PCL Driver", path.c_str(), &info, 0), c.result) << c.body;
        EXPECT_STREQ(info.version, c.version) << c.body;
        EXPECT_EQ(info.date, c.date) << c.body;
        EXPECT_EQ(info.driverCode, c.code) << c.body;
        EXPECT_EQ(info.updateType, c.updateType) << c.body;
        if (c.result) {
            // The call passes 0 as the system, and the record then carries the code of the running
            // one, XP in this test.
            EXPECT_EQ(info.oscode, OSCODE_WINXP);
            EXPECT_EQ(std::string(info.path), path);
        }
    }
    // A path that does not fit the record whole is refused, not cut.
    std::string longName(1100, 'a');
    UNFINFO info;
    // The path has 3 + 1100 characters. A shortened path would name another file, so the record's
    // path is left empty and the call fails before anything is read.
    EXPECT_EQ(LTloadUnf("RXA PCL Driver", ("D:\\" + longName).c_str(), &info, OSCODE_WIN2000), 0);
    EXPECT_STREQ(info.path, "");
}

TEST_F(LtConfig, DriverCodeAndOsNames) {
    Ini("Lang/0409/Lang.ini", "[Common]\r\nLangCode=0409\r\nLangName=English\r\n");
    Ini("Lang/0411/Lang.ini", "[Common]\r\nLangCode=0411\r\nLangName=Japanese\r\n");
    LANGINFO* langs = nullptr;
    ASSERT_EQ(EnumLanguages(u"D:\\media\\Lang", &langs), 2);
    // A destination is added in brackets after the name. 0x0809 finds "English" through its
    // primary language, which it shares with 0409. A language that is not in the list shows its
    // code, with the destination where there is one.
    struct Case {
        uint32_t code;
        const char* name;
    } cases[] = {
        {0x00010409, "English (0001)"}, {0x0809, "English"}, {0x0411, "Japanese"},
        {0x0412, "Unknown (0412)"},     {0x00020412, "Unknown (0412-0002)"},
    };
    for (const auto& c : cases) {
        WCHAR out[64];
        GetDriverCodeName(c.code, langs, out, 64);
        EXPECT_EQ(W(out), c.name);
    }
    FreeLanguageList(langs);
    EXPECT_EQ(LTparseDriverCode("0409-0001"), 0x00010409u);
    EXPECT_EQ(LTparseDriverCode("0411"), 0x0411u);
    EXPECT_EQ(LTparseDriverCode("0409-"), 0u);
    EXPECT_EQ(W(GetOSDisplayName(OSCODE_WIN98SE)), "98SE / Me");
    EXPECT_EQ(W(GetOSDisplayName(OSCODE_NT4)), "NT4.0");
    EXPECT_EQ(W(GetOSDisplayName(OSCODE_WINXP)), "2000/XP/Server2003/Vista/Server2008");
    EXPECT_EQ(W(GetOSDisplayName(OSCODE_WINXP_X64)), "XP x64/Server2003 x64/Vista x64/Server2008 x64");
    UPDATEREC rec;
    FillUpdateRecord(&rec, OSCODE_NT4, u"p", u"v", 20070101, 0x409);
    EXPECT_EQ(rec.oscode, OSCODE_NT4);
    ClearUpdateRecord(&rec);
    // Clearing has to reset both the code and the pointer, so that a cleared record is not taken
    // for a filled one.
    EXPECT_EQ(rec.oscode, 0);
    EXPECT_EQ(rec.path, nullptr);
}

// Loads the INI files of the real media through the same functions as the installer, so a key
// missing from those files is noticed here and not first in the wizard. The media are copied into
// the state root, which keeps the source tree unchanged.
TEST_F(LtConfig, MediaIniFilesLoad) {
    Profile("xp");
    fs::path media = fs::path(root_.path()) / "drive_d/media";
    fs::create_directories(media);
    fs::copy(RX_MEDIA_ROOT, media, fs::copy_options::recursive | fs::copy_options::skip_existing);
    const WCHAR* english = u"D:\\media\\Lang\\0409\\Lang.ini";
    // Goes through the key table and not through the file, so a text that the program asks for but
    // the file lacks is reported with its key. The id for no text is left out, as it never reads
    // anything.
    for (int id = 0; id < kLangIniKeyCount; ++id) {
        if (id == LANGID_NOTEXT) continue;
        WCHAR out[512];
        EXPECT_EQ(ReadLangText(english, id, out, 512, nullptr), 1) << W(g_LangIniKeys[id].key);
    }
    // The Japanese Lang.ini is UTF-16; both readers give the same texts.
    const WCHAR* japanese = u"D:\\media\\Lang\\0411\\Lang.ini";
    for (IniReadMode mode : {IniReadMode::Profile, IniReadMode::Cache}) {
        SetIniReadMode(mode);
        WCHAR out[512];
        ASSERT_EQ(ReadLangText(japanese, 1, out, 512, nullptr), 1);
        // The bytes are the UTF-8 form of the language's own name. They come out right only if the
        // reader recognised the UTF-16 file.
        EXPECT_EQ(W(out), "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
        ASSERT_EQ(ReadLangText(japanese, 26, out, 512, nullptr), 1);
        // A line feed in the text shows that the conversion of backslash and n also takes place
        // for this file and in both modes.
        EXPECT_NE(std::u16string(out).find(u'\n'), std::u16string::npos);
        ReleaseIdleIniCache();
    }
    SetIniReadMode(IniReadMode::Auto);
    LANGINFO* langs = nullptr;
    EXPECT_EQ(EnumLanguages(u"D:\\media\\Lang", &langs), 2);
    FreeLanguageList(langs);

    WCHAR v[64];
    EXPECT_EQ(ReadSetupIni(u"D:\\media\\Setup.ini", SETUPINI_LANGDIR, v, 64, nullptr), 1);
    EXPECT_EQ(W(v), "Lang");
    EXPECT_EQ(ReadSetupIniSuffixed(u"D:\\media\\Setup.ini", SETUPINI_DESTCOND, u"0001", v, 64, nullptr), 1);
    EXPECT_EQ(GetReadmePath(u"D:\\media\\Readme\\Readme.ini", v, 0x0411, 63), 1);
    EXPECT_EQ(W(v), "0411\\Readme.txt");

    SetDrvIniSettings(DrvIniSettings{1, false, 0, {}});
    DRVINI_DATA* drv = nullptr;
    ASSERT_EQ(LoadDriverIniFile(u"D:\\media\\Drivers", 0x0409, &drv), 1);
    EXPECT_EQ(W(drv->printerName.c_str()), "VARSEL TORDANE RXA");
    ASSERT_EQ(drv->componentCount, 1);
    auto* comp = static_cast<const DRVINI_COMP_INF*>(drv->components[0].get());
    EXPECT_TRUE(comp->valid);
    EXPECT_TRUE(comp->selected);
    EXPECT_EQ(W(comp->driverName.c_str()), "RXA PCL Driver");
    // The file holds a path relative to its own folder; the loader makes it complete. The next
    // check makes sure that the file really is on the media, since loading alone does not ask for
    // it.
    EXPECT_EQ(W(comp->uninstInfo.c_str()), "D:\\media\\Drivers\\RXPCL\\RXPCL.UNF");
    EXPECT_TRUE(fs::is_regular_file(media / "Drivers/RXPCL/RXPCL.UNF"));
    EXPECT_EQ(IsSearchSNMPID(drv, u"1.3.6.1.4.1.98009.1.1.1"), 1);
    // The package's descriptor names the component's driver.
    UNFINFO info;
    // Ties the two files together: the descriptor must name the same driver as the component, or
    // the installed driver could not be recognised later.
    EXPECT_EQ(LTloadUnf("RXA PCL Driver", rx::ToUtf8(comp->uninstInfo).c_str(), &info, 0), 1);
    EXPECT_EQ(info.driverCode, 0x0409u);
    FreeDriverIniList(drv);
    DRVINI_DATA* tools = nullptr;
    EXPECT_EQ(LoadToolIniFiles(u"D:\\media\\Tool", 0x0409, &tools), 1);
    FreeToolIniList(tools);
    SetDrvIniSettings(DrvIniSettings{});

    char sys[kP2PListBytes], win[kP2PListBytes];
    // Nothing has been put into the system folder, so the monitor counts as not installed.
    EXPECT_EQ(GetP2PMonitorFileNames("D:\\media\\P2P", "C:\\WINDOWS\\system32", sys, win), 0);
}

// The media names its driver languages each in its own language, and the
// components of the Japanese edition (driver and tool) in Japanese, so that
// each wizard shows its driver and components in its own language; both
// INI readers read them alike.
TEST_F(LtConfig, MediaNamesTheComponentsOfEachEditionInItsLanguage) {
    Profile("xp");
    fs::path media = fs::path(root_.path()) / "drive_d/media";
    fs::create_directories(media);
    fs::copy(RX_MEDIA_ROOT, media, fs::copy_options::recursive | fs::copy_options::skip_existing);
    SetDrvIniSettings(DrvIniSettings{1, false, 0, {}});
    struct Case {
        WORD lang;
        const char *driver, *tool;
    } const cases[] = {
        {0x0409, "PCL Driver", "Status Monitor"},
        {0x0411, "PCL \xE3\x83\x89\xE3\x83\xA9\xE3\x82\xA4\xE3\x83\x90\xE3\x83\xBC",
         "\xE3\x82\xB9\xE3\x83\x86\xE3\x83\xBC\xE3\x82\xBF\xE3\x82\xB9\xE3\x83\xA2\xE3\x83\x8B\xE3"
         "\x82\xBF\xE3\x83\xBC"},
    };
    // Each mode parses the files in its own way, and the names are not ASCII, so a fault in the
    // conversion of characters could easily show in one mode only.
    for (IniReadMode mode : {IniReadMode::Profile, IniReadMode::Cache}) {
        SetIniReadMode(mode);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.lang) + (mode == IniReadMode::Cache ? " cache" : " profile"));
            DRVINI_DATA* drv = nullptr;
            ASSERT_EQ(LoadDriverIniFile(u"D:\\media\\Drivers", c.lang, &drv), 1);
            // Both codes must be there whichever language was asked for, because the indexes used
            // below rely on it. Each code's name is also the same in both rounds, unlike the
            // component's.
            ASSERT_EQ(drv->driverCodeCount, 2);
            EXPECT_EQ(W(drv->driverCodeNames[0].c_str()), "English");
            EXPECT_EQ(W(drv->driverCodeNames[1].c_str()), "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
            // selectedCode is a position in the list, so the code is looked up through it before
            // it is compared with the language.
            EXPECT_EQ(drv->driverCodes[drv->selectedCode], c.lang);
            EXPECT_EQ(W(drv->components[0]->name.c_str()), c.driver);
            FreeDriverIniList(drv);
            DRVINI_DATA* tools = nullptr;
            ASSERT_EQ(LoadToolIniFiles(u"D:\\media\\Tool", c.lang, &tools), 1);
            EXPECT_EQ(W(tools->components[0]->name.c_str()), c.tool);
            FreeToolIniList(tools);
        }
        // Empties the cache before the mode changes, so that the next mode starts without files
        // parsed in this one.
        ReleaseIdleIniCache();
    }
    SetIniReadMode(IniReadMode::Auto);
    SetDrvIniSettings(DrvIniSettings{});
}

// Installs the driver for two target systems in turn and looks at what the scan reports after
// each. The running system's family gets a single record and the other families share an array.
TEST_F(LtConfig, ScanFindsTheInstalledDriversDescriptors) {
    Profile("xp");
    LTinitLibrary();
    fs::path media = fs::path(root_.path()) / "drive_d/media";
    fs::create_directories(media);
    fs::copy(RX_MEDIA_ROOT, media, fs::copy_options::recursive | fs::copy_options::skip_existing);
    const char* driver = "RXA PCL Driver";
    UNFINFO* running = nullptr;
    UNFINFO* others = nullptr;
    // Both start at -1 to tell an untouched value from a 0. With nothing installed the scan sets
    // the second to 0 and leaves the first as it was, which the checks below rely on.
    int found = -1, installed = -1;
    // Nothing installed yet.
    ASSERT_EQ(LTscanUnfs(driver, &running, &others, &found, &installed), 1);
    EXPECT_EQ(running, nullptr);
    EXPECT_EQ(others, nullptr);
    EXPECT_EQ(installed, 0);
    EXPECT_EQ(found, -1);

    // Installs from the copied media for the given target and returns the installer's result,
    // where 0 is success. The tests use targets 4 and 7 here.
    auto install = [&](int target) {
        DWORD reboot = 0;
        return LTInstallPrinterDriver("D:\\media\\Drivers\\RXPCL", "D:\\media\\Drivers\\RXPCL\\RXPCL.INF", "", target,
                                      0, &reboot, 0, nullptr, nullptr, 0, 0);
    };
    ASSERT_EQ(install(4), 0);
    ASSERT_EQ(LTscanUnfs(driver, &running, &others, &found, &installed), 1);
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(installed, 1);
    EXPECT_EQ(found, 1);
    // The profile is XP, yet the record carries the code of Windows 2000, because the driver is
    // held for that family and not for the one system.
    EXPECT_EQ(running->oscode, OSCODE_WIN2000);
    EXPECT_EQ(running->driverCode, 0x0409u);
    EXPECT_EQ(running->date, 20060715);
    EXPECT_STREQ(running->version, "2.57.0.1");
    EXPECT_NE(std::string(running->path).find("RXPCL.UNF"), std::string::npos) << running->path;
    EXPECT_EQ(others, nullptr);
    // The caller owns the record, a single object here. The array for the other families has to be
    // released with the array form of delete, as done further down.
    delete running;

    // A "Windows x64" driver of the same name is a second family.
    ASSERT_EQ(install(7), 0);
    ASSERT_EQ(LTscanUnfs(driver, &running, &others, &found, &installed), 1);
    ASSERT_NE(others, nullptr);
    EXPECT_EQ(others[0].oscode, OSCODE_WINXP_X64);
    EXPECT_NE(others[0].path[0], 0);
    // The array carries no count: an entry with system code 0 ends it, and a loop over it has to
    // stop there.
    EXPECT_EQ(others[1].oscode, 0);
    delete running;
    delete[] others;
    // An empty driver name is the one input here that makes the scan itself fail; finding no
    // driver is a success with empty results.
    EXPECT_EQ(LTscanUnfs("", &running, &others, &found, &installed), 0);
}

// Checks which code a component gets when several are possible: that of the driver already
// installed for the same system, or else the one chosen by the user. Only the last of twenty
// components is ever installed, so the others serve as a control.
TEST_F(LtConfig, InstalledDriversCodeChoosesEachComponentsCode) {
    Profile("xp");
    LTinitLibrary();
    fs::path media = fs::path(root_.path()) / "drive_d/media";
    fs::create_directories(media);
    fs::copy(RX_MEDIA_ROOT, media, fs::copy_options::recursive | fs::copy_options::skip_existing);
    auto install = [&](int target) {
        DWORD reboot = 0;
        return LTInstallPrinterDriver("D:\\media\\Drivers\\RXPCL", "D:\\media\\Drivers\\RXPCL\\RXPCL.INF", "", target,
                                      0, &reboot, 0, nullptr, nullptr, 0, 0);
    };
    // A version-2 (NT 4.0) driver alone is no driver of the 2000 family.
    ASSERT_EQ(install(2), 0);
    UNFINFO *running = nullptr, *others = nullptr;
    int found = -1, installed = -1;
    ASSERT_EQ(LTscanUnfs("RXA PCL Driver", &running, &others, &found, &installed), 1);
    EXPECT_EQ(running, nullptr);
    EXPECT_EQ(installed, 0);
    // The other families are reported even though the running one has no driver. A stop at the
    // missing first record would hide the NT 4.0 driver.
    ASSERT_NE(others, nullptr);
    EXPECT_EQ(others[0].oscode, OSCODE_NT4);
    EXPECT_EQ(others[0].driverCode, 0x0409u);
    EXPECT_EQ(others[1].oscode, 0);
    delete[] others;

    // Twenty components: the last is the installed driver, the others are not.
    std::string comps;
    for (int i = 1; i <= 20; ++i)
        comps += "[Comp." + std::to_string(i) + "]\r\nType=inf\r\nDriverName=" +
                 (i == 20 ? std::string("RXA PCL Driver") : "Other " + std::to_string(i)) +
                 "\r\nName=N\r\nInfPath=p\r\nUninstInfo=u\r\n";
    std::u16string ini = Ini("Codes/Driver.ini", DriverIni("PrinterName=P\r\nDriverCodes=0411,0409\r\nComponentNum=20\r\n"
                                                          "SearchSNMPID=1.2",
                                                          comps));
    SetDrvIniSettings(DrvIniSettings{0, false, 0, {}});
    DRVINI_DATA d;
    ASSERT_EQ(d.LoadDriverIni(ini.c_str(), 0x0411), 1);
    ASSERT_EQ(d.componentCount, 20);
    // Positions in the lists of target systems. They are the same numbers that the installation
    // above takes as its target.
    const int nt4 = 2, xp = 4, xp64 = 7;
    // Index 19 is the twentieth component, the only one whose driver is installed.
    auto code = [&](int list) { return d.osComponents[list][19]->driverCode; };
    EXPECT_EQ(d.components[19]->driverCode, 0x0411u);  // not installed for this system: the chosen code
    EXPECT_EQ(d.components[19]->installedCode, 0u);
    EXPECT_EQ(code(nt4), 0x0409u);  // the installed NT 4.0 driver's edition
    EXPECT_EQ(code(xp), 0x0411u);
    EXPECT_EQ(code(xp64), 0x0411u);
    // The neighbour in the same NT 4.0 list has another driver name. Its code stays the chosen
    // one, so the installed code is applied to a driver and not to a whole list.
    EXPECT_EQ(d.osComponents[nt4][18]->driverCode, 0x0411u);

    // Installed for this system too; the slots are read again once reset.
    // A slot lives ten seconds from its last use: on a loaded machine the
    // installation may outlast it, and the slot is then read anew.
    const DWORD before = GetTickCount();
    // The time was taken before this call because the installation counts towards the life of the
    // slot. The difference of two unsigned tick counts also stays right when the counter wraps
    // round.
    ASSERT_EQ(install(4), 0);
    ASSERT_EQ(d.LoadDriverIni(ini.c_str(), 0x0411), 1);
    if (GetTickCount() - before < 10000)
        EXPECT_EQ(d.components[19]->driverCode, 0x0411u);  // the kept slot
    ResetInstalledCodeCache();
    // Loads the same file a second time. Only the reset in between has changed, so the new code
    // shows that the answer had come from the kept slot.
    ASSERT_EQ(d.LoadDriverIni(ini.c_str(), 0x0411), 1);
    EXPECT_EQ(d.components[19]->driverCode, 0x0409u);
    EXPECT_EQ(d.components[19]->installedCode, 0x0409u);
    EXPECT_EQ(code(xp), 0x0409u);  // the family of the running system
    // The x64 family still has no driver of its own, so the driver just installed must not
    // influence its code.
    EXPECT_EQ(code(xp64), 0x0411u);
    // A forced load keeps the chosen code.
    ASSERT_EQ(d.LoadComponents(0x0411, 1), 1);
    EXPECT_EQ(d.components[19]->driverCode, 0x0411u);
    SetDrvIniSettings(DrvIniSettings{});
}

// Splits paths as plain text; none of these files exist. The folder part comes without its last
// separator, and a name without a folder has an empty one.
TEST(PathParts, DirFileAndToolSubDir) {
    EXPECT_EQ(W(GetDirPart(u"D:\\media\\Tool\\SMon\\Tool.ini")), "D:\\media\\Tool\\SMon");
    EXPECT_EQ(W(GetDirPart(u"Tool.ini")), "");
    EXPECT_EQ(W(GetFilePart(u"D:\\media\\Tool.ini")), "Tool.ini");
    EXPECT_EQ(W(GetFilePart(u"Tool.ini")), "Tool.ini");
    DrvIniSettings s;
    // The folder below which a tool's own folder is looked for. It is part of the process-wide
    // settings and is therefore reset at the end.
    s.toolDir = u"D:\\media\\Tool";
    SetDrvIniSettings(s);
    // The start of the path is compared without regard to case, but it must end at a separator, or
    // Toolbox would pass for Tool. The result is the part between the tool folder and the file
    // name, and flag 1 turns it off.
    struct Case {
        const char16_t* path;
        int flag;
        const char* sub;
    } cases[] = {
        {u"D:\\media\\Tool\\SMon\\Tool.ini", 0, "SMon"},
        {u"d:\\MEDIA\\tool\\A\\B\\x.exe", 0, "A\\B"},
        {u"D:\\media\\Tool\\x.exe", 0, ""},
        {u"D:\\media\\Toolbox\\x.exe", 0, ""},  // not below the tool folder
        {u"D:\\media\\Tool\\SMon\\Tool.ini", 1, ""},
        {u"", 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(W(GetToolSubDir(c.path, c.flag)), c.sub) << W(c.path);
    SetDrvIniSettings(DrvIniSettings{});
}

}  // namespace

namespace {

// A UTF-16 little-endian file with its byte-order mark, as text; empty (and
// a failure) when the file is not such a file.
std::u16string ReadUtf16(const fs::path& path) {
    std::string bytes = rxtest::ReadFile(path.string());
    // These checks only record a failure, because the form that leaves the function cannot be used
    // in one that returns a value. The test of the size below therefore has to repeat the
    // condition to protect the loop.
    EXPECT_GE(bytes.size(), 2u) << path;
    EXPECT_TRUE(bytes.size() % 2 == 0 && bytes.compare(0, 2, "\xFF\xFE") == 0) << path << " is not UTF-16 with a BOM";
    if (bytes.size() < 2 || bytes.size() % 2) return {};
    std::u16string text;
    // Starts after the two bytes of the mark. Each unit is put together from its low byte and its
    // high byte, the reverse of what Utf16File does.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    return text;
}

// Words of a text, whatever the blanks and line ends between them.
std::string Words(const std::string& text) {
    std::string out;
    // Remembers that blanks were seen and writes one only when another word follows. Blanks at
    // either end therefore vanish, and a text broken into lines differently gives the same result.
    bool gap = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            gap = !out.empty();
            continue;
        }
        if (gap) out += ' ';
        gap = false;
        out += c;
    }
    return out;
}

}  // namespace

// Every language the media's language list offers has a real text for every
// key of the Lang.ini key table (the wizard reads them all by id); its
// licence file is one of EULA.ini's entries for that language and holds the
// project's LICENSE; and Readme.ini gives it a readme in its own language.
TEST_F(LtConfig, MediaHasEveryTextOfEveryLanguage) {
    Profile("xp");
    fs::path media = fs::path(root_.path()) / "drive_d/media";
    fs::create_directories(media);
    fs::copy(RX_MEDIA_ROOT, media, fs::copy_options::recursive | fs::copy_options::skip_existing);
    const std::string license = Words(rxtest::ReadFile(RX_LICENSE_FILE));
    // Makes sure that the licence was really read. With an empty text the searches further down
    // would succeed in any file.
    ASSERT_NE(license.find("Apache License Version 2.0, January 2004"), std::string::npos);

    LANGINFO* langs = nullptr;
    ASSERT_GE(EnumLanguages(u"D:\\media\\Lang", &langs), 2);
    std::set<WORD> offered;
    for (const LANGINFO* l = langs; l; l = l->next) {
        // Collects the languages met in the list, so that the end of the test can demand the two
        // known ones. The loop itself would be content with any two.
        offered.insert(l->langId);
        WCHAR code[8];
        FormatLangId(l->langId, code);
        SCOPED_TRACE("language " + W(code));
        // Every key: present, not empty, not a key name standing in for a text.
        for (int id = 0; id < kLangIniKeyCount; ++id) {
            if (id == LANGID_NOTEXT) continue;
            WCHAR out[1024] = {};
            // Names the section and key for the messages below, since an id alone would not tell a
            // translator which line to look at.
            const std::string key = W(g_LangIniKeys[id].section) + "/" + W(g_LangIniKeys[id].key);
            ASSERT_EQ(ReadLangText(l->path, id, out, 1024, nullptr), 1) << key << " is missing";
            std::string text = W(out);
            EXPECT_NE(text.find_first_not_of(" \t\r\n"), std::string::npos) << key << " is empty";
            // Builds the kind of filler that names the key itself, such as "ALL Abort" for the key
            // Abort in [UI.ALL]. The real file must not contain it.
            std::string section = W(g_LangIniKeys[id].section);
            if (section.starts_with("UI.")) section.erase(0, 3);
            EXPECT_EQ(text.find(section + " " + W(g_LangIniKeys[id].key)), std::string::npos)
                << key << " holds its key name: " << text;
            // Looks for a text that begins with two lower-case letters in square brackets, as
            // "[ja] Text" would. The length is tested first, so the four positions exist, and the
            // cast is needed because islower takes no negative values.
            const bool tagged = text.size() > 4 && text[0] == '[' && std::islower(static_cast<unsigned char>(text[1])) &&
                                std::islower(static_cast<unsigned char>(text[2])) && text[3] == ']';
            EXPECT_FALSE(tagged) << key << " holds a placeholder: " << text;
        }
        WCHAR value[1024];
        ASSERT_EQ(ReadLangText(l->path, LANGINI_LANGCODE, value, 1024, nullptr), 1);
        // The code inside the file has to agree with the language it was listed under, in the
        // four-digit lower-case form.
        EXPECT_EQ(W(value), W(code));
        for (int id : {262, 263}) {  // the help window's width and height
            ASSERT_EQ(ReadLangText(l->path, id, value, 1024, nullptr), 1);
            EXPECT_GT(std::atoi(W(value).c_str()), 0) << W(value);
        }
        // The licence: LicenseFile is an entry of EULA.ini of this language.
        ASSERT_EQ(ReadLangText(l->path, 4, value, 1024, nullptr), 1);
        const std::string file = W(value);
        const WCHAR* eula = u"D:\\media\\Lang\\EULA\\EULA.ini";
        WCHAR num[16];
        ASSERT_EQ(ReadIniString(u"Common", u"Num", nullptr, num, 16, eula), 1);
        bool listed = false;
        // The entries are numbered from 1, and each has a file, a code and a name under keys that
        // end in the number. All three must be present even for entries of other languages.
        for (int n = 1; n <= std::atoi(W(num).c_str()); ++n) {
            WCHAR f[260], c[16], name[260];
            const std::u16string s = rx::FromUtf8(std::to_string(n));
            ASSERT_EQ(ReadIniString(u"Common", (u"File" + s).c_str(), nullptr, f, 260, eula), 1);
            ASSERT_EQ(ReadIniString(u"Common", (u"EULACode" + s).c_str(), nullptr, c, 16, eula), 1);
            ASSERT_EQ(ReadIniString(u"Common", (u"EULA" + s).c_str(), nullptr, name, 260, eula), 1);
            EXPECT_NE(W(name), "");
            // File and language have to agree in the same entry. A file that is listed only for
            // another language does not count.
            if (W(f) == file && ParseLangId(c) == l->langId) listed = true;
        }
        EXPECT_TRUE(listed) << file << " is not EULA.ini's licence of this language";
        const std::string text = rx::ToUtf8(ReadUtf16(media / "Lang/EULA" / file));
        // Looks for the licence inside the text, so a translation or an introduction may stand
        // around it. The line breaks do not matter, as both sides were reduced to words.
        EXPECT_NE(Words(text).find(license), std::string::npos) << file << " does not hold LICENSE";
        // The English file has nothing to add, so here the words must be equal as a whole.
        if (l->langId == 0x0409) EXPECT_EQ(Words(text), license);
        // The readme of this language.
        WCHAR readme[260];
        // The limit is one less than the buffer, which leaves room for the terminator.
        ASSERT_EQ(GetReadmePath(u"D:\\media\\Readme\\Readme.ini", readme, l->langId, 259), 1);
        // The readme must lie in the folder named after the language. Had the choice fallen back
        // to the first code of the list, another folder would show up here.
        EXPECT_TRUE(W(readme).starts_with(W(code) + "\\")) << W(readme);
        std::string rel = W(readme);
        for (char& ch : rel)
            if (ch == '\\') ch = '/';
        // The size is counted in characters after the mark; more than 500 rules out an empty or
        // token file. The separators were turned round above because the file is opened by its
        // host path.
        EXPECT_GT(ReadUtf16(media / "Readme" / rel).size(), 500u) << rel;
    }
    FreeLanguageList(langs);
    EXPECT_TRUE(offered.count(0x0409) && offered.count(0x0411));
}
