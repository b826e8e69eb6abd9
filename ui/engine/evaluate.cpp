// Option availability: forcing rules, paper rules and the per-setting
// evaluators. Evaluation only marks (state 4); callers set state 1 first.
#include "engine/engine_state.h"

namespace {

// Two pages share one sheet; read from the block directly.
bool TwoUp(UIPARAMBLOCK* b)
{
    // Any one of the three is enough. The print type pointer may be null, so it is tested before
    // its value is read; a null pointer just leaves that case out.
    return b->POD_OnePerSheet_Check.sCurrent == 1 || (b->lpPRNType != nullptr && b->lpPRNType->sCurrent == 3) ||
           b->AdhesiveBind_Check.sCurrent == 1;
}

// PairMarks and LongMarks let such an item be refused on enabled controls by other device items,
// not by document settings.
bool IsDeviceItem(WORD wItem) { return GetItemDialogId(wItem) == 800; }

// A mark is a one-way step: no evaluator here sets a state back, so a later step cannot undo an
// earlier refusal.
void Mark(WORD wItem, WORD wIndex) { SetOptionState(wItem, wIndex, 4); }

// The value of a block-only item (one the item table does not hold).
SHORT Cur(const OPTIONLIST* p) { return p != nullptr ? p->sCurrent : 0; }

}  // namespace

// ---- rule tables ----------------------------------------------------------------------------

SHORT PaperRuleCode(SHORT sPaper) { return (sPaper & 0x200) ? 256 : sPaper; }

// The first row for the paper wins, and a paper without a row is its own sheet. With no block
// bound the constant tables serve, so the lookup also works outside an evaluation.
SHORT SheetOfPaper(SHORT sPaper)
{
    const UITABLES* t = engine::Tables();
    if (t == nullptr)
        t = pConstantUiTables();
    for (int i = 0; i < t->cSheetSizes; ++i)
        if (t->pSheetSizes[i].sPaper == sPaper)
            return t->pSheetSizes[i].sSheet;
    return sPaper;
}

// Fills wGroup and the item list from the first row of the group. An unknown group or missing
// tables leave cItems at 0, which callers see as nothing to check. The probe fields are left to
// the caller.
void ExpandItemGroup(SHORT sGroup, GROUPCHECK* pCheck)
{
    if (pCheck == nullptr)
        return;
    pCheck->wGroup = static_cast<WORD>(sGroup);
    pCheck->cItems = 0;
    const UITABLES* t = engine::Tables();
    if (t == nullptr)
        return;
    for (int i = 0; i < t->cGroups; ++i) {
        if (t->pGroups[i].sGroup != sGroup)
            continue;
        // The list ends at -1, at the end of the row or when the check record is full, whichever
        // comes first.
        for (int k = 0; k < ITEMGROUP_ITEMS && t->pGroups[i].asItem[k] != -1 && pCheck->cItems < GROUPCHECK_ITEMS; ++k)
            pCheck->awItem[pCheck->cItems++] = static_cast<WORD>(t->pGroups[i].asItem[k]);
        return;
    }
}

BOOL bConditionHolds(SHORT sCondition, CONDITIONCHECK* pOut)
{
    CONDITIONCHECK local{};
    CONDITIONCHECK* c = pOut != nullptr ? pOut : &local;
    *c = {};
    // Starts as holding and is cleared by a failing clause. A condition number without a row, or a
    // call without tables, therefore counts as true, and a rule naming it still applies.
    c->lHolds = 1;
    const UITABLES* t = engine::Tables();
    if (t == nullptr)
        return TRUE;
    for (int i = 0; i < t->cConditions; ++i) {
        if (t->pConditions[i].sCondition != sCondition)
            continue;
        for (int k = 0; k < 11 && t->pConditions[i].asClause[k] != -1; ++k) {
            for (int j = 0; j < t->cClauses; ++j) {
                const CONDITIONCLAUSE& cl = t->pClauses[j];
                if (cl.sClause != t->pConditions[i].asClause[k])
                    continue;
                // Clauses are recorded whether they hold or not, so pOut shows everything the
                // condition looked at. For the same reason a failing clause does not end the loop.
                if (c->cClauses < 11) {
                    c->asItem[c->cClauses] = cl.sItem;
                    c->asValue[c->cClauses] = cl.sValue;
                    ++c->cClauses;
                }
                // A clause on a disabled control fails even when the stored value matches: clause
                // (176, 3) is false while control 176 is off, although its value is 3.
                if (!IsControlEnabled(static_cast<WORD>(cl.sItem)) || ItemCurrentValue(cl.sItem) != cl.sValue)
                    c->lHolds = 0;
                break;
            }
        }
        break;
    }
    return c->lHolds != 0;
}

