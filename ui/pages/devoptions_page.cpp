// The installed-options page: procedure, the address edit, the query of the
// printer's equipment, apply and the "DsDriver" printer data.
#include <cstring>
#include <initializer_list>

#include "engine/engine.h"
#include "engine/resolve.h"
#include "pages/devoptions_page.h"
#include "rx/prsht.h"
#include "rx/winbase.h"
#include "rx/winspool.h"
#include "setlib/devquery.h"
#include "setlib/previews.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"
#include "sheet/sheet.h"

namespace rxpi {

// Runs the property page on which the printer's optional units are chosen. Initialisation ties a
// context to the page window, and later messages find the settings block through it; without a
// context they are answered with FALSE. Command hands choices to the setting handler and marks the
// sheet as changed, while PSN_APPLY copies current values to applied ones and publishes two
// capabilities to the spooler. The address takes its own path: the edit is subclassed, and its
// text is checked at focus loss before it reaches the context's copy and the block.
OPTIONLIST* pDeviceOptionList(UIPARAMBLOCK* b, WORD id);

namespace {

DEVOPTIONSPAGECTX* Ctx(HWND h) { return pWindowContext<DEVOPTIONSPAGECTX>(h); }

void Change(HWND hPage, UIPARAMBLOCK* b, WORD id)
{
    OnSettingChanged(hPage, b, static_cast<SHORT>(id));
    NotifySheetChanged(hPage);
}

void Message(HWND hPage, UINT idText, UINT uType)
{
    MessageBoxW(hPage, GetResourceString(idText), GetResourceString(kDevQueryCaption), uType);
}

void EnableIds(HWND hPage, std::initializer_list<int> ids, BOOL on)
{
    for (int id : ids)
        if (HWND h = GetDlgItem(hPage, id))
            EnableWindow(h, on);
}

// ---- edit 873 ----

LRESULT CALLBACK DevAddressEditProc(HWND hEdit, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND hPage = GetParent(hEdit);
    DEVOPTIONSPAGECTX* c = Ctx(hPage);
    // Without a context there is no saved procedure, and the message falls through to
    // DefWindowProcW below.
    WNDPROC old = c != nullptr ? c->pfnAddressEdit : nullptr;
    if (msg == WM_CHAR) {
        const WCHAR ch = static_cast<WCHAR>(wParam);
        // Ctrl+C, backspace, Ctrl+V, Ctrl+X and Ctrl+Z also arrive as WM_CHAR (3, 8, 22, 24, 26)
        // and have to pass, or these keys would stop working in the edit.
        const bool control = ch == 3 || ch == 8 || ch == 22 || ch == 24 || ch == 26;
        if (!control && !bIsAddressChar(ch)) {
            MessageBeep(10);
            return 0;
        }
    }
    if (msg == WM_KILLFOCUS && c != nullptr && c->page.pBlock != nullptr) {
        // wParam is the window that gains the focus. A null window or one without an id gives 0,
        // and the text is then left unchecked, as it is when Cancel takes the focus: somebody who
        // gives up gets no message about the address.
        const int to = wParam != 0 ? GetDlgCtrlID(reinterpret_cast<HWND>(wParam)) : 0;
        if (to != 0 && to != IDCANCEL) {
            WCHAR text[64] = {};
            GetWindowTextW(hEdit, text, 64);
            // An empty text passes too and so clears the address. A refused text changes neither
            // copy.
            if (bIsAddressText(text)) {
                lstrcpynW(c->szAddress, text, 64);
                lstrcpynW(c->page.pBlock->szDeviceAddress, c->szAddress, 64);
            } else {
                // Pasted text passes the typing filter: refused here.
                Message(hPage, kDevAddressRefused, MB_ICONINFORMATION);
            }
        }
    }
    // The edit's own procedure has to see the focus loss as well, or it could not put away its
    // caret.
    return old != nullptr ? CallWindowProcW(old, hEdit, msg, wParam, lParam) : DefWindowProcW(hEdit, msg, wParam, lParam);
}

// ---- initialisation ----

BOOL InitPage(HWND hPage, LPARAM lParam)
{
    UIPARAMBLOCK** field = ppBlockFieldOfPageInit(lParam);
    UIPARAMBLOCK* b = field != nullptr ? *field : nullptr;
    // TRUE lets the dialog manager set the focus. The page stays open but inert, since the
    // procedure finds no context for it.
    if (b == nullptr)
        return TRUE;
    DEVOPTIONSPAGECTX* c = pCreateDeviceOptionsPageContext(hPage, b);
    if (c == nullptr)
        return TRUE;
    // Kept for PSN_APPLY, where vReportApplyResult takes it.
    c->page.ppBlockField = field;
    // Its apply stores no list: the person is told who does.
    vReportStoredListFaults(hPage, b, FALSE);
    // The device sheet shows no paper: a kept custom size the printer
    // stores otherwise now is the document sheet's to tell.
    if (b != nullptr)
        b->bChangedCustomSizeTold = TRUE;
    vSetRestrictedHostFlag(hPage, b);
    *pRedrawWord(b, REDRAW_DEVICEOPTIONS) = kDeviceOptionsRedrawAll;
    // Template 800 holds no 874, so a missing control is simply passed over.
    if (HWND h = GetDlgItem(hPage, 874))
        SendMessageW(h, BM_SETCHECK, b->Secur_Check.sApplied == 1 ? BST_CHECKED : BST_UNCHECKED, 0);
    // 63 characters and the terminator fill the 64 of szAddress.
    SendItemMessage(hPage, 873, EM_LIMITTEXT, 63, 0);
    SetDlgItemTextW(hPage, 873, b->szDeviceAddress);
    lstrcpynW(c->szAddress, b->szDeviceAddress, 64);
    // The old procedure goes into the context, from which DevAddressEditProc calls it and
    // vDestroyDeviceOptionsPage puts it back.
    if (HWND h = GetDlgItem(hPage, 873))
        c->pfnAddressEdit = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DevAddressEditProc)));
    BindItemsToState(b);
    b->wActiveDialogId = kDeviceOptionsPageId;
    vComputeControlEnableStates(hPage, b);
    vApplyControlEnableStates(hPage, b);
    // Relies on the redraw word filled above: a control whose bit is clear is not refreshed.
    vUpdateDeviceOptionsPage(hPage);
    // Without change permission the page is read only. The lock comes after the enable states so
    // that it has the last word. The list also names ids that the template lacks, which the handle
    // test skips.
    if (b->dwChangePermission == 0) {
        static const WORD kLocked[] = {801, 802, 803, 804, 805, 806, 807, 808, 809, 810, 819, 820, 821, 822, 823,
                                       824, 825, 826, 827, 828, 829, 830, 831, 832, 835, 836, 837, 838, 839, 840,
                                       841, 842, 864, 865, 862, 863, 885, 886, 815, 816, 817, 814, 870, 871, 872,
                                       873, 843, 844, 845, 882, 883, 833, 834, 874, 866, 867};
        for (WORD id : kLocked)
            if (HWND h = GetDlgItem(hPage, id))
                EnableWindow(h, FALSE);
    }
    // bConfirmDeviceQuery tests the same two conditions again before a query runs.
    if (!bCanOpenDeviceQuery(b) || !IsDeviceQueryAvailable(b))
        EnableIds(hPage, {870, 872, 873, 814}, FALSE);
    vInvalidateMachinePicture(hPage, 816, b);
    return TRUE;
}

