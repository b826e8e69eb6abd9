// Page 200 hosted alone with its dialogs: the per-page list view through a
// person's actions, the working list and its slots, the list name dialog,
// the chapter pages and the tab paper dialog.
#include <cstring>
#include <functional>
#include <string>

#include "engine/engine.h"
#include "entry/entry.h"
#include "page_host.h"
#include "rx/uirender.h"
#include "pages/cover_page.h"
#include "pages/pagecalc.h"
#include "settings/features.h"
#include "settings/pagelist.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"

namespace {

using pagefx::PageHost;

// Kept at namespace scope so the items outlive ChapterTemplate(), which hands them out through the
// template it returns. A new call refills the vector, so use one result at a time.
std::vector<rx::ui::DialogItem> g_items;

// Template 200 with the chapter check box and edit it lacks.
rx::ui::DialogTemplate ChapterTemplate()
{
    // The shipped items come as a pointer and a count written to n. They are copied because the
    // two controls have to be appended, and the vector must be complete before t.items is set from
    // it.
    int n = 0;
    const rx::ui::DialogItem* items = rxpi::pCoverTemplateItems(&n);
    g_items.assign(items, items + n);
    g_items.push_back({u"BUTTON", u"chapters", 314, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 460, 10, 50, 10});
    g_items.push_back({u"EDIT", nullptr, 315, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 460, 24, 80, 12});
    rx::ui::DialogTemplate t = rxpi::CoverTemplate();
    // Widened to make room for the added controls: the edit starts at 460 and is 80 wide, so it
    // ends at 540.
    t.cx = 560;
    t.items = g_items;
    return t;
}

// Fixture that plays the person at the dialogs. A test plans a dialog by template id: act holds
// what is done inside it, answers the button that then closes it. The responder set in SetUp
// carries this out and logs each request, and the test afterwards checks pBlock, the list view 249
// or the log. Plans stay in force until a test overwrites them.
class CoverPage : public PageHost {
protected:
    // The base SetUp runs first because the feature test and the rest of this method already read
    // pBlock. The list settings are written before vLoadCurrentPageList so that the working list
    // is loaded for list 1.
    void SetUp() override
    {
        PageHost::SetUp();
        rxpi::vRegisterPageDefTemplates(pagefx::kModule);
        // The order of the tests matters: pUserLists is checked for null before pInterSheet is
        // read through it. Tests may therefore use both without checking again.
        if (lGetFeatureSwitch(2) == 0 || pBlock->pUserLists == nullptr || pBlock->pUserLists->pInterSheet == nullptr)
            GTEST_SKIP() << "no per-page lists in this model";
        // Switches the per-page lists on and picks list 1. List numbers count from 1 while slots
        // count from 0, so list 1 is pEntries[0]. The option list may be missing, hence the null
        // check before it is kept in step.
        pBlock->InterSheet_Check.sCurrent = 1;
        pBlock->InterSheetListData_nCurrent = 1;
        if (pBlock->lpInterSheetList != nullptr)
            pBlock->lpInterSheetList->sCurrent = 1;
        vLoadCurrentPageList(nullptr, pBlock);
        // A person at the dialogs: what `act` does for a template, then its planned button.
        responder.reset();
        // The earlier responder is reset before this one is built. A plain assignment would
        // construct the new one first and destroy the old one afterwards, so their scopes would
        // overlap in the wrong order.
        responder = std::make_unique<rx::ui::ScopedResponder>([this](const rx::ui::Request& q) {
            // Logged before it is answered, so beeps and boxes raised while act runs come after
            // their dialog in the log.
            requests.push_back(q);
            if (q.kind == rx::ui::RequestKind::Dialog && !q.propertySheet) {
                auto a = act.find(q.templateId);
                // The action runs in round 0 alone. When a refused OK brings the dialog round
                // again, the text is not typed a second time.
                if (a != act.end() && q.round == 0)
                    a->second(q.window);
                // A dialog without a planned answer is cancelled, so a test that forgets to plan
                // one does not change settings through OK.
                auto it = answers.find(q.templateId);
                rx::ui::Response r;
                r.answer = rx::ui::ClickDlgItem(q.window, it != answers.end() ? it->second : IDCANCEL) ? 1 : 0;
                if (q.round > 0)   // a refused OK: leave with Cancel
                    r.answer = rx::ui::ClickDlgItem(q.window, IDCANCEL) ? 1 : 0;
                return r;
            }
            // Zero means no planned answer, and the message box then falls through to
            // DefaultResponse.
            if (q.kind == rx::ui::RequestKind::MessageBox && boxAnswer != 0) {
                rx::ui::Response r;
                r.answer = boxAnswer;
                return r;
            }
            return rx::ui::DefaultResponse(q);
        });
    }
    HWND OpenCover() { return Open(rxpi::CoverTemplate(), rxpi::CoverPageProc); }
    // Counts the document row too, so the result is the number of entries plus one: 2 after a
    // single Add.
    int Rows() { return static_cast<int>(SendMessageW(Item(249), LVM_GETITEMCOUNT, 0, 0)); }
    // The search starts before the first row because of the -1 and returns the first selected row,
    // or -1 when none is selected.
    int Selected() { return static_cast<int>(SendMessageW(Item(249), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)); }
    // Adds an entry through dialog 2400 with the page text.
    void Add(const std::u16string& pages)
    {
        // The text is captured by value because the action stays in act after Add returns. A later
        // opening of dialog 2400 would type the same pages again unless the test replaces the
        // action.
        act[2400] = [pages](HWND dlg) { rx::ui::ReplaceText(GetDlgItem(dlg, 2403), pages); };
        answers[2400] = IDOK;
        // Button 250 starts a new entry. Posted messages are pumped afterwards so that the list
        // view has settled before the caller looks at rows or selection.
        rx::ui::ClickDlgItem(page, 250);
        rx::ui::PumpMessages();
    }
    // Takes an entry index, not a row: entry 0 is shown in row 1.
    std::u16string Pages(int i) { return pBlock->InterSheetListData_Entries[i].szPage; }
    bool Boxed(UINT id)
    {
        // Looks in the whole log for a message box containing the resource string, so clear
        // requests first if earlier boxes must not count. A missing or empty string gives false;
        // without that test, find would match an empty string in any text.
        LPCWSTR t = GetResourceString(id);
        const std::u16string want = t != nullptr ? t : u"";
        for (const auto& q : requests)
            if (q.kind == rx::ui::RequestKind::MessageBox && !want.empty() && q.text.find(want) != std::u16string::npos)
                return true;
        return false;
    }

