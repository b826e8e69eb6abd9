// What goes to the responder: message boxes, beeps, help, popup menus,
// file dialogs, and the terminal responder that a person answers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "rx/commctrl.h"
#include "rx/commdlg.h"
#include "rx/dlgtemplate.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/prsht.h"
#include "rx/uiactions.h"
#include "rx/htmlhelp.h"
#include "rx/uiresponder.h"
#include "rx/uiview.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/winuser.h"
#include "rx/wstr.h"
#include "rxtest.h"

namespace {

using rx::ui::Request;
using rx::ui::RequestKind;
using rx::ui::Response;

// Base fixture that guards against leaked windows. Each test is bracketed by two window counts, so
// a test that leaves a dialog, owner or control behind fails in TearDown even when its own checks
// pass. Tests that create an owner window must therefore destroy it before they end.
class UiResponderTest : public ::testing::Test {
protected:
    void SetUp() override { start_ = rx::ui::WindowCount(); }
    void TearDown() override {
        // Messages still waiting in the queue are handled before the count is taken, so that work
        // a test left posted is done by the time the numbers are compared.
        rx::ui::PumpMessages();
        EXPECT_EQ(rx::ui::WindowCount(), start_);
    }
    int start_ = 0;
};

// Runs the same call in two settings: first with no responder scoped by the test, where each box
// answers its default button, then with a script, where the queued answers are used up one per
// box.
TEST_F(UiResponderTest, MessageBoxDefaultsAndAnswers) {
    struct Case {
        UINT style;
        int defaultAnswer;
    };
    // The MB_DEFBUTTON flag picks the default by position: Yes/No with MB_DEFBUTTON2 gives No, and
    // Yes/No/Cancel with MB_DEFBUTTON3 gives Cancel. The last row asks for a fourth button where
    // there are three, and the third, Ignore, is expected.
    const Case cases[] = {
        {MB_OK, IDOK},          {MB_OKCANCEL, IDOK},         {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO}, {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_RETRYCANCEL, IDRETRY}, {MB_ABORTRETRYIGNORE | MB_DEFBUTTON4, IDIGNORE},
    };
    for (const Case& c : cases) EXPECT_EQ(MessageBoxW(nullptr, u"text", u"caption", c.style), c.defaultAnswer);
    rx::ui::ScriptedResponder script;
    // The answers are taken in this order. IDRETRY is queued on purpose for a box that has just OK
    // and Cancel.
    script.AnswerMessageBox(IDNO).AnswerMessageBox(IDRETRY);
    rx::ui::ScopedResponder scoped(script.AsResponder());
    EXPECT_EQ(MessageBoxW(nullptr, u"上書きしますか?", u"確認", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, u"x", nullptr, MB_OKCANCEL), IDOK);  // not one of its buttons: the default
    ASSERT_EQ(script.Seen().size(), 2u);
    EXPECT_EQ(script.Seen()[0].text, u"上書きしますか?");
    EXPECT_EQ(script.Seen()[0].title, u"確認");
    EXPECT_EQ(script.Seen()[1].title, u"エラー");
}

// Control id of the window that last took the focus from the probe. It starts at -1, so a run in
// which the probe loses no focus cannot be mistaken for a button id.
int g_lostTo = -1;
// Window procedure of the probe. For WM_KILLFOCUS, wParam is the window that gains the focus, so
// its control id tells which button of the message box received it.
LRESULT CALLBACK LoseFocus(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_KILLFOCUS) g_lostTo = GetDlgCtrlID(reinterpret_cast<HWND>(w));
    return DefWindowProcW(h, m, w, l);
}

TEST_F(UiResponderTest, AMessageBoxTakesTheFocusAndGivesItBack) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = LoseFocus;
    wc.lpszClassName = u"RxFocusProbe";
    RegisterClassExW(&wc);
    // The owner is a visible top-level window and the probe its child. The box is later opened
    // with the probe as its parent, yet it is the top-level owner that has to be disabled while
    // the box is up.
    HWND owner = CreateWindowExW(0, u"#32770", u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                                 nullptr, nullptr);
    HWND probe = CreateWindowExW(0, u"RxFocusProbe", u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, owner, nullptr,
                                 nullptr, nullptr);
    SetFocus(probe);
    bool ownerDisabled = false;
    std::string tree;
    // The responder runs while the box is open, so this is the one moment when the disabled owner
    // and the box's own controls can be observed. Both are copied out here and checked after the
    // box has closed.
    rx::ui::ScopedResponder scoped([&](const Request& q) {
        ownerDisabled = !IsWindowEnabled(owner);
        tree = rx::ui::DescribeWindowTree(q.window);
        Response r;
        r.answer = IDYES;
        return r;
    });
    EXPECT_EQ(MessageBoxW(probe, u"続けますか?", u"確認", MB_YESNO), IDYES);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_EQ(g_lostTo, IDYES);  // the box's default button took the focus
    // Once the box has returned, both effects must be undone: the focus is back on the child that
    // had it, not just on the top-level window, and the owner accepts input again.
    EXPECT_EQ(GetFocus(), probe);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_NE(tree.find("続けますか?"), std::string::npos);
    // Destroying the owner also destroys its child, the probe. That has to come first, because a
    // window class cannot be unregistered while a window of it still exists.
    DestroyWindow(owner);
    UnregisterClassW(u"RxFocusProbe", nullptr);
}

