// The four resolution drivers and their loop: build a change list, take a
// snapshot, run rounds of resolvers whose proposals are applied at once,
// put the state back, reduce the proposals to the net adjustments, and let
// the driver's outcome step inform, ask, apply or revert.
//
// A resolution that would record more adjustments, conflicts or change-list
// entries than its arrays hold ends as at the iteration limit: applying a
// half-resolved state would leave settings that the rules forbid.
#include <cstring>
#include <initializer_list>
#include <algorithm>
#include <new>
#include <vector>
#include <string>

#include "engine/engine_state.h"
#include "rx/commctrl.h"
#include "rx/winbase.h"
#include "rx/winuser.h"
#include "engine/resolve.h"
#include "pages/pagecalc.h"
#include "settings/devmode.h"
#include "settings/driver_info.h"
#include "settings/strcache.h"

namespace {

SHORT Cur(WORD w) { return ItemCurrentValue(static_cast<SHORT>(w)); }
bool IsDevice(WORD w) { return GetItemDialogId(w) == 800; }
bool IsImageItem(WORD w) { return w == 605 || w == 606 || w == 607 || w == 608 || w == 701; }

// The three values that a driver saves before resolving and puts back at the end, so the
// resolution does not alter them as a side effect.
struct Protected {
    SHORT sIntensity, sFontUse, sDither;
};

Protected SaveProtected(UIPARAMBLOCK* b)
{
    // The dither setting may be absent from the block. It is then saved as 0 and skipped when
    // restoring.
    return {b->Intensity.sCurrent, b->FontUseFlg.sCurrent, b->lpDither != nullptr ? b->lpDither->sCurrent : SHORT(0)};
}

void RestoreProtected(UIPARAMBLOCK* b, const Protected& p)
{
    b->Intensity.sCurrent = p.sIntensity;
    b->FontUseFlg.sCurrent = p.sFontUse;
    if (b->lpDither != nullptr)
        b->lpDither->sCurrent = p.sDither;
}

// Answers the position of the item's first entry, or -1 when it has none or the list is null.
// Callers test for a sign, not for zero, since 0 is a valid position.
int FindEntry(const CHANGELIST* l, WORD w)
{
    for (WORD k = 0; l != nullptr && k < l->cEntries; ++k)
        if (l->pEntries[k].wItem == w)
            return k;
    return -1;
}

// A combo item that heads a row of the first gate table and whose control
// is disabled.
bool DisabledGateHead(WORD w)
{
    const UITABLES* t = engine::Tables();
    if (GetItemKind(w) != ITEMKIND_COMBO || IsControlEnabled(w))
        return false;
    for (int k = 0; k < t->cGates; ++k)
        if (static_cast<WORD>(t->pGates[k].sHead) == w)
            return true;
    return false;
}

bool Overflowed(const CHANGELIST* l, const RESOLVECONTEXT* c) { return l->bOverflow || c->bOverflow; }

PFNRESOLVEOBSERVER g_observer = nullptr;
// Counts the rounds of the current thread's latest resolution; it is kept outside the context just
// to be handed to the observer.
thread_local int t_iterations = 0;

void Observe(UIPARAMBLOCK* b, const CHANGELIST* l, const RESOLVECONTEXT* c)
{
    if (g_observer != nullptr)
        g_observer(b, l, c, t_iterations);
}

}  // namespace

void vDoNothing(void*, void*) {}

void vSetResolveObserver(PFNRESOLVEOBSERVER pfn) { g_observer = pfn; }

// ---- one iteration's bookkeeping ----------------------------------------------------------------

void KeepPrecedenceAdjustments(RESOLVECONTEXT* c, WORD wStart)
{
    if (!bAnyPrecedenceAdjustment(c, wStart))
        return;
    WORD n = wStart;
    for (WORD k = wStart; k < c->cAdjustments; ++k)
        if (c->pAdjustments[k].wItem == 308 || c->pAdjustments[k].wItem == 176)
            c->pAdjustments[n++] = c->pAdjustments[k];
    c->cAdjustments = n;
}

