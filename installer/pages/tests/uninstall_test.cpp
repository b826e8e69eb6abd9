// The uninstall screens in the running wizard after an installation: the
// driver list and its check marks, the printer confirmation, the removal
// with its progress dialog, the new default printer, the installer's own
// registration and install folder, and the endings.
#include <gtest/gtest.h>

#include <filesystem>

#include "fileutil.h"
#include "uninstallpages.h"
#include "wizard_run.h"

namespace {

// Plays the uninstall through the running wizard and compares what it showed with what is left on
// the system. Install makes a first run that puts printers, uninstall entry and install folder in
// place; a second Run then answers each dialog by its template number. Values seen inside a dialog
// are copied to locals and checked after Run returns. Each Run clears boxes_, so the texts
// compared at the end belong to the last run. The marker and monitor tests call their functions
// directly, without a wizard run.
class UninstallTest : public WizardRunTest {
protected:
    // The pause is kept in the driver manager that the tests share, and the base class resets the
    // install pause but not this one; without this line a test's 0 would carry over.
    void TearDown() override {
        TheDrvMang().SetUninstallPause(3000);
        WizardRunTest::TearDown();
    }
    // A first run installs the printers and registers the uninstaller.
    void Install(const std::vector<std::pair<const char16_t*, int>>& printers) {
        // A failed ASSERT inside the lambda leaves just the lambda, so the wizard run still ends
        // by itself and Install goes on to the check of the boxes.
        Run({{102, [&](HWND main) {
                  ToInstallPage(main, printers);
                  Click(Visible(main, 1030));
                  ASSERT_EQ(ThePageMang().GetCurrent(), 3);
                  Click(Visible(main, 1033));
              }}});
        ASSERT_EQ(boxes_, std::vector<std::string>{});
    }
    // Any failure to open the key counts as no entry, not just a missing key.
    static bool EntryExists() {
        HKEY key = nullptr;
        // The product's uninstall entry, named by Lang.ini's RegName.
        const std::u16string entry =
            u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + rx::FromUtf8(MediaText(285));
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, entry.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }
    // Returns the mapped host path, as std::filesystem cannot take the Windows one.
    static std::string InstallFolder() {
        std::u16string pf;
        getProgramFilesDir(pf);
        return rx::MapPath(std::u16string_view(pf + u"\\VARSEL TORDANE\\Printer Setup"));
    }
    // Page and Bar take an index into the wizard's page table: the page holds the list, the bar
    // its buttons.
    static HWND Page(int entry, int id) { return WizardPageTable()[entry].page->GetDlgItem(id); }
    static HWND Bar(int entry, int id) { return WizardPageTable()[entry].bar->GetDlgItem(id); }
    // Rows joins two columns with a bar, so "Lab A|x" gives "Lab A"; a list with a single column
    // still gets the bar and is cut the same way.
    static std::vector<std::string> Column0(HWND view) {
        std::vector<std::string> out;
        for (const std::string& r : Rows(view)) out.push_back(r.substr(0, r.find('|')));
        return out;
    }
};

TEST_F(UninstallTest, TheLastDriverTakesTheRegistrationAndTheInstallFolder) {
    Profile("Profile=xp");
    Install({{u"Lab A", PRTKIND_TYPED}, {u"Lab B", PRTKIND_TYPED}});
    ASSERT_TRUE(EntryExists());
    ASSERT_TRUE(std::filesystem::is_directory(InstallFolder()));
    // A link inside the install folder that points outside.
    const std::string outside = root_.path() + "/outside.txt";
    rxtest::WriteFile(outside, "keep");
    // DeleteInstallFolder empties the folder recursively, so a removal that followed links would
    // reach outside.txt.
    std::filesystem::create_symlink(outside, InstallFolder() + "/link.txt");

    std::string caption;
    std::vector<std::string> drivers, printers;
    bool deleteAtStart = true, deleteAfterUncheck = true;
    TheDrvMang().SetUninstallPause(0);
    int code = Run({
        {102,
         [&](HWND main) {
             Click(Visible(main, 1006));
             // Page 32 does not come up in every run; the click passes it when it does.
             if (ThePageMang().GetCurrent() == 32) Click(Visible(main, 1143));
             // BM_SETCHECK changes just the control it is sent to, so the preset choice is cleared
             // by hand before 1137 is set.
             SendMessageW(WizardPageTable()[22].page->GetDlgItem(1134), BM_SETCHECK, BST_UNCHECKED, 0);
             SendMessageW(WizardPageTable()[22].page->GetDlgItem(1137), BM_SETCHECK, BST_CHECKED, 0);
             Click(Visible(main, 1143));
             ASSERT_EQ(ThePageMang().GetCurrent(), 24);
             HWND list = Page(24, 1148);
             drivers = Column0(list);
             deleteAtStart = IsWindowEnabled(Bar(24, 1162));
             // Checking and unchecking makes OnItemChanged recount the rows: the count returns to
             // 0 and button 1162 must be disabled again.
             ListView_SetCheckState(list, 0, TRUE);
             ListView_SetCheckState(list, 0, FALSE);
             deleteAfterUncheck = IsWindowEnabled(Bar(24, 1162));
             ListView_SetCheckState(list, 0, TRUE);
             EXPECT_TRUE(IsWindowEnabled(Bar(24, 1162)));
             Click(Bar(24, 1162));
             ASSERT_EQ(ThePageMang().GetCurrent(), 25);
             // Read before 1168 is clicked, since that click starts the removal of these printers.
             printers = Column0(Page(25, 1161));
             EXPECT_EQ(WindowText(Page(25, 1160)), MediaText(174));
             Click(Bar(25, 1168));
         }},
        {168, [&](HWND dlg) { caption = WindowText(dlg); }},
    });
    // The registration goes here too, but exit code 16 is kept for uninstall mode; a run through
    // the menu ends with 0.
    EXPECT_EQ(code, 0);
    EXPECT_EQ(drivers, (std::vector<std::string>{"RXA PCL Driver"}));
    EXPECT_FALSE(deleteAtStart);
    EXPECT_FALSE(deleteAfterUncheck);
    EXPECT_EQ(printers, (std::vector<std::string>{"Lab A", "Lab B"}));
    // With no export folder set, the progress dialog replaces the update's caption 157 with 184.
    EXPECT_EQ(caption, MediaText(184));
    // No printer left; on XP the removal needs no restart.
    EXPECT_EQ(boxes_, (std::vector<std::string>{MediaText(178),
                                                MediaText(179)}));
    EXPECT_EQ(LTfindPrinterDriver("RXA PCL Driver", OSCODE_WINXP), 0);
    EXPECT_FALSE(EntryExists());
    EXPECT_FALSE(std::filesystem::exists(InstallFolder()));
    // The link went, its target stayed.
    EXPECT_EQ(rxtest::ReadFile(outside), "keep");
}

TEST_F(UninstallTest, UninstallOnlyModeEndsWithSixteenAndTheRestartMarker) {
    Profile("Profile=2000");
    Install({{u"Lab A", PRTKIND_TYPED}});
    TheDrvMang().SetUninstallPause(0);
    // Set after Install, so that the first run still installs; the second opens straight at page
    // 24, without licence or menu.
    RxSetCommandLineW(u"D:\\Setup.exe /UnInst /Parvex");
    bool backHidden = false;
    int code = Run({{102, [&](HWND main) {
                         ASSERT_EQ(ThePageMang().GetCurrent(), 24);
                         // There is no menu to go back to in this mode, so the page's OnInitDialog
                         // both disables and hides 1164.
                         backHidden = !IsWindowVisible(Bar(24, 1164)) && !IsWindowEnabled(Bar(24, 1164));
                         ListView_SetCheckState(Page(24, 1148), 0, TRUE);
                         Click(Bar(24, 1162));
                         Click(Bar(25, 1168));
                     }}});
    EXPECT_TRUE(backHidden);
    // 16 needs both uninstall mode and a removed registration, so it also shows that the entry was
    // deleted.
    EXPECT_EQ(code, 16);
    EXPECT_EQ(boxes_, (std::vector<std::string>{MediaText(178),
                                                MediaText(179)}));
    EXPECT_FALSE(EntryExists());
}

TEST_F(UninstallTest, TheRestartMarkerIsMadeNewAndNeverThroughALink) {
    WCHAR temp[1024] = {};
    ASSERT_GT(GetTempPathW(1024, temp), 0u);
    const std::string marker = rx::MapPath(std::u16string_view(std::u16string(temp) + u"UinsReboot"));
    // CreateRestartMarker makes no folders; without this one the first call would fail for the
    // wrong reason.
    std::filesystem::create_directories(std::filesystem::path(marker).parent_path());
    const std::string target = root_.path() + "/target.txt";
    rxtest::WriteFile(target, "keep");
    std::filesystem::create_symlink(target, marker);
    // O_CREAT with O_EXCL fails when the name exists, even as a link, so the target is neither
    // opened nor emptied.
    EXPECT_FALSE(CreateRestartMarker());
    EXPECT_EQ(rxtest::ReadFile(target), "keep");
    // Removes the link itself; the name is then free and the same call succeeds.
    std::filesystem::remove(marker);
    EXPECT_TRUE(CreateRestartMarker());
    EXPECT_TRUE(std::filesystem::is_regular_file(marker));
}

TEST(RemovalEnding, WhichSystemsNeedNoRestart) {
    // The function tests the code against a bit mask, where one common bit is enough; the streamed
    // code names the system that failed.
    for (int os : {OSCODE_WIN2000, OSCODE_WINXP, OSCODE_WIN2003, OSCODE_VISTA, OSCODE_WINXP_X64, OSCODE_VISTA_X64})
        EXPECT_TRUE(RemovalNeedsNoRestart(os)) << os;
    for (int os : {OSCODE_NT4, OSCODE_WIN98, OSCODE_WINME}) EXPECT_FALSE(RemovalNeedsNoRestart(os)) << os;
}

}  // namespace

