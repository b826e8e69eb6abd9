// The page setup record (PAGESETUP) the front hands to the renderer binding
// at every page start, the inserted-sheet record the page program fills for
// the sheets it puts between pages, and the page-start and page-end work
// around them.
//
// PAGESETUP is 48 bytes, little-endian, lengths in hundredths of a
// millimetre; its change mask says which fields are meant. A mask of exactly
// PSM_ORIGIN carries only a new origin.
#pragma once

#include <cstddef>

#include "rx/wintypes.h"

struct FRONTPDEV;

// Change-mask bits.
#define PSM_ORIGIN 0x001u
#define PSM_PAPER 0x002u
#define PSM_ORIENTATION 0x004u
#define PSM_TRAY 0x008u
#define PSM_WIDTH 0x010u
#define PSM_LENGTH 0x020u
#define PSM_MARGINS 0x040u
#define PSM_DUPLEX 0x080u
#define PSM_COPIES 0x100u
#define PSM_CUSTOMSIZE 0x200u  // understood by the PCL XL binding; the front never sets it
#define PSM_ALL 0x1FFu

#pragma pack(push, 1)
struct PAGESETUP {
    DWORD dwMask;        // 0 PSM_*
    LONG x;              // 4 origin
    LONG y;              // 8
    SHORT sPaperId;      // 12 paper id for the renderer
    SHORT sOrientation;  // 14 orientation for the renderer
    LONG lWidth;         // 16 logical page width
    LONG lLength;        // 20 logical page length
    LONG alMargins[4];   // 24 left, top, right, bottom
    SHORT sTrayId;       // 40 tray id for the renderer
    SHORT sDuplex;       // 42 duplex code for the renderer
    SHORT sCopies;       // 44 copy count
    BYTE abZero[2];      // 46
};

// One side the page program puts between pages (or the page's own sheet).
struct INSERTEDSHEET {
    SHORT sPaper;          // tab paper code when the sheet carries a tab item, else lpOutputPaper
    SHORT sOrientation;    // copy of dmOrientation
    BYTE bSides;           // of the sheet entry
    BYTE bMode;            // print mode of the sheet entry
    SHORT sTray;           // of the sheet entry
    SHORT sTabItem;        // 1-based item index, 0 none
    BYTE abTabSettings[8]; // the page program's tab settings
    WCHAR szTabText[64];   // item offset 68
    SHORT sTabValue;       // item offset 196
    SHORT sTabPosition;    // item offset 198, 1-based position in the set
    SHORT sDirection;      // item offset 204
    SHORT sAlignment;      // item offset 206: 2 centre, 3 bottom, else top
    BYTE abFont[64];       // item offset 208
    SHORT sTabValue2;      // item offset 272
    SHORT sFontSize;       // item offset 274, points
    BYTE bTabFlag;         // of the sheet entry
};
#pragma pack(pop)

static_assert(sizeof(PAGESETUP) == 48);
static_assert(offsetof(PAGESETUP, sPaperId) == 12 && offsetof(PAGESETUP, lWidth) == 16);
static_assert(offsetof(PAGESETUP, alMargins) == 24 && offsetof(PAGESETUP, sTrayId) == 40);
static_assert(offsetof(PAGESETUP, sDuplex) == 42 && offsetof(PAGESETUP, sCopies) == 44);
static_assert(sizeof(INSERTEDSHEET) == 223);

// ---- page-start and page-end work ----------------------------------------------------
// Cache clearing, the page's PAGESETUP and the pen and brush reset.
BOOL bPageStart(FRONTPDEV* pfp);
BOOL bResetClip(FRONTPDEV* pfp);
// Builds the full record (mask PSM_ALL) of the current page and sends it
// through bFilterPageSetup; pOut (or null) receives the record as filtered.
BOOL bSendPageSetup(FRONTPDEV* pfp, PAGESETUP* pOut = nullptr);
// Drops what the renderer already has (PCL 5e: paper and tray ids equal to
// the last record sent; never the duplex code except for lpPDLType 0) and
// hands the record to the renderer binding.
BOOL bFilterPageSetup(FRONTPDEV* pfp, PAGESETUP* pSetup);
// The image origin of the current page in hundredths of a millimetre, with
// the binding-margin shift, before the renderer conversion.
POINTL ptPageOrigin(FRONTPDEV* pfp);
// The renderer form of a position (origin conversion by lpPDLType).
POINTL ptRendererOrigin(FRONTPDEV* pfp, POINTL pt);
BOOL bMoveOrigin(FRONTPDEV* pfp, POINTL pt);
// Ends the current page and prints the sheets the page program puts after it.
void vPrintInsertedSheetsAfterPage(FRONTPDEV* pfp);
// Prints the sheets the page program puts before page 1.
BOOL bPrintInsertedSheetsBeforeFirst(FRONTPDEV* pfp);
// Prints the tab text of an inserted-sheet record (replayed from the capture
// group of its tab item).
BOOL bPrintTabText(FRONTPDEV* pfp, const INSERTEDSHEET* pRecord);
BYTE cPdlType(FRONTPDEV* pfp);
BOOL bIsOwnPdl(FRONTPDEV* pfp);

// The binding margin of the current page: direction 1 left, 2 right, 3 top,
// 4 bottom (0 none), amount and centring offset in hundredths of a millimetre.
struct BINDMARGIN {
    int iDirection;
    LONG lAmount;
    LONG lCentre;
};
void vGetPageBindMargin(FRONTPDEV* pfp, BINDMARGIN* pbm);

// Arguments of the renderer's rectangle fills (bCallFillRect, bCallFillRect2):
// the rectangle, the mix, the 8-byte pattern and the clip rectangle, passed
// as (RECTL*, mix, BYTE*, RECTL*).
#define TONERSAVE_MIX 0x0F0Fu
#define TABSTRIP_MIX 0x000D000Du
