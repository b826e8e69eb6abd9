// Commands stopped half way, and what the next run meets:
// - a print killed as its job takes the output's place (the spooler's rename
//   into the file beside the output, and that file's rename into the
//   output), then the same print again: nothing of the killed run is left,
//   and the root is the one a single clean print leaves;
// - a print told to stop (SIGTERM, SIGINT) in the middle of its job (held
//   there by the fault switch's pause, while it spools and while the spooler
//   delivers): it says that it stopped, exits with 128 + the signal, ends its
//   job and removes its files, and the earlier output stays;
// - a person's document sheet told to stop (SIGTERM, SIGINT) at its prompt
//   and in its OK: it says what of the sheet is kept, and a store's change
//   under way is finished whole;
// - a person's document sheet open while other doors print in the other
//   language or uninstall its printer: they do not wait on the sheet, and
//   its OK says that the printer went, not that it kept anything;
// - Setup killed as it puts its table of windows in place: the next Setup
//   clears it, and leaves no table of its own;
// - an install through rxinstall (by another person, on another port) made
//   while an uninstall runs, between its printers and its driver: the
//   uninstall names the printer that keeps the driver and the command that
//   removes it, and that command leaves nothing of the driver.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "programtyped.h"
#include "walksupport.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace walk;

// The files at the top of a root and in its spool folder that a job to
// "job.prn" may leave: its file beside the output and the spooler's files.
std::vector<std::string> JobLeftovers(const std::string& root) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root, ec)) {
        const std::string name = e.path().filename().string();
        if (name.find("job.prn") != std::string::npos && name != "job.prn") found.push_back(name);
    }
    for (const auto& e : fs::directory_iterator(root + "/spooler/spool", ec)) found.push_back("spool/" + e.path().filename().string());
    return found;
}

std::string Joined(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& x : v) s += (s.empty() ? "" : ", ") + x;
    return s.empty() ? "(nothing)" : s;
}

// A command started in a root with the fault switch's pause at `pauseAt`,
// held there through a FIFO: Reached() opens the FIFO to write, which
// returns once the command waits at the pause (false when it ended before
// reaching it); Release() lets it go on; Wait() reaps it.
class Paused {
public:
    Paused(const std::string& root, const std::string& fifo, const std::string& pauseAt, const Run& run) : fifo_(fifo) {
        ::unlink(fifo.c_str());
        if (::mkfifo(fifo.c_str(), 0600) != 0) return;
        out_ = fifo + ".out";
        std::string cmd = "cd " + Quote(run.folder.empty() ? root : run.folder) + " && exec env RX_ROOT=" + Quote(root) +
                          " RX_FAULT_PAUSE_AT=" + Quote(pauseAt) + " RX_FAULT_PAUSE_FIFO=" + Quote(fifo);
        for (const std::string& v : run.vars) cmd += " " + Quote(v);
        cmd += " " + Quote(run.program);
        for (const std::string& a : run.args) cmd += " " + Quote(a);
        // What a person types lies beside the FIFO.
        std::string input = "/dev/null";
        if (!run.typed.empty()) {
            input = fifo + ".typed";
            rxtest::WriteFile(input, run.typed);
        }
        cmd += " >" + Quote(out_) + " 2>&1 <" + Quote(input);
        const char* argv[] = {"/bin/sh", "-c", cmd.c_str(), nullptr};
        if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    }
    ~Paused() {
        Release();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
        ::unlink(fifo_.c_str());
    }
    // Waits until the command holds the FIFO open at its pause (it has no
    // reader before) or has ended.
    bool Reached() {
        while (pid_ > 0 && fd_ < 0) {
            fd_ = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd_ >= 0) return true;
            if (errno != ENXIO) return false;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                status_ = status;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return fd_ >= 0;
    }
    void Release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    pid_t pid() const { return pid_; }
    // The command's end: its wait status.
    int Wait() {
        if (pid_ > 0) {
            while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
            }
            pid_ = -1;
        }
        return status_;
    }
    std::string Said() const { return out_.empty() ? std::string() : rxtest::ReadFile(out_); }

private:
    std::string fifo_, out_;
    pid_t pid_ = -1;
    int fd_ = -1;
    int status_ = -1;
};

