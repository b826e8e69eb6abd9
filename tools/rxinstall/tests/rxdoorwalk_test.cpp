// The doors that install the media's driver, met in every order: rxprint's
// own printer (its first use), `rxinstall install` from the media on LPT1:
// and Setup's install on LPT2: (the printer renamed "Drücker" on the finish
// page, as a person types it), every order of two and of three, on a 2000/XP
// and on an NT 4.0 system. After each order every printer prints (its job
// read back by the interpreter), `rxinstall list` shows the driver with its
// version, two people's printing preferences are kept by an uninstall with
// --keep-settings (every printer's, the one named outside ASCII too) and
// brought back by an install with --settings, and the last uninstall leaves
// no driver file.
//
// The state after each first door and each first two doors is prepared
// once per build (walksupport.h) and copied for a test. CI walks every
// order of two and one order of three on each system; RX_DOORWALK_ALL=1
// walks every order of three too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "printedpages.h"
#include "walksupport.h"

namespace fs = std::filesystem;

namespace {

using walk::Prepared;
using walk::Quote;
using walk::Run;
using walk::RunEnd;
using walk::RunIn;

enum class Door { Own, Rxinstall, Setup };

constexpr char kOwnPrefix[] = "RX PCL 5e Printer";  // rxprint's own printer ("... NT4" on NT 4.0)
constexpr char kDevicePrinter[] = "VARSEL TORDANE RXA";   // rxinstall's, on LPT1:
constexpr char kRenamed[] = "Dr\xC3\xBC" "cker";           // Setup's, on LPT2:, renamed
constexpr char kRunner[] = "cy";  // who runs the commands; ada and bo keep preferences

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

// The media Setup runs from: a copy of the build's, made once for the process.
const std::string& SetupMedia() {
    static const std::string media = [] {
        const std::string m = fs::temp_directory_path().string() + "/rxdoorwalk-media-" + std::to_string(getpid());
        std::error_code ec;
        fs::remove_all(m, ec);
        fs::copy(walk::kMedia, m, fs::copy_options::recursive, ec);
        return m;
    }();
    return media;
}
struct SetupMediaGone {
    ~SetupMediaGone() {
        std::error_code ec;
        fs::remove_all(fs::temp_directory_path().string() + "/rxdoorwalk-media-" + std::to_string(getpid()), ec);
    }
} setupMediaGone;

// Licence, readme, setup menu (install), the printer not in the list, Browse: the port LPT2:, Search,
// Next, Install; on the finish page the printer renamed, then Finish.
std::string SetupTyped(bool nt4) {
    return walk::Typed(nt4, ("click 1006\nclick 1143\nclick 1143\nclick 1012\nclick 1014\nchoose 1061 LPT2:  Local Port\nclick 1063\n"
                             "click 1025\nclick 1030\nselect 1022 0\nclick 1023\nset 1035 " +
                             std::string(kRenamed) + "\nclick 1079\nclick 1033\n")
                                .c_str());
}

Run RunOf(Door d, bool nt4, const std::string& root) {
    const std::vector<std::string> as{std::string("RX_USER_NAME=") + kRunner};
    switch (d) {
    case Door::Own:
        return {RXPRINT_PATH, {"--pages", "1", "--output", root + "/own.prn"}, {}, {}, as};
    case Door::Rxinstall:
        return {RXINSTALL_PATH, {"install", "--media", walk::kMedia, "--printer", "LPT1:"}, {}, {}, as};
    case Door::Setup: {
        std::vector<std::string> vars = as;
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

// The state after the first doors of an order (one or two), prepared once
// per build.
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

// The person the calls of this process act for, until the scope ends.
class AsPerson {
public:
    explicit AsPerson(const char* who) {
        if (const char* now = std::getenv("RX_USER_NAME")) before_ = now, had_ = true;
        setenv("RX_USER_NAME", who, 1);
    }
    ~AsPerson() {
        if (had_) setenv("RX_USER_NAME", before_.c_str(), 1);
        else unsetenv("RX_USER_NAME");
    }

private:
    std::string before_;
    bool had_ = false;
};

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

std::vector<std::string> FilesBelow(const std::string& dir) {
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path().string());
    return files;
}

// A job the interpreter reads whole, with ink on its first page.
void ExpectPrinted(const std::string& job, const std::string& printer) {
    const rxtest::PrintedJob printed = rxtest::PrintJob(job);
    EXPECT_TRUE(printed.accepted) << printer << ": " << printed.report;
    ASSERT_FALSE(printed.pages.empty()) << printer << ": " << printed.report;
    EXPECT_FALSE(printed.pages[0].Blank()) << printer;
}

class DoorOrders : public ::testing::TestWithParam<Order> {};

}  // namespace

TEST_P(DoorOrders, EveryPrinterPrintsAndEveryonesPreferencesComeBack) {
    const Order& order = GetParam();
    if (!order.sampled && !std::getenv("RX_DOORWALK_ALL"))
        GTEST_SKIP() << "an order of three outside CI's sample: RX_DOORWALK_ALL=1 walks it";
    RX_NEED_INTERPRETER();
    const bool nt4 = order.nt4;
    const std::vector<Door> prefix(order.doors.begin(), order.doors.begin() + 2);
    const std::string prepared = PreparedAfter(nt4, prefix);
    ASSERT_FALSE(prepared.empty());

    rxtest::TempRoot root;
    const std::string r = root.path();
    ASSERT_EQ(rxinstalltest::Shell("cp -a " + Quote(prepared) + "/. " + Quote(r)).code, 0);
    rx::ResetStateRoot();
    if (order.doors.size() == 3) Through(order.doors[2], nt4, r);
    WriteSpooler(r);
    if (HasFatalFailure()) return;
    AsPerson runner(kRunner);

    // One printer for each door, each on its own port.
    const RunEnd listed = RunIn(r, {}, walk::Rx({"list"}));
    ASSERT_EQ(listed.code, 0) << listed.out;
    const auto printers = Printers(listed.out);
    std::set<std::string> expected;
    for (Door d : order.doors)
        expected.insert(d == Door::Own ? std::string("own") : d == Door::Rxinstall ? kDevicePrinter : kRenamed);
    std::set<std::string> found;
    for (const auto& [name, port] : printers) found.insert(name.rfind(kOwnPrefix, 0) == 0 ? "own" : name);
    EXPECT_EQ(found, expected) << listed.out;
    EXPECT_EQ(printers.size(), order.doors.size()) << listed.out;
    // The driver with its version and its system, whichever door installed it first.
    EXPECT_NE(listed.out.find(std::string("\ndriver\tRXA PCL Driver\t2.57.0.1\t") +
                              (order.nt4 ? "NT4.0" : "2000/XP/Server2003/Vista/Server2008") + "\n"),
              std::string::npos)
        << listed.out;
    EXPECT_EQ(listed.out.find("\ndriver\t"), listed.out.rfind("\ndriver\t")) << listed.out;

    // Every printer prints.
    for (const auto& [name, port] : printers) {
        SCOPED_TRACE(name);
        const bool own = name.rfind(kOwnPrefix, 0) == 0;
        const std::string job = own ? r + "/own.prn" : port == "LPT1:" ? r + "/lpt1.prn" : r + "/lpt2.prn";
        std::error_code ec;
        fs::remove(job, ec);
        const walk::Run print = own ? RunOf(Door::Own, nt4, r)
                              : walk::Run{RXPRINT_PATH, {"--printer", name, "--pages", "1"}, {}, {}, {}};
        const RunEnd printed = RunIn(r, {std::string("RX_USER_NAME=") + kRunner}, print);
        ASSERT_EQ(printed.code, 0) << printed.out;
        ExpectPrinted(job, name);
    }

    // Two people's preferences on every printer, kept by the uninstall.
    for (const auto& [name, port] : printers) SetPreferences(name);
    if (HasFatalFailure()) return;
    const std::string keep = r + "/drive_c/kept";
    const RunEnd kept = RunIn(r, {}, walk::Rx({"uninstall", "--media", walk::kMedia, "--keep-settings", keep}));
    ASSERT_EQ(kept.code, 0) << kept.out;
    EXPECT_TRUE(Printers(RunIn(r, {}, walk::Rx({"list"})).out).empty());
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
        EXPECT_NE(index.find(name), std::string::npos) << name << " is not in the settings index\n" << index;

    // rxinstall's printer comes back with both people's preferences.
    bool reinstalled = false;
    for (Door d : order.doors) reinstalled = reinstalled || d == Door::Rxinstall;
    if (reinstalled) {
        const RunEnd back = RunIn(
            r, {}, walk::Rx({"install", "--media", walk::kMedia, "--printer", "LPT1:", "--settings", keep}));
        ASSERT_EQ(back.code, 0) << back.out;
        EXPECT_NE(back.out.find(std::string("settings\t") + kDevicePrinter + "\trestored\n"), std::string::npos)
            << back.out;
        EXPECT_EQ(PreferencesOf("ada", kDevicePrinter), (std::pair<int, int>{9, DMORIENT_PORTRAIT}));
        EXPECT_EQ(PreferencesOf("bo", kDevicePrinter), (std::pair<int, int>{5, DMORIENT_LANDSCAPE}));
        const RunEnd gone = RunIn(r, {}, walk::Rx({"uninstall", "--media", walk::kMedia}));
        ASSERT_EQ(gone.code, 0) << gone.out;
    }
    // The last uninstall leaves no driver file.
    EXPECT_EQ(FilesBelow(r + "/drivers/w32x86"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Walk, DoorOrders, ::testing::ValuesIn(Orders()),
                         [](const ::testing::TestParamInfo<Order>& i) { return Name(i.param); });
