// A job is what the sheet shows, or there is no job and the person is told
// why, where kept settings meet a printer or a form that changed since:
// - settings that need an installed unit (stapling, punching, saddle
//   stitching, box storage, two-sided printing), kept in the printing
//   preferences, follow the unit when it is taken away, on the print
//   command's own printer, a printer installed from the media and the NT 4.0
//   printer: read back in the job's PJL header and printed by the
//   interpreter (RemovedUnits);
// - a job the driver cancels (a question the person answers with Cancel, a
//   form that cannot be made in the job's output) fails, is never reported as
//   printed, and leaves the earlier output as it was; a kept form the job
//   cannot use (of a higher PCL XL class) is left out with a notice
//   (CancelledJobs);
// - a form file cut short is named damaged in the forms list, refused when
//   chosen, and a job given it by kept settings prints without it and says
//   so (DamagedForms); so is a form file changed in place, its size kept,
//   which its maker's digest tells (or, for a PCL XL form of an earlier
//   version, its image's rows), at several pages a sheet, on the NT 4.0
//   driver and for forms made in vector output (ChangedForms);
// - the print command's messages name settings and values, and what keeps a
//   setting off (CommandMessages);
// - a setting of each kind (a per-page entry's tray, staple or punch, an
//   inserted sheet, a cover tray, saddle stitching) kept while its unit was
//   there stays as the person kept it through jobs given options the
//   document sheet applies: those jobs and every later one use it fitted to
//   the printer and name it, and once the unit is back the job asks for
//   what was kept (KeptThroughJobOptions);
// - a kept watermark is named and printed alike by the first job after the
//   registry went and by the next (FirstJobsAfterTheLoss).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "commandrun.h"
#include "pcltokens.h"
#include "printcheck.h"
#include "printedpages.h"
#include "pxltok.h"
#include "rxtest.h"
#include "sample_document.h"
#include "settings/formcheck.h"

namespace {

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

// A setting file edited by hand: each line of it named first in `edits`
// made the second.
void EditSettingFile(const std::string& file, const std::vector<std::pair<std::string, std::string>>& edits) {
    std::string text = rxtest::ReadFile(file);
    for (const auto& [line, to] : edits) {
        const size_t at = text.find("\n" + line + "\r\n") != std::string::npos ? text.find("\n" + line + "\r\n")
                                                                              : text.find("\n" + line + "\n");
        ASSERT_NE(at, std::string::npos) << line << "\n" << text;
        text.replace(at + 1, line.size(), to);
    }
    rxtest::WriteFile(file, text);
}

class KeptSettings : public ::testing::Test {
protected:
    // The print command with what the person types at its terminal.
    e2e::CommandResult Run(const std::vector<std::string>& args, const std::string& typed = "",
                           const std::string& environment = "") {
        std::string cmd = environment + e2e::ShellQuote(std::string(RX_BIN_DIR) + "/rxprint");
        for (const std::string& a : args) cmd += " " + e2e::ShellQuote(a);
        const std::string in = root_.path() + "/typed.txt";
        rxtest::WriteFile(in, typed);
        return e2e::RunShell(cmd + " < " + e2e::ShellQuote(in));
    }
    std::vector<std::string> With(std::vector<std::string> args) const {
        args.insert(args.begin(), door_.begin(), door_.end());
        return args;
    }
    // The Windows path of a form in the state root's forms folder.
    std::string FormPath(const std::string& name) const {
        std::string p = "Z:" + root_.path() + "/forms/" + name;
        for (char& c : p)
            if (c == '/') c = '\\';
        return p;
    }
    // Printing preferences kept in the document sheet, as a person keeps
    // them; what the sheet showed.
    std::string Keep(const std::string& typed, const std::vector<std::string>& args = {}) {
        std::vector<std::string> a = With(args);
        a.push_back("--sheet-terminal");
        const e2e::CommandResult r = Run(a, typed);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("the printing preferences are kept"), std::string::npos) << r.output;
        return r.output;
    }
    // A job of the door's printer into `name`, its bytes.
    e2e::CommandResult Print(const std::string& name, std::vector<std::string> args, std::string& job) {
        args.insert(args.end(), {"--output", root_.path() + "/jobs/" + name});
        const e2e::CommandResult r = Run(With(args));
        job = rxtest::ReadFile(root_.path() + "/jobs/" + name);
        return r;
    }

    // The printer of `door`: rxprint's own ("own"), its NT 4.0 one ("nt4"),
    // or one rxinstall installs on FILE: ("installed").
    void UseDoor(const std::string& door) {
        if (door == "nt4") door_ = {"--nt4"};
        if (door != "installed") return;
        const e2e::CommandResult installed =
            e2e::RunCommand("rxinstall", {"install", "--media", RX_MEDIA_ROOT, "--printer", "FILE:"});
        ASSERT_EQ(installed.status, 0) << installed.output;
        const size_t at = installed.output.find("printer\t");
        ASSERT_NE(at, std::string::npos) << installed.output;
        door_ = {"--printer", installed.output.substr(at + 8, installed.output.find('\n', at) - at - 8)};
    }

    rxtest::TempRoot root_;
    std::vector<std::string> door_;   // the options that name the printer
};

// ---- removed units ------------------------------------------------------------------------------

class RemovedUnits : public KeptSettings, public ::testing::WithParamInterface<const char*> {};

TEST_P(RemovedUnits, KeptSettingsFollowTheUnitsThePrinterHas) {
    const std::string door = GetParam();
    std::printf("kept settings and removed units on %s\n", door.c_str());
    UseDoor(door);
    if (HasFatalFailure()) return;
    auto device = [&](const std::vector<std::string>& units) {
        std::vector<std::string> args;
        for (const std::string& u : units) args.insert(args.end(), {"--device", u});
        args.push_back("--list-settings");
        const e2e::CommandResult r = Run(With(args));
        EXPECT_EQ(r.status, 0) << r.output;
        return r.output;
    };
    std::string job;

    // The finisher, punch kit, copier hard disk and two-sided unit
    // installed; stapling, punching, two-sided printing and box storage kept.
    device({"804=2", "828=2", "838=2", "840=2"});
    Keep("click 130\nclick 136\nchoose 176 2-Sided\nchoose 172 Store in Box\nset 2941 REPORT\nset 2003 7\nok\nok\n");
    e2e::CommandResult r = Print("units.prn", {}, job);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Pjl(job, "FINISH"), "LEFT1POINT");
    EXPECT_EQ(Pjl(job, "PUNCH"), "ON");
    EXPECT_EQ(Pjl(job, "BOXHOLD"), "STORE");
    EXPECT_EQ(Pjl(job, "DUPLEX"), "ON");
    EXPECT_NE(r.output.find("Store in Box"), std::string::npos) << r.output;

    // The punch kit, the hard disk and the two-sided unit taken away: the job
    // punches, stores and prints two-sided no more, and the sheet shows it.
    r = Print("fewer.prn", {"--device", "828=1", "--device", "838=1", "--device", "840=1"}, job);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Pjl(job, "PUNCH"), "OFF");
    EXPECT_EQ(Pjl(job, "BOXHOLD"), "");
    EXPECT_EQ(Pjl(job, "DUPLEX"), "OFF");
    EXPECT_EQ(Pjl(job, "FINISH"), "LEFT1POINT") << "the finisher is there still";
    EXPECT_EQ(r.output.find("Store in Box"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("duplex none"), std::string::npos) << r.output;
    // The print says what the units taken away changed, as the sheet does,
    // at every print until the settings are kept again.
    for (int time = 1; time <= 2; ++time) {
        if (time == 2) r = Print("fewer.prn", {}, job);
        SCOPED_TRACE("the print road, time " + std::to_string(time));
        for (const char* said : {"changed to match the printer", "Output Method => Normal Print",
                                 "Print Type => 1-Sided", "Punch => Off"})
            EXPECT_NE(r.output.find(said), std::string::npos) << said << "\n" << r.output;
        EXPECT_EQ(r.output.find("Staple => "), std::string::npos) << r.output;
    }
    const std::string listed = device({});
    EXPECT_NE(listed.find("lpPRNType \"印刷種類\" = 1-Sided"), std::string::npos) << listed;
    EXPECT_NE(listed.find("Staple_Check \"ｽﾃｰﾌﾟﾙ(L)\" = on"), std::string::npos) << listed;

    // The sheet opened on the kept preferences says what it changed to
    // match the printer (answered), then saddle stitching is kept with its
    // unit (the staple goes with it: answered yes); the unit and the
    // finisher taken away, the job neither folds nor staples.
    device({"842=2"});
    const std::string sheet = Keep("\nclick 177\n\nok\n");
    EXPECT_NE(sheet.find("changed to match the printer"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("Print Type => 1-Sided"), std::string::npos) << sheet;
    r = Print("saddle.prn", {}, job);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Pjl(job, "FOLDING"), "CENTERFOLDIN");
    r = Print("none.prn", {"--device", "842=1", "--device", "804=1"}, job);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Pjl(job, "FOLDING"), "OFF");
    EXPECT_EQ(Pjl(job, "FINISH"), "NONE");
    EXPECT_EQ(Pjl(job, "PUNCH"), "OFF");
    if (e2e::InterpreterThere()) {
        const rxtest::PrintedJob read = rxtest::PrintJob(root_.path() + "/jobs/none.prn");
        EXPECT_TRUE(read.accepted) << read.report;
        EXPECT_EQ(read.pages.size(), 2u) << read.report;
    }
}

