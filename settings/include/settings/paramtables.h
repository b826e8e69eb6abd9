// Run-time copies of the parameter, registry-entry and settings-item tables
// of a UI parameter block, linked to each other by row index; the layout of
// the block's option-list area and list-parameter area; the binding of
// every accessor to a block; and snapshots of a block.
#pragma once

#include "rx/wintypes.h"
#include "settings/optiondb.h"
#include "settings/settingtables.h"
#include "settings/uiparam.h"

struct UIPARAMBLOCK;

// One row of the run-time parameter table.
struct UIPARAMENTRY {
    WORD wParamId;
    WORD wFeatureId;
    WORD wRegEntryId;
    WORD wSetFileId;
    DWORD dwClass;
    DWORD dwFlags;
    PFNPARAMACCESSOR pfnAccessor;
    DWORD dwAreaOffset;     // option list: from the block's start; list parameter: in the list area
    DWORD dwDefaultOffset;  // place in the default value block
    DWORD dwHasDefault;
    SHORT sIndex;           // own index
    SHORT sRegEntry;        // linked REGENTRY row, -1 none
    SHORT sSetFileEntry;    // linked SETFILEENTRY row, -1 none
};

// One row of the run-time registry-entry table (416 bytes).
struct REGENTRY {
    WORD wId;
    WORD wType;
    WCHAR szLevel1[REGENTRY_NAME_CCH];
    WCHAR szLevel2[REGENTRY_NAME_CCH];
    WCHAR szLevel3[REGENTRY_NAME_CCH];
    SHORT sFirst;
    SHORT sLast;
    SHORT sCountId;
    WORD wFeatureId;
    DWORD dwCountProvider;  // another row names this one as its count row
    LONG lDefaultOffset;    // place in the list default block
    DWORD dwHasDefault;
    SHORT sParamIndex;      // linked UIPARAMENTRY, -1 none
    SHORT sIndex;           // own index
    SHORT sSetFileEntry;    // SETFILEENTRY of that parameter, -1 none
};
static_assert(sizeof(REGENTRY) == 416);

// One row of the run-time settings-item table (232 bytes).
struct SETFILEENTRY {
    WORD wId;
    WCHAR szSection[SETFILE_NAME_CCH];
    WCHAR szKey[SETFILE_NAME_CCH];
    SHORT sFirst;
    SHORT sLast;
    SHORT sCountId;
    SHORT sGroup;
    SHORT sRecall;
    DWORD dwCountProvider;
    DWORD dwValueRead;      // working state of a setting-file walk
    DWORD dwCountKnown;     // likewise
    SHORT sParamIndex;
    SHORT sRegEntry;
    SHORT sIndex;
};
static_assert(sizeof(SETFILEENTRY) == 232);

// Rows of one list type, or of all.
struct REGENTRYLIST {
    REGENTRY* pRows;
    SHORT cRows;
};

// Index of each list type in REGENTRYTABLE::aType.
#define REGLIST_INTERSHEET 0
#define REGLIST_FORM 1
#define REGLIST_WATERMARK 2
#define REGLIST_FONTSUBST 3
#define REGLIST_FAXCOVER 4
#define REGLIST_USERPAPER 5
#define REGLIST_TYPES 6

// The combined table (one array ended by an all-zero row) and one list per
// type, pointing into it; a switched-off type has a null pointer and 0.
struct REGENTRYTABLE {
    REGENTRYLIST all;
    REGENTRYLIST aType[REGLIST_TYPES];
};

// What a reading of one list type from the registry found out of range
// (its first fault): such a list is read as far as it can be and never
// saved over, so that the stored values stay as they are.
#define REGLIST_FAULT_NONE 0
#define REGLIST_FAULT_COUNT 1     // a count outside 0 .. the list's capacity
#define REGLIST_FAULT_TYPE 2      // a value of another registry type than its field's
#define REGLIST_FAULT_SIZE 3      // a record of another size, or a text longer than its field
#define REGLIST_FAULT_MISSING 4   // a value or key that the list's count names is missing
struct REGLISTFAULT {
    WORD wKind;
    WCHAR szKey[64];      // the key, below the printer's key
    WCHAR szValue[32];    // the value name (empty for a missing key)
    DWORD dwFound;        // the count as stored, or the size found in bytes
    DWORD dwLimit;        // the list's capacity, or the field's size in bytes
};

// FeatureId of a list type index, and back (-1 for an unknown feature).
WORD wRegListFeature(INT iType);
INT iRegListType(WORD wFeatureId);

