// The renderer's escapes: QUERYESCSUPPORT, SETCOPYCOUNT and the private
// codes 0x7FFFFFE8 to 0x7FFFFFFE that the printer-interface library sends
// through the front end.
#include <cstring>
#include <initializer_list>

#include "pcl5e/pcl5api.h"
#include "rx/wingdi.h"

#define ESC_SENDBAND 0x7FFFFFE9u
#define ESC_FONTSUBST 0x7FFFFFEAu
#define ESC_OVERLAYPATH 0x7FFFFFF4u
#define ESC_FRONTRECORD 0x7FFFFFF5u
#define ESC_SETIMAGE 0x7FFFFFF6u
#define ESC_GETIMAGE 0x7FFFFFF7u
#define ESC_ENDWATERMARK 0x7FFFFFFBu
#define ESC_BEGINWATERMARK 0x7FFFFFFCu
#define ESC_PAGECOUNT 0x7FFFFFFDu
#define ESC_ORIENTATION 0x7FFFFFFEu

namespace {

ULONG QuerySupport(ULONG code) {
    switch (code) {
    case QUERYESCSUPPORT:
    case 3073:   // QUERYDIBSUPPORT
    case ESC_SENDBAND:
    case ESC_FONTSUBST:
    case ESC_OVERLAYPATH:
    case ESC_FRONTRECORD:
    case ESC_SETIMAGE:
    case ESC_GETIMAGE:
    case ESC_ENDWATERMARK:
    case ESC_BEGINWATERMARK:
    case ESC_PAGECOUNT:
    case ESC_ORIENTATION:
        return 1;
    case SETCOPYCOUNT:
        return 999;
    default:
        return 0;
    }
}

// A settings image the job steps can compute with: every page rectangle
// and pixel size within 2^24 units and a resolution of 1 to 16,384 dpi.
// Anything else comes from a caller that did not build it from a DEVMODE.
bool bImageUsable(const RENDERDEVMODE_PCL5& r) {
    constexpr LONG kMax = 1L << 24;
    auto small = [](LONG v) { return v >= -kMax && v <= kMax; };
    for (const RECTL* rc : {&r.rcR1, &r.rcR1Zoomed, &r.rcR1Zoomed2, &r.rcR2, &r.rcR3})
        if (!small(rc->left) || !small(rc->top) || !small(rc->right) || !small(rc->bottom)) return false;
    if (!small(r.lPaperWidthPx) || !small(r.lPaperLengthPx)) return false;
    return r.dmPublic.dmPrintQuality >= 1 && r.dmPublic.dmPrintQuality <= 16384 && r.dmPublic.dmYResolution >= 1 &&
           r.dmPublic.dmYResolution <= 16384;
}

void FillBand(SURFOBJ* pso) {
    if (pso && pso->pvBits && pso->cjBits) std::memset(pso->pvBits, 0xFF, pso->cjBits);
}

}  // namespace

ULONG pcl_Escape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    PCL5PDEV* pdev = PdevOf(pso);
    if (!bValidatePDEV(pdev)) return 0;
    switch (iEsc) {
    case QUERYESCSUPPORT: {
        if (!pvIn || cjIn < sizeof(DWORD)) return 0;
        DWORD code;
        std::memcpy(&code, pvIn, sizeof(code));
        return QuerySupport(code);
    }
    case SETCOPYCOUNT: {
        if (!pvIn || cjIn < sizeof(DWORD)) return 0;
        DWORD n;
        std::memcpy(&n, pvIn, sizeof(n));
        if (n >= 999) n = 999;
        if (n == 0) n = 1;
        pdev->rdm.dmPublic.dmCopies = static_cast<SHORT>(n);
        if (pvOut && cjOut >= sizeof(DWORD)) std::memcpy(pvOut, &n, sizeof(n));
        return 1;
    }
    case ESC_SENDBAND:
        // The marks drawn so far go to the page; what is drawn after them
        // prints lightened by the watermark's density (band output). A
        // banding surface holds nothing yet while the page's drawing is
        // kept for its bands: there the marks print as they are drawn.
        if (pso && pso->sizlBitmap.cy < pdev->cyDevice) return 1;
        if (!(pdev->rdm.bOverlayMode == OVERLAY_CREATE && pdev->cPages > 1)) wSendMonoImage(pdev, pso);
        FillBand(pso);
        pdev->bBandSent = 1;
        return 1;
    case ESC_FONTSUBST:
        if (!pvIn || cjIn == 0) return 0;
        if (pdev->pFontSubst) return 1;   // kept only the first time
        bSetFontSubst(pdev, static_cast<const BYTE*>(pvIn), cjIn);
        return 1;
    case ESC_OVERLAYPATH: {
        if (!pvIn || cjIn < sizeof(WCHAR)) return 0;
        const auto* pw = static_cast<const WCHAR*>(pvIn);
        const ULONG cch = cjIn / sizeof(WCHAR);
        ULONG i = 0;
        for (; i < cch && i < PCL5_PATH_CCH - 1 && pw[i]; ++i) pdev->wszOverlayPath[i] = pw[i];
        pdev->wszOverlayPath[i] = 0;
        pdev->bEscPath = 1;
        return 1;
    }
    case ESC_FRONTRECORD: {
        if (!pvOut || cjOut < sizeof(DWORD)) return 0;
        if (!pdev->hFrontHandle) pdev->hFrontHandle = RxHandleFromPointer(pdev->pFrontPdev);
        std::memcpy(pvOut, &pdev->hFrontHandle, sizeof(DWORD));
        return 1;
    }
    case ESC_SETIMAGE: {
        if (!pvIn || cjIn < RENDERDEVMODE_PCL5_SIZE) return 0;
        RENDERDEVMODE_PCL5 image;
        std::memcpy(&image, pvIn, RENDERDEVMODE_PCL5_SIZE);
        if (!bImageUsable(image)) return 0;
        pdev->rdm = image;
        return 1;
    }
    case ESC_GETIMAGE:
        if (!pvOut || cjOut < RENDERDEVMODE_PCL5_SIZE) return 0;
        std::memcpy(pvOut, &pdev->rdm, RENDERDEVMODE_PCL5_SIZE);
        return 1;
    case ESC_ENDWATERMARK:
        if (pdev->devext.pfnEndWatermark) pdev->devext.pfnEndWatermark(pdev->pFrontPdev);
        if (pdev->sSavedHalftone != PCL5_SAVEDHT_NONE) {
            pdev->rdm.sHalftoneMode = pdev->sSavedHalftone;
            pdev->sSavedHalftone = 0;
            HalftoneCommand(pdev);
        }
        return 1;
    case ESC_BEGINWATERMARK:
        if (pdev->devext.pfnBeginWatermark) pdev->devext.pfnBeginWatermark(pdev->pFrontPdev);
        if (pdev->rdm.sHalftoneMode == 1) {
            pdev->sSavedHalftone = PCL5_SAVEDHT_NONE;
        } else {
            pdev->sSavedHalftone = pdev->rdm.sHalftoneMode;
            pdev->rdm.sHalftoneMode = 1;
            HalftoneCommand(pdev);
        }
        return 1;
    case ESC_PAGECOUNT:
        return static_cast<ULONG>(pdev->cPages);
    case ESC_ORIENTATION:
        return static_cast<ULONG>(static_cast<LONG>(pdev->rdm.dmPublic.dmOrientation));
    default:
        return 0;
    }
}
