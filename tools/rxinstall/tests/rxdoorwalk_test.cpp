// The doors that install, update and remove the media's driver, met in
// every order, on a 2000/XP and on an NT 4.0 system.
//
// Install: rxprint's own printer (its first use; on NT 4.0 also asked with
// --nt4), `rxinstall install` from the media on LPT1: and Setup's install on
// LPT2: (the printer renamed "Drücker" on the finish page, as a person types
// it), every order of two and of three. After each order every printer
// prints (every page of its job read back by the interpreter and compared
// with the page the application drew), `rxinstall list` shows the driver
// with its version, two people's printing preferences are kept by an
// uninstall with --keep-settings (every printer's) and brought back by an
// install with --settings (rxinstall's printer on its port, Setup's renamed
// one on its port under its own name again), and an uninstall without
// --keep-settings leaves no printer, no driver file and no registration.
//
// Update: the three printers updated to the newer driver by each door that
// updates (`rxinstall update`; Setup's update with the next logon): the
// same printers on the newer driver, each person's preferences kept, every
// page as drawn.
//
// A killed update met by every other door: `rxinstall update` killed with
// its printers removed and the spooler stopped, with the old driver
// removed, and with the newer driver added before its printers; then
// `rxinstall list`, install, uninstall with and without --keep-settings,
// rxprint (its own printer, and the updated printer), Setup's install and
// uninstall, and the next logon. None answers that the spooler is not
// there; a door that installs or prints finishes the update first, an
// uninstall drops it with its run-once entry (its saved settings into the
// settings folder), a list names it.
//
// The state after each first door and each first two doors, and each
// killed update, is prepared once per build or process (walksupport.h) and
// copied for a test. CI walks every order of two, one order of three on
// each system, two updates and three killed updates; RX_DOORWALK_ALL=1
// walks all of them.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "printcheck.h"
#include "printedpages.h"
#include "rxtest.h"
#include "sample_document.h"
#include "walksupport.h"

namespace fs = std::filesystem;

