// The window table: creation, destruction, classes, window data, state,
// relations and geometry.
#include <unistd.h>

#include <algorithm>

#include "internal.h"

namespace rx::ui::detail {

// C++ runs the initialiser of a local static once, even when threads race for the first call, so
// the system classes and the desktop are in place before a caller gets the tables. The initialiser
// works on its own object: calling G() from inside it would enter the same initialisation again.
Global& G() {
    static Global* g = [] {
        // Kept for the life of the process: windows may still be destroyed
        // by static objects of a program at exit.
        static Global global;
        RegisterSystemClasses(global);
        // The desktop is an entry of the table like other windows, so look-ups of its handle
        // succeed, but it is not put in topLevel. Enumerations and hit tests of top windows
        // therefore do not meet it, and WindowFromPoint names it only when no window is hit.
        auto desk = std::make_shared<Window>();
        desk->hwnd = reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x10010));
        desk->className = u"#32769";
        desk->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
        desk->rect = {0, 0, 1024, 768};
        desk->linked = true;
        global.windows[0x10010] = desk;
        global.desktop = desk->hwnd;
        return &global;
    }();
    return *g;
}

namespace {

// The innermost call of a window procedure on this thread. The layer is
// loaded with the program, so the pointer sits in the static TLS block and
// is read without a call.
__attribute__((tls_model("initial-exec"))) thread_local ProcCall* tInnermostCall = nullptr;

// How many calls, from the innermost, a look-up tries before the table: a
// procedure, the default procedure and the controls it notifies look up
// their own handle and the parent's.
constexpr int kBorrowDepth = 4;

}  // namespace

// The calls form a stack per thread, linked through outer. Each object must end in the reverse
// order of its start, as a local of the calling scope does, or the head would point at a call that
// is over.
ProcCall::ProcCall(Window* w) : window(w), outer(tInnermostCall) { tInnermostCall = this; }
ProcCall::~ProcCall() { tInnermostCall = outer; }

// Tries the innermost calls of this thread first, which needs no lock, and only then takes the
// table's lock. The result is null for a null handle and for a window that is no longer linked.
WindowPtr Find(HWND hwnd) {
    if (!hwnd) return nullptr;
    int depth = 0;
    // The depth counts calls tried, not windows: with five different windows nested, the outermost
    // one is found through the table instead.
    for (const ProcCall* c = tInnermostCall; c && depth < kBorrowDepth; c = c->outer, ++depth) {
        if (c->window->hwnd != hwnd) continue;
        // The call holds the window; a window destroyed inside it is gone
        // for every look-up, as it is from the table.
        return c->window->linked.load(std::memory_order_acquire) ? WindowPtr::Borrowed(c->window) : nullptr;
    }
    Global& g = G();
    // The entry belongs to the map, so the WindowPtr must be made from it before the lock is let
    // go; another thread could erase the entry right after.
    std::lock_guard lock(g.mu);
    std::shared_ptr<Window>* e = EntryLocked(g, hwnd);
    return e ? WindowPtr(*e) : nullptr;
}

// The caller holds g.mu. A small table of recent entries stands in front of the map; its pointers
// aim at the map's own elements, so whoever erases an element must clear its slot first, as Unlink
// does.
std::shared_ptr<Window>* EntryLocked(Global& g, HWND hwnd) {
    const UINT_PTR h = reinterpret_cast<UINT_PTR>(hwnd);
    // Handles are given out in steps of 4, so dropping two bits sends neighbours to neighbouring
    // slots: 0x10010 gives 0x4004 and 0x10014 gives 0x4005 before the mask. The mask works only
    // while kRecentSlots is a power of two.
    std::shared_ptr<Window>*& slot = g.recent[(h >> 2) & (Global::kRecentSlots - 1)];
    // Two handles may share a slot. The comparison tells them apart, and the look-up that misses
    // here takes the slot over below.
    if (slot && (*slot)->hwnd == hwnd) return slot;
    auto it = g.windows.find(h);
    if (it == g.windows.end()) return nullptr;
    slot = &it->second;
    return slot;
}

// Climbs while the window is a child and stops at the first one that is not, so a popup is its own
// root and owners are not followed. If a parent is gone from the table, the last window reached is
// the answer.
HWND RootOf(HWND hwnd) {
    WindowPtr w = Find(hwnd);
    while (w && (w->style & WS_CHILD) && w->parent) {
        WindowPtr p = Find(w->parent);
        if (!p) break;
        w = p;
    }
    return w ? w->hwnd : nullptr;
}

// Gives the client size with its origin at 0,0. A window of 100 by 60 with margins of 3 and a
// caption of 18 has 94 by 36 inside; one smaller than its frame gets 0, not a negative size.
RECT ClientRectOf(const Window& w) {
    LONG cx = (w.rect.right - w.rect.left) - w.nc.left - w.nc.right;
    LONG cy = (w.rect.bottom - w.rect.top) - w.nc.top - w.nc.bottom;
    return RECT{0, 0, std::max<LONG>(cx, 0), std::max<LONG>(cy, 0)};
}

// Reads the window's own flag without climbing: CreateWindowExW has already copied it down from a
// mirrored parent.
bool IsMirrored(HWND hwnd) {
    WindowPtr w = Find(hwnd);
    return w && (w->exStyle & WS_EX_LAYOUTRTL);
}

namespace {

// The places up the chain of parents, with the table held once.
RECT ClientScreenRectLocked(Global& g, const Window& w);

// A child's rect is kept relative to its parent's client area, so this and ClientScreenRectLocked
// call each other up to the top window, whose rect is already in screen places. A child at 10,20
// in a parent whose client area starts at 103,121 comes out at 113,141. The caller holds g.mu.
RECT ScreenRectLocked(Global& g, const Window& w) {
    RECT r = w.rect;
    if ((w.style & WS_CHILD) && w.parent) {
        if (const Window* p = FindLocked(g, w.parent)) {
            const RECT pc = ClientScreenRectLocked(g, *p);
            // In a mirrored parent the left and right edges change roles. With the client area
            // ending at 500, a child from 10 to 60 lies on the screen from 440 to 490, so left
            // stays the smaller one.
            if (p->exStyle & WS_EX_LAYOUTRTL) {
                // A mirrored parent counts its children's places from its right edge.
                r = RECT{pc.right - w.rect.right, pc.top + w.rect.top, pc.right - w.rect.left, pc.top + w.rect.bottom};
            } else {
                OffsetRect(&r, pc.left, pc.top);
            }
        }
    }
    return r;
}

// The size comes from ClientRectOf, so a window smaller than its frame yields an empty rectangle
// at its inner corner and not an inverted one.
RECT ClientScreenRectLocked(Global& g, const Window& w) {
    const RECT ws = ScreenRectLocked(g, w);
    const RECT c = ClientRectOf(w);
    const LONG left = ws.left + w.nc.left, top = ws.top + w.nc.top;
    return RECT{left, top, left + c.right, top + c.bottom};
}

}  // namespace

// An unknown handle gives an all-zero rectangle, the same as an empty window at the screen's
// corner; callers that must tell them apart check the handle themselves.
RECT ScreenRectOf(HWND hwnd) {
    Global& g = G();
    std::lock_guard lock(g.mu);
    const Window* w = FindLocked(g, hwnd);
    return w ? ScreenRectLocked(g, *w) : RECT{};
}

RECT ClientScreenRect(HWND hwnd) {
    Global& g = G();
    std::lock_guard lock(g.mu);
    const Window* w = FindLocked(g, hwnd);
    return w ? ClientScreenRectLocked(g, *w) : RECT{};
}

POINT ClientOrigin(HWND hwnd) {
    const RECT c = ClientScreenRect(hwnd);
    return POINT{c.left, c.top};
}

