// The print command when things go wrong: two and forty runs at once on
// one state root, a damaged store, a run killed in the middle of its job, an output
// path longer than the old fixed buffers, and full file systems (a small
// tmpfs, when the tests may mount one); driver files changed in place with
// their size and time kept, or replaced, are seen, while a plain print
// reads no driver file whole.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "commandrun.h"
#include "rx/process.h"
#include "rx/sqlitedb.h"
#include "programtyped.h"
#include "rxtest.h"
#include "need.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

const std::string kRxPrint = std::string(RX_BIN_DIR) + "/rxprint";

// A run of rxprint started in the background; Finish() collects its exit
// status and everything it printed.
class PrintRun {
public:
    explicit PrintRun(const std::vector<std::string>& args) {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        std::vector<std::string> all{kRxPrint};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, kRxPrint.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        fd_ = fds[0];
    }
    ~PrintRun() {
        if (pid_ > 0) Finish();
    }
    pid_t pid() const { return pid_; }
    int Finish() {
        char buf[4096];
        for (ssize_t n; fd_ >= 0 && (n = read(fd_, buf, sizeof buf)) > 0;) output.append(buf, static_cast<size_t>(n));
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        int st = 0;
        if (pid_ > 0 && waitpid(pid_, &st, 0) == pid_) status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        pid_ = -1;
        return status;
    }
    int status = -1;
    std::string output;

private:
    pid_t pid_ = -1;
    int fd_ = -1;
};

PrintRun Print(std::vector<std::string> args) {
    PrintRun r(args);
    r.Finish();
    return r;
}

bool Contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// Files in a folder whose names start with a dot: temporary files.
std::vector<std::string> Hidden(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().filename().string()[0] == '.' || Contains(e.path().filename().string(), ".new"))
            names.push_back(e.path().filename().string());
    return names;
}

// The names and sizes of the files in a folder.
std::string Listing(const fs::path& dir) {
    std::string s;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        s += e.path().filename().string() + " (" + std::to_string(fs::file_size(e.path(), ec)) + ") ";
    return s;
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
    // Fills the disk until at most `leave` bytes are free.
    void Fill(const std::string& name, size_t leave) {
        FILE* f = std::fopen((dir_ + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::vector<char> block(65536, 'f');
        for (;;) {
            std::error_code ec;
            auto space = fs::space(dir_, ec);
            if (ec || space.available <= leave) break;
            size_t n = std::min<size_t>(block.size(), space.available - leave);
            if (std::fwrite(block.data(), 1, n, f) != n || std::fflush(f) != 0) break;
        }
        std::fclose(f);
    }
    bool ok = false;
    std::string why;

private:
    std::string dir_;
};

// The job rows of the state root's spooler store that are not final, read
// as they are (not through the spooler, which would mark them on opening).
std::string UnfinishedJobs(const std::string& root) {
    rx::sql::Db db(root + "/spooler/spooler.db", "");
    rx::sql::Stmt st(db, "SELECT id, status FROM jobs WHERE finished = 0");
    std::string rows;
    while (st.Step()) rows += "job " + std::to_string(st.Int(0)) + " status " + std::to_string(st.Int(1)) + "; ";
    return rows;
}

#define SKIP_WITHOUT(disk)                                                                                       \
    if (!(disk).ok)                                                                                              \
    RX_CANNOT_RUN() << "cannot mount a small tmpfs here (" << (disk).why                                         \
                 << "); the full-disk cases run where the tests run as root, as in CI"

}  // namespace

TEST(RxPrintRobust, TwoRunsStartedAtOnceEachDeliverTheJobTheyWereStartedWith) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        rxtest::TempRoot root;  // a fresh root: both runs also set it up at once
        const std::string portrait = root.path() + "/jobs/portrait.prn";
        const std::string landscape = root.path() + "/jobs/landscape.prn";
        PrintRun a({"--output", portrait});
        PrintRun b({"--output", landscape, "--orientation", "landscape"});
        struct Case {
            PrintRun& run;
            std::string file, orientation;
        } cases[] = {{a, portrait, "PORTRAIT"}, {b, landscape, "LANDSCAPE"}};
        int succeeded = 0;
        for (auto& c : cases) {
            if (c.run.Finish() == 0) {
                ++succeeded;
                EXPECT_TRUE(Contains(c.run.output, "written to " + c.file)) << c.run.output;
                ASSERT_TRUE(fs::exists(c.file)) << c.run.output;
                EXPECT_TRUE(Contains(rxtest::ReadFile(c.file), "@PJL SET ORIENTATION = " + c.orientation + "\n"))
                    << c.file;
            } else {
                // A run that fails says why.
                EXPECT_TRUE(Contains(c.run.output, "rxprint: ")) << c.run.output;
                EXPECT_FALSE(Contains(c.run.output, "written to")) << c.run.output;
            }
        }
        EXPECT_EQ(succeeded, 2) << a.output << b.output;
        EXPECT_TRUE(Hidden(root.path() + "/drivers").empty());
    }
}

