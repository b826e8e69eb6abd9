// Messages: sending, posting, the default window procedure, painting and
// the string helpers of the layer.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#include "internal.h"
#include "rx/process.h"
#include "rx/wingdi.h"

namespace rx::ui::detail {

// ---- messages between threads ------------------------------------------------------

struct SentMessage {
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wp = 0;
    LPARAM lp = 0;
    // The handling thread writes this under the lock of reply, and the sender reads it after it
    // has seen done under that same lock.
    LRESULT result = 0;
    bool done = false;
    bool orphaned = false;  // the window's thread ended before handling it
    // Shared ownership keeps the queue alive for the handling thread's lock and notify, even when
    // the sender has already returned.
    std::shared_ptr<ThreadQueue> reply;  // the sender's queue
};

struct ThreadQueue {
    // Guards sent and alive, and also the result, done and orphaned fields of the messages whose
    // reply is this queue.
    std::mutex mu;
    std::condition_variable cv;  // a message arrived, or an answer
    // Points at messages that live on their senders' stacks. A sender may therefore return only
    // when its message is done or when it has erased the pointer from here itself.
    std::deque<SentMessage*> sent;
    // Turned false under mu as the thread ends. From then on SendToThread appends nothing, so no
    // message can arrive after the last ones were given back.
    bool alive = true;
};

namespace {

// Set once the thread's queue has ended (at thread exit); a call after that
// gets a queue of its own that nobody sends to.
thread_local bool tQueueEnded = false;
// The thread's live queue, for the same-thread test of every message: read
// through the static TLS block, without the holder's guard and call.
__attribute__((tls_model("initial-exec"))) thread_local ThreadQueue* tThisQueue = nullptr;

// Ends the queue with its thread: what was still waiting goes back to the
// senders, who then handle it themselves.
struct ThreadQueueHolder {
    std::shared_ptr<ThreadQueue> queue = std::make_shared<ThreadQueue>();
    ThreadQueueHolder() { tThisQueue = queue.get(); }
    ~ThreadQueueHolder() {
        tThisQueue = nullptr;
        tQueueEnded = true;
        // The waiting messages are moved out under this queue's lock and answered after it is
        // released, so that the locks of two queues are not held together.
        std::deque<SentMessage*> left;
        {
            std::lock_guard lock(queue->mu);
            queue->alive = false;
            left.swap(queue->sent);
        }
        for (SentMessage* m : left) {
            // A copy, because the message may vanish as soon as its sender sees done, while the
            // queue has to last through the unlock.
            std::shared_ptr<ThreadQueue> reply = m->reply;
            std::lock_guard lock(reply->mu);
            m->orphaned = m->done = true;
            reply->cv.notify_all();
        }
    }
};

// Calls the window's procedure; the call holds the window (w, or the call
// that w was borrowed from) for the look-ups made inside it.
LRESULT CallProc(const WindowPtr& w, UINT msg, WPARAM wp, LPARAM lp) {
    // A caller can still hold a window that has been unlinked in the meantime. It is treated like
    // no window at all: the answer is 0 and the last error is set.
    if (!w || !w->linked.load(std::memory_order_acquire)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    ++G().activity;
    const HWND hwnd = w->hwnd;
    WNDPROC proc = w->proc;
    ProcCall call(w.get());
    return proc ? proc(hwnd, msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
}

// Handles one message another thread sent and wakes its sender.
void Handle(SentMessage* m) {
    // The window may have gone while the message waited. CallProc then gets a null pointer and
    // answers 0, and the sender is woken all the same.
    LRESULT r = CallProc(Find(m->hwnd), m->msg, m->wp, m->lp);
    // Taken before done is set, since afterwards m and the reference it holds may no longer exist.
    std::shared_ptr<ThreadQueue> reply = m->reply;
    std::lock_guard lock(reply->mu);
    m->result = r;
    m->done = true;  // m may be gone once the lock is released
    reply->cv.notify_all();
}

enum class Delivery { Answered, Orphaned, TimedOut };

// Sends to a window of another thread and waits for the answer (at most
// timeoutMs while that thread has not taken the message up), handling the
// messages sent to this thread meanwhile. Orphaned when that thread has
// ended: the caller then handles the message itself.
Delivery SendToThread(const std::shared_ptr<ThreadQueue>& owner, SentMessage& m, DWORD timeoutMs) {
    std::shared_ptr<ThreadQueue> me = CurrentThreadQueue();
    // Must be set before the message is queued, because the owner may take it up and look for
    // reply at once.
    m.reply = me;
    {
        std::lock_guard lock(owner->mu);
        // Tested under the same lock as the append: either the ending thread finds the message in
        // its last sweep, or the message is not queued at all.
        if (!owner->alive) return Delivery::Orphaned;
        owner->sent.push_back(&m);
        owner->cv.notify_all();
    }
    // With INFINITE this value is not used; the loop goes by limited instead.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool limited = timeoutMs != INFINITE;
    std::unique_lock lock(me->mu);
    while (!m.done) {
        // When two threads send to each other at the same moment, each finds the other's message
        // here, answers it and so lets the other go on. Without this step both would wait for
        // good.
        if (!me->sent.empty()) {
            SentMessage* in = me->sent.front();
            me->sent.pop_front();
            // The procedure may send messages itself and come back into this function, which locks
            // the same non-recursive mutex.
            lock.unlock();
            Handle(in);
            lock.lock();
            continue;
        }
        if (!limited) {
            // A window destroyed before its thread took the message up never
            // answers it (its thread may wait on this one meanwhile): the
            // message is taken back and answered 0, as a send to a window
            // that is gone.
            if (me->cv.wait_for(lock, std::chrono::milliseconds(50)) == std::cv_status::timeout && !m.done) {
                // The own lock is let go before the owner's is taken. Two threads doing this to
                // each other would otherwise each hold one queue and wait for the other.
                lock.unlock();
                const bool gone = !Find(m.hwnd);
                bool taken = false;
                if (gone) {
                    std::lock_guard ownerLock(owner->mu);
                    auto it = std::find(owner->sent.begin(), owner->sent.end(), &m);
                    // Still in the queue means that nobody has started on it. If it is absent, the
                    // owner is handling it or handing it back, and m has to stay in place until
                    // done is set.
                    if (it != owner->sent.end()) {
                        owner->sent.erase(it);
                        taken = true;
                    }
                }
                if (taken) {
                    m.result = 0;
                    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                    return Delivery::Answered;
                }
                lock.lock();
            }
        } else if (me->cv.wait_until(lock, deadline) == std::cv_status::timeout && !m.done) {
            // The limit covers only the time in the owner's queue. With 200 ms, a message taken up
            // after 150 ms whose procedure runs 5 s is answered after about 5.15 s and is not
            // reported as TimedOut.
            lock.unlock();
            {
                std::lock_guard ownerLock(owner->mu);
                auto it = std::find(owner->sent.begin(), owner->sent.end(), &m);
                if (it != owner->sent.end()) {
                    owner->sent.erase(it);
                    return Delivery::TimedOut;
                }
            }
            limited = false;  // being handled: wait for its answer
            lock.lock();
        }
    }
    return m.orphaned ? Delivery::Orphaned : Delivery::Answered;
}

// SendMessageW to a window found (null: none) with a limit on the wait for
// another thread; false when the limit passed.
bool SendWithin(WindowPtr w, UINT Msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, LRESULT* result) {
    // A missing window counts as answered with 0. The return value false is kept for a passed time
    // limit, so callers can tell the two apart.
    if (!w || !w->linked.load(std::memory_order_acquire)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        *result = 0;
        return true;
    }
    // A window without a thread is handled on the calling thread, like one of its own.
    if (w->thread && w->thread.get() != ThisThreadQueue()) {
        const HWND hWnd = w->hwnd;
        std::shared_ptr<ThreadQueue> owner = w->thread;
        w.reset();  // the window's own thread may destroy it meanwhile
        SentMessage m;
        m.hwnd = hWnd;
        m.msg = Msg;
        m.wp = wParam;
        m.lp = lParam;
        switch (SendToThread(owner, m, timeoutMs)) {
        case Delivery::Answered: *result = m.result; return true;
        case Delivery::TimedOut: *result = 0; return false;
        case Delivery::Orphaned: break;
        }
        // Looked up again because the hold was given up above. If the window is gone by now,
        // CallProc receives null and sets the error.
        w = Find(hWnd);
    }
    *result = CallProc(w, Msg, wParam, lParam);
    return true;
}

}  // namespace

namespace {

// The holder is built at the thread's first use, which also fills tThisQueue, and its destructor
// at thread exit ends the queue.
ThreadQueueHolder& Holder() {
    thread_local ThreadQueueHolder holder;
    return holder;
}

}  // namespace

std::shared_ptr<ThreadQueue> CurrentThreadQueue() {
    // The holder is already destroyed at this point and must not be touched. The fresh queue still
    // works as a reply queue for sends made this late, but a send to it comes back Orphaned.
    if (tQueueEnded) {
        auto ended = std::make_shared<ThreadQueue>();
        ended->alive = false;
        return ended;
    }
    return Holder().queue;
}

// Null once the queue has ended. No window's thread equals that, so SendWithin goes through
// SendToThread, finds the old queue no longer alive and calls the procedure directly.
ThreadQueue* ThisThreadQueue() {
    if (tThisQueue) return tThisQueue;
    return tQueueEnded ? nullptr : Holder().queue.get();
}

// Returns how many messages were handled, including those that arrived while the loop ran.
int DispatchSentMessages() {
    std::shared_ptr<ThreadQueue> me = CurrentThreadQueue();
    int n = 0;
    for (;;) {
        SentMessage* in = nullptr;
        {
            std::lock_guard lock(me->mu);
            if (me->sent.empty()) return n;
            in = me->sent.front();
            // Taken out before it is handled and with the lock released afterwards: a procedure
            // that calls this function again gets the next message, not the same one a second
            // time.
            me->sent.pop_front();
        }
        Handle(in);
        ++n;
    }
}

namespace {

// The members are empty until SetDcProvider and SetImageDrawHook fill them, so each use tests them
// first.
struct DcHooks {
    DcProvider provider;
    DcRelease release;
    ImageDrawHook imageDraw;
};
DcHooks& Hooks() {
    static DcHooks h;
    return h;
}

}  // namespace

LRESULT Send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return SendMessageW(hwnd, msg, wp, lp); }

LRESULT SendTo(const WindowPtr& w, UINT msg, WPARAM wp, LPARAM lp) {
    // A live window of this thread, the usual case: its procedure is called
    // under the caller's hold, without a copy of the window for the send.
    if (w && w->linked.load(std::memory_order_acquire) && (!w->thread || w->thread.get() == ThisThreadQueue()))
        return CallProc(w, msg, wp, lp);
    LRESULT r = 0;
    SendWithin(w, msg, wp, lp, INFINITE, &r);
    return r;
}

void NotifyCommand(HWND ctl, WORD code) {
    WindowPtr w = Find(ctl);
    if (!w || !(w->style & WS_CHILD) || !w->parent) return;
    // The id goes into the low word and the code into the high one: id 5 with code 2 gives a
    // wParam of 0x00020005.
    Send(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->id), code), reinterpret_cast<LPARAM>(ctl));
}

