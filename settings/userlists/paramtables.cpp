// Run-time parameter, registry-entry and settings-item tables; layout of the
// block's two variable areas; binding; snapshots.
#include "settings/paramtables.h"

#include <cstring>

#include "rx/winbase.h"
#include "settings/paramvalues.h"
#include "settings/usertypes.h"
#include "settings/features.h"
#include "settings/uiblock.h"

namespace {

// Builds writable run-time copies of the constant parameter, registry-entry and settings-item
// tables, joins them by row index, and lays out, binds and snapshots the block holding the
// parameter values. bBuildParamTables copies the tables and links them once all three exist. The
// layout functions then record in the parameter rows where their areas start, and BindAllParams
// runs the accessors over a block. Each table copy is one zeroed global allocation ending in a row
// of id 0. Snapshots duplicate the block, its list area and its user lists, but go on using the
// same parameter rows.
void* pAllocZeroed(SIZE_T cb)
{
    // GHND asks for movable, zero-filled memory, so the handle must be locked to get a pointer.
    // Only the pointer is kept; vFreeAndNull recovers the handle from it.
    HGLOBAL h = GlobalAlloc(GHND, cb);
    if (h == nullptr)
        return nullptr;
    void* p = GlobalLock(h);
    // After a failed lock nothing else holds the handle, so it has to be released here.
    if (p == nullptr)
        GlobalFree(h);
    return p;
}

// Pairs a feature with its constant definitions. pDefs must end with a row whose wId is 0, because
// the row count is found by searching for that row.
struct REGTYPEDEF {
    WORD wFeatureId;
    const REGENTRYDEF* pDefs;
};

// Indexed directly by list type, so the row order has to match the REGLIST_ constants that the
// per-type functions pass in.
const REGTYPEDEF kRegTypes[REGLIST_TYPES] = {
    {RV_FEATURE_INTERSHEET, g_InterSheetRegEntries}, {RV_FEATURE_FORM, g_FormRegEntries},
    {RV_FEATURE_WATERMARK, g_WatermarkRegEntries},   {RV_FEATURE_FONTSUBST, g_FontSubstRegEntries},
    {RV_FEATURE_FAXCOVER, g_FaxCoverRegEntries},     {RV_FEATURE_USERPAPER, g_UserPaperRegEntries},
};

// Counts the definitions up to, but not including, the row with wId 0. A disabled feature counts
// as 0 rows. When a list is given only its cRows is set; pRows stays as it was.
SHORT cCountRegDefs(INT iType, REGENTRYLIST* pList)
{
    SHORT n = 0;
    if (IsFeatureEnabled(kRegTypes[iType].wFeatureId) != 0)
        while (kRegTypes[iType].pDefs[n].wId != 0)
            ++n;
    if (pList != nullptr)
        pList->cRows = n;
    return n;
}

// Copies the constant part of one definition and puts the run-time links into their unlinked
// state.
void vCopyRegDef(REGENTRY* pDest, const REGENTRYDEF& d)
{
    pDest->wId = d.wId;
    pDest->wType = d.wType;
    // Whole source arrays are copied, so the level buffers of REGENTRY must be at least as large
    // as those of REGENTRYDEF.
    std::memcpy(pDest->szLevel1, d.szLevel1, sizeof(d.szLevel1));
    std::memcpy(pDest->szLevel2, d.szLevel2, sizeof(d.szLevel2));
    std::memcpy(pDest->szLevel3, d.szLevel3, sizeof(d.szLevel3));
    pDest->sFirst = d.sFirst;
    pDest->sLast = d.sLast;
    pDest->sCountId = d.sCountId;
    pDest->wFeatureId = d.wFeatureId;
    pDest->dwCountProvider = 0;
    // Unlinked is -1 rather than 0, because 0 is a valid row index.
    pDest->sParamIndex = -1;
    pDest->sIndex = -1;
    pDest->sSetFileEntry = -1;
}

// Marks every row that another row of the same range names as its count.
void vMarkRegCountProviders(REGENTRY* pRows, SHORT c)
{
    // For example, if rows 0 and 1 have sCountId 12 and row 2 has wId 12, row 2 is marked; the
    // second marking changes nothing.
    for (SHORT i = 0; i < c; ++i) {
        if (pRows[i].sCountId == 0)
            continue;
        // The search also visits the end row at index c. It cannot match, since its id is 0 and a
        // sCountId of 0 was skipped above.
        for (SHORT r = 0; r <= c; ++r) {
            if (pRows[r].wId == static_cast<WORD>(pRows[i].sCountId)) {
                pRows[r].dwCountProvider = 1;
                break;
            }
        }
    }
}

// Builds the run-time rows of one list type. A disabled feature gives TRUE with an empty list and
// a null pRows, so TRUE alone does not mean that there are rows. The list is reset without
// freeing, so an earlier build must be released first.
BOOL bBuildRegType(INT iType, REGENTRYLIST* pList)
{
    if (pList == nullptr)
        return FALSE;
    pList->pRows = nullptr;
    pList->cRows = 0;
    if (IsFeatureEnabled(kRegTypes[iType].wFeatureId) == 0)
        return TRUE;
    SHORT c = cCountRegDefs(iType, nullptr);
    // The extra row is for the end row with id 0, which the loop below copies along with the
    // others.
    REGENTRY* pRows = static_cast<REGENTRY*>(pAllocZeroed(sizeof(REGENTRY) * (static_cast<SIZE_T>(c) + 1)));
    if (pRows == nullptr)
        return FALSE;
    for (SHORT i = 0; i <= c; ++i)
        vCopyRegDef(&pRows[i], kRegTypes[iType].pDefs[i]);
    vMarkRegCountProviders(pRows, c);
    pList->pRows = pRows;
    pList->cRows = c;
    return TRUE;
}

// Frees the rows and clears the count, so a second call does nothing. pRows must be the start of
// its own allocation, not a section of the combined table.
void vFreeRows(REGENTRYLIST* pList)
{
    if (pList == nullptr)
        return;
    vFreeAndNull(reinterpret_cast<void**>(&pList->pRows));
    pList->cRows = 0;
}

// Size of the list area of a list parameter, 0 for the others.
DWORD cbListParamArea(OPTIONDB* pdb, WORD wParamId)
{
    switch (wParamId) {
    case 100:
        return cbOptionList(PCLASS_VALUES, lQueryOption(pdb, 131, OPTDB_COUNT, nullptr, 0, 0));
    case 184:
        return cbOptionList(PCLASS_OPTIONS, lQueryOption(pdb, 154, OPTDB_COUNT, nullptr, 0, 0));
    case 185:
        return cbOptionList(PCLASS_OPTIONS, lQueryOption(pdb, 155, OPTDB_COUNT, nullptr, 0, 0));
    case 186:
        // A fixed part plus 134 bytes for each step up to the largest option value: a largest
        // value of 10 gives 146 + 1340 = 1486 bytes. The size follows the largest value, not the
        // number of options.
        return 146u + 134u * static_cast<DWORD>(sLargestOptionValue(pdb, 155));
    case 204:
        return 64;
    case 205:
        return PAGERECORD_BLOCK_SIZE;
    case 206:
        return PAGELIST_WORK_SIZE;
    default:
        // LayoutListParamArea takes 0 as "no area" and leaves the row's offset alone.
        return 0;
    }
}

}  // namespace