// The language is a setting of the command's printer that each run sets for
// its job: runs at once in the two languages each print in their own, the
// printer's language never changing under a job.
TEST(RxPrintRobust, RunsAtOnceInBothLanguagesEachPrintInTheirOwn) {
    rxtest::TempRoot root;
    const std::string jobs = root.path() + "/jobs";
    auto args = [&](const std::string& name, const char* pdl) {
        return std::vector<std::string>{"--output", jobs + "/" + name, "--document", "frame", "--mode", "vector",
                                        "--pdl",    pdl};
    };
    PrintRun first = Print(args("first.prn", "pcl5e"));  // the set-up, once
    ASSERT_EQ(first.status, 0) << first.output;
    std::vector<std::unique_ptr<PrintRun>> runs;
    std::vector<std::string> languages;
    for (int i = 0; i < 6; ++i) {
        const char* pdl = i % 2 ? "pclxl" : "pcl5e";
        runs.push_back(std::make_unique<PrintRun>(args("job" + std::to_string(i) + ".prn", pdl)));
        languages.push_back(i % 2 ? "PCLXL" : "PCL");
    }
    for (int i = 0; i < 6; ++i) {
        PrintRun& r = *runs[static_cast<size_t>(i)];
        SCOPED_TRACE("run " + std::to_string(i) + ":\n" + r.output);
        ASSERT_EQ(r.Finish(), 0);
        const std::string job = rxtest::ReadFile(jobs + "/job" + std::to_string(i) + ".prn");
        EXPECT_TRUE(Contains(job, "@PJL ENTER LANGUAGE = " + languages[static_cast<size_t>(i)] + "\n"));
        EXPECT_TRUE(Contains(r.output, i % 2 ? "PCL XL class" : "PCL 5e, vector output"));
    }
}

TEST(RxPrintRobust, FortyRunsAtOnceOnOneStateRootEachPrintTheirOwnJob) {
    rxtest::TempRoot root;
    const std::string jobs = root.path() + "/jobs";
    auto args = [](const std::string& out) {
        return std::vector<std::string>{"--output", out, "--document", "frame", "--mode", "vector"};
    };
    PrintRun first = Print(args(jobs + "/first.prn"));  // the set-up, once
    ASSERT_EQ(first.status, 0) << first.output;
    // Forty runs at once, each with its own output, and four beside them
    // whose delivery fails (a file name longer than the system takes).
    constexpr int kRuns = 40, kFailing = 4;
    std::vector<std::unique_ptr<PrintRun>> runs;
    std::vector<std::string> outputs;
    for (int i = 0; i < kRuns + kFailing; ++i) {
        outputs.push_back(jobs + "/job" + std::to_string(i) + (i < kRuns ? "" : std::string(300, 'x')) + ".prn");
        runs.push_back(std::make_unique<PrintRun>(args(outputs.back())));
    }
    std::set<std::string> jobIds;
    for (int i = 0; i < kRuns + kFailing; ++i) {
        PrintRun& r = *runs[static_cast<size_t>(i)];
        r.Finish();
        SCOPED_TRACE(outputs[static_cast<size_t>(i)].substr(0, 200) + ":\n" + r.output);
        if (i >= kRuns) {
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(Contains(r.output, "rxprint: the job failed: "));
            EXPECT_FALSE(Contains(r.output, "a store failed"));
            continue;
        }
        // The run checks that its job went to its own output; each has a
        // job of its own, whole.
        EXPECT_EQ(r.status, 0);
        if (r.status != 0) continue;
        EXPECT_TRUE(Contains(r.output, "written to " + outputs[static_cast<size_t>(i)] + " (job "));
        const size_t at = r.output.find(" (job ");
        if (at != std::string::npos) jobIds.insert(r.output.substr(at, r.output.find(')', at) - at));
        const std::string job = rxtest::ReadFile(outputs[static_cast<size_t>(i)]);
        const std::string uel = "\x1b%-12345X";
        EXPECT_EQ(job.rfind(uel + "@PJL", 0), 0u);
        EXPECT_TRUE(job.size() > uel.size() && job.compare(job.size() - uel.size(), uel.size(), uel) == 0)
            << job.size() << " bytes";
    }
    EXPECT_EQ(jobIds.size(), static_cast<size_t>(kRuns));
    // No job is left half done, and no spool file is left behind.
    EXPECT_EQ(Listing(root.path() + "/spooler/spool"), "");
    EXPECT_EQ(UnfinishedJobs(root.path()), "");
}

TEST(RxPrintRobust, ADamagedStoreIsNamedKeptAsideAndTheRunGoesOn) {
    struct Case {
        const char* file;
        bool empty;  // cut to 0 bytes, else its header written over
    } cases[] = {{"registry.db", false}, {"spooler/spooler.db", false}, {"registry.db", true},
                 {"spooler/spooler.db", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.empty ? " cut to 0 bytes" : " header written over"));
        rxtest::TempRoot root;
        const std::string out = root.path() + "/out.prn";
        ASSERT_EQ(Print({"--output", out}).status, 0);
        const std::string db = root.path() + "/" + c.file;
        std::string bytes = rxtest::ReadFile(db);
        if (c.empty)
            bytes.clear();
        else
            std::memset(bytes.data(), 'X', 100);
        rxtest::WriteFile(db, bytes);

        // The run that finds it goes on with a new, empty store and prints.
        PrintRun first = Print({"--output", out});
        EXPECT_EQ(first.status, 0) << first.output;
        EXPECT_TRUE(Contains(first.output, db + " is damaged")) << first.output;
        EXPECT_TRUE(Contains(first.output, "written to " + out)) << first.output;
        const size_t at = first.output.find("moved to ");
        ASSERT_NE(at, std::string::npos) << first.output;
        const std::string aside = first.output.substr(at + 9, first.output.find(' ', at + 9) - (at + 9));
        EXPECT_EQ(rxtest::ReadFile(aside), bytes);
        EXPECT_TRUE(Contains(first.output, "backup")) << first.output;

        // What went with it and what brings it back, every time.
        EXPECT_TRUE(Contains(first.output, "Lost with it: ")) << first.output;
        EXPECT_TRUE(Contains(first.output, "rxinstall installed")) << first.output;
        // The replacement stays noted beside the store, naming the copy.
        EXPECT_EQ(rxtest::ReadFile(db + ".replaced"), aside + "\n");

        // The next run says nothing of the store's damage; of the spooler's
        // store it says what this person has not made good (their printing
        // preferences), every time until they keep them again.
        PrintRun next = Print({"--output", out});
        EXPECT_EQ(next.status, 0) << next.output;
        EXPECT_FALSE(Contains(next.output, " is damaged")) << next.output;
        EXPECT_FALSE(Contains(next.output, "Lost with it")) << next.output;
        EXPECT_EQ(Contains(next.output, "kept for the printer \"RX PCL 5e Printer\", if any, went with the spooler's "
                                        "store"),
                  std::string(c.file) == "spooler/spooler.db")
            << next.output;
    }
}

