// The placeholder edit, the tagged static text's layout with a measure of
// the test's own, and the white edit that selects nothing.
#include <gtest/gtest.h>

#include "rx/dlgtemplate.h"
#include "rx/uiactions.h"
#include "rx/uiresponder.h"
#include "rx/uirender.h"
#include "rx/wstr.h"
#include "textcontrols.h"

namespace {

// Every character is 10 pixels wide, 12 in bold.
int Measure(const std::u16string& t, bool bold) { return static_cast<int>(t.size()) * (bold ? 12 : 10); }

std::string Show(const std::vector<TextPiece>& pieces) {
    std::string s;
    for (const auto& p : pieces)
        s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + (p.bold ? ",B" : "") + ")" + rx::ToUtf8(p.text);
    return s;
}

TEST(TaggedText, LayoutTable) {
    struct Case {
        const char16_t* text;
        int width;
        const char* pieces;
    } cases[] = {
        {u"one two", 200, "(0,0)one two"},
        // Words wrap whole; the blank stays with the first line.
        {u"one two three", 80, "(0,0)one two (0,20)three"},
        {u"a <B>bold<b> plain", 500, "(0,0)a (20,0,B)bold(68,0) plain"},
        // "</B>" is text: "<" then "/B>" ... and bold stays on.
        {u"<B>x</B>y", 500, "(0,0,B)x</B>y"},
        // "<x>" loses its "<".
        {u"a<x>b", 500, "(0,0)ax>b"},
        // A trailing tag stops the drawing.
        {u"end<B>", 500, "(0,0)end"},
        {u"end<", 500, "(0,0)end"},
        // CR LF gives two line breaks.
        {u"a\r\nb", 500, "(0,0)a(0,40)b"},
        // A word wider than the control is not split.
        {u"abcdefghijkl", 50, "(0,20)abcdefghijkl"},
        // Japanese wraps between any two characters, but a closing mark
        // never begins a line and an opening mark never ends one.
        {u"あいうえ", 30, "(0,0)あいう(0,20)え"},
        {u"あいう。えお", 30, "(0,0)あい(0,20)う。え(0,40)お"},
        {u"あい「うえ", 30, "(0,0)あい(0,20)「うえ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rx::ToUtf8(c.text));
        EXPECT_EQ(Show(LayoutTaggedText(c.text, c.width, 20, Measure)), c.pieces);
    }
}

INT_PTR CALLBACK NoProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

const rx::ui::DialogItem kItems[] = {
    {u"EDIT", nullptr, 10, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, 5, 5, 100, 12},
    {u"EDIT", u"Read me", 11, WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_READONLY, 5, 25, 100, 40},
    {u"BUTTON", u"OK", 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 5, 70, 40, 14},
};

struct Host {
    CCommentEdit comment;
    HWND dlg = nullptr;
    static INT_PTR CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m == WM_INITDIALOG) {
            SetWindowLongPtrW(h, DWLP_USER, l);
            return TRUE;
        }
        auto* self = reinterpret_cast<Host*>(GetWindowLongPtrW(h, DWLP_USER));
        if (self && m == WM_COMMAND) self->comment.OnParentCommand(LOWORD(w), HIWORD(w), reinterpret_cast<HWND>(l));
        return FALSE;
    }
};

std::string Text(HWND h) {
    WCHAR b[256];
    int n = GetWindowTextW(h, b, 256);
    return rx::ToUtf8(std::u16string(b, n > 0 ? n : 0));
}