    // Actions by template id, run with the dialog's window once it is open and before its button
    // is clicked.
    std::map<WORD, std::function<void(HWND)>> act;
    // Button id given to message boxes, such as IDYES or IDNO; 0 leaves them to the default
    // response.
    INT_PTR boxAnswer = 0;
};

TEST_F(CoverPage, AddNormalisesThePagesAndShowsARow)
{
    ASSERT_NE(OpenCover(), nullptr);
    EXPECT_EQ(Rows(), 1);   // row 0: the document
    Add(u"6-10,2,4");
    // The count is asserted first because entry 0 means something only once the entry has been
    // taken.
    ASSERT_EQ(pBlock->InterSheetListData_PageListNum, 1);
    EXPECT_EQ(Pages(0), u"2,4,6-10");
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(Selected(), 1);
}

TEST_F(CoverPage, TheSameOrOverlappingPagesOfTheGroupAreRefusedAtOk)
{
    // Page 4 lies inside 3-5. The first OK is refused, the next round cancels, and the count stays
    // at 1.
    ASSERT_NE(OpenCover(), nullptr);
    Add(u"3-5");
    Add(u"4");   // same print type: refused, the dialog is left with Cancel
    EXPECT_EQ(pBlock->InterSheetListData_PageListNum, 1);
}

TEST_F(CoverPage, AThirtyFirstEntryIsRefused)
{
    ASSERT_NE(OpenCover(), nullptr);
    // Fills the list directly with the pages 1 to 30 instead of going through the dialog thirty
    // times. The copy writes no terminator, so it relies on szPage holding zeros already.
    for (int i = 0; i < 30; ++i) {
        PAGERECORD& e = pBlock->InterSheetListData_Entries[i];
        const std::u16string t = pagefx::U16(i + 1);
        std::memcpy(e.szPage, t.data(), t.size() * sizeof(WCHAR));
    }
    pBlock->InterSheetListData_PageListNum = 30;
    requests.clear();
    // Page 99 is not among 1 to 30, so the refusal comes from the full list and not from
    // overlapping pages.
    Add(u"99");
    EXPECT_EQ(pBlock->InterSheetListData_PageListNum, 30);
    EXPECT_TRUE(Boxed(28585));
    // No dialog at all: the limit is checked before 2400 opens, and the action planned by Add does
    // not run.
    EXPECT_EQ(Count(rx::ui::RequestKind::Dialog), 0);
}

TEST_F(CoverPage, DeletingTheLastRowSelectsTheNewLastRow)
{
    ASSERT_NE(OpenCover(), nullptr);
    Add(u"1");
    Add(u"2");
    Add(u"3");
    ASSERT_EQ(pBlock->InterSheetListData_PageListNum, 3);
    // Row 3 is entry 2, the last. Once it is deleted row 3 no longer exists, and the selection has
    // to move to row 2.
    ASSERT_TRUE(rx::ui::ClickListViewItem(Item(249), 3));
    rx::ui::ClickDlgItem(page, 252);
    EXPECT_EQ(pBlock->InterSheetListData_PageListNum, 2);
    EXPECT_EQ(Selected(), 2);
    ASSERT_TRUE(rx::ui::ClickListViewItem(Item(249), 1));
    // The Delete key must do what button 252 does. Removing row 1 takes out page 1 and moves page
    // 2 down to index 0.
    rx::ui::PressKey(Item(249), VK_DELETE);
    EXPECT_EQ(pBlock->InterSheetListData_PageListNum, 1);
    EXPECT_EQ(Pages(0), u"2");
}

TEST_F(CoverPage, RowZeroNeverStaysSelected)
{
    ASSERT_NE(OpenCover(), nullptr);
    Add(u"1");
    rx::ui::ClickListViewItem(Item(249), 0);
    // Lets any posted correction of the selection take effect before it is read.
    rx::ui::PumpMessages();
    EXPECT_NE(Selected(), 0);
}

TEST_F(CoverPage, MovingBeepsAtTheEndsAndSwapsOtherwise)
{
    ASSERT_NE(OpenCover(), nullptr);
    Add(u"1");
    Add(u"2");
    ASSERT_TRUE(rx::ui::ClickListViewItem(Item(249), 1));
    requests.clear();
    // Direction 1 is up and 2 is down. Row 1 holds the first entry, so moving it up would go past
    // the document row's border and gives a beep instead.
    rxpi::vMovePageEntry(page, pBlock, 1);
    EXPECT_EQ(Count(rx::ui::RequestKind::Beep), 1);
    rxpi::vMovePageEntry(page, pBlock, 2);
    EXPECT_EQ(Pages(0), u"2");
    EXPECT_EQ(Pages(1), u"1");
    // The selection follows the moved entry from row 1 to row 2.
    EXPECT_EQ(Selected(), 2);
}

TEST_F(CoverPage, AColumnClickSortsOnlyWithTwoEntries)
{
    ASSERT_NE(OpenCover(), nullptr);
    Add(u"9");
    // With one entry this click must not count as a sort. If it switched the direction, the first
    // click with two entries would sort descending and leave 9 in front.
    ASSERT_TRUE(rx::ui::ClickListViewColumn(Item(249), 0));
    Add(u"1");
    // A new entry is appended, not sorted in: the list is 9, 1 here, then 1, 9 after one click and
    // 9, 1 after the next.
    ASSERT_EQ(Pages(0), u"9");
    ASSERT_TRUE(rx::ui::ClickListViewColumn(Item(249), 0));
    EXPECT_EQ(Pages(0), u"1");   // first click: ascending
    ASSERT_TRUE(rx::ui::ClickListViewColumn(Item(249), 0));
    EXPECT_EQ(Pages(0), u"9");   // second: descending
}

TEST_F(CoverPage, LeavingThePageStoresTheWorkingListInItsSlot)
{
    ASSERT_NE(OpenCover(), nullptr);
    Add(u"7");
    // Taken by reference so the same slot can be read before and after leaving. Add changes the
    // working list alone; the slot is written on PSN_KILLACTIVE.
    INTERSHEETENTRY& slot = pBlock->pUserLists->pInterSheet->pEntries[0];
    EXPECT_EQ(slot.sPageCount, 0);
    Notify(PSN_KILLACTIVE);
    // A result of 0 lets the property sheet leave the page; a nonzero one keeps it there.
    EXPECT_EQ(Result(), 0);
    EXPECT_EQ(slot.sPageCount, 1);
    EXPECT_EQ(std::u16string(slot.pPages[0].szPage), u"7");
}

TEST_F(CoverPage, WithTheShippedTemplateAStoredChapterListSurvivesLeaving)
{
    // The shipped template has neither check box 314 nor edit 315. Leaving the page must not take
    // the absent edit for an empty one, which would clear the two pages stored in slot 2 or switch
    // the check off.
    SHORT pages[2] = {3, 8};
    bSetPageListSlot(&pBlock->pagenumStr, 2, 2, pages);
    pBlock->Chapter_Check.sCurrent = 1;
    ASSERT_NE(OpenCover(), nullptr);
    Notify(PSN_KILLACTIVE);
    EXPECT_EQ(Result(), 0);
    int n = 0;
    SHORT out[30] = {};
    bGetPageListSlot(&pBlock->pagenumStr, 2, &n, out);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(pBlock->Chapter_Check.sCurrent, 1);
}

TEST_F(CoverPage, ChapterPagesAreCheckedWhereTheEditExists)
{
    ASSERT_NE(Open(ChapterTemplate(), rxpi::CoverPageProc), nullptr);
    struct Case { const char16_t* text; LONG_PTR stays; };
    // The first text repeats page 3, the second covers 31 pages where the list buffer below holds
    // 30. Both keep the page open. The text 5,1 is accepted.
    for (Case c : {Case{u"3,1,3", TRUE}, Case{u"1-31", TRUE}, Case{u"5,1", 0}}) {
        SetWindowTextW(Item(315), c.text);
        Notify(PSN_KILLACTIVE);
        EXPECT_EQ(Result(), c.stays) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    }
    int n = 0;
    SHORT out[30] = {};
    bGetPageListSlot(&pBlock->pagenumStr, 2, &n, out);
    ASSERT_EQ(n, 2);
    // The pages are stored in ascending order, so 5,1 comes back with 1 in front.
    EXPECT_EQ(out[0], 1);
    // The check on without pages: told, and the check goes off.
    SetWindowTextW(Item(315), u"");
    pBlock->Chapter_Check.sCurrent = 1;
    requests.clear();
    Notify(PSN_KILLACTIVE);
    EXPECT_EQ(Result(), 1);
    EXPECT_TRUE(Boxed(29002));
    EXPECT_EQ(pBlock->Chapter_Check.sCurrent, 0);
}

TEST_F(CoverPage, TheListNameDialogRefusesAnotherListsName)
{
    ASSERT_NE(OpenCover(), nullptr);
    OPTIONLIST* l = pBlock->lpInterSheetList;
    ASSERT_NE(l, nullptr);
    // Records 0 and 1 are both read below, the second supplying the name that is already taken.
    ASSERT_GE(l->sCount, 2);
    // Copied into strings, because the dialog writes to these records while the names are still
    // needed for comparison.
    const std::u16string own = pOptionRecords(l)[0].szName, other = pOptionRecords(l)[1].szName;
    answers[2440] = IDOK;
    act[2440] = [other](HWND dlg) { rx::ui::ReplaceText(GetDlgItem(dlg, 2443), other); };
    requests.clear();
    rx::ui::ClickDlgItem(page, 248);
    EXPECT_TRUE(Boxed(28548));
    EXPECT_EQ(std::u16string(pOptionRecords(l)[0].szName), own);
    // Its own name passes without a word.
    act[2440] = [own](HWND dlg) { rx::ui::ReplaceText(GetDlgItem(dlg, 2443), own); };
    requests.clear();
    rx::ui::ClickDlgItem(page, 248);
    EXPECT_EQ(Count(rx::ui::RequestKind::MessageBox), 0);
    EXPECT_EQ(std::u16string(pOptionRecords(l)[0].szName), own);
    act[2440] = [](HWND dlg) { rx::ui::ReplaceText(GetDlgItem(dlg, 2443), u"Mine"); };
    rx::ui::ClickDlgItem(page, 248);
    EXPECT_EQ(std::u16string(pOptionRecords(l)[0].szName), u"Mine");
    // An accepted name goes to two places, the option record shown in the combo and the stored
    // slot, and they must agree.
    EXPECT_EQ(std::u16string(pBlock->pUserLists->pInterSheet->pEntries[0].szName), u"Mine");
}

TEST_F(CoverPage, CancelInTheListNameDialogRestoresTheMixplexCheck)
{
    ASSERT_NE(OpenCover(), nullptr);
    pBlock->InterSheetListData_Mixplex = 0;
    // Changes the check behind the dialog's back while the list's own Mixplex value stays 0.
    // Cancel has to bring the check back to the list's value.
    act[2440] = [this](HWND) { pBlock->Mixplex_Check.sCurrent = 1; };
    answers[2440] = IDCANCEL;
    rx::ui::ClickDlgItem(page, 248);
    EXPECT_EQ(pBlock->Mixplex_Check.sCurrent, 0);
}

TEST_F(CoverPage, TheTabPaperDialogOpensWithOneTab)
{
    ASSERT_NE(OpenCover(), nullptr);
    if (pBlock->lpTabIndexNum == nullptr)
        GTEST_SKIP() << "no tab count";
    pBlock->lpTabIndexNum->sCurrent = 1;
    answers[2720] = IDCANCEL;
    // IDCANCEL as the return value shows that the dialog did open and was closed by its button.
    EXPECT_EQ(rxpi::iRunSubDialog(page, 2720, reinterpret_cast<LPARAM>(pBlock)), IDCANCEL);
}

TEST_F(CoverPage, TheTabFontDialogFallsBackAndCancelRestores)
{
    ASSERT_NE(OpenCover(), nullptr);
    std::memset(pBlock->TabTextFontName, 0, sizeof pBlock->TabTextFontName);
    // The name is exactly 16 characters long and is copied without a terminator; the memset before
    // it supplies the zero.
    std::char_traits<char16_t>::copy(pBlock->TabTextFontName, u"Zzz No Such Face", 16);
    const SHORT size = pBlock->TabTextFontSize.sCurrent;
    std::u16string seen;
    LRESULT faces = 0;
    act[2450] = [&seen, &faces, this](HWND dlg) {
        // Read while the dialog is open, so it is the face the dialog settled on after not finding
        // the stored name.
        seen = pBlock->TabTextFontName;
        faces = SendDlgItemMessageW(dlg, 2458, CB_GETCOUNT, 0, 0);
        // A person picks another face and size, then cancels.
        const LRESULT sel = SendDlgItemMessageW(dlg, 2458, CB_GETCURSEL, 0, 0);
        // Picks entry 1 if entry 0 is selected and entry 0 otherwise, so the choice differs from
        // the current one whenever there are two faces.
        rx::ui::SelectComboItem(GetDlgItem(dlg, 2458), sel == 0 ? 1 : 0);
        rx::ui::ReplaceText(GetDlgItem(dlg, 2462), u"5");
    };
    answers[2450] = IDCANCEL;
    rxpi::iRunSubDialog(page, 2450, reinterpret_cast<LPARAM>(pBlock));
    // Also proves that the action ran, since faces starts at 0.
    ASSERT_GT(faces, 0);
    EXPECT_NE(seen, u"Zzz No Such Face");   // the face of a family that exists
    // Cancel puts back what the dialog showed when it opened.
    EXPECT_EQ(std::u16string(pBlock->TabTextFontName), seen);
    EXPECT_EQ(pBlock->TabTextFontSize.sCurrent, size);
}

}  // namespace

