// Window objects: the handle map, subclassing, the message maps with the
// reflection of notifications, and the pre-translation of input messages.
#include <memory>
#include <mutex>
#include <unordered_map>

#include "rx/afxwin.h"
#include "rx/uiactions.h"

namespace {

// Links window handles to their objects under one lock. Permanent entries point to objects owned
// elsewhere, entered by Attach and removed by Detach. Temporary entries own plain wrappers that
// FromHandle makes for handles without an object.
struct HandleMap {
    std::recursive_mutex mu;
    std::unordered_map<HWND, CWnd*> permanent;
    std::unordered_map<HWND, std::unique_ptr<CWnd>> temporary;
};

HandleMap& Map() {
    static HandleMap* m = new HandleMap;  // outlives the program's static window objects
    return *m;
}

// The null stop window lets the walk go up to the first window that is not a child.
BOOL PreTranslateHook(MSG* msg) { return CWnd::WalkPreTranslateTree(nullptr, msg); }

// The colour messages have consecutive numbers, so a range test covers them.
bool IsCtlColor(UINT m) { return m >= WM_CTLCOLORMSGBOX && m <= WM_CTLCOLORSTATIC; }

// Calls a map entry's handler; handled is FALSE when an _EX handler lets
// the message go on.
LRESULT Call(CWnd* w, const AFX_MSGMAP_ENTRY& e, UINT message, WPARAM wp, LPARAM lp, bool& handled) {
    handled = true;
    return e.pfn(w, message, wp, lp, handled);
}

// The first entry of the map chain for (message, code, id).
const AFX_MSGMAP_ENTRY* FindEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id, bool byId) {
    // Goes from the most derived class to its bases, so a derived entry hides a base entry for the
    // same message.
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->pfn; ++e) {
            // A registered message gets its number at run time, so it is read through the pointer
            // at each lookup. While it is still 0 the entry is skipped.
            const UINT m = e->pRegistered ? *e->pRegistered : e->nMessage;
            if (m != message || m == 0) continue;
            // An entry covers the inclusive range nID to nLastID; a single control has the same id
            // in both.
            if (byId && (e->nCode != code || id < e->nID || id > e->nLastID)) continue;
            if (!byId && e->nCode != code) continue;
            return e;
        }
    }
    return nullptr;
}

}  // namespace

// ---- handle map ----------------------------------------------------------------------

CWnd::~CWnd() {
    if (m_hWnd) {
        // A subclassed window may outlive the object and needs its old procedure back. An attached
        // one only leaves the map. Neither path destroys the window.
        if (m_pfnSuper) UnsubclassWindow();
        else Detach();
    }
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    if (!hWnd) return nullptr;
    HandleMap& m = Map();
    std::lock_guard lock(m.mu);
    auto it = m.permanent.find(hWnd);
    return it == m.permanent.end() ? nullptr : it->second;
}

// Returns the permanent object if there is one, else a temporary wrapper, which lasts only until
// DeleteTempMap or until an object attaches to the handle. Do not store the pointer.
CWnd* CWnd::FromHandle(HWND hWnd) {
    if (!hWnd) return nullptr;
    if (CWnd* w = FromHandlePermanent(hWnd)) return w;
    HandleMap& m = Map();
    std::lock_guard lock(m.mu);
    auto& slot = m.temporary[hWnd];
    // The wrapper's window is gone, so a fresh wrapper takes its place.
    if (slot && !IsWindow(hWnd)) {
        // Cleared first, so that the wrapper's destructor does not try to detach.
        slot->m_hWnd = nullptr;
        slot.reset();
    }
    if (!slot) {
        slot = std::make_unique<CWnd>();
        slot->m_hWnd = hWnd;  // a temporary object is not in the permanent map
    }
    return slot.get();
}

void CWnd::DeleteTempMap() {
    HandleMap& m = Map();
    std::lock_guard lock(m.mu);
    for (auto& [h, w] : m.temporary) w->m_hWnd = nullptr;
    m.temporary.clear();
}

BOOL CWnd::Attach(HWND hWnd) {
    if (m_hWnd || !hWnd || !IsWindow(hWnd)) return FALSE;
    HandleMap& m = Map();
    {
        std::lock_guard lock(m.mu);
        // One handle has at most one permanent object; a second one is refused and stays
        // unattached.
        if (!m.permanent.emplace(hWnd, this).second) return FALSE;
        if (auto it = m.temporary.find(hWnd); it != m.temporary.end()) {
            it->second->m_hWnd = nullptr;
            // Pointers that FromHandle gave out earlier for this handle are invalid from here on.
            m.temporary.erase(it);
        }
    }
    m_hWnd = hWnd;
    static std::once_flag hooked;
    // The first successful attach installs the hook that feeds input messages to
    // PreTranslateMessage, once for the whole program.
    std::call_once(hooked, [] { rx::ui::SetPreTranslateHook(PreTranslateHook); });
    return TRUE;
}

