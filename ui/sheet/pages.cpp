// The sheet's pages as far as the session needs them: one template per page
// (the item controls of its dialog from the item table, its restore-defaults
// button, on the setup page the owner-drawn button that shows the deferred
// notice at the first paint) and one page procedure shape: fill the controls
// from the block, hand a person's change to the constraint engine, commit
// on apply. Each page's own dialogs and previews are not here.
#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "engine/resolve.h"
#include "engine/tables.h"
#include "rx/dlgtemplate.h"
#include "settings/regstore.h"
#include "pages/pagepattern.h"
#include "sheet.h"

namespace rxpi {

namespace {

// Builds and runs the generic property pages of the document and device sheets, driven by one item
// table. vRegisterPageTemplates lays out a dialog from that table, pfnPageProcOf hands out the
// procedure, and each generic procedure only passes its page number to PageProc. The pages hold no
// settings: they share the session's parameter block, reached through a pointer to the session's
// own field, so a change made on one page shows on the next one activated. BindItemsToState has to
// run on that block before item values are read or written.
INT_PTR CALLBACK GenericSetupPageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK GenericCoverPageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK GenericFormPageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK GenericWatermarkPageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK GenericImageQualityPageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK GenericFontPageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK GenericVersionPageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK GenericDeviceOptionsPageProc(HWND, UINT, WPARAM, LPARAM);

struct PAGEINFO {
    WORD wTemplate;
    const WCHAR* pszCaption;
    DLGPROC pfnProc;
};

const PAGEINFO kDocumentPages[] = {
    {100, u"ｾｯﾄｱｯﾌﾟ", GenericSetupPageProc},          {200, u"ﾍﾟｰｼﾞ単位設定", GenericCoverPageProc},
    {400, u"ﾌｫｰﾑ", GenericFormPageProc},               {500, u"ｳｫｰﾀｰﾏｰｸ", GenericWatermarkPageProc},
    {600, u"画像品質", GenericImageQualityPageProc},   {700, u"ﾌｫﾝﾄ", GenericFontPageProc},
    {1000, u"ﾊﾞｰｼﾞｮﾝ", GenericVersionPageProc},
};
const PAGEINFO kDevicePages[] = {{800, u"ｵﾌﾟｼｮﾝ", GenericDeviceOptionsPageProc}};
// The order here is the order in which the pages are added to the sheet. The count that
// pPageTemplates reports has to follow any change, and CreateDriverPages has room for 8
// descriptors.
const WORD kDocumentIds[] = {100, 200, 400, 500, 600, 700, 1000};
const WORD kDeviceIds[] = {800};

constexpr short kPageCx = 454, kPageCy = 255;
constexpr WORD kOwnerDrawnNotice = 154;

// The per-window state of a page.
struct PAGESTATE {
    // Has to be the address of the session's pBlock field itself, not of a copy:
    // pSessionOfBlockField subtracts the field's offset from it to find the session.
    UIPARAMBLOCK** ppBlock;
    WORD wDialog;
    // Set while code writes to the controls. Filling an edit control raises EN_CHANGE just as
    // typing does, and without this flag PageProc would take that for a person's change and fill
    // the page again, without end.
    bool bFilling;
};

const UIITEM* pItemsOfTables(const UITABLES* t) { return t != nullptr ? t->pItems : nullptr; }

std::vector<rx::ui::DialogItem> PageItems(WORD wDialog)
{
    std::vector<rx::ui::DialogItem> v;
    const UIITEM* items = pItemsOfTables(pConstantUiTables());
    int n = 0;
    DWORD lastRadioCaption = 0;
    // An item with wId 0 ends the table; a missing table gives a page without item controls.
    for (const UIITEM* it = items; it != nullptr && it->wId != 0; ++it) {
        if (it->wDialog != wDialog)
            continue;
        // The grid runs down 17 rows of 14 units, then starts a new column 150 units to the right.
        // Item n = 20 falls in column 1, row 3, so x = 154 and y = 46. Three columns, 51 items,
        // fit the page width.
        const short x = static_cast<short>(4 + (n / 17) * 150), y = static_cast<short>(4 + (n % 17) * 14);
        DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
        switch (it->wKind) {
        case ITEMKIND_COMBO:
            v.push_back({u"COMBOBOX", nullptr, it->wId, static_cast<DWORD>(style | CBS_DROPDOWNLIST | WS_VSCROLL), x, y, 140, 100});
            break;
        case ITEMKIND_CHECK:
            v.push_back({u"BUTTON", nullptr, it->wId, static_cast<DWORD>(style | BS_AUTOCHECKBOX), x, y, 140, 12});
            break;
        case ITEMKIND_RADIO:
            // Neighbouring radio buttons with the same caption id form one group, and only the
            // first gets WS_GROUP. Windows clears the other automatic radio buttons of a group on
            // a click, so a wrong start would join two settings.
            if (it->dwCaption != lastRadioCaption)
                style |= WS_GROUP;
            lastRadioCaption = it->dwCaption;
            v.push_back({u"BUTTON", nullptr, it->wId, static_cast<DWORD>(style | BS_AUTORADIOBUTTON), x, y, 140, 12});
            break;
        case ITEMKIND_NUMBER:
            v.push_back({u"EDIT", nullptr, it->wId, static_cast<DWORD>(style | ES_NUMBER | WS_BORDER), x, y, 50, 12});
            break;
        case ITEMKIND_BUTTON:
            v.push_back({u"BUTTON", u"標準に戻す", it->wId, static_cast<DWORD>(style | BS_PUSHBUTTON), 390, 236, 60, 14});
            // The button has a fixed place at the lower right, so it leaves the loop before the
            // count and takes no grid cell.
            continue;
        default:
            continue;
        }
        // Another kind of control ends the run: for captions 5, 5, a check box, then 5, the last
        // radio button starts a new group.
        if (it->wKind != ITEMKIND_RADIO || it->dwCaption == 0)
            lastRadioCaption = it->wKind == ITEMKIND_RADIO ? it->dwCaption : 0;
        ++n;
    }
    // One unit in size and without text: it is there to raise WM_DRAWITEM when the page is
    // painted, which PageProc answers with the pending notice.
    if (wDialog == 100)
        v.push_back({u"BUTTON", u"", kOwnerDrawnNotice, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 0, 0, 1, 1});
    return v;
}

const PAGEINFO* pPageInfo(WORD wTemplate)
{
    for (const PAGEINFO& p : kDocumentPages)
        if (p.wTemplate == wTemplate)
            return &p;
    return wTemplate == 800 ? &kDevicePages[0] : nullptr;
}

void vFillCombo(HWND hDlg, UIPARAMBLOCK* b, WORD wItem)
{
    HWND h = GetDlgItem(hDlg, wItem);
    if (h == nullptr)
        return;
    SendMessageW(h, CB_RESETCONTENT, 0, 0);
    auto* l = static_cast<OPTIONLIST*>(GetItemValuePtr(wItem));
    if (l == nullptr)
        return;
    EvaluateAllOptions(b, wItem);
    const OPTIONRECORD* rec = pOptionRecords(l);
    int sel = -1, pos = 0;
    for (SHORT i = 0; i < l->sCount; ++i) {
        // Only options in state 1, as just evaluated, are listed, so combo positions differ from
        // record indexes. With values 10, 11, 12 and 11 left out, 12 sits at position 1. The value
        // is therefore kept as item data.
        if (rec[i].sState != 1)
            continue;
        SendMessageW(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(rec[i].szName));
        SendMessageW(h, CB_SETITEMDATA, static_cast<WPARAM>(pos), rec[i].sValue);
        if (rec[i].sValue == l->sCurrent)
            sel = pos;
        ++pos;
    }
    // A current value that is not among the listed options leaves sel at -1, which clears the
    // selection instead of showing a wrong one.
    SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(sel), 0);
}

// Shows the block's current values in the page's item controls.
void vFillPage(HWND hDlg, PAGESTATE* st)
{
    UIPARAMBLOCK* b = *st->ppBlock;
    if (b == nullptr)
        return;
    st->bFilling = true;
    b->wCurrentDialog = st->wDialog;
    BindItemsToState(b);
    vComputeControlEnableStates(hDlg, b);
    const UIITEM* items = pItemsOfTables(pConstantUiTables());
    for (const UIITEM* it = items; it != nullptr && it->wId != 0; ++it) {
        // A page with its own template may lack some of the table's items; those are passed over.
        if (it->wDialog != st->wDialog || GetDlgItem(hDlg, it->wId) == nullptr)
            continue;
        const SHORT sItem = static_cast<SHORT>(it->wId);
        switch (it->wKind) {
        case ITEMKIND_COMBO: vFillCombo(hDlg, b, it->wId); break;
        case ITEMKIND_CHECK:
            CheckDlgButton(hDlg, it->wId, ItemCurrentValue(sItem) == 1 ? BST_CHECKED : BST_UNCHECKED);
            break;
        case ITEMKIND_RADIO:
            CheckDlgButton(hDlg, it->wId,
                           RadioButtonValue(sItem) == ItemCurrentValue(sItem) ? BST_CHECKED : BST_UNCHECKED);
            break;
        case ITEMKIND_NUMBER:
            // The cast to WORD keeps a negative SHORT within 16 bits: -1 shows as 65535, where
            // sign extension would show 4294967295.
            SetDlgItemInt(hDlg, it->wId, static_cast<WORD>(ItemCurrentValue(sItem)), FALSE);
            break;
        default: break;
        }
    }
    vApplyControlEnableStates(hDlg, b);
    // Comes after the enable states are applied, so that without permission to change, every item
    // control ends up disabled whatever the rules said.
    if (b->dwChangePermission == 0)
        for (const UIITEM* it = items; it != nullptr && it->wId != 0; ++it)
            if (it->wDialog == st->wDialog && GetDlgItem(hDlg, it->wId) != nullptr)
                EnableWindow(GetDlgItem(hDlg, it->wId), FALSE);
    st->bFilling = false;
}

void vRestoreDefaults(HWND hDlg, PAGESTATE* st)
{
    UIPARAMBLOCK* b = *st->ppBlock;
    const UIITEM* items = pItemsOfTables(pConstantUiTables());
    for (const UIITEM* it = items; it != nullptr && it->wId != 0; ++it)
        if (it->wDialog == st->wDialog && it->wKind != ITEMKIND_BUTTON) {
            const SHORT d = ItemDefaultValue(static_cast<SHORT>(it->wId));
            // A negative default means there is none to set, and the item keeps its value. All
            // defaults are set before the one resolution below, so the rules see the complete set
            // and not a mixture of old and new values.
            if (d >= 0)
                SetItemCurrentValue(it->wId, d);
        }
    ResolveAllSettings(hDlg, b);
    NotifySheetChanged(hDlg);
    vFillPage(hDlg, st);
}

// The installed options page commits its own items, which the general
// commit leaves alone. Value records may sit at odd offsets: copied byte-wise.
void vCommitDeviceOptions(UIPARAMBLOCK* b)
{
    BindItemsToState(b);
    const UIITEM* items = pItemsOfTables(pConstantUiTables());
    for (const UIITEM* it = items; it != nullptr && it->wId != 0; ++it) {
        if (it->wDialog != 800)
            continue;
        auto* p = static_cast<BYTE*>(GetItemValuePtr(it->wId));
        if (p == nullptr)
            continue;
        // Lists keep the saved value 4 bytes in, checks and ranges 2 bytes in.
        const size_t at = (it->wKind == ITEMKIND_COMBO || it->wKind == ITEMKIND_RADIO) ? 4 : 2;
        if (it->wKind == ITEMKIND_BUTTON)
            continue;
        // The current value is the first SHORT of the record. For a combo, bytes 0-1 go to bytes
        // 4-5; for a check, to bytes 2-3.
        std::memcpy(p + at, p, sizeof(SHORT));
    }
}

void vApplyPage(HWND hDlg, PAGESTATE* st)
{
    UIPARAMBLOCK* b = *st->ppBlock;
    if (b == nullptr)
        return;
    if (st->wDialog == 800)
        vCommitDeviceOptions(b);
    CommitCurrentValues(b);
    vCommitRecallScope(b);
    if (st->wDialog != 800)
        vSaveUserListsOnApply(b, 2);
    // The commits have to be done by now: setting the result makes the host call the sheet's
    // callback with PROPSHEETUI_REASON_SET_RESULT, and that builds the DEVMODE from the block.
    SHEETSESSION* s = pSessionOfBlockField(st->ppBlock);
    if (s->pfnComPropSheet != nullptr)
        s->pfnComPropSheet(s->hComPropSheet, CPSFUNC_SET_RESULT, reinterpret_cast<LPARAM>(s->hLastPage), CPSUI_OK);
    (void)hDlg;
}

INT_PTR PageProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam, WORD wDialog)
{
    // Null until WM_INITDIALOG has stored the state, and again after WM_DESTROY; messages do
    // arrive outside that span, hence the checks below.
    auto* st = reinterpret_cast<PAGESTATE*>(GetWindowLongPtrW(hDlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        // For a property page, lParam is the page descriptor, and the descriptor's own lParam is
        // the block field address set by FillPageDescriptors.
        auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
        st = new PAGESTATE{reinterpret_cast<UIPARAMBLOCK**>(psp->lParam), wDialog, false};
        SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(st));
        // The device sheet's apply stores no list: it says who does. It
        // shows no paper either: a kept custom size is the document
        // sheet's to tell.
        if (*st->ppBlock != nullptr && wDialog == 800) {
            vReportStoredListFaults(hDlg, *st->ppBlock, FALSE);
            (*st->ppBlock)->bChangedCustomSizeTold = TRUE;
        }
        if (*st->ppBlock != nullptr && wDialog != 1000)
            vSetRestrictedHostFlag(hDlg, *st->ppBlock);
        vFillPage(hDlg, st);
        return TRUE;
    }
    case WM_DESTROY:
        delete st;
        SetWindowLongPtrW(hDlg, DWLP_USER, 0);
        return FALSE;
    case WM_DRAWITEM:
        if (wParam == kOwnerDrawnNotice && st != nullptr)
            vShowPendingConflictNotice(hDlg, *st->ppBlock);
        return TRUE;
    case WM_COMMAND: {
        if (st == nullptr || st->bFilling || *st->ppBlock == nullptr)
            return FALSE;
        const WORD id = LOWORD(wParam), code = HIWORD(wParam);
        // Another sheet of the process may have bound its block to this
        // thread in the meantime: the change is resolved on this page's.
        (*st->ppBlock)->wCurrentDialog = wDialog;
        BindItemsToState(*st->ppBlock);
        const INT kind = GetItemKind(id);
        if (kind == ITEMKIND_BUTTON && code == BN_CLICKED) {
            vRestoreDefaults(hDlg, st);
            return TRUE;
        }
        // Controls that are not in the item table, or belong to another page's dialog, are left to
        // default handling.
        if (kind <= 0 || GetItemDialogId(id) != wDialog)
            return FALSE;
        if ((kind == ITEMKIND_COMBO && code == CBN_SELCHANGE) ||
            ((kind == ITEMKIND_CHECK || kind == ITEMKIND_RADIO) && code == BN_CLICKED) ||
            (kind == ITEMKIND_NUMBER && code == EN_CHANGE)) {
            // The engine is given the dialog, so notifications from any control it writes to must
            // not start a second change.
            st->bFilling = true;
            OnSettingChanged(hDlg, *st->ppBlock, static_cast<SHORT>(id));
            st->bFilling = false;
            NotifySheetChanged(hDlg);
            // One change can alter or disable other settings, so the whole page is shown anew.
            vFillPage(hDlg, st);
            return TRUE;
        }
        return FALSE;
    }
    case WM_NOTIFY: {
        if (st == nullptr)
            return FALSE;
        const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
        if (nm->code == static_cast<UINT>(PSN_SETACTIVE)) {
            // Another page may have changed the shared block since this one was last shown.
            vFillPage(hDlg, st);
            SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        if (nm->code == static_cast<UINT>(PSN_APPLY)) {
            vApplyPage(hDlg, st);
            SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

}  // namespace

const WORD* pPageTemplates(int iKind, int* pc)
{
    if (iKind == kDeviceSheet) {
        *pc = 1;
        return kDeviceIds;
    }
    *pc = 7;
    return kDocumentIds;
}

DLGPROC pfnPageProcOf(WORD wTemplate)
{
    // A page definition's procedure wins over the generic one. Procedure and template are looked
    // up separately, so a definition may supply just one of them.
    if (const PAGEDEF* d = pFindPageDef(wTemplate); d != nullptr && d->pfnProc != nullptr)
        return d->pfnProc;
    const PAGEINFO* p = pPageInfo(wTemplate);
    return p != nullptr ? p->pfnProc : nullptr;
}

void vRegisterPageTemplates(HINSTANCE hModule)
{
    static HINSTANCE s_registered = nullptr;
    // Registration is done once for a module handle; a different handle registers again.
    if (hModule == nullptr || hModule == s_registered)
        return;
    // The product's pages and dialogs first; the generic pages for the rest.
    vRegisterPageDefTemplates(hModule);
    for (WORD id : {100, 200, 400, 500, 600, 700, 1000, 800}) {
        if (const PAGEDEF* d = pFindPageDef(id); d != nullptr && d->pfnTemplate != nullptr)
            continue;
        // Each id in the loop needs an entry in one of the PAGEINFO tables, as the result is used
        // without a null check.
        const PAGEINFO* p = pPageInfo(id);
        const std::vector<rx::ui::DialogItem> items = PageItems(id);
        rx::ui::RegisterDialogTemplate(hModule, id,
                                       {p->pszCaption, WS_CHILD | WS_CAPTION, 0, 0, kPageCx, kPageCy, nullptr, 9,
                                        items});
    }
    s_registered = hModule;
}

namespace {
// A dialog procedure has no parameter for its page number, so each wrapper fixes one. The number
// has to match the table entry that names the wrapper, since it selects the items shown and the
// way they are committed.
#define RX_PAGE_PROC(name, id) \
    INT_PTR CALLBACK name(HWND h, UINT m, WPARAM w, LPARAM l) { return PageProc(h, m, w, l, id); }
RX_PAGE_PROC(GenericSetupPageProc, 100)
RX_PAGE_PROC(GenericCoverPageProc, 200)
RX_PAGE_PROC(GenericFormPageProc, 400)
RX_PAGE_PROC(GenericWatermarkPageProc, 500)
RX_PAGE_PROC(GenericImageQualityPageProc, 600)
RX_PAGE_PROC(GenericFontPageProc, 700)
RX_PAGE_PROC(GenericVersionPageProc, 1000)
RX_PAGE_PROC(GenericDeviceOptionsPageProc, 800)
#undef RX_PAGE_PROC
}  // namespace

}  // namespace rxpi
