// shell32.dll: the shell functions the installer looks up by name.
#include "rx/shlobj.h"
#include "windowsname.h"

BOOL Shell32SHGetSpecialFolderPathW(HWND hwnd, LPWSTR path, int csidl, BOOL create)
    RX_WINDOWS_NAME(SHGetSpecialFolderPathW);
BOOL Shell32SHGetSpecialFolderPathW(HWND hwnd, LPWSTR path, int csidl, BOOL create) {
    return SHGetSpecialFolderPathW(hwnd, path, csidl, create);
}
