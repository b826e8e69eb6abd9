// The Setup page: its procedure, commands, the paper-size, layout and
// output-method flows, the sub-dialog launches, the number edits with the
// zoom's focus rule, activation and apply.
#include "pages/setup_page.h"

#include "engine/engine.h"
#include "engine/resolve.h"
#include "pages/pagecalc.h"
#include "rx/commctrl.h"
#include "rx/prsht.h"
#include "rx/uiactions.h"
#include "rx/winbase.h"
#include "setlib/libmenu.h"
#include "setlib/pictures.h"
#include "setlib/previews.h"
#include "settings/devmode.h"
#include "settings/papercat.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"
#include "sheet/sheet.h"

namespace rxpi {

namespace {

// Runs the Setup property page. SetupPageProc finds the context attached to the page window and
// the UIPARAMBLOCK it points to, then routes messages to InitPage, Command, Notify and the drawing
// helpers. A user's edit goes into the block or through OnSettingChanged. Flows that may touch
// several settings then set the redraw word, let vUpdateSetupPage redraw from the block and
// recompute the enable states. Sub-dialogs share that block, so wActiveDialogId is set back to
// this page after a dialog that changed it. Leaving the page validates the zoom, and PSN_APPLY
// turns current values into applied ones.
SETUPPAGECTX* Ctx(HWND h) { return pWindowContext<SETUPPAGECTX>(h); }
SHORT Cur(const OPTIONLIST* l) { return l != nullptr ? l->sCurrent : 0; }
SHORT Cur(const VALUELIST* l) { return l != nullptr ? l->sCurrent : 0; }

// Common path for controls with no flow of their own. The new control state is not read here:
// OnSettingChanged receives only the page, the block and the control id.
void Change(HWND hPage, UIPARAMBLOCK* b, WORD id)
{
    OnSettingChanged(hPage, b, static_cast<SHORT>(id));
    NotifySheetChanged(hPage);
}

// Replaces the whole redraw word instead of adding bits to it, so exactly the sections in dwWord
// are drawn. The enable states are computed before they are applied, because the second call works
// from the result of the first.
void RefreshAll(HWND hPage, UIPARAMBLOCK* b, DWORD dwWord)
{
    *pRedrawWord(b, REDRAW_SETUP) = dwWord;
    // The block argument may be null because vUpdateSetupPage takes the block from the window's
    // context when there is one.
    vUpdateSetupPage(hPage, nullptr);
    vComputeControlEnableStates(hPage, b);
    vApplyControlEnableStates(hPage, b);
}

// ---- number edits ----

LRESULT CALLBACK CopiesEditProc(HWND hEdit, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The context hangs on the page, which is the edit's parent, and not on the edit itself. It
    // also holds the previous window procedure, so without a context the message goes to
    // DefWindowProcW.
    SETUPPAGECTX* c = Ctx(GetParent(hEdit));
    WNDPROC old = c != nullptr ? c->pfnCopiesEdit : nullptr;
    // Returning 0 without calling the previous procedure is what drops the character: the edit
    // never sees it, its text stays as it was and no EN_CHANGE follows.
    if (msg == WM_CHAR && !bNumberCharAllowed(hEdit, static_cast<WCHAR>(wParam))) {
        MessageBeep(10);
        return 0;
    }
    return old != nullptr ? CallWindowProcW(old, hEdit, msg, wParam, lParam) : DefWindowProcW(hEdit, msg, wParam, lParam);
}

// Filters characters like CopiesEditProc and also checks the range when the focus leaves. If the
// check refuses the zoom, the previous procedure is not called for WM_KILLFOCUS, and
// bZoomOutOfRange has already put the focus back unless the guard made it silent.
LRESULT CALLBACK ZoomEditProc(HWND hEdit, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND hPage = GetParent(hEdit);
    SETUPPAGECTX* c = Ctx(hPage);
    WNDPROC old = c != nullptr ? c->pfnZoomEdit : nullptr;
    if (msg == WM_CHAR && !bNumberCharAllowed(hEdit, static_cast<WCHAR>(wParam))) {
        MessageBeep(10);
        return 0;
    }
    // For WM_KILLFOCUS, wParam is the window that gains the focus. It is null when no such window
    // is given, and the check is then skipped.
    if (msg == WM_KILLFOCUS && wParam != 0 && c != nullptr) {
        const int to = GetDlgCtrlID(reinterpret_cast<HWND>(wParam));
        // These three targets may take the focus whatever the zoom says. IDCANCEL has to work with
        // a bad number in the field, and 151 is the button whose command resets the tray media
        // table.
        if (to != 5 && to != IDCANCEL && to != 151) {
            // The check may open a message box, which itself moves the focus. The guard is 1 while
            // the box is up, so a nested check returns TRUE without opening a second one.
            c->lZoomCheckResult = bZoomOutOfRange(hPage, c);
            if (c->lZoomCheckResult == 1)
                return 0;
        }
    }
    return old != nullptr ? CallWindowProcW(old, hEdit, msg, wParam, lParam) : DefWindowProcW(hEdit, msg, wParam, lParam);
}

// Returns the procedure that was in place, which the caller must keep for forwarding and for
// Unsubclass. The result is null when the control does not exist, and both edit procedures and
// Unsubclass accept that.
WNDPROC Subclass(HWND hPage, int id, WNDPROC proc)
{
    HWND h = GetDlgItem(hPage, id);
    if (h == nullptr)
        return nullptr;
    return reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
}

// A null old procedure means Subclass found no control or failed, so there is nothing to put back.
void Unsubclass(HWND hPage, int id, WNDPROC old)
{
    HWND h = GetDlgItem(hPage, id);
    if (h != nullptr && old != nullptr)
        SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
}

// ---- initialisation ----

BOOL InitPage(HWND hPage, LPARAM lParam)
{
    // lParam leads to the field that holds the block pointer, not just to the block. Both are
    // kept: the page works on the block, and PSN_APPLY hands the field to vReportApplyResult.
    UIPARAMBLOCK** field = ppBlockFieldOfPageInit(lParam);
    UIPARAMBLOCK* b = field != nullptr ? *field : nullptr;
    // Without a block no context is created, so SetupPageProc answers FALSE to later messages.
    // TRUE still lets the dialog manager set the initial focus.
    if (b == nullptr)
        return TRUE;
    SETUPPAGECTX* c = pCreateWindowContext<SETUPPAGECTX>(hPage);
    if (c == nullptr)
        return TRUE;   // no context: the page stays inert
    c->page.pBlock = b;
    c->page.ppBlockField = field;
    c->hModule = hLibraryModule();
    // Must come before vCreateSetupPictures, which passes hResources on when it creates the
    // pictures. A successful load is paired with FreeResourceLibrary in DestroyPage.
    c->hResources = LoadResourceLibrary();
    if (HWND spin = GetDlgItem(hPage, 104)) {
        SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(hPage, 103)), 0);
        // UDM_SETRANGE takes the maximum in the low word and the minimum in the high word. A range
        // of 1 to 999 is therefore MAKELPARAM(999, 1), and swapping the two would reverse the
        // arrows.
        SendMessageW(spin, UDM_SETRANGE, 0, MAKELPARAM(b->Copies.sMax, b->Copies.sMin));
    }
    // Four typed characters give at most 9999, which still fits the SHORT that Command casts the
    // number to.
    SendItemMessage(hPage, 103, EM_LIMITTEXT, 4, 0);
    if (HWND spin = GetDlgItem(hPage, 117)) {
        SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(hPage, 116)), 0);
        SendMessageW(spin, UDM_SETRANGE, 0, MAKELPARAM(b->Zoom.sMax, b->Zoom.sMin));
    }
    SendItemMessage(hPage, 116, EM_LIMITTEXT, 3, 0);
    vCreateSetupPictures(hPage, c);

    b->wActiveDialogId = kSetupPageId;
    vSetRestrictedHostFlag(hPage, b);
    *pRedrawWord(b, REDRAW_SETUP) = 0;
    if (GetDlgItem(hPage, 184) != nullptr)
        CreateStaticOverItem(hPage, 184);
    *pRedrawWord(b, REDRAW_SETUP) = kSetupRedrawInit;
    // While the page is being filled, a zoom out of range must not open a message box. The guard
    // goes back to 0 once the controls show the block's values.
    c->lZoomWarningGuard = 1;
    // Forced on every time the page is created, whatever the block held. The zoom enable rule and
    // the 0x100 section of vUpdateSetupPage both read this value, so they start from the "on"
    // case.
    b->Layout_Check2.sCurrent = 1;
    b->Layout_Check2.sDefault = 1;
    // The items are bound to this block before the enable states are computed and before the first
    // full draw.
    BindItemsToState(b);
    vComputeControlEnableStates(hPage, b);
    vApplyControlEnableStates(hPage, b);
    vUpdateSetupPage(hPage, nullptr);
    c->lZoomWarningGuard = 0;
    // Both edits are subclassed only after the first fill. The procedures returned are kept in the
    // context, where the new ones find them for forwarding and DestroyPage finds them for
    // restoring.
    c->pfnCopiesEdit = Subclass(hPage, 103, CopiesEditProc);
    c->pfnZoomEdit = Subclass(hPage, 116, ZoomEditProc);
    // Runs after the general enable pass, as it does on activation, so that the zoom rule has the
    // last word on controls 115 to 118.
    vApplySetupZoomEnable(hPage, b);
    // Without change permission the page is only for viewing. The ids in keep are handed over as
    // the exceptions, and the count of 3 must follow the length of that array. The cast turns -1
    // into 0xFFFF.
    if (b->dwChangePermission == 0) {
        static const WORD keep[] = {154, 184, static_cast<WORD>(-1)};
        vDisableAllControls(hPage, keep, 3);
    }
    return TRUE;
}

