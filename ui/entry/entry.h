// The printer-interface library's entry layer: the exports' workers, the
// DEVMODE glue, the device capabilities and the document-event chain.
#pragma once

#include <string>

#include "rx/winddiui.h"
#include "rx/wintypes.h"
#include "settings/devmode.h"
#include "settings/paramtables.h"
#include "settings/usertypes.h"

struct LOGFONTW;
struct TEXTMETRICW;

struct OPTIONDB;
struct PROPSHEETUI_INFO;

namespace rxpi {

// ---- module state ---------------------------------------------------------------
HMODULE hModuleOfLibrary();
// The document sheet's callback of the property-sheet session (ui/sheet).
LONG DocumentSheetsCallback(PROPSHEETUI_INFO* pInfo, LPARAM lParam);
// The device sheet's callback of the property-sheet session (ui/sheet).
LONG DeviceSheetsCallback(PROPSHEETUI_INFO* pInfo, LPARAM lParam);
void vSetModuleOfLibrary(HMODULE hModule);

// ---- DEVMODE glue -----------------------------------------------------------------
constexpr LONG kDrvDevmodeSize = DRVDEVMODE_SIZE;  // 3328
WORD GetDriverExtraSize();                         // 3108

// One DEVMODE merge: the request's buffer receives the merged DEVMODE; the
// option database is left open in the request on success (its owner closes
// it).
struct DEVMODEREQUEST {
    HANDLE hPrinter;
    LPWSTR pPrinterName;
    DRVDEVMODE* pResult;
    const DEVMODEW* pdmIn;
    DEVMODEW* pdmOut;
    DWORD fMode;
    DRVDEVMODE* pBuffer;
    OPTIONDB* pdb;
    // The document sheet's own merge: the sheet settles what the merged
    // settings do not allow itself (and tells the person); every other
    // merge settles them as the sheet would.
    BOOL bForSheet;
    // The document sheet's merge of settings kept with other installed
    // units than the printer has now: those settings as they were kept,
    // before anything was fitted to the printer (a new block, deleted by
    // the owner of the request), so that the sheet names each setting that
    // differs from them. Null otherwise.
    DRVDEVMODE* pKept;
    // With pKept, when the caller's DEVMODE was made for the printer's
    // units already (an application's copy of the printer's settings, which
    // the fitting settled before the caller changed what it changes): the
    // person's kept settings as a job of them gets them (fitted to the
    // printer, settled as the sheet settles them), so that the sheet names
    // what the fitting changed and not what the caller chose. Null
    // otherwise; a new block, deleted with pKept.
    DRVDEVMODE* pKeptFitted;
};

BOOL MergeDevModeForUi(DEVMODEREQUEST* pReq);
// What settling kept settings changed to match the printer, as the document
// sheet opened on them tells it: its title and text (empty: nothing to tell).
struct SETTLENOTICE {
    WCHAR szTitle[64];
    WCHAR szText[16384];
};
// Settles a merged DEVMODE as the document sheet opened on it would show it
// (its preparation, with the resolution of what the settings do not allow)
// and writes that back into it; FALSE when no block could be made (the
// DEVMODE is then as it was). With pNotice, what the sheet would have told
// of it. A build without the sheet leaves it as it is. With pKept (the
// settings as the person kept them, before anything was fitted to the
// printer), the notice names every setting the job gets otherwise than it
// was kept, whatever changed it.
BOOL bSettleAsDocumentSheet(OPTIONDB* pdb, HANDLE hPrinter, DRVDEVMODE* pdm, SETTLENOTICE* pNotice = nullptr,
                            const DRVDEVMODE* pKept = nullptr);
// The entries of the per-page list a job of pdm uses fitted to what the
// printer has, as the document sheet opened on pdm fits them (one
// comparison: FitPageListToPrinter): pRecords (cRecords records, the list
// as stored) are fitted in place; without them, the list of the per-user
// store. With pNotice, what was changed, as the sheet names it (empty:
// nothing). TRUE when something was changed. A build without the sheet
// changes nothing.
BOOL bFitPageListAsDocumentSheet(OPTIONDB* pdb, HANDLE hPrinter, const DRVDEVMODE* pdm, PAGERECORD* pRecords,
                                 SHORT cRecords, SETTLENOTICE* pNotice = nullptr);
// The same merge into a new block of two DRVDEVMODEs (the first is the
// result; free it with vFreeMergedBlock), or null. With pNotice, what the
// merge settled, as the sheet tells it (empty when nothing was settled).
DRVDEVMODE* MergeCallerDevMode(HANDLE hPrinter, LPWSTR pPrinterName, const DEVMODEW* pdmIn,
                               SETTLENOTICE* pNotice = nullptr);
// What a job of the printer that starts from the settings kept for it (the
// person's printing preferences, else the printer's default settings) is
// told of them: the settings that the installed options the printer has now
// no longer allow, changed to match it, as the document sheet opened on
// them tells it. FALSE when they were kept with the printer's units (the
// merge then is not made) or nothing changed.
BOOL bKeptSettingsNotice(HANDLE hPrinter, LPWSTR pPrinterName, SETTLENOTICE* pNotice);
void vFreeMergedBlock(DRVDEVMODE* pBlock);
// The text (uText: its number, the size kept, the name and size stored) of
// a custom paper size (User Defined Size 1 to 9, paper code sPaper) that
// the person's printing preferences keep with another size than the
// printer stores under its number now: the sizes went with a registry lost
// and were not defined again, or the size was defined anew since. FALSE
// when the preferences keep another paper or the size stored.
BOOL bChangedCustomSizeText(HANDLE hPrinter, SHORT sPaper, UINT uText, LPWSTR pText, int cchText);
// The dmSpecVersion a DEVMODE's size implies (0 for null).
WORD DevmodeVersionOfSize(const DEVMODEW* pdm);
// Copies public part and driver extra as far as both sizes allow; the
// target keeps its sizes and driver version. -1 when either is unknown.
LONG CopyDevmodeParts(const DEVMODEW* pSource, DEVMODEW* pTarget);
// Writes the merged DEVMODE into a caller's output of cbOut bytes (never
// more); TRUE when anything was copied.
BOOL CopyDevmodeToCallerSize(const DRVDEVMODE* pMerged, const DEVMODEW* pIn, DEVMODEW* pOut, DWORD cbOut);
void StoreUserModeFlag(HANDLE hPrinter);
// GetPrinterW / GetPrinterDriverW into a new block (free with vFreeInfo).
void* pGetPrinterInfo(HANDLE hPrinter, DWORD dwLevel);
void* pGetPrinterDriverInfo(HANDLE hPrinter, DWORD dwLevel);
void vFreeInfo(void* p);

LONG DocumentSheetsEntry(void* pPSUIInfo, LPARAM lParam);
LONG DocumentPropertiesWorker(HWND hwnd, HANDLE hPrinter, LPWSTR pDeviceName, DEVMODEW* pdmOut,
                              DEVMODEW* pdmIn, DWORD fMode);
LONG AdvancedDocumentPropertiesWorker(HWND hwnd, HANDLE hPrinter, LPWSTR pDeviceName, DEVMODEW* pdmOut,
                                      DEVMODEW* pdmIn);
BOOL ConvertDevModeWorker(LPWSTR pPrinterName, DEVMODEW* pdmIn, DEVMODEW* pdmOut, LONG* pcbNeeded, DWORD fMode);
BOOL PrinterEventWorker(LPWSTR pPrinterName, int iEvent, DWORD dwFlags, LPARAM lParam);

// ---- per-job lookups of the page-event drawing ------------------------------------
struct WATERMARKINFO {
    LONG lStyle;
    LONG lSize;
    LONG lAngle;
    WCHAR szFace[32];
    WCHAR szText[33];
    LONG lOffsetX;
    LONG lOffsetY;
    COLORREF crColor;
};
struct FORMCAPTIONINFO {
    WCHAR szPath[MAX_PATH];
    DWORD dwStyle;
    WCHAR szText[256];
};
constexpr int kWatermarkEntries = 51;
// FALSE (record unfilled) when the list cannot be read or the job's index
// lies outside it.
BOOL GetWatermarkForJob(const PRIVATEDEVMODE* pJob, WATERMARKINFO* pOut);
// The same, with what tells whether the job's watermark is stored: a list
// not stored whole is read as far as it is whole, and an entry past that
// part is not drawn (FALSE). *pFault gets the list's first fault (kind
// REGLIST_FAULT_NONE when the list was read whole), *pcEntries the entries
// the list holds as read (-1 when it could not be read at all: no memory).
BOOL GetWatermarkForJobChecked(const PRIVATEDEVMODE* pJob, WATERMARKINFO* pOut, REGLISTFAULT* pFault,
                               int* pcEntries);
// What is wrong with a stored list (one of 25785 to 25789), with the string
// library loaded.
std::u16string StoredListFaultText(const REGLISTFAULT& fault);
void GetFormCaptionForJob(const PRIVATEDEVMODE* pJob, FORMCAPTIONINFO* pOut);
// The caption's format with the first "%s" replaced by the file name and
// every other character copied as it is; cut to cchOut - 1 characters.
void vFormatFormCaption(LPCWSTR pFormat, LPCWSTR pFileName, LPWSTR pOut, int cchOut);

// ---- device capabilities -----------------------------------------------------------
DWORD DeviceCapabilitiesDispatch(HANDLE hPrinter, LPWSTR pDeviceName, WORD iDevCap, void* pvOutput,
                                 DEVMODEW* pDevMode);

// ---- document events -----------------------------------------------------------------
int DocumentEventDispatch(HANDLE hPrinter, HDC hdc, int iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut);
// The display form of a path: directory and file-name parts of 32 or more
// characters cut to 29 and "...".
void vShortenPathForDisplay(LPWSTR pOut, int cchOut, LPCWSTR pPath);
// The secure-print password un-complemented (at most 11 characters with
// the terminator); kinds 3 and 4 (authentication and account track
// passwords) take at most 32 and 8 units, a zero unit only after a shorter
// text. The same call complements.
void CopyScrambledText(LPCWSTR pSource, LPWSTR pDest, int iKind);

// ---- page program and tab pages ------------------------------------------------------
// Draws one tab text on the printer DC in MM_TEXT, black and transparent,
// at the device point of the position variant, restoring the DC.
BOOL bDrawTabText(HDC hdc, INT iPosition, LPCWSTR pText, INT iPointSize, INT iStyle, INT iOrientation,
                  INT iAlignment, LPCWSTR pFace);
// The character set of the first TrueType family of that exact name on the
// DC, 1 without one.
BYTE cFaceCharset(HDC hdc, LPCWSTR pFace);
// The tab text's LOGFONT on the DC (its resolution and the face's character
// set); the seventh argument is not used.
void vBuildTabFont(HDC hdc, INT iPosition, LPCWSTR pFace, INT iPointSize, INT iStyle, INT iOrientation, INT iUnused,
                   LOGFONTW* plf);
// EnumFontFamiliesW callback: in mode 0 every TrueType family whose name does
// not start with "@" goes into the list box (at most 31 characters).
struct TTFACELISTCTX {
    INT iMode;
    HWND hWnd;
    INT iListId;
};
int CALLBACK TrueTypeFaceListProc(const LOGFONTW* plf, const TEXTMETRICW* ptm, DWORD dwType, LPARAM lParam);

// ---- job identifier (jobident.h) ----------------------------------------------------
// 26 upper-case hex digits: the hardware address of the host's first
// network adapter (or, without one, "ACDE4800" and four random digits),
// then month, day, hour, minute, second (two digits each) and milliseconds
// (four).
int MakeJobIdentifier(LPWSTR pOut, int cchMax);
// Registers the job with the notification library RUVAQPN.DLL of the
// driver directory; its result, 0 when it was not called.
int RegisterJobNotification(HANDLE hPrinter, LPCWSTR pJobId, LPCWSTR pPrinterName);

}  // namespace rxpi
