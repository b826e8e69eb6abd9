// Paper-rule resolvers and tray fallbacks: what must move when the paper
// being printed is not allowed by a setting, the interplay of interleaved
// transparencies, copies and trays, the finishing resolvers, and trays left
// on a value that is no longer allowed.
#include "engine/engine_state.h"
#include "engine/resolve.h"
#include "settings/devmode.h"

namespace {

// Reads the live state, so a trial value set by TrayFallbacks or ResolveOutputTrayFallback is what
// later calls see until it is put back.
SHORT Cur(WORD w) { return ItemCurrentValue(static_cast<SHORT>(w)); }

// Only the first entry counts as the change; a null or empty list gives 0.
WORD ChangedItem(const CHANGELIST* l) { return l != nullptr && l->cEntries > 0 ? l->pEntries[0].wItem : 0; }

// Any one of the three settings is enough. The print type pointer may be null and then does not
// count, but the block itself must not be null.
bool BlockTwoUp(UIPARAMBLOCK* b)
{
    return b->POD_OnePerSheet_Check.sCurrent == 1 || (b->lpPRNType != nullptr && b->lpPRNType->sCurrent == 3) ||
           b->AdhesiveBind_Check.sCurrent == 1;
}

// Value 257 of item 114 stands for no size of its own, so item 111 supplies the paper. With sheet
// set, a two-up block is judged by the sheet that carries the pages, otherwise by the page's
// paper.
SHORT Paper(UIPARAMBLOCK* b, bool sheet)
{
    SHORT p = Cur(114);
    if (p == 257)
        p = Cur(111);
    p = PaperRuleCode(p);
    if (sheet && BlockTwoUp(b))
        p = SheetOfPaper(p);
    return p;
}

// When 114 holds 257 the size really comes from 111, so both items are recorded.
void PaperConflicts(RESOLVECONTEXT* c)
{
    if (Cur(114) == 257)
        bAppendConflict(c, 111, Cur(111));
    bAppendConflict(c, 114, Cur(114));
}

// Layouts 5 and 8 turn the page, but only while control 125 is enabled: orientation 1 with layout
// 5 gives 2, and orientation 2 gives 1.
SHORT TurnedOrientation()
{
    SHORT o = Cur(106);
    const SHORT layout = Cur(125);
    if (IsControlEnabled(125) && (layout == 5 || layout == 8))
        o = o == 1 ? 2 : 1;
    return o;
}

// No records adjustments alone. Yes also records the paper as a conflict when the flagged item is
// the one just changed. OnePerSheet does so for a change of 308 too, and switches 308 off in place
// of resetting the flagged item.
enum class Conflicts { No, Yes, OnePerSheet };

// One paper-rule step for a group; fills the flagged items.
int FlaggedItems(UIPARAMBLOCK* b, SHORT group, bool sheet, WORD* items)
{
    // The flags run parallel to the expanded items; the flagged ones are packed to the front of
    // the caller's array, which must hold GROUPCHECK_ITEMS entries.
    GROUPCHECK g{};
    ExpandItemGroup(group, &g);
    LONG flags[GROUPCHECK_ITEMS] = {};
    WORD all[GROUPCHECK_ITEMS] = {};
    MarkDisallowedEntries(&g, all, Paper(b, sheet), flags);
    int n = 0;
    for (WORD i = 0; i < g.cItems; ++i)
        if (flags[i])
            items[n++] = all[i];
    return n;
}

void PaperStep(UIPARAMBLOCK* b, CHANGELIST* l, RESOLVECONTEXT* c, SHORT group, bool sheet, Conflicts conflicts)
{
    WORD items[GROUPCHECK_ITEMS] = {};
    const int n = FlaggedItems(b, group, sheet, items);
    const WORD changed = ChangedItem(l);
    for (int i = 0; i < n; ++i) {
        const WORD x = items[i];
        if ((conflicts == Conflicts::Yes && changed == x) ||
            (conflicts == Conflicts::OnePerSheet && (changed == x || changed == 308)))
            PaperConflicts(c);
        if (conflicts == Conflicts::OnePerSheet)
            bAppendAdjustment(c, 308, 0, 0);
        else
            bAppendAdjustment(c, x, ItemDefaultValue(static_cast<SHORT>(x)), 0);
    }
}

// Unlike PaperStep, this records the paper and the flagged item as conflicts whichever item was
// changed.
void TrayMediaStep(UIPARAMBLOCK* b, RESOLVECONTEXT* c)
{
    WORD items[GROUPCHECK_ITEMS] = {};
    const int n = FlaggedItems(b, 12, true, items);
    for (int i = 0; i < n; ++i) {
        const WORD x = items[i];
        PaperConflicts(c);
        bAppendConflict(c, x, Cur(x));
        // A direct change by the user stops at the conflict. The other modes also send the
        // matching tray back to its default, for example 120 for a flagged 3310; an item without a
        // matching tray gets no adjustment.
        if (b->wResolveMode != RESOLVE_MODE_CHANGE) {
            const WORD tray = x == 3310 ? 120 : x == 3330 ? 212 : x == 3350 ? 214 : 0;
            if (tray != 0)
                bAppendAdjustment(c, tray, ItemDefaultValue(static_cast<SHORT>(tray)), 0);
        }
    }
}

// Booklet (174 through print type 3) and adhesive binding positions.
void BindingFix(RESOLVECONTEXT* c)
{
    const SHORT o = TurnedOrientation();
    const SHORT v = Cur(174);
    // Values 2 and 3 belong to orientation 1 and value 4 to the other one; the rest are left
    // alone. So 3 with a turned orientation of 2 becomes 4, and 4 with orientation 1 becomes 2.
    const int cls = (v == 2 || v == 3) ? 1 : v == 4 ? 2 : 0;
    if (cls == 1 && o != 1)
        bAppendAdjustment(c, 174, 4, 0);
    else if (cls == 2 && o == 1)
        bAppendAdjustment(c, 174, 2, 0);
}

void OnePerSheetFix(UIPARAMBLOCK* b, RESOLVECONTEXT* c)
{
    const SHORT v = b->lpPOD_OnePerSheet != nullptr ? b->lpPOD_OnePerSheet->sCurrent : 0;
    if (b->POD_OnePerSheet_Check.sCurrent != 1 || v < 3 || v > 6)
        return;
    const SHORT o = TurnedOrientation();
    // Values 3 and 4 go with orientation 1, 5 and 6 with the other. A mismatch moves to the first
    // value of the other pair: 4 with orientation 2 becomes 5, and 6 with orientation 1 becomes 3.
    const int cls = v <= 4 ? 1 : 2;
    if (cls == 1 && o != 1)
        bAppendAdjustment(c, 309, 5, 0);
    else if (cls == 2 && o == 1)
        bAppendAdjustment(c, 309, 3, 0);
}

void CopiesRule(CHANGELIST* l, RESOLVECONTEXT* c)
{
    const UITABLES* t = engine::Tables();
    GROUPCHECK g{};
    ExpandItemGroup(20, &g);
    for (WORD i = 0; i < g.cItems; ++i) {
        const WORD x = g.awItem[i];
        if (!IsControlEnabled(x))
            continue;
        bool conflict = false;
        // A rule of group 20 that names the item's current value tolerates only one copy, so a
        // match is a conflict only when 103 is not 1.
        for (int r = 0; r < t->cPaperRules; ++r)
            if (t->pPaperRules[r].sGroup == 20 && t->pPaperRules[r].sValue == Cur(x))
                conflict = Cur(103) != 1;
        if (!conflict || l == nullptr || c == nullptr)
            continue;
        // If the copies were just changed, they go back to their default and the item is named as
        // the reason. Otherwise the item gives way and the copies are named.
        if (ChangedItem(l) == 103) {
            bAppendConflict(c, x, Cur(x));
            bAppendAdjustment(c, 103, ItemDefaultValue(103), 0);
        } else {
            bAppendConflict(c, 103, Cur(103));
            bAppendAdjustment(c, x, ItemDefaultValue(static_cast<SHORT>(x)), 0);
        }
    }
}

void CheckBoxExclusion(UIPARAMBLOCK* b, CHANGELIST* l)
{
    // Items 301 and 123 exclude each other; the first entry in the list that switches one of them
    // on wins. The other is cleared directly in the state, not proposed as an adjustment, so the
    // enable states must be recomputed at once.
    for (WORD k = 0; k < l->cEntries; ++k) {
        const SETTINGCHANGE& e = l->pEntries[k];
        if (e.wItem == 301 && e.sAfter == 1) {
            SetItemCurrentValue(123, 0);
            vComputeControlEnableStates(nullptr, b);
            return;
        }
        if (e.wItem == 123 && e.sAfter == 1) {
            SetItemCurrentValue(301, 0);
            vComputeControlEnableStates(nullptr, b);
            return;
        }
    }
}

// Media type of the per-tray row of a paper-source option position.
int MediaOfPosition(UIPARAMBLOCK* b, int pos)
{
    return pos >= 0 && pos < MEDIATYPELIST_ROWS ? b->MediaTypeList.aRow[pos].MediaType : -1;
}

// The position among the paper sources of a value whose row is not media
// type 2; -1 when there is none.
bool SourceWithOtherMedia(UIPARAMBLOCK* b, SHORT v)
{
    // The option's index in item 120 is also its row in the media table, and the first option
    // holding the value decides. A value that is not offered gives false; a position beyond the
    // table has media -1 and so counts as other media.
    for (SHORT i = 0; i < OptionCount(120); ++i)
        if (OptionValue(120, static_cast<WORD>(i)) == v)
            return MediaOfPosition(b, i) != 2;
    return false;
}

// Sets every adjustment of the item to the target, or appends one.
void RetargetOrAppend(RESOLVECONTEXT* c, WORD item, SHORT target)
{
    // Every match is rewritten, so a duplicate entry cannot bring back an older target.
    bool found = false;
    for (WORD k = 0; k < c->cAdjustments; ++k)
        if (c->pAdjustments[k].wItem == item) {
            c->pAdjustments[k].sTarget = target;
            c->pAdjustments[k].pValue = GetItemValuePtr(item);
            found = true;
        }
    if (!found)
        bAppendAdjustment(c, item, target, 0);
}

void ApplyTargets(const RESOLVECONTEXT* c, WORD item)
{
    // Targets are written in list order, so with several adjustments of one item the last one
    // stands.
    for (WORD k = 0; k < c->cAdjustments; ++k)
        if (c->pAdjustments[k].wItem == item)
            SetItemCurrentValue(item, c->pAdjustments[k].sTarget);
}

// Evaluates the options of a tray in order; TRUE when its current value
// stays allowed, else the first allowed value (or -1) in *psFirst.
bool TrayValueAllowed(UIPARAMBLOCK* b, WORD tray, SHORT* psFirst)
{
    const SHORT cur = Cur(tray);
    *psFirst = -1;
    for (SHORT i = 0; i < OptionCount(tray); ++i) {
        // The state starts at 1 so that an earlier refusal does not carry over into this
        // evaluation.
        SetOptionState(tray, static_cast<WORD>(i), 1);
        EvaluateOption(b, tray, static_cast<WORD>(i));
        const bool allowed = OptionState(tray, static_cast<WORD>(i)) == 1;
        if (allowed && OptionValue(tray, static_cast<WORD>(i)) == cur)
            return true;
        // Meaningful only when the function returns false. With options 1, 2, 3, a current value
        // of 1 and only 1 refused, this yields 2.
        if (allowed && *psFirst < 0)
            *psFirst = OptionValue(tray, static_cast<WORD>(i));
    }
    return false;
}

// Tries the proposals out on the live state: trays and check items take their proposed targets,
// each enabled tray is tested, and the state is put back at the end. Only the adjustments and the
// outcome in the context remain.
void TrayFallbacks(UIPARAMBLOCK* b, RESOLVECONTEXT* c, const SHORT* trays, int nTrays, const WORD* checks, int nChecks)
{
    if (nTrays == 0)
        return;
    SHORT saved[16] = {};
    WORD items[16] = {};
    int n = 0;
    for (int i = 0; i < nTrays && n < 16; ++i)
        items[n++] = static_cast<WORD>(trays[i]);
    for (int i = 0; i < nChecks && n < 16; ++i)
        items[n++] = checks[i];
    for (int i = 0; i < n; ++i)
        saved[i] = Cur(items[i]);
    for (int i = 0; i < n; ++i)
        ApplyTargets(c, items[i]);
    vComputeControlEnableStates(nullptr, b);
    for (int i = 0; i < nTrays; ++i) {
        // Conflicts recorded by earlier steps count as well; only RESOLVE_MODE_ALL goes on in
        // spite of them.
        if (c->cConflicts != 0 && b->wResolveMode != RESOLVE_MODE_ALL)
            break;
        const WORD tray = static_cast<WORD>(trays[i]);
        if (!IsControlEnabled(tray))
            continue;
        SHORT first = -1;
        if (TrayValueAllowed(b, tray, &first))
            continue;
        // Leaves the loop rather than the function, so that the saved values below are still
        // restored.
        if (first < 0) {
            c->wOutcome = OUTCOME_NO_VALUE;
            break;
        }
        RetargetOrAppend(c, tray, first);
        // Set at once so that the trays after this one are evaluated against the replacement.
        SetItemCurrentValue(tray, first);
    }
    // The trial values must not outlive the function; the enable states are recomputed afterwards
    // because they were derived from them.
    for (int i = 0; i < n; ++i)
        SetItemCurrentValue(items[i], saved[i]);
    vComputeControlEnableStates(nullptr, b);
}

}  // namespace

