// The per-page setting dialog (2400): one entry of the working per-page
// list, its page numbers and its settings, checked against the rest of the
// job after every change.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "pages/cover_page.h"
#include "pages/inputcheck.h"
#include "pages/pagecalc.h"
#include "pages/pagelist_ops.h"
#include "rx/commctrl.h"
#include "rx/winbase.h"
#include "setlib/previews.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"

namespace rxpi {

namespace {

// Runs the dialog that edits one entry of the page list. Init creates the window context, fills
// the controls and subclasses three edits; Command turns notifications into changes of the shared
// parameter block; Close undoes the subclassing and ends the dialog. A changed setting goes
// through vCheckEntryAfterChange, which resolves conflicts and then refreshes the controls: a
// refresh sets a bit in the block's redraw word, and vUpdatePageSettingsDialog serves and clears
// it. Page numbers are filtered as they are typed, checked when the field loses the focus and
// checked again at OK.
struct PAGESETTINGCTX {
    DIALOGCONTEXT dlg;
    WNDPROC pfnPages, pfnTabText, pfnSheets;
    // Nonzero while OK checks the page numbers. The message box of that check takes the focus from
    // the edit, and without the guard PageNumberEditProc would start the same check a second time.
    BYTE bOkGuard;
    // The same guard for the sheet count, read by SheetCountEditProc.
    BYTE bSheetGuard;
};

PAGESETTINGCTX* Ctx(HWND h) { return pWindowContext<PAGESETTINGCTX>(h); }

// A string that can't be found becomes an empty one, so callers can cut it or append to it without
// a null test.
std::u16string Str(UINT id)
{
    LPCWSTR p = GetResourceString(id);
    return p != nullptr ? std::u16string(p) : std::u16string();
}

// The control characters an edit receives for Ctrl+C, Backspace, Ctrl+V, Ctrl+X and Ctrl+Z. They
// bypass the typing filters, so pasted text is judged only when the field loses the focus or at
// OK.
bool IsPassChar(WPARAM c) { return c == 3 || c == 8 || c == 22 || c == 24 || c == 26; }

// Fillers of the entry's combos: while they evaluate, the output size is the
// entry's (the document's size for "same as original", the list's tab paper
// while the entry prints on tab paper).
void FillEntryCombo(HWND hDlg, UIPARAMBLOCK* b, OPTIONLIST* l, WORD id, bool bTray, bool bTabPosition)
{
    if (l == nullptr)
        return;
    INTERSHEETENTRY* e = pCurrentPageListEntry(b);
    // The tab position combo works without a current entry; the other combos read e further down
    // and need one.
    if (!bTabPosition && e == nullptr)
        return;
    BindItemsToState(b);
    // The fill borrows the block's output size. The value saved here is put back at the end, so a
    // new return between the two would leave the entry's size in the job's setting.
    const SHORT savedOut = b->lpOutputPaper != nullptr ? b->lpOutputPaper->sCurrent : 0;
    if (!bTabPosition && b->lpOutputPaper != nullptr) {
        SHORT size = savedOut;
        // Clears bit 0x1000 of the document's size; 0x1009, for example, becomes 9.
        if (size == 257 && b->lpMediaSize != nullptr)
            size = static_cast<SHORT>(b->lpMediaSize->sCurrent & ~0x1000);
        // Tested last, so the tab paper wins over both the output size and the document's size.
        if (b->PrnTabIndex.sCurrent == 1 && e->pTabSetting != nullptr)
            size = e->pTabSetting->TabPaperSize;
        b->lpOutputPaper->sCurrent = size;
    }
    // Taken before the fill, so that the tray test below compares with the entry's own value even
    // if the fill moves the selection.
    const SHORT wanted = l->sCurrent;
    PFNFILLRULE rule = nullptr;
    // The lambda captures nothing and reads the tab count from the block it is handed. With 5
    // tabs, options with a value of 6 or more get state 4.
    if (bTabPosition)
        rule = [](UIPARAMBLOCK* blk, WORD, OPTIONLIST* list, WORD i) {
            OPTIONRECORD& r = pOptionRecords(list)[i];
            const SHORT tabs = blk->lpTabIndexNum != nullptr ? blk->lpTabIndexNum->sCurrent : 0;
            if (r.sValue > tabs)
                r.sState = 4;
        };
    FILLSPEC fill{id, false, rule, nullptr, nullptr, nullptr};
    wFillOptionCombo(hDlg, b, l, fill);
    if (bTray) {
        // A tray the rules refuse becomes the first allowed one.
        const OPTIONRECORD* r = pOptionRecords(l);
        bool ok = false;
        // The wanted value counts only when its option has state 1; being in the list is not
        // enough.
        for (int i = 0; i < l->sCount; ++i)
            ok = ok || (r[i].sValue == wanted && r[i].sState == 1);
        // Value and index move together, so the two keep naming the same option. If no option has
        // state 1, the tray stays as it was.
        if (!ok)
            for (int i = 0; i < l->sCount; ++i)
                if (r[i].sState == 1) {
                    l->sCurrent = r[i].sValue;
                    l->sCurrentIndex = static_cast<SHORT>(i);
                    break;
                }
    }
    vSelectComboValue(hDlg, id, l, l->sCurrent);
    if (b->lpOutputPaper != nullptr)
        b->lpOutputPaper->sCurrent = savedOut;
}

// Rewrites the names of the tab position options to match the current number of tabs. Option 0
// gets a text from the resources, the others their position and the total.
void NameTabPositionOptions(UIPARAMBLOCK* b)
{
    OPTIONLIST* l = b->lpPrnTabIndexNo;
    if (l == nullptr)
        return;
    const SHORT tabs = b->lpTabIndexNum != nullptr ? b->lpTabIndexNum->sCurrent : 0;
    OPTIONRECORD* r = pOptionRecords(l);
    for (int i = 0; i < l->sCount; ++i) {
        // The copy below brings no terminator, so the NUL after the name comes from this clearing.
        std::memset(r[i].szName, 0, sizeof r[i].szName);
        std::u16string name;
        if (i == 0) {
            name = Str(28531).substr(0, 63);
        } else {
            char buf[32];
            // With 5 tabs, option 3 reads "3/5".
            std::snprintf(buf, sizeof buf, "%d/%d", i, tabs);
            // Widens the text character by character, which is enough because it holds only digits
            // and a slash.
            name.assign(buf, buf + std::strlen(buf));
        }
        std::memcpy(r[i].szName, name.data(), name.size() * sizeof(WCHAR));
        if (r[i].sValue > tabs)
            r[i].sState = 4;
    }
}

// Takes the sheet count from the edit into the block and returns TRUE when it lies within sMin and
// sMax. Otherwise it reports the error, puts the nearer limit into block and field, and returns
// the focus to the field with its text selected.
BOOL CheckSheetCount(HWND hDlg, UIPARAMBLOCK* b)
{
    const UINT v = uReadEditNumber(hDlg, 270);
    b->ISMAISU.sCurrent = static_cast<SHORT>(v);
    NotifySheetChanged(hDlg);
    const bool low = static_cast<LONG>(v) < b->ISMAISU.sMin, high = static_cast<LONG>(v) > b->ISMAISU.sMax;
    if (!low && !high)
        return TRUE;
    bShowInputErrorMessage(hDlg, 20157, 1, INPUTKIND_SHEETS);
    b->ISMAISU.sCurrent = low ? b->ISMAISU.sMin : b->ISMAISU.sMax;
    SetDlgItemInt(hDlg, 270, static_cast<UINT>(b->ISMAISU.sCurrent), FALSE);
    SetFocus(GetDlgItem(hDlg, 270));
    SendDlgItemMessageW(hDlg, 270, EM_SETSEL, 0, 8);
    return FALSE;
}

// Filters typing in the page number field and checks the whole field when it loses the focus.
// Other messages go on to the procedure saved in the context.
LRESULT CALLBACK PageNumberEditProc(HWND hEdit, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND hDlg = GetParent(hEdit);
    PAGESETTINGCTX* c = Ctx(hDlg);
    WNDPROC old = c != nullptr ? c->pfnPages : nullptr;
    if (c != nullptr && msg == WM_KILLFOCUS) {
        const HWND to = reinterpret_cast<HWND>(wParam);
        // Moving to Cancel skips the check, so the user can leave the dialog with an unfinished
        // page text. The window that gets the focus may be null, in which case the check does run.
        if ((to == nullptr || GetDlgCtrlID(to) != IDCANCEL) && c->bOkGuard == 0 &&
            !bValidatePageEntryNumbers(hDlg, c->dlg.pBlock, FALSE))
            return 1;
    }
    if (c != nullptr && msg == WM_CHAR && !IsPassChar(wParam)) {
        const WCHAR ch = static_cast<WCHAR>(wParam);
        // On tab paper neither a list nor a range can be typed, so commas and hyphens are refused
        // before the syntax is looked at.
        bool refuse = c->dlg.pBlock->PrnTabIndex.sCurrent == 1 && (ch == u',' || ch == u'-');
        if (!refuse) {
            // Up to 20 characters are read, the limit Init sets for this field; the output has
            // room for the typed one as well.
            WCHAR text[22] = {}, out[24] = {};
            GetWindowTextW(hEdit, text, 21);
            // EM_GETSEL packs the start of the selection into the low word and its end into the
            // high word. The typed character replaces that range, so the check needs it to build
            // the text as it would become.
            const DWORD sel = static_cast<DWORD>(CallWindowProcW(old, hEdit, EM_GETSEL, 0, 0));
            const WORD n = cchInsertTypedChar(text, out, 21, sel, ch);
            // The key is refused when the new text can't be built or breaks the syntax; the edit
            // then never sees it and keeps its old text.
            refuse = n == 0 || cCheckPageNumberSyntax(out, n, 4) != 0;
        }
        if (refuse) {
            MessageBeep(10);
            return 0;
        }
    }
    return old != nullptr ? CallWindowProcW(old, hEdit, msg, wParam, lParam) : DefWindowProcW(hEdit, msg, wParam, lParam);
}

// The counterpart of PageNumberEditProc for the sheet count: the same exemption for Cancel, its
// own guard, and bNumberCharAllowed as the filter for typed characters.
LRESULT CALLBACK SheetCountEditProc(HWND hEdit, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND hDlg = GetParent(hEdit);
    PAGESETTINGCTX* c = Ctx(hDlg);
    WNDPROC old = c != nullptr ? c->pfnSheets : nullptr;
    if (c != nullptr && msg == WM_KILLFOCUS) {
        const HWND to = reinterpret_cast<HWND>(wParam);
        if ((to == nullptr || GetDlgCtrlID(to) != IDCANCEL) && c->bSheetGuard == 0 &&
            !CheckSheetCount(hDlg, c->dlg.pBlock))
            return 0;
    }
    if (msg == WM_CHAR && !IsPassChar(wParam) && !bNumberCharAllowed(hEdit, static_cast<WCHAR>(wParam))) {
        MessageBeep(10);
        return 0;
    }
    return old != nullptr ? CallWindowProcW(old, hEdit, msg, wParam, lParam) : DefWindowProcW(hEdit, msg, wParam, lParam);
}

LRESULT CALLBACK TabTextEditProc(HWND hEdit, UINT msg, WPARAM wParam, LPARAM lParam)
{
    PAGESETTINGCTX* c = Ctx(GetParent(hEdit));
    WNDPROC old = c != nullptr ? c->pfnTabText : nullptr;
    return old != nullptr ? CallWindowProcW(old, hEdit, msg, wParam, lParam) : DefWindowProcW(hEdit, msg, wParam, lParam);
}

// Installs proc and returns the procedure it replaced, or null when the dialog lacks the control.
// The caller must keep the result: the new procedure forwards to it, and Close restores it.
WNDPROC Subclass(HWND hDlg, int id, WNDPROC proc)
{
    HWND h = GetDlgItem(hDlg, id);
    return h != nullptr ? reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)))
                        : nullptr;
}

