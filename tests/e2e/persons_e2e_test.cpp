// Every person of one state root keeps their own. Ada, Bob, Cyr and Дарья
// each make a form (a job with --set 402=on --set "410=C:\Forms\<name>.ztf"),
// add a watermark of their own to their list, an insert sheet from a tray
// of their own before page 2 to Page List 1, a setting-library entry ("Mine
// of <name>", its file in their own My Documents) and printing preferences
// (copies), as a person does: the print command's document sheet worked at
// the terminal. Each person's sheet (--list-settings), library menu and job
// show their own and nobody else's, read as the printer reads the job (its
// PJL header; its first page, with the person's watermark, by the
// independent interpreter). So on the print command's own printer, its
// NT 4.0 printer, and a printer rxinstall installed, also after rxinstall's
// update from a locally served signed Driver.ini, after Setup's update
// finished by the next logon, and after the keep-settings round trip, each
// run by yet another person. A state root made when one HKEY_CURRENT_USER
// was everybody's opens with its lists as the login's person's, and says so
// once.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "commandrun.h"
#include "fileserver.h"
#include "printcheck.h"
#include "printedpages.h"
#include "rx/paths.h"
#include "rx/persons.h"
#include "rx/sqlitedb.h"
#include "rx/userenv.h"
#include "rx/winreg.h"
#include "rx/wstr.h"
#include "rxtest.h"

namespace fs = std::filesystem;

