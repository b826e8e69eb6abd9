// The front door's uninstall end to end: after `rxinstall install` of the
// printer of an SNMP agent on loopback, `rxinstall uninstall` leaves the
// spooler store, the print keys of the registry and the files of the
// driver and INF folders as they were before the install; the port stays
// unless Setup.ini's EnableDeletePort is 1.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "rxtest.h"
#include "snmpagent.h"
#include "rxinstallrun.h"

namespace fs = std::filesystem;

namespace {

using rxinstalltest::Outcome;
using rxinstalltest::RxInstall;
using rxinstalltest::Shell;

class RxUninstall : public ::testing::Test {
protected:
    void SetUp() override {
        if (access("/usr/sbin/snmpd", X_OK) != 0) GTEST_SKIP() << "snmpd is not installed (Debian package snmpd)";
        rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n");
        media_ = root_.path() + "/drive_d/media";
        fs::create_directories(media_);
        fs::copy(RX_MEDIA_ROOT, media_, fs::copy_options::recursive);
        port_ = FreeUdpPort();
        rxtest::WriteFile(root_.path() + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(port_) + "\n");
    }
    void SetDeletePort(int on) {
        std::string ini = rxtest::ReadFile(media_ + "/Setup.ini");
        size_t at = ini.find("EnableDeletePort=");
        ASSERT_NE(at, std::string::npos);
        ini[at + 17] = on ? '1' : '0';
        rxtest::WriteFile(media_ + "/Setup.ini", ini);
    }
    std::string Snapshot() {
        Outcome s = Shell("python3 " RX_SNAPSHOT_PY " '" + root_.path() + "'");
        EXPECT_EQ(s.code, 0) << s.out;
        return s.out;
    }
    void InstallAndUninstall(const char* profile, const std::function<void()>& installed = {});
    rxtest::TempRoot root_;
    std::string media_;
    int port_ = 0;
};

}  // namespace

// Installs and uninstalls on an OS profile (`installed` looks at the
// installation); the snapshots before and after are equal.
void RxUninstall::InstallAndUninstall(const char* profile, const std::function<void()>& installed) {
    rxtest::WriteFile(root_.path() + "/system.ini", std::string("[System]\r\nProfile=") + profile + "\r\nTimeScale=1000\r\n");
    SetDeletePort(1);
    Agent agent(root_.path(), "127.0.0.2", port_, "Lab Printer", "1.3.6.1.4.1.98009.1.1.1");
    ASSERT_TRUE(agent.ready()) << "snmpd did not answer";
    ASSERT_EQ(RxInstall({"list"}).code, 0);  // the fresh store
    const std::string before = Snapshot();

    Outcome install = RxInstall({"install", "--media", media_, "--printer", "127.0.0.2"});
    ASSERT_EQ(install.code, 0) << install.out;
    ASSERT_NE(Snapshot(), before);
    if (installed) installed();

    Outcome removed = RxInstall({"uninstall", "--media", media_});
    ASSERT_EQ(removed.code, 0) << removed.out;
    EXPECT_NE(removed.out.find("driver\tRXA PCL Driver\nMSG1 100\nMSG1 0\nMSG1 5\nMSG1 15\nMSG2 0\nMSG2 50\nMSG2 100\n"
                               "MSGF 0\n"),
              std::string::npos)
        << removed.out;
    EXPECT_EQ(Snapshot(), before);

    // Nothing is left to remove.
    EXPECT_EQ(RxInstall({"uninstall", "--media", media_}).code, 1);
}

TEST_F(RxUninstall, LeavesTheStateRootAsBeforeTheInstall) {
    InstallAndUninstall("xp");
    // The hardware id's folder, the OEM INF copy and its companion are gone.
    EXPECT_FALSE(fs::exists(root_.path() + "/drivers/w32x86/varselrxa_pcl_drivere1f0"));
    EXPECT_TRUE(fs::is_empty(root_.path() + "/windows/inf"));
}

TEST_F(RxUninstall, TheDriverStorePackageGoesOnVistaAndWindows7) {
    // Windows 7, a later system than the installer knows by name, installs
    // as Vista: the 32-bit driver with its driver store package.
    for (const char* profile : {"vista", "win7"}) {
        SCOPED_TRACE(profile);
        InstallAndUninstall(profile, [&] {
            EXPECT_TRUE(fs::exists(root_.path() + "/drivers/w32x86/3/RUVA6G2.DLL"));
            EXPECT_FALSE(fs::exists(root_.path() + "/drivers/x64"));
            EXPECT_TRUE(fs::exists(root_.path() + "/driverstore") && !fs::is_empty(root_.path() + "/driverstore"));
        });
        if (HasFatalFailure()) return;
        EXPECT_FALSE(fs::exists(root_.path() + "/driverstore") && !fs::is_empty(root_.path() + "/driverstore"));
    }
}

TEST_F(RxUninstall, KeepsThePortUnlessSetupAllowsItsDeletion) {
    SetDeletePort(0);
    Agent agent(root_.path(), "127.0.0.2", port_, "Lab Printer", "1.3.6.1.4.1.98009.1.1.1");
    ASSERT_TRUE(agent.ready()) << "snmpd did not answer";
    Outcome installed = RxInstall({"install", "--media", media_, "--printer", "127.0.0.2"});
    ASSERT_EQ(installed.code, 0) << installed.out;
    Outcome removed = RxInstall({"uninstall", "--media", media_});
    ASSERT_EQ(removed.code, 0) << removed.out;
    Outcome listed = RxInstall({"list"});
    EXPECT_EQ(listed.out.find("printer\t"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("port\tIP_127.0.0.2\t"), std::string::npos) << listed.out;
    EXPECT_FALSE(fs::exists(root_.path() + "/drivers/w32x86/3/RUVA6G2.DLL"));
    EXPECT_FALSE(fs::exists(root_.path() + "/windows/inf/oem0.inf"));
}

TEST_F(RxUninstall, BadArguments) {
    EXPECT_EQ(RxInstall({"uninstall"}).code, 2);
    EXPECT_EQ(RxInstall({"uninstall", "--media", media_, "--driver", "7"}).code, 2);
    EXPECT_EQ(RxInstall({"uninstall", "--media", media_, "--driver"}).code, 2);
}
