// RUVA5G2.DLL: the PCL 5e renderer. Its exports, the DDI table it hands the
// graphics library, and the thin forwarding layer between the table and the
// renderer's implementations.
#include <cstring>

#include "renderfw/shadeescape.h"
#include "pcl5e/pcl5api.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"

namespace {

// Draw escapes, and the shades the engine offers an NT 4.0 image (which
// has no DrvGradientFill) as its draw escape: drawn as the gradient entry
// draws them.
ULONG HV_DrawEscapeWithShades(SURFOBJ* pso, ULONG iEsc, CLIPOBJ* pco, RECTL* prcl, ULONG cjIn, PVOID pvIn) {
    return HV_DrvDrawEscapeShading(pso, iEsc, pco, prcl, cjIn, pvIn, &pcl_GradientFill);
}

DHPDEV HV_DrvEnablePDEV(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                        ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName,
                        HANDLE hPrinter) {
    return pcl_EnablePDEV(pdm, pwszLogAddress, cPat, phsurfPatterns, cjCaps, pdevcaps, cjDevInfo, pdi, hdev,
                          pwszDeviceName, hPrinter, nullptr);
}
BOOL HV_DrvResetPDEV(DHPDEV o, DHPDEV n) { return pcl_ResetPDEV(o, n); }
void HV_DrvCompletePDEV(DHPDEV d, HDEV hdev) { pcl_CompletePDEV(d, hdev); }
void HV_DrvDisablePDEV(DHPDEV d) { pcl_DisablePDEV(d); }
HSURF HV_DrvEnableSurface(DHPDEV d) { return pcl_EnableSurface(d); }
void HV_DrvDisableSurface(DHPDEV d) { pcl_DisableSurface(d); }
BOOL HV_DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) { return pcl_StartDoc(pso, pwszDocName, dwJobId); }
BOOL HV_DrvEndDoc(SURFOBJ* pso, FLONG fl) { return pcl_EndDoc(pso, fl); }
BOOL HV_DrvStartPage(SURFOBJ* pso) { return pcl_StartPage(pso); }
BOOL HV_DrvSendPage(SURFOBJ* pso) { return pcl_SendPage(pso); }
BOOL HV_DrvStartBanding(SURFOBJ* pso, POINTL* pptl) { return pcl_StartBanding(pso, pptl); }
BOOL HV_DrvNextBand(SURFOBJ* pso, POINTL* pptl) { return pcl_NextBand(pso, pptl); }
ULONG HV_DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    return pcl_Escape(pso, iEsc, cjIn, pvIn, cjOut, pvOut);
}
BOOL HV_DrvCopyBits(SURFOBJ* d, SURFOBJ* s, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prcl, POINTL* pptl) {
    return pcl_CopyBits(d, s, pco, pxlo, prcl, pptl);
}
BOOL HV_DrvBitBlt(SURFOBJ* t, SURFOBJ* s, SURFOBJ* m, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prcl, POINTL* pptlSrc,
                  POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
    return pcl_BitBlt(t, s, m, pco, pxlo, prcl, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
}
BOOL HV_DrvStretchBlt(SURFOBJ* d, SURFOBJ* s, SURFOBJ* m, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                      POINTL* pptlHT, RECTL* prclD, RECTL* prclS, POINTL* pptlMask, ULONG iMode) {
    return pcl_StretchBlt(d, s, m, pco, pxlo, pca, pptlHT, prclD, prclS, pptlMask, iMode);
}
#if !defined(RX_NT4_KERNEL)
BOOL HV_DrvStretchBltROP(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*,
                         RECTL*, POINTL*, ULONG, BRUSHOBJ*, DWORD) {
    return FALSE;
}
BOOL HV_DrvGradientFill(SURFOBJ* d, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pv, ULONG nv, PVOID pMesh, ULONG nMesh,
                        RECTL* prcl, POINTL* pptlOrg, ULONG ulMode) {
    return pcl_GradientFill(d, pco, pxlo, pv, nv, pMesh, nMesh, prcl, pptlOrg, ulMode);
}
#endif
BOOL HV_DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptl,
                      LINEATTRS* pla, MIX mix) {
    return pcl_StrokePath(pso, ppo, pco, pxo, pbo, pptl, pla, mix);
}
BOOL HV_DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptl, MIX mix, FLONG fl) {
    return pcl_FillPath(pso, ppo, pco, pbo, pptl, mix, fl);
}
BOOL HV_DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboS, LINEATTRS* pla,
                             BRUSHOBJ* pboF, POINTL* pptl, MIX mix, FLONG fl) {
    return pcl_StrokeAndFillPath(pso, ppo, pco, pxo, pboS, pla, pboF, pptl, mix, fl);
}
BOOL HV_DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                   BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
    return pcl_TextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
}
ULONG HV_DrvGetGlyphMode(DHPDEV d, FONTOBJ* pfo) { return pcl_GetGlyphMode(d, pfo); }
BOOL HV_DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* t, SURFOBJ* p, SURFOBJ* m, XLATEOBJ* pxlo, ULONG iHatch) {
    return pcl_RealizeBrush(pbo, t, p, m, pxlo, iHatch);
}
ULONG HV_DrvDitherColor(DHPDEV d, ULONG iMode, ULONG rgb, ULONG* pul) { return pcl_DitherColor(d, iMode, rgb, pul); }

