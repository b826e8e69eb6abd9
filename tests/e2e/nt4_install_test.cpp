// The media as built on Windows NT 4.0 (a state root of the profile nt4,
// service pack 6, with Windows' TCP/IP printing), in a network namespace of
// the test's own (the program runs itself again under `unshare -rn`,
// or `unshare -n` as root where user namespaces are off): snmpd answers as the printer
// "Lab Printer" on 127.0.0.2, its LPD (127.0.0.2:515) is a listener of the
// test's own (the state root's TcpPortMap leads there), and a file stands
// for the parallel port LPT1:.
//
// rxinstall installs the media's NT 4.0 driver (the kernel-mode images and
// their companions in drivers/w32x86/2, as the media carry them) and a
// printer on LPT1: and one for the network printer, on the LPR port that
// the LPR Port monitor's dialog makes; a job printed to each equals the job
// of the same printer installed on Windows XP from the same media (another
// state root) but for the values of one job, a secure print job's
// enciphered key too; the INF put the secret-text cipher's settings in
// place. The update replaces the NT 4.0
// driver by the newer NT 4.0 package of a signed Driver.ini; the uninstall
// leaves nothing behind but what the installer keeps. Setup in the
// terminal does the same for the network printer. Windows 98 is refused by
// both, with the media's message.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commandrun.h"
#include "holdings.h"
#include "joblistener.h"
#include "lpdlistener.h"
#include "printcheck.h"
#include "printedpages.h"
#include "rxtest.h"
#include "snmpagent.h"
#include "need.h"

namespace fs = std::filesystem;

namespace {

constexpr char kInside[] = "RX_NT4_INSTALL_NETNS";
constexpr char kDevice[] = "127.0.0.2";
constexpr char kObjectId[] = "1.3.6.1.4.1.98009.1.1.1";

using e2e::CommandResult;
using e2e::ShellQuote;

// The files the media's NT 4.0 package installs into the version-2 folder.
const char* const kNt4Files[] = {"RUVA6G1.DLL", "RUVA5G1.DLL", "RUVAXG1.DLL", "RUVA5F1.DLL", "RUVAXF1.DLL",
                                 "RUVA6U1.DLL", "RUVA6T1.DLL", "VEDIZOZ.DLL", "RUVAQBD.DLL", "RUVAQPN.DLL",
                                 "RUVA6G1.INI", "RUVA6G1.PPD", "RUVA6U1.HLP", "RXPCL4.UNF",  "RUVA610.qsf"};

// A built command run on a state root of its own.
CommandResult On(const std::string& root, const std::string& program, const std::vector<std::string>& args,
                 const std::string& input = "") {
    std::string cmd = "RX_ROOT=" + ShellQuote(root) + " " + ShellQuote(std::string(RX_BIN_DIR) + "/" + program);
    for (const std::string& a : args) cmd += " " + ShellQuote(a);
    if (!input.empty()) cmd += " < " + ShellQuote(input);
    return e2e::RunShell(cmd);
}

// A state root of the system named, with the SNMP agent's port, a file for
// LPT1: and what else its system.ini needs.
void MakeRoot(const std::string& root, const std::string& system, int snmpPort) {
    fs::create_directories(root + "/windows");
    rxtest::WriteFile(root + "/system.ini", "[System]\r\n" + system + "TimeScale=1000\r\n");
    rxtest::WriteFile(root + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(snmpPort) + "\n");
    rxtest::WriteFile(root + "/spooler.ini", "[Devices]\r\nLPT1:=" + root + ".lpt1\r\n");
}

// The NT 4.0 root's system.ini, its LPD leading to the test's listener.
void Nt4System(const std::string& root, int lpdPort) {
    rxtest::WriteFile(root + "/system.ini", "[System]\r\nProfile=nt4\r\nServicePack=6\r\nTcpIpPrinting=1\r\n"
                                            "TimeScale=1000\r\nTcpPortMap=127.0.0.2:515=127.0.0.1:" +
                                                std::to_string(lpdPort) + "\r\n");
}

// The printers an installation reports, in order.
std::vector<std::string> Printers(const std::string& out) {
    std::vector<std::string> names;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("printer\t", 0) == 0) names.push_back(line.substr(8));
    return names;
}