// A store replaced in a run that then goes on to print is said as well:
// the registry, damaged after the printer was set up with the finisher, is
// found damaged by a run on the installed printer, which prints (with the
// printer's defaults) and says what went with the registry. A later run on
// a printer that went with the spooler's store says so, not that its name
// is invalid.
TEST(RxPrintRobust, AReplacedStoreIsSaidEvenWhenTheRunPrints) {
    rxtest::TempRoot root;
    const std::string out = root.path() + "/out.prn";
    ASSERT_EQ(Print({"--device", "804=Installed", "--output", out}).status, 0);
    const std::string registry = root.path() + "/registry.db";
    std::string bytes = rxtest::ReadFile(registry);
    std::memset(bytes.data(), 'X', 100);
    rxtest::WriteFile(registry, bytes);
    PrintRun printed = Print({"--printer", "RX PCL 5e Printer"});
    EXPECT_EQ(printed.status, 0) << printed.output;
    EXPECT_TRUE(Contains(printed.output, registry + " is damaged")) << printed.output;
    EXPECT_TRUE(Contains(printed.output, "Lost with it: the printers' installed options (such as the finisher)"))
        << printed.output;
    EXPECT_TRUE(Contains(printed.output, "rxinstall installed")) << printed.output;
    // The person's own lists went with it; setting files bring theirs back.
    EXPECT_TRUE(Contains(printed.output, "each person's lists of a printer (watermark texts")) << printed.output;
    EXPECT_TRUE(Contains(printed.output, "register them again in the library (Organize Library)")) << printed.output;
    // The damage said once: the next run prints without a word of it; at
    // its start it tells the person what went of theirs (their lists), and
    // of the computer's (the printer's installed options), not given back.
    PrintRun again = Print({"--printer", "RX PCL 5e Printer"});
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_FALSE(Contains(again.output, " is damaged")) << again.output;
    EXPECT_FALSE(Contains(again.output, "Lost with it")) << again.output;
    EXPECT_TRUE(Contains(again.output, "'s: the lists kept for each printer")) << again.output;
    EXPECT_TRUE(Contains(again.output, "what went of this computer's: the printers' installed options")) << again.output;

    // The spooler's store goes: the installed printer with it.
    const std::string spooler = root.path() + "/spooler/spooler.db";
    bytes = rxtest::ReadFile(spooler);
    std::memset(bytes.data(), 'X', 100);
    rxtest::WriteFile(spooler, bytes);
    PrintRun gone = Print({"--printer", "RX PCL 5e Printer"});
    EXPECT_EQ(gone.status, 1) << gone.output;
    EXPECT_TRUE(Contains(gone.output, spooler + " is damaged")) << gone.output;
    EXPECT_TRUE(Contains(gone.output, "Lost with it: the printers, their ports and drivers")) << gone.output;
    PrintRun later = Print({"--printer", "RX PCL 5e Printer"});
    EXPECT_EQ(later.status, 1) << later.output;
    EXPECT_TRUE(Contains(later.output, "the printer is not there: it went with the spooler's store")) << later.output;
    EXPECT_FALSE(Contains(later.output, "The printer name is invalid")) << later.output;
    EXPECT_TRUE(Contains(later.output, "was found damaged earlier and replaced by an empty one (the damaged copy is " +
                                           spooler + ".damaged-"))
        << later.output;
    // A run refused for its arguments is not about the stores.
    PrintRun bad = Print({"--printer", "RX PCL 5e Printer", "--copies", "0"});
    EXPECT_EQ(bad.status, 2) << bad.output;
    EXPECT_FALSE(Contains(bad.output, "was found damaged earlier")) << bad.output;
    EXPECT_FALSE(Contains(bad.output, "Lost with it")) << bad.output;
}

