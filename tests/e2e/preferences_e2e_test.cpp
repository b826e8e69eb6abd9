// A person's printing preferences, as a person keeps them: the print
// command's document sheet opened as the printer's printing preferences
// (rxprint --sheet-terminal, worked with typed commands), its OK kept for
// the next jobs of that printer and that person, its cancel keeping
// nothing; the command's options made on top of them for one job only.
// And the sheet of an application that passes a DEVMODE of the public part
// only: what the person chooses reaches the DEVMODE it gets back whole, and
// the job. The jobs are read as the printer reads them (the PJL header, the
// pages by the independent interpreter).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "commandrun.h"
#include "printcheck.h"
#include "printedpages.h"
#include "rx/paths.h"
#include "rx/uiactions.h"
#include "rx/uiresponder.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "settings/devmode.h"

namespace fs = std::filesystem;

namespace {

using e2e::CommandResult;
using e2e::ShellQuote;

bool HasLine(const std::string& job, const std::string& line) {
    return job.find(line + "\n") != std::string::npos || job.find(line + "\r\n") != std::string::npos;
}

// What the list of control `id` shows now, as --list-settings gives it.
std::string ShownOf(const std::string& listing, int id) {
    const std::string head = "\n  " + std::to_string(id) + " ";
    const size_t at = listing.find(head);
    if (at == std::string::npos) return {};
    const size_t eq = listing.find(" = ", at), open = listing.find("  [", at);
    if (eq == std::string::npos || open == std::string::npos || open < eq) return {};
    return listing.substr(eq + 3, open - eq - 3);
}

class Preferences : public ::testing::Test {
protected:
    // The print command with the arguments and the lines a person types.
    CommandResult Run(std::vector<std::string> args, const std::string& typed = "", const char* user = nullptr) {
        std::string cmd = user ? "RX_USER_NAME=" + ShellQuote(user) + " " : std::string();
        cmd += ShellQuote(std::string(RX_BIN_DIR) + "/rxprint");
        for (const std::string& a : args) cmd += " " + ShellQuote(a);
        const std::string in = root_.path() + "/typed.txt";
        rxtest::WriteFile(in, typed);
        return e2e::RunShell(cmd + " < " + ShellQuote(in));
    }
    // A job of the print command with the arguments: its bytes.
    std::string Job(std::vector<std::string> args, const char* user = nullptr) {
        const std::string file = root_.path() + "/jobs/job" + std::to_string(++jobs_) + ".prn";
        args.insert(args.end(), {"--output", file});
        const CommandResult r = Run(args, "", user);
        EXPECT_EQ(r.status, 0) << r.output;
        return fs::exists(file) ? rxtest::ReadFile(file) : std::string();
    }

