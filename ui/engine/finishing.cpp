// Finishing checks: staple, punch, saddle stitch and fold against the
// paper, its feed direction and the binding position.
#include "engine/engine_state.h"
#include "settings/papercat.h"

namespace {

// Some option lists of the block may be null; 0 then stands in as the value.
SHORT Cur(const OPTIONLIST* p) { return p != nullptr ? p->sCurrent : 0; }
bool IsStapleItem(WORD a) { return a == 131 || a == 320 || a == 3362; }
void Mark(WORD a, WORD i) { SetOptionState(a, i, 4); }
// One medium 6 among the four slots is enough. Both position judges then add a side verdict on top
// of what the paper class gives.
bool SideFedMedium(const FINISHCHECK* p)
{
    for (SHORT m : p->asMedia)
        if (m == 6)
            return true;
    return false;
}
// Output paper 257 means the original's paper is used. The 257 must be resolved before the
// reduction, which turns codes with bit 0x200 into 256.
SHORT CurrentPaper()
{
    SHORT p = ItemCurrentValue(114);
    if (p == 257)
        p = ItemCurrentValue(111);
    return PaperRuleCode(p);
}

}  // namespace

// ---- records ----

void vFillFinishCheck(UIPARAMBLOCK* b, FINISHCHECK* p)
{
    *p = {};
    // The record is cleared before this test, so a null block leaves it all zero rather than
    // undefined.
    if (b == nullptr)
        return;
    BindItemsToState(b);
    p->sOrientation = ItemCurrentValue(106);
    p->sOriginal = ItemCurrentValue(111);
    p->sPaper = CurrentPaper();
    p->sStaple = ItemCurrentValue(131);
    p->sPrnType = ItemCurrentValue(176);
    p->sBind = ItemCurrentValue(174);
    p->sLayout = ItemCurrentValue(125);
    p->sOnePerSheet = Cur(b->lpPOD_OnePerSheet);
    p->sFold = Cur(b->lpFold);
    p->sMediaType = ItemCurrentValue(122);
    p->sSource = ItemCurrentValue(120);
    // The document's checks take the first three media as currently set and 2417 at its default,
    // so that a per-page entry's medium does not sway them. FillPageEntry does it the other way
    // round.
    p->asMedia[0] = ItemCurrentValue(3310);
    p->asMedia[1] = ItemCurrentValue(3330);
    p->asMedia[2] = ItemCurrentValue(3350);
    p->asMedia[3] = ItemDefaultValue(2417);
}

void vFillFinishCheckForOption(UIPARAMBLOCK* b, WORD a, WORD i, FINISHCHECK* p)
{
    *p = {};
    if (b == nullptr)
        return;
    BindItemsToState(b);
    p->sOrientation = ItemCurrentValue(106);
    // The candidate takes the place of the current paper. An option of 111 reaches sPaper only
    // when 114 is 257; otherwise sPaper stays the output paper already chosen.
    if (a == 111) {
        p->sOriginal = OptionValue(111, i);
        p->sPaper = ItemCurrentValue(114);
        if (p->sPaper == 257)
            p->sPaper = p->sOriginal;
    } else if (a == 114) {
        p->sOriginal = ItemCurrentValue(111);
        p->sPaper = OptionValue(114, i);
        if (p->sPaper == 257)
            p->sPaper = p->sOriginal;
    } else {
        p->sOriginal = ItemCurrentValue(111);
        p->sPaper = ItemCurrentValue(114);
        if (p->sPaper == 257)
            p->sPaper = p->sOriginal;
    }
    // The options of 3362 are those of list 131, so its index is looked up there.
    p->sStaple = IsStapleItem(a) ? OptionValue(a == 3362 ? 131 : a, i) : ItemCurrentValue(131);
    p->sPrnType = ItemCurrentValue(176);
    p->sBind = a == 174 ? OptionValue(174, i) : ItemCurrentValue(174);
    p->sLayout = ItemCurrentValue(125);
    p->sOnePerSheet = Cur(b->lpPOD_OnePerSheet);
    p->sFold = Cur(b->lpFold);
    // Items of dialog 2400 are judged with the entry's medium 2417, and the three document media
    // fall back to their defaults.
    if (GetItemDialogId(a) == 2400) {
        p->asMedia[0] = ItemDefaultValue(3310);
        p->asMedia[1] = ItemDefaultValue(3330);
        p->asMedia[2] = ItemDefaultValue(3350);
        p->asMedia[3] = ItemCurrentValue(2417);
    } else {
        p->asMedia[0] = ItemCurrentValue(3310);
        p->asMedia[1] = ItemCurrentValue(3330);
        p->asMedia[2] = ItemCurrentValue(3350);
        p->asMedia[3] = ItemDefaultValue(2417);
    }
    p->sPaper = PaperRuleCode(p->sPaper);
    // The probe makes ClassOf use GetPaperClassForOption, so that a candidate hole count or fold
    // takes part in the class lookup.
    p->lProbe = 1;
    p->wProbeItem = a;
    p->wProbeIndex = i;
}

