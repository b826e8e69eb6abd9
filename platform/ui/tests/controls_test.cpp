// Each control kind against the messages the pages send, as Win32 answers
// them, and the notifications that what a person does produces.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "rx/commctrl.h"
#include "rx/uiactions.h"
#include "rx/uiresponder.h"
#include "rx/uiview.h"
#include "rx/winbase.h"
#include "rx/winuser.h"

namespace {

// One message as the host saw it. What code holds depends on msg: the high word of wParam for
// WM_COMMAND, the header's code for WM_NOTIFY, and the low word of wParam for the scroll and
// owner-draw messages.
struct Note {
    UINT msg;
    // For WM_HSCROLL and WM_VSCROLL this is the whole wParam, scroll code and thumb position
    // together, not the control's id. That is why the tests of scrolling controls walk g_notes by
    // msg instead of calling Codes with an id.
    int id;
    int code;
    // The raw lParam. For WM_NOTIFY and the owner-draw messages it points at a structure of the
    // sender, which is good only while the message is being handled, so don't dereference it from
    // a stored note.
    LPARAM lp;
};

// The parent of the controls under test: records what reaches it and lets
// a test react inside a notification.
std::vector<Note> g_notes;
// Called for the messages the host gets, after they are recorded. A nonzero result becomes the
// host's answer and ends the handling; zero lets HostProc go on. The tests' lambdas capture locals
// by reference, so it must be emptied before those locals are used again by a late message.
std::function<LRESULT(UINT, WPARAM, LPARAM)> g_react;
// Copies of the list view's change notifications, taken by value because the sender's structure
// does not outlive the message. An accepted change of one row leaves two entries, changing and
// then changed.
std::vector<NMLISTVIEW> g_lv;

// Works in three stages: record the message, offer it to g_react, then fall back to built-in
// answers or DefWindowProcW. Recording comes first, so a note exists even when g_react refuses the
// change.
LRESULT CALLBACK HostProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_COMMAND: g_notes.push_back({m, LOWORD(w), HIWORD(w), l}); break;
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(l);
        g_notes.push_back({m, static_cast<int>(hdr->idFrom), static_cast<int>(hdr->code), l});
        // The code is a UINT in the header but is compared and stored as an int here, so that it
        // matches the int codes the tests list in their expectations.
        if (static_cast<int>(hdr->code) == LVN_ITEMCHANGED || static_cast<int>(hdr->code) == LVN_ITEMCHANGING)
            g_lv.push_back(*reinterpret_cast<NMLISTVIEW*>(l));
        break;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM: g_notes.push_back({m, static_cast<int>(w), LOWORD(w), l}); break;
    default: break;
    }
    if (g_react) {
        // Zero means "not handled". A reaction therefore cannot force a zero answer past the
        // handling below; for a refusal it has to return nonzero.
        LRESULT r = g_react(m, w, l);
        if (r) return r;
    }
    if (m == WM_MEASUREITEM) {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
        // The combo box asks once for its selection field, with itemID -1, and once for its list
        // items. The answers 20 and 25 differ so that OwnerDrawnComboMeasuresAndDraws can tell
        // which one ended up where.
        if (mis->CtlType == ODT_COMBOBOX) mis->itemHeight = mis->itemID == static_cast<UINT>(-1) ? 20 : 25;
        return TRUE;
    }
    return DefWindowProcW(h, m, w, l);
}

// Gives each test a fresh visible host window and empty records, and checks afterwards that no
// window was left behind. Controls are made as children of host_, so their notifications arrive in
// HostProc.
class UiControlsTest : public ::testing::Test {
protected:
    // GoogleTest runs this once per suite, and UiListViewTest inherits it, so the same class name
    // can be registered twice in one process. The result is not checked, so a refused second
    // registration fails no test.
    static void SetUpTestSuite() {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = HostProc;
        wc.lpszClassName = u"RxControlHost";
        RegisterClassExW(&wc);
    }
    void SetUp() override {
        // Counted before the host is created, so that TearDown can expect exactly this number
        // again once the host and its children are gone.
        start_ = rx::ui::WindowCount();
        host_ = CreateWindowExW(0, u"RxControlHost", u"host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                                nullptr, nullptr);
        // Cleared after the host exists, so that messages from its creation do not show up in a
        // test's expectations.
        g_notes.clear();
        g_lv.clear();
        g_react = nullptr;
    }
    // The order matters. g_react goes first, because its captures refer to locals of the finished
    // test body and destroying windows sends more messages to the host. The children go with the
    // host, the pump drains what is still queued, and only then is the window count compared.
    void TearDown() override {
        g_react = nullptr;
        DestroyWindow(host_);
        rx::ui::PumpMessages();
        EXPECT_EQ(rx::ui::WindowCount(), start_);
    }
    // A failed creation is reported with EXPECT_NE, since ASSERT macros need a function returning
    // void. The test then runs on with a null handle, so look at the first failure rather than the
    // later ones.
    HWND Make(const char16_t* cls, int id, DWORD style, int x = 10, int y = 10, int cx = 100, int cy = 20,
              const char16_t* text = u"") {
        // For a child window the menu argument of CreateWindowExW carries the control id, which
        // comes back in WM_COMMAND and in the notification header. Hence the cast of id to HMENU.
        HWND h = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, host_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
        EXPECT_NE(h, nullptr);
        return h;
    }
    // Returns the codes in order of arrival since g_notes was last cleared. Tests clear g_notes
    // just before the step they examine, so that comparing whole vectors also proves that nothing
    // extra was sent.
    std::vector<int> Codes(UINT msg, int id) const {
        std::vector<int> out;
        for (const Note& n : g_notes)
            if (n.msg == msg && n.id == id) out.push_back(n.code);
        return out;
    }
    static std::u16string Text(HWND h) {
        // Holds 255 characters and the terminator; GetWindowTextW cuts off longer text.
        WCHAR buf[256];
        GetWindowTextW(h, buf, 256);
        return buf;
    }
    HWND host_ = nullptr;
    int start_ = 0;
};

// ---- buttons ----------------------------------------------------------------------

TEST_F(UiControlsTest, ButtonCheckStatesByStyle) {
    struct Case {
        DWORD style;
        WPARAM set;
        LRESULT get;
    };
    // A state above what the style can hold is lowered to its highest one: BST_INDETERMINATE
    // becomes BST_CHECKED on an auto check box, and 7 becomes BST_INDETERMINATE on a three-state
    // one. Push buttons, group boxes and owner-drawn buttons keep no check state, so they stay
    // unchecked.
    const Case cases[] = {
        {BS_PUSHBUTTON, BST_CHECKED, BST_UNCHECKED},   {BS_DEFPUSHBUTTON, BST_CHECKED, BST_UNCHECKED},
        {BS_CHECKBOX, BST_CHECKED, BST_CHECKED},       {BS_AUTOCHECKBOX, BST_INDETERMINATE, BST_CHECKED},
        {BS_3STATE, BST_INDETERMINATE, BST_INDETERMINATE}, {BS_AUTO3STATE, 7, BST_INDETERMINATE},
        {BS_RADIOBUTTON, BST_CHECKED, BST_CHECKED},    {BS_AUTORADIOBUTTON, BST_UNCHECKED, BST_UNCHECKED},
        {BS_GROUPBOX, BST_CHECKED, BST_UNCHECKED},     {BS_OWNERDRAW, BST_CHECKED, BST_UNCHECKED},
    };
    for (const Case& c : cases) {
        HWND b = Make(u"BUTTON", 100, c.style);
        SendMessageW(b, BM_SETCHECK, c.set, 0);
        EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), c.get) << "style " << c.style;
        // The next round reuses id 100, so this button has to go first.
        DestroyWindow(b);
    }
}

