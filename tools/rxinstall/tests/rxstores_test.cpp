// A store of the state root found damaged and replaced by an empty one, as
// the front doors say it: the run that replaces it says what went with it
// and that an installation brings it back; later runs on a printer that
// went with it say so; an installation that goes through makes it again,
// and the stores are no longer spoken of.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ipplistener.h"
#include "joblistener.h"
#include "lpdlistener.h"
#include "programtyped.h"
#include "rxtest.h"
#include "usbdevice.h"
#include "snmpagent.h"
#include "rxinstallrun.h"
#include "need.h"
#include "rx/process.h"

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
    EXPECT_TRUE(Says(listed, "rxinstall installed")) << listed.out;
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
    // Told once: what went, item by item at the run's start, and not
    // listed again in the paragraph on the registry at its end.
    EXPECT_TRUE(Says(later, "rxprint: what went of this computer's: the uninstall registration")) << later.out;
    EXPECT_TRUE(Says(later, "with the registry " + registry + ", found damaged")) << later.out;
    EXPECT_FALSE(Says(later, "Lost with it")) << later.out;
    EXPECT_TRUE(Says(later, "the port's settings are not there: they went with the registry")) << later.out;
    EXPECT_FALSE(Says(later, "The specified port is unknown")) << later.out;
    EXPECT_EQ(RxInstall({"install", "--media", media_, "--printer", "127.0.0.2"}).code, 0);
    EXPECT_FALSE(fs::exists(registry + ".replaced"));
}

// The registry removed together with the record of the stores made, so
// that its loss is not known: a job on a printer whose Standard TCP/IP
// port's settings went with it names the command that sets the port up
// again, and that command, run as written, does.
TEST_F(RxInstallStores, APortWhoseSettingsWentUnknownNamesTheCommandThatSetsItUp) {
    const Outcome installed = RxInstall({"install", "--media", media_, "--printer", "127.0.0.2"});
    ASSERT_EQ(installed.code, 0) << installed.out;
    for (const char* f : {"stores", "registry.db", "registry.db-wal", "registry.db-shm"})
        fs::remove(root_.path() + "/" + f);
    const Outcome failed = PrintTo("Lab Printer");
    EXPECT_EQ(failed.code, 1) << failed.out;
    const std::string lead = "rxprint: the port IP_127.0.0.2 of the printer is not set up on this computer: ",
                      tail = " sets it up again\n";
    const size_t at = failed.out.find(lead);
    ASSERT_NE(at, std::string::npos) << failed.out;
    const size_t end = failed.out.find(tail, at);
    ASSERT_NE(end, std::string::npos) << failed.out;
    std::string command = failed.out.substr(at + lead.size(), end - at - lead.size());
    if (const size_t media = command.find(" MEDIA "); media != std::string::npos)
        command.replace(media + 1, 5, "'" + media_ + "'");
    const Outcome back = Shell(command);
    EXPECT_EQ(back.code, 0) << command << "\n" << back.out;
    const Outcome again = PrintTo("Lab Printer");
    EXPECT_FALSE(Says(again, "is not set up on this computer")) << again.out;
    EXPECT_FALSE(Says(again, "(error 1796)")) << again.out;
}

// Every kind of printer and port after the registry went (found damaged and
// replaced by an empty one): the run that meets the loss names what brings
// it back; every installation it names, run as written, ends well, and the
// printer's next job reaches its port, a real peer of the test's own (a
// file, the device file of a USB printer, a raw TCP listener, an LPD
// listener, an IPP printer). Standard TCP/IP ports and NT 4.0's LPR ports
// keep their settings in the registry: the printer's jobs fail until the
// installation named makes the port again (the port named as the printer
// records it); the other ports are the spooler's and print on.
struct PortKind {
    const char* what;
    bool nt4;
    const char* install;   // rxinstall's --printer, or empty for rxprint's own printer (a file port)
    const char* port;      // the port the printer prints to (empty: the own printer's file)
    bool needsAgent;       // the printer's SNMP agent on 127.0.0.2
};

void PrintTo(const PortKind& k, std::ostream* o) { *o << k.what; }

