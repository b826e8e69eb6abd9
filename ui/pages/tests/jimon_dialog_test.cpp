// The Jimon settings dialog over a block (as the watermark page hands it its
// snapshot): the checks flip, the lists store their option's value, the
// trackbars their position, restore defaults; and on the page, Cancel keeps
// the session's settings.
#include <vector>

#include "page_host.h"
#include "pages/watermark_page.h"
#include "rx/commctrl.h"
#include "settings/uiblock.h"

namespace {

using pagefx::PageHost;

// The dialog stands alone over the fixture's block here, with no page behind it. Only the last two
// tests open the watermark page, through the base's Open, and they leave dlg null.
class JimonDialog : public PageHost {
protected:
    // The dialog goes before the base tears down, because it was handed a pointer to the base's
    // block. IsWindow covers a dialog that is already gone by then.
    void TearDown() override
    {
        if (dlg != nullptr && IsWindow(dlg))
            DestroyWindow(dlg);
        PageHost::TearDown();
    }
    HWND OpenDialog()
    {
        rx::ui::DialogTemplate t = rxpi::Dlg3400Template();
        // The template's copy is made visible for the same reason as in PageHost::Open: the
        // simulated clicks must be able to reach the controls.
        t.style |= WS_VISIBLE;
        // The init parameter is the block itself, not a session's block field as a page gets it
        // through its PROPSHEETPAGEW.
        dlg = rx::ui::CreateDialogTemplate(t, nullptr, rxpi::Dlg3400Proc, reinterpret_cast<LPARAM>(pBlock),
                                           pagefx::kModule);
        rx::ui::PumpMessages();
        return dlg;
    }
    void Click(int id)
    {
        rx::ui::ClickDlgItem(dlg, id);
        rx::ui::PumpMessages();
    }
    HWND dlg = nullptr;
};

TEST_F(JimonDialog, EachClickFlipsTheCheck)
{
    ASSERT_NE(OpenDialog(), nullptr);
    const struct {
        int id;
        SCALARITEM UIPARAMBLOCK::*item;
    } checks[] = {{3403, &UIPARAMBLOCK::JimonStamp_Check},
                  {3409, &UIPARAMBLOCK::JimonDateTime_Check},
                  {3414, &UIPARAMBLOCK::JimonSrNo_Check}};
    for (const auto& k : checks) {
        const int before = (pBlock->*k.item).sCurrent;
        for (int n = 1; n <= 2; ++n) {
            Click(k.id);
            const int now = (pBlock->*k.item).sCurrent;
            // Only the value 1 counts as checked. From 1 the clicks must give 0 and then 1; from
            // 0, or from a value other than 1, they must give 1 and then 0. The second click
            // therefore need not bring back an odd starting value.
            EXPECT_EQ(now, (n % 2) ? (before == 1 ? 0 : 1) : (before == 1 ? 1 : 0)) << k.id;
            EXPECT_EQ(IsDlgButtonChecked(dlg, k.id) == BST_CHECKED, now == 1) << k.id;
        }
    }
    // Read while the dialog is still open: the block must name it as the active dialog.
    EXPECT_EQ(pBlock->wActiveDialogId, 3400);
}

TEST_F(JimonDialog, AChoiceStoresTheValueOfItsOption)
{
    // A registered-stamp list of three options whose values are not their
    // positions; the printer's own list is put back before the block goes.
    std::vector<BYTE> mem(sizeof(OPTIONLIST) + 3 * sizeof(OPTIONRECORD));
    // Header and records share one buffer, and pOptionRecords finds the records from the header,
    // so the buffer has to be sized for both.
    auto* l = reinterpret_cast<OPTIONLIST*>(mem.data());
    l->sCount = 3;
    // The list starts on value 1, the option at position 0, so both selections below are real
    // changes.
    l->sCurrent = l->sDefault = l->sApplied = 1;
    l->sEnabled = 1;
    const SHORT values[] = {1, 5, 9};
    for (int i = 0; i < 3; ++i) {
        OPTIONRECORD& r = pOptionRecords(l)[i];
        r.sValue = values[i];
        r.szName[0] = static_cast<WCHAR>(u'a' + i);
    }
    // Runs on an early return from a failed ASSERT too. The dialog is destroyed while the block
    // still points at the test's list, and only then does the printer's list return. As putBack is
    // declared after mem, it is destroyed first, so the block never points at freed memory.
    // Clearing dlg keeps TearDown from destroying the window again.
    struct PutBack {
        UIPARAMBLOCK* b;
        OPTIONLIST* own;
        HWND* dlg;
        ~PutBack()
        {
            if (*dlg != nullptr)
                DestroyWindow(*dlg);
            *dlg = nullptr;
            b->lpJimonRegStamp = own;
        }
    } putBack{pBlock, pBlock->lpJimonRegStamp, &dlg};
    // The list has to be in the block before the dialog is created, since the combo is expected to
    // hold its three options at once.
    pBlock->lpJimonRegStamp = l;
    ASSERT_NE(OpenDialog(), nullptr);
    HWND combo = GetDlgItem(dlg, 3407);
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
    ASSERT_TRUE(rx::ui::SelectComboItem(combo, 2));
    rx::ui::PumpMessages();
    // Position 2 carries the value 9. Storing the position by mistake would leave 2 here, which is
    // why the values differ from their indexes.
    EXPECT_EQ(int(l->sCurrent), 9);
    // The position is kept beside the value, so the two fields must change together.
    EXPECT_EQ(int(l->sCurrentIndex), 2);
    ASSERT_TRUE(rx::ui::SelectComboItem(combo, 1));
    rx::ui::PumpMessages();
    EXPECT_EQ(int(l->sCurrent), 5);
}

TEST_F(JimonDialog, TrackbarsStoreTheirPositions)
{
    ASSERT_NE(OpenDialog(), nullptr);
    const struct {
        int id;
        RANGEITEM UIPARAMBLOCK::*item;
        int lo, hi;
    } bars[] = {{3419, &UIPARAMBLOCK::JimonDensity, -1, 1}, {3426, &UIPARAMBLOCK::JimonPtContrast, -2, 2}};
    for (const auto& k : bars)
        for (int pos : {k.lo, 0, k.hi, k.hi + 3}) {
            ASSERT_TRUE(rx::ui::MoveTrackbar(GetDlgItem(dlg, k.id), pos));
            rx::ui::PumpMessages();
            // The last position lies three past the end and must stop at the end: density gets -1,
            // 0, 1 and 4 and stores -1, 0, 1 and 1; contrast gets 5 last and stores 2.
            EXPECT_EQ(int((pBlock->*k.item).sCurrent), pos > k.hi ? k.hi : pos) << k.id;
        }
}

TEST_F(JimonDialog, RestoreDefaultsSetsEverySetting)
{
    ASSERT_NE(OpenDialog(), nullptr);
    Click(3403);
    Click(3409);
    Click(3414);
    // The target differs from the default whatever that is: a default of 1 moves the bar to -1,
    // and -1 or 0 moves it to 1. Otherwise the restore could pass without doing anything.
    rx::ui::MoveTrackbar(GetDlgItem(dlg, 3419), pBlock->JimonDensity.sDefault == 1 ? -1 : 1);
    rx::ui::PumpMessages();
    std::vector<OPTIONLIST*> lists = {pBlock->lpJimonComStamp, pBlock->lpJimonRegStamp, pBlock->lpJimonDate,
                                      pBlock->lpJimonTime,     pBlock->lpJimonColor,    pBlock->lpJimonPattern,
                                      pBlock->lpJimonPtSize,   pBlock->lpJimonPtOverWrite, pBlock->lpJimonAngle};
    // The lists are changed in the block directly, without their combos. A list may be absent, and
    // one with a single option has nothing else to choose.
    for (OPTIONLIST* l : lists)
        if (l != nullptr && l->sCount > 1)
            l->sCurrent = pOptionRecords(l)[l->sCount - 1].sValue;
    // The restore button. All that follows compares the block with its own sDefault fields, so no
    // printer's particular defaults are assumed.
    Click(3436);
    for (const SCALARITEM* s : {&pBlock->JimonStamp_Check, &pBlock->JimonDateTime_Check, &pBlock->JimonSrNo_Check})
        EXPECT_EQ(int(s->sCurrent), int(s->sDefault));
    EXPECT_EQ(int(pBlock->JimonDensity.sCurrent), int(pBlock->JimonDensity.sDefault));
    EXPECT_EQ(int(pBlock->JimonPtContrast.sCurrent), int(pBlock->JimonPtContrast.sDefault));
    for (OPTIONLIST* l : lists)
        if (l != nullptr)
            EXPECT_EQ(int(l->sCurrent), int(l->sDefault));
    // The control must follow as well: a restore that changed only the block would leave the old
    // check mark showing.
    EXPECT_EQ(IsDlgButtonChecked(dlg, 3403) == BST_CHECKED, pBlock->JimonStamp_Check.sCurrent == 1);
}

// Stands in for the real dialog. It changes the block as soon as it opens, so by the time a button
// is clicked there is already something for the page to keep or undo. The button's id becomes the
// dialog's result.
INT_PTR CALLBACK FlipStamp(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_INITDIALOG) {
        auto* b = reinterpret_cast<UIPARAMBLOCK*>(l);
        b->JimonStamp_Check.sCurrent = b->JimonStamp_Check.sCurrent == 1 ? 0 : 1;
        return TRUE;
    }
    if (m == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
        EndDialog(h, LOWORD(w));
        return TRUE;
    }
    return FALSE;
}