// Derives the margins from the styles and stores them in nc, so it must run again whenever style
// or exStyle changes. A captioned window with a client edge gets 3 + 2 = 5 on each side and 5 + 18
// = 23 on top.
void ComputeFrame(Window& w) {
    LONG border = 0;
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so it is compared with the whole
    // mask; a plain test would take a window with only a thin border for a captioned one.
    // DS_MODALFRAME counts for the dialog class alone, because other classes use the low style
    // bits for their own flags.
    if ((w.style & WS_CAPTION) == WS_CAPTION || (w.style & (WS_DLGFRAME | WS_THICKFRAME)) ||
        (w.style & DS_MODALFRAME && w.className == u"#32770") || (w.exStyle & WS_EX_DLGMODALFRAME)) {
        border = 3;
    } else if (w.style & WS_BORDER) {
        border = 1;
    }
    if (w.exStyle & WS_EX_CLIENTEDGE) border += 2;
    if (w.exStyle & WS_EX_STATICEDGE) border += 1;
    LONG caption = ((w.style & WS_CAPTION) == WS_CAPTION) ? 18 : 0;
    w.nc = RECT{border, border + caption, border, border};
}

// Every window from this one up to the first that is not a child must have WS_VISIBLE. An unknown
// handle, or a parent missing on the way, counts as hidden.
bool EffectivelyVisible(HWND hwnd) {
    WindowPtr w = Find(hwnd);
    while (w) {
        if (!(w->style & WS_VISIBLE)) return false;
        if (!(w->style & WS_CHILD) || !w->parent) return true;
        w = Find(w->parent);
    }
    return false;
}

// Climbs like EffectivelyVisible, so a control in a disabled parent counts as disabled here, while
// IsWindowEnabled looks at the window's own bit only.
bool EffectivelyEnabled(HWND hwnd) {
    WindowPtr w = Find(hwnd);
    while (w) {
        if (w->style & WS_DISABLED) return false;
        if (!(w->style & WS_CHILD) || !w->parent) return true;
        w = Find(w->parent);
    }
    return false;
}

// Lists each child followed at once by everything below it: for children a and b, where a holds c,
// the order is a, c, b. The window itself is not in the list, and an unknown handle gives an empty
// one.
std::vector<HWND> Descendants(HWND hwnd) {
    std::vector<HWND> out;
    WindowPtr w = Find(hwnd);
    if (!w) return out;
    std::vector<HWND> kids = w->children;
    for (HWND c : kids) {
        out.push_back(c);
        std::vector<HWND> sub = Descendants(c);
        out.insert(out.end(), sub.begin(), sub.end());
    }
    return out;
}

bool IsClass(HWND hwnd, std::u16string_view name) {
    WindowPtr w = Find(hwnd);
    return w && EqualsNoCase(w->className, name);
}

// BS_PUSHBOX is folded into BS_PUSHBUTTON, so callers have one value fewer to tell apart.
UINT ButtonType(DWORD style) {
    UINT t = style & BS_TYPEMASK;
    if (t == BS_PUSHBOX) t = BS_PUSHBUTTON;
    return t;
}

void Invalidate(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

namespace {

// The caller holds g.mu for the whole recursion, which is why children are found with FindLocked.
// Handles no longer in the table are skipped.
void InvalidateDescendantsLocked(Global& g, const Window& w, bool erase) {
    for (HWND c : w.children) {
        if (Window* cw = FindLocked(g, c)) {
            InvalidateWindow(*cw, nullptr, erase);
            InvalidateDescendantsLocked(g, *cw, erase);
        }
    }
}

}  // namespace

// Marks only what lies below the window; the caller marks the window itself, as ShowWindow does.
void InvalidateDescendants(const Window& w, bool erase) {
    Global& g = G();
    std::lock_guard lock(g.mu);
    InvalidateDescendantsLocked(g, w, erase);
}

// Turns the pixel rect back into dialog units, a quarter of the base width and an eighth of the
// base height, and must follow a change of rect made in pixels.
void SetDuFromPixels(Window& w) {
    // Division cuts towards zero, so half the base is added with the sign of the value to round to
    // the nearest unit. With a base of 6, 10 pixels give (40 + 3) / 6 = 7 and -10 give -7.
    auto back = [](LONG px, int base) { return static_cast<LONG>((px * 4L + (px >= 0 ? base / 2 : -base / 2)) / base); };
    auto backY = [](LONG px, int base) { return static_cast<LONG>((px * 8L + (px >= 0 ? base / 2 : -base / 2)) / base); };
    w.du = RECT{back(w.rect.left, DialogBaseUnitX), backY(w.rect.top, DialogBaseUnitY),
                back(w.rect.right, DialogBaseUnitX), backY(w.rect.bottom, DialogBaseUnitY)};
    // The units now come from rounded pixels and no longer from a template.
    w.fromTemplate = false;
}

// ---- classes ---------------------------------------------------------------

const ClassInfo* FindClass(LPCWSTR name) {
    // The name is either a string, compared without regard to case, or a class atom carried in the
    // pointer's low word. The result points at the entry in g.classes, so it is good only while
    // that entry stays where it is.
    Global& g = G();
    std::lock_guard lock(g.mu);
    if (!name) return nullptr;
    // An atom is a number dressed as a pointer. It must be sorted out before WLen, which would
    // read memory at that address.
    if (IS_INTRESOURCE(name)) {
        ATOM atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
        for (const ClassInfo& c : g.classes)
            if (c.atom == atom) return &c;
        return nullptr;
    }
    std::u16string_view n(name, rx::WLen(name));
    for (const ClassInfo& c : g.classes)
        if (EqualsNoCase(c.name, n)) return &c;
    return nullptr;
}

// Takes the tables as an argument because it runs inside the initialiser of G(). The system mark
// set on each class keeps UnregisterClassW from removing it.
void RegisterSystemClasses(Global& g) {
    auto add = [&g](const char16_t* name, WNDPROC proc, std::function<std::unique_ptr<ControlData>()> make,
                    int extra = 0) {
        ClassInfo c;
        c.name = name;
        c.proc = proc;
        c.make = std::move(make);
        c.cbWndExtra = extra;
        c.system = true;
        c.atom = g.nextAtom++;
        g.classes.push_back(std::move(c));
    };
    add(u"BUTTON", ButtonProc, MakeButtonData);
    add(u"EDIT", EditProc, MakeEditData);
    add(u"STATIC", StaticProc, MakeStaticData);
    add(u"COMBOBOX", ComboBoxProc, MakeComboBoxData);
    add(u"LISTBOX", ListBoxProc, MakeListBoxData);
    add(u"SCROLLBAR", ScrollBarProc, MakeScrollBarData);
    // The dialog class has no control data to make, so CreateWindowExW tests make before calling
    // it.
    add(u"#32770", DefDlgProcW, nullptr, DLGWINDOWEXTRA);
    add(WC_LISTVIEWW, ListViewProc, MakeListViewData);
    add(UPDOWN_CLASSW, UpDownProc, MakeUpDownData);
    add(TRACKBAR_CLASSW, TrackbarProc, MakeTrackbarData);
    add(PROGRESS_CLASSW, ProgressProc, MakeProgressData);
    add(WC_TABCONTROLW, TabProc, MakeTabData);
    add(TOOLTIPS_CLASSW, TooltipProc, MakeTooltipData);
}

namespace {

// The last step of a destruction: takes the handle out of the parent's list, the top list, the
// recent slots, the table and the global roles. Code that still holds the window learns of it
// through linked.
void Unlink(const WindowPtr& w) {
    Global& g = G();
    std::lock_guard lock(g.mu);
    // A child leaves its parent's list, also one whose style lost WS_CHILD.
    if (w->parent) {
        auto it = g.windows.find(reinterpret_cast<UINT_PTR>(w->parent));
        if (it != g.windows.end()) {
            auto& kids = it->second->children;
            kids.erase(std::remove(kids.begin(), kids.end(), w->hwnd), kids.end());
            ++it->second->childrenChanges;
        }
    }
    // Noted before the removal, because only a change among the top windows has to be published.
    const bool wasTop = std::find(g.topLevel.begin(), g.topLevel.end(), w->hwnd) != g.topLevel.end();
    g.topLevel.erase(std::remove(g.topLevel.begin(), g.topLevel.end(), w->hwnd), g.topLevel.end());
    // Pairs with the acquire load in Find, which reads the flag without holding the lock.
    w->linked.store(false, std::memory_order_release);
    if (auto it = g.windows.find(reinterpret_cast<UINT_PTR>(w->hwnd)); it != g.windows.end()) {
        std::shared_ptr<Window>*& slot = g.recent[(it->first >> 2) & (Global::kRecentSlots - 1)];
        // The slot points into the element about to be erased. Left as it is, the next EntryLocked
        // for that slot would read freed memory.
        if (slot == &it->second) slot = nullptr;
        g.windows.erase(it);
    }
    if (wasTop) PublishWindows(false);
    // The global roles are plain handles, so they are reset here rather than left naming a window
    // that is gone.
    if (g.focus == w->hwnd) g.focus = nullptr;
    if (g.capture == w->hwnd) g.capture = nullptr;
    if (g.inactiveRoot == w->hwnd) g.inactiveRoot = nullptr;
    if (g.active == w->hwnd) g.active = nullptr;
}

// Each window of the tree is looked up once per pass: the window found is
// marked, sent to and walked down.
void SendDestroy(const WindowPtr& w) {
    SendTo(w, WM_DESTROY);
    // Copied after the message, so that children its handler destroyed are already out, and
    // because later handlers may change the list during the loop.
    std::vector<HWND> kids = w->children;
    for (HWND c : kids) {
        WindowPtr cw = Find(c);
        if (!cw) continue;
        // With the mark set, a handler that calls DestroyWindow for this child gets TRUE at once
        // and does not start a second destruction.
        cw->destroying = true;
        SendDestroy(cw);
    }
}

// Goes from the bottom up, so each child is unlinked while its parent is still in the table and
// can drop it from its list. That same removal is why the loop walks a copy.
void SendNcDestroy(const WindowPtr& w) {
    std::vector<HWND> kids = w->children;
    for (HWND c : kids)
        if (WindowPtr cw = Find(c)) SendNcDestroy(cw);
    // Sent before Unlink, so the handler can still use the handle; after Unlink no look-up finds
    // it.
    SendTo(w, WM_NCDESTROY);
    Unlink(w);
}

}  // namespace

}  // namespace rx::ui::detail

