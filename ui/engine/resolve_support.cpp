// Routines around a resolution: the item snapshot, the collected lists of
// changed items, the deferred outcome, the paper pseudo items and the
// paper-size shadow, the tray-media captions, the per-page conflict count
// and the user check.
#include <cstring>
#include <cwchar>
#include <new>
#include <string>

#include "engine/engine_state.h"
#include "rx/winbase.h"
#include "rx/winuser.h"
#include "engine/resolve.h"
#include "pages/pagecalc.h"
#include "settings/devmode.h"
#include "settings/features.h"
#include "settings/strcache.h"
#include "settings/userpaper.h"
#include "settings/usertypes.h"

namespace {

bool Snapshotted(WORD kind)
{
    // An item belongs to the snapshot when its kind is combo, radio, check, number or 16. Save,
    // restore and both collectors ask this same question, so a kind added here takes part in all
    // four.
    return kind == ITEMKIND_COMBO || kind == ITEMKIND_RADIO || kind == ITEMKIND_CHECK || kind == ITEMKIND_NUMBER ||
           kind == 16;
}

// Items of these three dialogs are left out by vCollectChangedItems.
bool PerPageEntryDialog(WORD d) { return d == 2400 || d == 2440 || d == 2450; }

// At least one element is allocated, so a count of 0 still gives a non-null array and nullptr
// means failure alone. The trailing parentheses zero the entries. The caller owns the array and
// must release it with delete[].
SETTINGCHANGE* NewEntries(size_t n) { return new (std::nothrow) SETTINGCHANGE[n == 0 ? 1 : n](); }

}  // namespace

// ---- the item snapshot ------------------------------------------------------------------------

void vSnapshotItemValues(UIPARAMBLOCK* b)
{
    if (BindItemsToState(b) <= 0)
        return;
    ENGINESTATE* s = engine::State();
    const UITABLES* t = s->pTables;
    // A slot in asSnapshot is the item's position in the table, not its id, so a restore is right
    // only while the same item table is in place.
    for (int i = 0; i < t->cItems; ++i)
        if (Snapshotted(t->pItems[i].wKind))
            s->asSnapshot[i] = ItemCurrentValue(static_cast<SHORT>(t->pItems[i].wId));
    // The media type list is saved whole beside the item values, because resolving can change tray
    // media types as well. vRestoreItemValues copies it back the same way.
    std::memcpy(&s->TraySnapshot, &b->MediaTypeList, sizeof(MEDIATYPELIST));
}

// Counterpart of vSnapshotItemValues: it writes back the last snapshot and can be repeated, as the
// snapshot itself is not changed. A snapshot must have been taken before.
void vRestoreItemValues(UIPARAMBLOCK* b)
{
    if (BindItemsToState(b) <= 0)
        return;
    ENGINESTATE* s = engine::State();
    const UITABLES* t = s->pTables;
    for (int i = 0; i < t->cItems; ++i)
        if (Snapshotted(t->pItems[i].wKind))
            SetItemCurrentValue(t->pItems[i].wId, s->asSnapshot[i]);
    std::memcpy(&b->MediaTypeList, &s->TraySnapshot, sizeof(MEDIATYPELIST));
}

// Answers -1 when the block cannot be bound to the engine state, so a caller has to reckon with
// that value as well as with a real one.
SHORT iItemSnapshotValue(UIPARAMBLOCK* b, WORD wItem)
{
    if (BindItemsToState(b) <= 0)
        return -1;
    return ItemSnapshotValue(wItem);
}

// Items 308 and 176 take precedence over other proposals. The scan starts at wStart, so a caller
// can ask about one round by passing the adjustment count from before it; a null context answers
// FALSE.
BOOL bAnyPrecedenceAdjustment(const RESOLVECONTEXT* c, WORD wStart)
{
    for (WORD k = wStart; c != nullptr && k < c->cAdjustments; ++k)
        if (c->pAdjustments[k].wItem == 308 || c->pAdjustments[k].wItem == 176)
            return TRUE;
    return FALSE;
}

// ---- collected changes ------------------------------------------------------------------------