namespace {

using walk::Prepared;
using walk::Quote;
using walk::Run;
using walk::RunEnd;
using walk::RunIn;

bool WholeDoorWalk() { return std::getenv("RX_DOORWALK_ALL") != nullptr; }

enum class Door { Own, Rxinstall, Setup };

constexpr char kOwnPrefix[] = "RX PCL 5e Printer";  // rxprint's own printer ("... NT4" on NT 4.0)
constexpr char kDevicePrinter[] = "VARSEL TORDANE RXA";   // rxinstall's, on LPT1:
constexpr char kRenamed[] = "Dr\xC3\xBC" "cker";           // Setup's, on LPT2:, renamed
constexpr char kRunner[] = "cy";  // who runs the commands; ada and bo keep preferences
constexpr char kNewVersion[] = "2.58.0.1";
constexpr char kMediaVersion[] = "2.57.0.1";

char Letter(Door d) { return d == Door::Own ? 'O' : d == Door::Rxinstall ? 'R' : 'S'; }

struct Order {
    bool nt4;
    std::vector<Door> doors;
    bool sampled;  // walked in CI
};

std::string Name(const Order& o) {
    std::string n = o.nt4 ? "nt4_" : "xp_";
    for (Door d : o.doors) n += d == Door::Own ? "Own" : d == Door::Rxinstall ? "Rxinstall" : "Setup";
    return n;
}

void PrintTo(const Order& o, std::ostream* out) { *out << Name(o); }

// Every order of two doors, and of three; one order of three a system is
// sampled in CI (a different one on each system).
std::vector<Order> Orders() {
    const Door all[] = {Door::Own, Door::Rxinstall, Door::Setup};
    std::vector<Order> orders;
    for (bool nt4 : {false, true}) {
        for (Door a : all)
            for (Door b : all)
                if (a != b) orders.push_back({nt4, {a, b}, true});
        for (Door a : all)
            for (Door b : all)
                for (Door c : all)
                    if (a != b && b != c && a != c) {
                        const bool sampled = nt4 ? (a == Door::Setup && b == Door::Rxinstall && c == Door::Own)
                                                 : (a == Door::Own && b == Door::Rxinstall && c == Door::Setup);
                        orders.push_back({nt4, {a, b, c}, sampled});
                    }
    }
    return orders;
}

// Where the parallel ports' jobs of a root go.
void WriteSpooler(const std::string& root) {
    rxtest::WriteFile(root + "/spooler.ini",
                      "[Devices]\r\nLPT1:=" + root + "/lpt1.prn\r\nLPT2:=" + root + "/lpt2.prn\r\n");
}

// The media Setup runs from: the walk's (a copy of the build's whose
// Driver.ini names the loopback update source).
const std::string& SetupMedia() { return walk::WizardMedia(); }

// Licence, readme, setup menu (install), the printer not in the list, Browse: the port LPT2:, Search,
// Next, Install; on the finish page the printer renamed, then Finish.
std::string SetupTyped(bool nt4) {
    return walk::Typed(nt4, ("click 1006\nclick 1143\nclick 1143\nclick 1012\nclick 1014\nchoose 1061 LPT2:  Local Port\nclick 1063\n"
                             "click 1025\nclick 1030\nselect 1022 0\nclick 1023\nset 1035 " +
                             std::string(kRenamed) + "\nclick 1079\nclick 1033\n")
                                .c_str());
}

std::vector<std::string> As() { return {std::string("RX_USER_NAME=") + kRunner}; }

// rxprint's own printer printing the sample document (with --nt4 when asked).
Run OwnPrint(const std::string& root, bool nt4Option = false) {
    std::vector<std::string> args{"--output", root + "/own.prn"};
    if (nt4Option) args.insert(args.begin(), "--nt4");
    return {RXPRINT_PATH, args, {}, {}, As()};
}

Run RunOf(Door d, bool nt4, const std::string& root) {
    switch (d) {
    case Door::Own:
        return OwnPrint(root);
    case Door::Rxinstall:
        return {RXINSTALL_PATH, {"install", "--media", walk::kMedia, "--printer", "LPT1:"}, {}, {}, As()};
    case Door::Setup: {
        std::vector<std::string> vars = As();
        vars.push_back("RX_UI_RESPONDER=terminal");
        return {SetupMedia() + "/Setup.exe", {}, SetupMedia(), SetupTyped(nt4), vars};
    }
    }
    return {};
}

// Runs a door in a root: it ends with 0.
void Through(Door d, bool nt4, const std::string& root) {
    WriteSpooler(root);
    const RunEnd r = RunIn(root, {}, RunOf(d, nt4, root));
    std::error_code ec;
    fs::remove(root + ".typed", ec);
    ASSERT_EQ(r.code, 0) << "door " << Letter(d) << "\n" << r.out;
    if (d == Door::Setup)
        ASSERT_NE(r.out.find(std::string("listbox 1022 (0 of 1) {*") + kRenamed + " (LPT2:)}"), std::string::npos)
            << r.out;
}

// The state after the first doors of an order, prepared once per build.
std::string PreparedAfter(bool nt4, const std::vector<Door>& doors) {
    std::string name = std::string("doors_") + (nt4 ? "nt4_" : "xp_");
    for (Door d : doors) name += Letter(d);
    const std::vector<Door> before(doors.begin(), doors.end() - 1);
    const std::string from = before.empty() ? std::string() : PreparedAfter(nt4, before);
    if (!before.empty() && from.empty()) return {};
    return Prepared(name, [&](const std::string& root) {
        if (!from.empty()) walk::CopyRoot(from, root);
        else walk::WriteProfile(root, nt4);
        Through(doors.back(), nt4, root);
    });
}

// A fresh copy of a prepared root to work in, this process's view of the
// state root pointed at it.
void CopyInto(const std::string& prepared, const std::string& root) {
    ASSERT_FALSE(prepared.empty());
    ASSERT_EQ(rxinstalltest::Shell("cp -a " + Quote(prepared) + "/. " + Quote(root)).code, 0);
    rx::ResetStateRoot();
    WriteSpooler(root);
}

using rxtest::AsPerson;

// A person's copies and orientation of a printer; 0 and 0 when none kept.
std::pair<int, int> PreferencesOf(const char* who, const std::string& printer) {
    AsPerson as(who);
    std::u16string name = rx::FromUtf8(printer);
    HANDLE h = nullptr;
    std::pair<int, int> p{0, 0};
    if (!OpenPrinterW(name.data(), &h, nullptr)) return p;
    DWORD need = 0;
    GetPrinterW(h, 9, nullptr, 0, &need);
    std::vector<BYTE> record(need ? need : 1);
    if (need && GetPrinterW(h, 9, record.data(), need, &need))
        if (const DEVMODEW* dm = reinterpret_cast<const PRINTER_INFO_9W*>(record.data())->pDevMode)
            p = {dm->dmCopies, dm->dmOrientation};
    ClosePrinter(h);
    return p;
}

void SetPreferences(const std::string& printer) {
    {
        AsPerson ada("ada");
        rxinstalltest::SetOwnPreferences(printer, [](DEVMODEW* dm) {
            dm->dmCopies = 9;
            dm->dmFields |= DM_COPIES;
        });
    }
    AsPerson bo("bo");
    rxinstalltest::SetOwnPreferences(printer, [](DEVMODEW* dm) {
        dm->dmCopies = 5;
        dm->dmOrientation = DMORIENT_LANDSCAPE;
        dm->dmFields |= DM_COPIES | DM_ORIENTATION;
    });
}

// Both people's preferences of a printer, as SetPreferences keeps them.
void ExpectPreferences(const std::string& printer) {
    SCOPED_TRACE(printer);
    EXPECT_EQ(PreferencesOf("ada", printer), (std::pair<int, int>{9, DMORIENT_PORTRAIT}));
    EXPECT_EQ(PreferencesOf("bo", printer), (std::pair<int, int>{5, DMORIENT_LANDSCAPE}));
}

// The printers `rxinstall list` shows, each with its port.
std::vector<std::pair<std::string, std::string>> Printers(const std::string& listed) {
    std::vector<std::pair<std::string, std::string>> printers;
    std::istringstream in(listed);
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("printer\t", 0) != 0) continue;
        const size_t a = 8, b = l.find('\t', a), c = b == std::string::npos ? b : l.find('\t', b + 1);
        if (b != std::string::npos) printers.emplace_back(l.substr(a, b - a), l.substr(b + 1, c - b - 1));
    }
    return printers;
}

