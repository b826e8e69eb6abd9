// The watermark page: its procedure, initialisation, commands, the number
// edits and their character filters, the edit dialog and dialog 3400 on
// snapshots, restore defaults and apply.
#include "engine/engine.h"
#include "engine/resolve.h"
#include "pages/watermark_page.h"
#include "rx/commctrl.h"
#include "rx/prsht.h"
#include "rx/winbase.h"
#include "setlib/libmenu.h"
#include "setlib/pictures.h"
#include "setlib/previews.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"
#include "sheet/sheet.h"

namespace rxpi {

namespace {

// The code runs the watermark page of a property sheet, from filling its controls to committing
// its values. WatermarkPageProc looks up the context attached to the window, which holds the
// parameter block, the replaced edit procedures and the state pictures, and routes commands and
// notifications from there. User input changes current values in the block and marks the sheet as
// changed; PSN_APPLY saves them. InitPage has to attach the context first, since other messages
// are declined without one, and DestroyPage must undo the subclassing before it frees that
// context.
WATERMARKPAGECTX* Ctx(HWND h) { return pWindowContext<WATERMARKPAGECTX>(h); }
template <class T> SHORT Cur(const T* l) { return l != nullptr ? l->sCurrent : 0; }

void Enables(HWND hPage, UIPARAMBLOCK* b)
{
    vComputeControlEnableStates(hPage, b);
    vApplyControlEnableStates(hPage, b);
}

// The rectangle is invalidated without erasing, so the old picture stays until the new one is
// painted over it. RedrawAll also takes in the surrounding square and asks for its background to
// be erased.
void RedrawPage(HWND hPage)
{
    WATERMARKPAGECTX* c = Ctx(hPage);
    if (c != nullptr)
        InvalidateRect(hPage, &c->preview.rcInner, FALSE);
}

void RedrawAll(HWND hPage)
{
    WATERMARKPAGECTX* c = Ctx(hPage);
    if (c == nullptr)
        return;
    InvalidateRect(hPage, &c->preview.rcSquare, TRUE);
    InvalidateRect(hPage, &c->preview.rcInner, FALSE);
}

// The edit filters: a refused character beeps and is swallowed.
LRESULT FilterChar(HWND hEdit, WNDPROC old, UINT msg, WPARAM wParam, LPARAM lParam, bool bCopyNumber)
{
    if (msg == WM_CHAR) {
        const WCHAR ch = static_cast<WCHAR>(wParam);
        bool ok = true;
        if (bCopyNumber) {
            // Codes below 32 are control characters such as backspace; they must pass or the user
            // could not delete.
            if (ch >= 32) {
                DWORD from = 0, to = 0;
                SendMessageW(hEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
                WCHAR text[8] = {};
                GetWindowTextW(hEdit, text, 8);
                // These tests keep leading zeros out. With "12" and the caret at the front, a 0 is
                // refused because it would give "012"; with "0" and the caret behind it, a 5 is
                // refused because it would give "05". A 0 is accepted in an empty field, or when a
                // selection starting at the front is being replaced.
                if (ch < u'0' || ch > u'9')
                    ok = false;
                else if (ch == u'0' && from == 0 && from == to && text[0] != 0)
                    ok = false;
                else if (from == 1 && text[0] == u'0')
                    ok = false;
            }
        } else {
            ok = bNumberCharAllowed(hEdit, ch) != FALSE;
        }
        if (!ok) {
            MessageBeep(10);
            return 0;
        }
    }
    // The message goes on to the procedure that the subclassing replaced. If the context cannot
    // supply one, DefWindowProcW takes over so the message is still answered.
    return old != nullptr ? CallWindowProcW(old, hEdit, msg, wParam, lParam) : DefWindowProcW(hEdit, msg, wParam, lParam);
}

// Each of the three edits has its own procedure because each fetches its own saved predecessor.
// The lookup goes through GetParent, so the edits must be direct children of the page.
LRESULT CALLBACK PageNoStartEditProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    WATERMARKPAGECTX* c = Ctx(GetParent(h));
    return FilterChar(h, c != nullptr ? c->pfnStartP : nullptr, m, w, l, false);
}
LRESULT CALLBACK CopyNoStartEditProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    WATERMARKPAGECTX* c = Ctx(GetParent(h));
    return FilterChar(h, c != nullptr ? c->pfnStartC : nullptr, m, w, l, true);
}
LRESULT CALLBACK PageNoPrintStartEditProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    WATERMARKPAGECTX* c = Ctx(GetParent(h));
    return FilterChar(h, c != nullptr ? c->pfnPrintStartP : nullptr, m, w, l, false);
}