HWND CWnd::Detach() {
    HWND h = m_hWnd;
    if (!h) return nullptr;
    HandleMap& m = Map();
    {
        std::lock_guard lock(m.mu);
        auto it = m.permanent.find(h);
        // Removes the entry only if it is this object's own, so another object's entry for the
        // handle stays.
        if (it != m.permanent.end() && it->second == this) m.permanent.erase(it);
    }
    m_hWnd = nullptr;
    return h;
}

// Attaches before swapping the procedure, so that the first message through AfxWndProc already
// finds its object. PreSubclassWindow runs in between, while the window still has its old
// procedure.
BOOL CWnd::SubclassWindow(HWND hWnd) {
    if (!Attach(hWnd)) return FALSE;
    PreSubclassWindow();
    WNDPROC old = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
    // A window that already uses AfxWndProc must not have it as its super procedure: DefWindowProc
    // would call back into it without end.
    if (old != AfxWndProc) m_pfnSuper = old;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
    if (!pParent || !pParent->m_hWnd) return FALSE;
    HWND item = ::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID));
    return item ? SubclassWindow(item) : FALSE;
}

// Puts the old procedure back while the window still exists, then detaches. Use this rather than
// Detach for a subclassed window, since Detach leaves AfxWndProc in place.
HWND CWnd::UnsubclassWindow() {
    if (!m_hWnd) return nullptr;
    if (m_pfnSuper && IsWindow(m_hWnd))
        SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

// ---- pre-translation -----------------------------------------------------------------

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Offers the message to the target window's object, then to each parent's, until one returns TRUE.
// So a dialog sees keys meant for its controls. The walk ends after hWndStop or the first window
// that is not a child.
BOOL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg) {
    if (!pMsg) return FALSE;
    for (HWND h = pMsg->hwnd; h && IsWindow(h);) {
        if (CWnd* w = FromHandlePermanent(h))
            if (w->PreTranslateMessage(pMsg)) return TRUE;
        if (h == hWndStop || !(GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD)) break;
        h = ::GetParent(h);
    }
    return FALSE;
}

// ---- messages ------------------------------------------------------------------------

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
    // Holds just the terminator with a null handler. The null base in the map below ends each
    // chain that reaches it.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* w = CWnd::FromHandlePermanent(hWnd);
    if (!w) return DefWindowProcW(hWnd, message, wParam, lParam);
    // Handlers can send messages that re-enter this window. Saving and restoring the current
    // message keeps Default() on the outer one after such a nested call.
    const CWnd::Current saved = w->current_;
    w->current_ = {message, wParam, lParam};
    LRESULT r = w->WindowProc(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // The window is gone: the object lets go of it.
        w->m_pfnSuper = nullptr;
        w->Detach();
        // Called last, and current_ is not restored afterwards, because an override may delete the
        // object here.
        w->PostNcDestroy();
        return r;
    }
    w->current_ = saved;
    return r;
}

// The message map has the first say; what it leaves unhandled goes to the procedure that was there
// before subclassing, or to the system default.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT r = 0;
    if (OnWndMsg(message, wParam, lParam, &r)) return r;
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pfnSuper) return CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return DefWindowProcW(m_hWnd, message, wParam, lParam);
}

// Passes on the message as it arrived, whatever the handler did to its own copies of the
// parameters.
LRESULT CWnd::Default() { return DefWindowProc(current_.message, current_.wParam, current_.lParam); }

// Lets a control's own class answer a notification sent to its parent. The message is looked up in
// the control's map at WM_REFLECT_BASE plus its number; FALSE hands it back to the parent.
BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    const AFX_MSGMAP* map = GetMessageMap();
    // All colour messages share one reflected number, so WM_CTLCOLOREDIT is looked up as
    // WM_REFLECT_BASE + WM_CTLCOLORSTATIC and one map entry serves any kind of control.
    const UINT reflected = WM_REFLECT_BASE + (IsCtlColor(message) ? static_cast<UINT>(WM_CTLCOLORSTATIC) : message);
    UINT code = 0;
    if (message == WM_COMMAND) code = HIWORD(wParam);
    else if (message == WM_NOTIFY && lParam) code = reinterpret_cast<NMHDR*>(lParam)->code;
    const AFX_MSGMAP_ENTRY* e = FindEntry(map, reflected, code, 0, false);
    if (!e) return FALSE;
    bool handled = false;
    LRESULT r = Call(this, *e, message, wParam, lParam, handled);
    if (handled && pResult) *pResult = r;
    return handled ? TRUE : FALSE;
}

