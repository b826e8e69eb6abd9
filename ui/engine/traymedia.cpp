// The tray media mirror items, and the records of one resolution.
#include <initializer_list>
#include <new>

#include "engine/engine_state.h"

// ---- tray media -------------------------------------------------------------------------------

INT iTrayMediaRow(UIPARAMBLOCK* b, SHORT sTray)
{
    // A tray's row is its position in lpMediaSource; the MediaSource stored in the row is not
    // consulted. With the list 7, 1, 2, 258, tray 258 has row 3. A missing block or list, an
    // unknown tray and a position past the table all give -1, which callers must test before
    // indexing.
    if (b == nullptr || b->lpMediaSource == nullptr)
        return -1;
    const OPTIONLIST* l = b->lpMediaSource;
    const OPTIONRECORD* rec = pOptionRecords(const_cast<OPTIONLIST*>(l));
    for (SHORT i = 0; i < l->sCount; ++i)
        if (rec[i].sValue == sTray)
            // The table has ten rows: a later position has none.
            return i < MEDIATYPELIST_ROWS ? i : -1;
    return -1;
}

namespace {

// Copies the tray's row into four items with consecutive ids, so wFirst 3310 fills 3310 to 3313.
// When the tray has no row the items keep their earlier values.
void LoadMirror(UIPARAMBLOCK* b, SHORT sTray, WORD wFirst)
{
    BindItemsToState(b);
    const INT r = iTrayMediaRow(b, sTray);
    if (r < 0)
        return;
    const MEDIATYPEROW& row = b->MediaTypeList.aRow[r];
    SetItemCurrentValue(wFirst, row.MediaType);
    SetItemCurrentValue(static_cast<WORD>(wFirst + 1), row.Weight);
    SetItemCurrentValue(static_cast<WORD>(wFirst + 2), row.PaperColor);
    SetItemCurrentValue(static_cast<WORD>(wFirst + 3), row.PaperPunch_Check);
}

}  // namespace

void vLoadTrayMediaMain(UIPARAMBLOCK* b, SHORT sTray) { LoadMirror(b, sTray, 3310); }
void vLoadTrayMediaFrontCover(UIPARAMBLOCK* b, SHORT sTray) { LoadMirror(b, sTray, 3330); }
void vLoadTrayMediaBackCover(UIPARAMBLOCK* b, SHORT sTray) { LoadMirror(b, sTray, 3350); }

// Does the work of LoadMirror for ids that step by two, which is why it cannot share that
// function.
void vLoadTrayMediaPageEntry(UIPARAMBLOCK* b, SHORT sTray)
{
    if (b == nullptr)
        return;
    BindItemsToState(b);
    if (sTray == 301 || sTray == 302)
        return;
    // The placeholder is replaced before the lookup, because row positions are found by real tray
    // values. If item 120 holds 2, the row of tray 2 is loaded.
    if (sTray == 4096)
        sTray = ItemCurrentValue(120);
    const INT r = iTrayMediaRow(b, sTray);
    if (r < 0)
        return;
    const MEDIATYPEROW& row = b->MediaTypeList.aRow[r];
    SetItemCurrentValue(2417, row.MediaType);
    SetItemCurrentValue(2419, row.Weight);
    SetItemCurrentValue(2421, row.PaperColor);
    SetItemCurrentValue(2423, row.PaperPunch_Check);
}

// Writes the defaults of the four paper-type items into the table, but only for rows that have an
// option: with seven sources, rows 0 to 6 change and 7 to 9 stay. MediaSource is left alone, and
// the mirror items do not follow until they are loaded again.
void vResetTrayMediaTable(UIPARAMBLOCK* b)
{
    if (b == nullptr || b->lpMediaSource == nullptr)
        return;
    BindItemsToState(b);
    const SHORT n = b->lpMediaSource->sCount < MEDIATYPELIST_ROWS ? b->lpMediaSource->sCount : MEDIATYPELIST_ROWS;
    for (SHORT i = 0; i < n; ++i) {
        MEDIATYPEROW& row = b->MediaTypeList.aRow[i];
        row.MediaType = static_cast<BYTE>(ItemDefaultValue(2921));
        row.Weight = static_cast<BYTE>(ItemDefaultValue(2923));
        row.PaperColor = static_cast<BYTE>(ItemDefaultValue(2925));
        row.PaperPunch_Check = static_cast<BYTE>(ItemDefaultValue(2927));
    }
}

