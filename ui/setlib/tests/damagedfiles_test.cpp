// Setting files that are damaged, foreign, of an earlier version, edited by
// hand or saved with other line ends, as the library meets them when it
// opens (the recall dialog's and the menu's road) and when a file is
// registered: keys and sections a file lacks take their defaults; each file
// that cannot be read is refused with a message that names it and what is
// wrong, the file stays as it was, and nothing of the sheet's settings or
// lists changes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/uirender.h"
#include "rx/uiresponder.h"
#include "rx/winbase.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "settings/country.h"
#include "settings/optiondb.h"
#include "setlib/library.h"
#include "settings/setfile.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"
#include "settings/usertypes.h"

namespace {

const std::u16string kDamagedDocs = u"C:\\Documents and Settings\\user\\My Documents";

// What a recall could change in the sheet: its watermark and per-page
// lists, a few settings and the paper-type list.
struct SheetState {
    WORD wMarks = 0;
    std::vector<std::u16string> marks, lists;
    SHORT copies = 0, paper = 0;
    std::string mediaTypes;
    bool operator==(const SheetState&) const = default;
};

SheetState StateOf(const UIPARAMBLOCK* b) {
    SheetState s;
    const WATERMARKLIST* w = b->pUserLists->pWatermark;
    s.wMarks = w->wCount;
    for (int i = 0; i < WATERMARK_ENTRIES; ++i) s.marks.push_back(w->pEntries[i].szText);
    for (int i = 0; i < INTERSHEET_ENTRIES; ++i) s.lists.push_back(b->pUserLists->pInterSheet->pEntries[i].szName);
    s.copies = b->Copies.sCurrent;
    s.paper = b->lpMediaSize->sCurrent;
    s.mediaTypes.assign(reinterpret_cast<const char*>(&b->MediaTypeList), sizeof(MEDIATYPELIST));
    return s;
}

void SetMarks(UIPARAMBLOCK* b, const char* prefix) {
    WATERMARKLIST* w = b->pUserLists->pWatermark;
    w->wCount = 12;
    for (int i = 0; i < 12; ++i)
        rx::WCopy(w->pEntries[i].szText, 33, rx::FromUtf8(prefix + std::to_string(i + 1)));
}

// Text edits of a file's bytes.
std::string WithLf(std::string s) {
    std::string out;
    for (char c : s)
        if (c != '\r') out += c;
    return out;
}

std::string WithoutSection(const std::string& s, const std::string& name) {
    const size_t at = s.find("[" + name + "]\r\n");
    if (at == std::string::npos) return s;
    const size_t end = s.find("\r\n[", at + 1);
    return s.substr(0, at) + (end == std::string::npos ? "" : s.substr(end + 2));
}

std::string WithoutLine(const std::string& s, const std::string& section, const std::string& key) {
    const size_t sec = s.find("[" + section + "]\r\n");
    const size_t at = s.find("\r\n" + key + "=", sec);
    if (sec == std::string::npos || at == std::string::npos) return s;
    const size_t end = s.find("\r\n", at + 2);
    return s.substr(0, at) + s.substr(end);
}

// The end section moved before a section, as an earlier version leaves a
// file of this one that it writes again (it writes its own sections after).
std::string EndSectionBefore(const std::string& s, const std::string& name) {
    const size_t end = s.find("[IP_SETTING LIBRARY END]\r\n");
    if (end == std::string::npos) return s;
    const std::string section = s.substr(end);
    const std::string rest = s.substr(0, end);
    const size_t at = rest.find("[" + name + "]\r\n");
    return at == std::string::npos ? s : rest.substr(0, at) + section + rest.substr(at);
}

std::string WithValue(const std::string& s, const std::string& section, const std::string& key,
                      const std::string& value) {
    const size_t sec = s.find("[" + section + "]\r\n");
    const size_t at = s.find("\r\n" + key + "=", sec);
    if (sec == std::string::npos || at == std::string::npos) return s;
    const size_t from = at + 2 + key.size() + 1, end = s.find("\r\n", from);
    return s.substr(0, from) + value + s.substr(end);
}

// The file as Windows' profile functions keep a Unicode file: UTF-16,
// little-endian, with its byte order mark.
std::string Utf16(const std::string& utf8) {
    std::string out = "\xFF\xFE";
    for (char16_t ch : rx::FromUtf8(utf8)) {
        out += static_cast<char>(ch & 0xFF);
        out += static_cast<char>(ch >> 8);
    }
    return out;
}

std::u16string Text(UINT id) { return GetResourceString(id); }

// A part of a message text up to its first "%s".
std::u16string Lead(UINT id) {
    std::u16string t = Text(id);
    return t.substr(0, t.find(u"%s"));
}

class DamagedFiles : public enginefx::EngineFixture {
protected:
    void SetUp() override {
        enginefx::EngineFixture::SetUp();
        ASSERT_EQ(std::system(("mkdir -p '" + rx::MapPath(kDamagedDocs) + "'").c_str()), 0);
        // The file holds the marks "Mark 1" to "Mark 12", a per-page list
        // "Saved list" and 3 copies ...
        SetMarks(pBlock, "Mark ");
        rx::WCopy(pBlock->pUserLists->pInterSheet->pEntries[0].szName, INTERSHEET_NAME_CCH, u"Saved list");
        pBlock->Copies.sCurrent = 3;
        pBlock->MediaTypeList.Max_Cnt = 2;
        setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock);
        ASSERT_NE(lib, nullptr);
        ASSERT_TRUE(setlib::bAddLibraryEntry(lib, pBlock, kDamagedDocs.c_str(), u"Good", u"as saved"));
        ASSERT_TRUE(setlib::bWriteLibraryIndex(lib));
        setlib::bFreeSettingsLibrary(lib);
        good = rxtest::ReadFile(rx::MapExistingPath(kDamagedDocs + u"\\Good.qsf"));
        ASSERT_GT(good.size(), 3000u);
        ASSERT_EQ(good.substr(good.size() - 2), "\r\n");
        // ... the sheet the user's own marks and list and one copy.
        SetMarks(pBlock, "Mine ");
        rx::WCopy(pBlock->pUserLists->pInterSheet->pEntries[0].szName, INTERSHEET_NAME_CCH, u"My list");
        pBlock->Copies.sCurrent = 1;
        pBlock->MediaTypeList.Max_Cnt = 0;
    }
    // The library index lists only the file "Case".
    std::u16string Place(const std::string& bytes) {
        const std::u16string path = kDamagedDocs + u"\\Case.qsf";
        rxtest::WriteFile(rx::MapPath(path), bytes);
        LIBRARYINDEX ix{};
        vInitLibraryIdentity(&ix.id);
        ix.dwCount = 1;
        rx::WCopy(ix.aSlots[0].szFolder, MAX_PATH, kDamagedDocs);
        rx::WCopy(ix.aSlots[0].szName, LIB_NAME_CCH, u"Case");
        rx::WCopy(ix.aSlots[0].szExt, LIB_EXT_CCH, u"qsf");
        ix.aSlots[0].dwKind = LIB_KIND_USER;
        EXPECT_TRUE(bWriteLibraryIndex(pBlock->szPrinterName, &ix));
        return path;
    }
    DWORD StoredCount() {
        LIBRARYINDEX ix;
        EXPECT_TRUE(bReadLibraryIndex(pBlock->szPrinterName, &ix));
        return ix.dwCount;
    }
    std::string good;
};

TEST_F(DamagedFiles, TheMessagesHaveTheirTexts) {
    for (UINT id = 25770; id <= 25779; ++id) EXPECT_FALSE(Text(id).empty()) << id;
    EXPECT_NE(Text(25770).find(u"%s"), std::u16string::npos);
}

