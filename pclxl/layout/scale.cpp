// Page scaling (zoom or fit to area, nine positions, the page border) and
// the poster layout (tiles across several sheets with an overlap).
#include <algorithm>
#include <climits>
#include <cstring>

#include "pclxl/xllayout.h"
#include "pclxl/xlvector.h"

namespace {

// Works out where a page goes on the sheet and at what size, either shrunk or enlarged on one
// sheet or spread over poster tiles. Scales are in ten-thousandths (10000 is full size), and
// coordinates are computed in 64 bits, then clamped to LONG. For scaled pages, the scale feeds the
// origin, and the scale and origin together place the border. For posters, the state is cleared
// first, then given its scale and tiles; a later reset copies it and records a resolution shift
// that the real scaling applies.
constexpr MIX kCopyPen = 0x0D0D;

bool Landscape(const RENDERDEVMODE_PCLXL* r) { return r->dmPublic.dmOrientation == DMORIENT_LANDSCAPE; }

// Saturates instead of wrapping, so an oversized coordinate stays at the LONG limit and keeps its
// sign.
LONG Clamp(LONGLONG v) { return static_cast<LONG>(std::clamp<LONGLONG>(v, LONG_MIN, LONG_MAX)); }

}  // namespace

// Landscape swaps the two extents: {50, 50, 2500, 3250} gives 2450 x 3200, or 3200 x 2450 in
// landscape.
void vGetPageSIZEL(SIZEL* psz, const RECTL* prcl, BOOL bLandscape) {
    psz->cx = prcl->right - prcl->left;
    psz->cy = prcl->bottom - prcl->top;
    if (bLandscape) std::swap(psz->cx, psz->cy);
}

void vGetPaperSIZEL(SIZEL* pszOut, const SIZEL* pszIn, BOOL bLandscape) {
    *pszOut = *pszIn;
    if (bLandscape) std::swap(pszOut->cx, pszOut->cy);
}

void vCopyRECTtoRECTL(RECTL* pDest, const RECTL* pSrc) { *pDest = *pSrc; }

// ---- page scaling --------------------------------------------------------------------------

LONG Scale_GetPageScale(const RENDERDEVMODE_PCLXL* r) {
    if (r->bPageMode == 2) {
        const LONGLONG w1 = static_cast<LONGLONG>(r->rcR2.right) - r->rcR2.left;
        const LONGLONG h1 = static_cast<LONGLONG>(r->rcR2.bottom) - r->rcR2.top;
        const LONGLONG w2 = static_cast<LONGLONG>(r->rcR3.right) - r->rcR3.left;
        const LONGLONG h2 = static_cast<LONGLONG>(r->rcR3.bottom) - r->rcR3.top;
        // An empty source rectangle cannot be divided by, so the page stays at full size.
        if (w1 <= 0 || h1 <= 0) return 10000;
        // The ratio is cut to thousandths before the last factor: 2450 over 4900 gives 500, then
        // 5000. The smaller ratio wins so that both directions fit, and the floor of 1 keeps the
        // scale from being zero.
        const LONGLONG sx = (w2 * 1000 / w1) * 10, sy = (h2 * 1000 / h1) * 10;
        return Clamp(std::max<LONGLONG>(std::min(sx, sy), 1));
    }
    return static_cast<LONG>(r->sZoom) * 100;
}

