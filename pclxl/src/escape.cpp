// DrvEscape of the PCL XL renderer: QUERYESCSUPPORT, SETCOPYCOUNT,
// GETTECHNOLOGY and the private codes 0x7FFFFFE8 to 0x7FFFFFFE that the
// printer-interface library sends during its page events.
//
// Every code checks its buffers: a null buffer answers 1 with no effect (as
// the interface library relies on), an input shorter than the code's data
// answers 0 and changes nothing. Settings images pass only whole (488 bytes)
// and only when they could be enabled; names taken from the outside are
// terminated inside their fields.
#include <cstring>

#include "pclxl/xllayout.h"
#include "pclxl/xlrender.h"
#include "pclxl/xlwriter.h"
#include "rx/winbase.h"

namespace {

constexpr ULONG ESC_TINT = 0x7FFFFFE8;
constexpr ULONG ESC_BANDFLUSH = 0x7FFFFFE9;
constexpr ULONG ESC_FONTSUBST = 0x7FFFFFEA;
constexpr ULONG ESC_SETOPTIONS = 0x7FFFFFEB;
constexpr ULONG ESC_GETOPTIONS = 0x7FFFFFEC;
constexpr ULONG ESC_WMDETAIL = 0x7FFFFFEE;
constexpr ULONG ESC_BYTE42 = 0x7FFFFFEF;
constexpr ULONG ESC_VALUE = 0x7FFFFFF0;
constexpr ULONG ESC_RAWBLOCK = 0x7FFFFFF4;
constexpr ULONG ESC_OUTPUTOFF = 0x7FFFFFF5;
constexpr ULONG ESC_SETIMAGE = 0x7FFFFFF6;
constexpr ULONG ESC_GETIMAGE = 0x7FFFFFF7;
constexpr ULONG ESC_GETF9 = 0x7FFFFFF8;
constexpr ULONG ESC_SETF9 = 0x7FFFFFF9;
constexpr ULONG ESC_OVERLAY = 0x7FFFFFFA;
constexpr ULONG ESC_ENDWATERMARK = 0x7FFFFFFB;
constexpr ULONG ESC_BEGINWATERMARK = 0x7FFFFFFC;
constexpr ULONG ESC_PAGECOUNT = 0x7FFFFFFD;
constexpr ULONG ESC_ORIENTATION = 0x7FFFFFFE;

constexpr ULONG kSubstHead = 24;
constexpr ULONG kSubstName = 32;
constexpr ULONG kSubstEntry = kSubstHead + 5 * kSubstName;   // 184

bool isSupported(ULONG i) {
    return i == QUERYESCSUPPORT || i == SETCOPYCOUNT || i == GETTECHNOLOGY || (i >= ESC_TINT && i <= ESC_GETOPTIONS) ||
           (i >= ESC_WMDETAIL && i <= ESC_VALUE) || (i >= ESC_RAWBLOCK && i <= ESC_ORIENTATION);
}

// One entry head of the renderer's substitution table: the five name fields,
// the 16-bit value and the two flag bytes.
struct SUBSTHEAD {
    BYTE* apName[5];
    WORD wValue;
    BYTE abFlags[2];
};

// Builds the renderer's table from the 184 x n wire layout.
void TakeFontSubst(XLPDEV* pdev, const BYTE* pbIn, ULONG cjIn) {
    const ULONG n = cjIn / kSubstEntry;
    if (n == 0 || n > 0xFFFF) return;
    const size_t cb = n * (sizeof(SUBSTHEAD) + 5 * kSubstName);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, cb);
    auto* pb = h ? static_cast<BYTE*>(GlobalLock(h)) : nullptr;
    if (!pb) {
        if (h) GlobalFree(h);
        return;
    }
    auto* heads = reinterpret_cast<SUBSTHEAD*>(pb);
    BYTE* names = pb + n * sizeof(SUBSTHEAD);
    std::memcpy(names, pbIn + n * kSubstHead, 5 * n * kSubstName);
    for (ULONG i = 0; i < n; ++i) {
        const BYTE* head = pbIn + i * kSubstHead;
        std::memcpy(&heads[i].wValue, head + 20, 2);
        heads[i].abFlags[0] = head[22];
        heads[i].abFlags[1] = head[23];
        for (ULONG k = 0; k < 5; ++k) {
            BYTE* field = names + (k * n + i) * kSubstName;
            field[kSubstName - 1] = 0;   // read later as a terminated text
            heads[i].apName[k] = field;
        }
    }
    pdev->pSubst = pb;
    pdev->cSubst = static_cast<USHORT>(n);
}