TEST(CommentEdit, PlaceholderCases) {
    Host host;
    host.dlg = rx::ui::CreateDialogTemplate({u"Host", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 200, 100, nullptr, 0, kItems},
                                           nullptr, &Host::Proc, reinterpret_cast<LPARAM>(&host));
    ASSERT_NE(host.dlg, nullptr);
    HWND edit = GetDlgItem(host.dlg, 10), ok = GetDlgItem(host.dlg, 12);
    rx::ui::UserFocus(ok);
    host.comment.SubclassWindow(edit);
    host.comment.SetPlaceholder(u"** Specify Printer Here **");
    EXPECT_EQ(Text(edit), "** Specify Printer Here **");
    EXPECT_EQ(host.comment.IsEmpty(), 1);
    // Focus clears the field; leaving without typing brings the placeholder back.
    rx::ui::UserFocus(edit);
    EXPECT_EQ(Text(edit), "");
    rx::ui::UserFocus(ok);
    EXPECT_EQ(Text(edit), "** Specify Printer Here **");
    EXPECT_EQ(host.comment.IsEmpty(), 1);
    // A typed name stays.
    rx::ui::Type(edit, u"LaserOne");
    rx::ui::UserFocus(ok);
    EXPECT_EQ(Text(edit), "LaserOne");
    EXPECT_EQ(host.comment.IsEmpty(), 0);
    // Deleting it all and leaving shows the placeholder again.
    rx::ui::ReplaceText(edit, u"");
    rx::ui::UserFocus(ok);
    EXPECT_EQ(Text(edit), "** Specify Printer Here **");
    EXPECT_EQ(host.comment.IsEmpty(), 1);
    // A typed text equal to the placeholder counts as empty.
    rx::ui::ReplaceText(edit, u"** Specify Printer Here **");
    EXPECT_EQ(host.comment.IsEmpty(), 1);
    DestroyWindow(host.dlg);
}

TEST(TaggedStatic, BaseFontRemakesBothFontsAndKeepsTheHeights) {
    HWND dlg = rx::ui::CreateDialogTemplate({u"Host", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 200, 100, nullptr, 0, kItems},
                                           nullptr, NoProc, 0);
    stcTextC text;
    text.SubclassWindow(GetDlgItem(dlg, 10));
    LOGFONTW before{};
    ASSERT_TRUE(GetObjectW(text.GetNormalFont(), sizeof before, &before));
    const int line = text.GetLineHeight();
    LOGFONTW lf{};
    lf.lfHeight = -30;
    lf.lfWeight = FW_BOLD;
    std::u16string(u"Arial").copy(lf.lfFaceName, LF_FACESIZE - 1);
    HFONT dialogFont = CreateFontIndirectW(&lf);
    text.SetBaseFont(dialogFont);
    LOGFONTW normal{}, bold{};
    ASSERT_TRUE(GetObjectW(text.GetNormalFont(), sizeof normal, &normal));
    ASSERT_TRUE(GetObjectW(text.GetBoldFont(), sizeof bold, &bold));
    EXPECT_EQ(rx::ToUtf8(normal.lfFaceName), "Arial");
    EXPECT_EQ(normal.lfHeight, -30);
    EXPECT_EQ(normal.lfWeight, FW_NORMAL);
    EXPECT_EQ(rx::ToUtf8(bold.lfFaceName), "Arial");
    EXPECT_EQ(bold.lfWeight, FW_BOLD);
    EXPECT_EQ(text.GetLineHeight(), line);
    // No font: nothing changes.
    HFONT kept = text.GetNormalFont();
    text.SetBaseFont(nullptr);
    EXPECT_EQ(text.GetNormalFont(), kept);
    DeleteObject(dialogFont);
    DestroyWindow(dlg);
}

