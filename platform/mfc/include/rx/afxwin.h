// The application framework of the installer: an application object with
// InitInstance/ExitInstance, the command-line information class, the
// program entry, socket start-up and the application's message box.
//
// AfxWinMain runs InitInstance; when it returns FALSE, ExitInstance's
// result is the process exit code (a dialog application ends that way).
// The application name (the caption of AfxMessageBox) is, until the
// application sets its own, the program's string resource 57344; the
// program's texts are its RxResourceString entry (rx/userres.h).
#pragma once

#include <string>

#include "rx/wintypes.h"

struct MSG;

#define AFX_IDS_APP_TITLE 0xE000
#define ID_HELP 0xE146

// A window object. Windows attached to an object are found through the
// handle map (FromHandlePermanent); FromHandle makes a temporary object for
// any other window, kept until the window is destroyed or the application
// is idle (DeleteTempMap). Attaching the first window routes the dialog
// layer's input pre-translation through PreTranslateMessage of the
// attached windows, from the message's window up to its top window.
class RXAPI CWnd {
public:
    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    HWND GetSafeHwnd() const { return m_hWnd; }

    static CWnd* FromHandle(HWND hWnd);
    static CWnd* FromHandlePermanent(HWND hWnd);
    static void DeleteTempMap();
    // FALSE when the object already holds a window, hWnd is no window, or
    // another object holds it.
    BOOL Attach(HWND hWnd);
    HWND Detach();

    // An input message before it is dispatched; TRUE when taken.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // Offers the message to the attached windows from its window up to
    // hWndStop (or the top window); TRUE when one took it.
    static BOOL WalkPreTranslateTree(HWND hWndStop, MSG* pMsg);

    HWND m_hWnd = nullptr;
};

// A dialog object: its pre-translation runs the dialog manager
// (IsDialogMessageW) on its own window for key and mouse messages.
class RXAPI CDialog : public CWnd {
public:
    CDialog() = default;
    ~CDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
};

// The base command-line parser: the first plain argument is the file name.
class RXAPI CCommandLineInfo {
public:
    CCommandLineInfo() = default;
    virtual ~CCommandLineInfo();
    // One argument; isSwitch: it began with "/" or "-", already removed.
    virtual void ParseParam(const WCHAR* pszParam, BOOL bFlag, BOOL bLast);
    std::u16string m_strFileName;
};

class RXAPI CWinApp {
public:
    explicit CWinApp(const WCHAR* pszAppName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance();
    // The framework's result: the exit code the framework keeps (0 unless
    // set with SetFrameworkResult).
    virtual int ExitInstance();
    // Called by message loops when no message waits; FALSE: no more idle
    // work wanted.
    virtual BOOL OnIdle(LONG lCount);
    // Runs a message loop for a main window that stays open (not used by a
    // dialog application, whose InitInstance returns FALSE).
    virtual int Run();

    // Splits GetCommandLineW by the Windows rules, skips the program name,
    // removes a leading "/" or "-" from switches, and feeds each argument to
    // rInfo.ParseParam.
    void ParseCommandLine(CCommandLineInfo& rInfo);
    void SetFrameworkResult(int result) { frameworkResult_ = result; }

    const WCHAR* m_pszAppName = nullptr;
    CWnd* m_pMainWnd = nullptr;

private:
    int frameworkResult_ = 0;
    std::u16string defaultName_;
    friend RXAPI int AfxWinMain();
};

RXAPI CWinApp* AfxGetApp();
RXAPI HINSTANCE AfxGetResourceHandle();
// The program entry: the one application object's InitInstance, then
// ExitInstance (or Run). The result is the process exit code.
RXAPI int AfxWinMain();
// Windows Sockets 1.1 for the application; FALSE when they cannot start.
RXAPI BOOL AfxSocketInit(void* lpwsaData = nullptr);
// A message box with the application name as caption (MessageBoxW and the
// dialog layer's responder).
RXAPI int AfxMessageBox(const WCHAR* lpszText, UINT nType = 0, UINT nIDHelp = 0);
RXAPI int AfxMessageBox(UINT nIDPrompt, UINT nType = 0, UINT nIDHelp = static_cast<UINT>(-1));
