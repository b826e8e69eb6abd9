// Drawing operations of the PCL 5e renderer: copies, blits and stretches
// (to the engine in raster output, to PCL raster in vector output), paths
// as HP-GL/2 polygons and polylines, rectangles, the raster-operation
// table and the framing of monochrome images.
#include <cstdlib>
#include <cstring>

#include "pcl5vec.h"
#include "raster/pageink.h"
#include "rx/winbase.h"

#ifndef HALFTONE
#define HALFTONE 4
#endif
#ifndef COLORONCOLOR
#define COLORONCOLOR 3
#endif

namespace {

// Scales are in ten-thousandths, so this is 100 percent and 5000 halves a length.
constexpr LONG kFull = 10000;
// Both halves of the mix, foreground and background, are R2_NOP, so the operation leaves the page
// as it is.
constexpr MIX kMixNop = 0x0B0B;

// The common entry check of the drawing functions. A null result means that the surface has no
// valid device state, and they return failure before touching anything.
PCL5PDEV* Prologue(SURFOBJ* pso)
{
    PCL5PDEV* pdev = PdevOf(pso);
    return bValidatePDEV(pdev) ? pdev : nullptr;
}

// pcl_BitBlt reads this flag: while it is clear, white fills in vector output are dropped because
// the page holds nothing they could cover.
void MarkPage(PCL5PDEV* pdev) { pdev->flState |= PDEVF_PAGEMARKED; }
BOOL IsVector(PCL5PDEV* pdev) { return pdev->rdm.sGraphicsMode == OUTPUT_VECTOR; }
// While an overlay is being created, raster drawing from the second page on is skipped. Callers
// return success, so the engine does not treat the skipped call as an error.
BOOL OverlaySkip(PCL5PDEV* pdev) { return pdev->rdm.bOverlayMode == OVERLAY_CREATE && pdev->cPages >= 2; }
BOOL IsBitmapTarget(SURFOBJ* pso) { return pso && (pso->iType == STYPE_BITMAP || pso->iType == STYPE_DEVBITMAP); }

// ---- the front's colour mapping on the raster page ----------------------------------------

ULONG MapPageColour(PVOID pv, ULONG rgb) {
    // The context must be the device that RasterPageMap stores in pvContext. That function
    // installs this callback only when pfnMapColors is set, so the pointer is not tested again
    // here.
    auto* pdev = static_cast<PCL5PDEV*>(pv);
    ULONG c = rgb & 0xFFFFFF;
    pdev->devext.pfnMapColors(pdev->pFrontPdev, &c, 1, 1);
    return c & 0xFFFFFF;
}

BOOL DitheredColour(PVOID, BRUSHOBJ* pbo, ULONG* prgb) {
    BYTE gray = 0;
    // When the brush has no dithered gray, *prgb is left as it was. Otherwise the gray fills all
    // three colour bytes: 0x80 gives 0x808080.
    if (!bDitheredBrushGray(pbo, &gray)) return FALSE;
    *prgb = 0x010101u * gray;
    return TRUE;
}

// A source rectangle drawn in its mapped colours at prclDst (see
// bStretchMappedSource).
BOOL DrawMappedSource(PCL5PDEV* pdev, SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      const RECTL& dst, const RECTL& src) {
    const PAGEMAP m = RasterPageMap(pdev, psoDst);
    // TRUE means the source has been drawn and the caller is finished. On FALSE the callers go on
    // to EngStretchBlt with the same rectangles.
    return bStretchMappedSource(&m, psoDst, psoSrc, pco, pxlo, &dst, &src);
}

// Gives full scale when no layout is active, so callers can compare or multiply without a separate
// test.
LONG LayoutScale(PCL5PDEV* pdev) { return bLayoutActive(pdev) ? static_cast<LONG>(GetScaling(pdev)) : kFull; }


// The engine's stretch mode of a raster page: halftoned on the one-bit
// page; on the colour page of a layout at a scale (halftoned by the band
// output) the source's colours averaged, or taken as they are where the
// source is enlarged (a destination dot never covers more than one source
// dot, so the mean is that dot).
// A pattern brush (a hatch, say) on the colour page of a layout at a scale
// is filled in its tone: its dots, drawn at the page's size and scaled with
// the page, would lose their pitch and beat against the halftone; the tone
// darkens what lies under it, as the pattern's ink would. TRUE with the
// solid brush in *pboTone and the mix in *pmix.
BOOL PatternAsTone(PCL5PDEV* pdev, BRUSHOBJ* pbo, MIX* pmix, BRUSHOBJ* pboTone)
{
    // 0xFFFFFFFF in iSolidColor marks a brush that is not solid. Only a plain copy qualifies,
    // since replacing the mix with R2_MASKPEN would change the result of any other operation. On
    // FALSE neither output has been touched.
    if (!pdev->bGrayPage || !pbo || pbo->iSolidColor != 0xFFFFFFFF || (*pmix & 0xFF) != R2_COPYPEN) return FALSE;
    BYTE gray = 255;
    if (!bPatternTone(pbo, &gray)) return FALSE;
    *pboTone = BRUSHOBJ{};
    pboTone->iSolidColor = 0x010101u * gray;
    *pmix = (R2_MASKPEN << 8) | R2_MASKPEN;
    return TRUE;
}

ULONG RasterStretchMode(PCL5PDEV* pdev, const RECTL& dst, const RECTL& src)
{
    if (!pdev->bGrayPage) return HALFTONE;
    // Absolute values make mirrored rectangles count by their size, and the 64-bit widening keeps
    // the subtraction from overflowing.
    const long long dw = std::llabs(static_cast<long long>(dst.right) - dst.left);
    const long long dh = std::llabs(static_cast<long long>(dst.bottom) - dst.top);
    const long long sw = std::llabs(static_cast<long long>(src.right) - src.left);
    const long long sh = std::llabs(static_cast<long long>(src.bottom) - src.top);
    // Both directions must be at least as large as the source: 100 x 100 drawn at 200 x 200 takes
    // COLORONCOLOR, while 200 x 50 shrinks in height and takes HALFTONE.
    return dw >= sw && dh >= sh ? COLORONCOLOR : HALFTONE;
}

// The input window of the current N-up cell, or the whole page.
void WindowToCell(PCL5PDEV* pdev)
{
    PCLINFO* pi = &pdev->gl2;
    if (pi->bNup) {
        LONG pps = pdev->rdm.sPagesPerSheet > 0 ? pdev->rdm.sPagesPerSheet : 1;
        LONG page = pdev->cPages >= 1 ? pdev->cPages : 1;
        // Pages count from 1 and cells from 0: with 4 pages per sheet, page 6 gives (6 - 1) % 4 =
        // 1, the second cell.
        LONG cell = (page - 1) % pps;
        // Keeps the index inside arclPlace when there are more pages per sheet than the array has
        // cells.
        if (cell >= PCL5_NUP_CELLS) cell = 0;
        RECTL rc = pdev->nup.arclPlace[cell];
        IW_command(pi, &rc);
    } else {
        IW_command(pi, nullptr);
    }
}

// The window of one clip rectangle (right and bottom made inclusive).
void WindowToRect(PCL5PDEV* pdev, const RECTL& rcl)
{
    // The extra dot is added before the scaling, so it is scaled with the rest. The caller's
    // rectangle stays unchanged because a copy is adjusted.
    RECTL rc{rcl.left, rcl.top, rcl.right + 1, rcl.bottom + 1};
    if (bLayoutActive(pdev)) ScalingRect(pdev, &rc);
    IW_command(&pdev->gl2, &rc);
}

// The window of a rectangle clip, or the whole page.
void WindowToClip(PCL5PDEV* pdev, CLIPOBJ* pco)
{
    // A complex clip would get the whole page here. The path functions therefore deal with
    // DC_COMPLEX before they call this.
    if (pco && pco->iDComplexity == DC_RECT)
        WindowToRect(pdev, pco->rclBounds);
    else
        IW_command(&pdev->gl2, nullptr);
}

// Calls fn(rect) for each rectangle of a complex clip.
template <class F>
void ForEachClipRect(CLIPOBJ* pco, F fn)
{
    // The layout is the one CLIPOBJ_bEnum fills, a count followed by the rectangles. At most eight
    // arrive per call, and fn runs once for each.
    struct {
        ULONG c;
        RECTL arcl[8];
    } buf;
    CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_ANY, 0);
    BOOL more;
    do {
        // With the count cleared first, a call that delivers nothing draws nothing.
        buf.c = 0;
        // The return value says whether more rectangles remain, not whether this batch is filled.
        // The batch must be handled before the loop condition is looked at.
        more = CLIPOBJ_bEnum(pco, sizeof buf, reinterpret_cast<ULONG*>(&buf));
        for (ULONG i = 0; i < buf.c && i < 8; ++i) fn(buf.arcl[i]);
    } while (more);
}

