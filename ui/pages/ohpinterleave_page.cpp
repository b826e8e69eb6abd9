// The OHP interleave dialog (2020): whether the sheets between
// transparencies stay blank or are printed, and their tray. It runs on a
// snapshot of the paper type dialog's block; Cancel also puts the two values
// back in the snapshot.
#include "engine/engine.h"
#include "pages/setupdialogs.h"
#include "rx/winbase.h"
#include "setlib/pictures.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"

namespace rxpi {

namespace {

// Runs a modal dialog with two radio buttons, a tray combo and a preview picture, all editing the
// caller's UIPARAMBLOCK directly. Init allocates a per-window context, records the opening values
// and draws everything once. After that, Command changes a value and passes the control's id to
// OhpInterleaveDialogRefreshItem, which sets bits in the block's redraw word for Update to act on
// and clear. OK and Cancel both go through Exit, which frees the pictures and the context before
// the dialog ends.
struct OHPINTERLEAVECTX {
    HWND hDlg;
    UIPARAMBLOCK* pBlock;
    WORD* pwValueMap;
    WORD awValueMap[64];
    BYTE bOpenType;
    SHORT sOpenTray;
    HGLOBAL hpicOverlay, hpicPrinted, hpicBlank;
    HMODULE hResources;
};

OHPINTERLEAVECTX* Ctx(HWND h) { return pWindowContext<OHPINTERLEAVECTX>(h); }

// A missing type list counts as blank, the same as value 0. The sheet is copied first and the
// overlay is combined onto it with SRCAND, so the order matters: the opaque SRCCOPY would wipe out
// an overlay drawn earlier.
void PaintPicture(HWND hDlg, OHPINTERLEAVECTX* c)
{
    UIPARAMBLOCK* b = c->pBlock;
    const bool blank = b->lpOhpIntlvType == nullptr || b->lpOhpIntlvType->sCurrent == 0;
    if (HGLOBAL sheet = blank ? c->hpicBlank : c->hpicPrinted)
        PaintPictureCtrlAt(sheet, 20, 11, SRCCOPY);
    if (c->hpicOverlay != nullptr)
        PaintPictureCtrlAt(c->hpicOverlay, 11, 17, SRCAND);
    (void)hDlg;
}

void FillTrays(HWND hDlg, OHPINTERLEAVECTX* c)
{
    OPTIONLIST* l = c->pBlock->lpOIPaperTray;
    if (l == nullptr)
        return;
    // Remembered before the refill so that the check below asks whether the tray chosen earlier is
    // still on offer.
    const SHORT kept = l->sCurrent;
    FILLSPEC fill{};
    fill.wControl = 2024;
    // The map in the context has 64 slots, so a longer list is filled without one.
    fill.pwValueMap = l->sCount <= 64 ? c->pwValueMap : nullptr;
    wFillOptionCombo(hDlg, c->pBlock, l, fill);
    if (ComboIndexOfValue(l, kept) != 0xFFFF)
        return;
    // A tray the rules no longer allow: the first allowed tray.
    const OPTIONRECORD* rec = pOptionRecords(l);
    for (SHORT i = 0; i < l->sCount; ++i)
        if (rec[i].sState == 1) {
            l->sCurrent = rec[i].sValue;
            l->sCurrentIndex = 0;
            SendDlgItemMessageW(hDlg, 2024, CB_SETCURSEL, 0, 0);
            return;
        }
}

// Bit 1 of the redraw word stands for the radio buttons and the picture, bit 2 for the tray combo.
// Each bit is cleared before its work is done, so a second call with nothing new set does nothing.
void Update(HWND hDlg)
{
    OHPINTERLEAVECTX* c = Ctx(hDlg);
    if (c == nullptr || c->pBlock == nullptr)
        return;
    UIPARAMBLOCK* b = c->pBlock;
    DWORD* w = pRedrawWord(b, REDRAW_OHPINTERLEAVE);
    if (*w & 1) {
        *w &= ~1u;
        const bool printed = b->lpOhpIntlvType != nullptr && b->lpOhpIntlvType->sCurrent == 1;
        CheckRadioButton(hDlg, 2021, 2022, printed ? 2022 : 2021);
        PaintPicture(hDlg, c);
    }
    if (*w & 2) {
        *w &= ~2u;
        FillTrays(hDlg, c);
    }
}

// Releases in dependency order: pictures, then the resource library they were created from, then
// the context. The context pointer is dead after the last call, and a second Exit finds no context
// and returns.
void Exit(HWND hDlg)
{
    OHPINTERLEAVECTX* c = Ctx(hDlg);
    if (c == nullptr)
        return;
    for (HGLOBAL* p : {&c->hpicOverlay, &c->hpicPrinted, &c->hpicBlank})
        if (*p != nullptr) {
            FreePictureCtrl(*p);
            *p = nullptr;
        }
    if (c->hResources != nullptr)
        FreeResourceLibrary();
    vFreeWindowContext(hDlg);
}

void Init(HWND hDlg, UIPARAMBLOCK* b)
{
    OHPINTERLEAVECTX* c = pCreateWindowContext<OHPINTERLEAVECTX>(hDlg);
    if (c == nullptr)
        return;
    c->hDlg = hDlg;
    c->pBlock = b;
    c->pwValueMap = c->awValueMap;
    c->hResources = LoadResourceLibrary();
    if (HWND place = GetDlgItem(hDlg, 2025)) {
        c->hpicOverlay = hCreatePictureCtrl(c->hResources, hDlg, place, 10213, 0, 0, 0, 0, 0);
        c->hpicPrinted = hCreatePictureCtrl(c->hResources, hDlg, place, 10214, 0, 0, 0, 0, 0);
        c->hpicBlank = hCreatePictureCtrl(c->hResources, hDlg, place, 10215, 0, 0, 0, 0, 0);
    }
    // Without a block the dialog still has its context and pictures, but no values to show, so the
    // rest is skipped.
    if (b == nullptr)
        return;
    *pRedrawWord(b, REDRAW_OHPINTERLEAVE) = 3;
    // These two opening values are what IDCANCEL writes back; they must be taken before the user
    // can change anything.
    c->bOpenType = static_cast<BYTE>(b->lpOhpIntlvType != nullptr ? b->lpOhpIntlvType->sCurrent : 0);
    c->sOpenTray = b->lpOIPaperTray != nullptr ? b->lpOIPaperTray->sCurrent : 0;
    // The item functions used for the enable states take their values from the bound block, so
    // binding comes before computing them.
    BindItemsToState(b);
    b->wActiveDialogId = 2020;
    vComputeControlEnableStates(hDlg, b);
    vApplyControlEnableStates(hDlg, b);
    Update(hDlg);
}

void Command(HWND hDlg, WPARAM wParam)
{
    OHPINTERLEAVECTX* c = Ctx(hDlg);
    if (c == nullptr || c->pBlock == nullptr)
        return;
    UIPARAMBLOCK* b = c->pBlock;
    b->wActiveDialogId = 2020;
    const WORD id = LOWORD(wParam);
    switch (id) {
    case 2021:
    case 2022: {
        const SHORT want = id == 2021 ? 0 : 1;
        // Clicking the radio button that is already chosen ends here, with no redraw.
        if (b->lpOhpIntlvType == nullptr || b->lpOhpIntlvType->sCurrent == want)
            return;
        b->lpOhpIntlvType->sCurrent = want;
        OhpInterleaveDialogRefreshItem(hDlg, id, static_cast<WORD>(want));
        return;
    }
    case 2024: {
        OPTIONLIST* l = b->lpOIPaperTray;
        if (HIWORD(wParam) != CBN_SELCHANGE || l == nullptr)
            return;
        // The combo row is translated to an index into the option records, because rows and
        // records need not match one to one; 0xFFFF means no usable selection.
        const WORD i = wSelectedComboOption(GetDlgItem(hDlg, 2024), l);
        if (i == 0xFFFF)
            return;
        l->sCurrentIndex = static_cast<SHORT>(i);
        l->sCurrent = pOptionRecords(l)[i].sValue;
        OhpInterleaveDialogRefreshItem(hDlg, 2024, static_cast<WORD>(l->sCurrent));
        return;
    }
    case IDCANCEL:
        if (b->lpOhpIntlvType != nullptr)
            b->lpOhpIntlvType->sCurrent = c->bOpenType;
        if (b->lpOIPaperTray != nullptr)
            b->lpOIPaperTray->sCurrent = c->sOpenTray;
        // Cancel differs from OK only in the two restored values; the teardown and the closing are
        // shared.
        [[fallthrough]];
    case IDOK:
        Exit(hDlg);
        // The command's wParam becomes the dialog result, so the caller can tell IDOK from
        // IDCANCEL.
        EndDialog(hDlg, static_cast<INT_PTR>(wParam));
        return;
    default: return;
    }
}

}  // namespace

// Replaces the whole redraw word, not just one bit, then runs Update at once. Returns 0 for a
// control it doesn't know, and in that case leaves the word at 0.
INT OhpInterleaveDialogRefreshItem(HWND hDlg, WORD wControl, WORD)
{
    OHPINTERLEAVECTX* c = Ctx(hDlg);
    if (c == nullptr || c->pBlock == nullptr)
        return 0;
    DWORD* w = pRedrawWord(c->pBlock, REDRAW_OHPINTERLEAVE);
    *w = 0;
    if (wControl == 2021 || wControl == 2022)
        *w = 1;
    else if (wControl == 2024)
        *w = 2;
    else
        return 0;
    Update(hDlg);
    return 1;
}

INT_PTR CALLBACK OhpInterleaveDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_INITDIALOG) {
        Init(hDlg, reinterpret_cast<UIPARAMBLOCK*>(lParam));
        return TRUE;
    }
    // Messages that arrive without a context, such as after Exit or a failed allocation, are
    // offered to this helper first; the code below relies on a valid context.
    if (bEndDialogWithoutContext(hDlg, uMsg, wParam))
        return TRUE;
    OHPINTERLEAVECTX* c = Ctx(hDlg);
    if (c == nullptr)
        return FALSE;
    switch (uMsg) {
    case WM_COMMAND: Command(hDlg, wParam); return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        BeginPaint(hDlg, &ps);
        if (c->pBlock != nullptr)
            PaintPicture(hDlg, c);
        EndPaint(hDlg, &ps);
        return TRUE;
    }
    case WM_HELP:
    case WM_CONTEXTMENU: return bHandleHelp(hDlg, c->pBlock, uMsg, wParam, lParam, 0);
    default: return FALSE;
    }
}

}  // namespace rxpi