// Gives 0 for a type outside the table instead of indexing past it.
WORD wRegListFeature(INT iType)
{
    return iType >= 0 && iType < REGLIST_TYPES ? kRegTypes[iType].wFeatureId : 0;
}

// Reverse lookup of wRegListFeature; -1 means that the feature has no registry list.
INT iRegListType(WORD wFeatureId)
{
    for (INT i = 0; i < REGLIST_TYPES; ++i)
        if (kRegTypes[i].wFeatureId == wFeatureId)
            return i;
    return -1;
}

// ---- the per-type family ------------------------------------------------------------

SHORT cCountInterSheetRegEntryDefs(REGENTRYLIST* pList) { return cCountRegDefs(REGLIST_INTERSHEET, pList); }
// The functions of this family only fix the list type, so the rules of bBuildRegType and
// cCountRegDefs hold for all of them.
BOOL bBuildInterSheetRegEntries(REGENTRYLIST* pList) { return bBuildRegType(REGLIST_INTERSHEET, pList); }
// Freeing does not depend on the type, so every free function of the family ends in the same call.
void vFreeInterSheetRegEntries(REGENTRYLIST* pList) { vFreeRows(pList); }
SHORT cCountFormRegEntryDefs(REGENTRYLIST* pList) { return cCountRegDefs(REGLIST_FORM, pList); }
BOOL bBuildFormRegEntries(REGENTRYLIST* pList) { return bBuildRegType(REGLIST_FORM, pList); }
void vFreeFormRegEntries(REGENTRYLIST* pList) { vFreeRows(pList); }
SHORT cCountWatermarkRegEntryDefs(REGENTRYLIST* pList) { return cCountRegDefs(REGLIST_WATERMARK, pList); }
BOOL bBuildWatermarkRegEntries(REGENTRYLIST* pList) { return bBuildRegType(REGLIST_WATERMARK, pList); }
void vFreeWatermarkRegEntries(REGENTRYLIST* pList) { vFreeRows(pList); }
SHORT cCountFontSubstRegEntryDefs(REGENTRYLIST* pList) { return cCountRegDefs(REGLIST_FONTSUBST, pList); }
BOOL bBuildFontSubstRegEntries(REGENTRYLIST* pList) { return bBuildRegType(REGLIST_FONTSUBST, pList); }
void vFreeFontSubstRegEntries(REGENTRYLIST* pList) { vFreeRows(pList); }
SHORT cCountFaxCoverRegEntryDefs(REGENTRYLIST* pList) { return cCountRegDefs(REGLIST_FAXCOVER, pList); }
BOOL bBuildFaxCoverRegEntries(REGENTRYLIST* pList) { return bBuildRegType(REGLIST_FAXCOVER, pList); }
void vFreeFaxCoverRegEntries(REGENTRYLIST* pList) { vFreeRows(pList); }
SHORT cCountUserPaperRegEntryDefs(REGENTRYLIST* pList) { return cCountRegDefs(REGLIST_USERPAPER, pList); }
BOOL bBuildUserPaperRegEntries(REGENTRYLIST* pList) { return bBuildRegType(REGLIST_USERPAPER, pList); }
void vFreeUserPaperRegEntries(REGENTRYLIST* pList) { vFreeRows(pList); }

