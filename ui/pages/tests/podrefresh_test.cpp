// The refresh handlers of page 300 and dialogs 3000, 2320 and 2355 on test
// windows that carry the controls the handlers require and a context with
// the block in the field each handler reads.
#include <map>
#include <vector>

#include "page_host.h"
#include "pages/podrefresh.h"
#include "settings/uiblock.h"

namespace {

using pagefx::PageHost;

std::vector<rx::ui::DialogItem> g_items;
// Hands the context from Make to TestProc, because the dialog is created with an init parameter of
// 0. It has to be set before the window is created, as WM_INITDIALOG arrives during creation.
void* g_context = nullptr;

INT_PTR CALLBACK TestProc(HWND h, UINT m, WPARAM, LPARAM)
{
    if (m == WM_INITDIALOG)
        SetWindowLongPtrW(h, DWLP_USER, reinterpret_cast<LONG_PTR>(g_context));
    return FALSE;
}

// Original procedure of each subclassed combo. CountingProc looks it up for every message, so an
// entry must stay until the window has its own procedure back.
std::map<HWND, WNDPROC> g_old;
// Number of CB_RESETCONTENT messages by control id. An id has an entry only once its combo was
// emptied, which lets the map's size tell how many combos were touched.
std::map<int, int> g_resets;

LRESULT CALLBACK CountingProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == CB_RESETCONTENT)
        ++g_resets[GetDlgCtrlID(h)];
    return CallWindowProcW(g_old[h], h, m, w, l);
}

class TestWindows : public PageHost {
protected:
    void TearDown() override
    {
        if (wnd != nullptr)
            DestroyWindow(wnd);
        PageHost::TearDown();
    }
    // checks, combos, radios, numbers and other statics by id.
    HWND Make(void* context, std::initializer_list<int> checks, std::initializer_list<int> combos,
              std::initializer_list<int> radios, std::initializer_list<int> others)
    {
        // The vector outlives a test, so controls of an earlier window would otherwise turn up in
        // this one.
        g_items.clear();
        const DWORD C = WS_CHILD | WS_VISIBLE;
        // Each control takes the next row: tops at 2, 14, 26 and so on, 12 units apart for
        // controls 10 high. Two controls leave y at 26, giving a dialog height of 36.
        short y = 2;
        auto next = [&] {
            const short v = y;
            y = static_cast<short>(y + 12);
            return v;
        };
        for (int id : checks)
            g_items.push_back({u"BUTTON", u"x", id, C | BS_AUTOCHECKBOX, 2, next(), 30, 10});
        for (int id : combos)
            g_items.push_back({u"COMBOBOX", nullptr, id, C | CBS_DROPDOWNLIST, 40, next(), 60, 80});
        for (int id : radios)
            g_items.push_back({u"BUTTON", u"r", id, C | BS_AUTORADIOBUTTON, 110, next(), 30, 10});
        for (int id : others)
            g_items.push_back({u"EDIT", nullptr, id, C | WS_BORDER, 150, next(), 40, 10});
        g_context = context;
        rx::ui::DialogTemplate t{u"test", WS_POPUP | WS_VISIBLE, 0, 0, 300, static_cast<short>(y + 10), nullptr, 9,
                                 g_items};
        wnd = rx::ui::CreateDialogTemplate(t, nullptr, TestProc, 0, pagefx::kModule);
        return wnd;
    }
    // A missing control also reads as disabled, so an id expected to be disabled must be among
    // those passed to Make.
    bool Enabled(int id) const { return IsWindowEnabled(GetDlgItem(wnd, id)) != FALSE; }

    HWND wnd = nullptr;
};