namespace {

// ---- drawing ----

// Whether the rectangle holds a pixel of the colour.
bool Holds(const rx::ui::RenderedImage& img, RECT r, COLORREF c)
{
    // Right and bottom are exclusive, as usual for a RECT, so an empty rectangle gives false.
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (img.At(x, y) == c)
                return true;
    return false;
}

TEST_F(CoverPage, TheListDrawsIconsAndAConflictingRowGrey)
{
    ASSERT_NE(OpenCover(), nullptr);
    Add(u"1");
    Add(u"2");
    // Marks the second entry as conflicting directly in the data, then refills the list so that
    // row 2 is drawn from the new state.
    pBlock->InterSheetListData_Entries[1].wStat = 4;
    vFillPageSettingsList(page, pBlock);
    HIMAGELIST icons = reinterpret_cast<HIMAGELIST>(SendMessageW(Item(249), LVM_GETIMAGELIST, LVSIL_SMALL, 0));
    ASSERT_NE(icons, nullptr);
    EXPECT_EQ(ImageList_GetImageCount(icons), 15);
    rx::ui::RenderedImage img;
    ASSERT_TRUE(rx::ui::RenderWindow(page, img));
    const std::string dir = ::testing::TempDir();
    EXPECT_TRUE(rx::ui::WritePng(img, dir + "/page200.png"));
    // Rows in page coordinates.
    HWND lv = Item(249);
    RECT lvr{}, page_r{};
    GetWindowRect(lv, &lvr);
    GetWindowRect(page, &page_r);
    // Turns a row into image coordinates, whose origin is the page's window corner. With the
    // list's client area at screen x 110 and the page at 100, a row starting at 2 starts at 12 in
    // the image. The right edge is that of the client area, as the columns may reach further.
    auto rowRect = [&](int row) {
        RECT r{};
        // LVM_GETITEMRECT reads the wanted part of the row from r.left before it overwrites the
        // rectangle with the result.
        r.left = LVIR_BOUNDS;
        SendMessageW(lv, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
        RECT client{};
        GetClientRect(lv, &client);
        POINT o{0, 0};
        ClientToScreen(lv, &o);
        return RECT{o.x - page_r.left + r.left, o.y - page_r.top + r.top, o.x - page_r.left + client.right,
                    o.y - page_r.top + r.bottom};
    };
    const COLORREF grey = GetSysColor(COLOR_GRAYTEXT), black = GetSysColor(COLOR_WINDOWTEXT);
    EXPECT_TRUE(Holds(img, rowRect(2), grey));
    EXPECT_FALSE(Holds(img, rowRect(2), black) && !Holds(img, rowRect(2), grey));
    // The entry icons are drawn in their first 20 pixels (the sheet's black frame).
    RECT icon = rowRect(1);
    icon.right = icon.left + 20;
    EXPECT_TRUE(Holds(img, icon, RGB(0, 0, 0)));
}

TEST_F(CoverPage, EveryDialogOfThePageDraws)
{
    ASSERT_NE(OpenCover(), nullptr);
    Add(u"1");
    const std::string dir = ::testing::TempDir();
    std::map<WORD, bool> drawn;
    for (WORD id : {2400, 2440, 3354, 3360, 2720, 2450}) {
        act[id] = [&drawn, id, dir](HWND dlg) {
            drawn[id] = rx::ui::RenderWindowToPng(dlg, dir + "/dialog" + std::to_string(id) + ".png");
        };
        answers[id] = IDCANCEL;
        rxpi::iRunSubDialog(page, id, reinterpret_cast<LPARAM>(pBlock));
        // The lookup creates a false value for a missing id, so a dialog that never opened fails
        // here as well as one that could not be drawn.
        EXPECT_TRUE(drawn[id]) << id;
    }
}

}  // namespace

namespace {

// ---- dialogs with the controls their shipped templates lack ----

std::vector<rx::ui::DialogItem> g_dialogItems;

// Registers the template again under its own module and id, so the page's usual way of opening the
// dialog finds the extended one. Call it before the dialog opens. The items live in the shared
// g_dialogItems and a further call replaces them, so extend one dialog at a time.
void RegisterExtended(WORD id, rx::ui::DialogTemplate t, std::initializer_list<rx::ui::DialogItem> more, short cx)
{
    g_dialogItems.assign(t.items.begin(), t.items.end());
    g_dialogItems.insert(g_dialogItems.end(), more);
    t.cx = cx;
    t.items = g_dialogItems;
    rx::ui::RegisterDialogTemplate(pagefx::kModule, id, t);
}

constexpr DWORD kCheck = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kEdit = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;

TEST_F(CoverPage, ListNameDialogMixplexAsksBeforeEmptyingTheList)
{
    ASSERT_NE(OpenCover(), nullptr);
    RegisterExtended(2440, rxpi::ListNameTemplate(), {{u"BUTTON", u"Mixplex", 2444, kCheck, 180, 10, 50, 10}}, 240);
    Add(u"1");
    Add(u"2");
    ASSERT_EQ(pBlock->InterSheetListData_PageListNum, 2);
    pBlock->InterSheetListData_Mixplex = 0;
    act[2440] = [](HWND dlg) { rx::ui::ClickDlgItem(dlg, 2444); };
    answers[2440] = IDOK;
    boxAnswer = IDNO;   // the dialog stays; the person then cancels
    rx::ui::ClickDlgItem(page, 248);
    EXPECT_EQ(pBlock->InterSheetListData_PageListNum, 2);
    EXPECT_EQ(pBlock->Mixplex_Check.sCurrent, 0);
    EXPECT_EQ(pBlock->InterSheetListData_Mixplex, 0);
    // The same click works again because Cancel took the check back to 0. With Yes, OK empties the
    // list, stores Mixplex and leaves the document row alone.
    boxAnswer = IDYES;
    rx::ui::ClickDlgItem(page, 248);
    EXPECT_EQ(pBlock->InterSheetListData_PageListNum, 0);
    EXPECT_EQ(pBlock->InterSheetListData_Mixplex, 1);
    EXPECT_EQ(Rows(), 1);
}

TEST_F(CoverPage, ListNameRefusesALeadingBlank)
{
    ASSERT_NE(OpenCover(), nullptr);
    std::u16string typed;
    act[2440] = [&typed](HWND dlg) {
        rx::ui::ReplaceText(GetDlgItem(dlg, 2443), u" A B");
        WCHAR t[20] = {};
        GetDlgItemTextW(dlg, 2443, t, 20);
        typed = t;
    };
    answers[2440] = IDOK;
    requests.clear();
    rx::ui::ClickDlgItem(page, 248);
    // The leading blank is dropped with one beep, while the blank between A and B is kept.
    EXPECT_EQ(typed, u"A B");
    EXPECT_EQ(Count(rx::ui::RequestKind::Beep), 1);
    // OK refilled the list names of combo 247.
    WCHAR shown[40] = {};
    GetWindowTextW(Item(247), shown, 40);
    EXPECT_EQ(std::u16string(shown), u"A B");
}

TEST_F(CoverPage, ChoosingAnotherListStoresTheOldSlotAndLoadsTheNew)
{
    ASSERT_NE(OpenCover(), nullptr);
    Add(u"7");
    ASSERT_TRUE(Choose(247, 2));
    EXPECT_EQ(pBlock->InterSheetListData_nCurrent, 2);
    EXPECT_EQ(pBlock->pUserLists->pInterSheet->pEntries[0].sPageCount, 1);
    // Compared with the slot's own count instead of 0, so the test does not depend on list 2 being
    // empty.
    EXPECT_EQ(pBlock->InterSheetListData_PageListNum, pBlock->pUserLists->pInterSheet->pEntries[1].sPageCount);
    // Going back reloads page 7 from pEntries[0], which shows that the first change of list had
    // stored it.
    ASSERT_TRUE(Choose(247, 1));
    EXPECT_EQ(pBlock->InterSheetListData_PageListNum, 1);
    EXPECT_EQ(Pages(0), u"7");
}

TEST_F(CoverPage, TheSheetCountReachesTheEntryOnlyAtOk)
{
    ASSERT_NE(OpenCover(), nullptr);
    RegisterExtended(2400, rxpi::PageSettingsTemplate(),
                     {{u"EDIT", nullptr, 270, kEdit | ES_NUMBER, 230, 10, 30, 12},
                      {u"BUTTON", u"tab", 2425, kCheck, 230, 30, 40, 10}},
                     280);
    Add(u"4");
    ASSERT_EQ(pBlock->InterSheetListData_PageListNum, 1);
    WORD three = 3;
    // The first two bytes of abZero hold the sheet count as a WORD. It is copied with memcpy
    // because the field is a byte array with no promise of alignment for a WORD.
    std::memcpy(pBlock->InterSheetListData_Entries[0].abZero, &three, 2);
    ASSERT_TRUE(rx::ui::ClickListViewItem(Item(249), 1));
    BOOL focusLoss = FALSE;
    act[2400] = [this, &focusLoss](HWND dlg) {
        rx::ui::ReplaceText(GetDlgItem(dlg, 2403), u"4,4");
        // Validated as on focus loss, where a repeated page such as 4,4 is let through.
        focusLoss = rxpi::bValidatePageEntryNumbers(dlg, pBlock, FALSE);   // duplicates pass on focus loss
        rx::ui::ReplaceText(GetDlgItem(dlg, 270), u"5");
    };
    answers[2400] = IDCANCEL;
    rx::ui::ClickDlgItem(page, 251);
    EXPECT_TRUE(focusLoss);
    WORD sheets = 0;
    std::memcpy(&sheets, pBlock->InterSheetListData_Entries[0].abZero, 2);
    // Cancel must leave both the count 3 and the page 4, although 5 and 4,4 were typed.
    EXPECT_EQ(sheets, 3);
    EXPECT_EQ(Pages(0), u"4");
}

TEST_F(CoverPage, WithTabPrintingSeparatorsBeep)
{
    ASSERT_NE(OpenCover(), nullptr);
    RegisterExtended(2400, rxpi::PageSettingsTemplate(),
                     {{u"BUTTON", u"tab", 2425, kCheck, 230, 30, 40, 10}}, 280);
    bool tabOn = false;
    int beeps = 0;
    act[2400] = [this, &tabOn, &beeps](HWND dlg) {
        pBlock->PrnTabIndex.sCurrent = 1;   // as a click that the check let through
        tabOn = true;
        // Remembers the length of the log so that only beeps caused by this text are counted.
        const size_t before = requests.size();
        rx::ui::ReplaceText(GetDlgItem(dlg, 2403), u"1,2-3");
        for (size_t k = before; k < requests.size(); ++k)
            beeps += requests[k].kind == rx::ui::RequestKind::Beep ? 1 : 0;
    };
    answers[2400] = IDOK;
    rx::ui::ClickDlgItem(page, 250);
    ASSERT_TRUE(tabOn);
    EXPECT_EQ(beeps, 2);
    ASSERT_EQ(pBlock->InterSheetListData_PageListNum, 1);
    // The comma and the hyphen are dropped with a beep each, and the digits left over join to page
    // 123.
    EXPECT_EQ(Pages(0), u"123");
}

// Takes the place of a detail dialog. It adds one to BackMaisu in the block it is given on
// opening, so the caller can see whether that block was copied back, and ends with the id of the
// button clicked.
INT_PTR CALLBACK MarkingStandIn(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_INITDIALOG) {
        reinterpret_cast<UIPARAMBLOCK*>(l)->BackMaisu.sCurrent++;
        return TRUE;
    }
    if (m == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
        EndDialog(h, LOWORD(w));
        return TRUE;
    }
    return FALSE;
}

// The staple and punch-hole buttons open their dialogs where the finisher
// that staples or the punch kit is installed, and never without permission.
TEST_F(CoverPage, FinishingButtonsFollowTheInstalledUnits)
{
    if (pBlock->lpOutputUnit == nullptr || pBlock->lpPunchKit == nullptr)
        GTEST_SKIP() << "no finisher in this model";
    // Output unit 2 enables the staple button 260 and punch kit 2 the hole button 259. The last
    // row has both units but no permission, and both buttons stay disabled.
    struct Case {
        SHORT output, punchKit;
        DWORD permission;
        bool staple, holes;
    } cases[] = {{1, 1, 1, false, false}, {2, 1, 1, true, false}, {2, 2, 1, true, true}, {2, 2, 0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("output unit " + std::to_string(c.output) + ", punch kit " + std::to_string(c.punchKit) +
                     ", permission " + std::to_string(c.permission));
        pBlock->lpOutputUnit->sCurrent = c.output;
        pBlock->lpPunchKit->sCurrent = c.punchKit;
        pBlock->dwChangePermission = c.permission;
        ASSERT_NE(OpenCover(), nullptr);
        EXPECT_EQ(IsWindowEnabled(Item(260)) != FALSE, c.staple);
        EXPECT_EQ(IsWindowEnabled(Item(259)) != FALSE, c.holes);
        // The page is built anew for each case so that the button states come from the values just
        // set. Clearing the handle keeps a destroyed window from being used.
        DestroyWindow(page);
        page = nullptr;
    }
}

TEST_F(CoverPage, DetailDialogsCopyBackOnlyOnOk)
{
    if (pBlock->lpStaple == nullptr)
        GTEST_SKIP() << "no staple list";
    ASSERT_NE(OpenCover(), nullptr);
    const SHORT before = pBlock->lpStaple->sCurrent;
    act[3360] = [](HWND dlg) {
        HWND combo = GetDlgItem(dlg, 3362);
        const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
        const LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
        if (n > 1)
            rx::ui::SelectComboItem(combo, sel == 0 ? 1 : 0);
    };
    answers[3360] = IDCANCEL;
    // Sent to the page as a command instead of clicking, so it arrives even if button 260 is
    // disabled.
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(260, BN_CLICKED), 0);
    EXPECT_EQ(pBlock->lpStaple->sCurrent, before);
    // After the dialog closes, the active dialog id must be that of the page again, whichever
    // button was used.
    EXPECT_EQ(pBlock->wActiveDialogId, 200);
    // OK copies the snapshot back: a stand-in writes a value the rules leave alone.
    StandIn(3360, MarkingStandIn, IDOK);
    const SHORT maisu = pBlock->BackMaisu.sCurrent;
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(260, BN_CLICKED), 0);
    EXPECT_EQ(pBlock->BackMaisu.sCurrent, static_cast<SHORT>(maisu + 1));
    answers[3360] = IDCANCEL;
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(260, BN_CLICKED), 0);
    EXPECT_EQ(pBlock->BackMaisu.sCurrent, static_cast<SHORT>(maisu + 1));
    EXPECT_EQ(pBlock->wActiveDialogId, 200);
}

}  // namespace