// hdr may be the head of a larger record. The parent gets its address, so what the parent writes
// there is seen by the caller on return.
LRESULT NotifyParent(HWND ctl, NMHDR& hdr, int code) {
    WindowPtr w = Find(ctl);
    if (!w || !(w->style & WS_CHILD) || !w->parent) return 0;
    hdr.hwndFrom = ctl;
    hdr.idFrom = static_cast<UINT_PTR>(w->id);
    hdr.code = static_cast<UINT>(code);
    return Send(w->parent, WM_NOTIFY, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&hdr));
}

// One step of the message loop. Sent messages go first and make up a step of their own. A posted
// message whose window is gone is dropped but still returns true, so that the pump goes on to the
// next one.
bool DispatchOnePosted() {
    if (DispatchSentMessages()) return true;
    Global& g = G();
    MSG m{};
    {
        std::lock_guard lock(g.mu);
        if (g.queue.empty()) return false;
        // Copied and removed before the dispatch, which runs without g.mu because the procedure
        // may post messages itself.
        m = g.queue.front();
        g.queue.pop_front();
    }
    ++g.activity;
    if (m.hwnd && Find(m.hwnd)) DispatchMessageW(&m);
    return true;
}

namespace {

bool NeedsPaint(HWND hwnd) {
    WindowPtr w = Find(hwnd);
    if (!w || !w->invalid) return false;
    if (!EffectivelyVisible(hwnd)) return false;
    RECT c = ClientRectOf(*w);
    // There is nothing to paint in an empty client area. The flag is dropped so that the window is
    // not examined on each pass until it is invalidated anew.
    if (IsRectEmpty(&c)) {
        w->invalid = false;
        return false;
    }
    return true;
}

// Searches depth first: a window comes before its children, and the children are taken from the
// back of the list. A hidden window ends the search for its whole subtree.
HWND FirstToPaint(HWND hwnd) {
    if (NeedsPaint(hwnd)) return hwnd;
    WindowPtr w = Find(hwnd);
    if (!w || !(w->style & WS_VISIBLE)) return nullptr;
    std::vector<HWND> kids = w->children;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        HWND h = FirstToPaint(*it);
        if (h) return h;
    }
    return nullptr;
}

}  // namespace

