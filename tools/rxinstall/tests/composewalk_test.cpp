// The composed walk: people, doors and faults drawn together with a seed.
//
// A walk starts from an empty state root on a tmpfs of its own and takes a
// number of steps. Each step is a person (ada, bob, Łucja, 曹) at a door:
// a print on rxprint's own printer, on its NT 4.0 printer (--nt4), on the
// printer rxinstall installed and on the one Setup installed (renamed
// "Drücker"); the document sheet's OK with a kept change (the person's
// copies); the device sheet; a form made with a job; a setting-library
// entry; rxinstall install (with or without --settings), update from the
// loopback update source, uninstall with and without --keep-settings; the
// next logon (rxlogon); Setup's install and update. A step may meet a
// fault: the run killed at one of the system calls that change files
// (syscallfault, as the system-call walk kills), a full disk (the tmpfs
// filled to a few KB), a store (the registry, the spooler's store, or one
// of the records beside them: what went, the people's folders, the stores
// made, the driver files last found whole), a file of the installed driver
// (after the update, often one the update put in the driver directory) or
// of the served update cut short or changed in place with its size and
// time of change put back. A store or record damaged may be met by a run
// killed as it sets it aside (at one of its first calls from its first
// change of that file).
//
// After every step:
// - no run ends by a signal it was not sent, hangs or trips a sanitizer;
// - exit 0 means what it says: a print's job is read by the independent
//   interpreter, an install's printer is listed, an uninstall leaves no
//   driver, a kept change is kept;
// - each person's kept copies reach their job on that printer, or the job
//   names the change of that person's printing preferences of that
//   printer (a word of another person's loss or of another thing that
//   went names nothing of theirs);
// - a damaged copy a message names is there; a store changed or cut in
//   place is never told as removed;
// - a printer that goes away without an uninstall is told;
// - a way back a message names (a command, or a sheet to be kept again) is
//   run as the person would run it, in the state that names it: it works
//   and does not name itself again. Every rxinstall install, update or
//   uninstall named with its media, "run rxlogon", the sheets that keep
//   lost preferences again, and the doors that give again what went with a
//   store (a person's lists, the library's registrations, the custom
//   sizes, the default printer, the installed options: the finisher for
//   the device sheet's NAME=VALUE) are run. The words a way leaves for the
//   person to fill in are filled as the person would: MEDIA the media, DIR
//   the folder the settings were kept in (its name has a blank, so a way
//   back must quote it), URL the update's address, PORT the port of each
//   printer that went (a PORT no printer that went can fill is a finding);
// - an uninstall that succeeded stays done until a door installs again.
//
// CI walks the seeds of kCiSeeds and the walks written out in kWritten (the
// compositions a drawn walk meets only now and then), split over the
// program's shards.
// RX_COMPOSEWALK_SEED=S walks seed S alone; RX_COMPOSEWALK_SEEDS=N walks N
// seeds from RX_COMPOSEWALK_FIRST (default 1000); RX_COMPOSEWALK_STEPS=K
// takes K steps a walk. A failing walk prints its seed, its steps and the
// one line that walks it again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "need.h"
#include "printedpages.h"
#include "smalldisk.h"
#include "walksupport.h"

namespace fs = std::filesystem;

namespace {

using walk::Quote;
using walk::Run;
using walk::RunEnd;

constexpr char kOwn[] = "RX PCL 5e Printer";
constexpr char kOwnNt4[] = "RX PCL 5e Printer NT4";
constexpr char kInstalled[] = "VARSEL TORDANE RXA";  // rxinstall's, on LPT1:
constexpr char kSetupPrinter[] = "Dr\xC3\xBC" "cker";  // Setup's, on LPT2:
constexpr char kMediaVersion[] = "2.57.0.1";
// A run longer than this is taken for one that hangs (well above the
// slowest door, the wizard's update in the sanitizer build on a busy
// machine).
constexpr int kStepSeconds = 240;

const char* const kPeople[] = {"ada", "bob", "\xC5\x81ucja", "\xE6\x9B\xB9"};  // ada, bob, Łucja, 曹
constexpr int kPersons = 4;

enum class Door {
    PrintOwn,
    PrintNt4,
    PrintInstalled,
    PrintSetup,
    SheetOk,
    DeviceSheet,
    Form,
    Library,
    Install,
    InstallSettings,
    Update,
    Uninstall,
    UninstallKeep,
    Logon,
    SetupInstall,
    SetupUpdate,
    Count
};

const char* DoorName(Door d) {
    static const char* const names[] = {"print-own",  "print-nt4",   "print-installed",  "print-setup",
                                        "sheet-ok",   "device-sheet", "form",            "library",
                                        "install",    "install-settings", "update",      "uninstall",
                                        "uninstall-keep", "logon",    "setup-install",   "setup-update"};
    return names[static_cast<int>(d)];
}

enum class Fault { None, Kill, FullDisk, CutStore, ChangeStore, CutDriverFile, ChangeDriverFile, CutUpdate, ChangeUpdate, Count };

const char* FaultName(Fault f) {
    static const char* const names[] = {"none",         "kill",          "full-disk",          "cut-store",
                                        "change-store", "cut-driver-file", "change-driver-file", "cut-update",
                                        "change-update"};
    return names[static_cast<int>(f)];
}

// The seeds CI walks: together they take every door and meet every fault
// (the served update changed in place: 113; cut: 53 and 107; Setup's
// printer printing: 37, 107 and 113).
const std::vector<uint64_t> kCiSeeds = {11, 23, 37, 53, 67, 101, 107, 113};
constexpr int kCiSteps = 14;

int StepsOfAWalk() {
    const char* s = std::getenv("RX_COMPOSEWALK_STEPS");
    return s && std::atoi(s) > 0 ? std::atoi(s) : kCiSteps;
}

std::vector<uint64_t> Seeds() {
    if (const char* one = std::getenv("RX_COMPOSEWALK_SEED")) return {std::strtoull(one, nullptr, 10)};
    if (const char* n = std::getenv("RX_COMPOSEWALK_SEEDS")) {
        const char* first = std::getenv("RX_COMPOSEWALK_FIRST");
        const uint64_t from = first ? std::strtoull(first, nullptr, 10) : 1000;
        std::vector<uint64_t> seeds;
        for (int i = 0; i < std::atoi(n); ++i) seeds.push_back(from + static_cast<uint64_t>(i));
        return seeds;
    }
    return kCiSeeds;
}

// ---- what a run said ----

// What went wrong with a run itself, or empty: a hang, a signal it was not
// sent, an abort, a sanitizer's report.
std::string RunFault(const RunEnd& r, bool killSent) {
    if (r.hung) return "hangs (no end within " + std::to_string(kStepSeconds) + " s)";
    if (r.killed && !(killSent && r.signal == SIGKILL)) return "ended by signal " + std::to_string(r.signal);
    if (!r.killed && r.code > 128 && !(killSent && r.code == 128 + SIGKILL))
        return "ended by signal " + std::to_string(r.code - 128);
    if (r.code == 134 || r.out.find("terminate called") != std::string::npos) return "aborts";
    for (const char* report : {"ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer"})
        if (r.out.find(report) != std::string::npos) return std::string("the sanitizer reports: ") + report;
    return {};
}

// The lines of a run's output that speak to the person, the last two.
std::string Said(const std::string& out) {
    std::vector<std::string> said;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
        if (l.rfind("rx", 0) == 0 || l.rfind("[", 0) == 0 || l.find("messagebox") != std::string::npos ||
            l.find("failed") != std::string::npos)
            said.push_back(l.size() > 300 ? l.substr(0, 300) + "..." : l);
    std::string s;
    for (size_t i = said.size() > 2 ? said.size() - 2 : 0; i < said.size(); ++i) s += (s.empty() ? "" : " / ") + said[i];
    return s.empty() ? "(nothing said)" : s;
}

std::string Ended(const RunEnd& r) {
    return (r.hung ? std::string("hung") : r.killed ? "killed (" + std::to_string(r.signal) + ")" : "exit " + std::to_string(r.code)) +
           ": " + Said(r.out);
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Whether a run's output names a change of the settings it started from:
// a loss of kept settings, a change the sheet or the driver made (the
// sheet's OK that kept nothing says why).
bool NamesAChange(const std::string& out) {
    for (const char* text : {"printing preferences", "settings kept", "kept settings", "went with", "the document sheet changed",
                             "the driver says"})
        if (Has(out, text)) return true;
    return false;
}

// Whether a job's output names the change of this person's kept copies on
// this printer: their printing preferences of it went (the job's own word,
// "the printing preferences that ada kept for the printer "X""), or the
// notice of what went of theirs at the door's start names their printing
// preferences ("what went of ada's: the printing preferences kept for each
// printer"). A word of another person's loss, of another printer's, or of
// another thing that went (a notice ended for everyone by one person
// leaves only those) names nothing of theirs.
bool NamesTheChangeOf(const std::string& out, const std::string& person, const std::string& printer) {
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
        if (Has(l, "the printing preferences that " + person + " kept for the printer \"" + printer + "\"")) return true;
        if (Has(l, "what went of " + person + "'s: the printing preferences kept for each printer")) return true;
    }
    return false;
}

// Whether a run told a loss: a store or a file found damaged, an update
// that did not finish, what went with a store.
bool TellsALoss(const std::string& out) {
    for (const char* text : {"damaged", "did not finish", "went with", "is not there", "not installed", "is missing",
                             "was removed", "cannot be read", "is not the"})
        if (Has(out, text)) return true;
    return false;
}

// The copies of a job: its PJL header's QTY; 0 without one.
int CopiesOf(const std::string& job) {
    const std::string head = "@PJL SET QTY = ";
    const size_t at = job.find(head);
    return at == std::string::npos ? 0 : std::atoi(job.c_str() + at + head.size());
}

// The words a message leaves for the person to fill in ("--printer PORT",
// "--media MEDIA").
bool IsBlank(const std::string& word) {
    for (const char* blank : {"DIR", "URL", "PORT", "MEDIA", "NAME", "FOLDER", "N"})
        if (word == blank) return true;
    return false;
}

// The rxinstall commands (install, update, uninstall with their media)
// a line names, as the shell splits their words (quoted words whole), with
// the words it leaves for the person to fill in (DIR, URL, PORT, ...) as
// they stand.
std::vector<std::vector<std::string>> RxinstallCommands(const std::string& line) {
    std::vector<std::vector<std::string>> commands;
    const std::string lead = "rxinstall ";
    for (size_t at = line.find(lead); at != std::string::npos; at = line.find(lead, at + 1)) {
        if (at > 0 && std::isalnum(static_cast<unsigned char>(line[at - 1]))) continue;
        // Named by its path ("/.../rxinstall"): a whole word of the shell
        // that begins with "/".
        if (at > 0 && line[at - 1] == '/') {
            const size_t word = line.find_last_of(" `'\"", at - 1);
            const size_t begin = word == std::string::npos ? 0 : word + 1;
            if (line[begin] != '/') continue;
        }
        const std::vector<std::string> words = walk::NamedCommand(line.substr(at), lead);
        auto bare = [](std::string w, bool* ended) {
            bool cut = false;
            while (!w.empty() && std::strchr("`.),", w.back())) {
                w.pop_back();
                cut = true;
            }
            if (ended) *ended = cut;
            return w;
        };
        if (words.empty()) continue;
        const std::string verb = bare(words[0], nullptr);
        if (verb != "install" && verb != "update" && verb != "uninstall") continue;
        std::vector<std::string> args{verb};
        bool media = false;
        for (size_t i = 1; i < words.size() && words[i].rfind("--", 0) == 0;) {
            bool ended = false;
            const std::string option = bare(words[i], &ended);
            args.push_back(option);
            if (ended || option == "--restart") {
                ++i;
                if (ended) break;
                continue;
            }
            if (i + 1 >= words.size()) break;
            const std::string value = bare(words[i + 1], &ended);
            args.push_back(value);
            media = media || option == "--media";
            i += 2;
            if (ended) break;
        }
        if (media) commands.push_back(args);
    }
    return commands;
}

// ---- damage ----

// Cuts a file to part of its size, or changes bytes in its middle and
// puts its size and time of change back. Returns what it did.
std::string Damage(const std::string& file, bool cut, uint64_t draw) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return "nothing (" + file + " is not there)";
    std::string bytes = rxtest::ReadFile(file);
    if (bytes.empty()) return "nothing (" + file + " is empty)";
    if (cut) {
        const size_t keep = static_cast<size_t>(draw % bytes.size());
        if (::truncate(file.c_str(), static_cast<off_t>(keep)) != 0) return "nothing (cannot cut " + file + ")";
        return "cut " + file + " from " + std::to_string(bytes.size()) + " to " + std::to_string(keep) + " bytes";
    }
    const size_t at = bytes.size() / 4 + static_cast<size_t>(draw % (bytes.size() / 2 + 1));
    const size_t n = std::min<size_t>(64, bytes.size() - at);
    for (size_t i = 0; i < n; ++i) bytes[at + i] = static_cast<char>(bytes[at + i] ^ 0x5A);
    // Written in place (the same inode), then its times put back.
    if (FILE* f = std::fopen(file.c_str(), "r+b")) {
        std::fseek(f, static_cast<long>(at), SEEK_SET);
        std::fwrite(bytes.data() + at, 1, n, f);
        std::fclose(f);
    }
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
    return "changed " + std::to_string(n) + " bytes at " + std::to_string(at) + " of " + file +
           " in place, its size and time kept";
}


