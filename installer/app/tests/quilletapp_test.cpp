// The application object: the command line, the start-up sequence in this
// process and as processes of their own, the hand-over and the restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "quilletapp.h"
#include "rx/ipc.h"
#include "rx/process.h"
#include "rx/uiresponder.h"
#include "rx/winuser.h"
#include "rx/wstr.h"
#include "setupapp_fixture.h"
#include "setupmang.h"

namespace fs = std::filesystem;

namespace {

class AppTest : public SetupAppTest {
protected:
    // Runs a program by its Windows command line; its exit code, or -1 when
    // it did not end within the time.
    static int Run(const std::u16string& line, DWORD ms = 60000, const WCHAR* dir = nullptr) {
        HANDLE p = Start(line, dir);
        if (!p) return -2;
        int code = Finish(p, ms);
        return code;
    }
    static HANDLE Start(const std::u16string& line, const WCHAR* dir = nullptr) {
        std::u16string l = line;
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(nullptr, l.data(), nullptr, nullptr, FALSE, 0, nullptr, dir, &si, &pi)) return nullptr;
        CloseHandle(pi.hThread);
        return pi.hProcess;
    }
    static int Finish(HANDLE p, DWORD ms) {
        if (WaitForSingleObject(p, ms) != WAIT_OBJECT_0) {
            CloseHandle(p);
            return -1;
        }
        DWORD code = 0;
        GetExitCodeProcess(p, &code);
        CloseHandle(p);
        return static_cast<int>(code);
    }
    std::vector<std::string> ParvexLog() {
        std::vector<std::string> lines;
        std::istringstream in(rxtest::ReadFile(root_.path() + "/parvex.log"));
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    bool WaitForFile(const std::string& path, DWORD ms = 30000) {
        for (DWORD t = 0; t < ms; t += 10) {
            if (fs::exists(path)) return true;
            usleep(10000);
        }
        return false;
    }
    // Waits until the file holds a whole line (the stand-in makes the file
    // before it writes its line).
    bool WaitForLine(const std::string& path, DWORD ms = 30000) {
        for (DWORD t = 0; t < ms; t += 10) {
            std::error_code ec;
            if (fs::exists(path, ec)) {
                const std::string text = rxtest::ReadFile(path);
                if (!text.empty() && text.back() == '\n') return true;
            }
            usleep(10000);
        }
        return false;
    }
};

// What the start-up handed to the main dialog.
struct Seen {
    int calls = 0;
    int uninstall = 0, parvex = 0, fixed = 0, rebooted = 0;
    int load = -1;
    std::string setupIni;
    WORD cmdLang = 0;
};
Seen g_seen;

void RecordMainDialog(CQuilletApp& app) {
    ++g_seen.calls;
    g_seen.uninstall = app.m_uninstallMode;
    g_seen.parvex = app.m_startedByUninstaller;
    g_seen.fixed = app.m_fixedLanguage;
    g_seen.rebooted = app.m_rebooted;
    SetupMang m;
    m.SetSetupIniName(TheSetupMang().GetSetupIniName());
    m.SetCmdLineLangId(TheSetupMang().GetCmdLineLangId());
    g_seen.load = m.Load(nullptr);
    g_seen.setupIni = rx::ToUtf8(m.GetSetupIniPath());
    g_seen.cmdLang = TheSetupMang().GetCmdLineLangId();
}

}  // namespace

TEST_F(AppTest, CommandLineTable) {
    struct Case {
        const char16_t* line;
        const char* ini;
        WORD lang;
        int fix, restart, uninst, parvex;
    } cases[] = {
        {u"\"D:\\my media\\Setup.exe\" /LANG:0411 /Fix", "", 0x0411, 1, 0, 0, 0},
        {u"Setup.exe sub\\other.ini", "sub\\other.ini", 0, 0, 0, 0, 0},
        {u"Setup.exe /lang:0411 /fix", "", 0, 1, 0, 0, 0},
        {u"Setup.exe -LANG:zz /Restart /Restart", "", 0, 0, 1, 0, 0},
        {u"Setup.exe other.EXE x.exe first.ini second.ini", "first.ini", 0, 0, 0, 0, 0},
        {u"Setup.exe /LANG:040a1 /UnInst -parvex", "", 0x040A, 0, 0, 1, 1},
        {u"Setup.exe /Fixed /UnInstall /LANG:", "", 0, 0, 0, 0, 0},
        {u"Setup.exe \"a b.ini\" /RESTART", "a b.ini", 0, 0, 1, 0, 0},
        {u"Setup.exe exe", "exe", 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rx::ToUtf8(c.line));
        CQuilletApp app;
        RxSetCommandLineW(c.line);
        CQuilletAppCmdLine cmd;
        app.ParseCommandLine(cmd);
        EXPECT_EQ(rx::ToUtf8(cmd.m_setupIni), c.ini);
        EXPECT_EQ(cmd.m_lang, c.lang);
        EXPECT_EQ(cmd.m_fix, c.fix);
        EXPECT_EQ(cmd.m_restart, c.restart);
        EXPECT_EQ(cmd.m_uninst, c.uninst);
        EXPECT_EQ(cmd.m_parvex, c.parvex);
    }
}