bool PaintOne() {
    Global& g = G();
    std::vector<HWND> tops;
    {
        std::lock_guard lock(g.mu);
        // The handles are copied so that WM_PAINT is sent without g.mu, and the procedure may
        // create or destroy top-level windows meanwhile.
        tops = g.topLevel;
    }
    for (HWND t : tops) {
        HWND h = FirstToPaint(t);
        if (!h) continue;
        ++g.activity;
        Send(h, WM_PAINT);
        // Looked up again, since the window may have been destroyed by its own painting.
        WindowPtr w = Find(h);
        if (w) w->invalid = false;  // a procedure that did not validate is not asked again
        return true;
    }
    return false;
}

HDC AcquireDc(HWND hwnd) {
    DcHooks& h = Hooks();
    return h.provider ? h.provider(hwnd) : nullptr;
}

void ReleaseDcHandle(HWND hwnd, HDC dc) {
    DcHooks& h = Hooks();
    if (h.release && dc) h.release(hwnd, dc);
}

bool DrawImage(HIMAGELIST himl, int i, HDC dc, int x, int y, UINT style) {
    DcHooks& h = Hooks();
    // Without a hook the image counts as drawn.
    return h.imageDraw ? h.imageDraw(himl, i, dc, x, y, style) : true;
}

void InvalidateWindow(Window& w, const RECT* rect, bool erase) {
    RECT client = ClientRectOf(w);
    RECT r = client;
    // Clips to the client area and then merges. In a client of 100 x 100 with update (0,0,10,10),
    // the rectangle (50,50,200,60) is cut to (50,50,100,60) and the update becomes (0,0,100,60).
    // Only one bounding rectangle is kept, so it can cover parts nobody invalidated.
    if (rect) IntersectRect(&r, rect, &client);
    if (w.invalid) {
        RECT u;
        UnionRect(&u, &w.update, &r);
        w.update = u;
    } else {
        w.update = r;
    }
    w.invalid = true;
    // Only switched on here: a later call without erase leaves an earlier request standing until
    // BeginPaint or ValidateRect clears it.
    if (erase) w.erase = true;
}

