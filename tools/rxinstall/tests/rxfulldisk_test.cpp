// The commands on a full disk, met for real: a state root on a small tmpfs
// with no room left, and the stores' writes (pwrite64) failed with ENOSPC by
// strace from the Nth on. Each command either finishes with a whole state
// or fails with exit 1 naming the full disk (never an abort, never a
// failure reported as success, never another cause), rxinstall with the
// disk and the way on; the same command run again once there is room
// finishes. The commands: an installation (the
// driver, a printer and its DEVMODE; a printer on a Standard TCP/IP port
// made for its address), an uninstall with and without its settings export
// (--keep-settings, the wizard's export), and a form made by rxprint.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rxinstallrun.h"
#include "rxtest.h"
#include "smalldisk.h"
#include "snmpagent.h"
#include "need.h"

namespace fs = std::filesystem;

namespace {

using rxinstalltest::Outcome;
using rxinstalltest::Shell;

bool Says(const Outcome& o, const std::string& text) { return o.out.find(text) != std::string::npos; }

// The words a run that met the full disk names it with: the system's text
// of ERROR_DISK_FULL, or of ENOSPC where a message gives the C library's.
bool NamesTheFullDisk(const Outcome& o) { return rxinstalltest::NamesTheFullDisk(o.out); }

std::string Quoted(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args) line += " '" + a + "'";
    return line;
}

struct Command {
    const char* what;
    const char* start;  // the state root it starts from: "listed" (the stores made), "installed" or "printed"
    bool network;       // its printer answers on 127.0.0.2 (an snmpd agent)
    std::function<std::vector<std::string>(const std::string& root)> args;  // program and arguments
    // The state a finished run leaves is whole (root: the state root).
    std::function<void(const std::string& root)> whole;
    // What a failed run must not leave behind.
    std::function<void(const std::string& root)> nothingHalf;
};

class RxFullDisk : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() {
        // The prepared roots, shared by the commands of this process.
        prepared_ = std::make_unique<rxtest::TempRoot>();
        const std::string base = prepared_->path();
        media_ = base + "/media";
        fs::create_directories(media_);
        fs::copy(RX_MEDIA_ROOT, media_, fs::copy_options::recursive);
    }
    static void TearDownTestSuite() { prepared_.reset(); }

    void SetUp() override {
        if (access("/usr/sbin/snmpd", X_OK) == 0) {
            port_ = FreeUdpPort();
        }
    }
    // A copy of the starting state `kind` at `root` (made once per process).
    void Start(const std::string& kind, const std::string& root, bool network) {
        const std::string ready = prepared_->path() + "/" + kind + (network ? "-net" : "");
        if (!fs::exists(ready)) MakeStart(kind, ready, network);
        if (HasFatalFailure()) return;
        fs::remove_all(root);
        ASSERT_EQ(Shell("cp -a '" + ready + "' '" + root + "'").code, 0);
        if (network) WriteSnmpIni(root);
    }
    // The device on 127.0.0.2, asked at the port that this process's state
    // root names (the agent's readiness is a search of this process).
    std::unique_ptr<Agent> StartAgent() {
        WriteSnmpIni(std::getenv("RX_ROOT"));
        return std::make_unique<Agent>(prepared_->path(), "127.0.0.2", port_, "Lab Printer", "1.3.6.1.4.1.98009.1.1.1");
    }
    void WriteSnmpIni(const std::string& root) {
        rxtest::WriteFile(root + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(port_) + "\n");
    }
    void MakeStart(const std::string& kind, const std::string& ready, bool network) {
        fs::create_directories(ready);
        rxtest::WriteFile(ready + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n");
        fs::create_directories(ready + "/drive_c/Forms");
        const std::string env = "RX_ROOT='" + ready + "' ";
        if (kind == "listed") {
            const Outcome r = Shell(env + RXINSTALL_PATH + " list");
            ASSERT_EQ(r.code, 0) << r.out;
        } else if (kind == "installed") {
            const Outcome r = Shell(env + RXINSTALL_PATH + Quoted({"install", "--media", media_, "--printer", "LPT1:"}));
            ASSERT_EQ(r.code, 0) << r.out;
        } else if (kind == "printed") {
            const Outcome r = Shell(env + RXPRINT_PATH + Quoted({"--output", prepared_->path() + "/first.prn"}));
            ASSERT_EQ(r.code, 0) << r.out;
        }
        (void)network;
    }
    // prefix: more of the environment and a program the command runs under.
    Outcome Run(const Command& c, const std::string& root, const std::string& prefix = "") {
        return Shell("RX_ROOT='" + root + "' " + prefix + Quoted(c.args(root)).substr(1));
    }
    // A run that met the full disk: finished whole, or failed naming it.
    void Judge(const Command& c, const Outcome& r, const std::string& root) {
        EXPECT_FALSE(Says(r, "terminate called")) << r.out;
        EXPECT_NE(r.code, 134) << r.out;
        if (r.code == 0) {
            c.whole(root);
        } else {
            EXPECT_EQ(r.code, 1) << r.out;
            EXPECT_TRUE(NamesTheFullDisk(r)) << "the failure does not name the full disk:\n" << r.out;
            // rxinstall names the disk and the way on, which Again runs.
            if (c.args(root)[0] == RXINSTALL_PATH) {
                EXPECT_TRUE(Says(r, "rxinstall: the disk of the state root " + root + " is full (")) << r.out;
                EXPECT_TRUE(Says(r, "make room there and run the command again")) << r.out;
            }
            EXPECT_FALSE(Says(r, "Input/output error")) << r.out;
            EXPECT_FALSE(Says(r, "(122)") || Says(r, "(1796)") || Says(r, "(error 63)")) << r.out;
            c.nothingHalf(root);
        }
    }
    // The same command once there is room: it finishes, whole (a run that
    // went through on the full disk is done).
    void Again(const Command& c, const std::string& root, const Outcome& faulted) {
        if (faulted.code == 0) return;
        const Outcome again = Run(c, root);
        EXPECT_EQ(again.code, 0) << again.out << "\nthe run on the full disk:\n" << faulted.out;
        if (again.code == 0) c.whole(root);
    }

    static std::unique_ptr<rxtest::TempRoot> prepared_;
    static std::string media_;
    int port_ = 0;
};