namespace {

// The per-page entry's record; FALSE when the block holds no per-page lists.
bool FillPageEntry(UIPARAMBLOCK* b, WORD a, WORD i, FINISHCHECK* p)
{
    // On false the record is not touched, so callers must stop before reading it.
    if (b == nullptr || b->pUserLists == nullptr || b->pUserLists->pInterSheet == nullptr)
        return false;
    vFillFinishCheck(b, p);
    p->asMedia[0] = ItemDefaultValue(3310);
    p->asMedia[1] = ItemDefaultValue(3330);
    p->asMedia[2] = ItemDefaultValue(3350);
    p->asMedia[3] = ItemCurrentValue(2417);
    SHORT v = a == 2413 ? OptionValue(2413, i) : ItemCurrentValue(2413);
    const SHORT doc = ItemCurrentValue(131);
    // Values 100 and 12 both take the document's staple position, the others are positions of the
    // entry itself: with the document at 2, entry value 12 gives 2 and entry value 3 stays 3.
    if (v == 100 || v == 12)
        v = doc;
    p->sStaple = v;
    return true;
}

// Value 100 follows the document, 11 rules the finishing out, and any other value counts as
// possible even if the document has none.
LONG PossibleFrom(SHORT v, bool docPossible) { return v == 100 ? (docPossible ? 1 : 0) : v == 11 ? 0 : 1; }

}  // namespace

// Stapling counts as possible as soon as its control is enabled, while punching must also be
// switched on. The flags matter where the two meet on one sheet, in vJudgePunchPosition.
void vSetFinishPossible(UIPARAMBLOCK* b, FINISHCHECK* p)
{
    (void)b;
    p->lStaplePossible = IsControlEnabled(131) ? 1 : 0;
    p->lPunchPossible = (IsControlEnabled(136) && ItemCurrentValue(136) == 1) ? 1 : 0;
}

void vSetFinishPossibleForOption(UIPARAMBLOCK* b, WORD a, WORD i, FINISHCHECK* p)
{
    const bool staple = IsControlEnabled(131) != 0;
    const bool punch = IsControlEnabled(136) && ItemCurrentValue(136) == 1;
    if (a == 2413) {
        p->lStaplePossible = PossibleFrom(OptionValue(2413, i), staple);
        p->lPunchPossible = PossibleFrom(ItemCurrentValue(2415), punch);
    } else if (a == 2415) {
        // While a punch option is probed, the entry's staple counts only if its own control is
        // enabled.
        p->lStaplePossible = IsControlEnabled(2413) ? PossibleFrom(ItemCurrentValue(2413), staple) : 0;
        p->lPunchPossible = PossibleFrom(OptionValue(2415, i), punch);
    } else {
        vSetFinishPossible(b, p);
    }
}

// ---- paper classes ----

namespace {

// The result indexes asFoldClass, so the order of the cases must match that array: folds 33 and 34
// share column 3. A code without a column gives -1, which Lookup turns into class 0.
int FoldColumn(SHORT fold)
{
    switch (fold) {
    case 11: case 12: return 0;
    case 20: case 21: case 22: return 1;
    case 31: case 32: return 2;
    case 33: case 34: return 3;
    case 41: case 42: return 4;
    case 51: case 52: return 5;
    case 111: case 112: return 6;
    case 121: return 7;
    default: return -1;
    }
}

// Common form of the three class tables. Paper 0 repeats the paper of the row above, item 0 means
// no condition, and modes 1 and 2 open and close a run of rows tested together.
struct ClassRow {
    SHORT sPaper, sClass, sItem, sValue, sMode;
};

SHORT Lookup(int kind, SHORT paper, SHORT holes, SHORT fold)
{
    const UITABLES* t = engine::Tables();
    if (t == nullptr)
        return 0;
    const int n = kind == 1 ? t->cStapleClasses : kind == 2 ? t->cPunchClasses : t->cFoldClasses;
    auto row = [&](int r) -> ClassRow {
        if (kind == 1) {
            const STAPLECLASSROW& s = t->pStapleClasses[r];
            return {s.sPaper, s.sClass, s.sCondItem, s.sCondValue, s.sCondMode};
        }
        if (kind == 2) {
            const PUNCHCLASSROW& s = t->pPunchClasses[r];
            // Hole counts 2 to 4 select columns 0 to 2. Any other count gives class 0 instead of
            // reading outside the array.
            const SHORT c = (holes >= 2 && holes <= 4) ? s.asClass[holes - 2] : 0;
            return {s.sPaper, c, s.sCondItem, s.sCondValue, s.sCondMode};
        }
        const FOLDCLASSROW& s = t->pFoldClasses[r];
        SHORT c = s.sSaddleClass;
        // Kinds 3 and 4 share the fold table: 3 reads the column of the fold, 4 the saddle class.
        if (kind == 3) {
            const int col = FoldColumn(fold);
            c = col < 0 ? 0 : s.asFoldClass[col];
        }
        return {s.sPaper, c, s.sCondItem, s.sCondValue, s.sCondMode};
    };
    auto holds = [](const ClassRow& r) { return ItemCurrentValue(r.sItem) == r.sValue; };
    SHORT lastPaper = 0;
    for (int r = 0; r < n; ++r) {
        ClassRow cr = row(r);
        // A row with paper 0 belongs to the last paper named above it. The walk must therefore
        // start at row 0 and cannot jump to a paper.
        if (cr.sPaper == 0)
            cr.sPaper = lastPaper;
        else
            lastPaper = cr.sPaper;
        if (cr.sPaper != paper)
            continue;
        // The first row that fits decides, so an unconditional row hides all later rows of the
        // same paper.
        if (cr.sItem == 0)
            return cr.sClass;
        // Mode 1 opens a run that reaches to the next mode 2 row, and all its conditions must hold
        // for the class of the first row. If rows 10 to 12 form a run and row 11 fails, r becomes
        // 12 and the search goes on at 13.
        if (cr.sMode == 1) {
            bool all = true;
            int e = r;
            for (; e < n; ++e) {
                const ClassRow q = row(e);
                all = all && holds(q);
                if (e > r && q.sMode == 2)
                    break;
            }
            if (all)
                return cr.sClass;
            r = e;
            continue;
        }
        if (holds(cr))
            return cr.sClass;
    }
    return 0;
}

}  // namespace