// ---- forcing rules ----------------------------------------------------------------------------

SHORT RuleValueOf(WORD wItem, SHORT sValue)
{
    // Paper codes with bit 0x200 collapse to 256, so one rule row covers them all: 513 becomes
    // 256, while 9 stays 9. Other items pass unchanged.
    return (wItem == 111 || wItem == 114) ? PaperRuleCode(sValue) : sValue;
}

namespace {

// The condition value of an item in a rule: its current value, paper items
// through the two-up sheet and the paper code the rules see.
SHORT ConditionValue(UIPARAMBLOCK* b, WORD wItem, bool has111)
{
    SHORT v = ItemCurrentValue(static_cast<SHORT>(wItem));
    // Paper 114 goes through the sheet table. Paper 111 does so while 114 is 257, the value at
    // which the original's paper also serves as the output paper.
    if (TwoUp(b)) {
        if (wItem == 114)
            v = SheetOfPaper(v);
        else if (wItem == 111 && has111 && ItemCurrentValue(114) == 257)
            v = SheetOfPaper(v);
    }
    // The reduction comes after the sheet lookup, because the lookup needs the full paper code and
    // 256 no longer tells the papers apart.
    return RuleValueOf(wItem, v);
}

// Prepares the candidate option's value the way ConditionValue prepares current values, so both
// sides of a rule row are compared in the same coding.
SHORT SubjectValue(UIPARAMBLOCK* b, WORD a, SHORT v)
{
    if (TwoUp(b) && (a == 114 || (a == 111 && ItemCurrentValue(114) == 257)))
        v = SheetOfPaper(v);
    return RuleValueOf(a, v);
}

bool PairMarks(WORD a, WORD B)
{
    const bool aDev = IsDeviceItem(a), bDev = IsDeviceItem(B);
    // With rule flag 1 the enabled states do not count: the pair marks a non-device item against
    // 834 or 883 and nothing else.
    if (GetItemRuleFlag(a) == 1)
        return !aDev && (B == 834 || B == 883);
    const bool aOn = bIsControlEnabledForRules(a) != 0, bOn = bIsControlEnabledForRules(B) != 0;
    // A disabled control normally silences the pair. The exception is a device item as the
    // condition: it still refuses the options of an enabled setting.
    if (!aOn || !bOn)
        return bDev && aOn;
    // A device item is refused by another device item, but not by one that is gated by the item
    // itself.
    if (aDev)
        return bDev && wGateItemOf(B) != a;
    if (B == 834 || B == 883)
        return true;
    const bool aPunch = a == 137 || a == 322, aStaple = a == 131 || a == 320;
    const bool bPunch = B == 137 || B == 322, bStaple = B == 131 || B == 320;
    // Punch and staple items do not refuse each other here, since vJudgePunchPosition weighs the
    // two together. For example 137 against condition 131 gives no mark, 137 against an enabled
    // 122 does.
    return !((aPunch && bStaple) || (aStaple && bPunch));
}

// Stricter than PairMarks: the item and every condition must be enabled, with no exception for
// device conditions. One condition that fails the test drops the whole row.
bool LongMarks(WORD a, const WORD* conds, int n)
{
    if (GetItemRuleFlag(a) == 1 || !bIsControlEnabledForRules(a))
        return false;
    for (int i = 0; i < n; ++i)
        if (!bIsControlEnabledForRules(conds[i]))
            return false;
    if (IsDeviceItem(a)) {
        for (int i = 0; i < n; ++i)
            if (!IsDeviceItem(conds[i]) || wGateItemOf(conds[i]) == a)
                return false;
    }
    return true;
}

// One rule table of kind k (pairs per row = k + 1).
void CheckRules(UIPARAMBLOCK* b, WORD a, WORD idx, int kind)
{
    if (engine::ListOf(a, nullptr) == nullptr || b->pRuleIndex == nullptr)
        return;
    // The subject is fixed once for the option, since the rule index is searched by item and value
    // together.
    const SHORT subject = SubjectValue(b, a, OptionValue(a, idx));
    const int slot = kind - 2;
    SHORT first = 0, last = 0;
    // The run is a range of positions in the sorted index, not of row numbers; apSorted turns each
    // position into a row. Slot 0 holds pairs and slot 3 quints.
    if (!FindRuleRun(a, subject, kind, b->pRuleIndex->apRuns[slot], b->pRuleIndex->acRuns[slot], &first, &last))
        return;
    const RULETABLEVIEW& view = b->aRuleTables[slot];
    const WORD* sorted = b->pRuleIndex->apSorted[slot];
    for (int p = first; p <= last; ++p) {
        // Rows are counted in shorts, so the offset is the row number times cShortsPerRow. Read as
        // pairs, element 0 is the subject and the elements after it are the conditions.
        const RULEPAIR* row = reinterpret_cast<const RULEPAIR*>(view.pRows + static_cast<size_t>(sorted[p]) * view.cShortsPerRow);
        if (row[0].wItem != a || row[0].sValue != subject)
            continue;
        const int nCond = kind - 1;
        bool has111 = a == 111;
        for (int i = 1; i <= nCond; ++i)
            has111 = has111 || row[i].wItem == 111;
        bool applies = true;
        WORD conds[4] = {};
        // The loop stops at the first condition that does not match, so conds is complete exactly
        // when applies is still true. Four entries suffice for the longest kind, 5.
        for (int i = 1; i <= nCond && applies; ++i) {
            conds[i - 1] = row[i].wItem;
            applies = ConditionValue(b, row[i].wItem, has111) == row[i].sValue;
        }
        if (!applies)
            continue;
        const bool mark = kind == 2 ? PairMarks(a, conds[0]) : LongMarks(a, conds, nCond);
        // The run goes on after a mark, so that the causes of each further matching row are noted
        // too when a refusal is being explained.
        if (mark) {
            for (int i = 0; i < nCond; ++i)
                engine::NoteCause(conds[i]);
            Mark(a, idx);
        }
    }
}

}  // namespace

