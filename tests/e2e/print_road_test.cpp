// The print road hears what the sheets hear: what a job cannot honour, or
// could not store, is said on the road that prints it, as the sheets say it,
// in both printer languages and on the NT 4.0 printer:
// - a kept watermark whose list entry was lost: the job prints without it
//   (read back by the interpreter: the pages of a job with no watermark)
//   and says which watermark and why; an entry of the part of the list
//   stored whole still prints; the sheet says the same when it opens on it
//   (KeptWatermark);
// - the printer's default lists that its first use could not store (the
//   disk full): the sheets say so, and the next use stores them
//   (FirstUseLists);
// - a job whose spool file the disk has no room for, at any write of it:
//   the disk is named, never "no reason" (FullSpoolDisk: every space-taking
//   call from that write on fails, through syscallfault; and a real small
//   tmpfs under a printer installed from the media, RealSmallDisk);
// - a job that makes a form: the form made, nothing sent, and an earlier
//   output file left as it was only when there was one; the same of a job
//   the driver cancels (FormJobs);
// - a state root that is no folder, named at the start of every command
//   (StateRootNamed).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "faulttrace.h"
#include "printedpages.h"
#include "rx/paths.h"
#include "rx/winreg.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "settings/regpath.h"
#include "smalldisk.h"
#include "need.h"

namespace fs = std::filesystem;