// Ends the dialog for both OK and Cancel. c must not be used after this call.
void Close(HWND hDlg, PAGESETTINGCTX* c, INT_PTR result)
{
    UIPARAMBLOCK* b = c->dlg.pBlock;
    std::memset(b->Pictures.szTabText, 0, sizeof b->Pictures.szTabText);
    // The old procedures go back before the context is freed, because the subclass procedures find
    // them through it. Controls that were missing at Init have a null procedure and are skipped.
    for (auto [id, old] : {std::pair{2403, c->pfnPages}, std::pair{2427, c->pfnTabText}, std::pair{270, c->pfnSheets}})
        if (HWND h = GetDlgItem(hDlg, id); h != nullptr && old != nullptr)
            SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    vFreeWindowContext(hDlg);
    EndDialog(hDlg, result);
}

// The notice of what preparing the edited entry changed comes after the
// dialog closed with OK (vShowPageEntryChangeNotice, from the page); at the
// first paint the opening only ends.
void EndOpening(UIPARAMBLOCK* b) { b->bOpeningNoticePending = 0; }

// Prepares the dialog from the block in lParam. The context must exist before the fields are
// filled, since Command answers their notifications through it; without a block or a context
// nothing is set up and the result is FALSE.
BOOL Init(HWND hDlg, UIPARAMBLOCK* b)
{
    PAGESETTINGCTX* c = b != nullptr ? pCreateWindowContext<PAGESETTINGCTX>(hDlg) : nullptr;
    if (c == nullptr)
        return FALSE;
    c->dlg.hDlg = hDlg;
    c->dlg.pBlock = b;
    if (HWND spin = GetDlgItem(hDlg, 271)) {
        SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(hDlg, 270)), 0);
        // The message takes the upper limit in the low word and the lower one in the high word, so
        // this is the range 1 to 99, matching the two digits the edit allows.
        SendMessageW(spin, UDM_SETRANGE, 0, MAKELPARAM(99, 1));
    }
    SendDlgItemMessageW(hDlg, 270, EM_LIMITTEXT, 2, 0);
    SendDlgItemMessageW(hDlg, 2403, EM_LIMITTEXT, 20, 0);
    SendDlgItemMessageW(hDlg, 2427, EM_LIMITTEXT, 64, 0);
    PAGEENTRYEDIT& ed = b->PageEntryEdit;
    std::memset(b->Pictures.szTabText, 0, sizeof b->Pictures.szTabText);
    // In mode 2 the fields start from an existing entry. Any other mode, or an index outside the
    // list, starts with empty texts and one sheet.
    if (ed.bMode == 2 && ed.sEntry >= 0 && ed.sEntry < kMaxPageEntries) {
        const PAGERECORD& e = b->InterSheetListData_Entries[ed.sEntry];
        // The zeroed buffer supplies the terminator in case the record's field is filled to its
        // end.
        WCHAR pages[22] = {};
        std::memcpy(pages, e.szPage, sizeof e.szPage);
        SetDlgItemTextW(hDlg, 2403, pages);
        WCHAR tab[66] = {};
        std::memcpy(tab, e.szTabText, sizeof e.szTabText);
        SetDlgItemTextW(hDlg, 2427, tab);
        WORD sheets = 0;
        // The sheet count lies in the first two bytes of abZero. Copying the bytes avoids any
        // demand on their alignment; OK writes the count back to the same place.
        std::memcpy(&sheets, e.abZero, sizeof sheets);
        SetDlgItemInt(hDlg, 270, sheets, FALSE);
        std::memcpy(b->Pictures.szTabText, e.szTabText, 64 * sizeof(WCHAR));
    } else {
        SetDlgItemInt(hDlg, 270, 1, FALSE);
    }
    // Comes before the update below, which puts these options into the combo.
    NameTabPositionOptions(b);
    *pRedrawWord(b, REDRAW_PAGESETTING) = 0x5866;
    b->wActiveDialogId = 2400;
    vComputeControlEnableStates(hDlg, b);
    vApplyControlEnableStates(hDlg, b);
    // The redraw word 0x5866 holds the bits 0x2, 0x4, 0x20, 0x40, 0x800, 0x1000 and 0x4000, so the
    // combos and both check boxes are brought up to date. Bit 0x8000 is left out because the sheet
    // count was set above.
    vUpdatePageSettingsDialog(hDlg, nullptr);
    CheckDlgButton(hDlg, 2425, b->PrnTabIndex.sCurrent == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hDlg, 2435, b->InterSheetListStapleStop.sCurrent == 1 ? BST_CHECKED : BST_UNCHECKED);
    const WORD pos = b->lpInterSheetList != nullptr ? ComboIndexOfValue(b->lpInterSheetList, b->lpInterSheetList->sCurrent)
                                                    : 0xFFFF;
    std::u16string caption = Str(20158);
    // An entry not found in the list gives position 0xFFFF, and the caption then stays without the
    // option's name.
    if (pos != 0xFFFF && pos < b->lpInterSheetList->sCount)
        caption += pOptionRecords(b->lpInterSheetList)[pos].szName;
    SetDlgItemTextW(hDlg, 2401, caption.c_str());
    // Subclassing comes after the fields are filled, so the new procedures meet only controls that
    // are ready.
    c->pfnSheets = Subclass(hDlg, 270, SheetCountEditProc);
    c->pfnPages = Subclass(hDlg, 2403, PageNumberEditProc);
    c->pfnTabText = Subclass(hDlg, 2427, TabTextEditProc);
    // Stays set until control 2434 is drawn for the first time.
    b->bOpeningNoticePending = 1;
    c->bOkGuard = 0;
    c->bSheetGuard = 0;
    return TRUE;
}