    rxtest::TempRoot root_;
    int jobs_ = 0;
};

// Tray 1, a smoothing and secure print (with its dialog's id and password)
// chosen in the printing preferences and kept with OK: every later job of
// the printer asks for them, the secure print password enciphered; a job's
// own options change its settings for that job only; cancel keeps nothing;
// another person and another printer keep their own settings.
TEST_F(Preferences, OkKeepsTheChoicesForTheNextJobsAndCancelKeepsNothing) {
    const CommandResult listed = Run({"--list-settings"});
    ASSERT_EQ(listed.status, 0) << listed.output;
    const std::string& listing = listed.output;
    const std::string tray1 = e2e::EntryOf(listing, 120, 1), tray2 = e2e::EntryOf(listing, 120, 2), autoTray = e2e::EntryOf(listing, 120, 7);
    const std::string smoothing = e2e::EntryOf(listing, 614, 2), secure = e2e::EntryOf(listing, 172, 2);
    ASSERT_FALSE(tray1.empty() || tray2.empty() || autoTray.empty()) << listing;
    ASSERT_FALSE(smoothing.empty()) << listing;
    ASSERT_FALSE(secure.empty()) << listing;

    // The printer's defaults before anything is kept.
    std::string job = Job({});
    EXPECT_TRUE(HasLine(job, "@PJL SET MEDIASOURCE = AUTO")) << job.substr(0, 3000);
    EXPECT_TRUE(HasLine(job, "@PJL SET HOLD = OFF")) << job.substr(0, 3000);

    // The printing preferences, worked at the terminal: Tray 1 on the Setup
    // page, the smoothing on the image quality page, secure print with its
    // dialog's id and password, then OK.
    // (The image quality page is the fifth.)
    CommandResult ok = Run({"--sheet-terminal"}, "choose 120 " + tray1 + "\nchoose 172 " + secure +
                                                     "\nset 2931 4321\nset 1802 1234\nok\ntab 4\nchoose 614 " +
                                                     smoothing + "\nok\n");
    ASSERT_EQ(ok.status, 0) << ok.output;
    ASSERT_NE(ok.output.find("the sheet was closed with OK"), std::string::npos) << ok.output;

    // Every later job asks for them.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("job " + std::to_string(round + 1) + " after OK");
        job = Job({});
        EXPECT_TRUE(HasLine(job, "@PJL SET MEDIASOURCE = TRAY1")) << job.substr(0, 3000);
        EXPECT_TRUE(HasLine(job, "@PJL SET SMOOTHING = TYPE1")) << job.substr(0, 3000);
        EXPECT_TRUE(HasLine(job, "@PJL SET HOLD = ON")) << job.substr(0, 3000);
        EXPECT_TRUE(HasLine(job, "@PJL SET HOLDTYPE = PRIVATE")) << job.substr(0, 3000);
        EXPECT_NE(job.find("@PJL SET HOLDKEY = "), std::string::npos) << job.substr(0, 3000);
        EXPECT_EQ(job.find("Error ("), std::string::npos) << job.substr(0, 3000);
    }
    // The preferences show them too.
    const CommandResult shown = Run({"--list-settings"});
    EXPECT_EQ(ShownOf(shown.output, 120), tray1) << shown.output;

    // A job's own option is that job's: the next job has the kept tray again.
    job = Job({"--set", "120=" + autoTray, "--paper", "a4"});
    EXPECT_TRUE(HasLine(job, "@PJL SET MEDIASOURCE = AUTO")) << job.substr(0, 3000);
    EXPECT_TRUE(HasLine(job, "@PJL SET PAPER = A4")) << job.substr(0, 3000);
    EXPECT_TRUE(HasLine(job, "@PJL SET SMOOTHING = TYPE1")) << job.substr(0, 3000);
    job = Job({});
    EXPECT_TRUE(HasLine(job, "@PJL SET MEDIASOURCE = TRAY1")) << job.substr(0, 3000);
    EXPECT_FALSE(HasLine(job, "@PJL SET PAPER = A4")) << job.substr(0, 3000);

    // Cancel keeps nothing.
    CommandResult cancelled = Run({"--sheet-terminal"}, "choose 120 " + tray2 + "\ncancel\n");
    ASSERT_EQ(cancelled.status, 0) << cancelled.output;
    EXPECT_NE(cancelled.output.find("the sheet was cancelled"), std::string::npos) << cancelled.output;
    job = Job({});
    EXPECT_TRUE(HasLine(job, "@PJL SET MEDIASOURCE = TRAY1")) << job.substr(0, 3000);

    // Another person of the state root, and another printer, keep the
    // printer's defaults.
    job = Job({}, "someone-else");
    EXPECT_TRUE(HasLine(job, "@PJL SET MEDIASOURCE = AUTO")) << job.substr(0, 3000);
    EXPECT_TRUE(HasLine(job, "@PJL SET HOLD = OFF")) << job.substr(0, 3000);
    job = Job({"--nt4"});
    EXPECT_TRUE(HasLine(job, "@PJL SET MEDIASOURCE = AUTO")) << job.substr(0, 3000);
}

