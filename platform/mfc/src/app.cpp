// The application object, the command line, the program entry and the
// application's message box.
#include <cstdio>
#include <string>

#include "rx/afxwin.h"
#include "rx/process.h"
#include "rx/userres.h"
#include "rx/winbase.h"
#include "rx/winsock2.h"
#include "rx/winuser.h"
#include "rx/wstr.h"

namespace {
// Set by the CWinApp constructor and read through AfxGetApp; null while no application object
// exists. If a second object is constructed, it takes over.
CWinApp* g_app = nullptr;
}


CCommandLineInfo::~CCommandLineInfo() = default;

void CCommandLineInfo::ParseParam(const WCHAR* pszParam, BOOL bFlag, BOOL) {
    // An empty plain argument leaves the name empty, so the next plain one can still fill it.
    if (!bFlag && pszParam && m_strFileName.empty()) m_strFileName = pszParam;
}

CWinApp::CWinApp(const WCHAR* pszAppName) : m_pszAppName(pszAppName) { g_app = this; }

CWinApp::~CWinApp() {
    // An object that has been replaced must not clear its successor's registration.
    if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return frameworkResult_; }

BOOL CWinApp::OnIdle(LONG) {
    CWnd::DeleteTempMap();  // temporary window objects live until the application is idle
    return FALSE;
}

int CWinApp::Run() {
    // Without a main window there is nothing to wait for.
    if (!m_pMainWnd || !m_pMainWnd->m_hWnd) return ExitInstance();
    MSG msg;
    LONG idle = 0;
    // The handle is read again on each pass, so the main window object must outlive the loop even
    // after its window is destroyed.
    while (IsWindow(m_pMainWnd->m_hWnd)) {
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            idle = 0;
        } else if (!OnIdle(idle++)) {
            // OnIdle has no more work, so the thread rests 10 ms before polling again; TRUE would
            // poll at once with a higher count.
            Sleep(10);
        }
    }
    return ExitInstance();
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rInfo) {
    std::vector<std::u16string> args = rx::SplitCommandLine(GetCommandLineW());
    for (size_t i = 1; i < args.size(); ++i) {
        std::u16string a = args[i];
        BOOL flag = !a.empty() && (a[0] == u'/' || a[0] == u'-');
        // Just one character goes: "/s" arrives as "s", "--x" as "-x", and a lone "-" as an empty
        // switch.
        if (flag) a.erase(0, 1);
        rInfo.ParseParam(a.c_str(), flag, i + 1 == args.size());
    }
}

CWinApp* AfxGetApp() { return g_app; }

HINSTANCE AfxGetResourceHandle() { return GetModuleHandleW(nullptr); }

int AfxWinMain() {
    CWinApp* app = AfxGetApp();
    if (!app) return -1;
    if (!app->m_pszAppName) {
        WCHAR title[1024];
        if (LoadStringW(AfxGetResourceHandle(), AFX_IDS_APP_TITLE, title, 1024) > 0) {
            app->defaultName_ = title;
        } else {
            // The program's file name without its extension.
            WCHAR path[1024];
            DWORD n = GetModuleFileNameW(nullptr, path, 1024);
            // A result of 1024 means the path was cut off, so an empty name is used instead of a
            // partial one.
            std::u16string p(path, n < 1024 ? n : 0);
            size_t slash = p.find_last_of(u"\\/");
            std::u16string name = slash == std::u16string::npos ? p : p.substr(slash + 1);
            size_t dot = name.rfind(u'.');
            // Cuts at the last dot only: "setup.v2.exe" becomes "setup.v2".
            app->defaultName_ = dot == std::u16string::npos ? name : name.substr(0, dot);
        }
        // Points into defaultName_, which must stay unchanged while the name is in use. Set before
        // InitInstance so that its message boxes already have the caption.
        app->m_pszAppName = app->defaultName_.c_str();
    }
    if (!app->InitInstance()) return app->ExitInstance();
    return app->Run();
}

BOOL AfxSocketInit(void* lpwsaData) {
    WSADATA own{};
    WSADATA* data = lpwsaData ? static_cast<WSADATA*>(lpwsaData) : &own;
    if (WSAStartup(MAKEWORD(1, 1), data) != 0) return FALSE;
    return TRUE;
}

int AfxMessageBox(const WCHAR* lpszText, UINT nType, UINT) {
    CWinApp* app = AfxGetApp();
    const WCHAR* caption = app && app->m_pszAppName ? app->m_pszAppName : nullptr;
    HWND owner = app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : nullptr;
    return MessageBoxW(owner, lpszText ? lpszText : u"", caption, nType);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
    WCHAR text[1024];
    // A string that cannot be loaded gives an empty text, not an uninitialised buffer.
    if (LoadStringW(AfxGetResourceHandle(), nIDPrompt, text, 1024) <= 0) text[0] = 0;
    // The default of -1 makes the prompt's id the help id too.
    return AfxMessageBox(text, nType, nIDHelp == static_cast<UINT>(-1) ? nIDPrompt : nIDHelp);
}