// Carries the combo's selection into the list, index and value together. With no selection or no
// list the state stays as it was.
void SelChange(HWND hDlg, UIPARAMBLOCK* b, WORD id, OPTIONLIST* l)
{
    const WORD i = wSelectedComboOption(GetDlgItem(hDlg, id), l);
    if (l == nullptr || i == 0xFFFF || i >= l->sCount)
        return;
    l->sCurrentIndex = static_cast<SHORT>(i);
    l->sCurrent = pOptionRecords(l)[i].sValue;
}

// Handles the dialog's WM_COMMAND. Each case first changes the block and then has the affected
// controls and pictures redrawn from it.
BOOL Command(HWND hDlg, WPARAM wParam)
{
    PAGESETTINGCTX* c = Ctx(hDlg);
    if (c == nullptr)
        return FALSE;
    UIPARAMBLOCK* b = c->dlg.pBlock;
    b->wActiveDialogId = 2400;
    const WORD id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case 2405: case 2407: case 2413: case 2415: {
        if (code != CBN_SELCHANGE)
            return TRUE;
        OPTIONLIST* l = id == 2405 ? b->lpInterSheetListPRNType : id == 2407 ? b->lpInterSheetListTray
                      : id == 2413 ? b->lpInterSheetListStaple : b->lpInterSheetListPunch;
        SelChange(hDlg, b, id, l);
        // The new tray is passed on before the check, so the rules judge the entry with it already
        // in place.
        if (id == 2407 && l != nullptr)
            vLoadTrayMediaPageEntry(b, l->sCurrent);
        vCheckEntryAfterChange(hDlg, b, id);
        vInvalidatePageSettingPicture(hDlg, 2431, b);
        if (id == 2405)
            vInvalidateTabTextPicture(hDlg, 2432, b);
        return TRUE;
    }
    case 2425:
        // The block is switched, not read from the button. vCheckEntryAfterChange may set the
        // value back to 0, and its refresh of 2425 makes the check mark agree.
        b->PrnTabIndex.sCurrent = b->PrnTabIndex.sCurrent == 1 ? 0 : 1;
        vCheckEntryAfterChange(hDlg, b, 2425);
        vInvalidatePageSettingPicture(hDlg, 2431, b);
        return TRUE;
    case 2435:
        b->InterSheetListStapleStop.sCurrent = b->InterSheetListStapleStop.sCurrent == 1 ? 0 : 1;
        vCheckEntryAfterChange(hDlg, b, 2435);
        vInvalidatePageSettingPicture(hDlg, 2431, b);
        return TRUE;
    case 2427:
        if (code == EN_CHANGE) {
            std::memset(b->Pictures.szTabText, 0, sizeof b->Pictures.szTabText);
            // The size of 65 includes the terminator, so the 64 characters the field accepts all
            // fit.
            GetDlgItemTextW(hDlg, 2427, b->Pictures.szTabText, 65);
            if (HWND h = GetDlgItem(hDlg, 2430))
                EnableWindow(h, b->PrnTabIndex.sCurrent == 1 && b->Pictures.szTabText[0] != 0);
            vInvalidateTabTextPicture(hDlg, 2432, b);
        }
        return TRUE;
    case 2429:
        if (code == CBN_SELCHANGE) {
            // A tab position is not checked against the rest of the job; only its own combo is
            // redrawn.
            SelChange(hDlg, b, 2429, b->lpPrnTabIndexNo);
            PageSettingsDialogRefreshItem(hDlg, 2429, 0);
        }
        return TRUE;
    case 2430:
        iRunSubDialog(hDlg, 2450, reinterpret_cast<LPARAM>(b));
        vInvalidateTabTextPicture(hDlg, 2432, b);
        NotifySheetChanged(hDlg);
        return TRUE;
    case 270:
        if (code == EN_CHANGE) {
            const WORD v = static_cast<WORD>(uReadEditNumber(hDlg, 270));
            // Ends the notification that the correction below causes itself: the block gets sMax
            // before the field does, so the nested EN_CHANGE finds both equal.
            if (static_cast<SHORT>(v) != b->ISMAISU.sCurrent) {
                b->ISMAISU.sCurrent = static_cast<SHORT>(v);
                NotifySheetChanged(hDlg);
                // Only the upper limit is enforced during typing. The lower one waits for the loss
                // of focus or OK, because the field may be empty for a moment while a number is
                // replaced.
                if (static_cast<LONG>(v) > b->ISMAISU.sMax) {
                    b->ISMAISU.sCurrent = b->ISMAISU.sMax;
                    SetDlgItemInt(hDlg, 270, static_cast<UINT>(b->ISMAISU.sMax), FALSE);
                    SetFocus(GetDlgItem(hDlg, 270));
                    SendDlgItemMessageW(hDlg, 270, EM_SETSEL, 0, 8);
                }
            }
        }
        return TRUE;
    case 2433: WinHelpW(hDlg, b->szHelpPath, HELP_CONTEXT, 3108); return TRUE;
    // Page numbers are checked first, then the sheet count; a refusal returns with the dialog
    // still open. Only after both pass are count and tab text stored and the dialog closed.
    case IDOK: {
        c->bOkGuard = 2;
        if (!bValidatePageEntryNumbers(hDlg, b, TRUE)) {
            c->bOkGuard = 0;
            return TRUE;
        }
        c->bOkGuard = 0;
        if (GetDlgItem(hDlg, 270) != nullptr) {
            c->bSheetGuard = 2;
            if (!CheckSheetCount(hDlg, b)) {
                c->bSheetGuard = 0;
                return TRUE;
            }
            c->bSheetGuard = 0;
            // The sheet count reaches the entry only when OK accepts it.
            PAGEENTRYEDIT& ed = b->PageEntryEdit;
            if (ed.sEntry >= 0 && ed.sEntry < kMaxPageEntries) {
                const WORD v = static_cast<WORD>(uReadEditNumber(hDlg, 270));
                std::memcpy(b->InterSheetListData_Entries[ed.sEntry].abZero, &v, sizeof v);
            }
        }
        std::memset(b->PageEntryEdit.szTabText, 0, sizeof b->PageEntryEdit.szTabText);
        GetDlgItemTextW(hDlg, 2427, b->PageEntryEdit.szTabText, 65);
        // One result equal to 1 is enough to ask for the notice, which has to wait until this
        // dialog is gone.
        for (LONG f : b->PageEntryEdit.alPrepareResults)
            if (f == 1)
                b->bSubDialogNoticePending = TRUE;
        Close(hDlg, c, IDOK);
        return TRUE;
    }
    case IDCANCEL: Close(hDlg, c, IDCANCEL); return TRUE;
    default: return TRUE;
    }
}

}  // namespace

