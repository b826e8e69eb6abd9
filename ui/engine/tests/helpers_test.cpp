// The dialog helpers of the engine on a test page with one button: the
// sheet's change notice, controls laid over an item, rectangles, item
// messages and the paper source's position among the allowed options.
#include "engine_fixture.h"
#include "rx/prsht.h"
#include "rx/winuser.h"
#include "rx/wstr.h"

namespace {

constexpr WORD kButton = 170;
int g_changed = 0;

LRESULT CALLBACK PageProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == PSM_CHANGED) {
        ++g_changed;
        return 7;
    }
    return DefWindowProcW(h, m, w, l);
}

class DialogHelpers : public enginefx::EngineFixture {
protected:
    void SetUp() override
    {
        enginefx::EngineFixture::SetUp();
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = PageProc;
        wc.lpszClassName = u"RxHelpersPage";
        RegisterClassExW(&wc);
        page = CreateWindowExW(0, u"RxHelpersPage", u"page", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                               nullptr, nullptr, nullptr);
        ASSERT_NE(page, nullptr);
        button = CreateWindowExW(0, u"BUTTON", u"library", WS_CHILD | WS_VISIBLE, 10, 10, 80, 24, page,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(kButton)), nullptr, nullptr);
        ASSERT_NE(button, nullptr);
    }
    void TearDown() override
    {
        DestroyWindow(page);
        enginefx::EngineFixture::TearDown();
    }
    HWND page = nullptr;
    HWND button = nullptr;
};

TEST_F(DialogHelpers, SheetNotifyOverlaysAndTrayIndex)
{
    // A child window stands for the page; its parent for the sheet.
    HWND child = CreateChildWindow(u"STATIC", u"", WS_CHILD | WS_VISIBLE, 0, 40, 100, 50, page, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    g_changed = 0;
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
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(over, GWL_STYLE)) & 0x50010080u, 0x50010080u);
    HWND line = CreateStaticOverItem(page, kButton);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(GetDlgCtrlID(line), 0xFFFF);
    EXPECT_EQ(CreateStaticOverItem(page, 4242), nullptr);
    RECT r = a;
    vScreenToClientRect(page, &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(SendItemMessage(page, kButton, WM_GETTEXTLENGTH, 0, 0), 7);

    // The paper source's position among the allowed options, by caption.
    OPTIONRECORD* rec = pOptionRecords(pBlock->lpMediaSource);
    for (SHORT i = 0; i < pBlock->lpMediaSource->sCount; ++i) {
        rec[i].sState = 1;
        rx::WCopy(rec[i].szName, 64, GetItemValueText(120, rec[i].sValue));
    }
    pBlock->lpMediaSource->sCurrent = 258;
    EXPECT_EQ(GetCurrentTrayListIndex(pBlock), IndexOf(120, 258));
    rec[IndexOf(120, 258)].sState = 4;
    EXPECT_EQ(GetCurrentTrayListIndex(pBlock), 0);
}

}  // namespace