// ---- the state root ----

struct Listed {
    bool ok = false;
    std::string driverVersion;                  // empty: no driver
    std::string nt4Version;                     // the NT 4.0 client driver's
    std::map<std::string, std::string> ports;   // printer -> port
    bool pending = false;                       // an update that did not finish
    std::string out;
};

Listed ParseList(const RunEnd& r) {
    Listed l;
    l.ok = r.code == 0;
    l.out = r.out;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string part; std::getline(fields, part, '\t');) f.push_back(part);
        if (f.size() >= 3 && f[0] == "printer") l.ports[f[1]] = f[2];
        // The 2000/XP driver's version; the NT 4.0 client driver (its
        // system "NT4.0") is listed apart.
        if (f.size() >= 3 && f[0] == "driver" && f[1] == "RXA PCL Driver") {
            if (f.size() >= 4 && f[3] == "NT4.0") l.nt4Version = f[2];
            else l.driverVersion = f[2];
        }
    }
    l.pending = Has(r.out, "did not finish");
    return l;
}

// What the walk expects of the state root.
struct Model {
    std::string version;                               // the driver's; empty when none
    std::string nt4Version;                            // the NT 4.0 client driver's
    std::map<std::string, std::string> printers;       // name -> port
    bool pending = false;                              // an update waits for the next logon
    bool setupPending = false;                         // Setup's update, which the logon finishes
    // The copies a person's job on a printer may have (kept in the printing
    // preferences; empty: none kept, the printer's own).
    std::map<std::string, std::map<int, std::set<int>>> copies;
    // The copies kept in the settings folder by an uninstall with
    // --keep-settings, for rxinstall's printer.
    bool keptFolder = false;
    std::map<int, std::set<int>> keptCopies;
    bool uninstalled = false;  // an uninstall succeeded and no door installed since
    int libraries = 0, forms = 0;
    bool Has(const std::string& printer) const { return printers.count(printer) > 0; }
};

// A step of a walk.
struct Step {
    Door door = Door::PrintOwn;
    int person = 0;
    std::string printer;  // the sheet's, the device sheet's
    Fault fault = Fault::None;
    uint64_t draw = 0;    // the fault's own draw (the call, the free space, the file, the bytes)
    int copies = 0;       // the sheet's kept change
    // A walk written out (not drawn) names the file its fault damages: a
    // store or record below the root, or the first driver file whose path
    // ends so; with `removed` the file is taken away instead.
    std::string target;
    bool removed = false;
    // With a store or record damaged: the run killed at this call that
    // changes files, counted from its first on that file (1: the store set
    // aside, 2 and 3 its log and index, then its notes), 0 for none.
    int killAt = 0;
};

std::string Describe(const Step& s) {
    std::string d = std::string(DoorName(s.door)) + " by " + kPeople[s.person];
    if (!s.printer.empty()) d += " on " + s.printer;
    if (s.copies) d += " (copies " + std::to_string(s.copies) + ")";
    if (s.fault != Fault::None) d += ", fault " + std::string(FaultName(s.fault)) + " #" + std::to_string(s.draw % 100000);
    if (!s.target.empty()) d += std::string(s.removed ? " (removed: " : " (of ") + s.target + ")";
    if (s.killAt > 0) d += ", killed at the " + std::to_string(s.killAt) + ". call from its first on the file";
    return d;
}

class ComposeWalk {
public:
    ComposeWalk(uint64_t seed, int steps) : seed_(seed), steps_(steps), draw_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    // A walk of the steps given, in their order (the checks after each as
    // in a drawn walk).
    ComposeWalk(std::string name, std::vector<Step> steps)
        : seed_(0), steps_(static_cast<int>(steps.size())), name_(std::move(name)), written_(std::move(steps)) {}

    void Walk() {
        work_ = fs::temp_directory_path().string() + "/rxcomposewalk-" + std::to_string(getpid()) + "-" +
                (name_.empty() ? std::to_string(seed_) : name_);
        std::error_code ec;
        fs::remove_all(work_, ec);
        fs::create_directories(work_ + "/disk");
        disk_ = std::make_unique<rxtest::SmallDisk>(work_ + "/disk", "1536m");
        if (!disk_->ok)
            rxtest::LeftOut("a tmpfs cannot be mounted here (" + disk_->why +
                            "): a full disk is made by failing the writes with ENOSPC (syscallfault) instead");
        root_ = work_ + "/disk/root";
        fs::create_directories(root_ + "/drive_c/Forms");
        fs::create_directories(root_ + "/jobs");
        walk::WriteProfile(root_, false);
        rxtest::WriteFile(root_ + "/spooler.ini",
                          "[Devices]\r\nLPT1:=" + root_ + "/lpt1.prn\r\nLPT2:=" + root_ + "/lpt2.prn\r\n");
        std::printf("compose walk: %s, %d steps (replay: %s)\n", Who().c_str(), steps_, Replay().c_str());
        for (int i = 0; i < steps_ && failures_ < 6; ++i) {
            const Step s = written_.empty() ? Draw() : written_[static_cast<size_t>(i)];
            taken_.push_back(Describe(s));
            std::printf("  step %d: %s\n", i + 1, taken_.back().c_str());
            std::fflush(stdout);
            Take(s);
        }
        if (failures_ > 0) {
            std::string steps;
            for (size_t i = 0; i < taken_.size(); ++i) steps += "  " + std::to_string(i + 1) + ". " + taken_[i] + "\n";
            ADD_FAILURE() << "compose walk " << Who() << " failed; its steps:\n"
                          << steps << "walk it again with:\n  " << Replay();
        }
        for (const std::string& f : found_)
            std::printf("composefault\t%s\t%s\n", name_.empty() ? std::to_string(seed_).c_str() : name_.c_str(), f.c_str());
        disk_.reset();
        if (!std::getenv("RX_KEEP_TEST_ROOT")) fs::remove_all(work_, ec);
        else std::printf("the walk's state root is kept: %s (its tmpfs is unmounted: copy it first with a breakpoint)\n",
                         root_.c_str());
    }

private:
    std::string Who() const { return name_.empty() ? "seed " + std::to_string(seed_) : "written " + name_; }

