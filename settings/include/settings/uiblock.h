// The UI parameter block of one opening of the property sheets: for every
// parameter a current value (what the controls show), an applied value
// (copied from current by each page's apply; the only value written back)
// and a default, with option lists and their names, user lists, paths and
// the fax print list. Built from a DEVMODE (bCreateUiParamBlock) and written
// back into one (bDevmodeFromUiParamBlock).
//
// The block is two zero-filled movable global areas: the block proper (the
// members below, then the option area that holds the option lists of the
// class 1 and 2 parameters) and the list area (the lists of parameters 100,
// 184, 185, 186 and the data of 204, 205, 206).
#pragma once

#include <cstddef>

#include "rx/wintypes.h"
#include "settings/devmode.h"
#include "settings/driver_info.h"
#include "settings/optiondb.h"
#include "settings/pagelist.h"
#include "settings/uiparam.h"
#include "settings/paramtables.h"
#include "settings/ruleindex.h"
#include "settings/usertypes.h"

#define FAXLIST_ENTRIES 100
#define FAXLIST_TEXT_CCH 45
#define FAXLIST_COLUMNS 4
#define PRINTLIST_FILE_SIZE 18004
#define PRINTLIST_ENTRY_SIZE 180
#define PRINTLIST_TEXT_BYTES 44
// The redraw words of the windows that have a refresh handler: each bit
// stands for one control or group of controls of that window.
enum REDRAWWORD {
    REDRAW_SETUP, REDRAW_CUSTOMSIZE, REDRAW_QUALITY, REDRAW_WATERMARK, REDRAW_WATERMARKEDIT, REDRAW_DLG3400,
    REDRAW_FORM, REDRAW_DEVICEOPTIONS, REDRAW_DLG1237, REDRAW_COVER, REDRAW_LISTNAME, REDRAW_DLG3354,
    REDRAW_DLG3360, REDRAW_PAGESETTING, REDRAW_TABSETTING, REDRAW_TABFONT, REDRAW_AUTH, REDRAW_BINDMARGIN,
    REDRAW_NUPDETAILS, REDRAW_PAPERTYPE, REDRAW_PAPERTYPEEDIT, REDRAW_OHPINTERLEAVE, REDRAW_DLG3380,
    REDRAW_PAGE300, REDRAW_DLG3000, REDRAW_DLG3120, REDRAW_DLG3500, REDRAW_DLG2320, REDRAW_DLG2355,
    REDRAW_WORDS
};
#define UIBLOCK_REFRESH_MASKS REDRAW_WORDS
#define UIBLOCK_RECALL_SCOPES 7
#define MEDIATYPELIST_ROWS 10

#pragma pack(push, 1)
// The paper-type list: the image of DEVMODE bytes 3170 to 3233.
struct MEDIATYPEROW {
    SHORT MediaSource;
    BYTE MediaType;
    BYTE Weight;
    BYTE PaperColor;
    BYTE PaperPunch_Check;
};
struct MEDIATYPELIST {
    SHORT Max_Cnt;
    SHORT index;
    MEDIATYPEROW aRow[MEDIATYPELIST_ROWS];
};
#pragma pack(pop)
static_assert(sizeof(MEDIATYPELIST) == 64);

// The fax recipients of the fax output method.
struct FAXPRINTLIST {
    DWORD cEntries;
    DWORD cSaved;
    WCHAR aszText[FAXLIST_COLUMNS][FAXLIST_ENTRIES][FAXLIST_TEXT_CCH];
    SCALARITEM aEcm[FAXLIST_ENTRIES];       // feature 69
    SCALARITEM aIntlCom[FAXLIST_ENTRIES];   // feature 70
    SCALARITEM aV34[FAXLIST_ENTRIES];       // feature 183
};

// What the owner-drawn pictures keep between draws: the layout rectangles of
// the paper view (rewritten at every paper-view draw), the machine rectangle
// and its centre, and the item rectangle each picture last drew, which the
// invalidate functions use. The icon order of the output strip is p233.
struct PICTURESTATE {
    RECT rcFrame;            // paper view: item rectangle inset by 2
    RECT rcSheetArea;
    POINT ptSheetCentre;
    RECT rcLowerArea;
    RECT rcUpperText;
    RECT rcZoomBox;
    RECT rcCopiesBox;
    RECT rcDocNameBox;
    RECT rcDocSizeBox;
    RECT rcOutNameBox;
    RECT rcOutSizeBox;
    RECT arcLowerBoxes[5];   // kept for the per-page dialog pictures
    RECT arcFurtherBoxes[2];
    RECT rcMachine;          // machine view: item rectangle inset by 2
    POINT ptMachineCentre;
    RECT rcOutputItem;       // output strip (control 167)
    RECT rcTabSettingItem;   // tab sheet picture
    RECT rcPageSettingItem;  // per-page picture
    RECT rcTabTextItem;      // tab text picture
    WCHAR szTabText[65];     // the tab text the per-page dialogs show
};

