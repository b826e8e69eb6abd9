// The skeleton every property page and sub-dialog of the library follows:
// the per-window context in DWLP_USER, the table of pages and dialogs (their
// procedures, refresh handlers and templates), the combo fillers, the
// selected-option lookup, the number-edit character filter, sub-dialogs and
// their block snapshots, the settings-library commands, help and the owner
// drawing shared by the pages.
//
// A new page or dialog plugs in with one row in pagetable.cpp (template id,
// procedure, refresh handler, template table) and its own source
// file(s) beside this one: <page>_page.cpp for the procedure and commands,
// <page>_refresh.cpp for the refresh handler, update and fillers,
// <page>_template.cpp for its template table.
#pragma once

#include "rx/dlgtemplate.h"
#include "rx/winuser.h"

struct UIPARAMBLOCK;
struct OPTIONLIST;

namespace rxpi {

// ---- contexts -----------------------------------------------------------------------------------

// First field of every page context. The block field of the session (what
// the page record's lParam points at) is kept for the apply's result.
struct PAGECONTEXT {
    UIPARAMBLOCK* pBlock;
    UIPARAMBLOCK** ppBlockField;
};
// First fields of every dialog context.
struct DIALOGCONTEXT {
    HWND hDlg;
    UIPARAMBLOCK* pBlock;
};

// A zeroed context from a moveable global block, locked and stored in the
// window's DWLP_USER; null (and nothing stored) when memory is short.
void* pAllocWindowContext(HWND hWnd, size_t cb);
template <class T> T* pCreateWindowContext(HWND hWnd) { return static_cast<T*>(pAllocWindowContext(hWnd, sizeof(T))); }
// Unlocks and frees the context and clears DWLP_USER.
void vFreeWindowContext(HWND hWnd);
template <class T> T* pWindowContext(HWND hWnd)
{
    return hWnd != nullptr ? reinterpret_cast<T*>(GetWindowLongPtrW(hWnd, DWLP_USER)) : nullptr;
}
// The block a page's WM_INITDIALOG receives: PROPSHEETPAGEW.lParam points at
// the session's block pointer.
UIPARAMBLOCK** ppBlockFieldOfPageInit(LPARAM lParam);

// ---- the table of pages and dialogs ---------------------------------------------------------------

typedef INT (*PFNREFRESHITEM)(HWND hWnd, WORD wControl, WORD wValue);
typedef rx::ui::DialogTemplate (*PFNTEMPLATE)();
struct PAGEDEF {
    WORD wTemplate;
    DLGPROC pfnProc;              // null: the sheet's generic page (pages not built yet)
    PFNREFRESHITEM pfnRefresh;    // null: no refresh handler
    PFNTEMPLATE pfnTemplate;      // null: no template of its own (the dialog cannot open)
};
// Every row, in order; *pc receives the count.
const PAGEDEF* pPageDefs(int* pc);
// The row of a page or dialog; null when the table has none.
const PAGEDEF* pFindPageDef(WORD wTemplate);
// Registers every template of the table under the module.
void vRegisterPageDefTemplates(HINSTANCE hModule);
// Whether the window runs the procedure of the page or dialog of the id.
BOOL bIsWindowOfPage(HWND hWnd, WORD wTemplate);
// The refresh dispatch: calls the refresh handler of the window that owns the
// item; the owner's id when it has none.
INT RefreshAllPages(HWND hWnd, WORD wControl, WORD wValue);

// Sub-dialog procedures by template id. The table's rows come first; a test
// (or a later page) may set a procedure for an id, which wins; null removes it.
void vSetDialogProc(WORD wTemplate, DLGPROC pfn);
DLGPROC pfnDialogProcOf(WORD wTemplate);
// DialogBoxParamW of the template from the library's own module with its
// procedure. -1 (no template, no procedure, the dialog could not be made)
// comes back as IDCANCEL.
INT_PTR iRunSubDialog(HWND hOwner, WORD wTemplate, LPARAM lInit);

// Runs a sub-dialog on a snapshot of the block: the context's block pointer
// points at the snapshot while it runs; the snapshot is copied back when the
// result is not IDCANCEL (bRestoreOnOk: only for IDOK). Answers the result,
// or -2 when no snapshot could be made (the dialog is not opened).
INT_PTR iRunSubDialogOnSnapshot(HWND hOwner, UIPARAMBLOCK** ppContextBlock, WORD wTemplate, bool bRestoreOnOkOnly);

// The missing-context rule of the dialogs: IDOK and IDCANCEL of a dialog
// whose context could not be made end it with IDCANCEL. TRUE when handled.
BOOL bEndDialogWithoutContext(HWND hDlg, UINT uMsg, WPARAM wParam);

// ---- redraw words ---------------------------------------------------------------------------------

DWORD* pRedrawWord(UIPARAMBLOCK* pBlock, int iWord);

// ---- fillers ------------------------------------------------------------------------------------

// The extra rules of one combo, run for option i after EvaluateOption.
typedef void (*PFNFILLRULE)(UIPARAMBLOCK* pBlock, WORD wControl, OPTIONLIST* pList, WORD wIndex);
// The name an allowed option shows (null: the name in the list).
typedef LPCWSTR (*PFNFILLNAME)(UIPARAMBLOCK* pBlock, WORD wControl, SHORT sValue, LPWSTR pszBuffer, int cch);
struct FILLSPEC {
    WORD wControl;
    bool bOwnerDrawn;
    PFNFILLRULE pfnRule;
    PFNFILLNAME pfnName;
    void (*pfnBefore)(UIPARAMBLOCK* pBlock);
    WORD* pwValueMap;   // one value per option, or null
};
// Evaluates every option of the list, refills the combo (when the window has
// it) with the allowed ones, item data = option value, and corrects a current
// value the rules no longer allow to the default. Answers the combo position
// of the current value. Also without a window or combo the value is corrected.
WORD wFillOptionCombo(HWND hWnd, UIPARAMBLOCK* pBlock, OPTIONLIST* pList, const FILLSPEC& fill);
// The option the selected combo entry stands for: the n-th option that the
// last fill showed (its index field not -1). 0xFFFF when the selection maps
// to no option; the setting must then stay as it is.
WORD wSelectedComboOption(HWND hCombo, const OPTIONLIST* pList);
// Selects the combo position of the list's current value.
void vSelectComboValue(HWND hWnd, WORD wControl, const OPTIONLIST* pList, SHORT sValue);

// ---- number edits --------------------------------------------------------------------------------

// The character filter of the number edits: control characters pass; digits
// pass except a "0" at position 0, or at position 1 after a leading "0".
BOOL bNumberCharAllowed(HWND hEdit, WCHAR wch);
// Reads the typed number unsigned; 0 for an empty text.
UINT uReadEditNumber(HWND hWnd, int iControl);

// ---- commands shared by the pages -----------------------------------------------------------------

// Settings-library commands (2582 to 2587, 2600 to 2649); TRUE when handled.
BOOL bHandleLibraryCommand(HWND hPage, UIPARAMBLOCK* pBlock, WORD wCommand);
// The view radios 163 and 164; refresh is the page's refresh handler.
void vHandleViewRadio(HWND hPage, UIPARAMBLOCK* pBlock, WORD wControl, PFNREFRESHITEM pfnRefresh);
// The sheet host learns that the page applied (CPSFUNC_SET_RESULT, CPSUI_OK).
void vReportApplyResult(UIPARAMBLOCK** ppBlockField);
// Disables every child of the window except the listed ids.
void vDisableAllControls(HWND hWnd, const WORD* pwKeep, int cKeep);

// ---- help -------------------------------------------------------------------------------------------

// {control id, help context id} pairs of every page and dialog, ended by {0, 0}.
extern const DWORD HELPIDTABLE[];
// The context of a control (first pair counts); 0 when none.
DWORD dwHelpContextOf(WORD wControl);
// WM_HELP, WM_CONTEXTMENU and PSN_HELP; TRUE when the message was one of them.
BOOL bHandleHelp(HWND hWnd, UIPARAMBLOCK* pBlock, UINT uMsg, WPARAM wParam, LPARAM lParam, DWORD dwPageContext);

// ---- owner drawing ------------------------------------------------------------------------------

// The library menu (id 0), the previews 166 and 167; TRUE when drawn.
BOOL bDrawSharedItem(HWND hWnd, UIPARAMBLOCK* pBlock, const DRAWITEMSTRUCT* pdis);
BOOL bMeasureSharedItem(HWND hWnd, MEASUREITEMSTRUCT* pmis);
// The background of an owner-drawn combo item: button face when disabled,
// highlight with a focus rectangle with the focus, window colour otherwise.
void vDrawComboItemBackground(const DRAWITEMSTRUCT* pdis, BOOL bFocus);

// The library's module (templates, helper windows).
HINSTANCE hLibraryModule();

// At apply: a setting's current value becomes its applied value (an option
// list may be absent).
template <class T> void Save(T& item) { item.sApplied = item.sCurrent; }
template <class T> void Save(T* list)
{
    if (list != nullptr)
        list->sApplied = list->sCurrent;
}

// An owner-drawn combo item's name in the dialogs' 9-point face, centred
// in the item's height from x on, in the colours of its state.
void vDrawItemNameInDialogFont(const DRAWITEMSTRUCT* pdis, LPCWSTR name, int x, bool focus);

}  // namespace rxpi