// Redraws a single control. The redraw word is overwritten, not added to, so bits still pending
// are dropped; an unknown control clears the word and returns 0.
INT PageSettingsDialogRefreshItem(HWND hDlg, WORD wControl, WORD)
{
    PAGESETTINGCTX* c = Ctx(hDlg);
    if (c == nullptr)
        return 0;
    DWORD* w = pRedrawWord(c->dlg.pBlock, REDRAW_PAGESETTING);
    *w = 0;
    switch (wControl) {
    case 2405: *w = 0x2; break;
    case 2407: *w = 0x4; break;
    case 2413: *w = 0x20; break;
    case 2415: *w = 0x40; break;
    case 2425: *w = 0x800; break;
    case 2435: *w = 0x4000; break;
    case 2429: *w = 0x1000; break;
    case 270: *w = 0x8000; break;
    default: return 0;
    }
    vUpdatePageSettingsDialog(hDlg, nullptr);
    return 1;
}

// Serves the bits set in the redraw word. A block passed in wins over the one in the context. With
// no window only the sheet count is brought into its range, and the redraw bits stay set.
void vUpdatePageSettingsDialog(HWND hDlg, UIPARAMBLOCK* pBlock)
{
    PAGESETTINGCTX* c = Ctx(hDlg);
    UIPARAMBLOCK* b = pBlock != nullptr ? pBlock : c != nullptr ? c->dlg.pBlock : nullptr;
    if (b == nullptr)
        return;
    BindItemsToState(b);
    DWORD* w = pRedrawWord(b, REDRAW_PAGESETTING);
    // Clears a bit as it reports it, so a later update does not repeat the work.
    auto take = [&](DWORD bit) {
        const bool set = (*w & bit) != 0;
        if (hDlg != nullptr)
            *w &= ~bit;
        return set && hDlg != nullptr;
    };
    if (take(0x2))
        FillEntryCombo(hDlg, b, b->lpInterSheetListPRNType, 2405, false, false);
    if (take(0x4))
        FillEntryCombo(hDlg, b, b->lpInterSheetListTray, 2407, true, false);
    if (take(0x20))
        FillEntryCombo(hDlg, b, b->lpInterSheetListStaple, 2413, false, false);
    if (take(0x40))
        FillEntryCombo(hDlg, b, b->lpInterSheetListPunch, 2415, false, false);
    if (take(0x800)) {
        const bool tab = b->PrnTabIndex.sCurrent == 1;
        // The two pictures take turns: 2432 shows while the entry prints on tab paper, 2431
        // otherwise.
        if (HWND h = GetDlgItem(hDlg, 2432))
            ShowWindow(h, tab ? SW_SHOW : SW_HIDE);
        if (HWND h = GetDlgItem(hDlg, 2431))
            ShowWindow(h, tab ? SW_HIDE : SW_SHOW);
        for (int id = 2426; id <= 2429; ++id)
            if (HWND h = GetDlgItem(hDlg, id))
                EnableWindow(h, tab);
        if (HWND h = GetDlgItem(hDlg, 2430))
            EnableWindow(h, tab && b->Pictures.szTabText[0] != 0);
        CheckDlgButton(hDlg, 2425, tab ? BST_CHECKED : BST_UNCHECKED);
    }
    if (take(0x4000))
        CheckDlgButton(hDlg, 2435, b->InterSheetListStapleStop.sCurrent == 1 ? BST_CHECKED : BST_UNCHECKED);
    if (take(0x1000))
        FillEntryCombo(hDlg, b, b->lpPrnTabIndexNo, 2429, false, true);
    // Does not use take, since the limits must also be applied when there is no window.
    if ((*w & 0x8000) != 0 || hDlg == nullptr) {
        if (b->ISMAISU.sCurrent > b->ISMAISU.sMax)
            b->ISMAISU.sCurrent = b->ISMAISU.sMax;
        if (b->ISMAISU.sCurrent < b->ISMAISU.sMin)
            b->ISMAISU.sCurrent = b->ISMAISU.sMin;
        if (hDlg != nullptr) {
            *w &= ~0x8000u;
            SetDlgItemInt(hDlg, 270, static_cast<UINT>(b->ISMAISU.sCurrent), FALSE);
        }
    }
    if (hDlg != nullptr) {
        // Runs at each update with a window, whatever the bits say, because any other setting may
        // decide whether tab paper can be chosen.
        PAGEENTRYCHECK check{};
        if (HWND h = GetDlgItem(hDlg, 2425))
            EnableWindow(h, bCheckTabExclusions(hDlg, b, &check, 1));
    }
}

