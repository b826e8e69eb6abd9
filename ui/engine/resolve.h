// Setting-change resolution: the change lists and resolvers, the paper-rule
// resolvers and tray fallbacks, the support routines around a resolution,
// the four drivers with their resolution loop, and the notices that tell the
// user what a change did.
//
// A driver builds a change list, snapshots every item, runs rounds in which
// the resolvers propose adjustments that are applied at once, puts the state
// back, reduces the proposals to the net adjustments and then informs, asks,
// applies or reverts. Notices go through MessageBoxW (the dialog layer's
// responder); their texts are strings of the resource library.
#pragma once

#include "engine/engine.h"

// Resolution modes (UIPARAMBLOCK::wResolveMode).
#define RESOLVE_MODE_CHANGE 0
#define RESOLVE_MODE_ALL 2
#define RESOLVE_MODE_INITIAL 3
#define RESOLVE_MODE_PAGEENTRY 5

// Outcome flags (RESOLVECONTEXT::wOutcome).
#define OUTCOME_LIMIT_CHANGE 0xFFFF   // iteration limit in OnSettingChanged
#define OUTCOME_LIMIT_OTHER 0xFFFE    // iteration limit in the other drivers
#define OUTCOME_CONFLICT 2
#define OUTCOME_NO_VALUE 5

#define RESOLVE_ITERATION_LIMIT 20

// ---- the drivers ------------------------------------------------------------------------------

void OnSettingChanged(HWND hPage, UIPARAMBLOCK* pBlock, SHORT sItem);
void ResolveAllSettings(HWND hPage, UIPARAMBLOCK* pBlock);
void ResolveInitialSettings(HWND hPage, UIPARAMBLOCK* pBlock);
void ResolveSettingsForPageEntry(HWND hPage, UIPARAMBLOCK* pBlock, SHORT sOrigin);
void vDoNothing(void* a, void* b);

// Called by every driver with the net result, right before its outcome
// step, and the number of iterations run (tests and the benchmark watch
// resolutions through it); null removes it.
typedef void (*PFNRESOLVEOBSERVER)(UIPARAMBLOCK* pBlock, const CHANGELIST* pList, const RESOLVECONTEXT* pCtx,
                                   INT iIterations);
void vSetResolveObserver(PFNRESOLVEOBSERVER pfn);

// Steps of the loop, open for tests and the benchmark.
void MergeIterationAdjustments(UIPARAMBLOCK* pBlock, CHANGELIST* pList, RESOLVECONTEXT* pCtx, WORD wStart);
void UpdateIterationAdjustments(UIPARAMBLOCK* pBlock, CHANGELIST* pList, RESOLVECONTEXT* pCtx, WORD wStart);
void KeepPrecedenceAdjustments(RESOLVECONTEXT* pCtx, WORD wStart);
void CompactAdjustments(RESOLVECONTEXT* pCtx);
void OrderAdjustments(RESOLVECONTEXT* pCtx);
void OrderAdjustmentsForChange(RESOLVECONTEXT* pCtx, const CHANGELIST* pList);
SHORT CountReportableAdjustments(UIPARAMBLOCK* pBlock, const RESOLVECONTEXT* pCtx);
void vTakeTraySnapshot(RESOLVECONTEXT* pCtx, INT iFirstSlot);
// Writes the change list (value-after) and the adjustments into the state
// and refreshes; the revert writes the values-before back.
void ApplyResolution(HWND hPage, UIPARAMBLOCK* pBlock, const CHANGELIST* pList, const RESOLVECONTEXT* pCtx);
void RevertResolution(HWND hPage, UIPARAMBLOCK* pBlock, const CHANGELIST* pList);
// Apply steps 7 to 9: the per-page list, its list view and the previews.
void vRefreshPageListAndPreviews(HWND hPage, UIPARAMBLOCK* pBlock);

// ---- change lists and resolvers ---------------------------------------------------------------