// A value of the general settings that is no number does not cost the
// file: the library lists it as it is, and a recall takes every other
// setting, leaves that one as the sheet has it and names it (key, text and
// section) with the file. A second such value is named as well. So are a
// list's values or section the file lacks (their standard values), and a
// list's count outside its list (the list holds the entries the file
// holds).
TEST_F(DamagedFiles, ANumberThatIsNoneIsNamedAndTheRestRecalled) {
    const std::u16string file = kDamagedDocs + u"\\Case.qsf";
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::u16string> named;  // what the message names
        SHORT copies;                       // the sheet's copies after the recall
    };
    const std::string copiesNone = WithValue(good, "IP_SETTING LIBRARY UIPARAM", "Copies", "abc");
    const Case cases[] = {
        {"the copies", copiesNone, {u"\"Copies\" = \"abc\" in the section [IP_SETTING LIBRARY UIPARAM]"}, 1},
        {"the copies and the zoom", WithValue(copiesNone, "IP_SETTING LIBRARY UIPARAM", "Zoom", "12x"),
         {u"\"Copies\" = \"abc\"", u"\"Zoom\" = \"12x\""}, 1},
        {"a number of the orientation, the copies read", WithValue(good, "IP_SETTING LIBRARY UIPARAM", "lpOrientation", "-"),
         {u"\"lpOrientation\" = \"-\""}, 3},
        {"the fonts of counted watermarks missing", WithoutSection(good, "Watermark Font"),
         {u"\n   the section [Watermark Font] is missing; its values take their standard values"}, 3},
        {"a counted watermark missing", WithoutLine(good, "Watermark String", "5"),
         {u"\n   \"5\" is missing in the section [Watermark String]; it takes its standard value"}, 3},
        {"a watermark count beyond its list", WithValue(good, "Watermark", "WMarkListNum", "1000"),
         {u"\"WMarkListNum\" = \"1000\" in the section [Watermark]: not the number of entries the file holds; the "
          u"list holds the 12 entries the file holds"},
         3},
        {"a page count beyond its list", WithValue(good, "ISListData 2", "ISListNum", "40"),
         {u"\"ISListNum\" = \"40\" in the section [ISListData 2]: not the number of entries the file holds; the list "
          u"holds the "},
         3},
    };
    RECALLSCOPE* all = pCreateRecallScope();
    ASSERT_NE(all, nullptr);
    for (BYTE& f : all->abFlag) f = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetMarks(pBlock, "Mine ");
        pBlock->Copies.sCurrent = 1;
        pBlock->pUserLists->pWatermark->wCount = 12;
        Place(c.bytes);
        rx::ui::ScriptedResponder r;
        rx::ui::ScopedResponder scope(r.AsResponder());
        setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock);
        ASSERT_NE(lib, nullptr);
        ASSERT_EQ(lib->dwCount, 1u);
        const setlib::LIBRARYENTRY* e = setlib::pLibraryEntryAt(lib, 0);
        EXPECT_FALSE(e->bDamaged);
        EXPECT_EQ(std::u16string(e->szDisplayName), u"Good");
        EXPECT_EQ(r.Count(rx::ui::RequestKind::MessageBox), 0u);
        ASSERT_TRUE(setlib::bRecallLibraryEntry(lib, 0, pBlock, all));
        // The rest of the file is recalled: the saved watermarks.
        EXPECT_EQ(std::u16string(pBlock->pUserLists->pWatermark->pEntries[0].szText), u"Mark 1");
        EXPECT_EQ(pBlock->Copies.sCurrent, c.copies);
        ASSERT_EQ(r.Count(rx::ui::RequestKind::MessageBox), 1u);
        const std::u16string text = r.Seen().back().text;
        EXPECT_EQ(text.rfind(Lead(25860) + file + u"\"", 0), 0u) << rx::ToUtf8(text);
        for (const auto& n : c.named) EXPECT_NE(text.find(n), std::u16string::npos) << rx::ToUtf8(text);
        setlib::bFreeSettingsLibrary(lib);
        EXPECT_EQ(rxtest::ReadFile(rx::MapPath(file)), c.bytes);
    }
    bFreeRecallScope(all);
}

// A recalled secure print or box storage obeys what its dialog demands: a
// setting file keeps no ID or box number, so without one in the sheet the
// output method becomes Normal Print and the person is told; with one, the
// recalled method stays and nothing is said.
TEST_F(DamagedFiles, ARecalledOutputMethodNeedsWhatItsDialogDemands) {
    struct Case {
        const char* name;
        const char* method;
        const char16_t* id;   // the sheet's secure print ID
        const char16_t* box;  // the sheet's box number
        SHORT after;
        UINT told;  // 0: nothing said
    };
    const Case cases[] = {
        {"secure print without an ID", "2", u"", u"", 1, 25862},
        {"secure print with an ID", "2", u"4711", u"", 2, 0},
        {"box storage without a box number", "3", u"", u"", 1, 25863},
        {"box storage and print without a box number", "4", u"1234", u"", 1, 25863},
        {"box storage with a box number", "3", u"", u"12", 3, 0},
        {"normal print", "1", u"", u"", 1, 0},
    };
    RECALLSCOPE* all = pCreateRecallScope();
    ASSERT_NE(all, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Place(WithValue(good, "IP_SETTING LIBRARY UIPARAM", "lpOutputMethod", c.method));
        rx::WCopy(pBlock->szSecurePrintId, 17, c.id);
        rx::WCopy(pBlock->szBoxNumber, 10, c.box);
        pBlock->lpOutputMethod->sCurrent = 1;
        rx::ui::ScriptedResponder r;
        rx::ui::ScopedResponder scope(r.AsResponder());
        setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock);
        ASSERT_NE(lib, nullptr);
        ASSERT_TRUE(setlib::bRecallLibraryEntry(lib, 0, pBlock, all));
        EXPECT_EQ(pBlock->lpOutputMethod->sCurrent, c.after);
        ASSERT_EQ(r.Count(rx::ui::RequestKind::MessageBox), c.told ? 1u : 0u);
        if (c.told) {
            const std::u16string text = r.Seen().back().text;
            EXPECT_EQ(text.rfind(Lead(c.told), 0), 0u) << rx::ToUtf8(text);
            EXPECT_NE(text.find(Text(20019)), std::u16string::npos) << rx::ToUtf8(text);
        }
        setlib::bFreeSettingsLibrary(lib);
    }
    bFreeRecallScope(all);
}

