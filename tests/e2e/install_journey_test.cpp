// A new user's whole journey on a fresh state root with a media folder
// outside it, in a network namespace of the test's own (the program runs
// itself again under `unshare -rn`, or `unshare -n` as root where user namespaces are off):
// a bridge 10.77.0.1/24 carries the broadcast search, net-snmp's snmpd
// answers on 0.0.0.0:161 as the printer "Lab Printer", an RXA (its
// installed options too), a TCP listener on 10.77.0.1:9100 takes the jobs and a
// loopback file server publishes a signed newer driver.
//
// Setup runs in the terminal, as a person types: licence, setup menu,
// printer search, install settings, installation, finish (rename, printer
// properties with the installed-options query, printing preferences with the
// setting library, test page, default printer); then the web update from the
// setup menu, continued after the restart by the logon, the printer keeping
// its installed options and document settings; then the uninstall. The same
// with rxinstall. After each uninstall nothing of the package is
// left but what the installer keeps: the printers' ports, the user's own
// lists, the update's work folder and the system's empty folders and keys.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commandrun.h"
#include "holdings.h"
#include "joblistener.h"
#include "printedpages.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "need.h"

namespace fs = std::filesystem;

namespace {

constexpr char kInside[] = "RX_INSTALL_JOURNEY_NETNS";
constexpr char kDevice[] = "10.77.0.1";

using e2e::Background;
using e2e::ShellQuote;



// snmpd on every address of the namespace, port 161, answering from a
// fixture through printer_agent.py: the family's printer of the device
// query tests, an RXA named "Lab Printer" with the media's sysObjectID.
class Printer {
public:
    explicit Printer(const std::string& dir) {
        fs::create_directories(dir);
        std::string fixture = rxtest::ReadFile(std::string(RX_SOURCE_DIR) + "/devquery/tests/fixtures/printer.txt");
        fixture = std::regex_replace(fixture, std::regex(R"(\.1\.3\.6\.1\.2\.1\.1\.5\.0 string [^\n]*)"),
                                     ".1.3.6.1.2.1.1.5.0 string Lab Printer");
        fixture = std::regex_replace(fixture, std::regex(R"(\.1\.3\.6\.1\.2\.1\.1\.1\.0 string [^\n]*)"),
                                     ".1.3.6.1.2.1.1.1.0 string VARSEL TORDANE RXA");
        fixture += ".1.3.6.1.2.1.1.2.0 objectid .1.3.6.1.4.1.98009.1.1.1\n";
        rxtest::WriteFile(dir + "/fixture.txt", fixture);
        rxtest::WriteFile(dir + "/snmpd.conf", "agentAddress udp:0.0.0.0:161\nrocommunity mervok\n"
                                               "pass_persist .1.3.6.1 /usr/bin/python3 " RX_SOURCE_DIR
                                               "/devquery/tests/fixtures/printer_agent.py " +
                                                   dir + "/fixture.txt\n");
        pid_ = fork();
        if (pid_ == 0) {
            int fd = ::open((dir + "/snmpd.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) dup2(fd, 1), dup2(fd, 2);
            std::string persist = "SNMP_PERSISTENT_DIR=" + dir + "/persist", conf = dir + "/snmpd.conf";
            char* const argv[] = {const_cast<char*>("/usr/sbin/snmpd"), const_cast<char*>("-f"),
                                  const_cast<char*>("-Lo"), const_cast<char*>("-C"), const_cast<char*>("-c"),
                                  conf.data(), const_cast<char*>("-M"), const_cast<char*>("/dev/null"),
                                  const_cast<char*>("-I"), const_cast<char*>("pass_persist,vacm_conf"), nullptr};
            char* const envp[] = {persist.data(), const_cast<char*>("MIBS="), const_cast<char*>("PATH=/usr/bin:/bin"),
                                  nullptr};
            execve(argv[0], argv, envp);
            _exit(127);
        }
    }
    // Up once snmpd says so in its log (it answers from then on).
    bool Ready(const std::string& dir) const {
        for (int i = 0; i < 1200 && pid_ > 0; ++i) {  // up to 30 s on a loaded machine
            if (rxtest::ReadFile(dir + "/snmpd.log").find("NET-SNMP version") != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }
    ~Printer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
};

// What an uninstall leaves that the installer keeps on purpose: the ports
// of the removed printers (Setup.ini EnableDeletePort is 0), the user's own
// lists and default printer, the update's work folder (the continuation
// leaves it in place), the secret-text cipher's settings (the INF's
// registry entries, which the removal of a driver leaves, as on Windows),
// the spooler's standard monitors and ports, the
// print-notification library's record of the jobs registered, and the
// empty folders and keys of the system.
const std::regex& Kept() {
    static const std::regex kept(
        R"(^(folder .*|key .*|spooler (monitors|ports) .*)"
        R"(|value HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\IP_10\.77\.0\.1 .*)"
        R"(|value HKEY_USERS\\[^\\]+\\Software\\VARSEL TORDANE\\.*)"
        R"(|value HKEY_LOCAL_MACHINE\\SOFTWARE\\VARSEL TORDANE\\PCL\\Graphics (CipherKeyTable|PublicBoxKey) .*)"
        R"(|value HKEY_USERS\\[^\\]+\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Device .*)"
        R"(|file temp/Quillet[0-9a-f]{8}/.*)"
        R"(|file notify/registrations\.txt .*))");
    return kept;
}

// A printer's settings that an update must keep: the finisher installed in
// its device sheet (so that the driver accepts stapling) and a document
// setting of its printing preferences (long-edge duplex).
void SetPrinterSettings(const std::string& printer) {
    e2e::CommandResult device =
        e2e::RunPrint({"--printer", printer, "--list-settings", "--device", "804=Installed"});
    ASSERT_EQ(device.status, 0) << device.output;
    std::u16string name = rx::FromUtf8(printer);
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW pd{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, &pd));
    DWORD need = 0;
    GetPrinterW(h, 2, nullptr, 0, &need);
    std::vector<BYTE> record(need);
    ASSERT_TRUE(GetPrinterW(h, 2, record.data(), need, &need));
    auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(record.data());
    ASSERT_NE(pi->pDevMode, nullptr);
    pi->pDevMode->dmDuplex = DMDUP_VERTICAL;
    pi->pDevMode->dmFields |= DM_DUPLEX;
    ASSERT_TRUE(SetPrinterW(h, 2, record.data(), 0));
    ClosePrinter(h);
    ASSERT_EQ(e2e::RunPrint({"--printer", printer, "--list-settings", "--set", "130=on"}).status, 0);
}

// Both still there: stapling accepted, the printer's default two-sided.
void ExpectPrinterSettings(const std::string& printer) {
    e2e::CommandResult staple = e2e::RunPrint({"--printer", printer, "--list-settings", "--set", "130=on"});
    EXPECT_EQ(staple.status, 0) << printer << ": the installed finisher was lost\n" << staple.output;
    std::u16string name = rx::FromUtf8(printer);
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
    DWORD need = 0;
    GetPrinterW(h, 2, nullptr, 0, &need);
    std::vector<BYTE> record(need);
    ASSERT_TRUE(GetPrinterW(h, 2, record.data(), need, &need));
    const auto* pi = reinterpret_cast<const PRINTER_INFO_2W*>(record.data());
    ASSERT_NE(pi->pDevMode, nullptr);
    EXPECT_EQ(pi->pDevMode->dmDuplex, DMDUP_VERTICAL) << printer << ": the document setting was lost";
    ClosePrinter(h);
}

// Runs the media's Setup.exe in the terminal with a script on its input.
e2e::CommandResult RunSetup(const std::string& media, const std::string& script, const std::string& log) {
    rxtest::WriteFile(log + ".in", script);
    e2e::CommandResult r = e2e::RunShell("cd " + ShellQuote(media) + " && RX_UI_RESPONDER=terminal ./Setup.exe < " +
                                 ShellQuote(log + ".in"));
    rxtest::WriteFile(log, r.output);
    return r;
}

std::string Listed() { return e2e::RunCommand("rxinstall", {"list"}).output; }

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The job of the test page, read back by the independent interpreter: one
// page that carries ink.
void ExpectPrints(const std::string& job, const std::string& file) {
    rxtest::WriteFile(file, job);
    RX_NEED_INTERPRETER();
    rxtest::PrintedJob printed = rxtest::PrintJob(file);
    EXPECT_TRUE(printed.accepted) << printed.report;
    ASSERT_EQ(printed.pages.size(), 1u) << printed.report;
    EXPECT_FALSE(printed.pages[0].Blank()) << "the test page is blank";
}

void JourneyInside() {
    ASSERT_EQ(std::system("ip link set lo up && ip link add br0 type bridge && ip addr add 10.77.0.1/24 dev br0 && "
                          "ip link set br0 up && ip route add default dev br0"),
              0);
    rxtest::TempRoot root;
    rxtest::WriteFile(root.path() + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n");
    // The media folder, anywhere: here beside the state root, not in it.
    const std::string media = root.path() + ".media", work = root.path() + ".work";
    fs::create_directories(work);
    fs::copy(RX_MEDIA_ROOT, media, fs::copy_options::recursive);
    struct Gone {
        std::string a, b;
        ~Gone() {
            std::error_code ec;
            fs::remove_all(a, ec);
            fs::remove_all(b, ec);
        }
    } gone{media, work};
    ASSERT_EQ(e2e::RunCommand("rxinstall", {"list"}).status, 0);  // the system's fresh stores
    const std::set<std::string> fresh = e2e::Holdings(root.path(), "snmpd");

    if (access("/usr/sbin/snmpd", X_OK) != 0) RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
    Printer printer(root.path() + "/snmpd");
    e2e::JobListener listener(kDevice);
    ASSERT_TRUE(listener.ok()) << "10.77.0.1:9100 cannot be listened on";
    Background server({"python3", "-u", RX_SOURCE_DIR "/tools/rxinstall/tests/fileserver.py", work + "/served"});
    fs::create_directories(work + "/served");
    ASSERT_FALSE(server.first().empty()) << "the file server did not start";
    const std::string base = "http://127.0.0.1:" + server.first().substr(0, server.first().find('\n'));
    ASSERT_EQ(e2e::RunShell("python3 " RX_SOURCE_DIR "/tests/e2e/journeyupdate.py " + ShellQuote(media) + " " +
                    ShellQuote(work + "/served") + " " + base + " " RX_UPDATE_KEY_DIR "/UpdateKey.key")
                  .status,
              0);
    ASSERT_TRUE(printer.Ready(root.path() + "/snmpd")) << "snmpd did not start";

    // ---- the wizard ----
    // Licence, readme, setup menu (install), the search (its wait dialog
    // closes by itself), the found printer, the install settings (the
    // driver language chosen), Install; then on the finish page: rename,
    // properties with the installed-options query, preferences with the
    // setting library's menu, the test page, Finish.
    e2e::CommandResult installed = RunSetup(media,
                                            "click 1006\nclick 1143\nclick 1143\nclick 1025\nclick 1028\n"
                                            "choose 1070 English\nclick 1075\nclick 1030\n"
                                            "click 1023\nset 1035 Journey Printer\nclick 1079\n"
                                            "click 1025\nset 873 10.77.0.1\nclick 814\nyes\nok\n"
                                            "click 1026\nclick 170\n\nok\n"
                                            "click 1027\nok\nclick 1033\n",
                                            work + "/install.log");
    ASSERT_EQ(installed.status, 0) << installed.output;
    const std::string& out = installed.output;
    EXPECT_NE(out.find("(waiting: this dialog closes by itself)"), std::string::npos) << out;
    EXPECT_NE(out.find("Lab Printer | 10.77.0.1 |"), std::string::npos) << "the search found the printer\n" << out;
    EXPECT_EQ(out.find("did nothing"), std::string::npos) << out;
    EXPECT_EQ(out.find("not one of the buttons"), std::string::npos) << out;
    EXPECT_NE(out.find("listbox 1022 (0 of 1) {*Journey Printer (10.77.0.1)}"), std::string::npos) << out;
    // The installed options came from the device through the driver
    // directory's device query library, at the installation already (the
    // device has no duplex unit, which the driver's default assumes) and
    // again when asked on the device sheet, which the device answers.
    const size_t sheet = out.find("combo 840 ");
    ASSERT_NE(sheet, std::string::npos) << out;
    EXPECT_EQ(out.find("combo 840 \"Not Installed\"", sheet), sheet) << out.substr(sheet, 60);
    const size_t query = out.find("[Option Information]");
    ASSERT_NE(query, std::string::npos) << out;
    EXPECT_EQ(out.find("[Option Information]", query + 1), std::string::npos)
        << "the query ended with a message:\n" << out.substr(query, 400);
    // The setting library lists the driver directory's preset.
    EXPECT_NE(out.find("  2600: "), std::string::npos) << out;
    std::string list = Listed();
    EXPECT_NE(list.find("printer\tJourney Printer\tIP_10.77.0.1\tRXA PCL Driver\n"), std::string::npos) << list;
    EXPECT_EQ(Count(list, "printer\t"), 1u) << list;
    // The finish page made the new printer the default.
    WCHAR name[256] = {};
    DWORD size = 256;
    ASSERT_TRUE(GetDefaultPrinterW(name, &size));
    EXPECT_EQ(rx::ToUtf8(name), "Journey Printer");
    const std::string drivers = root.path() + "/drivers/w32x86/3/";
    for (const char* f : {"RUVAQBD.DLL", "RUVAQPN.DLL", "RUVA620.qsf"})
        EXPECT_TRUE(fs::exists(drivers + f)) << f << " is not in the driver directory";
    // The test page: registered with the print notification, at the device,
    // and it prints.
    std::vector<std::string> jobs;
    for (int i = 0; i < 600 && (jobs = listener.Jobs()).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(jobs.size(), 1u) << "the test page did not reach the device";
    EXPECT_NE(rxtest::ReadFile(root.path() + "/notify/registrations.txt").find("\tJourney Printer\n"),
              std::string::npos);
    ExpectPrints(jobs[0], work + "/testpage.prn");

    // The web update: the setup menu's newest-driver check finds the signed
    // newer driver; the update removes the old one and stages the rest for
    // the next logon, which installs the new driver for the printer again,
    // with its settings.
    SetPrinterSettings("Journey Printer");
    if (::testing::Test::HasFatalFailure()) return;
    e2e::CommandResult updated = RunSetup(media,
                                          "click 1006\nclick 1143\nclick 1185\nyes\nclick 1136\nclick 1143\n"
                                          "click 1171\nok\nok\n",
                                          work + "/update.log");
    ASSERT_EQ(updated.status, 0) << updated.output;
    EXPECT_NE(updated.output.find("RXA PCL Driver | Journey Printer | 2.57.0.1 | 2.58.0.1 |"), std::string::npos)
        << updated.output;
    e2e::CommandResult logon = e2e::RunShell("RX_UI_RESPONDER=terminal " + ShellQuote(std::string(RX_BIN_DIR) + "/rxlogon") +
                                     " </dev/null");
    ASSERT_EQ(logon.status, 0) << logon.output;
    list = Listed();
    EXPECT_NE(list.find("printer\tJourney Printer\tIP_10.77.0.1\tRXA PCL Driver\n"), std::string::npos) << list;
    EXPECT_NE(rxtest::ReadFile(drivers + "RXPCL.UNF").find("DriverVer=08/01/2007,2.58.0.1"), std::string::npos);
    ExpectPrinterSettings("Journey Printer");

    // The uninstall: the driver chosen (a space ticks its box), the printers
    // confirmed; nothing of the package stays.
    e2e::CommandResult removed = RunSetup(media,
                                          "click 1006\nclick 1143\nclick 1137\nclick 1143\nrow 1148 0\n"
                                          "key 1148 space\nclick 1162\nclick 1168\nok\nok\n",
                                          work + "/uninstall.log");
    ASSERT_EQ(removed.status, 0) << removed.output;
    EXPECT_EQ(Count(Listed(), "printer\t"), 0u);
    e2e::ExpectOnlyKept(fresh, e2e::Holdings(root.path(), "snmpd"), Kept(), "after the wizard's uninstall");

    // ---- the same with rxinstall ----
    const std::set<std::string> again = e2e::Holdings(root.path(), "snmpd");
    e2e::CommandResult r = e2e::RunCommand("rxinstall", {"install", "--media", media, "--printer", kDevice});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("printer\tLab Printer\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("registered\n"), std::string::npos) << r.output;
    SetPrinterSettings("Lab Printer");
    if (::testing::Test::HasFatalFailure()) return;
    r = e2e::RunCommand("rxinstall", {"update", "--media", media, "--url", base + "/Driver.ini"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("printer\tLab Printer\tIP_10.77.0.1\n"), std::string::npos) << r.output;
    ExpectPrinterSettings("Lab Printer");
    r = e2e::RunCommand("rxinstall", {"uninstall", "--media", media});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("unregistered\n"), std::string::npos) << r.output;
    e2e::ExpectOnlyKept(again, e2e::Holdings(root.path(), "snmpd"), Kept(), "after rxinstall's uninstall");
    e2e::ExpectOnlyKept(fresh, e2e::Holdings(root.path(), "snmpd"), Kept(), "after both");
}

}  // namespace

TEST(InstallJourney, FromAFreshStateRootToTheUninstallInTheWizardAndWithRxinstall) {
    if (std::getenv(kInside)) {
        JourneyInside();
        return;
    }
    std::string nsWhy;
    const std::string ns = rxtest::NetNamespace(&nsWhy);
    if (ns.empty()) RX_CANNOT_RUN() << "no network namespace can be made here: " << nsWhy;
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    e2e::CommandResult r = e2e::RunShell(std::string(kInside) + "=1 " + ns + " " + ShellQuote(self) +
                                 " --gtest_filter=InstallJourney.*");
    EXPECT_EQ(r.status, 0) << r.output;
    if (r.output.find("[  SKIPPED ]") != std::string::npos) RX_CANNOT_RUN() << r.output;
}