void CheckPairRules(UIPARAMBLOCK* b, WORD a, WORD i) { CheckRules(b, a, i, 2); }
void CheckTripleRules(UIPARAMBLOCK* b, WORD a, WORD i) { CheckRules(b, a, i, 3); }
void CheckQuadRules(UIPARAMBLOCK* b, WORD a, WORD i) { CheckRules(b, a, i, 4); }
void CheckQuintRules(UIPARAMBLOCK* b, WORD a, WORD i) { CheckRules(b, a, i, 5); }

// ---- paper rules ------------------------------------------------------------------------------

void MarkDisallowedEntries(const GROUPCHECK* g, WORD* pwItemsOut, SHORT sPaper, LONG* plFlagsOut)
{
    const UITABLES* t = engine::Tables();
    if (g == nullptr || t == nullptr)
        return;
    // Both output arrays run parallel to awItem: flag i belongs to item i. Items on disabled
    // controls get flag 0, whatever the rules say.
    for (WORD i = 0; i < g->cItems; ++i) {
        const WORD it = g->awItem[i];
        if (pwItemsOut != nullptr)
            pwItemsOut[i] = it;
        LONG flag = 0;
        if (IsControlEnabled(it)) {
            // The probed item is read with the candidate option's value, the others with their
            // current ones. This judges an option without selecting it first.
            const SHORT v = (g->lProbe == 1 && it == g->wProbeItem) ? OptionValue(it, g->wProbeIndex)
                                                                     : ItemCurrentValue(static_cast<SHORT>(it));
            for (int r = 0; r < t->cPaperRules; ++r) {
                const PAPERRULE& pr = t->pPaperRules[r];
                if (pr.sGroup != static_cast<SHORT>(g->wGroup) || pr.sValue != v)
                    continue;
                if (pr.sCondition != 0 && !bConditionHolds(pr.sCondition, nullptr))
                    continue;
                // A rule row lists the papers its value allows. With rows for one value listing 8,
                // 9 and 9, 11, paper 9 passes while 8 is flagged by the second row. A value
                // without a row allows every paper.
                bool listed = false;
                for (int k = 0; k < PAPERRULE_CODES && pr.asPaper[k] != -1; ++k)
                    if (pr.asPaper[k] == sPaper) {
                        listed = true;
                        break;
                    }
                if (!listed)
                    flag = 1;
            }
        }
        if (plFlagsOut != nullptr)
            plFlagsOut[i] = flag;
    }
}

