// The Jimon settings dialog (3400): the stamp, date and time, serial
// number, colour, density, pattern, contrast, size, overwrite and angle
// settings of the Jimon stamp, on the snapshot the watermark page hands it.
#include "engine/engine.h"
#include "pages/watermark_page.h"
#include "rx/commctrl.h"
#include "settings/uiblock.h"

namespace rxpi {

namespace {

// Runs the dialog on a parameter block that it changes directly. Init ties the block to the window
// and draws everything; after that Command stores a new value and calls Dlg3400RefreshItem, which
// puts the control's bit into the redraw word and lets vUpdateDlg3400 redraw from the block.
// Sliders are stored by Scroll without that round. OK and Cancel both just free the context and
// return their id, so values already changed stay in the block and the opener has to act on the
// result.
struct DLG3400CTX {
    DIALOGCONTEXT dlg;
    WORD awValueMap[9][64];   // one value per option of the nine lists
};

DLG3400CTX* Ctx(HWND h) { return pWindowContext<DLG3400CTX>(h); }

struct COMBOROW {
    WORD wControl;
    DWORD dwBit;
    // A pointer to a member that is itself a pointer: b->*r.pList can be null and is tested before
    // use.
    OPTIONLIST* UIPARAMBLOCK::*pList;
};
// A row's position here is also its index into awValueMap, so a tenth row needs a larger first
// dimension there.
const COMBOROW kCombos[] = {
    {3406, 0x4, &UIPARAMBLOCK::lpJimonComStamp},      {3407, 0x8, &UIPARAMBLOCK::lpJimonRegStamp},
    {3411, 0x20, &UIPARAMBLOCK::lpJimonDate},         {3413, 0x40, &UIPARAMBLOCK::lpJimonTime},
    {3417, 0x100, &UIPARAMBLOCK::lpJimonColor},       {3424, 0x400, &UIPARAMBLOCK::lpJimonPattern},
    {3431, 0x1000, &UIPARAMBLOCK::lpJimonPtSize},     {3433, 0x2000, &UIPARAMBLOCK::lpJimonPtOverWrite},
    {3435, 0x4000, &UIPARAMBLOCK::lpJimonAngle},
};

struct CHECKROW {
    WORD wControl;
    DWORD dwBit;
    SCALARITEM UIPARAMBLOCK::*pItem;
};
const CHECKROW kChecks[] = {
    {3403, 0x1, &UIPARAMBLOCK::JimonStamp_Check},
    {3409, 0x10, &UIPARAMBLOCK::JimonDateTime_Check},
    {3414, 0x80, &UIPARAMBLOCK::JimonSrNo_Check},
};

// Gives the redraw bit for a control id. The two radios 3404 and 3405 share one bit because they
// show one value; 0 means the control has nothing to redraw.
DWORD BitOf(WORD id)
{
    if (id == 3404 || id == 3405)
        return 0x2;
    if (id == 3419)
        return 0x200;
    if (id == 3426)
        return 0x800;
    for (const CHECKROW& r : kChecks)
        if (r.wControl == id)
            return r.dwBit;
    for (const COMBOROW& r : kCombos)
        if (r.wControl == id)
            return r.dwBit;
    return 0;
}

void SetupTrackbar(HWND h, int id, int lo, int hi)
{
    HWND t = GetDlgItem(h, id);
    if (t == nullptr)
        return;
    SendMessageW(t, TBM_SETPAGESIZE, 0, 1);
    SendMessageW(t, TBM_SETLINESIZE, 0, 1);
    SendMessageW(t, TBM_SETTICFREQ, 1, 0);
    // The limits travel as two 16-bit halves which the trackbar reads as signed: -1 to 1 is sent
    // as 0x0001FFFF.
    SendMessageW(t, TBM_SETRANGE, TRUE, MAKELONG(static_cast<WORD>(lo), static_cast<WORD>(hi)));
}

void Init(HWND h, UIPARAMBLOCK* b)
{
    DLG3400CTX* c = pCreateWindowContext<DLG3400CTX>(h);
    if (c == nullptr)
        return;
    // The context must be filled before vUpdateDlg3400 runs, which takes the block from it and
    // gets null as its argument here.
    c->dlg.hDlg = h;
    c->dlg.pBlock = b;
    SetupTrackbar(h, 3419, -1, 1);
    SetupTrackbar(h, 3426, -2, 2);
    if (b == nullptr)
        return;
    *pRedrawWord(b, REDRAW_DLG3400) = kJimonRedrawAll;
    for (const CHECKROW& r : kChecks)
        CheckDlgButton(h, r.wControl, (b->*r.pItem).sApplied == 1 ? BST_CHECKED : BST_UNCHECKED);
    BindItemsToState(b);
    vComputeControlEnableStates(h, b);
    vApplyControlEnableStates(h, b);
    vUpdateDlg3400(h, nullptr);
}

void Command(HWND h, DLG3400CTX* c, WPARAM wParam)
{
    UIPARAMBLOCK* b = c->dlg.pBlock;
    const WORD id = LOWORD(wParam);
    // Handled before the block is tested, so the dialog can be closed even without one. The
    // context is gone after vFreeWindowContext, so c must not be used past this point.
    if (id == IDOK || id == IDCANCEL) {
        vFreeWindowContext(h);
        EndDialog(h, static_cast<INT_PTR>(wParam));
        return;
    }
    if (b == nullptr)
        return;
    b->wActiveDialogId = kJimonDialogId;
    for (const CHECKROW& r : kChecks)
        if (r.wControl == id) {
            SCALARITEM& item = b->*r.pItem;
            // The new state comes from the block, not from the button: 1 becomes 0 and any other
            // value becomes 1. The refresh then sets the box to match.
            item.sCurrent = item.sCurrent == 1 ? 0 : 1;
            Dlg3400RefreshItem(h, id, 0);
            return;
        }
    if ((id == 3404 || id == 3405) && b->lpJimonStamp != nullptr) {
        const SHORT v = id == 3404 ? 1 : 2;
        // Acts only when the value really changes, so a click on the radio already chosen causes
        // no redraw.
        if (IsDlgButtonChecked(h, id) == BST_CHECKED && b->lpJimonStamp->sCurrent != v) {
            b->lpJimonStamp->sCurrent = v;
            Dlg3400RefreshItem(h, id, 0);
        }
        return;
    }
    for (const COMBOROW& r : kCombos)
        if (r.wControl == id) {
            OPTIONLIST* l = b->*r.pList;
            // A combo sends other notifications too, such as opening its list; only a changed
            // selection is stored.
            if (HIWORD(wParam) != CBN_SELCHANGE || l == nullptr)
                return;
            // The combo shows only the allowed options: its position is not an option index.
            const WORD i = wSelectedComboOption(GetDlgItem(h, id), l);
            if (i == 0xFFFF)
                return;
            // Index and value are set together from the same record, so both name the same option.
            l->sCurrentIndex = static_cast<SHORT>(i);
            l->sCurrent = pOptionRecords(l)[i].sValue;
            Dlg3400RefreshItem(h, id, 0);
            return;
        }
    if (id == 3436) {
        vResetDlg3400Defaults(b);
        *pRedrawWord(b, REDRAW_DLG3400) = kJimonRedrawAll;
        vUpdateDlg3400(h, b);
    } else if (id == 3437) {
        WinHelpW(h, b->szHelpPath, HELP_CONTEXT, 3028);
    }
}

// Position and block are kept equal for the two sliders; any other sender, or none, is ignored.
// The enable states are not computed again here.
void Scroll(HWND h, DLG3400CTX* c, HWND from)
{
    UIPARAMBLOCK* b = c->dlg.pBlock;
    const int id = from != nullptr ? GetDlgCtrlID(from) : 0;
    if (b == nullptr || (id != 3419 && id != 3426))
        return;
    // The cast to SHORT keeps negative positions, such as -2 on the contrast slider.
    const SHORT pos = static_cast<SHORT>(SendMessageW(from, TBM_GETPOS, 0, 0));
    (id == 3419 ? b->JimonDensity : b->JimonPtContrast).sCurrent = pos;
    SendMessageW(from, TBM_SETPOS, TRUE, pos);
}

}  // namespace

// Changes current values only and leaves the applied ones alone. The controls follow when
// vUpdateDlg3400 next runs, for which the redraw word is set here.
void vResetDlg3400Defaults(UIPARAMBLOCK* b)
{
    if (b == nullptr)
        return;
    *pRedrawWord(b, REDRAW_DLG3400) = kJimonRedrawAll;
    for (const CHECKROW& r : kChecks)
        (b->*r.pItem).sCurrent = (b->*r.pItem).sDefault;
    for (const COMBOROW& r : kCombos)
        if (OPTIONLIST* l = b->*r.pList)
            l->sCurrent = l->sDefault;
    if (b->lpJimonStamp != nullptr)
        b->lpJimonStamp->sCurrent = b->lpJimonStamp->sDefault;
    b->JimonDensity.sCurrent = b->JimonDensity.sDefault;
    b->JimonPtContrast.sCurrent = b->JimonPtContrast.sDefault;
}

// Replaces the redraw word instead of adding to it, so only this control's bit is served. For a
// control without a bit the word is left at 0 and the answer is 0.
INT Dlg3400RefreshItem(HWND h, WORD wControl, WORD)
{
    DLG3400CTX* c = Ctx(h);
    if (c == nullptr || c->dlg.pBlock == nullptr)
        return 0;
    DWORD* w = pRedrawWord(c->dlg.pBlock, REDRAW_DLG3400);
    *w = 0;
    const DWORD bit = wControl >= 3403 && wControl <= 3435 ? BitOf(wControl) : 0;
    if (bit == 0)
        return 0;
    *w = bit;
    vUpdateDlg3400(h, nullptr);
    return 1;
}

void vUpdateDlg3400(HWND h, UIPARAMBLOCK* pBlock)
{
    DLG3400CTX* c = h != nullptr ? Ctx(h) : nullptr;
    UIPARAMBLOCK* b = c != nullptr ? c->dlg.pBlock : pBlock;
    if (b == nullptr || c == nullptr)
        return;
    DWORD& w = *pRedrawWord(b, REDRAW_DLG3400);
    // Walks the bits from 0x1 up to 0x4000, clearing each one it serves; higher bits stay in the
    // word.
    for (DWORD bit = 1; bit <= 0x4000; bit <<= 1) {
        if (!(w & bit))
            continue;
        w &= ~bit;
        for (const CHECKROW& r : kChecks)
            if (r.dwBit == bit)
                CheckDlgButton(h, r.wControl, (b->*r.pItem).sCurrent == 1 ? BST_CHECKED : BST_UNCHECKED);
        for (size_t k = 0; k < sizeof(kCombos) / sizeof(kCombos[0]); ++k) {
            const COMBOROW& r = kCombos[k];
            OPTIONLIST* l = b->*r.pList;
            if (r.dwBit != bit || l == nullptr)
                continue;
            FILLSPEC fill{};
            fill.wControl = r.wControl;
            // A map row has room for 64 values; a longer list is filled without a map rather than
            // written past its end.
            fill.pwValueMap = l->sCount <= 64 ? c->awValueMap[k] : nullptr;
            wFillOptionCombo(h, b, l, fill);
        }
        if (bit == 0x2 && b->lpJimonStamp != nullptr) {
            const SHORT v = b->lpJimonStamp->sCurrent;
            // Any other value leaves both radios as they are.
            if (v == 1 || v == 2) {
                CheckDlgButton(h, 3404, v == 1 ? BST_CHECKED : BST_UNCHECKED);
                CheckDlgButton(h, 3405, v == 2 ? BST_CHECKED : BST_UNCHECKED);
            }
        }
        if (bit == 0x200)
            SendDlgItemMessageW(h, 3419, TBM_SETPOS, TRUE, b->JimonDensity.sCurrent);
        if (bit == 0x800)
            SendDlgItemMessageW(h, 3426, TBM_SETPOS, TRUE, b->JimonPtContrast.sCurrent);
    }
    // Runs on every update, even when no bit was set, and the states are computed before they are
    // applied.
    BindItemsToState(b);
    vComputeControlEnableStates(h, b);
    vApplyControlEnableStates(h, b);
}

INT_PTR CALLBACK Dlg3400Proc(HWND h, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Comes first because no context exists until Init has made one; lParam carries the block.
    if (uMsg == WM_INITDIALOG) {
        Init(h, reinterpret_cast<UIPARAMBLOCK*>(lParam));
        return TRUE;
    }
    if (bEndDialogWithoutContext(h, uMsg, wParam))
        return TRUE;
    DLG3400CTX* c = Ctx(h);
    if (c == nullptr)
        return FALSE;
    switch (uMsg) {
    case WM_COMMAND: Command(h, c, wParam); return TRUE;
    case WM_HSCROLL: Scroll(h, c, reinterpret_cast<HWND>(lParam)); return TRUE;
    case WM_VSCROLL: return TRUE;
    case WM_HELP:
    case WM_CONTEXTMENU: return bHandleHelp(h, c->dlg.pBlock, uMsg, wParam, lParam, 0);
    default: return FALSE;
    }
}

}  // namespace rxpi