TEST_F(AppTest, StartUpInProcess) {
    MediaOnD();
    Write(u"D:\\other.ini", rxtest::ReadFile(Linux(u"D:\\Setup.ini")));
    CQuilletApp::SetMainDialog(RecordMainDialog);
    struct Case {
        const char16_t* line;
        int load;
        const char* ini;
        int uninstall, parvex, fixed;
        WORD lang;
    } cases[] = {
        {u"D:\\Setup.exe sub\\other.ini /Fix /LANG:0411", 1, "D:\\other.ini", 0, 0, 1, 0x0411},
        {u"D:\\Setup.exe /UnInst /Parvex", 1, "D:\\other.ini", 1, 1, 0, 0x0411},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rx::ToUtf8(c.line));
        g_seen = Seen{};
        RxSetCommandLineW(c.line);
        CQuilletApp app;
        EXPECT_EQ(AfxWinMain(), 0);
        EXPECT_EQ(g_seen.calls, 1);
        EXPECT_EQ(g_seen.load, c.load);
        EXPECT_EQ(g_seen.setupIni, c.ini);
        EXPECT_EQ(g_seen.uninstall, c.uninstall);
        EXPECT_EQ(g_seen.parvex, c.parvex);
        EXPECT_EQ(g_seen.fixed, c.fixed);
        EXPECT_EQ(g_seen.cmdLang, c.lang);
        EXPECT_EQ(g_seen.rebooted, 0);
    }
    EXPECT_FALSE(fs::exists(root_.path() + "/temp/Parvex.exe"));  // uninstall with /Parvex copies nothing
    // A restart's marker in the program folder.
    Write(u"D:\\Restart.dat", "");
    g_seen = Seen{};
    RxSetCommandLineW(u"D:\\Setup.exe");
    {
        CQuilletApp app;
        app.m_exitCode = 16;
        EXPECT_EQ(AfxWinMain(), 16);
    }
    EXPECT_EQ(g_seen.rebooted, 1);
    // A continuation's exit code says whether it did the update: one whose
    // start-up ended before it walked its record (Setup.ini that cannot be
    // loaded, say) leaves the record, and does not end with 0, or the
    // logon would take its run-once entry away and its staging would be
    // swept with the printers' record and settings; one that walked it took
    // the record away.
    struct Continuation {
        const char* what;
        void (*dialog)(CQuilletApp&);
        int exitCode;
    } continuations[] = {
        {"ended before its walk", [](CQuilletApp&) {}, 2},
        {"walked its record", [](CQuilletApp&) { DeleteFileW(u"D:\\Restart.dat"); }, 0},
    };
    for (const Continuation& c : continuations) {
        SCOPED_TRACE(c.what);
        Write(u"D:\\Restart.dat", "");
        CQuilletApp::SetMainDialog(c.dialog);
        CQuilletApp app;
        EXPECT_EQ(AfxWinMain(), c.exitCode);
    }
    CQuilletApp::SetMainDialog(nullptr);
    {
        CQuilletApp app;
        EXPECT_EQ(AfxWinMain(), 3);  // the wizard window is not built yet
    }
}

