// The browse window for printers over the responder.
#include "rx/shlbrowse.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "rx/uiresponder.h"
#include "rx/winspool.h"
#include "rx/wstr.h"

namespace {

// Runs a browse for a folder or printer as one question to the responder, with a hidden window
// that gives the caller's callback something to send messages to. SHBrowseForFolderW creates the
// window, lets the callback prepare it, asks, shows the answer to the callback and returns it as
// an item list unless OK was disabled. It shares the two thread-local variables below with the
// window procedure. SHGetPathFromIDListEx turns such a list back into its path, which is a plain
// copy because the list is the terminated path text.
constexpr WCHAR kClass[] = u"RxShellBrowse";

// The OK state of this thread's browse window, which the callback sets
// with BFFM_ENABLEOK: 0 untouched, 1 enabled, 2 disabled.
thread_local HWND t_window = nullptr;
thread_local int t_ok = 0;

LRESULT CALLBACK BrowseProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == BFFM_ENABLEOK) {
        // While a nested browse runs, a message for the outer window leaves the state alone.
        if (hwnd == t_window) t_ok = lp ? 1 : 2;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

bool Registered() {
    // Registered once per process; a failure is remembered too and makes each later browse return
    // null.
    static const bool ok = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = BrowseProc;
        wc.lpszClassName = kClass;
        return RegisterClassW(&wc) != 0;
    }();
    return ok;
}

std::u16string HostName() {
    char name[256] = {};
    // One byte less than the array is offered, so the zeroed last byte ends a name that was cut.
    if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return u"localhost";
    return rx::FromUtf8(name);
}

// "\\server\printer" of every shared printer of the store.
std::vector<std::u16string> SharedPrinters() {
    std::vector<std::u16string> out;
    DWORD needed = 0, count = 0;
    // Without a buffer this call only asks for the size.
    EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_SHARED, nullptr, 2, nullptr, 0, &needed, &count);
    if (!needed) return out;
    std::vector<BYTE> buf(needed);
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_SHARED, nullptr, 2, buf.data(), needed, &needed, &count))
        return out;
    const auto* p = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
    const std::u16string host = HostName();
    for (DWORD i = 0; i < count; ++i) {
        if (!p[i].pShareName || !*p[i].pShareName) continue;
        // A record without a server name gets this machine's: host "pc" and share "Laser" give
        // "\\pc\Laser".
        std::u16string server = p[i].pServerName && *p[i].pServerName ? p[i].pServerName : u"\\\\" + host;
        out.push_back(server + u"\\" + p[i].pShareName);
    }
    return out;
}

LPITEMIDLIST MakeIdList(const std::u16string& path) {
    auto* p = static_cast<WCHAR*>(CoTaskMemAlloc((path.size() + 1) * sizeof(WCHAR)));
    if (!p) return nullptr;
    rx::WCopy(p, path.size() + 1, path);
    return reinterpret_cast<LPITEMIDLIST>(p);
}

bool IsUncPrinter(const std::u16string& p) {
    if (p.size() < 5 || p.compare(0, 2, u"\\\\") != 0) return false;
    size_t sep = p.find(u'\\', 2);
    // In "\\pc\Laser" sep is 4. "\\pc\" fails because nothing follows it, "\\pc\a\b" because of
    // the further backslash.
    return sep != std::u16string::npos && sep > 2 && sep + 1 < p.size() && p.find(u'\\', sep + 1) == std::u16string::npos;
}

}  // namespace

LPITEMIDLIST SHBrowseForFolderW(BROWSEINFOW* bi) {
    if (!bi || !Registered()) return nullptr;
    HWND w = CreateWindowExW(0, kClass, u"", WS_POPUP, 0, 0, 300, 300, bi->hwndOwner, nullptr, nullptr, nullptr);
    if (!w) return nullptr;
    // A callback may open another browse on this thread, so the outer one's state is put back at
    // the end.
    HWND outer = t_window;
    const int outerOk = t_ok;
    t_window = w;
    t_ok = 0;
    if (bi->lpfn) bi->lpfn(w, BFFM_INITIALIZED, 0, bi->lParam);
    rx::ui::Request q;
    q.kind = rx::ui::RequestKind::BrowseFolder;
    q.window = w;
    WCHAR title[512] = {};
    // Read after BFFM_INITIALIZED, as the callback may have set the title there.
    GetWindowTextW(w, title, 512);
    q.title = title;
    q.text = bi->lpszTitle ? bi->lpszTitle : u"";
    if (bi->ulFlags & BIF_BROWSEFORPRINTER) q.choices = SharedPrinters();
    rx::ui::Response a = rx::ui::AskResponder(q);
    LPITEMIDLIST result = nullptr;
    if (a.answer && !a.path.empty()) {
        LPITEMIDLIST item = MakeIdList(a.path);
        // A disable sent during initialisation does not count against the item; only one sent for
        // BFFM_SELCHANGED does.
        t_ok = 0;
        if (item && bi->lpfn) bi->lpfn(w, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(item), bi->lParam);
        // OK stays disabled for an item the callback refused.
        if (item && t_ok != 2) {
            // From here the caller owns the list and frees it with CoTaskMemFree.
            result = item;
            if (bi->pszDisplayName) {
                size_t last = a.path.find_last_of(u'\\');
                rx::WCopy(bi->pszDisplayName, MAX_PATH,
                          last == std::u16string::npos ? a.path : a.path.substr(last + 1));
            }
        } else if (item) {
            CoTaskMemFree(item);
        }
    }
    DestroyWindow(w);
    t_window = outer;
    t_ok = outerOk;
    return result;
}

BOOL SHGetPathFromIDListEx(LPCITEMIDLIST pidl, LPWSTR path, DWORD cch, int flags) {
    if (!pidl || !path || !cch) return FALSE;
    std::u16string p = reinterpret_cast<const WCHAR*>(pidl);
    if ((flags & GPFIDL_UNCPRINTER) && !IsUncPrinter(p)) return FALSE;
    // The terminator needs room too: 15 characters need a cch of 16. A smaller buffer fails and is
    // left untouched.
    if (p.size() >= cch) return FALSE;
    rx::WCopy(path, cch, p);
    return TRUE;
}
