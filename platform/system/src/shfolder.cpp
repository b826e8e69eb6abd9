// SHFOLDER.DLL: SHGetFolderPathW over the state root.
#include "rx/shfolder.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "rx/paths.h"
#include "rx/userenv.h"
#include "rx/winbase.h"
#include "rx/wstr.h"

namespace {

// The person's profile folder in its Windows form, or empty.
std::string ProfileFolder() {
    WCHAR folder[MAX_PATH];
    DWORD n = MAX_PATH;
    // n goes in as the buffer's size in characters. A failed lookup gives the empty string, which
    // SHGetFolderPathW turns into E_FAIL.
    return GetUserProfileDirectoryW(nullptr, folder, &n) ? rx::ToUtf8(folder) : std::string();
}

}  // namespace

RX_EXPORT HRESULT SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD, LPWSTR pszPath) {
    if (!pszPath) return E_INVALIDARG;
    // Cleared first, so failures after this point leave an empty string and not stale text.
    pszPath[0] = 0;
    const int folder = csidl & ~CSIDL_FLAG_MASK;
    const bool own = folder == CSIDL_PERSONAL || folder == CSIDL_APPDATA || folder == CSIDL_LOCAL_APPDATA;
    // Only the three personal folders need the profile; the system's folders are answered even
    // when it cannot be found.
    const std::string user = own ? ProfileFolder() : std::string();
    if (own && user.empty()) return E_FAIL;
    std::string win;
    switch (folder) {
    case CSIDL_PERSONAL: win = user + "\\My Documents"; break;
    case CSIDL_APPDATA: win = user + "\\Application Data"; break;
    case CSIDL_LOCAL_APPDATA: win = user + "\\Local Settings\\Application Data"; break;
    case CSIDL_WINDOWS: win = "C:\\WINDOWS"; break;
    case CSIDL_SYSTEM: win = "C:\\WINDOWS\\system32"; break;
    case CSIDL_COMMON_PROGRAMS: win = "C:\\Documents and Settings\\All Users\\Start Menu\\Programs"; break;
    default: return E_INVALIDARG;
    }
    std::string linux = rx::MapPath(std::string_view(win));
    std::error_code ec;
    // create_directories also returns false when the folder already exists, so only false together
    // with an error code is a failure. The folder is made whether or not the caller passed the
    // create flag.
    if (linux.empty() || (!std::filesystem::create_directories(linux, ec) && ec)) return E_FAIL;
    std::u16string w = rx::FromUtf8(win);
    // The terminator must fit too, so the longest path is MAX_PATH - 1 characters.
    if (w.size() >= MAX_PATH) return E_FAIL;
    std::memcpy(pszPath, w.c_str(), (w.size() + 1) * sizeof(WCHAR));
    return S_OK;
}

// Runs the wide function first, so folder choice and creation are the same, then narrows the
// result. The caller's buffer must hold MAX_PATH bytes.
RX_EXPORT HRESULT SHGetFolderPathA(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPSTR pszPath) {
    if (!pszPath) return E_INVALIDARG;
    pszPath[0] = 0;
    WCHAR wide[MAX_PATH];
    HRESULT hr = SHGetFolderPathW(hwnd, csidl, hToken, dwFlags, wide);
    if (hr != S_OK) return hr;
    // A folder the ANSI code page cannot name (a person's name outside it)
    // has no narrow form: a path with "?" in its place would name another.
    BOOL lossy = FALSE;
    // The length -1 makes the conversion include the terminator, so a good result is at least 1.
    int n = WideCharToMultiByte(CP_ACP, 0, wide, -1, pszPath, MAX_PATH, nullptr, &lossy);
    if (n <= 0 || lossy) {
        pszPath[0] = 0;
        return E_FAIL;
    }
    return S_OK;
}
