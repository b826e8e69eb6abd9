// The drawing entries of the DDI table. Each decides between the engine,
// the raster path (output mode 1: the engine draws into the band bitmap)
// and PCL XL operators (output mode 2), analyses the mix or ROP and hands
// the work to the writer; none of them writes bytes itself.
#include <algorithm>
#include <cstring>

#include "pclxl/xlrender.h"
#include "pclxl/xltext.h"
#include "pclxl/xlvector.h"
#include "raster/pageink.h"
#include "rx/winbase.h"
#if !defined(RX_NT4_KERNEL)
#include "rx/winreg.h"
#endif

namespace {

constexpr MIX kMixBlack = 0x0101;
constexpr MIX kMixWhite = 0x1010;
constexpr MIX kMixInvert = 0x0606;
constexpr MIX kMixNop = 0x0B0B;
constexpr MIX kMixCopyPen = 0x0D0D;

#if !defined(RX_NT4_KERNEL)
// Windows 2000 (5.0 of the NT platform) up to service pack 4: the system's
// service-pack word "CSDVersion" (as 4 bytes) at most 0x400.
BOOL bXlSwapsGradientColours() {
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    if (!GetVersionExW(&v) || v.dwMajorVersion != 5 || v.dwMinorVersion != 0 ||
        v.dwPlatformId != VER_PLATFORM_WIN32_NT)
        return FALSE;
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\CurrentControlSet\\Control\\Windows", 0, KEY_READ, &hKey) !=
        ERROR_SUCCESS)
        return FALSE;
    DWORD dwCsd = 0, cb = sizeof dwCsd, dwType = 0;
    const LONG r = RegQueryValueExW(hKey, u"CSDVersion", nullptr, &dwType, reinterpret_cast<BYTE*>(&dwCsd), &cb);
    RegCloseKey(hKey);
    return r == ERROR_SUCCESS && cb == sizeof dwCsd && dwCsd <= 0x400;
}
#endif

// The record of a drawing call; last error 87 when it is not valid.
XLPDEV* Check(SURFOBJ* pso) {
    XLPDEV* p = XlPdevOfSurface(pso);
    if (!p) SetLastError(ERROR_INVALID_PARAMETER);
    return p;
}

// A local copy of a brush. The NT 4.0 brush object has two fields, its
// solid colour and its realisation: the kernel build copies only those.
BRUSHOBJ BrushCopy(const BRUSHOBJ* pbo) {
#if defined(RX_NT4_KERNEL)
    BRUSHOBJ b{};
    b.iSolidColor = pbo->iSolidColor;
    b.pvRbrush = pbo->pvRbrush;
    return b;
#else
    return *pbo;
#endif
}

bool Suppressed(const XLPDEV* p) { return (p->flStatus & XLS_PAGESUPPRESSED) != 0; }

bool UsesSource(ULONG use) { return use & ROPUSE_SOURCE; }
bool UsesPattern(ULONG use) { return use & ROPUSE_PATTERN; }

// The neutral colour adjustment.
COLORADJUSTMENT Neutral() {
    COLORADJUSTMENT ca{};
    ca.caSize = sizeof(COLORADJUSTMENT);
    ca.caRedGamma = ca.caGreenGamma = ca.caBlueGamma = 10000;
    ca.caReferenceWhite = 10000;
    return ca;
}

// A source rectangle at pptlSrc for prclDest, clipped to the source.
bool CopyRects(SURFOBJ* psoSrc, const RECTL* prclDest, const POINTL* pptlSrc, RECTL* pDst, RECTL* pSrc) {
    return sub_ModifyCopyRect(pDst, pSrc, prclDest, pptlSrc, nullptr, &psoSrc->sizlBitmap);
}

bool Ordered(const RECTL* r) { return r && r->left <= r->right && r->top <= r->bottom; }

bool InsideSource(const SURFOBJ* pso, const RECTL* r) {
    return r && r->left >= 0 && r->top >= 0 && r->right <= pso->sizlBitmap.cx && r->bottom <= pso->sizlBitmap.cy &&
           r->left < r->right && r->top < r->bottom;
}