// What an uninstall leaves on purpose: the printers' ports (Setup.ini
// EnableDeletePort is 0) with what the LPR Port monitor keeps of its port,
// the secret-text cipher's settings (the INF's registry entries, which the
// removal of a driver leaves, as on Windows),
// each person's own lists and default printer (under HKEY_USERS), the update's work folder, the
// print-notification library's record of the jobs, the spooler's standard
// monitors and ports, and the empty folders and keys of the system.
const std::regex& Kept() {
    static const std::regex kept(
        R"(^(folder .*|key .*|spooler (monitors|ports) .*)"
        R"(|value HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\LPR Port\\Ports\\127\.0\.0\.2:print .*)"
        R"(|value HKEY_USERS\\[^\\]+\\Software\\VARSEL TORDANE\\.*)"
        R"(|value HKEY_LOCAL_MACHINE\\SOFTWARE\\VARSEL TORDANE\\PCL\\Graphics (CipherKeyTable|PublicBoxKey) .*)"
        R"(|file windows/win\.ini .*)"
        R"(|file temp/Quillet[0-9a-f]{8}/.*)"
        R"(|file notify/registrations\.txt .*))");
    return kept;
}

// The NT 4.0 driver's files in the version-2 folder are the media's (but
// for the uninstall descriptor of an update, which names the newer
// version), and no file of the 2000/XP driver is anywhere in the driver
// tree.
void ExpectTheNt4Driver(const std::string& root, const std::string& media, bool updated = false) {
    const std::string v2 = root + "/drivers/w32x86/2/";
    for (const char* f : kNt4Files) {
        ASSERT_TRUE(fs::exists(v2 + f)) << f << " is not in the version-2 folder";
        if (updated && std::string(f) == "RXPCL4.UNF") continue;
        EXPECT_TRUE(rxtest::ReadFile(v2 + f) == rxtest::ReadFile(media + "/Drivers/RXPCL4/" + f)) << f;
    }
    // The package's own driver-interface library, where its Driver.ini
    // component names it.
    EXPECT_TRUE(fs::exists(v2 + "RXPCL4/RXDRVIF.DLL"));
    for (const auto& e : fs::recursive_directory_iterator(root + "/drivers"))
        EXPECT_EQ(e.path().filename().string().find("G2.DLL"), std::string::npos) << e.path();
}

void ExpectNoNt4Driver(const std::string& root) {
    for (const char* f : kNt4Files)
        EXPECT_FALSE(fs::exists(root + "/drivers/w32x86/2/" + f)) << f << " stayed after the uninstall";
}

// One job through an LPD listener of the test's own.
std::string PrintOverLpd(const std::string& root, const std::string& printer,
                         const std::vector<std::string>& settings = {}) {
    rxtest::LpdListener lpd;
    if (!lpd.ok()) {
        ADD_FAILURE() << "no LPD listener";
        return {};
    }
    Nt4System(root, lpd.Port());
    std::vector<std::string> args = {"--printer", printer};
    args.insert(args.end(), settings.begin(), settings.end());
    CommandResult r = On(root, "rxprint", args);
    EXPECT_EQ(r.status, 0) << r.output;
    if (r.status != 0) return {};  // nothing comes to the listener
    lpd.Wait();
    EXPECT_EQ(lpd.queue, "print");
    // The control file names the document and the person who printed it.
    EXPECT_NE(lpd.control.find("\nJRX sample document\n"), std::string::npos) << lpd.control;
    EXPECT_EQ(lpd.control.find("\nPuser\n"), std::string::npos) << lpd.control;
    return lpd.data;
}

std::string PrintToLpt1(const std::string& root, const std::string& printer,
                        const std::vector<std::string>& settings = {}) {
    std::error_code ec;
    fs::remove(root + ".lpt1", ec);
    std::vector<std::string> args = {"--printer", printer};
    args.insert(args.end(), settings.begin(), settings.end());
    CommandResult r = On(root, "rxprint", args);
    EXPECT_EQ(r.status, 0) << r.output;
    // The command names the folder of the printer's driver: on NT 4.0 the
    // version-2 folder.
    if (rxtest::ReadFile(root + "/system.ini").find("Profile=nt4") != std::string::npos)
        EXPECT_NE(r.output.find("driver directory " + root + "/drivers/w32x86/2\n"), std::string::npos) << r.output;
    return fs::exists(root + ".lpt1") ? rxtest::ReadFile(root + ".lpt1") : std::string();
}