RunEnd List(const std::string& root) { return RunIn(root, {}, walk::Rx({"list"})); }

bool IsOwn(const std::string& printer) { return printer.rfind(kOwnPrefix, 0) == 0; }

std::vector<std::string> FilesBelow(const std::string& dir) {
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path().string());
    return files;
}

// The run-once values of a root's registry.
std::vector<std::string> RunOnceEntries(const std::string& root) {
    const rxinstalltest::Outcome s = rxinstalltest::Shell(rxinstalltest::Python() + " " RX_SNAPSHOT_PY " " + Quote(root) +
                                                          " | grep -i 'registry [^ ]*\\\\runonce ' || true");
    std::vector<std::string> lines;
    std::istringstream in(s.out);
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) lines.push_back(l);
    return lines;
}

// The work folders of updates left in a root's temporary folder.
std::vector<std::string> UpdateFolders(const std::string& root) {
    std::vector<std::string> left;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root + "/temp", ec))
        if (e.path().filename().string().rfind("Quillet", 0) == 0) left.push_back(e.path().filename().string());
    return left;
}

// Every page of a job read back by the interpreter: the sample document's
// pages, each as the engine draws it, tone over cells (16 dots for raster
// output, 32 for vector output, whose printer-made cross-hatch repeats every
// 32 dots). `out` is the print command's, which names the page geometry.
void ExpectEveryPageAsDrawn(const std::string& job, const std::string& out, bool raster, const std::string& what) {
    SCOPED_TRACE(what);
    e2e::PageGeometry g;
    ASSERT_TRUE(e2e::ReadGeometry(out, g)) << out;
    const rxtest::PrintedJob printed = rxtest::PrintJob(job);
    EXPECT_TRUE(printed.accepted) << printed.report;
    ASSERT_EQ(printed.pages.size(), static_cast<size_t>(rx::sample::kSamplePageCount)) << printed.report;
    for (size_t page = 0; page < printed.pages.size(); ++page) {
        const rxtest::GrayPage& want = e2e::EngineSamplePage(static_cast<int>(page), SIZE{g.width, g.height});
        e2e::ExpectPrintedAsDrawn(printed.pages[page], {{&want, g.offsetX, g.offsetY}}, raster ? 16 : 32,
                                  what + ", page " + std::to_string(page + 1));
    }
}

// One printer prints: its job (the own printer's file, an installed
// printer's port file), every page as drawn.
void ExpectPrints(const std::string& root, const std::string& name, const std::string& port, bool nt4Option = false) {
    SCOPED_TRACE(name + (nt4Option ? " (--nt4)" : ""));
    const bool own = IsOwn(name);
    const std::string job = own ? root + "/own.prn" : port == "LPT1:" ? root + "/lpt1.prn" : root + "/lpt2.prn";
    std::error_code ec;
    fs::remove(job, ec);
    const Run print = own ? OwnPrint(root, nt4Option) : Run{RXPRINT_PATH, {"--printer", name}, {}, {}, As()};
    const RunEnd printed = RunIn(root, {}, print);
    ASSERT_EQ(printed.code, 0) << printed.out;
    ExpectEveryPageAsDrawn(job, printed.out, own, name);
}

