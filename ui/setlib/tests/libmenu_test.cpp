#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "previews_fixture.h"
#include "rx/paths.h"
#include "rx/uiresponder.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "setlib/libmenu.h"
#include "setlib/library.h"
#include "settings/paramvalues.h"
#include "settings/setfile.h"
#include "settings/uiblock.h"
#include "sheet/sheet.h"

namespace {

uint32_t Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

TEST(LibraryMenuItems, Measure) {
    MEASUREITEMSTRUCT m{ODT_MENU, 0, 2600, 0, 0, reinterpret_cast<ULONG_PTR>(u"")};
    ASSERT_TRUE(MeasureLibraryMenuItem(nullptr, &m));
    EXPECT_EQ(m.itemWidth, 24u);
    EXPECT_EQ(m.itemHeight, 20u);
    m.itemID = 2590;  // not the library's
    EXPECT_FALSE(MeasureLibraryMenuItem(nullptr, &m));
}

TEST(LibraryMenuItems, HighlightOnlyForSelectedCommandAndEntryItems) {
    const struct {
        UINT id;
        UINT state;
        bool highlight;
    } cases[] = {{2600, ODS_SELECTED, true}, {2582, ODS_SELECTED, true}, {2580, ODS_SELECTED, false},
                 {2581, ODS_SELECTED, false}, {2600, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        previewsfx::Canvas canvas(120, 20);
        DRAWITEMSTRUCT d{ODT_MENU, 0, c.id, ODA_DRAWENTIRE, c.state, nullptr, canvas.dc(), RECT{0, 0, 120, 20},
                         reinterpret_cast<ULONG_PTR>(u"")};
        ASSERT_TRUE(DrawLibraryMenuItem(&d));
        const int highlight = canvas.Count(Rgb(GetSysColor(COLOR_HIGHLIGHT)), 30, 0, 120, 20);
        if (c.highlight) EXPECT_EQ(highlight, 90 * 20);
        else EXPECT_EQ(highlight, 0);
    }
}

TEST(LibraryMenuItems, FullMessageNamesTwentyFive) {
    rx::ui::ScriptedResponder r;
    rx::ui::ScopedResponder scope(r.AsResponder());
    ShowLibraryFullMessage(nullptr);
    ASSERT_EQ(r.Count(rx::ui::RequestKind::MessageBox), 1u);
    EXPECT_NE(r.Seen().back().text.find(u"25"), std::u16string::npos);
}

// The menu over the library of the fixture's printer, on a test page that
// measures and draws the owner-drawn items like the pages do.

constexpr WORD kButton = 170;
const std::u16string kDocs = u"C:\\Documents and Settings\\user\\My Documents";
int g_measured = 0;

LRESULT CALLBACK PageProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_MEASUREITEM) {
        ++g_measured;
        return MeasureLibraryMenuItem(h, reinterpret_cast<MEASUREITEMSTRUCT*>(l));
    }
    if (m == WM_DRAWITEM) return DrawLibraryMenuItem(reinterpret_cast<DRAWITEMSTRUCT*>(l));
    return DefWindowProcW(h, m, w, l);
}

