// The per-page settings and covers page (template 200) and its dialogs: the
// list name dialog (2440), the per-page setting dialog (2400), the punch-hole
// and staple dialogs (3354, 3360), the tab paper (2720) and tab text font
// (2450) dialogs, the per-page list view and the chapter pages.
#pragma once

#include <string>

#include "pages/pagepattern.h"
#include "rx/commctrl.h"
#include "rx/wingdi.h"

struct PAGERECORD;

namespace rxpi {

constexpr WORD kCoverPageId = 200;
constexpr DWORD kCoverHelpContext = 2003;
constexpr DWORD kCoverRedrawAll = 0x3F701F;
constexpr int kMaxPageEntries = 30;

struct COVERPAGECTX {
    PAGECONTEXT page;
    HWND hPage;
    WNDPROC pfnListView;
    WNDPROC pfnChapterEdit;
    LONG lUpOnFirstRow;       // Up pressed while row 1 was selected
    LONG lPageUp;             // Page Up pressed
    SHORT sLastSelected;      // last selected row above 0, -1 none
    SHORT sConflictsBefore;   // conflicts counted before dialog 2400
    LONG lSortAscending;      // one direction flag for all columns
    HBITMAP hbmUp, hbmUpOff, hbmDown, hbmDownOff;
    HIMAGELIST hImages;       // the entry icons 14000 to 14014
    HICON ahIcons[15];
};

// ---- page 200 ----
INT_PTR CALLBACK CoverPageProc(HWND hPage, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT CoverPageRefreshItem(HWND hPage, WORD wControl, WORD wValue);
void CoverPageUpdate(HWND hPage);
// The back cover prints from the cover tray list's tray (212) where the page
// has no back cover list (214) of its own: its tray and media follow 212.
void vBackCoverFollowsCoverTray(HWND hPage, UIPARAMBLOCK* pBlock);
void vCommitCoverPageValues(UIPARAMBLOCK* pBlock, HWND hPage);
void vSetMoveButtonImages(HWND hPage, WORD wUp, WORD wDown);
// The list view's columns, rows and owner-drawn rows.
void vInitPageListColumns(HWND hPage, UIPARAMBLOCK* pBlock);
void vDrawPageListRow(HWND hPage, UIPARAMBLOCK* pBlock, const DRAWITEMSTRUCT* pdis);
// The icon of row r of the list view (row 0: the document).
INT iPageListRowIcon(UIPARAMBLOCK* pBlock, int iRow);
std::u16string sPageListText(UINT id);
std::u16string sPageListValueText(WORD wItem, SHORT sValue);
// List commands.
void vEditPageEntry(HWND hPage, UIPARAMBLOCK* pBlock, INT iMode);
BOOL bPreparePageEntry(HWND hPage, UIPARAMBLOCK* pBlock, INT iMode);
void vStorePageEntry(HWND hPage, UIPARAMBLOCK* pBlock);
void vDeletePageEntry(HWND hPage, UIPARAMBLOCK* pBlock);
void vMovePageEntry(HWND hPage, UIPARAMBLOCK* pBlock, INT iMode);
// The names of the ten lists into the options of lpInterSheetList.
BOOL bFillPageListNames(UIPARAMBLOCK* pBlock);
BOOL bRecallPageLists(UIPARAMBLOCK* pBlock, UIPARAMBLOCK* pRecalled);
BOOL bLoadListTabSettings(UIPARAMBLOCK* pBlock);
BOOL bStoreListTabSettings(UIPARAMBLOCK* pBlock);
// Chapter pages (edit 315, slot 2 of pagenumStr).
void vShowChapterPages(HWND hPage, UIPARAMBLOCK* pBlock);
BOOL bChapterPagesChanged(HWND hPage, UIPARAMBLOCK* pBlock);
void vClearChapterPages(HWND hPage, UIPARAMBLOCK* pBlock);
BOOL bValidateChapterPages(HWND hPage, UIPARAMBLOCK* pBlock);
BOOL bCheckChapterPagesGiven(HWND hPage, UIPARAMBLOCK* pBlock);

// ---- dialogs ----
INT_PTR CALLBACK ListNameDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT ListNameDialogRefreshItem(HWND hDlg, WORD wControl, WORD wValue);
INT_PTR CALLBACK PageSettingsDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT PageSettingsDialogRefreshItem(HWND hDlg, WORD wControl, WORD wValue);
void vUpdatePageSettingsDialog(HWND hDlg, UIPARAMBLOCK* pBlock);
// The page-number check of dialog 2400 (at OK: bAtOk).
BOOL bValidatePageEntryNumbers(HWND hDlg, UIPARAMBLOCK* pBlock, BOOL bAtOk);
// The entry check after a change in dialog 2400: fixes, notices, refresh.
void vCheckEntryAfterChange(HWND hDlg, UIPARAMBLOCK* pBlock, WORD wControl);
INT_PTR CALLBACK PunchHoleDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK StapleDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK TabSettingDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK TabFontDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT TabFontDialogRefreshItem(HWND hDlg, WORD wControl, WORD wValue);
// EnumFontFamiliesW callback: TrueType families go into the combo (lParam).
int CALLBACK AddTrueTypeFaceProc(const LOGFONTW* plf, const TEXTMETRICW* ptm, DWORD dwType, LPARAM lParam);

// ---- templates ----
rx::ui::DialogTemplate CoverTemplate();
rx::ui::DialogTemplate ListNameTemplate();
rx::ui::DialogTemplate PageSettingsTemplate();
rx::ui::DialogTemplate PunchHoleTemplate();
rx::ui::DialogTemplate StapleTemplate();
rx::ui::DialogTemplate TabSettingTemplate();
rx::ui::DialogTemplate TabFontTemplate();
const rx::ui::DialogItem* pCoverTemplateItems(int* pc);
const rx::ui::DialogItem* pPageSettingsTemplateItems(int* pc);

}  // namespace rxpi