void vCollectChangedItemsOfDialog(UIPARAMBLOCK* b, WORD wDialog)
{
    if (b == nullptr)
        return;
    // Clearing also sets wOriginDialog to 0, so it has to come before the new dialog id is stored.
    // The id stays set even when binding or allocation fails below.
    vClearCollectedChanges(b);
    b->wOriginDialog = wDialog;
    if (BindItemsToState(b) <= 0)
        return;
    SETTINGCHANGE* e = NewEntries(RESOLVE_ADJUSTMENTS);
    if (e == nullptr)
        return;
    const UITABLES* t = engine::Tables();
    WORD n = 0;
    // Collecting stops when the array is full; further changes are left out without a sign to the
    // caller.
    for (int i = 0; i < t->cItems && n < RESOLVE_ADJUSTMENTS; ++i) {
        const UIITEM& it = t->pItems[i];
        if (it.wDialog != wDialog || !Snapshotted(it.wKind))
            continue;
        const SHORT snap = ItemSnapshotValue(it.wId), cur = ItemCurrentValue(static_cast<SHORT>(it.wId));
        if (snap != cur)
            e[n++] = {it.wId, snap, cur};
    }
    b->pCollectedChanges = e;
    b->cCollectedChanges = n;
}

void vClearCollectedChanges(UIPARAMBLOCK* b)
{
    if (b == nullptr)
        return;
    // The cast gives delete[] the type NewEntries allocated. Pointer and count are then reset
    // together, so a second call does no harm.
    delete[] static_cast<SETTINGCHANGE*>(b->pCollectedChanges);
    b->pCollectedChanges = nullptr;
    b->cCollectedChanges = 0;
    b->wOriginDialog = 0;
}

// Adds the collected dialog changes to a change list. An item already listed keeps its entry: if
// the list has item 111 and the collection has it too, the collected one is skipped.
void vMergeCollectedChanges(UIPARAMBLOCK* b, CHANGELIST* l)
{
    if (b == nullptr || l == nullptr)
        return;
    const auto* e = static_cast<const SETTINGCHANGE*>(b->pCollectedChanges);
    for (WORD k = 0; e != nullptr && k < b->cCollectedChanges; ++k) {
        bool present = false;
        for (WORD j = 0; j < l->cEntries && !present; ++j)
            present = l->pEntries[j].wItem == e[k].wItem;
        if (!present)
            bAppendChange(l, e[k].wItem, e[k].sBefore, e[k].sAfter);
    }
}

// Gathers the items whose value differs from the snapshot, across dialogs, for a later resolution.
// Items with page mask bit 4 and those of the three per-page dialogs do not take part.
void vCollectChangedItems(UIPARAMBLOCK* b)
{
    if (b == nullptr)
        return;
    vFreeChangedItems(b);
    if (BindItemsToState(b) <= 0)
        return;
    SETTINGCHANGE* e = NewEntries(RESOLVE_ADJUSTMENTS);
    if (e == nullptr)
        return;
    const UITABLES* t = engine::Tables();
    WORD n = 0;
    for (int i = 0; i < t->cItems && n < RESOLVE_ADJUSTMENTS; ++i) {
        const UIITEM& it = t->pItems[i];
        if ((it.dwPageMask & 4) != 0 || PerPageEntryDialog(it.wDialog) || !Snapshotted(it.wKind))
            continue;
        const SHORT cur = ItemCurrentValue(static_cast<SHORT>(it.wId));
        if (ItemSnapshotValue(it.wId) != cur)
            e[n++] = {it.wId, cur, cur};
    }
    b->pChangedSinceSnapshot = e;
    b->cChangedSinceSnapshot = n;
}

void vFreeChangedItems(UIPARAMBLOCK* b)
{
    if (b == nullptr)
        return;
    delete[] static_cast<SETTINGCHANGE*>(b->pChangedSinceSnapshot);
    b->pChangedSinceSnapshot = nullptr;
    b->cChangedSinceSnapshot = 0;
}

// ---- the deferred outcome ---------------------------------------------------------------------