template <typename F>
PFN Fn(F f) {
    return reinterpret_cast<PFN>(f);
}

const DRVFN kDrvFn[] = {
    {INDEX_DrvEnablePDEV, Fn(&HV_DrvEnablePDEV)},
    {INDEX_DrvResetPDEV, Fn(&HV_DrvResetPDEV)},
    {INDEX_DrvCompletePDEV, Fn(&HV_DrvCompletePDEV)},
    {INDEX_DrvDisablePDEV, Fn(&HV_DrvDisablePDEV)},
    {INDEX_DrvEnableSurface, Fn(&HV_DrvEnableSurface)},
    {INDEX_DrvDisableSurface, Fn(&HV_DrvDisableSurface)},
    {INDEX_DrvStartDoc, Fn(&HV_DrvStartDoc)},
    {INDEX_DrvEndDoc, Fn(&HV_DrvEndDoc)},
    {INDEX_DrvStartPage, Fn(&HV_DrvStartPage)},
    {INDEX_DrvSendPage, Fn(&HV_DrvSendPage)},
    {INDEX_DrvStartBanding, Fn(&HV_DrvStartBanding)},
    {INDEX_DrvNextBand, Fn(&HV_DrvNextBand)},
    {INDEX_DrvEscape, Fn(&HV_DrvEscape)},
    {INDEX_DrvDrawEscape, Fn(&HV_DrawEscapeWithShades)},
    {INDEX_DrvCopyBits, Fn(&HV_DrvCopyBits)},
    {INDEX_DrvBitBlt, Fn(&HV_DrvBitBlt)},
    {INDEX_DrvStretchBlt, Fn(&HV_DrvStretchBlt)},
#if !defined(RX_NT4_KERNEL)
    {INDEX_DrvStretchBltROP, Fn(&HV_DrvStretchBltROP)},
    {INDEX_DrvGradientFill, Fn(&HV_DrvGradientFill)},
#endif
    {INDEX_DrvStrokePath, Fn(&HV_DrvStrokePath)},
    {INDEX_DrvFillPath, Fn(&HV_DrvFillPath)},
    {INDEX_DrvStrokeAndFillPath, Fn(&HV_DrvStrokeAndFillPath)},
    {INDEX_DrvTextOut, Fn(&HV_DrvTextOut)},
    {INDEX_DrvGetGlyphMode, Fn(&HV_DrvGetGlyphMode)},
    {INDEX_DrvRealizeBrush, Fn(&HV_DrvRealizeBrush)},
    {INDEX_DrvDitherColor, Fn(&HV_DrvDitherColor)},
    {INDEX_RendererFrontPdev, Fn(&HV_GetPJLDMFromDEVICE)},
    {INDEX_RendererExchange, Fn(&HV_GetInfo)},
};
// 26 entries in the NT 4.0 kernel renderer (RUVA5G1), whose engine knows no
// DrvStretchBltROP nor DrvGradientFill; its private entries are 63 and 64.
#if defined(RX_NT4_KERNEL)
static_assert(sizeof(kDrvFn) / sizeof(kDrvFn[0]) == 26);
#else
static_assert(sizeof(kDrvFn) / sizeof(kDrvFn[0]) == 28);
#endif

}  // namespace

#if defined(RX_NT4_KERNEL)
// RUVA5G1.DLL: a kernel image, whose only entry is DrvEnableDriver; its
// blocks carry the tag "Dhvd" of every kernel image (the records of its open
// files "DOIK").
RX_EXPORT BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
    return HV_DrvEnableDriver(iEngineVersion, cj, pded, kDrvFn, sizeof(kDrvFn) / sizeof(kDrvFn[0]));
}
#else
RX_EXPORT BOOL DllEntryPoint(HINSTANCE, DWORD, LPVOID) { return TRUE; }

RX_EXPORT BOOL DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded) {
    return HV_DrvQueryDriverInfo(dwMode, pBuffer, cbBuf, pcbNeeded);
}

RX_EXPORT BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
    return HV_DrvEnableDriver(iEngineVersion, cj, pded, kDrvFn, sizeof(kDrvFn) / sizeof(kDrvFn[0]));
}

RX_EXPORT void DrvDisableDriver() {}
#endif
