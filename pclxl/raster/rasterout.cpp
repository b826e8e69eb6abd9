// Raster output: the rectangle clipping shared by the raster routines and
// the band sender of raster output mode, which sends the page drawn by the
// engine as PCL XL images (mirrored on a monochrome device when the mirror
// setting is on).
#include <algorithm>
#include <cstddef>
#include <cstdlib>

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

static_assert(offsetof(RENDERDEVMODE_PCLXL, ab53) == 53 && XL_RDM_MIRROR - 53 < sizeof(RENDERDEVMODE_PCLXL::ab53));

namespace {

BYTE ReverseBits(BYTE b) {
    b = static_cast<BYTE>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<BYTE>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return static_cast<BYTE>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

}  // namespace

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
    SURFOBJ band = *psoBand;
    POINTL org{0, 0};
    if (psoBand->iBitmapFormat == BMF_1BPP) {
        xlo.iSrcType = PAL_INDEXED;
        xlo.cEntries = 2;
        xlo.pulXlate = kBlackWhite;
        if (pdev->rdm.dmPublic.dmColor == DMCOLOR_MONOCHROME && pdev->rdm.ab53[XL_RDM_MIRROR - 53] == 1) {
            // Each row reversed in place, bytes end to end and the bits of
            // each byte; the fill bits behind the last pixel now lead the
            // row, so the band's pixels start that many bits in and keep
            // their destination.
            const ULONG cb = static_cast<ULONG>(std::labs(psoBand->lDelta));
            auto* scan0 = static_cast<BYTE*>(psoBand->pvScan0);
            for (LONG y = 0; y < psoBand->sizlBitmap.cy; ++y) {
                BYTE* row = scan0 + static_cast<LONGLONG>(psoBand->lDelta) * y;
                std::reverse(row, row + cb);
                for (ULONG i = 0; i < cb; ++i) row[i] = ReverseBits(row[i]);
            }
            const LONG rowBits = static_cast<LONG>(8 * cb);
            org.x = rowBits - psoBand->sizlBitmap.cx;
            band.sizlBitmap.cx = rowBits;
        }
    } else {
        xlo.flXlate = XO_TRIVIAL;
        xlo.iSrcType = PAL_BGR;
    }
    RECTL dst, src;
    if (!sub_ModifyCopyRect(&dst, &src, prclDest, &org, nullptr, &band.sizlBitmap)) return 1;
    return xl_CommonBlt(pdev, &band, &xlo, &dst, &src, nullptr);
}

ULONG XlHalftoneBandRows(ULONG ulWidth, ULONG ulHeight) {
    if (ulWidth == 0 || ulHeight == 0) return 0;
    // About 2 MB of destination pixels per band, in steps of 24 rows; a
    // destination too wide for one step still gets bands of one row.
    const ULONG rows = ((0x200000u / ulWidth) / 24) * 24;
    return std::clamp<ULONG>(rows, 1, ulHeight);
}

