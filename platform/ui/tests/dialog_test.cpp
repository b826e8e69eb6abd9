// Dialogs from templates written as tables: creation, the modal loop and
// its responder, nesting, keys and the dialog window data.
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <map>
#include <vector>

#include "rx/dlgtemplate.h"
#include "rx/uiactions.h"
#include "rx/uiresponder.h"
#include "rx/uiview.h"
#include "rx/winbase.h"
#include "rx/winuser.h"

namespace {

// Exercises the dialog layer end to end: templates are registered under one module handle for the
// whole suite, then opened as modal or modeless dialogs. Most tests send messages through
// ScriptProc, which takes its handlers from the Script that g_script points to, so a test sets
// g_script before it opens a dialog and clears it once the windows are gone. A modal call blocks
// in its own loop, so a responder installed beforehand plays the user: the loop asks it, and it
// clicks in the waiting window. The last part adds a child page and a pre-translation hook to show
// which dialog gets Enter and Escape.
const HINSTANCE kModule = reinterpret_cast<HINSTANCE>(static_cast<UINT_PTR>(0x4A000));

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// A row holds class, text, id, style, then x, y, width and height in dialog units. Row order
// matters to the tests: 182 must stay the first tab stop and IDCANCEL the last child. Item 108
// lacks WS_VISIBLE, which the hidden-control check depends on.
const rx::ui::DialogItem kPaperTypes[] = {
    {u"STATIC", u"給紙トレイ", -1, kChild | SS_LEFT, 8, 4, 100, 8},
    {u"BUTTON", u"用紙種類設定(&I)...", 182, kChild | WS_TABSTOP | BS_PUSHBUTTON, 8, 20, 80, 14},
    {u"STATIC", nullptr, 108, WS_CHILD | SS_LEFT, 8, 40, 18, 18},
    {u"BUTTON", u"OK", IDOK, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 60, 80, 50, 14},
    {u"BUTTON", u"キャンセル", IDCANCEL, kChild | WS_TABSTOP, 114, 80, 50, 14},
};
// Leaving out WS_VISIBLE keeps a modeless dialog hidden until ShowWindow. WS_SYSMENU supplies the
// system menu that SystemMenuCommands edits.
const rx::ui::DialogTemplate kPaperTypesTemplate{u"用紙種類設定", WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_SYSMENU,
                                                 10, 10, 170, 100, u"ＭＳ Ｐゴシック", 9, kPaperTypes};

// Item 2927 is an automatic check box: a click toggles it without any code in the dialog
// procedure, so a test can click it and read the state back.
const rx::ui::DialogItem kEdit[] = {
    {u"BUTTON", u"ﾊﾟﾝﾁ穴", 2927, kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 8, 8, 80, 10},
    {u"BUTTON", u"OK", IDOK, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 8, 30, 50, 14},
    {u"BUTTON", u"キャンセル", IDCANCEL, kChild | WS_TABSTOP, 62, 30, 50, 14},
};
const rx::ui::DialogTemplate kEditTemplate{u"用紙種類", WS_POPUP | WS_CAPTION | DS_MODALFRAME, 20, 20, 120, 50,
                                           nullptr, 0, kEdit};

// Templates are shared by all tests of the suite, while the window count is taken anew for each
// test, so a leaked window is blamed on the test that left it.
class UiDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        rx::ui::RegisterDialogTemplate(kModule, 2910, kPaperTypesTemplate);
        rx::ui::RegisterDialogTemplate(kModule, 2920, kEditTemplate);
        // The same template under a string name; a lookup in another letter case must still find
        // it.
        rx::ui::RegisterDialogTemplate(kModule, u"NAMED", kEditTemplate);
    }
    static void TearDownTestSuite() { rx::ui::UnregisterDialogTemplates(kModule); }
    void SetUp() override { start_ = rx::ui::WindowCount(); }
    // Posted messages are drained before the count, so that work still queued cannot change it
    // afterwards. A test that leaves a window open fails here.
    void TearDown() override {
        rx::ui::PumpMessages();
        EXPECT_EQ(rx::ui::WindowCount(), start_);
    }
    int start_ = 0;
};

