// KERNEL32.DLL: the functions driver code looks up by name.
#include "rx/winbase.h"
#include "windowsname.h"

void Kernel32GetLocalTime(SYSTEMTIME* st) RX_WINDOWS_NAME(GetLocalTime);
void Kernel32GetLocalTime(SYSTEMTIME* st) { GetLocalTime(st); }

UINT Kernel32GetSystemDirectoryW(LPWSTR buf, UINT size) RX_WINDOWS_NAME(GetSystemDirectoryW);
UINT Kernel32GetSystemDirectoryW(LPWSTR buf, UINT size) { return GetSystemDirectoryW(buf, size); }
