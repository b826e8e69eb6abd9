// The constraint engine: the item model that binds control ids to the value
// records of a UIPARAMBLOCK, the control enable pass, option availability,
// the tray media mirrors, the finishing checks and the records of one
// resolution.
//
// Binding: BindItemsToState(block) binds the calling thread to the block;
// every lookup below reads the block bound last on the calling thread. The
// run-time fields (bound value records, snapshot slots, enabled flags, gate
// results) belong to the block, so two blocks, or two threads, never read
// each other's values. Destroying a block unbinds it on every thread; an
// unbound lookup answers as for an unknown id.
#pragma once

#include "engine/tables.h"
#include "rx/wintypes.h"

struct UIPARAMBLOCK;
struct OPTIONLIST;
struct RULERUN;

// ---- the item model -------------------------------------------------------------------------

SHORT BindItemsToState(UIPARAMBLOCK* pBlock);    // number of rows
UIPARAMBLOCK* pBoundUiBlock();                   // the block bound on this thread, or null
SHORT ItemCurrentValue(SHORT sItem);             // -1 when unknown
void SetItemCurrentValue(WORD wItem, SHORT sValue);
SHORT ItemDefaultValue(SHORT sItem);             // -1 when unknown
void* GetItemValuePtr(WORD wItem);
INT GetItemKind(WORD wItem);                     // -1 when unknown
WORD GetItemDialogId(WORD wItem);                // 0xFFFF when unknown
LONG GetItemPageMask(WORD wItem);                // -1 when unknown
LONG GetItemValueClass(WORD wItem);              // -1 when unknown
DWORD GetItemRuleFlag(WORD wItem);               // 0 when unknown
// Texts come from the string cache: call between LoadResourceLibrary and
// FreeResourceLibrary, as the sheet session does.
LPCWSTR GetItemCaption(WORD wItem);              // null when unknown
LPCWSTR GetItemValueText(SHORT sItem, SHORT sValue);
BOOL ItemDisplayName(WORD wItem, LPWSTR pszOut, INT cchOut);
SHORT ItemValueOfCaption(SHORT sItem, LPCWSTR pszText);
SHORT RadioButtonValue(SHORT sControl);
SHORT ItemSnapshotValue(WORD wItem);
void SetItemSnapshotValue(WORD wItem, SHORT sValue);
// The value record of a device-options control (page 800), including the
// ids of that page that have no item row; null for any other id.
void* pBindDeviceOptionItem(UIPARAMBLOCK* pBlock, WORD wControl);
// Sets the list's current value from the item's combo box on the page.
void ReadComboSelection(HWND hPage, WORD wItem, OPTIONLIST* pList, UIPARAMBLOCK* pBlock);
// Asks the owner dialog's refresh handler; the dialog id when it has none.
INT RefreshItemOnOwnerDialog(HWND hPage, SHORT sItem, SHORT sValue);

// Options of a bound list item (combo or radio group): count, value, state.
SHORT OptionCount(WORD wItem);
SHORT OptionValue(WORD wItem, WORD wIndex);
SHORT OptionState(WORD wItem, WORD wIndex);       // 1, 4, or 0 when there is no such option
void SetOptionState(WORD wItem, WORD wIndex, SHORT sState);

// ---- the control enable pass ------------------------------------------------------------------

