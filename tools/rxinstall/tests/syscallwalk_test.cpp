// The system-call fault walk: faults made by the kernel's calls, not at the
// program's own marks. Each command (rxprint's first use, a print, the
// sheet's OK, the device sheet, a library save and import, a form save;
// rxinstall install, uninstall with and without --keep-settings, update;
// Setup's install and update; rxlogon's continuation of an update) is run
// once from its prepared state root under syscallfault, which numbers the
// calls that change files across every process of the run. Then, from a
// copy of the same root, for a point N:
// - kill: the process making the Nth call is killed (SIGKILL) as it enters it;
// - full: from the Nth call that takes space on, every one fails with ENOSPC.
// After each point:
// - the faulted run did not hang, abort or crash; a run that exited 0 left
//   the state of a success (the clean run's); a failed run under a full
//   disk said that the disk is full;
// - what a person does next (the same command again, or for an update the
//   next logon first) finishes, and the state root equals the clean run's
//   (snapshot.py --driver-keys: the stores with the printers and every
//   person's preferences, the registry's keys and the persons' lists, every
//   file), or for a command whose second run finishes what its first left
//   for later (a form save: the form made is listed when the next run opens
//   the form page) what the same command leaves run twice; both persons'
//   printing preferences of an installed printer stay, and every person's
//   lists read whole.
// And a real tmpfs with a few KB free under install, uninstall and update:
// the failure says that the disk is full, and the same command on a disk
// with room finishes as a clean run.
//
// CI walks, of each command (a test each, its kills and full disks sharing
// one clean run), the points where a mistake would hide, chosen from the
// clean run's calls (CiPoints: the edges of each run of store transactions,
// each rename or link that puts a file in place, the first call after each
// of the platform's steps; of each kind at most five, its first, its last
// and three spread between: Thinned), the same every run; Setup's update up to its logon,
// which rxlogon's walk takes from the same state; and one free space of the
// tmpfs (drawn with the seed, printed; RX_FAULTWALK_SEED=S draws another). RX_FAULTWALK_ALL=1 walks those
// and the first call after each of the platform's own marks (steps, files
// written, store transactions) and of every stretch of calls on one file by
// one process in a row (for a kill not a flush nor a log's line), and every
// free space, with the commands on NT 4.0 too; RX_FAULTWALK_POINT=N the Nth
// call alone. A failing point fails the test and prints a line
// "faultpoint<TAB>command<TAB>..." with what went wrong.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "need.h"
#include "rx/paths.h"
#include "settings/paramtables.h"
#include "settings/regstore.h"
#include "settings/userlists.h"
#include "settings/usertypes.h"
#include "usbdevice.h"
#include "walksupport.h"

namespace fs = std::filesystem;

namespace {

using namespace walk;

// ---- the calls of a run ----

// A line of syscallfault's trace.
struct Call {
    long n = 0, write = 0;
    int pid = 0;
    std::string program, name, path, fault;
};

std::vector<Call> ReadCalls(const std::string& file) {
    std::vector<Call> calls;
    std::error_code ec;
    if (!fs::exists(file, ec)) return calls;
    std::istringstream in(rxtest::ReadFile(file));
    for (std::string text; std::getline(in, text);) {
        std::vector<std::string> f;
        std::istringstream fields(text);
        for (std::string part; std::getline(fields, part, '\t');) f.push_back(part);
        if (f.size() < 6) continue;
        calls.push_back({std::atol(f[0].c_str()), std::atol(f[1].c_str()), std::atoi(f[2].c_str()), f[3], f[4], f[5],
                         f.size() > 6 ? f[6] : std::string()});
    }
    return calls;
}

// A call as the walk names it: its program, the call and its path, below
// the state root relative to it.
std::string Shown(const Call& c, const std::string& root) {
    std::string p = c.path;
    if (p.rfind(root + "/", 0) == 0) p = p.substr(root.size() + 1);
    return c.program + " " + c.name + " " + p;
}

enum class Fault { Kill, Full };

const char* FaultName(Fault f) { return f == Fault::Kill ? "kill" : "ENOSPC"; }

// ---- the persons and their lists ----

std::string AccountUser() {
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buf[4096];
    if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name) return found->pw_name;
    const char* u = std::getenv("USER");
    return u && *u ? u : "user";
}

// The lists of a person's printer that the settings core finds not whole
// (bit 1 << REGLIST_*), in a state root.
DWORD ListFaults(const std::string& root, const std::string& printer, const std::string& user) {
    const char* previousRoot = std::getenv("RX_ROOT");
    const std::string keptRoot = previousRoot ? previousRoot : "";
    const char* previousUser = std::getenv("RX_USER_NAME");
    const std::string keptUser = previousUser ? previousUser : "";
    setenv("RX_ROOT", root.c_str(), 1);
    setenv("RX_USER_NAME", user.c_str(), 1);
    rx::ResetStateRoot();
    REGENTRYTABLE table = {};
    vBuildRegEntryTable(&table);
    USERLISTS* lists = pCreateUserLists();
    DWORD faults = 0;
    REGLISTFAULT found[REGLIST_TYPES] = {};
    const std::u16string name = rx::FromUtf8(printer);
    if (lists) bLoadAllUserListsChecked(lists, &table, name.c_str(), nullptr, &faults, found);
    vFreeUserLists(&lists);
    vFreeRegEntryTable(&table);
    if (previousRoot) setenv("RX_ROOT", keptRoot.c_str(), 1);
    else unsetenv("RX_ROOT");
    if (previousUser) setenv("RX_USER_NAME", keptUser.c_str(), 1);
    else unsetenv("RX_USER_NAME");
    rx::ResetStateRoot();
    return faults;
}

// ---- the commands ----

constexpr char kOwnPrinter[] = "RX PCL 5e Printer";
constexpr char kOwnPrinterNt4[] = "RX PCL 5e Printer NT4";

// A command of the walk: the state root it starts from, its runs, what a
// person does first after a fault (the next logon, for an update; when the
// root then still differs from a clean run's, the command is run again),
// and the printers whose persons' lists and preferences it must keep.
struct Command {
    std::string start;
    std::function<std::string()> root;  // the prepared root
    std::function<std::vector<Run>(const std::string& root)> runs;
    std::function<std::vector<Run>(const std::string& root)> first;
    std::vector<std::string> listPrinters;  // the lists read whole, for every person
    std::string keptPrinter;                // both persons' preferences stay with it
    // CI walks the calls of the first runs only: the later ones another
    // command walks from the state those leave (Setup's update: rxlogon).
    size_t ciRuns = SIZE_MAX;
    // The command's second run finishes what its first left for later (a
    // form made joins the person's list when the next run opens the form
    // page): a faulted run that had done the first's work, and the run
    // again after it, may leave what a clean run followed by the same
    // command leaves.
    bool secondRunFinishes = false;
};

Run Rxprint(std::vector<std::string> args, std::string typed = {}) {
    return {RXPRINT_PATH, std::move(args), {}, std::move(typed), {"RX_UI_RESPONDER=terminal"}};
}

std::string FreshRoot(bool nt4) {
    return Prepared(nt4 ? "fresh_nt4" : "fresh_xp", [nt4](const std::string& root) { WriteProfile(root, nt4); });
}

// The computer's USB view with the media's printer (1A2B:0C01) attached,
// shared by the roots that name it.
std::string UsbTree() {
    return Prepared("usb_tree", [](const std::string& root) {
        rxtest::AttachUsbPrinter(root);
    });
}

std::string FreshUsbRoot() {
    const std::string tree = UsbTree();
    return Prepared("fresh_usb_xp", [tree](const std::string& root) {
        WriteProfile(root, false, "[USB]\r\nSysfsRoot=" + tree + "/sys\r\nDevRoot=" + tree + "/dev\r\n");
    });
}

// rxprint's own printer set up, the person's preferences kept once, a
// folder for forms and a setting file to import.
std::string UsedRoot() {
    return Prepared("used_xp", [](const std::string& root) {
        WriteProfile(root, false);
        const RunEnd made = RunIn(root, {}, Rxprint({"--sheet-terminal"}, "ok\n"));
        ASSERT_EQ(made.code, 0) << made.out;
        fs::create_directories(root + "/drive_c/Forms");
        const std::string scratch = root + ".scratch";
        CopyRoot(root, scratch);
        const RunEnd saved =
            RunIn(scratch, {}, Rxprint({"--sheet-terminal"}, "click 170\n2582\nset 2505 Brought\nok\ncancel\n"));
        ASSERT_EQ(saved.code, 0) << saved.out;
        std::error_code ec;
        std::string found;
        for (const auto& e : fs::recursive_directory_iterator(scratch + "/users", ec))
            if (e.path().filename() == "Brought.qsf") found = e.path().string();
        ASSERT_FALSE(found.empty()) << saved.out;
        fs::create_directories(root + "/drive_c/Import");
        fs::copy_file(found, root + "/drive_c/Import/Imported.qsf", fs::copy_options::overwrite_existing);
        fs::remove_all(scratch, ec);
    });
}

