// The shared skeleton of the pages and dialogs: contexts, the page table's
// lookups, fillers, the selected-option lookup, number edits, sub-dialogs on
// snapshots, the settings-library commands, help and shared owner drawing.
#include "pages/pagepattern.h"

#include <map>

#include "engine/engine.h"
#include "engine/resolve.h"
#include "entry/entry.h"
#include "rx/commctrl.h"
#include "rx/prsht.h"
#include "rx/uiactions.h"
#include "rx/userres.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "setlib/library.h"
#include "setlib/libmenu.h"
#include "setlib/previews.h"
#include "settings/paramtables.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"
#include "sheet/sheet.h"

namespace rxpi {

// ---- contexts -------------------------------------------------------------------------------------

void* pAllocWindowContext(HWND hWnd, size_t cb)
{
    // The memory starts zeroed, so a context's fields are 0 or null until set. It stays locked for
    // as long as the window holds the pointer; vFreeWindowContext unlocks it.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, cb);
    if (h == nullptr)
        return nullptr;
    void* p = GlobalLock(h);
    if (p == nullptr) {
        GlobalFree(h);
        return nullptr;
    }
    SetWindowLongPtrW(hWnd, DWLP_USER, reinterpret_cast<LONG_PTR>(p));
    return p;
}

// Safe to call repeatedly: without a stored pointer it does nothing.
void vFreeWindowContext(HWND hWnd)
{
    void* p = reinterpret_cast<void*>(GetWindowLongPtrW(hWnd, DWLP_USER));
    if (p == nullptr)
        return;
    // Cleared before the memory goes, so a message that arrives later finds no context instead of
    // a freed one.
    SetWindowLongPtrW(hWnd, DWLP_USER, 0);
    HGLOBAL h = GlobalHandle(p);
    if (h != nullptr) {
        GlobalUnlock(h);
        GlobalFree(h);
    }
}

// The page's lParam holds the address of the field that points to the block, not the block itself,
// so whoever reads through the field sees a block swapped in later.
UIPARAMBLOCK** ppBlockFieldOfPageInit(LPARAM lParam)
{
    const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
    return psp != nullptr ? reinterpret_cast<UIPARAMBLOCK**>(psp->lParam) : nullptr;
}

// ---- the table's lookups ----------------------------------------------------------------------------

namespace {
// Procedures set at run time, by template; they take precedence over the page table. The map is
// built on the first call.
std::map<WORD, DLGPROC>& DialogProcs()
{
    static std::map<WORD, DLGPROC> m;
    return m;
}
}  // namespace

// A window is recognised by its dialog procedure alone, so templates that share a procedure cannot
// be told apart here.
BOOL bIsWindowOfPage(HWND hWnd, WORD wTemplate)
{
    DLGPROC proc = pfnDialogProcOf(wTemplate);
    return hWnd != nullptr && proc != nullptr &&
           reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hWnd, DWLP_DLGPROC)) == proc;
}

// The refresh goes through the one page that owns the control. Without a refresh function the
// owner's dialog id is returned, otherwise the function's own result.
INT RefreshAllPages(HWND hWnd, WORD wControl, WORD wValue)
{
    const WORD owner = GetItemDialogId(wControl);
    const PAGEDEF* d = pFindPageDef(owner);
    if (d == nullptr || d->pfnRefresh == nullptr)
        return owner;
    return d->pfnRefresh(hWnd, wControl, wValue);
}

void vSetDialogProc(WORD wTemplate, DLGPROC pfn)
{
    // A null procedure removes the override, and the lookup falls back to the page table.
    if (pfn == nullptr)
        DialogProcs().erase(wTemplate);
    else
        DialogProcs()[wTemplate] = pfn;
}

DLGPROC pfnDialogProcOf(WORD wTemplate)
{
    auto it = DialogProcs().find(wTemplate);
    if (it != DialogProcs().end())
        return it->second;
    const PAGEDEF* d = pFindPageDef(wTemplate);
    return d != nullptr ? d->pfnProc : nullptr;
}

HINSTANCE hLibraryModule() { return reinterpret_cast<HINSTANCE>(hModuleOfLibrary()); }

INT_PTR iRunSubDialog(HWND hOwner, WORD wTemplate, LPARAM lInit)
{
    DLGPROC proc = pfnDialogProcOf(wTemplate);
    if (proc == nullptr)
        return IDCANCEL;
    const INT_PTR r = DialogBoxParamW(hLibraryModule(), MAKEINTRESOURCEW(wTemplate), hOwner, proc, lInit);
    // DialogBoxParamW answers -1 when the dialog could not be created; callers see that as a
    // cancel and leave their settings alone.
    return r == -1 ? IDCANCEL : r;
}

