// The setup manager: Setup.ini and P2P.ini, the language choice, the work
// folders.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "drvini.h"
#include "drvmang.h"
#include "drvsnmp.h"
#include "rx/uiresponder.h"
#include "rx/winspool.h"
#include "rx/winuser.h"
#include "rx/wstr.h"
#include "setupapp_fixture.h"
#include "setupmang.h"

namespace fs = std::filesystem;

namespace {

// Checks the setup manager by writing small media to the fixture's drives, loading a SetupMang
// from them and comparing its getters with the INI text. Load does the work: it picks the
// language, reads the switches and P2P.ini and makes the work folders, so the system profile, the
// user's language and the command-line language have to be set before it. LoadP2PInstallInfo then
// builds the monitor's copy lists for one language and may be called again. Load also fills
// process-wide settings for the Driver.ini loaders and the printer search, which the tests that
// read them put back at their end.
class SetupMangTest : public SetupAppTest {
protected:
    // D:\m\Setup.ini with [Version] lines and [Dirs] lines, languages 0409
    // and 0411.
    void Ini(const std::string& version, const std::string& dirs = "") {
        // Files and language folders of an earlier call stay: a second Ini in the same test
        // replaces only Setup.ini and rewrites the two folders, so a folder added by hand with
        // Lang is still there.
        Write(u"D:\\m\\Setup.ini", "[Version]\n" + version + "\n[Dirs]\n" + dirs + "\n");
        Lang(u"D:\\m\\Lang", "0409", "English");
        Lang(u"D:\\m\\Lang", "0411", "Japanese");
    }
    // Replaces the whole locale file. The id is written as given, with its 0x, and counts for the
    // managers loaded afterwards.
    void UserLang(const char* id) { rxtest::WriteFile(root_.path() + "/locale.ini", std::string("[Locale]\nLangID=") + id + "\n"); }
};

}  // namespace

TEST_F(SetupMangTest, BuiltMediaLoads) {
    MediaOnD();
    SetupMang m;
    ASSERT_EQ(m.Load(u"D:\\Setup.ini"), 1);
    EXPECT_EQ(rx::ToUtf8(m.GetLangDir()), "D:\\Lang");
    EXPECT_EQ(rx::ToUtf8(m.GetDrvDir()), "D:\\Drivers");
    // The folder is the path cut before its last backslash, so a root gives "D:" and not "D:\".
    EXPECT_EQ(rx::ToUtf8(m.GetSubDir()), "D:");
    EXPECT_EQ(rx::ToUtf8(m.GetInstallDir()), "VARSEL TORDANE\\Printer Setup");
    EXPECT_EQ(m.GetCurLangId(), 0x0409);
    EXPECT_EQ(m.GetLangCount(), 2);
    EXPECT_EQ(rx::ToUtf8(m.GetDate()), "2007/01/15");
    EXPECT_TRUE(m.IsProtocolSupported(PROTO_RAW));
    EXPECT_FALSE(m.IsProtocolSupported(PROTO_LPR));  // XP: LPR is NT 4.0's
    EXPECT_TRUE(m.WebUpdateAllowed());  // the media offers the web update
    EXPECT_EQ(m.GetP2PMonitorName(), "VARSEL TORDANE Peer to Peer Port");
    // The work folders of the run, removed with the manager.
    ASSERT_FALSE(m.GetWorkDir().empty());
    // Kept as a string of its own, to compare with after the second CreateTempDirs and after the
    // other manager is gone.
    std::string work = Linux(m.GetWorkDir());
    EXPECT_TRUE(fs::is_directory(work + "/LatestDriver"));
    // The mask leaves the nine read, write and execute bits, so this asks for exactly 0700: a bit
    // for group or others fails it just as a missing owner bit does.
    EXPECT_EQ(fs::status(work).permissions() & fs::perms::all, fs::perms::owner_all);
    // Load has made the folders already; a further call reports success and must keep the same
    // path, since files may have been put there.
    EXPECT_EQ(m.CreateTempDirs(), 1);
    EXPECT_EQ(Linux(m.GetWorkDir()), work);  // once per run
    {
        // The inner block ends this manager, and with it its own work folder, before the check
        // that the first one's folder still stands.
        SetupMang other;
        EXPECT_EQ(other.Load(u"D:\\Setup.ini"), 1);
    }
    EXPECT_TRUE(fs::is_directory(work)) << "another manager's work folder is left alone";
}