void vComputeControlEnableStates(HWND hPage, UIPARAMBLOCK* pBlock);
// TRUE when the job goes as PCL XL vector output (lpPDLType not PCL 5e,
// lpGraphicsMode 2): the only output the pattern pitch (671, 672) and the
// download format of fonts (713) reach; their controls are disabled for
// the others.
BOOL bPclXlVectorOutput(const UIPARAMBLOCK* pBlock);
void vApplyControlEnableStates(HWND hPage, UIPARAMBLOCK* pBlock);
// The hidden child window of a page or dialog that answers why a control
// is not available or a value not allowed there (settingwhy.h); placed by
// the enable pass, bound to the block it last applied.
void vPlaceSettingWhyWindow(HWND hPage, UIPARAMBLOCK* pBlock);
void SetControlEnabled(WORD wControl, DWORD dwFlag);
DWORD IsControlEnabled(WORD wControl);
DWORD bIsControlEnabledForRules(WORD wControl);
LONG iGateResult(WORD wItem);
WORD wGateItemOf(WORD wControl);
#pragma pack(push, 1)
struct CONTROLSTATE {
    WORD wId;
    LONG lFlag;
};
#pragma pack(pop)
// New arrays (one entry per row, with a leading count in the first entry's
// id) of the control flags and the gate results; each pointer optional.
void SaveControlEnableStates(CONTROLSTATE** ppControls, CONTROLSTATE** ppGates, CONTROLSTATE** ppGates2);
void RestoreControlEnableStates(const CONTROLSTATE* pControls, const CONTROLSTATE* pGates, const CONTROLSTATE* pGates2);
void FreeControlEnableStates(CONTROLSTATE* pControls, CONTROLSTATE* pGates, CONTROLSTATE* pGates2);

// ---- rule tables ------------------------------------------------------------------------------

#define GROUPCHECK_ITEMS 12
struct GROUPCHECK {
    LONG lProbe;
    WORD wProbeItem;
    WORD wProbeIndex;
    WORD wGroup;
    WORD cItems;
    WORD awItem[GROUPCHECK_ITEMS];
};
struct CONDITIONCHECK {
    WORD cClauses;
    SHORT asItem[11];
    SHORT asValue[11];
    LONG lHolds;
};
void ExpandItemGroup(SHORT sGroup, GROUPCHECK* pCheck);
BOOL bConditionHolds(SHORT sCondition, CONDITIONCHECK* pOut);
SHORT PaperRuleCode(SHORT sPaper);
SHORT SheetOfPaper(SHORT sPaper);   // the sheet that carries two pages, or the paper

// ---- option availability ----------------------------------------------------------------------

void EvaluateOption(UIPARAMBLOCK* pBlock, WORD wItem, WORD wIndex);
SHORT EvaluateAllOptions(UIPARAMBLOCK* pBlock, WORD wItem);
void EvaluateAllComboItems(UIPARAMBLOCK* pBlock);
void EvaluateOptionBySetting(UIPARAMBLOCK* pBlock, WORD wItem, WORD wIndex);
void CheckPairRules(UIPARAMBLOCK* pBlock, WORD wItem, WORD wIndex);
void CheckTripleRules(UIPARAMBLOCK* pBlock, WORD wItem, WORD wIndex);
void CheckQuadRules(UIPARAMBLOCK* pBlock, WORD wItem, WORD wIndex);
void CheckQuintRules(UIPARAMBLOCK* pBlock, WORD wItem, WORD wIndex);
void MarkDisallowedEntries(const GROUPCHECK* pCheck, WORD* pwItemsOut, SHORT sPaper, LONG* plFlagsOut);
void vMarkPaperOptionByMediaRules(UIPARAMBLOCK* pBlock, WORD wItem, WORD wIndex);
// The rule value of an item's value (paper items through the paper mapping).
SHORT RuleValueOf(WORD wItem, SHORT sValue);

// ---- tray media -------------------------------------------------------------------------------

// Row of a tray value in the block's paper-type list: the position of the
// value among the options of lpMediaSource; -1 without a row.
INT iTrayMediaRow(UIPARAMBLOCK* pBlock, SHORT sTray);
void vLoadTrayMediaMain(UIPARAMBLOCK* pBlock, SHORT sTray);
void vLoadTrayMediaFrontCover(UIPARAMBLOCK* pBlock, SHORT sTray);
void vLoadTrayMediaBackCover(UIPARAMBLOCK* pBlock, SHORT sTray);
void vLoadTrayMediaPageEntry(UIPARAMBLOCK* pBlock, SHORT sTray);
void vResetTrayMediaTable(UIPARAMBLOCK* pBlock);
void vResetMediaItemsToDefault(UIPARAMBLOCK* pBlock);

// ---- the records of one resolution ------------------------------------------------------------