// The NT 4.0 job is the 2000/XP job; with a file, the job is kept there and
// the printer reads two pages with ink.
void ExpectLikeTheXpJob(const std::string& nt4, const std::string& xp, const std::string& file = "") {
    ASSERT_FALSE(nt4.empty());
    ASSERT_FALSE(xp.empty());
    EXPECT_TRUE(e2e::MaskedJob(nt4) == e2e::MaskedJob(xp)) << "the NT 4.0 job is the 2000/XP job";
    if (file.empty()) return;
    rxtest::WriteFile(file, nt4);
    if (!e2e::InterpreterThere()) return;
    rxtest::PrintedJob printed = rxtest::PrintJob(file);
    EXPECT_TRUE(printed.accepted) << printed.report;
    ASSERT_EQ(printed.pages.size(), 2u) << printed.report;
    for (const auto& page : printed.pages) EXPECT_FALSE(page.Blank());
}

// The secret-text cipher's settings that the INF's install section writes
// (its AddReg): the key table and the public box key text are in place.
void ExpectTheCipherSettings(const std::set<std::string>& holdings) {
    for (const char* name : {"CipherKeyTable", "PublicBoxKey"}) {
        const std::string value = std::string("value HKEY_LOCAL_MACHINE\\SOFTWARE\\VARSEL TORDANE\\PCL\\Graphics ") + name + " ";
        bool there = false;
        for (const std::string& line : holdings) there = there || line.rfind(value, 0) == 0;
        EXPECT_TRUE(there) << name << " was not installed";
    }
}

// Runs the calling test again in a network namespace of its own.
void RunInNetworkNamespace(const char* filter) {
    std::string nsWhy;
    const std::string ns = rxtest::NetNamespace(&nsWhy);
    if (ns.empty()) RX_CANNOT_RUN() << "no network namespace can be made here: " << nsWhy;
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    CommandResult r = e2e::RunShell(std::string(kInside) + "=1 " + ns + " " + ShellQuote(self) +
                                    " --gtest_filter=" + filter);
    EXPECT_EQ(r.status, 0) << r.output;
    if (r.output.find("[  SKIPPED ]") != std::string::npos) RX_CANNOT_RUN() << r.output;
}

struct Folders {
    std::vector<std::string> paths;
    ~Folders() {
        std::error_code ec;
        for (const auto& p : paths) fs::remove_all(p, ec);
    }
};