namespace {

using e2e::CommandResult;
using e2e::ShellQuote;

struct Person {
    const char* name;     // RX_USER_NAME
    const char* mark;     // the text of the person's own watermark
    const char* tray;     // the insert sheet's tray in the per-page dialog (2407)
    const char* trayPjl;  // as the job's PERPAGESET1 names it
    int copies;
};

const Person kPeople[] = {
    {"ada", "ADA MARK", "Tray 1", "TRAY1", 2},
    {"bob", "BOB MARK", "Tray 2", "TRAY2", 3},
    {"cyr", "CYR MARK", "Bypass Tray", "MANUALFEED", 4},
    {"\xd0\x94\xd0\xb0\xd1\x80\xd1\x8c\xd1\x8f", "DARYA MARK", "Same as Document", "AUTO", 5},  // Дарья
};

std::string Mark(const Person& p) { return p.mark; }
std::string Entry(const Person& p) { return std::string("Mine of ") + p.name; }
std::string Form(const Person& p) { return std::string(p.name) + ".ztf"; }

// A printer as the commands reach it: the print command's own (--output
// gives the job file), its NT 4.0 printer, or a printer installed on LPT1:
// (its jobs in the file spooler.ini names).
struct Door {
    const char* what;
    std::vector<std::string> args;
    bool port = false;
};

const char kInstalled[] = "VARSEL TORDANE RXA";

// The entries of a list of --list-settings ("  412 ... = shown  [a, b]"),
// each without its " (value)".
std::vector<std::string> EntriesOf(const std::string& listing, int id) {
    const std::string head = "\n  " + std::to_string(id) + " ";
    const size_t at = listing.find(head);
    if (at == std::string::npos) return {"(no line " + std::to_string(id) + ")"};
    const size_t end = listing.find('\n', at + 1);
    const std::string line = listing.substr(at + 1, end - at - 1);
    const size_t open = line.find("  ["), close = line.rfind(']');
    if (open == std::string::npos || close == std::string::npos || close < open) return {"(no list: " + line + ")"};
    const std::string all = line.substr(open + 3, close - open - 3);
    std::vector<std::string> out;
    for (size_t start = 0; start <= all.size();) {
        size_t comma = all.find(", ", start);
        if (comma == std::string::npos) comma = all.size();
        std::string e = all.substr(start, comma - start);
        if (e.size() > 4 && e.back() == ')') {
            const size_t paren = e.rfind(" (");
            if (paren != std::string::npos) e.resize(paren);
        }
        out.push_back(e);
        start = comma + 2;
    }
    return out;
}

std::string ShownOf(const std::string& listing, int id) {
    const std::string head = "\n  " + std::to_string(id) + " ";
    const size_t at = listing.find(head);
    if (at == std::string::npos) return {};
    const size_t eq = listing.find(" = ", at), open = listing.find("  [", at);
    if (eq == std::string::npos || open == std::string::npos || open < eq) return {};
    return listing.substr(eq + 3, open - eq - 3);
}

// The setting-library entries of the menu (items 2600 to 2649) as the
// terminal shows them ("2626: Mine of ada").
std::set<std::string> MenuEntries(const std::string& out) {
    std::set<std::string> items;
    for (size_t at = out.find("\n  26"); at != std::string::npos; at = out.find("\n  26", at + 1)) {
        const size_t end = out.find('\n', at + 1);
        const std::string line = out.substr(at + 3, end - at - 3);
        if (line.size() > 6 && line[4] == ':') items.insert(line);
    }
    return items;
}

bool HasLine(const std::string& job, const std::string& line) {
    return job.find(line + "\r\n") != std::string::npos || job.find(line + "\n") != std::string::npos;
}

// The watermark letters of a text (DejaVu Sans, 72 points, centred) on a
// page of the printable area's size: 0 where they ink.
rxtest::GrayPage Letters(const std::string& text, const e2e::PageGeometry& g) {
    return e2e::WatermarkText(rx::FromUtf8(text).c_str(), u"DejaVu Sans", 72, 600, SIZE{g.width, g.height});
}

// The person's watermark on the printed page and nobody else's: where the
// sample page leaves the paper white, the letters of `own` print at the
// watermark's density with no other ink around them, and the letters of
// each of `others`, where they are away from those of `own`, do not print.
void ExpectWatermark(const rxtest::GrayPage& printed, const e2e::PageGeometry& g, const std::string& own,
                     const std::vector<std::string>& others) {
    const rxtest::GrayPage mine = Letters(own, g);
    const rxtest::GrayPage& drawn = e2e::EngineSamplePage(0, SIZE{g.width, g.height});
    auto at = [&](int x, int y) {
        return printed.Mean(x + g.offsetX - 2, y + g.offsetY - 2, x + g.offsetX + 3, y + g.offsetY + 3);
    };
    // Within 6 dots of a letter's edge the screen and the outline fray it.
    auto edge = [](const rxtest::GrayPage& l, int x, int y) {
        const bool letter = l.At(x, y) == 0;
        for (int d = -6; d <= 6; d += 3)
            if ((l.At(x + d, y) == 0) != letter || (l.At(x, y + d) == 0) != letter) return true;
        return false;
    };
    const rxtest::GrayPage::Box box = mine.InkBox();
    ASSERT_FALSE(box.Empty()) << own;
    double inside = 0, around = 0;
    long nInside = 0, nAround = 0;
    for (int y = box.top - 24; y < box.bottom + 24; y += 2)
        for (int x = box.left - 24; x < box.right + 24; x += 2) {
            if (drawn.Mean(x - 3, y - 3, x + 4, y + 4) < 254 || edge(mine, x, y)) continue;
            const bool letter = mine.At(x, y) == 0;
            (letter ? inside : around) += at(x, y);
            ++(letter ? nInside : nAround);
        }
    ASSERT_GT(nInside, 200) << own;
    ASSERT_GT(nAround, 1000) << own;
    EXPECT_NEAR(inside / nInside, e2e::kWatermarkGray, 24) << "the letters of " << own << " print";
    EXPECT_GT(around / nAround, 245) << "no other ink around " << own;
    for (const std::string& other : others) {
        const rxtest::GrayPage theirs = Letters(other, g);
        const rxtest::GrayPage::Box b = theirs.InkBox();
        double sum = 0;
        long n = 0;
        for (int y = b.top; y < b.bottom; y += 2)
            for (int x = b.left; x < b.right; x += 2) {
                if (theirs.At(x, y) != 0 || edge(theirs, x, y) || mine.Mean(x - 8, y - 8, x + 9, y + 9) < 255 ||
                    drawn.Mean(x - 3, y - 3, x + 4, y + 4) < 254)
                    continue;
                sum += at(x, y);
                ++n;
            }
        ASSERT_GT(n, 100) << other << " lies on " << own << " nearly whole: pick marks that differ more";
        EXPECT_GT(sum / n, 250) << "the watermark " << other << " prints on " << own << "'s page";
    }
}

class Persons : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_.path() + "/drive_c/Forms");
        fs::create_directories(root_.path() + "/jobs");
        rxtest::WriteFile(root_.path() + "/spooler.ini", "[Devices]\r\nLPT1:=" + Lpt() + "\r\n");
    }
    std::string Lpt() const { return root_.path() + "/lpt1.prn"; }

    // A command of the build as `who` (null: the login's person), with the
    // lines a person types.
    CommandResult Run(const char* who, const std::string& program, const std::vector<std::string>& args,
                      const std::string& typed = "") {
        std::string cmd = who ? "RX_USER_NAME=" + ShellQuote(who) + " " : std::string("env -u RX_USER_NAME ");
        cmd += ShellQuote(std::string(RX_BIN_DIR) + "/" + program);
        for (const std::string& a : args) cmd += " " + ShellQuote(a);
        const std::string in = root_.path() + "/typed.txt";
        rxtest::WriteFile(in, typed);
        return e2e::RunShell(cmd + " < " + ShellQuote(in));
    }
    CommandResult Print(const char* who, const Door& door, std::vector<std::string> args, const std::string& typed = "") {
        args.insert(args.begin(), door.args.begin(), door.args.end());
        return Run(who, "rxprint", args, typed);
    }

    // What the person makes their own on the door's printer.
    void Make(const Person& p, const Door& door) {
        SCOPED_TRACE(std::string(p.name) + " makes their own on " + door.what);
        std::vector<std::string> form = {"--set", "402=on", "--set", "410=C:\\Forms\\" + Form(p)};
        if (!door.port) form.insert(form.end(), {"--output", root_.path() + "/jobs/form.prn"});
        const CommandResult made = Print(p.name, door, form);
        ASSERT_EQ(made.status, 0) << made.output;
        ASSERT_NE(made.output.find("made the form file C:\\Forms\\" + Form(p)), std::string::npos)
            << made.output;
        // The watermark page: a new watermark of the person's, chosen; the
        // per-page page: an insert sheet before page 2 from the person's
        // tray; the Setup page: the copies, and the settings saved in the
        // library; then OK.
        const std::string typed = "tab 3\nclick 501\nclick 503\nclick 1104\nset 1106 " + Mark(p) +
                                  "\nchoose 1108 DejaVu Sans\nok\n"
                                  "tab 1\nclick 215\nclick 250\nset 2403 2\nchoose 2407 " + p.tray + "\nok\n"
                                  "tab 0\nset 103 " + std::to_string(p.copies) + "\n"
                                  "click 170\n2582\nset 2505 " + Entry(p) + "\nok\nok\n";
        const CommandResult kept = Print(p.name, door, {"--sheet-terminal"}, typed);
        ASSERT_EQ(kept.status, 0) << kept.output;
        ASSERT_NE(kept.output.find("the printing preferences are kept"), std::string::npos) << kept.output;
    }

    // The person's sheet, library menu and job show their own only; the job
    // is read by the interpreter when `read`.
    void ExpectOwn(const Person& p, const Door& door, const std::string& when, bool read = true) {
        SCOPED_TRACE(std::string(p.name) + " on " + door.what + ", " + when);
        const CommandResult listed = Print(p.name, door, {"--list-settings"});
        ASSERT_EQ(listed.status, 0) << listed.output;
        EXPECT_EQ(EntriesOf(listed.output, 412), std::vector<std::string>{Form(p)}) << "the forms list";
        const std::vector<std::string> marks = EntriesOf(listed.output, 502);
        EXPECT_EQ(marks.size(), 13u) << "the 12 watermarks every person starts with, and the person's";
        for (const Person& other : kPeople) {
            const bool there = std::find(marks.begin(), marks.end(), Mark(other)) != marks.end();
            EXPECT_EQ(there, &other == &p) << Mark(other);
        }
        EXPECT_EQ(ShownOf(listed.output, 502), Mark(p));
        EXPECT_EQ(EntriesOf(listed.output, 249), (std::vector<std::string>{"Document settings", "2"}));
        EXPECT_EQ(ShownOf(listed.output, 103), std::to_string(p.copies));

        const CommandResult menu = Print(p.name, door, {"--sheet-terminal"}, "click 170\n\ncancel\n");
        ASSERT_EQ(menu.status, 0) << menu.output;
        std::set<std::string> own;
        for (const std::string& item : MenuEntries(menu.output))
            if (item.find(": Mine of ") != std::string::npos) own.insert(item);
        EXPECT_EQ(own, std::set<std::string>{"2626: " + Entry(p)}) << menu.output;

        std::vector<std::string> args;
        const std::string file = door.port ? Lpt() : root_.path() + "/jobs/job.prn";
        std::error_code ec;
        fs::remove(file, ec);
        if (!door.port) args = {"--output", file};
        const CommandResult printed = Print(p.name, door, args);
        ASSERT_EQ(printed.status, 0) << printed.output;
        EXPECT_NE(printed.output.find("(1 per sheet: 3 sides, 1 of them an inserted sheet), " +
                                      std::to_string(p.copies) + " copies"),
                  std::string::npos)
            << printed.output;
        const std::string job = fs::exists(file) ? rxtest::ReadFile(file) : std::string();
        EXPECT_TRUE(HasLine(job, "@PJL SET QTY = " + std::to_string(p.copies))) << job.substr(0, 3000);
        EXPECT_TRUE(HasLine(job, std::string("@PJL SET PERPAGESET1 = \"BLANK,LEFT,OFF,") + p.trayPjl +
                                     ",PAPER,NORMAL,NONE,OFF,NONE,OFF,OFF,CONT,2\""))
            << job.substr(0, 3000);
        EXPECT_EQ(job.find("@PJL SET PERPAGESET2"), std::string::npos);
        if (!read) return;
        e2e::PageGeometry g;
        ASSERT_TRUE(e2e::ReadGeometry(printed.output, g)) << printed.output;
        const rxtest::PrintedJob pages = rxtest::PrintJob(file);
        ASSERT_TRUE(pages.accepted) << pages.report;
        ASSERT_EQ(pages.pages.size(), 2u) << pages.report;
        std::vector<std::string> others;
        for (const Person& o : kPeople)
            if (&o != &p) others.push_back(Mark(o));
        ExpectWatermark(pages.pages[0], g, Mark(p), others);
    }

    void MakeAll(const Door& door) {
        for (const Person& p : kPeople) ASSERT_NO_FATAL_FAILURE(Make(p, door));
    }
    void ExpectAll(const Door& door, const std::string& when, bool read = true) {
        for (const Person& p : kPeople) ExpectOwn(p, door, when, read);
    }

    // Each person's profile folder holds their library entry's file, and no
    // other's.
    void ExpectEntriesInOwnFolders() {
        for (const Person& p : kPeople) {
            SCOPED_TRACE(p.name);
            const std::string docs = root_.path() + "/users/" + p.name + "/My Documents/";
            for (const Person& other : kPeople)
                EXPECT_EQ(fs::exists(docs + Entry(other) + ".qsf"), &other == &p) << docs << Entry(other);
        }
    }

    // rxinstall installs the media's printer on LPT1:, as somebody else.
    void Install(const std::string& media) {
        rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n");
        const CommandResult installed = Run("eve", "rxinstall", {"install", "--media", media, "--printer", "LPT1:"});
        ASSERT_EQ(installed.status, 0) << installed.output;
        ASSERT_NE(installed.output.find(std::string("printer\t") + kInstalled + "\n"), std::string::npos)
            << installed.output;
    }
    // The newer driver's signed Driver.ini, served on loopback; its base URL.
    void ServeUpdate(const std::string& media, std::string& base) {
        const std::string served = root_.path() + "/served";
        fs::create_directories(served);
        server_ = std::make_unique<rxinstalltest::FileServer>(served);
        ASSERT_GT(server_->port(), 0);
        base = "http://127.0.0.1:" + std::to_string(server_->port());
        const CommandResult made =
            e2e::RunShell("python3 " RX_UPDATEFIXTURE_PY " " + ShellQuote(media) + " " + ShellQuote(served) + " " +
                          base + " " RX_UPDATE_KEY_DIR "/UpdateKey.key");
        ASSERT_EQ(made.status, 0) << made.output;
    }

    rxtest::TempRoot root_;
    std::unique_ptr<rxinstalltest::FileServer> server_;
};