INSTANTIATE_TEST_SUITE_P(Doors, RemovedUnits, ::testing::Values("own", "installed", "nt4"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "own"         ? std::string("OwnPrinter")
                                    : std::string(info.param) == "installed" ? std::string("InstalledPrinter")
                                                                             : std::string("Nt4Printer");
                         });

// ---- every kind of kept setting, taken away by another person -------------------------------------

// A kind of setting a person keeps in the printing preferences, the units
// that give it and the change of the installed options (another person's)
// that takes it away; with `recall`, what the keeper kept is taken back
// into the sheet after that change (a setting file saved with it, recalled
// from the library menu and kept with OK: the preferences then hold the
// printer's units, and only the per-page list asks for what went). With
// `edits`, the setting file the keeper saved is changed by hand (a value of
// the file's text replaced, as a person edits it) and recalled with
// `recallBefore`, while the units are there. `options`: the job options the
// keeper's jobs and sheets are given after the change (an application's
// DEVMODE made from the printer's settings, with what it changed).

struct KeptKind {
    const char* what;
    std::vector<std::string> units;     // the installed options that give it
    std::vector<std::string> removal;   // and the change that takes it away
    std::string keeps;                  // the keeper's commands in the sheet; %s: the option below
    int item, value;                    // the setting and value whose shown text %s is (0: none)
    const char* pdl;                    // the jobs' language ("": the printer's)
    std::string kept;                   // a PJL line (or its start) of the job while the unit is there
    std::string fitted;                 // and after it went ("": only `kept` is gone)
    std::string named;                  // what the job and the sheet name ("%s": the fitted option's text)
    int fittedValue;                    // the value whose shown text that %s is
    std::string recall;                 // the keeper's commands in the sheet after the change ("": none)
    std::vector<std::pair<std::string, std::string>> edits = {};  // lines of the saved file replaced
    std::string recallBefore = "";      // the keeper's commands that recall the edited file
    std::vector<std::string> options = {};  // the door's job options after the change
};

// The per-page list of an inserted sheet before page 2, saved in the
// setting file PP.qsf; its staple and punch are the file's, edited by hand
// (this model's entry dialog offers neither).
const std::string kSavedPageList =
    "tab 1\nclick 215\nclick 250\nset 2403 2\nok\ntab 0\nclick 170\n2582\nset 2505 PP\nok\nok\n";
const std::string kRecallSaved = "click 170\n2626\n\n\n\nok\n";

const KeptKind kKeptKinds[] = {
    {"the paper source from Tray 4", {"802=2 Paper Feed Units"}, {"802=Not Installed"}, "choose 120 %s\nok\n", 120,
     259, "", "@PJL SET MEDIASOURCE = TRAY4", "@PJL SET MEDIASOURCE = AUTO", " => %s", 7, ""},
    {"the covers from Tray 4", {"802=2 Paper Feed Units"}, {"802=Not Installed"},
     "tab 1\nclick 201\nchoose 212 %s\nok\n", 212, 259, "", "@PJL SET FRONTCOVERTRAY = TRAY4",
     "@PJL SET FRONTCOVERTRAY = TRAY1", " => %s", 1, ""},
    {"stapling with the finisher", {"804=2"}, {"804=1"}, "click 130\nok\n", 0, 0, "", "@PJL SET FINISH = LEFT1POINT",
     "@PJL SET FINISH = NONE", "Staple => Off", 0, ""},
    {"punching with the punch kit", {"804=2", "828=2"}, {"828=1"}, "click 136\nok\n", 0, 0, "",
     "@PJL SET PUNCH = ON", "@PJL SET PUNCH = OFF", "Punch => Off", 0, ""},
    {"saddle stitching with the saddle unit", {"804=2", "842=2"}, {"842=1"}, "click 177\n\nok\n", 0, 0, "",
     "@PJL SET FOLDING = CENTERFOLDIN", "@PJL SET FOLDING = OFF", "Saddle Stitch => Off", 0, ""},
    {"a sheet inserted before page 2 from Tray 4 (PCL 5e)", {"802=2 Paper Feed Units"}, {"802=Not Installed"},
     "tab 1\nclick 215\nclick 250\nset 2403 2\nchoose 2407 Tray 4\nok\nok\n", 0, 0, "pcl5e",
     "@PJL SET PERPAGESET1 = \"BLANK,LEFT,OFF,TRAY4,", "@PJL SET PERPAGESET1 = \"BLANK,LEFT,OFF,",
     "Per-Page Settings (2): Insert Tray => ", 0, ""},
    {"a sheet inserted before page 2 from Tray 4 (PCL XL)", {"802=2 Paper Feed Units"}, {"802=Not Installed"},
     "tab 1\nclick 215\nclick 250\nset 2403 2\nchoose 2407 Tray 4\nok\nok\n", 0, 0, "pclxl",
     "@PJL SET PERPAGESET1 = \"BLANK,LEFT,OFF,TRAY4,", "@PJL SET PERPAGESET1 = \"BLANK,LEFT,OFF,",
     "Per-Page Settings (2): Insert Tray => ", 0, ""},
    // The same list kept and saved in a setting file; after the unit went the
    // file is recalled (its entry shown grey) and kept with OK.
    {"a sheet inserted before page 2 from Tray 4, recalled from a setting file after the unit went",
     {"802=2 Paper Feed Units"}, {"802=Not Installed"},
     "tab 1\nclick 215\nclick 250\nset 2403 2\nchoose 2407 Tray 4\nok\ntab 0\nclick 170\n2582\nset 2505 Inserts\nok\nok\n",
     0, 0, "pclxl", "@PJL SET PERPAGESET1 = \"BLANK,LEFT,OFF,TRAY4,", "@PJL SET PERPAGESET1 = \"BLANK,LEFT,OFF,",
     "Per-Page Settings (2): Insert Tray => ", 0, "ok\nclick 170\n2626\n\n\n\nok\n"},
    // The sheets between transparencies: the paper type of Auto Select (the
    // paper type the job names) made Transparency, interleaving on, its
    // sheets from Tray 4.
    {"the interleave sheets of transparencies from Tray 4", {"802=2 Paper Feed Units"}, {"802=Not Installed"},
     "click 182\nrow 2911 0\nclick 2912\nchoose 2921 Transparency\nok\nclick 2913\nchoose 2024 Tray 4\nok\nok\nok\n", 0,
     0, "", "@PJL SET OHPOPTRAY = TRAY4", "@PJL SET OHPOPTRAY = TRAY1", "Interleave Tray => Tray 1", 0, ""},
    // The same kinds, the keeper's jobs and sheets given job options: the
    // DEVMODE they start from is made from the printer's settings, already
    // fitted to its units.
    {"stapling with the finisher, the job and sheet given --mode vector", {"804=2"}, {"804=1"}, "click 130\nok\n", 0, 0,
     "", "@PJL SET FINISH = LEFT1POINT", "@PJL SET FINISH = NONE", "Staple => Off", 0, "", {}, "", {"--mode", "vector"}},
    {"stapling with the finisher, the job and sheet given --copies 2", {"804=2"}, {"804=1"}, "click 130\nok\n", 0, 0, "",
     "@PJL SET FINISH = LEFT1POINT", "@PJL SET FINISH = NONE", "Staple => Off", 0, "", {}, "", {"--copies", "2"}},
    {"the paper source from Tray 4, the job and sheet given --mode vector", {"802=2 Paper Feed Units"},
     {"802=Not Installed"}, "choose 120 %s\nok\n", 120, 259, "", "@PJL SET MEDIASOURCE = TRAY4",
     "@PJL SET MEDIASOURCE = AUTO", " => %s", 7, "", {}, "", {"--mode", "vector"}},
    // A per-page entry's own staple and punch (a setting file edited by hand
    // and recalled while the units were there).
    {"a per-page entry's own staple (PCL 5e)", {"804=2"}, {"804=1"}, kSavedPageList, 0, 0, "pcl5e",
     "@PJL SET PERPAGESET1 = \"BLANK,*,NONE,LEFT1POINT,OFF,CONT,", "@PJL SET PERPAGESET1 = \"BLANK,*,NONE,OFF,OFF,CONT,",
     "Per-Page Settings (2): Staple => ", 0, "", {{"Staple0=0", "Staple0=1"}}, kRecallSaved},
    {"a per-page entry's own punching (PCL XL, --mode vector)", {"804=2", "828=2"}, {"828=1"}, kSavedPageList, 0, 0,
     "pclxl", "@PJL SET PERPAGESET1 = \"BLANK,*,NONE,OFF,2,CONT,", "@PJL SET PERPAGESET1 = \"BLANK,*,NONE,OFF,OFF,CONT,",
     "Per-Page Settings (2): Punch => ", 0, "", {{"Punch0=0", "Punch0=12"}}, kRecallSaved, {"--mode", "vector"}},
};

