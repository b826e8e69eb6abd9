// The property-sheet session (document and device sheets), the pages it
// creates, the commit of an apply and the page-event drawing helpers.
#pragma once

#include <string>

#include "entry/entry.h"
#include "rx/compstui.h"
#include "rx/prsht.h"
#include "rx/winuser.h"
#include "settings/devmode.h"
#include "settings/optiondb.h"
#include "settings/uiblock.h"

namespace rxpi {

// One opening of a sheet, from INIT to DESTROY; the host's UserData.
struct SHEETSESSION {
    HANDLE hPrinter;
    DWORD dwPermission;            // 1: the user may change the settings
    DEVMODEREQUEST* pRequest;      // document sheet: the merge request; device sheet: null
    HPROPSHEETPAGE hLastPage;      // the host's handle of the last page added
    HANDLE hComPropSheet;
    PFNCOMPROPSHEET pfnComPropSheet;
    OPTIONDB* pdb;
    DRVDEVMODE* pdm;               // the DEVMODE the sheet edits
    UIPARAMBLOCK* pBlock;
    // The caller's output DEVMODE and its size (document sheet).
    DEVMODEW* pdmOut;
    DWORD cbOut;
    DWORD fMode;
};

constexpr int kDocumentSheet = 0;
constexpr int kDeviceSheet = 1;
constexpr DWORD kSheetIconId = 64062;
constexpr DWORD kRequestBufferSize = 3328;

LONG DocumentSheetsCallback(PROPSHEETUI_INFO* pInfo, LPARAM lParam);
LONG DeviceSheetsCallback(PROPSHEETUI_INFO* pInfo, LPARAM lParam);
BOOL SetSheetPermission(SHEETSESSION* pSession, DWORD dwFlags, int iKind);
// Fills one descriptor per page of the sheet kind; answers their number.
int FillPageDescriptors(SHEETSESSION* pSession, PROPSHEETUI_INFO* pInfo, int iKind, PROPSHEETPAGEW* pPages);
BOOL CreateDriverPages(SHEETSESSION* pSession, PROPSHEETUI_INFO* pInfo, int iKind);
// The session whose block field the pages were given.
SHEETSESSION* pSessionOfBlockField(UIPARAMBLOCK** ppBlock);
// The state a sheet of the kind shows, prepared from its block before the
// pages: the output size and zoom of the last apply, the user papers and
// their margins, the tray media, the per-page list, the enable pass and
// the availability of every option, and (document sheet) what the starting
// DEVMODE does not allow resolved. The preset setting file is written from
// a block prepared the same way, so that recalling it on a sheet of the
// defaults changes nothing.
void vPrepareUiState(UIPARAMBLOCK* pBlock, int iKind);
// After the preparation: each setting of the block whose value differs from
// the value kept in pKept (settings kept with other installed units, before
// anything fitted them to the printer) joins the adjustments of the initial
// resolution, so that the notice the block tells names it, whatever changed
// it and whatever the state of its control (ADJUST_CAUSE_KEPT). The entries
// of the per-page list in use are fitted to the printer, each setting
// changed joining them too (FitPageListToPrinter), with or without pKept:
// this is the one comparison of what a person kept with what the sheet
// and the job use.
// With pKeptFitted (the same settings fitted to the printer as a job of
// them gets them), only the settings the fitting changed are compared: the
// block was made from a caller's DEVMODE, whose other choices are its own.
void vNoteKeptSettings(UIPARAMBLOCK* pBlock, OPTIONDB* pdb, HANDLE hPrinter, const DRVDEVMODE* pKept,
                       const DRVDEVMODE* pKeptFitted = nullptr);

// ---- pages ----
// The page templates of a sheet kind, in their order; *pc receives the count.
const WORD* pPageTemplates(int iKind, int* pc);
// The procedure of a page: the product's page of the pages' table
// (ui/pages/pagetable.cpp), else the generic page laid out from the items.
DLGPROC pfnPageProcOf(WORD wTemplate);
// Registers the page templates under the library's module (once per module):
// the product's templates where the pages' table has them, else generic ones.
void vRegisterPageTemplates(HINSTANCE hModule);

// ---- commit ----
void CommitCurrentValues(UIPARAMBLOCK* pBlock);
void vCommitRecallScope(UIPARAMBLOCK* pBlock);
void vSaveUserListsOnApply(UIPARAMBLOCK* pBlock, INT iMode);
// Once per block: a warning that names the stored user lists found out of
// range or incomplete when the block was made and what is wrong with each
// (25780 or, for a list not stored whole, 25795, with 25781 to 25789,
// caption 25790); lists out of range are not saved, incomplete ones are
// stored whole again at the next apply. The device sheet, whose apply
// stores no list (bAppliesLists FALSE), says that the printing preferences
// store it whole (25800 for 25795).
void vReportStoredListFaults(HWND hPage, UIPARAMBLOCK* pBlock, BOOL bAppliesLists = TRUE);
// Once per block, before those: the printer's default lists that its first
// use could not store when the block was made (dwDefaultListsError), with
// the system's reason (25840, caption 25790); the next use stores them.
void vReportDefaultListsError(HWND hPage, UIPARAMBLOCK* pBlock);
// Once per block, after it: the kept watermark whose list entry is not
// stored for the printer any more (sLostWatermarkEntry), which the sheet
// shows replaced by the list's first entry (25843, caption 25790).
void vReportLostWatermark(HWND hPage, UIPARAMBLOCK* pBlock);
// Tells once per block, on the first page made, that the custom paper size
// the printing preferences keep is not the size the printer stores under
// its number any more (the sheet shows the size stored); the device sheet
// marks it told, as it shows no paper.
void vReportChangedCustomSize(HWND hPage, UIPARAMBLOCK* pBlock);

// Reports the stored lists left as they are (vReportStoredListFaults) and a
// kept custom size stored otherwise now (vReportChangedCustomSize), then
// sets the restricted-host flag on Windows 2000.
void vSetRestrictedHostFlag(HWND hPage, UIPARAMBLOCK* pBlock);
BOOL bIsWindows2000();
BOOL bIsOtherHostProcess();

// ---- page-event drawing ----
LONG SinTenthDegree(LONG lAngle);
LONG CosTenthDegree(LONG lAngle);

}  // namespace rxpi

