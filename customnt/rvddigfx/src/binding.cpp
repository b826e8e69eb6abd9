// The renderer binding of the 2000/XP graphics library (the seam of
// rvddigfx.h): the renderer library RUVA5G2.DLL or RUVAXG2.DLL from the
// printer driver's folder, loaded as a kept library at the first bind and
// let go at the last release. The NT 4.0 image binds its kernel renderers
// itself (nt4/frontend) and leaves this file out.
#include <cstring>

#include "rx/keptlibrary.h"
#include "rx/winbase.h"
#include "rx/winspool.h"
#include "vqcmn/binding.h"
#include "vqcmn/frontend.h"
#include "vqcmn/renderdm.h"
#include "rvddigfx.h"

namespace {

constexpr int kPathChars = 260;

// The renderer's path: the printer driver's directory and the file name.
// FALSE when the driver information cannot be read or the path is too long.
BOOL bRendererPath(HANDLE hPrinter, LPCWSTR pszFile, WCHAR* pPath) {
    DWORD cbNeeded = 0;
    GetPrinterDriverW(hPrinter, nullptr, 2, nullptr, 0, &cbNeeded);
    if (cbNeeded == 0) {
        vDebugFailed(__LINE__, "GetPrinterDriverW");
        return FALSE;
    }
    HLOCAL h = LocalAlloc(LPTR, cbNeeded);
    auto* pInfo = static_cast<DRIVER_INFO_2W*>(h ? LocalLock(h) : nullptr);
    BOOL bOk = FALSE;
    if (pInfo && GetPrinterDriverW(hPrinter, nullptr, 2, reinterpret_cast<LPBYTE>(pInfo), cbNeeded, &cbNeeded) &&
        pInfo->pDriverPath) {
        int n = lstrlenW(pInfo->pDriverPath);
        if (n < kPathChars) {
            std::memcpy(pPath, pInfo->pDriverPath, (n + 1) * sizeof(WCHAR));
            int cut = n;
            while (cut > 0 && pPath[cut - 1] != u'\\') --cut;
            if (cut == 0) cut = n;   // no backslash: the name follows the whole path
            int nFile = lstrlenW(pszFile);
            if (cut + nFile < kPathChars) {
                std::memcpy(pPath + cut, pszFile, (nFile + 1) * sizeof(WCHAR));
                bOk = TRUE;
            }
        }
    }
    if (!bOk) vDebugFailed(__LINE__, "GetPrinterDriverW");
    if (h) {
        LocalUnlock(h);
        LocalFree(h);
    }
    return bOk;
}

// Takes one use of the renderer library and runs its DrvEnableDriver (first
// bind). The library is a kept one (rx/keptlibrary.h): it stays loaded in the
// process between binds while its file is the same, and a replaced file is
// loaded fresh at the next first bind.
BOOL bLoadRendererLibrary(RENDERERBINDING* pb, HANDLE hPrinter) {
    WCHAR szPath[kPathChars];
    if (!bRendererPath(hPrinter, pb->pszFileName, szPath)) return FALSE;
    HMODULE hModule = rx::AcquireKeptLibrary(szPath);
    if (!hModule) {
        vDebugFailed(__LINE__, "LoadLibraryW");
        return FALSE;
    }
    auto pfnEnable = reinterpret_cast<PFN_DrvEnableDriver>(GetProcAddress(hModule, "DrvEnableDriver"));
    if (!pfnEnable) {
        vDebugFailed(__LINE__, "GetProcAddress");
        rx::ReleaseKeptLibrary(hModule);
        return FALSE;
    }
    std::memset(&pb->ded, 0, sizeof(pb->ded));
    pfnEnable(DDI_DRIVER_VERSION_NT4, 12, &pb->ded);
    pb->hModule = hModule;
    vLookupRendererEntries(pb);
    return TRUE;
}

// Undoes one bind: the use count falls and the last one lets go of the
// library (it stays loaded while its file is the same).
void vUnbindRenderer(RENDERERBINDING* pb) {
    if (pb->cUse > 0) --pb->cUse;
    if (pb->cUse == 0 && pb->hModule) {
        rx::ReleaseKeptLibrary(pb->hModule);
        pb->hModule = nullptr;
        std::memset(&pb->ded, 0, sizeof(pb->ded));
        std::memset(pb->apfn, 0, sizeof(pb->apfn));
    }
}

}  // namespace

DHPDEV pLoadRenderer(DRVDEVMODE* pJob, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                     ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName,
                     HANDLE hDriver) {
    const BOOL bPcl5 = pJob->priv.lpPDLType == 1;
    const WORD cbImage = cbRendererDevmode(bPcl5);
    auto* pBlock = static_cast<BYTE*>(pvFrontAlloc(static_cast<SIZE_T>(cbImage) + FRONTPDEV_SIZE));
    if (!pBlock) return nullptr;
    auto* pImage = reinterpret_cast<RENDERDEVMODE*>(pBlock);
    vBuildRendererDevmode(&pJob->priv, pImage, bPcl5);

    RENDERERBINDING* pb = pGetRendererBinding(bPcl5);
    if (pb->cUse == 0 && !bLoadRendererLibrary(pb, hDriver)) {
        // Why the library did not load (a missing file is ERROR_MOD_NOT_FOUND)
        // outlives the block's release, which clears the last error.
        const DWORD dwError = GetLastError();
        vFrontFree(pBlock);
        SetLastError(dwError);
        return nullptr;
    }
    ++pb->cUse;

    auto pfnEnable = reinterpret_cast<PFN_DrvEnablePDEV>(pb->apfn[INDEX_DrvEnablePDEV]);
    DHPDEV dhpdev = pfnEnable ? pfnEnable(reinterpret_cast<DEVMODEW*>(pBlock), pwszLogAddress, cPat,
                                          phsurfPatterns, cjCaps, pdevcaps, cjDevInfo, pdi, hdev, pwszDeviceName,
                                          hDriver)
                              : nullptr;
    if (!dhpdev) {
        vDebugFailed(__LINE__, "DrvEnablePDEV");
        vUnbindRenderer(pb);
        vFrontFree(pBlock);
        return nullptr;
    }
    if (!vInitFrontPdev(pJob, pImage, dhpdev, bPcl5)) {
        auto pfnDisable = reinterpret_cast<PFN_DrvDisablePDEV>(pb->apfn[INDEX_DrvDisablePDEV]);
        if (pfnDisable) pfnDisable(dhpdev);
        vUnbindRenderer(pb);
        vFrontFree(pBlock);
        return nullptr;
    }
    vFrontFree(pBlock);
    return dhpdev;
}

void vReleaseRenderer(BOOL bPcl5, DHPDEV dhpdev) {
    RENDERERBINDING* pb = pGetRendererBinding(bPcl5);
    auto pfn = reinterpret_cast<PFN_DrvDisablePDEV>(pb->apfn[INDEX_DrvDisablePDEV]);
    if (pfn) pfn(dhpdev);
    vUnbindRenderer(pb);
}