// Carries a round's proposals into the live items and the change list, so that the next round's
// rules look at what has just changed. It then adds controls that depend on listed items. Entries
// added here serve the rounds alone: Settle cuts the list back to the starting entries.
void MergeIterationAdjustments(UIPARAMBLOCK* b, CHANGELIST* l, RESOLVECONTEXT* c, WORD wStart)
{
    // The work copy gets an array of the same capacity, because it replaces the list's own array
    // at the end and Settle later copies the starting entries back into it.
    CHANGELIST work = *l;
    work.pEntries = new (std::nothrow) SETTINGCHANGE[l->cCapacity == 0 ? 1 : l->cCapacity]();
    if (work.pEntries == nullptr) {
        l->bOverflow = TRUE;   // no room to merge: end as when the list is full
        return;
    }
    std::memcpy(work.pEntries, l->pEntries, sizeof(SETTINGCHANGE) * l->cEntries);
    for (WORD k = wStart; k < c->cAdjustments; ++k) {
        const ADJUSTMENT& a = c->pAdjustments[k];
        SetItemCurrentValue(a.wItem, a.sTarget);
        const int e = FindEntry(&work, a.wItem);
        if (e >= 0)
            work.pEntries[e].sAfter = a.sTarget;
        else
            bAppendChange(&work, a.wItem, 0, a.sTarget);
    }
    // The new values can switch controls on or off, and the loop below reads the enabled flags, so
    // they are computed again first.
    vComputeControlEnableStates(nullptr, b);
    ENGINESTATE* s = engine::State();
    const UITABLES* t = s->pTables;
    // The list grows while it is walked, so dependants of dependants are reached too: if item A
    // gates B and B gates C, A's pass appends B and B's own pass appends C, provided both are
    // enabled.
    for (WORD e = 0; e < work.cEntries; ++e) {
        const WORD item = work.pEntries[e].wItem;
        for (int r = 0; r < t->cControls; ++r) {
            const UICONTROL& row = t->pControls[r];
            if (row.wId == 0 || row.wId == 0xFFFF || static_cast<WORD>(row.sGateItem) != item ||
                s->adwEnabled[r] == 0)
                continue;
            if (work.cEntries > 1 && FindEntry(&work, row.wId) >= 0)
                continue;
            bAppendChange(&work, row.wId, 0, Cur(row.wId));
        }
    }
    // In two-up mode, or after a precedence change, the paper rules have to look at both papers
    // again. The items enter the list with their present value, which changes nothing by itself.
    if (bTwoUpMode(b) || bAnyPrecedenceAdjustment(c, wStart)) {
        if (FindEntry(&work, 111) < 0)
            bAppendChange(&work, 111, Cur(111), Cur(111));
        if (FindEntry(&work, 114) < 0)
            bAppendChange(&work, 114, Cur(114), Cur(114));
    }
    vAddTrayMediaChanges(b, c, &work, wStart);
    // The old array is released and the work copy's pointer taken over, so the list again owns
    // exactly one array.
    delete[] l->pEntries;
    *l = work;
}

// Used in the modes that do not extend the list. A proposal for a listed item updates its entry;
// one for another item still sets the live value but adds no entry.
void UpdateIterationAdjustments(UIPARAMBLOCK* b, CHANGELIST* l, RESOLVECONTEXT* c, WORD wStart)
{
    for (WORD k = wStart; k < c->cAdjustments; ++k) {
        const ADJUSTMENT& a = c->pAdjustments[k];
        SetItemCurrentValue(a.wItem, a.sTarget);
        const int e = FindEntry(l, a.wItem);
        if (e >= 0)
            l->pEntries[e].sAfter = a.sTarget;
    }
    vUpdateTrayMediaChanges(b, c, l, wStart);
}

namespace {

// Repeats the resolvers until a round adds no adjustment, an outcome is set or, outside the
// resolve-all mode, a conflict turns up. The first two rounds are not subject to these tests; only
// the limit or an overflow ends the loop earlier.
void RunIterations(HWND hPage, UIPARAMBLOCK* b, CHANGELIST* l, RESOLVECONTEXT* c, WORD wLimitFlag)
{
    const WORD mode = b->wResolveMode;
    int count = 0;
    t_iterations = 0;
    bool grew = false;
    while (count < 2 || (grew && c->wOutcome == 0 && (mode == RESOLVE_MODE_ALL || c->cConflicts == 0))) {
        // Adjustments from this index on belong to the current round. Filtering, merging and the
        // growth test rely on it.
        const WORD start = c->cAdjustments;
        // The rules read the enabled flags: compute them first.
        vComputeControlEnableStates(hPage, b);
        bool skip = false;
        if (mode == RESOLVE_MODE_ALL && ResolveCheckBoxGroups(hPage, b, l, c) != 0)
            skip = true;
        // A nonzero answer from the group check or the pre-pass skips the round's remaining rules,
        // but what it proposed is still merged below, and the next round starts from that.
        if (!skip && ResolvePrePass(hPage, b, l, c) != 0)
            skip = true;
        if (!skip) {
            ResolveFinisherPairs(hPage, b, l, c);
            for (INT n = 2; n <= 5; ++n)
                ResolveRuleTable(hPage, b, l, c, n);
            // The rule tables may have changed values on which the enabled flags depend, so the
            // flags are refreshed before the paper rules read them.
            vComputeControlEnableStates(hPage, b);
            ResolvePaperRules(hPage, b, l, c);
        }
        KeepPrecedenceAdjustments(c, start);
        if (mode == RESOLVE_MODE_CHANGE || mode == RESOLVE_MODE_ALL)
            MergeIterationAdjustments(b, l, c, start);
        else
            UpdateIterationAdjustments(b, l, c, start);
        // Measured after the precedence filter, so dropped proposals do not count as growth.
        grew = c->cAdjustments > start;
        ++count;
        t_iterations = count;
        // The count has already been raised, so with a limit of N it is round N + 1 that ends the
        // loop here. Two rule sets that keep undoing each other would otherwise run forever.
        if (count > RESOLVE_ITERATION_LIMIT || Overflowed(l, c)) {
            c->wOutcome = wLimitFlag;
            break;
        }
    }
}

// Steps 10 to 13 of every driver: the trays after, the state back to the
// snapshot with the starting entries' values-after, the layout combos, and
// the net adjustments.
void Settle(HWND hPage, UIPARAMBLOCK* b, CHANGELIST* l, RESOLVECONTEXT* c, const std::vector<SETTINGCHANGE>& starting,
            bool forChange)
{
    // The trays have to be recorded before the next line puts the old values back. Together with
    // slots 3 to 5, filled before the rounds, they give the notices both sides.
    vTakeTraySnapshot(c, 0);
    vRestoreItemValues(b);
    // The starting entries keep the values they began with: the rounds'
    // proposals for those items stay adjustments, so the notices list them
    // and the apply writes them after the entries.
    l->cEntries = static_cast<WORD>(starting.size());
    std::copy(starting.begin(), starting.end(), l->pEntries);
    for (WORD e = 0; e < l->cEntries; ++e)
        SetItemCurrentValue(l->pEntries[e].wItem, l->pEntries[e].sAfter);
    // The layout combos show the value each entry ends with.
    static constexpr WORD kLayoutCombos[][2] = {{100, 125}, {100, 127}, {100, 129}, {300, 303}, {300, 304},
                                                {300, 306}, {300, 309}, {600, 654}};
    // The combos are touched only on the open page and only for dialogs 100, 300 and 600. A value
    // that the option list does not contain leaves the selection alone.
    for (const auto& lc : kLayoutCombos) {
        if (hPage == nullptr || b->wCurrentDialog != lc[0])
            continue;
        const int e = FindEntry(l, lc[1]);
        OPTIONLIST* list = engine::ListOf(lc[1], nullptr);
        if (e < 0 || list == nullptr)
            continue;
        const WORD pos = ComboIndexOfValue(list, l->pEntries[e].sAfter);
        if (pos != 0xFFFF)
            SendDlgItemMessageW(hPage, lc[1], CB_SETCURSEL, pos, 0);
    }
    // Reduction comes last, because it compares the targets with the live values, which must by
    // now be the restored state plus the starting entries.
    CompactAdjustments(c);
    if (forChange)
        OrderAdjustmentsForChange(c, l);
    else
        OrderAdjustments(c);
}

// Margins are computed again for user papers in items 111 and 114. The drivers call this after the
// outcome step, when the values are final.
void ComputeUserPaperMargins(UIPARAMBLOCK* b)
{
    const SHORT m = Cur(111), o = Cur(114);
    if (bIsUserPaperCode(m))
        ComputePaperMargins(b, 111, m);
    if (bIsUserPaperCode(o))
        ComputePaperMargins(b, 114, o);
}

// The mode is set before binding and stays set on failure, so the driver resets it at its end in
// either case. List and context may be half created when this answers false, which is why the
// drivers free both regardless.
bool Begin(UIPARAMBLOCK* b, CHANGELIST* l, RESOLVECONTEXT* c, WORD mode)
{
    if (b == nullptr)
        return false;
    b->wResolveMode = mode;
    if (BindItemsToState(b) <= 0)
        return false;
    return bCreateChangeList(l) && bCreateResolveContext(c);
}

}  // namespace

