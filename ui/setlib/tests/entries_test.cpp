#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "rx/paths.h"
#include "rx/profile.h"
#include "rx/uirender.h"
#include "rx/uiresponder.h"
#include "rx/winbase.h"
#include "rx/wstr.h"
#include "pages/form_page.h"
#include "rxtest.h"
#include "setlib/library.h"
#include "settings/devmode.h"
#include "settings/pagelist.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"
#include "settings/usertypes.h"

namespace {

const std::u16string kDocs = u"C:\\Documents and Settings\\user\\My Documents";

class LibraryEntries : public enginefx::EngineFixture {
protected:
    void SetUp() override {
        enginefx::EngineFixture::SetUp();
        std::string cmd = "mkdir -p '" + rx::MapPath(kDocs) + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    setlib::LIBRARYCONTEXT* Open() { return setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock); }
    SHORT Other(WORD item) {
        for (SHORT i = 0; i < OptionCount(item); ++i)
            if (OptionValue(item, static_cast<WORD>(i)) != ItemCurrentValue(item))
                return OptionValue(item, static_cast<WORD>(i));
        return -1;
    }
};

TEST_F(LibraryEntries, SaveWritesTheSectionsAndRecallKeepsTheScope) {
    const SHORT paper = ItemCurrentValue(111);
    const SHORT otherPaper = Other(111);
    ASSERT_GE(otherPaper, 0);
    // Save a block with another paper and a paper-type list of three rows.
    Set(111, otherPaper);
    pBlock->MediaTypeList.Max_Cnt = 3;
    setlib::LIBRARYCONTEXT* lib = Open();
    ASSERT_NE(lib, nullptr);
    const DWORD before = lib->dwCount;
    ASSERT_TRUE(setlib::bAddLibraryEntry(lib, pBlock, kDocs.c_str(), u"Weekly", u"abc\r\ndef"));
    // The same name again replaces the entry at its position.
    ASSERT_TRUE(setlib::bAddLibraryEntry(lib, pBlock, kDocs.c_str(), u"weekly", u"abc\r\ndef"));
    EXPECT_EQ(lib->dwCount, before + 1);
    ASSERT_TRUE(setlib::bWriteLibraryIndex(lib));
    setlib::bFreeSettingsLibrary(lib);

    const std::u16string file = kDocs + u"\\weekly.qsf";
    const std::string text = rxtest::ReadFile(rx::MapExistingPath(file));
    const size_t name = text.find("[IP_SETTING LIBRARY NAME]"), comment = text.find("[IP_SETTING LIBRARY COMMENT]"),
                 info = text.find("[IP_SETTING LIBRARY DRIVERINFO]"), ui = text.find("[IP_SETTING LIBRARY UIPARAM]");
    ASSERT_NE(name, std::string::npos);
    EXPECT_LT(name, comment);
    EXPECT_LT(comment, info);
    EXPECT_LT(info, ui);
    EXPECT_NE(text.find("name=*weekly*"), std::string::npos);
    EXPECT_NE(text.find("commentX=2"), std::string::npos);
    EXPECT_NE(text.find("versionnum=39256064"), std::string::npos);
    EXPECT_EQ(text.find("attributes"), std::string::npos);
    // Python's configparser (no interpolation, case kept) reads the same.
    const std::string script =
        "import configparser,sys\n"
        "c=configparser.ConfigParser(interpolation=None)\n"
        "c.optionxform=str\n"
        "c.read(sys.argv[1],encoding='utf-8-sig')\n"
        "s=c.sections()\n"
        "assert s[:4]==['IP_SETTING LIBRARY NAME','IP_SETTING LIBRARY COMMENT',"
        "'IP_SETTING LIBRARY DRIVERINFO','IP_SETTING LIBRARY UIPARAM'],s\n"
        "assert s[-2:]==['MEDIATYPELISTDATA','IP_SETTING LIBRARY END'],s\n"
        "assert dict(c['IP_SETTING LIBRARY END'])=={'complete':'1'}\n"
        "d=c['IP_SETTING LIBRARY DRIVERINFO']\n"
        "assert d['versionnum']=='39256064' and 'attributes' not in d\n"
        "assert all(d['reserved%d'%i]=='0' for i in range(5))\n"
        "m=c['IP_SETTING LIBRARY COMMENT']\n"
        "assert (m['0'],m['1'],m['commentX'])==('*abc*','*def*','2')\n"
        "assert c['MEDIATYPELISTDATA']['Max_Cnt']=='3'\n";
    const std::string py = rxtest::BinDir() + "/setlib_configparser.py";
    rxtest::WriteFile(py, script);
    EXPECT_EQ(std::system(("python3 '" + py + "' '" + rx::MapExistingPath(file) + "'").c_str()), 0);

    // Back to the first paper and an empty list; recall within the default scope.
    Set(111, paper);
    pBlock->MediaTypeList.Max_Cnt = 0;
    lib = Open();
    ASSERT_NE(lib, nullptr);
    DWORD pos = lib->dwCount;
    for (DWORD i = 0; i < lib->dwCount; ++i)
        if (std::u16string(setlib::pLibraryEntryAt(lib, i)->szDisplayName) == u"weekly") pos = i;
    ASSERT_LT(pos, lib->dwCount);
    EXPECT_EQ(std::u16string(setlib::pLibraryEntryAt(lib, pos)->szComment), u"abc\r\ndef");
    RECALLSCOPE* scope = pCreateRecallScope();
    ASSERT_TRUE(setlib::bRecallLibraryEntry(lib, pos, pBlock, scope));
    EXPECT_EQ(ItemCurrentValue(111), paper);
    EXPECT_EQ(pBlock->MediaTypeList.Max_Cnt, 0);
    // With every flag the paper and the list come back.
    for (BYTE& f : scope->abFlag) f = 1;
    ASSERT_TRUE(setlib::bRecallLibraryEntry(lib, pos, pBlock, scope));
    EXPECT_EQ(ItemCurrentValue(111), otherPaper);
    EXPECT_EQ(pBlock->MediaTypeList.Max_Cnt, 3);
    bFreeRecallScope(scope);

    // Deleting leaves the file on disk.
    ASSERT_TRUE(setlib::bMoveOrDeleteLibraryEntry(lib, pos, LIB_DELETE));
    EXPECT_TRUE(bSettingFileExists(file.c_str()));
    setlib::bFreeSettingsLibrary(lib);
}

TEST_F(LibraryEntries, LockedTargetFailsBeforeAnyEntryChanges) {
    // A folder that fails the write probe (a probe file left behind: root
    // writes even read-only files, so the probe is what stops it here).
    rxtest::WriteFile(rx::MapPath(kDocs + u"\\nisnis24.tmp"), "x");
    setlib::LIBRARYCONTEXT* lib = Open();
    ASSERT_NE(lib, nullptr);
    const DWORD before = lib->dwCount;
    rx::ui::ScriptedResponder r;
    rx::ui::ScopedResponder scope(r.AsResponder());
    EXPECT_FALSE(setlib::bAddLibraryEntry(lib, pBlock, kDocs.c_str(), u"Locked", u""));
    EXPECT_EQ(r.Count(rx::ui::RequestKind::MessageBox), 1u);
    EXPECT_EQ(lib->dwCount, before);
    setlib::bFreeSettingsLibrary(lib);
}

TEST_F(LibraryEntries, RecalledFormPathsAreChecked) {
    rxtest::WriteFile(rxtest::BinDir() + "/library_dialogs/.keep", "");
    FORMLIST* f = pBlock->pUserLists->pForm;
    ASSERT_NE(f, nullptr);
    rx::WCopy(f->szCreateFile, MAX_PATH, u"C:\\forms\\..\\..\\x.ztf");
    rx::WCopy(f->szPrintFile, MAX_PATH, u"C:\\forms\\letter.ztf");
    setlib::LIBRARYCONTEXT* lib = Open();
    ASSERT_NE(lib, nullptr);
    ASSERT_TRUE(setlib::bAddLibraryEntry(lib, pBlock, kDocs.c_str(), u"Forms", u""));
    ASSERT_TRUE(setlib::bWriteLibraryIndex(lib));
    setlib::bFreeSettingsLibrary(lib);
    f->szCreateFile[0] = f->szPrintFile[0] = 0;
    // Each case stands for a file from someone else: the loaded entry's
    // form paths are set as such a file would carry them.

    const struct {
        const char16_t* create;
        const char16_t* print;
        bool createKept, printKept;
    } cases[] = {
        {u"C:\\forms\\a.ztf", u"C:\\forms\\b.ztf", true, true},
        {u"C:\\forms\\..\\..\\x.ztf", u"C:\\forms\\b.txt", false, false},
        {u"forms\\a.ztf", u"\\\\server\\share\\b.ztf", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rx::ToUtf8(c.create));
        lib = Open();
        ASSERT_NE(lib, nullptr);
        DWORD pos = lib->dwCount;
        for (DWORD i = 0; i < lib->dwCount; ++i)
            if (std::u16string(setlib::pLibraryEntryAt(lib, i)->szDisplayName) == u"Forms") pos = i;
        ASSERT_LT(pos, lib->dwCount);
        FORMLIST* ef = setlib::pLibraryEntryAt(lib, pos)->pSettings->pUserLists->pForm;
        rx::WCopy(ef->szCreateFile, MAX_PATH, c.create);
        rx::WCopy(ef->szPrintFile, MAX_PATH, c.print);
        RECALLSCOPE* scope = pCreateRecallScope();
        rx::ui::ScriptedResponder r;
        // The notice as a person sees it: drawn, every text whole.
        std::vector<rx::ui::FitProblem> problems;
        bool drawn = false;
        r.Then(rx::ui::RequestKind::MessageBox, [&](const rx::ui::Request& q) {
            rx::ui::RenderedImage image;
            drawn = rx::ui::RenderWindow(q.window, image, problems) &&
                    rx::ui::WritePng(image, rxtest::BinDir() + "/library_dialogs/notice_formpaths.png");
            return rx::ui::Response{IDOK, {}, 0, {}};
        });
        rx::ui::ScopedResponder sc(r.AsResponder());
        ASSERT_TRUE(setlib::bRecallLibraryEntry(lib, pos, pBlock, scope));
        if (!c.createKept) {
            EXPECT_TRUE(drawn);
            EXPECT_TRUE(problems.empty()) << rx::ui::DescribeFitProblems(problems);
        }
        EXPECT_EQ(std::u16string(f->szCreateFile), c.createKept ? c.create : u"");
        EXPECT_EQ(std::u16string(f->szPrintFile), c.printKept ? c.print : u"");
        EXPECT_EQ(r.Count(rx::ui::RequestKind::MessageBox), c.createKept && c.printKept ? 0u : 1u);
        if (!c.createKept) {
            // The notice, from the string library, names each path left out.
            const rx::ui::Request& q = r.Seen().back();
            EXPECT_EQ(q.title, std::u16string(GetResourceString(21102)));
            const std::u16string head = GetResourceString(25791);
            ASSERT_FALSE(head.empty());
            EXPECT_EQ(q.text, head + c.create + u"\n" + (c.printKept ? u"" : std::u16string(c.print) + u"\n"));
        }
        bFreeRecallScope(scope);
        setlib::bFreeSettingsLibrary(lib);
    }
}

// A setting file's form to make (the path its saver's next job was to make)
// that is there by now is no file the person who recalls it chose to write
// over: it joins the person's form list, no job makes it again, and
// settings that make a form say so (drawn, every text whole). One that is
// not there stays the form to make.
TEST_F(LibraryEntries, ARecalledFormToMakeThatIsThereIsNotWrittenOver) {
    const std::u16string made = kDocs + u"\\alice1.ztf", pending = kDocs + u"\\later.ztf";
    const std::string bytes(48 * 1024, 'f');
    rxtest::WriteFile(rx::MapPath(made), bytes);
    FORMLIST* f = pBlock->pUserLists->pForm;
    ASSERT_NE(f, nullptr);
    setlib::LIBRARYCONTEXT* lib = Open();
    ASSERT_NE(lib, nullptr);
    ASSERT_TRUE(setlib::bAddLibraryEntry(lib, pBlock, kDocs.c_str(), u"Alice", u""));
    ASSERT_TRUE(setlib::bWriteLibraryIndex(lib));
    setlib::bFreeSettingsLibrary(lib);
    const struct {
        const char* what;
        std::u16string create;
        SHORT mode;  // the recalled form mode
        bool there;
    } cases[] = {
        {"there, settings that make a form", made, 2, true},
        {"there, settings without a form", made, 1, true},
        {"not there", pending, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rxpi::bResetFormFileList(pBlock);
        f->szCreateFile[0] = 0;
        lib = Open();
        ASSERT_NE(lib, nullptr);
        DWORD pos = lib->dwCount;
        for (DWORD i = 0; i < lib->dwCount; ++i)
            if (std::u16string(setlib::pLibraryEntryAt(lib, i)->szDisplayName) == u"Alice") pos = i;
        ASSERT_LT(pos, lib->dwCount);
        UIPARAMBLOCK* saved = setlib::pLibraryEntryAt(lib, pos)->pSettings;
        rx::WCopy(saved->pUserLists->pForm->szCreateFile, MAX_PATH, c.create);
        saved->lpOverlay->sCurrent = c.mode;
        RECALLSCOPE* scope = pCreateRecallScope();
        rx::ui::ScriptedResponder r;
        std::vector<rx::ui::FitProblem> problems;
        bool drawn = false;
        r.Then(rx::ui::RequestKind::MessageBox, [&](const rx::ui::Request& q) {
            rx::ui::RenderedImage image;
            drawn = rx::ui::RenderWindow(q.window, image, problems) &&
                    rx::ui::WritePng(image, rxtest::BinDir() + "/library_dialogs/notice_formmade.png");
            return rx::ui::Response{IDOK, {}, 0, {}};
        });
        rx::ui::ScopedResponder sc(r.AsResponder());
        ASSERT_TRUE(setlib::bRecallLibraryEntry(lib, pos, pBlock, scope));
        EXPECT_EQ(pBlock->lpOverlay->sCurrent, c.mode);
        EXPECT_EQ(std::u16string(f->szCreateFile), c.there ? u"" : c.create);
        WCHAR(*files)[260] = rxpi::pGetFormFileEntries(pBlock);
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(std::u16string(files[0]), c.there ? c.create : u"");
        const bool told = c.there && c.mode == 2;
        ASSERT_EQ(r.Count(rx::ui::RequestKind::MessageBox), told ? 1u : 0u);
        if (told) {
            const std::u16string text = r.Seen().back().text;
            std::u16string head = GetResourceString(29570);
            head = head.substr(0, head.find(u"%s"));
            ASSERT_FALSE(head.empty());
            EXPECT_EQ(text, head + c.create);
            EXPECT_TRUE(drawn);
            EXPECT_TRUE(problems.empty()) << rx::ui::DescribeFitProblems(problems);
        }
        EXPECT_EQ(rxtest::ReadFile(rx::MapPath(made)), bytes);
        bFreeRecallScope(scope);
        setlib::bFreeSettingsLibrary(lib);
    }
}

TEST_F(LibraryEntries, TheSaveCopyNamesAndNeutralisesWhatSettingFilesDoNotKeep) {
    ASSERT_NE(pBlock->lpOutputMethod, nullptr);
    ASSERT_NE(pBlock->lpOverlay, nullptr);
    struct Case {
        SHORT method, overlay;
        bool warned;
        std::vector<UINT> texts;
    };
    const Case cases[] = {{1, 1, false, {}}, {3, 1, true, {25721}}, {1, 2, true, {25723}}, {3, 2, true, {25721, 25723}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method * 10 + c.overlay);
        pBlock->lpOutputMethod->sCurrent = c.method;
        pBlock->lpOverlay->sCurrent = c.overlay;
        pBlock->SecMana_Check.sCurrent = 1;
        EXPECT_EQ(setlib::bHasUnsavableSettings(pBlock), c.warned ? TRUE : FALSE);
        rx::ui::ScriptedResponder r;
        rx::ui::ScopedResponder scope(r.AsResponder());
        UIPARAMBLOCK* copy = setlib::pCreateSaveCopy(pBlock, nullptr);
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(r.Count(rx::ui::RequestKind::MessageBox), c.warned ? 1u : 0u);
        if (c.warned) {
            const std::u16string text = r.Seen().back().text;
            for (UINT id : c.texts) EXPECT_NE(text.find(GetResourceString(id)), std::u16string::npos) << id;
        }
        EXPECT_EQ(copy->lpOutputMethod->sCurrent, 1);
        EXPECT_EQ(copy->lpOverlay->sCurrent, 1);
        EXPECT_EQ(copy->SecMana_Check.sCurrent, 0);
        // The sheet's own settings stay as they were.
        EXPECT_EQ(pBlock->lpOutputMethod->sCurrent, c.method);
        const std::u16string work = copy->szWorkingFilePath;
        EXPECT_TRUE(setlib::bDiscardSaveCopy(nullptr, copy));
        EXPECT_FALSE(bSettingFileExists(work.c_str()));
    }
}

TEST_F(LibraryEntries, PresetFixUps) {
    setlib::LIBRARYCONTEXT* lib = Open();
    ASSERT_NE(lib, nullptr);
    ASSERT_NE(pBlock->lpEngine, nullptr);
    ASSERT_NE(pBlock->pUserLists->pInterSheet, nullptr);
    struct Case {
        DWORD kind;
        SHORT prnType;
        SHORT engine, page;  // after the fix-ups
    };
    const SHORT own = pBlock->lpEngine->sCurrent;
    for (const Case c : {Case{LIB_KIND_PRESET, 2, own, 3}, Case{LIB_KIND_DELETABLE_PRESET, 1, own, 2},
                         Case{LIB_KIND_USER, 1, 99, 2}}) {
        setlib::LIBRARYENTRY* e = setlib::pCreateLibraryEntry(lib, kDocs.c_str(), u"p", u"qsf", u"", pBlock);
        ASSERT_NE(e, nullptr);
        e->dwKind = c.kind;
        e->pSettings->lpEngine->sCurrent = 99;
        if (e->pSettings->lpPRNType) e->pSettings->lpPRNType->sCurrent = c.prnType;
        PAGERECORD& page = e->pSettings->pUserLists->pInterSheet->pEntries[0].pPages[0];
        page.sType = 4;
        setlib::vFixPresetEntry(lib, e);
        EXPECT_EQ(e->pSettings->lpEngine->sCurrent, c.engine) << c.kind;
        if (e->pSettings->lpPRNType) {
            EXPECT_EQ(page.sType, c.page) << c.kind;
        }
        setlib::bFreeLibraryEntry(e);
    }
    setlib::bFreeSettingsLibrary(lib);
}

TEST_F(LibraryEntries, PageListsTravelAsPagenumStr) {
    SHORT pages[] = {5, 1, 2, 3};
    ASSERT_TRUE(bSetPageListSlot(&pBlock->pagenumStr, 4, 2, pages));
    setlib::LIBRARYCONTEXT* lib = Open();
    ASSERT_NE(lib, nullptr);
    ASSERT_TRUE(setlib::bAddLibraryEntry(lib, pBlock, kDocs.c_str(), u"Pages", u""));
    ASSERT_TRUE(setlib::bWriteLibraryIndex(lib));
    setlib::bFreeSettingsLibrary(lib);
    const std::string text = rxtest::ReadFile(rx::MapExistingPath(kDocs + u"\\Pages.qsf"));
    const size_t at = text.find("pagenumStr=");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(text[at + 11], '\r');  // not empty
    std::memset(&pBlock->pagenumStr, 0, sizeof pBlock->pagenumStr);
    lib = Open();
    ASSERT_NE(lib, nullptr);
    const setlib::LIBRARYENTRY* found = nullptr;
    for (DWORD i = 0; i < lib->dwCount; ++i)
        if (std::u16string(setlib::pLibraryEntryAt(lib, i)->szDisplayName) == u"Pages") found = setlib::pLibraryEntryAt(lib, i);
    ASSERT_NE(found, nullptr);
    const PAGELIST& l = found->pSettings->pagenumStr;
    ASSERT_EQ(l.abCount[1], 4);
    EXPECT_EQ((std::vector<SHORT>(l.asPages[1], l.asPages[1] + 4)), (std::vector<SHORT>{1, 2, 3, 5}));
    setlib::bFreeSettingsLibrary(lib);
}

// A file's per-page list names reach the loaded settings' table of list
// names (the choices of the list), which a recall of the per-page lists
// takes into the sheet; written back and read again they stay.
TEST_F(LibraryEntries, PageListNamesOfAFileReachTheTableOfNames) {
    ASSERT_NE(pBlock->lpInterSheetList, nullptr);
    INTERSHEETENTRY* lists = pBlock->pUserLists->pInterSheet->pEntries;
    ASSERT_NE(lists, nullptr);
    const int n = std::min<int>(pBlock->lpInterSheetList->sCount, INTERSHEET_ENTRIES);
    ASSERT_GE(n, 3);
    // A plain name, one with a space at each end (stored between stars),
    // one of the longest length, then numbered names.
    std::vector<std::u16string> saved = {u"Chapters", u" Spaced ", u"ABCDEFGHIJKLMNOP"};
    for (int i = 3; i < n; ++i) saved.push_back(u"List " + rx::FromUtf8(std::to_string(i + 1)));
    for (int i = 0; i < n; ++i) rx::WCopy(lists[i].szName, INTERSHEET_NAME_CCH, saved[static_cast<size_t>(i)]);
    setlib::LIBRARYCONTEXT* lib = Open();
    ASSERT_NE(lib, nullptr);
    ASSERT_TRUE(setlib::bAddLibraryEntry(lib, pBlock, kDocs.c_str(), u"Lists", u""));
    ASSERT_TRUE(setlib::bWriteLibraryIndex(lib));
    setlib::bFreeSettingsLibrary(lib);

    // The sheet now has other names in its lists and in its table.
    OPTIONRECORD* table = pOptionRecords(pBlock->lpInterSheetList);
    for (int i = 0; i < n; ++i) {
        rx::WCopy(lists[i].szName, INTERSHEET_NAME_CCH, u"other");
        rx::WCopy(table[i].szName, 64, u"sheet");
    }
    auto tableOf = [&](UIPARAMBLOCK* b) {
        std::vector<std::u16string> t;
        const OPTIONRECORD* r = pOptionRecords(b->lpInterSheetList);
        for (int i = 0; i < n; ++i) t.push_back(r[i].szName);
        return t;
    };
    auto entryNamed = [](setlib::LIBRARYCONTEXT* l, std::u16string_view name) -> DWORD {
        for (DWORD i = 0; i < l->dwCount; ++i)
            if (setlib::pLibraryEntryAt(l, i)->szDisplayName == name) return i;
        return l->dwCount;
    };
    lib = Open();
    ASSERT_NE(lib, nullptr);
    DWORD pos = entryNamed(lib, u"Lists");
    ASSERT_LT(pos, lib->dwCount);
    EXPECT_EQ(tableOf(setlib::pLibraryEntryAt(lib, pos)->pSettings), saved);
    // The default scope recalls the per-page lists: the sheet's table gets
    // the file's names.
    RECALLSCOPE* scope = pCreateRecallScope();
    ASSERT_TRUE(scope->abFlag[3]);
    ASSERT_TRUE(setlib::bRecallLibraryEntry(lib, pos, pBlock, scope));
    bFreeRecallScope(scope);
    EXPECT_EQ(tableOf(pBlock), saved);
    // Written back (a changed comment rewrites the file from the loaded
    // settings) and read again.
    ASSERT_TRUE(setlib::bSetLibraryEntryComment(lib, pos, u"again"));
    ASSERT_TRUE(setlib::bWriteLibraryIndex(lib));
    setlib::bFreeSettingsLibrary(lib);
    for (int i = 0; i < n; ++i) rx::WCopy(table[i].szName, 64, u"sheet");
    lib = Open();
    ASSERT_NE(lib, nullptr);
    pos = entryNamed(lib, u"Lists");
    ASSERT_LT(pos, lib->dwCount);
    EXPECT_EQ(std::u16string(setlib::pLibraryEntryAt(lib, pos)->szComment), u"again");
    EXPECT_EQ(tableOf(setlib::pLibraryEntryAt(lib, pos)->pSettings), saved);
    setlib::bFreeSettingsLibrary(lib);
}

// The zoom is recomputed (an output paper "same as original" gives 100) only
// where the papers call for it: neither paper flag, papers changed; custom
// sizes only, papers changed; original size only or both, never (without
// user papers).
TEST_F(LibraryEntries, ZoomIsRecomputedOnlyWhereThePapersCallForIt) {
    ASSERT_NE(pBlock->lpOutputPaper, nullptr);
    pBlock->lpOutputPaper->sCurrent = 257;
    const SHORT paper = ItemCurrentValue(111);
    const SHORT other = Other(111);
    ASSERT_GE(other, 0);
    ASSERT_FALSE(bIsUserPaperCode(paper));
    ASSERT_FALSE(bIsUserPaperCode(other));
    struct Case {
        bool differ;
        BYTE original, custom;
        bool recomputed;
    };
    const Case cases[] = {{false, 0, 0, false}, {true, 0, 0, true}, {true, 1, 0, false}, {true, 0, 1, true},
                          {true, 1, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.differ << " " << int(c.original) << int(c.custom));
        setlib::LIBRARYCONTEXT* lib = Open();
        ASSERT_NE(lib, nullptr);
        pBlock->Zoom.sCurrent = 37;
        Set(111, c.differ ? other : paper);
        ASSERT_TRUE(setlib::bAddLibraryEntry(lib, pBlock, kDocs.c_str(), u"Zoom", u""));
        DWORD pos = 0;
        while (pos < lib->dwCount && std::u16string(setlib::pLibraryEntryAt(lib, pos)->szBaseName) != u"Zoom") ++pos;
        ASSERT_LT(pos, lib->dwCount);
        Set(111, paper);
        BindItemsToState(pBlock);
        RECALLSCOPE* scope = pCreateRecallScope();
        scope->abFlag[0] = c.original;
        scope->abFlag[1] = c.custom;
        ASSERT_TRUE(setlib::bRecallLibraryEntry(lib, pos, pBlock, scope));
        EXPECT_EQ(pBlock->Zoom.sCurrent, c.recomputed ? 100 : 37);
        bFreeRecallScope(scope);
        setlib::bFreeSettingsLibrary(lib);
    }
}

}  // namespace

namespace {

// The watermark index a DEVMODE made from the block carries, as the sheet's
// OK keeps it.
BYTE KeptWatermark(UIPARAMBLOCK* b, OPTIONDB* db) {
    auto dm = std::make_unique<DRVDEVMODE>();
    if (!bDevmodeFromUiParamBlock(b, dm.get(), db)) return 0xFF;
    return dm->priv.bWatermarkIndex;
}

}  // namespace

// A recalled entry's watermark is the one its file shows selected, also in
// the preferences the sheet's OK keeps when the watermark page was never
// opened: a file saved in the sheet where its watermark was chosen keeps the
// older applied one as its twin, which must not reach the job.
TEST_F(LibraryEntries, TheRecalledWatermarkIsTheOneKept) {
    ASSERT_NE(pBlock->pUserLists, nullptr);
    ASSERT_NE(pBlock->pUserLists->pWatermark, nullptr);
    ASSERT_GE(pBlock->pUserLists->pWatermark->wCount, 6);
    // Chosen in the sheet (entry 2), not applied yet (the applied one is 0),
    // then saved.
    pBlock->bWatermarkCurrent = 2;
    pBlock->bWatermarkFixed = 0;
    setlib::LIBRARYCONTEXT* lib = Open();
    ASSERT_NE(lib, nullptr);
    ASSERT_TRUE(setlib::bAddLibraryEntry(lib, pBlock, kDocs.c_str(), u"Marked", u""));
    ASSERT_TRUE(setlib::bWriteLibraryIndex(lib));
    setlib::bFreeSettingsLibrary(lib);

    struct Case {
        const char* what;
        bool watermarks;  // the recall scope's watermark flag
        BYTE current, kept;
    };
    const Case cases[] = {
        {"the default scope recalls the watermark", true, 2, 2},
        {"a scope without watermarks keeps the sheet's", false, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The person's preferences hold entry 5.
        pBlock->bWatermarkCurrent = 5;
        pBlock->bWatermarkFixed = 5;
        lib = Open();
        ASSERT_NE(lib, nullptr);
        DWORD pos = lib->dwCount;
        for (DWORD i = 0; i < lib->dwCount; ++i)
            if (std::u16string(setlib::pLibraryEntryAt(lib, i)->szDisplayName) == u"Marked") pos = i;
        ASSERT_LT(pos, lib->dwCount);
        RECALLSCOPE* scope = pCreateRecallScope();
        ASSERT_TRUE(bSetRecallScopeFlag(scope, 2, c.watermarks ? 1 : 0));
        ASSERT_TRUE(setlib::bRecallLibraryEntry(lib, pos, pBlock, scope));
        bFreeRecallScope(scope);
        setlib::bFreeSettingsLibrary(lib);
        EXPECT_EQ(pBlock->bWatermarkCurrent, c.current);
        EXPECT_EQ(KeptWatermark(pBlock, pdb), c.kept);
    }
}
