// Functions of the PCL 5e renderer that its pieces call across files: the
// DDI implementations, the service exchange, the driver-file and INI
// queries, the PCL 5e and HP-GL/2 emitters and the output path, the job
// steps and the document lifecycle, the spool-record writer, and the
// drawing, graphics-state, layout, font, pattern, stamp and brush code.
//
// Every function takes the renderer's device record first unless noted.
// Functions marked [weak default] have a minimal stand-in in
// src/weak_defaults.cpp that the full implementation replaces at link time.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "pcl5e/finctrl.h"
#include "pcl5e/pcl5pdev.h"
#include "raster/pageink.h"
#include "raster/scaledpage.h"
#include "renderfw/renderfw.h"

// =====================================================================================
// Spool-record stream (writer and interpreter)
// =====================================================================================

// The record types, section kinds, despool modes, the argument records of
// Finisher_Control and Finisher_Control itself: pcl5e/finctrl.h (the
// spool-record library rxspoolrec, shared by both renderers).

// =====================================================================================
// Driver-file, INI and optional-feature queries
// =====================================================================================

// The queries, the INI readers and the allocation chain: renderfw/renderfw.h
// (the renderer framework library rxrenderfw, shared by both renderers).
DWORD HV5E_QueryExtendInfo(EXTENDINFO* pInfo, PVOID pContext);
void vSendErrorForExtendInfo(LONG lId, LONG lCode, PVOID pContext);

// =====================================================================================
// Service exchange (DEVEXTEND, private entries, RENDERSERVICES slots)
// =====================================================================================

BOOL bEnableDEVEXTEND(DEVEXTEND* pde, PVOID pContext);
BOOL bResetDEVEXTEND(DEVEXTEND* pdeNew, DEVEXTEND* pdeOld);
BOOL bDisableDEVEXTEND(DEVEXTEND* pde);
FRONTPDEV* HV_GetPJLDMFromDEVICE(DHPDEV dhpdev);
BOOL HV_GetInfo(DHPDEV dhpdev, void* pServices, void* pCallbacks);
// Fills a RENDERSERVICES table for pdev.
void vFillRenderServices(PCL5PDEV* pdev, RENDERSERVICES* ps);

BOOL InitClipCommand(DHPDEV dhpdev);
BOOL InitPenBrushCommand(DHPDEV dhpdev);
BOOL HalftoneCommand(DHPDEV dhpdev);
BOOL ClearCache(DHPDEV dhpdev);
BOOL RemoveFont(DHPDEV dhpdev);
BOOL SetScale(DHPDEV dhpdev, void* pRecord, ULONG_PTR fl);
BOOL SetDensityFlag(DHPDEV dhpdev, ULONG_PTR ulValue);
RENDERDEVMODE* GetCoreEnvFromPDEV(DHPDEV dhpdev);
BOOL _pcl_FormFeedCmd(DHPDEV dhpdev, ULONG_PTR ulIgnored);
BOOL _pcl_OriginCmd(DHPDEV dhpdev, LONG* plOffsets);
// RENDERSERVICES +0x20 / +0x24: pass their arguments on to the fill routines below.
BOOL PCLOutputFillRectCommand(DHPDEV dhpdev, ULONG_PTR a, ULONG_PTR b, ULONG_PTR c, ULONG_PTR d);
BOOL PCLOutputFillRectCommand2(DHPDEV dhpdev, ULONG_PTR a, ULONG_PTR b, ULONG_PTR c, ULONG_PTR d);
// Resets the per-band object table of the soft-font download (budget
// refilled, in-use bits cleared, entries zeroed and marked free, counters 0).
void vResetDLObjects(PCL5PDEV* pdev);

// =====================================================================================
// Device record, surfaces, escapes
// =====================================================================================

DHPDEV pcl_EnablePDEV(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                      ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName,
                      HANDLE hPrinter, PVOID pExtendContext);
void pcl_CompletePDEV(DHPDEV dhpdev, HDEV hdev);
BOOL pcl_ResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew);
void pcl_DisablePDEV(DHPDEV dhpdev);
HSURF pcl_EnableSurface(DHPDEV dhpdev);
void pcl_DisableSurface(DHPDEV dhpdev);
ULONG pcl_Escape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);