// A job's PJL has a line that `line` matches: its start, or its parts
// between "*" in order, the first at the line's start.

bool HasPjl(const std::string& job, const std::string& line) {
    std::vector<std::string> parts;
    for (size_t at = 0;;) {
        const size_t star = line.find('*', at);
        parts.push_back(line.substr(at, star == std::string::npos ? std::string::npos : star - at));
        if (star == std::string::npos) break;
        at = star + 1;
    }
    for (std::string l : e2e::PjlLines(job)) {
        while (!l.empty() && (l.back() == '\r' || l.back() == '\n')) l.pop_back();
        if (l.compare(0, parts[0].size(), parts[0]) != 0) continue;
        size_t at = parts[0].size();
        bool all = true;
        for (size_t k = 1; k < parts.size() && all; ++k) {
            const size_t found = l.find(parts[k], at);
            all = found != std::string::npos;
            if (all) at = found + parts[k].size();
        }
        if (all) return true;
    }
    return false;
}

class KeptKinds : public KeptSettings, public ::testing::WithParamInterface<std::tuple<int, const char*>> {};

// 曹 keeps a setting of each kind while ada's units are installed; ada
// takes the unit away (and 曹 may recall what was kept). Each of 曹's jobs
// asks for nothing the printer no longer has (read back in its PJL and
// printed by the interpreter) and names what changed; 曹's sheet (at the terminal and in pictures) names it
// as it opens, whatever the state of the setting's control; ada, who kept
// nothing, is told nothing.
TEST_P(KeptKinds, AreFittedAndNamedInTheJobAndTheSheet) {
    const KeptKind& k = kKeptKinds[std::get<0>(GetParam())];
    const std::string door = std::get<1>(GetParam());
    std::printf("%s, taken away by another person, on the %s printer\n", k.what, door.c_str());
    UseDoor(door);
    if (HasFatalFailure()) return;
    const std::string keeper = "\xe6\x9b\xb9";  // 曹
    bool changed = false;   // the units taken away: the keeper's runs take the row's job options
    auto as = [&](const std::string& person, std::vector<std::string> args, const std::string& typed = "") {
        if (*k.pdl && person == keeper) args.insert(args.begin(), {"--pdl", k.pdl});
        if (changed && person == keeper) args.insert(args.begin(), k.options.begin(), k.options.end());
        return Run(With(args), typed, "RX_USER_NAME=" + e2e::ShellQuote(person) + " ");
    };
    auto device = [&](const std::vector<std::string>& units) {
        std::vector<std::string> args;
        for (const std::string& u : units) args.insert(args.end(), {"--device", u});
        args.push_back("--list-settings");
        const e2e::CommandResult r = as("ada", args);
        EXPECT_EQ(r.status, 0) << r.output;
        return r.output;
    };
    auto job = [&](const std::string& person, const std::string& name, std::string& bytes) {
        const std::string file = root_.path() + "/jobs/" + name;
        const e2e::CommandResult r = as(person, {"--output", file});
        bytes = std::filesystem::exists(file) ? rxtest::ReadFile(file) : std::string();
        return r;
    };

    const std::string listed = device(k.units);
    std::string keeps = k.keeps, named = k.named;
    if (k.item != 0) {
        const std::string option = e2e::EntryOf(listed, k.item, k.value), fitted = e2e::EntryOf(listed, k.item, k.fittedValue);
        ASSERT_FALSE(option.empty() || fitted.empty()) << listed;
        keeps.replace(keeps.find("%s"), 2, option);
        named.replace(named.find("%s"), 2, fitted);
    }
    const e2e::CommandResult kept = as(keeper, {"--sheet-terminal"}, keeps);
    ASSERT_EQ(kept.status, 0) << kept.output;
    ASSERT_NE(kept.output.find("the printing preferences are kept"), std::string::npos) << kept.output;
    if (!k.edits.empty()) {
        // The setting file edited by hand, and recalled.
        EditSettingFile(root_.path() + "/users/" + keeper + "/My Documents/PP.qsf", k.edits);
        if (HasFatalFailure()) return;
        const e2e::CommandResult recalled = as(keeper, {"--sheet-terminal"}, k.recallBefore);
        ASSERT_EQ(recalled.status, 0) << recalled.output;
        ASSERT_NE(recalled.output.find("the printing preferences are kept"), std::string::npos) << recalled.output;
    }
    std::string bytes;
    e2e::CommandResult r = job(keeper, "before.prn", bytes);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(HasPjl(bytes, k.kept)) << k.kept << "\n" << bytes.substr(0, 3000);

    device(k.removal);
    changed = true;
    if (!k.recall.empty()) {
        const e2e::CommandResult recalled = as(keeper, {"--sheet-terminal"}, k.recall);
        ASSERT_EQ(recalled.status, 0) << recalled.output;
        ASSERT_NE(recalled.output.find("the printing preferences are kept"), std::string::npos) << recalled.output;
    }
    // The job asks for nothing the printer no longer has and names what
    // changed, once.
    r = job(keeper, "after.prn", bytes);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_FALSE(HasPjl(bytes, k.kept)) << k.kept << "\n" << bytes.substr(0, 3000);
    EXPECT_TRUE(HasPjl(bytes, k.fitted)) << k.fitted << "\n" << bytes.substr(0, 3000);
    EXPECT_NE(r.output.find("changed to match the printer"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(named), std::string::npos) << named << "\n" << r.output;
    // Once by the job (a job option the document sheet takes, such as
    // --copies, opens the sheet first, which names it as it opens).
    std::string told;
    for (size_t at = 0; at < r.output.size();) {
        const size_t end = std::min(r.output.find('\n', at), r.output.size());
        if (r.output.compare(at, 34, "rxprint: the document sheet says: ") != 0) told += r.output.substr(at, end - at) + "\n";
        at = end + 1;
    }
    EXPECT_EQ(told.find(named), told.rfind(named)) << named << "\n" << r.output;
    if (e2e::InterpreterThere()) {
        const rxtest::PrintedJob read = rxtest::PrintJob(root_.path() + "/jobs/after.prn");
        EXPECT_TRUE(read.accepted) << read.report;
        EXPECT_FALSE(read.pages.empty()) << read.report;
    }
    // The sheet names it as it opens; cancelled, it keeps nothing.
    const e2e::CommandResult sheet = as(keeper, {"--sheet-terminal"}, "ok\ncancel\n");
    EXPECT_NE(sheet.output.find("changed to match the printer"), std::string::npos) << sheet.output;
    EXPECT_NE(sheet.output.find(named), std::string::npos) << named << "\n" << sheet.output;
    EXPECT_NE(sheet.output.find("the sheet was cancelled"), std::string::npos) << sheet.output;
    // So do the sheet's pictures.
    std::filesystem::create_directories(root_.path() + "/pictures");
    const e2e::CommandResult pictures = as(keeper, {"--sheet-png", root_.path() + "/pictures"});
    EXPECT_EQ(pictures.status, 0) << pictures.output;
    EXPECT_NE(pictures.output.find("changed to match the printer"), std::string::npos) << pictures.output;
    EXPECT_NE(pictures.output.find(named), std::string::npos) << named << "\n" << pictures.output;
    // ada kept nothing: her job is told nothing.
    r = job("ada", "ada.prn", bytes);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("changed to match the printer"), std::string::npos) << r.output;
}

