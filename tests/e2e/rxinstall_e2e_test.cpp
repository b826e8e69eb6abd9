// The installation's front door from end to end, in a network namespace of
// the test's own (the program runs itself again under `unshare -rn`,
// or `unshare -n` as root where user namespaces are off): snmpd answers as a printer on
// 127.0.0.2, a TCP listener takes print jobs on 127.0.0.2:9100. The built
// rxinstall installs the media's driver and the device's printers with the
// 2-up economy printer; the built rxprint then prints the sample to each,
// and the jobs reach the listener, the 2-up printer's with its two pages on
// one sheet (its default document settings, which rxprint starts from).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rxtest.h"
#include "commandrun.h"
#include "joblistener.h"
#include "snmpagent.h"
#include "need.h"

namespace fs = std::filesystem;

namespace {

constexpr char kInside[] = "RX_RXINSTALL_E2E_NETNS";

using e2e::RunCommand;
using Result = e2e::CommandResult;


bool HasPjl(const std::string& job, const std::string& line) { return job.find(line + "\n") != std::string::npos ||
                                                                       job.find(line + "\r\n") != std::string::npos; }

// The 2-up economy printer's label: the media's English Lang.ini text
// [UI.ALL] Preste2up.
std::string TwoUpLabel(const std::string& media) {
    const std::string ini = rxtest::ReadFile(media + "/Lang/0409/Lang.ini");
    const size_t at = ini.find("\nPreste2up=");
    if (at == std::string::npos) return "2in1";
    const size_t start = at + 11, end = ini.find_first_of("\r\n", start);
    return ini.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void InstallAndPrintInside() {
    int code = std::system("ip link set lo up");
    ASSERT_EQ(code, 0);
    rxtest::TempRoot root;
    rxtest::WriteFile(root.path() + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n");
    const std::string media = root.path() + "/drive_d/media";
    fs::create_directories(media);
    fs::copy(RX_MEDIA_ROOT, media, fs::copy_options::recursive);
    const int port = FreeUdpPort();
    rxtest::WriteFile(root.path() + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(port) + "\n");
    Agent agent(root.path(), "127.0.0.2", port, "Lab Printer", "1.3.6.1.4.1.98009.1.1.1");
    if (access("/usr/sbin/snmpd", X_OK) != 0) RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
    ASSERT_TRUE(agent.ready()) << "snmpd did not answer";
    e2e::JobListener listener("127.0.0.2");
    ASSERT_TRUE(listener.ok()) << "127.0.0.2:9100 cannot be listened on";

    // A staging folder an installation killed before left: the
    // installation removes it and says so.
    const std::string left = root.path() + "/drivers/w32x86/__QuilletTemp_0007";
    fs::create_directories(left);
    rxtest::WriteFile(left + "/RUVA6G2.DLL", "left");

    Result installed = RunCommand("rxinstall", {"install", "--media", media, "--printer", "127.0.0.2", "--economy", "2in1"});
    ASSERT_EQ(installed.status, 0) << installed.output;
    EXPECT_NE(installed.output.find("rxinstall: removed the staging folder C:\\"), std::string::npos) << installed.output;
    EXPECT_NE(installed.output.find("\\w32x86\\__QuilletTemp_0007, which an installation cut short left\n"),
              std::string::npos)
        << installed.output;
    EXPECT_FALSE(fs::exists(left));
    // The progress in order: the driver step from 0, the printer step to
    // 100, the tools, the end.
    const std::string& out = installed.output;
    const size_t drivers = out.find("drivers: 0%"), printers = out.find("printers: 0%"),
                 done = out.find("printers: 100%"), tools = out.find("tools\n"), end = out.find("end: 0\n");
    ASSERT_NE(end, std::string::npos) << out;
    EXPECT_LT(drivers, printers) << out;
    EXPECT_LT(printers, done) << out;
    EXPECT_LT(done, tools) << out;
    EXPECT_LT(tools, end) << out;
    const std::string twoUp = "Lab Printer (" + TwoUpLabel(media) + ")";
    EXPECT_NE(out.find("printer\tLab Printer\nprinter\t" + twoUp + "\n"), std::string::npos) << out;
    // The media's tool ran once, in its own folder.
    EXPECT_EQ(rxtest::ReadFile(root.path() + "/smon.log"), media + "/Tool/SMon\n");

    // Each printer's job reaches the device.
    for (const std::string& printer : {std::string("Lab Printer"), twoUp}) {
        SCOPED_TRACE(printer);
        const size_t before = listener.Jobs().size();
        Result printed = RunCommand("rxprint", {"--printer", printer});
        ASSERT_EQ(printed.status, 0) << printed.output;
        EXPECT_NE(printed.output.find(printer == twoUp ? "(2 per sheet" : "(1 per sheet"), std::string::npos)
            << printed.output;
        std::vector<std::string> jobs;
        for (int i = 0; i < 600 && (jobs = listener.Jobs()).size() == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(jobs.size(), before + 1);
        const std::string& job = jobs.back();
        EXPECT_EQ(job.rfind("\x1b%-12345X", 0), 0u) << "the job starts with a UEL";
        // The printer's own language (rxprint --printer keeps it).
        EXPECT_TRUE(HasPjl(job, "@PJL ENTER LANGUAGE = PCL") || HasPjl(job, "@PJL ENTER LANGUAGE = PCLXL"))
            << job.substr(0, 2000);
    }
}

}  // namespace

TEST(RxInstallEndToEnd, InstallsTheDevicesPrintersAndTheyPrint) {
    if (std::getenv(kInside)) {
        InstallAndPrintInside();
        return;
    }
    std::string nsWhy;
    const std::string ns = rxtest::NetNamespace(&nsWhy);
    if (ns.empty()) RX_CANNOT_RUN() << "no network namespace can be made here: " << nsWhy;
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    Result r;
    std::string cmd = std::string(kInside) + "=1 " + ns + " " + e2e::ShellQuote(self) +
                      " --gtest_filter=RxInstallEndToEnd.* 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.output.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    EXPECT_EQ(r.status, 0) << r.output;
    if (r.output.find("[  SKIPPED ]") != std::string::npos) RX_CANNOT_RUN() << r.output;
}
