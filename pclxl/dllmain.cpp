// RUVAXG2.DLL: the PCL XL renderer. Its exports, the DDI table it hands the
// graphics library, and the forwarders between the table and the renderer.
#include <cstring>

#include "renderfw/shadeescape.h"
#include "pclxl/xlrender.h"
#include "renderfw/renderfw.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"

namespace {

// Draw escapes, and the shades the engine offers an NT 4.0 image (which
// has no DrvGradientFill) as its draw escape: drawn as the gradient entry
// draws them.
ULONG HV_DrawEscapeWithShades(SURFOBJ* pso, ULONG iEsc, CLIPOBJ* pco, RECTL* prcl, ULONG cjIn, PVOID pvIn) {
    return HV_DrvDrawEscapeShading(pso, iEsc, pco, prcl, cjIn, pvIn, &HV_GradientFill);
}

// DrvEnablePDEV with the four further arguments of the renderer, all zero
// (the last is the core settings' option context).
DHPDEV HV_DrvEnablePDEV(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                        ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName,
                        HANDLE hPrinter) {
    return HV_EnablePDEV(pdm, pwszLogAddress, cPat, phsurfPatterns, cjCaps, pdevcaps, cjDevInfo, pdi, hdev,
                         pwszDeviceName, hPrinter, nullptr);
}

template <typename F>
PFN Fn(F f) {
    return reinterpret_cast<PFN>(f);
}

const DRVFN kDrvFn[] = {
    {INDEX_DrvEnablePDEV, Fn(&HV_DrvEnablePDEV)},
    {INDEX_DrvResetPDEV, Fn(&HV_ResetPDEV)},
    {INDEX_DrvCompletePDEV, Fn(&HV_CompletePDEV)},
    {INDEX_DrvDisablePDEV, Fn(&XlDisablePDEV)},
    {INDEX_DrvEnableSurface, Fn(&HV_EnableSurface)},
    {INDEX_DrvDisableSurface, Fn(&HV_DisableSurface)},
    {INDEX_DrvStartDoc, Fn(&HV_StartDoc)},
    {INDEX_DrvEndDoc, Fn(&HV_EndDoc)},
    {INDEX_DrvStartPage, Fn(&HV_StartPage)},
    {INDEX_DrvSendPage, Fn(&HV_SendPage)},
    {INDEX_DrvStartBanding, Fn(&HV_StartBanding)},
    {INDEX_DrvNextBand, Fn(&HV_NextBand)},
    {INDEX_DrvEscape, Fn(&HV_Escape)},
    {INDEX_DrvDrawEscape, Fn(&HV_DrawEscapeWithShades)},
    {INDEX_DrvCopyBits, Fn(&HV_CopyBits)},
    {INDEX_DrvBitBlt, Fn(&HV_BitBlt)},
    {INDEX_DrvStretchBlt, Fn(&HV_StretchBlt)},
#if !defined(RX_NT4_KERNEL)
    {INDEX_DrvStretchBltROP, Fn(&HV_StretchBltROP)},
    {INDEX_DrvGradientFill, Fn(&HV_GradientFill)},
#endif
    {INDEX_DrvFillPath, Fn(&HV_FillPath)},
    {INDEX_DrvStrokePath, Fn(&HV_StrokePath)},
    {INDEX_DrvStrokeAndFillPath, Fn(&HV_StrokeAndFillPath)},
    {INDEX_DrvTextOut, Fn(&HV_TextOut)},
    {INDEX_DrvGetGlyphMode, Fn(&HV_GetGlyphMode)},
    {INDEX_DrvRealizeBrush, Fn(&HV_RealizeBrush)},
    {INDEX_DrvDitherColor, Fn(&HV_DitherColor)},
    {INDEX_RendererFrontPdev, Fn(&XL_GetFrontPdev)},
    {INDEX_RendererExchange, Fn(&XL_GetInfo)},
};
// The NT 4.0 kernel renderer (RUVAXG1) leaves out the entries its engine
// does not know (DrvStretchBltROP, DrvGradientFill): 26 entries, the private
// ones at 63 and 64.
#if defined(RX_NT4_KERNEL)
static_assert(sizeof(kDrvFn) / sizeof(kDrvFn[0]) == 26);
#else
static_assert(sizeof(kDrvFn) / sizeof(kDrvFn[0]) == 28);
#endif

}  // namespace

#if defined(RX_NT4_KERNEL)
// RUVAXG1.DLL: a kernel image, whose only entry is DrvEnableDriver; its
// blocks carry the image's default tag.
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
