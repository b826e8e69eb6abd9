// The paper type settings dialog (2910) with its paper type edit dialog
// (2920): which paper type each tray holds, edited one tray at a time on
// snapshots of the dialog's own block, and the OHP interleave check with the
// way into the OHP interleave dialog (2020).
#include "engine/engine.h"
#include "engine/resolve.h"
#include "pages/setupdialogs.h"
#include "rx/winbase.h"
#include "rx/commctrl.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"

namespace rxpi {

namespace {

// Drives two nested modal dialogs over one settings block. Init builds the context, subclasses the
// list view and fills it; Notify turns the selected row into the current tray, and EditTray copies
// that tray's paper type into the media type setting, runs 2920 and writes the choice back to the
// tray's row. Both dialogs redraw through bits in a redraw word of the block: a refresh handler
// sets a bit, and the update code clears it and redraws. The order of the context's fields
// matters, because the list view procedure reads the third one by position.
struct PAPERTYPECTX {
    HWND hDlg;
    UIPARAMBLOCK* pBlock;      // a snapshot while 2920 or 2020 runs
    WNDPROC pfnListView;
    LONG lRow;                 // the selected row
};

// The three map pointers lead into awMaps of the same context, 64 entries each (0, 64 and 128), so
// a context must not be copied to another address.
struct PAPERTYPEEDITCTX {
    HWND hDlg;
    UIPARAMBLOCK* pBlock;
    WORD* pwMaps;
    WORD* pwTypeMap;
    WORD* pwWeightMap;
    WORD* pwColourMap;
    WORD awMaps[192];
};

PAPERTYPECTX* Ctx(HWND h) { return pWindowContext<PAPERTYPECTX>(h); }
PAPERTYPEEDITCTX* EditCtx(HWND h) { return pWindowContext<PAPERTYPEEDITCTX>(h); }
// An absent list reads as 0, which callers can't tell from a real value of 0.
SHORT Cur(const OPTIONLIST* l) { return l != nullptr ? l->sCurrent : 0; }

// Compute has to come first, since apply puts the computed states on the controls. Run it again
// after a change to a setting that other controls depend on.
void EnablePass(HWND hDlg, UIPARAMBLOCK* b)
{
    vComputeControlEnableStates(hDlg, b);
    vApplyControlEnableStates(hDlg, b);
}

// The row of the current tray; null when the tray is not one of the options.
MEDIATYPEROW* CurrentTrayRow(UIPARAMBLOCK* b)
{
    OPTIONLIST* l = b->lpPaperTypeTray;
    if (l == nullptr)
        return nullptr;
    // The index counts every option of the tray list, including those the list view leaves out,
    // and is the same index that aRow uses. It is not the list view's row number.
    const WORD i = OptionIndexOfValue(l, l->sCurrent);
    return i < MEDIATYPELIST_ROWS ? &b->MediaTypeList.aRow[i] : nullptr;
}

// Makes the tray's stored type the current media type, so that the sub-dialog starts from it.
// StoreTrayPaperType is the way back; with no tray row or no media type list both do nothing.
void LoadTrayPaperType(PAPERTYPECTX* c)
{
    UIPARAMBLOCK* b = c->pBlock;
    if (MEDIATYPEROW* r = CurrentTrayRow(b); r != nullptr && b->lpMediaType != nullptr)
        b->lpMediaType->sCurrent = r->MediaType;
}

void StoreTrayPaperType(PAPERTYPECTX* c)
{
    UIPARAMBLOCK* b = c->pBlock;
    // The row holds the type as a byte, so just the low eight bits are kept.
    if (MEDIATYPEROW* r = CurrentTrayRow(b); r != nullptr && b->lpMediaType != nullptr)
        r->MediaType = static_cast<BYTE>(b->lpMediaType->sCurrent & 0xFF);
}

// Rebuilds the list view from the block. Trays whose state is not 1 are skipped, so n (the row)
// and i (the option) drift apart: with states 1, 4, 1 row 1 shows option 2. Notify must skip by
// the same test to find its way back.
void FillRows(PAPERTYPECTX* c)
{
    HWND list = GetDlgItem(c->hDlg, 2911);
    UIPARAMBLOCK* b = c->pBlock;
    if (list == nullptr || b == nullptr || b->lpPaperTypeTray == nullptr)
        return;
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    OPTIONLIST* l = b->lpPaperTypeTray;
    const OPTIONRECORD* rec = pOptionRecords(l);
    int n = 0;
    for (SHORT i = 0; i < l->sCount; ++i) {
        if (rec[i].sState != 1)
            continue;
        WCHAR name[65] = {};
        lstrcpynW(name, rec[i].szName, 65);
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = n;
        item.pszText = name;
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        // The tray list may be longer than the media table; a tray beyond the table still gets its
        // row, but no paper type text.
        if (i < MEDIATYPELIST_ROWS) {
            LPCWSTR type = GetItemValueText(2921, b->MediaTypeList.aRow[i].MediaType);
            WCHAR text[65] = {};
            if (type != nullptr)
                lstrcpynW(text, type, 65);
            LVITEMW sub{};
            sub.iSubItem = 1;
            sub.pszText = text;
            SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(&sub));
        }
        ++n;
    }
    // Emptying the list dropped the selection, so the remembered row is selected again. On the
    // first fill lRow is 0 from the zeroed context, which selects the top row. The change also
    // notifies the dialog, and Notify then sets the current tray.
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(c->lRow), reinterpret_cast<LPARAM>(&state));
    SetFocus(list);
}