// The outline of a filled path: the fill brush as a cosmetic solid pen of one pixel.
BOOL Outline(XLPDEV* p, PATHOBJ* ppo, BRUSHOBJ* pbo) {
    LINEATTRS la{};
    la.fl = LA_STYLED;
    la.iJoin = JOIN_MITER;
    la.elWidth.l = 1;
    return CGS_SetPaintTxMode(p, 1) && xl_HandlePen(p, pbo) && xl_HandleBrush(p, nullptr, FALSE) &&
           xl_HandleLineAttrs(p, &la, nullptr) && xl_HandlePath(p, ppo, nullptr, nullptr) && PaintPath(p);
}

// ---- the front's colour mapping on the raster page ----------------------------------------

ULONG MapPageColor(PVOID pv, ULONG rgb) {
    return ColorScale(static_cast<BYTE>(rgb), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb >> 16),
                      static_cast<XLPDEV*>(pv));
}

// The colour of a brush the engine dithered for the one-bit page: a gray of
// its dither cell's level (the cell of gray g is level g / 4).
BOOL RasterPatternColour(PVOID, BRUSHOBJ* pbo, ULONG* prgb) {
    const auto* prb = static_cast<const XLRASTERBRUSH*>(BRUSHOBJ_pvGetRbrush(pbo));
    if (!prb || prb->dwTag != XLRASTERBRUSH_TAG || prb->lDitherLevel < 0) return FALSE;
    *prgb = 0x010101u * static_cast<ULONG>(4 * prb->lDitherLevel + 2);
    return TRUE;
}

// The colour mapping of the drawing call under way on the raster page the
// engine draws (print in black): its colours are mapped as vector output
// maps the colours it writes, while the density flag is set. A one-bit page
// shows only mapped colours that are black or white; the engine has
// dithered a colour into a pattern brush before the call comes, whose
// colour the renderer's realisation of it keeps (RasterPatternColour).
PAGEMAP PageMap(XLPDEV* p, SURFOBJ* pso) {
    PAGEMAP m{};
    if (p && pso && p->ulColorMapping && p->core.cb.pfnMapColors) m.pfnMap = MapPageColor;
    m.pvContext = p;
    m.iFormat = pso ? pso->iBitmapFormat : 0;
    // The colour page (enable.cpp) holds blue, green, red; a
    // colour device's page red, green, blue.
    m.bBgr = p && p->bColourPage;
    m.pfnPatternColor = RasterPatternColour;
    return m;
}

// The halftoned image path of vector mode, tried before the plain image
// whenever the image halftone mode is not 5.
bool Halftoned(const XLPDEV* p) { return p->rdm.bColorMode != 5; }

BOOL TryHalftoneCopy(XLPDEV* p, SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, const RECTL* prclDest,
                     const POINTL* pptlSrc, BRUSHOBJ* pbo) {
    RECTL dst, src;
    if (!CopyRects(psoSrc, prclDest, pptlSrc, &dst, &src)) return FALSE;
    COLORADJUSTMENT ca = Neutral();
    return Raster_HalftoneBlt(p, psoDest, psoSrc, nullptr, pco, pxlo, &ca, &dst, nullptr, &src, nullptr, pbo,
                              HALFTONE);
}

}  // namespace

ULONG XlKitStretchMode(const XLPDEV* pdev, ULONG iMode) {
    if (iMode == 6 || iMode == 7) return iMode;
    if (pdev && (pdev->core.bFeatures & XLFF_STRETCHMODE) && iMode >= 1 && iMode <= 4) return iMode;
    return 5;
}

// ---- raster output mode ---------------------------------------------------------------------------

