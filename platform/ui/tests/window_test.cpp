// The window model: creation, window data, messages, subclassing, focus,
// state, geometry and painting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rx/dlgtemplate.h"
#include "rx/uiactions.h"
#include "rx/uiresponder.h"
#include "rx/uiview.h"
#include "rx/winbase.h"
#include "rx/winuser.h"

namespace {

// One call of a window procedure, with its arguments as they came. A pointer in lp may be dead by
// the time a test reads the entry: the structure behind WM_CREATE lasts no longer than that
// message, so tests compare lp as a number and do not follow it.
struct Seen {
    HWND hwnd;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
};
// Shared by the logging procedures below, in the order the calls began. Tests clear it after their
// preparation, so that counts and indexes such as g_log[1] refer to the step under test and not to
// the messages of creation.
std::vector<Seen> g_log;
void* g_createParam = nullptr;

// Logs before it acts, so a message sent from inside another one appears after the outer one.
// WM_USER + 1 answers twice wParam (21 gives 42), a value that tells a handled message from the 0
// of one that never arrived.
LRESULT CALLBACK LogProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    g_log.push_back({h, m, w, l});
    // The creation parameter has to be taken out here, while the structure in lParam is still
    // valid. The message then goes on to DefWindowProcW like the others.
    if (m == WM_CREATE) g_createParam = reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams;
    if (m == WM_USER + 1) return static_cast<LRESULT>(w * 2);
    return DefWindowProcW(h, m, w, l);
}

const char16_t kClass[] = u"RxTestWindow";

// Gives each test an empty log and checks that it leaves no window behind. Windows made by Top are
// destroyed at the end; a test that calls CreateWindowExW itself adds the handle to made_,
// destroys the window, or makes it a child or owned window that goes with another.
class UiWindowTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, and the class stays registered for all of
    // them. The test that registers kClass a second time and expects a refusal depends on that.
    static void SetUpTestSuite() {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = LogProc;
        // Room for two pointer-sized values of eight bytes, at index 0 and index 8.
        // WindowDataByIndex uses the last index that fits, 8, and the first that does not, 9.
        wc.cbWndExtra = 16;
        wc.lpszClassName = kClass;
        RegisterClassExW(&wc);
    }
    void SetUp() override {
        g_log.clear();
        start_ = rx::ui::WindowCount();
    }
    // Children and owned windows go with their top window, so made_ need not hold them. A handle
    // that the test has already destroyed is refused by DestroyWindow. The pump runs before the
    // count is compared, so messages still queued are dealt with first.
    void TearDown() override {
        for (HWND h : made_) DestroyWindow(h);
        rx::ui::PumpMessages();
        EXPECT_EQ(rx::ui::WindowCount(), start_) << "windows left behind";
    }
    // The default style has no caption or frame, so client and window rectangles have the same
    // size, and a child at 10, 10 stands at 110, 60 on the screen. Tests that need the frame or a
    // hidden window pass their own style.
    HWND Top(DWORD style = WS_POPUP | WS_VISIBLE, int x = 100, int y = 50, int cx = 300, int cy = 200) {
        HWND h = CreateWindowExW(0, kClass, u"top", style, x, y, cx, cy, nullptr, nullptr, nullptr, nullptr);
        made_.push_back(h);
        return h;
    }
    // The control id travels in the menu argument, which for a WS_CHILD window is its id and not a
    // menu. The handle is not added to made_, since the child is destroyed with its parent.
    static HWND Child(HWND parent, const char16_t* cls, int id, DWORD style, int x = 10, int y = 10, int cx = 50,
                      int cy = 20, const char16_t* text = u"") {
        return CreateWindowExW(0, cls, text, WS_CHILD | style, x, y, cx, cy, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    }
    // Filters the log by window and keeps the order, so a test can compare the whole sequence one
    // window got, whatever its parent or siblings received in between.
    std::vector<UINT> Messages(HWND h) const {
        std::vector<UINT> out;
        for (const Seen& s : g_log)
            if (s.hwnd == h) out.push_back(s.msg);
        return out;
    }
    std::vector<HWND> made_;
    int start_ = 0;
};