// ---- the combined table -----------------------------------------------------------

void vBuildRegEntryTable(REGENTRYTABLE* pTable)
{
    if (pTable == nullptr)
        return;
    // Old contents are overwritten, not freed; a table already in use has to go through
    // vFreeRegEntryTable first.
    std::memset(pTable, 0, sizeof(*pTable));
    // The types are built separately first, because the size of the combined array is known only
    // once every type has been counted.
    REGENTRYLIST temp[REGLIST_TYPES] = {};
    INT total = 0;
    for (INT i = 0; i < REGLIST_TYPES; ++i) {
        bBuildRegType(i, &temp[i]);
        total += temp[i].cRows;
    }
    pTable->all.cRows = static_cast<SHORT>(total);
    // One end row serves the whole array. The end rows of the single types are not copied, and
    // this one is already zero from the allocation.
    REGENTRY* pRows = static_cast<REGENTRY*>(pAllocZeroed(sizeof(REGENTRY) * (static_cast<SIZE_T>(total) + 1)));
    if (pRows != nullptr) {
        pTable->all.pRows = pRows;
        SHORT start = 0;
        for (INT i = 0; i < REGLIST_TYPES; ++i) {
            // A type that is disabled or failed to build adds no rows, and its aType entry stays
            // null and empty.
            if (temp[i].pRows == nullptr || temp[i].cRows == 0)
                continue;
            std::memcpy(&pRows[start], temp[i].pRows, sizeof(REGENTRY) * static_cast<SIZE_T>(temp[i].cRows));
            // aType points into the combined array and owns nothing. With 3 rows in the first type
            // and 5 in the second, the second section starts at row 3 and the next one at row 8.
            pTable->aType[i].pRows = &pRows[start];
            pTable->aType[i].cRows = temp[i].cRows;
            start = static_cast<SHORT>(start + temp[i].cRows);
        }
        // Own indices over the combined array.
        for (SHORT r = 0; r <= start; ++r)
            pRows[r].sIndex = r;
    }
    // The rows were copied by value, so the temporary lists can go whether or not the combined
    // array was allocated.
    for (INT i = 0; i < REGLIST_TYPES; ++i)
        vFreeRows(&temp[i]);
}

