// The shell's printer commands.
//
// SHInvokePrinterCommandA: PRINTACTION_PROPERTIES opens the printer's
// device sheet (its driver's DrvDevicePropertySheets through the dialog
// layer; TRUE when the sheet ran); PRINTACTION_DOCUMENTDEFAULTS opens the
// user's printing preferences (RxEditPrintingPreferencesW: OK keeps them as
// the user's own DEVMODE of the printer; TRUE when the sheet ran);
// PRINTACTION_TESTPAGE prints the test page (the command of Windows 9x).
// Other actions fail with ERROR_NOT_SUPPORTED.
//
// PrintUIEntryW: the command line is split by the Windows command-line
// rules; "/n <printer>" names the printer and "/k" prints its test page,
// the only command offered. 0 on success, else a Windows error.
//
// The test page is drawn through the printer's own driver: its name, its
// driver, its port and the driver's files, on one page delivered to the
// printer's port.
#pragma once

#include "rx/winuser.h"

#define PRINTACTION_OPEN 0
#define PRINTACTION_PROPERTIES 1
#define PRINTACTION_NETINSTALL 2
#define PRINTACTION_NETINSTALLLINK 3
#define PRINTACTION_TESTPAGE 4
#define PRINTACTION_OPENNETPRN 5
#define PRINTACTION_DOCUMENTDEFAULTS 6
#define PRINTACTION_SERVERPROPERTIES 7

RX_EXTERN_C RXAPI BOOL SHInvokePrinterCommandA(HWND hwnd, UINT uAction, LPCSTR lpBuf1, LPCSTR lpBuf2, BOOL fModal);
RX_EXTERN_C RXAPI DWORD PrintUIEntryW(HWND hwnd, HINSTANCE hinst, LPCWSTR lpszCmdLine, int nCmdShow);