BOOL Raster_CopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                     POINTL* pptlSrc) {
    if (!psoDest || !psoSrc || !prclDest) return FALSE;
    const SIZEL sz = psoSrc->sizlBitmap;
    if (XLPDEV* p = XlPdevOfSurface(psoDest)) {
        RECTL dst, src;
        const PAGEMAP m = PageMap(p, psoDest);
        if (bPageMapOn(&m) && sub_ModifyCopyRect(&dst, &src, prclDest, pptlSrc, nullptr, &sz) &&
            bStretchMappedSource(&m, psoDest, psoSrc, pco, pxlo, &dst, &src))
            return TRUE;
    }
    if (pptlSrc && pptlSrc->x == 0 && pptlSrc->y == 0 && prclDest->left == 0 && prclDest->top == 0 &&
        prclDest->right == sz.cx && prclDest->bottom == sz.cy && psoSrc->iBitmapFormat == BMF_1BPP)
        return EngCopyBits(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc);
    RECTL dst, src;
    if (!sub_ModifyCopyRect(&dst, &src, prclDest, pptlSrc, nullptr, &sz)) return TRUE;
    COLORADJUSTMENT ca = Neutral();
    POINTL org{src.left, src.top};
    return EngStretchBlt(psoDest, psoSrc, nullptr, pco, pxlo, &ca, &org, &dst, &src, nullptr, HALFTONE);
}

BOOL Raster_StretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                       COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                       ULONG iMode) {
    COLORADJUSTMENT neutral = Neutral();
    if (!pca) pca = &neutral;
    // The kit's own modes go through the raster kit adapters; mode 5, and
    // whatever the kit cannot do, is the engine's halftoning stretch.
    XLPDEV* p = XlPdevOfSurface(psoDest);
    if (p && !psoMask) {
        const PAGEMAP m = PageMap(p, psoDest);
        if (bStretchMappedSource(&m, psoDest, psoSrc, pco, pxlo, prclDest, prclSrc)) return TRUE;
    }
    const ULONG kit = XlKitStretchMode(p, iMode);
    if (p && kit != 5) {
        p->rashost.pdev = p;
        p->rashost.bGeneration = HVRAS_GEN_PCLXL;
        p->rashost.pfnCopyBits = HV_CopyBits;
        if (HVRasStretchBlt(&p->rashost, p->hdev, psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest,
                            prclSrc, pptlMask, iMode, kit))
            return TRUE;
    }
    return EngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, HALFTONE);
}

BOOL Raster_TextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                    BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
    XLPDEV* p = XlPdevOfSurface(pso);
    BRUSHOBJ black{}, fore{}, opaque{};
    if (p && p->rdm.ab53[1] && pboFore && (pboFore->iSolidColor & 0xFFFFFF) != 0xFFFFFF) {
        black = BrushCopy(pboFore);
        black.iSolidColor = 0;
        pboFore = &black;
    } else if (p) {
        const PAGEMAP m = PageMap(p, pso);
        pboFore = pboMappedSolid(&m, pboFore, &fore);
        pboOpaque = pboMappedSolid(&m, pboOpaque, &opaque);
    }
    POINTL zero{0, 0};
    return EngTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg ? pptlOrg : &zero, mix);
}

BOOL Raster_BitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
                   POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
    XLPDEV* p = XlPdevOfSurface(psoTrg);
    const PAGEMAP m = PageMap(p, psoTrg);
    BRUSHOBJ mapped{};
    pbo = pboMappedSolid(&m, pbo, &mapped);
    // A source in its mapped colours, with no colour translation.
    return bBitBltMappedSource(&m, psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
}

// ---- the entries ------------------------------------------------------------------------------------

BOOL HV_CopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc) {
    if (!psoDest || !psoSrc || !prclDest) return FALSE;
    if (psoSrc->iType != STYPE_BITMAP) return EngEraseSurface(psoDest, prclDest, 0xFFFFFFFF);
    if (psoDest->iType == STYPE_BITMAP && !XlPdevOfSurface(psoDest)) return EngCopyBits(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc);
    XLPDEV* p = Check(psoDest);
    if (!p) return FALSE;
    if (bXlRaster(p)) return Raster_CopyBits(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc);
    if (Suppressed(p)) return TRUE;
    if (xl_HandleRop4(p, 0xCCCC) == XL_ROP_UNSUPPORTED || !pptlSrc || !xl_HandleClip(p, pco, nullptr)) return FALSE;
    if (Halftoned(p) && TryHalftoneCopy(p, psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc, nullptr)) return TRUE;
    RECTL dst, src;
    if (!CopyRects(psoSrc, prclDest, pptlSrc, &dst, &src)) return TRUE;
    return xl_CommonBlt(p, psoSrc, pxlo, &dst, &src, nullptr);
}