// Each test that adds a button refills this with assign, so nothing is carried over from the test
// before.
std::vector<rx::ui::DialogItem> g_items;

TEST_F(JimonDialog, ThePageKeepsTheSettingsOnCancelAndTakesThemOnOk)
{
    int n = 0;
    const rx::ui::DialogItem* base = rxpi::pWatermarkTemplateItems(&n);
    g_items.assign(base, base + n);
    g_items.push_back({u"BUTTON", u"Jimon", 543, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 10, 200, 50, 14});
    rx::ui::DialogTemplate t = rxpi::WatermarkTemplate();
    t.items = g_items;
    const int before = pBlock->JimonStamp_Check.sCurrent;
    // Cancel comes first and must leave the block as it was, so the OK pass starts from the same
    // value. With 1 before, the results are 1 and then 0.
    for (int answer : {IDCANCEL, IDOK}) {
        // The answer is stored under the dialog's id, and the base's responder clicks that button
        // when the dialog waits.
        StandIn(3400, FlipStamp, answer);
        ASSERT_NE(Open(t, rxpi::WatermarkPageProc), nullptr);
        rx::ui::ClickDlgItem(page, 543);
        rx::ui::PumpMessages();
        EXPECT_EQ(int(pBlock->JimonStamp_Check.sCurrent), answer == IDCANCEL ? before : (before == 1 ? 0 : 1));
        // With the sub-dialog closed, the active id must be the page's again, whichever button
        // ended it.
        EXPECT_EQ(pBlock->wActiveDialogId, 500);
        DestroyWindow(page);
        // Cleared so that TearDown does not destroy the window a second time if the next Open
        // fails.
        page = nullptr;
    }
}

TEST_F(JimonDialog, ADialogThatCannotBeMadeChangesNothing)
{
    int n = 0;
    const rx::ui::DialogItem* base = rxpi::pWatermarkTemplateItems(&n);
    g_items.assign(base, base + n);
    g_items.push_back({u"BUTTON", u"Jimon", 543, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 10, 200, 50, 14});
    rx::ui::DialogTemplate t = rxpi::WatermarkTemplate();
    t.items = g_items;
    rxpi::vSetDialogProc(3400, nullptr);
    standIns.push_back(3400);
    // Removes the registered templates, so 3400 has none to be made from. The page still opens,
    // because Open is given its template directly.
    rx::ui::UnregisterDialogTemplates(pagefx::kModule);
    const int before = pBlock->JimonStamp_Check.sCurrent;
    ASSERT_NE(Open(t, rxpi::WatermarkPageProc), nullptr);
    rx::ui::ClickDlgItem(page, 543);
    rx::ui::PumpMessages();
    EXPECT_EQ(int(pBlock->JimonStamp_Check.sCurrent), before);
    // The failed attempt must not leave 3400 behind as the active dialog.
    EXPECT_EQ(pBlock->wActiveDialogId, 500);
}

}  // namespace
