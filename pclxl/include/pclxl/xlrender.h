// The PCL XL renderer's DDI implementations and the pieces its files call
// across: enabling and the surface (src/enable.cpp), the core settings
// (src/core.cpp), the escapes (src/escape.cpp), the private entries and the
// RENDERSERVICESXL slots (src/services.cpp), and the job and page flow
// (src/flow.cpp). Every function takes the device record first unless noted.
#pragma once

#include "pclxl/xlpdev.h"
#include "rx/winddi.h"

// Output modes (settings byte 45).
#define XLOUT_RASTER 1
#define XLOUT_VECTOR 2

// Raster surfaces hold at most this many bytes; a taller page bands.
#define XL_BAND_BYTES 0x850000u

// Nested stores of the spool-record stream.
#define XLSTORE_BAND 1
#define XLSTORE_PAGEDATA 2

// ---- DDI ---------------------------------------------------------------------------------

DHPDEV HV_EnablePDEV(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                     ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName,
                     HANDLE hPrinter, PVOID pOptionContext);
void HV_CompletePDEV(DHPDEV dhpdev, HDEV hdev);
BOOL HV_ResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew);
void XlDisablePDEV(DHPDEV dhpdev);
HSURF HV_EnableSurface(DHPDEV dhpdev);
void HV_DisableSurface(DHPDEV dhpdev);

BOOL HV_StartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
BOOL HV_EndDoc(SURFOBJ* pso, FLONG fl);
BOOL HV_StartPage(SURFOBJ* pso);
BOOL HV_SendPage(SURFOBJ* pso);
BOOL HV_StartBanding(SURFOBJ* pso, POINTL* pptl);
BOOL HV_NextBand(SURFOBJ* pso, POINTL* pptl);
ULONG HV_Escape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);

// Private entries 89 (the FRONTPDEV copy) and 90 (the service exchange).
FRONTPDEV* XL_GetFrontPdev(DHPDEV dhpdev);
BOOL XL_GetInfo(DHPDEV dhpdev, void* pServices, void* pCallbacks);

// ---- records -------------------------------------------------------------------------------

// The device record behind a DHPDEV or a surface, when valid; otherwise the
// last error is ERROR_INVALID_PARAMETER and the result null.
XLPDEV* XlPdevOf(DHPDEV dhpdev);
XLPDEV* XlPdevOfSurface(SURFOBJ* pso);

// Checks and normalises a settings image as enabling takes it: paper and
// printable sizes positive, the printable rectangle inside the paper,
// resolutions positive, a raster row within 16 bits; a layout that cannot be
// laid out becomes layout 7 with zoom 100. FALSE (image unchanged) when a
// check fails or the image asks for a layout or overlay this build does not
// lay out (last error ERROR_NOT_SUPPORTED), else TRUE.
BOOL bXlCheckSettings(RENDERDEVMODE_PCLXL* prdm);
// The layout part of the check: layouts 1 to 6 normalised; N-up, poster and
// zoom settings that cannot be laid out (more than 256 cells or 255 tiles,
// no usable cell area, zero sizes, an overlap of at least the page, a zoom
// or percentage out of range) become 1-up (layout 7, zoom 100).
void XlNormaliseLayout(RENDERDEVMODE_PCLXL* prdm);

BOOL bXlRaster(const XLPDEV* pdev);
// The page size of the surface: the printable rectangle, exchanged for landscape.
SIZEL XlPageSize(const XLPDEV* pdev);
// The record's tiling state of a layout-6 image: the printable rectangle
// (144) and the size pair (168), no tiles yet.
void XlSetUpPoster(XLPDEV* pdev, const RENDERDEVMODE_PCLXL* prdm);
// Lays out the poster tiles of the record's image (the page size against
// the printable rectangle at 144, tiling bytes 25 to 29) into its tiling
// state; FALSE (no tiles) when the grid cannot be laid out.
BOOL XlLayOutPoster(XLPDEV* pdev);
// TRUE when the record's surface is one poster tile, banded by the engine.
BOOL bXlPosterSurface(const XLPDEV* pdev);
// Bytes per raster row of the page width (the 16-bit value the surface uses).
ULONG XlRasterRowBytes(const XLPDEV* pdev, LONG cx);