void vStoreDeferredOutcome(UIPARAMBLOCK* b, const CHANGELIST* l, const RESOLVECONTEXT* c)
{
    if (b == nullptr || l == nullptr || c == nullptr)
        return;
    vFreeDeferredOutcome(b);
    auto* d = new (std::nothrow) DEFERREDOUTCOME{};
    if (d == nullptr)
        return;
    // These assignments also copy the source's array pointers. The next lines must replace the
    // three of them before anything is freed, or the source's arrays would be released here and
    // again by their owner.
    d->List = *l;
    d->Context = *c;
    d->List.pEntries = NewEntries(l->cCapacity);
    d->Context.pAdjustments = new (std::nothrow) ADJUSTMENT[RESOLVE_ADJUSTMENTS]();
    d->Context.pConflicts = new (std::nothrow) CONFLICTENTRY[RESOLVE_CONFLICTS]();
    // By now the three pointers are either the copy's own arrays or null, so the cleanup cannot
    // touch the source's memory.
    if (d->List.pEntries == nullptr || d->Context.pAdjustments == nullptr || d->Context.pConflicts == nullptr) {
        vFreeChangeList(&d->List);
        vFreeResolveContext(&d->Context);
        delete d;
        return;
    }
    // Entries are copied up to their count, while the adjustments and conflicts are copied at full
    // array size. The context's arrays must therefore have been allocated with the RESOLVE_
    // constants.
    if (l->pEntries != nullptr)
        std::memcpy(d->List.pEntries, l->pEntries, sizeof(SETTINGCHANGE) * l->cEntries);
    if (c->pAdjustments != nullptr)
        std::memcpy(d->Context.pAdjustments, c->pAdjustments, sizeof(ADJUSTMENT) * RESOLVE_ADJUSTMENTS);
    if (c->pConflicts != nullptr)
        std::memcpy(d->Context.pConflicts, c->pConflicts, sizeof(CONFLICTENTRY) * RESOLVE_CONFLICTS);
    b->pDeferredOutcome = d;
}

void vFreeDeferredOutcome(UIPARAMBLOCK* b)
{
    if (b == nullptr || b->pDeferredOutcome == nullptr)
        return;
    auto* d = static_cast<DEFERREDOUTCOME*>(b->pDeferredOutcome);
    vFreeChangeList(&d->List);
    vFreeResolveContext(&d->Context);
    delete d;
    b->pDeferredOutcome = nullptr;
}

void vShowPendingConflictNotice(HWND hPage, UIPARAMBLOCK* b)
{
    if (b == nullptr || !b->bDeferredOutcomePending)
        return;
    // The flag is cleared before the notice appears, so a nested call made while it is open finds
    // nothing pending and returns. The outcome is freed only after the notice has used it.
    b->bDeferredOutcomePending = FALSE;
    auto* d = static_cast<DEFERREDOUTCOME*>(b->pDeferredOutcome);
    if (d != nullptr)
        vShowInitialResolveNotice(hPage, b, &d->List, &d->Context);
    vFreeDeferredOutcome(b);
}

// Builds the notice as text without showing it and leaves both the flag and the outcome in place,
// so it can be called again. With nothing pending it empties both buffers and answers FALSE.
BOOL bPendingConflictNoticeText(UIPARAMBLOCK* b, BOOL bKeptUnits, LPWSTR pszText, INT cchText, LPWSTR pszTitle,
                                INT cchTitle)
{
    const auto* d = b != nullptr && b->bDeferredOutcomePending ? static_cast<DEFERREDOUTCOME*>(b->pDeferredOutcome)
                                                               : nullptr;
    if (d == nullptr) {
        if (pszText != nullptr && cchText > 0)
            pszText[0] = 0;
        if (pszTitle != nullptr && cchTitle > 0)
            pszTitle[0] = 0;
        return FALSE;
    }
    return bInitialResolveNoticeText(b, &d->Context, bKeptUnits, pszText, cchText, pszTitle, cchTitle);
}

// ---- paper pseudo items and the paper-size shadow ------------------------------------------------

BOOL bIsFlaggedUserPaper(UIPARAMBLOCK* b, SHORT sPaper)
{
    if (b == nullptr || b->pUserLists == nullptr || b->pUserLists->pUserPapers == nullptr ||
        !bIsUserPaperCode(sPaper))
        return FALSE;
    // The index counts from 1, hence the range test from 1 to USERPAPER_COUNT and the n - 1 below:
    // index 1 reads aEntry[0].
    const INT n = iUserPaperIndex(sPaper);
    if (n < 1 || n > USERPAPER_COUNT)
        return FALSE;
    // The flag word is the last word of the 76-byte user paper record.
    return b->pUserLists->pUserPapers->aEntry[n - 1].sLongPaper == 1;
}

