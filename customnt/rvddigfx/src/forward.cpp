// The DDI table of the graphics library and its forwarders: every call goes
// to the function of the same DDI index in the entry table of the renderer
// that the renderer PDEV's tag names ("VRDH": PCL 5e, else PCL XL); drawing
// calls run the front's pre-hook first, escapes the front's receiver.
#include "rx/rxshade.h"
#include "rx/winbase.h"
#include "vqcmn/binding.h"
#include "vqcmn/frontend.h"
#include "vqcmn/escapes.h"
#include "rvddigfx.h"

namespace {

// The renderer's entry of a DDI index for this renderer PDEV (null: absent).
template <typename T>
T Entry(DHPDEV dhpdev, ULONG iFunc) {
    // A missing device gives a null entry, the same as a function the renderer lacks, so callers
    // need only one test. The cast is unchecked: T has to be the type that belongs to iFunc.
    if (!dhpdev) return nullptr;
    return reinterpret_cast<T>(pGetRendererBinding(bIsPcl5RendererPdev(dhpdev))->apfn[iFunc]);
}

template <typename T>
T SurfaceEntry(SURFOBJ* pso, ULONG iFunc) {
    // Same lookup for calls that get a surface; a null surface also gives a null entry.
    return pso ? Entry<T>(pso->dhpdev, iFunc) : nullptr;
}

// The error of a page or document the front fails for its lost output: a
// refused job's refusal; else the renderer's own reason when it failed
// with one, or the reason the loss left (a full disk).
void vSetOutputFaultError(const FRONTPDEV* pfp, BOOL bRendererOk) {
    // The order decides which reason the caller sees. A refusal replaces whatever error is set.
    // Next, a renderer that failed keeps its own error. If the renderer succeeded, the last error
    // may be left from something earlier, so it is not kept when the loss has a reason of its own.
    if (const DWORD why = dwRefusalError(pfp)) {
        SetLastError(why);
        return;
    }
    if (!bRendererOk && GetLastError() != ERROR_SUCCESS) return;
    if (const DWORD why = dwOutputFaultError(pfp)) SetLastError(why);
}

void DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
    FRONTPDEV* pfp = pFrontPdevOf(dhpdev);
    // Stored before the call is forwarded; FrontDrvEnableSurface later needs it to tie its own
    // surface to the device.
    if (_bValidatePDEV(pfp)) pfp->hd.hDev = dwToHandle(hdev);
    if (auto pfn = Entry<PFN_DrvCompletePDEV>(dhpdev, INDEX_DrvCompletePDEV)) pfn(dhpdev, hdev);
}

void DrvDisableSurface(DHPDEV dhpdev) {
    FRONTPDEV* pfp = pFrontPdevOf(dhpdev);
    // The handle is set only when FrontDrvEnableSurface made the surface itself. For a surface
    // made by the renderer it is 0, and only the forwarded call below runs.
    if (_bValidatePDEV(pfp) && pfp->hd.hSurf) {
        // The front's own surface (one-plane mode) goes with it.
        EngDeleteSurface(static_cast<HSURF>(pvFromHandle(pfp->hd.hSurf)));
        RxReleaseHandle(pfp->hd.hSurf);
        // Cleared so that a second call does not delete the surface again.
        pfp->hd.hSurf = 0;
    }
    if (auto pfn = Entry<PFN_DrvDisableSurface>(dhpdev, INDEX_DrvDisableSurface)) pfn(dhpdev);
}

BOOL DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) {
    auto pfn = SurfaceEntry<PFN_DrvStartDoc>(pso, INDEX_DrvStartDoc);
    BOOL b = pfn ? pfn(pso, pwszDocName, dwJobId) : FALSE;
    FRONTPDEV* pfp = pFrontPdevOfSurface(pso);
    // Set whatever the renderer answered. bCarryOverJob reads the flag at a reset to decide
    // whether the document's name and page count move to the new device.
    if (_bValidatePDEV(pfp)) pfp->hd.flFlags |= FPF_DOC_STARTED;
    return b;
}