BOOL Scale_AdjustPageOrigin(const RENDERDEVMODE_PCLXL* r, LONG lScale, POINTL* pptl) {
    if (r->bPageMode < 1 || r->bPageMode > 3) {
        *pptl = POINTL{0, 0};
        return TRUE;
    }
    // Whole percent only: a scale of 6660 places the page as 66 %.
    const LONGLONG pct = lScale / 100;
    const bool land = Landscape(r);
    SIZEL a, b;
    vGetPageSIZEL(&a, &r->rcR2, land);
    vGetPageSIZEL(&b, &r->rcR3, land);
    const LONGLONG aw = a.cx * pct / 100, ah = a.cy * pct / 100;
    const LONGLONG cx = r->rcR3.left * pct / 100, cy = r->rcR3.top * pct / 100;
    const LONGLONG ex = cx + aw, ey = cy + ah;
    const BYTE pos = r->bPageModeSub;
    LONGLONG x = pptl->x, y = pptl->y;
    // Positions run row by row from the top left, so 5 is column 1, row 1. A 4900 x 6400 page at
    // 50 % then lands at (1225, 1600). A value outside 1 to 9 keeps the caller's point.
    if (pos >= 1 && pos <= 9) {
        const int col = (pos - 1) % 3, row = (pos - 1) / 3;
        x = col == 0 ? 0 : col == 1 ? (b.cx - aw) >> 1 : b.cx - aw;
        y = row == 0 ? 0 : row == 1 ? (b.cy - ah) >> 1 : b.cy - ah;
        const LONGLONG m = r->s18;
        // With a border distance, the scaled paper is positioned instead of its printable part. cx
        // and cy lead from the paper's corner to the printable origin, and pw - ex is the strip
        // right of the printable part, so the paper's edge stays m inside the area.
        if (m != 0) {
            SIZEL p0 = {r->lPaperWidthPx, r->lPaperLengthPx}, p;
            vGetPaperSIZEL(&p, &p0, land);
            const LONGLONG pw = p.cx * pct / 100, ph = p.cy * pct / 100;
            if (col == 0) x += m + cx;
            else if (col == 1) x = (b.cx - pw) / 2 + cx;
            else x -= m + (pw - ex);
            if (row == 0) y += m + cy;
            else if (row == 1) y = (b.cy - ph) / 2 + cy;
            else y -= m + (ph - ey);
        }
    }
    pptl->x = Clamp(x);
    pptl->y = Clamp(y);
    return TRUE;
}

BOOL Scale_DrawPageBorder(const RENDERDEVMODE_PCLXL* r, LONG lScale, const POINTL* pptl, XLPDEV* pdev) {
    LONGLONG pct = 100;
    if (r->bPageMode >= 1 && r->bPageMode <= 3) pct = lScale / 100;
    const bool land = Landscape(r);
    SIZEL p0 = {r->lPaperWidthPx, r->lPaperLengthPx}, p;
    vGetPaperSIZEL(&p, &p0, land);
    const LONGLONG pw = p.cx * pct / 100, ph = p.cy * pct / 100;
    const LONGLONG cx = r->rcR2.left * pct / 100, cy = r->rcR2.top * pct / 100;
    // The point passed in is the printable origin; stepping back by the scaled margin gives the
    // paper's corner, which the border follows.
    const LONG x0 = Clamp(pptl->x - cx), y0 = Clamp(pptl->y - cy);
    const LONG x1 = Clamp(x0 + pw), y1 = Clamp(y0 + ph);
    LINEATTRS la{};
    if (!PhD_SetCosmeticLineAttrs(&la, r->s22, r->b21)) return FALSE;
    const LONG m = r->s18;
    BOOL ok = TRUE;
    auto line = [&](LONG ax, LONG ay, LONG bx, LONG by) {
        const POINTL pt[2] = {{ax, ay}, {bx, by}};
        // The stroke comes before && ok so that one failed line does not stop the later ones from
        // being drawn.
        ok = PhD_StrokePhDLines(pdev, pt, 2, 0, &la, kCopyPen) && ok;
    };
    // Two marks of length m point outwards from each corner, eight lines in all; kind 5 adds eight
    // inward ones to make crosses.
    auto outer = [&] {
        line(x0 - m, y0, x0, y0), line(x0, y0 - m, x0, y0);
        line(x1, y0, x1 + m, y0), line(x1, y0 - m, x1, y0);
        line(x0 - m, y1, x0, y1), line(x0, y1, x0, y1 + m);
        line(x1, y1, x1 + m, y1), line(x1, y1, x1, y1 + m);
    };
    const RECTL frame = {x0, y0, x1, y1};
    switch (r->b20) {
    case 5:
        line(x0, y0, x0 + m, y0), line(x0, y0, x0, y0 + m);
        line(x1 - m, y0, x1, y0), line(x1, y0, x1, y0 + m);
        line(x0, y1, x0 + m, y1), line(x0, y1 - m, x0, y1);
        line(x1 - m, y1, x1, y1), line(x1, y1 - m, x1, y1);
        outer();
        break;
    case 4: outer(); break;
    case 3: {
        const LONG h = (m / 2) & ~1, q = h / 2;
        LINEATTRS solid{};
        PhD_SetCosmeticLineAttrs(&solid, h, 0);
        const POINTL v[2] = {{x1 + q, y0 + h}, {x1 + q, y1 + h}};
        const POINTL hz[2] = {{x1 + h, y1 + q}, {x0 + h, y1 + q}};
        ok = PhD_StrokePhDLines(pdev, v, 2, 0, &solid, kCopyPen) && ok;
        ok = PhD_StrokePhDLines(pdev, hz, 2, 0, &solid, kCopyPen) && ok;
        ok = PhD_StrokePhDRects(pdev, &frame, 1, 0, &la, kCopyPen) && ok;
        break;
    }
    default: ok = PhD_StrokePhDRects(pdev, &frame, 1, 0, &la, kCopyPen) && ok; break;
    }
    return ok;
}