// A command in a root whose input the test types as it goes (a sheet held
// open while another door runs): Shows() waits for a text of its output.
class Typing {
public:
    Typing(const std::string& root, const std::string& outFile, const Run& run) : out_(outFile) {
        // A command that ended before it was typed to is told by its end,
        // not by this process's end on the broken pipe.
        ::signal(SIGPIPE, SIG_IGN);
        ::unlink(out_.c_str());  // what an earlier command said there is not this one's
        int in[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return;
        std::string cmd = "cd " + Quote(run.folder.empty() ? root : run.folder) + " && exec env RX_ROOT=" + Quote(root);
        for (const std::string& v : run.vars) cmd += " " + Quote(v);
        cmd += " " + Quote(run.program);
        for (const std::string& a : run.args) cmd += " " + Quote(a);
        cmd += " >" + Quote(out_) + " 2>&1";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        const char* argv[] = {"/bin/sh", "-c", cmd.c_str(), nullptr};
        if (posix_spawn(&pid_, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        in_ = in[1];
    }
    ~Typing() {
        if (in_ >= 0) ::close(in_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            End();
        }
    }
    // Waits up to a minute for `text` in what the command said; false when
    // it ended or did not say it.
    bool Shows(const std::string& text) {
        for (int i = 0; i < 6000 && pid_ > 0; ++i) {
            if (Said().find(text) != std::string::npos) return true;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                status_ = status;
                return Said().find(text) != std::string::npos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void Type(const std::string& line) { (void)!::write(in_, line.data(), line.size()); }
    pid_t pid() const { return pid_; }
    // Ends the input and reaps the command: its wait status.
    int End() {
        if (in_ >= 0) ::close(in_);
        in_ = -1;
        if (pid_ > 0) {
            while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
            }
            pid_ = -1;
        }
        return status_;
    }
    // What it said so far (nothing before its output file is made).
    std::string Said() const {
        std::ifstream in(out_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string out_;
    pid_t pid_ = -1;
    int in_ = -1;
    int status_ = -1;
};

Run Print(std::vector<std::string> args) { return {RXPRINT_PATH, std::move(args), {}, {}, {}}; }

// The watermark's check box as --list-settings shows it ("on", "off").
std::string WatermarkUse(const std::string& listing) {
    const size_t at = listing.find("\n  501 Watermark_Use ");
    if (at == std::string::npos) return "(not listed)";
    const size_t eq = listing.find(" = ", at), end = listing.find("  [", at);
    return eq == std::string::npos || end == std::string::npos || eq > end ? "(not listed)"
                                                                        : listing.substr(eq + 3, end - eq - 3);
}

std::string Injector(const std::vector<std::string>& options) {
    std::string w = Quote(RX_SYSCALLFAULT_PATH);
    for (const std::string& o : options) w += " " + Quote(o);
    return w + " --";
}

std::vector<std::string> AsanQuiet() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {"ASAN_OPTIONS=" + std::string(asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0"};
}

// A root where rxprint's own printer has printed once to job.prn (the
// earlier output).
std::string PrintedRoot() {
    return Prepared("stopped_printed_xp", [](const std::string& root) {
        WriteProfile(root, false);
        const RunEnd first = RunIn(root, {}, Print({"--output", "job.prn"}));
        ASSERT_EQ(first.code, 0) << first.out;
    });
}

// The nth call of a trace "n TAB write TAB pid TAB program TAB call TAB
// path" whose call is `call` and whose path's file name begins with
// `prefix`; 0 when there is none.
long CallOf(const std::string& trace, const std::string& call, const std::string& prefix) {
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string part; std::getline(fields, part, '\t');) f.push_back(part);
        if (f.size() < 6 || f[4] != call) continue;
        if (fs::path(f[5]).filename().string().rfind(prefix, 0) == 0) return std::atol(f[0].c_str());
    }
    return 0;
}

// A print killed as the spooler renames the delivered job into the file
// beside the output, and as that file is renamed into the output's place:
// the same print again removes what the killed one left (its process is
// gone), and the root equals a single clean print's.
TEST(StoppedPrint, KilledAtARenameThenPrintedAgainLeavesNothingBeside) {
    const std::string base = PrintedRoot();
    ASSERT_FALSE(base.empty());
    rxtest::TempRoot scratch;
    const std::string root = scratch.path() + "/root", cache = scratch.path() + "/digests.json";
    const walk::Run print = Print({"--pdl", "pclxl", "--output", "job.prn"});
    // The clean print, traced: its renames, and the root it leaves.
    CopyRoot(base, root);
    const std::string trace = scratch.path() + "/clean.trace";
    const rxinstalltest::Outcome clean = rxinstalltest::Shell(
        "cd " + Quote(root) + " && env RX_ROOT=" + Quote(root) + " " + AsanQuiet()[0] + " " +
        Injector({"--trace", trace}) + " " + Quote(RXPRINT_PATH) + " --pdl pclxl --output job.prn");
    ASSERT_EQ(clean.code, 0) << clean.out;
    const std::string want = Snapshot(root, cache);
    const std::string calls = rxtest::ReadFile(trace);
    struct Case {
        const char* what;
        long call;
        const char* left;  // the start of the name the killed run leaves
    } const cases[] = {
        {"the spooler's rename into the file beside the output", CallOf(calls, "rename", "..job.prn.rxprint-"),
         "..job.prn.rxprint-"},
        {"the rename into the output's place", CallOf(calls, "rename", ".job.prn.rxprint-"), ".job.prn.rxprint-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GT(c.call, 0) << calls;
        CopyRoot(base, root);
        const rxinstalltest::Outcome killed = rxinstalltest::Shell(
            "cd " + Quote(root) + " && env RX_ROOT=" + Quote(root) + " " + AsanQuiet()[0] + " " +
            Injector({"--kill-at", std::to_string(c.call)}) + " " + Quote(RXPRINT_PATH) + " --pdl pclxl --output job.prn");
        EXPECT_NE(killed.code, 0) << killed.out;
        const std::vector<std::string> left = JobLeftovers(root);
        ASSERT_TRUE(std::any_of(left.begin(), left.end(), [&](const std::string& f) { return f.rfind(c.left, 0) == 0; }))
            << "the kill left " << Joined(left);
        const RunEnd again = RunIn(root, {}, print);
        EXPECT_EQ(again.code, 0) << again.out;
        EXPECT_NE(again.out.find("left by a run that was stopped"), std::string::npos) << again.out;
        EXPECT_EQ(JobLeftovers(root), std::vector<std::string>{}) << Joined(JobLeftovers(root));
        const std::string got = Snapshot(root, cache);
        EXPECT_TRUE(got == want) << Difference(want, got);
    }
}

// A file beside the output of a process that still runs is not touched.
TEST(StoppedPrint, TheFileOfARunThatStillRunsStays) {
    const std::string base = PrintedRoot();
    ASSERT_FALSE(base.empty());
    rxtest::TempRoot scratch;
    const std::string root = scratch.path() + "/root";
    CopyRoot(base, root);
    // This test's own process runs.
    const std::string alive = root + "/.job.prn.rxprint-" + std::to_string(::getpid());
    rxtest::WriteFile(alive, "a job under way");
    const RunEnd again = RunIn(root, {}, Print({"--output", "job.prn"}));
    EXPECT_EQ(again.code, 0) << again.out;
    EXPECT_EQ(rxtest::ReadFile(alive), "a job under way");
}

// SIGTERM and SIGINT to a print held in its job: while it spools (the
// first write to its spool file) and while the spooler delivers it (the
// write into the file beside the output); and to one held before its job,
// in its set-up (its first write to the registry). The print says that it stopped,
// exits with 128 + the signal, leaves no file of its job and no job waiting,
// and the earlier output as it was; the next print prints.
TEST(StoppedPrint, SigtermAndSigintEndThePrintCleanly) {
    const std::string base = PrintedRoot();
    ASSERT_FALSE(base.empty());
    rxtest::TempRoot scratch;
    const std::string root = scratch.path() + "/root", cache = scratch.path() + "/digests.json";
    // The earlier output, by its content and its inode (a job that took its
    // place would bring another).
    auto inode = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_ino) : -1LL;
    };
    CopyRoot(base, root);
    const std::string before = Snapshot(root, cache);
    struct Case {
        int sig;
        const char* name;
        const char* at;
    } const cases[] = {
        {SIGTERM, "SIGTERM", ".SPL"},
        {SIGINT, "SIGINT", ".SPL"},
        {SIGTERM, "SIGTERM", ".job.prn.rxprint-"},
        {SIGINT, "SIGINT", ".job.prn.rxprint-"},
        // Before the job: the set-up's first write to the registry.
        {SIGTERM, "SIGTERM", "/registry.db"},
        {SIGINT, "SIGINT", "/registry.db"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at the write to " + c.at);
        CopyRoot(base, root);
        const std::string earlier = rxtest::ReadFile(root + "/job.prn");
        const long long earlierInode = inode(root + "/job.prn");
        ASSERT_FALSE(earlier.empty());
        Paused run(root, scratch.path() + "/pause", c.at, Print({"--output", "job.prn"}));
        ASSERT_GT(run.pid(), 0);
        ASSERT_TRUE(run.Reached()) << "the print ended before its pause:\n" << run.Said();
        ASSERT_EQ(::kill(run.pid(), c.sig), 0);
        const int status = run.Wait();
        run.Release();
        const std::string said = run.Said();
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n" << said;
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.sig) << said;
        EXPECT_NE(said.find(std::string("rxprint: stopped by ") + c.name + ": the job was not printed, " + root +
                            "/job.prn is left as it was"),
                  std::string::npos)
            << said;
        EXPECT_EQ(rxtest::ReadFile(root + "/job.prn"), earlier);
        EXPECT_EQ(inode(root + "/job.prn"), earlierInode);
        EXPECT_EQ(JobLeftovers(root), std::vector<std::string>{}) << Joined(JobLeftovers(root));
        // No job waits (the snapshot lists the jobs not finished), and no
        // file of the job is left anywhere in the root.
        const std::string after = Snapshot(root, cache);
        EXPECT_EQ(after.find("spooler jobs "), std::string::npos) << Difference(before, after);
        const std::string d = Difference(before, after);
        EXPECT_EQ(d.find("+ file "), std::string::npos) << d;
        const RunEnd next = RunIn(root, {}, Print({"--output", "job.prn"}));
        EXPECT_EQ(next.code, 0) << next.out;
        EXPECT_EQ(next.out.find("left by a run that was stopped"), std::string::npos) << next.out;
        EXPECT_NE(inode(root + "/job.prn"), earlierInode);
    }
}

// SIGTERM and SIGINT to a person's document sheet: while it waits for the
// person (the change made, OK not pressed) and while its OK stores the
// printing preferences (held at the spooler's store). The run says that
// the sheet closed and what of it is kept, exits with 128 + the signal and
// leaves no file; a store's change under way is finished whole first. The
// command it names lists the preferences: as before at the prompt, with
// the change in the OK; the sheet again keeps the change.
TEST(StoppedSheet, SigtermAndSigintCloseTheSheetAndSayWhatIsKept) {
    const std::string base = PrintedRoot();
    ASSERT_FALSE(base.empty());
    rxtest::TempRoot scratch;
    const std::string root = scratch.path() + "/root", cache = scratch.path() + "/digests.json";
    CopyRoot(base, root);
    const std::string before = Snapshot(root, cache);
    walk::Run sheet = Print({"--sheet-terminal", "--set", "501=on"});
    const struct {
        int sig;
        const char* name;
        bool inOk;
    } cases[] = {{SIGTERM, "SIGTERM", false}, {SIGINT, "SIGINT", false}, {SIGTERM, "SIGTERM", true},
                 {SIGINT, "SIGINT", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.inOk ? " in the OK's store" : " at the prompt"));
        CopyRoot(base, root);
        int status = -1;
        std::string said;
        if (c.inOk) {
            walk::Run ok = sheet;
            ok.typed = "ok\n";
            Paused run(root, scratch.path() + "/pause", "spooler/spooler.db", ok);
            ASSERT_GT(run.pid(), 0);
            ASSERT_TRUE(run.Reached()) << "the sheet ended before its pause:\n" << run.Said();
            ASSERT_EQ(::kill(run.pid(), c.sig), 0);
            run.Release();
            status = run.Wait();
            said = run.Said();
        } else {
            Typing run(root, scratch.path() + "/sheet.out", sheet);
            ASSERT_TRUE(run.Shows("\n> ")) << run.Said();
            ASSERT_EQ(::kill(run.pid(), c.sig), 0);
            status = run.End();
            said = run.Said();
        }
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n" << said;
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.sig) << said;
        EXPECT_NE(said.find(std::string("rxprint: stopped by ") + c.name +
                            ": the sheet was closed without OK: the printing preferences stay as they were when it "
                            "opened (what Apply took is kept only when the sheet is closed), the settings library "
                            "as last saved; an OK already storing them was finished first (`" +
                            rxtest::ProgramTyped("rxprint") + " --list-settings` lists the printing preferences kept)"),
                  std::string::npos)
            << said;
        EXPECT_EQ(said.find("the job was not printed"), std::string::npos) << said;
        const std::string d = Difference(before, Snapshot(root, cache));
        EXPECT_EQ(d.find("+ file "), std::string::npos) << d;
        // The command named lists the preferences.
        const RunEnd listed = RunIn(root, {}, Print({"--list-settings"}));
        EXPECT_EQ(listed.code, 0) << listed.out;
        EXPECT_EQ(WatermarkUse(listed.out), c.inOk ? "on" : "off") << listed.out;
        if (c.inOk) continue;
        // The sheet again, to its end: the change is kept.
        walk::Run again = sheet;
        again.typed = "ok\n";
        const RunEnd kept = RunIn(root, {}, again);
        EXPECT_EQ(kept.code, 0) << kept.out;
        EXPECT_NE(kept.out.find("the printing preferences are kept"), std::string::npos) << kept.out;
        EXPECT_EQ(WatermarkUse(RunIn(root, {}, Print({"--list-settings"})).out), "on");
    }
}

// Setup killed as it renames its table of windows into place (the table
// written, "<pid>.tbl.tmp"): the next Setup removes it, and leaves no table
// of its own when it ends.
TEST(StoppedSetup, TheTableOfAKilledSetupIsCleared) {
    const std::string base = Prepared("stopped_setup_xp", [](const std::string& root) { WriteProfile(root, false); });
    ASSERT_FALSE(base.empty());
    rxtest::TempRoot scratch;
    const std::string root = scratch.path() + "/root";
    const walk::Run setup = Wizard("cancel\nyes\n");
    CopyRoot(base, root);
    const std::string trace = scratch.path() + "/clean.trace";
    const RunEnd clean = RunIn(root, AsanQuiet(), setup,
                               {RX_SYSCALLFAULT_PATH, "--trace", trace, "--"});
    const std::string calls = rxtest::ReadFile(trace);
    long rename = 0;
    {
        std::istringstream in(calls);
        for (std::string line; std::getline(in, line) && !rename;)
            if (line.find("\trename\t") != std::string::npos && line.find("/ui/windows/") != std::string::npos &&
                line.size() > 8 && line.compare(line.size() - 8, 8, ".tbl.tmp") == 0)
                rename = std::atol(line.c_str());
    }
    ASSERT_GT(rename, 0) << "Setup put no table of windows in place:\n" << clean.out << calls;
    std::error_code ec;
    EXPECT_TRUE(fs::is_empty(root + "/ui/windows", ec)) << "a Setup that ended left its table";
    CopyRoot(base, root);
    const RunEnd killed = RunIn(root, AsanQuiet(), setup,
                                {RX_SYSCALLFAULT_PATH, "--kill-at", std::to_string(rename), "--"});
    EXPECT_TRUE(killed.killed || killed.code != 0) << killed.out;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(root + "/ui/windows", ec)) left.push_back(e.path().filename().string());
    ASSERT_EQ(left.size(), 1u) << Joined(left);
    EXPECT_EQ(left[0].substr(left[0].find('.')), ".tbl.tmp");
    const RunEnd again = RunIn(root, {}, setup);
    left.clear();
    for (const auto& e : fs::directory_iterator(root + "/ui/windows", ec)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{}) << Joined(left) << "\n" << again.out;
}

// Two doors at once: an uninstall held after it removed its printer (the
// step "printer.removed"), an install by another person on LPT2: meanwhile.
// The uninstall cannot remove the driver the new printer uses: it names the
// printer and the command that removes it; that command run as named
// removes the printer and the driver, and the state equals the one the
// install and then the uninstall leave.
TEST(TwoDoors, AnInstallDuringAnUninstallIsNamedAndTheNamedCommandFinishes) {
    const std::string base = Prepared("two_doors_xp", [](const std::string& root) {
        WriteProfile(root, false);
        rxtest::WriteFile(root + "/spooler.ini", "[Devices]\r\nLPT1:=/dev/null\r\nLPT2:=/dev/null\r\n");
        const rxinstalltest::Outcome installed =
            rxinstalltest::RxInstall({"install", "--media", kMedia, "--printer", "LPT1:"});
        ASSERT_EQ(installed.code, 0) << installed.out;
    });
    ASSERT_FALSE(base.empty());
    rxtest::TempRoot scratch;
    const std::string root = scratch.path() + "/root", cache = scratch.path() + "/digests.json";
    walk::Run bob = Rx({"install", "--media", kMedia, "--printer", "LPT2:"});
    bob.vars.push_back("RX_USER_NAME=bob");
    // What the two leave one after the other: the install, then the
    // uninstall of both printers.
    CopyRoot(base, root);
    const RunEnd first = RunIn(root, {}, bob);
    ASSERT_EQ(first.code, 0) << first.out;
    const RunEnd clean = RunIn(root, {}, Rx({"uninstall", "--media", kMedia}));
    ASSERT_EQ(clean.code, 0) << clean.out;
    const std::string want = Snapshot(root, cache);

    CopyRoot(base, root);
    Paused uninstall(root, scratch.path() + "/pause", "printer.removed", Rx({"uninstall", "--media", kMedia}));
    ASSERT_GT(uninstall.pid(), 0);
    ASSERT_TRUE(uninstall.Reached()) << "the uninstall ended before it removed a printer:\n" << uninstall.Said();
    const RunEnd installed = RunIn(root, {}, bob);
    EXPECT_EQ(installed.code, 0) << installed.out;
    std::string printer;
    {
        const size_t at = installed.out.find("printer\t");
        if (at != std::string::npos) printer = installed.out.substr(at + 8, installed.out.find('\n', at) - at - 8);
    }
    ASSERT_FALSE(printer.empty()) << installed.out;
    uninstall.Release();
    const int status = uninstall.Wait();
    const std::string said = uninstall.Said();
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), 1) << said;
    EXPECT_NE(said.find("the printer \"" + printer + "\" uses it, added while the uninstall ran"), std::string::npos)
        << said;
    const std::string lead = "rxinstall: the printer \"" + printer + "\" came while the uninstall ran and keeps the "
                             "driver: run ";
    const size_t at = said.find(lead);
    ASSERT_NE(at, std::string::npos) << said;
    const size_t from = at + lead.size(), to = said.find(" to remove it too", from);
    ASSERT_NE(to, std::string::npos) << said;
    const std::string command = said.substr(from, to - from);
    ASSERT_EQ(command.rfind(rxtest::ProgramTyped("rxinstall") + " uninstall --media ", 0), 0u) << command;
    // The command as a person runs it, as it stands: rxinstall by its path.
    const rxinstalltest::Outcome again =
        rxinstalltest::Shell("cd " + Quote(root) + " && RX_ROOT=" + Quote(root) + " " + command);
    EXPECT_EQ(again.code, 0) << again.out;
    const std::string got = Snapshot(root, cache);
    EXPECT_EQ(got.find("spooler printers "), std::string::npos) << Difference(want, got);
    EXPECT_TRUE(got == want) << Difference(want, got);
}