// ---- colour and mix ----------------------------------------------------------------------------

// Selects the brush's colour or pattern; FALSE when the realised brush
// cannot be obtained.
BOOL SelectBrush(PCL5PDEV* pdev, BRUSHOBJ* pbo, INT iUsage)
{
    PCLINFO* pi = &pdev->gl2;
    // No brush means black, colour 0.
    if (!pbo) return setsolidcolor(pi, 0, iUsage);
    if (pbo->iSolidColor != 0xFFFFFFFFu) return setsolidcolor(pi, pbo->iSolidColor, iUsage);
    // A realisation already attached to the brush is reused. Otherwise the engine is asked for
    // one, which can fail and give null.
    const BYTE* rb = static_cast<const BYTE*>(pbo->pvRbrush ? pbo->pvRbrush : BRUSHOBJ_pvGetRbrush(pbo));
    if (!rb) return 0;
    RBRUSHVIEW v;
    bReadRbrush(rb, &v);
    // A realised brush can still turn out to be one colour. It is then selected as a solid colour,
    // and only real patterns go to setpcluserpattern.
    if (v.iKind == RBRUSH_KIND_SOLID) return setsolidcolor(pi, v.ulEntry1, iUsage);
    return setpcluserpattern(pi, rb, iUsage);
}

BOOL fillareacommon(PCL5PDEV* pdev, BRUSHOBJ* pbo, MIX mix, FLONG flOptions)
{
    PCLINFO* pi = &pdev->gl2;
    ULONG fg = mix & 0xFF, bg = (mix >> 8) & 0xFF;
    // With R2_NOP as the foreground mix no fill is sent. The brush is still selected when the
    // background mix does something, and the result then tells whether that worked.
    if (fg == R2_NOP) {
        if (bg == R2_NOP) return 1;
        return SelectBrush(pdev, pbo, USAGE_FILL);
    }
    if (!SelectBrush(pdev, pbo, USAGE_FILL)) return 0;
    setmixmode(pi, mix, 0);
    // The fill command comes last because it uses the brush and mix selected before it. It fills
    // the polygon that pcl_CommonPath left in the printer's polygon buffer; the argument 1 selects
    // winding fill, 0 alternate.
    FP_command(pi, (flOptions & FP_WINDINGMODE) ? 1 : 0);
    return 1;
}

BOOL set_stroke_pen(PCL5PDEV* pdev, BRUSHOBJ* pbo, MIX mix)
{
    PCLINFO* pi = &pdev->gl2;
    // A pen whose brush cannot be realised is drawn in black instead of failing the stroke. The
    // function therefore returns 1 in every case.
    if (!SelectBrush(pdev, pbo, USAGE_STROKE)) setsolidcolor(pi, 0, USAGE_STROKE);
    if ((mix & 0xFF) != R2_NOP) setmixmode(pi, mix, 0);
    return 1;
}

BOOL stroketheline(PCL5PDEV* pdev, BRUSHOBJ* pbo, MIX mix)
{
    set_stroke_pen(pdev, pbo, mix);
    // EP edges the polygon still held in the polygon buffer. It needs an earlier pcl_CommonPath,
    // and it can follow FP because filling does not empty that buffer.
    if ((mix & 0xFF) != R2_NOP) PCL_command(&pdev->gl2, "EP");
    return 1;
}

BOOL SetFillArea(PCL5PDEV* pdev, BRUSHOBJ* pbo) { return SelectBrush(pdev, pbo, USAGE_FILL); }

// A fill that its edge line follows ("FP" then "EP") is placed on the grid
// intersections (PP0), so that it covers the dots of its own boundary, on
// which the edge is drawn: under the page's grid-centred placement (PP1) the
// fill leaves out the right and bottom boundary, and a one-dot edge drawn
// beside it leaves a white seam. GDI covers the pen's line with the figure.
// The page's placement comes back after the edge.
void FillWithItsEdge(PCLINFO* pi, bool bStart)
{
    PCL_command(pi, bStart ? "PP0;" : "PP1;");
}

// ---- path geometry --------------------------------------------------------------------------------

POINTL Shifted(const POINTFIX& p) { return POINTL{p.x >> 4, p.y >> 4}; }

POINTL Placed(PCL5PDEV* pdev, const POINTFIX& p)
{
    // The point is cut to whole dots first and scaled afterwards. ptLastRaw in the path state
    // keeps the unscaled form.
    POINTL pt = Shifted(p);
    if (bLayoutActive(pdev)) ScalingPoint(pdev, &pt);
    return pt;
}

// Path state shared by the polygon writers.
struct PATHCTX {
    PCL5PDEV* pdev;
    POINTL ptStart;      // first point of the current subpath, as placed
    POINTL ptLastRaw;    // last point before scaling (shape rule)
};

// Sends the points as one PE command: 1 opens it, 0 adds an offset and 2 ends it. The caller must
// have placed the pen on the previous point, because each offset is taken from there. Y offsets
// are negated since HP-GL/2 counts y upward and the page downward.
void make_polygon(PATHCTX& ctx, const POINTFIX* ppt, ULONG c, BOOL bShape)
{
    PCLINFO* pi = &ctx.pdev->gl2;
    PE_command(pi, nullptr, nullptr, 1);
    LONG a = bShape ? static_cast<LONG>(GetScaling(ctx.pdev)) : kFull;
    for (ULONG i = 0; i < c; ++i) {
        POINTL raw = Shifted(ppt[i]);
        LONG d[2];
        if (bShape) {
            LONG dx = raw.x - ctx.ptLastRaw.x, dy = ctx.ptLastRaw.y - raw.y;
            // Under the shape rule each step is scaled by itself, and steps of one dot are kept.
            // At 5000 a step of 10 becomes 5 but a step of 1 stays 1, where scaling would have
            // made it 0.
            if (dx > 1 || dx < -1) dx = static_cast<LONG>(1LL * dx * a / kFull);
            if (dy > 1 || dy < -1) dy = static_cast<LONG>(1LL * dy * a / kFull);
            d[0] = dx;
            d[1] = dy;
            pi->xPen += dx;
            pi->yPen -= dy;
        } else {
            POINTL pt = raw;
            if (bLayoutActive(ctx.pdev)) ScalingPoint(ctx.pdev, &pt);
            // Without the shape rule the offset is the difference of two placed points, so
            // rounding errors do not add up along the line.
            d[0] = pt.x - pi->xPen;
            d[1] = pi->yPen - pt.y;
            pi->xPen = pt.x;
            pi->yPen = pt.y;
        }
        // The unscaled point is kept in both branches, so a subpath that continues in the next
        // path record measures its first step from the right place.
        ctx.ptLastRaw = raw;
        PE_command(pi, nullptr, d, 0);
    }
    PE_command(pi, nullptr, nullptr, 2);
}