void DestroyPage(HWND hPage)
{
    // Pictures, old procedures and the library handle are all reached through the context, so the
    // context itself is freed last.
    SETUPPAGECTX* c = Ctx(hPage);
    if (c == nullptr)
        return;
    vFreeSetupPictures(c);
    Unsubclass(hPage, 103, c->pfnCopiesEdit);
    Unsubclass(hPage, 116, c->pfnZoomEdit);
    if (c->hResources != nullptr)
        FreeResourceLibrary();
    vFreeWindowContext(hPage);
}

// ---- commands ----

void PaperSize(HWND hPage, SETUPPAGECTX* c, WORD id)
{
    // Handles the original size (111) and the output size (114), which differ only in the lists
    // they use. The chosen code is worked out first, then the margins of user papers, and only
    // then is the change reported through OnSettingChanged.
    UIPARAMBLOCK* b = c->page.pBlock;
    OPTIONLIST* l = id == 111 ? b->lpMediaSize : b->lpOutputPaper;
    if (l == nullptr)
        return;
    // The result is an index into the option records, not a paper code. 0xFFFF means that nothing
    // usable is selected.
    const WORD option = wSelectedComboOption(GetDlgItem(hPage, id), l);
    if (option == 0xFFFF)
        return;
    SHORT code = pOptionRecords(l)[option].sValue;
    // 512 is not a size but the entry that opens the custom paper dialog 2200. The code that
    // really applies is known only after the dialog has been confirmed.
    if (code == 512) {
        // Tells the dialog which of the two papers it works for: 1 for the original size, 0 for
        // the output size.
        b->UDWorkTarget = id == 111 ? 1 : 0;
        OPTIONLIST* entry = id == 111 ? b->lpUDPaperType : b->lpUDMediaType;
        // If a user paper is already in force, its index is placed in the list first, so that the
        // dialog starts from that entry.
        if (bIsUserPaperCode(l->sCurrent) && entry != nullptr)
            entry->sCurrent = static_cast<SHORT>(iUserPaperIndex(l->sCurrent));
        const INT_PTR r = iRunSubDialogOnSnapshot(hPage, &c->page.pBlock, 2200, true);
        // Any answer but IDOK leaves the setting alone. The combo still stands on the 512 entry,
        // so it is moved back to the value in force.
        if (r != IDOK) {
            vSelectComboValue(hPage, id, l, l->sCurrent);
            return;
        }
        entry = id == 111 ? b->lpUDPaperType : b->lpUDMediaType;
        const SHORT n = entry != nullptr ? entry->sCurrent : 10;
        // Entry 10 has the code 256, and the other entries are 512 plus their index, so entry 3
        // gives 515. A missing list counts as entry 10.
        code = n == 10 ? 256 : static_cast<SHORT>(512 + n);
        // The combo still selects the 512 entry here, so the real code is passed on separately
        // before OnSettingChanged runs.
        vSetPaperItemShadow(id, code);
    }
    // The new code is not yet in the block. The control being changed therefore uses code, while
    // the other one uses its current value; picking 515 in 111 computes the margins of 111 from
    // 515 and tests 114 as it stands.
    const SHORT original = id == 111 ? code : Cur(b->lpMediaSize);
    if (bIsUserPaperCode(original))
        ComputePaperMargins(b, 111, original);
    const SHORT output = id == 114 ? code : Cur(b->lpOutputPaper);
    if (bIsUserPaperCode(output))
        ComputePaperMargins(b, 114, output);
    OnSettingChanged(hPage, b, static_cast<SHORT>(id));
    vWarnCustomSizeOutOfRange(hPage, b);
    NotifySheetChanged(hPage);
}