// Returns the procedure that was replaced, or null if the control does not exist. Unsubclass skips
// a null, so a layout without one of the edits works with the same pair of calls.
WNDPROC Subclass(HWND hPage, int id, WNDPROC proc)
{
    HWND h = GetDlgItem(hPage, id);
    if (h == nullptr)
        return nullptr;
    return reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
}

void Unsubclass(HWND hPage, int id, WNDPROC old)
{
    HWND h = GetDlgItem(hPage, id);
    if (h != nullptr && old != nullptr)
        SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
}

void BuddySpin(HWND hPage, int spin, int edit, const RANGEITEM& item)
{
    if (HWND s = GetDlgItem(hPage, spin)) {
        SendMessageW(s, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(hPage, edit)), 0);
        // UDM_SETRANGE expects the upper limit in the low word and the lower limit in the high
        // word, hence sMax first.
        SendMessageW(s, UDM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(item.sMax), static_cast<WORD>(item.sMin)));
    }
    // Four characters cap typed input at 9999, which fits a SHORT when NumberEntry narrows the
    // value.
    SendItemMessage(hPage, edit, EM_LIMITTEXT, 4, 0);
}

BOOL InitPage(HWND hPage, LPARAM lParam)
{
    UIPARAMBLOCK** field = ppBlockFieldOfPageInit(lParam);
    UIPARAMBLOCK* b = field != nullptr ? *field : nullptr;
    if (b == nullptr)
        return TRUE;
    WATERMARKPAGECTX* c = pCreateWindowContext<WATERMARKPAGECTX>(hPage);
    if (c == nullptr)
        return TRUE;
    c->page.pBlock = b;
    // The address of the owner's block pointer is kept beside the pointer itself, because the
    // apply step reports its result through that address.
    c->page.ppBlockField = field;
    BuddySpin(hPage, 516, 515, b->PageNo_WM_StartP);
    BuddySpin(hPage, 525, 524, b->CopyNo_WM_StartC);
    BuddySpin(hPage, 534, 533, b->PageNo_WM_PrintStartP);
    if (HWND frame = GetDlgItem(hPage, 2369)) {
        // Image and mask: watermark off, on over the page, on and transparent.
        static const UINT kState[3][2] = {{15850, 15853}, {15851, 15854}, {15852, 15855}};
        // The library is loaded only when the frame control exists, and the handle in the context
        // tells DestroyPage whether there is a load to balance.
        c->hResources = LoadResourceLibrary();
        for (int i = 0; i < 3; ++i)
            c->ahState[i] = hCreatePictureCtrl(c->hResources, hPage, frame, kState[i][0], kState[i][1], 0, 0, 0, 0);
    }
    vSetRestrictedHostFlag(hPage, b);
    *pRedrawWord(b, REDRAW_WATERMARK) = kWatermarkRedrawAll;
    // The check boxes start from the applied values, not the current ones. Only 1 counts as
    // checked; 0 and other values show an empty box.
    const struct {
        int id;
        const SCALARITEM* item;
    } checks[] = {{501, &b->Watermark_Use},   {506, &b->FirstPageOnly}, {508, &b->Date_Time_Check},
                  {511, &b->PageNo_Check},    {518, &b->CopyNo_Check},  {542, &b->JimonMode_Check}};
    for (const auto& k : checks)
        CheckDlgButton(hPage, k.id, k.item->sApplied == 1 ? BST_CHECKED : BST_UNCHECKED);
    BindItemsToState(b);
    b->wActiveDialogId = kWatermarkPageId;
    Enables(hPage, b);
    vUpdateWatermarkPage(hPage, b);
    c->pfnStartP = Subclass(hPage, 515, PageNoStartEditProc);
    c->pfnStartC = Subclass(hPage, 524, CopyNoStartEditProc);
    c->pfnPrintStartP = Subclass(hPage, 533, PageNoPrintStartEditProc);
    const LRESULT item = SendDlgItemMessageW(hPage, 502, CB_GETITEMHEIGHT, 0, 0);
    // The test skips a failed query, which gives zero or CB_ERR. Otherwise entries become two
    // pixels taller, for example 16 becomes 18.
    if (item > 0)
        SendDlgItemMessageW(hPage, 502, CB_SETITEMHEIGHT, 0, item + 2);
    // This has to come after Enables, which could otherwise switch controls back on. For the same
    // reason the PSN_SETACTIVE handler returns before its own Enables call when permission is
    // zero.
    if (b->dwChangePermission == 0) {
        static const WORD kOff[] = {501, 502, 503, 504, 505, 506, 507, 528, 529, 508, 509, 510, 511, 512, 513, 514,
                                    515, 516, 517, 518, 519, 520, 521, 522, 523, 524, 525, 526, 532, 533, 534, 535,
                                    537, 538, 539, 540, 541, 542, 543, 168, 163, 164, 165, 166, 167, 531, 3210, 536};
        for (WORD id : kOff)
            if (HWND h = GetDlgItem(hPage, id))
                EnableWindow(h, FALSE);
    }
    vInvalidatePreviews(hPage, b);
    return TRUE;
}