void TakeRawBlock(XLPDEV* pdev, const void* pv, ULONG cb) {
    XlFreeRawBlock(pdev);
    if (!(pdev->flStatus & XLS_DOCSTARTED) || !pv || cb == 0) return;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, cb);
    void* p = h ? GlobalLock(h) : nullptr;
    if (!p) {
        if (h) GlobalFree(h);
        return;
    }
    std::memcpy(p, pv, cb);
    pdev->pvRawBlock = p;
    pdev->cbRawBlock = cb;
    pdev->flStatus |= XLS_RAWBLOCK;
}

}  // namespace

void XlFreeRawBlock(XLPDEV* pdev) {
    if (pdev->pvRawBlock) {
        HGLOBAL h = GlobalHandle(pdev->pvRawBlock);
        GlobalUnlock(h);
        GlobalFree(h);
    }
    pdev->pvRawBlock = nullptr;
    pdev->cbRawBlock = 0;
    pdev->flStatus &= ~XLS_RAWBLOCK;
}

ULONG HV_Escape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    if (!isSupported(iEsc)) return 0;
    if (iEsc == QUERYESCSUPPORT) {
        if (!pvIn) return 0;
        if (cjIn < sizeof(WORD)) return 0;
        WORD w;
        std::memcpy(&w, pvIn, sizeof(w));
        if (w == SETCOPYCOUNT) return 999;
        return w == QUERYESCSUPPORT || w == GETTECHNOLOGY ? 1 : 0;
    }
    if (iEsc == GETTECHNOLOGY) {
        static const char kTech[] = "PCL XL";
        if (!pvOut || cjOut < sizeof(kTech)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        std::memcpy(pvOut, kTech, sizeof(kTech));
        return 1;
    }
    XLPDEV* pdev = XlPdevOfSurface(pso);
    if (!pdev) return 0;
    const auto* pbIn = static_cast<const BYTE*>(pvIn);
    switch (iEsc) {
    case SETCOPYCOUNT: {
        if (!pvIn) return static_cast<ULONG>(-1);
        if (cjIn < sizeof(DWORD)) return 0;
        if (pvOut && cjOut < sizeof(DWORD)) return 0;
        DWORD n;
        std::memcpy(&n, pvIn, sizeof(n));
        n = n == 0 ? 1 : n > 999 ? 999 : n;
        pdev->ulCopies = n;
        if (pvOut) std::memcpy(pvOut, &n, sizeof(n));
        return 1;
    }
    case ESC_TINT:
        if (!pvIn) return 1;
        if (cjIn < 1) return 0;
        pdev->bTint = pbIn[0];
        pdev->bTintGiven = 1;
        return 1;
    case ESC_BANDFLUSH:
        XlFlushBand(pdev, pso);
        return 1;
    case ESC_FONTSUBST:
        if (!pvIn) return 1;
        if (cjIn < kSubstEntry) return 0;
        if (!pdev->pSubst) TakeFontSubst(pdev, pbIn, cjIn);
        return 1;
    case ESC_SETOPTIONS:
        if (!pvIn) return 1;
        if (cjIn < sizeof(pdev->core.abOptions)) return 0;
        std::memcpy(pdev->core.abOptions, pvIn, sizeof(pdev->core.abOptions));
        return 1;
    case ESC_GETOPTIONS:
        if (!pvOut) return 1;
        if (cjOut < sizeof(pdev->core.abOptions)) return 0;
        std::memcpy(pvOut, pdev->core.abOptions, sizeof(pdev->core.abOptions));
        return 1;
    case ESC_WMDETAIL:
    case ESC_BYTE42:
        if (!pvIn) return 1;
        if (cjIn < 1) return 0;
        (iEsc == ESC_WMDETAIL ? pdev->rdm.bWatermarkOrder : pdev->rdm.b42) = pbIn[0];
        return 1;
    case ESC_VALUE: return pdev->core.usEscapeValue;
    case ESC_RAWBLOCK: TakeRawBlock(pdev, pvIn, cjIn); return 1;
    case ESC_OUTPUTOFF:
        pdev->flStatus |= XLS_OUTPUTOFF;
        pdev->rdm.ab66[1] &= static_cast<BYTE>(~0x01);
        pdev->rdm.bOverlayMode = 1;
        pdev->overlay.bMode = 1;
        return 1;
    case ESC_SETIMAGE: {
        if (!pvIn) return 1;
        if (cjIn != sizeof(RENDERDEVMODE_PCLXL)) return 0;
        RENDERDEVMODE_PCLXL r;
        std::memcpy(&r, pvIn, sizeof(r));
        // The image must be one this record can run with.
        if (r.b31 & 0x01) r.bGraphicsMode = XLOUT_VECTOR;
        if (r.bGraphicsMode != pdev->rdm.bGraphicsMode) return 0;   // the surface is made
        if (!bXlCheckSettings(&r)) return 0;
        // A poster's surface is one tile that the engine bands, any other
        // page's the page whole: the layout keeps to the surface made.
        if (pdev->hsurf && (r.bPageMode == 6) != (bXlPosterSurface(pdev) != FALSE)) return 0;
        r.wFrontPdevSize = FRONTPDEV_SIZE;
        // The N-up sheet turns against the logical page, which keeps the
        // surface's orientation.
        if ((r.bPageMode == 4 || r.bPageMode == 5) && !(pdev->flStatus & XLS_DOCSTARTED)) {
            if (!pdev->usOrientation) pdev->usOrientation = static_cast<USHORT>(r.dmPublic.dmOrientation);
            r.dmPublic.dmOrientation = static_cast<SHORT>(AdjustThumbnailOrientation(pdev->usOrientation, r.bNupFlag));
            if (!bNupLayoutUsable(&r, pdev->usOrientation)) {
                r.dmPublic.dmOrientation = static_cast<SHORT>(pdev->usOrientation);
                r.bPageMode = 7;
                r.b20 = 1;
                r.sZoom = 100;
            }
        }
        // The tiles are laid out with the surface; a poster's surface keeps its tiles.
        if (r.bPageMode == 6 && !pdev->hsurf) XlSetUpPoster(pdev, &r);
        pdev->rdm = r;
        return 1;
    }
    case ESC_GETIMAGE:
        if (!pvOut) return 1;
        if (cjOut != sizeof(RENDERDEVMODE_PCLXL)) return 0;
        std::memcpy(pvOut, &pdev->rdm, sizeof(RENDERDEVMODE_PCLXL));
        return 1;
    case ESC_GETF9: return pdev->flStatus & XLS_ESC_F9;
    case ESC_SETF9: pdev->flStatus |= XLS_ESC_F9; return 1;
    case ESC_OVERLAY:
        if (!pvIn) return 1;
        if (cjIn < sizeof(OVERLAYREC)) return 0;
        std::memcpy(&pdev->overlay, pvIn, sizeof(OVERLAYREC));
        pdev->overlay.wszPath[259] = 0;
        return 1;
    case ESC_ENDWATERMARK:
        pdev->flStatus &= ~XLS_WATERMARK;
        if (pdev->core.cb.pfnEndWatermark) pdev->core.cb.pfnEndWatermark(pdev->pFrontPdev);
        return 1;
    case ESC_BEGINWATERMARK:
        pdev->flStatus |= XLS_WATERMARK;
        if (pdev->core.cb.pfnBeginWatermark) pdev->core.cb.pfnBeginWatermark(pdev->pFrontPdev);
        return 1;
    case ESC_PAGECOUNT: return pdev->ulPageCount;
    case ESC_ORIENTATION: return pdev->usOrientation;
    default: return 0;
    }
}