TEST_F(UiWindowTest, CreationRefusesUnknownClassesAndOrphanChildren) {
    SetLastError(0);
    EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
    EXPECT_EQ(CreateWindowExW(0, u"BUTTON", u"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    // A parent handle that is not null but names no window is refused just as the null one above.
    EXPECT_EQ(CreateWindowExW(0, u"BUTTON", u"", WS_CHILD, 0, 0, 1, 1, reinterpret_cast<HWND>(0x7777), nullptr,
                              nullptr, nullptr),
              nullptr);
    WNDCLASSEXW again{};
    again.cbSize = sizeof(again);
    again.lpfnWndProc = LogProc;
    again.lpszClassName = kClass;
    // The name was taken in SetUpTestSuite, so a second registration fails even though the
    // procedure is the same.
    EXPECT_EQ(RegisterClassExW(&again), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
}

TEST_F(UiWindowTest, CreateSendsNcCreateThenCreateWithTheParameters) {
    int param = 42;
    // Created directly because Top passes no creation parameter. Only the address of param
    // matters: the test checks that the same pointer arrives in WM_CREATE.
    HWND h = CreateWindowExW(0, kClass, u"hello", WS_POPUP, 1, 2, 30, 40, nullptr, nullptr, nullptr, &param);
    made_.push_back(h);
    ASSERT_NE(h, nullptr);
    std::vector<UINT> m = Messages(h);
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(m[0], static_cast<UINT>(WM_NCCREATE));
    EXPECT_EQ(m[1], static_cast<UINT>(WM_CREATE));
    EXPECT_EQ(g_createParam, &param);
    WCHAR buf[16];
    EXPECT_EQ(GetWindowTextW(h, buf, 16), 5);
    EXPECT_EQ(std::u16string(buf), u"hello");
    // The size counts the terminating zero, so a buffer of 3 holds two characters and the answer
    // is 2.
    EXPECT_EQ(GetWindowTextW(h, buf, 3), 2);  // bounded copy
    EXPECT_EQ(std::u16string(buf), u"he");
    WCHAR cls[8];
    // The class name has 12 characters; a buffer of 8 takes the first 7 and the terminating zero.
    EXPECT_EQ(GetClassNameW(h, cls, 8), 7);
}

TEST_F(UiWindowTest, WindowDataByIndex) {
    HWND h = Top();
    HWND c = Child(h, u"BUTTON", 77, WS_VISIBLE);
    EXPECT_EQ(GetWindowLongPtrW(c, GWLP_ID), 77);
    EXPECT_EQ(GetDlgCtrlID(c), 77);
    EXPECT_EQ(GetWindowLongPtrW(c, GWLP_HWNDPARENT), reinterpret_cast<LONG_PTR>(h));
    // The setter answers the value it replaces, which is 0 for user data never set before. The
    // same holds for the extra bytes below.
    EXPECT_EQ(SetWindowLongPtrW(h, GWLP_USERDATA, 1234), 0);
    EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), 1234);
    // Extra bytes of the class.
    EXPECT_EQ(SetWindowLongPtrW(h, 8, 99), 0);
    EXPECT_EQ(GetWindowLongPtrW(h, 8), 99);
    SetLastError(0);
    // A value of eight bytes at index 9 would end at byte 17 of 16. Since 0 is also a valid stored
    // value, the last error, cleared just before, is what shows the refusal.
    EXPECT_EQ(GetWindowLongPtrW(h, 9), 0);  // beyond the extra bytes
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    // A 32-bit value cannot replace a procedure.
    EXPECT_EQ(SetWindowLongW(h, GWLP_WNDPROC, 1), 0);
    EXPECT_EQ(GetWindowLongPtrW(h, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(LogProc));
    EXPECT_EQ(GetWindowLongW(c, GWL_STYLE) & WS_CHILD, WS_CHILD);
}

TEST_F(UiWindowTest, SendIsSynchronousAndPostWaitsForThePump) {
    HWND h = Top(WS_POPUP);  // hidden: no painting comes between
    g_log.clear();
    EXPECT_EQ(SendMessageW(h, WM_USER + 1, 21, 0), 42);
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_TRUE(PostMessageW(h, WM_USER + 2, 5, 6));
    // Still one entry: posting has only queued the message, and the procedure has not run.
    EXPECT_EQ(g_log.size(), 1u);
    MSG m{};
    // PM_NOREMOVE leaves the message in the queue; with PM_REMOVE the pump below would have
    // nothing to deliver and the log would stay at one entry.
    EXPECT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 2));
    rx::ui::PumpMessages();
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_EQ(g_log[1].msg, static_cast<UINT>(WM_USER + 2));
    EXPECT_EQ(g_log[1].wp, 5u);
    // A message posted to a window that is gone is dropped.
    HWND gone = Top();
    PostMessageW(gone, WM_USER + 3, 0, 0);
    DestroyWindow(gone);
    // Cleared after the destruction, so that the loop below looks at what the pump delivers and
    // not at the messages of creating and destroying the window.
    g_log.clear();
    rx::ui::PumpMessages();
    for (const Seen& s : g_log) EXPECT_NE(s.msg, static_cast<UINT>(WM_USER + 3));
    EXPECT_FALSE(PostMessageW(gone, WM_USER, 0, 0));
    // 0 is also an ordinary answer to a message, so the error code is needed to see that the send
    // failed.
    SetLastError(0);
    EXPECT_EQ(SendMessageW(gone, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

WNDPROC g_previous = nullptr;
// Stands in front of the procedure in g_previous and must pass every message on through
// CallWindowProcW. It changes both the argument and the answer of WM_USER + 1, so the result shows
// that the call went through both procedures.
LRESULT CALLBACK Doubling(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_USER + 1) return CallWindowProcW(g_previous, h, m, w * 2, l) + 1;
    return CallWindowProcW(g_previous, h, m, w, l);
}

TEST_F(UiWindowTest, SubclassingChainsToThePreviousProcedure) {
    HWND h = Top();
    g_previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Doubling)));
    EXPECT_EQ(g_previous, LogProc);
    // 5 is doubled to 10 here, LogProc doubles that to 20, and 1 is added on the way back: 21.
    // With the old procedure restored below, the same message gives 10.
    EXPECT_EQ(SendMessageW(h, WM_USER + 1, 5, 0), 21);
    SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous));
    EXPECT_EQ(SendMessageW(h, WM_USER + 1, 5, 0), 10);
}