namespace {

TEST_F(CoverPage, TabPaperChangesResetTheNumbersAndALoneMinusBecomesTheDefault)
{
    ASSERT_NE(OpenCover(), nullptr);
    bool offered = false;
    std::u16string topAfterCount, positionAfterMinus;
    act[2720] = [&](HWND dlg) {
        // A typed 7 comes first, so that the later return to the default margin can be told from a
        // value that was never changed.
        rx::ui::ReplaceText(GetDlgItem(dlg, 2729), u"7");
        // Another tab count, or else another tab paper size.
        for (int id : {2726, 2724}) {
            HWND combo = GetDlgItem(dlg, id);
            // A combo with fewer than two entries cannot change, so the next one is tried. If
            // neither can, offered stays false and the reset is not checked.
            if (SendMessageW(combo, CB_GETCOUNT, 0, 0) < 2)
                continue;
            const LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
            offered = rx::ui::SelectComboItem(combo, sel == 0 ? 1 : 0);
            break;
        }
        WCHAR t[8] = {};
        GetDlgItemTextW(dlg, 2729, t, 8);
        topAfterCount = t;
        rx::ui::ReplaceText(GetDlgItem(dlg, 2738), u"-");
        // The lone minus is replaced when edit 2738 loses the focus, so the focus is moved and the
        // messages pumped before the text is read.
        SetFocus(GetDlgItem(dlg, 2729));   // the text position loses the focus
        rx::ui::PumpMessages();
        GetDlgItemTextW(dlg, 2738, t, 8);
        positionAfterMinus = t;
    };
    answers[2720] = IDOK;
    const INT_PTR r = rxpi::iRunSubDialog(page, 2720, reinterpret_cast<LPARAM>(pBlock));
    EXPECT_EQ(positionAfterMinus, pagefx::U16(pBlock->TabTextPosition.sDefault));
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(pBlock->TabTextPosition.sCurrent, pBlock->TabTextPosition.sDefault);
    // The reset needs a second tab count or paper size (this model may offer none).
    if (offered)
        EXPECT_EQ(topAfterCount, pagefx::U16(pBlock->TabTopMargin.sDefault));
}

}  // namespace