TEST_F(SetupMangTest, SwitchesAndSystems) {
    struct Case {
        const char* profile;
        std::string version;
        int load;
        // ipMode writes the address order as decimal digits: 4 or 6 alone, 46 for IPv4 first, 64
        // for IPv6 first. The mask adds one bit for each protocol: "usb,lpr" gives 5 on NT 4.0 and
        // 1 on XP, so USB is 1 and LPR 4; "IPPS,Raw" gives 0x10 + 2 = 0x12.
        DWORD ipMode, mask;
        // Without the DisableWebupdate key the update is off. With the key only "1" turns it off:
        // "0" and even "no" leave it on.
        int webUpdate;
    } cases[] = {
        {"xp", "DefaultLang=0409\nIPAddress=6,4", 1, 4, 2 | 1, 0},
        {"vista", "DefaultLang=0409\nIPAddress=6,4", 1, 64, 3, 0},
        {"vista", "DefaultLang=0409\nIPAddress=4, 6", 1, 46, 3, 0},
        {"vista", "DefaultLang=0409\nIPAddress=6", 1, 6, 3, 0},
        {"xp", "DefaultLang=0409\nSupportPrintProtocol=usb lpr", 1, 4, 1, 0},
        {"nt4", "DefaultLang=0409\nSupportPrintProtocol=usb,lpr", 1, 4, 5, 0},
        {"nt4", "DefaultLang=0409\nSupportPrintProtocol=ipp", 0, 0, 0, 0},
        {"xp", "DefaultLang=0409\nSupportPrintProtocol=IPPS,Raw", 1, 4, 0x12, 0},
        {"xp", "DefaultLang=0409\nSupportPrintProtocol=", 0, 0, 0, 0},
        {"xp", "DefaultLang=0409\nDisableWebupdate=0", 1, 4, 3, 1},
        {"xp", "DefaultLang=0409\nDisableWebupdate=1", 1, 4, 3, 0},
        {"xp", "DefaultLang=0409\nDisableWebupdate=no", 1, 4, 3, 1},
        {"xp", "SupportPrintProtocol=usb", 0, 0, 0, 0},  // no DefaultLang
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + ": " + c.version);
        Profile(std::string("Profile=") + c.profile);
        Ini(c.version);
        SetupMang m;
        // A mask with no protocol left fails the load, as "ipp" alone does on NT 4.0 and an empty
        // SupportPrintProtocol does on XP. A missing key is different: it stands for USB and RAW,
        // mask 3.
        ASSERT_EQ(m.Load(u"D:\\m\\Setup.ini"), c.load);
        // The zeros in the failing rows only fill the columns and are not compared.
        if (!c.load) continue;
        EXPECT_EQ(m.GetIPMode(), c.ipMode);
        EXPECT_EQ(m.GetProtocolMask(), c.mask);
        EXPECT_EQ(m.WebUpdateAllowed() ? 1 : 0, c.webUpdate);
    }
    SetupMang noFolder;
    EXPECT_EQ(noFolder.Load(u"Setup.ini"), 0);  // no backslash in the path
}

TEST_F(SetupMangTest, HiddenSwitchesEndOffInTheProduct) {
    // The first four keys ask for their feature to be on, the next three for off. Both groups must
    // read as off, which shows that the value in the INI does not count for them.
    Ini("DefaultLang=0409\nDisablePrePrintSetting=0\nDisableAutoIP=0\nDisableFinishShare.2K=0\nSupportOSWin9X=1\n"
        "DisableHostName=1\nDisableFinishRename.2K=1\nSupportOSWinNT=0\nNeedAdmin=1\nColorofStepTitle=1,2,3\n"
        "NeedDiskSpace=20");
    SetupMang m;
    ASSERT_EQ(m.Load(u"D:\\m\\Setup.ini"), 1);
    // A build that honours these switches stops here at compile time, rather than failing the
    // expectations below one by one.
    static_assert(kAlwaysOffSwitches);
    EXPECT_FALSE(m.PrePrintSettingAllowed());
    EXPECT_FALSE(m.AutoIPAllowed());
    EXPECT_FALSE(m.FinishPageAllowed(1));
    EXPECT_FALSE(m.IsOSSupported(0));
    EXPECT_FALSE(m.HostNameAllowed());
    EXPECT_FALSE(m.FinishPageAllowed(0));
    // Page 2 here and system 3 below stay allowed, so the forced off does not reach every index.
    EXPECT_TRUE(m.FinishPageAllowed(2));
    EXPECT_FALSE(m.IsOSSupported(1));
    EXPECT_TRUE(m.IsOSSupported(3));
    EXPECT_TRUE(m.NeedAdmin());
    // The three numbers are packed with the first in the lowest byte, as in a COLORREF: 1 + 512 +
    // 196608 = 197121.
    EXPECT_EQ(m.GetStepTitleColor(), 1u + 2u * 256 + 3u * 65536);
    EXPECT_EQ(m.GetNeedDiskSpace(), 20u);
}