BOOL DrvEndDoc(SURFOBJ* pso, FLONG fl) {
    auto pfn = SurfaceEntry<PFN_DrvEndDoc>(pso, INDEX_DrvEndDoc);
    BOOL b = pfn ? pfn(pso, fl) : FALSE;
    FRONTPDEV* pfp = pFrontPdevOfSurface(pso);
    if (_bValidatePDEV(pfp)) {
        // Cleared even when the renderer failed, so a reset after this does not carry the finished
        // document over.
        pfp->hd.flFlags &= ~(FPF_DOC_STARTED | FPF_DOC_CARRIED);
        // Output of this job was lost: the job fails instead of printing short,
        // with the loss's reason where the renderer gave none of its own.
        if (bOutputFault(pfp)) {
            vDebugFailed(__LINE__, "job output");
            // Needs the renderer's own answer, so b is set to FALSE only afterwards.
            vSetOutputFaultError(pfp, b);
            b = FALSE;
        }
    }
    return b;
}

BOOL DrvStartPage(SURFOBJ* pso) {
    auto pfn = SurfaceEntry<PFN_DrvStartPage>(pso, INDEX_DrvStartPage);
    BOOL b = pfn ? pfn(pso) : FALSE;
    FRONTPDEV* pfp = pFrontPdevOfSurface(pso);
    // The job's header, written as its first page starts, may refuse it:
    // no page of it is drawn.
    if (b && _bValidatePDEV(pfp) && bJobRefused(pfp)) {
        vDebugFailed(__LINE__, "job refused");
        // The refusal is the reason to report here, so it replaces any error the renderer left.
        SetLastError(dwRefusalError(pfp));
        return FALSE;
    }
    // Runs only for a page that the renderer started and the job did not refuse.
    if (b) vJobAfterStartPage(pfp);
    return b;
}

// Lost output fails the page at once instead of waiting for the end of the document; DrvEndDoc
// makes the same test again for the whole job. The document flags are left alone, as the document
// is still open.
BOOL DrvSendPage(SURFOBJ* pso) {
    auto pfn = SurfaceEntry<PFN_DrvSendPage>(pso, INDEX_DrvSendPage);
    BOOL b = pfn ? pfn(pso) : FALSE;
    FRONTPDEV* pfp = pFrontPdevOfSurface(pso);
    if (_bValidatePDEV(pfp) && bOutputFault(pfp)) {
        vDebugFailed(__LINE__, "page output");
        vSetOutputFaultError(pfp, b);
        b = FALSE;
    }
    return b;
}

// Banding calls need no work from the front and go straight to the renderer; without an entry they
// fail.
BOOL DrvStartBanding(SURFOBJ* pso, POINTL* pptl) {
    auto pfn = SurfaceEntry<PFN_DrvStartBanding>(pso, INDEX_DrvStartBanding);
    return pfn ? pfn(pso, pptl) : FALSE;
}

BOOL DrvNextBand(SURFOBJ* pso, POINTL* pptl) {
    auto pfn = SurfaceEntry<PFN_DrvNextBand>(pso, INDEX_DrvNextBand);
    return pfn ? pfn(pso, pptl) : FALSE;
}

// Escapes do not use the entry lookup here: FrontDrvEscape gets each one and its answer is
// returned unchanged.
ULONG DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    return FrontDrvEscape(pso, iEsc, cjIn, pvIn, cjOut, pvOut);
}

ULONG DrvDrawEscape(SURFOBJ* pso, ULONG iEsc, CLIPOBJ* pco, RECTL* prcl, ULONG cjIn, PVOID pvIn) {
    // A shade the engine offers a driver without DrvGradientFill (NT 4.0's)
    // is drawing as the gradient entry's: marked so, then the renderer's.
    if (iEsc == DRAWESCAPE_RX_SHADE && pso && pso->dhpdev) vPreGradientFill(pso);
    // The other escapes come here without a hook. A result of 0 also stands for a missing surface
    // or entry.
    auto pfn = SurfaceEntry<PFN_DrvDrawEscape>(pso, INDEX_DrvDrawEscape);
    return pfn ? pfn(pso, iEsc, pco, prcl, cjIn, pvIn) : 0;
}

// Takes one of three ways. A source that is not a bitmap has no bits to read, so the target
// rectangle is erased instead; between two bitmaps GDI copies by itself; only a bitmap going to a
// device surface reaches the renderer.
BOOL DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                 POINTL* pptlSrc) {
    // The source is required too, unlike in DrvBitBlt, because its type is read below.
    if (!psoDest || !psoDest->dhpdev || !psoSrc) return FALSE;
    // Comes before the choice of way, so the front also sees the copies that do not reach the
    // renderer.
    vPreCopyBits(psoDest, psoSrc, prclDest);
    // bFwdCopyBits
    if (psoSrc->iType != STYPE_BITMAP) return EngEraseSurface(psoDest, prclDest, 0xFFFFFFFFu);
    if (psoDest->iType == STYPE_BITMAP) return EngCopyBits(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc);
    auto pfn = SurfaceEntry<PFN_DrvCopyBits>(psoDest, INDEX_DrvCopyBits);
    return pfn ? pfn(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc) : FALSE;
}