// A person at the terminal with RX_UI_PNG_DIR: a picture of each screen
// answered (the sheet, the library's recall details dialog opened from its
// menu), as Setup keeps them; a folder that is not there yet is made, and
// one that cannot be made (a file stands in its way) is named, the sheet
// worked all the same.
TEST_F(Preferences, TheTerminalSheetKeepsAPictureOfEachScreen) {
    rxtest::WriteFile(root_.path() + "/typed.txt", "click 170\n2585\ncancel\ncancel\n");
    auto work = [&](const std::string& dir) {
        return e2e::RunShell("RX_UI_PNG_DIR=" + e2e::ShellQuote(dir) + " " +
                             e2e::ShellQuote(std::string(RX_BIN_DIR) + "/rxprint") + " --sheet-terminal < " +
                             e2e::ShellQuote(root_.path() + "/typed.txt"));
    };
    const std::string dir = root_.path() + "/screens/of/today";
    const CommandResult r = work(dir);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("dialog 2540"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("RX_UI_PNG_DIR"), std::string::npos) << r.output;
    for (const char* name : {"001-dialog.png", "002-dialog.png"}) {
        SCOPED_TRACE(name);
        const std::string png = fs::exists(dir + "/" + name) ? rxtest::ReadFile(dir + "/" + name) : std::string();
        EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    }

    rxtest::WriteFile(root_.path() + "/blocked", "a file, not a folder");
    const CommandResult blocked = work(root_.path() + "/blocked/screens");
    // The pictures asked for were not kept: the run fails, saying why.
    EXPECT_EQ(blocked.status, 1) << blocked.output;
    EXPECT_NE(blocked.output.find("the pictures of the screens cannot be kept in " + root_.path() +
                                  "/blocked/screens (RX_UI_PNG_DIR)"),
              std::string::npos)
        << blocked.output;
    EXPECT_NE(blocked.output.find("the sheet was cancelled"), std::string::npos) << blocked.output;
}

// A tray kept in the printing preferences that the printer no longer has:
// the paper feed units installed, Tray 4 chosen in the preferences and kept
// with OK, then the units removed. The sheet shows Auto Select, and the job
// prints what the sheet shows, through the printer-interface library's
// DEVMODE and through the graphics library with an application's DEVMODE
// made while the tray was there, in the 2000/XP and the NT 4.0 builds.
TEST_F(Preferences, ATrayTheInstalledOptionsNoLongerHaveIsNotPrintedTo) {
    for (const bool nt4 : {false, true}) {
        SCOPED_TRACE(nt4 ? "NT 4.0" : "2000/XP");
        std::vector<std::string> printer;
        if (nt4) printer.push_back("--nt4");
        auto with = [&](std::vector<std::string> args) {
            args.insert(args.end(), printer.begin(), printer.end());
            return args;
        };
        const CommandResult units = Run(with({"--device", "802=2 Paper Feed Units", "--list-settings"}));
        ASSERT_EQ(units.status, 0) << units.output;
        const std::string tray4 = e2e::EntryOf(units.output, 120, 259), autoTray = e2e::EntryOf(units.output, 120, 7);
        ASSERT_FALSE(tray4.empty() || autoTray.empty()) << units.output;
        const CommandResult kept = Run(with({"--sheet-terminal"}), "choose 120 " + tray4 + "\nok\n");
        ASSERT_NE(kept.output.find("the sheet was closed with OK"), std::string::npos) << kept.output;
        EXPECT_TRUE(HasLine(Job(with({})), "@PJL SET MEDIASOURCE = TRAY4"));

        // The units go: the sheet offers no Tray 4 and shows Auto Select.
        const CommandResult removed = Run(with({"--device", "802=Not Installed", "--list-settings"}));
        ASSERT_EQ(removed.status, 0) << removed.output;
        EXPECT_EQ(e2e::EntryOf(removed.output, 120, 259), "") << removed.output;
        EXPECT_EQ(ShownOf(removed.output, 120), autoTray) << removed.output;
        std::string job = Job(with({}));
        EXPECT_TRUE(HasLine(job, "@PJL SET MEDIASOURCE = AUTO")) << job.substr(0, 3000);
        EXPECT_FALSE(HasLine(job, "@PJL SET MEDIASOURCE = TRAY4")) << job.substr(0, 3000);
    }
    // An application's DEVMODE that still names Tray 4, handed to the
    // graphics library: the job prints from Auto Select too.
    std::u16string name = u"RX PCL 5e Printer";
    const std::string file = root_.path() + "/jobs/stale.prn";
    const std::u16string output = rx::FromUtf8(file);
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr)) << GetLastError();
    DRVDEVMODE dm{};
    ASSERT_EQ(DocumentPropertiesW(nullptr, printer, name.data(), &dm.dm, nullptr, DM_OUT_BUFFER), IDOK);
    ClosePrinter(printer);
    dm.dm.dmDefaultSource = 259;
    dm.priv.env.sPaperSource = 259;
    HDC dc = CreateDCW(u"WINSPOOL", name.c_str(), nullptr, &dm.dm);
    ASSERT_NE(dc, nullptr) << GetLastError();
    DOCINFOW di{sizeof(DOCINFOW), u"stale tray", output.c_str(), nullptr, 0};
    EXPECT_GT(StartDocW(dc, &di), 0);
    EXPECT_GT(StartPage(dc), 0);
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    const std::string job = fs::exists(file) ? rxtest::ReadFile(file) : std::string();
    EXPECT_TRUE(HasLine(job, "@PJL SET MEDIASOURCE = AUTO")) << job.substr(0, 3000);
}