class RegistryLossOnEveryPort : public ::testing::TestWithParam<PortKind> {
protected:
    void SetUp() override {
        const PortKind& k = GetParam();
        if (k.needsAgent && access("/usr/sbin/snmpd", X_OK) != 0)
            RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
        ASSERT_TRUE(tcp_.ok()) << "no raw TCP listener";
        ASSERT_TRUE(ipp_.ok()) << "no IPP listener";
        root_ = temp_.path();
        const int port = FreeUdpPort();
        rxtest::WriteFile(root_ + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(port) + "\n");
        rxtest::WriteFile(root_ + "/spooler.ini", "[Devices]\r\nLPT1:=" + root_ + "/lpt1.prn\r\n");
        rxtest::AttachUsbPrinter(root_ + "/usb");
        System(9);
        if (k.needsAgent) {
            agent_ = std::make_unique<Agent>(root_, "127.0.0.2", port, "Lab Printer", "1.3.6.1.4.1.98009.1.1.1");
            ASSERT_TRUE(agent_->ready()) << "snmpd did not answer";
        }
        media_ = root_ + "/drive_d/media";
        fs::create_directories(media_);
        fs::copy(RX_MEDIA_ROOT, media_, fs::copy_options::recursive);
    }
    // The state root's system.ini: the system of the case, its USB tree,
    // and the printer's raw port and LPD (127.0.0.2:9100 and :515) led to
    // the test's listeners.
    void System(int lpdPort) {
        const std::string map = "TcpPortMap=127.0.0.2:9100=127.0.0.1:" + std::to_string(tcp_.Port()) +
                                ";127.0.0.2:515=127.0.0.1:" + std::to_string(lpdPort) + "\r\n";
        rxtest::WriteFile(root_ + "/system.ini",
                          std::string("[System]\r\n") +
                              (GetParam().nt4 ? "Profile=nt4\r\nServicePack=6\r\nTcpIpPrinting=1\r\n" : "Profile=xp\r\n") +
                              "TimeScale=1000\r\n" + map + "[USB]\r\nSysfsRoot=" + root_ + "/usb/sys\r\nDevRoot=" +
                              root_ + "/usb/dev\r\n");
    }
    // One job of the printer, and what reached its port of it (empty when
    // nothing did).
    struct Printed {
        Outcome run;
        std::string job;
    };
    Printed Print(const std::string& printer) {
        const PortKind& k = GetParam();
        const std::string file = !*k.install                              ? root_ + "/own.prn"
                                 : std::string(k.port) == "LPT1:"         ? root_ + "/lpt1.prn"
                                 : std::string(k.port).rfind("USB", 0) == 0 ? root_ + "/usb/dev/lp0"
                                                                            : std::string();
        if (!file.empty()) rxtest::WriteFile(file, "");
        const size_t tcpBefore = tcp_.Jobs().size(), ippBefore = ipp_.Documents().size();
        std::unique_ptr<rxtest::LpdListener> lpd;
        if (k.nt4 && std::string(k.port).find(":print") != std::string::npos) {
            lpd = std::make_unique<rxtest::LpdListener>();
            if (!lpd->ok()) {
                ADD_FAILURE() << "no LPD listener";
                return {};
            }
            System(lpd->Port());
        }
        Printed p;
        p.run = !*k.install ? Shell(std::string(RXPRINT_PATH) + " --output " + rxinstalltest::Quote(file))
                            : PrintTo(printer);
        if (p.run.code != 0) return p;  // nothing goes to the port
        if (!file.empty()) {
            p.job = rxtest::ReadFile(file);
        } else if (lpd) {
            lpd->Wait();
            EXPECT_EQ(lpd->queue, "print");
            p.job = lpd->data;
        } else {
            // The listeners keep a job once its connection has ended.
            for (int i = 0; i < 600 && tcp_.Jobs().size() == tcpBefore && ipp_.Documents().size() == ippBefore; ++i)
                usleep(50000);
            if (tcp_.Jobs().size() > tcpBefore) p.job = tcp_.Jobs().back();
            if (ipp_.Documents().size() > ippBefore) p.job = ipp_.Documents().back();
        }
        return p;
    }
    // rxinstall's --printer and the printer's port (an IPP printer's is the
    // listener's address).
    std::string Target() const { return std::string(GetParam().install) == "IPP" ? ipp_.Url() : GetParam().install; }
    std::string PortName() const { return std::string(GetParam().port) == "IPP" ? ipp_.Url() : GetParam().port; }
    rxtest::TempRoot temp_;
    std::string root_, media_;
    std::unique_ptr<Agent> agent_;
    e2e::JobListener tcp_{"127.0.0.1", 0};
    rxtest::IppListener ipp_;
};

