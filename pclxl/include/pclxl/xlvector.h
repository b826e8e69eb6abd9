// The vector half of the PCL XL writer: the renderer's own device transform
// and the routines that draw in sheet coordinates, path conversion, the
// graphics-state cache with the clip cache, brushes, pens, raster patterns
// and the ROP analysis, and the line attributes of strokes.
//
// Coordinates. The renderer does not use the printer's page scale: a device
// value v maps to T(v) = trunc(v x S / 10000) + O (S = lPageScale, O the low
// 16 bits of lOriginX / lOriginY), computed in 64 bits. Everything written as
// a 16-bit coordinate goes through XlCoord16, which clamps to the sint16
// range instead of wrapping; paths whose points leave that range are clipped
// geometrically against a rectangle around the page (see xl_HandlePath).
//
// Results follow the writer: 1 when everything was written, 0 otherwise.
#pragma once

#include "pclxl/xlwriter.h"
#include "renderfw/renderfw.h"

// ---- device transform and sheet drawing -----------------------------------------------------

// T(v) for one axis (0 x, 1 y), 64-bit.
LONGLONG XlTransform(const XLPDEV* pdev, LONGLONG v, int axis);
// A coordinate as a 16-bit value: clamped to -32768..32767, never wrapped.
SHORT XlCoord16(LONGLONG v);
// A length under the scale (no origin): trunc(v x S / 10000), 64-bit.
LONGLONG XlScaleLength(const XLPDEV* pdev, LONGLONG v);

// Transforms the rectangle in place, each value clamped to 16 bits; widens a
// zero-width or zero-height rectangle by one pixel unless the exact-rectangle
// flag (ulRopUsesDest) is set.
void PhD_TransRect(const XLPDEV* pdev, RECTL* prcl);
// The same with 32-bit results (saturated).
void PhD_TransRectL(const XLPDEV* pdev, RECTL* prcl);
BOOL PhD_Rectangle(XLPDEV* pdev, const RECTL* prcl);
BOOL PhD_RectanglePath(XLPDEV* pdev, const RECTL* prcl);
BOOL PhD_SetClipRectangle(XLPDEV* pdev, const RECTL* prcl);
// Frame styles 1 to 4 (dash tables), 5 refused (0), others solid.
BOOL PhD_SetCosmeticLineAttrs(LINEATTRS* pla, LONG lWidth, LONG lStyle);
BOOL PhD_HandlePhDLineAttrs(XLPDEV* pdev, const LINEATTRS* pla);
// Polylines and rectangle outlines in sheet coordinates (no transform).
BOOL PhD_StrokePhDLines(XLPDEV* pdev, const POINTL* pptl, ULONG count, ULONG ulColor, const LINEATTRS* pla,
                        MIX mix);
BOOL PhD_StrokePhDRects(XLPDEV* pdev, const RECTL* prcl, ULONG count, ULONG ulColor, const LINEATTRS* pla,
                        MIX mix);

// ---- paths ---------------------------------------------------------------------------------

// The clip-path copy limit.
#define XL_CLIPCOPY_MAX 0x100000u
// The rectangle (device units, both axes) a path leaving the 16-bit range is
// clipped against; it holds every page with room to spare and is at most
// 32,767 wide, so every delta inside it fits 16 bits.
#define XL_PATHCLIP_MIN (-2048)
#define XL_PATHCLIP_MAX 30719

// NewPath, then the path's subpaths as SetCursor, LineRelPath/BezierRelPath
// runs and CloseSubPath. pSave (optional, with pbBuffer) receives a copy of
// the records for the clip cache; pbSegments (optional) 1 when a segment
// was written. A Bézier record not a multiple of 3 fails with last error 87.
BOOL xl_HandlePath(XLPDEV* pdev, PATHOBJ* ppo, CLIPPATHSAVE* pSave, BOOL* pbSegments);
// One polyline of absolute device points (cut to 16 bits) as byte and word
// runs from the current point; used by the sheet-coordinate strokes.
BOOL xl_WriteLineRuns(XLPDEV* pdev, SHORT x0, SHORT y0, const POINTL* pptl, ULONG count);

// ---- graphics-state cache and clip ----------------------------------------------------------

