// RUVA6G2.DLL: the user-mode printer graphics library. It draws nothing
// itself: it binds a renderer library by file name, hands GDI a table of 26
// DDI functions and forwards every call to the renderer.
#include "rx/winbase.h"
#include "rx/winddi.h"
#include "src/rvddigfx.h"

#ifndef DLL_PROCESS_ATTACH
#define DLL_PROCESS_ATTACH 1
#endif

#if defined(RX_NT4_KERNEL)
// RUVA6G1.DLL, the NT 4.0 build: a kernel image, whose only entry is
// DrvEnableDriver (no entry routine, no query of the driver's mode).
RX_EXPORT BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
    if (iEngineVersion < DDI_DRIVER_VERSION_NT4 || cj < 12 || !pded) {
        EngSetLastError(ERROR_BAD_DRIVER_LEVEL);
        return FALSE;
    }
    pded->iDriverVersion = DDI_DRIVER_VERSION_NT4;
    pded->c = FRONT_DDI_ENTRIES;
    pded->pdrvfn = const_cast<DRVFN*>(g_FrontDrvFn);
    return TRUE;
}
#else
namespace {
HINSTANCE g_hModule = nullptr;
}

RX_EXPORT BOOL DllEntryPoint(HINSTANCE hModule, DWORD dwReason, LPVOID) {
    if (dwReason == DLL_PROCESS_ATTACH) g_hModule = hModule;
    return TRUE;
}

RX_EXPORT BOOL DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded) {
    if (dwMode != DRVQUERY_USERMODE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (pcbNeeded) *pcbNeeded = sizeof(DWORD);
    if (!pBuffer || cbBuf < sizeof(DWORD)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    *static_cast<DWORD*>(pBuffer) = 1;
    return TRUE;
}

RX_EXPORT BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
    if (iEngineVersion < DDI_DRIVER_VERSION_NT4 || cj < 12 || !pded) {
        SetLastError(ERROR_BAD_DRIVER_LEVEL);
        return FALSE;
    }
    pded->iDriverVersion = DDI_DRIVER_VERSION_NT4;
    pded->c = 26;
    pded->pdrvfn = const_cast<DRVFN*>(g_FrontDrvFn);
    return TRUE;
}

RX_EXPORT void DrvDisableDriver() {}
#endif
