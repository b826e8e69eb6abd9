/*
 * Tests named and unnamed mutexes across handles, threads and processes. Probe starts a helper
 * program, waits for it and returns its exit code, where 0 means that the helper saw what its
 * command expects. The tests check who may own or release a mutex, how long a name lives, and
 * which last error is set, including 0 after a fresh create.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "rx/ipc.h"
#include "rxtest.h"

namespace {

const char16_t kName[] = u"Global\\ZTBDPRTNTFYRCVRUVARISPH2OWN";

// Runs the probe program as a second process; its exit code.
int Probe(const char* command, const char* name = "Global\\ZTBDPRTNTFYRCVRUVARISPH2OWN", int* out = nullptr) {
    std::string probe = std::string(RX_BIN_DIR) + "/ipc_probe";
    pid_t pid = fork();
    if (pid == 0) {
        // The probe's standard output becomes the caller's pipe, through which it signals that it
        // has started waiting.
        if (out) dup2(*out, 1);
        execl(probe.c_str(), probe.c_str(), command, name, static_cast<char*>(nullptr));
        // Reached only when execl fails; 127 is none of the probe's own codes, and neither is the
        // 100 returned below for a probe that did not exit normally.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

}  // namespace

TEST(NamedMutex, SecondOpenSaysAlreadyExistsAndPrefixesNameTheSameMutex) {
    rxtest::TempRoot root;
    HANDLE a = CreateMutexW(nullptr, TRUE, kName);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetLastError(), 0u);
    HANDLE b = CreateMutexW(nullptr, TRUE, u"ZTBDPRTNTFYRCVRUVARISPH2OWN");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    HANDLE other = CreateMutexW(nullptr, FALSE, u"ztbdprtntfyrcvruvarisph2own");  // names keep their case
    EXPECT_EQ(GetLastError(), 0u);
    CloseHandle(other);

    // Another process sees the name as taken and cannot own it.
    EXPECT_EQ(Probe("mutex-busy"), 0);
    EXPECT_TRUE(ReleaseMutex(a));
    EXPECT_TRUE(CloseHandle(a));
    EXPECT_TRUE(CloseHandle(b));

    // Every handle closed: the next creator is the first again, in any process.
    EXPECT_EQ(Probe("mutex-new"), 0);  // exits owning it: the lock goes with the process
    HANDLE c = CreateMutexW(nullptr, TRUE, kName);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(WaitForSingleObject(c, 0), WAIT_OBJECT_0);  // recursive for the owner
    EXPECT_TRUE(ReleaseMutex(c));
    // Two releases are needed, one for the ownership taken at creation and one for the wait. The
    // third finds no owner and fails.
    EXPECT_TRUE(ReleaseMutex(c));
    EXPECT_FALSE(ReleaseMutex(c));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    CloseHandle(c);
}

TEST(NamedMutex, OwnershipPassesBetweenThreadsAndProcesses) {
    rxtest::TempRoot root;
    HANDLE m = CreateMutexW(nullptr, TRUE, kName);
    ASSERT_NE(m, nullptr);
    // The start values match no expected result, so a step that the thread never reached fails its
    // check.
    std::atomic<DWORD> firstWait{0xFFFF};
    std::atomic<DWORD> waited{0xFFFF};
    std::atomic<BOOL> foreignRelease{TRUE};
    std::atomic<bool> timedOut{false};
    std::thread t([&] {
        // This thread does not own the mutex, so the release must fail and change nothing; the 20
        // ms wait that follows would otherwise succeed.
        foreignRelease = ReleaseMutex(m);
        firstWait = WaitForSingleObject(m, 20);
        timedOut = true;
        if (firstWait != WAIT_TIMEOUT) return;
        waited = WaitForSingleObject(m, 5000);
        ReleaseMutex(m);
    });
    // Released only once the thread has seen it owned (however slowly the
    // thread starts on a loaded machine).
    while (!timedOut)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Lets the thread get into its second wait, so that the release hands the mutex to a waiter.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(ReleaseMutex(m));
    t.join();
    EXPECT_FALSE(foreignRelease);
    EXPECT_EQ(firstWait.load(), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(waited.load(), WAIT_OBJECT_0);

    // A child waits while we own it and gets it once we release.
    ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::atomic<int> child{-1};
    // Probe blocks until the child exits, so it runs on its own thread. The main thread owns the
    // mutex and must be the one to release it.
    std::thread runner([&] { child = Probe("mutex-wait", "Global\\ZTBDPRTNTFYRCVRUVARISPH2OWN", &fds[1]); });
    char ch = 0;
    // Blocks until the child has made its first try and written its byte; releasing earlier could
    // let that try succeed, and the probe would then exit with 2.
    ASSERT_EQ(read(fds[0], &ch, 1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(ReleaseMutex(m));
    runner.join();
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(child.load(), 0);
    CloseHandle(m);
}

TEST(NamedMutex, UnnamedMutexesAndBadHandles) {
    rxtest::TempRoot root;
    HANDLE a = CreateMutexW(nullptr, FALSE, nullptr);
    HANDLE b = CreateMutexW(nullptr, FALSE, nullptr);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);  // a different mutex
    EXPECT_TRUE(ReleaseMutex(a));
    EXPECT_TRUE(ReleaseMutex(b));
    CloseHandle(a);
    CloseHandle(b);
    // A closed handle must fail at once instead of reaching the old mutex.
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(ReleaseMutex(nullptr));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    std::u16string tooLong(300, u'x');
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, reinterpret_cast<LPCWSTR>(tooLong.c_str())), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

TEST(NamedMutex, OpenFindsOnlyANameSomeoneHasOpen) {
    rxtest::TempRoot root;
    EXPECT_EQ(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"QuilletClass"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    HANDLE created = CreateMutexW(nullptr, FALSE, u"QuilletClass");
    ASSERT_NE(created, nullptr);
    HANDLE opened = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"QuilletClass");
    ASSERT_NE(opened, nullptr);
    // Owned through one handle and released through the other, by the same thread.
    EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(created));  // one mutex behind both handles
    CloseHandle(opened);
    CloseHandle(created);
    // The name lasts as long as some handle to it is open; with both closed, opening fails again.
    EXPECT_EQ(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"QuilletClass"), nullptr);
}