// Records the values of trays 120, 212 and 214 in three slots from iFirstSlot on. An enabled tray
// with the same value as an enabled earlier one gets -1: if 120 and 212 both hold 7, the slot for
// 120 keeps 7 and that for 212 becomes -1.
void vTakeTraySnapshot(RESOLVECONTEXT* c, INT iFirstSlot)
{
    static constexpr WORD kTrays[3] = {120, 212, 214};
    for (int k = 0; k < 3; ++k) {
        TRAYSNAPSHOT& s = c->aTray[iFirstSlot + k];
        s.wTray = kTrays[k];
        s.sSpare = 0;
        s.sValue = Cur(kTrays[k]);
        if (!IsControlEnabled(kTrays[k]))
            continue;
        for (int j = 0; j < k; ++j)
            if (IsControlEnabled(kTrays[j]) && Cur(kTrays[j]) == Cur(kTrays[k]))
                s.sValue = -1;
    }
}

// ---- reducing the proposals -------------------------------------------------------------------

void CompactAdjustments(RESOLVECONTEXT* c)
{
    WORD n = 0;
    for (WORD k = 0; k < c->cAdjustments; ++k) {
        const WORD item = c->pAdjustments[k].wItem;
        bool seen = false;
        // The first n places already hold finished items, so a hit there means this item has been
        // dealt with.
        for (WORD j = 0; j < n && !seen; ++j)
            seen = c->pAdjustments[j].wItem == item;
        if (seen)
            continue;
        ADJUSTMENT last = c->pAdjustments[k];
        for (WORD j = static_cast<WORD>(k + 1); j < c->cAdjustments; ++j)
            if (c->pAdjustments[j].wItem == item)
                last = c->pAdjustments[j];
        c->pAdjustments[n++] = last;
    }
    WORD m = 0;
    for (WORD k = 0; k < n; ++k)
        if (c->pAdjustments[k].sTarget != Cur(c->pAdjustments[k].wItem))
            c->pAdjustments[m++] = c->pAdjustments[k];
    c->cAdjustments = m;
}

namespace {

// Sorts by item id and keeps the last of equal ids. That depends on the sort being stable: the
// strict comparison never swaps equals, so the later record is also the newer one.
template <class T>
WORD SortCollapse(T* p, WORD n)
{
    // Stable exchange sort by item id.
    for (WORD i = 1; i < n; ++i)
        for (WORD j = i; j > 0 && p[j - 1].wItem > p[j].wItem; --j) {
            T tmp = p[j - 1];
            p[j - 1] = p[j];
            p[j] = tmp;
        }
    WORD m = 0;
    for (WORD k = 0; k < n; ++k) {
        // An equal neighbour is overwritten instead of added: ids 111, 111, 114 come out as 111,
        // 114 with the second record for 111.
        if (m > 0 && p[m - 1].wItem == p[k].wItem)
            p[m - 1] = p[k];
        else
            p[m++] = p[k];
    }
    return m;
}

}  // namespace

