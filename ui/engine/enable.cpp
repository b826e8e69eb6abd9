// The control enable pass and its gates.
#include <cstddef>
#include <cstring>
#include <new>

#include "engine/engine_state.h"
#include "rx/winuser.h"

namespace {

// Works out which controls of a dialog are enabled and keeps the answer in the engine state of the
// block bound to the calling thread. vComputeControlEnableStates fills one flag per control row
// from test functions, gates on item values and parent controls, then narrows the flags by the
// results of two gate tables. vApplyControlEnableStates carries the stored flags to the windows,
// so it shows the outcome of the last computation. The lookups, the setter and the save and
// restore functions work on the same arrays without evaluating anything again.
BOOL GateHolds(const UICONTROL& r)
{
    return r.sGateItem != -1 && ItemCurrentValue(r.sGateItem) == r.sGateValue;
}

// The row's gate or one of its continuation rows right after it.
BOOL OwnGateHolds(const UITABLES* t, int row)
{
    if (GateHolds(t->pControls[row]))
        return TRUE;
    // Rows with id 0 carry alternative gates for the row above them, and the next nonzero id ends
    // the run. One match among them is enough.
    for (int k = row + 1; k < t->cControls && t->pControls[k].wId == 0; ++k)
        if (GateHolds(t->pControls[k]))
            return TRUE;
    return FALSE;
}

// Reads the flag of the control named by the row's gate item, which must already be computed; the
// level order of the caller sees to that for parents on a lower level. Rows below level 2, and
// parents without a control row, count as enabled.
DWORD ParentFlag(const UITABLES* t, const DWORD* en, const UICONTROL& r)
{
    if (r.wLevel < 2)
        return 1;
    const int p = engine::ControlRow(static_cast<WORD>(r.sGateItem));
    return p < 0 ? 1 : en[p];
    (void)t;
}

}  // namespace

void vComputeControlEnableStates(HWND hPage, UIPARAMBLOCK* pBlock)
{
    // Binding comes first because engine::State() and ItemCurrentValue read whichever block this
    // thread bound last.
    BindItemsToState(pBlock);
    ENGINESTATE* s = engine::State();
    if (s == nullptr)
        return;
    const UITABLES* t = s->pTables;
    DWORD* en = s->adwEnabled;
    // 1. clear, and the deepest level
    int maxLevel = 1;
    for (int i = 0; i < t->cControls; ++i) {
        if (t->pControls[i].wId == 0)
            continue;
        en[i] = 0;
        if (t->pControls[i].wLevel > maxLevel)
            maxLevel = t->pControls[i].wLevel;
    }
    // 2. test functions
    for (int i = 0; i < t->cControls; ++i) {
        const UICONTROL& r = t->pControls[i];
        // Test rows are settled before the gates so that rows depending on them find a finished
        // flag; the gate pass then leaves them alone.
        if (r.wId != 0 && r.wKind == CONTROLROW_TEST && r.pfnTest != nullptr)
            en[i] = r.pfnTest(hPage, pBlock, r.wId, r.wDialog) ? 1 : 0;
    }
    // 3. gates, level by level
    for (int level = 0; level <= maxLevel; ++level) {
        for (int i = 0; i < t->cControls; ++i) {
            const UICONTROL& r = t->pControls[i];
            if (r.wId == 0 || r.wKind == CONTROLROW_TEST || r.wLevel != level)
                continue;
            if (level == 0) {
                en[i] = 1;
                continue;
            }
            // The control has several rows with the same id, and their terms are joined into one
            // flag. With terms 1 and 0, a CONTROLROW_AND row yields 0 and any other kind yields 1.
            // The result starts as true for AND and false for OR, so the first term decides.
            if (r.sGateLevel >= 2) {
                const bool useAnd = r.wKind == CONTROLROW_AND;
                bool result = useAnd;
                for (int k = 0; k < t->cControls; ++k) {
                    const UICONTROL& q = t->pControls[k];
                    if (q.wId != r.wId)
                        continue;
                    DWORD parent = 1;
                    if (q.wLevel >= 2) {
                        const int p = engine::ControlRow(static_cast<WORD>(q.sGateItem));
                        if (p >= 0)
                            parent = en[p];
                    }
                    const bool term = parent == 1 && OwnGateHolds(t, k);
                    result = useAnd ? (result && term) : (result || term);
                }
                // Every row of the id gets the joined flag, so a lookup gives the same answer
                // whichever of them it finds.
                for (int k = 0; k < t->cControls; ++k)
                    if (t->pControls[k].wId == r.wId)
                        en[k] = result ? 1 : 0;
            } else {
                en[i] = (ParentFlag(t, en, r) == 1 && OwnGateHolds(t, i)) ? 1 : 0;
            }
        }
    }
    // 4. and 5. the gate tables
    auto groups = [](const CONTROLGATE* g, SHORT n, LONG* res, bool chains) {
        int i = 0;
        while (i < n) {
            // A group is its first row plus the following rows whose head is 0.
            int end = i + 1;
            while (end < n && g[end].sHead == 0)
                ++end;
            bool any = false;
            for (int k = i; k < end;) {
                auto holds = [&](int row) { return ItemCurrentValue(g[row].sItem) == g[row].sValue; };
                // A row with chain 1 opens a run that continues over chains 2 and 3, and all of
                // its rows must hold. Runs and single rows are alternatives: chains 1, 2, 0 that
                // hold as true, false, true give a failed run but a true single row, so the group
                // is 1.
                if (chains && g[k].sChain == 1) {
                    bool all = holds(k);
                    int m = k + 1;
                    for (; m < end && (g[m].sChain == 2 || g[m].sChain == 3); ++m)
                        all = all && holds(m);
                    any = any || all;
                    k = m;
                } else {
                    any = any || holds(k);
                    ++k;
                }
            }
            // The result is repeated on each row of the group, so the row carrying the head can be
            // read directly.
            for (int k = i; k < end; ++k)
                res[k] = any ? 1 : 0;
            i = end;
        }
    };
    groups(t->pGates, t->cGates, s->alGate, true);
    // The second table ignores chain marks: one row that holds satisfies its group.
    groups(t->pGates2, t->cGates2, s->alGate2, false);
    // 6. controls that head gate rows
    for (int i = 0; i < t->cControls; ++i) {
        const WORD id = t->pControls[i].wId;
        if (id == 0)
            continue;
        bool on = en[i] != 0;
        // Groups with the same head are alternatives within a table, but both tables must agree. A
        // control enabled so far, with 1 from the first table and 0 from the second, ends
        // disabled. A control that heads no group in a table is not restricted by it.
        bool heads = false, any = false;
        for (int k = 0; k < t->cGates; ++k)
            if (static_cast<WORD>(t->pGates[k].sHead) == id) {
                heads = true;
                any = any || s->alGate[k] == 1;
            }
        if (heads)
            on = on && any;
        heads = false;
        any = false;
        for (int k = 0; k < t->cGates2; ++k)
            if (static_cast<WORD>(t->pGates2[k].sHead) == id) {
                heads = true;
                any = any || s->alGate2[k] == 1;
            }
        if (heads)
            on = on && any;
        en[i] = on ? 1 : 0;
    }
}