// The system's message boxes and property sheets name their buttons in the
// system's language, whatever the program's own language.
TEST_F(UiResponderTest, StandardButtonsSpeakTheSystemsLanguage) {
    rxtest::TempRoot root;
    struct Case {
        const char* locale;
        std::vector<const char*> box, sheet;  // texts the YES/NO/CANCEL box and a sheet show
    } const cases[] = {
        {"", {"&Yes", "&No", "Cancel"}, {"OK", "Cancel", "&Apply"}},
        {"[Locale]\r\nLangID=0x0411\r\n", {"はい(&Y)", "いいえ(&N)", "キャンセル"}, {"OK", "キャンセル", "適用(&A)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // The locale file is rewritten for each case inside one process, so the second round
        // passes only if the new language is picked up after the first boxes were shown. The empty
        // file stands for the English texts.
        rxtest::WriteFile(root.path() + "/locale.ini", c.locale);
        std::string box, sheet;
        // One responder serves both windows: the propertySheet flag of the request decides which
        // string gets the tree. Answering Cancel closes the box and the sheet alike.
        rx::ui::ScopedResponder scoped([&](const Request& q) {
            (q.propertySheet ? sheet : box) = rx::ui::DescribeWindowTree(q.window);
            Response r;
            r.answer = IDCANCEL;
            return r;
        });
        EXPECT_EQ(MessageBoxW(nullptr, u"Save the changes?", u"Settings", MB_YESNOCANCEL), IDCANCEL);
        // The handle is just a number that serves as a key: the template is registered under it
        // with id 700, and the page finds it again through the same pair of hInstance and
        // pszTemplate.
        const HINSTANCE module = reinterpret_cast<HINSTANCE>(static_cast<UINT_PTR>(0x4C000));
        const rx::ui::DialogItem none[] = {{u"STATIC", u"Page", 100, WS_CHILD | WS_VISIBLE, 8, 8, 60, 8}};
        ASSERT_TRUE(rx::ui::RegisterDialogTemplate(
            module, 700, rx::ui::DialogTemplate{u"Page", WS_CHILD | DS_CONTROL, 0, 0, 200, 100, nullptr, 0, none}));
        PROPSHEETPAGEW page{};
        page.dwSize = sizeof page;
        page.hInstance = module;
        page.pszTemplate = MAKEINTRESOURCEW(700);
        page.pfnDlgProc = [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; };
        HPROPSHEETPAGE h = CreatePropertySheetPageW(&page);
        ASSERT_NE(h, nullptr);
        PROPSHEETHEADERW head{};
        head.dwSize = sizeof head;
        head.pszCaption = u"Sheet";
        head.nPages = 1;
        head.phpage = &h;
        PropertySheetW(&head);
        // The template is taken out at the end of each pass, so the next pass registers module and
        // id 700 afresh.
        rx::ui::UnregisterDialogTemplates(module);
        for (const char* t : c.box) EXPECT_NE(box.find(t), std::string::npos) << t << " in\n" << box;
        for (const char* t : c.sheet) EXPECT_NE(sheet.find(t), std::string::npos) << t << " in\n" << sheet;
    }
}

// Checks that beeps and help calls reach the responder in call order, with the control and context
// ids worked out from the arguments. The indexes into Seen() below depend on that order.
TEST_F(UiResponderTest, BeepsAndHelp) {
    rx::ui::ScriptedResponder script;
    rx::ui::ScopedResponder scoped(script.AsResponder());
    EXPECT_TRUE(MessageBeep(MB_ICONWARNING));
    HWND dlg = CreateWindowExW(0, u"#32770", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HWND ctl = CreateWindowExW(0, u"BUTTON", u"", WS_CHILD, 0, 0, 10, 10, dlg,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(3210)), nullptr, nullptr);
    // Pairs of control id and help context, ended by a pair of zeros. Control 3210 is listed
    // twice; the first match counts, so its context is 902 and the later 5 is ignored.
    const DWORD table[] = {105, 1, 3210, 902, 3210, 5, 0, 0};
    EXPECT_TRUE(WinHelpW(ctl, u"C:\\RUVA6HZ.hlp", HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(table)));
    EXPECT_TRUE(WinHelpW(dlg, u"C:\\RUVA6HZ.hlp", HELP_CONTEXT, 2011));
    // Without a help file the call fails and no request is made. That is why four requests are
    // expected below although five calls are checked: the beep and three successful help calls.
    EXPECT_FALSE(WinHelpW(dlg, nullptr, HELP_CONTEXT, 1));
    // Right-click help on the dialog asks about the control under the mouse.
    ShowWindow(dlg, SW_SHOW);
    // The control under the mouse is found by position, so both windows must be visible and the
    // cursor must lie inside the button, here one pixel in from its top left corner.
    ShowWindow(ctl, SW_SHOW);
    RECT r;
    GetWindowRect(ctl, &r);
    SetCursorPos(r.left + 1, r.top + 1);
    EXPECT_TRUE(WinHelpW(dlg, u"C:\\RUVA6HZ.hlp", HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(table)));
    // The count must hold before the entries are indexed, so this check ends the test when it
    // fails.
    ASSERT_EQ(script.Seen().size(), 4u);
    EXPECT_EQ(script.Seen()[3].controlId, 3210);
    EXPECT_EQ(script.Seen()[3].contextId, 902u);
    EXPECT_EQ(script.Seen()[0].kind, RequestKind::Beep);
    EXPECT_EQ(script.Seen()[0].style, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_EQ(script.Seen()[1].contextId, 902u);
    EXPECT_EQ(script.Seen()[2].contextId, 2011u);
    DestroyWindow(dlg);
}

std::vector<UINT> g_menuMessages;
std::vector<UINT> g_commands;
// Records the menu messages in the order they arrive and the ids of the commands. WM_MEASUREITEM
// is answered with a height; the others are recorded and then passed on to the default procedure.
LRESULT CALLBACK MenuOwner(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_MEASUREITEM || m == WM_DRAWITEM || m == WM_INITMENUPOPUP || m == WM_MOUSEACTIVATE)
        g_menuMessages.push_back(m);
    if (m == WM_MEASUREITEM) {
        reinterpret_cast<MEASUREITEMSTRUCT*>(l)->itemHeight = 22;
        return TRUE;
    }
    if (m == WM_COMMAND) g_commands.push_back(LOWORD(w));
    return DefWindowProcW(h, m, w, l);
}

// Follows one menu through four trackings: a disabled entry chosen, a normal choice returned, a
// choice posted as a command, and a dismissal by a click elsewhere. The script holds one answer
// for each, so the order of the calls below must match the order in which the answers are queued.
TEST_F(UiResponderTest, PopupMenusOwnerDrawAndPostTheirCommand) {
    g_menuMessages.clear();
    g_commands.clear();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = MenuOwner;
    wc.lpszClassName = u"RxMenuOwner";
    RegisterClassExW(&wc);
    HWND owner = CreateWindowExW(0, u"RxMenuOwner", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                                 nullptr, nullptr);
    HWND button = CreateWindowExW(0, u"BUTTON", u"lib", WS_CHILD | WS_VISIBLE, 10, 10, 80, 20, owner,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(170)), nullptr, nullptr);
    HMENU menu = CreatePopupMenu();
    // For owner-drawn entries the last argument of AppendMenuW is item data, not text to copy. The
    // responder later compares this very pointer with the itemData it is shown.
    static const char16_t* title = u"設定の保存/呼出";
    AppendMenuW(menu, MF_OWNERDRAW | MF_GRAYED, 2580, title);
    AppendMenuW(menu, MF_OWNERDRAW, 2582, title);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, 2600, u"entry");
    EXPECT_EQ(GetMenuItemCount(menu), 4);
    EXPECT_EQ(GetMenuItemID(menu, 3), 2600u);
    rx::ui::ScriptedResponder script;
    script.AnswerMenu(2580);  // disabled: as if nothing was chosen
    script.AnswerMenu(2600);
    // Entries arrive in menu order with the separator counted, so four are expected and index 1 is
    // entry 2582.
    script.Then(RequestKind::PopupMenu, [&](const Request& q) {
        EXPECT_EQ(q.menu.size(), 4u);
        EXPECT_EQ(q.menu[1].itemData, reinterpret_cast<ULONG_PTR>(title));
        Response r;
        r.answer = 2582;
        return r;
    });
    // The response carries no choice but a cursor position two pixels inside the button. After the
    // tracking the cursor is expected there, which is what the WindowFromPoint check below relies
    // on.
    script.Then(RequestKind::PopupMenu, [&](const Request&) {
        Response r;  // dismissed by a click over the button
        RECT br;
        GetWindowRect(button, &br);
        r.cursor = POINT{br.left + 2, br.top + 2};
        return r;
    });
    rx::ui::ScopedResponder scoped(script.AsResponder());
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 0);
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 2600);
    // Two trackings give the same five messages each: one WM_INITMENUPOPUP, then two measures,
    // then two draws. Only entries 2580 and 2582 are owner-drawn, so the separator and the string
    // entry add nothing.
    EXPECT_EQ(g_menuMessages, (std::vector<UINT>{WM_INITMENUPOPUP, WM_MEASUREITEM, WM_MEASUREITEM, WM_DRAWITEM,
                                                 WM_DRAWITEM, WM_INITMENUPOPUP, WM_MEASUREITEM, WM_MEASUREITEM,
                                                 WM_DRAWITEM, WM_DRAWITEM}));
    g_commands.clear();
    // Without TPM_RETURNCMD the result says only that the call worked, and the choice travels as
    // WM_COMMAND. It sits in the queue until messages are pumped, so the list is empty here and
    // holds 2582 after the pump.
    EXPECT_TRUE(TrackPopupMenu(menu, TPM_LEFTALIGN, 0, 0, 0, owner, nullptr));
    EXPECT_TRUE(g_commands.empty());  // posted, not sent
    rx::ui::PumpMessages();
    EXPECT_EQ(g_commands, std::vector<UINT>{2582});
    g_menuMessages.clear();
    TrackPopupMenu(menu, TPM_LEFTALIGN, 0, 0, 0, owner, nullptr);
    POINT pt;
    GetCursorPos(&pt);
    EXPECT_EQ(WindowFromPoint(pt), button);
    // The button is a child, and its WM_MOUSEACTIVATE is passed up to the parent, where MenuOwner
    // records it. The list was cleared before the tracking, so the last entry must be this message
    // and not a leftover menu message.
    rx::ui::Click(button);  // the click that closed the menu activates the window again
    EXPECT_EQ(g_menuMessages.back(), static_cast<UINT>(WM_MOUSEACTIVATE));
    EXPECT_TRUE(DestroyMenu(menu));
    // The handle is gone after the first call, so destroying it again reports failure.
    EXPECT_FALSE(DestroyMenu(menu));
    DestroyWindow(owner);
    UnregisterClassW(u"RxMenuOwner", nullptr);
}