namespace {

using e2e::ShellQuote;

struct Ran {
    int status = -1;
    std::string out;
};

// A command of the build in the state root, with the environment's
// variables, what the person types, and a wrapper program before it; a run
// that does not end in five minutes is stopped (status 124).
Ran RunCommandIn(const std::string& root, const std::string& program, const std::vector<std::string>& args,
        const std::vector<std::string>& vars = {}, const std::string& typed = "",
        const std::vector<std::string>& wrapper = {}) {
    std::string in = "/dev/null";
    if (!typed.empty()) {
        in = root + ".typed";
        rxtest::WriteFile(in, typed);
    }
    std::string cmd = "env RX_ROOT=" + ShellQuote(root);
    for (const std::string& v : vars) cmd += " " + ShellQuote(v);
    cmd += " timeout -s KILL 300";
    for (const std::string& w : wrapper) cmd += " " + ShellQuote(w);
    cmd += " " + ShellQuote(std::string(RX_BIN_DIR) + "/" + program);
    for (const std::string& a : args) cmd += " " + ShellQuote(a);
    const e2e::CommandResult r = e2e::RunShell(cmd + " < " + ShellQuote(in));
    return Ran{r.status, r.output};
}

Ran Rxprint(const std::string& root, const std::vector<std::string>& args, const std::vector<std::string>& vars = {},
            const std::string& typed = "", const std::vector<std::string>& wrapper = {}) {
    return RunCommandIn(root, "rxprint", args, vars, typed, wrapper);
}

bool Says(const Ran& r, const std::string& text) { return r.out.find(text) != std::string::npos; }

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void CopyRoot(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::remove_all(to, ec);
    ASSERT_EQ(e2e::RunShell("cp -a " + ShellQuote(from) + " " + ShellQuote(to)).status, 0);
}

// The registry of a state root, changed in this process.
template <class F>
void InRegistry(const std::string& root, F&& f) {
    const char* was = std::getenv("RX_ROOT");
    const std::string kept = was ? was : "";
    setenv("RX_ROOT", root.c_str(), 1);
    rx::ResetStateRoot();
    f();
    if (was)
        setenv("RX_ROOT", kept.c_str(), 1);
    else
        unsetenv("RX_ROOT");
    rx::ResetStateRoot();
}

// The doors of the table: the language and the printer (the print
// command's own, or its NT 4.0 printer).
struct Door {
    const char* name;
    std::vector<std::string> args;
    const char16_t* printer;
};
const Door kDoors[] = {
    {"Pcl5e", {"--pdl", "pcl5e"}, u"RX PCL 5e Printer"},
    {"PclXl", {"--pdl", "pclxl"}, u"RX PCL 5e Printer"},
    {"Pcl5eNt4", {"--nt4", "--pdl", "pcl5e"}, u"RX PCL 5e Printer NT4"},
    {"PclXlNt4", {"--nt4", "--pdl", "pclxl"}, u"RX PCL 5e Printer NT4"},
};
std::string DoorName(const ::testing::TestParamInfo<int>& info) { return kDoors[info.param].name; }

// ---- a kept watermark whose entry was lost ----------------------------------------------------

// The cells of two printings of the same pages that differ in tone.
int CellsApart(const rxtest::PrintedJob& a, const rxtest::PrintedJob& b) {
    int apart = 0;
    for (size_t i = 0; i < a.pages.size() && i < b.pages.size(); ++i)
        apart += rxtest::CompareTone(a.pages[i], b.pages[i], 0, 0, 16, 8).cellsOff;
    return apart;
}

class KeptWatermark : public ::testing::TestWithParam<int> {
protected:
    rxtest::TempRoot outer_;
};

// The default watermark list has twelve entries ("(no name)", ...,
// "DRAFT" fourth, ..., "SAMPLE" twelfth); entries 10 to 12
// (WMarkListData9 to 11) go, as a save cut short leaves them.
TEST_P(KeptWatermark, ALostEntryPrintsWithoutItAndSaysWhich) {
    const Door& door = kDoors[GetParam()];
    std::printf("a kept watermark whose entry was lost, %s\n", door.name);
    RX_NEED_INTERPRETER();
    const std::string base = outer_.path() + "/base", lost = outer_.path() + "/lost", kept = outer_.path() + "/kept";
    auto print = [&](const std::string& root, const std::string& name) {
        const std::string job = outer_.path() + "/" + name + ".prn";
        const Ran r = Rxprint(root, Joined(door.args, {"--output", job}));
        EXPECT_EQ(r.status, 0) << name << ":\n" << r.out;
        EXPECT_TRUE(Says(r, "printed the sample document: 2 pages")) << r.out;
        const rxtest::PrintedJob read = rxtest::PrintJob(job);
        EXPECT_TRUE(read.accepted) << name << ": " << read.report;
        EXPECT_EQ(read.pages.size(), 2u) << name << ": " << read.report;
        return std::make_pair(r, read);
    };
    auto keep = [&](const std::string& root, const std::string& watermark) {
        const Ran r = Rxprint(root, Joined(door.args, {"--sheet-terminal"}), {},
                              "tab 3\nclick 501\nchoose 502 " + watermark + "\nok\n");
        ASSERT_EQ(r.status, 0) << r.out;
        ASSERT_TRUE(Says(r, "the printing preferences are kept")) << r.out;
    };
    auto lose = [&](const std::string& root) {
        InRegistry(root, [&] {
            for (int i = 9; i < 12; ++i) {
                const std::u16string sub = u"WMarkListData" + rx::FromUtf8(std::to_string(i));
                WCHAR path[RV_REGISTRY_PATH_CCH] = {};
                ASSERT_TRUE(bBuildPrinterUserKey(path, door.printer, u"WaterMark", sub.c_str(), RV_REGISTRY_PATH_CCH));
                EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, path), ERROR_SUCCESS);
            }
        });
    };

    const auto [plainRun, plain] = print(base, "plain");
    ASSERT_EQ(plainRun.status, 0);
    CopyRoot(base, kept);
    CopyRoot(base, lost);

    // The twelfth entry kept, then lost: the job prints as one without a
    // watermark, and says which one it could not honour and why.
    keep(lost, "SAMPLE");
    const auto [before, marked] = print(lost, "sample");
    EXPECT_GT(CellsApart(marked, plain), 40) << "the kept watermark SAMPLE did not print while it was stored";
    lose(lost);
    const auto [told, without] = print(lost, "without");
    EXPECT_TRUE(Says(told, "The watermark kept in the printing preferences (entry 12 of the watermark list) is not "
                           "stored for this printer: the key \"WaterMark\\WMarkListData9\" is missing, though the "
                           "list's count names it."))
        << told.out;
    EXPECT_TRUE(Says(told, "This job prints without a watermark")) << told.out;
    EXPECT_EQ(CellsApart(without, plain), 0) << "the job with its watermark lost is not the job without one";

    // The sheet opened on the same preferences says it too.
    const Ran sheet = Rxprint(lost, Joined(door.args, {"--list-settings"}));
    EXPECT_EQ(sheet.status, 0) << sheet.out;
    EXPECT_TRUE(Says(sheet, "the document sheet says: Stored Lists: The watermark kept in the printing preferences "
                            "(entry 12 of the watermark list) is not stored for this printer any more"))
        << sheet.out;

    // The fourth entry kept, then entries 10 to 12 lost: it lies in the
    // part stored whole, and prints, without a word of it.
    keep(kept, "DRAFT");
    lose(kept);
    const auto [quiet, draft] = print(kept, "draft");
    EXPECT_FALSE(Says(quiet, "The watermark kept")) << quiet.out;
    EXPECT_GT(CellsApart(draft, plain), 40) << "the kept watermark DRAFT, stored whole, did not print";
}