TEST(RxPrintRobust, WhatAKilledRunLeftIsCleanedUpByTheNextOne) {
    rxtest::TempRoot root;
    const std::string out = root.path() + "/out.prn";
    ASSERT_EQ(Print({"--output", out}).status, 0);
    const fs::path spool = fs::path(root.path()) / "spooler" / "spool";
    bool killed = false;
    for (int attempt = 0; attempt < 5 && !killed; ++attempt) {
        PrintRun victim({"--output", out});
        // Killed as soon as its job has a spool file.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline && !killed) {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(spool, ec))
                if (e.path().extension() == ".SPL") {
                    killed = ::kill(victim.pid(), SIGKILL) == 0;
                    break;
                }
            int st = 0;
            if (!killed && waitpid(victim.pid(), &st, WNOHANG) == victim.pid()) break;  // finished first
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        victim.Finish();
    }
    ASSERT_TRUE(killed) << "no run could be caught during its job";
    std::error_code ec;
    ASSERT_FALSE(fs::is_empty(spool, ec));  // the killed job's spool file

    PrintRun next = Print({"--output", out});
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_TRUE(fs::is_empty(spool, ec)) << "a spool file nobody owns is left";
}

// A run killed while its job makes a form leaves the form's working copy
// (named for its process) and no form; the next run that uses a form of
// that folder removes it, with a copy an earlier version left ("<form>.~new"),
// and keeps the copy of a process still running.
TEST(RxPrintRobust, AFormCopyAKilledRunLeftGoesWithTheNextRun) {
    rxtest::TempRoot root;
    const std::string out = root.path() + "/out.prn";
    const fs::path forms = fs::path(root.path()) / "drive_c" / "Forms";
    fs::create_directories(forms);
    ASSERT_EQ(Print({"--output", out, "--set", "402=on", "--set", "410=C:\\Forms\\kept.ztf"}).status, 0);
    ASSERT_TRUE(fs::exists(forms / "kept.ztf"));
    rxtest::WriteFile((forms / "old.ztf.~new").string(), "an earlier version's copy");
    const std::string live = rx::OwnedTempPrefix() + "1-busy.ztf.~new";
    rxtest::WriteFile((forms / live).string(), "a copy being written");

    bool killed = false;
    std::string copy;
    for (int attempt = 0; attempt < 5 && !killed; ++attempt) {
        PrintRun victim({"--output", out, "--pages", "60", "--set", "402=on", "--set", "410=C:\\Forms\\new.ztf"});
        // Killed as soon as its working copy is there.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline && !killed) {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(forms, ec)) {
                const std::string name = e.path().filename().string();
                if (name.rfind(".rxtmp-", 0) == 0 && Contains(name, "new.ztf.~new") && name != live) {
                    killed = ::kill(victim.pid(), SIGKILL) == 0;
                    copy = name;
                    break;
                }
            }
            int st = 0;
            if (!killed && waitpid(victim.pid(), &st, WNOHANG) == victim.pid()) break;  // finished first
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        victim.Finish();
        if (!killed) fs::remove(forms / "new.ztf");
    }
    ASSERT_TRUE(killed) << "no run could be caught while it made its form";
    EXPECT_TRUE(fs::exists(forms / copy)) << copy;
    EXPECT_FALSE(fs::exists(forms / "new.ztf"));

    PrintRun next = Print({"--output", out, "--set", "403=on", "--set", "412=kept.ztf"});
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_FALSE(Contains(next.output, "damaged")) << next.output;
    EXPECT_FALSE(fs::exists(forms / copy)) << copy << " is left";
    EXPECT_FALSE(fs::exists(forms / "old.ztf.~new"));
    EXPECT_TRUE(fs::exists(forms / live)) << "the copy of a running process went";
    EXPECT_TRUE(fs::exists(forms / "kept.ztf"));
    EXPECT_FALSE(fs::exists(forms / "new.ztf"));
}

