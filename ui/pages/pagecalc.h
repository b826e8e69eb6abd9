// Computations of the pages that the constraint engine calls: the copies
// clamp, the zoom after a change, the derived layout words, the margins of
// user-defined papers, the custom-size range, the unit conversions, the
// binding-margin clamp and its message, the per-page working list and the
// per-page entry check. They work on the UIPARAMBLOCK; a window argument may
// be null (nothing is shown then).
#pragma once

#include "rx/wintypes.h"

struct UIPARAMBLOCK;

// ---- Setup page computations ----
void vClampCopies(HWND hPage, UIPARAMBLOCK* pBlock, BOOL bForce);
void vUpdateZoomForChange(HWND hPage, UIPARAMBLOCK* pBlock, WORD wControl);
void vRecomputeZoom(HWND hPage, UIPARAMBLOCK* pBlock);
void vComputePaperZoom(UIPARAMBLOCK* pBlock);
void vComputeMarginZoom(UIPARAMBLOCK* pBlock);
// The binding-margin zoom: the margin (0.01 mm / 100), the zoom and the
// printable sizes it compared (after the margin); every pointer may be null.
void vComputeBindingMarginZoom(UIPARAMBLOCK* pBlock, WORD* pwMargin, WORD* pwZoom, LONG* plOrigWidth,
                               LONG* plOrigLength, LONG* plOutWidth, LONG* plOutLength);
void vGetPrintableSize(UIPARAMBLOCK* pBlock, SHORT sPaper, LONG* plWidth, LONG* plLength);
void ComputePaperMargins(UIPARAMBLOCK* pBlock, WORD wSide, SHORT sPaper);
// One direction of a user paper's margins: the excess over the source's
// largest printable size split in two (the first side takes the odd
// hundredth), each side raised to the source's least margin.
void vSplitPaperExcess(LONG lSize, LONG lPrintable, LONG lLeastFirst, LONG lLeastSecond, LONG* plFirst,
                       LONG* plSecond);
// The block's geometry of a user-defined paper of side 111 or 114: width,
// length, left, top, right and bottom margin in 0.01 mm; null otherwise.
const LONG* pUserPaperGeometry(UIPARAMBLOCK* pBlock, WORD wSide);
void vDeriveLayoutMode(UIPARAMBLOCK* pBlock);

// ---- custom paper size ----
BOOL bIsCustomSizeInRange(HWND hWnd, UIPARAMBLOCK* pBlock);
// Thousandths of an inch to tenths (hundredths) of a millimetre for unit 1;
// any other unit keeps the value (hundredths: value times 100).
LONG ToMmTenths(WORD wUnit, LONG lValue);
LONG ToMmHundredths(WORD wUnit, LONG lValue);

// ---- binding margins ----
#define BINDMARGIN_FRONT_LIMIT 0x10
#define BINDMARGIN_BACK_LIMIT 0x20
#define BINDMARGIN_FRONT_VALUE 0x100
#define BINDMARGIN_BACK_VALUE 0x200
// Allowed ranges of the front and back binding margins and the values
// clamped into them; every pointer may be null (the block's current values
// are then clamped in place). The result has the bits above.
DWORD dwClampBindingMargins(UIPARAMBLOCK* pBlock, SHORT* psFrontMax, SHORT* psFrontMin, SHORT* psBackMax,
                            SHORT* psBackMin, SHORT* psFront, SHORT* psBack);
// Appends the lines that tell which binding-margin values the clamp bits
// report as corrected; the side named last (0 none, 1 front, 2 back).
WORD AppendBindingMarginMessage(UIPARAMBLOCK* pBlock, DWORD dwBits, LPWSTR pszText, INT cchText);

// ---- per-page lists ----
// The working list of the block and the slot of the list in use
// (InterSheetListData_nCurrent) in the per-user lists store.
BOOL vLoadCurrentPageList(HWND hWnd, UIPARAMBLOCK* pBlock);
BOOL vStoreCurrentPageList(HWND hWnd, UIPARAMBLOCK* pBlock);
void vFillPageSettingsList(HWND hPage, UIPARAMBLOCK* pBlock);
// The entry of the selected row of list view 249 (row - 1); -1 for none or row 0.
INT iGetSelectedPageEntry(HWND hPage, UIPARAMBLOCK* pBlock);