BOOL CGS_Reset(XLPDEV* pdev);
// The graphics-invalidation service: marks the pen, brush and line entries unknown.
void CGS_Invalidate(XLPDEV* pdev);
BOOL CGS_SetROP(XLPDEV* pdev, BYTE bRop3);
BOOL CGS_SetFillMode(XLPDEV* pdev, BYTE bMode);
BOOL CGS_SetPenWidth(XLPDEV* pdev, LONG lWidth);
BOOL CGS_SetLineJoin_NT4_2(XLPDEV* pdev, BYTE bJoin);
BOOL CGS_SetLineCap_NT4_2(XLPDEV* pdev, BYTE bCap);
BOOL CGS_SetMiterLimit_NT4(XLPDEV* pdev, LONG lLimit);
BOOL CGS_SetLineDash_NT4(XLPDEV* pdev, const USHORT* pus, ULONG count, ULONG ulOffset);
BOOL CGS_SetSourceTxMode(XLPDEV* pdev, USHORT usMode);
BOOL CGS_SetPaintTxMode(XLPDEV* pdev, USHORT usMode);
// 0 for an inconsistent request (nothing written, cache unchanged).
BOOL CGS_SetColorSpace_NT4(XLPDEV* pdev, const COLORSP* pcs);
// The current colour space (palette pointer into the cache); palette bytes.
ULONG CGS_GetColorSpace_NT4(XLPDEV* pdev, COLORSP* pcs);
BOOL CGS_SetBrushSource_Null_NT4(XLPDEV* pdev);
BOOL CGS_SetPenSource_Null_NT4(XLPDEV* pdev);
BOOL CGS_SetBrushSource_Patt_NT4(XLPDEV* pdev, ULONG ulId);
BOOL CGS_SetPenSource_Patt_NT4(XLPDEV* pdev, ULONG ulId);
BOOL CGS_SetBrushSource_Solid_NT4(XLPDEV* pdev, ULONG ulColor);
BOOL CGS_SetPenSource_Solid_NT4(XLPDEV* pdev, ULONG ulColor);
// The name is kept to 31 characters.
BOOL CGS_SetFont(XLPDEV* pdev, const char* pszName, SHORT sSuffix, double dSize, USHORT usSymbolSet);
BOOL CGS_SetCharAngle(XLPDEV* pdev, SHORT sAngle);
BOOL CGS_SetCharScale(XLPDEV* pdev, float x);
BOOL CGS_SetCharShear(XLPDEV* pdev, float x, float y);
BOOL CGS_SetCharBoldValue(XLPDEV* pdev, float value);
BOOL CGS_SetCharSubMode(XLPDEV* pdev, BYTE bMode);
BOOL CGS_SetCharAttributes(XLPDEV* pdev, BYTE bMode);

BOOL CGS_SetClipToPage_NC(XLPDEV* pdev);
BOOL CGS_SetClipRectangle_NC_4(XLPDEV* pdev, const RECTL* prcl, ULONG ulUniq);
BOOL CGS_SetClipReplace_NC_4(XLPDEV* pdev, ULONG ulKind, const CLIPPATHSAVE* pSave, ULONG ulUniq);
BOOL CGS_CheckClipState_NT4_4(XLPDEV* pdev, ULONG ulKind, const RECTL* prcl, PATHOBJ* ppo);
BOOL CheckiUniqState_NT4(XLPDEV* pdev, ULONG ulComplexity, ULONG ulUniq);
// prclBound (optional) is reduced for rectangle clips (the caller then draws unclipped).
BOOL xl_HandleClip(XLPDEV* pdev, CLIPOBJ* pco, RECTL* prclBound);

// ---- ROP, brushes, patterns -------------------------------------------------------------------

#define XL_ROP_UNSUPPORTED 0xFF00u
#define ROPUSE_SOURCE 0xD4
#define ROPUSE_PATTERN 0xE8