class LibraryMenu : public enginefx::EngineFixture {
protected:
    void SetUp() override {
        enginefx::EngineFixture::SetUp();
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = PageProc;
        wc.lpszClassName = u"RxLibraryPage";
        RegisterClassExW(&wc);
        page = CreateWindowExW(0, u"RxLibraryPage", u"page", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                               nullptr, nullptr, nullptr);
        ASSERT_NE(page, nullptr);
        button = CreateWindowExW(0, u"BUTTON", u"library", WS_CHILD | WS_VISIBLE, 10, 10, 80, 24, page,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(kButton)), nullptr, nullptr);
        ASSERT_NE(button, nullptr);
        ASSERT_EQ(std::system(("mkdir -p '" + rx::MapPath(kDocs) + "'").c_str()), 0);
    }
    void TearDown() override {
        DestroyWindow(page);
        enginefx::EngineFixture::TearDown();
    }
    // Saves user entries until the library holds n; the entry "nine" holds
    // original size 9. Answers the positions of the entries, by name.
    std::vector<std::u16string> MakeLibrary(DWORD n) {
        std::vector<std::u16string> names;
        setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock);
        EXPECT_NE(lib, nullptr);
        if (!lib) return names;
        const SHORT original = pBlock->lpMediaSize->sCurrent;
        for (int i = 0; lib->dwCount < n; ++i) {
            const std::u16string name = i == 0 ? u"nine" : u"set" + rx::FromUtf8(std::to_string(i));
            pBlock->lpMediaSize->sCurrent = i == 0 ? 9 : original;
            EXPECT_TRUE(setlib::bAddLibraryEntry(lib, pBlock, kDocs.c_str(), name.c_str(), u""));
        }
        pBlock->lpMediaSize->sCurrent = original;
        EXPECT_TRUE(setlib::bWriteLibraryIndex(lib));
        for (DWORD i = 0; i < lib->dwCount; ++i) names.push_back(setlib::pLibraryEntryAt(lib, i)->szDisplayName);
        setlib::bFreeSettingsLibrary(lib);
        return names;
    }
    static WORD CommandOf(const std::vector<std::u16string>& names, const std::u16string& name) {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return static_cast<WORD>(2625 + i);  // a user entry
        return 0;
    }
    HWND page = nullptr;
    HWND button = nullptr;
};

TEST_F(LibraryMenu, FullLibraryOffersSaveAsFullAndCounter) {
    const std::vector<std::u16string> names = MakeLibrary(25);
    ASSERT_EQ(names.size(), 25u);
    std::vector<rx::ui::MenuItemInfo> items;
    std::u16string counter, last;
    rx::ui::ScriptedResponder r;
    r.Then(rx::ui::RequestKind::PopupMenu, [&](const rx::ui::Request& q) {
        items = q.menu;
        // The item texts live as long as the menu is shown.
        for (const auto& it : q.menu) {
            if (it.id == 2581) counter = reinterpret_cast<LPCWSTR>(it.itemData);
            if (it.id == 2649) last = reinterpret_cast<LPCWSTR>(it.itemData);
        }
        return rx::ui::Response{0, {}, 0, {}};
    });
    rx::ui::ScopedResponder scope(r.AsResponder());
    g_measured = 0;
    ASSERT_TRUE(bShowLibraryMenu(page, pBlock, kButton));
    ASSERT_EQ(items.size(), 33u);
    EXPECT_EQ(items[0].id, 2580u);
    EXPECT_EQ(items[1].id, 2586u);  // full: save shows the full message
    EXPECT_EQ(items[32].id, 2585u);
    EXPECT_TRUE(items[0].flags & MF_GRAYED);
    EXPECT_TRUE(items[5].flags & MF_GRAYED);
    LPCWSTR head = GetResourceString(26303);
    EXPECT_EQ(counter, std::u16string(head ? head : u"") + u"  [25/25]");
    EXPECT_GT(g_measured, 0);
    EXPECT_EQ(last, names[24]);
}