    std::string Replay() const {
        if (!name_.empty()) return "CI=true " RX_BIN_DIR "/composewalk_tests --gtest_filter='Written/*" + name_ + "'";
        return "CI=true RX_COMPOSEWALK_SEED=" + std::to_string(seed_) + " RX_COMPOSEWALK_STEPS=" + std::to_string(steps_) +
               " " RX_BIN_DIR "/composewalk_tests --gtest_filter='Seeds/ComposeWalkTest.*'";
    }

    uint64_t Next() { return draw_(); }

    // ---- the draw ----

    bool Allowed(Door d) const {
        const bool driver = !m_.version.empty() || !m_.nt4Version.empty();
        switch (d) {
        case Door::PrintInstalled: return m_.Has(kInstalled);
        case Door::PrintSetup: return m_.Has(kSetupPrinter);
        case Door::InstallSettings: return m_.keptFolder && !m_.Has(kInstalled);
        case Door::Install: return !m_.Has(kInstalled);
        case Door::Update: return driver;
        case Door::Uninstall:
        case Door::UninstallKeep: return driver || !m_.printers.empty();
        case Door::Logon: return true;
        // The wizard's scripts go the way of a state it knows: no update
        // waiting, and for its update the media's driver installed.
        case Door::SetupInstall: return !m_.Has(kSetupPrinter) && !m_.pending;
        case Door::SetupUpdate: return m_.version == kMediaVersion && !m_.pending && !m_.printers.empty();
        default: return true;
        }
    }

    // A step: nine numbers drawn each time, whatever the state, so that a
    // walk's draws stay the same when a step ends otherwise (the state then
    // only maps them to other doors).
    Step Draw() {
        uint64_t d[9];
        for (uint64_t& v : d) v = Next();
        auto pick = [](uint64_t v, size_t n) { return static_cast<size_t>(v % n); };
        Step s;
        std::vector<Door> allowed, fresh;
        for (int i = 0; i < static_cast<int>(Door::Count); ++i) {
            const Door door = static_cast<Door>(i);
            if (!Allowed(door)) continue;
            allowed.push_back(door);
            if (!doorsTaken_.count(door)) fresh.push_back(door);
        }
        // Doors not taken yet are drawn first half of the time, so that a
        // walk takes most of them.
        s.door = !fresh.empty() && d[0] % 2 == 0 ? fresh[pick(d[1], fresh.size())] : allowed[pick(d[1], allowed.size())];
        doorsTaken_.insert(s.door);
        s.person = static_cast<int>(pick(d[2], kPersons));
        if (s.door == Door::SheetOk || s.door == Door::DeviceSheet) {
            std::vector<std::string> printers{kOwn};
            if (m_.Has(kInstalled)) printers.push_back(kInstalled);
            if (m_.Has(kSetupPrinter)) printers.push_back(kSetupPrinter);
            s.printer = printers[pick(d[3], printers.size())];
        }
        if (s.door == Door::SheetOk) s.copies = 2 + static_cast<int>(pick(d[4], 8));
        // A fault at two steps of five; kinds not met yet first.
        if (d[5] % 5 < 2) {
            const bool update = s.door == Door::Update || s.door == Door::SetupUpdate;
            std::vector<Fault> kinds, freshKinds;
            for (int i = 1; i < static_cast<int>(Fault::Count); ++i) {
                const Fault f = static_cast<Fault>(i);
                if ((f == Fault::CutUpdate || f == Fault::ChangeUpdate) && !update && !PendingFolderThere()) continue;
                if ((f == Fault::CutDriverFile || f == Fault::ChangeDriverFile) && DriverFiles().empty()) continue;
                kinds.push_back(f);
                if (!faultsMet_.count(f)) freshKinds.push_back(f);
            }
            s.fault = !freshKinds.empty() && d[6] % 3 < 2 ? freshKinds[pick(d[7], freshKinds.size())]
                                                          : kinds[pick(d[7], kinds.size())];
            faultsMet_.insert(s.fault);
            s.draw = d[8];
            // A store or record damaged, and at one draw of two the run that
            // meets it killed as it sets it aside (at one of the first calls
            // on the file), from bits of the fault's own draw that no other
            // choice takes.
            if ((s.fault == Fault::CutStore || s.fault == Fault::ChangeStore) && (d[8] >> 56) % 2 == 0)
                s.killAt = 1 + static_cast<int>((d[8] >> 48) % 8);
        }
        return s;
    }

    // ---- the runs ----

    std::vector<std::string> As(int person) const { return {std::string("RX_USER_NAME=") + kPeople[person]}; }

    Run Rxprint(int person, std::vector<std::string> args, std::string typed = {}) const {
        std::vector<std::string> vars = As(person);
        vars.push_back("RX_UI_RESPONDER=terminal");
        return {RXPRINT_PATH, std::move(args), {}, std::move(typed), vars};
    }
    Run Rxinstall(int person, std::vector<std::string> args) const {
        Run r = walk::Rx(std::move(args));
        r.vars = As(person);
        return r;
    }
    // The printer's arguments of rxprint: none for its own printer.
    static std::vector<std::string> PrinterArgs(const std::string& printer) {
        if (printer == kOwn) return {};
        return {"--printer", printer};
    }

    // The runs of a door (a person's).
    Run RunOf(const Step& s) const {
        const int p = s.person;
        const std::string output = root_ + "/jobs/job.prn";
        switch (s.door) {
        case Door::PrintOwn: return Rxprint(p, {"--output", output});
        case Door::PrintNt4: return Rxprint(p, {"--nt4", "--output", output});
        case Door::PrintInstalled: return Rxprint(p, {"--printer", kInstalled});
        case Door::PrintSetup: return Rxprint(p, {"--printer", kSetupPrinter});
        case Door::SheetOk: {
            std::vector<std::string> args = PrinterArgs(s.printer);
            args.push_back("--sheet-terminal");
            return Rxprint(p, args, "tab 0\nset 103 " + std::to_string(s.copies) + "\nok\n");
        }
        case Door::DeviceSheet: {
            std::vector<std::string> args = PrinterArgs(s.printer);
            args.insert(args.end(), {"--device", "804=Installed", "--list-settings"});
            return Rxprint(p, args);
        }
        case Door::Form:
            return Rxprint(p, {"--set", "402=on", "--set", std::string("410=C:\\Forms\\") + kPeople[p] + ".ztf", "--output",
                               output});
        case Door::Library:
            return Rxprint(p, {"--sheet-terminal"},
                           std::string("click 170\n2582\nset 2505 Mine of ") + kPeople[p] + "\nok\ncancel\n");
        case Door::Install: return Rxinstall(p, {"install", "--media", walk::kMedia, "--printer", "LPT1:"});
        case Door::InstallSettings:
            return Rxinstall(p, {"install", "--media", walk::kMedia, "--printer", "LPT1:", "--settings", KeptFolder()});
        case Door::Update: return Rxinstall(p, {"update", "--media", walk::kMedia, "--url", walk::UpdateSource::Get().url()});
        case Door::Uninstall: return Rxinstall(p, {"uninstall", "--media", walk::kMedia});
        case Door::UninstallKeep:
            return Rxinstall(p, {"uninstall", "--media", walk::kMedia, "--keep-settings", KeptFolder()});
        case Door::Logon: {
            Run r = walk::Logon();
            r.vars.push_back(As(p).front());
            return r;
        }
        case Door::SetupInstall: {
            // Licence, readme, setup menu (install), the printer not in the
            // list, Browse: the port LPT2:, Search, Next, Install; on the
            // finish page the printer renamed, then Finish.
            Run r = walk::Wizard(std::string("click 1006\nclick 1143\nclick 1143\nclick 1012\nclick 1014\nchoose 1061 LPT2:  "
                                             "Local Port\nclick 1063\nclick 1025\nclick 1030\nselect 1022 0\nclick 1023\nset "
                                             "1035 ") +
                                 kSetupPrinter + "\nclick 1079\nclick 1033\n");
            r.vars.push_back(As(p).front());
            return r;
        }
        case Door::SetupUpdate: {
            Run r = walk::Wizard(walk::kWizardUpdate);
            r.vars.push_back(As(p).front());
            return r;
        }
        case Door::Count: break;
        }
        return {};
    }

    // With a blank in its name: the ways back that name it must quote it.
    std::string KeptFolder() const { return root_ + "/drive_c/kept settings"; }

    // A run in the walk's root, behind syscallfault (which numbers the calls
    // that change files, and kills at one when asked) and a bound on its time.
    RunEnd Go(const Run& run, const std::vector<std::string>& injector = {}) {
        std::vector<std::string> wrapper{"timeout", "-k", "10", std::to_string(kStepSeconds)};
        wrapper.insert(wrapper.end(), injector.begin(), injector.end());
        const char* asan = std::getenv("ASAN_OPTIONS");
        // LeakSanitizer does not run under ptrace.
        const std::vector<std::string> vars = {"ASAN_OPTIONS=" + std::string(asan && *asan ? std::string(asan) + ":" : "") +
                                               (injector.empty() ? "" : "detect_leaks=0")};
        RunEnd r = walk::RunIn(root_, injector.empty() && !(asan && *asan) ? std::vector<std::string>{} : vars, run, wrapper);
        std::error_code ec;
        fs::remove(root_ + ".typed", ec);
        return r;
    }

    Listed List() {
        const RunEnd r = Go(walk::Rx({"list"}));
        if (const std::string f = RunFault(r, false); !f.empty()) Found("rxinstall list " + f, r.out);
        return ParseList(r);
    }

    // ---- faults ----