using namespace rx::ui::detail;
using namespace rx::ui;

// ---- classes -----------------------------------------------------------------

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
    // The class name must be a real string here, not an atom, and the extra bytes per window are
    // limited to 0 to 4096.
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || wc->cbWndExtra < 0 || wc->cbWndExtra > 4096 ||
        IS_INTRESOURCE(wc->lpszClassName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The comparison ignores case and covers the system classes, so a program cannot register its
    // own "button".
    if (FindClass(wc->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    Global& g = G();
    std::lock_guard lock(g.mu);
    ClassInfo c;
    c.name = FromW(wc->lpszClassName);
    c.proc = wc->lpfnWndProc;
    c.style = wc->style;
    c.cbWndExtra = wc->cbWndExtra;
    c.instance = wc->hInstance;
    c.cursor = wc->hCursor;
    c.background = wc->hbrBackground;
    c.atom = g.nextAtom++;
    g.classes.push_back(std::move(c));
    return g.classes.back().atom;
}

// Fills the longer structure and leaves the checks to RegisterClassExW. Only the null pointer is
// caught here, since the fields are read first.
ATOM RegisterClassW(const WNDCLASSW* wc) {
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WNDCLASSEXW ex{};
    ex.cbSize = sizeof(ex);
    ex.style = wc->style;
    ex.lpfnWndProc = wc->lpfnWndProc;
    ex.cbClsExtra = wc->cbClsExtra;
    ex.cbWndExtra = wc->cbWndExtra;
    ex.hInstance = wc->hInstance;
    ex.hIcon = wc->hIcon;
    ex.hCursor = wc->hCursor;
    ex.hbrBackground = wc->hbrBackground;
    ex.lpszMenuName = wc->lpszMenuName;
    ex.lpszClassName = wc->lpszClassName;
    return RegisterClassExW(&ex);
}

BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE) {
    // A system class is reported in the same way as an unknown one.
    const ClassInfo* c = FindClass(lpClassName);
    if (!c || c->system) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    Global& g = G();
    std::lock_guard lock(g.mu);
    for (auto& [h, w] : g.windows) {
        if (EqualsNoCase(w->className, c->name)) {
            SetLastError(ERROR_ACCESS_DENIED);  // windows of the class still exist
            return FALSE;
        }
    }
    // c points into the vector that remove_if shifts about, so comparing with c->name during the
    // removal could read another class's name. The copy stays the same.
    std::u16string name = c->name;
    g.classes.erase(std::remove_if(g.classes.begin(), g.classes.end(),
                                   [&](const ClassInfo& x) { return x.name == name; }),
                    g.classes.end());
    return TRUE;
}

int GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
    WindowPtr w = Find(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return CopyOut(w->className, lpClassName, nMaxCount);
}

// ---- creation and destruction --------------------------------------------------

HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam) {
    // The window is built in full first, then linked, and only then sent messages: a procedure may
    // look up its own handle from the first message on. Style, margins and control data must
    // therefore be ready before the linking block.
    const ClassInfo* cls = FindClass(lpClassName);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    if (hWndParent && !Find(hWndParent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if ((dwStyle & WS_CHILD) && !hWndParent) {
        SetLastError(1406L);  // a child window needs a parent
        return nullptr;
    }
    Global& g = G();
    auto w = std::make_shared<Window>();
    w->thread = CurrentThreadQueue();
    {
        // The number is taken under the lock so that two threads cannot get the same handle. The
        // step of 4 is what the slot index in EntryLocked counts on.
        std::lock_guard lock(g.mu);
        w->hwnd = reinterpret_cast<HWND>(g.nextHandle);
        g.nextHandle += 4;
    }
    w->className = cls->name;
    w->proc = cls->proc;
    w->style = dwStyle;
    w->exStyle = dwExStyle;
    if (lpWindowName && !IS_INTRESOURCE(lpWindowName)) w->text = FromW(lpWindowName);
    w->instance = hInstance;
    // Decides whether GetWindowLongPtrW and its partner offer the DWLP_ indices for this window.
    w->isDialog = cls->name == u"#32770";
    if (dwStyle & WS_CHILD) {
        w->parent = hWndParent;
        // For a child the menu argument carries its id.
        w->id = static_cast<LONG_PTR>(reinterpret_cast<UINT_PTR>(hMenu));
        // A child of a mirrored window is mirrored too, unless the parent
        // keeps its layout to itself.
        if (WindowPtr p = Find(hWndParent); p && (p->exStyle & WS_EX_LAYOUTRTL) && !(p->exStyle & WS_EX_NOINHERITLAYOUT))
            w->exStyle |= WS_EX_LAYOUTRTL;
    } else if (hWndParent) {
        // The owner is raised to a top window, so passing a control as the parent of a popup makes
        // the control's dialog the owner. DestroyWindow later finds owned windows by comparing
        // with exactly this handle.
        w->owner = RootOf(hWndParent);
    }
    // CW_USEDEFAULT in X sets both places to 0 whatever Y holds, and in nWidth it does the same
    // for both sizes.
    if (X == CW_USEDEFAULT) X = Y = 0;
    if (nWidth == CW_USEDEFAULT) nWidth = nHeight = 0;
    // Negative sizes become 0: X = 10 with a width of -5 gives a rect from 10 to 10.
    w->rect = RECT{X, Y, X + std::max(nWidth, 0), Y + std::max(nHeight, 0)};
    // Needs the class name and the final exStyle, so it comes after the inheritance of the layout
    // flag.
    ComputeFrame(*w);
    SetDuFromPixels(*w);
    w->extra.assign(static_cast<size_t>(cls->cbWndExtra), 0);
    if (cls->make) w->data = cls->make();
    HWND hwnd = w->hwnd;
    {
        std::lock_guard lock(g.mu);
        w->linked = true;
        g.windows[reinterpret_cast<UINT_PTR>(hwnd)] = w;
        if (w->style & WS_CHILD) {
            auto it = g.windows.find(reinterpret_cast<UINT_PTR>(hWndParent));
            // In children the front is the topmost, so a new child goes below its siblings. In
            // topLevel it is the other way round: the back is the topmost, so a new top window
            // goes above the rest, and readers walk that list in reverse.
            it->second->children.push_back(hwnd);
            ++it->second->childrenChanges;
        } else {
            g.topLevel.push_back(hwnd);
        }
    }
    CREATESTRUCTW cs{};
    cs.lpCreateParams = lpParam;
    cs.hInstance = hInstance;
    cs.hMenu = hMenu;
    cs.hwndParent = hWndParent;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.x = X;
    cs.y = Y;
    // The handlers get the styles as the caller gave them, without a mirrored layout taken over
    // from the parent; the places and sizes are those after CW_USEDEFAULT was replaced.
    cs.style = static_cast<LONG>(dwStyle);
    cs.lpszName = lpWindowName;
    cs.lpszClass = lpClassName;
    cs.dwExStyle = dwExStyle;
    const WindowPtr self(w);
    // A zero answer refuses the window. It is already linked, so it goes through the whole of
    // DestroyWindow, and the error is set last because handlers run by the destruction may set
    // their own.
    if (!SendTo(self, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(hwnd);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (SendTo(self, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A WM_CREATE handler may have destroyed the window. w still holds the object, so the flag can
    // be read and the dead handle is not returned.
    if (!w->linked) return nullptr;
    // The style is read from the window and not from dwStyle, since WM_CREATE may have changed it.
    if (w->style & WS_VISIBLE) {
        SendTo(self, WM_SHOWWINDOW, TRUE, 0);
        if (w->linked) InvalidateWindow(*w, nullptr, true);
    }
    return hwnd;
}

BOOL DestroyWindow(HWND hWnd) {
    // The order is: owned windows, focus, visibility, WM_DESTROY down the tree, then WM_NCDESTROY
    // and unlinking up the tree.
    WindowPtr w = Find(hWnd);
    if (!w || hWnd == G().desktop) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A call from a handler of the same destruction counts as success and does nothing more.
    if (w->destroying) return TRUE;
    w->destroying = true;
    Global& g = G();
    // Owned top windows go first.
    std::vector<HWND> owned;
    {
        // The owned windows are gathered under the lock and destroyed after it, because each
        // destruction runs window procedures and changes topLevel.
        std::lock_guard lock(g.mu);
        for (HWND t : g.topLevel) {
            auto it = g.windows.find(reinterpret_cast<UINT_PTR>(t));
            if (it != g.windows.end() && it->second->owner == hWnd) owned.push_back(t);
        }
    }
    for (HWND o : owned) DestroyWindow(o);
    // The focus leaves quietly when it is inside the window.
    if (g.focus && (g.focus == hWnd || IsChild(hWnd, g.focus))) g.focus = nullptr;
    // The window is hidden before its handlers run, and a child's parent is marked so that it
    // repaints the place left free.
    if (w->style & WS_VISIBLE) {
        w->style &= ~WS_VISIBLE;
        if ((w->style & WS_CHILD) && w->parent) Invalidate(w->parent);
    }
    // Handlers run by the owned windows or by WM_DESTROY may have destroyed a parent, and this
    // window with it, so linked is tested before each pass.
    if (w->linked) SendDestroy(w);
    if (w->linked) SendNcDestroy(w);
    return TRUE;
}

BOOL IsWindow(HWND hWnd) { return Find(hWnd) ? TRUE : FALSE; }

// ---- window data ---------------------------------------------------------------

LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex) {
    if (IsRemoteWindow(hWnd)) return RemoteWindowLong(hWnd, nIndex);
    WindowPtr w = Find(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (nIndex) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    // One index serves two relations: the parent of a child, or the owner of any other window.
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>((w->style & WS_CHILD) ? w->parent : w->owner);
    case GWLP_ID: return w->id;
    // The style goes through a signed 32-bit value, so WS_POPUP, the top bit, comes back as a
    // negative number with the upper half filled with ones.
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWLP_USERDATA: return w->userData;
    default: break;
    }
    // The DWLP_ indices are not negative and would also pass as offsets into the extra bytes, so
    // for a dialog they are tried first and read from fields of their own.
    if (w->isDialog) {
        switch (nIndex) {
        case DWLP_MSGRESULT: return w->msgResult;
        case DWLP_DLGPROC: return reinterpret_cast<LONG_PTR>(w->dlgProc);
        case DWLP_USER: return w->dlgUser;
        default: break;
        }
    }
    // nIndex is a byte offset and the whole value must fit: with 16 extra bytes and 8-byte values,
    // 0 to 8 are accepted. The sign is tested before the cast, which would turn a negative index
    // into a huge one. The copy is by bytes because the offset need not be aligned.
    if (nIndex >= 0 && static_cast<size_t>(nIndex) + sizeof(LONG_PTR) <= w->extra.size()) {
        LONG_PTR v;
        std::memcpy(&v, w->extra.data() + nIndex, sizeof(v));
        return v;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    WindowPtr w = Find(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR old = 0;
    switch (nIndex) {
    case GWLP_WNDPROC:
        // A null procedure is refused, for the next message would be sent to it.
        if (!dwNewLong) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        old = reinterpret_cast<LONG_PTR>(w->proc);
        // For one of the layer's own controls this also switches on WM_SIZE and WM_MOVE, since
        // PlacementIgnored compares the current procedure.
        w->proc = reinterpret_cast<WNDPROC>(dwNewLong);
        return old;
    case GWLP_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(w->instance);
        w->instance = reinterpret_cast<HINSTANCE>(dwNewLong);
        return old;
    case GWLP_HWNDPARENT:
        // A child must also change lists, so the work goes to SetParent, and its result is the
        // answer.
        if (w->style & WS_CHILD) return reinterpret_cast<LONG_PTR>(SetParent(hWnd, reinterpret_cast<HWND>(dwNewLong)));
        old = reinterpret_cast<LONG_PTR>(w->owner);
        w->owner = reinterpret_cast<HWND>(dwNewLong);
        return old;
    case GWLP_ID:
        old = w->id;
        w->id = dwNewLong;
        // A new id counts as a change of the parent's children, like adding, removing or
        // reordering one.
        if (w->parent) {
            Global& g = G();
            std::lock_guard lock(g.mu);
            if (Window* p = FindLocked(g, w->parent)) ++p->childrenChanges;
        }
        return old;
    case GWL_STYLE:
        old = static_cast<LONG_PTR>(static_cast<LONG>(w->style));
        // Only the bits change: switching WS_CHILD here moves the window to no other list, which
        // is why Unlink looks at the parent field and the top list rather than at the style. The
        // margins depend on the style and are worked out again before the repaint.
        w->style = static_cast<DWORD>(dwNewLong);
        ComputeFrame(*w);
        Invalidate(hWnd);
        Send(hWnd, WM_STYLECHANGED, static_cast<WPARAM>(GWL_STYLE), 0);
        return old;
    case GWL_EXSTYLE:
        old = static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
        w->exStyle = static_cast<DWORD>(dwNewLong);
        ComputeFrame(*w);
        Invalidate(hWnd);
        Send(hWnd, WM_STYLECHANGED, static_cast<WPARAM>(GWL_EXSTYLE), 0);
        return old;
    case GWLP_USERDATA:
        old = w->userData;
        w->userData = dwNewLong;
        if (!(w->style & WS_CHILD) && dwNewLong) PublishWindows(true);
        return old;
    default: break;
    }
    if (w->isDialog) {
        switch (nIndex) {
        case DWLP_MSGRESULT: old = w->msgResult; w->msgResult = dwNewLong; return old;
        case DWLP_DLGPROC:
            old = reinterpret_cast<LONG_PTR>(w->dlgProc);
            w->dlgProc = reinterpret_cast<DLGPROC>(dwNewLong);
            return old;
        case DWLP_USER: old = w->dlgUser; w->dlgUser = dwNewLong; return old;
        default: break;
        }
    }
    if (nIndex >= 0 && static_cast<size_t>(nIndex) + sizeof(LONG_PTR) <= w->extra.size()) {
        std::memcpy(&old, w->extra.data() + nIndex, sizeof(old));
        std::memcpy(w->extra.data() + nIndex, &dwNewLong, sizeof(dwNewLong));
        return old;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

LONG GetWindowLongW(HWND hWnd, int nIndex) {
    WindowPtr w = Find(hWnd);
    // A 4-byte slot is tried first, because the longer form asks for 8 bytes: with 4 extra bytes,
    // offset 0 is good here and refused there. Dialogs skip this, as their offsets name fields. An
    // unknown handle falls through to the longer form, which sets the error.
    if (w && nIndex >= 0 && !w->isDialog && static_cast<size_t>(nIndex) + sizeof(LONG) <= w->extra.size()) {
        LONG v;
        std::memcpy(&v, w->extra.data() + nIndex, sizeof(v));
        return v;
    }
    return static_cast<LONG>(GetWindowLongPtrW(hWnd, nIndex));
}

LONG SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong) {
    WindowPtr w = Find(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // A 32-bit value cannot hold a procedure address.
    if (nIndex == GWLP_WNDPROC || (w->isDialog && nIndex == DWLP_DLGPROC)) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    // Writes only 4 bytes, so a neighbouring value at offset + 4 is left alone; the longer form
    // would overwrite it.
    if (nIndex >= 0 && !w->isDialog && static_cast<size_t>(nIndex) + sizeof(LONG) <= w->extra.size()) {
        LONG old;
        std::memcpy(&old, w->extra.data() + nIndex, sizeof(old));
        std::memcpy(w->extra.data() + nIndex, &dwNewLong, sizeof(dwNewLong));
        return old;
    }
    return static_cast<LONG>(SetWindowLongPtrW(hWnd, nIndex, static_cast<LONG_PTR>(dwNewLong)));
}

BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
    WindowPtr w = Find(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The text is set by the window's procedure, so a control or a subclass decides what to do
    // with it, and a zero answer is passed on as FALSE.
    return SendTo(std::move(w), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
    // The buffer is ended before the handle is checked, so a caller that ignores the failure still
    // reads an empty string.
    if (lpString && nMaxCount > 0) lpString[0] = 0;
    WindowPtr w = Find(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (!lpString || nMaxCount <= 0) return 0;
    return static_cast<int>(
        SendTo(std::move(w), WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

int GetWindowTextLengthW(HWND hWnd) {
    WindowPtr w = Find(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<int>(SendTo(std::move(w), WM_GETTEXTLENGTH));
}

// ---- state -------------------------------------------------------------------

BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
    WindowPtr w = Find(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The answer is the state before the call. Messages and repaints follow only when the state
    // changes.
    bool wasDisabled = (w->style & WS_DISABLED) != 0;
    if (bEnable && wasDisabled) {
        // The style changes before WM_ENABLE, so a handler that asks sees the new state.
        // ShowWindow does it the other way round.
        w->style &= ~WS_DISABLED;
        SendTo(w, WM_ENABLE, TRUE, 0);
        if (w->linked) InvalidateWindow(*w, nullptr, true);
    } else if (!bEnable && !wasDisabled) {
        w->style |= WS_DISABLED;
        Global& g = G();
        // A disabled window must not keep the keyboard, nor may a window inside it. Unlike in
        // DestroyWindow, the focus leaves through SetFocus, so the window losing it gets
        // WM_KILLFOCUS.
        if (g.focus && (g.focus == hWnd || IsChild(hWnd, g.focus))) SetFocus(nullptr);
        if (g.capture == hWnd) g.capture = nullptr;
        SendTo(w, WM_ENABLE, FALSE, 0);
        if (w->linked) InvalidateWindow(*w, nullptr, true);
    }
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hWnd) {
    WindowPtr w = Find(hWnd);
    return (w && !(w->style & WS_DISABLED)) ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    if (IsRemoteWindow(hWnd)) return RemoteShowWindow(hWnd, nCmdShow);
    WindowPtr w = Find(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The table of top windows for other processes (their state and the
    // active one) changes with a top window only.
    struct Publish {
        bool top;
        ~Publish() {
            if (top) PublishWindows(false);
        }
    } publish{!(w->style & WS_CHILD)};
    bool was = (w->style & WS_VISIBLE) != 0;
    bool show = nCmdShow != SW_HIDE;
    if (show != was) {
        // The window found is the one sent to: no look-up again after it.
        SendTo(w, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        // The handler ran before the style was touched and may have destroyed the window; nothing
        // is marked then.
        if (!w->linked) return was;
        if (show) {
            w->style |= WS_VISIBLE;
            InvalidateWindow(*w, nullptr, true);
            InvalidateDescendants(*w);
        } else {
            Global& g = G();
            // Cleared before the focus moves, so handlers of the focus messages see the window as
            // hidden. The focus goes to a child's parent, and from a top window to nothing.
            w->style &= ~WS_VISIBLE;
            if (g.focus && (g.focus == hWnd || IsChild(hWnd, g.focus)))
                SetFocus((w->style & WS_CHILD) ? w->parent : nullptr);
            if ((w->style & WS_CHILD) && w->parent) Invalidate(w->parent);
            // The owner takes over as the active window; without one there is none.
            if (g.active == hWnd) g.active = w->owner;
        }
    }
    // This stands outside the test for a change, so showing a top window that is already visible
    // still makes it the active one, unless the command asks not to.
    if (show && !(w->style & WS_CHILD) && nCmdShow != SW_SHOWNA && nCmdShow != SW_SHOWNOACTIVATE &&
        nCmdShow != SW_SHOWMINNOACTIVE)
        G().active = hWnd;
    // A top window minimised (IsIconic) or restored.
    if (w->linked && !(w->style & WS_CHILD)) {
        // Minimising is only the WS_MINIMIZE bit; the rect stays as it was, so restoring needs no
        // saved place. SW_SHOW is neither case and leaves a minimised window minimised.
        const bool minimise = nCmdShow == SW_MINIMIZE || nCmdShow == SW_SHOWMINIMIZED || nCmdShow == SW_SHOWMINNOACTIVE;
        const bool restore = nCmdShow == SW_RESTORE || nCmdShow == SW_SHOWNORMAL;
        if (minimise && !(w->style & WS_MINIMIZE)) {
            w->style |= WS_MINIMIZE;
            InvalidateRect(hWnd, nullptr, TRUE);
        } else if (restore && (w->style & WS_MINIMIZE)) {
            w->style &= ~WS_MINIMIZE;
            InvalidateRect(hWnd, nullptr, TRUE);
        }
    }
    return was ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hWnd) { return EffectivelyVisible(hWnd) ? TRUE : FALSE; }

HWND SetFocus(HWND hWnd) {
    Global& g = G();
    if (hWnd && !Find(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    HWND prev = g.focus;
    // Setting the focus where it already is sends no messages.
    if (prev == hWnd) return prev;
    // Stored before the messages, so a handler that calls GetFocus gets the new window, and one
    // that moves the focus is not overruled afterwards.
    g.focus = hWnd;
    if (prev && Find(prev)) Send(prev, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
    // A handler of WM_KILLFOCUS may have moved the focus elsewhere.
    if (g.focus != hWnd) return prev;
    if (hWnd) Send(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(prev), 0);
    return prev;
}

HWND GetFocus() { return G().focus; }

HWND GetActiveWindow() {
    Global& g = G();
    // The stored handle is checked against the table, so a window that is gone is not reported as
    // active.
    if (g.active && Find(g.active)) return g.active;
    return nullptr;
}

HWND SetActiveWindow(HWND hWnd) {
    Global& g = G();
    HWND prev = GetActiveWindow();
    if (hWnd && !Find(hWnd)) return nullptr;
    // Activating a control activates its top window. An unknown handle has already returned above
    // with the active window unchanged.
    g.active = hWnd ? RootOf(hWnd) : nullptr;
    return prev;
}

BOOL SetForegroundWindow(HWND hWnd) {
    if (IsRemoteWindow(hWnd)) return RemoteSetForegroundWindow(hWnd);
    if (!Find(hWnd)) return FALSE;
    SetActiveWindow(hWnd);
    PublishWindows(false);
    return TRUE;
}
HWND GetForegroundWindow() { return GetActiveWindow(); }

HWND SetCapture(HWND hWnd) {
    Global& g = G();
    HWND prev = g.capture;
    // A null or unknown handle leaves the capture where it is; ReleaseCapture is the way to end
    // it.
    if (hWnd && Find(hWnd)) g.capture = hWnd;
    return prev;
}
HWND GetCapture() { return G().capture; }
BOOL ReleaseCapture() {
    Global& g = G();
    HWND prev = g.capture;
    // Cleared before the message goes out, so a handler that sets a new capture keeps it.
    g.capture = nullptr;
    if (prev && Find(prev)) Send(prev, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

// ---- relations -------------------------------------------------------------------

HWND GetParent(HWND hWnd) {
    WindowPtr w = Find(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // A window that is neither a child nor a popup gets null here even if it has an owner;
    // GetWindow with GW_OWNER gives that.
    if (w->style & WS_CHILD) return w->parent;
    if (w->style & WS_POPUP) return w->owner;
    return nullptr;
}

HWND SetParent(HWND hWndChild, HWND hWndNewParent) {
    WindowPtr w = Find(hWndChild);
    // A window may not go under itself or one of its own descendants: that would close the chain
    // of parents into a ring, and the loops that climb it, as in RootOf and IsChild, would not
    // end.
    if (!w || (hWndNewParent && !Find(hWndNewParent)) || hWndChild == hWndNewParent ||
        (hWndNewParent && IsChild(hWndChild, hWndNewParent))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Global& g = G();
    // A top window's old parent is given as the desktop, so success is not mistaken for the null
    // of a failure.
    HWND old = (w->style & WS_CHILD) ? w->parent : g.desktop;
    std::lock_guard lock(g.mu);
    if ((w->style & WS_CHILD) && w->parent) {
        Window& p = *g.windows[reinterpret_cast<UINT_PTR>(w->parent)];
        p.children.erase(std::remove(p.children.begin(), p.children.end(), hWndChild), p.children.end());
        ++p.childrenChanges;
    } else {
        g.topLevel.erase(std::remove(g.topLevel.begin(), g.topLevel.end(), hWndChild), g.topLevel.end());
    }
    // The list, the parent field and WS_CHILD change together under the lock, because list and
    // style must agree for later moves. The rect keeps its numbers, which from now on count from
    // the new parent's client area.
    if (hWndNewParent && hWndNewParent != g.desktop) {
        w->parent = hWndNewParent;
        w->style |= WS_CHILD;
        Window& p = *g.windows[reinterpret_cast<UINT_PTR>(hWndNewParent)];
        // The front is the top, so a window moved to a new parent lands above its siblings, while
        // a newly created one lands below them.
        p.children.insert(p.children.begin(), hWndChild);
        ++p.childrenChanges;
    } else {
        w->parent = nullptr;
        w->style &= ~WS_CHILD;
        g.topLevel.push_back(hWndChild);
    }
    return old;
}

HWND GetWindow(HWND hWnd, UINT uCmd) {
    WindowPtr w = Find(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (uCmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
    if (uCmd == GW_OWNER) return (w->style & WS_CHILD) ? nullptr : w->owner;
    // Works on a copy ordered from the top down. With children a, b, c, GW_HWNDNEXT of b is c and
    // GW_HWNDPREV is a; at either end the answer is null.
    std::vector<HWND> siblings;
    if ((w->style & WS_CHILD) && w->parent) {
        WindowPtr p = Find(w->parent);
        if (p) siblings = p->children;
    } else {
        // Top windows: the newest is on top.
        siblings.assign(G().topLevel.rbegin(), G().topLevel.rend());
    }
    auto it = std::find(siblings.begin(), siblings.end(), hWnd);
    switch (uCmd) {
    case GW_HWNDFIRST: return siblings.empty() ? nullptr : siblings.front();
    case GW_HWNDLAST: return siblings.empty() ? nullptr : siblings.back();
    case GW_HWNDNEXT: return (it == siblings.end() || it + 1 == siblings.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV: return (it == siblings.end() || it == siblings.begin()) ? nullptr : *(it - 1);
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
}

HWND GetAncestor(HWND hwnd, UINT gaFlags) {
    WindowPtr w = Find(hwnd);
    if (!w || hwnd == G().desktop) return nullptr;
    switch (gaFlags) {
    case GA_PARENT: return (w->style & WS_CHILD) ? w->parent : G().desktop;
    case GA_ROOT: return RootOf(hwnd);
    case GA_ROOTOWNER: {
        HWND r = RootOf(hwnd);
        // An owner can be set to any handle through SetWindowLongPtrW, so owners may form a ring.
        // The limit of 1000 steps ends the walk in that case.
        for (int guard = 0; guard < 1000; ++guard) {
            WindowPtr rw = Find(r);
            if (!rw || !rw->owner) break;
            r = RootOf(rw->owner);
        }
        return r;
    }
    default: return nullptr;
    }
}

BOOL IsChild(HWND hWndParent, HWND hWnd) {
    // One hold of the table for the walk up the parents.
    Global& g = G();
    std::lock_guard lock(g.mu);
    const Window* w = FindLocked(g, hWnd);
    // Finds parents at any distance. A window is not its own child, and the climb ends at a window
    // without WS_CHILD, so owned popups do not count.
    while (w && (w->style & WS_CHILD) && w->parent) {
        if (w->parent == hWndParent) return TRUE;
        w = FindLocked(g, w->parent);
    }
    return FALSE;
}

BOOL IsIconic(HWND hWnd) {
    WindowPtr w = Find(hWnd);
    return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam) {
    if (!lpEnumFunc) return FALSE;
    std::vector<HWND> list;
    // Null and the desktop stand for the top windows, newest first and without their children;
    // another window gives its whole tree.
    if (!hWndParent || hWndParent == G().desktop) {
        list.assign(G().topLevel.rbegin(), G().topLevel.rend());
    } else {
        list = Descendants(hWndParent);
    }
    for (HWND h : list) {
        // The list was made before the first call, and a callback may destroy windows that are
        // still to come.
        if (!Find(h)) continue;
        // A callback that answers FALSE ends the walk, but the result is still TRUE.
        if (!lpEnumFunc(h, lParam)) break;
    }
    return TRUE;
}

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
    if (IsRemoteWindow(hWnd)) {
        const DWORD pid = RemoteWindowProcess(hWnd);
        if (!pid) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        if (lpdwProcessId) *lpdwProcessId = pid;
        return 1;
    }
    WindowPtr w = Find(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Zero means that no other process was set through RxSetWindowProcessId, and this process is
    // named then.
    const DWORD other = w->process.load();
    if (lpdwProcessId) *lpdwProcessId = other ? other : static_cast<DWORD>(::getpid());
    return 1;
}

BOOL RxSetWindowProcessId(HWND hWnd, DWORD dwProcessId) {
    WindowPtr w = Find(hWnd);
    if (!w || IsRemoteWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    w->process = dwProcessId;
    return TRUE;
}

HWND GetDesktopWindow() { return G().desktop; }

// ---- geometry ---------------------------------------------------------------------

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) {
    // One hold of the table for the window and the walk up its parents.
    Global& g = G();
    std::lock_guard lock(g.mu);
    const Window* w = FindLocked(g, hWnd);
    if (!w || !lpRect) {
        // An unknown handle is reported ahead of a null pointer when both are wrong.
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *lpRect = ScreenRectLocked(g, *w);
    return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect) {
    WindowPtr w = Find(hWnd);
    if (!w || !lpRect) {
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *lpRect = ClientRectOf(*w);
    return TRUE;
}

namespace {

// The layer's control procedures that leave WM_SIZE and WM_MOVE to
// DefWindowProcW (which answers 0 and changes nothing).
bool PlacementIgnored(const Window& w) {
    static const WNDPROC kProcs[] = {ButtonProc,  EditProc,   StaticProc,    ComboBoxProc,
                                     ListBoxProc, ScrollBarProc, ListViewProc, UpDownProc,
                                     TrackbarProc, ProgressProc, TabProc,    TooltipProc};
    // Compares the current procedure and not the class, so a subclassed control gets its messages.
    // A control that starts to handle WM_SIZE or WM_MOVE must leave this list, or SetWindowPos
    // will not send them.
    for (WNDPROC p : kProcs)
        if (w.proc == p) return true;
    return false;
}

}  // namespace

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
    // SWP_NOZORDER is needed because the null passed as the second argument is HWND_TOP, which
    // would raise the window.
    return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight,
                        SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW));
}

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
    WindowPtr w = Find(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    RECT old = w->rect;
    // Moving shifts both edges and keeps the size; the resize below then counts from the new left
    // and top. A rect of 10,10,60,30 moved to 20,10 with cx 50 and cy 20 becomes 20,10,70,30,
    // which is a move but not a resize, so only WM_MOVE follows.
    if (!(uFlags & SWP_NOMOVE)) OffsetRect(&w->rect, X - w->rect.left, Y - w->rect.top);
    if (!(uFlags & SWP_NOSIZE)) {
        w->rect.right = w->rect.left + std::max(cx, 0);
        w->rect.bottom = w->rect.top + std::max(cy, 0);
    }
    if (!EqualRect(&old, &w->rect)) {
        SetDuFromPixels(*w);
        // WM_SIZE only when resized, WM_MOVE only when moved; a control of
        // the layer's own classes leaves both to the default procedure,
        // which does nothing with them, so it is only called for them once
        // subclassed.
        const bool called = !PlacementIgnored(*w);
        if (called && ((old.right - old.left) != (w->rect.right - w->rect.left) ||
                       (old.bottom - old.top) != (w->rect.bottom - w->rect.top))) {
            const RECT c = ClientRectOf(*w);
            // Carries the client size, without the frame. The handler may change the place again
            // or destroy the window, so what follows reads the rect and linked afresh.
            SendTo(w, WM_SIZE, 0, MAKELPARAM(c.right, c.bottom));
        }
        if (called && (old.left != w->rect.left || old.top != w->rect.top))
            SendTo(w, WM_MOVE, 0, MAKELPARAM(w->rect.left + w->nc.left, w->rect.top + w->nc.top));
        // A hidden window, or one whose parent is hidden, repaints nothing
        // where it was or is: it and its parent are repainted whole when
        // shown (ShowWindow marks the window and everything inside it).
        if (!(uFlags & SWP_NOREDRAW) && w->linked && (w->style & WS_VISIBLE)) {
            const bool child = (w->style & WS_CHILD) && w->parent;
            WindowPtr p = child ? Find(w->parent) : nullptr;
            if (!child || (p && (p->style & WS_VISIBLE))) {
                InvalidateWindow(*w, nullptr, true);
                // The parent is marked whole as well, since the place the child has left must be
                // painted over.
                if (p) InvalidateWindow(*p, nullptr, true);
            }
        }
    }
    if (!(uFlags & SWP_NOZORDER) && (w->style & WS_CHILD) && w->parent) {
        Global& g = G();
        std::lock_guard lock(g.mu);
        if (Window* p = FindLocked(g, w->parent)) {
            auto& kids = p->children;
            // Taken out first, so that the search below and the insertion work on the list without
            // the window. With a, b, c, putting a after b gives b, c and then b, a, c. A sibling
            // that is not found means the bottom.
            kids.erase(std::remove(kids.begin(), kids.end(), hWnd), kids.end());
            ++p->childrenChanges;
            if (hWndInsertAfter == HWND_TOP) {
                kids.insert(kids.begin(), hWnd);
            } else if (hWndInsertAfter == HWND_BOTTOM) {
                kids.push_back(hWnd);
            } else {
                auto it = std::find(kids.begin(), kids.end(), hWndInsertAfter);
                kids.insert(it == kids.end() ? kids.end() : it + 1, hWnd);
            }
        }
    }
    // Shown last, after the place and the order are settled.
    if (uFlags & SWP_SHOWWINDOW) ShowWindow(hWnd, (uFlags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (uFlags & SWP_HIDEWINDOW) ShowWindow(hWnd, SW_HIDE);
    return TRUE;
}

// A mirrored window's client x counts from the right edge of its client area.
BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
    if (!Find(hWnd) || !lpPoint) return FALSE;
    const RECT c = ClientScreenRect(hWnd);
    // With a client area from 100 to 500, screen x 490 becomes 10 when mirrored and 390 when not.
    // Taking x from the right edge undoes itself, so ClientToScreen uses the same expression.
    lpPoint->x = IsMirrored(hWnd) ? c.right - lpPoint->x : lpPoint->x - c.left;
    lpPoint->y -= c.top;
    return TRUE;
}

BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
    if (!Find(hWnd) || !lpPoint) return FALSE;
    const RECT c = ClientScreenRect(hWnd);
    lpPoint->x = IsMirrored(hWnd) ? c.right - lpPoint->x : c.left + lpPoint->x;
    lpPoint->y += c.top;
    return TRUE;
}

int MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints) {
    if ((hWndFrom && !Find(hWndFrom)) || (hWndTo && !Find(hWndTo))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Null and the desktop both stand for screen places, which need no conversion.
    const bool fromWindow = hWndFrom && hWndFrom != G().desktop, toWindow = hWndTo && hWndTo != G().desktop;
    POINT from = fromWindow ? ClientOrigin(hWndFrom) : POINT{0, 0};
    POINT to = toWindow ? ClientOrigin(hWndTo) : POINT{0, 0};
    // Without mirroring, one offset fits all points. With it, x changes direction, so each point
    // goes through the screen instead.
    LONG dx = from.x - to.x, dy = from.y - to.y;
    const bool mirrored = (fromWindow && IsMirrored(hWndFrom)) || (toWindow && IsMirrored(hWndTo));
    for (UINT i = 0; lpPoints && i < cPoints; ++i) {
        if (!mirrored) {
            lpPoints[i].x += dx;
            lpPoints[i].y += dy;
            continue;
        }
        if (fromWindow) ClientToScreen(hWndFrom, &lpPoints[i]);
        if (toWindow) ScreenToClient(hWndTo, &lpPoints[i]);
    }
    // Two points through a mirrored window are a rectangle: left stays the
    // smaller x.
    if (mirrored && lpPoints && cPoints == 2 && lpPoints[0].x > lpPoints[1].x) std::swap(lpPoints[0].x, lpPoints[1].x);
    // A result of 0 is also right for two windows with the same origin; a cleared error lets the
    // caller tell that from a failure.
    SetLastError(0);
    return MAKELONG(static_cast<WORD>(static_cast<SHORT>(dx)), static_cast<WORD>(static_cast<SHORT>(dy)));
}

namespace {

// Labels without SS_NOTIFY and group boxes let the mouse through, so that controls lying behind or
// within their area can be hit.
bool Transparent(const Window& w) {
    if (EqualsNoCase(w.className, u"STATIC")) return !(w.style & SS_NOTIFY);
    if (EqualsNoCase(w.className, u"BUTTON")) return ButtonType(w.style) == BS_GROUPBOX;
    return false;
}

// Takes the first child from the top down that holds the point and goes on inside it, so the
// deepest window wins. Null means no child was hit, and the caller then uses the parent itself.
HWND HitChild(HWND parent, POINT screen) {
    WindowPtr p = Find(parent);
    if (!p) return nullptr;
    for (HWND c : p->children) {
        WindowPtr cw = Find(c);
        if (!cw || !(cw->style & WS_VISIBLE) || Transparent(*cw)) continue;
        RECT r;
        GetWindowRect(c, &r);
        if (!PtInRect(&r, screen)) continue;
        // A disabled child still covers what is below it: the hit goes to its parent and not to a
        // sibling underneath.
        if (cw->style & WS_DISABLED) return parent;
        HWND deeper = HitChild(c, screen);
        return deeper ? deeper : c;
    }
    return nullptr;
}

}  // namespace

HWND WindowFromPoint(POINT Point) {
    Global& g = G();
    std::vector<HWND> tops(g.topLevel.rbegin(), g.topLevel.rend());
    for (HWND t : tops) {
        WindowPtr w = Find(t);
        if (!w || !(w->style & WS_VISIBLE)) continue;
        // A top window's rect is already in screen places and can be tested directly.
        if (!PtInRect(&w->rect, Point)) continue;
        HWND c = HitChild(t, Point);
        return c ? c : t;
    }
    return g.desktop;
}

HWND ChildWindowFromPoint(HWND hWndParent, POINT Point) {
    WindowPtr p = Find(hWndParent);
    if (!p) return nullptr;
    POINT screen = Point;
    ClientToScreen(hWndParent, &screen);
    // Looks at direct children only and does not skip hidden, disabled or transparent ones, unlike
    // HitChild.
    for (HWND c : p->children) {
        RECT r;
        GetWindowRect(c, &r);
        if (PtInRect(&r, screen)) return c;
    }
    // The point was given in client places, so it is tested here as it came: the parent if it lies
    // inside, null if outside.
    RECT cr = ClientRectOf(*p);
    return PtInRect(&cr, Point) ? hWndParent : nullptr;
}

BOOL GetCursorPos(LPPOINT lpPoint) {
    if (!lpPoint) return FALSE;
    *lpPoint = G().cursor;
    return TRUE;
}

BOOL SetCursorPos(int X, int Y) {
    // Only records the place for GetCursorPos; no window is told of a movement.
    G().cursor = POINT{X, Y};
    return TRUE;
}

HCURSOR SetCursor(HCURSOR hCursor) {
    Global& g = G();
    HCURSOR prev = g.cursorHandle;
    g.cursorHandle = hCursor;
    return prev;
}

HCURSOR GetCursor() { return G().cursorHandle; }

// ---- rectangles ---------------------------------------------------------------

BOOL SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom) {
    if (!lprc) return FALSE;
    *lprc = RECT{xLeft, yTop, xRight, yBottom};
    return TRUE;
}
BOOL SetRectEmpty(LPRECT lprc) { return SetRect(lprc, 0, 0, 0, 0); }
BOOL CopyRect(LPRECT lprcDst, const RECT* lprcSrc) {
    if (!lprcDst || !lprcSrc) return FALSE;
    *lprcDst = *lprcSrc;
    return TRUE;
}
BOOL OffsetRect(LPRECT lprc, int dx, int dy) {
    if (!lprc) return FALSE;
    lprc->left += dx;
    lprc->right += dx;
    lprc->top += dy;
    lprc->bottom += dy;
    return TRUE;
}
BOOL InflateRect(LPRECT lprc, int dx, int dy) {
    if (!lprc) return FALSE;
    // Negative amounts shrink and nothing stops the edges from crossing: 0,0,10,10 by -6 gives
    // 6,6,4,4, which IsRectEmpty then reports as empty.
    lprc->left -= dx;
    lprc->right += dx;
    lprc->top -= dy;
    lprc->bottom += dy;
    return TRUE;
}
BOOL IsRectEmpty(const RECT* lprc) {
    // A null pointer and crossed edges count as empty too.
    return (!lprc || lprc->right <= lprc->left || lprc->bottom <= lprc->top) ? TRUE : FALSE;
}
BOOL PtInRect(const RECT* lprc, POINT pt) {
    // The right and bottom edges are outside: 0,0,10,10 holds 9,9 but not 10,10, so a point on the
    // border of two adjoining windows belongs to one of them.
    return (lprc && pt.x >= lprc->left && pt.x < lprc->right && pt.y >= lprc->top && pt.y < lprc->bottom) ? TRUE
                                                                                                          : FALSE;
}
BOOL IntersectRect(LPRECT lprcDst, const RECT* a, const RECT* b) {
    if (!lprcDst || !a || !b) return FALSE;
    // Fields of packed records are read by value.
    auto mx = [](LONG x, LONG y) { return x > y ? x : y; };
    auto mn = [](LONG x, LONG y) { return x < y ? x : y; };
    // Built in a local, so the destination may be one of the sources. Rectangles that only touch
    // give no area: 0 to 10 and 10 to 20 meet in 10 to 10, and the destination is then zeroed.
    RECT r{mx(a->left, b->left), mx(a->top, b->top), mn(a->right, b->right), mn(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        SetRectEmpty(lprcDst);
        return FALSE;
    }
    *lprcDst = r;
    return TRUE;
}
BOOL UnionRect(LPRECT lprcDst, const RECT* a, const RECT* b) {
    if (!lprcDst || !a || !b) return FALSE;
    // An empty rectangle is left out, for its edges would otherwise stretch the result, with
    // 0,0,0,0 as far as the origin. If both are empty, the copy is empty too and the result is
    // FALSE.
    if (IsRectEmpty(a)) {
        *lprcDst = *b;
    } else if (IsRectEmpty(b)) {
        *lprcDst = *a;
    } else {
        auto mx = [](LONG x, LONG y) { return x > y ? x : y; };
        auto mn = [](LONG x, LONG y) { return x < y ? x : y; };
        *lprcDst = RECT{mn(a->left, b->left), mn(a->top, b->top), mx(a->right, b->right), mx(a->bottom, b->bottom)};
    }
    return IsRectEmpty(lprcDst) ? FALSE : TRUE;
}
BOOL EqualRect(const RECT* a, const RECT* b) {
    // Compares the edges themselves, so two empty rectangles at different places are not equal,
    // and a null is equal to nothing, not even another null.
    return (a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom)
               ? TRUE
               : FALSE;
}

// ---- system colours and metrics --------------------------------------------------

// GetSysColor lives with the resource loads (rxuser), which map the 3D
// colours of bitmaps.

int GetSystemMetrics(int nIndex) {
    // The screen size repeats the desktop's rect set in G(), and the caption, border, frame and
    // edge widths repeat those in ComputeFrame; a change there must be made here too. An index not
    // listed gives 0.
    switch (nIndex) {
    case SM_CXSCREEN: return 1024;
    case SM_CYSCREEN: return 768;
    case SM_CXVSCROLL: return 16;
    case SM_CYHSCROLL: return 16;
    case SM_CYCAPTION: return 18;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    case SM_CXICON: case SM_CYICON: return 32;
    case SM_CYMENU: return 19;
    case SM_CXFULLSCREEN: return 1024;
    case SM_CYFULLSCREEN: return 768 - 30 - 18;
    case SM_CXEDGE: case SM_CYEDGE: return 2;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    default: return 0;
    }
}