void Layout(HWND hPage, SETUPPAGECTX* c)
{
    UIPARAMBLOCK* b = c->page.pBlock;
    OPTIONLIST* l = b->lpLayout;
    if (l == nullptr)
        return;
    // Dialog 2900 works directly on the block and not on a snapshot. These four values are kept so
    // that Cancel can put them back.
    const SHORT keepLayout = l->sCurrent, keepOrder = Cur(b->lpOrder), keepBorder = Cur(b->lpBorder),
                keepBorder2 = Cur(b->lpBorder2);
    const WORD option = wSelectedComboOption(GetDlgItem(hPage, 125), l);
    if (option == 0xFFFF)
        return;
    // Only the value 20 needs the dialog. The other layouts are complete with the selection and
    // take the ordinary path.
    if (pOptionRecords(l)[option].sValue != 20) {
        Change(hPage, b, 125);
        return;
    }
    b->wActiveDialogId = 2900;
    const INT_PTR r = iRunSubDialog(hPage, 2900, reinterpret_cast<LPARAM>(b));
    // The active dialog id and the item binding are returned to this page before the answer is
    // handled, since both outcomes below rely on them.
    b->wActiveDialogId = kSetupPageId;
    BindItemsToState(b);
    // Only IDCANCEL takes the values back. The sheet is not marked as changed then, and the combo
    // is moved off the value 20.
    if (r == IDCANCEL) {
        l->sCurrent = keepLayout;
        if (b->lpOrder != nullptr)
            b->lpOrder->sCurrent = keepOrder;
        if (b->lpBorder != nullptr)
            b->lpBorder->sCurrent = keepBorder;
        if (b->lpBorder2 != nullptr)
            b->lpBorder2->sCurrent = keepBorder2;
        vSelectComboValue(hPage, 125, l, keepLayout);
    } else {
        // The after-dialog word 0x82FFFFFF leaves out 0x4000000, so the view radios 163 and 164
        // are not redrawn.
        RefreshAll(hPage, b, kSetupRedrawAfterDialog);
        NotifySheetChanged(hPage);
    }
    vInvalidatePreviews(hPage, b);
}

