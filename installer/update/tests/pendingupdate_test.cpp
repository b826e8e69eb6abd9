// The updates under way as every door meets them: a staging found by its
// run-once entry (or, after a registry found damaged, by its own note of
// the command), one that a run holds, the door's choice (a reading door
// names it, a changing door finishes it first or refuses, an uninstall
// drops it), and a spooler stopped for a moment by another run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pendingupdate.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/winreg.h"
#include "rx/winspool.h"
#include "rx/winsvc.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "workdirs.h"
#include "need.h"

namespace fs = std::filesystem;

namespace {

constexpr char16_t kRunOnce[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr char kPrinterLine[] = "PRT:RXA PCL Driver!0409!Office!LPT1:\r\n";

void SetEntry(const char16_t* name, const std::u16string& command) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRunOnce, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>((command.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
}

// The run-once values: name=command.
std::vector<std::string> Entries() {
    std::vector<std::string> out;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunOnce, 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
    for (DWORD i = 0;; ++i) {
        WCHAR name[256] = {}, value[2048] = {};
        DWORD nameLen = 256, size = sizeof value - sizeof(WCHAR), type = 0;
        if (RegEnumValueW(key, i, name, &nameLen, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
            ERROR_SUCCESS)
            break;
        out.push_back(rx::ToUtf8(name) + "=" + rx::ToUtf8(value));
    }
    RegCloseKey(key);
    return out;
}

class PendingUpdateTest : public ::testing::Test {
protected:
    // A wizard's staging as the update leaves it before the restart: its
    // record, its continuation program (a script that finishes the update by
    // taking the record away and ends with `code`) and the note of its
    // command; the command.
    std::u16string Staging(const std::string& name, int code = 0) {
        const std::string local = root_.path() + "/temp/" + name;
        fs::create_directories(local);
        fs::permissions(local, fs::perms::owner_all, fs::perm_options::replace);
        rxtest::WriteFile(local + ".owner", "");
        rxtest::WriteFile(local + "/Restart.dat", kPrinterLine);
        const std::string finish = code == 0 ? "rm -f '" + local + "/Restart.dat'\n" : "";
        rxtest::WriteFile(local + "/Parvex.exe", "#!/bin/sh\n" + finish + "echo finished >> '" + local +
                                                      ".ran'\nexit " + std::to_string(code) + "\n");
        fs::permissions(local + "/Parvex.exe", fs::perms::owner_all, fs::perm_options::replace);
        rxtest::WriteFile(local + "/Setup.exe", "");
        const std::u16string folder = u"C:\\WINDOWS\\Temp\\" + rx::FromUtf8(name);
        const std::u16string command = folder + u"\\Parvex.exe " + folder + u"\\Setup.exe /LANG:0409 Setup.ini";
        EXPECT_TRUE(NoteContinuation(folder + u"\\", command));
        return command;
    }
    std::string Local(const std::string& name) const { return root_.path() + "/temp/" + name; }

    rxtest::TempRoot root_;
};

TEST_F(PendingUpdateTest, AStagingWithItsEntryWaitsAndOneARunHoldsRuns) {
    const std::u16string command = Staging("Quillet0000ab12");
    // No entry: left before its update removed anything.
    EXPECT_TRUE(FindPendingUpdates().empty());
    SetEntry(u"!1", command);
    std::vector<PendingUpdate> pending = FindPendingUpdates();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(rx::ToUtf8(pending[0].folder), "C:\\WINDOWS\\Temp\\Quillet0000ab12");
    EXPECT_FALSE(pending[0].byCommand);
    EXPECT_TRUE(pending[0].registered);
    EXPECT_EQ(pending[0].command, command);
    EXPECT_EQ(rx::ToUtf8(JoinedPrinters(pending[0])), "Office");
    EXPECT_EQ(rx::ToUtf8(pending[0].settings), "C:\\WINDOWS\\Temp\\Quillet0000ab12\\UPIINFO.DAT");
    EXPECT_EQ(DescribeUpdate(pending[0]),
              "the driver update that Setup began (the printers Office; its folder "
              "C:\\WINDOWS\\Temp\\Quillet0000ab12)");
    EXPECT_TRUE(FindRunningUpdates().empty());
    // Its continuation holds it: it runs, and waits no more.
    const int owner = LockOwner(Local("Quillet0000ab12"), false);
    ASSERT_GE(owner, 0);
    EXPECT_TRUE(FindPendingUpdates().empty());
    const std::vector<RunningUpdate> running = FindRunningUpdates();
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(rx::ToUtf8(running[0].folder), "C:\\WINDOWS\\Temp\\Quillet0000ab12");
    close(owner);
    // rxinstall's update runs from its start (before its record).
    fs::create_directories(Local("QuilletUpdate"));
    const int own = LockOwner(Local("QuilletUpdate"), false);
    ASSERT_GE(own, 0);
    const std::vector<RunningUpdate> both = FindRunningUpdates();
    ASSERT_EQ(both.size(), 1u);
    EXPECT_TRUE(both[0].byCommand);
    close(own);
}

// Each door with an update that waits, and with one that runs now.
TEST_F(PendingUpdateTest, EveryDoorMeetsAnUpdateUnderWay) {
    const std::u16string command = Staging("Quillet0000ab12");
    SetEntry(u"!1", command);
    // A reading door names it and goes on; nothing runs.
    UpdateMeeting read = MeetUpdatesUnderWay(UpdateDoor::Read);
    EXPECT_TRUE(read.go);
    ASSERT_EQ(read.notes.size(), 1u);
    // The command as the shell here runs it: its program by its path on
    // this system, a Windows path among its arguments quoted (the shell
    // would take its backslashes away).
    EXPECT_NE(read.notes[0].find("did not finish: it goes on at the next logon (rxlogon), or finish it now with: " +
                                 root_.path() + "/temp/Quillet0000ab12/Parvex.exe " +
                                 "'C:\\WINDOWS\\Temp\\Quillet0000ab12\\Setup.exe' /LANG:0409 Setup.ini"),
              std::string::npos)
        << read.notes[0];
    EXPECT_FALSE(fs::exists(Local("Quillet0000ab12.ran")));
    // An uninstall keeps it to drop once the driver is gone.
    UpdateMeeting uninstall = MeetUpdatesUnderWay(UpdateDoor::Uninstall);
    EXPECT_TRUE(uninstall.go);
    ASSERT_EQ(uninstall.pending.size(), 1u);
    // Setup asks the person first: named, not finished.
    UpdateMeeting asked = MeetUpdatesUnderWay(UpdateDoor::Change, {}, false);
    EXPECT_FALSE(asked.go);
    EXPECT_EQ(asked.pending.size(), 1u);
    EXPECT_FALSE(fs::exists(Local("Quillet0000ab12.ran")));
    // A door that changes the driver finishes it first: its entry goes.
    std::vector<std::string> said;
    UpdateMeeting change = MeetUpdatesUnderWay(UpdateDoor::Change, [&](const std::string& s) { said.push_back(s); });
    EXPECT_TRUE(change.go) << change.refusal;
    EXPECT_EQ(rxtest::ReadFile(Local("Quillet0000ab12.ran")), "finished\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{});
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0].rfind("finishing the driver update that Setup began (the printers Office", 0), 0u) << said[0];
    EXPECT_EQ(said[1], "finished the driver update that Setup began");
    EXPECT_TRUE(FindPendingUpdates().empty());

    // One whose continuation fails: the door refuses, naming it and how to go on.
    const std::u16string failing = Staging("Quillet0000cd34", 3);
    SetEntry(u"!1", failing);
    UpdateMeeting refused = MeetUpdatesUnderWay(UpdateDoor::Change);
    EXPECT_FALSE(refused.go);
    EXPECT_NE(refused.refusal.find("did not finish (" + rx::ToUtf8(failing) + " ended with 3): nothing was done; it "
                                   "goes on at the next logon (rxlogon)"),
              std::string::npos)
        << refused.refusal;
    EXPECT_EQ(Entries(), std::vector<std::string>{"!1=" + rx::ToUtf8(failing)});

    // One that runs now keeps every changing door out; a reading one says so.
    const int owner = LockOwner(Local("Quillet0000cd34"), false);
    ASSERT_GE(owner, 0);
    for (UpdateDoor door : {UpdateDoor::Change, UpdateDoor::Uninstall}) {
        UpdateMeeting m = MeetUpdatesUnderWay(door);
        EXPECT_FALSE(m.go);
        EXPECT_EQ(m.refusal,
                  "a driver update by Setup is running now (its folder C:\\WINDOWS\\Temp\\Quillet0000cd34): nothing "
                  "was done; run this again when it has ended");
    }
    UpdateMeeting reading = MeetUpdatesUnderWay(UpdateDoor::Read);
    EXPECT_TRUE(reading.go);
    ASSERT_EQ(reading.notes.size(), 1u);
    close(owner);
}

TEST_F(PendingUpdateTest, ADroppedUpdateLeavesNoEntryAndNoFolder) {
    const std::u16string command = Staging("Quillet0000ab12");
    SetEntry(u"!1", command);
    SetEntry(u"2", u"another command");
    const std::vector<PendingUpdate> pending = FindPendingUpdates();
    ASSERT_EQ(pending.size(), 1u);
    // Not while a run holds it.
    const int owner = LockOwner(Local("Quillet0000ab12"), false);
    std::string why;
    EXPECT_FALSE(DropPendingUpdate(pending[0], &why));
    EXPECT_NE(why.find("is in use"), std::string::npos) << why;
    close(owner);
    EXPECT_TRUE(DropPendingUpdate(pending[0], &why)) << why;
    EXPECT_EQ(Entries(), std::vector<std::string>{"2=another command"});
    EXPECT_FALSE(fs::exists(Local("Quillet0000ab12")));
    EXPECT_FALSE(fs::exists(Local("Quillet0000ab12.owner")));
    EXPECT_TRUE(FindPendingUpdates().empty());
}

// An uninstall holds the updates it drops from the moment it decides: a
// continuation started meanwhile (the logon) cannot take their folders and
// leaves them; the uninstall drops them with its hold. One whose
// continuation runs already is not held, and nothing of the others is.
TEST_F(PendingUpdateTest, AnUninstallHoldsTheUpdatesItDropsUntilTheyAreGone) {
    SetEntry(u"!1", Staging("Quillet0000ab12"));
    SetEntry(u"!2", Staging("Quillet0000ab34"));
    const std::vector<PendingUpdate> pending = FindPendingUpdates();
    ASSERT_EQ(pending.size(), 2u);
    {
        // The second one's continuation runs now: nothing is held.
        const int running = LockOwner(Local("Quillet0000ab34"), false);
        ASSERT_GE(running, 0);
        UpdatesHeld held;
        std::string why;
        EXPECT_FALSE(held.Take(pending, &why));
        EXPECT_NE(why.find("goes on now (its folder C:\\WINDOWS\\Temp\\Quillet0000ab34 is in use)"),
                  std::string::npos)
            << why;
        EXPECT_EQ(held.LockOf(pending[0]), -1);
        EXPECT_FALSE(HeldByUninstall(Local("Quillet0000ab12"))) << "a refused hold leaves its note";
        const int first = LockOwner(Local("Quillet0000ab12"), false);
        EXPECT_GE(first, 0) << "a refused hold keeps the first folder held";
        if (first >= 0) close(first);
        close(running);
    }
    UpdatesHeld held;
    std::string why;
    ASSERT_TRUE(held.Take(pending, &why)) << why;
    for (const char* folder : {"Quillet0000ab12", "Quillet0000ab34"}) {
        // What holds it is told to the continuation that meets it.
        EXPECT_TRUE(HeldByUninstall(Local(folder))) << folder;
        const int logon = LockOwner(Local(folder), false);
        EXPECT_LT(logon, 0) << folder << " could be taken by a continuation while the uninstall holds it";
        if (logon >= 0) close(logon);
    }
    for (const PendingUpdate& p : pending) EXPECT_TRUE(DropPendingUpdate(p, &why, &held)) << why;
    EXPECT_TRUE(Entries().empty());
    EXPECT_FALSE(fs::exists(Local("Quillet0000ab12")));
    EXPECT_FALSE(fs::exists(Local("Quillet0000ab34.owner")));
    EXPECT_TRUE(FindPendingUpdates().empty());
}

// The registry found damaged and replaced by an empty one between the
// update's two halves: the staging is kept (not swept for want of its
// entry), found by its note, and its entry is written again for the logon;
// a note that is not the update's own command, or a folder others may
// write, is not run.
TEST_F(PendingUpdateTest, AnEntryLostWithADamagedRegistryIsWrittenAgainFromTheNote) {
    const std::u16string command = Staging("Quillet0000ab12");
    Staging("Quillet0000cd34");
    rxtest::WriteFile(Local("Quillet0000cd34") + "/" + rx::ToUtf8(kContinuationNoteName), "/bin/sh -c true\r\n");
    Staging("Quillet0000ef56");
    fs::permissions(Local("Quillet0000ef56"), fs::perms::group_write, fs::perm_options::add);
    // The registry, damaged, is found so by the sweep, which keeps what its
    // entries may have named.
    rxtest::WriteFile(root_.path() + "/registry.db", std::string(4096, 'x'));
    SweepTempWorkDirs();
    ASSERT_TRUE(fs::exists(Local("Quillet0000ab12") + "/Restart.dat")) << "swept for an entry the registry lost";
    const std::vector<PendingUpdate> pending = FindPendingUpdates();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_FALSE(pending[0].registered);
    EXPECT_EQ(pending[0].command, command);
    const std::vector<PendingUpdate> written = RegisterLostContinuations();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(Entries(), std::vector<std::string>{"!1=" + rx::ToUtf8(command)});
    const std::vector<PendingUpdate> after = FindPendingUpdates();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_TRUE(after[0].registered);
}

// A continuation stopped after its work: its record is gone, so it has
// nothing left to do; one whose record is there has.
TEST_F(PendingUpdateTest, AContinuationWhoseRecordIsGoneHasFinished) {
    const std::u16string command = Staging("Quillet0000ab12");
    EXPECT_EQ(rx::ToUtf8(ContinuedUpdateFolder(command)), "C:\\WINDOWS\\Temp\\Quillet0000ab12");
    EXPECT_FALSE(ContinuesFinishedUpdate(command));
    fs::remove(Local("Quillet0000ab12") + "/Restart.dat");
    EXPECT_TRUE(ContinuesFinishedUpdate(command));
    EXPECT_TRUE(ContinuedUpdateFolder(u"/bin/sh -c true").empty());
    EXPECT_FALSE(ContinuesFinishedUpdate(u"/bin/sh -c true"));
    const std::u16string update = u"Z:\\bin\\rxinstall update --media D:\\ --url http://a/b.ini";
    EXPECT_EQ(rx::ToUtf8(ContinuedUpdateFolder(update)), "C:\\WINDOWS\\Temp\\QuilletUpdate");
    EXPECT_TRUE(ContinuesFinishedUpdate(update));
}

// A continuation that ends with 0 yet leaves its record (its start-up ended
// before it walked it: the staging's Setup.ini cannot be loaded, say) did
// not do the update: a door that finishes it first refuses, naming it, and
// its entry stays, so the sweep that every door and logon runs keeps the
// staging with the printers' record and saved settings. ContinuesUnfinished-
// Update tells it from one that took its record away.
TEST_F(PendingUpdateTest, AContinuationThatEndsWithZeroAndLeavesItsRecordIsNotDone) {
    const std::u16string command = Staging("Quillet0000ab12");
    rxtest::WriteFile(Local("Quillet0000ab12") + "/UPIINFO.DAT", "saved");
    rxtest::WriteFile(Local("Quillet0000ab12") + "/Parvex.exe", "#!/bin/sh\nexit 0\n");
    SetEntry(u"!1", command);
    EXPECT_TRUE(ContinuesUnfinishedUpdate(command));
    EXPECT_FALSE(ContinuesUnfinishedUpdate(u"/bin/sh -c true"));
    UpdateMeeting change = MeetUpdatesUnderWay(UpdateDoor::Change);
    EXPECT_FALSE(change.go);
    EXPECT_NE(change.refusal.find("did not finish (" + rx::ToUtf8(command) + " ended with 0)"), std::string::npos)
        << change.refusal;
    EXPECT_EQ(Entries(), std::vector<std::string>{"!1=" + rx::ToUtf8(command)});
    SweepTempWorkDirs();
    EXPECT_EQ(rxtest::ReadFile(Local("Quillet0000ab12") + "/Restart.dat"), kPrinterLine);
    EXPECT_EQ(rxtest::ReadFile(Local("Quillet0000ab12") + "/UPIINFO.DAT"), "saved");
    ASSERT_EQ(FindPendingUpdates().size(), 1u);
    // Once it walks its record (the record goes), it is done.
    fs::remove(Local("Quillet0000ab12") + "/Restart.dat");
    EXPECT_FALSE(ContinuesUnfinishedUpdate(command));
}

// The sweep after a continuation stopped in its clean-up: what is left of a
// finished update's staging (no record) goes with its owner file, and so
// does a work folder a stopped run made for itself, or an owner file whose
// folder went already; a staging that holds its record stays even with no
// entry to run it, and so does a folder a run holds.
TEST_F(PendingUpdateTest, TheSweepOfFinishedWorkFoldersKeepsEveryUpdateNotDone) {
    Staging("Quillet0000aa01");  // its record, no entry
    Staging("Quillet0000aa02");
    fs::remove(Local("Quillet0000aa02") + "/Restart.dat");  // done, its clean-up cut short
    fs::create_directories(Local("Quillet0000aa03") + "/LatestDriver");  // a stopped run's own
    fs::create_directories(Local("Quillet0000aa03") + "/P2P");
    rxtest::WriteFile(Local("Quillet0000aa03.owner"), "");
    rxtest::WriteFile(Local("Quillet0000aa04.owner"), "");  // its folder went already
    fs::create_directories(Local("Quillet0000aa05"));  // a run holds it
    const int held = LockOwner(Local("Quillet0000aa05"), false);
    ASSERT_GE(held, 0);
    SweepFinishedWorkDirs();
    EXPECT_TRUE(fs::exists(Local("Quillet0000aa01") + "/Restart.dat"));
    EXPECT_TRUE(fs::exists(Local("Quillet0000aa01") + "/Parvex.exe"));
    EXPECT_TRUE(fs::exists(Local("Quillet0000aa01.owner")));
    for (const char* gone : {"Quillet0000aa02", "Quillet0000aa02.owner", "Quillet0000aa03", "Quillet0000aa03.owner",
                             "Quillet0000aa04.owner"})
        EXPECT_FALSE(fs::exists(Local(gone))) << gone;
    EXPECT_TRUE(fs::exists(Local("Quillet0000aa05")));
    close(held);
}

// The note of a continuation that a full disk keeps from being written says
// so (the last error), and leaves no part of it behind.
TEST_F(PendingUpdateTest, ANoteAFullDiskKeepsOutSaysTheDiskIsFull) {
    if (geteuid() != 0) RX_CANNOT_RUN() << "needs root to mount a small tmpfs";
    const std::string local = Local("Quillet0000ab12");
    fs::create_directories(local);
    if (::mount("tmpfs", local.c_str(), "tmpfs", 0, "size=64k") != 0)
        RX_CANNOT_RUN() << "cannot mount a tmpfs here: " << std::strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{local};
    // The tmpfs filled to its last byte.
    ASSERT_EQ(std::system(("dd if=/dev/zero of='" + local + "/filler' bs=4k >/dev/null 2>&1; true").c_str()), 0);
    SetLastError(0);
    EXPECT_FALSE(NoteContinuation(u"C:\\WINDOWS\\Temp\\Quillet0000ab12\\",
                                  u"C:\\WINDOWS\\Temp\\Quillet0000ab12\\Parvex.exe " + std::u16string(8192, u'x')));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_FALSE(fs::exists(local + "/" + rx::ToUtf8(kContinuationNoteName)));
    EXPECT_FALSE(fs::exists(local + "/" + rx::ToUtf8(kContinuationNoteName) + ".new"));
}

// The spooler stopped by an installation in another process (its restart
// of the service): a door waits until it runs again; one stopped by a run
// that was killed, even one not yet waited for, runs at once.
TEST_F(PendingUpdateTest, ASpoolerStoppedForAMomentIsWaitedFor) {
    ASSERT_TRUE(SpoolerRuns(0));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t restarter = fork();
    if (restarter == 0) {
        RxSetSpoolerState(SERVICE_STOPPED);
        if (write(ready[1], "s", 1) != 1) _exit(2);
        usleep(400 * 1000);
        _exit(RxSetSpoolerState(SERVICE_RUNNING) ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_FALSE(SpoolerRuns(0));
    EXPECT_TRUE(SpoolerRuns(60000));
    int status = 0;
    waitpid(restarter, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Stopped, then killed before it started it again.
    const pid_t killed = fork();
    if (killed == 0) {
        RxSetSpoolerState(SERVICE_STOPPED);
        if (write(ready[1], "s", 1) != 1) _exit(2);
        for (;;) pause();
    }
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_FALSE(SpoolerRuns(0));
    kill(killed, SIGKILL);
    for (int i = 0; i < 400 && !SpoolerRuns(0); ++i) usleep(5000);
    EXPECT_TRUE(SpoolerRuns(0)) << "a killed run's stop is kept while its parent has not waited for it";
    waitpid(killed, &status, 0);
    close(ready[0]);
    close(ready[1]);
}

}  // namespace