// Holes and fold are passed for every kind, but Lookup uses the holes for kind 2 and the fold for
// kind 3 only.
SHORT GetPaperClass(SHORT sPaper, INT iKind)
{
    UIPARAMBLOCK* b = pBoundUiBlock();
    return Lookup(iKind, sPaper, ItemCurrentValue(186), b != nullptr ? Cur(b->lpFold) : 0);
}

SHORT GetPaperClassForOption(SHORT sPaper, INT iKind, WORD wProbeItem, WORD wProbeIndex)
{
    UIPARAMBLOCK* b = pBoundUiBlock();
    SHORT holes = ItemCurrentValue(186);
    SHORT fold = b != nullptr ? Cur(b->lpFold) : 0;
    // Only the hole count and the fold are taken from the candidate, the latter from 162 or 318.
    // The conditions of the table rows still go by the current values.
    if (wProbeItem == 186)
        holes = OptionValue(186, wProbeIndex);
    if (wProbeItem == 162 || wProbeItem == 318)
        fold = OptionValue(wProbeItem, wProbeIndex);
    return Lookup(iKind, sPaper, holes, fold);
}

// ---- steps ----

void vNormalizeStapleForBinding(FINISHCHECK* p)
{
    // Positions 2 and 3 become 1 for bindings 1 to 3, and position 1 becomes 2 for binding 4;
    // position 4 is left alone. Verdict 5 records the change. It must run before
    // vJudgeStaplePosition, which works on the corrected position and may replace the 5 with its
    // own verdict.
    if ((p->sBind >= 1 && p->sBind <= 3) && (p->sStaple == 2 || p->sStaple == 3)) {
        p->sStapleVerdict = 5;
        p->sStaple = p->sCorrectedStaple = 1;
    } else if (p->sBind == 4 && p->sStaple == 1) {
        p->sStapleVerdict = 5;
        p->sStaple = p->sCorrectedStaple = 2;
    }
}

// Brings paper, feed edge and orientation to what is really fed, and must run before the position
// judges. Call it once per record: a second call would turn the orientation again.
void vAdjustFinishFeed(FINISHCHECK* p)
{
    // The sheet replaces the paper first, because the short-edge list and the rotated codes below
    // are looked up by the sheet's code.
    if (IsControlEnabled(309))
        p->sPaper = SheetOfPaper(p->sPaper);
    const UITABLES* t = engine::Tables();
    p->lShortEdge = 0;
    for (int i = 0; t != nullptr && i < t->cShortEdgeFeed; ++i)
        if (t->pShortEdgeFeed[i] == p->sPaper) {
            p->lShortEdge = 1;
            break;
        }
    // Fold 21 wants the base code and fold 22 the rotated one. Paper and lShortEdge change
    // together so that they stay in step. If there is no counterpart code the paper stays, but the
    // feed still counts as forced.
    if (IsControlEnabled(317) && IsControlEnabled(318) && p->sFold != 20) {
        if (p->sFold == 21) {
            p->lFeedForced = 1;
            const SHORT base = wBaseOfRotatedCode(p->sPaper);
            if (base != -1 && p->lShortEdge == 1) {
                p->sPaper = base;
                p->lShortEdge = 0;
            }
        } else if (p->sFold == 22) {
            p->lFeedForced = 1;
            const SHORT rot = wRotatedOfBaseCode(p->sPaper);
            if (rot != -1 && p->lShortEdge == 0) {
                p->sPaper = rot;
                p->lShortEdge = 1;
            }
        }
    }
    auto turn = [](SHORT o) -> SHORT { return o == 1 ? 2 : 1; };
    // The two turns are independent and cancel out: orientation 1 with layout 5 and control 309
    // enabled goes to 2 and back to 1.
    if (IsControlEnabled(125) && (p->sLayout == 5 || p->sLayout == 8))
        p->sOrientation = turn(p->sOrientation);
    if (IsControlEnabled(309))
        p->sOrientation = turn(p->sOrientation);
}

