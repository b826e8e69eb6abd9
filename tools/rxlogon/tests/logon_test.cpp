// The logon: the restart request cleared, the run-once values run in name
// order, each deleted before it starts and waited for; a value named "!..."
// kept until its command ran to its end with 0; the commands not read (a
// full disk) said so, and run at the next logon.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "logon.h"
#include "rx/paths.h"
#include "rx/winreg.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "need.h"

namespace {

constexpr char16_t kRunOnce[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

void SetValue(HKEY key, const char16_t* name, const std::u16string& command) {
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>((command.size() + 1) * sizeof(char16_t)));
}

TEST(Logon, RunsTheRunOnceCommandsInNameOrder) {
    rxtest::TempRoot root;
    rxtest::WriteFile(root.path() + "/shutdown.log", "2 0\n");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRunOnce, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::string log = root.path() + "/order.txt";
    // Each command appends its name to the log.
    auto cmd = [&](const char* name) {
        return rx::FromUtf8("/bin/sh -c \"echo " + std::string(name) + " >> " + log + "\"");
    };
    SetValue(key, u"b", cmd("b"));
    SetValue(key, u"A", cmd("A"));
    SetValue(key, u"c", u"/bin/sh -c \"exit 3\"");
    SetValue(key, u"d", u"D:\\missing.exe");
    RegCloseKey(key);
    std::vector<LogonRun> runs = RunLogon();
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].name, u"A");
    EXPECT_EQ(runs[1].name, u"b");
    EXPECT_EQ(runs[2].exitCode, 3);
    EXPECT_EQ(runs[3].exitCode, -1);
    EXPECT_EQ(rxtest::ReadFile(log), "A\nb\n");
    EXPECT_FALSE(std::filesystem::exists(root.path() + "/shutdown.log"));
    // Every value is gone: a second logon runs nothing.
    EXPECT_TRUE(RunLogon().empty());
}

std::vector<std::pair<std::u16string, std::u16string>> Values() {
    std::vector<std::pair<std::u16string, std::u16string>> out;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunOnce, 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
    for (DWORD i = 0;; ++i) {
        WCHAR name[256], value[1024] = {};
        DWORD len = 256, size = sizeof value - sizeof(WCHAR), type = 0;
        if (RegEnumValueW(key, i, name, &len, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS)
            break;
        out.emplace_back(std::u16string(name, len), value);
    }
    RegCloseKey(key);
    return out;
}

// A value named "!..." stays until its command has run and ended with 0: a
// command that fails (or is killed with the logon) runs again at the next
// logon; one that ended with 0 goes, and so does a plain value whatever its
// command did, and a "!" value whose program is no longer there.
TEST(Logon, AValueNamedWithAnExclamationMarkStaysUntilItsCommandSucceeds) {
    rxtest::TempRoot root;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRunOnce, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::string log = root.path() + "/order.txt", flag = root.path() + "/fixed";
    // Fails until the flag file exists.
    const std::u16string fragile = rx::FromUtf8("/bin/sh -c \"echo fragile >> " + log + "; test -e " + flag + "\"");
    SetValue(key, u"!fragile", fragile);
    SetValue(key, u"!done", rx::FromUtf8("/bin/sh -c \"echo done >> " + log + "\""));
    SetValue(key, u"plain", u"/bin/sh -c \"exit 4\"");
    RegCloseKey(key);
    std::vector<LogonRun> runs = RunLogon();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].name, u"!done");
    EXPECT_FALSE(runs[0].kept);
    EXPECT_EQ(runs[1].name, u"!fragile");
    EXPECT_NE(runs[1].exitCode, 0);
    EXPECT_TRUE(runs[1].kept);
    EXPECT_EQ(runs[2].exitCode, 4);
    EXPECT_FALSE(runs[2].kept);
    EXPECT_EQ(Values(), (std::vector<std::pair<std::u16string, std::u16string>>{{u"!fragile", fragile}}));
    // The next logon runs it again; once it succeeds it is gone.
    rxtest::WriteFile(flag, "");
    runs = RunLogon();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].exitCode, 0);
    EXPECT_TRUE(Values().empty());
    EXPECT_EQ(rxtest::ReadFile(log), "done\nfragile\nfragile\n");
    // One whose program is gone (an update that finished took its staging
    // along, but a full disk kept its value) could never run: it goes.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRunOnce, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    SetValue(key, u"!finished", u"C:\\WINDOWS\\Temp\\Quillet1\\Parvex.exe C:\\WINDOWS\\Temp\\Quillet1\\Setup.exe");
    RegCloseKey(key);
    runs = RunLogon();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].gone);
    EXPECT_FALSE(runs[0].kept);
    EXPECT_TRUE(Values().empty());
}

