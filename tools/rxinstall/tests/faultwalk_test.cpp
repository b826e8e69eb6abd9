// The fault walk: each installer command is run once from a prepared state
// root with the fault switch's trace on, which lists its steps and writes;
// then, for a point N, the command is run from a copy of the same root and
// killed at its Nth step, or met by a full disk at its Nth write. After
// each, the same command run again must finish, and the state root must
// equal the clean run's (snapshot.py: the stores with the printers, their
// settings and the persons' printing preferences, the registry's print,
// uninstall and run-once keys, every file, temporary ones included).
//
// The commands: install, uninstall, uninstall --keep-settings and update
// (against a loopback file server with a signed Driver.ini and package),
// and the wizard's uninstall and update with the next logon, each on
// Windows XP and on NT 4.0 SP6. The state roots they start from are made
// once for every walk program of the build (walksupport.h), and a
// command's kills and full disks share its clean run. A point whose
// faulted state root equals one already finished is not run again (the
// same root gives the same run). Each walk prints its points and its time.
// CI walks each command on one system (the NT 4.0 commands, the wizard's
// uninstall on Windows XP; the system-call walk takes the Windows XP
// commands), and of each fault the middle point of its run, one drawn with
// the seed (printed, the same every run; RX_FAULTWALK_SEED=S or random
// draws another) and for a kill the step that removes the printers where
// the command has one;
// RX_FAULTWALK_ALL=1 walks every command and every point,
// RX_FAULTWALK_POINT=N the Nth alone; with RX_KEEP_TEST_ROOT the roots stay.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "walksupport.h"

namespace fs = std::filesystem;