// Derives items 3600 and 3601 from the papers in items 111 and 114. Value 257 in item 114 stands
// for the paper of item 111: with a flagged paper in 111 and 257 in 114, both pseudo items become
// 1.
void vSyncPaperPseudoItems(UIPARAMBLOCK* b)
{
    if (BindItemsToState(b) <= 0)
        return;
    SetItemCurrentValue(3600, bIsFlaggedUserPaper(b, ItemCurrentValue(111)) ? 1 : 0);
    SHORT out = ItemCurrentValue(114);
    if (out == 257)
        out = ItemCurrentValue(111);
    if (!bIsFlaggedUserPaper(b, out)) {
        SetItemCurrentValue(3601, 0);
        return;
    }
    SetItemCurrentValue(3601, 1);
    // With a flagged paper in effect for item 114, the media type in the row found for tray 4 must
    // be one of the six listed below. Another value becomes 30: a 45 stays, a 12 turns into 30.
    const INT r = iTrayMediaRow(b, 4);
    if (r < 0)
        return;
    BYTE& m = b->MediaTypeList.aRow[r].MediaType;
    switch (m) {
    case 30: case 31: case 32: case 45: case 46: case 47: break;
    default: m = 30; break;
    }
}

void vEvaluatePaperPseudoItems(UIPARAMBLOCK* b)
{
    EvaluateAllOptions(b, 3600);
    EvaluateAllOptions(b, 3601);
}

namespace {

// Looks for the option with value 1 and answers whether its state differs from 4, the state
// vMarkUserPaperOption sets on a forbidden option. An item that has no such option counts as
// allowed.
bool PseudoOptionAllowed(WORD wItem)
{
    for (SHORT i = 0; i < OptionCount(wItem); ++i)
        if (OptionValue(wItem, static_cast<WORD>(i)) == 1)
            return OptionState(wItem, static_cast<WORD>(i)) != 4;
    return true;
}

}  // namespace

// Forbids a flagged user paper in the paper lists when the matching pseudo item may not be 1. It
// reads the option states of 3600 and 3601, so vEvaluatePaperPseudoItems has to run first.
void vMarkUserPaperOption(UIPARAMBLOCK* b, WORD wItem, WORD wIndex)
{
    if (BindItemsToState(b) <= 0 || (wItem != 111 && wItem != 114))
        return;
    SHORT code = OptionValue(wItem, wIndex);
    if (wItem == 111) {
        if (!bIsFlaggedUserPaper(b, code))
            return;
        // Choosing a paper for item 111 also decides item 114 while that holds 257, so both pseudo
        // items must then allow it. With another value in 114, the state of 3600 alone decides.
        if (!PseudoOptionAllowed(3600) || (ItemCurrentValue(114) == 257 && !PseudoOptionAllowed(3601)))
            SetOptionState(wItem, wIndex, 4);
        return;
    }
    // Option 257 has no paper of its own, so the test is made on the paper that item 111 currently
    // holds.
    if (code == 257)
        code = ItemCurrentValue(111);
    if (bIsFlaggedUserPaper(b, code) && !PseudoOptionAllowed(3601))
        SetOptionState(wItem, wIndex, 4);
}

// Replaces conflicts on the pseudo items by conflicts on the paper items they were derived from.
// The others move together in place, which works because the write index never passes the read
// index; the mapped ones are appended after them.
void vMapPseudoConflicts(RESOLVECONTEXT* c)
{
    if (c == nullptr || c->pConflicts == nullptr)
        return;
    bool had3600 = false, had3601 = false;
    WORD n = 0;
    for (WORD k = 0; k < c->cConflicts; ++k) {
        const CONFLICTENTRY e = c->pConflicts[k];
        if (e.wItem == 3600)
            had3600 = true;
        else if (e.wItem == 3601)
            had3601 = true;
        else
            c->pConflicts[n++] = e;
    }
    c->cConflicts = n;
    if (had3600)
        bAppendConflict(c, 111, ItemCurrentValue(111));
    // When item 114 follows item 111, a conflict on 3601 concerns both papers, so both are
    // entered.
    if (had3601) {
        if (ItemCurrentValue(114) == 257)
            bAppendConflict(c, 111, ItemCurrentValue(111));
        bAppendConflict(c, 114, ItemCurrentValue(114));
    }
}

// Remembers a paper value for item 111 or 114, for bApplyPaperShadow to put back later. Other
// items are ignored, and reading them gives 0.
void vSetPaperItemShadow(WORD wItem, SHORT sValue)
{
    ENGINESTATE* s = engine::State();
    if (s == nullptr)
        return;
    if (wItem == 111)
        s->asPaperShadow[0] = sValue;
    else if (wItem == 114)
        s->asPaperShadow[1] = sValue;
}

