// The N-up details dialog (2900): pages per sheet, page order and border in
// three owner-drawn combos with small pictures. It changes the session's
// block directly; the Setup page puts the kept values back on Cancel.
#include "engine/engine.h"
#include "pages/setup_page.h"
#include "pages/setupdialogs.h"
#include "rx/winbase.h"
#include "setlib/pictures.h"
#include "settings/uiblock.h"

namespace rxpi {

namespace {

// The first range has 12 bitmaps, at indexes 0 to 11, the second 14, at 12 to 25.
constexpr int kItemBitmaps = 26;   // 10000 to 10011, 10020 to 10033

// The three map pointers point into awMaps of the same object, so the context must not be copied
// or moved once Init has set them.
struct NUPDETAILSCTX {
    DIALOGCONTEXT dlg;
    WORD* pwLayoutMap;
    WORD* pwOrderMap;
    WORD* pwBorderMap;
    // 64 words for each combo. A list with more than 64 options is filled without a map.
    WORD awMaps[192];
    // Loaded in Init, used by every item drawn and freed in Close. Entries can be null when a
    // bitmap did not load.
    HBITMAP ahbm[kItemBitmaps];
};

NUPDETAILSCTX* Ctx(HWND h) { return pWindowContext<NUPDETAILSCTX>(h); }
// A missing list reads as 0, a value none of the layout and orientation tests in this dialog looks
// for.
SHORT Cur(const OPTIONLIST* l) { return l != nullptr ? l->sCurrent : 0; }
SHORT Cur(const VALUELIST* l) { return l != nullptr ? l->sCurrent : 0; }
bool TwoUp(SHORT layout) { return layout == 1 || layout == 8; }

// Turns a bitmap id into its handle: 10020 is index 12 and 10033 index 25. Ids outside both
// ranges, such as the 0 of an item without a picture, give null.
HBITMAP Bitmap(NUPDETAILSCTX* c, UINT id)
{
    if (id >= 10000 && id <= 10011)
        return c->ahbm[id - 10000];
    if (id >= 10020 && id <= 10033)
        return c->ahbm[12 + id - 10020];
    return nullptr;
}

void LoadBitmaps(NUPDETAILSCTX* c)
{
    for (UINT i = 0; i < 12; ++i)
        c->ahbm[i] = hLoadPictureBitmap(10000 + i);
    for (UINT i = 0; i < 14; ++i)
        c->ahbm[12 + i] = hLoadPictureBitmap(10020 + i);
}

// Each handle is cleared after deletion, so a second call deletes nothing twice.
void FreeBitmaps(NUPDETAILSCTX* c)
{
    for (HBITMAP& h : c->ahbm)
        if (h != nullptr) {
            DeleteObject(h);
            h = nullptr;
        }
}

// The bitmap handles live in the context, so they are deleted before it is freed.
void Close(HWND hDlg)
{
    if (NUPDETAILSCTX* c = Ctx(hDlg))
        FreeBitmaps(c);
    vFreeWindowContext(hDlg);
}

// The options of lpOrder that the order combo offers for the layout.
void OrderRange(UIPARAMBLOCK* b, int* first, int* last)
{
    if (TwoUp(Cur(b->lpLayout))) {
        // Records 0 and 1 are the two-up orders for portrait, 2 and 3 those for landscape; 4 to 7
        // belong to the other layouts.
        const bool portrait = Cur(b->lpOrientation) == 1;
        *first = portrait ? 0 : 2;
        *last = *first + 1;
    } else {
        *first = 4;
        *last = 7;
    }
}

// Rule handed to the filler for the pages combo: value 20 gets state 4. FillPages sets all states
// back to 1 afterwards, so the mark does not outlast the fill.
void LayoutRule(UIPARAMBLOCK*, WORD, OPTIONLIST* l, WORD i)
{
    OPTIONRECORD& r = pOptionRecords(l)[i];
    if (r.sValue == 20)
        r.sState = 4;
}

// Rule for the order combo, the counterpart of OrderRange. Layout 8 in landscape puts records 0, 1
// and 4 to 7 into state 4 and leaves 2 and 3; layout 5 does so to 0 to 3 and leaves 4 to 7. It
// sets state 4 but does not undo it.
void OrderRule(UIPARAMBLOCK* b, WORD, OPTIONLIST* l, WORD i)
{
    OPTIONRECORD& r = pOptionRecords(l)[i];
    const SHORT layout = Cur(b->lpLayout);
    if (i >= 4 && i <= 7) {
        if (TwoUp(layout))
            r.sState = 4;
    } else if (i <= 3) {
        if (TwoUp(layout)) {
            const bool landscape = Cur(b->lpOrientation) == 2, portrait = Cur(b->lpOrientation) == 1;
            if ((i <= 1 && landscape) || (i >= 2 && portrait))
                r.sState = 4;
        } else if (layout == 5 || layout == 6 || layout == 7 || layout == 10) {
            r.sState = 4;
        }
    }
}

void FillPages(HWND hDlg, NUPDETAILSCTX* c)
{
    UIPARAMBLOCK* b = c->dlg.pBlock;
    OPTIONLIST* l = b->lpLayout;
    if (l == nullptr)
        return;
    FILLSPEC fill{};
    fill.wControl = 2902;
    fill.bOwnerDrawn = true;
    fill.pfnRule = LayoutRule;
    fill.pwValueMap = l->sCount <= 64 ? c->pwLayoutMap : nullptr;
    wFillOptionCombo(hDlg, b, l, fill);
    OPTIONRECORD* r = pOptionRecords(l);
    for (SHORT i = 0; i < l->sCount; ++i) {
        r[i].sIndex = i;
        r[i].sState = 1;
    }
}

void FillOrder(HWND hDlg, NUPDETAILSCTX* c)
{
    UIPARAMBLOCK* b = c->dlg.pBlock;
    OPTIONLIST* l = b->lpOrder;
    if (l == nullptr)
        return;
    // Taken before the fill, so that the check below is made on the order the user had.
    const SHORT kept = l->sCurrent;
    FILLSPEC fill{};
    fill.wControl = 2904;
    fill.bOwnerDrawn = true;
    fill.pfnRule = OrderRule;
    fill.pwValueMap = l->sCount <= 64 ? c->pwOrderMap : nullptr;
    wFillOptionCombo(hDlg, b, l, fill);
    if (ComboIndexOfValue(l, kept) != 0xFFFF)
        return;
    // The order the layout does not offer: the first of its own orders.
    if (TwoUp(Cur(b->lpLayout))) {
        l->sCurrent = l->sDefault;
        l->sCurrentIndex = Cur(b->lpOrientation) == 1 ? 0 : 2;
    } else {
        // Value 3 goes with record 4, the first of the range 4 to 7 that OrderRange gives for
        // these layouts.
        l->sCurrent = 3;
        l->sCurrentIndex = 4;
    }
    vSelectComboValue(hDlg, 2904, l, l->sCurrent);
}

void FillBorder(HWND hDlg, NUPDETAILSCTX* c)
{
    UIPARAMBLOCK* b = c->dlg.pBlock;
    OPTIONLIST* l = b->lpBorder2;
    if (l == nullptr)
        return;
    // No rule is set, as the borders do not depend on layout or orientation here.
    FILLSPEC fill{};
    fill.wControl = 2906;
    fill.bOwnerDrawn = true;
    fill.pwValueMap = l->sCount <= 64 ? c->pwBorderMap : nullptr;
    wFillOptionCombo(hDlg, b, l, fill);
}

// Bit 0 of the redraw word opens the gate, and bits 2, 4 and 8 choose the combos. A word of 5
// refills just the order combo. Without a dialog context the bits are cleared but nothing is
// filled; pBlock serves that case alone.
void Update(HWND hDlg, UIPARAMBLOCK* pBlock)
{
    NUPDETAILSCTX* c = hDlg != nullptr ? Ctx(hDlg) : nullptr;
    UIPARAMBLOCK* b = c != nullptr ? c->dlg.pBlock : pBlock;
    if (b == nullptr)
        return;
    DWORD* w = pRedrawWord(b, REDRAW_NUPDETAILS);
    if (!(*w & 1))
        return;
    *w &= ~1u;
    if (*w & 2) {
        *w &= ~2u;
        if (c != nullptr)
            FillPages(hDlg, c);
    }
    // Comes after the pages, because which orders are offered depends on the layout.
    if (*w & 4) {
        *w &= ~4u;
        if (c != nullptr)
            FillOrder(hDlg, c);
    }
    if (*w & 8) {
        *w &= ~8u;
        if (c != nullptr) {
            FillBorder(hDlg, c);
            // lpBorder follows the list shown in the dialog, so both hold the same border value
            // after a fill.
            if (b->lpBorder != nullptr)
                b->lpBorder->sCurrent = Cur(b->lpBorder2);
        }
    }
}

// Creates the context, then fills the combos. A null block leaves the combos empty, and Command
// and DrawItem return early for it.
void Init(HWND hDlg, UIPARAMBLOCK* b)
{
    NUPDETAILSCTX* c = pCreateWindowContext<NUPDETAILSCTX>(hDlg);
    if (c == nullptr)
        return;
    c->dlg.hDlg = hDlg;
    c->dlg.pBlock = b;
    c->pwLayoutMap = c->awMaps;
    c->pwOrderMap = c->awMaps + 64;
    c->pwBorderMap = c->awMaps + 128;
    LoadBitmaps(c);
    if (b == nullptr)
        return;
    *pRedrawWord(b, REDRAW_NUPDETAILS) = 31;
    // The 31 just stored includes bits 1, 2, 4 and 8, so this call fills all three combos.
    Update(hDlg, nullptr);
}

// Selects the option the combo entry stands for; false when none.
bool Select(HWND hDlg, WORD id, OPTIONLIST* l)
{
    if (l == nullptr)
        return false;
    // Without a selection the list keeps its old value and index, and the caller skips the
    // refresh.
    const WORD i = wSelectedComboOption(GetDlgItem(hDlg, id), l);
    if (i == 0xFFFF)
        return false;
    l->sCurrentIndex = static_cast<SHORT>(i);
    l->sCurrent = pOptionRecords(l)[i].sValue;
    return true;
}

// Handles closing and selections. A choice goes into the block at once, then the combos it affects
// are refilled.
void Command(HWND hDlg, WPARAM wParam)
{
    NUPDETAILSCTX* c = Ctx(hDlg);
    if (c == nullptr || c->dlg.pBlock == nullptr)
        return;
    UIPARAMBLOCK* b = c->dlg.pBlock;
    b->wActiveDialogId = 2900;
    const WORD id = LOWORD(wParam);
    if (id == IDOK || id == IDCANCEL) {
        // OK and Cancel both just close, as the selections are already in the block. c must not be
        // used after this.
        Close(hDlg);
        EndDialog(hDlg, static_cast<INT_PTR>(wParam));
        return;
    }
    if (HIWORD(wParam) != CBN_SELCHANGE)
        return;
    switch (id) {
    case 2902:
        if (!Select(hDlg, 2902, b->lpLayout))
            return;
        if (b->lpOrder != nullptr) {
            const SHORT o = b->lpOrder->sCurrent;
            // Orders 1 and 2 go with two-up layouts, 3 to 6 with the rest. Going to layout 8 with
            // order 5 makes it 1; going from there to layout 5 makes 1 into 3. Done before the
            // refresh, so FillOrder starts from an order that suits the layout.
            if (TwoUp(b->lpLayout->sCurrent)) {
                if (o >= 3 && o <= 6)
                    b->lpOrder->sCurrent = 1;
            } else if (o == 1 || o == 2) {
                b->lpOrder->sCurrent = 3;
            }
        }
        // Two separate calls, since each one overwrites the redraw word and fills a single combo.
        NupDetailsDialogRefreshItem(hDlg, 2902, static_cast<WORD>(b->lpLayout->sCurrent));
        NupDetailsDialogRefreshItem(hDlg, 2904, static_cast<WORD>(Cur(b->lpOrder)));
        return;
    case 2904:
        if (Select(hDlg, 2904, b->lpOrder))
            NupDetailsDialogRefreshItem(hDlg, 2904, static_cast<WORD>(b->lpOrder->sCurrent));
        return;
    case 2906:
        if (Select(hDlg, 2906, b->lpBorder2))
            NupDetailsDialogRefreshItem(hDlg, 2906, static_cast<WORD>(b->lpBorder2->sCurrent));
        return;
    default: return;
    }
}

// Picks picture and mask for an item. Order 2 in landscape gives image 10023 with mask 10032.
// Values outside 1 to 6 leave both ids 0, and no picture is drawn.
void ItemImageIds(UIPARAMBLOCK* b, WORD id, SHORT v, UINT* image, UINT* mask)
{
    const bool portrait = Cur(b->lpOrientation) == 1;
    *image = *mask = 0;
    if (id == 2902) {
        vComboItemImageIds(125, v, Cur(b->lpOrientation), image, mask);
        return;
    }
    if (v == 1 || v == 2) {
        *image = (portrait ? 10020 : 10022) + (v - 1);
        *mask = portrait ? 10033 : 10032;
    } else if (v >= 3 && v <= 6) {
        const SHORT layout = Cur(b->lpLayout);
        // Layout 5 turns the sheet, so its pictures are swapped: order 4 in portrait gives 10029
        // with mask 10033 instead of 10025 with 10032.
        const bool upright = (portrait && layout != 5) || (!portrait && layout == 5);
        *image = (upright ? 10024 : 10028) + (v - 3);
        *mask = upright ? 10032 : 10033;
    }
}

void Blit(HDC dc, HBITMAP bm, int x, int y, int w, int h, DWORD rop)
{
    HDC mem = CreateCompatibleDC(dc);
    if (mem == nullptr)
        return;
    HGDIOBJ old = SelectObject(mem, bm);
    BitBlt(dc, x, y, w, h, mem, 0, 0, rop);
    // The cached bitmap must leave this DC: a bitmap can be selected into one DC at a time, and
    // FreeBitmaps could not delete it while selected.
    SelectObject(mem, old);
    DeleteDC(mem);
}

void DrawItem(HWND hDlg, const DRAWITEMSTRUCT* pdis)
{
    NUPDETAILSCTX* c = Ctx(hDlg);
    if (c == nullptr || c->dlg.pBlock == nullptr)
        return;
    UIPARAMBLOCK* b = c->dlg.pBlock;
    const WORD id = static_cast<WORD>(pdis->CtlID);
    OPTIONLIST* l = id == 2902 ? b->lpLayout : id == 2904 ? b->lpOrder : b->lpBorder2;
    if (l == nullptr)
        return;
    const BOOL focus = (pdis->itemState & ODS_FOCUS) != 0 || (pdis->itemState & ODS_SELECTED) != 0;
    vDrawComboItemBackground(pdis, focus);
    // An empty combo sends itemID -1; its background is drawn, but there is no item to name.
    if (static_cast<int>(pdis->itemID) < 0)
        return;
    const SHORT value = static_cast<SHORT>(pdis->itemData);
    if (id != 2906) {
        UINT image = 0, mask = 0;
        ItemImageIds(b, id, value, &image, &mask);
        HBITMAP hm = Bitmap(c, mask), hi = Bitmap(c, image);
        int w = 0, h = 0;
        // The mask sets size and place, so no mask means no picture. AND clears the shape, XOR
        // fills it in. With an item 20 high and a bitmap 12 high, y is the item's top + 4.
        if (hm != nullptr && bBitmapSize(hm, &w, &h)) {
            const int x = pdis->rcItem.left + 3;
            const int y = pdis->rcItem.top + (pdis->rcItem.bottom - pdis->rcItem.top - h) / 2;
            Blit(pdis->hDC, hm, x, y, w, h, SRCAND);
            if (hi != nullptr)
                Blit(pdis->hDC, hi, x, y, w, h, SRCINVERT);
        }
    }
    // The item's name: the option of the item's value (within the orders the
    // layout offers).
    int first = 0, last = l->sCount - 1;
    if (id == 2904)
        OrderRange(b, &first, &last);
    const OPTIONRECORD* rec = pOptionRecords(l);
    // Falls back to the first option in range when no record has the value.
    LPCWSTR name = first < l->sCount ? rec[first].szName : u"";
    // Starting at first matters for the orders: a record for the other orientation with the same
    // value must not supply the name.
    for (int i = first; i <= last && i < l->sCount; ++i)
        if (rec[i].sValue == value) {
            name = rec[i].szName;
            break;
        }
    vDrawItemNameInDialogFont(pdis, name, id == 2906 ? 2 : 28, focus);
    (void)hDlg;
}

}  // namespace

// Replaces the whole redraw word, so requests still pending in it are lost. Returns 1 only for the
// three combos of a dialog that has its context and block.
INT NupDetailsDialogRefreshItem(HWND hDlg, WORD wControl, WORD)
{
    NUPDETAILSCTX* c = Ctx(hDlg);
    if (c == nullptr || c->dlg.pBlock == nullptr)
        return 0;
    DWORD* w = pRedrawWord(c->dlg.pBlock, REDRAW_NUPDETAILS);
    *w = 0;
    switch (wControl) {
    case 2902: *w = 1 | 2; break;
    case 2904: *w = 1 | 4; break;
    case 2906: *w = 1 | 8; break;
    default: return 0;
    }
    Update(hDlg, nullptr);
    return 1;
}

INT_PTR CALLBACK NupDetailsDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Handled before the context check, because Init is what creates the context.
    if (uMsg == WM_INITDIALOG) {
        Init(hDlg, reinterpret_cast<UIPARAMBLOCK*>(lParam));
        return TRUE;
    }
    if (bEndDialogWithoutContext(hDlg, uMsg, wParam))
        return TRUE;
    NUPDETAILSCTX* c = Ctx(hDlg);
    if (c == nullptr)
        return FALSE;
    switch (uMsg) {
    case WM_COMMAND: Command(hDlg, wParam); return TRUE;
    case WM_DRAWITEM: {
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // DrawItem takes any id but 2902 and 2904 for the border combo, so other controls are
        // turned away here.
        if (dis == nullptr || (dis->CtlID != 2902 && dis->CtlID != 2904 && dis->CtlID != 2906))
            return FALSE;
        DrawItem(hDlg, dis);
        return TRUE;
    }
    case WM_HELP:
    case WM_CONTEXTMENU: return bHandleHelp(hDlg, c->dlg.pBlock, uMsg, wParam, lParam, 0);
    default: return FALSE;
    }
}

}  // namespace rxpi
