// The fault switch (rx/faults.h): steps that end the process, writes that
// meet a full disk, and the trace that numbers both across the processes of
// a run.
#include "rx/faults.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "internal.h"

namespace {

enum : int { kUnread = 0, kOff = 1, kOn = 2 };

struct Switch {
    std::atomic<int> state{kUnread};
    std::atomic<bool> full{false};
    std::mutex mu;  // the counts and the trace's descriptor
    unsigned long long stopAt = 0, fullAt = 0;
    std::string trace;
    std::string pauseAt, pauseFifo;  // where the process waits, and for whom
    bool paused = false;
    int fd = -1;
    bool traceFailed = false;
    unsigned long long steps = 0, writes = 0;  // this process's own counts (no trace)
};

Switch& TheSwitch() { return rx::detail::Immortal<Switch>(); }

unsigned long long Number(const char* variable) {
    const char* v = std::getenv(variable);
    if (!v || !*v) return 0;
    char* end = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(v, &end, 10);
    return *end || errno ? 0 : n;
}

bool On() {
    Switch& s = TheSwitch();
    int state = s.state.load(std::memory_order_acquire);
    if (state != kUnread) return state == kOn;
    std::lock_guard<std::mutex> lock(s.mu);
    state = s.state.load(std::memory_order_relaxed);
    if (state == kUnread) {
        s.stopAt = Number("RX_FAULT_STOP_AT");
        s.fullAt = Number("RX_FAULT_DISK_FULL_AT");
        const char* t = std::getenv("RX_FAULT_TRACE");
        s.trace = t ? t : "";
        const char* pauseAt = std::getenv("RX_FAULT_PAUSE_AT");
        const char* pauseFifo = std::getenv("RX_FAULT_PAUSE_FIFO");
        s.pauseAt = pauseAt && pauseFifo && *pauseFifo ? pauseAt : "";
        s.pauseFifo = pauseFifo ? pauseFifo : "";
        state = s.stopAt || s.fullAt || !s.trace.empty() || !s.pauseAt.empty() ? kOn : kOff;
        s.state.store(state, std::memory_order_release);
    }
    return state == kOn;
}

// The counts of the trace's last whole line ("kind TAB steps TAB writes
// ..."); zero for an empty trace.
void LastCounts(int fd, unsigned long long& steps, unsigned long long& writes) {
    steps = writes = 0;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size <= 0) return;
    // A line is a name or a path: the last 64 KB hold the last line whole.
    const off_t from = st.st_size > 65536 ? st.st_size - 65536 : 0;
    std::string tail(static_cast<size_t>(st.st_size - from), '\0');
    const ssize_t n = ::pread(fd, tail.data(), tail.size(), from);
    if (n <= 0) return;
    tail.resize(static_cast<size_t>(n));
    // The last line that ends with a line break (a line cut short by a
    // process killed as it wrote is passed over).
    size_t end = tail.rfind('\n');
    if (end == std::string::npos) return;
    const size_t start = end == 0 ? 0 : tail.rfind('\n', end - 1);
    const size_t first = start == std::string::npos || end == 0 ? 0 : start + 1;
    const std::string line = tail.substr(first, end - first);
    const size_t a = line.find('\t');
    const size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos) return;
    steps = std::strtoull(line.c_str() + a + 1, nullptr, 10);
    writes = std::strtoull(line.c_str() + b + 1, nullptr, 10);
}

std::string Clean(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return out;
}

// Counts one step or write, under the switch's lock: with a trace its line
// is numbered from the trace's last line and appended; the new counts are
// returned. The disk-full mark of a write is decided by the caller before
// the line is written (`full`).
void Count(Switch& s, bool step, std::string_view name, unsigned long long& steps, unsigned long long& writes,
           bool& full) {
    if (!s.trace.empty() && s.fd < 0 && !s.traceFailed) {
        s.fd = ::open(s.trace.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        s.traceFailed = s.fd < 0;
    }
    if (s.fd < 0) {
        steps = s.steps += step ? 1 : 0;
        writes = s.writes += step ? 0 : 1;
        full = !step && s.fullAt && writes >= s.fullAt;
        return;
    }
    while (::flock(s.fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    LastCounts(s.fd, steps, writes);
    if (step) ++steps;
    else ++writes;
    full = !step && s.fullAt && writes >= s.fullAt;
    std::string line = std::string(step ? "step" : "write") + "\t" + std::to_string(steps) + "\t" +
                       std::to_string(writes) + "\t" + std::to_string(::getpid()) + "\t" + Clean(name) +
                       (full ? "\tfull\n" : "\n");
    for (size_t done = 0; done < line.size();) {
        ssize_t n = ::write(s.fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::flock(s.fd, LOCK_UN);
}

// Waits at the switch's pause when `name` (a step's name, or a write's
// path) reaches it: until a writer has opened the FIFO and closed it again.
void PauseAt(Switch& s, std::string_view name, bool step) {
    {
        std::lock_guard<std::mutex> lock(s.mu);
        if (s.pauseAt.empty() || s.paused) return;
        const std::string_view at = s.pauseAt;
        const bool reached = step ? name == at : name.find(at) != std::string_view::npos;
        if (!reached) return;
        s.paused = true;
    }
    int fd;
    do {
        fd = ::open(s.pauseFifo.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return;
    char buf[64];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0 || (n < 0 && errno != EINTR)) break;
    }
    ::close(fd);
    // Once in a run: the processes it starts afterwards find no FIFO.
    ::unlink(s.pauseFifo.c_str());
}

}  // namespace

namespace rx {

void FaultStep(std::string_view name) {
    if (!On()) return;
    Switch& s = TheSwitch();
    unsigned long long steps = 0, writes = 0;
    bool full = false;
    {
        std::lock_guard<std::mutex> lock(s.mu);
        Count(s, true, name, steps, writes, full);
    }
    if (s.stopAt && steps == s.stopAt) {
        // Killed: nothing of the process runs on, no destructor, no flush.
        ::raise(SIGKILL);
        ::_exit(137);
    }
    PauseAt(s, name, true);
}

bool FaultWrite(std::string_view path) {
    if (!On()) return false;
    Switch& s = TheSwitch();
    PauseAt(s, path, false);
    unsigned long long steps = 0, writes = 0;
    bool full = false;
    {
        std::lock_guard<std::mutex> lock(s.mu);
        Count(s, false, path, steps, writes, full);
    }
    if (full || s.full.load(std::memory_order_relaxed)) {
        s.full.store(true, std::memory_order_relaxed);
        errno = ENOSPC;
        return true;
    }
    return false;
}

bool FaultDiskFull() {
    if (!On()) return false;
    if (!TheSwitch().full.load(std::memory_order_relaxed)) return false;
    errno = ENOSPC;
    return true;
}

bool FaultSwitchOn() { return On(); }

void FaultSwitchReload() {
    Switch& s = TheSwitch();
    std::lock_guard<std::mutex> lock(s.mu);
    if (s.fd >= 0) ::close(s.fd);
    s.fd = -1;
    s.traceFailed = false;
    s.steps = s.writes = 0;
    s.paused = false;
    s.full.store(false, std::memory_order_relaxed);
    s.state.store(kUnread, std::memory_order_release);
}

}  // namespace rx