// Releases the single allocation behind the table. The memset also clears the aType sections,
// which would otherwise point into freed memory.
void vFreeRegEntryTable(REGENTRYTABLE* pTable)
{
    if (pTable == nullptr)
        return;
    vFreeAndNull(reinterpret_cast<void**>(&pTable->all.pRows));
    std::memset(pTable, 0, sizeof(*pTable));
}

// ---- parameter and settings tables ---------------------------------------------------

SHORT cCountParamDefs()
{
    return static_cast<SHORT>(cCountUiParams());
}

// Makes the writable copy of the parameter rows, which the caller owns. Row n is copied too, so
// pRows must have n + 1 readable rows; n = 0 still gives a table holding just that row.
UIPARAMENTRY* pCopyParamDefs(const UIPARAM* pRows, SHORT n)
{
    if (pRows == nullptr || n < 0)
        return nullptr;
    UIPARAMENTRY* p = static_cast<UIPARAMENTRY*>(pAllocZeroed(sizeof(UIPARAMENTRY) * (static_cast<SIZE_T>(n) + 1)));
    if (p == nullptr)
        return nullptr;
    for (SHORT i = 0; i <= n; ++i) {
        p[i].wParamId = pRows[i].wParamId;
        p[i].wFeatureId = pRows[i].wFeatureId;
        p[i].wRegEntryId = pRows[i].wRegEntryId;
        p[i].wSetFileId = pRows[i].wSetFileId;
        p[i].dwClass = pRows[i].dwClass;
        p[i].dwFlags = pRows[i].dwFlags;
        p[i].pfnAccessor = pRows[i].pfnAccessor;
        // The three indices are set later by LinkParamTables; until then -1 says that nothing is
        // linked.
        p[i].sIndex = -1;
        p[i].sRegEntry = -1;
        p[i].sSetFileEntry = -1;
    }
    return p;
}

SHORT cCountSetFileItems()
{
    SHORT n = 0;
    while (g_SetFileItems[n].wId != 0)
        ++n;
    return n;
}

// Copies n rows and the end row, then marks the rows that serve as a count for others. The caller
// owns the result.
SETFILEENTRY* pCopySetFileItems(const SETFILEITEM* pRows, SHORT n)
{
    if (pRows == nullptr || n < 0)
        return nullptr;
    SETFILEENTRY* p =
        static_cast<SETFILEENTRY*>(pAllocZeroed(sizeof(SETFILEENTRY) * (static_cast<SIZE_T>(n) + 1)));
    if (p == nullptr)
        return nullptr;
    for (SHORT i = 0; i <= n; ++i) {
        p[i].wId = pRows[i].wId;
        // The size is taken from the destination here, so the source arrays must be at least that
        // large.
        std::memcpy(p[i].szSection, pRows[i].szSection, sizeof(p[i].szSection));
        std::memcpy(p[i].szKey, pRows[i].szKey, sizeof(p[i].szKey));
        p[i].sFirst = pRows[i].sFirst;
        p[i].sLast = pRows[i].sLast;
        p[i].sCountId = pRows[i].sCountId;
        p[i].sGroup = pRows[i].sGroup;
        p[i].sRecall = pRows[i].sRecall;
        p[i].sParamIndex = -1;
        p[i].sRegEntry = -1;
        p[i].sIndex = -1;
    }
    for (SHORT i = 0; i < n; ++i) {
        if (p[i].sCountId == 0)
            continue;
        // Works as in vMarkRegCountProviders: the first row with the wanted id is marked, and an
        // id that is not found is ignored.
        for (SHORT r = 0; r <= n; ++r) {
            if (p[r].wId == static_cast<WORD>(p[i].sCountId)) {
                p[r].dwCountProvider = 1;
                break;
            }
        }
    }
    return p;
}

