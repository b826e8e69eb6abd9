// The driver update across a restart: media A installs printers, media B
// with a newer driver updates them: the update list, the staging with
// Restart.dat and the printers' settings, the run-once entry and the
// restart request; then the staged installer's continuation brings the
// printers back. And the failures on the way.
#include <gtest/gtest.h>

#include <filesystem>

#include "fileutil.h"
#include "logon.h"
#include "rebootedpages.h"
#include "restartdat.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "uninstallpages.h"
#include "updatepages.h"
#include "updateworker.h"
#include "wizard_run.h"

namespace {

constexpr char16_t kRunOnce[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

class UpdateTest : public WizardRunTest {
protected:
    void TearDown() override {
        TheDrvMang().SetUninstallPause(3000);
        RxSetProgramPathW(nullptr);
        WizardRunTest::TearDown();
    }
    // Media A: the printers, one with a location holding "!".
    void InstallFromMediaA() {
        Run({{102, [&](HWND main) {
                  ToInstallPage(main, {{u"Lab A", PRTKIND_TYPED}, {u"Lab B", PRTKIND_TYPED}});
                  TheDrvMang().GetPrinterList().GetAt(0)->deviceLocation = DupStrW(u"Room!1");
                  Click(Visible(main, 1030));
                  ASSERT_EQ(ThePageMang().GetCurrent(), 3);
                  Click(Visible(main, 1033));
              }}});
        ASSERT_EQ(boxes_, std::vector<std::string>{});
    }
    // Media B: the same driver with a later date.
    void MediaB() {
        std::string unf = rxtest::ReadFile(Linux(u"D:\\Drivers\\RXPCL\\RXPCL.UNF"));
        size_t at = unf.find("DriverVer=07/15/2006");
        ASSERT_NE(at, std::string::npos);
        unf.replace(at, 20, "DriverVer=07/15/2007");
        Write(u"D:\\Drivers\\RXPCL\\RXPCL.UNF", unf);
    }
    // The update from the setup menu up to the end of the worker.
    int RunUpdate(std::vector<std::string>* rows, std::string* caption, std::function<void()> beforeInstall = {}) {
        TheDrvMang().SetUninstallPause(0);
        return Run({
            {102,
             [&](HWND main) {
                 Click(Visible(main, 1006));
                 if (ThePageMang().GetCurrent() == 32) Click(Visible(main, 1143));
                 HWND menu = WizardPageTable()[22].page->GetSafeHwnd();
                 ASSERT_TRUE(IsWindowEnabled(GetDlgItem(menu, 1136)));
                 SendMessageW(GetDlgItem(menu, 1134), BM_SETCHECK, BST_UNCHECKED, 0);
                 SendMessageW(GetDlgItem(menu, 1136), BM_SETCHECK, BST_CHECKED, 0);
                 Click(Visible(main, 1143));
                 ASSERT_EQ(ThePageMang().GetCurrent(), 23);
                 if (rows) *rows = Rows(WizardPageTable()[23].page->GetDlgItem(1159));
                 if (beforeInstall) beforeInstall();
                 Click(Visible(main, 1171));
             }},
            {168, [&](HWND dlg) {
                 if (caption) *caption = WindowText(dlg);
             }},
        });
    }
    static std::vector<std::pair<std::u16string, std::u16string>> RunOnceValues() {
        std::vector<std::pair<std::u16string, std::u16string>> out;
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunOnce, 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
        for (DWORD i = 0;; ++i) {
            WCHAR name[256];
            DWORD len = 256, type = 0;
            WCHAR value[2048] = {};
            DWORD size = sizeof value;
            if (RegEnumValueW(key, i, name, &len, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS)
                break;
            out.emplace_back(std::u16string(name, len), value);
        }
        RegCloseKey(key);
        return out;
    }
    static std::vector<std::string> PrintersOfDriver(std::vector<std::string>* ports = nullptr,
                                                     std::vector<std::string>* locations = nullptr) {
        char *n = nullptr, *p = nullptr, *l = nullptr;
        LTgetPrintersOfDriver("RXA PCL Driver", &n, &p, &l);
        auto split = [](char* list) {
            std::vector<std::string> out;
            for (const char* s = list; s && *s; s += std::strlen(s) + 1) out.emplace_back(s);
            std::free(list);
            return out;
        };
        auto names = split(n), portList = split(p), locationList = split(l);
        if (ports) *ports = portList;
        if (locations) *locations = locationList;
        return names;
    }
    // The staged folder: the run-once command's second argument's folder.
    static std::u16string StagedFolder() {
        auto values = RunOnceValues();
        if (values.empty()) return {};
        auto args = rx::SplitCommandLine(values[0].second);
        if (args.size() < 2) return {};
        return args[1].substr(0, args[1].rfind(u'\\') + 1);
    }
    void SetUp() override {
        WizardRunTest::SetUp();
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRunOnce, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        RegCloseKey(key);
    }
};

TEST_F(UpdateTest, AcrossTheRestart) {
    Profile("Profile=xp");
    InstallFromMediaA();
    ASSERT_EQ(PrintersOfDriver(), (std::vector<std::string>{"Lab A", "Lab B"}));
    ASSERT_TRUE(LTSetDefaultPrinterW(u"Lab B"));
    MediaB();
    std::vector<std::string> rows;
    std::string caption;
    EXPECT_EQ(RunUpdate(&rows, &caption), 0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].substr(0, rows[0].find('|')), "RXA PCL Driver");
    EXPECT_EQ(caption, MediaText(157));
    EXPECT_EQ(boxes_, (std::vector<std::string>{MediaText(145), MediaText(160)}));
    // The old driver and its printers are gone; the restart was asked for.
    EXPECT_EQ(PrintersOfDriver(), std::vector<std::string>{});
    EXPECT_NE(rxtest::ReadFile(root_.path() + "/shutdown.log"), "");
    // The staging: program, Driver.ini, sources, Restart.dat, settings.
    const std::u16string work = StagedFolder();
    ASSERT_FALSE(work.empty());
    for (const char16_t* f : {u"Setup.exe", u"Parvex.exe", u"Drivers\\Driver.ini", u"Drivers\\RXPCL\\RXPCL.UNF",
                              u"Restart.dat", u"UPIINFO.DAT"})
        EXPECT_TRUE(std::filesystem::exists(Linux(work + f))) << rx::ToUtf8(f);
    // The lines, then their seal.
    EXPECT_EQ(rxtest::ReadFile(Linux(work + u"Restart.dat")),
              SealRestartLines("PRT:RXA PCL Driver!0409!Lab A!IP_127.0.0.1!LOCATION:Room%211\r\n"
                               "PRT:RXA PCL Driver!0409!Lab B!IP_127.0.0.2!DEFAULT\r\n"));
    // Quoted where a path holds a blank.
    const std::u16string cmd = RunOnceValues()[0].second;
    auto args = rx::SplitCommandLine(cmd);
    ASSERT_GE(args.size(), 2u);
    EXPECT_EQ(args[0], work + u"Parvex.exe");
    EXPECT_EQ(args[1], work + u"Setup.exe");
    if (work.find(u' ') != std::u16string::npos) EXPECT_EQ(cmd.front(), u'"');

    // After the restart the staged installer continues.
    RxSetProgramPathW((work + u"Setup.exe").c_str());
    RxSetCommandLineW((work + u"Setup.exe").c_str());
    SetCurrentDirectoryW(work.substr(0, work.size() - 1).c_str());
    int code = Run({});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(boxes_, std::vector<std::string>{});
    std::vector<std::string> ports, locations;
    EXPECT_EQ(PrintersOfDriver(&ports, &locations), (std::vector<std::string>{"Lab A", "Lab B"}));
    EXPECT_EQ(ports, (std::vector<std::string>{"IP_127.0.0.1", "IP_127.0.0.2"}));
    // The list of locations ends at the first empty one.
    ASSERT_FALSE(locations.empty());
    EXPECT_EQ(locations[0], "Room!1");
    WCHAR def[256] = {};
    DWORD size = sizeof def;
    LTgetDefaultPrinterW(def, &size);
    EXPECT_EQ(rx::ToUtf8(def), "Lab B");
    EXPECT_FALSE(std::filesystem::exists(Linux(work + u"Restart.dat")));
}

// The logon tool runs the run-once value: Parvex.exe starts the staged
// Setup.exe, which continues the update in a process of its own.
TEST_F(UpdateTest, TheLogonRunsTheStagedInstaller) {
    Profile("Profile=xp");
    InstallFromMediaA();
    MediaB();
    RunUpdate(nullptr, nullptr);
    const std::u16string work = StagedFolder();
    ASSERT_FALSE(work.empty());
    ASSERT_EQ(PrintersOfDriver(), std::vector<std::string>{});
    std::vector<LogonRun> runs = RunLogon();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].exitCode, 0);
    EXPECT_TRUE(RunOnceValues().empty());
    EXPECT_FALSE(std::filesystem::exists(root_.path() + "/shutdown.log"));
    EXPECT_EQ(PrintersOfDriver(), (std::vector<std::string>{"Lab A", "Lab B"}));
    EXPECT_FALSE(std::filesystem::exists(Linux(work + u"Restart.dat")));
}

