// Processes, threads, the command line and the current directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "rx/paths.h"
#include "rx/process.h"
#include "rx/wstr.h"
#include "rxtest.h"

namespace fs = std::filesystem;

namespace {

// Starts a command line and waits for it; its exit code.
DWORD RunAndWait(std::u16string line, const WCHAR* dir = nullptr) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, dir, &si, &pi));
    EXPECT_EQ(RxWaitKernelObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    DWORD code = 1234;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

}  // namespace

TEST(Process, ChildGetsItsCommandLineFolderAndExitCode) {
    rxtest::TempRoot root;
    fs::create_directories(root.path() + "/drive_d/work dir");
    // The child sees its exact Windows command line and the folder asked for.
    EXPECT_EQ(RunAndWait(u"/bin/sh -c \"echo \\\"$RX_CMDLINE\\\" > cmd.txt; pwd > pwd.txt; exit 7\"",
                         u"D:\\work dir"),
              7u);
    EXPECT_EQ(rxtest::ReadFile(root.path() + "/drive_d/work dir/cmd.txt"),
              "/bin/sh -c \"echo \\\"$RX_CMDLINE\\\" > cmd.txt; pwd > pwd.txt; exit 7\"\n");
    EXPECT_EQ(rxtest::ReadFile(root.path() + "/drive_d/work dir/pwd.txt"),
              fs::canonical(root.path() + "/drive_d/work dir").string() + "\n");
    // A program that is not there, and a folder that is not there.
    std::u16string missing = u"D:\\nothing.exe /x";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    EXPECT_FALSE(CreateProcessW(nullptr, missing.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    std::u16string sh = u"/bin/sh -c true";
    EXPECT_FALSE(CreateProcessW(nullptr, sh.data(), nullptr, nullptr, FALSE, 0, nullptr, u"D:\\none", &si, &pi));
}

TEST(Process, CurrentDirectoryInWindowsForm) {
    rxtest::TempRoot root;
    fs::create_directories(root.path() + "/drive_d/a/b");
    ASSERT_TRUE(SetCurrentDirectoryW(u"D:\\a"));
    WCHAR buf[260];
    ASSERT_GT(GetCurrentDirectoryW(260, buf), 0u);
    EXPECT_EQ(rx::ToUtf8(buf), "D:\\a");
    ASSERT_TRUE(SetCurrentDirectoryW(u"b"));
    GetCurrentDirectoryW(260, buf);
    EXPECT_EQ(rx::ToUtf8(buf), "D:\\a\\b");
    rxtest::WriteFile(root.path() + "/drive_d/a/b/here.txt", "x");
    EXPECT_TRUE(PathFileExistsW(u"here.txt"));
    EXPECT_TRUE(PathFileExistsW(u"D:\\a\\b\\HERE.TXT"));
    EXPECT_FALSE(PathFileExistsW(u"gone.txt"));
    ASSERT_TRUE(SetCurrentDirectoryW(u"\\"));
    GetCurrentDirectoryW(260, buf);
    EXPECT_EQ(rx::ToUtf8(buf), "D:\\");
    EXPECT_FALSE(SetCurrentDirectoryW(u"D:\\missing"));
    EXPECT_EQ(GetCurrentDirectoryW(2, buf), 4u);  // the size needed
    ASSERT_TRUE(SetCurrentDirectoryW(rx::FromUtf8(fs::temp_directory_path().string()).c_str()));
}

TEST(Process, ThreadsStartSuspendedAndGiveTheirExitCode) {
    DWORD id = 0;
    static std::atomic<int> ran{0};
    ran = 0;
    HANDLE t = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
        ++ran;
        return static_cast<DWORD>(reinterpret_cast<uintptr_t>(p));
    }, reinterpret_cast<LPVOID>(uintptr_t{42}), CREATE_SUSPENDED, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(RxWaitKernelObject(t, 50), WAIT_TIMEOUT);
    EXPECT_EQ(ran.load(), 0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(ResumeThread(t), 1u);
    EXPECT_EQ(RxWaitKernelObject(t, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 42u);
    CloseHandle(t);
}

TEST(Process, CommandLineOfATest) {
    RxSetCommandLineW(u"\"D:\\a b\\Setup.exe\" /x");
    EXPECT_EQ(rx::ToUtf8(GetCommandLineW()), "\"D:\\a b\\Setup.exe\" /x");
    EXPECT_STREQ(GetCommandLineA(), "\"D:\\a b\\Setup.exe\" /x");
    RxSetProgramPathW(u"D:\\a b\\Setup.exe");
    WCHAR path[260];
    EXPECT_EQ(GetModuleFileNameW(nullptr, path, 260), 16u);
    EXPECT_EQ(rx::ToUtf8(path), "D:\\a b\\Setup.exe");
    RxSetProgramPathW(nullptr);
    RxSetCommandLineW(nullptr);
    EXPECT_NE(std::u16string(GetCommandLineW()).find(u"base_tests"), std::u16string::npos);
}

TEST(Process, HangingChildIsTerminatedWithTheGivenExitCode) {
    rxtest::TempRoot root;
    std::u16string line = u"/bin/sleep 30";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    EXPECT_EQ(RxWaitKernelObject(pi.hProcess, 50), WAIT_TIMEOUT);
    EXPECT_TRUE(TerminateProcess(pi.hProcess, 99));
    EXPECT_EQ(RxWaitKernelObject(pi.hProcess, 0), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 99u);
    EXPECT_TRUE(TerminateProcess(pi.hProcess, 5));  // ended already: the code stays
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 99u);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_FALSE(TerminateProcess(nullptr, 1));
}

TEST(Process, ArgumentsSplitByTheWindowsRules) {
    struct Case {
        const char16_t* line;
        std::vector<std::u16string> args;  // after the program name
    };
    const Case cases[] = {
        {u"p /n \"Office Printer\" /k", {u"/n", u"Office Printer", u"/k"}},
        {u"p   /n\tplain  ", {u"/n", u"plain"}},
        {u"p /n \"a\\\"b\" /k", {u"/n", u"a\"b", u"/k"}},        // \" is a quote
        {u"p /n \"a\\\\\" /k", {u"/n", u"a\\", u"/k"}},          // \\" ends the quote after one backslash
        {u"p /n a\\b\\c", {u"/n", u"a\\b\\c"}},                  // backslashes before no quote stay
        {u"p /n \"say \"\"hi\"\"\"", {u"/n", u"say \"hi\""}},   // "" inside quotes
        {u"p /n \"\" /k", {u"/n", u"", u"/k"}},
    };
    for (const Case& c : cases) {
        auto args = rx::SplitCommandLine(c.line);
        ASSERT_FALSE(args.empty());
        EXPECT_EQ(args[0], u"p");
        EXPECT_EQ(std::vector<std::u16string>(args.begin() + 1, args.end()), c.args);
    }
}

// A process killed and not yet waited for by its parent (a zombie: only its
// exit status is left) runs no more: its mark is not alive from the moment
// it died, so that what it held (the spooler service it stopped, its
// temporary files) is not taken for a running process's.
TEST(Process, AKilledProcessNotYetWaitedForIsNotAlive) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string m = rx::ProcessMark();
        if (write(ready[1], m.data(), m.size()) < 0) _exit(2);
        for (;;) pause();
    }
    close(ready[1]);
    char buf[64] = {};
    const ssize_t n = read(ready[0], buf, sizeof buf - 1);
    close(ready[0]);
    ASSERT_GT(n, 0);
    const std::string mark(buf, static_cast<size_t>(n));
    EXPECT_TRUE(rx::ProcessMarkAlive(mark));
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    // Dead once /proc says so; not waited for.
    for (int i = 0; i < 200; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        std::getline(stat, text);
        const size_t close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z') break;
        usleep(5000);
    }
    EXPECT_FALSE(rx::ProcessMarkAlive(mark)) << mark;
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_FALSE(rx::ProcessMarkAlive(mark)) << mark;
}