const Door kOwn{"the print command's own printer", {}};
const Door kNt4{"the NT 4.0 printer", {"--nt4"}};
const Door kPort{"the printer rxinstall installed", {"--printer", kInstalled}, true};

}  // namespace

TEST_F(Persons, EachKeepsTheirOwnOnTheCommandsOwnPrinter) {
    RX_NEED_INTERPRETER();
    ASSERT_NO_FATAL_FAILURE(MakeAll(kOwn));
    ExpectAll(kOwn, "as made");
    ExpectEntriesInOwnFolders();
    // A newcomer starts with the default lists and nothing of the others'.
    const CommandResult listed = Print("eve", kOwn, {"--list-settings"});
    ASSERT_EQ(listed.status, 0) << listed.output;
    EXPECT_EQ(EntriesOf(listed.output, 502).size(), 12u) << listed.output;
    EXPECT_EQ(EntriesOf(listed.output, 412), std::vector<std::string>{"no rows"});
    const CommandResult menu = Print("eve", kOwn, {"--sheet-terminal"}, "click 170\n\ncancel\n");
    for (const std::string& item : MenuEntries(menu.output)) EXPECT_EQ(item.find("Mine of"), std::string::npos) << item;
}

TEST_F(Persons, EachKeepsTheirOwnOnTheNt4Printer) {
    RX_NEED_INTERPRETER();
    ASSERT_NO_FATAL_FAILURE(MakeAll(kNt4));
    ExpectAll(kNt4, "as made");
    ExpectEntriesInOwnFolders();
}