namespace {

SHORT ClassOf(const FINISHCHECK* p, int kind)
{
    return p->lProbe == 1 ? GetPaperClassForOption(p->sPaper, kind, p->wProbeItem, p->wProbeIndex)
                          : GetPaperClass(p->sPaper, kind);
}

// Kept apart from sStapleVerdict, so both can apply at once. Binding 3 gives 3 for any position;
// bindings 2 and 4 give a verdict only for the staple positions tested here.
void SideVerdict(FINISHCHECK* p)
{
    if (p->sBind == 2 && p->sStaple == 4)
        p->sStapleSideVerdict = 1;
    else if (p->sBind == 4 && (p->sStaple == 3 || p->sStaple == 4))
        p->sStapleSideVerdict = 2;
    else if (p->sBind == 3)
        p->sStapleSideVerdict = 3;
}

// Bindings 2 and 3 count alike here, while PunchSide gives binding 3 a verdict of its own, which
// PunchConflict treats as a clash in any orientation.
void PunchBySide(FINISHCHECK* p)
{
    if (p->sBind == 2 || p->sBind == 3)
        p->sPunchVerdict = 1;
    else if (p->sBind == 4)
        p->sPunchVerdict = 2;
}

void PunchSide(FINISHCHECK* p)
{
    if (p->sBind == 2)
        p->sPunchSideVerdict = 1;
    else if (p->sBind == 4)
        p->sPunchSideVerdict = 2;
    else if (p->sBind == 3)
        p->sPunchSideVerdict = 3;
}

}  // namespace

// Turns the paper's staple class into verdicts. 1, 2, 7 and 8 still depend on orientation and feed
// edge, which StapleConflict weighs; 3 is a clash by itself, and 4 and 6 are handled by the
// callers.
void vJudgeStaplePosition(FINISHCHECK* p)
{
    const SHORT c = ClassOf(p, 1);
    // A paper without a class is judged like class 1 once the fold has forced its feed.
    if (c == 1 || (c == 0 && p->lFeedForced == 1)) {
        if ((p->sBind == 2 || p->sBind == 3) && p->sStaple == 4)
            p->sStapleVerdict = 1;
        else if (p->sBind == 4 && p->sStaple == 4)
            p->sStapleVerdict = 2;
    } else if (c == 2) {
        if (p->sStaple == 4)
            p->sStapleVerdict = 3;
    } else if (c == 3) {
        p->sStapleVerdict = 4;
    } else if (c == 4) {
        SideVerdict(p);
    } else if (c == 5) {
        // On class 5 positions 1 to 3 are out whatever the binding. With position 4 the binding
        // decides: binding 2 gives verdict 7, binding 4 gives 8.
        if (p->sStaple >= 1 && p->sStaple <= 3)
            p->sStapleVerdict = 6;
        else if (p->sBind == 2 || p->sBind == 3)
            p->sStapleVerdict = 7;
        else if (p->sBind == 4)
            p->sStapleVerdict = 8;
    }
    // Medium 6 adds a side verdict whatever the class; after verdict 3 it is not needed, as that
    // is already a clash.
    if (p->sStapleVerdict != 3 && SideFedMedium(p))
        SideVerdict(p);
}

void vJudgePunchPosition(FINISHCHECK* p)
{
    const SHORT c = ClassOf(p, 2);
    // Several classes matter only when staple and punch could meet, so vSetFinishPossible or its
    // option form must have filled the two flags before.
    const bool both = p->lStaplePossible && p->lPunchPossible;
    if (c == 1) {
        PunchBySide(p);
    } else if (c == 2) {
        // With a forced feed, class 2 gives verdict 3 if both finishings are possible on
        // short-edge paper, and otherwise judges by the binding. Without a forced feed it matters
        // only when both are possible.
        if (p->lFeedForced == 1) {
            if (both && p->lShortEdge == 1)
                p->sPunchVerdict = 3;
            else
                PunchBySide(p);
        } else if (both) {
            PunchBySide(p);
        }
    } else if (c == 3) {
        if (both)
            p->sPunchVerdict = 3;
        else
            PunchBySide(p);
    } else if (c == 4) {
        p->sPunchVerdict = 4;
    } else if (c == 5) {
        PunchSide(p);
    } else if (c == 0 && p->lFeedForced == 1) {
        PunchBySide(p);
    }
    // Verdicts 3 and 4 already settle the matter without orientation, so the side verdict is added
    // only to the others.
    if (p->sPunchVerdict != 3 && p->sPunchVerdict != 4 && SideFedMedium(p))
        PunchSide(p);
}

