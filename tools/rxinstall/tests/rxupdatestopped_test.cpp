// Updates stopped half way, as a person meets them, and finished or named
// by every door: the next logon killed by a real SIGKILL early (strace's
// fault injection at its first file-changing call, and at a later one of
// the staged installer); the wizard's update killed after it registered its
// continuation and before the old driver went; rxinstall's update killed
// after the printers went. After each, the next logon (rxlogon), Setup and
// `rxinstall update` finish the update on the new driver (2.58.0.1), or
// name it; an update run twice changes nothing the second time; a download
// on a full disk (a real small tmpfs) says so; a file missing on an FTP
// server is "not found"; a Driver.ini over its limit is refused without
// being read whole; and no run leaves its work folders or temporary files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fileserver.h"
#include "lpdlistener.h"
#include "rxinstallrun.h"
#include "rx/process.h"
#include "rx/wstr.h"
#include "need.h"
#include "programtyped.h"
#include "rxtest.h"
#include "snmpagent.h"

namespace fs = std::filesystem;

namespace {

using rxinstalltest::FileServer;
using rxinstalltest::Outcome;
using rxinstalltest::Shell;

std::string Q(const std::string& s) { return rxinstalltest::Quote(s); }

// A line run in a state root (RX_ROOT), from a folder (the root itself when
// empty), with what a person types.
Outcome In(const std::string& root, const std::string& line, const std::string& typed = {},
           const std::string& folder = {}) {
    std::string input = "/dev/null";
    if (!typed.empty()) {
        input = root + ".typed";
        rxtest::WriteFile(input, typed);
    }
    return Shell("cd " + Q(folder.empty() ? root : folder) + " && RX_ROOT=" + Q(root) + " " + line + " <" + Q(input));
}

const std::string kRxInstall = RXINSTALL_PATH;
std::string RxLogon() { return RXLOGON_PATH; }
const char kPrinter[] = "VARSEL TORDANE RXA";

// Licence, readme, the newest-driver check (yes), update, the list as it
// stands, Install, the warning, the restart question.
constexpr char kWizardUpdate[] =
    "click 1006\nclick 1143\nclick 1185\nyes\nclick 1136\nclick 1143\nclick 1171\nok\nok\n";

// What every test starts from, made once per test program: the signed
// newer driver served on loopback, a copy of the media whose Driver.ini
// names it, and a state root with the media's driver installed and its
// printer on LPT1:, its finisher installed (stapling is refused without it).
class Prepared {
public:
    static Prepared& Get() {
        static Prepared p;
        return p;
    }
    bool ok() const { return ok_; }
    const std::string& media() const { return media_; }
    std::string url(const char* name) const { return base_ + "/" + name; }
    const std::string& served() const { return served_; }
    // A fresh copy of the installed root.
    std::string Copy(const std::string& name) const { return CopyOf(installed_, name); }
    std::string CopyOf(const std::string& from, const std::string& name) const {
        const std::string to = folder_ + "/" + name;
        std::error_code ec;
        fs::remove_all(to, ec);
        fs::remove(to + ".typed", ec);
        EXPECT_EQ(Shell("cp -a " + Q(from) + " " + Q(to)).code, 0);
        return to;
    }
    // The installed root after the wizard's update ended as asked (the
    // printers and the old driver gone, the restart asked for), made once.
    const std::string& Staged() {
        if (staged_.empty()) {
            const std::string root = Copy("staged");
            const Outcome r = In(root, "RX_UI_RESPONDER=terminal RX_FAULT_TRACE=" + Q(StagedTrace()) + " " +
                                           Q(media_ + "/Setup.exe"),
                                 kWizardUpdate, media_);
            EXPECT_EQ(r.code, 0) << r.out;
            if (r.code == 0) staged_ = root;
        }
        return staged_;
    }
    // The same with the wizard run in Japanese (/LANG:0411), made once: its
    // continuation speaks Japanese.
    const std::string& StagedInJapanese() {
        if (stagedJa_.empty()) {
            const std::string root = Copy("staged-0411");
            const Outcome r = In(root, Setup() + " /LANG:0411", kWizardUpdate, media_);
            EXPECT_EQ(r.code, 0) << r.out;
            if (r.code == 0) stagedJa_ = root;
        }
        return stagedJa_;
    }
    // The fault trace of the wizard's update that made Staged(): its steps.
    std::string StagedTrace() const { return folder_ + "/staged.trace"; }
    // Wizard: Setup from the media copy with the terminal responder.
    std::string Setup() const { return "RX_UI_RESPONDER=terminal " + Q(media_ + "/Setup.exe"); }
    ~Prepared() {
        server_.reset();
        std::error_code ec;
        if (!std::getenv("RX_KEEP_TEST_ROOT")) fs::remove_all(folder_, ec);
    }

private:
    Prepared() {
        folder_ = fs::temp_directory_path().string() + "/rxupdatestopped-" + std::to_string(getpid());
        fs::create_directories(folder_);
        served_ = folder_ + "/served";
        fs::create_directories(served_);
        server_ = std::make_unique<FileServer>(served_);
        if (server_->port() <= 0) return;
        base_ = "http://127.0.0.1:" + std::to_string(server_->port());
        if (Shell(rxinstalltest::Python() + " " RX_UPDATEFIXTURE_PY " " + Q(RX_MEDIA_ROOT) + " " + Q(served_) + " " + base_ +
                  " " RX_UPDATE_KEY_DIR "/UpdateKey.key")
                .code != 0)
            return;
        media_ = folder_ + "/media";
        fs::copy(RX_MEDIA_ROOT, media_, fs::copy_options::recursive);
        const std::string ini = media_ + "/Drivers/Driver.ini";
        std::string text = rxtest::ReadFile(ini);
        const std::string from = "URL=http://www.varsel-tordane.example/drivers/rxa/Driver.ini";
        const size_t at = text.find(from);
        if (at == std::string::npos) return;
        text.replace(at, from.size(), "URL=" + base_ + "/clients.ini");
        rxtest::WriteFile(ini, text);
        installed_ = folder_ + "/installed";
        fs::create_directories(installed_);
        rxtest::WriteFile(installed_ + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n");
        const Outcome install = In(installed_, Q(kRxInstall) + " install --media " + Q(media_) + " --printer LPT1:");
        if (install.code != 0 || install.out.find(std::string("printer\t") + kPrinter + "\n") == std::string::npos) {
            ADD_FAILURE() << install.out;
            return;
        }
        const Outcome device = In(installed_, std::string(RXPRINT_PATH) + " --printer " + Q(kPrinter) +
                                                  " --list-settings --device 804=Installed");
        if (device.code != 0) {
            ADD_FAILURE() << device.out;
            return;
        }
        ok_ = true;
    }
    bool ok_ = false;
    std::string folder_, served_, base_, media_, installed_, staged_, stagedJa_;
    std::unique_ptr<FileServer> server_;
};

// The installed driver's version, as its descriptor in the driver folder
// says it ("2.57.0.1"); empty when none is there.
std::string InstalledVersion(const std::string& root) {
    const std::string unf = root + "/drivers/w32x86/3/RXPCL.UNF";
    if (!fs::exists(unf)) return {};
    const std::string text = rxtest::ReadFile(unf);
    const size_t at = text.find("DriverVer=");
    if (at == std::string::npos) return {};
    const size_t comma = text.find(',', at), end = text.find_first_of("\r\n", at);
    return comma == std::string::npos || comma > end ? std::string() : text.substr(comma + 1, end - comma - 1);
}

// The printers rxinstall lists, with their drivers.
std::string Listed(const std::string& root) { return In(root, Q(kRxInstall) + " list").out; }

// The run-once values of a root, one line each ("registry <key> <name>
// <type> <data in hex>", as snapshot.py prints them).
std::vector<std::string> RunOnceLines(const std::string& root) {
    const Outcome s =
        Shell(rxinstalltest::Python() + " " RX_SNAPSHOT_PY " " + Q(root) + " --stores | grep -i 'registry [^ ]*\\\\runonce ' || true");
    std::vector<std::string> lines;
    for (size_t at = 0; at < s.out.size();) {
        const size_t end = s.out.find('\n', at);
        lines.push_back(s.out.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? s.out.size() : end + 1;
    }
    return lines;
}

// Whether the root is what a finished update leaves: the printer back on
// the new driver with its settings (its finisher: stapling is accepted),
// nothing left to run at a logon, no work folder and no temporary file.
void ExpectFinished(const std::string& root, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(InstalledVersion(root), "2.58.0.1");
    const std::string listed = Listed(root);
    EXPECT_NE(listed.find(std::string("printer\t") + kPrinter + "\tLPT1:\tRXA PCL Driver\n"), std::string::npos)
        << listed;
    const Outcome staple = In(root, std::string(RXPRINT_PATH) + " --printer " + Q(kPrinter) +
                                        " --list-settings --set 130=on");
    EXPECT_EQ(staple.code, 0) << "the printer's settings did not come back: " << staple.out;
    EXPECT_EQ(RunOnceLines(root), std::vector<std::string>{});
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root + "/temp", ec))
        EXPECT_NE(e.path().filename().string().rfind("Quillet", 0), 0u) << "left behind: " << e.path();
    for (auto it = fs::recursive_directory_iterator(root + "/drivers", ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        EXPECT_EQ(it->path().filename().string().rfind(".rxtmp", 0), std::string::npos) << "left behind: " << it->path();
}

// The step number of a named step in a run's fault trace; 0 when none.
int StepOf(const std::string& trace, const std::string& name) {
    if (!fs::exists(trace)) return 0;
    const std::string text = rxtest::ReadFile(trace);
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (line.rfind("step\t", 0) != 0) continue;
        const size_t last = line.rfind('\t');
        if (line.substr(last + 1) == name) return std::atoi(line.c_str() + 5);
    }
    return 0;
}

// A command line's start that kills each process of the command at its
// Nth call of each system call that changes a file (counted per process and
// per call, as strace counts them). The leak check, which cannot run under
// ptrace, is off.
std::string KilledAt(int n) {
    return "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -e "
           "trace=write,pwrite64,rename,renameat,renameat2,unlink,unlinkat,fsync,fdatasync,ftruncate,mkdir,mkdirat -e "
           "inject=write,pwrite64,rename,renameat,renameat2,unlink,unlinkat,fsync,fdatasync,ftruncate,mkdir,mkdirat:"
           "signal=KILL:when=" +
           std::to_string(n) + " ";
}

class UpdateStopped : public ::testing::Test {
protected:
    void SetUp() override {
        if (access("/usr/bin/strace", X_OK) != 0) RX_CANNOT_RUN() << "strace is not installed (Debian package strace)";
        ASSERT_TRUE(Prepared::Get().ok()) << "the prepared root or the update source could not be made";
    }
};

}  // namespace

// The next logon killed by a real SIGKILL before the continuation took over:
// rxlogon at its first file-changing call, and the staged continuation
// (Parvex.exe and the Setup it starts, under strace through a stand-in for
// the staged Parvex.exe) at its 1st and 30th. The run-once entry stays, and
// the next logon finishes the update on the new driver with the printer's
// settings, leaving nothing behind.
TEST_F(UpdateStopped, ALogonKilledEarlyIsFinishedByTheNextLogon) {
    Prepared& p = Prepared::Get();
    const std::string& staged = p.Staged();
    ASSERT_FALSE(staged.empty());
    ASSERT_EQ(Listed(staged).find("printer\t"), std::string::npos) << "the printer went for the update";
    struct Point {
        const char* what;
        bool continuation;
        int n;
    } const points[] = {{"rxlogon", false, 1}, {"the continuation", true, 1}, {"the continuation", true, 30}};
    int k = 0;
    for (const Point& at : points) {
        SCOPED_TRACE(std::string(at.what) + " killed at its file-changing call " + std::to_string(at.n));
        const std::string root = p.CopyOf(staged, "logon" + std::to_string(++k));
        std::string parvex;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(root + "/temp", ec))
            if (fs::exists(e.path() / "Parvex.exe")) parvex = (e.path() / "Parvex.exe").string();
        ASSERT_FALSE(parvex.empty()) << "no staging";
        if (at.continuation) {
            fs::rename(parvex, parvex + ".real");
            rxtest::WriteFile(parvex, "#!/bin/sh\nexec " + KilledAt(at.n) + Q(parvex + ".real") + " \"$@\"\n");
            fs::permissions(parvex, fs::perms::owner_all);
        }
        const Outcome killed = In(root, "RX_UI_RESPONDER=terminal " + (at.continuation ? std::string() : KilledAt(at.n)) +
                                            Q(RxLogon()));
        EXPECT_NE(killed.code, 0) << killed.out;
        if (at.continuation) {
            fs::remove(parvex);
            fs::rename(parvex + ".real", parvex);
        }
        EXPECT_NE(InstalledVersion(root), "2.58.0.1") << "the kill came after the update: " << killed.out;
        EXPECT_EQ(RunOnceLines(root).size(), 1u) << "the update waits for the next logon";
        const Outcome logon = In(root, "RX_UI_RESPONDER=terminal " + Q(RxLogon()));
        EXPECT_EQ(logon.code, 0) << logon.out << "\nthe killed logon:\n" << killed.out;
        ExpectFinished(root, "after the next logon");
        // Nothing is left to run at the logon after.
        const Outcome again = In(root, Q(RxLogon()));
        EXPECT_EQ(again.code, 0) << again.out;
        EXPECT_EQ(again.out, "") << again.out;
    }
}

// A logon that meets the staging held by another run leaves the update to
// it and says what holds it: another start of the continuation, or an
// uninstall that drops the update (it notes itself in the owner file it
// locks). The update waits; once the folder is free the next logon finishes
// it, and the note is not taken for the new holder's.
TEST_F(UpdateStopped, ALogonMeetingItsStagingHeldSaysWhatHoldsIt) {
    Prepared& p = Prepared::Get();
    const std::string& staged = p.Staged();
    ASSERT_FALSE(staged.empty());
    struct Holder {
        const char* what;
        const char* note;  // what the holder wrote in the owner file
        const char* said;
    } const holders[] = {
        {"another start", "", "Another start of this update is finishing it (its folder "},
        {"an uninstall", "uninstall\n", "An uninstall that removes the driver is dropping this update (its folder "},
    };
    int k = 0;
    for (const Holder& h : holders) {
        SCOPED_TRACE(h.what);
        const std::string root = p.CopyOf(staged, "held" + std::to_string(++k));
        std::string staging;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(root + "/temp", ec))
            if (fs::exists(e.path() / "Parvex.exe")) staging = e.path().string();
        ASSERT_FALSE(staging.empty()) << "no staging";
        rxtest::WriteFile(staging + ".owner", h.note);
        const Outcome held = In(root, "flock -n -o " + Q(staging + ".owner") + " env RX_UI_RESPONDER=terminal " +
                                          Q(RxLogon()));
        EXPECT_NE(held.code, 0) << held.out;
        EXPECT_NE(held.out.find(h.said), std::string::npos) << held.out;
        EXPECT_NE(InstalledVersion(root), "2.58.0.1") << held.out;
        EXPECT_EQ(RunOnceLines(root).size(), 1u) << "the update waits for the next logon: " << held.out;
        const Outcome logon = In(root, "RX_UI_RESPONDER=terminal " + Q(RxLogon()));
        EXPECT_EQ(logon.code, 0) << logon.out << "\nthe held logon:\n" << held.out;
        ExpectFinished(root, "after the next logon");
    }
}

// The writes counted up to a named step in a run's fault trace; 0 when the
// step is not there.
int WritesAtStep(const std::string& trace, const std::string& name) {
    if (!fs::exists(trace)) return 0;
    std::istringstream in(rxtest::ReadFile(trace));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("step\t", 0) != 0 || line.substr(line.rfind('\t') + 1) != name) continue;
        const size_t second = line.find('\t', 5);
        return std::atoi(line.c_str() + second + 1);
    }
    return 0;
}

// The continuation whose restoring of the printers' saved settings finds
// the disk full says so and keeps the update pending with its staging,
// which holds the settings: the next logon restores them. (Before, the
// update ended as done and its staging went with the settings.)
TEST_F(UpdateStopped, SettingsThatCannotBeRestoredWaitForTheNextLogon) {
    Prepared& p = Prepared::Get();
    const std::string& staged = p.Staged();
    ASSERT_FALSE(staged.empty());
    const std::string clean = p.CopyOf(staged, "restoreclean");
    const Outcome first =
        In(clean, "RX_UI_RESPONDER=terminal RX_FAULT_TRACE=" + Q(clean + ".trace") + " " + Q(RxLogon()));
    ASSERT_EQ(first.code, 0) << first.out;
    const int writes = WritesAtStep(clean + ".trace", "update.settings-restoring");
    ASSERT_GT(writes, 0) << "the continuation restored no settings";
    const std::string root = p.CopyOf(staged, "restorefull");
    const Outcome full = In(root, "RX_UI_RESPONDER=terminal RX_FAULT_TRACE=" + Q(root + ".trace") +
                                      " RX_FAULT_DISK_FULL_AT=" + std::to_string(writes + 1) + " " + Q(RxLogon()));
    EXPECT_NE(full.code, 0) << full.out;
    EXPECT_NE(full.out.find(std::string("settings of the printer ") + kPrinter + " were not restored"),
              std::string::npos)
        << full.out;
    EXPECT_NE(full.out.find("not enough space on the disk"), std::string::npos) << full.out;
    EXPECT_EQ(RunOnceLines(root).size(), 1u) << "the update does not wait for the next logon";
    const Outcome logon = In(root, "RX_UI_RESPONDER=terminal " + Q(RxLogon()));
    EXPECT_EQ(logon.code, 0) << logon.out << "\nthe logon on a full disk:\n" << full.out;
    ExpectFinished(root, "after the next logon");
}