// rxinstall's update of the printer it installed on LPT1: (from a locally
// served signed Driver.ini), run by somebody else: every person's lists,
// library entries and preferences come back.
TEST_F(Persons, EachKeepsTheirOwnThroughRxinstallsUpdate) {
    RX_NEED_INTERPRETER();
    ASSERT_NO_FATAL_FAILURE(Install(RX_MEDIA_ROOT));
    ASSERT_NO_FATAL_FAILURE(MakeAll(kPort));
    std::string base;
    ASSERT_NO_FATAL_FAILURE(ServeUpdate(RX_MEDIA_ROOT, base));
    const CommandResult updated =
        Run("eve", "rxinstall", {"update", "--media", RX_MEDIA_ROOT, "--url", base + "/good.ini"});
    ASSERT_EQ(updated.status, 0) << updated.output;
    ASSERT_NE(updated.output.find(std::string("printer\t") + kInstalled + "\tLPT1:\n"), std::string::npos)
        << updated.output;
    EXPECT_NE(rxtest::ReadFile(root_.path() + "/drivers/w32x86/3/RXPCL.UNF").find("DriverVer=08/01/2007,2.58.0.1"),
              std::string::npos);
    ExpectAll(kPort, "after rxinstall's update");
    ExpectEntriesInOwnFolders();
}