TEST_F(UiWindowTest, DestroyOrdersDestroyTopDownAndNcDestroyBottomUp) {
    HWND top = Top();
    HWND child = CreateWindowExW(0, kClass, u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top, nullptr, nullptr, nullptr);
    // WS_POPUP makes top the owner and not the parent. That is why this window is finished
    // completely, WM_NCDESTROY included, before top gets its WM_DESTROY, while the child is
    // destroyed between the two messages of top.
    HWND owned = CreateWindowExW(0, kClass, u"", WS_POPUP, 0, 0, 10, 10, top, nullptr, nullptr, nullptr);
    EXPECT_EQ(GetParent(child), top);
    EXPECT_EQ(GetWindow(owned, GW_OWNER), top);
    g_log.clear();
    EXPECT_TRUE(DestroyWindow(top));
    // The window is gone already, so TearDown is left with nothing to destroy.
    made_.clear();
    std::vector<std::pair<HWND, UINT>> order;
    for (const Seen& s : g_log)
        if (s.msg == WM_DESTROY || s.msg == WM_NCDESTROY) order.emplace_back(s.hwnd, s.msg);
    std::vector<std::pair<HWND, UINT>> want = {{owned, WM_DESTROY}, {owned, WM_NCDESTROY}, {top, WM_DESTROY},
                                               {child, WM_DESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}};
    EXPECT_EQ(order, want);
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(IsWindow(owned));
    EXPECT_FALSE(DestroyWindow(top));
}

// A window destroyed inside its own message: from the moment it is gone,
// every call on its handle answers as for any dead handle, in the message
// that destroyed it, in the messages that were already running for it
// further out, and in its parent's message that destroyed it.
constexpr UINT kSelfDestroy = WM_USER + 20;  // destroys the window in lParam (0: itself)
constexpr UINT kSendTo = WM_USER + 21;       // sends kSelfDestroy to wParam's window first
constexpr UINT kAskParent = WM_USER + 22;    // sends kSendTo(this child) to the parent first
// What a set of calls answered for a handle whose window is gone. For a live window of the test's
// class the values would differ: text length 4 for "text", 42 for the message sent, and a style
// that is not 0.
struct AfterDestroy {
    BOOL isWindow;
    int textLength;
    BOOL setText;
    LRESULT sent;
    LONG_PTR style;
    LRESULT defProc;
    DWORD error;
};
// One entry for each message level that looked after the destruction, the innermost first. Its
// size therefore tells how many of the nested messages came back and ran to their end.
std::vector<AfterDestroy> g_after;

AfterDestroy LookAfterDestroy(HWND h) {
    AfterDestroy a{};
    a.isWindow = IsWindow(h);
    a.textLength = GetWindowTextLengthW(h);
    a.setText = SetWindowTextW(h, u"late");
    a.sent = SendMessageW(h, WM_USER + 1, 21, 0);
    a.style = GetWindowLongPtrW(h, GWL_STYLE);
    a.defProc = DefWindowProcW(h, WM_GETTEXTLENGTH, 0, 0);
    // The calls above may have set the error too, so it is cleared and one call is repeated; the
    // code read afterwards belongs to that call alone.
    SetLastError(0);
    GetWindowTextLengthW(h);
    a.error = GetLastError();
    return a;
}