// Joins the three tables by id and stores row indices in both directions. If parameter 4 names
// registry id 12 and item id 7, found in rows 9 and 3, it gets 9 and 3; registry row 9 then gets
// parameter 4 and item 3, and item 3 gets parameter 4 and registry row 9. Where ids repeat, the
// first match wins. Each array needs an end row beyond its count.
void LinkParamTables(UIPARAMENTRY* pParams, SHORT cParams, REGENTRY* pRegRows, SHORT cRegRows,
                     SETFILEENTRY* pItems, SHORT cItems)
{
    if (pParams == nullptr || pRegRows == nullptr || pItems == nullptr)
        return;
    // The parameter rows must be done first, because the two later passes copy their sSetFileEntry
    // and sRegEntry.
    for (SHORT i = 0; i <= cParams; ++i) {
        UIPARAMENTRY& e = pParams[i];
        e.sIndex = i;
        e.sRegEntry = -1;
        e.sSetFileEntry = -1;
        // An id of 0 links to nothing, though the zero rows also carry 0.
        if (e.wRegEntryId != 0)
            for (SHORT r = 0; r <= cRegRows; ++r)
                if (pRegRows[r].wId == e.wRegEntryId) {
                    e.sRegEntry = r;
                    break;
                }
        if (e.wSetFileId != 0)
            for (SHORT r = 0; r <= cItems; ++r)
                if (pItems[r].wId == e.wSetFileId) {
                    e.sSetFileEntry = r;
                    break;
                }
    }
    for (SHORT r = 0; r <= cRegRows; ++r) {
        REGENTRY& g = pRegRows[r];
        g.sIndex = r;
        g.sParamIndex = -1;
        g.sSetFileEntry = -1;
        // The end row gets its own index but no links; without this test it would match the first
        // parameter that has no registry entry.
        if (g.wId == 0)
            continue;
        for (SHORT i = 0; i <= cParams; ++i)
            if (pParams[i].wRegEntryId == g.wId) {
                g.sParamIndex = i;
                g.sSetFileEntry = pParams[i].sSetFileEntry;
                break;
            }
    }
    for (SHORT r = 0; r <= cItems; ++r) {
        SETFILEENTRY& s = pItems[r];
        s.sIndex = r;
        s.sParamIndex = -1;
        s.sRegEntry = -1;
        // As above, id 0 must not be matched with parameters that have no settings item.
        if (s.wId == 0)
            continue;
        for (SHORT i = 0; i <= cParams; ++i)
            if (pParams[i].wSetFileId == s.wId) {
                s.sParamIndex = i;
                s.sRegEntry = pParams[i].sRegEntry;
                break;
            }
    }
}

// Builds whichever tables the caller asks for; a null pointer or count pointer leaves that table
// out. A table that cannot be allocated comes back as null with count 0. The results are released
// with vFreeParamTables.
void bBuildParamTables(UIPARAMENTRY** ppParams, SHORT* pcParams, REGENTRYTABLE* pRegEntries,
                       SETFILEENTRY** ppItems, SHORT* pcItems)
{
    UIPARAMENTRY* pParams = nullptr;
    SHORT cParams = 0;
    SETFILEENTRY* pItems = nullptr;
    SHORT cItems = 0;
    if (ppParams != nullptr && pcParams != nullptr) {
        cParams = cCountParamDefs();
        pParams = pCopyParamDefs(g_UiParams, cParams);
        if (pParams == nullptr)
            cParams = 0;
        *ppParams = pParams;
        *pcParams = cParams;
    }
    if (pRegEntries != nullptr)
        vBuildRegEntryTable(pRegEntries);
    if (ppItems != nullptr && pcItems != nullptr) {
        cItems = cCountSetFileItems();
        pItems = pCopySetFileItems(g_SetFileItems, cItems);
        if (pItems == nullptr)
            cItems = 0;
        *ppItems = pItems;
        *pcItems = cItems;
    }
    // Linking needs all three tables. If one is missing, the rows of the others keep no usable
    // cross links.
    if (pParams != nullptr && pItems != nullptr && pRegEntries != nullptr && pRegEntries->all.pRows != nullptr)
        LinkParamTables(pParams, cParams, pRegEntries->all.pRows, pRegEntries->all.cRows, pItems, cItems);
}