TEST_F(AppTest, SocketFailureShowsResource103) {
    MediaOnD();
    Profile("Profile=xp\nWinsockReady=0");
    rx::ui::ScriptedResponder script;
    script.AnswerMessageBox(IDOK);
    rx::ui::ScopedResponder scope(script.AsResponder());
    RxSetCommandLineW(u"D:\\Setup.exe");
    CQuilletApp app;
    EXPECT_EQ(AfxWinMain(), 0);
    ASSERT_EQ(script.Count(rx::ui::RequestKind::MessageBox), 1u);
    EXPECT_EQ(rx::ToUtf8(script.Seen()[0].text), "Windows Socket Library Initailize fail.");
    EXPECT_EQ(rx::ToUtf8(script.Seen()[0].title), "VARSEL TORDANE Printer Installer");
    // The mutex was let go: a new instance can take it.
    HANDLE m = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, kInstanceMutexName);
    EXPECT_EQ(m, nullptr);
}

TEST_F(AppTest, HandOverCommandLineQuotesABlank) {
    const std::u16string process = u"\"D:\\my media\\Setup.exe\" /UnInst /LANG:0409";
    EXPECT_EQ(rx::ToUtf8(HandOverCommandLine(u"C:\\WINDOWS\\Temp\\Parvex.exe", process)),
              "C:\\WINDOWS\\Temp\\Parvex.exe  /UnInst /LANG:0409 /Restart");
    EXPECT_EQ(rx::ToUtf8(HandOverCommandLine(u"C:\\Temp Files\\Parvex.exe", process)),
              "\"C:\\Temp Files\\Parvex.exe\"  /UnInst /LANG:0409 /Restart");
    EXPECT_EQ(rx::ToUtf8(HandOverCommandLine(u"C:\\T\\P.exe", u"D:\\Setup.exe /UnInst")),
              "C:\\T\\P.exe /UnInst /Restart");
}

TEST_F(AppTest, UninstallHandsOverToACopyOfParvex) {
    MediaOnD();
    fs::create_directories(Linux(u"D:\\my media"));
    for (const char* f : {"Setup.exe", "Setup.ini", "Parvex.exe"})
        fs::copy_file(Linux(u"D:\\") + "/" + f, Linux(u"D:\\my media") + "/" + f);
    fs::copy(Linux(u"D:\\Lang"), Linux(u"D:\\my media\\Lang"), fs::copy_options::recursive);
    EXPECT_EQ(Run(u"\"D:\\my media\\Setup.exe\" /UnInst /LANG:0409"), 0);
    EXPECT_TRUE(fs::exists(root_.path() + "/temp/Parvex.exe"));
    ASSERT_TRUE(WaitForLine(root_.path() + "/parvex.log"));
    auto log = ParvexLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "C:\\WINDOWS\\Temp\\Parvex.exe  /UnInst /LANG:0409 /Restart\tD:\\");
    // With /Parvex nothing is copied and the program runs on to the wizard,
    // which nobody answers: it is cancelled.
    fs::remove(root_.path() + "/temp/Parvex.exe");
    EXPECT_EQ(Run(u"\"D:\\my media\\Setup.exe\" /UnInst /Parvex"), 0);
    EXPECT_FALSE(fs::exists(root_.path() + "/temp/Parvex.exe"));
}

TEST_F(AppTest, SecondStartActivatesTheRunningWizard) {
    MediaOnD();
    const std::string standin = std::string(RX_BIN_DIR) + "/installer_wizard_standin";
    HANDLE first = Start(rx::FromUtf8(standin));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(WaitForFile(root_.path() + "/standin/ready"));
    EXPECT_EQ(Run(u"D:\\Setup.exe", 60000), 0);  // ends at once, without a message
    EXPECT_EQ(Finish(first, 60000), 0);
    EXPECT_EQ(rxtest::ReadFile(root_.path() + "/standin/result"), "visible=1 foreground=1\n");
}

TEST_F(AppTest, RestartedStartWaitsForTheMutex) {
    MediaOnD();
    const std::string standin = std::string(RX_BIN_DIR) + "/installer_wizard_standin";
    HANDLE first = Start(rx::FromUtf8(standin));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(WaitForFile(root_.path() + "/standin/ready"));
    HANDLE second = Start(u"D:\\Setup.exe /Restart");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(WaitForSingleObject(second, 1500), WAIT_TIMEOUT);  // waits for the wizard
    rxtest::WriteFile(root_.path() + "/standin/quit", "");
    EXPECT_EQ(Finish(first, 60000), 0);
    EXPECT_EQ(Finish(second, 60000), 0);  // then opens its wizard, which nobody answers
    EXPECT_EQ(rxtest::ReadFile(root_.path() + "/standin/result"), "visible=1 foreground=0\n");
}
