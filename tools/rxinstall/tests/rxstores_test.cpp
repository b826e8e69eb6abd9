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
#include "need.h"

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
        if (access("/usr/sbin/snmpd", X_OK) != 0) RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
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
    EXPECT_FALSE(Says(back, " is damaged")) << back.out;
    EXPECT_FALSE(Says(back, "was found damaged earlier")) << back.out;
    // What the installation does not bring back is still told: the
    // printer's installed options, until they are given again.
    EXPECT_TRUE(Says(back, "what went of this computer's: the printers' installed options")) << back.out;
    EXPECT_FALSE(Says(back, "what went of this computer's: the printers installed, if any")) << back.out;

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

// The installation a message names for a printer whose Standard TCP/IP
// port went with the registry (the port is named, as the printer records
// it) brings the port and the printer back when it is run as given: the
// port's name tells its address. The message is not said again after it,
// and the printer prints.
TEST_F(RxInstallStores, ThePortAMessageNamesAfterTheRegistryWentInstallsAgain) {
    const std::string registry = root_.path() + "/registry.db";
    ASSERT_EQ(RxInstall({"install", "--media", media_, "--printer", "127.0.0.2"}).code, 0);
    fs::remove(registry + "-wal");
    fs::remove(registry + "-shm");
    Damage(registry);
    const Outcome first = PrintTo("Lab Printer");
    EXPECT_EQ(first.code, 1) << first.out;
    const std::string lead = "`rxinstall install --media ";
    const size_t at = first.out.find(lead);
    ASSERT_NE(at, std::string::npos) << first.out;
    const size_t end = first.out.find('`', at + 1);
    ASSERT_NE(end, std::string::npos) << first.out;
    const std::string named = first.out.substr(at + 1, end - at - 1);
    EXPECT_NE(named.find(" --printer IP_127.0.0.2"), std::string::npos) << named;
    const Outcome wayBack = Shell(std::string(RXINSTALL_PATH) + named.substr(std::strlen("rxinstall")));
    EXPECT_EQ(wayBack.code, 0) << named << "\n" << wayBack.out;
    EXPECT_TRUE(Says(wayBack, "printer\tLab Printer")) << wayBack.out;
    const Outcome listed = RxInstall({"list"});
    EXPECT_TRUE(Says(listed, "printer\tLab Printer\tIP_127.0.0.2\t")) << listed.out;
    EXPECT_TRUE(Says(listed, "port\tIP_127.0.0.2\tStandard TCP/IP Port")) << listed.out;
    const Outcome printed = PrintTo("Lab Printer", {"--list-settings"});
    EXPECT_EQ(printed.code, 0) << printed.out;
    EXPECT_FALSE(Says(printed, lead)) << printed.out;
}

// Setup meets each store at its start and tells a damaged one there, with
// what went with it, before any page reaches it: the spooler's store as
// well as the registry (the printer selection page and the installation
// would otherwise meet the spooler's damage without a word). Every message
// box is answered with OK, then the wizard is cancelled.
TEST_F(RxInstallStores, SetupTellsAtItsStartAStoreFoundDamaged) {
    for (const char* store : {"spooler/spooler.db", "registry.db"}) {
        SCOPED_TRACE(store);
        const Outcome installed = RxInstall({"install", "--media", media_, "--printer", "127.0.0.2"});
        ASSERT_EQ(installed.code, 0) << installed.out;
        const std::string db = root_.path() + "/" + store;
        fs::remove(db + "-wal");
        fs::remove(db + "-shm");
        Damage(db);
        const Outcome setup = Shell("cd " + rxinstalltest::Quote(media_) +
                                    " && printf '\\n\\n\\n\\n' | RX_UI_RESPONDER=terminal ./Setup.exe");
        EXPECT_EQ(setup.code, 0) << setup.out;
        EXPECT_TRUE(Says(setup, "Setup found " + db + " damaged. It was set aside as " + db + ".damaged-")) << setup.out;
        EXPECT_TRUE(Says(setup, "What went with " + db + " (found damaged on ")) << setup.out;
        // Told once, at the start: the pages after say nothing more of it.
        EXPECT_EQ(setup.out.find("Setup found " + db), setup.out.rfind("Setup found " + db)) << setup.out;
    }
}