SHORT sGetPaperItemShadow(WORD wItem)
{
    ENGINESTATE* s = engine::State();
    if (s == nullptr)
        return 0;
    return wItem == 111 ? s->asPaperShadow[0] : wItem == 114 ? s->asPaperShadow[1] : 0;
}

// When the first entry sets a paper item to 512, the remembered paper takes its place in both the
// entry and the item. TRUE ends up in the list's lShadow, which makes the driver ask through
// bAskUserPaperChange.
BOOL bApplyPaperShadow(UIPARAMBLOCK* b, CHANGELIST* l)
{
    if (BindItemsToState(b) <= 0 || l == nullptr || l->cEntries == 0)
        return FALSE;
    SETTINGCHANGE& e = l->pEntries[0];
    if ((e.wItem != 111 && e.wItem != 114) || e.sAfter != 512)
        return FALSE;
    e.sAfter = sGetPaperItemShadow(e.wItem);
    SetItemCurrentValue(e.wItem, e.sAfter);
    return TRUE;
}

namespace {

// Enables an item's control for the moment; answers the flag to put back.
DWORD EnableForMoment(WORD wItem)
{
    const DWORD was = IsControlEnabled(wItem);
    SetControlEnabled(wItem, 1);
    return was;
}

}  // namespace

// Tries out value 256 in item 114 and reports whether the current choice of item 120 would still
// be allowed, with the number of allowed options in pcAllowed. If no option has the current value,
// the answer stays TRUE. When binding fails, pcAllowed is not written.
BOOL bCheckTrayForCustomSize(UIPARAMBLOCK* b, SHORT* pcAllowed)
{
    if (BindItemsToState(b) <= 0)
        return FALSE;
    const SHORT out = ItemCurrentValue(114);
    SetItemCurrentValue(114, 256);
    const DWORD was = EnableForMoment(120);
    EvaluateAllOptions(b, 120);
    BOOL ok = TRUE;
    SHORT allowed = 0;
    const SHORT cur = ItemCurrentValue(120);
    for (SHORT i = 0; i < OptionCount(120); ++i) {
        const bool on = OptionState(120, static_cast<WORD>(i)) == 1;
        allowed = static_cast<SHORT>(allowed + (on ? 1 : 0));
        if (OptionValue(120, static_cast<WORD>(i)) == cur && !on)
            ok = FALSE;
    }
    if (pcAllowed != nullptr)
        *pcAllowed = allowed;
    // The trial is undone in full: value and enabled flag go back first, then the options are
    // evaluated again so that their states match the real settings and not the trial.
    SetItemCurrentValue(114, out);
    SetControlEnabled(120, was);
    EvaluateAllOptions(b, 120);
    return ok;
}

// Keeps the current value if it is among the allowed options, otherwise takes the first option in
// state 1. TRUE means the value was changed; with no allowed option it stays as it is and the
// answer is FALSE.
BOOL bSelectFirstAllowedOption(UIPARAMBLOCK* b, WORD wItem)
{
    if (BindItemsToState(b) <= 0)
        return FALSE;
    const DWORD was = EnableForMoment(wItem);
    EvaluateAllOptions(b, wItem);
    BOOL changed = FALSE;
    const SHORT cur = ItemCurrentValue(static_cast<SHORT>(wItem));
    bool curAllowed = false;
    SHORT first = -1;
    for (SHORT i = 0; i < OptionCount(wItem); ++i) {
        if (OptionState(wItem, static_cast<WORD>(i)) != 1)
            continue;
        if (first < 0)
            first = i;
        if (OptionValue(wItem, static_cast<WORD>(i)) == cur)
            curAllowed = true;
    }
    if (!curAllowed && first >= 0) {
        SetItemCurrentValue(wItem, OptionValue(wItem, static_cast<WORD>(first)));
        changed = TRUE;
    }
    SetControlEnabled(wItem, was);
    return changed;
}

// ---- tray-media items in the notices --------------------------------------------------------------