#define RESOLVE_ADJUSTMENTS 100
#define RESOLVE_CONFLICTS 100
struct SETTINGCHANGE {
    WORD wItem;
    SHORT sBefore;
    SHORT sAfter;
};
struct ADJUSTMENT {
    WORD wSpare;      // ADJUST_CAUSE_PAGE_ENTRY: the entry of the per-page list (from 1)
    WORD wItem;
    void* pValue;
    SHORT sTarget;
    SHORT sCause;
};
// Causes of adjustments that name what a person kept, whatever the state of
// the setting's control: a setting shown otherwise than it was kept (the
// comparison with the kept settings), and a setting of an entry of the
// per-page list fitted to what the printer has (the entry in wSpare).
#define ADJUST_CAUSE_KEPT 30
#define ADJUST_CAUSE_PAGE_ENTRY 31
struct CONFLICTENTRY {
    WORD wItem;
    SHORT sValue;
};
struct TRAYSNAPSHOT {
    WORD wTray;
    SHORT sSpare;
    SHORT sValue;
};
struct CHANGELIST {
    SETTINGCHANGE* pEntries;
    WORD cEntries;
    SHORT sChangedItem;
    WORD cStarting;
    LONG lShadow;
    WORD cCapacity;   // entries the array holds
    BOOL bOverflow;   // an append found the array full
};
struct RESOLVECONTEXT {
    ADJUSTMENT* pAdjustments;     // RESOLVE_ADJUSTMENTS records
    CONFLICTENTRY* pConflicts;    // RESOLVE_CONFLICTS records
    SHORT sPageConflicts;
    DWORD dwCustomSize;
    WORD cAdjustments;
    SHORT sSpare1, sSpare2;
    WORD wOutcome;
    SHORT sSpare3;
    WORD cConflicts;
    TRAYSNAPSHOT aTray[6];
    BOOL bOverflow;   // an append found an array full
};
// Each append never writes past the end: FALSE (and nothing written) when
// the array is full or missing; a full array also sets bOverflow.
BOOL bAppendChange(CHANGELIST* pList, WORD wItem, SHORT sBefore, SHORT sAfter);
BOOL bAppendAdjustment(RESOLVECONTEXT* pCtx, WORD wItem, SHORT sTarget, SHORT sCause);
BOOL bAppendConflict(RESOLVECONTEXT* pCtx, WORD wItem, SHORT sValue);
// A change list with room for as many entries as the item table has rows;
// FALSE when memory is short.
BOOL bCreateChangeList(CHANGELIST* pList);
void vFreeChangeList(CHANGELIST* pList);
BOOL bCreateResolveContext(RESOLVECONTEXT* pCtx);
void vFreeResolveContext(RESOLVECONTEXT* pCtx);

void vAddTrayMediaChanges(UIPARAMBLOCK* pBlock, RESOLVECONTEXT* pCtx, CHANGELIST* pWork, WORD wFirstNewAdjustment);
void vUpdateTrayMediaChanges(UIPARAMBLOCK* pBlock, RESOLVECONTEXT* pCtx, CHANGELIST* pList, WORD wFirstNewAdjustment);

// ---- finishing checks -------------------------------------------------------------------------