// A process mark names its process while it runs, and no other process
// after it ended; the temporary files an ended process left beside their
// targets go, those of a running one and every other file stay.
TEST(Process, TheTemporaryFilesOfAnEndedProcessGo) {
    rxtest::TempRoot root;
    const std::string mine = rx::ProcessMark();
    EXPECT_TRUE(rx::ProcessMarkAlive(mine));
    EXPECT_EQ(rx::OwnedTempPrefix(), ".rxtmp-" + mine + "-");
    std::string ended;
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string m = rx::ProcessMark();
        _exit(m.empty() || m == mine ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const std::string& m : {std::to_string(pid) + ".1", std::string("12.x"), std::string("nomark"), std::string("")})
        EXPECT_FALSE(rx::ProcessMarkAlive(m)) << m;
    const std::string dir = root.path() + "/folder";
    std::filesystem::create_directories(dir);
    const std::vector<std::string> kept = {rx::OwnedTempPrefix() + "copy-a", "RUVA6G2.DLL", ".rxtmp-unmarked"};
    const std::vector<std::string> gone = {".rxtmp-" + std::to_string(pid) + ".99-copy-b", ".rxtmp-1.2-x"};
    for (const auto& n : kept) rxtest::WriteFile(dir + "/" + n, "k");
    for (const auto& n : gone) rxtest::WriteFile(dir + "/" + n, "g");
    EXPECT_EQ(rx::RemoveAbandonedTemporaries(dir), 2);
    for (const auto& n : kept) EXPECT_TRUE(std::filesystem::exists(dir + "/" + n)) << n;
    for (const auto& n : gone) EXPECT_FALSE(std::filesystem::exists(dir + "/" + n)) << n;
    EXPECT_EQ(rx::RemoveAbandonedTemporaries(root.path() + "/none"), 0);
}