void ShowFieldMessage(HWND hPage, UINT idCaption, UINT idText, int idControl)
{
    MessageBeep(MB_ICONWARNING);
    MessageBoxW(hPage, GetResourceString(idText), GetResourceString(idCaption), MB_OK | MB_ICONINFORMATION);
    // The focus is set after the box has closed, because closing it gives the focus back to the
    // window that had it before.
    if (HWND h = GetDlgItem(hPage, idControl))
        SetFocus(h);
}

// Output methods 3 and 4 need a box number. When it is empty the user gets a message, with the
// caption chosen by method, and the focus goes to the method combo; FALSE leaves the correction to
// the caller.
BOOL bCheckBoxEntry(HWND hPage, UIPARAMBLOCK* b)
{
    if (b->szBoxNumber[0] != 0)
        return TRUE;
    ShowFieldMessage(hPage, Cur(b->lpOutputMethod) == 3 ? 20020 : 20021, 25302, 172);
    return FALSE;
}

// Only informs. It changes no setting, so its callers go on with their refresh whatever the count
// is.
void ConflictNotice(HWND hPage, UIPARAMBLOCK* b)
{
    if (CountConflictingPageEntries(hPage, b, 2) > 0)
        MessageBoxW(hPage, GetResourceString(22227), GetResourceString(20157), MB_OK | MB_ICONINFORMATION);
}

void OutputMethod(HWND hPage, SETUPPAGECTX* c)
{
    UIPARAMBLOCK* b = c->page.pBlock;
    OPTIONLIST* l = b->lpOutputMethod;
    if (l == nullptr)
        return;
    const WORD option = wSelectedComboOption(GetDlgItem(hPage, 172), l);
    if (option == 0xFFFF)
        return;
    // The previous value is needed only for Cancel. A missing box number falls back to method 1
    // instead.
    const SHORT kept = l->sCurrent, chosen = pOptionRecords(l)[option].sValue;
    INT_PTR r = IDOK;
    // The method is written to the block before the dialog runs, because the dialog receives
    // nothing but the block. Methods 3 and 4 share dialog 2001, and there the value in the block
    // is what tells them apart.
    if (chosen == 2) {
        l->sCurrent = 2;
        b->wActiveDialogId = 1800;
        r = iRunSubDialog(hPage, 1800, reinterpret_cast<LPARAM>(b));
    } else if (chosen == 3 || chosen == 4) {
        l->sCurrent = chosen;
        b->wActiveDialogId = 2001;
        r = iRunSubDialog(hPage, 2001, reinterpret_cast<LPARAM>(b));
    } else if (chosen == 6 || chosen == 7) {
        l->sCurrent = chosen;
    } else {
        // Values without a branch of their own become method 1, so 5 is stored as 1.
        l->sCurrent = 1;
    }
    b->wActiveDialogId = kSetupPageId;
    BindItemsToState(b);
    if (r == IDCANCEL) {
        l->sCurrent = kept;
        vSelectComboValue(hPage, 172, l, kept);
        return;
    }
    // The dialog may have been confirmed without a box number. The method then drops to 1, and the
    // notice, refresh and notification still run because the value may differ from the one before.
    if ((l->sCurrent == 3 || l->sCurrent == 4) && !bCheckBoxEntry(hPage, b)) {
        l->sCurrent = 1;
        vSelectComboValue(hPage, 172, l, 1);
    }
    ConflictNotice(hPage, b);
    RefreshAll(hPage, b, kSetupRedrawAfterDialog);
    NotifySheetChanged(hPage);
}

void BindingMarginDetails(HWND hPage, SETUPPAGECTX* c)
{
    UIPARAMBLOCK* b = c->page.pBlock;
    b->wActiveDialogId = 2300;
    // Taken before the dialog opens. After OK, vCollectChangedItemsOfDialog runs while 2300 is
    // still the active dialog, and only then does the id go back to the page.
    vSnapshotItemValues(b);
    const INT_PTR r = iRunSubDialog(hPage, 2300, reinterpret_cast<LPARAM>(b));
    BindItemsToState(b);
    if (r == IDOK) {
        vCollectChangedItemsOfDialog(b, 2300);
        b->wActiveDialogId = kSetupPageId;
        // The margin details are reported under the id of the binding margin check box 155, whose
        // redraw bit is 0x400.
        Change(hPage, b, 155);
    } else {
        b->wActiveDialogId = kSetupPageId;
    }
    vInvalidatePreviews(hPage, b);
}

void Authentication(HWND hPage, SETUPPAGECTX* c)
{
    UIPARAMBLOCK* b = c->page.pBlock;
    b->wActiveDialogId = 2950;
    const INT_PTR r = iRunSubDialogOnSnapshot(hPage, &c->page.pBlock, 2950, false);
    // On -2 the page is left as it was, with neither refresh nor notification. Cancel still
    // refreshes the page but does not mark the sheet as changed.
    if (r == -2) {
        b->wActiveDialogId = kSetupPageId;
        return;
    }
    if (r != IDCANCEL)
        NotifySheetChanged(hPage);
    b->wActiveDialogId = kSetupPageId;
    RefreshAll(hPage, b, kSetupRedrawAfterDialog);
}