// Takes the flags from the bound block's state, while pBlock supplies the dialog whose rows apply.
// The compute pass therefore has to run first, with the same block bound.
void vApplyControlEnableStates(HWND hPage, UIPARAMBLOCK* pBlock)
{
    ENGINESTATE* s = engine::State();
    if (s == nullptr || pBlock == nullptr)
        return;
    const UITABLES* t = s->pTables;
    for (int i = 0; i < t->cControls; ++i) {
        const UICONTROL& r = t->pControls[i];
        if (r.wId == 0 || r.wDialog != pBlock->wCurrentDialog)
            continue;
        HWND h = GetDlgItem(hPage, r.wId);
        // A row's control may be absent from this page, in which case there is no window to
        // change.
        if (h != nullptr)
            EnableWindow(h, s->adwEnabled[i] != 0);
    }
    vPlaceSettingWhyWindow(hPage, pBlock);
}

void SetControlEnabled(WORD wControl, DWORD dwFlag)
{
    ENGINESTATE* s = engine::State();
    // Id 0 is refused because it marks continuation rows, and the loop would otherwise write to
    // all of them.
    if (s == nullptr || wControl == 0)
        return;
    for (int i = 0; i < s->pTables->cControls; ++i)
        if (s->pTables->pControls[i].wId == wControl)
            s->adwEnabled[i] = dwFlag;
}

// Returns the stored flag as it is. An id without a control row counts as enabled if it is a known
// item and as disabled otherwise.
DWORD IsControlEnabled(WORD wControl)
{
    const int r = engine::ControlRow(wControl);
    if (r < 0)
        return engine::ItemOf(wControl) != nullptr ? 1 : 0;
    return engine::State()->adwEnabled[r];
}