// ---- strings -------------------------------------------------------------------

std::u16string FromW(LPCWSTR s) { return s ? std::u16string(s, rx::WLen(s)) : std::u16string(); }

// cch counts the terminator: "abcdef" with cch 4 writes "abc" and returns 3, and cch 1 writes the
// terminator alone and returns 0.
int CopyOut(std::u16string_view s, LPWSTR buf, int cch) {
    if (!buf || cch <= 0) return 0;
    size_t n = std::min(s.size(), static_cast<size_t>(cch - 1));
    std::copy_n(s.data(), n, buf);
    buf[n] = 0;
    return static_cast<int>(n);
}

// Covers the ASCII, full-width and Latin-1 capitals, each 32 below its small letter; other letters
// keep their case. 0xD7 is left out because it is the multiplication sign, which has no small
// form.
char16_t FoldCase(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
    if (c >= 0xFF21 && c <= 0xFF3A) return static_cast<char16_t>(c + 32);  // full-width letters
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
    return c;
}

bool StartsWithNoCase(std::u16string_view s, std::u16string_view prefix) {
    if (prefix.size() > s.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (FoldCase(s[i]) != FoldCase(prefix[i])) return false;
    return true;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

// Orders by folded code units, not by the rules of a language. If one string is the beginning of
// the other, the shorter comes first: "Ab" against "abc" gives -1.
int CompareNoCase(std::u16string_view a, std::u16string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t x = FoldCase(a[i]), y = FoldCase(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::u16string FormatInt(long long v) {
    std::u16string out;
    bool neg = v < 0;
    // Negated in unsigned arithmetic because the smallest long long has no positive counterpart:
    // it comes out as 9223372036854775808 without overflow.
    unsigned long long u = neg ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    // The body runs at least once, so that 0 gives "0" and not an empty string.
    do {
        out.insert(out.begin(), static_cast<char16_t>(u'0' + u % 10));
        u /= 10;
    } while (u);
    if (neg) out.insert(out.begin(), u'-');
    return out;
}

}  // namespace rx::ui::detail

using namespace rx::ui::detail;
using namespace rx::ui;

// ---- sending and posting -------------------------------------------------------

LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    LRESULT r = 0;
    SendWithin(Find(hWnd), Msg, wParam, lParam, INFINITE, &r);
    return r;
}

LRESULT SendMessageTimeoutA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT, UINT uTimeout,
                            PDWORD_PTR lpdwResult) {
    // Declared out here because lParam points into it until the last target has answered.
    std::u16string text;
    if (Msg == WM_WININICHANGE && lParam) {
        const char* narrow = reinterpret_cast<const char*>(lParam);
        // The length -1 makes the count include the terminator: "intl" gives 5. If the conversion
        // fails, the text becomes a lone terminator, that is an empty string.
        int n = MultiByteToWideChar(CP_ACP, 0, narrow, -1, nullptr, 0);
        text.assign(n > 0 ? static_cast<size_t>(n) : 1, u'\0');
        if (n > 0) MultiByteToWideChar(CP_ACP, 0, narrow, -1, text.data(), n);
        lParam = reinterpret_cast<LPARAM>(text.c_str());
    }
    std::vector<HWND> targets;
    if (hWnd == HWND_BROADCAST) {
        Global& g = G();
        std::lock_guard lock(g.mu);
        targets = g.topLevel;
    } else {
        if (!Find(hWnd)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        targets.push_back(hWnd);
    }
    // A window of a thread that does not take the message up within the
    // time-out is passed over.
    LRESULT last = 0;
    bool answered = true;
    for (HWND t : targets) {
        LRESULT r = 0;
        WindowPtr w = Find(t);
        // A target destroyed by the procedure of an earlier one is skipped and does not count as
        // unanswered.
        if (!w) continue;
        // The limit starts anew for each window: a broadcast with 1000 ms that meets three busy
        // threads can take about 3 s. Of the answers only the last is kept.
        if (SendWithin(std::move(w), Msg, wParam, lParam, uTimeout, &r)) last = r;
        else answered = false;
    }
    if (lpdwResult) *lpdwResult = static_cast<DWORD_PTR>(last);
    if (!answered && hWnd != HWND_BROADCAST) {
        SetLastError(ERROR_TIMEOUT);
        return 0;
    }
    return 1;
}

namespace {

// The registered message names of the process, upper-cased, in order of
// registration; the number of the n-th is 0xC000 + n.
std::mutex& RegisteredMutex() {
    static std::mutex mu;
    return mu;
}
std::vector<std::u16string>& RegisteredNames() {
    static std::vector<std::u16string> names;
    return names;
}

}  // namespace

UINT RegisterWindowMessageW(LPCWSTR lpString) {
    if (!lpString || !*lpString) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string key(lpString);
    for (auto& c : key)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    std::lock_guard lock(RegisteredMutex());
    auto& names = RegisteredNames();
    // Names are only ever appended, so a number once given stays the same for the life of the
    // process. "MyMsg" and "MYMSG" share one number, as the key is upper-cased above.
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == key) return static_cast<UINT>(0xC000 + i);
    // 0x4000 names fill the numbers 0xC000 to 0xFFFF; one more would no longer fit in 16 bits.
    if (names.size() >= 0x4000) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    names.push_back(std::move(key));
    return static_cast<UINT>(0xC000 + names.size() - 1);
}

UINT RegisterWindowMessageA(LPCSTR lpString) {
    // Null is passed on so that the wide version sets the error.
    if (!lpString) return RegisterWindowMessageW(nullptr);
    return RegisterWindowMessageW(rx::FromUtf8(lpString).c_str());
}

BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    // A null window is accepted: the message is queued and can be read with PeekMessageW, but
    // dispatching it calls no procedure.
    if (hWnd && !Find(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Global& g = G();
    std::lock_guard lock(g.mu);
    if (g.queue.size() >= 10000) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // the queue of Windows holds 10000 messages
        return FALSE;
    }
    MSG m{};
    m.hwnd = hWnd;
    m.message = Msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = 0;
    m.pt = g.cursor;
    g.queue.push_back(m);
    return TRUE;
}

LRESULT CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (!lpPrevWndFunc) return 0;
    return lpPrevWndFunc(hWnd, Msg, wParam, lParam);
}

BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
    if (!lpMsg) return FALSE;
    // Runs before g.mu is taken, because the procedures called here may post messages.
    DispatchSentMessages();
    RunRemoteRequests();
    Global& g = G();
    std::lock_guard lock(g.mu);
    for (auto it = g.queue.begin(); it != g.queue.end(); ++it) {
        // A filter on a window also lets the messages of its children through.
        if (hWnd && it->hwnd != hWnd && !IsChild(hWnd, it->hwnd)) continue;
        // Two zeros mean no filter by number. The first message in queue order that passes both
        // tests is returned, and it stays queued unless PM_REMOVE is given.
        if ((wMsgFilterMin || wMsgFilterMax) && (it->message < wMsgFilterMin || it->message > wMsgFilterMax))
            continue;
        *lpMsg = *it;
        if (wRemoveMsg & PM_REMOVE) g.queue.erase(it);
        return TRUE;
    }
    return FALSE;
}

LRESULT DispatchMessageW(const MSG* lpMsg) {
    if (!lpMsg || !lpMsg->hwnd) return 0;
    LRESULT r = SendMessageW(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
    // The same rule as in PaintOne: the window counts as painted even if its procedure did not
    // validate it.
    if (lpMsg->message == WM_PAINT) {
        WindowPtr w = Find(lpMsg->hwnd);
        if (w) w->invalid = false;
    }
    return r;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

void PostQuitMessage(int nExitCode) {
    Global& g = G();
    std::lock_guard lock(g.mu);
    MSG m{};
    m.message = WM_QUIT;
    m.wParam = static_cast<WPARAM>(nExitCode);
    // Appended without the size test of PostMessageW, so a full queue does not refuse the request
    // to quit.
    g.queue.push_back(m);
}

// ---- the default window procedure -----------------------------------------------

LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    WindowPtr w = Find(hWnd);
    if (!w) return 0;
    switch (Msg) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        // The name can also be a resource number in place of a pointer, which must not be read as
        // a string.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) w->text = FromW(cs->lpszName);
        return TRUE;
    }
    case WM_SETTEXT:
        // In place: a text set again (a language change) keeps its storage.
        if (lParam) w->text.assign(reinterpret_cast<LPCWSTR>(lParam), rx::WLen(reinterpret_cast<LPCWSTR>(lParam)));
        else w->text.clear();
        InvalidateWindow(*w, nullptr, true);
        return TRUE;
    case WM_GETTEXT:
        // Capped because a huge size would turn negative in the cast to int, and CopyOut would
        // then copy nothing.
        return CopyOut(w->text, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFF)));
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // The pair alone marks the window valid, so that a window which paints nothing is not
        // asked again.
        BeginPaint(hWnd, &ps);
        EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    case WM_SYSCOMMAND:
        // The low four bits are used by the system itself and are masked out: 0xF063 still counts
        // as SC_CLOSE, 0xF060.
        if ((wParam & 0xFFF0) == SC_CLOSE) Send(hWnd, WM_CLOSE);
        return 0;
    case WM_MOUSEACTIVATE:
        if ((w->style & WS_CHILD) && w->parent) {
            // The parent is asked first and a non-zero answer stands. As the parent's default does
            // the same, the question climbs the chain of child windows.
            LRESULT r = Send(w->parent, WM_MOUSEACTIVATE, wParam, lParam);
            if (r) return r;
        }
        return MA_ACTIVATE;
    case WM_CONTEXTMENU:
        if ((w->style & WS_CHILD) && w->parent) Send(w->parent, WM_CONTEXTMENU, wParam, lParam);
        return 0;
    case WM_HELP: {
        // Help climbs from a child to its parent, and from another window to its owner.
        HWND up = (w->style & WS_CHILD) ? w->parent : w->owner;
        if (up) Send(up, WM_HELP, wParam, lParam);
        return TRUE;
    }
    case WM_SETFONT:
        w->font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam)) Invalidate(hWnd);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(w->font);
    case WM_SETICON: {
        HICON& slot = wParam == ICON_BIG ? w->bigIcon : w->smallIcon;
        HICON old = slot;
        slot = reinterpret_cast<HICON>(lParam);
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON: return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? w->bigIcon : w->smallIcon);
    default: return 0;
    }
}

