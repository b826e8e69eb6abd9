// Start-menu shortcuts and the uninstall entry.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "rx/shlobj.h"
#include "rx/winreg.h"
#include "rx/wstr.h"
#include "setupapp_fixture.h"
#include "setupmang.h"
#include "need.h"

namespace fs = std::filesystem;

namespace {
// Exercises Start-menu shortcuts and the registry uninstall entry end to end: each test calls the
// setup functions, then inspects the outcome independently through the file system, the shell-link
// reader or the registry API. Windows paths go through Linux() to reach the files on the host. COM
// is initialised after the base fixture is set up and released before it is torn down, so it is
// available throughout a test body.
class ShortcutTest : public SetupAppTest {
protected:
    void SetUp() override {
        SetupAppTest::SetUp();
        CoInitialize(nullptr);
    }
    void TearDown() override {
        CoUninitialize();
        SetupAppTest::TearDown();
    }
    const std::u16string programs = u"C:\\Documents and Settings\\All Users\\Start Menu\\Programs";
};
}  // namespace

TEST_F(ShortcutTest, WriteReadAndDelete) {
    SHORTCUTINFO s;
    s.target = u"C:\\Program Files\\ZT Drivers\\Setup.exe";
    s.arguments = u"/UnInst";
    s.description = u"Uninstall the printer driver";
    s.iconFile = u"C:\\Program Files\\ZT Drivers\\Setup.exe";
    s.iconIndex = 1;
    s.workingFolder = u"C:\\Program Files\\ZT Drivers";
    ASSERT_EQ(SetShortcutTarget(u"VARSEL\\Printer", u"Uninstall", s), 1);
    // A name that already ends in .LNK, even in capitals, keeps its own ending, while the plain
    // "Uninstall" above gains .lnk.
    ASSERT_EQ(SetShortcutTarget(u"VARSEL\\Printer", u"Readme.LNK", s), 1);
    auto link = rx::ReadShellLink(programs + u"\\VARSEL\\Printer\\Uninstall.lnk");
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->target, s.target);
    EXPECT_EQ(link->arguments, s.arguments);
    EXPECT_EQ(link->description, s.description);
    EXPECT_EQ(link->iconLocation, s.iconFile);
    EXPECT_EQ(link->iconIndex, 1);
    EXPECT_EQ(link->workingDirectory, s.workingFolder);
    EXPECT_TRUE(fs::exists(Linux(programs + u"\\VARSEL\\Printer\\Readme.LNK")));
    EXPECT_FALSE(fs::exists(Linux(programs + u"\\VARSEL\\Printer\\Readme.LNK.lnk")));

    // The outer folder holds something else for a while: the wait gives up
    // after 3 s of the test clock.
    Profile("Profile=xp\nTimeScale=100");
    Write(programs + u"\\VARSEL\\other.txt", "x");
    // The empty name in the middle must not end the deletion early: the Printer folder is expected
    // to go, and it still holds Readme.LNK, whose name comes after the gap.
    const WCHAR* names[] = {u"Uninstall", u"", u"Readme"};
    DeleteShortcuts(u"VARSEL", u"Printer", names, 3);
    EXPECT_FALSE(fs::exists(Linux(programs + u"\\VARSEL\\Printer")));
    EXPECT_TRUE(fs::exists(Linux(programs + u"\\VARSEL")));
    fs::remove(Linux(programs + u"\\VARSEL\\other.txt"));
    // Both links and the inner folder are already gone here, yet the call must still remove the
    // outer folder, now that it is empty.
    DeleteShortcuts(u"VARSEL", u"Printer", names, 3);
    EXPECT_FALSE(fs::exists(Linux(programs + u"\\VARSEL")));
    EXPECT_EQ(IsFolderEmpty(u"D:\\"), 0);
    // A folder that does not exist counts as empty.
    EXPECT_EQ(IsFolderEmpty(u"D:\\missing"), 1);
}