namespace rxpi {

#pragma pack(push, 1)
// The form overlay handed to the PCL XL renderer.
struct OVERLAYREC {
    BYTE bMode;        // 1 none, 2 create, 3 and 4 use; 0 otherwise
    BYTE abZero[3];
    WCHAR szPath[MAX_PATH];
    DWORD dwSize;      // of the form file, modes 3 and 4
};
// What bPrepareOverlayRecord decides on.
struct FORMCONFIRMREQUEST {
    BYTE bMode;
    BYTE bConfirm;
    WORD wZero;
    WCHAR szPath[MAX_PATH];
    WCHAR szText[260];
    WCHAR szCaption[MAX_PATH];
    DWORD dwStyle;
};
#pragma pack(pop)
static_assert(sizeof(OVERLAYREC) == 528);

BOOL bPrepareOverlayRecord(OVERLAYREC* pOut, const FORMCONFIRMREQUEST* pIn);
int ConfirmFormOverlay(HANDLE hPrinter, HDC hdc, int ev, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut);
void vSendFontSubstitutionTable(HANDLE hPrinter, HDC hdc, int ev, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut);
int PrintWatermarkOnPage(HANDLE hPrinter, HDC hdc, int ev, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut);
BOOL DrawTextOutline(HDC hdc, int x, int y, const RECT* pRect, LPCWSTR pszText, int iPenWidth, COLORREF cr);
// Tests: the escapes of the page steps go through this function instead of
// ExtEscape (null: ExtEscape again), to answer as a failing device would.
using PFNPAGEESCAPE = int (*)(HDC hdc, int iEscape, int cjIn, LPCSTR pvIn, int cjOut, LPSTR pvOut);
void vSetPageEventEscape(PFNPAGEESCAPE pfn);
// The last step of the document-event chain; 1 for every event.
int OnPageEventDraw(HANDLE hPrinter, HDC hdc, int ev, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut);

}  // namespace rxpi