// Settings kept in one person's printing preferences that another person's
// change of the installed options no longer allows, fitted to the printer:
// bob keeps Tray 4 (or covers from Tray 4) while ada's paper feed units are
// installed; ada removes the units. bob's next job prints from Auto Select
// (covers from Tray 1), and the job says so, as bob's sheet does when it
// opens; ada, who kept nothing, is told nothing. The same after the registry
// that kept the units was found damaged and replaced by an empty one.
TEST_F(Preferences, AKeptTrayFittedToThePrinterIsNamedInTheJobAndTheSheet) {
    RX_NEED_INTERPRETER();
    struct Case {
        const char* what;
        std::string keeps;       // bob's commands in the sheet (%s: Tray 4)
        std::string pjlKept;     // the job's line while the units are there
        std::string pjlFitted;   // and after
        int item, fitted;        // the setting that names the change, and its value then
    };
    const Case cases[] = {
        {"the paper source", "choose 120 %s\nok\n", "@PJL SET MEDIASOURCE = TRAY4", "@PJL SET MEDIASOURCE = AUTO",
         120, 7},
        {"the covers", "tab 1\nclick 201\nchoose 212 %s\nok\n", "@PJL SET FRONTCOVERTRAY = TRAY4",
         "@PJL SET FRONTCOVERTRAY = TRAY1", 212, 1},
    };
    int roots = 0;
    for (const bool damaged : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (damaged ? ", the registry replaced" : ", ada's change"));
            // A state root of its own for each case.
            const std::string root = root_.path() + "/case" + std::to_string(++roots);
            auto as = [&](const char* person, std::vector<std::string> args, const std::string& typed = "") {
                std::string cmd = "RX_ROOT=" + ShellQuote(root) + " RX_USER_NAME=" + person + " " +
                                  ShellQuote(std::string(RX_BIN_DIR) + "/rxprint");
                for (const std::string& a : args) cmd += " " + ShellQuote(a);
                const std::string in = root_.path() + "/typed.txt";
                rxtest::WriteFile(in, typed);
                return e2e::RunShell(cmd + " < " + ShellQuote(in));
            };
            const CommandResult units = as("ada", {"--device", "802=2 Paper Feed Units", "--list-settings"});
            ASSERT_EQ(units.status, 0) << units.output;
            const std::string tray4 = e2e::EntryOf(units.output, c.item, 259);
            const std::string fitted = e2e::EntryOf(units.output, c.item, static_cast<SHORT>(c.fitted));
            ASSERT_FALSE(tray4.empty() || fitted.empty()) << units.output;
            std::string keeps = c.keeps;
            keeps.replace(keeps.find("%s"), 2, tray4);
            const CommandResult kept = as("bob", {"--sheet-terminal"}, keeps);
            ASSERT_NE(kept.output.find("the sheet was closed with OK"), std::string::npos) << kept.output;
            const std::string before = root_.path() + "/jobs/before" + std::to_string(roots) + ".prn";
            ASSERT_EQ(as("bob", {"--output", before}).status, 0);
            EXPECT_TRUE(HasLine(rxtest::ReadFile(before), c.pjlKept));
            if (damaged) {
                const std::string registry = root + "/registry.db";
                std::string bytes = rxtest::ReadFile(registry);
                ASSERT_GT(bytes.size(), 4096u);
                for (size_t i = 0; i < bytes.size(); i += 3) bytes[i] = static_cast<char>(i * 7 + 1);
                rxtest::WriteFile(registry, bytes);
            } else {
                ASSERT_EQ(as("ada", {"--device", "802=Not Installed", "--list-settings"}).status, 0);
            }
            // Each of bob's jobs prints what the printer has, and says what
            // changed, once: as the sheet names it.
            const std::string told = " => " + fitted;
            for (int time = 1; time <= 2; ++time) {
                SCOPED_TRACE("bob's job " + std::to_string(time));
                const std::string file = root_.path() + "/jobs/bob" + std::to_string(roots) + "-" +
                                         std::to_string(time) + ".prn";
                const CommandResult r = as("bob", {"--output", file});
                ASSERT_EQ(r.status, 0) << r.output;
                const std::string job = fs::exists(file) ? rxtest::ReadFile(file) : std::string();
                EXPECT_TRUE(HasLine(job, c.pjlFitted)) << job.substr(0, 3000);
                EXPECT_FALSE(HasLine(job, c.pjlKept)) << job.substr(0, 3000);
                const size_t says = r.output.find("rxprint: the driver says: ");
                ASSERT_NE(says, std::string::npos) << r.output;
                const std::string line = r.output.substr(says, r.output.find('\n', says) - says);
                EXPECT_NE(line.find("changed to match the printer"), std::string::npos) << line;
                EXPECT_NE(line.find(told), std::string::npos) << line;
                EXPECT_EQ(line.find(told), line.rfind(told)) << line;
                const rxtest::PrintedJob read = rxtest::PrintJob(file);
                EXPECT_TRUE(read.accepted) << read.report;
                EXPECT_FALSE(read.pages.empty()) << read.report;
            }
            // bob's sheet names it as it opens; cancelled, it keeps nothing.
            const CommandResult sheet = as("bob", {"--sheet-terminal"}, "ok\ncancel\n");
            EXPECT_NE(sheet.output.find("changed to match the printer"), std::string::npos) << sheet.output;
            EXPECT_NE(sheet.output.find(" => " + fitted), std::string::npos) << sheet.output;
            EXPECT_NE(sheet.output.find("the sheet was cancelled"), std::string::npos) << sheet.output;
            // ada kept nothing: her job is told nothing of it.
            const std::string file = root_.path() + "/jobs/ada" + std::to_string(roots) + ".prn";
            const CommandResult theirs = as("ada", {"--output", file});
            ASSERT_EQ(theirs.status, 0) << theirs.output;
            EXPECT_EQ(theirs.output.find("changed to match the printer"), std::string::npos) << theirs.output;
        }
}

