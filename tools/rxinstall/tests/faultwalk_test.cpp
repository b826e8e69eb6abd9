// The fault walk: each installer command is run once from a prepared state
// root with the fault switch's trace on, which lists its steps and writes;
// then, for every N, the command is run from a copy of the same root and
// killed at its Nth step, or met by a full disk at its Nth write. After
// each, the same command run again must finish, and the state root must
// equal the clean run's (snapshot.py: the stores with the printers, their
// settings and the person's printing preferences, the registry's print,
// uninstall and run-once keys, every file, temporary ones included).
//
// The commands: install, uninstall, uninstall --keep-settings and update
// (against a loopback file server with a signed Driver.ini and package),
// each on Windows XP and on NT 4.0 SP6. A point whose faulted state root
// equals one already finished is not run again (the same root gives the
// same run). Each walk prints its points and its time. CI walks three points
// of each command spread over its run (its first, middle and last), and for
// a kill the step that removes the printers where the command has one;
// RX_FAULTWALK_ALL=1 walks every one, RX_FAULTWALK_POINT=N the Nth alone;
// with RX_KEEP_TEST_ROOT the roots stay.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

#include "fileserver.h"
#include "personsettings.h"
#include "rx/winspool.h"
#include "rxinstallrun.h"
#include "rxtest.h"

namespace fs = std::filesystem;