// Each argument may be null, and the callers' pointers are set to null, so repeating the call is
// harmless. Counts kept by the caller are not reset.
void vFreeParamTables(UIPARAMENTRY** ppParams, REGENTRYTABLE* pRegEntries, SETFILEENTRY** ppItems)
{
    if (ppParams != nullptr)
        vFreeAndNull(reinterpret_cast<void**>(ppParams));
    if (pRegEntries != nullptr)
        vFreeRegEntryTable(pRegEntries);
    if (ppItems != nullptr)
        vFreeAndNull(reinterpret_cast<void**>(ppItems));
}

// ---- layout and binding -----------------------------------------------------------------

SHORT sLargestOptionValue(OPTIONDB* pdb, WORD wFeatureId)
{
    LONG n = lQueryOption(pdb, wFeatureId, OPTDB_COUNT, nullptr, 0, 0);
    SHORT sMax = 0;
    for (LONG i = 0; i < n; ++i) {
        LONG v = lQueryOption(pdb, wFeatureId, OPTDB_VALUE, nullptr, i, 0);
        // Values that do not fit a SHORT are passed over: 3, 40000 and 12 give 12. With no
        // options, or only negative ones, the result stays 0.
        if (v > sMax && v <= 0x7FFF)
            sMax = static_cast<SHORT>(v);
    }
    return sMax;
}

// Gives each option list its place in the block and returns the total block size. It also counts
// the rows before the first id 0, including those that get no area.
DWORD LayoutOptionListArea(OPTIONDB* pdb, DRVDEVMODE* pdm, UIPARAMENTRY* pParams, SHORT cParams, SHORT* pcRows)
{
    (void)pdm;
    // The lists follow the fixed header in the same allocation, so offsets count from the start of
    // the block and the smallest result is the header size.
    DWORD dwOffset = sizeof(UIPARAMBLOCK);
    SHORT cRows = 0;
    if (pParams != nullptr) {
        for (SHORT i = 0; i < cParams && pParams[i].wParamId != 0; ++i, ++cRows) {
            UIPARAMENTRY& e = pParams[i];
            // List parameters live in the separate list area and get their offset from
            // LayoutListParamArea. Without a database no option count is known, so rows are only
            // counted.
            if (bIsListParam(&e.wParamId) || pdb == nullptr)
                continue;
            if (e.dwClass != PCLASS_OPTIONS && e.dwClass != PCLASS_VALUES)
                continue;
            e.dwAreaOffset = dwOffset;
            dwOffset += cbOptionList(e.dwClass, lQueryOption(pdb, e.wFeatureId, OPTDB_COUNT, nullptr, 0, 0));
        }
    }
    if (pcRows != nullptr)
        *pcRows = cRows;
    return dwOffset;
}

// Places the list parameters one after another and returns the size of their area, 0 if there are
// none.
DWORD LayoutListParamArea(OPTIONDB* pdb, DRVDEVMODE* pdm, UIPARAMENTRY* pParams, SHORT cParams)
{
    (void)pdm;
    // These offsets count from the start of the list area, not of the block, though they share the
    // dwAreaOffset field with the option lists.
    DWORD dwOffset = 0;
    if (pParams == nullptr)
        return 0;
    for (SHORT i = 0; i < cParams && pParams[i].wParamId != 0; ++i) {
        DWORD cb = cbListParamArea(pdb, pParams[i].wParamId);
        if (cb == 0)
            continue;
        pParams[i].dwAreaOffset = dwOffset;
        dwOffset += cb;
    }
    return dwOffset;
}

// Calls the accessor of each row in binding mode, stopping at the first id 0. It has to run again
// whenever the block's contents are copied to another address.
void BindAllParams(UIPARAMBLOCK* pBlock, DRVDEVMODE* pdm)
{
    (void)pdm;
    if (pBlock == nullptr || pBlock->pParams == nullptr)
        return;
    PARAMCONTEXT ctx = {};
    ctx.pBlock = pBlock;
    // This flag separates binding from the lookup in bRunParamAccessor, which leaves it 0 and
    // passes places for the result instead.
    ctx.dwBind = 1;
    for (SHORT i = 0; i < pBlock->cParams; ++i) {
        const UIPARAMENTRY& e = pBlock->pParams[i];
        if (e.wParamId == 0)
            break;
        if (e.pfnAccessor == nullptr)
            continue;
        ctx.wParamId = e.wParamId;
        ctx.wIndex = static_cast<WORD>(i);
        e.pfnAccessor(&ctx);
    }
}