// The installations a run's output names ("`/.../rxinstall install --media
// ...`"), each once, as they stand: rxinstall named by its path.
std::vector<std::string> NamedInstallations(const std::string& out) {
    std::vector<std::string> found;
    for (size_t at = out.find(" install --media "); at != std::string::npos; at = out.find(" install --media ", at + 1)) {
        const size_t open = out.rfind('`', at), close = out.find('`', at);
        if (open == std::string::npos || close == std::string::npos || out.find('\n', open) < at) continue;
        std::string command = out.substr(open + 1, close - open - 1);
        if (std::find(found.begin(), found.end(), command) == found.end()) found.push_back(command);
    }
    return found;
}

bool IsJob(const std::string& job) { return job.rfind("\x1b%-12345X", 0) == 0 && job.find("@PJL") != std::string::npos; }

TEST_P(RegistryLossOnEveryPort, TheWayBackTheLossNamesBringsThePrinterBackToItsPort) {
    const PortKind& k = GetParam();
    const std::string registry = root_ + "/registry.db";
    std::string printer;
    if (*k.install) {
        const Outcome installed = RxInstall({"install", "--media", media_, "--printer", Target()});
        ASSERT_EQ(installed.code, 0) << installed.out;
        const size_t at = installed.out.find("printer\t");
        ASSERT_NE(at, std::string::npos) << installed.out;
        printer = installed.out.substr(at + 8, installed.out.find('\n', at) - at - 8);
        const Outcome listed = RxInstall({"list"});
        ASSERT_TRUE(Says(listed, "printer\t" + printer + "\t" + PortName() + "\t")) << listed.out;
    }
    const Printed before = Print(printer);
    ASSERT_EQ(before.run.code, 0) << before.run.out;
    ASSERT_TRUE(IsJob(before.job)) << "no job reached the port before the loss";

    fs::remove(registry + "-wal");
    fs::remove(registry + "-shm");
    Damage(registry);
    const Printed met = Print(printer);
    EXPECT_TRUE(Says(met.run, registry + " is damaged")) << met.run.out;
    const std::vector<std::string> named = NamedInstallations(met.run.out);
    // A job that failed names the installation that brings its port back.
    if (met.run.code != 0) {
        ASSERT_FALSE(named.empty()) << met.run.out;
        const std::string port = PortName(), quoted = rxinstalltest::Quote(port);
        EXPECT_TRUE(std::any_of(named.begin(), named.end(),
                                [&](const std::string& c) {
                                    return c.find(" --printer " + port) != std::string::npos ||
                                           c.find(" --printer " + quoted) != std::string::npos;
                                }))
            << met.run.out;
    } else {
        EXPECT_TRUE(IsJob(met.job)) << "the job said it printed, but none reached the port";
    }
    for (const std::string& command : named) {
        const Outcome wayBack = Shell(command);
        EXPECT_EQ(wayBack.code, 0) << command << "\n" << wayBack.out;
    }
    if (*k.install) {
        const Outcome listed = RxInstall({"list"});
        EXPECT_TRUE(Says(listed, "printer\t" + printer + "\t" + PortName() + "\t")) << listed.out;
    }
    const Printed after = Print(printer);
    EXPECT_EQ(after.run.code, 0) << after.run.out;
    EXPECT_TRUE(IsJob(after.job)) << "no job reached the port after the way back: " << after.run.out;
    EXPECT_FALSE(Says(after.run, " install --media ")) << after.run.out;
    EXPECT_FALSE(fs::exists(registry + ".replaced") && !named.empty());
}