// Checks the page field against the syntax, the tab rule and the other entries. Only an accepted
// text is stored, in its normalized form; a refused one leaves szPages alone, shows a message and
// brings the focus back.
BOOL bValidatePageEntryNumbers(HWND hDlg, UIPARAMBLOCK* b, BOOL bAtOk)
{
    if (b == nullptr || pCurrentPageListEntry(b) == nullptr)
        return FALSE;
    WCHAR text[21] = {};
    GetDlgItemTextW(hDlg, 2403, text, 21);
    ENTRYPAGECHECK r{};
    std::memcpy(r.szNormalized, b->PageEntryEdit.szPages, sizeof r.szNormalized);
    // A new entry uses kMaxPageEntries, one past the last valid index, so it is not taken for any
    // entry in the list.
    const int iEdited = b->PageEntryEdit.bMode == 2 ? b->PageEntryEdit.sEntry : kMaxPageEntries;
    const SHORT type = b->lpInterSheetListPRNType != nullptr ? b->lpInterSheetListPRNType->sCurrent : 0;
    const int res = iCheckEntryPages(text, bAtOk, b->PrnTabIndex.sCurrent == 1, b->InterSheetListData_Entries,
                                     b->InterSheetListData_PageListNum, iEdited, type, &r);
    // Returns FALSE for every refusal, so each case passes in only its message.
    auto refuse = [&](auto show) {
        MessageBeep(MB_ICONWARNING);
        show();
        vRefocusInvalidField(hDlg, 2403);
        return FALSE;
    };
    switch (res) {
    case ENTRYPAGES_OK:
        std::memcpy(b->PageEntryEdit.szPages, r.szNormalized, sizeof b->PageEntryEdit.szPages);
        return TRUE;
    case ENTRYPAGES_EMPTY:
    case ENTRYPAGES_NOPAGE:
        return refuse([&] { bShowInputErrorMessage(hDlg, 20157, INPUTTYPE_EMPTY, INPUTKIND_PAGES); });
    case ENTRYPAGES_OPENRANGE:
        return refuse([&] { bShowInputErrorMessage(hDlg, 20157, INPUTTYPE_OPENRANGE, INPUTKIND_PAGES); });
    case ENTRYPAGES_SYNTAX: {
        const BYTE problem = bPageTextProblem(text, lstrlenW(text), r.wSyntax);
        return refuse([&] { bShowInputErrorMessage(hDlg, 20157, problem, INPUTKIND_PAGES); });
    }
    case ENTRYPAGES_TABRULE:
        return refuse([&] { bShowInputErrorMessage(hDlg, 20157, 1, INPUTKIND_TABPAGES); });
    case ENTRYPAGES_TOOMANY:
        return refuse([&] { bShowInputErrorMessage(hDlg, 20157, 5, INPUTKIND_PAGES); });
    // Results not named above are reported as pages that other entries already use.
    default:
        return refuse([&] { bShowDuplicatePagesMessage(hDlg, 20157, r.asDuplicates, r.cDuplicates); });
    }
}