// Setup, started again after a killed update, names it on its menu; the
// person may finish it there. 0 when the box was not shown.
bool SetupNames(const Outcome& r) {
    return r.out.find("An update of the printer driver did not finish") != std::string::npos &&
           r.out.find(std::string("these printers use the new driver: ") + kPrinter + ".") != std::string::npos;
}

// Licence, readme; on the menu the box that names the update: no; Cancel,
// and yes to the question whether to quit.
constexpr char kSetupNo[] = "click 1006\nclick 1143\nno\nclick 1144\nyes\n";
// The same, with yes: Setup ends and the update is finished.
constexpr char kSetupYes[] = "click 1006\nclick 1143\nyes\n";

namespace {

// How a store is harmed between the update's two halves.
struct Harm {
    const char* name;
    std::vector<const char*> removed;  // the store's files removed; none: written over
    const char* found;                 // how the store is told to be found
    const char* setup;                 // what Setup says of it, after the file
    const char* logon;                 // what the logon says of it, after the file
};

const Harm kHarms[] = {
    {"Damaged", {}, "found damaged", " damaged.", " is damaged"},
    {"Removed", {""}, "found missing (removed)", " missing: it was removed", " is missing: it was removed"},
    {"RemovedWithLogAndIndex", {"", "-wal", "-shm"}, "found missing (removed)", " missing: it was removed",
     " is missing: it was removed"},
};

class StoreHarmedBetweenTheHalves : public UpdateStopped, public ::testing::WithParamInterface<Harm> {};

}  // namespace

// A store damaged or removed between the update's two halves (the restart
// answered, the registry or the spooler's store found damaged, or found
// missing, alone or with the log and index it leaves, at the next logon):
// the registry, replaced by an empty one, holds no run-once entry any more,
// yet the staging is not swept for it: the next logon writes the entry
// again from the staging's note and finishes the update, and says what it
// met; Setup started first names the update. A spooler's store damaged or
// removed is told by the logon, which finishes the update all the same.
// Each harm is a test of its own (each runs Setup and three logons).
TEST_P(StoreHarmedBetweenTheHalves, KeepsTheUpdateAndIsTold) {
    Prepared& p = Prepared::Get();
    const std::string& staged = p.Staged();
    ASSERT_FALSE(staged.empty());
    const Harm& h = GetParam();
    auto harm = [&](const std::string& store) {
        if (!h.removed.empty()) {
            for (const char* extra : h.removed) ASSERT_TRUE(fs::remove(store + extra)) << store << extra;
            return;
        }
        for (const char* extra : {"-wal", "-shm"}) fs::remove(store + extra);
        rxtest::WriteFile(store, std::string(8192, 'x'));
    };
    const std::string tag = h.name;
    {
        SCOPED_TRACE("the registry, then Setup");
        const std::string root = p.CopyOf(staged, tag + "registry-setup");
        harm(root + "/registry.db");
        // Setup first says the registry it found damaged or missing, and
        // what went with it (two messages), then names the update.
        const Outcome named = In(root, p.Setup(), std::string("ok\nok\n") + kSetupNo, p.media());
        EXPECT_TRUE(SetupNames(named)) << named.out;
        EXPECT_NE(named.out.find("Setup found " + root + "/registry.db" + h.setup), std::string::npos)
            << named.out;
        bool staging = false;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(root + "/temp", ec))
            staging = staging || fs::exists(e.path() / "Restart.dat");
        EXPECT_TRUE(staging) << "the staging was swept";
        const Outcome logon = In(root, "RX_UI_RESPONDER=terminal " + Q(RxLogon()));
        EXPECT_EQ(logon.code, 0) << logon.out;
        ExpectFinished(root, "the next logon after Setup");
    }
    {
        SCOPED_TRACE("the registry, then the next logon");
        const std::string root = p.CopyOf(staged, tag + "registry-logon");
        harm(root + "/registry.db");
        const Outcome logon = In(root, "RX_UI_RESPONDER=terminal " + Q(RxLogon()));
        EXPECT_EQ(logon.code, 0) << logon.out;
        EXPECT_NE(logon.out.find("had gone with the registry, which was " + std::string(h.found) +
                                 " and replaced; it was written again from the update's folder"),
                  std::string::npos)
            << logon.out;
        EXPECT_NE(logon.out.find("rxlogon: " + root + "/registry.db" + h.logon), std::string::npos) << logon.out;
        ExpectFinished(root, "the next logon");
        // Told at the next door after, with what brings it back.
        const Outcome after = In(root, Q(RxLogon()));
        EXPECT_NE(after.out.find("rxlogon: what went of this computer's: "), std::string::npos)
            << after.out;
        EXPECT_NE(after.out.find(", with the registry " + root + "/registry.db, " + h.found + " on "),
                  std::string::npos)
            << after.out;
    }
    {
        SCOPED_TRACE("the spooler's store, then the next logon");
        const std::string root = p.CopyOf(staged, tag + "spooler-logon");
        harm(root + "/spooler/spooler.db");
        const Outcome logon = In(root, "RX_UI_RESPONDER=terminal " + Q(RxLogon()));
        EXPECT_EQ(logon.code, 0) << logon.out;
        EXPECT_NE(logon.out.find("rxlogon: " + root + "/spooler/spooler.db" + h.logon), std::string::npos)
            << logon.out;
        EXPECT_NE(logon.out.find("Lost with it: the printers, their ports and drivers"), std::string::npos)
            << logon.out;
        ExpectFinished(root, "the next logon");
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreHarmedBetweenTheHalves, ::testing::ValuesIn(kHarms),
                         [](const ::testing::TestParamInfo<Harm>& i) { return std::string(i.param.name); });

// The wizard's update killed (SIGKILL) after it registered its continuation
// and before the old driver went: the printer and the old driver are still
// there. The next logon finishes the update on the new driver, not the old
// one; Setup names it and finishes it when asked; `rxinstall update`
// finishes it first.
TEST_F(UpdateStopped, AWizardUpdateKilledBeforeTheOldDriverWentIsFinishedByEveryDoor) {
    Prepared& p = Prepared::Get();
    ASSERT_FALSE(p.Staged().empty());
    const int step = StepOf(p.StagedTrace(), "update.continuation-registered");
    ASSERT_GT(step, 0) << rxtest::ReadFile(p.StagedTrace());
    const std::string killed = p.Copy("wizardkilled");
    const Outcome r = In(killed, "RX_FAULT_STOP_AT=" + std::to_string(step) + " RX_FAULT_TRACE=" +
                                     Q(killed + ".trace") + " " + p.Setup(),
                         kWizardUpdate, p.media());
    EXPECT_NE(r.code, 0) << r.out;
    ASSERT_EQ(InstalledVersion(killed), "2.57.0.1");
    ASSERT_NE(Listed(killed).find(std::string("printer\t") + kPrinter + "\t"), std::string::npos);
    ASSERT_EQ(RunOnceLines(killed).size(), 1u);

    {
        SCOPED_TRACE("the next logon");
        const std::string root = p.CopyOf(killed, "wizardkilled-logon");
        const Outcome logon = In(root, "RX_UI_RESPONDER=terminal " + Q(RxLogon()));
        EXPECT_EQ(logon.code, 0) << logon.out;
        ExpectFinished(root, "the next logon");
    }
    {
        SCOPED_TRACE("Setup");
        const std::string root = p.CopyOf(killed, "wizardkilled-setup");
        const Outcome named = In(root, p.Setup(), kSetupNo, p.media());
        EXPECT_TRUE(SetupNames(named)) << named.out;
        EXPECT_EQ(RunOnceLines(root).size(), 1u) << "the update still waits for the next logon";
        const Outcome finished = In(root, p.Setup(), kSetupYes, p.media());
        EXPECT_TRUE(SetupNames(finished)) << finished.out;
        // The staged installer runs once Setup has ended; its output comes
        // through Setup's own, which ends with it.
        for (int i = 0; i < 600 && !RunOnceLines(root).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ExpectFinished(root, "Setup's finish now");
    }
    {
        SCOPED_TRACE("rxinstall update");
        const std::string root = p.CopyOf(killed, "wizardkilled-rxinstall");
        const Outcome update = In(root, Q(kRxInstall) + " update --media " + Q(p.media()) + " --url " +
                                            Q(p.url("good.ini")));
        EXPECT_EQ(update.code, 0) << update.out;
        EXPECT_NE(update.out.find("finishing the driver update that Setup began"), std::string::npos) << update.out;
        EXPECT_NE(update.out.find("nothing to update"), std::string::npos) << update.out;
        ExpectFinished(root, "rxinstall update");
    }
}

// `rxinstall update` killed after the printer went: its entry finishes it
// at the next logon; Setup names it before that; and an update run again
// once it is done changes nothing.
TEST_F(UpdateStopped, AKilledRxinstallUpdateIsNamedAndFinishedAtTheNextLogon) {
    Prepared& p = Prepared::Get();
    const std::string update = Q(kRxInstall) + " update --media " + Q(p.media()) + " --url " + Q(p.url("good.ini"));
    const std::string clean = p.Copy("rxclean");
    const std::string trace = clean + ".trace";
    const Outcome done = In(clean, "RX_FAULT_TRACE=" + Q(trace) + " " + update);
    ASSERT_EQ(done.code, 0) << done.out;
    const int step = StepOf(trace, "printer.removed");
    ASSERT_GT(step, 0) << rxtest::ReadFile(trace);
    // Run twice: the second finds the installed driver is the package's and
    // changes nothing.
    const Outcome s1 = Shell(rxinstalltest::Python() + " " RX_SNAPSHOT_PY " " + Q(clean));
    const Outcome twice = In(clean, update);
    EXPECT_EQ(twice.code, 0) << twice.out;
    EXPECT_NE(twice.out.find("nothing to update"), std::string::npos) << twice.out;
    EXPECT_EQ(twice.out.find("printer\t"), std::string::npos) << "the printers went and came back: " << twice.out;
    EXPECT_EQ(Shell(rxinstalltest::Python() + " " RX_SNAPSHOT_PY " " + Q(clean)).out, s1.out);

    const std::string root = p.Copy("rxkilled");
    const Outcome killed = In(root, "RX_FAULT_STOP_AT=" + std::to_string(step) + " " + update);
    EXPECT_NE(killed.code, 0) << killed.out;
    ASSERT_EQ(Listed(root).find(std::string("printer\t") + kPrinter + "\t"), std::string::npos);
    const std::vector<std::string> entry = RunOnceLines(root);
    ASSERT_EQ(entry.size(), 1u) << "the update waits for the next logon";
    const Outcome named = In(root, p.Setup(), kSetupNo, p.media());
    EXPECT_TRUE(SetupNames(named)) << named.out;
    const Outcome logon = In(root, Q(RxLogon()));
    EXPECT_EQ(logon.code, 0) << logon.out;
    ExpectFinished(root, "the next logon");
}

// The uninstall entry's command of a root, split as the system splits it
// (from snapshot.py's hex of the UTF-16 value); empty when there is none.
std::vector<std::string> EntryCommand(const std::string& root) {
    const Outcome s = Shell(rxinstalltest::Python() + " " RX_SNAPSHOT_PY " " + Q(root) +
                            " --stores | grep -i '^registry .*\\\\uninstall\\\\.* uninstallstring ' || true");
    const size_t last = s.out.find_last_of(' ');
    if (s.out.empty() || last == std::string::npos) return {};
    std::u16string value;
    for (size_t i = last + 1; i + 3 < s.out.size(); i += 4) {
        const unsigned lo = std::stoul(s.out.substr(i, 2), nullptr, 16);
        const unsigned hi = std::stoul(s.out.substr(i + 2, 2), nullptr, 16);
        if (!lo && !hi) break;
        value += static_cast<char16_t>(lo | hi << 8);
    }
    std::vector<std::string> words;
    for (const std::u16string& w : rx::SplitCommandLine(value)) words.push_back(rx::ToUtf8(w));
    return words;
}

// rxinstall's update killed once the old driver went, before the new one
// came: the uninstall entry's command (Setup) lists no driver. It names the
// update and, asked, drops it, so that nothing is left: no printer, no
// driver, no entry, no install folder, nothing for the next logon, as
// rxinstall's uninstall leaves it. (Before, the entry showed an empty list
// with Remove greyed and said nothing of the update.)
TEST_F(UpdateStopped, TheUninstallEntryDropsAnUpdateThatRemovedTheDriver) {
    Prepared& p = Prepared::Get();
    const std::string update = Q(kRxInstall) + " update --media " + Q(p.media()) + " --url " + Q(p.url("good.ini"));
    const std::string clean = p.Copy("rxentry-clean");
    const std::string trace = clean + ".trace";
    ASSERT_EQ(In(clean, "RX_FAULT_TRACE=" + Q(trace) + " " + update).code, 0);
    const int step = StepOf(trace, "queue.files-staged");
    ASSERT_GT(step, 0) << rxtest::ReadFile(trace);
    const std::string root = p.Copy("rxentry");
    const Outcome killed = In(root, "RX_FAULT_STOP_AT=" + std::to_string(step) + " " + update);
    EXPECT_NE(killed.code, 0) << killed.out;
    ASSERT_EQ(Listed(root).find("driver\t"), std::string::npos) << "the old driver stayed";
    ASSERT_EQ(RunOnceLines(root).size(), 1u) << "the update waits for the next logon";
    const std::vector<std::string> words = EntryCommand(root);
    ASSERT_GE(words.size(), 2u) << "no uninstall entry";
    // C:\ of the root: its drive_c folder.
    ASSERT_EQ(words[0].rfind("C:\\", 0), 0u) << words[0];
    std::string program = root + "/drive_c/" + words[0].substr(3);
    std::replace(program.begin(), program.end(), '\\', '/');
    std::string line = "RX_UI_RESPONDER=terminal " + Q(program);
    for (size_t i = 1; i < words.size(); ++i) line += " " + Q(words[i]);
    const Outcome gone = In(root, line, "yes\nok\n", fs::path(program).parent_path().string());
    EXPECT_TRUE(gone.out.find("An update of the printer driver did not finish (" + std::string(kPrinter) + ")") !=
                std::string::npos)
        << gone.out;
    EXPECT_NE(gone.out.find("The printer driver was removed."), std::string::npos) << gone.out;
    const std::string listed = Listed(root);
    EXPECT_EQ(listed.find("printer\t"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("driver\t"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("did not finish"), std::string::npos) << listed;
    EXPECT_TRUE(EntryCommand(root).empty()) << "the uninstall entry stayed";
    EXPECT_FALSE(fs::exists(root + "/drive_c/Program Files/VARSEL TORDANE/Printer Setup"))
        << "the install folder stayed";
    EXPECT_EQ(RunOnceLines(root), std::vector<std::string>{});
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root + "/temp", ec))
        EXPECT_NE(e.path().filename().string().rfind("Quillet", 0), 0u) << "left behind: " << e.path();
    const Outcome logon = In(root, Q(RxLogon()));
    EXPECT_EQ(logon.code, 0) << logon.out;
    EXPECT_EQ(Listed(root).find("printer\t"), std::string::npos) << "the logon brought a printer back: " << logon.out;
}

// rxinstall's update killed once its record was written, before its run-once
// entry: it removed nothing and nothing waits. Its record does not steer a
// later update: after the printer was uninstalled and one installed on
// LPT2:, the next update updates that printer where it is, and does not
// bring back the earlier one on LPT1:.
TEST_F(UpdateStopped, ARecordNothingFinishesDoesNotSteerALaterUpdate) {
    Prepared& p = Prepared::Get();
    const std::string update = Q(kRxInstall) + " update --media " + Q(p.media()) + " --url " + Q(p.url("good.ini"));
    const std::string clean = p.Copy("rxrecorded-clean");
    const std::string trace = clean + ".trace";
    ASSERT_EQ(In(clean, "RX_FAULT_TRACE=" + Q(trace) + " " + update).code, 0);
    const int step = StepOf(trace, "update.recorded");
    ASSERT_GT(step, 0) << rxtest::ReadFile(trace);

    const std::string root = p.Copy("rxrecorded");
    const Outcome killed = In(root, "RX_FAULT_STOP_AT=" + std::to_string(step) + " " + update);
    ASSERT_NE(killed.code, 0) << killed.out;
    ASSERT_TRUE(fs::exists(root + "/temp/QuilletUpdate/Restart.dat"));
    ASSERT_EQ(RunOnceLines(root), std::vector<std::string>{});

    // A door and the next logon leave the record alone while an update's
    // run holds its folder, and the next door removes it (and the
    // download) once none does.
    const int held = open((root + "/temp/QuilletUpdate.owner").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    EXPECT_NE(Listed(root).find(std::string("printer\t") + kPrinter + "\tLPT1:\t"), std::string::npos);
    EXPECT_EQ(In(root, Q(RxLogon())).code, 0);
    EXPECT_TRUE(fs::exists(root + "/temp/QuilletUpdate/Restart.dat"));
    close(held);
    const Outcome gone = In(root, Q(kRxInstall) + " uninstall --media " + Q(p.media()));
    ASSERT_EQ(gone.code, 0) << gone.out;
    EXPECT_FALSE(fs::exists(root + "/temp/QuilletUpdate")) << "left behind after the uninstall";
    const Outcome again = In(root, Q(kRxInstall) + " install --media " + Q(p.media()) + " --printer LPT2:");
    ASSERT_EQ(again.code, 0) << again.out;
    const Outcome later = In(root, update);
    EXPECT_EQ(later.code, 0) << later.out;
    EXPECT_EQ(later.out.find("stopped half way"), std::string::npos) << later.out;
    const std::string listed = Listed(root);
    EXPECT_NE(listed.find("\tLPT2:\tRXA PCL Driver\n"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("\tLPT1:\tRXA PCL Driver\n"), std::string::npos) << listed;
    EXPECT_EQ(InstalledVersion(root), "2.58.0.1");
    EXPECT_EQ(RunOnceLines(root), std::vector<std::string>{});
}

// The Restart.dat of a root's staging (the wizard's update); empty when
// there is none.
std::string StagedRecord(const std::string& root) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root + "/temp", ec))
        if (fs::exists(e.path() / "Restart.dat")) return (e.path() / "Restart.dat").string();
    return {};
}