// Operand-use entry (algebraic normal form terms) of a ROP3.
BYTE XlRopUse(BYTE bRop3);
// ROP3 of an R2 code (1..16; 0 and others as the table).
BYTE XlMixRop3(ULONG r2);
ULONG xl_HandleRop4(XLPDEV* pdev, ULONG rop4);
ULONG xl_HandleMix(XLPDEV* pdev, MIX mix);
BOOL xl_HandleBrush(XLPDEV* pdev, BRUSHOBJ* pbo, BOOL bImage);
BOOL xl_HandlePen(XLPDEV* pdev, BRUSHOBJ* pbo);
USHORT xl_DefinePatIndex(XLPDEV* pdev);
XLRBRUSH* xl_FindDownloadedPattern(XLPDEV* pdev, BRUSHOBJ* pbo);
XLRBRUSH* xl_DefinePattern(XLPDEV* pdev, BRUSHOBJ* pbo);
BOOL xl_DownloadPattern(XLPDEV* pdev, XLRBRUSH* prb, XLATEOBJ* pxlo);
BOOL sub_RealizeWTMBrush(XLPDEV* pdev, BRUSHOBJ* pbo);
// 1 (DCR_DRIVER) with 32 rows of 4 bytes in pvCell, or 2 (DCR_HALFTONE).
ULONG Raster_DitherColor(XLPDEV* pdev, ULONG iMode, ULONG rgb, ULONG* pulCell);
const BYTE* GetDithPattern(XLPDEV* pdev, ULONG level);
// The thresholds of that dither in gray (8 x 8, rows top to bottom): a dot
// of gray g is black where g is below its threshold, as the cell of g / 4.
const BYTE* XlDitherThresholds();
// The level of the dither cell a one-bit pattern repeats (8 rows of its
// first byte, across the pattern's bytes and rows), or -1.
LONG XlDitherLevelOf(const SURFOBJ* psoPattern);
// Raster output (settings byte 45 is 1): the engine draws the page and
// realises its brushes for it.
inline BOOL bXlRasterOutput(const XLPDEV* pdev) { return pdev->rdm.bGraphicsMode == 1; }
BOOL RegisterHatchPattern(XLPDEV* pdev, ULONG count, HSURF* phsurf);
// Releases the hatch surfaces (PDEV end).
void UnregisterHatchPattern(XLPDEV* pdev);

// ---- line attributes ----------------------------------------------------------------------------

// The device length of a world length: the Euclidean length of the
// transformed vector (length, 0), rounded.
LONG sub_TransWORLDtoDEVICE(FLOATL length, XFORMOBJ* pxo);
BOOL xl_HandleLineAttrs(XLPDEV* pdev, const LINEATTRS* pla, XFORMOBJ* pxo);

// ---- images (the part the patterns need) -----------------------------------------------------

#define IMGC_NONE 1
#define IMGC_RLE 2
#define IMGC_DELTAROW 4
#define IMGF_RASTPATTERN 0x100
#define IMGF_EXPAND 0x10000
#define IMGF_SRC32 0x20000
#define IMGF_SRC16 0x40000

// The front's colour mapping of one colour (unchanged without a callback).
ULONG ColorScale(BYTE r, BYTE g, BYTE b, XLPDEV* pdev);
// The gray level of a colour through the front's colour mapping (the
// framework's GrayScaleEX of renderfw/renderfw.h).
inline INT GrayScaleEX(BYTE r, BYTE g, BYTE b, XLPDEV* pdev) {
    return GrayScaleEX(r, g, b, pdev ? pdev->core.cb.pfnMapColors : nullptr, pdev ? pdev->pFrontPdev : nullptr);
}
ULONG xl_CreateColorSpace(XLPDEV* pdev, COLORSP* pcs, XLATEOBJ* pxlo, ULONG bpp);
BOOL xl_HandleXlate(XLPDEV* pdev, XLATEOBJ* pxlo, ULONG bpp);
BOOL xl_DefineBitmap(XLPDEV* pdev, SURFOBJ* psoSrc, XLATEOBJ* pxlo, const COLORSP* pcsExpand,
                     const RECTL* prclDest, const RECTL* prclSrc, ULONG ulPixelOrder, ULONG ulPatternId,
                     ULONG flFlags);

// ---- the rest of the image writer -----------------------------------------------------------

// 1, 4, 8, 16, 24 or 32 for BMF_1BPP .. BMF_32BPP, else 0.
ULONG sub_GetBitsPixel(ULONG iBitmapFormat);
// 1 when the records differ (space, depth, entries, palette contents).
BOOL sub_compCOLORSP(const COLORSP* pcsA, const COLORSP* pcsB);
BOOL GrayScaleStatusCheckEX(XLPDEV* pdev);
// PackBits of count bytes (dst holds PACKBITS_MAXOUT(count)); bytes written.
ULONG RunLengthEncoding(BYTE* dst, const BYTE* src, ULONG count);
// Moves a row of cBytes bytes `shift` bits (1..7) to the left; the last
// byte is filled with zero bits.
void vShiftAndCopy(BYTE* dst, const BYTE* src, ULONG cBytes, ULONG shift);
// The image entry of the drawing code: prclDest in device units before the
// device transform, prclSrc in source pixels (inside the source), pbo may be
// null. Compression by protocol class (RLE up to 2.0, delta row above).
BOOL xl_CommonBlt(XLPDEV* pdev, SURFOBJ* psoSrc, XLATEOBJ* pxlo, const RECTL* prclDest, const RECTL* prclSrc,
                  BRUSHOBJ* pbo);