std::string InstalledRoot(bool nt4) {
    return Prepared(nt4 ? "installed_nt4" : "installed_xp",
                    [nt4](const std::string& root) { InstallWithSettings(root, nt4); });
}

// An update made in the wizard that waits for the next logon (its
// continuation registered, the printers saved and removed): the process's
// own, as it names the process's update source.
std::string PendingLogonRoot() {
    const std::string installed = InstalledRoot(false);
    return Prepared(
        "pending_logon_xp",
        [installed](const std::string& root) {
            ASSERT_FALSE(UpdateSource::Get().url().empty()) << "the update source does not run";
            fs::remove_all(root);
            CopyRoot(installed, root);
            const RunEnd updated = RunIn(root, {}, Wizard(kWizardUpdate));
            ASSERT_EQ(updated.code, 0) << updated.out;
        },
        false);
}

const std::map<std::string, Command>& Commands() {
    static const std::map<std::string, Command> commands = [] {
        std::map<std::string, Command> c;
        const std::vector<std::string> own{kOwnPrinter};
        // rxprint, from a root before any first use and from one in use.
        c["rxprint_first_use"] = {"fresh_xp", [] { return FreshRoot(false); },
                                  [](const std::string&) { return std::vector<Run>{Rxprint({"--output", "job.prn"})}; }, {}, own, {}};
        c["rxprint_first_use_nt4"] = {"fresh_xp", [] { return FreshRoot(false); },
                                      [](const std::string&) { return std::vector<Run>{Rxprint({"--nt4", "--output", "job.prn"})}; },
                                      {}, {kOwnPrinterNt4}, {}};
        c["rxprint_print"] = {"used_xp", UsedRoot,
                              [](const std::string&) { return std::vector<Run>{Rxprint({"--pdl", "pclxl", "--output", "job.prn"})}; }, {},
                              own, {}};
        c["rxprint_sheet_ok"] = {"used_xp", UsedRoot,
                                 [](const std::string&) {
                                     return std::vector<Run>{
                                         Rxprint({"--sheet-terminal"}, "select 111 1\nselect 120 1\nok\n")};
                                 },
                                 {}, own, {}};
        c["rxprint_device_sheet"] = {"used_xp", UsedRoot,
                                     [](const std::string&) {
                                         return std::vector<Run>{Rxprint({"--device", "804=Installed", "--list-settings"})};
                                     },
                                     {}, own, {}};
        c["rxprint_library_save"] = {
            "used_xp", UsedRoot,
            [](const std::string&) {
                return std::vector<Run>{
                    Rxprint({"--sheet-terminal"}, "click 170\n2582\nset 2505 Walked\nset 2507 kept\nok\ncancel\n")};
            },
            {}, own, {}};
        c["rxprint_library_import"] = {
            "used_xp", UsedRoot,
            [](const std::string&) {
                return std::vector<Run>{Rxprint({"--sheet-terminal"},
                                                "click 170\n2584\nclick 2572\nC:\\Import\\Imported.qsf\nclick 2575\ncancel\n")};
            },
            {}, own, {}};
        // The form made becomes a listed form when the form page next
        // opens and finds its file: the same command again lists it.
        c["rxprint_form_save"] = {"used_xp", UsedRoot,
                                  [](const std::string&) {
                                      return std::vector<Run>{Rxprint(
                                          {"--set", "402=on", "--set", "410=C:\\Forms\\f.ztf", "--output", "job.prn"})};
                                  },
                                  {}, own, {}, SIZE_MAX, true};
        // An installed printer's first print (its persons' lists made).
        c["rxprint_installed_print"] = {"installed_xp", [] { return InstalledRoot(false); },
                                        [](const std::string&) { return std::vector<Run>{Rxprint({"--printer", kPrinter})}; }, {},
                                        {kPrinter}, kPrinter};
        // rxinstall.
        for (bool nt4 : {false, true}) {
            const std::string sys = nt4 ? "_nt4" : "";
            c["rxinstall_install" + sys] = {
                nt4 ? "fresh_nt4" : "fresh_xp", [nt4] { return FreshRoot(nt4); },
                [](const std::string&) { return std::vector<Run>{Rx({"install", "--media", kMedia, "--printer", "LPT1:"})}; }, {}, {}, {}};
            c["rxinstall_uninstall" + sys] = {
                nt4 ? "installed_nt4" : "installed_xp", [nt4] { return InstalledRoot(nt4); },
                [](const std::string&) { return std::vector<Run>{Rx({"uninstall", "--media", kMedia})}; }, {}, {}, {}};
            c["rxinstall_keep_settings" + sys] = {
                nt4 ? "installed_nt4" : "installed_xp", [nt4] { return InstalledRoot(nt4); },
                [](const std::string& root) {
                    return std::vector<Run>{Rx({"uninstall", "--media", kMedia, "--keep-settings", root + "/drive_c/kept"})};
                },
                {}, {}, {}};
            c["rxinstall_update" + sys] = {
                nt4 ? "installed_nt4" : "installed_xp", [nt4] { return InstalledRoot(nt4); },
                [nt4](const std::string&) {
                    return std::vector<Run>{Rx({"update", "--media", kMedia, "--url", UpdateSource::Get().url(nt4)})};
                },
                {}, {kPrinter}, kPrinter};
        }
        // Setup: an install of the USB printer its search finds, and an
        // update with the next logon.
        c["setup_install"] = {"fresh_usb_xp", FreshUsbRoot,
                              [](const std::string&) { return std::vector<Run>{Wizard(kWizardInstall)}; }, {}, {}, {}};
        c["setup_update"] = {"installed_xp", [] { return InstalledRoot(false); },
                             [](const std::string&) { return std::vector<Run>{Wizard(kWizardUpdate), Logon()}; },
                             [](const std::string&) { return std::vector<Run>{Logon()}; }, {kPrinter}, kPrinter, 1};
        // The next logon after a wizard's update: the continuation.
        c["rxlogon"] = {"pending_logon_xp", PendingLogonRoot, [](const std::string&) { return std::vector<Run>{Logon()}; },
                        [](const std::string&) { return std::vector<Run>{Logon()}; }, {kPrinter}, kPrinter};
        return c;
    }();
    return commands;
}

