// The per-user lists of a UI parameter block: ten named per-page lists
// (InterSheet), the form (overlay) files with their confirmation texts
// (Form), up to 51 watermarks (WaterMark), up to 500 font substitution
// pairs (FontSubTbl), the fax cover data and the ten user papers. Each list
// type exists only while its feature is switched on. Field accessors name
// every stored field by its registry-entry id.
#pragma once

#include <cstddef>

#include "rx/wintypes.h"

struct FAXCOVERDATA;
struct USERPAPERLIST;
struct UIPARAMBLOCK;

#define INTERSHEET_ENTRIES 10
#define INTERSHEET_PAGES 30
#define INTERSHEET_NAME_CCH 17
#define FORM_FILES 100
#define FORM_MESSAGES 3
#define WATERMARK_ENTRIES 51
#define WATERMARK_DEFAULTS 12
#define FONTSUBST_PAIRS 500
#define PAGELIST_WORK_SIZE 332
#define PAGERECORD_BLOCK_SIZE 8400

#pragma pack(push, 1)
// One page of a per-page list (280 bytes, stored as "ISPageListData%d").
struct PAGERECORD {
    WCHAR szPage[21];
    SHORT sType;
    SHORT sTray;
    WORD wStat;
    SHORT sBinding;
    SHORT sBindPosit;
    SHORT sStaple;
    SHORT sStapleStop;
    SHORT sPunch;
    SHORT sMediaType;
    SHORT sPaperWeight;
    SHORT sPaperColor;
    SHORT sPunchHoles;
    SHORT sPrnTabIndex;
    WCHAR szTabText[65];
    SHORT sPrnTabIndexNo;
    LONG lTabIndexAutoNo;
    SHORT sTabTextOrient;
    SHORT sTabTextAlign;
    WCHAR szTabTextFontName[32];
    SHORT sTabTextFontStyle;
    SHORT sTabTextFontSize;
    BYTE abZero[4];
};
// "TabTextDtlDlgLastSetting" (72 bytes).
struct TABTEXTRECORD {
    SHORT sTabTextOrient;
    SHORT sTabTextAlign;
    WCHAR szTabTextFontName[32];
    SHORT sTabTextFontStyle;
    SHORT sTabTextFontSize;
};
// "TabSettingData" (8 bytes).
struct TABSETTINGRECORD {
    SHORT TabPaperSize;
    BYTE TabIndexNum;
    BYTE TabTopMargin;
    BYTE TabBottomMargin;
    BYTE TabIndexSpace;
    SHORT TabTextPosition;
};
#pragma pack(pop)
static_assert(sizeof(PAGERECORD) == 280);
static_assert(offsetof(PAGERECORD, sType) == 42 && offsetof(PAGERECORD, sPrnTabIndex) == 66);
static_assert(offsetof(PAGERECORD, szTabText) == 68 && offsetof(PAGERECORD, sPrnTabIndexNo) == 198);
static_assert(offsetof(PAGERECORD, lTabIndexAutoNo) == 200 && offsetof(PAGERECORD, szTabTextFontName) == 208);
static_assert(offsetof(PAGERECORD, sTabTextFontStyle) == 272 && offsetof(PAGERECORD, abZero) == 276);
static_assert(sizeof(TABTEXTRECORD) == 72 && offsetof(TABTEXTRECORD, sTabTextFontStyle) == 68);
static_assert(sizeof(TABSETTINGRECORD) == 8);
static_assert(INTERSHEET_PAGES * sizeof(PAGERECORD) == PAGERECORD_BLOCK_SIZE);

// ---- the lists ---------------------------------------------------------------------

struct INTERSHEETENTRY {
    WCHAR szName[INTERSHEET_NAME_CCH];  // "InterSheetListName"
    SHORT sPageCount;                   // "ISPageListNum", 0 to 30
    PAGERECORD* pPages;                 // 30 records
    SHORT sMixplex;                     // "Mixplex"
    TABSETTINGRECORD* pTabSetting;
    TABTEXTRECORD* pTabText;
    DWORD dwReserved;
    BYTE* pWorkArea;                    // 332 bytes, stored nowhere
};
struct INTERSHEETLIST {
    INTERSHEETENTRY* pEntries;          // 10 entries
    DWORD dwReserved;
};

struct FORMMESSAGE {
    WCHAR szCaption[300];
    WCHAR szMessage[300];
    DWORD dwStyle;
};
typedef WCHAR FORMFILENAME[MAX_PATH];
struct FORMFILERECORD {
    WORD wCount;                        // "FormListNum", 0 to 100
    FORMFILENAME* pFiles;               // 100 paths
};
struct FORMLIST {
    WCHAR szCreateFile[MAX_PATH];       // "CreateFileName"
    WCHAR szPrintFile[MAX_PATH];        // "PrintFileName"
    FORMFILERECORD Files;
    DWORD dwPageState[4];               // state of the forms page
    FORMMESSAGE* pMessages;             // 3 records
};

struct WATERMARKENTRY {
    WCHAR szText[33];                   // "Watermark String"
    WCHAR szFont[32];                   // "Watermark Font"
    DWORD dwStyle;
    DWORD dwSize;
    LONG lAngle;
    DWORD dwSelectColor;
    DWORD dwColor;                      // "Watermark Color(Thickness)"
    DWORD dwCenterX;
    DWORD dwCenterY;
};
static_assert(sizeof(WATERMARKENTRY) == 160);
struct WATERMARKLIST {
    WORD wCount;                        // "WMarkListNum", 0 to 51
    WATERMARKENTRY* pEntries;           // 51 entries
    WATERMARKENTRY* pEdit;              // the edit entry
};