// Runs the dialog on a copy of the block. While it is open the context field points to the copy,
// so code that reads the block through this field sees the dialog's values. The copy is written
// back according to the result, then the field is set back and the copy freed, in that order.
INT_PTR iRunSubDialogOnSnapshot(HWND hOwner, UIPARAMBLOCK** ppContextBlock, WORD wTemplate, bool bRestoreOnOkOnly)
{
    UIPARAMBLOCK* block = *ppContextBlock;
    UIPARAMBLOCK* snap = pSnapshotUiBlock(block);
    // -2 tells the caller that no dialog was shown; the context field has not been touched yet.
    if (snap == nullptr)
        return -2;
    *ppContextBlock = snap;
    const INT_PTR r = iRunSubDialog(hOwner, wTemplate, reinterpret_cast<LPARAM>(snap));
    // With the flag only IDOK takes over the copy; without it every result but IDCANCEL does, for
    // dialogs that end with codes of their own.
    if (bRestoreOnOkOnly ? r == IDOK : r != IDCANCEL)
        RestoreUiBlockSnapshot(block, snap);
    *ppContextBlock = block;
    vFreeUiBlockSnapshot(&snap);
    // The dialog bound its snapshot; the page works on the block again.
    BindItemsToState(block);
    return r;
}

BOOL bEndDialogWithoutContext(HWND hDlg, UINT uMsg, WPARAM wParam)
{
    // Lets OK and Cancel close a dialog that has no context stored. Once there is a context, the
    // dialog's own handler must deal with both buttons.
    if (uMsg != WM_COMMAND || GetWindowLongPtrW(hDlg, DWLP_USER) != 0)
        return FALSE;
    const WORD id = LOWORD(wParam);
    if (id != IDOK && id != IDCANCEL)
        return FALSE;
    EndDialog(hDlg, IDCANCEL);
    return TRUE;
}

DWORD* pRedrawWord(UIPARAMBLOCK* pBlock, int iWord)
{
    return pBlock != nullptr && iWord >= 0 && iWord < REDRAW_WORDS ? &pBlock->adwRefreshMask[iWord] : nullptr;
}

// ---- fillers --------------------------------------------------------------------------------------

