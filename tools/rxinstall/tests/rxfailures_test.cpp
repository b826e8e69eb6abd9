// Why rxinstall fails, case by case: each broken media, input or system
// ends with its exit code and a reason that names what is wrong, and
// leaves what was installed before as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "large_answer_peer.h"
#include "rx/winspool.h"
#include "rxtest.h"
#include "snmpagent.h"
#include "rxinstallrun.h"
#include "need.h"

namespace fs = std::filesystem;

namespace {

using rxinstalltest::Outcome;
using rxinstalltest::RxInstall;
using rxinstalltest::Shell;

// Replaces the first match of a pattern in a media file (CR LF kept).
void Edit(const std::string& file, const std::string& pattern, const std::string& with) {
    const std::string text = rxtest::ReadFile(file);
    const std::string changed = std::regex_replace(text, std::regex(pattern), with, std::regex_constants::format_first_only);
    ASSERT_NE(changed, text) << file << ": " << pattern;
    rxtest::WriteFile(file, changed);
}

// What an installation left of the driver under a state root: every file
// and folder of the driver trees but the system's own folders.
std::vector<std::string> LeftOfTheDriver(const std::string& root) {
    static const std::set<std::string> system{"drivers/w32x86", "drivers/x64", "drivers/win40", "drivers/color"};
    std::vector<std::string> left;
    for (const char* tree : {"drivers", "driverstore", "windows/inf"}) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root + "/" + tree, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const std::string rel = fs::relative(it->path(), root).string();
            if (!(it->is_directory() && system.count(rel))) left.push_back(rel);
        }
    }
    return left;
}

class RxInstallFailures : public ::testing::Test {
protected:
    void SetUp() override {
        if (access("/usr/sbin/snmpd", X_OK) != 0) RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
        port_ = FreeUdpPort();
        rxtest::WriteFile(root_.path() + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(port_) + "\n");
        agent_ = std::make_unique<Agent>(root_.path(), "127.0.0.2", port_, "Lab Printer", "1.3.6.1.4.1.98009.1.1.1");
        ASSERT_TRUE(agent_->ready()) << "snmpd did not answer";
    }
    // A fresh copy of the media as the build makes it, and a fresh system.
    std::string FreshMedia(int n, const char* profile = "xp") {
        for (const char* folder : {"drivers", "spooler", "windows/inf", "driverstore"}) fs::remove_all(root_.path() + "/" + folder);
        for (const char* extra : {"", "-wal", "-shm"}) fs::remove(root_.path() + "/registry.db" + extra);
        // The stores go on purpose: the record of the stores made forgets
        // them, as a state root where they were never made has none.
        fs::remove(root_.path() + "/stores");
        rxtest::WriteFile(root_.path() + "/system.ini",
                          std::string("[System]\r\nProfile=") + profile + "\r\nTimeScale=1000\r\n");
        const std::string media = root_.path() + "/drive_d/media" + std::to_string(n);
        fs::create_directories(media);
        fs::copy(RX_MEDIA_ROOT, media, fs::copy_options::recursive);
        return media;
    }
    struct Case {
        const char* what;
        const char* profile;  // [System] Profile (and further lines)
        // Breaks the fresh media (or the system); returns the arguments.
        std::function<std::vector<std::string>(const std::string& media)> prepare;
        int code;
        std::vector<std::string> says;    // every one in the output
        std::vector<std::string> notSays; // none of these
    };
    static std::vector<std::string> Install(const std::string& media) {
        return {"install", "--media", media, "--printer", "127.0.0.2"};
    }
    // Each case on a fresh system and media: its exit code and reason, and
    // nothing of the driver left behind.
    void Run(const std::vector<Case>& cases) {
        int n = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const std::string media = FreshMedia(++n, c.profile);
            const std::vector<std::string> args = c.prepare(media);
            if (HasFatalFailure()) return;
            Outcome r = RxInstall(args);
            EXPECT_EQ(r.code, c.code) << r.out;
            for (const std::string& s : c.says)
                EXPECT_NE(r.out.find(s), std::string::npos) << "wants \"" << s << "\":\n" << r.out;
            for (const std::string& s : c.notSays)
                EXPECT_EQ(r.out.find(s), std::string::npos) << "not \"" << s << "\":\n" << r.out;
            EXPECT_EQ(RxInstall({"list"}).out.find("printer\t"), std::string::npos) << "a printer was left";
            // Nor is a file of the driver: not in the driver directory or its
            // version folders, the colour folder, the driver store or the INF
            // folder, nor a folder the installation made.
            EXPECT_EQ(LeftOfTheDriver(root_.path()), std::vector<std::string>{});
        }
    }
    rxtest::TempRoot root_;
    int port_ = 0;
    std::unique_ptr<Agent> agent_;
};

}  // namespace