// The variables of a traced run: LeakSanitizer does not run under ptrace.
std::vector<std::string> TracedVars() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {"ASAN_OPTIONS=" + std::string(asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0"};
}

// The same with the platform's own fault trace into `marks`: its lines (the
// steps, the files written and the store transactions, as the platform
// counts them) fall among the calls as marks, which the whole walk's points
// follow. The faulted runs write it too, so that every run goes the same way.
std::vector<std::string> Marked(const std::string& marks) {
    std::vector<std::string> v = TracedVars();
    v.push_back("RX_FAULT_TRACE=" + marks);
    return v;
}

std::vector<std::string> Injector(const std::vector<std::string>& options) {
    std::vector<std::string> w{RX_SYSCALLFAULT_PATH};
    w.insert(w.end(), options.begin(), options.end());
    w.push_back("--");
    return w;
}

// Whether a person types at the runs (a sheet or the wizard at the terminal).
bool Interactive(const std::vector<Run>& runs) {
    for (const Run& r : runs)
        if (!r.typed.empty()) return true;
    return false;
}

// What went wrong at a faulted run itself, or empty.
std::string RunFault(const RunEnd& r) {
    if (r.hung) return "hangs";
    if (r.killed && r.signal != SIGKILL) return "ended by signal " + std::to_string(r.signal);
    if (r.code == 134 || r.out.find("terminate called") != std::string::npos) return "aborts";
    for (const char* report : {"ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer"})
        if (r.out.find(report) != std::string::npos) return std::string("the sanitizer reports: ") + report;
    return {};
}

// The lines of a run's output that say what failed (its messages to the
// person, "rxprint: ...", "rxinstall: ...", the wizard's message boxes),
// the last ones, on one line.
std::string LastLine(const std::string& out) {
    std::vector<std::string> said;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
        if (l.rfind("rx", 0) == 0 || l.find("messagebox") != std::string::npos || l.find("failed") != std::string::npos)
            said.push_back(l);
    std::string s;
    for (size_t i = said.size() > 2 ? said.size() - 2 : 0; i < said.size(); ++i) s += (s.empty() ? "" : " / ") + said[i];
    for (char& c : s)
        if (c == '\t') c = ' ';
    return s.empty() ? "(nothing said)" : s;
}

// How a run ended and what it said last.
std::string Ended(const RunEnd& r) {
    const std::string how = r.hung ? "hung" : r.killed ? "killed (" + std::to_string(r.signal) + ")" : "exit " + std::to_string(r.code);
    return how + ": " + LastLine(r.out);
}

std::string Tail(const std::string& out, size_t n = 1500) {
    return out.size() > n ? "..." + out.substr(out.size() - n) : out;
}

// The last `n` lines of a text.
std::string LastLines(const std::string& text, size_t n) {
    size_t at = text.size();
    if (at && text[at - 1] == '\n') --at;
    for (size_t lines = 0; at > 0; --at)
        if (text[at - 1] == '\n' && ++lines == n) break;
    return text.substr(at);
}

// What a difference of two snapshots touches, in short: the registry keys
// (up to the key above a value's own), files, folders and spooler tables
// gone (-) or come (+), with the number of lines of each.
std::string Touched(const std::string& difference) {
    std::map<std::string, int> touched;
    std::istringstream in(difference);
    for (std::string l; std::getline(in, l);) {
        if (l.size() < 3) continue;
        std::string what = l.substr(2);
        if (what.rfind("registry ", 0) == 0) what = what.substr(0, what.rfind('\\'));
        else if (what.rfind("file ", 0) == 0) what = what.substr(0, what.rfind(' '));
        else if (what.rfind("spooler ", 0) == 0) what = what.substr(0, what.find(' ', 8));
        touched[l.substr(0, 2) + what]++;
    }
    std::string out;
    for (const auto& [what, n] : touched) out += (out.empty() ? "" : "; ") + what + (n > 1 ? " (" + std::to_string(n) + ")" : "");
    return out;
}

// The checks of a state root a command finished in: it equals the clean
// run's, both persons' preferences stay, every person's lists read whole.
// Empty when all hold; else what is wrong.
std::string StateFaults(const Command& c, const std::string& root, const std::string& got, const std::string& want) {
    std::string wrong;
    if (got != want) {
        const std::string d = Difference(want, got);
        wrong += "the state differs from a clean run's: " + Touched(d) + "\n" + d;
    }
    if (!c.keptPrinter.empty()) {
        const std::set<std::string> users = PreferencesKept(got, c.keptPrinter);
        for (std::string u : {AccountUser(), std::string(kSecondUser)}) {
            std::string folded = u;
            for (char& ch : folded) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (!users.count(folded)) wrong += "the printing preferences of " + u + " are gone\n";
        }
    }
    for (const std::string& printer : c.listPrinters)
        for (const std::string& u : {AccountUser(), std::string(kSecondUser)})
            if (const DWORD f = ListFaults(root, printer, u); f != 0)
                wrong += "the lists of " + u + " on " + printer + " are not whole (" + std::to_string(f) + ")\n";
    return wrong;
}

// The calls a whole walk visits: the first after each of the platform's
// marks (a step, a file written, a store transaction) and the first of each
// stretch of calls on one file by one process in a row, and the last call of
// the run. A kill is not walked at a flush (fsync, fdatasync) nor at a log's
// line: a killed process loses nothing the kernel holds, and a log is no
// state, so either leaves what a kill at the next call leaves.
std::vector<int> StretchStarts(const std::vector<Call>& calls, Fault fault) {
    auto ends = [](const std::string& p, const std::string& end) {
        return p.size() >= end.size() && p.compare(p.size() - end.size(), end.size(), end) == 0;
    };
    std::vector<int> starts;
    std::string previous;
    bool marked = false;
    long last = 0;
    for (const Call& c : calls) {
        if (c.name == "mark") {
            marked = true;
            continue;
        }
        const long n = fault == Fault::Kill ? c.n : c.write;
        if (n == 0) continue;
        last = n;
        if (fault == Fault::Kill && (c.name == "fsync" || c.name == "fdatasync" || ends(c.path, ".log"))) continue;
        std::string file = c.path;
        for (const char* part : {"-wal", "-shm", "-journal"})
            if (ends(file, part)) file.resize(file.size() - std::strlen(part));
        const std::string key = std::to_string(c.pid) + "\t" + file;
        if (key != previous || marked) starts.push_back(static_cast<int>(n));
        previous = key;
        marked = false;
    }
    if (last > 0 && (starts.empty() || starts.back() != last)) starts.push_back(static_cast<int>(last));
    return starts;
}

// ---- the points CI walks ----

bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

bool PutsInPlace(const Call& c) {
    return c.name == "rename" || c.name == "renameat" || c.name == "renameat2" || c.name == "link" ||
           c.name == "linkat";
}

// The points CI walks of a command, chosen from its clean run's calls and
// the platform's marks among them (`marks`: the lines of its fault trace, in
// order), the same every run: where a mistake would hide.
// - Each store transaction: a process's calls on a SQLite store and its
//   -wal, -journal and -shm files, from the platform's mark of the
//   transaction (or the process's first call there) up to the process's
//   next call elsewhere or its next mark. A kill at its first call (nothing
//   of it done) and at the process's next call after its commit (the last
//   write to the -wal, or the removal of the -journal: all of it done,
//   nothing after it); a full disk from its first write. A process's
//   transactions one after the other (on one store or several, with nothing
//   else of the process between them) are walked at their run's edges only:
//   a kill before the first, after the first and after the last; a full
//   disk from the first write of the first and of the second. (A kill at the
//   commit itself leaves what the kill at the first call leaves: a WAL
//   without its commit frame is not read; a full disk from the commit's
//   write fails what the first write's fails: a WAL store writes a
//   transaction's pages at its commit.) A store made anew (written whole as
//   "NAME.new-..." and linked into place) is seen at its first call and at
//   its link.
// - Each rename or link that puts a file in place (a run of them by one
//   process, as a file queue's commit, at its first and its last; a file put
//   in place again and again at its first and its last time): a kill at it;
//   a full disk from the last write into the files it puts in place.
// - Each of the platform's steps, among them what a run does once and marks
//   as done ("driver-version.lists-written" before the lists' stamp,
//   "update.continuation-registered", "update.recorded"): a kill at the first
//   call after it, a full disk from the first write after it.
// A kill falling on a flush or a log's line is walked at the same process's
// next call.
std::vector<int> CiPoints(const std::vector<Call>& calls, const std::vector<std::string>& marks, Fault fault,
                          std::map<int, std::string>* why = nullptr) {
    const bool kill = fault == Fault::Kill;
    std::string rule;  // what the points added now stand for
    auto storeOf = [](const std::string& path) {
        for (const char* part : {"-wal", "-journal", "-shm"})
            if (EndsWith(path, part)) return path.substr(0, path.size() - std::strlen(part));
        return path;
    };
    std::set<std::string> stores;  // files with a -wal or a -journal beside them
    for (const Call& c : calls)
        if (EndsWith(c.path, "-wal") || EndsWith(c.path, "-journal")) stores.insert(storeOf(c.path));
    std::set<int> points;
    auto add = [&](long n) {
        if (n <= 0) return;
        points.insert(static_cast<int>(n));
        if (why && (*why)[static_cast<int>(n)].find(rule) == std::string::npos)
            (*why)[static_cast<int>(n)] += ((*why)[static_cast<int>(n)].empty() ? "" : ", ") + rule;
    };
    // A kill is not walked at a flush nor at a log's line (a killed process
    // loses nothing the kernel holds, and a log is no state): at the same
    // process's next call instead.
    std::map<long, size_t> at;
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].name != "mark") at[calls[i].n] = i;
    auto addKill = [&](long n) {
        auto it = at.find(n);
        if (it == at.end()) return;
        const int pid = calls[it->second].pid;
        for (size_t i = it->second; i < calls.size(); ++i) {
            const Call& c = calls[i];
            if (c.name == "mark" || c.pid != pid) continue;
            if (c.name == "fsync" || c.name == "fdatasync" || EndsWith(c.path, ".log")) continue;
            add(c.n);
            return;
        }
    };

    // The store transactions.
    struct Transaction {
        std::string store;
        std::vector<const Call*> calls;
    };
    std::vector<Transaction> transactions;
    std::map<int, size_t> open;  // a process's transaction under way
    for (const Call& c : calls) {
        if (c.name == "mark" || !stores.count(storeOf(c.path))) {
            open.erase(c.pid);
            continue;
        }
        auto at = open.find(c.pid);
        if (at == open.end() || transactions[at->second].store != storeOf(c.path)) {
            transactions.push_back({storeOf(c.path), {}});
            at = open.insert_or_assign(c.pid, transactions.size() - 1).first;
        }
        transactions[at->second].calls.push_back(&c);
    }
    std::set<std::string> madeAnew;
    rule = "a store made anew";
    // The committed transactions, and where each begins and ends among the
    // calls.
    struct Committed {
        const Transaction* t;
        const Call* commit;
        size_t first, last;
    };
    std::vector<Committed> committed;
    for (const Transaction& t : transactions) {
        if (t.store.find(".new-") != std::string::npos) {
            if (!madeAnew.insert(t.store).second) continue;
            for (const Call* c : t.calls)
                if (kill || c->write > 0) {
                    if (kill) addKill(c->n);
                    else add(c->write);
                    break;
                }
            continue;
        }
        const Call* commit = nullptr;
        for (const Call* c : t.calls)
            if ((c->path == t.store + "-wal" && c->write > 0) ||
                (c->path == t.store + "-journal" && (c->name == "unlink" || c->name == "ftruncate")))
                commit = c;
        if (!commit) continue;  // no transaction: the wal's index made, a checkpoint
        committed.push_back({&t, commit, static_cast<size_t>(t.calls.front() - calls.data()),
                             static_cast<size_t>(t.calls.back() - calls.data())});
    }
    // A process's transactions one after the other, on one store or on
    // several (each person's lists, the printer's store and the registry),
    // with nothing of the process between them but the stores' own calls and
    // the platform's marks, are one run of transactions: walked at its edges
    // - before its first transaction, between its first and its second, and
    // after its last - not at every transaction of it. The edges inside it
    // leave states of one kind (some of the run's transactions done, the
    // rest not, each store whole), and the first of them stands for the
    // others; the whole walk takes every one.
    auto between = [&](const Committed& a, const Committed& b) {
        for (size_t i = a.last + 1; i < b.first; ++i)
            if (calls[i].pid == a.commit->pid && calls[i].name != "mark" && !stores.count(storeOf(calls[i].path)))
                return false;
        return true;
    };
    auto afterCommit = [&](const Committed& c) {
        for (size_t i = c.last + 1; i < calls.size(); ++i)
            if (calls[i].pid == c.commit->pid && calls[i].name != "mark" && calls[i].n > c.commit->n) {
                addKill(calls[i].n);
                return;
            }
    };
    auto firstWrite = [&](const Committed& c) {
        for (const Call* k : c.t->calls)
            if (k->write > 0) {
                add(k->write);
                return;
            }
    };
    std::map<int, std::vector<std::vector<const Committed*>>> runs;  // a process's runs of transactions
    for (const Committed& c : committed) {
        auto& mine = runs[c.commit->pid];
        if (mine.empty() || !between(*mine.back().back(), c)) mine.emplace_back();
        mine.back().push_back(&c);
    }
    for (const auto& [pid, mine] : runs)
        for (const std::vector<const Committed*>& run : mine) {
            rule = "store transactions";
            if (kill) {
                addKill(run.front()->t->calls.front()->n);
                afterCommit(*run.front());
                afterCommit(*run.back());
            } else {
                firstWrite(*run.front());
                if (run.size() > 1) firstWrite(*run[1]);
            }
        }

    rule = "a file put in place";
    // The renames and links that put files in place; a file put in place
    // again and again (a window's saved layout) at its first and its last.
    std::vector<const Call*> made;  // the calls that change files, in order
    for (const Call& c : calls)
        if (c.name != "mark") made.push_back(&c);
    std::map<std::string, std::vector<size_t>> placings;
    for (size_t i = 0; i < made.size(); ++i)
        if (PutsInPlace(*made[i])) placings[made[i]->path].push_back(i);
    std::set<size_t> again;  // neither the first nor the last of its file's
    for (const auto& [path, at] : placings)
        for (size_t k = 1; k + 1 < at.size(); ++k) again.insert(at[k]);
    for (size_t i = 0; i < made.size(); ++i) {
        if (!PutsInPlace(*made[i]) || again.count(i)) continue;
        size_t last = i;
        while (last + 1 < made.size() && PutsInPlace(*made[last + 1]) && made[last + 1]->pid == made[i]->pid) ++last;
        if (kill) {
            addKill(made[i]->n);
            addKill(made[last]->n);
        } else {
            std::set<std::string> placed;
            for (size_t k = i; k <= last; ++k) placed.insert(made[k]->path);
            for (size_t k = i; k-- > 0;)
                if (made[k]->write > 0 && placed.count(made[k]->path)) {
                    add(made[k]->write);
                    break;
                }
        }
        i = last;
    }

    rule = "a step";
    // The platform's steps: the lines of the marks file are the trace's
    // marks, in order.
    size_t mark = 0;
    bool afterStep = false;
    for (const Call& c : calls) {
        if (c.name == "mark") {
            if (mark < marks.size() && marks[mark].rfind("step\t", 0) == 0) afterStep = true;
            ++mark;
            continue;
        }
        if (afterStep && (kill || c.write > 0)) {
            if (kill) addKill(c.n);
            else add(c.write);
            afterStep = false;
        }
    }
    return {points.begin(), points.end()};
}