namespace {

// Chooses which side of a clash PaperStep may mark: the options of 111 and 114, the options of the
// group's own item, or both.
enum Marks { kPapersAndGroup, kGroupOnly, kPapersOnly };

// The paper under evaluation for option idx of item a.
SHORT PaperUnderEvaluation(UIPARAMBLOCK* b, WORD a, WORD idx, bool sheet)
{
    SHORT p;
    // While 114 is not 257, an option of 111 does not change the paper: with 114 at 9, each option
    // of 111 is judged for paper 9.
    if (a == 111) {
        p = ItemCurrentValue(114);
        if (p == 257)
            p = OptionValue(111, idx);
    } else if (a == 114) {
        p = OptionValue(114, idx);
        if (p == 257)
            p = ItemCurrentValue(111);
    } else {
        p = ItemCurrentValue(114);
        if (p == 257)
            p = ItemCurrentValue(111);
    }
    // Reduced before the sheet lookup here, so a paper with bit 0x200 is looked up as 256 and not
    // by its own code.
    p = PaperRuleCode(p);
    if (sheet && TwoUp(b))
        p = SheetOfPaper(p);
    return p;
}

// One paper step: finds the paper the option would lead to, tests the group's items against it
// with the option as probe, and turns the flags into marks on the option.
void PaperStep(UIPARAMBLOCK* b, WORD a, WORD idx, SHORT group, bool sheet, Marks marks)
{
    const SHORT paper = PaperUnderEvaluation(b, a, idx, sheet);
    GROUPCHECK g{};
    ExpandItemGroup(group, &g);
    g.lProbe = 1;
    g.wProbeItem = a;
    g.wProbeIndex = idx;
    WORD items[GROUPCHECK_ITEMS] = {};
    LONG flags[GROUPCHECK_ITEMS] = {};
    MarkDisallowedEntries(&g, items, paper, flags);
    for (WORD i = 0; i < g.cItems; ++i) {
        if (!flags[i])
            continue;
        // For a paper option one flagged item of the group is enough. For another setting the flag
        // must be its own, so a clash of a different group member leaves its options alone.
        if (marks != kGroupOnly && (a == 111 || a == 114)) {
            // The paper is refused by the setting of the group.
            engine::NoteCause(items[i]);
            Mark(a, idx);
        } else if (marks != kPapersOnly && items[i] == a) {
            // The setting's value is refused by the paper.
            engine::NoteCause(ItemCurrentValue(114) == 257 ? 111 : 114);
            // In the two-up case the paper tested is the sheet from the table, so the layout
            // shares the cause with the paper setting.
            if (sheet && TwoUp(b))
                engine::NoteOtherCause();
            Mark(a, idx);
        }
    }
}

SHORT TurnedOrientation()
{
    // Layouts 5 and 8 swap orientation 1 and 2, but only while control 125 is enabled.
    SHORT o = ItemCurrentValue(106);
    const SHORT layout = ItemCurrentValue(125);
    if (IsControlEnabled(125) && (layout == 5 || layout == 8))
        o = o == 1 ? 2 : 1;
    return o;
}

void BindingCheck(WORD a, WORD idx)
{
    const SHORT o = TurnedOrientation();
    const SHORT v = a == 174 ? OptionValue(174, idx) : ItemCurrentValue(174);
    // Values 2 and 3 need orientation 1, value 4 needs another one, and the rest fit both. With
    // orientation 2, option 3 is marked and option 4 stays.
    const int cls = (v == 2 || v == 3) ? 1 : v == 4 ? 2 : 0;
    if (a == 174 && ((o != 1 && cls == 1) || (o == 1 && cls == 2)))
        Mark(a, idx);
}

void OnePerSheetCheck(UIPARAMBLOCK* b, WORD a, WORD idx)
{
    const SHORT v = a == 309 ? OptionValue(309, idx) : Cur(b->lpPOD_OnePerSheet);
    if (b->POD_OnePerSheet_Check.sCurrent != 1 || v < 3 || v > 6)
        return;
    const SHORT o = TurnedOrientation();
    // Values 3 and 4 need orientation 1, values 5 and 6 need another one: with orientation 1,
    // option 5 is marked and option 3 is not.
    const int cls = v <= 4 ? 1 : 2;
    if (a == 309 && ((o != 1 && cls == 1) || (o == 1 && cls == 2)))
        Mark(a, idx);
}

void InterleaveTrayMedia(UIPARAMBLOCK* b, WORD a, WORD idx)
{
    if (a != 2024 || !IsControlEnabled(2024))
        return;
    const INT row = iTrayMediaRow(b, OptionValue(2024, idx));
    // A negative row means the tray has no media entry, and such a tray is not refused here.
    if (row >= 0 && b->MediaTypeList.aRow[row].MediaType == 2)
        Mark(a, idx);
}

void OutputTrayRules(UIPARAMBLOCK* b, WORD a, WORD idx)
{
    if (a != 139)
        return;
    const UITABLES* t = engine::Tables();
    const SHORT saddle = b->Saddle_Check.sCurrent, trim = b->Trim_Check.sCurrent;
    for (int r = 0; r < t->cOutputTrayRules; ++r) {
        const OUTPUTTRAYRULE& o = t->pOutputTrayRules[r];
        // With saddle and trim both 0, only rules on item 318 get through. Once either is 1, the
        // next test leaves only rules on 177 and 178.
        if (!((saddle != 0 || trim != 0) || o.sItem == 318))
            continue;
        if (!((saddle != 1 && trim != 1) || o.sItem == 177 || o.sItem == 178))
            continue;
        // The enabled state is compared, not required: a rule with lEnabled 0 matches while its
        // control is off.
        if (OptionValue(139, idx) == o.sTray && static_cast<LONG>(IsControlEnabled(static_cast<WORD>(o.sItem))) == o.lEnabled &&
            ItemCurrentValue(o.sItem) == o.sValue)
            Mark(a, idx);
    }
}

}  // namespace