// Runs the built rxlogon in a state root: its exit code and what it said.
int RunRxlogon(const std::string& root, const std::string& args, std::string& out) {
    FILE* p = popen(("RX_ROOT='" + root + "' '" + rxtest::BinDir() + "/rxlogon' " + args + " 2>&1").c_str(), "r");
    char buf[4096];
    for (size_t n; p && (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int status = p ? pclose(p) : -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// `rxlogon --help` prints its usage and runs nothing; an argument it does
// not know runs nothing either.
TEST(Logon, HelpRunsNothing) {
    rxtest::TempRoot root;
    const std::string marker = root.path() + "/ran";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRunOnce, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    SetValue(key, u"!update", rx::FromUtf8("/bin/sh -c \"echo ran >> " + marker + "\""));
    RegCloseKey(key);
    std::string help, bad;
    EXPECT_EQ(RunRxlogon(root.path(), "--help", help), 0) << help;
    EXPECT_EQ(help.rfind("usage: rxlogon\n", 0), 0u) << help;
    EXPECT_EQ(RunRxlogon(root.path(), "--now", bad), 2) << bad;
    EXPECT_NE(bad.find("rxlogon: unknown argument --now"), std::string::npos) << bad;
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(Values().size(), 1u);
    std::string ran;
    EXPECT_EQ(RunRxlogon(root.path(), "", ran), 0) << ran;
    EXPECT_EQ(rxtest::ReadFile(marker), "ran\n");
}

// A continuation stopped (killed, say) after its update was done (its
// record gone): it is finished, its value goes and the logon says so, not
// that it runs again, and what its clean-up left (the rest of its staging,
// a work folder of its own) goes as a clean run leaves none; one stopped
// with its record still there runs again, and its staging stays whole.
TEST(Logon, AContinuationStoppedAfterItsWorkIsFinished) {
    rxtest::TempRoot root;
    const std::string done = root.path() + "/temp/QuilletAB12", waiting = root.path() + "/temp/QuilletCD34";
    const std::string own = root.path() + "/temp/QuilletEF56";
    std::filesystem::create_directories(done + "/LatestDriver");
    std::filesystem::create_directories(waiting);
    rxtest::WriteFile(waiting + "/Restart.dat", "PRT:RXA PCL Driver!0409!Office!LPT1:\r\n");
    rxtest::WriteFile(waiting + "/UPIINFO.DAT", "saved");
    rxtest::WriteFile(waiting + ".owner", "");
    rxtest::WriteFile(done + "/Restart.dat", "PRT:RXA PCL Driver!0409!Office!LPT1:\r\n");
    rxtest::WriteFile(done + "/UPIINFO.DAT", "saved");
    rxtest::WriteFile(done + ".owner", "");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRunOnce, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Each ends as a killed one does, whatever it did; the first finished
    // its update (its record gone) after it made a work folder of its own,
    // and was killed as it began to remove them.
    SetValue(key, u"!1",
             rx::FromUtf8("/bin/sh -c \"mkdir -p " + own + "/LatestTool; : > " + own + ".owner; rm " + done +
                          "/Restart.dat " + done + "/UPIINFO.DAT; kill -9 $$\" "
                          "C:\\WINDOWS\\Temp\\QuilletAB12\\Parvex.exe"));
    SetValue(key, u"!2", u"/bin/sh -c \"kill -9 $$\" C:\\WINDOWS\\Temp\\QuilletCD34\\Parvex.exe");
    RegCloseKey(key);
    std::string out;
    EXPECT_EQ(RunRxlogon(root.path(), "", out), 1) << out;
    // The line of each command: "<name>: <command> -> <exit code> (...)".
    auto line = [&](const std::string& name) {
        const size_t at = out.find(name + ": ");
        return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
    };
    EXPECT_NE(line("!1").find(" (stopped after its driver update was done: the update is finished, and the command "
                              "does not run again)"),
              std::string::npos)
        << out;
    EXPECT_NE(line("!2").find(" (it runs again at the next logon)"), std::string::npos) << out;
    const auto values = Values();
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].first, u"!2");
    for (const std::string& gone : {done, done + ".owner", own, own + ".owner"})
        EXPECT_FALSE(std::filesystem::exists(gone)) << gone;
    EXPECT_EQ(rxtest::ReadFile(waiting + "/UPIINFO.DAT"), "saved");
    EXPECT_TRUE(std::filesystem::exists(waiting + "/Restart.dat"));
    EXPECT_TRUE(std::filesystem::exists(waiting + ".owner"));
}

// A continuation that cannot have done its update while the staging still
// holds the update's record: one that ended with 0 without walking it (its
// staging's Setup.ini could not be loaded, say), and one whose program is
// missing from the staging. Its value stays and the logon fails, naming
// it; the staging, with the printers' record and saved settings, outlives
// the sweep of the next logon (and of every other door).
TEST(Logon, AContinuationThatLeavesItsRecordIsNotDone) {
    struct Case {
        const char* what;
        bool program;            // the staging has its program
        const char* said;        // in the logon's output
    } cases[] = {
        {"ended with 0 without walking its record", true,
         "-> 0 (the driver update it continues is not done: its record C:\\WINDOWS\\Temp\\QuilletAB12\\Restart.dat "
         "is still there; it runs again at the next logon)"},
        {"its program missing", false,
         "rxlogon: !1: its program is missing, and the driver update it continues is not done (its record "
         "C:\\WINDOWS\\Temp\\QuilletAB12\\Restart.dat is still there); the command stays"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rxtest::TempRoot root;
        const std::string staging = root.path() + "/temp/QuilletAB12";
        std::filesystem::create_directories(staging);
        rxtest::WriteFile(staging + "/Restart.dat", "PRT:RXA PCL Driver!0409!Office!LPT1:\r\n");
        rxtest::WriteFile(staging + "/UPIINFO.DAT", "saved");
        rxtest::WriteFile(staging + ".owner", "");
        if (c.program) {
            rxtest::WriteFile(staging + "/Parvex.exe", "#!/bin/sh\nexit 0\n");
            std::filesystem::permissions(staging + "/Parvex.exe", std::filesystem::perms::owner_all);
        }
        const std::u16string command =
            u"C:\\WINDOWS\\Temp\\QuilletAB12\\Parvex.exe C:\\WINDOWS\\Temp\\QuilletAB12\\Setup.exe /LANG:0409 Setup.ini";
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRunOnce, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        SetValue(key, u"!1", command);
        RegCloseKey(key);
        std::string out;
        EXPECT_EQ(RunRxlogon(root.path(), "", out), 1) << out;
        EXPECT_NE(out.find(c.said), std::string::npos) << out;
        EXPECT_EQ(Values(), (std::vector<std::pair<std::u16string, std::u16string>>{{u"!1", command}}));
        std::string again;
        RunRxlogon(root.path(), "", again);
        EXPECT_EQ(rxtest::ReadFile(staging + "/Restart.dat"), "PRT:RXA PCL Driver!0409!Office!LPT1:\r\n") << again;
        EXPECT_EQ(rxtest::ReadFile(staging + "/UPIINFO.DAT"), "saved") << again;
        EXPECT_EQ(Values().size(), 1u) << again;
    }
}

// A driver update's continuation that failed where its driver does not fit
// on the disk is told so, with the room it needs and the room there is,
// whether or not anyone saw its own message.
TEST(Logon, AContinuationThatDoesNotFitIsToldWithTheRoomItNeeds) {
    if (geteuid() != 0) RX_CANNOT_RUN() << "needs root to mount a small tmpfs";
    rxtest::TempRoot root;
    if (::mount("tmpfs", root.path().c_str(), "tmpfs", 0, "size=4m") != 0)
        RX_CANNOT_RUN() << "cannot mount a tmpfs here: " << std::strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{root.path()};
    const std::string staging = root.path() + "/temp/QuilletAB12";
    std::filesystem::create_directories(staging + "/Drivers/RXPCL");
    rxtest::WriteFile(staging + "/Restart.dat", "PRT:RXA PCL Driver!0409!Office!LPT1:\r\n");
    rxtest::WriteFile(staging + "/Drivers/RXPCL/RUVA6G2.DLL", std::string(1024 * 1024, 'd'));
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRunOnce, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        SetValue(key, u"!1", u"/bin/sh -c \"exit 2\" C:\\WINDOWS\\Temp\\QuilletAB12\\Parvex.exe");
        RegCloseKey(key);
    }
    // About 512 KB left.
    ASSERT_EQ(std::system(("dd if=/dev/zero of='" + root.path() + "/filler' bs=64k count=32 >/dev/null 2>&1").c_str()),
              0);
    std::string out;
    EXPECT_EQ(RunRxlogon(root.path(), "", out), 1) << out;
    EXPECT_NE(out.find("rxlogon: !1: there is not enough space on the disk of the state root " + root.path() +
                       " for the driver update (it needs about 1024 KB, "),
              std::string::npos)
        << out;
}

// rxlogon on a full disk (the state root on a small tmpfs, filled): it says
// that it could not do its work and ends with 1; nothing is lost (the
// staging its command continues stays), and the command runs at the next
// logon once there is room.
TEST(Logon, AFullDiskIsToldAndTheCommandsWaitForTheNextLogon) {
    if (geteuid() != 0) RX_CANNOT_RUN() << "needs root to mount a small tmpfs";
    rxtest::TempRoot root;
    if (::mount("tmpfs", root.path().c_str(), "tmpfs", 0, "size=4m") != 0)
        RX_CANNOT_RUN() << "cannot mount a tmpfs here: " << std::strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{root.path()};
    const std::string marker = root.path() + "/ran";
    const std::string rxlogon = rxtest::BinDir() + "/rxlogon";
    // The value written by another process, as the update writes it; its
    // command, as a continuation does, takes the update's record away when
    // it has done the update.
    const std::string staging = root.path() + "/temp/QuilletAB12";
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRunOnce, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        SetValue(key, u"!update",
                 rx::FromUtf8("/bin/sh -c \"echo ran > " + marker + "; rm -f " + staging +
                              "/Restart.dat\" C:\\WINDOWS\\Temp\\QuilletAB12\\Parvex.exe"));
        SetValue(key, u"plain", rx::FromUtf8("/bin/sh -c \"echo plain >> " + marker + ".plain\""));
        RegCloseKey(key);
    }
    auto run = [&](std::string& out, const std::string& env = {}) {
        FILE* p = popen(("RX_ROOT='" + root.path() + "' " + env + " '" + rxlogon + "' 2>&1").c_str(), "r");
        char buf[4096];
        for (size_t n; p && (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        const int status = p ? pclose(p) : -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // The update's staging that the command continues: it holds what the
    // update saved, and stays while the commands cannot be read.
    rxtest::WriteFile(staging + "/Restart.dat", "PRN:...\r\n");
    rxtest::WriteFile(staging + ".owner", "");
    // Every write failing from the first, as the kernel fails them, where
    // the registry's log must be made again to open it: the commands
    // cannot be read.
    ASSERT_EQ(std::system(("python3 -c \"import sqlite3; c = sqlite3.connect('" + root.path() +
                           "/registry.db'); c.execute('PRAGMA wal_checkpoint(TRUNCATE)'); c.close()\"")
                              .c_str()),
              0);
    std::filesystem::remove(root.path() + "/registry.db-wal");
    std::filesystem::remove(root.path() + "/registry.db-shm");
    std::string refused;
    EXPECT_EQ(run(refused, "ASAN_OPTIONS=detect_leaks=0 '" + rxtest::BinDir() + "/syscallfault' --full-from 1 --"), 1)
        << refused;
    EXPECT_TRUE(std::filesystem::exists(staging + "/Restart.dat")) << "the staging went: " << refused;
    const std::string filler = root.path() + "/filler";
    ASSERT_EQ(std::system(("dd if=/dev/zero of='" + filler + "' bs=64k >/dev/null 2>&1").c_str()) >= 0, true);
    std::string out;
    const int code = run(out);
    EXPECT_EQ(code, 1) << out;
    EXPECT_NE(out.find("rxlogon: "), std::string::npos) << out;
    EXPECT_TRUE(out.find("space") != std::string::npos || out.find("full") != std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::exists(staging + "/Restart.dat")) << "the staging went: " << out;
    // Room again: the command kept for this logon runs, and goes.
    std::filesystem::remove(filler);
    out.clear();
    EXPECT_EQ(run(out), 0) << out;
    ASSERT_TRUE(std::filesystem::exists(marker)) << out;
    EXPECT_EQ(rxtest::ReadFile(marker), "ran\n");
    // Nothing is left for the logon after (asked of another process: this
    // one's view of the store went with the log taken away above).
    std::string last;
    EXPECT_EQ(run(last), 0) << last;
    EXPECT_EQ(last, "");
}

}  // namespace
