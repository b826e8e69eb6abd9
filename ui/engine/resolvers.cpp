// Change lists and the resolvers that turn changed settings into
// adjustments and conflict entries: the three change-list builders, the
// check-box group resolver, the pre-pass, the finisher-pair step and the
// forcing-rule resolvers.
#include <cstring>

#include "engine/engine_state.h"
#include "rx/winuser.h"
#include "engine/resolve.h"
#include "pages/pagecalc.h"
#include "settings/devmode.h"

namespace {

// Turns a change of settings into a list of before and after values, then judges that list against
// the gates, options and forcing rules. The builders fill the list and fix its starting part,
// which later steps treat as the changes that began the round. The resolvers read current values
// and mostly propose new ones as adjustments, each with a cause number, instead of storing them.
// The pre-pass may append paper entries behind the starting part, so it has to run before the rule
// tables if these are to see them.
bool IsDevice(WORD w) { return GetItemDialogId(w) == 800; }
SHORT Cur(WORD w) { return ItemCurrentValue(static_cast<SHORT>(w)); }

// A null list counts as empty. The result is -1 when the item is absent, so test it before using
// it as an index.
int FindEntry(const CHANGELIST* l, WORD w)
{
    for (WORD k = 0; l != nullptr && k < l->cEntries; ++k)
        if (l->pEntries[k].wItem == w)
            return k;
    return -1;
}

// The double bound keeps the scan inside the list even if cStarting is larger than cEntries.
// Unlike FindEntry, this needs a non-null list.
bool IsStartingItem(const CHANGELIST* l, WORD w)
{
    for (WORD k = 0; k < l->cStarting && k < l->cEntries; ++k)
        if (l->pEntries[k].wItem == w)
            return true;
    return false;
}

// Linked-defaults table (trigger item, linked item), ended by a zero row;
// this build has no rows.
constexpr WORD kLinkedDefaults[][2] = {{0, 0}};
// Override table of the group-head resolver (item, value, replacement).
constexpr WORD kGroupHeadOverrides[][3] = {{0, 0, 0}};

}  // namespace

// Item 301 counts only together with 308, while 176 at 3 or 352 at 1 is enough alone. The answer
// comes from current values, so it can change as soon as a builder stores a new one.
BOOL bTwoUpMode(UIPARAMBLOCK* b)
{
    (void)b;
    return (Cur(301) == 1 && Cur(308) == 1) || Cur(176) == 3 || Cur(352) == 1;
}

// ---- change lists -----------------------------------------------------------------------------

