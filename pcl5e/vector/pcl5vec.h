// The vector half of the PCL 5e renderer: the HP-GL/2 graphics state and
// its cached setters (gl2state.cpp), the page layout and N-up mapping
// (layout.cpp) and the drawing operations (drawops.cpp).
//
// Functions already declared in pcl5e/pcl5api.h are not repeated here.
#pragma once

#include "pcl5e/pcl5api.h"
#include "renderfw/renderfw.h"

// ---- HP-GL/2 graphics state ----------------------------------------------------------------

BOOL PCL_command2(PCLINFO* pinfo, const void* pv, DWORD cb);
// flags: bit 0 "PE" first, bit 1 ";" last. ppt: {x, y} or null.
BOOL PE_command(PCLINFO* pinfo, const char* pszPrefix, const LONG* ppt, DWORD fl);
BOOL MovePen(PCLINFO* pinfo, const POINTL* ppt);    // pen-up absolute move, y flipped
BOOL MovePen2(PCLINFO* pinfo, const POINTL* ppt);   // pen-down absolute move, y flipped
BOOL TR_command(PCLINFO* pinfo, LONG lMode);
BOOL AC_command(PCLINFO* pinfo, const POINTL* ppt);
BOOL MC_command(PCLINFO* pinfo, LONG lMode, LONG lRop);
BOOL TR_esc_command(PCLINFO* pinfo, LONG lValue);
BOOL TR2_esc_command(PCLINFO* pinfo, LONG lValue);
BOOL ROP_esc_command(PCLINFO* pinfo, LONG lRop);
BOOL PM_command(PCLINFO* pinfo, LONG n);
BOOL FP_command(PCLINFO* pinfo, LONG n);
BOOL BR_command(PCLINFO* pinfo, const LONG* pl6, DWORD fl);

struct LINEATTRSREC {
    PCL5PDEV* pdev;
    PCLINFO* pinfo;
    LINEATTRS* pla;
    XFORMOBJ* pxo;
};
BOOL setlineattrs(LINEATTRSREC* prec);
BOOL setlinestyle(PCLINFO* pinfo, LINEATTRS* pla, XFORMOBJ* pxo);
LONG define_new_linestyle(PCLINFO* pinfo, const LONG* plLengths, LONG c);
BOOL comparestylearray(PCLINFO* pinfo, LINEATTRS* pla, const LONG* plLengths);
BOOL getstylearray(PCLINFO* pinfo, XFORMOBJ* pxo, LINEATTRS* pla, LONG* plLengths);
BOOL setmixmode(PCLINFO* pinfo, MIX mix, ULONG ulUnused);
BOOL setpcluserpattern(PCLINFO* pinfo, const BYTE* pRbrush, INT iUsage);

// Realised-brush record (written by the brush realisation): a 40-byte
// header of u32 {total size, width, height, image size, format, row order,
// reserved, colour count, colour-table offset, kind}, then the image, four
// unused bytes and the colour table (at image size + 44).
#define RBRUSH_HEADER 40
#define RBRUSH_KIND_SOLID 6
struct RBRUSHVIEW {
    LONG cx;
    LONG cy;
    ULONG cbImage;
    ULONG iKind;
    const BYTE* pbImage;
    ULONG ulEntry1;   // colour-table entry 1 (0 without one)
};
BOOL bReadRbrush(const BYTE* pRbrush, RBRUSHVIEW* pv);

// ---- page layout and N-up -----------------------------------------------------------------

BOOL ScalingOutput(PCL5PDEV* pdev, LONG c, LONG* pptl, RECTL* prcl);
BOOL ScalingPoint(PCL5PDEV* pdev, POINTL* ppt);
BOOL ScalingRect(PCL5PDEV* pdev, RECTL* prcl);
LONG ScalingPen(PCL5PDEV* pdev, LONG* plLength);
BOOL ScalingTextout(PCL5PDEV* pdev, LONG* pl2);
BOOL Starting_Position(PCL5PDEV* pdev, NUPLAYOUT* pnup);
void tmn_get_division(LONG cPages, LONG iOrientation, LONG* pcColumns, LONG* pcRows);
BOOL AdjustZoomClipRect(PCL5PDEV* pdev, RECTL* prcl);
BOOL setpclcap(PCL5PDEV* pdev, POINTL* ppt, ULONG ulUnused, BOOL bGL2);
BOOL CheckTextDirection(LONG x1, LONG y1, LONG x2, LONG y2);
INT int_to_str(LONG lValue, char* psz, INT cMinDigits);
BOOL construct_float(PCL5PDEV* pdev, LONG lNum, LONG lDen);
// Checks the sizes the layout divides by (resolutions, paper sizes, the
// rendering rectangle, pages per sheet); settings that would divide by 0
// or give empty cells fall back to 1-up at the paper's size. FALSE when a
// fall-back was made.
BOOL bValidateLayoutSettings(PCL5PDEV* pdev);
// N-up or the layout (zoom) is active: coordinates go through the mapping.
BOOL bLayoutActive(PCL5PDEV* pdev);

// ---- drawing operations --------------------------------------------------------------------

BOOL draw_rectangle(PCL5PDEV* pdev, PCLINFO* pinfo, RECTL* prcl, INT iKind);
BOOL pattern_copy(PCL5PDEV* pdev, BRUSHOBJ* pbo, CLIPOBJ* pco, RECTL* prcl, ROP4 rop4);
// Under an enlarging layout (scale above 100 %), drawing whose clip bounds
// (or the whole surface without a clip), enlarged, miss the printable page
// is dropped: TRUE when the caller is to return TRUE without output.
BOOL EnlargementReject(PCL5PDEV* pdev, SURFOBJ* pso, CLIPOBJ* pco);
BOOL isrightbox(const POINTFIX* pptfx);
BOOL Raster_HalftoneBlt(PCL5PDEV* pdev, SURFOBJ* psoDst, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                        XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDst, RECTL* prclClipped,
                        RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);
void sub_ModifyStretchRect(const RECTL* prclDst, const RECTL* prclClipped, const RECTL* prclSrc, RECTL* prclOut);

// ---- what the vector half calls of the raster half ------------------------------------------

INT SelectPattern(PCL5PDEV* pdev, INT iKind, INT iLevel, SIZEL* psizl, const BYTE* pbBits);
BYTE mapbinaryrop(ULONG iMix);
BOOL _pcl_BitBlt(PCL5PDEV* pdev, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                 RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4);
BOOL _pcl_StretchBlt(PCL5PDEV* pdev, SURFOBJ* psoDst, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                     XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDst, RECTL* prclSrc,
                     POINTL* pptlMask, ULONG iMode);
INT GrayScaleEX(BYTE r, BYTE g, BYTE b, PVOID pdev);