void EvaluateOptionBySetting(UIPARAMBLOCK* b, WORD a, WORD i)
{
    PaperStep(b, a, i, 1, true, kPapersAndGroup);                  // 1 trays
    if (a == 2407)
        PaperStep(b, a, i, 2, true, kGroupOnly);                   // 2 per-page tray
    PaperStep(b, a, i, 3, true, kPapersAndGroup);                  // 3 output tray
    PaperStep(b, a, i, 12, true, kPapersAndGroup);                 // 4 tray media
    if (a == 2921 || a == 2417)
        PaperStep(b, a, i, 13, true, kGroupOnly);                  // 5 paper-types media
    PaperStep(b, a, i, 4, true, kPapersOnly);                      // 6
    PaperStep(b, a, i, 5, true, kPapersAndGroup);                  // 7
    {                                                              // 8, print type forced on
        // MarkDisallowedEntries skips disabled controls, so 176 is switched on to let its rules
        // count. The saved state must be back before step 9 and the finishing steps, which read
        // the controls again.
        const DWORD saved = IsControlEnabled(176);
        SetControlEnabled(176, 1);
        PaperStep(b, a, i, 6, true, kPapersAndGroup);
        SetControlEnabled(176, saved);
    }
    PaperStep(b, a, i, 7, true, kPapersAndGroup);                  // 9 print type
    PaperStep(b, a, i, 8, false, kPapersAndGroup);                 // 10 booklet
    // The binding position depends on the orientation for print type 3 here and for adhesive
    // binding below; otherwise BindingCheck is not run.
    if (b->lpPRNType != nullptr && b->lpPRNType->sCurrent == 3)
        BindingCheck(a, i);
    PaperStep(b, a, i, 9, false, kPapersOnly);                     // 11 adhesive binding
    if (b->AdhesiveBind_Check.sCurrent == 1)
        BindingCheck(a, i);
    PaperStep(b, a, i, 10, true, kPapersAndGroup);                 // 12 collate
    PaperStep(b, a, i, 11, false, kPapersOnly);                    // 13 one per sheet
    OnePerSheetCheck(b, a, i);
    PaperStep(b, a, i, 14, true, kPapersOnly);                     // 14 covers
    PaperStep(b, a, i, 15, true, kPapersOnly);                     // 15 inter-sheets
    PaperStep(b, a, i, 16, true, kPapersOnly);                     // 16 interleave
    if (a == 2405) {
        PaperStep(b, a, i, 18, true, kGroupOnly);                  // 17
        PaperStep(b, a, i, 19, true, kGroupOnly);                  // 18
        PaperStep(b, a, i, 17, true, kGroupOnly);                  // 19
    }
    PaperStep(b, a, i, 21, true, kPapersAndGroup);                 // 20
    PaperStep(b, a, i, 22, true, kPapersAndGroup);                 // 21
    EvaluateStapleOption(b, a, i);                                 // 22
    EvaluatePunchOption(b, a, i);                                  // 23
    EvaluateSaddleOption(b, a, i);                                 // 24
    EvaluateFoldOption(b, a, i);                                   // 25
    EvaluateDialogStapleOption(b, a, i);                           // 26
    EvaluatePageEntryStapleOption(b, a, i);                        // 27
    EvaluatePageEntryPunchOption(b, a, i);                         // 28
    InterleaveTrayMedia(b, a, i);                                  // 29
    OutputTrayRules(b, a, i);                                      // 30
}