// CI's share of a command's points of each kind (`why`: the kinds of each
// point, as CiPoints names them: store transactions, a file put in place, a
// step, a store made anew): at most `perKind` of a kind, its first, its last
// and the rest spread evenly between them. A point stays when any of its
// kinds keeps it. The whole walk takes every point.
std::vector<int> Thinned(const std::vector<int>& points, const std::map<int, std::string>& why, size_t perKind) {
    std::map<std::string, std::vector<int>> kinds;
    for (const int n : points) {
        const auto it = why.find(n);
        const std::string rules = it == why.end() ? std::string() : it->second;
        for (size_t at = 0; at <= rules.size();) {
            const size_t end = std::min(rules.find(", ", at), rules.size());
            kinds[rules.substr(at, end - at)].push_back(n);
            at = end + 2;
        }
    }
    std::set<int> kept;
    for (const auto& [kind, of] : kinds) {
        if (of.size() <= perKind) kept.insert(of.begin(), of.end());
        else if (perKind == 1) kept.insert(of.front());
        else
            for (size_t i = 0; i < perKind; ++i) kept.insert(of[i * (of.size() - 1) / (perKind - 1)]);
    }
    return {kept.begin(), kept.end()};
}

// The most points of a kind CI walks of a command and fault.
constexpr size_t kCiPointsPerKind = 5;

// ---- a real small disk ----

// The shell that runs a script in a mount namespace of its own (and a user
// namespace where the test is not root), where the script mounts a tmpfs;
// empty when namespaces cannot be made here.
std::string NamespaceShell() {
    static const std::string shell = [] {
        const std::string probe = geteuid() == 0 ? "unshare -m true" : "unshare -rm true";
        return rxinstalltest::Shell(probe).code == 0 ? std::string(geteuid() == 0 ? "unshare -m" : "unshare -rm")
                                                     : std::string();
    }();
    return shell;
}

// The commands walked on a tmpfs with a few KB free too, and the free
// space: CI one of them, drawn with the seed, the whole walk every one.
const std::set<std::string> kOnTinyDisk = {"rxinstall_install", "rxinstall_uninstall", "rxinstall_update"};
const std::vector<int> kFreeKb = {4, 8, 16, 64};

// A command run from a copy of a prepared root on a tmpfs mounted at `root`
// (in a mount namespace of its own) with `freeKb` KB free; afterwards the
// root it left lies at `root` on the disk.
RunEnd OnTinyDisk(const std::string& base, const std::string& root, int freeKb, const Run& run) {
    const std::string kept = root + ".left", output = root + ".out", code = root + ".code";
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::remove_all(kept, ec);
    fs::create_directories(root);
    fs::create_directories(kept);
    // Where the test is not root, the command runs as the test's own user
    // in a user namespace of its own below the one that mounts.
    std::string as;
    if (geteuid() != 0)
        as = "unshare --map-user=" + std::to_string(geteuid()) + " --map-group=" + std::to_string(getegid()) + " ";
    std::string cmd = "timeout -k 10 " + std::to_string(kHangSeconds) + " " + as + "env RX_ROOT=" + Quote(root);
    for (const std::string& v : run.vars) cmd += " " + Quote(v);
    cmd += " " + Quote(run.program);
    for (const std::string& a : run.args) cmd += " " + Quote(a);
    const std::string script =
        "set -e; mount -t tmpfs -o size=1g,mode=0755 rxwalk " + Quote(root) + "; cp -a " + Quote(base + "/.") + " " +
        Quote(root + "/") + "; used=$(df -k --output=used " + Quote(root) +
        " | tail -1); mount -o remount,size=$((used + " + std::to_string(freeKb) + "))k " + Quote(root) + "; cd " +
        Quote(run.folder.empty() ? root : run.folder) + "; set +e; " + cmd + " >" + Quote(output) +
        " 2>&1 </dev/null; echo $? >" + Quote(code) + "; cp -a " + Quote(root + "/.") + " " + Quote(kept + "/");
    const rxinstalltest::Outcome o = rxinstalltest::Shell(NamespaceShell() + " sh -c " + Quote(script));
    RunEnd r;
    r.out = o.out;
    if (fs::exists(output, ec)) r.out += rxtest::ReadFile(output);
    const int status = fs::exists(code, ec) ? std::atoi(rxtest::ReadFile(code).c_str()) : -1;
    r.hung = status == 124;
    r.killed = status > 128 && !r.hung;
    r.signal = r.killed ? status - 128 : 0;
    r.code = r.killed || r.hung ? -1 : status;
    fs::remove_all(root, ec);
    fs::rename(kept, root, ec);
    fs::remove(output, ec);
    fs::remove(code, ec);
    return r;
}

// One command's walk: its clean run, then each point from a copy of the
// prepared root at the same place.
class CommandWalk {
public:
    explicit CommandWalk(const std::string& name) : name_(name), c_(Commands().at(name)) {}

