// The rule index of a UI parameter block.
#include "settings/ruleindex.h"

#include "rx/winbase.h"
#include "settings/uiblock.h"

namespace {

// Finds the rows of a rule table for an item and value by binary search instead of a scan.
// SortRuleRows orders row numbers by key, BuildRuleRuns folds neighbours with equal keys into
// runs, and FindRuleRun searches those runs and gives a range of positions in the sorted list.
// BuildRuleIndexes hangs the result on the block and FreeRuleIndexes takes it off again. The
// engine hooks kept here are shared by the blocks and are reached through the attach and detach
// calls.
UIENGINEHOOKS g_hooks = {};

// A row is cShortsPerRow SHORTs wide, item first and value second. Items compare as unsigned and
// values as signed, and the sort and the search must agree on that.
WORD KeyItem(const RULETABLEVIEW* t, WORD row) { return static_cast<WORD>(t->pRows[static_cast<size_t>(row) * t->cShortsPerRow]); }
SHORT KeyValue(const RULETABLEVIEW* t, WORD row) { return t->pRows[static_cast<size_t>(row) * t->cShortsPerRow + 1]; }

void* Alloc(SIZE_T cb) { return GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, cb); }
void Free(void* p)
{
    if (p != nullptr)
        GlobalFree(p);
}

}  // namespace

void vSetUiEngineHooks(const UIENGINEHOOKS* pHooks)
{
    // The hooks are copied, so the caller's structure may go away. Null clears them, after which
    // attaching succeeds without doing anything.
    g_hooks = pHooks != nullptr ? *pHooks : UIENGINEHOOKS{};
}

BOOL bAttachUiEngine(UIPARAMBLOCK* pBlock)
{
    return g_hooks.pfnAttach == nullptr || g_hooks.pfnAttach(pBlock);
}

void vDetachUiEngine(UIPARAMBLOCK* pBlock)
{
    if (g_hooks.pfnDetach != nullptr)
        g_hooks.pfnDetach(pBlock);
}

WORD* SortRuleRows(const RULETABLEVIEW* pTable, SHORT n)
{
    if (pTable == nullptr || n <= 0 || pTable->pRows == nullptr)
        return nullptr;
    WORD* a = static_cast<WORD*>(Alloc(sizeof(WORD) * static_cast<SIZE_T>(n)));
    if (a == nullptr)
        return nullptr;
    for (SHORT i = 0; i < n; ++i)
        a[i] = static_cast<WORD>(i);
    // Shell sort gaps: for n = 20 the gap grows 1, 4, 13, stops because 13 is not below 20 / 3 =
    // 6, and then shrinks 13, 4, 1.
    int d = 1;
    while (d < n / 3)
        d = 3 * d + 1;
    for (; d > 0; d /= 3) {
        for (int i = d; i < n; ++i) {
            for (int j = i - d; j >= 0; j -= d) {
                const WORD x = KeyItem(pTable, a[j]), y = KeyItem(pTable, a[j + d]);
                if (x > y) {
                    const WORD t = a[j]; a[j] = a[j + d]; a[j + d] = t;
                    continue;
                }
                if (x != y)
                    break;
                if (KeyValue(pTable, a[j]) > KeyValue(pTable, a[j + d])) {
                    const WORD t = a[j]; a[j] = a[j + d]; a[j + d] = t;
                }
            }
        }
    }
    return a;
}