// A setting file that holds Secure Print (edited by hand: a save keeps
// Normal Print) recalled in bob's printing preferences, where no secure
// print ID was ever given: the recall says that the output method is Normal
// Print, and the jobs are not held with an empty ID. Choosing Secure Print on
// the Setup page then, as the message says, asks for the ID and password,
// and the jobs are held with them; recalled again, the file's secure print
// keeps them, without a word.
TEST_F(Preferences, ARecalledSecurePrintWithoutItsIdPrintsNormallyAndSaysSo) {
    const CommandResult saved = Run({"--sheet-terminal"}, "click 170\n2582\nset 2505 Held\nok\n\ncancel\n", "bob");
    ASSERT_EQ(saved.status, 0) << saved.output;
    const std::string file = root_.path() + "/users/bob/My Documents/Held.qsf";
    ASSERT_TRUE(fs::exists(file)) << saved.output;
    std::string bytes = rxtest::ReadFile(file);
    const size_t at = bytes.find("\nlpOutputMethod=1\r\n");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 19, "\nlpOutputMethod=2\r\n");
    rxtest::WriteFile(file, bytes);
    // The entry's command in the library menu.
    const CommandResult menu = Run({"--sheet-terminal"}, "click 170\n\ncancel\n", "bob");
    const size_t held = menu.output.find(": Held\n");
    ASSERT_NE(held, std::string::npos) << menu.output;
    const std::string command = menu.output.substr(menu.output.rfind(' ', held) + 1, held - menu.output.rfind(' ', held) - 1);
    const std::string recall = "click 170\n" + command + "\n";

    const CommandResult recalled = Run({"--sheet-terminal"}, recall + "ok\nok\n", "bob");
    EXPECT_NE(recalled.output.find("which needs a secure print ID, and none is given: the output method is set to "
                                   "\"Normal Print\""),
              std::string::npos)
        << recalled.output;
    ASSERT_NE(recalled.output.find("the printing preferences are kept"), std::string::npos) << recalled.output;
    std::string job = Job({}, "bob");
    EXPECT_TRUE(HasLine(job, "@PJL SET HOLD = OFF")) << job.substr(0, 3000);
    EXPECT_FALSE(HasLine(job, "@PJL SET HOLDTYPE = PRIVATE")) << job.substr(0, 3000);

    // The way the message names: Secure Print chosen, its ID and password given.
    const CommandResult chosen =
        Run({"--sheet-terminal"}, "choose 172 Secure Print\nset 2931 4711\nset 1802 secret\nok\nok\n", "bob");
    ASSERT_NE(chosen.output.find("the printing preferences are kept"), std::string::npos) << chosen.output;
    job = Job({}, "bob");
    EXPECT_TRUE(HasLine(job, "@PJL SET HOLD = ON")) << job.substr(0, 3000);
    EXPECT_TRUE(HasLine(job, "@PJL SET HOLDTYPE = PRIVATE")) << job.substr(0, 3000);

    const CommandResult again = Run({"--sheet-terminal"}, recall + "ok\n", "bob");
    EXPECT_EQ(again.output.find("needs a secure print ID"), std::string::npos) << again.output;
    ASSERT_NE(again.output.find("the printing preferences are kept"), std::string::npos) << again.output;
    job = Job({}, "bob");
    EXPECT_TRUE(HasLine(job, "@PJL SET HOLD = ON")) << job.substr(0, 3000);
    EXPECT_TRUE(HasLine(job, "@PJL SET HOLDTYPE = PRIVATE")) << job.substr(0, 3000);
}

