// Page 200, the per-page settings and covers page: its procedure, commands,
// sheet notifications and the commands of the per-page list view (add,
// edit, delete, move, sort).
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "engine/resolve.h"
#include "pages/cover_page.h"
#include "pages/pagecalc.h"
#include "pages/pagelist_ops.h"
#include "rx/commctrl.h"
#include "rx/prsht.h"
#include "rx/winbase.h"
#include "setlib/libmenu.h"
#include "setlib/previews.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"
#include "sheet/sheet.h"

namespace rxpi {

namespace {

// The page's context exists from CoverPageInit until vFreeWindowContext in DestroyPage. Callers
// test the result for null, since creation can fail and child windows can still get messages
// outside that span.
COVERPAGECTX* Ctx(HWND h) { return pWindowContext<COVERPAGECTX>(h); }

// Shared path for a control whose new value must be worked into the settings: the change is
// processed under the control's id first, then the sheet is told that something changed.
void Change(HWND hPage, UIPARAMBLOCK* b, WORD id)
{
    OnSettingChanged(hPage, b, static_cast<SHORT>(id));
    NotifySheetChanged(hPage);
}

// The staple and punch-hole buttons open dialogs of settings that need the
// finisher: the staple position is offered where the staple check box may
// be on (its gate: the output unit that staples), the punch holes where the
// punch check box may be (the punch kit). Without permission neither opens.
void EnableFinishingButtons(HWND hPage, UIPARAMBLOCK* b)
{
    // Both conditions must hold: the block permits changes and the gate result is exactly 1. A
    // button that is absent from the template is skipped.
    const bool allowed = b->dwChangePermission != 0;
    if (HWND h = GetDlgItem(hPage, 260))
        EnableWindow(h, allowed && iGateResult(130) == 1);
    if (HWND h = GetDlgItem(hPage, 259))
        EnableWindow(h, allowed && iGateResult(136) == 1);
}

// The states are computed before they are applied, and the two finishing buttons come last because
// they follow their own gates. Run it after a change to the list, its selection or the bound
// settings.
void EnablePass(HWND hPage, UIPARAMBLOCK* b)
{
    vComputeControlEnableStates(hPage, b);
    vApplyControlEnableStates(hPage, b);
    EnableFinishingButtons(hPage, b);
}

HWND ListView(HWND hPage) { return GetDlgItem(hPage, 249); }

// Takes a list view row, not an entry index: row 0 is the document, so entry i sits in row i + 1.
// A missing list or a negative row leaves selection and focus as they were.
void SelectRow(HWND hPage, int row)
{
    HWND lv = ListView(hPage);
    if (lv == nullptr || row < 0)
        return;
    LVITEMW it{};
    it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    it.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(lv, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&it));
    // The focus goes to the list as well, so keyboard input continues from the row just selected.
    SetFocus(lv);
    SendMessageW(lv, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

// Without the option list the count falls back to 1 instead of the 0 that Cur would give, so the
// numbering functions get 1 in that case.
int Tabs(UIPARAMBLOCK* b) { return b->lpTabIndexNum != nullptr ? b->lpTabIndexNum->sCurrent : 1; }

// The helpers from here to Def accept a null list: reading one yields 0 and writing one does
// nothing. Options absent from the block therefore need no test at each use.
SHORT Cur(const OPTIONLIST* l) { return l != nullptr ? l->sCurrent : 0; }
SHORT CurV(const VALUELIST* l) { return l != nullptr ? l->sCurrent : 0; }
void SetCur(OPTIONLIST* l, SHORT v)
{
    if (l != nullptr)
        l->sCurrent = v;
}
SHORT Def(const OPTIONLIST* l) { return l != nullptr ? l->sDefault : 0; }

// Forwards each message to the procedure saved in the parent's context. It goes through
// CallWindowProcW because it stands in front of the control's own class procedure; DefWindowProcW
// is the fallback when no saved pointer can be found.
LRESULT CALLBACK ListViewProc(HWND hList, UINT msg, WPARAM wParam, LPARAM lParam)
{
    COVERPAGECTX* c = Ctx(GetParent(hList));
    WNDPROC old = c != nullptr ? c->pfnListView : nullptr;
    return old != nullptr ? CallWindowProcW(old, hList, msg, wParam, lParam) : DefWindowProcW(hList, msg, wParam, lParam);
}

// Works like ListViewProc, but for the chapter edit 315, with its own saved pointer in the
// context.
LRESULT CALLBACK ChapterPagesEditProc(HWND hEdit, UINT msg, WPARAM wParam, LPARAM lParam)
{
    COVERPAGECTX* c = Ctx(GetParent(hEdit));
    WNDPROC old = c != nullptr ? c->pfnChapterEdit : nullptr;
    return old != nullptr ? CallWindowProcW(old, hEdit, msg, wParam, lParam) : DefWindowProcW(hEdit, msg, wParam, lParam);
}

// Returns the procedure that was replaced, which the caller must store in the context: the new
// procedure forwards to it and DestroyPage puts it back. Null means the control does not exist and
// nothing was replaced.
WNDPROC Subclass(HWND hPage, int id, WNDPROC proc)
{
    HWND h = GetDlgItem(hPage, id);
    if (h == nullptr)
        return nullptr;
    return reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
}

// A null old pointer means Subclass replaced nothing, so the control is left alone.
void Unsubclass(HWND hPage, int id, WNDPROC old)
{
    HWND h = GetDlgItem(hPage, id);
    if (h != nullptr && old != nullptr)
        SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
}

// The caller owns the bitmap. The page keeps its four arrows in the context and DestroyPage
// deletes them.
HBITMAP Arrow(HMODULE res, int id, UINT flags)
{
    return static_cast<HBITMAP>(hLoadImage(res, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, flags));
}

// ---- initialisation ----

BOOL CoverPageInit(HWND hPage, LPARAM lParam)
{
    // lParam leads to the field that holds the block pointer, not just to the block. Both are kept
    // in the context, because PSN_APPLY reports its result through the field.
    UIPARAMBLOCK** field = ppBlockFieldOfPageInit(lParam);
    UIPARAMBLOCK* b = field != nullptr ? *field : nullptr;
    if (b == nullptr)
        return TRUE;
    // If this fails, the page still opens, but CoverPageProc finds no context and leaves later
    // messages to the dialog manager.
    COVERPAGECTX* c = pCreateWindowContext<COVERPAGECTX>(hPage);
    if (c == nullptr)
        return TRUE;
    c->page.pBlock = b;
    c->page.ppBlockField = field;
    c->hPage = hPage;
    // Pairs each spin control with its edit: 263 with 262 and 267 with 266.
    for (auto [spin, edit] : {std::pair{263, 262}, std::pair{267, 266}}) {
        if (HWND h = GetDlgItem(hPage, spin)) {
            SendMessageW(h, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(hPage, edit)), 0);
            // UDM_SETRANGE takes the maximum in the low word and the minimum in the high word, so
            // this is 1 to 99. The two-character limit on the edit matches that upper end.
            SendMessageW(h, UDM_SETRANGE, 0, MAKELPARAM(99, 1));
        }
        SendItemMessage(hPage, edit, EM_LIMITTEXT, 2, 0);
    }
    vSetRestrictedHostFlag(hPage, b);
    CreateButtonOverItem(hPage, 257, 253);
    CreateButtonOverItem(hPage, 258, 254);
    // Requests a redraw of all the cover parts but carries bit 0x800 over as it was, so a state
    // already held there is neither set nor lost.
    DWORD* w = pRedrawWord(b, REDRAW_COVER);
    *w = kCoverRedrawAll | (*w & 0x800);
    HMODULE res = LoadResourceLibrary();
    // Up and down each use one resource twice: the normal picture is loaded with
    // LR_LOADTRANSPARENT, the off picture without it. All four must be loaded before the resource
    // library is released.
    c->hbmUp = Arrow(res, 10500, LR_LOADMAP3DCOLORS | LR_LOADTRANSPARENT);
    c->hbmDown = Arrow(res, 10502, LR_LOADMAP3DCOLORS | LR_LOADTRANSPARENT);
    c->hbmDownOff = Arrow(res, 10502, LR_LOADMAP3DCOLORS);
    c->hbmUpOff = Arrow(res, 10500, LR_LOADMAP3DCOLORS);
    FreeResourceLibrary();
    // The four check boxes start from the applied values, not from sCurrent.
    CheckDlgButton(hPage, 201, b->Front_Check.sApplied == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hPage, 205, b->Back_Check.sApplied == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hPage, 215, b->InterSheet_Check.sApplied == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hPage, 314, b->Chapter_Check.sApplied == 1 ? BST_CHECKED : BST_UNCHECKED);
    // The block is bound and named as the active dialog before the first enable pass, which reads
    // the gates by item id without being handed a block.
    BindItemsToState(b);
    b->wActiveDialogId = kCoverPageId;
    EnablePass(hPage, b);
    CoverPageUpdate(hPage);
    c->pfnListView = Subclass(hPage, 249, ListViewProc);
    // Runs after EnablePass, which could otherwise enable some of these controls again.
    // PSN_SETACTIVE skips its own enable pass unless the permission is 1, so they stay disabled
    // when the page is shown again.
    if (b->dwChangePermission == 0) {
        static const WORD kOff[] = {201, 202, 203, 211, 212, 205, 206, 207, 213, 214, 314, 315, 316, 391, 215, 243, 246,
                                    247, 248, 249, 250, 251, 252, 253, 254, 237, 168, 163, 164, 165, 166, 167, 256,
                                    259, 260};
        for (WORD id : kOff)
            if (HWND h = GetDlgItem(hPage, id))
                EnableWindow(h, FALSE);
    }
    // State for the list view's handling of row 0: the two flags record a pending key press, and
    // -1 means that no entry row has been remembered yet.
    c->lUpOnFirstRow = 0;
    c->lPageUp = 0;
    c->sLastSelected = -1;
    return TRUE;
}

// Runs on WM_DESTROY, when the child controls still exist, so they can be given back their own
// procedures. The context goes last, because everything released here is reached through it.
void DestroyPage(HWND hPage)
{
    COVERPAGECTX* c = Ctx(hPage);
    if (c == nullptr)
        return;
    // Walks the addresses of the context's fields, so each handle is cleared in place once its
    // bitmap is deleted.
    for (HBITMAP* h : {&c->hbmUp, &c->hbmUpOff, &c->hbmDown, &c->hbmDownOff})
        if (*h != nullptr) {
            DeleteObject(*h);
            *h = nullptr;
        }
    Unsubclass(hPage, 249, c->pfnListView);
    Unsubclass(hPage, 315, c->pfnChapterEdit);
    // The image list is detached before it is destroyed; otherwise the control would hold a dead
    // handle and could destroy it a second time with its own window.
    if (HWND lv = ListView(hPage))
        SendMessageW(lv, LVM_SETIMAGELIST, LVSIL_SMALL, 0);
    if (c->hImages != nullptr)
        ImageList_Destroy(c->hImages);
    for (HICON& icon : c->ahIcons)
        if (icon != nullptr) {
            DestroyIcon(icon);
            icon = nullptr;
        }
    vFreeWindowContext(hPage);
}

// ---- detail dialogs on a snapshot ----

void DetailDialog(HWND hPage, COVERPAGECTX* c, WORD wTemplate)
{
    // Opens template 3354 or 3360 on a snapshot and resolves the settings only if the dialog was
    // accepted. The active dialog id names the sub-dialog while it runs and returns to the page on
    // each way out.
    UIPARAMBLOCK* b = c->page.pBlock;
    b->wActiveDialogId = wTemplate;
    // -1 (no dialog) comes back as IDCANCEL: nothing is copied back then.
    const INT_PTR r = iRunSubDialogOnSnapshot(hPage, &c->page.pBlock, wTemplate, false);
    // The call was given the address of the pointer and may have changed it, so the block is read
    // again before use.
    b = c->page.pBlock;
    b->wActiveDialogId = kCoverPageId;
    if (r == -2 || r == IDCANCEL)
        return;
    ResolveSettingsForPageEntry(hPage, b, static_cast<SHORT>(wTemplate));
    NotifySheetChanged(hPage);
}

// Follows typing in a sheet count edit and holds the value to sMax. The item must be updated
// before the edit, because SetDlgItemInt sends EN_CHANGE and re-enters this function. With sMax 10
// and 25 typed, sCurrent becomes 25, then 10; the nested call reads 10, finds it equal and
// returns.
void MaisuChanged(HWND hPage, UIPARAMBLOCK* b, WORD id, RANGEITEM& item)
{
    const UINT v = uReadEditNumber(hPage, id);
    if (static_cast<SHORT>(v) == item.sCurrent)
        return;
    item.sCurrent = static_cast<SHORT>(v);
    if (static_cast<LONG>(v) > item.sMax) {
        item.sCurrent = item.sMax;
        SetDlgItemInt(hPage, id, static_cast<UINT>(item.sMax), FALSE);
        SetFocus(GetDlgItem(hPage, id));
        // Selects the corrected number, so the next digit typed replaces it. The end position 8
        // lies beyond the two characters the edit accepts.
        SendItemMessage(hPage, id, EM_SETSEL, 0, 8);
    }
    NotifySheetChanged(hPage);
}

// Runs dialog 2440 directly on the block. Unless it ends with OK, the page is not refreshed; after
// OK the controls, rows and previews are rebuilt before the list is stored.
void ListNameDialog(HWND hPage, UIPARAMBLOCK* b)
{
    b->wActiveDialogId = 2440;
    const INT_PTR r = iRunSubDialog(hPage, 2440, reinterpret_cast<LPARAM>(b));
    b->wActiveDialogId = kCoverPageId;
    if (r != IDOK)
        return;
    CoverPageUpdate(hPage);
    EnablePass(hPage, b);
    vFillPageSettingsList(hPage, b);
    vInvalidatePreviews(hPage, b);
    vStoreCurrentPageList(hPage, b);
    NotifySheetChanged(hPage);
}

// Remembers the tab count from before the dialog, so that positions are renumbered and rows
// refilled only if OK really changed it. OK alone is enough to mark the sheet as changed.
void TabPaperDialog(HWND hPage, UIPARAMBLOCK* b)
{
    const SHORT before = Cur(b->lpTabIndexNum);
    const INT_PTR r = iRunSubDialog(hPage, 2720, reinterpret_cast<LPARAM>(b));
    if (r == IDOK && Cur(b->lpTabIndexNum) != before) {
        vRenumberAllTabPositions(b->InterSheetListData_Entries, b->InterSheetListData_PageListNum, Tabs(b));
        vFillPageSettingsList(hPage, b);
    }
    if (r == IDOK)
        NotifySheetChanged(hPage);
}

// Returns TRUE for a command the page has dealt with. Ids it does not know are offered to the
// library handler, whose answer is passed on.
BOOL Command(HWND hPage, WPARAM wParam)
{
    COVERPAGECTX* c = Ctx(hPage);
    if (c == nullptr || c->page.pBlock == nullptr)
        return FALSE;
    UIPARAMBLOCK* b = c->page.pBlock;
    b->wActiveDialogId = kCoverPageId;
    const WORD id = LOWORD(wParam), code = HIWORD(wParam);
    // This id range belongs to the library handler and is taken before the switch. The chapter
    // pages are shown again afterwards, whatever the handler returned.
    if (id >= 2600 && id <= 2649) {
        const BOOL r = bHandleLibraryCommand(hPage, b, id);
        vShowChapterPages(hPage, b);
        return r;
    }
    switch (id) {
    case 163:
    case 164: vHandleViewRadio(hPage, b, id, CoverPageRefreshItem); return TRUE;
    case 201: case 205: case 215: case 233: case 235: case 314: Change(hPage, b, id); return TRUE;
    // A radio button can report a click while it is already selected. Comparing with the value it
    // stands for, 2 here and for 206, 3 for 203 and 207, avoids resolving the settings again for
    // nothing.
    case 202:
        if (IsDlgButtonChecked(hPage, 202) == BST_CHECKED && CurV(b->lpFrontCover) != 2)
            Change(hPage, b, id);
        return TRUE;
    case 206:
        if (IsDlgButtonChecked(hPage, 206) == BST_CHECKED && CurV(b->lpBackCover) != 2)
            Change(hPage, b, id);
        return TRUE;
    case 203:
        if (IsDlgButtonChecked(hPage, 203) == BST_CHECKED && CurV(b->lpFrontCover) != 3)
            Change(hPage, b, id);
        return TRUE;
    case 207:
        if (IsDlgButtonChecked(hPage, 207) == BST_CHECKED && CurV(b->lpBackCover) != 3)
            Change(hPage, b, id);
        return TRUE;
    // Combo boxes also send focus and drop-down notifications through WM_COMMAND; only a changed
    // selection counts as a new setting.
    case 210: case 212: case 214: case 234: case 236: case 247:
        if (code == CBN_SELCHANGE)
            Change(hPage, b, id);
        return TRUE;
    case 237:
        SetFocus(hPage);
        OnSettingChanged(hPage, b, 237);
        SetFocus(GetDlgItem(hPage, 237));
        vClearChapterPages(hPage, b);
        NotifySheetChanged(hPage);
        return TRUE;
    case 248: ListNameDialog(hPage, b); return TRUE;
    case 250: vEditPageEntry(hPage, b, 1); return TRUE;
    case 251: vEditPageEntry(hPage, b, 2); return TRUE;
    case 252: vDeletePageEntry(hPage, b); return TRUE;
    case 253: vMovePageEntry(hPage, b, 1); return TRUE;
    case 254: vMovePageEntry(hPage, b, 2); return TRUE;
    case 255: TabPaperDialog(hPage, b); return TRUE;
    case 256:
        // The library menu opens only when the chapter pages pass their check, and the current
        // list is stored first, so the menu works from what the page shows.
        if (bCheckChapterPagesGiven(hPage, b)) {
            vStoreCurrentPageList(hPage, b);
            bShowLibraryMenu(hPage, b, static_cast<WORD>(wParam));
        }
        return TRUE;
    case 259: DetailDialog(hPage, c, 3354); return TRUE;
    case 260: DetailDialog(hPage, c, 3360); return TRUE;
    case 262:
        if (code == EN_CHANGE)
            MaisuChanged(hPage, b, 262, b->FrontMaisu);
        return TRUE;
    case 266:
        if (code == EN_CHANGE)
            MaisuChanged(hPage, b, 266, b->BackMaisu);
        return TRUE;
    // EN_CHANGE also arrives when the program sets the text, so bChapterPagesChanged decides
    // whether there is a real change to process.
    case 315:
        if (code == EN_CHANGE && bChapterPagesChanged(hPage, b))
            Change(hPage, b, 315);
        return TRUE;
    default: {
        const BOOL r = bHandleLibraryCommand(hPage, b, id);
        if (r && id == 2583)
            vShowChapterPages(hPage, b);
        return r;
    }
    }
}

// ---- list view notifications ----

void AfterRowChange(HWND hPage, UIPARAMBLOCK* b)
{
    EnablePass(hPage, b);
    vSetMoveButtonImages(hPage, 253, 254);
}

// Keeps the selection on entry rows. Key presses and the old row are noted before the selection
// moves, and LVN_ITEMCHANGED uses them to choose where to go if it lands on row 0.
void ListNotify(HWND hPage, COVERPAGECTX* c, const NMHDR* nm)
{
    UIPARAMBLOCK* b = c->page.pBlock;
    HWND lv = nm->hwndFrom;
    // The row that is both selected and focused, or -1. The search starts before the first row, so
    // row 0 can be found too.
    const int sel = static_cast<int>(SendMessageW(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED | LVNI_FOCUSED));
    switch (nm->code) {
    // The notification comes before the list view acts on the key. Page Up may lead to row 0, and
    // Up from row 1 surely does, so both are flagged here for the LVN_ITEMCHANGED that follows.
    case static_cast<UINT>(LVN_KEYDOWN): {
        const auto* k = reinterpret_cast<const NMLVKEYDOWN*>(nm);
        if (k->wVKey == VK_PRIOR)
            c->lPageUp = 1;
        else if (k->wVKey == VK_UP && sel == 1 && b->InterSheetListData_PageListNum > 0)
            c->lUpOnFirstRow = 1;
        else if (k->wVKey == VK_DELETE)
            vDeletePageEntry(hPage, b);
        break;
    }
    // Sent while the old selection still stands, so this is the moment to remember the entry row
    // being left. Row 0 is not remembered.
    case static_cast<UINT>(LVN_ITEMCHANGING):
        if (sel > 0)
            c->sLastSelected = static_cast<SHORT>(sel);
        break;
    case static_cast<UINT>(LVN_ITEMCHANGED): {
        const int selected = static_cast<int>(SendMessageW(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
        // Changing item states here sends further LVN_ITEMCHANGED messages. Once row 0 is cleared
        // the search gives -1, which matches neither branch, so the nesting ends.
        if (selected == 0) {
            // Row 0 stands for the document: it never stays selected.
            LVITEMW it{};
            it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
            it.state = 0;
            SendMessageW(lv, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&it));
            // The keyboard was moving upwards, so the selection stops at row 1, the first entry.
            // Row 0 is scrolled into view all the same, so the document line stays visible at the
            // top.
            if (c->lUpOnFirstRow == 1 || c->lPageUp == 1) {
                LVITEMW one{};
                one.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
                one.state = LVIS_SELECTED | LVIS_FOCUSED;
                SendMessageW(lv, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&one));
                SendMessageW(lv, LVM_ENSUREVISIBLE, 0, FALSE);
                c->lUpOnFirstRow = 0;
                c->lPageUp = 0;
            } else {
                // Row 0 was reached some other way, such as a click. Only the focus is moved, and
                // no entry is selected in its place.
                LVITEMW f{};
                f.stateMask = LVIS_FOCUSED;
                f.state = LVIS_FOCUSED;
                const int to = c->sLastSelected > 0 ? c->sLastSelected : b->InterSheetListData_PageListNum + 1;
                if (c->sLastSelected <= 0)
                    c->sLastSelected = -1;
                SendMessageW(lv, LVM_SETITEMSTATE, static_cast<WPARAM>(to), reinterpret_cast<LPARAM>(&f));
                SendMessageW(lv, LVM_ENSUREVISIBLE, 0, FALSE);
            }
            SetFocus(lv);
        } else if (selected > 0) {
            AfterRowChange(hPage, b);
        }
        break;
    }
    // A click on empty space can clear the selection, and LVN_ITEMCHANGED ignores that case, so
    // the buttons are also refreshed on each click.
    case static_cast<UINT>(NM_CLICK): AfterRowChange(hPage, b); break;
    case static_cast<UINT>(NM_DBLCLK): vEditPageEntry(hPage, b, 2); break;
    case static_cast<UINT>(LVN_COLUMNCLICK): {
        // Fewer than three rows means the document row and at most one entry, so there is nothing
        // to sort.
        if (SendMessageW(lv, LVM_GETITEMCOUNT, 0, 0) < 3)
            break;
        const auto* l = reinterpret_cast<const NMLISTVIEW*>(nm);
        // One direction flag serves all the columns: each header click reverses it, even when
        // another column is clicked. The sort rearranges the entries in the block itself, so the
        // rows are then filled again from them.
        c->lSortAscending = c->lSortAscending == 0 ? 1 : 0;
        vSortPageEntries(b->InterSheetListData_Entries, b->InterSheetListData_PageListNum, c->lSortAscending,
                         l->iSubItem, b->lpInterSheetListPRNType, b->lpInterSheetListTray);
        vFillPageSettingsList(hPage, b);
        AfterRowChange(hPage, b);
        UpdateWindow(lv);
        break;
    }
    default: break;
    }
}

// The return value becomes the message result that the property sheet reads, not the dialog
// procedure's own return value.
LRESULT Notify(HWND hPage, COVERPAGECTX* c, const NMHDR* nm)
{
    UIPARAMBLOCK* b = c->page.pBlock;
    switch (nm->code) {
    // Other pages may have worked on the settings in the meantime, so the block is bound again and
    // the whole page refreshed.
    case static_cast<UINT>(PSN_SETACTIVE):
        BindItemsToState(b);
        if (b->dwChangePermission == 1) {
            DWORD* w = pRedrawWord(b, REDRAW_COVER);
            *w = kCoverRedrawAll | (*w & 0x800);
            CoverPageUpdate(hPage);
            vFillPageSettingsList(hPage, b);
            b->wActiveDialogId = kCoverPageId;
            EnablePass(hPage, b);
            vInvalidatePreviews(hPage, b);
        }
        return 0;
    // A nonzero result keeps the user on this page. The sheet also sends this before PSN_APPLY, so
    // the chapter pages are checked, and the list stored, before anything is committed.
    case static_cast<UINT>(PSN_KILLACTIVE):
        if (!bValidateChapterPages(hPage, b) || !bCheckChapterPagesGiven(hPage, b))
            return TRUE;
        vStoreCurrentPageList(hPage, b);
        return 0;
    case static_cast<UINT>(PSN_APPLY):
        vCommitCoverPageValues(b, hPage);
        vReportApplyResult(c->page.ppBlockField);
        return PSNRET_NOERROR;
    default: return 0;
    }
}

}  // namespace

// ---- the list commands --------------------------------------------------------------------------------

BOOL bPreparePageEntry(HWND hPage, UIPARAMBLOCK* b, INT iMode)
{
    if (b == nullptr || pCurrentPageListEntry(b) == nullptr)
        return FALSE;
    // SetItemCurrentValue works by item id and takes no block, so the block has to be bound first.
    BindItemsToState(b);
    vComputeControlEnableStates(hPage, b);
    // A full list refuses new entries with a message, while editing existing ones stays possible.
    if (iMode == 1 && b->InterSheetListData_PageListNum >= kMaxPageEntries) {
        MessageBoxW(hPage, GetResourceString(28585), GetResourceString(20157), MB_ICONINFORMATION);
        return FALSE;
    }
    PAGEENTRYEDIT& ed = b->PageEntryEdit;
    std::memset(&ed, 0, sizeof ed);
    ed.bMode = static_cast<BYTE>(iMode);
    b->Mixplex_Check.sCurrent = b->InterSheetListData_Mixplex;
    if (iMode == 2) {
        // This is an entry index, one less than the list row. The range check also covers the case
        // where no entry is selected.
        const INT i = iGetSelectedPageEntry(hPage, b);
        if (i < 0 || i >= b->InterSheetListData_PageListNum)
            return FALSE;
        ed.sEntry = static_cast<SHORT>(i);
        const PAGERECORD& e = b->InterSheetListData_Entries[i];
        std::memcpy(ed.szPages, e.szPage, sizeof ed.szPages);
        std::memcpy(ed.szTabText, e.szTabText, sizeof ed.szTabText);
        SetItemCurrentValue(2405, e.sType);
        SetItemCurrentValue(2407, e.sTray);
        SetItemCurrentValue(2413, e.sStaple);
        SetItemCurrentValue(2415, e.sPunch);
        b->PrnTabIndex.sCurrent = e.sPrnTabIndex;
        b->InterSheetListStapleStop.sCurrent = e.sStapleStop;
        // An automatically numbered tab is shown as 0 in the number list, whatever number the
        // record holds. vStorePageEntry turns 0 back into the automatic flag.
        SetCur(b->lpPrnTabIndexNo, e.lTabIndexAutoNo == 1 ? 0 : e.sPrnTabIndexNo);
        SetCur(b->lpTabTextOrient, e.sTabTextOrient);
        SetCur(b->lpTabTextAlign, e.sTabTextAlign);
        std::memset(b->TabTextFontName, 0, sizeof b->TabTextFontName);
        // At most 31 characters are copied into the cleared buffer, so a terminating zero remains
        // even if the stored name fills its field.
        std::memcpy(b->TabTextFontName, e.szTabTextFontName, 31 * sizeof(WCHAR));
        SetCur(b->lpTabTextFontStyle, e.sTabTextFontStyle);
        b->TabTextFontSize.sCurrent = e.sTabTextFontSize;
    } else {
        // The new entry's index is the current count, the first slot behind the list. The count
        // itself rises only when vStorePageEntry runs, so cancelling leaves the list as it was.
        ed.sEntry = b->InterSheetListData_PageListNum;
        SetItemCurrentValue(2405, Def(b->lpInterSheetListPRNType));
        SetItemCurrentValue(2407, Def(b->lpInterSheetListTray));
        SetItemCurrentValue(2413, Def(b->lpInterSheetListStaple));
        SetItemCurrentValue(2415, Def(b->lpInterSheetListPunch));
        b->PrnTabIndex.sCurrent = b->PrnTabIndex.sDefault;
        SetCur(b->lpPrnTabIndexNo, Def(b->lpPrnTabIndexNo));
        b->InterSheetListStapleStop.sCurrent = b->InterSheetListStapleStop.sDefault;
        // With an empty list, or when no stored tab settings can be loaded, the tab text options
        // start from their defaults.
        if (b->InterSheetListData_PageListNum == 0 || !bLoadListTabSettings(b)) {
            SetCur(b->lpTabTextOrient, Def(b->lpTabTextOrient));
            SetCur(b->lpTabTextAlign, Def(b->lpTabTextAlign));
            std::memset(b->TabTextFontName, 0, sizeof b->TabTextFontName);
            std::char_traits<char16_t>::copy(b->TabTextFontName, u"ＭＳ Ｐゴシック", 7);
            SetCur(b->lpTabTextFontStyle, Def(b->lpTabTextFontStyle));
            b->TabTextFontSize.sCurrent = b->TabTextFontSize.sDefault;
        }
    }
    // The entry is checked as it stands before the dialog opens. The six flags are copied into the
    // edit buffer because the check structure is local.
    PAGEENTRYCHECK check{};
    vResetEntryCheck(b, &check);
    ResolveEntryConstraints(hPage, b, &check, 2);
    for (int k = 0; k < 6; ++k)
        ed.alPrepareResults[k] = check.alFlags[k];
    return TRUE;
}

// Builds the record from the edit buffer and the items' current values, so it relies on a
// successful bPreparePageEntry and an accepted dialog. An index outside the array stores nothing.
void vStorePageEntry(HWND, UIPARAMBLOCK* b)
{
    if (b == nullptr)
        return;
    BindItemsToState(b);
    PAGEENTRYEDIT& ed = b->PageEntryEdit;
    if (ed.sEntry < 0 || ed.sEntry >= kMaxPageEntries)
        return;
    PAGERECORD& e = b->InterSheetListData_Entries[ed.sEntry];
    // wStat and the first two bytes of abZero have no counterpart in the dialog, so they are
    // carried across the memset. Fields not assigned below end up zero.
    WORD sheets = 0;
    std::memcpy(&sheets, e.abZero, sizeof sheets);
    const WORD stat = e.wStat;
    std::memset(&e, 0, sizeof e);
    e.wStat = stat;
    std::memcpy(e.abZero, &sheets, sizeof sheets);
    std::memcpy(e.szPage, ed.szPages, sizeof e.szPage);
    // Ends the page text by force, in case the copied buffer is full.
    e.szPage[20] = 0;
    e.sTray = ItemCurrentValue(2407);
    e.sType = ItemCurrentValue(2405);
    e.sBinding = Cur(b->lpInterSheetListBinding);
    e.sBindPosit = Cur(b->lpInterSheetListBindPosit);
    e.sStaple = Cur(b->lpInterSheetListStaple);
    e.sPunch = Cur(b->lpInterSheetListPunch);
    e.sMediaType = Cur(b->lpInterSheetListMediaType);
    e.sPaperWeight = Cur(b->lpInterSheetListPaperWeight);
    e.sPaperColor = Cur(b->lpInterSheetListPaperColor);
    e.sPunchHoles = Cur(b->lpInterSheetListPaperHoles);
    e.sStapleStop = b->InterSheetListStapleStop.sCurrent;
    e.sPrnTabIndex = b->PrnTabIndex.sCurrent;
    std::memcpy(e.szTabText, ed.szTabText, sizeof e.szTabText);
    e.sPrnTabIndexNo = Cur(b->lpPrnTabIndexNo);
    // Number 0 stands for automatic: 0 stores the flag 1, while number 3 stores the flag 0.
    e.lTabIndexAutoNo = e.sPrnTabIndexNo == 0 ? 1 : 0;
    e.sTabTextOrient = Cur(b->lpTabTextOrient);
    e.sTabTextAlign = Cur(b->lpTabTextAlign);
    std::memcpy(e.szTabTextFontName, b->TabTextFontName, sizeof e.szTabTextFontName);
    e.sTabTextFontStyle = Cur(b->lpTabTextFontStyle);
    e.sTabTextFontSize = b->TabTextFontSize.sCurrent;
    // Only a new entry lengthens the list. With three entries it was written to index 3, and the
    // count now becomes 4.
    if (ed.bMode == 1)
        ++b->InterSheetListData_PageListNum;
    // An entry the person edited and confirmed is theirs as the dialog
    // showed it, fitted to the printer or not: a save stores it so.
    if (ed.bMode == 2 && b->sFittedPageList == b->InterSheetListData_nCurrent && ed.sEntry < b->cFittedPages)
        b->aKeptPages[ed.sEntry] = b->aFittedPages[ed.sEntry];
}

// Runs one add or edit from preparation to refresh. PageEntryEdit in the block carries the data
// between the steps, and anything but OK leaves the stored entries untouched.
void vEditPageEntry(HWND hPage, UIPARAMBLOCK* b, INT iMode)
{
    COVERPAGECTX* c = Ctx(hPage);
    if (b == nullptr || !bPreparePageEntry(hPage, b, iMode))
        return;
    // The conflict count from before the dialog is kept in the context; the entries are counted
    // again once the new one is stored.
    if (c != nullptr)
        c->sConflictsBefore = CountConflictingPageEntries(hPage, b, 1);
    b->wActiveDialogId = 2400;
    const INT_PTR r = iRunSubDialog(hPage, 2400, reinterpret_cast<LPARAM>(b));
    b->wActiveDialogId = kCoverPageId;
    if (r != IDOK)
        return;
    vStorePageEntry(hPage, b);
    vShowPageEntryChangeNotice(hPage, b);
    CountConflictingPageEntries(hPage, b, 2);
    // The tab positions depend on the whole list, so they are numbered after the entry is stored
    // and before the rows are filled from it.
    vNumberTabPositions(b->InterSheetListData_Entries, b->InterSheetListData_PageListNum, Tabs(b));
    vFillPageSettingsList(hPage, b);
    // Filling the list rebuilds its rows, so the entry is selected again afterwards; entry 0 is in
    // row 1.
    SelectRow(hPage, b->PageEntryEdit.sEntry + 1);
    EnablePass(hPage, b);
    CoverPageUpdate(hPage);
    UpdateWindow(hPage);
    bStoreListTabSettings(b);
    NotifySheetChanged(hPage);
}

// Serves both button 252 and the Delete key in the list.
void vDeletePageEntry(HWND hPage, UIPARAMBLOCK* b)
{
    HWND lv = ListView(hPage);
    if (b == nullptr)
        return;
    int selectedRow = -1;
    if (lv != nullptr) {
        // The search begins after row 0, so the document row is never picked for deletion.
        const int row = static_cast<int>(SendMessageW(lv, LVM_GETNEXTITEM, 0, LVNI_SELECTED));
        if (row > 0 && row - 1 < b->InterSheetListData_PageListNum) {
            const int n = cRemovePageEntry(b->InterSheetListData_Entries, b->InterSheetListData_PageListNum, row - 1);
            b->InterSheetListData_PageListNum = static_cast<SHORT>(n);
            if (n > 0)
                selectedRow = row > n ? n : row;
            vInvalidateOutputPicture(hPage, 167, b);
        }
    }
    CountConflictingPageEntries(hPage, b, 2);
    vNumberTabPositions(b->InterSheetListData_Entries, b->InterSheetListData_PageListNum, Tabs(b));
    vFillPageSettingsList(hPage, b);
    if (selectedRow > 0)
        SelectRow(hPage, selectedRow);
    EnablePass(hPage, b);
    CoverPageUpdate(hPage);
    UpdateWindow(hPage);
    NotifySheetChanged(hPage);
}

// Swaps the selected entry with its neighbour, upwards for mode 1 and downwards otherwise, and
// keeps it selected. At either end of the list it beeps and changes nothing.
void vMovePageEntry(HWND hPage, UIPARAMBLOCK* b, INT iMode)
{
    if (b == nullptr)
        return;
    const INT i = iGetSelectedPageEntry(hPage, b);
    if (i < 0)
        return;
    int row = 0;
    if (iMode == 1) {
        if (i == 0) {
            MessageBeep(10);
            return;
        }
        bSwapPageEntries(b->InterSheetListData_Entries, b->InterSheetListData_PageListNum, i - 1, i);
        // The entry now has index i - 1, which is row i. Entry 2, shown in row 3, moves to row 2.
        row = i;
    } else {
        if (i >= b->InterSheetListData_PageListNum - 1) {
            MessageBeep(10);
            return;
        }
        bSwapPageEntries(b->InterSheetListData_Entries, b->InterSheetListData_PageListNum, i, i + 1);
        // The entry now has index i + 1, hence row i + 2. Entry 0, shown in row 1, moves to row 2.
        row = i + 2;
    }
    vFillPageSettingsList(hPage, b);
    SelectRow(hPage, row);
    EnablePass(hPage, b);
    vSetMoveButtonImages(hPage, 253, 254);
    UpdateWindow(hPage);
}

// ---- apply ----------------------------------------------------------------------------------------------

void vCommitCoverPageValues(UIPARAMBLOCK* b, HWND hPage)
{
    if (b == nullptr)
        return;
    // Comes before the Save calls, so that a tray it adjusts is saved with its final value.
    vBackCoverFollowsCoverTray(hPage, b);
    Save(b->Front_Check);
    Save(b->lpFrontCover);
    Save(b->Back_Check);
    Save(b->lpBackCover);
    Save(b->lpCoverSource);
    Save(b->lpMediaSource);
    Save(b->lpMediaType);
    Save(b->lpFrontCoverTray);
    Save(b->lpBackCoverTray);
    Save(b->FrontCoverSheet_Check);
    Save(b->lpFrontPITray);
    Save(b->BackCoverSheet_Check);
    Save(b->lpBackPITray);
    Save(b->Chapter_Check);
    Save(b->InterSheet_Check);
    Save(b->lpInterSheetList);
    Save(b->FrontMaisu);
    Save(b->BackMaisu);
    Save(b->lpPreviewView);
    CommitCurrentValues(b);
    vCommitRecallScope(b);
    // The list on the page is stored in the block before the user lists are saved, so the save
    // includes the latest entries.
    vStoreCurrentPageList(hPage, b);
    vSaveUserListsOnApply(b, 2);
}

// ---- the procedure ----------------------------------------------------------------------------------------

INT_PTR CALLBACK CoverPageProc(HWND hPage, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Sees each message, even before the context exists, because it must not miss a click that
    // another branch handles.
    vTrackLibraryMenuClick(static_cast<INT>(uMsg), static_cast<LONG>(lParam));
    if (uMsg == WM_INITDIALOG) {
        const BOOL r = CoverPageInit(hPage, lParam);
        // The context is missing if initialisation gave up early. The columns are set up before
        // the rows, which need them.
        if (COVERPAGECTX* c = Ctx(hPage)) {
            vShowChapterPages(hPage, c->page.pBlock);
            c->pfnChapterEdit = Subclass(hPage, 315, ChapterPagesEditProc);
            vInitPageListColumns(hPage, c->page.pBlock);
            vFillPageSettingsList(hPage, c->page.pBlock);
            vInvalidatePreviews(hPage, c->page.pBlock);
        }
        return r;
    }
    COVERPAGECTX* c = Ctx(hPage);
    // Messages that arrive without a context or a block are left to the dialog manager.
    if (c == nullptr || c->page.pBlock == nullptr)
        return FALSE;
    UIPARAMBLOCK* b = c->page.pBlock;
    switch (uMsg) {
    case WM_COMMAND: return Command(hPage, wParam);
    case WM_NOTIFY: {
        const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
        b->wActiveDialogId = kCoverPageId;
        // List view messages are picked out by control id first, so the property sheet codes below
        // are compared only for other senders.
        if (nm->idFrom == 249) {
            ListNotify(hPage, c, nm);
            return TRUE;
        }
        if (nm->code == static_cast<UINT>(PSN_HELP)) {
            bHandleHelp(hPage, b, uMsg, wParam, lParam, kCoverHelpContext);
            return TRUE;
        }
        if (nm->code != static_cast<UINT>(PSN_SETACTIVE) && nm->code != static_cast<UINT>(PSN_KILLACTIVE) &&
            nm->code != static_cast<UINT>(PSN_APPLY) && nm->code != static_cast<UINT>(PSN_RESET))
            return FALSE;
        // A dialog procedure hands over a notification's result through DWLP_MSGRESULT and must
        // return TRUE for it to count. Without this, the refusal from PSN_KILLACTIVE would not
        // reach the sheet.
        SetWindowLongPtrW(hPage, DWLP_MSGRESULT, Notify(hPage, c, nm));
        return TRUE;
    }
    case WM_HELP:
    case WM_CONTEXTMENU: return bHandleHelp(hPage, b, uMsg, wParam, lParam, kCoverHelpContext);
    case WM_MEASUREITEM: return bMeasureSharedItem(hPage, reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
    case WM_DRAWITEM: {
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // The states are computed again before drawing, so an owner-drawn item does not appear
        // with outdated ones.
        vComputeControlEnableStates(hPage, b);
        // Item 239 draws nothing here: its draw request serves as the moment to show a pending
        // conflict notice.
        if (dis->CtlID == 239)
            vShowPendingConflictNotice(hPage, b);
        else if (dis->CtlID == 249)
            vDrawPageListRow(hPage, b, dis);
        else if (!bDrawSharedItem(hPage, b, dis))
            return FALSE;
        return TRUE;
    }
    // BeginPaint marks the window's update region as painted. Returning TRUE without it would make
    // Windows send WM_PAINT again and again.
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        BeginPaint(hPage, &ps);
        EndPaint(hPage, &ps);
        return TRUE;
    }
    case WM_DESTROY: DestroyPage(hPage); return TRUE;
    default: return FALSE;
    }
}

}  // namespace rxpi