// Checks the entry after a setting has changed. The values are saved before the rules run and
// restored after them, so the findings reach the steps below through check, not through changed
// settings.
void vCheckEntryAfterChange(HWND hDlg, UIPARAMBLOCK* b, WORD wControl)
{
    if (b == nullptr)
        return;
    PAGEENTRYCHECK check{};
    vResetEntryCheck(b, &check);
    vSaveEntryValues(b, &check);
    check.lTabSwitch = wControl == 2425 ? 1 : 0;
    ResolveEntryConstraints(hDlg, b, &check, 2);
    vRestoreEntryValues(b, &check);
    // 16384 characters take 32 KB, which is why the buffer is on the heap and not on the stack.
    std::vector<WCHAR> text(16384);
    // Tab paper just switched on is treated differently: if the rules refuse it, the switch itself
    // is undone and the other settings stay. Any other change keeps its value and has the fixes
    // applied.
    if (wControl == 2425 && b->PrnTabIndex.sCurrent == 1) {
        if (bTabRefusedNoticeText(hDlg, b, &check, text.data(), static_cast<INT>(text.size()))) {
            MessageBoxW(hDlg, text.data(), GetResourceString(20157), MB_ICONINFORMATION);
            check.lTabRefused = 1;
            b->PrnTabIndex.sCurrent = 0;
        }
    } else {
        if (bEntryFixNoticeText(b, &check, text.data(), static_cast<INT>(text.size())))
            MessageBoxW(hDlg, text.data(), GetResourceString(20157), MB_ICONINFORMATION);
        vApplyEntryCheckFixes(b, &check);
    }
    // One call per control, since each refresh overwrites the redraw word.
    for (WORD id : {2405, 2407, 2413, 2435, 2415, 2425})
        PageSettingsDialogRefreshItem(hDlg, id, 0);
    // Comes last, because the refreshes above also enable and disable controls.
    vComputeControlEnableStates(hDlg, b);
    vApplyControlEnableStates(hDlg, b);
}

