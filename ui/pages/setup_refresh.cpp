// The display side of the Setup page: the refresh handler that turns a
// changed control into redraw bits, the page update that redraws the
// controls of each set bit, the fillers, the owner-drawn layout and
// output-method combos and the orientation, sort and collate pictures.
#include <cstring>

#include "engine/engine.h"
#include "engine/resolve.h"
#include "pages/pagecalc.h"
#include "pages/setup_page.h"
#include "rx/commctrl.h"
#include "rx/userres.h"
#include "rx/wingdi.h"
#include "setlib/pictures.h"
#include "setlib/previews.h"
#include "settings/devmode.h"
#include "settings/papercat.h"
#include "settings/uiblock.h"
#include "settings/userpaper.h"
#include "settings/usertypes.h"

namespace rxpi {

namespace {

// Draws the Setup page from the settings block. A changed control is looked up in a table that
// yields redraw bits; vUpdateSetupPage takes each bit it can serve out of the block's redraw word
// and updates the matching check boxes, edits, combos or pictures. Two combos draw their own items
// from bitmaps cached in the page context, using the same option lists that the fillers use.
// Pictures, bitmaps and the font are created once per page, borrowed while drawing and released
// together at the end.
SETUPPAGECTX* Ctx(HWND h) { return pWindowContext<SETUPPAGECTX>(h); }
// Returns null when the window has no context, and the fillers and the refresh handler then do
// nothing.
UIPARAMBLOCK* BlockOf(HWND h)
{
    SETUPPAGECTX* c = Ctx(h);
    return c != nullptr ? c->page.pBlock : nullptr;
}
SHORT Cur(const OPTIONLIST* l) { return l != nullptr ? l->sCurrent : 0; }
SHORT Cur(const VALUELIST* l) { return l != nullptr ? l->sCurrent : 0; }

// One row covers the ids from wFirst to wLast, both included. dwSecond holds bits for a second
// update after the first has finished, or 0 when one pass is enough.
struct REDRAWROW {
    WORD wFirst, wLast;
    DWORD dwBits;
    DWORD dwSecond;
};
// The ranges do not overlap, so the order of the rows does not matter. Bits are shared on purpose:
// 136, 137 and 186 all give 0x1000, because the punch check and its two combos are redrawn
// together.
const REDRAWROW kRedraw[] = {
    {103, 103, 0x8000, 0},       {106, 107, 0x1, 0},          {111, 111, 0x2, 0},
    {114, 114, 0x4, 0},          {116, 116, 0x8, 0},          {120, 120, 0x10, 0},
    {174, 174, 0x40, 0},         {176, 176, 0x20, 0},         {123, 123, 0x100, 0},
    {124, 124, 0x80, 0x280},     {125, 125, 0x280, 0},        {127, 127, 0x80000080, 0},
    {129, 129, 0x80000080, 0x800}, {130, 131, 0x800, 0},      {136, 137, 0x1000, 0},
    {186, 186, 0x1000, 0},       {155, 155, 0x400, 0},        {177, 177, 0x2000, 0},
    {178, 178, 0x4000, 0},       {139, 139, 0x10000, 0},      {172, 172, 0x20000, 0},
    {141, 141, 0x40000, 0},      {142, 142, 0x80000, 0},      {143, 143, 0x100000, 0},
    {157, 157, 0x200000, 0},     {180, 180, 0x400000, 0},     {187, 188, 0x800000, 0},
    {163, 164, 0x4000000, 0},    {122, 122, 0x80000000, 0},   {132, 135, 0x80000000, 0},
    {159, 162, 0x80000000, 0},
};

// A control that is not on the page is skipped, so callers need no test of their own.
void SetCheck(HWND hPage, int id, BOOL on)
{
    if (hPage != nullptr && GetDlgItem(hPage, id) != nullptr)
        CheckDlgButton(hPage, id, on ? BST_CHECKED : BST_UNCHECKED);
}

// The picture's static is cleared with the button face, then the picture is
// painted over it.
void PaintPicture(HWND hPage, int id, HGLOBAL pic)
{
    HWND h = GetDlgItem(hPage, id);
    if (h == nullptr)
        return;
    // The static's rectangle comes in screen coordinates and must be converted, because the page's
    // DC draws in client coordinates.
    RECT rc{};
    GetWindowRect(h, &rc);
    vScreenToClientRect(hPage, &rc);
    HDC dc = GetDC(hPage);
    if (dc != nullptr) {
        HBRUSH br = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
        FillRect(dc, &rc, br);
        DeleteObject(br);
        ReleaseDC(hPage, dc);
    }
    // Without a picture the area is still cleared, so no older picture stays visible.
    if (pic != nullptr)
        PaintPictureCtrl(pic, nullptr);
}

// The layout words that follow the N-up and booklet checks.
void DeriveLayoutWords(UIPARAMBLOCK* b)
{
    // N-up wins over booklet. With both on, the words are 1 and 1; with booklet alone they are 1
    // and 2; with neither they are 0 and 0.
    SHORT check = 0, select = 0;
    if (b->Nup_Check.sCurrent == 1) {
        check = 1;
        select = 1;
    } else if (b->Booklet_Check.sCurrent != 0) {
        check = 1;
        select = 2;
    }
    b->Layout_Check.sCurrent = check;
    if (b->lpLayout_Select != nullptr)
        b->lpLayout_Select->sCurrent = select;
}

// ---- fillers' extra rules ----

void OriginalSizeRule(UIPARAMBLOCK* b, WORD wControl, OPTIONLIST* l, WORD i)
{
    // Sets the state of one option; 1 is the state that the item drawing counts as allowed.
    // Rotated sizes, aliases and codes with 0x400 get 4, the custom entry 512 gets 1, and the two
    // marking calls come last so that they see these results.
    OPTIONRECORD& r = pOptionRecords(l)[i];
    if (bIsRotatedPaperCode(r.sValue) || (r.sValue & 0x400) || bIsPaperAlias(r.sValue))
        r.sState = 4;
    if (r.sValue == 512)
        r.sState = 1;
    vMarkPaperOptionByMediaRules(b, wControl, i);
    vMarkUserPaperOption(b, wControl, i);
}

void OutputSizeRule(UIPARAMBLOCK* b, WORD wControl, OPTIONLIST* l, WORD i)
{
    // Unlike the original size, the custom entry is set to 1 only when the graphics mode is not 1.
    // The 0x400 test comes after the media rules, so for those codes 4 replaces whatever the rules
    // have set.
    OPTIONRECORD& r = pOptionRecords(l)[i];
    if (r.sValue == 512 && Cur(b->lpGraphicsMode) != 1)
        r.sState = 1;
    vMarkPaperOptionByMediaRules(b, wControl, i);
    if (r.sValue & 0x400)
        r.sState = 4;
    vMarkUserPaperOption(b, wControl, i);
}

// A user paper shows the name its entry has now.
LPCWSTR UserPaperName(UIPARAMBLOCK* b, WORD, SHORT sValue, LPWSTR buffer, int cch)
{
    // User papers are numbered from 1, so number 3 is entry 2 of the array; 0 means that the code
    // is no user paper. Null is returned when there is no entry name to show.
    const int n = nUserPaperNumber(sValue);
    if (n == 0 || b->pUserLists == nullptr || b->pUserLists->pUserPapers == nullptr)
        return nullptr;
    const USERPAPER& e = b->pUserLists->pUserPapers->aEntry[n - 1];
    if (e.szName[0] == 0)
        return nullptr;
    int k = 0;
    // Two limits apply. cch - 1 leaves room for the terminator written below, and
    // USERPAPER_NAME_CCH stops the loop at the end of a stored name that fills its whole array.
    for (; k < cch - 1 && k < USERPAPER_NAME_CCH && e.szName[k] != 0; ++k)
        buffer[k] = e.szName[k];
    buffer[k] = 0;
    return buffer;
}

// Packs a combo's differences into a FILLSPEC so that the combos share one filling routine. The
// defaults describe a plain list without extra rules or names.
void Fill(HWND hPage, UIPARAMBLOCK* b, OPTIONLIST* l, WORD id, bool ownerDrawn = false,
          PFNFILLRULE rule = nullptr, PFNFILLNAME name = nullptr, void (*before)(UIPARAMBLOCK*) = nullptr)
{
    FILLSPEC fill{id, ownerDrawn, rule, name, before, nullptr};
    wFillOptionCombo(hPage, b, l, fill);
}

}  // namespace

// ---- fillers --------------------------------------------------------------------------------------

#define RX_FILLER(fn, member, id, ...)                  \
    void fn(HWND hPage)                                 \
    {                                                   \
        UIPARAMBLOCK* b = BlockOf(hPage);               \
        if (b != nullptr)                               \
            Fill(hPage, b, b->member, id, ##__VA_ARGS__); \
    }
// Each filler finds the block through the page window, so it does nothing without a context. Only
// the two paper sizes have rules, user names and a preparing step. The value true marks 125 and
// 172 as owner-drawn, which must agree with the ids that vDrawSetupComboItem serves.
RX_FILLER(vFillOriginalSizeCombo, lpMediaSize, 111, false, OriginalSizeRule, UserPaperName, vEvaluatePaperPseudoItems)
RX_FILLER(vFillOutputSizeCombo, lpOutputPaper, 114, false, OutputSizeRule, UserPaperName, vEvaluatePaperPseudoItems)
RX_FILLER(vFillPaperSourceCombo, lpMediaSource, 120)
RX_FILLER(vFillMediaTypeCombo, lpMediaType, 122)
RX_FILLER(vFillLayoutCombo, lpLayout, 125, true)
RX_FILLER(vFillStapleCombo, lpStaple, 131)
RX_FILLER(vFillPunchCombo, lpPunch, 137)
RX_FILLER(vFillOutputTrayCombo, lpOutputTray, 139)
RX_FILLER(vFillOutputOrderCombo, lpOutputOrder, 141)
RX_FILLER(vFillOutputMethodCombo, lpOutputMethod, 172, true)
RX_FILLER(vFillBindPositCombo, lpBindPosit, 174)
RX_FILLER(vFillPrintTypeCombo, lpPRNType, 176)
RX_FILLER(vFillPunchHolesCombo, lpPunchHoles, 186)
RX_FILLER(vFillFoldStapleCombo, lpFoldStaple, 188)
#undef RX_FILLER

// ---- refresh --------------------------------------------------------------------------------------

DWORD dwSetupRedrawBits(WORD wControl, DWORD* pdwSecond)
{
    for (const REDRAWROW& r : kRedraw)
        if (wControl >= r.wFirst && wControl <= r.wLast) {
            if (pdwSecond != nullptr)
                *pdwSecond = r.dwSecond;
            return r.dwBits;
        }
    // An unknown control gives 0 for both steps. The second word is cleared too, so a caller never
    // acts on an old value.
    if (pdwSecond != nullptr)
        *pdwSecond = 0;
    return 0;
}

// Redraws what depends on one control and returns 1 if the control has a row in the table,
// otherwise 0. Bits left over from earlier are dropped first, so only this control's sections run.
INT SetupPageRefreshItem(HWND hPage, WORD wControl, WORD)
{
    UIPARAMBLOCK* b = BlockOf(hPage);
    if (b == nullptr)
        return 0;
    DWORD* word = pRedrawWord(b, REDRAW_SETUP);
    *word = 0;
    DWORD second = 0;
    const DWORD bits = dwSetupRedrawBits(wControl, &second);
    if (bits == 0)
        return 0;
    *word |= bits;
    vUpdateSetupPage(hPage, nullptr);
    // The second pass starts after the first has used up its bits. For 124, the first pass sets
    // the check and the layout words with 0x80; the second, with 0x280, does so again and also
    // fills the layout combo.
    if (second != 0) {
        *word |= second;
        vUpdateSetupPage(hPage, nullptr);
    }
    return 1;
}

// The context's block takes precedence, and pBlock is used only when there is no window or
// context. In that case value corrections still happen, while sections that only touch controls
// wait with their bit set.
void vUpdateSetupPage(HWND hPage, UIPARAMBLOCK* pBlock)
{
    SETUPPAGECTX* ctx = hPage != nullptr ? Ctx(hPage) : nullptr;
    UIPARAMBLOCK* b = ctx != nullptr ? ctx->page.pBlock : pBlock;
    if (b == nullptr)
        return;
    DWORD& w = *pRedrawWord(b, REDRAW_SETUP);
    const bool win = hPage != nullptr && ctx != nullptr;
    // Tests and clears a bit in one step, so a section runs once per request. The bit is cleared
    // before the work, so a nested update does not repeat it.
    auto take = [&](DWORD bit) {
        if (!(w & bit))
            return false;
        w &= ~bit;
        return true;
    };
    // Sections that only touch controls keep their bit without a window.
    auto takeWin = [&](DWORD bit) { return win && take(bit); };

    // The stored number is brought into range even without a window: with a maximum of 999, a
    // value of 1200 becomes 999. The block is corrected before the edit is written, so the
    // EN_CHANGE this raises finds an equal value.
    if (take(0x8000)) {
        if (b->Copies.sCurrent > b->Copies.sMax)
            b->Copies.sCurrent = b->Copies.sMax;
        if (b->Copies.sCurrent < b->Copies.sMin)
            b->Copies.sCurrent = b->Copies.sMin;
        if (win && GetDlgItem(hPage, 103) != nullptr)
            SetDlgItemInt(hPage, 103, static_cast<WORD>(b->Copies.sCurrent), FALSE);
    }
    if (takeWin(0x1)) {
        const SHORT o = Cur(b->lpOrientation);
        SetCheck(hPage, 106, o == 1);
        SetCheck(hPage, 107, o == 2);
        vPaintSetupPictures(hPage, ctx, 0x1);
    }
    if (take(0x2))
        vFillOriginalSizeCombo(hPage);
    // The spin's range is set again here because the largest zoom depends on the original paper.
    // The maximum goes in the low word, as in InitPage.
    if (take(0x4)) {
        vFillOutputSizeCombo(hPage);
        if (win) {
            vSelectComboValue(hPage, 114, b->lpOutputPaper, Cur(b->lpOutputPaper));
            if (HWND spin = GetDlgItem(hPage, 117))
                SendMessageW(spin, UDM_SETRANGE, 0,
                             MAKELPARAM(LargestZoomForPaper(Cur(b->lpMediaSize)), b->Zoom.sMin));
        }
    }
    // Uses the general limits of the item. The tighter limit for the original paper is applied by
    // vClampZoom.
    if (take(0x8)) {
        if (b->Zoom.sCurrent > b->Zoom.sMax)
            b->Zoom.sCurrent = b->Zoom.sMax;
        if (b->Zoom.sCurrent < b->Zoom.sMin)
            b->Zoom.sCurrent = b->Zoom.sMin;
        if (win && GetDlgItem(hPage, 116) != nullptr)
            SetDlgItemInt(hPage, 116, static_cast<WORD>(b->Zoom.sCurrent), FALSE);
    }
    if (take(0x10))
        vFillPaperSourceCombo(hPage);
    if (take(0x10000))
        vFillOutputTrayCombo(hPage);
    if (take(0x40000))
        vFillOutputOrderCombo(hPage);
    // The check box and its picture show the same value, so they are always redrawn together; the
    // collate section below does likewise.
    if (takeWin(0x80000)) {
        SetCheck(hPage, 142, b->Sort_Check.sCurrent == 1);
        vPaintSetupPictures(hPage, ctx, 0x8);
    }
    if (takeWin(0x100000)) {
        SetCheck(hPage, 143, b->Collate_Check.sCurrent == 1);
        vPaintSetupPictures(hPage, ctx, 0x10);
    }
    if (takeWin(0x200000))
        SetCheck(hPage, 157, b->PaperLess_Check.sCurrent == 1);
    // The method also affects the output picture 167, which is therefore invalidated along with
    // the combo.
    if (take(0x20000)) {
        vFillOutputMethodCombo(hPage);
        if (win)
            vInvalidateOutputPicture(hPage, 167, b);
    }
    if (take(0x80000000))
        vFillMediaTypeCombo(hPage);
    if (take(0x800)) {
        SetCheck(hPage, 130, b->Staple_Check.sCurrent);
        vFillStapleCombo(hPage);
    }
    // One check box governs both punch combos, so all three are brought up to date under one bit.
    if (take(0x1000)) {
        SetCheck(hPage, 136, b->Punch_Check.sCurrent);
        vFillPunchCombo(hPage);
        vFillPunchHolesCombo(hPage);
    }
    if (takeWin(0x400))
        SetCheck(hPage, 155, b->BindMargin_Check.sCurrent);
    if (take(0x40))
        vFillBindPositCombo(hPage);
    if (take(0x20))
        vFillPrintTypeCombo(hPage);
    if (takeWin(0x2000))
        SetCheck(hPage, 177, b->Saddle_Check.sCurrent);
    if (take(0x800000)) {
        SetCheck(hPage, 187, b->FoldStaple_Check.sCurrent);
        vFillFoldStapleCombo(hPage);
    }
    if (takeWin(0x4000))
        SetCheck(hPage, 178, b->Trim_Check.sCurrent);
    if (takeWin(0x400000))
        SetCheck(hPage, 180, b->RePrint_Check.sCurrent);
    // 0x200 is looked at only inside this section, which is why the table pairs it with 0x80 as
    // 0x280. The layout words are derived before the combo is filled.
    if (take(0x80)) {
        SetCheck(hPage, 124, b->Nup_Check.sCurrent);
        DeriveLayoutWords(b);
        if (take(0x200))
            vFillLayoutCombo(hPage);
    }
    // Must follow the 0x80 section. When Layout_Check2 is off, the layout words derived there are
    // set back to 0 here.
    if (take(0x100)) {
        if (b->Layout_Check2.sCurrent == 1) {
            DeriveLayoutWords(b);
        } else {
            b->Layout_Check.sCurrent = 0;
            if (b->lpLayout_Select != nullptr)
                b->lpLayout_Select->sCurrent = 0;
        }
        SetCheck(hPage, 123, b->Layout_Check2.sCurrent == 1);
    }
    if (takeWin(0x4000000)) {
        const SHORT v = Cur(b->lpPreviewView);
        SetCheck(hPage, 163, v == 1);
        SetCheck(hPage, 164, v == 2);
    }
    // No section above serves these two bits, so they are dropped at the end instead of staying in
    // the word.
    w &= ~0x3000000u;
}

// ---- owner-drawn combos --------------------------------------------------------------------------

void vComboItemImageIds(WORD wControl, SHORT v, SHORT sOrientation, UINT* pidImage, UINT* pidMask)
{
    *pidImage = 0;
    *pidMask = 0;
    // The ids do not follow one fixed offset, hence two tables indexed by value minus 1. Value 6,
    // for example, gives image 10250 with mask 10251. Values outside 1 to 7 leave both ids at 0.
    if (wControl == 172) {
        if (v >= 1 && v <= 7) {
            static const UINT images[] = {10240, 10241, 10242, 10243, 10244, 10250, 10252};
            static const UINT masks[] = {10245, 10246, 10247, 10248, 10249, 10251, 10253};
            *pidImage = images[v - 1];
            *pidMask = masks[v - 1];
        }
        return;
    }
    // Any orientation other than 2 counts as portrait, including the 0 that stands for a missing
    // list.
    const bool portrait = sOrientation != 2;
    switch (v) {
    case 5: *pidImage = portrait ? 10004 : 10005; break;
    case 6: *pidImage = portrait ? 10006 : 10007; break;
    case 7: *pidImage = portrait ? 10008 : 10009; break;
    case 8: *pidImage = portrait ? 10000 : 10001; break;
    case 10: *pidImage = portrait ? 10002 : 10003; break;
    case 20: *pidImage = 10012; break;
    default: break;
    }
    // Values 5 and 8 take the opposite mask from the others. In portrait, 5 pairs image 10004 with
    // mask 10011, while 6 pairs 10006 with 10010. A value without an image still gets a mask id.
    if (v == 20)
        *pidMask = 10013;
    else if (v == 5 || v == 8)
        *pidMask = portrait ? 10011 : 10010;
    else
        *pidMask = portrait ? 10010 : 10011;
}

namespace {

// Maps a resource id to its slot, so 10013 is the last layout bitmap and 10253 the last method
// bitmap. Other ids, 0 included, give null. The handle still belongs to the context, so callers
// must not delete it.
HBITMAP CachedBitmap(SETUPPAGECTX* ctx, UINT id)
{
    if (id >= 10000 && id < 10000 + kLayoutBitmaps)
        return ctx->ahbmLayout[id - 10000];
    if (id >= 10240 && id < 10240 + kMethodBitmaps)
        return ctx->ahbmMethod[id - 10240];
    return nullptr;
}

void Blit(HDC dc, HBITMAP bm, int x, int y, int w, int h, DWORD rop)
{
    HDC mem = CreateCompatibleDC(dc);
    if (mem == nullptr)
        return;
    HGDIOBJ old = SelectObject(mem, bm);
    BitBlt(dc, x, y, w, h, mem, 0, 0, rop);
    // The bitmap is taken out of the memory DC before the DC is deleted, because the cached handle
    // is used again for later items.
    SelectObject(mem, old);
    DeleteDC(mem);
}

}  // namespace

void vDrawSetupComboItem(HWND hPage, const DRAWITEMSTRUCT* pdis)
{
    SETUPPAGECTX* ctx = Ctx(hPage);
    if (ctx == nullptr || ctx->page.pBlock == nullptr || pdis == nullptr)
        return;
    UIPARAMBLOCK* b = ctx->page.pBlock;
    const WORD id = static_cast<WORD>(pdis->CtlID);
    // Any id but 125 is treated as the output method. That holds because SetupPageProc sends only
    // 125 and 172 here.
    OPTIONLIST* l = id == 125 ? b->lpLayout : b->lpOutputMethod;
    if (l == nullptr)
        return;
    const BOOL focus = (pdis->itemState & ODS_FOCUS) != 0 || (pdis->itemState & ODS_SELECTED) != 0;
    vDrawComboItemBackground(pdis, focus);
    // An item number of -1 means that the combo has no item to show, so only the background is
    // drawn.
    if (static_cast<int>(pdis->itemID) < 0)
        return;
    const SHORT value = static_cast<SHORT>(pdis->itemData);
    // Icon: the mask with SRCAND, then the image with SRCINVERT.
    UINT idImage = 0, idMask = 0;
    vComboItemImageIds(id, value, Cur(b->lpOrientation), &idImage, &idMask);
    HBITMAP mask = CachedBitmap(ctx, idMask), image = CachedBitmap(ctx, idImage);
    const int x = pdis->rcItem.left + (id == 125 ? 3 : 1);
    int w = 0, h = 0;
    // The mask supplies the size for both bitmaps. Without a mask the image is not drawn either,
    // because SRCINVERT needs the area that the mask has cleared.
    if (mask != nullptr && bBitmapSize(mask, &w, &h)) {
        // Centres the icon vertically: an item from 10 to 34 with a 16 high icon starts at 10 +
        // (24 - 16) / 2 = 14.
        const int y = pdis->rcItem.top + (pdis->rcItem.bottom - pdis->rcItem.top - h) / 2;
        Blit(pdis->hDC, mask, x, y, w, h, SRCAND);
        if (image != nullptr)
            Blit(pdis->hDC, image, x, y, w, h, SRCINVERT);
    }
    // Text: the n-th allowed option's name (the first option when none).
    const OPTIONRECORD* rec = pOptionRecords(l);
    LPCWSTR name = l->sCount > 0 ? rec[0].szName : u"";
    UINT n = 0;
    // itemID counts only options in state 1, not all records. With the states 1, 4, 1, item 1 is
    // the third record, so this test has to match the entries that the combo was filled with.
    for (SHORT i = 0; i < l->sCount; ++i) {
        if (rec[i].sState != 1)
            continue;
        if (n++ == pdis->itemID) {
            name = rec[i].szName;
            break;
        }
    }
    SetBkMode(pdis->hDC, TRANSPARENT);
    // Disabled takes precedence over selected, so a greyed item keeps its grey text even while
    // highlighted.
    SetTextColor(pdis->hDC, GetSysColor((pdis->itemState & ODS_DISABLED) ? COLOR_GRAYTEXT
                                        : focus ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
    // The combo's own font (the page's).
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(pdis->hwndItem, WM_GETFONT, 0, 0));
    if (font == nullptr)
        font = reinterpret_cast<HFONT>(SendMessageW(hPage, WM_GETFONT, 0, 0));
    // Last resort when neither the combo nor the page reports a font. The context owns this one
    // and frees it with the pictures.
    if (font == nullptr)
        font = ctx->hItemFont;
    HGDIOBJ oldFont = font != nullptr ? SelectObject(pdis->hDC, font) : nullptr;
    RECT rc = pdis->rcItem;
    // Leaves room for the icon, which starts 3 units in for the layout combo and 1 for the other.
    rc.left += id == 125 ? 28 : 24;
    DrawTextW(pdis->hDC, name, -1, &rc, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // The DC belongs to the sender of WM_DRAWITEM and has to go back with its own font selected.
    if (oldFont != nullptr)
        SelectObject(pdis->hDC, oldFont);
}

// ---- pictures -----------------------------------------------------------------------------------

void vCreateSetupPictures(HWND hPage, SETUPPAGECTX* c)
{
    // Gives null for a control that is not on the page. PaintPicture and vFreeSetupPictures both
    // accept null, so one absent static does not affect the other pictures.
    auto make = [&](int id, UINT image, UINT mask) -> HGLOBAL {
        HWND h = GetDlgItem(hPage, id);
        return h != nullptr ? hCreatePictureCtrl(c->hResources, hPage, h, image, mask, 0, 0, 0, 0) : nullptr;
    };
    // Several pictures share one static, and vPaintSetupPictures picks the one to show from the
    // current setting.
    c->hpicPortrait = make(108, 10200, 10201);
    c->hpicLandscape = make(108, 10202, 10203);
    c->hpicSortOn = make(146, 10204, 10206);
    c->hpicSortOff = make(146, 10205, 10206);
    c->hpicCollateOn = make(147, 10207, 10208);
    c->hpicCollateOff = make(147, 10209, 10210);
    c->hpicCollate2 = make(147, 10211, 10212);
    LOGFONTW lf{};
    lf.lfHeight = -12;   // 9 points at the dialogs' base units
    lf.lfCharSet = SHIFTJIS_CHARSET;
    const char16_t face[] = u"ＭＳ Ｐゴシック";
    // The array size includes the terminating zero, so the loop copies it too, and LF_FACESIZE
    // bounds the copy.
    for (size_t k = 0; k < sizeof(face) / sizeof(face[0]) && k < LF_FACESIZE; ++k)
        lf.lfFaceName[k] = face[k];
    c->hItemFont = CreateFontIndirectW(&lf);
    // Loaded once for the life of the page, so that drawing an item needs no resource access. The
    // slot is the id minus 10000, as CachedBitmap expects.
    for (int i = 0; i < kLayoutBitmaps; ++i)
        c->ahbmLayout[i] = hLoadPictureBitmap(static_cast<UINT>(10000 + i));
    for (int i = 0; i < kMethodBitmaps; ++i)
        c->ahbmMethod[i] = hLoadPictureBitmap(static_cast<UINT>(10240 + i));
}

void vPaintSetupPictures(HWND hPage, SETUPPAGECTX* c, DWORD bits)
{
    if (c == nullptr || c->page.pBlock == nullptr)
        return;
    UIPARAMBLOCK* b = c->page.pBlock;
    // Only orientation 1 shows the portrait picture; any other value shows landscape.
    if (bits & 0x1)
        PaintPicture(hPage, 108, Cur(b->lpOrientation) == 1 ? c->hpicPortrait : c->hpicLandscape);
    if (bits & 0x8)
        PaintPicture(hPage, 146, b->Sort_Check.sCurrent == 1 ? c->hpicSortOn : c->hpicSortOff);
    if (bits & 0x10) {
        const SHORT unit = Cur(b->lpOutputUnit);
        // Without collating, the "off" picture is shown whatever the unit is. With it, unit 1 or a
        // unit with bit 0x80, such as 0x82, takes the "on" picture, and a unit of 2 takes the
        // third one.
        HGLOBAL pic = b->Collate_Check.sCurrent != 1          ? c->hpicCollateOff
                      : (unit == 1 || (unit & 0x80) != 0) ? c->hpicCollateOn
                                                            : c->hpicCollate2;
        PaintPicture(hPage, 147, pic);
    }
}

void vFreeSetupPictures(SETUPPAGECTX* c)
{
    // Walks over the addresses of the fields so that each can be set to null after it is freed. A
    // second call then finds nothing to release.
    for (HGLOBAL* p : {&c->hpicPortrait, &c->hpicLandscape, &c->hpicSortOn, &c->hpicSortOff, &c->hpicCollateOn,
                       &c->hpicCollateOff, &c->hpicCollate2}) {
        if (*p != nullptr)
            FreePictureCtrl(*p);
        *p = nullptr;
    }
    for (HBITMAP& h : c->ahbmLayout) {
        if (h != nullptr)
            DeleteObject(h);
        h = nullptr;
    }
    // No item drawing may follow this point, since vDrawSetupComboItem borrows the font and the
    // bitmaps. DestroyPage frees the context itself afterwards.
    if (c->hItemFont != nullptr)
        DeleteObject(c->hItemFont);
    c->hItemFont = nullptr;
    for (HBITMAP& h : c->ahbmMethod) {
        if (h != nullptr)
            DeleteObject(h);
        h = nullptr;
    }
}

}  // namespace rxpi
