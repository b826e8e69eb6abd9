// Messages sent to a window of another thread: handled on the thread that
// made the window while the sender waits, with the sender handling what is
// sent to its own windows meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "rx/uiactions.h"
#include "rx/winbase.h"
#include "rx/winuser.h"

namespace {

constexpr UINT kAsk = WM_USER + 7;     // answers wParam + 1 and notes the thread
constexpr UINT kRelay = WM_USER + 8;   // sends kAsk to the window in lParam first
constexpr UINT kDestroy = WM_USER + 9; // destroys the window, then answers whether it is gone

std::mutex g_mu;
std::vector<std::thread::id> g_handledOn;

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == kAsk) {
        std::lock_guard lock(g_mu);
        g_handledOn.push_back(std::this_thread::get_id());
        return static_cast<LRESULT>(w + 1);
    }
    if (m == kRelay) return SendMessageW(reinterpret_cast<HWND>(l), kAsk, w, 0) * 10;
    if (m == kDestroy) {
        DestroyWindow(h);
        return !IsWindow(h) && SendMessageW(h, kAsk, 1, 0) == 0 && GetWindowTextLengthW(h) == 0 ? 1 : 2;
    }
    return DefWindowProcW(h, m, w, l);
}

HWND MakeWindow() {
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = u"RxThreadProbe";
        return RegisterClassW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    return CreateWindowExW(0, u"RxThreadProbe", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

std::vector<std::thread::id> Handled() {
    std::lock_guard lock(g_mu);
    std::vector<std::thread::id> out;
    out.swap(g_handledOn);
    return out;
}

}  // namespace

TEST(ThreadMessages, AWorkersMessageIsHandledOnTheWindowsThread) {
    HWND mine = MakeWindow();
    std::atomic<LRESULT> answer{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        answer = SendMessageW(mine, kAsk, 41, 0);
        done = true;
    });
    // Nothing is handled until this thread looks at its messages: the
    // worker waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done.load());
    while (!done) rx::ui::WaitForSentMessages(10);
    worker.join();
    EXPECT_EQ(answer.load(), 42);
    EXPECT_EQ(Handled(), std::vector<std::thread::id>{std::this_thread::get_id()});

    // The other loops handle sent messages too.
    std::thread viaPump([&] { answer = SendMessageW(mine, kAsk, 1, 0); });
    MSG msg{};
    while (!Handled().size()) {
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        std::this_thread::yield();
    }
    viaPump.join();
    EXPECT_EQ(answer.load(), 2);
    DestroyWindow(mine);
}

TEST(ThreadMessages, SendersHandleWhatIsSentToThemWhileTheyWait) {
    // The worker's window relays to this thread's window while this thread
    // waits in its own send: no deadlock, each message on its own thread.
    HWND mine = MakeWindow();
    std::atomic<HWND> theirs{nullptr};
    std::atomic<bool> stop{false};
    std::thread::id workerId;
    std::thread worker([&] {
        workerId = std::this_thread::get_id();
        theirs = MakeWindow();
        while (!stop) rx::ui::WaitForSentMessages(10);
        DestroyWindow(theirs);
    });
    while (!theirs) std::this_thread::yield();
    EXPECT_EQ(SendMessageW(theirs, kRelay, 4, reinterpret_cast<LPARAM>(mine)), 50);
    EXPECT_EQ(Handled(), std::vector<std::thread::id>{std::this_thread::get_id()});
    EXPECT_EQ(SendMessageW(theirs, kAsk, 1, 0), 2);
    stop = true;
    worker.join();
    EXPECT_EQ(Handled(), std::vector<std::thread::id>{workerId});
    DestroyWindow(mine);
}

TEST(ThreadMessages, AWindowDestroyedInAWorkersMessageIsGoneForBothThreads) {
    HWND mine = MakeWindow();
    std::atomic<LRESULT> answer{0};
    std::atomic<bool> done{false};
    std::atomic<LRESULT> late{-1};
    std::thread worker([&] {
        answer = SendMessageW(mine, kDestroy, 0, 0);
        late = SendMessageW(mine, kAsk, 1, 0);
        done = true;
    });
    while (!done) rx::ui::WaitForSentMessages(10);
    worker.join();
    EXPECT_EQ(answer.load(), 1);
    EXPECT_EQ(late.load(), 0);
    EXPECT_FALSE(IsWindow(mine));
    EXPECT_TRUE(Handled().empty());
}

