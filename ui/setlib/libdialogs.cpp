// The library dialogs (see libdialogs.h): save, recall, recall details and
// organize.
#include "setlib/libdialogs.h"

#include <string>

#include "engine/engine.h"
#include "pages/form_page.h"
#include "pages/pagepattern.h"
#include "rx/commctrl.h"
#include "rx/commdlg.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/wstr.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"
#include "setlib/libmenu.h"
#include "setlib/library.h"
#include "setlib/pictures.h"
#include "setlib/previews.h"
#include "setlib/summary.h"

using rxpi::DIALOGCONTEXT;
using setlib::LIBRARYCONTEXT;
using setlib::LIBRARYENTRY;

namespace {

#ifndef HDN_ENDTRACKW
// Runs the save, recall, recall details and organize dialogs, with a context attached to each
// window. WM_INITDIALOG creates the context, opens the library and fills the controls; later
// messages of the three main dialogs go first to bHandleCommonMessage and then to the dialog's own
// command switch. Handlers change the context, set bits in dwRefresh and call the dialog's refresh
// function, which takes the bits, clears them and updates the matching controls. The main dialogs
// end through vCloseLibDialog, which must put the edit controls' procedures back before it frees
// the context they use. The details dialog edits a copy of the scope flags and writes them to the
// sheet's block on OK.
constexpr int HDN_ENDTRACKW = -327;
#endif

// One more than MAX_PATH, which already counts the terminator.
constexpr int kPathCch = 261;

struct LIBDIALOGCONTEXT {
    DIALOGCONTEXT dlg;           // the dialog and the sheet's block
    // In the save dialog this is a copy made for the dialog, which must be discarded at closing.
    // In the other two it points into the selected entry's settings, so it must be set again
    // whenever the selection changes and must not outlive the library.
    UIPARAMBLOCK* pShownBlock;   // the summary's and the pictures' settings
    WCHAR szPath[kPathCch];
    // The folder that a save goes to, that the file picker opens in, and that is remembered for
    // the next time.
    WCHAR szFolder[kPathCch];
    // Follows the name field through EN_CHANGE. The checks and the save read this copy, not the
    // control.
    WCHAR szName[LIB_NAME_CCH];
    WCHAR szExtension[LIB_EXT_CCH];
    WCHAR szComment[LIB_COMMENT_CCH];
    LIBRARYCONTEXT* pLibrary;
    RECALLSCOPE* pScope;
    SHORT wDialogId;
    // The edit controls' own window procedures, to which the subclass procedures pass messages on;
    // null once they have been put back.
    WNDPROC pfnNameEdit;
    WNDPROC pfnCommentEdit;
    // Nonzero while the dialog's acceptance checks the name. The warning box takes the focus from
    // the name field, and without this mark that loss of focus would start the same check again.
    BYTE bValidating;
    BYTE bRedrawPending;
    // Zero-based index of the selected entry in the library, which is also its line in the list
    // box; a negative value means no selection.
    SHORT wSelected;
    // The recall scope as it was when the recall dialog opened. The details dialog writes straight
    // into the sheet's block, so Cancel needs these values to take its changes back.
    SHORT asScopeAtOpen[7];
    HBITMAP hUpOn, hUpOff, hDownOn, hDownOff;
    // The meaning of a bit depends on the dialog: 8 is the folder in save, the name in recall and
    // the up arrow in organize.
    DWORD dwRefresh;             // bits of the controls to refresh
};

struct RECALLDETAILSCONTEXT {
    DIALOGCONTEXT dlg;
    // Working copy of the seven scope flags, in ScopeItem's order; the block keeps its old values
    // until OK.
    BYTE abFlag[7];
    BYTE bCustomAllowed;
    DWORD dwRefresh;
};

LIBDIALOGCONTEXT* Ctx(HWND h) { return rxpi::pWindowContext<LIBDIALOGCONTEXT>(h); }

// A text that cannot be loaded becomes an empty string, so callers can use the result without
// testing for null.
std::u16string Text(UINT id) {
    LPCWSTR p = GetResourceString(id);
    return p ? std::u16string(p) : std::u16string();
}

// The seven recall-scope items, in the order of the scope's flags.
SCALARITEM* ScopeItem(UIPARAMBLOCK* b, int i) {
    // The index must be 0 to 6. The result points into the block itself, so writing to its
    // sCurrent changes the sheet's settings at once.
    SCALARITEM* items[7] = {&b->p177, &b->p178, &b->p179, &b->p180, &b->p181, &b->p182, &b->p183};
    return items[i];
}

// Caps the count at LIB_MAX_ENTRIES and gives 0 without a library, so the loops and limits built
// on it need no test of their own.
DWORD Count(const LIBDIALOGCONTEXT* c) {
    if (!c->pLibrary) return 0;
    return c->pLibrary->dwCount < LIB_MAX_ENTRIES ? c->pLibrary->dwCount : LIB_MAX_ENTRIES;
}

// Gives null for a negative index, so callers must test the result before they use the entry.
LIBRARYENTRY* Selected(LIBDIALOGCONTEXT* c) {
    return c->wSelected >= 0 ? setlib::pLibraryEntryAt(c->pLibrary, static_cast<DWORD>(c->wSelected)) : nullptr;
}

// An entry whose name and comment the person may change: a user entry whose
// file could be read. A preset's fields and those of an entry whose file
// cannot be read (its file name and why) are shown read-only, are no names
// of the person's, and are neither checked nor stored.
bool bEditableEntry(const LIBRARYENTRY* e) { return e && e->dwKind == LIB_KIND_USER && !e->bDamaged; }

// ---- controls of the three main dialogs, by dialog ------------------------------------------------

struct DIALOGIDS {
    SHORT wDialog;
    WORD wList, wCountLabel, wName, wComment, wTab, wHelp;
    // The topic passed to the help calls for this dialog.
    DWORD dwHelpContext;
};
const DIALOGIDS kIds[] = {
    {2500, 2503, 2513, 2505, 2507, 2700, 2501, 5201},
    {2520, 2523, 2537, 2525, 2527, 2701, 2521, 5202},
    {2560, 2563, 2574, 2565, 2567, 2702, 2561, 5203},
};
// An id that is not in the table gets the first row, so the returned reference is valid in either
// case.
const DIALOGIDS& Ids(const LIBDIALOGCONTEXT* c) {
    for (const DIALOGIDS& d : kIds)
        if (d.wDialog == c->wDialogId) return d;
    return kIds[0];
}

// ---- message boxes ----------------------------------------------------------------------------

void FocusAndSelect(HWND hDlg, WORD wControl) {
    HWND h = GetDlgItem(hDlg, wControl);
    if (!h) return;
    SetFocus(h);
    // The range 0 to -1 selects the whole text, so that typing replaces the refused entry.
    SendMessageW(h, EM_SETSEL, 0, -1);
    // Sets the message result of the dialog to 1, which the sender sees when the procedure reports
    // the message as handled.
    SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, 1);
}

// Returns TRUE once the warning has been shown. Checks therefore write "return !bLibWarning...",
// which warns and gives FALSE in one step. A zero wControl leaves the focus alone.
BOOL bLibWarningText(HWND hDlg, WORD wControl, UINT uCaption, LPCWSTR pText) {
    if (!pText) return FALSE;
    MessageBoxW(hDlg, pText, Text(uCaption).c_str(), MB_OK | MB_ICONWARNING);
    if (wControl) FocusAndSelect(hDlg, wControl);
    return TRUE;
}

BOOL bLibWarningById(HWND hDlg, WORD wControl, UINT uCaption, UINT uText) {
    return bLibWarningText(hDlg, wControl, uCaption, Text(uText).c_str());
}

// A "No" sends the focus back to the control, as a warning does, and counts as a refusal for the
// caller.
BOOL bLibAskYesNo(HWND hDlg, WORD wControl, UINT uCaption, UINT uText) {
    if (MessageBoxW(hDlg, Text(uText).c_str(), Text(uCaption).c_str(), MB_YESNO | MB_ICONWARNING) == IDYES)
        return TRUE;
    if (wControl) FocusAndSelect(hDlg, wControl);
    return FALSE;
}

// ---- shared parts -----------------------------------------------------------------------------

void vLimitLibDialogEdits(LIBDIALOGCONTEXT* c) {
    const DIALOGIDS& ids = Ids(c);
    // The buffer sizes count the terminator and EM_LIMITTEXT does not, hence the minus one. The
    // limit keeps typed text from growing longer than szName and szComment can hold.
    SendDlgItemMessageW(c->dlg.hDlg, ids.wName, EM_LIMITTEXT, LIB_NAME_CCH - 1, 0);
    SendDlgItemMessageW(c->dlg.hDlg, ids.wComment, EM_LIMITTEXT, LIB_COMMENT_CCH - 1, 0);
}