// An owner that draws the text of its items (their item data) but the
// title's, whose picture it leaves out.
LRESULT CALLBACK DrawingMenuOwner(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_DRAWITEM) {
        const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
        // Claims the message as handled without drawing anything, which leaves the title entry
        // without text for the responder to read.
        if (d->itemID == 2580) return TRUE;
        const auto* text = reinterpret_cast<LPCWSTR>(d->itemData);
        TextOutW(d->hDC, d->rcItem.left + 24, d->rcItem.top + 2, text, static_cast<int>(rx::WLen(text)));
        // Draws a second piece further right on the same line. The two pieces are read as one text
        // with a space between them: "Entries" and "[1/25]" become "Entries [1/25]".
        if (d->itemID == 2581) TextOutW(d->hDC, d->rcItem.left + 120, d->rcItem.top + 2, u"[1/25]", 6);
        return TRUE;
    }
    return DefWindowProcW(h, m, w, l);
}

// The responder, and the person at the terminal, read an owner-drawn item
// by the text its owner draws; an item that draws none stays unnamed.
TEST_F(UiResponderTest, OwnerDrawnMenuItemsAreReadByTheirDrawnText) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DrawingMenuOwner;
    wc.lpszClassName = u"RxDrawingMenuOwner";
    RegisterClassExW(&wc);
    HWND owner = CreateWindowExW(0, u"RxDrawingMenuOwner", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 40, nullptr,
                                 nullptr, nullptr, nullptr);
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_OWNERDRAW | MF_GRAYED, 2580, u"Library");
    AppendMenuW(menu, MF_OWNERDRAW | MF_GRAYED, 2581, u"Entries");
    AppendMenuW(menu, MF_OWNERDRAW, 2600, u"Standard");
    AppendMenuW(menu, MF_OWNERDRAW, 2625, u"My A4 settings");
    AppendMenuW(menu, MF_STRING, 2700, u"plain");
    std::vector<std::u16string> texts;
    rx::ui::ScriptedResponder script;
    // Copies the texts while the menu is open and chooses nothing. They are compared after the
    // tracking has ended.
    script.Then(RequestKind::PopupMenu, [&](const Request& q) {
        for (const auto& it : q.menu) texts.push_back(it.text);
        return Response{};
    });
    {
        rx::ui::ScopedResponder scoped(script.AsResponder());
        TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr);
    }
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"", u"Entries [1/25]", u"Standard", u"My A4 settings", u"plain"}));
    WCHAR none[8] = {u'x'};
    EXPECT_EQ(GetMenuStringW(menu, 2600, none, 8, MF_BYCOMMAND), 0);  // an owner-drawn item has no string
    // At the terminal a menu entry is chosen by typing its command id. The listing written to the
    // output shows each id with its text, and marks the disabled ones.
    std::istringstream in("2600\n");
    std::ostringstream out;
    {
        rx::ui::ScopedResponder scoped(rx::ui::MakeTerminalResponder(in, out));
        EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 2600);
    }
    const std::string text = out.str();
    for (const char* line : {"  2580: (owner-drawn item) (disabled)\n", "  2581: Entries [1/25] (disabled)\n",
                             "  2600: Standard\n", "  2625: My A4 settings\n", "  2700: plain\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    // An entry shown disabled, or one the menu does not have, chosen at the
    // terminal: nothing is chosen, and the person is told why.
    for (const auto& [typed, said] : {std::pair<const char*, const char*>{"2581\n", "entry 2581 is disabled: nothing was chosen\n"},
                                      {"2580\n", "entry 2580 is disabled: nothing was chosen\n"},
                                      {"9999\n", "the menu has no entry 9999: nothing was chosen\n"}}) {
        // Each typed line gets its own input and output, so a message from one case cannot satisfy
        // the check of another.
        std::istringstream typedIn(typed);
        std::ostringstream told;
        {
            rx::ui::ScopedResponder scoped(rx::ui::MakeTerminalResponder(typedIn, told));
            EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 0) << typed;
        }
        EXPECT_NE(told.str().find(said), std::string::npos) << told.str();
    }
    DestroyMenu(menu);
    DestroyWindow(owner);
    UnregisterClassW(u"RxDrawingMenuOwner", nullptr);
}