BOOL HV_BitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
    XLPDEV* p = Check(psoTrg);
    if (!p) return FALSE;
    if (bXlRaster(p)) return Raster_BitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
    if (Suppressed(p)) return TRUE;
    if ((rop4 & 0xFFFF) == 0xAAAA) return TRUE;
    const ULONG use = xl_HandleRop4(p, rop4);
    if (use == XL_ROP_UNSUPPORTED)
        return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
    if (!prclTrg) return FALSE;
    if (!UsesSource(use)) {
        psoSrc = nullptr;
        pptlSrc = nullptr;
    } else {
        if (!psoSrc || !pptlSrc) return FALSE;
        if (psoSrc->iType != STYPE_BITMAP) return EngEraseSurface(psoTrg, prclTrg, 0xFFFFFFFF);
    }
    if (!UsesPattern(use)) pbo = nullptr;
    else if (!pbo) return FALSE;
    if (!xl_HandleClip(p, pco, nullptr)) return FALSE;
    if (!psoSrc) {
        return xl_HandlePen(p, nullptr) && xl_HandleBrush(p, pbo, FALSE) && PhD_Rectangle(p, prclTrg);
    }
    if (Halftoned(p) && TryHalftoneCopy(p, psoTrg, psoSrc, pco, pxlo, prclTrg, pptlSrc, pbo)) return TRUE;
    RECTL dst, src;
    if (!CopyRects(psoSrc, prclTrg, pptlSrc, &dst, &src)) return TRUE;
    if (xl_CommonBlt(p, psoSrc, pxlo, &dst, &src, pbo)) return TRUE;
    return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
}

BOOL HV_StretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG iMode) {
    XLPDEV* p = Check(psoDest);
    if (!p) return FALSE;
    if (bXlRaster(p) || (p->rdm.bColorMode != 5 && !(p->core.bFeatures & 0x20)))
        return Raster_StretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask,
                                 iMode);
    if (Suppressed(p)) return TRUE;
    if (xl_HandleRop4(p, 0xCCCC) != XL_ROP_UNSUPPORTED && psoSrc && prclDest) {
        if (psoSrc->iType != STYPE_BITMAP) return EngEraseSurface(psoDest, prclDest, 0xFFFFFFFF);
        // A reversed rectangle, or a source reaching past the bitmap, is the engine's.
        if (Ordered(prclDest) && InsideSource(psoSrc, prclSrc) && xl_HandleClip(p, pco, nullptr)) {
            if (Halftoned(p) && Raster_HalftoneBlt(p, psoDest, psoSrc, psoMask, pco, pxlo, pca, prclDest, nullptr,
                                                   prclSrc, pptlMask, nullptr, iMode))
                return TRUE;
            if (xl_CommonBlt(p, psoSrc, pxlo, prclDest, prclSrc, nullptr)) return TRUE;
        }
    }
    return EngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode);
}

BOOL HV_StretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                      ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
    XLPDEV* p = Check(psoDest);
    if (!p) return FALSE;
    if (bXlRaster(p) || (p->rdm.bColorMode != 5 && !(p->core.bFeatures & 0x20)))
        return Raster_StretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask,
                                 iMode);
    if (Suppressed(p)) return TRUE;
    if ((rop4 & 0xFFFF) == 0xAAAA) return TRUE;
    const ULONG use = xl_HandleRop4(p, rop4);
    if (use != XL_ROP_UNSUPPORTED) {
        if (!UsesSource(use)) psoSrc = nullptr;
        else if (!psoSrc) return FALSE;
        if (!UsesPattern(use)) pbo = nullptr;
        else if (!pbo) return FALSE;
        if (!prclDest) return FALSE;
        if (psoSrc && Ordered(prclDest) && InsideSource(psoSrc, prclSrc) && xl_HandleClip(p, pco, nullptr)) {
            if (Halftoned(p) && Raster_HalftoneBlt(p, psoDest, psoSrc, psoMask, pco, pxlo, pca, prclDest, nullptr,
                                                   prclSrc, pptlMask, pbo, iMode))
                return TRUE;
            if (xl_CommonBlt(p, psoSrc, pxlo, prclDest, prclSrc, pbo)) return TRUE;
        }
    }
    return EngStretchBltROP(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode,
                            pbo, rop4);
}