const char* const kKeptKindNames[] = {"Tray",
                                      "CoverTray",
                                      "Staple",
                                      "Punch",
                                      "SaddleStitch",
                                      "InsertedSheetPcl5e",
                                      "InsertedSheetPclXl",
                                      "InsertedSheetRecalled",
                                      "InterleaveTray",
                                      "Staple_ModeVector",
                                      "Staple_Copies2",
                                      "Tray_ModeVector",
                                      "PageEntryStaple",
                                      "PageEntryPunch_ModeVector"};
static_assert(std::size(kKeptKindNames) == std::size(kKeptKinds));

std::string KeptKindName(const ::testing::TestParamInfo<std::tuple<int, const char*>>& info) {
    return std::string(kKeptKindNames[std::get<0>(info.param)]) +
           (std::string(std::get<1>(info.param)) == "nt4" ? "_Nt4Printer" : "_InstalledPrinter");
}

INSTANTIATE_TEST_SUITE_P(Kinds, KeptKinds,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kKeptKinds))),
                                            ::testing::Values("installed", "nt4")),
                         KeptKindName);

// ---- kept lists and settings through the job options ------------------------------------------------

// A setting of each kind kept while a unit was there: the unit, the kept
// list or setting, the jobs' language, and the PJL of the job while the
// unit is there and after it went.
struct KeptThroughOptions {
    const char* what;
    std::vector<std::string> units, removal, restore;
    std::string keeps;                  // the keeper's commands at the sheet's terminal
    const char* pdl;
    std::string kept, fitted, named;    // PJL with the unit, without it; what the job names
    std::vector<std::pair<std::string, std::string>> edits = {};  // lines of the saved file replaced
    std::string recall = "";            // the keeper's commands that recall the edited file
};

const KeptThroughOptions kThroughOptions[] = {
    {"a per-page entry printed from Tray 4", {"802=2 Paper Feed Units"}, {"802=Not Installed"},
     {"802=2 Paper Feed Units"},
     "tab 1\nclick 215\nclick 250\nset 2403 2\nchoose 2405 Print 1-Sided\nchoose 2407 Tray 4\nok\nok\n", "pcl5e",
     "@PJL SET PERPAGESET1 = \"PRINT,LEFT,OFF,TRAY4,", "@PJL SET PERPAGESET1 = \"PRINT,LEFT,OFF,AUTO,",
     "Per-Page Settings (2): Paper Source => "},
    {"a sheet inserted before page 2 from Tray 4", {"802=2 Paper Feed Units"}, {"802=Not Installed"},
     {"802=2 Paper Feed Units"}, "tab 1\nclick 215\nclick 250\nset 2403 2\nchoose 2407 Tray 4\nok\nok\n", "pclxl",
     "@PJL SET PERPAGESET1 = \"BLANK,LEFT,OFF,TRAY4,", "@PJL SET PERPAGESET1 = \"BLANK,LEFT,OFF,",
     "Per-Page Settings (2): Insert Tray => "},
    {"a per-page entry's own staple", {"804=2"}, {"804=1"}, {"804=2"}, kSavedPageList, "pcl5e",
     "@PJL SET PERPAGESET1 = \"BLANK,*,NONE,LEFT1POINT,OFF,CONT,", "@PJL SET PERPAGESET1 = \"BLANK,*,NONE,OFF,OFF,CONT,",
     "Per-Page Settings (2): Staple => ", {{"Staple0=0", "Staple0=1"}}, kRecallSaved},
    {"a per-page entry's own punching", {"804=2", "828=2"}, {"828=1"}, {"828=2"}, kSavedPageList, "pclxl",
     "@PJL SET PERPAGESET1 = \"BLANK,*,NONE,OFF,2,CONT,", "@PJL SET PERPAGESET1 = \"BLANK,*,NONE,OFF,OFF,CONT,",
     "Per-Page Settings (2): Punch => ", {{"Punch0=0", "Punch0=12"}}, kRecallSaved},
    {"the front cover from Tray 4", {"802=2 Paper Feed Units"}, {"802=Not Installed"}, {"802=2 Paper Feed Units"},
     "tab 1\nclick 201\nchoose 212 Tray 4\nok\n", "pclxl", "@PJL SET FRONTCOVERTRAY = TRAY4",
     "@PJL SET FRONTCOVERTRAY = TRAY1", "Cover Tray => Tray 1"},
    {"saddle stitching with the saddle unit", {"804=2", "842=2"}, {"842=1"}, {"842=2"}, "click 177\n\nok\n", "pcl5e",
     "@PJL SET FOLDING = CENTERFOLDIN", "@PJL SET FOLDING = OFF", "Saddle Stitch => Off"},
};
const char* const kThroughOptionsNames[] = {"PageEntryTray802", "InsertedSheet802", "PageEntryStaple804",
                                            "PageEntryPunch828", "CoverTray802", "SaddleStitch842"};
static_assert(std::size(kThroughOptionsNames) == std::size(kThroughOptions));

// The job options that open the document sheet to apply them (--sheet-png
// with --copies: the sheet drawn, then the job).
const std::vector<std::string> kSheetOptions[] = {
    {"--copies", "2"}, {"--set", "142=off"}, {"--paper", "letter"}, {"--copies", "2", "--sheet-png", "*"}};
const char* const kSheetOptionsNames[] = {"Copies", "Set142", "PaperLetter", "SheetPng"};

// The people who keep, taking turns over the table; the next one changes
// the printer's units.
const char* const kPeople[] = {"ada", "bob", "\xe6\x9b\xb9"};

class KeptThroughJobOptions : public KeptSettings,
                              public ::testing::WithParamInterface<std::tuple<int, int, const char*>> {};