TEST_F(SetupMangTest, CommunitiesFromSetupIniElseTheSnmpSettings) {
    Ini("DefaultLang=0409");
    {
        // Neither Setup.ini nor an SNMP settings file names a community here, so both come from
        // the fallback.
        SetupMang m;
        ASSERT_EQ(m.Load(u"D:\\m\\Setup.ini"), 1);
        EXPECT_EQ(m.GetCommunity(), "mervok");
        EXPECT_EQ(m.SetCommunity(), "tandiqo");
    }
    rxtest::WriteFile(root_.path() + "/windows/snmp.ini", "[SNMP]\nGetCommunity=site-get\n");
    {
        // Each name is looked up by itself: the settings file gives only the get community, and
        // the set community still comes from the fallback.
        SetupMang m;
        ASSERT_EQ(m.Load(u"D:\\m\\Setup.ini"), 1);
        EXPECT_EQ(m.GetCommunity(), "site-get");
        EXPECT_EQ(m.SetCommunity(), "tandiqo");
    }
    Ini("DefaultLang=0409\nGetCommunity=ini-get\nSetCommunity=ini-set");
    // The SNMP settings file is still in place, so this also shows that Setup.ini goes before it.
    SetupMang m;
    ASSERT_EQ(m.Load(u"D:\\m\\Setup.ini"), 1);
    EXPECT_EQ(m.GetCommunity(), "ini-get");
    EXPECT_EQ(m.SetCommunity(), "ini-set");
}

TEST_F(SetupMangTest, LanguageChoice) {
    // The user's language 0x0C0A has no folder; 0x040A shares its primary
    // language and becomes the effective default.
    UserLang("0x0C0A");
    Ini("DefaultLang=0409");
    Lang(u"D:\\m\\Lang", "040A", "Spanish");
    {
        SetupMang m;
        ASSERT_EQ(m.Load(u"D:\\m\\Setup.ini"), 1);
        // The primary language is the low ten bits of an id: 0x0C0A and 0x040A both give 0x0A and
        // differ only in the sublanguage above it.
        EXPECT_EQ(m.GetCurLangId(), 0x040A);
        EXPECT_EQ(m.GetLangId(), 0x040A);
        // The match changes the current language only; the default stays what Setup.ini says.
        EXPECT_EQ(m.GetDefaultLangId(), 0x0409);
        // SelectLanguage returns 1 only for a real change: 0 means the language is already the
        // current one or, as for 0x0419 below, has no folder.
        EXPECT_EQ(m.SelectLanguage(0x040A), 0);
        EXPECT_EQ(m.SelectLanguage(0x0411), 1);
        EXPECT_EQ(m.GetCurLangId(), 0x0411);
        EXPECT_EQ(m.SelectLanguage(0x0419), 0);
    }
    {
        // A command-line language without a folder is reset.
        SetupMang m;
        // Has to come before Load, which checks the id against the language folders and clears it
        // when none fits.
        m.SetCmdLineLangId(0x0419);
        ASSERT_EQ(m.Load(u"D:\\m\\Setup.ini"), 1);
        EXPECT_EQ(m.GetCmdLineLangId(), 0);
        EXPECT_EQ(m.GetCurLangId(), 0x040A);
    }
    {
        SetupMang m;
        m.SetCmdLineLangId(0x0411);
        ASSERT_EQ(m.Load(u"D:\\m\\Setup.ini"), 1);
        // A command-line language that has a folder goes before the user's language, which would
        // have given 0x040A.
        EXPECT_EQ(m.GetCurLangId(), 0x0411);
        EXPECT_EQ(m.GetLangId(), 0x0411);
    }
    // Neither the user's nor the default language has a folder.
    UserLang("0x0419");
    Ini("DefaultLang=0C04");
    SetupMang none;
    // The folders 0409, 0411 and 040A all exist, but neither 0x0419 nor 0x0C04 shares a primary
    // language with them. Load fails instead of taking just any folder.
    EXPECT_EQ(none.Load(u"D:\\m\\Setup.ini"), 0);
    EXPECT_EQ(none.GetLangList(), nullptr);
}