BOOL bBuildChangeListFromControl(HWND hPage, UIPARAMBLOCK* b, SHORT sItem, CHANGELIST* l)
{
    // Current values are stored here as well as recorded, so the resolvers that follow already see
    // the new state. FALSE means only that the block, the list or its storage is missing; a list
    // without real changes still gives TRUE.
    if (b == nullptr || l == nullptr || l->pEntries == nullptr)
        return FALSE;
    const WORD item = static_cast<WORD>(sItem);
    const LONG mask = GetItemPageMask(item);
    const INT kind = GetItemKind(item);
    // An item of value class 2 has no value read from its control. It puts each item of the listed
    // kinds that shares a page-mask bit with it back to its default; masks 4 and 6 share bit 4,
    // for example. Only values that really moved are recorded.
    if (GetItemValueClass(item) == 2) {
        const UITABLES* t = engine::Tables();
        for (int i = 0; i < t->cItems; ++i) {
            const UIITEM& it = t->pItems[i];
            if ((it.dwPageMask & static_cast<DWORD>(mask)) == 0)
                continue;
            if (it.wKind != ITEMKIND_COMBO && it.wKind != ITEMKIND_RADIO && it.wKind != ITEMKIND_CHECK &&
                it.wKind != ITEMKIND_NUMBER && it.wKind != 16)
                continue;
            const SHORT old = Cur(it.wId), def = ItemDefaultValue(static_cast<SHORT>(it.wId));
            SetItemCurrentValue(it.wId, def);
            if (old != def)
                bAppendChange(l, it.wId, old, def);
        }
    } else {
        // The old value has to be taken before the switch, because its cases overwrite the current
        // value.
        const SHORT old = Cur(item);
        SHORT now = old;
        HWND hCtl = hPage != nullptr ? GetDlgItem(hPage, item) : nullptr;
        switch (kind) {
        case ITEMKIND_COMBO:
            // The new value is picked up from the item's current value afterwards, not from a
            // result of this call.
            ReadComboSelection(hPage, item, engine::ListOf(item, nullptr), b);
            now = Cur(item);
            break;
        case ITEMKIND_RADIO:
            now = RadioButtonValue(sItem);
            SetItemCurrentValue(item, now);
            break;
        case ITEMKIND_CHECK:
            now = static_cast<SHORT>(SendMessageW(hCtl, BM_GETCHECK, 0, 0));
            SetItemCurrentValue(item, now);
            break;
        case ITEMKIND_NUMBER: {
            BOOL ok = FALSE;
            now = static_cast<SHORT>(GetDlgItemInt(hPage, item, &ok, FALSE));
            SetItemCurrentValue(item, now);
            break;
        }
        case 16:
            // The meaning of WM_USER is private to each window class, so kind 16 must be used only
            // for controls that answer it with their value.
            now = static_cast<SHORT>(SendMessageW(hCtl, WM_USER, 0, 0));
            SetItemCurrentValue(item, now);
            break;
        default: break;
        }
        // This entry is added even when nothing moved or the kind was not read; before and after
        // are then equal, and the rules are still judged for the item.
        bAppendChange(l, item, old, now);
    }
    // Done ahead of the two steps below so that they also look at whatever this puts into the
    // list.
    vMergeCollectedChanges(b, l);

    // N-up and page order.
    for (WORD k = 0; k < l->cEntries; ++k) {
        const WORD it = l->pEntries[k].wItem;
        if (it != 125 && it != 303)
            continue;
        const WORD order = it == 125 ? 127 : 304;
        const int oe = FindEntry(l, order);
        // If the order item is already listed, its first before value is kept, so the entry still
        // spans the whole change.
        const SHORT oldOrder = oe >= 0 ? l->pEntries[oe].sBefore : Cur(order);
        const SHORT curOrder = Cur(order);
        const SHORT after = l->pEntries[k].sAfter;
        SHORT newOrder = curOrder;
        // After values 1 and 8 take orders 1 and 2, the other values take 3 to 6, and an order is
        // moved only when it falls in the wrong group. Example: 125 goes to 4 while 127 is 1, so
        // 127 becomes 3; when 125 returns to 1, 127 goes from 3 to 1.
        if (after == 1 || after == 8) {
            if (curOrder >= 3 && curOrder <= 6)
                newOrder = 1;
        } else if (curOrder == 1 || curOrder == 2) {
            newOrder = 3;
        }
        if (newOrder == curOrder)
            continue;
        // Overwriting the entry in place avoids a second one for the same item with a stale after
        // value.
        if (oe >= 0)
            l->pEntries[oe] = {order, oldOrder, newOrder};
        else
            bAppendChange(l, order, oldOrder, newOrder);
        SetItemCurrentValue(order, newOrder);
    }

    // A switch of the per-page list.
    if (FindEntry(l, 247) >= 0) {
        // Read before the lists are swapped, so that the entry for 2444 carries the value of the
        // list being left.
        const SHORT before = b->Mixplex_Check.sCurrent;
        // The order matters: the store runs while nCurrent still holds the old number, the load
        // once it holds the new one.
        if (b->InterSheetListData_nCurrent != Cur(247)) {
            vStoreCurrentPageList(hPage, b);
            b->InterSheetListData_nCurrent = Cur(247);
            vLoadCurrentPageList(hPage, b);
            bAppendChange(l, 2444, before, b->InterSheetListData_Mixplex);
        }
        b->Mixplex_Check.sCurrent = b->InterSheetListData_Mixplex;
    }
    // Set last, so the page-order and list-switch entries count as starting changes too. Entries
    // appended later do not.
    l->cStarting = l->cEntries;
    return TRUE;
}

// Each entry has equal before and after values: nothing has moved, but the resolvers get to judge
// the items. Items with page-mask bit 4 and those of three dialogs are left out. A missing table
// gives no entries and still TRUE.
BOOL bBuildChangeListFromAllItems(UIPARAMBLOCK* b, CHANGELIST* l)
{
    if (b == nullptr || l == nullptr)
        return FALSE;
    const UITABLES* t = engine::Tables();
    for (int i = 0; t != nullptr && i < t->cItems; ++i) {
        const UIITEM& it = t->pItems[i];
        if ((it.dwPageMask & 4) != 0 || it.wDialog == 2400 || it.wDialog == 2440 || it.wDialog == 2450)
            continue;
        const SHORT v = Cur(it.wId);
        bAppendChange(l, it.wId, v, v);
    }
    l->cStarting = l->cEntries;
    return TRUE;
}