// A person keeps a setting while a unit is there; another takes the unit
// away. A job given an option the document sheet applies uses the setting
// fitted to the printer and names it; what the person kept stays as they
// kept it: every later job names the change again, and once the unit is
// back the job asks for what was kept (read back in the PJL, and printed by
// the interpreter).
TEST_P(KeptThroughJobOptions, KeepWhatThePersonKeptAndNameTheFittedCopy) {
    const KeptThroughOptions& k = kThroughOptions[std::get<0>(GetParam())];
    const int option = std::get<1>(GetParam());
    const std::string keeper = kPeople[(std::get<0>(GetParam()) + option) % 3];
    const std::string changer = kPeople[(std::get<0>(GetParam()) + option + 1) % 3];
    std::vector<std::string> options = kSheetOptions[option];
    for (std::string& o : options)
        if (o == "*") {
            o = root_.path() + "/pictures";
            std::filesystem::create_directories(o);
        }
    const std::string door = std::get<2>(GetParam());
    std::printf("%s, kept by %s, the unit taken away by %s, a job given %s, on the %s printer\n", k.what,
                keeper.c_str(), changer.c_str(), kSheetOptionsNames[option], door.c_str());
    UseDoor(door);
    if (HasFatalFailure()) return;
    auto as = [&](const std::string& person, std::vector<std::string> args, const std::string& typed = "") {
        if (person == keeper) args.insert(args.begin(), {"--pdl", k.pdl});
        return Run(With(args), typed, "RX_USER_NAME=" + e2e::ShellQuote(person) + " ");
    };
    auto device = [&](const std::vector<std::string>& units) {
        std::vector<std::string> args;
        for (const std::string& u : units) args.insert(args.end(), {"--device", u});
        args.push_back("--list-settings");
        const e2e::CommandResult r = as(changer, args);
        EXPECT_EQ(r.status, 0) << r.output;
    };
    auto job = [&](const std::string& name, std::vector<std::string> args, std::string& bytes) {
        const std::string file = root_.path() + "/jobs/" + name;
        args.insert(args.end(), {"--pages", "3", "--output", file});
        const e2e::CommandResult r = as(keeper, args);
        bytes = std::filesystem::exists(file) ? rxtest::ReadFile(file) : std::string();
        return r;
    };
    auto printed = [&](const std::string& name) {
        if (!e2e::InterpreterThere()) return;
        const rxtest::PrintedJob read = rxtest::PrintJob(root_.path() + "/jobs/" + name);
        EXPECT_TRUE(read.accepted) << name << ": " << read.report;
        EXPECT_EQ(read.pages.size(), 3u) << name << ": " << read.report;
    };

    device(k.units);
    const e2e::CommandResult kept = as(keeper, {"--sheet-terminal"}, k.keeps);
    ASSERT_EQ(kept.status, 0) << kept.output;
    ASSERT_NE(kept.output.find("the printing preferences are kept"), std::string::npos) << kept.output;
    if (!k.edits.empty()) {
        EditSettingFile(root_.path() + "/users/" + keeper + "/My Documents/PP.qsf", k.edits);
        if (HasFatalFailure()) return;
        const e2e::CommandResult recalled = as(keeper, {"--sheet-terminal"}, k.recall);
        ASSERT_EQ(recalled.status, 0) << recalled.output;
    }
    std::string bytes;
    e2e::CommandResult r = job("before.prn", {}, bytes);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(HasPjl(bytes, k.kept)) << k.kept << "\n" << bytes.substr(0, 3000);

    device(k.removal);
    // The job given the option: fitted, and named. The sheet drawn in
    // pictures (no job) names it as it opens.
    const bool pictures = std::find(options.begin(), options.end(), "--sheet-png") != options.end();
    r = job("option.prn", options, bytes);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(k.named), std::string::npos) << k.named << "\n" << r.output;
    if (!pictures) {
        EXPECT_FALSE(HasPjl(bytes, k.kept)) << k.kept << "\n" << bytes.substr(0, 3000);
        EXPECT_TRUE(HasPjl(bytes, k.fitted)) << k.fitted << "\n" << bytes.substr(0, 3000);
        printed("option.prn");
    }
    // The next job, without an option: the setting is still the person's,
    // fitted again and named again.
    r = job("next.prn", {}, bytes);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(HasPjl(bytes, k.fitted)) << k.fitted << "\n" << bytes.substr(0, 3000);
    EXPECT_NE(r.output.find("changed to match the printer"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(k.named), std::string::npos) << k.named << "\n" << r.output;
    printed("next.prn");
    // The person who changed the units kept nothing: told nothing.
    const e2e::CommandResult other =
        Run(With({"--pages", "3", "--output", root_.path() + "/jobs/other.prn"}), "",
            "RX_USER_NAME=" + e2e::ShellQuote(changer) + " ");
    EXPECT_EQ(other.status, 0) << other.output;
    EXPECT_EQ(other.output.find("changed to match the printer"), std::string::npos) << other.output;

    // The unit back: the job asks for what the person kept.
    device(k.restore);
    r = job("back.prn", {}, bytes);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(HasPjl(bytes, k.kept)) << k.kept << " (the kept setting was lost)\n" << bytes.substr(0, 3000);
    EXPECT_EQ(r.output.find("changed to match the printer"), std::string::npos) << r.output;
    printed("back.prn");
}

std::string ThroughOptionsName(const ::testing::TestParamInfo<std::tuple<int, int, const char*>>& info) {
    const std::string door = std::get<2>(info.param);
    return std::string(kThroughOptionsNames[std::get<0>(info.param)]) + "_" + kSheetOptionsNames[std::get<1>(info.param)] +
           (door == "own" ? "" : door == "nt4" ? "_Nt4Printer" : "_InstalledPrinter");
}

INSTANTIATE_TEST_SUITE_P(Kinds, KeptThroughJobOptions,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kThroughOptions))),
                                            ::testing::Range(0, static_cast<int>(std::size(kSheetOptions))),
                                            ::testing::Values("own")),
                         ThroughOptionsName);
// The per-page entry and the inserted sheet on the printer rxinstall
// installs and on the NT 4.0 printer.
INSTANTIATE_TEST_SUITE_P(Doors, KeptThroughJobOptions,
                         ::testing::Combine(::testing::Range(0, 2), ::testing::Values(0),
                                            ::testing::Values("installed", "nt4")),
                         ThroughOptionsName);

// ---- a kept watermark, the first jobs after the lists went ------------------------------------------------

int CellsApart(const rxtest::PrintedJob& a, const rxtest::PrintedJob& b) {
    int apart = 0;
    for (size_t i = 0; i < a.pages.size() && i < b.pages.size(); ++i)
        apart += rxtest::CompareTone(a.pages[i], b.pages[i], 0, 0, 16, 8).cellsOff;
    return apart;
}

class FirstJobsAfterTheLoss : public KeptSettings,
                              public ::testing::WithParamInterface<std::tuple<int, const char*, bool>> {};

// A watermark kept (the list's second entry, CONFIDENTIAL), the settings
// kept with units the printer then loses with the registry, or without
// units; the registry removed. The first job and the next name the same
// entry and text, and print it alike, on both languages.
TEST_P(FirstJobsAfterTheLoss, NameAndPrintTheSameKeptWatermark) {
    const std::string person = kPeople[std::get<0>(GetParam())];
    const std::string pdl = std::get<1>(GetParam());
    const bool units = std::get<2>(GetParam());
    const std::string env = "RX_USER_NAME=" + e2e::ShellQuote(person) + " ";
    if (units) {
        const e2e::CommandResult r =
            Run({"--device", "804=Installed", "--device", "802=2 Paper Feed Units", "--list-settings"}, "", env);
        ASSERT_EQ(r.status, 0) << r.output;
    }
    const e2e::CommandResult kept =
        Run({"--sheet-terminal"}, "tab 3\nclick 501\nchoose 502 CONFIDENTIAL\nok\n", env);
    ASSERT_EQ(kept.status, 0) << kept.output;
    ASSERT_NE(kept.output.find("the printing preferences are kept"), std::string::npos) << kept.output;
    for (const char* file : {"registry.db", "registry.db-wal", "registry.db-shm"})
        std::filesystem::remove(root_.path() + "/" + file);
    std::filesystem::create_directories(root_.path() + "/jobs");
    std::vector<rxtest::PrintedJob> read;
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE("job " + std::to_string(time) + " after the registry went");
        const std::string file = root_.path() + "/jobs/w" + std::to_string(time) + ".prn";
        const e2e::CommandResult r = Run({"--pdl", pdl, "--output", file}, "", env);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("(entry 2 of the watermark list)"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("This job prints the entry as the list holds it now (\"CONFIDENTIAL\")"),
                  std::string::npos)
            << r.output;
        if (e2e::InterpreterThere()) read.push_back(rxtest::PrintJob(file));
    }
    if (read.size() != 2) return;
    // A job of another person, who kept no watermark: the page without one.
    const std::string plainFile = root_.path() + "/jobs/plain.prn";
    const e2e::CommandResult plain =
        Run({"--pdl", pdl, "--output", plainFile}, "",
            "RX_USER_NAME=" + e2e::ShellQuote(kPeople[(std::get<0>(GetParam()) + 1) % 3]) + " ");
    ASSERT_EQ(plain.status, 0) << plain.output;
    const rxtest::PrintedJob without = rxtest::PrintJob(plainFile);
    for (const rxtest::PrintedJob& j : read) {
        EXPECT_TRUE(j.accepted) << j.report;
        EXPECT_EQ(j.pages.size(), 2u) << j.report;
    }
    EXPECT_EQ(CellsApart(read[0], read[1]), 0) << "the first job after the loss printed another watermark than the next";
    EXPECT_GT(CellsApart(read[0], without), 40) << "the first job after the loss printed no watermark";
}

std::string LossName(const ::testing::TestParamInfo<std::tuple<int, const char*, bool>>& info) {
    static const char* const names[] = {"Ada", "Bob", "Cao"};
    return std::string(names[std::get<0>(info.param)]) + "_" + std::get<1>(info.param) +
           (std::get<2>(info.param) ? "_UnitsKept" : "_NoUnits");
}

INSTANTIATE_TEST_SUITE_P(People, FirstJobsAfterTheLoss,
                         ::testing::Combine(::testing::Range(0, 3), ::testing::Values("pcl5e", "pclxl"),
                                            ::testing::Bool()),
                         LossName);

// ---- a kept watermark whose list went ----------------------------------------------------------------