// The record damaged as a disk or a person leaves it: bytes overwritten in
// place (the size kept), or cut short; said: how the damage is named
// after "cannot be read whole: ".
struct Damage {
    const char* what;
    std::string (*apply)(const std::string& bytes);
    const char* said = "line ";
};
const Damage kDamages[] = {
    {"16 bytes overwritten at its start", [](const std::string& b) { return std::string(16, '#') + b.substr(16); }},
    {"16 bytes overwritten in the printer's name",
     [](const std::string& b) {
         std::string d = b;
         const size_t at = d.find(kPrinter);
         if (at != std::string::npos) d.replace(at + 2, 16, std::string(16, '\0'));
         return d;
     }},
    {"cut short in its middle", [](const std::string& b) { return b.substr(0, b.size() / 2); }},
    // Cut at the end of the line before the printer's: what is left reads
    // as whole lines without a seal, as a record of an earlier version.
    {"cut at the end of the line before the printer's",
     [](const std::string& b) {
         const size_t at = b.find(kPrinter);
         const size_t start = at == std::string::npos ? std::string::npos : b.rfind("\r\n", at);
         return start == std::string::npos ? std::string() : b.substr(0, start + 2);
     },
     "it has no seal and does not name the printer "},
};

// The command a message names between "the command " and " brings it
// back", as it stands: rxinstall by its path here.
std::string NamedCommand(const std::string& out) {
    const size_t at = out.find("the command " + rxtest::ProgramTyped("rxinstall") + " ");
    const size_t end = at == std::string::npos ? at : out.find(" brings it back", at);
    if (end == std::string::npos || out.find('\n', at) < end) return {};
    return out.substr(at + 12, end - at - 12);
}

namespace {

// The wizard's records damaged, then removed; the first is met by every
// door.
std::vector<Damage> RecordDamages() {
    std::vector<Damage> damages(std::begin(kDamages), std::end(kDamages));
    // Bytes changed in place in the printer's name and port and in the
    // seal's check: the record reads as one without a seal, whose printer
    // line names no printer the update saved. (Before, that line was
    // walked: the garbled printer failed on its garbled port, the line was
    // sealed again as one to go on with, and the update failed at every
    // logon without naming the printer lost or its way back.)
    damages.push_back({"changed in place in the printer's line and in its seal", [](const std::string& b) {
                           std::string d = b;
                           const size_t name = d.find(kPrinter), port = d.find("!LPT1:"), seal = d.find("\r\nEND:");
                           if (name == std::string::npos || port == std::string::npos || seal == std::string::npos)
                               return std::string();
                           d[name] = '\x0c';
                           d[port + 2] = '\n';
                           const size_t check = d.find('!', seal + 2);
                           if (check == std::string::npos) return std::string();
                           d[check + 1] = '>';
                           return d;
                       }});
    damages.push_back({"removed", nullptr, "is missing, while its run-once entry waits and the printers "});
    return damages;
}

const char* const kRecordDamageNames[] = {"OverwrittenAtItsStart",    "OverwrittenInThePrintersName",
                                          "CutInItsMiddle",           "CutBeforeThePrintersLine",
                                          "ChangedInItsLineAndItsSeal", "Removed"};

class DamagedRecordOfTheWizard : public UpdateStopped, public ::testing::WithParamInterface<Damage> {};

}  // namespace

// The wizard's Restart.dat damaged between the update's halves: the next
// logon names it as damaged with what could be read of it, does what it
// still tells, and fails; the printer it lost is named with the command
// that brings it back, which works in that state, with the new driver and
// the printer's settings. The update does not run again at every logon.
// (Before, a line that could not be read counted as done: the logon ended
// with 0 and the printer was gone; a cut last line waited for a later
// start at every logon, for ever.) The record removed as well (a person or
// a tool took it away) while the run-once entry waits and the printer whose
// settings the update saved is not installed: a record of which nothing
// could be read, said as missing. (Before, the logon's sweep took the
// staging with the printer's settings, the logon ended with 0, and the
// printer was gone unnamed.) Each damage is a test of its own.
TEST_P(DamagedRecordOfTheWizard, IsNamedAndItsPrinterComesBack) {
    Prepared& p = Prepared::Get();
    const std::string& staged = p.Staged();
    ASSERT_FALSE(staged.empty());
    const Damage& d = GetParam();
    const std::vector<Damage> all = RecordDamages();
    size_t index = 0;
    while (index < all.size() && std::string(all[index].what) != d.what) ++index;
    const bool first = index == 0;
    const std::string root = p.CopyOf(staged, "damagedrecord" + std::to_string(index + 1));
    const std::string record = StagedRecord(root);
    ASSERT_FALSE(record.empty()) << "no staging";
    const std::string staging = fs::path(record).parent_path().string();
    const std::string bytes = rxtest::ReadFile(record);
    const std::string damaged = d.apply ? d.apply(bytes) : std::string();
    if (d.apply) {
        ASSERT_NE(damaged, bytes);
        rxtest::WriteFile(record, damaged);
    } else {
        ASSERT_TRUE(fs::remove(record));
    }
    const Outcome logon = In(root, "RX_UI_RESPONDER=terminal " + Q(RxLogon()));
    EXPECT_NE(logon.code, 0) << logon.out;
    EXPECT_NE(logon.out.find(std::string(d.apply ? "cannot be read whole: " : "") + d.said), std::string::npos)
        << logon.out;
    EXPECT_NE(logon.out.find(std::string("Not back: the printer ") + kPrinter + " on LPT1:"), std::string::npos)
        << logon.out;
    EXPECT_EQ(logon.out.find("goes on at the next logon"), std::string::npos) << logon.out;
    const std::string aside = record.substr(0, record.size() - 4) + ".damaged";
    if (d.apply)
        EXPECT_EQ(fs::exists(aside) ? rxtest::ReadFile(aside) : std::string(), damaged) << "the record was not kept";
    EXPECT_TRUE(fs::exists(staging + "/UPIINFO.DAT")) << "the printer's saved settings went";
    EXPECT_EQ(RunOnceLines(root), std::vector<std::string>{}) << "the update runs again at every logon";
    // The next logon has nothing left to run, and the staging that
    // holds the printer's settings is not swept.
    const Outcome again = In(root, Q(RxLogon()));
    EXPECT_EQ(again.code, 0) << again.out;
    if (d.apply) EXPECT_TRUE(fs::exists(aside)) << "swept";
    EXPECT_TRUE(fs::exists(staging + "/UPIINFO.DAT")) << "swept";
    const std::string command = NamedCommand(logon.out);
    ASSERT_FALSE(command.empty()) << logon.out;
    // Every door met later, by another person too, tells the printer
    // lost with the same way back, until it is back: the printer's own
    // print (which fails without it), the listing, the next logon, and
    // Setup's start in its language. (Before, only that one logon told
    // it: another person's print failed with "The printer name is
    // invalid", and Setup offered nothing but a fresh installation.)
    const std::string told = std::string("the printer ") + kPrinter + " on LPT1:, which the printer driver update's "
                             "record lost";
    const std::string way = command;
    // Every door for the first damage; the print alone for the others.
    std::vector<std::string> doors = {"RX_USER_NAME=eve " + std::string(RXPRINT_PATH) + " --printer " + Q(kPrinter)};
    if (first) {
        doors.push_back("RX_USER_NAME=bob " + Q(kRxInstall) + " list");
        doors.push_back("RX_USER_NAME=bob " + Q(RxLogon()));
    }
    for (const std::string& door : doors) {
        const Outcome met = In(root, door);
        EXPECT_NE(met.out.find(told), std::string::npos) << door << "\n" << met.out;
        EXPECT_NE(met.out.find("What brings it back: `" + way + "`"), std::string::npos)
            << door << "\n" << met.out;
    }
    if (first) {
        // Setup's start in Japanese: the printer the update's record
        // lost ("...: LPT1: \u306e <printer>") and the command.
        const Outcome setup = In(root, p.Setup() + " /LANG:0411", "ok\nok\nok\nclick 1144\nyes\n", p.media());
        EXPECT_NE(setup.out.find("\xE6\x9B\xB4\xE6\x96\xB0\xE3\x81\xAE\xE8\xA8\x98\xE9\x8C\xB2\xE3\x81\x8B"
                                 "\xE3\x82\x89\xE5\xA4\xB1\xE3\x82\x8F\xE3\x82\x8C\xE3\x81\x9F\xE3\x83\x97"
                                 "\xE3\x83\xAA\xE3\x83\xB3\xE3\x82\xBF\xE3\x83\xBC: LPT1: \xE3\x81\xAE " +
                                 std::string(kPrinter)),
                  std::string::npos)
            << setup.out;
        EXPECT_NE(setup.out.find(way), std::string::npos) << setup.out;
    }
    if (index == 1) {
        // The driver uninstalled instead: the person wants no printer
        // back, and no door tells it lost any more.
        const Outcome removed = In(root, "RX_USER_NAME=bob " + Q(kRxInstall) + " uninstall --media " + Q(p.media()));
        EXPECT_EQ(removed.code, 0) << removed.out;
        // The staging dropped is told with the printer it kept.
        EXPECT_NE(removed.out.find(std::string("dropped the driver update that Setup began (the printer ") + kPrinter +
                                   ", which its damaged record lost; its folder "),
                  std::string::npos)
            << removed.out;
        const Outcome met = In(root, "RX_USER_NAME=eve " + std::string(RXPRINT_PATH) + " --list-settings");
        EXPECT_EQ(met.out.find(told), std::string::npos) << met.out;
        return;
    }
    // Another person prints first on rxprint's own printer, whose set-up
    // installs the media's older driver again. The way back still brings
    // the printer back on the update's driver, and the own printer prints
    // on it as well. (Before, the printer came back on the older driver,
    // was told back, and the update's driver was left unused.)
    const bool ownPrinterBetween = index == 2;
    const std::string ownOutput = root + "/own.prn";
    if (ownPrinterBetween) {
        const Outcome own = In(root, "RX_USER_NAME=eve " + std::string(RXPRINT_PATH) + " --output " + Q(ownOutput));
        ASSERT_EQ(own.code, 0) << own.out;
        ASSERT_EQ(InstalledVersion(root), "2.57.0.1");
    }
    const Outcome back = In(root, command);
    EXPECT_EQ(back.code, 0) << command << "\n" << back.out;
    EXPECT_EQ(InstalledVersion(root), "2.58.0.1");
    if (ownPrinterBetween) {
        EXPECT_NE(back.out.find("was older than the update's 2.58.0.1: the update's driver took its place"),
                  std::string::npos)
            << back.out;
        fs::remove(ownOutput);
        const Outcome own = In(root, "RX_USER_NAME=eve " + std::string(RXPRINT_PATH) + " --output " + Q(ownOutput));
        EXPECT_EQ(own.code, 0) << own.out;
        EXPECT_GT(fs::exists(ownOutput) ? fs::file_size(ownOutput) : 0, 1000u) << own.out;
        EXPECT_EQ(InstalledVersion(root), "2.58.0.1") << own.out;
    }
    const std::string listed = Listed(root);
    EXPECT_NE(listed.find(std::string("printer\t") + kPrinter + "\tLPT1:\tRXA PCL Driver\n"), std::string::npos)
        << listed;
    const Outcome staple = In(root, std::string(RXPRINT_PATH) + " --printer " + Q(kPrinter) +
                                        " --list-settings --set 130=on");
    EXPECT_EQ(staple.code, 0) << "the printer's settings did not come back: " << staple.out;
    // Back: no door tells it lost any more.
    for (const std::string& door : {"RX_USER_NAME=eve " + std::string(RXPRINT_PATH) + " --printer " + Q(kPrinter) +
                                        " --list-settings",
                                    "RX_USER_NAME=bob " + Q(kRxInstall) + " list"}) {
        const Outcome met = In(root, door);
        EXPECT_EQ(met.code, 0) << door << "\n" << met.out;
        EXPECT_EQ(met.out.find(told), std::string::npos) << door << "\n" << met.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Records, DamagedRecordOfTheWizard, ::testing::ValuesIn(RecordDamages()),
                         [](const ::testing::TestParamInfo<Damage>& i) { return std::string(kRecordDamageNames[i.index]); });

namespace {

// rxprint's own printer (it prints to a file) among the printers Setup's
// update saved, with the finisher bob gave it, made once per program: the
// prepared root, eve's first print on the own printer, bob's finisher, then
// the wizard's update ended as asked.
class OwnPrinterUpdate {
public:
    static OwnPrinterUpdate& Get() {
        static OwnPrinterUpdate u;
        return u;
    }
    const std::string& root() const { return root_; }
    const std::string& own() const { return own_; }

private:
    OwnPrinterUpdate() {
        Prepared& p = Prepared::Get();
        const std::string root = p.Copy("ownstaged");
        own_ = root + "/own.prn";
        const Outcome eve = In(root, "RX_USER_NAME=eve " + std::string(RXPRINT_PATH) + " --output " + Q(own_));
        const Outcome bob = In(root, "RX_USER_NAME=bob " + std::string(RXPRINT_PATH) + " --output " + Q(own_) +
                                         " --device 804=Installed --list-settings");
        const Outcome staple = In(root, std::string(RXPRINT_PATH) + " --output " + Q(own_) + " --set 130=on --list-settings");
        if (eve.code != 0 || bob.code != 0 || staple.code != 0) {
            ADD_FAILURE() << eve.out << bob.out << staple.out;
            return;
        }
        const Outcome update = In(root, "RX_UI_RESPONDER=terminal " + Q(p.media() + "/Setup.exe"), kWizardUpdate, p.media());
        if (update.code != 0) {
            ADD_FAILURE() << update.out;
            return;
        }
        root_ = root;
    }
    std::string root_, own_;
};

struct OwnRecordDamage {
    const char* what;
    std::string (*apply)(const std::string& bytes);  // null: the record removed
};

void PrintTo(const OwnRecordDamage& d, std::ostream* o) { *o << d.what; }

const OwnRecordDamage kOwnRecordDamages[] = {
    {"OverwrittenInTheOwnPrintersLine",
     [](const std::string& b) {
         std::string d = b;
         const size_t at = d.find("RX PCL 5e Printer");
         if (at != std::string::npos) d.replace(at + 2, 16, std::string(16, '#'));
         return d;
     }},
    {"CutInItsMiddle", [](const std::string& b) { return b.substr(0, b.size() / 2); }},
    {"Removed", nullptr},
};

class OwnPrinterOfADamagedRecord : public UpdateStopped, public ::testing::WithParamInterface<OwnRecordDamage> {};

// The command a message names for a printer ("... the printer NAME on PORT;
// the command ... brings it back"), with rxinstall by its path here.
std::string NamedCommandFor(const std::string& out, const std::string& printer) {
    const size_t line = out.find("the printer " + printer + " on ");
    const size_t at =
        line == std::string::npos ? line : out.find("the command " + rxtest::ProgramTyped("rxinstall") + " ", line);
    const size_t end = at == std::string::npos ? at : out.find(" brings it back", at);
    if (end == std::string::npos || out.find('\n', line) < end) return {};
    return out.substr(at + 12, end - at - 12);
}

}  // namespace

// rxprint's own printer, which prints to a file, among the printers whose
// settings Setup's update saved, and the update's Restart.dat damaged, cut
// or removed before the next logon: the logon names the own printer with
// the command that brings it back (its file as its port, the staging's
// driver and settings); every later door tells it lost with that command,
// eve's own print too (which makes the printer again on its file with the
// driver's defaults) until the command has brought bob's finisher back.
// (Before, the logon told it once as on "no port of the spooler", nothing
// kept the notice, and the next print made the printer again without its
// finisher, unnamed.)
TEST_P(OwnPrinterOfADamagedRecord, IsToldUntilItsSettingsAreBack) {
    OwnPrinterUpdate& u = OwnPrinterUpdate::Get();
    ASSERT_FALSE(u.root().empty()) << "the own printer's update could not be made";
    const OwnRecordDamage& d = GetParam();
    const std::string root = Prepared::Get().CopyOf(u.root(), std::string("own-") + d.what);
    const std::string record = StagedRecord(root);
    ASSERT_FALSE(record.empty()) << "no staging";
    if (d.apply)
        rxtest::WriteFile(record, d.apply(rxtest::ReadFile(record)));
    else
        ASSERT_TRUE(fs::remove(record));
    const std::string ownPrinter = "RX PCL 5e Printer";
    const Outcome logon = In(root, "RX_UI_RESPONDER=terminal " + Q(RxLogon()));
    EXPECT_NE(logon.code, 0) << logon.out;
    EXPECT_NE(logon.out.find("Not back: the printer " + ownPrinter + " on " + u.own() + ";"), std::string::npos)
        << logon.out;
    const std::string command = NamedCommandFor(logon.out, ownPrinter);
    ASSERT_FALSE(command.empty()) << logon.out;
    EXPECT_NE(command.find(" --printer " + u.own() + " --settings "), std::string::npos) << command;
    const std::string told = "the printer " + ownPrinter + " on " + u.own() + ", which the printer driver update's "
                             "record lost";
    const std::string way = "What brings it back: `" + command + "`";
    // eve's own print makes the printer again, on the driver's defaults: it
    // prints, and tells the printer lost with its way back, as the listing
    // and the next logon do for another person.
    for (const std::string& door : {"RX_USER_NAME=eve " + std::string(RXPRINT_PATH) + " --output " + Q(u.own()),
                                    "RX_USER_NAME=bob " + Q(kRxInstall) + " list",
                                    "RX_USER_NAME=bob " + Q(RxLogon())}) {
        const Outcome met = In(root, door);
        EXPECT_NE(met.out.find(told), std::string::npos) << door << "\n" << met.out;
        EXPECT_NE(met.out.find(way), std::string::npos) << door << "\n" << met.out;
    }
    const Outcome noFinisher =
        In(root, std::string(RXPRINT_PATH) + " --output " + Q(u.own()) + " --set 130=on --list-settings");
    EXPECT_EQ(noFinisher.code, 2) << "the printer made again has no finisher given\n" << noFinisher.out;
    EXPECT_NE(noFinisher.out.find(told), std::string::npos) << noFinisher.out;
    // The command, as named, brings bob's finisher back; no door tells the
    // printer lost any more, and it prints with a staple.
    const Outcome back = In(root, command);
    EXPECT_EQ(back.code, 0) << command << "\n" << back.out;
    EXPECT_NE(back.out.find("settings\t" + ownPrinter + "\trestored\n"), std::string::npos) << back.out;
    fs::remove(u.own());
    const Outcome staple = In(root, "RX_USER_NAME=eve " + std::string(RXPRINT_PATH) + " --output " + Q(u.own()) +
                                        " --set 130=on");
    EXPECT_EQ(staple.code, 0) << "the own printer's finisher did not come back: " << staple.out;
    EXPECT_GT(fs::exists(u.own()) ? fs::file_size(u.own()) : 0, 1000u) << staple.out;
    EXPECT_EQ(staple.out.find(told), std::string::npos) << staple.out;
    const Outcome listed = In(root, "RX_USER_NAME=bob " + Q(kRxInstall) + " list");
    EXPECT_EQ(listed.out.find(told), std::string::npos) << listed.out;
}

INSTANTIATE_TEST_SUITE_P(Records, OwnPrinterOfADamagedRecord, ::testing::ValuesIn(kOwnRecordDamages),
                         [](const ::testing::TestParamInfo<OwnRecordDamage>& i) { return std::string(i.param.what); });

// The record of `rxinstall update` damaged after the printer went (the run
// killed there): the next logon runs the same command, which names the
// record as damaged with what could be read, brings the printer back from
// the settings it saved (on the port they keep) and finishes the update.
// (Before, every door said that no driver of the media was chosen for the
// printers, for ever, and the record was never called damaged.)
TEST_F(UpdateStopped, ADamagedRecordOfRxinstallIsNamedAndTheUpdateFinished) {
    Prepared& p = Prepared::Get();
    const std::string update = Q(kRxInstall) + " update --media " + Q(p.media()) + " --url " + Q(p.url("good.ini"));
    const std::string clean = p.Copy("rxdamaged-clean");
    const std::string trace = clean + ".trace";
    ASSERT_EQ(In(clean, "RX_FAULT_TRACE=" + Q(trace) + " " + update).code, 0);
    const int step = StepOf(trace, "printer.removed");
    ASSERT_GT(step, 0) << rxtest::ReadFile(trace);
    const std::string killed = p.Copy("rxdamaged");
    ASSERT_NE(In(killed, "RX_FAULT_STOP_AT=" + std::to_string(step) + " " + update).code, 0);
    const std::string record = killed + "/temp/QuilletUpdate/Restart.dat";
    ASSERT_TRUE(fs::exists(record));
    // The record removed as well (a person or a tool took it away): the
    // entry waits, and the printer whose settings the update saved is not
    // installed. (Before, every door swept the update's folder with those
    // settings, the same command said to install a printer first, the logon
    // called the update finished, and the printer was gone unnamed.)
    std::vector<Damage> damages(std::begin(kDamages), std::end(kDamages));
    damages.push_back({"removed", nullptr, "is missing, while its run-once entry waits and the printers "});
    int k = 0;
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        const std::string root = p.CopyOf(killed, "rxdamaged" + std::to_string(++k));
        const std::string path = root + "/temp/QuilletUpdate/Restart.dat";
        if (d.apply)
            rxtest::WriteFile(path, d.apply(rxtest::ReadFile(path)));
        else
            fs::remove(path);
        const Outcome logon = In(root, Q(RxLogon()));
        EXPECT_EQ(logon.code, 0) << logon.out;
        EXPECT_NE(logon.out.find("rxinstall: the update's record " + path + (d.apply ? " cannot be read whole: " : " ") +
                                 d.said),
                  std::string::npos)
            << logon.out;
        EXPECT_NE(logon.out.find(std::string("from its saved settings: the printer ") + kPrinter + " on LPT1:"),
                  std::string::npos)
            << logon.out;
        ExpectFinished(root, "the next logon");
    }
}