void ExpectEveryPrinterPrints(const std::string& root, bool nt4) {
    const RunEnd listed = List(root);
    ASSERT_EQ(listed.code, 0) << listed.out;
    for (const auto& [name, port] : Printers(listed.out)) {
        ExpectPrints(root, name, port);
        // On NT 4.0 the own printer is the NT 4.0 one, asked for or not.
        if (nt4 && IsOwn(name)) ExpectPrints(root, name, port, true);
    }
    if (nt4) EXPECT_EQ(Printers(List(root).out).size(), Printers(listed.out).size()) << "--nt4 made another printer";
}

// Both people's preferences on every printer, kept by an uninstall with
// --keep-settings (every printer in the index with both people's) and
// brought back by installs with --settings: rxinstall's printer on LPT1:,
// Setup's renamed one on LPT2: (under its own name again). Then the last
// uninstall, without --keep-settings, leaves no printer, no driver file and
// no registration.
void ExpectKeptAndBroughtBack(const std::string& root) {
    AsPerson runner(kRunner);
    const auto printers = Printers(List(root).out);
    ASSERT_FALSE(printers.empty());
    for (const auto& [name, port] : printers) SetPreferences(name);
    if (::testing::Test::HasFatalFailure()) return;
    const std::string keep = root + "/drive_c/kept";
    const RunEnd kept = RunIn(root, {}, walk::Rx({"uninstall", "--media", walk::kMedia, "--keep-settings", keep}));
    ASSERT_EQ(kept.code, 0) << kept.out;
    EXPECT_TRUE(Printers(List(root).out).empty());
    const std::string index = rxtest::ReadFile(keep + "/UPIINFO.DAT");
    int saved = 0;
    for (size_t at = index.find("PRTINFO"); at != std::string::npos; at = index.find("PRTINFO", at + 1)) {
        const size_t eq = index.find('=', at), end = index.find_first_of("\r\n", at);
        if (eq == std::string::npos || eq > end) continue;
        const std::string file = rxtest::ReadFile(keep + "/" + index.substr(eq + 1, end - eq - 1));
        SCOPED_TRACE(index.substr(at, end - at));
        EXPECT_NE(file.find("[PrintingPreferences]\r\n"), std::string::npos) << file.substr(0, 400);
        EXPECT_NE(file.find("=ada\r\n"), std::string::npos);
        EXPECT_NE(file.find("=bo\r\n"), std::string::npos);
        ++saved;
    }
    EXPECT_EQ(saved, static_cast<int>(printers.size())) << index;
    for (const auto& [name, port] : printers)
        EXPECT_NE(index.find("=" + name + "\r\n"), std::string::npos)
            << name << " is not in the settings index\n"
            << index;

    // Each printer an install makes on its port comes back with both
    // people's preferences.
    for (const auto& [name, port] : printers) {
        if (port != "LPT1:" && port != "LPT2:") continue;
        SCOPED_TRACE(name);
        const RunEnd back =
            RunIn(root, {}, walk::Rx({"install", "--media", walk::kMedia, "--printer", port, "--settings", keep}));
        ASSERT_EQ(back.code, 0) << back.out;
        EXPECT_NE(back.out.find("settings\t" + name + "\trestored\n"), std::string::npos) << back.out;
        ExpectPreferences(name);
    }
    const RunEnd gone = RunIn(root, {}, walk::Rx({"uninstall", "--media", walk::kMedia}));
    ASSERT_EQ(gone.code, 0) << gone.out;
    EXPECT_NE(gone.out.find("unregistered\n"), std::string::npos) << gone.out;
    const RunEnd after = List(root);
    EXPECT_EQ(after.code, 0) << after.out;
    EXPECT_TRUE(Printers(after.out).empty()) << after.out;
    EXPECT_EQ(after.out.find("\ndriver\t"), std::string::npos) << after.out;
    EXPECT_EQ(FilesBelow(root + "/drivers/w32x86"), std::vector<std::string>{});
    EXPECT_EQ(RunOnceEntries(root), std::vector<std::string>{});
}

// The printers of each door of an order, each on its own port, and the
// driver once with its version.
void ExpectInstalled(const std::string& root, const std::vector<Door>& doors, const char* version) {
    const RunEnd listed = List(root);
    ASSERT_EQ(listed.code, 0) << listed.out;
    const auto printers = Printers(listed.out);
    std::set<std::string> expected;
    for (Door d : doors)
        expected.insert(d == Door::Own ? std::string("own") : d == Door::Rxinstall ? kDevicePrinter : kRenamed);
    std::set<std::string> found;
    for (const auto& [name, port] : printers) found.insert(IsOwn(name) ? "own" : name);
    EXPECT_EQ(found, expected) << listed.out;
    EXPECT_EQ(printers.size(), doors.size()) << listed.out;
    EXPECT_NE(listed.out.find(std::string("\ndriver\tRXA PCL Driver\t") + version + "\t"), std::string::npos)
        << listed.out;
    EXPECT_EQ(listed.out.find("\ndriver\t"), listed.out.rfind("\ndriver\t")) << listed.out;
}

