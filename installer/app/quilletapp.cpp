// The installer's application object and start-up sequence.
#include "quilletapp.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "ltconfig.h"
#include "ltlib.h"
#include "osinfo.h"
#include "rx/ipc.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/shlobj.h"
#include "rx/userres.h"
#include "rx/winbase.h"
#include "rx/winuser.h"
#include "rx/wstr.h"
#include "setupmang.h"
#include "workdirs.h"

namespace {

// The application title: 1,024 characters with the terminator.
WCHAR g_title[1024];
CQuilletApp::MainDialogProc g_mainDialog = nullptr;

bool EndsWithExe(std::u16string_view a) {
    std::u16string_view tail = a.size() >= 4 ? a.substr(a.size() - 4) : a;
    return rx::WIEquals(tail, u".EXE");
}

// Up to four hexadecimal digits; 0 when none can be read.
WORD ReadHex(const WCHAR* t) {
    unsigned v = 0;
    int n = 0;
    for (; n < 4 && t[n]; ++n) {
        WCHAR c = t[n];
        int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
        if (d < 0) break;
        v = v * 16 + static_cast<unsigned>(d);
    }
    return static_cast<WORD>(v);
}

std::u16string CurrentDirectory() {
    WCHAR buf[1024];
    DWORD n = GetCurrentDirectoryW(1024, buf);
    return n > 0 && n < 1024 ? std::u16string(buf, n) : std::u16string();
}

bool StartProcess(std::u16string commandLine, const WCHAR* workingFolder) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, workingFolder, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

}  // namespace

// The program's string resources (LoadStringW finds them by this entry).
extern "C" __attribute__((visibility("default"))) int RxResourceString(UINT id, WCHAR* buf, int cch) {
    const char16_t* text = nullptr;
    switch (id) {
    case IDS_APP_TITLE_DEFAULT: text = u"VARSEL TORDANE Printer Installer"; break;
    case IDS_VERSION_INFORMATION: text = u"&Version Information"; break;
    case IDS_SOCKET_INIT_FAIL: text = u"Windows Socket Library Initailize fail."; break;
    default: return 0;
    }
    std::u16string_view t = text;
    if (!buf || cch <= 0) return static_cast<int>(t.size());
    rx::WCopy(buf, static_cast<size_t>(cch), t);
    return static_cast<int>(std::min<size_t>(t.size(), static_cast<size_t>(cch - 1)));
}

void CQuilletAppCmdLine::ParseParam(const WCHAR* p, BOOL isSwitch, BOOL isLast) {
    CCommandLineInfo::ParseParam(p, isSwitch, isLast);
    if (!p) return;
    std::u16string_view a = p;
    if (m_setupIni.empty() && !isSwitch && !EndsWithExe(a)) m_setupIni = p;
    if (!isSwitch) return;
    if (a.substr(0, 5) == u"LANG:") m_lang = ReadHex(p + 5);
    if (rx::WIEquals(a, u"Fix")) m_fix = 1;
    if (rx::WIEquals(a, u"Restart")) m_restart = 1;
    if (rx::WIEquals(a, u"UnInst")) m_uninst = 1;
    if (rx::WIEquals(a, u"Parvex")) m_parvex = 1;
}

CQuilletApp::CQuilletApp() { CoInitialize(nullptr); }

CQuilletApp::~CQuilletApp() {
    ReleaseInstanceMutex();
    CoUninitialize();
}

void CQuilletApp::SetMainDialog(MainDialogProc proc) { g_mainDialog = proc; }

void CQuilletApp::ReleaseInstanceMutex() {
    if (!mutex_) return;
    if (ownsMutex_) ReleaseMutex(mutex_);
    ownsMutex_ = false;
    CloseHandle(mutex_);
    mutex_ = nullptr;
}