    std::vector<std::string> DriverFiles() const {
        std::vector<std::string> files;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root_ + "/drivers", ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec)) files.push_back(it->path().string());
        std::sort(files.begin(), files.end());
        return files;
    }

    bool PendingFolderThere() const {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(root_ + "/temp", ec))
            if (e.path().filename().string().rfind("Quillet", 0) == 0) return true;
        return false;
    }

    std::vector<std::string> PendingFiles() const {
        std::vector<std::string> files;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(root_ + "/temp", ec)) {
            if (e.path().filename().string().rfind("Quillet", 0) != 0) continue;
            for (fs::recursive_directory_iterator it(e.path(), ec), end; !ec && it != end; it.increment(ec))
                if (it->is_regular_file(ec)) files.push_back(it->path().string());
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    // The damage made before a step; the served package is put back after it.
    std::string DamageBefore(const Step& s) {
        damaged_.clear();
        if (!s.target.empty()) {
            // A written walk's file: a store or record below the root, or
            // the first driver file whose path ends so.
            std::string file = root_ + "/" + s.target;
            if (s.fault == Fault::CutDriverFile || s.fault == Fault::ChangeDriverFile)
                for (const std::string& f : DriverFiles())
                    if (f.size() >= s.target.size() && f.compare(f.size() - s.target.size(), s.target.size(), s.target) == 0) {
                        file = f;
                        break;
                    }
            damaged_ = file;
            if (!s.removed) return Damage(file, s.fault == Fault::CutStore || s.fault == Fault::CutDriverFile, s.draw);
            std::error_code ec;
            return fs::remove(file, ec) ? "removed " + file : "nothing (" + file + " is not there)";
        }
        switch (s.fault) {
        case Fault::CutStore:
        case Fault::ChangeStore: {
            // The two stores, and at one draw of three one of the records
            // kept beside them (what went, the people's folders, the
            // stores made, the driver files last found whole).
            const char* stores[] = {"registry.db", "spooler/spooler.db"};
            std::vector<std::string> records;
            std::error_code ec;
            for (const char* r : {"losses", "people", "stores", "installer/driver-files-checked"})
                if (fs::is_regular_file(root_ + "/" + r, ec)) records.push_back(r);
            const std::string store =
                root_ + "/" + ((s.draw >> 40) % 3 == 0 && !records.empty() ? records[(s.draw >> 42) % records.size()]
                                                                              : std::string(stores[s.draw % 2]));
            damaged_ = store;
            return Damage(store, s.fault == Fault::CutStore, s.draw / 2);
        }
        case Fault::CutDriverFile:
        case Fault::ChangeDriverFile: {
            std::vector<std::string> files = DriverFiles();
            if (files.empty()) return "nothing (no driver file)";
            // After the update, at one draw of two a file the update put in
            // the driver directory (the files its printers load).
            if (m_.version != kMediaVersion && !m_.version.empty() && (s.draw >> 40) % 2 == 0) {
                std::vector<std::string> live;
                for (const std::string& f : files)
                    if (fs::path(f).parent_path() == fs::path(root_ + "/drivers/w32x86/3")) live.push_back(f);
                if (!live.empty()) files = live;
            }
            return Damage(files[s.draw % files.size()], s.fault == Fault::CutDriverFile, s.draw / 7);
        }
        case Fault::CutUpdate:
        case Fault::ChangeUpdate: {
            if (s.door == Door::Update || s.door == Door::SetupUpdate) {
                const std::string package = walk::UpdateSource::Get().folder() + "/rxpcl.zip";
                served_ = rxtest::ReadFile(package);
                struct stat st {};
                ::stat(package.c_str(), &st);
                servedTimes_[0] = st.st_atim;
                servedTimes_[1] = st.st_mtim;
                return "served: " + Damage(package, s.fault == Fault::CutUpdate, s.draw);
            }
            const std::vector<std::string> files = PendingFiles();
            if (files.empty()) return "nothing (no update waiting)";
            return Damage(files[s.draw % files.size()], s.fault == Fault::CutUpdate, s.draw / 5);
        }
        default: return {};
        }
    }

    void PutServedBack() {
        if (served_.empty()) return;
        const std::string package = walk::UpdateSource::Get().folder() + "/rxpcl.zip";
        rxtest::WriteFile(package, served_);
        ::utimensat(AT_FDCWD, package.c_str(), servedTimes_, 0);
        served_.clear();
    }

    // ---- the checks ----

    void Found(const std::string& what, const std::string& detail) {
        ++failures_;
        const std::string line = "step " + std::to_string(taken_.size()) + " (" + taken_.back() + "): " + what;
        found_.push_back(line);
        ADD_FAILURE() << Who() << ", " << line << "\n" << (detail.size() > 2500 ? "..." + detail.substr(detail.size() - 2500) : detail);
    }

    // A print's job: made by the run, read whole by the interpreter, with the
    // person's kept copies or a word of the change.
    void CheckJob(const Step& s, const std::string& printer, const std::string& job, const RunEnd& r) {
        std::error_code ec;
        if (!fs::exists(job, ec)) {
            Found("exit 0, but no job at " + job, r.out);
            return;
        }
        const rxtest::PrintedJob printed = rxtest::PrintJob(job, 150);
        if (!printed.accepted || printed.pages.empty())
            Found("exit 0, but the interpreter does not print the job: " + printed.report.substr(0, 300), r.out);
        const int copies = CopiesOf(rxtest::ReadFile(job));
        auto& want = m_.copies[printer][s.person];
        if (!want.empty() && !want.count(copies == 0 ? 1 : copies)) {
            if (!NamesTheChangeOf(r.out, kPeople[s.person], printer)) {
                std::string kept;
                for (int c : want) kept += (kept.empty() ? "" : " or ") + std::to_string(c);
                Found(std::string(kPeople[s.person]) + "'s job on " + printer + " has " + std::to_string(copies) +
                          " copies, not the kept " + kept + ", and says nothing of " + kPeople[s.person] +
                          "'s printing preferences of it",
                      r.out);
            }
            // Told: the loss stands until the person keeps again.
        } else if (!want.empty()) {
            want = {copies == 0 ? 1 : copies};
        }
    }

    // The commands the messages of a run name as the way back, and the
    // sheets to be kept again: run as the person runs them; each works and
    // does not name itself again. What an uninstall told at its start of
    // the printers it then removed (`named`: ways back of the state before
    // it) is not run after it; the listing after it is (`now`).
    void WaysBack(const Step& s, const std::string& named, const std::string& now) {
        // The printers that went as the messages were written: the ports a
        // way back's PORT names (a way back run here may bring them back).
        portsNamed_ = wentPorts_;
        std::set<std::string> seen;
        std::istringstream in(named + "\n" + now);
        const size_t namedLines = static_cast<size_t>(std::count(named.begin(), named.end(), '\n')) + 1;
        size_t lineNo = 0;
        for (std::string line; std::getline(in, line);) {
            const bool stale = ++lineNo <= namedLines && (s.door == Door::Uninstall || s.door == Door::UninstallKeep);
            const std::string with = "finish it now with: ";
            size_t at = line.find(with);
            if (at != std::string::npos) {
                std::string command = line.substr(at + with.size());
                while (!command.empty() && (command.back() == '.' || command.back() == ')' || command.back() == '\r'))
                    command.pop_back();
                if (!seen.insert(command).second) continue;
                const rxinstalltest::Outcome back = rxinstalltest::Shell(
                    "cd " + Quote(root_) + " && timeout -k 10 " + std::to_string(kStepSeconds) + " env RX_ROOT=" +
                    Quote(root_) + " RX_USER_NAME=" + Quote(kPeople[s.person]) + " " + command + " </dev/null");
                std::printf("    way back: %s -> exit %d\n", command.c_str(), back.code);
                if (back.code != 0) Found("the way back `" + command + "` fails (exit " + std::to_string(back.code) + ")", back.out);
                else if (Has(back.out, with + command)) Found("the way back `" + command + "` names itself again", back.out);
                Sync("the way back");
                continue;
            }
            // Settings that did not come back name the installation that
            // brings them back.
            // (rxinstall by its path, run as it stands.)
            const std::string comeBack = "they come back with the installation of that port: ";
            at = line.find(comeBack);
            if (at != std::string::npos) {
                std::string command = line.substr(at + comeBack.size());
                command = command.substr(0, command.find_first_of(";)"));
                while (!command.empty() && (command.back() == '.' || command.back() == ' ')) command.pop_back();
                if (!seen.insert(command).second) continue;
                const std::vector<std::string> words = walk::NamedCommand(command, "");
                if (words.empty() || !walk::NamesBuiltRxinstall(words[0])) {
                    Found("the way back `" + command + "` names rxinstall by no path a shell finds", line);
                    continue;
                }
                const rxinstalltest::Outcome back = rxinstalltest::Shell(
                    "cd " + Quote(root_) + " && timeout -k 10 " + std::to_string(kStepSeconds) + " env RX_ROOT=" +
                    Quote(root_) + " RX_USER_NAME=" + Quote(kPeople[s.person]) + " " + command + " </dev/null");
                std::printf("    way back: %s -> exit %d\n", command.c_str(), back.code);
                if (back.code != 0) Found("the way back `" + command + "` fails (exit " + std::to_string(back.code) + ")", back.out);
                else if (Has(back.out, comeBack + command))
                    Found("the way back `" + command + "` names itself again", back.out);
                m_.uninstalled = false;
                Sync("the way back");
                continue;
            }
            // A store replaced: the installation of each printer rxinstall
            // installed brings back what its set-up writes, each named
            // whole (its media and port), and run as named below. One that
            // names neither cannot be run as written: a finding.
            const std::string vague = "install` again for the printers it installed";
            if (Has(line, vague) && seen.insert(vague).second)
                Found("names the installation of the printers rxinstall installed without its media or port", line);
            if (!stale && NamedRxinstall(s, line, seen)) continue;
            if (!stale && KeptAgain(s, line, seen)) continue;
            if (!stale && GivenAgain(s, line, lineNo > namedLines, seen)) continue;
            // An update whose staged file the logon takes again: "run
            // rxlogon to finish it now" finishes it.
            const std::string logon = "so run " + walk::RxlogonTyped() + " to finish it now";
            if (Has(line, logon) && seen.insert(logon).second) {
                Run run = walk::Logon();
                run.vars.push_back(As(s.person).front());
                const RunEnd back = Go(run);
                std::printf("    way back: rxlogon -> %s\n", Ended(back).c_str());
                if (back.code != 0 || !RunFault(back, false).empty())
                    Found("the way back `rxlogon` fails: " + Ended(back), back.out);
                else if (Has(back.out, logon))
                    Found("the way back `rxlogon` names itself again", back.out);
                Sync("the way back");
                continue;
            }
            const std::string then = " --sheet-terminal, then ok)";
            at = line.find(then);
            if (at == std::string::npos) continue;
            // rxprint by its path, its printer a word of the shell.
            const size_t open = line.rfind("(" + walk::RxprintTyped(), at);
            if (open == std::string::npos) continue;
            const std::string door = line.substr(open + 1, at - open - 1);
            if (!seen.insert(door).second) continue;
            const std::vector<std::string> words = walk::NamedCommand(door, "");
            std::vector<std::string> args;
            std::string printer = kOwn;
            if (words.size() == 3 && words[1] == "--printer") {
                printer = words[2];
                args = {"--printer", printer};
            } else if (words.size() == 2 && words[1] == "--nt4") {
                printer = kOwnNt4;
                args = {"--nt4"};
            } else if (words.size() != 1) {
                continue;
            }
            args.push_back("--sheet-terminal");
            const RunEnd kept = Go(Rxprint(s.person, args, "ok\n"));
            std::printf("    way back: %s --sheet-terminal, ok -> %s\n", door.c_str(), Ended(kept).c_str());
            if (kept.code != 0 || !Has(kept.out, "the printing preferences are kept")) {
                Found("the way back `" + door + " --sheet-terminal, then ok` fails: " + Ended(kept), kept.out);
                continue;
            }
            // The person's preferences are kept again: the printer's own
            // settings as the sheet showed them.
            m_.copies[printer][s.person].clear();
            // The next job says the loss no more.
            std::vector<std::string> print = args;
            print.pop_back();
            const std::string job = root_ + "/jobs/again.prn";
            if (printer == kOwn || printer == kOwnNt4) print.insert(print.end(), {"--output", job});
            const RunEnd again = Go(Rxprint(s.person, print));
            if (again.code == 0 && Has(again.out, "has kept none since"))
                Found("after the way back `" + door + " --sheet-terminal, then ok` the job still says the loss", again.out);
        }
    }

    // Every rxinstall command a line names as the way back (an update run
    // again, the uninstall that goes back to the media's driver, printers
    // installed again from their media or from a staging): run as the
    // person runs it, it ends well and does not name itself again.
    bool NamedRxinstall(const Step& s, const std::string& line, std::set<std::string>& seen) {
        bool ran = false;
        // Named by its bare name, a way back is not found by the shell
        // (the build's bin folder is on no PATH): a finding, once a line.
        for (const char* verb : {"rxinstall install --", "rxinstall update --", "rxinstall uninstall --"})
            for (size_t at = line.find(verb); at != std::string::npos; at = line.find(verb, at + 1))
                if (at == 0 || !(std::isalnum(static_cast<unsigned char>(line[at - 1])) || line[at - 1] == '/' ||
                                 line[at - 1] == '_' || line[at - 1] == '-' || line[at - 1] == '.')) {
                    if (seen.insert("bare\t" + line).second)
                        Found("names the way back `" + line.substr(at, line.find('`', at) - at) +
                                  "` by rxinstall's bare name, which no shell here finds",
                              line);
                    break;
                }
        std::vector<std::vector<std::string>> commands;
        for (const std::vector<std::string>& named : RxinstallCommands(line)) {
            // A way back for the printers that went, with no printer gone
            // that a person could install again (rxprint makes its own
            // again itself): nobody can run it, and it is told at every
            // door. Found once a walk.
            if (std::count(named.begin(), named.end(), "PORT") > 0 && portsNamed_.empty() && !portlessTold_) {
                portlessTold_ = true;
                std::string text = "rxinstall";
                for (const std::string& a : named) text += " " + a;
                Found("names the way back `" + text + "`, but no printer went that it could install again: no port to "
                      "give it",
                      line);
            }
            for (const std::vector<std::string>& args : Filled(named)) commands.push_back(args);
        }
        for (const std::vector<std::string>& args : commands) {
            std::string text = "rxinstall";
            for (const std::string& a : args) text += " " + Quote(a);
            if (!seen.insert(text).second) continue;
            ran = true;
            const Model before = m_;
            const RunEnd back = Go(Rxinstall(s.person, args));
            std::printf("    way back: %s -> %s\n", text.c_str(), Ended(back).c_str());
            if (back.code != 0 || !RunFault(back, false).empty())
                Found("the way back `" + text + "` fails: " + Ended(back), back.out);
            if (args[0] == "uninstall" && back.code == 0) {
                installedOnce_ = false;
                m_.uninstalled = true;
            } else if (args[0] != "uninstall") {
                m_.uninstalled = false;
            }
            Sync("the way back `" + text + "`", back.out, args[0] == "uninstall");
            // What the run told at its start it has made good: the doors
            // after it name it no more.
            bool again = false;
            std::istringstream said(lastList_);
            for (std::string l; std::getline(said, l);)
                for (const std::vector<std::string>& told : RxinstallCommands(l))
                    for (const std::vector<std::string>& filled : Filled(told, true)) again = again || filled == args;
            if (back.code == 0 && again) Found("after the way back `" + text + "` the doors still name it", lastList_);
            if (args[0] == "uninstall")
                for (const auto& [name, port] : before.printers)
                    if (!m_.Has(name)) m_.copies.erase(name);
            if (args[0] == "uninstall" && back.code == 0 &&
                (!m_.version.empty() || !m_.nt4Version.empty() || !m_.printers.empty()))
                Found("the way back `" + text + "` ended well but left the driver or a printer: " + Said(lastList_),
                      back.out);
        }
        return ran;
    }

    // A command a message names with the words it leaves for the person
    // filled in as the person fills them: the media's folder (MEDIA), the
    // folder the settings were kept in (DIR, FOLDER), the update's address
    // (URL), the port of each printer that went without an uninstall
    // (PORT: one command a port); a word the walk cannot fill (NAME, N, a
    // PORT when no printer went) leaves the command unrun, said in the log.
    std::vector<std::vector<std::string>> Filled(const std::vector<std::string>& named, bool quiet = false) const {
        std::vector<std::vector<std::string>> out{{}};
        for (const std::string& w : named) {
            std::vector<std::string> values{w};
            if (w == "MEDIA") values = {walk::kMedia};
            else if (w == "DIR" || w == "FOLDER") values = {KeptFolder()};
            else if (w == "URL") values = {walk::UpdateSource::Get().url()};
            else if (w == "PORT") values.assign(portsNamed_.begin(), portsNamed_.end());
            else if (IsBlank(w)) values.clear();
            std::vector<std::vector<std::string>> next;
            for (const auto& o : out)
                for (const std::string& v : values) {
                    next.push_back(o);
                    next.back().push_back(v);
                }
            out = std::move(next);
        }
        if (out.empty() && !quiet) {
            std::string text = "rxinstall";
            for (const std::string& a : named) text += " " + a;
            std::printf("    way back left unrun: %s (a word the walk cannot fill)\n", text.c_str());
        }
        return out;
    }

    // What went of a person's or the computer's with a store names the door
    // that gives it again: the person's lists made again in the document
    // sheet (ok), the library's registrations in Organize Library, the
    // custom sizes defined again, the default printer chosen again, the
    // installed options given in the device sheet (the finisher, as the
    // message suggests). The first door named, run as told, ends well, and
    // the person's doors name it no more. What the listing (`listed`, run as
    // no person of the walk) tells of its own person's is not theirs to
    // give back.
    bool GivenAgain(const Step& s, const std::string& line, bool listed, std::set<std::string>& seen) {
        if (listed && Has(line, "what went of ") && !Has(line, "what went of this computer's")) return false;
        static const struct {
            const char* what;
            const char* lead;
            const char* typed;  // what the person types in the sheet; none for a door without one
            bool keeps;         // the sheet's ok keeps the printing preferences
        } ways[] = {
            // An entry made again: a sheet inserted before page 2.
            {"lists", "Make the entries again in the printer's document sheet and apply them (ok): `",
             "tab 1\nclick 215\nclick 250\nset 2403 2\nchoose 2405 Insert Sheet\nchoose 2407 Tray 2\nok\nok\n", true},
            // The person's setting file registered again (LibraryAgain).
            {"library registrations", "Register the setting files again in the setting library (Organize Library in the printer's document "
             "sheet): `",
             "", false},
            {"custom sizes", "Define them again in the printer's document sheet (Document Size, Custom Size Settings..., then ok): `",
             "choose 111 Custom Size Settings...\nset 2215 Walk Size\nset 2204 150\nset 2207 250\nok\nyes\nok\n", true},
            {"default printer", "Choose it again: `", nullptr, false},
            {"installed options", "Give them again in each printer's device sheet: `", nullptr, false},
        };
        for (const auto& way : ways) {
            const size_t at = line.find(way.lead);
            if (at == std::string::npos) continue;
            const size_t from = at + std::strlen(way.lead), end = line.find('`', from);
            if (end == std::string::npos) return true;
            const std::string door = line.substr(from, end - from);
            // One door may give back several things (the document sheet):
            // each is run.
            if (!seen.insert(std::string(way.what) + "\t" + door).second) return true;
            std::vector<std::string> words = walk::NamedCommand(door, "");
            if (words.empty() || !walk::NamesBuilt(words[0], RXPRINT_PATH)) {
                Found("the way back `" + door + "` (" + way.what + ") names rxprint by no path a shell finds", line);
                return true;
            }
            std::vector<std::string> args(words.begin() + 1, words.end());
            // A device setting's NAME=VALUE is the person's to fill in: the
            // finisher, which the message gives as its example.
            if (!args.empty() && args.back() == "NAME=VALUE") {
                args.back() = "804=Installed";
                args.push_back("--list-settings");
            }
            std::string typed = way.typed ? way.typed : "";
            if (std::string(way.what) == "library registrations") {
                typed = LibraryAgain(s.person);
                if (typed.empty()) {
                    // Nothing of theirs to register: the notice, which says
                    // "if any", is not theirs to end.
                    std::printf("    way back (%s): %s left unrun: %s saved no setting file\n", way.what, door.c_str(),
                                kPeople[s.person]);
                    return true;
                }
            }
            const RunEnd back = Go(Rxprint(s.person, args, typed));
            std::printf("    way back (%s): %s -> %s\n", way.what, door.c_str(), Ended(back).c_str());
            if (back.code != 0 || !RunFault(back, false).empty() ||
                (way.keeps && !Has(back.out, "the printing preferences are kept"))) {
                Found("the way back `" + door + "` fails: " + Ended(back), back.out);
                return true;
            }
            // The printer of the door, as the walk names it.
            std::string printer = kOwn;
            std::vector<std::string> printerArgs;
            if (args.size() >= 2 && args[0] == "--printer") {
                printer = args[1];
                printerArgs = {"--printer", printer};
            } else if (!args.empty() && args[0] == "--nt4") {
                printer = kOwnNt4;
                printerArgs = {"--nt4"};
            }
            // The sheet's ok keeps what it showed: the copies kept before, or
            // none when they went.
            if (way.keeps) m_.copies[printer][s.person].clear();
            printerArgs.push_back("--list-settings");
            const RunEnd again = Go(Rxprint(s.person, printerArgs));
            std::istringstream said(again.out);
            for (std::string l; std::getline(said, l);)
                if (Has(l, way.lead) && Has(l, "`" + door + "`")) {
                    Found("after the way back `" + door + "` (" + way.what + ") the person's doors still name it", again.out);
                    break;
                }
            return true;
        }
        return false;
    }

    // What the person types in Organize Library to register their setting
    // files again (the walk's library door saves "Mine of <person>" in
    // their folders), each by its path; empty when they have none.
    std::string LibraryAgain(int person) {
        std::string typed;
        std::error_code ec;
        const std::string users = root_ + "/users/";
        for (fs::recursive_directory_iterator it(users, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().filename() != std::string("Mine of ") + kPeople[person] + ".qsf") continue;
            std::string rel = it->path().string().substr(users.size());
            std::replace(rel.begin(), rel.end(), '/', '\\');
            typed += "click 2572\nC:\\Documents and Settings\\" + rel + "\n\nclick 2575\n";
        }
        return typed.empty() ? typed : "click 170\n2584\n" + typed + "cancel\n";
    }

    // What went of a person's printing preferences names the sheets that
    // keep them again: the first, kept as it shows (ok), ends well, and the
    // person's doors tell that loss no more.
    bool KeptAgain(const Step& s, const std::string& line, std::set<std::string>& seen) {
        const std::string lead = "Keep them again in the printer's printing preferences (then ok): `";
        const size_t at = line.find(lead);
        if (at == std::string::npos) return false;
        const size_t end = line.find('`', at + lead.size());
        if (end == std::string::npos) return false;
        const std::string door = line.substr(at + lead.size(), end - at - lead.size());
        if (!seen.insert(door).second) return true;
        const std::vector<std::string> words = walk::NamedCommand(door, "");
        if (words.empty() || !walk::NamesBuilt(words[0], RXPRINT_PATH)) {
            Found("the way back `" + door + "` names rxprint by no path a shell finds", line);
            return true;
        }
        if (words.back() != "--sheet-terminal") return true;
        std::vector<std::string> args(words.begin() + 1, words.end());
        std::string printer = kOwn;
        if (args.size() == 3 && args[0] == "--printer") printer = args[1];
        else if (args.size() == 2 && args[0] == "--nt4") printer = kOwnNt4;
        const RunEnd kept = Go(Rxprint(s.person, args, "ok\n"));
        std::printf("    way back: %s, ok -> %s\n", door.c_str(), Ended(kept).c_str());
        if (kept.code != 0 || !RunFault(kept, false).empty() || !Has(kept.out, "the printing preferences are kept")) {
            Found("the way back `" + door + "`, then ok, fails: " + Ended(kept), kept.out);
            return true;
        }
        m_.copies[printer][s.person].clear();
        const RunEnd again = Go(Rxprint(s.person, args, "cancel\n"));
        if (Has(again.out, lead)) Found("after the way back `" + door + "`, then ok, the loss is still told", again.out);
        return true;
    }

    // The state as `rxinstall list` shows it, against the model: printers
    // gone without an uninstall are told; an uninstall stays done.
    void Sync(const std::string& after, const std::string& said = {}, bool uninstalling = false) {
        const Listed l = List();
        CheckNamedCopies(l.out);
        if (!l.ok) {
            Found("rxinstall list fails after " + after + ": " + Said(l.out), l.out);
            return;
        }
        for (const auto& [name, port] : m_.printers) {
            if (l.ports.count(name) || uninstalling) continue;
            if (!TellsALoss(said + l.out)) Found("the printer " + name + " is gone after " + after + " and nothing says so", said + l.out);
            // A printer rxprint does not make again itself: its port is the
            // one a way back's PORT names.
            if (name != kOwn && name != kOwnNt4) wentPorts_.insert(port);
        }
        if (m_.uninstalled && (!l.driverVersion.empty() || !l.nt4Version.empty()))
            Found("the driver is back (" + l.driverVersion + l.nt4Version + ") after " + after +
                      ", though the uninstall succeeded and no door installed it since",
                  l.out);
        lastList_ = l.out;
        if (l.ports.count(kInstalled)) installedOnce_ = true;
        m_.printers = l.ports;
        for (const auto& [name, port] : m_.printers) wentPorts_.erase(port);
        m_.version = l.driverVersion;
        m_.nt4Version = l.nt4Version;
        m_.pending = l.pending;
        if (!m_.pending) m_.setupPending = false;
    }

    // What a run names of the stores and records the walk damaged: a copy
    // set aside ("<file>.damaged-<time>") is there, and a store the walk
    // changed or cut in place (not removed) is not told as removed (a run
    // stopped while it set the store aside must leave it set aside as
    // damaged, or not at all).
    void CheckNamedCopies(const std::string& out) {
        std::error_code ec;
        std::set<std::string> named;
        for (size_t at = out.find(root_ + "/"); at != std::string::npos; at = out.find(root_ + "/", at + 1)) {
            size_t end = at;
            while (end < out.size() && !std::strchr(" \t\n\r\"'`),;", out[end])) ++end;
            std::string path = out.substr(at, end - at);
            while (!path.empty() && path.back() == '.') path.pop_back();
            const size_t mark = path.rfind(".damaged-");
            if (mark == std::string::npos || mark + 9 >= path.size() ||
                path.find_first_not_of("0123456789-", mark + 9) != std::string::npos)
                continue;
            if (named.insert(path).second && !fs::exists(path, ec) && reportedCopies_.insert(path).second)
                Found("names the damaged copy " + path + ", which is not there", out);
        }
        for (auto it = damagedInPlace_.begin(); it != damagedInPlace_.end();) {
            const std::string store = root_ + "/" + *it;
            if (Has(out, store + " is missing: it was removed") || Has(out, store + ", found missing (removed)") ||
                Has(out, "with " + store + " (found missing, removed")) {
                Found("tells " + store + " as removed, though the walk changed or cut it in place", out);
                it = damagedInPlace_.erase(it);
            } else {
                ++it;
            }
        }
    }

    // ---- a step ----

    void Take(const Step& s) {
        const std::string damage = DamageBefore(s);
        if (!damage.empty()) std::printf("    %s\n", damage.c_str());
        for (const char* store : {"registry.db", "spooler/spooler.db"})
            if (damaged_ == root_ + "/" + store && damage.rfind("nothing", 0) != 0) {
                if (s.removed) damagedInPlace_.erase(store);
                else damagedInPlace_.insert(store);
            }
        // An installed printer's job goes to its port's file (Setup's printer
        // keeps the device's name on LPT2: when the wizard ends before its
        // finish page renames it).
        std::string job = root_ + "/jobs/job.prn";
        if (s.door == Door::PrintInstalled || s.door == Door::PrintSetup) {
            const auto at = m_.printers.find(s.door == Door::PrintInstalled ? kInstalled : kSetupPrinter);
            job = root_ + (at != m_.printers.end() && at->second == "LPT2:" ? "/lpt2.prn" : "/lpt1.prn");
        }
        std::error_code ec;
        fs::remove(job, ec);
        const Run run = RunOf(s);
        std::vector<std::string> injector;
        bool killSent = false, full = false;
        if (s.killAt > 0 && !damaged_.empty()) {
            // The run that meets the damage killed at one of its calls on
            // that file: as it sets the store or record aside.
            injector = {RX_SYSCALLFAULT_PATH, "--kill-at", std::to_string(s.killAt), "--from", damaged_, "--trace",
                        work_ + "/trace", "--"};
            killSent = true;
        } else if (s.fault == Fault::Kill) {
            const auto known = calls_.find(s.door);
            const long count = known != calls_.end() && known->second > 0 ? known->second : 300;
            injector = {RX_SYSCALLFAULT_PATH, "--kill-at", std::to_string(1 + static_cast<long>(s.draw % static_cast<uint64_t>(count))),
                        "--trace", work_ + "/trace", "--"};
            killSent = true;
        } else if (s.fault == Fault::FullDisk) {
            full = true;
            const unsigned long long leave[] = {0, 4096, 16384, 65536, 262144, 1048576};
            const unsigned long long left = leave[s.draw % 6];
            if (disk_->ok) {
                disk_->Fill("filler", left);
                std::printf("    the disk filled: %llu bytes free\n", disk_->Free());
            } else {
                const auto known = writes_.find(s.door);
                const long count = known != writes_.end() && known->second > 0 ? known->second : 200;
                injector = {RX_SYSCALLFAULT_PATH, "--full-from",
                            std::to_string(1 + static_cast<long>(s.draw % static_cast<uint64_t>(count))), "--"};
            }
        } else {
            // The calls that change files, counted for a later kill at this door.
            injector = {RX_SYSCALLFAULT_PATH, "--trace", work_ + "/trace", "--"};
        }
        fs::remove(work_ + "/trace", ec);
        const RunEnd r = Go(run, injector);
        if (full && disk_->ok) disk_->Empty("filler");
        PutServedBack();
        if (s.fault == Fault::None) {
            long calls = 0, writes = 0;
            std::istringstream in(rxtest::ReadFile(work_ + "/trace"));
            for (std::string l; std::getline(in, l);) {
                calls = std::max(calls, std::atol(l.c_str()));
                const size_t tab = l.find('\t');
                if (tab != std::string::npos) writes = std::max(writes, std::atol(l.c_str() + tab + 1));
            }
            calls_[s.door] = calls;
            writes_[s.door] = writes;
        }
        if (killSent) {
            // The call the run was killed at, as the trace has it.
            std::istringstream in(rxtest::ReadFile(work_ + "/trace"));
            for (std::string l; std::getline(in, l);)
                if (l.size() > 7 && l.compare(l.size() - 7, 7, "\tkilled") == 0) std::printf("    killed at: %s\n", l.c_str());
        }
        std::printf("    %s\n", Ended(r).c_str());
        if (std::getenv("RX_COMPOSEWALK_VERBOSE")) std::printf("%s\n    ----\n", r.out.c_str());
        CheckNamedCopies(r.out);
        if (const std::string f = RunFault(r, killSent); !f.empty()) {
            Found(f, r.out);
            Sync(DoorName(s.door), r.out);
            return;
        }
        const bool ended = !r.killed && !r.hung && !(killSent && r.code == 128 + SIGKILL);
        const bool faulted = s.fault != Fault::None;
        if (full && ended && r.code != 0 && !walk::NamesTheFullDisk(r.out) && !TellsALoss(r.out))
            Found("the failure on a full disk does not say that the disk is full: " + Said(r.out), r.out);
        if (ended && r.code != 0 && r.code != 1 && r.code != 2 && r.code != 3)
            Found("ends with the unexplained code " + std::to_string(r.code), r.out);
        if (ended && r.code != 0 && Said(r.out) == "(nothing said)") Found("fails and says nothing", r.out);

        const Model before = m_;
        const bool ok = ended && r.code == 0;
        const bool uninstalling = s.door == Door::Uninstall || s.door == Door::UninstallKeep;
        // What the step may change of each person's copies.
        if (s.door == Door::SheetOk) {
            auto& want = m_.copies[s.printer][s.person];
            if (ok && Has(r.out, "the printing preferences are kept")) want = {s.copies};
            // Kept or not, as far as the run came: the earlier copies or the
            // new (with none kept before, the printer's own, unchecked, stays
            // possible).
            else if (faulted || !ok) {
                if (!want.empty()) want.insert(s.copies);
            } else if (!NamesAChange(r.out) && !walk::NamesTheFullDisk(r.out))
                Found("the sheet's OK ended well but does not say that the preferences are kept", r.out);
        }
        if (uninstalling && ok) {
            installedOnce_ = false;
            wentPorts_.clear();
            if (s.door == Door::UninstallKeep) {
                m_.keptFolder = true;
                m_.keptCopies = m_.copies.count(kInstalled) ? m_.copies[kInstalled] : std::map<int, std::set<int>>{};
            }
            m_.uninstalled = true;
        }
        const bool installs = s.door == Door::Install || s.door == Door::InstallSettings || s.door == Door::SetupInstall ||
                              s.door == Door::PrintOwn || s.door == Door::PrintNt4 || s.door == Door::Form ||
                              s.door == Door::Library ||
                              ((s.door == Door::SheetOk || s.door == Door::DeviceSheet) && s.printer == kOwn);
        // A door that installs may have done so however it ended.
        if (installs) m_.uninstalled = false;
        if (uninstalling && !ok) m_.uninstalled = false;

        // Exit 0 means what it says.
        if (ok) switch (s.door) {
            case Door::PrintOwn: CheckJob(s, kOwn, job, r); break;
            case Door::PrintNt4: CheckJob(s, kOwnNt4, job, r); break;
            case Door::PrintInstalled: CheckJob(s, kInstalled, job, r); break;
            case Door::PrintSetup: CheckJob(s, kSetupPrinter, job, r); break;
            case Door::Form:
                // The job that makes a form makes the form file and sends
                // nothing to the printer.
                if (!Has(r.out, std::string("made the form file C:\\Forms\\") + kPeople[s.person] + ".ztf") ||
                    !fs::exists(root_ + "/drive_c/Forms/" + kPeople[s.person] + ".ztf", ec))
                    Found("exit 0, but the form file was not made", r.out);
                else if (!Has(r.out, "nothing was sent to the printer"))
                    CheckJob(s, kOwn, job, r);
                break;
            case Door::Library: {
                bool there = false;
                for (fs::recursive_directory_iterator it(root_ + "/users", ec), end; !ec && it != end; it.increment(ec))
                    there = there || it->path().filename() == std::string("Mine of ") + kPeople[s.person] + ".qsf";
                if (!there && !walk::NamesTheFullDisk(r.out))
                    Found("exit 0, but the library entry's file is not in the person's folders", r.out);
                break;
            }
            default: break;
            }
        Sync(DoorName(s.door), r.out, uninstalling);
        if (ok) switch (s.door) {
            case Door::Install:
            case Door::InstallSettings:
                if (!m_.Has(kInstalled) && !walk::NamesTheFullDisk(r.out))
                    Found("exit 0, but the printer " + std::string(kInstalled) + " is not installed", r.out);
                if (s.door == Door::InstallSettings && m_.Has(kInstalled)) {
                    if (!Has(r.out, std::string("settings\t") + kInstalled + "\trestored"))
                        Found("install --settings does not say that the printer's settings are restored", r.out);
                    m_.copies[kInstalled] = m_.keptCopies;
                }
                break;
            case Door::Uninstall:
            case Door::UninstallKeep:
                if (!m_.version.empty() || !m_.nt4Version.empty() || !m_.printers.empty())
                    Found("exit 0, but the uninstall left the driver or a printer: " + Said(lastList_), r.out);
                break;
            case Door::SetupInstall:
                if (!m_.Has(kSetupPrinter) && !walk::NamesTheFullDisk(r.out) && Said(r.out) == "(nothing said)")
                    Found("the wizard ended well, but the printer Drücker is not installed and nothing says why", r.out);
                break;
            case Door::Update:
                if (m_.version != "2.58.0.1" && !m_.pending && !Has(r.out, "nothing to update") && !m_.version.empty() &&
                    !walk::NamesTheFullDisk(r.out))
                    Found("exit 0, but the driver is " + (m_.version.empty() ? std::string("gone") : m_.version) +
                              ", not the update's, and nothing says why",
                          r.out);
                break;
            case Door::SetupUpdate:
                if (m_.pending) m_.setupPending = true;
                break;
            case Door::Logon:
                if (m_.pending && !TellsALoss(r.out))
                    Found("the logon ended well, but the update still waits and nothing says why", r.out);
                break;
            default: break;
            }
        // The printers an uninstall took away take their persons'
        // preferences with them (asked for: nothing to tell). Printers gone
        // otherwise (with a damaged store, or an update that waits) keep
        // them: their jobs have them again or say that they went.
        if (uninstalling)
            for (const auto& [name, port] : before.printers)
                if (!m_.Has(name)) m_.copies.erase(name);
        WaysBack(s, r.out, lastList_);
    }

    uint64_t seed_;
    int steps_;
    std::mt19937_64 draw_;
    std::string name_;        // a walk written out: its name
    std::vector<Step> written_;  // and its steps
    std::string work_, root_, lastList_;
    std::unique_ptr<rxtest::SmallDisk> disk_;
    Model m_;
    std::set<Door> doorsTaken_;
    std::set<Fault> faultsMet_;
    std::map<Door, long> calls_, writes_;
    std::vector<std::string> taken_, found_;
    std::string served_;
    std::string damaged_;  // the file the step's fault damaged, if any
    std::set<std::string> damagedInPlace_;  // the stores (below the root) the walk changed or cut, not removed
    std::set<std::string> reportedCopies_;  // the damaged copies found named but not there
    timespec servedTimes_[2] = {};
    int failures_ = 0;
    std::set<std::string> wentPorts_;  // the ports of the printers that went without an uninstall
    std::set<std::string> portsNamed_;  // those ports as the step's messages were written
    bool portlessTold_ = false;        // a way back's PORT with no printer gone was found
    bool installedOnce_ = false;  // rxinstall's printer was installed (and no uninstall ended well since)
};

