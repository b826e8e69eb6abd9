// The print-notification receiver and its thread base.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "query.h"
#include "rx/ipc.h"
#include "rx/winbase.h"

namespace ztbd {
namespace {

// Receives print notifications over a mailslot and passes them to a caller's callback on a worker
// thread. BeginNotifyPrint takes a named mutex, opens the mailslot and starts the worker, which
// polls the slot, splits a message into two texts and calls the callback. stop() goes the other
// way: it asks the worker to end, joins it, then closes the slot and the mutex. Threads live in
// one process-wide table and a receiver holds a number from it, so copies of a receiver refer to
// the same thread.
const char kMailslotName[] = "\\\\.\\mailslot\\qhvn\\ptfyown";
const char kMutexName[] = "ZTBDPRTNTFYRCVRUVARISPH2OWN";
constexpr int kPollMs = 200;

// ---- threads -------------------------------------------------------------------
// A thread is created suspended (it waits at its gate until resumed) and is
// known by a handle of this table, so that a copied or stale handle is
// recognised instead of being used.
class Thread {
public:
    // The system thread starts inside this constructor but waits at the gate, which gives the
    // creator time to store the handle before proc runs.
    Thread(unsigned (*proc)(void*), void* arg) : thread_([this, proc, arg] {
        {
            std::unique_lock<std::mutex> g(gate_);
            // The predicate covers a Resume() that came before this wait began, as well as
            // spurious wakeups.
            opened_.wait(g, [this] { return resumed_; });
        }
        proc(arg);
    }) {}
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    ~Thread() {
        // The gate is opened first: joining a thread that was not yet resumed would wait for ever.
        Resume();
        if (thread_.joinable()) {
            // The last reference can be dropped on the thread itself, where a join would wait for
            // its own end, so the thread is detached there.
            if (thread_.get_id() == std::this_thread::get_id())
                thread_.detach();
            else
                thread_.join();
        }
    }
    void Resume() {
        std::lock_guard<std::mutex> g(gate_);
        resumed_ = true;
        opened_.notify_all();
    }
    bool IsCurrent() const { return thread_.get_id() == std::this_thread::get_id(); }
    // A stop asked through any copy of the handle.
    void RequestStop() { stopRequested_ = true; }
    bool StopRequested() const { return stopRequested_; }
    void Join() {
        if (thread_.joinable() && !IsCurrent()) thread_.join();
    }

private:
    std::mutex gate_;
    std::condition_variable opened_;
    bool resumed_ = false;
    // Atomic because the stopping thread sets it while the worker reads it without holding the
    // gate.
    std::atomic<bool> stopRequested_{false};
    std::thread thread_;  // last: starts after the gate exists
};

struct ThreadTable {
    std::mutex lock;
    std::map<UINT_PTR, std::shared_ptr<Thread>> threads;
    // Handles are numbers and not pointers: the first is 0x7D000, the next 0x7D004. A closed
    // number is not handed out again, so a stale handle finds nothing.
    UINT_PTR next = 0x7D000;
};

ThreadTable& Threads() {
    // The table is built in static storage and its destructor does not run at exit, so a receiver
    // with static lifetime can still look up and close its thread while the program ends.
    alignas(ThreadTable) static unsigned char storage[sizeof(ThreadTable)];
    static ThreadTable* table = ::new (static_cast<void*>(storage)) ThreadTable();
    return *table;
}

HANDLE CreateSuspendedThread(unsigned (*proc)(void*), void* arg) {
    std::shared_ptr<Thread> t;
    try {
        t = std::make_shared<Thread>(proc, arg);
    } catch (...) {
        // std::thread throws when the system cannot start a thread; that and a failed allocation
        // become the handle value that run() tests for.
        return INVALID_HANDLE_VALUE;
    }
    ThreadTable& table = Threads();
    std::lock_guard<std::mutex> g(table.lock);
    UINT_PTR h = table.next;
    table.next += 4;
    table.threads.emplace(h, std::move(t));
    return reinterpret_cast<HANDLE>(h);
}

// Returns a shared reference, so the Thread stays alive for the caller even if another caller
// closes the handle meanwhile. An unknown handle gives null.
std::shared_ptr<Thread> FindThread(HANDLE h) {
    ThreadTable& table = Threads();
    std::lock_guard<std::mutex> g(table.lock);
    auto it = table.threads.find(reinterpret_cast<UINT_PTR>(h));
    return it == table.threads.end() ? nullptr : it->second;
}

void CloseThread(HANDLE h) {
    // Declared outside the locked block so that the Thread's destructor, which may join, runs
    // after the table lock is released. A worker that is just starting needs that lock in
    // FindThread, and joining under it would deadlock.
    std::shared_ptr<Thread> t;
    {
        ThreadTable& table = Threads();
        std::lock_guard<std::mutex> g(table.lock);
        auto it = table.threads.find(reinterpret_cast<UINT_PTR>(h));
        if (it == table.threads.end()) return;
        t = std::move(it->second);
        table.threads.erase(it);
    }
}

}  // namespace
}  // namespace ztbd