BOOL Raster_HalftoneBlt(XLPDEV* pdev, SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                        COLORADJUSTMENT* pca, const RECTL* prclDest, const RECTL* prclClip, const RECTL* prclSrc,
                        const POINTL* pptlMask, BRUSHOBJ* pbo, ULONG iMode) {
    (void)pco;
    if (!pdev || !psoSrc || !prclDest || !prclSrc) return 0;
    // Destination and clip on the sheet.
    RECTL dest = *prclDest;
    RECTL clip = prclClip ? *prclClip : *prclDest;
    PhD_TransRectL(pdev, &dest);
    PhD_TransRectL(pdev, &clip);
    const RECTL& r2 = pdev->rdm.rcR2;
    LONG sw = r2.right - r2.left, sh = r2.bottom - r2.top;
    if (pdev->rdm.dmPublic.dmOrientation == DMORIENT_LANDSCAPE) std::swap(sw, sh);
    const LONG cl = std::max<LONG>(std::min(clip.left, clip.right), 0);
    const LONG ct = std::max<LONG>(std::min(clip.top, clip.bottom), 0);
    const LONG cr = std::min<LONG>(std::max(clip.left, clip.right), sw);
    const LONG cb = std::min<LONG>(std::max(clip.top, clip.bottom), sh);
    if (cl >= cr || ct >= cb) return 1;
    const RECTL sheetClip{cl, ct, cr, cb};
    RECTL dst, src;
    if (!sub_ModifyStretchRect(&dst, &src, &dest, prclSrc, &sheetClip)) return 1;
    POINTL mask{0, 0};
    if (pptlMask) mask = POINTL{pptlMask->x + (src.left - prclSrc->left), pptlMask->y + (src.top - prclSrc->top)};
    const ULONG kitMode = iMode >= 1 && iMode <= 4 ? iMode : 6;
    const LONGLONG w = std::llabs(static_cast<LONGLONG>(dst.right) - dst.left);
    const LONGLONG h = std::llabs(static_cast<LONGLONG>(dst.bottom) - dst.top);
    if (w == 0 || h == 0) return 1;
    if (w > 0xFFFF || h > 0x7FFFFFFF) return 0;
    const LONG W = static_cast<LONG>(w), H = static_cast<LONG>(h);
    const LONG rows = static_cast<LONG>(XlHalftoneBandRows(static_cast<ULONG>(W), static_cast<ULONG>(H)));

    HVRASHOST& host = pdev->rashost;
    host.pdev = pdev;
    host.bGeneration = HVRAS_GEN_PCLXL;

    CLIPOBJ band{};
    band.iDComplexity = DC_RECT;
    band.iFComplexity = FC_RECT;
    band.rclBounds = RECTL{0, 0, W, rows};
    RECTL first{0, 0, W, rows};
    KITIMAGE* pki = HVRasCreateDC(pdev->hdev, psoDest, &first, kitMode);
    if (!pki) return 0;
    const SURFOBJ* psoBand = &pki->so;
    static ULONG kBlackWhite[2] = {0x000000, 0xFFFFFF};
    XLATEOBJ xlo{};
    xlo.iSrcType = PAL_INDEXED;
    xlo.cEntries = 2;
    xlo.pulXlate = kBlackWhite;
    const LONG left = std::min(dst.left, dst.right), top = std::min(dst.top, dst.bottom);
    const bool flipX = dst.left > dst.right, flipY = dst.top > dst.bottom;
    BOOL ok = 1;
    for (LONG y0 = 0; y0 < H; y0 += rows) {
        const LONG n = std::min(rows, H - y0);
        // The whole destination in kit coordinates, moved up so that this
        // band falls on the kit surface's first rows.
        RECTL kit{flipX ? W : 0, flipY ? H - y0 : -y0, flipX ? 0 : W, flipY ? -y0 : H - y0};
        RECTL dev{left, top + y0, left + W, top + y0 + n};
        RECTL s = src;
        POINTL m = mask;
        if (!HVRasStretchBlt2(&host, pki, psoDest, psoSrc, psoMask, &band, pxlo, pca, nullptr, &kit, &dev, &s,
                              pptlMask ? &m : nullptr, iMode)) {
            ok = 0;
            continue;
        }
        SURFOBJ part = *psoBand;
        part.sizlBitmap.cy = n;
        const RECTL rs{0, 0, W, n};
        ok = PhD_CommonBlt(pdev, &part, &xlo, &dev, &rs, pbo);
    }
    vEndKitImageSession(pki);
    return ok;
}

// ---- the colour page of raster output ----------------------------------------------------------

namespace {

// A block of scaled rows, less the white rows above and below its ink, as a
// band image: on the sheet with the device transform set aside, or on the
// page under it.
BOOL SendScaledBlock(PVOID pv, SURFOBJ* pso, POINTL at) {
    auto* pdev = static_cast<XLPDEV*>(pv);
    const LONG cb = (pso->sizlBitmap.cx + 7) / 8;
    auto* bits = static_cast<BYTE*>(pso->pvScan0);
    auto inked = [&](LONG r) { return ScanSkipArea(bits + static_cast<ptrdiff_t>(r) * pso->lDelta, cb, nullptr, nullptr); };
    LONG top = 0, bottom = pso->sizlBitmap.cy;
    while (top < bottom && !inked(top)) ++top;
    while (bottom > top && !inked(bottom - 1)) --bottom;
    if (top == bottom) return TRUE;
    SURFOBJ band = *pso;
    band.pvScan0 = band.pvBits = bits + static_cast<ptrdiff_t>(top) * pso->lDelta;
    band.sizlBitmap.cy = bottom - top;
    band.cjBits = static_cast<ULONG>(pso->lDelta) * static_cast<ULONG>(bottom - top);
    const RECTL dst = {at.x, at.y + top, at.x + pso->sizlBitmap.cx, at.y + bottom};
    if (!pdev->bScaledOnSheet) return Raster_SendBandImage(pdev, &band, &dst, pdev->ulScaledRop);
    const LONG scale = pdev->lPageScale, ox = pdev->lOriginX, oy = pdev->lOriginY;
    pdev->lPageScale = 10000;
    pdev->lOriginX = pdev->lOriginY = 0;
    const BOOL ok = Raster_SendBandImage(pdev, &band, &dst, pdev->ulScaledRop);
    pdev->lPageScale = scale;
    pdev->lOriginX = ox;
    pdev->lOriginY = oy;
    return ok;
}

}  // namespace

void Raster_EndScaledRows(XLPDEV* pdev) {
    if (!pdev || !pdev->pScaledPage) return;
    ScaledPageFree(pdev->pScaledPage);
    pdev->pScaledPage = nullptr;
}