BOOL bBuildChangeListFromControl(HWND hPage, UIPARAMBLOCK* pBlock, SHORT sItem, CHANGELIST* pList);
BOOL bBuildChangeListFromAllItems(UIPARAMBLOCK* pBlock, CHANGELIST* pList);
BOOL bBuildChangeListFromChangedItems(UIPARAMBLOCK* pBlock, CHANGELIST* pList);
// Two pages share one sheet (POD_Check and one-per-sheet, print type 3, or
// adhesive binding).
BOOL bTwoUpMode(UIPARAMBLOCK* pBlock);
WORD ResolveCheckBoxGroups(HWND hPage, UIPARAMBLOCK* pBlock, CHANGELIST* pList, RESOLVECONTEXT* pCtx);
DWORD ResolvePrePass(HWND hPage, UIPARAMBLOCK* pBlock, CHANGELIST* pList, RESOLVECONTEXT* pCtx);
void ResolveFinisherPairs(HWND hPage, UIPARAMBLOCK* pBlock, CHANGELIST* pList, RESOLVECONTEXT* pCtx);
// Forcing rules of iKind items (2 to 5).
void ResolveRuleTable(HWND hPage, UIPARAMBLOCK* pBlock, CHANGELIST* pList, RESOLVECONTEXT* pCtx, INT iKind);

// ---- paper rules and tray fallbacks ------------------------------------------------------------

void ResolvePaperRules(HWND hPage, UIPARAMBLOCK* pBlock, CHANGELIST* pList, RESOLVECONTEXT* pCtx);
BOOL bResolvePaperAlias(UIPARAMBLOCK* pBlock, RESOLVECONTEXT* pCtx);
void ResolveInterleaveTray(UIPARAMBLOCK* pBlock, CHANGELIST* pList, RESOLVECONTEXT* pCtx);
void ResolveTrayFallbacks(UIPARAMBLOCK* pBlock, CHANGELIST* pList, RESOLVECONTEXT* pCtx);
void ResolveOutputTrayFallback(UIPARAMBLOCK* pBlock, CHANGELIST* pList, RESOLVECONTEXT* pCtx);
void ResolveCoverSheetTrayFallbacks(UIPARAMBLOCK* pBlock, CHANGELIST* pList, RESOLVECONTEXT* pCtx);

// ---- support routines -------------------------------------------------------------------------

// The snapshot (item slots and the per-tray media table) belongs to the block.
void vSnapshotItemValues(UIPARAMBLOCK* pBlock);
void vRestoreItemValues(UIPARAMBLOCK* pBlock);
SHORT iItemSnapshotValue(UIPARAMBLOCK* pBlock, WORD wItem);
BOOL bAnyPrecedenceAdjustment(const RESOLVECONTEXT* pCtx, WORD wStart);
void vCollectChangedItemsOfDialog(UIPARAMBLOCK* pBlock, WORD wDialog);
void vClearCollectedChanges(UIPARAMBLOCK* pBlock);
void vMergeCollectedChanges(UIPARAMBLOCK* pBlock, CHANGELIST* pList);
void vCollectChangedItems(UIPARAMBLOCK* pBlock);
void vFreeChangedItems(UIPARAMBLOCK* pBlock);
// The deferred outcome of ResolveInitialSettings.
struct DEFERREDOUTCOME {
    CHANGELIST List;
    RESOLVECONTEXT Context;
};
void vStoreDeferredOutcome(UIPARAMBLOCK* pBlock, const CHANGELIST* pList, const RESOLVECONTEXT* pCtx);
void vFreeDeferredOutcome(UIPARAMBLOCK* pBlock);
void vShowPendingConflictNotice(HWND hPage, UIPARAMBLOCK* pBlock);
BOOL bIsFlaggedUserPaper(UIPARAMBLOCK* pBlock, SHORT sPaper);
void vSyncPaperPseudoItems(UIPARAMBLOCK* pBlock);
void vEvaluatePaperPseudoItems(UIPARAMBLOCK* pBlock);
void vMarkUserPaperOption(UIPARAMBLOCK* pBlock, WORD wItem, WORD wIndex);
void vMapPseudoConflicts(RESOLVECONTEXT* pCtx);
// The paper-size shadow of the block bound on the calling thread.
void vSetPaperItemShadow(WORD wItem, SHORT sValue);
SHORT sGetPaperItemShadow(WORD wItem);
BOOL bApplyPaperShadow(UIPARAMBLOCK* pBlock, CHANGELIST* pList);
BOOL bCheckTrayForCustomSize(UIPARAMBLOCK* pBlock, SHORT* pcAllowed);
BOOL bSelectFirstAllowedOption(UIPARAMBLOCK* pBlock, WORD wItem);
// Slot set 1: the trays after the resolution, 2: before it.
BOOL bIsReportableTrayMedia(WORD wItem, const RESOLVECONTEXT* pCtx, INT iSet);
BOOL bFormatTrayMediaCaption(WORD wItem, LPWSTR pszOut, INT cchOut, const RESOLVECONTEXT* pCtx, INT iSet);
SHORT CountConflictingPageEntries(HWND hPage, UIPARAMBLOCK* pBlock, INT iMode);
WORD wCheckRecordedUser(UIPARAMBLOCK* pBlock);
void vResetUserBoundSettings(UIPARAMBLOCK* pBlock);