void AddColumns(PAPERTYPECTX* c)
{
    HWND list = GetDlgItem(c->hDlg, 2911);
    if (list == nullptr)
        return;
    for (int k = 0; k < 2; ++k) {
        // A missing resource string leaves the caption empty, but the column is still made;
        // FillRows needs column 1 for its subitem text.
        WCHAR caption[65] = {};
        // The headers in the words of the sheet's labels (paper source, paper type).
        if (LPCWSTR p = GetResourceString(k == 0 ? 28522 : 28523))
            lstrcpynW(caption, p, 65);
        LVCOLUMNW col{};
        col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        col.fmt = LVCFMT_LEFT;
        col.cx = 200;
        col.pszText = caption;
        col.iSubItem = k;
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&col));
    }
}

bool AnyAllowedTrayHoldsOhp(UIPARAMBLOCK* b)
{
    OPTIONLIST* l = b->lpPaperTypeTray;
    if (l == nullptr)
        return false;
    const OPTIONRECORD* rec = pOptionRecords(l);
    // Both limits are needed: the option count guards the records, the row limit guards the media
    // table. Trays that are not allowed don't count, even when their stored type is 2.
    for (SHORT i = 0; i < l->sCount && i < MEDIATYPELIST_ROWS; ++i)
        if (rec[i].sState == 1 && b->MediaTypeList.aRow[i].MediaType == 2)
            return true;
    return false;
}

// Loads the tray's type before the snapshot is taken, so that 2920 sees it, and stores the result
// after the snapshot has been copied back. With -2 the dialog never opened, and nothing is stored
// or refreshed.
void EditTray(HWND hDlg, PAPERTYPECTX* c)
{
    LoadTrayPaperType(c);
    c->pBlock->wActiveDialogId = 2920;
    const INT_PTR r = iRunSubDialogOnSnapshot(hDlg, &c->pBlock, 2920, false);
    // The block pointer is read again after the run because it pointed at the snapshot meanwhile.
    // The active id must be set back too: EditInit put 2920 into the snapshot, which may just have
    // been copied over this block.
    UIPARAMBLOCK* b = c->pBlock;
    b->wActiveDialogId = 2910;
    if (r == -2)
        return;
    if (r != IDCANCEL) {
        StoreTrayPaperType(c);
        FillRows(c);
    }
    BindItemsToState(b);
    vLoadTrayMediaMain(b, ItemCurrentValue(120));
    vLoadTrayMediaFrontCover(b, ItemCurrentValue(212));
    vLoadTrayMediaBackCover(b, ItemCurrentValue(214));
    EnablePass(hDlg, b);
    // The interleave check can't stay on when its control is disabled, item 3310 is not 2, or no
    // allowed tray holds type 2 any longer. For example, changing the one tray with type 2 to
    // another type clears it. The second enable pass follows because the check itself may decide
    // other controls' states.
    if (b->OHPInterLeave_Check.sCurrent == 1 &&
        (IsControlEnabled(2913) == 0 || ItemCurrentValue(3310) != 2 || !AnyAllowedTrayHoldsOhp(b))) {
        b->OHPInterLeave_Check.sCurrent = 0;
        PaperTypeDialogRefreshItem(hDlg, 2913, 0);
        EnablePass(hDlg, b);
    }
}