// The check state is read from inside the notification, which is the one place where the order of
// "change" and "tell the parent" can be seen. The exact vectors also show that taking the focus
// sends no extra code, as these buttons lack BS_NOTIFY.
TEST_F(UiControlsTest, ClicksChangeStateBeforeTheParentHearsOfThem) {
    HWND box = Make(u"BUTTON", 124, BS_AUTOCHECKBOX);
    HWND tri = Make(u"BUTTON", 125, BS_AUTO3STATE);
    HWND plain = Make(u"BUTTON", 126, BS_CHECKBOX);
    // Starts as a value that is no check state, so a notification that never came is not mistaken
    // for BST_UNCHECKED.
    LRESULT stateAtNotify = -1;
    g_react = [&](UINT m, WPARAM w, LPARAM) -> LRESULT {
        if (m == WM_COMMAND && LOWORD(w) == 124) stateAtNotify = SendMessageW(box, BM_GETCHECK, 0, 0);
        return 0;
    };
    EXPECT_TRUE(rx::ui::Click(box));
    EXPECT_EQ(stateAtNotify, BST_CHECKED);
    EXPECT_EQ(Codes(WM_COMMAND, 124), std::vector<int>{BN_CLICKED});
    EXPECT_EQ(GetFocus(), box);
    // The three-state cycle runs unchecked, checked, indeterminate, then unchecked again. Two
    // clicks reach indeterminate and the third closes the circle.
    SendMessageW(tri, BM_CLICK, 0, 0);
    SendMessageW(tri, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageW(tri, BM_GETCHECK, 0, 0), BST_INDETERMINATE);
    SendMessageW(tri, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageW(tri, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    rx::ui::Click(plain);  // a plain check box only reports
    EXPECT_EQ(SendMessageW(plain, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(Codes(WM_COMMAND, 126), std::vector<int>{BN_CLICKED});
    EnableWindow(box, FALSE);
    g_notes.clear();
    // A disabled button ignores BM_CLICK, and Click reports false for it. Neither may leave a
    // note, which is why the records were cleared after disabling.
    SendMessageW(box, BM_CLICK, 0, 0);
    EXPECT_FALSE(rx::ui::Click(box));
    EXPECT_TRUE(g_notes.empty());
}

TEST_F(UiControlsTest, AutoRadioButtonsClearTheirGroupOnly) {
    // WS_GROUP starts a group that runs up to the next control with that style. So 106, 107 and
    // 108 belong together and 163 begins a group of its own; the creation order of these four is
    // part of the test.
    HWND r1 = Make(u"BUTTON", 106, BS_AUTORADIOBUTTON | WS_GROUP);
    HWND r2 = Make(u"BUTTON", 107, BS_AUTORADIOBUTTON);
    HWND hidden = Make(u"BUTTON", 108, BS_AUTORADIOBUTTON);
    HWND other = Make(u"BUTTON", 163, BS_AUTORADIOBUTTON | WS_GROUP);
    ShowWindow(hidden, SW_HIDE);
    // BM_SETCHECK changes the button it is sent to and leaves its neighbours alone, so r1 and
    // hidden can both be checked before the click on r2.
    SendMessageW(r1, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(hidden, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(other, BM_SETCHECK, BST_CHECKED, 0);
    rx::ui::Click(r2);
    EXPECT_EQ(SendMessageW(r2, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(r1, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(hidden, BM_GETCHECK, 0, 0), BST_CHECKED);  // the dialog manager skips hidden buttons
    EXPECT_EQ(SendMessageW(other, BM_GETCHECK, 0, 0), BST_CHECKED);   // another group
    // CheckRadioButton goes by the id range and not by visibility or WS_GROUP. It therefore
    // unchecks the hidden 108, which the click had left checked, while 163 lies outside 106 to 108
    // and keeps its state.
    CheckRadioButton(host_, 106, 108, 106);
    EXPECT_EQ(IsDlgButtonChecked(host_, 106), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(host_, 107), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(IsDlgButtonChecked(host_, 108), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(IsDlgButtonChecked(host_, 163), static_cast<UINT>(BST_CHECKED));
}

TEST_F(UiControlsTest, ButtonImagesAndOwnerDrawing) {
    HWND b = Make(u"BUTTON", 253, BS_PUSHBUTTON | BS_BITMAP);
    // Invented handle values. The test stores, returns and compares them, so they need not name
    // real bitmaps.
    auto bmp1 = reinterpret_cast<HBITMAP>(0x1001), bmp2 = reinterpret_cast<HBITMAP>(0x1002);
    // BM_SETIMAGE answers with the image it replaces: 0 the first time, bmp1 the second time.
    // BM_GETIMAGE answers for the kind asked about, so asking for an icon gives 0 while a bitmap
    // is set.
    EXPECT_EQ(SendMessageW(b, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bmp1)), 0);
    EXPECT_EQ(SendMessageW(b, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bmp2)),
              reinterpret_cast<LRESULT>(bmp1));
    EXPECT_EQ(SendMessageW(b, BM_GETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(bmp2));
    EXPECT_EQ(SendMessageW(b, BM_GETIMAGE, IMAGE_ICON, 0), 0);
    rx::ui::WindowView v;
    ASSERT_TRUE(rx::ui::GetWindowView(b, v));
    EXPECT_EQ(v.image, bmp2);

    HWND od = Make(u"BUTTON", 154, BS_OWNERDRAW, 0, 0, 1, 1);
    g_notes.clear();
    // Painting happens when the queue is pumped, and for an owner-drawn button it turns into one
    // WM_DRAWITEM to the parent. That message carries the control id in wParam, so Codes can look
    // it up by 154.
    rx::ui::PumpMessages();
    ASSERT_EQ(Codes(WM_DRAWITEM, 154).size(), 1u);
    EXPECT_EQ(rx::ui::SendOwnerDraw(od, nullptr), 1);
    EXPECT_TRUE(rx::ui::Click(od));
    EXPECT_EQ(Codes(WM_COMMAND, 154), std::vector<int>{BN_CLICKED});
}

// ---- edit controls ----------------------------------------------------------------

// A program's text: a single-line edit notices the change (EN_UPDATE,
// EN_CHANGE), a multiline one does not, as on Windows; the case styles
// hold for it as for typing.
TEST_F(UiControlsTest, EditSetTextNoticesAndCase) {
    // One style with the text set, the text that should be kept, and the exact notices the parent
    // should get, in order.
    struct Case {
        DWORD style;
        const char16_t* text;
        const char16_t* kept;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {ES_AUTOHSCROLL, u"plain", u"plain", {EN_UPDATE, EN_CHANGE}},
        {ES_MULTILINE | ES_AUTOVSCROLL, u"one\r\ntwo", u"one\r\ntwo", {}},
        {ES_MULTILINE | ES_READONLY, u"", u"", {}},
        {ES_UPPERCASE, u"abC1", u"ABC1", {EN_UPDATE, EN_CHANGE}},
        {ES_LOWERCASE, u"AbC1", u"abc1", {EN_UPDATE, EN_CHANGE}},
    };
    int id = 180;
    for (const Case& c : cases) {
        // The edit starts with "before", so that each row, the empty text included, is a real
        // change of content. Notices from creation are dropped by the clear that follows.
        HWND e = Make(u"EDIT", id, c.style, 10, 10, 100, 20, u"before");
        g_notes.clear();
        EXPECT_TRUE(SetWindowTextW(e, c.text));
        EXPECT_EQ(Text(e), c.kept) << c.style;
        EXPECT_EQ(Codes(WM_COMMAND, id), c.codes) << c.style;
        // Text set by the program does not count as an edit by the user, so the modify flag is off
        // even where EN_CHANGE was sent.
        EXPECT_EQ(SendMessageW(e, EM_GETMODIFY, 0, 0), FALSE);
        DestroyWindow(e);
        ++id;
    }
}

// Follows one edit control through its limit, selection, replacement and undo. The blocks build on
// each other: the selection cases need the "1234" that the typing leaves, and the editing steps
// start from the same text.
TEST_F(UiControlsTest, EditLimitSelectionAndChangeNotices) {
    HWND e = Make(u"EDIT", 103, ES_AUTOHSCROLL);
    SendMessageW(e, EM_LIMITTEXT, 4, 0);
    EXPECT_EQ(SendMessageW(e, EM_GETLIMITTEXT, 0, 0), 4);
    g_notes.clear();
    SetWindowTextW(e, u"123456");  // the limit binds the person, not the program
    EXPECT_EQ(Text(e), u"123456");
    EXPECT_EQ(Codes(WM_COMMAND, 103), (std::vector<int>{EN_UPDATE, EN_CHANGE}));
    SetWindowTextW(e, u"12");
    g_notes.clear();
    // "12" is in the edit and the limit is 4, so 3 and 4 go in with one EN_CHANGE each, and the
    // next character is refused with EN_MAXTEXT. That gives "1234" and a count of two. EN_SETFOCUS
    // leads the list because typing first gives the edit the focus.
    EXPECT_TRUE(rx::ui::Type(e, u"3456"));
    EXPECT_EQ(Text(e), u"1234");
    std::vector<int> codes = Codes(WM_COMMAND, 103);
    EXPECT_NE(std::find(codes.begin(), codes.end(), EN_MAXTEXT), codes.end());
    EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_CHANGE), 2);
    EXPECT_EQ(codes.front(), EN_SETFOCUS);

    // start and end are what EM_SETSEL is given; s and e are what EM_GETSEL should report.
    struct Sel {
        WPARAM start;
        LPARAM end;
        DWORD s, e;
    };
    // With four characters of text, an end of -1 means up to the end, {3, 1} comes back in
    // ascending order as 1 and 3, and 99 is cut to 4. A start of -1 removes the selection and
    // leaves the caret at the end, 4 and 4.
    const Sel sels[] = {{0, -1, 0, 4}, {1, 3, 1, 3}, {3, 1, 1, 3}, {2, 99, 2, 4}, {static_cast<WPARAM>(-1), 0, 4, 4}};
    for (const Sel& s : sels) {
        SendMessageW(e, EM_SETSEL, s.start, s.end);
        // 99 is none of the expected positions, so an output that was not written is noticed.
        DWORD a = 99, b = 99;
        LRESULT r = SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
        EXPECT_EQ(a, s.s);
        EXPECT_EQ(b, s.e);
        EXPECT_EQ(r, MAKELRESULT(s.s, s.e));
    }
    // Positions 1 to 3 cover "23", so replacing them with "x" turns "1234" into "1x4" and puts the
    // caret behind the x. Backspace, character 8, then removes the x. Delete at position 0 leaves
    // "4", and the undo takes back just that last deletion.
    SendMessageW(e, EM_SETSEL, 1, 3);
    SendMessageW(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"x"));
    EXPECT_EQ(Text(e), u"1x4");
    SendMessageW(e, WM_CHAR, 8, 0);
    EXPECT_EQ(Text(e), u"14");
    SendMessageW(e, EM_SETSEL, 0, 0);
    SendMessageW(e, WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(Text(e), u"4");
    EXPECT_TRUE(SendMessageW(e, EM_UNDO, 0, 0));
    EXPECT_EQ(Text(e), u"14");
}

// The number edit doubles as a probe for the clipboard: what is pasted into it shows whether the
// copy attempted from the password edit changed the clipboard.
TEST_F(UiControlsTest, EditStylesPasswordNumberAndClipboard) {
    HWND pw = Make(u"EDIT", 2, ES_PASSWORD);
    EXPECT_EQ(SendMessageW(pw, EM_GETPASSWORDCHAR, 0, 0), u'*');
    rx::ui::Type(pw, u"secret");
    EXPECT_EQ(Text(pw), u"secret");
    HWND num = Make(u"EDIT", 3, ES_NUMBER);
    int beeps = 0;
    // Stands in for the system while r is in scope. It counts the beeps and leaves the answer to
    // DefaultResponse, so other requests behave as usual.
    rx::ui::ScopedResponder r([&](const rx::ui::Request& q) {
        if (q.kind == rx::ui::RequestKind::Beep) ++beeps;
        return rx::ui::DefaultResponse(q);
    });
    rx::ui::Type(num, u"1a2");
    EXPECT_EQ(Text(num), u"12");
    EXPECT_EQ(beeps, 1);
    // The copy from the number edit puts "12" on the clipboard, and WM_COPY on the password edit
    // must leave it there. With the caret behind the 2, pasting then gives "1212"; anything else
    // would mean the clipboard had changed.
    SendMessageW(num, EM_SETSEL, 0, -1);
    SendMessageW(num, WM_CHAR, 3, 0);  // control-C copies "12"
    SendMessageW(pw, EM_SETSEL, 0, -1);
    SendMessageW(pw, WM_COPY, 0, 0);   // a password does not leave its edit
    SendMessageW(num, EM_SETSEL, 2, 2);
    SendMessageW(num, WM_CHAR, 22, 0);  // control-V
    EXPECT_EQ(Text(num), u"1212");
    // Setting the password character to 0 also takes the ES_PASSWORD bit out of the window style,
    // so the style tells whether the edit is masked now.
    SendMessageW(pw, EM_SETPASSWORDCHAR, 0, 0);
    EXPECT_EQ(GetWindowLongW(pw, GWL_STYLE) & ES_PASSWORD, 0);
    HWND ro = Make(u"EDIT", 4, ES_READONLY, 10, 10, 100, 20, u"fixed");
    rx::ui::Type(ro, u"x");
    EXPECT_EQ(Text(ro), u"fixed");
}

// The digit filter of the number edits, as a subclass: characters below 32
// pass, other non-digits and a leading zero are refused with a beep.
WNDPROC g_editProc = nullptr;
// A refused character is swallowed by returning 0 without calling the old procedure. Everything
// else, the control characters below 32 included, goes on to g_editProc, which must be set before
// messages reach this filter.
LRESULT CALLBACK DigitFilter(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_CHAR && w >= 32) {
        DWORD start = 0;
        SendMessageW(h, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
        WCHAR text[8] = {0};
        GetWindowTextW(h, text, 8);
        bool digit = w >= u'0' && w <= u'9';
        // Judged by the caret, not by the text alone: a zero is refused at position 0, and at
        // position 1 when the text already begins with a zero. A zero typed after "1" passes.
        bool leadingZero = w == u'0' && (start == 0 || (start == 1 && text[0] == u'0'));
        if (!digit || leadingZero) {
            MessageBeep(10);
            return 0;
        }
    }
    return CallWindowProcW(g_editProc, h, m, w, l);
}

TEST_F(UiControlsTest, EditSubclassFiltersTyping) {
    HWND e = Make(u"EDIT", 116, 0);
    // SetWindowLongPtrW returns the procedure it replaces. DigitFilter forwards to it, and the end
    // of the test puts it back.
    g_editProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(e, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DigitFilter)));
    std::vector<UINT> beeps;
    rx::ui::ScopedResponder r([&](const rx::ui::Request& q) {
        if (q.kind == rx::ui::RequestKind::Beep) beeps.push_back(q.style);
        return rx::ui::DefaultResponse(q);
    });
    // The first 0 is refused as a leading zero and the a as a non-digit, which makes two beeps.
    // Then 1 is taken, and the last 0 passes because it follows a 1, leaving "10". Each beep
    // carries the 10 that DigitFilter gives to MessageBeep.
    rx::ui::Type(e, u"0a10");
    EXPECT_EQ(Text(e), u"10");
    EXPECT_EQ(beeps, (std::vector<UINT>{10, 10}));
    // Backspace is character 8, below 32, so the filter lets it through and the edit deletes the
    // 0.
    rx::ui::Type(e, std::u16string(1, u'\b'));
    EXPECT_EQ(Text(e), u"1");
    BOOL ok = FALSE;
    EXPECT_EQ(GetDlgItemInt(host_, 116, &ok, FALSE), 1u);
    EXPECT_TRUE(ok);
    // Puts the edit's own procedure back, so that its destruction in TearDown no longer runs
    // through DigitFilter.
    SetWindowLongPtrW(e, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_editProc));
}

TEST_F(UiControlsTest, DlgItemIntReadsAsWin32) {
    HWND e = Make(u"EDIT", 50, 0);
    struct Case {
        const char16_t* text;
        BOOL sign;
        UINT value;
        BOOL ok;
    };
    // Spaces around the number are accepted, but letters after it, an empty text or a minus sign
    // in an unsigned read fail with value 0. The limits are exact: 4294967295 is the largest
    // unsigned value, and with a sign -2147483648 still fits while 2147483648 does not.
    const Case cases[] = {
        {u"123", FALSE, 123, TRUE},          {u"  42  ", FALSE, 42, TRUE},   {u"-5", TRUE, static_cast<UINT>(-5), TRUE},
        {u"-5", FALSE, 0, FALSE},            {u"", FALSE, 0, FALSE},         {u"12a", FALSE, 0, FALSE},
        {u"4294967295", FALSE, 4294967295u, TRUE}, {u"4294967296", FALSE, 0, FALSE},
        {u"2147483648", TRUE, 0, FALSE},     {u"-2147483648", TRUE, 0x80000000u, TRUE}, {u"0", FALSE, 0, TRUE},
    };
    for (const Case& c : cases) {
        SetWindowTextW(e, c.text);
        // 7 is neither TRUE nor FALSE, so the check shows that the flag is written on success as
        // well as on failure. It matters most for "0", where the value alone cannot tell a number
        // from an error.
        BOOL ok = 7;
        EXPECT_EQ(GetDlgItemInt(host_, 50, &ok, c.sign), c.value);
        EXPECT_EQ(ok, c.ok);
    }
    // The same 32 bits written twice: read with a sign they are -12, without one 4294967296 - 12 =
    // 4294967284.
    SetDlgItemInt(host_, 50, static_cast<UINT>(-12), TRUE);
    EXPECT_EQ(Text(e), u"-12");
    SetDlgItemInt(host_, 50, static_cast<UINT>(-12), FALSE);
    EXPECT_EQ(Text(e), u"4294967284");
    BOOL ok = TRUE;
    EXPECT_EQ(GetDlgItemInt(host_, 9999, &ok, FALSE), 0u);  // no such control
    EXPECT_FALSE(ok);
}

// ---- combo boxes --------------------------------------------------------------------

TEST_F(UiControlsTest, ComboSortingSearchAndSelection) {
    HWND sorted = Make(u"COMBOBOX", 111, CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL, 10, 10, 100, 120);
    for (const char16_t* s : {u"b4", u"A4", u"a3", u"Letter"}) SendMessageW(sorted, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    WCHAR buf[32];
    SendMessageW(sorted, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(buf));
    EXPECT_EQ(std::u16string(buf), u"a3");
    SendMessageW(sorted, CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(buf));
    EXPECT_EQ(std::u16string(buf), u"Letter");
    // CB_INSERTSTRING never sorts.
    EXPECT_EQ(SendMessageW(sorted, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"0")), 4);
    // The list has five strings now, so 9 lies past the end and is refused instead of being
    // appended.
    EXPECT_EQ(SendMessageW(sorted, CB_INSERTSTRING, 9, reinterpret_cast<LPARAM>(u"x")), CB_ERR);

    struct Find {
        UINT msg;
        WPARAM start;
        const char16_t* key;
        LRESULT want;
    };
    // A search begins after the start index and wraps around: for "a" a start of -1 finds a3 at 0,
    // a start of 0 finds A4 at 1, and a start of 1 comes round to 0. CB_FINDSTRING matches
    // beginnings and CB_FINDSTRINGEXACT whole strings, both without regard to case.
    const Find finds[] = {
        {CB_FINDSTRING, static_cast<WPARAM>(-1), u"a", 0},  {CB_FINDSTRING, 0, u"a", 1},
        {CB_FINDSTRING, 1, u"a", 0},                        {CB_FINDSTRING, static_cast<WPARAM>(-1), u"LET", 3},
        {CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), u"a4", 1}, {CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), u"a", CB_ERR},
        {CB_FINDSTRING, static_cast<WPARAM>(-1), u"zz", CB_ERR},
    };
    for (const Find& f : finds)
        EXPECT_EQ(SendMessageW(sorted, f.msg, f.start, reinterpret_cast<LPARAM>(f.key)), f.want);

    g_notes.clear();
    EXPECT_EQ(SendMessageW(sorted, CB_SETCURSEL, 2, 0), 2);
    EXPECT_EQ(SendMessageW(sorted, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"let")), 3);
    EXPECT_EQ(SendMessageW(sorted, CB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(SendMessageW(sorted, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"ＭＳ")), CB_ERR);
    EXPECT_EQ(SendMessageW(sorted, CB_GETCURSEL, 0, 0), 3);  // a failed search keeps the selection
    EXPECT_TRUE(Codes(WM_COMMAND, 111).empty());              // programs change selections silently
    EXPECT_EQ(Text(sorted), u"Letter");
    // Clearing the selection with -1 also answers CB_ERR, although it did what was asked. The
    // answer alone therefore doesn't tell a cleared selection from a bad index such as 99.
    EXPECT_EQ(SendMessageW(sorted, CB_SETCURSEL, static_cast<WPARAM>(-1), 0), CB_ERR);
    EXPECT_EQ(SendMessageW(sorted, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(sorted, CB_SETCURSEL, 99, 0), CB_ERR);

    // Deleting before the selection moves it; deleting it clears it.
    SendMessageW(sorted, CB_SETCURSEL, 3, 0);
    // CB_DELETESTRING answers with the number of strings left, 4 of 5. "Letter" was selected at 3
    // and has moved to 2, and the selection moves with it.
    EXPECT_EQ(SendMessageW(sorted, CB_DELETESTRING, 0, 0), 4);
    EXPECT_EQ(SendMessageW(sorted, CB_GETCURSEL, 0, 0), 2);
    SendMessageW(sorted, CB_DELETESTRING, 2, 0);
    EXPECT_EQ(SendMessageW(sorted, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(sorted, CB_RESETCONTENT, 0, 0), CB_OKAY);
    EXPECT_EQ(SendMessageW(sorted, CB_GETCOUNT, 0, 0), 0);
}

TEST_F(UiControlsTest, ComboUserSelectionNotifiesAfterTheChange) {
    HWND c = Make(u"COMBOBOX", 139, CBS_DROPDOWNLIST, 10, 10, 100, 120);
    for (int i = 0; i < 3; ++i) {
        std::u16string s = u"tray" + std::u16string(1, static_cast<char16_t>(u'0' + i));
        SendMessageW(c, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(s.c_str()));
        SendMessageW(c, CB_SETITEMDATA, static_cast<WPARAM>(i), 100 + i);
    }
    EXPECT_EQ(SendMessageW(c, CB_GETITEMDATA, 2, 0), 102);
    EXPECT_EQ(SendMessageW(c, CB_GETITEMDATA, 3, 0), CB_ERR);
    // Neither an index nor CB_ERR, so a missing CBN_SELCHANGE cannot look like a valid reading.
    LRESULT selAtNotify = -5;
    g_react = [&](UINT m, WPARAM w, LPARAM) -> LRESULT {
        if (m == WM_COMMAND && LOWORD(w) == 139 && HIWORD(w) == CBN_SELCHANGE)
            selAtNotify = SendMessageW(c, CB_GETCURSEL, 0, 0);
        return 0;
    };
    g_notes.clear();
    EXPECT_TRUE(rx::ui::SelectComboItem(c, 2));
    EXPECT_EQ(selAtNotify, 2);
    // The whole exchange of a person opening the list and picking an entry. The focus comes first,
    // and the choice is reported before the list closes.
    EXPECT_EQ(Codes(WM_COMMAND, 139),
              (std::vector<int>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
    EXPECT_FALSE(rx::ui::SelectComboItem(c, 3));
    EXPECT_TRUE(rx::ui::SelectComboString(c, u"TRAY1"));
    EXPECT_EQ(SendMessageW(c, CB_GETCURSEL, 0, 0), 1);
    g_notes.clear();
    // The combo box still has the focus from the selections before, so no focus notice comes. With
    // the list closed, Down moves the selection from 1 to 2 without opening it, hence the single
    // CBN_SELCHANGE.
    SendMessageW(c, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(SendMessageW(c, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(Codes(WM_COMMAND, 139), std::vector<int>{CBN_SELCHANGE});
}

TEST_F(UiControlsTest, OwnerDrawnComboMeasuresAndDraws) {
    // Has to come before Make, not after it: the combo box asks for its measurements while it is
    // being created.
    g_notes.clear();
    HWND c = Make(u"COMBOBOX", 125, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 10, 10, 120, 150);
    ASSERT_EQ(Codes(WM_MEASUREITEM, 125).size(), 2u);  // the selection field and the list items
    EXPECT_EQ(SendMessageW(c, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 20);
    EXPECT_EQ(SendMessageW(c, CB_GETITEMHEIGHT, 0, 0), 25);
    RECT r;
    GetWindowRect(c, &r);
    // Neither the 150 given to Make nor the item height: it is the 20 that HostProc answered for
    // the selection field plus 6 pixels around it.
    EXPECT_EQ(r.bottom - r.top, 26);  // a closed combo box shows its selection field
    for (int i = 0; i < 3; ++i) {
        SendMessageW(c, CB_SETITEMHEIGHT, static_cast<WPARAM>(i), 25);
        SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"layout"));
        SendMessageW(c, CB_SETITEMDATA, static_cast<WPARAM>(i), 10 * (i + 1));
    }
    EXPECT_EQ(SendMessageW(c, CB_SETITEMHEIGHT, 0, 256), CB_ERR);
    // Selects the item whose data is 10 * (1 + 1) = 20, the value the draw message below has to
    // carry.
    SendMessageW(c, CB_SETCURSEL, 1, 0);
    ULONG_PTR drawnData = 0;
    UINT drawnState = 0;
    // Copies the fields out during the message, as the DRAWITEMSTRUCT belongs to the sender.
    // Returning TRUE tells the control that the item has been drawn.
    g_react = [&](UINT m, WPARAM, LPARAM l) -> LRESULT {
        if (m == WM_DRAWITEM) {
            auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(l);
            drawnData = d->itemData;
            drawnState = d->itemState;
            return TRUE;
        }
        return 0;
    };
    g_notes.clear();
    rx::ui::PumpMessages();
    // With the list closed just the selection field is painted: one WM_DRAWITEM, with
    // ODS_COMBOBOXEDIT set to tell it from a list item.
    EXPECT_EQ(Codes(WM_DRAWITEM, 125).size(), 1u);
    EXPECT_EQ(drawnData, 20u);
    EXPECT_TRUE(drawnState & ODS_COMBOBOXEDIT);
    g_notes.clear();
    SendMessageW(c, CB_RESETCONTENT, 0, 0);
    // Emptying an owner-drawn combo box announces each item's end, so that a parent can free what
    // the item data refers to.
    EXPECT_EQ(Codes(WM_DELETEITEM, 125).size(), 3u);
}

// ---- list boxes ----------------------------------------------------------------------

TEST_F(UiControlsTest, ListBoxNotifiesOnlyWithNotifyStyle) {
    HWND quiet = Make(u"LISTBOX", 616, 0, 10, 10, 100, 60);
    HWND loud = Make(u"LISTBOX", 1103, LBS_NOTIFY | LBS_SORT, 10, 80, 100, 60);
    for (const char16_t* s : {u"c", u"a", u"b"}) {
        SendMessageW(quiet, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        SendMessageW(loud, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    }
    WCHAR buf[8];
    SendMessageW(quiet, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(buf));
    EXPECT_EQ(std::u16string(buf), u"c");
    SendMessageW(loud, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(buf));
    EXPECT_EQ(std::u16string(buf), u"a");
    g_notes.clear();
    EXPECT_TRUE(rx::ui::SelectListBoxItem(quiet, 1));
    EXPECT_TRUE(rx::ui::SelectListBoxItem(loud, 2, true));
    // Without LBS_NOTIFY the selection goes unreported, but the focus codes are still sent.
    // LBN_KILLFOCUS comes from the next list box taking the focus.
    EXPECT_EQ(Codes(WM_COMMAND, 616), (std::vector<int>{LBN_SETFOCUS, LBN_KILLFOCUS}));
    EXPECT_EQ(Codes(WM_COMMAND, 1103), (std::vector<int>{LBN_SETFOCUS, LBN_SELCHANGE, LBN_DBLCLK}));
    EXPECT_EQ(SendMessageW(loud, LB_GETCURSEL, 0, 0), 2);
    // Unlike a failed string search in a combo box, an index out of range fails and also clears
    // the selection, as the next check shows.
    EXPECT_EQ(SendMessageW(loud, LB_SETCURSEL, 5, 0), LB_ERR);
    EXPECT_EQ(SendMessageW(loud, LB_GETCURSEL, 0, 0), LB_ERR);
    SendMessageW(loud, LB_SETCURSEL, 1, 0);
    // Returns the two strings left. The selected "b" was at 1 and slides to 0 together with the
    // selection.
    EXPECT_EQ(SendMessageW(loud, LB_DELETESTRING, 0, 0), 2);
    EXPECT_EQ(SendMessageW(loud, LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(SendMessageW(loud, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(u"z")), 0);  // insert keeps its place
    // LB_GETSELCOUNT is a question for multiple-selection list boxes; a single-selection one
    // answers LB_ERR.
    EXPECT_EQ(SendMessageW(loud, LB_GETSELCOUNT, 0, 0), LB_ERR);
}

// ---- list view ----------------------------------------------------------------------

int CALLBACK ByParamDescending(LPARAM a, LPARAM b, LPARAM) { return a < b ? 1 : a > b ? -1 : 0; }

// Adds a report list view to the fixture: three columns of 80 pixels and four rows, row0 to row3.
// Each row's lParam is its original index, which lets tests recognise a row after sorting. Column
// 1 holds type0 to type3 and column 2 stays empty.
class UiListViewTest : public UiControlsTest {
protected:
    void SetUp() override {
        // Must run first, because Make needs the host_ that it creates.
        UiControlsTest::SetUp();
        lv_ = Make(WC_LISTVIEWW, 249, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 10, 10, 300, 200);
        const char16_t* heads[] = {u"Pages", u"Type", u"Tray"};
        for (int i = 0; i < 3; ++i) {
            LVCOLUMNW c{};
            c.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
            c.fmt = LVCFMT_LEFT;
            c.cx = 80;
            c.pszText = const_cast<WCHAR*>(heads[i]);
            c.iSubItem = i;
            EXPECT_EQ(SendMessageW(lv_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c)), i);
        }
        for (int i = 0; i < 4; ++i) {
            // A named string, because the item holds a pointer into it that has to stay good until
            // the insert message returns.
            std::u16string t = u"row" + std::u16string(1, static_cast<char16_t>(u'0' + i));
            LVITEMW it{};
            it.mask = LVIF_TEXT | LVIF_PARAM;
            it.iItem = i;
            it.pszText = t.data();
            it.lParam = i;
            EXPECT_EQ(SendMessageW(lv_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)), i);
            LVITEMW sub{};
            sub.iSubItem = 1;
            std::u16string s = u"type" + std::u16string(1, static_cast<char16_t>(u'0' + i));
            sub.pszText = s.data();
            SendMessageW(lv_, LVM_SETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&sub));
        }
        // The base SetUp cleared the records before the list view existed, so they are cleared
        // again to drop what creating and filling it sent.
        g_notes.clear();
        g_lv.clear();
    }
    // Selects as a program does, by message and without a click. Both bits are in the mask as well
    // as in the state, as bits outside the mask would be left unchanged.
    void Select(int i) {
        LVITEMW st{};
        st.state = st.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(lv_, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&st));
    }
    // The row in from is itself left out of the search, so -1 begins with row 0. The answer is -1
    // when no further row fits the flags.
    int Next(UINT flags, int from = -1) {
        return static_cast<int>(SendMessageW(lv_, LVM_GETNEXTITEM, static_cast<WPARAM>(from), MAKELPARAM(flags, 0)));
    }
    std::u16string Cell(int row, int sub) {
        // Zeroed, so that a cell without text, or a request that fails, reads as an empty string
        // and not as leftover memory.
        WCHAR buf[64] = {0};
        LVITEMW it{};
        it.mask = LVIF_TEXT;
        it.iItem = row;
        it.iSubItem = sub;
        it.pszText = buf;
        it.cchTextMax = 64;
        SendMessageW(lv_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
        return buf;
    }
    HWND lv_ = nullptr;
};

TEST_F(UiListViewTest, ItemsColumnsAndTexts) {
    EXPECT_EQ(SendMessageW(lv_, LVM_GETITEMCOUNT, 0, 0), 4);
    EXPECT_EQ(Cell(2, 0), u"row2");
    EXPECT_EQ(Cell(2, 1), u"type2");
    EXPECT_EQ(Cell(2, 2), u"");
    EXPECT_EQ(SendMessageW(lv_, LVM_GETCOLUMNWIDTH, 1, 0), 80);
    // Room for three characters and the terminator: "row3" is cut to "row", and the answer 3
    // counts the characters copied.
    WCHAR small[4];
    LVITEMW it{};
    it.iSubItem = 0;
    it.pszText = small;
    it.cchTextMax = 4;
    EXPECT_EQ(SendMessageW(lv_, LVM_GETITEMTEXTW, 3, reinterpret_cast<LPARAM>(&it)), 3);
    EXPECT_EQ(std::u16string(small), u"row");
    LVITEMW p{};
    p.mask = LVIF_PARAM;
    p.iItem = 3;
    EXPECT_TRUE(SendMessageW(lv_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&p)));
    EXPECT_EQ(p.lParam, 3);
    p.iItem = 9;
    EXPECT_FALSE(SendMessageW(lv_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&p)));
    // LVM_GETITEMRECT takes the wanted part in the left field and then overwrites the whole
    // rectangle, so each request needs its code set afresh. Bounds span the three columns, 3 * 80
    // = 240, and the label just the first, 80.
    RECT bounds{LVIR_BOUNDS, 0, 0, 0}, label{LVIR_LABEL, 0, 0, 0};
    SendMessageW(lv_, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&bounds));
    SendMessageW(lv_, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&label));
    EXPECT_EQ(bounds.right, 240);
    EXPECT_EQ(label.right, 80);
    EXPECT_EQ(label.top, bounds.top);
    LVFINDINFOW fi{};
    fi.flags = LVFI_PARAM;
    fi.lParam = 2;
    EXPECT_EQ(SendMessageW(lv_, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&fi)), 2);
}

// g_lv holds changing and changed in pairs, so the odd indexes are the LVN_ITEMCHANGED entries.
// The steps build on each other: row 1 is selected first, then row 3, and row 3 has to survive the
// refused change at the end.
TEST_F(UiListViewTest, SelectionStatesAndTheirNotifications) {
    Select(1);
    ASSERT_EQ(g_lv.size(), 2u);  // changing, changed
    EXPECT_EQ(g_lv[1].hdr.code, static_cast<UINT>(LVN_ITEMCHANGED));
    EXPECT_EQ(g_lv[1].iItem, 1);
    EXPECT_EQ(g_lv[1].uNewState, static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED));
    EXPECT_EQ(g_lv[1].uChanged, static_cast<UINT>(LVIF_STATE));
    EXPECT_EQ(g_lv[1].lParam, 1);
    EXPECT_EQ(Next(LVNI_SELECTED | LVNI_FOCUSED), 1);
    g_lv.clear();
    Select(3);  // single selection: row 1 loses both states first
    // Two pairs: row 1 losing its states comes first, entries 0 and 1, then row 3 gaining them,
    // entries 2 and 3.
    ASSERT_EQ(g_lv.size(), 4u);
    EXPECT_EQ(g_lv[1].iItem, 1);
    EXPECT_EQ(g_lv[1].uNewState, 0u);
    EXPECT_EQ(g_lv[3].iItem, 3);
    EXPECT_EQ(Next(LVNI_SELECTED), 3);
    EXPECT_EQ(Next(LVNI_SELECTED, 3), -1);
    EXPECT_EQ(Next(LVNI_ALL, 1), 2);
    EXPECT_EQ(Next(LVNI_ABOVE, 3), 2);
    EXPECT_EQ(SendMessageW(lv_, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    // The parent may refuse a change.
    g_react = [](UINT m, WPARAM, LPARAM l) -> LRESULT {
        // A nonzero answer to LVN_ITEMCHANGING refuses the change before it happens. Row 3
        // therefore keeps its selection when Select(0) is tried.
        return m == WM_NOTIFY && static_cast<int>(reinterpret_cast<NMHDR*>(l)->code) == LVN_ITEMCHANGING ? TRUE : 0;
    };
    Select(0);
    g_react = nullptr;
    EXPECT_EQ(Next(LVNI_SELECTED), 3);
    EXPECT_EQ(SendMessageW(lv_, LVM_GETITEMSTATE, 3, LVIS_SELECTED), LVIS_SELECTED);
}

// Reads the list view's state from inside the notifications, to settle whether it changes before
// or after the parent is told. A click reports afterwards, a key press beforehand.
TEST_F(UiListViewTest, ClicksKeysAndColumnHeaders) {
    int selectedAtClick = -2;
    g_react = [&](UINT m, WPARAM, LPARAM l) -> LRESULT {
        if (m == WM_NOTIFY && static_cast<int>(reinterpret_cast<NMHDR*>(l)->code) == NM_CLICK)
            selectedAtClick = Next(LVNI_SELECTED | LVNI_FOCUSED);
        return 0;
    };
    EXPECT_TRUE(rx::ui::ClickListViewItem(lv_, 2, true));
    EXPECT_EQ(selectedAtClick, 2);
    std::vector<int> codes = Codes(WM_NOTIFY, 249);
    // A double click in full: the focus, the selection change pair, the click, and last the double
    // click with the activation it causes. The order is part of the check.
    std::vector<int> want = {NM_SETFOCUS, LVN_ITEMCHANGING, LVN_ITEMCHANGED, NM_CLICK, NM_DBLCLK, LVN_ITEMACTIVATE};
    EXPECT_EQ(codes, want);
    g_notes.clear();
    int focusAtKey = -2;
    g_react = [&](UINT m, WPARAM, LPARAM l) -> LRESULT {
        if (m == WM_NOTIFY && static_cast<int>(reinterpret_cast<NMHDR*>(l)->code) == LVN_KEYDOWN)
            focusAtKey = Next(LVNI_FOCUSED);
        return 0;
    };
    rx::ui::PressKey(lv_, VK_UP);
    EXPECT_EQ(focusAtKey, 2);  // the key is reported before it acts
    EXPECT_EQ(Next(LVNI_SELECTED | LVNI_FOCUSED), 1);
    g_notes.clear();
    EXPECT_TRUE(rx::ui::ClickListViewColumn(lv_, 1));
    ASSERT_EQ(Codes(WM_NOTIFY, 249), std::vector<int>{LVN_COLUMNCLICK});
    EXPECT_FALSE(rx::ui::ClickListViewColumn(lv_, 7));
    rx::ui::ClickListViewItem(lv_, -1);  // below the rows: the selection goes
    EXPECT_EQ(Next(LVNI_SELECTED), -1);
}

// Columns wider than the report view: a horizontal scroll bar takes the
// bottom of the list (fewer rows to a page), and the list scrolls sideways
// by its bar's codes (as a person clicks them) or LVM_SCROLL, its rectangles
// moving with it, never past the columns' ends.
TEST_F(UiListViewTest, ColumnsWiderThanTheListScrollSideways) {
    auto perPage = [&] { return SendMessageW(lv_, LVM_GETCOUNTPERPAGE, 0, 0); };
    auto column2 = [&] {
        // LVM_GETSUBITEMRECT reads its question out of the rectangle it fills: left is the wanted
        // part and top the column number, here 2.
        RECT r{LVIR_BOUNDS, 2, 0, 0};
        SendMessageW(lv_, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
        return r;
    };
    // Taken while the columns, 240 pixels in a list of 300, still fit. It is the measure for rows
    // lost to the scroll bar and regained at the end.
    const LRESULT fits = perPage();
    EXPECT_EQ(column2().left, 160);
    EXPECT_TRUE(rx::ui::ScrollBarAction(lv_, SB_RIGHT));
    EXPECT_EQ(column2().left, 160);  // nothing to scroll while the columns fit
    ASSERT_TRUE(SendMessageW(lv_, LVM_SETCOLUMNWIDTH, 2, MAKELPARAM(200, 0)));  // 360 pixels in 300
    EXPECT_LT(perPage(), fits);
    // The columns are 360 wide in a view of 300, so the offset runs from 0 to 60 and column 2's
    // left edge from 160 to 100. A line is 24 pixels, giving 136; a page back from 60 reaches 0; a
    // thumb position of 1000 is cut to 60, and 30 gives 130. Each step starts where the one before
    // ended.
    struct Step {
        int code, pos, left;  // the bar's code and thumb position, then column 2's left edge
    } const steps[] = {{SB_LINERIGHT, 0, 160 - 24}, {SB_RIGHT, 0, 100},         {SB_LINERIGHT, 0, 100},
                       {SB_PAGELEFT, 0, 160},        {SB_THUMBPOSITION, 1000, 100}, {SB_THUMBPOSITION, 30, 130},
                       {SB_LEFT, 0, 160}};
    for (const Step& st : steps) {
        EXPECT_TRUE(rx::ui::ScrollBarAction(lv_, st.code, st.pos));
        EXPECT_EQ(column2().left, st.left) << st.code << " " << st.pos;
    }
    // LVM_SCROLL moves by a distance. The last step above left the offset at 0, so 45 is also the
    // resulting position.
    EXPECT_TRUE(SendMessageW(lv_, LVM_SCROLL, 45, 0));
    RECT bounds{LVIR_BOUNDS, 0, 0, 0};
    SendMessageW(lv_, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&bounds));
    EXPECT_EQ(bounds.left, -45);
    EXPECT_EQ(bounds.right, 360 - 45);
    // A click at the right edge finds the row under it in the scrolled list.
    LVHITTESTINFO ht{};
    // x = 295 in the view is 340 in the scrolled content, still inside the 360 pixels of columns.
    // Without the offset of 45 it would lie beyond the original 240.
    ht.pt = POINT{295, bounds.top + 2};
    EXPECT_EQ(SendMessageW(lv_, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht)), 1);
    rx::ui::WindowView v;
    ASSERT_TRUE(rx::ui::GetWindowView(lv_, v));
    EXPECT_EQ(v.scrollX, 45);
    // Narrower columns again: back to the start, no bar.
    SendMessageW(lv_, LVM_SETCOLUMNWIDTH, 2, MAKELPARAM(80, 0));
    EXPECT_EQ(column2().left, 160);
    EXPECT_EQ(perPage(), fits);
    // A list that must not scroll stays put.
    HWND fixed = Make(WC_LISTVIEWW, 250, LVS_REPORT | LVS_NOSCROLL, 10, 220, 100, 60);
    LVCOLUMNW c{};
    c.mask = LVCF_WIDTH;
    c.cx = 300;
    SendMessageW(fixed, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&c));
    // The action itself is accepted even though LVS_NOSCROLL keeps the list still. It is the
    // offset checked below that shows nothing moved, despite a 300-pixel column in a 100-pixel
    // list.
    EXPECT_TRUE(rx::ui::ScrollBarAction(fixed, SB_RIGHT));
    ASSERT_TRUE(rx::ui::GetWindowView(fixed, v));
    EXPECT_EQ(v.scrollX, 0);
}

TEST_F(UiListViewTest, SortingKeepsStatesWithTheirRows) {
    Select(1);
    // The comparison gets the rows' lParam values, not their indexes. Descending order gives row3,
    // row2, row1, row0, so the selected row1 lands at index 2 and type0 ends up in the last row
    // with row0.
    EXPECT_TRUE(SendMessageW(lv_, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(ByParamDescending)));
    EXPECT_EQ(Cell(0, 0), u"row3");
    EXPECT_EQ(Cell(3, 1), u"type0");
    EXPECT_EQ(Next(LVNI_SELECTED), 2);  // row1 is now third
    // A comparison that contradicts itself cannot break the list.
    SendMessageW(lv_, LVM_SORTITEMS, 0,
                 reinterpret_cast<LPARAM>(+[](LPARAM, LPARAM, LPARAM) -> int { return -1; }));
    EXPECT_EQ(SendMessageW(lv_, LVM_GETITEMCOUNT, 0, 0), 4);
}

TEST_F(UiListViewTest, DeletingAndImageLists) {
    HIMAGELIST il = ImageList_Create(16, 16, ILC_MASK, 15, 0);
    ASSERT_NE(il, nullptr);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(ImageList_AddIcon(il, reinterpret_cast<HICON>(static_cast<UINT_PTR>(0x5000 + i))), i);
    EXPECT_EQ(ImageList_GetImageCount(il), 15);
    EXPECT_EQ(SendMessageW(lv_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(il)), 0);
    EXPECT_EQ(SendMessageW(lv_, LVM_GETIMAGELIST, LVSIL_SMALL, 0), reinterpret_cast<LRESULT>(il));
    RECT label{LVIR_LABEL, 0, 0, 0};
    SendMessageW(lv_, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&label));
    EXPECT_EQ(label.left, 16);  // the small icon comes first
    EXPECT_TRUE(ImageList_Draw(il, 3, nullptr, 0, 0, ILD_TRANSPARENT));
    EXPECT_FALSE(ImageList_Draw(il, 15, nullptr, 0, 0, ILD_TRANSPARENT));
    EXPECT_TRUE(SendMessageW(lv_, LVM_DELETEITEM, 1, 0));
    EXPECT_EQ(Codes(WM_NOTIFY, 249), std::vector<int>{LVN_DELETEITEM});
    EXPECT_EQ(Cell(1, 0), u"row2");
    g_notes.clear();
    EXPECT_TRUE(SendMessageW(lv_, LVM_DELETEALLITEMS, 0, 0));
    std::vector<int> codes = Codes(WM_NOTIFY, 249);
    EXPECT_EQ(codes.front(), LVN_DELETEALLITEMS);
    // Three rows were left after the single deletion, so the list is one LVN_DELETEALLITEMS and
    // three LVN_DELETEITEM.
    EXPECT_EQ(codes.size(), 4u);  // and one LVN_DELETEITEM per row
    EXPECT_EQ(SendMessageW(lv_, LVM_GETITEMCOUNT, 0, 0), 0);
    // The list view was made without LVS_SHAREIMAGELISTS, so it owns the image list and destroys
    // it with itself. Destroying the list again afterwards has to fail.
    DestroyWindow(lv_);  // the image list goes with the list view
    EXPECT_EQ(ImageList_GetImageCount(il), 0);
    EXPECT_FALSE(ImageList_Destroy(il));
}

TEST_F(UiControlsTest, OwnerDrawnListViewDrawsEachRow) {
    HWND lv = Make(WC_LISTVIEWW, 2911, LVS_REPORT | LVS_SINGLESEL | LVS_OWNERDRAWFIXED, 10, 10, 300, 200);
    LVCOLUMNW c{};
    c.mask = LVCF_WIDTH;
    c.cx = 200;
    SendMessageW(lv, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&c));
    for (int i = 0; i < 3; ++i) {
        LVITEMW it{};
        it.mask = LVIF_TEXT | LVIF_PARAM;
        it.iItem = i;
        it.pszText = const_cast<WCHAR*>(u"tray");
        it.lParam = 0;
        SendMessageW(lv, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
    }
    LVITEMW st{};
    st.state = st.stateMask = LVIS_SELECTED;
    SendMessageW(lv, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&st));
    std::vector<UINT> states;
    // Collects the state of each drawn row in drawing order, so states[i] belongs to row i. Row 1
    // alone was selected, and just its entry may carry ODS_SELECTED.
    g_react = [&](UINT m, WPARAM, LPARAM l) -> LRESULT {
        if (m == WM_DRAWITEM) states.push_back(reinterpret_cast<DRAWITEMSTRUCT*>(l)->itemState);
        return 0;
    };
    rx::ui::PumpMessages();
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[1] & ODS_SELECTED, static_cast<UINT>(ODS_SELECTED));
    EXPECT_EQ(states[0] & ODS_SELECTED, 0u);
    EXPECT_EQ(SendMessageW(lv, LVM_GETTEXTBKCOLOR, 0, 0), static_cast<LRESULT>(CLR_DEFAULT));
}