// Each damaged or foreign file: one message naming the file and what is
// wrong with it, once; the library keeps the file's place under its file
// name, with nothing to recall from it (a recall says why), and the file
// and the sheet stay as they were. Once the file reads again, its entry is
// back as it was saved. Registered by hand, such a file is refused.
TEST_F(DamagedFiles, AreNamedKeptInTheirPlaceAndChangeNothing) {
    std::string randomBytes;
    for (uint32_t x = 12345, i = 0; i < 4000; ++i) {
        x = x * 1103515245u + 12345u;
        randomBytes += static_cast<char>(x >> 16);
    }
    const std::u16string file = kDamagedDocs + u"\\Case.qsf";
    auto detail = [&](UINT id, std::vector<std::u16string> args) {
        std::u16string t = Text(id);
        for (const auto& a : args) t.replace(t.find(u"%s"), 2, a);
        return t;
    };
    std::u16string listed = Text(25793);
    listed.replace(listed.find(u"%s"), 2, u"Case.qsf");
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string what;  // the message's account of the fault
    };
    const Case cases[] = {
        {"cut at 100 bytes", good.substr(0, 100), detail(25774, {u"IP_SETTING LIBRARY DRIVERINFO"})},
        {"cut at 700 bytes", good.substr(0, 700), u""},
        {"cut at 1,500 bytes", good.substr(0, 1500), u""},
        {"cut in the middle", good.substr(0, good.size() / 2), u""},
        {"cut in the key of the last line", good.substr(0, good.size() - 10), Text(25773)},
        // Cut at a line end: no line broken, the end section lost or
        // emptied; in a file of an earlier version, the paper-type list
        // (written last) lost or cut.
        {"cut at the line end before the watermarks", good.substr(0, good.find("[Watermark]")),
         detail(25774, {u"MEDIATYPELISTDATA"})},
        {"cut at the line end before its last setting",
         good.substr(0, good.rfind("MEDIATYPEITEMDATA09_PaperPunch_Check")),
         detail(25775, {u"MEDIATYPEITEMDATA09_PaperPunch_Check", u"MEDIATYPELISTDATA"})},
        {"cut at the line end after the end section's name",
         good.substr(0, good.rfind("[IP_SETTING LIBRARY END]") + 26),
         detail(25775, {u"complete", u"IP_SETTING LIBRARY END"})},
        // Cut at a line end inside the driver information (its system or
        // language not there): no file of another system or language, but
        // a file cut short, named by the first key it lacks.
        {"cut at the line end before the driver's system", good.substr(0, good.find("system=")),
         detail(25769, {u"system", u"IP_SETTING LIBRARY DRIVERINFO"})},
        {"cut at the line end before the driver's language", good.substr(0, good.find("DrvLanguage=")),
         detail(25769, {u"DrvLanguage", u"IP_SETTING LIBRARY DRIVERINFO"})},
        {"cut at the line end before the driver's last reserved value", good.substr(0, good.find("reserved4=")),
         detail(25769, {u"reserved4", u"IP_SETTING LIBRARY DRIVERINFO"})},
        {"the end section's value broken", good.substr(0, good.size() - 3),
         detail(25775, {u"complete", u"IP_SETTING LIBRARY END"})},
        {"of an earlier version, cut at a line end in its paper-type list",
         [&] {
             const std::string earlier = WithoutSection(good, "IP_SETTING LIBRARY END");
             return earlier.substr(0, earlier.find("MEDIATYPEITEMDATA05_"));
         }(),
         detail(25775, {u"MEDIATYPEITEMDATA09_PaperPunch_Check", u"MEDIATYPELISTDATA"})},
        {"written again by an earlier version and then cut at a line end",
         [&] {
             const std::string again = EndSectionBefore(good, "MEDIATYPELISTDATA");
             return again.substr(0, again.find("MEDIATYPEITEMDATA07_"));
         }(),
         detail(25775, {u"MEDIATYPEITEMDATA09_PaperPunch_Check", u"MEDIATYPELISTDATA"})},
        {"empty", "", Text(25771)},
        {"random bytes", randomBytes, Text(25772)},
        {"the section of the driver information missing", WithoutSection(good, "IP_SETTING LIBRARY DRIVERINFO"),
         detail(25774, {u"IP_SETTING LIBRARY DRIVERINFO"})},
        {"the driver's maker missing", WithoutLine(good, "IP_SETTING LIBRARY DRIVERINFO", "manufacture"),
         detail(25769, {u"manufacture", u"IP_SETTING LIBRARY DRIVERINFO"})},
        {"the driver's product empty", WithValue(good, "IP_SETTING LIBRARY DRIVERINFO", "product", ""),
         detail(25769, {u"product", u"IP_SETTING LIBRARY DRIVERINFO"})},
        {"a paper-type list beyond its rows", WithValue(good, "MEDIATYPELISTDATA", "Max_Cnt", "11"),
         detail(25777, {u"Max_Cnt", u"MEDIATYPELISTDATA", u"11", u"10"})},
    };
    RECALLSCOPE* all = pCreateRecallScope();
    ASSERT_NE(all, nullptr);
    for (BYTE& f : all->abFlag) f = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SheetState before = StateOf(pBlock);
        const std::u16string path = Place(c.bytes);
        for (int opening = 0; opening < 2; ++opening) {
            SCOPED_TRACE(opening == 0 ? "the first opening" : "the next opening");
            rx::ui::ScriptedResponder r;
            rx::ui::ScopedResponder scope(r.AsResponder());
            setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock);
            ASSERT_NE(lib, nullptr);
            ASSERT_EQ(lib->dwCount, 1u);
            const setlib::LIBRARYENTRY* e = setlib::pLibraryEntryAt(lib, 0);
            EXPECT_TRUE(e->bDamaged);
            EXPECT_EQ(e->pSettings, nullptr);
            EXPECT_EQ(std::u16string(e->szDisplayName), listed);
            // Told at the first opening only.
            ASSERT_EQ(r.Count(rx::ui::RequestKind::MessageBox), opening == 0 ? 1u : 0u);
            if (opening == 0) {
                const std::u16string text = r.Seen().back().text;
                EXPECT_EQ(text.rfind(Lead(25770) + file + u"\"", 0), 0u) << rx::ToUtf8(text);  // names the file
                if (!c.what.empty()) EXPECT_NE(text.find(c.what), std::u16string::npos) << rx::ToUtf8(text);
                EXPECT_EQ(text.find(Text(25735).substr(Text(25735).find(u"%s") + 2)), std::u16string::npos);
                EXPECT_NE(text.find(Text(25794).substr(1)), std::u16string::npos);
            }
            // Nothing to recall: the recall says why.
            EXPECT_FALSE(setlib::bRecallLibraryEntry(lib, 0, pBlock, all));
            ASSERT_EQ(r.Count(rx::ui::RequestKind::MessageBox), opening == 0 ? 2u : 1u);
            EXPECT_EQ(r.Seen().back().text.rfind(Lead(25770) + file + u"\"", 0), 0u);
            setlib::bFreeSettingsLibrary(lib);
            EXPECT_TRUE(StateOf(pBlock) == before);
            EXPECT_EQ(rxtest::ReadFile(rx::MapPath(path)), c.bytes);
            EXPECT_EQ(StoredCount(), 1u);
        }
        // Registered by hand, such a file is refused by name.
        const std::u16string other = kDamagedDocs + u"\\Other.qsf";
        rxtest::WriteFile(rx::MapPath(other), c.bytes);
        rx::ui::ScriptedResponder r2;
        rx::ui::ScopedResponder scope2(r2.AsResponder());
        setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock);
        ASSERT_NE(lib, nullptr);
        EXPECT_FALSE(setlib::bImportSettingFile(lib, kDamagedDocs.c_str(), u"Other", u"qsf"));
        EXPECT_EQ(lib->dwCount, 1u);
        ASSERT_EQ(r2.Count(rx::ui::RequestKind::MessageBox), 1u);
        const std::u16string text2 = r2.Seen().back().text;
        EXPECT_EQ(text2.rfind(Lead(25770) + other + u"\"", 0), 0u) << rx::ToUtf8(text2);
        EXPECT_NE(text2.find(Text(25779).substr(1)), std::u16string::npos);
        setlib::bFreeSettingsLibrary(lib);
        EXPECT_TRUE(StateOf(pBlock) == before);
        // The file put right again: its entry is back, without a word.
        rxtest::WriteFile(rx::MapPath(path), good);
        rx::ui::ScriptedResponder r3;
        rx::ui::ScopedResponder scope3(r3.AsResponder());
        lib = setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock);
        ASSERT_NE(lib, nullptr);
        ASSERT_EQ(lib->dwCount, 1u);
        EXPECT_EQ(r3.Count(rx::ui::RequestKind::MessageBox), 0u);
        EXPECT_FALSE(setlib::pLibraryEntryAt(lib, 0)->bDamaged);
        EXPECT_EQ(std::u16string(setlib::pLibraryEntryAt(lib, 0)->szDisplayName), u"Good");
        setlib::bFreeSettingsLibrary(lib);
        LIBRARYINDEX ix;
        ASSERT_TRUE(bReadLibraryIndex(pBlock->szPrinterName, &ix));
        EXPECT_EQ(ix.aSlots[ix.adwTurn[0]].dwDamaged, 0u);
    }
    bFreeRecallScope(all);
}

// A recall takes the lists a setting file holds and leaves the others as the
// sheet has them: a file of an earlier version, or one edited by hand,
// without a list's sections does not empty that list (the built-in
// watermarks and the person's own stay), while a list the file holds
// replaces the sheet's.
TEST_F(DamagedFiles, ARecallTakesOnlyTheListsTheFileHolds) {
    auto without = [](std::string s, std::vector<std::string> names) {
        for (const std::string& n : names) s = WithoutSection(s, n);
        return s;
    };
    const std::vector<std::string> markSections = {
        "Watermark", "Watermark String", "Watermark Font", "Watermark Size", "Watermark Angle", "Watermark Style",
        "Watermark SelectColor", "Watermark Color(Thickness)", "Watermark Center(X)", "Watermark Center(Y)"};
    std::vector<std::string> listSections = {"ISListName"};
    for (int i = 1; i <= 10; ++i)
        for (const std::string& n : {"ISListData " + std::to_string(i), "TabSettingData" + std::to_string(i),
                                     "TabTextDtlDlgLastSetting " + std::to_string(i)})
            listSections.push_back(n);
    struct Case {
        const char* name;
        std::string bytes;
        bool marks, lists;  // the file holds the watermarks, the per-page lists
    };
    const Case cases[] = {
        {"the whole file", good, true, true},
        {"without the watermark list", without(good, markSections), false, true},
        {"without the per-page lists", without(good, listSections), true, false},
        {"without either", without(without(good, markSections), listSections), false, false},
    };
    RECALLSCOPE* all = pCreateRecallScope();
    ASSERT_NE(all, nullptr);
    for (BYTE& f : all->abFlag) f = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.bytes.find("[Watermark String]") != std::string::npos, c.marks);
        ASSERT_EQ(c.bytes.find("[ISListData 1]") != std::string::npos, c.lists);
        SetMarks(pBlock, "Mine ");
        rx::WCopy(pBlock->pUserLists->pInterSheet->pEntries[0].szName, INTERSHEET_NAME_CCH, u"My list");
        pBlock->Copies.sCurrent = 1;
        Place(c.bytes);
        rx::ui::ScriptedResponder r;
        rx::ui::ScopedResponder scope(r.AsResponder());
        setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock);
        ASSERT_NE(lib, nullptr);
        ASSERT_EQ(lib->dwCount, 1u);
        ASSERT_TRUE(setlib::bRecallLibraryEntry(lib, 0, pBlock, all));
        setlib::bFreeSettingsLibrary(lib);
        EXPECT_EQ(r.Count(rx::ui::RequestKind::MessageBox), 0u);
        const SheetState now = StateOf(pBlock);
        EXPECT_EQ(now.copies, 3);
        EXPECT_EQ(now.wMarks, 12);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(now.marks[i], rx::FromUtf8((c.marks ? "Mark " : "Mine ") + std::to_string(i + 1))) << i;
        EXPECT_EQ(now.lists[0], c.lists ? u"Saved list" : u"My list");
    }
    bFreeRecallScope(all);
}