BOOL HV_GradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex, PVOID pMesh,
                     ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode) {
    // A shade is drawing, as the paths are: its vertices in the colours of
    // the front's mapping (print in black), in both output modes (the
    // engine draws it into the raster page, or hands it to the image path
    // of vector output, which maps images only).
    XLPDEV* p = XlPdevOfSurface(psoDest);
    const PAGEMAP m = PageMap(p, psoDest);
    const bool map = p && bPageMapOn(&m);
#if defined(RX_NT4_KERNEL)
    const bool swap = false;
#else
    // Windows 2000 up to its fourth service pack hands the vertices over
    // with red and blue exchanged: a copy with the two put back is filled.
    const bool swap = pVertex && nVertex && bXlSwapsGradientColours();
#endif
    if ((map || swap) && pVertex && nVertex && nVertex <= 0x7FFFFFFF / sizeof(TRIVERTEX)) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, nVertex * sizeof(TRIVERTEX));
        auto* pCopy = h ? static_cast<TRIVERTEX*>(GlobalLock(h)) : nullptr;
        if (pCopy) {
            for (ULONG i = 0; i < nVertex; ++i) {
                pCopy[i] = pVertex[i];
                if (swap) std::swap(pCopy[i].Red, pCopy[i].Blue);
            }
            if (map) vMapVertices(&m, pCopy, nVertex);
            const BOOL ok =
                EngGradientFill(psoDest, pco, pxlo, pCopy, nVertex, pMesh, nMesh, prclExtents, pptlDitherOrg, ulMode);
            GlobalUnlock(h);
            GlobalFree(h);
            return ok;
        }
        if (h) GlobalFree(h);
    }
    return EngGradientFill(psoDest, pco, pxlo, pVertex, nVertex, pMesh, nMesh, prclExtents, pptlDitherOrg, ulMode);
}

BOOL HV_FillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                 FLONG flOptions) {
    XLPDEV* p = Check(pso);
    if (!p) return FALSE;
    if (bXlRaster(p)) {
        // The raster page: the engine fills, in the mapped colour.
        const PAGEMAP m = PageMap(p, pso);
        BRUSHOBJ mapped{};
        return EngFillPath(pso, ppo, pco, pboMappedSolid(&m, pbo, &mapped), pptlBrushOrg, mix, flOptions);
    }
    if (mix == kMixInvert) return FALSE;
    if (mix == kMixNop) return TRUE;
    if (Suppressed(p)) return TRUE;
    const ULONG use = xl_HandleMix(p, mix);
    if (use == XL_ROP_UNSUPPORTED) return FALSE;
    if (!UsesPattern(use) && mix != kMixBlack && mix != kMixWhite) pbo = nullptr;
    BOOL ok = xl_HandleClip(p, pco, nullptr) && xl_HandlePen(p, nullptr) && xl_HandleBrush(p, pbo, FALSE) &&
              CGS_SetFillMode(p, (flOptions & FP_WINDINGMODE) ? 2 : 1) && xl_HandlePath(p, ppo, nullptr, nullptr) &&
              PaintPath(p);
    if (!ok) return FALSE;
    const BYTE r2 = static_cast<BYTE>(mix & 0xFF);
    if (p->rdm.ab178[0] || (p->rdm.bHairLine && (r2 == R2_COPYPEN || r2 == R2_NOTCOPYPEN)))
        return Outline(p, ppo, pbo);
    return TRUE;
}