// Returns the sub-dialog's result unchanged, so the caller must tell -2 and IDCANCEL from a
// confirmed run. The second id write lands on the dialog's own block, as the context points at it
// again.
INT_PTR RunOhpInterleave(HWND hDlg, PAPERTYPECTX* c)
{
    c->pBlock->wActiveDialogId = 2020;
    const INT_PTR r = iRunSubDialogOnSnapshot(hDlg, &c->pBlock, 2020, false);
    c->pBlock->wActiveDialogId = 2910;
    return r;
}

void Exit(HWND hDlg)
{
    PAPERTYPECTX* c = Ctx(hDlg);
    if (c == nullptr)
        return;
    // The list view gets its own procedure back before the context is freed, because
    // FullRowListViewProc finds that procedure in the context. The list still receives messages
    // while the dialog is being destroyed.
    if (HWND list = GetDlgItem(hDlg, 2911)) {
        SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
        if (c->pfnListView != nullptr)
            SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(c->pfnListView));
    }
    vFreeWindowContext(hDlg);
}

void Command(HWND hDlg, WPARAM wParam)
{
    PAPERTYPECTX* c = Ctx(hDlg);
    if (c == nullptr || c->pBlock == nullptr)
        return;
    switch (LOWORD(wParam)) {
    case 2911:
    case 2912: EditTray(hDlg, c); return;
    case 2913: {
        // The setting is updated first; the test below then reads the new value, so 2020 opens
        // when the check has been switched on and not when it has been switched off.
        OnSettingChanged(hDlg, c->pBlock, 2913);
        if (c->pBlock->OHPInterLeave_Check.sCurrent == 1) {
            LoadTrayPaperType(c);
            const INT_PTR r = RunOhpInterleave(hDlg, c);
            if (r == -2)
                return;
            if (r != IDCANCEL) {
                StoreTrayPaperType(c);
                FillRows(c);
            }
        }
        EnablePass(hDlg, c->pBlock);
        return;
    }
    case 2914: RunOhpInterleave(hDlg, c); return;
    case IDOK:
    case IDCANCEL:
        // Exit frees the context, so c must not be used from here on. The whole wParam becomes the
        // dialog result; a button click has 0 in the high word, so it equals IDOK or IDCANCEL.
        Exit(hDlg);
        EndDialog(hDlg, static_cast<INT_PTR>(wParam));
        return;
    default: return;
    }
}

void Notify(HWND hDlg, const NMHDR* nm)
{
    PAPERTYPECTX* c = Ctx(hDlg);
    if (c == nullptr || c->pBlock == nullptr || nm == nullptr)
        return;
    c->pBlock->wActiveDialogId = 2910;
    if (nm->idFrom != 2911)
        return;
    HWND list = GetDlgItem(hDlg, 2911);
    switch (static_cast<int>(nm->code)) {
    case LVN_KEYDOWN:
        c->lRow = static_cast<LONG>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                                 LVNI_SELECTED | LVNI_FOCUSED));
        return;
    case LVN_ITEMCHANGED: {
        // A change that leaves no row selected is ignored, so lRow and the current tray keep the
        // last selected row.
        if (SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED) == -1)
            return;
        const LONG r = static_cast<LONG>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                                      LVNI_SELECTED | LVNI_FOCUSED));
        if (r < 0)
            return;
        c->lRow = r;
        OPTIONLIST* l = c->pBlock->lpPaperTypeTray;
        if (l == nullptr)
            return;
        const OPTIONRECORD* rec = pOptionRecords(l);
        // Turns the row back into an option by counting the allowed ones. With states 1, 4, 1 and
        // row 1, option 0 raises n to 1, option 1 is skipped, and option 2 matches.
        LONG n = 0;
        for (SHORT i = 0; i < l->sCount; ++i) {
            if (rec[i].sState != 1)
                continue;
            if (n++ == r) {
                l->sCurrent = rec[i].sValue;
                return;
            }
        }
        return;
    }
    case NM_DBLCLK:
        // A double click on empty space has no selected row and opens nothing; otherwise it takes
        // the same path as command 2912.
        if (SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED) != -1)
            Command(hDlg, MAKEWPARAM(2911, 0));
        return;
    default: return;
    }
}