void OrderAdjustments(RESOLVECONTEXT* c)
{
    c->cAdjustments = SortCollapse(c->pAdjustments, c->cAdjustments);
    c->cConflicts = SortCollapse(c->pConflicts, c->cConflicts);
}

// Orders the result for a single changed item. If the rules overruled the user's own choice,
// adjustments recorded before the first one with the same cause are dropped, so the notice starts
// with what led to the overruling. Conflicts on pseudo items are mapped to the papers.
void OrderAdjustmentsForChange(RESOLVECONTEXT* c, const CHANGELIST* l)
{
    const WORD changed = static_cast<WORD>(l->sChangedItem);
    bool haveCause = false;
    SHORT cause = 0;
    if (GetItemKind(changed) != ITEMKIND_BUTTON && l->cEntries > 0) {
        // Searches from the newest adjustment backwards for one that gives the changed item a
        // value other than the user's. An adjustment with cause 2 ends the search, unless it is
        // itself the one looked for.
        for (int k = c->cAdjustments - 1; k >= 0; --k) {
            const ADJUSTMENT& a = c->pAdjustments[k];
            if (a.wItem == changed && a.sTarget != l->pEntries[0].sAfter) {
                cause = a.sCause;
                haveCause = true;
                break;
            }
            if (a.sCause == 2)
                break;
        }
    }
    WORD start = 0;
    if (haveCause)
        for (WORD k = 0; k < c->cAdjustments; ++k)
            if (c->pAdjustments[k].sCause == cause) {
                start = k;
                break;
            }
    const WORD n = static_cast<WORD>(c->cAdjustments - start);
    // memmove is needed because source and target overlap. If no cause was found, start is 0 and
    // the full list stays.
    std::memmove(c->pAdjustments, c->pAdjustments + start, sizeof(ADJUSTMENT) * n);
    c->cAdjustments = SortCollapse(c->pAdjustments, n);
    if (c->cConflicts == 0)
        return;
    // One conflict on 3601 can become two entries, so mapping goes through a separate array with a
    // bound check before each write; in place, it could overwrite conflicts not yet read.
    CONFLICTENTRY mapped[RESOLVE_CONFLICTS];
    WORD m = 0;
    for (WORD k = 0; k < c->cConflicts && m < RESOLVE_CONFLICTS; ++k) {
        const CONFLICTENTRY e = c->pConflicts[k];
        if (e.wItem == 3600) {
            mapped[m++] = {111, Cur(111)};
        } else if (e.wItem == 3601) {
            if (Cur(114) == 257 && m < RESOLVE_CONFLICTS)
                mapped[m++] = {111, Cur(111)};
            if (m < RESOLVE_CONFLICTS)
                mapped[m++] = {114, Cur(114)};
        } else {
            mapped[m++] = e;
        }
    }
    std::memcpy(c->pConflicts, mapped, sizeof(CONFLICTENTRY) * m);
    // Mapping can produce item 111 twice, once from 3600 and once from 3601. The collapse leaves a
    // single entry.
    c->cConflicts = SortCollapse(c->pConflicts, m);
}

// Counts the adjustments worth telling the user about, which decides between a notice, a question
// and a silent apply. It depends on wResolveMode, so it must run before the driver resets the
// mode.
SHORT CountReportableAdjustments(UIPARAMBLOCK* b, const RESOLVECONTEXT* c)
{
    if (b == nullptr || c == nullptr)
        return 0;
    const WORD mode = b->wResolveMode;
    SHORT n = 0;
    for (WORD k = 0; k < c->cAdjustments; ++k) {
        const ADJUSTMENT& a = c->pAdjustments[k];
        const bool special = a.sCause == 10 || a.sCause == 11 || a.sCause == 12;
        if (mode == RESOLVE_MODE_ALL) {
            if (!IsImageItem(a.wItem) && !DisabledGateHead(a.wItem))
                ++n;
            continue;
        }
        // Adjustments with these two causes count whether or not their control is enabled; only
        // the image items are left out.
        if (a.sCause == ADJUST_CAUSE_KEPT || a.sCause == ADJUST_CAUSE_PAGE_ENTRY) {
            if (!IsImageItem(a.wItem))
                ++n;
            continue;
        }
        // A change to a disabled control is not reported, except for items of dialog 800 and for
        // causes 10 to 12.
        if (!special && !bIsControlEnabledForRules(a.wItem) && !IsDevice(a.wItem))
            continue;
        if ((mode == RESOLVE_MODE_INITIAL || mode == 1) && (IsImageItem(a.wItem) || special))
            continue;
        ++n;
    }
    return n;
}

// ---- apply and revert -------------------------------------------------------------------------