struct FINISHCHECK {
    SHORT sOrientation, sOriginal, sPaper, sStaple, sPrnType, sBind, sLayout, sOnePerSheet, sFold, sMediaType, sSpare1;
    SHORT sSource;
    SHORT asMedia[4];
    SHORT sStapleVerdict, sStapleSideVerdict, sPunchVerdict, sPunchSideVerdict;
    LONG lShortEdge, lFeedForced, lStaplePossible, lPunchPossible;
    SHORT sCorrectedStaple, sSpare2;
    LONG lProbe;
    WORD wProbeItem, wProbeIndex;
};
void vFillFinishCheck(UIPARAMBLOCK* pBlock, FINISHCHECK* p);
void vFillFinishCheckForOption(UIPARAMBLOCK* pBlock, WORD wItem, WORD wIndex, FINISHCHECK* p);
void vSetFinishPossible(UIPARAMBLOCK* pBlock, FINISHCHECK* p);
void vSetFinishPossibleForOption(UIPARAMBLOCK* pBlock, WORD wItem, WORD wIndex, FINISHCHECK* p);
SHORT GetPaperClass(SHORT sPaper, INT iKind);
SHORT GetPaperClassForOption(SHORT sPaper, INT iKind, WORD wProbeItem, WORD wProbeIndex);
void vNormalizeStapleForBinding(FINISHCHECK* p);
void vAdjustFinishFeed(FINISHCHECK* p);
void vJudgeStaplePosition(FINISHCHECK* p);
void vJudgePunchPosition(FINISHCHECK* p);
BOOL bStapleConflict(const FINISHCHECK* p);
BOOL bPunchConflict(const FINISHCHECK* p);
void EvaluateStapleOption(UIPARAMBLOCK* pBlock, WORD wItem, WORD wIndex);
void EvaluatePunchOption(UIPARAMBLOCK* pBlock, WORD wItem, WORD wIndex);
void EvaluateSaddleOption(UIPARAMBLOCK* pBlock, WORD wItem, WORD wIndex);
void EvaluateFoldOption(UIPARAMBLOCK* pBlock, WORD wItem, WORD wIndex);
void EvaluateDialogStapleOption(UIPARAMBLOCK* pBlock, WORD wItem, WORD wIndex);
void EvaluatePageEntryStapleOption(UIPARAMBLOCK* pBlock, WORD wItem, WORD wIndex);
void EvaluatePageEntryPunchOption(UIPARAMBLOCK* pBlock, WORD wItem, WORD wIndex);
void ResolveStaple(UIPARAMBLOCK* pBlock, CHANGELIST* pList, RESOLVECONTEXT* pCtx);
void ResolvePunch(UIPARAMBLOCK* pBlock, CHANGELIST* pList, RESOLVECONTEXT* pCtx);
void ResolveDialogStaple(UIPARAMBLOCK* pBlock, CHANGELIST* pList, RESOLVECONTEXT* pCtx);
void ResolveSaddle(UIPARAMBLOCK* pBlock, CHANGELIST* pList, RESOLVECONTEXT* pCtx);
void ResolveFold(UIPARAMBLOCK* pBlock, CHANGELIST* pList, RESOLVECONTEXT* pCtx);

// ---- dialog helpers ---------------------------------------------------------------------------

// Combo positions count the allowed options only; 0xFFFF when absent or
// disallowed. OptionIndexOfValue is the raw position, allowed or not.
WORD ComboIndexOfValue(const OPTIONLIST* pList, SHORT sValue);
WORD OptionIndexOfValue(const OPTIONLIST* pList, SHORT sValue);
// Raw position of the first option named as the combo's selected text.
WORD ComboSelectionOptionIndex(HWND hCombo, const OPTIONLIST* pList);
// Raw position of the first allowed paper source whose name is the caption
// of the current paper source; 0 when none.
WORD GetCurrentTrayListIndex(UIPARAMBLOCK* pBlock);
// PSM_CHANGED to the page's sheet; the sheet's answer.
LRESULT NotifySheetChanged(HWND hPage);
void vScreenToClientRect(HWND hWnd, RECT* pRect);
HWND CreateChildWindow(LPCWSTR pszClass, LPCWSTR pszName, DWORD dwStyle, INT x, INT y, INT cx, INT cy, HWND hParent,
                       HMENU hMenu, HINSTANCE hInstance, LPVOID pParam);
LRESULT SendItemMessage(HWND hDlg, INT iControl, UINT uMsg, WPARAM wParam, LPARAM lParam);
// A bitmap button (new id) or an etched line (id 0xFFFF) exactly over a
// dialog item, made with the library's module (vSetHelperModule).
HWND CreateButtonOverItem(HWND hDlg, INT iControl, INT iNewId);
HWND CreateStaticOverItem(HWND hDlg, INT iControl);
void vSetHelperModule(HINSTANCE hModule);