// A person's document sheet open at the terminal while other doors run:
// - another person's print in the other language prints (the sheet holds
//   no language of the printer), and the sheet's OK then keeps the change;
// - an uninstall of its printer: the OK says that the printer was removed
//   while the sheet was open and nothing was kept (not that the printer
//   keeps what it had), exit 1;
// - the same, and the printer made again meanwhile by another person's
//   rxprint (which does not wait on the open sheet), or an update of the
//   driver (which removes the printer and adds it back): the OK says so
//   and that the sheet opened again makes the changes, and it does.
TEST(TwoDoors, ASheetOpenWhileOtherDoorsChangeItsPrinterEndsWell) {
    const std::string base = PrintedRoot();
    ASSERT_FALSE(base.empty());
    rxtest::TempRoot scratch;
    const std::string root = scratch.path() + "/root";
    const std::string printer = "RX PCL 5e Printer";
    walk::Run list = Print({"--list-settings"});
    list.vars.push_back("RX_USER_NAME=eve");
    enum class Meanwhile { OtherLanguagePrinted, Removed, RemovedAndMadeAgain, Updated };
    const std::string url = UpdateSource::Get().url();
    ASSERT_FALSE(url.empty()) << "the update source could not be served";
    for (const Meanwhile m :
         {Meanwhile::OtherLanguagePrinted, Meanwhile::Removed, Meanwhile::RemovedAndMadeAgain, Meanwhile::Updated}) {
        SCOPED_TRACE(m == Meanwhile::OtherLanguagePrinted ? "another language printed"
                     : m == Meanwhile::Removed            ? "the printer removed"
                     : m == Meanwhile::Updated            ? "the driver updated"
                                                          : "the printer removed and made again");
        CopyRoot(base, root);
        walk::Run eve = Print({"--sheet-terminal", "--set", "501=on"});
        eve.vars.push_back("RX_USER_NAME=eve");
        Typing sheet(root, scratch.path() + "/sheet.out", eve);
        ASSERT_TRUE(sheet.Shows("\n> ")) << sheet.Said();
        if (m == Meanwhile::OtherLanguagePrinted) {
            const RunEnd printed =
                RunIn(root, {"RX_USER_NAME=ada"}, Print({"--pdl", "pclxl", "--output", "xl.prn"}));
            EXPECT_EQ(printed.code, 0) << printed.out;
            EXPECT_FALSE(printed.hung) << printed.out;
        } else if (m == Meanwhile::Updated) {
            // The update removes the printer and adds it back on the newer driver.
            const RunEnd updated = RunIn(root, {"RX_USER_NAME=bob"}, Rx({"update", "--media", kMedia, "--url", url}));
            ASSERT_EQ(updated.code, 0) << updated.out;
        } else {
            const RunEnd removed = RunIn(root, {"RX_USER_NAME=bob"}, Rx({"uninstall", "--media", kMedia}));
            ASSERT_EQ(removed.code, 0) << removed.out;
            if (m == Meanwhile::RemovedAndMadeAgain) {
                const RunEnd made = RunIn(root, {"RX_USER_NAME=ada"}, Print({"--output", "again.prn"}));
                ASSERT_EQ(made.code, 0) << made.out;
            }
        }
        sheet.Type("ok\n");
        const int status = sheet.End();
        const std::string said = sheet.Said();
        ASSERT_TRUE(WIFEXITED(status)) << said;
        if (m == Meanwhile::OtherLanguagePrinted) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << said;
            EXPECT_NE(said.find("the printing preferences are kept"), std::string::npos) << said;
            EXPECT_EQ(WatermarkUse(RunIn(root, {}, list).out), "on");
            continue;
        }
        EXPECT_EQ(WEXITSTATUS(status), 1) << said;
        const std::string lead = "rxprint: the sheet's changes were not kept: the printer " + printer +
                                 " was removed while its sheet was open (by another command, such as an uninstall "
                                 "or an update)";
        const bool again = m != Meanwhile::Removed;
        EXPECT_NE(said.find(lead + (again ? "; it is installed again now: open its sheet again to make the changes"
                                          : " and is not installed now")),
                  std::string::npos)
            << said;
        EXPECT_EQ(said.find("the printer keeps those it had"), std::string::npos) << said;
        if (!again) {
            const RunEnd listed = RunIn(root, {"RX_USER_NAME=bob"}, Rx({"list"}));
            EXPECT_EQ(listed.out.find("printer\t"), std::string::npos) << listed.out;
            continue;
        }
        // The sheet opened again makes the change.
        walk::Run reopened = eve;
        reopened.typed = "ok\n";
        const RunEnd kept = RunIn(root, {}, reopened);
        EXPECT_EQ(kept.code, 0) << kept.out;
        EXPECT_EQ(WatermarkUse(RunIn(root, {}, list).out), "on");
    }
}