BOOL FillGdiinfo(PCL5PDEV* pdev, ULONG cjCaps, ULONG* pCaps);
BOOL FillDevInfo(PCL5PDEV* pdev, ULONG cjDevInfo, DEVINFO* pdi);
BOOL FillDevdata(PCL5PDEV* pdev);
LONG DetermineGraphicsResolution(PCL5PDEV* pdev);
PVOID GetMyFont(PCL5PDEV* pdev, INT n, ULONG* pcb);
BOOL InitPFMTable(PCL5PDEV* pdev);
BOOL InitDLFONT(PCL5PDEV* pdev);
BOOL BuffInit(PCL5PDEV* pdev);
void BuffFree(PCL5PDEV* pdev);
PVOID hvMemAlloc(WORKPOOL* pool, DWORD cb);
void hvFreeMem(PCL5PDEV* pdev);
void myMemInit(MEMREC* prec);
PVOID myMemAlloc(WORKPOOL* pool, DWORD cb, MEMREC* prec);
void myMemFree(WORKPOOL* pool, MEMREC* prec);
BOOL spool_ResetDC(PCL5PDEV* pdevOld, PCL5PDEV* pdevNew);


// =====================================================================================
// Command writer: formatter, output path, PCL 5e and HP-GL/2 emitters
// =====================================================================================

// Bounded formatting into buf (cb bytes, always terminated when cb > 0):
// the number of characters stored, not counting the terminator. Output
// that does not fit is cut.
INT VSPRINTF(char* buf, size_t cb, const char* fmt, va_list ap);
INT psprintf(char* buf, size_t cb, const char* fmt, ...);

// Output path. Results: nonzero = written, 0 = the write failed.
BOOL pcl_write(PCL5PDEV* pdev, const char* psz);
BOOL WritePrinter(PCL5PDEV* pdev, const void* pv, DWORD cb);
BOOL ExpWritePrinter(PCL5PDEV* pdev, const void* pv, DWORD cb);
BOOL FlushSpoolBuf(PCL5PDEV* pdev);

// PCL 5e escapes.
BOOL Pcl_ResetCmd(PCL5PDEV* pdev);
BOOL Pcl_Copies(PCL5PDEV* pdev, INT iCopies);
BOOL Pcl_DuplexModeCmd(PCL5PDEV* pdev, INT iDuplex);
BOOL Pcl_LOffsetRegistCmd(PCL5PDEV* pdev, INT iDecipoints);
BOOL Pcl_TOffsetRegistCmd(PCL5PDEV* pdev, INT iDecipoints);
BOOL Pcl_UnitMeasureCmd(PCL5PDEV* pdev, INT iUnits);
BOOL Pcl_PaperSourceCmd(PCL5PDEV* pdev, INT iSource);
BOOL Pcl_TextParsingCmd(PCL5PDEV* pdev, INT iMethod);
BOOL Pcl_SetPatternRefPointCmd(PCL5PDEV* pdev, LONG lMode);
BOOL Pcl_RasterResolutionCmd(PCL5PDEV* pdev, INT iDpi);
BOOL Pcl_RasterPresentationModeCmd(PCL5PDEV* pdev, INT iMode);
BOOL Pcl_StartRasterGraphicsCmds(PCL5PDEV* pdev, INT cx, INT cy, INT iMode);
BOOL Pcl_CompressionMethodCmd(PCL5PDEV* pdev, INT iMethod);
BOOL Pcl_TransferByRowCmd(PCL5PDEV* pdev, INT cBytes);
BOOL Pcl_EndRasterCmd(PCL5PDEV* pdev);
BOOL Pcl_SetAnchorCmd(PCL5PDEV* pdev);
BOOL Pcl_EnterGL2ModeCmd(PCL5PDEV* pdev, INT i);
BOOL Pcl_EnterPCLModeCmd(PCL5PDEV* pdev, LONG l);
BOOL pcl_PictureFrameSizeCmd(PCL5PDEV* pdev, INT cx, INT cy);
BOOL pcl_CursorPosUniCmd(PCL5PDEV* pdev, LONG x, LONG y, BOOL bAbsolute);
BOOL pcl_PaperFormatCmd(PCL5PDEV* pdev, const SHORT* psFormat, BOOL bPageSize);
BOOL pcl_SetRasterPatternCmd(PCL5PDEV* pdev, INT i);
BOOL pcl_FormFeedCmd(PCL5PDEV* pdev);