void make_beziers(PATHCTX& ctx, const POINTFIX* ppt, ULONG c)
{
    PCLINFO* pi = &ctx.pdev->gl2;
    PCL_command(pi, "PD");
    BR_command(pi, nullptr, 1);
    // Only complete groups of three points make a curve: 7 points give two curves and the last
    // point is left out.
    for (ULONG i = 0; i + 3 <= c; i += 3) {
        LONG v[6];
        POINTL end{};
        for (int j = 0; j < 3; ++j) {
            POINTL pt = Placed(ctx.pdev, ppt[i + j]);
            // All three points of a curve are relative to its start, as BR expects. The pen
            // position therefore changes only after the third point has been converted.
            v[2 * j] = pt.x - pi->xPen;
            v[2 * j + 1] = pi->yPen - pt.y;
            end = pt;
        }
        // Further curves continue the same BR command, separated by commas, until the semicolon
        // after the loop ends it.
        if (i) PCL_command(pi, ",");
        BR_command(pi, v, 0);
        pi->xPen = end.x;
        pi->yPen = end.y;
        ctx.ptLastRaw = Shifted(ppt[i + 2]);
    }
    PCL_command(pi, ";");
}

// Whether a subpath is drawn with the shape rule (small shapes keep their
// one-dot steps when scaled down).
BOOL JudgePathShape(PCL5PDEV* pdev, const POINTFIX* ppt, ULONG c)
{
    if (c == 0) return 0;
    // The first point is the start, so n counts the edges the record spells out: a rectangle has 4
    // points and n = 3, or 5 points and n = 4 when it repeats its start.
    ULONG n = c - 1;
    // Shapes other than possible rectangles follow the rule by size alone: up to 8 edges use it,
    // longer outlines are scaled point by point.
    if (n != 3 && n != 4) return n <= 8;
    // Five points that do not return to the first are an outline of another kind, and they use the
    // rule.
    if (n == 4 && (ppt[4].x != ppt[0].x || ppt[4].y != ppt[0].y)) return 1;
    POINTL loop[5];
    for (ULONG i = 0; i < 4; ++i) loop[i] = Placed(pdev, ppt[i]);
    loop[4] = loop[0];
    // A four-cornered loop uses the rule only if two neighbouring corners land on the same dot
    // once placed, which means that scaling would flatten it.
    for (ULONG i = 0; i < 4; ++i)
        if (loop[i].x == loop[i + 1].x && loop[i].y == loop[i + 1].y) return 1;
    return 0;
}

// The close flag counts only together with the end of the subpath, so a record in the middle of a
// figure does not close it.
BOOL ClosesSubpath(FLONG fl) { return (fl & PD_ENDSUBPATH) && (fl & PD_CLOSEFIGURE); }

}  // namespace

PAGEMAP RasterPageMap(PCL5PDEV* pdev, SURFOBJ* pso) {
    PAGEMAP m{};
    // The map function stays null when no density is set or the front supplies no mapping.
    if (pdev->lDensity != 0 && pdev->devext.pfnMapColors) m.pfnMap = MapPageColour;
    // MapPageColour casts this back to PCL5PDEV, so no other type may be put here.
    m.pvContext = pdev;
    m.iFormat = pso ? pso->iBitmapFormat : 0;
    // The colour page of a layout at a scale holds blue, green, red.
    m.bBgr = TRUE;
    m.pfnPatternColor = DitheredColour;
    return m;
}

BOOL EnlargementReject(PCL5PDEV* pdev, SURFOBJ* pso, CLIPOBJ* pco)
{
    // TRUE tells the caller to drop the drawing and report success. Only enlargement is tested; at
    // or below full scale the answer is FALSE.
    if (!pdev) return 0;
    LONG s = LayoutScale(pdev);
    if (s <= kFull) return 0;
    const RENDERDEVMODE_PCL5& r = pdev->rdm;
    LONG res = r.dmPublic.dmPrintQuality;
    // 2540 units of rcR1Zoomed2 make dmPrintQuality dots: a width of 21000 at 600 gives 21000 *
    // 600 / 2540 = 4960 dots. The product is formed in 64 bits because it can exceed a LONG.
    LONG w = static_cast<LONG>(1LL * res * (r.rcR1Zoomed2.right - r.rcR1Zoomed2.left) / 2540);
    LONG h = static_cast<LONG>(1LL * res * (r.rcR1Zoomed2.bottom - r.rcR1Zoomed2.top) / 2540);
    // The paper rectangle is turned for landscape, so that it can be compared with drawing
    // coordinates.
    if (r.dmPublic.dmOrientation == 2) {
        LONG x = w;
        w = h;
        h = x;
    }
    RECTL page{0, 0, w, h};
    RECTL b{0, 0, pso ? pso->sizlBitmap.cx : 0, pso ? pso->sizlBitmap.cy : 0};
    // Without a clip the whole surface counts as the drawn area, which makes a rejection less
    // likely.
    if (pco && pco->iDComplexity != DC_TRIVIAL) b = pco->rclBounds;
    // The bounds are compared where they will land: at a scale of 20000 a clip starting at 3000
    // lands at 6000, past a page 4960 dots wide, and the drawing is dropped.
    b = RECTL{static_cast<LONG>(1LL * b.left * s / kFull), static_cast<LONG>(1LL * b.top * s / kFull),
              static_cast<LONG>(1LL * b.right * s / kFull), static_cast<LONG>(1LL * b.bottom * s / kFull)};
    RECTL out;
    return !sub_IntersectRect(&out, &page, &b);
}

// ---- small services ------------------------------------------------------------------------------

BOOL isrightbox(const POINTFIX* p)
{
    // The caller must pass four points, since all of p[0] to p[3] are read.
    if (!p) return 0;
    // This test accepts boxes whose first edge is vertical, the next one those whose first edge is
    // horizontal. Together they cover both directions round the box from any starting corner.
    if (p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y) return 1;
    return p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
}

BOOL draw_rectangle(PCL5PDEV* pdev, PCLINFO* pinfo, RECTL* prcl, INT iKind)
{
    if (!pdev || !prcl) return 0;
    if (!pinfo) pinfo = &pdev->gl2;
    POINTL tl{prcl->left, prcl->top};
    // RR and ER measure from the current pen position, so the pen must be on the top left corner
    // first. The height is sent as top minus bottom because y counts upward: a box 100 wide and 50
    // high gives 100,-50.
    MovePen(pinfo, &tl);
    if (iKind == 1)
        PCL_command(pinfo, "RR%d,%d", prcl->right - prcl->left, prcl->top - prcl->bottom);
    else if (iKind == 0)
        PCL_command(pinfo, "ER%d,%d", prcl->right - prcl->left, prcl->top - prcl->bottom);
    return 1;
}

// ---- paths -------------------------------------------------------------------------------------------