std::unique_ptr<rxtest::TempRoot> RxFullDisk::prepared_;
std::string RxFullDisk::media_;

std::string List(const std::string& root) {
    return Shell("RX_ROOT='" + root + "' " RXINSTALL_PATH " list").out;
}

std::vector<Command> Commands(const std::string& media, const std::string& output) {
    const std::string printer = "VARSEL TORDANE RXA";
    auto installed = [](const std::string& name, const std::string& port) {
        return [name, port](const std::string& root) {
            EXPECT_TRUE(Says({0, List(root)}, "printer\t" + name + "\t" + port + "\t")) << List(root);
        };
    };
    auto none = [](const std::string& root) {
        EXPECT_FALSE(Says({0, List(root)}, "printer\t")) << List(root);
    };
    auto anything = [](const std::string&) {};
    return {
        {"rxinstall install", "listed", false,
         [media](const std::string&) {
             return std::vector<std::string>{RXINSTALL_PATH, "install", "--media", media, "--printer", "LPT1:"};
         },
         installed(printer, "LPT1:"), anything},
        {"rxinstall install on a network address (a port made)", "listed", true,
         [media](const std::string&) {
             return std::vector<std::string>{RXINSTALL_PATH, "install", "--media", media, "--printer", "127.0.0.2"};
         },
         installed("Lab Printer", "IP_127.0.0.2"),  // named by the device
         [](const std::string& root) {
             // A printer is never left on a port that is not there.
             const std::string list = List(root);
             if (Says({0, list}, "\tIP_127.0.0.2\t")) EXPECT_TRUE(Says({0, list}, "port\tIP_127.0.0.2\t")) << list;
         }},
        {"rxinstall uninstall", "installed", false,
         [media](const std::string&) {
             return std::vector<std::string>{RXINSTALL_PATH, "uninstall", "--media", media};
         },
         none, anything},
        {"rxinstall uninstall --keep-settings", "installed", false,
         [media](const std::string& root) {
             return std::vector<std::string>{RXINSTALL_PATH, "uninstall", "--media", media, "--keep-settings",
                                             root + "/drive_c/kept"};
         },
         [none, printer](const std::string& root) {
             none(root);
             const std::string index = rxtest::ReadFile(root + "/drive_c/kept/UPIINFO.DAT");
             EXPECT_TRUE(Says({0, index}, "PRTNAME1=" + printer)) << index;
         },
         [printer](const std::string& root) {
             // Nothing was removed without its settings saved, and no
             // settings file is left half written.
             if (!Says({0, List(root)}, "printer\t" + printer))
                 EXPECT_TRUE(fs::exists(root + "/drive_c/kept/UPIINFO.DAT"));
             std::error_code ec;
             for (const auto& e : fs::directory_iterator(root + "/drive_c/kept", ec))
                 EXPECT_EQ(e.path().extension(), e.path().filename() == "UPIINFO.DAT" ? ".DAT" : ".ini") << e.path();
         }},
        {"a form made by rxprint", "printed", false,
         [output](const std::string&) {
             return std::vector<std::string>{RXPRINT_PATH, "--set", "402=on", "--set", "410=C:\\Forms\\form.ztf",
                                             "--output", output};
         },
         [](const std::string& root) {
             EXPECT_GT(fs::file_size(root + "/drive_c/Forms/form.ztf"), 0u);
         },
         [](const std::string& root) {
             EXPECT_FALSE(fs::exists(root + "/drive_c/Forms/form.ztf"));
             EXPECT_FALSE(fs::exists(root + "/drive_c/Forms/form.ztf.~new"));
         }},
    };
}

}  // namespace

