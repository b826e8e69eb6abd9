// The image quality page's refresh handler, update, fillers and the quality
// picture.
#include "pages/quality_page.h"

#include "engine/engine.h"
#include "rx/commctrl.h"
#include "setlib/previews.h"
#include "settings/uiblock.h"

namespace rxpi {

namespace {

QUALITYPAGECTX* Ctx(HWND h) { return pWindowContext<QUALITYPAGECTX>(h); }
SHORT Cur(const VALUELIST* l) { return l != nullptr ? l->sCurrent : 0; }
// CheckDlgButton has no effect on an id that the template leaves out, so callers need no test.
void Check(HWND h, int id, bool on) { CheckDlgButton(h, id, on ? BST_CHECKED : BST_UNCHECKED); }

struct BITROW {
    WORD wControl;
    DWORD dwBit;
};
// Controls that show the same setting, or depend on each other, share a bit, so refreshing one
// refreshes the group: 603 to 607 all raise 0x2. A new bit also needs a branch in
// vUpdateImageQualityPage and a place in kQualityRedrawAll, or activating the page will not
// refresh its controls.
const BITROW kBits[] = {
    {602, 0x1},      {635, 0x400},    {649, 0x40000},  {637, 0x800},    {640, 0x2000},   {638, 0x1000},
    {639, 0x1000},   {603, 0x2},      {604, 0x2},      {605, 0x2},      {606, 0x2},      {607, 0x2},
    {627, 0x2},      {628, 0x2},      {629, 0x2},      {608, 0x4},      {630, 0x200},    {631, 0x200},
    {611, 0x8},      {612, 0x8},      {614, 0x10},     {625, 0x100},    {642, 0x4000},   {643, 0x4000},
    {644, 0x4000},   {671, 0x8000},   {672, 0x8000},   {673, 0x10000},  {667, 0x800000}, {669, 0x1000000},
    {163, 0x20000},  {164, 0x20000},
};

void DitherRadios(HWND h, const UIPARAMBLOCK* b)
{
    const SHORT d = Cur(b->lpDither);
    // In graphics mode 1 radio 606 is shown whatever lpDither holds, and the stored value stays as
    // it is. vQualityDensitySettings makes the same choice for the picture. An unknown value gives
    // 0, which clears all three.
    const int on = Cur(b->lpGraphicsMode) == 1 ? 606 : d == 2 ? 605 : d == 3 ? 606 : d == 4 ? 607 : 0;
    for (int id : {605, 606, 607})
        Check(h, id, id == on);
}

// A line's index is the value of lpDitherType, so the order of the two strings matters. The second
// line exists in graphics mode 2 only; in another mode a stored type of 1 finds no line, nothing
// is selected, and neither dither button looks pressed.
void FillDitherList(HWND h, const UIPARAMBLOCK* b)
{
    HWND l = GetDlgItem(h, 616);
    if (l == nullptr)
        return;
    SendMessageW(l, LB_RESETCONTENT, 0, 0);
    SendMessageW(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"D"));
    if (Cur(b->lpGraphicsMode) == 2)
        SendMessageW(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"E"));
    SendMessageW(l, LB_SETCURSEL, static_cast<WPARAM>(Cur(b->lpDitherType)), 0);
}

void SetSlider(HWND h, int id, int pos)
{
    if (HWND s = GetDlgItem(h, id))
        SendMessageW(s, TBM_SETPOS, TRUE, pos);
}

}  // namespace

DWORD dwQualityRedrawBit(WORD wControl)
{
    for (const BITROW& r : kBits)
        if (r.wControl == wControl)
            return r.dwBit;
    return 0;
}

// Raises the control's bit and runs the update at once, which also handles any other bits still
// pending. The value passed in is ignored, because the update reads the block. Returns 0 when
// there is no context or the control has no bit.
INT ImageQualityPageRefreshItem(HWND hPage, WORD wControl, WORD)
{
    QUALITYPAGECTX* c = Ctx(hPage);
    if (c == nullptr || c->page.pBlock == nullptr)
        return 0;
    const DWORD bit = dwQualityRedrawBit(wControl);
    if (bit == 0)
        return 0;
    *pRedrawWord(c->page.pBlock, REDRAW_QUALITY) |= bit;
    vUpdateImageQualityPage(hPage, c->page.pBlock);
    return 1;
}

