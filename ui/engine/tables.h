// The constant tables of the constraint engine: forcing rules, item groups,
// conditions, paper rules, the small paper tables, the item model's tables
// and the control table with its gates. Each table ends at a terminator
// row; the counts are taken from the terminators (vCountUiTables).
//
// The evaluators reach every table through one UITABLES record, so tests
// can hand in fixture tables; the library always uses the constant ones
// (pConstantUiTables).
#pragma once

#include "rx/wintypes.h"

struct UIPARAMBLOCK;

#pragma pack(push, 1)

// ---- forcing rules: subject (item, value), conditions, fix (item, value) ----
struct RULEPAIR {
    WORD wItem;    // compared unsigned
    SHORT sValue;  // compared signed
};
struct PAIRRULE { RULEPAIR aPair[3]; };
struct TRIPLERULE { RULEPAIR aPair[4]; };
struct QUADRULE { RULEPAIR aPair[5]; };
struct QUINTRULE { RULEPAIR aPair[6]; };
static_assert(sizeof(PAIRRULE) == 12 && sizeof(TRIPLERULE) == 16);
static_assert(sizeof(QUADRULE) == 20 && sizeof(QUINTRULE) == 24);

// ---- item groups, conditions, paper rules ----
#define ITEMGROUP_ITEMS 11
struct ITEMGROUP {
    SHORT sGroup;
    SHORT asItem[ITEMGROUP_ITEMS];   // ends at -1
};
static_assert(sizeof(ITEMGROUP) == 24);
struct RULECONDITION {
    SHORT sCondition;
    SHORT asClause[11];              // ends at -1
};
static_assert(sizeof(RULECONDITION) == 24);
struct CONDITIONCLAUSE {
    SHORT sClause;
    SHORT sItem;
    SHORT sValue;
};
static_assert(sizeof(CONDITIONCLAUSE) == 6);
#define PAPERRULE_CODES 101
struct PAPERRULE {
    SHORT sRule;
    SHORT sCondition;                // 0: none
    SHORT sGroup;
    SHORT sValue;
    SHORT asPaper[PAPERRULE_CODES];  // allowed codes, ended by -1
};
static_assert(sizeof(PAPERRULE) == 210);

// ---- small paper tables ----
struct SHEETSIZEMAP {
    SHORT sPaper;
    SHORT sSheet;
};
// Fields after the first default to 0, so that a row names only what it
// carries (the end rows name only their mark).
struct STAPLECLASSROW {
    SHORT sPaper;
    SHORT sClass = 0;
    SHORT sCondItem = 0, sCondValue = 0, sCondMode = 0;
};
static_assert(sizeof(STAPLECLASSROW) == 10);
struct PUNCHCLASSROW {
    SHORT sPaper;
    SHORT asClass[3] = {};           // punch-hole values 2, 3, 4
    SHORT sCondItem = 0, sCondValue = 0, sCondMode = 0;
};
static_assert(sizeof(PUNCHCLASSROW) == 14);
struct FOLDCLASSROW {
    SHORT sPaper;
    SHORT sSaddleClass = 0;
    SHORT asFoldClass[8] = {};
    SHORT sCondItem = 0, sCondValue = 0, sCondMode = 0;
};
static_assert(sizeof(FOLDCLASSROW) == 26);
struct OUTPUTTRAYRULE {
    SHORT sTray;
    SHORT sItem;
    LONG lEnabled;
    SHORT sValue;
    SHORT sSpare;
};
static_assert(sizeof(OUTPUTTRAYRULE) == 12);

#pragma pack(pop)

// ---- the item model ----
#define ITEMKIND_COMBO 1
#define ITEMKIND_RADIO 2
#define ITEMKIND_CHECK 4
#define ITEMKIND_NUMBER 8
#define ITEMKIND_BUTTON 32

// One row of the item table (its constant part; the bound value record and
// the snapshot slot of a row live in the block's engine state).
struct UIITEM {
    WORD wId;
    DWORD dwCaption;
    WORD wKind;
    WORD wDialog;
    DWORD dwRuleFlag;
    DWORD dwPageMask;
    DWORD dwValueClass;
};
struct ITEMVALUECAPTION {
    WORD wItem;
    SHORT sValue;
    WORD wCaption;
    WORD wZero;
};
struct RADIOVALUE {
    SHORT sControl;
    SHORT sValue;
};

