// Raster pages laid out at a scale: pages per sheet and the zoom. The
// engine draws the logical page in colour; the band output hands its rows
// to the scaling pass of the raster library (raster/scaledpage.h), which
// scales them into the page's cell on the sheet, halftones them once with
// the device's threshold matrix at the sheet's dither phase and gives them
// back in blocks, sent here as PCL raster at their place on the sheet.
#include <algorithm>

#include "pcl5e/pcl5api.h"
#include "raster/scaledpage.h"

namespace {

constexpr LONG kFull = 10000;

// The ink of the marks drawn after the band flush (escape 0x7FFFFFE9): the
// watermark's density, the stamp parameter block's tone t (RENDERDEVMODE
// 398; 255 is no ink) giving the ink 255 - t.
BYTE FlushedInk(const PCL5PDEV* pdev) { return static_cast<BYTE>(255 - (pdev->rdm.s398 & 0xFF)); }

// A block of scaled rows as raster at its place on the sheet.
BOOL SendBlock(PVOID pv, SURFOBJ* pso, POINTL at) {
    auto* pdev = static_cast<PCL5PDEV*>(pv);
    const POINTL org = pdev->pdl.ptlOrigin;
    pdev->pdl.ptlOrigin = at;
    const BOOL ok = SendMonoRows(pdev, pso, pso->sizlBitmap.cy);
    pdev->pdl.ptlOrigin = org;
    return ok;
}

// A new pass for a page image of cx x cy dots at the PDEV's scale and
// offsets, cut to the printable area of the sheet as the sheet is turned.
SCALEDPAGE* BeginPass(PCL5PDEV* pdev, LONG cxSrc, LONG cySrc) {
    SCALEDPAGESETUP s{};
    s.cxPage = cxSrc;
    s.cyPage = cySrc;
    s.lScale = pdev->lScale > 0 ? pdev->lScale : kFull;
    s.ptlOrigin = POINTL{pdev->lOffsetX, pdev->lOffsetY};
    const RECTL& r3 = pdev->rdm.rcR3;
    s.cxSheet = static_cast<LONG>(std::clamp<long long>(static_cast<long long>(r3.right) - r3.left, 0, 0x7FFF));
    s.cySheet = static_cast<LONG>(std::clamp<long long>(static_cast<long long>(r3.bottom) - r3.top, 0, 0x7FFF));
    if (pdev->rdm.dmPublic.dmOrientation == DMORIENT_LANDSCAPE) std::swap(s.cxSheet, s.cySheet);
    s.pbThresholds = pdev->pbHTTableB;
    s.bInk = pdev->bBandSent ? FlushedInk(pdev) : 255;
    s.pfnSend = SendBlock;
    s.pvContext = pdev;
    return ScaledPageBegin(&s);
}

}  // namespace

void vEndRasterLayout(PCL5PDEV* pdev) {
    if (!pdev || !pdev->pRasterLayout) return;
    ScaledPageFree(pdev->pRasterLayout);
    pdev->pRasterLayout = nullptr;
}

BOOL SendScaledRows(PCL5PDEV* pdev, SURFOBJ* pso, LONG top, LONG cy) {
    if (!pso || !pso->pvScan0 || cy <= 0 || cy > pso->sizlBitmap.cy) return FALSE;
    if (pso->iBitmapFormat != BMF_24BPP && pso->iBitmapFormat != BMF_1BPP) return FALSE;
    if (!pdev->pbHTTableB || !pdev->pRasConv) return FALSE;
    const LONG cySrc = pdev->cyDevice > 0 ? pdev->cyDevice : top + cy;
    if (top == 0) {
        vEndRasterLayout(pdev);
        pdev->pRasterLayout = BeginPass(pdev, pso->sizlBitmap.cx, cySrc);
        if (!pdev->pRasterLayout) return FALSE;
    }
    if (!pdev->pRasterLayout) return FALSE;
    const BOOL ok = ScaledPageRows(pdev->pRasterLayout, pso, top, cy);
    if (top + cy >= cySrc) vEndRasterLayout(pdev);
    return ok;
}
