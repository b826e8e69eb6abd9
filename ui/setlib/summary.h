// The settings summary of the library dialogs: a tab control of six tabs,
// one per property page, above a report list view (the tab control's id
// + 3) listing every setting of that page as caption and value rows, and
// the refresh of the paper and output pictures beside them. The rows come
// from one constant table per tab; nothing here changes a setting.
#pragma once

#include "rx/winuser.h"

struct UIPARAMBLOCK;

// Rows a formatter added at index row and on.
typedef WORD (*PFNSUMMARYFORMAT)(UIPARAMBLOCK* pBlock, SHORT sItem, HWND hList, WORD wRow);

// Kinds: 1 on/off, 2 and 3 value caption, 4 number, 5 formatter, 6 nothing,
// 7 on/off gate with a dependent value; 0 ends a table.
struct SUMMARYROW {
    SHORT sKind;
    SHORT sItem;
    LPCWSTR pPrefix;              // put before the caption, or null
    LPCWSTR pFormat;              // kind 4; null = "%d"
    SHORT sGate;                  // item whose value must be non-zero (0: none)
    PFNSUMMARYFORMAT pfnFormat;   // kind 5
};

#define SUMMARY_TABS 6

// The table of a tab (0 to 5), null for other indices.
const SUMMARYROW* pSummaryTable(int iTab);

// Inserts the six tabs, the columns, and fills the list for the selected
// tab; FALSE (the tab control destroyed) when a tab cannot be inserted.
BOOL InitSummaryTabs(HWND hDlg, UIPARAMBLOCK* pBlock, WORD wTab);
void InitSummaryColumns(HWND hDlg, WORD wTab);
// Refills the list for the selected tab; 0 for a null block.
BOOL OnSummaryTabChange(HWND hDlg, WORD wTab, UIPARAMBLOCK* pBlock);
BOOL RefreshSummaryList(HWND hDlg, WORD wTab, UIPARAMBLOCK* pBlock, int iTab);
// Fills the list from the tab's table on the enable states of the block's
// own settings; the enable states (and the engine's binding) of the page
// behind the dialog are put back before it returns.
BOOL ShowSummaryTab(int iTab, UIPARAMBLOCK* pBlock, HWND hList);
BOOL FillSummaryList(UIPARAMBLOCK* pBlock, const SUMMARYROW* pTable, HWND hList);
WORD AddSummaryRow(int iRow, const SUMMARYROW* pTable, HWND hList, WORD wIndex);

// Mode 1: a new row with the name and the size; modes 2 and 3: columns 1
// and 2 of the existing row. 0 for a code that is not a user paper's.
WORD FormatUserPaperSize(UIPARAMBLOCK* pBlock, SHORT sPaper, int nMode, HWND hList, WORD wRow);

// With a block: the user papers into the catalogue and the pictures 166 and
// 167 invalidated, 1. Without: the empty frame drawn on both, 0.
BOOL RefreshLibraryPictures(HWND hDlg, UIPARAMBLOCK* pBlock);
void DrawEmptyPictureFrame(HWND hDlg, int idCtrl);
