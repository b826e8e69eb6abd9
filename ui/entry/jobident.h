// The job identifier every print job carries and its registration with the
// print-notification library RUVAQPN.DLL of the driver directory.
//
// The identifier is 26 upper-case hexadecimal digits: an adapter part of 12
// (the hardware address of the host's first network adapter from NetBIOS,
// or, on a host without one, "ACDE48" and a random number) and a time part
// of 14 (month, day, hour, minute, second, milliseconds of the local time).
// The random numbers come from a generator of this code, seeded once: the
// process's rand() sequence is left alone.
#pragma once

#include "rx/winbase.h"

namespace rxpi {

// The libraries and entry points the identifier and the registration use.
struct NOTIFYFUNCS {
    HMODULE hNotify;    // RUVAQPN
    HMODULE hKernel32;
    HMODULE hNetapi32;
    HMODULE hMsvcrt;
    int (*pfnSetNotifyPrint)(const char* pJobId, const char* pPrinterName);
    FARPROC pfnNetbios;
    void (*pfnGetLocalTime)(SYSTEMTIME*);
    FARPROC pfnSrand;
    FARPROC pfnRand;
    FARPROC pfnTime;
};

// With a null block: its size. Otherwise loads what there is (a library or
// entry that is missing stays null) and answers 1. pszNotifyPath may be null.
int BindNotifyFunctions(NOTIFYFUNCS* pFuncs, LPCWSTR pszNotifyPath);
void vUnbindNotifyFunctions(NOTIFYFUNCS* pFuncs);
BOOL bHasNetbiosAndLocalTime(const NOTIFYFUNCS* pFuncs);

// The adapter part from NetBIOS: the address of the first adapter whose
// status NetBIOS gives (FALSE without NetBIOS, without an adapter, or when
// an adapter cannot be reset).
BOOL bGetNetbiosAdapterAddress(WCHAR (&out)[13]);
// "ACDE48" and six digits of a number from 0 to 32767.
void vMakeRandomAdapterPart(WCHAR (&out)[13]);
// The time part of the local time; FALSE when it cannot be read.
BOOL bMakeTimePart(WCHAR (&out)[15]);
// The time part of a given time.
void vFormatTimePart(const SYSTEMTIME& t, WCHAR (&out)[15]);

int MakeJobIdentifier(LPWSTR pOut, int cchMax);
int RegisterJobNotification(HANDLE hPrinter, LPCWSTR pJobId, LPCWSTR pPrinterName);

}  // namespace rxpi
