// The settings-library menu through the dialog layer, on a test page that
// measures and draws the owner-drawn items, and the recall of an entry.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/library.h"
#include "engine_fixture.h"
#include "rx/paths.h"
#include "rx/prsht.h"
#include "rx/profile.h"
#include "rx/uiresponder.h"
#include "rx/winreg.h"
#include "rx/winuser.h"
#include "rx/wstr.h"
#include "settings/regpath.h"
#include "settings/setfile.h"

namespace {

// Builds a settings library in the registry and on disk, opens its popup menu from a button on a
// test page, and checks which commands the menu offers and which values a chosen entry brings
// back. Nothing is shown to a user: a scripted responder receives each menu request, so a test can
// record the items and decide how the menu closes. The page procedure and the tests share two
// counters, which a test sets to zero before it relies on them. MakeLibrary reads and changes the
// block, so it can run only after SetUp.
constexpr WORD kButton = 170;
int g_measured = 0;
int g_changed = 0;

// Stands in for a property page. It gives owner-drawn menu items a size and counts the requests,
// which lets a test prove that the measuring went through the page.
LRESULT CALLBACK PageProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_MEASUREITEM) {
        auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
        mi->itemWidth = 120;
        mi->itemHeight = 16;
        ++g_measured;
        return TRUE;
    }
    if (m == WM_DRAWITEM)
        return TRUE;
    if (m == PSM_CHANGED) {
        ++g_changed;
        // An answer unlike TRUE or FALSE, so DialogHelpers can tell that this result came back
        // through NotifySheetChanged.
        return 7;
    }
    return DefWindowProcW(h, m, w, l);
}

// Each test gets a fresh page with one child button, on top of the block that the engine fixture
// supplies.
class LibraryMenu : public enginefx::EngineFixture {
protected:
    void SetUp() override
    {
        enginefx::EngineFixture::SetUp();
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = PageProc;
        wc.lpszClassName = u"RxLibraryPage";
        // The result is not checked: when an earlier test in the same process has registered the
        // class, this call fails and CreateWindowExW uses the existing class.
        RegisterClassExW(&wc);
        page = CreateWindowExW(0, u"RxLibraryPage", u"page", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                               nullptr, nullptr, nullptr);
        ASSERT_NE(page, nullptr);
        // For a child window the menu argument carries the control id, which is how the library
        // code finds the button from the page and kButton.
        button = CreateWindowExW(0, u"BUTTON", u"library", WS_CHILD | WS_VISIBLE, 10, 10, 80, 24, page,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(kButton)), nullptr, nullptr);
        ASSERT_NE(button, nullptr);
        std::filesystem::create_directories(rx::MapPath(std::u16string(u"C:\\WINDOWS\\Temp\\lib")));
    }
    void TearDown() override
    {
        // Destroying the page also destroys its child button, so the button needs no call of its
        // own.
        DestroyWindow(page);
        enginefx::EngineFixture::TearDown();
    }
    // n setting files, shown in reverse slot order; the file shown first
    // holds original size 9.
    void MakeLibrary(int n)
    {
        WCHAR key[512] = {};
        ASSERT_TRUE(bBuildPrinterUserKey(key, pUiBlockPrinterKeyName(pBlock), u"IP_UIPROFILE", u"Locate Info", 512));
        HKEY h = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
                  ERROR_SUCCESS);
        const DWORD count = static_cast<DWORD>(n);
        RegSetValueExW(h, u"Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), 4);
        HKEY turn = nullptr;
        RegCreateKeyExW(h, u"Turn", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &turn, nullptr);
        // The setting files are written from the live block, so the size is changed for the write
        // and must be put back after the loop.
        const SHORT original = pBlock->lpMediaSize->sCurrent;
        for (int slot = 0; slot < n; ++slot) {
            const std::u16string name = u"set" + Num(slot);
            const std::u16string path = u"C:\\WINDOWS\\Temp\\lib\\" + name + u".qsf";
            // Only the last slot gets size 9. As the order is reversed, that slot is shown at
            // position 0, and a recall of position 0 can be recognised by the 9.
            pBlock->lpMediaSize->sCurrent = slot == n - 1 ? 9 : original;
            ASSERT_TRUE(bWriteSettingFile(pBlock, path.c_str()));
            // The name is stored between asterisks, while the menu shows it without them: "*Entry
            // 24*" appears as "Entry 24".
            WritePrivateProfileStringW(u"IP_SETTING LIBRARY NAME", u"name", (u"*Entry " + Num(slot) + u"*").c_str(),
                                       path.c_str());
            HKEY info = nullptr;
            // Slot numbers in the key name have at least two digits: slot 3 gives "File Info 03",
            // slot 24 gives "File Info 24".
            const std::u16string slotKey = u"File Info " + std::u16string(slot < 10 ? u"0" : u"") + Num(slot);
            RegCreateKeyExW(h, slotKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &info, nullptr);
            const std::u16string folder = u"C:\\WINDOWS\\Temp\\lib";
            RegSetValueExW(info, u"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                           static_cast<DWORD>(folder.size() * 2 + 2));
            // The name goes in without its .qsf extension. The byte count includes the terminator:
            // "set0" has 4 characters and takes 4 * 2 + 2 = 10 bytes.
            RegSetValueExW(info, u"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                           static_cast<DWORD>(name.size() * 2 + 2));
            const DWORD kind = 1;
            RegSetValueExW(info, u"File Type", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&kind), 4);
            RegCloseKey(info);
            // With 25 files the value "0" holds 24 and the value "24" holds 0, so the first
            // position shows the last slot.
            const DWORD shownSlot = static_cast<DWORD>(n - 1 - slot);
            RegSetValueExW(turn, Num(slot).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&shownSlot), 4);
        }
        pBlock->lpMediaSize->sCurrent = original;
        RegCloseKey(turn);
        RegCloseKey(h);
    }
    // Widening char by char is enough here because a decimal number has only ASCII characters.
    static std::u16string Num(int v)
    {
        const std::string s = std::to_string(v);
        return std::u16string(s.begin(), s.end());
    }
    HWND page = nullptr;
    HWND button = nullptr;
};