void XlFillGdiInfo(const XLPDEV* pdev, ULONG cjCaps, ULONG* pdevcaps);
BOOL XlFillDevInfo(XLPDEV* pdev, ULONG cjDevInfo, DEVINFO* pdi);
ULONG PickDefaultHTPatSize(ULONG x, ULONG y, BOOL bReduce);

// ---- core settings ---------------------------------------------------------------------------

BOOL bEnableDEVEXTEND(XLCORESTATE* pcs, PVOID pOptionContext);
BOOL bResetDEVEXTEND(XLCORESTATE* pNew, XLCORESTATE* pOld, BOOL bDocStarted);
void bDisableDEVEXTEND(XLCORESTATE* pcs);
// The option query: no options in this system.
DWORD dwQueryCoreOption(PVOID pBuffer, PVOID pContext);

// Text option byte, feature flags and text flags of XLCORESTATE.
#define XLTO_SWAPDBCS 0x01
#define XLTO_NOA0SUBST 0x08
#define XLTO_OUTLOOKOUTLINES 0x10
#define XLTO_ICONICBITMAPS 0x80
#define XLFF_COUNTSIDES 0x01
#define XLFF_KEEPPATTERNBITS 0x02
#define XLFF_STRETCHMODE 0x04
#define XLFF_16BITSOURCES 0x10
#define XLFF_DIRECTSTRETCH 0x20
#define XLFF_RESENDCHARATTRS 0x40
#define XLTF_ANSI1252 0x01
#define XLTF_WATERMARKHT 0x04

// ---- job and page flow -----------------------------------------------------------------------

// The front's flush callback (slot 8), when there is one.
void XlFlush(XLPDEV* pdev);
// Spool-record operations on the job's writer; 0 without one.
BOOL XlSelectSection(XLPDEV* pdev, WORD wKind);
BOOL XlStoreOp(XLPDEV* pdev, INT iOp, DWORD dwStore);
// The job opening (front's document start, front record or the session).
BOOL sub_WriteJobH_DocH(XLPDEV* pdev);
BOOL DevStartPage(XLPDEV* pdev);
BOOL DevEndPage(XLPDEV* pdev);
void sub_SelectMediaSource(XLPDEV* pdev, LONG lPage, SHORT* psCode, SHORT* psBin, BOOL bInserted);
void sub_GetXLPageOrg(POINTL* pptl, const RENDERDEVMODE_PCLXL* prdm, const RECTL* prcl, SHORT sDuplex,
                      USHORT usSerial);
BOOL sub_isPageFontCache(const XLPDEV* pdev);
// The 8 x 8 one-bit pattern (8 rows of 4 bytes, the first byte of a row
// holding its pixels) as a temporary raster pattern made the current brush.
BOOL sub_HandleTSPattern(XLPDEV* pdev, const BYTE* pbRows);
ULONG sub_GetNumFinBeginPage(const XLPDEV* pdev, ULONG ulSerial);
// Begins a page with the page record: the front's start-page callback once,
// or the renderer's own BeginPage.
BOOL XlBeginPageRecord(XLPDEV* pdev);
// Frees the job buffer and clears its parts.
void XlFreeJobBuffer(XLPDEV* pdev);
// Frees the raw block of escape 0x7FFFFFF4.
void XlFreeRawBlock(XLPDEV* pdev);
// The band flush of escape 0x7FFFFFE9: in raster mode the surface's bits
// so far go out as an image ANDed onto the page (ROP 0x8888) at the band's
// place, then the surface is white again; a device surface sends nothing.
BOOL XlFlushBand(XLPDEV* pdev, SURFOBJ* pso);

// ---- overlays (overlay.cpp) -----------------------------------------------------------------