// A watermark whose text the person edited, kept; the registry that kept
// the lists removed: the list made again holds the driver's own text at
// that place. Each job names the watermark kept, why, and the text it
// prints, until the lists are made again.
TEST_F(KeptSettings, AWatermarkWhoseListWentWithTheRegistryIsNamedWithTheTextPrinted) {
    Keep("tab 3\nclick 501\nclick 503\nselect 1103 3\nset 1106 CAO DRAFT\nok\nchoose 502 CAO DRAFT\nok\n");
    std::string job;
    e2e::CommandResult r = Print("kept.prn", {}, job);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("watermark list"), std::string::npos) << r.output;
    for (const char* file : {"registry.db", "registry.db-wal", "registry.db-shm"})
        std::filesystem::remove(root_.path() + "/" + file);
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE("job " + std::to_string(time) + " after the registry went");
        r = Print("went.prn", {}, job);
        ASSERT_EQ(r.status, 0) << r.output;
        for (const char* said : {"The watermark kept in the printing preferences (entry 4 of the watermark list) may not be "
                                 "the one stored for this printer now: the lists kept for this printer went with the "
                                 "registry ",
                                 "found missing (removed) on ", "This job prints the entry as the list holds it now (\"DRAFT\")"})
            EXPECT_NE(r.output.find(said), std::string::npos) << said << "\n" << r.output;
        EXPECT_EQ(r.output.find("(\"CAO DRAFT\")"), std::string::npos) << r.output;
    }
    // Printed with what it names.
    if (e2e::InterpreterThere()) {
        const rxtest::PrintedJob read = rxtest::PrintJob(root_.path() + "/jobs/went.prn");
        EXPECT_TRUE(read.accepted) << read.report;
        EXPECT_EQ(read.pages.size(), 2u) << read.report;
    }
    // The sheet names it at its opening too, at the terminal and drawn.
    const std::string sheetSaid =
        "The watermark kept in the printing preferences (entry 4 of the watermark list) may not be the one stored "
        "for this printer now: the lists kept for this printer went with the registry ";
    const std::string sheetShows = "The sheet shows the entry as the list holds it now (\"DRAFT\")";
    r = Run(With({"--sheet-terminal"}), "\ncancel\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(sheetSaid), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(sheetShows), std::string::npos) << r.output;
    const std::string pictures = root_.path() + "/pictures";
    std::filesystem::create_directories(pictures);
    r = Run(With({"--sheet-png", pictures}));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(sheetSaid), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(sheetShows), std::string::npos) << r.output;
    // The way back it names: the text edited again, chosen, OK. Neither the
    // sheet nor the job names it then.
    Keep("\ntab 3\nclick 501\nclick 503\nselect 1103 3\nset 1106 CAO DRAFT\nok\nchoose 502 CAO DRAFT\nok\n");
    r = Run(With({"--sheet-terminal"}), "cancel\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("may not be the one stored"), std::string::npos) << r.output;
    r = Print("back.prn", {}, job);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("watermark list"), std::string::npos) << r.output;
}

// ---- jobs the driver cancels ----------------------------------------------------------------------

using CancelledJobs = KeptSettings;

TEST_F(CancelledJobs, AreNeverPrintedAndLeaveTheEarlierOutput) {
    const std::string earlier = "the earlier job\n";
    const std::string file = root_.path() + "/jobs/earlier.prn";
    std::filesystem::create_directories(root_.path() + "/jobs");
    auto expectCancelled = [&](const e2e::CommandResult& r, const char* what) {
        EXPECT_EQ(r.status, 1) << what << ":\n" << r.output;
        EXPECT_NE(r.output.find("the driver cancelled the job, nothing was printed"), std::string::npos)
            << what << ":\n" << r.output;
        EXPECT_EQ(r.output.find("printed the sample document"), std::string::npos) << what << ":\n" << r.output;
        EXPECT_EQ(rxtest::ReadFile(file), earlier) << what << ": the earlier output was replaced";
    };

    // Box storage kept; the person answers its question with Cancel.
    ASSERT_EQ(Run({"--device", "838=2", "--list-settings"}).status, 0);
    Keep("choose 172 Store in Box\nset 2941 REPORT\nset 2003 7\nok\nok\n");
    rxtest::WriteFile(file, earlier);
    expectCancelled(Run({"--output", file}, "cancel\n", "RX_UI_RESPONDER=terminal "), "the box question cancelled");

    // A form kept to be made, in a job of PCL 5e vector output, where no
    // form is made.
    std::filesystem::create_directories(root_.path() + "/forms");
    Keep("choose 172 Normal Print\ntab 2\nclick 402\nset 410 " + FormPath("made.ztf") + "\nok\n");
    const e2e::CommandResult vector = Run({"--mode", "vector", "--output", file});
    expectCancelled(vector, "a form made in PCL 5e vector output");
    EXPECT_NE(vector.output.find("cannot be created with vector graphics"), std::string::npos) << vector.output;
    EXPECT_FALSE(std::filesystem::exists(root_.path() + "/forms/made.ztf"));
}

// A job that makes a form sends its pages into the form file and nothing to
// the printer: the earlier output stays as it was (also through a link to
// it), no output file is made where there was none, and the next job that
// prints replaces the earlier output whole, leaving nothing beside it.
TEST_F(CancelledJobs, AJobThatMakesAFormLeavesTheEarlierOutput) {
    namespace fs = std::filesystem;
    fs::create_directories(root_.path() + "/forms");
    fs::create_directories(root_.path() + "/jobs");
    const std::string earlier = "the earlier job\n";
    const std::string file = root_.path() + "/jobs/earlier.prn", link = root_.path() + "/jobs/linked.prn";
    rxtest::WriteFile(file, earlier);
    fs::create_symlink(file, link);
    struct Case {
        const char* pdl;
        std::string output;
    };
    const Case cases[] = {{"pcl5e", file}, {"pclxl", file}, {"pclxl", link}, {"pcl5e", root_.path() + "/jobs/none.prn"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pdl) + " into " + c.output);
        const std::string form = root_.path() + "/forms/" + c.pdl + ".ztf";
        fs::remove(form);
        const e2e::CommandResult r =
            Run({"--pdl", c.pdl, "--output", c.output, "--set", "402=on", "--set", "410=" + FormPath(std::string(c.pdl) + ".ztf")});
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("rxprint: made the form file "), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("printed the sample document"), std::string::npos) << r.output;
        // An output that was there is left as it was, and said so; none is
        // made, and none said left, where there was none.
        const bool there = c.output != root_.path() + "/jobs/none.prn";
        EXPECT_NE(r.output.find("rxprint: nothing was sent to the printer" +
                                (there ? " (" + c.output + " is left as it was)" : std::string(" (job "))),
                  std::string::npos)
            << r.output;
        EXPECT_GT(fs::file_size(form), 0u);
        EXPECT_EQ(rxtest::ReadFile(file), earlier) << "the earlier output was replaced";
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_FALSE(fs::exists(root_.path() + "/jobs/none.prn"));

    const e2e::CommandResult r = Run({"--output", link});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(fs::is_symlink(link));
    const std::string job = rxtest::ReadFile(file);
    EXPECT_EQ(job.rfind("\033%-12345X", 0), 0u) << "the job replaced the earlier output: " << job.substr(0, 20);
    for (const auto& entry : fs::directory_iterator(root_.path() + "/jobs"))
        EXPECT_EQ(entry.path().filename().string().find(".rxprint-"), std::string::npos) << entry.path();
}

// On a printer installed on FILE:, given its file with --output, the
// question answered with Cancel is the driver's cancel: said as such, never
// as a file the port still asks for.
TEST_F(CancelledJobs, OnAnInstalledPrinterOnFileAreTheDriversCancel) {
    UseDoor("installed");
    if (HasFatalFailure()) return;
    std::filesystem::create_directories(root_.path() + "/jobs");
    const std::string file = root_.path() + "/jobs/earlier.prn", earlier = "the earlier job\n";
    rxtest::WriteFile(file, earlier);
    ASSERT_EQ(Run(With({"--device", "838=2", "--list-settings"})).status, 0);
    const e2e::CommandResult r =
        Run(With({"--set", "172=Store in Box", "--set", "2941=REPORT", "--set", "2003=7", "--output", file}),
            "cancel\n", "RX_UI_RESPONDER=terminal ");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("the driver cancelled the job, nothing was printed (" + file + " is left as it was)"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("none was given"), std::string::npos) << r.output;
    EXPECT_EQ(rxtest::ReadFile(file), earlier);
}