// Runs step 4 of the full evaluation alone. It does not reset the state, so an earlier mark on the
// option stays.
void vMarkPaperOptionByMediaRules(UIPARAMBLOCK* b, WORD a, WORD i)
{
    if (b == nullptr)
        return;
    BindItemsToState(b);
    PaperStep(b, a, i, 12, true, kPapersAndGroup);
}

void EvaluateOption(UIPARAMBLOCK* b, WORD a, WORD i)
{
    // Binding comes first because the rule and paper steps read tables and current values through
    // the bound block. If it fails, the option keeps the state it had.
    if (b == nullptr || BindItemsToState(b) == 0)
        return;
    CheckPairRules(b, a, i);
    CheckTripleRules(b, a, i);
    CheckQuadRules(b, a, i);
    CheckQuintRules(b, a, i);
    EvaluateOptionBySetting(b, a, i);
}

SHORT EvaluateAllOptions(UIPARAMBLOCK* b, WORD a)
{
    if (b == nullptr || BindItemsToState(b) == 0)
        return 0;
    int kind = 0;
    OPTIONLIST* l = engine::ListOf(a, &kind);
    if (l == nullptr)
        return 0;
    for (SHORT c = 0; c < l->sCount; ++c) {
        // Each option starts from state 1, since the evaluation can only add a refusal. A combo
        // option gets its own position as index and loses it to 0xFFFF when it is refused.
        SetOptionState(a, static_cast<WORD>(c), 1);
        if (kind == ITEMKIND_COMBO)
            pOptionRecords(l)[c].sIndex = c;
        EvaluateOption(b, a, static_cast<WORD>(c));
        if (kind == ITEMKIND_COMBO && pOptionRecords(l)[c].sState == 4)
            pOptionRecords(l)[c].sIndex = static_cast<SHORT>(0xFFFF);
    }
    // The count covers all options, refused ones included; 0 also stands for an unbound block or
    // an item without a list.
    return l->sCount;
}

void EvaluateAllComboItems(UIPARAMBLOCK* b)
{
    if (b == nullptr || BindItemsToState(b) == 0)
        return;
    const UITABLES* t = engine::Tables();
    for (int r = 0; r < t->cItems; ++r)
        if (t->pItems[r].wKind == ITEMKIND_COMBO)
            EvaluateAllOptions(b, t->pItems[r].wId);
}