// Each level of nesting looks at the dead handle once its inner call has returned, and adds 1 to
// the answer. kSelfDestroy gives 7, kSendTo around it 8, and kAskParent around both 9, so the
// answer proves that the whole chain returned through the destroyed window's own messages.
LRESULT CALLBACK SelfDestroyProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    g_log.push_back({h, m, w, l});
    if (m == kSelfDestroy) {
        HWND target = l ? reinterpret_cast<HWND>(l) : h;
        DestroyWindow(target);
        g_after.push_back(LookAfterDestroy(target));
        return 7;
    }
    if (m == kSendTo) {
        LRESULT r = SendMessageW(reinterpret_cast<HWND>(w), kSelfDestroy, 0, l);
        g_after.push_back(LookAfterDestroy(l ? reinterpret_cast<HWND>(l) : reinterpret_cast<HWND>(w)));
        return r + 1;
    }
    if (m == kAskParent) {
        // The parent is asked to send kSelfDestroy to itself with this child in lParam. The child
        // is therefore destroyed by its parent's message while its own message is still running
        // here. GetParent has to be called before the send, as the child has no parent to ask for
        // afterwards.
        LRESULT r = SendMessageW(GetParent(h), kSendTo, reinterpret_cast<WPARAM>(GetParent(h)),
                                 reinterpret_cast<LPARAM>(h));
        g_after.push_back(LookAfterDestroy(h));
        return r + 1;
    }
    if (m == WM_USER + 1) return static_cast<LRESULT>(w * 2);
    return DefWindowProcW(h, m, w, l);
}