// An uninstall keeping the settings and an install bringing them back, each
// run by yet another person.
TEST_F(Persons, EachKeepsTheirOwnThroughTheKeepSettingsRoundTrip) {
    RX_NEED_INTERPRETER();
    ASSERT_NO_FATAL_FAILURE(Install(RX_MEDIA_ROOT));
    ASSERT_NO_FATAL_FAILURE(MakeAll(kPort));
    const std::string keep = root_.path() + "/drive_c/kept";
    const CommandResult removed =
        Run("fay", "rxinstall", {"uninstall", "--media", RX_MEDIA_ROOT, "--keep-settings", keep});
    ASSERT_EQ(removed.status, 0) << removed.output;
    const CommandResult listed = Run("fay", "rxinstall", {"list"});
    EXPECT_EQ(listed.output.find(std::string("printer\t") + kInstalled), std::string::npos) << listed.output;
    const CommandResult back =
        Run("gus", "rxinstall", {"install", "--media", RX_MEDIA_ROOT, "--printer", "LPT1:", "--settings", keep});
    ASSERT_EQ(back.status, 0) << back.output;
    EXPECT_NE(back.output.find(std::string("settings\t") + kInstalled + "\trestored\n"), std::string::npos)
        << back.output;
    ExpectAll(kPort, "after the keep-settings round trip");
    ExpectEntriesInOwnFolders();
}