TEST_F(RxInstallFailures, EachReasonNamesWhatIsWrong) {
    const std::string drivers = "/Drivers/RXPCL/";
    std::unique_ptr<snmptest::LargeAnswerPeer> large;
    Run({
        {"a driver file the INF copies is not on the media", "xp",
         [&](const std::string& m) {
             fs::remove(m + drivers + "RUVA5G2.DLL");
             return Install(m);
         },
         1, {"RUVA5G2.DLL is missing", "(2)"}, {"canceled", "1223"}},
        {"the INF names a driver file it does not copy", "xp",
         [&](const std::string& m) {
             Edit(m + drivers + "RXPCL.INF", "HelpFile=RUVA6U2.HLP", "HelpFile=RUVA6HLP.HLP");
             return Install(m);
         },
         1, {"RUVA6HLP.HLP is missing"}, {}},
        {"a Driver.ini path that leads out of the media", "xp",
         [&](const std::string& m) {
             Edit(m + "/Drivers/Driver.ini", "InfPath=RXPCL\r", "InfPath=..\\..\\Outside\r");
             return Install(m);
         },
         2, {"its key [Comp.1] InfPath names the path ..\\..\\Outside, which leads out of the media's driver folder"},
         {"chosen"}},
        {"the INF names a language monitor the media does not ship", "xp",
         [&](const std::string& m) {
             Edit(m + drivers + "RXPCL.INF", "DefaultDataType=RAW", "DefaultDataType=RAW\r\nLanguageMonitor=\"Lab Monitor,RUVA6LM.DLL\"");
             return Install(m);
         },
         1, {"language monitor Lab Monitor", "RUVA6LM.DLL", "missing"}, {}},
        {"Driver.ini lacks one key", "xp",
         [&](const std::string& m) {
             Edit(m + "/Drivers/Driver.ini", "SearchSNMPID=[^\r\n]*\r?\n", "");
             return Install(m);
         },
         2, {"[Common] SearchSNMPID is missing"}, {"PrinterName", "ComponentNum"}},
        {"an address that does not answer SNMP", "xp",
         [&](const std::string& m) { return std::vector<std::string>{"install", "--media", m, "--printer", "127.0.0.3"}; },
         1, {"127.0.0.3 does not answer SNMP", "UDP port"}, {"cannot be resolved"}},
        // An answer larger than the search's 4096 octets (5,050 to 5,053
        // octets, by the length of its request-id) is no answer that is
        // missing.
        {"an address that answers with more than the search reads", "xp",
         [&](const std::string& m) {
             large = std::make_unique<snmptest::LargeAnswerPeer>("127.0.0.4", port_, 5000);
             return std::vector<std::string>{"install", "--media", m, "--printer", "127.0.0.4"};
         },
         1, {"rxinstall: 127.0.0.4 answered SNMP with 505", " octets, more than the 4096 octets the search reads"},
         {"does not answer"}},
        {"a host name that does not resolve", "xp",
         [&](const std::string& m) {
             return std::vector<std::string>{"install", "--media", m, "--printer", "no-such-printer.invalid"};
         },
         1, {"no-such-printer.invalid cannot be resolved"}, {"does not answer"}},
        // The media carry no Windows 9x driver (the peer-to-peer monitor's
        // roads are the installation library's tests').
        {"Windows 98, which the media do not support", "98", Install,
         2, {"This printer driver does not support this version of Windows."}, {"the port monitor"}},
        // Nor an x64 driver: 64-bit systems, Windows 7 x64 too, are refused.
        {"Windows XP x64", "xpx64", Install, 2, {"This printer driver does not support this version of Windows."}, {}},
        {"Windows Vista x64", "vistax64", Install, 2, {"This printer driver does not support this version of Windows."},
         {}},
        {"Windows 7 x64", "win7x64", Install, 2, {"This printer driver does not support this version of Windows."}, {}},
    });
}

