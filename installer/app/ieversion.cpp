// The service-pack and browser checks.
#include "ieversion.h"

#include "ltlib.h"
#include "osinfo.h"
#include "rx/winbase.h"

// Answers 1 or 0 about the NT 4.0 service pack and the browser, whose version shdocvw.dll reports
// afresh on each call.
int IsNT4SP6OrLater() { return GetOsCode() == OSCODE_NT4 && GetServicePackNumber() > 5 ? 1 : 0; }

int IsIEVersionAtLeast(int level) {
    struct DLLVERSIONINFO {
        DWORD cbSize, dwMajorVersion, dwMinorVersion, dwBuildNumber, dwPlatformID;
    };
    static_assert(sizeof(DLLVERSIONINFO) == 20);
    // Zeroed, so a missing DLL or export reads as version 0.0 and fails every level.
    DLLVERSIONINFO v{};
    v.cbSize = sizeof v;
    if (HMODULE lib = LoadLibraryW(u"shdocvw.dll")) {
        using Fn = HRESULT (*)(DLLVERSIONINFO*);
        if (auto fn = reinterpret_cast<Fn>(GetProcAddress(lib, "DllGetVersion"))) fn(&v);
        FreeLibrary(lib);
    }
    if (level == 5) return v.dwMajorVersion >= 5 ? 1 : 0;
    // The minor number counts only under major 4: 4.70 fails, 4.71 and 5.0 pass.
    return v.dwMajorVersion >= 5 || (v.dwMajorVersion == 4 && v.dwMinorVersion >= 71) ? 1 : 0;
}

int HasIE5OrNotNT4() { return GetOsCode() == OSCODE_NT4 && !IsIEVersionAtLeast(5) ? 0 : 1; }