// A file of another language or region is refused as such, by its name.
TEST_F(DamagedFiles, AForeignLanguageIsNamedAsSuch) {
    const SheetState before = StateOf(pBlock);
    Place(WithValue(good, "IP_SETTING LIBRARY DRIVERINFO", "DrvLanguage", "ENG"));
    rx::ui::ScriptedResponder r;
    rx::ui::ScopedResponder scope(r.AsResponder());
    setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->dwCount, 0u);
    ASSERT_EQ(r.Count(rx::ui::RequestKind::MessageBox), 1u);
    std::u16string expected = Text(25735);
    expected.replace(expected.find(u"%s"), 2, u"Good");
    EXPECT_EQ(r.Seen().back().text, expected);
    setlib::bFreeSettingsLibrary(lib);
    EXPECT_TRUE(StateOf(pBlock) == before);
}

// A file saved with LF line ends is the same file: listed without a word and
// recalled with every list, as the file with CR LF.
TEST_F(DamagedFiles, LfLineEndsReadAsCrLf) {
    SheetState recalled[2];
    const std::string files[2] = {good, WithLf(good)};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        SetMarks(pBlock, "Mine ");
        pBlock->Copies.sCurrent = 1;
        Place(files[i]);
        rx::ui::ScriptedResponder r;
        rx::ui::ScopedResponder scope(r.AsResponder());
        setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock);
        ASSERT_NE(lib, nullptr);
        ASSERT_EQ(lib->dwCount, 1u);
        EXPECT_EQ(r.Count(rx::ui::RequestKind::MessageBox), 0u);
        EXPECT_EQ(std::u16string(setlib::pLibraryEntryAt(lib, 0)->szDisplayName), u"Good");
        EXPECT_EQ(std::u16string(setlib::pLibraryEntryAt(lib, 0)->szComment), u"as saved");
        RECALLSCOPE* all = pCreateRecallScope();
        for (BYTE& f : all->abFlag) f = 1;
        ASSERT_TRUE(setlib::bRecallLibraryEntry(lib, 0, pBlock, all));
        bFreeRecallScope(all);
        // A changed entry is written back with CR LF line ends.
        ASSERT_TRUE(setlib::bSetLibraryEntryComment(lib, 0, u"again"));
        ASSERT_TRUE(setlib::bWriteLibraryIndex(lib));
        setlib::bFreeSettingsLibrary(lib);
        const std::string written = rxtest::ReadFile(rx::MapExistingPath(kDamagedDocs + u"\\Case.qsf"));
        size_t bare = 0;
        for (size_t at = 0; (at = written.find('\n', at)) != std::string::npos; ++at)
            bare += at == 0 || written[at - 1] != '\r' ? 1 : 0;
        EXPECT_EQ(bare, 0u);
        lib = setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock);
        ASSERT_NE(lib, nullptr);
        ASSERT_EQ(lib->dwCount, 1u);
        EXPECT_EQ(std::u16string(setlib::pLibraryEntryAt(lib, 0)->szComment), u"again");
        EXPECT_EQ(r.Count(rx::ui::RequestKind::MessageBox), 0u);
        setlib::bFreeSettingsLibrary(lib);
        recalled[i] = StateOf(pBlock);
        EXPECT_EQ(recalled[i].wMarks, 12);
        EXPECT_EQ(recalled[i].marks[11], u"Mark 12");
        EXPECT_EQ(recalled[i].copies, 3);
        EXPECT_EQ(pBlock->MediaTypeList.Max_Cnt, 2);
    }
    EXPECT_TRUE(recalled[0] == recalled[1]);
}

// A file in UTF-16, as Windows' profile functions keep a Unicode file, or
// with the UTF-8 byte order mark: listed under its saved name, and written
// back in its own form when its entry changes.
TEST_F(DamagedFiles, AUnicodeFileKeepsItsFormWhenWrittenBack) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string mark;  // the bytes the file begins with
    };
    const Case cases[] = {{"UTF-16", Utf16(good), "\xFF\xFE"}, {"UTF-8 with its mark", "\xEF\xBB\xBF" + good, "\xEF\xBB\xBF"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string path = Place(c.bytes);
        rx::ui::ScriptedResponder r;
        rx::ui::ScopedResponder scope(r.AsResponder());
        setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock);
        ASSERT_NE(lib, nullptr);
        ASSERT_EQ(lib->dwCount, 1u);
        EXPECT_EQ(std::u16string(setlib::pLibraryEntryAt(lib, 0)->szDisplayName), u"Good");
        ASSERT_TRUE(setlib::bSetLibraryEntryComment(lib, 0, u"written again"));
        ASSERT_TRUE(setlib::bWriteLibraryIndex(lib));
        setlib::bFreeSettingsLibrary(lib);
        EXPECT_EQ(r.Count(rx::ui::RequestKind::MessageBox), 0u);
        const std::string written = rxtest::ReadFile(rx::MapExistingPath(path));
        EXPECT_EQ(written.rfind(c.mark, 0), 0u);
        lib = setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock);
        ASSERT_NE(lib, nullptr);
        ASSERT_EQ(lib->dwCount, 1u);
        EXPECT_EQ(std::u16string(setlib::pLibraryEntryAt(lib, 0)->szDisplayName), u"Good");
        EXPECT_EQ(std::u16string(setlib::pLibraryEntryAt(lib, 0)->szComment), u"written again");
        EXPECT_EQ(setlib::pLibraryEntryAt(lib, 0)->pSettings->Copies.sCurrent, 3);
        setlib::bFreeSettingsLibrary(lib);
    }
}

// The paper-type list read from a file loads the media of the trays: the
// row of the current tray in the file, not the values the settings carry.
TEST_F(DamagedFiles, ThePaperTypeListLoadsTheTraysMedia) {
    BindItemsToState(pBlock);
    const INT row = iTrayMediaRow(pBlock, ItemCurrentValue(120));
    ASSERT_GE(row, 0);
    const SHORT carried = ItemCurrentValue(3310);
    SHORT other = -1;
    for (SHORT i = 0; i < OptionCount(3310) && other < 0; ++i)
        if (OptionValue(3310, static_cast<WORD>(i)) != carried) other = OptionValue(3310, static_cast<WORD>(i));
    ASSERT_GE(other, 0);
    char key[64];
    std::snprintf(key, sizeof key, "MEDIATYPEITEMDATA%02d_MediaType", row);
    Place(WithValue(good, "MEDIATYPELISTDATA", key, std::to_string(other)));
    setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock);
    ASSERT_NE(lib, nullptr);
    ASSERT_EQ(lib->dwCount, 1u);
    UIPARAMBLOCK* loaded = setlib::pLibraryEntryAt(lib, 0)->pSettings;
    EXPECT_EQ(loaded->MediaTypeList.aRow[row].MediaType, other);
    BindItemsToState(loaded);
    EXPECT_EQ(ItemCurrentValue(3310), other);
    BindItemsToState(pBlock);
    setlib::bFreeSettingsLibrary(lib);
}

// A file of an earlier version may lack the paper-type list, and one edited
// by hand too: its rows take the region defaults of the paper type, weight,
// colour and punched-paper features (the earlier version after the
// conversion question, a file of this version without a word).
TEST_F(DamagedFiles, WithoutThePaperTypeListTheRowsTakeTheRegionDefaults) {
    const std::string withoutList = WithoutSection(good, "MEDIATYPELISTDATA");
    for (const bool earlier : {true, false}) {
        SCOPED_TRACE(earlier ? "an earlier version" : "this version");
        Place(earlier ? WithValue(withoutList, "IP_SETTING LIBRARY DRIVERINFO", "version", "02.50.00.00")
                      : withoutList);
        rx::ui::ScriptedResponder r;
        r.AnswerMessageBox(IDYES);
        rx::ui::ScopedResponder scope(r.AsResponder());
        setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock);
        ASSERT_NE(lib, nullptr);
        ASSERT_EQ(lib->dwCount, 1u);
        EXPECT_EQ(r.Count(rx::ui::RequestKind::MessageBox), earlier ? 1u : 0u);  // the conversion question
        OPTIONDB* db = pOpenOptionDB(dwGetUserCountryCode());
        ASSERT_NE(db, nullptr);
        const MEDIATYPELIST& l = setlib::pLibraryEntryAt(lib, 0)->pSettings->MediaTypeList;
        EXPECT_EQ(l.Max_Cnt, 0);
        for (const MEDIATYPEROW& row : l.aRow) {
            EXPECT_EQ(row.MediaType, static_cast<BYTE>(lGetOptionDefault(db, 39)));
            EXPECT_EQ(row.Weight, static_cast<BYTE>(lGetOptionDefault(db, 291)));
            EXPECT_EQ(row.PaperColor, static_cast<BYTE>(lGetOptionDefault(db, 292)));
            EXPECT_EQ(row.PaperPunch_Check, static_cast<BYTE>(lGetOptionDefault(db, 290)));
        }
        vCloseOptionDB(db);
        setlib::bFreeSettingsLibrary(lib);
    }
}

