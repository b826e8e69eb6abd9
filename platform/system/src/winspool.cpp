// WINSPOOL.DRV: the spooler calls driver code binds at run time.
#include "rx/winspool.h"
#include "windowsname.h"

// The label belongs to this declaration, so its parameter list must stay identical to the
// definition's. The status comes back as the return value, unchanged, and not through
// GetLastError.
DWORD SpoolSetPrinterDataExW(HANDLE h, LPCWSTR key, LPCWSTR value, DWORD type, LPBYTE data, DWORD size)
    RX_WINDOWS_NAME(SetPrinterDataExW);
DWORD SpoolSetPrinterDataExW(HANDLE h, LPCWSTR key, LPCWSTR value, DWORD type, LPBYTE data, DWORD size) {
    return SetPrinterDataExW(h, key, value, type, data, size);
}

// type and needed are outputs that the platform function fills; nothing is checked here.
DWORD SpoolGetPrinterDataExW(HANDLE h, LPCWSTR key, LPCWSTR value, LPDWORD type, LPBYTE data, DWORD size,
                             LPDWORD needed) RX_WINDOWS_NAME(GetPrinterDataExW);
DWORD SpoolGetPrinterDataExW(HANDLE h, LPCWSTR key, LPCWSTR value, LPDWORD type, LPBYTE data, DWORD size,
                             LPDWORD needed) {
    return GetPrinterDataExW(h, key, value, type, data, size, needed);
}
