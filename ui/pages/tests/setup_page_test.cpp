// The Setup page hosted alone over a default block: the refresh protocol,
// the number edits, the zoom checks, the sub-dialog flows with stand-in
// dialogs, help, and the pages' shared pieces.
#include <cstring>
#include <set>
#include <vector>

#include "engine/resolve.h"
#include "page_host.h"
#include "pages/setup_page.h"
#include "pages/version_page.h"
#include "settings/papercat.h"
#include "settings/uiblock.h"

namespace {

using pagefx::PageHost;
using rx::ui::RequestKind;

// ---- counting what a refresh redraws ----

std::map<HWND, WNDPROC> g_old;
std::map<HWND, int> g_resets;   // CB_RESETCONTENT per combo, WM_SETTEXT per edit

// Counts the message and then hands it to the procedure saved in g_old, so the control still works
// normally. A WM_SETTEXT counts even when the text stays the same, which makes this a count of
// redraws and not of changes.
LRESULT CALLBACK CountingProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == CB_RESETCONTENT || m == WM_SETTEXT)
        ++g_resets[h];
    return CallWindowProcW(g_old[h], h, m, w, l);
}

// Puts CountingProc in front of each combo and edit that is a direct child of the page and starts
// the counts at zero. The caller must put the procedures in g_old back before the next call;
// otherwise CountingProc would be saved as its own predecessor and call itself without end.
void CountRefills(HWND page)
{
    g_old.clear();
    g_resets.clear();
    for (HWND h = GetWindow(page, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
        WCHAR cls[32] = {};
        GetClassNameW(h, cls, 32);
        // The comparison is case-sensitive, so the edit class is listed in two spellings.
        const std::u16string c(cls);
        if (c == u"COMBOBOX" || c == u"Edit" || c == u"EDIT")
            g_old[h] = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingProc)));
    }
}

// Turns the counted windows into control ids. A control refilled several times appears once, and
// the n > 0 test skips zero entries, which a mere lookup with [] creates.
std::set<int> Refilled(HWND page)
{
    std::set<int> ids;
    for (auto& [h, n] : g_resets)
        if (n > 0)
            ids.insert(GetDlgCtrlID(h));
    (void)page;
    return ids;
}

// Template 100 with the controls the procedure serves but the shipped
// template leaves out.
std::vector<rx::ui::DialogItem> g_extended;
// Builds the page from the shipped items plus the extra controls. The assign drops what an earlier
// call added, so repeated calls do not pile up duplicates.
rx::ui::DialogTemplate ExtendedTemplate()
{
    int n = 0;
    const rx::ui::DialogItem* items = rxpi::pSetupTemplateItems(&n);
    g_extended.assign(items, items + n);
    const DWORD combo = WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL;
    const DWORD check = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
    short y = 200;
    // Ten combos go down one column in steps of 14, from y = 200 to 326, which leaves y at 340.
    for (int id : {122, 127, 129, 133, 135, 137, 141, 160, 162, 188}) {
        g_extended.push_back({u"COMBOBOX", nullptr, id, combo, 460, y, 60, 100});
        y = static_cast<short>(y + 14);
    }
    // The check boxes form a second column to the right. Since y is 340 here, y - 140 starts them
    // at 200 again, level with the first combo.
    for (int id : {123, 132, 134, 159, 161, 178, 180, 187}) {
        g_extended.push_back({u"BUTTON", u"x", id, check, 530, static_cast<short>(y - 140), 40, 10});
        y = static_cast<short>(y + 14);
    }
    g_extended.push_back({u"BUTTON", u"3380", 190, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 460, 10, 40, 14});
    rx::ui::DialogTemplate t = rxpi::SetupTemplate();
    // The page is enlarged so that the added columns at x = 460 and 530 lie inside it.
    t.cx = 600;
    t.cy = 400;
    t.items = g_extended;
    return t;
}