void DestroyPage(HWND hPage)
{
    WATERMARKPAGECTX* c = Ctx(hPage);
    if (c == nullptr)
        return;
    // The pictures were created from the resource library, so they are released before it.
    for (HGLOBAL& p : c->ahState)
        if (p != nullptr) {
            FreePictureCtrl(p);
            p = nullptr;
        }
    if (c->hResources != nullptr)
        FreeResourceLibrary();
    // The original procedures must be back before the context goes. The child edits outlive the
    // page's WM_DESTROY and still receive their own closing messages, which the replacement
    // procedures could no longer pass to the saved ones.
    Unsubclass(hPage, 515, c->pfnStartP);
    Unsubclass(hPage, 524, c->pfnStartC);
    Unsubclass(hPage, 533, c->pfnPrintStartP);
    vFreeWindowContext(hPage);
}

// Passes a control's new state on by its id and marks the sheet as changed. bRedraw is set by
// callers whose control should also refresh the preview, such as 501, 508 and 518.
void Changed(HWND hPage, UIPARAMBLOCK* b, WORD id, bool bRedraw)
{
    OnSettingChanged(hPage, b, static_cast<SHORT>(id));
    NotifySheetChanged(hPage);
    if (bRedraw)
        RedrawPage(hPage);
}

// Any id other than 515 or 524 is taken as 533, so callers must pass only these three. The typed
// number is stored first and then corrected, because the correction functions receive only the
// block and the page, not the value.
void NumberEntry(HWND hPage, UIPARAMBLOCK* b, WORD id)
{
    RANGEITEM& item = id == 515 ? b->PageNo_WM_StartP : id == 524 ? b->CopyNo_WM_StartC : b->PageNo_WM_PrintStartP;
    const SHORT v = static_cast<SHORT>(static_cast<WORD>(uReadEditNumber(hPage, id)));
    if (v != item.sCurrent) {
        item.sCurrent = v;
        NotifySheetChanged(hPage);
    }
    if (id == 515)
        vCorrectPageNoStartP(hPage, b, TRUE);
    else if (id == 524)
        vCorrectCopyNoStartC(hPage, b, TRUE);
    else
        vCorrectPageNoPrintStartP(hPage, b, TRUE);
    if (id == 533) {
        // With page numbers off, or printing starting at 2 or later, the start number is forced to
        // 1. For example, entering 3 in 533 puts 1 in 515, while entering 1 with page numbers on
        // leaves 515 as it was.
        if (b->PageNo_Check.sCurrent == 0 || b->PageNo_WM_PrintStartP.sCurrent >= 2) {
            b->PageNo_WM_StartP.sCurrent = 1;
            WatermarkPageRefreshItem(hPage, 515, 0);
        }
        Enables(hPage, b);
    }
}

// The edit dialog works on a snapshot that the page shows while it is open;
// only OK brings it back.
void EditDialog(HWND hPage, WATERMARKPAGECTX* c)
{
    // The session's block is remembered locally because the call receives the address of the
    // context's pointer and may redirect it. Messages the page handles meanwhile use whatever that
    // pointer holds, so it is put back before the result is examined.
    UIPARAMBLOCK* b = c->page.pBlock;
    const INT_PTR r = iRunSubDialogOnSnapshot(hPage, &c->page.pBlock, 1100, true);
    c->page.pBlock = b;
    if (r != IDOK)
        return;
    WatermarkPageRefreshItem(hPage, 502, b->bWatermarkCurrent);
    NotifySheetChanged(hPage);
    RedrawPage(hPage);
}