// Setup's update from its menu (its newest-driver check against the served
// Driver.ini) by one person, finished by the next logon of another.
TEST_F(Persons, EachKeepsTheirOwnThroughSetupsUpdateFinishedByTheNextLogon) {
    RX_NEED_INTERPRETER();
    const std::string media = root_.path() + "/drive_d/media";
    fs::create_directories(media);
    fs::copy(RX_MEDIA_ROOT, media, fs::copy_options::recursive);
    ASSERT_NO_FATAL_FAILURE(Install(media));
    ASSERT_NO_FATAL_FAILURE(MakeAll(kPort));
    std::string base;
    ASSERT_NO_FATAL_FAILURE(ServeUpdate(media, base));
    // The media's newest-driver check asks the served Driver.ini.
    const std::string ini = media + "/Drivers/Driver.ini";
    std::string text = rxtest::ReadFile(ini);
    const std::string url = "URL=http://www.varsel-tordane.example/drivers/rxa/Driver.ini";
    const size_t at = text.find(url);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, url.size(), "URL=" + base + "/clients.ini");
    rxtest::WriteFile(ini, text);
    rxtest::WriteFile(root_.path() + "/wizard.in",
                      "click 1006\nclick 1143\nclick 1185\nyes\nclick 1136\nclick 1143\nclick 1171\nok\nok\n");
    const CommandResult updating = e2e::RunShell(
        "cd " + ShellQuote(media) + " && RX_USER_NAME=fay RX_UI_RESPONDER=terminal ./Setup.exe < " +
        ShellQuote(root_.path() + "/wizard.in"));
    ASSERT_EQ(updating.status, 0) << updating.output;
    const CommandResult logon = e2e::RunShell("RX_USER_NAME=gus RX_UI_RESPONDER=terminal " +
                                              ShellQuote(std::string(RX_BIN_DIR) + "/rxlogon") + " </dev/null");
    ASSERT_EQ(logon.status, 0) << logon.output;
    EXPECT_NE(rxtest::ReadFile(root_.path() + "/drivers/w32x86/3/RXPCL.UNF").find("DriverVer=08/01/2007,2.58.0.1"),
              std::string::npos)
        << updating.output << logon.output;
    ExpectAll(kPort, "after Setup's update and the next logon");
}

namespace {

// A REG_SZ value's text with every `from` made `to`, below a key, walked
// whole.
void ReplaceInTexts(HKEY key, const std::u16string& from, const std::u16string& to) {
    for (DWORD i = 0;; ++i) {
        WCHAR name[512];
        DWORD n = 512, type = 0, cb = 0;
        if (RegEnumValueW(key, i, name, &n, nullptr, &type, nullptr, &cb) != ERROR_SUCCESS) break;
        if (type != REG_SZ) continue;
        std::u16string text(cb / 2 + 1, u'\0');
        DWORD size = static_cast<DWORD>(text.size() * 2);
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
            continue;
        text.resize(rx::WLen(text.c_str()));
        if (text.find(from) == std::u16string::npos) continue;
        for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * 2));
    }
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        DWORD n = 256;
        if (RegEnumKeyExW(key, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY sub = nullptr;
        if (RegOpenKeyExW(key, name, 0, KEY_ALL_ACCESS, &sub) != ERROR_SUCCESS) continue;
        ReplaceInTexts(sub, from, to);
        RegCloseKey(sub);
    }
}

}  // namespace

