// OS code, service pack and restart of the running system.
#include "osinfo.h"

#include "rx/winbase.h"

// One place decides the OS code for the whole installer: the library's.
OSCODE GetOsCode() { return LTgetOSCode(); }

void ForgetOsCode() { LTforgetOSCode(); }

int GetServicePackNumber() {
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    if (!GetVersionExW(&v)) return 0;
    static const char16_t kPrefix[] = u"Service Pack ";
    for (int i = 0; i < 13; ++i)
        if (v.szCSDVersion[i] != kPrefix[i]) return 0;
    int n = 0;
    for (int i = 13; i < 128 && v.szCSDVersion[i] >= u'0' && v.szCSDVersion[i] <= u'9' && n < 100000; ++i)
        n = n * 10 + (v.szCSDVersion[i] - u'0');
    return n;
}

int RebootSystem() {
    const OSCODE code = GetOsCode();
    if (code & 0x100) {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return 0;
        TOKEN_PRIVILEGES tp{};
        if (!LookupPrivilegeValueW(nullptr, u"SeShutdownPrivilege", &tp.Privileges[0].Luid)) return 0;
        tp.PrivilegeCount = 1;
        tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (!AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr)) return 0;
    } else if (!(code & 1)) {
        return 0;  // Win32s, or not determined
    }
    return ExitWindowsEx(EWX_REBOOT, 0) ? 1 : 0;
}