namespace {

// Brings values that follow from others up to date after items have been written. The pseudo items
// come before the media loads, because vSyncPaperPseudoItems may replace a media type in the
// block's list.
void ApplyDerived(UIPARAMBLOCK* b)
{
    vDeriveLayoutMode(b);
    if (b->lpBindMargin != nullptr)
        b->lpBindMargin->sCurrent = static_cast<SHORT>(wGetBindSideUi(b));
    vSyncPaperPseudoItems(b);
    vLoadTrayMediaMain(b, Cur(120));
    vLoadTrayMediaFrontCover(b, Cur(212));
    vLoadTrayMediaBackCover(b, Cur(214));
}

void EnableCurrentDialog(HWND hPage, UIPARAMBLOCK* b)
{
    // The flags are computed even without a page, since rules and counts read them; only the
    // window part below needs hPage.
    vComputeControlEnableStates(hPage, b);
    if (hPage == nullptr)
        return;
    vApplyControlEnableStates(hPage, b);
    if (b->wCurrentDialog != 100)
        return;
    // Controls 115 to 118 are switched off when the zoom check is 0, when layout and N-up are both
    // on, or when margin mode 2 meets a binding margin that is on together with its layout or POD
    // check. This comes after the general enabling, which it overrides.
    const bool off = b->ZoomCheck.sCurrent == 0 || (b->Layout_Check2.sCurrent == 1 && b->Nup_Check.sCurrent == 1) ||
                     ((b->lpMarginMode != nullptr && b->lpMarginMode->sCurrent == 2) &&
                      ((b->BindMargin_Check.sCurrent == 1 && b->Layout_Check2.sCurrent == 1) ||
                       (b->POD_BindMargin_Check.sCurrent == 1 && b->POD_Check.sCurrent == 1)));
    for (int id : {115, 116, 117, 118})
        if (HWND h = GetDlgItem(hPage, id))
            EnableWindow(h, !off);
}

void RefreshItem(HWND hPage, UIPARAMBLOCK* b, WORD item, SHORT value)
{
    if (GetItemDialogId(item) == b->wCurrentDialog)
        RefreshItemOnOwnerDialog(hPage, static_cast<SHORT>(item), value);
}

void RefreshCombos(HWND hPage, UIPARAMBLOCK* b, const CHANGELIST* l)
{
    const UITABLES* t = engine::Tables();
    const LONG mask = GetItemPageMask(static_cast<WORD>(l->sChangedItem));
    for (int i = 0; i < t->cItems; ++i) {
        const UIITEM& it = t->pItems[i];
        if (it.wKind != ITEMKIND_COMBO)
            continue;
        if (it.wDialog != b->wCurrentDialog) {
            // Combos of other dialogs have no window to refresh here, but their option states are
            // still brought up to date.
            EvaluateAllOptions(b, it.wId);
            continue;
        }
        // A paper combo that is itself in the change list is left alone, unless the shadow paper
        // was put in or the changed item has page mask bit 4. Without a changed item, it is
        // refreshed.
        if ((it.wId == 111 || it.wId == 114) && FindEntry(l, it.wId) >= 0 && l->lShadow == 0 &&
            l->sChangedItem != 0 && (mask == -1 || (mask & 4) == 0))
            continue;
        RefreshItemOnOwnerDialog(hPage, static_cast<SHORT>(it.wId), Cur(it.wId));
    }
}

}  // namespace

void vRefreshPageListAndPreviews(HWND hPage, UIPARAMBLOCK* b)
{
    // The old list is stored while nCurrent still names it, and the new one is loaded after the
    // number has changed. Swapping these steps would mix up the two lists.
    if (b->lpInterSheetList != nullptr && b->InterSheetListData_nCurrent != b->lpInterSheetList->sCurrent) {
        vStoreCurrentPageList(hPage, b);
        b->InterSheetListData_nCurrent = b->lpInterSheetList->sCurrent;
        vLoadCurrentPageList(hPage, b);
    }
    // The count also renews the marks on the entries, so it runs even without a page.
    const SHORT conflicts = CountConflictingPageEntries(hPage, b, 2);
    if (hPage == nullptr)
        return;
    if (b->wCurrentDialog == 200) {
        vFillPageSettingsList(hPage, b);
        HWND lv = GetDlgItem(hPage, 249);
        if (lv != nullptr && IsControlEnabled(249) && conflicts > 0)
            SendMessageW(lv, LVM_ENSUREVISIBLE, 0, FALSE);
        if (lv != nullptr)
            InvalidateRect(lv, nullptr, TRUE);
    }
    // Value 1 selects button 163; any other value selects 164.
    CheckRadioButton(hPage, 163, 164, ItemCurrentValue(163) == 1 ? 163 : 164);
    const WORD d = b->wCurrentDialog;
    if (d == 100 || d == 200 || d == 300 || d == 400 || d == 500 || d == 600 || d == 800) {
        // The previews are invalidated only where their controls exist.
        for (int id : {166, 167, 816})
            if (HWND h = GetDlgItem(hPage, id))
                InvalidateRect(h, nullptr, TRUE);
        UpdateWindow(hPage);
    }
}

