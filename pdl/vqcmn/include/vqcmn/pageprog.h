// The page program: the per-page items the printer-interface library sends
// (escapes 0x6FFFFD00 to 0x6FFFFD03), the sheet table built from them
// (escape 0x6FFFFD13) that says for every sheet which pages it carries, its
// sides, tray and print mode, the queries the page setup makes at print
// time, the store of captured output blocks per capture group, and the job
// identity check (escape 0x6FFFFC00).
//
// The sheet table has room for PP_SHEET_ROOM entries; entry 0 is never used.
// An edit that would need more room is refused and leaves the table as it
// was.
#pragma once

#include <cstddef>

#include "rx/wintypes.h"

struct FRONTPDEV;
struct JOBDATA;
struct DRVDEVMODE;
struct INSERTEDSHEET;

#define PP_ITEM_SIZE 280
#define PP_MAX_ITEMS 30
#define PP_ITEMS_BUFFER 8400
#define PP_SHEET_ROOM 20000
#define PP_MAX_PAGES 10000
#define PP_MAX_LIST_PAGES 9999
#define PP_CAPTURE_SIZE 307200
#define PP_CAPTURE_PIECE 65535
#define PP_TRAY_JOB 4096

// Item kinds (item offset 42).
#define PPK_INSERT_AFTER 0
#define PPK_ONE_SIDED 2
#define PPK_TWO_SIDED 3
#define PPK_JOB_SIDED 4
#define PPK_NEW_SHEET 5
#define PPK_INSERT_BEFORE 6

// Offsets inside a 280-byte item.
#define PPI_PAGELIST 0      // WCHAR[21]
#define PPI_KIND 42         // i16
#define PPI_TRAY 44         // i16, 4096 = lpMediaSource
#define PPI_ENABLED 46      // u8 in a u32
#define PPI_MODE 48         // i16, 1 = the job's mode
#define PPI_FINISH 52       // i16
#define PPI_SETEND 54       // i16
#define PPI_PUNCH 56        // i16
#define PPI_HASTAB 66       // i16
#define PPI_TABTEXT 68      // WCHAR[64]
#define PPI_TABVALUE 196    // i16
#define PPI_TABPOS 198      // i16
#define PPI_DIRECTION 204   // i16
#define PPI_ALIGN 206       // i16
#define PPI_FONT 208        // 64 bytes
#define PPI_TABVALUE2 272   // i16
#define PPI_FONTSIZE 274    // i16

#pragma pack(push, 1)
struct SHEETENTRY {
    SHORT sFront;     // page on the front; -1 a sheet the program inserted
    SHORT sBack;      // page on the back; 0 one-sided; -1 blank back
    BYTE bSides;      // 1 or 2
    BYTE bMode;       // print mode
    SHORT sTray;
    SHORT sTabItem;   // 1-based item that supplies a tab text, 0 none
    BYTE bGroupEnd;   // 1: last sheet of a group
    BYTE bTabFlag;    // 1: an inserted tab sheet
};
struct CAPTUREGROUP {
    SHORT sKey;
    BYTE abPad[2];
    DWORD cbBlock1;
    DWORD cbBlock2;
    DWORD hBlock1;    // handles (rx/handles.h) of blocks of pvFrontAlloc
    DWORD hBlock2;
};
#pragma pack(pop)
static_assert(sizeof(SHEETENTRY) == 12);
static_assert(sizeof(CAPTUREGROUP) == 20);

// A sheet table in use: entries 1..cSheets, cPages pages in the program.
struct SHEETTABLE {
    SHEETENTRY* p;    // PP_SHEET_ROOM entries
    int cSheets;
    int cPages;
};

// The attributes an item gives the sheets it edits.
struct SHEETATTR {
    BYTE bMode;
    SHORT sTray;
    SHORT sTabItem;
    BYTE bTabFlag;    // used for inserted sheets only
};

// ---- sheet-table edits (exposed for tests) -------------------------------------------
// Each answers 1 when it changed the table as asked, 0 when it did nothing
// (page outside the table, no room, no memory).
int iSplitSheets(SHEETTABLE* pt, int p, int n, const SHEETATTR* pa);
int iPairSheets(SHEETTABLE* pt, int p, int n, const SHEETATTR* pa);
int iInsertSheet(SHEETTABLE* pt, int p, const SHEETATTR* pa);
void vSetRangeAttributes(SHEETTABLE* pt, int first, int last, const SHEETATTR* pa);
// Index of the first entry with the page on a side, 0 when none (or page < 1).
int sFindSheetOfPage(const SHEETTABLE* pt, int page);
// Sides of that entry, 0 when none.
int cSidesOfPage(const SHEETTABLE* pt, int page);
// The work done on sheet tables so far in this process (entries looked at,
// written or moved); tests bound the build by it.
ULONGLONG ullPageProgramSteps();

// ---- the program of a job -------------------------------------------------------------
BOOL bBuildPageProgram(FRONTPDEV* pfp);
BOOL bFreeSheetTable(FRONTPDEV* pfp);
// The sheet table of the job (null when none was built).
BOOL bGetSheetTable(FRONTPDEV* pfp, SHEETTABLE* pt);
BOOL bGetItemCount(JOBDATA* pjd, DRVDEVMODE* pdm, DWORD* pcItems);
BOOL bGetItem(JOBDATA* pjd, DRVDEVMODE* pdm, int iItem, BYTE* pItem);
BOOL bGetTabSettings(JOBDATA* pjd, DWORD* pdwOut);
DWORD bGetInsertFlag(JOBDATA* pjd);
// The job's sidedness and print mode.
BOOL bJobTwoSided(const DRVDEVMODE* pdm);
BYTE bJobPrintMode(const DRVDEVMODE* pdm);

BOOL bGetPageSide(FRONTPDEV* pfp, BYTE* pbSide, BYTE* pbMode);
// Records for the page's own sheet and the inserted sides up to the next
// page; pRecords (or null) must hold as many as the call with null reports.
SHORT sInsertedSheetsAfter(FRONTPDEV* pfp, int page, INSERTEDSHEET* pRecords);
SHORT sTabSheetsBefore(FRONTPDEV* pfp, int page);
SHORT sTabOrdinal(FRONTPDEV* pfp, SHORT sItem);
BOOL bGetTabValue(FRONTPDEV* pfp, SHORT* psValue);

// ---- capture groups ---------------------------------------------------------------------
BOOL bAppendCapture(FRONTPDEV* pfp, const BYTE* pb, DWORD cb);
BOOL bCloseCaptureBlock(FRONTPDEV* pfp, int iBlock);
BOOL bWriteCaptureBlock(FRONTPDEV* pfp, int iBlock, SHORT sKey);
BOOL bHasCaptureGroup(FRONTPDEV* pfp, SHORT sKey);
BOOL bFreeCaptureGroups(FRONTPDEV* pfp);

// ---- identity check -----------------------------------------------------------------------
SHORT sCompareJobIdentity(FRONTPDEV* pfp);
void vApplyIdentityCheck(FRONTPDEV* pfp);
