// The installer's application object and command line, the single-instance
// rule, the hand-over to the uninstaller program, the restart of the
// program, the application title and the application's message boxes.
#pragma once

#include <string>

#include "rx/afxwin.h"
#include "rx/wintypes.h"

// The user data of the main dialog's window: tells another instance that
// the window is this program's main dialog.
inline constexpr DWORD kMainWindowMarker = 0x51554C54;  // "QULT"

// The name of the single-instance mutex.
inline constexpr char16_t kInstanceMutexName[] = u"QuilletClass";

// The program's own string resources.
#define IDS_APP_TITLE_DEFAULT 57344
#define IDS_VERSION_INFORMATION 101
#define IDS_SOCKET_INIT_FAIL 103

class CQuilletAppCmdLine : public CCommandLineInfo {
public:
    void ParseParam(const WCHAR* pszParam, BOOL bFlag, BOOL bLast) override;

    std::u16string m_setupIni;
    WORD m_lang = 0;
    int m_fix = 0, m_restart = 0, m_uninst = 0, m_parvex = 0;
};

class CQuilletApp : public CWinApp {
public:
    CQuilletApp();
    ~CQuilletApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    // Idle: the INI cache is released, so a rewritten file is read anew.
    BOOL OnIdle(LONG lCount) override;

    int m_exitCode = 0;
    int m_fixedLanguage = 0;
    int m_rebooted = 0;
    int m_uninstallMode = 0;
    int m_startedByUninstaller = 0;
    int m_searchAgain = 0;

    // The main dialog of step 13; without one (until the wizard's window is
    // built) the start-up ends with the framework result 3.
    using MainDialogProc = void (*)(CQuilletApp& app);
    static void SetMainDialog(MainDialogProc proc);

private:
    HANDLE mutex_ = nullptr;
    bool ownsMutex_ = false;
    void ReleaseInstanceMutex();
};

// The window-enumeration callback that finds the main dialog by its marker.
BOOL CALLBACK FindInstanceWindowProc(HWND window, LPARAM out);
// Copies the uninstaller program into the temporary folder.
BOOL CopyUninstallerToTemp(const WCHAR* fileName, const WCHAR* subFolder, std::u16string& outPath);
// The hand-over command line: the copy's path (quoted when it holds a
// blank), a blank, the arguments of the process command line, " /Restart".
std::u16string HandOverCommandLine(const std::u16string& copyPath, const std::u16string& processCommandLine);
// Starts the program again with " /Restart" and closes the wizard.
void RestartSelf(CQuilletApp& app);
// The caption of the application's message boxes.
void SetApplicationTitle(CQuilletApp& app, const WCHAR* text);

// The application's message boxes; a right-to-left interface language adds
// right-to-left reading.
int MessageBoxLang(const WCHAR* text, UINT style, UINT helpContext);
int MessageBoxLangId(UINT stringId, UINT style, UINT helpContext);