// A state root made when one HKEY_CURRENT_USER was everybody's (made here
// from one of today's: its login person's key put back as that root key,
// the profile folder where the login's account had it, the profile list
// entry gone): the first run as the login's person says once that the key
// is now theirs and finds every list, the form, the library entry and the
// preferences; another person starts afresh.
TEST_F(Persons, ARootOfTheEarlierLayoutOpensWithItsLists) {
    RX_NEED_INTERPRETER();
    // Made as the login's person (RX_USER_NAME unset) on the print
    // command's own printer.
    {
        SCOPED_TRACE("as the login's person");
        const CommandResult made = Run(nullptr, "rxprint", {"--set", "402=on", "--set", "410=C:\\Forms\\login.ztf",
                                                            "--output", root_.path() + "/jobs/form.prn"});
        ASSERT_EQ(made.status, 0) << made.output;
        const CommandResult kept = Run(nullptr, "rxprint", {"--sheet-terminal"},
                                       "tab 3\nclick 501\nclick 503\nclick 1104\nset 1106 EARLIER MARK\n"
                                       "choose 1108 DejaVu Sans\nok\n"
                                       "tab 1\nclick 215\nclick 250\nset 2403 2\nchoose 2407 Tray 2\nok\n"
                                       "tab 0\nset 103 3\nclick 170\n2582\nset 2505 Earlier entry\nok\nok\n");
        ASSERT_EQ(kept.status, 0) << kept.output;
    }
    // Back to the earlier layout.
    const std::u16string key = rx::UserKeyName(rx::LoginUserName());
    WCHAR profile[MAX_PATH] = {};
    DWORD n = MAX_PATH;
    {
        const char* set = std::getenv("RX_USER_NAME");
        const std::string was = set ? set : "";
        unsetenv("RX_USER_NAME");
        const BOOL got = GetUserProfileDirectoryW(nullptr, profile, &n);
        if (set) setenv("RX_USER_NAME", was.c_str(), 1);
        ASSERT_TRUE(got);
    }
    const std::u16string now = profile, before = u"C:\\Documents and Settings\\" + rx::AccountFolderName();
    if (now != before) {
        fs::rename(rx::MapPath(std::u16string_view(now)), rx::MapPath(std::u16string_view(before)));
        HKEY mine = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_USERS, key.c_str(), 0, KEY_ALL_ACCESS, &mine), ERROR_SUCCESS);
        ReplaceInTexts(mine, now + u"\\", before + u"\\");
        RegCloseKey(mine);
    }
    ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::u16string(rx::kProfileListKey) + u"\\" + key).c_str()),
              ERROR_SUCCESS);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2((root_.path() + "/registry.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        sqlite3_busy_timeout(db, 10000);
        const std::string sql =
            "UPDATE keys SET parent = 0, name = 'HKEY_CURRENT_USER', folded = 'hkey_current_user' "
            "WHERE parent = (SELECT id FROM keys WHERE parent = 0 AND folded = 'hkey_users') AND folded = '" +
            rx::sql::Fold(key) + "'";
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        EXPECT_EQ(sqlite3_changes(db), 1);
        sqlite3_free(error);
        sqlite3_close(db);
    }

    // The first run says it once; the lists are the login's person's.
    const std::string person = rx::ToUtf8(rx::LoginUserName());
    const CommandResult first = Run(nullptr, "rxprint", {"--list-settings"});
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_NE(first.output.find("rxprint: the settings this state root kept for every person alike (one "
                                "HKEY_CURRENT_USER, from before each person had their own) are now " +
                                person + "'s, the person of the login (HKEY_USERS\\" + rx::ToUtf8(key) +
                                "); every other person starts with their own\n"),
              std::string::npos)
        << first.output;
    EXPECT_EQ(EntriesOf(first.output, 412), std::vector<std::string>{"login.ztf"});
    EXPECT_EQ(ShownOf(first.output, 502), "EARLIER MARK");
    EXPECT_EQ(EntriesOf(first.output, 502).size(), 13u);
    EXPECT_EQ(ShownOf(first.output, 103), "3");
    const CommandResult menu = Run(nullptr, "rxprint", {"--sheet-terminal"}, "click 170\n\ncancel\n");
    EXPECT_EQ(menu.output.find("HKEY_CURRENT_USER"), std::string::npos) << "said once\n" << menu.output;
    EXPECT_EQ(MenuEntries(menu.output).count("2626: Earlier entry"), 1u) << menu.output;
    const std::string file = root_.path() + "/jobs/job.prn";
    const CommandResult printed = Run(nullptr, "rxprint", {"--output", file});
    ASSERT_EQ(printed.status, 0) << printed.output;
    const std::string job = rxtest::ReadFile(file);
    EXPECT_TRUE(HasLine(job, "@PJL SET QTY = 3")) << job.substr(0, 3000);
    EXPECT_TRUE(HasLine(job, "@PJL SET PERPAGESET1 = \"BLANK,LEFT,OFF,TRAY2,PAPER,NORMAL,NONE,OFF,NONE,OFF,OFF,CONT,2\""))
        << job.substr(0, 3000);
    e2e::PageGeometry g;
    ASSERT_TRUE(e2e::ReadGeometry(printed.output, g)) << printed.output;
    const rxtest::PrintedJob pages = rxtest::PrintJob(file);
    ASSERT_TRUE(pages.accepted) << pages.report;
    ASSERT_EQ(pages.pages.size(), 2u) << pages.report;
    ExpectWatermark(pages.pages[0], g, "EARLIER MARK", {});
    // The library's file stays where it was, in the login's profile folder.
    EXPECT_TRUE(fs::exists(rx::MapPath(std::u16string_view(before)) + "/My Documents/Earlier entry.qsf"));

    // Another person: the defaults, nothing of the login's person's.
    const CommandResult other = Run("bob", "rxprint", {"--list-settings"});
    ASSERT_EQ(other.status, 0) << other.output;
    EXPECT_EQ(other.output.find("HKEY_CURRENT_USER"), std::string::npos) << other.output;
    EXPECT_EQ(EntriesOf(other.output, 502).size(), 12u) << other.output;
    EXPECT_EQ(EntriesOf(other.output, 412), std::vector<std::string>{"no rows"});
    EXPECT_EQ(ShownOf(other.output, 103), "1");
}

