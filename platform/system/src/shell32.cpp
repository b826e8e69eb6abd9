// shell32.dll: the shell functions the installer looks up by name.
#include "rx/shlbrowse.h"
#include "rx/shlobj.h"
#include "windowsname.h"

// The symbol name has to sit on a separate declaration because the compiler does not accept an asm
// label on a definition. Both signatures must match, or the definition becomes an unlabelled
// overload.
BOOL Shell32SHGetSpecialFolderPathW(HWND hwnd, LPWSTR path, int csidl, BOOL create)
    RX_WINDOWS_NAME(SHGetSpecialFolderPathW);
BOOL Shell32SHGetSpecialFolderPathW(HWND hwnd, LPWSTR path, int csidl, BOOL create) {
    return SHGetSpecialFolderPathW(hwnd, path, csidl, create);
}

BOOL Shell32SHGetPathFromIDListEx(LPCITEMIDLIST pidl, LPWSTR path, DWORD cch, int flags)
    RX_WINDOWS_NAME(SHGetPathFromIDListEx);
BOOL Shell32SHGetPathFromIDListEx(LPCITEMIDLIST pidl, LPWSTR path, DWORD cch, int flags) {
    return SHGetPathFromIDListEx(pidl, path, cch, flags);
}
