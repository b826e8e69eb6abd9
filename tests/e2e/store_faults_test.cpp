// A full disk met at each write of a person's work with the settings: the
// printing preferences' OK (a watermark added to the list), an installed
// option changed in the device sheet, a save and a registration in the
// setting library's dialogs, and a form created by a job (rxprint --set
// 402=on --set 410=...). Each is run once from a
// prepared state root with the fault switch's trace, which numbers its
// writes; then, for every N, from a copy of the prepared root with the
// disk full from the Nth write on (RX_FAULT_DISK_FULL_AT). After each:
// - the stores pass their integrity check: the registry's and the
//   spooler's SQLite files, and the printer's user lists read whole by the
//   settings core;
// - what the person finds is what was there before the run or what the
//   run made, whole: the watermark list the sheet shows, the library its
//   menu lists, the form file;
// - the next run, without a fault, works and says what it found at most
//   once: the run after it has nothing to say.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "rx/paths.h"
#include "rxtest.h"
#include "settings/paramtables.h"
#include "settings/regstore.h"
#include "settings/userlists.h"
#include "settings/usertypes.h"

namespace fs = std::filesystem;

namespace {

using e2e::ShellQuote;

constexpr char16_t kOwnPrinter[] = u"RX PCL 5e Printer";

struct Ran {
    int status = -1;
    std::string out;
};

// rxprint in a state root, with the person's lines on its input and the
// fault switch's variables.
Ran Rxprint(const std::string& root, const std::vector<std::string>& args, const std::string& script,
            const std::vector<std::string>& vars = {}) {
    const std::string input = root + ".in";
    rxtest::WriteFile(input, script);
    std::string cmd = "cd " + ShellQuote(root) + " && env RX_ROOT=" + ShellQuote(root);
    for (const std::string& v : vars) cmd += " " + ShellQuote(v);
    cmd += " " + ShellQuote(std::string(RX_BIN_DIR) + "/rxprint");
    for (const std::string& a : args) cmd += " " + ShellQuote(a);
    cmd += " < " + ShellQuote(input);
    const e2e::CommandResult r = e2e::RunShell(cmd);
    return Ran{r.status, r.output};
}

void CopyRoot(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::remove_all(to, ec);
    ASSERT_EQ(e2e::RunShell("cp -a " + ShellQuote(from) + " " + ShellQuote(to)).status, 0);
}

// The message boxes a terminal run answered.
int Boxes(const std::string& out) {
    int n = 0;
    for (size_t at = 0; (at = out.find("answer (", at)) != std::string::npos; ++at) ++n;
    return n;
}

// The writes the trace of a run numbers.
int TracedWrites(const std::string& trace) {
    std::istringstream in(rxtest::ReadFile(trace));
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.rfind("write\t", 0) == 0 ? 1 : 0;
    return n;
}

// SQLite's own check of a store: "ok", or what is wrong.
std::string Integrity(const std::string& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return "ok";  // not made yet
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "cannot be opened";
    }
    std::string result = "no answer";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return result;
}

// The printer's user lists of a state root as the settings core reads them:
// the lists found not whole (bit 1 << REGLIST_*).
DWORD StoredListFaults(const std::string& root) {
    const char* previous = std::getenv("RX_ROOT");
    const std::string kept = previous ? previous : "";
    setenv("RX_ROOT", root.c_str(), 1);
    rx::ResetStateRoot();
    REGENTRYTABLE table = {};
    vBuildRegEntryTable(&table);
    USERLISTS* lists = pCreateUserLists();
    DWORD faults = 0;
    REGLISTFAULT found[REGLIST_TYPES] = {};
    if (lists) bLoadAllUserListsChecked(lists, &table, kOwnPrinter, nullptr, &faults, found);
    vFreeUserLists(&lists);
    vFreeRegEntryTable(&table);
    if (previous) setenv("RX_ROOT", kept.c_str(), 1);
    else unsetenv("RX_ROOT");
    rx::ResetStateRoot();
    return faults;
}

// What the person finds after a run: the next run's answer and what it
// shows of the run's work.
struct Found {
    Ran run;
    std::string shown;
};

// One walk: the run of a person's work from a prepared state root, and how
// the next run shows what the work changes.
struct Walk {
    const char* name;
    std::vector<std::string> args;
    std::string script;
    std::function<Found(const std::string& root)> next;
};

// The watermarks of the list, as the document sheet's watermark page shows
// them (the entries of its combo box 502). Which of them is chosen is a
// setting of the person's preferences, a store of its own (the spooler's),
// written after the list: the list is compared, and the choice must be one
// of its entries.
Found WatermarksShown(const std::string& root) {
    Found f;
    f.run = Rxprint(root, {"--sheet-terminal"}, "tab 3\nshow\ncancel\n");
    static const std::regex combo(R"(combo 502 "[^"]*" \((\d+) of (\d+)\) \{([^}]*)\})");
    std::smatch m;
    if (!std::regex_search(f.run.out, m, combo)) return f;
    EXPECT_LT(std::stoi(m[1]), std::stoi(m[2])) << "the chosen watermark is none of the list's";
    for (char c : m[3].str())
        if (c != '*') f.shown += c;
    return f;
}