// Copies the recorded changes with their original before values. A null record adds nothing and is
// no failure. Entries already in the list stay and become starting ones as well.
BOOL bBuildChangeListFromChangedItems(UIPARAMBLOCK* b, CHANGELIST* l)
{
    if (b == nullptr || l == nullptr)
        return FALSE;
    const auto* e = static_cast<const SETTINGCHANGE*>(b->pChangedSinceSnapshot);
    for (WORD k = 0; e != nullptr && k < b->cChangedSinceSnapshot; ++k)
        bAppendChange(l, e[k].wItem, e[k].sBefore, e[k].sAfter);
    l->cStarting = l->cEntries;
    return TRUE;
}

// ---- the check-box group resolver -------------------------------------------------------------

WORD ResolveCheckBoxGroups(HWND, UIPARAMBLOCK* b, CHANGELIST*, RESOLVECONTEXT* c)
{
    // Proposes the default for check-box heads whose gate is 0 and whose value differs from it.
    // The result counts only the adjustments added by this call, hence the difference from the
    // count at entry.
    ENGINESTATE* s = engine::State();
    if (b == nullptr || s == nullptr)
        return 0;
    const WORD start = c->cAdjustments;
    for (int k = 0; k < s->pTables->cGates; ++k) {
        const WORD head = static_cast<WORD>(s->pTables->pGates[k].sHead);
        // alGate runs parallel to pGates, so the same index must be used for both.
        if (head == 0 || GetItemKind(head) != ITEMKIND_CHECK || s->alGate[k] != 0)
            continue;
        const SHORT def = ItemDefaultValue(static_cast<SHORT>(head));
        if (Cur(head) != def)
            bAppendAdjustment(c, head, def, 12);
    }
    return static_cast<WORD>(c->cAdjustments - start);
}

// ---- the pre-pass ------------------------------------------------------------------------------