namespace {

// What an update stopped between its halves saved of the printer's settings,
// damaged: `rxinstall update`'s (killed once the printer went; its work
// folder's Settings) or the wizard's (the restart asked for; its staging).
struct SavedDamage {
    const char* name;
    bool wizard;
    const char* file;  // "UPIINFO.DAT", or "UPI" for the printer's settings file
    enum { FlipMiddle, Cut, Remove } how;
    const char* said;  // what the door says of it
};

const SavedDamage kSavedDamages[] = {
    {"IndexFlipped", false, "UPIINFO.DAT", SavedDamage::FlipMiddle, "rxinstall: the settings index "},
    {"IndexCut", false, "UPIINFO.DAT", SavedDamage::Cut, "rxinstall: the settings index "},
    {"IndexRemoved", false, "UPIINFO.DAT", SavedDamage::Remove, "rxinstall: the settings index "},
    {"SettingsFileCut", false, "UPI", SavedDamage::Cut, "cannot be read (the settings file "},
    {"SettingsFileRemoved", false, "UPI", SavedDamage::Remove, "cannot be read (its settings file "},
    {"WizardIndexFlipped", true, "UPIINFO.DAT", SavedDamage::FlipMiddle,
     "update's index of the printers' saved settings "},
    {"WizardIndexCut", true, "UPIINFO.DAT", SavedDamage::Cut, "update's index of the printers' saved settings "},
    {"WizardIndexRemoved", true, "UPIINFO.DAT", SavedDamage::Remove,
     "update's index of the printers' saved settings "},
    {"WizardSettingsFileCut", true, "UPI", SavedDamage::Cut, " were not restored: the settings file "},
    {"WizardSettingsFileRemoved", true, "UPI", SavedDamage::Remove, " were not restored: the settings file "},
};

void PrintTo(const SavedDamage& d, std::ostream* os) { *os << d.name; }

class SavedSettingsDamaged : public UpdateStopped, public ::testing::WithParamInterface<SavedDamage> {};

// The installed root with `rxinstall update` killed once the printer went,
// made once.
const std::string& KilledRxinstallUpdate() {
    static std::string killed;
    if (!killed.empty()) return killed;
    Prepared& p = Prepared::Get();
    const std::string update = Q(kRxInstall) + " update --media " + Q(p.media()) + " --url " + Q(p.url("good.ini"));
    const std::string clean = p.Copy("saveddamage-clean");
    const std::string trace = clean + ".trace";
    EXPECT_EQ(In(clean, "RX_FAULT_TRACE=" + Q(trace) + " " + update).code, 0);
    const int step = StepOf(trace, "printer.removed");
    EXPECT_GT(step, 0) << rxtest::ReadFile(trace);
    if (step <= 0) return killed;
    const std::string root = p.Copy("saveddamage-killed");
    EXPECT_NE(In(root, "RX_FAULT_STOP_AT=" + std::to_string(step) + " " + update).code, 0);
    if (fs::exists(root + "/temp/QuilletUpdate/Settings/UPIINFO.DAT")) killed = root;
    return killed;
}

}  // namespace

// An update stopped between its halves (`rxinstall update` killed once the
// printer went, or the wizard's waiting for the next logon), then what it
// saved of the printer's settings damaged: the index with 16 bytes flipped,
// cut or removed, or the printer's settings file cut or removed. The door
// met next (the logon, the same command, another person's print) finishes
// the update: the printer is back on the new driver with the driver's
// default settings and the damage is named with what could be read
// (`rxinstall update` keeps what was saved aside and names where); prints
// work after it, for every person, and nothing waits for the next logon.
// (Before, every `rxinstall update`, logon and print ended 1, named the same
// command again as the way on, and only an uninstall got out; a settings
// file cut short was taken for all the update saved, with no word.)
TEST_P(SavedSettingsDamaged, IsNamedAndTheUpdateFinishes) {
    Prepared& p = Prepared::Get();
    ASSERT_TRUE(p.ok());
    const SavedDamage& d = GetParam();
    const std::string& from = d.wizard ? p.Staged() : KilledRxinstallUpdate();
    ASSERT_FALSE(from.empty());
    size_t index = 0;
    while (std::string(kSavedDamages[index].name) != d.name) ++index;
    const std::string root = p.CopyOf(from, std::string("saveddamage-") + d.name);
    rxtest::WriteFile(root + "/spooler.ini", "[Devices]\r\nLPT1:=" + root + "/lpt1.prn\r\n");
    const std::string settings =
        d.wizard ? fs::path(StagedRecord(root)).parent_path().string() : root + "/temp/QuilletUpdate/Settings";
    ASSERT_TRUE(fs::is_regular_file(settings + "/UPIINFO.DAT")) << settings;
    std::string path = settings + "/" + d.file;
    if (std::string(d.file) == "UPI")
        for (const auto& e : fs::directory_iterator(settings))
            if (e.path().filename().string().rfind("UPI0", 0) == 0 && e.path().extension() == ".ini")
                path = e.path().string();
    ASSERT_TRUE(fs::is_regular_file(path)) << path;
    const std::string bytes = rxtest::ReadFile(path);
    std::string damaged;
    if (d.how == SavedDamage::Remove) {
        ASSERT_TRUE(fs::remove(path));
    } else {
        damaged = bytes;
        if (d.how == SavedDamage::Cut) {
            damaged.resize(bytes.size() / 2);
        } else {
            ASSERT_GT(bytes.size(), 32u);
            for (size_t i = bytes.size() / 2 - 8; i < bytes.size() / 2 + 8; ++i) damaged[i] = static_cast<char>(~damaged[i]);
        }
        rxtest::WriteFile(path, damaged);
    }
    // The doors in turn: the logon, the same command, another person's
    // print; the wizard's update is met at the logon.
    const std::string update = Q(kRxInstall) + " update --media " + Q(p.media()) + " --url " + Q(p.url("good.ini"));
    const std::string doors[] = {"RX_UI_RESPONDER=terminal " + Q(RxLogon()), update,
                                 "RX_USER_NAME=eve " + std::string(RXPRINT_PATH) + " --printer " + Q(kPrinter)};
    const std::string& door = d.wizard ? doors[0] : doors[index % 3];
    const Outcome met = In(root, door);
    EXPECT_EQ(met.code, 0) << door << "\n" << met.out;
    EXPECT_NE(met.out.find(d.said), std::string::npos) << door << "\n" << met.out;
    if (d.wizard) {
        EXPECT_NE(met.out.find("back with the new driver and prints with the driver's own settings"), std::string::npos)
            << met.out;
    } else {
        if (std::string(d.file) == "UPIINFO.DAT") {
            // The printer's settings file is whole: found by the port it
            // keeps, its settings are back.
            EXPECT_NE(met.out.find(std::string("have them back: ") + kPrinter), std::string::npos) << met.out;
        } else {
            const std::string told = std::string("the saved settings of the printer ") + kPrinter + " cannot be read (";
            EXPECT_NE(met.out.find(told), std::string::npos) << met.out;
            EXPECT_NE(met.out.find("the printer is back on the new driver with the driver's default settings"),
                      std::string::npos)
                << met.out;
        }
        const std::string aside = root + "/temp/DamagedUpdateSettings";
        EXPECT_NE(met.out.find("what the update saved is kept in " + aside), std::string::npos) << met.out;
        if (!damaged.empty())
            EXPECT_EQ(fs::exists(aside + "/" + fs::path(path).filename().string())
                          ? rxtest::ReadFile(aside + "/" + fs::path(path).filename().string())
                          : std::string(),
                      damaged)
                << "the damaged record was not kept";
        EXPECT_FALSE(fs::exists(root + "/temp/QuilletUpdate")) << "the update's folder stayed";
    }
    EXPECT_EQ(met.out.find("run the same command again"), std::string::npos) << met.out;
    EXPECT_EQ(met.out.find("goes on at the next logon"), std::string::npos) << met.out;
    EXPECT_EQ(InstalledVersion(root), "2.58.0.1");
    const std::string listed = Listed(root);
    EXPECT_NE(listed.find(std::string("printer\t") + kPrinter + "\tLPT1:\tRXA PCL Driver\n"), std::string::npos)
        << listed;
    EXPECT_EQ(RunOnceLines(root), std::vector<std::string>{}) << "the update waits for the next logon";
    // Prints work after it, for every person, and the next logon has
    // nothing to do.
    for (const char* person : {"eve", "bob"}) {
        fs::remove(root + "/lpt1.prn");
        const Outcome printed =
            In(root, "RX_USER_NAME=" + std::string(person) + " " + RXPRINT_PATH + " --printer " + Q(kPrinter));
        EXPECT_EQ(printed.code, 0) << person << "\n" << printed.out;
        EXPECT_GT(fs::exists(root + "/lpt1.prn") ? fs::file_size(root + "/lpt1.prn") : 0, 1000u) << printed.out;
    }
    const Outcome logon = In(root, Q(RxLogon()));
    EXPECT_EQ(logon.code, 0) << logon.out;
}

INSTANTIATE_TEST_SUITE_P(Saved, SavedSettingsDamaged, ::testing::ValuesIn(kSavedDamages),
                         [](const ::testing::TestParamInfo<SavedDamage>& i) { return std::string(i.param.name); });