void PaperTypes(HWND hPage, SETUPPAGECTX* c, WORD wTemplate)
{
    // Serves two dialogs. 3380 needs only the refresh, while 2910 also resets the media items and
    // reloads the tray media for the main paper and both covers.
    UIPARAMBLOCK* b = c->page.pBlock;
    b->wActiveDialogId = wTemplate;
    const INT_PTR r = iRunSubDialogOnSnapshot(hPage, &c->page.pBlock, wTemplate, false);
    b->wActiveDialogId = kSetupPageId;
    if (r == -2)
        return;
    if (wTemplate == 2910) {
        vResetMediaItemsToDefault(b);
        // The binding has to come before the three loads below, since they read the current values
        // of items 120, 212 and 214.
        BindItemsToState(b);
        vLoadTrayMediaMain(b, ItemCurrentValue(120));
        vLoadTrayMediaFrontCover(b, ItemCurrentValue(212));
        vLoadTrayMediaBackCover(b, ItemCurrentValue(214));
        ConflictNotice(hPage, b);
    }
    vComputeControlEnableStates(hPage, b);
    RefreshAll(hPage, b, kSetupRedrawAfterDialog);
    // The paper types reset the media items whatever the dialog answered;
    // dialog 3380 cancelled (or unable to open) changed nothing.
    if (wTemplate == 2910 || r != IDCANCEL)
        NotifySheetChanged(hPage);
}

BOOL Command(HWND hPage, WPARAM wParam)
{
    SETUPPAGECTX* c = Ctx(hPage);
    if (c == nullptr || c->page.pBlock == nullptr)
        return FALSE;
    UIPARAMBLOCK* b = c->page.pBlock;
    // The active id and the item binding are shared state that a sub-dialog may have moved, so
    // each command sets them for this page before it reads or changes anything.
    b->wActiveDialogId = kSetupPageId;
    BindItemsToState(b);
    const WORD id = LOWORD(wParam), code = HIWORD(wParam);
    // Menu commands arrive as WM_COMMAND too. They are taken out before the switch, so their ids
    // must not overlap those of the page's controls.
    if (bIsLibraryMenuCommand(id) || (id >= 2582 && id <= 2587))
        return bHandleLibraryCommand(hPage, b, id);
    switch (id) {
    case 103:
    case 116: {
        if (code != EN_CHANGE)
            return TRUE;
        const SHORT v = static_cast<SHORT>(uReadEditNumber(hPage, id));
        RANGEITEM& item = id == 103 ? b->Copies : b->Zoom;
        // Writing the number into the edit from code raises EN_CHANGE as well. The value then
        // equals the block's, so it is only clamped and the sheet is not marked as changed by a
        // mere redraw.
        if (v == item.sCurrent) {
            if (id == 103)
                vClampCopies(hPage, b, TRUE);
            else
                vClampZoom(hPage, TRUE);
            return TRUE;
        }
        // Stored before clamping, because vClampZoom corrects the block's value and then writes it
        // back to the edit.
        item.sCurrent = v;
        if (id == 103) {
            NotifySheetChanged(hPage);
            vClampCopies(hPage, b, TRUE);
            vInvalidatePreviews(hPage, b);
        } else {
            vClampZoom(hPage, TRUE);
            vInvalidatePreviews(hPage, b);
            NotifySheetChanged(hPage);
        }
        return TRUE;
    }
    case 106:
    case 107: {
        const SHORT want = id == 106 ? 1 : 2;
        // Clicking the radio that is already in force does nothing. Without the comparison, each
        // such click would mark the sheet as changed.
        if (IsDlgButtonChecked(hPage, id) == BST_CHECKED && Cur(b->lpOrientation) != want)
            Change(hPage, b, id);
        return TRUE;
    }
    case 111:
    case 114:
        // Other combo notifications, such as opening the list, are answered as handled without any
        // work.
        if (code == CBN_SELCHANGE)
            PaperSize(hPage, c, id);
        return TRUE;
    case 120:
        if (code == CBN_SELCHANGE) {
            OnSettingChanged(hPage, b, 120);
            vWarnCustomSizeOutOfRange(hPage, b);
            NotifySheetChanged(hPage);
        }
        return TRUE;
    case 123: case 124: case 130: case 132: case 134: case 136: case 142: case 143: case 155: case 157:
    case 159: case 161: case 177: case 178: case 180: case 187:
        Change(hPage, b, id);
        return TRUE;
    case 125:
        if (code == CBN_SELCHANGE)
            Layout(hPage, c);
        return TRUE;
    case 127: case 129: case 131: case 133: case 135: case 137: case 139: case 141: case 160: case 162:
    case 174: case 176: case 186: case 188:
        if (code == CBN_SELCHANGE)
            Change(hPage, b, id);
        return TRUE;
    case 151:
        SetFocus(hPage);
        // The table is reset before OnSettingChanged sees 151. The focus rests on the page
        // meanwhile and returns to the button afterwards.
        vResetTrayMediaTable(b);
        OnSettingChanged(hPage, b, 151);
        if (HWND h = GetDlgItem(hPage, 151))
            SetFocus(h);
        NotifySheetChanged(hPage);
        return TRUE;
    case 163:
    case 164:
        // The refresh handler is passed as a callback, with which ids 163 and 164 lead to redraw
        // bit 0x4000000.
        vHandleViewRadio(hPage, b, id, SetupPageRefreshItem);
        return TRUE;
    case 170: bShowLibraryMenu(hPage, b, 170); return TRUE;
    case 172:
        if (code == CBN_SELCHANGE)
            OutputMethod(hPage, c);
        return TRUE;
    case 179: BindingMarginDetails(hPage, c); return TRUE;
    case 181: Authentication(hPage, c); return TRUE;
    case 182: PaperTypes(hPage, c, 2910); return TRUE;
    case 190: PaperTypes(hPage, c, 3380); return TRUE;
    case 3210: iRunSubDialog(hPage, 3200, reinterpret_cast<LPARAM>(b)); return TRUE;
    default: return FALSE;
    }
}

