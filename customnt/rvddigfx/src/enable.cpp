// DrvEnablePDEV of the graphics library: the job DEVMODE (defaults, the
// caller's or the printer's DEVMODE, the stored device options, validation),
// the binding of the renderer library chosen by lpPDLType (the seam of
// rvddigfx.h: binding.cpp, or nt4/frontend in the NT 4.0 image), the
// renderer's PDEV with the settings image, and the front's own record inside
// it; the surface, reset and disable steps around it.
#include <cstring>

#include "rx/winbase.h"
#include "rx/winspool.h"
#include "settings/country.h"
#include "settings/devmode.h"
#include "settings/optiondb.h"
#include "vqcmn/binding.h"
#include "vqcmn/frontend.h"
#include "vqcmn/runtime.h"
#include "rvddigfx.h"

namespace {

// Makes, resets and disables the device of a print job. FrontEnablePDEV puts the job's settings
// together and calls pLoadRenderer under the binding lock, which has the renderer make its device
// and then calls vInitFrontPdev to fill the front's own record inside it. The later steps get only
// the device handle: they find the record with pFrontPdevOf and check it before relying on it. The
// copy of the settings in that record, not the caller's DEVMODE, decides the fonts and the kind of
// surface.
void vMirrorOrientation(PRIVATEDEVMODE* pd) {
    switch (pd->lpLayout) {
    case 3: case 5: case 8: case 9:
        // Swaps 1 and 2; a value other than these becomes 2.
        pd->dmPublic.dmOrientation = pd->dmPublic.dmOrientation == 2 ? 1 : 2;
        break;
    default: break;
    }
}

// Clears the whole field first and copies at most LF_FACESIZE - 1 characters, so a longer name is
// cut and the terminator stays in place.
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

// Each source of settings overrides the ones before it, so the order of the steps is part of the
// result. Failures after the option database is open run through the common end, where the blocks
// and the database are released and the last error is put back.
DHPDEV FrontEnablePDEV(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                       ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName,
                       HANDLE hDriver) {
    if (!pdm) return nullptr;
    OPTIONDB* pdb = pOpenFrontOptionDB(hDriver);
    if (!pdb) return nullptr;
    auto* pJob = static_cast<DRVDEVMODE*>(pvFrontAlloc(DRVDEVMODE_SIZE));
    auto* pStored = static_cast<DRVDEVMODE*>(pvFrontAlloc(DRVDEVMODE_SIZE));
    DHPDEV dhpdev = nullptr;
    if (pJob && pStored) {
        bInitDefaultDevmode(pdb, pJob, pwszDeviceName, hDriver);
        // A DEVMODE of this driver's own kind is taken whole. From another kind only the public
        // part can be used, so the printer's stored DEVMODE becomes the base for the rest.
        if (bIsSameDevmodeKind(reinterpret_cast<const DRVDEVMODE*>(pdm), pJob)) {
            CopyWholeDevmode(pJob, pdm);
        } else {
            DWORD cbNeeded = 0;
            // The first call only asks for the size. If it stays 0, or the second call fails, the
            // defaults set above remain the base.
            GetPrinterW(hDriver, 2, nullptr, 0, &cbNeeded);
            void* pInfo = cbNeeded ? pvFrontAlloc(cbNeeded) : nullptr;
            if (pInfo && GetPrinterW(hDriver, 2, static_cast<LPBYTE>(pInfo), cbNeeded, &cbNeeded)) {
                auto* pDev = reinterpret_cast<const DRVDEVMODE*>(static_cast<PRINTER_INFO_2W*>(pInfo)->pDevMode);
                if (pDev && bIsSameDevmodeKind(pDev, pJob)) CopyWholeDevmode(pJob, &pDev->dm);
            }
            vFrontFree(pInfo);
            // Has to follow the copy of the stored DEVMODE, which would otherwise overwrite the
            // caller's fields.
            vMergePublicDevmode(pdb, pdm, pJob);
        }
        DWORD cbNeeded = 0;
        // 0 means the value was read. The stored device options are applied after the DEVMODE, so
        // they win over the options that came with it.
        if (ReadPrinterDataValue(hDriver, 0, u"HOLVE NT", pStored, DRVDEVMODE_SIZE, &cbNeeded) == 0) {
            bCopyDeviceOptionSettings(pStored, pJob);
        }
        // Both steps work on the finished mix: the trays are fitted once the device options are
        // in, and validation comes last so that it sees what the renderer will get.
        vFitTraysToDeviceOptions(pdb, pJob);
        bValidatePrinterDevmode(pdb, pJob, pwszDeviceName, hDriver);
        PRIVATEDEVMODE& pd = pJob->priv;
        if (pd.lpOverlay == 2 && pd.lpPDLType >= 1 && pd.lpPDLType <= 4) pd.OverlayPrompt = 0;
        // pLoadRenderer tests the use count, may load the library and then raises the count. The
        // lock covers all of this, so two enables cannot both take themselves for the first.
        vLockBindings();
        dhpdev = pLoadRenderer(pJob, pwszLogAddress, cPat, phsurfPatterns, cjCaps, pdevcaps, cjDevInfo, pdi, hdev,
                               pwszDeviceName, hDriver);
        vUnlockBindings();
        if (dhpdev && pdi) vSetDefaultFonts(dhpdev, pdi);
    }
    // A PDEV that was not made keeps its reason past the releases.
    const DWORD dwError = dhpdev ? 0 : GetLastError();
    vFrontFree(pJob);
    vFrontFree(pStored);
    vCloseFrontOptionDB(pdb);
    if (!dhpdev) SetLastError(dwError);
    return dhpdev;
}

BOOL vInitFrontPdev(DRVDEVMODE* pJob, const RENDERDEVMODE* pImage, DHPDEV dhpdev, BOOL bPcl5) {
    FRONTPDEV* pfp = pFrontPdevOf(dhpdev);
    if (!pfp) {
        vDebugFailed(__LINE__, "pFrontPdevOf");
        return FALSE;
    }
    // The fields not set below, such as the surface handle and the document name, start as zero.
    std::memset(pfp, 0, sizeof(FRONTPDEV));
    RENDERERBINDING* pb = pGetRendererBinding(bPcl5);
    if (bPcl5) {
        // The callbacks are filled in before the exchange that passes them on; the service table
        // is read only after it.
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
    // The size comes from the DEVMODE's own fields, so it is capped at the size pJob was allocated
    // with.
    if (cb > DRVDEVMODE_SIZE) cb = DRVDEVMODE_SIZE;
    std::memcpy(&pfp->hd.dm, pJob, cb);
    pfp->hd.cbStream = 0;
    pfp->hd.cbStreamCapacity = STREAM_CAPACITY;
    PRIVATEDEVMODE& pd = pfp->hd.dm.priv;
    // Saved before the mirroring, so the record keeps both values: layout 3 with orientation 1
    // leaves 1 here and 2 in the DEVMODE copy.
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
    // Ten points in device pixels, rounded to the nearest: 300 dpi gives 3036 / 72 = 42, where
    // plain division would give 41.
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
    // Only when both settings hold does the front make the surface itself; otherwise the
    // renderer's surface is returned as it is.
    if (!(pd.env.f1Plane1Bit_Check == 1 && pd.lpGraphicsMode == 2)) {
        auto pfn = reinterpret_cast<PFN_DrvEnableSurface>(pfnFindRendererEntry(dhpdev, INDEX_DrvEnableSurface, FALSE));
        return pfn ? pfn(dhpdev) : nullptr;
    }
    char ach[96];
    cchFormat(ach, sizeof(ach), "%s (%d): %s", "rvddigfx", 1134, "\n\nEnter  DrvEnableSurface\n\n");
    OutputDebugStringA(ach);
    SIZEL sizl = {pd.rcPaperAreaPx.right - pd.rcPaperAreaPx.left, pd.rcPaperAreaPx.bottom - pd.rcPaperAreaPx.top};
    // The front's record is the surface's device handle. The size is the paper area's width and
    // height, whatever its origin.
    HSURF hsurf = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pfp), sizl, 1);
    if (!hsurf) {
        vDebugFailed(1146, "EngCreateDeviceSurface");
        return nullptr;
    }
    // Kept so that DrvDisableSurface can delete the surface. The hDev used next was stored by
    // DrvCompletePDEV, which therefore has to come first.
    pfp->hd.hSurf = dwToHandle(hsurf);
    EngAssociateSurface(hsurf, static_cast<HDEV>(pvFromHandle(pfp->hd.hDev)), 0x4EB);
    return hsurf;
}