TEST_F(UpdateTest, ACopyFailureBeforeTheUninstallRemovesNothing) {
    Profile("Profile=xp");
    InstallFromMediaA();
    MediaB();
    // The Driver.ini in use is gone when the staging copies it.
    RunUpdate(nullptr, nullptr, [] { std::filesystem::remove(Linux(u"D:\\Drivers\\Driver.ini")); });
    // What failed, with the system's reason, and that nothing changed (no
    // advice about the spooler for a missing file).
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0], MediaText(145));
    EXPECT_EQ(boxes_[1].rfind("D:\\Drivers\\Driver.ini cannot be copied into ", 0), 0u) << boxes_[1];
    EXPECT_NE(boxes_[1].find("cannot find the file"), std::string::npos) << boxes_[1];
    EXPECT_NE(boxes_[1].find(MediaText(297)), std::string::npos) << boxes_[1];
    EXPECT_EQ(boxes_[1].find(MediaText(257)), std::string::npos) << boxes_[1];
    EXPECT_EQ(PrintersOfDriver(), (std::vector<std::string>{"Lab A", "Lab B"}));
    EXPECT_TRUE(RunOnceValues().empty());
    EXPECT_EQ(LastUpdateError(), "#2-3");
    // The staging went: no folder of the temporary folder holds a copy of the program.
    WCHAR temp[1024] = {};
    GetTempPathW(1024, temp);
    for (const auto& e : std::filesystem::directory_iterator(Linux(temp)))
        EXPECT_FALSE(std::filesystem::exists(e.path() / "Setup.exe")) << e.path();
}

