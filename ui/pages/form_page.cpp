// The form page: its procedure, initialisation, commands (modes, delete,
// the file name edit, browsing), the list notifications, activation and
// apply.
#include "pages/form_page.h"

#include "engine/engine.h"
#include "engine/resolve.h"
#include "rx/commctrl.h"
#include "rx/prsht.h"
#include "rx/winbase.h"
#include "setlib/libmenu.h"
#include "setlib/previews.h"
#include "settings/regpath.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"
#include "settings/usertypes.h"
#include "sheet/sheet.h"

namespace rxpi {

namespace {

FORMPAGECTX* Ctx(HWND h) { return pWindowContext<FORMPAGECTX>(h); }
SHORT Mode(const UIPARAMBLOCK* b) { return b->lpOverlay != nullptr ? b->lpOverlay->sCurrent : 0; }

int Rows(HWND hPage)
{
    HWND h = GetDlgItem(hPage, 412);
    return h != nullptr ? static_cast<int>(SendMessageW(h, LVM_GETITEMCOUNT, 0, 0)) : 0;
}

void Cell(HWND hPage, int row, int col, LPWSTR out, int cch)
{
    out[0] = 0;
    LVITEMW it{};
    it.iSubItem = col;
    it.pszText = out;
    it.cchTextMax = cch;
    if (HWND h = GetDlgItem(hPage, 412))
        SendMessageW(h, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&it));
}

void Refresh(HWND hPage, UIPARAMBLOCK* b)
{
    vComputeControlEnableStates(hPage, b);
    vApplyControlEnableStates(hPage, b);
}

// Fills the list view from the form list, the selected row following the
// block's chosen form (the entry of the form index) to its row. The chosen
// form when it is of the other printer language has no row: no row is
// selected, and with `say` the person is told why (the form stays listed).
void FillKeepingTheChosenForm(HWND hPage, FORMPAGECTX* c, bool say)
{
    UIPARAMBLOCK* b = c->pBlock;
    WCHAR(*files)[kFormPathCch] = pGetFormFileEntries(b);
    WCHAR chosen[kFormPathCch] = {};
    if (files != nullptr && b->bOverlayIndex < kFormFiles)
        pAppendBounded(chosen, files[b->bOverlayIndex], kFormPathCch);
    c->bSelected = b->bOverlayIndex;
    // A chosen form whose file went leaves the list as the list is filled:
    // the person is told at once, as a job of these settings tells it (it
    // prints without the form), and the rows left are offered as in any
    // print mode without a chosen row.
    const bool gone = chosen[0] != 0 && bFormFileGone(chosen);
    vFillFormList(hPage, b);
    if (gone) {
        c->bSelected = 255;
        if (say && b->lpOverlay != nullptr && b->lpOverlay->sCurrent == 3) {
            WCHAR shown[kFormPathCch] = {}, text[1024] = {};
            vMakeFormDisplayPath(hPage, shown, kFormPathCch, chosen);
            RxFormatW(text, 1024, GetResourceString(29580), shown);
            MessageBoxW(hPage, text, GetResourceString(29510), MB_OK | MB_ICONWARNING);
        }
        return;
    }
    if (chosen[0] == 0 || bFindFormInList(c, chosen))
        return;
    const int other = iFormOtherLanguage(b, chosen);
    if (other == 0) {
        c->bSelected = b->bOverlayIndex;
        return;
    }
    c->bSelected = 255;
    // Said only while the settings print with a form (the sheet opened in
    // the other language than its last OK has turned it off and said so).
    if (!say || b->lpOverlay == nullptr || b->lpOverlay->sCurrent != 3)
        return;
    WCHAR shown[kFormPathCch] = {}, text[1024] = {};
    vMakeFormDisplayPath(hPage, shown, kFormPathCch, chosen);
    RxFormatW(text, 1024, GetResourceString(uFormLanguageText(other)), shown);
    MessageBoxW(hPage, text, GetResourceString(29510), MB_OK | MB_ICONINFORMATION);
}

BOOL InitPage(HWND hPage, LPARAM lParam)
{
    UIPARAMBLOCK** field = ppBlockFieldOfPageInit(lParam);
    UIPARAMBLOCK* b = field != nullptr ? *field : nullptr;
    FORMLIST* list = pGetFormList(b);
    if (list == nullptr || list->Files.pFiles == nullptr)
        return TRUE;
    FORMPAGECTX* c = pCreateWindowContext<FORMPAGECTX>(hPage);
    if (c == nullptr)
        return TRUE;
    c->hPage = hPage;
    c->pBlock = b;
    c->ppBlockField = field;
    c->hResources = LoadResourceLibrary();
    vCreateFormPictures(c);
    vSetRestrictedHostFlag(hPage, b);
    *pRedrawWord(b, REDRAW_FORM) = kFormRedrawInit;
    CheckDlgButton(hPage, 404, b->OverlayPrompt.sApplied == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hPage, 418, b->sFormCheck2Applied == 1 ? BST_CHECKED : BST_UNCHECKED);
    // A form that the last job was to create becomes a listed form once
    // that job (this person's) made it, whole or since cut short or changed
    // (then listed as damaged). A file another job made there while this
    // person made none is no form of theirs: the path stays the one to
    // make, which the job writes over only after the question at OK.
    if (list->szCreateFile[0] != 0) {
        c->szPagePath[0] = 0;
        pAppendBounded(c->szPagePath, list->szCreateFile, kFormPathCch);
        c->szOpenedCreatePath[0] = 0;
        pAppendBounded(c->szOpenedCreatePath, list->szCreateFile, kFormPathCch);
        if (bFormFileOpens(c->szPagePath) && bFormMadeAt(c->szPagePath)) {
            if (bAddFormFile(b, c->szPagePath) >= 0)
                list->szCreateFile[0] = 0;
        }
    } else {
        c->szPagePath[0] = 0;
    }
    vInsertFormColumns(hPage);
    FillKeepingTheChosenForm(hPage, c, true);
    if (b->lpOverlay != nullptr && b->lpOverlay->sApplied == 3 && c->bSelected != 255)
        vSelectFormRow(c);
    BindItemsToState(b);
    b->wActiveDialogId = kFormPageId;
    Refresh(hPage, b);
    vUpdateFormPage(hPage, b);
    if (b->dwChangePermission == 0) {
        static const WORD kOff[] = {401, 402, 403, 404, 418, 406, 407, 417, 409, 410, 411,
                                    412, 414, 405, 168, 163, 164, 165, 166, 167, 416, 3210};
        for (WORD id : kOff)
            if (HWND h = GetDlgItem(hPage, id))
                EnableWindow(h, FALSE);
    }
    vInvalidatePreviews(hPage, b);
    return TRUE;
}

void DestroyPage(HWND hPage)
{
    FORMPAGECTX* c = Ctx(hPage);
    if (c == nullptr)
        return;
    vFreeFormPictures(c);
    if (c->hResources != nullptr)
        FreeResourceLibrary();
    vFreeWindowContext(hPage);
}

// ---- commands ----

void DeleteForm(HWND hPage, FORMPAGECTX* c)
{
    UIPARAMBLOCK* b = c->pBlock;
    WCHAR name[kFormPathCch] = {}, folder[kFormPathCch] = {};
    GetDlgItemTextW(hPage, 410, name, kFormPathCch);
    GetDlgItemTextW(hPage, 417, folder, kFormPathCch);
    // A whole path typed into the name names its own folder.
    if (bHasFolder(name)) {
        const int off = iNameOffset(name);
        for (int i = 0; i < off && i < kFormPathCch - 1; ++i)
            folder[i] = name[i];
        folder[off < kFormPathCch ? off : kFormPathCch - 1] = 0;
        int k = 0;
        while (name[off + k] != 0) {
            name[k] = name[off + k];
            ++k;
        }
        name[k] = 0;
    }
    int row = -1;
    for (int r = 0, n = Rows(hPage); r < n && row < 0; ++r) {
        WCHAR cn[kFormPathCch], cf[kFormPathCch];
        Cell(hPage, r, 0, cn, kFormPathCch);
        Cell(hPage, r, 1, cf, kFormPathCch);
        if (lstrcmpW(cf, folder) == 0 && lstrcmpW(cn, name) == 0)
            row = r;
    }
    WCHAR joined[kFormPathCch] = {}, shown[kFormPathCch] = {}, text[1024] = {};
    pAppendBounded(joined, folder, kFormPathCch);
    pAppendBounded(joined, name, kFormPathCch);
    vMakeFormDisplayPath(hPage, shown, kFormPathCch, joined);
    if (row < 0) {
        RxFormatW(text, 1024, GetResourceString(29515), shown);
        MessageBoxW(hPage, text, GetResourceString(29510), MB_OK | MB_ICONWARNING);
        return;
    }
    c->bSelected = static_cast<BYTE>(row);
    RxFormatW(text, 1024, GetResourceString(29519), shown);
    if (MessageBoxW(hPage, text, GetResourceString(29512), MB_ICONQUESTION | MB_YESNO) == IDNO)
        return;
    WCHAR path[kFormPathCch] = {};
    Cell(hPage, row, 1, path, kFormPathCch);
    WCHAR cn[kFormPathCch];
    Cell(hPage, row, 0, cn, kFormPathCch);
    pAppendBounded(path, cn, kFormPathCch);
    bool dot = false;
    for (LPCWSTR p = cn; *p != 0; ++p)
        dot = dot || *p == u'.';
    if (!dot)
        pAppendBounded(path, u".ztf", kFormPathCch);
    if (!DeleteFileW(path) && !bFormFileGone(path)) {
        // The file stays (in use, or not ours to delete): say so, keep the row.
        vMakeFormDisplayPath(hPage, shown, kFormPathCch, path);
        RxFormatW(text, 1024, GetResourceString(29523), shown);
        MessageBoxW(hPage, text, GetResourceString(29512), MB_OK | MB_ICONWARNING);
        return;
    }
    vForgetFormClaim(path);
    if (HWND h = GetDlgItem(hPage, 412))
        SendMessageW(h, LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
    vFillFormList(hPage, b);
    if (Rows(hPage) > 0) {
        c->bSelected = 0;
        vSelectFormRow(c);
    } else {
        c->bSelected = 255;
        SetDlgItemTextW(hPage, 417, GetResourceString(29540));
    }
    // Emptying the name puts the selected row back into 410 and 417 (or
    // the empty defaults when no row is left), so that OK finds a form.
    SetDlgItemTextW(hPage, 410, u"");
    NotifySheetChanged(hPage);
}

void NameEdited(HWND hPage, FORMPAGECTX* c)
{
    UIPARAMBLOCK* b = c->pBlock;
    if (GetWindowTextLengthW(GetDlgItem(hPage, 410)) == 0) {
        if (c->bSelected != 255 && c->bSelected < Rows(hPage)) {
            WCHAR name[kFormPathCch], folder[kFormPathCch];
            Cell(hPage, c->bSelected, 0, name, kFormPathCch);
            Cell(hPage, c->bSelected, 1, folder, kFormPathCch);
            c->szPagePath[0] = 0;
            pAppendBounded(c->szPagePath, folder, kFormPathCch);
            pAppendBounded(c->szPagePath, name, kFormPathCch);
            SetDlgItemTextW(hPage, 410, name);
            SetDlgItemTextW(hPage, 417, folder);
        } else {
            c->szPagePath[0] = 0;
            SetDlgItemTextW(hPage, 410, u"*.ztf");
            SetDlgItemTextW(hPage, 417, GetResourceString(29540));
        }
    }
    if (!(*pRedrawWord(b, REDRAW_FORM) & 0x10))
        NotifySheetChanged(hPage);
}

void Changed(HWND hPage, UIPARAMBLOCK* b, WORD id)
{
    OnSettingChanged(hPage, b, static_cast<SHORT>(id));
    NotifySheetChanged(hPage);
}

BOOL Command(HWND hPage, FORMPAGECTX* c, WPARAM wParam)
{
    UIPARAMBLOCK* b = c->pBlock;
    const WORD id = LOWORD(wParam), code = HIWORD(wParam);
    b->wActiveDialogId = kFormPageId;
    BindItemsToState(b);
    if (bIsLibraryMenuCommand(id) || (id >= 2582 && id <= 2587)) {
        const BOOL r = bHandleLibraryCommand(hPage, b, id);
        // A recall may bring another form list and index.
        FillKeepingTheChosenForm(hPage, c, false);
        return r;
    }
    const bool checked = IsDlgButtonChecked(hPage, id) == BST_CHECKED;
    switch (id) {
    case 401:
    case 402:
        if (checked && Mode(b) != (id == 401 ? 1 : 2)) {
            b->sFormCheck2Current = 0;
            Changed(hPage, b, id);
        }
        return TRUE;
    case 403:
        if (checked && Mode(b) != 3)
            Changed(hPage, b, id);
        return TRUE;
    case 404:
    case 405: Changed(hPage, b, id); return TRUE;
    case 418:
        b->sFormCheck2Current = checked ? 1 : 0;
        Changed(hPage, b, id);
        return TRUE;
    case 163:
    case 164: vHandleViewRadio(hPage, b, id, FormPageRefreshItem); return TRUE;
    case 416: bShowLibraryMenu(hPage, b, 416); return TRUE;
    case 3210: iRunSubDialog(hPage, 3200, reinterpret_cast<LPARAM>(b)); return TRUE;
    case 406: DeleteForm(hPage, c); return TRUE;
    case 410:
        if (code == EN_CHANGE)
            NameEdited(hPage, c);
        return TRUE;
    case 411: vBrowseFormFile(hPage, c); return TRUE;
    default: return FALSE;
    }
}

void ListNotify(HWND hPage, FORMPAGECTX* c, const NMHDR* nm)
{
    const auto* lv = reinterpret_cast<const NMLISTVIEW*>(nm);
    switch (static_cast<int>(nm->code)) {
    case LVN_ITEMCHANGED: {
        if (!(lv->uChanged & LVIF_STATE) || lv->uNewState != (LVIS_SELECTED | LVIS_FOCUSED))
            return;
        const int row = static_cast<int>(SendMessageW(nm->hwndFrom, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                                      LVNI_SELECTED | LVNI_FOCUSED));
        const BYTE before = c->bSelected;
        c->bSelected = static_cast<BYTE>(row);
        if (c->bSelected != before)
            NotifySheetChanged(hPage);
        vSelectFormRow(c);
        vFillFormEditBoxes(c, 1);
        return;
    }
    case LVN_ITEMCHANGING: {
        if (c->bSelected == 255 || c->bSelected >= Rows(hPage))
            return;
        WCHAR name[kFormPathCch], folder[kFormPathCch + 1], now[kFormPathCch] = {};
        Cell(hPage, c->bSelected, 0, name, kFormPathCch);
        Cell(hPage, c->bSelected, 1, folder, kFormPathCch);
        GetDlgItemTextW(hPage, 410, now, kFormPathCch);
        if (lstrcmpW(now, name) != 0)
            SetDlgItemTextW(hPage, 410, name);
        int n = 0;
        while (folder[n] != 0)
            ++n;
        if (n == 0 || folder[n - 1] != u'\\')
            pAppendBounded(folder, u"\\", kFormPathCch + 1);
        SetDlgItemTextW(hPage, 417, folder);
        return;
    }
    case NM_CLICK: {
        // A click on the row already selected (the chosen form, selected
        // as the page became active) changes no selection: it puts that
        // row into the file name all the same, as a click on another does.
        const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(nm);
        if (click->iItem >= 0 && click->iItem < Rows(hPage) && click->iItem == c->bSelected)
            vFillFormEditBoxes(c, 1);
        return;
    }
    case LVN_COLUMNCLICK: vSortFormList(hPage, c, lv->iSubItem); return;
    default: return;
    }
}

LRESULT Notify(HWND hPage, FORMPAGECTX* c, const NMHDR* nm)
{
    UIPARAMBLOCK* b = c->pBlock;
    switch (nm->code) {
    case static_cast<UINT>(PSN_SETACTIVE):
        b->wActiveDialogId = kFormPageId;
        BindItemsToState(b);
        if (b->dwChangePermission != 0) {
            *pRedrawWord(b, REDRAW_FORM) |= kFormRedrawActivate;
            vUpdateFormPage(hPage, b);
            vFillFormList(hPage, b);
            // The list is filled anew: the form the job prints with is
            // its selected row again.
            if (Mode(b) == 3)
                vSelectFormRow(c);
            Refresh(hPage, b);
        }
        return 0;
    case static_cast<UINT>(PSN_KILLACTIVE): return bCheckFormFileOnLeave(hPage, c, b);
    case static_cast<UINT>(PSN_APPLY): {
        vApplyFormPage(b, hPage);
        // The file the person said yes to replacing, when it is the one
        // the next job is to make: kept with their forms, as it is now.
        if (FORMLIST* l = pGetFormList(b); Mode(b) == 2 && l != nullptr && c->szOverwriteAllowed[0] != 0 &&
                                           c->szOverwriteDigest[0] != 0 &&
                                           lstrcmpiW(l->szCreateFile, c->szOverwriteAllowed) == 0 &&
                                           iFormClaim(c->szOverwriteAllowed) != FORMCLAIM_MADE)
            bConfirmForm(c->szOverwriteAllowed, c->szOverwriteDigest);
        *pRedrawWord(b, REDRAW_FORM) = kFormRedrawApply;
        vReportApplyResult(c->ppBlockField);
        if (Mode(b) == 2) {
            WCHAR name[kFormPathCch] = {};
            GetDlgItemTextW(hPage, 410, name, kFormPathCch);
            c->szPagePath[0] = 0;
            if (name[0] == 0 || !bHasFolder(name))
                GetDlgItemTextW(hPage, 417, c->szPagePath, kFormPathCch);
            pAppendBounded(c->szPagePath, name, kFormPathCch);
        }
        return 0;
    }
    default: return 0;
    }
}

}  // namespace

void vApplyFormPage(UIPARAMBLOCK* b, HWND hPage)
{
    if (b == nullptr)
        return;
    FORMPAGECTX* c = hPage != nullptr ? Ctx(hPage) : nullptr;
    if (b->lpOverlay != nullptr)
        b->lpOverlay->sApplied = b->lpOverlay->sCurrent;
    b->OverlayPrompt.sApplied = b->OverlayPrompt.sCurrent;
    b->sFormCheck2Applied = b->sFormCheck2Current;
    b->OverlayOrder_Check.sApplied = b->OverlayOrder_Check.sCurrent;
    if (b->lpPreviewView != nullptr)
        b->lpPreviewView->sApplied = b->lpPreviewView->sCurrent;
    if (c != nullptr)
        b->bOverlayIndex = c->bSelected;
    CommitCurrentValues(b);
    vCommitRecallScope(b);
    vSaveUserListsOnApply(b, 2);
    b->bApplied = 1;
}

INT_PTR CALLBACK FormPageProc(HWND hPage, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_INITDIALOG)
        return InitPage(hPage, lParam);
    FORMPAGECTX* c = Ctx(hPage);
    if (c == nullptr || c->pBlock == nullptr)
        return FALSE;
    UIPARAMBLOCK* b = c->pBlock;
    switch (uMsg) {
    case WM_COMMAND: return Command(hPage, c, wParam);
    case WM_NOTIFY: {
        const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
        if (nm->idFrom == 412) {
            ListNotify(hPage, c, nm);
            return TRUE;
        }
        if (nm->code == static_cast<UINT>(PSN_HELP))
            return bHandleHelp(hPage, b, uMsg, wParam, lParam, kFormHelpContext);
        if (nm->code != static_cast<UINT>(PSN_SETACTIVE) && nm->code != static_cast<UINT>(PSN_KILLACTIVE) &&
            nm->code != static_cast<UINT>(PSN_APPLY) && nm->code != static_cast<UINT>(PSN_RESET))
            return FALSE;
        SetWindowLongPtrW(hPage, DWLP_MSGRESULT, Notify(hPage, c, nm));
        return TRUE;
    }
    case WM_HELP:
    case WM_CONTEXTMENU: return bHandleHelp(hPage, b, uMsg, wParam, lParam, kFormHelpContext);
    case WM_MEASUREITEM: return bMeasureSharedItem(hPage, reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
    case WM_DRAWITEM: {
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (dis->CtlID == 415)
            vShowPendingConflictNotice(hPage, b);
        else if (!bDrawSharedItem(hPage, b, dis))
            return FALSE;
        return TRUE;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        BeginPaint(hPage, &ps);
        vPaintFormPictures(c);
        EndPaint(hPage, &ps);
        return TRUE;
    }
    case WM_DESTROY: DestroyPage(hPage); return TRUE;
    default: return FALSE;
    }
}

}  // namespace rxpi
