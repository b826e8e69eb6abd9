// The form page (template 400): the form (overlay) mode of a job, the user's
// list of form files ("*.ztf") in a sortable list view, browsing for a form
// file and the checks of the chosen file when the page is left.
//
// The list helpers (bResetFormFileList, bAddFormFile, the compatibility test,
// the default library folder) are used by the setting library too.
//
// The first-page flag of the print mode (mode 4 shown as mode 3 with the flag)
// is the block's sFormCheck2Current / sFormCheck2Applied pair, from which the
// settings core writes mode 4 into the job DEVMODE.
#pragma once

#include "entry/formclaims.h"
#include "pages/pagepattern.h"
#include "rx/wingdi.h"

struct FORMLIST;

namespace rxpi {

constexpr WORD kFormPageId = 400;
constexpr DWORD kFormHelpContext = 2005;
constexpr int kFormPathCch = 260;
// Redraw words the page writes.
constexpr DWORD kFormRedrawInit = 0x44B;
constexpr DWORD kFormRedrawApply = 0x46B;
constexpr DWORD kFormRedrawActivate = 0x40B | 0x10 | 0x40;

// The file list's capacity.
constexpr int kFormFiles = 100;

struct FORMPAGECTX {
    HWND hPage;                    // first: the page window
    UIPARAMBLOCK* pBlock;          // then the block
    UIPARAMBLOCK** ppBlockField;
    BYTE bSelected;                // selected row; 255: none
    WCHAR szPagePath[kFormPathCch];
    BYTE abSortAscending[4];       // per column: 0 descending, 1 ascending
    int iSortColumn;
    BOOL bFound;                   // set by the list lookup
    // Pictures: 2366 active/inactive, 2367 active/ordered/inactive, 2368
    // active/inactive.
    HGLOBAL ahPictures[7];
    HMODULE hResources;            // the string-resource library, held while the page lives
    // The existing file the person said, while the page lives, may be
    // written over by the form of the next job (a yes to the overwrite
    // question, or to the save dialog's when browsing). Every other
    // existing file named in create mode is asked for at OK, whatever put
    // it into the edit boxes (a row, the row put back after a delete, the
    // kept path of the last sheet, a recall).
    WCHAR szOverwriteAllowed[kFormPathCch];
    // The digest of that file when the person said yes, kept with the
    // person's forms at OK.
    char szOverwriteDigest[65];
    // The create path the page was opened with: a file this person's own
    // job made there is theirs to make again without the question.
    WCHAR szOpenedCreatePath[kFormPathCch];
};

// ---- the procedure and refresh ----
INT_PTR CALLBACK FormPageProc(HWND hPage, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT FormPageRefreshItem(HWND hPage, WORD wControl, WORD wValue);
void vUpdateFormPage(HWND hPage, UIPARAMBLOCK* pBlock);
void vApplyFormPage(UIPARAMBLOCK* pBlock, HWND hPage);
rx::ui::DialogTemplate FormTemplate();
const rx::ui::DialogItem* pFormTemplateItems(int* pc);

// ---- the form list (callable without a page) ----
FORMLIST* pGetFormList(UIPARAMBLOCK* pBlock);
WCHAR (*pGetFormFileEntries(UIPARAMBLOCK* pBlock))[kFormPathCch];
// Clears every entry up to the first empty one; count 0. 1.
BOOL bResetFormFileList(UIPARAMBLOCK* pBlock);
void vClearFormFileList(UIPARAMBLOCK* pBlock);
// Adds a path (an equal one, case aside, is kept); the entry's index, or -1
// when the list is full or absent.
int bAddFormFile(UIPARAMBLOCK* pBlock, LPCWSTR pszPath);
// Removes entry i and moves the later ones up.
void vRemoveFormFile(UIPARAMBLOCK* pBlock, int i);
// The form's printer language when it is a form of this driver made for the
// other one than the block's (DRIVERINFO_LANGUAGE_PCL5 or _PCLXL), else 0.
// Such a form stays in the list without a row: it is offered only in a
// sheet of its own language.
int iFormOtherLanguage(UIPARAMBLOCK* pBlock, LPCWSTR pszPath);
// The text that names a form of that language (one %s: the path).
UINT uFormLanguageText(int iLanguage);
// 0 incompatible (also when the file has no driver information), 1
// compatible, 2 compatible but made with a higher colour capability.
int iCheckFormCompatibility(UIPARAMBLOCK* pBlock, LPCWSTR pszPath);
// The file opens for reading, or fails only for a sharing violation.
BOOL bFormFileOpens(LPCWSTR pszPath);
// Whether the file itself or its folder is gone (what drops an entry).
BOOL bFormFileGone(LPCWSTR pszPath);
// Size in KB as the list shows it: (bytes + 712) / 1024, at least 1.
DWORD dwFormSizeKB(DWORD dwBytes);
// Size and last-write time cells of a file; FALSE when it cannot be asked.
BOOL bGetFormFileInfo(LPCWSTR pszPath, LPWSTR pszDate, int cchDate, LPWSTR pszSize, int cchSize);
// The documents folder through SHFOLDER.DLL, else the Windows directory.
BOOL GetDefaultLibraryFolder(LPWSTR pszOut, int cch);

// ---- path rules ----
BOOL bHasFolder(LPCWSTR psz);
// Offset just after the last backslash (0 when none).
int iNameOffset(LPCWSTR psz);
// Extension test: empty, or longer than 4 ending in ".ztf" (with case).
BOOL bHasFormExtension(LPCWSTR psz);
void vMakeFormDisplayPath(HWND hPage, LPWSTR pszOut, int cch, LPCWSTR pszText);

// ---- the list view and the edit boxes ----
void vInsertFormColumns(HWND hPage);
void vFillFormList(HWND hPage, UIPARAMBLOCK* pBlock);
void vInsertFormRow(HWND hPage, int iPos, UIPARAMBLOCK* pBlock, LPCWSTR pszPath);
void vSelectFormRow(FORMPAGECTX* c);
void vFillFormEditBoxes(FORMPAGECTX* c, int iSource);
void vRebuildFormFileList(HWND hPage, UIPARAMBLOCK* pBlock);
BOOL bFindFormInList(FORMPAGECTX* c, LPCWSTR pszPath);
int CALLBACK FormListCompare(LPARAM l1, LPARAM l2, LPARAM lPage);
void vSortFormList(HWND hPage, FORMPAGECTX* c, int iColumn);
void vCreateFormPictures(FORMPAGECTX* c);
void vPaintFormPictures(FORMPAGECTX* c);
void vFreeFormPictures(FORMPAGECTX* c);

// ---- browsing and the leave check ----
WORD wBrowseFormFile(HWND hPage, LPWSTR pszFile, int iMode);
void vBrowseFormFile(HWND hPage, FORMPAGECTX* c);
BOOL bCheckFormFileOnLeave(HWND hPage, FORMPAGECTX* c, UIPARAMBLOCK* pBlock);
void vShowFormFileError(HWND hPage, LPCWSTR pszText, int iMode, int iKind);
BOOL bIsFormFolderWritable(HWND hPage, LPCWSTR pszPath, UIPARAMBLOCK* pBlock);
int iAskOverwriteFormFile(HWND hPage, LPCWSTR pszPath);

}  // namespace rxpi