TEST_F(UpdateTest, AFailedRunOnceRegistrationOffersNoRestart) {
    Profile("Profile=xp");
    InstallFromMediaA();
    MediaB();
    // Every name of a run-once value kept until its command is done is taken.
    HKEY key = nullptr;
    RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunOnce, 0, KEY_ALL_ACCESS, &key);
    for (int i = 1; i <= 999; ++i) {
        std::u16string name = u"!" + rx::FromUtf8(std::to_string(i));
        RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(u"x"), 4);
    }
    RegCloseKey(key);
    RunUpdate(nullptr, nullptr);
    EXPECT_EQ(boxes_, (std::vector<std::string>{MediaText(145), "The update cannot be registered to go on at the next "
                                                                "logon.\r\n\r\n" + MediaText(297)}));
    EXPECT_FALSE(std::filesystem::exists(root_.path() + "/shutdown.log"));
    EXPECT_EQ(LastUpdateError(), "#9");
    // Nothing would continue it after a restart: nothing was removed.
    EXPECT_EQ(PrintersOfDriver(), (std::vector<std::string>{"Lab A", "Lab B"}));
}

TEST_F(UpdateTest, AConnectionPrinterBlocksTheUpdate) {
    Profile("Profile=xp");
    InstallFromMediaA();
    MediaB();
    UnfMang* u = TheDrvMang().GetAt(0);
    ASSERT_NE(u, nullptr);
    // A connection printer of the driver blocks the update, checked or not.
    Run({{102, [&](HWND main) {
              Click(Visible(main, 1006));
              if (ThePageMang().GetCurrent() == 32) Click(Visible(main, 1143));
              HWND menu = WizardPageTable()[22].page->GetSafeHwnd();
              SendMessageW(GetDlgItem(menu, 1134), BM_SETCHECK, BST_UNCHECKED, 0);
              SendMessageW(GetDlgItem(menu, 1136), BM_SETCHECK, BST_CHECKED, 0);
              Click(Visible(main, 1143));
              ASSERT_EQ(ThePageMang().GetCurrent(), 23);
              HWND list = WizardPageTable()[23].page->GetDlgItem(1159);
              ListView_SetCheckState(list, 0, FALSE);
              EXPECT_FALSE(IsWindowEnabled(Visible(main, 1171)));
              ListView_SetCheckState(list, 0, TRUE);
              EXPECT_TRUE(IsWindowEnabled(Visible(main, 1171)));
              TheDrvMang().GetAt(0)->printerNames.push_back(u"\\\\server\\Lab");
              TheDrvMang().GetAt(0)->printerPorts.push_back(u"");
              ListView_SetCheckState(list, 0, FALSE);
              RunUpdateWorker(*WizardPageTable()[23].bar, false);
              EXPECT_EQ(ThePageMang().GetCurrent(), 23);
              EndDialog(main, IDCANCEL);
          }}});
    EXPECT_EQ(boxes_, (std::vector<std::string>{MediaText(156)}));
    EXPECT_EQ(PrintersOfDriver(), (std::vector<std::string>{"Lab A", "Lab B"}));
    EXPECT_TRUE(RunOnceValues().empty());
}

