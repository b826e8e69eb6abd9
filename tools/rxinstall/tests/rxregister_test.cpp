// The uninstaller registration end to end: after `rxinstall install` the
// install folder below Program Files holds what an uninstall needs, the
// system's uninstall entry and the start-menu items exist; an install folder
// name that would leave Program Files, or a folder of another product, is
// refused and nothing is deleted.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "rx/paths.h"
#include "rx/shlobj.h"
#include "rx/winreg.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "snmpagent.h"
#include "rxinstallrun.h"
#include "need.h"

namespace fs = std::filesystem;

namespace {

using rxinstalltest::Outcome;
using rxinstalltest::RxInstall;
using rxinstalltest::Shell;

// An empty value creates the key and sets nothing, so the key exists without a default value. The
// ASSERT leaves only this helper, not its caller, because a fatal gtest assertion returns from the
// function it stands in.
void SetDefault(const char16_t* path, const std::u16string& value) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and counts the terminating null: a text of 3 characters is stored as (3
    // + 1) * 2 = 8 bytes.
    if (!value.empty())
        RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * 2));
    RegCloseKey(k);
}

// Returns an empty string both for a missing value and for one that holds an empty text; pass
// present to tell the two apart. A null name reads the key's default value.
std::u16string Value(const std::u16string& path, const char16_t* name, bool* present = nullptr) {
    HKEY k = nullptr;
    WCHAR buf[2048] = {};
    // One WCHAR less than the buffer is offered (4094 of 4096 bytes), so the zeroed last element
    // still ends the string when the stored data has no terminator. A longer value makes the query
    // fail and counts as absent.
    DWORD size = sizeof buf - 2, type = 0;
    bool ok = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &k) == ERROR_SUCCESS &&
              RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) == ERROR_SUCCESS;
    // k is still null when the open failed; when only the query failed, the key is open and has to
    // be closed here.
    if (k) RegCloseKey(k);
    if (present) *present = ok;
    return ok ? std::u16string(buf) : std::u16string();
}

// A text of the media's English Lang.ini (an 8-bit file): the value of
// key in [section].
std::u16string MediaText(const std::string& section, const std::string& key) {
    // Reads the source media, not the fixture's copy, so a test may edit its copy and still take
    // the expected texts from here.
    const std::string text = rxtest::ReadFile(std::string(RX_MEDIA_ROOT) + "/Lang/0409/Lang.ini");
    size_t at = text.find("[" + section + "]");
    EXPECT_NE(at, std::string::npos) << section;
    // The leading line feed makes the key match only at the start of a line, not as the tail of a
    // longer key. The EXPECTs do not stop the function: with the section missing, at is npos, this
    // search also gives npos and the result is empty.
    at = text.find("\n" + key + "=", at);
    EXPECT_NE(at, std::string::npos) << key;
    if (at == std::string::npos) return u"";
    // Steps over the line feed, the key and the equals sign: for Publisher that is 9 + 2 = 11
    // characters.
    at += key.size() + 2;
    return rx::FromUtf8(text.substr(at, text.find_first_of("\r\n", at) - at));
}

// The uninstall entry of the product.
std::u16string Entry() {
    return u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + MediaText("PrgMang", "RegName");
}

// Gives each test its own state root with a writable copy of the media and an SNMP agent that
// answers as the printer at 127.0.0.2. A fatal failure in SetUp keeps the test body from running.
class RxRegister : public ::testing::Test {
protected:
    void SetUp() override {
        if (access("/usr/sbin/snmpd", X_OK) != 0) RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
        rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n");
        media_ = root_.path() + "/drive_d/media";
        fs::create_directories(media_);
        fs::copy(RX_MEDIA_ROOT, media_, fs::copy_options::recursive);
        // The first test looks for this text in the browser's output when it opens the installed
        // readme.
        rxtest::WriteFile(media_ + "/Readme/0409/Readme.txt", "read me\r\n");
        // What every Windows system has: the list of uninstall entries (the
        // web browser's App Paths entry the platform gives every state root).
        SetDefault(u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", u"");
        // The same port goes into snmp.ini and to the agent; if they differed, the programs run on
        // this state root would ask where nothing answers.
        int port = FreeUdpPort();
        rxtest::WriteFile(root_.path() + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(port) + "\n");
        agent_ = std::make_unique<Agent>(root_.path(), "127.0.0.2", port, "Lab Printer", "1.3.6.1.4.1.98009.1.1.1");
        ASSERT_TRUE(agent_->ready()) << "snmpd did not answer";
        // The host's path of the install folder on drive C:. It is only named here, not created,
        // so a test decides whether the folder exists before the first registration.
        folder_ = root_.path() + "/drive_c/Program Files/VARSEL TORDANE/Printer Setup";
    }
    // Replaces the value up to the line end and keeps the line break, so it can be called again
    // and again on the same Setup.ini, as the loop over refused names does.
    void SetInstallDir(const std::string& dir) {
        std::string ini = rxtest::ReadFile(media_ + "/Setup.ini");
        size_t at = ini.find("InstallDir=");
        ASSERT_NE(at, std::string::npos);
        ini.replace(at, ini.find_first_of("\r\n", at) - at, "InstallDir=" + dir);
        rxtest::WriteFile(media_ + "/Setup.ini", ini);
    }
    // Declared before agent_, so it is destroyed after it: the agent goes while its state root
    // still exists.
    rxtest::TempRoot root_;
    std::string media_, folder_;
    std::unique_ptr<Agent> agent_;
};

}  // namespace