// Builds a font with the cell height and average width of the one now in the DC, so the text fits
// the existing row height. The caller owns the font and must delete it; null when it can't be
// created.
HFONT MakeListFont(HDC dc)
{
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    LOGFONTW lf{};
    lf.lfHeight = tm.tmHeight;
    lf.lfWidth = tm.tmAveCharWidth;
    lf.lfWeight = 400;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    lf.lfPitchAndFamily = 0x32;
    const char16_t face[] = u"ＭＳ Ｐゴシック";
    // The array size counts the closing zero, so the terminator is copied along with the name.
    for (size_t k = 0; k < sizeof(face) / sizeof(face[0]) && k < LF_FACESIZE; ++k)
        lf.lfFaceName[k] = face[k];
    return CreateFontIndirectW(&lf);
}

// Paints one row by hand: the first cell, then the second cell with everything to its right, then
// the focus rectangle. Row text is read back from the list view, so FillRows remains its one
// source.
void DrawRow(PAPERTYPECTX* c, const DRAWITEMSTRUCT* pdis)
{
    HWND list = pdis->hwndItem;
    HDC dc = pdis->hDC;
    const int saved = SaveDC(dc);
    HFONT font = MakeListFont(dc);
    HGDIOBJ oldFont = font != nullptr ? SelectObject(dc, font) : nullptr;
    HBRUSH brush = nullptr;
    if (pdis->itemState & ODS_SELECTED) {
        brush = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
        SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
        COLORREF bk = static_cast<COLORREF>(SendMessageW(list, LVM_GETTEXTBKCOLOR, 0, 0));
        // A plain RGB colour has 0 in its top byte. CLR_NONE (0xFFFFFFFF) does not and is no
        // colour to paint with, so the window colour takes its place.
        if (bk >> 24)
            bk = GetSysColor(COLOR_WINDOW);
        brush = CreateSolidBrush(bk);
    }
    RECT client{};
    GetClientRect(list, &client);
    // LVM_GETITEMRECT reads the wanted part from the left field before it overwrites the
    // rectangle, so these codes must be set before the call.
    RECT bounds{LVIR_BOUNDS, 0, 0, 0}, label{LVIR_LABEL, 0, 0, 0};
    SendMessageW(list, LVM_GETITEMRECT, pdis->itemID, reinterpret_cast<LPARAM>(&bounds));
    SendMessageW(list, LVM_GETITEMRECT, pdis->itemID, reinterpret_cast<LPARAM>(&label));
    bounds.right = client.right;
    label.left = bounds.left;
    FillRect(dc, &label, brush);
    SetBkMode(dc, TRANSPARENT);
    WCHAR text[129] = {};
    LVITEMW item{};
    item.iSubItem = 0;
    item.pszText = text;
    item.cchTextMax = 128;
    SendMessageW(list, LVM_GETITEMTEXTW, pdis->itemID, reinterpret_cast<LPARAM>(&item));
    ExtTextOutW(dc, label.left, label.top, ETO_CLIPPED, &label, text, lstrlenW(text), nullptr);
    const int width = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0));
    // The text is clipped to column 1, but the fill runs on to the client edge. With label.right
    // 200, a column width of 200 and a client width of 450, text may use 200 to 400 and the
    // background covers 200 to 450.
    RECT textRect{label.right, label.top, label.right + width, label.bottom};
    RECT fill{label.right, label.top, client.right, label.bottom};
    FillRect(dc, &fill, brush);
    WCHAR sub[129] = {};
    item.iSubItem = 1;
    item.pszText = sub;
    SendMessageW(list, LVM_GETITEMTEXTW, pdis->itemID, reinterpret_cast<LPARAM>(&item));
    ExtTextOutW(dc, textRect.left, textRect.top, ETO_CLIPPED, &textRect, sub, lstrlenW(sub), nullptr);
    if (pdis->itemState & ODS_FOCUS)
        DrawFocusRect(dc, &bounds);
    // The font has to leave the DC before it is deleted, since GDI does not delete a font that is
    // still selected.
    if (oldFont != nullptr)
        SelectObject(dc, oldFont);
    if (font != nullptr)
        DeleteObject(font);
    DeleteObject(brush);
    RestoreDC(dc, saved != 0 ? -1 : -1);
    (void)c;
}

