// Dialogs: templates written as tables, the dialog window procedure, modal
// and modeless dialogs, the modal loop and the dialog helper calls.
#include <algorithm>
#include <climits>
#include <map>
#include <tuple>

#include "dialogfont.h"
#include "internal.h"

namespace rx::ui::detail {

namespace {

using TemplateKey = std::tuple<UINT_PTR, WORD, std::u16string>;

// Templates are shared and const: a caller that looked one up keeps it alive while it builds a
// dialog, even if the template is replaced or unregistered meanwhile. The mutex guards only the
// map.
struct TemplateStore {
    std::mutex mu;
    std::map<TemplateKey, std::shared_ptr<const OwnedTemplate>> map;
};
TemplateStore& Templates() {
    static TemplateStore s;
    return s;
}

// Names are folded both when stored and when looked up, so they match without regard to case.
std::u16string Folded(std::u16string_view s) {
    std::u16string out(s);
    for (char16_t& c : out) c = FoldCase(c);
    return out;
}

// Resource names: an integer resource, "#123", or a name.
TemplateKey KeyOf(HINSTANCE module, LPCWSTR idOrName) {
    UINT_PTR m = reinterpret_cast<UINT_PTR>(module);
    // A null name would pass this test as the integer 0, so callers that can get one refuse it
    // beforehand.
    if (IS_INTRESOURCE(idOrName)) return {m, static_cast<WORD>(reinterpret_cast<ULONG_PTR>(idOrName)), u""};
    std::u16string n = FromW(idOrName);
    // At most five digits are accepted, so v cannot overflow. "#123" gives the same key as the
    // integer resource 123, while "#70000" exceeds a WORD and "#12a" has a letter, so both stay
    // names.
    if (n.size() > 1 && n[0] == u'#' && n.size() <= 6) {
        unsigned v = 0;
        bool digits = true;
        for (size_t i = 1; i < n.size(); ++i) {
            if (n[i] < u'0' || n[i] > u'9') {
                digits = false;
                break;
            }
            v = v * 10 + (n[i] - u'0');
        }
        if (digits && v <= 0xFFFF) return {m, static_cast<WORD>(v), u""};
    }
    // Id 0 together with a text marks a named template; integer keys carry an empty text.
    return {m, 0, Folded(n)};
}

// The fonts dialogs were made with, one per face and size for the process
// (as the dialog manager shares them): a control may keep the handle it was
// given after its dialog is gone.
HFONT SharedDialogFont(const std::u16string& face, int points) {
    static std::mutex mu;
    static std::map<std::pair<std::u16string, int>, HFONT> fonts;
    std::lock_guard lock(mu);
    // The lookup inserts a null entry for a new pair. If the font cannot be created the entry
    // stays null, and the next request for the same pair tries again. No caller may delete the
    // handle it gets, since others share it.
    HFONT& f = fonts[{face, points}];
    if (!f) {
        const LOGFONTW lf = rx::ui::DialogLogFont(face, points);
        f = CreateFontIndirectW(&lf);
    }
    return f;
}

// A template with a font (a face, or DS_SETFONT) gives it to its controls.
bool HasFont(const OwnedTemplate& t) { return !t.fontName.empty() || (t.style & DS_SETFONT); }

// Rounds to the nearest whole number, halves away from zero: 5 * 6 / 4 = 7.5 gives 8 and -5 gives
// -8. The product is formed in 64 bits so that large coordinates do not overflow before the
// division.
int MulDivRound(int v, int num, int den) {
    long long p = static_cast<long long>(v) * num;
    return static_cast<int>(p >= 0 ? (p + den / 2) / den : -((-p + den / 2) / den));
}

}  // namespace

// Copies the texts and items, so the caller's template need not outlive the call. The id and the
// name are left for RegisterDialogTemplate to fill in.
OwnedTemplate Own(const DialogTemplate& t) {
    OwnedTemplate o;
    o.caption = FromW(t.caption);
    o.style = t.style;
    o.exStyle = t.exStyle;
    o.x = t.x;
    o.y = t.y;
    o.cx = t.cx;
    o.cy = t.cy;
    o.fontName = FromW(t.fontName);
    o.pointSize = t.pointSize;
    for (const DialogItem& it : t.items) {
        OwnedItem i;
        i.className = FromW(it.className);
        i.text = FromW(it.text);
        i.id = it.id;
        i.style = it.style;
        i.exStyle = it.exStyle;
        i.x = it.x;
        i.y = it.y;
        i.cx = it.cx;
        i.cy = it.cy;
        o.items.push_back(std::move(i));
    }
    return o;
}

// The returned pointer shares ownership, so the template stays valid after the lock is released.
std::shared_ptr<const OwnedTemplate> LookupTemplate(HINSTANCE module, LPCWSTR idOrName) {
    if (!idOrName) return nullptr;
    TemplateStore& s = Templates();
    std::lock_guard lock(s.mu);
    auto it = s.map.find(KeyOf(module, idOrName));
    return it == s.map.end() ? nullptr : it->second;
}

// Builds a dialog of any mode: window, then controls, then WM_INITDIALOG, then focus and showing.
// The template args.tmpl points to must live until the call returns. A null result means that
// creation failed or that the dialog was destroyed during WM_INITDIALOG.
HWND CreateDialogFrom(DialogArgs args) {
    const OwnedTemplate& t = *args.tmpl;
    DWORD style = t.style;
    bool child = args.mode == DialogMode::Page || (style & WS_CHILD);
    // A page keeps only the low 16 bits of the template's style, the class-specific part, less the
    // modal frame. Caption, border and popup bits are dropped because the page lives inside
    // another window.
    if (args.mode == DialogMode::Page)
        style = (style & 0xFFFF & ~static_cast<DWORD>(DS_MODALFRAME)) | WS_CHILD | DS_CONTROL | WS_TABSTOP;
    bool showAfter = args.mode == DialogMode::Modeless && (style & WS_VISIBLE);
    // The window is created hidden in every mode, so that nobody sees it before its controls exist
    // and WM_INITDIALOG has run. Modeless dialogs are shown at the end of this function, modal
    // ones by RunModal.
    style &= ~WS_VISIBLE;
    if (child && !args.parent) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // A template's size is that of the client area. This Window serves only to compute the frame
    // for the style, which is then added to get the outer size.
    Window probe;
    probe.className = u"#32770";
    probe.style = style;
    probe.exStyle = t.exStyle;
    ComputeFrame(probe);
    int cx = DialogUnitsToPixelsX(t.cx), cy = DialogUnitsToPixelsY(t.cy);
    int width = cx + probe.nc.left + probe.nc.right;
    int height = cy + probe.nc.top + probe.nc.bottom;
    int x = DialogUnitsToPixelsX(t.x), y = DialogUnitsToPixelsY(t.y);
    HWND parent = args.parent;
    if (!child) {
        // A popup dialog is owned by a top-level window, so a control passed as parent is replaced
        // by the root above it.
        HWND owner = parent ? RootOf(parent) : nullptr;
        parent = owner;
        // Centred over the owner, or over the screen without one. With an owner from 100 to 900
        // and a dialog 300 wide, x is 100 + (800 - 300) / 2 = 350.
        if (style & DS_CENTER) {
            RECT base{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
            if (owner) GetWindowRect(owner, &base);
            x = base.left + ((base.right - base.left) - width) / 2;
            y = base.top + ((base.bottom - base.top) - height) / 2;
        } else if (owner && !(style & DS_ABSALIGN)) {
            // Template coordinates count from the owner's client area, while a popup is placed in
            // screen coordinates. DS_ABSALIGN says that they are screen coordinates already.
            POINT o = ClientOrigin(owner);
            x += o.x;
            y += o.y;
        }
    }
    HWND hwnd = CreateWindowExW(t.exStyle, u"#32770", t.caption.c_str(), style, x, y, width, height, parent,
                                nullptr, args.instance, nullptr);
    if (!hwnd) return nullptr;
    WindowPtr w = Find(hwnd);
    // Set only once CreateWindowExW has returned, so the dialog procedure is not called for the
    // messages sent during creation.
    w->dlgProc = args.proc;
    w->templateId = t.id;
    w->templateName = t.name;
    w->fontName = t.fontName;
    w->fontPoints = t.pointSize;
    // The rectangle is kept in dialog units beside the pixel one, here and for each control below.
    w->du = RECT{t.x, t.y, t.x + t.cx, t.y + t.cy};
    w->fromTemplate = true;
    w->modal = args.mode == DialogMode::Modal;
    w->propertySheet = args.propertySheet;
    if (args.data) w->data = std::move(args.data);
    // The template's font is the dialog's (WM_GETFONT) and goes to each
    // control as it is made, before WM_INITDIALOG.
    HFONT font = HasFont(t) ? SharedDialogFont(t.fontName, t.pointSize) : nullptr;
    w->font = font;
    for (const OwnedItem& it : t.items) {
        RECT du{it.x, it.y, it.x + it.cx, it.y + it.cy};
        // The edges are converted, not the width and height. A control that ends at unit 50 and
        // one that starts there get the same pixel edge, with no gap or overlap from rounding.
        RECT px = DialogUnitsToPixels(du);
        HWND c = CreateWindowExW(it.exStyle, it.className.c_str(), it.text.c_str(), it.style | WS_CHILD, px.left,
                                 px.top, px.right - px.left, px.bottom - px.top, hwnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(it.id)), args.instance, nullptr);
        if (!c) {
            // With DS_NOFAILCREATE the dialog is made without the control that failed; otherwise
            // one failure undoes the whole dialog.
            if (t.style & DS_NOFAILCREATE) continue;
            // Saved first because DestroyWindow may change the last error. The caller gets the
            // reason for the failed control, or the missing class error if none was set.
            DWORD err = GetLastError();
            DestroyWindow(hwnd);
            SetLastError(err ? err : ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        WindowPtr cw = Find(c);
        if (cw) {
            cw->du = du;
            cw->fromTemplate = true;
        }
        if (font) Send(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    // Found before WM_INITDIALOG because that message carries it in wParam. The dialog is still
    // hidden, but only the visibility of the controls matters for the search.
    HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE);
    LRESULT r = Send(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), args.init);
    // The dialog procedure may have destroyed the dialog while handling WM_INITDIALOG.
    if (!Find(hwnd)) return nullptr;
    // A zero answer means that the procedure has placed the focus itself. The control is looked up
    // again because the procedure may have removed it.
    if (r && args.setFocus && first && Find(first)) SetFocus(first);
    if (showAfter) ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

// Takes over the dialog until its end: it runs the loop until EndDialog has marked the window or
// the window is gone, then destroys it. The answer is the value given to EndDialog, or 0 if the
// dialog was destroyed without it.
INT_PTR RunModal(HWND dlg, HWND previousFocus) {
    Global& g = G();
    WindowPtr w = Find(dlg);
    if (!w) return -1;
    HWND owner = w->owner;
    bool disabledOwner = false;
    // The owner is enabled again at the end only if it was disabled here. An owner that was
    // disabled before, by an outer dialog for example, stays so.
    if (owner && IsWindowEnabled(owner)) {
        EnableWindow(owner, FALSE);
        disabledOwner = true;
    }
    g.modalStack.push_back(dlg);
    // A dialog that called EndDialog during WM_INITDIALOG is never shown; the loop below leaves at
    // its first turn.
    if (!w->ended) ShowWindow(dlg, SW_SHOW);
    bool gaveUp = false;
    int idleWithoutWork = 0;
    int busy = 0;  // a window that paints itself invalid again does not starve the person
    INT_PTR result = 0;
    for (;;) {
        // Each turn looks the dialog up again, since the message handled in the last one may have
        // destroyed it.
        w = Find(dlg);
        if (!w) break;
        if (w->ended) {
            result = w->endResult;
            break;
        }
        // Waiting messages go first and painting comes next; the responder is asked only when
        // neither is left, or after 100000 such steps in a row.
        if (busy < 100000 && (DispatchOnePosted() || PaintOne())) {
            ++busy;
            continue;
        }
        busy = 0;
        // Reached a turn after IDCANCEL was sent, once the messages that followed it are handled.
        // If the procedure closed the dialog by then, the check of ended above has already left
        // the loop.
        if (gaveUp) {
            // The dialog did not close on IDCANCEL: close it for the person.
            EndDialog(dlg, IDCANCEL);
            continue;
        }
        Request q;
        q.kind = RequestKind::Dialog;
        q.window = dlg;
        q.title = w->text;
        q.templateId = w->templateId;
        q.propertySheet = w->propertySheet;
        q.round = w->waitRounds++;
        // Compared after Ask to tell an answer that caused some activity from one that changed
        // nothing.
        unsigned long long before = g.activity;
        Response a = Ask(q);
        w = Find(dlg);
        if (!w || w->ended) continue;
        if (g.activity == before) ++idleWithoutWork;
        else idleWithoutWork = 0;
        // An answer of 0, or 1000 answers in a row without activity, ends the waiting. IDCANCEL is
        // sent first, so that the dialog procedure can close in its usual way and set its own
        // result.
        if (a.answer == 0 || idleWithoutWork >= 1000) {
            gaveUp = true;
            Send(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDCANCEL)));
        }
    }
    // Removed by value and not popped, so the entry goes even if it is not the last one on the
    // stack.
    g.modalStack.erase(std::remove(g.modalStack.begin(), g.modalStack.end(), dlg), g.modalStack.end());
    // The owner is enabled before the dialog is hidden and destroyed, so that an enabled window is
    // there to become active next.
    if (disabledOwner && Find(owner)) EnableWindow(owner, TRUE);
    if (Find(dlg)) {
        ShowWindow(dlg, SW_HIDE);
        DestroyWindow(dlg);
    }
    // Activation goes back to the owner, or without one to the modal dialog below this one on the
    // stack.
    if (owner && Find(owner)) g.active = owner;
    else if (!g.modalStack.empty()) g.active = g.modalStack.back();
    // The earlier focus is restored only if no window has taken it in the meantime.
    if (previousFocus && Find(previousFocus) && !g.focus) SetFocus(previousFocus);
    return result;
}

namespace {

INT_PTR RunTemplateModal(const OwnedTemplate& t, HWND parent, DLGPROC proc, LPARAM init, HINSTANCE module) {
    // Read before the dialog is created, because WM_INITDIALOG handling can already move the
    // focus.
    HWND previousFocus = GetFocus();
    DialogArgs a;
    a.tmpl = &t;
    a.instance = module;
    a.parent = parent;
    a.proc = proc;
    a.init = init;
    a.mode = DialogMode::Modal;
    HWND d = CreateDialogFrom(std::move(a));
    // -1 tells a failed creation apart from a dialog that ended with 0.
    if (!d) return -1;
    return RunModal(d, previousFocus);
}

HWND CreateTemplateModeless(const OwnedTemplate& t, HWND parent, DLGPROC proc, LPARAM init, HINSTANCE module) {
    DialogArgs a;
    a.tmpl = &t;
    a.instance = module;
    a.parent = parent;
    a.proc = proc;
    a.init = init;
    a.mode = DialogMode::Modeless;
    return CreateDialogFrom(std::move(a));
}

}  // namespace

}  // namespace rx::ui::detail

using namespace rx::ui::detail;
using namespace rx::ui;

// ---- templates -------------------------------------------------------------------

namespace rx::ui {

// Hands out a copy, so the caller may change it without affecting the registered template. On
// failure out is left as it was.
bool CopyDialogTemplate(HINSTANCE module, LPCWSTR idOrName, DialogTemplateCopy& out) {
    std::shared_ptr<const OwnedTemplate> t = LookupTemplate(module, idOrName);
    if (!t) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return false;
    }
    // Reset first, so that items from an earlier use of out do not stay in front of the new ones.
    out = DialogTemplateCopy{};
    out.caption = t->caption;
    out.style = t->style;
    out.exStyle = t->exStyle;
    out.x = t->x;
    out.y = t->y;
    out.cx = t->cx;
    out.cy = t->cy;
    out.fontName = t->fontName;
    out.pointSize = t->pointSize;
    for (const OwnedItem& i : t->items)
        out.items.push_back({i.className, i.text, i.id, i.style, i.exStyle, i.x, i.y, i.cx, i.cy});
    return true;
}

bool RegisterDialogTemplate(HINSTANCE module, WORD id, const DialogTemplate& t) {
    if (!module || !id) return false;
    auto o = std::make_shared<OwnedTemplate>(Own(t));
    o->id = id;
    TemplateStore& s = Templates();
    std::lock_guard lock(s.mu);
    // Registering the same id again replaces the template. Dialogs being built from the old one
    // still hold their own reference to it.
    s.map[TemplateKey{reinterpret_cast<UINT_PTR>(module), id, u""}] = std::move(o);
    return true;
}

bool RegisterDialogTemplate(HINSTANCE module, std::u16string_view name, const DialogTemplate& t) {
    if (!module || name.empty()) return false;
    std::u16string n(name);
    // The key comes from KeyOf, so a name such as "#123" is filed as integer 123 and found either
    // way. For a real name the id becomes 0, and o->name keeps the spelling as given while the key
    // is folded.
    TemplateKey key = KeyOf(module, n.c_str());
    auto o = std::make_shared<OwnedTemplate>(Own(t));
    o->id = std::get<1>(key);
    o->name = n;
    TemplateStore& s = Templates();
    std::lock_guard lock(s.mu);
    s.map[key] = std::move(o);
    return true;
}

bool UnregisterDialogTemplate(HINSTANCE module, LPCWSTR idOrName) {
    // Without this test null would be taken for integer id 0.
    if (!idOrName) return false;
    TemplateStore& s = Templates();
    std::lock_guard lock(s.mu);
    return s.map.erase(KeyOf(module, idOrName)) > 0;
}

void UnregisterDialogTemplates(HINSTANCE module) {
    TemplateStore& s = Templates();
    std::lock_guard lock(s.mu);
    // erase returns the next entry, so the iterator moves on by itself only when nothing was
    // removed.
    for (auto it = s.map.begin(); it != s.map.end();) {
        if (std::get<0>(it->first) == reinterpret_cast<UINT_PTR>(module)) it = s.map.erase(it);
        else ++it;
    }
}

bool HasDialogTemplate(HINSTANCE module, LPCWSTR idOrName) { return LookupTemplate(module, idOrName) != nullptr; }

// A bad parent gives 0 and a failed creation -1. The local copy of the template lives through the
// whole modal loop.
INT_PTR DialogBoxTemplate(const DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM init, HINSTANCE module) {
    if (parent && !IsWindow(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    OwnedTemplate o = Own(t);
    return RunTemplateModal(o, parent, proc, init, module);
}

HWND CreateDialogTemplate(const DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM init, HINSTANCE module) {
    // The copy may go when this returns, because CreateDialogFrom reads the template only during
    // its own call.
    OwnedTemplate o = Own(t);
    return CreateTemplateModeless(o, parent, proc, init, module);
}

LOGFONTW DialogLogFont(std::u16string_view face, int points, bool bold) {
    LOGFONTW lf{};
    if (points <= 0) points = 8;
    // Converts points to pixels at 96 per inch, rounded to nearest: 8 points give (768 + 36) / 72
    // = 11 and 9 points give 12. The size is held to 1 to 72 points, and 0 or less has already
    // become 8. The height stays positive, which in a LOGFONTW asks for a cell height, not a
    // character height.
    lf.lfHeight = std::max(1, (std::clamp(points, 1, 72) * 96 + 36) / 72);
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    const std::u16string_view name = face.empty() ? std::u16string_view(u"MS Shell Dlg") : face;
    // Longer names are cut to leave room for the ending null, which is there because lf starts
    // zeroed.
    name.substr(0, LF_FACESIZE - 1).copy(lf.lfFaceName, LF_FACESIZE - 1);
    return lf;
}

// Each call makes a new font that the caller has to delete, unlike the shared fonts that dialogs
// hand to their controls.
HFONT CreateDialogFont(std::u16string_view face, int points, bool bold) {
    LOGFONTW lf = DialogLogFont(face, points, bold);
    HFONT f = CreateFontIndirectW(&lf);
    if (!f) {
        // The whole name is cleared first, or the end of a longer face name would remain behind
        // the fallback.
        std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
        std::u16string_view(u"DejaVu Sans").copy(lf.lfFaceName, LF_FACESIZE - 1);
        f = CreateFontIndirectW(&lf);
    }
    return f;
}

// Measures with the bold default dialog font at 8 points. An empty caption gives 0, as does a
// device context or font that cannot be made.
int TitleTextWidth(std::u16string_view caption) {
    if (caption.empty()) return 0;
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = dc ? CreateDialogFont(u"", 0, true) : nullptr;
    SIZE size{};
    if (font) {
        HGDIOBJ old = SelectObject(dc, font);
        const std::u16string text(caption);
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        // The old font goes back into the context first, since a font must not be deleted while it
        // is selected.
        SelectObject(dc, old);
        DeleteObject(font);
    }
    if (dc) DeleteDC(dc);
    return size.cx;
}

// A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the base
// height, hence the 4 here and the 8 below.
int DialogUnitsToPixelsX(int x) { return MulDivRound(x, DialogBaseUnitX, 4); }
int DialogUnitsToPixelsY(int y) { return MulDivRound(y, DialogBaseUnitY, 8); }
RECT DialogUnitsToPixels(const RECT& du) {
    return RECT{DialogUnitsToPixelsX(du.left), DialogUnitsToPixelsY(du.top), DialogUnitsToPixelsX(du.right),
                DialogUnitsToPixelsY(du.bottom)};
}

}  // namespace rx::ui

// ---- dialog window procedure ---------------------------------------------------------

LRESULT DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
    // The dialog procedure gets each message first. The default handling below runs only if it
    // answers 0 or if there is none.
    WindowPtr w = Find(hDlg);
    if (!w) return 0;
    if (w->dlgProc) {
        // Cleared for each message, so that a result set for an earlier one is not returned for
        // this one.
        w->msgResult = 0;
        INT_PTR r = w->dlgProc(hDlg, Msg, wParam, lParam);
        // The procedure may have destroyed the dialog, in which case its answer is returned as it
        // is.
        w = Find(hDlg);
        if (!w) return r;
        if (r) {
            // For the messages listed the procedure's return value is itself the result. For the
            // others nonzero only means handled, and the result is msgResult, which is 0 unless it
            // was set during the call.
            switch (Msg) {
            case WM_INITDIALOG:
            case WM_CTLCOLORMSGBOX:
            case WM_CTLCOLOREDIT:
            case WM_CTLCOLORLISTBOX:
            case WM_CTLCOLORBTN:
            case WM_CTLCOLORDLG:
            case WM_CTLCOLORSCROLLBAR:
            case WM_CTLCOLORSTATIC:
            case WM_COMPAREITEM:
            case WM_VKEYTOITEM:
            case WM_CHARTOITEM:
            case WM_QUERYDRAGICON: return r;
            default: return w->msgResult;
            }
        }
    }
    switch (Msg) {
    case WM_INITDIALOG: return 0;
    // Closing is only a request: it becomes the IDCANCEL command and the procedure decides. A
    // disabled cancel button blocks it, while a dialog without such a button still gets the
    // command, with a null handle.
    case WM_CLOSE: {
        HWND cancel = GetDlgItem(hDlg, IDCANCEL);
        if (!cancel || IsWindowEnabled(cancel))
            Send(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case DM_GETDEFID: {
        // An id set through DM_SETDEFID wins. Otherwise the first child button with the default
        // style counts, and 0 means that there is no default.
        if (w->defId) return MAKELRESULT(w->defId, DC_HASDEFID);
        for (HWND c : w->children) {
            WindowPtr cw = Find(c);
            if (cw && EqualsNoCase(cw->className, u"BUTTON") && ButtonType(cw->style) == BS_DEFPUSHBUTTON)
                return MAKELRESULT(static_cast<WORD>(cw->id), DC_HASDEFID);
        }
        return 0;
    }
    case DM_SETDEFID: {
        WORD id = static_cast<WORD>(wParam);
        // Loops over a copy because the style messages run control code that may change the list.
        // Only plain and default push buttons are switched, so a check box with the given id keeps
        // its type.
        for (HWND c : std::vector<HWND>(w->children)) {
            WindowPtr cw = Find(c);
            if (!cw || !EqualsNoCase(cw->className, u"BUTTON")) continue;
            UINT type = ButtonType(cw->style);
            if (type == BS_DEFPUSHBUTTON && static_cast<WORD>(cw->id) != id)
                Send(c, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
            else if (type == BS_PUSHBUTTON && static_cast<WORD>(cw->id) == id)
                Send(c, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        }
        // Recorded even if no button has this id, so DM_GETDEFID reports it all the same.
        w->defId = id;
        return TRUE;
    }
    case WM_NEXTDLGCTL: {
        // The low word of lParam chooses the meaning of wParam: nonzero makes it the handle of the
        // control, zero makes it a direction, where nonzero means the previous tab stop.
        HWND target = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                     : GetNextDlgTabItem(hDlg, GetFocus(), wParam ? TRUE : FALSE);
        if (target && Find(target)) {
            SetFocus(target);
            // An edit field reached this way gets its whole text selected, so that typing replaces
            // it.
            if (IsClass(target, u"EDIT")) Send(target, EM_SETSEL, 0, -1);
        }
        return 0;
    }
    case WM_GETDLGCODE:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: return 0;
    case WM_ERASEBKGND: return 1;
    default: return DefWindowProcW(hDlg, Msg, wParam, lParam);
    }
}

// ---- modal and modeless dialogs ----------------------------------------------------------

INT_PTR DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam) {
    // The reference is held until the dialog has ended, so the template may be unregistered while
    // the dialog is open.
    std::shared_ptr<const OwnedTemplate> t = LookupTemplate(hInstance, lpTemplateName);
    if (!t) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return -1;
    }
    if (hWndParent && !IsWindow(hWndParent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        // As in Win32, a bad parent gives 0 while a missing template gives -1.
        return 0;
    }
    return RunTemplateModal(*t, hWndParent, lpDialogFunc, dwInitParam, hInstance);
}

HWND CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam) {
    std::shared_ptr<const OwnedTemplate> t = LookupTemplate(hInstance, lpTemplateName);
    if (!t) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    if (hWndParent && !IsWindow(hWndParent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return CreateTemplateModeless(*t, hWndParent, lpDialogFunc, dwInitParam, hInstance);
}

// Only marks the dialog. RunModal sees the mark at its next turn, then hides and destroys the
// window, so code after this call in the dialog procedure still has a live window.
BOOL EndDialog(HWND hDlg, INT_PTR nResult) {
    WindowPtr w = Find(hDlg);
    if (!w || !w->isDialog) {
        SetLastError(w ? ERROR_WINDOW_NOT_DIALOG : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The first result stands: a second call also returns TRUE but does not change it.
    if (!w->ended) {
        w->ended = true;
        w->endResult = nResult;
    }
    return TRUE;
}

// ---- dialog items ------------------------------------------------------------------------

HWND GetDlgItem(HWND hDlg, int nIDDlgItem) {
    WindowPtr w = Find(hDlg);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // The children's ids are listed once and listed again after their next
    // change: a dialog's controls are looked up many times in a row (texts,
    // tooltips, layouts). The dialog's own thread makes the list, under one
    // hold of the table, and reads it without the table while it is current;
    // another thread walks the children under the table's lock.
    Window& d = *w;
    // Ids are compared as 16-bit values here and in the lists, so -1 finds a control whose id ends
    // in 0xFFFF.
    const WORD id = static_cast<WORD>(nIDDlgItem);
    auto search = [id](const std::vector<std::pair<WORD, HWND>>& items) -> HWND {
        // If several children share an id, the first in child order is found.
        for (const auto& [itemId, c] : items)
            if (itemId == id) return c;
        return nullptr;
    };
    const bool own = d.thread && d.thread.get() == ThisThreadQueue();
    // While the list is current, an id missing from it does not exist, so the search ends in the
    // error below without a walk over the children.
    if (own && d.itemsAt == d.childrenChanges.load(std::memory_order_acquire)) {
        if (HWND c = search(d.items)) return c;
    } else {
        Global& g = G();
        std::lock_guard lock(g.mu);
        if (own) {
            d.items.clear();
            for (HWND c : d.children)
                if (const Window* cw = FindLocked(g, c)) d.items.emplace_back(static_cast<WORD>(cw->id), c);
            // The counter is taken under the same hold of the lock as the walk, so that it belongs
            // to the list just made. A later change of the children makes the two differ and the
            // list is made again.
            d.itemsAt = d.childrenChanges.load(std::memory_order_relaxed);
            if (HWND c = search(d.items)) return c;
        } else {
            for (HWND c : d.children)
                if (const Window* cw = FindLocked(g, c); cw && static_cast<WORD>(cw->id) == id) return c;
        }
    }
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

int GetDlgCtrlID(HWND hWnd) {
    WindowPtr w = Find(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Only child windows have a control id, so other windows answer 0 without an error being set.
    return (w->style & WS_CHILD) ? static_cast<int>(w->id) : 0;
}

LRESULT SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam) {
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    return item ? SendMessageW(item, Msg, wParam, lParam) : 0;
}

BOOL SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString) {
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    return item ? SetWindowTextW(item, lpString) : FALSE;
}

UINT GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax) {
    // Emptied first, so the caller reads an empty text even when the control does not exist.
    if (lpString && cchMax > 0) lpString[0] = 0;
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    if (!item) return 0;
    return static_cast<UINT>(GetWindowTextW(item, lpString, cchMax));
}

BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned) {
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    if (!item) return FALSE;
    // The same bits give different texts: 0xFFFFFFFF is written as -1 when signed and as
    // 4294967295 when not.
    std::u16string s = bSigned ? FormatInt(static_cast<int>(uValue)) : FormatInt(uValue);
    return SetWindowTextW(item, s.c_str());
}

UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned) {
    // Stays FALSE on every early return, which is how a caller tells a refused text from a real 0.
    if (lpTranslated) *lpTranslated = FALSE;
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    if (!item) return 0;
    int len = GetWindowTextLengthW(item);
    // One more character than the text has, for the ending null that GetWindowTextW writes; the
    // resize below cuts it off again.
    std::u16string text(static_cast<size_t>(len) + 1, u'\0');
    int got = GetWindowTextW(item, text.data(), len + 1);
    text.resize(static_cast<size_t>(std::max(got, 0)));
    size_t i = 0;
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
    while (i < text.size() && blank(text[i])) ++i;
    bool neg = false;
    if (i < text.size() && text[i] == u'-') {
        // A minus sign is refused in an unsigned field, even for "-0".
        if (!bSigned) return 0;
        neg = true;
        ++i;
    }
    size_t digitsStart = i;
    unsigned long long v = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        v = v * 10 + static_cast<unsigned>(text[i] - u'0');
        // Checked after each digit, so v never gets near the 64-bit limit however long the text
        // is.
        if (v > 0xFFFFFFFFull) return 0;
        ++i;
    }
    // No digit was read, as with an empty text or a lone minus sign.
    if (i == digitsStart) return 0;
    while (i < text.size() && blank(text[i])) ++i;
    // Only blanks may follow the number, so "12a" is refused and not read as 12.
    if (i != text.size()) return 0;
    if (bSigned) {
        // The negative range reaches one further: -2147483648 is accepted, 2147483648 is not.
        if (neg ? v > static_cast<unsigned long long>(INT_MAX) + 1 : v > static_cast<unsigned long long>(INT_MAX))
            return 0;
        long long sv = neg ? -static_cast<long long>(v) : static_cast<long long>(v);
        if (lpTranslated) *lpTranslated = TRUE;
        // A negative value travels in the unsigned result, -5 as 0xFFFFFFFB, and the caller casts
        // it back to int.
        return static_cast<UINT>(static_cast<int>(sv));
    }
    if (lpTranslated) *lpTranslated = TRUE;
    return static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
    HWND item = GetDlgItem(hDlg, nIDButton);
    if (!item) return FALSE;
    SendMessageW(item, BM_SETCHECK, uCheck, 0);
    // TRUE says that the control was found; what it did with the message is not looked at.
    return TRUE;
}

UINT IsDlgButtonChecked(HWND hDlg, int nIDButton) {
    HWND item = GetDlgItem(hDlg, nIDButton);
    return item ? static_cast<UINT>(SendMessageW(item, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
    WindowPtr w = Find(hDlg);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Every child with an id in the range, both ends included, is set or cleared. If
    // nIDCheckButton lies outside the range, all of them end up unchecked. The copy keeps the loop
    // valid if a control's code changes the children.
    for (HWND c : std::vector<HWND>(w->children)) {
        WindowPtr cw = Find(c);
        if (!cw) continue;
        int id = static_cast<int>(static_cast<WORD>(cw->id));
        if (id >= nIDFirstButton && id <= nIDLastButton)
            SendMessageW(c, BM_SETCHECK, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return TRUE;
}

namespace {

// Looks only at the window's own style bits, not at those of the windows above it.
bool Usable(HWND h) {
    WindowPtr w = Find(h);
    return w && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED);
}

}  // namespace

HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
    WindowPtr d = Find(hDlg);
    if (!d) return nullptr;
    std::vector<HWND> kids = d->children;
    if (kids.empty()) return nullptr;
    // Without a control the search starts from the first child.
    if (!hCtl) hCtl = kids.front();
    auto pos = std::find(kids.begin(), kids.end(), hCtl);
    if (pos == kids.end()) return nullptr;
    size_t at = static_cast<size_t>(pos - kids.begin());
    size_t start = at;
    // The group starts at the nearest WS_GROUP control at or before this one, or at the first
    // child if there is none, and ends before the next WS_GROUP control.
    while (start > 0) {
        WindowPtr sw = Find(kids[start]);
        if (sw && (sw->style & WS_GROUP)) break;
        --start;
    }
    size_t end = at + 1;
    while (end < kids.size()) {
        WindowPtr ew = Find(kids[end]);
        if (ew && (ew->style & WS_GROUP)) break;
        ++end;
    }
    size_t n = end - start;
    for (size_t step = 1; step < n; ++step) {
        // Goes round inside the group. For children 2 to 4 with the search at 4, the next is 2 +
        // (2 + 1) % 3 = 2 and the previous 2 + (2 + 3 - 1) % 3 = 3. Adding n keeps the unsigned
        // subtraction from wrapping.
        size_t i = bPrevious ? start + (at - start + n - step) % n : start + (at - start + step) % n;
        if (Usable(kids[i])) return kids[i];
    }
    // No other control of the group is visible and enabled, so the search stays where it is.
    return hCtl;
}

namespace {

// The tab stops under a window, depth first; the caller holds G().mu.
void CollectTabStops(Global& g, const Window& parent, std::vector<HWND>& order) {
    for (HWND c : parent.children) {
        const Window* cw = FindLocked(g, c);
        // A hidden or disabled page is skipped with all it contains, so the pages behind the
        // current one add no tab stops.
        if (!cw || !(cw->style & WS_VISIBLE) || (cw->style & WS_DISABLED)) continue;
        // A nested control dialog is not a stop itself, even with WS_TABSTOP; its controls take
        // its place in the order.
        if (cw->isDialog && (cw->style & DS_CONTROL)) {
            CollectTabStops(g, *cw, order);
            continue;
        }
        if (cw->style & WS_TABSTOP) order.push_back(c);
    }
}

}  // namespace

HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
    // Tab order runs through the controls of nested control dialogs (pages).
    std::vector<HWND> order;
    {
        Global& g = G();
        std::lock_guard lock(g.mu);
        const Window* d = FindLocked(g, hDlg);
        if (!d) return nullptr;
        CollectTabStops(g, *d, order);
    }
    if (order.empty()) return nullptr;
    auto pos = hCtl ? std::find(order.begin(), order.end(), hCtl) : order.end();
    // A control that is not in the order, such as a disabled one or a label, counts like none: the
    // search begins at the first stop, or at the last when going backwards.
    if (pos == order.end()) return bPrevious ? order.back() : order.front();
    size_t at = static_cast<size_t>(pos - order.begin());
    size_t n = order.size();
    // Wraps at both ends; with a single tab stop the answer is that same control.
    return order[bPrevious ? (at + n - 1) % n : (at + 1) % n];
}

BOOL MapDialogRect(HWND hDlg, LPRECT lpRect) {
    WindowPtr w = Find(hDlg);
    if (!w || !w->isDialog || !lpRect) {
        SetLastError(w ? ERROR_WINDOW_NOT_DIALOG : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *lpRect = rx::ui::DialogUnitsToPixels(*lpRect);
    return TRUE;
}

// The horizontal unit is in the low word and the vertical one in the high word, the same constants
// that the conversions above use.
LONG GetDialogBaseUnits() { return MAKELONG(rx::ui::DialogBaseUnitX, rx::ui::DialogBaseUnitY); }
