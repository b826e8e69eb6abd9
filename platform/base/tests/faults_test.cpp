// The fault switch: steps that end a process as if killed, writes that meet
// a full disk from the Nth on, and the trace whose numbers run on across the
// processes of one run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "rx/faults.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rxtest.h"

namespace {

// The switch of this test process, set from the variables given (the
// others unset) and taken away again at the end.
class FaultSwitch {
public:
    FaultSwitch(const std::string& stopAt, const std::string& fullAt, const std::string& trace) {
        Set("RX_FAULT_STOP_AT", stopAt);
        Set("RX_FAULT_DISK_FULL_AT", fullAt);
        Set("RX_FAULT_TRACE", trace);
        rx::FaultSwitchReload();
    }
    ~FaultSwitch() {
        for (const char* v : {"RX_FAULT_STOP_AT", "RX_FAULT_DISK_FULL_AT", "RX_FAULT_TRACE"}) unsetenv(v);
        rx::FaultSwitchReload();
    }

private:
    static void Set(const char* name, const std::string& value) {
        if (value.empty()) unsetenv(name);
        else setenv(name, value.c_str(), 1);
    }
};

struct TraceLine {
    std::string kind, steps, writes, pid, name, mark;
};

std::vector<TraceLine> ReadTrace(const std::string& path) {
    std::vector<TraceLine> lines;
    std::istringstream in(rxtest::ReadFile(path));
    for (std::string text; std::getline(in, text);) {
        std::vector<std::string> f;
        std::istringstream fields(text);
        for (std::string part; std::getline(fields, part, '\t');) f.push_back(part);
        f.resize(6);
        lines.push_back({f[0], f[1], f[2], f[3], f[4], f[5]});
    }
    return lines;
}

// A new file written through the file calls; the error of the write that
// failed, or 0.
DWORD WriteNew(const std::u16string& name, const std::string& text, HANDLE* keep = nullptr) {
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    DWORD n = 0;
    const DWORD rc = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) ? 0 : GetLastError();
    if (keep) *keep = h;
    else CloseHandle(h);
    return rc;
}

// Runs fn in a child process; its wait status.
int InChild(const std::function<void()>& fn) {
    const pid_t pid = fork();
    if (pid == 0) {
        fn();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

}  // namespace

TEST(FaultSwitch, OffItCountsNothingAndFailsNothing) {
    rxtest::TempRoot root;
    rx::TempDirectory();
    FaultSwitch none("", "", "");
    EXPECT_FALSE(rx::FaultSwitchOn());
    rx::FaultStep("anything");
    EXPECT_FALSE(rx::FaultWrite("/some/file"));
    EXPECT_FALSE(rx::FaultDiskFull());
    EXPECT_EQ(WriteNew(u"C:\\WINDOWS\\Temp\\a.txt", "a"), 0u);
}

TEST(FaultSwitch, TheTraceNumbersStepsAndWritesAcrossTheProcessesOfARun) {
    rxtest::TempRoot root;
    rx::TempDirectory();
    const std::string trace = root.path() + "/trace.txt";
    FaultSwitch on("", "", trace);
    rx::FaultStep("first");
    ASSERT_EQ(WriteNew(u"C:\\WINDOWS\\Temp\\one.txt", "one"), 0u);
    // A second write on the same handle is the same file: not counted again.
    HANDLE h = nullptr;
    ASSERT_EQ(WriteNew(u"C:\\WINDOWS\\Temp\\two.txt", "two", &h), 0u);
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(h, "more", 4, &n, nullptr));
    CloseHandle(h);
    EXPECT_TRUE(CopyFileW(u"C:\\WINDOWS\\Temp\\one.txt", u"C:\\WINDOWS\\Temp\\three.txt", FALSE));
    // A child of the run counts on from the trace.
    const int status = InChild([] {
        rx::FaultSwitchReload();
        rx::FaultStep("in the child");
        rx::FaultWrite("/child/file");
    });
    ASSERT_TRUE(WIFEXITED(status));
    rx::FaultStep("last");

    const std::vector<TraceLine> lines = ReadTrace(trace);
    ASSERT_EQ(lines.size(), 7u) << rxtest::ReadFile(trace);
    const std::vector<std::vector<std::string>> want = {
        {"step", "1", "0", "first"},          {"write", "1", "1", root.path() + "/temp/one.txt"},
        {"write", "1", "2", root.path() + "/temp/two.txt"}, {"write", "1", "3", root.path() + "/temp/three.txt"},
        {"step", "2", "3", "in the child"},   {"write", "2", "4", "/child/file"},
        {"step", "3", "4", "last"}};
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].kind, want[i][0]);
        EXPECT_EQ(lines[i].steps, want[i][1]);
        EXPECT_EQ(lines[i].writes, want[i][2]);
        EXPECT_EQ(lines[i].name, want[i][3]);
    }
    EXPECT_EQ(lines[0].pid, std::to_string(getpid()));
    EXPECT_NE(lines[4].pid, lines[0].pid);
}