namespace {

// The first option with the value decides, and state 1 means allowed. A value that is not among
// the options is not allowed.
bool OptionAllowed(WORD w, SHORT v)
{
    for (SHORT i = 0; i < OptionCount(w); ++i)
        if (OptionValue(w, static_cast<WORD>(i)) == v)
            return OptionState(w, static_cast<WORD>(i)) == 1;
    return false;
}

// The result is -1 when no option is in state 1; callers test for a negative value.
SHORT FirstAllowed(WORD w)
{
    for (SHORT i = 0; i < OptionCount(w); ++i)
        if (OptionState(w, static_cast<WORD>(i)) == 1)
            return OptionValue(w, static_cast<WORD>(i));
    return -1;
}

// Finds a usable value for combo heads whose gate item or a device item started the change. The
// result is 2 if a head had to move to something other than its snapshot, or if the default it
// already holds is not allowed and its gate item is being reset elsewhere; otherwise it is 0.
DWORD ResolveGroupHeads(UIPARAMBLOCK* b, CHANGELIST* l, RESOLVECONTEXT* c)
{
    ENGINESTATE* s = engine::State();
    const UITABLES* t = s->pTables;
    const WORD changed = l->cEntries > 0 ? l->pEntries[0].wItem : 0;
    // A mask of -1 has bit 4 set as well, so it must be ruled out separately or it would pass for
    // a restore button.
    const bool restore = (GetItemPageMask(changed) & 4) != 0 && GetItemPageMask(changed) != -1;
    bool anyDevice = false;
    for (WORD k = 0; k < l->cStarting && k < l->cEntries; ++k)
        anyDevice = anyDevice || IsDevice(l->pEntries[k].wItem);
    DWORD result = 0;
    for (int k = 0; k < t->cGates; ++k) {
        const CONTROLGATE& g = t->pGates[k];
        const WORD h = static_cast<WORD>(g.sHead);
        if (g.sHead <= 0 || g.lGroupHead != 1 || GetItemKind(h) != ITEMKIND_COMBO)
            continue;
        const WORD gi = wGateItemOf(h);
        const bool hasG = gi != 0xFFFF && gi != 0;
        if (!((hasG && IsStartingItem(l, gi)) || anyDevice))
            continue;
        if (restore && GetItemDialogId(changed) == GetItemDialogId(h))
            continue;
        // Both controls are switched on for the evaluation and put back at the end of the loop
        // body. A continue added between the two would leave them enabled.
        const DWORD wasH = IsControlEnabled(h), wasG = hasG ? IsControlEnabled(gi) : 0;
        SetControlEnabled(h, 1);
        if (hasG)
            SetControlEnabled(gi, 1);
        EvaluateAllOptions(b, h);
        const SHORT cur = Cur(h), snap = ItemSnapshotValue(h), def = ItemDefaultValue(static_cast<SHORT>(h));
        SHORT chosen = -1;
        bool noneAllowed = false, fromSnapshot = false;
        // The snapshot value wins if it differs and is allowed, even when the current value is
        // allowed too. Otherwise an allowed current value stays. Example: current 3, snapshot 1,
        // both allowed, gives 1; if neither is allowed, the first allowed option is taken, then
        // the default.
        if (snap != cur && OptionAllowed(h, snap)) {
            chosen = snap;
            fromSnapshot = true;
        } else if (!OptionAllowed(h, cur)) {
            chosen = FirstAllowed(h);
            if (chosen < 0 && cur != def) {
                chosen = def;
                noneAllowed = true;
            }
        }
        if (chosen >= 0) {
            // The zero row cannot match, since h is above 0 here.
            for (const auto& o : kGroupHeadOverrides)
                if (o[0] == h && static_cast<SHORT>(o[1]) == cur)
                    chosen = static_cast<SHORT>(o[2]);
            bAppendAdjustment(c, h, chosen, 20);
            if (!fromSnapshot)
                result = 1;
            // With no allowed option left after a device change, the gate's check box is sent to
            // its default along with the head.
            if (noneAllowed && anyDevice && hasG && GetItemKind(gi) == ITEMKIND_CHECK &&
                Cur(gi) != ItemDefaultValue(static_cast<SHORT>(gi)))
                bAppendAdjustment(c, gi, ItemDefaultValue(static_cast<SHORT>(gi)), 11);
        } else if (FirstAllowed(h) < 0 && anyDevice && hasG) {
            // Here no option is allowed and nothing was chosen for the head. Causes 11 and 20 are
            // the ones this function writes, so only a reset of the gate item asked for by another
            // step counts.
            for (WORD a = 0; a < c->cAdjustments; ++a)
                if (c->pAdjustments[a].wItem == gi && c->pAdjustments[a].sCause != 11 &&
                    c->pAdjustments[a].sCause != 20 &&
                    c->pAdjustments[a].sTarget == ItemDefaultValue(static_cast<SHORT>(gi)))
                    result = 1;
        }
        SetControlEnabled(h, wasH);
        if (hasG)
            SetControlEnabled(gi, wasG);
    }
    return result != 0 ? 2 : 0;
}

}  // namespace

