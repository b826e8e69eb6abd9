// What a person does: each action produces the messages Windows produces
// for it.
#include <algorithm>
#include <atomic>

#include "rx/uiactions.h"

#include "internal.h"

namespace rx::ui::detail {

namespace {

// A modal dialog or box above the window's top window blocks it.
bool BlockedByModal(HWND hwnd) {
    Global& g = G();
    HWND root = RootOf(hwnd);
    // Only the last entry of the stack blocks. An empty stack blocks nothing, and the test must
    // come before back(), which is undefined on an empty container.
    if (g.modalStack.empty()) return false;
    HWND top = g.modalStack.back();
    if (root == top) return false;
    // A window owned by the modal dialog (a box it opened) is reachable too.
    for (HWND r = root; r;) {
        // Climbs from root to owner's root. With dialog D on top and box B owned by D, r starts at
        // B, its owner equals D, and B is reachable. A main window without an owner ends the loop
        // and is blocked, and so does a handle that no longer resolves.
        WindowPtr w = Find(r);
        if (!w) break;
        if (w->owner == top) return false;
        r = w->owner ? RootOf(w->owner) : nullptr;
    }
    return true;
}

void MoveCursorTo(HWND hwnd) {
    RECT r;
    // Edges 100 and 180 give 140. SendHelp, PressKey and RightClick later read this position back
    // with GetCursorPos.
    if (GetWindowRect(hwnd, &r)) SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// The left button goes down on a window of a top window that a dismissed
// menu left inactive: the window is activated first.
void Activate(HWND hwnd) {
    Global& g = G();
    HWND root = RootOf(hwnd);
    if (g.inactiveRoot && g.inactiveRoot == root) {
        // Cleared before the send, so a handler that starts another action on the same top window
        // does not get the activation message a second time.
        g.inactiveRoot = nullptr;
        Send(hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(root), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
    }
    g.active = root;
}

// The common start of most actions. The check comes first, so a refused action leaves the cursor
// and the active window as they were. The final Find is needed because a handler of
// WM_MOUSEACTIVATE may destroy the window.
bool Reach(HWND hwnd) {
    if (!CanUserReach(hwnd)) {
        if (!GetLastError()) SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    MoveCursorTo(hwnd);
    Activate(hwnd);
    return Find(hwnd) != nullptr;
}

// Climbs to the nearest dialog without DS_CONTROL, so a control on an embedded page yields the
// dialog around the page. A window without WS_CHILD ends the climb and counts only if it is a
// dialog itself.
HWND DialogOf(HWND hwnd) {
    for (HWND h = hwnd; h;) {
        WindowPtr w = Find(h);
        if (!w) return nullptr;
        if (w->isDialog && !(w->style & DS_CONTROL)) return h;
        if (!(w->style & WS_CHILD)) return w->isDialog ? h : nullptr;
        h = w->parent;
    }
    return nullptr;
}

// The counterpart of DialogOf: it stops at the nearest dialog that has DS_CONTROL. The window
// itself is tested first, so a page handle returns itself.
HWND PageOf(HWND hwnd) {
    for (HWND h = hwnd; h;) {
        WindowPtr w = Find(h);
        if (!w) return nullptr;
        if (w->isDialog && (w->style & DS_CONTROL)) return h;
        if (!(w->style & WS_CHILD)) return nullptr;
        h = w->parent;
    }
    return nullptr;
}

// Sets the error, so that an action can simply return false on the wrong class. Plain IsClass
// serves where another class is a normal case.
bool IsA(HWND hwnd, std::u16string_view cls) {
    if (IsClass(hwnd, cls)) return true;
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

void SendHelp(HWND hwnd) {
    // The structure lives on this stack frame and the message carries its address, so a handler
    // must copy whatever it wants to keep.
    HELPINFO hi{};
    hi.cbSize = sizeof(hi);
    hi.iContextType = HELPINFO_WINDOW;
    hi.iCtrlId = GetDlgCtrlID(hwnd);
    hi.hItemHandle = hwnd;
    hi.dwContextId = 0;
    GetCursorPos(&hi.MousePos);
    Send(hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
}

// A key that no dialog took: WM_KEYDOWN (WM_CHAR for the space bar outside
// buttons), WM_KEYUP.
void DeliverKey(HWND hwnd, UINT vk) {
    // Each message can destroy the window, hence the Find before the next one. A space in an edit
    // gives WM_KEYDOWN, WM_CHAR, WM_KEYUP; in a button it gives only the first and the last.
    Send(hwnd, WM_KEYDOWN, vk, 1);
    if (Find(hwnd) && vk == VK_SPACE && !IsClass(hwnd, u"BUTTON")) Send(hwnd, WM_CHAR, u' ', 1);
    if (Find(hwnd)) Send(hwnd, WM_KEYUP, vk, 1);
}

std::atomic<rx::ui::PreTranslateHook> g_preTranslate{nullptr};

// The application framework's pre-translation of an input message.
bool PreTranslateInput(MSG* m) {
    // Loaded once, so the null test and the call use the same pointer even if SetPreTranslateHook
    // swaps it in between.
    rx::ui::PreTranslateHook hook = g_preTranslate.load();
    return hook && hook(m);
}

}  // namespace

}  // namespace rx::ui::detail

using namespace rx::ui::detail;
using namespace rx::ui;

namespace rx::ui {

// Changes nothing but the last error, so it can also be used as a pure question, as ClickUpDown
// does for the buddy. A dead handle gives ERROR_INVALID_WINDOW_HANDLE; a hidden, disabled or
// blocked window gives ERROR_ACCESS_DENIED.
bool CanUserReach(HWND hwnd) {
    SetLastError(0);
    if (!Find(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (!EffectivelyVisible(hwnd) || !EffectivelyEnabled(hwnd)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (BlockedByModal(hwnd)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

bool UserFocus(HWND hwnd) {
    if (!Reach(hwnd)) return false;
    if (GetFocus() != hwnd) SetFocus(hwnd);
    // Read back rather than assumed, since focus handlers may move the focus elsewhere.
    return GetFocus() == hwnd;
}

bool Click(HWND hwnd) {
    if (!Reach(hwnd)) return false;
    if (IsClass(hwnd, u"STATIC")) {
        Send(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        if (Find(hwnd)) Send(hwnd, WM_LBUTTONUP, 0, 0);
        return true;
    }
    if (!IsA(hwnd, u"BUTTON")) return false;
    Send(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    // The press may destroy the window, and then no release is sent. The click still counts as
    // done.
    if (Find(hwnd)) Send(hwnd, WM_LBUTTONUP, 0, 0);
    return true;
}

bool ClickDlgItem(HWND dlg, int id) {
    HWND item = GetDlgItem(dlg, id);
    if (!item) return false;
    return Click(item);
}

bool Type(HWND edit, std::u16string_view text) {
    if (!Reach(edit)) return false;
    // The caret moves to the end only when the edit gains the focus here. An edit that already has
    // it keeps its selection, and ReplaceText depends on that: its select-all must survive until
    // the first character arrives.
    if (GetFocus() != edit) {
        SetFocus(edit);
        if (GetFocus() != edit) return false;
        int len = GetWindowTextLengthW(edit);
        Send(edit, EM_SETSEL, static_cast<WPARAM>(len), len);
    }
    for (char16_t c : text) {
        // A character's handler may destroy the edit. The result is then false, although the
        // earlier characters were delivered.
        if (!Find(edit)) return false;
        Send(edit, WM_CHAR, c, 1);
    }
    return true;
}

bool ReplaceText(HWND edit, std::u16string_view text) {
    if (!Reach(edit)) return false;
    if (GetFocus() != edit) {
        SetFocus(edit);
        if (GetFocus() != edit) return false;
    }
    Send(edit, EM_SETSEL, 0, -1);
    if (text.empty()) {
        // With no character to overwrite the selection, a backspace (8) deletes it.
        Send(edit, WM_CHAR, 8, 1);
        return true;
    }
    return Type(edit, text);
}

bool PressKey(HWND hwnd, UINT vk) {
    if (!Reach(hwnd)) return false;
    // F1 skips the hook and the dialog manager. On a page whose parent has a visible, enabled
    // IDHELP button, that button's command is sent; otherwise the control gets WM_HELP.
    if (vk == VK_F1) {
        HWND page = PageOf(hwnd);
        HWND sheet = page ? GetParent(page) : nullptr;
        HWND help = sheet ? GetDlgItem(sheet, IDHELP) : nullptr;
        if (help && IsWindowEnabled(help) && EffectivelyVisible(help)) {
            Send(sheet, WM_COMMAND, MAKEWPARAM(IDHELP, BN_CLICKED), reinterpret_cast<LPARAM>(help));
        } else {
            SendHelp(hwnd);
        }
        return true;
    }
    // Through the message loop: the pre-translation first, then the dialog
    // manager of the window's dialog, else the window itself.
    MSG m{};
    m.hwnd = hwnd;
    m.message = WM_KEYDOWN;
    m.wParam = vk;
    m.lParam = 1;
    GetCursorPos(&m.pt);
    // The first taker ends the key's path. The result is true either way: it says that the key was
    // pressed, not that something reacted.
    if (PreTranslateInput(&m)) return true;
    if (HWND dlg = DialogOf(hwnd); dlg && IsDialogMessageW(dlg, &m)) return true;
    DeliverKey(hwnd, vk);
    return true;
}

bool SelectComboItem(HWND combo, int index) {
    if (!Reach(combo) || !IsA(combo, u"COMBOBOX")) return false;
    if (GetFocus() != combo) {
        SetFocus(combo);
        if (GetFocus() != combo) return false;
    }
    return ComboUserSelect(combo, index);
}

bool SelectComboString(HWND combo, std::u16string_view text) {
    if (!IsA(combo, u"COMBOBOX")) return false;
    // The message needs a terminated string, which a string_view does not promise. The start index
    // -1 makes the search cover the list from its first item.
    std::u16string t(text);
    int i = static_cast<int>(Send(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(t.c_str())));
    if (i < 0) {
        SetLastError(ERROR_INVALID_INDEX);
        return false;
    }
    return SelectComboItem(combo, i);
}

bool SelectListBoxItem(HWND listbox, int index, bool doubleClick) {
    if (!Reach(listbox) || !IsA(listbox, u"LISTBOX")) return false;
    if (GetFocus() != listbox) {
        SetFocus(listbox);
        if (GetFocus() != listbox) return false;
    }
    return ListBoxUserSelect(listbox, index, doubleClick);
}

bool SelectListBoxString(HWND listbox, std::u16string_view text) {
    if (!IsA(listbox, u"LISTBOX")) return false;
    std::u16string t(text);
    int i = static_cast<int>(Send(listbox, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(t.c_str())));
    if (i < 0) {
        SetLastError(ERROR_INVALID_INDEX);
        return false;
    }
    return SelectListBoxItem(listbox, i);
}

bool ClickListViewItem(HWND listview, int index, bool doubleClick) {
    if (!Reach(listview) || !IsA(listview, WC_LISTVIEWW)) return false;
    return ListViewUserClick(listview, index, doubleClick);
}

bool ClickListViewColumn(HWND listview, int column) {
    if (!Reach(listview) || !IsA(listview, WC_LISTVIEWW)) return false;
    return ListViewUserColumnClick(listview, column);
}

bool ClickUpDown(HWND updown, int steps) {
    if (!Reach(updown) || !IsA(updown, UPDOWN_CLASSW) || steps == 0) return false;
    HWND buddy = reinterpret_cast<HWND>(Send(updown, UDM_GETBUDDY, 0, 0));
    if (buddy && CanUserReach(buddy) && GetFocus() != buddy) SetFocus(buddy);
    // Steps of -3 make three calls with -1; 20000 is cut to 10000. The end of the scroll is
    // reported once, after the last step.
    int n = std::min(std::abs(steps), 10000);
    for (int i = 0; i < n && Find(updown); ++i) UpDownUserStep(updown, steps > 0 ? 1 : -1);
    if (Find(updown)) UpDownEndScroll(updown);
    return true;
}

bool MoveTrackbar(HWND trackbar, int pos) {
    if (!Reach(trackbar) || !IsA(trackbar, TRACKBAR_CLASSW)) return false;
    if (GetFocus() != trackbar) SetFocus(trackbar);
    return TrackbarUserMove(trackbar, pos);
}

bool ScrollBarAction(HWND scrollbar, int code, int thumbPos) {
    // SB_ENDSCROLL lies above SB_BOTTOM, so a caller cannot pass it; for scroll bar controls it is
    // sent below.
    if (!Reach(scrollbar) || code < SB_LINEUP || code > SB_BOTTOM) return false;
    // A list view's own horizontal scroll bar.
    if (IsA(scrollbar, WC_LISTVIEWW)) {
        Send(scrollbar, WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(std::max(0, thumbPos))), 0);
        return true;
    }
    if (!IsA(scrollbar, u"SCROLLBAR")) return false;
    WindowPtr w = Find(scrollbar);
    if (!w->parent) return false;
    UINT msg = (w->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    WORD pos = 0;
    if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
        int p = ScrollBarClampedPos(scrollbar, thumbPos);
        // Stored before the send, so the full position is there while the parent handles the
        // message. The message holds only 16 bits: 70000 would arrive as 4464.
        SetTrackPos(scrollbar, p);
        pos = static_cast<WORD>(p);
    }
    Send(w->parent, msg, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(scrollbar));
    // The first message may have destroyed the bar or its parent, so both are checked again.
    if (Find(scrollbar) && IsWindow(w->parent)) Send(w->parent, msg, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(scrollbar));
    return true;
}

bool SelectTab(HWND sheetOrTab, int index) {
    HWND tab = sheetOrTab;
    // Anything that is not a tab control is taken for a property sheet and asked for its tab.
    if (!IsClass(sheetOrTab, WC_TABCONTROLW)) tab = reinterpret_cast<HWND>(Send(sheetOrTab, PSM_GETTABCONTROL, 0, 0));
    if (!tab || !Reach(tab)) return false;
    return TabUserSelect(tab, index);
}

bool SelectTabByText(HWND tab, std::u16string_view text) {
    if (!IsClass(tab, WC_TABCONTROLW)) return false;
    auto bare = [](std::u16string_view s) {
        std::u16string out;
        for (size_t i = 0; i < s.size(); ++i) {
            // Drops the mnemonic mark and keeps the character after it: "&General" becomes
            // "General", "A && B" becomes "A & B". Both sides are stripped, so the caller may
            // write the mark or not. Among equal captions the first wins.
            if (s[i] == u'&' && i + 1 < s.size()) ++i;
            out += s[i];
        }
        return out;
    };
    const std::u16string wanted = bare(text);
    const int n = static_cast<int>(Send(tab, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        WCHAR caption[256] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = caption;
        item.cchTextMax = 256;
        if (Send(tab, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item)) &&
            bare(caption) == wanted)
            return SelectTab(tab, i);
    }
    SetLastError(ERROR_INVALID_INDEX);
    return false;
}

HWND DialogTabControl(HWND dlg) {
    HWND found = nullptr;
    for (HWND d : Descendants(dlg)) {
        if (!IsClass(d, WC_TABCONTROLW) || !IsWindowVisible(d)) continue;
        if (found) return nullptr;  // more than one: name it by its id
        found = d;
    }
    return found;
}

bool RightClick(HWND hwnd) {
    if (!Reach(hwnd)) return false;
    POINT pt;
    GetCursorPos(&pt);
    Send(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(pt.x, pt.y));
    return true;
}

bool AskHelp(HWND hwnd) {
    if (!Reach(hwnd)) return false;
    SendHelp(hwnd);
    return true;
}

bool MouseMessage(HWND hwnd, POINT client, UINT msg, WPARAM keys) {
    // Relies on the message numbers being contiguous: the range holds the move, the left button's
    // down, up and double click, and the right button's down and up.
    if (msg < WM_MOUSEMOVE || msg > WM_RBUTTONUP) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!CanUserReach(hwnd)) return false;
    POINT screen = client;
    ClientToScreen(hwnd, &screen);
    // Reach is not used here, because it would put the cursor in the window's centre instead of at
    // the given point.
    SetCursorPos(screen.x, screen.y);
    if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) Activate(hwnd);
    if (!Find(hwnd)) return false;
    MSG m{};
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = keys;
    // The casts keep the low 16 bits, so a client x of -5 travels as 0xFFFB and reads back as -5
    // when taken as signed.
    m.lParam = MAKELPARAM(static_cast<WORD>(client.x), static_cast<WORD>(client.y));
    m.pt = screen;
    if (PreTranslateInput(&m) || !Find(hwnd)) return true;
    Send(hwnd, msg, keys, m.lParam);
    return true;
}

bool CloseBox(HWND dlg) {
    WindowPtr w = Find(dlg);
    if (!w || (w->style & WS_CHILD) || BlockedByModal(dlg)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // True means that the request was sent; the window may still refuse to close.
    Send(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
    return true;
}

HWND SheetPage(HWND sheet, int index) {
    return reinterpret_cast<HWND>(Send(sheet, PSM_INDEXTOHWND, static_cast<WPARAM>(index), 0));
}

HWND SheetCurrentPage(HWND sheet) { return reinterpret_cast<HWND>(Send(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }

int SheetPageCount(HWND sheet) {
    HWND tab = reinterpret_cast<HWND>(Send(sheet, PSM_GETTABCONTROL, 0, 0));
    return tab ? static_cast<int>(Send(tab, TCM_GETITEMCOUNT, 0, 0)) : 0;
}

HWND SheetControl(HWND sheet, int id) {
    const int pages = SheetPageCount(sheet);
    for (int i = 0; i < pages; ++i) {
        HWND page = SheetPage(sheet, i);
        // A null handle means the page does not exist yet. Selecting its tab gives the sheet the
        // occasion to create it, so the search can change the current tab even when it finds
        // nothing.
        if (page == nullptr) {
            SelectTab(sheet, i);
            page = SheetPage(sheet, i);
        }
        if (page != nullptr && GetDlgItem(page, id) != nullptr) {
            SelectTab(sheet, i);
            PumpMessages();
            // Looked up again, since selecting the tab and pumping messages run handlers that may
            // have changed the page.
            return GetDlgItem(page, id);
        }
    }
    return nullptr;
}

// Returns the previous hook, so the caller can restore it; null removes the hook.
PreTranslateHook SetPreTranslateHook(PreTranslateHook hook) { return g_preTranslate.exchange(hook); }

}  // namespace rx::ui

// The dialog manager's keys for one dialog: Enter presses the focused push
// button or the dialog's default button (DM_GETDEFID, else IDOK), Escape
// sends IDCANCEL, Tab moves to the next control of the top dialog; a
// control that wants every key gets it itself. Any other message of a
// window of the dialog is delivered to it. FALSE: the message is not for
// this dialog.
BOOL IsDialogMessageW(HWND hDlg, LPMSG lpMsg) {
    if (!lpMsg || !Find(hDlg) || !Find(lpMsg->hwnd)) return FALSE;
    HWND hwnd = lpMsg->hwnd;
    // On FALSE the caller must deliver the message itself, as PressKey does through DeliverKey.
    if (hwnd != hDlg && !IsChild(hDlg, hwnd)) return FALSE;
    if (lpMsg->message != WM_KEYDOWN) {
        Send(hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
        return TRUE;
    }
    const UINT vk = static_cast<UINT>(lpMsg->wParam);
    LRESULT code = Send(hwnd, WM_GETDLGCODE, vk, 0);
    if (vk == VK_ESCAPE && !(code & DLGC_WANTALLKEYS)) {
        HWND cancel = GetDlgItem(hDlg, IDCANCEL);
        // A dialog without a cancel button still gets IDCANCEL, with a null control handle. A
        // disabled button swallows the key.
        if (!cancel || IsWindowEnabled(cancel))
            Send(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return TRUE;
    }
    if (vk == VK_RETURN && !(code & DLGC_WANTALLKEYS)) {
        WindowPtr w = Find(hwnd);
        bool pushButton = w && IsClass(hwnd, u"BUTTON") &&
                          (ButtonType(w->style) == BS_PUSHBUTTON || ButtonType(w->style) == BS_DEFPUSHBUTTON);
        WORD id = IDOK;
        if (pushButton) {
            id = static_cast<WORD>(w->id);
        } else {
            LRESULT def = Send(hDlg, DM_GETDEFID, 0, 0);
            // DM_GETDEFID answers with DC_HASDEFID in the high word and the id in the low word.
            // Without that mark IDOK stays.
            if (HIWORD(def) == DC_HASDEFID) id = LOWORD(def);
        }
        // The messages above may have destroyed the dialog; the key then counts as used.
        if (!Find(hDlg)) return TRUE;
        HWND button = GetDlgItem(hDlg, id);
        if (button && !IsWindowEnabled(button)) return TRUE;
        Send(hDlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        return TRUE;
    }
    if (vk == VK_TAB) {
        // The search runs over the outer dialog, so Tab can leave a page for the controls around
        // it.
        HWND top = DialogOf(hwnd);
        HWND next = GetNextDlgTabItem(top ? top : hDlg, hwnd, FALSE);
        if (next) {
            SetFocus(next);
            if (IsClass(next, u"EDIT")) Send(next, EM_SETSEL, 0, -1);
        }
        return TRUE;
    }
    // Delivered here with TRUE returned, so the caller does not send the key a second time.
    DeliverKey(hwnd, vk);
    return TRUE;
}
