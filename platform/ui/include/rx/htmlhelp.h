// HTML Help ("hhctrl.ocx", HtmlHelpW): window types kept in memory, context
// help asked of the responder (a Help request with the caller's path, e.g.
// "mk:@MSITStore:" + the compiled help file, and the context id), and the
// help windows it answers with, which HH_CLOSE_ALL closes. Programs bind
// HtmlHelpW by name from "hhctrl.ocx"; its file version is the OS profile's
// HHCtrlVersion (default 5.2.3790.2453, "none": no such library).
#pragma once

#include "rx/winuser.h"

#define HH_DISPLAY_TOPIC 0x0000
#define HH_SET_WIN_TYPE 0x0004
#define HH_GET_WIN_TYPE 0x0005
#define HH_HELP_CONTEXT 0x000F
#define HH_CLOSE_ALL 0x0012

#define HHWIN_PARAM_PROPERTIES 0x00000002
#define HHWIN_PARAM_STYLES 0x00000004
#define HHWIN_PARAM_EXSTYLES 0x00000008
#define HHWIN_PARAM_RECT 0x00000010
#define HHWIN_PARAM_NAV_WIDTH 0x00000020
#define HHWIN_PARAM_SHOWSTATE 0x00000040
#define HHWIN_PARAM_TB_FLAGS 0x00000100
#define HHWIN_PARAM_EXPANSION 0x00000200
#define HHWIN_BUTTON_EXPAND 0x00000002
#define HHWIN_BUTTON_BACK 0x00000004
#define HHWIN_BUTTON_FORWARD 0x00000008
#define HHWIN_BUTTON_HOME 0x00000040
#define HHWIN_BUTTON_OPTIONS 0x00001000
#define HHWIN_BUTTON_PRINT 0x00002000

struct HH_WINTYPEW {
    int cbStruct;
    BOOL fUniCodeStrings;
    LPCWSTR pszType;
    DWORD fsValidMembers;
    DWORD fsWinProperties;
    LPCWSTR pszCaption;
    DWORD dwStyles;
    DWORD dwExStyles;
    RECT rcWindowPos;
    int nShowState;
    HWND hwndHelp;
    HWND hwndCaller;
    void* paInfoTypes;
    HWND hwndToolBar;
    HWND hwndNavigation;
    HWND hwndHTML;
    int iNavWidth;
    RECT rcHTML;
    LPCWSTR pszToc;
    LPCWSTR pszIndex;
    LPCWSTR pszFile;
    LPCWSTR pszHome;
    DWORD fsToolBarFlags;
    BOOL fNotExpanded;
    int curNavType;
    int tabpos;
    int idNotify;
    BYTE tabOrder[20];
    int cHistory;
    LPCWSTR pszJump1;
    LPCWSTR pszJump2;
    LPCWSTR pszUrlJump1;
    LPCWSTR pszUrlJump2;
    RECT rcMinSize;
    int cbInfoTypes;
    LPCWSTR pszCustomTabs;
};

// HH_GET_WIN_TYPE: pszFile "file>type", dwData an HH_WINTYPEW** that gets
// the kept record (a type never set answers the defaults a help file
// declares: nothing valid), answers a help window or the caller; -1 when
// pszFile names no type. HH_SET_WIN_TYPE: dwData an HH_WINTYPEW* whose
// pszType names the type (of pszFile); the record is copied with its
// strings; answers the caller, -1 without a type name. HH_HELP_CONTEXT: the responder's answer nonzero opens a help
// window (answered), else null. HH_CLOSE_ALL: tells the responder and
// destroys the help windows; answers null.
RXAPI HWND HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData);
