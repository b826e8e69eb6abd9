// The layout of device contexts (SetLayout / GetLayout), kept per handle;
// the renderer sets its DC back to 0 when a window's painting ends.
#include <mutex>
#include <unordered_map>

#include "internal.h"

namespace rx::ui::detail {

namespace {
std::mutex g_layoutMu;
std::unordered_map<HDC, DWORD>& Layouts() {
    static auto* m = new std::unordered_map<HDC, DWORD>;
    return *m;
}
}  // namespace

}  // namespace rx::ui::detail

DWORD SetLayout(HDC hdc, DWORD dwLayout) {
    if (!hdc) return GDI_ERROR_LAYOUT;
    std::lock_guard lock(rx::ui::detail::g_layoutMu);
    auto& m = rx::ui::detail::Layouts();
    DWORD old = 0;
    if (auto it = m.find(hdc); it != m.end()) old = it->second;
    if (dwLayout) m[hdc] = dwLayout;
    else m.erase(hdc);
    return old;
}

DWORD GetLayout(HDC hdc) {
    if (!hdc) return GDI_ERROR_LAYOUT;
    std::lock_guard lock(rx::ui::detail::g_layoutMu);
    auto& m = rx::ui::detail::Layouts();
    auto it = m.find(hdc);
    return it == m.end() ? 0 : it->second;
}