void Init(HWND hDlg, UIPARAMBLOCK* b)
{
    PAPERTYPECTX* c = pCreateWindowContext<PAPERTYPECTX>(hDlg);
    // Without a context the dialog stays open but empty; the dialog procedure then ends it on IDOK
    // or IDCANCEL.
    if (c == nullptr)
        return;
    c->hDlg = hDlg;
    c->pBlock = b;
    if (b == nullptr)
        return;
    *pRedrawWord(b, REDRAW_PAPERTYPE) = 2;
    CheckDlgButton(hDlg, 2913, b->OHPInterLeave_Check.sCurrent == 1 ? BST_CHECKED : BST_UNCHECKED);
    BindItemsToState(b);
    b->wActiveDialogId = 2910;
    EnablePass(hDlg, b);
    // Control 0 adds no redraw bit of its own and just carries out the pending one set above.
    PaperTypeDialogRefreshItem(hDlg, 0, 0);
    // The context and block must be in place before this point: the new procedure looks up its
    // predecessor in the context, and filling the list sends notifications that Notify handles
    // through it.
    if (HWND list = GetDlgItem(hDlg, 2911))
        c->pfnListView = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FullRowListViewProc)));
    AddColumns(c);
    FillRows(c);
}

// ---- dialog 2920 ----

void TypeRule(UIPARAMBLOCK* b, WORD, OPTIONLIST* l, WORD i)
{
    OPTIONRECORD& r = pOptionRecords(l)[i];
    if (r.sValue == 2 && b->OHPInterLeave_Check.sCurrent == 1 && b->lpOIPaperTray != nullptr &&
        b->lpOIPaperTray->sCurrent == Cur(b->lpPaperTypeTray))
        r.sState = 4;
}

void Fill(HWND hDlg, PAPERTYPEEDITCTX* c, WORD id, OPTIONLIST* l, WORD* map, PFNFILLRULE rule)
{
    if (l == nullptr)
        return;
    FILLSPEC fill{};
    fill.wControl = id;
    fill.pfnRule = rule;
    // Each map has room for 64 values. A list of 65 options would write its last value into the
    // next map, so longer lists are filled without one.
    fill.pwValueMap = l->sCount <= 64 ? map : nullptr;
    wFillOptionCombo(hDlg, c->pBlock, l, fill);
}

// Carries out the pending redraws: bit 2 is the type combo, 8 the weight, 0x10 the colour and 4
// the punch check. Each bit is cleared before its work, so a request raised during a refill is not
// lost.
void EditUpdate(HWND hDlg)
{
    PAPERTYPEEDITCTX* c = EditCtx(hDlg);
    if (c == nullptr || c->pBlock == nullptr)
        return;
    UIPARAMBLOCK* b = c->pBlock;
    DWORD* w = pRedrawWord(b, REDRAW_PAPERTYPEEDIT);
    if (*w & 2) {
        *w &= ~2u;
        Fill(hDlg, c, 2921, b->lpMediaType, c->pwTypeMap, TypeRule);
    }
    if (*w & 8) {
        *w &= ~8u;
        Fill(hDlg, c, 2923, b->lpWeight, c->pwWeightMap, nullptr);
    }
    if (*w & 0x10) {
        *w &= ~0x10u;
        Fill(hDlg, c, 2925, b->lpPaperColor, c->pwColourMap, nullptr);
    }
    if (*w & 4) {
        *w &= ~4u;
        CheckDlgButton(hDlg, 2927, b->PaperPunch_Check.sCurrent == 1 ? BST_CHECKED : BST_UNCHECKED);
    }
}