namespace {

// What an update stopped between its halves saved, damaged in place, met
// by a door that finishes the update.
struct SavedRecordCase {
    const char* name;
    const char* file;  // "UPIINFO.DAT", or "UPI" for the printer's settings file
    enum { Flip, Cut, Remove } how;
    bool logon;        // the next logon, else `rxinstall update` run again
    int wizard = 0;    // 0: `rxinstall update`'s; the wizard's in English (1) or Japanese (2), met at the logon
};

const SavedRecordCase kSavedRecordCases[] = {
    {"IndexFlippedUpdate", "UPIINFO.DAT", SavedRecordCase::Flip, false},
    {"IndexFlippedLogon", "UPIINFO.DAT", SavedRecordCase::Flip, true},
    {"IndexCutUpdate", "UPIINFO.DAT", SavedRecordCase::Cut, false},
    {"IndexCutLogon", "UPIINFO.DAT", SavedRecordCase::Cut, true},
    {"SettingsFileFlippedUpdate", "UPI", SavedRecordCase::Flip, false},
    {"SettingsFileFlippedLogon", "UPI", SavedRecordCase::Flip, true},
    {"SettingsFileCutUpdate", "UPI", SavedRecordCase::Cut, false},
    {"SettingsFileCutLogon", "UPI", SavedRecordCase::Cut, true},
    {"SettingsFileRemovedUpdate", "UPI", SavedRecordCase::Remove, false},
    {"SettingsFileRemovedLogon", "UPI", SavedRecordCase::Remove, true},
    {"WizardIndexFlipped", "UPIINFO.DAT", SavedRecordCase::Flip, true, 1},
    {"WizardIndexCut", "UPIINFO.DAT", SavedRecordCase::Cut, true, 1},
    {"WizardSettingsFileFlipped", "UPI", SavedRecordCase::Flip, true, 1},
    {"WizardSettingsFileCut", "UPI", SavedRecordCase::Cut, true, 1},
    {"WizardSettingsFileRemoved", "UPI", SavedRecordCase::Remove, true, 1},
    {"JapaneseWizardIndexFlipped", "UPIINFO.DAT", SavedRecordCase::Flip, true, 2},
    {"JapaneseWizardSettingsFileCut", "UPI", SavedRecordCase::Cut, true, 2},
};

void PrintTo(const SavedRecordCase& c, std::ostream* os) { *os << c.name; }

class SavedRecordDamagedInPlace : public UpdateStopped, public ::testing::WithParamInterface<SavedRecordCase> {};

// Whether a job of the printer with stapling asked for is stapled (the
// finisher, an installed option, is there).
bool StaplesAJob(const std::string& root, const std::string& person, std::string* said) {
    fs::remove(root + "/lpt1.prn");
    const Outcome printed = In(root, "RX_USER_NAME=" + person + " " + RXPRINT_PATH + " --printer " + Q(kPrinter) +
                                         " --set 130=on");
    *said = printed.out;
    return printed.code == 0 && fs::exists(root + "/lpt1.prn") &&
           rxtest::ReadFile(root + "/lpt1.prn").find("@PJL SET FINISH = LEFT1POINT") != std::string::npos;
}

}  // namespace

// An update stopped between its halves, then what it saved of the printer's
// settings changed in place (16 bytes flipped, size kept), cut to half or
// removed: the index, or the printer's settings file. The door that finishes
// it (the logon, `rxinstall update` again) keeps every file the update saved
// whole aside and names where; the settings that read whole come back (with
// the index damaged, the printer's whole settings file is found by the port
// it keeps), with the damaged keys named; a printer whose settings file is
// damaged is named with the way its installed options come back, which every
// later door names until it is run, and which, run as said, gives the job its
// finisher again. (Before, only the index was kept, the whole settings files
// went with the update's folder, the message named a key that was not the
// damaged one, and no door named the loss again.)
TEST_P(SavedRecordDamagedInPlace, KeepsEverythingAndGivesBackWhatReads) {
    Prepared& p = Prepared::Get();
    const SavedRecordCase& c = GetParam();
    const std::string& from = c.wizard == 0 ? KilledRxinstallUpdate() : c.wizard == 1 ? p.Staged() : p.StagedInJapanese();
    ASSERT_FALSE(from.empty());
    const std::string root = p.CopyOf(from, std::string("savedinplace-") + c.name);
    rxtest::WriteFile(root + "/spooler.ini", "[Devices]\r\nLPT1:=" + root + "/lpt1.prn\r\n");
    const std::string settings =
        c.wizard ? fs::path(StagedRecord(root)).parent_path().string() : root + "/temp/QuilletUpdate/Settings";
    auto isSaved = [](const std::string& leaf) {
        return leaf == "UPIINFO.DAT" || (leaf.rfind("UPI0", 0) == 0 && leaf.size() == 17 && leaf.substr(13) == ".ini");
    };
    std::string path = settings + "/" + c.file;
    if (std::string(c.file) == "UPI")
        for (const auto& e : fs::directory_iterator(settings))
            if (isSaved(e.path().filename().string()) && e.path().extension() == ".ini") path = e.path().string();
    ASSERT_TRUE(fs::is_regular_file(path)) << path;
    const std::string bytes = rxtest::ReadFile(path);
    if (c.how == SavedRecordCase::Remove) {
        ASSERT_TRUE(fs::remove(path));
    } else {
        std::string damaged = bytes;
        if (c.how == SavedRecordCase::Cut) {
            damaged.resize(bytes.size() / 2);
        } else {
            ASSERT_GT(bytes.size(), 32u);
            for (size_t i = bytes.size() / 2 - 8; i < bytes.size() / 2 + 8; ++i) damaged[i] = static_cast<char>(~damaged[i]);
        }
        rxtest::WriteFile(path, damaged);
    }
    // What the update saved, as the door meets it.
    std::vector<std::pair<std::string, std::string>> saved;
    for (const auto& e : fs::directory_iterator(settings))
        if (isSaved(e.path().filename().string()))
            saved.emplace_back(e.path().filename().string(), rxtest::ReadFile(e.path().string()));
    ASSERT_GE(saved.size(), c.how == SavedRecordCase::Remove ? 1u : 2u);
    const std::string update = Q(kRxInstall) + " update --media " + Q(p.media()) + " --url " + Q(p.url("good.ini"));
    const std::string door = c.logon ? "RX_UI_RESPONDER=terminal " + Q(RxLogon()) : update;
    const Outcome met = In(root, door);
    EXPECT_EQ(met.code, 0) << door << "\n" << met.out;
    EXPECT_EQ(met.out.find("run the same command again"), std::string::npos) << met.out;
    EXPECT_EQ(InstalledVersion(root), "2.58.0.1");
    if (!c.wizard) EXPECT_FALSE(fs::exists(root + "/temp/QuilletUpdate")) << "the update's folder stayed";
    // Every file the update saved, kept whole and named.
    const std::string aside = root + "/temp/DamagedUpdateSettings";
    const std::string keptSaid =
        c.wizard == 0 ? "what the update saved is kept in " + aside + " ("
        : c.wizard == 1 ? "very file the update saved of the printers' settings is kept whole in " + aside
                        : aside + " にそのまま保管されています";
    EXPECT_NE(met.out.find(keptSaid), std::string::npos) << met.out;
    for (const auto& [name, text] : saved) {
        EXPECT_TRUE(fs::exists(aside + "/" + name)) << name << " was not kept";
        if (fs::exists(aside + "/" + name)) EXPECT_EQ(rxtest::ReadFile(aside + "/" + name), text) << name;
        if (!c.wizard) EXPECT_NE(met.out.find(name), std::string::npos) << name << " not named\n" << met.out;
    }
    std::string said;
    const bool index = std::string(c.file) == "UPIINFO.DAT";
    if (index) {
        // The damaged keys named; the printer's whole settings file found
        // by its port, and its finisher back.
        if (c.wizard == 0) {
            const std::string told = "rxinstall: the settings index " + settings + "/UPIINFO.DAT " +
                                     (c.how == SavedRecordCase::Cut ? "is cut short" : "cannot be read whole: its key");
            EXPECT_NE(met.out.find(told), std::string::npos) << met.out;
            EXPECT_NE(met.out.find("\"PRTNAME1\""), std::string::npos) << met.out;
            EXPECT_NE(met.out.find(std::string("have them back: ") + kPrinter), std::string::npos) << met.out;
            EXPECT_EQ(met.out.find("with the driver's default settings"), std::string::npos) << met.out;
        } else {
            EXPECT_NE(met.out.find(std::string(c.wizard == 1 ? "have them back: " : "設定が戻りました: ") + kPrinter),
                      std::string::npos)
                << met.out;
        }
        EXPECT_TRUE(StaplesAJob(root, "ada", &said)) << said;
        return;
    }
    if (c.wizard == 0) {
        const std::string told =
            std::string("rxinstall: the saved settings of the printer ") + kPrinter + " cannot be read (";
        ASSERT_NE(met.out.find(told), std::string::npos) << met.out;
    }
    // Until the way back is run, another person's door names it, and the
    // finisher is not there.
    EXPECT_FALSE(StaplesAJob(root, "bob", &said)) << said;
    const Outcome later = In(root, "RX_USER_NAME=bob " + std::string(RXPRINT_PATH) + " --printer " + Q(kPrinter));
    EXPECT_NE(later.out.find(std::string("the installed options and default settings of the printer ") + kPrinter),
              std::string::npos)
        << later.out;
    // The way back as named, the option's name and value filled in.
    const size_t slot = met.out.find(" --device NAME=VALUE");
    ASSERT_NE(slot, std::string::npos) << met.out;
    const size_t lead = met.out.rfind(": ", slot);
    ASSERT_NE(lead, std::string::npos) << met.out;
    std::string command = met.out.substr(lead + 2, slot - lead - 2) + " --device 804=Installed";
    if (!command.empty() && command[0] == '`') command.erase(0, 1);
    const Outcome back = In(root, "RX_USER_NAME=ada " + command);
    EXPECT_EQ(back.code, 0) << command << "\n" << back.out;
    EXPECT_TRUE(StaplesAJob(root, "ada", &said)) << said;
    const Outcome after = In(root, "RX_USER_NAME=bob " + std::string(RXPRINT_PATH) + " --printer " + Q(kPrinter));
    EXPECT_EQ(after.out.find("the installed options and default settings of the printer"), std::string::npos)
        << after.out;
}

INSTANTIATE_TEST_SUITE_P(Saved, SavedRecordDamagedInPlace, ::testing::ValuesIn(kSavedRecordCases),
                         [](const ::testing::TestParamInfo<SavedRecordCase>& i) { return std::string(i.param.name); });

// An update stopped between its halves, then the spooler's store removed:
// the next logon finishes the update, and the printer's installed options
// come back with its saved settings; the notice that they went with the
// store ends with that, at every door. (Before, every door kept saying
// they were not given back, while the job had its finisher.)
TEST_F(UpdateStopped, InstalledOptionsTheUpdateGaveBackEndTheirNotice) {
    Prepared& p = Prepared::Get();
    const std::string& from = KilledRxinstallUpdate();
    ASSERT_FALSE(from.empty());
    const std::string root = p.CopyOf(from, "optionsback-spooler");
    rxtest::WriteFile(root + "/spooler.ini", "[Devices]\r\nLPT1:=" + root + "/lpt1.prn\r\n");
    fs::remove_all(root + "/spooler");
    const Outcome logon = In(root, "RX_UI_RESPONDER=terminal " + Q(RxLogon()));
    EXPECT_EQ(logon.code, 0) << logon.out;
    EXPECT_EQ(InstalledVersion(root), "2.58.0.1");
    std::string said;
    EXPECT_TRUE(StaplesAJob(root, "ada", &said)) << said;
    for (const char* person : {"ada", "bob"}) {
        const Outcome printed =
            In(root, "RX_USER_NAME=" + std::string(person) + " " + RXPRINT_PATH + " --printer " + Q(kPrinter));
        EXPECT_EQ(printed.code, 0) << printed.out;
        EXPECT_EQ(printed.out.find("installed options (such as the finisher) and default settings"), std::string::npos)
            << person << "\n" << printed.out;
    }
}

// The record of `rxinstall update` damaged after the printer went, and the
// printer's saved settings file keeping no port (as one an earlier version
// saved): the update cannot bring the printer back by itself and says so;
// its settings are carried out of the update's work folder before that
// goes, the new driver is installed without a printer, and the command
// it names, with the port the printer printed to, brings the printer back
// with them. (Before, the printer was named and its settings went with the
// work folder; with no printer left to come back, the update stopped
// for good: "no driver of the media is chosen for the printers" at every
// door, whose named way back, the same command, stopped again.)
TEST_F(UpdateStopped, APrinterWhoseSavedSettingsKeepNoPortComesBackByTheNamedCommand) {
    Prepared& p = Prepared::Get();
    const std::string update = Q(kRxInstall) + " update --media " + Q(p.media()) + " --url " + Q(p.url("good.ini"));
    const std::string clean = p.Copy("rxnoport-clean");
    const std::string trace = clean + ".trace";
    ASSERT_EQ(In(clean, "RX_FAULT_TRACE=" + Q(trace) + " " + update).code, 0);
    const int step = StepOf(trace, "printer.removed");
    ASSERT_GT(step, 0) << rxtest::ReadFile(trace);
    const std::string root = p.Copy("rxnoport");
    ASSERT_NE(In(root, "RX_FAULT_STOP_AT=" + std::to_string(step) + " " + update).code, 0);
    const std::string work = root + "/temp/QuilletUpdate";
    // The port taken out of the printer's saved settings file.
    int files = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(work + "/Settings", ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("UPI", 0) != 0 || name.size() < 4 || name.substr(name.size() - 4) != ".ini") continue;
        std::string text = rxtest::ReadFile(e.path().string()), kept;
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            end = end == std::string::npos ? text.size() : end + 1;
            const std::string line = text.substr(at, end - at);
            if (line.rfind("Port=", 0) != 0) kept += line;
            at = end;
        }
        ASSERT_NE(kept, text) << "no port in " << name;
        rxtest::WriteFile(e.path().string(), kept);
        ++files;
    }
    ASSERT_EQ(files, 1);
    const std::string record = work + "/Restart.dat";
    rxtest::WriteFile(record, kDamages[0].apply(rxtest::ReadFile(record)));
    const Outcome logon = In(root, Q(RxLogon()));
    EXPECT_EQ(logon.code, 0) << logon.out;
    EXPECT_NE(logon.out.find(std::string("rxinstall: the printer ") + kPrinter +
                             ", whose settings the update saved, does not come back: its settings file keeps no port; "
                             "its settings are kept in "),
              std::string::npos)
        << logon.out;
    EXPECT_EQ(InstalledVersion(root), "2.58.0.1");
    EXPECT_EQ(Listed(root).find(std::string("printer\t") + kPrinter), std::string::npos) << "came back by itself";
    EXPECT_FALSE(fs::exists(work)) << "the update did not end";
    // The command named, with the port the printer printed to.
    const size_t at = logon.out.find("installed on the port it printed to: ");
    ASSERT_NE(at, std::string::npos) << logon.out;
    std::string command = logon.out.substr(at + 37, logon.out.find('\n', at) - at - 37);
    const size_t port = command.find("--printer PORT ");
    ASSERT_NE(port, std::string::npos) << command;
    command.replace(port, 15, "--printer LPT1: ");
    // Run as written: the program is named by the path that runs.
    const Outcome back = In(root, command);
    EXPECT_EQ(back.code, 0) << command << "\n" << back.out;
    EXPECT_EQ(back.out.find("did not come back"), std::string::npos) << back.out;
    ExpectFinished(root, "the command named");
}

// rxprint's own printer prints to a file whose name the system's code page
// (1251) cannot hold ("form-Łucja.prn"): `rxinstall list` shows its port
// whole, and after an update by either door (Setup's, finished by the next
// logon, and rxinstall's) the printer is back on the same file, where a
// job printed through it goes. (Before, the list showed "form-?ucja.prn", and the update
// made the printer again on that other file.)
TEST_F(UpdateStopped, AFileNameOutsideTheCodePageStaysWholeThroughTheUpdates) {
    Prepared& p = Prepared::Get();
    const char kOwn[] = "RX PCL 5e Printer";
    struct Door {
        const char* what;
        bool wizard;
    } const doors[] = {{"Setup's update and the next logon", true}, {"rxinstall update", false}};
    int k = 0;
    for (const Door& d : doors) {
        SCOPED_TRACE(d.what);
        const std::string root = p.Copy("filenames" + std::to_string(++k));
        rxtest::WriteFile(root + "/locale.ini", "[Locale]\r\nCodePage=1251\r\n");
        const std::string forms = root + "/forms", form = forms + "/form-\xC5\x81ucja.prn";
        const Outcome first = In(root, std::string(RXPRINT_PATH) + " --output " + Q(form));
        ASSERT_EQ(first.code, 0) << first.out;
        ASSERT_TRUE(fs::exists(form));
        const std::string own = std::string("printer\t") + kOwn + "\t" + form + "\tRXA PCL Driver\n";
        EXPECT_NE(Listed(root).find(own), std::string::npos) << Listed(root);
        if (d.wizard) {
            const Outcome staged = In(root, p.Setup(), kWizardUpdate, p.media());
            EXPECT_EQ(staged.code, 0) << staged.out;
            const Outcome logon = In(root, "RX_UI_RESPONDER=terminal " + Q(RxLogon()));
            EXPECT_EQ(logon.code, 0) << logon.out;
        } else {
            const Outcome update = In(root, Q(kRxInstall) + " update --media " + Q(p.media()) + " --url " +
                                                Q(p.url("good.ini")));
            EXPECT_EQ(update.code, 0) << update.out;
        }
        EXPECT_EQ(InstalledVersion(root), "2.58.0.1");
        const std::string listed = Listed(root);
        EXPECT_NE(listed.find(own), std::string::npos) << listed;
        fs::remove(form);
        const Outcome next = In(root, std::string(RXPRINT_PATH) + " --printer " + Q(kOwn));
        EXPECT_EQ(next.code, 0) << next.out;
        EXPECT_TRUE(fs::exists(form)) << "the next job went elsewhere";
        std::vector<std::string> files;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(forms, ec)) files.push_back(e.path().filename().string());
        EXPECT_EQ(files, std::vector<std::string>{"form-\xC5\x81ucja.prn"});
    }
}