void vResetLibDialogList(LIBDIALOGCONTEXT* c) {
    HWND list = GetDlgItem(c->dlg.hDlg, Ids(c).wList);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    const LRESULT h = SendMessageW(list, LB_GETITEMHEIGHT, 0, 0);
    // Adds 2 pixels of space to a line. LB_GETITEMHEIGHT answers a negative value on failure, in
    // which case the height stays as it is.
    if (h > 0) SendMessageW(list, LB_SETITEMHEIGHT, 0, h + 2);
}

// Must run after a change of wSelected and before the summary or the pictures are drawn, since
// they take their settings from pShownBlock. With no entry the block becomes null and the pictures
// show an empty frame.
void vSelectShownBlock(LIBDIALOGCONTEXT* c) {
    LIBRARYENTRY* e = Count(c) > 0 && c->wSelected >= 0 && c->wSelected < LIB_MAX_ENTRIES ? Selected(c) : nullptr;
    c->pShownBlock = e ? e->pSettings : nullptr;
}

// The room for an item's text in a list box, in pixels: its client area
// less the margins the text is drawn with (and the scroll bar, when the
// items reach below the list).
int ListTextRoom(HWND list, DWORD items) {
    RECT r{};
    GetClientRect(list, &r);
    int room = static_cast<int>(r.right - r.left) - 4;
    const LRESULT h = SendMessageW(list, LB_GETITEMHEIGHT, 0, 0);
    // The scroll bar takes its width when the lines are taller together than the list: 30 items of
    // 14 pixels need 420, so in a list 200 high the room shrinks by SM_CXVSCROLL, while 10 items
    // need 140 and keep it whole.
    if (h > 0 && static_cast<LONG>(items) * static_cast<LONG>(h) > r.bottom - r.top)
        room -= GetSystemMetrics(SM_CXVSCROLL);
    return room;
}

// An entry as its list shows it: the name, cut with "..." when it is wider
// than the list, as the list's font draws it. An entry whose file is not
// there or cannot be read keeps the mark that says so; its file's name is
// cut instead.
std::u16string ListedName(HWND list, HDC dc, int room, const LIBRARYENTRY* e) {
    if (!e) return {};
    // Tells whether a text fits the room. A text that cannot be measured counts as fitting, so a
    // failing device context leaves names uncut instead of shortening them to nothing.
    auto fits = [&](const std::u16string& t) {
        SIZE size{};
        if (t.empty()) return true;
        if (!GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &size)) return true;
        return size.cx <= room;
    };
    if (!list || !dc || room <= 0) return e->szDisplayName;
    if (e->bDamaged) {
        const std::u16string file = std::u16string(e->szBaseName) + u"." + e->szExtension;
        return setlib::DamagedEntryName(file, e->Fault.wKind, fits);
    }
    return setlib::ShortenedText(e->szDisplayName, fits);
}

// Rebuilds the whole list from the library, then sets the selection and the count. The lines are
// added in library order, which keeps a line's index equal to its entry's index.
void vFillLibraryList(LIBDIALOGCONTEXT* c) {
    const DIALOGIDS& ids = Ids(c);
    HWND list = GetDlgItem(c->dlg.hDlg, ids.wList);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    const DWORD n = Count(c);
    // Measured in the font the list draws with.
    HDC dc = list ? GetDC(list) : nullptr;
    HGDIOBJ before = nullptr;
    if (dc) {
        // The device context comes with a default font, so the list's font is selected for
        // measuring and the former one is kept to be put back.
        if (auto font = reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0))) before = SelectObject(dc, font);
    }
    const int room = list ? ListTextRoom(list, n) : 0;
    for (DWORD i = 0; i < n; ++i) {
        const std::u16string shown = ListedName(list, dc, room, setlib::pLibraryEntryAt(c->pLibrary, i));
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    }
    if (dc) {
        // The former font goes back before the device context is released, so that the list's font
        // is not left selected in it.
        if (before) SelectObject(dc, before);
        ReleaseDC(list, dc);
    }
    // LB_SETCURSEL with -1 clears the selection, so a negative wSelected is passed on as it is.
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(c->wSelected), 0);
    WCHAR count[32];
    wsprintfW(count, u"%ld/%d", static_cast<long>(n), LIB_MAX_ENTRIES);
    SetDlgItemTextW(c->dlg.hDlg, ids.wCountLabel, count);
}

// Brings the list of the current tab and both pictures in line with pShownBlock; vSelectShownBlock
// has to come first.
void vRefreshSummary(LIBDIALOGCONTEXT* c) {
    OnSummaryTabChange(c->dlg.hDlg, Ids(c).wTab, c->pShownBlock);
    RefreshLibraryPictures(c->dlg.hDlg, c->pShownBlock);
    InvalidateRect(GetDlgItem(c->dlg.hDlg, 166), nullptr, TRUE);
    InvalidateRect(GetDlgItem(c->dlg.hDlg, 167), nullptr, TRUE);
}

// Messages the three main dialogs answer alike; TRUE when handled.
BOOL bHandleCommonMessage(LIBDIALOGCONTEXT* c, UINT uMsg, WPARAM wParam, LPARAM lParam, INT_PTR* pResult) {
    HWND hDlg = c->dlg.hDlg;
    switch (uMsg) {
    case WM_HELP:
    case WM_CONTEXTMENU:
        *pResult = rxpi::bHandleHelp(hDlg, c->dlg.pBlock, uMsg, wParam, lParam, Ids(c).dwHelpContext);
        return TRUE;
    case WM_PAINT:
        // The flag is cleared before the window is invalidated, so one request gives one extra
        // painting and not an endless chain. The result is FALSE although the message counts as
        // handled here, which lets the dialog manager do the actual painting.
        if (c->bRedrawPending) {
            c->bRedrawPending = 0;
            InvalidateRect(hDlg, nullptr, TRUE);
        }
        *pResult = FALSE;
        return TRUE;
    case WM_DRAWITEM: {
        const auto* pdis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // Other owner-drawn controls are left to the caller, which reports them as not handled.
        if (!pdis || (pdis->CtlID != 166 && pdis->CtlID != 167)) return FALSE;
        if (!c->pShownBlock) vDrawEmptyPictureFrame(pdis->hDC, &pdis->rcItem);
        else if (pdis->CtlID == 166) vDrawPaperView(hDlg, pdis, c->pShownBlock, 0);
        else vDrawOutputPicture(hDlg, pdis, c->pShownBlock, 0);
        *pResult = TRUE;
        return TRUE;
    }
    case WM_NOTIFY: {
        const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
        if (!nm) return FALSE;
        const WORD tab = Ids(c).wTab;
        // The tab is already switched when TCN_SELCHANGE arrives, so the list view can be filled
        // for the new one.
        if (nm->code == static_cast<UINT>(TCN_SELCHANGE) && nm->idFrom == tab) {
            OnSummaryTabChange(hDlg, tab, c->pShownBlock);
            *pResult = TRUE;
            return TRUE;
        }
        // A change of focus or the end of a column drag asks for a full redraw at the next
        // WM_PAINT, and repaints the list view at once. The sender's id is not tested here, unlike
        // for the tab change above.
        if (nm->code == static_cast<UINT>(NM_KILLFOCUS) || nm->code == static_cast<UINT>(NM_SETFOCUS) ||
            static_cast<int>(nm->code) == HDN_ENDTRACKW) {
            c->bRedrawPending = 1;
            // The summary's list view has the tab control's id plus 3, for example 2703 for 2700.
            InvalidateRect(GetDlgItem(hDlg, tab + 3), nullptr, TRUE);
            *pResult = TRUE;
            return TRUE;
        }
        return FALSE;
    }
    case WM_VSCROLL:
        RefreshLibraryPictures(hDlg, c->pShownBlock);
        *pResult = TRUE;
        return TRUE;
    default: return FALSE;
    }
}

void vOpenHelpTopic(LIBDIALOGCONTEXT* c) {
    // Without a block there is no help path, and an empty one is passed instead.
    WinHelpW(c->dlg.hDlg, c->dlg.pBlock ? c->dlg.pBlock->szHelpPath : u"", HELP_CONTEXT, Ids(c).dwHelpContext);
}

// ---- names ------------------------------------------------------------------------------------

BOOL bIsNameInLibrary(LIBDIALOGCONTEXT* c, LPCWSTR pName) {
    const DWORD n = Count(c);
    for (DWORD i = 0; i < n; ++i) {
        // When organizing, the name field holds the selected entry's own name, which must not
        // count as a duplicate: with entry 2 selected, entries 0, 1 and 3 onward are compared. A
        // save adds a new name, so there the whole library is compared.
        if (c->wDialogId != 2500 && static_cast<SHORT>(i) == c->wSelected) continue;
        const LIBRARYENTRY* e = setlib::pLibraryEntryAt(c->pLibrary, i);
        if (e && rx::WIEquals(e->szDisplayName, pName)) return TRUE;
    }
    return FALSE;
}

