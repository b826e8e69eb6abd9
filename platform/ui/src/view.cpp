// Views of the windows for renderers, tests and the terminal.
#include <cstdio>

#include "rx/uiactions.h"
#include "rx/printable.h"
#include "rx/wstr.h"

#include "internal.h"

using namespace rx::ui::detail;
using namespace rx::ui;

namespace rx::ui {

// Takes a snapshot of one window in stages: generic fields from the window record, then whatever
// the control's own data adds or replaces, then the text of a drop-down list. Returns false and
// leaves `out` untouched when the handle is unknown; otherwise `out` is reset first, so nothing
// from an earlier use remains.
bool GetWindowView(HWND hwnd, WindowView& out) {
    WindowPtr w = Find(hwnd);
    if (!w) return false;
    out = WindowView{};
    out.hwnd = hwnd;
    // WS_CHILD decides which link is reported: a child has a parent and an id, any other window
    // has an owner and id 0.
    out.parent = (w->style & WS_CHILD) ? w->parent : nullptr;
    out.owner = (w->style & WS_CHILD) ? nullptr : w->owner;
    out.className = w->className;
    out.kind = w->isDialog ? ControlKind::Dialog : ControlKind::Window;
    out.id = (w->style & WS_CHILD) ? static_cast<int>(w->id) : 0;
    out.style = w->style;
    out.exStyle = w->exStyle;
    out.text = w->text;
    out.enabled = !(w->style & WS_DISABLED);
    out.visible = (w->style & WS_VISIBLE) != 0;
    // The caller's last error is put back after the reachability test, so that this query does not
    // disturb it.
    DWORD lastError = GetLastError();
    out.reachable = CanUserReach(hwnd);
    SetLastError(lastError);
    out.focused = GetFocus() == hwnd;
    GetWindowRect(hwnd, &out.window);
    // The client rectangle's right and bottom serve as width and height: 200 by 100 at origin (30,
    // 40) gives {30, 40, 230, 140}.
    RECT c = ClientRectOf(*w);
    POINT o = ClientOrigin(hwnd);
    out.client = RECT{o.x, o.y, o.x + c.right, o.y + c.bottom};
    out.inParent = w->rect;
    out.dialogUnits = w->du;
    out.fromTemplate = w->fromTemplate;
    out.fontName = w->fontName;
    out.fontPoints = w->fontPoints;
    out.font = w->font;
    out.templateId = w->templateId;
    out.templateName = w->templateName;
    // Comes after the generic fields because the control refines them; kind is only Dialog or
    // Window until here, and the test below relies on the refined value.
    if (w->data) w->data->Describe(hwnd, out);
    // The low two style bits hold the combo box type. A drop-down list is asked for its text by
    // message, which replaces the text copied from the window record.
    if (out.kind == ControlKind::ComboBox && (w->style & 3) == CBS_DROPDOWNLIST) {
        int len = static_cast<int>(Send(hwnd, WM_GETTEXTLENGTH));
        // One extra place for the terminator; the resize to the returned count drops it again, so
        // a text of 5 uses a buffer of 6 and ends with 5.
        std::u16string t(static_cast<size_t>(len) + 1, u'\0');
        int got = static_cast<int>(Send(hwnd, WM_GETTEXT, t.size(), reinterpret_cast<LPARAM>(t.data())));
        t.resize(static_cast<size_t>(got));
        out.text = t;
    }
    return true;
}

// Returns a copy, so a caller can walk it while windows come and go; an unknown parent gives an
// empty list.
std::vector<HWND> ChildWindows(HWND parent) {
    WindowPtr w = Find(parent);
    return w ? w->children : std::vector<HWND>{};
}

// The list is copied under the global lock, and the caller uses the copy without holding it.
std::vector<HWND> TopLevelWindows() {
    Global& g = G();
    std::lock_guard lock(g.mu);
    return g.topLevel;
}

int WindowCount() {
    Global& g = G();
    std::lock_guard lock(g.mu);
    return static_cast<int>(g.windows.size()) - 1;  // without the desktop
}

// Returns 0 for an unknown window or one without control data, otherwise what the control's
// OwnerDraw returns.
int SendOwnerDraw(HWND control, HDC hdc) {
    WindowPtr w = Find(control);
    if (!w || !w->data) return 0;
    return w->data->OwnerDraw(control, hdc);
}

namespace {

const char* KindName(ControlKind k) {
    switch (k) {
    case ControlKind::Dialog: return "dialog";
    case ControlKind::PushButton: return "button";
    case ControlKind::CheckBox: return "check";
    case ControlKind::RadioButton: return "radio";
    case ControlKind::GroupBox: return "group";
    case ControlKind::OwnerDrawButton: return "ownerdraw";
    case ControlKind::Static: return "static";
    case ControlKind::Edit: return "edit";
    case ControlKind::ComboBox: return "combo";
    case ControlKind::ListBox: return "listbox";
    case ControlKind::ListView: return "listview";
    case ControlKind::UpDown: return "updown";
    case ControlKind::Trackbar: return "trackbar";
    case ControlKind::ScrollBar: return "scrollbar";
    case ControlKind::ProgressBar: return "progress";
    case ControlKind::Tab: return "tab";
    default: return "window";
    }
}

// A control's text as the terminal shows it: its lines kept, every other
// control character (a setting file's text may hold any) shown as "?".
std::string Shown(std::u16string_view text) {
    // Splitting after the conversion is sound: in UTF-8 the newline byte never occurs inside a
    // longer character.
    const std::string u = rx::ToUtf8(text);
    std::string out;
    for (size_t from = 0;;) {
        const size_t nl = u.find('\n', from);
        std::string line = u.substr(from, nl == std::string::npos ? nl : nl - from);
        // Dropped before PrintableText sees it, so that a CRLF line end does not show up as "?".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out += rx::PrintableText(line);
        if (nl == std::string::npos) break;
        out += '\n';
        from = nl + 1;
    }
    return out;
}

// Appends one window's line (indent, kind, id, text, details, state), then its children one level
// deeper. The printed id is the one a person types in the terminal's commands.
void Describe(HWND hwnd, int depth, std::string& out) {
    WindowView v;
    if (!GetWindowView(hwnd, v)) return;
    char head[160];
    // The width argument pads an empty string to make the indent: depth 3 gives 6 spaces.
    std::snprintf(head, sizeof(head), "%*s%s %d", depth * 2, "", KindName(v.kind), v.id);
    out += head;
    // A password shows one star per UTF-16 unit, never its text. An edit prints its quotes even
    // when empty; other controls without text print none.
    if (v.kind == ControlKind::Edit && v.passwordChar)
        out += " \"" + std::string(v.text.size(), '*') + "\"";
    else if (!v.text.empty() || v.kind == ControlKind::Edit)
        out += " \"" + Shown(v.text) + "\"";
    switch (v.kind) {
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
        out += v.check == BST_CHECKED ? " [x]" : v.check == BST_INDETERMINATE ? " [-]" : " [ ]";
        break;
    case ControlKind::ComboBox:
    case ControlKind::ListBox:
    case ControlKind::Tab: {
        char b[64];
        // With curSel 1 and the second of three items selected, the result reads " (1 of 3) {A |*B
        // |C}".
        std::snprintf(b, sizeof(b), " (%d of %zu)", v.curSel, v.items.size());
        out += b;
        // At most 40 items are printed; a longer list ends in " ...}", and the count before it
        // still gives the total.
        for (size_t i = 0; i < v.items.size() && i < 40; ++i) {
            out += i == 0 ? " {" : " |";
            out += v.items[i].selected ? "*" : "";
            out += Shown(v.items[i].text);
        }
        if (!v.items.empty()) out += v.items.size() > 40 ? " ...}" : "}";
        break;
    }
    case ControlKind::ListView: {
        char b[64];
        std::snprintf(b, sizeof(b), " (%zu rows)", v.rows.size());
        out += b;
        for (size_t i = 0; i < v.rows.size() && i < 40; ++i) {
            // Each row gets its own line, indented 4 past the control: 6 spaces at depth 1, then
            // the selection mark.
            out += "\n" + std::string(static_cast<size_t>(depth * 2 + 4), ' ');
            out += (v.rows[i].state & LVIS_SELECTED) ? "* " : "  ";
            // A list with check boxes shows each row's box.
            if (v.listViewExStyle & LVS_EX_CHECKBOXES)
                out += (v.rows[i].state & LVIS_STATEIMAGEMASK) == (2u << 12) ? "[x] " : "[ ] ";
            for (size_t c = 0; c < v.rows[i].cells.size(); ++c) {
                if (c) out += " | ";
                out += Shown(v.rows[i].cells[c]);
            }
        }
        break;
    }
    case ControlKind::UpDown:
    case ControlKind::Trackbar:
    case ControlKind::ScrollBar:
    case ControlKind::ProgressBar: {
        char b[96];
        std::snprintf(b, sizeof(b), " pos %d [%d..%d]", v.pos, v.rangeMin, v.rangeMax);
        out += b;
        break;
    }
    default: break;
    }
    if (!v.enabled) out += " disabled";
    if (!v.visible) out += " hidden";
    if (v.focused) out += " focus";
    out += "\n";
    // A hidden child is listed but its subtree is left out; a hidden root is still walked.
    if (!v.visible && depth > 0) return;
    for (HWND c : ChildWindows(hwnd)) Describe(c, depth + 1, out);
}

}  // namespace

// The terminal compares this text with what it showed last to decide whether to print a dialog
// again, so any change in the output counts as a changed dialog. An unknown root gives an empty
// string.
std::string DescribeWindowTree(HWND root) {
    std::string out;
    Describe(root, 0, out);
    return out;
}

}  // namespace rx::ui