// ---- the query ----

void QueryOptions(HWND hPage, DEVOPTIONSPAGECTX* c)
{
    if (!bConfirmDeviceQuery(hPage))
        return;
    UIPARAMBLOCK* b = c->page.pBlock;
    if (!QueryDeviceOptions(b)) {
        Message(hPage, kDevQueryNoDevice, MB_ICONINFORMATION);
        SetFocus(GetDlgItem(hPage, 814));
        SetWindowLongPtrW(hPage, DWLP_MSGRESULT, 1);
        return;
    }
    // Done before the redraw, so that combo 840 is filled after this selection.
    bSelectFirstAllowedOption(b, 840);
    *pRedrawWord(b, REDRAW_DEVICEOPTIONS) = kDeviceOptionsRedrawAll;
    vUpdateDeviceOptionsPage(hPage);
    vComputeControlEnableStates(hPage, b);
    vApplyControlEnableStates(hPage, b);
    NotifySheetChanged(hPage);
    vInvalidateMachinePicture(hPage, 816, b);
}

BOOL Command(HWND hPage, DEVOPTIONSPAGECTX* c, WPARAM wParam)
{
    UIPARAMBLOCK* b = c->page.pBlock;
    const WORD id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    b->wActiveDialogId = kDeviceOptionsPageId;
    // The ids served lie between 802 and 886, so IDOK and IDCANCEL, for example, go back
    // unhandled.
    if (id < 802 || id > 886)
        return FALSE;
    if (id == 838) {
        if (code == CBN_SELCHANGE) {
            // The pick is compared with sCurrent before Change runs. The flag is raised when the
            // two differ and lowered again below, so it stands just while the change is handled.
            // 0xFFFF is no usable index and must not reach the records.
            const WORD index = wSelectedComboOption(GetDlgItem(hPage, 838), b->lpCopierHardDisk);
            if (index != 0xFFFF && b->lpCopierHardDisk != nullptr &&
                pOptionRecords(b->lpCopierHardDisk)[index].sValue != b->lpCopierHardDisk->sCurrent)
                b->wHardDiskChanged.sCurrent = 1;
            Change(hPage, b, 838);
        }
        b->wHardDiskChanged.sCurrent = 0;
        return TRUE;
    }
    if (id == 844 || id == 845) {
        const SHORT pdl = b->lpPDLType != nullptr ? b->lpPDLType->sCurrent : 0;
        const bool checked = SendMessageW(GetDlgItem(hPage, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
        // Radio 844 stands for PDL values 1, radio 845 for 2, 3 and 4. With value 3, a click on
        // 845 changes nothing, while a click on 844 counts as a change because 3 is neither 1 nor
        // 0. Value 0, also used when there is no list, does not count for either radio.
        const bool other = id == 844 ? (pdl != 1 && pdl != 0) : (pdl != 2 && pdl != 3 && pdl != 4 && pdl != 0);
        if (checked && other) {
            b->wPdlTypeChanged.sCurrent = 1;
            Change(hPage, b, id);
        }
        // Lowered whether or not a change was made, so that the flag does not outlast this
        // command.
        b->wPdlTypeChanged.sCurrent = 0;
        return TRUE;
    }
    if (id == 873) {
        if (code == EN_CHANGE) {
            WCHAR text[64] = {};
            GetDlgItemTextW(hPage, 873, text, 64);
            // Compared with the page's copy, so text equal to it does not mark the sheet. The copy
            // itself follows at focus loss.
            if (lstrcmpW(text, c->szAddress) != 0)
                NotifySheetChanged(hPage);
        }
        return TRUE;
    }
    if (id == 874) {
        Change(hPage, b, 874);
        return TRUE;
    }
    if (id == 815) {
        SetFocus(hPage);
        OnSettingChanged(hPage, b, 815);
        SetFocus(GetDlgItem(hPage, 815));
        NotifySheetChanged(hPage);
        return TRUE;
    }
    if (id == 814) {
        QueryOptions(hPage, c);
        return TRUE;
    }
    // The redraw table also lists 838, 844, 845 and 874, but those have returned above, so only
    // combos are left here.
    if (bIsDeviceOptionControl(id) && code == CBN_SELCHANGE) {
        Change(hPage, b, id);
        return TRUE;
    }
    return FALSE;
}

LRESULT Notify(HWND hPage, DEVOPTIONSPAGECTX* c, const NMHDR* nm)
{
    UIPARAMBLOCK* b = c->page.pBlock;
    switch (nm->code) {
    case static_cast<UINT>(PSN_SETACTIVE):
        BindItemsToState(b);
        *pRedrawWord(b, REDRAW_DEVICEOPTIONS) = kDeviceOptionsRedrawAll;
        // Without permission nothing is refreshed, and the marks just set stay pending in the
        // redraw word.
        if (b->dwChangePermission != 0) {
            vUpdateDeviceOptionsPage(hPage);
            b->wActiveDialogId = kDeviceOptionsPageId;
            vComputeControlEnableStates(hPage, b);
            vApplyControlEnableStates(hPage, b);
            vInvalidateMachinePicture(hPage, 816, b);
        }
        return 0;
    case static_cast<UINT>(PSN_APPLY): {
        vApplyDeviceOptionsPage(b, hPage);
        // The block gets the page's copy and not the edit's text, so a text refused at focus loss
        // is not stored here.
        lstrcpynW(b->szDeviceAddress, c->szAddress, 64);
        // The capabilities are published before the host hears of the
        // apply; a value the spooler refused is reported, the settings
        // themselves stay applied.
        if (!bPublishDeviceCapabilities(b))
            MessageBoxW(hPage, GetResourceString(kDevCapabilitiesNotStored), GetResourceString(kDevQueryCaption),
                        MB_ICONWARNING);
        vReportApplyResult(c->page.ppBlockField);
        return PSNRET_NOERROR;
    }
    // PSN_KILLACTIVE and PSN_RESET end here; for PSN_KILLACTIVE, 0 lets the person leave the page.
    default: return 0;
    }
}

}  // namespace

// ---- the character rule ------------------------------------------------------------------------

BOOL bIsAddressChar(WCHAR ch)
{
    // Fixed ASCII ranges make the rule independent of the locale: accented letters, full-width
    // digits, blanks, ':' and '_' are refused.
    return ch == '-' || ch == '.' || (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

// An empty text gives TRUE because the loop never runs, so a caller that needs an address tests
// for that first, as bConfirmDeviceQuery does. "printer-2" passes; "printer 2" fails at the blank.
BOOL bIsAddressText(LPCWSTR psz)
{
    if (psz == nullptr)
        return FALSE;
    for (; *psz != 0; ++psz)
        if (!bIsAddressChar(*psz))
            return FALSE;
    return TRUE;
}

// ---- context ----------------------------------------------------------------------------------

DEVOPTIONSPAGECTX* pCreateDeviceOptionsPageContext(HWND hPage, UIPARAMBLOCK* b)
{
    DEVOPTIONSPAGECTX* c = pCreateWindowContext<DEVOPTIONSPAGECTX>(hPage);
    if (c == nullptr)
        return nullptr;
    // Set before the maps are allocated: vAllocDeviceOptionValueMaps reads the option lists
    // through it and fails without it.
    c->page.pBlock = b;
    if (!vAllocDeviceOptionValueMaps(c)) {
        vFreeWindowContext(hPage);
        return nullptr;
    }
    return c;
}

void vDestroyDeviceOptionsPage(HWND hPage)
{
    DEVOPTIONSPAGECTX* c = Ctx(hPage);
    if (c == nullptr)
        return;
    // WM_DESTROY reaches the page before its child windows go, so the edit still exists. It gets
    // its old procedure back before the context is freed, because DevAddressEditProc looks that
    // procedure up there.
    if (HWND h = GetDlgItem(hPage, 873); h != nullptr && c->pfnAddressEdit != nullptr)
        SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(c->pfnAddressEdit));
    if (c->hValueMaps != nullptr) {
        // The block has stayed locked since its allocation, as the maps point into it; that one
        // lock is undone before the free.
        GlobalUnlock(c->hValueMaps);
        GlobalFree(c->hValueMaps);
    }
    vFreeWindowContext(hPage);
}

// ---- the query's question and preconditions -----------------------------------------------------

BOOL bConfirmDeviceQuery(HWND hPage)
{
    DEVOPTIONSPAGECTX* c = Ctx(hPage);
    if (c == nullptr || c->page.pBlock == nullptr)
        return FALSE;
    UIPARAMBLOCK* b = c->page.pBlock;
    if (MessageBoxW(hPage, GetResourceString(kDevQueryQuestion), GetResourceString(kDevQueryCaption),
                    MB_ICONINFORMATION | MB_YESNO) != IDYES)
        return FALSE;
    WCHAR text[64] = {};
    GetDlgItemTextW(hPage, 873, text, 64);
    // The first failed test decides the message. The text is checked before the calls that concern
    // the printer, and the model is looked at only when the query is available. A refused model
    // gives one of two messages, depending on what the call left in reached.
    UINT refusal = 0;
    BOOL reached = FALSE;
    if (text[0] == 0)
        refusal = kDevQueryNoAddress;
    else if (!bIsAddressText(text))
        refusal = kDevAddressRefused;   // pasted text that typing would have refused
    else if (!bCanOpenDeviceQuery(b))
        refusal = kDevQueryNoDevice;
    else if (!IsDeviceQueryAvailable(b))
        refusal = kDevQueryUnavailable;
    else if (!bIsSupportedDeviceModel(b, &reached))
        refusal = reached ? kDevQueryUnsupported : kDevQueryNoDevice;
    if (refusal == 0)
        return TRUE;
    Message(hPage, refusal, MB_ICONINFORMATION);
    SetFocus(GetDlgItem(hPage, 814));
    SetWindowLongPtrW(hPage, DWLP_MSGRESULT, 1);
    return FALSE;
}

// ---- apply ------------------------------------------------------------------------------------

void vCopyDeviceOptionValues(UIPARAMBLOCK* t, UIPARAMBLOCK* s, int iMode)
{
    if (t == nullptr || s == nullptr)
        return;
    // With the same block as source and target, as at apply, mode 1 copies each list's sCurrent to
    // its own sApplied. A list missing on either side is skipped.
    for (WORD id : kDeviceOptionComboIds) {
        OPTIONLIST* to = pDeviceOptionList(t, id);
        const OPTIONLIST* from = pDeviceOptionList(s, id);
        if (to == nullptr || from == nullptr)
            continue;
        switch (iMode) {
        case 0: to->sCurrent = from->sDefault; break;
        case 1: to->sApplied = from->sCurrent; break;
        default: to->sCurrent = from->sCurrent; break;
        }
    }
}

void vApplyDeviceOptionsPage(UIPARAMBLOCK* b, HWND)
{
    if (b == nullptr)
        return;
    vCopyDeviceOptionValues(b, b, 1);
    // The PDL type belongs to no combo in kDeviceOptionComboIds, so the copy above misses it.
    if (b->lpPDLType != nullptr)
        b->lpPDLType->sApplied = b->lpPDLType->sCurrent;
    CommitCurrentValues(b);
    vCommitRecallScope(b);
    b->bApplied = 1;
}

BOOL bPublishDeviceCapabilities(UIPARAMBLOCK* b)
{
    if (b == nullptr)
        return FALSE;
    WCHAR path[MAX_PATH] = {};
    GetSystemDirectoryW(path, MAX_PATH);
    const int n = lstrlenW(path);
    // The appended name has 13 characters, 14 with its terminator. A system path of 19 characters
    // grows to 32, well within MAX_PATH. If the name does not fit, the path stays that of the
    // directory, which cannot be loaded, and the result is TRUE.
    if (n + 13 < MAX_PATH)
        lstrcpynW(path + n, u"\\WINSPOOL.DRV", 14);
    HMODULE h = LoadLibraryW(path);
    if (h == nullptr)
        return TRUE;
    using PFNSETDATA = DWORD (*)(HANDLE, LPCWSTR, LPCWSTR, DWORD, LPBYTE, DWORD);
    auto set = reinterpret_cast<PFNSETDATA>(GetProcAddress(h, "SetPrinterDataExW"));
    BOOL ok = TRUE;
    if (set != nullptr) {
        // The two defaults differ. Stapling is published as 1 unless the output unit's current
        // value is 1, so a missing list also gives 1. Duplex is published as 1 only for value 2,
        // so a missing list gives 0.
        BYTE staple = (b->lpOutputUnit != nullptr && b->lpOutputUnit->sCurrent == 1) ? 0 : 1;
        BYTE duplex = (b->lpAutoDuplexUnit != nullptr && b->lpAutoDuplexUnit->sCurrent == 2) ? 1 : 0;
        const DWORD r1 = set(b->hPrinter, u"DsDriver", u"printStaplingSupported", REG_BINARY, &staple, 1);
        const DWORD r2 = set(b->hPrinter, u"DsDriver", u"printDuplexSupported", REG_BINARY, &duplex, 1);
        // Both values are written even when the first is refused; one refusal is enough for FALSE.
        ok = r1 == ERROR_SUCCESS && r2 == ERROR_SUCCESS;
    }
    // The function pointer leads into this library, so it is released only after the last call.
    FreeLibrary(h);
    return ok;
}

// ---- the procedure ------------------------------------------------------------------------------

INT_PTR CALLBACK DeviceOptionsPageProc(HWND hPage, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Handled before the context lookup, because InitPage is what creates the context.
    if (uMsg == WM_INITDIALOG)
        return InitPage(hPage, lParam);
    DEVOPTIONSPAGECTX* c = Ctx(hPage);
    if (c == nullptr || c->page.pBlock == nullptr)
        return FALSE;
    UIPARAMBLOCK* b = c->page.pBlock;
    switch (uMsg) {
    case WM_COMMAND: return Command(hPage, c, wParam);
    case WM_NOTIFY: {
        const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
        if (nm->code == static_cast<UINT>(PSN_HELP)) {
            bHandleHelp(hPage, b, uMsg, wParam, lParam, kDeviceOptionsHelpContext);
            return TRUE;
        }
        // Other notifications go back as unhandled, with DWLP_MSGRESULT left alone.
        if (nm->code != static_cast<UINT>(PSN_SETACTIVE) && nm->code != static_cast<UINT>(PSN_KILLACTIVE) &&
            nm->code != static_cast<UINT>(PSN_APPLY) && nm->code != static_cast<UINT>(PSN_RESET))
            return FALSE;
        // A dialog procedure's return value only says that the message was handled; the property
        // sheet reads the answer itself from DWLP_MSGRESULT.
        SetWindowLongPtrW(hPage, DWLP_MSGRESULT, Notify(hPage, c, nm));
        return TRUE;
    }
    case WM_HELP:
    case WM_CONTEXTMENU: return bHandleHelp(hPage, b, uMsg, wParam, lParam, kDeviceOptionsHelpContext);
    case WM_DRAWITEM: {
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        b->wActiveDialogId = kDeviceOptionsPageId;
        // 848 is a 1 by 1 owner-drawn button in the template: its paint request is used as the
        // moment to show a pending notice.
        if (dis->CtlID == 816)
            vDrawMachinePicture(hPage, dis, b);
        else if (dis->CtlID == 848)
            vShowPendingConflictNotice(hPage, b);
        else
            return FALSE;
        return TRUE;
    }
    case WM_DESTROY: vDestroyDeviceOptionsPage(hPage); return TRUE;
    default: return FALSE;
    }
}

}  // namespace rxpi