// ---- snapshots --------------------------------------------------------------------------

UIPARAMBLOCK* pSnapshotUiBlock(UIPARAMBLOCK* pBlock)
{
    // A cbBlock smaller than the header means that the block was never sized, so there is nothing
    // that could be copied whole.
    if (pBlock == nullptr || pBlock->cbBlock < sizeof(UIPARAMBLOCK))
        return nullptr;
    BYTE* pCopy = static_cast<BYTE*>(pAllocZeroed(pBlock->cbBlock));
    BYTE* pArea = pBlock->cbListArea != 0 ? static_cast<BYTE*>(pAllocZeroed(pBlock->cbListArea)) : nullptr;
    USERLISTS* pLists = pBlock->pUserLists != nullptr ? pCreateUserLists() : nullptr;
    // A part counts as failed only if the source needs it. One failure drops everything, so the
    // caller gets a complete snapshot or null.
    if (pCopy == nullptr || (pBlock->cbListArea != 0 && pArea == nullptr) ||
        (pBlock->pUserLists != nullptr && pLists == nullptr)) {
        vFreeUserLists(&pLists);
        vFreeAndNull(reinterpret_cast<void**>(&pArea));
        vFreeAndNull(reinterpret_cast<void**>(&pCopy));
        return nullptr;
    }
    // This also copies the source's pointers, so pListArea and pUserLists must be replaced below;
    // otherwise freeing the snapshot would free the live data. pParams stays shared, so the
    // parameter tables must outlive the snapshot.
    std::memcpy(pCopy, pBlock, pBlock->cbBlock);
    if (pArea != nullptr && pBlock->pListArea != nullptr)
        std::memcpy(pArea, pBlock->pListArea, pBlock->cbListArea);
    if (pLists != nullptr)
        vCopyUserLists(pLists, pBlock->pUserLists);
    UIPARAMBLOCK* pSnap = reinterpret_cast<UIPARAMBLOCK*>(pCopy);
    pSnap->pListArea = pArea;
    pSnap->pUserLists = pLists;
    BindAllParams(pSnap, nullptr);
    return pSnap;
}

// Releases the two parts the snapshot owns, then the block itself. The parts go first because
// their pointers are stored in the block. The shared parameter rows are left alone.
void vFreeUiBlockSnapshot(UIPARAMBLOCK** ppSnapshot)
{
    if (ppSnapshot == nullptr || *ppSnapshot == nullptr)
        return;
    UIPARAMBLOCK* pSnap = *ppSnapshot;
    vFreeUserLists(&pSnap->pUserLists);
    vFreeAndNull(reinterpret_cast<void**>(&pSnap->pListArea));
    vFreeAndNull(reinterpret_cast<void**>(ppSnapshot));
}

// Copies a snapshot's values back into the live block, which keeps its own allocations. The
// snapshot is not used up and still has to be freed by its owner.
BOOL RestoreUiBlockSnapshot(UIPARAMBLOCK* pBlock, UIPARAMBLOCK* pSnapshot)
{
    if (pBlock == nullptr || pSnapshot == nullptr || pBlock == pSnapshot)
        return FALSE;
    // A snapshot of another block shape would overrun the block.
    if (pSnapshot->cbBlock != pBlock->cbBlock || pSnapshot->cbListArea != pBlock->cbListArea)
        return FALSE;
    // The live pointers are saved because the memcpy replaces them with the snapshot's, which
    // would leave two owners for the same memory.
    BYTE* pArea = pBlock->pListArea;
    USERLISTS* pLists = pBlock->pUserLists;
    std::memcpy(pBlock, pSnapshot, pSnapshot->cbBlock);
    if (pArea != nullptr && pSnapshot->pListArea != nullptr)
        std::memcpy(pArea, pSnapshot->pListArea, pSnapshot->cbListArea);
    if (pLists != nullptr && pSnapshot->pUserLists != nullptr)
        vCopyUserLists(pLists, pSnapshot->pUserLists);
    pBlock->pListArea = pArea;
    pBlock->pUserLists = pLists;
    // Binding runs last, when the block again points to its own list area and user lists.
    BindAllParams(pBlock, nullptr);
    return TRUE;
}