void JimonDialog(HWND hPage, WATERMARKPAGECTX* c)
{
    UIPARAMBLOCK* b = c->page.pBlock;
    b->wActiveDialogId = 3400;
    // The context keeps the session's block while the dialog runs; a dialog
    // that cannot be made (-1) counts as cancelled.
    UIPARAMBLOCK* shown = b;
    const INT_PTR r = iRunSubDialogOnSnapshot(hPage, &shown, 3400, false);
    if (r == -2)
        return;
    // OK and cancel share this path: the page becomes the active dialog again, and its states and
    // contents are rebuilt.
    b->wActiveDialogId = kWatermarkPageId;
    vComputeControlEnableStates(hPage, b);
    *pRedrawWord(b, REDRAW_WATERMARK) = kWatermarkRedrawAll;
    vUpdateWatermarkPage(hPage, b);
    Enables(hPage, b);
    NotifySheetChanged(hPage);
}

void RestoreDefaults(HWND hPage, UIPARAMBLOCK* b)
{
    // Focus is sent to the page before the values are rewritten, and returned to button 536
    // afterwards if that control exists.
    SetFocus(hPage);
    b->bWatermarkCurrent = 0;
    WatermarkPageRefreshItem(hPage, 502, 0);
    OnSettingChanged(hPage, b, 536);
    if (HWND h = GetDlgItem(hPage, 536))
        SetFocus(h);
    RedrawPage(hPage);
    NotifySheetChanged(hPage);
}

BOOL Command(HWND hPage, WATERMARKPAGECTX* c, WPARAM wParam)
{
    UIPARAMBLOCK* b = c->page.pBlock;
    const WORD id = LOWORD(wParam), code = HIWORD(wParam);
    b->wActiveDialogId = kWatermarkPageId;
    if (bIsLibraryMenuCommand(id) || (id >= 2582 && id <= 2587)) {
        // A library command may replace many settings at once, so they are resolved again before
        // the page is updated, and the whole preview area is redrawn rather than just the inner
        // part.
        const BOOL r = bHandleLibraryCommand(hPage, b, id);
        *pRedrawWord(b, REDRAW_WATERMARK) = kWatermarkRedrawAll;
        ResolveAllSettings(hPage, b);
        vUpdateWatermarkPage(hPage, b);
        RedrawAll(hPage);
        return r;
    }
    switch (id) {
    case 163:
    case 164: vHandleViewRadio(hPage, b, id, WatermarkPageRefreshItem); return TRUE;
    case 501: Changed(hPage, b, id, true); return TRUE;
    case 502:
        if (code == CBN_SELCHANGE) {
            const LRESULT sel = SendDlgItemMessageW(hPage, 502, CB_GETCURSEL, 0, 0);
            // The selection is kept as a byte holding the list index, so entry 3 is stored as 3.
            // It becomes the fixed choice only on apply.
            b->bWatermarkCurrent = static_cast<BYTE>(sel & 0xFF);
            NotifySheetChanged(hPage);
            RedrawPage(hPage);
        }
        return TRUE;
    case 503: EditDialog(hPage, c); return TRUE;
    case 504:
    case 505:
        // Clicking the button that is already chosen does nothing. 504 stands for value 1 and 505
        // for 2, so with a current value of 1 a click on 505 is a change. A missing item reads as
        // 0 and matches neither.
        if (IsDlgButtonChecked(hPage, id) == BST_CHECKED && Cur(b->lpWatermarkOrder) != (id == 504 ? 1 : 2)) {
            Changed(hPage, b, id, false);
            vPaintWatermarkStatePicture(hPage);
        }
        return TRUE;
    case 506:
    case 511:
    case 542: Changed(hPage, b, id, false); return TRUE;
    case 508:
    case 518: Changed(hPage, b, id, true); return TRUE;
    case 510:
    case 513:
    case 520:
    case 522:
    case 538:
    case 540:
        if (code == CBN_SELCHANGE)
            Changed(hPage, b, id, false);
        return TRUE;
    case 515:
    case 524:
    case 533:
        // The text a correction writes is its own value: not read again.
        if (code == EN_CHANGE && !c->bCorrecting) {
            // An edit sends EN_CHANGE while its text is being set, so the flag only needs to span
            // this call. All three edits share it, because an entry in 533 can also rewrite 515.
            c->bCorrecting = TRUE;
            NumberEntry(hPage, b, id);
            c->bCorrecting = FALSE;
        }
        return TRUE;
    case 531: bShowLibraryMenu(hPage, b, 531); return TRUE;
    case 536: RestoreDefaults(hPage, b); return TRUE;
    case 543: JimonDialog(hPage, c); return TRUE;
    case 3210: iRunSubDialog(hPage, 3200, reinterpret_cast<LPARAM>(b)); return TRUE;
    default: return FALSE;
    }
}