// Differs from IsControlEnabled in one point: a row with dwAlwaysForRules set answers 1 even while
// its control is disabled.
DWORD bIsControlEnabledForRules(WORD wControl)
{
    const int r = engine::ControlRow(wControl);
    if (r < 0)
        return engine::ItemOf(wControl) != nullptr ? 1 : 0;
    if (engine::Tables()->pControls[r].dwAlwaysForRules != 0)
        return 1;
    return engine::State()->adwEnabled[r];
}

// Consults only the first gate table and returns the result of the first group the item heads. An
// item that heads none, or an unbound thread, gives 1, meaning no restriction.
LONG iGateResult(WORD wItem)
{
    ENGINESTATE* s = engine::State();
    if (s == nullptr)
        return 1;
    for (int k = 0; k < s->pTables->cGates; ++k)
        if (static_cast<WORD>(s->pTables->pGates[k].sHead) == wItem)
            return s->alGate[k];
    return 1;
}

// 0xFFFF covers both a control without a row and a row without a gate, since a gate item of -1
// converts to the same value.
WORD wGateItemOf(WORD wControl)
{
    const int r = engine::ControlRow(wControl);
    return r < 0 ? 0xFFFF : static_cast<WORD>(engine::Tables()->pControls[r].sGateItem);
}

namespace {

// Copies ids and flags into a new array that the caller owns, or returns null when memory is
// short. The stride and offset let one routine read the ids of both row types, and isLong tells
// which type the flag array has. Entry 0 holds the count, so two rows take three entries and the
// second row lands at index 2.
CONTROLSTATE* SaveRows(int n, const void* rows, size_t stride, size_t idOffset, const void* flags, bool isLong)
{
    auto* a = new (std::nothrow) CONTROLSTATE[static_cast<size_t>(n) + 1];
    if (a == nullptr)
        return nullptr;
    a[0] = {static_cast<WORD>(n), 0};
    for (int i = 0; i < n; ++i) {
        const BYTE* row = static_cast<const BYTE*>(rows) + stride * static_cast<size_t>(i) + idOffset;
        WORD id;
        std::memcpy(&id, row, sizeof id);
        const LONG f = isLong ? static_cast<const LONG*>(flags)[i] : static_cast<LONG>(static_cast<const DWORD*>(flags)[i]);
        a[i + 1] = {id, f};
    }
    return a;
}

}  // namespace

// Each requested output is set to null when no block is bound. The arrays are released through
// FreeControlEnableStates.
void SaveControlEnableStates(CONTROLSTATE** ppControls, CONTROLSTATE** ppGates, CONTROLSTATE** ppGates2)
{
    ENGINESTATE* s = engine::State();
    const UITABLES* t = s != nullptr ? s->pTables : nullptr;
    if (ppControls != nullptr)
        *ppControls = t ? SaveRows(t->cControls, t->pControls, sizeof(UICONTROL), offsetof(UICONTROL, wId), s->adwEnabled, false) : nullptr;
    if (ppGates != nullptr)
        *ppGates = t ? SaveRows(t->cGates, t->pGates, sizeof(CONTROLGATE), offsetof(CONTROLGATE, sHead), s->alGate, true) : nullptr;
    if (ppGates2 != nullptr)
        *ppGates2 = t ? SaveRows(t->cGates2, t->pGates2, sizeof(CONTROLGATE), offsetof(CONTROLGATE, sHead), s->alGate2, true) : nullptr;
}

// Puts flags back by position without comparing ids, so the arrays must come from the same tables.
// The smaller of the saved and current counts limits each copy, and a null array leaves its flags
// unchanged.
void RestoreControlEnableStates(const CONTROLSTATE* pControls, const CONTROLSTATE* pGates, const CONTROLSTATE* pGates2)
{
    ENGINESTATE* s = engine::State();
    if (s == nullptr)
        return;
    const UITABLES* t = s->pTables;
    if (pControls != nullptr)
        for (int i = 0; i < pControls[0].wId && i < t->cControls; ++i)
            s->adwEnabled[i] = static_cast<DWORD>(pControls[i + 1].lFlag);
    if (pGates != nullptr)
        for (int i = 0; i < pGates[0].wId && i < t->cGates; ++i)
            s->alGate[i] = pGates[i + 1].lFlag;
    if (pGates2 != nullptr)
        for (int i = 0; i < pGates2[0].wId && i < t->cGates2; ++i)
            s->alGate2[i] = pGates2[i + 1].lFlag;
}

// Null arguments are fine, as delete[] ignores them, so the results of a partial or failed save
// can be passed on directly.
void FreeControlEnableStates(CONTROLSTATE* pControls, CONTROLSTATE* pGates, CONTROLSTATE* pGates2)
{
    delete[] pControls;
    delete[] pGates;
    delete[] pGates2;
}
