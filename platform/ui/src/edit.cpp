// The EDIT class: text, selection, limit, password style, number style,
// typing, clipboard and undo, with EN_ notifications.
#include <algorithm>

#include "internal.h"

namespace rx::ui::detail {

namespace {

// The clipboard of the process, for copy, cut and paste between edits.
std::u16string& Clipboard() {
    static std::u16string c;
    return c;
}

// The text itself is kept in the Window; this holds what an edit adds to it. anchor and caret are
// offsets in UTF-16 units into that text: anchor is the fixed end of the selection, caret the
// moving one, and either may be the larger. Equal values mean no selection.
struct EditData : ControlData {
    DWORD anchor = 0;
    DWORD caret = 0;
    DWORD limit = 0x7FFF;
    WCHAR passwordChar = 0;
    bool modified = false;
    bool focused = false;
    bool canUndo = false;
    std::u16string undoText;
    DWORD undoAnchor = 0, undoCaret = 0;

    // With anchor 7 and caret 3 the selection runs from 3 up to, but not including, 7.
    DWORD SelStart() const { return std::min(anchor, caret); }
    DWORD SelEnd() const { return std::max(anchor, caret); }

    void Describe(HWND hwnd, WindowView& v) const override {
        WindowPtr w = Find(hwnd);
        v.kind = ControlKind::Edit;
        v.selStart = SelStart();
        v.selEnd = SelEnd();
        v.limit = limit;
        v.passwordChar = passwordChar;
        // Read from the window style, the one place the read-only state is kept; a window that is
        // no longer found reports false.
        v.readOnly = w && (w->style & ES_READONLY);
    }
};

// Brings both ends of the selection back inside a text of len units, so that later offsets into it
// are valid: anchor 7 and caret 3 in a text of 5 become 5 and 3.
void Clamp(EditData& d, size_t len) {
    d.anchor = std::min<DWORD>(d.anchor, static_cast<DWORD>(len));
    d.caret = std::min<DWORD>(d.caret, static_cast<DWORD>(len));
}

// Only the ASCII letters change, by the 32 between the two cases ('a' 97 to 'A' 65); an accented
// letter stays as typed. With both styles set, upper case wins for small letters, while capitals
// are lowered.
char16_t Convert(const Window& w, char16_t c) {
    if ((w.style & ES_UPPERCASE) && c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    if ((w.style & ES_LOWERCASE) && c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
    return c;
}

// Must run before the text or selection changes. There is one level: each call overwrites the
// state saved before.
void SaveUndo(EditData& d, const Window& w) {
    d.undoText = w.text;
    d.undoAnchor = d.anchor;
    d.undoCaret = d.caret;
    d.canUndo = true;
}

// Replaces the selection by `text`, keeping the limit; answers false when
// the text had to be cut (EN_MAXTEXT). Notifies EN_UPDATE and EN_CHANGE
// when the text changed.
bool ReplaceSelection(HWND hwnd, Window& w, EditData& d, std::u16string text, bool notify = true) {
    Clamp(d, w.text.size());
    for (char16_t& c : text) c = Convert(w, c);
    if (!(w.style & ES_MULTILINE)) {
        // A single-line edit takes the text up to the first line break.
        size_t cut = text.find_first_of(u"\r\n");
        if (cut != std::u16string::npos) text.resize(cut);
    }
    DWORD s = d.SelStart(), e = d.SelEnd();
    // What stays once the selection is gone counts against the limit. With 8 units, 2 of them
    // selected, and a limit of 10, 6 remain, so an insertion of 7 is cut to 4.
    size_t remaining = w.text.size() - (e - s);
    bool fits = true;
    if (remaining + text.size() > d.limit) {
        // WM_SETTEXT does not apply the limit, so the remaining text can already exceed it; the
        // test keeps the unsigned difference from wrapping and gives no room instead.
        size_t room = d.limit > remaining ? d.limit - remaining : 0;
        text.resize(std::min(text.size(), room));
        fits = false;
    }
    // Nothing to insert and nothing to delete: the saved undo state and the modified flag stay,
    // and no change is notified. With a selection, an empty text goes on and deletes it.
    if (text.empty() && s == e) {
        if (!fits) NotifyCommand(hwnd, EN_MAXTEXT);
        return fits;
    }
    SaveUndo(d, w);
    w.text.replace(s, e - s, text);
    // The caret ends up behind the inserted text with nothing selected.
    d.anchor = d.caret = static_cast<DWORD>(s + text.size());
    d.modified = true;
    Invalidate(hwnd);
    if (!fits) NotifyCommand(hwnd, EN_MAXTEXT);
    if (notify) EditNotifyChange(hwnd);
    return fits;
}

// The ends are bounded in local copies, as d is const here and the text may have become shorter
// than the stored offsets.
std::u16string Selected(const Window& w, const EditData& d) {
    DWORD s = std::min<DWORD>(d.SelStart(), static_cast<DWORD>(w.text.size()));
    DWORD e = std::min<DWORD>(d.SelEnd(), static_cast<DWORD>(w.text.size()));
    return w.text.substr(s, e - s);
}

}  // namespace

std::unique_ptr<ControlData> MakeEditData() { return std::make_unique<EditData>(); }

// Called after the text has changed, so a parent that reads the edit in either notification gets
// the new text. EN_UPDATE comes first.
void EditNotifyChange(HWND edit) {
    NotifyCommand(edit, EN_UPDATE);
    NotifyCommand(edit, EN_CHANGE);
}

// Typing, deleting, pasting and EM_REPLACESEL all go through ReplaceSelection, which keeps the
// limit, the undo state and the notifications; WM_SETTEXT and undo write the text themselves.
LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    WindowPtr w = Find(hwnd);
    auto* d = DataOf<EditData>(hwnd);
    if (!w || !d) return DefWindowProcW(hwnd, msg, wp, lp);
    bool readOnly = (w->style & ES_READONLY) != 0;
    bool password = (w->style & ES_PASSWORD) != 0;
    switch (msg) {
    case WM_CREATE:
        if (password) d->passwordChar = u'*';
        if (w->style & ES_MULTILINE) d->limit = 0xFFFFFFFFu;
        // The text given at creation is already in the window and gets the same case conversion as
        // typed text.
        for (char16_t& c : w->text) c = Convert(*w, c);
        return 0;
    case WM_SETTEXT: {
        // In place: a text set again keeps its storage.
        if (lp) w->text.assign(reinterpret_cast<LPCWSTR>(lp), rx::WLen(reinterpret_cast<LPCWSTR>(lp)));
        else w->text.clear();
        if (w->style & (ES_UPPERCASE | ES_LOWERCASE))
            for (char16_t& c : w->text) c = Convert(*w, c);
        // The old offsets and the undo state belong to the replaced text, so they are dropped with
        // it.
        d->anchor = d->caret = 0;
        d->modified = false;
        d->canUndo = false;
        InvalidateWindow(*w, nullptr, true);
        // A multiline edit sends no EN_CHANGE for WM_SETTEXT, as in Windows.
        if (!(w->style & ES_MULTILINE)) EditNotifyChange(hwnd);
        return TRUE;
    }
    case EM_GETSEL: {
        Clamp(*d, w->text.size());
        DWORD s = d->SelStart(), e = d->SelEnd();
        if (wp) *reinterpret_cast<DWORD*>(wp) = s;
        if (lp) *reinterpret_cast<DWORD*>(lp) = e;
        // The result has 16 bits for each end (2 and 5 give 0x00050002), so larger positions
        // answer -1; the pointers have received the full values by then.
        if (s > 0xFFFF || e > 0xFFFF) return -1;
        return MAKELRESULT(s, e);
    }
    case EM_SETSEL: {
        DWORD len = static_cast<DWORD>(w->text.size());
        int start = static_cast<int>(wp), end = static_cast<int>(lp);
        // A start of -1 drops the selection and leaves the caret in place. An end of -1 means the
        // end of the text, so 0 and -1 select everything.
        if (start == -1) {
            Clamp(*d, len);
            d->anchor = d->caret;
        } else {
            DWORD s = start < 0 ? 0 : std::min<DWORD>(static_cast<DWORD>(start), len);
            DWORD e = end < 0 ? len : std::min<DWORD>(static_cast<DWORD>(end), len);
            d->anchor = s;
            d->caret = e;
        }
        Invalidate(hwnd);
        return 0;
    }
    case EM_REPLACESEL: {
        // No read-only test here: that style stops the user's editing, not a program's
        // replacement.
        std::u16string t = lp ? FromW(reinterpret_cast<LPCWSTR>(lp)) : std::u16string();
        ReplaceSelection(hwnd, *w, *d, std::move(t));
        if (!wp) d->canUndo = false;
        return 0;
    }
    case EM_LIMITTEXT:
        // Zero asks for the largest limit. A text already longer than a new limit is kept; only
        // later insertions are cut.
        d->limit = wp ? static_cast<DWORD>(wp) : ((w->style & ES_MULTILINE) ? 0xFFFFFFFFu : 0x7FFFFFFEu);
        return 0;
    case EM_GETLIMITTEXT: return d->limit;
    case EM_SETPASSWORDCHAR:
        d->passwordChar = static_cast<WCHAR>(wp);
        // The style follows the character because copy and cut test ES_PASSWORD, not passwordChar.
        if (wp) w->style |= ES_PASSWORD;
        else w->style &= ~static_cast<DWORD>(ES_PASSWORD);
        Invalidate(hwnd);
        return 0;
    case EM_GETPASSWORDCHAR: return d->passwordChar;
    case EM_SETREADONLY:
        if (wp) w->style |= ES_READONLY;
        else w->style &= ~static_cast<DWORD>(ES_READONLY);
        Invalidate(hwnd);
        return TRUE;
    case EM_GETMODIFY: return d->modified ? TRUE : FALSE;
    case EM_SETMODIFY: d->modified = wp != 0; return 0;
    case EM_CANUNDO: return d->canUndo ? TRUE : FALSE;
    case EM_EMPTYUNDOBUFFER: d->canUndo = false; return 0;
    case EM_UNDO:
    case WM_UNDO: {
        if (!d->canUndo || readOnly) return FALSE;
        // Undo swaps the current text and selection with the saved ones and leaves canUndo set, so
        // a second undo brings the undone change back.
        std::u16string redo = w->text;
        DWORD ra = d->anchor, rc = d->caret;
        w->text = d->undoText;
        d->anchor = d->undoAnchor;
        d->caret = d->undoCaret;
        d->undoText = std::move(redo);
        d->undoAnchor = ra;
        d->undoCaret = rc;
        d->modified = true;
        Invalidate(hwnd);
        EditNotifyChange(hwnd);
        return TRUE;
    }
    case EM_GETLINECOUNT:
        if (!(w->style & ES_MULTILINE)) return 1;
        return 1 + std::count(w->text.begin(), w->text.end(), u'\n');
    case EM_LINELENGTH:
        if (!(w->style & ES_MULTILINE)) return static_cast<LRESULT>(w->text.size());
        {
            // wp is a character position, not a line number; a negative one means the caret's
            // line.
            size_t at = std::min<size_t>(static_cast<size_t>(static_cast<int>(wp) < 0 ? d->caret : wp), w->text.size());
            // The line starts after the last '\n' before the position. In "ab\r\ncd" position 5
            // finds the '\n' at 3, so the line runs from 4 to 6 and its length is 2. The b >= at
            // test covers position 0.
            size_t b = w->text.rfind(u'\n', at ? at - 1 : 0);
            b = (b == std::u16string::npos || b >= at) ? 0 : b + 1;
            size_t e = w->text.find_first_of(u"\r\n", b);
            if (e == std::u16string::npos) e = w->text.size();
            return static_cast<LRESULT>(e - b);
        }
    case EM_GETLINE: {
        auto* buf = reinterpret_cast<WCHAR*>(lp);
        if (!buf) return 0;
        // The caller puts the buffer's size in its first WORD, which must be read before the copy
        // overwrites it. No terminating null is written; the result is the count copied.
        WORD max = *reinterpret_cast<WORD*>(buf);
        size_t line = wp, b = 0;
        for (size_t i = 0; i < line; ++i) {
            size_t n = w->text.find(u'\n', b);
            if (n == std::u16string::npos) return 0;
            b = n + 1;
        }
        size_t e = w->text.find_first_of(u"\r\n", b);
        if (e == std::u16string::npos) e = w->text.size();
        size_t n = std::min<size_t>(e - b, max);
        std::copy_n(w->text.data() + b, n, buf);
        return static_cast<LRESULT>(n);
    }
    case EM_GETRECT:
        if (lp) {
            RECT r = ClientRectOf(*w);
            InflateRect(&r, -1, -1);
            *reinterpret_cast<RECT*>(lp) = r;
        }
        return 0;
    case EM_SCROLLCARET: return TRUE;
    case WM_CHAR: {
        char16_t c = static_cast<char16_t>(wp);
        switch (c) {
        case 1:  // select all
            d->anchor = 0;
            d->caret = static_cast<DWORD>(w->text.size());
            Invalidate(hwnd);
            return 0;
        // Ctrl+C, V, X and Z arrive as these control codes and are sent on as messages, whose
        // handlers make the password and read-only tests.
        case 3: Send(hwnd, WM_COPY); return 0;
        case 22: Send(hwnd, WM_PASTE); return 0;
        case 24: Send(hwnd, WM_CUT); return 0;
        case 26: Send(hwnd, WM_UNDO); return 0;
        case 8:
            if (readOnly) return 0;
            Clamp(*d, w->text.size());
            if (d->anchor == d->caret) {
                if (d->caret == 0) return 0;
                // With no selection, backspace selects the character before the caret, then
                // deletes it like any selection.
                d->anchor = d->caret - 1;
            }
            ReplaceSelection(hwnd, *w, *d, u"");
            return 0;
        case u'\r':
            if ((w->style & ES_MULTILINE) && (w->style & ES_WANTRETURN) && !readOnly)
                ReplaceSelection(hwnd, *w, *d, u"\r\n");
            return 0;
        default: break;
        }
        // Other control characters, such as Tab, are never inserted.
        if (c < 32 || readOnly) return 0;
        if ((w->style & ES_NUMBER) && (c < u'0' || c > u'9')) {
            MessageBeep(MB_OK);
            return 0;
        }
        ReplaceSelection(hwnd, *w, *d, std::u16string(1, c));
        return 0;
    }
    case WM_KEYDOWN: {
        Clamp(*d, w->text.size());
        switch (wp) {
        // Delete produces no WM_CHAR, so it is handled here; backspace does and is handled there,
        // which keeps it from acting twice.
        case VK_DELETE:
            if (readOnly) return 0;
            if (d->anchor == d->caret) {
                if (d->caret >= w->text.size()) return 0;
                d->caret = d->caret + 1;
            }
            ReplaceSelection(hwnd, *w, *d, u"");
            return 0;
        // A move takes the anchor along, so it also drops the selection.
        case VK_LEFT: d->caret = d->caret ? d->caret - 1 : 0; d->anchor = d->caret; break;
        case VK_RIGHT:
            d->caret = std::min<DWORD>(d->caret + 1, static_cast<DWORD>(w->text.size()));
            d->anchor = d->caret;
            break;
        case VK_HOME: d->anchor = d->caret = 0; break;
        case VK_END: d->anchor = d->caret = static_cast<DWORD>(w->text.size()); break;
        default: return 0;
        }
        Invalidate(hwnd);
        return 0;
    }
    case WM_COPY:
        if (!password && d->SelStart() != d->SelEnd()) Clipboard() = Selected(*w, *d);
        return 0;
    case WM_CUT:
        if (password || readOnly || d->SelStart() == d->SelEnd()) return 0;
        Clipboard() = Selected(*w, *d);
        ReplaceSelection(hwnd, *w, *d, u"");
        return 0;
    case WM_CLEAR:
        if (readOnly || d->SelStart() == d->SelEnd()) return 0;
        ReplaceSelection(hwnd, *w, *d, u"");
        return 0;
    case WM_PASTE: {
        if (readOnly || Clipboard().empty()) return 0;
        // A copy is moved into the edit, so the clipboard can be pasted again.
        std::u16string t = Clipboard();
        if (w->style & ES_NUMBER) {
            // One character that is not a digit refuses the whole paste: "12a" inserts nothing.
            bool digits = std::all_of(t.begin(), t.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
            if (!digits) {
                MessageBeep(MB_OK);
                return 0;
            }
        }
        ReplaceSelection(hwnd, *w, *d, std::move(t));
        return 0;
    }
    case WM_SETFOCUS:
        d->focused = true;
        Invalidate(hwnd);
        NotifyCommand(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        d->focused = false;
        Invalidate(hwnd);
        NotifyCommand(hwnd, EN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        return 0;
    case WM_ENABLE: Invalidate(hwnd); return 0;
    // DLGC_WANTARROWS keeps the dialog from using the arrow keys to move the focus; DLGC_HASSETSEL
    // tells it that the edit takes EM_SETSEL, so that tabbing in can select the text.
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    default: return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace rx::ui::detail