// The value returned here is not the procedure's own result. SetupPageProc stores it in
// DWLP_MSGRESULT, where the property sheet reads it.
LRESULT Notify(HWND hPage, const NMHDR* nm)
{
    SETUPPAGECTX* c = Ctx(hPage);
    if (c == nullptr || c->page.pBlock == nullptr)
        return 0;
    UIPARAMBLOCK* b = c->page.pBlock;
    switch (nm->code) {
    case static_cast<UINT>(PSN_SETACTIVE): {
        b->wActiveDialogId = kSetupPageId;
        BindItemsToState(b);
        // Nothing can be edited without permission, so activation neither clamps nor redraws.
        if (b->dwChangePermission == 0)
            return 0;
        vClampCopies(hPage, b, TRUE);
        vClampZoom(hPage, TRUE);
        // The word is replaced by the activation set, except that 0x02000000 is carried over if it
        // was already there. vUpdateSetupPage clears that bit at its end.
        DWORD* w = pRedrawWord(b, REDRAW_SETUP);
        *w = kSetupRedrawActivate | (*w & 0x02000000);
        vUpdateSetupPage(hPage, nullptr);
        vComputeControlEnableStates(hPage, b);
        vApplyControlEnableStates(hPage, b);
        vApplySetupZoomEnable(hPage, b);
        vInvalidatePreviews(hPage, b);
        return 0;
    }
    // TRUE keeps the sheet on this page. Clamping has already dealt with an empty zoom and one
    // that is too large, so what remains is a number below the minimum: with a minimum of 25, a
    // typed 10 is refused here.
    case static_cast<UINT>(PSN_KILLACTIVE):
        vClampCopies(hPage, b, TRUE);
        vClampZoom(hPage, TRUE);
        // Cleared first so that the check below shows its message instead of refusing silently.
        c->lZoomWarningGuard = 0;
        c->lZoomCheckResult = bZoomOutOfRange(hPage, c);
        return c->lZoomCheckResult == 1 ? TRUE : 0;
    case static_cast<UINT>(PSN_APPLY):
        vApplySetupPage(b, hPage);
        vReportApplyResult(c->page.ppBlockField);
        // From here on, a focus change while the sheet closes must not raise the zoom message.
        // PSN_RESET sets the guard for the same reason.
        c->lZoomWarningGuard = 1;
        return PSNRET_NOERROR;
    case static_cast<UINT>(PSN_RESET): c->lZoomWarningGuard = 1; return 0;
    default: return 0;
    }
}

}  // namespace

// ---- computations of the page -------------------------------------------------------------------

void vClampZoom(HWND hPage, BOOL bForce)
{
    SETUPPAGECTX* c = Ctx(hPage);
    if (c == nullptr || c->page.pBlock == nullptr)
        return;
    UIPARAMBLOCK* b = c->page.pBlock;
    bool changed = false;
    // bForce matters only for zero. Without it an empty field stays at 0, since 0 is never above
    // the largest zoom.
    if (b->Zoom.sCurrent == 0 && bForce) {
        // An empty zoom takes the smallest zoom there is.
        b->Zoom.sCurrent = b->Zoom.sMin > 0 ? b->Zoom.sMin : 1;
        changed = true;
    } else {
        // The upper limit depends on the original paper and can differ from Zoom.sMax, so it is
        // asked for on each call.
        const LONG largest = LargestZoomForPaper(Cur(b->lpMediaSize));
        if (b->Zoom.sCurrent > largest) {
            b->Zoom.sCurrent = static_cast<SHORT>(largest);
            changed = true;
        }
    }
    // The edit is rewritten only after a correction; otherwise each keystroke would move the
    // caret. SetDlgItemInt raises EN_CHANGE and re-enters Command, but the block already holds the
    // same value, so the nested call ends there.
    if (changed && GetDlgItem(hPage, 116) != nullptr) {
        SetDlgItemInt(hPage, 116, static_cast<WORD>(b->Zoom.sCurrent), FALSE);
        HWND h = GetDlgItem(hPage, 116);
        SetFocus(h);
        // Selecting up to eight characters covers the whole number, so the next digit typed
        // replaces it.
        SendMessageW(h, EM_SETSEL, 0, 8);
    }
}