// Writes the result into the live items and refreshes the page. Values, derived values, copies and
// enabled flags are settled first, and the controls are redrawn from them afterwards.
void ApplyResolution(HWND hPage, UIPARAMBLOCK* b, const CHANGELIST* l, const RESOLVECONTEXT* c)
{
    BindItemsToState(b);
    for (WORD e = 0; e < l->cEntries; ++e) {
        SetItemCurrentValue(l->pEntries[e].wItem, l->pEntries[e].sAfter);
        if (b->wResolveMode != RESOLVE_MODE_ALL)
            vUpdateZoomForChange(hPage, b, l->pEntries[e].wItem);
    }
    // Adjustments are written after the entries and so win for the same item: if the user set an
    // item to 3 and the rules moved it to 1, it ends at 1. The context may be null, and then the
    // entries stand alone.
    for (WORD k = 0; c != nullptr && k < c->cAdjustments; ++k) {
        SetItemCurrentValue(c->pAdjustments[k].wItem, c->pAdjustments[k].sTarget);
        vUpdateZoomForChange(hPage, b, c->pAdjustments[k].wItem);
    }
    ApplyDerived(b);
    vClampCopies(hPage, b, TRUE);
    EnableCurrentDialog(hPage, b);
    vRefreshPageListAndPreviews(hPage, b);
    for (WORD e = 0; e < l->cEntries; ++e)
        if (GetItemKind(l->pEntries[e].wItem) != ITEMKIND_COMBO)
            RefreshItem(hPage, b, l->pEntries[e].wItem, l->pEntries[e].sAfter);
    for (WORD k = 0; c != nullptr && k < c->cAdjustments; ++k)
        if (GetItemKind(c->pAdjustments[k].wItem) != ITEMKIND_COMBO)
            RefreshItem(hPage, b, c->pAdjustments[k].wItem, c->pAdjustments[k].sTarget);
    // Combos come last and are refreshed as a group, because a change to one item can alter which
    // options the others allow.
    RefreshCombos(hPage, b, l);
}

// Puts the starting entries back to their values before the change. The adjustments need no
// undoing, since Settle has already taken the rounds' proposals out of the live items.
void RevertResolution(HWND hPage, UIPARAMBLOCK* b, const CHANGELIST* l)
{
    BindItemsToState(b);
    for (WORD e = 0; e < l->cEntries; ++e) {
        SetItemCurrentValue(l->pEntries[e].wItem, l->pEntries[e].sBefore);
        if (b->wResolveMode != RESOLVE_MODE_ALL)
            vUpdateZoomForChange(hPage, b, l->pEntries[e].wItem);
    }
    ApplyDerived(b);
    EnableCurrentDialog(hPage, b);
    vRefreshPageListAndPreviews(hPage, b);
    for (WORD e = 0; e < l->cEntries; ++e)
        RefreshItem(hPage, b, l->pEntries[e].wItem, l->pEntries[e].sBefore);
}

// ---- outcome steps ------------------------------------------------------------------------------