// The pattern of the drawing calls: refuse a target without a device, run the front's hook, then
// forward with the arguments unchanged. The hook has to come first because it prepares the front
// for output that the renderer may write during the call. A null source is allowed, as a blt may
// use only a brush.
BOOL DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
    if (!psoTrg || !psoTrg->dhpdev) return FALSE;
    vPreBitBlt(psoTrg, psoSrc, prclTrg, pbo, rop4);
    auto pfn = SurfaceEntry<PFN_DrvBitBlt>(psoTrg, INDEX_DrvBitBlt);
    return pfn ? pfn(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4) : FALSE;
}

// The hook gets only the surfaces and the target rectangle; the source rectangle, mask and stretch
// mode matter to the renderer alone.
BOOL DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG iMode) {
    if (!psoDest || !psoDest->dhpdev) return FALSE;
    vPreStretchBlt(psoDest, psoSrc, prclDest);
    auto pfn = SurfaceEntry<PFN_DrvStretchBlt>(psoDest, INDEX_DrvStretchBlt);
    return pfn ? pfn(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode)
               : FALSE;
}

#if !defined(RX_NT4_KERNEL)
// Not in the NT 4.0 engine's table (its engine has neither call).
BOOL DrvStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                      ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
    if (!psoDest || !psoDest->dhpdev) return FALSE;
    // Shares the hook of DrvStretchBlt; the brush and the raster operation are not passed to it.
    vPreStretchBlt(psoDest, psoSrc, prclDest);
    // A PCL 5e device declines this call before any lookup, but after the hook has run, so the
    // front has already noted the drawing.
    if (bIsPcl5RendererPdev(psoDest->dhpdev)) return FALSE;
    auto pfn = SurfaceEntry<PFN_DrvStretchBltROP>(psoDest, INDEX_DrvStretchBltROP);
    return pfn ? pfn(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode, pbo,
                     rop4)
               : FALSE;
}

BOOL DrvGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex,
                     PVOID pMesh, ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode) {
    if (!psoDest || !psoDest->dhpdev) return FALSE;
    // The same hook that DrvDrawEscape runs for a shade, so both ways of drawing a gradient look
    // alike to the front.
    vPreGradientFill(psoDest);
    auto pfn = SurfaceEntry<PFN_DrvGradientFill>(psoDest, INDEX_DrvGradientFill);
    return pfn ? pfn(psoDest, pco, pxlo, pVertex, nVertex, pMesh, nMesh, prclExtents, pptlDitherOrg, ulMode)
               : FALSE;
}
#endif

BOOL DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* plineattrs, MIX mix) {
    if (!pso || !pso->dhpdev) return FALSE;
    // The path and line attributes are not given to the hook, only the brush and the mix.
    vPreStrokePath(pso, pbo, mix);
    auto pfn = SurfaceEntry<PFN_DrvStrokePath>(pso, INDEX_DrvStrokePath);
    return pfn ? pfn(pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix) : FALSE;
}

BOOL DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                 FLONG flOptions) {
    if (!pso || !pso->dhpdev) return FALSE;
    // Unlike the stroke hook, this one also gets the fill options.
    vPreFillPath(pso, pbo, mix, flOptions);
    auto pfn = SurfaceEntry<PFN_DrvFillPath>(pso, INDEX_DrvFillPath);
    return pfn ? pfn(pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions) : FALSE;
}

BOOL DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                          FLONG flOptions) {
    if (!pso || !pso->dhpdev) return FALSE;
    // One hook for the combined call, with both brushes. The only mix is the one for the fill, so
    // the stroke has none to pass on.
    vPreStrokeAndFillPath(pso, pboStroke, pboFill, mixFill, flOptions);
    auto pfn = SurfaceEntry<PFN_DrvStrokeAndFillPath>(pso, INDEX_DrvStrokeAndFillPath);
    return pfn ? pfn(pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill, flOptions) : FALSE;
}

BOOL DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
    if (!pso || !pso->dhpdev) return FALSE;
    // Gets both the text brush and the opaque brush with their rectangles, since one call can
    // paint a background as well as the glyphs.
    vPreTextOut(pso, pstro, pfo, prclExtra, prclOpaque, pboFore, pboOpaque, mix);
    auto pfn = SurfaceEntry<PFN_DrvTextOut>(pso, INDEX_DrvTextOut);
    return pfn ? pfn(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix) : FALSE;
}