using namespace ztbd;

// ---- thread_mng -------------------------------------------------------------------

thread_mng::thread_mng() : thread(INVALID_HANDLE_VALUE) {}
thread_mng::thread_mng(const thread_mng& other) : thread(other.thread) {}
thread_mng& thread_mng::operator=(const thread_mng& other) {
    thread = other.thread;
    return *this;
}

bool thread_mng::run() {
    HANDLE h = CreateSuspendedThread(&thread_mng::entry, this);
    if (h == INVALID_HANDLE_VALUE) return false;
    thread = h;
    // The handle is stored before the gate opens because entry_() finds its own Thread through the
    // member.
    FindThread(h)->Resume();
    return true;
}

unsigned thread_mng::entry(void* object) { return static_cast<thread_mng*>(object)->entry_(); }

// ---- Cztbdprtntfyrcv ----------------------------------------------------------------

Cztbdprtntfyrcv::Cztbdprtntfyrcv()
    : callback(nullptr), stopFlag(false), mailslot(nullptr), userValue(0), mutex(nullptr) {}

// Copies the handle values, not what they stand for: no second thread is started and the worker
// keeps running on the original object. The copy has its own stopFlag, so its stop() reaches the
// worker through RequestStop().
Cztbdprtntfyrcv::Cztbdprtntfyrcv(const Cztbdprtntfyrcv& other)
    : thread_mng(other),
      callback(other.callback),
      stopFlag(other.stopFlag.load()),
      mailslot(other.mailslot),
      userValue(other.userValue),
      mutex(other.mutex) {}

Cztbdprtntfyrcv& Cztbdprtntfyrcv::operator=(const Cztbdprtntfyrcv& other) {
    thread_mng::operator=(other);
    callback = other.callback;
    stopFlag = other.stopFlag.load();
    mailslot = other.mailslot;
    userValue = other.userValue;
    mutex = other.mutex;
    return *this;
}

Cztbdprtntfyrcv::~Cztbdprtntfyrcv() {
    if (thread != INVALID_HANDLE_VALUE) stop();
}

int Cztbdprtntfyrcv::BeginNotifyPrint(ZTBDNOTIFYPROC cb, LONG value) {
    if (thread != INVALID_HANDLE_VALUE) return -2;
    // The mutex comes before the callback check, so a second receiver gets -2 even when it passes
    // a null callback; -3 is returned only after the mutex was won and given back.
    if (!CreateServerMutex()) return -2;
    auto releaseMutex = [this] {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
        mutex = nullptr;
    };
    if (!cb) {
        releaseMutex();
        return -3;
    }
    if (!OpenMailSlot()) {
        releaseMutex();
        return -1;
    }
    callback = cb;
    userValue = value;
    // Callback, value and flag must be set before run(), since the worker reads them as soon as it
    // is resumed.
    stopFlag = false;
    if (!run()) {
        CloseMailSlot();
        releaseMutex();
        callback = nullptr;
        userValue = 0;
        return -1;
    }
    return 0;
}

int Cztbdprtntfyrcv::EndNotifyPrint() {
    if (thread == INVALID_HANDLE_VALUE) return -1;
    stop();
    return 0;
}

