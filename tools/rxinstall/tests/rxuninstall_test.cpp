// The front door's uninstall end to end: after `rxinstall install` of the
// printer of an SNMP agent on loopback, `rxinstall uninstall` leaves the
// spooler store, the print keys of the registry and the files of the
// driver and INF folders as they were before the install; the port stays
// unless Setup.ini's EnableDeletePort is 1.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "rxtest.h"
#include "snmpagent.h"
#include "rxinstallrun.h"
#include "need.h"

namespace fs = std::filesystem;

namespace {

using rxinstalltest::Outcome;
using rxinstalltest::RxInstall;
using rxinstalltest::Shell;

class RxUninstall : public ::testing::Test {
protected:
    void SetUp() override {
        if (access("/usr/sbin/snmpd", X_OK) != 0) RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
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
    // With `cache` the digests of files whose size and time did not change
    // come from that file (snapshot.py --cache).
    std::string Snapshot(const std::string& cache = {}) {
        Outcome s = Shell(rxinstalltest::Python() + " " RX_SNAPSHOT_PY " '" + root_.path() + "'" +
                          (cache.empty() ? std::string() : " --cache '" + cache + "'"));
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
    // The removal's progress in words, each step once, and its end.
    EXPECT_NE(removed.out.find("driver\tRXA PCL Driver\nremoving printers: 100%\nrestarting the spooler\n"
                               "removing drivers: 0%\nremoving drivers: 50%\nremoving drivers: 100%\nend: 0\n"),
              std::string::npos)
        << removed.out;
    EXPECT_EQ(removed.out.find("MSG"), std::string::npos) << removed.out;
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

// A full disk when the drivers are gone and the installer's registration
// goes (the spooler's last change and the uninstall entry's removal, as the
// clean run's trace numbers them): the uninstall fails and says why, with
// the entry left; once there is room the same command removes what was left
// and the state root is as a clean uninstall leaves it. The writes walked
// (FullDiskWrites: in CI the edges of each run of writes to one store, the
// whole walk every write) are shared by kFullDiskParts tests, each taking
// every kFullDiskParts-th of them.
constexpr int kFullDiskParts = 2;

// One write of the clean run's trace: its number, the store it goes to and
// whether a step of the run came just before it.
struct TracedWrite {
    int n = 0;
    std::string store;
    bool afterStep = false;
};

// The writes a full disk is walked from. RX_FAULTWALK_ALL=1 every one.
// Else the edges of each run of writes to one store with no step between
// them (the run's first, second and last write) and the first write after
// each step: a full disk from a write inside such a run leaves the same kind
// of state as one from its second (the run's first transactions done, the
// rest failed, the store whole, the uninstall entry kept), and the run's
// last write stands for the entry's removal where it is the last change.
std::vector<int> FullDiskWrites(const std::vector<TracedWrite>& writes) {
    std::vector<int> chosen;
    for (size_t i = 0; i < writes.size(); ++i) {
        const bool starts = i == 0 || writes[i].afterStep || writes[i].store != writes[i - 1].store;
        const bool second = i >= 1 && !starts && (i == 1 || writes[i - 1].afterStep ||
                                                  writes[i - 1].store != writes[i - 2].store);
        const bool ends = i + 1 == writes.size() || writes[i + 1].afterStep || writes[i + 1].store != writes[i].store;
        if (std::getenv("RX_FAULTWALK_ALL") || starts || second || ends) chosen.push_back(writes[i].n);
    }
    return chosen;
}

class RxUninstallFullDisk : public RxUninstall, public ::testing::WithParamInterface<int> {};

TEST_P(RxUninstallFullDisk, AFullDiskKeepingTheUninstallEntryFailsAndTheNextRunRemovesIt) {
    const int part = GetParam();
    ASSERT_EQ(RxInstall({"install", "--media", media_, "--printer", "LPT1:"}).code, 0);
    const std::string installed = root_.path() + ".installed", trace = root_.path() + ".trace",
                      cache = root_.path() + ".digests";
    // Everything of the root but the media's copy (drive_d), which no run
    // writes to: it stays in place, and the snapshots still cover it (their
    // digests kept while a file's size and time stay).
    auto restore = [&](const std::string& from, const std::string& to) {
        ASSERT_EQ(Shell("mkdir -p '" + to + "' && find '" + to +
                        "' -mindepth 1 -maxdepth 1 ! -name drive_d -exec rm -rf {} + && find '" + from +
                        "' -mindepth 1 -maxdepth 1 ! -name drive_d -exec cp -a {} '" + to + "/' ';'")
                      .code,
                  0);
    };
    restore(root_.path(), installed);
    const std::string uninstall = std::string(RXINSTALL_PATH) + " uninstall --media '" + media_ + "'";
    const Outcome clean = Shell("RX_FAULT_TRACE='" + trace + "' " + uninstall);
    ASSERT_EQ(clean.code, 0) << clean.out;
    ASSERT_NE(clean.out.find("unregistered\n"), std::string::npos) << clean.out;
    const std::string want = Snapshot(cache);
    // The writes from the spooler store's last one on.
    std::vector<TracedWrite> traced;
    {
        std::istringstream in(rxtest::ReadFile(trace));
        bool step = false;
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> f;
            std::istringstream fields(line);
            for (std::string part; std::getline(fields, part, '\t');) f.push_back(part);
            if (f.size() >= 1 && f[0] == "step") step = true;
            if (f.size() < 5 || f[0] != "write") continue;
            if (f[4].find("spooler.db") != std::string::npos) traced.clear();
            traced.push_back({std::atoi(f[2].c_str()), f[4], step});
            step = false;
        }
    }
    ASSERT_FALSE(traced.empty()) << rxtest::ReadFile(trace);
    if (!traced.empty()) traced.front().afterStep = false;
    const std::vector<int> writes = FullDiskWrites(traced);
    std::printf("full disk from the writes (of %zu):", traced.size());
    for (const int n : writes) std::printf(" %d", n);
    std::printf("\n");
    for (size_t i = 0; i < writes.size(); ++i) {
        if (static_cast<int>(i % kFullDiskParts) != part) continue;
        const int n = writes[i];
        SCOPED_TRACE("the disk full at write " + std::to_string(n));
        restore(installed, root_.path());
        const Outcome full = Shell("RX_FAULT_DISK_FULL_AT=" + std::to_string(n) + " " + uninstall);
        EXPECT_NE(full.code, 0) << full.out;
        EXPECT_EQ(full.out.find("unregistered"), std::string::npos) << full.out;
        EXPECT_NE(full.out.find("There is not enough space on the disk"), std::string::npos) << full.out;
        const std::string left = Snapshot(cache);
        EXPECT_NE(left.find("VARSEL TORDANE RX Printer Driver"), std::string::npos) << left;
        const Outcome again = Shell(uninstall);
        EXPECT_EQ(again.code, 0) << again.out << "\nthe faulted run:\n" << full.out;
        EXPECT_NE(again.out.find("unregistered\n"), std::string::npos) << again.out;
        EXPECT_EQ(Snapshot(cache), want);
    }
    fs::remove_all(installed);
    fs::remove(trace);
    fs::remove(cache);
}

INSTANTIATE_TEST_SUITE_P(Parts, RxUninstallFullDisk, ::testing::Range(0, kFullDiskParts),
                         [](const ::testing::TestParamInfo<int>& i) { return "Part" + std::to_string(i.param); });

// The NT 4.0 printer that `rxprint --nt4` makes on a 2000/XP system runs on
// the NT 4.0 client driver alone: the uninstall removes the printer with
// that driver and ends well, and the list shows neither after it.
TEST(RxUninstallClientDriver, TheNt4PrinterGoesWithItsDriver) {
    rxtest::TempRoot root;
    rxtest::WriteFile(root.path() + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n");
    const Outcome printed =
        Shell(std::string(RXPRINT_PATH) + " --nt4 --output " + rxinstalltest::Quote(root.path() + "/job.prn"));
    ASSERT_EQ(printed.code, 0) << printed.out;
    const Outcome before = RxInstall({"list"});
    ASSERT_NE(before.out.find("printer\tRX PCL 5e Printer NT4\t"), std::string::npos) << before.out;
    ASSERT_NE(before.out.find("\tNT4.0\n"), std::string::npos) << before.out;
    ASSERT_EQ(before.out.find("2000/XP"), std::string::npos) << before.out;
    const Outcome gone = RxInstall({"uninstall", "--media", RX_MEDIA_ROOT});
    EXPECT_EQ(gone.code, 0) << gone.out;
    EXPECT_EQ(gone.out.find("cannot be removed"), std::string::npos) << gone.out;
    EXPECT_NE(gone.out.find("unregistered\n"), std::string::npos) << gone.out;
    const Outcome after = RxInstall({"list"});
    EXPECT_EQ(after.code, 0) << after.out;
    EXPECT_EQ(after.out.find("printer\t"), std::string::npos) << after.out;
    EXPECT_EQ(after.out.find("driver\t"), std::string::npos) << after.out;
}