void ResolveInterleaveTray(UIPARAMBLOCK* b, CHANGELIST* l, RESOLVECONTEXT* c)
{
    const SHORT cur2024 = Cur(2024);
    const bool A = SourceWithOtherMedia(b, cur2024);
    SHORT candidate = -1;
    for (SHORT i = 0; i < OptionCount(2024); ++i) {
        const SHORT v = OptionValue(2024, static_cast<WORD>(i));
        // The loop does not stop at a match, so the last suitable option becomes the candidate.
        if (v != cur2024 && SourceWithOtherMedia(b, v))
            candidate = v;
    }
    const bool B = candidate >= 0;
    bool C = false;
    for (SHORT i = 0; i < OptionCount(3300); ++i)
        if (OptionState(3300, static_cast<WORD>(i)) == 1 && MediaOfPosition(b, i) == 2)
            C = true;
    const SHORT x = Cur(2913);
    const bool enabled = IsControlEnabled(2913) != 0;
    if (!enabled && x == 1) {
        bAppendAdjustment(c, 2913, 0, 0);
    } else if (enabled && x == 1 && C && Cur(3310) != 2) {
        // Media type 2 is available but 3310 is not set to it, so 2913 goes off. The conflict with
        // 120 is recorded only if the user has just changed 2913.
        if (ChangedItem(l) == 2913)
            bAppendConflict(c, 120, Cur(120));
        bAppendAdjustment(c, 2913, 0, 0);
    } else if (x == 1 && !C) {
        bAppendAdjustment(c, 2913, 0, 0);
    } else if (x == 1 && !A) {
        // The current source holds media type 2 itself. Moving 2024 to another source keeps 2913
        // on; without a candidate 2913 is switched off.
        if (B)
            bAppendAdjustment(c, 2024, candidate, 0);
        else
            bAppendAdjustment(c, 2913, 0, 0);
    }
}