// ---- painting ----------------------------------------------------------------------

BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
    // No window means all of them: the top-level windows and everything below them are marked
    // whole.
    if (!hWnd) {
        Global& g = G();
        std::vector<HWND> tops;
        {
            std::lock_guard lock(g.mu);
            tops = g.topLevel;
        }
        for (HWND t : tops) {
            if (WindowPtr w = Find(t)) {
                InvalidateWindow(*w, nullptr, bErase != FALSE);
                InvalidateDescendants(*w, bErase != FALSE);
            }
        }
        return TRUE;
    }
    WindowPtr w = Find(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    InvalidateWindow(*w, lpRect, bErase != FALSE);
    return TRUE;
}

BOOL ValidateRect(HWND hWnd, const RECT*) {
    WindowPtr w = Find(hWnd);
    if (!w) return FALSE;
    // The whole pending update is dropped, whichever rectangle is passed.
    w->invalid = false;
    w->erase = false;
    SetRectEmpty(&w->update);
    return TRUE;
}

BOOL GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL) {
    WindowPtr w = Find(hWnd);
    if (!w) return FALSE;
    if (lpRect) {
        if (w->invalid) *lpRect = w->update;
        else SetRectEmpty(lpRect);
    }
    return w->invalid ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hWnd) {
    if (!Find(hWnd)) return FALSE;
    std::vector<HWND> list{hWnd};
    std::vector<HWND> d = Descendants(hWnd);
    list.insert(list.end(), d.begin(), d.end());
    // The handles are collected beforehand and each is looked up again at its turn, since a
    // WM_PAINT may destroy windows later in the list.
    for (HWND h : list) {
        WindowPtr w = Find(h);
        if (!w || !w->invalid || !EffectivelyVisible(h)) continue;
        RECT c = ClientRectOf(*w);
        if (IsRectEmpty(&c)) {
            w->invalid = false;
            continue;
        }
        Send(h, WM_PAINT);
        w = Find(h);
        if (w) w->invalid = false;
    }
    return TRUE;
}

