/*
 * Turns the first SIGTERM or SIGINT into a call of onStop on an ordinary thread, because a signal
 * handler may call very little: it writes the signal number to a pipe, where a detached thread
 * waits.
 */
#include "rx/stopsignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace {

int g_stopPipe[2] = {-1, -1};
std::atomic<int> g_signals{0};  // lock-free: safe in the handler
static_assert(std::atomic<int>::is_always_lock_free);

void OnStopSignal(int sig) {
    // The count covers both signals: SIGINT after SIGTERM takes the default action and ends the
    // process.
    if (g_signals.fetch_add(1) > 0) {
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    const int saved = errno;
    const unsigned char n = static_cast<unsigned char>(sig);
    (void)!::write(g_stopPipe[1], &n, 1);
    errno = saved;
}

}  // namespace

void rx::WatchStopSignals(void (*onStop)(int signal)) {
    if (::pipe2(g_stopPipe, O_CLOEXEC) != 0) return;
    std::thread([onStop] {
        unsigned char n = 0;
        while (::read(g_stopPipe[0], &n, 1) != 1) {
            if (errno != EINTR) return;
        }
        onStop(n);
    }).detach();
    // Installed last, so the handler never runs without its pipe.
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

const char* rx::StopSignalName(int signal) {
    return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal";
}