namespace {

void draw_strokepath(PCL5PDEV* pdev, PATHOBJ* ppo)
{
    PCLINFO* pi = &pdev->gl2;
    PATHCTX ctx{pdev, {0, 0}, {0, 0}};
    PATHDATA pd;
    PATHOBJ_vEnumStart(ppo);
    BOOL more;
    do {
        // The record is cleared before each call, so an enumeration that fills nothing leaves a
        // count of 0 and is skipped.
        std::memset(&pd, 0, sizeof pd);
        more = PATHOBJ_bEnum(ppo, &pd);
        // In this do-while loop, continue goes to the test of more. An empty last record therefore
        // still ends the loop.
        if (!pd.count || !pd.pptfx) continue;
        const POINTFIX* p = pd.pptfx;
        ULONG c = pd.count;
        // A closed rectangle that fits in one record is sent as a single ER command. Begin and
        // close must both be in this record; a figure split over several records takes the general
        // route below.
        if ((pd.flags & PD_BEGINSUBPATH) && c == 4 && !(pd.flags & PD_BEZIERS) && (pd.flags & PD_CLOSEFIGURE) &&
            isrightbox(p)) {
            POINTL a = Shifted(p[0]), b = Shifted(p[2]);
            // The two opposite corners can come in any order, so they are sorted into left, top,
            // right and bottom before scaling.
            RECTL rc{a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.x < b.x ? b.x : a.x, a.y < b.y ? b.y : a.y};
            if (bLayoutActive(pdev)) ScalingRect(pdev, &rc);
            draw_rectangle(pdev, pi, &rc, 0);
            continue;
        }
        if (pd.flags & PD_BEGINSUBPATH) {
            // The start point only places the pen, and it is remembered for closing the figure. It
            // is then taken off the list, so that c counts the points still to be drawn.
            ctx.ptStart = Placed(pdev, p[0]);
            ctx.ptLastRaw = Shifted(p[0]);
            MovePen(pi, &ctx.ptStart);
            ++p;
            --c;
        }
        if (c) {
            if (pd.flags & PD_BEZIERS)
                make_beziers(ctx, p, c);
            else
                make_polygon(ctx, p, c, 0);
        }
        // The start stored for this subpath is used even when the close flag arrives in a later
        // record than the begin flag.
        if (ClosesSubpath(pd.flags)) MovePen2(pi, &ctx.ptStart);
    } while (more);
}

}  // namespace

// The path as one HP-GL/2 polygon (polygon mode), for fills.
static void pcl_CommonPath(PCL5PDEV* pdev, PATHOBJ* ppo, BOOL bShapeRule)
{
    PCLINFO* pi = &pdev->gl2;
    PATHCTX ctx{pdev, {0, 0}, {0, 0}};
    // closed starts as true because no subpath is open yet. shape is decided at the start of a
    // subpath and holds for all its later records.
    BOOL first = 1, polymode = 0, closed = 1, shape = 0;
    PATHDATA pd;
    PATHOBJ_vEnumStart(ppo);
    BOOL more;
    do {
        std::memset(&pd, 0, sizeof pd);
        more = PATHOBJ_bEnum(ppo, &pd);
        if (!pd.count || !pd.pptfx) continue;
        const POINTFIX* p = pd.pptfx;
        ULONG c = pd.count;
        if (pd.flags & PD_BEGINSUBPATH) {
            POINTL start = Placed(pdev, p[0]);
            if (first) {
                // The pen is placed before PM0 because polygon mode takes the current position as
                // the first point of the polygon.
                MovePen(pi, &start);
                PM_command(pi, 0);
                polymode = 1;
                first = 0;
            } else {
                // A subpath that was left open is led back to its start before PM1 ends it, since
                // a fill needs closed outlines.
                if (!closed) MovePen(pi, &ctx.ptStart);
                PM_command(pi, 1);
                MovePen(pi, &start);
            }
            ctx.ptStart = start;
            ctx.ptLastRaw = Shifted(p[0]);
            shape = bShapeRule && !(pd.flags & PD_BEZIERS) && JudgePathShape(pdev, p, c);
            closed = 0;
            ++p;
            --c;
        }
        if (c) {
            if (pd.flags & PD_BEZIERS)
                make_beziers(ctx, p, c);
            else
                make_polygon(ctx, p, c, shape);
        }
        if (ClosesSubpath(pd.flags)) closed = 1;
    } while (more);
    // The last subpath gets the same closing step as the earlier ones, and PM2 then ends polygon
    // mode. A path without points never enters it, so nothing has to be ended.
    if (!first && !closed) MovePen(pi, &ctx.ptStart);
    if (polymode) PM_command(pi, 2);
}

// Vector output draws the outline directly, without the polygon buffer, so the path is sent again
// for each rectangle of a complex clip. Raster output hands the stroke to the engine with a mapped
// brush.
BOOL pcl_StrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrush,
                    LINEATTRS* pla, MIX mix)
{
    if (mix == kMixNop) return 1;
    PCL5PDEV* pdev = Prologue(pso);
    if (!pdev) return 0;
    if (!IsVector(pdev)) {
        // The raster page: the engine strokes, in the mapped colour.
        if (OverlaySkip(pdev)) return 1;
        MarkPage(pdev);
        const PAGEMAP m = RasterPageMap(pdev, pso);
        // pboMappedSolid can return this local brush, so it has to live until the engine call is
        // done.
        BRUSHOBJ mapped;
        return EngStrokePath(pso, ppo, pco, pxo, pboMappedSolid(&m, pbo, &mapped), pptlBrush, pla, mix);
    }
    MarkPage(pdev);
    PCLINFO* pi = &pdev->gl2;
    // Without an active job state or a path there is nothing to send, and the call counts as done.
    if (!pi->sActive || !ppo) return 1;
    if (EnlargementReject(pdev, pso, pco)) return 1;
    WindowToCell(pdev);
    TR_command(pi, 0);
    LINEATTRS laDefault{};
    // A stroke without line attributes is drawn one unit wide.
    laDefault.elWidth.l = 1;
    // The record bundles device, attributes and transform for setlineattrs, which must run before
    // the path so that the width applies to it.
    LINEATTRSREC rec{pdev, pi, pla ? pla : &laDefault, pxo};
    if (!setlineattrs(&rec)) return 0;
    if (!set_stroke_pen(pdev, pbo, mix)) return 0;
    if (pco && pco->iDComplexity == DC_COMPLEX) {
        ForEachClipRect(pco, [&](const RECTL& rc) {
            // The window is set before each pass, so the pass shows only inside this rectangle.
            WindowToRect(pdev, rc);
            draw_strokepath(pdev, ppo);
        });
    } else {
        WindowToClip(pdev, pco);
        draw_strokepath(pdev, ppo);
    }
    PCL_command(pi, "PU");
    return 1;
}

// Vector output loads the path as a polygon, sets the clip window, fills, and then edges the same
// polygon with a thin line in the fill's brush. The path is sent once for both steps.
BOOL pcl_FillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrush, MIX mix,
                  FLONG flOptions)
{
    if (mix == kMixNop) return 1;
    PCL5PDEV* pdev = Prologue(pso);
    if (!pdev) return 0;
    if (!IsVector(pdev)) {
        // The raster page: the engine fills, in the mapped colour (a
        // pattern on the colour page of a layout at a scale in its tone).
        if (OverlaySkip(pdev)) return 1;
        MarkPage(pdev);
        const PAGEMAP m = RasterPageMap(pdev, pso);
        BRUSHOBJ mapped, tone;
        BRUSHOBJ* pboUse = pboMappedSolid(&m, pbo, &mapped);
        // The tone is tried only when the colour mapping left the brush as it was, so a mapped
        // solid colour is never replaced. A success also changes mix for the call below.
        if (pboUse == pbo && PatternAsTone(pdev, pbo, &mix, &tone)) pboUse = &tone;
        return EngFillPath(pso, ppo, pco, pboUse, pptlBrush, mix, flOptions);
    }
    // A complex clip is left to the engine in vector output; the steps below handle one window at
    // most.
    if (pco && pco->iDComplexity == DC_COMPLEX) return EngFillPath(pso, ppo, pco, pbo, pptlBrush, mix, flOptions);
    MarkPage(pdev);
    PCLINFO* pi = &pdev->gl2;
    if (!pi->sActive || !ppo) return 1;
    if (EnlargementReject(pdev, pso, pco)) return 1;
    WindowToCell(pdev);
    TR_command(pi, 0);
    // The shape rule is for reduced layouts only. At full size or above, one-dot steps do not
    // vanish, and a mix that uses the destination gets no shape rule either.
    BOOL shape = !MixUseDestination(mix) && bLayoutActive(pdev) && GetScaling(pdev) < static_cast<DWORD>(kFull);
    pcl_CommonPath(pdev, ppo, shape);
    WindowToClip(pdev, pco);
    // The edge is drawn with the copy mix 0x0D0D and would overwrite the boundary, so it is left
    // out when the fill combines with what is already on the page.
    const bool edged = !MixUseDestination(mix);
    if (edged) FillWithItsEdge(pi, true);
    if (!fillareacommon(pdev, pbo, mix, flOptions)) return 0;
    if (edged) {
        LINEATTRS la{};
        la.fl = LA_STYLED;
        la.iJoin = JOIN_MITER;
        la.iEndCap = ENDCAP_BUTT;
        la.elWidth.l = 1;
        la.eMiterLimit = 0;
        LINEATTRSREC rec{pdev, pi, &la, nullptr};
        if (!setlineattrs(&rec)) return 0;
        stroketheline(pdev, pbo, 0x0D0D);
        FillWithItsEdge(pi, false);
    }
    return 1;
}