// ---- building ------------------------------------------------------------------

// Builds the three run-time tables and links them. A null pair skips that
// table; a table whose allocation failed is null (count 0).
void bBuildParamTables(UIPARAMENTRY** ppParams, SHORT* pcParams, REGENTRYTABLE* pRegEntries,
                       SETFILEENTRY** ppItems, SHORT* pcItems);
void vFreeParamTables(UIPARAMENTRY** ppParams, REGENTRYTABLE* pRegEntries, SETFILEENTRY** ppItems);
SHORT cCountParamDefs();
UIPARAMENTRY* pCopyParamDefs(const UIPARAM* pRows, SHORT n);
SHORT cCountSetFileItems();
SETFILEENTRY* pCopySetFileItems(const SETFILEITEM* pRows, SHORT n);
void LinkParamTables(UIPARAMENTRY* pParams, SHORT cParams, REGENTRY* pRegRows, SHORT cRegRows,
                     SETFILEENTRY* pItems, SHORT cItems);

// The combined table of all switched-on list types (pTable cleared by the
// caller). vFreeRegEntryTable frees its rows and clears it.
void vBuildRegEntryTable(REGENTRYTABLE* pTable);
void vFreeRegEntryTable(REGENTRYTABLE* pTable);

// Per list type: count of its source rows, build (allocate and fill the
// run-time rows) and free. A switched-off type gives 0 and no rows.
SHORT cCountInterSheetRegEntryDefs(REGENTRYLIST* pList);
BOOL bBuildInterSheetRegEntries(REGENTRYLIST* pList);
void vFreeInterSheetRegEntries(REGENTRYLIST* pList);
SHORT cCountFormRegEntryDefs(REGENTRYLIST* pList);
BOOL bBuildFormRegEntries(REGENTRYLIST* pList);
void vFreeFormRegEntries(REGENTRYLIST* pList);
SHORT cCountWatermarkRegEntryDefs(REGENTRYLIST* pList);
BOOL bBuildWatermarkRegEntries(REGENTRYLIST* pList);
void vFreeWatermarkRegEntries(REGENTRYLIST* pList);
SHORT cCountFontSubstRegEntryDefs(REGENTRYLIST* pList);
BOOL bBuildFontSubstRegEntries(REGENTRYLIST* pList);
void vFreeFontSubstRegEntries(REGENTRYLIST* pList);
SHORT cCountFaxCoverRegEntryDefs(REGENTRYLIST* pList);
BOOL bBuildFaxCoverRegEntries(REGENTRYLIST* pList);
void vFreeFaxCoverRegEntries(REGENTRYLIST* pList);
SHORT cCountUserPaperRegEntryDefs(REGENTRYLIST* pList);
BOOL bBuildUserPaperRegEntries(REGENTRYLIST* pList);
void vFreeUserPaperRegEntries(REGENTRYLIST* pList);

// ---- layout and binding ---------------------------------------------------------

// Block size (fixed part plus option-list area); stores each option list's
// offset in its entry. *pcRows (may be null) receives the rows examined.
DWORD LayoutOptionListArea(OPTIONDB* pdb, DRVDEVMODE* pdm, UIPARAMENTRY* pParams, SHORT cParams,
                           SHORT* pcRows = nullptr);
// Size of the list-parameter area; stores each list parameter's offset.
DWORD LayoutListParamArea(OPTIONDB* pdb, DRVDEVMODE* pdm, UIPARAMENTRY* pParams, SHORT cParams);
// The largest option value of a feature (0 when it has none).
SHORT sLargestOptionValue(OPTIONDB* pdb, WORD wFeatureId);
// Every accessor in bind mode. The DEVMODE is not used.
void BindAllParams(UIPARAMBLOCK* pBlock, DRVDEVMODE* pdm);

// ---- snapshots ------------------------------------------------------------------

// A copy of the block with its own list area and user lists (the tables and
// default blocks are shared), or null.
UIPARAMBLOCK* pSnapshotUiBlock(UIPARAMBLOCK* pBlock);
void vFreeUiBlockSnapshot(UIPARAMBLOCK** ppSnapshot);
// Copies the snapshot back into its block; the block keeps its own list
// area and user lists. Returns 1, or 0 for a null argument or a snapshot of
// another shape.
BOOL RestoreUiBlockSnapshot(UIPARAMBLOCK* pBlock, UIPARAMBLOCK* pSnapshot);