// Returns TRUE when the zoom must be refused. It reads the text of the edit and not the block, so
// it judges what the user sees; text that cannot be read counts as 0.
BOOL bZoomOutOfRange(HWND hPage, SETUPPAGECTX* c)
{
    if (c == nullptr || c->page.pBlock == nullptr || GetDlgItem(hPage, 116) == nullptr)
        return FALSE;
    UIPARAMBLOCK* b = c->page.pBlock;
    BOOL ok = FALSE;
    const INT z = static_cast<INT>(GetDlgItemInt(hPage, 116, &ok, TRUE));
    const LONG largest = LargestZoomForPaper(Cur(b->lpMediaSize));
    if (z >= b->Zoom.sMin && z <= largest)
        return FALSE;
    // The guard silences the message but not the verdict: the zoom is still reported as out of
    // range.
    if (c->lZoomWarningGuard == 1)
        return TRUE;
    c->lZoomWarningGuard = 1;
    LPCWSTR caption = GetResourceString(21016);
    WCHAR text[128] = {};
    wsprintfW(text, GetResourceString(21014), caption, static_cast<int>(b->Zoom.sMin), static_cast<int>(largest));
    MessageBoxW(hPage, text, caption, MB_OK | MB_ICONWARNING);
    HWND h = GetDlgItem(hPage, 116);
    // Puts the user back in the field with all of its text selected, ready to be overtyped.
    SetFocus(h);
    SendMessageW(h, EM_SETSEL, 0, -1);
    c->lZoomWarningGuard = 0;
    return TRUE;
}

void vApplySetupZoomEnable(HWND hPage, UIPARAMBLOCK* b)
{
    if (hPage == nullptr || b == nullptr)
        return;
    // The margin itself sets the zoom when the margin mode is 2 and a binding margin is on, in
    // either the normal or the POD layout. The user must not set the zoom then.
    const bool marginZoom = ((b->BindMargin_Check.sCurrent == 1 && b->Layout_Check2.sCurrent == 1) ||
                             (b->POD_BindMargin_Check.sCurrent == 1 && b->POD_Check.sCurrent == 1)) &&
                            Cur(b->lpMarginMode) == 2;
    // The zoom is off when its check box is clear, when N-up or booklet is active, when POD N-up
    // is active, or in the margin case above. With ZoomCheck at 1 and Nup_Check at 1, for example,
    // Layout_Check2 decides.
    const bool off = b->ZoomCheck.sCurrent == 0 ||
                     (b->Layout_Check2.sCurrent == 1 &&
                      (b->Nup_Check.sCurrent == 1 || b->Booklet_Check.sCurrent == 1)) ||
                     (b->POD_Check.sCurrent == 1 && b->POD_Nup_Check.sCurrent == 1) || marginZoom;
    // All four zoom controls get the same state, and missing change permission disables them
    // whatever the rule says.
    for (int id : {115, 116, 117, 118})
        if (HWND h = GetDlgItem(hPage, id))
            EnableWindow(h, !off && b->dwChangePermission != 0);
}

void vApplySetupPage(UIPARAMBLOCK* b, HWND)
{
    if (b == nullptr)
        return;
    // Each item is saved on its own, and the order matters for the paper sizes: lpMediaSize must
    // be saved before the output size below reads its sApplied.
    Save(b->Copies);
    Save(b->lpOrientation);
    Save(b->lpMediaSize);
    Save(b->ZoomCheck);
    Save(b->Zoom);
    b->p232 = static_cast<BYTE>(b->ZoomCheck.sCurrent & 0xFF);
    // Keeps the output size as selected, before the substitution below, so a selected 257 is still
    // 257 here.
    b->RVOutputPaperSize = Cur(b->lpOutputPaper);
    if (b->lpOutputPaper != nullptr) {
        const SHORT out = Cur(b->lpOutputPaper);
        // With zoom off, or with output size 257, the applied output size is the original size:
        // original 9 with output 257 applies 9, while output 8 with zoom on applies 8.
        b->lpOutputPaper->sApplied = (b->ZoomCheck.sCurrent == 0 || out == 257) ? Cur(b->lpMediaSize) : out;
        // The 0x1000 flag of the applied original size is carried over to the output size, so 9
        // becomes 0x1009.
        if (b->lpMediaSize != nullptr && (b->lpMediaSize->sApplied & 0x1000))
            b->lpOutputPaper->sApplied = static_cast<SHORT>(b->lpOutputPaper->sApplied | 0x1000);
    }
    Save(b->lpMediaSource); Save(b->Layout_Check); Save(b->lpLayout_Select); Save(b->lpLayout);
    Save(b->lpBorder); Save(b->lpOrder); Save(b->lpBooklet); Save(b->lpStaple); Save(b->lpDuplex);
    Save(b->lpOutputTray); Save(b->lpOutputOrder); Save(b->Sort_Check); Save(b->Collate_Check);
    Save(b->PaperLess_Check); Save(b->lpOutputMethod); Save(b->p148); Save(b->p149); Save(b->p87);
    Save(b->lpMediaType); Save(b->Layout_Check2); Save(b->lpBorder2); Save(b->lpBooklet2); Save(b->Booklet_Check);
    Save(b->Staple_Check); Save(b->Duplex_Check); Save(b->Nup_Check); Save(b->Punch_Check); Save(b->lpPunch);
    Save(b->lpPunchHoles); Save(b->BindMargin_Check); Save(b->lpBindMargin); Save(b->fMargin); Save(b->bMargin);
    Save(b->EngBooklet_Check); Save(b->lpEngBooklet); Save(b->Set_CenterFinish_Check); Save(b->lpFold);
    Save(b->lpOhpIntlvType); Save(b->lpOIPaperTray); Save(b->lpUDPaperType); Save(b->UDPaperWidth);
    Save(b->UDPaperLength); Save(b->lpUDPaperUnit); Save(b->lpUDMediaType); Save(b->UDMediaWidth);
    Save(b->UDMediaLength); Save(b->lpUDMediaUnit); Save(b->lpWidePaperPos); Save(b->lpPreviewView);
    Save(b->lpBindPosit); Save(b->lpPRNType); Save(b->Saddle_Check); Save(b->FoldStaple_Check);
    Save(b->lpFoldStaple); Save(b->Trim_Check); Save(b->RePrint_Check);
    CommitCurrentValues(b);
    vCommitRecallScope(b);
    vSaveUserListsOnApply(b, 2);
    // Set last, after all values have been committed.
    b->bApplied = 1;
}