namespace {

TEST_F(CoverPage, TheEntryCheckTellsWhatItChangedAndKeepsTheEnabledFlags)
{
    ASSERT_NE(OpenCover(), nullptr);
    SHORT trayAfter = -1;
    DWORD enabledBefore = 0, enabledAfter = 0;
    act[2400] = [&](HWND dlg) {
        // Ties the item functions to this block first; the values set and read by id below depend
        // on it.
        BindItemsToState(pBlock);
        SetItemCurrentValue(802, 1);   // source unit 1: tray 258 is not there
        SetItemCurrentValue(2407, 258);
        // Computes the enabled flags before the check runs, giving a state to compare with. The
        // check may correct the tray but must leave these flags as they were.
        vComputeControlEnableStates(dlg, pBlock);
        enabledBefore = IsControlEnabled(2407);
        requests.clear();
        rxpi::vCheckEntryAfterChange(dlg, pBlock, 2407);
        trayAfter = ItemCurrentValue(2407);
        enabledAfter = IsControlEnabled(2407);
    };
    answers[2400] = IDCANCEL;
    rx::ui::ClickDlgItem(page, 250);
    EXPECT_NE(trayAfter, 258);
    EXPECT_EQ(enabledAfter, enabledBefore);
    bool told = false;
    // A correction is reported in a box that shows the change with an arrow. This also guards the
    // test: had the action not run, trayAfter would be -1 and pass the comparison with 258.
    for (const auto& q : requests)
        told = told || (q.kind == rx::ui::RequestKind::MessageBox && q.text.find(u" => ") != std::u16string::npos);
    EXPECT_TRUE(told);
}

TEST_F(CoverPage, TabPrintingIsRefusedForAPageRange)
{
    ASSERT_NE(OpenCover(), nullptr);
    // Starts at -1 so that the expected 0 can come from the check alone, not from an action that
    // never ran.
    SHORT tabAfter = -1;
    act[2400] = [&](HWND dlg) {
        // The text 1,2 names more than one page, which tab printing does not accept: the check
        // turns PrnTabIndex off again and shows a message.
        rx::ui::ReplaceText(GetDlgItem(dlg, 2403), u"1,2");
        pBlock->PrnTabIndex.sCurrent = 1;   // as the click on the check box writes it
        rxpi::vCheckEntryAfterChange(dlg, pBlock, 2425);
        tabAfter = pBlock->PrnTabIndex.sCurrent;
    };
    answers[2400] = IDCANCEL;
    rx::ui::ClickDlgItem(page, 250);
    EXPECT_EQ(tabAfter, 0);
    EXPECT_TRUE(Boxed(28515));
}

}  // namespace