// A font substitution pair (also the built-in default table).
struct FONTSUBSTPAIR {
    WCHAR szTrueType[32];
    WCHAR szDevice[32];
};
struct FONTSUBSTLIST {
    WORD wCount;                        // "FontSubTblNum", 0 to 500
    WORD wIndex;                        // "Index"
    FONTSUBSTPAIR* pPairs;              // 500 pairs
};

// One list of each type, by FeatureId 4097, 4098, 4099, 4100, 4101, 8198.
struct USERLISTS {
    INTERSHEETLIST* pInterSheet;
    FORMLIST* pForm;
    WATERMARKLIST* pWatermark;
    FONTSUBSTLIST* pFontSubst;
    FAXCOVERDATA* pFaxCover;
    USERPAPERLIST* pUserPapers;
};

// ---- the record ---------------------------------------------------------------------

USERLISTS* pCreateUserLists();
void vFreeUserLists(USERLISTS** ppLists);
void vCopyUserLists(USERLISTS* pDest, const USERLISTS* pSource);

// ---- per type --------------------------------------------------------------------------
// Each first asks IsFeatureEnabled: alloc returns null, free and copy do
// nothing, set-default returns 1 when the feature is off; set-default
// returns 0 for a null list. Defaults need the string library loaded.

INTERSHEETLIST* pAllocInterSheetList();
void vFreeInterSheetList(INTERSHEETLIST** ppList);
void vCopyInterSheetList(INTERSHEETLIST* pDest, const INTERSHEETLIST* pSource);
BOOL bSetDefaultInterSheetList(INTERSHEETLIST* pList);
FORMLIST* pAllocFormList();
void vFreeFormList(FORMLIST** ppList);
void vCopyFormList(FORMLIST* pDest, const FORMLIST* pSource);
BOOL bSetDefaultFormList(FORMLIST* pList);
WATERMARKLIST* pAllocWatermarkList();
void vFreeWatermarkList(WATERMARKLIST** ppList);
void vCopyWatermarkList(WATERMARKLIST* pDest, const WATERMARKLIST* pSource);
BOOL bSetDefaultWatermarkList(WATERMARKLIST* pList);
FONTSUBSTLIST* pAllocFontSubstList();
void vFreeFontSubstList(FONTSUBSTLIST** ppList);
void vCopyFontSubstList(FONTSUBSTLIST* pDest, const FONTSUBSTLIST* pSource);
BOOL bSetDefaultFontSubstList(FONTSUBSTLIST* pList);

// One 8400-byte block of page records.
void vCopyPageListData(PAGERECORD* pDest, const PAGERECORD* pSource);

// ---- field accessors --------------------------------------------------------------------
// 1 with the non-null outputs filled; 0 for an unknown id, a null list or
// array, or an index outside the list's capacity.

BOOL bGetInterSheetField(WORD wId, SHORT sEntry, SHORT sPage, void** ppAddress, DWORD* pcbSize, WORD* pwKind,
                         INTERSHEETLIST* pList);
BOOL bGetFormField(WORD wId, SHORT sFile, SHORT sMessage, void** ppAddress, DWORD* pcbSize, WORD* pwKind,
                   FORMLIST* pList);
BOOL bGetWatermarkField(WORD wId, SHORT sEntry, void** ppAddress, DWORD* pcbSize, WORD* pwKind,
                        WATERMARKLIST* pList);
BOOL bGetFontSubstField(WORD wId, SHORT sPair, void** ppAddress, DWORD* pcbSize, WORD* pwKind,
                        FONTSUBSTLIST* pList);
// The accessor, then lReadFieldValue into the buffer; -1 when the accessor
// fails.
LONG lReadInterSheetField(WORD wId, void* pBuffer, DWORD* pcbBuffer, WORD wBufferKind, SHORT sEntry, SHORT sPage,
                          void** ppAddress, DWORD* pcbSize, WORD* pwKind, INTERSHEETLIST* pList);
LONG lReadFormField(WORD wId, void* pBuffer, DWORD* pcbBuffer, WORD wBufferKind, SHORT sFile, SHORT sMessage,
                    void** ppAddress, DWORD* pcbSize, WORD* pwKind, FORMLIST* pList);
LONG lReadWatermarkField(WORD wId, void* pBuffer, DWORD* pcbBuffer, WORD wBufferKind, SHORT sEntry,
                         void** ppAddress, DWORD* pcbSize, WORD* pwKind, WATERMARKLIST* pList);
LONG lReadFontSubstField(WORD wId, void* pBuffer, DWORD* pcbBuffer, WORD wBufferKind, SHORT sPair,
                         void** ppAddress, DWORD* pcbSize, WORD* pwKind, FONTSUBSTLIST* pList);

// The built-in font substitution table: 30 pairs, then a pair of empty names.
INT iCountDefaultFontSubst();
const FONTSUBSTPAIR* pGetDefaultFontSubst();

// ---- the per-page list state of a block --------------------------------------------------
// Nothing when the InterSheet feature switch is off.

void vResetPageListState(UIPARAMBLOCK* pBlock);
void vGetPageListHeader(UIPARAMBLOCK* pBlock, TABSETTINGRECORD* pRecord);
void vSetPageListHeader(UIPARAMBLOCK* pBlock, const TABSETTINGRECORD* pRecord);