// HP-GL/2 instructions. fl: bit 0 appends ";", bit 1 writes the first
// parameter group, bits 2 and 3 the optional further groups.
#define GLF_SEMI 0x1u
#define GLF_P1 0x2u
#define GLF_P2 0x4u
#define GLF_P3 0x8u
BOOL gl_PenWidthUnitSelCmd(PCL5PDEV* pdev, DWORD fl, LONG lUnit);
BOOL gl_PenWidthCmd(PCL5PDEV* pdev, DWORD fl, LONG lWidth, INT iPen);
BOOL gl_LineTypeCmd(PCL5PDEV* pdev, DWORD fl, INT iType, INT iLength, LONG lMode);
BOOL gl_LineAttCmd(PCL5PDEV* pdev, DWORD fl, const SHORT* psAttr);   // six words
BOOL gl_SelectPenCmd(PCL5PDEV* pdev, DWORD fl, INT iPen);
BOOL gl_TransparencyModeCmd(PCL5PDEV* pdev, DWORD fl, INT iMode);
BOOL gl_InitCmd(PCL5PDEV* pdev, DWORD fl);
BOOL gl_PixelPlaceCmd(PCL5PDEV* pdev, DWORD fl, INT iMode);
BOOL gl_InputP1P2Cmd(PCL5PDEV* pdev, DWORD fl, const LONG* plRect);  // x1, y1, x2, y2
BOOL gl_GL2ScaleCmd(PCL5PDEV* pdev, DWORD fl, const LONG* plScale, INT iType, INT iLeft, INT iBottom);
BOOL gl_CharFillModeCmd(PCL5PDEV* pdev, DWORD fl, INT iMode, LONG lEdgePen);
BOOL gl_UeserDefLineTypeCmd(PCL5PDEV* pdev, DWORD fl, INT iIndex, const char* pszPattern);

// Job steps: 1 success, -1 failure.
INT PDL_StartDoc(PCL5PDEV* pdev);
INT PDL_StartPage(PCL5PDEV* pdev);
INT PDL_EndPage(PCL5PDEV* pdev);
INT PDL_EndDoc(PCL5PDEV* pdev, INT iAbort);
INT sub_WriteJobH_DocH(PCL5PDEV* pdev);
BOOL PCLStartDoc(DHPDEV dhpdev);
BOOL PCLStartPage(DHPDEV dhpdev, LONG* plOffsets);   // {left, top} in decipoints

// Services of the command writer.
BOOL GetRenderingArea(PCL5PDEV* pdev, LONG* pcx, LONG* pcy);
BOOL SetPaperFormatCommand(SHORT* psFormat, const RENDERDEVMODE_PCL5* prdm);   // six words out
DWORD _IsSendPCLStartPageCommands(PCL5PDEV* pdev);
void GetBindingOffset(PCL5PDEV* pdev, const RENDERDEVMODE_PCL5* prdm, LONG* plTop, LONG* plLeft);
BOOL SendOffsetCommand(PCL5PDEV* pdev, const LONG* plOffsets);   // {left, top}
KITIMAGE* SetHVHTObj(PCL5PDEV* pdev, KITIMAGE* pki, BOOL bGet);
void SetHVHTRect(PCL5PDEV* pdev, RECTL* prcl, BOOL bGet);

// =====================================================================================
// Document, page and band lifecycle
// =====================================================================================