BOOL HV_StrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* pla, MIX mix) {
    XLPDEV* p = Check(pso);
    if (!p) return FALSE;
    if (bXlRaster(p)) {
        // The raster page: the engine strokes, in the mapped colour.
        const PAGEMAP m = PageMap(p, pso);
        BRUSHOBJ mapped{};
        return EngStrokePath(pso, ppo, pco, pxo, pboMappedSolid(&m, pbo, &mapped), pptlBrushOrg, pla, mix);
    }
    const bool geometric = pla && (pla->fl & LA_GEOMETRIC);
    if ((geometric && (mix == kMixBlack || mix == kMixWhite)) || mix == kMixInvert) return FALSE;
    if (mix == kMixNop) return TRUE;
    if (Suppressed(p)) return TRUE;
    BRUSHOBJ solid{};
    const bool bw = mix == kMixBlack || mix == kMixWhite;
    if (bw) {
        if (pbo) solid = BrushCopy(pbo);
        solid.pvRbrush = nullptr;
        solid.iSolidColor = mix == kMixBlack ? 0 : 0xFFFFFF;
        pbo = &solid;
        mix = kMixCopyPen;
    }
    const ULONG use = xl_HandleMix(p, mix);
    if (use == XL_ROP_UNSUPPORTED) return FALSE;
    if (!UsesPattern(use) && !bw) pbo = nullptr;
    return xl_HandleClip(p, pco, nullptr) && xl_HandlePen(p, pbo) && xl_HandleBrush(p, nullptr, FALSE) &&
           xl_HandleLineAttrs(p, pla, pxo) && xl_HandlePath(p, ppo, nullptr, nullptr) && PaintPath(p);
}

BOOL HV_StrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* pla, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions) {
    XLPDEV* p = Check(pso);
    if (!p) return FALSE;
    if (bXlRaster(p)) {
        // The raster page: the engine fills and strokes, in the mapped colours.
        const PAGEMAP m = PageMap(p, pso);
        BRUSHOBJ stroke{}, fill{};
        return EngStrokeAndFillPath(pso, ppo, pco, pxo, pboMappedSolid(&m, pboStroke, &stroke), pla,
                                    pboMappedSolid(&m, pboFill, &fill), pptlBrushOrg, mixFill, flOptions);
    }
    if (mixFill == kMixInvert) return FALSE;
    if (mixFill == kMixNop) return TRUE;
    if (Suppressed(p)) return TRUE;
    const ULONG use = xl_HandleMix(p, mixFill);
    if (use == XL_ROP_UNSUPPORTED) return FALSE;
    if (!UsesPattern(use) && mixFill != kMixBlack && mixFill != kMixWhite) pboFill = nullptr;
    return xl_HandleClip(p, pco, nullptr) && xl_HandlePath(p, ppo, nullptr, nullptr) && xl_HandlePen(p, nullptr) &&
           xl_HandleBrush(p, pboFill, FALSE) && CGS_SetFillMode(p, (flOptions & FP_WINDINGMODE) ? 2 : 1) &&
           PaintPath(p) && CGS_SetPaintTxMode(p, 1) && xl_HandlePen(p, pboStroke) &&
           xl_HandleBrush(p, nullptr, FALSE) && xl_HandleLineAttrs(p, pla, pxo) && PaintPath(p);
}