// xl_CommonBlt in sheet coordinates (scale 10000, origins 0, restored after).
BOOL PhD_CommonBlt(XLPDEV* pdev, SURFOBJ* psoSrc, XLATEOBJ* pxlo, const RECTL* prclDest, const RECTL* prclSrc,
                   BRUSHOBJ* pbo);
// The 8 x 8 pattern fill of the front (pbRows: 8 rows of 4 bytes, the
// first byte of each holding the row's pixels), cut to the clip rectangle
// when one is given; an empty intersection draws nothing. FALSE for a
// missing argument or a mix PCL XL cannot express.
BOOL xl_OutputFillRectCommand(XLPDEV* pdev, const RECTL* prcl, MIX mix, const BYTE* pbRows, const RECTL* prclClip);

// ---- raster output ----------------------------------------------------------------------------

// The destination clipped (prclClip optional) and the source rectangle at
// pptlSrc moved with it, both cut to the source size with the destination
// following each source edge. 1 when something remains to copy.
BOOL sub_ModifyCopyRect(RECTL* prclDestOut, RECTL* prclSrcOut, const RECTL* prclDest, const POINTL* pptlSrc,
                        const RECTL* prclClip, const SIZEL* psizlSrc);
// 0 when the destination misses the clip rectangle; the rectangles unchanged.
BOOL sub_ModifyStretchRect(RECTL* prclDestOut, RECTL* prclSrcOut, const RECTL* prclDest, const RECTL* prclSrc,
                           const RECTL* prclClip);
// The settings byte (RENDERDEVMODE_PCLXL offset) whose value 1 mirrors the
// band images of a monochrome device.
#define XL_RDM_MIRROR 57
// Sends a band surface drawn by the engine as an image at prclDest (page
// pixels): ROP 0 becomes 0xCCCC with text drawn as graphics, else 0x8888.
// With the mirror setting on a monochrome device the rows of a one-bit band
// are reversed in place and the band shows mirrored within prclDest.
// 0 when refused, else the image writer's result.
BOOL Raster_SendBandImage(XLPDEV* pdev, SURFOBJ* psoBand, const RECTL* prclDest, ULONG rop4);
// The colour page of raster output (XLPDEV bColourPage): the page
// rows [ulFirst, ulFirst + ulRows), the first rows of the 24-bit surface,
// scaled into the page's place on the sheet at the device transform's
// scale and origin, halftoned once with the dither of Raster_DitherColor at
// the sheet's phase and sent as band images with rop4 (0 as for
// Raster_SendBandImage); bInk (255 full) lightens the marks. Row 0 starts a
// pass, the page's last row ends it. A page enlarged by the transform is
// halftoned at its own size and sent under the transform.
BOOL Raster_SendScaledRows(XLPDEV* pdev, SURFOBJ* pso, ULONG ulFirst, ULONG ulRows, ULONG rop4, BYTE bInk);
// Ends a pass that is under way (frees its memory).
void Raster_EndScaledRows(XLPDEV* pdev);
// A whole page image (one bit a dot, 0 ink; or 24 bits) laid out at its size
// or smaller: scaled into its place on the sheet at the device transform's
// scale and origin in one pass of its own, halftoned once and sent as band
// images with rop4, as the colour page is. FALSE for a page the transform
// enlarges, when memory is short or a send fails.
BOOL Raster_SendScaledPage(XLPDEV* pdev, SURFOBJ* pso, ULONG rop4);
// Rows of a band of the halftoned stretch of vector mode for a destination
// of the given size: ((2,097,152 / width) / 24) x 24, at most the height and
// at least one row; 0 for an empty destination.
ULONG XlHalftoneBandRows(ULONG ulWidth, ULONG ulHeight);
// The halftoned stretch of vector mode: the source is stretched into
// prclDest (device units) band by band through a kit session, halftoned to
// one bit and each band sent as an image. prclClip may be null (then the
// destination). 1 when nothing is visible; FALSE without a kit session, so
// that the caller's fallback draws; else the result of the last band.
BOOL Raster_HalftoneBlt(XLPDEV* pdev, SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                        COLORADJUSTMENT* pca, const RECTL* prclDest, const RECTL* prclClip, const RECTL* prclSrc,
                        const POINTL* pptlMask, BRUSHOBJ* pbo, ULONG iMode);