// A run told to stop removes its own temporary files from every folder it
// cleared for them (two here), and nothing else: not another process's
// files, not its other files, not a folder it never wrote into.
TEST(Process, AStoppedRunRemovesItsOwnTemporaryFiles) {
    rxtest::TempRoot root;
    const std::string a = root.path() + "/temp", b = root.path() + "/My Documents \u6771", other = root.path() + "/other";
    for (const std::string& d : {a, b, other}) std::filesystem::create_directories(d);
    ASSERT_EQ(rx::RemoveAbandonedTemporaries(a), 0);
    ASSERT_EQ(rx::RemoveAbandonedTemporaries(b), 0);
    const std::string own = rx::OwnedTempPrefix();
    const std::vector<std::string> gone = {a + "/" + own + "qsf1.TMP", a + "/" + own + "1-" + own + "qsf1.TMP",
                                           b + "/" + own + "ppp3F.TMP"};
    // The test runner's parent runs: its mark stands for a running process.
    const std::string running = ".rxtmp-" + std::to_string(::getppid()) + ".1-";
    const std::vector<std::string> kept = {a + "/qsf2.TMP", a + "/" + running + "qsf9.TMP", b + "/Kept.qsf",
                                           other + "/" + own + "never-cleared"};
    for (const auto& f : gone) rxtest::WriteFile(f, "g");
    for (const auto& f : kept) rxtest::WriteFile(f, "k");
    EXPECT_EQ(rx::RemoveOwnTemporaries(), 3);
    for (const auto& f : gone) EXPECT_FALSE(std::filesystem::exists(f)) << f;
    for (const auto& f : kept) EXPECT_TRUE(std::filesystem::exists(f)) << f;
    EXPECT_EQ(rx::RemoveOwnTemporaries(), 0);
}
