// Kernel images of the engine (EngLoadImage and its pair): loaded through the
// platform's module loader, which counts loads per path.
#include <string>

#include "rx/winbase.h"
#include "rx/winddi.h"

HANDLE EngLoadImage(LPWSTR pwszDriver) {
    if (!pwszDriver || !*pwszDriver) return nullptr;
    std::u16string path(pwszDriver);
    if (path.find(u'\\') == std::u16string::npos && path.find(u'/') == std::u16string::npos &&
        path.find(u':') == std::u16string::npos)
        path = u"C:\\WINDOWS\\system32\\" + path;
    return LoadLibraryW(path.c_str());
}

PVOID EngFindImageProcAddress(HANDLE hModule, LPSTR lpProcName) {
    if (!hModule || !lpProcName) return nullptr;
    return reinterpret_cast<PVOID>(GetProcAddress(static_cast<HMODULE>(hModule), lpProcName));
}

void EngUnloadImage(HANDLE hModule) {
    if (hModule) FreeLibrary(static_cast<HMODULE>(hModule));
}