// A person's folder is theirs for good: the registry lost (written over),
// "a_b" saving to the library does not land in the folder of "a/b", whose
// files stay as they were; a/b is told that the library's registrations
// went and that the files stay in their folders, which is so, until a
// setting file of theirs is in the library again; a_b, who came after, is
// told nothing of it.
TEST_F(Persons, AFolderStaysThePersonsThroughARegistryLost) {
    const std::string save = "click 170\n2582\nset 2505 Mine\nok\nok\n";
    const CommandResult saved = Run("a/b", "rxprint", {"--sheet-terminal"}, save);
    ASSERT_EQ(saved.status, 0) << saved.output;
    const std::string theirs = root_.path() + "/users/a_b/My Documents/Mine.qsf";
    ASSERT_TRUE(fs::exists(theirs)) << saved.output;
    const std::string bytes = rxtest::ReadFile(theirs);
    // The registry written over; the next run replaces it.
    std::string reg = rxtest::ReadFile(root_.path() + "/registry.db");
    for (size_t i = 0; i < reg.size(); i += 3) reg[i] = static_cast<char>(i * 7 + 1);
    rxtest::WriteFile(root_.path() + "/registry.db", reg);
    const CommandResult replaced = Run("ada", "rxprint", {"--list-settings"});
    ASSERT_EQ(replaced.status, 0) << replaced.output;
    ASSERT_NE(replaced.output.find("registry.db is damaged"), std::string::npos) << replaced.output;

    const CommandResult other = Run("a_b", "rxprint", {"--sheet-terminal"}, save);
    ASSERT_EQ(other.status, 0) << other.output;
    EXPECT_TRUE(fs::exists(root_.path() + "/users/a_b.000/My Documents/Mine.qsf")) << other.output;
    EXPECT_EQ(rxtest::ReadFile(theirs), bytes) << "a/b's file was written over";
    const std::string told = "'s: the registrations of setting files in the setting library, if any (the files stay "
                             "in their folders)";
    const CommandResult listed = Run("a/b", "rxprint", {"--list-settings"});
    EXPECT_NE(listed.output.find("what went of a/b" + told), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("Organize Library in the printer's document sheet"), std::string::npos)
        << listed.output;
    // a/b's profile is their folder again: the library's Organize Library
    // offers it, and the file registered from it is theirs.
    WCHAR profile[MAX_PATH] = {};
    DWORD n = MAX_PATH;
    {
        const char* set = std::getenv("RX_USER_NAME");
        const std::string was = set ? set : "";
        setenv("RX_USER_NAME", "a/b", 1);
        ASSERT_TRUE(GetUserProfileDirectoryW(nullptr, profile, &n));
        if (set) setenv("RX_USER_NAME", was.c_str(), 1);
        else unsetenv("RX_USER_NAME");
    }
    EXPECT_EQ(std::u16string(profile), u"C:\\Documents and Settings\\a_b");
    // A setting file of a/b's in the library again: told no more.
    const CommandResult again = Run("a/b", "rxprint", {"--sheet-terminal"}, "click 170\n2582\nset 2505 Mine 2\nok\nok\n");
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_TRUE(fs::exists(root_.path() + "/users/a_b/My Documents/Mine 2.qsf")) << again.output;
    const CommandResult after = Run("a/b", "rxprint", {"--list-settings"});
    EXPECT_EQ(after.output.find("what went of a/b" + told), std::string::npos) << after.output;
    const CommandResult stillTold = Run("a_b", "rxprint", {"--list-settings"});
    EXPECT_EQ(stillTold.output.find("what went of a_b" + told), std::string::npos)
        << "a_b was no person of the time\n" << stillTold.output;
}