// On a small tmpfs with no room left.
TEST_P(RxFullDisk, OnADiskWithNoRoomLeft) {
    const Command c = Commands(media_, prepared_->path() + "/out.prn")[static_cast<size_t>(GetParam())];
    SCOPED_TRACE(c.what);
    rxtest::TempRoot scratch;
    rxtest::SmallDisk disk(scratch.path() + "/small", "256m");
    SKIP_WITHOUT_SMALL_DISK(disk);
    std::unique_ptr<Agent> agent;
    if (c.network) {
        if (!port_) RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
        agent = StartAgent();
        ASSERT_TRUE(agent->ready()) << "snmpd did not answer";
    }
    const std::string root = disk.path() + "/root";
    Start(c.start, root, c.network);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(disk.Fill("filler", 0));
    const Outcome full = Run(c, root);
    Judge(c, full, root);
    disk.Empty("filler");
    Again(c, root, full);
}

// The stores' writes failing from the Nth on (strace's fault injection;
// counted per thread): the first, and two in the middle of the command's
// work (for an installation, the printer's: its row, its DEVMODE).
TEST_P(RxFullDisk, WhenTheStoresWritesFail) {
    if (access("/usr/bin/strace", X_OK) != 0) RX_CANNOT_RUN() << "strace is not installed (Debian package strace)";
    const Command c = Commands(media_, prepared_->path() + "/out.prn")[static_cast<size_t>(GetParam())];
    SCOPED_TRACE(c.what);
    std::unique_ptr<Agent> agent;
    if (c.network) {
        if (!port_) RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
        agent = StartAgent();
        ASSERT_TRUE(agent->ready()) << "snmpd did not answer";
    }
    rxtest::TempRoot scratch;
    const std::string root = scratch.path() + "/root";
    for (int n : {1, 20, 30}) {
        SCOPED_TRACE("the stores' writes fail from the " + std::to_string(n) + "th of each thread on");
        Start(c.start, root, c.network);
        if (HasFatalFailure()) return;
        // (The leak check of the sanitizers does not run under a tracer.)
        const Outcome full = Run(c, root,
                                 "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -e trace=pwrite64 "
                                 "-e inject=pwrite64:error=ENOSPC:when=" +
                                     std::to_string(n) + "+ ");
        Judge(c, full, root);
        Again(c, root, full);
    }
}

namespace {
std::string CommandName(const ::testing::TestParamInfo<int>& i) {
    static const char* const kNames[] = {"Install", "InstallOnANetworkAddress", "Uninstall", "UninstallKeepingSettings",
                                         "FormMadeByRxprint"};
    return kNames[i.param];
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(Commands, RxFullDisk, ::testing::Range(0, 5), CommandName);