// A worker reports to a dialog while the dialog's thread closes it and then
// waits for the worker without looking at its messages (a download page
// ended early, then joined): the worker's message to the window that went
// is answered 0 and both threads go on.
TEST(ThreadMessages, AMessageToAWindowDestroyedBeforeItsThreadLookedIsAnswered) {
    HWND mine = MakeWindow();
    std::atomic<bool> sending{false};
    std::atomic<LRESULT> answer{-1};
    std::thread worker([&] {
        sending = true;
        answer = SendMessageW(mine, kAsk, 1, 0);
    });
    while (!sending) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the message waits in this thread's queue
    DestroyWindow(mine);
    worker.join();
    EXPECT_EQ(answer.load(), 0);
    EXPECT_TRUE(Handled().empty());
    EXPECT_EQ(rx::ui::WaitForSentMessages(0), 0);
}

TEST(ThreadMessages, AWindowWhoseThreadEndedIsServedByTheSender) {
    HWND orphan = nullptr;
    std::thread([&] { orphan = MakeWindow(); }).join();
    EXPECT_EQ(SendMessageW(orphan, kAsk, 9, 0), 10);
    EXPECT_EQ(Handled(), std::vector<std::thread::id>{std::this_thread::get_id()});
    DestroyWindow(orphan);
}

TEST(ThreadMessages, ATimeOutPassesOverAThreadThatDoesNotLook) {
    HWND mine = MakeWindow();
    DWORD_PTR result = 77;
    DWORD error = 0;
    LRESULT sent = 1;
    std::thread([&] {
        sent = SendMessageTimeoutA(mine, kAsk, 1, 0, SMTO_NORMAL, 50, &result);
        error = GetLastError();
    }).join();
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_TIMEOUT));
    // The message was taken back: it is never handled later.
    EXPECT_EQ(rx::ui::WaitForSentMessages(0), 0);
    EXPECT_TRUE(Handled().empty());
    DestroyWindow(mine);
}

// GetDlgItem answers every thread from the children as they are: the
// window's own thread keeps a list of their ids, another thread walks them.
TEST(ThreadMessages, ControlIdsAreFoundFromEveryThread) {
    HWND top = MakeWindow();
    auto child = [top](int id) {
        return CreateWindowExW(0, u"BUTTON", u"", WS_CHILD, 0, 0, 10, 10, top,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    };
    HWND a = child(5);
    EXPECT_EQ(GetDlgItem(top, 5), a);  // the list is made
    HWND b = child(6);
    HWND seen[3] = {};
    std::thread([&] {
        seen[0] = GetDlgItem(top, 5);
        seen[1] = GetDlgItem(top, 6);
        seen[2] = GetDlgItem(top, 7);
    }).join();
    EXPECT_EQ(seen[0], a);
    EXPECT_EQ(seen[1], b);
    EXPECT_EQ(seen[2], nullptr);
    EXPECT_EQ(GetDlgItem(top, 6), b);
    // A control that another thread adds or renumbers is seen at the
    // owner's next look, and the other thread sees the owner's changes.
    HWND c = nullptr;
    std::thread([&] { c = child(7); }).join();
    EXPECT_EQ(GetDlgItem(top, 7), c);
    std::thread([&] { SetWindowLongPtrW(c, GWLP_ID, 8); }).join();
    EXPECT_EQ(GetDlgItem(top, 7), nullptr);
    EXPECT_EQ(GetDlgItem(top, 8), c);
    DestroyWindow(a);
    std::thread([&] { seen[0] = GetDlgItem(top, 5); }).join();
    EXPECT_EQ(seen[0], nullptr);
    EXPECT_EQ(GetDlgItem(top, 5), nullptr);
    EXPECT_EQ(GetDlgItem(top, 6), b);
    DestroyWindow(top);
    EXPECT_EQ(GetDlgItem(top, 6), nullptr);
}