// The polygon is loaded once, then filled and edged for each clip rectangle. Changing the window
// does not disturb the polygon buffer, so a complex clip needs no second copy of the path.
BOOL pcl_StrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                           LINEATTRS* pla, BRUSHOBJ* pboFill, POINTL* pptlBrush, MIX mixFill, FLONG flOptions)
{
    if (mixFill == kMixNop) return 1;
    PCL5PDEV* pdev = Prologue(pso);
    if (!pdev) return 0;
    if (!IsVector(pdev)) {
        // The raster page: the engine fills (a pattern on the colour page
        // of a layout at a scale in its tone, as pcl_FillPath fills) and
        // strokes, in the mapped colours.
        if (OverlaySkip(pdev)) return 1;
        MarkPage(pdev);
        const PAGEMAP m = RasterPageMap(pdev, pso);
        BRUSHOBJ stroke, fill, tone;
        BRUSHOBJ* pboUse = pboMappedSolid(&m, pboFill, &fill);
        // A copy is passed on because PatternAsTone can change the mix, and the stroke below still
        // needs the one given.
        MIX mix = mixFill;
        if (pboUse == pboFill && PatternAsTone(pdev, pboFill, &mix, &tone)) pboUse = &tone;
        // With no fill brush just the stroke is drawn. If the fill fails, the stroke is not
        // attempted.
        if (pboUse && !EngFillPath(pso, ppo, pco, pboUse, pptlBrush, mix, flOptions)) return 0;
        return !pboStroke || EngStrokePath(pso, ppo, pco, pxo, pboMappedSolid(&m, pboStroke, &stroke), pptlBrush, pla,
                                           mixFill);
    }
    MarkPage(pdev);
    PCLINFO* pi = &pdev->gl2;
    if (!pi->sActive || !ppo) return 1;
    if (EnlargementReject(pdev, pso, pco)) return 1;
    WindowToCell(pdev);
    TR_command(pi, 0);
    pcl_CommonPath(pdev, ppo, 0);
    LINEATTRS laDefault{};
    laDefault.elWidth.l = 1;
    LINEATTRSREC rec{pdev, pi, pla ? pla : &laDefault, pxo};
    BOOL ok = 1;
    const bool edged = !MixUseDestination(mixFill);
    auto once = [&]() {
        // After a failure the remaining clip rectangles are still enumerated, but nothing more is
        // sent and the function returns 0.
        if (!ok) return;
        if (edged) FillWithItsEdge(pi, true);
        if (!fillareacommon(pdev, pboFill, mixFill, flOptions) || !setlineattrs(&rec)) {
            ok = 0;
            return;
        }
        stroketheline(pdev, pboStroke, 0x0D0D);
        if (edged) FillWithItsEdge(pi, false);
    };
    if (pco && pco->iDComplexity == DC_COMPLEX) {
        ForEachClipRect(pco, [&](const RECTL& rc) {
            WindowToRect(pdev, rc);
            once();
        });
    } else {
        WindowToClip(pdev, pco);
        once();
    }
    return ok;
}

// ---- rectangles ----------------------------------------------------------------------------------------

BOOL pattern_copy(PCL5PDEV* pdev, BRUSHOBJ* pbo, CLIPOBJ* pco, RECTL* prcl, ROP4 rop4)
{
    if (!pdev || !prcl) return 0;
    PCLINFO* pi = &pdev->gl2;
    // Only operations whose result does not depend on a pattern can do without a brush: 0,
    // inverting the destination (0x5555) and 0xFFFF. Any other operation without one is skipped as
    // done.
    if (!pbo && rop4 != 0 && rop4 != 0x5555 && rop4 != 0xFFFF) return 1;
    RECTL rc = *prcl;
    if (bLayoutActive(pdev)) ScalingRect(pdev, &rc);
    if (pbo && !SetFillArea(pdev, pbo)) return 1;
    set_rop_command(pdev, rop4);
    // The two transparency settings come after set_rop_command, because many of its cases set them
    // to 1 and the fill needs 0.
    TR_esc_command(pi, 0);
    TR2_esc_command(pi, 0);
    if (pco && pco->iDComplexity == DC_COMPLEX) {
        POINTL tl{rc.left, rc.top};
        MovePen(pi, &tl);
        // The pen is placed once and the same full rectangle is sent under each clip window, so
        // every pass paints just its own part.
        ForEachClipRect(pco, [&](const RECTL& c) {
            RECTL w{c.left, c.top, c.right + 1, c.bottom + 1};
            if (bLayoutActive(pdev)) ScalingRect(pdev, &w);
            IW_command(pi, &w);
            PCL_command(pi, "RR%d,%d", rc.right - rc.left, rc.top - rc.bottom);   // RR leaves the pen in place
        });
    } else if (pco && pco->iDComplexity == DC_RECT) {
        // The clip edges are widened by one dot as in WindowToRect. When no layout is active, an
        // enlarging zoom can still require an adjustment of its own.
        RECTL w{pco->rclBounds.left, pco->rclBounds.top, pco->rclBounds.right + 1, pco->rclBounds.bottom + 1};
        if (bLayoutActive(pdev))
            ScalingRect(pdev, &w);
        else if (pdev->rdm.dwNoZoom == 0 && pdev->rdm.sZoom > 100)
            AdjustZoomClipRect(pdev, &w);
        IW_command(pi, &w);
        draw_rectangle(pdev, pi, &rc, 1);
    } else {
        IW_command(pi, nullptr);
        if (pi->bNup) {
            LONG pps = pdev->rdm.sPagesPerSheet > 0 ? pdev->rdm.sPagesPerSheet : 1;
            LONG cell = ((pdev->cPages >= 1 ? pdev->cPages : 1) - 1) % pps;
            if (cell >= PCL5_NUP_CELLS) cell = 0;
            RECTL cut;
            // On an N-up sheet without a clip, the rectangle itself is cut to the current cell so
            // that it cannot run into a neighbour. It is already scaled here, and without any
            // overlap nothing is drawn.
            if (!sub_IntersectRect(&cut, &rc, &pdev->nup.arclPlace[cell])) return 1;
            rc = cut;
        }
        draw_rectangle(pdev, pi, &rc, 1);
    }
    return 1;
}

