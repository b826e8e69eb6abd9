// The machine picture dialog (3200) and the fold-staple dialog (3380): the
// first draws the machine with its trays in a window of its own, the second
// edits the fold-staple mode and the centre erase check on the snapshot the
// Setup page hands it.
#include "engine/engine.h"
#include "pages/setupdialogs.h"
#include "rx/winbase.h"
#include "setlib/previews.h"
#include "settings/uiblock.h"

namespace rxpi {

namespace {

struct DLG3200CTX {
    DIALOGCONTEXT dlg;
};

// Lives from Init3380 until the dialog is closed by OK or Cancel. pwValueMap points into the
// record itself, so a copy of the record would still point at the first one's array.
struct DLG3380CTX {
    DIALOGCONTEXT dlg;
    WORD* pwValueMap;   // one value per option of lpFoldStaple
    WORD awValueMap[64];
};

DLG3380CTX* Ctx3380(HWND h) { return pWindowContext<DLG3380CTX>(h); }

// The context has to be stored before vUpdateDlg3380 runs, because that method, given a window,
// takes the block from the context and not from its argument.
void Init3380(HWND hDlg, UIPARAMBLOCK* b)
{
    DLG3380CTX* c = pCreateWindowContext<DLG3380CTX>(hDlg);
    if (c == nullptr)
        return;
    c->dlg.hDlg = hDlg;
    c->dlg.pBlock = b;
    c->pwValueMap = c->awValueMap;
    if (b == nullptr)
        return;
    *pRedrawWord(b, REDRAW_DLG3380) = 0x5;
    // The check is set here directly: the redraw word 0x5 asks for the list (0x1) but not for the
    // check (0x2).
    CheckDlgButton(hDlg, 3383, b->CenterErase_Check.sApplied == 1 ? BST_CHECKED : BST_UNCHECKED);
    BindItemsToState(b);
    vComputeControlEnableStates(hDlg, b);
    vApplyControlEnableStates(hDlg, b);
    vUpdateDlg3380(hDlg, nullptr);
}

void Command3380(HWND hDlg, WPARAM wParam)
{
    DLG3380CTX* c = Ctx3380(hDlg);
    if (c == nullptr || c->dlg.pBlock == nullptr)
        return;
    UIPARAMBLOCK* b = c->dlg.pBlock;
    b->wActiveDialogId = 3380;
    switch (LOWORD(wParam)) {
    case IDOK:
    case IDCANCEL:
        // Both buttons close alike, since the choices went into the block as they were made; the
        // result carries the command that ended the dialog. The context is gone after this line,
        // so nothing below may use c.
        vFreeWindowContext(hDlg);
        EndDialog(hDlg, static_cast<INT_PTR>(wParam));
        return;
    case 3382: {
        OPTIONLIST* l = b->lpFoldStaple;
        if (HIWORD(wParam) != CBN_SELCHANGE || l == nullptr)
            return;
        // The answer is used as an index into the option records; 0xFFFF means that there is no
        // option to take, and the list keeps its current one.
        const WORD i = wSelectedComboOption(GetDlgItem(hDlg, 3382), l);
        if (i == 0xFFFF)
            return;
        // Index and value have to change together, as both describe the current option.
        l->sCurrentIndex = static_cast<SHORT>(i);
        l->sCurrent = pOptionRecords(l)[i].sValue;
        Dlg3380RefreshItem(hDlg, 3382, static_cast<WORD>(l->sCurrent));
        return;
    }
    case 3383:
        // The new state comes from the block and not from the button: 1 becomes 0, and whatever
        // else is stored becomes 1. The refresh then makes the button show it.
        b->CenterErase_Check.sCurrent = b->CenterErase_Check.sCurrent == 1 ? 0 : 1;
        Dlg3380RefreshItem(hDlg, 3383, static_cast<WORD>(b->CenterErase_Check.sCurrent));
        return;
    default: return;
    }
}

// Runs for each entry of the combo box and for its closed field. The text comes from the option
// whose value the entry carries, so the order of the entries need not match that of the options.
void DrawItem3380(HWND hDlg, const DRAWITEMSTRUCT* pdis)
{
    DLG3380CTX* c = Ctx3380(hDlg);
    if (c == nullptr || c->dlg.pBlock == nullptr || c->dlg.pBlock->lpFoldStaple == nullptr)
        return;
    OPTIONLIST* l = c->dlg.pBlock->lpFoldStaple;
    const BOOL focus = (pdis->itemState & ODS_FOCUS) != 0 || (pdis->itemState & ODS_SELECTED) != 0;
    vDrawComboItemBackground(pdis, focus);
    // An empty combo box, or one without a selection, asks for item -1; the background is then all
    // there is to draw.
    if (static_cast<int>(pdis->itemID) < 0)
        return;
    // The item's own option: the value it carries as item data.
    const SHORT value = static_cast<SHORT>(pdis->itemData);
    const OPTIONRECORD* rec = pOptionRecords(l);
    // A value that no option has shows the name of the first option, and an empty list shows no
    // text.
    LPCWSTR name = l->sCount > 0 ? rec[0].szName : u"";
    for (SHORT i = 0; i < l->sCount; ++i)
        if (rec[i].sValue == value) {
            name = rec[i].szName;
            break;
        }
    vDrawItemNameInDialogFont(pdis, name, 2, focus);
    (void)hDlg;
}

}  // namespace

// ---- dialog 3200 -------------------------------------------------------------------------------------

void vDlg3200Command(HWND hDlg, WPARAM wParam)
{
    const WORD id = LOWORD(wParam);
    if (id != IDOK && id != IDCANCEL)
        return;
    vFreeWindowContext(hDlg);
    EndDialog(hDlg, static_cast<INT_PTR>(wParam));
}

INT_PTR CALLBACK Dlg3200Proc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_INITDIALOG) {
        // The context carries the block to the later messages. Without one, drawing and commands
        // do not get past the test for it below.
        if (DLG3200CTX* c = pCreateWindowContext<DLG3200CTX>(hDlg)) {
            c->dlg.hDlg = hDlg;
            c->dlg.pBlock = reinterpret_cast<UIPARAMBLOCK*>(lParam);
        }
        return TRUE;
    }
    if (bEndDialogWithoutContext(hDlg, uMsg, wParam))
        return TRUE;
    DLG3200CTX* c = pWindowContext<DLG3200CTX>(hDlg);
    // Some messages, WM_SETFONT among them, arrive before WM_INITDIALOG and so find no context
    // yet.
    if (c == nullptr)
        return FALSE;
    UIPARAMBLOCK* b = c->dlg.pBlock;
    switch (uMsg) {
    case WM_DRAWITEM: {
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (b != nullptr)
            b->wActiveDialogId = 3200;
        if (dis != nullptr && dis->CtlID == 3201 && b != nullptr) {
            // The order matters: the marks go on top of the picture, which would otherwise cover
            // them.
            vDrawMachinePicture(hDlg, dis, b);
            vDrawTrayMarks(hDlg, dis, b);
        }
        return TRUE;
    }
    case WM_COMMAND: vDlg3200Command(hDlg, wParam); return TRUE;
    default: return FALSE;
    }
}