// The name field's check; wFocus is the control that gets the focus, or
// IDOK for the dialog's acceptance.
BOOL bValidateLibraryName(LIBDIALOGCONTEXT* c, WORD wFocus) {
    // Returns TRUE when the name can stand. It runs when the field loses the focus and again on
    // acceptance; the later call checks more. Each refusal shows one message, so the order of the
    // tests decides which one the person sees.
    const bool save = c->wDialogId == 2500, organize = c->wDialogId == 2560;
    if (!save && !organize) return TRUE;
    // The field then shows a preset's name or a damaged entry's file name, which was not typed and
    // is not stored.
    if (organize && Count(c) > 0 && !bEditableEntry(Selected(c))) return TRUE;
    HWND hDlg = c->dlg.hDlg;
    const UINT caption = save ? 21103 : 21105;
    const WORD field = save ? 2505 : 2565;
    const bool fromOk = wFocus == IDOK;
    if (!bHasNoInvalidNameChars(c->szName)) return !bLibWarningById(hDlg, field, caption, save ? 25751 : 25760);
    if (!bHasNoControlChars(c->szName)) return !bLibWarningById(hDlg, field, caption, 25768);
    // An empty name is not given to EntryNameRefusal; whether it may stay empty is decided just
    // below.
    if (c->szName[0]) {
        const std::u16string refusal = EntryNameRefusal(c->szName);
        if (!refusal.empty()) return !bLibWarningText(hDlg, field, caption, refusal.c_str());
    }
    // While saving, the empty field can be left to visit other controls and is refused on OK.
    // While organizing it is refused in both cases as long as the library has an entry, since that
    // entry would lose its name.
    if (!c->szName[0] && ((save && fromOk) || (organize && Count(c) > 0)))
        return !bLibWarningById(hDlg, field, caption, save ? 25750 : 25759);
    if (organize) {
        if (c->szName[0] && bIsNameInLibrary(c, c->szName)) return !bLibWarningById(hDlg, field, caption, 25765);
        return TRUE;
    }
    // The remaining tests touch the folder and the library's files, so they wait until the person
    // really saves.
    if (!fromOk) return TRUE;
    if (bIsNameInLibrary(c, c->szName)) return !bLibWarningById(hDlg, field, caption, 25754);
    if (!bProbeFolderWritable(c->szFolder)) return !bLibWarningById(hDlg, field, caption, 25767);
    // A free target passes at once. A taken one leads to a question if it can be replaced, and to
    // a plain refusal if it is locked.
    if (!setlib::bIsLibraryTargetTaken(c->pLibrary, c->szFolder, c->szName, u"qsf")) return TRUE;
    if (!setlib::bIsTargetLocked(c->pLibrary, c->szFolder, c->szName, u"qsf")) {
        // Taken with no file there: an entry of the library names it, and
        // its file is gone; the question says so, not that a file is there.
        WCHAR target[MAX_PATH];
        const bool there = bBuildSettingFilePath(c->szFolder, c->szName, u"qsf", target, MAX_PATH) &&
                           bSettingFileExists(target);
        return bLibAskYesNo(hDlg, field, caption, there ? 25755 : 25805);
    }
    return !bLibWarningById(hDlg, field, caption, 25756);
}

LIBDIALOGCONTEXT* CtxOfEdit(HWND hEdit) { return Ctx(GetParent(hEdit)); }

// Stands in front of the name field's own procedure to check and store the name when the focus
// leaves.
LRESULT CALLBACK NameEditProc(HWND hEdit, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    LIBDIALOGCONTEXT* c = CtxOfEdit(hEdit);
    if (!c || (c->wDialogId != 2500 && c->wDialogId != 2560)) return TRUE;
    if (uMsg == WM_KILLFOCUS) {
        HWND to = reinterpret_cast<HWND>(wParam);
        const WORD id = to ? static_cast<WORD>(GetDlgCtrlID(to)) : 0;
        // wParam names the window that gets the focus. It is null when the focus goes to another
        // program, and that must not raise a warning. Cancel is let through so that a bad name
        // cannot hold the person in the dialog.
        if (id != 0 && id != IDCANCEL) {
            // OK in the save dialog runs the full check itself, so checking here as well would
            // show the same warning twice.
            const bool skip = (c->wDialogId == 2500 && id == IDOK) || c->bValidating;
            // The warning has already put the focus back into the field, so the outdated
            // WM_KILLFOCUS is not passed on to the edit control.
            if (!skip && !bValidateLibraryName(c, id)) return TRUE;
            // In the organize dialog this is where a typed name reaches the library entry;
            // EN_CHANGE has changed just the context and the list line until then.
            if (c->wDialogId == 2560 && c->szName[0] && bEditableEntry(Selected(c)))
                setlib::bRenameLibraryEntry(c->pLibrary, static_cast<DWORD>(c->wSelected), c->szName);
        }
    }
    return CallWindowProcW(c->pfnNameEdit, hEdit, uMsg, wParam, lParam);
}

// Stores the comment in the selected entry when the focus leaves. Comments have no check, so the
// focus may go anywhere but Cancel, another program's window included.
LRESULT CALLBACK CommentEditProc(HWND hEdit, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    LIBDIALOGCONTEXT* c = CtxOfEdit(hEdit);
    if (!c || (c->wDialogId != 2500 && c->wDialogId != 2560)) return TRUE;
    if (uMsg == WM_KILLFOCUS) {
        HWND to = reinterpret_cast<HWND>(wParam);
        const WORD id = to ? static_cast<WORD>(GetDlgCtrlID(to)) : 0;
        if (id != IDCANCEL && c->wDialogId == 2560 && bEditableEntry(Selected(c)))
            setlib::bSetLibraryEntryComment(c->pLibrary, static_cast<DWORD>(c->wSelected), c->szComment);
    }
    return CallWindowProcW(c->pfnCommentEdit, hEdit, uMsg, wParam, lParam);
}

void vSubclassEdits(LIBDIALOGCONTEXT* c) {
    const DIALOGIDS& ids = Ids(c);
    // SetWindowLongPtrW returns the former procedure, which must be kept: NameEditProc hands
    // messages on to it, and vRestoreEdits needs it.
    c->pfnNameEdit = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        GetDlgItem(c->dlg.hDlg, ids.wName), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(NameEditProc)));
    c->pfnCommentEdit = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        GetDlgItem(c->dlg.hDlg, ids.wComment), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CommentEditProc)));
}

// Must run while the context still exists, since the subclass procedures look it up through the
// parent window. A second call does nothing, because the kept pointers are null by then.
void vRestoreEdits(LIBDIALOGCONTEXT* c) {
    const DIALOGIDS& ids = Ids(c);
    if (c->pfnNameEdit)
        SetWindowLongPtrW(GetDlgItem(c->dlg.hDlg, ids.wName), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(c->pfnNameEdit));
    if (c->pfnCommentEdit)
        SetWindowLongPtrW(GetDlgItem(c->dlg.hDlg, ids.wComment), GWLP_WNDPROC,
                          reinterpret_cast<LONG_PTR>(c->pfnCommentEdit));
    c->pfnNameEdit = c->pfnCommentEdit = nullptr;
}

// ---- pickers ----------------------------------------------------------------------------------

// Text 21101 with its last character as the separator of its parts.
std::u16string PickerFilter() {
    // The common dialog wants its filter parts separated by null characters. With '|' as the last
    // character, "Sets|*.qsf|" becomes "Sets", null, "*.qsf", null, and the null appended below
    // closes the list.
    std::u16string f = Text(21101);
    // The length is given because the constructor would otherwise stop at the first null. The 13
    // characters are twice 5 letters with a null, plus the literal's own terminator, which ends
    // the list.
    if (f.empty()) return std::u16string(u"*.qsf\0*.qsf\0", 13);
    const char16_t sep = f.back();
    for (char16_t& ch : f)
        if (ch == sep) ch = u'\0';
    f.push_back(u'\0');
    return f;
}

// The picked file in pPath (260 characters); the offset of its name, or 0
// when nothing was picked.
WORD wPickFile(LIBDIALOGCONTEXT* c, LPWSTR pPath, WORD* pExt, bool save) {
    // The structure keeps bare pointers into these strings, so they have to live until the picker
    // returns.
    const std::u16string filter = PickerFilter(), title = Text(21100);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = c->dlg.hDlg;
    ofn.hInstance = rxpi::hLibraryModule();
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = pPath;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrTitle = title.c_str();
    ofn.lpstrDefExt = u"qsf";
    ofn.lpstrInitialDir = c->szFolder;
    // The save flags ask for no overwrite question. That question comes from bValidateLibraryName
    // on OK, because picking a file here writes nothing yet.
    ofn.Flags = save ? (OFN_LONGNAMES | OFN_CREATEPROMPT | OFN_EXTENSIONDIFFERENT | OFN_HIDEREADONLY)
                     : (OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_EXTENSIONDIFFERENT | OFN_HIDEREADONLY);
    const BOOL ok = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    *pExt = ok ? ofn.nFileExtension : 0;
    // The offset counts characters from the start of the path. Cancelling gives 0 for both the
    // name and the extension, which the two checking functions take as "nothing picked".
    return ok ? ofn.nFileOffset : 0;
}