// The per-page entry the setting dialog edits: its mode (1 add, 2 edit),
// its index in the working list, its page-number text as the dialog
// normalised it, its tab text and the six results of the check that
// prepared it (tray, print type, staple, staple stop, punch, tab printing).
struct PAGEENTRYEDIT {
    BYTE bMode;
    BYTE bSpare;
    SHORT sEntry;
    WCHAR szPages[21];
    WCHAR szTabText[65];
    LONG alPrepareResults[6];
};

// Current and default of one recall-scope choice of the library dialogs.
struct RECALLSCOPEITEM {
    SHORT sCurrent;
    SHORT sDefault;
};

struct UIPARAMBLOCK {
    // ---- run-time tables and areas ----
    UIPARAMENTRY* pParams;
    SHORT cParams;
    REGENTRYTABLE RegEntries;
    SETFILEENTRY* pSetFileEntries;
    SHORT cSetFileEntries;
    DWORD cbTotal;        // both areas
    DWORD cbBlock;        // block proper: fixed part plus option area
    DWORD cbListArea;
    BYTE* pListArea;
    void* pDefaultValues;
    void* pListDefaults;
    USERLISTS* pUserLists;

    // ---- the sheets ----
    HANDLE hPrinter;
    DWORD dwRestrictedHost;      // set by the page creation and the host check
    DWORD dwChangePermission;    // 0: the user may not change settings
    WCHAR szPrinterName[MAX_PATH];        // the printer's name as the spooler knows it
    WCHAR szDriverDirectory[MAX_PATH];    // without the trailing backslash
    WCHAR szCompanionPath[MAX_PATH];      // ...\RUVAPB.DLL
    WCHAR szHelpPath[MAX_PATH];           // ...\RUVA6HZ.hlp
    WCHAR szSettingFilePath[MAX_PATH];    // the setting file last read into the block
    WCHAR szWorkingFilePath[MAX_PATH];    // its temporary working copy
    WCHAR szDeviceAddress[64];            // installed-options page
    // User lists whose registry values were out of range when the block
    // was made: bit 1 << REGLIST_* each; they are never saved over. Their
    // first faults, and whether a sheet has told the user.
    DWORD dwStoredListFaults;
    BOOL bStoredListFaultsReported;
    // Of those, the lists the person chose to store anew, as the sheet
    // shows them, at the next apply (bit 1 << REGLIST_* each).
    DWORD dwStoredListsReplaced;
    // An apply could not store the lists (the disk full) and the user was
    // told; cleared when they are stored again.
    BOOL bListSaveFailureTold;
    // The printer's first use could not store its default lists when the
    // block was made (their stamp stays unwritten, so the next use stores
    // them): the system's reason, 0 when they were stored; and whether a
    // sheet has told the user.
    DWORD dwDefaultListsError;
    BOOL bDefaultListsErrorTold;
    // The watermark the DEVMODE kept (its list entry + 1) when that entry is
    // not stored for the printer any more and the block was made with the
    // list's first entry in its place; 0 when none was lost. And whether a
    // sheet has told the user.
    SHORT sLostWatermarkEntry;
    BOOL bLostWatermarkTold;
    // Whether a sheet has told that the custom paper size the printing
    // preferences keep is not the one the printer stores any more.
    BOOL bChangedCustomSizeTold;
    // The per-page list in use as the person kept it and as fitting it to
    // the printer's units made it when the block was prepared (its number
    // from 1 and its entry count; 0 when the fitting changed nothing). The
    // job and the sheet use the fitted entries; an apply stores the
    // person's own value of each setting they left as the fitting made it.
    SHORT sFittedPageList;
    SHORT cFittedPages;
    PAGERECORD aKeptPages[INTERSHEET_PAGES];
    PAGERECORD aFittedPages[INTERSHEET_PAGES];
    REGLISTFAULT aStoredListFault[REGLIST_TYPES];

    // ---- pages ----
    FAXPRINTLIST FaxPrintList;
    MEDIATYPELIST MediaTypeList;
    SHORT sFormCheck2Current;    // second check of the forms page
    SHORT sFormCheck2Applied;
    WCHAR szFaxGroup[7];
    DWORD adwRefreshMask[UIBLOCK_REFRESH_MASKS];   // redraw words, by REDRAWWORD
    BOOL bApplied;                 // a page's apply ran
    BOOL bOpeningNoticePending;    // a notice is due when the next dialog opens
    // The custom-size dialog's work fields (0.01 mm or the unit's own).
    SHORT UDWorkUnit;
    BYTE UDWorkTarget;             // 1: the original size is edited, 0: the output size
    LONG UDWorkWidth, UDWorkMaxWidth, UDWorkMinWidth;
    LONG UDWorkLength, UDWorkMaxLength, UDWorkMinLength;
    SHORT UDWorkLongPaper;
    BYTE abPagesSpare[2];          // keeps the records after these where they were (PICTURESTATE is 2-aligned)
    RECALLSCOPEITEM aRecallScope[UIBLOCK_RECALL_SCOPES];
    PICTURESTATE Pictures;