TEST_F(LibraryMenu, FullLibraryOffersSaveAsFullAndCounter)
{
    MakeLibrary(25);
    std::vector<rx::ui::MenuItemInfo> items;
    std::u16string counter, first;
    rx::ui::ScriptedResponder r;
    // Copies the items and the two texts out of the request, since the checks run after the menu
    // has gone.
    r.Then(rx::ui::RequestKind::PopupMenu, [&](const rx::ui::Request& q) {
        items = q.menu;
        // The item texts live as long as the menu is shown.
        for (const auto& it : q.menu) {
            if (it.id == 2581)
                counter = reinterpret_cast<LPCWSTR>(it.itemData);
            if (it.id == 2600)
                first = reinterpret_cast<LPCWSTR>(it.itemData);
        }
        return rx::ui::Response{0, {}, 0, {}};
    });
    rx::ui::ScopedResponder scope(r.AsResponder());
    g_measured = 0;
    ASSERT_TRUE(bShowLibraryMenu(page, pBlock, kButton));
    std::vector<UINT> ids;
    for (const auto& it : items)
        ids.push_back(it.id);
    // Six items precede the entries and two follow them: 6 + 25 + 2 = 33. The entries therefore
    // take indexes 6 to 30, with ids 2600 to 2624.
    ASSERT_EQ(ids.size(), 33u);
    EXPECT_EQ(ids[0], 2580u);
    EXPECT_EQ(ids[1], 2586u);  // full: save as 2586
    EXPECT_EQ(ids[6], 2600u);
    EXPECT_EQ(ids[30], 2624u);
    EXPECT_EQ(ids[32], 2585u);
    EXPECT_TRUE(items[0].flags & MF_GRAYED);
    EXPECT_TRUE(items[5].flags & MF_GRAYED);
    EXPECT_EQ(counter, std::u16string(GetResourceString(26303)) + u"  [25/25]");
    EXPECT_GT(g_measured, 0);
    // The entry shown first is slot 24.
    EXPECT_EQ(first, u"Entry 24");
}

