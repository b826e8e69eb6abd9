// The print command's first use as a person meets it when things go wrong,
// and the driver it installs: the media's, installed as the media's
// installation installs it (the NT 4.0 printer's companions named by its
// driver's INI file, as an NT 4.0 installation names them); a run killed
// between the printer's default lists and the stamp that says they are
// there, or stopped there by a full disk; what a killed run left in the
// driver folders, the staging folder of an installation killed while it
// refreshed the driver among them; the printer's language that cannot be
// stored; a state root whose disk is full at the set-up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commandrun.h"
#include "faulttrace.h"
#include "printedpages.h"
#include "rx/winbase.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "need.h"

namespace fs = std::filesystem;

namespace {

using e2e::ShellQuote;

struct Ran {
    int status = -1;
    std::string out;
};

// rxprint in the state root, with the fault switch's variables, its input
// from `input`; a run that does not end in five minutes is stopped (status
// 124), so that a run that would spin for ever fails the test.
Ran Rxprint(const std::string& root, const std::vector<std::string>& args, const std::vector<std::string>& vars = {},
            const std::string& input = "") {
    rxtest::WriteFile(root + ".in", input);
    std::string cmd = "env RX_ROOT=" + ShellQuote(root);
    for (const std::string& v : vars) cmd += " " + ShellQuote(v);
    cmd += " timeout -s KILL 300 " + ShellQuote(std::string(RX_BIN_DIR) + "/rxprint");
    for (const std::string& a : args) cmd += " " + ShellQuote(a);
    const e2e::CommandResult r = e2e::RunShell(cmd + " < " + ShellQuote(root + ".in"));
    return Ran{r.status, r.output};
}

bool Contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

using e2e::ReadTrace;
using e2e::Traced;

// The watermarks of the printer's list as its document sheet shows them
// (the entries of combo box 502 on the watermark page).
std::vector<std::string> Watermarks(const std::string& root, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args{"--sheet-terminal"};
    args.insert(args.end(), more.begin(), more.end());
    const Ran r = Rxprint(root, args, {}, "tab 3\nshow\ncancel\n");
    EXPECT_EQ(r.status, 0) << r.out;
    static const std::regex combo(R"(combo 502 "[^"]*" \((\d+) of (\d+)\) \{([^}]*)\})");
    std::smatch m;
    std::vector<std::string> entries;
    if (!std::regex_search(r.out, m, combo)) {
        ADD_FAILURE() << "no watermark list shown:\n" << r.out;
        return entries;
    }
    std::string list = m[3].str();
    for (size_t at = 0; at <= list.size();) {
        const size_t bar = list.find('|', at);
        std::string e = list.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
        e.erase(std::remove(e.begin(), e.end(), '*'), e.end());
        while (!e.empty() && e.back() == ' ') e.pop_back();
        while (!e.empty() && e.front() == ' ') e.erase(0, 1);
        entries.push_back(e);
        if (bar == std::string::npos) break;
        at = bar + 1;
    }
    return entries;
}

// A tmpfs of the given size, mounted for the life of the object; `ok` is
// false (and a test skips) where mounting is not allowed.
class SmallDisk {
public:
    SmallDisk(const std::string& dir, const std::string& size) : dir_(dir) {
        fs::create_directories(dir_);
        ok = ::mount("rxtest", dir_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
        if (!ok) why = std::strerror(errno);
    }
    ~SmallDisk() {
        if (ok) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    bool ok = false;
    std::string why;

private:
    std::string dir_;
};

// Every file below a folder (none when it is not there).
std::vector<std::string> FilesBelow(const std::string& dir) {
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path().string());
    return files;
}

// rxprint started in the state root, not waited for: its output to `out`.
pid_t StartRxprint(const std::string& root, const std::vector<std::string>& args, const std::vector<std::string>& vars,
                   const std::string& out) {
    std::string cmd = "exec env RX_ROOT=" + ShellQuote(root);
    for (const std::string& v : vars) cmd += " " + ShellQuote(v);
    cmd += " " + ShellQuote(std::string(RX_BIN_DIR) + "/rxprint");
    for (const std::string& a : args) cmd += " " + ShellQuote(a);
    cmd += " >" + ShellQuote(out) + " 2>&1 </dev/null";
    const char* argv[] = {"/bin/sh", "-c", cmd.c_str(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
    return pid;
}

// Waits until `ready` holds or the process ends (false then, its wait
// status in status); a process that does neither in five minutes fails.
template <class Ready>
bool WaitUntil(pid_t pid, int& status, Ready ready) {
    for (int tries = 0; tries < 30000; ++tries) {
        if (ready()) return true;
        if (::waitpid(pid, &status, WNOHANG) == pid) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "process " << pid << " neither got there nor ended";
    return false;
}

int Reap(pid_t pid) {
    int status = -1;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

// The first use stores the printer's default lists (watermarks, forms, font
// substitutions) and then the stamp that says they are there, as one: a run
// killed between the two, or stopped there by a full disk, leaves the lists
// to the next run, which stores them whole; the run stopped by the full
// disk says what it could not store. On the 2000/XP and the NT 4.0 printer.
TEST(RxPrintFirstUse, TheDefaultListsAreStoredWholeBeforeTheirStamp) {
    rxtest::TempRoot outer;
    for (const std::vector<std::string>& system : {std::vector<std::string>{}, std::vector<std::string>{"--nt4"}}) {
        SCOPED_TRACE(system.empty() ? "2000/XP" : "NT 4.0");
        const std::string base = outer.path() + "/clean" + std::to_string(system.size());
        std::vector<std::string> print = system;
        print.insert(print.end(), {"--output", base + "/out.prn"});
        // A clean first use, traced: where the lists are written.
        const std::string trace = base + ".trace";
        const Ran clean = Rxprint(base, print, {"RX_FAULT_TRACE=" + trace});
        ASSERT_EQ(clean.status, 0) << clean.out;
        const std::vector<std::string> whole = Watermarks(base, system);
        ASSERT_GT(whole.size(), 1u);
        const std::vector<Traced> lines = ReadTrace(trace);
        const auto at = std::find_if(lines.begin(), lines.end(), [](const Traced& t) {
            return t.kind == "step" && t.what == "driver-version.lists-written";
        });
        ASSERT_NE(at, lines.end()) << rxtest::ReadFile(trace);

        // Killed between the lists and the stamp.
        const std::string killed = outer.path() + "/killed" + std::to_string(system.size());
        const Ran stop = Rxprint(killed, print, {"RX_FAULT_STOP_AT=" + std::to_string(at->steps)});
        EXPECT_NE(stop.status, 0) << stop.out;
        EXPECT_FALSE(Contains(stop.out, "written to")) << stop.out;
        EXPECT_EQ(Watermarks(killed, system), whole);

        // The disk full at the lists' first write: said, and stored by the
        // next run.
        const std::string full = outer.path() + "/full" + std::to_string(system.size());
        const Ran stopped = Rxprint(full, print, {"RX_FAULT_DISK_FULL_AT=" + std::to_string(at->writes + 1)});
        EXPECT_EQ(stopped.status, 1) << stopped.out;
        EXPECT_TRUE(Contains(stopped.out, "The default lists of this printer (per-page lists, form files, watermarks "
                                          "and font substitutions) could not be stored: There is not enough space on "
                                          "the disk"))
            << stopped.out;
        const Ran next = Rxprint(full, print);
        EXPECT_EQ(next.status, 0) << next.out;
        EXPECT_FALSE(Contains(next.out, "could not be stored")) << next.out;
        EXPECT_EQ(Watermarks(full, system), whole);
    }
}

// The libraries the loader mapped in a run that wrote its record to
// `prefix`.PID (LD_DEBUG=files).
std::string LoadedLibraries(const std::string& prefix) {
    std::string all;
    const fs::path dir = fs::path(prefix).parent_path();
    const std::string stem = fs::path(prefix).filename().string() + ".";
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(stem, 0) == 0) all += rxtest::ReadFile(e.path().string());
    return all;
}

// The digest library that holds the driver's files against their
// installation is loaded only when a file is read: by the first use, which
// notes the installed files, not by a plain print after it, which reads
// none; and a file written over in place is still found by the next print.
TEST(RxPrintFirstUse, APlainPrintLoadsNoDigestLibrary) {
    rxtest::TempRoot root;
    const std::string out = root.path() + "/out.prn";
    const std::string first = root.path() + ".first", plain = root.path() + ".plain";
    const Ran setUp = Rxprint(root.path(), {"--output", out}, {"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + first});
    ASSERT_EQ(setUp.status, 0) << setUp.out;
    const std::string firstLoaded = LoadedLibraries(first);
    ASSERT_TRUE(Contains(firstLoaded, "rxprint")) << "the loader wrote no record of the first run";
    EXPECT_TRUE(Contains(firstLoaded, "libcrypto")) << "the first use noted the driver's files without its digests";

    const Ran print = Rxprint(root.path(), {"--output", out}, {"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + plain});
    ASSERT_EQ(print.status, 0) << print.out;
    EXPECT_TRUE(Contains(print.out, "written to " + out)) << print.out;
    const std::string plainLoaded = LoadedLibraries(plain);
    ASSERT_TRUE(Contains(plainLoaded, "rxprint")) << "the loader wrote no record of the plain print";
    EXPECT_FALSE(Contains(plainLoaded, "libcrypto")) << "a plain print loaded the digest library";

    // A driver file written over in place, its size and times put back:
    // the next print reads it, with the digest library, finds it changed and
    // makes the driver whole again before it prints.
    const std::string data = root.path() + "/drivers/w32x86/3/RUVA6T2.DLL";
    ASSERT_TRUE(fs::exists(data));
    struct stat before {};
    ASSERT_EQ(::stat(data.c_str(), &before), 0);
    const std::string whole = rxtest::ReadFile(data);
    ASSERT_GT(whole.size(), 4096u);
    std::string bytes = whole;
    bytes[bytes.size() / 2] ^= 0x5a;
    rxtest::WriteFile(data, bytes);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, data.c_str(), times, 0), 0);
    const Ran changed = Rxprint(root.path(), {"--output", out});
    EXPECT_EQ(changed.status, 0) << changed.out;
    EXPECT_TRUE(Contains(changed.out, "written to " + out)) << changed.out;
    EXPECT_TRUE(rxtest::ReadFile(data) == whole) << "the file written over was not found";
    EXPECT_FALSE(Contains(changed.out, "cannot be checked")) << changed.out;
}

// What a killed run left in the driver folders goes with the next run: the
// temporary copies of an earlier version's set-up and an installation
// killed after its file copy. Another run's files, still being written,
// stay.
TEST(RxPrintFirstUse, WhatAKilledRunLeftInTheDriverFoldersGoesWithTheNextRun) {
    rxtest::TempRoot root;
    const std::string out = root.path() + "/out.prn";
    const std::string trace = root.path() + ".trace";
    // Killed once the driver's files were copied, before it was added.
    {
        rxtest::TempRoot probe;
        ASSERT_EQ(Rxprint(probe.path(), {"--output", probe.path() + "/out.prn"}, {"RX_FAULT_TRACE=" + trace}).status, 0);
    }
    const std::vector<Traced> lines = ReadTrace(trace);
    const auto copied = std::find_if(lines.begin(), lines.end(),
                                     [](const Traced& t) { return t.kind == "step" && t.what == "driver.files-copied"; });
    ASSERT_NE(copied, lines.end()) << rxtest::ReadFile(trace);
    const Ran killed = Rxprint(root.path(), {"--output", out}, {"RX_FAULT_STOP_AT=" + std::to_string(copied->steps)});
    EXPECT_NE(killed.status, 0) << killed.out;

    // An earlier version's temporary copy, of a run that ended and of one
    // that still runs (this test).
    const std::string folder = root.path() + "/drivers/w32x86/3";
    fs::create_directories(folder);
    pid_t ended = fork();
    if (ended == 0) _exit(0);
    ASSERT_GT(ended, 0);
    waitpid(ended, nullptr, 0);
    const std::string left = folder + "/.RUVA6U2.DLL.new-" + std::to_string(ended) + "-12345";
    const std::string live = folder + "/.RUVA6U2.DLL.new-" + std::to_string(getpid()) + "-67890";
    rxtest::WriteFile(left, std::string(4096, 'l'));
    rxtest::WriteFile(live, std::string(4096, 'w'));

    const Ran next = Rxprint(root.path(), {"--output", out});
    EXPECT_EQ(next.status, 0) << next.out;
    EXPECT_TRUE(Contains(next.out, "written to " + out)) << next.out;
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(live)) << "another run's file went";
    fs::remove(live);
    for (const std::string& f : FilesBelow(root.path() + "/drivers"))
        EXPECT_EQ(fs::path(f).filename().string()[0] == '.', false) << f << " was left";
}

// An installation killed while it refreshes the installed driver leaves
// its staging folder ("__QuilletTemp_<n>", beside the installed driver's
// folder named after its hardware id); the next run removes it and every
// other one no live installation holds (one in a version folder too), says
// so in one line, installs and prints. One a live installation holds (here
// the test holds it, as an installation holds its own) stays until it is
// let go; the installed driver's folder stays.
TEST(RxPrintFirstUse, StagingFoldersOfKilledInstallationsGoWithTheNextRunAndAreSaid) {
    RX_NEED_INTERPRETER();
    rxtest::TempRoot root;
    const std::string out = root.path() + "/out.prn";
    const std::string trace = root.path() + "/fault.trace";
    const std::string drivers = root.path() + "/drivers/w32x86";
    ASSERT_EQ(Rxprint(root.path(), {"--output", out}).status, 0);
    const auto folders = [](const std::string& dir) {
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_directory()) names.push_back(it->path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto staging = [](const std::vector<std::string>& names) {
        std::vector<std::string> temp;
        for (const std::string& n : names)
            if (n.rfind("__QuilletTemp_", 0) == 0) temp.push_back(n);
        return temp;
    };
    const std::vector<std::string> installed = folders(drivers);
    ASSERT_TRUE(staging(installed).empty()) << ::testing::PrintToString(installed);
    // The installed driver changed: the next run installs it again through a
    // staging folder, and is killed once the files are copied there.
    const auto change = [&] { std::ofstream(drivers + "/3/RUVA5G2.DLL", std::ios::app) << "changed"; };
    change();
    ASSERT_EQ(Rxprint(root.path(), {"--output", out}, {"RX_FAULT_TRACE=" + trace}).status, 0);
    const std::vector<Traced> lines = ReadTrace(trace);
    const auto copied = std::find_if(lines.begin(), lines.end(),
                                     [](const Traced& t) { return t.kind == "step" && t.what == "driver.files-copied"; });
    ASSERT_NE(copied, lines.end()) << rxtest::ReadFile(trace);
    change();
    const Ran killed = Rxprint(root.path(), {"--output", out}, {"RX_FAULT_STOP_AT=" + std::to_string(copied->steps)});
    EXPECT_NE(killed.status, 0) << killed.out;
    const std::vector<std::string> left = staging(folders(drivers));
    ASSERT_EQ(left.size(), 1u) << ::testing::PrintToString(folders(drivers));

    // One left in a version folder, and one a live installation holds.
    fs::create_directories(drivers + "/3/__QuilletTemp_0042/RXPCL");
    rxtest::WriteFile(drivers + "/3/__QuilletTemp_0042/RXPCL/RUVA6G2.DLL", "left");
    std::string held = drivers + "/__QuilletTemp_9999";
    for (int n = 9998; fs::exists(held); --n) held = drivers + "/__QuilletTemp_" + std::to_string(n);
    ASSERT_TRUE(fs::create_directory(held));
    rxtest::WriteFile(held + "/RUVA6G2.DLL", "being copied");
    const int hold = ::open(held.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(hold, 0);
    ASSERT_EQ(::flock(hold, LOCK_EX), 0);

    const Ran next = Rxprint(root.path(), {"--output", out});
    ::close(hold);
    EXPECT_EQ(next.status, 0) << next.out;
    std::vector<std::string> said;
    std::istringstream in(next.out);
    for (std::string line; std::getline(in, line);)
        if (Contains(line, "staging folder")) said.push_back(line);
    ASSERT_EQ(said.size(), 1u) << next.out;
    EXPECT_EQ(said[0].rfind("rxprint: removed the staging folders ", 0), 0u) << said[0];
    EXPECT_TRUE(Contains(said[0], "\\w32x86\\" + left[0] + ",")) << said[0];
    EXPECT_TRUE(Contains(said[0], "\\w32x86\\3\\__QuilletTemp_0042")) << said[0];
    EXPECT_FALSE(Contains(said[0], fs::path(held).filename().string())) << said[0];
    EXPECT_TRUE(Contains(next.out, "installed the driver")) << next.out;
    EXPECT_TRUE(Contains(next.out, "written to " + out)) << next.out;
    EXPECT_FALSE(fs::exists(drivers + "/" + left[0]));
    EXPECT_FALSE(fs::exists(drivers + "/3/__QuilletTemp_0042"));
    EXPECT_TRUE(fs::exists(held + "/RUVA6G2.DLL")) << "a live installation's staging folder went";
    const std::vector<std::string> after = folders(drivers);
    for (const std::string& n : installed)
        EXPECT_NE(std::find(after.begin(), after.end(), n), after.end()) << n << " went";
    const rxtest::PrintedJob printed = rxtest::PrintJob(out);
    EXPECT_TRUE(printed.accepted) << printed.report;
    EXPECT_EQ(printed.pages.size(), 2u) << printed.report;

    // Let go, the folder is one a killed installation left: the next run
    // removes it.
    const Ran last = Rxprint(root.path(), {"--output", out});
    EXPECT_EQ(last.status, 0) << last.out;
    const std::string heldName = fs::path(held).filename().string();
    EXPECT_TRUE(Contains(last.out, "rxprint: removed the staging folder C:\\") &&
                Contains(last.out, "\\" + heldName + ", which an installation cut short left"))
        << last.out;
    EXPECT_FALSE(fs::exists(held));
    EXPECT_TRUE(staging(folders(drivers)).empty()) << ::testing::PrintToString(folders(drivers));
    ::unlink((root.path() + ".in").c_str());
}

// Two runs at once, the first installing the changed driver again: held at
// the point where the driver's files are in its staging folder, it holds
// that folder (another process cannot lock it); the second run, started
// then, passes it by and waits for the first, and both print. The staging
// folder goes with the first run's end.
TEST(RxPrintFirstUse, AStagingFolderInUseStaysWhileAnotherRunLooksForLeftovers) {
    rxtest::TempRoot root;
    const std::string drivers = root.path() + "/drivers/w32x86";
    ASSERT_EQ(Rxprint(root.path(), {"--output", root.path() + "/out.prn"}).status, 0);
    std::ofstream(drivers + "/3/RUVA5G2.DLL", std::ios::app) << "changed";
    const std::string fifo = root.path() + "/pause.fifo", outA = root.path() + "/a.said", outB = root.path() + "/b.said";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    int held = -1, statusA = -1, statusB = -1;
    pid_t a = -1, b = -1;
    // Whatever stops the test, neither run is left behind.
    struct Ends {
        int& held;
        pid_t& a;
        pid_t& b;
        int& statusA;
        int& statusB;
        ~Ends() {
            if (held >= 0) ::close(held);
            if (a > 0 && statusA == -1) ::kill(a, SIGKILL), Reap(a);
            if (b > 0 && statusB == -1) ::kill(b, SIGKILL), Reap(b);
        }
    } ends{held, a, b, statusA, statusB};
    a = StartRxprint(root.path(), {"--output", root.path() + "/a.prn"},
                     {"RX_FAULT_PAUSE_AT=driver.files-copied", "RX_FAULT_PAUSE_FIFO=" + fifo}, outA);
    ASSERT_GT(a, 0);
    const bool reached = WaitUntil(a, statusA, [&] {
        held = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return held >= 0;
    });
    ASSERT_TRUE(reached) << rxtest::ReadFile(outA);
    std::vector<std::string> staging;
    for (const auto& e : fs::directory_iterator(drivers))
        if (e.path().filename().string().rfind("__QuilletTemp_", 0) == 0) staging.push_back(e.path().string());
    ASSERT_EQ(staging.size(), 1u);
    {
        const int probe = ::open(staging[0].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(probe, 0);
        EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0) << "the installation does not hold its staging folder";
        ::close(probe);
    }
    // The second run looks for leftovers first, then waits for the first
    // run's installation (its lock request shows in /proc/locks).
    b = StartRxprint(root.path(), {"--output", root.path() + "/b.prn"}, {}, outB);
    ASSERT_GT(b, 0);
    const std::string waiting = " -> FLOCK ";
    const bool blocked = WaitUntil(b, statusB, [&] {
        std::istringstream locks(rxtest::ReadFile("/proc/locks"));
        for (std::string line; std::getline(locks, line);)
            if (Contains(line, waiting) && Contains(line, " " + std::to_string(b) + " ")) return true;
        return false;
    });
    EXPECT_TRUE(fs::exists(staging[0])) << "the second run removed a staging folder in use";
    ::close(held);
    held = -1;
    if (statusA == -1) statusA = Reap(a);
    if (statusB == -1) statusB = Reap(b);
    const std::string saidA = rxtest::ReadFile(outA), saidB = rxtest::ReadFile(outB);
    EXPECT_TRUE(blocked) << saidB;
    EXPECT_TRUE(WIFEXITED(statusA) && WEXITSTATUS(statusA) == 0) << saidA;
    EXPECT_TRUE(WIFEXITED(statusB) && WEXITSTATUS(statusB) == 0) << saidB;
    EXPECT_TRUE(Contains(saidA, "installed the driver") && Contains(saidA, "written to")) << saidA;
    EXPECT_TRUE(Contains(saidB, "written to")) << saidB;
    EXPECT_FALSE(Contains(saidA + saidB, "staging folder")) << saidA << saidB;
    EXPECT_FALSE(fs::exists(staging[0]));
    ::unlink((root.path() + ".in").c_str());
}

// The printer's language is stored with the printer for the job: when it
// cannot be stored (the disk full at that write), the run ends and says
// so, rather than waiting for a language that never comes.
TEST(RxPrintFirstUse, ALanguageThatCannotBeStoredEndsTheRunWithTheReason) {
    rxtest::TempRoot root;
    const std::string out = root.path() + "/out.prn";
    ASSERT_EQ(Rxprint(root.path(), {"--output", out}).status, 0);
    const std::string probe = root.path() + ".probe", trace = root.path() + ".trace";
    ASSERT_EQ(e2e::RunShell("cp -a " + ShellQuote(root.path()) + " " + ShellQuote(probe)).status, 0);
    ASSERT_EQ(Rxprint(probe, {"--output", out, "--pdl", "pclxl"}, {"RX_FAULT_TRACE=" + trace}).status, 0);
    fs::remove_all(probe);
    // The printer's stored settings (its data, in the registry) with the
    // new language: the last write of the registry before the job's.
    int n = 0;
    for (const Traced& t : ReadTrace(trace)) {
        if (t.kind != "write") continue;
        if (Contains(t.what, "spooler")) break;
        if (Contains(t.what, "registry.db")) n = t.writes;
    }
    ASSERT_GT(n, 0) << rxtest::ReadFile(trace);
    const Ran full = Rxprint(root.path(), {"--output", out, "--pdl", "pclxl"}, {"RX_FAULT_DISK_FULL_AT=" + std::to_string(n)});
    EXPECT_EQ(full.status, 1) << full.out;
    EXPECT_TRUE(Contains(full.out, "rxprint: cannot set the printer's language to PCL XL: its settings cannot be "
                                   "stored: There is not enough space on the disk. (error 112)"))
        << full.out;
    const Ran again = Rxprint(root.path(), {"--output", out, "--pdl", "pclxl"});
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_TRUE(Contains(again.out, "PCL XL class")) << again.out;
}

// A state root on a disk too small for the driver: the first use fails and
// names the full disk, leaves no half-installed driver, and works once
// there is room.
TEST(RxPrintFirstUse, AFullDiskAtTheSetUpIsNamedAsSuch) {
    rxtest::TempRoot outer;
    const std::string mnt = outer.path() + "/small";
    SmallDisk disk(mnt, "24m");
    if (!disk.ok)
        RX_CANNOT_RUN() << "cannot mount a small tmpfs here (" << disk.why
                     << "); the full-disk cases run where the tests run as root, as in CI";
    const std::string root = mnt + "/root", out = outer.path() + "/out.prn";
    const Ran r = Rxprint(root, {"--output", out});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Contains(r.out, "rxprint: set-up failed: ")) << r.out;
    EXPECT_TRUE(Contains(r.out, "There is not enough space on the disk") || Contains(r.out, " is full (")) << r.out;
    EXPECT_FALSE(Contains(r.out, "(error 1013)")) << r.out;
    EXPECT_FALSE(Contains(r.out, "(error 29)")) << r.out;
    // Nothing of the driver stays in its folder.
    for (const std::string& f : FilesBelow(root + "/drivers/w32x86/3")) ADD_FAILURE() << f << " was left";
}

// The NT 4.0 printer (--nt4) runs the media's NT 4.0 driver, installed as
// an NT 4.0 installation installs it: its renderers' output goes through
// the companions its INI file names; beside it, the 2000/XP printer runs
// the 2000/XP driver of the same name.
TEST(RxPrintFirstUse, TheNt4PrinterGetsItsCompanionsAsAnNt4InstallationDoes) {
    rxtest::TempRoot root;
    const std::string out = root.path() + "/nt4.prn";
    for (const char* pdl : {"pclxl", "pcl5e"}) {
        const Ran r = Rxprint(root.path(), {"--nt4", "--pdl", pdl, "--output", out});
        ASSERT_EQ(r.status, 0) << r.out;
    }
    const Ran xp = Rxprint(root.path(), {"--output", root.path() + "/xp.prn"});
    ASSERT_EQ(xp.status, 0) << xp.out;
    const std::string ini = rxtest::ReadFile(root.path() + "/drivers/w32x86/2/RUVA6G1.INI");
    EXPECT_TRUE(Contains(ini, "[UMPD Module]\r\nRUVA5G1.DLL=RUVA5F1.DLL\r\nRUVAXG1.DLL=RUVAXF1.DLL\r\n")) << ini;

    // As an NT 4.0 system sees the printer: its driver and companions.
    ASSERT_TRUE(RxSetProcessOsProfile(u"nt4", 6));
    std::u16string name = u"RX PCL 5e Printer NT4";
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
    DWORD need = 0;
    GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &need);
    std::vector<uint64_t> buf(need / 8 + 1);
    ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 2, reinterpret_cast<LPBYTE>(buf.data()), need, &need));
    const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(buf.data());
    EXPECT_EQ(rx::ToUtf8(info->pName), "RXA PCL Driver");
    EXPECT_EQ(info->cVersion, 2u);
    for (const auto& [renderer, companion] :
         {std::pair{u"RUVA5G1.DLL", "RUVA5F1.DLL"}, std::pair{u"RUVAXG1.DLL", "RUVAXF1.DLL"}}) {
        WCHAR found[64] = {};
        EXPECT_TRUE(RxGetDriverCompanion(h, renderer, found, 64)) << GetLastError();
        EXPECT_EQ(rx::ToUtf8(found), companion);
    }
    ClosePrinter(h);
    RxSetProcessOsProfile(nullptr, 0);
}