DWORD ResolvePrePass(HWND, UIPARAMBLOCK* b, CHANGELIST* l, RESOLVECONTEXT* c)
{
    // The result collects bits: 4 for the chapter step, 2 for the group heads, 0x10 for the paper
    // alias. The paper entries, linked defaults and margin adjustment set none.
    DWORD bits = 0;
    // Chapter pages need a print type other than 1 while their control is off.
    if (!IsControlEnabled(314) && Cur(176) == 1 && Cur(314) == 1) {
        bAppendAdjustment(c, 314, 0, 21);
        bits |= 4;
    }
    bits |= ResolveGroupHeads(b, l, c);
    if (bResolvePaperAlias(b, c))
        bits |= 0x10;
    // Leaving the two-up mode: the paper must be judged again.
    bool offTwoUp = false;
    // Only after values are tested, so an unmoved entry, such as 176 with 1 before and after, also
    // leads to the paper check.
    for (WORD k = 0; k < l->cStarting && k < l->cEntries; ++k) {
        const SETTINGCHANGE& e = l->pEntries[k];
        if ((e.wItem == 308 && e.sAfter == 0) || (e.wItem == 301 && e.sAfter == 0 && Cur(308) == 1) ||
            (e.wItem == 176 && e.sAfter != 3))
            offTwoUp = true;
    }
    // A paper item already in the list will be judged anyway. Otherwise 111 is added when 114 has
    // rule code 257, and 114 in other cases. The before value 0 is a filler: rule matching uses
    // sAfter, and sBefore is compared only for starting entries.
    if (offTwoUp && FindEntry(l, 111) < 0 && FindEntry(l, 114) < 0) {
        if (PaperRuleCode(Cur(114)) == 257)
            bAppendChange(l, 111, 0, Cur(111));
        else
            bAppendChange(l, 114, 0, Cur(114));
    }
    // Linked defaults after a restore-defaults button.
    const WORD changed = l->cEntries > 0 ? l->pEntries[0].wItem : 0;
    // sChangedItem takes precedence; the first list entry stands in when it is 0.
    const LONG mask = GetItemPageMask(static_cast<WORD>(l->sChangedItem != 0 ? l->sChangedItem : changed));
    if (mask != -1 && (mask & 4) != 0)
        for (WORD k = 0; k < l->cStarting && k < l->cEntries; ++k)
            for (const auto& row : kLinkedDefaults) {
                if (row[0] == 0 || row[0] != l->pEntries[k].wItem)
                    continue;
                const SHORT def = ItemDefaultValue(static_cast<SHORT>(row[1]));
                if (Cur(row[1]) != def)
                    bAppendAdjustment(c, row[1], def, 0);
            }
    // Binding margins out of their range.
    SHORT f = b->fMargin.sCurrent, bm = b->bMargin.sCurrent;
    // The margins are passed as local copies, so the limited values written to them are dropped
    // and only the returned flags count.
    const DWORD clamp = dwClampBindingMargins(b, nullptr, nullptr, nullptr, nullptr, &f, &bm);
    if (clamp & (BINDMARGIN_FRONT_LIMIT | BINDMARGIN_BACK_LIMIT | BINDMARGIN_FRONT_VALUE | BINDMARGIN_BACK_VALUE))
        bAppendAdjustment(c, 2301, 1, 2);
    return bits;
}

// ---- the finisher-pair step --------------------------------------------------------------------

void ResolveFinisherPairs(HWND, UIPARAMBLOCK*, CHANGELIST* l, RESOLVECONTEXT*)
{
    // (changed item, its check box, partner control)
    static constexpr WORD kPairs[][3] = {{131, 130, 137}, {137, 136, 131}, {320, 319, 322}, {322, 321, 320}};
    // The table holds both directions of each pair. Example: 131 is listed, 130 is 1 and enabled,
    // and 137 is off although its gate result is 1, so 137 is switched on. Controls are never
    // switched off here and no value changes.
    for (WORD k = 0; k < l->cEntries; ++k)
        for (const auto& p : kPairs)
            if (l->pEntries[k].wItem == p[0] && Cur(p[1]) == 1 && IsControlEnabled(p[1]) &&
                !IsControlEnabled(p[2]) && iGateResult(p[2]) == 1)
                SetControlEnabled(p[2], 1);
}

// ---- forcing-rule resolvers -----------------------------------------------------------------------

namespace {

SHORT MapSubject(UIPARAMBLOCK* b, WORD a, SHORT v)
{
    // In two-up mode the paper is replaced by its sheet before the rule lookup. Item 111 is
    // treated so only while 114 is 257.
    if (bTwoUpMode(b) && (a == 114 || (a == 111 && Cur(114) == 257)))
        v = SheetOfPaper(v);
    return RuleValueOf(a, v);
}

}  // namespace