// A dialog procedure driven by a table of handlers per message.
struct Script {
    // The three handlers share one signature. For other, the WPARAM position carries the message
    // number, because ScriptProc passes m there and drops the real wParam.
    std::function<INT_PTR(HWND, WPARAM, LPARAM)> init, command, other;
    std::vector<UINT> seen;
};
// A dialog procedure is a plain function pointer and cannot capture a test's locals, so the script
// is reached through this global. Nested dialogs share it and must tell themselves apart by their
// HWND.
Script* g_script = nullptr;

INT_PTR CALLBACK ScriptProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    Script* s = g_script;
    if (!s) return FALSE;
    // Recorded before any handler runs, so seen also lists messages that nobody handles.
    s->seen.push_back(m);
    // Without an init handler WM_INITDIALOG falls through to other, and with neither set the
    // answer is FALSE.
    if (m == WM_INITDIALOG && s->init) return s->init(h, w, l);
    if (m == WM_COMMAND) {
        if (s->command) return s->command(h, w, l);
        // Default behaviour for a script without a command handler: OK and Cancel close the dialog
        // with their own id as the result. A script that sets command takes over this duty and
        // must call EndDialog itself.
        if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) {
            EndDialog(h, LOWORD(w));
            return TRUE;
        }
        return FALSE;
    }
    if (s->other) return s->other(h, m, l);
    return FALSE;
}