void EditInit(HWND hDlg, UIPARAMBLOCK* b)
{
    PAPERTYPEEDITCTX* c = pCreateWindowContext<PAPERTYPEEDITCTX>(hDlg);
    if (c == nullptr)
        return;
    c->hDlg = hDlg;
    c->pBlock = b;
    // The 192 entries are split into three runs of 64, the same limit that Fill tests against.
    c->pwMaps = c->awMaps;
    c->pwTypeMap = c->awMaps;
    c->pwWeightMap = c->awMaps + 64;
    c->pwColourMap = c->awMaps + 128;
    if (b == nullptr)
        return;
    *pRedrawWord(b, REDRAW_PAPERTYPEEDIT) = 0x1E;
    CheckDlgButton(hDlg, 2927, b->PaperPunch_Check.sCurrent == 1 ? BST_CHECKED : BST_UNCHECKED);
    BindItemsToState(b);
    b->wActiveDialogId = 2920;
    EnablePass(hDlg, b);
    EditUpdate(hDlg);
}

// Takes over the combo's selection into the list, index and value together so that they agree.
// False means nothing was changed, and the caller then skips its refresh.
bool SelectOption(HWND hDlg, WORD id, OPTIONLIST* l)
{
    if (l == nullptr)
        return false;
    const WORD i = wSelectedComboOption(GetDlgItem(hDlg, id), l);
    if (i == 0xFFFF)
        return false;
    l->sCurrentIndex = static_cast<SHORT>(i);
    l->sCurrent = pOptionRecords(l)[i].sValue;
    return true;
}

void EditCommand(HWND hDlg, WPARAM wParam)
{
    PAPERTYPEEDITCTX* c = EditCtx(hDlg);
    if (c == nullptr || c->pBlock == nullptr)
        return;
    UIPARAMBLOCK* b = c->pBlock;
    const WORD id = LOWORD(wParam);
    const bool sel = HIWORD(wParam) == CBN_SELCHANGE;
    switch (id) {
    case 2921:
        if (sel && SelectOption(hDlg, 2921, b->lpMediaType)) {
            PaperTypeEditDialogRefreshItem(hDlg, 2921, static_cast<WORD>(b->lpMediaType->sCurrent));
            // Type and weight are refilled as a pair, the changed one first, because a new choice
            // in one can change what the other allows.
            PaperTypeEditDialogRefreshItem(hDlg, 2923, static_cast<WORD>(Cur(b->lpWeight)));
        }
        return;
    case 2923:
        if (sel && SelectOption(hDlg, 2923, b->lpWeight)) {
            PaperTypeEditDialogRefreshItem(hDlg, 2923, static_cast<WORD>(b->lpWeight->sCurrent));
            PaperTypeEditDialogRefreshItem(hDlg, 2921, static_cast<WORD>(Cur(b->lpMediaType)));
        }
        return;
    case 2925:
        if (sel && SelectOption(hDlg, 2925, b->lpPaperColor))
            PaperTypeEditDialogRefreshItem(hDlg, 2925, static_cast<WORD>(b->lpPaperColor->sCurrent));
        return;
    case 2927:
        // The block's value is flipped and the button is then drawn from it, so the block decides
        // what is shown. A value other than 1 counts as off and becomes 1.
        b->PaperPunch_Check.sCurrent = b->PaperPunch_Check.sCurrent == 1 ? 0 : 1;
        PaperTypeEditDialogRefreshItem(hDlg, 2927, static_cast<WORD>(b->PaperPunch_Check.sCurrent));
        return;
    case IDOK:
    case IDCANCEL:
        // Nothing is saved here: the edits are already in the snapshot, and the caller keeps or
        // drops it by the result.
        vFreeWindowContext(hDlg);
        EndDialog(hDlg, static_cast<INT_PTR>(wParam));
        return;
    default: return;
    }
}

}  // namespace

LRESULT CALLBACK FullRowListViewProc(HWND hList, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // The saved procedure sits in the third field of the parent's context.
    auto* fields = pWindowContext<void*>(GetParent(hList));
    // The context is gone once Exit has run; the default window procedure then takes over instead
    // of a null call.
    WNDPROC old = fields != nullptr ? reinterpret_cast<WNDPROC>(fields[2]) : nullptr;
    // Widens the damaged area to the full client width, so that whole rows are redrawn. Damage
    // from x 50 to 90 in a client 450 wide becomes 0 to 450, with top and bottom unchanged. The
    // area must be invalidated after BeginPaint and EndPaint, which mark it as painted; the old
    // procedure's own paint then picks up the wider area.
    if (uMsg == WM_PAINT) {
        PAINTSTRUCT ps{};
        HDC dc = BeginPaint(hList, &ps);
        RECT clip{};
        GetClipBox(dc, &clip);
        RECT client{};
        GetClientRect(hList, &client);
        clip.left = client.left;
        clip.right = client.right;
        EndPaint(hList, &ps);
        InvalidateRect(hList, &clip, FALSE);
    }
    return old != nullptr ? CallWindowProcW(old, hList, uMsg, wParam, lParam)
                          : DefWindowProcW(hList, uMsg, wParam, lParam);
}