    // Walks only the ith of every k points (a long walk shared by k tests);
    // the small tmpfs goes with the first.
    CommandWalk& Part(int i, int k) {
        part_ = i;
        parts_ = k;
        return *this;
    }

    // The walks of the faults (a full disk with the tmpfs too), from one
    // clean run.
    void Walk(const std::vector<Fault>& faults) {
        base_ = c_.root();
        ASSERT_FALSE(base_.empty()) << "the state root " << c_.start << " could not be prepared";
        work_ = fs::temp_directory_path().string() + "/rxsyscallwalk-" + std::to_string(getpid()) + "-" + name_;
        point_ = work_ + "/point";
        cache_ = work_ + "/digests.json";
        std::error_code ec;
        fs::remove_all(work_, ec);
        fs::create_directories(work_);
        const auto started = std::chrono::steady_clock::now();
        Clean();
        if (::testing::Test::HasFatalFailure()) return;
        for (const Fault fault : faults) {
            WalkCalls(fault);
            if (fault == Fault::Full && kOnTinyDisk.count(name_) && part_ == 0) WalkTinyDisk();
        }
        std::printf("%s: %.1f s\n", name_.c_str(),
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        if (!std::getenv("RX_KEEP_TEST_ROOT")) fs::remove_all(work_, ec);
    }

private:
    int part_ = 0, parts_ = 1;

    // The clean run, its calls and its state, made where each point is made
    // (a print names its output file in the spooler's store).
    void Clean() {
        CopyRoot(base_, point_);
        before_ = Snapshot(point_, cache_);
        const std::string trace = work_ + "/clean.trace";
        // The runs one after the other, as RunAll runs them, with the calls
        // and writes counted up to the end of each.
        RunEnd first;
        first.code = 0;
        for (const Run& run : c_.runs(point_)) {
            const RunEnd r = RunIn(point_, Marked(work_ + "/clean.marks"), run,
                                   Injector({"--trace", trace, "--mark", work_ + "/clean.marks"}));
            first.out += r.out;
            first.code = r.killed || r.hung ? -1 : r.code;
            if (first.code != 0) break;
            std::pair<long, long> end{0, 0};
            for (const Call& call : ReadCalls(trace)) end = {std::max(end.first, call.n), std::max(end.second, call.write)};
            runEnds_.push_back(end);
        }
        ASSERT_EQ(first.code, 0) << name_ << ": the clean run\n" << first.out;
        want_ = Snapshot(point_, cache_);
        calls_ = ReadCalls(trace);
        ASSERT_FALSE(calls_.empty()) << name_ << ": the clean run changed no file";
        std::istringstream marked(rxtest::ReadFile(work_ + "/clean.marks"));
        for (std::string line; std::getline(marked, line);) marks_.push_back(line);
        std::map<std::string, int> kinds;
        long writes = 0;
        for (const Call& call : calls_) {
            ++kinds[call.name];
            writes = std::max(writes, call.write);
        }
        std::string counted;
        for (const auto& [kind, n] : kinds) counted += " " + kind + " " + std::to_string(n);
        std::printf("%s (from %s): %zu calls, %ld writes:%s\n", name_.c_str(), c_.start.c_str(), calls_.size(), writes,
                    counted.c_str());
        const std::string wrong = StateFaults(c_, point_, want_, want_);
        EXPECT_TRUE(wrong.empty()) << name_ << ": the clean run\n" << wrong;
        if (!wrong.empty())
            std::printf("faultpoint\t%s\t%s\tnone\t0\t-\tthe clean run: %s\n", name_.c_str(), c_.start.c_str(),
                        wrong.substr(0, wrong.find('\n')).c_str());
    }

    // The whole walk's points: the first call after each of the platform's
    // marks and of each stretch, and CI's.
    std::vector<int> WholeWalkPoints(Fault fault) const {
        std::vector<int> all = StretchStarts(calls_, fault);
        for (int n : CiPoints(calls_, marks_, fault)) all.push_back(n);
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        return all;
    }

    void WalkCalls(Fault fault) {
        long count = 0;
        for (const Call& call : calls_) count = std::max(count, fault == Fault::Kill ? call.n : call.write);
        if (count == 0) return;
        std::map<int, std::string> why;
        std::vector<int> ci = CiPoints(calls_, marks_, fault, &why);
        if (c_.ciRuns < runEnds_.size()) {
            const long end = fault == Fault::Kill ? runEnds_[c_.ciRuns - 1].first : runEnds_[c_.ciRuns - 1].second;
            ci.erase(std::remove_if(ci.begin(), ci.end(), [end](int n) { return n > end; }), ci.end());
        }
        if (!WholeWalk()) ci = Thinned(ci, why, kCiPointsPerKind);
        const std::vector<int> points =
            PartOf(Points(name_ + "/" + FaultName(fault), static_cast<int>(count), 0, 0, ci,
                          WholeWalk() ? WholeWalkPoints(fault) : std::vector<int>{}),
                   part_, parts_);
        std::string listed;
        for (const int n : points) {
            std::string at = "?";
            for (const Call& call : calls_)
                if ((fault == Fault::Kill ? call.n : call.write) == n) at = Shown(call, point_);
            listed += "\n  " + std::to_string(n) + " " + at + (why.count(n) ? " (" + why[n] + ")" : "");
        }
        std::printf("%s: %s: the points:%s\n", name_.c_str(), FaultName(fault), listed.c_str());
        // A faulted run that left the root as it was needs no run again:
        // the clean run was that run.
        finished_ = {before_};
        runAgain_ = failures_ = 0;
        const auto started = std::chrono::steady_clock::now();
        for (const int n : points) {
            std::string at = "?";
            for (const Call& call : calls_)
                if ((fault == Fault::Kill ? call.n : call.write) == n) at = Shown(call, point_);
            const std::string pointTrace = work_ + "/point.trace";
            CopyRoot(base_, point_);
            std::error_code ec;
            fs::remove(pointTrace, ec);
            const std::string marks = work_ + "/point.marks";
            fs::remove(marks, ec);
            RunEnd faulted = RunAll(point_, Marked(marks), c_.runs(point_),
                                          Injector({fault == Fault::Kill ? "--kill-at" : "--full-from", std::to_string(n),
                                                    "--trace", pointTrace, "--mark", marks}));
            if (std::getenv("RX_KEEP_TEST_ROOT")) {  // the faulted root as it was left, to look at
                std::error_code ec;
                fs::remove_all(point_ + ".faulted", ec);
                rxinstalltest::Shell("cp -a " + Quote(point_) + " " + Quote(point_ + ".faulted"));
            }
            bool reached = false;
            for (const Call& call : ReadCalls(pointTrace)) reached = reached || !call.fault.empty();
            const std::string label = std::string(FaultName(fault)) + "\t" + std::to_string(n) + "\t" + at;
            const std::string where = name_ + " from " + c_.start + ", " + FaultName(fault) + " at " +
                                      (fault == Fault::Kill ? "call " : "write ") + std::to_string(n) + " (" + at + ")";
            if (!reached) std::printf("%s: not reached (the run took another way)\n", where.c_str());
            if (faulted.hung) faulted.out += "[the last calls the run made]\n" + LastLines(rxtest::ReadFile(pointTrace), 16);
            After(faulted, fault == Fault::Full, where, label);
            if (failures_ >= 5 && !WholeWalk()) break;
        }
        std::printf("%s: %s: %ld %s, %zu walked, %d run again, %.1f s\n", name_.c_str(), FaultName(fault), count,
                    fault == Fault::Kill ? "calls" : "writes", points.size(), runAgain_,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }

    // The command on a real tmpfs with a few KB free: the run's own process
    // meets the full disk wherever it writes.
    void WalkTinyDisk() {
        if (NamespaceShell().empty()) {
            rxtest::LeftOut(name_ + ": no mount namespace can be made here (unshare -m, or -rm where the test is not "
                                    "root): the command is not walked on a tmpfs");
            return;
        }
        std::vector<int> sizes = kFreeKb;
        if (!WholeWalk()) sizes = {kFreeKb[Seed() % kFreeKb.size()]};
        // A faulted run that left the root as it was needs no run again:
        // the clean run was that run.
        finished_ = {before_};
        for (const int freeKb : sizes) {
            const std::vector<Run> runs = c_.runs(point_);
            const RunEnd faulted = OnTinyDisk(base_, point_, freeKb, runs.front());
            const std::string where = name_ + " on a tmpfs with " + std::to_string(freeKb) + " KB free";
            After(faulted, true, where, "tmpfs\t" + std::to_string(freeKb) + " KB free\t-");
            std::printf("%s: %s\n", where.c_str(), Ended(faulted).c_str());
        }
    }

    // The checks after a faulted run: the run itself, the state it left,
    // and what a person does next.
    void After(const RunEnd& faulted, bool fullDisk, const std::string& where, const std::string& label) {
        std::vector<std::string> wrong;
        auto report = [&](const std::string& what, const std::string& detail) {
            wrong.push_back(what);
            ADD_FAILURE() << where << ": " << what << "\n" << detail;
        };
        if (const std::string f = RunFault(faulted); !f.empty()) report(f, Tail(faulted.out, faulted.hung ? 12000 : 1500));
        const std::string state = Snapshot(point_, cache_);
        // A run that ended well left a clean run's state; where a person
        // works in a sheet or the wizard, a work the run could not do is told
        // to the person there (the run itself ends as the person closes it):
        // under a full disk, as a full disk.
        const bool interactive = Interactive(c_.runs(point_));
        const bool ended = !faulted.killed && !faulted.hung;
        if (ended && faulted.code == 0 && state != want_ && !(interactive && fullDisk && NamesTheFullDisk(faulted.out)))
            report(std::string(interactive ? "the work was not done and no full disk told"
                                           : "exit 0 with the state of no success") +
                       ": " + Touched(Difference(want_, state)),
                   Difference(want_, state) + Tail(faulted.out));
        if (fullDisk && ended && faulted.code != 0 && !NamesTheFullDisk(faulted.out))
            report("the failure does not say that the disk is full: " + LastLine(faulted.out), Tail(faulted.out));
        // A faulted root equal to one already finished gives the same next run.
        if (finished_.insert(state).second) {
            ++runAgain_;
            RunEnd again;
            again.code = 0;
            std::string got = state;
            if (c_.first && got != want_) {
                again = RunAll(point_, {}, c_.first(point_));
                got = Snapshot(point_, cache_);
            }
            if (got != want_ && again.code == 0 && !again.hung) {
                const RunEnd command = RunAll(point_, {}, c_.runs(point_));
                again.out += command.out;
                again.code = command.code;
                again.hung = command.hung;
                got = Snapshot(point_, cache_);
            }
            // A run killed after its work was done (removing its work
            // folder) leaves nothing to do: the run again may say what the
            // command says after a clean run, and nothing else.
            const bool asAfterClean = !again.hung && again.code != 0 && got == want_ &&
                                      LastLine(again.out) == LastLine(CleanAgain().out) &&
                                      again.code == CleanAgain().code;
            if ((again.code != 0 || again.hung) && !asAfterClean)
                report("the run again fails: " + LastLine(again.out),
                       Tail(again.out) + "\nthe faulted run:\n" + Tail(faulted.out));
            else if (const std::string s =
                         StateFaults(c_, point_, got, c_.secondRunFinishes && got == CleanTwice() && CleanAgain().code == 0 ? got : want_);
                     !s.empty())
                report("after the run again: " + s.substr(0, s.find('\n')),
                       s + "the run again:\n" + Tail(again.out) + "\nthe faulted run:\n" + Tail(faulted.out));
        }
        for (const std::string& w : wrong)
            std::printf("faultpoint\t%s\t%s\t%s\t%s\tthe faulted run: %s\n", name_.c_str(), c_.start.c_str(),
                        label.c_str(), w.c_str(), Ended(faulted).c_str());
        if (!wrong.empty()) ++failures_;
    }

    // The command run once more after a clean run (made once, when needed).
    const RunEnd& CleanAgain() {
        if (!cleanAgain_) {
            const std::string keep = point_ + ".again";
            std::error_code ec;
            fs::remove_all(keep, ec);
            fs::rename(point_, keep, ec);
            CopyRoot(base_, point_);
            RunAll(point_, {}, c_.runs(point_));
            cleanAgain_ = RunAll(point_, {}, c_.runs(point_));
            cleanTwice_ = Snapshot(point_, cache_);
            fs::remove_all(point_, ec);
            fs::rename(keep, point_, ec);
        }
        return *cleanAgain_;
    }

    // The state a clean run followed by the same command leaves.
    const std::string& CleanTwice() {
        CleanAgain();
        return cleanTwice_;
    }

    std::string name_;
    const Command& c_;
    std::optional<RunEnd> cleanAgain_;
    std::string cleanTwice_;
    std::string base_, work_, point_, cache_, want_;
    std::vector<Call> calls_;
    std::vector<std::string> marks_;  // the lines of the clean run's fault trace
    std::vector<std::pair<long, long>> runEnds_;  // the last call and write of each run
    std::string before_;              // the state the clean run started from
    std::set<std::string> finished_;  // faulted state roots already run again
    int runAgain_ = 0, failures_ = 0;
};

// The commands CI walks, and those the whole walk adds (on NT 4.0: the
// installer's walk at its steps takes them in CI).
const std::vector<std::string> kCi = {
    "rxprint_first_use",   "rxprint_print",     "rxprint_sheet_ok",
    "rxprint_device_sheet", "rxprint_library_save",  "rxprint_library_import", "rxprint_form_save",
    "rxprint_installed_print", "rxinstall_install",  "rxinstall_uninstall", "rxinstall_keep_settings",
    "rxinstall_update",    "setup_install",          "setup_update",      "rxlogon"};
const std::vector<std::string> kWholeOnly = {"rxprint_first_use_nt4", "rxinstall_install_nt4", "rxinstall_uninstall_nt4",
                                             "rxinstall_keep_settings_nt4", "rxinstall_update_nt4"};

// A command walked: a test each, its kills and its full disks sharing its
// clean run; the shards share the commands.
// One command under one kind of fault (a full disk with the small tmpfs
// too): each its own test, so that the long walks spread over the shards.
// The installer's commands, whose every run is long, share their points
// between two tests each (the updates and Setup, the longest, between
// three).
struct WalkOf {
    std::string command;
    Fault fault = Fault::Kill;
    int part = 0, parts = 1;
    std::string Name() const {
        return command + (fault == Fault::Kill ? "_kill" : "_full") +
               (parts > 1 ? "_" + std::to_string(part + 1) + "of" + std::to_string(parts) : std::string());
    }
};

void PrintTo(const WalkOf& w, std::ostream* o) { *o << w.Name(); }

class SyscallWalk : public ::testing::TestWithParam<WalkOf> {};

TEST_P(SyscallWalk, TheNextRunFinishesAsACleanRun) {
    const std::string& name = GetParam().command;
    Seed();
    if (std::find(kWholeOnly.begin(), kWholeOnly.end(), name) != kWholeOnly.end() && !WholeWalk())
        GTEST_SKIP() << "walked with RX_FAULTWALK_ALL=1";
    if (name.find("update") != std::string::npos || name == "rxlogon")
        ASSERT_FALSE(UpdateSource::Get().url().empty()) << "the update source does not run";
    CommandWalk(name).Part(GetParam().part, GetParam().parts).Walk({GetParam().fault});
}

std::vector<WalkOf> AllWalks() {
    std::vector<std::string> all = kCi;
    all.insert(all.end(), kWholeOnly.begin(), kWholeOnly.end());
    std::vector<WalkOf> walks;
    for (const std::string& command : all) {
        const int parts = command.rfind("rxprint", 0) == 0                                 ? 1
                          : command == "rxinstall_update" || command.rfind("setup_", 0) == 0 ? 3
                                                                                             : 2;
        for (const Fault fault : {Fault::Kill, Fault::Full})
            for (int part = 0; part < parts; ++part) walks.push_back({command, fault, part, parts});
    }
    return walks;
}

INSTANTIATE_TEST_SUITE_P(Commands, SyscallWalk, ::testing::ValuesIn(AllWalks()),
                         [](const ::testing::TestParamInfo<WalkOf>& i) { return i.param.Name(); });


// CI's points on a run's calls as a first use makes them: the lists'
// transaction on the registry, the platform's step after it, the stamp's
// transaction, a form written beside its place and renamed into it, and a
// store made anew and linked into place. A kill at each transaction's first
// call and just after its commit (between the lists and the stamp among
// them), at the rename and the link, at the call after the step; a full
// disk from each transaction's first write, from the form's last write and
// from the first write after the step.
TEST(SyscallWalkPoints, CiWalksBothEndsOfEachTransactionAndEachFilePutInPlace) {
    const std::string db = "/r/registry.db", sp = "/r/spooler.db";
    // n, write, pid, program, call, path
    auto call = [](long n, long write, int pid, const char* program, const char* name, const std::string& path) {
        Call c;
        c.n = n;
        c.write = write;
        c.pid = pid;
        c.program = program;
        c.name = name;
        c.path = path;
        return c;
    };
    const std::vector<Call> calls = {
        call(0, 0, 7, "rxprint", "mark", "/m"),                       // write registry.db (the lists)
        call(1, 1, 7, "rxprint", "pwrite64", db + "-wal"),
        call(2, 2, 7, "rxprint", "pwrite64", db + "-wal"),            // the lists' commit
        call(3, 0, 7, "rxprint", "fdatasync", db + "-wal"),
        call(0, 0, 7, "rxprint", "mark", "/m"),                       // step driver-version.lists-written
        call(0, 0, 7, "rxprint", "mark", "/m"),                       // write registry.db (the stamp)
        call(4, 3, 7, "rxprint", "pwrite64", db + "-wal"),            // the stamp's commit
        call(5, 4, 7, "rxprint", "write", "/r/f.ztf.~new"),
        call(6, 5, 7, "rxprint", "write", "/r/f.ztf.~new"),
        call(7, 0, 7, "rxprint", "rename", "/r/f.ztf.~new"),
        call(8, 6, 9, "Membrix.exe", "pwrite64", sp + ".new-1-journal"),
        call(9, 7, 9, "Membrix.exe", "pwrite64", sp + ".new-1"),
        call(10, 0, 9, "Membrix.exe", "unlink", sp + ".new-1-journal"),
        call(11, 8, 9, "Membrix.exe", "link", sp),
        call(12, 9, 9, "Membrix.exe", "write", "/r/job.prn"),
    };
    const std::vector<std::string> marks = {"write\t0\t1\t7\t" + db, "step\t1\t1\t7\tdriver-version.lists-written",
                                            "write\t1\t2\t7\t" + db};
    EXPECT_EQ(CiPoints(calls, marks, Fault::Kill), (std::vector<int>{1, 4, 5, 7, 8, 11}));
    EXPECT_EQ(CiPoints(calls, marks, Fault::Full), (std::vector<int>{1, 3, 5, 6}));

    // A run of transactions of one process with nothing else between them
    // (two persons' lists on the registry, then the printers' store), then
    // a file of its own: a kill before the run, after its first transaction
    // and after its last (not between the second and the third); a full disk
    // from the first write of the first and of the second.
    const std::vector<Call> run = {
        call(0, 0, 7, "rxprint", "mark", "/m"),             // write registry.db (the first person's lists)
        call(1, 1, 7, "rxprint", "pwrite64", db + "-wal"),  // its commit
        call(0, 0, 7, "rxprint", "mark", "/m"),             // write registry.db (the second person's lists)
        call(2, 2, 7, "rxprint", "pwrite64", db + "-wal"),
        call(3, 3, 7, "rxprint", "pwrite64", db + "-wal"),  // its commit
        call(4, 0, 7, "rxprint", "fdatasync", db + "-wal"),
        call(0, 0, 7, "rxprint", "mark", "/m"),             // write spooler.db
        call(5, 4, 7, "rxprint", "pwrite64", sp + "-wal"),  // its commit
        call(6, 5, 7, "rxprint", "write", "/r/job.prn"),
        call(7, 0, 7, "rxprint", "pwrite64", sp + "-shm"),  // no transaction
    };
    const std::vector<std::string> runMarks = {"write\t0\t1\t7\t" + db, "write\t1\t2\t7\t" + db,
                                               "write\t3\t4\t7\t" + sp};
    EXPECT_EQ(CiPoints(run, runMarks, Fault::Kill), (std::vector<int>{1, 2, 6}));
    EXPECT_EQ(CiPoints(run, runMarks, Fault::Full), (std::vector<int>{1, 2}));
}

// CI's share of each kind: nine transaction points thinned to five (the
// first, the last and three spread between), three steps kept whole, and a
// point that is a file put in place as well kept for that kind.
TEST(SyscallWalkPoints, CiKeepsFiveOfEachKindSpreadOverTheRun) {
    std::vector<int> points;
    std::map<int, std::string> why;
    for (int n = 1; n <= 9; ++n) {
        points.push_back(n);
        why[n] = "store transactions";
    }
    for (int n = 10; n <= 12; ++n) {
        points.push_back(n);
        why[n] = "a step";
    }
    why[4] += ", a file put in place";
    EXPECT_EQ(Thinned(points, why, 5), (std::vector<int>{1, 3, 4, 5, 7, 9, 10, 11, 12}));
    EXPECT_EQ(Thinned(points, why, 100), points);
}

// ---- the injector against strace ----

// The calls that change files in a log of `strace -f -y -e trace=...`, by
// system call: a call on a descriptor counts when the descriptor is a file,
// as syscallfault counts it.
std::map<std::string, int> StraceCounts(const std::string& log) {
    std::map<std::string, int> counts;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        // "PID  name(args..." ("<... name resumed>" continues a call counted).
        size_t at = line.find_first_not_of("0123456789");
        if (at == std::string::npos || at == 0) continue;
        at = line.find_first_not_of(' ', at);
        if (at == std::string::npos || line[at] == '<' || line.compare(at, 3, "+++") == 0 ||
            line.compare(at, 3, "---") == 0)
            continue;
        const size_t open = line.find('(', at);
        if (open == std::string::npos) continue;
        const std::string name = line.substr(at, open - at);
        static const std::set<std::string> onDescriptor = {"write", "pwrite64", "writev", "pwritev", "pwritev2",
                                                           "sendfile", "fallocate", "fsync", "fdatasync", "ftruncate"};
        std::string target;
        if (onDescriptor.count(name) || name == "copy_file_range") {
            // The descriptor's path follows it in angle brackets (-y): the
            // first argument, or the third of copy_file_range.
            size_t arg = open + 1;
            for (int skip = name == "copy_file_range" ? 2 : 0; skip > 0; --skip) arg = line.find(", ", arg) + 2;
            const size_t lt = line.find('<', arg);
            const size_t comma = line.find(',', arg);
            if (lt == std::string::npos || (comma != std::string::npos && lt > comma)) continue;
            target = line.substr(lt + 1, line.find('>', lt) - lt - 1);
            bool file = !target.empty() && target[0] == '/';
            for (const char* not_a_file : {"/dev/", "/proc/", "/sys/"})
                file = file && target.rfind(not_a_file, 0) != 0;
            if (!file) continue;
        }
        ++counts[name];
    }
    return counts;
}

// The injector's faults on two writes to files, the shell's and then dd's
// (another process), between writes to the output: the output is never
// counted nor failed, dd's write is the second call, a kill there leaves
// the first file alone, a full disk from there fails it with the system's
// message.
TEST(SyscallFault, KillsAndFillsAtTheNthCall) {
    rxtest::TempRoot scratch;
    const std::string dir = scratch.path();
    const std::string script = "echo said; echo one > " + Quote(dir + "/a") + "; echo said; echo two | dd status=none of=" +
                               Quote(dir + "/b") + " && echo wrote";
    auto run = [&](const std::vector<std::string>& options) {
        std::error_code ec;
        fs::remove(dir + "/a", ec);
        fs::remove(dir + "/b", ec);
        std::vector<std::string> w = Injector(options);
        std::string cmd;
        for (const std::string& a : w) cmd += Quote(a) + " ";
        return rxinstalltest::Shell(cmd + "/bin/sh -c " + Quote(script));
    };
    const std::string trace = dir + "/trace";
    const rxinstalltest::Outcome clean = run({"--trace", trace});
    EXPECT_EQ(clean.code, 0) << clean.out;
    EXPECT_EQ(clean.out, "said\nsaid\nwrote\n");
    const std::vector<Call> calls = ReadCalls(trace);
    ASSERT_EQ(calls.size(), 2u) << rxtest::ReadFile(trace);
    EXPECT_EQ(calls[1].n, 2);
    EXPECT_EQ(calls[1].write, 2);
    EXPECT_EQ(calls[1].name, "write");
    EXPECT_EQ(calls[1].program, "dd");
    EXPECT_EQ(calls[1].path, dir + "/b");

    const rxinstalltest::Outcome killed = run({"--kill-at", "2"});
    EXPECT_NE(killed.code, 0);
    EXPECT_EQ(killed.out.find("wrote"), std::string::npos) << killed.out;
    EXPECT_EQ(rxtest::ReadFile(dir + "/a"), "one\n");
    EXPECT_EQ(rxtest::ReadFile(dir + "/b"), "");  // made by dd's open, never written

    const rxinstalltest::Outcome full = run({"--full-from", "2"});
    EXPECT_NE(full.code, 0);
    EXPECT_TRUE(NamesTheFullDisk(full.out)) << full.out;
    EXPECT_EQ(full.out.rfind("said\nsaid\n", 0), 0u) << full.out;
    EXPECT_EQ(rxtest::ReadFile(dir + "/a"), "one\n");

    // Counted from the first call on a file: by its path, or by a name its
    // path ends in after a slash ("b", not the "a" of another path).
    for (const std::string& from : {dir + "/b", std::string("b")}) {
        const rxinstalltest::Outcome first = run({"--kill-at", "1", "--from", from});
        EXPECT_NE(first.code, 0) << from;
        EXPECT_EQ(first.out.find("wrote"), std::string::npos) << from << "\n" << first.out;
        EXPECT_EQ(rxtest::ReadFile(dir + "/a"), "one\n") << from;
        EXPECT_EQ(rxtest::ReadFile(dir + "/b"), "") << from;
    }
    // No call on the file: nothing is killed.
    const rxinstalltest::Outcome none = run({"--kill-at", "1", "--from", "c"});
    EXPECT_EQ(none.code, 0) << none.out;
    EXPECT_EQ(none.out, "said\nsaid\nwrote\n");

    // A call refused once: dd's write fails with the system's reason and
    // the run goes on; with --opens, the opens for writing are calls too
    // (the shell's open of "a" is the first), and an open refused makes
    // no file.
    const rxinstalltest::Outcome refused = run({"--fail-at", "2"});
    EXPECT_NE(refused.code, 0);
    EXPECT_NE(refused.out.find("Input/output error"), std::string::npos) << refused.out;
    EXPECT_EQ(rxtest::ReadFile(dir + "/a"), "one\n");
    const std::string opensTrace = dir + "/opens";
    const rxinstalltest::Outcome opens = run({"--opens", "--trace", opensTrace});
    EXPECT_EQ(opens.code, 0) << opens.out;
    const std::vector<Call> withOpens = ReadCalls(opensTrace);
    ASSERT_EQ(withOpens.size(), 4u) << rxtest::ReadFile(opensTrace);
    EXPECT_EQ(withOpens[0].path, dir + "/a");
    EXPECT_NE(withOpens[0].name.find("open"), std::string::npos) << withOpens[0].name;
    const rxinstalltest::Outcome denied = run({"--opens", "--fail-at", "1", "--errno", "EACCES"});
    EXPECT_NE(denied.out.find("Permission denied"), std::string::npos) << denied.out;
    EXPECT_FALSE(fs::exists(dir + "/a"));
    EXPECT_EQ(rxtest::ReadFile(dir + "/b"), "two\n");
}

// syscallfault counts, across the threads and processes of a run, the calls
// that change files that strace sees: a command with a thread and a child
// process of its own (the install, which copies on a thread and starts the
// port monitor's program).
TEST(SyscallFault, CountsTheCallsStraceSees) {
    if (rxinstalltest::Shell("strace -V").code != 0) RX_CANNOT_RUN() << "strace is not installed";
    const std::string base = Prepared("fresh_xp", [](const std::string& root) { WriteProfile(root, false); });
    ASSERT_FALSE(base.empty());
    rxtest::TempRoot scratch;
    const walk::Run install = Rx({"install", "--media", kMedia, "--printer", "LPT1:"});
    const std::string set =
        "write,pwrite64,writev,pwritev,pwritev2,copy_file_range,sendfile,fallocate,fsync,fdatasync,ftruncate,truncate,"
        "rename,renameat,renameat2,unlink,unlinkat,rmdir,mkdir,mkdirat,link,linkat,symlink,symlinkat";
    const std::string byStrace = scratch.path() + "/strace", byInjector = scratch.path() + "/injector";
    CopyRoot(base, byStrace);
    CopyRoot(base, byInjector);
    const RunEnd s = RunIn(byStrace, TracedVars(), install,
                           {"strace", "-f", "-qq", "-y", "-s", "0", "-e", "trace=" + set, "-o", scratch.path() + "/log"});
    ASSERT_EQ(s.code, 0) << s.out;
    const RunEnd i = RunIn(byInjector, TracedVars(), install, Injector({"--trace", scratch.path() + "/trace"}));
    ASSERT_EQ(i.code, 0) << i.out;
    std::map<std::string, int> counted;
    for (const Call& c : ReadCalls(scratch.path() + "/trace")) ++counted[c.name];
    EXPECT_EQ(StraceCounts(rxtest::ReadFile(scratch.path() + "/log")), counted);
    EXPECT_GT(counted["write"], 0);
    EXPECT_GT(counted["rename"], 0);
}

// Setup's install cut short in its registration after its printer was
// installed: a full disk from the readme item of the start menu on, and
// from the start menu's folder on (told as a full disk, not as a stopped
// spooler, nor as a write that failed), a kill among Setup's own files
// and a kill between the uninstall entry and the start-menu items. Setup
// started again puts back what is missing: its own files, the entry, the
// items and the default printer the finish page would have given; the state
// equals a clean run's.
TEST(SetupRegistration, CutShortIsPutBackBySetupAgain) {
    const std::string base = FreshUsbRoot();
    ASSERT_FALSE(base.empty());
    rxtest::TempRoot scratch;
    const std::string root = scratch.path() + "/root", cache = scratch.path() + "/digests.json";
    const std::string trace = scratch.path() + "/clean.trace", marks = scratch.path() + "/clean.marks";
    CopyRoot(base, root);
    const RunEnd clean = RunIn(root, Marked(marks), Wizard(kWizardInstall), Injector({"--trace", trace, "--mark", marks}));
    ASSERT_EQ(clean.code, 0) << clean.out;
    const std::string want = Snapshot(root, cache);
    // The write of the readme item, and the registration's own steps (the
    // platform's marks): after Setup's own files, after the uninstall entry.
    // And before the registration: the status monitor tool's log (the disk
    // full from there on keeps the install folder's own folders out).
    long readmeWrite = 0, menuFolder = 0, toolLog = 0;
    for (const Call& c : ReadCalls(trace)) {
        if (!readmeWrite && c.name == "write" && c.path.find("Read Me.lnk") != std::string::npos) readmeWrite = c.write;
        if (!menuFolder && c.name == "mkdir" && c.path.find("Start Menu") != std::string::npos) menuFolder = c.write;
        if (!toolLog && c.write && c.path.find("smon.log") != std::string::npos) toolLog = c.write;
    }
    ASSERT_GT(readmeWrite, 0);
    ASSERT_GT(menuFolder, 0);
    ASSERT_GT(toolLog, 0);
    auto stepOf = [&](const std::string& name) {
        std::istringstream in(rxtest::ReadFile(marks));
        for (std::string line; std::getline(in, line);)
            if (line.rfind("step\t", 0) == 0 && line.substr(line.rfind('\t') + 1) == name) return std::atoi(line.c_str() + 5);
        return 0;
    };
    const int filesCopied = stepOf("register.files-copied"), entryWritten = stepOf("register.uninstall-entry");
    const int printerAdded = stepOf("printer.added");
    ASSERT_GT(printerAdded, 0);
    ASSERT_GT(filesCopied, 0);
    ASSERT_GT(entryWritten, 0);
    struct Point {
        const char* what;
        std::vector<std::string> vars, injector;
        const char* said;  // under a full disk: the reason told
    } const points[] = {
        {"a full disk from the readme item on",
         Marked(scratch.path() + "/point.marks"),
         Injector({"--full-from", std::to_string(readmeWrite), "--trace", scratch.path() + "/point.trace", "--mark",
                   scratch.path() + "/point.marks"}),
         "the start-menu readme item "},
        {"a full disk from the start menu's folder on",
         Marked(scratch.path() + "/menu.marks"),
         Injector({"--full-from", std::to_string(menuFolder), "--trace", scratch.path() + "/menu.trace", "--mark",
                   scratch.path() + "/menu.marks"}),
         ".lnk cannot be made: There is not enough space on the disk"},
        {"a full disk from the status monitor tool's log on",
         Marked(scratch.path() + "/tool.marks"),
         Injector({"--full-from", std::to_string(toolLog), "--trace", scratch.path() + "/tool.trace", "--mark",
                   scratch.path() + "/tool.marks"}),
         "the folders cannot be copied: There is not enough space on the disk"},
        // The printer is there, its colour profiles and the registration
        // are not.
        {"killed after the printer was added",
         {"RX_FAULT_TRACE=" + scratch.path() + "/point.marks", "RX_FAULT_STOP_AT=" + std::to_string(printerAdded)},
         {},
         nullptr},
        {"killed after Setup's own files were copied",
         {"RX_FAULT_TRACE=" + scratch.path() + "/point.marks", "RX_FAULT_STOP_AT=" + std::to_string(filesCopied)},
         {},
         nullptr},
        {"killed after the uninstall entry was written",
         {"RX_FAULT_TRACE=" + scratch.path() + "/point.marks", "RX_FAULT_STOP_AT=" + std::to_string(entryWritten)},
         {},
         nullptr},
    };
    for (const Point& at : points) {
        SCOPED_TRACE(at.what);
        CopyRoot(base, root);
        std::error_code ec;
        fs::remove(scratch.path() + "/point.marks", ec);
        const RunEnd faulted = RunIn(root, at.vars, Wizard(kWizardInstall), at.injector);
        if (!at.injector.empty()) {
            EXPECT_EQ(faulted.code, 0) << faulted.out;
            EXPECT_NE(faulted.out.find(at.said), std::string::npos) << faulted.out;
            EXPECT_NE(faulted.out.find("There is not enough free disk space"), std::string::npos) << faulted.out;
            EXPECT_EQ(faulted.out.find("Check that the Print Spooler service is running"), std::string::npos)
                << faulted.out;
        } else {
            EXPECT_TRUE(faulted.killed) << faulted.out;
        }
        ASSERT_NE(Snapshot(root, cache), want) << "the fault changed nothing";
        const RunEnd again = RunIn(root, {}, Wizard(kWizardInstall));
        EXPECT_EQ(again.code, 0) << again.out;
        const std::string got = Snapshot(root, cache);
        EXPECT_EQ(got, want) << Difference(want, got) << again.out;
    }
}

}  // namespace