TEST_F(UiWindowTest, AWindowDestroyedInsideItsOwnMessageIsGoneForEveryCall) {
    // The static makes the registration happen once in the process. Running the test again would
    // otherwise fail, since a class name cannot be registered twice.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = SelfDestroyProc;
        wc.lpszClassName = u"RxSelfDestroy";
        return RegisterClassW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    auto make = [](HWND parent) {
        return CreateWindowExW(0, u"RxSelfDestroy", u"text", parent ? WS_CHILD | WS_VISIBLE : WS_POPUP, 0, 0, 50, 20,
                               parent, nullptr, nullptr, nullptr);
    };
    struct Case {
        const char* name;
        bool child;       // the window is a child of a live top window of its class
        UINT message;     // sent to the window
        LRESULT answer;   // what the sender gets
        size_t looks;     // how many looks after the destruction
    };
    const Case cases[] = {
        {"destroys itself", false, kSelfDestroy, 7, 1},
        {"destroys itself in a message sent from its own", false, kSendTo, 8, 2},
        {"child destroys itself", true, kSelfDestroy, 7, 1},
        {"parent destroys the child inside the child's message", true, kAskParent, 9, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND parent = c.child ? make(nullptr) : nullptr;
        if (parent) made_.push_back(parent);
        // Not added to made_, because the message sent below destroys it. Only the parent outlives
        // the case.
        HWND h = make(parent);
        ASSERT_NE(h, nullptr);
        g_after.clear();
        g_log.clear();
        // kSendTo needs the window to send to, here the window itself; with lParam 0 the inner
        // kSelfDestroy then destroys its receiver. The other two messages do not read wParam.
        const WPARAM wp = c.message == kSendTo ? reinterpret_cast<WPARAM>(h) : 0;
        EXPECT_EQ(SendMessageW(h, c.message, wp, 0), c.answer);
        ASSERT_EQ(g_after.size(), c.looks);
        for (const AfterDestroy& a : g_after) {
            EXPECT_FALSE(a.isWindow);
            EXPECT_EQ(a.textLength, 0);
            EXPECT_FALSE(a.setText);
            EXPECT_EQ(a.sent, 0);
            EXPECT_EQ(a.style, 0);
            EXPECT_EQ(a.defProc, 0);
            EXPECT_EQ(a.error, static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
        }
        // Nothing reached the procedure after its WM_NCDESTROY.
        bool gone = false;
        // The parent shares the log and still gets messages, so its entries are skipped.
        // LookAfterDestroy sent WM_USER + 1 to the dead handle; had that reached the procedure, it
        // would show up here behind WM_NCDESTROY.
        for (const Seen& s : g_log) {
            if (s.hwnd != h) continue;
            EXPECT_FALSE(gone) << "message " << s.msg << " after WM_NCDESTROY";
            if (s.msg == WM_NCDESTROY) gone = true;
        }
        EXPECT_TRUE(gone);
        EXPECT_FALSE(IsWindow(h));
        if (parent) {
            // The parent lives on and answers.
            EXPECT_TRUE(IsWindow(parent));
            EXPECT_EQ(GetWindowTextLengthW(parent), 4);
            EXPECT_EQ(GetWindow(parent, GW_CHILD), nullptr);
        }
    }
}

// The window that takes the focus back, used once. RefocusProc clears it before calling SetFocus,
// so that a WM_KILLFOCUS caused by that very call does not start another round.
HWND g_refocus = nullptr;
LRESULT CALLBACK RefocusProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    g_log.push_back({h, m, w, l});
    if (m == WM_KILLFOCUS && g_refocus) {
        HWND back = g_refocus;
        g_refocus = nullptr;
        SetFocus(back);
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

TEST_F(UiWindowTest, FocusMessagesCarryTheOtherWindow) {
    HWND top = Top();
    HWND a = CreateWindowExW(0, kClass, u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top, nullptr, nullptr, nullptr);
    HWND b = CreateWindowExW(0, kClass, u"", WS_CHILD | WS_VISIBLE, 20, 0, 10, 10, top, nullptr, nullptr, nullptr);
    SetFocus(a);
    g_log.clear();
    // SetFocus answers the window that had the focus. The log then holds exactly the loss and the
    // gain, each naming the other window in wParam.
    EXPECT_EQ(SetFocus(b), a);
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_EQ(g_log[0].hwnd, a);
    EXPECT_EQ(g_log[0].msg, static_cast<UINT>(WM_KILLFOCUS));
    EXPECT_EQ(reinterpret_cast<HWND>(g_log[0].wp), b);
    EXPECT_EQ(g_log[1].hwnd, b);
    EXPECT_EQ(g_log[1].msg, static_cast<UINT>(WM_SETFOCUS));
    EXPECT_EQ(reinterpret_cast<HWND>(g_log[1].wp), a);
    // A window that takes the focus back while losing it keeps it; the
    // other never gets WM_SETFOCUS.
    SetWindowLongPtrW(b, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RefocusProc));
    g_refocus = b;
    g_log.clear();
    SetFocus(a);
    EXPECT_EQ(GetFocus(), b);
    for (const Seen& s : g_log) EXPECT_FALSE(s.hwnd == a && s.msg == WM_SETFOCUS);
    // Disabling or hiding the focus window takes the focus away.
    EnableWindow(b, FALSE);
    // A disabled window leaves no focus at all, while hiding one, as checked at the end, hands the
    // focus to its parent.
    EXPECT_EQ(GetFocus(), nullptr);
    EnableWindow(b, TRUE);
    SetFocus(a);
    ShowWindow(a, SW_HIDE);
    EXPECT_EQ(GetFocus(), top);
}

TEST_F(UiWindowTest, EnableAndShowAnswerThePreviousState) {
    HWND top = Top();
    HWND c = Child(top, u"BUTTON", 5, 0);
    EXPECT_FALSE(IsWindowVisible(c));
    // The answer is the earlier visibility, not success: FALSE the first time because the control
    // was made without WS_VISIBLE, TRUE the second time because it was shown already.
    EXPECT_FALSE(ShowWindow(c, SW_SHOW));
    EXPECT_TRUE(ShowWindow(c, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(c));
    ShowWindow(top, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(c));  // an ancestor is hidden
    ShowWindow(top, SW_SHOW);
    // EnableWindow answers whether the window was disabled before. The first call finds it enabled
    // and gives FALSE; the next two both find it disabled and give TRUE, whichever state they ask
    // for.
    EXPECT_FALSE(EnableWindow(c, FALSE));
    EXPECT_TRUE(EnableWindow(c, FALSE));
    EXPECT_FALSE(IsWindowEnabled(c));
    EXPECT_TRUE(EnableWindow(c, TRUE));
    EXPECT_TRUE(IsWindowEnabled(c));
    EnableWindow(top, FALSE);
    EXPECT_TRUE(IsWindowEnabled(c));           // own state only
    EXPECT_FALSE(rx::ui::CanUserReach(c));     // but a person cannot reach it
    EnableWindow(top, TRUE);
    EXPECT_TRUE(rx::ui::CanUserReach(c));
}

TEST_F(UiWindowTest, GeometryInScreenClientAndDialogUnits) {
    HWND top = Top(WS_POPUP | WS_VISIBLE | WS_CAPTION, 100, 50, 300, 200);
    RECT r;
    GetWindowRect(top, &r);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 50);
    GetClientRect(top, &r);
    // The frame takes 3 pixels on each side and the caption 18 at the top, so the client area is
    // 294 by 176 and starts at 103, 71 on the screen. The positions of the child below are counted
    // from there.
    EXPECT_EQ(r.right, 300 - 6);
    EXPECT_EQ(r.bottom, 200 - 6 - 18);
    HWND c = Child(top, u"STATIC", 1, WS_VISIBLE, 10, 20, 40, 30);
    GetWindowRect(c, &r);
    EXPECT_EQ(r.left, 100 + 3 + 10);
    EXPECT_EQ(r.top, 50 + 3 + 18 + 20);
    POINT p{r.left, r.top};
    ScreenToClient(top, &p);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 20);
    POINT q{0, 0};
    MapWindowPoints(c, top, &q, 1);
    EXPECT_EQ(q.x, 10);
    EXPECT_EQ(q.y, 20);
    RECT du{4, 8, 44, 22};
    // Across, 4 units are 6 pixels; down, 8 units are 12 pixels. So 44 becomes 44 * 6 / 4 = 66 and
    // 22 becomes 22 * 12 / 8 = 33, in line with the base units 6 and 12.
    RECT px = rx::ui::DialogUnitsToPixels(du);
    EXPECT_EQ(px.left, 6);
    EXPECT_EQ(px.top, 12);
    EXPECT_EQ(px.right, 66);
    EXPECT_EQ(px.bottom, 33);
    EXPECT_EQ(GetDialogBaseUnits(), MAKELONG(6, 12));
    MoveWindow(c, 1, 2, 3, 4, TRUE);
    GetClientRect(c, &r);
    EXPECT_EQ(r.right, 3);
    EXPECT_EQ(r.bottom, 4);
    // The point is 2, 3 in the client area of top, inside the static, which now covers 1, 2 to 4,
    // 6. The parent is still the answer.
    EXPECT_EQ(WindowFromPoint(POINT{100 + 3 + 2, 50 + 21 + 3}), top);  // statics are transparent to the mouse
}

// SetWindowPos sends WM_MOVE only when the place changed and WM_SIZE only
// when the size did, to a window of a program's class and to a control of
// the layer's own classes once it is subclassed.
TEST_F(UiWindowTest, PlacementMessagesOnlyForWhatChanged) {
    HWND top = Top();
    HWND own = Child(top, kClass, 1, WS_VISIBLE, 10, 10, 50, 20);
    HWND button = Child(top, u"BUTTON", 2, WS_VISIBLE, 10, 40, 50, 20);
    // A plain BUTTON writes nothing to the log, so LogProc is put in front to see its messages.
    // The old procedure is kept to undo the subclassing for the last part of the test.
    const auto buttonProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LogProc)));
    struct Case {
        int x, y, cx, cy;
        std::vector<UINT> sent;
    };
    // The cases build on one another: each starts from the rectangle the one before left, the
    // first from 10, 10, 50, 20. Reordering them changes what counts as moved or sized.
    const Case cases[] = {
        {10, 10, 50, 20, {}},                    // the same rectangle
        {15, 12, 50, 20, {WM_MOVE}},             // moved only
        {15, 12, 60, 25, {WM_SIZE}},             // sized only
        {1, 2, 3, 4, {WM_SIZE, WM_MOVE}},        // both
        {1, 2, 3, 4, {}},
    };
    for (HWND h : {own, button}) {
        // Brings both windows to the common start, as the button was created at y 40. The log is
        // cleared for each case, so this move is not counted.
        MoveWindow(h, 10, 10, 50, 20, TRUE);
        for (const Case& c : cases) {
            g_log.clear();
            EXPECT_TRUE(MoveWindow(h, c.x, c.y, c.cx, c.cy, TRUE));
            EXPECT_EQ(Messages(h), c.sent) << c.x << "," << c.y << " " << c.cx << "x" << c.cy;
            RECT r;
            GetClientRect(h, &r);
            EXPECT_EQ(r.right, c.cx);
            EXPECT_EQ(r.bottom, c.cy);
        }
    }
    // The size and place sent are the new client size and client origin.
    g_log.clear();
    SetWindowPos(own, nullptr, 7, 8, 30, 40, SWP_NOZORDER);
    ASSERT_EQ(g_log.size(), 2u);
    // WM_SIZE comes before WM_MOVE, so the first entry carries width and height and the second the
    // position in the parent.
    EXPECT_EQ(g_log[0].lp, MAKELPARAM(30, 40));
    EXPECT_EQ(g_log[1].lp, MAKELPARAM(7, 8));
    // A control of the layer's own class, not subclassed, keeps its new place
    // and size all the same.
    SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(buttonProc));
    g_log.clear();
    MoveWindow(button, 20, 30, 40, 50, TRUE);
    EXPECT_TRUE(Messages(button).empty());
    RECT r;
    GetWindowRect(button, &r);
    RECT t;
    GetWindowRect(top, &t);
    EXPECT_EQ(r.left - t.left, 20);
    EXPECT_EQ(r.top - t.top, 30);
    EXPECT_EQ(r.right - r.left, 40);
    EXPECT_EQ(r.bottom - r.top, 50);
}

