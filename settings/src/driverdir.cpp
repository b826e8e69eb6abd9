// The driver directory of a printer.
#include <cstring>

#include "rx/winbase.h"
#include "rx/winspool.h"
#include "settings/strcache.h"

namespace {
WCHAR g_szDriverDirectory[MAX_PATH];
}

LPWSTR pAllocDriverDirectory(HANDLE hPrinter) {
    DWORD cbNeeded = 0;
    GetPrinterDriverW(hPrinter, nullptr, 2, nullptr, 0, &cbNeeded);
    if (cbNeeded < sizeof(DRIVER_INFO_2W)) return nullptr;
    auto* info = static_cast<BYTE*>(GlobalAlloc(GPTR, cbNeeded));
    if (!info) return nullptr;
    LPWSTR result = nullptr;
    if (GetPrinterDriverW(hPrinter, nullptr, 2, info, cbNeeded, &cbNeeded)) {
        const WCHAR* path = reinterpret_cast<DRIVER_INFO_2W*>(info)->pDataFile;
        int last = -1;
        for (int i = 0; path && path[i]; ++i)
            if (path[i] == u'\\') last = i;
        // The directory with its backslash must fit the 260-character block.
        if (last >= 0 && last + 1 < MAX_PATH) {
            result = static_cast<LPWSTR>(GlobalAlloc(GPTR, MAX_PATH * sizeof(WCHAR)));
            if (result) std::memcpy(result, path, static_cast<size_t>(last + 1) * sizeof(WCHAR));
        }
    }
    GlobalFree(info);
    return result;
}

BOOL bInitDriverDirectory(HANDLE hPrinter) {
    LPWSTR dir = pAllocDriverDirectory(hPrinter);
    if (!dir) return FALSE;
    int n = 0;
    while (n < MAX_PATH - 1 && dir[n]) {
        g_szDriverDirectory[n] = dir[n];
        ++n;
    }
    g_szDriverDirectory[n] = 0;
    GlobalFree(dir);
    return TRUE;
}

LPWSTR pGetDriverDirectory() { return g_szDriverDirectory; }