// Driver files of another build in the state root (a library that ends the
// process it is loaded into, as one built with other sanitizers does, or
// bytes that are no library at all) are replaced before anything loads them.
TEST(RxPrintRobust, StaleDriverFilesInTheStateRootAreReplacedBeforeUse) {
    const std::string stale = rxtest::ReadFile(RX_STALE_LIBRARY);
    ASSERT_FALSE(stale.empty());
    const std::vector<std::string> driverFiles = {"RUVA6G2.DLL", "RUVA5G2.DLL", "RUVAXG2.DLL",
                                                  "RUVA6U2.DLL", "RUVA6T2.DLL", "VEDIZOZ.DLL"};
    struct Case {
        const char* name;
        std::vector<std::string> files;  // the driver files that are stale
        std::string bytes;
        std::vector<std::string> args;   // besides --output
    } cases[] = {
        {"a library that ends the process, as RUVA6T2.DLL", {"RUVA6T2.DLL"}, stale, {}},
        {"a library that ends the process, as every driver file", driverFiles, stale, {"--mode", "vector"}},
        {"garbage as RUVA6T2.DLL", {"RUVA6T2.DLL"}, std::string(4096, 'g'), {}},
        {"a library that ends the process, asked for the usage", {"RUVA6T2.DLL"}, stale, {"--help"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rxtest::TempRoot root;
        const std::string out = root.path() + "/out.prn";
        const fs::path drivers = fs::path(root.path()) / "drivers" / "w32x86" / "3";
        fs::create_directories(drivers);
        for (const std::string& f : c.files) rxtest::WriteFile((drivers / f).string(), c.bytes);

        std::vector<std::string> args{"--output", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        PrintRun r = Print(args);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_FALSE(Contains(r.output, "stale driver library loaded")) << r.output;
        if (c.args == std::vector<std::string>{"--help"}) {
            EXPECT_TRUE(Contains(r.output, "--resolution")) << r.output;
            continue;
        }
        EXPECT_TRUE(Contains(r.output, "written to " + out)) << r.output;
        EXPECT_TRUE(Contains(rxtest::ReadFile(out), "@PJL ENTER LANGUAGE")) << out;
        for (const std::string& f : c.files)
            EXPECT_TRUE(rxtest::ReadFile((drivers / f).string()) == rxtest::ReadFile(rxtest::BinDir() + "/" + f))
                << f << " is not the built one";
    }
}

TEST(RxPrintRobust, AnOutputPathOfAnyLengthTheSystemCanOpen) {
    rxtest::TempRoot root;
    std::string dir = root.path();
    while (dir.size() < 700) dir += "/" + std::string(100, 'p');
    const std::string out = dir + "/sample.prn";
    ASSERT_GT(out.size(), 519u);
    PrintRun r = Print({"--output", out});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(Contains(r.output, "written to " + out)) << r.output;
    ASSERT_TRUE(fs::exists(out));
    EXPECT_TRUE(Contains(rxtest::ReadFile(out), "@PJL"));
}

TEST(RxPrintRobust, AFullOutputDiskKeepsTheOldFileAndSaysWhy) {
    rxtest::TempRoot root;
    const std::string mnt = root.path() + "/small";
    SmallDisk disk(mnt, "160k");
    SKIP_WITHOUT(disk);
    const std::string out = mnt + "/sample.prn";
    rxtest::WriteFile(out, "the previous job");
    // The command's own printer, and the NT 4.0 printer.
    for (const std::vector<std::string>& printer : {std::vector<std::string>{}, std::vector<std::string>{"--nt4"}}) {
        SCOPED_TRACE(printer.empty() ? "rxprint" : "rxprint --nt4");
        std::vector<std::string> args = printer;
        args.insert(args.end(), {"--output", out});
        PrintRun r = Print(args);
        EXPECT_EQ(r.status, 1) << r.output;
        // The cause, and that the earlier output is kept.
        EXPECT_TRUE(Contains(r.output, "rxprint: the job failed: There is not enough space on the disk. (error 112); " +
                                           out + " is left as it was\n"))
            << r.output;
        // The previous output is only replaced by a complete job; nothing
        // else is left behind.
        EXPECT_EQ(rxtest::ReadFile(out), "the previous job");
        EXPECT_EQ(std::distance(fs::directory_iterator(mnt), fs::directory_iterator()), 1);
    }
}

TEST(RxPrintRobust, AFullStateRootFailsWithTheRealCauseAndPrintsAgainOnceThereIsRoom) {
    rxtest::TempRoot outer;
    const std::string mnt = outer.path() + "/small";
    // Room for the driver as the media install it (the package's copy kept
    // beside its folder) and the stores.
    SmallDisk disk(mnt, "160m");
    SKIP_WITHOUT(disk);
    rxtest::TempRoot unused;  // restores RX_ROOT afterwards
    setenv("RX_ROOT", (mnt + "/root").c_str(), 1);
    const std::string out = outer.path() + "/out.prn";
    ASSERT_EQ(Print({"--output", out}).status, 0);

    // Too little room for the driver files, enough for a job: unchanged
    // driver files are not copied again.
    disk.Fill("filler1", 1500 * 1024);
    PrintRun tight = Print({"--output", out});
    EXPECT_EQ(tight.status, 0) << tight.output;

    // Room for the set-up and the job's row but not for the job: the job
    // fails with the real cause, and its spool file goes.
    disk.Fill("filler2", 200 * 1024);
    PrintRun noRoom = Print({"--output", out});
    EXPECT_EQ(noRoom.status, 1) << noRoom.output;
    EXPECT_TRUE(Contains(noRoom.output, "There is not enough space on the disk. (error 112)")) << noRoom.output;
    EXPECT_EQ(Listing(mnt + "/root/spooler/spool"), "");
    // Its job's row is final: the spool file's room was given back first,
    // so that the row could be written.
    EXPECT_EQ(UnfinishedJobs(mnt + "/root"), "");

    // No room at all: the run fails and says so; no partial file stays.
    disk.Fill("filler3", 0);
    {
        // A changed driver file has to be copied again.
        FILE* f = std::fopen((mnt + "/root/drivers/RUVA6G2.DLL").c_str(), "ab");
        ASSERT_NE(f, nullptr);
        std::fputc('x', f);
        std::fclose(f);
    }
    PrintRun full = Print({"--output", out});
    EXPECT_EQ(full.status, 1) << full.output;
    EXPECT_TRUE(Contains(full.output, "No space left on device") ||
                Contains(full.output, "There is not enough space on the disk. (error 112)") ||
                    Contains(full.output, "There is not enough space on the disk (112)"))
        << full.output;
    // ... with where the disk is, the room left and what to do, whichever
    // step of the set-up met it.
    EXPECT_TRUE(Contains(full.output, "rxprint: the disk of the state root " + mnt + "/root is full (")) << full.output;
    EXPECT_TRUE(Contains(full.output, " KB free): make room there and run the command again")) << full.output;
    EXPECT_TRUE(Hidden(mnt + "/root/drivers").empty());
    EXPECT_EQ(Listing(mnt + "/root/spooler/spool"), "");

    // Room again: the root prints again.
    for (const char* filler : {"filler1", "filler2", "filler3"}) fs::remove(mnt + "/" + filler);
    PrintRun again = Print({"--output", out});
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_TRUE(Hidden(mnt + "/root/drivers").empty());
}

// The two disks a run writes to, each a small disk of its own: the output
// file's and the state root's. A job that fills one names that one (its
// folder and the room left) and what to do, and not the other; the earlier
// output stays as it was, and nothing of the job is left on either disk.
// With room made there, the command run again prints.
TEST(RxPrintRobust, AFullDiskIsNamedTheOutputsOrTheStateRoots) {
    rxtest::TempRoot outer;
    SmallDisk outDisk(outer.path() + "/out", "4m");
    SKIP_WITHOUT(outDisk);
    // Room for the driver as the media install it and the stores.
    SmallDisk rootDisk(outer.path() + "/state", "160m");
    SKIP_WITHOUT(rootDisk);
    rxtest::TempRoot unused;  // restores RX_ROOT afterwards
    const std::string root = outer.path() + "/state/root", out = outer.path() + "/out/sample.prn";
    setenv("RX_ROOT", root.c_str(), 1);
    PrintRun first = Print({"--output", out});
    ASSERT_EQ(first.status, 0) << first.output;
    const std::string outputFull = "rxprint: the disk of " + outer.path() + "/out, where " + out + " is written, is full (";
    const std::string rootFull = "rxprint: the disk of the state root " + root + " is full (";
    struct Case {
        const char* what;
        SmallDisk& disk;
        std::string dir;
        size_t leave;  // too little for the job, enough for the set-up and the job's row
        std::string said, notSaid, todo;
    } cases[] = {
        {"the output's disk", outDisk, outer.path() + "/out", 16 * 1024, outputFull, rootFull,
         " KB free): make room there, or give --output a file on another disk, and run the command again\n"},
        {"the state root's disk", rootDisk, outer.path() + "/state", 200 * 1024, rootFull, ", where " + out,
         " KB free): make room there and run the command again\n"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string earlier = rxtest::ReadFile(out);
        ASSERT_GT(earlier.size(), 1000u);
        c.disk.Fill("filler", c.leave);
        PrintRun full = Print({"--output", out});
        EXPECT_EQ(full.status, 1) << full.output;
        EXPECT_TRUE(Contains(full.output, "rxprint: the job failed: There is not enough space on the disk. (error 112); " +
                                              out + " is left as it was\n"))
            << full.output;
        const size_t at = full.output.find(c.said);
        ASSERT_NE(at, std::string::npos) << full.output;
        const size_t end = full.output.find(c.todo, at);
        EXPECT_NE(end, std::string::npos) << full.output;
        // The room left, as a number of KB.
        const std::string kb = full.output.substr(at + c.said.size(), end == std::string::npos ? 0 : end - at - c.said.size());
        EXPECT_TRUE(!kb.empty() && kb.find_first_not_of("0123456789") == std::string::npos) << full.output;
        EXPECT_FALSE(Contains(full.output, c.notSaid)) << full.output;
        // The earlier output as it was; nothing of the job on either disk.
        EXPECT_EQ(rxtest::ReadFile(out), earlier);
        EXPECT_EQ(Listing(outer.path() + "/out").find(".sample"), std::string::npos) << Listing(outer.path() + "/out");
        EXPECT_TRUE(Hidden(outer.path() + "/out").empty()) << Listing(outer.path() + "/out");
        EXPECT_EQ(Listing(root + "/spooler/spool"), "");
        EXPECT_EQ(UnfinishedJobs(root), "");
        // Room made there: the command run again prints.
        fs::remove(c.dir + "/filler");
        PrintRun again = Print({"--output", out});
        EXPECT_EQ(again.status, 0) << again.output;
        EXPECT_TRUE(Contains(again.output, "written to " + out)) << again.output;
    }
}

// A driver library that is not there: the renderer a printer's language
// needs, deleted from the driver directory of the 2000/XP and the NT 4.0
// driver. The run on the printer names the file, where it should be, and
// the system's reason; the command's own set-up puts it back.
TEST(RxPrintRobust, AMissingDriverLibraryIsNamed) {
    rxtest::TempRoot root;
    // (The NT 4.0 printer is reached only through --nt4, whose set-up puts
    // a missing file back before the run: its case needs an NT 4.0 root.)
    struct Case {
        const char* what;
        std::vector<std::string> setUp;
        std::vector<std::string> printer;
        const char* folder;
        const char* file;
    } cases[] = {
        {"2000/XP", {"--pdl", "pclxl"}, {"--printer", "RX PCL 5e Printer"}, "w32x86\\3", "RUVAXG2.DLL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> setUp = c.setUp;
        setUp.insert(setUp.end(), {"--output", root.path() + "/out.prn"});
        ASSERT_EQ(Print(setUp).status, 0);
        std::string folder = c.folder;
        folder.replace(folder.find('\\'), 1, "/");
        const std::string file = root.path() + "/drivers/" + folder + "/" + c.file;
        ASSERT_TRUE(fs::exists(file));
        fs::remove(file);
        PrintRun run = Print(c.printer);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_TRUE(Contains(run.output, "(error 126)")) << run.output;
        EXPECT_FALSE(Contains(run.output, "(error 87)")) << run.output;
        EXPECT_TRUE(Contains(run.output, std::string("the printer's driver lacks C:\\WINDOWS\\system32\\spool\\drivers\\") +
                                             c.folder + "\\" + c.file + " (" + file + ")"))
            << run.output;
        EXPECT_EQ(Print(setUp).status, 0);
        EXPECT_TRUE(fs::exists(file));
    }
}

namespace {

// The driver package of the built media, which the set-up installs from.
const std::string kMediaPackage = std::string(RX_MEDIA_ROOT) + "/Drivers/RXPCL";

// The bytes a run of rxprint (with these arguments) read from each file,
// as strace shows the files behind its reads; false when strace cannot
// trace it.
bool BytesRead(const std::vector<std::string>& args, const std::string& log, std::map<std::string, long long>& by) {
    // (The leak check of the sanitizers cannot run under a tracer.)
    std::string cmd = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -qq -y -s 0 "
                      "-e trace=read,pread64,readv,preadv -e signal=none -o '" + log + "' '" + kRxPrint + "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0) return false;
    static const std::regex kRead(R"((?:read|pread64|readv|preadv)\(\d+<([^>]*)>.*\)\s+=\s+(\d+))");
    std::ifstream in(log);
    bool any = false;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, kRead)) continue;
        by[m[1].str()] += std::stoll(m[2].str());
        any = true;
    }
    return any;
}

// The driver's libraries, as the set-up compared them: the installed ones
// and the media's copies, each above 64 KB.
std::vector<std::string> DriverLibraries(const std::string& root) {
    std::vector<std::string> files;
    std::error_code ec;
    for (const std::string& dir : {root + "/drivers/w32x86/3", kMediaPackage})
        for (const auto& e : fs::recursive_directory_iterator(dir, ec))
            if (e.is_regular_file(ec) && e.path().extension() == ".DLL" && e.file_size(ec) > 65536)
                files.push_back(fs::canonical(e.path(), ec).string());
    return files;
}

}  // namespace

// A driver library that cannot be loaded (written over) or is not there
// (the user interface library, the renderer) of the media's driver: the
// printer's door (`--printer`, its sheet list and its job) finds it before
// anything of the driver loads and installs the driver again from the
// media, says so, and works; nothing is said as an unknown error.
TEST(RxPrintRobust, ADamagedOrMissingDriverLibraryIsNamedWithWhatBringsItBack) {
    rxtest::TempRoot root;
    ASSERT_EQ(Print({"--pdl", "pclxl", "--output", root.path() + "/out.prn"}).status, 0);
    struct Case {
        const char* what;
        const char* file;
        bool damaged;   // written over; else deleted
    } cases[] = {
        {"the user interface library written over", "RUVA6U2.DLL", true},
        {"the user interface library deleted", "RUVA6U2.DLL", false},
        {"the PCL XL renderer written over", "RUVAXG2.DLL", true},
    };
    const std::vector<std::vector<std::string>> doors = {
        {"--printer", "RX PCL 5e Printer", "--pdl", "pclxl", "--list-settings"},
        {"--printer", "RX PCL 5e Printer", "--pdl", "pclxl"},
    };
    for (const Case& c : cases)
        for (const std::vector<std::string>& door : doors) {
            SCOPED_TRACE(std::string(c.what) + ": " + door.back());
            const std::string file = root.path() + "/drivers/w32x86/3/" + c.file;
            ASSERT_TRUE(fs::exists(file));
            if (c.damaged)
                rxtest::WriteFile(file, "not a library any more\n");
            else
                fs::remove(file);
            const PrintRun run = Print(door);
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_TRUE(Contains(run.output, "rxprint: installed the driver RXA PCL Driver from the media")) << run.output;
            EXPECT_TRUE(Contains(run.output, c.file)) << run.output;
            EXPECT_FALSE(Contains(run.output, "unknown error")) << run.output;
            EXPECT_TRUE(fs::exists(file));
            // Whole again: the next run installs nothing.
            const PrintRun again = Print(door);
            EXPECT_EQ(again.status, 0) << again.output;
            EXPECT_FALSE(Contains(again.output, "installed the driver")) << again.output;
        }
}

// Output that cannot be written (standard output on a full disk) is an
// error of the command that wrote it, said on standard error: rxprint's
// list of settings and its job's report, rxinstall's list and help.
TEST(RxPrintRobust, OutputThatCannotBeWrittenFailsTheCommand) {
    rxtest::TempRoot root;
    ASSERT_EQ(Print({"--output", root.path() + "/out.prn"}).status, 0);
    struct Case {
        const char* program;
        std::vector<std::string> args;
    } cases[] = {
        {"rxprint", {"--list-settings"}},
        {"rxprint", {"--output", root.path() + "/again.prn"}},
        {"rxinstall", {"list"}},
        {"rxinstall", {"help"}},
    };
    for (const Case& c : cases) {
        std::string line = e2e::ShellQuote(std::string(RX_BIN_DIR) + "/" + c.program);
        for (const std::string& a : c.args) line += " " + e2e::ShellQuote(a);
        SCOPED_TRACE(line);
        // Standard output to /dev/full; standard error read.
        const e2e::CommandResult r = e2e::RunShell("sh -c " + e2e::ShellQuote(line + " >/dev/full"));
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_TRUE(Contains(r.output, std::string(c.program) + ": its output could not be written to standard output"))
            << r.output;
        // The sheet's list, written at once, names the cause.
        if (c.args.front() == "--list-settings")
            EXPECT_TRUE(Contains(r.output, "standard output: No space left on device")) << r.output;
    }
}

// A plain print on a set-up root tells that the installed driver's files
// are the built media's from what the installation recorded of them, and
// reads neither them nor the media's copies whole (once read whole they
// were 96 MB in every run); a file replaced by the same bytes is read once,
// then no more.
TEST(RxPrintRobust, APlainPrintReadsNoDriverFileWhole) {
    if (std::system("strace -V >/dev/null 2>&1") != 0)
        RX_CANNOT_RUN() << "strace is missing (Debian package strace): what a print reads is not measured";
    rxtest::TempRoot root;
    // The trace is written outside the state root, whose changes the print
    // watches.
    char folder[] = "/tmp/rxreads-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    struct Gone {
        std::string dir;
        ~Gone() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } gone{folder};
    const std::string out = root.path() + "/out.prn", log = gone.dir + "/reads.log";
    PrintRun first = Print({"--output", out});
    ASSERT_EQ(first.status, 0) << first.output;
    ASSERT_TRUE(Contains(first.output, "installed the driver RXA PCL Driver from the media")) << first.output;
    const std::vector<std::string> libraries = DriverLibraries(root.path());
    ASSERT_GE(libraries.size(), 12u);
    // Each library read less than 64 KB (a loader reads a library's header),
    // but the pair `once` names, which is compared byte for byte.
    auto expectNoneReadWhole = [&](const std::map<std::string, long long>& by, const std::set<std::string>& once) {
        for (const std::string& f : libraries) {
            const auto it = by.find(f);
            const long long read = it == by.end() ? 0 : it->second;
            std::error_code ec;
            const long long size = static_cast<long long>(fs::file_size(f, ec));
            if (once.count(f))
                EXPECT_GE(read, size) << f << " was not compared";
            else
                EXPECT_LT(read, 65536) << f << " (" << size << " bytes) was read";
        }
    };
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("plain print " + std::to_string(run + 1));
        std::map<std::string, long long> by;
        ASSERT_TRUE(BytesRead({"--output", out}, log, by)) << "strace could not trace rxprint";
        expectNoneReadWhole(by, {});
    }
    // A library replaced by the same bytes (another file, its stamps new):
    // compared once, not installed again, then taken as it is.
    const std::string file = root.path() + "/drivers/w32x86/3/RUVAXG2.DLL";
    const std::string bytes = rxtest::ReadFile(file);
    rxtest::WriteFile(file + ".copy", bytes);
    fs::rename(file + ".copy", file);
    std::map<std::string, long long> by;
    ASSERT_TRUE(BytesRead({"--output", out}, log, by));
    expectNoneReadWhole(by, {fs::canonical(file).string(), fs::canonical(kMediaPackage + "/RUVAXG2.DLL").string()});
    by.clear();
    ASSERT_TRUE(BytesRead({"--output", out}, log, by));
    expectNoneReadWhole(by, {});
    PrintRun last = Print({"--output", out});
    EXPECT_EQ(last.status, 0) << last.output;
    EXPECT_FALSE(Contains(last.output, "installed the driver")) << last.output;
}