// Resets the items themselves, whereas vResetTrayMediaTable writes the rows and leaves the items
// as they are.
void vResetMediaItemsToDefault(UIPARAMBLOCK* b)
{
    if (b == nullptr)
        return;
    BindItemsToState(b);
    for (WORD it : {3300, 2921, 2923, 2925, 2927})
        SetItemCurrentValue(it, ItemDefaultValue(static_cast<SHORT>(it)));
}

namespace {

// The two arrays run in parallel: the tray item at index k has its four mirror items starting at
// kMirror[k]. LoadTray branches on the same index, so a change of order has to be made in all
// three places.
constexpr WORD kTrays[3] = {120, 212, 214};
constexpr WORD kMirror[3] = {3310, 3330, 3350};

// Reads the tray from its item, so the item must already hold the new tray when this is called.
void LoadTray(UIPARAMBLOCK* b, int k)
{
    const SHORT v = ItemCurrentValue(static_cast<SHORT>(kTrays[k]));
    if (k == 0)
        vLoadTrayMediaMain(b, v);
    else if (k == 1)
        vLoadTrayMediaFrontCover(b, v);
    else
        vLoadTrayMediaBackCover(b, v);
}

// Looks only at adjustments from wFirst on, which lets a caller ignore those of earlier rounds. A
// null context or a wFirst at the end gives false.
bool InAdjustments(const RESOLVECONTEXT* ctx, WORD wFirst, WORD item)
{
    for (WORD k = wFirst; ctx != nullptr && k < ctx->cAdjustments; ++k)
        if (ctx->pAdjustments[k].wItem == item)
            return true;
    return false;
}

}  // namespace

// Finds the trays that changed, either in the change list or among the new adjustments, then
// reloads each mirror and appends its four items. A list holding only item 212 grows from one
// entry to five, with 3330 to 3333 added.
void vAddTrayMediaChanges(UIPARAMBLOCK* b, RESOLVECONTEXT* ctx, CHANGELIST* work, WORD wFirst)
{
    if (b == nullptr || work == nullptr)
        return;
    bool present[3] = {};
    for (int k = 0; k < 3; ++k) {
        for (WORD e = 0; e < work->cEntries; ++e)
            if (work->pEntries[e].wItem == kTrays[k])
                present[k] = true;
        present[k] = present[k] || InAdjustments(ctx, wFirst, kTrays[k]);
    }
    for (int k = 0; k < 3; ++k) {
        if (!present[k])
            continue;
        LoadTray(b, k);
        for (WORD m = 0; m < 4; ++m) {
            const WORD item = static_cast<WORD>(kMirror[k] + m);
            const SHORT v = ItemCurrentValue(static_cast<SHORT>(item));
            // Before and after both get the freshly loaded value. On a full list the append adds
            // nothing and sets bOverflow, which is how the caller learns of it.
            bAppendChange(work, item, v, v);
        }
    }
}

// Unlike vAddTrayMediaChanges, this looks at adjustments only and adds no entries; it refreshes
// sAfter in a list that already exists.
void vUpdateTrayMediaChanges(UIPARAMBLOCK* b, RESOLVECONTEXT* ctx, CHANGELIST* l, WORD wFirst)
{
    if (b == nullptr || l == nullptr)
        return;
    for (int k = 0; k < 3; ++k) {
        if (!InAdjustments(ctx, wFirst, kTrays[k]))
            continue;
        LoadTray(b, k);
        for (WORD e = 0; e < l->cEntries; ++e) {
            const WORD it = l->pEntries[e].wItem;
            if (it >= kMirror[k] && it < kMirror[k] + 4) {
                l->pEntries[e].sAfter = ItemCurrentValue(static_cast<SHORT>(it));
                // Stops at the first entry in the tray's id range. For entries 3311, 3310, 3311
                // only the first one is updated.
                break;
            }
        }
    }
}