void Cztbdprtntfyrcv::stop() {
    stopFlag = true;
    if (thread != INVALID_HANDLE_VALUE) {
        // When stop() is called from the callback, it returns with the handle, mailslot and mutex
        // still held. BeginNotifyPrint gives -2 until a stop() from another thread has joined the
        // worker and released them.
        std::shared_ptr<Thread> t = FindThread(thread);
        if (t) t->RequestStop();
        // Asked from the callback: the loop ends when the callback returns.
        if (t && t->IsCurrent()) return;
        // Wait for the worker to end: it may be inside the callback, and it
        // still uses the mailslot.
        if (t) t->Join();
        CloseThread(thread);
    }
    CloseMailSlot();
    if (mutex) {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
    callback = nullptr;
    stopFlag = false;
    mailslot = nullptr;
    userValue = 0;
    mutex = nullptr;
    thread = INVALID_HANDLE_VALUE;
}

bool Cztbdprtntfyrcv::CreateServerMutex() {
    // "Global\" from NT 5.1 on (5.0 and 6.0 take the plain name).
    OSVERSIONINFOA v{};
    v.dwOSVersionInfoSize = sizeof v;
    if (!GetVersionExA(&v)) return false;
    std::string name =
        v.dwPlatformId == VER_PLATFORM_WIN32_NT && v.dwMajorVersion >= 5 && v.dwMinorVersion >= 1 ? "Global\\" : "";
    name += kMutexName;
    HANDLE h = CreateMutexA(nullptr, TRUE, name.c_str());
    if (!h) return false;
    // The last error must be read right after CreateMutexA, before another call can replace it. An
    // existing mutex also yields a valid handle, which has to be closed here.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(h);
        return false;
    }
    mutex = h;
    return true;
}

bool Cztbdprtntfyrcv::OpenMailSlot() {
    CloseMailSlot();
    // A maximum size of 0 sets no limit on messages; the worker sizes its buffer from
    // GetMailslotInfo instead.
    HANDLE h = CreateMailslotA(kMailslotName, 0, MAILSLOT_WAIT_FOREVER, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    if (!SetMailslotInfo(h, MAILSLOT_WAIT_FOREVER)) {
        CloseHandle(h);
        return false;
    }
    mailslot = h;
    return true;
}

void Cztbdprtntfyrcv::CloseMailSlot() {
    if (mailslot) CloseHandle(mailslot);
    mailslot = nullptr;
}

bool Cztbdprtntfyrcv::NotifyPrintStartData(const char* message, DWORD size, LONG value) {
    ZTBDNOTIFYPROC cb = callback;
    if (!cb || (!message && size)) return false;
    // Each text ends at its NUL or at the end of the message; nothing beyond
    // the message is read.
    const char* end = message + size;
    const char* firstEnd = size ? static_cast<const char*>(std::memchr(message, 0, size)) : nullptr;
    std::string first(message, firstEnd ? firstEnd : end);
    std::string second;
    // Example: the 8 bytes "job", NUL, "user" give "job" and, as no second NUL follows, "user" up
    // to the end of the message. Without a NUL the whole message is the first text and the second
    // stays empty.
    if (firstEnd) {
        const char* start = firstEnd + 1;
        const char* secondEnd = static_cast<const char*>(std::memchr(start, 0, static_cast<size_t>(end - start)));
        second.assign(start, secondEnd ? secondEnd : end);
    }
    return cb(first.c_str(), second.c_str(), value) != 0;
}

unsigned Cztbdprtntfyrcv::entry_() {
    // A copy of this receiver stops the thread through the thread's own flag.
    std::shared_ptr<Thread> self = FindThread(thread);
    auto stopping = [&] { return stopFlag || (self && self->StopRequested()); };
    if (stopping()) return 0;
    for (;;) {
        DWORD next = MAILSLOT_NO_MESSAGE, waiting = 0;
        // A failed query counts as an empty slot, so the worker tries again at the next poll
        // instead of ending.
        if (!GetMailslotInfo(mailslot, nullptr, &next, &waiting, nullptr)) waiting = 0;
        if (stopping()) break;
        while (waiting > 0 && next != MAILSLOT_NO_MESSAGE && !stopping()) {
            std::vector<char> buffer;
            try {
                buffer.assign(next, '\0');
            } catch (const std::bad_alloc&) {
                break;  // read at the next poll
            }
            DWORD read = 0;
            if (RxMailslotRead(mailslot, buffer.data(), next, &read, nullptr)) {
                // A callback that returns 0 ends this round; messages still waiting stay in the
                // slot until the next poll, about 200 ms later.
                if (!NotifyPrintStartData(buffer.data(), read, userValue)) break;
            }
            // Refreshes both the count and the size of the next message, which decides the next
            // buffer.
            if (!GetMailslotInfo(mailslot, nullptr, &next, &waiting, nullptr)) break;
        }
        // The poll interval, ended early by a stop.
        for (int slept = 0; slept < kPollMs && !stopping(); slept += 10) Sleep(10);
        if (stopping()) break;
    }
    return 0;
}
