// The rule index of a UI parameter block: for each of the four forcing-rule
// tables of the constraint engine (rules of 2, 3, 4 and 5 items), the row
// numbers sorted by their key (u16 item, i16 value) and one run per
// distinct key, searched by binary search.
//
// The tables themselves belong to the printer-interface library, which the
// settings core does not link: the library registers its table count once
// (vSetUiEngineHooks), and block construction calls it, then builds the
// index. Without registered hooks (the graphics library, the settings
// tests) the four tables are empty and the index holds no runs.
#pragma once

#include "rx/wintypes.h"

struct UIPARAMBLOCK;

#define RULE_TABLE_KINDS 4   // kinds 2, 3, 4 and 5, at slots 0 to 3

#pragma pack(push, 1)
// One run of equal keys in a sorted row-number array (both ends inclusive).
struct RULERUN {
    WORD wSpare;   // always 0
    WORD wItem;
    SHORT sValue;
    SHORT sFirst;
    SHORT sLast;
};
#pragma pack(pop)
static_assert(sizeof(RULERUN) == 10);

struct RULEINDEX {
    RULERUN* apRuns[RULE_TABLE_KINDS];
    SHORT acRuns[RULE_TABLE_KINDS];
    WORD* apSorted[RULE_TABLE_KINDS];
};

// One forcing-rule table as the index reads it: rows of cShortsPerRow
// 16-bit fields whose first two are the key.
struct RULETABLEVIEW {
    const SHORT* pRows;
    WORD cShortsPerRow;
    SHORT cRows;
};

// What the printer-interface library adds to each block it builds.
struct UIENGINEHOOKS {
    // Counts the constant tables, fills the block's rule-table views and
    // attaches the engine's per-block state. FALSE when that fails.
    BOOL (*pfnAttach)(UIPARAMBLOCK* pBlock);
    // Unbinds the block everywhere and frees the per-block state.
    void (*pfnDetach)(UIPARAMBLOCK* pBlock);
};
void vSetUiEngineHooks(const UIENGINEHOOKS* pHooks);

// The sorted row numbers 0..n-1 of one table (a new GlobalAlloc block), or
// null for n = 0 or no memory. Shell sort with the gaps 1, 4, 13, 40, ...
// starting at the first gap of at least n / 3; rows of equal keys keep the
// order that sort leaves them in.
WORD* SortRuleRows(const RULETABLEVIEW* pTable, SHORT n);
// The runs of a sorted array into *ppRuns (a new GlobalAlloc block of
// exactly the run count); 0 runs and null for n = 0, a null array, no
// memory or a kind outside 2 to 5.
SHORT BuildRuleRuns(const RULETABLEVIEW* pTable, SHORT n, INT iKind, const WORD* pSorted, RULERUN** ppRuns);
// 1 with the run's first and last position when (item, value) is indexed;
// 0 with both 0 otherwise.
BOOL FindRuleRun(WORD wItem, SHORT sValue, INT iKind, const RULERUN* pRuns, SHORT cRuns, SHORT* psFirst, SHORT* psLast);
// Builds the block's RULEINDEX from its rule-table views. FALSE (and no
// index) when any part cannot be allocated: a table without its runs would
// silently stop applying its rules.
BOOL BuildRuleIndexes(UIPARAMBLOCK* pBlock);
// Frees the index and clears the block's pointer; null parts are skipped.
void FreeRuleIndexes(UIPARAMBLOCK* pBlock);