namespace {

bool StapleConflict(const FINISHCHECK* p, bool pageEntry)
{
    const SHORT v = p->sStapleVerdict, s = p->sStapleSideVerdict;
    const bool v1 = v == 1 || (!pageEntry && v == 7) || s == 1;
    const bool v2 = v == 2 || (!pageEntry && v == 8) || s == 2;
    const SHORT o = p->sOrientation;
    const LONG e = p->lShortEdge;
    // Verdict 1 clashes when orientation and lShortEdge are 1 and 1 or 2 and 0, verdict 2 in the
    // two remaining pairs. With orientation 2 and lShortEdge 0, verdict 7 is a clash for the
    // document but not for a page entry.
    return (o == 1 && e == 1 && v1) || (o == 2 && e == 1 && v2) || (o == 1 && e == 0 && v2) ||
           (o == 2 && e == 0 && v1) || v == 3 || (!pageEntry && s == 3);
}

// Same orientation and edge pattern as StapleConflict. Verdicts 3 and 4 are not covered, so
// callers test them separately.
bool PunchConflict(const FINISHCHECK* p, bool pageEntry)
{
    const bool v1 = p->sPunchVerdict == 1 || p->sPunchSideVerdict == 1;
    const bool v2 = p->sPunchVerdict == 2 || p->sPunchSideVerdict == 2;
    const SHORT o = p->sOrientation;
    const LONG e = p->lShortEdge;
    return (o == 1 && e == 1 && v1) || (o == 2 && e == 0 && v1) || (o == 2 && e == 1 && v2) ||
           (o == 1 && e == 0 && v2) || (!pageEntry && p->sPunchSideVerdict == 3);
}

bool PaperItem(WORD a) { return a == 111 || a == 114; }

// Class 1 clashes with print type 3 or one per sheet, class 2 clashes when neither is in use,
// class 3 clashes in every case and other classes never do.
SHORT SaddleConflictClass(UIPARAMBLOCK* b, SHORT c, SHORT prn)
{
    const bool pod = IsControlEnabled(308) && b->POD_OnePerSheet_Check.sCurrent == 1;
    const bool podOff = !IsControlEnabled(308) || b->POD_OnePerSheet_Check.sCurrent == 0;
    if (c == 1 && (prn == 3 || pod))
        return 1;
    if (c == 2 && prn != 3 && podOff)
        return 1;
    return c == 3 ? 1 : 0;
}

// Gives the paper an option would lead to, without the sheet conversion for two pages per sheet.
// Option 257 of item 114 is resolved to the current original.
SHORT SaddlePaper(WORD a, WORD i)
{
    SHORT p;
    if (a == 111) {
        p = ItemCurrentValue(114);
        if (p == 257)
            p = OptionValue(111, i);
    } else if (a == 114) {
        p = OptionValue(114, i);
        if (p == 257)
            p = ItemCurrentValue(111);
    } else {
        p = ItemCurrentValue(114);
        if (p == 257)
            p = ItemCurrentValue(111);
    }
    return PaperRuleCode(p);
}

// Two settings lead to the saddle check: fold and staple with type 1 to 3, or saddle stitching
// itself. Each counts only while its control is enabled.
bool SaddleGate(UIPARAMBLOCK* b)
{
    const SHORT fs = Cur(b->lpFoldStaple);
    return (IsControlEnabled(187) && b->FoldStaple_Check.sCurrent == 1 && fs >= 1 && fs <= 3) ||
           (IsControlEnabled(177) && b->Saddle_Check.sCurrent == 1);
}

// These folds share the class logic of saddle stitching. The list must agree with FoldColumn,
// apart from 20 to 22, which EvaluateFoldOption and ResolveFold treat on their own.
bool FoldTypeByClass(SHORT f)
{
    switch (f) {
    case 11: case 12: case 31: case 32: case 33: case 34: case 41: case 42: case 51: case 52: case 111: case 112: case 121:
        return true;
    default:
        return false;
    }
}

}  // namespace

BOOL bStapleConflict(const FINISHCHECK* p) { return StapleConflict(p, false); }
BOOL bPunchConflict(const FINISHCHECK* p) { return PunchConflict(p, false); }

// ---- evaluators ----

void EvaluateStapleOption(UIPARAMBLOCK* b, WORD a, WORD i)
{
    FINISHCHECK f;
    vFillFinishCheckForOption(b, a, i, &f);
    vSetFinishPossibleForOption(b, a, i, &f);
    const bool printType = f.sPrnType == 1 || f.sPrnType == 2;
    // Only print types 1 and 2 have their position corrected to the binding; the judgement below
    // runs for the other types as well.
    if (printType)
        vNormalizeStapleForBinding(&f);
    if (IsControlEnabled(130) && IsControlEnabled(131) && (PaperItem(a) || a == 174 || a == 131)) {
        vAdjustFinishFeed(&f);
        vJudgeStaplePosition(&f);
        const SHORT v = f.sStapleVerdict, s = f.sStapleSideVerdict;
        if (StapleConflict(&f, false)) {
            // Only clashes that another staple position may solve mark the option. Verdicts 7 and
            // 8 and side verdict 3 mark nothing here; ResolveStaple switches stapling off for
            // them.
            if ((v == 1 || v == 2 || v == 3 || s == 1 || s == 2) && a == 131)
                Mark(a, i);
        } else if (v == 4) {
            // Verdict 4 comes from the paper class alone, so the paper's option is refused and not
            // the staple position.
            if (PaperItem(a))
                Mark(a, i);
        } else if (v == 6 && a == 131) {
            Mark(a, i);
        }
    }
    // Verdict 5 is still there only if the judge found nothing of its own, so a corrected position
    // is refused here even when the paper would take it.
    if (printType && f.sStapleVerdict == 5 && a == 131)
        Mark(a, i);
}