// ---- records of a resolution ------------------------------------------------------------------

BOOL bCreateChangeList(CHANGELIST* l)
{
    // The list owns its array until vFreeChangeList. The struct is cleared without freeing, so a
    // list already in use has to be freed before it is created again.
    if (l == nullptr)
        return FALSE;
    *l = {};
    const UITABLES* t = engine::Tables();
    // Room for as many entries as the item table has items, taken from the constant tables when
    // the engine has none loaded.
    const WORD cap = static_cast<WORD>((t != nullptr ? t : pConstantUiTables())->cItems);
    l->pEntries = new (std::nothrow) SETTINGCHANGE[cap]();
    if (l->pEntries == nullptr)
        return FALSE;
    l->cCapacity = cap;
    return TRUE;
}

void vFreeChangeList(CHANGELIST* l)
{
    if (l == nullptr)
        return;
    // Clearing the struct afterwards makes a second free do nothing and later appends return
    // FALSE.
    delete[] l->pEntries;
    *l = {};
}

BOOL bAppendChange(CHANGELIST* l, WORD wItem, SHORT sBefore, SHORT sAfter)
{
    if (l == nullptr || l->pEntries == nullptr)
        return FALSE;
    if (l->cEntries >= l->cCapacity) {
        l->bOverflow = TRUE;
        return FALSE;
    }
    l->pEntries[l->cEntries++] = {wItem, sBefore, sAfter};
    return TRUE;
}

BOOL bCreateResolveContext(RESOLVECONTEXT* c)
{
    if (c == nullptr)
        return FALSE;
    *c = {};
    c->pAdjustments = new (std::nothrow) ADJUSTMENT[RESOLVE_ADJUSTMENTS]();
    c->pConflicts = new (std::nothrow) CONFLICTENTRY[RESOLVE_CONFLICTS]();
    // If only one allocation succeeded, the free call releases it and leaves the context cleared.
    if (c->pAdjustments == nullptr || c->pConflicts == nullptr) {
        vFreeResolveContext(c);
        return FALSE;
    }
    return TRUE;
}

void vFreeResolveContext(RESOLVECONTEXT* c)
{
    if (c == nullptr)
        return;
    delete[] c->pAdjustments;
    delete[] c->pConflicts;
    *c = {};
}

BOOL bAppendAdjustment(RESOLVECONTEXT* c, WORD wItem, SHORT sTarget, SHORT sCause)
{
    if (c == nullptr || c->pAdjustments == nullptr)
        return FALSE;
    if (c->cAdjustments >= RESOLVE_ADJUSTMENTS) {
        c->bOverflow = TRUE;
        return FALSE;
    }
    // The item's value pointer is looked up at the time of the append and kept in the record, so
    // items must be bound to the right block by then.
    c->pAdjustments[c->cAdjustments++] = {0, wItem, GetItemValuePtr(wItem), sTarget, sCause};
    return TRUE;
}

BOOL bAppendConflict(RESOLVECONTEXT* c, WORD wItem, SHORT sValue)
{
    if (c == nullptr || c->pConflicts == nullptr)
        return FALSE;
    if (c->cConflicts >= RESOLVE_CONFLICTS) {
        // The flag is shared with the adjustments, so it does not tell which of the two arrays was
        // full.
        c->bOverflow = TRUE;
        return FALSE;
    }
    c->pConflicts[c->cConflicts++] = {wItem, sValue};
    return TRUE;
}