void ResolveRuleTable(HWND, UIPARAMBLOCK* b, CHANGELIST* l, RESOLVECONTEXT* c, INT n)
{
    // Handles rules with n condition pairs, the changed item being the first. A row holds item and
    // value pairs: for n = 2, shorts 2 and 3 are the other condition and shorts 4 and 5 the item
    // to fix and its value. Tables for n from 2 to 5 sit in slots 0 to 3.
    if (b == nullptr || l == nullptr || c == nullptr || n < 2 || n > 5 || b->pRuleIndex == nullptr)
        return;
    const int slot = n - 2;
    const RULETABLEVIEW& view = b->aRuleTables[slot];
    const RULERUN* runs = b->pRuleIndex->apRuns[slot];
    const SHORT cRuns = b->pRuleIndex->acRuns[slot];
    const WORD* sorted = b->pRuleIndex->apSorted[slot];
    if (view.pRows == nullptr || runs == nullptr || sorted == nullptr)
        return;
    const bool twoUp = bTwoUpMode(b);
    for (WORD e = 0; e < l->cEntries; ++e) {
        const WORD a = l->pEntries[e].wItem;
        const SHORT av = MapSubject(b, a, l->pEntries[e].sAfter);
        SHORT first = 0, last = 0;
        // first and last are inclusive positions in the sorted index, which in turn gives row
        // numbers.
        if (!FindRuleRun(a, av, n, runs, cRuns, &first, &last))
            continue;
        for (SHORT pos = first; pos <= last; ++pos) {
            const SHORT* row = view.pRows + static_cast<size_t>(sorted[pos]) * view.cShortsPerRow;
            const int cond = n - 1;
            bool has111 = a == 111, has114 = a == 114;
            for (int i = 1; i <= cond; ++i) {
                has111 = has111 || static_cast<WORD>(row[2 * i]) == 111;
                has114 = has114 || static_cast<WORD>(row[2 * i]) == 114;
            }
            bool match = true;
            for (int i = 1; i <= cond && match; ++i) {
                const WORD bi = static_cast<WORD>(row[2 * i]);
                SHORT v = Cur(bi);
                // The sheet is used only if the row involves 114, as subject or condition. A row
                // that has 111 without 114 compares the plain paper value of 111.
                if (twoUp && has114) {
                    if (bi == 114)
                        v = SheetOfPaper(v);
                    else if (bi == 111 && Cur(114) == 257)
                        v = SheetOfPaper(v);
                }
                match = RuleValueOf(bi, v) == row[2 * i + 1];
            }
            if (!match)
                continue;
            const WORD fix = static_cast<WORD>(row[2 * n]);
            const SHORT fixValue = row[2 * n + 1];
            SHORT cause = static_cast<SHORT>(n);
            // After a device change, a fix item whose gate result is 0 is handled apart: a combo
            // with a gate item is skipped, anything else is adjusted with cause 10 and without the
            // enabled checks below.
            if (!IsDevice(fix) && iGateResult(fix) == 0 && IsDevice(a)) {
                const WORD gi = wGateItemOf(fix);
                if (GetItemKind(fix) == ITEMKIND_COMBO && gi != 0xFFFF && gi != 0)
                    continue;
                cause = 10;
            } else if (a != 612) {
                bool ok = true;
                // With two conditions, device items are mostly exempt from the enabled check. A
                // device subject with an ordinary condition checks only the condition, an ordinary
                // subject with a device condition only the subject.
                if (n == 2) {
                    const WORD bb = static_cast<WORD>(row[2]);
                    if (!IsDevice(bb) && !bIsControlEnabledForRules(bb))
                        ok = false;
                    if (!(IsDevice(a) && !IsDevice(bb)) && !bIsControlEnabledForRules(a))
                        ok = false;
                } else {
                    // With three or more conditions every item must be enabled, device items
                    // included.
                    ok = bIsControlEnabledForRules(a) != 0;
                    for (int i = 1; i <= cond && ok; ++i)
                        ok = bIsControlEnabledForRules(static_cast<WORD>(row[2 * i])) != 0;
                }
                if (!ok)
                    continue;
            }
            bAppendAdjustment(c, fix, fixValue, cause);
            // The rule moves a setting the user has just moved away from its
            // value: the settings that force it block the change.
            for (WORD s = 0; s < l->cStarting && s < l->cEntries; ++s) {
                const SETTINGCHANGE& st = l->pEntries[s];
                // Example: the user moves an item from 0 to 1 and the row forces it to 0; sBefore
                // equals fixValue, so the row's conditions are blocking it. Comparing by radio
                // group lets another button of the same group count as well.
                if (!engine::bSameRadioGroup(st.wItem, fix) || st.sBefore != fixValue)
                    continue;
                for (int i = 1; i <= cond; ++i) {
                    const WORD bi = static_cast<WORD>(row[2 * i]);
                    // Device items and items that started the change are not listed as blockers.
                    // The subject is not looked at here, since the loop begins at the second pair.
                    if (!IsDevice(bi) && !IsStartingItem(l, bi))
                        bAppendConflict(c, bi, Cur(bi));
                }
            }
        }
    }
}