TEST(FaultSwitch, TheNthWriteAndEveryLaterOneMeetAFullDisk) {
    rxtest::TempRoot root;
    rx::TempDirectory();
    const std::string trace = root.path() + "/trace.txt";
    FaultSwitch full("", "3", trace);
    HANDLE early = nullptr;
    ASSERT_EQ(WriteNew(u"C:\\WINDOWS\\Temp\\w1.txt", "1", &early), 0u);
    ASSERT_EQ(WriteNew(u"C:\\WINDOWS\\Temp\\w2.txt", "2"), 0u);
    EXPECT_FALSE(rx::FaultDiskFull());
    EXPECT_EQ(WriteNew(u"C:\\WINDOWS\\Temp\\w3.txt", "3"), static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_TRUE(rx::FaultDiskFull());
    // Every later write fails too: a copy, a new file, and more bytes for a
    // file that was written before the disk filled up.
    EXPECT_FALSE(CopyFileW(u"C:\\WINDOWS\\Temp\\w2.txt", u"C:\\WINDOWS\\Temp\\w4.txt", FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(WriteNew(u"C:\\WINDOWS\\Temp\\w5.txt", "5"), static_cast<DWORD>(ERROR_DISK_FULL));
    DWORD n = 0;
    EXPECT_FALSE(WriteFile(early, "more", 4, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    CloseHandle(early);
    EXPECT_EQ(rxtest::ReadFile(root.path() + "/temp/w1.txt"), "1");
    EXPECT_EQ(rxtest::ReadFile(root.path() + "/temp/w3.txt"), "");
    // A process the run starts later finds the disk full as well.
    const int status = InChild([] {
        rx::FaultSwitchReload();
        _exit(WriteNew(u"C:\\WINDOWS\\Temp\\w6.txt", "6") == ERROR_DISK_FULL ? 0 : 1);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::vector<TraceLine> lines = ReadTrace(trace);
    ASSERT_EQ(lines.size(), 6u) << rxtest::ReadFile(trace);
    EXPECT_EQ(lines[1].mark, "");
    EXPECT_EQ(lines[2].mark, "full");
    EXPECT_EQ(lines[5].mark, "full");
}

TEST(FaultSwitch, TheNthStepEndsTheProcessAsIfKilled) {
    rxtest::TempRoot root;
    rx::TempDirectory();
    const std::string trace = root.path() + "/trace.txt";
    const std::string after = root.path() + "/after.txt";
    for (int stop : {1, 2, 3}) {
        SCOPED_TRACE(stop);
        std::remove(trace.c_str());
        FaultSwitch at(std::to_string(stop), "", trace);
        const int status = InChild([&] {
            rx::FaultSwitchReload();
            for (const char* step : {"one", "two", "three"}) rx::FaultStep(step);
            std::ofstream(after) << "ran on";
        });
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        const std::vector<TraceLine> lines = ReadTrace(trace);
        ASSERT_EQ(lines.size(), static_cast<size_t>(stop));
        EXPECT_EQ(lines.back().steps, std::to_string(stop));
    }
    EXPECT_FALSE(std::ifstream(after).good());
    // Without a trace each process counts its own steps.
    FaultSwitch alone("2", "", "");
    const int status = InChild([] {
        rx::FaultSwitchReload();
        rx::FaultStep("one");
        _exit(7);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

// The pause: the first step of the name (and the first write to a path
// holding the text) waits until a writer of the FIFO has come and gone; the
// writer's open returns only once the process waits there; the FIFO goes
// with the pause, so that the same point met again does not wait.
TEST(FaultSwitch, ThePauseHoldsTheRunUntilTheFifosWriterLetsItGo) {
    rxtest::TempRoot root;
    const std::string fifo = root.path() + "/pause";
    struct Case {
        const char* at;
        std::function<void()> reach;
    } const cases[] = {
        {"install.driver-copied", [] { rx::FaultStep("install.driver-copied"); }},
        {".SPL", [] { (void)rx::FaultWrite("/r/spooler/spool/00007.SPL"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        setenv("RX_FAULT_PAUSE_AT", c.at, 1);
        setenv("RX_FAULT_PAUSE_FIFO", fifo.c_str(), 1);
        rx::FaultSwitchReload();
        // Another step and another write go by.
        rx::FaultStep("install.started");
        EXPECT_FALSE(rx::FaultWrite("/r/registry.db"));
        std::atomic<bool> passed{false};
        std::thread run([&] {
            c.reach();
            passed = true;
        });
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // returns once the run waits
        ASSERT_GE(fd, 0);
        EXPECT_FALSE(passed.load());
        ::close(fd);
        run.join();
        EXPECT_TRUE(passed.load());
        EXPECT_FALSE(std::filesystem::exists(fifo));
        c.reach();  // met again: no wait
        unsetenv("RX_FAULT_PAUSE_AT");
        unsetenv("RX_FAULT_PAUSE_FIFO");
        rx::FaultSwitchReload();
    }
}