// ---- up-down, trackbar, scroll bar, progress ------------------------------------------

TEST_F(UiControlsTest, UpDownWithBuddy) {
    HWND edit = Make(u"EDIT", 103, 0, 10, 10, 60, 20);
    HWND spin = Make(UPDOWN_CLASSW, 104, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 0, 0, 16, 20);
    EXPECT_EQ(SendMessageW(spin, UDM_GETRANGE, 0, 0), MAKELRESULT(0, 100));  // the default range runs 100 to 0
    EXPECT_EQ(SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0), 0);
    RECT er, sr;
    GetWindowRect(edit, &er);
    GetWindowRect(spin, &sr);
    // The buddy gives up the spin control's width, 60 - 16 = 44, and the spin control sits right
    // against its new edge.
    EXPECT_EQ(er.right - er.left, 44);  // the buddy makes room
    EXPECT_EQ(sr.left, er.right);
    // The upper limit goes in the low word and the lower one in the high word. Swapping them would
    // turn the direction of the arrows round.
    SendMessageW(spin, UDM_SETRANGE, 0, MAKELPARAM(999, 1));
    EXPECT_EQ(SendMessageW(spin, UDM_GETRANGE, 0, 0), MAKELRESULT(999, 1));
    g_notes.clear();
    SendMessageW(spin, UDM_SETPOS, 0, MAKELPARAM(1500, 0));
    EXPECT_EQ(Text(edit), u"999");  // clamped, and the buddy shows it
    EXPECT_EQ(Codes(WM_COMMAND, 103), (std::vector<int>{EN_UPDATE, EN_CHANGE}));
    SetWindowTextW(edit, u"12");
    // No UDM_SETPOS was sent: the 12 comes from the buddy's text. The high word of the answer is
    // the error flag, which the "abc" below sets.
    EXPECT_EQ(SendMessageW(spin, UDM_GETPOS, 0, 0), MAKELRESULT(12, 0));
    SetWindowTextW(edit, u"abc");
    EXPECT_EQ(HIWORD(SendMessageW(spin, UDM_GETPOS, 0, 0)), 1);  // error, the position stays 12
    SetWindowTextW(edit, u"12");
    std::vector<int> seenPos;
    // The sender is recognised by lParam, which holds the spin control's handle, and the new
    // position is the signed high word of wParam.
    g_react = [&](UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_VSCROLL && reinterpret_cast<HWND>(l) == spin && LOWORD(w) == SB_THUMBPOSITION)
            seenPos.push_back(static_cast<short>(HIWORD(w)));
        return 0;
    };
    g_notes.clear();
    EXPECT_TRUE(rx::ui::ClickUpDown(spin, 2));
    EXPECT_EQ(seenPos, (std::vector<int>{13, 14}));
    EXPECT_EQ(Text(edit), u"14");
    std::vector<int> scroll = Codes(WM_VSCROLL, 0);
    (void)scroll;
    std::vector<int> notes;
    for (const Note& n : g_notes)
        if (n.msg == WM_NOTIFY) notes.push_back(n.code);
    // Each step asks through UDN_DELTAPOS before it moves. Two clicks make two questions, and the
    // positions 13 and 14 follow.
    EXPECT_EQ(notes, (std::vector<int>{UDN_DELTAPOS, UDN_DELTAPOS}));
    EXPECT_EQ(GetFocus(), edit);
    // The parent may refuse a step.
    g_react = [](UINT m, WPARAM, LPARAM l) -> LRESULT {
        // A nonzero answer to UDN_DELTAPOS stops the step, so neither the position nor the buddy's
        // text changes.
        return m == WM_NOTIFY && static_cast<int>(reinterpret_cast<NMHDR*>(l)->code) == UDN_DELTAPOS ? 1 : 0;
    };
    rx::ui::ClickUpDown(spin, 1);
    EXPECT_EQ(Text(edit), u"14");
    g_react = nullptr;
    SendMessageW(spin, UDM_SETPOS, 0, MAKELPARAM(999, 0));
    rx::ui::ClickUpDown(spin, 1);
    EXPECT_EQ(Text(edit), u"999");  // no wrap without UDS_WRAP
    HWND thousands = Make(u"EDIT", 5, 0);
    HWND big = Make(UPDOWN_CLASSW, 6, UDS_SETBUDDYINT, 0, 0, 16, 20);
    SendMessageW(big, UDM_SETBUDDY, reinterpret_cast<WPARAM>(thousands), 0);
    SendMessageW(big, UDM_SETRANGE32, 0, 100000);
    SendMessageW(big, UDM_SETPOS32, 0, 12345);
    // Without UDS_NOTHOUSANDS the position is written with a thousands separator, and UDM_GETPOS32
    // has to read that text back as 12345 without an error.
    EXPECT_EQ(Text(thousands), u"12,345");
    BOOL err = TRUE;
    EXPECT_EQ(SendMessageW(big, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&err)), 12345);
    EXPECT_FALSE(err);
}