TEST_F(UiDialogTest, MissingTemplatesFailAsOnWindows) {
    Script s;
    g_script = &s;
    SetLastError(0);
    // The two failures differ in their result: a template that cannot be found gives -1, while an
    // owner handle that is not a window gives 0. ScriptProc is not called in either case.
    EXPECT_EQ(DialogBoxParamW(kModule, MAKEINTRESOURCEW(3380), nullptr, ScriptProc, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(DialogBoxParamW(reinterpret_cast<HINSTANCE>(0x1234), MAKEINTRESOURCEW(2910), nullptr, ScriptProc, 0), -1);
    EXPECT_EQ(CreateDialogParamW(kModule, MAKEINTRESOURCEW(3200), nullptr, ScriptProc, 0), nullptr);
    EXPECT_EQ(DialogBoxParamW(kModule, MAKEINTRESOURCEW(2910), reinterpret_cast<HWND>(0x999), ScriptProc, 0), 0);
    EXPECT_TRUE(s.seen.empty());
    EXPECT_TRUE(rx::ui::HasDialogTemplate(kModule, u"named"));
    // A number sign followed by digits is the text form of a numeric resource id, so this finds
    // the template registered as 2920.
    EXPECT_TRUE(rx::ui::HasDialogTemplate(kModule, u"#2920"));
    g_script = nullptr;
}

TEST_F(UiDialogTest, ControlsStandWhereTheTablePutsThem) {
    Script s;
    LPARAM init = 0;
    std::map<int, RECT> rects;
    bool hiddenVisible = true;
    // All checks on the live window sit in this handler, because the dialog is destroyed before
    // DialogBoxParamW returns. What is compared later is copied out to the test's locals.
    s.init = [&](HWND h, WPARAM first, LPARAM l) -> INT_PTR {
        init = l;
        EXPECT_EQ(reinterpret_cast<HWND>(first), GetDlgItem(h, 182));  // the first tab stop
        for (int id : {182, IDOK, 108}) {
            RECT r;
            GetWindowRect(GetDlgItem(h, id), &r);
            // GetWindowRect answers in screen coordinates, so both corners are converted to the
            // dialog's client area, which is the origin the template positions count from.
            POINT tl{r.left, r.top}, br{r.right, r.bottom};
            ScreenToClient(h, &tl);
            ScreenToClient(h, &br);
            rects[id] = RECT{tl.x, tl.y, br.x, br.y};
        }
        hiddenVisible = IsWindowVisible(GetDlgItem(h, 108));
        rx::ui::WindowView v;
        rx::ui::GetWindowView(h, v);
        EXPECT_EQ(v.templateId, 2910);
        EXPECT_EQ(v.fontName, u"ＭＳ Ｐゴシック");
        EXPECT_EQ(v.dialogUnits.right - v.dialogUnits.left, 170);
        RECT c;
        GetClientRect(h, &c);
        // The template size describes the client area, not the whole window: 170 by 100 units must
        // come back as the client rectangle, with caption and frame added outside it.
        EXPECT_EQ(c.right, rx::ui::DialogUnitsToPixelsX(170));
        EXPECT_EQ(c.bottom, rx::ui::DialogUnitsToPixelsY(100));
        EndDialog(h, 77);  // ends before the dialog is shown or waits
        return TRUE;
    };
    g_script = &s;
    rx::ui::ScriptedResponder script;
    rx::ui::ScopedResponder scoped(script.AsResponder());
    // Since init already called EndDialog, the call returns 77 without waiting, and the responder
    // must not have been asked about a dialog.
    EXPECT_EQ(DialogBoxParamW(kModule, MAKEINTRESOURCEW(2910), nullptr, ScriptProc, 1234), 77);
    EXPECT_EQ(init, 1234);
    EXPECT_EQ(script.Count(rx::ui::RequestKind::Dialog), 0u);
    // Built from the row of 182: left 8 and top 20, right 8 + 80 = 88, bottom 20 + 14 = 34.
    // Converting the edges as one RECT keeps rounding the same as in the layout under test.
    RECT want = rx::ui::DialogUnitsToPixels(RECT{8, 20, 88, 34});
    EXPECT_EQ(rects[182].left, want.left);
    EXPECT_EQ(rects[182].top, want.top);
    EXPECT_EQ(rects[182].right, want.right);
    EXPECT_EQ(rects[182].bottom, want.bottom);
    EXPECT_FALSE(hiddenVisible);
    ASSERT_GE(s.seen.size(), 2u);
    // The procedure is still called while the window is torn down, which is why g_script may be
    // cleared only after the modal call has returned.
    EXPECT_EQ(s.seen.back(), static_cast<UINT>(WM_NCDESTROY));
    g_script = nullptr;
}

TEST_F(UiDialogTest, NestedModalDialogsThroughTheResponder) {
    // The outer dialog opens the inner one from button 182; the inner one
    // answers IDOK or IDCANCEL.
    HWND outer = nullptr, inner = nullptr;
    INT_PTR innerResult = 0;
    bool outerBlocked = false, checkedAtOk = false;
    Script s;
    s.init = [&](HWND h, WPARAM, LPARAM) -> INT_PTR {
        // WM_INITDIALOG arrives first for the outer dialog and then for the inner one, so the
        // first handle seen is kept as outer.
        if (!outer) outer = h;
        else inner = h;
        return TRUE;
    };
    s.command = [&](HWND h, WPARAM w, LPARAM) -> INT_PTR {
        if (h == outer && LOWORD(w) == 182) {
            // This modal call runs inside the outer dialog's WM_COMMAND. The outer handler, and
            // the click that caused it, return only when the inner dialog has ended.
            innerResult = DialogBoxParamW(kModule, MAKEINTRESOURCEW(2920), h, ScriptProc, 0);
            return TRUE;
        }
        // The check box is read here, while the inner dialog still exists; after EndDialog and the
        // return of the modal call its controls are gone.
        if (h == inner && LOWORD(w) == IDOK) checkedAtOk = IsDlgButtonChecked(h, 2927) == BST_CHECKED;
        if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) {
            EndDialog(h, LOWORD(w));
            return TRUE;
        }
        return FALSE;
    };
    g_script = &s;
    rx::ui::ScriptedResponder script;
    script.Then(rx::ui::RequestKind::Dialog, [&](const rx::ui::Request& q) {
        EXPECT_EQ(q.templateId, 2910);
        rx::ui::Response r;
        // The click opens the inner dialog, so the second step of the script runs before this one
        // returns. The answer tells the loop whether the click could be made.
        r.answer = rx::ui::ClickDlgItem(q.window, 182);
        return r;
    });
    script.Then(rx::ui::RequestKind::Dialog, [&](const rx::ui::Request& q) {
        EXPECT_EQ(q.templateId, 2920);
        EXPECT_EQ(GetActiveWindow(), q.window);
        // Sampled while the inner dialog waits, because the owner is disabled just for that time.
        // The next step finds it enabled again.
        outerBlocked = !IsWindowEnabled(outer) && !rx::ui::CanUserReach(GetDlgItem(outer, IDOK));
        rx::ui::Click(GetDlgItem(q.window, 2927));
        rx::ui::Response r;
        r.answer = rx::ui::ClickDlgItem(q.window, IDOK);
        return r;
    });
    // Button 182 did not end the outer dialog, so its loop asks a second time, which makes three
    // requests for two dialogs.
    script.Then(rx::ui::RequestKind::Dialog, [&](const rx::ui::Request& q) {
        EXPECT_EQ(q.window, outer);
        EXPECT_TRUE(IsWindowEnabled(outer));
        rx::ui::Response r;
        r.answer = rx::ui::ClickDlgItem(q.window, IDCANCEL);
        return r;
    });
    rx::ui::ScopedResponder scoped(script.AsResponder());
    EXPECT_EQ(DialogBoxParamW(kModule, MAKEINTRESOURCEW(2910), nullptr, ScriptProc, 0), IDCANCEL);
    EXPECT_EQ(innerResult, IDOK);
    EXPECT_TRUE(outerBlocked);
    EXPECT_TRUE(checkedAtOk);
    // No step left over means that the loops asked exactly as often as the script expected.
    EXPECT_EQ(script.Pending(), 0u);
    EXPECT_FALSE(IsWindow(outer));
    EXPECT_FALSE(IsWindow(inner));
    g_script = nullptr;
}

TEST_F(UiDialogTest, GivingUpCancelsEvenADialogThatIgnoresCancel) {
    Script polite;
    g_script = &polite;
    // No responder is installed here, so the loop falls back to giving up, which reaches the
    // dialog as Cancel; the default branch of ScriptProc then ends it.
    EXPECT_EQ(DialogBoxParamW(kModule, MAKEINTRESOURCEW(2920), nullptr, ScriptProc, 0), IDCANCEL);
    Script stubborn;
    // Claims every command as handled but never calls EndDialog. The modal call must still come
    // back with IDCANCEL instead of looping without end.
    stubborn.command = [](HWND, WPARAM, LPARAM) -> INT_PTR { return TRUE; };
    g_script = &stubborn;
    EXPECT_EQ(DialogBoxParamW(kModule, MAKEINTRESOURCEW(2920), nullptr, ScriptProc, 0), IDCANCEL);
    // A responder that never acts is given up on as well.
    rx::ui::ScopedResponder idle([](const rx::ui::Request& q) {
        rx::ui::Response r = rx::ui::DefaultResponse(q);
        // Answering 1 claims that something was done although no window was touched, so the loop
        // cannot rely on the answer alone to see progress.
        if (q.kind == rx::ui::RequestKind::Dialog) r.answer = 1;
        return r;
    });
    g_script = &polite;
    EXPECT_EQ(DialogBoxParamW(kModule, MAKEINTRESOURCEW(2920), nullptr, ScriptProc, 0), IDCANCEL);
    g_script = nullptr;
}

TEST_F(UiDialogTest, KeysAndTheCloseBox) {
    std::vector<int> commands;
    Script s;
    // The handler records the command and leaves the window open, so one dialog serves the whole
    // key sequence.
    s.command = [&](HWND, WPARAM w, LPARAM) -> INT_PTR {
        commands.push_back(LOWORD(w));
        return TRUE;
    };
    g_script = &s;
    HWND d = CreateDialogParamW(kModule, MAKEINTRESOURCEW(2910), nullptr, ScriptProc, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(IsWindowVisible(d));  // the template has no WS_VISIBLE
    ShowWindow(d, SW_SHOW);
    HWND button = GetDlgItem(d, 182);
    rx::ui::PressKey(button, VK_RETURN);   // a push button with the focus answers Enter itself
    rx::ui::PressKey(d, VK_RETURN);
    rx::ui::PressKey(button, VK_ESCAPE);
    EXPECT_EQ(SendMessageW(d, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
    // Moving the default button must also move the BS_DEFPUSHBUTTON style: OK falls back to a
    // plain push button and Cancel takes the style over. From then on Enter in the dialog means
    // IDCANCEL.
    SendMessageW(d, DM_SETDEFID, IDCANCEL, 0);
    EXPECT_EQ(GetWindowLongW(GetDlgItem(d, IDOK), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
    EXPECT_EQ(GetWindowLongW(GetDlgItem(d, IDCANCEL), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    rx::ui::PressKey(d, VK_RETURN);
    rx::ui::CloseBox(d);
    // Tab from 182 skips the static 108, which is no tab stop, and lands on OK. It sends no
    // command, so the list below does not grow.
    rx::ui::PressKey(button, VK_TAB);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, IDOK));
    // In order: Enter on the button, Enter in the dialog, Escape, Enter after the default moved to
    // Cancel, and the close box, which arrives as IDCANCEL too.
    EXPECT_EQ(commands, (std::vector<int>{182, IDOK, IDCANCEL, IDCANCEL, IDCANCEL}));
    DestroyWindow(d);
    g_script = nullptr;
}

// GetDlgItem answers from the dialog's children as they are now: controls
// added, destroyed, renumbered, moved to another parent or in the z-order.
TEST_F(UiDialogTest, ControlIdsFollowTheChildren) {
    // A lambda without captures converts to a dialog procedure. It answers TRUE to WM_INITDIALOG
    // alone, so this test needs no Script.
    HWND d = CreateDialogParamW(kModule, MAKEINTRESOURCEW(2910), nullptr,
                                [](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR { return m == WM_INITDIALOG; }, 0);
    ASSERT_NE(d, nullptr);
    HWND ok = GetDlgItem(d, IDOK);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(GetDlgItem(d, 700), nullptr);
    // For a child window the menu argument is the control id, here 700.
    HWND added = CreateWindowExW(0, u"BUTTON", u"x", kChild, 0, 0, 10, 10, d, reinterpret_cast<HMENU>(700), kModule,
                                 nullptr);
    EXPECT_EQ(GetDlgItem(d, 700), added);
    SetWindowLongPtrW(added, GWLP_ID, 701);
    EXPECT_EQ(GetDlgItem(d, 700), nullptr);
    EXPECT_EQ(GetDlgItem(d, 701), added);
    // Two controls with one id: the first in the z-order answers.
    SetWindowLongPtrW(added, GWLP_ID, IDOK);
    EXPECT_EQ(GetDlgItem(d, IDOK), ok);
    SetWindowPos(added, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetDlgItem(d, IDOK), added);
    DestroyWindow(added);
    EXPECT_EQ(GetDlgItem(d, IDOK), ok);
    // A control that lost WS_CHILD before it was destroyed is gone as well.
    HWND loose = CreateWindowExW(0, u"BUTTON", u"y", kChild, 0, 0, 10, 10, d, reinterpret_cast<HMENU>(702), kModule,
                                 nullptr);
    EXPECT_EQ(GetDlgItem(d, 702), loose);
    // Without WS_CHILD the window no longer looks like a child, yet its destruction must still
    // take it out of the dialog's list of children.
    SetWindowLongW(loose, GWL_STYLE, GetWindowLongW(loose, GWL_STYLE) & ~WS_CHILD);
    DestroyWindow(loose);
    EXPECT_EQ(GetDlgItem(d, 702), nullptr);
    EXPECT_EQ(GetWindow(GetDlgItem(d, IDCANCEL), GW_HWNDNEXT), nullptr);  // no handle of it left among the children
    // A control given to another dialog is found there only.
    HWND other = CreateDialogParamW(kModule, MAKEINTRESOURCEW(2920), nullptr,
                                    [](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR { return m == WM_INITDIALOG; }, 0);
    ASSERT_NE(other, nullptr);
    HWND moved = GetDlgItem(d, 182);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(GetDlgItem(other, 182), nullptr);
    // SetParent moves both the lookup and the ownership: 182 is found in the other dialog and is
    // destroyed together with it.
    SetParent(moved, other);
    EXPECT_EQ(GetDlgItem(d, 182), nullptr);
    EXPECT_EQ(GetDlgItem(other, 182), moved);
    DestroyWindow(other);
    EXPECT_FALSE(IsWindow(moved));
    EXPECT_EQ(GetDlgItem(d, 182), nullptr);
    DestroyWindow(d);
}

TEST_F(UiDialogTest, SystemMenuCommands) {
    Script s;
    s.command = [](HWND, WPARAM, LPARAM) -> INT_PTR { return TRUE; };
    g_script = &s;
    HWND d = CreateDialogParamW(kModule, MAKEINTRESOURCEW(2910), nullptr, ScriptProc, 0);
    ASSERT_NE(d, nullptr);
    ShowWindow(d, SW_SHOW);
    HMENU m = GetSystemMenu(d, FALSE);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GetSystemMenu(d, FALSE), m);  // one menu per window
    EXPECT_EQ(GetMenuItemID(m, 0), static_cast<UINT>(SC_CLOSE));
    AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(m, MF_STRING, 16, u"&About");
    // An item of the menu reaches the window as WM_SYSCOMMAND; one that is
    // not there does nothing.
    size_t before = s.seen.size();
    EXPECT_TRUE(rx::ui::ChooseSystemMenuItem(d, 16));
    EXPECT_NE(std::find(s.seen.begin() + before, s.seen.end(), static_cast<UINT>(WM_SYSCOMMAND)), s.seen.end());
    before = s.seen.size();
    EXPECT_FALSE(rx::ui::ChooseSystemMenuItem(d, 32));
    EXPECT_EQ(std::find(s.seen.begin() + before, s.seen.end(), static_cast<UINT>(WM_SYSCOMMAND)), s.seen.end());
    EXPECT_EQ(GetSystemMenu(d, TRUE), nullptr);  // reverted
    DestroyWindow(d);
    g_script = nullptr;
}

TEST_F(UiDialogTest, DialogWindowDataAndMessageResults) {
    Script s;
    // Starts at -1 so that a handler that never ran cannot pass for a cleared slot, which reads 0.
    LONG_PTR seenResultOnEntry = -1;
    s.other = [&](HWND h, WPARAM m, LPARAM) -> INT_PTR {
        if (m == WM_NOTIFY) {
            seenResultOnEntry = GetWindowLongPtrW(h, DWLP_MSGRESULT);
            // Leaves 5 in the slot on purpose: the second WM_NOTIFY must find 0 there on entry and
            // not this leftover.
            SetWindowLongPtrW(h, DWLP_MSGRESULT, 5);
            return TRUE;
        }
        if (m == WM_USER + 50) {
            SetWindowLongPtrW(h, DWLP_MSGRESULT, 9);
            return FALSE;  // the result counts only when the procedure answers TRUE
        }
        return FALSE;
    };
    g_script = &s;
    HWND d = CreateDialogParamW(kModule, MAKEINTRESOURCEW(2920), nullptr, ScriptProc, 0);
    ASSERT_NE(d, nullptr);
    int context = 3;
    SetWindowLongPtrW(d, DWLP_USER, reinterpret_cast<LONG_PTR>(&context));
    EXPECT_EQ(GetWindowLongPtrW(d, DWLP_USER), reinterpret_cast<LONG_PTR>(&context));
    EXPECT_EQ(GetWindowLongPtrW(d, DWLP_DLGPROC), reinterpret_cast<LONG_PTR>(ScriptProc));
    NMHDR n{};
    EXPECT_EQ(SendMessageW(d, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n)), 5);
    EXPECT_EQ(SendMessageW(d, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n)), 5);
    EXPECT_EQ(seenResultOnEntry, 0);  // cleared before each call
    EXPECT_EQ(SendMessageW(d, WM_USER + 50, 0, 0), 0);
    // SetWindowLongW returns the previous value, which shows that the 9 stayed in the slot
    // although SendMessageW answered 0. Both index names address the same slot.
    EXPECT_EQ(SetWindowLongW(d, DWL_MSGRESULT, TRUE), 9);
    EXPECT_EQ(GetWindowLongPtrW(d, DWLP_MSGRESULT), TRUE);
    DestroyWindow(d);
    g_script = nullptr;
}

TEST_F(UiDialogTest, PostedMessagesRunInTheModalLoopAndFocusComesBack) {
    HWND host = CreateWindowExW(0, u"#32770", u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr,
                                nullptr, nullptr);
    // The dialog below is given this child as owner, not the top-level host. The test then expects
    // the host to be enabled and the focus to be back on this edit.
    HWND edit = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, host,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(116)), nullptr, nullptr);
    SetFocus(edit);
    Script s;
    s.init = [](HWND h, WPARAM, LPARAM) -> INT_PTR {
        // Posted, not sent, so it waits in the queue until the modal loop takes it out. EndDialog
        // is then called from inside the loop, and 55 rather than IDCANCEL shows that it ran
        // before the loop gave up.
        PostMessageW(h, WM_USER + 7, 0, 0);
        return TRUE;
    };
    s.other = [](HWND h, WPARAM m, LPARAM) -> INT_PTR {
        if (m == WM_USER + 7) EndDialog(h, 55);
        return FALSE;
    };
    g_script = &s;
    EXPECT_EQ(DialogBoxParamW(kModule, MAKEINTRESOURCEW(2920), edit, ScriptProc, 0), 55);
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_TRUE(IsWindowEnabled(host));
    DestroyWindow(host);
    g_script = nullptr;
}

TEST_F(UiDialogTest, AControlOfAnUnknownClassFailsTheDialog) {
    const rx::ui::DialogItem bad[] = {{u"NoSuchClass", nullptr, 1, kChild, 0, 0, 10, 10}};
    Script s;
    g_script = &s;
    // Creation stops at the unknown class, so the call returns -1 and the procedure gets no
    // WM_INITDIALOG as its last message.
    EXPECT_EQ(rx::ui::DialogBoxTemplate({u"x", WS_POPUP, 0, 0, 50, 50, nullptr, 0, bad}, nullptr, ScriptProc, 0), -1);
    EXPECT_TRUE(s.seen.empty() || s.seen.back() != static_cast<UINT>(WM_INITDIALOG));
    // With DS_NOFAILCREATE the dialog opens without the control.
    s.init = [](HWND h, WPARAM, LPARAM) -> INT_PTR {
        EXPECT_EQ(GetDlgItem(h, 1), nullptr);
        EndDialog(h, 3);
        return TRUE;
    };
    EXPECT_EQ(rx::ui::DialogBoxTemplate({u"x", WS_POPUP | DS_NOFAILCREATE, 0, 0, 50, 50, nullptr, 0, bad}, nullptr,
                                        ScriptProc, 0),
              3);
    g_script = nullptr;
}

TEST_F(UiDialogTest, GroupAndTabOrder) {
    // WS_GROUP opens a group that lasts until the next item with WS_GROUP: 11, 12 and 13 form one,
    // and 14 starts the next, which also holds OK.
    const rx::ui::DialogItem items[] = {
        {u"BUTTON", u"a", 11, kChild | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0, 0, 10, 10},
        {u"BUTTON", u"b", 12, kChild | BS_AUTORADIOBUTTON, 0, 10, 10, 10},
        {u"BUTTON", u"c", 13, kChild | WS_DISABLED | BS_AUTORADIOBUTTON, 0, 20, 10, 10},
        {u"EDIT", nullptr, 14, kChild | WS_TABSTOP | WS_GROUP, 0, 30, 10, 10},
        {u"BUTTON", u"OK", IDOK, kChild | WS_TABSTOP, 0, 40, 10, 10},
    };
    HWND d = rx::ui::CreateDialogTemplate({u"x", WS_POPUP | WS_VISIBLE, 0, 0, 50, 60, nullptr, 0, items}, nullptr,
                                          nullptr, 0);
    ASSERT_NE(d, nullptr);
    HWND a = GetDlgItem(d, 11), b = GetDlgItem(d, 12), e = GetDlgItem(d, 14), ok = GetDlgItem(d, IDOK);
    EXPECT_EQ(GetNextDlgGroupItem(d, a, FALSE), b);
    EXPECT_EQ(GetNextDlgGroupItem(d, b, FALSE), a);  // the disabled one is skipped
    EXPECT_EQ(GetNextDlgGroupItem(d, a, TRUE), b);
    // Item 12 has no WS_TABSTOP, so Tab goes from 11 straight to the edit 14. Past either end of
    // the dialog the search wraps around.
    EXPECT_EQ(GetNextDlgTabItem(d, a, FALSE), e);
    EXPECT_EQ(GetNextDlgTabItem(d, ok, FALSE), a);
    EXPECT_EQ(GetNextDlgTabItem(d, a, TRUE), ok);
    DestroyWindow(d);
}

}  // namespace

namespace {

// A child dialog (a page inside the dialog) that takes the default-button
// question and Cancel itself.
const rx::ui::DialogItem kPageItems[] = {
    {u"EDIT", u"", 301, kChild | WS_TABSTOP | WS_BORDER, 4, 4, 80, 12},
};
// DS_CONTROL and WS_CHILD make this a page inside another dialog, not a window of its own; the
// test passes the host as its parent.
const rx::ui::DialogTemplate kPageTemplate{nullptr, WS_CHILD | DS_CONTROL, 0, 0, 100, 40, nullptr, 0, kPageItems};

HWND g_page = nullptr;
BOOL PageFirst(MSG* m) {
    // The framework's walk: the page (a dialog among the message's
    // ancestors) runs the dialog manager on itself first.
    if (g_page && (m->hwnd == g_page || IsChild(g_page, m->hwnd))) return IsDialogMessageW(g_page, m);
    return FALSE;
}

}  // namespace

TEST_F(UiDialogTest, KeysGoThroughThePreTranslationFirst) {
    std::vector<std::pair<HWND, int>> commands;
    int defIdAsked = 0;
    Script s;
    s.command = [&](HWND h, WPARAM w, LPARAM) -> INT_PTR {
        commands.emplace_back(h, LOWORD(w));
        return TRUE;
    };
    s.other = [&](HWND h, UINT m, LPARAM) -> INT_PTR {
        // Answers for the page alone and lets the top dialog fall back to its own default button.
        // The id 1006 belongs to no control, so seeing it as a command proves that this answer was
        // used.
        if (m != DM_GETDEFID || h != g_page) return FALSE;
        ++defIdAsked;
        // DM_GETDEFID returns its value through DWLP_MSGRESULT; the TRUE below just tells the
        // dialog manager to take it from there.
        SetWindowLongPtrW(h, DWLP_MSGRESULT, MAKELRESULT(1006, DC_HASDEFID));
        return TRUE;
    };
    g_script = &s;
    HWND d = CreateDialogParamW(kModule, MAKEINTRESOURCEW(2910), nullptr, ScriptProc, 0);
    ASSERT_NE(d, nullptr);
    ShowWindow(d, SW_SHOW);
    g_page = rx::ui::CreateDialogTemplate(kPageTemplate, d, ScriptProc, 0, kModule);
    ASSERT_NE(g_page, nullptr);
    ShowWindow(g_page, SW_SHOW);
    HWND edit = GetDlgItem(g_page, 301);

    // Without a hook the top dialog's manager answers.
    rx::ui::PressKey(edit, VK_RETURN);
    rx::ui::PressKey(edit, VK_ESCAPE);
    EXPECT_EQ(commands, (std::vector<std::pair<HWND, int>>{{d, IDOK}, {d, IDCANCEL}}));
    EXPECT_EQ(defIdAsked, 0);

    commands.clear();
    EXPECT_EQ(rx::ui::SetPreTranslateHook(PageFirst), nullptr);
    rx::ui::PressKey(edit, VK_RETURN);
    rx::ui::PressKey(edit, VK_ESCAPE);
    rx::ui::PressKey(GetDlgItem(d, 182), VK_ESCAPE);  // outside the page: the top dialog again
    // Asked once: Enter needs the default id, Escape maps to IDCANCEL without it.
    EXPECT_EQ(defIdAsked, 1);
    EXPECT_EQ(commands, (std::vector<std::pair<HWND, int>>{{g_page, 1006}, {g_page, IDCANCEL}, {d, IDCANCEL}}));
    // A message for a window outside the dialog is not the dialog's.
    MSG m{};
    m.hwnd = GetDlgItem(d, 182);
    m.message = WM_KEYDOWN;
    m.wParam = VK_RETURN;
    EXPECT_FALSE(IsDialogMessageW(g_page, &m));
    // Setting a hook returns the one before it, so this both removes PageFirst and proves that it
    // was installed. It must be gone before g_page loses its window.
    EXPECT_EQ(rx::ui::SetPreTranslateHook(nullptr), PageFirst);
    DestroyWindow(d);
    g_page = nullptr;
    g_script = nullptr;
}