// Folder, base name and extension of a path.
void SplitPath(LPCWSTR pPath, std::u16string* folder, std::u16string* base, std::u16string* ext) {
    // For "C:\sets\a.b.qsf" the folder is "C:\sets", the base name "a.b" and the extension "qsf".
    // The folder comes without its last backslash, and a name without a dot gives an empty
    // extension.
    const std::u16string p = pPath;
    const size_t cut = p.find_last_of(u'\\');
    *folder = cut == std::u16string::npos ? std::u16string() : p.substr(0, cut);
    const std::u16string name = cut == std::u16string::npos ? p : p.substr(cut + 1);
    const size_t dot = name.find_last_of(u'.');
    *base = dot == std::u16string::npos ? name : name.substr(0, dot);
    *ext = dot == std::u16string::npos ? std::u16string() : name.substr(dot + 1);
}

// Returns 0 to drop the pick, 1 to keep just its folder for the next picker, and 2 when the file
// can be imported.
int iCheckRegisterFile(HWND hDlg, LIBDIALOGCONTEXT* c, LPCWSTR pPath, WORD wName, WORD wExt) {
    const size_t len = rx::WLen(pPath);
    if (wName == 0 && wExt == 0) return 0;
    // A path that ends in a dot has its extension offset at the terminator, so an offset at or
    // past the length also means that there is no extension.
    if (wName == 0 || wExt == 0 || wExt >= len) {
        bLibWarningById(hDlg, 2565, 21105, 25762);
        return 0;
    }
    if (!rx::WIEquals(std::u16string_view(pPath + wExt), u"qsf")) {
        bLibWarningById(hDlg, 2565, 21105, 25763);
        return 0;
    }
    // The minus one leaves out the dot. In "C:\a\x.qsf" the name starts at 5 and the extension at
    // 7, which gives a base name of 7 - 5 - 1 = 1 character.
    const std::u16string base(pPath + wName, wExt > wName ? wExt - wName - 1 : 0);
    // A base name of exactly LIB_NAME_CCH characters is refused too, because the buffer also needs
    // its terminator.
    if (base.size() >= LIB_NAME_CCH) {
        bLibWarningById(hDlg, 2565, 21105, 25761);
        return 1;
    }
    if (const std::u16string refusal = EntryNameRefusal(base.c_str()); !refusal.empty()) {
        bLibWarningText(hDlg, 2565, 21105, refusal.c_str());
        return 1;
    }
    const DWORD n = Count(c);
    // The file's base name is compared with the names shown in the list, so that two lines cannot
    // end up with the same name by registering a file.
    for (DWORD i = 0; i < n; ++i) {
        const LIBRARYENTRY* e = setlib::pLibraryEntryAt(c->pLibrary, i);
        if (e && rx::WIEquals(e->szDisplayName, base)) {
            bLibWarningById(hDlg, 2565, 21105, 25764);
            return 1;
        }
    }
    return 2;
}

// ---- context lifetime ------------------------------------------------------------------------

LIBDIALOGCONTEXT* pCreateLibDialogContext(HWND hDlg, LPARAM lParam, SHORT wDialogId) {
    auto* c = rxpi::pCreateWindowContext<LIBDIALOGCONTEXT>(hDlg);
    if (!c) return nullptr;
    c->dlg.hDlg = hDlg;
    c->dlg.pBlock = reinterpret_cast<UIPARAMBLOCK*>(lParam);
    // Must be set before the shared functions run, since Ids picks the control ids by it.
    c->wDialogId = wDialogId;
    return c;
}

// The common end of the three main dialogs. The context is freed here, so a caller must return
// without touching c again. Without a context the dialog is still ended.
void vCloseLibDialog(HWND hDlg, LIBDIALOGCONTEXT* c, INT_PTR result) {
    if (c) {
        vRestoreEdits(c);
        // The save copy is handed back together with the library it was created for, so this comes
        // before the library is freed. In the other dialogs the block belongs to an entry and is
        // not discarded here.
        if (c->wDialogId == 2500 && c->pShownBlock) setlib::bDiscardSaveCopy(c->pLibrary, c->pShownBlock);
        c->pShownBlock = nullptr;
        setlib::bFreeSettingsLibrary(c->pLibrary);
        c->pLibrary = nullptr;
        bFreeRecallScope(c->pScope);
        c->pScope = nullptr;
        // The four handles are filled in the organize dialog; the test passes over those that were
        // not loaded.
        for (HBITMAP* b : {&c->hUpOn, &c->hUpOff, &c->hDownOn, &c->hDownOff})
            if (*b) DeleteObject(*b), *b = nullptr;
        rxpi::vFreeWindowContext(hDlg);
    }
    EndDialog(hDlg, result);
}

// Greys out the controls when the block says that settings may not be changed. It has to follow
// the first refresh, which may enable some of them again. Ids in the range with no control are
// passed over, and the buttons that close the dialog are left out of the lists.
void vDisableWithoutPermission(LIBDIALOGCONTEXT* c, WORD wFirst, WORD wLast, std::initializer_list<WORD> more) {
    if (!c->dlg.pBlock || c->dlg.pBlock->dwChangePermission != 0) return;
    for (WORD id = wFirst; id <= wLast; ++id)
        if (HWND h = GetDlgItem(c->dlg.hDlg, id)) EnableWindow(h, FALSE);
    for (WORD id : more)
        if (HWND h = GetDlgItem(c->dlg.hDlg, id)) EnableWindow(h, FALSE);
}

void vReadRememberedFolder(LIBDIALOGCONTEXT* c, LPCWSTR pValue) {
    // The default folder is put in first and stays if no remembered one can be read. After this,
    // szFolder and szPath hold the same folder.
    rxpi::GetDefaultLibraryFolder(c->szFolder, kPathCch);
    const LPCWSTR printer = c->dlg.pBlock ? c->dlg.pBlock->szPrinterName : u"";
    if (bReadLibraryFolder(printer, pValue, c->szPath, kPathCch)) rx::WCopy(c->szFolder, kPathCch, c->szPath);
    else rx::WCopy(c->szPath, kPathCch, c->szFolder);
}

// Without a block there is no printer to store the folder for, and that counts as success.
BOOL bWriteRememberedFolder(LIBDIALOGCONTEXT* c, LPCWSTR pValue) {
    return !c->dlg.pBlock || bWriteLibraryFolder(c->dlg.pBlock->szPrinterName, pValue, c->szFolder);
}

// ==== save (2500) ================================================================================

void vRefreshSave(HWND hDlg) {
    LIBDIALOGCONTEXT* c = Ctx(hDlg);
    if (!c) return;
    const DWORD m = c->dwRefresh;
    // The bits are taken and cleared before the controls change, because setting a text can send
    // EN_CHANGE back into the dialog procedure while this function is still running.
    c->dwRefresh = 0;
    if (m & 1) vFillLibraryList(c);
    if (m & 2) SetDlgItemTextW(hDlg, 2505, c->szName);
    if (m & 4) SetDlgItemTextW(hDlg, 2507, c->szComment);
    if (m & 8) {
        // The folder is kept without its last backslash and shown with one; the text is cut to 260
        // characters.
        std::u16string folder = c->szFolder;
        folder += u"\\";
        SetDlgItemTextW(hDlg, 2509, folder.substr(0, kPathCch - 1).c_str());
    }
}

void vSaveBrowse(HWND hDlg, LIBDIALOGCONTEXT* c) {
    WCHAR path[MAX_PATH] = {};
    // The picker opens with the name typed so far as its suggestion.
    rx::WCopy(path, MAX_PATH, c->szName);
    WORD ext = 0;
    const WORD name = wPickFile(c, path, &ext, true);
    const int r = iCheckSaveTarget(hDlg, path, name, ext);
    if (r == 0) return;
    std::u16string folder, base, extension;
    SplitPath(path, &folder, &base, &extension);
    rx::WCopy(c->szFolder, kPathCch, folder);
    // The file name was refused but its folder is still taken over, so the person sees the new
    // place and keeps the typed name.
    if (r == 1) {
        rx::WCopy(c->szPath, kPathCch, folder);
        c->dwRefresh |= 8;
    } else {
        rx::WCopy(c->szPath, kPathCch, path);
        rx::WCopy(c->szExtension, LIB_EXT_CCH, extension);
        rx::WCopy(c->szName, LIB_NAME_CCH, base);
        c->dwRefresh |= 8 | 2;
    }
    vRefreshSave(hDlg);
}

