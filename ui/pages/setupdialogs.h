// The modal dialogs the Setup page opens: custom sizes (2200), binding
// margin (2300), N-up details (2900), paper types (2910) with paper type edit
// (2920) and OHP interleave (2020), secure print (1800) and box save (2001),
// authentication and account track (2950), machine picture (3200) and
// fold-staple (3380). Their procedures, refresh handlers, the computations
// other parts call and the template functions of the pages' table.
#pragma once

#include "pages/pagepattern.h"
#include "rx/wingdi.h"

struct USERPAPERLIST;

namespace rxpi {

// ---- machine picture (3200) and fold-staple (3380) ----
INT_PTR CALLBACK Dlg3200Proc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
void vDlg3200Command(HWND hDlg, WPARAM wParam);
INT_PTR CALLBACK Dlg3380Proc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT Dlg3380RefreshItem(HWND hDlg, WORD wControl, WORD wValue);
void vUpdateDlg3380(HWND hDlg, UIPARAMBLOCK* pBlock);
void vFillFoldStapleList3380(HWND hDlg);
rx::ui::DialogTemplate Dlg3200Template();
rx::ui::DialogTemplate Dlg3380Template();

// ---- secure print (1800) and box save (2001) ----
// The stored form of passwords is the entry layer's CopyScrambledText
// (entry/entry.h): kind 1 secure print, 3 authentication, 4 account track.
// Clears a plain-text work buffer.
void vWipeText(LPWSTR p, size_t cch);
// The character filters of the text-entry edits (TRUE: the key passes).
BOOL bPrintableAsciiAllowed(WCHAR wch);
BOOL bBoxDigitAllowed(WCHAR wch);
// The byte-length rule: the edit's text in the ANSI code page may not grow
// beyond cbLimit bytes; '"', '+' and '^' never pass.
BOOL bByteLengthAllowed(HWND hEdit, WCHAR wch, int cbLimit);
// The ANSI byte length of a text.
int iAnsiByteLength(LPCWSTR pszText);
// The position of the first character (a surrogate pair is one) that the
// ANSI code page cannot hold; -1 when it holds them all.
int iFirstCharacterLacking(LPCWSTR pszText);
void vShowInvalidCharMessage(HWND hDlg, WORD wMaskState, int iKind);
void vShowNameTooLongMessage(HWND hDlg, int iKind);
INT_PTR CALLBACK SecurePrintDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK BoxSaveDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
rx::ui::DialogTemplate SecurePrintTemplate();
rx::ui::DialogTemplate BoxSaveTemplate();

// ---- authentication and account track (2950) ----
INT_PTR CALLBACK AuthenticationDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT AuthenticationDialogRefreshItem(HWND hDlg, WORD wControl, WORD wValue);
rx::ui::DialogTemplate AuthenticationTemplate();

// ---- binding margin (2300) ----
INT_PTR CALLBACK BindingMarginDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT BindingMarginDialogRefreshItem(HWND hDlg, WORD wControl, WORD wValue);
// An edit's margin text: 1 valid; 0 with the corrected value (minimum for an
// empty or non-numeric text, maximum above the range).
BOOL bParseMarginText(LPCWSTR pszText, int cch, WORD wMaximum, WORD wMinimum, WORD* pwCorrected);
rx::ui::DialogTemplate BindingMarginTemplate();

// ---- N-up details (2900) ----
INT_PTR CALLBACK NupDetailsDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT NupDetailsDialogRefreshItem(HWND hDlg, WORD wControl, WORD wValue);
rx::ui::DialogTemplate NupDetailsTemplate();

// ---- paper types (2910), paper type edit (2920), OHP interleave (2020) ----
INT_PTR CALLBACK PaperTypeDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT PaperTypeDialogRefreshItem(HWND hDlg, WORD wControl, WORD wValue);
INT_PTR CALLBACK PaperTypeEditDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT PaperTypeEditDialogRefreshItem(HWND hDlg, WORD wControl, WORD wValue);
INT_PTR CALLBACK OhpInterleaveDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT OhpInterleaveDialogRefreshItem(HWND hDlg, WORD wControl, WORD wValue);
// The list-view subclass that repaints whole rows (the saved procedure is
// the third pointer of the parent dialog's context).
LRESULT CALLBACK FullRowListViewProc(HWND hList, UINT uMsg, WPARAM wParam, LPARAM lParam);
rx::ui::DialogTemplate PaperTypeTemplate();
rx::ui::DialogTemplate PaperTypeEditTemplate();
rx::ui::DialogTemplate OhpInterleaveTemplate();

// ---- custom paper size (2200) ----
INT_PTR CALLBACK CustomSizeDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
rx::ui::DialogTemplate CustomSizeTemplate();
LONG ToInchThousandths(WORD wUnit, LONG lValue);
// Accessors of the ten user papers (index 0 to 9); 0 without a list.
INT iGetUserPaperName(UIPARAMBLOCK* pBlock, INT i, LPWSTR pszBuffer, INT cchMax);
BOOL bSetUserPaperName(UIPARAMBLOCK* pBlock, INT i, LPCWSTR pszText, INT cchMax);
LONG lGetUserPaperDimension(UIPARAMBLOCK* pBlock, INT i, LPCWSTR pszItem);
BOOL bSetUserPaperDimension(UIPARAMBLOCK* pBlock, INT i, LPCWSTR pszItem, LONG lValue);
WORD wGetUserPaperUnit(UIPARAMBLOCK* pBlock, INT i);
BOOL bSetUserPaperUnit(UIPARAMBLOCK* pBlock, INT i, WORD wUnit);
WORD wGetUserPaperFlag(UIPARAMBLOCK* pBlock, INT i);
BOOL bSetUserPaperFlag(UIPARAMBLOCK* pBlock, INT i);
// The text of entry 1 to 10 for a list: kind 1 the name, kind 2 the name and
// size (at least 85 bytes), kind 3 nothing.
BOOL bGetUserPaperCaption(UIPARAMBLOCK* pBlock, INT iEntry, LPWSTR pszBuffer, INT cbBuffer, INT iKind);
// The custom-size parser: thousandths of the typed number (at most 32
// characters read, 5 fraction digits); a number whose thousandths do not
// fit in 32 bits gives 0x7FFFFFFF, above every size limit.
LONG lParseSizeText(LPCWSTR pszText);
// Whether the user may change printer data: writes and deletes "DUMMY".
BOOL ProbePrinterWriteAccess(HANDLE hPrinter);

}  // namespace rxpi