void vFillAllOptionsCombo(HWND hPage, WORD wControl, OPTIONLIST* pList)
{
    // Without a page or a combo box the loop still runs and resets the index and state of the
    // records in the list.
    HWND h = hPage != nullptr ? GetDlgItem(hPage, wControl) : nullptr;
    if (pList == nullptr)
        return;
    OPTIONRECORD* r = pOptionRecords(pList);
    if (h != nullptr)
        SendMessageW(h, CB_RESETCONTENT, 0, 0);
    for (SHORT i = 0; i < pList->sCount; ++i) {
        r[i].sIndex = i;
        r[i].sState = 1;
        if (h != nullptr) {
            // CB_INSERTSTRING at -1 appends without sorting, even in a sorted combo box, so the
            // lines keep the order of the records.
            const LRESULT pos = SendMessageW(h, CB_INSERTSTRING, static_cast<WPARAM>(-1),
                                             reinterpret_cast<LPARAM>(r[i].szName));
            // A negative result is CB_ERR or CB_ERRSPACE: no line was added that could carry the
            // value.
            if (pos >= 0)
                SendMessageW(h, CB_SETITEMDATA, static_cast<WPARAM>(pos), r[i].sValue);
        }
    }
    if (h != nullptr)
        SendMessageW(h, CB_SETCURSEL, ComboIndexOfValue(pList, pList->sCurrent), 0);
}

void vUpdateImageQualityPage(HWND hPage, UIPARAMBLOCK* pBlock)
{
    QUALITYPAGECTX* c = hPage != nullptr ? Ctx(hPage) : nullptr;
    // The page's own block wins over the argument, which counts only when the page has no context.
    UIPARAMBLOCK* b = c != nullptr ? c->page.pBlock : pBlock;
    if (b == nullptr)
        return;
    DWORD& w = *pRedrawWord(b, REDRAW_QUALITY);
    // Without a page the bits stay set, so a later update with a window can still handle them.
    if (hPage == nullptr)
        return;
    // Tests and clears a bit in one step, so a branch runs once per request and controls that
    // nobody asked for are left alone.
    auto take = [&](DWORD bit) {
        if (!(w & bit))
            return false;
        w &= ~bit;
        return true;
    };
    const HWND h = hPage;
    if (take(0x1))
        Check(h, 602, b->SaveToner.sCurrent == 1);
    if (take(0x400))
        Check(h, 635, b->EngSaveToner_Check.sCurrent == 1);
    if (take(0x40000))
        Check(h, 649, b->DraftPrint.sCurrent == 1);
    if (take(0x800))
        Check(h, 637, b->PrintCAD_Check.sCurrent == 1);
    if (take(0x2000))
        Check(h, 640, b->f1Plane1Bit_Check.sCurrent == 1);
    if (take(0x1000)) {
        const SHORT m = Cur(b->lpPrintCADMode);
        Check(h, 638, m == 1);
        Check(h, 639, m == 2);
    }
    if (take(0x2)) {
        // The list comes first, because the owner-drawn buttons repainted below take their pressed
        // look from its selection.
        FillDitherList(h, b);
        DitherRadios(h, b);
        for (int id : {603, 604})
            if (HWND btn = GetDlgItem(h, id))
                InvalidateRect(btn, nullptr, TRUE);
    }
    if (take(0x4)) {
        // In graphics mode 1 the slider shows 0 while the stored Intensity is kept, so it
        // reappears when the mode changes back.
        SetSlider(h, 608, Cur(b->lpGraphicsMode) == 1 ? 0 : b->Intensity.sCurrent);
        DitherRadios(h, b);
    }
    if (take(0x200)) {
        Check(h, 630, b->Density_Check.sCurrent == 1);
        SetSlider(h, 631, b->Density.sCurrent);
    }
    if (take(0x8)) {
        // Any mode other than 1, a missing list included, is shown as 611.
        const bool one = Cur(b->lpGraphicsMode) == 1;
        Check(h, 612, one);
        Check(h, 611, !one);
        // The graphics mode decides whether a form can be created.
        *pRedrawWord(b, REDRAW_FORM) |= 0x100;
    }
    if (take(0x10))
        vFillAllOptionsCombo(h, 614, b->lpSmoothing);
    if (take(0x100))
        vFillAllOptionsCombo(h, 625, b->lpResolution);
    if (take(0x4000)) {
        const SHORT m = Cur(b->lpColorMode);
        Check(h, 642, m == 1);
        Check(h, 643, m == 2);
        Check(h, 644, m == 3);
    }
    if (take(0x8000)) {
        const bool coarse = Cur(b->lpBrushPtPit) == 2;
        Check(h, 672, coarse);
        Check(h, 671, !coarse);
        // The pitch reaches the PCL XL renderer's vector output only, which
        // downloads the patterns itself: raster output has the engine fill
        // them at the device's pitch, and the PCL 5e renderer enlarges every
        // pattern four times.
        const bool live = bPclXlVectorOutput(b) && b->dwChangePermission != 0;
        // The permission is part of the test because this can run after InitPage has disabled the
        // page, and would otherwise enable the two radios again.
        for (int id : {671, 672})
            if (HWND r = GetDlgItem(h, id)) EnableWindow(r, live ? TRUE : FALSE);
    }
    if (take(0x10000))
        Check(h, 673, b->HairLineAd_Check.sCurrent == 1);
    if (take(0x800000))
        Check(h, 667, b->EnableBPPChange_Check.sCurrent == 1);
    if (take(0x1000000))
        vFillAllOptionsCombo(h, 669, b->lpHalftoneType);
    if (take(0x20000)) {
        const SHORT v = Cur(b->lpPreviewView);
        // Another value leaves both radios as they are, although the bit has been used up.
        if (v == 1 || v == 2) {
            Check(h, 163, v == 1);
            Check(h, 164, v == 2);
        }
    }
    // Bit 0x20 belongs to no control in kBits and no branch takes it, so it is cleared here rather
    // than left pending.
    w &= ~0x20u;
}