BOOL HV_TextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
    if (!pso || !pstro || !pfo) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    XLPDEV* p = Check(pso);
    if (!p) return FALSE;
    if (p->rdm.bFontForm == 3)
        return Raster_TextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
    if (Suppressed(p)) return TRUE;
    // Copies of the brushes: the colours change for the printer only.
    BRUSHOBJ fore{}, opaque{};
    if (pboFore) fore = BrushCopy(pboFore);
    if (pboOpaque) opaque = BrushCopy(pboOpaque);
    BRUSHOBJ* pFore = pboFore ? &fore : nullptr;
    BRUSHOBJ* pOpaque = pboOpaque ? &opaque : nullptr;
    const LONG savedOriginY = p->lOriginY;
    if (bXlRaster(p)) {
        // Band coordinates become page coordinates; in the two-entry palette
        // of a one-bit band index 0 prints black and anything else white.
        p->lOriginY = static_cast<LONG>(p->ulBand * static_cast<ULONG>(pso->sizlBitmap.cy));
        if (pso->iBitmapFormat == BMF_1BPP) {
            for (BRUSHOBJ* b : {pFore, pOpaque})
                if (b) b->iSolidColor = b->iSolidColor == 0 ? 0 : 0xFFFFFF;
        }
    }
    for (BRUSHOBJ* b : {pFore, pOpaque})
        if (b && b->iSolidColor != 0xFFFFFFFFu)
            b->iSolidColor = ColorScale(static_cast<BYTE>(b->iSolidColor), static_cast<BYTE>(b->iSolidColor >> 8),
                                        static_cast<BYTE>(b->iSolidColor >> 16), p);
    BOOL ok = FALSE;
    if (xl_HandleRop4(p, 0xFCFC) != XL_ROP_UNSUPPORTED) {
        ok = TRUE;
        if (prclOpaque && pOpaque)
            ok = CGS_SetClipToPage_NC(p) && xl_HandlePen(p, nullptr) && xl_HandleBrush(p, pOpaque, FALSE) &&
                 xl_HandleTextRectangle(p, prclOpaque, FALSE, FALSE);
        if (ok && pFore && !(p->flStatus & XLS_WATERMARK) && p->rdm.ab53[1] &&
            (pFore->iSolidColor & 0xFFFFFF) != 0xFFFFFF && pFore->iSolidColor != 0xFFFFFFFFu)
            pFore->iSolidColor = 0;
        TEXTFONTINFO info;
        ok = ok && xl_HandleClip(p, pco, nullptr) && xl_HandlePen(p, nullptr) && xl_HandleBrush(p, pFore, FALSE) &&
             xl_HandleFont(p, pstro, pfo, &info) && xl_HandleText(p, pstro, pfo, &info);
        if (ok && prclExtra) ok = xl_HandlePen(p, nullptr) && xl_HandleTextRectangle(p, prclExtra, TRUE, FALSE);
    }
    p->lOriginY = savedOriginY;
    // A run the printer cannot be given is drawn by the engine: into the
    // band in raster mode, as painted rectangles on the device surface in
    // vector mode.
    if (!ok && !bXlOutputFailed(p)) {
        if (bXlRaster(p))
            return Raster_TextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
        POINTL zero{0, 0};
        return EngTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg ? pptlOrg : &zero,
                          mix);
    }
    return ok;
}

