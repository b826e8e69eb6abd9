// The watermark edit dialog over a block (as the page hands it its
// snapshot): new and delete at the list's limits, typing into the text,
// size and angle edits, dragging the text, centring and resetting; and the
// page's side: the dialog's work comes back only with OK.
#include <cstring>
#include <string>

#include "page_host.h"
#include "pages/watermark_page.h"
#include "rx/commctrl.h"
#include "rx/uirender.h"
#include "settings/uiblock.h"
#include "settings/usertypes.h"

namespace {

using pagefx::PageHost;

void SetText(WATERMARKENTRY& e, const std::u16string& s)
{
    std::memset(e.szText, 0, sizeof e.szText);
    std::memcpy(e.szText, s.c_str(), s.size() * sizeof(char16_t));
}

class WatermarkEdit : public PageHost {
protected:
    void SetUp() override
    {
        PageHost::SetUp();
        ASSERT_NE(pBlock->pUserLists, nullptr);
        list = pBlock->pUserLists->pWatermark;
        ASSERT_NE(list, nullptr);
        ASSERT_NE(list->pEdit, nullptr);
        Users(2);
        pBlock->bWatermarkCurrent = 1;
    }
    void TearDown() override
    {
        if (dlg != nullptr && IsWindow(dlg))
            DestroyWindow(dlg);
        PageHost::TearDown();
    }
    // n user entries "W1" ... "Wn", each from the default entry.
    void Users(int n)
    {
        list->wCount = static_cast<WORD>(n + 1);
        std::memset(&list->pEntries[0], 0, sizeof(WATERMARKENTRY));
        for (int i = 1; i <= n; ++i) {
            list->pEntries[i] = *list->pEdit;
            SetText(list->pEntries[i], u"W" + pagefx::U16(i));
        }
    }
    HWND OpenDialog()
    {
        rx::ui::DialogTemplate t = rxpi::WatermarkEditTemplate();
        t.style |= WS_VISIBLE;
        dlg = rx::ui::CreateDialogTemplate(t, nullptr, rxpi::WatermarkEditDialogProc, reinterpret_cast<LPARAM>(pBlock),
                                           pagefx::kModule);
        rx::ui::PumpMessages();
        return dlg;
    }
    HWND D(int id) const { return GetDlgItem(dlg, id); }
    void Click(int id)
    {
        rx::ui::ClickDlgItem(dlg, id);
        rx::ui::PumpMessages();
    }
    LRESULT Sel() const { return SendMessageW(D(1103), LB_GETCURSEL, 0, 0); }
    std::u16string Line(int i) const
    {
        WCHAR t[64] = {};
        SendMessageW(D(1103), LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
        return t;
    }
    std::u16string DText(int id) const
    {
        WCHAR t[64] = {};
        GetWindowTextW(D(id), t, 64);
        return t;
    }
    void Replace(int id, std::u16string_view s)
    {
        rx::ui::ReplaceText(D(id), s);
        rx::ui::PumpMessages();
    }
    bool StillOpen() const { return dlg != nullptr && GetWindowLongPtrW(dlg, DWLP_USER) != 0; }
    WATERMARKENTRY& At(int i) { return list->pEntries[i]; }

    WATERMARKLIST* list = nullptr;
    HWND dlg = nullptr;
};

TEST_F(WatermarkEdit, NewStopsAtFiftyUserEntriesAndDeleteFreesAPlace)
{
    Users(49);
    ASSERT_NE(OpenDialog(), nullptr);
    ASSERT_TRUE(IsWindowEnabled(D(1104)));
    Click(1104);
    EXPECT_EQ(list->wCount, 51);
    EXPECT_EQ(Sel(), 50);
    EXPECT_FALSE(IsWindowEnabled(D(1104)));
    EXPECT_EQ(std::u16string(At(50).szFont), std::u16string(list->pEdit->szFont));
    EXPECT_EQ(At(50).dwSize, list->pEdit->dwSize);
    Click(1105);
    EXPECT_EQ(list->wCount, 50);
    EXPECT_EQ(Sel(), 49);
    EXPECT_TRUE(IsWindowEnabled(D(1104)));
}

TEST_F(WatermarkEdit, DeletingSelectsTheEntryBefore)
{
    Users(3);
    pBlock->bWatermarkCurrent = 2;
    ASSERT_NE(OpenDialog(), nullptr);
    Click(1105);
    EXPECT_EQ(list->wCount, 3);
    EXPECT_EQ(Sel(), 1);
    EXPECT_EQ(std::u16string(At(2).szText), u"W3");   // the next entry moved down
    EXPECT_EQ(Line(2), u"W3");
    EXPECT_TRUE(IsWindowEnabled(D(1106)));
}

TEST_F(WatermarkEdit, DeletingTheOnlyUserEntrySelectsTheEmptyOneAndDisablesEditing)
{
    Users(1);
    ASSERT_NE(OpenDialog(), nullptr);
    Click(1105);
    EXPECT_EQ(list->wCount, 1);
    EXPECT_EQ(Sel(), 0);
    for (int id : {1105, 1106, 1108, 1114, 1117, 1132, 1140})
        EXPECT_FALSE(IsWindowEnabled(D(id))) << id;
    EXPECT_TRUE(IsWindowEnabled(D(1104)));
}

TEST_F(WatermarkEdit, TypingRenamesTheListLineAtEachKeystroke)
{
    ASSERT_NE(OpenDialog(), nullptr);
    Replace(1106, u"");
    EXPECT_EQ(Line(1), u"");
    rx::ui::Type(D(1106), u"A");
    rx::ui::PumpMessages();
    EXPECT_EQ(Line(1), u"A");
    rx::ui::Type(D(1106), u"B");
    rx::ui::PumpMessages();
    EXPECT_EQ(Line(1), u"AB");
    EXPECT_EQ(std::u16string(At(1).szText), u"AB");
    EXPECT_EQ(Sel(), 1);
    EXPECT_EQ(pBlock->wActiveDialogId, 1100);
}

TEST_F(WatermarkEdit, SizeBelowEightWarnsAtOkAndAboveFourHundredIsCut)
{
    ASSERT_NE(OpenDialog(), nullptr);
    Replace(1114, u"500");
    EXPECT_EQ(DText(1114), u"400");
    EXPECT_EQ(At(1).dwSize, 400u);
    Replace(1114, u"5");
    EXPECT_EQ(At(1).dwSize, 5u);
    const int boxes = Count(rx::ui::RequestKind::MessageBox);
    Click(IDOK);
    EXPECT_EQ(Count(rx::ui::RequestKind::MessageBox), boxes + 1);
    EXPECT_EQ(DText(1114), u"8");
    EXPECT_EQ(At(1).dwSize, 8u);
    EXPECT_TRUE(StillOpen());   // the dialog stays
    Click(IDOK);
    EXPECT_FALSE(StillOpen());
}

TEST_F(WatermarkEdit, MinusIsTakenOnlyInFrontOfAPositiveAngle)
{
    ASSERT_NE(OpenDialog(), nullptr);
    struct Case {
        const char16_t* text;
        DWORD caret;
        char16_t ch;
        const char16_t* after;
    };
    const Case cases[] = {
        {u"45", 0, u'-', u"-45"}, {u"-45", 0, u'-', u"-45"}, {u"45", 1, u'-', u"45"},
        {u"-45", 0, u'1', u"-45"}, {u"", 0, u'-', u"-"},
    };
    for (const Case& k : cases) {
        Replace(1117, k.text);
        SendMessageW(D(1117), EM_SETSEL, k.caret, k.caret);
        SendMessageW(D(1117), WM_CHAR, k.ch, 0);
        rx::ui::PumpMessages();
        EXPECT_EQ(DText(1117), std::u16string(k.after)) << "caret " << k.caret << " char " << char(k.ch);
    }
    Replace(1117, u"45");
    SendMessageW(D(1117), EM_SETSEL, 0, 0);
    SendMessageW(D(1117), WM_CHAR, u'-', 0);
    rx::ui::PumpMessages();
    EXPECT_EQ(At(1).lAngle, -450);
    Replace(1117, u"95");
    EXPECT_EQ(At(1).lAngle, 900);
    EXPECT_EQ(DText(1117), u"90");
}

TEST_F(WatermarkEdit, DraggingToTheCornerMovesTheCentreToHalfThePaper)
{
    ASSERT_NE(OpenDialog(), nullptr);
    rxpi::WATERMARKPREVIEW p{};
    rxpi::vWatermarkPreviewGeometry(dlg, pBlock, &p, 1125);
    ASSERT_GT(p.rcPage.right, p.rcPage.left);
    rx::ui::MouseMessage(dlg, POINT{p.ptCentre.x, p.ptCentre.y}, WM_LBUTTONDOWN, MK_LBUTTON);
    rx::ui::MouseMessage(dlg, POINT{p.rcPage.right - 2, p.rcPage.bottom - 2}, WM_MOUSEMOVE, MK_LBUTTON);
    rx::ui::MouseMessage(dlg, POINT{p.rcPage.right - 2, p.rcPage.bottom - 2}, WM_LBUTTONUP, 0);
    rx::ui::PumpMessages();
    const LONG x = static_cast<LONG>(At(1).dwCenterX), y = static_cast<LONG>(At(1).dwCenterY);
    // Half the paper in 0.1 mm, less the two pixels and the rounding.
    EXPECT_NEAR(x, p.lPaperWidth / 20, p.lPaperWidth / 20 / 10);
    EXPECT_NEAR(y, p.lPaperLength / 20, p.lPaperLength / 20 / 10);
    EXPECT_EQ(DText(1127), pagefx::U16(x / 10) + u"mm");
    EXPECT_EQ(DText(1129), pagefx::U16(-(y / 10)) + u"mm");
    Click(1132);
    EXPECT_EQ(DText(1127), u"0mm");
    EXPECT_EQ(DText(1129), u"0mm");
    EXPECT_EQ(At(1).dwCenterX, 0u);
    EXPECT_EQ(At(1).dwCenterY, 0u);
}

TEST_F(WatermarkEdit, ThePreviewDrawsTheTextAndTheDensitySample)
{
    At(1).dwColor = 0;
    At(1).dwSize = 150;
    ASSERT_NE(OpenDialog(), nullptr);
    rxpi::WATERMARKPREVIEW p{};
    rxpi::vWatermarkPreviewGeometry(dlg, pBlock, &p, 1125);
    rx::ui::RenderedImage img;
    ASSERT_TRUE(rx::ui::RenderWindow(dlg, img));
    EXPECT_TRUE(rx::ui::WritePng(img, ::testing::TempDir() + "/dialog1100.png"));
    RECT win{};
    GetWindowRect(dlg, &win);
    POINT o{0, 0};
    ClientToScreen(dlg, &o);
    int dark = 0, blue = 0;
    for (int y = p.rcInner.top; y < p.rcInner.bottom; ++y)
        for (int x = p.rcInner.left; x < p.rcInner.right; ++x) {
            const COLORREF c = img.At(x + o.x - win.left, y + o.y - win.top);
            dark += c == RGB(0, 0, 0) ? 1 : 0;
            blue += c == RGB(0, 0, 255) ? 1 : 0;
        }
    EXPECT_GT(dark, 0);
    EXPECT_GT(blue, 0);
    RECT sample{};
    GetWindowRect(D(1133), &sample);
    EXPECT_EQ(img.At((sample.left + sample.right) / 2 - win.left, (sample.top + sample.bottom) / 2 - win.top), RGB(0, 0, 0));
}

TEST_F(WatermarkEdit, RestoreDefaultsKeepsTheText)
{
    At(1).dwSize = 200;
    At(1).lAngle = 300;
    At(1).dwStyle = 4;
    At(1).dwColor = 10;
    At(1).dwCenterX = 55;
    ASSERT_NE(OpenDialog(), nullptr);
    Click(1140);
    EXPECT_EQ(std::u16string(At(1).szText), u"W1");
    EXPECT_EQ(At(1).dwSize, list->pEdit->dwSize);
    EXPECT_EQ(At(1).lAngle, list->pEdit->lAngle);
    EXPECT_EQ(At(1).dwStyle, list->pEdit->dwStyle);
    EXPECT_EQ(At(1).dwColor, list->pEdit->dwColor);
    EXPECT_EQ(At(1).dwCenterX, list->pEdit->dwCenterX);
    EXPECT_EQ(DText(1114), pagefx::U16(static_cast<long>(list->pEdit->dwSize)));
}

TEST_F(WatermarkEdit, AStoredIndexBeyondTheListOpensOnTheEmptyEntry)
{
    Users(2);
    pBlock->bWatermarkCurrent = 7;
    ASSERT_NE(OpenDialog(), nullptr);
    EXPECT_EQ(Sel(), 0);
    EXPECT_FALSE(IsWindowEnabled(D(1106)));
    Click(IDOK);
    EXPECT_EQ(pBlock->bWatermarkCurrent, 0);
}

// ---- the page's side ----

INT_PTR CALLBACK DeleteAllButOne(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_INITDIALOG) {
        auto* b = reinterpret_cast<UIPARAMBLOCK*>(l);
        b->pUserLists->pWatermark->wCount = 2;
        b->bWatermarkCurrent = 1;
        return TRUE;
    }
    if (m == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
        EndDialog(h, LOWORD(w));
        return TRUE;
    }
    return FALSE;
}

TEST_F(WatermarkEdit, ThePageTakesTheDialogsListOnlyWithOk)
{
    Users(4);
    pBlock->bWatermarkCurrent = 3;
    for (int answer : {IDCANCEL, IDOK}) {
        StandIn(1100, DeleteAllButOne, answer);
        ASSERT_NE(Open(rxpi::WatermarkTemplate(), rxpi::WatermarkPageProc), nullptr);
        EnableWindow(Item(503), TRUE);
        rx::ui::ClickDlgItem(page, 503);
        rx::ui::PumpMessages();
        list = pBlock->pUserLists->pWatermark;
        if (answer == IDCANCEL) {
            EXPECT_EQ(list->wCount, 5);
            EXPECT_EQ(pBlock->bWatermarkCurrent, 3);
            EXPECT_EQ(SendMessageW(Item(502), CB_GETCOUNT, 0, 0), 5);
        } else {
            EXPECT_EQ(list->wCount, 2);
            EXPECT_EQ(pBlock->bWatermarkCurrent, 1);
            EXPECT_EQ(SendMessageW(Item(502), CB_GETCOUNT, 0, 0), 2);
            EXPECT_EQ(SendMessageW(Item(502), CB_GETCURSEL, 0, 0), 1);
        }
        DestroyWindow(page);
        page = nullptr;
    }
}

}  // namespace
