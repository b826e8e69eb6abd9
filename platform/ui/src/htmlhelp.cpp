// HTML Help: window types in memory, context help through the responder,
// and the help windows it opens.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "internal.h"
#include "rx/htmlhelp.h"

namespace rx::ui::detail {

namespace {

// A window type with its own copies of the strings it points to.
struct KeptType {
    // The record's pointers aim at the strings below, so a kept type has to stay at one address;
    // the map holds it through a unique_ptr for that.
    HH_WINTYPEW rec{};
    std::u16string type, caption, toc, index, file, home, jump1, jump2, url1, url2, tabs;
};

// mu guards both the types and the window list; it is not recursive, so nothing may send or
// destroy a window while holding it.
struct HelpState {
    std::mutex mu;
    std::map<std::u16string, std::unique_ptr<KeptType>> types;  // "file>type", case folded
    std::vector<HWND> windows;
};

// Made on first use and never deleted, so a help window destroyed late in the process still finds
// it.
HelpState& State() {
    static auto* s = new HelpState;
    return *s;
}

std::u16string Folded(std::u16string s) {
    for (char16_t& c : s) c = FoldCase(c);
    return s;
}

// Takes the whole record, then points each string at k's own copy. The type name comes from
// k.type, not from the record, so callers set it first.
void Keep(KeptType& k, const HH_WINTYPEW& from) {
    const std::u16string type = k.type;
    k.rec = from;
    k.rec.cbStruct = sizeof(HH_WINTYPEW);
    k.rec.fUniCodeStrings = TRUE;
    // FromW builds a new string before the store changes, so field may already point into that
    // store. A null field stays null instead of becoming an empty string.
    auto copy = [](std::u16string& store, LPCWSTR& field) {
        store = FromW(field);
        field = field ? store.c_str() : nullptr;
    };
    copy(k.caption, k.rec.pszCaption);
    copy(k.toc, k.rec.pszToc);
    copy(k.index, k.rec.pszIndex);
    copy(k.file, k.rec.pszFile);
    copy(k.home, k.rec.pszHome);
    copy(k.jump1, k.rec.pszJump1);
    copy(k.jump2, k.rec.pszJump2);
    copy(k.url1, k.rec.pszUrlJump1);
    copy(k.url2, k.rec.pszUrlJump2);
    copy(k.tabs, k.rec.pszCustomTabs);
    k.type = type;
    k.rec.pszType = k.type.c_str();
    k.rec.paInfoTypes = nullptr;  // the caller's array is not kept
}

LRESULT CALLBACK HelpWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCDESTROY) {
        HelpState& s = State();
        // The lock ends with this block, before DefWindowProcW runs.
        std::lock_guard lock(s.mu);
        s.windows.erase(std::remove(s.windows.begin(), s.windows.end(), h), s.windows.end());
    }
    return DefWindowProcW(h, m, w, l);
}

constexpr char16_t kHelpClass[] = u"HH Parent";

HWND OpenHelpWindow(HWND caller, const std::u16string& path) {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = HelpWindowProc;
        wc.lpszClassName = kHelpClass;
        RegisterClassExW(&wc);
    });
    // The owner is the caller's top window, since the caller may be a child control.
    HWND owner = caller ? RootOf(caller) : nullptr;
    // Without WS_VISIBLE the window starts hidden; its title is the help file's path.
    HWND h = CreateWindowExW(0, kHelpClass, path.c_str(), WS_POPUP | WS_CAPTION, 0, 0, 400, 300, owner, nullptr,
                             nullptr, nullptr);
    if (h) {
        HelpState& s = State();
        std::lock_guard lock(s.mu);
        // Newest last: HH_GET_WIN_TYPE answers the back of this list.
        s.windows.push_back(h);
    }
    return h;
}

}  // namespace

}  // namespace rx::ui::detail

using namespace rx::ui::detail;
using namespace rx::ui;

HWND HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData) {
    HelpState& s = State();
    // The window type commands fail with -1; the topic commands fail with null.
    const HWND failed = reinterpret_cast<HWND>(static_cast<INT_PTR>(-1));
    switch (uCommand) {
    case HH_GET_WIN_TYPE: {
        auto** out = reinterpret_cast<HH_WINTYPEW**>(dwData);
        const std::u16string name = FromW(pszFile);
        const size_t gt = name.find(u'>');
        // The name must be "file>type" with a type: in "app.chm>" the mark is at 7 and the size is
        // 8, so it is refused.
        if (!out || gt == std::u16string::npos || gt + 1 == name.size()) return failed;
        std::lock_guard lock(s.mu);
        // An unknown type gets an entry with zeroed defaults rather than an error. The key is case
        // folded, while the record keeps the caller's spelling.
        auto& kept = s.types[Folded(name)];
        if (!kept) {
            kept = std::make_unique<KeptType>();
            kept->type = name.substr(gt + 1);
            HH_WINTYPEW defaults{};
            Keep(*kept, defaults);
        }
        *out = &kept->rec;
        return s.windows.empty() ? hwndCaller : s.windows.back();
    }
    case HH_SET_WIN_TYPE: {
        const auto* in = reinterpret_cast<const HH_WINTYPEW*>(dwData);
        if (!in || !in->pszType || !in->pszType[0] || in->cbStruct < static_cast<int>(sizeof(HH_WINTYPEW)))
            return failed;
        std::u16string name = FromW(pszFile);
        // pszType decides the type: "app.chm>old" with the type "main" is kept under
        // "app.chm>main".
        if (size_t gt = name.find(u'>'); gt != std::u16string::npos) name.resize(gt);
        const std::u16string type = FromW(in->pszType);
        std::lock_guard lock(s.mu);
        auto& kept = s.types[Folded(name + u">" + type)];
        // An existing entry is refilled in place, so a record pointer handed out earlier stays
        // valid and shows the new values.
        if (!kept) kept = std::make_unique<KeptType>();
        HH_WINTYPEW copy = *in;  // also when it is the record a get handed out
        kept->type = type;
        Keep(*kept, copy);
        return hwndCaller;
    }
    case HH_HELP_CONTEXT:
    case HH_DISPLAY_TOPIC: {
        if (!pszFile) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        Request q;
        q.kind = RequestKind::Help;
        q.window = hwndCaller;
        q.path = FromW(pszFile);
        q.command = uCommand;
        q.data = dwData;
        if (uCommand == HH_HELP_CONTEXT) q.contextId = static_cast<DWORD>(dwData);
        // The responder decides: without a positive answer no window is opened.
        if (!Ask(q).answer) return nullptr;
        return OpenHelpWindow(hwndCaller, q.path);
    }
    case HH_CLOSE_ALL: {
        Request q;
        q.kind = RequestKind::Help;
        q.window = hwndCaller;
        q.command = uCommand;
        Ask(q);
        // Works on a copy, because DestroyWindow brings WM_NCDESTROY to HelpWindowProc, which
        // takes the same lock and changes the list.
        std::vector<HWND> open;
        {
            std::lock_guard lock(s.mu);
            open = s.windows;
        }
        for (HWND h : open)
            if (IsWindow(h)) DestroyWindow(h);
        return nullptr;
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
}
