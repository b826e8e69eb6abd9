// The four dialogs of the settings library, opened from the pages' library
// menu with the sheet's block as creation parameter: save (2500), recall
// (2520), recall details (2540) and organize (2560). Each main dialog shows,
// for the selected entry (or the settings about to be saved), the settings
// summary and the paper and output pictures. They plug into the pages'
// table (pagetable.cpp) with their procedure, refresh handler and template.
#pragma once

#include "rx/dlgtemplate.h"
#include "rx/winuser.h"

struct UIPARAMBLOCK;

INT_PTR CALLBACK LibrarySaveDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK LibraryRecallDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK RecallDetailsDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK LibraryOrganizeDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

// Refresh handlers of the pages' table: mark the control's bit and refresh.
INT LibrarySaveRefreshItem(HWND hDlg, WORD wControl, WORD wValue);
INT LibraryRecallRefreshItem(HWND hDlg, WORD wControl, WORD wValue);
INT RecallDetailsRefreshItem(HWND hDlg, WORD wControl, WORD wValue);
INT LibraryOrganizeRefreshItem(HWND hDlg, WORD wControl, WORD wValue);

rx::ui::DialogTemplate LibrarySaveTemplate();
rx::ui::DialogTemplate LibraryRecallTemplate();
rx::ui::DialogTemplate RecallDetailsTemplate();
rx::ui::DialogTemplate LibraryOrganizeTemplate();

// The name checks of the dialogs: none of \ / : * ? " < > | . and no
// characters below 32 or 127.
BOOL bHasNoInvalidNameChars(LPCWSTR pName);
BOOL bHasNoControlChars(LPCWSTR pName);
// The picked save path: 0 nothing picked, 1 a message was shown, 2 valid.
int iCheckSaveTarget(HWND hDlg, LPCWSTR pPath, WORD wNameOffset, WORD wExtOffset);