namespace {

// Takes a Windows path, unlike the std::filesystem checks, and is true for a folder as well.
bool WindowsFileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

// Windows 98 with the maker's peer-to-peer monitor package: the update adds
// the monitor with its files; the uninstall drops the ports no printer uses
// and, with the last of them, the monitor and its files.
TEST_F(UninstallTest, PeerToPeerMonitorComesWithTheUpdateAndGoesWithItsLastPort) {
    Profile("Profile=98");
    // Both monitor steps branch on LTgetOSCode, so the code is dropped after each change of
    // profile.
    LTforgetOSCode();
    for (const char16_t* f : {u"ZTP-P2P.DLL", u"ZTP2PSETUP.HLP", u"ZTP2PSETUP.cnt"})
        Write(std::u16string(u"D:\\P2P\\") + f, "monitor");
    Write(u"D:\\P2P\\ZTP-P2P.INI", "[Ports]\r\n");
    LTinitLibrary();
    // No wizard runs here, so the test itself loads Setup.ini and makes the work folders that the
    // monitor's installation reads.
    ASSERT_EQ(TheSetupMang().Load(u"D:\\Setup.ini"), 1);
    // Otherwise both steps would return 0 at once and the test would prove nothing.
    ASSERT_FALSE(TheSetupMang().IsOSTRELMonitor());
    ASSERT_EQ(TheSetupMang().CreateTempDirs(), 1);
    char system[MAX_PATH] = {}, windows[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    GetWindowsDirectoryA(windows, MAX_PATH);
    std::filesystem::create_directories(rx::MapPath(std::string_view(system)));
    std::filesystem::create_directories(rx::MapPath(std::string_view(windows)));
    const std::string dll = std::string(system) + "\\ZTP-P2P.DLL", help = std::string(system) + "\\ZTP2PSETUP.HLP";
    const std::string ports = std::string(windows) + "\\ZTP-P2P.INI";

    EXPECT_EQ(InstallPackageP2PMonitor(), 1);
    EXPECT_EQ(LTfindMonitor("VARSEL TORDANE Peer to Peer Port"), 1);
    EXPECT_TRUE(WindowsFileExists(dll));
    EXPECT_TRUE(WindowsFileExists(help));
    ASSERT_TRUE(WindowsFileExists(ports));

    // A port no printer uses: it goes, and the monitor with it.
    rxtest::WriteFile(rx::MapPath(std::string_view(ports)), "[Ports]\r\nIP  $ZTP001 $RXA PCL Driver $9100\r\n");
    EXPECT_EQ(DropUnusedP2PMonitor(), 1);
    EXPECT_EQ(LTfindMonitor("VARSEL TORDANE Peer to Peer Port"), 0);
    EXPECT_FALSE(WindowsFileExists(dll));
    EXPECT_FALSE(WindowsFileExists(help));

    // On Windows XP neither step acts.
    Profile("Profile=xp");
    LTforgetOSCode();
    // 0 means the step did not apply: the system is no longer of the 9x family, so it returns
    // before touching a file.
    EXPECT_EQ(InstallPackageP2PMonitor(), 0);
    EXPECT_EQ(DropUnusedP2PMonitor(), 0);
    EXPECT_EQ(LTfindMonitor("VARSEL TORDANE Peer to Peer Port"), 0);
}