// The overlay mode in force (1 none, 2 create, 3 every page, 4 first page).
BYTE XlOverlayMode(const XLPDEV* pdev);
BOOL PromptOverlay(HANDLE hPrinter, OVERLAYREC* prec, BYTE bMode, BYTE bNumber, BYTE bPrompt);
// Document start: the record cleared, the prompt modes of byte 39 set up
// (the kernel build: from the INI file). FALSE only in the kernel build, when
// a download overlay cannot be set up: the job then fails.
BOOL XlOverlayDocStart(XLPDEV* pdev);
// First page with a record of escape 0x7FFFFFFA: FALSE when the page (and
// the job's output) is suppressed.
BOOL XlOverlayFirstPage(XLPDEV* pdev);
// The end of a form being made (its first sheet drawn, before its fonts
// are removed): the graphics state it opened goes back.
void XlOverlayCreationEnd(XLPDEV* pdev);
// The stream download, once per job, after the job opening.
BOOL XlOverlayDownload(XLPDEV* pdev);
// After each BeginPage: the stream run for mode 3, or mode 4 on page 1.
BOOL XlOverlayExec(XLPDEV* pdev);
// Whether the layout places each logical page by the device transform
// (several pages a sheet, booklet cells, the zoom): the form then goes under
// each logical page, at its place and scale, not once under the sheet.
BOOL XlOverlayFollowsLayout(const XLPDEV* pdev);
// At the start of each logical page of such a layout, once the page's
// device transform is set: the stream run as XlOverlayExec runs it, with
// the page's origin and scale around it (the form's page lands where the
// logical page does).
BOOL XlOverlayExecOnPage(XLPDEV* pdev);

// ---- the form's page on pages laid out smaller (formpage.cpp) ---------------------------------

// A form made in raster output (one-bit images and nothing else painted),
// under a logical page laid out smaller than itself: its page read back
// from the form file (once per job) at the logical page's size, what lies
// beyond the page cut off, and sent into the page's cell through the
// scaling pass, as the pages of raster output go. FALSE when the form is no
// such form, cannot be read or the pass cannot be had (its stream is run
// then).
BOOL XlPlaceRasterForm(XLPDEV* pdev);
// Frees the form's page; the next job reads the form again.
void XlFreeFormPage(XLPDEV* pdev);
// The reading: the one-bit images of a form's stream (pb, cb) onto a page
// of cx x cy dots (rows of lDelta bytes, 1 paper, 0 ink; made white first).
// FALSE when the stream paints anything else, or is not whole.
BOOL XlReadFormRaster(const BYTE* pb, DWORD cb, BYTE* pbBits, LONG cx, LONG cy, LONG lDelta);

// ---- drawing entries (draw.cpp) -----------------------------------------------------------------

// Surface hooks: copies, blits, stretches, text, gradients and paths in
// both modes (in raster mode the engine draws each, in the colours the
// front's mapping gives).
#define XL_HOOKS_VECTOR                                                                                           \
    (HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_COPYBITS | HOOK_STRETCHBLTROP | HOOK_GRADIENTFILL |      \
     HOOK_STROKEPATH | HOOK_FILLPATH | HOOK_STROKEANDFILLPATH)
#define XL_HOOKS_RASTER XL_HOOKS_VECTOR

BOOL HV_CopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc);
BOOL HV_BitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4);
BOOL HV_StretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG iMode);
BOOL HV_StretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                      ULONG iMode, BRUSHOBJ* pbo, DWORD rop4);
BOOL HV_GradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex, PVOID pMesh,
                     ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode);
BOOL HV_FillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                 FLONG flOptions);
BOOL HV_StrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* pla, MIX mix);
BOOL HV_StrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* pla, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions);
BOOL HV_TextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);
BOOL HV_RealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask, XLATEOBJ* pxlo,
                     ULONG iHatch);
ULONG HV_DitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul);
ULONG HV_GetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo);

// Raster output mode: the engine draws (copies of whole one-bit bands
// unchanged, other copies and stretches halftoned), text through EngTextOut
// with black text when byte 54 is set; the colours of each call (brushes,
// text, the pixels of sources) in the front's mapping (print in black,
// raster/pageink.h).
BOOL Raster_CopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                     POINTL* pptlSrc);
BOOL Raster_StretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                       COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                       ULONG iMode);
BOOL Raster_TextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                    BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);
BOOL Raster_BitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
                   POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4);
// The raster kit's stretch mode of a GDI mode: 6 and 7 stay, 1 to 4 stay
// while the kit stretch modes are on (core halftone caps bit 0x04), else 5.
ULONG XlKitStretchMode(const XLPDEV* pdev, ULONG iMode);