TEST_F(RxRegister, TheInstallRegistersTheUninstaller) {
    Outcome installed = RxInstall({"install", "--media", media_, "--printer", "127.0.0.2"});
    ASSERT_EQ(installed.code, 0) << installed.out;
    EXPECT_NE(installed.out.find("registered\n"), std::string::npos) << installed.out;

    for (const char* f : {"Setup.exe", "Parvex.exe", "Membrix.exe", "Setup.ini", "Quillet.ins", "Drivers/Driver.ini",
                          "Drivers/RXPCL/RXPCL.UNF", "Lang/0409/Lang.ini", "Lang/0411/Lang.ini", "P2P/P2P.ini",
                          "Readme/Readme.ini", "Readme/0409/Readme.txt"})
        EXPECT_TRUE(fs::is_regular_file(folder_ + "/" + f)) << f;
    EXPECT_FALSE(fs::exists(folder_ + "/Drivers/RXPCL/RUVA6G2.DLL"));  // the driver itself is not needed

    const std::u16string program = u"C:\\Program Files\\VARSEL TORDANE\\Printer Setup\\Setup.exe";
    // The program stands twice in the command, quoted both times because its path holds spaces:
    // once to be started and once within its own arguments.
    EXPECT_EQ(Value(Entry(), u"UninstallString"),
              u"\"" + program + u"\" /UinsOnly:10 \"" + program + u"\" Setup.ini /UnInst /LANG:0409");
    EXPECT_EQ(Value(Entry(), u"DisplayName"), MediaText("PrgMang", "DispName"));
    EXPECT_EQ(Value(Entry(), u"Publisher"), MediaText("PrgMang", "Publisher"));
    EXPECT_EQ(Value(Entry(), u"InstallLocation"), u"C:\\Program Files\\VARSEL TORDANE\\Printer Setup");

    const std::u16string menu = u"C:\\Documents and Settings\\All Users\\Start Menu\\Programs\\" +
                                MediaText("StartMenu", "MajorCategory") + u"\\" +
                                MediaText("StartMenu", "MinorCategory") + u"\\";
    auto uninstall = rx::ReadShellLink(menu + MediaText("StartMenu", "UninstallMenu") + u".lnk");
    ASSERT_TRUE(uninstall);
    EXPECT_EQ(uninstall->target, program);
    // The link keeps the program in its target, so its arguments are the UninstallString without
    // the leading quoted program.
    EXPECT_EQ(uninstall->arguments, u"/UinsOnly:10 \"" + program + u"\" Setup.ini /UnInst /LANG:0409");
    // The readme item of a fresh state root: the system's browser (the App
    // Paths entry every state root has) opens the installed readme.
    auto readme = rx::ReadShellLink(menu + MediaText("StartMenu", "ReadmeMenu") + u".lnk");
    ASSERT_TRUE(readme);
    const std::u16string browser = Value(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE", nullptr);
    ASSERT_FALSE(browser.empty());
    EXPECT_EQ(readme->target, browser);
    EXPECT_EQ(readme->arguments, u"\"C:\\Program Files\\VARSEL TORDANE\\Printer Setup\\Readme\\0409\\Readme.txt\"");
    // The target is mapped to a host path so the shell can start it, while the readme stays a
    // Windows path for the browser to resolve. The substr drops the outer double quotes, since the
    // single quotes already keep the path one word.
    Outcome opened = Shell("RX_UI_RESPONDER=terminal '" + rx::MapPath(readme->target) + "' '" +
                           rx::ToUtf8(readme->arguments.substr(1, readme->arguments.size() - 2)) + "' < /dev/null");
    EXPECT_EQ(opened.code, 0) << opened.out;
    EXPECT_NE(opened.out.find("Readme.txt - Browser"), std::string::npos) << opened.out;
    EXPECT_NE(opened.out.find("read me"), std::string::npos) << opened.out;

    // Registered again, the folder is this product's own: emptied and filled.
    rxtest::WriteFile(folder_ + "/stale.txt", "old");
    Outcome again = RxInstall({"register", "--media", media_});
    EXPECT_EQ(again.code, 0) << again.out;
    EXPECT_FALSE(fs::exists(folder_ + "/stale.txt"));
    EXPECT_TRUE(fs::exists(folder_ + "/Setup.exe"));
}

TEST_F(RxRegister, WithoutAPublisherTextTheEntryHasNone) {
    std::string lang = rxtest::ReadFile(media_ + "/Lang/0409/Lang.ini");
    // The text comes from the source media, so the search also checks that the copy still holds
    // the same line before it is cut out.
    const std::string publisher = "Publisher=" + rx::ToUtf8(MediaText("PrgMang", "Publisher"));
    size_t at = lang.find(publisher);
    ASSERT_NE(at, std::string::npos);
    lang.erase(at, publisher.size());
    rxtest::WriteFile(media_ + "/Lang/0409/Lang.ini", lang);
    Outcome r = RxInstall({"register", "--media", media_});
    EXPECT_EQ(r.code, 0) << r.out;
    // Starts as true so that the check below passes only if Value has really found the entry
    // without a Publisher.
    bool present = true;
    Value(Entry(), u"Publisher", &present);
    EXPECT_FALSE(present);
    EXPECT_EQ(Value(Entry(), u"DisplayName"), MediaText("PrgMang", "DispName"));
}

TEST_F(RxRegister, RefusesAnInstallFolderOutsideProgramFilesOrOfAnotherProduct) {
    // A folder of the same name that is not this product's keeps its files.
    rxtest::WriteFile(folder_ + "/theirs.txt", "theirs");
    Outcome foreign = RxInstall({"register", "--media", media_});
    EXPECT_EQ(foreign.code, 1) << foreign.out;
    EXPECT_NE(foreign.out.find("is not this product's install folder"), std::string::npos) << foreign.out;
    EXPECT_TRUE(fs::exists(folder_ + "/theirs.txt"));
    // The refusal comes before any copying: the foreign folder gains nothing either.
    EXPECT_FALSE(fs::exists(folder_ + "/Setup.exe"));

    // A file in the folder C:\x that the names below aim at; it would disappear if that folder
    // were emptied as an install folder.
    rxtest::WriteFile(root_.path() + "/drive_c/x/keep.txt", "keep");
    // A climb through parent folders, an absolute path, a bare separator, and a climb behind an
    // ordinary name: in the last, the first .. only cancels a and the second leaves the starting
    // folder.
    for (const char* dir : {"..\\..\\x", "C:\\x", "/", "a\\..\\..\\x"}) {
        SetInstallDir(dir);
        Outcome r = RxInstall({"register", "--media", media_});
        EXPECT_EQ(r.code, 1) << dir << ": " << r.out;
        EXPECT_NE(r.out.find("is refused"), std::string::npos) << dir << ": " << r.out;
        EXPECT_TRUE(fs::exists(root_.path() + "/drive_c/x/keep.txt")) << dir;
    }
    // Checked after the loop, so it covers the foreign folder and all four refused names: none of
    // them may leave an uninstall command behind.
    bool present = true;
    Value(Entry(), u"UninstallString", &present);
    EXPECT_FALSE(present);
}

TEST_F(RxRegister, RestartModeKeepsTheFolderAndAFailedCopyKeepsAnOldOne) {
    ASSERT_EQ(RxInstall({"register", "--media", media_}).code, 0);
    rxtest::WriteFile(folder_ + "/old.txt", "old");
    // Without --restart a second registration empties the folder, as the first test shows with
    // stale.txt.
    Outcome again = RxInstall({"register", "--media", media_, "--restart"});
    EXPECT_EQ(again.code, 0) << again.out;
    EXPECT_TRUE(fs::exists(folder_ + "/old.txt"));

    // A file that cannot be copied: the folder that was there stays, with
    // what it held.
    fs::remove(folder_ + "/Setup.exe");
    // A directory that is not empty stands where the program file belongs, so the copy fails.
    // --restart matters in the next run, as it keeps this obstacle in place.
    fs::create_directories(folder_ + "/Setup.exe/inner");
    Outcome failed = RxInstall({"register", "--media", media_, "--restart"});
    EXPECT_EQ(failed.code, 1) << failed.out;
    EXPECT_NE(failed.out.find("the program cannot be copied"), std::string::npos) << failed.out;
    EXPECT_TRUE(fs::exists(folder_ + "/old.txt"));
    // This file came from the first registration, so the failed run has kept the installed files
    // as well as the added one.
    EXPECT_TRUE(fs::exists(folder_ + "/Drivers/Driver.ini"));
}