BOOL pcl_StartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
BOOL pcl_EndDoc(SURFOBJ* pso, FLONG fl);
BOOL pcl_StartPage(SURFOBJ* pso);
BOOL pcl_SendPage(SURFOBJ* pso);
BOOL pcl_StartBanding(SURFOBJ* pso, POINTL* pptl);
BOOL pcl_NextBand(SURFOBJ* pso, POINTL* pptl);
BOOL spool_init(PCL5PDEV* pdev, LPCWSTR pwszDocName);
BOOL spool_start(PCL5PDEV* pdev, SURFOBJ* pso);
BOOL spool_page_start(PCL5PDEV* pdev);
BOOL spool_page_end(PCL5PDEV* pdev, BOOL bVector);
BOOL spool_end(PCL5PDEV* pdev, FLONG fl);
void SetPDLData(PDLDATA* pctx, PCL5PDEV* pdev, SURFOBJ* pso);
BOOL wSendMonoImage(PCL5PDEV* pdev, SURFOBJ* pso);
// The first cy rows of a one-bit band (0 ink) as raster at the output
// context's origin (pdl.ptlOrigin) on the sheet; rows without ink are left out.
BOOL SendMonoRows(PCL5PDEV* pdev, SURFOBJ* pso, LONG cy);
// Raster pages laid out at a scale (pages per sheet, zoom): the band's
// first cy rows, the page's rows top to top + cy - 1 (a 24-bit band the
// engine drew, or a one-bit one), scaled into the page's cell at the
// PDEV's scale and offsets, cut to the sheet's printable area and halftoned
// once. A page goes through in one pass, from the band at row 0 to the band
// with its last row; marks drawn after the band flush take the watermark's
// density. FALSE when memory is short or the band is not one of the page.
BOOL SendScaledRows(PCL5PDEV* pdev, SURFOBJ* pso, LONG top, LONG cy);
// Ends a scaling pass that is under way (frees its memory).
void vEndRasterLayout(PCL5PDEV* pdev);
// The form on pages laid out at a scale (formlayout.cpp). Whether the
// pages are laid out at a scale (several pages a sheet, the zoom): the form
// then goes into each logical page's cell instead of running its macro
// once a sheet.
BOOL bFormFollowsLayout(const PCL5PDEV* pdev);
// At the start of each logical page of such a layout, the page's scale and
// offsets set: the form's page (read once per job from the form file) into
// the page's cell at its scale, under the page's drawing. A form that
// cannot be read places nothing; FALSE only when its raster could not be
// sent.
BOOL PlaceFormOnPage(PCL5PDEV* pdev);
// Gives the form's page back; the next job reads its form again.
void vFreeFormPage(PCL5PDEV* pdev);
// Reads the raster graphics of a form (a macro of this renderer's raster
// output) onto a one-bit page of cx x cy dots (1 white, 0 ink; lDelta bytes
// a row) at lDpi: the raster at its place and resolution, everything else
// passed over. FALSE only for bad arguments or memory short.
BOOL bReadFormRaster(const BYTE* pb, DWORD cb, LONG lDpi, BYTE* pbBits, LONG cx, LONG cy, LONG lDelta);
// The gray (255 white) of a pattern brush as the renderer realises it (the
// share of its halftoned dots); FALSE for a solid brush or none.
BOOL bPatternTone(BRUSHOBJ* pbo, BYTE* pbGray);
// The colour mapping of the drawing call under way on the raster page the
// engine draws (print in black): its colours mapped as the vector output
// maps the colours it writes, while the density flag is set; a one-bit
// page shows only mapped colours that are black or white, a colour the
// engine dithered for it known by its dither cell (bDitheredBrushGray).
PAGEMAP RasterPageMap(PCL5PDEV* pdev, SURFOBJ* pso);
// The gray of a brush that is a colour the engine dithered for a one-bit
// page (its realised pattern one of pcl_DitherColor's cells: the gray of
// that cell's level); FALSE for a solid brush or another pattern.
BOOL bDitheredBrushGray(BRUSHOBJ* pbo, BYTE* pbGray);
// Where the band being drawn on pso lies on the page: its origin while pso
// is the renderer's banding surface, else (0, 0).
POINTL BandOrigin(const PCL5PDEV* pdev, const SURFOBJ* pso);
BOOL make_rastercheck_data(SURFOBJ* pso, BYTE* pbRowFlags, RECTL* prclBox);
BOOL tmn_StartPage(PCL5PDEV* pdev);
BOOL tmn_PaperUnity(PCL5PDEV* pdev);

// =====================================================================================
// Drawing operations, graphics state, layout, fonts, patterns, stamp, brushes
// =====================================================================================

// Drawing entries. [weak default: the engine's Eng call on the surface]
BOOL pcl_CopyBits(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst, POINTL* pptlSrc);
BOOL pcl_BitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
                POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4);
BOOL pcl_StretchBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                    COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDst, RECTL* prclSrc, POINTL* pptlMask,
                    ULONG iMode);
// A shade: the engine draws it, with its vertices in the front's mapped colours.
BOOL pcl_GradientFill(SURFOBJ* psoDst, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex, PVOID pMesh,
                      ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode);
BOOL pcl_StrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrush,
                    LINEATTRS* pla, MIX mix);
BOOL pcl_FillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrush, MIX mix,
                  FLONG flOptions);
BOOL pcl_StrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                           LINEATTRS* pla, BRUSHOBJ* pboFill, POINTL* pptlBrush, MIX mixFill, FLONG flOptions);
BOOL pcl_TextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                 BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);
ULONG pcl_GetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo);                     // [weak default: FO_GLYPHBITS]
BOOL pcl_RealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask, XLATEOBJ* pxlo,
                      ULONG iHatch);                                       // [weak default: FALSE]
