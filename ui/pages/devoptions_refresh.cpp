// The installed-options page: redraw table, refresh handler, page update and
// the combo filler.
#include <cstring>

#include "engine/engine.h"
#include "pages/devoptions_page.h"
#include "rx/winbase.h"
#include "settings/uiblock.h"

namespace rxpi {

// Keeps the page's controls in step with the settings through one word of redraw bits. A caller
// marks controls in that word; the page update then walks the combo ids, and each marked combo has
// its bit cleared and is refilled from its option list. The PDL radios and the check 874 follow
// after the combos. The order of the ids here is also the index order of the value maps, which are
// cut from one block when the context is created.
const WORD kDeviceOptionComboIds[kDeviceOptionCombos] = {802, 804, 806, 808, 810, 812, 820, 822, 824, 826, 828, 830,
                                                         832, 834, 836, 838, 840, 842, 865, 863, 886, 883, 867};

namespace {

struct REDRAWROW {
    WORD wControl;
    DWORD dwBit;
};
// The row with control 0 ends the table. 844 and 845 share a bit because the two radios are
// redrawn together. All the bits ORed together give kDeviceOptionsRedrawAll, 0x1E7BFFBF, so a new
// row with a new bit needs that constant changed too.
const REDRAWROW kRedraw[] = {
    {802, 0x1},       {804, 0x2},       {806, 0x4},       {808, 0x8},        {810, 0x10},      {812, 0x20},
    {820, 0x80},      {822, 0x100},     {824, 0x200},     {826, 0x400},      {830, 0x800},     {832, 0x1000},
    {834, 0x2000},    {836, 0x4000},    {838, 0x8000},    {840, 0x10000},    {842, 0x20000},   {828, 0x80000},
    {844, 0x100000},  {845, 0x100000},  {865, 0x200000},  {863, 0x400000},   {874, 0x2000000}, {883, 0x4000000},
    {886, 0x8000000}, {867, 0x10000000}, {0, 0},
};

DEVOPTIONSPAGECTX* Ctx(HWND h) { return pWindowContext<DEVOPTIONSPAGECTX>(h); }

// The option list behind a combo of the page.
OPTIONLIST* ListOf(UIPARAMBLOCK* b, WORD id)
{
    // Each id in kDeviceOptionComboIds has a case here. Other controls of the redraw table, such
    // as 844 or 874, have no list and give null.
    switch (id) {
    case 802: return b->lpSourceUnit;
    case 804: return b->lpOutputUnit;
    case 806: return b->lpHardDisk;
    case 808: return b->lpFAXUnit;
    case 810: return b->lpMemory;
    case 812: return b->lpNetworkCard;
    case 820: return b->lpFinisher;
    case 822: return b->lpLargeCapacityTray;
    case 824: return b->lpCoverSheetTray;
    case 826: return b->lpTrimmer;
    case 828: return b->lpPunchKit;
    case 830: return b->lpPunchZFold;
    case 832: return b->lpFoldUnit;
    case 834: return b->lpEngine;
    case 836: return b->lpTandem;
    case 838: return b->lpCopierHardDisk;
    case 840: return b->lpAutoDuplexUnit;
    case 842: return b->lpSaddleUnit;
    case 865: return b->lpPIPunchFoldUnit;
    case 863: return b->lpLCStackerUnit;
    case 886: return b->lpMailBinKit;
    case 883: return b->lpCopierPrnChg;
    case 867: return b->lpPerfectBindUnit;
    default: return nullptr;
    }
}

void CheckItem(HWND hPage, int id, BOOL on)
{
    if (HWND h = GetDlgItem(hPage, id))
        SendMessageW(h, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

}  // namespace

// Makes the lookup available outside this source, where vCopyDeviceOptionValues uses it, and adds
// the null check that ListOf lacks.
OPTIONLIST* pDeviceOptionList(UIPARAMBLOCK* b, WORD id) { return b != nullptr ? ListOf(b, id) : nullptr; }

// ---- the redraw table ---------------------------------------------------------------------

DWORD dwDeviceOptionRedrawBit(WORD wControl)
{
    for (const REDRAWROW* r = kRedraw; r->wControl != 0; ++r)
        if (r->wControl == wControl)
            return r->dwBit;
    // 0 means that the control has no row; the functions below rely on this.
    return 0;
}

BOOL bIsDeviceOptionControl(WORD wControl) { return dwDeviceOptionRedrawBit(wControl) != 0; }

void vSetDeviceOptionRedrawBit(UIPARAMBLOCK* b, WORD wControl)
{
    // An id without a row ORs in 0 and leaves the word as it was.
    if (b != nullptr)
        *pRedrawWord(b, REDRAW_DEVICEOPTIONS) |= dwDeviceOptionRedrawBit(wControl);
}

void vClearDeviceOptionRedrawBit(UIPARAMBLOCK* b, WORD wControl)
{
    // XOR flips the bit, so it clears only a bit that is set. Callers test it first, as
    // vRefreshDeviceOptionCombo does.
    if (b != nullptr)
        *pRedrawWord(b, REDRAW_DEVICEOPTIONS) ^= dwDeviceOptionRedrawBit(wControl);
}

BOOL bDeviceOptionRedrawBitSet(UIPARAMBLOCK* b, WORD wControl)
{
    const DWORD bit = dwDeviceOptionRedrawBit(wControl);
    // The test for bit 0 is needed: for an unknown id, (word & 0) == 0 would hold and report a
    // mark.
    return b != nullptr && bit != 0 && (*pRedrawWord(b, REDRAW_DEVICEOPTIONS) & bit) == bit;
}

// ---- value maps -------------------------------------------------------------------------------

BOOL vAllocDeviceOptionValueMaps(DEVOPTIONSPAGECTX* c)
{
    if (c == nullptr || c->page.pBlock == nullptr)
        return FALSE;
    SIZE_T total = 0;
    for (WORD id : kDeviceOptionComboIds)
        if (const OPTIONLIST* l = ListOf(c->page.pBlock, id))
            total += static_cast<SIZE_T>(l->sCount > 0 ? l->sCount : 0);
    // The one extra word keeps the size above zero when all lists are empty. GHND gives zeroed,
    // movable memory, so it has to be locked before use.
    c->hValueMaps = GlobalAlloc(GHND, (total + 1) * sizeof(WORD));
    if (c->hValueMaps == nullptr)
        return FALSE;
    // The lock is held until vDestroyDeviceOptionsPage, because the maps are plain pointers into
    // the block.
    auto* p = static_cast<WORD*>(GlobalLock(c->hValueMaps));
    for (int i = 0; i < kDeviceOptionCombos; ++i) {
        const OPTIONLIST* l = ListOf(c->page.pBlock, kDeviceOptionComboIds[i]);
        // Each map is a slice as long as its list's sCount at this moment. Lists of 3, 0 and 5
        // entries give maps at word 0, none, and word 3, out of 9 words allocated.
        c->apwValueMap[i] = l != nullptr && l->sCount > 0 ? p : nullptr;
        p += l != nullptr && l->sCount > 0 ? l->sCount : 0;
    }
    return TRUE;
}

WORD* pGetDeviceOptionValueMap(DEVOPTIONSPAGECTX* c, WORD wControl)
{
    if (c == nullptr)
        return nullptr;
    // A combo whose list was missing or empty at allocation has a null map, so null does not prove
    // that the id is unknown.
    for (int i = 0; i < kDeviceOptionCombos; ++i)
        if (kDeviceOptionComboIds[i] == wControl)
            return c->apwValueMap[i];
    return nullptr;
}

// ---- filler, update, refresh ------------------------------------------------------------------

void vFillDeviceOptionCombo(HWND hPage, WORD wControl)
{
    DEVOPTIONSPAGECTX* c = Ctx(hPage);
    if (c == nullptr || c->page.pBlock == nullptr)
        return;
    FILLSPEC fill{wControl, false, nullptr, nullptr, nullptr, pGetDeviceOptionValueMap(c, wControl)};
    wFillOptionCombo(hPage, c->page.pBlock, ListOf(c->page.pBlock, wControl), fill);
}

void vRefreshDeviceOptionCombo(HWND hPage, UIPARAMBLOCK* b, WORD wControl)
{
    // Also covers a null block, for which the test gives FALSE, so b can be used below.
    if (!bDeviceOptionRedrawBitSet(b, wControl))
        return;
    vClearDeviceOptionRedrawBit(b, wControl);
    vFillDeviceOptionCombo(hPage, wControl);
    // Tested only when combo 806 is marked for redraw, after it has been refilled.
    if (wControl == 806 && b->lpHardDisk != nullptr && b->lpHardDisk->sCurrent == 1) {
        // Without the printer's hard disk nothing can be held for secure printing.
        std::memset(b->szSecurePrintPassword, 0, sizeof b->szSecurePrintPassword);
        // The flag describes the password just wiped, so it goes back to its default with it.
        b->wSecurePasswordMasked.sCurrent = b->wSecurePasswordMasked.sDefault;
    }
}

void vUpdateDeviceOptionsPage(HWND hPage)
{
    DEVOPTIONSPAGECTX* c = Ctx(hPage);
    if (c == nullptr || c->page.pBlock == nullptr)
        return;
    UIPARAMBLOCK* b = c->page.pBlock;
    for (WORD id : kDeviceOptionComboIds)
        vRefreshDeviceOptionCombo(hPage, b, id);
    // A reference, so the bits cleared below change the block's own word. The combos have already
    // cleared theirs.
    DWORD& w = *pRedrawWord(b, REDRAW_DEVICEOPTIONS);
    if (w & 0x100000) {
        w &= ~0x100000u;
        // Without a PDL list the value is 0, and both radios end up unchecked. Value 3 checks 845
        // and unchecks 844.
        const SHORT pdl = b->lpPDLType != nullptr ? b->lpPDLType->sCurrent : 0;
        CheckItem(hPage, 844, pdl == 1);
        CheckItem(hPage, 845, pdl == 2 || pdl == 3 || pdl == 4);
        // The PDL type decides whether a form can be made.
        *pRedrawWord(b, REDRAW_FORM) |= 0x100;
    }
    if (w & 0x2000000) {
        w &= ~0x2000000u;
        if (b->Secur_Check.sCurrent == 1)
            CheckItem(hPage, 874, TRUE);
    }
}

INT DeviceOptionsPageRefreshItem(HWND hPage, WORD wControl, WORD)
{
    DEVOPTIONSPAGECTX* c = Ctx(hPage);
    if (c == nullptr || c->page.pBlock == nullptr)
        return 0;
    *pRedrawWord(c->page.pBlock, REDRAW_DEVICEOPTIONS) = 0;
    if (bIsDeviceOptionControl(wControl)) {
        // The word was emptied above, so the update redraws this control alone: for 804 the word
        // becomes 0x2, and just that combo is refilled. For 844 or 845 the shared bit redraws both
        // radios.
        vSetDeviceOptionRedrawBit(c->page.pBlock, wControl);
        vUpdateDeviceOptionsPage(hPage);
    }
    return 0;
}

}  // namespace rxpi