// `rxinstall update` killed after it removed a network printer, and the
// registry found damaged and replaced before the next logon: the Standard
// TCP/IP port went with it. The next logon finishes the update: the port
// is made again as the installation makes it, and the printer comes back
// on it with the new driver. With the NT 4.0 client driver beside the
// driver (rxprint --nt4 added it) and an update whose Driver.ini offers no
// package of it, the continuation says the client driver stays older and
// names the update that takes it along, which, run as named with a
// Driver.ini that offers one, does.
// (Before, the continuation failed at every logon: "The specified port is
// unknown (1796)"; and the client driver stayed at 2.57.0.1 beside
// 2.58.0.1 without a word.)
TEST_F(UpdateStopped, APortThatWentWithTheRegistryIsMadeAgainByTheContinuation) {
    Prepared& p = Prepared::Get();
    if (access("/usr/sbin/snmpd", X_OK) != 0) RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
    const std::string network = p.Copy("networkprinter");
    // The device answers on a loopback address (its port IP_127.0.0.9).
    const int agentPort = FreeUdpPort();
    rxtest::WriteFile(network + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(agentPort) + "\n");
    // The agent's readiness is asked from this process, in the root.
    const char* before = std::getenv("RX_ROOT");
    const std::string saved = before ? before : "";
    setenv("RX_ROOT", network.c_str(), 1);
    Agent agent(network, "127.0.0.9", agentPort, "Net Printer", "1.3.6.1.4.1.98009.1.1.1");
    if (before)
        setenv("RX_ROOT", saved.c_str(), 1);
    else
        unsetenv("RX_ROOT");
    ASSERT_TRUE(agent.ready()) << "snmpd did not answer";
    const Outcome installed = In(network, Q(kRxInstall) + " install --media " + Q(p.media()) + " --printer 127.0.0.9");
    ASSERT_EQ(installed.code, 0) << installed.out;
    const size_t at = installed.out.find("printer\t");
    ASSERT_NE(at, std::string::npos) << installed.out;
    const std::string name = installed.out.substr(at + 8, installed.out.find('\n', at) - at - 8);
    ASSERT_NE(Listed(network).find("printer\t" + name + "\tIP_127.0.0.9\t"), std::string::npos) << Listed(network);
    const struct {
        const char* name;
        bool client;         // the NT 4.0 client driver installed beside the driver
        const char* source;  // the update's Driver.ini
    } cases[] = {{"without the NT 4.0 client driver", false, "good.ini"},
                 {"with the NT 4.0 client driver, by a Driver.ini that offers no package of it", true, "good.ini"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tag = std::string(c.client ? "-nt4-" : "-") + c.source;
        const std::string update = Q(kRxInstall) + " update --media " + Q(p.media()) + " --url " + Q(p.url(c.source));
        const std::string start = p.CopyOf(network, "networkprinter-start" + tag);
        if (c.client) {
            const Outcome nt4 = In(start, std::string(RXPRINT_PATH) + " --nt4 --output " + Q(start + "/nt4.prn"));
            ASSERT_EQ(nt4.code, 0) << nt4.out;
            ASSERT_NE(Listed(start).find("driver\tRXA PCL Driver\t2.57.0.1\tNT4.0\n"), std::string::npos)
                << Listed(start);
        }
        const std::string clean = p.CopyOf(start, "networkprinter-clean" + tag);
        const std::string trace = clean + ".trace";
        ASSERT_EQ(In(clean, "RX_FAULT_TRACE=" + Q(trace) + " " + update).code, 0);
        // Killed once every printer went.
        std::vector<int> removed;
        {
            std::istringstream in(rxtest::ReadFile(trace));
            for (std::string line; std::getline(in, line);)
                if (line.rfind("step\t", 0) == 0 && line.substr(line.rfind('\t') + 1) == "printer.removed")
                    removed.push_back(std::atoi(line.c_str() + 5));
        }
        ASSERT_GE(removed.size(), 2u) << rxtest::ReadFile(trace);
        const std::string root = p.CopyOf(start, "networkprinter-killed" + tag);
        ASSERT_NE(In(root, "RX_FAULT_STOP_AT=" + std::to_string(removed.back()) + " " + update).code, 0);
        ASSERT_EQ(Listed(root).find(std::string("printer\t") + kPrinter + "\t"), std::string::npos) << Listed(root);
        ASSERT_EQ(Listed(root).find("printer\t" + name + "\t"), std::string::npos) << Listed(root);
        for (const char* extra : {"-wal", "-shm"}) fs::remove(root + "/registry.db" + extra);
        rxtest::WriteFile(root + "/registry.db", std::string(8192, 'x'));
        const Outcome logon = In(root, Q(RxLogon()));
        EXPECT_EQ(logon.code, 0) << logon.out;
        EXPECT_NE(logon.out.find("port\tIP_127.0.0.9\tmade again\n"), std::string::npos) << logon.out;
        EXPECT_EQ(InstalledVersion(root), "2.58.0.1");
        const std::string listed = Listed(root);
        EXPECT_NE(listed.find("printer\t" + name + "\tIP_127.0.0.9\tRXA PCL Driver\n"), std::string::npos) << listed;
        EXPECT_NE(listed.find("port\tIP_127.0.0.9\t"), std::string::npos) << listed;
        const std::string lead = "takes it along by itself: ";
        if (c.client) {
            // Said with the update that takes it along, which, run as named
            // with a Driver.ini that offers the package, does.
            EXPECT_NE(logon.out.find("the NT 4.0 client driver RXA PCL Driver stays at 2.57.0.1 beside the driver's "
                                     "2.58.0.1: the Driver.ini of " + p.url(c.source) +
                                     " offers no later package of it. An update from a Driver.ini that offers one " +
                                     lead + rxtest::ProgramTyped("rxinstall") + " update --media " + p.media() +
                                     " --url URL, with URL the address of that Driver.ini\n"),
                      std::string::npos)
                << logon.out;
            EXPECT_NE(listed.find("driver\tRXA PCL Driver\t2.57.0.1\tNT4.0\n"), std::string::npos) << listed;
            std::string named = logon.out.substr(logon.out.find(lead) + lead.size());
            named = named.substr(0, named.find(", with URL"));
            ASSERT_EQ(named.rfind(rxtest::ProgramTyped("rxinstall") + " update ", 0), 0u) << named;
            ASSERT_NE(named.find(" URL"), std::string::npos) << named;
            named.replace(named.find(" URL"), 4, " " + Q(p.url("clients.ini")));
            const Outcome along = In(root, named);
            EXPECT_EQ(along.code, 0) << named << "\n" << along.out;
            EXPECT_NE(along.out.find("client driver\tRXA PCL Driver\t2.58.0.1\tNT4.0\n"), std::string::npos)
                << along.out;
            EXPECT_EQ(along.out.find("printer\t"), std::string::npos) << "the printers were taken over again\n"
                                                                      << along.out;
            const std::string now = Listed(root);
            EXPECT_NE(now.find("driver\tRXA PCL Driver\t2.58.0.1\tNT4.0\n"), std::string::npos) << now;
            EXPECT_EQ(now.find("2.57.0.1"), std::string::npos) << now;
            // rxprint --nt4 prints on the client driver as updated.
            const Outcome printed = In(root, std::string(RXPRINT_PATH) + " --nt4 --output " + Q(root + "/nt4.prn"));
            EXPECT_EQ(printed.code, 0) << printed.out;
        } else {
            EXPECT_EQ(logon.out.find(lead), std::string::npos) << logon.out;
        }
        ExpectFinished(root, "the next logon");
    }
}

// The same on NT 4.0, where the network printer's port is the LPR port
// "127.0.0.9:print", whose server and queue the LPR monitor keeps in the
// registry: `rxinstall update` killed once the printer went, the registry
// found damaged and replaced, and the next logon makes the port again,
// brings the printer back on it with the new driver, and its next job
// reaches the printer's LPD (a listener of the test's own). (Before, the
// spooler still listed the port without its settings: the printer came
// back on it and every job failed with 1796.)
TEST_F(UpdateStopped, AnLprPortThatWentWithTheRegistryIsMadeAgainByTheContinuation) {
    Prepared& p = Prepared::Get();
    if (access("/usr/sbin/snmpd", X_OK) != 0) RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
    // A state root of NT 4.0 of its own, beside the prepared ones.
    const std::string start = p.Copy("nt4lpr-start");
    fs::remove_all(start);
    fs::create_directories(start + "/windows");
    auto system = [&](const std::string& root, int lpdPort) {
        rxtest::WriteFile(root + "/system.ini", "[System]\r\nProfile=nt4\r\nServicePack=6\r\nTcpIpPrinting=1\r\n"
                                                "TimeScale=1000\r\nTcpPortMap=127.0.0.9:515=127.0.0.1:" +
                                                    std::to_string(lpdPort) + "\r\n");
    };
    system(start, 9);
    const int agentPort = FreeUdpPort();
    rxtest::WriteFile(start + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(agentPort) + "\n");
    const char* before = std::getenv("RX_ROOT");
    const std::string saved = before ? before : "";
    setenv("RX_ROOT", start.c_str(), 1);
    Agent agent(start, "127.0.0.9", agentPort, "Net Printer", "1.3.6.1.4.1.98009.1.1.1");
    if (before)
        setenv("RX_ROOT", saved.c_str(), 1);
    else
        unsetenv("RX_ROOT");
    ASSERT_TRUE(agent.ready()) << "snmpd did not answer";
    const Outcome installed = In(start, Q(kRxInstall) + " install --media " + Q(p.media()) + " --printer 127.0.0.9");
    ASSERT_EQ(installed.code, 0) << installed.out;
    const size_t at = installed.out.find("printer\t");
    ASSERT_NE(at, std::string::npos) << installed.out;
    const std::string name = installed.out.substr(at + 8, installed.out.find('\n', at) - at - 8);
    ASSERT_NE(Listed(start).find("printer\t" + name + "\t127.0.0.9:print\t"), std::string::npos) << Listed(start);
    const std::string update = Q(kRxInstall) + " update --media " + Q(p.media()) + " --url " + Q(p.url("clients.ini"));
    const std::string clean = p.CopyOf(start, "nt4lpr-clean");
    const std::string trace = clean + ".trace";
    const Outcome cleanRun = In(clean, "RX_FAULT_TRACE=" + Q(trace) + " " + update);
    ASSERT_EQ(cleanRun.code, 0) << cleanRun.out;
    std::vector<int> removed;
    {
        std::istringstream in(rxtest::ReadFile(trace));
        for (std::string line; std::getline(in, line);)
            if (line.rfind("step\t", 0) == 0 && line.substr(line.rfind('\t') + 1) == "printer.removed")
                removed.push_back(std::atoi(line.c_str() + 5));
    }
    ASSERT_FALSE(removed.empty()) << rxtest::ReadFile(trace);
    const std::string root = p.CopyOf(start, "nt4lpr-killed");
    ASSERT_NE(In(root, "RX_FAULT_STOP_AT=" + std::to_string(removed.back()) + " " + update).code, 0);
    ASSERT_EQ(Listed(root).find("printer\t" + name + "\t"), std::string::npos) << Listed(root);
    for (const char* extra : {"-wal", "-shm"}) fs::remove(root + "/registry.db" + extra);
    rxtest::WriteFile(root + "/registry.db", std::string(8192, 'x'));
    const Outcome logon = In(root, Q(RxLogon()));
    EXPECT_EQ(logon.code, 0) << logon.out;
    EXPECT_NE(logon.out.find("port\t127.0.0.9:print\tmade again\n"), std::string::npos) << logon.out;
    const std::string listed = Listed(root);
    EXPECT_NE(listed.find("printer\t" + name + "\t127.0.0.9:print\tRXA PCL Driver\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find("port\t127.0.0.9:print\tLPR Port\n"), std::string::npos) << listed;
    rxtest::LpdListener lpd;
    ASSERT_TRUE(lpd.ok()) << "no LPD listener";
    system(root, lpd.Port());
    const Outcome printed = In(root, std::string(RXPRINT_PATH) + " --printer " + Q(name));
    ASSERT_EQ(printed.code, 0) << printed.out;
    lpd.Wait();
    EXPECT_EQ(lpd.queue, "print");
    EXPECT_EQ(lpd.data.rfind("\x1b%-12345X", 0), 0u) << "no job reached the printer's LPD";
}

// The work folders in the temporary folder ("Quillet...") of a wizard's
// update killed (SIGKILL) as its newest-driver check makes its download
// folder (its 11th folder made), before anything waits for the
// next logon, go at the next run of rxlogon or of rxinstall; a staging whose
// update still waits for the next logon (killed once its continuation was
// registered) stays for it through such a run, and the logon finishes it.
TEST_F(UpdateStopped, AKilledWizardUpdateLeavesNoWorkFolderBehind) {
    Prepared& p = Prepared::Get();
    auto workFolders = [](const std::string& root) {
        std::vector<std::string> found;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(root + "/temp", ec))
            if (e.path().filename().string().rfind("Quillet", 0) == 0) found.push_back(e.path().filename().string());
        return found;
    };
    const std::string killed = p.Copy("wizarddownloadkilled");
    const Outcome r = In(killed,
                         "RX_UI_RESPONDER=terminal ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -e "
                         "trace=mkdir -e inject=mkdir:signal=KILL:when=11 " + Q(p.media() + "/Setup.exe"),
                         kWizardUpdate, p.media());
    EXPECT_NE(r.code, 0) << r.out;
    ASSERT_EQ(InstalledVersion(killed), "2.57.0.1") << r.out;
    ASSERT_EQ(RunOnceLines(killed).size(), 0u) << "the kill came after the update was registered";
    ASSERT_FALSE(workFolders(killed).empty()) << "the kill came before the work folders were made";
    for (const char* door : {"rxlogon", "rxinstall list"}) {
        SCOPED_TRACE(door);
        const std::string root = p.CopyOf(killed, std::string("wizarddownloadkilled-") + (door[2] == 'l' ? "logon" : "list"));
        const Outcome run = In(root, door[2] == 'l' ? Q(RxLogon()) : Q(kRxInstall) + " list");
        EXPECT_EQ(run.code, 0) << run.out;
        EXPECT_EQ(workFolders(root), std::vector<std::string>{});
        EXPECT_EQ(InstalledVersion(root), "2.57.0.1");
    }

    // Killed once the continuation was registered: the staging and its
    // owner file stay through rxinstall's run; the logon finishes the update.
    ASSERT_FALSE(p.Staged().empty());
    const int step = StepOf(p.StagedTrace(), "update.continuation-registered");
    ASSERT_GT(step, 0);
    const std::string pending = p.Copy("wizardpendingswept");
    const Outcome stopped = In(pending, "RX_FAULT_STOP_AT=" + std::to_string(step) + " RX_FAULT_TRACE=" +
                                            Q(pending + ".trace") + " " + p.Setup(),
                               kWizardUpdate, p.media());
    EXPECT_NE(stopped.code, 0) << stopped.out;
    // Setup's own work folder is left beside the staging; only the staging
    // (with its record, Restart.dat) and its owner file are still needed.
    std::vector<std::string> needed;
    for (const std::string& name : workFolders(pending)) {
        const std::string folder = name.size() > 6 && name.ends_with(".owner") ? name.substr(0, name.size() - 6) : name;
        if (fs::exists(pending + "/temp/" + folder + "/Restart.dat")) needed.push_back(name);
    }
    std::sort(needed.begin(), needed.end());
    ASSERT_EQ(needed.size(), 2u);
    ASSERT_GT(workFolders(pending).size(), needed.size()) << "no work folder of Setup's own was left";
    const Outcome listed = In(pending, Q(kRxInstall) + " list");
    EXPECT_EQ(listed.code, 0) << listed.out;
    std::vector<std::string> left = workFolders(pending);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, needed);
    const Outcome logon = In(pending, "RX_UI_RESPONDER=terminal " + Q(RxLogon()));
    EXPECT_EQ(logon.code, 0) << logon.out;
    ExpectFinished(pending, "the next logon");
}

// An update told to stop (SIGTERM in its download, SIGINT once its record
// is written) says so with the way on and exits with 128 + the signal; of
// its work folders only the update's own stays, for the command it names,
// which finishes the update.
TEST_F(UpdateStopped, AnUpdateToldToStopSaysSoAndTheCommandItNamesFinishesIt) {
    Prepared& p = Prepared::Get();
    const std::string update = Q(kRxInstall) + " update --media " + Q(p.media()) + " --url " + Q(p.url("good.ini"));
    struct Case {
        const char* signal;
        int code;
        const char* until;  // what is there in the temporary folder when it comes
        const char* said;
    } const cases[] = {
        {"TERM", 143, "Quillet*.owner", "what it began is finished by the same command run again: "},
        {"INT", 130, "QuilletUpdate/Restart.dat",
         "the driver update did not finish: it goes on at the next logon (rxlogon), or finish it now with: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("SIG") + c.signal);
        const std::string root = p.Copy(std::string("told-") + c.signal);
        // Started in the background (which leaves SIGINT as it is for the
        // program to take), stopped once the point is reached.
        const Outcome stopped =
            In(root, update + " 2>&1 & pid=$!; for i in $(seq 1200); do ls " + Q(root) + "/temp/" + c.until +
                         " >/dev/null 2>&1 && break; sleep 0.05; done; kill -" + c.signal +
                         " $pid; wait $pid; echo \"exit $?\"");
        ASSERT_NE(stopped.out.find("exit " + std::to_string(c.code) + "\n"), std::string::npos) << stopped.out;
        const std::string told = std::string("rxinstall: stopped by SIG") + c.signal + ": " + c.said;
        const size_t at = stopped.out.find(told);
        ASSERT_NE(at, std::string::npos) << stopped.out;
        const std::string named = stopped.out.substr(at + told.size(), stopped.out.find('\n', at) - at - told.size());
        EXPECT_EQ(named, rx::ShellWord(kRxInstall) + " update --media " + rx::ShellWord(p.media()) + " --url " +
                             rx::ShellWord(p.url("good.ini")));
        // Nothing of the run's own is left but the update's folder.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(root + "/temp", ec)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("Quillet", 0) == 0)
                EXPECT_TRUE(name == "QuilletUpdate" || name == "QuilletUpdate.owner") << "left behind: " << name;
        }
        const Outcome again = In(root, named);
        EXPECT_EQ(again.code, 0) << again.out << "\nthe stopped run:\n" << stopped.out;
        ExpectFinished(root, "the command it named");
    }
}

// A download that meets a full disk (the temporary folder on a small
// tmpfs) says so, naming that folder's disk, and changes nothing; a download
// killed half way leaves its work folder only until the next run.
TEST_F(UpdateStopped, AFullDiskOrAKillInTheDownloadLeavesNothing) {
    Prepared& p = Prepared::Get();
    const std::string update = Q(kRxInstall) + " update --media " + Q(p.media()) + " --url " + Q(p.url("good.ini"));
    if (geteuid() == 0) {
        const std::string root = p.Copy("fulldisk");
        const std::string before = Shell(rxinstalltest::Python() + " " RX_SNAPSHOT_PY " " + Q(root)).out;
        std::error_code ec;
        fs::create_directories(root + "/temp", ec);
        if (::mount("tmpfs", (root + "/temp").c_str(), "tmpfs", 0, "size=256k") == 0) {
            const Outcome r = In(root, update);
            ::umount2((root + "/temp").c_str(), MNT_DETACH);
            EXPECT_EQ(r.code, 1) << r.out;
            EXPECT_NE(r.out.find("No space left on device"), std::string::npos) << r.out;
            // The full disk is the temporary folder's, not the state root's.
            EXPECT_NE(r.out.find("rxinstall: the disk of the temporary folder " + root + "/temp is full ("),
                      std::string::npos)
                << r.out;
            EXPECT_NE(r.out.find("make room there and run the command again"), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("the disk of the state root"), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("(200)"), std::string::npos) << r.out;
            EXPECT_EQ(Shell(rxinstalltest::Python() + " " RX_SNAPSHOT_PY " " + Q(root)).out, before);
        } else {
            ADD_FAILURE() << "cannot mount a tmpfs: " << std::strerror(errno);
        }
    }
    // Killed in the middle of the package (its 300th write): its work
    // folders stay until the next run, which removes them and updates.
    const std::string root = p.Copy("killeddownload");
    const Outcome killed = In(root, "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -e trace=write "
                                    "-e inject=write:signal=KILL:when=300 " + update);
    EXPECT_NE(killed.code, 0) << killed.out;
    ASSERT_EQ(InstalledVersion(root), "2.57.0.1") << killed.out;
    bool left = false;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root + "/temp", ec))
        left = left || e.path().filename().string().rfind("Quillet", 0) == 0;
    EXPECT_TRUE(left) << "the kill came before the download";
    const Outcome again = In(root, update);
    EXPECT_EQ(again.code, 0) << again.out;
    ExpectFinished(root, "the update run again");
}