// The entries of the settings library, as its menu lists them.
Found LibraryListed(const std::string& root) {
    Found f;
    f.run = Rxprint(root, {"--sheet-terminal"}, "click 170\n\ncancel\n");
    static const std::regex entry(R"(\n  (26[0-4][0-9]: [^\n]*))");
    for (std::sregex_iterator it(f.run.out.begin(), f.run.out.end(), entry), end; it != end; ++it)
        f.shown += (*it)[1].str() + "\n";
    return f;
}

std::string FormShown(const std::string& root) {
    std::error_code ec;
    const std::string file = root + "/drive_c/Forms/f.ztf";
    return fs::exists(file, ec) ? rxtest::ReadFile(file) : std::string("(no form file)");
}

class StoreFaults : public ::testing::Test {
protected:
    void SetUp() override {
        // rxprint's own printer with the person's preferences kept once.
        base_ = root_.path() + "/base";
        fs::create_directories(base_);
        const Ran made = Rxprint(base_, {"--sheet-terminal"}, "ok\n");
        ASSERT_EQ(made.status, 0) << made.out;
        fs::create_directories(base_ + "/drive_c/Forms");
        fs::create_directories(base_ + "/drive_c/Import");
    }

    // Walks every write of the work; `shown` tells what the person finds
    // (before the next run, from the files), when the next run's own view
    // is not enough.
    // `faultedRun` checks what the run with the full disk said, given
    // whether the person finds the work made.
    // With `parts` above 1 the walk takes every parts-th write from write
    // part + 1 on (a walk of many writes in several tests).
    void WalkEveryWrite(const Walk& w, const std::function<std::string(const std::string&)>& shown = nullptr,
                        const std::function<void(const Ran&, bool made)>& faultedRunSays = nullptr, int part = 0,
                        int parts = 1) {
        const std::string trace = root_.path() + "/" + w.name + ".trace";
        const std::string clean = root_.path() + "/clean", faulted = root_.path() + "/faulted";
        // Before and after a run without a fault.
        const std::string before = root_.path() + "/before";
        CopyRoot(base_, before);
        const std::string shownBefore = shown ? shown(before) : std::string();
        const Found old = w.next(before);
        ASSERT_EQ(old.run.status, 0) << old.run.out;
        CopyRoot(base_, clean);
        const Ran done = Rxprint(clean, w.args, w.script, {"RX_FAULT_TRACE=" + trace});
        ASSERT_EQ(done.status, 0) << done.out;
        const int writes = TracedWrites(trace);
        ASSERT_GT(writes, 0);
        const std::string shownAfter = shown ? shown(clean) : std::string();
        const Found made = w.next(clean);
        ASSERT_EQ(made.run.status, 0) << made.run.out;
        ASSERT_NE(made.shown, old.shown) << "the work changes nothing the next run shows";
        std::printf("%s: %d writes\n", w.name, writes);
        for (int n = 1 + part; n <= writes; n += parts) {
            SCOPED_TRACE(std::string(w.name) + ", the disk full from write " + std::to_string(n));
            CopyRoot(base_, faulted);
            const Ran faultedRun = Rxprint(faulted, w.args, w.script, {"RX_FAULT_DISK_FULL_AT=" + std::to_string(n)});
            // A sheet the person worked in was open: a failure is one of
            // keeping its work, never of opening it.
            if (faultedRun.out.find("のプロパティ]") != std::string::npos)
                EXPECT_EQ(faultedRun.out.find("cannot open the printer's document sheet"), std::string::npos)
                    << faultedRun.out.substr(faultedRun.out.size() > 600 ? faultedRun.out.size() - 600 : 0);
            // A full disk is named as such, never blamed on memory, the
            // folder or the name the person chose.
            for (const char* blame : {"not enough memory", "Choose another folder", "another setting file has that name"})
                EXPECT_EQ(faultedRun.out.find(blame), std::string::npos) << faultedRun.out;
            EXPECT_EQ(Integrity(faulted + "/registry.db"), "ok");
            EXPECT_EQ(Integrity(faulted + "/spooler/spooler.db"), "ok");
            EXPECT_EQ(StoredListFaults(faulted), 0u);
            if (shown) {
                const std::string now = shown(faulted);
                EXPECT_TRUE(now == shownBefore || now == shownAfter) << "neither what was there nor what was made";
            }
            // The next run works and shows the old work or the new, and
            // says what it found at most once.
            const Found next = w.next(faulted);
            EXPECT_EQ(next.run.status, 0) << next.run.out;
            EXPECT_TRUE(next.shown == old.shown || next.shown == made.shown)
                << "shown:\n" << next.shown << "before:\n" << old.shown << "made:\n" << made.shown;
            if (faultedRunSays) faultedRunSays(faultedRun, next.shown == made.shown && next.shown != old.shown);
            EXPECT_LE(Boxes(next.run.out), 1) << next.run.out;
            if (Boxes(next.run.out) > 0) {
                const Found again = w.next(faulted);
                EXPECT_EQ(Boxes(again.run.out), 0) << again.run.out;
                EXPECT_EQ(again.shown, next.shown);
            }
        }
    }