const PortKind kPortKinds[] = {
    {"OwnPrinterOnAFile", false, "", "", false},
    {"Lpt", false, "LPT1:", "LPT1:", false},
    {"Usb", false, "USB001", "USB001", false},
    {"StandardTcpIp", false, "127.0.0.2", "IP_127.0.0.2", true},
    {"Nt4LprPort", true, "127.0.0.2", "127.0.0.2:print", true},
    {"Nt4Lpt", true, "LPT1:", "LPT1:", false},
    {"Ipp", false, "IPP", "IPP", false},
};

INSTANTIATE_TEST_SUITE_P(Kinds, RegistryLossOnEveryPort, ::testing::ValuesIn(kPortKinds),
                         [](const ::testing::TestParamInfo<PortKind>& i) { return std::string(i.param.what); });

// Every kind of printer and port after the spooler's store went: removed,
// then (once the printers are back) cut short. Beside the printer of the
// case a second printer prints to a file. The run that meets the loss and
// every door after it (rxprint, rxinstall, rxlogon, Setup) name each
// printer that went by its name and port, and the installation that brings
// it back, as a shell runs it (rxinstall by its path); rxprint's own
// printer, which its next run makes again, is named by none. Each
// installation named, run as written in the reverse order (the printer
// installed last comes back first), ends well, the printers are back on
// their ports under their own names, each one's next job reaches its own
// port, and no door names them any more. A name another printer has is
// refused with the reason, never given as another.
class SpoolerLossOnEveryPort : public RegistryLossOnEveryPort {};

// The commands a run's output names in backquotes that hold `has`, each
// once.
std::vector<std::string> Backquoted(const std::string& out, const std::string& has) {
    std::vector<std::string> found;
    for (size_t open = out.find('`'); open != std::string::npos;) {
        const size_t close = out.find('`', open + 1);
        if (close == std::string::npos) break;
        const std::string command = out.substr(open + 1, close - open - 1);
        if (command.find(has) != std::string::npos && command.find('\n') == std::string::npos &&
            std::find(found.begin(), found.end(), command) == found.end())
            found.push_back(command);
        open = out.find('`', close + 1);
    }
    return found;
}