// The tagged static takes the font its dialog gave the control (so its
// texts match the page's), and paints in its colours: the system's until
// set, then the text, bold text and background colours set.
TEST(TaggedStatic, TakesTheDialogsFontAndPaintsInItsColours) {
    const rx::ui::DialogItem items[] = {
        {u"STATIC", u"plain words <B>bold words<B>", 20, WS_CHILD | WS_VISIBLE | SS_LEFT, 5, 5, 150, 14},
    };
    HWND dlg = rx::ui::CreateDialogTemplate(
        {u"Host", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 170, 30, u"MS UI Gothic", 9, items}, nullptr, NoProc, 0);
    ASSERT_NE(dlg, nullptr);
    HWND control = GetDlgItem(dlg, 20);
    stcTextC text;
    text.SubclassWindow(control);
    LOGFONTW dialogFont{}, normal{}, bold{};
    ASSERT_TRUE(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0)), sizeof dialogFont, &dialogFont));
    ASSERT_TRUE(GetObjectW(text.GetNormalFont(), sizeof normal, &normal));
    ASSERT_TRUE(GetObjectW(text.GetBoldFont(), sizeof bold, &bold));
    EXPECT_EQ(std::u16string(normal.lfFaceName), u"MS UI Gothic");
    EXPECT_EQ(normal.lfHeight, dialogFont.lfHeight);
    EXPECT_EQ(bold.lfHeight, dialogFont.lfHeight);
    EXPECT_EQ(bold.lfWeight, FW_BOLD);

    constexpr COLORREF kRed = RGB(200, 0, 0), kBlue = RGB(0, 0, 200), kGreen = RGB(0, 160, 0);
    struct Counts {
        long face = 0, green = 0, red = 0, blue = 0, dark = 0, area = 0;
    };
    auto paint = [&] {
        rx::ui::RenderedImage img;
        EXPECT_TRUE(rx::ui::RenderWindow(dlg, img));
        RECT d{}, c{};
        GetWindowRect(dlg, &d);
        GetWindowRect(control, &c);
        OffsetRect(&c, -d.left, -d.top);
        Counts n;
        for (int y = c.top; y < c.bottom; ++y)
            for (int x = c.left; x < c.right; ++x) {
                const COLORREF p = img.At(x, y);
                ++n.area;
                n.face += p == GetSysColor(COLOR_BTNFACE);
                n.green += p == kGreen;
                n.red += GetRValue(p) > 120 && GetGValue(p) < 80 && GetBValue(p) < 80;
                n.blue += GetBValue(p) > 120 && GetRValue(p) < 80 && GetGValue(p) < 80;
                n.dark += GetRValue(p) + GetGValue(p) + GetBValue(p) < 200;
            }
        return n;
    };
    Counts plain = paint();
    EXPECT_GT(plain.face, plain.area / 2);
    EXPECT_GT(plain.dark, 20);
    EXPECT_EQ(plain.red + plain.blue + plain.green, 0);
    text.SetTextColor(kRed);
    text.SetBoldColor(kBlue);
    text.SetBackColor(kGreen);
    Counts coloured = paint();
    EXPECT_GT(coloured.green, coloured.area / 2);
    EXPECT_GT(coloured.red, 10);
    EXPECT_GT(coloured.blue, 10);
    EXPECT_EQ(coloured.face, 0);
    text.SetBackColor(static_cast<COLORREF>(-1));
    EXPECT_GT(paint().face, plain.area / 2);
    DestroyWindow(dlg);
}

TEST(WhiteEdit, SelectsNothing) {
    HWND dlg = rx::ui::CreateDialogTemplate({u"Host", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 200, 100, nullptr, 0, kItems},
                                           nullptr, NoProc, 0);
    HWND edit = GetDlgItem(dlg, 11);
    CWhiteEdit white;
    white.SubclassWindow(edit);
    EXPECT_EQ(SendMessageW(edit, EM_SETSEL, 0, -1), 1);
    DWORD start = 9, end = 9;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, end);
    // Tab into it selects nothing; the caret can still be placed.
    rx::ui::UserFocus(GetDlgItem(dlg, 10));
    rx::ui::PressKey(GetDlgItem(dlg, 10), VK_TAB);
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, end);
    SendMessageW(edit, EM_SETSEL, 3, 3);
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 3u);
    EXPECT_EQ(end, 3u);
    DestroyWindow(dlg);
}

}  // namespace