SHORT BuildRuleRuns(const RULETABLEVIEW* pTable, SHORT n, INT iKind, const WORD* pSorted, RULERUN** ppRuns)
{
    if (ppRuns != nullptr)
        *ppRuns = nullptr;
    if (pTable == nullptr || n <= 0 || pSorted == nullptr || ppRuns == nullptr || iKind < 2 || iKind > 5)
        return 0;
    RULERUN* work = static_cast<RULERUN*>(Alloc(sizeof(RULERUN) * static_cast<SIZE_T>(n)));
    if (work == nullptr)
        return 0;
    SHORT c = 0;
    work[0] = {0, KeyItem(pTable, pSorted[0]), KeyValue(pTable, pSorted[0]), 0, 0};
    c = 1;
    for (SHORT p = 1; p < n; ++p) {
        const WORD it = KeyItem(pTable, pSorted[p]);
        const SHORT v = KeyValue(pTable, pSorted[p]);
        if (it != KeyItem(pTable, pSorted[p - 1]) || v != KeyValue(pTable, pSorted[p - 1])) {
            // Bounds are positions in pSorted, both inclusive. The keys (5,1), (5,1), (7,2) give
            // the runs 0-1 and 2-2; a run opened at the last row already has its end.
            work[c - 1].sLast = static_cast<SHORT>(p - 1);
            work[c++] = {0, it, v, p, p};
        } else if (p == n - 1) {
            work[c - 1].sLast = p;
        }
    }
    RULERUN* runs = static_cast<RULERUN*>(Alloc(sizeof(RULERUN) * static_cast<SIZE_T>(c)));
    if (runs == nullptr) {
        Free(work);
        return 0;
    }
    for (SHORT i = 0; i < c; ++i)
        runs[i] = work[i];
    Free(work);
    *ppRuns = runs;
    return c;
}

BOOL FindRuleRun(WORD wItem, SHORT sValue, INT iKind, const RULERUN* pRuns, SHORT cRuns, SHORT* psFirst, SHORT* psLast)
{
    (void)iKind;
    if (psFirst != nullptr)
        *psFirst = 0;
    if (psLast != nullptr)
        *psLast = 0;
    if (pRuns == nullptr || cRuns <= 0)
        return FALSE;
    int lo = 0, hi = cRuns - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const RULERUN& r = pRuns[mid];
        if (r.wItem == wItem && r.sValue == sValue) {
            if (psFirst != nullptr)
                *psFirst = r.sFirst;
            if (psLast != nullptr)
                *psLast = r.sLast;
            return TRUE;
        }
        // The same order as in SortRuleRows, item first and then value; without it the halving
        // would miss runs.
        if (r.wItem < wItem || (r.wItem == wItem && r.sValue < sValue))
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return FALSE;
}

BOOL BuildRuleIndexes(UIPARAMBLOCK* pBlock)
{
    if (pBlock == nullptr)
        return FALSE;
    FreeRuleIndexes(pBlock);
    RULEINDEX* pIndex = static_cast<RULEINDEX*>(Alloc(sizeof(RULEINDEX)));
    if (pIndex == nullptr)
        return FALSE;
    // Attached before it is filled, so that FreeRuleIndexes can release a half-built index; the
    // zeroed memory keeps unbuilt slots null.
    pBlock->pRuleIndex = pIndex;
    for (int k = 0; k < RULE_TABLE_KINDS; ++k) {
        const RULETABLEVIEW* t = &pBlock->aRuleTables[k];
        // An empty table is no failure: its slots stay null and FindRuleRun finds nothing there.
        if (t->cRows <= 0)
            continue;
        pIndex->apSorted[k] = SortRuleRows(t, t->cRows);
        if (pIndex->apSorted[k] != nullptr)
            pIndex->acRuns[k] = BuildRuleRuns(t, t->cRows, k + 2, pIndex->apSorted[k], &pIndex->apRuns[k]);
        // A failed sort shows here too, since apRuns[k] is then still null.
        if (pIndex->apRuns[k] == nullptr) {
            FreeRuleIndexes(pBlock);
            return FALSE;
        }
    }
    return TRUE;
}

void FreeRuleIndexes(UIPARAMBLOCK* pBlock)
{
    if (pBlock == nullptr || pBlock->pRuleIndex == nullptr)
        return;
    RULEINDEX* pIndex = pBlock->pRuleIndex;
    for (int k = 0; k < RULE_TABLE_KINDS; ++k) {
        Free(pIndex->apSorted[k]);
        Free(pIndex->apRuns[k]);
    }
    Free(pIndex);
    pBlock->pRuleIndex = nullptr;
}