namespace {

// A pass for a page image of cx x cy dots at the device transform's scale
// and origin: a page laid out at its size or smaller goes on the sheet,
// cut to the sheet's printable area (as the sheet is turned); an enlarged
// one at its own size, which the transform enlarges. *pbOnSheet says which.
SCALEDPAGE* BeginScaledPass(XLPDEV* pdev, LONG cx, LONG cy, BYTE bInk, LONG* pbOnSheet) {
    SCALEDPAGESETUP s{};
    s.cxPage = cx;
    s.cyPage = cy;
    const bool onSheet = pdev->lPageScale > 0 && pdev->lPageScale <= 10000;
    s.lScale = onSheet ? pdev->lPageScale : 10000;
    s.ptlOrigin = onSheet ? POINTL{static_cast<SHORT>(pdev->lOriginX), static_cast<SHORT>(pdev->lOriginY)} : POINTL{0, 0};
    if (onSheet) {
        const RECTL& r3 = pdev->rdm.rcR3;
        s.cxSheet = static_cast<LONG>(std::clamp<LONGLONG>(static_cast<LONGLONG>(r3.right) - r3.left, 0, 0x7FFF));
        s.cySheet = static_cast<LONG>(std::clamp<LONGLONG>(static_cast<LONGLONG>(r3.bottom) - r3.top, 0, 0x7FFF));
        if (pdev->rdm.dmPublic.dmOrientation == DMORIENT_LANDSCAPE) std::swap(s.cxSheet, s.cySheet);
    } else {
        s.cxSheet = s.cxPage;
        s.cySheet = s.cyPage;
    }
    s.pbThresholds = XlDitherThresholds();
    s.bInk = bInk;
    s.pfnSend = SendScaledBlock;
    s.pvContext = pdev;
    *pbOnSheet = onSheet;
    return ScaledPageBegin(&s);
}

}  // namespace

BOOL Raster_SendScaledPage(XLPDEV* pdev, SURFOBJ* pso, ULONG rop4) {
    if (!pdev || !pso || pso->sizlBitmap.cx <= 0 || pso->sizlBitmap.cy <= 0) return FALSE;
    if (pdev->lPageScale <= 0 || pdev->lPageScale > 10000) return FALSE;
    // The page's own pass (raster output) is not under way at a page's
    // start; its fields are kept all the same.
    SCALEDPAGE* const pOwn = pdev->pScaledPage;
    const ULONG ulRop = pdev->ulScaledRop;
    const LONG bOnSheet = pdev->bScaledOnSheet;
    LONG onSheet = 0;
    SCALEDPAGE* pPass = BeginScaledPass(pdev, pso->sizlBitmap.cx, pso->sizlBitmap.cy, 255, &onSheet);
    BOOL ok = FALSE;
    if (pPass) {
        pdev->bScaledOnSheet = onSheet;
        pdev->ulScaledRop = rop4;
        ok = ScaledPageRows(pPass, pso, 0, pso->sizlBitmap.cy);
        ScaledPageFree(pPass);
    }
    pdev->pScaledPage = pOwn;
    pdev->ulScaledRop = ulRop;
    pdev->bScaledOnSheet = bOnSheet;
    return ok;
}

BOOL Raster_SendScaledRows(XLPDEV* pdev, SURFOBJ* pso, ULONG ulFirst, ULONG ulRows, ULONG rop4, BYTE bInk) {
    if (!pdev || !pso || ulRows == 0 || ulFirst > 0x7FFFFFFF || ulRows > 0x7FFFFFFF) return FALSE;
    const ULONG cyPage = pdev->ulPageRows ? pdev->ulPageRows : ulFirst + ulRows;
    if (ulFirst == 0) {
        Raster_EndScaledRows(pdev);
        LONG onSheet = 0;
        pdev->pScaledPage = BeginScaledPass(pdev, pso->sizlBitmap.cx,
                                            static_cast<LONG>(std::min<ULONG>(cyPage, 0x7FFFFFFF)), bInk, &onSheet);
        pdev->bScaledOnSheet = onSheet;
        if (!pdev->pScaledPage) return FALSE;
    }
    if (!pdev->pScaledPage) return FALSE;
    pdev->ulScaledRop = rop4;
    const ULONG rows = std::min<ULONG>(ulRows, static_cast<ULONG>(std::max<LONG>(pso->sizlBitmap.cy, 0)));
    const BOOL ok = rows > 0 && ScaledPageRows(pdev->pScaledPage, pso, static_cast<LONG>(ulFirst), static_cast<LONG>(rows));
    if (ulFirst + rows >= cyPage || !ok) Raster_EndScaledRows(pdev);
    return ok;
}