void vSaveOk(HWND hDlg, LIBDIALOGCONTEXT* c) {
    c->bValidating = 2;
    // Passing IDOK asks for the full check: an empty name, duplicates, the folder and an existing
    // file.
    const BOOL valid = bValidateLibraryName(c, IDOK);
    c->bValidating = 0;
    if (!valid) return;
    if (!c->pLibrary || !c->pShownBlock) {
        bLibWarningById(hDlg, 0, 21103, 25702);
        return;
    }
    // The folder is remembered before the file goes there, so that a save
    // cut short at any moment is done whole by the same save again; a folder
    // that cannot be remembered (the disk full) saves nothing and says why.
    if (!bWriteRememberedFolder(c, u"UsetSave SaveFile")) {
        WarnFailure(hDlg, 21103, 25705, GetLastError());
        return;
    }
    // The count before the addition is also the index of an entry appended at the end: with 4
    // entries before, the new one is at 4. If the count does not grow, there is no added entry to
    // undo.
    const DWORD before = c->pLibrary->dwCount;
    if (!setlib::bAddLibraryEntry(c->pLibrary, c->pShownBlock, c->szFolder, c->szName, c->szComment)) return;
    // A save that does not go through leaves the library as it was, so that
    // the same save is done again once its cause is gone (room made on the
    // disk): the entry it added, whose file was never written, goes again.
    const LIBRARYENTRY* added = c->pLibrary->dwCount > before ? setlib::pLibraryEntryAt(c->pLibrary, before) : nullptr;
    auto undo = [&] {
        // The entry is searched by its address and not by its old index, and it is deleted only
        // while it is still marked as new, so an entry already stored stays.
        for (DWORD i = 0; added && i < c->pLibrary->dwCount; ++i) {
            const LIBRARYENTRY* e = setlib::pLibraryEntryAt(c->pLibrary, i);
            if (e == added && e->bState == LIB_ENTRY_NEW) {
                setlib::bMoveOrDeleteLibraryEntry(c->pLibrary, i, LIB_DELETE);
                break;
            }
        }
    };
    // The entry's copy of the settings is its own; the dialog's copy stays
    // with the dialog until it closes. An index that cannot be written
    // (the library stays as it was stored) keeps the dialog open.
    if (!setlib::bWriteLibraryIndex(c->pLibrary)) {
        // The error code is read before undo runs, because the calls made there could replace it.
        const DWORD error = GetLastError();
        undo();
        bLibWarningText(hDlg, 0, 21103, LibraryNotStoredText(error).c_str());
        return;
    }
    WCHAR target[MAX_PATH];
    // The index was written, but the save counts as done only when the setting file itself can be
    // found.
    if (!bBuildSettingFilePath(c->szFolder, c->szName, u"qsf", target, MAX_PATH) || !bSettingFileExists(target)) {
        undo();
        return;
    }
    // An entry for this folder and name that is not clean still waits for its file, so the dialog
    // stays open for another try.
    for (DWORD i = 0; i < c->pLibrary->dwCount; ++i) {
        const LIBRARYENTRY* e = setlib::pLibraryEntryAt(c->pLibrary, i);
        if (e && rx::WIEquals(e->szFolder, c->szFolder) && rx::WIEquals(e->szBaseName, c->szName) &&
            e->bState != LIB_ENTRY_CLEAN) {
            undo();
            return;  // its file was not written (the write-back said why)
        }
    }
    vCloseLibDialog(hDlg, c, IDOK);
}

// Prepares the save dialog. The library must be open before the copy of the sheet's settings is
// made, and the list must be filled before permissions are applied.
void vSaveInit(HWND hDlg, LPARAM lParam) {
    LIBDIALOGCONTEXT* c = pCreateLibDialogContext(hDlg, lParam, 2500);
    if (!c) return;
    c->pLibrary = setlib::pOpenSettingsLibraryNoRewrite(hDlg, c->dlg.pBlock);
    vReadRememberedFolder(c, u"UsetSave SaveFile");
    vLimitLibDialogEdits(c);
    vResetLibDialogList(c);
    c->pScope = pCreateRecallScope();
    if (c->pLibrary) c->pShownBlock = setlib::pCreateSaveCopy(c->dlg.pBlock, c->pLibrary);
    // 31 sets the five lowest bits, 1 + 2 + 4 + 8 + 16, so the first refresh fills the list, the
    // name, the comment and the folder.
    c->dwRefresh = 31;
    vRefreshSave(hDlg);
    // The edits are subclassed after their first texts are in place.
    vSubclassEdits(c);
    vDisableWithoutPermission(c, 2501, 2511, {2512, 2513, 166, 167});
    InitSummaryTabs(hDlg, c->pShownBlock, 2700);
    RefreshLibraryPictures(hDlg, c->pShownBlock);
    // A full library cannot take another entry, so the person is told and the dialog closes as
    // cancelled. This stands last because closing frees the context.
    if (Count(c) >= LIB_MAX_ENTRIES) {
        // wsprintfW writes at most 1024 characters, which this buffer can hold.
        WCHAR text[1100];
        const std::u16string fmt = Text(21010);
        wsprintfW(text, fmt.empty() ? u"%d" : fmt.c_str(), LIB_MAX_ENTRIES);
        bLibWarningText(hDlg, 0, 21103, text);
        vCloseLibDialog(hDlg, c, IDCANCEL);
    }
}

// ==== recall (2520) ==============================================================================

void vRefreshRecall(HWND hDlg) {
    LIBDIALOGCONTEXT* c = Ctx(hDlg);
    if (!c) return;
    const DWORD m = c->dwRefresh;
    c->dwRefresh = 0;
    // May be null, for instance in an empty library; the fields are then emptied instead of
    // keeping the former entry's text.
    const LIBRARYENTRY* e = Selected(c);
    if (m & 1) vFillLibraryList(c);
    if (m & 8) SetDlgItemTextW(hDlg, 2525, e ? e->szDisplayName : u"");
    if (m & 16) SetDlgItemTextW(hDlg, 2527, e ? e->szComment : u"");
    if (m & 32) {
        std::u16string where;
        // Builds the full place of the file, such as "C:\sets" with "draft" and "qsf" giving
        // "C:\sets\draft.qsf".
        if (e) where = std::u16string(e->szFolder) + u"\\" + e->szBaseName + u"." + e->szExtension;
        SetDlgItemTextW(hDlg, 2529, where.substr(0, kPathCch - 1).c_str());
    }
}

void vRecallInit(HWND hDlg, LPARAM lParam) {
    LIBDIALOGCONTEXT* c = pCreateLibDialogContext(hDlg, lParam, 2520);
    if (!c) return;
    if (c->dlg.pBlock)
        for (int i = 0; i < 7; ++i) c->asScopeAtOpen[i] = ScopeItem(c->dlg.pBlock, i)->sCurrent;
    vLimitLibDialogEdits(c);
    vResetLibDialogList(c);
    c->pLibrary = setlib::pOpenSettingsLibraryRewrite(hDlg, c->dlg.pBlock);
    c->pScope = pCreateRecallScope();
    // Recall starts at the first entry, so OK has something to act on. An empty library is dealt
    // with at the end of this function.
    c->wSelected = 0;
    vSelectShownBlock(c);
    c->dwRefresh = 63;
    vRefreshRecall(hDlg);
    vDisableWithoutPermission(c, 2521, 2529, {2531, 2535, 2536, 2537, 166, 167});
    InitSummaryTabs(hDlg, c->pShownBlock, 2701);
    RefreshLibraryPictures(hDlg, c->pShownBlock);
    // With nothing to recall, the dialog warns and closes as cancelled.
    if (Count(c) == 0) {
        bLibWarningById(hDlg, 0, 25757, 25758);
        vCloseLibDialog(hDlg, c, IDCANCEL);
    }
}

void vRecallOk(HWND hDlg, LIBDIALOGCONTEXT* c) {
    if (c->pScope && c->dlg.pBlock) {
        // The scope is read from the block at this moment, so changes made in the details dialog
        // are included.
        vGetRecallScope(c->pScope->abFlag, c->dlg.pBlock);
        // An entry whose file cannot be read says why; the dialog stays.
        const LIBRARYENTRY* e = Selected(c);
        if (!setlib::bRecallLibraryEntry(c->pLibrary, static_cast<DWORD>(c->wSelected), c->dlg.pBlock, c->pScope) &&
            e && e->bDamaged)
            return;
    }
    vCloseLibDialog(hDlg, c, IDOK);
}