// Adds a temporary root for the tests that put files on the mapped drive. It is a member, so it is
// in place before the test body runs and removed from use after it.
class UiFileDialogTest : public UiResponderTest {
protected:
    rxtest::TempRoot root_;
};

// One script is shared by several dialogs, and each dialog takes as many answers as it needs
// before it closes. A refused name makes the same call ask again, so an answer too few or too many
// shifts everything that follows.
TEST_F(UiFileDialogTest, OpenAndSaveThroughTheResponder) {
    rx::ResetStateRoot();
    // Windows paths are turned into host paths before the file is written; the dialogs are given
    // and return the Windows form.
    std::string forms = rx::MapPath(std::u16string_view(u"C:\\forms\\a.ztf"));
    ASSERT_FALSE(forms.empty());
    rxtest::WriteFile(forms, "form");
    WCHAR file[MAX_PATH] = u"*.ztf";
    WCHAR title[32];
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    // Pairs of description and pattern, each ended by a NUL. The literal's own closing NUL
    // supplies the empty string that ends the list, so two pairs are expected in the request.
    ofn.lpstrFilter = u"Forms (*.ztf)\0*.ztf\0All\0*.*\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = 32;
    ofn.lpstrDefExt = u"ztf";
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;

    rx::ui::ScriptedResponder script;
    // The first call takes the empty answer and is cancelled. The second takes the missing name,
    // the "not found" box and then the good name, all within a single GetOpenFileNameW.
    script.AnswerFile(u"");  // cancel
    script.AnswerFile(u"C:\\forms\\missing");
    script.AnswerMessageBox(IDOK);  // "not found"
    script.AnswerFile(u"C:\\forms\\a");  // the default extension completes it
    rx::ui::ScopedResponder scoped(script.AsResponder());
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    // Zero here tells a cancelled dialog from a failed one, since both return FALSE.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_TRUE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(std::u16string(file), u"C:\\forms\\a.ztf");
    // Offsets count characters from the start of the full path. In C:\forms\a.ztf the last
    // backslash is at 8 and the dot at 10, so the name begins at 9 and the extension at 11.
    EXPECT_EQ(ofn.nFileOffset, 9);
    EXPECT_EQ(ofn.nFileExtension, 11);
    EXPECT_EQ(std::u16string(title), u"a.ztf");
    EXPECT_EQ(script.Seen()[0].filters.size(), 2u);
    EXPECT_EQ(script.Seen()[0].filters[0].second, u"*.ztf");
    // The request shows what the buffer held before the first dialog, the pattern, although the
    // buffer has been overwritten with the chosen path since.
    EXPECT_EQ(script.Seen()[0].path, u"*.ztf");
    EXPECT_EQ(script.Count(RequestKind::MessageBox), 1u);

    // A buffer too small for the answer.
    WCHAR tiny[8] = u"";
    ofn.lpstrFile = tiny;
    ofn.nMaxFile = 8;
    script.AnswerFile(u"C:\\forms\\a.ztf");
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
    // On this error the first element of the buffer carries the size that is needed: 14 characters
    // of C:\forms\a.ztf plus the closing NUL make 15.
    EXPECT_EQ(tiny[0], 15);

    // Save over an existing file asks first.
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.Flags = OFN_OVERWRITEPROMPT;
    // Answering No to the overwrite question returns to the dialog instead of cancelling it, so
    // the call goes on to take b.txt. That file does not exist and needs no question.
    script.AnswerFile(u"C:\\forms\\a.ztf");
    script.AnswerMessageBox(IDNO);
    script.AnswerFile(u"C:\\forms\\b.txt");
    EXPECT_TRUE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(std::u16string(file), u"C:\\forms\\b.txt");
    // The chosen .txt differs from the default extension ztf, and the call reports that by adding
    // this flag to the caller's own Flags.
    EXPECT_TRUE(ofn.Flags & OFN_EXTENSIONDIFFERENT);
    // The size field is checked before anything is asked, so no answer is queued for this call.
    ofn.lStructSize = 12;
    EXPECT_FALSE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
}