BOOL set_rop_command(PCL5PDEV* pdev, ULONG rop4)
{
    if (!pdev) return 0;
    PCLINFO* pi = &pdev->gl2;
    // Operations that need no source go through gl as an HP-GL/2 MC command. The others go through
    // pcl, which sends escape sequences for the transparency modes and the operation.
    auto gl = [&](LONG rop) {
        TR_command(pi, 0);
        MC_command(pi, 1, rop);
    };
    auto pcl = [&](LONG src, LONG rop) {
        TR_esc_command(pi, src);
        TR2_esc_command(pi, src);
        ROP_esc_command(pi, rop);
    };
    switch (rop4) {
    case 0x0000: gl(0); break;
    // The three forms of a source copy end in the same command. The number sent is the operation
    // byte in decimal: 0xCC is 204, and 0x5A further down is 90.
    case 0x00CC:
    case 0xCC00:
    case 0xCCCC: pcl(1, 204); break;
    case 0x3333: pcl(1, 51); break;
    case 0x5555: gl(85); break;
    case 0x5A5A: gl(90); break;
    case 0x6666:
        pcl(1, 102);
        ESC_command(pi, "\x1b*p0R");
        break;
    case 0x8888:
        pcl(1, 136);
        ESC_command(pi, "\x1b*p0R");
        break;
    case 0xA0A0: gl(160); break;
    case 0xAAF0:
    case 0xF0AA:
    case 0xF0F0: gl(240); break;
    case 0xB8B8: pcl(1, 184); break;
    case 0xE2E2: pcl(1, 226); break;
    // This is the one pcl case that passes 0 for both transparency modes.
    case 0xEEEE: pcl(0, 238); break;
    case 0xFAFA: gl(250); break;
    case 0xFFFF: gl(255); break;
    // An operation outside the table leaves the current settings in force, and the function still
    // returns 1.
    default: break;
    }
    return 1;
}

BOOL init_comp_command(PCL5PDEV* pdev, RECTL* prcl)
{
    if (!pdev || !prcl) return 0;
    // Raster commands are PCL escapes, so HP-GL/2 mode has to be left first. Callers send their
    // rows after this function and end with finish_comp_command.
    EnterPclMode(&pdev->gl2);
    pcl_CursorPosUniCmd(pdev, prcl->left, prcl->top, 1);
    SHORT res = pdev->rdm.dmPublic.dmPrintQuality;
    // The resolution is sent only when it differs from the recorded one, and it comes before the
    // start command because PCL does not accept a new resolution once raster graphics have begun.
    if (pdev->cmd.sRasterRes != res) Pcl_RasterResolutionCmd(pdev, res);
    if (pdev->cmd.sRasterPres != 0) {
        Pcl_RasterPresentationModeCmd(pdev, 0);
        pdev->cmd.sRasterPres = 0;
    }
    Pcl_StartRasterGraphicsCmds(pdev, prcl->right - prcl->left, prcl->bottom - prcl->top, 1);
    // Method 5 is PCL's adaptive compression, so the rows that follow must be encoded that way.
    Pcl_CompressionMethodCmd(pdev, 5);
    return 1;
}

BOOL finish_comp_command(PCL5PDEV* pdev)
{
    if (!pdev) return 0;
    EnterPclMode(&pdev->gl2);
    Pcl_EndRasterCmd(pdev);
    return 1;
}

// ---- fill services --------------------------------------------------------------------------------

static void EnsureState(PCL5PDEV* pdev)
{
    // The fill services below may run before any other drawing, so the pool and the job state are
    // created on demand. Once both exist, further calls do nothing.
    if (!pdev->pool.pbBlock) BuffInit(pdev);
    if (!pdev->gl2.sActive) SetPclinfo(&pdev->gl2, pdev);
}

BOOL _PCLOutputFillRectCommand(PCL5PDEV* pdev, RECTL* prcl, MIX mix, const BYTE* pbPattern8, RECTL* prclClip)
{
    if (!bValidatePDEV(pdev)) return 0;
    EnsureState(pdev);
    if ((mix & 0xFF) == R2_NOP) return 1;
    if (!prcl || !pbPattern8) return 1;
    PCLINFO* pi = &pdev->gl2;
    // The mode is noted before any command is sent, so that a caller who was in PCL mode finds it
    // again afterwards.
    BOOL wasPcl = pdev->lGL2Mode == 0;
    setmixmode(pi, mix, 0);
    BYTE rb[RBRUSH_HEADER + 8] = {};
    // The pattern is wrapped as a realised brush of 8 x 8 dots at one bit each, which lets it go
    // through the same function as GDI pattern brushes. The eight rows follow the header.
    const ULONG hdr[10] = {52, 8, 8, 8, 1, 0, 0, 0, 0, 0};
    std::memcpy(rb, hdr, sizeof hdr);
    std::memcpy(rb + RBRUSH_HEADER, pbPattern8, 8);
    setpcluserpattern(pi, rb, USAGE_FILL);
    // A missing clip and one with all zeros both mean the whole page.
    if (!prclClip || (prclClip->left == 0 && prclClip->top == 0 && prclClip->right == 0 && prclClip->bottom == 0))
        IW_command(pi, nullptr);
    else
        IW_command(pi, prclClip);
    draw_rectangle(pdev, pi, prcl, 1);
    if (wasPcl) EnterPclMode(pi);
    return 1;
}

BOOL PCLOutputFillRectCommand2(PCL5PDEV* pdev, RECTL* prcl, const BYTE* pbPattern8)
{
    if (!bValidatePDEV(pdev)) return 0;
    EnsureState(pdev);
    if (!prcl || !pbPattern8) return 1;
    PCLINFO* pi = &pdev->gl2;
    EnterPclMode(pi);
    pdev->lGL2Mode = 0;
    // The escape announces 20 data bytes for pattern 256. The count must equal the size of b, or
    // the printer would read the commands that follow as pattern data.
    ESC_command(pi, "\x1b*l252O\x1b*c256g%dW", 20);
    // Records the operation just sent by hand, so the stored state agrees with the printer.
    pi->sLogicalOp = 252;
    USHORT res = static_cast<USHORT>(pdev->rdm.dmPublic.dmPrintQuality);
    // The header takes 12 bytes and the eight rows fill the rest. The resolution is stored high
    // byte first for both directions: 600 becomes 2 and 88.
    BYTE b[20] = {20, 0, 1, 0, 0, 8, 0, 8, static_cast<BYTE>(res >> 8), static_cast<BYTE>(res & 0xFF),
                  static_cast<BYTE>(res >> 8), static_cast<BYTE>(res & 0xFF)};
    // The bits are inverted compared with _PCLOutputFillRectCommand, which sends the same kind of
    // pattern unchanged.
    for (int i = 0; i < 8; ++i) b[12 + i] = static_cast<BYTE>(~pbPattern8[i]);
    PCL_command2(pi, b, sizeof b);
    ESC_command(pi, "\x1b*v4T\x1b*p%dx%dY\x1b*c%da%dB\x1b*c5P", prcl->left, prcl->top, prcl->right - prcl->left,
                prcl->bottom - prcl->top);
    return 1;
}

// ---- job state -------------------------------------------------------------------------------------

BOOL InitPclinfo(PCLINFO* pinfo, PCL5PDEV* pdev)
{
    if (!pinfo || !pdev) return 0;
    // The layout settings are validated before any of them are copied below, so pinfo takes the
    // validated values.
    bValidateLayoutSettings(pdev);
    const RENDERDEVMODE_PCL5& r = pdev->rdm;
    pinfo->bRasterOutput = r.sGraphicsMode == OUTPUT_RASTER;
    pinfo->sActive = 0;
    // Any count other than 1 turns N-up on, even 0 or less. WindowToCell and pattern_copy
    // therefore treat a count that is not positive as 1.
    pinfo->bNup = r.sPagesPerSheet != 1;
    pinfo->bOption = r.sWatermark != 0;
    // From here on pinfo points into pdev, so the device must outlive it and must not be moved.
    pinfo->pdev = pdev;
    pinfo->prdm = &pdev->rdm;
    pinfo->plGL2Mode = &pdev->lGL2Mode;
    pinfo->pPageCtx = &pdev->pagectx;
    pinfo->pPool = &pdev->pool;
    pinfo->sResolution = r.dmPublic.dmPrintQuality;
    std::memset(pinfo->abCache, 0, sizeof pinfo->abCache);
    InitPatternCache(pinfo);
    pinfo->sPaperSize = r.dmPublic.dmPaperSize;
    pinfo->sOrientation = r.dmPublic.dmOrientation;
    return 1;
}