TEST_F(LibraryMenu, CommandsRecallTheirPosition)
{
    MakeLibrary(3);
    pBlock->p177.sCurrent = 1;  // recall the original size
    // Both commands stand for position 0: the ids from 2625 repeat the positions that start at
    // 2600.
    for (WORD command : {2600, 2625}) {
        // Reset in each round, so that the 9 must come from this recall and not from the one
        // before.
        pBlock->lpMediaSize->sCurrent = 1;
        EXPECT_TRUE(bIsLibraryMenuCommand(command));
        ASSERT_TRUE(bRecallLibraryEntryFromMenu(page, pBlock, command)) << command;
        EXPECT_EQ(pBlock->lpMediaSize->sCurrent, 9) << command;  // position 0 holds size 9
    }
    // Without the original-size part nothing of that part is recalled.
    pBlock->p177.sCurrent = 0;
    pBlock->lpMediaSize->sCurrent = 1;
    ASSERT_TRUE(bRecallLibraryEntryFromMenu(page, pBlock, 2600));
    EXPECT_EQ(pBlock->lpMediaSize->sCurrent, 1);
    EXPECT_FALSE(bRecallLibraryEntryFromMenu(page, pBlock, 2603));  // no entry there
    // 2599 lies just below the first entry command, and 2650 is 25 above 2625, past the second run
    // of positions.
    EXPECT_FALSE(bIsLibraryMenuCommand(2650));
    EXPECT_FALSE(bIsLibraryMenuCommand(2599));

    // A library of three offers "save" (2582) and three entries.
    std::vector<UINT> ids;
    rx::ui::ScriptedResponder r;
    r.Then(rx::ui::RequestKind::PopupMenu, [&](const rx::ui::Request& q) {
        for (const auto& it : q.menu)
            ids.push_back(it.id);
        return rx::ui::Response{0, {}, 0, {}};
    });
    rx::ui::ScopedResponder scope(r.AsResponder());
    ASSERT_TRUE(bShowLibraryMenu(page, pBlock, kButton));
    // Three entries give 6 + 3 + 2 = 11 items. Unlike the full library, this one has 2582 in
    // second place, where the other has 2586.
    EXPECT_EQ(ids, (std::vector<UINT>{2580, 2582, 2583, 2584, 0, 2581, 2600, 2601, 2602, 0, 2585}));
}

TEST_F(LibraryMenu, RestrictedHostNeverRecallsCustomSizes)
{
    BYTE scope[7] = {};
    pBlock->p178.sCurrent = 1;
    vGetRecallScope(scope, pBlock);
    EXPECT_EQ(scope[1], 1);
    // p178 is still 1 here, so the flag can drop to 0 only because of the restricted host.
    pBlock->dwRestrictedHost = 1;
    vGetRecallScope(scope, pBlock);
    EXPECT_EQ(scope[1], 0);
    EXPECT_FALSE(bCanRecallCustomSizes(pBlock));
    // The scope's order: 177, 178, 180, 179, 183, 181, 182.
    pBlock->dwRestrictedHost = 0;
    // The values alternate so that a swapped pair shows up. p177 to p183 hold 1 0 1 0 1 0 1; read
    // in the scope's order they give 1, 0, 0 (p180), 1 (p179), 1 (p183), 1 (p181), 0 (p182).
    const SHORT values[7] = {1, 0, 1, 0, 1, 0, 1};
    SCALARITEM* params[7] = {&pBlock->p177, &pBlock->p178, &pBlock->p179, &pBlock->p180,
                             &pBlock->p181, &pBlock->p182, &pBlock->p183};
    for (int i = 0; i < 7; ++i)
        params[i]->sCurrent = values[i];
    vGetRecallScope(scope, pBlock);
    EXPECT_EQ(std::vector<BYTE>(scope, scope + 7), (std::vector<BYTE>{1, 0, 0, 1, 1, 1, 0}));
    // A null scope must be accepted; the check is that the call returns.
    vGetRecallScope(nullptr, pBlock);
    RECALLSCOPE* s = pCreateRecallScope();
    ASSERT_NE(s, nullptr);
    // A new scope does not start from the block's values: flags 0 and 4 are off and the other five
    // are on.
    EXPECT_EQ(std::vector<BYTE>(s->abFlag, s->abFlag + 7), (std::vector<BYTE>{0, 1, 1, 1, 0, 1, 1}));
    bFreeRecallScope(s);
}