// A driver installation that fails leaves none of its files, on every kind
// of system: where the copies go into the driver directory and on by the
// spooler (2000, NT 4.0), through a staging folder (XP, above), through the
// driver store (Vista).
TEST_F(RxInstallFailures, AFailedDriverInstallationLeavesNoFile) {
    const std::string drivers = "/Drivers/RXPCL/";
    Run({
        {"Windows 2000: a driver file the INF does not copy", "2000",
         [&](const std::string& m) {
             Edit(m + drivers + "RXPCL.INF", "HelpFile=RUVA6U2.HLP", "HelpFile=RUVA6HLP.HLP");
             return Install(m);
         },
         1, {"RUVA6HLP.HLP is missing"}, {}},
        {"Windows NT 4.0: a driver file the INF does not copy", "nt4\r\nServicePack=6",
         [&](const std::string& m) {
             Edit(m + "/Drivers/RXPCL4/RXPCL4.INF", "HelpFile=RUVA6U1.HLP", "HelpFile=RUVA6HLP.HLP");
             return std::vector<std::string>{"install", "--media", m, "--printer", "LPT1:"};
         },
         1, {"RUVA6HLP.HLP is missing"}, {}},
        {"Windows Vista: a driver file the INF does not copy", "vista",
         [&](const std::string& m) {
             Edit(m + drivers + "RXPCL.INF", "HelpFile=RUVA6U2.HLP", "HelpFile=RUVA6HLP.HLP");
             return Install(m);
         },
         1, {"the spooler did not take the driver RXA PCL Driver"}, {}},
    });
}

// A search that meets an answer larger than it reads names the device and
// what came back, where it would list no printer without a word: here the
// directed broadcast of the loopback subnet reaches a device on every
// loopback address, which answers from 127.0.0.1.
TEST_F(RxInstallFailures, ASearchNamesAnAnswerTooLargeToRead) {
    const std::string media = FreshMedia(1);
    const int port = FreeUdpPort();
    rxtest::WriteFile(root_.path() + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(port) + "\n");
    snmptest::LargeAnswerPeer device("0.0.0.0", port, 5000);
    ASSERT_TRUE(device.ok());
    Outcome found = RxInstall({"search", "--media", media, "--subnet", "127.0.0.0/255.255.255.0"});
    EXPECT_EQ(found.code, 0) << found.out;
    EXPECT_NE(found.out.find("rxinstall: 127.0.0.1 answered SNMP with " + std::to_string(device.lastAnswer()) +
                             " octets, more than the 4096 octets the search reads: its answer was not read\n"),
              std::string::npos)
        << found.out;
    EXPECT_NE(found.out.find("no printer of the media's driver was found"), std::string::npos) << found.out;
}

// A printer whose settings cannot be saved keeps the uninstall that would
// keep them, and the update, from removing anything.
TEST_F(RxInstallFailures, ASettingsExportThatFailsRemovesNothing) {
    const std::string media = FreshMedia(1);
    Outcome installed = RxInstall({"install", "--media", media, "--printer", "127.0.0.2"});
    ASSERT_EQ(installed.code, 0) << installed.out;
    // The driver-interface library is gone from the driver directory: it
    // loads neither here nor in Membrix.exe.
    const std::string library = root_.path() + "/drivers/w32x86/3/RXPCL/RXDRVIF.DLL";
    ASSERT_TRUE(fs::exists(library));
    fs::remove(library);
    const std::string before = RxInstall({"list"}).out;
    ASSERT_NE(before.find("printer\tLab Printer\t"), std::string::npos) << before;

    // Membrix.exe gets time to start (its 60 s on a clock 30 times faster).
    rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=30\r\n");
    const std::string keep = root_.path() + "/keep";
    Outcome kept = RxInstall({"uninstall", "--media", media, "--keep-settings", keep});
    EXPECT_EQ(kept.code, 1) << kept.out;
    EXPECT_NE(kept.out.find("the settings of the printer Lab Printer cannot be saved"), std::string::npos) << kept.out;
    EXPECT_NE(kept.out.find("RXPCL\\RXDRVIF.DLL does not load"), std::string::npos) << kept.out;
    EXPECT_NE(kept.out.find("nothing was removed"), std::string::npos) << kept.out;
    EXPECT_EQ(RxInstall({"list"}).out, before);
    // No index entry names a file that was never written.
    EXPECT_FALSE(fs::exists(keep + "/UPIINFO.DAT") &&
                 rxtest::ReadFile(keep + "/UPIINFO.DAT").find("PRTNAME") != std::string::npos);
}