// ---- the control table and its gates ----
// (page window, block, control id, dialog id) -> enabled flag
typedef BOOL (*PFNCONTROLTEST)(HWND hPage, UIPARAMBLOCK* pBlock, WORD wControl, WORD wDialog);
#define CONTROLROW_OR 1
#define CONTROLROW_AND 2
#define CONTROLROW_TEST 3
struct UICONTROL {
    WORD wId;          // 0: continuation row (another gate of the control above)
    WORD wDialog = 0;
    SHORT sGateItem = 0;
    SHORT sGateValue = 0;
    SHORT sGateLevel = 0;  // 0 none, 1 own gate, 2 all rows of the control combined
    WORD wKind = 0;        // CONTROLROW_*
    PFNCONTROLTEST pfnTest = nullptr;
    WORD wLevel = 0;       // 0 always, 1 gate only, 2+ gate and the gate item's control
    WORD wSpare = 0;
    DWORD dwAlwaysForRules = 0;
};
struct CONTROLGATE {
    SHORT sHead;       // 0 continues the group above, -1 ends the table
    LONG lGroupHead = 0;
    SHORT sItem = 0;
    SHORT sValue = 0;
    SHORT sChain = 0;  // 1 starts an AND chain continued by 2 or 3
};

// Every table the engine reads, with its row count.
struct UITABLES {
    const PAIRRULE* pPairRules; SHORT cPairRules;
    const TRIPLERULE* pTripleRules; SHORT cTripleRules;
    const QUADRULE* pQuadRules; SHORT cQuadRules;
    const QUINTRULE* pQuintRules; SHORT cQuintRules;
    const ITEMGROUP* pGroups; SHORT cGroups;
    const RULECONDITION* pConditions; SHORT cConditions;
    const CONDITIONCLAUSE* pClauses; SHORT cClauses;
    const PAPERRULE* pPaperRules; SHORT cPaperRules;
    const SHEETSIZEMAP* pSheetSizes; SHORT cSheetSizes;
    const SHORT* pShortEdgeFeed; SHORT cShortEdgeFeed;
    const STAPLECLASSROW* pStapleClasses; SHORT cStapleClasses;
    const PUNCHCLASSROW* pPunchClasses; SHORT cPunchClasses;
    const FOLDCLASSROW* pFoldClasses; SHORT cFoldClasses;
    const SHORT* pTrayFallback; SHORT cTrayFallback;
    const SHORT* pCoverSheetTrays; SHORT cCoverSheetTrays;
    const OUTPUTTRAYRULE* pOutputTrayRules; SHORT cOutputTrayRules;
    const UIITEM* pItems; SHORT cItems;
    const ITEMVALUECAPTION* pCaptions; SHORT cCaptions;
    const RADIOVALUE* pRadioValues; SHORT cRadioValues;
    const UICONTROL* pControls; SHORT cControls;
    const CONTROLGATE* pGates; SHORT cGates;
    const CONTROLGATE* pGates2; SHORT cGates2;
};

// The constant tables, counted once.
const UITABLES* pConstantUiTables();
// Counts every table of the record from its pointer to its terminator.
void vCountUiTables(UITABLES* pTables);
// The tables the block uses (the constant ones unless a test attached its own).
const UITABLES* pUiTablesOf(const UIPARAMBLOCK* pBlock);
// Attaches other tables to a block: rebuilds its rule index and its
// per-block state for them. FALSE when memory is short.
BOOL bAttachUiTables(UIPARAMBLOCK* pBlock, const UITABLES* pTables);
// Registers the engine with block construction (idempotent; done at load).
void vRegisterConstraintEngine();

// The control tests of the control table (the item model holds them).
BOOL bCopiesControlsEnabled(HWND hPage, UIPARAMBLOCK* pBlock, WORD wControl, WORD wDialog);
BOOL bOhpInterleaveEnabled(HWND hPage, UIPARAMBLOCK* pBlock, WORD wControl, WORD wDialog);
BOOL bFormCreateEnabled(HWND hPage, UIPARAMBLOCK* pBlock, WORD wControl, WORD wDialog);
BOOL bIsPageListCommandEnabled(HWND hPage, UIPARAMBLOCK* pBlock, WORD wControl, WORD wDialog);