class DoorOrders : public ::testing::TestWithParam<Order> {};

}  // namespace

TEST_P(DoorOrders, EveryPrinterPrintsAndEveryonesPreferencesComeBack) {
    const Order& order = GetParam();
    if (!order.sampled && !WholeDoorWalk())
        GTEST_SKIP() << "an order of three outside CI's sample: RX_DOORWALK_ALL=1 walks it";
    RX_NEED_INTERPRETER();
    const bool nt4 = order.nt4;
    const std::vector<Door> prefix(order.doors.begin(), order.doors.begin() + 2);
    rxtest::TempRoot root;
    const std::string r = root.path();
    CopyInto(PreparedAfter(nt4, prefix), r);
    if (HasFatalFailure()) return;
    if (order.doors.size() == 3) Through(order.doors[2], nt4, r);
    if (HasFatalFailure()) return;

    // One printer for each door, each on its own port; the driver once,
    // with its version, whichever door installed it first.
    ExpectInstalled(r, order.doors, kMediaVersion);
    ExpectEveryPrinterPrints(r, nt4);
    ExpectKeptAndBroughtBack(r);
}

INSTANTIATE_TEST_SUITE_P(Walk, DoorOrders, ::testing::ValuesIn(Orders()),
                         [](const ::testing::TestParamInfo<Order>& i) { return Name(i.param); });

// ---- an update by each door ----

namespace {

enum class Updater { Rxinstall, Setup };

struct UpdateCase {
    bool nt4;
    Updater by;
    bool sampled;
};

std::string UpdateName(const UpdateCase& c) {
    return std::string(c.nt4 ? "nt4_" : "xp_") + (c.by == Updater::Rxinstall ? "Rxinstall" : "SetupAndLogon");
}

std::vector<UpdateCase> UpdateCases() {
    return {{false, Updater::Rxinstall, false}, {false, Updater::Setup, true}, {true, Updater::Rxinstall, true},
            {true, Updater::Setup, false}};
}

class UpdateByEachDoor : public ::testing::TestWithParam<UpdateCase> {};

}  // namespace

// The three doors' printers (rxprint's own, rxinstall's, Setup's renamed)
// updated by the door: the same printers on their ports on the newer
// driver, both people's preferences kept on each, every page as drawn, no
// run-once entry and no work folder left; then kept and brought back.
TEST_P(UpdateByEachDoor, ThePrintersComeBackOnTheNewerDriverWithEveryonesPreferences) {
    const UpdateCase& c = GetParam();
    if (!c.sampled && !WholeDoorWalk()) GTEST_SKIP() << "an update outside CI's sample: RX_DOORWALK_ALL=1 walks it";
    RX_NEED_INTERPRETER();
    ASSERT_FALSE(walk::UpdateSource::Get().url().empty()) << "the update source does not run";
    const std::vector<Door> doors{Door::Own, Door::Rxinstall, Door::Setup};
    rxtest::TempRoot root;
    const std::string r = root.path();
    CopyInto(PreparedAfter(c.nt4, doors), r);
    if (HasFatalFailure()) return;
    const auto before = Printers(List(r).out);
    {
        AsPerson runner(kRunner);
        for (const auto& [name, port] : before) SetPreferences(name);
    }
    if (HasFatalFailure()) return;
    if (c.by == Updater::Rxinstall) {
        const RunEnd updated = RunIn(
            r, {}, walk::Rx({"update", "--media", walk::kMedia, "--url", walk::UpdateSource::Get().url(c.nt4)}));
        ASSERT_EQ(updated.code, 0) << updated.out;
    } else {
        walk::Run wizard = walk::Wizard(walk::Typed(c.nt4, walk::kWizardUpdate));
        wizard.vars.push_back(As().front());
        const RunEnd updated = RunIn(r, {}, wizard);
        ASSERT_EQ(updated.code, 0) << updated.out;
        const RunEnd logon = RunIn(r, {}, walk::Logon());
        ASSERT_EQ(logon.code, 0) << logon.out;
    }
    ExpectInstalled(r, doors, kNewVersion);
    EXPECT_EQ(Printers(List(r).out), before);
    for (const auto& [name, port] : before) ExpectPreferences(name);
    EXPECT_EQ(RunOnceEntries(r), std::vector<std::string>{});
    EXPECT_EQ(UpdateFolders(r), std::vector<std::string>{});
    ExpectEveryPrinterPrints(r, c.nt4);
    ExpectKeptAndBroughtBack(r);
}