// The wizard's update on a temporary folder with too little room for the
// copy of the media's driver folders (a real small tmpfs): the copy's
// failure names the full disk in the wizard's words, and nothing changes.
TEST_F(UpdateStopped, TheWizardsWorkFolderCopyOnAFullDiskSaysSo) {
    if (geteuid() != 0) RX_CANNOT_RUN() << "a tmpfs is mounted only as root";
    Prepared& p = Prepared::Get();
    const std::string root = p.Copy("wizardfulldisk");
    const std::string before = Shell(rxinstalltest::Python() + " " RX_SNAPSHOT_PY " " + Q(root)).out;
    std::error_code ec;
    fs::create_directories(root + "/temp", ec);
    ASSERT_EQ(::mount("tmpfs", (root + "/temp").c_str(), "tmpfs", 0, "size=2m"), 0) << std::strerror(errno);
    const Outcome r = In(root, p.Setup(), kWizardUpdate, p.media());
    ::umount2((root + "/temp").c_str(), MNT_DETACH);
    EXPECT_NE(r.out.find("Copy Work Directory fail. There is not enough free disk space to install the printer "
                         "driver. Free some space and start Setup again."),
              std::string::npos)
        << r.out;
    EXPECT_EQ(InstalledVersion(root), "2.57.0.1") << r.out;
    EXPECT_EQ(Shell(rxinstalltest::Python() + " " RX_SNAPSHOT_PY " " + Q(root)).out, before);
}