// Each key or section a file of an earlier version or one edited by hand
// may lack: the file is listed and recalled with the default of what it
// lacks, without a message, and stays as it is on disk.
TEST_F(DamagedFiles, KeysAndSectionsAFileLacksTakeTheirDefaults) {
    const char* kInfo = "IP_SETTING LIBRARY DRIVERINFO";
    OPTIONDB* db = pOpenOptionDB(dwGetUserCountryCode());
    ASSERT_NE(db, nullptr);
    const BYTE defaultMediaType = static_cast<BYTE>(lGetOptionDefault(db, 39));
    const BYTE defaultPunch = static_cast<BYTE>(lGetOptionDefault(db, 290));
    vCloseOptionDB(db);
    using Check = std::function<void(const setlib::LIBRARYENTRY&)>;
    const Check asSaved = [](const setlib::LIBRARYENTRY& e) {
        EXPECT_EQ(std::u16string(e.szDisplayName), u"Good");
        EXPECT_EQ(std::u16string(e.szComment), u"as saved");
        EXPECT_EQ(e.pSettings->Copies.sCurrent, 3);
        EXPECT_EQ(e.pSettings->pUserLists->pWatermark->wCount, 12);
    };
    const Check namedByFile = [](const setlib::LIBRARYENTRY& e) {
        EXPECT_EQ(std::u16string(e.szDisplayName), u"Case");
        EXPECT_EQ(std::u16string(e.szComment), u"as saved");
    };
    const Check noComment = [](const setlib::LIBRARYENTRY& e) {
        EXPECT_EQ(std::u16string(e.szDisplayName), u"Good");
        EXPECT_EQ(std::u16string(e.szComment), u"");
    };
    struct Case {
        std::string name;
        std::string bytes;
        Check check;
    };
    std::vector<Case> cases = {
        {"the name section missing", WithoutSection(good, "IP_SETTING LIBRARY NAME"), namedByFile},
        {"the name missing", WithoutLine(good, "IP_SETTING LIBRARY NAME", "name"), namedByFile},
        {"the name without its stars", WithValue(good, "IP_SETTING LIBRARY NAME", "name", "Good"), namedByFile},
        {"the comment section missing", WithoutSection(good, "IP_SETTING LIBRARY COMMENT"), noComment},
        {"the comment's line count missing", WithoutLine(good, "IP_SETTING LIBRARY COMMENT", "commentX"),
         noComment},
        {"the destination \"0\"", WithValue(good, kInfo, "DrvMachineDestination", "0"), asSaved},
        {"the settings section missing", WithoutSection(good, "IP_SETTING LIBRARY UIPARAM"),
         [](const setlib::LIBRARYENTRY& e) {
             EXPECT_EQ(std::u16string(e.szDisplayName), u"Good");
             EXPECT_EQ(e.pSettings->Copies.sCurrent, 1);  // the default
             EXPECT_EQ(e.pSettings->pUserLists->pWatermark->wCount, 12);
         }},
        {"the page lists' text missing", WithoutLine(good, "IP_SETTING LIBRARY UIPARAM", "pagenumStr"), asSaved},
        {"a colour section missing", WithoutSection(good, "Photo Data"), asSaved},
        {"the watermark list missing",
         WithoutSection(WithoutSection(WithoutSection(WithoutSection(WithoutSection(WithoutSection(WithoutSection(
             WithoutSection(WithoutSection(WithoutSection(good, "Watermark"), "Watermark String"), "Watermark Font"),
             "Watermark Size"), "Watermark Angle"), "Watermark Style"), "Watermark SelectColor"),
             "Watermark Color(Thickness)"), "Watermark Center(X)"), "Watermark Center(Y)"),
         [](const setlib::LIBRARYENTRY& e) {
             // The list the file does not hold stays as the sheet has it.
             EXPECT_EQ(e.pSettings->Copies.sCurrent, 3);
             EXPECT_EQ(e.pSettings->pUserLists->pWatermark->wCount, 12);
             EXPECT_EQ(std::u16string(e.pSettings->pUserLists->pWatermark->pEntries[0].szText), u"Mine 1");
         }},
        {"a paper type of the list missing", WithoutLine(good, "MEDIATYPELISTDATA", "MEDIATYPEITEMDATA03_MediaType"),
         [&](const setlib::LIBRARYENTRY& e) {
             EXPECT_EQ(e.pSettings->MediaTypeList.Max_Cnt, 2);
             EXPECT_EQ(e.pSettings->MediaTypeList.aRow[3].MediaType, defaultMediaType);
         }},
        {"its last line without its line end", good.substr(0, good.size() - 2), asSaved},
        {"with the UTF-8 byte order mark", "\xEF\xBB\xBF" + good, asSaved},
        {"in UTF-16 with its byte order mark", Utf16(good), asSaved},
        // A file of an earlier version has no end section; one this version
        // wrote and an earlier one wrote again has it, but not last.
        {"of an earlier version", WithoutSection(good, "IP_SETTING LIBRARY END"), asSaved},
        {"written again by an earlier version", EndSectionBefore(good, "MEDIATYPELISTDATA"), asSaved},
        {"of an earlier version, a paper type of the list missing",
         WithoutLine(WithoutSection(good, "IP_SETTING LIBRARY END"), "MEDIATYPELISTDATA",
                     "MEDIATYPEITEMDATA03_MediaType"),
         [&](const setlib::LIBRARYENTRY& e) {
             EXPECT_EQ(e.pSettings->MediaTypeList.Max_Cnt, 2);
             EXPECT_EQ(e.pSettings->MediaTypeList.aRow[3].MediaType, defaultMediaType);
         }},
        // Cut right before the end section: all the settings are there.
        {"cut before its end section", good.substr(0, good.find("[IP_SETTING LIBRARY END]")), asSaved},
    };
    (void)defaultPunch;
    for (const char* key : {"versionnum", "usetversion", "reserved0", "reserved1", "reserved2", "reserved3",
                            "reserved4"})
        cases.push_back({std::string("the driver information's ") + key + " missing", WithoutLine(good, kInfo, key),
                         [key](const setlib::LIBRARYENTRY& e) {
                             EXPECT_EQ(std::u16string(e.szDisplayName), u"Good");
                             EXPECT_EQ(e.dwKind, static_cast<DWORD>(LIB_KIND_USER));
                             if (std::string(key) == "usetversion") EXPECT_EQ(e.id.dwUsetVersion, 0u);
                             for (SHORT v : e.id.asReserved) EXPECT_EQ(v, 0);
                         }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SheetState before = StateOf(pBlock);
        const std::u16string path = Place(c.bytes);
        rx::ui::ScriptedResponder r;
        rx::ui::ScopedResponder scope(r.AsResponder());
        setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock);
        ASSERT_NE(lib, nullptr);
        ASSERT_EQ(lib->dwCount, 1u);
        EXPECT_EQ(r.Count(rx::ui::RequestKind::MessageBox), 0u);
        const setlib::LIBRARYENTRY* e = setlib::pLibraryEntryAt(lib, 0);
        ASSERT_NE(e->pSettings, nullptr);
        c.check(*e);
        EXPECT_TRUE(StateOf(pBlock) == before);
        // Recalled, the sheet takes the file's settings.
        RECALLSCOPE* all = pCreateRecallScope();
        for (BYTE& f : all->abFlag) f = 1;
        EXPECT_TRUE(setlib::bRecallLibraryEntry(lib, 0, pBlock, all));
        bFreeRecallScope(all);
        EXPECT_EQ(pBlock->Copies.sCurrent, e->pSettings->Copies.sCurrent);
        setlib::bFreeSettingsLibrary(lib);
        EXPECT_EQ(rxtest::ReadFile(rx::MapPath(path)), c.bytes);
        EXPECT_EQ(StoredCount(), 1u);
        SetMarks(pBlock, "Mine ");
        pBlock->Copies.sCurrent = 1;
        pBlock->MediaTypeList.Max_Cnt = 0;
    }
}

