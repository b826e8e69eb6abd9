// Refresh handlers, updates and fillers of page 300 and dialogs 3000, 3120,
// 3500, 2320 and 2355.
#include "pages/podrefresh.h"

#include "engine/engine.h"
#include "rx/commctrl.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"

namespace rxpi {

namespace {

// Only the exact value 1 checks the button; other values clear it. A null window is skipped, since
// vUpdatePage300 also runs steps without one.
void Check(HWND h, int id, SHORT v)
{
    if (h != nullptr)
        CheckDlgButton(h, id, v == 1 ? BST_CHECKED : BST_UNCHECKED);
}
// A control that does not exist is passed over, so an id table may name items that the dialog at
// hand does not have.
void Enable(HWND h, int id, bool on)
{
    if (HWND c = h != nullptr ? GetDlgItem(h, id) : nullptr)
        EnableWindow(c, on ? TRUE : FALSE);
}
// A null list reads as 0, so callers that compare against 1 or 2 treat a missing list like an
// unset one.
template <class T> SHORT Cur(const T* l) { return l != nullptr ? l->sCurrent : 0; }
// The lower bound is applied last and therefore wins if the two ever cross: with sMin 5 and sMax
// 3, a value of 4 becomes 3 and then 5.
void Clamp(RANGEITEM& r)
{
    if (r.sCurrent > r.sMax)
        r.sCurrent = r.sMax;
    if (r.sCurrent < r.sMin)
        r.sCurrent = r.sMin;
}

// ---- page 300 ----

UIPARAMBLOCK* Block300(HWND h)
{
    PAGE300CTX* c = pWindowContext<PAGE300CTX>(h);
    return c != nullptr ? c->pBlock : nullptr;
}
// Row i of the value maps in the page context, or null without a context. The index is not
// checked, so it must stay within awValueMaps; the callers here use rows 0 to 10, one per combo.
WORD* Map300(HWND h, int i)
{
    PAGE300CTX* c = pWindowContext<PAGE300CTX>(h);
    return c != nullptr ? c->awValueMaps[i] : nullptr;
}

// A null list, or one with more than 64 options, is left unfilled. A null window is let through
// with no value map, because vUpdatePage300 calls this for its windowless steps too.
void Fill(HWND h, UIPARAMBLOCK* b, OPTIONLIST* l, WORD id, bool ownerDrawn, int map, PFNFILLRULE rule = nullptr)
{
    if (b == nullptr || l == nullptr || l->sCount > 64)
        return;
    wFillOptionCombo(h, b, l, FILLSPEC{id, ownerDrawn, rule, nullptr, nullptr, h != nullptr ? Map300(h, map) : nullptr});
}

// Withdraws the orders that do not suit the layout, by setting state 4 and index -1. For layouts 1
// and 8, orientation 1 leaves entries 0 and 1, orientation 2 leaves 2 and 3, and 4 to 7 go in both
// cases. Layouts 5, 6, 7 and 10 leave 4 to 7. Other layouts lose nothing, and entries from 8 up
// are not touched. The rule never turns an entry back on.
void OrderRule(UIPARAMBLOCK* b, WORD, OPTIONLIST* l, WORD i)
{
    if (i > 7)
        return;
    const SHORT layout = Cur(b->lpLayout), orient = Cur(b->lpOrientation);
    bool off = false;
    if (layout == 1 || layout == 8)
        off = i <= 1 ? orient == 2 : i <= 3 ? orient == 1 : true;
    else if (layout == 5 || layout == 6 || layout == 7 || layout == 10)
        off = i <= 3;
    if (off) {
        pOptionRecords(l)[i].sState = 4;
        pOptionRecords(l)[i].sIndex = -1;
    }
}

// Fills combo 304 under OrderRule, then makes sure that the current order is one the combo offers.
// The layout and orientation must be up to date beforehand, as both the rule and the fallback
// depend on them.
void FillOrder(HWND h, UIPARAMBLOCK* b)
{
    OPTIONLIST* l = b != nullptr ? b->lpOrder : nullptr;
    if (l == nullptr || l->sCount > 64)
        return;
    const SHORT layout = Cur(b->lpLayout);
    SHORT fallback = 3;
    WORD fallbackPos = 4;
    // Positions 0 and 2 are the first entries OrderRule leaves on for orientations 1 and 2.
    // Position 4, set above, is the first one left on for layouts 5, 6, 7 and 10.
    if (layout == 1 || layout == 8) {
        fallback = l->sDefault;
        fallbackPos = Cur(b->lpOrientation) == 1 ? 0 : 2;
    }
    // Read before the fill, so that the test below is about the order the user had, whatever the
    // fill does to sCurrent.
    const SHORT before = l->sCurrent;
    wFillOptionCombo(h, b, l, FILLSPEC{304, true, OrderRule, nullptr, nullptr, h != nullptr ? Map300(h, 1) : nullptr});
    if (ComboIndexOfValue(l, before) == 0xFFFF) {
        // The current order is not offered: the fallback of the layout.
        l->sCurrent = fallback;
        // Value, index and combo selection are changed together so that they agree. CB_SETCURSEL
        // sends no CBN_SELCHANGE, so this does not set off another refresh.
        l->sCurrentIndex = static_cast<SHORT>(fallbackPos);
        if (h != nullptr)
            SendDlgItemMessageW(h, 304, CB_SETCURSEL, fallbackPos, 0);
    }
}

// The combo works on lpBorder2, and lpBorder is then overwritten with the outcome. A value put
// into lpBorder alone is lost at the next fill. The block must not be null here; both callers test
// it.
void FillBorder(HWND h, UIPARAMBLOCK* b)
{
    Fill(h, b, b->lpBorder2, 306, true, 2);
    if (b->lpBorder != nullptr && b->lpBorder2 != nullptr)
        b->lpBorder->sCurrent = b->lpBorder2->sCurrent;
}

// Derives the layout switches from the POD checks. With both set, POD_Check must be on as well:
// POD_Nup_Check 1 with POD_Check 0 gives 1 when both is false and 0 when it is true.
void NupFromPod(UIPARAMBLOCK* b, bool both)
{
    const bool on = b->POD_Nup_Check.sCurrent == 1 && (!both || b->POD_Check.sCurrent == 1);
    b->Layout_Check.sCurrent = on ? 1 : 0;
    if (b->lpLayout_Select != nullptr)
        b->lpLayout_Select->sCurrent = on ? 1 : 0;
}

// ---- dialog 3000 ----

DLG3000CTX* Ctx3000(HWND h) { return pWindowContext<DLG3000CTX>(h); }

// Option value 4 is offered only in colour mode 1. A missing colour mode list reads as 0 and so
// withdraws it too.
void MatchingRule(UIPARAMBLOCK* b, WORD, OPTIONLIST* l, WORD i)
{
    if (pOptionRecords(l)[i].sValue == 4 && Cur(b->lpColorMode) != 1) {
        pOptionRecords(l)[i].sState = 4;
        pOptionRecords(l)[i].sIndex = -1;
    }
}

// The slider may be absent, but the number is still written. The value is widened as a signed int
// and TRUE is passed, so -5 is shown as -5 and not as a large unsigned number.
void ShowSigned(HWND h, int track, int number, const RANGEITEM* r)
{
    if (r == nullptr)
        return;
    if (HWND t = GetDlgItem(h, track))
        SendMessageW(t, TBM_SETPOS, TRUE, r->sCurrent);
    SetDlgItemInt(h, number, static_cast<UINT>(static_cast<int>(r->sCurrent)), TRUE);
}

// ---- dialogs 3120 and 3500 ----

UIPARAMBLOCK* BlockOfDialog(HWND h)
{
    DIALOGCONTEXT* c = pWindowContext<DIALOGCONTEXT>(h);
    return c != nullptr ? c->pBlock : nullptr;
}

// The fallback of the OHP tray filler: the default, then the first allowed option.
void FillWithFirstAllowed(HWND h, UIPARAMBLOCK* b, OPTIONLIST* l, WORD id)
{
    if (b == nullptr || l == nullptr)
        return;
    // The old value is kept if the refilled combo still offers it. Otherwise the default is tried,
    // then the first record in state 1. With values 7, 2, 5 in states 4, 4, 1, a current 7 and a
    // default 2, the result is 5 at position 0. If no record is in state 1, sCurrent stays at the
    // default.
    const SHORT before = l->sCurrent;
    wFillOptionCombo(h, b, l, FILLSPEC{id, false, nullptr, nullptr, nullptr, nullptr});
    if (ComboIndexOfValue(l, before) != 0xFFFF)
        return;
    l->sCurrent = l->sDefault;
    if (ComboIndexOfValue(l, l->sDefault) != 0xFFFF)
        return;
    const OPTIONRECORD* r = pOptionRecords(l);
    for (SHORT i = 0; i < l->sCount; ++i)
        if (r[i].sState == 1) {
            l->sCurrent = r[i].sValue;
            l->sCurrentIndex = 0;
            if (h != nullptr)
                SendDlgItemMessageW(h, id, CB_SETCURSEL, 0, 0);
            return;
        }
}

}  // namespace

// ---- page 300 -----------------------------------------------------------------------------------

DWORD dwPage300RedrawBits(WORD id)
{
    // 303, 304 and 306 carry 0x2 besides their own bit because vUpdatePage300 looks at 0x4, 0x8
    // and 0x10 only inside its 0x2 step; alone they would stay pending. A check box and its combo,
    // such as 308 and 309, share one bit and are redrawn together. A new id needs both a case here
    // and a step there.
    switch (id) {
    case 163:
    case 164: return 0x80000;
    case 178: return 0x1000000;
    case 301: return 0x1;
    case 302: return 0x2;
    case 303: return 0x2 | 0x4;
    case 304: return 0x2 | 0x8;
    case 306: return 0x2 | 0x10;
    case 308:
    case 309: return 0x20;
    case 310:
    case 311: return 0x40;
    case 312:
    case 313: return 0x80;
    case 317:
    case 318: return 0x100;
    case 319:
    case 320: return 0x200;
    case 321:
    case 322: return 0x400;
    case 323:
    case 324:
    case 325: return 0x800;
    case 328: return 0x2000;
    case 329:
    case 330: return 0x10000;
    case 342:
    case 343: return 0x40000;
    case 348: return 0x100000;
    case 349: return 0x800000;
    case 352: return 0x200000;
    case 353: return 0x400000;
    case 355: return 0x2000000;
    case 357: return 0x4000000;
    case 358: return 0x8000000;
    default: return 0;
    }
}

INT Page300RefreshItem(HWND h, WORD id, WORD)
{
    // A changed control travels from its id to redraw bits, into the page's redraw word inside the
    // block, and on to vUpdatePage300, which serves and clears them. The bits are ORed in, so work
    // left pending by an earlier call is done as well. The result is 0 for an id without bits or a
    // window without a block.
    UIPARAMBLOCK* b = Block300(h);
    const DWORD bits = dwPage300RedrawBits(id);
    if (b == nullptr || bits == 0)
        return 0;
    *pRedrawWord(b, REDRAW_PAGE300) |= bits;
    vUpdatePage300(h, b);
    return 1;
}

// These fillers refill one combo directly and leave the redraw word alone. The last argument is
// the row of the value maps; it must match the one vUpdatePage300 passes for the same combo and
// must not be shared with another.
void vFillLayoutCombo300(HWND h) { if (UIPARAMBLOCK* b = Block300(h)) Fill(h, b, b->lpLayout, 303, true, 0); }
void vFillOrderCombo300(HWND h) { FillOrder(h, Block300(h)); }
void vFillBorderCombo300(HWND h) { if (UIPARAMBLOCK* b = Block300(h)) FillBorder(h, b); }
void vFillOnePerSheetCombo(HWND h) { if (UIPARAMBLOCK* b = Block300(h)) Fill(h, b, b->lpPOD_OnePerSheet, 309, true, 3); }
void vFillDuplexCombo300(HWND h) { if (UIPARAMBLOCK* b = Block300(h)) Fill(h, b, b->lpDuplex, 311, false, 4); }
void vFillPodBookletCombo(HWND h) { if (UIPARAMBLOCK* b = Block300(h)) Fill(h, b, b->lpPOD_Booklet, 313, false, 5); }
void vFillFoldCombo300(HWND h) { if (UIPARAMBLOCK* b = Block300(h)) Fill(h, b, b->lpFold, 318, false, 6); }
void vFillStapleCombo300(HWND h) { if (UIPARAMBLOCK* b = Block300(h)) Fill(h, b, b->lpStaple, 320, false, 7); }
void vFillPunchCombo300(HWND h) { if (UIPARAMBLOCK* b = Block300(h)) Fill(h, b, b->lpPunch, 322, false, 8); }
void vFillTandemModeCombo(HWND h) { if (UIPARAMBLOCK* b = Block300(h)) Fill(h, b, b->lpTandemMode, 330, false, 9); }
void vFillBindMarginCombo300(HWND h) { if (UIPARAMBLOCK* b = Block300(h)) Fill(h, b, b->lpBindMargin, 343, false, 10); }

// Serves the pending bits of page 300. The block attached to the window wins over pBlock, which
// counts only when there is no window or no context.
void vUpdatePage300(HWND h, UIPARAMBLOCK* pBlock)
{
    UIPARAMBLOCK* b = h != nullptr && Block300(h) != nullptr ? Block300(h) : pBlock;
    if (b == nullptr)
        return;
    DWORD& w = *pRedrawWord(b, REDRAW_PAGE300);
    // Steps that run without a window too.
    if (w & 0x2) {
        // The bit is cleared before the work, so one that is raised again during the step stays
        // pending for the next call.
        w &= ~0x2u;
        Check(h, 302, b->POD_Nup_Check.sCurrent);
        NupFromPod(b, false);
        // Layout goes before order because OrderRule and the fallback in FillOrder read the
        // current layout.
        if (w & 0x4) {
            w &= ~0x4u;
            Fill(h, b, b->lpLayout, 303, true, 0);
        }
        if (w & 0x8) {
            w &= ~0x8u;
            FillOrder(h, b);
        }
        if (w & 0x10) {
            w &= ~0x10u;
            FillBorder(h, b);
        }
    }
    if (w & 0x20) {
        w &= ~0x20u;
        Check(h, 308, b->POD_OnePerSheet_Check.sCurrent);
        Fill(h, b, b->lpPOD_OnePerSheet, 309, true, 3);
    }
    // The range is enforced even without a window, but the bit is dropped only once the number can
    // be shown, so a later call with a window still displays it.
    if (w & 0x800000) {
        Clamp(b->CyclePage);
        if (h != nullptr) {
            w &= ~0x800000u;
            SetDlgItemInt(h, 349, static_cast<WORD>(b->CyclePage.sCurrent), FALSE);
        }
    }
    // Clamps ahead of the window test, so the block holds a valid size in either case. The two
    // bits stay set until the steps further down write the number.
    if (w & (0x4000000 | 0x8000000))
        Clamp(b->TabIShiftSize);
    // The bits from here on stay pending without a window and are served by the first call that
    // has one.
    if (h == nullptr)
        return;
    // Tests and clears a bit in one go, so each step below runs once per request.
    auto take = [&](DWORD bit) {
        if (!(w & bit))
            return false;
        w &= ~bit;
        return true;
    };
    if (take(0x40)) {
        Check(h, 310, b->POD_Duplex_Check.sCurrent);
        Fill(h, b, b->lpDuplex, 311, false, 4);
    }
    if (take(0x80)) {
        Check(h, 312, b->POD_Booklet_Check.sCurrent);
        Fill(h, b, b->lpPOD_Booklet, 313, false, 5);
    }
    if (take(0x200)) {
        Check(h, 319, b->POD_Staple_Check.sCurrent);
        Fill(h, b, b->lpStaple, 320, false, 7);
    }
    if (take(0x100)) {
        Check(h, 317, b->Fold_Check.sCurrent);
        Fill(h, b, b->lpFold, 318, false, 6);
    }
    if (take(0x1000000))
        Check(h, 178, b->Trim_Check.sCurrent);
    if (take(0x400)) {
        Check(h, 321, b->POD_Punch_Check.sCurrent);
        Fill(h, b, b->lpPunch, 322, false, 8);
    }
    if (take(0x800)) {
        Check(h, 323, b->WaitMode_Check.sCurrent);
        const SHORT m = Cur(b->lpWaitMode);
        // Any other value leaves the two radio buttons as they are instead of clearing both.
        if (m == 1 || m == 2) {
            Check(h, 324, m == 1 ? 1 : 0);
            Check(h, 325, m == 2 ? 1 : 0);
        }
    }
    if (take(0x2000))
        Check(h, 328, b->ImageShift_Check.sCurrent);
    if (take(0x10000)) {
        Check(h, 329, b->TandemMode_Check.sCurrent);
        Fill(h, b, b->lpTandemMode, 330, false, 9);
    }
    if (take(0x40000)) {
        Check(h, 342, b->POD_BindMargin_Check.sCurrent);
        Fill(h, b, b->lpBindMargin, 343, false, 10);
    }
    // This runs after the 0x2 step, so the stricter rule has the last word when both bits are
    // pending. With POD_Nup_Check 1 and POD_Check 0, the earlier step sets Layout_Check to 1 and
    // this one puts it back to 0.
    if (take(0x1)) {
        NupFromPod(b, true);
        Check(h, 301, b->POD_Check.sCurrent);
    }
    if (take(0x80000)) {
        const SHORT v = Cur(b->lpPreviewView);
        if (v == 1 || v == 2) {
            Check(h, 163, v == 1 ? 1 : 0);
            Check(h, 164, v == 2 ? 1 : 0);
        }
    }
    if (take(0x100000)) {
        Check(h, 348, b->JobPartition_Check.sCurrent);
        PAGE300CTX* c = pWindowContext<PAGE300CTX>(h);
        HWND area = GetDlgItem(h, 2377);
        if (c != nullptr && area != nullptr) {
            // GetWindowRect yields screen coordinates while the DC below draws in client ones, so
            // both corners are converted before the area of 2377 is painted over in the dialog's
            // face colour.
            GetWindowRect(area, &c->rcScratch);
            POINT tl{c->rcScratch.left, c->rcScratch.top}, br{c->rcScratch.right, c->rcScratch.bottom};
            ScreenToClient(h, &tl);
            ScreenToClient(h, &br);
            c->rcScratch = RECT{tl.x, tl.y, br.x, br.y};
            if (HDC dc = GetDC(h)) {
                // The brush is owned here: it is deleted and the context field reset right after
                // use, so that no dead handle remains in the context. The DC must be released
                // likewise.
                c->hbrScratch = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
                FillRect(dc, &c->rcScratch, c->hbrScratch);
                DeleteObject(c->hbrScratch);
                c->hbrScratch = nullptr;
                ReleaseDC(h, dc);
            }
        }
    }
    if (take(0x200000))
        Check(h, 352, b->AdhesiveBind_Check.sCurrent);
    if (take(0x400000))
        Check(h, 353, b->PilePermit_Check.sCurrent);
    if (take(0x2000000))
        Check(h, 355, b->PerfectBind_Check.sCurrent);
    if (take(0x4000000)) {
        Check(h, 357, b->TabIShift_Check.sCurrent);
        SetDlgItemInt(h, 358, static_cast<WORD>(b->TabIShiftSize.sCurrent), FALSE);
    }
    if (take(0x8000000))
        SetDlgItemInt(h, 358, static_cast<WORD>(b->TabIShiftSize.sCurrent), FALSE);
    // No step above serves these two bits; they are dropped so that they do not linger in the
    // word.
    w &= ~(0x4000u | 0x8000u);
}

// ---- dialog 3000 --------------------------------------------------------------------------------

COLORRECORDREF ColorRecordOf(UIPARAMBLOCK* b, int k)
{
    // Every selector other than 1 and 2 gives the SimpleData record. The result points into the
    // block and must not outlive it. The range pointers are addresses of block members and so are
    // not null, whereas the list pointers are copied as they are and may be.
    switch (k) {
    case 1:
        return {b->TextData_Matching, b->TextData_Screen, b->TextData_Smoothing, b->TextData_PureBlack,
                &b->TextData_Bright, &b->TextData_Contrast, &b->TextData_Saturation, &b->TextData_Cyan,
                &b->TextData_Mgenta, &b->TextData_Yellow, &b->TextData_Black};
    case 2:
        return {b->PhotoData_Matching, b->PhotoData_Screen, b->PhotoData_Smoothing, b->PhotoData_PureBlack,
                &b->PhotoData_Bright, &b->PhotoData_Contrast, &b->PhotoData_Saturation, &b->PhotoData_Cyan,
                &b->PhotoData_Mgenta, &b->PhotoData_Yellow, &b->PhotoData_Black};
    default:
        return {b->SimpleData_Matching, b->SimpleData_Screen, b->SimpleData_Smoothing, b->SimpleData_PureBlack,
                &b->SimpleData_Bright, &b->SimpleData_Contrast, &b->SimpleData_Saturation, &b->SimpleData_Cyan,
                &b->SimpleData_Mgenta, &b->SimpleData_Yellow, &b->SimpleData_Black};
    }
}

INT Dlg3000RefreshItem(HWND h, WORD id, WORD)
{
    DLG3000CTX* c = Ctx3000(h);
    if (c == nullptr || c->pBlock == nullptr)
        return 0;
    // Only the four combos have a bit here. The slider bits 0x20 to 0x800 that vUpdateDlg3000
    // serves are not raised by this handler.
    const DWORD bit = id == 3042 ? 0x2 : id == 3054 ? 0x4 : id == 3056 ? 0x8 : id == 3051 ? 0x10 : 0;
    if (bit == 0)
        return 0;
    *pRedrawWord(c->pBlock, REDRAW_DLG3000) |= bit;
    vUpdateDlg3000(h, c->pBlock);
    return 1;
}

// Fills combo 3042 from the selected colour record and then switches group 2 by the chosen option.
// This goes beyond display: switching the group off sets brightness, contrast and saturation in
// the block to 0.
void vFillMatchingCombo(HWND h)
{
    DLG3000CTX* c = Ctx3000(h);
    if (c == nullptr || c->pBlock == nullptr)
        return;
    UIPARAMBLOCK* b = c->pBlock;
    OPTIONLIST* l = ColorRecordOf(b, c->bColorRecordSelector).pMatching;
    if (l == nullptr)
        return;
    const WORD pos = wFillOptionCombo(h, b, l, FILLSPEC{3042, false, MatchingRule, nullptr, nullptr, nullptr});
    // Without a selection there is no option to look at: group 2 stays as it is.
    if (pos == 0xFFFF || pos >= static_cast<WORD>(l->sCount))
        return;
    const OPTIONRECORD* r = pOptionRecords(l);
    // The position is used as a record index, and a record that is not in state 1 is stepped over
    // once. With position 2 and record 2 withdrawn by MatchingRule, the name of record 3 is
    // compared.
    int i = pos;
    if (r[i].sState != 1 && i + 1 < l->sCount)
        ++i;
    // The option is recognised by its text and not its value, so its name and string 21937 must
    // remain identical.
    const bool named = lstrcmpW(r[i].szName, GetResourceString(21937)) == 0;
    vEnableDlg3000Group(h, named ? 1 : 0, 2, b);
}

// The list belongs to the record named by bColorRecordSelector, so a change of the selector calls
// for a refill. The same holds for the smoothing and pure black combos.
void vFillScreenCombo(HWND h)
{
    DLG3000CTX* c = Ctx3000(h);
    if (c != nullptr && c->pBlock != nullptr)
        wFillOptionCombo(h, c->pBlock, ColorRecordOf(c->pBlock, c->bColorRecordSelector).pScreen,
                         FILLSPEC{3054, false, nullptr, nullptr, nullptr, nullptr});
}

void vFillColorSmoothingCombo(HWND h)
{
    DLG3000CTX* c = Ctx3000(h);
    if (c != nullptr && c->pBlock != nullptr)
        wFillOptionCombo(h, c->pBlock, ColorRecordOf(c->pBlock, c->bColorRecordSelector).pSmoothing,
                         FILLSPEC{3056, false, nullptr, nullptr, nullptr, nullptr});
}

void vFillPureBlackCombo(HWND h)
{
    DLG3000CTX* c = Ctx3000(h);
    if (c != nullptr && c->pBlock != nullptr)
        wFillOptionCombo(h, c->pBlock, ColorRecordOf(c->pBlock, c->bColorRecordSelector).pPureBlack,
                         FILLSPEC{3051, false, nullptr, nullptr, nullptr, nullptr});
}

// Switches a group of controls and, when groups 1 or 2 go off, resets values in the block as well.
// Only bEnable equal to 1 counts as on. Without a context the SimpleData record is affected. The
// kColorMode ids also belong to group 1, so for them the last call decides.
void vEnableDlg3000Group(HWND h, BOOL bEnable, int group, UIPARAMBLOCK* b)
{
    DLG3000CTX* c = Ctx3000(h);
    const COLORRECORDREF r = ColorRecordOf(b, c != nullptr ? c->bColorRecordSelector : 0);
    const bool on = bEnable == 1;
    static const WORD kColorMode[] = {3114, 3048, 3049, 3111, 3107, 3108};
    switch (group) {
    case 1: {
        static const WORD kIds[] = {3050, 3051, 3003, 3005, 3007, 3006, 3008, 3010, 3012, 3011, 3013, 3015, 3017,
                                    3016, 3018, 3020, 3022, 3021, 3023, 3114, 3048, 3049, 3111, 3107, 3108};
        for (WORD id : kIds)
            Enable(h, id, on);
        if (!on && r.pPureBlack != nullptr)
            r.pPureBlack->sCurrent = 1;
        break;
    }
    case 2: {
        static const WORD kIds[] = {3043, 3112, 3044, 3045, 3109, 3103, 3104, 3046, 3113, 3047, 3110, 3105, 3106};
        for (WORD id : kIds)
            Enable(h, id, on);
        // Switching on enables the colour controls only in colour mode 1 and otherwise leaves them
        // as they were; switching off disables them in every mode.
        if (on) {
            if (Cur(b->lpColorMode) == 1)
                for (WORD id : kColorMode)
                    Enable(h, id, true);
        } else {
            for (WORD id : kColorMode)
                Enable(h, id, false);
            // Only the block changes here. Sliders and numbers follow when bits 0x20, 0x40 and
            // 0x80 are served.
            r.pBright->sCurrent = 0;
            r.pContrast->sCurrent = 0;
            r.pSaturation->sCurrent = 0;
        }
        break;
    }
    case 3:
        Enable(h, 3055, on);
        Enable(h, 3056, on);
        break;
    default: break;
    }
}

void vUpdateDlg3000(HWND h, UIPARAMBLOCK* pBlock)
{
    // Unlike page 300, nothing is done without a window and its context, so the bits stay pending.
    // The block comes from the context alone.
    DLG3000CTX* c = h != nullptr ? Ctx3000(h) : nullptr;
    if (c == nullptr || c->pBlock == nullptr)
        return;
    UIPARAMBLOCK* b = c->pBlock;
    (void)pBlock;
    DWORD& w = *pRedrawWord(b, REDRAW_DLG3000);
    auto take = [&](DWORD bit) {
        if (!(w & bit))
            return false;
        w &= ~bit;
        return true;
    };
    const COLORRECORDREF r = ColorRecordOf(b, c->bColorRecordSelector);
    // The matching combo comes first because its fill may zero brightness, contrast and
    // saturation. The steps for 0x20 to 0x80 read through the pointers in r afterwards and so show
    // the new values.
    if (take(0x2))
        vFillMatchingCombo(h);
    if (take(0x4))
        vFillScreenCombo(h);
    if (take(0x8))
        vFillColorSmoothingCombo(h);
    if (take(0x10))
        vFillPureBlackCombo(h);
    if (take(0x20))
        ShowSigned(h, 3045, 3109, r.pBright);
    if (take(0x40))
        ShowSigned(h, 3047, 3110, r.pContrast);
    if (take(0x80))
        ShowSigned(h, 3049, 3111, r.pSaturation);
    if (take(0x100))
        ShowSigned(h, 3006, 3008, r.pCyan);
    if (take(0x200))
        ShowSigned(h, 3011, 3013, r.pMgenta);
    if (take(0x400))
        ShowSigned(h, 3016, 3018, r.pYellow);
    if (take(0x800))
        ShowSigned(h, 3021, 3023, r.pBlack);
}

// ---- dialog 3120 --------------------------------------------------------------------------------

INT Dlg3120RefreshItem(HWND h, WORD id, WORD)
{
    UIPARAMBLOCK* b = BlockOfDialog(h);
    const DWORD bit = id == 3122 ? 0x2 : id == 3124 ? 0x4 : 0;
    if (b == nullptr)
        return 0;
    // The word is emptied first, so only the item that changed is redrawn and older requests are
    // dropped. This happens for an unknown id too, before 0 is returned.
    DWORD* w = pRedrawWord(b, REDRAW_DLG3120);
    *w = 0;
    if (bit == 0)
        return 0;
    *w |= bit;
    vUpdateDlg3120(h, b);
    return 1;
}

void vFillGraphColorCombo(HWND h)
{
    if (UIPARAMBLOCK* b = BlockOfDialog(h))
        FillWithFirstAllowed(h, b, b->GraphColor, 3122);
}
void vFillGraphScreenCombo(HWND h)
{
    if (UIPARAMBLOCK* b = BlockOfDialog(h))
        FillWithFirstAllowed(h, b, b->GraphScreen, 3124);
}

void vUpdateDlg3120(HWND h, UIPARAMBLOCK* pBlock)
{
    UIPARAMBLOCK* b = BlockOfDialog(h) != nullptr ? BlockOfDialog(h) : pBlock;
    if (b == nullptr || h == nullptr)
        return;
    // Without a window this point is not reached, so the bits remain set.
    DWORD& w = *pRedrawWord(b, REDRAW_DLG3120);
    if (w & 0x2) {
        w &= ~0x2u;
        vFillGraphColorCombo(h);
    }
    if (w & 0x4) {
        w &= ~0x4u;
        vFillGraphScreenCombo(h);
    }
}

// ---- dialog 3500 --------------------------------------------------------------------------------

INT Dlg3500RefreshItem(HWND h, WORD id, WORD)
{
    UIPARAMBLOCK* b = BlockOfDialog(h);
    if (b == nullptr)
        return 0;
    DWORD* w = pRedrawWord(b, REDRAW_DLG3500);
    *w = 0;
    // 3503, 3504 and 3506 are refreshed as one set, whichever of them changed: print mode, duplex
    // check and tray. As in dialog 3120, the word has been emptied beforehand.
    const DWORD bits = id == 3503 || id == 3504 || id == 3506 ? 0x1 | 0x2 | 0x8
                       : id == 3507                           ? 0x4
                       : id == 3010 || id == 3011             ? 0x10
                                                              : 0;
    if (bits == 0)
        return 0;
    *w |= bits;
    vUpdateDlg3500(h, b);
    return 1;
}

void vFillPbCoverPrintModeCombo(HWND h)
{
    if (UIPARAMBLOCK* b = BlockOfDialog(h))
        wFillOptionCombo(h, b, b->lpPbCoverPrintMode, FILLSPEC{3503, false, nullptr, nullptr, nullptr, nullptr});
}
void vFillPbCoverTrayCombo(HWND h)
{
    if (UIPARAMBLOCK* b = BlockOfDialog(h))
        wFillOptionCombo(h, b, b->lpPbCoverTray, FILLSPEC{3506, false, nullptr, nullptr, nullptr, nullptr});
}

void vUpdateDlg3500(HWND h, UIPARAMBLOCK* pBlock)
{
    UIPARAMBLOCK* b = BlockOfDialog(h) != nullptr ? BlockOfDialog(h) : pBlock;
    if (b == nullptr)
        return;
    DWORD& w = *pRedrawWord(b, REDRAW_DLG3500);
    if (h != nullptr) {
        auto take = [&](DWORD bit) {
            if (!(w & bit))
                return false;
            w &= ~bit;
            return true;
        };
        if (take(0x1))
            vFillPbCoverPrintModeCombo(h);
        if (take(0x8))
            vFillPbCoverTrayCombo(h);
        if (take(0x2))
            Check(h, 3504, b->PbCoverDuplex_Check.sCurrent);
        if (take(0x4))
            Check(h, 3507, b->PbCoverTrim_Check.sCurrent);
        if (take(0x10))
            SetDlgItemInt(h, 3011, static_cast<WORD>(b->PbBackCoverWidth.sCurrent), FALSE);
        // Bit 0x20 has no step of its own and is simply dropped.
        w &= ~0x20u;
    }
    // These run on every call with a block, even if no bit was set or there is no window. They
    // follow the fills so that the states are worked out from the values the fills left, and
    // computing must come before applying.
    BindItemsToState(b);
    vComputeControlEnableStates(h, b);
    vApplyControlEnableStates(h, b);
}

// ---- dialog 2320 --------------------------------------------------------------------------------

INT Dlg2320RefreshItem(HWND h, WORD id, WORD)
{
    UIPARAMBLOCK* b = BlockOfDialog(h);
    if (b == nullptr)
        return 0;
    // Two control ids that share one redraw bit; a single control such as 2354 repeats its id. For
    // example, 2322 raises 0x1, which redraws the pair 2321 and 2322. Bits are added to the word,
    // so requests already pending survive, and an unlisted id leaves it unchanged.
    struct Row {
        WORD a, b;
        DWORD bit;
    };
    static const Row kRows[] = {{2321, 2322, 0x1},   {2323, 2324, 0x2},   {2325, 2326, 0x4},  {2327, 2328, 0x8},
                                {2330, 2331, 0x10},  {2332, 2333, 0x20},  {2334, 2335, 0x40}, {2336, 2337, 0x80},
                                {2338, 2339, 0x100}, {2341, 2342, 0x200}, {2350, 2351, 0x400}, {2354, 2354, 0x800},
                                {2381, 2382, 0x1000}, {2384, 2385, 0x2000}};
    for (const Row& r : kRows)
        if (id == r.a || id == r.b) {
            *pRedrawWord(b, REDRAW_DLG2320) |= r.bit;
            vUpdateDlg2320(h, b);
            return 1;
        }
    return 0;
}

void vEnableDlg2320Controls(HWND h, UIPARAMBLOCK* b)
{
    if (b == nullptr)
        return;
    // Mode 0 enables the front controls, and the back ones need the automatic check off as well.
    // Mode 0 with the check on gives front only; mode 1 disables both sets. A missing mode list
    // reads as 0.
    const bool front = Cur(b->lpImgShiftMode) == 0;
    const bool back = front && b->ImgShiftBackAuto_Check.sCurrent != 1;
    // 2354 is in the front table so that the automatic check can be cleared again while it
    // disables the back controls. The mode buttons 2350 and 2351 are in neither table and stay
    // usable.
    static const WORD kFront[] = {2352, 2322, 2321, 2325, 2326, 2343, 2323, 2324, 2327, 2328, 2344,
                                  2329, 2330, 2331, 2347, 2380, 2381, 2382, 2386, 2349, 2354};
    static const WORD kBack[] = {2353, 2333, 2332, 2336, 2337, 2345, 2334, 2335, 2338, 2339,
                                 2346, 2340, 2341, 2342, 2348, 2383, 2384, 2385, 2387};
    for (WORD id : kFront)
        Enable(h, id, front);
    for (WORD id : kBack)
        Enable(h, id, back);
}

void vUpdateDlg2320(HWND h, UIPARAMBLOCK* pBlock)
{
    UIPARAMBLOCK* b = BlockOfDialog(h) != nullptr ? BlockOfDialog(h) : pBlock;
    if (b == nullptr)
        return;
    DWORD& w = *pRedrawWord(b, REDRAW_DLG2320);
    // Bits are taken here even without a window. The pair and number helpers then skip the output,
    // so such requests are used up and not kept for later.
    auto take = [&](DWORD bit) {
        if (!(w & bit))
            return false;
        w &= ~bit;
        return true;
    };
    // Value 1 selects the second button and anything else the first. CheckRadioButton clears the
    // whole id range between the two, so they must have adjacent ids.
    auto pair = [&](int first, int second, const VALUELIST* l) {
        if (h != nullptr)
            CheckRadioButton(h, first, second, Cur(l) == 1 ? second : first);
    };
    auto number = [&](int id, const RANGEITEM& r) {
        if (h != nullptr)
            SetDlgItemInt(h, id, static_cast<WORD>(r.sCurrent), FALSE);
    };
    if (take(0x400)) {
        vEnableDlg2320Controls(h, b);
        pair(2350, 2351, b->lpImgShiftMode);
    }
    if (take(0x1))
        pair(2321, 2322, b->lpImgShiftDirectLRF);
    if (take(0x4))
        pair(2325, 2326, b->lpImgShiftDirectUDF);
    if (take(0x2))
        number(2323, b->ImgShiftValueLRF);
    if (take(0x8))
        number(2327, b->ImgShiftValueUDF);
    if (take(0x10))
        number(2330, b->ImgShiftPageIntervalF);
    if (take(0x1000))
        number(2381, b->ImgShiftOutOffsetF);
    if (take(0x20))
        pair(2332, 2333, b->lpImgShiftDirectLRB);
    if (take(0x80))
        pair(2336, 2337, b->lpImgShiftDirectUDB);
    if (take(0x40))
        number(2334, b->ImgShiftValueLRB);
    if (take(0x100))
        number(2338, b->ImgShiftValueUDB);
    if (take(0x200))
        number(2341, b->ImgShiftPageIntervalB);
    if (take(0x2000))
        number(2384, b->ImgShiftOutOffsetB);
    // The automatic check decides whether the back controls are enabled, so the enabling is worked
    // out again along with the check mark.
    if (take(0x800)) {
        vEnableDlg2320Controls(h, b);
        Check(h, 2354, b->ImgShiftBackAuto_Check.sCurrent);
    }
}

// ---- dialog 2355 --------------------------------------------------------------------------------

INT Dlg2355RefreshItem(HWND h, WORD id, WORD)
{
    DLG2355CTX* c = pWindowContext<DLG2355CTX>(h);
    // The three radio buttons 2357 to 2359 share one bit, as selecting one changes the others.
    if (c == nullptr || c->pBlock == nullptr || id < 2357 || id > 2359)
        return 0;
    *pRedrawWord(c->pBlock, REDRAW_DLG2355) |= 0x1;
    vUpdateDlg2355(h, c->pBlock);
    return 1;
}

void vUpdateDlg2355(HWND h, UIPARAMBLOCK* b)
{
    if (b == nullptr)
        return;
    DWORD& w = *pRedrawWord(b, REDRAW_DLG2355);
    // Without a window the bit is kept, so the selection is shown by a later call.
    if (!(w & 0x1) || h == nullptr)
        return;
    w &= ~0x1u;
    const SHORT v = Cur(b->lpWidePaperPos);
    // Value 1 selects 2358, 2 selects 2359, and anything else, including a missing list, selects
    // 2357.
    CheckRadioButton(h, 2357, 2359, v == 1 ? 2358 : v == 2 ? 2359 : 2357);
}

}  // namespace rxpi