TEST_F(UiWindowTest, MirroredWindowsCountFromTheRight) {
    // A 300-pixel-wide top window without frame, mirrored.
    HWND top = CreateWindowExW(WS_EX_LAYOUTRTL, kClass, u"rtl", WS_POPUP | WS_VISIBLE, 100, 50, 300, 200, nullptr,
                               nullptr, nullptr, nullptr);
    made_.push_back(top);
    HWND c = Child(top, u"BUTTON", 1, WS_VISIBLE, 10, 20, 40, 30);
    EXPECT_TRUE(GetWindowLongPtrW(c, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);  // inherited
    RECT r;
    GetWindowRect(c, &r);
    // x counts from the parent's right edge at 400: the child begins 10 pixels in from it, at 390,
    // and reaches 40 further left, to 350.
    EXPECT_EQ(r.left, 100 + 300 - 50);
    EXPECT_EQ(r.right, 100 + 300 - 10);
    EXPECT_EQ(r.top, 50 + 20);
    POINT p{r.right, r.top};
    ScreenToClient(top, &p);
    EXPECT_EQ(p.x, 10);
    ClientToScreen(top, &p);
    EXPECT_EQ(p.x, r.right);
    // A rectangle through the mirrored window keeps left <= right.
    RECT m = r;
    // Taken singly, the left edge 350 maps to 50 and the right edge 390 to 10, which would turn
    // the rectangle round. Passing a count of 2 has the points treated as a rectangle, and the
    // edges are swapped.
    MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&m), 2);
    EXPECT_EQ(m.left, 10);
    EXPECT_EQ(m.right, 50);
    EXPECT_EQ(ChildWindowFromPoint(top, POINT{20, 30}), c);
    // A grandchild inside the mirrored child is mirrored within it.
    HWND g = Child(c, u"STATIC", 2, WS_VISIBLE, 0, 0, 10, 10);
    GetWindowRect(g, &r);
    // Position 0 in the mirrored child is its right edge, so the grandchild ends at 390 as the
    // child does.
    EXPECT_EQ(r.right, 100 + 300 - 10);
    // A parent that keeps its layout to itself has unmirrored children.
    HWND keep = CreateWindowExW(WS_EX_LAYOUTRTL | WS_EX_NOINHERITLAYOUT, kClass, u"keep", WS_POPUP, 0, 0, 100, 100,
                                nullptr, nullptr, nullptr, nullptr);
    made_.push_back(keep);
    HWND k = Child(keep, u"STATIC", 3, 0);
    EXPECT_FALSE(GetWindowLongPtrW(k, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
}

TEST_F(UiWindowTest, RelationsAndEnumeration) {
    HWND top = Top();
    HWND a = Child(top, u"BUTTON", 1, WS_VISIBLE);
    HWND b = Child(top, u"BUTTON", 2, WS_VISIBLE);
    HWND c = Child(b, u"BUTTON", 3, WS_VISIBLE);
    EXPECT_EQ(GetWindow(top, GW_CHILD), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDPREV), a);
    EXPECT_EQ(GetAncestor(c, GA_ROOT), top);
    EXPECT_TRUE(IsChild(top, c));
    EXPECT_FALSE(IsChild(a, c));
    EXPECT_EQ(GetDlgItem(top, 2), b);
    EXPECT_EQ(GetDlgItem(top, 3), nullptr);  // direct children only
    std::vector<HWND> seen;
    // The callback captures nothing, so that it converts to a plain function pointer; the vector
    // reaches it through the LPARAM. Returning FALSE would end the enumeration early.
    EnumChildWindows(
        top, [](HWND h, LPARAM p) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&seen));
    // Enumeration goes down into children of children, with c after its parent b, whereas
    // ChildWindows below stops at the direct children.
    EXPECT_EQ(seen, (std::vector<HWND>{a, b, c}));
    EXPECT_EQ(rx::ui::ChildWindows(top), (std::vector<HWND>{a, b}));
}