// A key of the driver information that a file lacks takes its default, and
// the file is then compared with the library by it: a missing system,
// model, language or destination names the difference; a missing version
// asks whether to convert the file, as an earlier version does.
TEST_F(DamagedFiles, MissingIdentityKeysAreComparedByTheirDefaults) {
    const char* kInfo = "IP_SETTING LIBRARY DRIVERINFO";
    auto text = [](UINT id, std::vector<std::u16string> args) {
        std::u16string t = Text(id);
        for (const auto& a : args) t.replace(t.find(u"%s"), 2, a);
        return t;
    };
    LIBRARYIDENTITY id;
    vInitLibraryIdentity(&id);
    struct Case {
        const char* key;
        std::u16string message;
    };
    const Case cases[] = {
        {"system", text(25733, {u"Good", u"", id.szSystem})},
        {"model", text(25732, {u"Good", u"", id.szModel})},
        {"DrvLanguage", text(25735, {u"Good"})},
        {"DrvMachineDestination", text(25735, {u"Good"})},  // reads "error"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const std::u16string path = Place(WithoutLine(good, kInfo, c.key));
        rx::ui::ScriptedResponder r;
        rx::ui::ScopedResponder scope(r.AsResponder());
        setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock);
        ASSERT_NE(lib, nullptr);
        EXPECT_EQ(lib->dwCount, 0u);
        ASSERT_EQ(r.Count(rx::ui::RequestKind::MessageBox), 1u);
        EXPECT_EQ(r.Seen().back().text, c.message);
        setlib::bFreeSettingsLibrary(lib);
    }
    // Without its version the file is converted on Yes: listed, and written
    // back with this version.
    const std::u16string path = Place(WithoutLine(good, kInfo, "version"));
    rx::ui::ScriptedResponder r;
    r.AnswerMessageBox(IDYES);
    rx::ui::ScopedResponder scope(r.AsResponder());
    setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock);
    ASSERT_NE(lib, nullptr);
    ASSERT_EQ(lib->dwCount, 1u);
    ASSERT_EQ(r.Count(rx::ui::RequestKind::MessageBox), 1u);
    EXPECT_EQ(r.Seen().back().text.rfind(text(25734, {u"Good", u"", id.szVersion}), 0), 0u);
    setlib::bFreeSettingsLibrary(lib);
    EXPECT_NE(rxtest::ReadFile(rx::MapPath(path)).find("\r\nversion=02.57.00.00\r\n"), std::string::npos);
}

// A file that cannot be read among others: it alone cannot be recalled,
// named in its message and in the list by its file name; the others keep
// their order in the index and recall as saved, and the file stays as it is.
TEST_F(DamagedFiles, AFileThatCannotBeReadLeavesTheOthers) {
    const std::string bad = WithoutSection(good, "IP_SETTING LIBRARY DRIVERINFO");
    const std::string second = WithValue(good, "IP_SETTING LIBRARY NAME", "name", "*Second*");
    const std::pair<const char16_t*, const std::string*> files[] = {{u"First", &good}, {u"Bad", &bad},
                                                                    {u"Second", &second}};
    LIBRARYINDEX ix{};
    vInitLibraryIdentity(&ix.id);
    for (const auto& [name, bytes] : files) {
        rxtest::WriteFile(rx::MapPath(kDamagedDocs + u"\\" + name + u".qsf"), *bytes);
        LIBRARYSLOT& s = ix.aSlots[ix.dwCount];
        rx::WCopy(s.szFolder, MAX_PATH, kDamagedDocs);
        rx::WCopy(s.szName, LIB_NAME_CCH, name);
        rx::WCopy(s.szExt, LIB_EXT_CCH, u"qsf");
        s.dwKind = LIB_KIND_USER;
        ix.adwTurn[ix.dwCount] = ix.dwCount;
        ++ix.dwCount;
    }
    ASSERT_TRUE(bWriteLibraryIndex(pBlock->szPrinterName, &ix));
    rx::ui::ScriptedResponder r;
    // The message as a person sees it: drawn, every text whole.
    std::vector<rx::ui::FitProblem> problems;
    bool drawn = false;
    rxtest::WriteFile(rxtest::BinDir() + "/library_dialogs/.keep", "");
    r.Then(rx::ui::RequestKind::MessageBox, [&](const rx::ui::Request& q) {
        rx::ui::RenderedImage image;
        drawn = rx::ui::RenderWindow(q.window, image, problems) &&
                rx::ui::WritePng(image, rxtest::BinDir() + "/library_dialogs/message_unreadable.png");
        return rx::ui::Response{IDOK, {}, 0, {}};
    });
    rx::ui::ScopedResponder scope(r.AsResponder());
    setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock);
    ASSERT_NE(lib, nullptr);
    ASSERT_EQ(r.Count(rx::ui::RequestKind::MessageBox), 1u);
    EXPECT_TRUE(drawn);
    EXPECT_TRUE(problems.empty()) << rx::ui::DescribeFitProblems(problems);
    EXPECT_EQ(r.Seen().back().text.rfind(Lead(25770) + kDamagedDocs + u"\\Bad.qsf\"", 0), 0u);
    ASSERT_EQ(lib->dwCount, 3u);
    std::u16string badName = Text(25793);
    badName.replace(badName.find(u"%s"), 2, u"Bad.qsf");
    EXPECT_EQ(std::u16string(setlib::pLibraryEntryAt(lib, 0)->szDisplayName), u"Good");
    EXPECT_EQ(std::u16string(setlib::pLibraryEntryAt(lib, 1)->szDisplayName), badName);
    EXPECT_EQ(std::u16string(setlib::pLibraryEntryAt(lib, 2)->szDisplayName), u"Second");
    RECALLSCOPE* all = pCreateRecallScope();
    for (BYTE& f : all->abFlag) f = 1;
    ASSERT_TRUE(setlib::bRecallLibraryEntry(lib, 2, pBlock, all));
    bFreeRecallScope(all);
    EXPECT_EQ(pBlock->Copies.sCurrent, 3);
    EXPECT_EQ(std::u16string(pBlock->pUserLists->pWatermark->pEntries[11].szText), u"Mark 12");
    setlib::bFreeSettingsLibrary(lib);
    LIBRARYINDEX stored;
    ASSERT_TRUE(bReadLibraryIndex(pBlock->szPrinterName, &stored));
    ASSERT_EQ(stored.dwCount, 3u);
    EXPECT_EQ(std::u16string(stored.aSlots[stored.adwTurn[0]].szName), u"First");
    EXPECT_EQ(std::u16string(stored.aSlots[stored.adwTurn[1]].szName), u"Bad");
    EXPECT_EQ(stored.aSlots[stored.adwTurn[1]].dwDamaged, 1u);
    EXPECT_EQ(std::u16string(stored.aSlots[stored.adwTurn[2]].szName), u"Second");
    EXPECT_EQ(rxtest::ReadFile(rx::MapPath(kDamagedDocs + u"\\Bad.qsf")), bad);
}

}  // namespace

namespace {

// A file whose working copy cannot be made when the library opens (the
// temporary folder unusable: here a file stands where the folder belongs)
// is no damaged file: the copy is needed only to write the file back. The
// library lists it under its name and recalls it, says nothing, and takes a
// file registered meanwhile; once copies can be made again, a change of the
// file (a rename) makes its copy then and is written. The registration is
// never lost.
TEST_F(DamagedFiles, AFileWithoutAWorkingCopyIsListedAndRecalledAsItIs) {
    const std::string temp = rx::TempDirectory();
    ASSERT_EQ(std::system(("rm -rf '" + temp + "' && touch '" + temp + "'").c_str()), 0);
    rx::ui::ScriptedResponder r;
    {
        rx::ui::ScopedResponder scope(r.AsResponder());
        setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock);
        ASSERT_NE(lib, nullptr);
        EXPECT_EQ(r.Count(rx::ui::RequestKind::MessageBox), 0u);
        DWORD good = lib->dwCount;
        for (DWORD i = 0; i < lib->dwCount; ++i) {
            const setlib::LIBRARYENTRY* e = setlib::pLibraryEntryAt(lib, i);
            if (e && std::u16string(e->szBaseName) == u"Good") good = i;
        }
        ASSERT_LT(good, lib->dwCount);
        EXPECT_FALSE(setlib::pLibraryEntryAt(lib, good)->bDamaged);
        EXPECT_EQ(std::u16string(setlib::pLibraryEntryAt(lib, good)->szDisplayName), u"Good");
        RECALLSCOPE* recall = pCreateRecallScope();
        EXPECT_TRUE(setlib::bRecallLibraryEntry(lib, good, pBlock, recall));
        bFreeRecallScope(recall);
        // A file registered meanwhile is taken, without a word.
        rxtest::WriteFile(rx::MapPath(kDamagedDocs + u"\\Other.qsf"),
                          WithValue(this->good, "IP_SETTING LIBRARY NAME", "name", "*Other*"));
        EXPECT_TRUE(setlib::bImportSettingFile(lib, kDamagedDocs.c_str(), u"Other", u"qsf"));
        EXPECT_EQ(r.Count(rx::ui::RequestKind::MessageBox), 0u);
        setlib::bFreeSettingsLibrary(lib);
    }
    ASSERT_EQ(std::system(("rm -f '" + temp + "' && mkdir -p '" + temp + "'").c_str()), 0);
    LIBRARYINDEX stored;
    ASSERT_TRUE(bReadLibraryIndex(pBlock->szPrinterName, &stored));
    bool listed = false;
    for (DWORD i = 0; i < stored.dwCount; ++i)
        listed = listed || std::u16string(stored.aSlots[stored.adwTurn[i]].szName) == u"Good";
    EXPECT_TRUE(listed);
    // Opened while no copy can be made, renamed once copies can be made.
    ASSERT_EQ(std::system(("rm -rf '" + temp + "' && touch '" + temp + "'").c_str()), 0);
    rx::ui::ScriptedResponder quiet;
    rx::ui::ScopedResponder scope(quiet.AsResponder());
    setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock);
    ASSERT_NE(lib, nullptr);
    ASSERT_EQ(std::system(("rm -f '" + temp + "' && mkdir -p '" + temp + "'").c_str()), 0);
    DWORD good = lib->dwCount;
    for (DWORD i = 0; i < lib->dwCount; ++i) {
        const setlib::LIBRARYENTRY* e = setlib::pLibraryEntryAt(lib, i);
        if (e && std::u16string(e->szBaseName) == u"Good") good = i;
    }
    ASSERT_LT(good, lib->dwCount);
    EXPECT_EQ(setlib::pLibraryEntryAt(lib, good)->szWorkingFile[0], 0);
    EXPECT_TRUE(setlib::bRenameLibraryEntry(lib, good, u"Better"));
    EXPECT_EQ(quiet.Count(rx::ui::RequestKind::MessageBox), 0u);
    setlib::bFreeSettingsLibrary(lib);
    const std::string renamed = rxtest::ReadFile(rx::MapPath(kDamagedDocs + u"\\Better.qsf"));
    EXPECT_NE(renamed.find("Better"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(rx::MapPath(kDamagedDocs + u"\\Good.qsf")));
}

}  // namespace