BOOL CQuilletApp::InitInstance() {
    // 1. The OS code, cached for everyone.
    GetOsCode();
    // 2. The command line.
    CQuilletAppCmdLine cmd;
    ParseCommandLine(cmd);
    // 3. One instance.
    mutex_ = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, kInstanceMutexName);
    bool existed = mutex_ != nullptr;
    if (!existed) {
        mutex_ = CreateMutexW(nullptr, FALSE, kInstanceMutexName);
        existed = mutex_ && GetLastError() == ERROR_ALREADY_EXISTS;  // another start came first
    }
    if (existed && !cmd.m_restart) {
        HWND found = nullptr;
        EnumWindows(FindInstanceWindowProc, reinterpret_cast<LPARAM>(&found));
        if (found) {
            if (GetWindowLongPtrW(found, GWL_STYLE) & WS_VISIBLE) ShowWindow(found, SW_SHOWNORMAL);
            SetForegroundWindow(found);
        }
        ReleaseInstanceMutex();
        return FALSE;
    }
    // The creator takes the mutex too, so a restarted instance waits until
    // this one's wizard has ended; an abandoned mutex counts as released.
    if (mutex_) ownsMutex_ = WaitForSingleObject(mutex_, INFINITE) != WAIT_FAILED;
    // 4. Windows Sockets.
    if (!AfxSocketInit()) {
        MessageBoxLangId(IDS_SOCKET_INIT_FAIL, MB_OK, 0);
        ReleaseInstanceMutex();
        return FALSE;
    }
    // 5. The printer-install library.
    LTinitLibrary();
    // 6. The program folder is the current directory.
    SetupMang& setup = TheSetupMang();
    const std::u16string programDir = GetModuleDir();
    SetCurrentDirectoryW(programDir.empty() ? u"\\" : programDir.c_str());
    // 7.-10. What the command line says.
    if (cmd.m_lang > 0) setup.SetCmdLineLangId(cmd.m_lang);
    if (cmd.m_fix) m_fixedLanguage = 1;
    if (!cmd.m_setupIni.empty()) {
        size_t slash = cmd.m_setupIni.rfind(u'\\');
        std::u16string name = slash == std::u16string::npos ? cmd.m_setupIni : cmd.m_setupIni.substr(slash + 1);
        setup.SetSetupIniName(name.c_str());
    }
    if (cmd.m_uninst) m_uninstallMode = 1;
    if (cmd.m_parvex) m_startedByUninstaller = 1;
    // 11. Uninstall mode hands over to a copy of the uninstaller program.
    if (cmd.m_uninst && !cmd.m_parvex) {
        std::u16string dir = CurrentDirectory();
        std::u16string ini = dir + u"\\" + (setup.GetSetupIniName() ? setup.GetSetupIniName() : u"Setup.ini");
        WCHAR subFolder[260], fileName[260];
        ReadSetupIni(ini.c_str(), 40, subFolder, 260, u"");
        ReadSetupIni(ini.c_str(), 18, fileName, 260, u"Parvex.exe");
        std::u16string copyPath;
        if (CopyUninstallerToTemp(fileName, subFolder, copyPath)) {
            std::u16string line = HandOverCommandLine(copyPath, GetCommandLineW());
            SetCurrentDirectoryW(u"\\");
            WCHAR root[520];
            DWORD n = GetCurrentDirectoryW(520, root);
            StartProcess(line, n > 0 && n < 520 ? root : nullptr);
            ReleaseInstanceMutex();
            return FALSE;
        }
    }
    // 12. A restart left its marker; or the marker was lost after the
    // update removed printers (the entry that started this copy names its
    // folder, and printers whose settings it saved are not installed): the
    // continuation names them and how they come back.
    if (PathFileExistsW(u"Restart.dat") ||
        (!programDir.empty() && StagedRecordLost(rx::MapPath(std::u16string_view(programDir)))))
        m_rebooted = 1;
    // 13. The main dialog.
    const WCHAR* savedName = m_pszAppName;
    if (g_mainDialog) {
        g_mainDialog(*this);
        // A continuation that ended with its record still there (Setup.ini
        // or Driver.ini that cannot be loaded, a refused system: the start-up
        // ended before the record was walked) did not do the update: not with
        // 0, so that the logon keeps its run-once entry and its staging stays.
        if (m_rebooted && !m_exitCode && PathFileExistsW((programDir + u"\\Restart.dat").c_str())) m_exitCode = 2;
    } else {
        std::fputs("Setup: the wizard window is not built yet; the start-up stopped before the main dialog.\n",
                   stderr);
        SetFrameworkResult(3);
    }
    ReleaseInstanceMutex();
    m_pszAppName = savedName;
    return FALSE;
}