class ComposeWalkTest : public ::testing::TestWithParam<uint64_t> {};

TEST_P(ComposeWalkTest, EveryStepEndsAsItSays) {
    RX_NEED_INTERPRETER();
    ASSERT_FALSE(walk::UpdateSource::Get().url().empty()) << "the update source does not run";
    ComposeWalk(GetParam(), StepsOfAWalk()).Walk();
}

INSTANTIATE_TEST_SUITE_P(Seeds, ComposeWalkTest, ::testing::ValuesIn(Seeds()),
                         [](const ::testing::TestParamInfo<uint64_t>& i) { return "seed" + std::to_string(i.param); });

// The compositions a drawn walk meets only now and then, written out so
// that every run of the tests takes them: an update, then a file it put in
// the driver directory changed in place (its size and time kept) or cut,
// then other doors and other people; a store damaged or removed, then
// another person's doors.
Step S(Door door, int person, const std::string& printer = {}, int copies = 0) {
    Step s;
    s.door = door;
    s.person = person;
    s.printer = printer;
    s.copies = copies;
    return s;
}
Step Harmed(Step s, Fault fault, const std::string& target, bool removed = false, uint64_t draw = 0x5eed5) {
    s.fault = fault;
    s.target = target;
    s.removed = removed;
    s.draw = draw;
    return s;
}