namespace {

// The tray a media mirror item describes; 0 for other items.
WORD TrayOfMediaItem(WORD w)
{
    if (w >= 3310 && w <= 3313)
        return 120;
    if (w >= 3330 && w <= 3333)
        return 212;
    if (w >= 3350 && w <= 3353)
        return 214;
    return 0;
}

const TRAYSNAPSHOT* SlotOf(const RESOLVECONTEXT* c, WORD tray, INT iSet)
{
    if (c == nullptr)
        return nullptr;
    // Slots 0 to 2 hold the trays after the rounds and slots 3 to 5 the trays before them; iSet 2
    // picks the second group and other values the first.
    const int first = iSet == 2 ? 3 : 0;
    for (int k = first; k < first + 3; ++k)
        if (c->aTray[k].wTray == tray)
            return &c->aTray[k];
    return nullptr;
}

}  // namespace

BOOL bIsReportableTrayMedia(WORD wItem, const RESOLVECONTEXT* c, INT iSet)
{
    if (wItem == 2921 || wItem == 2923 || wItem == 2925 || wItem == 2927)
        return FALSE;
    const WORD tray = TrayOfMediaItem(wItem);
    if (tray == 0)
        return TRUE;
    const TRAYSNAPSHOT* s = SlotOf(c, tray, iSet);
    // A slot value of -1 marks a tray that repeats an enabled earlier one, as vTakeTraySnapshot
    // sets it. Its media item is left out, since the earlier tray already speaks for the same
    // source. Without a slot the item is reported.
    return s == nullptr || s->sValue != -1;
}

BOOL bFormatTrayMediaCaption(WORD wItem, LPWSTR pszOut, INT cchOut, const RESOLVECONTEXT* c, INT iSet)
{
    if (pszOut == nullptr || cchOut <= 0)
        return FALSE;
    pszOut[0] = 0;
    LPCWSTR cap = GetItemCaption(wItem);
    std::u16string s = cap != nullptr ? std::u16string(cap) : std::u16string();
    // The front and back covers' trays share their caption: the cover's
    // own goes before it.
    if (wItem == 212 || wItem == 214)
        if (LPCWSTR cover = GetItemCaption(wItem == 212 ? 201 : 205); cover != nullptr && *cover != 0)
            s = std::u16string(cover) + u": " + s;
    const WORD tray = TrayOfMediaItem(wItem);
    if (tray != 0) {
        const TRAYSNAPSHOT* slot = SlotOf(c, tray, iSet);
        // The tray name comes from the snapshot, because the live value may differ from it by now.
        // A missing slot or the -1 marker falls back to the live value.
        const SHORT v = slot != nullptr && slot->sValue != -1 ? slot->sValue : ItemCurrentValue(static_cast<SHORT>(tray));
        LPCWSTR vt = GetItemValueText(static_cast<SHORT>(tray), v);
        s += u"(";
        if (vt != nullptr)
            s += vt;
        s += u")";
    }
    // The text is cut to leave room for the terminator: with cchOut 10, at most 9 characters are
    // copied.
    const size_t n = s.size() < static_cast<size_t>(cchOut - 1) ? s.size() : static_cast<size_t>(cchOut - 1);
    std::memcpy(pszOut, s.data(), n * sizeof(WCHAR));
    pszOut[n] = 0;
    return TRUE;
}

// ---- the per-page list check --------------------------------------------------------------------

SHORT CountConflictingPageEntries(HWND hPage, UIPARAMBLOCK* b, INT iMode)
{
    if (b == nullptr || lGetFeatureSwitch(2) == 0)
        return 0;
    // The working list of the block (the slot's entries while the sheet lives).
    if (pCurrentPageListEntry(b) == nullptr || b->InterSheetListData_PageListNum <= 0)
        return 0;
    const SHORT cEntries = b->InterSheetListData_PageListNum < INTERSHEET_PAGES ? b->InterSheetListData_PageListNum
                                                                                 : static_cast<SHORT>(INTERSHEET_PAGES);
    PAGERECORD* entries = b->InterSheetListData_Entries;
    BindItemsToState(b);
    if (!IsControlEnabled(249))
        return 0;
    SHORT before = 0;
    // The old marks have to be counted before the loop below overwrites them.
    if (iMode == 2)
        for (SHORT i = 0; i < cEntries; ++i)
            before = static_cast<SHORT>(before + (entries[i].wStat == 4 ? 1 : 0));
    PAGEENTRYCHECK check{};
    vResetEntryCheck(b, &check);
    // The entries are tested by loading them into the live 24xx items, so the user's values there
    // are saved first and restored after the loop.
    vSaveEntryValues(b, &check);
    SHORT count = 0;
    for (SHORT i = 0; i < cEntries; ++i) {
        PAGERECORD& p = entries[i];
        SetItemCurrentValue(2405, p.sType);
        SetItemCurrentValue(2407, p.sTray);
        SetItemCurrentValue(2413, p.sStaple);
        SetItemCurrentValue(2435, p.sStapleStop);
        SetItemCurrentValue(2415, p.sPunch);
        SetItemCurrentValue(2425, p.sPrnTabIndex);
        SetItemCurrentValue(2429, p.sPrnTabIndexNo);
        // The flags are reset for each entry, so a conflict in one does not count against the
        // next.
        vResetEntryCheck(b, &check);
        ResolveEntryConstraints(hPage, b, &check, 1);
        bool bad = false;
        for (int k = 0; k < 6; ++k)
            bad = bad || check.alFlags[k] == 1;
        p.wStat = bad ? 4 : 1;
        count = static_cast<SHORT>(count + (bad ? 1 : 0));
    }
    vRestoreEntryValues(b, &check);
    if (iMode == 1)
        return count;
    if (iMode == 2)
        return static_cast<SHORT>(count - before);
    return 0;
}