// ---- notices ----------------------------------------------------------------------------------

void vShowIterationLimitNotice(HWND hPage, UIPARAMBLOCK* pBlock, const CHANGELIST* pList, const RESOLVECONTEXT* pCtx);
void vShowConflictNotice(HWND hPage, UIPARAMBLOCK* pBlock, const CHANGELIST* pList, const RESOLVECONTEXT* pCtx);
void vShowNoAllowedValueAndClear(HWND hPage, UIPARAMBLOCK* pBlock, const CHANGELIST* pList, const RESOLVECONTEXT* pCtx);
void vShowNoAllowedValueNotice(HWND hPage, UIPARAMBLOCK* pBlock, const CHANGELIST* pList, const RESOLVECONTEXT* pCtx);
BOOL vShowChangeListNotice(HWND hPage, UIPARAMBLOCK* pBlock, const CHANGELIST* pList, const RESOLVECONTEXT* pCtx);
BOOL bAskUserPaperChange(HWND hPage, UIPARAMBLOCK* pBlock, const CHANGELIST* pList, const RESOLVECONTEXT* pCtx);
BOOL vShowBindingMarginChanges(HWND hPage, UIPARAMBLOCK* pBlock, const CHANGELIST* pList, const RESOLVECONTEXT* pCtx);
BOOL vShowListNameChanges(HWND hPage, UIPARAMBLOCK* pBlock, const CHANGELIST* pList, const RESOLVECONTEXT* pCtx);
BOOL bAskChangeListNotice(HWND hPage, UIPARAMBLOCK* pBlock, const CHANGELIST* pList, const RESOLVECONTEXT* pCtx);
BOOL vShowSilentChangeNotice(HWND hPage, UIPARAMBLOCK* pBlock, WORD wItem, const RESOLVECONTEXT* pCtx);
BOOL vShowPageEntryResolveNotice(HWND hPage, UIPARAMBLOCK* pBlock, const CHANGELIST* pList, const RESOLVECONTEXT* pCtx);
SHORT sConflictHookStub(HWND hPage, UIPARAMBLOCK* pBlock);
void vShowInitialResolveNotice(HWND hPage, UIPARAMBLOCK* pBlock, const CHANGELIST* pList, const RESOLVECONTEXT* pCtx);
// The text and title of that notice (what the resolution of the starting
// settings changed to match the printer), as the document sheet shows it
// when it opens; FALSE with empty texts when it has nothing to tell. With
// bKeptUnits (settings kept with installed units the printer no longer has,
// told where no sheet shows them) the notice names as well the settings
// that their unit alone kept off.
BOOL bInitialResolveNoticeText(UIPARAMBLOCK* pBlock, const RESOLVECONTEXT* pCtx, BOOL bKeptUnits, LPWSTR pszText,
                                INT cchText, LPWSTR pszTitle, INT cchTitle);
// The same for the block's deferred outcome (the notice that waits for the
// first page to paint), which stays pending.
BOOL bPendingConflictNoticeText(UIPARAMBLOCK* pBlock, BOOL bKeptUnits, LPWSTR pszText, INT cchText, LPWSTR pszTitle,
                                INT cchTitle);
void vShowMarginNotice(HWND hPage, UIPARAMBLOCK* pBlock);
// After the per-page entry dialog closed with OK: the entry settings that
// preparing the edited entry had to change, once (bSubDialogNoticePending).
void vShowPageEntryChangeNotice(HWND hPage, UIPARAMBLOCK* pBlock);
// Appends the per-page text (string 22227) when the resolution made
// per-page entries conflicting; TRUE when it appended.
BOOL bBuildPageListNotice(UIPARAMBLOCK* pBlock, const RESOLVECONTEXT* pCtx, LPWSTR pszText, INT cchText);