void vRecallCancel(HWND hDlg, LIBDIALOGCONTEXT* c) {
    // Puts back the scope that the details dialog may have changed, so that cancelling the recall
    // leaves the sheet as it was.
    if (c->dlg.pBlock)
        for (int i = 0; i < 7; ++i) ScopeItem(c->dlg.pBlock, i)->sCurrent = c->asScopeAtOpen[i];
    vCloseLibDialog(hDlg, c, IDCANCEL);
}

// ==== organize (2560) ============================================================================

void SetArrow(HWND hDlg, WORD id, bool on, HBITMAP hOn, HBITMAP hOff) {
    HWND h = GetDlgItem(hDlg, id);
    if (!h) return;
    // The state and the picture change together. The button merely uses the bitmap; the context
    // owns it and frees it at closing.
    EnableWindow(h, on ? TRUE : FALSE);
    SendMessageW(h, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(on ? hOn : hOff));
}

void vRefreshOrganize(HWND hDlg) {
    LIBDIALOGCONTEXT* c = Ctx(hDlg);
    if (!c) return;
    const DWORD m = c->dwRefresh;
    c->dwRefresh = 0;
    const DWORD n = Count(c);
    const LIBRARYENTRY* e = Selected(c);
    // Decides whether the name and comment fields accept typing.
    const bool user = bEditableEntry(e);
    if (m & 1) {
        vFillLibraryList(c);
        EnableWindow(GetDlgItem(hDlg, 2563), n > 0 ? TRUE : FALSE);
    }
    if (m & 2) {
        // The context's copy is set before the control. The EN_CHANGE that follows then finds the
        // text equal to szName and does not rewrite a line of the list.
        rx::WCopy(c->szName, LIB_NAME_CCH, e ? e->szDisplayName : u"");
        SetDlgItemTextW(hDlg, 2565, c->szName);
        SendDlgItemMessageW(hDlg, 2565, EM_SETREADONLY, user ? FALSE : TRUE, 0);
    }
    if (m & 4) {
        rx::WCopy(c->szComment, LIB_COMMENT_CCH, e ? e->szComment : u"");
        SetDlgItemTextW(hDlg, 2567, c->szComment);
        SendDlgItemMessageW(hDlg, 2567, EM_SETREADONLY, user ? FALSE : TRUE, 0);
    }
    if (m & 8) SetArrow(hDlg, 2569, c->wSelected > 0, c->hUpOn, c->hUpOff);
    if (m & 16)
        SetArrow(hDlg, 2570, n > 0 && static_cast<DWORD>(c->wSelected) + 1 < n, c->hDownOn, c->hDownOff);
    // A damaged user entry cannot be edited but can still be deleted; a preset cannot.
    if (m & 32) EnableWindow(GetDlgItem(hDlg, 2571), e && e->dwKind != LIB_KIND_PRESET ? TRUE : FALSE);
    if (m & 64) {
        // Registering another file is possible only while the library has room.
        EnableWindow(GetDlgItem(hDlg, 2572), n < LIB_MAX_ENTRIES ? TRUE : FALSE);
        WCHAR count[32];
        wsprintfW(count, u"%ld/%d", static_cast<long>(n), LIB_MAX_ENTRIES);
        SetDlgItemTextW(hDlg, 2574, count);
    }
}

// The common path after the selection or the order has changed: first the block, then the controls
// named by the mask, then the summary and pictures, which depend on that block.
void vOrganizeSelectionChanged(HWND hDlg, LIBDIALOGCONTEXT* c, DWORD mask) {
    vSelectShownBlock(c);
    c->dwRefresh |= mask;
    vRefreshOrganize(hDlg);
    vRefreshSummary(c);
}

void vOrganizeInit(HWND hDlg, LPARAM lParam) {
    LIBDIALOGCONTEXT* c = pCreateLibDialogContext(hDlg, lParam, 2560);
    if (!c) return;
    // The enabled arrows show the window colour around them, the disabled
    // ones the button face.
    c->hUpOn = hLoadPictureBitmapWith(10500, LR_LOADMAP3DCOLORS | LR_LOADTRANSPARENT);
    c->hUpOff = hLoadPictureBitmapWith(10500, LR_LOADMAP3DCOLORS);
    c->hDownOn = hLoadPictureBitmapWith(10502, LR_LOADMAP3DCOLORS | LR_LOADTRANSPARENT);
    c->hDownOff = hLoadPictureBitmapWith(10502, LR_LOADMAP3DCOLORS);
    c->pLibrary = setlib::pOpenSettingsLibraryRewrite(hDlg, c->dlg.pBlock);
    // This dialog remembers its folder under a value of its own, apart from the save dialog's.
    vReadRememberedFolder(c, u"UsetEdit LoadFile");
    vLimitLibDialogEdits(c);
    vResetLibDialogList(c);
    c->pScope = pCreateRecallScope();
    vSelectShownBlock(c);
    // The arrow buttons have to exist before the refresh, since SetArrow silently skips a control
    // that it cannot find.
    CreateButtonOverItem(hDlg, 2576, 2569);
    CreateButtonOverItem(hDlg, 2577, 2570);
    // 127 sets all seven bits that vRefreshOrganize tests, from 1 to 64.
    c->dwRefresh = 127;
    vRefreshOrganize(hDlg);
    vSubclassEdits(c);
    vDisableWithoutPermission(c, 2561, 2572, {2573, 2574, 166, 167});
    InitSummaryTabs(hDlg, c->pShownBlock, 2702);
    RefreshLibraryPictures(hDlg, c->pShownBlock);
}

void vOrganizeMove(HWND hDlg, LIBDIALOGCONTEXT* c, bool up) {
    const DWORD n = Count(c);
    // The first entry cannot go up nor the last one down: with 3 entries and index 2, 2 + 1 >= 3
    // ends the move. An empty library stops here as well.
    if (up ? c->wSelected <= 0 : static_cast<DWORD>(c->wSelected) + 1 >= n) return;
    if (!setlib::bMoveOrDeleteLibraryEntry(c->pLibrary, static_cast<DWORD>(c->wSelected),
                                           up ? LIB_MOVE_UP : LIB_MOVE_DOWN))
        return;
    // The selection follows the moved entry to its new place.
    c->wSelected = static_cast<SHORT>(c->wSelected + (up ? -1 : 1));
    c->dwRefresh |= 1;
    // 24 is 8 + 16, the two arrows; the list's bit was added above. The name and comment stay,
    // because the same entry is still selected.
    vOrganizeSelectionChanged(hDlg, c, 24);
    // At either end the arrow just pressed becomes disabled, and a disabled button must not keep
    // the focus, so the list takes it.
    if ((up && c->wSelected == 0) || (!up && static_cast<DWORD>(c->wSelected) + 1 == n))
        SetFocus(GetDlgItem(hDlg, 2563));
}

void vOrganizeDelete(HWND hDlg, LIBDIALOGCONTEXT* c) {
    if (!Selected(c) || !bLibAskYesNo(hDlg, 2571, 21105, 25766)) return;
    if (!setlib::bMoveOrDeleteLibraryEntry(c->pLibrary, static_cast<DWORD>(c->wSelected), LIB_DELETE)) return;
    // The entry before the deleted one becomes selected: deleting index 3 selects 2. Deleting
    // index 0 keeps 0, which is then the entry that followed.
    if (c->wSelected > 0) --c->wSelected;
    if (Count(c) == 0) {
        // With no entry left the kept texts are emptied, so nothing of the deleted one remains in
        // the context.
        c->szName[0] = c->szExtension[0] = c->szComment[0] = 0;
    }
    vOrganizeSelectionChanged(hDlg, c, 127);
    if (Count(c) == 1) SetFocus(GetDlgItem(hDlg, 2563));
}

void vOrganizeRegister(HWND hDlg, LIBDIALOGCONTEXT* c) {
    WCHAR path[MAX_PATH] = {};
    WORD ext = 0;
    const WORD name = wPickFile(c, path, &ext, false);
    const int r = iCheckRegisterFile(hDlg, c, path, name, ext);
    if (r == 0) return;
    std::u16string folder, base, extension;
    SplitPath(path, &folder, &base, &extension);
    // The file was refused, but the next picker opens in its folder.
    if (r == 1) {
        rx::WCopy(c->szPath, kPathCch, folder);
        rx::WCopy(c->szFolder, kPathCch, folder);
        return;
    }
    // Names too long for the buffers are dropped here, before the import, so that the copies
    // further down hold them whole.
    if (base.size() >= LIB_NAME_CCH || extension.size() >= LIB_EXT_CCH) return;
    if (!c->pLibrary || !setlib::bImportSettingFile(c->pLibrary, folder.c_str(), base.c_str(), extension.c_str()))
        return;
    rx::WCopy(c->szPath, kPathCch, path);
    rx::WCopy(c->szExtension, LIB_EXT_CCH, extension);
    rx::WCopy(c->szFolder, kPathCch, folder);
    // Selects the last entry of the library after the import, and the full mask then rebuilds the
    // list and the fields for it.
    c->wSelected = static_cast<SHORT>(Count(c) - 1);
    vOrganizeSelectionChanged(hDlg, c, 127);
}