void EvaluatePunchOption(UIPARAMBLOCK* b, WORD a, WORD i)
{
    FINISHCHECK f;
    vFillFinishCheckForOption(b, a, i, &f);
    vSetFinishPossibleForOption(b, a, i, &f);
    if (!(f.sPrnType == 1 || f.sPrnType == 2) || !IsControlEnabled(136) || ItemCurrentValue(136) != 1 ||
        !(PaperItem(a) || a == 174 || a == 186))
        return;
    vAdjustFinishFeed(&f);
    vJudgePunchPosition(&f);
    // Verdicts 3 and 4 are laid to the paper, while a clash of binding and orientation is laid to
    // the punch setting. An option of 174 is judged but not marked.
    if (f.sPunchVerdict == 3 || f.sPunchVerdict == 4) {
        if (PaperItem(a))
            Mark(a, i);
    } else if (PunchConflict(&f, false) && a == 186) {
        Mark(a, i);
    }
}

void EvaluateSaddleOption(UIPARAMBLOCK* b, WORD a, WORD i)
{
    if (b == nullptr || !SaddleGate(b))
        return;
    const SHORT paper = SaddlePaper(a, i);
    const SHORT c = GetPaperClassForOption(paper, 4, a, i);
    // The class and the print mode decide together: on class 2 paper the options are marked while
    // print type is not 3 and one per sheet is off.
    if (SaddleConflictClass(b, c, ItemCurrentValue(176)) && (PaperItem(a) || a == 188 || a == 3382))
        Mark(a, i);
}

void EvaluateFoldOption(UIPARAMBLOCK* b, WORD a, WORD i)
{
    if (b == nullptr || !IsControlEnabled(317) || b->Fold_Check.sCurrent != 1)
        return;
    const SHORT paper = SaddlePaper(a, i);
    const SHORT fold = a == 318 ? OptionValue(318, i) : Cur(b->lpFold);
    bool conflict = false;
    // Folds 20 to 22 clash on class 1 alone, whatever the print type. A fold outside both groups,
    // such as 0, gives no conflict.
    if (FoldTypeByClass(fold))
        conflict = SaddleConflictClass(b, GetPaperClassForOption(paper, 3, a, i), ItemCurrentValue(176)) != 0;
    else if (fold == 20 || fold == 21 || fold == 22)
        conflict = GetPaperClassForOption(paper, 3, a, i) == 1;
    if (conflict && (PaperItem(a) || a == 318))
        Mark(a, i);
}

void EvaluateDialogStapleOption(UIPARAMBLOCK* b, WORD a, WORD i)
{
    if (a != 3362)
        return;
    // The dialog's list is the staple position's own (lpStaple): its
    // options are marked there, as the Setup page's list 131 has them.
    constexpr WORD kStapleList = 131;
    FINISHCHECK f;
    vFillFinishCheckForOption(b, a, i, &f);
    vSetFinishPossibleForOption(b, a, i, &f);
    vNormalizeStapleForBinding(&f);
    // Remembered before the judge runs, because the judge may overwrite verdict 5 and verdict 4 is
    // only marked for a corrected position.
    const bool normalized = f.sStapleVerdict == 5;
    if (iGateResult(3362) == 1) {
        vAdjustFinishFeed(&f);
        vJudgeStaplePosition(&f);
        const SHORT v = f.sStapleVerdict, s = f.sStapleSideVerdict;
        if (StapleConflict(&f, false) && (v == 1 || v == 2 || v == 3 || s == 1 || s == 2))
            Mark(kStapleList, i);
        else if (v == 4 && normalized)
            Mark(kStapleList, i);
        else if (v == 6)
            Mark(kStapleList, i);
    }
    // Also covers the case where the gate did not open and no judgement was made: a position that
    // had to be corrected is refused all the same.
    if (f.sStapleVerdict == 5)
        Mark(kStapleList, i);
}

void EvaluatePageEntryStapleOption(UIPARAMBLOCK* b, WORD a, WORD i)
{
    if (a != 2413 && a != 2415)
        return;
    const SHORT v = a == 2413 ? OptionValue(2413, i) : ItemCurrentValue(2413);
    // Nothing to judge when the entry has no staple, or when it follows a document whose staple
    // control is off.
    if (v == 11 || (v == 100 && !IsControlEnabled(131)))
        return;
    // An entry's own staple (a position, or the job's position) needs the
    // finisher, whatever the state of the controls: without it the option
    // is refused, as the document's staple is (what the entry follows of
    // the document's staple is the document's).
    if (a == 2413 && ((v >= 1 && v <= 4) || v == 12) && iGateResult(130) != 1) {
        Mark(a, i);
        return;
    }
    FINISHCHECK f;
    if (!FillPageEntry(b, a, i, &f))
        return;
    vSetFinishPossibleForOption(b, a, i, &f);
    vNormalizeStapleForBinding(&f);
    if (IsControlEnabled(2413)) {
        vAdjustFinishFeed(&f);
        vJudgeStaplePosition(&f);
        // StapleConflict leaves out side verdict 3 for page entries, so it is tested here. Only
        // the entry's staple option is marked, although options of 2415 pass through the same
        // judgement.
        if ((StapleConflict(&f, true) || f.sStapleVerdict == 4 || f.sStapleSideVerdict == 3) && a == 2413)
            Mark(a, i);
    }
    if (f.sStapleVerdict == 5 && a == 2413)
        Mark(a, i);
}

