// A command told to stop ends by its own ending, on a thread of its own; a
// second signal while that ending runs ends the process as the signal does.
#include "rx/stopsignals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

int g_told = -1;  // the child's pipe to the test: the ending ran, with its signal

void EndAt(int sig) {
    const unsigned char n = static_cast<unsigned char>(sig);
    (void)!::write(g_told, &n, 1);
    ::_exit(128 + sig);
}

void EndSlowly(int sig) {
    const unsigned char n = static_cast<unsigned char>(sig);
    (void)!::write(g_told, &n, 1);
    std::this_thread::sleep_for(std::chrono::seconds(30));
    ::_exit(128 + sig);
}

// A child watching the signals with `ending`; `ready` is read once it does.
pid_t Child(void (*ending)(int), int told[2], int ready[2]) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        g_told = told[1];
        rx::WatchStopSignals(ending);
        (void)!::write(ready[1], "r", 1);
        for (;;) ::pause();
    }
    char r = 0;
    EXPECT_EQ(::read(ready[0], &r, 1), 1);
    return pid;
}

TEST(StopSignals, EachEndsByTheCommandsOwnEndingAndASecondByTheSignal) {
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(rx::StopSignalName(sig));
        int told[2], ready[2];
        ASSERT_EQ(::pipe(told), 0);
        ASSERT_EQ(::pipe(ready), 0);
        // One signal: the ending runs and gives the exit code.
        pid_t pid = Child(EndAt, told, ready);
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, sig), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
        unsigned char n = 0;
        ASSERT_EQ(::read(told[0], &n, 1), 1);
        EXPECT_EQ(n, sig);
        // A second signal while the ending runs: the signal's own end.
        pid = Child(EndSlowly, told, ready);
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, sig), 0);
        ASSERT_EQ(::read(told[0], &n, 1), 1);
        ASSERT_EQ(::kill(pid, sig), 0);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), sig);
        for (int fd : {told[0], told[1], ready[0], ready[1]}) ::close(fd);
    }
    EXPECT_STREQ(rx::StopSignalName(SIGHUP), "a signal");
}

}  // namespace