// A settings folder whose name the settings files cannot hold (outside the
// ANSI code page) refuses the uninstall with nothing removed, and the
// folders the run made for it go again: nothing of the run stays. The
// refusal shows the folder, and the file it could not make there, as the
// folder was given: with '/' throughout, never half with '\'.
TEST_F(RxInstallFailures, ASettingsFolderThatCannotBeUsedIsNotLeftBehind) {
    const std::string media = FreshMedia(1);
    Outcome installed = RxInstall({"install", "--media", media, "--printer", "LPT1:"});
    ASSERT_EQ(installed.code, 0) << installed.out;
    const std::string before = RxInstall({"list"}).out;
    fs::create_directories(root_.path() + "/there");
    for (const std::string& keep : {root_.path() + "/kept 保存/山田", root_.path() + "/there/保存"}) {
        SCOPED_TRACE(keep);
        Outcome kept = RxInstall({"uninstall", "--media", media, "--keep-settings", keep});
        EXPECT_EQ(kept.code, 1) << kept.out;
        EXPECT_NE(kept.out.find("cannot be saved in the folder " + keep + " (its index UPIINFO.DAT)"),
                  std::string::npos)
            << kept.out;
        EXPECT_NE(kept.out.find("\"" + keep + "/UPI"), std::string::npos) << kept.out;
        EXPECT_EQ(kept.out.find('\\'), std::string::npos) << kept.out;
        EXPECT_NE(kept.out.find("nothing was removed"), std::string::npos) << kept.out;
        EXPECT_EQ(RxInstall({"list"}).out, before);
    }
    EXPECT_FALSE(fs::exists(root_.path() + "/kept 保存"));
    // A folder that was there before stays.
    EXPECT_TRUE(fs::is_directory(root_.path() + "/there"));
    EXPECT_FALSE(fs::exists(root_.path() + "/there/保存"));
}

// The spooler as the front door finds it: on a full disk its printers and
// ports are listed all the same (reading writes nothing); stopped by a
// process that still runs (an installation restarting the service), list
// and install wait for it (60 s on the root's clock) and then say that the
// service is stopped, rather than answer that the spooler is unavailable,
// list nothing or take a port name for a host name; once it runs again they
// go on.
TEST(RxInstallSpooler, AStoppedSpoolerIsWaitedForAndNamedAndAFullDiskStillLists) {
    rxtest::TempRoot root;
    rxtest::WriteFile(root.path() + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n");
    ASSERT_EQ(RxInstall({"list"}).code, 0);
    Outcome full = Shell("RX_FAULT_DISK_FULL_AT=1 " RXINSTALL_PATH " list");
    EXPECT_EQ(full.code, 0) << full.out;
    EXPECT_NE(full.out.find("port\tLPT1:\tLocal Port\n"), std::string::npos) << full.out;

    ASSERT_TRUE(RxSetSpoolerState(1));  // stopped, by this process
    Outcome listed = RxInstall({"list"});
    Outcome installed = RxInstall({"install", "--media", RX_MEDIA_ROOT, "--printer", "LPT1:"});
    ASSERT_TRUE(RxSetSpoolerState(4));
    const std::string stopped = "rxinstall: the Print Spooler service was stopped by a program that still runs (an "
                                "installation or update restarting it) and did not start again within 60 seconds";
    EXPECT_EQ(listed.code, 1) << listed.out;
    EXPECT_NE(listed.out.find(stopped + ": run this again when it has started"), std::string::npos) << listed.out;
    EXPECT_EQ(installed.code, 1) << installed.out;
    EXPECT_NE(installed.out.find(stopped + ": nothing was done; run this again when it has started"),
              std::string::npos)
        << installed.out;
    for (const Outcome* o : {&listed, &installed}) EXPECT_EQ(o->out.find("1722"), std::string::npos) << o->out;
    // Started again while a door waits: it goes on.
    ASSERT_TRUE(RxSetSpoolerState(1));
    std::thread restart([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        RxSetSpoolerState(4);
    });
    rxtest::WriteFile(root.path() + "/system.ini", "[System]\r\nProfile=xp\r\n");
    Outcome waited = RxInstall({"list"});
    restart.join();
    EXPECT_EQ(waited.code, 0) << waited.out;
    EXPECT_NE(waited.out.find("port\tLPT1:\tLocal Port\n"), std::string::npos) << waited.out;
}