// ---- the procedure --------------------------------------------------------------------------------

INT_PTR CALLBACK SetupPageProc(HWND hPage, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Sees each message before anything else, even those that arrive before the page has a
    // context.
    vTrackLibraryMenuClick(static_cast<INT>(uMsg), static_cast<LONG>(lParam));
    if (uMsg == WM_INITDIALOG) {
        const BOOL r = InitPage(hPage, lParam);
        if (SETUPPAGECTX* c = Ctx(hPage))
            vInvalidatePreviews(hPage, c->page.pBlock);
        return r;
    }
    // Windows sends messages such as WM_SETFONT before WM_INITDIALOG. There is no context yet, so
    // they get the default handling.
    SETUPPAGECTX* c = Ctx(hPage);
    if (c == nullptr || c->page.pBlock == nullptr)
        return FALSE;
    UIPARAMBLOCK* b = c->page.pBlock;
    switch (uMsg) {
    case WM_COMMAND: return Command(hPage, wParam);
    case WM_NOTIFY: {
        const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
        if (nm->code == static_cast<UINT>(PSN_HELP)) {
            bHandleHelp(hPage, b, uMsg, wParam, lParam, kSetupHelpContext);
            return TRUE;
        }
        // Only these four notifications have an answer in Notify. For others FALSE leaves
        // DWLP_MSGRESULT untouched.
        if (nm->code != static_cast<UINT>(PSN_SETACTIVE) && nm->code != static_cast<UINT>(PSN_KILLACTIVE) &&
            nm->code != static_cast<UINT>(PSN_APPLY) && nm->code != static_cast<UINT>(PSN_RESET))
            return FALSE;
        // A dialog procedure cannot return a notification's result directly. It goes into
        // DWLP_MSGRESULT, and TRUE tells the dialog manager to use it.
        SetWindowLongPtrW(hPage, DWLP_MSGRESULT, Notify(hPage, nm));
        return TRUE;
    }
    case WM_HELP:
    case WM_CONTEXTMENU: return bHandleHelp(hPage, b, uMsg, wParam, lParam, kSetupHelpContext);
    case WM_MEASUREITEM: return bMeasureSharedItem(hPage, reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
    case WM_DRAWITEM: {
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // The two combos draw their own items. A draw request for 154 is used as the moment to
        // show a pending conflict notice, and the rest goes to the shared drawing.
        if (dis->CtlID == 125 || dis->CtlID == 172)
            vDrawSetupComboItem(hPage, dis);
        else if (dis->CtlID == 154)
            vShowPendingConflictNotice(hPage, b);
        else if (!bDrawSharedItem(hPage, b, dis))
            return FALSE;
        return TRUE;
    }
    case WM_VSCROLL:
        // Only the zoom spin changes the preview here. The test for 0 keeps a missing control 117,
        // whose handle would also be null, from matching.
        if (reinterpret_cast<HWND>(lParam) == GetDlgItem(hPage, 117) && lParam != 0)
            vInvalidatePreviews(hPage, b);
        return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        // BeginPaint validates the update region; without it Windows would keep sending WM_PAINT.
        // The bits stand for the orientation, sort and collate pictures.
        BeginPaint(hPage, &ps);
        vPaintSetupPictures(hPage, c, 0x1 | 0x8 | 0x10);
        EndPaint(hPage, &ps);
        return TRUE;
    }
    case WM_DESTROY: DestroyPage(hPage); return TRUE;
    default: return FALSE;
    }
}

}  // namespace rxpi