INSTANTIATE_TEST_SUITE_P(Doors, KeptWatermark, ::testing::Range(0, static_cast<int>(std::size(kDoors))), DoorName);

// ---- the first use's lists on a full disk -------------------------------------------------------

using e2e::ReadTrace;
using e2e::Traced;


// The sheets of a printer whose first use met a full disk where it stores
// its default lists say so with the disk's reason, on the 2000/XP and the
// NT 4.0 printer; the next use stores them.
TEST(FirstUseLists, ListsThatCannotBeStoredAreToldByTheSheets) {
    rxtest::TempRoot outer;
    for (const std::vector<std::string>& system : {std::vector<std::string>{}, std::vector<std::string>{"--nt4"}}) {
        SCOPED_TRACE(system.empty() ? "2000/XP" : "NT 4.0");
        const std::string n = std::to_string(system.size());
        const std::vector<std::string> list = Joined(system, {"--list-settings"});
        const std::string clean = outer.path() + "/clean" + n, trace = clean + ".trace";
        const Ran first = Rxprint(clean, list, {"RX_FAULT_TRACE=" + trace});
        ASSERT_EQ(first.status, 0) << first.out;
        const int whole = e2e::WatermarksOffered(first.out);
        ASSERT_GT(whole, 1) << first.out;
        const std::vector<Traced> lines = ReadTrace(trace);
        const auto at = std::find_if(lines.begin(), lines.end(), [](const Traced& t) {
            return t.kind == "step" && t.what == "driver-version.lists-written";
        });
        ASSERT_NE(at, lines.end()) << rxtest::ReadFile(trace);

        const std::string full = outer.path() + "/full" + n;
        const Ran stopped = Rxprint(full, list, {"RX_FAULT_DISK_FULL_AT=" + std::to_string(at->writes + 1)});
        EXPECT_TRUE(Says(stopped, "the document sheet says: Stored Lists: The default lists of this printer (per-page "
                                  "lists, form files, watermarks and font substitutions) could not be stored: There "
                                  "is not enough space on the disk"))
            << stopped.out;
        EXPECT_EQ(e2e::WatermarksOffered(stopped.out), 1) << stopped.out;

        const Ran next = Rxprint(full, list);
        EXPECT_EQ(next.status, 0) << next.out;
        EXPECT_FALSE(Says(next, "could not be stored")) << next.out;
        EXPECT_EQ(e2e::WatermarksOffered(next.out), whole) << next.out;
    }
}

