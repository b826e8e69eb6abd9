// Debug output, critical sections, time and process/thread ids.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

#include "internal.h"
#include "rx/wstr.h"

namespace {

struct DebugSink {
    std::mutex mutex;
    RXDEBUGSINK sink = nullptr;
    void* ctx = nullptr;
};

DebugSink& Sink() { return rx::detail::Immortal<DebugSink>(); }

// The lock is held while the sink runs, which keeps messages whole and in order. A sink must
// therefore not call OutputDebugString or RxSetDebugSink itself: the mutex is not recursive.
// Without a sink, text reaches stderr only if RX_DEBUG is not empty.
void EmitDebug(const std::string& utf8) {
    DebugSink& s = Sink();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.sink) {
        s.sink(utf8.c_str(), s.ctx);
        return;
    }
    if (const char* env = std::getenv("RX_DEBUG"); env && *env) {
        std::fputs(utf8.c_str(), stderr);
        std::fflush(stderr);
    }
}

std::recursive_mutex* MutexOf(LPCRITICAL_SECTION cs) {
    // A zero-filled CRITICAL_SECTION (a static one) gets its mutex on first use.
    std::atomic_ref<void*> impl(cs->impl);
    void* p = impl.load(std::memory_order_acquire);
    if (p) return static_cast<std::recursive_mutex*>(p);
    auto fresh = std::make_unique<std::recursive_mutex>();
    void* expected = nullptr;
    // Several threads may get here at once, but one exchange succeeds. A loser's mutex is freed by
    // its unique_ptr, and expected then holds the winner's, so all lock the same one.
    if (impl.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel))
        return fresh.release();
    return static_cast<std::recursive_mutex*>(expected);
}

void FillSystemTime(SYSTEMTIME* st, bool local) {
    if (!st) return;
    auto now = std::chrono::system_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    if (local)
        localtime_r(&secs, &tm);
    else
        gmtime_r(&secs, &tm);
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    st->wYear = static_cast<WORD>(tm.tm_year + 1900);
    st->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    st->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    st->wDay = static_cast<WORD>(tm.tm_mday);
    st->wHour = static_cast<WORD>(tm.tm_hour);
    st->wMinute = static_cast<WORD>(tm.tm_min);
    // A leap second can read 60, which SYSTEMTIME does not allow.
    st->wSecond = static_cast<WORD>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    st->wMilliseconds = static_cast<WORD>(ms % 1000);
}

}  // namespace

// Waits for a running sink call to end, so after the return the former sink and ctx are no longer
// in use. A null sink brings back the RX_DEBUG output.
void RxSetDebugSink(RXDEBUGSINK sink, void* ctx) {
    DebugSink& s = Sink();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.sink = sink;
    s.ctx = ctx;
}

void OutputDebugStringA(LPCSTR lpOutputString) {
    if (!lpOutputString) return;
    // The text is in the ANSI code page; the sink takes UTF-8.
    int n = MultiByteToWideChar(CP_ACP, 0, lpOutputString, -1, nullptr, 0);
    if (n <= 0) {
        EmitDebug(lpOutputString);
        return;
    }
    std::u16string w(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, lpOutputString, -1, w.data(), n);
    // With length -1 the count includes the closing zero: "abc" gives 4 and is cut to 3.
    w.resize(static_cast<size_t>(n - 1));
    EmitDebug(rx::ToUtf8(w));
}

void OutputDebugStringW(LPCWSTR lpOutputString) {
    if (!lpOutputString) return;
    EmitDebug(rx::ToUtf8(lpOutputString));
}

// Recursive, since the owner of a critical section may enter it again and must leave it as often.
void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
    if (!cs) return;
    cs->impl = std::make_unique<std::recursive_mutex>().release();
}

// No thread may hold the section now. With impl null again, a second delete does nothing and a
// later enter makes a new mutex.
void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
    if (!cs || !cs->impl) return;
    std::unique_ptr<std::recursive_mutex> owned(static_cast<std::recursive_mutex*>(cs->impl));
    cs->impl = nullptr;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) {
    if (!cs) return;
    MutexOf(cs)->lock();
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
    if (!cs || !cs->impl) return;
    static_cast<std::recursive_mutex*>(cs->impl)->unlock();
}

void Sleep(DWORD dwMilliseconds) {
    if (dwMilliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    unsigned scale = rx::detail::TimeScale();
    // At scale 10, Sleep(50) waits 5000 microseconds. The 64-bit product keeps long waits from
    // overflowing.
    std::this_thread::sleep_for(std::chrono::microseconds(uint64_t{dwMilliseconds} * 1000u / scale));
}

ULONGLONG GetTickCount64() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    ULONGLONG real = static_cast<ULONGLONG>(ts.tv_sec) * 1000u + static_cast<ULONGLONG>(ts.tv_nsec) / 1000000u;
    unsigned scale = rx::detail::TimeScale();
    // Multiplies where Sleep divides, so at scale 10 the 5 real milliseconds of Sleep(50) still
    // count as 50 ticks.
    return scale == 1 ? real : real * scale;
}

// Wraps to 0 after 2^32 ticks, about 49.7 days at scale 1; unsigned differences stay right across
// one wrap.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

void GetLocalTime(SYSTEMTIME* st) { FillSystemTime(st, true); }
void GetSystemTime(SYSTEMTIME* st) { FillSystemTime(st, false); }