namespace {

using namespace walk;

// One line of the trace: kind, the counts with it, and what it names.
struct TraceLine {
    std::string kind, name;
    int steps = 0, writes = 0;
};

std::vector<TraceLine> ReadTrace(const std::string& path) {
    std::vector<TraceLine> lines;
    std::error_code ec;
    if (!fs::exists(path, ec)) return lines;
    std::istringstream in(rxtest::ReadFile(path));
    for (std::string text; std::getline(in, text);) {
        std::vector<std::string> f;
        std::istringstream fields(text);
        for (std::string part; std::getline(fields, part, '\t');) f.push_back(part);
        if (f.size() < 5) continue;
        lines.push_back({f[0], f[4], std::atoi(f[1].c_str()), std::atoi(f[2].c_str())});
    }
    return lines;
}

enum class Fault { Kill, DiskFull };

// The points CI walks of each command and fault (RX_FAULTWALK_ALL=1 walks
// every one): the middle of the run, one drawn with the seed, and for a kill
// the step that removes the printers where the command has one. The first
// and the last points of the runs are walked by the whole walk.
constexpr int kCiSpread = 1, kCiSample = 1;

// A command of the walk: the state root it starts from, its runs for a
// state root and, where a person does something else first after a fault
// (the next logon runs what an update left to run), that; the command itself
// is run again when the root still differs from a clean run's after it.
struct Command {
    std::function<std::string()> root;
    std::function<std::vector<Run>(const std::string& root)> runs;
    std::function<std::vector<Run>(const std::string& root)> first;
};

// Walks the steps (Kill) and the writes (DiskFull) of the command from one
// clean run.
void Walk(const std::string& name, const Command& c, const std::vector<Fault>& faults) {
    Seed();
    const std::string base = c.root();
    ASSERT_FALSE(base.empty()) << name << ": the state root could not be prepared";
    const std::string work = fs::temp_directory_path().string() + "/rxfaultwalk-" + std::to_string(getpid()) + "-" + name;
    std::error_code ec;
    fs::remove_all(work, ec);
    fs::create_directories(work);
    const std::string cache = work + "/digests.json";

    // The clean run and its trace, made where each point is made.
    const std::string clean = work + "/point";
    CopyRoot(base, clean);
    const RunEnd first = RunAll(clean, {"RX_FAULT_TRACE=" + work + "/clean.trace"}, c.runs(clean));
    ASSERT_EQ(first.code, 0) << name << ": the clean run\n" << first.out;
    const std::string want = Snapshot(clean, cache);
    const std::vector<TraceLine> trace = ReadTrace(work + "/clean.trace");
    ASSERT_FALSE(trace.empty()) << name << ": the clean run passed no step and made no write\n" << first.out;
    fs::remove_all(clean, ec);

    for (const Fault fault : faults) {
        const auto started = std::chrono::steady_clock::now();
        const int count = fault == Fault::Kill ? trace.back().steps : trace.back().writes;
        const char* kind = fault == Fault::Kill ? "step" : "write";
        const std::string walked = name + (fault == Fault::Kill ? "_kill" : "_full");
        EXPECT_GT(count, 0) << walked << ": no " << kind;
        if (count == 0) continue;
        std::set<std::string> finished;  // faulted state roots already run again
        int runAgain = 0, failures = 0;
        // A kill where the printers are gone and not yet back is the one a
        // person meets worst: always walked.
        std::vector<int> always;
        if (fault == Fault::Kill)
            for (const TraceLine& l : trace)
                if (l.kind == "step" && l.name == "printer.removed") {
                    always.push_back(l.steps);
                    break;
                }
        const std::vector<int> points = Points(walked, count, kCiSpread, kCiSample, always);
        for (size_t p = 0; p < points.size() && failures < 5; ++p) {
            const int n = points[p];
            std::string at;
            for (const TraceLine& l : trace)
                if (l.kind == kind && (fault == Fault::Kill ? l.steps : l.writes) == n) at = l.name;
            const std::string point = work + "/point";
            CopyRoot(base, point);
            const std::string var = fault == Fault::Kill ? "RX_FAULT_STOP_AT=" : "RX_FAULT_DISK_FULL_AT=";
            const std::string pointTrace = work + "/point.trace";
            fs::remove(pointTrace, ec);
            const RunEnd faulted =
                RunAll(point, {var + std::to_string(n), "RX_FAULT_TRACE=" + pointTrace}, c.runs(point));
            const std::string where = walked + ", " + kind + " " + std::to_string(n) + " (" + at + ")";
            bool ok = true;
            if (fault == Fault::Kill) {
                // Killed there: the run's own process, or the process of the run
                // that passed the step (the continuation the next logon starts),
                // which then went no further.
                const std::vector<TraceLine> passed = ReadTrace(pointTrace);
                ok = faulted.killed || (!passed.empty() && passed.back().steps == n);
                EXPECT_TRUE(ok) << where << ": not killed\n" << faulted.out;
            } else if (faulted.code != 0) {
                ok = NamesTheFullDisk(faulted.out);
                EXPECT_TRUE(ok) << where << ": the failure does not say that the disk is full\n" << faulted.out;
            }
            const std::string state = Snapshot(point, cache);
            if (!finished.insert(state).second) continue;
            ++runAgain;
            RunEnd again;
            std::string got, afterFirst;
            if (c.first) {
                again = RunAll(point, {}, c.first(point));
                got = Snapshot(point, cache);
                if (got != want) afterFirst = "after what a person does first:\n" + Difference(want, got);
            }
            if (!c.first || (again.code == 0 && got != want)) {
                const RunEnd command = RunAll(point, {}, c.runs(point));
                again.out += command.out;
                again.code = command.code;
                got = Snapshot(point, cache);
            }
            EXPECT_EQ(again.code, 0) << where << ": the same command again\n" << again.out << "\nthe faulted run:\n"
                                     << faulted.out;
            EXPECT_TRUE(got == want) << where << ": the state root after the second run differs from a clean run's:\n"
                                     << Difference(want, got) << afterFirst << "the second run:\n" << again.out
                                     << "\nthe faulted run:\n" << faulted.out;
            if (!ok || again.code != 0 || got != want) ++failures;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("%s: %d %ss, %zu walked, %d run again, %.1f s\n", walked.c_str(), count, kind, points.size(),
                    runAgain, seconds);
    }
    if (!std::getenv("RX_KEEP_TEST_ROOT")) fs::remove_all(work, ec);
}

// ---- the commands ----

std::string Fresh(bool nt4) {
    return Prepared(nt4 ? "fresh_nt4" : "fresh_xp", [nt4](const std::string& root) { WriteProfile(root, nt4); });
}

std::string Installed(bool nt4) {
    return Prepared(nt4 ? "installed_nt4" : "installed_xp",
                    [nt4](const std::string& root) { InstallWithSettings(root, nt4); });
}

Command Install(bool nt4) {
    return {[nt4] { return Fresh(nt4); },
            [](const std::string&) {
                return std::vector<Run>{Rx({"install", "--media", kMedia, "--printer", "LPT1:"})};
            },
            {}};
}

Command Uninstall(bool nt4, bool keep) {
    return {[nt4] { return Installed(nt4); },
            [keep](const std::string& root) {
                std::vector<std::string> a{"uninstall", "--media", kMedia};
                if (keep) a.insert(a.end(), {"--keep-settings", root + "/drive_c/kept"});
                return std::vector<Run>{Rx(a)};
            },
            {}};
}

Command Update(bool nt4) {
    return {[nt4] { return Installed(nt4); },
            [nt4](const std::string&) {
                return std::vector<Run>{Rx({"update", "--media", kMedia, "--url", UpdateSource::Get().url(nt4)})};
            },
            {}};
}

Command WizardUninstall(bool nt4) {
    return {[nt4] { return Installed(nt4); },
            [nt4](const std::string&) { return std::vector<Run>{Wizard(Typed(nt4, kWizardUninstall))}; }, {}};
}

Command WizardUpdate(bool nt4) {
    return {[nt4] { return Installed(nt4); },
            [nt4](const std::string&) { return std::vector<Run>{Wizard(Typed(nt4, kWizardUpdate)), Logon()}; },
            [](const std::string&) { return std::vector<Run>{Logon()}; }};
}

struct WalkCase {
    const char* name;
    Command (*make)(bool nt4, bool keep);
    bool nt4, keep;
    bool diskFull;  // walked at its writes as well as at its steps
    bool update;    // needs the update source
    // Walked in CI: each command on one system; the other system's walk of
    // it repeats the same steps and writes of the installer (the system-call
    // walk takes the Windows XP commands between the steps) and is walked
    // with RX_FAULTWALK_ALL=1.
    bool ci;
    friend void PrintTo(const WalkCase& w, std::ostream* os) { *os << w.name; }
};

Command MakeInstall(bool nt4, bool) { return Install(nt4); }
Command MakeUninstall(bool nt4, bool keep) { return Uninstall(nt4, keep); }
Command MakeUpdate(bool nt4, bool) { return Update(nt4); }
Command MakeWizardUninstall(bool nt4, bool) { return WizardUninstall(nt4); }
Command MakeWizardUpdate(bool nt4, bool) { return WizardUpdate(nt4); }

class FaultWalk : public ::testing::TestWithParam<WalkCase> {};

}  // namespace

TEST_P(FaultWalk, TheSameCommandAgainFinishesAsACleanRun) {
    const WalkCase& w = GetParam();
    if (!w.ci && !WholeWalk()) GTEST_SKIP() << "walked with RX_FAULTWALK_ALL=1";
    if (w.update) ASSERT_FALSE(UpdateSource::Get().url().empty()) << "the update source does not run";
    std::vector<Fault> faults{Fault::Kill};
    if (w.diskFull) faults.push_back(Fault::DiskFull);
    Walk(w.name, w.make(w.nt4, w.keep), faults);
}

// One test per command and system: its kills and its full disks share the
// clean run. CI walks the NT 4.0 commands and the wizard's uninstall on
// Windows XP.
INSTANTIATE_TEST_SUITE_P(
    Commands, FaultWalk,
    ::testing::Values(WalkCase{"install_xp", MakeInstall, false, false, true, false, false},
                      WalkCase{"install_nt4", MakeInstall, true, false, true, false, true},
                      WalkCase{"uninstall_xp", MakeUninstall, false, false, true, false, false},
                      WalkCase{"uninstall_nt4", MakeUninstall, true, false, true, false, true},
                      WalkCase{"keepsettings_xp", MakeUninstall, false, true, true, false, false},
                      WalkCase{"keepsettings_nt4", MakeUninstall, true, true, true, false, true},
                      WalkCase{"update_xp", MakeUpdate, false, false, true, true, false},
                      WalkCase{"update_nt4", MakeUpdate, true, false, true, true, true},
                      WalkCase{"wizarduninstall_xp", MakeWizardUninstall, false, false, false, false, true},
                      WalkCase{"wizarduninstall_nt4", MakeWizardUninstall, true, false, false, false, false},
                      WalkCase{"wizardupdate_xp", MakeWizardUpdate, false, false, false, true, false},
                      WalkCase{"wizardupdate_nt4", MakeWizardUpdate, true, false, false, true, true}),
    [](const ::testing::TestParamInfo<WalkCase>& i) { return std::string(i.param.name); });