TEST_F(TestWindows, Page300RefillsOnlyTheChangedLayoutCombo)
{
    rxpi::PAGE300CTX ctx{};
    ctx.pBlock = pBlock;
    Make(&ctx, {301, 302, 178}, {303, 304, 306}, {163, 164}, {349, 358, 2377});
    ASSERT_NE(wnd, nullptr);
    // Subclassed only after Make, so messages sent while the combos are created are not counted.
    for (int id : {303, 304, 306}) {
        HWND h = GetDlgItem(wnd, id);
        g_old[h] = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingProc)));
    }
    for (WORD id : {303, 304, 306}) {
        SCOPED_TRACE(id);
        // Cleared each round, so that the counts below belong to this one refresh.
        g_resets.clear();
        pBlock->POD_Nup_Check.sCurrent = 1;
        // Unchecked first, so the check seen afterwards must come from the refresh.
        CheckDlgButton(wnd, 302, BST_UNCHECKED);
        EXPECT_EQ(rxpi::Page300RefreshItem(wnd, id, 0), 1);
        EXPECT_EQ(IsDlgButtonChecked(wnd, 302), BST_CHECKED);
        EXPECT_EQ(pBlock->Layout_Check.sCurrent, 1);
        // Counts distinct combos, not resets: a single entry, under the refreshed id, means the
        // other two lists were left alone.
        EXPECT_EQ(g_resets.size(), 1u);
        EXPECT_EQ(g_resets.count(id), 1u);
    }
    // Procedures go back before the map is cleared; otherwise CountingProc would find no entry and
    // forward to a null procedure.
    for (auto& [h, old] : g_old)
        SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    g_old.clear();
}

TEST_F(TestWindows, Page300OrderWithLayoutFive)
{
    ASSERT_NE(pBlock->lpOrder, nullptr);
    ASSERT_NE(pBlock->lpLayout, nullptr);
    // The test reads the first four records and expects the selection to land on index 4, so five
    // are needed.
    ASSERT_GE(pBlock->lpOrder->sCount, 5);
    rxpi::PAGE300CTX ctx{};
    ctx.pBlock = pBlock;
    Make(&ctx, {302}, {304}, {}, {});
    pBlock->lpLayout->sCurrent = 5;
    const OPTIONRECORD* r = pOptionRecords(pBlock->lpOrder);
    pBlock->lpOrder->sCurrent = r[0].sValue;   // not offered with layout 5
    rxpi::Page300RefreshItem(wnd, 304, 0);
    HWND combo = GetDlgItem(wnd, 304);
    for (int i = 0, n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0)); i < n; ++i) {
        // The item data carries the option's value, so it is compared with the records' values and
        // not with their indexes.
        const SHORT v = static_cast<SHORT>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
        for (int k = 0; k < 4; ++k)
            EXPECT_NE(v, r[k].sValue) << "option " << k << " offered";
    }
    // The current value was withdrawn from the list, so the refresh has to move it. Value and
    // index differ here, 3 against 4, which shows that both fields are updated.
    EXPECT_EQ(pBlock->lpOrder->sCurrent, 3);
    EXPECT_EQ(pBlock->lpOrder->sCurrentIndex, 4);
}

// With a null window the update still works on the block: 150 is pulled down to the maximum of 99
// and -4 up to the minimum of 0. The redraw word is set beforehand because it selects what the
// update handles.
TEST_F(TestWindows, Page300ClampsItsNumbersWithoutAWindow)
{
    pBlock->CyclePage.sMin = 1;
    pBlock->CyclePage.sMax = 99;
    pBlock->CyclePage.sCurrent = 150;
    pBlock->TabIShiftSize.sMin = 0;
    pBlock->TabIShiftSize.sMax = 30;
    pBlock->TabIShiftSize.sCurrent = -4;
    *rxpi::pRedrawWord(pBlock, REDRAW_PAGE300) = 0x800000 | 0x8000000;
    rxpi::vUpdatePage300(nullptr, pBlock);
    EXPECT_EQ(pBlock->CyclePage.sCurrent, 99);
    EXPECT_EQ(pBlock->TabIShiftSize.sCurrent, 0);
}