Step KilledAt(Step s, int call) {
    s.killAt = call;
    return s;
}

struct Written {
    const char* name;
    std::vector<Step> steps;
};

// ada, bob, Łucja, 曹: 0 to 3.
const std::vector<Written> kWritten = {
    {"AnUpdatedLibraryChangedInPlaceThenOthers",
     {S(Door::Install, 0), S(Door::Update, 0),
      Harmed(S(Door::PrintInstalled, 1), Fault::ChangeDriverFile, "w32x86/3/RUVA6T2.DLL"), S(Door::PrintOwn, 2),
      S(Door::SheetOk, 3, kInstalled, 3), S(Door::Logon, 0), S(Door::Update, 1), S(Door::PrintInstalled, 3)}},
    {"AnUpdatedLibraryCutThenOthers",
     {S(Door::Install, 1), S(Door::Update, 1), Harmed(S(Door::PrintNt4, 3), Fault::CutDriverFile, "w32x86/3/RUVA5G2.DLL"),
      S(Door::PrintInstalled, 0), S(Door::DeviceSheet, 2, kInstalled), S(Door::UninstallKeep, 2),
      S(Door::InstallSettings, 0), S(Door::PrintInstalled, 1)}},
    {"TheRegistryCutThenOthers",
     {S(Door::SheetOk, 0, kOwn, 3), S(Door::Install, 1), S(Door::DeviceSheet, 1, kInstalled),
      S(Door::Library, 3), Harmed(S(Door::PrintOwn, 2), Fault::CutStore, "registry.db"), S(Door::PrintOwn, 0)}},
    // The registry changed in place, the spooler's store cut, and the run
    // that meets each killed as it sets it aside (after the store went
    // aside, before its log and index followed; after its note of what
    // went), then other people's doors.
    {"TheRegistryChangedAndItsSetAsideKilledThenOthers",
     {S(Door::SheetOk, 0, kOwn, 3), S(Door::Install, 1), S(Door::SheetOk, 1, kInstalled, 5),
      KilledAt(Harmed(S(Door::PrintOwn, 2), Fault::ChangeStore, "registry.db"), 2), S(Door::PrintOwn, 0),
      S(Door::PrintInstalled, 1), S(Door::Logon, 3)}},
    {"TheSpoolersStoreCutAndItsSetAsideKilledThenOthers",
     {S(Door::Install, 0), S(Door::SheetOk, 1, kInstalled, 4), S(Door::SheetOk, 2, kOwn, 6),
      KilledAt(Harmed(S(Door::PrintOwn, 3), Fault::CutStore, "spooler/spooler.db"), 5), S(Door::PrintInstalled, 1),
      S(Door::PrintOwn, 2), S(Door::Install, 0)}},
    // Three people's printing preferences go with the spooler's store; one
    // keeps theirs again: each of the others' jobs still names their own.
    {"ThreePeoplesPreferencesGoAndOneKeepsTheirsAgain",
     {S(Door::Install, 0), S(Door::SheetOk, 0, kInstalled, 3), S(Door::SheetOk, 1, kInstalled, 5),
      S(Door::SheetOk, 2, kOwn, 4), Harmed(S(Door::PrintOwn, 3), Fault::CutStore, "spooler/spooler.db"),
      S(Door::SheetOk, 1, kInstalled, 6), S(Door::PrintInstalled, 0), S(Door::PrintOwn, 2), S(Door::PrintInstalled, 1)}},
    {"TheSpoolersStoreRemovedThenOthers",
     {S(Door::Install, 0), S(Door::SheetOk, 1, kInstalled, 4),
      Harmed(S(Door::PrintInstalled, 0), Fault::CutStore, "spooler/spooler.db", true), S(Door::PrintInstalled, 1),
      S(Door::SheetOk, 2, kOwn, 2), S(Door::Logon, 3), S(Door::PrintOwn, 2)}},
};

