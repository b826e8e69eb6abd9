// The BUTTON class: push buttons, check boxes, radio buttons, group boxes
// and owner-drawn buttons.
#include "internal.h"

namespace rx::ui::detail {

namespace {

// Per-window state behind ButtonProc. check holds BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE,
// pushed lasts from a mouse press to its release or the loss of focus, and imageType has meaning
// only while image is set.
struct ButtonData : ControlData {
    int check = BST_UNCHECKED;
    bool pushed = false;
    bool focused = false;
    HANDLE image = nullptr;
    UINT imageType = IMAGE_BITMAP;

    void Describe(HWND hwnd, WindowView& v) const override {
        WindowPtr w = Find(hwnd);
        if (!w) return;
        switch (ButtonType(w->style)) {
        case BS_DEFPUSHBUTTON: v.kind = ControlKind::PushButton; v.isDefault = true; break;
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE: v.kind = ControlKind::CheckBox; break;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: v.kind = ControlKind::RadioButton; break;
        case BS_GROUPBOX: v.kind = ControlKind::GroupBox; break;
        case BS_OWNERDRAW: v.kind = ControlKind::OwnerDrawButton; break;
        // Plain push buttons and any type value not named above end up here, so v.kind is set for
        // every style.
        default: v.kind = ControlKind::PushButton; break;
        }
        v.check = check;
        v.pushed = pushed;
        v.image = image;
        v.imageType = image ? imageType : 0;
    }

    // Has the parent paint the button by sending it WM_DRAWITEM, and returns the number of
    // messages sent: 1, or 0 when the window is gone, is not an owner-drawn child or has no
    // parent.
    int OwnerDraw(HWND hwnd, HDC dc) override {
        WindowPtr w = Find(hwnd);
        if (!w || ButtonType(w->style) != BS_OWNERDRAW || !(w->style & WS_CHILD) || !w->parent) return 0;
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = static_cast<UINT>(w->id);
        dis.itemID = 0;
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = (pushed ? ODS_SELECTED : 0) | (focused ? ODS_FOCUS : 0) |
                        ((w->style & WS_DISABLED) ? ODS_DISABLED : 0);
        dis.hwndItem = hwnd;
        dis.hDC = dc;
        dis.rcItem = ClientRectOf(*w);
        // dis lives on this stack frame, so the parent may use the pointer only while it handles
        // the message.
        Send(w->parent, WM_DRAWITEM, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&dis));
        return 1;
    }
};

// Decides which types carry a check state. For all others BM_GETCHECK answers BST_UNCHECKED and
// BM_SETCHECK does nothing.
bool Checkable(UINT type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_3STATE ||
           type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON;
}

// Clears the other automatic radio buttons in the group of the given button. The walk starts at
// the previous group item and steps forward until it meets its start again. In a group A, B, C
// with B clicked, it starts at A, skips B, clears C and stops on returning to A.
void UncheckGroup(HWND button) {
    HWND parent = GetParent(button);
    if (!parent) return;
    HWND start = GetNextDlgGroupItem(parent, button, TRUE);
    HWND sibling = start;
    // The cap ends the walk even if it never returns to start, which could happen when a
    // BM_SETCHECK handler changes the group on the way.
    for (int guard = 0; sibling && guard < 10000; ++guard) {
        if (sibling != button) {
            WindowPtr sw = Find(sibling);
            // The class must be tested first, because the low style bits mean something else in
            // other window classes.
            if (sw && EqualsNoCase(sw->className, u"BUTTON") && ButtonType(sw->style) == BS_AUTORADIOBUTTON)
                Send(sibling, BM_SETCHECK, BST_UNCHECKED, 0);
        }
        sibling = GetNextDlgGroupItem(parent, sibling, FALSE);
        if (sibling == start) break;
    }
}

}  // namespace

std::unique_ptr<ControlData> MakeButtonData() { return std::make_unique<ButtonData>(); }

