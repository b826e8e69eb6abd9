// Brushes, patterns and raster output of the PCL 5e renderer: the
// downloaded-pattern cache and pattern selection, halftoning of brush
// images, the bit-block transfer and stretch workers that send bitmaps as
// PCL raster graphics, the scanline converters, the ROP tables and the
// rectangle and clip helpers; brush realisation, colour dithering and the
// hatch surfaces.
#pragma once

#include "pcl5e/pcl5api.h"

// ---- realised brush ------------------------------------------------------------------------

// The record DrvRealizeBrush leaves with the engine (BRUSHOBJ_pvAllocRbrush):
// this header, the 1-bpp image, 4 unused bytes, then the colour table.
#pragma pack(push, 1)
struct REALBRUSH {
    DWORD cbTotal;       // bytes of the whole record
    LONG cx;             // 4 x pattern width
    LONG cy;             // 4 x pattern height
    DWORD cbImage;       // ((cx + 7) / 8) x cy
    DWORD iFormat;       // 1: one bit per pixel
    DWORD iRowOrder;     // 1: top-down
    DWORD dwReserved;    // 0
    DWORD cColors;       // entries of the colour table
    DWORD dpColorTable;  // bytes from the record's start: cbImage + 44
    DWORD iKind;         // hatch index given to DrvRealizeBrush; 6 = solid colour
    BYTE abImage[1];     // cbImage bytes
};
#pragma pack(pop)
#define REALBRUSH_HEADER 40u
#define REALBRUSH_KIND_SOLID 6
static_assert(offsetof(REALBRUSH, abImage) == REALBRUSH_HEADER);

inline const BYTE* RealBrushImage(const REALBRUSH* prb) { return reinterpret_cast<const BYTE*>(prb) + REALBRUSH_HEADER; }
inline const ULONG* RealBrushColors(const REALBRUSH* prb) {
    return reinterpret_cast<const ULONG*>(reinterpret_cast<const BYTE*>(prb) + prb->dpColorTable);
}

// ---- patterns ------------------------------------------------------------------------------

// Usage kinds of SelectPattern.
#define PATUSE_FT 1   // HP-GL/2 fill type
#define PATUSE_PCL 2  // PCL current pattern
#define PATUSE_SV 3   // HP-GL/2 screened vector
#define PATLEVEL_BRUSH 0xFFFF
#define DLPATTERN_NONE 0xFFFF

// Level: gray 0..255 or PATLEVEL_BRUSH; size in pixels. Always 0.
INT SelectPattern(PCL5PDEV* pdev, INT iKind, INT iLevel, SIZEL* psizl, const BYTE* pbBits);
// The id the pattern was downloaded under; 0 when nothing could be sent.
INT DownloadPattern(PCL5PDEV* pdev, const BYTE* pbBits, const SIZEL* psizl, INT iLevel);
// 1-based number of the cached pattern equal to the bits, DLPATTERN_NONE when none.
ULONG SearchDLPattern(PCLINFO* pinfo, const BYTE* pbBits, const SIZEL* psizl, ULONG ulKind);
void MakeDevicePattern(PCL5PDEV* pdev, const BYTE* pbGray, const SIZEL* psizlImage, BYTE* pbOut,
                       const SIZEL* psizlOut);
void MakePattern_x1_halftone(PCL5PDEV* pdev, BYTE* pbOut, const BYTE* pbGray, const SIZEL* psizl);
void MakePattern_xN_halftone(PCL5PDEV* pdev, BYTE* pbOut, const SIZEL* psizlOut, const BYTE* pbGray,
                             const SIZEL* psizlImage);
// Selects the brush: a realised brush when its solid colour is 0xFFFFFFFF
// (kind 6: colour-table entry 1 as a solid colour; else its image as a
// user pattern), else the solid colour; usage 50, 8 or 32.
void ChooseBrush(PCL5PDEV* pdev, ULONG iSolidColor, const REALBRUSH* prb, INT iUsage);
// The matrix of the current halftone mode (8 x 8, rows top to bottom).
const BYTE* BrushMatrix(PCL5PDEV* pdev);

// ---- ROPs ----------------------------------------------------------------------------------

