// The page base over small pages of the test's own: text tables, layouts
// in 14-pixel units, digit-only fields, modal sub-dialogs with the
// confirmed sub-dialog, and the main dialog's subscription relay.
#include <gtest/gtest.h>

#include "pagecore.h"
#include "pagemang.h"
#include "pagetable.h"
#include "rx/afxwin.h"
#include "rx/commctrl.h"
#include "rx/dlgtemplate.h"
#include "wizard_fixture.h"

namespace {

using rx::ui::Request;
using rx::ui::RequestKind;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// Both test templates are built from these items. The placeholder texts show later which controls
// a text table wrote to: one that still reads "placeholder 12" was left alone. No button has
// BS_DEFPUSHBUTTON, so Enter finds no default button here.
const rx::ui::DialogItem kPageItems[] = {
    {u"STATIC", u"placeholder 11", 11, kChild, 5, 5, 100, 10},
    {u"STATIC", u"placeholder 12", 12, kChild, 5, 20, 100, 10},
    {u"BUTTON", u"placeholder 13", 13, kChild | WS_TABSTOP, 5, 35, 60, 14},
    {u"EDIT", nullptr, 14, kChild | WS_TABSTOP | WS_BORDER, 5, 55, 30, 12},
    {u"EDIT", nullptr, 15, kChild | WS_TABSTOP | WS_BORDER, 40, 55, 30, 12},
    {u"BUTTON", u"OK", 21, kChild | WS_TABSTOP, 5, 75, 40, 14},
    {u"BUTTON", u"Cancel", 22, kChild | WS_TABSTOP, 50, 75, 40, 14},
};
constexpr WORD kChildTemplate = 9001, kModalTemplate = 9002;

class TestPage : public PageCore {
public:
    // The table pointer is stored and the rows are not copied, so the array has to outlive the
    // page.
    TestPage(int templateId, const PAGETEXT* texts) : templateId_(templateId), texts_(texts) {}
    int GetTemplateId() const override { return templateId_; }
    const PAGETEXT* GetTextTable() const override { return texts_; }
    // Button 13 is passed on with SendCommand, which is how a page manager gets to see it. Buttons
    // 21 and 22 end the dialog with IDOK and IDCANCEL. A change in field 14 runs the digit filter,
    // so typing and pasting take the same path.
    BOOL OnCommand(WORD id, WORD code, HWND) override {
        if (id == 14 && code == EN_CHANGE) FilterDigits(14, 1);
        if ((id == 21 || id == 22) && code == BN_CLICKED) EndDialog(hwnd_, id == 21 ? IDOK : IDCANCEL);
        if (id == 13 && code == BN_CLICKED) {
            SendCommand(13);
            return TRUE;
        }
        return FALSE;
    }
    // This only counts and leaves the window open, so a test can press Escape and go on using the
    // same dialog.
    void OnCancelRequest() override { ++cancels; }
    int cancels = 0;

private:
    int templateId_;
    const PAGETEXT* texts_;
};

// A row starts with the control id and the id of its text, and a row with id 0 ends the table. The
// 1 at the end of the row for control 12 marks it as skipped, so that control keeps its
// placeholder.
const PAGETEXT kTexts[] = {{11, 2, kNoText, 0}, {12, 5, kNoText, 1}, {13, 5, kNoText, 0}, {0, 0, 0, 0}};

class PageCoreTest : public WizardTest {
protected:
    // The profile is written before Load, and the templates are registered before a page is
    // created from them. A failed ASSERT in SetUp keeps the test body from running, so no test
    // works on texts that were not loaded.
    void SetUp() override {
        WizardTest::SetUp();
        Profile("Profile=xp");
        ASSERT_TRUE(TheSetupMang().Load(nullptr));
        HINSTANCE m = AfxGetResourceHandle();
        // DS_CONTROL makes the dialog behave as a part of its parent, so that Tab can move through
        // its controls. The modal template below has the same items but is a popup with a caption,
        // which a text table can then fill.
        rx::ui::RegisterDialogTemplate(m, kChildTemplate, {nullptr, WS_CHILD | DS_CONTROL, 0, 0, 200, 100, nullptr, 0, kPageItems});
        rx::ui::RegisterDialogTemplate(m, kModalTemplate,
                                       {u"Modal", WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 200, 100, nullptr, 0, kPageItems});
    }
};

TEST_F(PageCoreTest, TextTablesByMode) {
    // A child page: every entry but the skipped one.
    TestPage child(kChildTemplate, kTexts);
    child.SetOwner(nullptr, 0);
    HWND host = rx::ui::CreateDialogTemplate({u"Host", WS_POPUP | WS_CAPTION, 0, 0, 300, 200, nullptr, 0, {}}, nullptr,
                                             [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    // The rectangle is in pixels of the host's client area and wins over the 200 by 100 units of
    // the template: from 10 to 110 gives the width of 100 checked below.
    ASSERT_TRUE(child.CreateChild(host, RECT{10, 20, 110, 120}));
    EXPECT_EQ(WindowText(child.GetDlgItem(11)), MediaText(2));
    EXPECT_EQ(WindowText(child.GetDlgItem(12)), "placeholder 12");
    EXPECT_EQ(WindowText(child.GetDlgItem(13)), MediaText(5));
    RECT r{};
    GetWindowRect(child.GetSafeHwnd(), &r);
    // GetWindowRect answers in screen coordinates. Passing the RECT as two points converts both
    // corners to the host's client area, so the result does not depend on where the host stands.
    MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right - r.left, 100);
    // Layout in 14-pixel units, products cut toward zero.
    const PAGELAYOUT layout[] = {{11, 0, 1.5, 2.25, 3.99, 1.0}, {13, 1, -0.55, 1, 2, 9}, {12, 7, 9, 9, 9, 9}, {0, -1, 0, 0, 0, 0}};
    // Taken before the layout, because a row of kind 1 ignores its own height (9 here) and the old
    // height is what the result is compared with.
    RECT before13{};
    GetWindowRect(child.GetDlgItem(13), &before13);
    child.LayoutControls(layout);
    auto place = [&](int id) {
        RECT w{};
        GetWindowRect(child.GetDlgItem(id), &w);
        MapWindowPoints(nullptr, child.GetSafeHwnd(), reinterpret_cast<POINT*>(&w), 2);
        return w;
    };
    RECT p11 = place(11), p13 = place(13);
    // For control 11 the products are 1.5 * 14 = 21, 2.25 * 14 = 31.5 cut to 31, 3.99 * 14 = 55.86
    // cut to 55, and 1.0 * 14 = 14.
    EXPECT_EQ(p11.left, 21);
    EXPECT_EQ(p11.top, 31);
    EXPECT_EQ(p11.right - p11.left, 55);
    EXPECT_EQ(p11.bottom - p11.top, 14);
    // -0.55 * 14 is -7.7. Cutting toward zero gives -7, where rounding down would give -8, so this
    // row tells the two apart.
    EXPECT_EQ(p13.left, -7);
    EXPECT_EQ(p13.top, 14);
    EXPECT_EQ(p13.bottom - p13.top, before13.bottom - before13.top);  // kind 1 keeps the height
    // A control laid out past the page's right edge (the page is 100 pixels
    // wide) ends at the edge.
    const PAGELAYOUT wide[] = {{11, 0, 5, 1, 10, 1}, {0, -1, 0, 0, 0, 0}};
    // The left edge is 5 * 14 = 70 and the width 10 * 14 = 140, which would end at 210. The
    // control keeps its left edge and is narrowed to 30 pixels.
    child.LayoutControls(wide);
    p11 = place(11);
    EXPECT_EQ(p11.left, 70);
    EXPECT_EQ(p11.right, 100);
    DestroyWindow(host);

    // A modal page: the first entry is the caption.
    TestPage modal(kModalTemplate, kTexts);
    modal.SetOwner(nullptr, 1);
    std::string caption, first, third;
    rx::ui::ScriptedResponder s;
    // This step runs while DoModal is showing the dialog. The texts are copied out here because
    // the window is gone by the time DoModal returns and they are compared.
    s.Then(RequestKind::Dialog, [&](const Request& q) {
        caption = WindowText(q.window);
        first = WindowText(GetDlgItem(q.window, 11));
        third = WindowText(GetDlgItem(q.window, 13));
        // Enter closes no page; Escape reaches only the page's cancel request.
        rx::ui::PressKey(GetDlgItem(q.window, 14), VK_RETURN);
        rx::ui::PressKey(GetDlgItem(q.window, 14), VK_ESCAPE);
        EXPECT_TRUE(IsWindow(q.window));
        // The click goes through OnCommand, which ends the dialog with IDOK. Without it DoModal
        // would not get the result checked below.
        rx::ui::ClickDlgItem(q.window, 21);
        return Answered();
    });
    rx::ui::ScopedResponder scope(s.AsResponder());
    EXPECT_EQ(modal.DoModal(), IDOK);
    EXPECT_EQ(caption, MediaText(2));
    // In a modal page the first row goes to the window's caption, so control 11 itself keeps its
    // placeholder. In the child page above the same row filled the control.
    EXPECT_EQ(first, "placeholder 11");
    EXPECT_EQ(third, MediaText(5));
    EXPECT_EQ(modal.cancels, 1);
}

TEST_F(PageCoreTest, FilterDigits) {
    TestPage modal(kModalTemplate, kTexts);
    modal.SetOwner(nullptr, 1);
    rx::ui::ScriptedResponder s;
    s.Then(RequestKind::Dialog, [&](const Request& q) {
        HWND a = GetDlgItem(q.window, 14), b = GetDlgItem(q.window, 15);
        // The full stop is not kept in the field. It moves the focus on to the next field, as in
        // typing an address part by part.
        rx::ui::Type(a, u"192.");
        EXPECT_EQ(WindowText(a), "192");
        EXPECT_EQ(GetFocus(), b);
        // Pasted letters are removed.
        rx::ui::ReplaceText(a, u"1a2b3");
        EXPECT_EQ(WindowText(a), "123");
        EndDialog(q.window, IDCANCEL);
        return Answered();
    });
    rx::ui::ScopedResponder scope(s.AsResponder());
    modal.DoModal();
}

TEST_F(PageCoreTest, ModalSubDialogSetsTheConfirmedPage) {
    TestPage page(kChildTemplate, kTexts), bar(kChildTemplate, kTexts), sub(kModalTemplate, kTexts);
    // Command 13 on entry 0 leads to entry 1, the modal sub-dialog. The pages are declared before
    // the manager that points to them, so they outlive it. The row with id -1 ends the table.
    PAGEENTRY table[] = {
        {0, PAGEKIND_PAGE, &page, &bar, 2, 0, {{13, 1}}},
        {1, PAGEKIND_MODAL, &sub, nullptr, kNoText, 0, {}},
        {-1, 0, nullptr, nullptr, 0, 0, {}},
    };
    PageMang mang(table);
    HWND host = rx::ui::CreateDialogTemplate({u"Host", WS_POPUP | WS_CAPTION, 0, 0, 400, 300, nullptr, 0, {}}, nullptr,
                                             [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    mang.Start(host, nullptr, nullptr, WizardRunFlags{});
    EXPECT_EQ(WindowText(host), MediaText(2));
    // The order matters: OK sets page.confirmed in the first pass, so the second pass also shows
    // that Cancel clears a value left from before.
    for (int button : {21, 22}) {
        SCOPED_TRACE(button);
        rx::ui::ScriptedResponder s;
        s.Then(RequestKind::Dialog, [&](const Request& q) {
            rx::ui::ClickDlgItem(q.window, button);
            return Answered();
        });
        rx::ui::ScopedResponder scope(s.AsResponder());
        // The call returns only after the sub-dialog has ended. It answers 1 for OK and for
        // Cancel, as the command was handled either way, and the current entry stays 0 because a
        // modal entry does not replace the page.
        EXPECT_EQ(mang.OnCommand(13), 1);
        EXPECT_EQ(page.confirmed, button == 21 ? &sub : nullptr);
        EXPECT_EQ(mang.GetCurrent(), 0);
    }
    DestroyWindow(host);
}

TEST_F(PageCoreTest, SubscriptionRelayChecksTheSender) {
    rx::ui::ScriptedResponder r;
    r.Then(RequestKind::Dialog, [&](const Request& q) {
        // The message with the wrong sender goes first, while the licence step is still current.
        // Once the genuine one has led to step 32, a wrongly accepted command could no longer be
        // told apart.
        HWND main = q.window;
        PageCore* bar = WizardPageTable()[0].bar;
        HWND agree = bar->GetDlgItem(1006);
        // Another window with that id: not passed on.
        SendMessageW(main, WM_COMMAND, MAKEWPARAM(1006, BN_CLICKED), reinterpret_cast<LPARAM>(bar->GetDlgItem(1007)));
        EXPECT_EQ(ThePageMang().GetCurrent(), 0);
        SendMessageW(main, WM_COMMAND, MAKEWPARAM(1006, BN_CLICKED), reinterpret_cast<LPARAM>(agree));
        EXPECT_EQ(ThePageMang().GetCurrent(), 32);
        EndDialog(main, IDCANCEL);
        return Answered();
    });
    rx::ui::ScopedResponder scope(r.AsResponder());
    RunApp();
}

TEST_F(PageCoreTest, TooltipsFromTheTextTableFollowTheLanguage) {
    // The third field of a row is the id of its tooltip text. Control 11 has none, 13 has text 2,
    // 14 is marked as skipped, and 15 names a text that does not exist, which leaves one tool.
    const PAGETEXT tips[] = {{11, 2, kNoText, 0}, {13, kNoText, 2, 0}, {14, kNoText, 2, 1}, {15, kNoText, 4242, 0},
                             {0, 0, 0, 0}};
    TestPage child(kChildTemplate, tips);
    child.SetOwner(nullptr, 0);
    HWND host = rx::ui::CreateDialogTemplate({u"Host", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 300, 200, nullptr, 0, {}},
                                             nullptr, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    ASSERT_TRUE(child.CreateChild(host, RECT{10, 20, 210, 120}));
    ShowWindow(child.GetSafeHwnd(), SW_SHOW);
    HWND tip = child.GetToolTip();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(SendMessageW(tip, TTM_GETMAXTIPWIDTH, 0, 0), 200);
    // The tool is found by the page's window together with the control's window as its id. The
    // buffer starts empty, so a control without a tool gives an empty string.
    auto tipText = [&](int id) {
        WCHAR buf[256] = u"";
        TOOLINFOW ti{};
        ti.cbSize = sizeof(ti);
        ti.hwnd = child.GetSafeHwnd();
        ti.uId = reinterpret_cast<UINT_PTR>(child.GetDlgItem(id));
        ti.lpszText = buf;
        SendMessageW(tip, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&ti));
        return rx::ToUtf8(buf);
    };
    // Only the unskipped entry with an existing text has a tooltip.
    EXPECT_EQ(tipText(13), MediaText(2));
    EXPECT_EQ(tipText(14), "");
    EXPECT_EQ(tipText(15), "");
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    // Another language: the same tool with the new text.
    ASSERT_TRUE(TheSetupMang().SelectLanguage(0x0411));
    // Selecting the language changes the texts but not what the page already shows, so the page
    // has to be told to read them again. The tool count then shows that the tool was updated and
    // not added a second time.
    child.RefreshTexts();
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    // Control 11 and the tooltip of 13 both use text 2, so after the refresh they have to agree in
    // the new language.
    EXPECT_EQ(tipText(13), WindowText(child.GetDlgItem(11)));
    EXPECT_NE(tipText(13), MediaText(2));
    // The mouse over the control reaches the tooltip through the page's
    // pre-translation.
    EXPECT_TRUE(rx::ui::MouseMessage(child.GetDlgItem(13), POINT{2, 2}, WM_MOUSEMOVE));
    TOOLINFOW cur{};
    cur.cbSize = sizeof(cur);
    ASSERT_TRUE(SendMessageW(tip, TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&cur)));
    EXPECT_EQ(cur.uId, reinterpret_cast<UINT_PTR>(child.GetDlgItem(13)));
    // The setup manager is shared with the other tests in this process, so the language is put
    // back.
    TheSetupMang().SelectLanguage(0x0409);
    DestroyWindow(host);
    EXPECT_FALSE(IsWindow(tip));  // the page's tooltip goes with the page
}

TEST_F(PageCoreTest, KeysReachAChildPageBeforeItsMainDialog) {
    struct KeyPage : TestPage {
        using TestPage::TestPage;
        // Answering DM_GETDEFID with 0 says that there is no default button, and TRUE says that
        // the message was handled. Enter therefore presses nothing, and the count shows that the
        // page was asked.
        BOOL OnMessage(UINT msg, WPARAM, LPARAM, INT_PTR* result) override {
            if (msg != DM_GETDEFID) return FALSE;
            ++defIds;
            *result = 0;
            return TRUE;
        }
        int defIds = 0;
    };
    KeyPage child(kChildTemplate, kTexts);
    child.SetOwner(nullptr, 0);
    std::vector<int> mainCommands;
    // The dialog procedure has to be a plain function pointer, so its lambda can't capture
    // anything. It reaches the list through this static pointer, which must be set before the host
    // is created.
    static std::vector<int>* commands;
    commands = &mainCommands;
    HWND host = rx::ui::CreateDialogTemplate(
        {u"Host", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 300, 200, nullptr, 0, {}}, nullptr,
        [](HWND, UINT m, WPARAM w, LPARAM) -> INT_PTR {
            if (m == WM_COMMAND) commands->push_back(LOWORD(w));
            return m == WM_COMMAND;
        },
        0);
    ASSERT_TRUE(child.CreateChild(host, RECT{10, 20, 210, 120}));
    ShowWindow(child.GetSafeHwnd(), SW_SHOW);
    HWND edit = child.GetDlgItem(14);
    rx::ui::PressKey(edit, VK_RETURN);
    rx::ui::PressKey(edit, VK_ESCAPE);
    EXPECT_EQ(child.defIds, 1);      // the page is asked for its default button
    EXPECT_EQ(child.cancels, 1);     // and takes Escape itself
    // Had the host's own dialog handling taken the keys, Enter and Escape would have arrived here
    // as IDOK and IDCANCEL commands.
    EXPECT_TRUE(mainCommands.empty());
    EXPECT_TRUE(IsWindow(child.GetSafeHwnd()));  // Enter closed nothing
    DestroyWindow(host);
}

}  // namespace