    rxtest::TempRoot root_;
    std::string base_;
};

TEST_F(StoreFaults, PreferencesOkWithAWatermarkAdded) {
    WalkEveryWrite({"preferences OK",
                    {"--sheet-terminal"},
                    "tab 3\nclick 501\nselect 502 1\nclick 503\nclick 1104\nset 1106 WALKMARK\nok\nok\n",
                    WatermarksShown});
}

// The device sheet's installed option lasts only in the printer's data: a
// run that could not store it says so, and one that says nothing stored it.
TEST_F(StoreFaults, AnInstalledOptionChanged) {
    WalkEveryWrite({"installed option",
                    {"--device", "804=Installed", "--list-settings"},
                    "",
                    [](const std::string& root) {
                        Found f;
                        f.run = Rxprint(root, {"--list-settings"}, "");
                        static const std::regex staple(R"(\n  130 [^\n]*)");
                        std::smatch m;
                        if (std::regex_search(f.run.out, m, staple)) f.shown = m[0].str();
                        return f;
                    }},
                   nullptr, [](const Ran& faulted, bool made) {
                       const bool told = faulted.out.find("The installed options could not be stored") != std::string::npos;
                       // A run stopped before the sheet (its set-up) says so itself.
                       const bool changed = faulted.out.find("the device sheet changed: 804") != std::string::npos;
                       const bool notStored =
                           faulted.out.find("the device sheet did not store: 804 = Installed") != std::string::npos;
                       if (!changed && !notStored) return;
                       EXPECT_TRUE(made || told) << "the option was lost without a word:\n" << faulted.out;
                       EXPECT_FALSE(made && told) << faulted.out;
                       // What the run says changed is what was stored, and
                       // only that.
                       EXPECT_EQ(changed, made) << faulted.out;
                       EXPECT_EQ(notStored, told) << faulted.out;
                       // The full disk is named as such.
                       if (told)
                           EXPECT_NE(faulted.out.find("could not be stored for this printer: There is not enough space on the disk"),
                                     std::string::npos)
                               << faulted.out;
                   });
}

// The walks of thirty-odd writes (a library save, a rename) in four tests
// each, every test taking every fourth write.
constexpr int kParts = 4;

class StoreFaultsInParts : public StoreFaults, public ::testing::WithParamInterface<int> {};

TEST_P(StoreFaultsInParts, ALibrarySave) {
    WalkEveryWrite({"library save",
                    {"--sheet-terminal"},
                    "click 170\n2582\nset 2505 Walked\nset 2507 kept\nok\ncancel\n",
                    LibraryListed},
                   nullptr, nullptr, GetParam(), kParts);
}

TEST_F(StoreFaults, ALibraryRegistration) {
    // A setting file of this driver, saved by the library elsewhere.
    const std::string scratch = root_.path() + "/scratch";
    CopyRoot(base_, scratch);
    const Ran saved = Rxprint(scratch, {"--sheet-terminal"}, "click 170\n2582\nset 2505 Brought\nok\ncancel\n");
    ASSERT_EQ(saved.status, 0) << saved.out;
    std::error_code ec;
    std::string found;
    for (const auto& e : fs::recursive_directory_iterator(scratch + "/users", ec))
        if (e.path().filename() == "Brought.qsf") found = e.path().string();
    ASSERT_FALSE(found.empty()) << saved.out;
    fs::copy_file(found, base_ + "/drive_c/Import/Imported.qsf", fs::copy_options::overwrite_existing);
    WalkEveryWrite({"library registration",
                    {"--sheet-terminal"},
                    "click 170\n2584\nclick 2572\nC:\\Import\\Imported.qsf\nclick 2575\ncancel\n",
                    LibraryListed});
}

// A rename in the organize dialog: the entry is found under its old name
// or its new one, never without its file.
TEST_P(StoreFaultsInParts, ALibraryRename) {
    const Ran saved = Rxprint(base_, {"--sheet-terminal"}, "click 170\n2582\nset 2505 Before\nok\ncancel\n");
    ASSERT_EQ(saved.status, 0) << saved.out;
    WalkEveryWrite({"library rename",
                    {"--sheet-terminal"},
                    "click 170\n2584\nselect 2563 1\nset 2565 After\nclick 2575\ncancel\n",
                    LibraryListed},
                   nullptr, nullptr, GetParam(), kParts);
}

INSTANTIATE_TEST_SUITE_P(Parts, StoreFaultsInParts, ::testing::Range(0, kParts),
                         [](const ::testing::TestParamInfo<int>& i) { return "Part" + std::to_string(i.param); });

TEST_F(StoreFaults, AFormCreatedByAJob) {
    const std::vector<std::string> args = {"--set", "402=on", "--set", "410=C:\\Forms\\f.ztf", "--output", "job.prn"};
    WalkEveryWrite({"form save", args, "",
                    [&](const std::string& root) {
                        Found f;
                        f.run = Rxprint(root, {"--output", "next.prn"}, "");
                        f.shown = FormShown(root);
                        return f;
                    }},
                   FormShown);
}

}  // namespace
