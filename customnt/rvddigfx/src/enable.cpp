// DrvEnablePDEV of the graphics library: the job DEVMODE (defaults, the
// caller's or the printer's DEVMODE, the stored device options, validation),
// the binding of the renderer library chosen by lpPDLType, the renderer's
// PDEV with the settings image, and the front's own record inside it; the
// surface, reset and disable steps around it.
#include <cstring>

#include "rx/keptlibrary.h"
#include "rx/winbase.h"
#include "rx/winspool.h"
#include "settings/country.h"
#include "settings/devmode.h"
#include "settings/optiondb.h"
#include "settings/strcache.h"
#include "vqcmn/binding.h"
#include "vqcmn/frontend.h"
#include "vqcmn/renderdm.h"
#include "rvddigfx.h"
#if defined(RX_NT4_KERNEL)
#include "nt4/binding.h"
#include "nt4/frontnt4.h"
#endif

namespace {

#if defined(RX_NT4_KERNEL)
// The NT 4.0 graphics image binds its kernel renderers itself
// (pLoadRendererNt4); the forwarding finds the bound renderer's entries in
// the binding record, as in the 2000/XP library.
void vMirrorRendererNt4(BOOL bPcl5) {
    RENDERERBINDING* pb = pGetRendererBinding(bPcl5);
    pb->cUse = rx::nt4::usRendererLoadsNt4(bPcl5);
    const DRVENABLEDATA* pded = pb->cUse ? rx::nt4::pRendererEnableDataNt4(bPcl5) : nullptr;
    if (!pded) {
        std::memset(&pb->ded, 0, sizeof(pb->ded));
        std::memset(pb->apfn, 0, sizeof(pb->apfn));
        return;
    }
    pb->ded = *pded;
    vLookupRendererEntries(pb);
}

void vBuildImageNt4(const DRVDEVMODE* pdm, RENDERDEVMODE* pImage, BOOL bPcl5) {
    vBuildRendererDevmode(const_cast<PRIVATEDEVMODE*>(&pdm->priv), pImage, bPcl5);
}

BOOL bInitFrontNt4(DRVDEVMODE* pdm, const RENDERDEVMODE* pImage, DHPDEV dhpdev, BOOL bPcl5) {
    vMirrorRendererNt4(bPcl5);
    return vInitFrontPdev(pdm, pImage, dhpdev, bPcl5);
}
#else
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

#endif

void vMirrorOrientation(PRIVATEDEVMODE* pd) {
    switch (pd->lpLayout) {
    case 3: case 5: case 8: case 9:
        pd->dmPublic.dmOrientation = pd->dmPublic.dmOrientation == 2 ? 1 : 2;
        break;
    default: break;
    }
}

void vSetFace(LOGFONTW& lf, const char16_t* pszFace) {
    std::memset(lf.lfFaceName, 0, sizeof(lf.lfFaceName));
    for (int i = 0; pszFace[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = pszFace[i];
}

}  // namespace

void vDebugFailed(int iLine, const char* pszWhat) {
    char ach[160];
    cchFormat(ach, sizeof(ach), "%s (%d): %s failed.\n", "rvddigfx", iLine, pszWhat);
    OutputDebugStringA(ach);
}

DHPDEV FrontEnablePDEV(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                       ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName,
                       HANDLE hDriver) {
    if (!pdm) return nullptr;
#if defined(RX_NT4_KERNEL)
    // No string library and no user settings: the printer's country.
    OPTIONDB* pdb = rx::nt4::pOpenOptionDBNt4(rx::nt4::dwGetPrinterCountryCodeNt4(hDriver));
#else
    bInitDriverDirectory(hDriver);
    OPTIONDB* pdb = pOpenOptionDB(dwGetUserCountryCode());
#endif
    if (!pdb) return nullptr;
    auto* pJob = static_cast<DRVDEVMODE*>(pvFrontAlloc(DRVDEVMODE_SIZE));
    auto* pStored = static_cast<DRVDEVMODE*>(pvFrontAlloc(DRVDEVMODE_SIZE));
    DHPDEV dhpdev = nullptr;
    if (pJob && pStored) {
        bInitDefaultDevmode(pdb, pJob, pwszDeviceName, hDriver);
        if (bIsSameDevmodeKind(reinterpret_cast<const DRVDEVMODE*>(pdm), pJob)) {
            CopyWholeDevmode(pJob, pdm);
        } else {
            DWORD cbNeeded = 0;
            GetPrinterW(hDriver, 2, nullptr, 0, &cbNeeded);
            void* pInfo = cbNeeded ? pvFrontAlloc(cbNeeded) : nullptr;
            if (pInfo && GetPrinterW(hDriver, 2, static_cast<LPBYTE>(pInfo), cbNeeded, &cbNeeded)) {
                auto* pDev = reinterpret_cast<const DRVDEVMODE*>(static_cast<PRINTER_INFO_2W*>(pInfo)->pDevMode);
                if (pDev && bIsSameDevmodeKind(pDev, pJob)) CopyWholeDevmode(pJob, &pDev->dm);
            }
            vFrontFree(pInfo);
            vMergePublicDevmode(pdb, pdm, pJob);
        }
        DWORD cbNeeded = 0;
        if (ReadPrinterDataValue(hDriver, 0, u"HOLVE NT", pStored, DRVDEVMODE_SIZE, &cbNeeded) == 0) {
            bCopyDeviceOptionSettings(pStored, pJob);
        }
        bValidateDevmode(pdb, pJob, pwszDeviceName);
        PRIVATEDEVMODE& pd = pJob->priv;
        if (pd.lpOverlay == 2 && pd.lpPDLType >= 1 && pd.lpPDLType <= 4) pd.OverlayPrompt = 0;
        dhpdev = pLoadRenderer(pJob, pwszLogAddress, cPat, phsurfPatterns, cjCaps, pdevcaps, cjDevInfo, pdi, hdev,
                               pwszDeviceName, hDriver);
        if (dhpdev && pdi) vSetDefaultFonts(dhpdev, pdi);
    }
    vFrontFree(pJob);
    vFrontFree(pStored);
#if defined(RX_NT4_KERNEL)
    rx::nt4::vCloseOptionDBNt4(pdb);
#else
    vCloseOptionDB(pdb);
#endif
    return dhpdev;
}

DHPDEV pLoadRenderer(DRVDEVMODE* pJob, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                     ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName,
                     HANDLE hDriver) {
#if defined(RX_NT4_KERNEL)
    std::lock_guard<std::mutex> lock(BindingLock());
    const rx::nt4::FRONTBINDINGNT4 front{&vBuildImageNt4, &bInitFrontNt4};
    DHPDEV dhpdev = rx::nt4::pLoadRendererNt4(pJob, front, pwszLogAddress, cPat, phsurfPatterns, cjCaps, pdevcaps,
                                              cjDevInfo, pdi, hdev, pwszDeviceName, hDriver);
    vMirrorRendererNt4(pJob->priv.lpPDLType == 1);
    if (!dhpdev) vDebugFailed(__LINE__, "pLoadRendererNt4");
    return dhpdev;
#else
    const BOOL bPcl5 = pJob->priv.lpPDLType == 1;
    const WORD cbImage = cbRendererDevmode(bPcl5);
    auto* pBlock = static_cast<BYTE*>(pvFrontAlloc(static_cast<SIZE_T>(cbImage) + FRONTPDEV_SIZE));
    if (!pBlock) return nullptr;
    auto* pImage = reinterpret_cast<RENDERDEVMODE*>(pBlock);
    vBuildRendererDevmode(&pJob->priv, pImage, bPcl5);

    RENDERERBINDING* pb = pGetRendererBinding(bPcl5);
    std::lock_guard<std::mutex> lock(BindingLock());
    if (pb->cUse == 0 && !bLoadRendererLibrary(pb, hDriver)) {
        vFrontFree(pBlock);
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
#endif
}

BOOL vInitFrontPdev(DRVDEVMODE* pJob, const RENDERDEVMODE* pImage, DHPDEV dhpdev, BOOL bPcl5) {
    FRONTPDEV* pfp = pFrontPdevOf(dhpdev);
    if (!pfp) {
        vDebugFailed(__LINE__, "pFrontPdevOf");
        return FALSE;
    }
    std::memset(pfp, 0, sizeof(FRONTPDEV));
    RENDERERBINDING* pb = pGetRendererBinding(bPcl5);
    if (bPcl5) {
        vFillFrontCallbacks(&pb->cb);
        bExchangeServiceTables(dhpdev, &pb->svc, &pb->cb);
        pfp->hd.dwRenderContext = dwToHandle(pb->svc.hPrinter);
        pfp->hd.lCopies = pImage->pcl5.dmPublic.dmCopies;
    } else {
        vFillFrontCallbacksXL(&pb->cbXL);
        bExchangeServiceTables(dhpdev, &pb->svcXL, &pb->cbXL);
        pfp->hd.dwRenderContext = dwToHandle(pb->svcXL.hContext);
        pfp->hd.lCopies = pImage->xl.dmPublic.dmCopies;
    }
    pfp->hd.hRawWrite = dwToHandle(reinterpret_cast<void*>(&bCbRawWrite));
    pfp->hd.dwPageState4176 = 10000;
    pfp->hd.dwPageState4180 = 0;
    pfp->hd.dwPageState4184 = 0;
    pfp->hd.dwTag = FRONTPDEV_TAG;
    pfp->hd.dwTag2 = FRONTPDEV_TAG;
    pfp->hd.flFlags = 0;
    pfp->hd.dwPageCount = 0;
    pfp->hd.wEnvExtraOffset = FRONT_ENVEXTRA_OFFSET;
    pfp->hd.wRendererPdevOffset = ENVEXTRA_SIZE + JOBDATA_SIZE + FRONT_ENVEXTRA_OFFSET;
    SIZE_T cb = static_cast<SIZE_T>(pJob->dm.dmSize) + pJob->dm.dmDriverExtra;
    if (cb > DRVDEVMODE_SIZE) cb = DRVDEVMODE_SIZE;
    std::memcpy(&pfp->hd.dm, pJob, cb);
    pfp->hd.cbStream = 0;
    pfp->hd.cbStreamCapacity = STREAM_CAPACITY;
    PRIVATEDEVMODE& pd = pfp->hd.dm.priv;
    pfp->hd.sGeomOrientation = pd.dmPublic.dmOrientation;
    if (pd.lpLayout != 1) vMirrorOrientation(&pd);
    pfp->hRendererPdev = dwToHandle(dhpdev);
    return TRUE;
}

void vSetDefaultFonts(DHPDEV dhpdev, DEVINFO* pdi) {
    FRONTPDEV* pfp = pFrontPdevOf(dhpdev);
    if (!pdi || !_bValidatePDEV(pfp)) return;
    const PRIVATEDEVMODE& pd = pfp->hd.dm.priv;
    const LONG dpi = pd.dmPublic.dmPrintQuality;
    const LONG h = (dpi * 10 + 36) / 72;
    const BOOL J = pd.lpGraphicsMode == 2;

    LOGFONTW& d = pdi->lfDefaultFont;
    std::memset(&d, 0, sizeof(d));
    d.lfHeight = h;
    d.lfWidth = J ? h / 2 : 0;
    d.lfWeight = J ? 400 : 0;
    d.lfCharSet = 128;
    d.lfOutPrecision = J ? 2 : 0;
    d.lfClipPrecision = J ? 1 : 0;
    d.lfPitchAndFamily = 0x11;
    vSetFace(d, J ? u"HG明朝L" : u"");

    LOGFONTW& v = pdi->lfAnsiVarFont;
    std::memset(&v, 0, sizeof(v));
    v.lfHeight = h;
    v.lfPitchAndFamily = 0x12;
    LOGFONTW& f = pdi->lfAnsiFixFont;
    std::memset(&f, 0, sizeof(f));
    f.lfHeight = h;
    f.lfPitchAndFamily = 0x31;
    pdi->cFonts = 0;
}

HSURF FrontDrvEnableSurface(DHPDEV dhpdev) {
    FRONTPDEV* pfp = pFrontPdevOf(dhpdev);
    if (!_bValidatePDEV(pfp)) {
        vDebugFailed(1119, "_bValidatePDEV");
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const PRIVATEDEVMODE& pd = pfp->hd.dm.priv;
    if (!(pd.env.f1Plane1Bit_Check == 1 && pd.lpGraphicsMode == 2)) {
        auto pfn = reinterpret_cast<PFN_DrvEnableSurface>(pfnFindRendererEntry(dhpdev, INDEX_DrvEnableSurface, FALSE));
        return pfn ? pfn(dhpdev) : nullptr;
    }
    char ach[96];
    cchFormat(ach, sizeof(ach), "%s (%d): %s", "rvddigfx", 1134, "\n\nEnter  DrvEnableSurface\n\n");
    OutputDebugStringA(ach);
    SIZEL sizl = {pd.rcPaperAreaPx.right - pd.rcPaperAreaPx.left, pd.rcPaperAreaPx.bottom - pd.rcPaperAreaPx.top};
    HSURF hsurf = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pfp), sizl, 1);
    if (!hsurf) {
        vDebugFailed(1146, "EngCreateDeviceSurface");
        return nullptr;
    }
    pfp->hd.hSurf = dwToHandle(hsurf);
    EngAssociateSurface(hsurf, static_cast<HDEV>(pvFromHandle(pfp->hd.hDev)), 0x4EB);
    return hsurf;
}

BOOL bCarryOverJob(FRONTPDEV* pOld, FRONTPDEV* pNew) {
    if (!_bValidatePDEV(pOld) || !_bValidatePDEV(pNew)) return FALSE;
    if (pOld->hd.flFlags & FPF_DOC_STARTED) {
        pNew->hd.hDocName = pOld->hd.hDocName;
        pNew->hd.dwPageCount = pOld->hd.dwPageCount;
        pNew->hd.flFlags |= FPF_DOC_CARRIED;
    }
    vCarryOverGeometry(pNew, pOld);
    bCarryOverJobData(pNew, pOld);
    return TRUE;
}

BOOL bFwdResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew) {
    FRONTPDEV* pOld = pFrontPdevOf(dhpdevOld);
    FRONTPDEV* pNew = pFrontPdevOf(dhpdevNew);
    BOOL bResult = FALSE;
    if (pOld && pNew && pOld->hd.dwTag == pNew->hd.dwTag) {
        auto pfn = reinterpret_cast<PFN_DrvResetPDEV>(pfnFindRendererEntry(dhpdevNew, INDEX_DrvResetPDEV, FALSE));
        bResult = pfn ? pfn(dhpdevOld, dhpdevNew) : FALSE;
    }
    bCarryOverJob(pOld, pNew);
    return bResult;
}

void vFwdDisablePDEV(DHPDEV dhpdev) {
    if (!dhpdev) return;
    FRONTPDEV* pfp = pFrontPdevOf(dhpdev);
    const BOOL bPcl5 = _bValidatePDEV(pfp) ? bFrontIsPcl5(pfp) : bIsPcl5RendererPdev(dhpdev);
    if (_bValidatePDEV(pfp)) {
        vJobReleaseBuffers(pfp);
        if (pfp->hRendererPdev) RxReleaseHandle(pfp->hRendererPdev);
        pfp->hRendererPdev = 0;
    }
    std::lock_guard<std::mutex> lock(BindingLock());
#if defined(RX_NT4_KERNEL)
    rx::nt4::vFwdDisablePDEVNt4(bPcl5, dhpdev);
    vMirrorRendererNt4(bPcl5);
#else
    RENDERERBINDING* pb = pGetRendererBinding(bPcl5);
    auto pfn = reinterpret_cast<PFN_DrvDisablePDEV>(pb->apfn[INDEX_DrvDisablePDEV]);
    if (pfn) pfn(dhpdev);
    vUnbindRenderer(pb);
#endif
}