TEST_F(ShortcutTest, WithoutTheShellExportTheFolderComesFromShfolder) {
    Profile("Profile=nt4\nHiddenExports=SHGetSpecialFolderPathW");
    EXPECT_EQ(rx::ToUtf8(GetProgramsFolder(u"X")), rx::ToUtf8(programs) + "\\X");
}

TEST_F(ShortcutTest, UninstallEntry) {
    const std::u16string uninstall = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    // A fresh system: no list of uninstall entries yet, which the first
    // entry makes.
    EXPECT_NE(DeleteUninstallInfo(u"ZTPrinter"), 0);
    HKEY k = nullptr;
    ASSERT_EQ(SetUninstallInfo(u"ZTPrinter", u"ZT Printer", u"false", u"C:\\P", u"C:\\P\\Setup.exe /UnInst"), 1);
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (uninstall + u"\\ZTPrinter").c_str(), 0, KEY_READ, &k), ERROR_SUCCESS);
    BYTE data[512];
    DWORD type = 0, size = sizeof data;
    ASSERT_EQ(RegQueryValueExW(k, u"DisplayName", nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // "ZT Printer" has 10 characters, so the value takes 22 bytes of UTF-16.
    EXPECT_EQ(size, (10u + 1u) * 2u);  // with the terminating zero
    // The query overwrites size with the length of the value it read, so the full buffer size is
    // restored before each further query.
    size = sizeof data;
    // The third argument given above was the text "false", and no Publisher value may result from
    // it.
    EXPECT_EQ(RegQueryValueExW(k, u"Publisher", nullptr, &type, data, &size), ERROR_FILE_NOT_FOUND);
    for (const char16_t* v : {u"NoModify", u"NoRepair"}) {
        // Starting from 0 means that only a value really read can satisfy the check for 1.
        DWORD one = 0;
        size = sizeof one;
        ASSERT_EQ(RegQueryValueExW(k, v, nullptr, &type, reinterpret_cast<BYTE*>(&one), &size), ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(one, 1u);
    }
    size = sizeof data;
    ASSERT_EQ(RegQueryValueExW(k, u"InstallLocation", nullptr, &type, data, &size), ERROR_SUCCESS);
    RegCloseKey(k);
    EXPECT_EQ(DeleteUninstallInfo(u"ZTPrinter"), 0);
    EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (uninstall + u"\\ZTPrinter").c_str(), 0, KEY_READ, &k), ERROR_SUCCESS);
    // Deleting an entry that is already gone succeeds as long as the Uninstall list exists; the
    // first call in this test failed because the list itself was absent.
    EXPECT_EQ(DeleteUninstallInfo(u"ZTPrinter"), 0);
}

// A start-menu folder that cannot be made (the disk has no room left) is
// why the item is not saved: the error left is the full disk's.
TEST_F(ShortcutTest, AFolderThatCannotBeMadeIsWhyTheItemIsNot) {
    if (geteuid() != 0) RX_CANNOT_RUN() << "a tmpfs is mounted only as root";
    const std::string menu = Linux(programs);
    fs::create_directories(menu);
    // Running out of inodes gives the same "no space" error as running out of blocks, so a handful
    // of empty files is enough to fill this disk.
    ASSERT_EQ(::mount("tmpfs", menu.c_str(), "tmpfs", 0, "size=64k,nr_inodes=8"), 0) << std::strerror(errno);
    for (int i = 0;; ++i) {  // every inode taken
        std::ofstream f(menu + "/fill" + std::to_string(i));
        // The failed open is the normal way out; the limit on i keeps the loop finite should the
        // mount not enforce its inode count.
        if (!f || i > 64) break;
    }
    SHORTCUTINFO s;
    s.target = u"C:\\Program Files\\ZT Drivers\\Setup.exe";
    // The result is stored rather than asserted here, because a failing ASSERT would return before
    // the unmount.
    const int made = SetShortcutTarget(u"VARSEL\\Printer", u"Uninstall", s);
    // Read at once, since the unmount and later calls could replace the last error.
    const DWORD error = GetLastError();
    ::umount2(menu.c_str(), MNT_DETACH);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_DISK_FULL));
}