void PrintTo(const Written& w, std::ostream* os) { *os << w.name; }

class WrittenWalkTest : public ::testing::TestWithParam<Written> {};

TEST_P(WrittenWalkTest, EveryStepEndsAsItSays) {
    RX_NEED_INTERPRETER();
    ASSERT_FALSE(walk::UpdateSource::Get().url().empty()) << "the update source does not run";
    ComposeWalk(GetParam().name, GetParam().steps).Walk();
}

INSTANTIATE_TEST_SUITE_P(Written, WrittenWalkTest, ::testing::ValuesIn(kWritten),
                         [](const ::testing::TestParamInfo<Written>& i) { return std::string(i.param.name); });

// The damage a walk makes: a file cut to part of its size; a file changed
// in place keeps its size, its inode and its time of change, and differs.
TEST(ComposeWalkFaults, DamageCutsOrChangesInPlace) {
    rxtest::TempRoot scratch;
    const std::string file = scratch.path() + "/f";
    const std::string bytes(1000, 'a');
    rxtest::WriteFile(file, bytes);
    struct stat was {};
    ASSERT_EQ(::stat(file.c_str(), &was), 0);
    const timespec old[2] = {{1000000, 5}, {1000000, 7}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), old, 0), 0);
    EXPECT_NE(Damage(file, false, 12345).find("in place"), std::string::npos);
    struct stat now {};
    ASSERT_EQ(::stat(file.c_str(), &now), 0);
    EXPECT_EQ(now.st_size, was.st_size);
    EXPECT_EQ(now.st_ino, was.st_ino);
    EXPECT_EQ(now.st_mtim.tv_sec, 1000000);
    EXPECT_EQ(now.st_mtim.tv_nsec, 7);
    EXPECT_NE(rxtest::ReadFile(file), bytes);
    EXPECT_NE(Damage(file, true, 12345).find("cut"), std::string::npos);
    ASSERT_EQ(::stat(file.c_str(), &now), 0);
    EXPECT_LT(now.st_size, was.st_size);
}