// A Driver.ini over its limit is refused without being read whole, with
// its length announced or not; a file missing on an FTP server is named as
// not found.
TEST_F(UpdateStopped, DownloadsAreRefusedForWhatTheyAre) {
    Prepared& p = Prepared::Get();
    const std::string root = p.Copy("refused");
    const std::string before = Shell(rxinstalltest::Python() + " " RX_SNAPSHOT_PY " " + Q(root)).out;
    const std::string log = root + ".requests";
    setenv("RX_FILESERVER_LOG", log.c_str(), 1);
    FileServer server(p.served());
    unsetenv("RX_FILESERVER_LOG");
    ASSERT_GT(server.port(), 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    for (const char* path : {"/huge/300000000", "/endless/5000000"}) {
        SCOPED_TRACE(path);
        fs::remove(log);
        const Outcome r = In(root, Q(kRxInstall) + " update --media " + Q(p.media()) + " --url " + Q(base + path));
        EXPECT_EQ(r.code, 1) << r.out;
        EXPECT_NE(r.out.find("is larger than the 1048576 bytes allowed"), std::string::npos) << r.out;
        // The server has gone on sending only what the connection held.
        std::string sent;
        for (int i = 0; i < 300 && (sent = fs::exists(log) ? rxtest::ReadFile(log) : "").find("sent ") == std::string::npos;
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const size_t at = sent.find("sent ");
        ASSERT_NE(at, std::string::npos) << sent;
        EXPECT_LT(std::atoll(sent.c_str() + at + 5), 64LL << 20) << sent;
        EXPECT_EQ(Shell(rxinstalltest::Python() + " " RX_SNAPSHOT_PY " " + Q(root)).out, before);
    }
    if (Shell("/usr/bin/python3 -c 'import pyftpdlib'").code != 0) {
        rxtest::LeftOut("pyftpdlib is missing (Debian package python3-pyftpdlib): the FTP source is not tried");
        return;
    }
    FileServer ftp(FileServer::Ftp{}, p.served());
    ASSERT_GT(ftp.port(), 0);
    const std::string url = "ftp://127.0.0.1:" + std::to_string(ftp.port()) + "/nothing.ini";
    const Outcome missing = In(root, Q(kRxInstall) + " update --media " + Q(p.media()) + " --url " + Q(url));
    EXPECT_EQ(missing.code, 1) << missing.out;
    EXPECT_NE(missing.out.find("the download of " + url + " failed: not found (550)"), std::string::npos)
        << missing.out;
    EXPECT_EQ(Shell(rxinstalltest::Python() + " " RX_SNAPSHOT_PY " " + Q(root)).out, before);
}

namespace {

// The words of a message that are English: ASCII words other than names
// (paths, addresses, numbers, options, the programs and the printer and its
// driver by name) and other than a record's text shown in quotes.
std::vector<std::string> EnglishWords(std::string text) {
    for (size_t open = text.find('"'); open != std::string::npos; open = text.find('"')) {
        const size_t close = text.find('"', open + 1);
        text.erase(open, close == std::string::npos ? std::string::npos : close - open + 1);
    }
    static const char* const kNames[] = {"rxlogon", "rxprint", "rxinstall", "install", "VARSEL", "TORDANE",
                                         "RXA",     "PCL",     "Driver",    "KeptUpdateSettings"};
    std::vector<std::string> words;
    std::string token;
    auto take = [&] {
        // A token that holds a path, an address, a number or an option is a name.
        const bool name = token.find_first_of("/\\.:%@=0123456789") != std::string::npos || token.rfind("-", 0) == 0;
        std::string word;
        for (char c : token)
            if (std::isalpha(static_cast<unsigned char>(c))) word += c;
        if (!name && word.size() > 1 &&
            std::none_of(std::begin(kNames), std::end(kNames), [&](const char* n) { return word == n; }))
            words.push_back(word);
        token.clear();
    };
    for (char c : text) {
        // Blanks, and the start of a Japanese character, end a token.
        if (std::isspace(static_cast<unsigned char>(c)) || (static_cast<unsigned char>(c) & 0x80) || c == '(' ||
            c == ')' || c == ',' || c == ';')
            take();
        else
            token += c;
    }
    take();
    return words;
}

// The message box of the output that holds `said`: from its title to the
// terminal's question (after a blank line) or the next thing it shows.
std::string BoxWith(const std::string& out, const std::string& said) {
    const size_t at = out.find(said);
    if (at == std::string::npos) return {};
    const size_t start = out.rfind("\n[", at) == std::string::npos ? 0 : out.rfind("\n[", at) + 1;
    size_t end = out.size();
    for (const char* next : {"\n\n", "\n[", "\nanswer ("}) end = std::min(end, out.find(next, at));
    return out.substr(start, end - start);
}

// A kind of message the continuation builds from clauses, as the next
// logon meets it in the wizard's language.
struct ClauseCase {
    const char* name;
    bool japanese;
    // What is done to the wizard's staging before the logon.
    // DiskFullOnDownloadAgain: the signature flipped, the source serving,
    // and the disk full from the first write of the download again on.
    enum { LineOverwritten, RecordCut, RecordCutBeforePrinter, SignatureFlippedSourceGone, DiskFullOnDownloadAgain } harm;
    std::vector<const char*> says;  // each in the one box, in the wizard's language
};

void PrintTo(const ClauseCase& c, std::ostream* os) { *os << c.name; }

const ClauseCase kClauseCases[] = {
    {"LineOverwrittenEnglish", false, ClauseCase::LineOverwritten, {"cannot be read whole: line ", " cannot be read: \""}},
    {"LineOverwrittenJapanese",
     true,
     ClauseCase::LineOverwritten,
     {"\xE8\xA1\x8C\xE7\x9B\xAE\xE3\x82\x92\xE8\xAA\xAD\xE3\x81\xBF\xE5\x8F\x96\xE3\x82\x8C\xE3\x81\xBE\xE3\x81\x9B"
      "\xE3\x82\x93: \""}},  // 行目を読み取れません: "
    {"RecordCutEnglish", false, ClauseCase::RecordCut, {"cannot be read whole: line ", " is cut short: \""}},
    {"RecordCutJapanese",
     true,
     ClauseCase::RecordCut,
     {"\xE8\xA1\x8C\xE7\x9B\xAE\xE3\x81\xAF\xE9\x80\x94\xE4\xB8\xAD\xE3\x81\xA7\xE5\x88\x87\xE3\x82\x8C\xE3\x81\xA6"
      "\xE3\x81\x84\xE3\x81\xBE\xE3\x81\x99: \""}},  // 行目は途中で切れています: "
    {"RecordCutBeforePrinterEnglish",
     false,
     ClauseCase::RecordCutBeforePrinter,
     {"it has no seal and does not name the printer VARSEL TORDANE RXA, whose settings the update saved (the record "
      "was cut short)"}},
    {"RecordCutBeforePrinterJapanese",
     true,
     ClauseCase::RecordCutBeforePrinter,
     // 封印がなく、更新が設定を保存したプリンター VARSEL TORDANE RXA が記されていません
     {"\xE5\xB0\x81\xE5\x8D\xB0\xE3\x81\x8C\xE3\x81\xAA\xE3\x81\x8F\xE3\x80\x81\xE6\x9B\xB4\xE6\x96\xB0\xE3\x81\x8C"
      "\xE8\xA8\xAD\xE5\xAE\x9A\xE3\x82\x92\xE4\xBF\x9D\xE5\xAD\x98\xE3\x81\x97\xE3\x81\x9F\xE3\x83\x97\xE3\x83\xAA"
      "\xE3\x83\xB3\xE3\x82\xBF\xE3\x83\xBC VARSEL TORDANE RXA \xE3\x81\x8C\xE8\xA8\x98\xE3\x81\x95\xE3\x82\x8C\xE3"
      "\x81\xA6\xE3\x81\x84\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93"}},
    {"SignatureFlippedSourceGoneEnglish",
     false,
     ClauseCase::SignatureFlippedSourceGone,
     {"\\Drivers\\Driver.ini) is not the signed one: the signature of the downloaded Driver.ini does not match",
      "/gone.ini failed: not found (404)", "once the server gives the signed driver"}},
    {"SignatureFlippedSourceGoneJapanese",
     true,
     ClauseCase::SignatureFlippedSourceGone,
     // ) は署名されたものではありません: ダウンロードした Driver.ini の署名が一致しません
     {"\\Drivers\\Driver.ini) \xE3\x81\xAF\xE7\xBD\xB2\xE5\x90\x8D\xE3\x81\x95\xE3\x82\x8C\xE3\x81\x9F\xE3\x82\x82"
      "\xE3\x81\xAE\xE3\x81\xA7\xE3\x81\xAF\xE3\x81\x82\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93: \xE3\x83\x80"
      "\xE3\x82\xA6\xE3\x83\xB3\xE3\x83\xAD\xE3\x83\xBC\xE3\x83\x89\xE3\x81\x97\xE3\x81\x9F Driver.ini \xE3\x81\xAE"
      "\xE7\xBD\xB2\xE5\x90\x8D\xE3\x81\x8C\xE4\xB8\x80\xE8\x87\xB4\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93",
      // /gone.ini のダウンロードに失敗しました: 見つかりません (404)
      "/gone.ini \xE3\x81\xAE\xE3\x83\x80\xE3\x82\xA6\xE3\x83\xB3\xE3\x83\xAD\xE3\x83\xBC\xE3\x83\x89\xE3\x81\xAB\xE5"
      "\xA4\xB1\xE6\x95\x97\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F: \xE8\xA6\x8B\xE3\x81\xA4\xE3\x81\x8B\xE3"
      "\x82\x8A\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93 (404)"}},
    {"DiskFullOnDownloadAgainEnglish",
     false,
     ClauseCase::DiskFullOnDownloadAgain,
     {"is not the signed one: the signature of the downloaded Driver.ini does not match",
      "Nothing of it was installed; once there is free disk space, it goes on at the next logon (rxlogon)"}},
    {"DiskFullOnDownloadAgainJapanese",
     true,
     ClauseCase::DiskFullOnDownloadAgain,
     // ディスクの空き領域を増やせば、次回のログオン時 (rxlogon) に続きを行います
     {"\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF\xE3\x81\xAE\xE7\xA9\xBA\xE3\x81\x8D\xE9\xA0\x98\xE5\x9F\x9F"
      "\xE3\x82\x92\xE5\xA2\x97\xE3\x82\x84\xE3\x81\x9B\xE3\x81\xB0\xE3\x80\x81\xE6\xAC\xA1\xE5\x9B\x9E\xE3\x81\xAE"
      "\xE3\x83\xAD\xE3\x82\xB0\xE3\x82\xAA\xE3\x83\xB3\xE6\x99\x82 (rxlogon)",
      // ディスクの空き領域が足りません
      "\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF\xE3\x81\xAE\xE7\xA9\xBA\xE3\x81\x8D\xE9\xA0\x98\xE5\x9F\x9F"
      "\xE3\x81\x8C\xE8\xB6\xB3\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93"}},
};

class ClausesInTheWizardsLanguage : public UpdateStopped, public ::testing::WithParamInterface<ClauseCase> {};

}  // namespace

// What the continuation at the next logon tells of a damaged record or a
// staged download that does not pass, in the language the wizard ran in:
// every clause of it (what of the record cannot be read, why the staged
// Driver.ini is refused, why its download again failed) is the wizard's
// text, so that a Japanese message holds no English words beyond names
// (paths, addresses, numbers, the programs), and the English one says the
// same. (Before, the Japanese message carried "line 2 cannot be read",
// "is not the signed one" and "failed: not found (404)" in English.)
TEST_P(ClausesInTheWizardsLanguage, AreToldWhole) {
    Prepared& p = Prepared::Get();
    const ClauseCase& c = GetParam();
    const std::string& from = c.japanese ? p.StagedInJapanese() : p.Staged();
    ASSERT_FALSE(from.empty());
    const std::string root = p.CopyOf(from, std::string("clauses-") + c.name);
    const std::string record = StagedRecord(root);
    ASSERT_FALSE(record.empty()) << "no staged record in " << root;
    const std::string staging = fs::path(record).parent_path().string();
    const std::string bytes = rxtest::ReadFile(record);
    switch (c.harm) {
    case ClauseCase::LineOverwritten: rxtest::WriteFile(record, kDamages[1].apply(bytes)); break;
    case ClauseCase::RecordCut: rxtest::WriteFile(record, kDamages[2].apply(bytes)); break;
    case ClauseCase::RecordCutBeforePrinter: rxtest::WriteFile(record, kDamages[3].apply(bytes)); break;
    case ClauseCase::SignatureFlippedSourceGone:
    case ClauseCase::DiskFullOnDownloadAgain: {
        const std::string sig = staging + "/Drivers/Driver.ini.sig";
        std::string s = rxtest::ReadFile(sig);
        ASSERT_GT(s.size(), 8u) << sig;
        for (size_t i = 0; i < 8; ++i) s[i] = static_cast<char>(~s[i]);
        rxtest::WriteFile(sig, s);
        // The update's source has no Driver.ini there any more.
        if (c.harm == ClauseCase::SignatureFlippedSourceGone)
            rxtest::WriteFile(staging + "/Source.url", p.url("gone.ini") + "\r\n");
        break;
    }
    }
    std::string fault;
    if (c.harm == ClauseCase::DiskFullOnDownloadAgain) {
        // The first write of the download again, counted in a run of the
        // same logon with nothing full.
        const std::string clean = p.CopyOf(root, std::string("clauses-clean-") + c.name);
        const std::string trace = clean + ".trace";
        fs::remove(trace);
        const Outcome first = In(clean, "RX_UI_RESPONDER=terminal RX_FAULT_TRACE=" + Q(trace) + " " + Q(RxLogon()));
        ASSERT_EQ(first.code, 0) << first.out;
        std::istringstream in(fs::exists(trace) ? rxtest::ReadFile(trace) : std::string());
        int at = 0;
        for (std::string line; at == 0 && std::getline(in, line);) {
            if (line.rfind("write\t", 0) != 0 || line.size() < 11 ||
                line.compare(line.size() - 11, 11, "/Driver.ini") != 0)
                continue;
            const size_t second = line.find('\t', 6);
            at = std::atoi(line.c_str() + second + 1);
        }
        ASSERT_GT(at, 0) << "the logon downloaded no Driver.ini:\n" << first.out;
        fault = "RX_FAULT_DISK_FULL_AT=" + std::to_string(at) + " ";
    }
    const Outcome logon = In(root, fault + "RX_UI_RESPONDER=terminal " + Q(RxLogon()));
    ASSERT_FALSE(c.says.empty());
    const std::string box = BoxWith(logon.out, c.says[0]);
    ASSERT_FALSE(box.empty()) << "not told: " << c.says[0] << "\n" << logon.out;
    for (const char* said : c.says) EXPECT_NE(box.find(said), std::string::npos) << said << "\n" << box;
    EXPECT_EQ(box.find('%'), std::string::npos) << "a field left unfilled:\n" << box;
    if (c.japanese) {
        EXPECT_EQ(EnglishWords(box), std::vector<std::string>{}) << box;
        // A download refused for the server's sake is not told as a full disk,
        // nor a full disk as the server's.
        if (c.harm != ClauseCase::DiskFullOnDownloadAgain)
            EXPECT_EQ(box.find("\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF"), std::string::npos) << box;  // ディスク
    }
    if (c.harm == ClauseCase::DiskFullOnDownloadAgain) {
        // Not the server's to mend; the logon the message names finishes the
        // update once the disk has room.
        EXPECT_EQ(box.find("once the server gives"), std::string::npos) << box;
        EXPECT_EQ(box.find("\xE3\x82\xB5\xE3\x83\xBC\xE3\x83\x90\xE3\x83\xBC\xE3\x81\x8C\xE7\xBD\xB2\xE5\x90\x8D"),
                  std::string::npos)
            << box;  // サーバーが署名
        EXPECT_NE(logon.code, 0) << logon.out;
        const Outcome again = In(root, "RX_UI_RESPONDER=terminal " + Q(RxLogon()));
        EXPECT_EQ(again.code, 0) << again.out;
        ExpectFinished(root, "the logon after the full disk");
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ClausesInTheWizardsLanguage, ::testing::ValuesIn(kClauseCases),
                         [](const ::testing::TestParamInfo<ClauseCase>& i) { return std::string(i.param.name); });

namespace {

// A call of a door that puts a file in place refused by the system (EACCES
// at its rename, by strace): the door names the file it could not put in
// place and the system's reason, never another step's or another cause.
struct RefusedPlaceCase {
    const char* name;
    enum { Fresh, Installed, Staged } root;  // a state root before any use, with the printer, or the wizard's update staged
    enum { FirstPrint, Register, Update, Logon } door;
    const char* person;
    const char* ending;  // how the path of the file refused ends
    const char* said;    // what the door says of it, the system's reason following (": Access is denied (5)")
};

const RefusedPlaceCase kRefusedPlaceCases[] = {
    {"FirstPrintsDriverCopy", RefusedPlaceCase::Fresh, RefusedPlaceCase::FirstPrint, "ada", "/RUVA6G2.DLL",
     "\\RUVA6G2.DLL cannot be copied to C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\varselrxa_pcl_drivere1f0\\RUVA6G2.DLL"},
    {"FirstPrintsSpoolerFile", RefusedPlaceCase::Fresh, RefusedPlaceCase::FirstPrint, "曹", "/w32x86/3/RXPCL/RXDRVIF.DLL",
     "the spooler did not take the driver RXA PCL Driver: the file "
     "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\RXPCL\\RXDRVIF.DLL cannot be put in place"},
    {"RegistersStartMenuItem", RefusedPlaceCase::Installed, RefusedPlaceCase::Register, "bob",
     "/Uninstall the Printer Driver.lnk",
     "the start-menu item C:\\Documents and Settings\\All Users\\Start Menu\\Programs\\VARSEL TORDANE\\RX Printer "
     "Driver\\Uninstall the Printer Driver.lnk cannot be made"},
    {"UpdatesContinuationNote", RefusedPlaceCase::Installed, RefusedPlaceCase::Update, "ada",
     "/temp/QuilletUpdate/Continuation.txt", "/temp/QuilletUpdate/Continuation.txt cannot be written"},
    {"LogonsStartMenuItem", RefusedPlaceCase::Staged, RefusedPlaceCase::Logon, "曹", ".lnk", ".lnk cannot be made"},
};

void PrintTo(const RefusedPlaceCase& c, std::ostream* os) { *os << c.name; }

class RefusedPlace : public UpdateStopped, public ::testing::WithParamInterface<RefusedPlaceCase> {};

}  // namespace

TEST_P(RefusedPlace, NamesTheFileAndTheSystemsReason) {
    Prepared& p = Prepared::Get();
    const RefusedPlaceCase& c = GetParam();
    std::string root;
    if (c.root == RefusedPlaceCase::Fresh) {
        root = (fs::path(p.media()).parent_path() / (std::string("refused-") + c.name)).string();
        std::error_code ec;
        fs::remove_all(root, ec);
        fs::create_directories(root);
    } else {
        const std::string& from = c.root == RefusedPlaceCase::Staged ? p.Staged() : p.Copy("refused-installed");
        ASSERT_FALSE(from.empty());
        root = p.CopyOf(from, std::string("refused-") + c.name);
    }
    std::string door = "env RX_USER_NAME=" + Q(c.person) + " ";
    switch (c.door) {
        case RefusedPlaceCase::FirstPrint: door += std::string(RXPRINT_PATH) + " --output " + Q(root + "/o.prn"); break;
        case RefusedPlaceCase::Register: door += Q(kRxInstall) + " register --media " + Q(p.media()); break;
        case RefusedPlaceCase::Update:
            door += Q(kRxInstall) + " update --media " + Q(p.media()) + " --url " + Q(p.url("good.ini"));
            break;
        case RefusedPlaceCase::Logon: door += "RX_UI_RESPONDER=terminal " + Q(RxLogon()); break;
    }
    // Which rename puts the file in place: counted in a copy of the root
    // that the same door meets, among the renames of the process that makes
    // it (strace counts each process's calls apart).
    const std::string probe = root + "-probe", renames = root + ".renames";
    ASSERT_EQ(Shell("rm -rf " + Q(probe) + " && cp -a " + Q(root) + " " + Q(probe)).code, 0);
    In(probe, "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o " + Q(renames) + " -e trace=rename " + door);
    int at = 0;
    {
        std::map<std::string, int> counts;  // by process id
        std::istringstream lines(rxtest::ReadFile(renames));
        for (std::string line; std::getline(lines, line) && at == 0;) {
            if (line.find(" rename(") == std::string::npos) continue;
            const int n = ++counts[line.substr(0, line.find(' '))];
            const size_t to = line.find("\", \"");
            const size_t end = line.find("\")", to == std::string::npos ? 0 : to);
            if (to != std::string::npos && end != std::string::npos) {
                const std::string target = line.substr(to + 4, end - to - 4);
                if (target.size() >= std::strlen(c.ending) &&
                    target.compare(target.size() - std::strlen(c.ending), std::string::npos, c.ending) == 0)
                    at = n;
            }
        }
    }
    ASSERT_GT(at, 0) << "no rename of the door puts a file ending " << c.ending << " in place:\n"
                     << rxtest::ReadFile(renames);
    const Outcome refused = In(root, "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -e trace=rename -e "
                                     "inject=rename:error=EACCES:when=" + std::to_string(at) + " " + door);
    EXPECT_NE(refused.code, 0) << refused.out;
    const std::string named = std::string(c.said) + ": Access is denied (5)";
    EXPECT_NE(refused.out.find(named), std::string::npos) << "not named: " << named << "\n" << refused.out;
    if (c.door == RefusedPlaceCase::Update)
        EXPECT_NE(refused.out.find("its note " + root + "/temp/QuilletUpdate/Continuation.txt"), std::string::npos)
            << refused.out;
    // No other step's cause.
    for (const char* other : {"run-once entry cannot be written", "configuration registry key",
                              "cannot be used: Access is denied", "Cannot create a file when that file already exists"})
        EXPECT_EQ(refused.out.find(other), std::string::npos) << other << "\n" << refused.out;
}

INSTANTIATE_TEST_SUITE_P(Doors, RefusedPlace, ::testing::ValuesIn(kRefusedPlaceCases),
                         [](const ::testing::TestParamInfo<RefusedPlaceCase>& i) { return std::string(i.param.name); });

namespace {

// `uninstall --keep-settings DIR` killed at each call that changes a file
// of DIR, as a person then meets it.
struct KeptKilledCase {
    const char* name;
    const char* person;  // who runs the uninstall and the door after it
    bool again;          // the door after it: the same uninstall (else the installation with DIR)
};

const KeptKilledCase kKeptKilledCases[] = {
    {"ThenInstall", "ada", false}, {"ThenUninstallAgain", "曹", true}, {"ThenInstallBob", "bob", false}};

void PrintTo(const KeptKilledCase& c, std::ostream* os) { *os << c.name; }

class KeptSettingsKilled : public UpdateStopped, public ::testing::WithParamInterface<KeptKilledCase> {};

// The names in a folder.
std::vector<std::string> NamesIn(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A file the saving writes for good: the index, or a printer's settings file.
bool SavedName(const std::string& leaf) {
    return leaf == "UPIINFO.DAT" || (leaf.rfind("UPI", 0) == 0 && leaf.size() == 17 && leaf.substr(13) == ".ini");
}

}  // namespace

// `rxinstall uninstall --keep-settings DIR` killed (SIGKILL) at each call
// that changes a file of DIR (its opens, writes and renames, numbered
// across the process tree by syscallfault): what it leaves in DIR besides
// what it saved is only its own temporary files (".rxtmp-<its mark>-"),
// never a name of another writer's or one a later run takes for a saved
// file; the next door that uses DIR (the installation with it, or the same
// uninstall again) removes them.
TEST_P(KeptSettingsKilled, LeavesOnlyItsOwnTemporariesWhichTheNextDoorRemoves) {
    Prepared& p = Prepared::Get();
    const KeptKilledCase& c = GetParam();
    auto uninstall = [&](const std::string& dir) {
        return "env RX_USER_NAME=" + Q(c.person) + " " + Q(kRxInstall) + " uninstall --media " + Q(p.media()) +
               " --keep-settings " + Q(dir);
    };
    // The calls on DIR's files, numbered in a clean run.
    std::vector<long> calls;
    {
        const std::string root = p.Copy(std::string("keptkilled-clean-") + c.name), trace = root + ".calls";
        std::error_code ec;
        fs::remove_all(root + "-kept", ec);
        fs::remove(trace, ec);
        const Outcome clean = In(root, "ASAN_OPTIONS=detect_leaks=0 " + Q(RX_SYSCALLFAULT_PATH) + " --opens --trace " +
                                           Q(trace) + " -- " + uninstall(root + "-kept"));
        ASSERT_EQ(clean.code, 0) << clean.out;
        std::istringstream in(rxtest::ReadFile(trace));
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> f;
            std::istringstream fields(line);
            for (std::string part; std::getline(fields, part, '\t');) f.push_back(part);
            if (f.size() >= 6 && std::atol(f[0].c_str()) > 0 && f[5].rfind(root + "-kept/", 0) == 0)
                calls.push_back(std::atol(f[0].c_str()));
        }
    }
    ASSERT_GE(calls.size(), 3u) << "the uninstall writes fewer than three calls' worth into its settings folder";
    for (const long at : calls) {
        SCOPED_TRACE("killed at call " + std::to_string(at));
        const std::string root = p.Copy(std::string("keptkilled-") + c.name), dir = root + "-kept";
        rxtest::WriteFile(root + "/spooler.ini", "[Devices]\r\nLPT1:=" + root + "/lpt1.prn\r\n");
        std::error_code ec;
        fs::remove_all(dir, ec);
        const Outcome killed = In(root, "ASAN_OPTIONS=detect_leaks=0 " + Q(RX_SYSCALLFAULT_PATH) + " --opens --kill-at " +
                                            std::to_string(at) + " -- " + uninstall(dir));
        EXPECT_NE(killed.code, 0) << killed.out;
        for (const std::string& name : NamesIn(dir))
            EXPECT_TRUE(name.rfind(".rxtmp-", 0) == 0 || SavedName(name)) << "left in " << dir << ": " << name;
        const bool index = fs::exists(dir + "/UPIINFO.DAT");
        const std::string next = c.again || !index
                                     ? uninstall(dir)
                                     : "env RX_USER_NAME=" + Q(c.person) + " " + Q(kRxInstall) + " install --media " +
                                           Q(p.media()) + " --printer LPT1: --settings " + Q(dir);
        const Outcome after = In(root, next);
        // An index killed before it named the printer is refused as such,
        // by name; else the door ends well.
        const bool refusedAsHalf = after.code == 2 && after.out.find(dir + "/UPIINFO.DAT names no printer") != std::string::npos;
        EXPECT_TRUE(after.code == 0 || refusedAsHalf) << next << "\n" << after.out;
        for (const std::string& name : NamesIn(dir))
            EXPECT_TRUE(SavedName(name)) << "still in " << dir << " after " << next << ": " << name;
    }
}

INSTANTIATE_TEST_SUITE_P(People, KeptSettingsKilled, ::testing::ValuesIn(kKeptKilledCases),
                         [](const ::testing::TestParamInfo<KeptKilledCase>& i) { return std::string(i.param.name); });