BOOL HV_RealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask, XLATEOBJ* pxlo,
                     ULONG iHatch) {
    XLPDEV* p = Check(psoTarget);
    if (!p || !pbo || !psoPattern) return FALSE;
    if (bXlRaster(p)) {
        // The raster page: nothing goes to the printer; the record tells a
        // colour the engine dithered (its pattern one of the renderer's
        // dither cells) from another pattern.
        auto* prb = static_cast<XLRASTERBRUSH*>(BRUSHOBJ_pvAllocRbrush(pbo, sizeof(XLRASTERBRUSH)));
        if (!prb) return FALSE;
        prb->dwTag = XLRASTERBRUSH_TAG;
        prb->lDitherLevel = (iHatch & ~RB_DITHERCOLOR) == HS_DDI_MAX ? XlDitherLevelOf(psoPattern) : -1;
        return TRUE;
    }
    if (iHatch & RB_DITHERCOLOR) return FALSE;
    const ULONG bpp = sub_GetBitsPixel(psoPattern->iBitmapFormat);
    if (!bpp) return FALSE;
    ULONG flags = IMGF_RASTPATTERN | IMGC_NONE;
    if (bpp <= 8 && UsesSource(XlRopUse(p->cgs.bRop3))) flags |= IMGF_EXPAND;
    if (bpp == 16) flags |= IMGF_SRC16;
    if (bpp == 32) flags |= IMGF_SRC32;
    if (bpp == 8 && p->rdm.dmPublic.dmColor == DMCOLOR_MONOCHROME) flags |= IMGF_EXPAND;
    COLORSP src{};
    const ULONG order = xl_CreateColorSpace(p, &src, pxlo, bpp);
    if (!order) return FALSE;
    const bool expand = (flags & IMGF_EXPAND) != 0;
    if (!xl_HandleXlate(p, expand ? nullptr : pxlo, expand ? 24 : bpp)) return FALSE;
    COLORSP cs{};
    CGS_GetColorSpace_NT4(p, &cs);
    const ULONG cbPal = cs.cEntries * sizeof(ULONG);
    const bool keep = (p->core.bFeatures & 0x02) != 0;
    const ULONG xlEntries = pxlo && pxlo->cEntries && bpp <= 8 ? pxlo->cEntries : 0;
    const LONG lDelta = static_cast<LONG>(((static_cast<ULONGLONG>(psoPattern->sizlBitmap.cx) * bpp + 31) / 32) * 4);
    const ULONG cbBits = static_cast<ULONG>(lDelta) * static_cast<ULONG>(std::max<LONG>(psoPattern->sizlBitmap.cy, 0));
    const ULONG cb = static_cast<ULONG>(sizeof(XLRBRUSH)) + cbPal + (keep ? 16 + 4 * xlEntries + cbBits : 0);
    auto* prb = static_cast<XLRBRUSH*>(BRUSHOBJ_pvAllocRbrush(pbo, cb));
    if (!prb) return FALSE;
    std::memset(prb, 0, cb);
    BYTE* tail = reinterpret_cast<BYTE*>(prb + 1);
    prb->ulPageCount = p->ulPageCount;
    prb->ulPageSerial = p->usPageSerial;
    prb->ulPatternId = xl_DefinePatIndex(p);
    prb->cs = cs;
    if (cbPal && cs.pulPalette) {
        std::memcpy(tail, cs.pulPalette, cbPal);
        prb->cs.pulPalette = reinterpret_cast<ULONG*>(tail);
    }
    tail += cbPal;
    const LONG shift = p->rdm.sBrushPitch > 0 && p->rdm.sBrushPitch < 8 ? p->rdm.sBrushPitch : 0;
    if (!keep) {
        const RECTL rs = {0, 0, psoPattern->sizlBitmap.cx, psoPattern->sizlBitmap.cy};
        const RECTL rd = {0, 0, rs.right << shift, rs.bottom << shift};
        return xl_DefineBitmap(p, psoPattern, pxlo, expand ? &src : nullptr, &rd, &rs, order, prb->ulPatternId, flags);
    }
    // The translation, the pattern's description and its bits stay in the
    // block, so that the pattern can be downloaded again on later pages.
    if (xlEntries) {
        prb->pulXlate = reinterpret_cast<ULONG*>(tail + 16);
        const ULONG* pal = pxlo->pulXlate ? pxlo->pulXlate : XLATEOBJ_piVector(pxlo);
        if (pal) std::memcpy(prb->pulXlate, pal, 4 * xlEntries);
        else prb->pulXlate = nullptr;
    }
    tail += 16 + 4 * xlEntries;
    prb->so = *psoPattern;
    prb->so.lDelta = lDelta;
    prb->so.pvBits = tail;
    prb->so.pvScan0 = tail;
    prb->so.cjBits = cbBits;
    for (LONG y = 0; y < psoPattern->sizlBitmap.cy; ++y)
        std::memcpy(tail + static_cast<size_t>(lDelta) * y,
                    static_cast<const BYTE*>(psoPattern->pvScan0) + static_cast<LONGLONG>(psoPattern->lDelta) * y,
                    static_cast<size_t>(lDelta));
    prb->ulPixelOrder = order;
    prb->ulShift = static_cast<ULONG>(shift);
    prb->flBitmap = flags;
    return xl_DownloadPattern(p, prb, pxlo);
}

ULONG HV_DitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul) {
    XLPDEV* p = XlPdevOf(dhpdev);
    if (!p) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return DCR_HALFTONE;
    }
    return Raster_DitherColor(p, iMode, rgb, pul);
}

ULONG HV_GetGlyphMode(DHPDEV, FONTOBJ*) { return FO_GLYPHBITS; }