#define ROPF_SOURCE 0x11
#define ROPF_PATTERN 0x22
#define ROPFORM_MIX 2
#define ROPFORM_ROP3 3
#define ROPFORM_ROP4 4
BYTE mapbinaryrop(ULONG iMix);
ULONG CheckRop4(ULONG rop4);
void SetRopCode(PCL5PDEV* pdev, ULONG ulValue, INT iForm, INT iSrcKind, INT iPatKind);
void CallRopCommand(PCL5PDEV* pdev, ULONG rop3, INT iSrcKind, INT iPatKind);
// `ESC*l%dO`, sent only when it differs from the last one.
void RopEscCommand(PCL5PDEV* pdev, ULONG rop3);

// ---- rectangles, clipping, coordinates -------------------------------------------------------

#define CLIPENUM_MAX 50
struct CLIPENUM {   // 804 bytes: a count and up to 50 rectangles
    ULONG c;
    RECTL arcl[CLIPENUM_MAX];
};
static_assert(sizeof(CLIPENUM) == 804);

void SetRectl(RECTL* prcl, LONG l, LONG t, LONG r, LONG b);
void set_rect_empty(RECTL* prcl);
BOOL is_rect_empty(const RECTL* prcl);
BOOL equal_rect(const RECTL* a, const RECTL* b);
BOOL IntersectRectl(RECTL* prclOut, const RECTL* a, const RECTL* b);
INT BeginCliping(CLIPOBJ* pco);
INT HV5E_EnumClipingRegion(CLIPOBJ* pco, CLIPENUM* pce);
void OptimizeClipRegion(CLIPENUM* pce);
void ScalePoints(PCL5PDEV* pdev, POINTL* pptl);
void ScaleRect(PCL5PDEV* pdev, RECTL* prcl);
// Scales by lScale / 10000; a rectangle that collapses is widened to one
// pixel unless the ROP uses the destination.
void ScaleRectBy(PCL5PDEV* pdev, RECTL* prcl, LONG lScale);
void SetPosition(PCL5PDEV* pdev, const POINTL* pptl);
void SetClipRegion(PCL5PDEV* pdev, const RECTL* prcl);
void FillRectangle(PCL5PDEV* pdev, const RECTL* prcl);

// ---- gray levels -----------------------------------------------------------------------------

INT GrayScale(const BYTE* pbRGB, PCL5PDEV* pdev);      // bytes R, G, B
INT SwapGrayScale(const BYTE* pbBGR, PCL5PDEV* pdev);  // bytes B, G, R
// pdev: the PCL5PDEV (or null); same type as HVRASHOST.pfnGrayScaleEX.
INT GrayScaleEX(BYTE r, BYTE g, BYTE b, PVOID pdev);
BOOL GrayScaleStatusCheckEX(SURFOBJ* pso);
void DoXflip8(BYTE* pbRow, DWORD cb);

// ---- raster transfers ------------------------------------------------------------------------

#define BYTEORDER_RGB 4
#define BYTEORDER_BGR 8

BOOL _pcl_BitBlt(PCL5PDEV* pdev, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                 RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4);
BOOL _pcl_StretchBlt(PCL5PDEV* pdev, SURFOBJ* psoDst, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                     XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDst, RECTL* prclSrc,
                     POINTL* pptlMask, ULONG iMode);
INT SendSurface(PCL5PDEV* pdev, const POINTL* pptlDev, SURFOBJ* psoSrc, const RECTL* prclSrc,
                const RECTL* prclVisible, INT iByteOrder, XLATEOBJ* pxlo);
INT DrvSendSurface(PCL5PDEV* pdev, const POINTL* pptlDev, SURFOBJ* psoSrc, const RECTL* prclSrc,
                   const RECTL* prclVisible, INT iByteOrder, XLATEOBJ* pxlo);
INT DrvStretchSurface(PCL5PDEV* pdev, const POINTL* pptlDev, SURFOBJ* psoSrc, const RECTL* prclSrc,
                      INT iByteOrder, XLATEOBJ* pxlo);
void CreateStretchInfo(PCL5PDEV* pdev, const RECTL* prclDst, const RECTL* prclSrc, const RECTL* prclBounds);
// Byte order of a source for the converters (4 or 8), 0 for an unsupported format.
INT SourceByteOrder(SURFOBJ* pso, XLATEOBJ* pxlo, BOOL bStretch);

