// shdocvw.dll: the browser's version through DllGetVersion, as the OS
// profile says ([System] IEVersion=major.minor, default 6.0).
#include <string>

#include "rx/paths.h"
#include "rx/wintypes.h"

namespace {
struct DllVersionInfo {
    DWORD cbSize, dwMajorVersion, dwMinorVersion, dwBuildNumber, dwPlatformID;
};
// Callers pass this size in cbSize, so a changed layout would make DllGetVersion refuse them or
// write past their structure.
static_assert(sizeof(DllVersionInfo) == 20);
}  // namespace

RX_EXPORT HRESULT DllGetVersion(DllVersionInfo* info) {
    if (!info || info->cbSize < sizeof(DllVersionInfo)) return static_cast<HRESULT>(0x80070057L);
    std::u16string v = rx::SystemSetting(u"IEVersion");
    if (v.empty()) v = u"6.0";
    DWORD parts[2] = {};
    int n = 0;
    // Digits build up the current part, a dot moves to the next, and other characters are skipped.
    // The second dot stops the loop before parts[2] is touched: "5.50.4" gives 5 and 50.
    for (char16_t c : v) {
        if (c == u'.') {
            if (++n == 2) break;
        } else if (c >= u'0' && c <= u'9') {
            parts[n] = parts[n] * 10 + (c - u'0');
        }
    }
    info->dwMajorVersion = parts[0];
    info->dwMinorVersion = parts[1];
    info->dwBuildNumber = 0;
    info->dwPlatformID = 2;
    return 0;
}