TEST_F(UiControlsTest, TrackbarRangesAndMoves) {
    HWND tb = Make(TRACKBAR_CLASSW, 3419, TBS_HORZ | TBS_AUTOTICKS, 10, 10, 150, 30);
    EXPECT_EQ(SendMessageW(tb, TBM_GETRANGEMAX, 0, 0), 100);
    // A page that was never set is a fifth of the range, 100 / 5 = 20. Once set to 10 below, it no
    // longer follows the range, although that grows to 180.
    EXPECT_EQ(SendMessageW(tb, TBM_GETPAGESIZE, 0, 0), 20);
    // Each limit travels in 16 bits of lParam, so the negative one is cast to WORD and has to be
    // read back with its sign.
    SendMessageW(tb, TBM_SETRANGE, TRUE, MAKELPARAM(static_cast<WORD>(-2), 2));
    EXPECT_EQ(SendMessageW(tb, TBM_GETRANGEMIN, 0, 0), -2);
    EXPECT_EQ(SendMessageW(tb, TBM_GETRANGEMAX, 0, 0), 2);
    SendMessageW(tb, TBM_SETPOS, TRUE, 7);
    EXPECT_EQ(SendMessageW(tb, TBM_GETPOS, 0, 0), 2);
    SendMessageW(tb, TBM_SETPAGESIZE, 0, 10);
    SendMessageW(tb, TBM_SETRANGE, TRUE, MAKELPARAM(static_cast<WORD>(-90), 90));
    EXPECT_EQ(SendMessageW(tb, TBM_GETPAGESIZE, 0, 0), 10);  // a page size set stays
    LRESULT posAtNotify = -99;
    g_react = [&](UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m == WM_HSCROLL) posAtNotify = SendMessageW(tb, TBM_GETPOS, 0, 0);
        return 0;
    };
    g_notes.clear();
    EXPECT_TRUE(rx::ui::MoveTrackbar(tb, -45));
    EXPECT_EQ(posAtNotify, -45);
    std::vector<int> codes;
    for (const Note& n : g_notes)
        if (n.msg == WM_HSCROLL) codes.push_back(n.code);
    // Moving the thumb sends the tracking code, the final position and the end of the move. The
    // trackbar has already moved when the parent hears of it, as posAtNotify shows.
    EXPECT_EQ(codes, (std::vector<int>{TB_THUMBTRACK, TB_THUMBPOSITION, TB_ENDTRACK}));
    rx::ui::MoveTrackbar(tb, 500);
    EXPECT_EQ(SendMessageW(tb, TBM_GETPOS, 0, 0), 90);
}