void EvaluatePageEntryPunchOption(UIPARAMBLOCK* b, WORD a, WORD i)
{
    if (a != 2413 && a != 2415)
        return;
    const SHORT w = a == 2415 ? OptionValue(2415, i) : ItemCurrentValue(2415);
    // Value 11 means no punching, and 100 follows the document, so there is nothing to judge if
    // the document does not punch either.
    if (w == 11 || (w == 100 && !(IsControlEnabled(136) && ItemCurrentValue(136) != 0)))
        return;
    // An entry's own punching needs the punch kit, whatever the state of the
    // controls.
    if (a == 2415 && w == 12 && iGateResult(136) != 1) {
        Mark(a, i);
        return;
    }
    FINISHCHECK f;
    if (!FillPageEntry(b, a, i, &f))
        return;
    vSetFinishPossibleForOption(b, a, i, &f);
    if (!IsControlEnabled(2415))
        return;
    vAdjustFinishFeed(&f);
    vJudgePunchPosition(&f);
    // Verdict 3 arises from staple and punch together, so the option is marked whether it belongs
    // to 2413 or 2415. The other clashes concern the punch alone.
    if (f.sPunchVerdict == 3)
        Mark(a, i);
    else if ((f.sPunchVerdict == 4 || PunchConflict(&f, true) || f.sPunchSideVerdict == 3) && a == 2415)
        Mark(a, i);
}

// ---- resolvers ----

namespace {

// The first entry stands for the change being resolved. An empty list gives 0, which matches none
// of the ids the resolvers compare it with.
WORD ChangedItem(const CHANGELIST* l) { return (l != nullptr && l->cEntries > 0) ? l->pEntries[0].wItem : 0; }

// With the output at 257 the original's paper is what clashes, so 111 is reported as well, ahead
// of 114.
void PaperConflicts(RESOLVECONTEXT* ctx)
{
    const SHORT out = ItemCurrentValue(114);
    if (out == 257)
        bAppendConflict(ctx, 111, ItemCurrentValue(111));
    bAppendConflict(ctx, 114, out);
}

// Only the first cStarting entries count, and the search is capped by cEntries in case the list is
// shorter. Later entries are not treated as the user's own change.
bool AmongStarting(const CHANGELIST* l, WORD item)
{
    for (WORD k = 0; l != nullptr && k < l->cStarting && k < l->cEntries; ++k)
        if (l->pEntries[k].wItem == item)
            return true;
    return false;
}

}  // namespace

void ResolveStaple(UIPARAMBLOCK* b, CHANGELIST* l, RESOLVECONTEXT* ctx)
{
    FINISHCHECK f;
    vFillFinishCheck(b, &f);
    vSetFinishPossible(b, &f);
    if (!(f.sPrnType == 1 || f.sPrnType == 2))
        return;
    vNormalizeStapleForBinding(&f);
    const WORD changed = ChangedItem(l);
    if (IsControlEnabled(130) && IsControlEnabled(131)) {
        vAdjustFinishFeed(&f);
        vJudgeStaplePosition(&f);
        const SHORT v = f.sStapleVerdict, s = f.sStapleSideVerdict;
        if (StapleConflict(&f, false)) {
            if (v == 1 || v == 2 || v == 3 || s == 1 || s == 2) {
                // The target follows the binding: 2 or 3 lead to position 1, 4 leads to position
                // 2. For any other binding the position found by the correction step is used.
                const SHORT target = (f.sBind == 2 || f.sBind == 3) ? 1 : f.sBind == 4 ? 2 : f.sCorrectedStaple;
                bAppendAdjustment(ctx, 131, target, 0);
            } else {
                // No position is offered for this clash, so stapling goes off. If it was just
                // switched on, the binding is reported as the reason.
                if (changed == 130)
                    bAppendConflict(ctx, 174, f.sBind);
                bAppendAdjustment(ctx, 130, 0, 0);
            }
        } else if (v == 6) {
            // Class 5 refuses positions 1 to 3, so the staple moves to the remaining position 4.
            bAppendAdjustment(ctx, 131, 4, 0);
        } else if (v == 4) {
            if (changed == 130 || (l != nullptr && l->cStarting == 2 && changed == 131))
                PaperConflicts(ctx);
            bAppendAdjustment(ctx, 130, 0, 0);
        }
    }
    // Applies when the judge left the corrected position alone, or did not run because a control
    // is off.
    if (f.sStapleVerdict == 5)
        bAppendAdjustment(ctx, 131, f.sCorrectedStaple, 0);
}