// The ways back the walk runs: the rxinstall commands a message names, as
// the shell splits their words (a quoted word with a blank in it whole), up
// to the end of the command, with the words left for the person to fill in
// as they stand (the walk fills them as the person would).
TEST(ComposeWalkFaults, NamedCommandsAreTheOnesTheShellRuns) {
    using Words = std::vector<std::vector<std::string>>;
    const struct {
        const char* line;
        Words want;
    } cases[] = {
        {"The update to 2.58.0.1 run again brings the file back: rxinstall update --media /m --url "
         "http://127.0.0.1:8/good.ini; to go back to 2.57.0.1, remove the driver and its printers, then install it "
         "again: rxinstall uninstall --media /m",
         {{"update", "--media", "/m", "--url", "http://127.0.0.1:8/good.ini"}, {"uninstall", "--media", "/m"}}},
        {"rxinstall: the printer \"X\" came while the uninstall ran and keeps the driver: run rxinstall uninstall "
         "--media '/a b' --driver 2 to remove it too",
         {{"uninstall", "--media", "/a b", "--driver", "2"}}},
        {"Install the printers again from their media: `rxinstall install --media /m --printer LPT1:`, `rxinstall "
         "install --media /m --printer 'IP_10.0.0.1'`.",
         {{"install", "--media", "/m", "--printer", "LPT1:"}, {"install", "--media", "/m", "--printer", "IP_10.0.0.1"}}},
        {"(kept in /t/Q) by: rxinstall install --media /t/Q --printer LPT2: --settings /t/Q.",
         {{"install", "--media", "/t/Q", "--printer", "LPT2:", "--settings", "/t/Q"}}},
        {"rxinstall update --media /m --url URL, with URL the address of that Driver.ini",
         {{"update", "--media", "/m", "--url", "URL"}}},
        {"Install the printers again from their media: `rxinstall install --media MEDIA --printer PORT` (MEDIA the "
         "media's folder, PORT the printer's address or port).",
         {{"install", "--media", "MEDIA", "--printer", "PORT"}}},
        {"bring them back by: rxinstall install --media /m --printer LPT1: --settings '/t/kept settings'.",
         {{"install", "--media", "/m", "--printer", "LPT1:", "--settings", "/t/kept settings"}}},
        {"Install the printer \"P Q\" on the port LPT1: again: `/b/bin/rxinstall install --media /m --printer LPT1:`.",
         {{"install", "--media", "/m", "--printer", "LPT1:"}}},
        {"to go back to 2.57.0.1, remove the driver and its printers with their settings kept (each person's printing "
         "preferences among them), then install it again with them: `/b/rxinstall uninstall --media /m "
         "--keep-settings /r/installer/kept-settings`, then `/b/rxinstall install --media /m --printer LPT1: "
         "--settings /r/installer/kept-settings`",
         {{"uninstall", "--media", "/m", "--keep-settings", "/r/installer/kept-settings"},
          {"install", "--media", "/m", "--printer", "LPT1:", "--settings", "/r/installer/kept-settings"}}},
        {"a/rxinstall install --media /m --printer LPT1:", {}},
        {"Run `rxinstall install` again for the printers it installed", {}},
        {"usage: rxinstall list", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(RxinstallCommands(c.line), c.want) << c.line;
}

}  // namespace