// A form of PCL XL class 2.1, kept, in a class 2.0 job: the job prints
// without it and says so; the class 2.0 sheet keeps it in the person's list.
TEST_F(CancelledJobs, AFormOfAHigherClassIsLeftOutWithANotice) {
    std::filesystem::create_directories(root_.path() + "/forms");
    e2e::CommandResult r = Run({"--pdl", "pclxl", "--pclxl-class", "2.1", "--mode", "vector", "--output",
                                root_.path() + "/jobs/made.prn", "--set", "402=on", "--set", "410=" + FormPath("xl.ztf")});
    ASSERT_EQ(r.status, 0) << r.output;
    Keep("tab 2\nclick 403\nrow 412 0\nok\n", {"--pdl", "pclxl", "--pclxl-class", "2.1"});
    const e2e::PrintedRun printed = e2e::PrintAndRead(root_.path() + "/jobs/xl.prn", {"--pdl", "pclxl"});
    ASSERT_EQ(printed.run.status, 0) << printed.run.output;
    EXPECT_NE(printed.run.output.find("made for a higher PCL XL class than this job's: the job prints without the form"),
              std::string::npos)
        << printed.run.output;
    pxltok::Options o;
    o.inJob = true;
    const pxltok::Result t = pxltok::Tokenize(printed.job, o);
    EXPECT_TRUE(t.ok()) << t.Errors();
    EXPECT_TRUE(t.All("ExecStream").empty()) << "no form in the job";
    if (e2e::InterpreterThere()) {
        EXPECT_TRUE(printed.printed.accepted) << printed.printed.report;
        EXPECT_EQ(printed.printed.pages.size(), 2u) << printed.printed.report;
    }
    // A class 2.0 sheet's OK keeps the form, which it offers no row for.
    r = Run({"--pdl", "pclxl", "--output", root_.path() + "/jobs/copies.prn", "--set", "103=1"});
    ASSERT_EQ(r.status, 0) << r.output;
    r = Run({"--pdl", "pclxl", "--pclxl-class", "2.1", "--list-settings"});
    EXPECT_NE(r.output.find("[xl.ztf]"), std::string::npos) << r.output;
}

// ---- damaged forms -------------------------------------------------------------------------------

class DamagedForms : public KeptSettings, public ::testing::WithParamInterface<const char*> {};

TEST_P(DamagedForms, AreNamedRefusedAndLeftOutOfTheJob) {
    const std::string pdl = GetParam();
    const bool xl = pdl == "pclxl";
    RX_NEED_INTERPRETER();
    std::filesystem::create_directories(root_.path() + "/forms");
    e2e::CommandResult r = Run({"--pdl", pdl, "--output", root_.path() + "/jobs/made.prn", "--set", "402=on",
                                "--set", "410=" + FormPath("form.ztf")});
    ASSERT_EQ(r.status, 0) << r.output;
    Keep("tab 2\nclick 403\nrow 412 0\nok\n", {"--pdl", pdl});
    // The form cut to 60 % (a copy that stopped).
    const std::string path = root_.path() + "/forms/form.ztf";
    const std::string whole = rxtest::ReadFile(path);
    rxtest::WriteFile(path, whole.substr(0, whole.size() * 6 / 10));

    // The job of the kept settings prints without it, and says so.
    const e2e::PrintedRun printed = e2e::PrintAndRead(root_.path() + "/jobs/damaged.prn", {"--pdl", pdl});
    ASSERT_EQ(printed.run.status, 0) << printed.run.output;
    EXPECT_NE(printed.run.output.find("rxprint: the driver says: Print with Form: This form file is damaged"),
              std::string::npos)
        << printed.run.output;
    EXPECT_NE(printed.run.output.find("form.ztf"), std::string::npos) << printed.run.output;
    if (xl) {
        pxltok::Options o;
        o.inJob = true;
        const pxltok::Result t = pxltok::Tokenize(printed.job, o);
        EXPECT_TRUE(t.ok()) << t.Errors();
        EXPECT_EQ(t.streams.count("Overlay"), 0u) << "no form stream in the job";
    } else {
        const pcltok::Scan scan = pcltok::ScanJob(printed.job);
        EXPECT_TRUE(scan.errors.empty()) << pcltok::Summary(scan);
        EXPECT_EQ(printed.job.find("\033&f"), std::string::npos) << "no macro in the job";
    }
    EXPECT_TRUE(printed.printed.accepted) << printed.printed.report;
    ASSERT_EQ(printed.printed.pages.size(), 2u) << printed.printed.report;
    const SIZE size{printed.geo.width, printed.geo.height};
    for (int p = 0; p < 2; ++p)
        e2e::ExpectPrintedAsDrawn(printed.printed.pages[static_cast<size_t>(p)],
                                  {{&e2e::EngineSamplePage(p, size, true), printed.geo.offsetX, printed.geo.offsetY}}, 32,
                                  "page " + std::to_string(p + 1) + " without the damaged form", 6, 3, 0.01);

    // The forms list names it damaged; chosen, it is refused with the reason.
    r = Run({"--pdl", pdl, "--sheet-terminal"}, "tab 2\ncancel\n");
    EXPECT_NE(r.output.find("damaged"), std::string::npos) << r.output;
    const std::string refused = root_.path() + "/jobs/refused.prn";
    r = Run({"--pdl", pdl, "--output", refused, "--set", "403=on", "--set", "412=form.ztf"});
    EXPECT_EQ(r.status, 1) << r.output;  // a failure of the job, not of its arguments
    EXPECT_NE(r.output.find("This form file is damaged"), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(refused));
}

INSTANTIATE_TEST_SUITE_P(Languages, DamagedForms, ::testing::Values("pcl5e", "pclxl"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "pclxl" ? std::string("PclXl") : std::string("Pcl5e");
                         });

// ---- forms changed in place ---------------------------------------------------------------------

// A form file changed in place (bytes written over inside its data, its
// size kept) is named damaged by its maker's digest: a job of the kept
// settings prints without it and says so, exit 0, at one and several pages
// a sheet, on the NT 4.0 driver, for a form made in raster and in vector
// output, in both languages; chosen in the sheet it is refused (exit 2). A
// PCL XL form of an earlier version (no digest) is read whole: the change
// moves its image's rows, which no longer fit their block. The job is the
// job of the same settings without a form; the interpreter prints all its
// pages.
struct ChangedFormRow {
    const char* pdl;
    const char* formMode;   // output of the job that made the form
    int nup;
    bool nt4;
    bool earlier;           // a form as an earlier version made it: no digest
};
const ChangedFormRow kChangedFormRows[] = {
    {"pclxl", "raster", 1, false, false}, {"pclxl", "raster", 2, false, false}, {"pclxl", "raster", 4, true, false},
    {"pclxl", "vector", 1, false, false}, {"pclxl", "vector", 2, true, false},  {"pcl5e", "raster", 1, false, false},
    {"pcl5e", "raster", 4, false, false}, {"pcl5e", "raster", 2, true, false},  {"pclxl", "raster", 2, false, true},
};

// The form's bytes with 16 (or as many as there are) written over in the
// middle of its largest block of data (an image's rows, a path's points, a
// raster row), each XORed with 0x5A: the size kept, every command whole.
std::string ChangedInPlace(std::string form) {
    size_t start = 0, length = 0;
    if (form.rfind(") HP-PCL XL", 0) == 0) {
        // Embedded data: 0xFA and a 4-byte length, after an operator.
        for (size_t i = form.find('\n'); i != std::string::npos && i + 5 < form.size(); ++i) {
            if (static_cast<uint8_t>(form[i]) != 0xFA) continue;
            size_t n = 0;
            for (int k = 3; k >= 0; --k) n = n << 8 | static_cast<uint8_t>(form[i + 1 + k]);
            if (n > length && n <= form.size() - i - 5) start = i + 5, length = n;
        }
    } else {
        // ESC*b#W and its data.
        for (size_t i = form.find("\x1b*b"); i != std::string::npos; i = form.find("\x1b*b", i + 1)) {
            size_t k = i + 3, n = 0;
            while (k < form.size() && form[k] >= '0' && form[k] <= '9') n = n * 10 + (form[k++] - '0');
            if (k < form.size() && form[k] == 'W' && n > length && n <= form.size() - k - 1) start = k + 1, length = n;
        }
    }
    const size_t count = std::min<size_t>(16, length);
    for (size_t i = start + (length - count) / 2, e = i + count; i < e; ++i) form[i] = static_cast<char>(form[i] ^ 0x5A);
    return form;
}