// The click on the button that closes the menu does not open it again;
// the next click does.
TEST_F(LibraryMenu, ClosingClickDoesNotReopen)
{
    MakeLibrary(1);
    RECT rc = {};
    GetWindowRect(button, &rc);
    // The centre of the button in screen coordinates, as GetWindowRect reports them.
    const POINT over = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    rx::ui::ScriptedResponder r;
    // One answer is queued for each of the two menus expected to open. The suppressed call in
    // between must not use one up.
    for (int i = 0; i < 2; ++i)
        r.Then(rx::ui::RequestKind::PopupMenu, [&](const rx::ui::Request&) {
            return rx::ui::Response{0, {}, 0, over};  // dismissed by a click on the button
        });
    rx::ui::ScopedResponder scope(r.AsResponder());
    ASSERT_TRUE(bShowLibraryMenu(page, pBlock, kButton));
    // That click activates the page first.
    vTrackLibraryMenuClick(WM_MOUSEACTIVATE, static_cast<LONG>(MAKELONG(HTCLIENT, WM_LBUTTONDOWN)));
    // The call returns FALSE without a menu request, so the count stays at 1. The suppression is
    // used up by this one call, and the next call opens the menu.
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

TEST_F(LibraryMenu, DialogHelpers)
{
    // A child window stands for the page; its parent for the sheet.
    HWND child = CreateChildWindow(u"STATIC", u"", WS_CHILD | WS_VISIBLE, 0, 40, 100, 50, page, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    g_changed = 0;
    // The message goes to the parent of the window passed in. That parent is the test page, whose
    // answer of 7 is returned.
    EXPECT_EQ(NotifySheetChanged(child), 7);
    EXPECT_EQ(g_changed, 1);

    HWND over = CreateButtonOverItem(page, kButton, 900);
    ASSERT_NE(over, nullptr);
    RECT a = {}, b = {};
    GetWindowRect(button, &a);
    GetWindowRect(over, &b);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.top, b.top);
    EXPECT_EQ(a.right, b.right);
    EXPECT_EQ(a.bottom, b.bottom);
    EXPECT_EQ(GetDlgCtrlID(over), 900);
    // The mask checks that these style bits are set and leaves the others open.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(over, GWL_STYLE)) & 0x50010080u, 0x50010080u);
    HWND line = CreateStaticOverItem(page, kButton);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(GetDlgCtrlID(line), 0xFFFF);
    // There is no control 4242 on the page, so there is no rectangle to copy and no window is
    // made.
    EXPECT_EQ(CreateStaticOverItem(page, 4242), nullptr);
    RECT r = a;
    vScreenToClientRect(page, &r);
    // The rectangle started in screen coordinates; converted, its corner is the 10, 10 at which
    // SetUp placed the button.
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 10);
    // The length of the button's text, "library".
    EXPECT_EQ(SendItemMessage(page, kButton, WM_GETTEXTLENGTH, 0, 0), 7);

    // The paper source's position among the allowed options, by caption.
    OPTIONRECORD* rec = pOptionRecords(pBlock->lpMediaSource);
    // Every option is allowed and carries its display text, because the position is looked up by
    // caption. With none left out, the list position equals the record index.
    for (SHORT i = 0; i < pBlock->lpMediaSource->sCount; ++i) {
        rec[i].sState = 1;
        rx::WCopy(rec[i].szName, 64, GetItemValueText(120, rec[i].sValue));
    }
    pBlock->lpMediaSource->sCurrent = 258;
    EXPECT_EQ(GetCurrentTrayListIndex(pBlock), IndexOf(120, 258));
    // State 4 takes the current source out of the allowed options; its caption is then not found
    // and the index falls back to 0.
    rec[IndexOf(120, 258)].sState = 4;
    EXPECT_EQ(GetCurrentTrayListIndex(pBlock), 0);
}

}  // namespace
