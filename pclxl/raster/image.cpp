// The image writer's colour description and the raster-pattern download the
// brushes need: the front's colour mapping of one colour, the COLORSP of a
// source and its translation, the current colour space, and uncompressed
// raster patterns from indexed or 24-bit sources. Images (BeginImage with
// compression) and expansion are not written here yet: xl_DefineBitmap
// refuses them.
#include <cstring>
#include <vector>

#include "pclxl/xlvector.h"

ULONG ColorScale(BYTE r, BYTE g, BYTE b, XLPDEV* pdev) {
    ULONG c = r | (static_cast<ULONG>(g) << 8) | (static_cast<ULONG>(b) << 16);
    if (pdev && pdev->core.cb.pfnMapColors) pdev->core.cb.pfnMapColors(pdev->pFrontPdev, &c, 1, 1);
    return c & 0xFFFFFF;
}

ULONG xl_CreateColorSpace(XLPDEV* pdev, COLORSP* pcs, XLATEOBJ* pxlo, ULONG bpp) {
    if (!pdev || !pcs) return 0;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return 0;
    pcs->dwSpace = pdev->rdm.dmPublic.dmColor == 2 ? CSP_RGB : CSP_GRAY;
    pcs->dwBits = bpp > 8 ? 24 : bpp;
    if (pxlo && bpp <= 8) {
        ULONG* pal = pxlo->pulXlate;
        if (!pal && pxlo->iSrcType == PAL_INDEXED) pal = XLATEOBJ_piVector(pxlo);
        if (!pal) return 0;
        pcs->cEntries = pxlo->cEntries;
        pcs->pulPalette = pal;
        return PAL_RGB;
    }
    pcs->cEntries = 0;
    pcs->pulPalette = nullptr;
    if (!pxlo) return PAL_RGB;
    if (pxlo->iSrcType) return pxlo->iSrcType;
    auto x = [&](ULONG c) { return XLATEOBJ_iXlate(pxlo, c) & 0xFFFFFF; };
    bool bgr = x(0x0000FF) == 0xFF0000 && x(0x00FF00) == 0x00FF00 && x(0xFF0000) == 0x0000FF;
    if (bpp == 32) bgr = bgr && XLATEOBJ_iXlate(pxlo, 0xFF000000u) == 0;
    return bgr ? PAL_BGR : PAL_RGB;
}

BOOL xl_HandleXlate(XLPDEV* pdev, XLATEOBJ* pxlo, ULONG bpp) {
    COLORSP cs{};
    if (!xl_CreateColorSpace(pdev, &cs, pxlo, bpp)) return FALSE;
    if (cs.dwBits < 32 && cs.cEntries > (1u << cs.dwBits)) cs.cEntries = 1u << cs.dwBits;
    return CGS_SetColorSpace_NT4(pdev, &cs);
}

BOOL xl_DefineBitmap(XLPDEV* pdev, SURFOBJ* psoSrc, XLATEOBJ*, const COLORSP*, const RECTL* prclDest,
                     const RECTL* prclSrc, ULONG ulPixelOrder, ULONG ulPatternId, ULONG flFlags) {
    if (!pdev || !psoSrc || !prclDest || !prclSrc) return FALSE;
    if (!(flFlags & IMGF_RASTPATTERN) || (flFlags & 0xFF) != IMGC_NONE || (flFlags & IMGF_EXPAND)) return FALSE;
    COLORSP cs{};
    CGS_GetColorSpace_NT4(pdev, &cs);
    USHORT w = static_cast<USHORT>(prclSrc->right - prclSrc->left);
    USHORT h = static_cast<USHORT>(prclSrc->bottom - prclSrc->top);
    if (w == 0 || h == 0) return TRUE;
    ULONG bpp = cs.dwBits;
    if (!psoSrc->pvScan0) return FALSE;
    ULONG cbRow = (static_cast<ULONG>(w) * bpp + 7) / 8;
    ULONG cbPadded = (cbRow + 3) & ~3u;
    std::vector<BYTE> rows(static_cast<size_t>(cbPadded) * h, 0);
    for (USHORT y = 0; y < h; ++y) {
        const BYTE* src = static_cast<const BYTE*>(psoSrc->pvScan0) +
                          static_cast<LONGLONG>(psoSrc->lDelta) * (prclSrc->top + y) +
                          (static_cast<LONGLONG>(bpp) * prclSrc->left) / 8;
        BYTE* dst = rows.data() + static_cast<size_t>(cbPadded) * y;
        if (bpp == 24 && ulPixelOrder != PAL_RGB) {
            for (USHORT x = 0; x < w; ++x) {
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        } else {
            std::memcpy(dst, src, cbRow);
        }
    }
    INT persistence = pdev->core.bSessionPatterns ? 3 : 2;
    BOOL ok = BeginRastPattern(pdev, bpp, cs.cEntries ? 1 : 0, w, h,
                               static_cast<USHORT>(prclDest->right - prclDest->left),
                               static_cast<USHORT>(prclDest->bottom - prclDest->top),
                               static_cast<SHORT>(ulPatternId), persistence);
    ok = ok && ReadRastPattern(pdev, 0, h, IMGC_NONE, rows.data(), static_cast<ULONG>(rows.size()));
    return ok && EndRastPattern(pdev);
}