void vOrganizeClose(HWND hDlg, LIBDIALOGCONTEXT* c, WORD wCommand) {
    c->bValidating = 2;
    const BOOL valid = bValidateLibraryName(c, IDOK);
    c->bValidating = 0;
    // The same check stands before each way of closing, Cancel included, so a name that is refused
    // keeps the dialog open.
    if (!valid) return;
    // Escape leaves the focus in the edit field, so its WM_KILLFOCUS has not stored the text yet;
    // name and comment are stored here instead. A click on 2575 moves the focus first and stores
    // them that way.
    if (wCommand != 2575 && bEditableEntry(Selected(c))) {
        if (c->szName[0]) setlib::bRenameLibraryEntry(c->pLibrary, static_cast<DWORD>(c->wSelected), c->szName);
        setlib::bSetLibraryEntryComment(c->pLibrary, static_cast<DWORD>(c->wSelected), c->szComment);
    }
    bWriteRememberedFolder(c, u"UsetEdit LoadFile");
    // The person is told when the library stays as it was stored. (The
    // notice of registrations a registry lost ends when the index stored
    // holds a setting file of the person's again, not when the dialog
    // closes: bWriteLibraryIndex.)
    if (c->pLibrary && !setlib::bWriteLibraryIndex(c->pLibrary))
        bLibWarningText(hDlg, 0, 21105, LibraryNotStoredText(GetLastError()).c_str());
    // The dialog closes even after that warning, and the command that closed it is its result.
    vCloseLibDialog(hDlg, c, wCommand);
}

// ==== recall details (2540) ======================================================================

struct DETAILBOX {
    WORD wControl;
    int iFlag;
};
// The ids and the flags do not run in the same order: 2544 belongs to flag 5 and 2548 to flag 6.
// The refresh bit is 1 shifted by the flag, so 2544 has bit 32.
const DETAILBOX kBoxes[] = {{2542, 0}, {2543, 1}, {2545, 2}, {2546, 3}, {2547, 4}, {2544, 5}, {2548, 6}};

void vRefreshRecallDetails(HWND hDlg) {
    auto* c = rxpi::pWindowContext<RECALLDETAILSCONTEXT>(hDlg);
    if (!c) return;
    const DWORD m = c->dwRefresh;
    c->dwRefresh = 0;
    for (const DETAILBOX& b : kBoxes) {
        if (!(m & (1u << b.iFlag))) continue;
        // When custom sizes cannot be recalled, box 2543 is left as the initialization set it,
        // cleared and disabled, whatever its flag says.
        if (b.wControl == 2543 && !c->bCustomAllowed) continue;
        CheckDlgButton(hDlg, b.wControl, c->abFlag[b.iFlag] ? BST_CHECKED : BST_UNCHECKED);
    }
}

}  // namespace

// ---- the procedures -----------------------------------------------------------------------------

BOOL bHasNoInvalidNameChars(LPCWSTR pName) {
    // TRUE means that nothing forbidden was found, which also holds for a null or empty name. The
    // dot is refused too, so "v1.2" cannot be a name.
    if (!pName) return TRUE;
    for (LPCWSTR p = pName; *p; ++p)
        if (std::u16string_view(u"\\/:*?\"<>|.").find(*p) != std::u16string_view::npos) return FALSE;
    return TRUE;
}

BOOL bHasNoControlChars(LPCWSTR pName) {
    if (!pName) return TRUE;
    // Refuses the codes below 32, such as a tab (9), and 127; the space, 32, is allowed.
    for (LPCWSTR p = pName; *p; ++p)
        if (*p < 32 || *p == 127) return FALSE;
    return TRUE;
}

// Returns 0 when nothing was picked, 1 when only the folder is usable, and 2 when the whole path
// is. vSaveBrowse acts on these three values.
int iCheckSaveTarget(HWND hDlg, LPCWSTR pPath, WORD wName, WORD wExt) {
    if (wName == 0 && wExt == 0) return 0;
    const size_t len = pPath ? rx::WLen(pPath) : 0;
    if (wName == 0 || wExt == 0 || wExt >= len) {
        bLibWarningById(hDlg, 2505, 21103, 25751);
        return 1;
    }
    if (!rx::WIEquals(std::u16string_view(pPath + wExt), u"qsf")) {
        bLibWarningById(hDlg, 2505, 21103, 25753);
        return 1;
    }
    // The text between the two offsets without the dot, or an empty name when the extension does
    // not lie behind the name.
    const std::u16string base(pPath + wName, wExt > wName ? wExt - wName - 1 : 0);
    // One message is chosen, for the first rule that is broken. The fixed rules come before
    // EntryNameRefusal, which brings its own text.
    UINT refusal = 0;
    if (!bHasNoInvalidNameChars(base.c_str())) refusal = 25751;
    else if (!bHasNoControlChars(base.c_str())) refusal = 25768;
    else if (base.size() >= LIB_NAME_CCH) refusal = 25752;
    if (refusal) {
        bLibWarningById(hDlg, 2505, 21103, refusal);
        return 1;
    }
    if (const std::u16string text = EntryNameRefusal(base.c_str()); !text.empty()) {
        bLibWarningText(hDlg, 2505, 21103, text.c_str());
        return 1;
    }
    return 2;
}

INT_PTR CALLBACK LibrarySaveDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_INITDIALOG) {
        vSaveInit(hDlg, lParam);
        return TRUE;
    }
    LIBDIALOGCONTEXT* c = Ctx(hDlg);
    // Some messages arrive before WM_INITDIALOG has created the context or after closing has freed
    // it.
    if (!c) return rxpi::bEndDialogWithoutContext(hDlg, uMsg, wParam);
    INT_PTR result = FALSE;
    // The shared handler comes first, and its result is returned as it is, even FALSE for a
    // message that it has dealt with.
    if (bHandleCommonMessage(c, uMsg, wParam, lParam, &result)) return result;
    if (uMsg != WM_COMMAND) return FALSE;
    const WORD id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case 2505:
    case 2507:
        if (code == EN_CHANGE) {
            // The buffer has the comment's size and serves both fields; the length passed on is
            // the one of the field that changed.
            WCHAR text[LIB_COMMENT_CCH] = {};
            const bool name = id == 2505;
            GetDlgItemTextW(hDlg, id, text, name ? LIB_NAME_CCH : LIB_COMMENT_CCH);
            rx::WCopy(name ? c->szName : c->szComment, name ? LIB_NAME_CCH : LIB_COMMENT_CCH, text);
        }
        return TRUE;
    case 2510: vSaveBrowse(hDlg, c); return TRUE;
    case 2501: vOpenHelpTopic(c); return TRUE;
    case IDOK: vSaveOk(hDlg, c); return TRUE;
    case IDCANCEL: vCloseLibDialog(hDlg, c, IDCANCEL); return TRUE;
    default: return FALSE;
    }
}

INT_PTR CALLBACK LibraryRecallDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_INITDIALOG) {
        vRecallInit(hDlg, lParam);
        return TRUE;
    }
    LIBDIALOGCONTEXT* c = Ctx(hDlg);
    if (!c) return rxpi::bEndDialogWithoutContext(hDlg, uMsg, wParam);
    INT_PTR result = FALSE;
    if (bHandleCommonMessage(c, uMsg, wParam, lParam, &result)) return result;
    if (uMsg != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
    case 2523:
        if (HIWORD(wParam) == LBN_SELCHANGE) {
            const LRESULT sel = SendDlgItemMessageW(hDlg, 2523, LB_GETCURSEL, 0, 0);
            // LB_GETCURSEL answers a negative value when no line is selected; the former selection
            // is then kept.
            if (sel >= 0) c->wSelected = static_cast<SHORT>(sel);
            vSelectShownBlock(c);
            // 62 is every refresh bit but the list's own (63 - 1). Rebuilding the list during a
            // click in it is not needed, as its lines have not changed.
            c->dwRefresh |= 62;
            vRefreshRecall(hDlg);
            vRefreshSummary(c);
        }
        return TRUE;
    // The details dialog gets the sheet's block itself and changes its scope on OK; vRecallCancel
    // can still undo that.
    case 2535: rxpi::iRunSubDialog(hDlg, 2540, reinterpret_cast<LPARAM>(c->dlg.pBlock)); return TRUE;
    case 2521: vOpenHelpTopic(c); return TRUE;
    case IDOK: vRecallOk(hDlg, c); return TRUE;
    case IDCANCEL: vRecallCancel(hDlg, c); return TRUE;
    default: return FALSE;
    }
}