class ChangedForms : public KeptSettings, public ::testing::WithParamInterface<int> {};

TEST_P(ChangedForms, AreNamedDamagedAndLeftOutOfTheJob) {
    const ChangedFormRow& f = kChangedFormRows[GetParam()];
    const std::string what = std::string("a ") + f.pdl + " form made in " + f.formMode + " output" +
                             (f.earlier ? " by an earlier version (no digest)" : "") + ", changed in place, " +
                             std::to_string(f.nup) + "-up" + (f.nt4 ? ", NT 4.0 driver" : "");
    std::printf("%s\n", what.c_str());
    RX_NEED_INTERPRETER();
    if (f.nt4) door_ = {"--nt4"};
    std::filesystem::create_directories(root_.path() + "/forms");
    std::vector<std::string> make = {"--pdl", f.pdl, "--mode", f.formMode, "--output", root_.path() + "/jobs/made.prn",
                                     "--set", "402=on", "--set", "410=" + FormPath("form.ztf")};
    if (std::string(f.formMode) == "vector") make.insert(make.end(), {"--document", "frame"});
    e2e::CommandResult r = Run(With(make));
    ASSERT_EQ(r.status, 0) << what << ": " << r.output;
    Keep("tab 2\nclick 403\nrow 412 0\nok\n", {"--pdl", f.pdl});
    const std::vector<std::string> job = {"--pdl", f.pdl, "--nup", std::to_string(f.nup)};

    // The form whole prints with the job (one of an earlier version too,
    // which ends without the digest's comment).
    const std::string path = root_.path() + "/forms/form.ztf";
    const bool xl = std::string(f.pdl) == "pclxl";
    const size_t trailer = rxform::FormDigestTrailerSize(xl ? rxform::FormLanguage::PclXl : rxform::FormLanguage::Pcl5);
    std::string whole = rxtest::ReadFile(path);
    ASSERT_GT(whole.size(), trailer);
    if (f.earlier) {
        whole.resize(whole.size() - trailer);
        rxtest::WriteFile(path, whole);
    }
    std::string with;
    r = Print("with.prn", job, with);
    ASSERT_EQ(r.status, 0) << what << ": " << r.output;
    EXPECT_EQ(r.output.find("damaged"), std::string::npos) << what << ": " << r.output;
    EXPECT_NE(with.find(xl ? std::string("Overlay") : std::string("\x1b&f1X")), std::string::npos) << what;

    // Changed in place, its size kept: the maker's digest no longer its
    // bytes'. The PCL XL image's rows of a raster form, decoded, no longer
    // fit their block (which is how a form of an earlier version without
    // the digest is told); a vector form's points and a PCL 5e raster row
    // still read as commands, which only the digest tells.
    const std::string changed = ChangedInPlace(whole);
    ASSERT_EQ(changed.size(), whole.size());
    ASSERT_NE(changed, whole) << what;
    const bool rowsTell = xl && std::string(f.formMode) == "raster";
    const size_t commands = f.earlier ? changed.size() : changed.size() - trailer;
    EXPECT_EQ(rxform::CheckForm(reinterpret_cast<const uint8_t*>(changed.data()), commands) == rxform::FormFault::None,
              !rowsTell)
        << what << ": " << (rowsTell ? "the image's rows are to tell it" : "the change is to read as commands");
    rxtest::WriteFile(path, changed);

    // The job of the kept settings prints without it, and says so.
    const e2e::PrintedRun printed = e2e::PrintAndRead(root_.path() + "/jobs/changed.prn", With(job));
    ASSERT_EQ(printed.run.status, 0) << what << ": " << printed.run.output;
    EXPECT_NE(printed.run.output.find("rxprint: the driver says: Print with Form: This form file is damaged"),
              std::string::npos)
        << what << ": " << printed.run.output;
    if (xl) {
        pxltok::Options o;
        o.inJob = true;
        const pxltok::Result t = pxltok::Tokenize(printed.job, o);
        EXPECT_TRUE(t.ok()) << what << ": " << t.Errors();
        EXPECT_EQ(t.streams.count("Overlay"), 0u) << what << ": a form stream in the job";
    } else {
        EXPECT_EQ(printed.job.find("\x1b&f"), std::string::npos) << what << ": a macro in the job";
    }
    // The job of the same settings without a form, byte for byte.
    std::string plain;
    r = Print("plain.prn", {"--pdl", f.pdl, "--nup", std::to_string(f.nup), "--set", "401=on"}, plain);
    ASSERT_EQ(r.status, 0) << what << ": " << r.output;
    EXPECT_TRUE(e2e::MaskedJob(printed.job) == e2e::MaskedJob(plain)) << what << ": the job differs from the job without a form";
    ASSERT_TRUE(printed.printed.accepted) << what << ": " << printed.printed.report;
    const size_t sheets = static_cast<size_t>((rx::sample::kSamplePageCount + f.nup - 1) / f.nup);
    EXPECT_EQ(printed.printed.pages.size(), sheets) << what << ": " << printed.printed.report;
    for (const rxtest::GrayPage& page : printed.printed.pages) EXPECT_FALSE(page.Blank()) << what;

    // Chosen in the sheet, it is refused with the reason.
    const std::string refused = root_.path() + "/jobs/refused.prn";
    r = Run(With({"--pdl", f.pdl, "--output", refused, "--set", "403=on", "--set", "412=form.ztf"}));
    EXPECT_EQ(r.status, 1) << what << ": " << r.output;
    EXPECT_NE(r.output.find("This form file is damaged"), std::string::npos) << what << ": " << r.output;
    EXPECT_FALSE(std::filesystem::exists(refused)) << what;
}

INSTANTIATE_TEST_SUITE_P(Forms, ChangedForms, ::testing::Range(0, static_cast<int>(std::size(kChangedFormRows))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             const ChangedFormRow& f = kChangedFormRows[info.param];
                             return std::string(std::string(f.pdl) == "pclxl" ? "PclXl" : "Pcl5e") + "_" +
                                    f.formMode + "Form_" + std::to_string(f.nup) + "up" + (f.nt4 ? "_Nt4" : "") +
                                    (f.earlier ? "_EarlierVersion" : "");
                         });

// ---- the command's messages ------------------------------------------------------------------------

using CommandMessages = KeptSettings;

TEST_F(CommandMessages, NameTheSettingsAndWhatKeepsThemOff) {
    std::filesystem::create_directories(root_.path() + "/drive_c/Forms");
    struct CASE {
        std::vector<std::string> args;
        int status;
        std::vector<const char*> said;      // in the command's output
        std::vector<const char*> notSaid;
    };
    const CASE cases[] = {
        // A folder is no form's name.
        {{"--set", "402=on", "--set", "410=C:\\Forms\\"}, 2, {"A form file needs a file name", "C:\\Forms\\"}, {}},
        // Pages per sheet with a booklet: the sheet's names and values.
        {{"--set", "176=Booklet", "--set", "124=on"},
         0,
         {"the document sheet changed: print type (176 lpPRNType \"印刷種類\") 1-Sided -> Booklet",
          "the document sheet changed: pages per sheet 1 -> 2"},
         {"layout 0 -> 8"}},
        // No form is made in PCL 5e vector output: the refusal says so.
        {{"--mode", "vector", "--set", "402=on"},
         2,
         {"it needs raster output or the PCL XL language (a form is not made in PCL 5e vector output) (--mode raster, "
          "or --pdl pclxl)"},
         {"with the settings as they are"}},
        // A custom size by its name and size.
        {{"--set", "111=User Defined Size 3"},
         0,
         {"paper letter -> custom size 3 \"User Defined Size 3\" (", "custom size 3 \"User Defined Size 3\" ("},
         {"paper 515"}},
    };
    for (const CASE& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--output", root_.path() + "/jobs/message.prn"});
        const e2e::CommandResult r = Run(args);
        std::string what;
        for (const std::string& a : c.args) what += a + " ";
        EXPECT_EQ(r.status, c.status) << what << "\n" << r.output;
        for (const char* s : c.said) EXPECT_NE(r.output.find(s), std::string::npos) << what << ": " << s << "\n" << r.output;
        for (const char* s : c.notSaid)
            EXPECT_EQ(r.output.find(s), std::string::npos) << what << ": " << s << "\n" << r.output;
    }
    EXPECT_FALSE(std::filesystem::exists(root_.path() + "/drive_c/Forms/.ztf"));
}

}  // namespace