void RxinstallInside() {
    ASSERT_EQ(std::system("ip link set lo up"), 0);
    if (access("/usr/sbin/snmpd", X_OK) != 0) RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
    rxtest::TempRoot nt4;
    const std::string root = nt4.path(), xp = root + ".xp", win98 = root + ".98", media = root + ".media",
                      work = root + ".work";
    Folders gone{{xp, win98, media, work, root + ".lpt1", xp + ".lpt1"}};
    fs::copy(RX_MEDIA_ROOT, media, fs::copy_options::recursive);
    fs::create_directories(work);
    const int port = FreeUdpPort();
    MakeRoot(root, "", port);
    Nt4System(root, 9);
    MakeRoot(xp, "Profile=xp\r\n", port);
    MakeRoot(win98, "Profile=98\r\n", port);
    Agent agent(root, kDevice, port, "Lab Printer", kObjectId);
    ASSERT_TRUE(agent.ready()) << "snmpd did not answer";
    e2e::JobListener device(kDevice);
    ASSERT_TRUE(device.ok()) << "127.0.0.2:9100 cannot be listened on";

    // Windows 98: the media carry no driver for it.
    const std::string refusal = "This printer driver does not support this version of Windows.";
    CommandResult refused = On(win98, "rxinstall", {"install", "--media", media, "--printer", "LPT1:"});
    EXPECT_EQ(refused.status, 2) << refused.output;
    EXPECT_NE(refused.output.find(refusal), std::string::npos) << refused.output;
    EXPECT_FALSE(fs::exists(win98 + "/drivers/win40")) << refused.output;

    // The same installation on NT 4.0 and on XP: a printer on LPT1: and one
    // for the network printer.
    ASSERT_EQ(On(root, "rxinstall", {"list"}).status, 0);  // the system's fresh stores
    const std::set<std::string> fresh = e2e::Holdings(root, "system.ini");
    std::vector<std::string> printers[2];
    for (int i = 0; i < 2; ++i) {
        const std::string& r = i == 0 ? root : xp;
        SCOPED_TRACE(i == 0 ? "NT 4.0" : "XP");
        for (const char* target : {"LPT1:", kDevice}) {
            CommandResult installed = On(r, "rxinstall", {"install", "--media", media, "--printer", target});
            ASSERT_EQ(installed.status, 0) << installed.output;
            const std::vector<std::string> made = Printers(installed.output);
            ASSERT_EQ(made.size(), 1u) << installed.output;
            printers[i].push_back(made[0]);
        }
    }
    EXPECT_EQ(printers[0], printers[1]);
    ExpectTheNt4Driver(root, media);
    const std::string listed = On(root, "rxinstall", {"list"}).output;
    EXPECT_NE(listed.find("printer\t" + printers[0][0] + "\tLPT1:\tRXA PCL Driver\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find("printer\t" + printers[0][1] + "\t127.0.0.2:print\tRXA PCL Driver\n"), std::string::npos)
        << listed;
    EXPECT_NE(listed.find("port\t127.0.0.2:print\tLPR Port\n"), std::string::npos) << listed;

    // Each printer's job equals the XP printer's.
    const std::string xpLocal = PrintToLpt1(xp, printers[1][0]);
    const size_t before = device.Jobs().size();
    ASSERT_EQ(On(xp, "rxprint", {"--printer", printers[1][1]}).status, 0);
    std::vector<std::string> jobs;
    for (int i = 0; i < 600 && (jobs = device.Jobs()).size() == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(jobs.size(), before + 1) << "the XP job did not reach the device";
    ExpectLikeTheXpJob(PrintToLpt1(root, printers[0][0]), xpLocal);
    ExpectLikeTheXpJob(PrintOverLpd(root, printers[0][1]), jobs.back(), work + "/nt4-lpr.prn");
    ExpectTheCipherSettings(e2e::Holdings(root, "system.ini"));
    // Secure print: the password's key, enciphered with the INF's key table
    // (which the printer took into its data when it was added), is the XP
    // job's.
    const std::vector<std::string> secure = {"--set", "172=Secure Print", "--set", "2931=4321", "--set",
                                             "1802=Pa5s-w0r"};
    const std::string nt4Secure = PrintToLpt1(root, printers[0][0], secure);
    EXPECT_NE(nt4Secure.find("\n@PJL SET HOLDKEY = \""), std::string::npos) << "no enciphered key";
    EXPECT_EQ(nt4Secure.find("Error (HOLDKEY)"), std::string::npos);
    ExpectLikeTheXpJob(nt4Secure, PrintToLpt1(xp, printers[1][0], secure));
    // The network printer's lists were first written when the installation
    // asked the device for its options (the media's driver-interface
    // library of the NT 4.0 package): the built-in watermarks have their
    // names, and one of them is chosen by its name as on XP.
    const std::vector<std::string> watermark = {"--set", "501=on", "--set", "502=CONFIDENTIAL"};
    const size_t beforeMark = device.Jobs().size();
    ASSERT_EQ(On(xp, "rxprint", {"--printer", printers[1][1], "--set", "501=on", "--set", "502=CONFIDENTIAL"}).status,
              0);
    for (int i = 0; i < 600 && (jobs = device.Jobs()).size() == beforeMark; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(jobs.size(), beforeMark + 1) << "the XP job with the watermark did not reach the device";
    ExpectLikeTheXpJob(PrintOverLpd(root, printers[0][1], watermark), jobs.back(), work + "/nt4-watermark.prn");

    // The update: the newer NT 4.0 package of a signed Driver.ini takes the
    // driver's place; the printers keep their ports and print on.
    fs::create_directories(work + "/served");
    e2e::Background server({"python3", "-u", RX_SOURCE_DIR "/tools/rxinstall/tests/fileserver.py", work + "/served"});
    ASSERT_FALSE(server.first().empty()) << "the file server did not start";
    const std::string base = "http://127.0.0.1:" + server.first().substr(0, server.first().find('\n'));
    ASSERT_EQ(e2e::RunShell("python3 " RX_SOURCE_DIR "/tests/e2e/journeyupdate.py " + ShellQuote(media) + " " +
                            ShellQuote(work + "/served") + " " + base + " " RX_UPDATE_KEY_DIR "/UpdateKey.key")
                  .status,
              0);
    CommandResult updated = On(root, "rxinstall", {"update", "--media", media, "--url", base + "/Driver.ini"});
    ASSERT_EQ(updated.status, 0) << updated.output;
    EXPECT_NE(updated.output.find("printer\t" + printers[0][1] + "\t127.0.0.2:print\n"), std::string::npos)
        << updated.output;
    EXPECT_NE(rxtest::ReadFile(root + "/drivers/w32x86/2/RXPCL4.UNF").find("DriverVer=08/01/2007,2.58.0.1"),
              std::string::npos);
    ExpectTheNt4Driver(root, media, true);
    ExpectLikeTheXpJob(PrintToLpt1(root, printers[0][0]), xpLocal);

    // The uninstall: nothing of the package stays.
    CommandResult removed = On(root, "rxinstall", {"uninstall", "--media", media});
    ASSERT_EQ(removed.status, 0) << removed.output;
    EXPECT_NE(removed.output.find("unregistered\n"), std::string::npos) << removed.output;
    ExpectNoNt4Driver(root);
    e2e::ExpectOnlyKept(fresh, e2e::Holdings(root, "system.ini"), Kept(), "after the uninstall");
}

// Runs the media's Setup.exe in the terminal on a state root, with a script
// on its input. With RX_UI_PNG_DIR set, the pictures of each run's screens
// go into a folder of their own there, named after the log.
CommandResult RunSetup(const std::string& root, const std::string& media, const std::string& script,
                       const std::string& log) {
    rxtest::WriteFile(log + ".in", script);
    std::string pictures;
    if (const char* dir = std::getenv("RX_UI_PNG_DIR"); dir && *dir) {
        pictures = std::string(dir) + "/" + fs::path(log).stem().string();
        fs::create_directories(pictures);
        pictures = " RX_UI_PNG_DIR=" + ShellQuote(pictures);
    }
    CommandResult r = e2e::RunShell("cd " + ShellQuote(media) + " && RX_ROOT=" + ShellQuote(root) + pictures +
                                    " RX_UI_RESPONDER=terminal ./Setup.exe < " + ShellQuote(log + ".in"));
    rxtest::WriteFile(log, r.output);
    return r;
}

void SetupInside() {
    ASSERT_EQ(std::system("ip link set lo up"), 0);
    if (access("/usr/sbin/snmpd", X_OK) != 0) RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
    rxtest::TempRoot nt4;
    const std::string root = nt4.path(), win98 = root + ".98", media = root + ".media", work = root + ".work";
    Folders gone{{win98, media, work, root + ".lpt1"}};
    fs::copy(RX_MEDIA_ROOT, media, fs::copy_options::recursive);
    fs::create_directories(work);
    const int port = FreeUdpPort();
    MakeRoot(root, "", port);
    Nt4System(root, 9);
    MakeRoot(win98, "Profile=98\r\n", port);
    Agent agent(root, kDevice, port, "Lab Printer", kObjectId);
    ASSERT_TRUE(agent.ready()) << "snmpd did not answer";

    // Windows 98: refused at the start, with the media's message.
    CommandResult refused = RunSetup(win98, media, "", work + "/98.log");
    EXPECT_NE(refused.output.find("This printer driver does not support this version of Windows."),
              std::string::npos)
        << refused.output;
    EXPECT_FALSE(fs::exists(win98 + "/drivers/win40"));

    // The installation: licence, readme, setup menu (install), the search
    // (this network has no broadcast: its request that could not be sent
    // is named, and OK goes on), the manual printer dialog with the
    // device's address, the found printer, Install, Finish.
    ASSERT_EQ(On(root, "rxinstall", {"list"}).status, 0);  // the system's fresh stores
    const std::set<std::string> fresh = e2e::Holdings(root, "system.ini");
    CommandResult installed = RunSetup(root, media,
                                       "click 1006\nclick 1143\nclick 1143\nok\nclick 1012\nclick 1014\nclick 1050\n"
                                       "set 1055 127.0.0.2\nclick 1063\nclick 1025\nclick 1030\nclick 1033\n",
                                       work + "/install.log");
    ASSERT_EQ(installed.status, 0) << installed.output;
    EXPECT_EQ(installed.output.find("did nothing"), std::string::npos) << installed.output;
    EXPECT_EQ(installed.output.find("not one of the buttons"), std::string::npos) << installed.output;
    const std::string listed = On(root, "rxinstall", {"list"}).output;
    EXPECT_NE(listed.find("printer\tLab Printer\t127.0.0.2:print\tRXA PCL Driver\n"), std::string::npos) << listed;
    ExpectTheNt4Driver(root, media);
    const std::string job = PrintOverLpd(root, "Lab Printer");
    rxtest::WriteFile(work + "/wizard-lpr.prn", job);
    if (e2e::InterpreterThere()) {
        rxtest::PrintedJob printed = rxtest::PrintJob(work + "/wizard-lpr.prn");
        EXPECT_TRUE(printed.accepted) << printed.report;
        EXPECT_EQ(printed.pages.size(), 2u) << printed.report;
    }

    // The uninstall: the driver chosen, the printer confirmed.
    CommandResult removed = RunSetup(root, media,
                                     "click 1006\nclick 1143\nclick 1137\nclick 1143\nrow 1148 0\n"
                                     "key 1148 space\nclick 1162\nclick 1168\nok\nok\n",
                                     work + "/uninstall.log");
    ASSERT_EQ(removed.status, 0) << removed.output;
    EXPECT_EQ(On(root, "rxinstall", {"list"}).output.find("printer\t"), std::string::npos);
    ExpectNoNt4Driver(root);
    e2e::ExpectOnlyKept(fresh, e2e::Holdings(root, "system.ini"), Kept(), "after the wizard's uninstall");
}

}  // namespace

// rxprint's own printer on an NT 4.0 system is the NT 4.0 printer: the
// command adds no 2000/XP driver under the media's driver name, so the
// printer installed from the media keeps running its NT 4.0 driver and
// prints the same job after the command's run as before it.
TEST(Nt4Install, TheCommandsOwnPrinterOnNt4LeavesTheMediasNt4DriverInPlace) {
    rxtest::TempRoot nt4;
    const std::string root = nt4.path(), xp = root + ".xp";
    Folders gone{{xp, root + ".lpt1"}};
    MakeRoot(root, "", 9);
    Nt4System(root, 9);
    MakeRoot(xp, "Profile=xp\r\n", 9);
    CommandResult installed = On(root, "rxinstall", {"install", "--media", RX_MEDIA_ROOT, "--printer", "LPT1:"});
    ASSERT_EQ(installed.status, 0) << installed.output;
    const std::vector<std::string> made = Printers(installed.output);
    ASSERT_EQ(made.size(), 1u) << installed.output;
    const std::string before = PrintToLpt1(root, made[0]);

    CommandResult own = On(root, "rxprint", {"--output", root + "/own.prn"});
    ASSERT_EQ(own.status, 0) << own.output;
    EXPECT_NE(own.output.find("this system is Windows NT 4.0: printing through the NT 4.0 printer"), std::string::npos)
        << own.output;
    EXPECT_NE(own.output.find("driver directory " + root + "/drivers/w32x86/2\n"), std::string::npos) << own.output;
    CommandResult asNt4 = On(xp, "rxprint", {"--nt4", "--output", xp + "/nt4.prn"});
    ASSERT_EQ(asNt4.status, 0) << asNt4.output;
    ExpectLikeTheXpJob(rxtest::ReadFile(root + "/own.prn"), rxtest::ReadFile(xp + "/nt4.prn"));

    // The installed printer still runs the media's NT 4.0 driver, and no
    // file of the 2000/XP driver came into the driver tree.
    ExpectTheNt4Driver(root, RX_MEDIA_ROOT);
    const std::string after = PrintToLpt1(root, made[0]);
    ASSERT_FALSE(after.empty());
    EXPECT_TRUE(e2e::MaskedJob(after) == e2e::MaskedJob(before)) << "the installed printer's job changed";
}

TEST(Nt4Install, SetupInstallsAndUninstallsTheNt4DriverInTheTerminal) {
    if (std::getenv(kInside)) {
        SetupInside();
        return;
    }
    RunInNetworkNamespace("Nt4Install.SetupInstallsAndUninstallsTheNt4DriverInTheTerminal");
}

TEST(Nt4Install, RxinstallInstallsPrintsUpdatesAndUninstallsTheNt4DriverOfTheMedia) {
    if (std::getenv(kInside)) {
        RxinstallInside();
        return;
    }
    RunInNetworkNamespace("Nt4Install.RxinstallInstallsPrintsUpdatesAndUninstallsTheNt4DriverOfTheMedia");
}