// A watermark given on the command line while the sheet opens without its
// default lists (they could not be stored: the disk full) is refused for
// that reason, not as a word of the person's: exit 1 (not 2, bad
// arguments), with the sheet's warning and the disk to make room on; the
// same command run again, as told, takes it. A name the list never has
// stays a bad argument.
TEST(FirstUseLists, AnEntryOfListsThatCannotBeStoredIsRefusedForTheirStore) {
    rxtest::TempRoot outer;
    for (const std::vector<std::string>& system : {std::vector<std::string>{}, std::vector<std::string>{"--nt4"}}) {
        SCOPED_TRACE(system.empty() ? "2000/XP" : "NT 4.0");
        const std::string n = std::to_string(system.size());
        const std::vector<std::string> set =
            Joined(system, {"--set", "501=on", "--set", "502=CONFIDENTIAL", "--list-settings"});
        const std::string clean = outer.path() + "/clean" + n, trace = clean + ".trace";
        const Ran first = Rxprint(clean, set, {"RX_FAULT_TRACE=" + trace});
        ASSERT_EQ(first.status, 0) << first.out;
        EXPECT_TRUE(Says(first, "\n  502 = CONFIDENTIAL ")) << first.out;
        const Ran typo = Rxprint(clean, Joined(system, {"--set", "501=on", "--set", "502=CONFIDENTAIL"}));
        EXPECT_EQ(typo.status, 2) << typo.out;
        EXPECT_TRUE(Says(typo, "rxprint: --set 502=CONFIDENTAIL was refused: setting 502 has no entry 'CONFIDENTAIL' "
                               "(it offers (no name), CONFIDENTIAL"))
            << typo.out;
        EXPECT_FALSE(Says(typo, "warning")) << typo.out;
        const std::vector<Traced> lines = ReadTrace(trace);
        const auto at = std::find_if(lines.begin(), lines.end(), [](const Traced& t) {
            return t.kind == "step" && t.what == "driver-version.lists-written";
        });
        ASSERT_NE(at, lines.end()) << rxtest::ReadFile(trace);

        const std::string full = outer.path() + "/full" + n;
        const Ran refused = Rxprint(full, set, {"RX_FAULT_DISK_FULL_AT=" + std::to_string(at->writes + 1)});
        EXPECT_EQ(refused.status, 1) << refused.out;
        EXPECT_TRUE(Says(refused, "rxprint: --set 502=CONFIDENTIAL was refused: setting 502 has no entry "
                                  "'CONFIDENTIAL' (it offers (no name)) now: the sheet opened with the warning "
                                  "\"Stored Lists: The default lists of this printer (per-page lists, form files, "
                                  "watermarks and font substitutions) could not be stored: There is not enough space "
                                  "on the disk"))
            << refused.out;
        EXPECT_TRUE(Says(refused, "rxprint: the disk of the state root ") &&
                    Says(refused, " is full (") && Says(refused, "make room there and run the command again"))
            << refused.out;
        EXPECT_FALSE(Says(refused, "\n  502 = ")) << refused.out;

        const Ran again = Rxprint(full, set);
        EXPECT_EQ(again.status, 0) << again.out;
        EXPECT_TRUE(Says(again, "\n  502 = CONFIDENTIAL ")) << again.out;
    }
}

// ---- a full disk at the spool file -------------------------------------------------------------

// A line of syscallfault's trace: the calls that take space are numbered
// (<write>), with the file they go to.
struct Call {
    int write = 0;
    std::string path;
};

std::vector<Call> ReadCalls(const std::string& file) {
    std::vector<Call> calls;
    std::istringstream in(rxtest::ReadFile(file));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string one; std::getline(fields, one, '\t');) f.push_back(one);
        if (f.size() >= 6 && f[4] != "mark" && std::atoi(f[1].c_str()) > 0)
            calls.push_back(Call{std::atoi(f[1].c_str()), f[5]});
    }
    return calls;
}