void ResolveTrayFallbacks(UIPARAMBLOCK* b, CHANGELIST*, RESOLVECONTEXT* c)
{
    const UITABLES* t = engine::Tables();
    // These items only lend their proposed values to the trial; the fallback never retargets them.
    static constexpr WORD kChecks[] = {201, 205, 215, 176};
    TrayFallbacks(b, c, t->pTrayFallback, t->cTrayFallback, kChecks, 4);
}

void ResolveCoverSheetTrayFallbacks(UIPARAMBLOCK* b, CHANGELIST*, RESOLVECONTEXT* c)
{
    const UITABLES* t = engine::Tables();
    static constexpr WORD kChecks[] = {233, 235};
    TrayFallbacks(b, c, t->pCoverSheetTrays, t->cCoverSheetTrays, kChecks, 2);
}

void ResolveOutputTrayFallback(UIPARAMBLOCK* b, CHANGELIST*, RESOLVECONTEXT* c)
{
    static constexpr WORD kItems[] = {139, 177, 178, 317, 318, 187, 188};
    // The size and the loops below must match the number of entries in kItems.
    SHORT saved[7];
    for (int i = 0; i < 7; ++i)
        saved[i] = Cur(kItems[i]);
    for (WORD w : kItems)
        ApplyTargets(c, w);
    vComputeControlEnableStates(nullptr, b);
    if (IsControlEnabled(139)) {
        SHORT first = -1;
        // With no allowed value the tray is left as it is and, unlike in TrayFallbacks, no outcome
        // is set.
        if (!TrayValueAllowed(b, 139, &first) && first >= 0) {
            RetargetOrAppend(c, 139, first);
            SetItemCurrentValue(139, first);
        }
    } else if (Cur(139) != ItemDefaultValue(139)) {
        bAppendAdjustment(c, 139, ItemDefaultValue(139), 0);
    }
    for (int i = 0; i < 7; ++i)
        SetItemCurrentValue(kItems[i], saved[i]);
    vComputeControlEnableStates(nullptr, b);
}

