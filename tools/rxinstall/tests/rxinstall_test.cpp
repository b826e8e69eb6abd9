// The front door end to end: the built rxinstall installs the media's driver
// and the printer of an SNMP agent on loopback, named after its sysName, on
// a Standard TCP/IP port; bad arguments are refused.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "rxtest.h"
#include "snmpagent.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int code;
    std::string out;
};

// Runs rxinstall with the test's state root (RX_ROOT is inherited); the
// arguments are quoted for the shell popen uses and come from the test only.
Outcome RxInstall(const std::vector<std::string>& args) {
    std::string cmd = RXINSTALL_PATH;
    for (const auto& a : args) cmd += " '" + a + "'";
    cmd += " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    Outcome r{-1, {}};
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class RxInstallCommand : public ::testing::Test {
protected:
    void SetUp() override {
        rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n");
        media_ = root_.path() + "/drive_d/media";
        fs::create_directories(media_);
        fs::copy(RX_MEDIA_ROOT, media_, fs::copy_options::recursive);
    }
    rxtest::TempRoot root_;
    std::string media_;
};

}  // namespace

TEST_F(RxInstallCommand, InstallsTheAgentsPrinterOnAStandardTcpIpPort) {
    if (access("/usr/sbin/snmpd", X_OK) != 0) GTEST_SKIP() << "snmpd is not installed (Debian package snmpd)";
    int port = FreeUdpPort();
    rxtest::WriteFile(root_.path() + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(port) + "\n");
    Agent agent(root_.path(), "127.0.0.2", port, "Lab Printer", "1.3.6.1.4.1.98009.1.1.1");
    ASSERT_TRUE(agent.ready()) << "snmpd did not answer";

    Outcome resolved = RxInstall({"resolve", "--media", media_, "127.0.0.2"});
    EXPECT_EQ(resolved.code, 0) << resolved.out;
    EXPECT_NE(resolved.out.find("status\t0\ntyped\t127.0.0.2\tLab Printer\tnew"), std::string::npos) << resolved.out;

    Outcome installed = RxInstall({"install", "--media", media_, "--printer", "127.0.0.2", "--economy", "2in1"});
    ASSERT_EQ(installed.code, 0) << installed.out;
    EXPECT_NE(installed.out.find("drivers: 0%"), std::string::npos) << installed.out;
    EXPECT_NE(installed.out.find("printers: 100%"), std::string::npos) << installed.out;
    EXPECT_NE(installed.out.find("printer\tLab Printer\nprinter\tLab Printer (2in1)\n"), std::string::npos)
        << installed.out;

    Outcome listed = RxInstall({"list"});
    EXPECT_EQ(listed.code, 0);
    EXPECT_NE(listed.out.find("printer\tLab Printer\tIP_127.0.0.2\tRXA PCL Driver\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("port\tIP_127.0.0.2\t"), std::string::npos) << listed.out;

}

TEST_F(RxInstallCommand, BadArgumentsAndFailures) {
    struct Case {
        std::vector<std::string> args;
        int code;
    };
    const Case cases[] = {
        {{}, 2},
        {{"frobnicate"}, 2},
        {{"install", "--printer", "127.0.0.2"}, 2},                                   // no media
        {{"install", "--media", "/nonexistent", "--printer", "127.0.0.2"}, 2},        // no Driver.ini
        {{"install", "--media", "MEDIA"}, 2},                                         // no printer
        {{"install", "--media", "MEDIA", "--printer", "x", "--found", "1"}, 2},       // both
        {{"install", "--media", "MEDIA", "--found", "abc"}, 2},
        {{"install", "--media", "MEDIA", "--printer", "127.0.0.9", "--economy", "3in1"}, 1},  // nobody answers
        {{"resolve", "--media", "MEDIA"}, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args;
        for (const auto& a : c.args) args.push_back(a == "MEDIA" ? media_ : a);
        Outcome r = RxInstall(args);
        EXPECT_EQ(r.code, c.code) << (args.empty() ? "" : args[0]) << ": " << r.out;
    }
}