INT_PTR CALLBACK LibraryOrganizeDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_INITDIALOG) {
        vOrganizeInit(hDlg, lParam);
        return TRUE;
    }
    LIBDIALOGCONTEXT* c = Ctx(hDlg);
    if (!c) return rxpi::bEndDialogWithoutContext(hDlg, uMsg, wParam);
    INT_PTR result = FALSE;
    if (bHandleCommonMessage(c, uMsg, wParam, lParam, &result)) return result;
    if (uMsg != WM_COMMAND) return FALSE;
    const WORD id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case 2563:
        if (code == LBN_SELCHANGE) {
            const LRESULT sel = SendDlgItemMessageW(hDlg, 2563, LB_GETCURSEL, 0, 0);
            if (sel >= 0) c->wSelected = static_cast<SHORT>(sel);
            // 62 leaves out the list (1) and the count with the register button (64), since
            // choosing another line changes neither.
            vOrganizeSelectionChanged(hDlg, c, 62);
        }
        return TRUE;
    case 2565:
        if (code == EN_CHANGE) {
            WCHAR text[LIB_NAME_CCH] = {};
            GetDlgItemTextW(hDlg, 2565, text, LIB_NAME_CCH);
            // Texts set by vRefreshOrganize equal szName and stop here, so only real typing goes
            // on to change the list.
            if (std::u16string_view(text) != std::u16string_view(c->szName) && Selected(c)) {
                rx::WCopy(c->szName, LIB_NAME_CCH, text);
                // The typed name shows at once as the selected line.
                HWND list = GetDlgItem(hDlg, 2563);
                // A list box has no message to change a line's text, so the line is deleted and
                // inserted at the same index. Deleting it drops the selection, which is therefore
                // set again. The library entry keeps its old name until the focus leaves the
                // field.
                SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(c->wSelected), 0);
                SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(c->wSelected), reinterpret_cast<LPARAM>(text));
                SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(c->wSelected), 0);
            }
        }
        return TRUE;
    case 2567:
        if (code == EN_CHANGE) GetDlgItemTextW(hDlg, 2567, c->szComment, LIB_COMMENT_CCH);
        return TRUE;
    case 2569: vOrganizeMove(hDlg, c, true); return TRUE;
    case 2570: vOrganizeMove(hDlg, c, false); return TRUE;
    case 2571: vOrganizeDelete(hDlg, c); return TRUE;
    case 2572: vOrganizeRegister(hDlg, c); return TRUE;
    case 2561: vOpenHelpTopic(c); return TRUE;
    // Enter, Escape and the close button take the same path; the id tells vOrganizeClose which one
    // it was.
    case IDOK:
    case IDCANCEL:
    case 2575: vOrganizeClose(hDlg, c, id); return TRUE;
    default: return FALSE;
    }
}

INT_PTR CALLBACK RecallDetailsDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_INITDIALOG) {
        auto* c = rxpi::pCreateWindowContext<RECALLDETAILSCONTEXT>(hDlg);
        if (!c) return TRUE;
        c->dlg.hDlg = hDlg;
        c->dlg.pBlock = reinterpret_cast<UIPARAMBLOCK*>(lParam);
        UIPARAMBLOCK* b = c->dlg.pBlock;
        // Must be known before the first refresh, which passes over box 2543 when it is zero.
        c->bCustomAllowed = bCanRecallCustomSizes(b) ? 1 : 0;
        if (b)
            for (int i = 0; i < 7; ++i) c->abFlag[i] = static_cast<BYTE>(ScopeItem(b, i)->sCurrent != 0);
        c->dwRefresh = 127;
        vRefreshRecallDetails(hDlg);
        if (b && b->dwChangePermission == 0)
            for (WORD id : {2541, 2542, 2543, 2544, 2545, 2546, 2548, 2549, 2550})
                EnableWindow(GetDlgItem(hDlg, id), FALSE);
        // Comes after the refresh and the permission test, so the box ends up cleared and disabled
        // in either case. Its flag is not changed here.
        if (!c->bCustomAllowed) {
            CheckDlgButton(hDlg, 2543, BST_UNCHECKED);
            EnableWindow(GetDlgItem(hDlg, 2543), FALSE);
        }
        return TRUE;
    }
    auto* c = rxpi::pWindowContext<RECALLDETAILSCONTEXT>(hDlg);
    if (!c) return rxpi::bEndDialogWithoutContext(hDlg, uMsg, wParam);
    if (uMsg == WM_HELP || uMsg == WM_CONTEXTMENU) return rxpi::bHandleHelp(hDlg, c->dlg.pBlock, uMsg, wParam, lParam, 5204);
    if (uMsg != WM_COMMAND) return FALSE;
    const WORD id = LOWORD(wParam);
    // A command from one of the check boxes is handled inside this loop; the buttons are handled
    // by the switch after it.
    for (const DETAILBOX& b : kBoxes) {
        if (b.wControl != id) continue;
        // The box has already changed its own mark when the command arrives, so its state is read
        // and not toggled.
        const BYTE on = IsDlgButtonChecked(hDlg, id) == BST_CHECKED ? 1 : 0;
        if (on != c->abFlag[b.iFlag]) {
            c->abFlag[b.iFlag] = on;
            c->dwRefresh |= 1u << b.iFlag;
            vRefreshRecallDetails(hDlg);
        }
        return TRUE;
    }
    switch (id) {
    case 2549:
    case 2550:
        // 2549 turns on the seven flags, and 2550 takes the defaults from the block, or zero
        // without one.
        for (int i = 0; i < 7; ++i)
            c->abFlag[i] = id == 2549 ? 1 : static_cast<BYTE>(c->dlg.pBlock && ScopeItem(c->dlg.pBlock, i)->sDefault != 0);
        c->dwRefresh |= 127;
        vRefreshRecallDetails(hDlg);
        return TRUE;
    case IDOK:
        // The block receives the flags here for the first time, which is why IDCANCEL has nothing
        // to restore.
        if (c->dlg.pBlock)
            for (int i = 0; i < 7; ++i) ScopeItem(c->dlg.pBlock, i)->sCurrent = c->abFlag[i];
        // The context is freed before the dialog ends; messages that still arrive find none and
        // take the path without a context.
        rxpi::vFreeWindowContext(hDlg);
        EndDialog(hDlg, IDOK);
        return TRUE;
    case IDCANCEL:
        rxpi::vFreeWindowContext(hDlg);
        EndDialog(hDlg, IDCANCEL);
        return TRUE;
    default: return FALSE;
    }
}

// ---- refresh handlers of the pages' table ----------------------------------------------------------

namespace {

// An id that is not in the rows gives 0, which marks nothing.
DWORD BitOf(const std::initializer_list<std::pair<WORD, DWORD>>& rows, WORD id) {
    for (const auto& [control, bit] : rows)
        if (control == id) return bit;
    return 0;
}

// Marks the control's bit and refreshes at once, together with bits still waiting. A window
// without a context is left alone.
INT MarkAndRefresh(HWND hDlg, DWORD bit, void (*refresh)(HWND)) {
    if (LIBDIALOGCONTEXT* c = Ctx(hDlg)) {
        c->dwRefresh |= bit;
        refresh(hDlg);
    }
    return 0;
}

}  // namespace

INT LibrarySaveRefreshItem(HWND hDlg, WORD wControl, WORD) {
    // The bits paired with the ids must match those that vRefreshSave tests, for example 8 for the
    // folder field 2509.
    return MarkAndRefresh(hDlg, BitOf({{2503, 1}, {2505, 2}, {2507, 4}, {2509, 8}, {2510, 16}}, wControl), vRefreshSave);
}

INT LibraryRecallRefreshItem(HWND hDlg, WORD wControl, WORD) {
    // Recall has its own numbering: the name is 8 and the comment 16, where the save and organize
    // dialogs use 2 and 4.
    return MarkAndRefresh(hDlg, BitOf({{2523, 1}, {2525, 8}, {2527, 16}, {2529, 32}, {2535, 4}}, wControl),
                          vRefreshRecall);
}

INT LibraryOrganizeRefreshItem(HWND hDlg, WORD wControl, WORD) {
    return MarkAndRefresh(hDlg,
                          BitOf({{2563, 1}, {2565, 2}, {2567, 4}, {2569, 8}, {2570, 16}, {2571, 32}, {2572, 64}},
                                wControl),
                          vRefreshOrganize);
}

INT RecallDetailsRefreshItem(HWND hDlg, WORD wControl, WORD) {
    auto* c = rxpi::pWindowContext<RECALLDETAILSCONTEXT>(hDlg);
    if (!c) return 0;
    // A control that is not in kBoxes adds no bit, and the refresh then handles just what was
    // already marked.
    for (const DETAILBOX& b : kBoxes)
        if (b.wControl == wControl) c->dwRefresh |= 1u << b.iFlag;
    vRefreshRecallDetails(hDlg);
    return 0;
}