BOOL bCarryOverJob(FRONTPDEV* pOld, FRONTPDEV* pNew) {
    if (!_bValidatePDEV(pOld) || !_bValidatePDEV(pNew)) return FALSE;
    // A document under way goes on in the new record with its name and page count: after 7 pages
    // the new record starts at 7. The geometry and job data below are carried over in either case.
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
    // Done whatever the renderer answered; the result returned is the renderer's alone.
    bCarryOverJob(pOld, pNew);
    return bResult;
}

void vFwdDisablePDEV(DHPDEV dhpdev) {
    if (!dhpdev) return;
    FRONTPDEV* pfp = pFrontPdevOf(dhpdev);
    // Without a valid front record the renderer's own tag tells which binding to release.
    const BOOL bPcl5 = _bValidatePDEV(pfp) ? bFrontIsPcl5(pfp) : bIsPcl5RendererPdev(dhpdev);
    if (_bValidatePDEV(pfp)) {
        // The record lies inside the renderer's device, so what it holds is released before
        // vReleaseRenderer disables that device.
        vJobReleaseBuffers(pfp);
        if (pfp->hRendererPdev) RxReleaseHandle(pfp->hRendererPdev);
        pfp->hRendererPdev = 0;
    }
    // The same lock as in FrontEnablePDEV, because the release lowers the shared use count and may
    // clear the entry table.
    vLockBindings();
    vReleaseRenderer(bPcl5, dhpdev);
    vUnlockBindings();
}