// Carries the zoom and border settings only; the page mode and position in n stay as they are.
BOOL Scale_Reset(RENDERDEVMODE_PCLXL* n, const RENDERDEVMODE_PCLXL* o, BOOL bCarry) {
    if (bCarry) {
        n->sZoom = o->sZoom;
        n->s18 = o->s18;
        n->b20 = o->b20;
        n->b21 = o->b21;
        n->s22 = o->s22;
    }
    return TRUE;
}

// ---- poster --------------------------------------------------------------------------------

BOOL InitPosterPrint(POSTERSTATE* pps, const RECTL* prcl, const LONG* plSize) {
    std::memset(pps, 0, sizeof(*pps));
    pps->rclPrintable = *prcl;
    pps->alSize[0] = plSize[0];
    pps->alSize[1] = plSize[1];
    return TRUE;
}

// Returns the poster scale, or 0 with zero columns and rows when no layout is possible.
LONG GetPosterLayoutDivisor(const SIZEL* pArea, const SIZEL* pPage, BYTE bMode, LONG lOverlap, LONG lPercent,
                            ULONG* pulColumns, ULONG* pulRows) {
    *pulColumns = *pulRows = 0;
    if (pArea->cx <= 0 || pArea->cy <= 0 || pPage->cx <= 0 || pPage->cy <= 0 || lOverlap < 0) return 0;
    if (bMode == 10) {
        // Each further tile advances by the page less the overlap, and the count rounds up. A
        // 4900-wide page at 200 % needs 2 columns without overlap, but 3 with an overlap of 100
        // (9800 over 4800).
        const LONGLONG dx = static_cast<LONGLONG>(pPage->cx) - lOverlap, dy = static_cast<LONGLONG>(pPage->cy) - lOverlap;
        if (dx <= 0 || dy <= 0 || lPercent <= 0) return 0;
        const LONGLONG wx = static_cast<LONGLONG>(pPage->cx) * lPercent / 100;
        const LONGLONG wy = static_cast<LONGLONG>(pPage->cy) * lPercent / 100;
        const LONGLONG c = (wx + dx - 1) / dx, rr = (wy + dy - 1) / dy;
        if (c < 1 || rr < 1 || c * rr > POSTER_MAX_TILES) return 0;
        *pulColumns = static_cast<ULONG>(c);
        *pulRows = static_cast<ULONG>(rr);
        return lPercent * 100;
    }
    // The other modes fix an n x n grid and derive the scale: two tiles of 2450 over 2450 + 100
    // give 19215.
    const LONGLONG n = bMode == 2 ? 3 : bMode == 3 ? 4 : 2;
    const LONGLONG dx = pPage->cx + (n - 1) * lOverlap, dy = pPage->cy + (n - 1) * lOverlap;
    LONGLONG sx, sy;
    // Beyond this size the division comes first, which drops the fraction and leaves whole
    // multiples of 10000; a quotient below one becomes 0 and is refused.
    if (n * pArea->cx > 214748 || n * pArea->cy > 214748) {
        sx = (n * pArea->cx / dx) * 10000;
        sy = (n * pArea->cy / dy) * 10000;
    } else {
        sx = n * pArea->cx * 10000 / dx;
        sy = n * pArea->cy * 10000 / dy;
    }
    const LONGLONG s = std::min(sx, sy);
    if (s <= 0) return 0;
    *pulColumns = *pulRows = static_cast<ULONG>(n);
    return Clamp(s);
}