// The variables of a run under ptrace, where LeakSanitizer does not run.
std::vector<std::string> TracedVars() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {"ASAN_OPTIONS=" + std::string(asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0"};
}

class FullSpoolDisk : public ::testing::TestWithParam<int> {
protected:
    rxtest::TempRoot outer_;
};

// The writes of the job's spool file where a lost reason would hide: its
// first, one in the middle and its last two (the document's end). Two
// disks: one full from that write on (every call that takes space fails,
// through syscallfault), and one nearly full, where only the growing spool
// file meets no room (its writes fail from that one on, through strace's
// fault injection) while the stores' small writes still fit. Either way the
// job fails and names the full disk.
TEST_P(FullSpoolDisk, EveryWriteOfTheSpoolFileNamesTheDisk) {
    const Door& door = kDoors[GetParam()];
    std::printf("a full disk at the spool file, %s\n", door.name);
#if !defined(RX_SYSCALLFAULT_PATH)
    RX_CANNOT_RUN() << "syscallfault is not built here";
#else
    if (access("/usr/bin/strace", X_OK) != 0) RX_CANNOT_RUN() << "strace is not installed (Debian package strace)";
    const std::string base = outer_.path() + "/base", out = outer_.path() + "/out.prn";
    const std::vector<std::string> print = Joined(door.args, {"--output", out});
    ASSERT_EQ(Rxprint(base, print).status, 0);
    const std::string clean = outer_.path() + "/clean", trace = outer_.path() + "/calls.trace";
    CopyRoot(base, clean);
    const Ran traced = Rxprint(clean, print, TracedVars(), "", {RX_SYSCALLFAULT_PATH, "--trace", trace, "--"});
    ASSERT_EQ(traced.status, 0) << traced.out;
    // The spool file's writes (it lies in the copy traced; each copy of the
    // base root gives its job the same file).
    std::vector<int> spool;
    std::string spoolFile;
    for (const Call& c : ReadCalls(trace))
        if (c.path.size() > 4 && c.path.compare(c.path.size() - 4, 4, ".SPL") == 0) {
            spool.push_back(c.write);
            spoolFile = c.path.substr(clean.size());
        }
    ASSERT_GE(spool.size(), 4u) << rxtest::ReadFile(trace);
    const size_t n = spool.size();
    for (const size_t k : {size_t{0}, n / 2, n - 2, n - 1}) {
        const std::string root = outer_.path() + "/full";
        const std::vector<std::vector<std::string>> faults = {
            {RX_SYSCALLFAULT_PATH, "--full-from", std::to_string(spool[k]), "--"},
            {"strace", "-f", "-qq", "-o", "/dev/null", "-P", root + spoolFile, "-e", "trace=write", "-e",
             "inject=write:error=ENOSPC:when=" + std::to_string(k + 1) + "+"}};
        for (const std::vector<std::string>& fault : faults) {
            SCOPED_TRACE((fault[0] == "strace" ? "the spool file full" : "the disk full") + std::string(" from its write ") +
                         std::to_string(k + 1) + " of " + std::to_string(n));
            CopyRoot(base, root);
            const Ran full = Rxprint(root, print, TracedVars(), "", fault);
            EXPECT_EQ(full.status, 1) << full.out;
            EXPECT_TRUE(Says(full, "rxprint: the job failed: There is not enough space on the disk. (error 112)"))
                << full.out;
            EXPECT_FALSE(Says(full, "no reason")) << full.out;
            EXPECT_FALSE(Says(full, "written to")) << full.out;
        }
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(Doors, FullSpoolDisk, ::testing::Range(0, static_cast<int>(std::size(kDoors))), DoorName);

// A printer installed from the media on LPT1: (its device a file off the
// small disk), its state root on a real tmpfs filled until a few KB are
// left: a job in either language names the full disk.
TEST(RealSmallDisk, AnInstalledPrinterNamesTheFullDisk) {
    rxtest::TempRoot outer;
    rxtest::SmallDisk disk(outer.path() + "/small", "256m");
    SKIP_WITHOUT_SMALL_DISK(disk);
    const std::string root = disk.path() + "/root";
    const Ran installed = RunCommandIn(root, "rxinstall", {"install", "--media", RX_MEDIA_ROOT, "--printer", "LPT1:"});
    ASSERT_EQ(installed.status, 0) << installed.out;
    const size_t at = installed.out.find("printer\t");
    ASSERT_NE(at, std::string::npos) << installed.out;
    const std::string printer = installed.out.substr(at + 8, installed.out.find('\n', at) - at - 8);
    const std::string device = outer.path() + "/lpt1.prn";
    rxtest::WriteFile(root + "/spooler.ini", "[Devices]\nLPT1:=" + device + "\n");
    for (const char* pdl : {"pcl5e", "pclxl"}) {
        const Ran r = Rxprint(root, {"--printer", printer, "--pdl", pdl});
        ASSERT_EQ(r.status, 0) << r.out;
    }
    for (const unsigned long long kb : {8ull, 32ull, 64ull}) {
        ASSERT_TRUE(disk.Fill("filler", kb * 1024));
        for (const char* pdl : {"pcl5e", "pclxl"}) {
            SCOPED_TRACE(std::string(pdl) + ", " + std::to_string(kb) + " KB free");
            const Ran r = Rxprint(root, {"--printer", printer, "--pdl", pdl});
            EXPECT_EQ(r.status, 1) << r.out;
            EXPECT_TRUE(Says(r, "There is not enough space on the disk")) << r.out;
            EXPECT_FALSE(Says(r, "no reason")) << r.out;
        }
        disk.Empty("filler");
    }
}

// ---- jobs that make a form -------------------------------------------------------------------

// A job that makes a form on a printer whose port LPT1: the state root's
// spooler.ini leads to a file: the job sends nothing, so the file keeps the
// earlier job it holds (it is neither emptied nor replaced), in both
// languages; the next job that prints replaces it.
TEST(FormJobs, APortFileKeepsItsJobWhenAFormIsMade) {
    rxtest::TempRoot outer;
    const std::string root = outer.path() + "/root";
    const std::string device = outer.path() + "/lpt1.prn";
    fs::create_directories(root);
    rxtest::WriteFile(root + "/spooler.ini", "[Devices]\r\nLPT1:=" + device + "\r\n");
    const Ran installed = RunCommandIn(root, "rxinstall", {"install", "--media", RX_MEDIA_ROOT, "--printer", "LPT1:"});
    ASSERT_EQ(installed.status, 0) << installed.out;
    const size_t at = installed.out.find("printer\t");
    ASSERT_NE(at, std::string::npos) << installed.out;
    const std::string printer = installed.out.substr(at + 8, installed.out.find('\n', at) - at - 8);
    for (const char* pdl : {"pcl5e", "pclxl"}) {
        SCOPED_TRACE(pdl);
        const Ran printed = Rxprint(root, {"--printer", printer, "--pdl", pdl});
        ASSERT_EQ(printed.status, 0) << printed.out;
        const std::string job = rxtest::ReadFile(device);
        ASSERT_FALSE(job.empty());
        std::string windows = "Z:" + outer.path() + "/" + pdl + ".ztf";
        std::replace(windows.begin(), windows.end(), '/', '\\');
        const Ran made = Rxprint(root, {"--printer", printer, "--pdl", pdl, "--mode", "raster", "--set", "402=on",
                                        "--set", "410=" + windows});
        ASSERT_EQ(made.status, 0) << made.out;
        EXPECT_TRUE(Says(made, "rxprint: nothing was sent to the printer")) << made.out;
        EXPECT_TRUE(fs::exists(outer.path() + "/" + pdl + ".ztf")) << made.out;
        EXPECT_EQ(rxtest::ReadFile(device), job) << "the port's file after the job that made the form";
    }
}


// A job that makes a form (PCL 5e raster, PCL XL; on both printers) says
// the form was made and that nothing was sent; an output file that was
// there before is left as it was and said so, and none is made where there
// was none (nor said left as it was, by a job the driver cancels either).
TEST(FormJobs, SayTheFormWasMadeAndNothingSent) {
    rxtest::TempRoot outer;
    struct Case {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {
        {"PCL 5e raster", {"--pdl", "pcl5e", "--mode", "raster"}},
        {"PCL XL", {"--pdl", "pclxl"}},
        {"PCL 5e raster, NT 4.0", {"--nt4", "--pdl", "pcl5e", "--mode", "raster"}},
        {"PCL XL, NT 4.0", {"--nt4", "--pdl", "pclxl"}},
    };
    const std::string root = outer.path() + "/root";
    int n = 0;
    for (const Case& c : cases) {
        for (const bool earlier : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (earlier ? ", an earlier output file" : ", no earlier output file"));
            const std::string out = outer.path() + "/out" + std::to_string(++n) + ".prn";
            const std::string form = outer.path() + "/form" + std::to_string(n) + ".ztf";
            std::string windows = "Z:" + form;
            std::replace(windows.begin(), windows.end(), '/', '\\');
            if (earlier) rxtest::WriteFile(out, "the earlier job\n");
            const Ran r = Rxprint(root, Joined(c.args, {"--set", "402=on", "--set", "410=" + windows, "--output", out}));
            EXPECT_EQ(r.status, 0) << r.out;
            EXPECT_TRUE(Says(r, "rxprint: made the form file " + windows + " from the sample document: 2 pages"))
                << r.out;
            EXPECT_FALSE(Says(r, "printed the sample document")) << r.out;
            EXPECT_TRUE(Says(r, "rxprint: nothing was sent to the printer")) << r.out;
            EXPECT_EQ(Says(r, out + " is left as it was"), earlier) << r.out;
            EXPECT_TRUE(fs::exists(form));
            if (earlier)
                EXPECT_EQ(rxtest::ReadFile(out), "the earlier job\n");
            else
                EXPECT_FALSE(fs::exists(out));
        }
    }
    // No form is made in PCL 5e vector output: the driver cancels a job
    // given a form to make by the kept preferences, and says so of the
    // output as truly.
    std::string windows = "Z:" + outer.path() + "/vector.ztf";
    std::replace(windows.begin(), windows.end(), '/', '\\');
    const Ran kept = Rxprint(root, {"--pdl", "pcl5e", "--sheet-terminal"}, {}, "tab 2\nclick 402\nset 410 " + windows + "\nok\n");
    ASSERT_EQ(kept.status, 0) << kept.out;
    ASSERT_TRUE(Says(kept, "the printing preferences are kept")) << kept.out;
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "cancelled, an earlier output file" : "cancelled, no earlier output file");
        const std::string out = outer.path() + "/cancelled" + std::to_string(earlier) + ".prn";
        if (earlier) rxtest::WriteFile(out, "the earlier job\n");
        const Ran r = Rxprint(root, {"--pdl", "pcl5e", "--mode", "vector", "--output", out});
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_TRUE(Says(r, "the driver cancelled the job, nothing was printed (" +
                                (earlier ? out + " is left as it was)" : "no " + out + " was made)")))
            << r.out;
        EXPECT_EQ(fs::exists(out), earlier);
    }
}

// ---- the state root -----------------------------------------------------------------------------

// RX_ROOT naming a file, or a folder below one: every command says so at
// its start, naming RX_ROOT and the path, and does nothing.
TEST(StateRootNamed, EveryCommandSaysWhatIsWrongWithIt) {
    rxtest::TempRoot outer;
    const std::string file = outer.path() + "/a-file";
    rxtest::WriteFile(file, "not a folder\n");
    const struct {
        const char* program;
        std::vector<std::string> args;
    } commands[] = {
        {"rxprint", {}}, {"rxinstall", {"list"}}, {"rxlogon", {}}, {"Setup", {}},
    };
    for (const auto& c : commands) {
        for (const bool below : {false, true}) {
            const std::string root = below ? file + "/root" : file;
            SCOPED_TRACE(std::string(c.program) + " with RX_ROOT=" + root);
            const Ran r = RunCommandIn(root, c.program, c.args);
            EXPECT_NE(r.status, 0) << r.out;
            const std::string said = std::string(c.program) + ": the state root RX_ROOT=" + root +
                                     (below ? " cannot be made: Not a directory" : " is not a folder");
            EXPECT_TRUE(Says(r, said)) << r.out;
            EXPECT_FALSE(Says(r, "cannot be used: The system cannot find the path specified")) << r.out;
            EXPECT_EQ(rxtest::ReadFile(file), "not a folder\n");
        }
    }
}

}  // namespace