// Scanline converters. 1:1: cPixels pixels from column xSrc of the row into
// a 1-bpp row (1 = black) with the halftone phase of device position
// (xDev, yDev). Stretched: for each output pixel the source column
// plSrcCol[i], one gray byte (255 = white).
struct RASCVT {
    PCL5PDEV* pdev;
    XLATEOBJ* pxlo;
    INT iByteOrder;
    const BYTE* pbMatrix;
    BOOL bMap;          // colours go through the front end's colour mapping
    BOOL bLut;          // abGray holds the gray of every palette index
    BYTE abGray[256];
};
// Fills a converter context for a source format (1 to 32 bits per pixel).
void InitRasCvt(RASCVT* pc, PCL5PDEV* pdev, XLATEOBJ* pxlo, INT iByteOrder, ULONG iFormat);
typedef void (*PFN_HALFTONECVT)(const RASCVT* pc, const BYTE* pbRow, LONG xSrc, DWORD cPixels, BYTE* pbOut,
                                LONG xDev, LONG yDev);
typedef void (*PFN_GRAYCVT)(const RASCVT* pc, const BYTE* pbRow, const LONG* plSrcCol, DWORD cPixels,
                            BYTE* pbGray);
void HalftoneMono1BPP(const RASCVT*, const BYTE*, LONG, DWORD, BYTE*, LONG, LONG);
void Halftone4BPP(const RASCVT*, const BYTE*, LONG, DWORD, BYTE*, LONG, LONG);
void HalftoneColor8BPP(const RASCVT*, const BYTE*, LONG, DWORD, BYTE*, LONG, LONG);
void Halftone16BPP(const RASCVT*, const BYTE*, LONG, DWORD, BYTE*, LONG, LONG);
void Halftone24BPP(const RASCVT*, const BYTE*, LONG, DWORD, BYTE*, LONG, LONG);
void Halftone32BPP(const RASCVT*, const BYTE*, LONG, DWORD, BYTE*, LONG, LONG);
void GrayStretchMono1BPP(const RASCVT*, const BYTE*, const LONG*, DWORD, BYTE*);
void GrayStretch4BPP(const RASCVT*, const BYTE*, const LONG*, DWORD, BYTE*);
void GrayStretchColor8BPP(const RASCVT*, const BYTE*, const LONG*, DWORD, BYTE*);
void GrayStretch16BPP(const RASCVT*, const BYTE*, const LONG*, DWORD, BYTE*);
void GrayStretch24BPP(const RASCVT*, const BYTE*, const LONG*, DWORD, BYTE*);
void GrayStretch32BPP(const RASCVT*, const BYTE*, const LONG*, DWORD, BYTE*);

// Widest and tallest piece of one raster transfer in pixels: the raster
// commands carry 16-bit signed sizes. Larger visible parts are sent as
// several transfers side by side and one below the other.
#define RASTER_PIECE_PIXELS 32767
#define RASTER_PIECE_ROWS 32767

// ---- brush realisation -----------------------------------------------------------------------

struct PATSURF {   // a surface-like record over a pool buffer
    LONG cx;
    LONG cy;
    DWORD cjBits;
    BYTE* pvBits;
    BYTE* pvScan0;
    LONG lDelta;
    ULONG iFormat;
    ULONG iRowOrder;  // 1 top-down, 2 bottom-up
};

BOOL FillSurfObj(PCL5PDEV* pdev, PATSURF* ps, LONG cx, LONG cy, LONG cbRow, ULONG iFormat, ULONG iRowOrder,
                 MEMREC* prec);
BOOL StretchAndHalftonePattern(PCL5PDEV* pdev, PATSURF* psOut, SURFOBJ* psoPattern, XLATEOBJ* pxlo, INT iShift,
                               MEMREC* prec);
BYTE HV5E_Convert1to8BPP(PCL5PDEV* pdev, const BYTE* pbRow, LONG x, XLATEOBJ* pxlo);
BYTE HV5E_Convert4to8BPP(PCL5PDEV* pdev, const BYTE* pbRow, LONG x, XLATEOBJ* pxlo);
BYTE HV5E_Convert8to8BPP(PCL5PDEV* pdev, const BYTE* pbRow, LONG x, XLATEOBJ* pxlo);
BYTE HV5E_Convert24to8BPP(PCL5PDEV* pdev, const BYTE* pbRow, LONG x, XLATEOBJ* pxlo);

// The 64 x 8 dither cells of DrvDitherColor and the six hatch patterns.
extern const BYTE g_abDitherCells[64][8];
extern const BYTE g_abHatchRows[6][8];