WORD wFillOptionCombo(HWND hWnd, UIPARAMBLOCK* pBlock, OPTIONLIST* l, const FILLSPEC& fill)
{
    if (pBlock == nullptr || l == nullptr)
        return 0xFFFF;
    // Looked up before the states are reset and evaluated below, and used as the fallback when the
    // current value has no position.
    const WORD defaultPos = ComboIndexOfValue(l, l->sDefault);
    if (fill.pfnBefore != nullptr)
        fill.pfnBefore(pBlock);
    OPTIONRECORD* rec = pOptionRecords(l);
    // The states are computed for the whole list first, also without a window, so the block stays
    // consistent when no page is open.
    for (SHORT i = 0; i < l->sCount; ++i) {
        rec[i].sIndex = i;
        // Each option starts as allowed, so a refusal from an earlier fill does not stick.
        // EvaluateOption may change that, and the control's own rule runs last and has the final
        // word.
        rec[i].sState = 1;
        if (fill.pwValueMap != nullptr)
            fill.pwValueMap[i] = static_cast<WORD>(rec[i].sValue);
        EvaluateOption(pBlock, fill.wControl, static_cast<WORD>(i));
        if (fill.pfnRule != nullptr)
            fill.pfnRule(pBlock, fill.wControl, l, static_cast<WORD>(i));
        // An index of -1 keeps the option out of the row count in wSelectedComboOption.
        if (rec[i].sState == 4)
            rec[i].sIndex = -1;
    }
    HWND h = hWnd != nullptr ? GetDlgItem(hWnd, fill.wControl) : nullptr;
    if (h != nullptr) {
        SendMessageW(h, CB_RESETCONTENT, 0, 0);
        int n = 0;
        for (SHORT i = 0; i < l->sCount; ++i) {
            // Only options of state 1 get a row, so rows and list positions drift apart: if option
            // 1 of four is refused, row 1 shows option 2.
            if (rec[i].sState != 1)
                continue;
            WCHAR buffer[130] = {};
            LPCWSTR name = fill.pfnName != nullptr
                               ? fill.pfnName(pBlock, fill.wControl, rec[i].sValue, buffer, 130)
                               : nullptr;
            // A name of its own (a custom size's) becomes the option's name,
            // so that the option chosen in the combo is found by it.
            if (name != nullptr)
                lstrcpynW(rec[i].szName, name, static_cast<int>(sizeof(rec[i].szName) / sizeof(WCHAR)));
            name = rec[i].szName;
            if (fill.bOwnerDrawn) {
                SendMessageW(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
                SendMessageW(h, CB_SETITEMHEIGHT, static_cast<WPARAM>(n), 25);
            } else {
                SendMessageW(h, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
            }
            // The value is stored with the row, so wSelectedComboOption can verify that the row
            // still belongs to this list.
            SendMessageW(h, CB_SETITEMDATA, static_cast<WPARAM>(n), static_cast<LPARAM>(rec[i].sValue));
            ++n;
        }
    }
    WORD pos = ComboIndexOfValue(l, l->sCurrent);
    // A current value without a position is replaced by the default in the block itself, not just
    // in the display.
    if (pos == 0xFFFF) {
        l->sCurrent = l->sDefault;
        pos = defaultPos != 0xFFFF ? defaultPos : ComboIndexOfValue(l, l->sDefault);
    }
    l->sCurrentIndex = static_cast<SHORT>(pos);
    // -1 leaves the combo without a selection.
    if (h != nullptr)
        SendMessageW(h, CB_SETCURSEL, pos == 0xFFFF ? static_cast<WPARAM>(-1) : pos, 0);
    return pos;
}

WORD wSelectedComboOption(HWND hCombo, const OPTIONLIST* l)
{
    if (hCombo == nullptr || l == nullptr)
        return 0xFFFF;
    const LRESULT sel = SendMessageW(hCombo, CB_GETCURSEL, 0, 0);
    if (sel < 0)
        return 0xFFFF;
    const OPTIONRECORD* rec = pOptionRecords(const_cast<OPTIONLIST*>(l));
    LRESULT n = 0;
    // Counts the same options the filler added until the selected row is reached. With option 1
    // refused, row 1 is met at i = 2, and 2 is returned.
    for (SHORT i = 0; i < l->sCount; ++i) {
        if (rec[i].sIndex == -1 || rec[i].sState != 1)
            continue;
        if (n == sel) {
            // The item data the filler set names the same option; a combo
            // filled by someone else does not map.
            const LRESULT data = SendMessageW(hCombo, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0);
            return static_cast<SHORT>(data) == rec[i].sValue ? static_cast<WORD>(i) : 0xFFFF;
        }
        ++n;
    }
    return 0xFFFF;
}

void vSelectComboValue(HWND hWnd, WORD wControl, const OPTIONLIST* l, SHORT sValue)
{
    HWND h = hWnd != nullptr ? GetDlgItem(hWnd, wControl) : nullptr;
    if (h == nullptr || l == nullptr)
        return;
    const WORD pos = ComboIndexOfValue(l, sValue);
    // A value the list does not have clears the selection instead of keeping the previous one.
    SendMessageW(h, CB_SETCURSEL, pos == 0xFFFF ? static_cast<WPARAM>(-1) : pos, 0);
}

// ---- number edits -----------------------------------------------------------------------------------

BOOL bNumberCharAllowed(HWND hEdit, WCHAR wch)
{
    // Control characters such as backspace must pass, or the edit could not be corrected.
    if (wch < 32)
        return TRUE;
    if (wch < u'0' || wch > u'9')
        return FALSE;
    if (wch != u'0')
        return TRUE;
    DWORD start = 0;
    SendMessageW(hEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
    // A zero is refused at the start of the text, so no number gets a leading zero by typing.
    if (start == 0)
        return FALSE;
    // Behind the first character a zero is refused only when that character is itself a zero: "1"
    // may become "10", but "0" may not become "00".
    if (start == 1) {
        WCHAR text[8] = {};
        GetWindowTextW(hEdit, text, 8);
        if (text[0] == u'0')
            return FALSE;
    }
    return TRUE;
}

UINT uReadEditNumber(HWND hWnd, int iControl)
{
    BOOL ok = FALSE;
    // An empty or invalid text reads as 0, since GetDlgItemInt returns 0 on failure and the flag
    // is not passed on.
    return GetDlgItemInt(hWnd, iControl, &ok, FALSE);
}

// ---- commands ---------------------------------------------------------------------------------------

BOOL bHandleLibraryCommand(HWND hPage, UIPARAMBLOCK* b, WORD id)
{
    // A recall's message waits until the recalled settings are resolved,
    // so that it names what the sheet could not keep of them as well.
    if (bIsLibraryMenuCommand(id)) {
        setlib::RecallReportHold report;
        // The values are noted before the recall so that vCollectChangedItems has something to
        // compare with; resolving comes after, as it works on what the recall changed.
        vSnapshotItemValues(b);
        bRecallLibraryEntryFromMenu(hPage, b, id);
        vCollectChangedItems(b);
        ResolveAllSettings(hPage, b);
        report.Show(hPage, b);
        NotifySheetChanged(hPage);
        return TRUE;
    }
    switch (id) {
    case 2582:
        if (iRunSubDialog(hPage, 2500, reinterpret_cast<LPARAM>(b)) == IDOK)
            NotifySheetChanged(hPage);
        return TRUE;
    case 2583: {
        // The hold must exist before the dialog runs, as in the menu recall above. After a cancel
        // nothing is resolved, shown or notified.
        setlib::RecallReportHold report;
        vSnapshotItemValues(b);
        if (iRunSubDialog(hPage, 2520, reinterpret_cast<LPARAM>(b)) == IDOK) {
            vCollectChangedItems(b);
            ResolveAllSettings(hPage, b);
            report.Show(hPage, b);
            NotifySheetChanged(hPage);
        }
        return TRUE;
    }
    case 2584:
        iRunSubDialog(hPage, 2560, reinterpret_cast<LPARAM>(b));
        // The sheet is notified whatever the result, unlike after the other dialogs.
        NotifySheetChanged(hPage);
        return TRUE;
    case 2585:
        if (iRunSubDialog(hPage, 2540, reinterpret_cast<LPARAM>(b)) == IDOK)
            NotifySheetChanged(hPage);
        return TRUE;
    case 2586: ShowLibraryFullMessage(hPage); return TRUE;
    case 2587: ShowLibraryLimitMessage(hPage); return TRUE;
    default: return FALSE;
    }
}

void vHandleViewRadio(HWND hPage, UIPARAMBLOCK* b, WORD wControl, PFNREFRESHITEM pfnRefresh)
{
    const SHORT want = wControl == 163 ? 1 : 2;
    // A click on the view already shown ends here and causes no redraw.
    if (b->lpPreviewView == nullptr || b->lpPreviewView->sCurrent == want)
        return;
    // The previews are invalidated while the old view is still the current one; the refresh comes
    // after the switch, so it works with the new view.
    vInvalidatePreviews(hPage, b);
    b->lpPreviewView->sCurrent = want;
    if (pfnRefresh != nullptr)
        pfnRefresh(hPage, wControl, 0);
}

void vReportApplyResult(UIPARAMBLOCK** ppBlockField)
{
    if (ppBlockField == nullptr)
        return;
    // The session is found by the address of the block field, so callers must pass the field
    // itself and not a copy of the pointer. Without a session nothing is reported.
    SHEETSESSION* s = pSessionOfBlockField(ppBlockField);
    if (s != nullptr && s->pfnComPropSheet != nullptr)
        s->pfnComPropSheet(s->hComPropSheet, CPSFUNC_SET_RESULT, reinterpret_cast<LPARAM>(s->hLastPage), CPSUI_OK);
}

void vDisableAllControls(HWND hWnd, const WORD* pwKeep, int cKeep)
{
    // Walks the direct children only; pwKeep may be null when cKeep is 0.
    for (HWND h = GetWindow(hWnd, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
        const int id = GetDlgCtrlID(h);
        bool keep = false;
        for (int i = 0; i < cKeep; ++i)
            keep = keep || pwKeep[i] == id;
        if (!keep)
            EnableWindow(h, FALSE);
    }
}

// ---- help ---------------------------------------------------------------------------------------------

DWORD dwHelpContextOf(WORD wControl)
{
    // The table holds pairs of control id and help context and ends with a pair of two zeros; 0 is
    // returned for a control it does not list.
    for (const DWORD* p = HELPIDTABLE; p[0] != 0 || p[1] != 0; p += 2)
        if (p[0] == wControl)
            return p[1];
    return 0;
}

BOOL bHandleHelp(HWND hWnd, UIPARAMBLOCK* b, UINT uMsg, WPARAM wParam, LPARAM lParam, DWORD dwPageContext)
{
    LPCWSTR path = b != nullptr ? b->szHelpPath : u"";
    switch (uMsg) {
    case WM_HELP: {
        const auto* hi = reinterpret_cast<const HELPINFO*>(lParam);
        if (hi != nullptr)
            WinHelpW(static_cast<HWND>(hi->hItemHandle), path, HELP_WM_HELP,
                     reinterpret_cast<ULONG_PTR>(HELPIDTABLE));
        return TRUE;
    }
    case WM_CONTEXTMENU:
        // Help is shown for the window named by the message, or for the page when it names none.
        WinHelpW(reinterpret_cast<HWND>(wParam) != nullptr ? reinterpret_cast<HWND>(wParam) : hWnd, path,
                 HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(HELPIDTABLE));
        return TRUE;
    case WM_NOTIFY: {
        const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
        // Other notifications return FALSE, so the caller can still handle them.
        if (nm == nullptr || nm->code != static_cast<UINT>(PSN_HELP))
            return FALSE;
        WinHelpW(hWnd, path, HELP_CONTEXT, dwPageContext);
        return TRUE;
    }
    default: return FALSE;
    }
}

// ---- owner drawing ------------------------------------------------------------------------------------

BOOL bMeasureSharedItem(HWND hWnd, MEASUREITEMSTRUCT* pmis)
{
    // Control id 0 is taken as the library menu, as in bDrawSharedItem; other controls are left to
    // the caller.
    if (pmis == nullptr || pmis->CtlID != 0)
        return FALSE;
    return MeasureLibraryMenuItem(hWnd, pmis);
}

void vDrawComboItemBackground(const DRAWITEMSTRUCT* pdis, BOOL bFocus)
{
    // The disabled state wins over the focus: a disabled item keeps the button colour and gets no
    // focus rectangle.
    const int colour = (pdis->itemState & ODS_DISABLED) ? COLOR_BTNFACE : bFocus ? COLOR_HIGHLIGHT : COLOR_WINDOW;
    HBRUSH br = CreateSolidBrush(GetSysColor(colour));
    FillRect(pdis->hDC, &pdis->rcItem, br);
    DeleteObject(br);
    if (bFocus && !(pdis->itemState & ODS_DISABLED))
        DrawFocusRect(pdis->hDC, &pdis->rcItem);
}

BOOL bDrawSharedItem(HWND hWnd, UIPARAMBLOCK* b, const DRAWITEMSTRUCT* pdis)
{
    if (pdis == nullptr || b == nullptr)
        return FALSE;
    switch (pdis->CtlID) {
    case 0: return DrawLibraryMenuItem(pdis);
    case 166:
        // Without a view list the machine picture is drawn. The tray marks come after it because
        // they lie on top of the picture.
        if (b->lpPreviewView != nullptr && b->lpPreviewView->sCurrent == 1) {
            vDrawPaperView(hWnd, pdis, b, 0);
        } else {
            vDrawMachinePicture(hWnd, pdis, b);
            vDrawTrayMarks(hWnd, pdis, b);
        }
        return TRUE;
    case 167: vDrawOutputPicture(hWnd, pdis, b, 0); return TRUE;
    default: return FALSE;
    }
}

void vDrawItemNameInDialogFont(const DRAWITEMSTRUCT* pdis, LPCWSTR name, int x, bool focus)
{
    // Keeps the background the caller has painted visible behind the text.
    SetBkMode(pdis->hDC, TRANSPARENT);
    SetTextColor(pdis->hDC, GetSysColor((pdis->itemState & ODS_DISABLED) ? COLOR_GRAYTEXT
                                        : focus ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
    LOGFONTW lf{};
    lf.lfHeight = -12;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    const char16_t face[] = u"ＭＳ Ｐゴシック";
    // The terminator is copied too, since the array size includes it; LF_FACESIZE bounds the copy.
    for (size_t k = 0; k < sizeof(face) / sizeof(face[0]) && k < LF_FACESIZE; ++k)
        lf.lfFaceName[k] = face[k];
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = font != nullptr ? SelectObject(pdis->hDC, font) : nullptr;
    TEXTMETRICW tm{};
    GetTextMetricsW(pdis->hDC, &tm);
    RECT rc = pdis->rcItem;
    // Centres the line vertically: in an item 25 high with a text height of 13 it starts 6 below
    // the top.
    const int y = rc.top + (rc.bottom - rc.top - tm.tmHeight) / 2;
    ExtTextOutW(pdis->hDC, rc.left + x, y, ETO_CLIPPED, &rc, name, lstrlenW(name), nullptr);
    // The old font must be back in the device context before the new one is deleted, because GDI
    // does not free an object that is still selected.
    if (old != nullptr)
        SelectObject(pdis->hDC, old);
    if (font != nullptr)
        DeleteObject(font);
}

}  // namespace rxpi