namespace {

// The working copies of the library's files carry their process's mark: the
// ones a killed process left in the temporary folder go when a library is
// opened again, a live process's stay, and the library's own go with it.
TEST_F(DamagedFiles, WorkingCopiesOfAKilledProcessGoWithTheNextLibrary) {
    namespace fs = std::filesystem;
    const std::string temp = rx::TempDirectory();
    fs::create_directories(temp);
    const std::string ended = temp + "/.rxtmp-1.2-qsf1.TMP", live = temp + "/" + rx::OwnedTempPrefix() + "qsfFFFF.TMP";
    rxtest::WriteFile(ended, "[left]\r\n");
    rxtest::WriteFile(live, "[mine]\r\n");
    auto copies = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(temp)) names.push_back(e.path().filename().string());
        return names;
    };
    rx::ui::ScriptedResponder quiet;
    rx::ui::ScopedResponder scope(quiet.AsResponder());
    setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock);
    ASSERT_NE(lib, nullptr);
    EXPECT_FALSE(fs::exists(ended));
    EXPECT_TRUE(fs::exists(live));
    size_t own = 0;
    for (const std::string& n : copies()) {
        EXPECT_EQ(n.rfind(rx::OwnedTempPrefix(), 0), 0u) << n << " is no working copy of this process";
        own += n.rfind(rx::OwnedTempPrefix(), 0) == 0 ? 1 : 0;
    }
    EXPECT_GT(own, 1u);  // the live one and the library's
    setlib::bFreeSettingsLibrary(lib);
    EXPECT_EQ(copies(), std::vector<std::string>{fs::path(live).filename().string()});
}

}  // namespace

namespace {

using rxtest::AsPerson;

// A setting file of the library taken from its place (deleted, moved away,
// its folder gone): the library's opening names it to the person whose
// library it is, with its path, once; the entry keeps its place, listed as
// missing with nothing to recall (a recall says why), and the index keeps
// it, so that the file put back brings the entry back as it was saved, and
// Organize Library can delete it. Another person's library that lists the
// same file is neither told nor changed by that opening; it tells its own
// person when they open it.
TEST_F(DamagedFiles, ARemovedFileIsToldOnceAndKeepsItsPlace) {
    const std::string caseBytes = WithValue(good, "IP_SETTING LIBRARY NAME", "name", "*Case*");
    const std::u16string sets = kDamagedDocs + u"\\Sets";
    auto run = [](const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; };
    struct Case {
        const char* name;
        std::u16string folder;
        std::function<void(const std::string& file)> remove, putBack;
    };
    const Case cases[] = {
        {"deleted", kDamagedDocs, [&](const std::string& f) { run("rm -f '" + f + "'"); },
         [&](const std::string& f) { rxtest::WriteFile(f, caseBytes); }},
        {"moved to another name", kDamagedDocs, [&](const std::string& f) { run("mv '" + f + "' '" + f + ".moved'"); },
         [&](const std::string& f) { run("mv '" + f + ".moved' '" + f + "'"); }},
        {"its folder gone", sets,
         [&](const std::string& f) {
             run("rm -rf '" + std::filesystem::path(f).parent_path().string() + "'");
         },
         [&](const std::string& f) {
             run("mkdir -p '" + std::filesystem::path(f).parent_path().string() + "'");
             rxtest::WriteFile(f, caseBytes);
         }},
    };
    std::u16string listed = Text(25865);
    ASSERT_NE(listed.find(u"%s"), std::u16string::npos) << rx::ToUtf8(listed);
    listed.replace(listed.find(u"%s"), 2, u"Case.qsf");
    const std::unique_ptr<RECALLSCOPE, BOOL (*)(RECALLSCOPE*)> scopeAll(pCreateRecallScope(), bFreeRecallScope);
    RECALLSCOPE* all = scopeAll.get();
    ASSERT_NE(all, nullptr);
    for (BYTE& f : all->abFlag) f = 1;
    // The index (of the person at hand) lists "Case" first, then "Good".
    auto index = [&](const std::u16string& folder) {
        LIBRARYINDEX ix{};
        vInitLibraryIdentity(&ix.id);
        ix.dwCount = 2;
        const std::pair<std::u16string, const char16_t*> files[] = {{folder, u"Case"}, {kDamagedDocs, u"Good"}};
        for (DWORD i = 0; i < 2; ++i) {
            LIBRARYSLOT& s = ix.aSlots[i];
            rx::WCopy(s.szFolder, MAX_PATH, files[i].first);
            rx::WCopy(s.szName, LIB_NAME_CCH, files[i].second);
            rx::WCopy(s.szExt, LIB_EXT_CCH, u"qsf");
            s.dwKind = LIB_KIND_USER;
            ix.adwTurn[i] = i;
        }
        EXPECT_TRUE(bWriteLibraryIndex(pBlock->szPrinterName, &ix));
    };
    // The stored index: the names of its positions and the "Damaged" value of
    // the first.
    auto stored = [&](DWORD* pFirstDamaged) {
        LIBRARYINDEX ix;
        std::vector<std::u16string> names;
        EXPECT_TRUE(bReadLibraryIndex(pBlock->szPrinterName, &ix));
        for (DWORD i = 0; i < ix.dwCount && i < LIB_MAX_ENTRIES; ++i) names.push_back(ix.aSlots[ix.adwTurn[i]].szName);
        if (pFirstDamaged) *pFirstDamaged = ix.dwCount ? ix.aSlots[ix.adwTurn[0]].dwDamaged : 0;
        return names;
    };
    const std::vector<std::u16string> both = {u"Case", u"Good"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string path = c.folder + u"\\Case.qsf";
        const std::string file = rx::MapPath(path);
        run("mkdir -p '" + rx::MapPath(c.folder) + "'");
        rxtest::WriteFile(file, caseBytes);
        index(c.folder);
        {
            AsPerson other("other");
            index(c.folder);
        }
        c.remove(file);
        ASSERT_FALSE(bSettingFileExists(path.c_str()));
        for (int opening = 0; opening < 2; ++opening) {
            SCOPED_TRACE(opening == 0 ? "the first opening" : "the next opening");
            rx::ui::ScriptedResponder r;
            // The message as a person sees it: drawn, every text whole.
            std::vector<rx::ui::FitProblem> problems;
            bool drawn = false;
            rxtest::WriteFile(rxtest::BinDir() + "/library_dialogs/.keep", "");
            if (opening == 0)
                r.Then(rx::ui::RequestKind::MessageBox, [&](const rx::ui::Request& q) {
                    rx::ui::RenderedImage image;
                    drawn = rx::ui::RenderWindow(q.window, image, problems) &&
                            rx::ui::WritePng(image, rxtest::BinDir() + "/library_dialogs/message_missing.png");
                    return rx::ui::Response{IDOK, {}, 0, {}};
                });
            rx::ui::ScopedResponder scope(r.AsResponder());
            setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock);
            ASSERT_NE(lib, nullptr);
            // Told at the first opening only: the file by its path, that it
            // is not there, and that its entry stays until it is back.
            ASSERT_EQ(r.Count(rx::ui::RequestKind::MessageBox), opening == 0 ? 1u : 0u);
            if (opening == 0) {
                EXPECT_TRUE(drawn);
                EXPECT_TRUE(problems.empty()) << rx::ui::DescribeFitProblems(problems);
                const std::u16string text = r.Seen().back().text;
                EXPECT_EQ(text.rfind(Lead(25770) + path + u"\"", 0), 0u) << rx::ToUtf8(text);
                EXPECT_NE(text.find(Text(25866)), std::u16string::npos) << rx::ToUtf8(text);
                EXPECT_NE(text.find(Text(25867).substr(1)), std::u16string::npos) << rx::ToUtf8(text);
            }
            ASSERT_EQ(lib->dwCount, 2u);
            const setlib::LIBRARYENTRY* e = setlib::pLibraryEntryAt(lib, 0);
            EXPECT_TRUE(e->bDamaged);
            EXPECT_EQ(e->pSettings, nullptr);
            EXPECT_EQ(std::u16string(e->szDisplayName), listed);
            EXPECT_EQ(std::u16string(setlib::pLibraryEntryAt(lib, 1)->szDisplayName), u"Good");
            // Nothing to recall: the recall says why.
            const SheetState before = StateOf(pBlock);
            EXPECT_FALSE(setlib::bRecallLibraryEntry(lib, 0, pBlock, all));
            ASSERT_EQ(r.Count(rx::ui::RequestKind::MessageBox), opening == 0 ? 2u : 1u);
            EXPECT_EQ(r.Seen().back().text.rfind(Lead(25770) + path + u"\"", 0), 0u);
            EXPECT_TRUE(StateOf(pBlock) == before);
            setlib::bFreeSettingsLibrary(lib);
            DWORD damaged = 0;
            EXPECT_EQ(stored(&damaged), both);
            EXPECT_EQ(damaged, 2u);
            EXPECT_FALSE(bSettingFileExists(path.c_str()));  // nothing is made in its place
        }
        {
            // The other person's library is as it was until they open it;
            // then they are told, once.
            AsPerson other("other");
            DWORD damaged = 9;
            EXPECT_EQ(stored(&damaged), both);
            EXPECT_EQ(damaged, 0u);
            for (size_t expected : {1u, 0u}) {
                rx::ui::ScriptedResponder r;
                rx::ui::ScopedResponder scope(r.AsResponder());
                setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock);
                ASSERT_NE(lib, nullptr);
                EXPECT_EQ(r.Count(rx::ui::RequestKind::MessageBox), expected);
                if (expected)
                    EXPECT_EQ(r.Seen().back().text.rfind(Lead(25770) + path + u"\"", 0), 0u);
                EXPECT_EQ(lib->dwCount, 2u);
                setlib::bFreeSettingsLibrary(lib);
            }
        }
        // Put back: the entry is back as it was saved, without a word.
        c.putBack(file);
        {
            rx::ui::ScriptedResponder r;
            rx::ui::ScopedResponder scope(r.AsResponder());
            setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock);
            ASSERT_NE(lib, nullptr);
            EXPECT_EQ(r.Count(rx::ui::RequestKind::MessageBox), 0u);
            ASSERT_EQ(lib->dwCount, 2u);
            const setlib::LIBRARYENTRY* e = setlib::pLibraryEntryAt(lib, 0);
            EXPECT_FALSE(e->bDamaged);
            EXPECT_EQ(std::u16string(e->szDisplayName), u"Case");
            ASSERT_TRUE(setlib::bRecallLibraryEntry(lib, 0, pBlock, all));
            EXPECT_EQ(pBlock->Copies.sCurrent, 3);
            pBlock->Copies.sCurrent = 1;
            setlib::bFreeSettingsLibrary(lib);
            DWORD damaged = 9;
            EXPECT_EQ(stored(&damaged), both);
            EXPECT_EQ(damaged, 0u);
        }
        // Taken away again, it is told again; Organize Library deletes its
        // entry, and the library says no more of it.
        c.remove(file);
        {
            rx::ui::ScriptedResponder r;
            rx::ui::ScopedResponder scope(r.AsResponder());
            setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock);
            ASSERT_NE(lib, nullptr);
            EXPECT_EQ(r.Count(rx::ui::RequestKind::MessageBox), 1u);
            ASSERT_EQ(lib->dwCount, 2u);
            EXPECT_TRUE(setlib::bMoveOrDeleteLibraryEntry(lib, 0, LIB_DELETE));
            EXPECT_TRUE(setlib::bWriteLibraryIndex(lib));
            setlib::bFreeSettingsLibrary(lib);
            EXPECT_EQ(stored(nullptr), std::vector<std::u16string>{u"Good"});
        }
        {
            rx::ui::ScriptedResponder r;
            rx::ui::ScopedResponder scope(r.AsResponder());
            setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock);
            ASSERT_NE(lib, nullptr);
            EXPECT_EQ(r.Count(rx::ui::RequestKind::MessageBox), 0u);
            EXPECT_EQ(lib->dwCount, 1u);
            setlib::bFreeSettingsLibrary(lib);
        }
    }
}