// A printer that is not there: one named that is not installed, and
// rxprint's own printer removed by an uninstall while a print waited to
// change its language (another print of the other language held it). Each
// says that the printer is not there and the way on, not a handle's error;
// the way on, the print run again, sets the printer up again and prints.
TEST(TwoDoors, APrintWhosePrinterIsNotThereSaysSoAndTheWayOn) {
    const std::string base = PrintedRoot();
    ASSERT_FALSE(base.empty());
    rxtest::TempRoot scratch;
    const std::string root = scratch.path() + "/root";
    CopyRoot(base, root);
    const RunEnd none = RunIn(root, {}, Print({"--printer", "No Such Printer", "--output", "none.prn"}));
    EXPECT_EQ(none.code, 1) << none.out;
    EXPECT_NE(none.out.find("rxprint: there is no printer \"No Such Printer\": `" + rxtest::ProgramTyped("rxinstall") +
                            " list` names the printers installed"),
              std::string::npos)
        << none.out;

    // The language held shared, as a job of PCL 5e holds it.
    const std::string lock = root + "/ipc/rxprint-language-RX_PCL_5e_Printer.lock";
    rxtest::WriteFile(lock, "");
    Typing holder(root, scratch.path() + "/holder.out", {"/usr/bin/flock", {"-s", lock, "cat"}, {}, {}, {}});
    struct stat st {};
    ASSERT_EQ(::stat(lock.c_str(), &st), 0);
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    // Whether a lock of the file is held (or waited for, `waiting`).
    auto locked = [&](bool waiting) {
        std::ifstream in("/proc/locks");
        for (std::string line; std::getline(in, line);)
            if (line.find(inode) != std::string::npos && (line.find("->") != std::string::npos) == waiting)
                return true;
        return false;
    };
    for (int i = 0; i < 3000 && !locked(false); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(locked(false)) << "the language could not be held";
    Typing print(root, scratch.path() + "/print.out", Print({"--pdl", "pclxl", "--output", "xl.prn"}));
    for (int i = 0; i < 12000 && !locked(true) && print.pid() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(locked(true)) << print.Said();
    const RunEnd removed = RunIn(root, {"RX_USER_NAME=bob"}, Rx({"uninstall", "--media", kMedia}));
    ASSERT_EQ(removed.code, 0) << removed.out;
    holder.End();
    const int status = print.End();
    const std::string said = print.Said();
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), 1) << said;
    EXPECT_NE(said.find("rxprint: the printer \"RX PCL 5e Printer\" was removed while this job was set up (by "
                        "another command, such as an uninstall or an update) and is not installed now: run the "
                        "command again, which sets it up again"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("error 1801"), std::string::npos) << said;
    const RunEnd again = RunIn(root, {}, Print({"--pdl", "pclxl", "--output", "xl.prn"}));
    EXPECT_EQ(again.code, 0) << again.out;
    EXPECT_TRUE(fs::exists(root + "/xl.prn"));
}

// SIGTERM and SIGINT to rxprint --make-default held at its first write to
// the registry: it says what became of the default printer (not a job's
// words), and the choice made again ends as a clean run.
TEST(StoppedPrint, AStoppedMakeDefaultSaysWhatTheDefaultPrinterIs) {
    const std::string base = PrintedRoot();
    ASSERT_FALSE(base.empty());
    rxtest::TempRoot scratch;
    const std::string root = scratch.path() + "/root";
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
        CopyRoot(base, root);
        walk::Run made = Print({"--make-default"});
        made.vars.push_back("RX_USER_NAME=eve");
        Paused run(root, scratch.path() + "/pause", "/registry.db", made);
        ASSERT_GT(run.pid(), 0);
        ASSERT_TRUE(run.Reached()) << "the run ended before its pause:\n" << run.Said();
        ASSERT_EQ(::kill(run.pid(), sig), 0);
        const int status = run.Wait();
        run.Release();
        const std::string said = run.Said();
        ASSERT_TRUE(WIFEXITED(status)) << said;
        EXPECT_EQ(WEXITSTATUS(status), 128 + sig) << said;
        EXPECT_EQ(said.find("the job was not printed"), std::string::npos) << said;
        const bool madeIt = said.find(": RX PCL 5e Printer is now the default printer of eve") != std::string::npos;
        EXPECT_TRUE(madeIt || said.find(": the default printer was not changed") != std::string::npos) << said;
        // The choice made again ends as a clean run.
        const RunEnd again = RunIn(root, {"RX_USER_NAME=eve"}, Print({"--make-default"}));
        EXPECT_EQ(again.code, 0) << again.out;
        EXPECT_NE(again.out.find("RX PCL 5e Printer is now the default printer of eve"), std::string::npos)
            << again.out;
    }
}

}  // namespace