void FreePclinfo(PCLINFO* pinfo)
{
    // Frees what pinfo owns but not pinfo itself. Pointers and counts are reset, so a second call
    // finds nothing left to free.
    if (!pinfo) return;
    InitPatternCache(pinfo);
    if (pinfo->pbWork) GlobalFree(static_cast<HGLOBAL>(pinfo->pbWork));
    pinfo->pbWork = nullptr;
    pinfo->cbWork = 0;
    // The style array goes back through free and the work buffer through GlobalFree. Code that
    // allocates either of them must use the matching allocator.
    std::free(pinfo->plStyle);
    pinfo->plStyle = nullptr;
    pinfo->cStyle = 0;
}

// ---- blits -------------------------------------------------------------------------------------------

BOOL pcl_CopyBits(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst, POINTL* pptlSrc)
{
    PCL5PDEV* pdev = Prologue(psoDst);
    if (!pdev) return 0;
    MarkPage(pdev);
    // In vector output a copy is a blit with operation 0xCCCC, so it shares the image path of
    // pcl_BitBlt.
    if (IsVector(pdev))
        return _pcl_BitBlt(pdev, psoDst, psoSrc, nullptr, pco, pxlo, prclDst, pptlSrc, nullptr, nullptr, nullptr,
                           0xCCCC);
    if (OverlaySkip(pdev)) return 1;
    if (!prclDst || !pptlSrc || !psoSrc) return EngCopyBits(psoDst, psoSrc, pco, pxlo, prclDst, pptlSrc);
    LONG cx = prclDst->right - prclDst->left, cy = prclDst->bottom - prclDst->top;
    // A whole one-bit source that fits inside the target at its own size is copied dot for dot. It
    // needs no halftoning, so it does not take the stretch path below.
    if (pptlSrc->x == 0 && pptlSrc->y == 0 && prclDst->left >= 0 && prclDst->top >= 0 &&
        prclDst->right <= psoDst->sizlBitmap.cx && prclDst->bottom <= psoDst->sizlBitmap.cy &&
        cx == psoSrc->sizlBitmap.cx && cy == psoSrc->sizlBitmap.cy && psoSrc->iBitmapFormat == BMF_1BPP)
        return EngCopyBits(psoDst, psoSrc, pco, pxlo, prclDst, pptlSrc);
    RECTL dst = *prclDst;
    RECTL src{pptlSrc->x, pptlSrc->y, pptlSrc->x + cx, pptlSrc->y + cy};
    // Source and target lose the same number of dots, so the scale stays 1:1. With a bitmap 100
    // wide, a start at 20 and a width of 90, the source ends at 110 and both right edges move in
    // by 10.
    if (src.right > psoSrc->sizlBitmap.cx) {
        dst.right -= src.right - psoSrc->sizlBitmap.cx;
        src.right = psoSrc->sizlBitmap.cx;
    }
    if (src.bottom > psoSrc->sizlBitmap.cy) {
        dst.bottom -= src.bottom - psoSrc->sizlBitmap.cy;
        src.bottom = psoSrc->sizlBitmap.cy;
    }
    if (DrawMappedSource(pdev, psoDst, psoSrc, pco, pxlo, dst, src)) return 1;
    // The halftone's origin stays where it lies on the page in every band.
    const POINTL band = BandOrigin(pdev, psoDst);
    POINTL org{pptlSrc->x - band.x, pptlSrc->y - band.y};
    return EngStretchBlt(psoDst, psoSrc, nullptr, pco, pxlo, &pdev->gl2.caDefault, &org, &dst, &src, nullptr,
                         RasterStretchMode(pdev, dst, src));
}

BOOL pcl_BitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
                POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4)
{
    // 0xAAAA keeps the destination, so there is nothing to do, not even a check of the device.
    if (rop4 == 0xAAAA) return 1;
    PCL5PDEV* pdev = Prologue(psoTrg);
    if (!pdev) return 0;
    if (IsVector(pdev)) {
        // On a page with no marks, whiteness and a white solid fill would change nothing.
        // Returning before MarkPage also keeps the page counted as empty.
        if (!(pdev->flState & PDEVF_PAGEMARKED)) {
            if (rop4 == 0xFFFF || (rop4 == 0xF0F0 && pbo && pbo->iSolidColor == 0xFFFFFF)) return 1;
        }
        MarkPage(pdev);
        // The printer's own surface gets PCL commands, while a bitmap in memory is drawn by the
        // engine.
        if (!IsBitmapTarget(psoTrg)) {
            if (!pdev->gl2.sActive) return 1;
            return _pcl_BitBlt(pdev, psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush,
                               rop4);
        }
        return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
    }
    if (OverlaySkip(pdev)) return 1;
    // The raster page: the brush and the source in their mapped colours.
    const PAGEMAP m = RasterPageMap(pdev, psoTrg);
    BRUSHOBJ mapped;
    BRUSHOBJ* pboUse = pboMappedSolid(&m, pbo, &mapped);
    MIX mix = R2_COPYPEN;
    BRUSHOBJ tone;
    // The operation becomes 0xA0A0, destination AND pattern, which is the blit form of the
    // R2_MASKPEN mix that PatternAsTone chooses for paths.
    if (pboUse == pbo && rop4 == 0xF0F0 && PatternAsTone(pdev, pbo, &mix, &tone))
        return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, &tone, pptlBrush, 0xA0A0);
    return bBitBltMappedSource(&m, psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pboUse, pptlBrush,
                               rop4);
}

BOOL pcl_GradientFill(SURFOBJ* psoDst, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex, PVOID pMesh,
                      ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode)
{
    PCL5PDEV* pdev = Prologue(psoDst);
    if (!pdev) return 0;
    MarkPage(pdev);
    if (!IsVector(pdev) && OverlaySkip(pdev)) return 1;
    // A shade is drawing, as the paths are: its vertices in the colours of
    // the front's mapping (print in black), in both output modes (the
    // engine draws it into the band, or hands it to the image path of
    // vector output, which maps images only).
    const PAGEMAP m = RasterPageMap(pdev, psoDst);
    // The limit on nVertex keeps the byte count of the copy from overflowing.
    if (bPageMapOn(&m) && pVertex && nVertex && nVertex <= 0x7FFFFFFF / sizeof(TRIVERTEX)) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, nVertex * sizeof(TRIVERTEX));
        auto* pCopy = h ? static_cast<TRIVERTEX*>(GlobalLock(h)) : nullptr;
        if (pCopy) {
            // The colours are changed in a copy because the vertices belong to the caller.
            std::memcpy(pCopy, pVertex, nVertex * sizeof(TRIVERTEX));
            vMapVertices(&m, pCopy, nVertex);
            const BOOL ok =
                EngGradientFill(psoDst, pco, pxlo, pCopy, nVertex, pMesh, nMesh, prclExtents, pptlDitherOrg, ulMode);
            GlobalUnlock(h);
            GlobalFree(h);
            return ok;
        }
        // If the copy cannot be made, the shade is still drawn, in its unmapped colours.
        if (h) GlobalFree(h);
    }
    return EngGradientFill(psoDst, pco, pxlo, pVertex, nVertex, pMesh, nMesh, prclExtents, pptlDitherOrg, ulMode);
}