BOOL bResolvePaperAlias(UIPARAMBLOCK* b, RESOLVECONTEXT* c)
{
    if (b == nullptr || BlockTwoUp(b))
        return FALSE;
    // Two-up blocks have already returned, so the page's own paper is the one to test. It may come
    // from 111, yet the base size is proposed for 114.
    const SHORT p = Paper(b, false);
    if (!bIsPaperAlias(p))
        return FALSE;
    BOOL alias = FALSE;
    SHORT base = p;
    vGetPaperAliasBase(p, &alias, &base);
    return bAppendAdjustment(c, 114, base, 22);
}

void ResolvePaperRules(HWND, UIPARAMBLOCK* b, CHANGELIST* l, RESOLVECONTEXT* c)
{
    if (b == nullptr || c == nullptr)
        return;
    PaperStep(b, l, c, 1, true, Conflicts::No);
    PaperStep(b, l, c, 3, true, Conflicts::No);
    TrayMediaStep(b, c);
    PaperStep(b, l, c, 4, true, Conflicts::Yes);
    PaperStep(b, l, c, 5, true, Conflicts::No);
    {
        // Group 6 is checked as if control 176 were enabled; its real state is put back right
        // after, because later steps rely on it.
        const DWORD was = IsControlEnabled(176);
        SetControlEnabled(176, 1);
        PaperStep(b, l, c, 6, true, Conflicts::Yes);
        SetControlEnabled(176, was);
    }
    PaperStep(b, l, c, 7, true, Conflicts::Yes);
    // Groups 8, 9 and 11 are checked against the page's paper, the other groups against the sheet
    // of a two-up block.
    PaperStep(b, l, c, 8, false, Conflicts::Yes);
    if (Cur(176) == 3)
        BindingFix(c);
    PaperStep(b, l, c, 9, false, Conflicts::Yes);
    if (b->AdhesiveBind_Check.sCurrent == 1)
        BindingFix(c);
    PaperStep(b, l, c, 10, true, Conflicts::Yes);
    PaperStep(b, l, c, 11, false, Conflicts::OnePerSheet);
    OnePerSheetFix(b, c);
    PaperStep(b, l, c, 14, true, Conflicts::Yes);
    PaperStep(b, l, c, 15, true, Conflicts::Yes);
    PaperStep(b, l, c, 16, true, Conflicts::Yes);
    CopiesRule(l, c);
    PaperStep(b, l, c, 21, true, Conflicts::Yes);
    PaperStep(b, l, c, 22, true, Conflicts::Yes);
    // Runs before the finishing resolvers because it changes the state itself, and they should see
    // the result.
    CheckBoxExclusion(b, l);
    ResolveStaple(b, l, c);
    ResolveDialogStaple(b, l, c);
    ResolvePunch(b, l, c);
    ResolveSaddle(b, l, c);
    ResolveFold(b, l, c);
    ResolveInterleaveTray(b, l, c);
    // The fallbacks come after the other steps because they test trays against the targets
    // proposed so far.
    ResolveTrayFallbacks(b, l, c);
    ResolveOutputTrayFallback(b, l, c);
    ResolveCoverSheetTrayFallbacks(b, l, c);
}