// Dispatches in two steps: notifications are offered to the sending control's object first, then
// this window's own map is searched. FALSE leaves the message to the default procedure, and
// pResult is set only when something handled it.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    const AFX_MSGMAP* map = GetMessageMap();
    LRESULT r = 0;
    bool handled = false;
    if (message == WM_COMMAND) {
        // A control's notification goes to the control's own object first.
        if (HWND ctl = reinterpret_cast<HWND>(lParam); ctl)
            if (CWnd* child = FromHandlePermanent(ctl); child && child != this)
                if (child->OnChildNotify(message, wParam, lParam, &r)) {
                    if (pResult) *pResult = r;
                    return TRUE;
                }
        // For a command the high word of wParam is the notification code and the low word the id.
        // Menu commands carry no control handle and come straight here.
        if (const AFX_MSGMAP_ENTRY* e = FindEntry(map, WM_COMMAND, HIWORD(wParam), LOWORD(wParam), true))
            r = Call(this, *e, message, wParam, lParam, handled);
    } else if (message == WM_NOTIFY && lParam) {
        const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (CWnd* child = FromHandlePermanent(hdr->hwndFrom); child && child != this)
            if (child->OnChildNotify(message, wParam, lParam, &r)) {
                if (pResult) *pResult = r;
                return TRUE;
            }
        if (const AFX_MSGMAP_ENTRY* e = FindEntry(map, WM_NOTIFY, hdr->code, static_cast<UINT>(hdr->idFrom), true))
            r = Call(this, *e, message, wParam, lParam, handled);
    } else {
        // lParam is the window to be coloured. For WM_CTLCOLORDLG that is the dialog itself, which
        // the test against this keeps from being reflected.
        if (IsCtlColor(message))
            if (CWnd* child = FromHandlePermanent(reinterpret_cast<HWND>(lParam)); child && child != this)
                if (child->OnChildNotify(message, wParam, lParam, &r)) {
                    if (pResult) *pResult = r;
                    return TRUE;
                }
        if (const AFX_MSGMAP_ENTRY* e = FindEntry(map, message, 0, 0, false))
            r = Call(this, *e, message, wParam, lParam, handled);
    }
    if (handled && pResult) *pResult = r;
    return handled ? TRUE : FALSE;
}

void CWnd::OnPaint() { Default(); }
// The arguments are ignored: Default() forwards the original message, so an override cannot change
// the command by passing other values.
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
HICON CWnd::OnQueryDragIcon() { return reinterpret_cast<HICON>(Default()); }
HBRUSH CWnd::CtlColor(HDC, UINT) { return nullptr; }

// ---- helpers ---------------------------------------------------------------------------

CWnd* CWnd::GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
void CWnd::SetWindowText(const WCHAR* text) { SetWindowTextW(m_hWnd, text); }
std::u16string CWnd::GetWindowText() const {
    const int n = GetWindowTextLengthW(m_hWnd);
    // Room for the terminator too: a text of 5 characters gets a buffer of 6 and is cut back to 5.
    std::u16string s(static_cast<size_t>(n > 0 ? n : 0) + 1, u'\0');
    const int got = GetWindowTextW(m_hWnd, s.data(), static_cast<int>(s.size()));
    s.resize(static_cast<size_t>(got > 0 ? got : 0));
    return s;
}
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
BOOL CWnd::ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
void CWnd::MoveWindow(int x, int y, int cx, int cy, BOOL repaint) { ::MoveWindow(m_hWnd, x, y, cx, cy, repaint); }
// Right and bottom lie just outside the rectangle: {10, 20, 110, 70} becomes a width of 100 and a
// height of 50.
void CWnd::MoveWindow(const RECT& r, BOOL repaint) { MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top, repaint); }
void CWnd::GetClientRect(RECT* r) const { ::GetClientRect(m_hWnd, r); }
void CWnd::GetWindowRect(RECT* r) const { ::GetWindowRect(m_hWnd, r); }
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return SendMessageW(m_hWnd, message, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return PostMessageW(m_hWnd, message, wParam, lParam);
}
// The window does not take over the font, so the caller must keep it alive while it is in use.
void CWnd::SetFont(HFONT font, BOOL redraw) { SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw); }
HFONT CWnd::GetFont() const { return reinterpret_cast<HFONT>(SendMessageW(m_hWnd, WM_GETFONT, 0, 0)); }
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
void CWnd::Invalidate(BOOL erase) { InvalidateRect(m_hWnd, nullptr, erase); }
BOOL CWnd::DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }

void CWnd::DoDataExchange(CDataExchange*) {}

// Runs DoDataExchange in one direction, TRUE from controls to variables and FALSE the other way. A
// failed exchange stops midway, so fields handled before it may already have been stored.
BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const CUserException&) {
        return FALSE;
    }
    return TRUE;
}
