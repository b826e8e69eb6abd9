// The driver directory of a printer.
#include <cstring>

#include "rx/winbase.h"
#include "rx/winspool.h"
#include "settings/strcache.h"

namespace {
WCHAR g_szDriverDirectory[MAX_PATH];
}

LPWSTR pAllocDriverDirectory(HANDLE hPrinter) {
    // One read of the driver information when it fits the buffer on the
    // stack (it always does with paths of usual length); a second one into
    // a block of the size the first one names otherwise.
    alignas(DRIVER_INFO_2W) BYTE local[4096];
    BYTE* info = local;
    DWORD cbNeeded = 0;
    BOOL read = GetPrinterDriverW(hPrinter, nullptr, 2, local, sizeof local, &cbNeeded);
    if (!read) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || cbNeeded < sizeof(DRIVER_INFO_2W)) return nullptr;
        info = static_cast<BYTE*>(GlobalAlloc(GPTR, cbNeeded));
        if (!info) return nullptr;
        read = GetPrinterDriverW(hPrinter, nullptr, 2, info, cbNeeded, &cbNeeded);
    }
    LPWSTR result = nullptr;
    if (read) {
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
    if (info != local) GlobalFree(info);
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