TEST_F(LibraryMenu, CommandsRecallTheirPosition) {
    const std::vector<std::u16string> names = MakeLibrary(3);
    const WORD nine = CommandOf(names, u"nine");
    ASSERT_NE(nine, 0);
    pBlock->p177.sCurrent = 1;  // recall the original size
    pBlock->lpMediaSize->sCurrent = 1;
    EXPECT_TRUE(bIsLibraryMenuCommand(nine));
    ASSERT_TRUE(bRecallLibraryEntryFromMenu(page, pBlock, nine));
    EXPECT_EQ(pBlock->lpMediaSize->sCurrent, 9);
    // Without the original-size part nothing of that part is recalled.
    pBlock->p177.sCurrent = 0;
    pBlock->lpMediaSize->sCurrent = 1;
    ASSERT_TRUE(bRecallLibraryEntryFromMenu(page, pBlock, nine));
    EXPECT_EQ(pBlock->lpMediaSize->sCurrent, 1);
    EXPECT_FALSE(bRecallLibraryEntryFromMenu(page, pBlock, 2628));  // no entry there
    EXPECT_FALSE(bIsLibraryMenuCommand(2650));
    EXPECT_FALSE(bIsLibraryMenuCommand(2599));

    // A library of three offers "save" (2582) and three entries.
    std::vector<UINT> ids;
    rx::ui::ScriptedResponder r;
    r.Then(rx::ui::RequestKind::PopupMenu, [&](const rx::ui::Request& q) {
        for (const auto& it : q.menu) ids.push_back(it.id);
        return rx::ui::Response{0, {}, 0, {}};
    });
    rx::ui::ScopedResponder scope(r.AsResponder());
    ASSERT_TRUE(bShowLibraryMenu(page, pBlock, kButton));
    ASSERT_EQ(ids.size(), 11u);
    EXPECT_EQ(std::vector<UINT>(ids.begin(), ids.begin() + 6), (std::vector<UINT>{2580, 2582, 2583, 2584, 0, 2581}));
    EXPECT_EQ(ids[6 + (nine - 2625)], nine);
    EXPECT_EQ(std::vector<UINT>(ids.end() - 2, ids.end()), (std::vector<UINT>{0, 2585}));
}

// A file that is no longer a setting file is named when the menu opens; the
// menu lists it under its file name, not to be recalled, beside the other
// entries, and the file itself stays as it is.
TEST_F(LibraryMenu, AnUnreadableFileIsNamedWhenTheMenuOpens) {
    const std::vector<std::u16string> names = MakeLibrary(2);
    ASSERT_EQ(names.size(), 2u);
    const std::u16string broken = kDocs + u"\\" + names[1] + u".qsf";
    std::string bytes;
    for (uint32_t x = 7, i = 0; i < 3000; ++i) {
        x = x * 1103515245u + 12345u;
        bytes += static_cast<char>(x >> 16);
    }
    rxtest::WriteFile(rx::MapExistingPath(broken), bytes);
    std::vector<rx::ui::MenuItemInfo> entries;
    rx::ui::ScriptedResponder r;
    r.Then(rx::ui::RequestKind::PopupMenu, [&](const rx::ui::Request& q) {
        for (const auto& it : q.menu)
            if (it.id >= 2600 && it.id <= 2649) entries.push_back(it);
        return rx::ui::Response{0, {}, 0, {}};
    });
    rx::ui::ScopedResponder scope(r.AsResponder());
    ASSERT_TRUE(bShowLibraryMenu(page, pBlock, kButton));
    ASSERT_EQ(r.Count(rx::ui::RequestKind::MessageBox), 1u);
    for (const auto& q : r.Seen())
        if (q.kind == rx::ui::RequestKind::MessageBox) {
            EXPECT_NE(q.text.find(broken), std::u16string::npos) << rx::ToUtf8(q.text);
            EXPECT_NE(q.text.find(GetResourceString(25772)), std::u16string::npos) << rx::ToUtf8(q.text);
        }
    // The file keeps its place, listed under its file name and not offered
    // for a recall; the other entry is offered.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].flags & MF_GRAYED, 0u);
    EXPECT_NE(entries[1].flags & MF_GRAYED, 0u);
    std::u16string listed = GetResourceString(25793);
    listed.replace(listed.find(u"%s"), 2, names[1] + u".qsf");
    EXPECT_EQ(entries[1].text, listed);
    EXPECT_EQ(rxtest::ReadFile(rx::MapExistingPath(broken)), bytes);
}