// The common path for BM_CLICK, a mouse release and the space key. It updates the check state
// first and notifies the parent afterwards, so a BN_CLICKED handler already reads the new value.
// The types without AUTO only notify and leave the check state to the parent.
void ButtonUserClick(HWND button) {
    WindowPtr w = Find(button);
    auto* d = DataOf<ButtonData>(button);
    if (!w || !d) return;
    switch (ButtonType(w->style)) {
    case BS_AUTOCHECKBOX: Send(button, BM_SETCHECK, d->check ? BST_UNCHECKED : BST_CHECKED, 0); break;
    // Cycles unchecked, checked, indeterminate: 0 to 1, 1 to 2, and (2 + 1) % 3 back to 0.
    case BS_AUTO3STATE: Send(button, BM_SETCHECK, static_cast<WPARAM>((d->check + 1) % 3), 0); break;
    case BS_AUTORADIOBUTTON:
        // Going through BM_SETCHECK rather than writing d->check also updates WS_TABSTOP and
        // repaints.
        Send(button, BM_SETCHECK, BST_CHECKED, 0);
        UncheckGroup(button);
        break;
    case BS_GROUPBOX: return;
    default: break;
    }
    // The messages sent above can run code that destroys the button, so the handle is looked up
    // again before notifying.
    if (Find(button)) NotifyCommand(button, BN_CLICKED);
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    WindowPtr w = Find(hwnd);
    auto* d = DataOf<ButtonData>(hwnd);
    if (!w || !d) return DefWindowProcW(hwnd, msg, wp, lp);
    UINT type = ButtonType(w->style);
    switch (msg) {
    case BM_GETCHECK: return Checkable(type) ? d->check : BST_UNCHECKED;
    case BM_SETCHECK: {
        if (!Checkable(type)) return 0;
        // Three-state types clamp to 0..2, the others reduce to 0 or 1. A wp of 5 becomes 2 for
        // BS_3STATE and 1 for BS_CHECKBOX.
        int v = (type == BS_3STATE || type == BS_AUTO3STATE) ? static_cast<int>(wp > 2 ? 2 : wp) : (wp ? 1 : 0);
        // The tab stop follows the checked radio button, so Tab enters the group there. This runs
        // even if the check value stays the same, since the style may not match it yet.
        if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
            if (v) w->style |= WS_TABSTOP;
            else w->style &= ~WS_TABSTOP;
        }
        if (v != d->check) {
            d->check = v;
            Invalidate(hwnd);
        }
        return 0;
    }
    case BM_GETSTATE:
        // The check value fits in the two lowest bits and the flags lie above it, so a checked
        // button with focus gives 1 | 8 = 9.
        return (Checkable(type) ? d->check : 0) | (d->pushed ? BST_PUSHED : 0) | (d->focused ? BST_FOCUS : 0);
    case BM_SETSTATE:
        if (d->pushed != (wp != 0)) {
            d->pushed = wp != 0;
            Invalidate(hwnd);
        }
        return 0;
    case BM_SETSTYLE:
        // Only the low word, which holds the button-specific bits, is replaced; the WS_ bits above
        // stay. 0x50010002 with wp 3 becomes 0x50010003. BS_NOTIFY is in the low word too, so a
        // caller must pass it again to keep it.
        w->style = (w->style & 0xFFFF0000u) | (static_cast<DWORD>(wp) & 0xFFFF);
        if (LOWORD(lp)) Invalidate(hwnd);
        return 0;
    case BM_CLICK:
        if (w->style & WS_DISABLED) return 0;
        ButtonUserClick(hwnd);
        return 0;
    case BM_SETIMAGE: {
        if (wp != IMAGE_BITMAP && wp != IMAGE_ICON) return 0;
        HANDLE old = d->image;
        d->image = reinterpret_cast<HANDLE>(lp);
        d->imageType = static_cast<UINT>(wp);
        Invalidate(hwnd);
        // The previous handle goes back to the caller, who can then dispose of it; this code does
        // not free it.
        return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE: return (d->image && d->imageType == wp) ? reinterpret_cast<LRESULT>(d->image) : 0;
    case WM_LBUTTONDOWN:
    // A double-click counts as another press; otherwise the second of two quick clicks would be
    // lost.
    case WM_LBUTTONDBLCLK:
        if (type == BS_GROUPBOX) return 0;
        SetFocus(hwnd);
        // Changing focus runs other handlers, which may move it elsewhere. The press begins only
        // if this button really got the focus.
        if (GetFocus() != hwnd) return 0;
        d->pushed = true;
        SetCapture(hwnd);
        Invalidate(hwnd);
        return 0;
    case WM_LBUTTONUP: {
        // Must be worked out before ReleaseCapture, after which GetCapture no longer names this
        // window.
        bool click = d->pushed && GetCapture() == hwnd;
        if (GetCapture() == hwnd) ReleaseCapture();
        if (!d->pushed) return 0;
        // Cleared before the click is reported, so the parent's handler sees a released button.
        // ButtonUserClick comes last because that handler may destroy the window, and d with it.
        d->pushed = false;
        Invalidate(hwnd);
        if (click) ButtonUserClick(hwnd);
        return 0;
    }
    case WM_KEYDOWN:
        if (wp == VK_SPACE && type != BS_GROUPBOX) ButtonUserClick(hwnd);
        return 0;
    case WM_SETFOCUS:
        d->focused = true;
        Invalidate(hwnd);
        if (w->style & BS_NOTIFY) NotifyCommand(hwnd, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        d->focused = false;
        // Losing focus cancels a press in progress: with pushed cleared, a later WM_LBUTTONUP
        // finds nothing to click.
        if (d->pushed) {
            d->pushed = false;
            if (GetCapture() == hwnd) ReleaseCapture();
        }
        Invalidate(hwnd);
        if (w->style & BS_NOTIFY) NotifyCommand(hwnd, BN_KILLFOCUS);
        return 0;
    case WM_ENABLE: Invalidate(hwnd); return 0;
    // These codes tell the dialog manager how to treat the button, such as moving between radio
    // buttons with the arrow keys or shifting the default button.
    case WM_GETDLGCODE:
        switch (type) {
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_GROUPBOX: return DLGC_STATIC;
        default: return DLGC_BUTTON;
        }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint run even when nothing is drawn, because they validate the
        // window; without them WM_PAINT would keep coming.
        HDC dc = BeginPaint(hwnd, &ps);
        if (type == BS_OWNERDRAW) d->OwnerDraw(hwnd, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default: return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

// ---- static ------------------------------------------------------------------------

namespace {

// State of a static control: just an image handle and its type, since the text lives in the window
// itself.
struct StaticData : ControlData {
    HANDLE image = nullptr;
    UINT imageType = IMAGE_BITMAP;

    void Describe(HWND, WindowView& v) const override {
        v.kind = ControlKind::Static;
        v.image = image;
        v.imageType = image ? imageType : 0;
    }

    int OwnerDraw(HWND hwnd, HDC dc) override {
        WindowPtr w = Find(hwnd);
        // The type is a number held in the SS_TYPEMASK bits, so it is masked and compared as a
        // whole, not tested as a flag.
        if (!w || (w->style & SS_TYPEMASK) != SS_OWNERDRAW || !w->parent) return 0;
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_STATIC;
        dis.CtlID = static_cast<UINT>(w->id);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = (w->style & WS_DISABLED) ? ODS_DISABLED : 0;
        dis.hwndItem = hwnd;
        dis.hDC = dc;
        dis.rcItem = ClientRectOf(*w);
        Send(w->parent, WM_DRAWITEM, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&dis));
        return 1;
    }
};

}  // namespace

std::unique_ptr<ControlData> MakeStaticData() { return std::make_unique<StaticData>(); }

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    WindowPtr w = Find(hwnd);
    auto* d = DataOf<StaticData>(hwnd);
    if (!w || !d) return DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
    case STM_SETIMAGE: {
        HANDLE old = d->image;
        d->image = reinterpret_cast<HANDLE>(lp);
        d->imageType = static_cast<UINT>(wp);
        Invalidate(hwnd);
        return reinterpret_cast<LRESULT>(old);
    }
    // No null test is needed here, as an empty image converts to 0 anyway.
    case STM_GETIMAGE: return (d->imageType == wp) ? reinterpret_cast<LRESULT>(d->image) : 0;
    case STM_SETICON: {
        HANDLE old = d->image;
        // STM_SETICON carries the handle in wp, unlike STM_SETIMAGE, where wp is the type and lp
        // the handle.
        d->image = reinterpret_cast<HANDLE>(wp);
        d->imageType = IMAGE_ICON;
        Invalidate(hwnd);
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON: return d->imageType == IMAGE_ICON ? reinterpret_cast<LRESULT>(d->image) : 0;
    case WM_LBUTTONDOWN:
        // Without SS_NOTIFY the parent hears nothing of clicks, double-clicks or enabling.
        if (w->style & SS_NOTIFY) NotifyCommand(hwnd, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (w->style & SS_NOTIFY) NotifyCommand(hwnd, STN_DBLCLK);
        return 0;
    case WM_ENABLE:
        Invalidate(hwnd);
        if (w->style & SS_NOTIFY) NotifyCommand(hwnd, wp ? STN_ENABLE : STN_DISABLE);
        return 0;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        // Called for every type, since OwnerDraw itself returns 0 unless the style is
        // SS_OWNERDRAW.
        d->OwnerDraw(hwnd, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default: return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace rx::ui::detail