// Messages that arrive before WM_INITDIALOG has created the context are left to the default
// handling.
INT_PTR CALLBACK PageSettingsDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (bEndDialogWithoutContext(hDlg, uMsg, wParam))
        return TRUE;
    if (uMsg == WM_INITDIALOG)
        return Init(hDlg, reinterpret_cast<UIPARAMBLOCK*>(lParam));
    PAGESETTINGCTX* c = Ctx(hDlg);
    if (c == nullptr)
        return FALSE;
    UIPARAMBLOCK* b = c->dlg.pBlock;
    switch (uMsg) {
    case WM_COMMAND: return Command(hDlg, wParam);
    // 2431 and 2432 are pictures. Nothing is painted for 2434; its draw request only signals that
    // the dialog has appeared.
    case WM_DRAWITEM: {
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (dis->CtlID == 2431)
            vDrawPageSettingPicture(dis, b);
        else if (dis->CtlID == 2432)
            vDrawTabTextPicture(hDlg, dis, b, 2432);
        else if (dis->CtlID == 2434)
            EndOpening(b);
        else
            return FALSE;
        return TRUE;
    }
    case WM_HELP:
    case WM_CONTEXTMENU: return bHandleHelp(hDlg, b, uMsg, wParam, lParam, 0);
    default: return FALSE;
    }
}

}  // namespace rxpi