// Two installations started at the same time on a fresh state root both
// end well, whichever of them reaches the spooler first, as often as it is
// tried: of one device, the second finds the printer the first made (one
// printer on one port, as an installation of the same device again does);
// of two devices of the same name, each gets its own printer under a free
// name. Each printer is whole (its stored default settings are there:
// rxprint lists them).
TEST_F(RxInstallStores, TwoInstallationsAtOnceBothEndWell) {
    const std::string snmp = rxtest::ReadFile(root_.path() + "/windows/snmp.ini");
    const int port = std::stoi(snmp.substr(snmp.find('=') + 1));
    Agent other(root_.path(), "127.0.0.3", port, "Lab Printer", "1.3.6.1.4.1.98009.1.1.1");
    ASSERT_TRUE(other.ready()) << "the second snmpd did not answer";
    struct Case {
        const char* what;
        const char* second;
        std::vector<std::string> printers;
    };
    const Case cases[] = {
        {"one device", "127.0.0.2", {"Lab Printer"}},
        {"two devices", "127.0.0.3", {"Lab Printer", "Lab Printer(1)"}},
    };
    int tried = 0;
    for (const Case& c : cases) {
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(std::string(c.what) + ", try " + std::to_string(round + 1));
            const std::string state = root_.path() + "/at-once-" + std::to_string(++tried);
            fs::create_directories(state + "/windows");
            fs::copy_file(root_.path() + "/system.ini", state + "/system.ini");
            fs::copy_file(root_.path() + "/windows/snmp.ini", state + "/windows/snmp.ini");
            auto install = [&](const std::string& address, const std::string& tag) {
                return "(RX_ROOT='" + state + "' " + RXINSTALL_PATH + " install --media '" + media_ + "' --printer " +
                       address + " >'" + state + "/" + tag + ".out' 2>&1; echo $? >'" + state + "/" + tag + ".rc')";
            };
            const Outcome both = Shell(install("127.0.0.2", "first") + " & " + install(c.second, "second") + " & wait");
            ASSERT_EQ(both.code, 0) << both.out;
            for (const char* tag : {"first", "second"}) {
                const std::string out = rxtest::ReadFile(state + "/" + tag + ".out");
                EXPECT_EQ(rxtest::ReadFile(state + "/" + tag + ".rc"), "0\n") << tag << ": " << out;
                EXPECT_EQ(out.find("1801"), std::string::npos) << tag << ": " << out;
            }
            const Outcome listed = Shell("RX_ROOT='" + state + "' " + RXINSTALL_PATH + " list");
            ASSERT_EQ(listed.code, 0) << listed.out;
            size_t printers = 0;
            for (size_t at = listed.out.find("printer\t"); at != std::string::npos;
                 at = listed.out.find("printer\t", at + 1))
                ++printers;
            EXPECT_EQ(printers, c.printers.size()) << listed.out;
            for (const std::string& printer : c.printers) {
                EXPECT_TRUE(Says(listed, "printer\t" + printer + "\t")) << listed.out;
                const Outcome settings =
                    Shell("RX_ROOT='" + state + "' " + RXPRINT_PATH + " --printer '" + printer + "' --list-settings");
                EXPECT_EQ(settings.code, 0) << printer << ": " << settings.out;
            }
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// rxprint's first use killed by the kernel while it makes a store (at the
// link that puts the made file in place) leaves the file under its
// temporary name; the next run removes it and goes through. Nothing named
// "<store>.new-..." stays anywhere in the state root.
TEST(RxStoresMade, WhatAKilledFirstUseLeftOfAStoreGoesAtTheNextRun) {
    if (access("/usr/bin/strace", X_OK) != 0) RX_CANNOT_RUN() << "strace is not installed";
    for (const char* store : {"registry.db", "spooler/spooler.db"}) {
        SCOPED_TRACE(store);
        rxtest::TempRoot root;
        rxtest::WriteFile(root.path() + "/system.ini", "[System]\r\nProfile=xp\r\n");
        const std::string path = root.path() + "/" + store;
        auto makings = [&] {
            std::vector<std::string> found;
            for (const auto& e : fs::recursive_directory_iterator(root.path()))
                if (e.path().filename().string().find(".db.new-") != std::string::npos)
                    found.push_back(e.path().string());
            return found;
        };
        const Outcome killed = Shell("(strace -f -qq -o /dev/null -P '" + path +
                                     "' -e trace=link -e inject=link:signal=KILL " + RXPRINT_PATH +
                                     " --list-settings; exit $?)");
        EXPECT_NE(killed.code, 0) << killed.out;
        ASSERT_FALSE(makings().empty()) << "the kill left nothing to find: " << killed.out;
        const Outcome again = Shell(std::string(RXPRINT_PATH) + " --list-settings");
        EXPECT_EQ(again.code, 0) << again.out;
        EXPECT_EQ(makings(), std::vector<std::string>{});
        EXPECT_TRUE(fs::exists(path));
    }
}