// ---- the quality picture -------------------------------------------------------------------------

UINT uQualityPictureId(const UIPARAMBLOCK* b)
{
    // The result must stay within 11202 to 11204, because vDrawQualityPicture turns it into an
    // index of ahPictures. With the check on, a mode other than 1 gives 11204.
    if (b->PrintCAD_Check.sCurrent != 1)
        return 11202;
    return Cur(b->lpPrintCADMode) == 1 ? 11203 : 11204;
}

void vQualityDensitySettings(const UIPARAMBLOCK* b, DENSITYSETTINGS* s)
{
    // Engine toner save or draft printing overrides the density: with either on, a stored -3 is
    // drawn as 0.
    s->iDensity = (b->EngSaveToner_Check.sCurrent != 0 || b->DraftPrint.sCurrent != 0) ? 0 : b->Density.sCurrent;
    s->fTonerSave = b->SaveToner.sCurrent == 1;
    const SHORT type = Cur(b->lpDitherType);
    // Shifts the stored types up by one, 0 to 1 and 1 to 2, which leaves 0 for an unknown type.
    s->iHalftone = type == 0 ? 1 : type == 1 ? 2 : 0;
    if (Cur(b->lpGraphicsMode) == 1) {
        // The same value that lpDither 3 gives below, matching radio 606, which DitherRadios shows
        // in this mode.
        s->iDither = 2;
    } else {
        const SHORT d = Cur(b->lpDither);
        s->iDither = d == 2 ? 1 : d == 3 ? 2 : d == 4 ? 3 : 0;
    }
}

void vDrawQualityPicture(HWND hPage)
{
    QUALITYPAGECTX* c = Ctx(hPage);
    if (c == nullptr || c->page.pBlock == nullptr)
        return;
    const UINT id = uQualityPictureId(c->page.pBlock);
    // Bitmap 11204, for example, is entry 2. The entry is null when the picture could not be
    // created or the page has no frame 601.
    HGLOBAL pic = c->ahPictures[id - 11202];
    if (pic == nullptr)
        return;
    DENSITYSETTINGS s{};
    vQualityDensitySettings(c->page.pBlock, &s);
    vDrawDensityPicture(pic, &s, id);
}

}  // namespace rxpi