// Answers 1 when the control belongs to this dialog and 0 for other ids or a missing context. The
// bit is set first and drawn at once, so a caller just changes the block and calls this.
INT PaperTypeDialogRefreshItem(HWND hDlg, WORD wControl, WORD)
{
    PAPERTYPECTX* c = Ctx(hDlg);
    if (c == nullptr || c->pBlock == nullptr)
        return 0;
    DWORD* w = pRedrawWord(c->pBlock, REDRAW_PAPERTYPE);
    if (wControl == 2913)
        *w |= 2;
    else if (wControl != 0)
        return 0;
    if (*w & 2) {
        *w &= ~2u;
        CheckDlgButton(hDlg, 2913, c->pBlock->OHPInterLeave_Check.sCurrent == 1 ? BST_CHECKED : BST_UNCHECKED);
    }
    return 1;
}

// Maps a control to its redraw bit and updates at once. The bits must match those tested in
// EditUpdate, and bits still pending from earlier are drawn in the same call.
INT PaperTypeEditDialogRefreshItem(HWND hDlg, WORD wControl, WORD)
{
    PAPERTYPEEDITCTX* c = EditCtx(hDlg);
    if (c == nullptr || c->pBlock == nullptr)
        return 0;
    DWORD* w = pRedrawWord(c->pBlock, REDRAW_PAPERTYPEEDIT);
    switch (wControl) {
    case 2921: *w |= 2; break;
    case 2923: *w |= 8; break;
    case 2925: *w |= 0x10; break;
    case 2927: *w |= 4; break;
    default: return 0;
    }
    EditUpdate(hDlg);
    return 1;
}

INT_PTR CALLBACK PaperTypeDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_INITDIALOG) {
        Init(hDlg, reinterpret_cast<UIPARAMBLOCK*>(lParam));
        return TRUE;
    }
    // Stands before the null test below, which would otherwise swallow IDOK and IDCANCEL and leave
    // a dialog without a context open for good.
    if (bEndDialogWithoutContext(hDlg, uMsg, wParam))
        return TRUE;
    PAPERTYPECTX* c = Ctx(hDlg);
    if (c == nullptr)
        return FALSE;
    switch (uMsg) {
    // Command may free the context on IDOK or IDCANCEL, so c must not be touched after it returns.
    case WM_COMMAND: Command(hDlg, wParam); return TRUE;
    case WM_NOTIFY: Notify(hDlg, reinterpret_cast<const NMHDR*>(lParam)); return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        BeginPaint(hDlg, &ps);
        EndPaint(hDlg, &ps);
        return TRUE;
    }
    case WM_DRAWITEM: {
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (dis == nullptr || dis->CtlID != 2911)
            return FALSE;
        DrawRow(c, dis);
        return TRUE;
    }
    case WM_HELP:
    case WM_CONTEXTMENU: return bHandleHelp(hDlg, c->pBlock, uMsg, wParam, lParam, 0);
    default: return FALSE;
    }
}

INT_PTR CALLBACK PaperTypeEditDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_INITDIALOG) {
        EditInit(hDlg, reinterpret_cast<UIPARAMBLOCK*>(lParam));
        return TRUE;
    }
    if (bEndDialogWithoutContext(hDlg, uMsg, wParam))
        return TRUE;
    PAPERTYPEEDITCTX* c = EditCtx(hDlg);
    if (c == nullptr)
        return FALSE;
    switch (uMsg) {
    case WM_COMMAND: EditCommand(hDlg, wParam); return TRUE;
    case WM_HELP:
    case WM_CONTEXTMENU: return bHandleHelp(hDlg, c->pBlock, uMsg, wParam, lParam, 0);
    default: return FALSE;
    }
}

}  // namespace rxpi
