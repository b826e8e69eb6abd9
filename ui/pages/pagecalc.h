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
BOOL vLoadCurrentPageList(HWND hWnd, UIPARAMBLOCK* pBlock);
BOOL vStoreCurrentPageList(HWND hWnd, UIPARAMBLOCK* pBlock);
void vFillPageSettingsList(HWND hPage, UIPARAMBLOCK* pBlock);
INT iGetSelectedPageEntry(HWND hPage, UIPARAMBLOCK* pBlock);

// ---- per-page entry check ----
#define PAGEENTRY_VALUES 12
struct PAGEENTRYCHECK {
    SHORT asSaved[PAGEENTRY_VALUES];
    LONG alResult[6];   // tray, print type, staple, staple stop, punch, tab printing
    WORD wState;
};
void vSaveEntryValues(UIPARAMBLOCK* pBlock, PAGEENTRYCHECK* pCheck);
void vRestoreEntryValues(UIPARAMBLOCK* pBlock, PAGEENTRYCHECK* pCheck);
void vResetEntryCheck(UIPARAMBLOCK* pBlock, PAGEENTRYCHECK* pCheck);
// Mode 1 only checks (result flags); any other mode also corrects.
BOOL ResolveEntryConstraints(HWND hWnd, UIPARAMBLOCK* pBlock, PAGEENTRYCHECK* pCheck, INT iMode);

// The per-page list the block has chosen (InterSheetListData_nCurrent) in
// the per-user lists store; null when the feature or the store is missing.
struct INTERSHEETENTRY;
INTERSHEETENTRY* pCurrentPageListEntry(UIPARAMBLOCK* pBlock);