BOOL RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN, UINT flags) {
    if (!Find(hWnd)) return FALSE;
    std::vector<HWND> list{hWnd};
    if (flags & RDW_ALLCHILDREN) {
        std::vector<HWND> d = Descendants(hWnd);
        list.insert(list.end(), d.begin(), d.end());
    }
    for (HWND h : list) {
        // The rectangle is in the client coordinates of hWnd and means nothing to its descendants,
        // so they are invalidated whole.
        if (flags & RDW_INVALIDATE) InvalidateRect(h, h == hWnd ? lprcUpdate : nullptr, (flags & RDW_ERASE) != 0);
        // Comes after the invalidation, so with both flags set the window ends up valid.
        if (flags & RDW_VALIDATE) ValidateRect(h, nullptr);
    }
    if (flags & RDW_UPDATENOW) UpdateWindow(hWnd);
    return TRUE;
}

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
    WindowPtr w = Find(hWnd);
    if (!w || !lpPaint) return nullptr;
    std::memset(lpPaint, 0, sizeof(*lpPaint));
    lpPaint->hdc = AcquireDc(hWnd);
    lpPaint->fErase = w->erase ? TRUE : FALSE;
    // Has to be read before the flags are cleared below. With no update pending, the whole client
    // area is reported.
    lpPaint->rcPaint = w->invalid ? w->update : ClientRectOf(*w);
    if (w->erase && lpPaint->hdc) Send(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(lpPaint->hdc), 0);
    w->invalid = false;
    w->erase = false;
    return lpPaint->hdc;
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) {
    if (lpPaint) ReleaseDcHandle(hWnd, lpPaint->hdc);
    return TRUE;
}

