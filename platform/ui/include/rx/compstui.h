// The common property-sheet interface that printer drivers use to add their
// pages to the sheet the spooler opens: CommonPropertySheetUIW, the host
// function (pfnComPropSheet) and the callback reasons.
#pragma once

#include "rx/prsht.h"

#define CPSUI_CANCEL 0
#define CPSUI_OK 1
#define CPSUI_RESTARTWINDOWS 2
#define CPSUI_REBOOTSYSTEM 3

// Error results of CommonPropertySheetUIW.
#define ERR_CPSUI_GETLASTERROR (-1)
#define ERR_CPSUI_ALLOCMEM_FAILED (-2)
#define ERR_CPSUI_INVALID_LPARAM (-4)
#define ERR_CPSUI_NO_PROPSHEETPAGE (-16)

// Functions of the host function.
#define CPSFUNC_ADD_HPROPSHEETPAGE 0    // lParam1 HPROPSHEETPAGE -> page handle or 0
#define CPSFUNC_ADD_PROPSHEETPAGEW 1    // lParam1 const PROPSHEETPAGEW* -> page handle or 0
#define CPSFUNC_ADD_PFNPROPSHEETUIW 5   // lParam1 PFNPROPSHEETUI, lParam2 its lParamInit -> handle or 0
#define CPSFUNC_GET_PAGECOUNT 8         // pages of the handle's group and below
#define CPSFUNC_SET_RESULT 9            // lParam1 page or group handle (0: hComPropSheet), lParam2 result

using PFNCOMPROPSHEET = LONG_PTR(CALLBACK*)(HANDLE hComPropSheet, UINT Function, LPARAM lParam1,
                                             LPARAM lParam2);

#define PROPSHEETUI_INFO_VERSION 0x0100
#define PROPSHEETUI_REASON_INIT 0
#define PROPSHEETUI_REASON_GET_INFO_HEADER 1
#define PROPSHEETUI_REASON_DESTROY 2
#define PROPSHEETUI_REASON_SET_RESULT 3

struct PROPSHEETUI_INFO {
    WORD cbSize;
    WORD Version;
    WORD Flags;
    WORD Reason;
    HANDLE hComPropSheet;
    PFNCOMPROPSHEET pfnComPropSheet;
    LPARAM lParamInit;
    ULONG_PTR UserData;
    ULONG_PTR Result;
};
using PPROPSHEETUI_INFO = PROPSHEETUI_INFO*;
using PFNPROPSHEETUI = LONG(CALLBACK*)(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);

#define PSUIHDRF_NOAPPLYNOW 0x0002
#define PSUIHDRF_PROPTITLE 0x0004   // the title is followed by " のプロパティ"
#define PSUIHDRF_USEHICON 0x0008
#define PSUIHDRF_DEFTITLE 0x0010
#define PSUIHDRF_EXACT_PTITLE 0x0020
struct PROPSHEETUI_INFO_HEADER {
    WORD cbSize;
    WORD Flags;
    LPWSTR pTitle;
    HWND hWndParent;
    HINSTANCE hInst;
    union {
        HICON hIcon;
        ULONG_PTR IconID;
    };
};
using PPROPSHEETUI_INFO_HEADER = PROPSHEETUI_INFO_HEADER*;

struct SETRESULT_INFO {
    WORD cbSize;
    WORD wReserved;
    HANDLE hSetResult;
    LRESULT Result;
};
using PSETRESULT_INFO = SETRESULT_INFO*;

// Calls pfnPropSheetUI with INIT (lParam as both lParamInit and the call's
// lParam), GET_INFO_HEADER, shows the sheet of every page added, then
// DESTROY (lParam TRUE after OK) for every callback, children first; also
// after a failed INIT, so that a callback can free what it made.
// *pResult receives the Result field of the top callback's PROPSHEETUI_INFO.
// Answers CPSUI_OK when the sheet was closed with OK or an Apply went
// through (or CPSUI_RESTARTWINDOWS / CPSUI_REBOOTSYSTEM when a page asked for
// it), CPSUI_CANCEL when it was cancelled without one or INIT answered a
// negative value, or an ERR_CPSUI_ value.
RXAPI LONG CommonPropertySheetUIW(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam,
                                  LPDWORD pResult);