// The return value becomes the sheet's message result. PSN_KILLACTIVE and PSN_RESET fall to the
// default, whose 0 lets the page lose activation or the sheet be cancelled.
LRESULT Notify(HWND hPage, WATERMARKPAGECTX* c, const NMHDR* nm)
{
    UIPARAMBLOCK* b = c->page.pBlock;
    switch (nm->code) {
    case static_cast<UINT>(PSN_SETACTIVE):
        b->wActiveDialogId = kWatermarkPageId;
        BindItemsToState(b);
        if (b->dwChangePermission == 0)
            return 0;
        *pRedrawWord(b, REDRAW_WATERMARK) = kWatermarkRedrawAll;
        vUpdateWatermarkPage(hPage, b);
        Enables(hPage, b);
        return 0;
    case static_cast<UINT>(PSN_APPLY):
        // Values are committed before the result is reported through the owner's block pointer.
        vApplyWatermarkPage(b);
        vReportApplyResult(c->page.ppBlockField);
        return PSNRET_NOERROR;
    default: return 0;
    }
}

}  // namespace

void vApplyWatermarkPage(UIPARAMBLOCK* b)
{
    if (b == nullptr)
        return;
    Save(b->Watermark_Use); Save(b->lpWatermarkOrder); Save(b->FirstPageOnly); Save(b->Date_Time_Check);
    Save(b->lpPrintPageD); Save(b->lpPrintPageP); Save(b->lpPrintPageC); Save(b->lpType);
    Save(b->PageNo_WM_StartP); Save(b->CopyNo_WM_StartC); Save(b->PageNo_WM_PrintStartP); Save(b->lpWMarkColor);
    Save(b->lpWMNumDensity); Save(b->JimonMode_Check); Save(b->lpPreviewView);
    // The watermark selection is a plain byte, not a setting item with its own Save call, so it is
    // copied by hand.
    b->bWatermarkFixed = b->bWatermarkCurrent;
    CommitCurrentValues(b);
    vCommitRecallScope(b);
    vSaveUserListsOnApply(b, 2);
    b->bApplied = 1;
}

INT_PTR CALLBACK WatermarkPageProc(HWND hPage, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_INITDIALOG)
        return InitPage(hPage, lParam);
    WATERMARKPAGECTX* c = Ctx(hPage);
    // Messages that arrive before InitPage has stored a block, or after DestroyPage has freed the
    // context, get the default handling.
    if (c == nullptr || c->page.pBlock == nullptr)
        return FALSE;
    UIPARAMBLOCK* b = c->page.pBlock;
    switch (uMsg) {
    case WM_COMMAND: return Command(hPage, c, wParam);
    case WM_NOTIFY: {
        const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
        if (nm->code == static_cast<UINT>(PSN_HELP))
            return bHandleHelp(hPage, b, uMsg, wParam, lParam, kWatermarkHelpContext);
        if (nm->code != static_cast<UINT>(PSN_SETACTIVE) && nm->code != static_cast<UINT>(PSN_KILLACTIVE) &&
            nm->code != static_cast<UINT>(PSN_APPLY) && nm->code != static_cast<UINT>(PSN_RESET))
            return FALSE;
        // A dialog procedure's return value only says whether the message was handled, so the real
        // answer goes into DWLP_MSGRESULT and TRUE is returned to make it count.
        SetWindowLongPtrW(hPage, DWLP_MSGRESULT, Notify(hPage, c, nm));
        return TRUE;
    }
    case WM_HELP:
    case WM_CONTEXTMENU: return bHandleHelp(hPage, b, uMsg, wParam, lParam, kWatermarkHelpContext);
    case WM_MEASUREITEM: return bMeasureSharedItem(hPage, reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
    case WM_DRAWITEM: {
        // The state picture is repainted with every owner-draw request, whichever control caused
        // it. Control 530 then leads to the pending conflict notice, and the others go to the
        // shared drawing code, whose refusal is passed back as FALSE.
        vPaintWatermarkStatePicture(hPage);
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (dis->CtlID == 530)
            vShowPendingConflictNotice(hPage, b);
        else if (!bDrawSharedItem(hPage, b, dis))
            return FALSE;
        return TRUE;
    }
    // TRUE suppresses the default painting, so the preview painter has to validate the update
    // region itself or WM_PAINT would keep coming.
    case WM_PAINT: vPaintWatermarkPreview(hPage); return TRUE;
    case WM_DESTROY: DestroyPage(hPage); return TRUE;
    default: return FALSE;
    }
}

}  // namespace rxpi
