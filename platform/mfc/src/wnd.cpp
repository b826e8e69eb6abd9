// Window objects: the handle map and the pre-translation of input messages.
#include <memory>
#include <mutex>
#include <unordered_map>

#include "rx/afxwin.h"
#include "rx/uiactions.h"
#include "rx/winuser.h"

namespace {

struct HandleMap {
    std::recursive_mutex mu;
    std::unordered_map<HWND, CWnd*> permanent;
    std::unordered_map<HWND, std::unique_ptr<CWnd>> temporary;
};

HandleMap& Map() {
    static HandleMap* m = new HandleMap;  // outlives the program's static window objects
    return *m;
}

BOOL PreTranslateHook(MSG* msg) { return CWnd::WalkPreTranslateTree(nullptr, msg); }

bool IsInputMessage(UINT m) {
    return (m >= WM_KEYFIRST && m <= WM_KEYLAST) || (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST);
}

}  // namespace

CWnd::~CWnd() {
    if (m_hWnd) Detach();
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    if (!hWnd) return nullptr;
    HandleMap& m = Map();
    std::lock_guard lock(m.mu);
    auto it = m.permanent.find(hWnd);
    return it == m.permanent.end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND hWnd) {
    if (!hWnd) return nullptr;
    if (CWnd* w = FromHandlePermanent(hWnd)) return w;
    HandleMap& m = Map();
    std::lock_guard lock(m.mu);
    auto& slot = m.temporary[hWnd];
    if (slot && !IsWindow(hWnd)) slot.reset();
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
        if (!m.permanent.emplace(hWnd, this).second) return FALSE;
        if (auto it = m.temporary.find(hWnd); it != m.temporary.end()) {
            it->second->m_hWnd = nullptr;
            m.temporary.erase(it);
        }
    }
    m_hWnd = hWnd;
    static std::once_flag hooked;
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
        if (it != m.permanent.end() && it->second == this) m.permanent.erase(it);
    }
    m_hWnd = nullptr;
    return h;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg) {
    if (!pMsg) return FALSE;
    for (HWND h = pMsg->hwnd; h && IsWindow(h);) {
        if (CWnd* w = FromHandlePermanent(h))
            if (w->PreTranslateMessage(pMsg)) return TRUE;
        if (h == hWndStop || !(GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD)) break;
        h = GetParent(h);
    }
    return FALSE;
}

CDialog::~CDialog() = default;

BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
    if (!pMsg || !m_hWnd || !IsInputMessage(pMsg->message)) return FALSE;
    return IsDialogMessageW(m_hWnd, pMsg);
}