// The contrast to the trackbar: a scroll bar control reports the wish to scroll and stays where it
// is until the parent sets a new position.
TEST_F(UiControlsTest, ScrollBarMovesOnlyWhenTheParentSaysSo) {
    HWND sb = Make(u"SCROLLBAR", 1131, SBS_HORZ, 10, 10, 150, 16);
    SendMessageW(sb, SBM_SETRANGE, static_cast<WPARAM>(-105), 105);
    SendMessageW(sb, SBM_SETPOS, static_cast<WPARAM>(-200), TRUE);
    EXPECT_EQ(SendMessageW(sb, SBM_GETPOS, 0, 0), -105);
    int lo = 0, hi = 0;
    SendMessageW(sb, SBM_GETRANGE, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
    EXPECT_EQ(lo, -105);
    EXPECT_EQ(hi, 105);
    g_notes.clear();
    EXPECT_TRUE(rx::ui::ScrollBarAction(sb, SB_LINERIGHT));
    EXPECT_EQ(SendMessageW(sb, SBM_GETPOS, 0, 0), -105);
    std::vector<int> codes;
    for (const Note& n : g_notes)
        if (n.msg == WM_HSCROLL) codes.push_back(n.code);
    EXPECT_EQ(codes, (std::vector<int>{SB_LINERIGHT, SB_ENDSCROLL}));
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_PAGE | SIF_POS;
    si.nPage = 11;
    si.nPos = 105;
    // The highest position is the maximum less the page plus one: 105 - 11 + 1 = 95, so the 105
    // asked for is cut to 95. SetScrollPos then answers with that old position.
    EXPECT_EQ(SetScrollInfo(sb, SB_CTL, &si, TRUE), 95);  // the page takes the last positions
    EXPECT_EQ(SetScrollPos(sb, SB_CTL, 0, TRUE), 95);
    EXPECT_EQ(GetScrollPos(sb, SB_CTL), 0);
}

TEST_F(UiControlsTest, ProgressBar) {
    HWND pb = Make(PROGRESS_CLASSW, 1, 0);
    EXPECT_EQ(SendMessageW(pb, PBM_SETRANGE, 0, MAKELPARAM(0, 50)), MAKELRESULT(0, 100));
    EXPECT_EQ(SendMessageW(pb, PBM_SETPOS, 70, 0), 0);
    EXPECT_EQ(SendMessageW(pb, PBM_GETPOS, 0, 0), 50);
    SendMessageW(pb, PBM_SETPOS, 45, 0);
    // PBM_STEPIT answers with the position before the step. The default step of 10 takes 45 to 55,
    // past the maximum of 50, and the excess of 5 becomes the new position.
    EXPECT_EQ(SendMessageW(pb, PBM_STEPIT, 0, 0), 45);
    EXPECT_EQ(SendMessageW(pb, PBM_GETPOS, 0, 0), 5);  // past the end it starts over
    PBRANGE r{};
    EXPECT_EQ(SendMessageW(pb, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&r)), 0);
    EXPECT_EQ(r.iHigh, 50);
}

