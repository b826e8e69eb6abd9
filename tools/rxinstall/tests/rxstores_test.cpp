// A store of the state root found damaged and replaced by an empty one, as
// the front doors say it: the run that replaces it says what went with it
// and that an installation brings it back; later runs on a printer that
// went with it say so; an installation that goes through makes it again,
// and the stores are no longer spoken of.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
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

bool Says(const Outcome& o, const std::string& text) { return o.out.find(text) != std::string::npos; }

// Writes over the header of a store, as a crash or a disk fault leaves it.
void Damage(const std::string& db) {
    std::string bytes = rxtest::ReadFile(db);
    ASSERT_GE(bytes.size(), 100u) << db;
    std::memset(bytes.data(), 'X', 100);
    rxtest::WriteFile(db, bytes);
}

Outcome PrintTo(const std::string& printer, const std::vector<std::string>& more = {}) {
    std::string cmd = std::string(RXPRINT_PATH) + " --printer '" + printer + "'";
    for (const std::string& a : more) cmd += " '" + a + "'";
    return Shell(cmd);
}

class RxInstallStores : public ::testing::Test {
protected:
    void SetUp() override {
        if (access("/usr/sbin/snmpd", X_OK) != 0) GTEST_SKIP() << "snmpd is not installed (Debian package snmpd)";
        rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n");
        const int port = FreeUdpPort();
        rxtest::WriteFile(root_.path() + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(port) + "\n");
        agent_ = std::make_unique<Agent>(root_.path(), "127.0.0.2", port, "Lab Printer", "1.3.6.1.4.1.98009.1.1.1");
        ASSERT_TRUE(agent_->ready()) << "snmpd did not answer";
        media_ = root_.path() + "/drive_d/media";
        fs::create_directories(media_);
        fs::copy(RX_MEDIA_ROOT, media_, fs::copy_options::recursive);
    }
    rxtest::TempRoot root_;
    std::unique_ptr<Agent> agent_;
    std::string media_;
};

}  // namespace

TEST_F(RxInstallStores, AReplacedStoreIsSaidUntilAnInstallationMakesItAgain) {
    const std::string spooler = root_.path() + "/spooler/spooler.db", registry = root_.path() + "/registry.db";
    const Outcome installed = RxInstall({"install", "--media", media_, "--printer", "127.0.0.2"});
    ASSERT_EQ(installed.code, 0) << installed.out;
    const Outcome listed0 = PrintTo("Lab Printer", {"--list-settings"});
    ASSERT_EQ(listed0.code, 0) << listed0.out;

    // The spooler's store: the run that replaces it says so, with what
    // went (the printers) and what brings it back.
    Damage(spooler);
    Outcome listed = RxInstall({"list"});
    EXPECT_TRUE(Says(listed, "rxinstall: " + spooler + " is damaged")) << listed.out;
    EXPECT_TRUE(Says(listed, "Lost with it: the printers, their ports and drivers")) << listed.out;
    EXPECT_TRUE(Says(listed, "Run `rxinstall install` again")) << listed.out;
    EXPECT_FALSE(Says(listed, "printer\tLab Printer")) << listed.out;
    // Later runs on the printer that went with it say so, in rxprint and
    // rxinstall alike.
    Outcome printed = PrintTo("Lab Printer", {"--list-settings"});
    EXPECT_EQ(printed.code, 1) << printed.out;
    EXPECT_TRUE(Says(printed, "the printer is not there: it went with the spooler's store")) << printed.out;
    EXPECT_FALSE(Says(printed, "The printer name is invalid")) << printed.out;
    // The uninstall finds no driver of the media left and finishes what
    // remains of the installation (its registration).
    Outcome removed = RxInstall({"uninstall", "--media", media_});
    EXPECT_EQ(removed.code, 0) << removed.out;
    EXPECT_TRUE(Says(removed, "unregistered")) << removed.out;

    // An installation makes the printer again; the stores are no longer
    // spoken of.
    Outcome again = RxInstall({"install", "--media", media_, "--printer", "127.0.0.2"});
    EXPECT_EQ(again.code, 0) << again.out;
    EXPECT_FALSE(fs::exists(spooler + ".replaced"));
    Outcome back = PrintTo("Lab Printer", {"--list-settings"});
    EXPECT_EQ(back.code, 0) << back.out;
    EXPECT_FALSE(Says(back, "damaged")) << back.out;

    // The registry: the printer stays in the spooler, its Standard TCP/IP
    // port's settings and its installed options go with the registry.
    Damage(registry);
    Outcome first = PrintTo("Lab Printer");
    EXPECT_TRUE(Says(first, "rxprint: " + registry + " is damaged")) << first.out;
    EXPECT_TRUE(Says(first, "the settings of the Standard TCP/IP and LPR ports")) << first.out;
    Outcome later = PrintTo("Lab Printer");
    EXPECT_EQ(later.code, 1) << later.out;
    EXPECT_TRUE(Says(later, "the registry " + registry + " was found damaged earlier")) << later.out;
    EXPECT_TRUE(Says(later, "the port's settings are not there: they went with the registry")) << later.out;
    EXPECT_FALSE(Says(later, "The specified port is unknown")) << later.out;
    EXPECT_EQ(RxInstall({"install", "--media", media_, "--printer", "127.0.0.2"}).code, 0);
    EXPECT_FALSE(fs::exists(registry + ".replaced"));
}