// A name typed without its folder is a file of the folder the dialog shows:
// the folder of the file name it was given, else its initial folder, else
// the current folder. The result is the full path with the name's and the
// extension's offsets; a typed folder is opened and a pattern only filters,
// and in both cases the dialog waits for the name.
TEST_F(UiFileDialogTest, ATypedNameIsAFileOfTheFolderShown) {
    rx::ResetStateRoot();
    for (const char16_t* f : {u"C:\\forms\\a.ztf", u"C:\\forms\\sub\\b.ztf", u"C:\\other\\c.ztf"}) {
        const std::string p = rx::MapPath(std::u16string_view(f));
        ASSERT_FALSE(p.empty());
        rxtest::WriteFile(p, "form");
    }
    WCHAR before[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, before);
    // Makes C:\other the current folder for the case that has neither a file name with a folder
    // nor an initial folder.
    ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\other"));
    // Puts the current folder back on the way out, also when an ASSERT leaves the test early. The
    // object is declared after the buffer it points to, so it is destroyed while that text is
    // still valid.
    struct Restore {
        const WCHAR* dir;
        ~Restore() { SetCurrentDirectoryW(dir); }
    } restore{before};
    struct Case {
        const char* what;
        bool save;
        const char16_t* file;        // the file name given to the dialog
        const char16_t* initialDir;  // its initial folder
        std::vector<std::u16string> typed;
        const char16_t* shown;       // the folder the dialog shows first
        const char16_t* result;      // empty: cancelled
    } cases[] = {
        {"open: a name in the initial folder", false, u"*.ztf", u"C:\\forms", {u"a.ztf"}, u"C:\\forms",
         u"C:\\forms\\a.ztf"},
        {"open: the default extension", false, u"", u"C:\\forms\\", {u"a"}, u"C:\\forms\\", u"C:\\forms\\a.ztf"},
        {"open: a relative path", false, u"", u"C:\\forms", {u"sub\\..\\sub\\b.ztf"}, u"C:\\forms",
         u"C:\\forms\\sub\\b.ztf"},
        {"open: the folder of the given file", false, u"C:\\forms\\sub\\x.ztf", u"C:\\other", {u"b.ztf"},
         u"C:\\forms\\sub", u"C:\\forms\\sub\\b.ztf"},
        {"open: the current folder", false, u"*.ztf", nullptr, {u"c.ztf"}, u"C:\\other", u"C:\\other\\c.ztf"},
        {"open: a folder is opened, then a name", false, u"", u"C:\\forms", {u"sub", u"b.ztf"}, u"C:\\forms",
         u"C:\\forms\\sub\\b.ztf"},
        {"open: a pattern, then a name", false, u"", u"C:\\forms", {u"*.txt", u"a.ztf"}, u"C:\\forms",
         u"C:\\forms\\a.ztf"},
        {"open: a path from the root", false, u"", u"C:\\forms\\sub", {u"\\other\\c.ztf"}, u"C:\\forms\\sub",
         u"C:\\other\\c.ztf"},
        {"open: a full path", false, u"", u"C:\\forms", {u"C:\\other\\c.ztf"}, u"C:\\forms", u"C:\\other\\c.ztf"},
        {"save: a new name", true, u"*.ztf", u"C:\\forms", {u"new"}, u"C:\\forms", u"C:\\forms\\new.ztf"},
        {"save: above the root stays at the root", true, u"", u"C:\\forms", {u"..\\..\\top.ztf"}, u"C:\\forms",
         u"C:\\top.ztf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WCHAR file[MAX_PATH] = {};
        // The buffer is both input and output: a folder in the given name decides the folder
        // shown, even against the initial folder, and the result later replaces it. In the row
        // with C:\forms\sub\x.ztf, the initial folder C:\other is therefore passed over.
        rx::WCopy(file, MAX_PATH, c.file);
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof(ofn);
        ofn.lpstrFilter = u"Forms (*.ztf)\0*.ztf\0";
        ofn.lpstrFile = file;
        ofn.nMaxFile = MAX_PATH;
        ofn.lpstrInitialDir = c.initialDir;
        ofn.lpstrDefExt = u"ztf";
        ofn.Flags = c.save ? OFN_OVERWRITEPROMPT : (OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
        rx::ui::ScriptedResponder script;
        for (const std::u16string& t : c.typed) script.AnswerFile(t);
        rx::ui::ScopedResponder scoped(script.AsResponder());
        const BOOL ok = c.save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
        ASSERT_TRUE(ok) << CommDlgExtendedError();
        // No box may appear: the names to open all exist where they resolve to, and the names to
        // save are new, so neither a "not found" nor an overwrite question is due.
        EXPECT_EQ(script.Count(RequestKind::MessageBox), 0u);
        ASSERT_GE(script.Seen().size(), c.typed.size());
        EXPECT_EQ(script.Seen()[0].directory, c.shown);
        const std::u16string result = file;
        EXPECT_EQ(result, c.result);
        // The expected offsets are derived from the path itself. For C:\forms\sub\b.ztf the last
        // backslash is at 12 and the dot at 14, which gives 13 and 15.
        EXPECT_EQ(ofn.nFileOffset, result.rfind(u'\\') + 1);
        EXPECT_EQ(ofn.nFileExtension, result.rfind(u'.') + 1);
    }
    // A name that is not in the folder shown: the open dialog says so and
    // waits.
    WCHAR file[MAX_PATH] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrInitialDir = u"C:\\forms";
    ofn.Flags = OFN_FILEMUSTEXIST;
    rx::ui::ScriptedResponder script;
    // c.ztf exists in C:\other, which is still the current folder, but not in C:\forms. The name
    // has to be tried against the folder shown, so the box appears; the empty answer then cancels
    // the dialog.
    script.AnswerFile(u"c.ztf");
    script.AnswerMessageBox(IDOK);
    script.AnswerFile(u"");
    rx::ui::ScopedResponder scoped(script.AsResponder());
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    ASSERT_EQ(script.Count(RequestKind::MessageBox), 1u);
    // Just the first 14 characters are compared, the length of C:\forms\c.ztf. The message must
    // start with the full path; its further wording is left open.
    for (const rx::ui::Request& q : script.Seen())
        if (q.kind == RequestKind::MessageBox) EXPECT_EQ(q.text.substr(0, 14), u"C:\\forms\\c.ztf");
}

// Key under which the dialog tests below register their templates. Two of them use the same id
// 2520, so each test unregisters the module's templates when it is done.
const HINSTANCE kModule = reinterpret_cast<HINSTANCE>(static_cast<UINT_PTR>(0x4C000));

// Reports the chosen size through the result of the dialog. OK first asks for confirmation: Yes
// ends the dialog with 100 plus the selected index, so B5 at index 2 gives 102, and No ends it
// with 0. Cancel ends it at once without asking.
INT_PTR CALLBACK TerminalDialog(HWND h, UINT m, WPARAM w, LPARAM) {
    if (m == WM_INITDIALOG) {
        HWND c = GetDlgItem(h, 111);
        for (const char16_t* s : {u"A4", u"A3", u"B5"}) SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        SendMessageW(c, CB_SETCURSEL, 0, 0);
        return TRUE;
    }
    if (m == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
        if (LOWORD(w) == IDOK) {
            int sel = static_cast<int>(SendDlgItemMessageW(h, 111, CB_GETCURSEL, 0, 0));
            int answer = MessageBoxW(h, u"保存しますか?", u"確認", MB_YESNO);
            EndDialog(h, answer == IDYES ? 100 + sel : 0);
        } else {
            EndDialog(h, IDCANCEL);
        }
        return TRUE;
    }
    return FALSE;
}

TEST_F(UiResponderTest, HtmlHelpWindowTypesContextHelpAndClosing) {
    HWND owner = CreateWindowExW(0, u"STATIC", u"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    const HWND failed = reinterpret_cast<HWND>(static_cast<INT_PTR>(-1));
    // Window types: a type never set answers its defaults; a set one keeps
    // its fields and strings.
    HH_WINTYPEW* type = nullptr;
    // A file name without a window type after ">" does not say which type is meant, so the call
    // fails and the pointer is not used.
    EXPECT_EQ(HtmlHelpW(owner, u"C:\\help.chm", HH_GET_WIN_TYPE, reinterpret_cast<DWORD_PTR>(&type)), failed);
    ASSERT_NE(HtmlHelpW(owner, u"C:\\help.chm>Main", HH_GET_WIN_TYPE, reinterpret_cast<DWORD_PTR>(&type)), failed);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->fsValidMembers, 0u);
    EXPECT_EQ(std::u16string(type->pszType), u"Main");
    // Works on a copy of the returned type, which brings its type name "Main" along. The set call
    // can therefore name just the help file.
    HH_WINTYPEW t = *type;
    std::u16string caption = u"Printer help";
    t.pszCaption = caption.c_str();
    t.rcWindowPos = RECT{600, 0, 1024, 500};
    t.fsValidMembers = HHWIN_PARAM_RECT;
    EXPECT_NE(HtmlHelpW(owner, u"C:\\HELP.CHM", HH_SET_WIN_TYPE, reinterpret_cast<DWORD_PTR>(&t)), failed);
    // Changes the caller's string after the set call. Reading the type again must still give
    // "Printer help", which shows that the text was stored and not merely pointed to. The set and
    // get calls also spell the path and type in different case and must reach the same entry.
    caption = u"changed afterwards";
    HH_WINTYPEW* again = nullptr;
    HtmlHelpW(owner, u"c:\\help.chm>main", HH_GET_WIN_TYPE, reinterpret_cast<DWORD_PTR>(&again));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->rcWindowPos.left, 600);
    EXPECT_EQ(std::u16string(again->pszCaption), u"Printer help");

    // Context help: the responder decides; a shown topic answers a window
    // that closing all help destroys.
    std::vector<std::pair<UINT, DWORD>> asked;
    // The responder reads this variable by reference, so changing it between calls decides the
    // outcome: 0 means the topic was not shown and the call returns null, 1 yields a help window.
    int answer = 0;
    rx::ui::ScopedResponder scope([&](const Request& q) {
        // Requests of other kinds get an empty response and are not recorded, so the list of asked
        // topics holds help requests alone.
        Response a;
        if (q.kind != RequestKind::Help) return a;
        asked.emplace_back(q.command, q.contextId);
        EXPECT_EQ(q.path, q.command == HH_CLOSE_ALL ? u"" : u"mk:@MSITStore:C:\\help.chm");
        a.answer = answer;
        return a;
    });
    EXPECT_EQ(HtmlHelpW(owner, u"mk:@MSITStore:C:\\help.chm", HH_HELP_CONTEXT, 210), nullptr);
    answer = 1;
    HWND help = HtmlHelpW(owner, u"mk:@MSITStore:C:\\help.chm", HH_HELP_CONTEXT, 220);
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(IsWindow(help));
    // The returned window exists as a handle for the caller to test or close, but is not visible.
    EXPECT_FALSE(IsWindowVisible(help));
    EXPECT_EQ(HtmlHelpW(nullptr, nullptr, HH_CLOSE_ALL, 0), nullptr);
    EXPECT_FALSE(IsWindow(help));
    EXPECT_EQ(asked, (std::vector<std::pair<UINT, DWORD>>{{HH_HELP_CONTEXT, 210}, {HH_HELP_CONTEXT, 220}, {HH_CLOSE_ALL, 0}}));
    DestroyWindow(owner);
}

TEST_F(UiResponderTest, ThePersonAtTheTerminal) {
    const rx::ui::DialogItem items[] = {
        {u"COMBOBOX", nullptr, 111, WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 8, 8, 80, 60},
        {u"EDIT", nullptr, 116, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 8, 24, 40, 12},
        {u"BUTTON", u"OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 8, 40, 50, 14},
        {u"BUTTON", u"キャンセル", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 62, 40, 50, 14},
    };
    rx::ui::RegisterDialogTemplate(kModule, 2200, {u"ユーザー定義サイズ", WS_POPUP | WS_CAPTION, 0, 0, 120, 60,
                                                   nullptr, 0, items});
    // One line is used per prompt. The first five work on the dialog; "ok" presses its button,
    // which opens the message box, and the next two lines answer that box. "maybe" is refused and
    // the question is put again, then "yes" lets the dialog end with 100 + 2.
    std::istringstream in("help\nfoo\nselect 111 2\nset 116 210\nshow\nok\nmaybe\nyes\n");
    std::ostringstream out;
    {
        rx::ui::ScopedResponder scoped(rx::ui::MakeTerminalResponder(in, out));
        EXPECT_EQ(DialogBoxParamW(kModule, MAKEINTRESOURCEW(2200), nullptr, TerminalDialog, 0), 102);
    }
    std::string text = out.str();
    EXPECT_NE(text.find("[ユーザー定義サイズ] dialog 2200"), std::string::npos) << text;
    EXPECT_NE(text.find("commands:"), std::string::npos);
    EXPECT_NE(text.find("did nothing"), std::string::npos);
    EXPECT_NE(text.find("edit 116 \"210\""), std::string::npos) << text;
    EXPECT_NE(text.find("not one of the buttons"), std::string::npos);
    // End of input: the box answers like Escape and the dialog is cancelled.
    std::istringstream empty("");
    std::ostringstream out2;
    {
        rx::ui::ScopedResponder scoped(rx::ui::MakeTerminalResponder(empty, out2));
        EXPECT_EQ(DialogBoxParamW(kModule, MAKEINTRESOURCEW(2200), nullptr, TerminalDialog, 0), IDCANCEL);
        // The answer at end of input depends on the buttons the box has: Yes/No has no Cancel and
        // answers No, while OK/Cancel answers Cancel.
        EXPECT_EQ(MessageBoxW(nullptr, u"x", u"y", MB_YESNO), IDNO);
        EXPECT_EQ(MessageBoxW(nullptr, u"x", u"y", MB_OKCANCEL), IDCANCEL);
    }
    rx::ui::UnregisterDialogTemplates(kModule);
}

// A tab control of a dialog (as the settings summary of the library
// dialogs has one): the person switches its tabs at the terminal with
// select, choose, click, key and tab, and the dialog hears each change.
std::vector<int> g_tabChanges;

// Fills the tabs, records each change by asking the control for its selection, and ends on a
// command with the index of the current tab as the result.
INT_PTR CALLBACK TabDialog(HWND h, UINT m, WPARAM, LPARAM l) {
    if (m == WM_INITDIALOG) {
        HWND tab = GetDlgItem(h, 2701);
        int i = 0;
        for (const char16_t* s : {u"&Setup", u"Forms", u"Fonts"}) {
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<LPWSTR>(s);
            SendMessageW(tab, TCM_INSERTITEMW, static_cast<WPARAM>(i++), reinterpret_cast<LPARAM>(&item));
        }
        return TRUE;
    }
    if (m == WM_NOTIFY) {
        const auto* nm = reinterpret_cast<const NMHDR*>(l);
        // Both the sender's id and the code are tested, so other notices from the tab control are
        // taken without being recorded.
        if (nm->idFrom == 2701 && nm->code == static_cast<UINT>(TCN_SELCHANGE))
            g_tabChanges.push_back(static_cast<int>(SendMessageW(nm->hwndFrom, TCM_GETCURSEL, 0, 0)));
        return TRUE;
    }
    if (m == WM_COMMAND) {
        EndDialog(h, SendDlgItemMessageW(h, 2701, TCM_GETCURSEL, 0, 0));
        return TRUE;
    }
    return FALSE;
}

TEST_F(UiResponderTest, TheTabsOfADialogAtTheTerminal) {
    const rx::ui::DialogItem items[] = {
        {WC_TABCONTROLW, nullptr, 2701, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 4, 4, 160, 60},
        {u"BUTTON", u"OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 8, 70, 50, 14},
    };
    rx::ui::RegisterDialogTemplate(kModule, 2520, {u"Tabs", WS_POPUP | WS_CAPTION, 0, 0, 170, 90, nullptr, 0, items});
    g_tabChanges.clear();
    // Traced against the tabs 0 to 2: select gives 1, the first right key 2, the second stays
    // there, choose gives 0, click 2, home 0 and tab 1. Tab 7 does not exist, so OK ends the
    // dialog with 1. "Setup" matches the label "&Setup" without its access key mark.
    std::istringstream in("help\nselect 2701 1\nkey 2701 right\nkey 2701 right\nchoose 2701 Setup\n"
                          "click 2701 2\nkey 2701 home\ntab 1\nselect 2701 7\nok\n");
    std::ostringstream out;
    {
        rx::ui::ScopedResponder scoped(rx::ui::MakeTerminalResponder(in, out));
        EXPECT_EQ(DialogBoxParamW(kModule, MAKEINTRESOURCEW(2520), nullptr, TabDialog, 0), 1);
    }
    const std::string text = out.str();
    // The last key right at the last tab and a tab that is not there do nothing.
    EXPECT_EQ(g_tabChanges, (std::vector<int>{1, 2, 0, 2, 0, 1})) << text;
    EXPECT_NE(text.find("tab N (from 0) of a tab control"), std::string::npos) << text;
    // Two of the commands leave the tab as it is, but the output is to say "did nothing" exactly
    // once: it must be found, and a search past the first place must find no more.
    const size_t first = text.find("did nothing");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("did nothing", first + 1), std::string::npos) << text;
    rx::ui::UnregisterDialogTemplates(kModule);
}

// A list box of a dialog (as the library dialogs list their entries): the
// person chooses an entry by its text at the terminal as in a combo box,
// names outside ASCII and another case included, and the dialog hears
// each change; a text the list does not hold chooses nothing.
std::vector<int> g_listChanges;

INT_PTR CALLBACK ListDialog(HWND h, UINT m, WPARAM w, LPARAM) {
    if (m == WM_INITDIALOG) {
        for (const char16_t* s : {u"Standard", u"\u0132sbrand \u6771 \u8a2d\u5b9a", u"WM \u6771 ada"})
            SendDlgItemMessageW(h, 2523, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        // Selecting by message sends no LBN_SELCHANGE, so this starting selection does not show up
        // in the recorded changes.
        SendDlgItemMessageW(h, 2523, LB_SETCURSEL, 0, 0);
        return TRUE;
    }
    // The low word is the control and the high word its notice. The selection has already moved
    // when the notice arrives, so asking the list gives the new index.
    if (m == WM_COMMAND && LOWORD(w) == 2523 && HIWORD(w) == LBN_SELCHANGE) {
        g_listChanges.push_back(static_cast<int>(SendDlgItemMessageW(h, 2523, LB_GETCURSEL, 0, 0)));
        return TRUE;
    }
    if (m == WM_COMMAND && LOWORD(w) == IDOK) {
        EndDialog(h, SendDlgItemMessageW(h, 2523, LB_GETCURSEL, 0, 0));
        return TRUE;
    }
    return FALSE;
}

TEST_F(UiResponderTest, AListBoxEntryIsChosenByItsText) {
    // LBS_NOTIFY is needed here: without that style a list box does not tell its parent about
    // selection changes, and nothing would be recorded.
    const rx::ui::DialogItem items[] = {
        {u"LISTBOX", nullptr, 2523, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | LBS_NOTIFY, 4, 4, 160, 60},
        {u"BUTTON", u"OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 8, 70, 50, 14},
    };
    rx::ui::RegisterDialogTemplate(kModule, 2520, {u"List", WS_POPUP | WS_CAPTION, 0, 0, 170, 90, nullptr, 0, items});
    g_listChanges.clear();
    // The entries have the indexes 0 to 2 in the order they were added, so the lines give 2, 1 and
    // 0. "standard" finds "Standard" despite its case, "Nowhere" changes nothing, and the last
    // choice moves back to 2, which OK returns.
    std::istringstream in("choose 2523 WM \u6771 ada\nchoose 2523 \u0132sbrand \u6771 \u8a2d\u5b9a\n"
                          "choose 2523 standard\nchoose 2523 Nowhere\nchoose 2523 WM \u6771 ada\nok\n");
    std::ostringstream out;
    {
        rx::ui::ScopedResponder scoped(rx::ui::MakeTerminalResponder(in, out));
        EXPECT_EQ(DialogBoxParamW(kModule, MAKEINTRESOURCEW(2520), nullptr, ListDialog, 0), 2);
    }
    const std::string text = out.str();
    EXPECT_EQ(g_listChanges, (std::vector<int>{2, 1, 0, 2})) << text;
    // Only the text the list does not hold did nothing.
    const size_t first = text.find("did nothing");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("did nothing", first + 1), std::string::npos) << text;
    rx::ui::UnregisterDialogTemplates(kModule);
}

// An edit that takes no typing (read-only, as a field that only shows a
// folder, or disabled, as a field its check box has not switched on):
// type and set name the edit and why, change nothing, and the person is
// asked again; the edit beside it still takes what is typed.
std::u16string g_shownEdit, g_typedEdit;

INT_PTR CALLBACK EditsDialog(HWND h, UINT m, WPARAM w, LPARAM) {
    if (m == WM_COMMAND && LOWORD(w) == IDOK) {
        WCHAR text[64] = {};
        GetDlgItemTextW(h, 417, text, 64);
        // Copied into a string at once, since the same buffer is used again for the second edit.
        g_shownEdit = text;
        GetDlgItemTextW(h, 410, text, 64);
        g_typedEdit = text;
        EndDialog(h, IDOK);
        return TRUE;
    }
    return FALSE;
}

TEST_F(UiResponderTest, AnEditThatTakesNoTypingSaysWhichAndWhy) {
    // The third row fixes which reason is given when both apply: a disabled edit is reported as
    // disabled, whether or not it is read-only too.
    const struct {
        const char* what;
        DWORD style;
        const char* says;
    } cases[] = {
        {"read-only", ES_READONLY, "edit 417 is read-only: nothing was typed\n"},
        {"disabled", WS_DISABLED, "edit 417 is disabled: nothing was typed\n"},
        {"read-only and disabled", ES_READONLY | WS_DISABLED, "edit 417 is disabled: nothing was typed\n"},
    };
    for (const auto& c : cases)
        for (const std::string verb : {"type", "set"}) {
            SCOPED_TRACE(verb + " into a " + c.what + " edit");
            const rx::ui::DialogItem items[] = {
                {u"EDIT", u"C:\\Forms", 417, static_cast<DWORD>(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER) | c.style,
                 8, 8, 100, 12},
                {u"EDIT", nullptr, 410, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, 8, 24, 100, 12},
                {u"BUTTON", u"OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 8, 40, 50, 14},
            };
            rx::ui::RegisterDialogTemplate(kModule, 2202,
                                           {u"Folder", WS_POPUP | WS_CAPTION, 0, 0, 120, 60, nullptr, 0, items});
            // Emptied in each of the six passes, so texts left from the pass before cannot satisfy
            // the checks.
            g_shownEdit.clear();
            g_typedEdit.clear();
            // For the verb "type" this reads: type 417 D:\x, type 410 a.ztf, ok. The first must be
            // refused, and the second must still be taken as a fresh command for the edit beside
            // it.
            std::istringstream in(verb + " 417 D:\\x\n" + verb + " 410 a.ztf\nok\n");
            std::ostringstream out;
            {
                rx::ui::ScopedResponder scoped(rx::ui::MakeTerminalResponder(in, out));
                EXPECT_EQ(DialogBoxParamW(kModule, MAKEINTRESOURCEW(2202), nullptr, EditsDialog, 0), IDOK);
            }
            const std::string text = out.str();
            EXPECT_NE(text.find(c.says), std::string::npos) << text;
            // Said once, for the edit that took nothing.
            EXPECT_EQ(text.find("nothing was typed"), text.rfind("nothing was typed")) << text;
            EXPECT_EQ(g_shownEdit, u"C:\\Forms");
            EXPECT_EQ(g_typedEdit, u"a.ztf");
            rx::ui::UnregisterDialogTemplates(kModule);
        }
}

// A wait dialog (a text, nothing to press) closes by itself when a worker
// thread reports to it: the terminal waits for that without reading the
// person's next line, which stays for the next question.
constexpr UINT kWorkDone = WM_APP + 7;

// Has no button to react to: the worker's message is what ends the dialog, and its wParam becomes
// the result.
INT_PTR CALLBACK WaitDialog(HWND h, UINT m, WPARAM w, LPARAM) {
    if (m == kWorkDone) {
        EndDialog(h, static_cast<INT_PTR>(w));
        return TRUE;
    }
    return FALSE;
}

TEST_F(UiResponderTest, AWaitDialogClosesWhenTheWorkerReports) {
    const rx::ui::DialogItem items[] = {
        {u"STATIC", u"Searching...", 1093, WS_CHILD | WS_VISIBLE, 8, 8, 100, 10},
        {u"msctls_progress32", nullptr, 1086, WS_CHILD | WS_VISIBLE, 8, 24, 100, 10},
    };
    rx::ui::RegisterDialogTemplate(kModule, 2201, {u"", WS_POPUP, 0, 0, 120, 40, nullptr, 0, items});
    // A command meant for some later question. The wait dialog must leave it unread, which is
    // checked at the end.
    std::istringstream in("click 1143\n");
    std::ostringstream out;
    // Written by the thread that shows the dialog and read by the worker, hence atomic. Null means
    // that the dialog has not been presented yet.
    std::atomic<HWND> dialog{nullptr};
    std::thread worker([&] {
        // The worker's report, sent (it waits until the dialog took it).
        while (!dialog.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Gives the responder time to settle into waiting before the report comes. SendMessageW
        // from another thread is taken when the dialog's thread handles messages, so the waiting
        // terminal has to keep doing that.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        SendMessageW(dialog.load(), kWorkDone, 42, 0);
    });
    {
        // Wraps the terminal responder to catch the dialog's window handle on the way, which
        // releases the worker from its loop. The terminal responder is built anew for each request
        // but reads and writes the same two streams.
        rx::ui::ScopedResponder scoped([&](const Request& q) {
            if (q.kind == RequestKind::Dialog) dialog = q.window;
            return rx::ui::MakeTerminalResponder(in, out)(q);
        });
        EXPECT_EQ(DialogBoxParamW(kModule, MAKEINTRESOURCEW(2201), nullptr, WaitDialog, 0), 42);
    }
    // The thread must be joined before its object is destroyed, and it uses the local dialog
    // variable until it ends.
    worker.join();
    EXPECT_NE(out.str().find("(waiting: this dialog closes by itself)"), std::string::npos) << out.str();
    std::string left;
    EXPECT_TRUE(std::getline(in, left));
    EXPECT_EQ(left, "click 1143");
    rx::ui::UnregisterDialogTemplates(kModule);
}

}  // namespace