int g_draws = 0;
UINT g_drawState = 0;
// Owner-drawn buttons send WM_DRAWITEM to their parent, so this procedure belongs on the top
// window. Draws are counted and not logged; other messages go on to LogProc. g_drawState keeps the
// state of the latest draw alone.
LRESULT CALLBACK OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_DRAWITEM) {
        ++g_draws;
        g_drawState = reinterpret_cast<DRAWITEMSTRUCT*>(l)->itemState;
        return TRUE;
    }
    return LogProc(h, m, w, l);
}

TEST_F(UiWindowTest, PaintingReachesVisibleWindowsAndOwnerDrawnControls) {
    HWND top = Top();
    SetWindowLongPtrW(top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OwnerProc));
    HWND shown = Child(top, u"BUTTON", 1, WS_VISIBLE | BS_OWNERDRAW);
    HWND hidden = Child(top, u"BUTTON", 2, BS_OWNERDRAW);
    HWND tiny = Child(top, u"BUTTON", 3, WS_VISIBLE | BS_OWNERDRAW, 0, 0, 1, 1);
    HWND empty = Child(top, u"BUTTON", 4, WS_VISIBLE | BS_OWNERDRAW, 0, 0, 0, 0);
    (void)hidden;
    (void)empty;
    g_draws = 0;
    rx::ui::PumpMessages();
    EXPECT_EQ(g_draws, 2);  // the shown and the 1 x 1 button; not the hidden or the empty one
    // The first pump has validated what it painted, so the second finds no work.
    EXPECT_EQ(rx::ui::PumpMessages(), 0);
    InvalidateRect(tiny, nullptr, FALSE);
    // Disabling changes how the button looks and so asks for a repaint by itself. With the button
    // invalidated above that makes two draws.
    EnableWindow(shown, FALSE);
    g_draws = 0;
    rx::ui::PumpMessages();
    EXPECT_EQ(g_draws, 2);
    EXPECT_TRUE(g_drawState & ODS_DISABLED);
    RECT u;
    EXPECT_FALSE(GetUpdateRect(top, &u, FALSE));
}