// ---- dialog 3380 -------------------------------------------------------------------------------------

INT Dlg3380RefreshItem(HWND hDlg, WORD wControl, WORD)
{
    DLG3380CTX* c = Ctx3380(hDlg);
    if (c == nullptr || c->dlg.pBlock == nullptr)
        return 0;
    DWORD* w = pRedrawWord(c->dlg.pBlock, REDRAW_DLG3380);
    *w = 0;
    if (wControl == 3382)
        *w = 0x1;
    else if (wControl == 3383)
        *w = 0x2;
    else
        return 0;
    vUpdateDlg3380(hDlg, nullptr);
    return 1;
}

// With a window, the block comes from its context and pBlock is ignored. Without one, pBlock is
// used and its bits are cleared with no control touched. A bit is cleared before its control is
// redrawn, so that each request is served once.
void vUpdateDlg3380(HWND hDlg, UIPARAMBLOCK* pBlock)
{
    UIPARAMBLOCK* b = pBlock;
    if (hDlg != nullptr) {
        DLG3380CTX* c = Ctx3380(hDlg);
        b = c != nullptr ? c->dlg.pBlock : nullptr;
    }
    if (b == nullptr)
        return;
    DWORD* w = pRedrawWord(b, REDRAW_DLG3380);
    if (*w & 0x1) {
        *w &= ~0x1u;
        if (hDlg != nullptr)
            vFillFoldStapleList3380(hDlg);
    }
    if (*w & 0x2) {
        *w &= ~0x2u;
        if (hDlg != nullptr)
            CheckDlgButton(hDlg, 3383, b->CenterErase_Check.sCurrent == 1 ? BST_CHECKED : BST_UNCHECKED);
    }
    *w &= ~0x4u;
}

void vFillFoldStapleList3380(HWND hDlg)
{
    DLG3380CTX* c = Ctx3380(hDlg);
    if (c == nullptr || c->dlg.pBlock == nullptr || c->dlg.pBlock->lpFoldStaple == nullptr)
        return;
    OPTIONLIST* l = c->dlg.pBlock->lpFoldStaple;
    FILLSPEC fill{};
    fill.wControl = 3382;
    // The entries are drawn by DrawItem3380, which finds each name through the option value kept
    // as item data.
    fill.bOwnerDrawn = true;
    // awValueMap has 64 places, so a longer list is filled without a map rather than past its end.
    fill.pwValueMap = l->sCount <= 64 ? c->pwValueMap : nullptr;
    wFillOptionCombo(hDlg, c->dlg.pBlock, l, fill);
}

INT_PTR CALLBACK Dlg3380Proc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_INITDIALOG) {
        Init3380(hDlg, reinterpret_cast<UIPARAMBLOCK*>(lParam));
        return TRUE;
    }
    if (bEndDialogWithoutContext(hDlg, uMsg, wParam))
        return TRUE;
    // Looked up after bEndDialogWithoutContext has had its turn, and null for messages that come
    // before WM_INITDIALOG or after the context was freed.
    DLG3380CTX* c = Ctx3380(hDlg);
    if (c == nullptr)
        return FALSE;
    switch (uMsg) {
    case WM_COMMAND: Command3380(hDlg, wParam); return TRUE;
    case WM_DRAWITEM: {
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // The combo box is the one control drawn here; FALSE leaves others to the default
        // handling.
        if (dis == nullptr || dis->CtlID != 3382)
            return FALSE;
        DrawItem3380(hDlg, dis);
        return TRUE;
    }
    case WM_HELP:
    case WM_CONTEXTMENU: return bHandleHelp(hDlg, c->dlg.pBlock, uMsg, wParam, lParam, 0);
    default: return FALSE;
    }
}

}  // namespace rxpi