TEST_F(LibraryMenu, RestrictedHostNeverRecallsCustomSizes) {
    BYTE scope[7] = {};
    pBlock->p178.sCurrent = 1;
    vGetRecallScope(scope, pBlock);
    EXPECT_EQ(scope[1], 1);
    pBlock->dwRestrictedHost = 1;
    vGetRecallScope(scope, pBlock);
    EXPECT_EQ(scope[1], 0);
    EXPECT_FALSE(bCanRecallCustomSizes(pBlock));
    // A printer whose data cannot be written (no handle to write with).
    pBlock->dwRestrictedHost = 0;
    EXPECT_TRUE(bCanRecallCustomSizes(pBlock));
    HANDLE printer = pBlock->hPrinter;
    pBlock->hPrinter = nullptr;
    vGetRecallScope(scope, pBlock);
    EXPECT_EQ(scope[1], 0);
    pBlock->hPrinter = printer;
    // The scope's order: 177, 178, 180, 179, 183, 181, 182.
    const SHORT values[7] = {1, 0, 1, 0, 1, 0, 1};
    SCALARITEM* params[7] = {&pBlock->p177, &pBlock->p178, &pBlock->p179, &pBlock->p180,
                             &pBlock->p181, &pBlock->p182, &pBlock->p183};
    for (int i = 0; i < 7; ++i) params[i]->sCurrent = values[i];
    vGetRecallScope(scope, pBlock);
    EXPECT_EQ(std::vector<BYTE>(scope, scope + 7), (std::vector<BYTE>{1, 0, 0, 1, 1, 1, 0}));
    vGetRecallScope(nullptr, pBlock);
    RECALLSCOPE* s = pCreateRecallScope();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::vector<BYTE>(s->abFlag, s->abFlag + 7), (std::vector<BYTE>{0, 1, 1, 1, 0, 1, 1}));
    EXPECT_FALSE(bSetRecallScopeFlag(s, 7, 1));
    bFreeRecallScope(s);
}

// The click on the button that closes the menu does not open it again;
// the next click does.
TEST_F(LibraryMenu, ClosingClickDoesNotReopen) {
    MakeLibrary(1);
    RECT rc = {};
    GetWindowRect(button, &rc);
    const POINT over = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    rx::ui::ScriptedResponder r;
    for (int i = 0; i < 2; ++i)
        r.Then(rx::ui::RequestKind::PopupMenu, [&](const rx::ui::Request&) {
            return rx::ui::Response{0, {}, 0, over};  // dismissed by a click on the button
        });
    rx::ui::ScopedResponder scope(r.AsResponder());
    ASSERT_TRUE(bShowLibraryMenu(page, pBlock, kButton));
    // That click activates the page first.
    vTrackLibraryMenuClick(WM_MOUSEACTIVATE, static_cast<LONG>(MAKELONG(HTCLIENT, WM_LBUTTONDOWN)));
    EXPECT_FALSE(bShowLibraryMenu(page, pBlock, kButton));
    EXPECT_EQ(r.Count(rx::ui::RequestKind::PopupMenu), 1u);
    EXPECT_TRUE(bShowLibraryMenu(page, pBlock, kButton));
    EXPECT_EQ(r.Count(rx::ui::RequestKind::PopupMenu), 2u);
    // Another message after a menu closed over the button does not suppress.
    vTrackLibraryMenuClick(WM_MOUSEMOVE, 0);
    r.Then(rx::ui::RequestKind::PopupMenu, [&](const rx::ui::Request&) { return rx::ui::Response{}; });
    EXPECT_TRUE(bShowLibraryMenu(page, pBlock, kButton));
    EXPECT_EQ(r.Count(rx::ui::RequestKind::PopupMenu), 3u);
}

