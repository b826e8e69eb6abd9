// The list name dialog (2440) and the punch-hole (3354) and staple (3360)
// dialogs of page 200.
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "pages/cover_page.h"
#include "pages/pagecalc.h"
#include "pages/pagelist_ops.h"
#include "rx/winbase.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"

namespace rxpi {

namespace {

// Kept from WM_INITDIALOG until DestroyListName. Both the dialog's commands and the subclassed
// edit control read it, the latter through its parent window.
struct LISTNAMECTX {
    DIALOGCONTEXT dlg;
    // Mixplex_Check as loaded when the dialog opened. IDOK compares against it, and Cancel or a
    // refused question puts it back.
    SHORT sMixplexAtStart;
    // The edit control's own procedure, null until WM_INITDIALOG has swapped in ListNameEditProc.
    WNDPROC pfnNameEdit;
};

LISTNAMECTX* NameCtx(HWND h) { return pWindowContext<LISTNAMECTX>(h); }

// Gives a string of its own, so that two resources can be joined with +; a missing resource
// becomes empty text instead of a null pointer.
std::u16string Str(UINT id)
{
    LPCWSTR p = GetResourceString(id);
    return p != nullptr ? std::u16string(p) : std::u16string();
}

// Bit 0 of the redraw word is the request. It is used up here, so a second call without a new
// request leaves the check box alone.
void ListNameDialogUpdate(HWND hDlg, UIPARAMBLOCK* b)
{
    DWORD* w = pRedrawWord(b, REDRAW_LISTNAME);
    if ((*w & 1) == 0)
        return;
    *w &= ~1u;
    CheckDlgButton(hDlg, 2444, b->Mixplex_Check.sCurrent == 1 ? BST_CHECKED : BST_UNCHECKED);
}

// Refuses a space as the first character of the name and passes everything else on. With the caret
// after "A" the selection starts at 1 and the space goes through; at 0 it is dropped with a beep.
LRESULT CALLBACK ListNameEditProc(HWND hEdit, UINT msg, WPARAM wParam, LPARAM lParam)
{
    LISTNAMECTX* c = NameCtx(GetParent(hEdit));
    WNDPROC old = c != nullptr ? c->pfnNameEdit : nullptr;
    if (msg == WM_CHAR && wParam == 32) {
        DWORD start = 0;
        // Asks the old procedure directly for the selection start. A selection that begins at 0
        // counts like a caret at 0, since the typed space would replace it.
        CallWindowProcW(old != nullptr ? old : DefWindowProcW, hEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
        if (start == 0) {
            MessageBeep(10);
            return 0;
        }
    }
    return old != nullptr ? CallWindowProcW(old, hEdit, msg, wParam, lParam) : DefWindowProcW(hEdit, msg, wParam, lParam);
}

// Puts the edit control's procedure back before the context goes. ListNameEditProc finds the old
// procedure in that context and would otherwise fall back to DefWindowProcW, which knows nothing
// of editing.
void DestroyListName(HWND hDlg)
{
    LISTNAMECTX* c = NameCtx(hDlg);
    if (c == nullptr)
        return;
    if (HWND h = GetDlgItem(hDlg, 2443); h != nullptr && c->pfnNameEdit != nullptr)
        SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(c->pfnNameEdit));
    vFreeWindowContext(hDlg);
}

// An index outside the list, -1 included, gives empty text, so callers may pass an unchecked
// position. The result points into the list's record and is good only as long as the list is.
LPCWSTR OptionName(OPTIONLIST* l, int i)
{
    if (l == nullptr || i < 0 || i >= l->sCount)
        return u"";
    return pOptionRecords(l)[i].szName;
}

// InterSheetListData_nCurrent counts from 1, the list from 0, hence the -1. A result of 0 accepts
// the name; any other is the string id of the message to show, and FALSE then keeps the dialog
// open.
BOOL ValidateListName(HWND hDlg, UIPARAMBLOCK* b)
{
    WCHAR name[17] = {};
    GetDlgItemTextW(hDlg, 2443, name, 17);
    const UINT id = idCheckListName(name, b->lpInterSheetList, b->InterSheetListData_nCurrent - 1);
    if (id == 0)
        return TRUE;
    MessageBoxW(hDlg, Str(id).c_str(), Str(28546).c_str(), MB_ICONEXCLAMATION);
    SetFocus(GetDlgItem(hDlg, 2443));
    return FALSE;
}

// Keeps the copies of the name in step: the current entry, its record in the option list and the
// block's own field. Without a current entry nothing is written at all.
void StoreListName(HWND hDlg, UIPARAMBLOCK* b)
{
    INTERSHEETENTRY* e = pCurrentPageListEntry(b);
    if (e == nullptr)
        return;
    WCHAR name[17] = {};
    GetDlgItemTextW(hDlg, 2443, name, 17);
    std::memset(e->szName, 0, sizeof e->szName);
    // The field is cleared first, so no tail of an older name is left. name itself starts as
    // zeros, so copying all 16 characters of a short name brings only zeros after its end.
    std::memcpy(e->szName, name, 16 * sizeof(WCHAR));
    const int i = b->InterSheetListData_nCurrent - 1;
    // nCurrent 1 means record 0. An nCurrent of 0 gives -1 and skips the record, but the block's
    // fields below are still written.
    if (b->lpInterSheetList != nullptr && i >= 0 && i < b->lpInterSheetList->sCount) {
        OPTIONRECORD& r = pOptionRecords(b->lpInterSheetList)[i];
        std::memset(r.szName, 0, sizeof r.szName);
        std::memcpy(r.szName, name, 16 * sizeof(WCHAR));
    }
    std::memset(b->InterSheetListData_Name, 0, sizeof b->InterSheetListData_Name);
    std::memcpy(b->InterSheetListData_Name, name, 16 * sizeof(WCHAR));
    b->InterSheetListData_Mixplex = b->Mixplex_Check.sCurrent;
    e->sMixplex = b->Mixplex_Check.sCurrent;
}

BOOL ListNameCommand(HWND hDlg, WPARAM wParam)
{
    LISTNAMECTX* c = NameCtx(hDlg);
    if (c == nullptr)
        return FALSE;
    UIPARAMBLOCK* b = c->dlg.pBlock;
    b->wActiveDialogId = 2440;
    switch (LOWORD(wParam)) {
    case 2444:
        // Switching off is silent; switching on shows a notice first. The block's value changes
        // before the refresh, because the check box is drawn from it.
        if (b->Mixplex_Check.sCurrent == 1) {
            b->Mixplex_Check.sCurrent = 0;
        } else {
            const std::u16string t = Str(28540) + Str(28541);
            MessageBoxW(hDlg, t.c_str(), Str(28542).c_str(), MB_ICONINFORMATION);
            b->Mixplex_Check.sCurrent = 1;
        }
        ListNameDialogRefreshItem(hDlg, 2444, 0);
        return TRUE;
    case IDOK: {
        bool empty = false;
        // Changing the check on a list that already has entries costs those entries, so the user
        // is asked. Any answer but Yes restores the check and leaves the dialog open.
        if (b->Mixplex_Check.sCurrent != c->sMixplexAtStart && b->InterSheetListData_PageListNum > 0) {
            const std::u16string t = Str(28543) + Str(28544);
            if (MessageBoxW(hDlg, t.c_str(), Str(28545).c_str(), MB_YESNO | MB_ICONINFORMATION) != IDYES) {
                b->Mixplex_Check.sCurrent = c->sMixplexAtStart;
                *pRedrawWord(b, REDRAW_LISTNAME) |= 1;
                ListNameDialogUpdate(hDlg, b);
                return TRUE;
            }
            empty = true;
        }
        // Comes before anything is stored, so a refused name leaves the list and its entries as
        // they were. The next OK then asks the question above again.
        if (!ValidateListName(hDlg, b))
            return TRUE;
        StoreListName(hDlg, b);
        if (empty) {
            std::memset(b->InterSheetListData_Entries, 0, sizeof b->InterSheetListData_Entries);
            b->InterSheetListData_PageListNum = 0;
        }
        *pRedrawWord(b, REDRAW_COVER) |= 0x40000;
        // c is gone after this call; whatever is needed from it must be read earlier, as the
        // Cancel branch does with sMixplexAtStart.
        DestroyListName(hDlg);
        EndDialog(hDlg, IDOK);
        return TRUE;
    }
    case IDCANCEL:
        // Cancel keeps nothing the dialog changed, the Mixplex check included.
        b->Mixplex_Check.sCurrent = c->sMixplexAtStart;
        DestroyListName(hDlg);
        EndDialog(hDlg, IDCANCEL);
        return TRUE;
    case 2446: WinHelpW(hDlg, b->szHelpPath, HELP_CONTEXT, 3110); return TRUE;
    default: return FALSE;
    }
}

// ---- punch-hole and staple dialogs ----

struct DETAILCTX {
    DIALOGCONTEXT dlg;
};

// What sets the two dialogs apart. The member pointer names the option list inside whichever block
// the dialog was given, so one procedure can serve both.
struct DETAILDEF {
    WORD wTemplate, wCombo;
    REDRAWWORD word;
    OPTIONLIST* UIPARAMBLOCK::*list;
};
const DETAILDEF kPunch{3354, 3356, REDRAW_DLG3354, &UIPARAMBLOCK::lpPunchHoles};
const DETAILDEF kStaple{3360, 3362, REDRAW_DLG3360, &UIPARAMBLOCK::lpStaple};

// The plain filler, except that a refused current value becomes the first
// allowed option (the default only when none is allowed).
void FillDetail(HWND hDlg, UIPARAMBLOCK* b, const DETAILDEF& d)
{
    OPTIONLIST* l = b->*d.list;
    if (l == nullptr)
        return;
    DWORD* w = pRedrawWord(b, d.word);
    if ((*w & 1) == 0)
        return;
    *w &= ~1u;
    BindItemsToState(b);
    // Taken before the filler gets the list, so that the test below judges the value that was
    // asked for.
    const SHORT wanted = l->sCurrent;
    FILLSPEC fill{d.wCombo, false, nullptr, nullptr, nullptr, nullptr};
    WORD pos = wFillOptionCombo(hDlg, b, l, fill);
    const OPTIONRECORD* r = pOptionRecords(l);
    // Allowed means a record with this value and state 1. With value 0 in state 1, value 1 in
    // state 4 and a wanted 1, nothing matches, and the loop below makes 0 the current value.
    bool allowed = false;
    for (int i = 0; i < l->sCount; ++i)
        allowed = allowed || (r[i].sValue == wanted && r[i].sState == 1);
    if (!allowed) {
        for (int i = 0; i < l->sCount; ++i)
            if (r[i].sState == 1) {
                l->sCurrent = r[i].sValue;
                pos = 0;
                break;
            }
    }
    vSelectComboValue(hDlg, d.wCombo, l, l->sCurrent);
    // 0xFFFF stands for no position and would turn into -1 as a SHORT, so 0 is stored in its
    // place.
    l->sCurrentIndex = static_cast<SHORT>(pos == 0xFFFF ? 0 : pos);
}

// The dialog procedure behind both definitions. WM_INITDIALOG brings the block in lParam; later
// messages reach it through the window context.
INT_PTR DetailProc(const DETAILDEF& d, HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (bEndDialogWithoutContext(hDlg, uMsg, wParam))
        return TRUE;
    if (uMsg == WM_INITDIALOG) {
        auto* b = reinterpret_cast<UIPARAMBLOCK*>(lParam);
        DETAILCTX* c = b != nullptr ? pCreateWindowContext<DETAILCTX>(hDlg) : nullptr;
        if (c == nullptr)
            return TRUE;
        c->dlg.hDlg = hDlg;
        c->dlg.pBlock = b;
        *pRedrawWord(b, d.word) = 1;
        // FillDetail does nothing unless bit 0 of the redraw word is set, so the word is set just
        // before.
        FillDetail(hDlg, b, d);
        return TRUE;
    }
    DETAILCTX* c = pWindowContext<DETAILCTX>(hDlg);
    if (c == nullptr)
        return FALSE;
    UIPARAMBLOCK* b = c->dlg.pBlock;
    switch (uMsg) {
    case WM_COMMAND: {
        const WORD id = LOWORD(wParam);
        // OK and Cancel do the same work here: each selection is already in the block, and only
        // the id given to EndDialog tells the caller which one it was.
        if (id == IDOK || id == IDCANCEL) {
            vFreeWindowContext(hDlg);
            EndDialog(hDlg, id);
            return TRUE;
        }
        if (id == d.wCombo && HIWORD(wParam) == CBN_SELCHANGE) {
            OPTIONLIST* l = b->*d.list;
            const WORD i = wSelectedComboOption(GetDlgItem(hDlg, id), l);
            // The position is used as an index into the records, so no selection (0xFFFF) and
            // anything past the end leave the old choice.
            if (l != nullptr && i != 0xFFFF && i < l->sCount) {
                l->sCurrentIndex = static_cast<SHORT>(i);
                l->sCurrent = pOptionRecords(l)[i].sValue;
            }
            *pRedrawWord(b, d.word) |= 1;
            FillDetail(hDlg, b, d);
            return TRUE;
        }
        return FALSE;
    }
    case WM_HELP:
    case WM_CONTEXTMENU: return bHandleHelp(hDlg, b, uMsg, wParam, lParam, 0);
    default: return FALSE;
    }
}

}  // namespace

// Drops whatever the redraw word held, then requests and performs the one redraw this dialog has.
// Any control but 2444 gives 0 and leaves the word empty.
INT ListNameDialogRefreshItem(HWND hDlg, WORD wControl, WORD)
{
    LISTNAMECTX* c = NameCtx(hDlg);
    if (c == nullptr)
        return 0;
    DWORD* w = pRedrawWord(c->dlg.pBlock, REDRAW_LISTNAME);
    *w = 0;
    if (wControl != 2444)
        return 0;
    *w |= 1;
    ListNameDialogUpdate(hDlg, c->dlg.pBlock);
    return 1;
}

INT_PTR CALLBACK ListNameDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (bEndDialogWithoutContext(hDlg, uMsg, wParam))
        return TRUE;
    if (uMsg == WM_INITDIALOG) {
        auto* b = reinterpret_cast<UIPARAMBLOCK*>(lParam);
        LISTNAMECTX* c = b != nullptr ? pCreateWindowContext<LISTNAMECTX>(hDlg) : nullptr;
        if (c == nullptr)
            return TRUE;
        c->dlg.hDlg = hDlg;
        c->dlg.pBlock = b;
        // 16 characters fit the 17-element buffers of ValidateListName and StoreListName with
        // their closing zero.
        SendDlgItemMessageW(hDlg, 2443, EM_LIMITTEXT, 16, 0);
        b->Mixplex_Check.sCurrent = b->InterSheetListData_Mixplex;
        c->sMixplexAtStart = b->Mixplex_Check.sCurrent;
        *pRedrawWord(b, REDRAW_LISTNAME) |= 1;
        ListNameDialogUpdate(hDlg, b);
        SetDlgItemTextW(hDlg, 2443, OptionName(b->lpInterSheetList, b->InterSheetListData_nCurrent - 1));
        // Without a list, or with a current value the list lacks, the position is 0xFFFF. It is
        // passed on as -1, and the caption is then string 20158 alone.
        const WORD pos = b->lpInterSheetList != nullptr
                             ? ComboIndexOfValue(b->lpInterSheetList, b->lpInterSheetList->sCurrent) : 0xFFFF;
        const std::u16string caption = Str(20158) + OptionName(b->lpInterSheetList, pos == 0xFFFF ? -1 : pos);
        SetDlgItemTextW(hDlg, 2441, caption.c_str());
        // Done once the context exists, because ListNameEditProc looks there for the procedure to
        // forward to.
        if (HWND h = GetDlgItem(hDlg, 2443))
            c->pfnNameEdit = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ListNameEditProc)));
        return TRUE;
    }
    LISTNAMECTX* c = NameCtx(hDlg);
    if (c == nullptr)
        return FALSE;
    switch (uMsg) {
    case WM_COMMAND: return ListNameCommand(hDlg, wParam);
    case WM_HELP:
    case WM_CONTEXTMENU: return bHandleHelp(hDlg, c->dlg.pBlock, uMsg, wParam, lParam, 0);
    default: return FALSE;
    }
}

INT_PTR CALLBACK PunchHoleDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return DetailProc(kPunch, hDlg, uMsg, wParam, lParam);
}

INT_PTR CALLBACK StapleDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return DetailProc(kStaple, hDlg, uMsg, wParam, lParam);
}

}  // namespace rxpi