TEST_P(SpoolerLossOnEveryPort, EveryDoorNamesEachPrinterThatWentWithAnInstallationThatBringsItBack) {
    const PortKind& k = GetParam();
    const std::string spooler = root_ + "/spooler/spooler.db";
    struct Installed {
        std::string name, port;
    };
    std::vector<Installed> printers;
    auto install = [&](const std::string& target, const std::string& port) {
        const Outcome installed = RxInstall({"install", "--media", media_, "--printer", target});
        ASSERT_EQ(installed.code, 0) << installed.out;
        const size_t at = installed.out.find("printer\t");
        ASSERT_NE(at, std::string::npos) << installed.out;
        printers.push_back({installed.out.substr(at + 8, installed.out.find('\n', at) - at - 8), port});
    };
    if (*k.install) install(Target(), PortName());
    if (HasFatalFailure()) return;
    const std::string file = root_ + "/second printer.prn";
    install(file, file);
    if (HasFatalFailure()) return;
    const std::string printer = *k.install ? printers.front().name : std::string();
    const Printed before = Print(printer);
    ASSERT_EQ(before.run.code, 0) << before.run.out;
    ASSERT_TRUE(IsJob(before.job)) << "no job reached the port before the loss";
    const std::string installCommand = std::string(RXINSTALL_PATH) + " install --media ";

    for (const char* harm : {"removed", "cut short"}) {
        SCOPED_TRACE(harm);
        if (std::string(harm) == "removed") {
            ASSERT_TRUE(fs::remove(spooler));
        } else {
            fs::remove(spooler + "-wal");
            fs::remove(spooler + "-shm");
            const std::string bytes = rxtest::ReadFile(spooler);
            ASSERT_GT(bytes.size(), 4096u);
            rxtest::WriteFile(spooler, bytes.substr(0, bytes.size() / 2));
        }
        // The run that meets the loss, then every door.
        const Outcome met = RxInstall({"list"});
        EXPECT_TRUE(Says(met, spooler + (std::string(harm) == "removed" ? " is missing" : " is damaged"))) << met.out;
        const std::vector<std::string> named = Backquoted(met.out, " install --media ");
        EXPECT_EQ(named.size(), printers.size()) << met.out;
        struct Door {
            const char* what;
            std::string line;
            bool setup;
        };
        const Door doors[] = {
            {"the run that met it", "", false},
            {"rxprint", std::string(RXPRINT_PATH) + " --list-settings", false},
            {"rxinstall", std::string(RXINSTALL_PATH) + " list", false},
            {"rxlogon", std::string(RXLOGON_PATH), false},
            {"Setup", "cd " + rxinstalltest::Quote(media_) + " && printf '\\n\\n\\n\\n' | RX_UI_RESPONDER=terminal ./Setup.exe",
             true},
        };
        for (const Door& d : doors) {
            SCOPED_TRACE(d.what);
            const Outcome at = d.line.empty() ? met : Shell(d.line);
            for (const Installed& p : printers) {
                const std::string media = rx::ShellWord(d.setup ? media_ : std::string(RX_MEDIA_ROOT));
                const std::string command = installCommand + media + " --printer " + rx::ShellWord(p.port) +
                                            " --name " + rx::ShellWord(p.name);
                const std::string told =
                    d.setup ? "the printer " + p.name + " on the port " + p.port +
                                  " (its driver RXA PCL Driver), with its jobs; the command `" + command +
                                  "` installs it again"
                            : "Install the printer \"" + p.name + "\" on the port " + p.port + " again: `" + command + "`.";
                EXPECT_TRUE(Says(at, told)) << p.name << "\n" << at.out;
            }
            EXPECT_FALSE(Says(at, "--printer PORT")) << at.out;
            EXPECT_FALSE(Says(at, "RX PCL 5e Printer\" on the port")) << at.out;
            EXPECT_FALSE(Says(at, "the printers installed, if any")) << at.out;
        }
        // Each installation named, as a shell runs it, the last first.
        for (auto command = named.rbegin(); command != named.rend(); ++command) {
            const Outcome wayBack = Shell(*command + " < /dev/null");
            EXPECT_EQ(wayBack.code, 0) << *command << "\n" << wayBack.out;
        }
        const Outcome listed = RxInstall({"list"});
        for (const Installed& p : printers)
            EXPECT_TRUE(Says(listed, "printer\t" + p.name + "\t" + p.port + "\t")) << listed.out;
        EXPECT_FALSE(Says(listed, " install --media ")) << listed.out;
        const Printed after = Print(printer);
        EXPECT_EQ(after.run.code, 0) << after.run.out;
        EXPECT_TRUE(IsJob(after.job)) << "no job reached the port after the way back: " << after.run.out;
        EXPECT_FALSE(Says(after.run, " install --media ")) << after.run.out;
        // The second printer's job reaches its own file, under its own name.
        rxtest::WriteFile(file, "");
        const Outcome second = PrintTo(printers.back().name);
        EXPECT_EQ(second.code, 0) << second.out;
        EXPECT_TRUE(IsJob(rxtest::ReadFile(file))) << "no job of " << printers.back().name << " reached " << file;
        // The name of one printer is not given to another port's printer.
        if (printers.size() > 1) {
            const Outcome taken =
                RxInstall({"install", "--media", media_, "--printer", file, "--name", printers.front().name});
            EXPECT_EQ(taken.code, 1) << taken.out;
            EXPECT_TRUE(Says(taken, "the name \"" + printers.front().name + "\" is taken by the printer on the port " +
                                        printers.front().port))
                << taken.out;
            const Outcome still = RxInstall({"list"});
            for (const Installed& p : printers)
                EXPECT_TRUE(Says(still, "printer\t" + p.name + "\t" + p.port + "\t")) << still.out;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpoolerLossOnEveryPort, ::testing::ValuesIn(kPortKinds),
                         [](const ::testing::TestParamInfo<PortKind>& i) { return std::string(i.param.what); });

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

// A loss is told once at each door: the items of what went at its start,
// and not again at its end, neither in the paragraph on a store replaced
// earlier (a job that fails after the registry went) nor in that of a
// setting aside a kill stopped and this run finished (killed as it put the
// record of the stores made in place, with the record of what went already
// written).
TEST_F(RxInstallStores, ALossIsToldOncePerDoor) {
    if (access("/usr/bin/strace", X_OK) != 0) RX_CANNOT_RUN() << "strace is not installed (Debian package strace)";
    const std::string spooler = root_.path() + "/spooler/spooler.db", registry = root_.path() + "/registry.db";
    auto count = [](const std::string& out, const std::string& what) {
        size_t n = 0;
        for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
        return n;
    };
    const Outcome installed = RxInstall({"install", "--media", media_, "--printer", "127.0.0.2"});
    ASSERT_EQ(installed.code, 0) << installed.out;

    // The spooler's store set aside, killed at the rename of the record of
    // the stores made.
    fs::remove(spooler + "-wal");
    fs::remove(spooler + "-shm");
    {
        const std::string bytes = rxtest::ReadFile(spooler);
        ASSERT_GT(bytes.size(), 4096u);
        rxtest::WriteFile(spooler, bytes.substr(0, bytes.size() / 2));
    }
    // Which rename puts the record of the stores made in place: counted
    // in a copy of the state root the same run meets first.
    const std::string probe = root_.path() + "-probe", renames = root_.path() + "-renames";
    fs::remove_all(probe);
    fs::copy(root_.path(), probe, fs::copy_options::recursive);
    Shell("RX_ROOT='" + probe + "' ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o '" + renames +
          "' -e trace=rename " + RXINSTALL_PATH + " list");
    int at = 0, n = 0;
    {
        std::istringstream lines(rxtest::ReadFile(renames));
        for (std::string line; std::getline(lines, line) && at == 0;)
            if (line.find("rename(") != std::string::npos && ++n &&
                line.find(", \"" + probe + "/stores\")") != std::string::npos)
                at = n;
    }
    fs::remove_all(probe);
    fs::remove(renames);
    ASSERT_GT(at, 0) << "no run put the record of the stores made in place";
    const Outcome killed = Shell("(ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -e trace=rename -e "
                                 "inject=rename:signal=KILL:when=" + std::to_string(at) + " " + RXINSTALL_PATH +
                                 " list; exit $?)");
    EXPECT_NE(killed.code, 0) << killed.out;
    const std::string printerTold = "Install the printer \"Lab Printer\" on the port IP_127.0.0.2 again";
    for (const std::string& door : {std::string(RXINSTALL_PATH) + " list", std::string(RXPRINT_PATH) + " --list-settings",
                                    std::string(RXLOGON_PATH)}) {
        SCOPED_TRACE(door);
        const Outcome at = Shell(door);
        EXPECT_EQ(count(at.out, printerTold), 1u) << at.out;
        EXPECT_LE(count(at.out, "the printers' installed options (such as the finisher)"), 1u) << at.out;
    }
    const Outcome back = RxInstall({"install", "--media", media_, "--printer", "IP_127.0.0.2", "--name", "Lab Printer"});
    ASSERT_EQ(back.code, 0) << back.out;
    EXPECT_TRUE(Says(back, "printer\tLab Printer\n")) << back.out;

    // The registry: every job fails until its port is made again; each
    // run tells what went once.
    Damage(registry);
    const Outcome first = PrintTo("Lab Printer");
    EXPECT_TRUE(Says(first, "rxprint: " + registry + " is damaged")) << first.out;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const Outcome later = PrintTo("Lab Printer");
        EXPECT_EQ(later.code, 1) << later.out;
        EXPECT_EQ(count(later.out, "the settings of the Standard TCP/IP and LPR ports"), 1u) << later.out;
        EXPECT_FALSE(Says(later, "Lost with it")) << later.out;
        EXPECT_TRUE(Says(later, "the port's settings are not there: they went with the registry")) << later.out;
    }
}