BOOL SetPosterPageLayout(POSTERSTATE* pps, const SIZEL* pPage, const SIZEL* pArea, BYTE bMode, LONG lOverlap,
                         LONG lPercent) {
    ULONG c = 0, rr = 0;
    const LONG s = GetPosterLayoutDivisor(pArea, pPage, bMode, lOverlap, lPercent, &c, &rr);
    // Cleared before the check, so a refused layout leaves no tiles behind.
    pps->bTiles = 0;
    if (s <= 0 || c * rr == 0 || c * rr > POSTER_MAX_TILES) return FALSE;
    pps->lScale = s;
    // The step is the stretch of page one sheet covers, with c - 1 added to the area before
    // dividing: 2451 * 10000 / 19215 gives 1275.
    const ULONGLONG sx = ((static_cast<ULONGLONG>(pArea->cx) + c) * 10000 - 10000) / static_cast<ULONGLONG>(s);
    const ULONGLONG sy = ((static_cast<ULONGLONG>(pArea->cy) + rr) * 10000 - 10000) / static_cast<ULONGLONG>(s);
    pps->lStepX = Clamp(static_cast<LONGLONG>(sx));
    pps->lStepY = Clamp(static_cast<LONGLONG>(sy));
    pps->bTiles = static_cast<BYTE>(c * rr);
    // Tiles go row by row, each starting one step less the overlap after its neighbour. With step
    // 1275 and overlap 100, the second starts at 1175 and ends at 2450, the page's edge.
    for (ULONG i = 0; i < c * rr; ++i) {
        pps->aptlTiles[i].x = Clamp(static_cast<LONGLONG>(i % c) * (static_cast<LONGLONG>(pps->lStepX) - lOverlap));
        pps->aptlTiles[i].y = Clamp(static_cast<LONGLONG>(i / c) * (static_cast<LONGLONG>(pps->lStepY) - lOverlap));
    }
    return TRUE;
}

BOOL GetPosterPageOrigin(const POSTERSTATE* pps, POINTL* pptl, BOOL) {
    pptl->x = pps->rclPrintable.left;
    pptl->y = pps->rclPrintable.top;
    return TRUE;
}

// The tiles were laid out for the session's resolution. After a reset to a
// finer resolution (a positive shift) the engine's coordinates are that many
// times larger than the session's units, so the scale shrinks by as much; a
// coarser one enlarges it.
LONG GetPosterRealScaling(const POSTERSTATE* pps) {
    const int sh = pps->cResShift;
    // A shift of 1 turns 20000 into 10000, and -1 turns it into 40000; the limit of 8 bounds the
    // shift count.
    if (sh >= 0) return pps->lScale >> std::min(sh, 8);
    return Clamp(static_cast<LONGLONG>(pps->lScale) << std::min(-sh, 8));
}

namespace {

// Classes are one doubling apart, so their difference is a shift: 300 to 1200 gives 2, a factor of
// four. Any other resolution counts as the middle class.
int ResClass(LONG res) { return res == 300 ? 0 : res == 1200 ? 2 : 1; }

LONG Shift(LONG v, int sh) { return sh >= 0 ? Clamp(static_cast<LONGLONG>(v) << sh) : v >> -sh; }

}  // namespace

// Needs both carry flags, otherwise nothing is copied. The new print quality must already be in n,
// because the shift is derived from it.
BOOL ResetPosterPrint(POSTERSTATE* pNew, const POSTERSTATE* pOld, RENDERDEVMODE_PCLXL* n,
                      const RENDERDEVMODE_PCLXL* o, BOOL bCarry1, BOOL bCarry2, LONG lOldRes) {
    if (!bCarry1 || !bCarry2) return TRUE;
    std::memcpy(n->ab25, o->ab25, sizeof(n->ab25));
    n->rcR1b = o->rcR1b;
    n->sOutputPaper = o->sOutputPaper;
    n->sPaperWidth = o->sPaperWidth;
    n->sPaperLength = o->sPaperLength;
    const LONG newRes = n->dmPublic.dmPrintQuality;
    *pNew = *pOld;
    int sh = 0;
    if (newRes != lOldRes) sh = ResClass(newRes) - ResClass(lOldRes);
    // The copied state keeps its tiles and rectangle in the old units; only the fields of n are
    // rescaled, and this shift records the difference.
    pNew->cResShift = static_cast<signed char>(sh);
    n->rcR3.left = Shift(pOld->rclPrintable.left, sh);
    n->rcR3.top = Shift(pOld->rclPrintable.top, sh);
    n->rcR3.right = Shift(pOld->rclPrintable.right, sh);
    n->rcR3.bottom = Shift(pOld->rclPrintable.bottom, sh);
    n->lOutputWidthPx = Shift(pOld->alSize[0], sh);
    n->lOutputLengthPx = Shift(pOld->alSize[1], sh);
    return TRUE;
}

// The area comes first here, whereas SetPosterPageLayout takes the page first; swapping them would
// invert the scale.
void PosterSizes(const RENDERDEVMODE_PCLXL* r, SIZEL* pArea, SIZEL* pPage) {
    const bool land = Landscape(r);
    vGetPageSIZEL(pArea, &r->rcR3, land);
    vGetPageSIZEL(pPage, &r->rcR2, land);
}