int CQuilletApp::ExitInstance() {
    ReleaseIdleIniCache();
    int r = CWinApp::ExitInstance();
    return m_exitCode ? m_exitCode : r;
}

BOOL CQuilletApp::OnIdle(LONG lCount) {
    TheSetupMang().OnIdle();
    return CWinApp::OnIdle(lCount);
}

BOOL CALLBACK FindInstanceWindowProc(HWND window, LPARAM out) {
    if (static_cast<DWORD>(GetWindowLongPtrW(window, GWLP_USERDATA)) == kMainWindowMarker &&
        (static_cast<ULONG_PTR>(GetWindowLongPtrW(window, GWLP_USERDATA)) >> 32) == 0) {
        *reinterpret_cast<HWND*>(out) = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CopyUninstallerToTemp(const WCHAR* fileName, const WCHAR* subFolder, std::u16string& outPath) {
    outPath.clear();
    if (!fileName || !*fileName) return FALSE;
    WCHAR cur[260];
    DWORD n = GetCurrentDirectoryW(260, cur);
    if (n == 0 || n >= 260) return FALSE;
    std::u16string source = std::u16string(cur) + u"\\";
    if (subFolder && *subFolder) source += std::u16string(subFolder) + u"\\";
    source += fileName;
    WCHAR temp[1024];
    n = GetTempPathW(1024, temp);
    if (n == 0 || n >= 1024) return FALSE;
    std::u16string target = temp;
    if (target.back() != u'\\') target += u'\\';
    target += fileName;
    outPath = target;
    if (CopyFileW(source.c_str(), target.c_str(), FALSE)) return TRUE;
    return GetLastError() == ERROR_SHARING_VIOLATION;  // the copy is in use: it is there
}

std::u16string HandOverCommandLine(const std::u16string& copyPath, const std::u16string& line) {
    std::u16string args;
    if (!line.empty() && line[0] == u'"') {
        size_t q = line.find(u'"', 1);
        if (q != std::u16string::npos) args = line.substr(q + 1);
    } else {
        size_t b = line.find(u' ');
        if (b != std::u16string::npos) args = line.substr(b + 1);
    }
    // A path with a blank is quoted, so the right program starts.
    std::u16string path = copyPath.find(u' ') != std::u16string::npos ? u"\"" + copyPath + u"\"" : copyPath;
    return path + u" " + args + u" /Restart";
}

void RestartSelf(CQuilletApp& app) {
    CQuilletAppCmdLine cmd;
    app.ParseCommandLine(cmd);
    std::u16string line = GetCommandLineW();
    if (!cmd.m_restart) line += u" /Restart";
    // The wide command line: a program folder the ANSI code page cannot
    // write still restarts.
    StartProcess(line, nullptr);
    if (app.m_pMainWnd && app.m_pMainWnd->m_hWnd) EndDialog(app.m_pMainWnd->m_hWnd, IDCANCEL);
}

void SetApplicationTitle(CQuilletApp& app, const WCHAR* text) {
    rx::WCopy(g_title, 1024, text ? text : u"");
    app.m_pszAppName = g_title;
}

int MessageBoxLang(const WCHAR* text, UINT style, UINT helpContext) {
    if (TheSetupMang().IsRTLLanguage()) style |= MB_RTLREADING;
    return AfxMessageBox(text, style, helpContext);
}

int MessageBoxLangId(UINT stringId, UINT style, UINT helpContext) {
    WCHAR text[1024];
    if (LoadStringW(AfxGetResourceHandle(), stringId, text, 1024) <= 0) text[0] = 0;
    return MessageBoxLang(text, style, helpContext);
}