// A move repaints the window and its parent while they are shown; inside a
// hidden window nothing waits for a repaint, and showing it repaints the
// whole of it.
TEST_F(UiWindowTest, MovesRepaintShownWindowsOnly) {
    HWND top = Top(WS_POPUP);
    SetWindowLongPtrW(top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OwnerProc));
    HWND button = Child(top, u"BUTTON", 1, WS_VISIBLE | BS_OWNERDRAW, 10, 10, 40, 20);
    rx::ui::PumpMessages();
    // Clears whatever creation left waiting, so that an update region found after the move can
    // come from the move alone.
    ValidateRect(top, nullptr);
    ValidateRect(button, nullptr);
    RECT u;
    MoveWindow(button, 20, 20, 40, 20, TRUE);
    EXPECT_FALSE(GetUpdateRect(button, &u, FALSE));
    EXPECT_FALSE(GetUpdateRect(top, &u, FALSE));
    g_draws = 0;
    ShowWindow(top, SW_SHOWNA);
    rx::ui::PumpMessages();
    // The button moved while its parent was hidden is drawn once, on account of the showing.
    EXPECT_EQ(g_draws, 1);
    EXPECT_FALSE(GetUpdateRect(button, &u, FALSE));
    // Shown: the control and its parent wait for a repaint after a move, not
    // after a call that leaves the rectangle alone or asks for no redraw.
    MoveWindow(button, 20, 20, 40, 20, TRUE);
    EXPECT_FALSE(GetUpdateRect(button, &u, FALSE));
    SetWindowPos(button, nullptr, 25, 20, 40, 20, SWP_NOZORDER | SWP_NOREDRAW);
    EXPECT_FALSE(GetUpdateRect(button, &u, FALSE));
    EXPECT_FALSE(GetUpdateRect(top, &u, FALSE));
    // This time x goes from 25 to 30 with redraw asked for, so both windows wait: the button at
    // its new place and the parent for the strip it uncovered.
    MoveWindow(button, 30, 20, 40, 20, TRUE);
    EXPECT_TRUE(GetUpdateRect(button, &u, FALSE));
    EXPECT_TRUE(GetUpdateRect(top, &u, FALSE));
    g_draws = 0;
    rx::ui::PumpMessages();
    EXPECT_EQ(g_draws, 1);
}

TEST_F(UiWindowTest, MouseMessagesCarryClientPoints) {
    HWND top = Top(WS_POPUP | WS_VISIBLE, 100, 50, 300, 200);
    g_log.clear();
    EXPECT_TRUE(rx::ui::MouseMessage(top, POINT{30, 40}, WM_LBUTTONDOWN, MK_LBUTTON));
    EXPECT_TRUE(rx::ui::MouseMessage(top, POINT{35, 42}, WM_MOUSEMOVE, MK_LBUTTON));
    // Not a mouse message, so it is refused: nothing is logged and the cursor stays where the move
    // before it left it.
    EXPECT_FALSE(rx::ui::MouseMessage(top, POINT{0, 0}, WM_KEYDOWN));
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_EQ(g_log[1].msg, static_cast<UINT>(WM_MOUSEMOVE));
    EXPECT_EQ(LOWORD(g_log[1].lp), 35);
    EXPECT_EQ(HIWORD(g_log[1].lp), 42);
    POINT cursor;
    GetCursorPos(&cursor);
    // The cursor is kept in screen coordinates: 100 + 35 and 50 + 42, from the last accepted
    // message.
    EXPECT_EQ(cursor.x, 135);
    EXPECT_EQ(cursor.y, 92);
    EnableWindow(top, FALSE);
    EXPECT_FALSE(rx::ui::MouseMessage(top, POINT{1, 1}, WM_LBUTTONUP));
}

TEST_F(UiWindowTest, RectangleHelpers) {
    RECT a{0, 0, 10, 10}, b{5, 5, 20, 20}, r;
    EXPECT_TRUE(IntersectRect(&r, &a, &b));
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.right, 10);
    RECT c{30, 30, 40, 40};
    EXPECT_FALSE(IntersectRect(&r, &a, &c));
    EXPECT_TRUE(IsRectEmpty(&r));
    // r is overwritten, not extended: the union is taken from a and c and spans the gap between
    // them, from 0 to 40.
    UnionRect(&r, &a, &c);
    EXPECT_EQ(r.right, 40);
    EXPECT_TRUE(PtInRect(&a, POINT{0, 0}));
    // The left and top edges belong to the rectangle, the right and bottom ones do not, so x 10 is
    // already outside.
    EXPECT_FALSE(PtInRect(&a, POINT{10, 5}));
    InflateRect(&a, 1, 2);
    // The second amount applies to top and bottom, so 0 becomes -2 and the height grows by 4.
    EXPECT_EQ(a.top, -2);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(212, 208, 200));
    EXPECT_EQ(GetSysColor(99), 0u);
}

}  // namespace