namespace {

using rxinstalltest::FileServer;

// The end of a run: its exit code, whether it was killed, what it printed.
struct RunEnd {
    int code = -1;
    bool killed = false;
    std::string out;
};

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// One run of a program of the build in a state root: its arguments, the
// folder it starts in (the state root when empty) and what a person types
// (the terminal responder's script).
struct Run {
    std::string program;
    std::vector<std::string> args;
    std::string folder, typed;
    std::vector<std::string> vars;  // "NAME=value" each
};

// Runs one run in a state root of its own, with extra variables.
RunEnd RunIn(const std::string& root, const std::vector<std::string>& vars, const Run& run) {
    std::string cmd = "cd " + Quote(run.folder.empty() ? root : run.folder) + " && exec env RX_ROOT=" + Quote(root);
    for (const std::string& v : vars) cmd += " " + Quote(v);
    for (const std::string& v : run.vars) cmd += " " + Quote(v);
    cmd += " " + Quote(run.program);
    for (const std::string& a : run.args) cmd += " " + Quote(a);
    std::string input = "/dev/null";
    if (!run.typed.empty()) {
        input = root + ".typed";
        rxtest::WriteFile(input, run.typed);
    }
    cmd += " 2>&1 <" + Quote(input);
    RunEnd r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int status = pclose(p);
    r.killed = WIFSIGNALED(status);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Runs the runs in turn, up to the first that fails or is killed.
RunEnd RunAll(const std::string& root, const std::vector<std::string>& vars, const std::vector<Run>& runs) {
    RunEnd all;
    all.code = 0;
    for (const Run& run : runs) {
        const RunEnd r = RunIn(root, vars, run);
        all.out += r.out;
        all.code = r.code;
        all.killed = r.killed;
        if (r.killed || r.code != 0) break;
    }
    return all;
}

// The system's Python where there is one (a version manager's shim on PATH
// costs a second at each start), else the first on PATH.
std::string Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

std::string Snapshot(const std::string& root, const std::string& cache) {
    rxinstalltest::Outcome s =
        rxinstalltest::Shell(Python() + " " RX_SNAPSHOT_PY " " + Quote(root) + " --driver-keys --cache " + Quote(cache));
    EXPECT_EQ(s.code, 0) << s.out;
    return s.out;
}

// The lines of a that b lacks, and of b that a lacks, marked - and +.
std::string Difference(const std::string& a, const std::string& b) {
    auto lines = [](const std::string& t) {
        std::multiset<std::string> out;
        std::istringstream in(t);
        for (std::string l; std::getline(in, l);) out.insert(l);
        return out;
    };
    // Whole lines are compared; a long one is shown by its start and end.
    auto shown = [](const std::string& l) {
        return l.size() <= 400 ? l : l.substr(0, 300) + " ... " + l.substr(l.size() - 90);
    };
    const std::multiset<std::string> la = lines(a), lb = lines(b);
    std::string d;
    for (const auto& l : la)
        if (la.count(l) > lb.count(l)) d += "- " + shown(l) + "\n";
    for (const auto& l : lb)
        if (lb.count(l) > la.count(l)) d += "+ " + shown(l) + "\n";
    return d;
}

void CopyRoot(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::remove_all(to, ec);
    ASSERT_EQ(rxinstalltest::Shell("cp -a " + Quote(from) + " " + Quote(to)).code, 0);
}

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

// Whether a failed run said that the disk is full.
bool NamesTheFullDisk(const std::string& out) {
    for (const char* text : {"There is not enough space on the disk", "database or disk is full", "No space left on device"})
        if (out.find(text) != std::string::npos) return true;
    return false;
}

enum class Fault { Kill, DiskFull };

// The points a walk of count steps or writes visits: RX_FAULTWALK_POINT=N
// the Nth alone (to look at one), RX_FAULTWALK_ALL=1 every one; else (CI,
// whose two cores cannot run every point of every command in its time)
// kCiPoints spread evenly over the run, its first and last among them, and
// the points named in always.
constexpr int kCiPoints = 3;

std::vector<int> Points(int count, const std::vector<int>& always) {
    std::vector<int> points;
    if (const char* only = std::getenv("RX_FAULTWALK_POINT")) {
        const int n = std::atoi(only);
        if (n >= 1 && n <= count) points.push_back(n);
        return points;
    }
    if (std::getenv("RX_FAULTWALK_ALL") || count <= kCiPoints) {
        for (int n = 1; n <= count; ++n) points.push_back(n);
        return points;
    }
    std::set<int> chosen;
    for (int i = 0; i < kCiPoints; ++i) chosen.insert(1 + i * (count - 1) / (kCiPoints - 1));
    for (int n : always)
        if (n >= 1 && n <= count) chosen.insert(n);
    return {chosen.begin(), chosen.end()};
}

// A command of the walk: how its state root is prepared (in the process's
// own root, RX_ROOT), its runs for a state root and, where a person does
// something else first after a fault (the next logon runs what an update
// left to run), that; the command itself is run again when the root still
// differs from a clean run's after it.
struct Command {
    std::function<void(const std::string& root)> prepare;
    std::function<std::vector<Run>(const std::string& root)> runs;
    std::function<std::vector<Run>(const std::string& root)> first;
};

// Walks every step (Kill) or every write (DiskFull) of the command.
void Walk(const char* name, const Command& c, Fault fault) {
    rxtest::TempRoot base;
    c.prepare(base.path());
    if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped()) return;
    const std::string work = base.path() + ".walk";
    fs::create_directories(work);
    const std::string cache = work + "/digests.json";
    const auto started = std::chrono::steady_clock::now();

    // The clean run and its trace.
    const std::string clean = work + "/clean";
    CopyRoot(base.path(), clean);
    const RunEnd first = RunAll(clean, {"RX_FAULT_TRACE=" + work + "/clean.trace"}, c.runs(clean));
    ASSERT_EQ(first.code, 0) << name << ": the clean run\n" << first.out;
    const std::string want = Snapshot(clean, cache);
    const std::vector<TraceLine> trace = ReadTrace(work + "/clean.trace");
    ASSERT_FALSE(trace.empty()) << name << ": the clean run passed no step and made no write\n" << first.out;
    const int count = fault == Fault::Kill ? trace.back().steps : trace.back().writes;
    const char* kind = fault == Fault::Kill ? "step" : "write";
    ASSERT_GT(count, 0) << name << ": no " << kind;
    fs::remove_all(clean);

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
    const std::vector<int> points = Points(count, always);
    for (size_t p = 0; p < points.size() && failures < 5; ++p) {
        const int n = points[p];
        std::string at;
        for (const TraceLine& l : trace)
            if (l.kind == kind && (fault == Fault::Kill ? l.steps : l.writes) == n) at = l.name;
        const std::string point = work + "/point";
        CopyRoot(base.path(), point);
        const std::string var = fault == Fault::Kill ? "RX_FAULT_STOP_AT=" : "RX_FAULT_DISK_FULL_AT=";
        const std::string pointTrace = work + "/point.trace";
        fs::remove(pointTrace);
        const RunEnd faulted = RunAll(point, {var + std::to_string(n), "RX_FAULT_TRACE=" + pointTrace}, c.runs(point));
        const std::string where = std::string(name) + ", " + kind + " " + std::to_string(n) + " (" + at + ")";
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
    const auto seconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count() / 1000.0;
    std::printf("%s: %d %ss, %zu walked, %d run again, %.1f s\n", name, count, kind, points.size(), runAgain,
                seconds);
    std::error_code ec;
    if (std::getenv("RX_KEEP_TEST_ROOT")) return;
    fs::remove_all(work, ec);
    fs::remove_all(base.path() + ".media", ec);
}

// ---- the commands ----

constexpr char kMedia[] = RX_MEDIA_ROOT;

void WriteProfile(const std::string& root, bool nt4) {
    rxtest::WriteFile(root + "/system.ini", nt4 ? "[System]\r\nProfile=nt4\r\nServicePack=6\r\nTimeScale=1000\r\n"
                                                : "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n");
}

// The media's driver installed with its printer on LPT1:, and the person's
// settings of it: printing preferences of their own (three copies), the
// printer's default document settings (two-sided), an installed finisher
// and a stored value.
void InstallWithSettings(const std::string& root, bool nt4) {
    WriteProfile(root, nt4);
    rxinstalltest::Outcome installed =
        rxinstalltest::RxInstall({"install", "--media", kMedia, "--printer", "LPT1:"});
    ASSERT_EQ(installed.code, 0) << installed.out;
    const std::string printer = "VARSEL TORDANE RXA";
    ASSERT_NE(installed.out.find("printer\t" + printer + "\n"), std::string::npos) << installed.out;
    rxinstalltest::SetDocumentDefault(printer, [](DEVMODEW* dm) {
        dm->dmDuplex = DMDUP_VERTICAL;
        dm->dmFields |= DM_DUPLEX;
    });
    rxinstalltest::SetOwnPreferences(printer, [](DEVMODEW* dm) {
        dm->dmCopies = 3;
        dm->dmFields |= DM_COPIES;
    });
    rxinstalltest::Outcome device = rxinstalltest::Shell(std::string(RXPRINT_PATH) + " --printer " + Quote(printer) +
                                                         " --list-settings --device 804=Installed");
    ASSERT_EQ(device.code, 0) << device.out;
    rxinstalltest::SetPrinterValue(printer, u"UDPaper3", {'p', 'a', 'p', 'e', 'r', 3});
}

// A run of rxinstall with these arguments.
Run Rx(std::vector<std::string> args) { return {RXINSTALL_PATH, std::move(args), {}, {}, {}}; }

Command Install(bool nt4) {
    return {[nt4](const std::string& root) {
                WriteProfile(root, nt4);
                ASSERT_EQ(rxinstalltest::RxInstall({"list"}).code, 0);
            },
            [](const std::string&) {
                return std::vector<Run>{Rx({"install", "--media", kMedia, "--printer", "LPT1:"})};
            },
            {}};
}

Command Uninstall(bool nt4, bool keep) {
    return {[nt4](const std::string& root) { InstallWithSettings(root, nt4); },
            [keep](const std::string& root) {
                std::vector<std::string> a{"uninstall", "--media", kMedia};
                if (keep) a.insert(a.end(), {"--keep-settings", root + "/drive_c/kept"});
                return std::vector<Run>{Rx(a)};
            },
            {}};
}

// The signed Driver.ini and newer package, published once for the program
// and served on loopback.
class UpdateSource {
public:
    static UpdateSource& Get() {
        static UpdateSource s;
        return s;
    }
    // The signed Driver.ini of the newer driver: on NT 4.0 the one whose
    // NT 4.0 component has a package of its own.
    std::string url(bool nt4 = false) const {
        return server_ && server_->port() > 0 ? base_ + (nt4 ? "/clients.ini" : "/good.ini") : std::string();
    }

private:
    UpdateSource() {
        folder_ = fs::temp_directory_path().string() + "/rxfaultwalk-served-" + std::to_string(getpid());
        fs::create_directories(folder_);
        server_ = std::make_unique<FileServer>(folder_);
        if (server_->port() <= 0) return;
        base_ = "http://127.0.0.1:" + std::to_string(server_->port());
        rxinstalltest::Outcome made = rxinstalltest::Shell("python3 " RX_UPDATEFIXTURE_PY " " + Quote(kMedia) + " " +
                                                           Quote(folder_) + " " + base_ +
                                                           " " RX_UPDATE_KEY_DIR "/UpdateKey.key");
        if (made.code != 0) server_.reset();
    }
    ~UpdateSource() {
        server_.reset();
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    std::string folder_, base_;
    std::unique_ptr<FileServer> server_;
};

Command Update(bool nt4) {
    return {[nt4](const std::string& root) {
                ASSERT_FALSE(UpdateSource::Get().url().empty()) << "the update source does not run";
                InstallWithSettings(root, nt4);
            },
            [nt4](const std::string&) {
                return std::vector<Run>{Rx({"update", "--media", kMedia, "--url", UpdateSource::Get().url(nt4)})};
            },
            {}};
}

// The wizard (Setup with the terminal responder, as a person types) started
// from a copy of the media beside the state root, whose Driver.ini names the
// loopback update source.
std::string MediaCopy(const std::string& root) {
    const std::string media = root + ".media";
    std::error_code ec;
    if (!fs::exists(media + "/Setup.exe", ec)) {
        fs::copy(kMedia, media, fs::copy_options::recursive, ec);
        const std::string ini = media + "/Drivers/Driver.ini";
        std::string text = rxtest::ReadFile(ini);
        const std::string from = "URL=http://www.varsel-tordane.example/drivers/rxa/Driver.ini";
        const size_t at = text.find(from);
        if (at != std::string::npos && !UpdateSource::Get().url().empty()) {
            std::string url = UpdateSource::Get().url();
            url.replace(url.rfind('/') + 1, std::string::npos, "clients.ini");
            text.replace(at, from.size(), "URL=" + url);
            rxtest::WriteFile(ini, text);
        }
    }
    return media;
}

Run Wizard(const std::string& media, const std::string& typed) {
    return {media + "/Setup.exe", {}, media, typed, {"RX_UI_RESPONDER=terminal"}};
}

// The next logon: it runs the run-once commands (the staged installer of an
// update, through the uninstaller program).
Run Logon() { return {RXLOGON_PATH, {}, {}, {}, {"RX_UI_RESPONDER=terminal"}}; }

// Licence, readme, setup menu (uninstall), the driver ticked, the printers
// confirmed.
constexpr char kWizardUninstall[] =
    "click 1006\nclick 1143\nclick 1137\nclick 1143\nrow 1148 0\nkey 1148 space\nclick 1162\nclick 1168\nok\nok\n";
// Licence, readme, the newest-driver check (yes), update, the list as it
// stands, Install, the warning, the restart question.
constexpr char kWizardUpdate[] =
    "click 1006\nclick 1143\nclick 1185\nyes\nclick 1136\nclick 1143\nclick 1171\nok\nok\n";

// On NT 4.0 without the LPR Port monitor the wizard first says so (OK).
std::string Typed(bool nt4, const char* script) { return (nt4 ? std::string("ok\n") : std::string()) + script; }

Command WizardUninstall(bool nt4) {
    return {[nt4](const std::string& root) {
                MediaCopy(root);
                InstallWithSettings(root, nt4);
            },
            [nt4](const std::string& root) {
                const size_t walk = root.rfind(".walk/");
                return std::vector<Run>{Wizard(MediaCopy(root.substr(0, walk)), Typed(nt4, kWizardUninstall))};
            },
            {}};
}

Command WizardUpdate(bool nt4) {
    return {[nt4](const std::string& root) {
                ASSERT_FALSE(UpdateSource::Get().url().empty()) << "the update source does not run";
                MediaCopy(root);
                InstallWithSettings(root, nt4);
            },
            [nt4](const std::string& root) {
                const size_t walk = root.rfind(".walk/");
                return std::vector<Run>{Wizard(MediaCopy(root.substr(0, walk)), Typed(nt4, kWizardUpdate)), Logon()};
            },
            [](const std::string&) { return std::vector<Run>{Logon()}; }};
}

struct WalkCase {
    const char* name;
    Command (*make)(bool nt4, bool keep);
    bool nt4, keep;
    Fault fault;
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
    Walk(w.name, w.make(w.nt4, w.keep), w.fault);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, FaultWalk,
    ::testing::Values(WalkCase{"install_xp_kill", MakeInstall, false, false, Fault::Kill},
                      WalkCase{"install_xp_full", MakeInstall, false, false, Fault::DiskFull},
                      WalkCase{"install_nt4_kill", MakeInstall, true, false, Fault::Kill},
                      WalkCase{"install_nt4_full", MakeInstall, true, false, Fault::DiskFull},
                      WalkCase{"uninstall_xp_kill", MakeUninstall, false, false, Fault::Kill},
                      WalkCase{"uninstall_xp_full", MakeUninstall, false, false, Fault::DiskFull},
                      WalkCase{"uninstall_nt4_kill", MakeUninstall, true, false, Fault::Kill},
                      WalkCase{"uninstall_nt4_full", MakeUninstall, true, false, Fault::DiskFull},
                      WalkCase{"keepsettings_xp_kill", MakeUninstall, false, true, Fault::Kill},
                      WalkCase{"keepsettings_xp_full", MakeUninstall, false, true, Fault::DiskFull},
                      WalkCase{"keepsettings_nt4_kill", MakeUninstall, true, true, Fault::Kill},
                      WalkCase{"keepsettings_nt4_full", MakeUninstall, true, true, Fault::DiskFull},
                      WalkCase{"update_xp_kill", MakeUpdate, false, false, Fault::Kill},
                      WalkCase{"update_xp_full", MakeUpdate, false, false, Fault::DiskFull},
                      WalkCase{"update_nt4_kill", MakeUpdate, true, false, Fault::Kill},
                      WalkCase{"update_nt4_full", MakeUpdate, true, false, Fault::DiskFull},
                      WalkCase{"wizarduninstall_xp_kill", MakeWizardUninstall, false, false, Fault::Kill},
                      WalkCase{"wizarduninstall_nt4_kill", MakeWizardUninstall, true, false, Fault::Kill},
                      WalkCase{"wizardupdate_xp_kill", MakeWizardUpdate, false, false, Fault::Kill},
                      WalkCase{"wizardupdate_nt4_kill", MakeWizardUpdate, true, false, Fault::Kill}),
    [](const ::testing::TestParamInfo<WalkCase>& i) { return std::string(i.param.name); });