    // ---- constraint engine ----
    RULEINDEX* pRuleIndex;                  // built last by the construction
    RULETABLEVIEW aRuleTables[RULE_TABLE_KINDS];  // the forcing-rule tables the index covers
    const void* pUiTables;                  // the engine's table record (tables and counts)
    void* pEngineState;                     // the engine's run-time fields of this block
    union {
        WORD wCurrentDialog;                // page or sub-dialog in front
        WORD wActiveDialogId;
    };
    WORD wResolveMode;                      // 0 outside a resolution
    WORD wOriginDialog;                     // sub-dialog whose changes are resolved, or 0
    BOOL bSubDialogNoticePending;
    void* pDeferredOutcome;                 // copies of a change list and its context
    BOOL bDeferredOutcomePending;
    void* pCollectedChanges;                // SETTINGCHANGE entries of one sub-dialog
    WORD cCollectedChanges;
    void* pChangedSinceSnapshot;            // SETTINGCHANGE entries
    WORD cChangedSinceSnapshot;
    DWORD dwUserCheckStatus;

    // ---- the parameters ----
#include "settings/uiblock_members.inc"
};

// PICTURESTATE is aligned to 2 only, but its rectangles are read as 32-bit
// values: the block keeps it at a multiple of 4.
static_assert(offsetof(UIPARAMBLOCK, Pictures) % 4 == 0);

// ---- construction ------------------------------------------------------------------

// Builds the block from the DEVMODE (which it changes: the private header,
// the settings the driver-version check resets, and a print-list number
// whose file is gone). 1, or 0 with *ppBlock null when an area cannot be
// allocated.
BOOL bCreateUiParamBlock(OPTIONDB* pdb, UIPARAMBLOCK** ppBlock, DRVDEVMODE* pdm, DWORD dwUnused, HANDLE hPrinter);
// The last steps are the printer-interface library's table count
// (vSetUiEngineHooks) and BuildRuleIndexes; when either fails the block is
// freed and creation fails.
// Frees everything and clears the pointer; nothing for a null pointer.
void vDestroyUiParamBlock(UIPARAMBLOCK** ppBlock);
// The registered engine hooks (ruleindex.h); TRUE without hooks.
BOOL bAttachUiEngine(UIPARAMBLOCK* pBlock);
void vDetachUiEngine(UIPARAMBLOCK* pBlock);

SHORT cFillOptionList(OPTIONDB* pdb, WORD wFeatureId, OPTIONLIST* pList, SHORT sValue);
SHORT cFillValueList(OPTIONDB* pdb, WORD wFeatureId, VALUELIST* pList, SHORT sValue);
void vFillScalarItem(OPTIONDB* pdb, WORD wFeatureId, SCALARITEM* pItem, SHORT sValue);
void vFillRangeItem(OPTIONDB* pdb, WORD wFeatureId, RANGEITEM* pItem, SHORT sValue);
INT vFillParamOptionLists(OPTIONDB* pdb, UIPARAMBLOCK* pBlock, DRVDEVMODE* pdm);
// Paths and the print list of step 10 of the construction.
void vSetUiBlockPaths(OPTIONDB* pdb, UIPARAMBLOCK* pBlock, DRVDEVMODE* pdm);
// Reads the print-list file of the DEVMODE's number into the block; a file
// that cannot be opened empties the list and makes the DEVMODE forget it.
BOOL bReadPrintListFile(OPTIONDB* pdb, UIPARAMBLOCK* pBlock, DRVDEVMODE* pdm);
void vInitUiBlockExtras(OPTIONDB* pdb, UIPARAMBLOCK* pBlock, DRVDEVMODE* pdm);
// The printer name a block records for the per-user keys (row 204).
LPCWSTR pUiBlockPrinterKeyName(const UIPARAMBLOCK* pBlock);

// ---- the DEVMODE writer ---------------------------------------------------------------

// Writes the applied values into the DEVMODE. 1, or 0 when the block or the
// DEVMODE is null or the fax print-list file could not be written (every
// other field is written all the same).
BOOL bDevmodeFromUiParamBlock(UIPARAMBLOCK* pBlock, DRVDEVMODE* pdm, OPTIONDB* pdb);
// Width and length of a paper in 0.01 mm; {0, 0} for a null database.
void vGetPaperSizeFromDb(OPTIONDB* pdb, WORD wPaper, LONG* plSize2);
// 1 when the list is empty or all 18,004 bytes were written.
BOOL bWritePrintListFile(UIPARAMBLOCK* pBlock, DRVDEVMODE* pdm);
// 1 when the number was recorded in the "TempPlistID" ring, 0 when it was
// already the number of the current slot.
BOOL bRecordPrintListFile(UIPARAMBLOCK* pBlock, DRVDEVMODE* pdm, DWORD dwNumber);
// The print-list file name of a number (MAX_PATH characters); FALSE when
// the temporary folder cannot be named.
BOOL bPrintListFileName(DWORD dwNumber, LPWSTR pOut);