INSTANTIATE_TEST_SUITE_P(Walk, UpdateByEachDoor, ::testing::ValuesIn(UpdateCases()),
                         [](const ::testing::TestParamInfo<UpdateCase>& i) { return UpdateName(i.param); });

// ---- a killed update met by each other door ----

namespace {

// Where `rxinstall update` is killed (its steps): its printers saved and
// removed and the spooler stopped for the driver's removal; the old driver
// removed (its files still there); the newer driver added, its printers not
// yet back.
struct KillPoint {
    const char* name;
    const char* step;
    int occurrence;      // of the step in the run
    bool driverThere;    // a driver of the media stays installed
};
const KillPoint kPoints[] = {{"SpoolerStopped", "spooler.stopped", 1, true},
                             {"OldDriverRemoved", "driver.removed", 1, false},
                             {"NewDriverAdded", "driver.added", 1, true}};

enum class Meets {
    List,
    Install,
    Uninstall,
    UninstallKeep,
    PrintOwn,
    PrintPrinter,
    SetupInstall,
    SetupUninstall,
    Logon,
};

const char* MeetsName(Meets m) {
    switch (m) {
    case Meets::List: return "List";
    case Meets::Install: return "Install";
    case Meets::Uninstall: return "Uninstall";
    case Meets::UninstallKeep: return "UninstallKeepSettings";
    case Meets::PrintOwn: return "PrintOwnPrinter";
    case Meets::PrintPrinter: return "PrintUpdatedPrinter";
    case Meets::SetupInstall: return "SetupInstall";
    case Meets::SetupUninstall: return "SetupUninstall";
    case Meets::Logon: return "Logon";
    }
    return "";
}

struct KilledCase {
    const KillPoint* at;
    Meets door;
    bool sampled;
};

std::vector<KilledCase> KilledCases() {
    std::vector<KilledCase> cases;
    for (const KillPoint& p : kPoints)
        for (Meets m : {Meets::List, Meets::Install, Meets::Uninstall, Meets::UninstallKeep, Meets::PrintOwn,
                        Meets::PrintPrinter, Meets::SetupInstall, Meets::SetupUninstall, Meets::Logon}) {
            // Setup offers to uninstall only a driver that is installed.
            if (m == Meets::SetupUninstall && !p.driverThere) continue;
            const std::string at = p.name;
            const bool sampled = (at == "SpoolerStopped" && m == Meets::SetupUninstall) ||
                                 (at == "OldDriverRemoved" && m == Meets::UninstallKeep) ||
                                 (at == "NewDriverAdded" && m == Meets::PrintOwn);
            cases.push_back({&p, m, sampled});
        }
    return cases;
}

// The step number of the nth step of that name in a fault trace; 0 when none.
int StepNumber(const std::string& trace, const std::string& name, int occurrence) {
    std::istringstream in(rxtest::ReadFile(trace));
    int seen = 0;
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("step\t", 0) != 0 || l.substr(l.rfind('\t') + 1) != name) continue;
        if (++seen == occurrence) return std::atoi(l.c_str() + 5);
    }
    return 0;
}

// rxinstall's printer installed, both people's preferences on it: the root
// the killed updates start from (prepared once per build).
std::string UpdateStart() {
    const std::string installed = PreparedAfter(false, {Door::Rxinstall});
    return Prepared("doors_killed_start_xp", [&](const std::string& root) {
        walk::CopyRoot(installed, root);
        rx::ResetStateRoot();
        AsPerson runner(kRunner);
        SetPreferences(kDevicePrinter);
    });
}

Run Update() {
    return walk::Rx({"update", "--media", walk::kMedia, "--url", walk::UpdateSource::Get().url()});
}

// The update killed at its step: prepared once per process (the run-once
// entry names this process's update source).
std::string KilledAt(const KillPoint& p) {
    const std::string start = UpdateStart();
    const std::string steps = Prepared(
        "doors_update_steps_xp",
        [&](const std::string& root) {
            walk::CopyRoot(start, root);
            const RunEnd clean = RunIn(root, {"RX_FAULT_TRACE=" + root + "/update.trace"}, Update());
            ASSERT_EQ(clean.code, 0) << clean.out;
        },
        false);
    if (steps.empty()) return {};
    const int n = StepNumber(steps + "/update.trace", p.step, p.occurrence);
    if (n == 0) {
        ADD_FAILURE() << "the update passes no step " << p.step;
        return {};
    }
    return Prepared(
        std::string("doors_killed_") + p.name + "_xp",
        [&](const std::string& root) {
            walk::CopyRoot(start, root);
            const RunEnd killed = RunIn(root, {"RX_FAULT_STOP_AT=" + std::to_string(n)}, Update());
            ASSERT_TRUE(killed.killed && killed.signal == SIGKILL) << "not killed at " << p.step << "\n" << killed.out;
        },
        false);
}