ULONG pcl_DitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul);  // [weak default: DCR_SOLID]

// Fill routines behind RENDERSERVICES +0x20 and +0x24. [weak default: TRUE, nothing drawn]
BOOL _PCLOutputFillRectCommand(PCL5PDEV* pdev, RECTL* prcl, MIX mix, const BYTE* pbPattern8, RECTL* prclClip);
BOOL PCLOutputFillRectCommand2(PCL5PDEV* pdev, RECTL* prcl, const BYTE* pbPattern8);

// Raster operation and monochrome image framing. [weak defaults: set_rop_command
// writes nothing; init_comp_command / finish_comp_command as described for
// the band output]
BOOL set_rop_command(PCL5PDEV* pdev, ULONG rop4);
BOOL init_comp_command(PCL5PDEV* pdev, RECTL* prcl);
BOOL finish_comp_command(PCL5PDEV* pdev);

// HP-GL/2 state. [weak defaults: InitPclinfo / SetPclinfo prepare the record
// and write the page defaults; EndPclinfo clears the active flag; FreePclinfo
// frees the pattern cache and work buffer]
BOOL InitPclinfo(PCLINFO* pinfo, PCL5PDEV* pdev);
BOOL SetPclinfo(PCLINFO* pinfo, PCL5PDEV* pdev);
void EndPclinfo(PCLINFO* pinfo);
void FreePclinfo(PCLINFO* pinfo);
BOOL EnterGL2Mode(PCLINFO* pinfo);
BOOL EnterPclMode(PCLINFO* pinfo);
BOOL PCL_command(PCLINFO* pinfo, const char* fmt, ...);
BOOL ESC_command(PCLINFO* pinfo, const char* fmt, ...);
BOOL setsolidcolor(PCLINFO* pinfo, ULONG rgb, INT iUsage);   // rgb: R in the low byte
BOOL PW_command(PCLINFO* pinfo, LONG lWidth);
BOOL LA_command(PCLINFO* pinfo, LONG lKind, FLOATL eValue);
BOOL LT_command(PCLINFO* pinfo, LONG lType, LONG lLength);
BOOL FT_command(PCLINFO* pinfo, LONG lType, LONG lOption);
BOOL SV_command(PCLINFO* pinfo, LONG lType, LONG lOption);
BOOL IW_command(PCLINFO* pinfo, RECTL* prcl);

// Downloaded-pattern cache reset: buffers freed, ids back to 1.
void InitPatternCache(PCLINFO* pinfo);
// Standard hatch patterns for the engine (vector output). [weak default: none]
BOOL RegisterHatchPattern(PCL5PDEV* pdev, ULONG cPatterns, HSURF* phsurf);

// Layout and N-up. [weak defaults: 10000, no cells, TRUE]
void InitDEVSTATE(PCL5PDEV* pdev);
DWORD GetScaling(PCL5PDEV* pdev);
// Settings the layout divides by are checked at enable; a size of 0 falls
// back to 1-up at the paper's size (FALSE when a fall-back was made).
BOOL bValidateLayoutSettings(PCL5PDEV* pdev);
BOOL tmn_BorderLines(PCL5PDEV* pdev);
BOOL ResetThumbnail(PCL5PDEV* pdevNew, PCL5PDEV* pdevOld);

// Text stamp. [weak default: init_watermark writes nothing]
BOOL init_watermark(PCL5PDEV* pdev);
// Row encoders of adaptive compression: {method, length high, length low, data}.
DWORD wtm_mode2out2(const BYTE* pbRow, DWORD cb, const BYTE* pbSeed, BYTE* pbOut, BOOL bInvert);
DWORD wtm_compressadaptive2(const BYTE* pbRow, DWORD cb, const BYTE* pbSeed, BYTE* pbOut, BOOL bInvert);

// The optional-feature context: null asks the host's own query
// (HV5E_QueryExtendInfo); otherwise its function answers every request,
// the error reports included.
using PFN_QueryExtendInfo = DWORD (*)(EXTENDINFO* pInfo, PVOID pv);
struct EXTENDQUERYCTX {
    PFN_QueryExtendInfo pfnQuery;
    PVOID pv;
};

// Font substitution table of escape 0x7FFFFFEA: builds the table from the
// sender's block (cb / 180 entries); frees it.
BOOL bSetFontSubst(PCL5PDEV* pdev, const BYTE* pb, ULONG cb);
void vFreeFontSubst(PCL5PDEV* pdev);
