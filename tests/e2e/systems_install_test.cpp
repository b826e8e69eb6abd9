// Every system the platform can be, through both front doors, each on a
// fresh state root: rxinstall installs the media's driver and a printer on
// the local port LPT1: (whose jobs go to a file, which the interpreter
// reads), and Setup in the terminal does the same through its manual
// printer dialog; or both refuse the system at once with the media's
// message and leave the state root as it was, and so does rxprint's own
// set-up (its NT 4.0 printer too) where no driver of the media runs, by the
// same rule. Never half an installation.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "commandrun.h"
#include "holdings.h"
#include "printcheck.h"
#include "rxtest.h"

namespace fs = std::filesystem;

namespace {

using e2e::CommandResult;
using e2e::ShellQuote;

constexpr char kUnsupported[] = "This printer driver does not support this version of Windows.";
constexpr char kServicePack[] = "Setup needs Service Pack 6 or later on Windows NT 4.0.";

struct System {
    const char* name;     // the test's name
    const char* lines;    // [System] of system.ini
    const char* refusal;  // the media's message, or null: the system is served
    const char* driverFile;  // served: the graphics library in its version folder
};

// Every OS profile of the platform (platform/base/src/osprofile.cpp).
const System kSystems[] = {
    {"Windows95", "Profile=95", kUnsupported, nullptr},
    {"Windows98", "Profile=98", kUnsupported, nullptr},
    {"Windows98SE", "Profile=98se", kUnsupported, nullptr},
    {"WindowsMe", "Profile=me", kUnsupported, nullptr},
    {"Windows9xOther", "Profile=9x", kUnsupported, nullptr},
    {"Win32s", "Profile=win32s", kUnsupported, nullptr},
    {"WindowsNT351", "Profile=nt3", kUnsupported, nullptr},
    {"WindowsNT4SP5", "Profile=nt4\r\nServicePack=5\r\nTcpIpPrinting=1", kServicePack, nullptr},
    {"WindowsNT4SP6", "Profile=nt4\r\nServicePack=6\r\nTcpIpPrinting=1", nullptr, "w32x86/2/RUVA6G1.DLL"},
    {"Windows2000", "Profile=2000", nullptr, "w32x86/3/RUVA6G2.DLL"},
    {"WindowsXP", "Profile=xp", nullptr, "w32x86/3/RUVA6G2.DLL"},
    {"WindowsXPx64", "Profile=xpx64", kUnsupported, nullptr},
    {"WindowsServer2003", "Profile=2003", nullptr, "w32x86/3/RUVA6G2.DLL"},
    {"WindowsServer2003x64", "Profile=2003x64", kUnsupported, nullptr},
    {"WindowsServer2003Itanium", "Profile=2003ia64", kUnsupported, nullptr},
    {"WindowsVista", "Profile=vista", nullptr, "w32x86/3/RUVA6G2.DLL"},
    {"WindowsVistax64", "Profile=vistax64", kUnsupported, nullptr},
    {"Windows7", "Profile=win7", nullptr, "w32x86/3/RUVA6G2.DLL"},
    {"Windows7x64", "Profile=win7x64", kUnsupported, nullptr},
};

// A fresh state root of the system, LPT1: a file beside it; its stores made
// (rxinstall list), so that what a run adds is all the run's.
std::string FreshRoot(const std::string& root, const System& s) {
    fs::create_directories(root);
    rxtest::WriteFile(root + "/system.ini", std::string("[System]\r\n") + s.lines + "\r\nTimeScale=1000\r\n");
    rxtest::WriteFile(root + "/spooler.ini", "[Devices]\r\nLPT1:=" + root + ".lpt1\r\n");
    e2e::RunShell("RX_ROOT=" + ShellQuote(root) + " " + ShellQuote(std::string(RX_BIN_DIR) + "/rxinstall") + " list");
    return root;
}

CommandResult On(const std::string& root, const std::string& program, const std::vector<std::string>& args) {
    std::string cmd = "RX_ROOT=" + ShellQuote(root) + " " + ShellQuote(std::string(RX_BIN_DIR) + "/" + program);
    for (const std::string& a : args) cmd += " " + ShellQuote(a);
    return e2e::RunShell(cmd);
}

// The media's Setup.exe in the terminal, with the script on its input: the
// licence, the readme, the setup menu (install), the search (no printer of
// the media answers), the manual printer dialog with the local port LPT1:
// (chosen at first), the printer it found, Install, Finish.
CommandResult SetupInstallsOnLpt1(const std::string& root, const std::string& media) {
    const std::string script = root + ".in";
    rxtest::WriteFile(script, "click 1006\nclick 1143\nclick 1143\nclick 1012\nclick 1014\nclick 1060\nclick 1063\n"
                              "click 1025\nclick 1030\nclick 1033\n");
    return e2e::RunShell("cd " + ShellQuote(media) + " && RX_ROOT=" + ShellQuote(root) +
                         " RX_UI_RESPONDER=terminal ./Setup.exe < " + ShellQuote(script));
}

class SystemsInstall : public ::testing::TestWithParam<System> {
public:
    // One copy of the media for the suite: both doors only read it.
    static void SetUpTestSuite() {
        media_ = new rxtest::TempRoot;
        fs::copy(RX_MEDIA_ROOT, Media(), fs::copy_options::recursive);
    }
    static void TearDownTestSuite() {
        delete media_;
        media_ = nullptr;
    }

protected:
    static std::string Media() { return media_->path() + "/media"; }
    // A served system: the door installed the driver and the printer on
    // LPT1:, which prints a job (read by the printer when read is set).
    void ExpectInstalled(const std::string& root, const CommandResult& r, const char* door, bool read) {
        SCOPED_TRACE(door);
        const System& s = GetParam();
        EXPECT_EQ(r.status, 0) << r.output;
        const std::string listed = On(root, "rxinstall", {"list"}).output;
        EXPECT_NE(listed.find("printer\tVARSEL TORDANE RXA\tLPT1:\tRXA PCL Driver\n"), std::string::npos) << listed;
        EXPECT_TRUE(fs::is_regular_file(root + "/drivers/" + s.driverFile)) << s.driverFile;
        CommandResult printed = On(root, "rxprint", {"--printer", "VARSEL TORDANE RXA"});
        ASSERT_EQ(printed.status, 0) << printed.output;
        ASSERT_TRUE(fs::is_regular_file(root + ".lpt1")) << "no job reached LPT1:";
        EXPECT_EQ(rxtest::ReadFile(root + ".lpt1").rfind("\x1b%-12345X@PJL", 0), 0u);
        if (read && e2e::InterpreterThere()) {
            rxtest::PrintedJob job = rxtest::PrintJob(root + ".lpt1");
            EXPECT_TRUE(job.accepted) << job.report;
            EXPECT_EQ(job.pages.size(), 2u) << job.report;
        }
    }
    // A refused system: the media's message, and the state root as it was
    // but for the system's temporary folder (the run's work folder in it is
    // gone again).
    void ExpectRefused(const std::string& root, const std::set<std::string>& fresh, const CommandResult& r,
                       const char* door) {
        SCOPED_TRACE(door);
        std::error_code ec;
        EXPECT_NE(r.output.find(GetParam().refusal), std::string::npos) << r.output;
        std::set<std::string> now = e2e::Holdings(root, "system.ini"), before = fresh;
        now.erase("folder temp");
        before.erase("folder temp");
        // The spooler's driver folder, which every Windows system has and
        // the platform makes when it is first asked for it (empty).
        if (fs::is_empty(root + "/drivers/w32x86", ec)) now.erase("folder drivers/w32x86");
        if (fs::is_empty(root + "/drivers", ec) || !now.count("folder drivers/w32x86")) {
            bool other = false;
            for (const std::string& h : now) other = other || h.rfind("folder drivers/", 0) == 0 || h.rfind("file drivers/", 0) == 0;
            if (!other) now.erase("folder drivers");
        }
        EXPECT_EQ(now, before) << "a refused system was changed";
    }
    rxtest::TempRoot base_;
    static rxtest::TempRoot* media_;
};

rxtest::TempRoot* SystemsInstall::media_ = nullptr;

TEST_P(SystemsInstall, InstalledOrRefusedAtOnceThroughBothDoors) {
    const System& s = GetParam();
    const std::vector<std::string> install = {"install", "--media", Media(), "--printer", "LPT1:"};
    if (s.refusal) {
        // Both doors on one state root, which neither changes.
        const std::string root = FreshRoot(base_.path() + "/refused", s);
        const std::set<std::string> fresh = e2e::Holdings(root, "system.ini");
        CommandResult r = On(root, "rxinstall", install);
        EXPECT_EQ(r.status, 2) << r.output;
        ExpectRefused(root, fresh, r, "rxinstall");
        r = SetupInstallsOnLpt1(root, Media());
        EXPECT_EQ(r.output.find("License"), std::string::npos) << "the wizard was shown:\n" << r.output;
        ExpectRefused(root, fresh, r, "Setup");
        // rxprint's own printer is refused alike, on every run and by the
        // same rule (NT 4.0 before its Service Pack 6 too, its NT 4.0
        // printer as well): no driver of the media is installed for it to
        // load.
        const struct {
            const char* run;
            std::vector<std::string> args;
        } runs[] = {{"rxprint", {"--output", root + ".prn"}},
                    {"rxprint again", {"--output", root + ".prn"}},
                    {"rxprint --nt4", {"--nt4", "--output", root + ".prn"}}};
        for (const auto& run : runs) {
            r = On(root, "rxprint", run.args);
            EXPECT_EQ(r.status, 1) << r.output;
            EXPECT_EQ(r.output.find("installed the driver"), std::string::npos) << r.output;
            EXPECT_FALSE(fs::exists(root + ".prn")) << run.run;
            ExpectRefused(root, fresh, r, run.run);
        }
        return;
    }
    const std::string command = FreshRoot(base_.path() + "/command", s);
    ExpectInstalled(command, On(command, "rxinstall", install), "rxinstall", true);
    const std::string wizard = FreshRoot(base_.path() + "/wizard", s);
    // The same driver's job again: the printer's reading is the command's.
    ExpectInstalled(wizard, SetupInstallsOnLpt1(wizard, Media()), "Setup", false);
}

INSTANTIATE_TEST_SUITE_P(EveryProfile, SystemsInstall, ::testing::ValuesIn(kSystems),
                         [](const ::testing::TestParamInfo<System>& i) { return std::string(i.param.name); });

}  // namespace