TEST_F(TestWindows, Dialog3000GroupsDisableAndReset)
{
    rxpi::DLG3000CTX ctx{};
    ctx.pBlock = pBlock;
    Make(&ctx, {}, {3042, 3051, 3054, 3056}, {}, {3045, 3047, 3049, 3109, 3050, 3043, 3055});
    // The record holds pointers, so the values set here and the results read back after each group
    // call go through the same fields.
    const rxpi::COLORRECORDREF r = rxpi::ColorRecordOf(pBlock, 0);
    // Nonzero values on both sides of zero, so that the reset to 0 is visible.
    r.pBright->sCurrent = 5;
    r.pContrast->sCurrent = -3;
    r.pSaturation->sCurrent = 2;
    rxpi::vEnableDlg3000Group(wnd, 0, 2, pBlock);
    EXPECT_EQ(r.pBright->sCurrent, 0);
    EXPECT_EQ(r.pContrast->sCurrent, 0);
    EXPECT_EQ(r.pSaturation->sCurrent, 0);
    EXPECT_FALSE(Enabled(3045));
    EXPECT_FALSE(Enabled(3049));
    // The record may come without this field; the step is then passed over.
    if (r.pPureBlack != nullptr) {
        r.pPureBlack->sCurrent = 0;
        rxpi::vEnableDlg3000Group(wnd, 0, 1, pBlock);
        EXPECT_EQ(r.pPureBlack->sCurrent, 1);
        EXPECT_FALSE(Enabled(3051));
    }
    rxpi::vEnableDlg3000Group(wnd, 1, 3, pBlock);
    EXPECT_TRUE(Enabled(3056));
    // Only 3042, 3054, 3056 and 3051 have bits.
    EXPECT_EQ(rxpi::Dlg3000RefreshItem(wnd, 3045, 0), 0);
}

TEST_F(TestWindows, Dialog2320ModeOneDisablesEverythingTheAutomaticCheckTheBack)
{
    ASSERT_NE(pBlock->lpImgShiftMode, nullptr);
    rxpi::DIALOGCONTEXT ctx{nullptr, pBlock};
    Make(&ctx, {2354}, {}, {2321, 2322, 2332, 2333, 2350, 2351}, {2323, 2334});
    struct Case {
        SHORT mode, automatic;
        bool front, back;
    };
    // Mode 1 turns off both sides, automatic alone turns off just the back, and neither leaves
    // everything on. In this order the later cases must also enable again what the first one
    // disabled.
    for (const Case& c : {Case{1, 0, false, false}, Case{0, 1, true, false}, Case{0, 0, true, true}}) {
        // Traces as 10, 1 and 0 for the three cases.
        SCOPED_TRACE(c.mode * 10 + c.automatic);
        pBlock->lpImgShiftMode->sCurrent = c.mode;
        pBlock->ImgShiftBackAuto_Check.sCurrent = c.automatic;
        // The same id is refreshed in every case, so the radio that ends up checked follows the
        // block's mode and not the id passed.
        EXPECT_EQ(rxpi::Dlg2320RefreshItem(wnd, 2351, 0), 1);
        EXPECT_EQ(IsDlgButtonChecked(wnd, c.mode == 1 ? 2351 : 2350), BST_CHECKED);
        for (int id : {2321, 2322, 2323, 2354})
            EXPECT_EQ(Enabled(id), c.front) << id;
        for (int id : {2332, 2333, 2334})
            EXPECT_EQ(Enabled(id), c.back) << id;
    }
}

TEST_F(TestWindows, Dialog2355ChecksItsFirstRadioForOtherValues)
{
    ASSERT_NE(pBlock->lpWidePaperPos, nullptr);
    rxpi::DLG2355CTX ctx{pBlock};
    Make(&ctx, {}, {}, {2357, 2358, 2359}, {});
    // Values 1 and 2 have radios of their own; 0 and the out-of-range 7 both fall back to 2357.
    // The refreshed id stays 2358 throughout, so the value alone decides.
    for (auto [value, radio] : {std::pair{1, 2358}, std::pair{2, 2359}, std::pair{0, 2357}, std::pair{7, 2357}}) {
        pBlock->lpWidePaperPos->sCurrent = static_cast<SHORT>(value);
        EXPECT_EQ(rxpi::Dlg2355RefreshItem(wnd, 2358, 0), 1);
        EXPECT_EQ(IsDlgButtonChecked(wnd, radio), BST_CHECKED) << value;
    }
}

}  // namespace