TEST_F(UiControlsTest, StaticImagesAndNotify) {
    // SS_NOTIFY is what makes a static control report clicks to its parent.
    HWND s = Make(u"STATIC", 20, SS_ICON | SS_NOTIFY);
    auto icon = reinterpret_cast<HICON>(0x77);
    EXPECT_EQ(SendMessageW(s, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0), 0);
    EXPECT_EQ(SendMessageW(s, STM_GETICON, 0, 0), reinterpret_cast<LRESULT>(icon));
    g_notes.clear();
    EXPECT_TRUE(rx::ui::Click(s));
    EXPECT_EQ(Codes(WM_COMMAND, 20), std::vector<int>{STN_CLICKED});
}

}  // namespace

// ---- tooltips -----------------------------------------------------------------------

TEST_F(UiControlsTest, TooltipToolsTextsAndTheRelayedMouse) {
    HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, host_, nullptr, nullptr, nullptr);
    ASSERT_NE(tip, nullptr);
    HWND button = Make(u"BUTTON", 11, BS_PUSHBUTTON);
    HWND edit = Make(u"EDIT", 12, 0, 10, 40);
    EXPECT_EQ(SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 200), -1);
    EXPECT_EQ(SendMessageW(tip, TTM_GETMAXTIPWIDTH, 0, 0), 200);

    WCHAR first[] = u"Search the network again";
    TOOLINFOW ti{};
    ti.cbSize = sizeof(ti);
    // TTF_IDISHWND says that uId is a window handle. The tool is then the whole button, and no
    // rectangle is needed.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = host_;
    ti.uId = reinterpret_cast<UINT_PTR>(button);
    ti.lpszText = first;
    EXPECT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
    // Copied from ti and changed: without the flag uId is a plain number, and rect counts in the
    // host's client coordinates. LPSTR_TEXTCALLBACKW leaves the text to be asked for each time it
    // is needed.
    TOOLINFOW area = ti;  // a rectangle of the host as a second tool
    area.uFlags = 0;
    area.uId = 7;
    area.rect = RECT{200, 200, 260, 240};
    area.lpszText = LPSTR_TEXTCALLBACKW;
    EXPECT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&area)));
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 2);

    // Takes the tool by value, so that pointing lpszText at the local buffer leaves the caller's
    // structure alone. The buffer starts as "stale", so an empty result proves that the control
    // wrote to it.
    auto text = [&](TOOLINFOW probe, WPARAM cch = 80) {
        WCHAR buf[80] = u"stale";
        probe.lpszText = buf;
        SendMessageW(tip, TTM_GETTEXTW, cch, reinterpret_cast<LPARAM>(&probe));
        return std::u16string(buf);
    };
    EXPECT_EQ(text(ti), u"Search the network again");
    EXPECT_EQ(text(ti, 7), u"Search");  // the buffer's size counts the terminator
    WCHAR second[] = u"Suchen";
    ti.lpszText = second;
    SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
    EXPECT_EQ(text(ti), u"Suchen");
    // The edit was never added as a tool. Its text has to come back empty, and asking for its tool
    // info has to fail.
    TOOLINFOW unknown = ti;
    unknown.uId = reinterpret_cast<UINT_PTR>(edit);
    EXPECT_EQ(text(unknown), u"");
    EXPECT_FALSE(SendMessageW(tip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&unknown)));

    // A callback tool asks its window when its text is read.
    g_react = [&](UINT m, WPARAM, LPARAM l) -> LRESULT {
        if (m != WM_NOTIFY) return 0;
        auto* di = reinterpret_cast<NMTTDISPINFOW*>(l);
        // The other fields are touched only when both the code and the tool's uId match, because
        // the host gets notifications with other structures behind lParam as well.
        if (static_cast<int>(di->hdr.code) != TTN_GETDISPINFOW || di->hdr.idFrom != 7) return 0;
        std::u16string s = u"Drop zone";
        s.copy(di->szText, s.size());
        // std::u16string::copy writes no terminator, so it is added by hand.
        di->szText[s.size()] = 0;
        return 1;
    };
    EXPECT_EQ(text(area), u"Drop zone");

    // The relayed mouse: a move over a tool makes it current, a click pops it.
    auto relay = [&](HWND h, UINT msg, int x, int y) {
        // A MSG as a message loop would relay it, with x and y in the client coordinates of h. For
        // the button, 3, 3 is a point inside the button and not inside the host.
        MSG m{};
        m.hwnd = h;
        m.message = msg;
        m.lParam = MAKELPARAM(x, y);
        SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
    };
    // Uses 0 for "no tool is current", which works because neither of the two tools has uId 0.
    auto current = [&]() -> UINT_PTR {
        TOOLINFOW c{};
        c.cbSize = sizeof(c);
        return SendMessageW(tip, TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&c)) ? c.uId : 0;
    };
    relay(button, WM_MOUSEMOVE, 3, 3);
    EXPECT_EQ(current(), reinterpret_cast<UINT_PTR>(button));
    relay(button, WM_LBUTTONDOWN, 3, 3);
    EXPECT_EQ(current(), 0u);
    // 210, 210 lies in the rectangle from 200, 200 to 260, 240, so tool 7 becomes current. The
    // next move to 100, 100 is outside it and leaves no current tool.
    relay(host_, WM_MOUSEMOVE, 210, 210);
    EXPECT_EQ(current(), 7u);
    relay(host_, WM_MOUSEMOVE, 100, 100);
    EXPECT_EQ(current(), 0u);
    // The tool to delete is found by its window and uId, so the text that ti carries by now does
    // not matter. The rectangle tool is the one that remains.
    SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    DestroyWindow(tip);
}