namespace {

// The device contexts GetDC hands out while no picture is being drawn: a
// memory DC in the window's font, so that text is measured at any time, as
// on Windows. ReleaseDC deletes them.
std::mutex g_ownDcMu;
std::set<HDC> g_ownDcs;

HDC WindowDc(HWND hWnd) {
    // A context of the renderer is not entered in g_ownDcs; that is how ReleaseDC tells the two
    // kinds apart.
    if (HDC dc = AcquireDc(hWnd)) return dc;
    WindowPtr w = Find(hWnd);
    if (hWnd && !w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return nullptr;
    if (w && w->font) SelectObject(dc, w->font);
    std::lock_guard lock(g_ownDcMu);
    g_ownDcs.insert(dc);
    return dc;
}

}  // namespace

HDC GetDC(HWND hWnd) { return WindowDc(hWnd); }
HDC GetWindowDC(HWND hWnd) { return WindowDc(hWnd); }
int ReleaseDC(HWND hWnd, HDC hDC) {
    {
        std::lock_guard lock(g_ownDcMu);
        // erase returns 1 only for a context made by WindowDc. It leaves the set before it is
        // deleted, and any other goes back to the renderer's release function.
        if (hDC && g_ownDcs.erase(hDC)) {
            DeleteDC(hDC);
            return 1;
        }
    }
    ReleaseDcHandle(hWnd, hDC);
    return 1;
}

// ---- hooks of the renderer -----------------------------------------------------------

namespace rx::ui {

void SetDcProvider(DcProvider provider, DcRelease release) {
    auto& h = detail::Hooks();
    h.provider = std::move(provider);
    h.release = std::move(release);
}

void SetImageDrawHook(ImageDrawHook hook) { detail::Hooks().imageDraw = std::move(hook); }

int WaitForSentMessages(DWORD ms) {
    std::shared_ptr<detail::ThreadQueue> me = detail::CurrentThreadQueue();
    {
        // The lock ends with this block because DispatchSentMessages takes the same mutex. The
        // condition also filters out wake-ups for answers, and messages already waiting end the
        // wait at once.
        std::unique_lock lock(me->mu);
        me->cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !me->sent.empty(); });
    }
    return detail::DispatchSentMessages();
}

// Painting gets its turn only when no message is left. The limit counts steps and ends the loop
// even if procedures keep posting; one step may handle several sent messages.
int PumpMessages(int limit) {
    int n = 0;
    while (n < limit) {
        if (DispatchOnePosted() || PaintOne()) {
            ++n;
            continue;
        }
        break;
    }
    return n;
}

}  // namespace rx::ui