// A driver library written in place with its size and times put back (what
// a record of sizes and times alone would miss: the record keeps the time
// its inode changed too, which no program can set back), one replaced by
// another of another size and time, and one that is gone are each seen, and
// the built library is installed again; an untouched driver is not.
TEST(RxPrintRobust, ADriverFileChangedInPlaceWithItsSizeAndTimeKeptIsSeen) {
    rxtest::TempRoot root;
    const std::string out = root.path() + "/out.prn";
    ASSERT_EQ(Print({"--output", out}).status, 0);
    const std::string file = root.path() + "/drivers/w32x86/3/RUVAXG2.DLL";
    const std::string built = rxtest::ReadFile(kMediaPackage + "/RUVAXG2.DLL");
    ASSERT_EQ(rxtest::ReadFile(file), built);
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"16 bytes flipped in place, size and times put back",
         [&] {
             struct stat before {};
             ASSERT_EQ(::stat(file.c_str(), &before), 0);
             const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
             ASSERT_GE(fd, 0);
             char bytes[16];
             const off_t at = before.st_size / 2;
             ASSERT_EQ(::pread(fd, bytes, sizeof bytes, at), 16);
             for (char& b : bytes) b = static_cast<char>(~b);
             ASSERT_EQ(::pwrite(fd, bytes, sizeof bytes, at), 16);
             ::close(fd);
             const timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
             struct stat after {};
             ASSERT_EQ(::stat(file.c_str(), &after), 0);
             ASSERT_EQ(after.st_size, before.st_size);
             ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
             ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
             ASSERT_EQ(after.st_ino, before.st_ino);
         }},
        {"replaced by another of another size and an older time",
         [&] {
             rxtest::WriteFile(file + ".other", built.substr(0, built.size() - 4096));
             const timespec old[2] = {{978307200, 0}, {978307200, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, (file + ".other").c_str(), old, 0), 0);
             fs::rename(file + ".other", file);
         }},
        {"gone", [&] { fs::remove(file); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        if (HasFatalFailure()) return;
        PrintRun r = Print({"--output", out});
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(Contains(r.output, "installed the driver RXA PCL Driver from the media")) << r.output;
        if (std::string(c.what) != "gone")
            EXPECT_TRUE(Contains(r.output, "as its file C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\RUVAXG2.DLL "
                                           "is not the built one"))
                << r.output;
        EXPECT_TRUE(rxtest::ReadFile(file) == built) << "the built library is not back";
        PrintRun again = Print({"--output", out});
        EXPECT_EQ(again.status, 0) << again.output;
        EXPECT_FALSE(Contains(again.output, "installed the driver")) << again.output;
    }
}