namespace {

void FinishSettingChange(HWND hPage, UIPARAMBLOCK* b, CHANGELIST* l, RESOLVECONTEXT* c)
{
    const WORD changed = static_cast<WORD>(l->sChangedItem);
    // An open conflict becomes the outcome only if the changed item's value class is 1 and no
    // other outcome has been set; otherwise the adjustments are still offered and applied.
    if (c->wOutcome == 0 && c->cConflicts > 0 && GetItemValueClass(changed) == 1)
        c->wOutcome = OUTCOME_CONFLICT;
    const SHORT reportable = CountReportableAdjustments(b, c);
    // These outcomes end in a notice and return before ApplyResolution, so the proposals of an
    // unfinished resolution are not written.
    if (c->wOutcome == OUTCOME_LIMIT_CHANGE || c->wOutcome == OUTCOME_LIMIT_OTHER) {
        vShowIterationLimitNotice(hPage, b, l, c);
        return;
    }
    if (c->wOutcome == OUTCOME_CONFLICT) {
        vShowConflictNotice(hPage, b, l, c);
        return;
    }
    if (c->wOutcome == OUTCOME_NO_VALUE && (changed == 201 || changed == 205 || changed == 215)) {
        vShowNoAllowedValueAndClear(hPage, b, l, c);
        return;
    }
    if (c->wOutcome == OUTCOME_NO_VALUE) {
        vShowNoAllowedValueNotice(hPage, b, l, c);
        return;
    }
    // The order of these branches matters: a radio button with reportable changes gets a plain
    // notice before the shadow and dialog cases are considered. Only the two questions can prevent
    // the apply, by answering no.
    if (reportable > 0 && GetItemKind(changed) == ITEMKIND_RADIO) {
        vShowChangeListNotice(hPage, b, l, c);
    } else if (l->lShadow == 1) {
        if (!bAskUserPaperChange(hPage, b, l, c))
            return;
    } else if (b->wOriginDialog == 2300) {
        vShowBindingMarginChanges(hPage, b, l, c);
    } else if (reportable > 0 && b->wOriginDialog == 2440) {
        vShowListNameChanges(hPage, b, l, c);
    } else if (reportable > 0) {
        if (!bAskChangeListNotice(hPage, b, l, c))
            return;
    } else {
        vShowSilentChangeNotice(hPage, b, changed, c);
    }
    ApplyResolution(hPage, b, l, c);
}

void AppendText(std::u16string& s, LPCWSTR p)
{
    if (p != nullptr)
        s += p;
}

void FinishResolveAll(HWND hPage, UIPARAMBLOCK* b, CHANGELIST* l, RESOLVECONTEXT* c)
{
    if (c->wOutcome == OUTCOME_LIMIT_OTHER || c->wOutcome == OUTCOME_LIMIT_CHANGE) {
        vShowIterationLimitNotice(hPage, b, l, c);
        return;
    }
    std::u16string text;
    WCHAR page[1024] = {};
    if (CountReportableAdjustments(b, c) > 0) {
        AppendText(text, GetResourceString(22102));
        for (WORD k = 0; k < c->cAdjustments; ++k) {
            const ADJUSTMENT& a = c->pAdjustments[k];
            // The list skips image items, media of repeated trays and disabled gate heads, so the
            // text names only changes the user can recognise on the pages.
            if (IsImageItem(a.wItem) || !bIsReportableTrayMedia(a.wItem, c, 1) || DisabledGateHead(a.wItem))
                continue;
            WCHAR cap[256] = {};
            bFormatTrayMediaCaption(a.wItem, cap, 256, c, 1);
            WCHAR line[512] = {};
            // Item 103 is shown as a plain number, the others by the text of their value.
            if (a.wItem == 103)
                wsprintfW(line, u"%s => %d \n", cap, a.sTarget);
            else {
                LPCWSTR v = GetItemValueText(static_cast<SHORT>(a.wItem), a.sTarget);
                wsprintfW(line, u"%s => %s \n", cap, v != nullptr ? v : u"");
            }
            text += line;
        }
        AppendText(text, GetResourceString(c->dwCustomSize == 1 ? 22104 : 22105));
        if (bBuildPageListNotice(b, c, page, 1024)) {
            text += page;
            text += u"\n";
        }
    } else {
        // With a custom size in range and no page conflicts to mention, the text stays empty and
        // no message box appears.
        if (c->dwCustomSize == 0)
            AppendText(text, GetResourceString(22106));
        if (bBuildPageListNotice(b, c, page, 1024)) {
            if (c->dwCustomSize == 0)
                text += u"\n";
            text += page;
            text += u"\n";
        }
    }
    if (!text.empty()) {
        LPCWSTR cap = GetResourceString(22101);
        MessageBoxW(hPage, text.c_str(), cap != nullptr ? cap : u"", MB_OK | MB_ICONINFORMATION);
    }
    ApplyResolution(hPage, b, l, c);
}

void FinishInitialResolve(HWND hPage, UIPARAMBLOCK* b, CHANGELIST* l, RESOLVECONTEXT* c)
{
    // At the start the outcome is not shown but stored for vShowPendingConflictNotice. The copy is
    // made first, because the driver frees its list and context right after this step.
    vStoreDeferredOutcome(b, l, c);
    BindItemsToState(b);
    if (c->wOutcome == OUTCOME_LIMIT_OTHER) {
        // At the limit, items 186 and 3356 are the only ones that still take their proposed
        // values; the rest keep their snapshot values.
        for (WORD k = 0; k < c->cAdjustments; ++k)
            if (c->pAdjustments[k].wItem == 186 || c->pAdjustments[k].wItem == 3356)
                SetItemCurrentValue(c->pAdjustments[k].wItem, c->pAdjustments[k].sTarget);
        return;
    }
    for (WORD k = 0; k < c->cAdjustments; ++k) {
        SetItemCurrentValue(c->pAdjustments[k].wItem, c->pAdjustments[k].sTarget);
        vUpdateZoomForChange(hPage, b, c->pAdjustments[k].wItem);
    }
    ApplyDerived(b);
    vClampCopies(hPage, b, TRUE);
    EnableCurrentDialog(hPage, b);
    for (WORD k = 0; k < c->cAdjustments; ++k)
        if (GetItemKind(c->pAdjustments[k].wItem) != ITEMKIND_COMBO)
            RefreshItem(hPage, b, c->pAdjustments[k].wItem, c->pAdjustments[k].sTarget);
    // The shallow copy shares the entries' array and must not be freed. Its count of 0 makes
    // RefreshCombos treat the paper combos like the others.
    CHANGELIST none = *l;
    none.cEntries = 0;
    RefreshCombos(hPage, b, &none);
}

void FinishSubDialogResolve(HWND hPage, UIPARAMBLOCK* b, CHANGELIST* l, RESOLVECONTEXT* c)
{
    if (c->wOutcome == OUTCOME_LIMIT_OTHER || c->wOutcome == OUTCOME_LIMIT_CHANGE) {
        vShowIterationLimitNotice(hPage, b, l, c);
        return;
    }
    if (b->wOriginDialog == 3354)
        vShowPageEntryResolveNotice(hPage, b, l, c);
    else if (b->wOriginDialog == 3360)
        sConflictHookStub(hPage, b);
    ApplyResolution(hPage, b, l, c);
}

}  // namespace

// ---- the drivers ------------------------------------------------------------------------------