void ResolvePunch(UIPARAMBLOCK* b, CHANGELIST* l, RESOLVECONTEXT* ctx)
{
    FINISHCHECK f;
    vFillFinishCheck(b, &f);
    vSetFinishPossible(b, &f);
    if (!(f.sPrnType == 1 || f.sPrnType == 2) || !IsControlEnabled(136) || ItemCurrentValue(136) != 1)
        return;
    vAdjustFinishFeed(&f);
    vJudgePunchPosition(&f);
    const WORD changed = ChangedItem(l);
    // Both branches switch punching off and differ in the reason given when punching was the
    // change: the paper here, the binding below.
    if (f.sPunchVerdict == 3 || f.sPunchVerdict == 4) {
        if (changed == 136)
            PaperConflicts(ctx);
        bAppendAdjustment(ctx, 136, 0, 0);
    } else if (PunchConflict(&f, false)) {
        if (changed == 136)
            bAppendConflict(ctx, 174, f.sBind);
        bAppendAdjustment(ctx, 136, 0, 0);
    }
}

void ResolveDialogStaple(UIPARAMBLOCK* b, CHANGELIST* l, RESOLVECONTEXT* ctx)
{
    (void)l;
    FINISHCHECK f;
    vFillFinishCheck(b, &f);
    vSetFinishPossible(b, &f);
    vNormalizeStapleForBinding(&f);
    // Steps in for the dialog's item while 131 is disabled. Only the binding is considered, and no
    // paper class is looked up.
    if (!IsControlEnabled(131) && IsControlEnabled(3362) && f.sStapleVerdict == 5)
        bAppendAdjustment(ctx, 3362, f.sCorrectedStaple, 0);
}

namespace {

// The action of a saddle or fold class: 0 none, 1 print type, 2 one per
// sheet, 3 switch the finishing off.
int SaddleAction(UIPARAMBLOCK* b, SHORT c)
{
    const SHORT prn = ItemCurrentValue(176);
    const bool podOn = IsControlEnabled(308) && b->POD_OnePerSheet_Check.sCurrent == 1;
    const bool podOff = !IsControlEnabled(308) || b->POD_OnePerSheet_Check.sCurrent == 0;
    // Print type 3 is tested before one per sheet, so when both are active on class 1 the print
    // type is changed first. The cases that give an action are those SaddleConflictClass reports.
    if (c == 1 && prn == 3)
        return 1;
    if (c == 1 && podOn)
        return 2;
    if (c == 2 && prn != 3 && podOff)
        return 3;
    return c == 3 ? 3 : 0;
}

void ApplyFinishAction(UIPARAMBLOCK* b, CHANGELIST* l, RESOLVECONTEXT* ctx, int action, WORD check)
{
    (void)b;
    // The count before the append shows afterwards whether an adjustment was really added; without
    // this the step below could take back an older one.
    const WORD before = ctx != nullptr ? ctx->cAdjustments : 0;
    if (action == 1)
        bAppendAdjustment(ctx, 176, 1, 0);
    else if (action == 2 && IsControlEnabled(308))
        bAppendAdjustment(ctx, 308, 0, 0);
    else if (action == 3 && IsControlEnabled(check))
        bAppendAdjustment(ctx, check, 0, 0);
    if (ctx == nullptr || ctx->cAdjustments == before)
        return;
    ADJUSTMENT& adj = ctx->pAdjustments[ctx->cAdjustments - 1];
    if (!AmongStarting(l, adj.wItem))
        return;
    // The user changed that item himself: keep the change.
    if (action == 1 || action == 2) {
        // If the user just chose print type 3 on class 1 paper with saddle stitching on, the
        // adjustment 176 to 1 is taken back and saddle stitching is switched off instead.
        --ctx->cAdjustments;
        ctx->pAdjustments[ctx->cAdjustments] = {};
        if (IsControlEnabled(check))
            bAppendAdjustment(ctx, check, 0, 0);
    } else {
        // The user switched the finishing on himself: it still goes off, and the papers are
        // reported as what stood against it.
        PaperConflicts(ctx);
    }
}

}  // namespace

void ResolveSaddle(UIPARAMBLOCK* b, CHANGELIST* l, RESOLVECONTEXT* ctx)
{
    if (b == nullptr)
        return;
    // Must come before the gate test, which reads control states of the bound block.
    BindItemsToState(b);
    if (!SaddleGate(b))
        return;
    const SHORT c = GetPaperClass(CurrentPaper(), 4);
    ApplyFinishAction(b, l, ctx, SaddleAction(b, c), 177);
}

void ResolveFold(UIPARAMBLOCK* b, CHANGELIST* l, RESOLVECONTEXT* ctx)
{
    if (b == nullptr)
        return;
    BindItemsToState(b);
    if (!IsControlEnabled(317) || b->Fold_Check.sCurrent != 1)
        return;
    const SHORT fold = Cur(b->lpFold);
    const SHORT c = GetPaperClass(CurrentPaper(), 3);
    // Action 0 appends nothing, so a fold code outside both groups leaves the settings alone. For
    // folds 20 to 22 the remedy is always to switch folding off, never to change the print type.
    int action = 0;
    if (FoldTypeByClass(fold))
        action = SaddleAction(b, c);
    else if (fold == 20 || fold == 21 || fold == 22)
        action = c == 1 ? 3 : 0;
    ApplyFinishAction(b, l, ctx, action, 317);
}