BOOL pcl_StretchBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                    COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDst, RECTL* prclSrc, POINTL* pptlMask,
                    ULONG iMode)
{
    PCL5PDEV* pdev = Prologue(psoDst);
    if (!pdev) return 0;
    MarkPage(pdev);
    if (!IsVector(pdev)) {
        if (OverlaySkip(pdev)) return 1;
        // A blit with a mask skips the mapped route, which has no parameter for one.
        if (!psoMask && prclDst && prclSrc && DrawMappedSource(pdev, psoDst, psoSrc, pco, pxlo, *prclDst, *prclSrc))
            return 1;
        const ULONG mode = prclDst && prclSrc ? RasterStretchMode(pdev, *prclDst, *prclSrc) : HALFTONE;
        // On the raster page the caller's iMode is not used; the mode comes from
        // RasterStretchMode, or is HALFTONE when a rectangle is missing.
        return EngStretchBlt(psoDst, psoSrc, psoMask, pco, pxlo, pca ? pca : &pdev->gl2.caDefault, pptlHTOrg,
                             prclDst, prclSrc, pptlMask, mode);
    }
    if (IsBitmapTarget(psoDst))
        return EngStretchBlt(psoDst, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDst, prclSrc, pptlMask, iMode);
    if (!prclDst || !prclSrc) return 1;
    // A target that is upside down is handled first, because the strip code in Raster_HalftoneBlt
    // takes a height that is not positive as nothing to draw.
    if (prclDst->bottom < prclDst->top)
        return HVRasStretchBlt(&pdev->rashost, pdev->hdev, psoDst, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg,
                               prclDst, prclSrc, pptlMask, iMode, 2);
    if (pdev->rdm.sHalftoneMode != 3)
        return _pcl_StretchBlt(pdev, psoDst, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDst, prclSrc, pptlMask,
                               iMode);
    RECTL dst = *prclDst;
    if (dst.left > dst.right) {
        LONG x = dst.left;
        dst.left = dst.right;
        dst.right = x;
    }
    RECTL clipped = dst;
    if (pco && pco->iDComplexity == DC_RECT) {
        const RECTL& c = pco->rclBounds;
        // The intersection is computed only when the target touches or crosses the clip. A target
        // wholly inside keeps its rectangle.
        if (dst.left <= c.left || dst.top <= c.top || dst.right >= c.right || dst.bottom >= c.bottom)
            sub_IntersectRect(&clipped, &dst, &c);
    }
    return Raster_HalftoneBlt(pdev, psoDst, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, &dst, &clipped, prclSrc,
                              pptlMask, iMode);
}

// Finds the part of the source that belongs to the visible part pc of the target pd. An empty
// target or an unclipped one returns the source unchanged, which also rules out a division by
// zero.
void sub_ModifyStretchRect(const RECTL* pd, const RECTL* pc, const RECTL* ps, RECTL* pout)
{
    LONG dw = pd->right - pd->left, dh = pd->bottom - pd->top;
    LONG sw = ps->right - ps->left, sh = ps->bottom - ps->top;
    if (dw <= 0 || dh <= 0 || (pc->left == pd->left && pc->top == pd->top && pc->right == pd->right &&
                               pc->bottom == pd->bottom)) {
        *pout = *ps;
        return;
    }
    auto up = [](long long a, long long b, long long d) { return static_cast<LONG>((a * b + d - 1) / d); };
    // Left and top round down while right and bottom round up, so partly covered source dots are
    // kept. A source of 0 to 100 on a target of 0 to 300, clipped to 50 to 200, gives 16 to 67.
    pout->left = static_cast<LONG>(1LL * sw * (pc->left - pd->left) / dw) + ps->left;
    pout->top = static_cast<LONG>(1LL * sh * (pc->top - pd->top) / dh) + ps->top;
    pout->right = up(sw, pc->right - pd->left, dw) + ps->left;
    pout->bottom = up(sh, pc->bottom - pd->top, dh) + ps->top;
}

BOOL Raster_HalftoneBlt(PCL5PDEV* pdev, SURFOBJ* psoDst, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ*, XLATEOBJ* pxlo,
                        COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDst, RECTL* prclClipped, RECTL* prclSrc,
                        POINTL* pptlMask, ULONG iMode)
{
    RECTL dst = *prclDst, clipped = *prclClipped;
    // Scaling is done once, up front. The strips below run with the device at full scale, so that
    // the blit does not scale them again.
    if (bLayoutActive(pdev)) {
        ScalingRect(pdev, &dst);
        ScalingRect(pdev, &clipped);
    }
    const RENDERDEVMODE_PCL5& r = pdev->rdm;
    LONG pw = r.rcR3.right - r.rcR3.left, ph = r.rcR3.bottom - r.rcR3.top;
    if (r.dmPublic.dmOrientation == 2) {
        LONG x = pw;
        pw = ph;
        ph = x;
    }
    RECTL page{0, 0, pw, ph};
    if (!sub_IntersectRect(&clipped, &clipped, &page)) return 1;
    RECTL src;
    sub_ModifyStretchRect(&dst, &clipped, prclSrc, &src);
    LONG width = clipped.right - clipped.left, height = clipped.bottom - clipped.top;
    if (width <= 0 || height <= 0) return 1;
    // A strip holds at most 2097152 dots, but at least one row. A width of 4960 gives 422 rows, so
    // a height of 3000 needs 8 strips, the last with 46 rows.
    LONG rows = 2097152 / width;
    if (rows < 1) rows = 1;
    if (rows > height) rows = height;
    LONG strips = (height + rows - 1) / rows;
    // The clip of one strip in the kit image; each strip is rendered at the
    // top of the kit image by shifting the kit rectangle up.
    CLIPOBJ clipStrip{};
    clipStrip.iDComplexity = DC_RECT;
    clipStrip.iFComplexity = FC_RECT;
    clipStrip.rclBounds = RECTL{0, 0, width, rows};
    // The image is created before the device state is changed, so the early return has nothing to
    // restore.
    KITIMAGE* pki = HVRasCreateDC(pdev->hdev, psoDst, &clipped, 6);
    if (!pki) return 0;
    LONG saveScale = pdev->lScale, saveX = pdev->lOffsetX, saveY = pdev->lOffsetY;
    // The real scale is kept here while lScale says full size. It must be read before lScale is
    // overwritten in the next line.
    pdev->lStripScale = bLayoutActive(pdev) ? saveScale : 0;
    pdev->lScale = kFull;
    // Translates the one-bit image: index 0 becomes white and index 1 black.
    ULONG aul[2] = {0xFFFFFF, 0};
    XLATEOBJ xlo{};
    xlo.flXlate = XO_TABLE;
    xlo.cEntries = 2;
    xlo.pulXlate = aul;
    BOOL ok = 1;
    for (LONG i = 0; i < strips; ++i) {
        LONG y0 = i * rows;
        LONG h = (i == strips - 1) ? height - y0 : rows;
        // The rectangle spans the full height and only its origin moves. For the third strip of
        // 422 rows the top is -844, so row 844 of the picture lands on row 0 of the image.
        RECTL kit{0, -y0, width, height - y0};
        RECTL dev{clipped.left, clipped.top + y0, clipped.right, clipped.top + y0 + h};
        // The page offsets are zero while the strip is rendered and back in place for the blit,
        // which puts it on the page.
        pdev->lOffsetX = pdev->lOffsetY = 0;
        HVRasStretchBlt2(&pdev->rashost, pki, psoDst, psoSrc, psoMask, &clipStrip, pxlo, pca, pptlHTOrg, &kit, &dev,
                         &src, pptlMask, iMode);
        pdev->lOffsetX = saveX;
        pdev->lOffsetY = saveY;
        POINTL org{0, 0};
        ok = _pcl_BitBlt(pdev, psoDst, &pki->so, nullptr, nullptr, &xlo, &dev, &org, nullptr, nullptr, nullptr,
                         0xCCCC);
        pdev->lOffsetX = pdev->lOffsetY = 0;
    }
    // Scale and offsets return to their saved values and the strip scale to 0, so later drawing is
    // not affected by this blit.
    pdev->lScale = saveScale;
    pdev->lOffsetX = saveX;
    pdev->lOffsetY = saveY;
    pdev->lStripScale = 0;
    vEndKitImageSession(pki);
    return ok;
}

// Glyphs are requested as bitmaps for every font, whatever the arguments.
ULONG pcl_GetGlyphMode(DHPDEV, FONTOBJ*) { return FO_GLYPHBITS; }