namespace {

// The least a host dialog needs: it accepts initialisation and leaves all other messages to the
// default handling.
INT_PTR CALLBACK ListHostProc(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG ? TRUE : FALSE; }

TEST_F(CoverPage, TheTrueTypeFaceListTakesEveryFamilyButVerticalForms)
{
    static const rx::ui::DialogItem kItems[] = {
        {u"LISTBOX", nullptr, 10, WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_HASSTRINGS, 4, 4, 120, 80},
    };
    HWND dlg = Open({u"faces", WS_POPUP | WS_CAPTION, 0, 0, 130, 90, nullptr, 9, kItems}, ListHostProc);
    ASSERT_NE(dlg, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    // Tells the callback where to put the names: list box 10 of this dialog.
    rxpi::TTFACELISTCTX ctx{0, dlg, 10};
    // A null family name makes GDI report one font for each family instead of all the fonts of
    // one.
    EnumFontFamiliesW(dc, nullptr, rxpi::TrueTypeFaceListProc, reinterpret_cast<LPARAM>(&ctx));
    DeleteDC(dc);
    const LRESULT n = SendDlgItemMessageW(dlg, 10, LB_GETCOUNT, 0, 0);
    EXPECT_GT(n, 0);
    for (LRESULT i = 0; i < n; ++i) {
        WCHAR face[64] = {};
        SendDlgItemMessageW(dlg, 10, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(face));
        // GDI marks the vertical form of a face with a leading @. A face name has at most 31
        // characters, since LF_FACESIZE is 32 with the terminator.
        EXPECT_NE(face[0], u'@');
        EXPECT_LE(std::char_traits<char16_t>::length(face), 31u);
    }
}

}  // namespace

namespace {

TEST_F(CoverPage, UpOnTheFirstEntryKeepsTheFirstEntry)
{
    ASSERT_NE(OpenCover(), nullptr);
    Add(u"1");
    Add(u"2");
    ASSERT_TRUE(rx::ui::ClickListViewItem(Item(249), 1));
    // Up from row 1 leads to the document row, which must not keep the selection, so row 1 stays
    // selected. Down afterwards shows that the keys still move the selection.
    rx::ui::PressKey(Item(249), VK_UP);
    rx::ui::PumpMessages();
    EXPECT_EQ(Selected(), 1);
    rx::ui::PressKey(Item(249), VK_DOWN);
    rx::ui::PumpMessages();
    EXPECT_EQ(Selected(), 2);
}

}  // namespace