// Licence, readme, the waiting update named (not now), then the door's own
// steps.
constexpr char kSetupInstallFinishing[] = "click 1006\nclick 1143\nno\nclick 1143\nyes\n";
constexpr char kSetupUninstallDropping[] =
    "click 1006\nclick 1143\nno\nclick 1137\nclick 1143\nrow 1148 0\nkey 1148 space\nclick 1162\nclick 1168\nyes\nok\n"
    "ok\n";

// Waits for the update a door started and left running (Setup's finishing
// of rxinstall's update) to end.
void WaitForUpdateToEnd(const std::string& root) {
    for (int i = 0; i < 1200 && fs::exists(root + "/temp/QuilletUpdate"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// The update finished: the newer driver, rxinstall's printer back on LPT1:
// with both people's preferences, nothing left to run at a logon and no
// work folder.
void ExpectFinished(const std::string& root) {
    const RunEnd listed = List(root);
    EXPECT_EQ(listed.code, 0) << listed.out;
    EXPECT_NE(listed.out.find(std::string("\ndriver\tRXA PCL Driver\t") + kNewVersion + "\t"), std::string::npos)
        << listed.out;
    EXPECT_NE(listed.out.find(std::string("printer\t") + kDevicePrinter + "\tLPT1:\tRXA PCL Driver\n"),
              std::string::npos)
        << listed.out;
    ExpectPreferences(kDevicePrinter);
    EXPECT_EQ(RunOnceEntries(root), std::vector<std::string>{});
    EXPECT_EQ(UpdateFolders(root), std::vector<std::string>{});
}

// The update dropped with the driver: no printer, no driver, no driver
// file, nothing left to run at a logon, no work folder; the next logon
// brings nothing back.
void ExpectDropped(const std::string& root) {
    EXPECT_EQ(RunOnceEntries(root), std::vector<std::string>{});
    EXPECT_EQ(UpdateFolders(root), std::vector<std::string>{});
    const RunEnd logon = RunIn(root, {}, walk::Logon());
    EXPECT_EQ(logon.code, 0) << logon.out;
    const RunEnd listed = List(root);
    EXPECT_EQ(listed.code, 0) << listed.out;
    EXPECT_TRUE(Printers(listed.out).empty()) << listed.out;
    EXPECT_EQ(listed.out.find("\ndriver\t"), std::string::npos) << listed.out;
    EXPECT_EQ(FilesBelow(root + "/drivers/w32x86"), std::vector<std::string>{});
}

class KilledUpdateMetByEachDoor : public ::testing::TestWithParam<KilledCase> {};

}  // namespace

TEST_P(KilledUpdateMetByEachDoor, TheDoorFinishesDropsOrNamesTheUpdate) {
    const KilledCase& c = GetParam();
    if (!c.sampled && !WholeDoorWalk())
        GTEST_SKIP() << "a killed update outside CI's sample: RX_DOORWALK_ALL=1 walks it";
    RX_NEED_INTERPRETER();
    ASSERT_FALSE(walk::UpdateSource::Get().url().empty()) << "the update source does not run";
    rxtest::TempRoot root;
    const std::string r = root.path();
    CopyInto(KilledAt(*c.at), r);
    if (HasFatalFailure()) return;
    // The update waits for the next logon.
    ASSERT_EQ(RunOnceEntries(r).size(), 1u);
    AsPerson runner(kRunner);

    RunEnd met;
    switch (c.door) {
    case Meets::List:
        met = List(r);
        EXPECT_EQ(met.code, 0) << met.out;
        EXPECT_NE(met.out.find("rxinstall: the driver update that rxinstall update began (the printers " +
                               std::string(kDevicePrinter)),
                  std::string::npos)
            << met.out;
        EXPECT_NE(met.out.find("did not finish: it goes on at the next logon (rxlogon), or finish it now with: "),
                  std::string::npos)
            << met.out;
        // Named, not finished.
        EXPECT_EQ(RunOnceEntries(r).size(), 1u);
        break;
    case Meets::Install:
        met = RunIn(r, {}, walk::Rx({"install", "--media", walk::kMedia, "--printer", "LPT2:"}));
        EXPECT_EQ(met.code, 0) << met.out;
        EXPECT_NE(met.out.find("finished the driver update that rxinstall update began\n"), std::string::npos)
            << met.out;
        ExpectFinished(r);
        EXPECT_NE(List(r).out.find("\tLPT2:\tRXA PCL Driver\n"), std::string::npos);
        break;
    case Meets::Uninstall:
    case Meets::UninstallKeep: {
        const std::string keep = r + "/drive_c/kept";
        std::vector<std::string> args{"uninstall", "--media", walk::kMedia};
        if (c.door == Meets::UninstallKeep) args.insert(args.end(), {"--keep-settings", keep});
        met = RunIn(r, {}, walk::Rx(args));
        EXPECT_EQ(met.code, 0) << met.out;
        EXPECT_NE(met.out.find("dropped the driver update that rxinstall update began"), std::string::npos)
            << met.out;
        EXPECT_NE(met.out.find("unregistered\n"), std::string::npos) << met.out;
        ExpectDropped(r);
        if (c.door == Meets::Uninstall) {
            EXPECT_FALSE(fs::exists(keep));
            break;
        }
        // The settings the update saved are in the folder: the printer
        // comes back with both people's preferences.
        const std::string index = rxtest::ReadFile(keep + "/UPIINFO.DAT");
        EXPECT_NE(index.find(std::string("=") + kDevicePrinter + "\r\n"), std::string::npos) << index;
        const RunEnd back =
            RunIn(r, {}, walk::Rx({"install", "--media", walk::kMedia, "--printer", "LPT1:", "--settings", keep}));
        EXPECT_EQ(back.code, 0) << back.out;
        EXPECT_NE(back.out.find(std::string("settings\t") + kDevicePrinter + "\trestored\n"), std::string::npos)
            << back.out;
        ExpectPreferences(kDevicePrinter);
        break;
    }
    case Meets::PrintOwn:
        met = RunIn(r, {}, OwnPrint(r));
        EXPECT_EQ(met.code, 0) << met.out;
        EXPECT_NE(met.out.find("rxprint: finished the driver update that rxinstall update began\n"), std::string::npos)
            << met.out;
        EXPECT_EQ(met.out.find("as it is not installed"), std::string::npos) << met.out;
        ExpectEveryPageAsDrawn(r + "/own.prn", met.out, true, "the own printer");
        ExpectFinished(r);
        break;
    case Meets::PrintPrinter:
        met = RunIn(r, {}, walk::Run{RXPRINT_PATH, {"--printer", kDevicePrinter}, {}, {}, As()});
        EXPECT_EQ(met.code, 0) << met.out;
        EXPECT_NE(met.out.find("rxprint: finished the driver update that rxinstall update began\n"), std::string::npos)
            << met.out;
        ExpectEveryPageAsDrawn(r + "/lpt1.prn", met.out, false, kDevicePrinter);
        ExpectFinished(r);
        break;
    case Meets::SetupInstall: {
        // Named when the menu shows; an install asks to finish it first, and
        // Setup ends and finishes it.
        walk::Run setup = walk::Wizard(kSetupInstallFinishing);
        setup.vars.push_back(As().front());
        met = RunIn(r, {}, setup);
        WaitForUpdateToEnd(r);
        EXPECT_NE(met.out.find("An update of the printer driver did not finish. When it is done, these printers use "
                               "the new driver: " +
                               std::string(kDevicePrinter)),
                  std::string::npos)
            << met.out;
        EXPECT_NE(met.out.find("Setup installs or updates the printer driver only once that update is done."),
                  std::string::npos)
            << met.out;
        ExpectFinished(r);
        break;
    }
    case Meets::SetupUninstall: {
        walk::Run setup = walk::Wizard(kSetupUninstallDropping);
        setup.vars.push_back(As().front());
        met = RunIn(r, {}, setup);
        EXPECT_EQ(met.code, 0) << met.out;
        EXPECT_NE(met.out.find("that update is dropped: it does not go on at the next logon"), std::string::npos)
            << met.out;
        EXPECT_NE(met.out.find("The printer driver was removed."), std::string::npos) << met.out;
        ExpectDropped(r);
        break;
    }
    case Meets::Logon:
        met = RunIn(r, {}, walk::Logon());
        EXPECT_EQ(met.code, 0) << met.out;
        ExpectFinished(r);
        break;
    }
    // No door answers that the spooler is not there.
    EXPECT_EQ(met.out.find("1722"), std::string::npos) << met.out;
    EXPECT_EQ(met.out.find("The RPC server is unavailable"), std::string::npos) << met.out;
}

INSTANTIATE_TEST_SUITE_P(Walk, KilledUpdateMetByEachDoor, ::testing::ValuesIn(KilledCases()),
                         [](const ::testing::TestParamInfo<KilledCase>& i) {
                             return std::string(i.param.at->name) + "_" + MeetsName(i.param.door);
                         });
