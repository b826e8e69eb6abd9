// Raster output: the rectangle clipping shared by the raster routines and
// the band sender of raster output mode, which sends the page drawn by the
// engine as PCL XL images.
#include <algorithm>

#include "pclxl/xlvector.h"

BOOL sub_ModifyCopyRect(RECTL* prclDestOut, RECTL* prclSrcOut, const RECTL* prclDest, const POINTL* pptlSrc,
                        const RECTL* prclClip, const SIZEL* psizlSrc) {
    if (!prclDestOut || !prclSrcOut || !prclDest) return 0;
    RECTL d = *prclDest;
    if (prclClip) {
        d.left = std::max(d.left, prclClip->left);
        d.top = std::max(d.top, prclClip->top);
        d.right = std::min(d.right, prclClip->right);
        d.bottom = std::min(d.bottom, prclClip->bottom);
        if (d.left >= d.right || d.top >= d.bottom) return 0;
    }
    RECTL s = d;
    if (pptlSrc) {
        const LONGLONG dx = static_cast<LONGLONG>(pptlSrc->x) - prclDest->left;
        const LONGLONG dy = static_cast<LONGLONG>(pptlSrc->y) - prclDest->top;
        const LONGLONG sl = d.left + dx, st = d.top + dy, sr = d.right + dx, sb = d.bottom + dy;
        const LONGLONG cx = psizlSrc ? psizlSrc->cx : sr, cy = psizlSrc ? psizlSrc->cy : sb;
        const LONGLONG l = std::max<LONGLONG>(sl, 0), t = std::max<LONGLONG>(st, 0);
        const LONGLONG r = std::min<LONGLONG>(sr, cx), b = std::min<LONGLONG>(sb, cy);
        if (l >= r || t >= b) return 0;
        // The destination moves with each edge of the source.
        d.left = static_cast<LONG>(d.left + (l - sl));
        d.top = static_cast<LONG>(d.top + (t - st));
        d.right = static_cast<LONG>(d.right + (r - sr));
        d.bottom = static_cast<LONG>(d.bottom + (b - sb));
        s = RECTL{static_cast<LONG>(l), static_cast<LONG>(t), static_cast<LONG>(r), static_cast<LONG>(b)};
    }
    *prclDestOut = d;
    *prclSrcOut = s;
    return d.left < d.right && d.top < d.bottom;
}

BOOL sub_ModifyStretchRect(RECTL* prclDestOut, RECTL* prclSrcOut, const RECTL* prclDest, const RECTL* prclSrc,
                           const RECTL* prclClip) {
    if (!prclDestOut || !prclSrcOut || !prclDest || !prclSrc) return 0;
    if (prclClip) {
        const LONG l = std::min(prclDest->left, prclDest->right), r = std::max(prclDest->left, prclDest->right);
        const LONG t = std::min(prclDest->top, prclDest->bottom), b = std::max(prclDest->top, prclDest->bottom);
        if (std::max(l, prclClip->left) >= std::min(r, prclClip->right) ||
            std::max(t, prclClip->top) >= std::min(b, prclClip->bottom))
            return 0;
    }
    *prclDestOut = *prclDest;
    *prclSrcOut = *prclSrc;
    return 1;
}

BOOL Raster_SendBandImage(XLPDEV* pdev, SURFOBJ* psoBand, const RECTL* prclDest, ULONG rop4) {
    if (!pdev || !prclDest) return 0;
    if (rop4 == 0) rop4 = pdev->rdm.bFontForm == 3 ? 0xCCCC : 0x8888;
    if (xl_HandleRop4(pdev, rop4) == XL_ROP_UNSUPPORTED) return 0;
    if (!psoBand || psoBand->iType != STYPE_BITMAP || !psoBand->pvScan0) return 0;
    if (!xl_HandleClip(pdev, nullptr, nullptr)) return 0;
    // A one-bit band is 0 black, 1 white; the engine's colour bands hold
    // their pixels blue first.
    static ULONG kBlackWhite[2] = {0x000000, 0xFFFFFF};
    XLATEOBJ xlo{};
    if (psoBand->iBitmapFormat == BMF_1BPP) {
        xlo.iSrcType = PAL_INDEXED;
        xlo.cEntries = 2;
        xlo.pulXlate = kBlackWhite;
    } else {
        xlo.flXlate = XO_TRIVIAL;
        xlo.iSrcType = PAL_BGR;
    }
    const POINTL org{0, 0};
    RECTL dst, src;
    if (!sub_ModifyCopyRect(&dst, &src, prclDest, &org, nullptr, &psoBand->sizlBitmap)) return 1;
    return xl_CommonBlt(pdev, psoBand, &xlo, &dst, &src, nullptr);
}

ULONG XlHalftoneBandRows(ULONG ulWidth, ULONG ulHeight) {
    if (ulWidth == 0 || ulHeight == 0) return 0;
    // About 2 MB of destination pixels per band, in steps of 24 rows; a
    // destination too wide for one step still gets bands of one row.
    const ULONG rows = ((0x200000u / ulWidth) / 24) * 24;
    return std::clamp<ULONG>(rows, 1, ulHeight);
}