// ---- per-page entry check ----
#define PAGEENTRY_VALUES 12
#define TABEXCLUSION_ROWS 20
// Flag order: tray, print type, staple, staple stop, punch, tab printing, sheet count.
#define ENTRYCHECK_FLAGS 7
struct PAGEENTRYCHECK {
    LONG alFlags[ENTRYCHECK_FLAGS];     // refused (check mode) or replaced (fix mode)
    LONG alRowFlags[TABEXCLUSION_ROWS];
    SHORT asSaved[PAGEENTRY_VALUES];    // tray, type, staple, stop, punch, tab, tab position, media x 4, sheets
    SHORT asReplacement[ENTRYCHECK_FLAGS];
    LONG lTabSwitch;                    // the check follows a click on 2425
    LONG lTabRefused;                   // the user was told tab printing cannot be switched on
};
struct TABEXCLUSION {
    WORD wControl;
    WORD wValue;
};
void vSaveEntryValues(UIPARAMBLOCK* pBlock, PAGEENTRYCHECK* pCheck);
void vRestoreEntryValues(UIPARAMBLOCK* pBlock, PAGEENTRYCHECK* pCheck);
void vResetEntryCheck(UIPARAMBLOCK* pBlock, PAGEENTRYCHECK* pCheck);
// Mode 1 only checks (flags); any other mode also corrects.
BOOL ResolveEntryConstraints(HWND hWnd, UIPARAMBLOCK* pBlock, PAGEENTRYCHECK* pCheck, INT iMode);
void vApplyEntryCheckFixes(UIPARAMBLOCK* pBlock, PAGEENTRYCHECK* pCheck);
// Fits every entry of the block's per-page list in use (its working copy
// and the list in the per-user store) to what the printer has, as preparing
// each entry for its dialog fits it: a refused tray, staple, staple stop,
// punch or two-sided print type (what asks the printer for a tray, a unit or
// paper) takes its first allowed value; the rest stays as it is, and each
// entry's state is checked again (an entry no longer refused is printed, not
// shown grey). Each setting changed is appended to pCtx (when given)
// as an adjustment of cause ADJUST_CAUSE_PAGE_ENTRY with the entry's number
// (from 1) in wSpare. Answers the number of settings changed; 0 without a
// list in use.
struct RESOLVECONTEXT;
SHORT FitPageListToPrinter(UIPARAMBLOCK* pBlock, RESOLVECONTEXT* pCtx);
// The print type that replaces a refused one: the options are walked from
// the last to the first; each allowed one is taken, and the walk stops at 2,
// or at 3 for a two-sided-like document. FALSE when none is allowed.
BOOL sPickPrintTypeFix(const SHORT* psValues, const SHORT* psStates, INT cOptions, BOOL bTwoSided, SHORT* psValue);
BOOL bCheckTabExclusions(HWND hWnd, UIPARAMBLOCK* pBlock, PAGEENTRYCHECK* pCheck, INT iMode);
INT cCountTabExclusions();
// The notices of the entry check: built texts ("caption => value" lines);
// FALSE when there is nothing to tell.
BOOL bEntryFixNoticeText(UIPARAMBLOCK* pBlock, const PAGEENTRYCHECK* pCheck, LPWSTR pszOut, INT cch);
BOOL bTabRefusedNoticeText(HWND hWnd, UIPARAMBLOCK* pBlock, const PAGEENTRYCHECK* pCheck, LPWSTR pszOut, INT cch);

// The per-page list the block has chosen (InterSheetListData_nCurrent) in
// the per-user lists store; null when the feature or the store is missing.
struct INTERSHEETENTRY;
INTERSHEETENTRY* pCurrentPageListEntry(UIPARAMBLOCK* pBlock);