// Asked for a device, not a surface, so it uses Entry directly. Nothing is drawn and no hook runs.
// Without an entry the answer is 0, which GDI reads as FO_GLYPHBITS.
ULONG DrvGetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo) {
    auto pfn = Entry<PFN_DrvGetGlyphMode>(dhpdev, INDEX_DrvGetGlyphMode);
    return pfn ? pfn(dhpdev, pfo) : 0;
}

// Prepares a brush for a drawing call and puts nothing on the page itself, so no hook runs. The
// lookup goes through the target surface, not the pattern.
BOOL DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask, XLATEOBJ* pxlo,
                     ULONG iHatch) {
    if (!psoTarget || !psoTarget->dhpdev) return FALSE;
    auto pfn = SurfaceEntry<PFN_DrvRealizeBrush>(psoTarget, INDEX_DrvRealizeBrush);
    return pfn ? pfn(pbo, psoTarget, psoPattern, psoMask, pxlo, iHatch) : FALSE;
}

ULONG DrvDitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul) {
    auto pfn = Entry<PFN_DrvDitherColor>(dhpdev, INDEX_DrvDitherColor);
    return pfn ? pfn(dhpdev, iMode, rgb, pul) : 0;
}

// Gives the differently typed functions the one pointer type that the table holds. The cast drops
// the signature, so the compiler cannot notice a function placed beside the wrong index.
template <typename F>
PFN Fn(F f) {
    return reinterpret_cast<PFN>(f);
}

}  // namespace

// GDI calls the driver through these pairs, so each index has to stand beside a function of its
// own signature. There are 26 rows, or 24 in the NT 4.0 build, and FRONT_DDI_ENTRIES has to match:
// with a larger count the spare rows would be zero, which reads as index 0, DrvEnablePDEV, with a
// null function. The 2000/XP DrvEnableDriver reports 26 as a plain number, so a new row means
// changing it there too.
const DRVFN g_FrontDrvFn[FRONT_DDI_ENTRIES] = {
    {INDEX_DrvEnablePDEV, Fn(&FrontEnablePDEV)},
    {INDEX_DrvResetPDEV, Fn(&bFwdResetPDEV)},
    {INDEX_DrvCompletePDEV, Fn(&DrvCompletePDEV)},
    {INDEX_DrvDisablePDEV, Fn(&vFwdDisablePDEV)},
    {INDEX_DrvEnableSurface, Fn(&FrontDrvEnableSurface)},
    {INDEX_DrvDisableSurface, Fn(&DrvDisableSurface)},
    {INDEX_DrvStartDoc, Fn(&DrvStartDoc)},
    {INDEX_DrvEndDoc, Fn(&DrvEndDoc)},
    {INDEX_DrvStartPage, Fn(&DrvStartPage)},
    {INDEX_DrvSendPage, Fn(&DrvSendPage)},
    {INDEX_DrvStartBanding, Fn(&DrvStartBanding)},
    {INDEX_DrvNextBand, Fn(&DrvNextBand)},
    {INDEX_DrvEscape, Fn(&DrvEscape)},
    {INDEX_DrvDrawEscape, Fn(&DrvDrawEscape)},
    {INDEX_DrvCopyBits, Fn(&DrvCopyBits)},
    {INDEX_DrvBitBlt, Fn(&DrvBitBlt)},
    {INDEX_DrvStretchBlt, Fn(&DrvStretchBlt)},
#if !defined(RX_NT4_KERNEL)
    {INDEX_DrvStretchBltROP, Fn(&DrvStretchBltROP)},
    {INDEX_DrvGradientFill, Fn(&DrvGradientFill)},
#endif
    {INDEX_DrvStrokePath, Fn(&DrvStrokePath)},
    {INDEX_DrvFillPath, Fn(&DrvFillPath)},
    {INDEX_DrvStrokeAndFillPath, Fn(&DrvStrokeAndFillPath)},
    {INDEX_DrvTextOut, Fn(&DrvTextOut)},
    {INDEX_DrvGetGlyphMode, Fn(&DrvGetGlyphMode)},
    {INDEX_DrvRealizeBrush, Fn(&DrvRealizeBrush)},
    {INDEX_DrvDitherColor, Fn(&DrvDitherColor)},
};