TEST_F(SetupMangTest, InstallDirThatWouldLeaveProgramFilesIsRefused) {
    struct Case {
        const char* value;
        // A refused value does not fail the load; the default name takes its place. The refused
        // ones are backslashes alone, a path that climbs out, a drive or server path and a
        // character not allowed in names. "a\..\..\b" goes one down and two up, so it ends one
        // level above its start. A plain sub-folder such as "Maker\ZT Drivers" is kept.
        const char* stored;
    } cases[] = {
        {"\\", "ZT Drivers"},
        {"\\\\\\", "ZT Drivers"},
        {"..\\x", "ZT Drivers"},
        {"a\\..\\..\\b", "ZT Drivers"},
        {"C:\\Windows", "ZT Drivers"},
        {"\\\\server\\share", "ZT Drivers"},
        {"bad|name", "ZT Drivers"},
        {"Maker\\ZT Drivers", "Maker\\ZT Drivers"},
        {"Printers", "Printers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Ini("DefaultLang=0409", std::string("InstallDir=") + c.value);
        SetupMang m;
        ASSERT_EQ(m.Load(u"D:\\m\\Setup.ini"), 1);
        EXPECT_EQ(rx::ToUtf8(m.GetInstallDir()), c.stored);
    }
    Ini("DefaultLang=0409");
    SetupMang m;
    ASSERT_EQ(m.Load(u"D:\\m\\Setup.ini"), 1);
    // With no InstallDir key the same default is used as for a refused value.
    EXPECT_EQ(rx::ToUtf8(m.GetInstallDir()), "ZT Drivers");
}

TEST_F(SetupMangTest, PeerToPeerLists) {
    Ini("DefaultLang=0409");
    Write(u"D:\\m\\P2P\\P2P.ini",
          "[Install]\nCopyToSys=A.DLL\nCopyToWin=A.INI\nCopyHelp=A.HLP\nLangIDs= 0409, 0411,      0412\n"
          "[Install.0411]\nCopyToSys=J.DLL\nCopyToWin=J.INI\nCopyHelp=J.HLP\n[Install.0409]\nCopyToSys=E.DLL\n");
    SetupMang m;
    ASSERT_EQ(m.Load(u"D:\\m\\Setup.ini"), 1);
    EXPECT_FALSE(m.IsOSTRELMonitor());
    struct Case {
        WORD lang;
        // The order is the language's files, the common files, then help. For 0411 that is J.DLL,
        // A.DLL, J.HLP. A listed language without a CopyHelp of its own gets no help file at all,
        // so 0409 ends after A.DLL; the common A.HLP goes only with languages that are not listed.
        const char* sys;
        const char* win;
    } cases[] = {
        {0x0411, "J.DLL,A.DLL,J.HLP", "J.INI,A.INI"},
        {0x0409, "E.DLL,A.DLL", "A.INI"},
        {0x0412, "A.DLL,A.HLP", "A.INI"},  // "    0412" is ten characters: the scan ended
        {0x0407, "A.DLL,A.HLP", "A.INI"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        // One manager serves all the rows, so each call must replace the lists of the one before
        // and not add to them.
        m.LoadP2PInstallInfo(c.lang);
        EXPECT_EQ(m.GetP2PSysFiles(), c.sys);
        EXPECT_EQ(m.GetP2PWinFiles(), c.win);
    }
    // Lists longer than 1,024 bytes keep every name.
    std::string many;
    // The names come to 90 + 900 + 1100 characters and 199 commas, 2289 in all, well over the
    // limit in question.
    for (int i = 0; i < 200; ++i) many += (i ? "," : "") + std::string("FILE") + std::to_string(i) + ".DLL";
    Write(u"D:\\m\\P2P\\P2P.ini", "[Install]\nCopyToSys=" + many + "\nCopyHelp=H.HLP\n");
    SetupMang big;
    ASSERT_EQ(big.Load(u"D:\\m\\Setup.ini"), 1);
    big.LoadP2PInstallInfo(0x0409);
    EXPECT_GT(big.GetP2PSysFiles().size(), 1024u);
    // The last 17 characters are "FILE199.DLL" (11), a comma and "H.HLP" (5), so neither the last
    // name nor the help file after it was cut.
    EXPECT_EQ(big.GetP2PSysFiles().substr(big.GetP2PSysFiles().size() - 17), "FILE199.DLL,H.HLP");
}

// The lists are loaded again at every language change; what the disk gave
// is kept between loads only while P2P.ini and the system folder stay as
// they were. Each change below comes right after a load that kept them.
TEST_F(SetupMangTest, PeerToPeerListsFollowP2PIniAndTheSystemFolder) {
    Ini("DefaultLang=0409");
    // Stays unchanged through the test: the first step edits a copy, swapping five characters for
    // five.
    const std::string ini = "[Install]\nCopyToSys=A.DLL\nCopyToWin=A.INI\nCopyHelp=A.HLP\nLangIDs=0409,0411\n"
                            "[Install.0409]\nCopyToSys=E.DLL\n[Install.0411]\nCopyToSys=J.DLL\n";
    Write(u"D:\\m\\P2P\\P2P.ini", ini);
    SetupMang m;
    ASSERT_EQ(m.Load(u"D:\\m\\Setup.ini"), 1);
    // Lets some time pass after the last write, so that the load that follows does not meet files
    // written a moment ago.
    auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };
    // Loads the lists for a language with the long-lived manager and joins them as "system files |
    // Windows files", so one comparison covers both.
    auto lists = [&](WORD lang) {
        m.LoadP2PInstallInfo(lang);
        return m.GetP2PSysFiles() + " | " + m.GetP2PWinFiles();
    };
    settle();
    EXPECT_EQ(lists(0x0409), "E.DLL,A.DLL | A.INI");
    EXPECT_EQ(lists(0x0411), "J.DLL,A.DLL | A.INI");
    // The steps build on each other: each starts from the disk the one before left, so F.DLL stays
    // in P2P.ini to the end and A.DLL has to be removed before the third step's lists can be the
    // language's again.
    struct Step {
        const char* what;
        // Run inside the loop and not when the table is built, so that the change falls between
        // two loads of the same manager.
        std::function<void()> change;
        WORD lang;
        const char* expected;
    } steps[] = {
        // The same size, so only the contents tell.
        {"P2P.ini rewritten", [&] { Write(u"D:\\m\\P2P\\P2P.ini", std::string(ini).replace(ini.find("E.DLL"), 5, "F.DLL")); },
         0x0409, "F.DLL,A.DLL | A.INI"},
        // The monitor's own file in the system folder: its lists.
        {"monitor file installed (the system folder made)", [&] { Write(u"C:\\WINDOWS\\system32\\A.DLL", "x"); }, 0x0409,
         "A.DLL,A.HLP | A.INI"},
        {"monitor file removed", [&] { fs::remove(Linux(u"C:\\WINDOWS\\system32\\A.DLL")); }, 0x0411,
         "J.DLL,A.DLL | A.INI"},
        {"a language's file installed", [&] {
             // Both the common file and the Japanese one are now in the system folder while the
             // lists are asked for English.
             Write(u"C:\\WINDOWS\\system32\\A.DLL", "x");
             Write(u"C:\\WINDOWS\\system32\\J.DLL", "x");
         },
         0x0409, nullptr},  // the installed language's lists, as a fresh manager gives them
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        settle();
        // The result is dropped on purpose: without this load nothing would be kept, and the step
        // could not show that a change is noticed.
        lists(s.lang);  // kept from here
        s.change();
        const std::string got = lists(s.lang);
        if (s.expected) EXPECT_EQ(got, s.expected);
        // A new manager has nothing kept from earlier loads, so what it reads from the disk is the
        // measure for the long-lived one, also in the step without an expected text.
        SetupMang fresh;
        ASSERT_EQ(fresh.Load(u"D:\\m\\Setup.ini"), 1);
        fresh.LoadP2PInstallInfo(s.lang);
        EXPECT_EQ(got, fresh.GetP2PSysFiles() + " | " + fresh.GetP2PWinFiles());
    }
}

TEST_F(SetupMangTest, InstalledP2PMonitorIsTheSpoolersMonitor) {
    // No P2P.ini is written in this test: the answer depends only on the monitors registered with
    // the spooler, and there is none of this name yet.
    EXPECT_EQ(FindInstalledP2PMonitor("VARSEL Peer to Peer Port"), 0);
    // The structure has non-const string pointers, hence the casts; its fields are the name, the
    // environment and the monitor's library.
    MONITOR_INFO_2A m{const_cast<char*>("VARSEL Peer to Peer Port"), const_cast<char*>("Windows NT x86"),
                      const_cast<char*>("ZTP-P2P.DLL")};
    ASSERT_TRUE(AddMonitorA(nullptr, 2, reinterpret_cast<LPBYTE>(&m)));
    EXPECT_EQ(FindInstalledP2PMonitor("VARSEL Peer to Peer Port"), 1);
    EXPECT_EQ(FindInstalledP2PMonitor("VARSEL Peer to Peer"), 0);  // the exact name only
    EXPECT_EQ(FindInstalledP2PMonitor(nullptr), 0);
}

TEST_F(SetupMangTest, OstrelMonitorTable) {
    Ini("DefaultLang=0409");
    Write(u"D:\\m\\P2P\\P2P.ini",
          "[Install]\nType=ostrel\nSetupArg=/s\n[Lang]\nCodes=0409, 0411 0000,zz,0412\n0409=English\n0411=Japanese\n"
          "0412=\n");
    SetupMang m;
    ASSERT_EQ(m.Load(u"D:\\m\\Setup.ini"), 1);
    EXPECT_TRUE(m.IsOSTRELMonitor());
    // P2P.ini has no Setup key, so the program is Setup.exe in the monitor's folder.
    EXPECT_EQ(rx::ToUtf8(m.GetOSTRELSetupPath()), "D:\\m\\P2P\\Setup.exe");
    EXPECT_EQ(rx::ToUtf8(m.GetOSTRELSetupArgs()), "/s");
    // Codes may be parted by commas or blanks. Of its five entries 0000, the non-hex "zz" and
    // 0412, whose text is empty, are dropped, which leaves 0409 and 0411 in the order of the file.
    ASSERT_EQ(m.GetOSTRELLangCount(), 2);
    EXPECT_EQ(m.GetOSTRELLangs()[0].langId, 0x0409);
    EXPECT_STREQ(m.GetOSTRELLangs()[1].text, "Japanese");
}

TEST_F(SetupMangTest, WorkFolderFailureShowsCantUpdate) {
    Ini("DefaultLang=0409");
    // The temporary folder cannot hold folders: a file stands in its place.
    fs::remove_all(root_.path() + "/temp");
    // A plain file under the folder's name makes every attempt to create a folder below it fail.
    rxtest::WriteFile(root_.path() + "/temp", "not a folder");
    rx::ui::ScriptedResponder script;
    script.AnswerMessageBox(IDOK);
    // Has to be in force before Load, which shows the message box itself and waits for its answer.
    rx::ui::ScopedResponder scope(script.AsResponder());
    SetupMang m;
    // The failure is told to the user but does not fail the load; an empty work folder is the only
    // trace of it in the manager.
    EXPECT_EQ(m.Load(u"D:\\m\\Setup.ini"), 1);
    EXPECT_TRUE(m.GetWorkDir().empty());
    ASSERT_EQ(script.Count(rx::ui::RequestKind::MessageBox), 1u);
    // What could not be made, and why.
    const std::string said = rx::ToUtf8(script.Seen()[0].text);
    // Searching at position 0 only makes this a test of the beginning; the system's reason that
    // follows is left open.
    EXPECT_EQ(said.rfind("Can't Update: the work folder C:\\WINDOWS\\Temp\\ cannot be made", 0), 0u) << said;
}

// The built media in a sub-folder: its folders, the monitor values, and
// what the Driver.ini loaders and the printer search are handed.
TEST_F(SetupMangTest, MediaSettingsReachTheLoadersAndTheSearch) {
    // Copied below a sub-folder so that the paths must come from where Setup.ini lies and not from
    // the drive's root.
    std::filesystem::copy(RX_MEDIA_ROOT, Linux(u"D:\\media"), fs::copy_options::recursive | fs::copy_options::skip_existing);
    SetupMang m;
    ASSERT_EQ(m.Load(u"D:\\media\\Setup.ini"), 1);
    EXPECT_EQ(rx::ToUtf8(m.GetSetupDir()), "D:\\media");
    EXPECT_EQ(rx::ToUtf8(m.GetLangDir()), "D:\\media\\Lang");
    EXPECT_EQ(rx::ToUtf8(m.GetToolDir()), "D:\\media\\Tool");
    EXPECT_EQ(rx::ToUtf8(m.GetPortMonDir()), "D:\\media\\P2P");
    EXPECT_EQ(rx::ToUtf8(m.GetDrvDir()), "D:\\media\\Drivers");
    EXPECT_TRUE(m.UseSysDesc());
    EXPECT_TRUE(m.WebUpdateAllowed());
    // 1 is only a starting value: the destination counts as determined once SetDestination says
    // so, further down.
    EXPECT_EQ(m.GetDestination(), 1);
    EXPECT_FALSE(m.IsDestinationDetermined());
    EXPECT_EQ(m.GetCurLangId(), 0x0409);
    ASSERT_NE(m.GetLangList(), nullptr);
    // The languages form a linked list, 0409 then 0411, ended by a null pointer.
    ASSERT_NE(m.GetLangList()->next, nullptr);
    EXPECT_EQ(m.GetLangList()->next->langId, 0x0411);
    EXPECT_EQ(m.GetLangList()->next->next, nullptr);
    EXPECT_FALSE(m.IsRTLLanguage());
    EXPECT_FALSE(m.IsOSTRELMonitor());
    EXPECT_EQ(m.GetP2PMonitorName(), "VARSEL TORDANE Peer to Peer Port");
    EXPECT_EQ(m.GetP2PPortPrefix(), "ZTP");
    EXPECT_EQ(m.GetP2PMonitorFile(), "ZTP-P2P.DLL");
    EXPECT_EQ(m.GetP2PPortInfo(), "ZTP-P2P.ini");
    // "USB,LPR,RAW,IPP" on XP: LPR is NT 4.0's.
    EXPECT_EQ(m.GetProtocolMask(), DWORD{PROTO_USB | PROTO_RAW | PROTO_IPP});
    // With several bits the question is whether at least one is supported, so false here means
    // neither LPR nor IPPS.
    EXPECT_FALSE(m.IsProtocolSupported(PROTO_LPR | PROTO_IPPS));
    EXPECT_EQ(rx::ToUtf8(m.GetInstallDir()), "VARSEL TORDANE\\Printer Setup");
    // "OEMDir=" is present though empty; so is "NT4LPRPort=", which leaves
    // the LPR queue to the library ("print").
    EXPECT_TRUE(m.HasOEMDir());
    // An empty OEMDir still resolves to the setup folder, here with a closing backslash that the
    // other folders do not have.
    EXPECT_EQ(rx::ToUtf8(m.GetOEMDir()), "D:\\media\\");
    // An empty value is reported as a null pointer, not as an empty string, so a caller must check
    // before using it.
    EXPECT_EQ(m.GetNT4LPRPort(), nullptr);
    // The monitor's lists for a driver's language.
    m.LoadP2PInstallInfo(0x0409);
    EXPECT_EQ(m.GetP2PSysFiles(), "ZTP-P2PE.DLL,ZTP-P2P.DLL");
    EXPECT_EQ(m.GetP2PWinFiles(), "ZTP-P2P.INI");
    m.LoadP2PInstallInfo(0x0411);
    EXPECT_EQ(m.GetP2PSysFiles(), "ZTP-P2PJ.DLL,ZTP-P2P.DLL,ZTP2PJ.HLP");
    m.LoadP2PInstallInfo(0x0407);
    // A language without lists of its own gets the common files, with both common help files at
    // the end.
    EXPECT_EQ(m.GetP2PSysFiles(), "ZTP-P2P.DLL,ZTP2PSETUP.HLP,ZTP2PSETUP.cnt");
    // The loaders read the destination, the web update flag and the tool folder.
    EXPECT_EQ(GetDrvIniSettings().destination, 1);
    EXPECT_TRUE(GetDrvIniSettings().webUpdate);
    EXPECT_EQ(rx::ToUtf8(GetDrvIniSettings().toolDir), "D:\\media\\Tool");
    // The second argument marks the destination as determined. The new value reaches the loaders'
    // settings at once, without another Load.
    m.SetDestination(2, true);
    EXPECT_TRUE(m.IsDestinationDetermined());
    EXPECT_EQ(GetDrvIniSettings().destination, 2);
    // The search: the address mode, the media folder, and no community of
    // its own (the engine's settings hold).
    DISCOVERYSETTINGS d = GetDiscoverySettings();
    EXPECT_EQ(d.ipMode, 4u);
    EXPECT_EQ(rx::ToUtf8(d.mediaFolder), rx::ToUtf8(m.GetSubDir()));
    EXPECT_STREQ(d.getCommunity, "");
    EXPECT_STREQ(d.setCommunity, "");
    // These settings belong to the process and outlive the manager, so they are reset for the
    // tests that follow.
    SetDrvIniSettings(DrvIniSettings{});
    SetDiscoverySettings(nullptr);
    EXPECT_EQ(rx::ToUtf8(GetModuleName()), "Setup.exe");
    // The module's folder is that of the running Setup.exe and does not follow the media folder
    // loaded above.
    EXPECT_EQ(rx::ToUtf8(GetModuleDir()), "D:");
    SetupMang missing;
    EXPECT_EQ(missing.Load(u"D:\\nothing\\Setup.ini"), 0);
}

// A media of the network port monitor with its own preferences: the address
// order, the communities and the monitor's language texts, as the search
// gets them.
TEST_F(SetupMangTest, AddressPreferenceCommunitiesAndNetworkMonitor) {
    struct Case {
        const char* profile;
        const char* pref;
        // The digits give the order in which the addresses are tried, so "4,6" is 46 and "6,4" is
        // 64. The value "0" is no preference and becomes 46 on Vista.
        DWORD mode;
    } cases[] = {
        {"vista", "4", 4},  {"vista", "6", 6},  {"vista", "4,6", 46}, {"vista", "6,4", 64},
        {"vista", "0", 46}, {"xp", "6,4", 4},  // IPv4 only before Vista
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + c.pref);
        Profile(std::string("Profile=") + c.profile);
        Write(u"D:\\media\\Setup.ini", std::string("[Version]\r\nDefaultLang=0409\r\nIPAddress=") + c.pref +
                                             "\r\nGetCommunity=pub\r\nSetCommunity=adm\r\n"
                                             "SupportPrintProtocol=usb, IPPS\r\nDisableRegisterReadme=2\r\n"
                                             "[Dest]\r\nDestCodes=0002\r\n");
        Lang(u"D:\\media\\Lang", "0409", "English");
        Write(u"D:\\media\\P2P\\P2P.ini", "[Install]\r\nType=ostrel\r\nSetup=net\\setup.exe\r\nSetupArg=/s\r\n"
                                          "[Lang]\r\nCodes=0409 0411\r\n0409=English\r\n0411=Japanese\r\n");
        SetupMang m;
        ASSERT_EQ(m.Load(u"D:\\media\\Setup.ini"), 1);
        EXPECT_EQ(m.GetIPMode(), c.mode);
        // The search must get the mode worked out for the system, not the text of the INI: "6,4"
        // on XP arrives as 4.
        EXPECT_EQ(GetDiscoverySettings().ipMode, c.mode);
        EXPECT_EQ(m.GetCommunity(), "pub");
        EXPECT_EQ(m.SetCommunity(), "adm");
        EXPECT_STREQ(GetDiscoverySettings().getCommunity, "pub");
        EXPECT_STREQ(GetDiscoverySettings().setCommunity, "adm");
        EXPECT_EQ(m.GetProtocolMask(), DWORD{PROTO_USB | PROTO_IPPS});
        // The value 2 turns off the readme entry alone; the uninstall entry below stays
        // registered.
        EXPECT_FALSE(m.RegisterReadme());
        EXPECT_TRUE(m.RegisterUninstall());
        // The destination comes from DestCodes, 0002 read as 2, and even a single code does not
        // make it determined.
        EXPECT_EQ(m.GetDestination(), 2);
        EXPECT_FALSE(m.IsDestinationDetermined());
        EXPECT_TRUE(m.IsOSTRELMonitor());
        // A relative Setup path is joined to the monitor's folder and not to the folder of
        // Setup.ini.
        EXPECT_EQ(rx::ToUtf8(m.GetOSTRELSetupPath()), "D:\\media\\P2P\\net\\setup.exe");
        EXPECT_EQ(rx::ToUtf8(m.GetOSTRELSetupArgs()), "/s");
        ASSERT_EQ(m.GetOSTRELLangCount(), 2);
        EXPECT_EQ(m.GetOSTRELLangs()[1].langId, 0x0411);
        EXPECT_STREQ(m.GetOSTRELLangs()[1].text, "Japanese");
    }
    SetDrvIniSettings(DrvIniSettings{});
    SetDiscoverySettings(nullptr);
}

TEST(SetupMangDriverMode, LatestDriverModeIsOneFlagForTheProcess) {
    // Two managers with nothing loaded: what one of them sees after a change made elsewhere can
    // only come from a shared flag.
    DrvMang a, b;
    SetLatestDriverMode(1);
    EXPECT_TRUE(a.IsLatestDriverMode());
    // In this mode entry 0 exists even though no Driver.ini has been loaded.
    EXPECT_NE(a.GetAt(0), nullptr);
    // Switched off through the other manager, which shows the sharing and also leaves the flag off
    // for later tests.
    b.SetLatestDriverMode(false);
    EXPECT_FALSE(a.IsLatestDriverMode());
}
