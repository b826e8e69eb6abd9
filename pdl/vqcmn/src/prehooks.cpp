// The drawing pre-hooks: every drawing call passes here before the renderer
// sees it. A hook records the kind of drawing (which switches the colour
// mapping) and clears the page's blank flag unless the call paints only
// white; with page capture on, a page that stays blank is not sent.
#include "vqcmn/frontend.h"

namespace {

// The mix (R2 code 1..16) of a source-free ROP3, 0 for any other ROP3.
ULONG ulMixOfRop3(BYTE rop3) {
    static const BYTE kRops[16] = {0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                                   0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
    for (ULONG i = 0; i < 16; ++i) {
        if (kRops[i] == rop3) return i + 1;
    }
    return 0;
}

BOOL bFillBrushWhite(BRUSHOBJ* pbo) {
    if (!pbo) return TRUE;
    if (pbo->iSolidColor == 0xFFFFFFFFu) return BRUSHOBJ_pvGetRbrush(pbo) == nullptr;
    return (pbo->iSolidColor & 0xFFFFFF) == 0xFFFFFF;
}

BOOL bStrokeBrushWhite(const BRUSHOBJ* pbo) {
    if (!pbo) return TRUE;
    if (pbo->iSolidColor == 0xFFFFFFFFu) return FALSE;
    return (pbo->iSolidColor & 0xFFFFFF) == 0xFFFFFF;
}

// The FRONTPDEV of a drawing call's surface, when valid.
FRONTPDEV* pHookTarget(SURFOBJ* pso) {
    FRONTPDEV* pfp = pFrontPdevOfSurface(pso);
    return _bValidatePDEV(pfp) ? pfp : nullptr;
}

// TRUE when the page's blank flag may change at all.
BOOL bBlankTestOpen(FRONTPDEV* pfp) {
    if (!pfp || (pfp->hd.flFlags & FPF_NO_BLANK_TEST)) return FALSE;
    if (pfp->job.bPageBlank == 0) return FALSE;   // already marked
    if (pfp->job.dwWatermark == 1) return FALSE;  // watermarks never mark
    return TRUE;
}

void vMarked(FRONTPDEV* pfp) { pfp->job.bPageBlank = 0; }

// The device's surface: a device surface, or the bitmap a renderer draws its
// raster page in, which it associated with the device (a bitmap of no
// device, an application's, is not).
BOOL bIsDeviceSurface(const SURFOBJ* pso) { return pso && (pso->iType != STYPE_BITMAP || pso->dhpdev != nullptr); }

}  // namespace

BOOL bBrushPaintsWhite(FRONTPDEV* pfp, BRUSHOBJ* pboFill, BRUSHOBJ* pboStroke, ULONG ulMix) {
    if (!pfp || pfp->job.bJobOutputState == 0) return FALSE;
    if (pfp->job.dwWatermark == 1) return TRUE;
    if (ulMix == 13) return bFillBrushWhite(pboFill) && bStrokeBrushWhite(pboStroke);
    return ulMix == 16;
}

void vPreBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, RECTL* prclTrg, BRUSHOBJ* pbo, ROP4 rop4) {
    if (!bIsDeviceSurface(psoTrg) || !prclTrg) return;
    FRONTPDEV* pfp = pHookTarget(psoTrg);
    if (!pfp) return;
    vRecordMarking(pfp, MARK_IMAGE);
    if (!bBlankTestOpen(pfp)) return;
    const BYTE fore = static_cast<BYTE>(rop4 & 0xFF), back = static_cast<BYTE>((rop4 >> 8) & 0xFF);
    const ULONG ulMix = ulMixOfRop3(fore);
    if (psoSrc || fore != back || ulMix == 0 || !bBrushPaintsWhite(pfp, pbo, nullptr, ulMix)) vMarked(pfp);
}

void vPreStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, RECTL* prclDest) {
    if (!psoSrc || psoSrc->iType != STYPE_BITMAP || !bIsDeviceSurface(psoDest) || !prclDest) return;
    FRONTPDEV* pfp = pHookTarget(psoDest);
    if (!pfp) return;
    vRecordMarking(pfp, MARK_IMAGE);
    if (bBlankTestOpen(pfp)) vMarked(pfp);
}

void vPreCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, RECTL* prclDest) {
    if (!psoSrc || psoSrc->iType != STYPE_BITMAP || !bIsDeviceSurface(psoDest) || !prclDest) return;
    FRONTPDEV* pfp = pHookTarget(psoDest);
    if (!pfp) return;
    vRecordMarking(pfp, MARK_IMAGE);
    if (bBlankTestOpen(pfp) && psoSrc->iBitmapFormat >= BMF_1BPP && psoSrc->iBitmapFormat <= BMF_32BPP) vMarked(pfp);
}

void vPreTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, RECTL* prclExtra, RECTL* prclOpaque,
                 BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, MIX mix) {
    if (!pso || !pstro || !pfo) return;
    FRONTPDEV* pfp = pHookTarget(pso);
    if (!pfp || (pfp->hd.flFlags & FPF_NO_BLANK_TEST)) return;
    vRecordMarking(pfp, MARK_TEXT);
    if (!bBlankTestOpen(pfp)) return;
    const ULONG ulMix = mix & 0xFF;
    BOOL bForeWhite = pboFore == nullptr ||
                      (pboFore->iSolidColor != 0xFFFFFFFFu && (pboFore->iSolidColor & 0xFFFFFF) == 0xFFFFFF);
    if ((prclOpaque && !bBrushPaintsWhite(pfp, pboOpaque, nullptr, ulMix)) || !bForeWhite ||
        (prclExtra && !bBrushPaintsWhite(pfp, pboFore, nullptr, ulMix))) {
        vMarked(pfp);
    }
}

void vPreFillPath(SURFOBJ* pso, BRUSHOBJ* pbo, MIX mix, FLONG flOptions) {
    FRONTPDEV* pfp = pHookTarget(pso);
    if (!pfp || (pfp->hd.flFlags & FPF_NO_BLANK_TEST)) return;
    vRecordMarking(pfp, MARK_PATH);
    if (!bBlankTestOpen(pfp)) return;
    if ((flOptions & (FP_ALTERNATEMODE | FP_WINDINGMODE)) && !bBrushPaintsWhite(pfp, pbo, nullptr, mix & 0xFF)) {
        vMarked(pfp);
    }
}

void vPreStrokePath(SURFOBJ* pso, BRUSHOBJ* pbo, MIX mix) {
    FRONTPDEV* pfp = pHookTarget(pso);
    if (!pfp || (pfp->hd.flFlags & FPF_NO_BLANK_TEST)) return;
    vRecordMarking(pfp, MARK_PATH);
    if (!bBlankTestOpen(pfp)) return;
    if (!bBrushPaintsWhite(pfp, nullptr, pbo, mix & 0xFF)) vMarked(pfp);
}

void vPreStrokeAndFillPath(SURFOBJ* pso, BRUSHOBJ* pboStroke, BRUSHOBJ* pboFill, MIX mixFill, FLONG flOptions) {
    FRONTPDEV* pfp = pHookTarget(pso);
    if (!pfp || (pfp->hd.flFlags & FPF_NO_BLANK_TEST)) return;
    vRecordMarking(pfp, MARK_PATH);
    if (!bBlankTestOpen(pfp)) return;
    const ULONG ulMix = mixFill & 0xFF;
    if ((flOptions & (FP_ALTERNATEMODE | FP_WINDINGMODE)) &&
        (!bBrushPaintsWhite(pfp, pboFill, nullptr, ulMix) || !bBrushPaintsWhite(pfp, pboStroke, nullptr, ulMix))) {
        vMarked(pfp);
    }
}

void vPreGradientFill(SURFOBJ* psoDest) {
    FRONTPDEV* pfp = pHookTarget(psoDest);
    if (!pfp || (pfp->hd.flFlags & FPF_NO_BLANK_TEST)) return;
    vRecordMarking(pfp, MARK_PATH);
    if (bBlankTestOpen(pfp)) vMarked(pfp);
}