// ---- the user check -------------------------------------------------------------------------------

WORD wCheckRecordedUser(UIPARAMBLOCK* b)
{
    if (b == nullptr)
        return 0;
    // The extra element stays zero, so the name is terminated even if the 32 recorded characters
    // are all used.
    WCHAR recorded[33] = {};
    std::memcpy(recorded, b->p229, 32 * sizeof(WCHAR));
    const DWORD recSum = b->p225;
    const BYTE recLen = b->p227;

    WCHAR name[256] = {};
    DWORD cch = 256;
    DWORD sum = 0, len = 0;
    if (GetUserNameW(name, &cch) && cch > 0) {
        // GetUserNameW counts the terminator in cch, hence the minus one. The checksum adds up the
        // character codes: "ab" gives 97 + 98 = 195 with length 2.
        len = cch - 1;
        for (DWORD i = 0; i < len; ++i)
            sum += name[i];
    } else {
        name[0] = 0;
    }
    WCHAR current[33] = {};
    std::memcpy(current, name, 32 * sizeof(WCHAR));

    const bool sameName = std::u16string_view(recorded) == std::u16string_view(current);
    WORD status;
    // The stored name has 32 characters at most, while sum and length cover the whole name. Two
    // long names with the same beginning can thus still be told apart.
    if (!sameName || recSum != sum || recLen != static_cast<BYTE>(len))
        status = recorded[0] == 0 ? 3 : current[0] == 0 ? 4 : 5;
    else
        status = (recorded[0] != 0 || current[0] != 0) ? 2 : 1;

    std::memset(b->p229, 0, sizeof b->p229);
    std::memcpy(b->p229, current, 32 * sizeof(WCHAR));
    b->p225 = sum;
    b->p227 = static_cast<BYTE>(len & 0xFF);
    return status;
}

// Puts user-bound settings back to empty or default unless the status is 1 or 2. It belongs after
// wCheckRecordedUser, because the last line copies the freshly recorded name from p229 into p300.
void vResetUserBoundSettings(UIPARAMBLOCK* b)
{
    if (b == nullptr || b->dwUserCheckStatus == 1 || b->dwUserCheckStatus == 2)
        return;
    if (b->lpOutputMethod != nullptr)
        b->lpOutputMethod->sCurrent = b->lpOutputMethod->sDefault;
    std::memset(b->p221, 0, sizeof b->p221);
    std::memset(b->p222, 0, sizeof b->p222);
    std::memset(b->p210, 0, sizeof b->p210);
    std::memset(b->p211, 0, sizeof b->p211);
    std::memset(b->p301, 0, sizeof b->p301);
    std::memset(b->p302, 0, sizeof b->p302);
    std::memset(b->p303, 0, sizeof b->p303);
    b->p87.sCurrent = b->p87.sDefault;
    b->p304.sCurrent = b->p304.sDefault;
    b->p305.sCurrent = b->p305.sDefault;
    b->UserAuth_Check.sCurrent = b->UserAuth_Check.sDefault;
    if (b->lpAuthUserMode != nullptr)
        b->lpAuthUserMode->sCurrent = b->lpAuthUserMode->sDefault;
    std::memset(b->p300, 0, sizeof b->p300);
    std::memcpy(b->p300, b->p229, 32 * sizeof(WCHAR));
}