// Fixture for the Setup page tests. Its helpers find combo entries by their item data, which holds
// the option value, because the position of an entry depends on what the device offers.
class SetupPage : public PageHost {
protected:
    // Box output needs the printer's hard disk (device option 838).
    void InstallHardDisk()
    {
        // The option functions take no block argument, so the block is bound before they are
        // asked.
        BindItemsToState(pBlock);
        // There is no break: each value other than 1 is set in turn, and the last one stays.
        for (SHORT i = 0; i < OptionCount(838); ++i)
            if (OptionValue(838, static_cast<WORD>(i)) != 1)
                SetItemCurrentValue(838, OptionValue(838, static_cast<WORD>(i)));
    }
    // Tests that want the initialisation to see a value write it to the block before this call;
    // those that test a later reaction write it afterwards.
    HWND OpenSetup() { return Open(rxpi::SetupTemplate(), rxpi::SetupPageProc); }
    // The value pointer comes back untyped, so this is only valid for ids whose item is an option
    // list, such as 111 and 114.
    OPTIONLIST* List(WORD id) { return static_cast<OPTIONLIST*>(GetItemValuePtr(id)); }
    // A value of the list other than the current one that the combo offers.
    SHORT Another(int id)
    {
        HWND h = Item(id);
        const int n = static_cast<int>(SendMessageW(h, CB_GETCOUNT, 0, 0));
        const SHORT cur = Shown(id);
        for (int i = 0; i < n; ++i) {
            const SHORT v = static_cast<SHORT>(SendMessageW(h, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
            if (v != cur)
                return v;
        }
        return -1;
    }
    // Tells whether the combo holds an entry with this value. An empty combo gives false, as does
    // a count of CB_ERR (-1), because the loop then never runs. Tests use it to pass over choices
    // the device does not have.
    bool Offers(int id, SHORT value)
    {
        HWND h = Item(id);
        const int n = static_cast<int>(SendMessageW(h, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i)
            if (static_cast<SHORT>(SendMessageW(h, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == value)
                return true;
        return false;
    }
};

TEST_F(SetupPage, InitialisationShowsTheCurrentValues)
{
    // Current and applied differ on purpose: a checked box 142 then proves that the page shows
    // sCurrent and not sApplied.
    pBlock->Sort_Check.sCurrent = 1;
    pBlock->Sort_Check.sApplied = 0;
    ASSERT_NE(OpenSetup(), nullptr);
    EXPECT_EQ(Shown(111), pBlock->lpMediaSize->sCurrent);
    EXPECT_EQ(Shown(120), pBlock->lpMediaSource->sCurrent);
    EXPECT_EQ(IsDlgButtonChecked(page, 142), BST_CHECKED);
    EXPECT_EQ(Text(103), pagefx::U16(pBlock->Copies.sCurrent));
    EXPECT_EQ(pBlock->wActiveDialogId, 100);
    // The owner-drawn combos carry the option values as item data.
    EXPECT_EQ(Shown(172), pBlock->lpOutputMethod->sCurrent);
    EXPECT_EQ(Shown(125), pBlock->lpLayout->sCurrent);
}

TEST_F(SetupPage, ARefreshRedrawsExactlyTheControlsOfItsBits)
{
    ASSERT_NE(OpenSetup(), nullptr);
    struct Case {
        WORD id;
        std::set<int> refilled;
    };
    // Each row names the refreshed control and the combos and edits that must be refilled, no more
    // and no fewer. The two can differ, as with 136, which refills 186. Check boxes are not
    // counted, so an empty set does not say that a check box was left alone.
    const Case cases[] = {
        {130, {131}},       // staple: its combo, not the zoom
        {131, {131}},
        {124, {125}},       // N-up: the check first, then the layout combo
        {125, {125}},
        {111, {111}},
        {114, {114}},
        {116, {116}},
        {103, {103}},
        {136, {186}},
        {172, {172}},
        {139, {139}},
        {120, {120}},
        {142, {}},
        {163, {}},
        {999, {}},          // no bits: nothing
    };
    for (const Case& c : cases) {
        // The hooks are set anew for each row and taken off at its end, so no count carries over
        // from the row before.
        CountRefills(page);
        rxpi::SetupPageRefreshItem(page, c.id, 0);
        EXPECT_EQ(Refilled(page), c.refilled) << "control " << c.id;
        for (auto& [h, old] : g_old)
            SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    }
}

TEST_F(SetupPage, AStapleChangeLeavesTheZoomAlone)
{
    // The finisher (device option 804) makes stapling possible.
    BindItemsToState(pBlock);
    // Takes the first value that differs from the current one and stops there. This happens before
    // the page opens, so that the page starts with the changed option.
    for (SHORT i = 0; i < OptionCount(804); ++i)
        if (OptionValue(804, static_cast<WORD>(i)) != ItemCurrentValue(804)) {
            SetItemCurrentValue(804, OptionValue(804, static_cast<WORD>(i)));
            break;
        }
    ASSERT_NE(OpenSetup(), nullptr);
    // A disabled check box would not react to the click, so the test is skipped on such a device
    // instead of failing.
    if (!IsWindowEnabled(Item(130)))
        GTEST_SKIP() << "stapling is not offered";
    const SHORT zoom = pBlock->Zoom.sCurrent;
    // Counting starts only after the page is open, which keeps the first filling of the controls
    // out of the result.
    CountRefills(page);
    ASSERT_TRUE(rx::ui::Click(Item(130)));
    rx::ui::PumpMessages();
    EXPECT_EQ(IsDlgButtonChecked(page, 130), BST_CHECKED);
    EXPECT_EQ(pBlock->Staple_Check.sCurrent, 1);
    EXPECT_EQ(pBlock->Zoom.sCurrent, zoom);
    // If the zoom edit was never set, the lookup creates its entry with 0, which is the value
    // expected here.
    EXPECT_EQ(g_resets[Item(116)], 0);
    EXPECT_GT(g_resets[Item(131)], 0);
    for (auto& [h, old] : g_old)
        SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
}

TEST_F(SetupPage, AnNupRefreshRunsTheUpdateTwice)
{
    ASSERT_NE(OpenSetup(), nullptr);
    DWORD second = 0;
    // The function returns the bits of the first pass and stores those of the second through the
    // pointer. For 124 the second pass repeats the first bit and adds one: 0x280 = 0x80 + 0x200.
    // For 129 the second pass has only 0x800.
    EXPECT_EQ(rxpi::dwSetupRedrawBits(124, &second), 0x80u);
    EXPECT_EQ(second, 0x280u);
    EXPECT_EQ(rxpi::dwSetupRedrawBits(129, &second), 0x80000080u);
    EXPECT_EQ(second, 0x800u);
    // The N-up check and the derived layout words follow the block.
    pBlock->Nup_Check.sCurrent = 1;
    // Set against the N-up check, so that the 1 expected below can only come from the refresh
    // deriving it anew.
    pBlock->Layout_Check.sCurrent = 0;
    rxpi::SetupPageRefreshItem(page, 124, 0);
    EXPECT_EQ(IsDlgButtonChecked(page, 124), BST_CHECKED);
    EXPECT_EQ(pBlock->Layout_Check.sCurrent, 1);
    // The redraw word must be empty again after both passes, or leftover bits would be drawn with
    // a later refresh.
    EXPECT_EQ(*rxpi::pRedrawWord(pBlock, REDRAW_SETUP), 0u);
}

TEST_F(SetupPage, ARefreshOfAControlTheTemplateLacksStillCorrectsItsValue)
{
    ASSERT_NE(OpenSetup(), nullptr);
    ASSERT_NE(pBlock->lpMediaType, nullptr);
    // The bad value is written again for each id, since the first refresh has already replaced it
    // with the default.
    for (WORD id : {122, 133}) {
        pBlock->lpMediaType->sCurrent = 9999;   // no option has it
        rxpi::SetupPageRefreshItem(page, id, 0);
        EXPECT_EQ(pBlock->lpMediaType->sCurrent, pBlock->lpMediaType->sDefault) << id;
    }
    // With a test template that holds 122 the combo is filled as well.
    DestroyWindow(page);
    // The block outlives the destroyed page, so the new page works on the same media type list.
    ASSERT_NE(Open(ExtendedTemplate(), rxpi::SetupPageProc), nullptr);
    pBlock->lpMediaType->sCurrent = 9999;
    CountRefills(page);
    // Combo 133 is in this template as well, yet its refresh fills 122 and nothing else.
    rxpi::SetupPageRefreshItem(page, 133, 0);
    EXPECT_EQ(Refilled(page), std::set<int>{122});
    EXPECT_EQ(Shown(122), pBlock->lpMediaType->sDefault);
    for (auto& [h, old] : g_old)
        SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
}

TEST_F(SetupPage, CopiesRefuseALeadingZeroAndAnEmptyFieldBecomesOne)
{
    ASSERT_NE(OpenSetup(), nullptr);
    // Deleting every digit turns the copies into 1 at once, selected.
    ASSERT_TRUE(rx::ui::ReplaceText(Item(103), u""));
    EXPECT_EQ(pBlock->Copies.sCurrent, 1);
    EXPECT_EQ(Text(103), u"1");
    // "0" as the first digit beeps and is swallowed; letters too; digits pass.
    SendMessageW(Item(103), EM_SETSEL, 0, -1);
    const int beeps = Count(RequestKind::Beep);
    // The whole text is selected, so an accepted 0 would replace the 1 and become the first digit.
    ASSERT_TRUE(rx::ui::Type(Item(103), u"0"));
    EXPECT_EQ(Count(RequestKind::Beep), beeps + 1);
    EXPECT_EQ(Text(103), u"1");
    // The letter beeps and leaves the selection as it was. The 2 therefore replaces the selected
    // 1, and the field reads 2 and not 12.
    ASSERT_TRUE(rx::ui::Type(Item(103), u"a2"));
    EXPECT_EQ(Count(RequestKind::Beep), beeps + 2);
    EXPECT_EQ(Text(103), u"2");
    // A zero count left by someone else becomes 1 when the page is left.
    pBlock->Copies.sCurrent = 0;
    // The zero was written to the block directly, past the edit control, so the correction has to
    // come from the page's handling of this notification.
    Notify(static_cast<UINT>(PSN_KILLACTIVE));
    EXPECT_EQ(pBlock->Copies.sCurrent, 1);
}

TEST_F(SetupPage, ActivationCutsAZoomAboveTheLargestForThePaper)
{
    ASSERT_NE(OpenSetup(), nullptr);
    const LONG largest = LargestZoomForPaper(pBlock->lpMediaSize->sCurrent);
    ASSERT_GT(largest, 100);
    // Written past the edit control, which would otherwise react to the change itself. With a
    // largest zoom of 200, say, 250 goes in and 200 must come out.
    pBlock->Zoom.sCurrent = static_cast<SHORT>(largest + 50);
    Notify(static_cast<UINT>(PSN_SETACTIVE));
    EXPECT_EQ(pBlock->Zoom.sCurrent, largest);
    EXPECT_EQ(Text(116), pagefx::U16(largest));
}

TEST_F(SetupPage, AZoomOutOfRangeKeepsThePageWithOneWarning)
{
    ASSERT_NE(OpenSetup(), nullptr);
    // The zoom is editable while the output paper differs.
    pBlock->ZoomCheck.sCurrent = 1;
    // The block was changed directly, so the enabled state of the zoom edit has to be brought up
    // to date by hand before text goes in.
    rxpi::vApplySetupZoomEnable(page, pBlock);
    ASSERT_TRUE(rx::ui::ReplaceText(Item(116), u"10"));
    const int boxes = Count(RequestKind::MessageBox);
    Notify(static_cast<UINT>(PSN_KILLACTIVE));
    // TRUE as the answer to PSN_KILLACTIVE keeps the property sheet on this page; 0 lets it go.
    EXPECT_EQ(Result(), TRUE);
    ASSERT_EQ(Count(RequestKind::MessageBox), boxes + 1);
    // The typed 10 lies below the lower limit, and the warning must name that limit, 25.
    EXPECT_NE(requests.back().text.find(u"25"), std::u16string::npos) << rx::ToUtf8(requests.back().text);
    // A zoom in range lets the page go.
    ASSERT_TRUE(rx::ui::ReplaceText(Item(116), u"90"));
    Notify(static_cast<UINT>(PSN_KILLACTIVE));
    EXPECT_EQ(Result(), 0);
    EXPECT_EQ(pBlock->Zoom.sCurrent, 90);
}

TEST_F(SetupPage, AZoomOfZeroBecomesTheMinimum)
{
    ASSERT_NE(OpenSetup(), nullptr);
    pBlock->Zoom.sCurrent = 0;
    rxpi::vClampZoom(page, TRUE);
    EXPECT_EQ(pBlock->Zoom.sCurrent, pBlock->Zoom.sMin);
    // Guards the check above, which would also hold without any clamping if sMin itself were 0.
    EXPECT_GE(pBlock->Zoom.sCurrent, 25);
}

// ---- sub-dialogs ----

SHORT g_entry = 0;
// Plays the custom size dialog. The block arrives as the init parameter, and g_entry, which the
// test sets beforehand, goes into the list that UDWorkTarget selects. The entry is written before
// the outcome is known, so after IDCANCEL it is up to the page to ignore it.
INT_PTR CALLBACK CustomSizeStandIn(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_INITDIALOG) {
        auto* snap = reinterpret_cast<UIPARAMBLOCK*>(l);
        OPTIONLIST* entry = snap->UDWorkTarget == 1 ? snap->lpUDPaperType : snap->lpUDMediaType;
        if (entry != nullptr)
            entry->sCurrent = g_entry;
        return TRUE;
    }
    if (m == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
        EndDialog(h, LOWORD(w));
        return TRUE;
    }
    return FALSE;
}

// Stands in for a dialog that leaves the block untouched, so the page has only the result, IDOK or
// IDCANCEL, to go by.
INT_PTR CALLBACK PlainStandIn(HWND h, UINT m, WPARAM w, LPARAM)
{
    if (m == WM_INITDIALOG)
        return TRUE;
    if (m == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
        EndDialog(h, LOWORD(w));
        return TRUE;
    }
    return FALSE;
}

TEST_F(SetupPage, TheCustomSizeEntryFollowsItsDialog)
{
    ASSERT_NE(OpenSetup(), nullptr);
    if (!Offers(111, 512))
        GTEST_SKIP() << "this printer offers no custom size";
    const SHORT before = pBlock->lpMediaSize->sCurrent;
    StandIn(2200, CustomSizeStandIn, IDCANCEL);
    g_entry = 3;
    EXPECT_TRUE(Choose(111, 512));
    EXPECT_EQ(pBlock->lpMediaSize->sCurrent, before);
    EXPECT_EQ(Shown(111), before);
    struct Case {
        SHORT entry;
        SHORT code;
    };
    // Entry 3 gives 515, which is 512 + 3. Entry 10 does not follow that sum, which would be 522,
    // but gives 256.
    for (const Case c : {Case{10, 256}, Case{3, 515}}) {
        StandIn(2200, CustomSizeStandIn, IDOK);
        g_entry = c.entry;
        EXPECT_TRUE(Choose(111, 512));
        EXPECT_EQ(pBlock->lpMediaSize->sCurrent, c.code) << c.entry;
    }
}

// A custom size that has a name of its own is shown by that name in both
// size lists, and choosing it there chooses it.
TEST_F(SetupPage, ANamedCustomSizeIsChosenByItsName)
{
    ASSERT_NE(pBlock->pUserLists, nullptr);
    ASSERT_NE(pBlock->pUserLists->pUserPapers, nullptr);
    USERPAPER& e = pBlock->pUserLists->pUserPapers->aEntry[1];
    // The size in bytes includes the terminating zero: seven characters of two bytes, 14 in all.
    std::memcpy(e.szName, u"Poster", sizeof(u"Poster"));
    // The name is stored before the page opens, so that the lists are already filled with it.
    ASSERT_NE(OpenSetup(), nullptr);
    for (int id : {111, 114}) {
        if (!Offers(id, 514))
            continue;
        EXPECT_TRUE(Choose(id, 514)) << id;
        EXPECT_EQ(List(static_cast<WORD>(id))->sCurrent, 514) << id;
        EXPECT_EQ(Text(id), u"Poster") << id;
    }
    // List 111 stands for the media size, so this also fails if the loop passed over 111 because
    // it did not offer 514.
    EXPECT_EQ(pBlock->lpMediaSize->sCurrent, 514);
}

TEST_F(SetupPage, OutputMethodsFollowTheirDialogs)
{
    InstallHardDisk();
    ASSERT_NE(OpenSetup(), nullptr);
    OPTIONLIST* l = pBlock->lpOutputMethod;
    ASSERT_NE(l, nullptr);
    StandIn(1800, PlainStandIn, IDCANCEL);
    StandIn(2001, PlainStandIn, IDCANCEL);
    struct Case {
        SHORT chosen;
        SHORT expected;   // -1: the value before
        WORD dialog;      // 0: none opens
    };
    // Value 5 ends as 1 without a dialog, while 6 and 7 stay as chosen. The last three open a
    // dialog that is cancelled, so the earlier value returns: if all are offered, the current
    // value is 7 by then and must still be 7 after each.
    const Case cases[] = {{5, 1, 0}, {6, 6, 0}, {7, 7, 0}, {2, -1, 1800}, {3, -1, 2001}, {4, -1, 2001}};
    int tried = 0;
    for (const Case& c : cases) {
        if (!Offers(172, c.chosen))
            continue;
        ++tried;
        const SHORT before = l->sCurrent;
        if (before == c.chosen)
            continue;
        // Only the requests of this one choice may count when the opened dialog is looked for.
        requests.clear();
        EXPECT_TRUE(Choose(172, c.chosen));
        const SHORT want = c.expected == -1 ? before : c.expected;
        EXPECT_EQ(l->sCurrent, want) << "chosen " << c.chosen;
        EXPECT_EQ(Shown(172), want) << "chosen " << c.chosen;
        bool opened = false;
        for (const auto& q : requests)
            opened = opened || (q.kind == RequestKind::Dialog && q.templateId == c.dialog);
        EXPECT_EQ(opened, c.dialog != 0) << "chosen " << c.chosen;
        // The active dialog id must be that of the Setup page again once a sub-dialog has closed.
        EXPECT_EQ(pBlock->wActiveDialogId, 100);
    }
    std::string offered;
    for (SHORT i = 0; i < l->sCount; ++i)
        offered += std::to_string(pOptionRecords(l)[i].sValue) + "/" + std::to_string(pOptionRecords(l)[i].sState) + " ";
    // Without this the test would pass on a device that offers none of the methods. The text lists
    // each record as value/state to show why too few were tried.
    EXPECT_GE(tried, 4) << offered;
}

TEST_F(SetupPage, BoxOutputWithoutABoxNumberFallsBack)
{
    InstallHardDisk();
    ASSERT_NE(OpenSetup(), nullptr);
    if (!Offers(172, 3))
        GTEST_SKIP() << "no box output";
    StandIn(2001, PlainStandIn, IDOK);
    // The dialog ends with IDOK but no number is entered, so the page must show a message and fall
    // back to method 1.
    pBlock->szBoxNumber[0] = 0;
    const int boxes = Count(RequestKind::MessageBox);
    EXPECT_TRUE(Choose(172, 3));
    EXPECT_EQ(pBlock->lpOutputMethod->sCurrent, 1);
    EXPECT_GT(Count(RequestKind::MessageBox), boxes);
    // Six bytes are the two digits and the terminating zero. With a number present the same choice
    // now stands.
    std::memcpy(pBlock->szBoxNumber, u"12", 6);
    EXPECT_TRUE(Choose(172, 3));
    EXPECT_EQ(pBlock->lpOutputMethod->sCurrent, 3);
}

TEST_F(SetupPage, ADialogThatCannotOpenCountsAsCancelled)
{
    ASSERT_NE(OpenSetup(), nullptr);
    // The N-up details entry without a template: the layout stays.
    if (!IsWindowEnabled(Item(125)))
        rx::ui::Click(Item(124));
    rx::ui::PumpMessages();
    // Read only after the click has been handled, since turning N-up on may itself change the
    // layout.
    const SHORT before = pBlock->lpLayout->sCurrent;
    EXPECT_TRUE(Offers(125, 20));
    if (Offers(125, 20)) {
        EXPECT_TRUE(Choose(125, 20));
        EXPECT_EQ(pBlock->lpLayout->sCurrent, before);
        EXPECT_EQ(Shown(125), before);
    }
    // The library commands and the buttons of the later dialogs change nothing.
    std::vector<BYTE> image(reinterpret_cast<BYTE*>(pBlock), reinterpret_cast<BYTE*>(pBlock) + sizeof(UIPARAMBLOCK));
    for (WORD id : {2582, 2583, 2584, 2585})
        SendMessageW(page, WM_COMMAND, id, 0);
    rx::ui::ClickDlgItem(page, 182);
    rx::ui::ClickDlgItem(page, 181);
    rx::ui::PumpMessages();
    EXPECT_EQ(pBlock->lpLayout->sCurrent, before);
    // The image is a byte copy of the whole block, but only the bytes of the Copies item are
    // compared.
    EXPECT_EQ(0, std::memcmp(image.data() + offsetof(UIPARAMBLOCK, Copies),
                             reinterpret_cast<BYTE*>(pBlock) + offsetof(UIPARAMBLOCK, Copies), sizeof(RANGEITEM)));
}

TEST_F(SetupPage, HelpAsksForThePageAndTheControls)
{
    ASSERT_NE(OpenSetup(), nullptr);
    Notify(static_cast<UINT>(PSN_HELP));
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().kind, RequestKind::Help);
    EXPECT_EQ(requests.back().contextId, 2002u);
    struct Case {
        int id;
        DWORD context;
    };
    // A right click and a help request on the same control must lead to the same context. The
    // requests are cleared before each, so the second check cannot pass on the answer to the
    // first.
    for (const Case c : {Case{111, 2}, Case{170, 5000}, Case{151, 903}, Case{103, 14}}) {
        requests.clear();
        ASSERT_TRUE(rx::ui::RightClick(Item(c.id))) << c.id;
        ASSERT_FALSE(requests.empty()) << c.id;
        EXPECT_EQ(requests.back().kind, RequestKind::Help);
        EXPECT_EQ(requests.back().contextId, c.context) << c.id;
        requests.clear();
        ASSERT_TRUE(rx::ui::AskHelp(Item(c.id))) << c.id;
        ASSERT_FALSE(requests.empty()) << c.id;
        EXPECT_EQ(requests.back().contextId, c.context) << c.id;
    }
}

TEST_F(SetupPage, WithoutPermissionEveryControlIsDisabledAndActivationChangesNothing)
{
    pBlock->dwChangePermission = 0;
    pBlock->Zoom.sCurrent = 999;
    ASSERT_NE(OpenSetup(), nullptr);
    for (HWND h = GetWindow(page, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
        const int id = GetDlgCtrlID(h);
        // These two controls and the items without an id of their own are exempt. An id of -1 can
        // come back as -1 or, cut to 16 bits, as 0xFFFF.
        if (id == 154 || id == 184 || id == -1 || id == 0xFFFF)
            continue;
        EXPECT_FALSE(IsWindowEnabled(h)) << id;
    }
    // Set again because this part is about activation alone, whatever opening the page did to the
    // value.
    pBlock->Zoom.sCurrent = 999;
    Notify(static_cast<UINT>(PSN_SETACTIVE));
    EXPECT_EQ(pBlock->Zoom.sCurrent, 999);
}

TEST_F(SetupPage, ApplyCopiesTheCurrentValuesAndSetsTheFlag)
{
    ASSERT_NE(OpenSetup(), nullptr);
    pBlock->Copies.sCurrent = 7;
    pBlock->Sort_Check.sCurrent = 1;
    pBlock->ZoomCheck.sCurrent = 0;
    // With ZoomCheck at 0 the applied output paper is taken from the media size, while the 257 set
    // here is kept in RVOutputPaperSize.
    pBlock->lpOutputPaper->sCurrent = 257;
    Notify(static_cast<UINT>(PSN_APPLY));
    EXPECT_EQ(pBlock->Copies.sApplied, 7);
    EXPECT_EQ(pBlock->Sort_Check.sApplied, 1);
    EXPECT_EQ(pBlock->lpOutputPaper->sApplied, pBlock->lpMediaSize->sCurrent);
    EXPECT_EQ(pBlock->RVOutputPaperSize, 257);
    EXPECT_EQ(pBlock->bApplied, 1);
}

// ---- the version page ----

class VersionPage : public PageHost {};

TEST_F(VersionPage, ShowsItsTextsAndAsksOnlyForThePageHelp)
{
    ASSERT_NE(Open(rxpi::VersionTemplate(), rxpi::VersionPageProc), nullptr);
    EXPECT_EQ(Text(1003), u"Version : 02.57.00.00");
    EXPECT_EQ(Text(1002), u"PCL Driver");
    EXPECT_FALSE(Text(1001).empty());
    Notify(static_cast<UINT>(PSN_HELP));
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().contextId, 2011u);
    requests.clear();
    // Unlike on the Setup page, a right click on a control here must not ask for help.
    rx::ui::RightClick(Item(1003));
    EXPECT_EQ(Count(RequestKind::Help), 0);
    // Apply does nothing here.
    Notify(static_cast<UINT>(PSN_APPLY));
    EXPECT_EQ(pBlock->bApplied, 0);
}

TEST(VersionText, StopsBeforeSixtyFourCharacters)
{
    WCHAR t[64] = {};
    rxpi::vBuildVersionText(t, 64);
    EXPECT_EQ(std::u16string(t), u"Version : 02.57.00.00");
    // The size counts characters including the terminating zero, so 16 leaves room for 15: the
    // text is cut after 02.57 and still ends properly.
    WCHAR small[16] = {};
    rxpi::vBuildVersionText(small, 16);
    EXPECT_EQ(std::u16string(small), u"Version : 02.57");
}

}  // namespace