// Every setting of a block: the current value (or the field) of each
// parameter, named by its setting-file key where it has one, and the
// block's settings as a setting file holds them, line by line (the user
// lists with every entry).
std::map<std::string, std::string> SettingsOf(UIPARAMBLOCK* b, const std::u16string& file) {
    std::map<std::string, std::string> out;
    for (SHORT r = 0; r < b->cParams; ++r) {
        const UIPARAMENTRY& e = b->pParams[r];
        void* p = nullptr;
        DWORD cb = 0;
        WORD kind = 0;
        if (!bGetParamField(b, r, PSLOT_CURRENT, &p, &cb, &kind) || p == nullptr) continue;
        std::string name = "parameter " + std::to_string(e.wParamId);
        if (e.sSetFileEntry >= 0 && b->pSetFileEntries[e.sSetFileEntry].szKey[0] != 0)
            name += " " + rx::ToUtf8(b->pSetFileEntries[e.sSetFileEntry].szKey);
        std::string value;
        for (DWORD i = 0; i < cb; ++i) value += std::to_string(static_cast<const BYTE*>(p)[i]) + " ";
        out[name] = value;
    }
    EXPECT_TRUE(bWriteSettingFile(b, file.c_str()));
    std::string section;
    std::istringstream text(rxtest::ReadFile(rx::MapPath(file)));
    for (std::string line; std::getline(text, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') section = line;
        else if (const size_t eq = line.find('='); eq != std::string::npos)
            out["file " + section + " " + line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

// The names of the settings whose values differ.
std::vector<std::string> Changed(const std::map<std::string, std::string>& a,
                                 const std::map<std::string, std::string>& b) {
    std::vector<std::string> out;
    for (const auto& [name, value] : a)
        if (auto it = b.find(name); it == b.end() || it->second != value) out.push_back(name);
    for (const auto& [name, value] : b)
        if (!a.count(name)) out.push_back(name);
    return out;
}

// The preset the build writes: a first opening of the library shows it as
// its one entry, offered in the menu's first range; recalled from there on
// a document sheet of the defaults, it changes none of its settings.
TEST_F(LibraryMenu, ThePresetOfTheBuildIsTheFirstOpeningsOneEntry) {
    rxtest::InstallDeliverable("RUVA620.qsf");
    rxpi::vPrepareUiState(pBlock, rxpi::kDocumentSheet);
    setlib::LIBRARYCONTEXT* lib = setlib::pOpenSettingsLibraryRewrite(nullptr, pBlock);
    ASSERT_NE(lib, nullptr);
    ASSERT_EQ(lib->dwCount, 1u);
    const setlib::LIBRARYENTRY* e = setlib::pLibraryEntryAt(lib, 0);
    EXPECT_EQ(e->dwKind, static_cast<DWORD>(LIB_KIND_PRESET));
    EXPECT_EQ(std::u16string(e->szDisplayName), std::u16string(GetResourceString(25792)));
    EXPECT_EQ(std::u16string(e->szDisplayName), u"Standard");
    setlib::bFreeSettingsLibrary(lib);
    std::vector<UINT> ids;
    rx::ui::ScriptedResponder r;
    r.Then(rx::ui::RequestKind::PopupMenu, [&](const rx::ui::Request& q) {
        for (const auto& it : q.menu) ids.push_back(it.id);
        return rx::ui::Response{0, {}, 0, {}};
    });
    rx::ui::ScopedResponder scope(r.AsResponder());
    ASSERT_TRUE(bShowLibraryMenu(page, pBlock, kButton));
    EXPECT_EQ(ids, (std::vector<UINT>{2580, 2582, 2583, 2584, 0, 2581, 2600, 0, 2585}));
    const auto before = SettingsOf(pBlock, kDocs + u"\\before.qsf");
    ASSERT_GT(before.size(), 400u);
    EXPECT_EQ(before.at("file [IP_SETTING LIBRARY UIPARAM] lpOutputPaper"), "257");  // same as the original size
    EXPECT_TRUE(bRecallLibraryEntryFromMenu(page, pBlock, 2600));
    // The booklet and layout choices of this fixture's block are not those
    // of a printer's sheet (the product's sheet, page by page: e2e tests).
    std::vector<std::string> changed = Changed(before, SettingsOf(pBlock, kDocs + u"\\after.qsf"));
    std::erase_if(changed, [](const std::string& n) {
        return n.ends_with(" lpBooklet") || n.ends_with(" lpLayout_Select");
    });
    EXPECT_EQ(changed, std::vector<std::string>{});
}

}  // namespace