void OnSettingChanged(HWND hPage, UIPARAMBLOCK* b, SHORT sItem)
{
    if (b == nullptr)
        return;
    const Protected keep = SaveProtected(b);
    CHANGELIST l{};
    RESOLVECONTEXT c{};
    if (Begin(b, &l, &c, RESOLVE_MODE_CHANGE) && GetItemKind(static_cast<WORD>(sItem)) != -1) {
        // Counted before the change is read from the control, so that the difference below shows
        // what this change has caused.
        const SHORT before = CountConflictingPageEntries(hPage, b, 1);
        l.sChangedItem = sItem;
        bBuildChangeListFromControl(hPage, b, sItem, &l);
        l.lShadow = bApplyPaperShadow(b, &l);
        // The starting entries are copied because the rounds extend and alter the list. The shadow
        // paper must already be in, as Settle brings back exactly these values.
        const std::vector<SETTINGCHANGE> starting(l.pEntries, l.pEntries + l.cEntries);
        // The snapshot is taken after the list has been built and before the first round, so
        // Settle can return to this state.
        vSnapshotItemValues(b);
        vTakeTraySnapshot(&c, 3);
        if (l.bOverflow)
            c.wOutcome = OUTCOME_LIMIT_CHANGE;
        else
            RunIterations(hPage, b, &l, &c, OUTCOME_LIMIT_CHANGE);
        if (b->lpInterSheetList != nullptr && b->InterSheetListData_nCurrent != b->lpInterSheetList->sCurrent) {
            vStoreCurrentPageList(hPage, b);
            b->InterSheetListData_nCurrent = b->lpInterSheetList->sCurrent;
            vLoadCurrentPageList(hPage, b);
        }
        // The count has to come before Settle, while the live items still hold the resolved
        // values. With 2 conflicts before and 5 after, 3 is reported; for item 247 the full count
        // after is used.
        const SHORT after = CountConflictingPageEntries(hPage, b, 1);
        c.sPageConflicts = sItem == 247 ? after : static_cast<SHORT>(after - before);
        Settle(hPage, b, &l, &c, starting, true);
        Observe(b, &l, &c);
        FinishSettingChange(hPage, b, &l, &c);
        ComputeUserPaperMargins(b);
    }
    vFreeChangeList(&l);
    vFreeResolveContext(&c);
    // The collected changes and wOriginDialog are needed up to the outcome step, so they are
    // cleared here and not earlier.
    vClearCollectedChanges(b);
    // If the user changed one of these items, the protected values may be the very change made, so
    // they are not put back.
    const bool own = sItem == 615 || (sItem >= 605 && sItem <= 608) || sItem == 701;
    if (!own)
        RestoreProtected(b, keep);
    b->wResolveMode = 0;
}

// Resolves from the items that vCollectChangedItems gathered, which are released at the end.
// Unlike the other drivers, its rounds go on when conflicts turn up.
void ResolveAllSettings(HWND hPage, UIPARAMBLOCK* b)
{
    if (b == nullptr)
        return;
    const Protected keep = SaveProtected(b);
    CHANGELIST l{};
    RESOLVECONTEXT c{};
    if (Begin(b, &l, &c, RESOLVE_MODE_ALL)) {
        bBuildChangeListFromChangedItems(b, &l);
        const std::vector<SETTINGCHANGE> starting(l.pEntries, l.pEntries + l.cEntries);
        vSnapshotItemValues(b);
        vTakeTraySnapshot(&c, 3);
        RunIterations(hPage, b, &l, &c, OUTCOME_LIMIT_OTHER);
        // Both the size check and the page count look at live values, so they run before Settle
        // takes the resolved state back.
        c.dwCustomSize = bIsCustomSizeInRange(hPage, b) ? 1 : 0;
        c.sPageConflicts = CountConflictingPageEntries(hPage, b, 1);
        Settle(hPage, b, &l, &c, starting, false);
        Observe(b, &l, &c);
        FinishResolveAll(hPage, b, &l, &c);
        ComputeUserPaperMargins(b);
    }
    vFreeChangeList(&l);
    vFreeResolveContext(&c);
    vFreeChangedItems(b);
    RestoreProtected(b, keep);
    b->wResolveMode = 0;
}

// Resolves the settings as first loaded. Page entries are not counted, and the result is applied
// without asking while the notice is kept for later.
void ResolveInitialSettings(HWND hPage, UIPARAMBLOCK* b)
{
    if (b == nullptr)
        return;
    const Protected keep = SaveProtected(b);
    CHANGELIST l{};
    RESOLVECONTEXT c{};
    if (Begin(b, &l, &c, RESOLVE_MODE_INITIAL)) {
        bBuildChangeListFromAllItems(b, &l);
        const std::vector<SETTINGCHANGE> starting(l.pEntries, l.pEntries + l.cEntries);
        vSnapshotItemValues(b);
        vTakeTraySnapshot(&c, 3);
        RunIterations(hPage, b, &l, &c, OUTCOME_LIMIT_OTHER);
        c.sPageConflicts = 0;
        Settle(hPage, b, &l, &c, starting, false);
        Observe(b, &l, &c);
        FinishInitialResolve(hPage, b, &l, &c);
        ComputeUserPaperMargins(b);
    }
    vFreeChangeList(&l);
    vFreeResolveContext(&c);
    RestoreProtected(b, keep);
    b->wResolveMode = 0;
}

void ResolveSettingsForPageEntry(HWND hPage, UIPARAMBLOCK* b, SHORT sOrigin)
{
    if (b == nullptr)
        return;
    const Protected keep = SaveProtected(b);
    CHANGELIST l{};
    RESOLVECONTEXT c{};
    // The origin is set before Begin, because the outcome step picks its notice by it. It is
    // cleared at the end even when nothing was resolved.
    b->wOriginDialog = static_cast<WORD>(sOrigin);
    if (Begin(b, &l, &c, RESOLVE_MODE_PAGEENTRY)) {
        bBuildChangeListFromAllItems(b, &l);
        const std::vector<SETTINGCHANGE> starting(l.pEntries, l.pEntries + l.cEntries);
        vSnapshotItemValues(b);
        vTakeTraySnapshot(&c, 3);
        RunIterations(hPage, b, &l, &c, OUTCOME_LIMIT_OTHER);
        c.sPageConflicts = CountConflictingPageEntries(hPage, b, 2);
        Settle(hPage, b, &l, &c, starting, false);
        Observe(b, &l, &c);
        FinishSubDialogResolve(hPage, b, &l, &c);
        ComputeUserPaperMargins(b);
    }
    vFreeChangeList(&l);
    vFreeResolveContext(&c);
    RestoreProtected(b, keep);
    b->wResolveMode = 0;
    b->wOriginDialog = 0;
}