// An entry of a file that cannot be read, or is not there any more, goes by
// its file's name and the mark of what is wrong with it. A file's name of
// the longest kind leaves no room for the mark: its end is cut, between
// whole characters (never inside a surrogate pair, never between a letter
// and its accent), with "..." in its place, and the mark stays whole.
TEST_F(DamagedFiles, ALongFileNameIsCutSoThatTheMarkStays) {
    auto repeat = [](std::u16string_view unit) {
        std::u16string s;
        while (s.size() + unit.size() <= LIB_NAME_CCH - 1) s += unit;
        return s;
    };
    const std::u16string names[] = {u"Short", repeat(u"Quarterly-accounts-"), repeat(u"\U00020BB7"),
                                    repeat(u"e\u0301"), repeat(u"\u6771\u4EAC ")};
    struct Kind {
        const char* what;
        WORD fault;
        UINT mark;
    } kinds[] = {{"missing", SETFILE_FAULT_GONE, 25865}, {"cannot be read", SETFILE_FAULT_CUT, 25793}};
    setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock);
    ASSERT_NE(lib, nullptr);
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        const std::u16string mark = Text(k.mark);
        const size_t at = mark.find(u"%s");
        ASSERT_NE(at, std::u16string::npos);
        const std::u16string before = mark.substr(0, at), after = mark.substr(at + 2);
        for (const std::u16string& name : names) {
            SCOPED_TRACE(rx::ToUtf8(name));
            LIBRARYSLOT slot{};
            rx::WCopy(slot.szFolder, MAX_PATH, kDamagedDocs);
            rx::WCopy(slot.szName, LIB_NAME_CCH, name);
            rx::WCopy(slot.szExt, LIB_EXT_CCH, u"qsf");
            slot.dwKind = LIB_KIND_USER;
            SETFILEFAULT fault{};
            vNoteSetFileFault(&fault, k.fault, nullptr, nullptr);
            std::unique_ptr<setlib::LIBRARYENTRY, BOOL (*)(setlib::LIBRARYENTRY*)> e(
                setlib::pCreateDamagedEntry(lib, slot, fault), setlib::bFreeLibraryEntry);
            ASSERT_NE(e, nullptr);
            const std::u16string shown = e->szDisplayName, file = name + u".qsf";
            if (before.size() + file.size() + after.size() < LIB_NAME_CCH) {
                EXPECT_EQ(shown, before + file + after);
                continue;
            }
            // The mark whole at its end, the file's name cut before it.
            ASSERT_GT(shown.size(), before.size() + after.size() + 3) << rx::ToUtf8(shown);
            EXPECT_EQ(shown.rfind(before, 0), 0u) << rx::ToUtf8(shown);
            EXPECT_EQ(shown.substr(shown.size() - after.size() - 3), u"..." + after) << rx::ToUtf8(shown);
            const std::u16string kept = shown.substr(before.size(), shown.size() - before.size() - after.size() - 3);
            EXPECT_EQ(file.rfind(kept, 0), 0u) << rx::ToUtf8(shown);
            // Whole characters: what follows the cut starts one; only as much
            // is cut as the mark needs (a character, or a letter with its
            // accent, may leave one unit free).
            const char16_t next = file[kept.size()];
            EXPECT_FALSE(next >= 0xDC00 && next <= 0xDFFF) << rx::ToUtf8(shown);
            EXPECT_NE(next, u'\u0301') << rx::ToUtf8(shown);
            EXPECT_NE(kept.back(), u' ') << rx::ToUtf8(shown);
            EXPECT_LE(shown.size(), static_cast<size_t>(LIB_NAME_CCH - 1));
            EXPECT_GE(shown.size() + 3, static_cast<size_t>(LIB_NAME_CCH - 1)) << rx::ToUtf8(shown);
        }
    }
    setlib::bFreeSettingsLibrary(lib);
}

}  // namespace