// Printing preferences that hold Secure Print without its ID, or box
// storage without its box number (kept by an earlier version of the
// driver, or by a program's own DEVMODE: the sheet's dialogs refuse both):
// the job is refused with what is missing, and nothing reaches the output
// (no job held at the printer that nobody can release). The way back the
// message names, Secure Print chosen again in the printing preferences with
// its ID and password, prints the held job with them.
TEST_F(Preferences, KeptHeldJobWithoutItsIdOrBoxNumberIsRefused) {
    struct Case {
        const char* name;
        const char* choose;  // what the sheet is given before the field is emptied
        bool secure;
        const char* told;
    };
    const Case cases[] = {
        {"secure print", "choose 172 Secure Print\nset 2931 4711\nset 1802 secret\nok\nok\n", true,
         "its settings hold no secure print ID"},
        {"box storage", "choose 172 Store in Box\nset 2941 minutes\nset 2003 42\nok\nok\n", false,
         "its settings hold no box number"},
    };
    // Box storage is offered with the printer's hard disk.
    const CommandResult disk = Run({"--device", "838=Installed", "--list-settings"});
    ASSERT_EQ(disk.status, 0) << disk.output;
    std::u16string name = u"RX PCL 5e Printer";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandResult kept = Run({"--sheet-terminal"}, c.choose);
        ASSERT_NE(kept.output.find("the printing preferences are kept"), std::string::npos) << kept.output;
        // The person's kept DEVMODE with the ID (box number) emptied.
        HANDLE printer = nullptr;
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr)) << GetLastError();
        DWORD need = 0;
        GetPrinterW(printer, 9, nullptr, 0, &need);
        std::vector<BYTE> info(need);
        ASSERT_TRUE(GetPrinterW(printer, 9, info.data(), need, &need)) << GetLastError();
        auto* pi = reinterpret_cast<PRINTER_INFO_9W*>(info.data());
        ASSERT_NE(pi->pDevMode, nullptr);
        auto* dm = reinterpret_cast<DRVDEVMODE*>(pi->pDevMode);
        ASSERT_EQ(dm->priv.env.lpOutputMethod, c.secure ? 2 : 3);
        // (The DEVMODE's texts lie at odd offsets: read byte-wise.)
        auto text = [](const void* p, size_t bytes) {
            std::u16string t(bytes / 2, u'\0');
            std::memcpy(t.data(), p, bytes);
            return t.substr(0, t.find(u'\0'));
        };
        if (c.secure) {
            ASSERT_EQ(text(dm->priv.env.szParam293, sizeof dm->priv.env.szParam293), u"4711");
            std::memset(dm->priv.env.szParam293, 0, sizeof dm->priv.env.szParam293);
        } else {
            ASSERT_EQ(text(dm->priv.env.szParam222, sizeof dm->priv.env.szParam222), u"42");
            std::memset(dm->priv.env.szParam222, 0, sizeof dm->priv.env.szParam222);
        }
        ASSERT_TRUE(SetPrinterW(printer, 9, info.data(), 0)) << GetLastError();
        ClosePrinter(printer);

        const std::string file = root_.path() + "/jobs/refused.prn";
        rxtest::WriteFile(file, "earlier job");
        const CommandResult refused = Run({"--output", file});
        EXPECT_EQ(refused.status, 1) << refused.output;
        EXPECT_NE(refused.output.find(c.told), std::string::npos) << refused.output;
        EXPECT_NE(refused.output.find("Nothing was printed"), std::string::npos) << refused.output;
        EXPECT_NE(refused.output.find("the driver cancelled the job, nothing was printed"), std::string::npos)
            << refused.output;
        EXPECT_TRUE(rxtest::ReadFile(file) == "earlier job") << "the output file was replaced";
    }
    // The way back: Secure Print chosen again, with its ID and password.
    const CommandResult chosen =
        Run({"--sheet-terminal"}, "choose 172 Secure Print\nset 2931 4711\nset 1802 secret\nok\nok\n");
    ASSERT_NE(chosen.output.find("the printing preferences are kept"), std::string::npos) << chosen.output;
    const std::string job = Job({});
    EXPECT_TRUE(HasLine(job, "@PJL SET HOLD = ON")) << job.substr(0, 3000);
    EXPECT_TRUE(HasLine(job, "@PJL SET HOLDTYPE = PRIVATE")) << job.substr(0, 3000);
    EXPECT_TRUE(HasLine(job, "@PJL SET ZTJOBID = \"4711\"")) << job.substr(0, 3000);
}