// In the install flow an older installed driver leads to the update list;
// with use-current-driver the installation goes on and nothing is removed.
TEST_F(UpdateTest, InstallModeWithTheCurrentDriver) {
    Profile("Profile=xp");
    InstallFromMediaA();
    MediaB();
    bool listed = false;
    Run({{102, [&](HWND main) {
              ToInstallPage(main, {{u"Lab C", PRTKIND_TYPED}}, 3);  // a third device
              Click(Visible(main, 1030));
              ASSERT_EQ(ThePageMang().GetCurrent(), 23);
              listed = Rows(WizardPageTable()[23].page->GetDlgItem(1159)).size() == 1;
              HWND use = WizardPageTable()[23].page->GetDlgItem(1149);
              EXPECT_TRUE(IsWindowVisible(use));
              Click(use);
              EXPECT_FALSE(IsWindowEnabled(WizardPageTable()[23].page->GetDlgItem(1159)));
              Click(Visible(main, 1171));
              EXPECT_EQ(ThePageMang().GetCurrent(), 3);
              Click(Visible(main, 1033));
          }}});
    EXPECT_TRUE(listed);
    EXPECT_EQ(boxes_, std::vector<std::string>{});
    EXPECT_EQ(PrintersOfDriver(), (std::vector<std::string>{"Lab A", "Lab B", "Lab C"}));
    EXPECT_TRUE(RunOnceValues().empty());
}

TEST(RunOnce, CommandQuotesPathsWithBlanks) {
    EXPECT_EQ(RunOnceCommand(u"C:\\Temp\\Parvex.exe", u"C:\\Temp\\Q1\\Setup.exe", 0, u""),
              u"C:\\Temp\\Parvex.exe C:\\Temp\\Q1\\Setup.exe");
    EXPECT_EQ(RunOnceCommand(u"C:\\My Temp\\Parvex.exe", u"C:\\My Temp\\Q1\\Setup.exe", 0x0411, u"My Setup.ini"),
              u"\"C:\\My Temp\\Parvex.exe\" \"C:\\My Temp\\Q1\\Setup.exe\" /LANG:0411 \"My Setup.ini\"");
    EXPECT_EQ(RunOnceCommand(u"P.exe", u"S.exe", 0x0409, u"Setup2.ini"), u"P.exe S.exe /LANG:0409 Setup2.ini");
}

}  // namespace