// The print command's printer, set up with the finisher installed, and the
// document sheet of an application that passes a DEVMODE of the public part
// only (an older application's, or one of another driver): staple and a
// watermark ("CONFIDENTIAL") chosen, OK. The DEVMODE given back is the driver's whole one
// with both, and the job printed with it staples and carries the watermark.
TEST_F(Preferences, APublicOnlyDevmodeGetsTheWholeDevmodeOfTheSheetBack) {
    const std::string port = root_.path() + "/jobs/public.prn";
    const CommandResult setUp = Run({"--device", "804=Installed", "--list-settings", "--output", port});
    ASSERT_EQ(setUp.status, 0) << setUp.output;
    std::u16string name = u"RX PCL 5e Printer";
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr)) << GetLastError();
    const LONG size = DocumentPropertiesW(nullptr, printer, name.data(), nullptr, nullptr, 0);
    ASSERT_EQ(size, static_cast<LONG>(sizeof(DRVDEVMODE)));
    DEVMODEW in{};
    in.dmSpecVersion = 0x0401;
    in.dmSize = sizeof(DEVMODEW);
    in.dmDriverExtra = 0;
    in.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
    in.dmPaperSize = DMPAPER_LETTER;
    in.dmOrientation = DMORIENT_PORTRAIT;
    DRVDEVMODE out{};
    bool acted = false;
    {
        rx::ui::ScopedResponder scope([&](const rx::ui::Request& q) {
            rx::ui::Response r;
            if (q.kind == rx::ui::RequestKind::MessageBox) {
                const UINT type = q.style & MB_TYPEMASK;
                r.answer = type == MB_YESNO || type == MB_YESNOCANCEL ? IDYES : IDOK;
                return r;
            }
            if (q.kind == rx::ui::RequestKind::Dialog && q.propertySheet && !acted) {
                acted = true;
                for (int control : {130, 501}) {
                    HWND box = rx::ui::SheetControl(q.window, control);
                    EXPECT_NE(box, nullptr) << control;
                    if (box && SendMessageW(box, BM_GETCHECK, 0, 0) != BST_CHECKED) rx::ui::Click(box);
                    rx::ui::PumpMessages();
                    EXPECT_TRUE(box && SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED) << control;
                }
                // The watermark's text: the list's first entry with a text.
                HWND text = rx::ui::SheetControl(q.window, 502);
                EXPECT_TRUE(text && rx::ui::SelectComboItem(text, 1));
                rx::ui::PumpMessages();
                r.answer = rx::ui::ClickDlgItem(q.window, IDOK) ? 1 : 0;
                return r;
            }
            return rx::ui::DefaultResponse(q);
        });
        EXPECT_EQ(DocumentPropertiesW(nullptr, printer, name.data(), &out.dm, &in,
                                      DM_PROMPT | DM_IN_BUFFER | DM_OUT_BUFFER),
                  IDOK);
    }
    ClosePrinter(printer);
    ASSERT_TRUE(acted);
    EXPECT_EQ(out.dm.dmSize, sizeof(DEVMODEW));
    EXPECT_EQ(out.dm.dmDriverExtra, sizeof(DRVDEVMODE) - sizeof(DEVMODEW));
    ASSERT_TRUE(bIsValidDevmode(&out));
    EXPECT_EQ(out.priv.env.Staple_Check, 1);
    EXPECT_EQ(out.priv.Watermark_Use, 1);

    // The job with it, and the same job without the watermark.
    auto print = [&](const DRVDEVMODE& dm, const std::string& copy) {
        HDC dc = CreateDCW(u"WINSPOOL", name.c_str(), nullptr, &dm.dm);
        EXPECT_NE(dc, nullptr) << GetLastError();
        if (!dc) return std::string();
        DOCINFOW di{sizeof(DOCINFOW), u"public", nullptr, nullptr, 0};
        EXPECT_GT(StartDocW(dc, &di), 0);
        EXPECT_GT(StartPage(dc), 0);
        RECT box{100, 100, 400, 400};
        FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        EXPECT_GT(EndPage(dc), 0);
        EXPECT_GT(EndDoc(dc), 0);
        DeleteDC(dc);
        const std::string job = fs::exists(port) ? rxtest::ReadFile(port) : std::string();
        rxtest::WriteFile(copy, job);
        return job;
    };
    const std::string job = print(out, root_.path() + "/jobs/watermark.prn");
    EXPECT_TRUE(HasLine(job, "@PJL SET FINISH = LEFT1POINT")) << job.substr(0, 3000);
    DRVDEVMODE plain = out;
    plain.priv.Watermark_Use = 0;
    const std::string without = print(plain, root_.path() + "/jobs/plain.prn");
    if (!e2e::InterpreterThere()) return;
    const rxtest::PrintedJob marked = rxtest::PrintJob(root_.path() + "/jobs/watermark.prn");
    const rxtest::PrintedJob bare = rxtest::PrintJob(root_.path() + "/jobs/plain.prn");
    ASSERT_TRUE(marked.accepted && bare.accepted) << marked.report << bare.report;
    ASSERT_EQ(marked.pages.size(), 1u);
    ASSERT_EQ(bare.pages.size(), 1u);
    // The watermark's letters across the middle of the page.
    const rxtest::GrayPage& p = marked.pages[0];
    const rxtest::GrayPage& q = bare.pages[0];
    const long inkWith = p.Ink(0, p.height / 4, p.width, p.height * 3 / 4, 250);
    const long inkWithout = q.Ink(0, q.height / 4, q.width, q.height * 3 / 4, 250);
    EXPECT_GT(inkWith, inkWithout + 10000) << "the watermark prints";
}

}  // namespace
