// N-up and booklet imposition: one scale for every logical page of the
// document, the cell table (cells, pages, images, origins) built once at the
// document start, the page order, and the sheet decorations.
#include <algorithm>
#include <cstring>

#include "pclxl/xllayout.h"
#include "pclxl/xlvector.h"
#include "rx/winbase.h"

namespace {

// A MIX holds the foreground mode in its low byte and the background mode in the next one. Both
// are 0x0D (R2_COPYPEN), so the decorations overwrite what lies under them.
constexpr MIX kCopyPen = 0x0D0D;

// An unset (zero) column or row count means one, which also keeps the divisions by these counts
// defined.
ULONG AtLeast1(BYTE b) { return b ? b : 1; }

// Cells across and down the sheet.
void Grid(BYTE bColumns, BYTE bRows, USHORT usSheet, ULONG* pC, ULONG* pR) {
    *pC = AtLeast1(bColumns);
    *pR = AtLeast1(bRows);
    // The settings describe the grid of a portrait sheet: 1 column by 2 rows becomes 2 across and
    // 1 down on a landscape sheet.
    if (usSheet == DMORIENT_LANDSCAPE) std::swap(*pC, *pR);
}

// The logical page size, exchanged for a landscape page.
void PageSize(const RENDERDEVMODE_PCLXL* r, USHORT usPage, LONGLONG* pW, LONGLONG* pH) {
    *pW = r->lPaperWidthPx;
    *pH = r->lPaperLengthPx;
    if (usPage == DMORIENT_LANDSCAPE) std::swap(*pW, *pH);
}

// Cell and usable sizes as signed values (negative: nothing usable).
void CellSizes(const RENDERDEVMODE_PCLXL* r, USHORT usSheet, LONGLONG* pCW, LONGLONG* pCH, LONGLONG* pUW,
               LONGLONG* pUH) {
    // The 16-bit fields are read as unsigned; the 64-bit type lets the subtractions below go
    // negative instead of wrapping.
    const LONGLONG gw = static_cast<USHORT>(r->sNup12), fw = static_cast<USHORT>(r->sNup14),
                   m = static_cast<USHORT>(r->s8);
    const LONGLONG pw = static_cast<LONGLONG>(r->rcR3.right) - r->rcR3.left;
    const LONGLONG ph = static_cast<LONGLONG>(r->rcR3.bottom) - r->rcR3.top;
    // The cells share the printable width less a frame on each side, plus one grid width, because
    // the outermost cells reach half a grid line beyond the frame's inner edge. With 4800 pixels,
    // grid 4, frame 10 and 2 columns: (4800 + 4 - 20) / 2 = 2392.
    LONGLONG cw = (pw + gw - 2 * fw) / static_cast<LONGLONG>(AtLeast1(r->bNupColumns));
    LONGLONG ch = (ph + gw - 2 * fw) / static_cast<LONGLONG>(AtLeast1(r->bNupRows));
    // rcR3 and the counts are in portrait terms up to here, so the finished sizes are exchanged,
    // in step with the exchange of the counts in Grid.
    if (usSheet == DMORIENT_LANDSCAPE) std::swap(cw, ch);
    *pCW = cw;
    *pCH = ch;
    *pUW = cw - 2 * m - gw;
    *pUH = ch - 2 * m - gw;
}

// Tests the table pointer as well as the flag; the origin lookup and the border entry rely on it
// before they use the table.
bool Initialised(const NUPSTATE* s) { return s->dwInitialised && s->pptlOrigins; }

ULONG Cells(const NUPSTATE* s) { return s->ulCells; }

USHORT CellOfPage(const XLPDEV* p) {
    const RENDERDEVMODE_PCLXL& r = p->rdm;
    // The orientation is that of the sheet stored with the table, so the index matches the way
    // GetThumbnailRect numbered the cells.
    return GetCellIndex(p->ulPageCount, r.bNupOrder, r.bNupColumns, r.bNupRows, p->nup.usOrientation);
}

// The sheet's printable size, exchanged for a landscape sheet.
void SheetSize(const NUPSTATE* s, LONG* pW, LONG* pH) {
    *pW = s->usPrintableWidth;
    *pH = s->usPrintableHeight;
    if (s->usOrientation == DMORIENT_LANDSCAPE) std::swap(*pW, *pH);
}

}  // namespace

ULONG NupCellCount(const RENDERDEVMODE_PCLXL* r) { return AtLeast1(r->bNupColumns) * AtLeast1(r->bNupRows); }

// Decides whether a table can be built: the cell count fits, page and printable area are not
// empty, and margins, grid and frame leave some usable area. ResetThumbnail asks it before it
// recomputes a table.
BOOL bNupLayoutUsable(const RENDERDEVMODE_PCLXL* r, USHORT usPage) {
    if (NupCellCount(r) > NUP_MAX_CELLS) return FALSE;
    LONGLONG wp, hp;
    PageSize(r, usPage, &wp, &hp);
    if (wp <= 0 || hp <= 0) return FALSE;
    if (r->rcR3.right <= r->rcR3.left || r->rcR3.bottom <= r->rcR3.top) return FALSE;
    // InitThumbnail stores the printable width and height as 16-bit values, so larger ones are
    // refused.
    if (r->rcR3.right - r->rcR3.left > 0xFFFF || r->rcR3.bottom - r->rcR3.top > 0xFFFF) return FALSE;
    const USHORT usSheet = static_cast<USHORT>(r->dmPublic.dmOrientation);
    LONGLONG cw, ch, uw, uh;
    CellSizes(r, usSheet, &cw, &ch, &uw, &uh);
    if (uw <= 0 || uh <= 0) return FALSE;
    // The scale must leave at least one pixel of image.
    return uw * 10000 / wp > 0 && uh * 10000 / hp > 0;
}

// With the flag set the orientation is turned; any value other than landscape turns into
// landscape.
USHORT AdjustThumbnailOrientation(USHORT o, BYTE bFlag) {
    if (!bFlag) return o;
    return o == DMORIENT_LANDSCAPE ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
}

// Returns the scale in ten-thousandths. Once the state is initialised, the stored scale is
// returned and the size arrays are left untouched, so a caller that wants a new calculation must
// clear dwInitialised first.
DWORD GetScaling(NUPSTATE* pns, const RENDERDEVMODE_PCLXL* r, USHORT usPage, USHORT usSheet, ULONG* pulCell,
                 ULONG* pulUsable) {
    if (pns && pns->dwInitialised) return pns->dwScale;
    LONGLONG cw, ch, uw, uh, wp, hp;
    CellSizes(r, usSheet, &cw, &ch, &uw, &uh);
    PageSize(r, usPage, &wp, &hp);
    // Settings that leave no area were refused at enabling; keep any
    // remaining division and size well defined.
    uw = std::max<LONGLONG>(uw, 1);
    uh = std::max<LONGLONG>(uh, 1);
    // The smaller ratio wins, so the page fits both ways. A usable width of 2308 for a page 4800
    // wide gives 23080000 / 4800 = 4808, that is 48.08 percent.
    const LONGLONG sx = wp > 0 ? uw * 10000 / wp : 10000;
    const LONGLONG sy = hp > 0 ? uh * 10000 / hp : 10000;
    const DWORD s = static_cast<DWORD>(std::clamp<LONGLONG>(std::min(sx, sy), 1, 0x7FFFFFFF));
    if (pulCell) {
        pulCell[0] = static_cast<ULONG>(std::max<LONGLONG>(cw, 0));
        pulCell[1] = static_cast<ULONG>(std::max<LONGLONG>(ch, 0));
    }
    if (pulUsable) {
        pulUsable[0] = static_cast<ULONG>(uw);
        pulUsable[1] = static_cast<ULONG>(uh);
    }
    return s;
}

// Places the image inside the usable area. Codes 1 to 9 run row by row from top left to bottom
// right; 5 and unknown codes centre it. With 100 spare pixels across, code 1 gives x offset 0,
// code 2 gives 50 and code 3 gives 100. An image larger than the area gets no offset.
void AdjustPageOffset(const RENDERDEVMODE_PCLXL* r, ULONG uw, ULONG uh, ULONG iw, ULONG ih, USHORT* pox,
                      USHORT* poy) {
    const ULONG dx = uw > iw ? uw - iw : 0, dy = uh > ih ? uh - ih : 0;
    ULONG ox = dx / 2, oy = dy / 2;
    switch (r->bPageModeSub) {
    case 1: ox = 0, oy = 0; break;
    case 2: oy = 0; break;
    case 3: ox = dx, oy = 0; break;
    case 4: ox = 0; break;
    case 6: ox = dx; break;
    case 7: ox = 0, oy = dy; break;
    case 8: oy = dy; break;
    case 9: ox = dx, oy = dy; break;
    default: break;
    }
    *pox = static_cast<USHORT>(ox);
    *poy = static_cast<USHORT>(oy);
}

// Fills the four tables from the scale, the cell and usable sizes, the orientation and the line
// widths in the state, so these must be set before the call.
void GetThumbnailRect(NUPSTATE* pns, const RENDERDEVMODE_PCLXL* r, USHORT usPage, ULONG) {
    if (!pns->prclCells) return;
    const LONGLONG S = pns->dwScale;
    LONGLONG wp, hp;
    PageSize(r, usPage, &wp, &hp);
    const ULONG cw = pns->pulCellSize[0], ch = pns->pulCellSize[1];
    const ULONG uw = pns->pulUsableSize[0], uh = pns->pulUsableSize[1];
    // Multiplying before dividing keeps the precision, and rounding down keeps the image within
    // the usable area: 4800 * 4808 / 10000 = 2307 of 2308.
    const ULONG iw = static_cast<ULONG>(std::max<LONGLONG>(wp, 0) * S / 10000);
    const ULONG ih = static_cast<ULONG>(std::max<LONGLONG>(hp, 0) * S / 10000);
    USHORT ox, oy;
    AdjustPageOffset(r, uw, uh, iw, ih, &ox, &oy);
    ULONG C, R;
    Grid(r->bNupColumns, r->bNupRows, pns->usOrientation, &C, &R);
    const LONG gh = pns->usGridWidth / 2, fw = pns->usFrameWidth, m = static_cast<USHORT>(r->s8);
    LONG a = r->rcR2.left, b = r->rcR2.top;
    if (pns->usOrientation == DMORIENT_LANDSCAPE) std::swap(a, b);
    for (ULONG i = 0; i < R; ++i) {
        for (ULONG j = 0; j < C; ++j) {
            // Cells are numbered row by row from the top left, the numbering GetCellIndex returns.
            const ULONG k = i * C + j;
            RECTL& c = pns->prclCells[k];
            // With grid 4, frame 10 and cell width 2392 the first cell starts at 10 - 2 = 8 and
            // the second at 2400, the middle of a 4800-pixel sheet, where DrawThumbnailGrid draws
            // its line.
            c.left = static_cast<LONG>(j * cw) - gh + fw;
            c.top = static_cast<LONG>(i * ch) - gh + fw;
            c.right = c.left + static_cast<LONG>(cw);
            c.bottom = c.top + static_cast<LONG>(ch);
            RECTL& pg = pns->prclPages[k];
            // The margin and half a grid line are left free on each side, which is what CellSizes
            // took off the cell to get the usable size.
            pg.left = c.left + m + gh;
            pg.top = c.top + m + gh;
            pg.right = pg.left + static_cast<LONG>(uw);
            pg.bottom = pg.top + static_cast<LONG>(uh);
            RECTL& im = pns->prclImages[k];
            im.left = pg.left + ox;
            im.top = pg.top + oy;
            im.right = im.left + static_cast<LONG>(iw);
            im.bottom = im.top + static_cast<LONG>(ih);
            // The origin is the image corner moved by the scaled rcR2 corner.
            pns->pptlOrigins[k].x = im.left + static_cast<LONG>(a * S / 10000);
            pns->pptlOrigins[k].y = im.top + static_cast<LONG>(b * S / 10000);
        }
    }
}

// Builds the table once; a state that already has a block is left as it is and counts as success.
// On failure the state is unchanged.
BOOL InitThumbnail(NUPSTATE* pns, const RENDERDEVMODE_PCLXL* r, USHORT usPage, ULONG ulPageCounter) {
    if (pns->dwInitialised || pns->hBlock) return TRUE;
    const ULONG n = NupCellCount(r);
    if (n > NUP_MAX_CELLS) return FALSE;
    // Each cell takes three RECTL (48 bytes) and one POINTL (8); the last 16 bytes hold the two
    // size pairs. Four cells need 240 bytes.
    const SIZE_T cb = static_cast<SIZE_T>(n) * 56 + 16;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, cb);
    auto* pb = h ? static_cast<BYTE*>(GlobalLock(h)) : nullptr;
    if (!pb) {
        if (h) GlobalFree(h);
        return FALSE;
    }
    std::memset(pb, 0, cb);
    // The block stays locked until FreeThumbnail, because the pointers set below point into it.
    pns->hBlock = h;
    pns->prclCells = reinterpret_cast<RECTL*>(pb);
    pns->prclPages = pns->prclCells + n;
    pns->prclImages = pns->prclPages + n;
    pns->pptlOrigins = reinterpret_cast<POINTL*>(pns->prclImages + n);
    pns->pulCellSize = reinterpret_cast<ULONG*>(pns->pptlOrigins + n);
    pns->pulUsableSize = pns->pulCellSize + 2;
    const USHORT usSheet = static_cast<USHORT>(r->dmPublic.dmOrientation);
    // dwInitialised is still 0 here, so GetScaling really calculates and fills both size pairs.
    pns->dwScale = GetScaling(pns, r, usPage, usSheet, pns->pulCellSize, pns->pulUsableSize);
    pns->ulCells = n;
    pns->bCells = static_cast<BYTE>(n);
    pns->usOrientation = usSheet;
    pns->usPrintableWidth = static_cast<USHORT>(r->rcR3.right - r->rcR3.left);
    pns->usPrintableHeight = static_cast<USHORT>(r->rcR3.bottom - r->rcR3.top);
    pns->bGridStyle = r->bNupBorder10;
    pns->bFrameStyle = r->bNupBorder11;
    pns->usGridWidth = static_cast<USHORT>(r->sNup12);
    pns->usFrameWidth = static_cast<USHORT>(r->sNup14);
    GetThumbnailRect(pns, r, usPage, ulPageCounter);
    pns->dwInitialised = 1;
    return TRUE;
}

// Maps a page number counted from 1 to its cell. Page 0, an unknown order or too many cells give
// cell 0; the count check also keeps the local table within its bounds.
USHORT GetCellIndex(ULONG ulPage, BYTE bOrder, BYTE bColumns, BYTE bRows, USHORT usSheet) {
    ULONG C, R;
    Grid(bColumns, bRows, usSheet, &C, &R);
    const ULONG k = C * R;
    if (k == 0 || k > NUP_MAX_CELLS || ulPage == 0) return 0;
    const ULONG p = (ulPage - 1) % k;
    if (bOrder == 1) return static_cast<USHORT>(p);
    if (bOrder < 2 || bOrder > 8) return 0;
    USHORT table[NUP_MAX_CELLS];
    ULONG n = 0;
    // Even orders fill column by column, odd ones row by row. Orders 3, 4, 7 and 8 start at the
    // right, 5 to 8 at the bottom.
    const bool byColumns = bOrder == 2 || bOrder == 4 || bOrder == 6 || bOrder == 8;
    const bool rightToLeft = bOrder == 3 || bOrder == 4 || bOrder == 7 || bOrder == 8;
    const bool bottomToTop = bOrder >= 5;
    const ULONG outer = byColumns ? C : R, inner = byColumns ? R : C;
    for (ULONG o = 0; o < outer; ++o) {
        for (ULONG i = 0; i < inner; ++i) {
            ULONG col = byColumns ? o : i, row = byColumns ? i : o;
            // Example: order 4 with 2 columns and 2 rows fills the table with 1, 3, 0, 2, so page
            // 1 goes to the top right cell and page 6 (position 1) to the one below it.
            if (rightToLeft) col = C - 1 - col;
            if (bottomToTop) row = R - 1 - row;
            table[n++] = static_cast<USHORT>(row * C + col);
        }
    }
    return table[p];
}

void Nup_GetPageOrigin(const NUPSTATE* pns, BYTE bOrder, ULONG ulPage, BYTE bColumns, BYTE bRows, POINTL* pptl) {
    if (!pptl) return;
    if (!Initialised(pns)) {
        *pptl = POINTL{0, 0};
        return;
    }
    // The columns and rows come from the caller and may describe more cells than the table has,
    // hence the bound.
    const USHORT k = GetCellIndex(ulPage, bOrder, bColumns, bRows, pns->usOrientation);
    *pptl = k < pns->ulCells ? pns->pptlOrigins[k] : POINTL{0, 0};
}

// With 4 cells, pages 1, 5 and 9 start a sheet. Below 2 cells each page has its own sheet, and the
// remainder could never be 1.
BOOL IsFirstThumbnailPage(ULONG ulPage, ULONG k) { return k < 2 || ulPage % k == 1; }
BOOL IsLastThumbnailPage(ULONG ulPage, ULONG k) { return k < 2 || ulPage % k == 0; }
// The sheet a page falls on, counted from 1: with 4 cells page 5 is on sheet 2. Page 0 stays 0.
ULONG GetThumbnailPage(ULONG ulPage, ULONG k) { return k == 0 || ulPage == 0 ? ulPage : (ulPage - 1) / k + 1; }
// Rounds up, so a partly filled sheet counts: 5 pages on 4 cells need 2 sheets.
ULONG GetMediaPageFromLayout(ULONG n, ULONG k) { return k == 0 ? n : (n + k - 1) / k; }

// May be called again or without a block. Scale, cell count and orientation keep their old values,
// so only dwInitialised and the pointers tell that the table is gone.
void FreeThumbnail(NUPSTATE* pns) {
    if (pns->hBlock) {
        GlobalUnlock(pns->hBlock);
        GlobalFree(pns->hBlock);
    }
    pns->hBlock = nullptr;
    pns->prclCells = pns->prclPages = pns->prclImages = nullptr;
    pns->pptlOrigins = nullptr;
    pns->pulCellSize = pns->pulUsableSize = nullptr;
    pns->dwInitialised = 0;
}

// Moves the table from the old state to the new one, which must be a different record, since the
// old one is zeroed. If pages have already been counted or output, the new settings take over the
// old sheet and grid, and only the scale and positions follow the new logical page.
void ResetThumbnail(NUPSTATE* pnsNew, NUPSTATE* pnsOld, RENDERDEVMODE_PCLXL* n, const RENDERDEVMODE_PCLXL* o,
                    ULONG ulOldPageCounter, USHORT usNewPage, BOOL bPagesOutput, BYTE bSetUp) {
    FreeThumbnail(pnsNew);
    *pnsNew = *pnsOld;
    // The table now belongs to the new state alone.
    std::memset(pnsOld, 0, sizeof(*pnsOld));
    const bool idle = !pnsNew->dwInitialised || (ulOldPageCounter == 0 && !bPagesOutput);
    if (idle) {
        // Nothing has been laid out yet, so the table is dropped and InitThumbnail can build one
        // from the new settings.
        if (bSetUp) FreeThumbnail(pnsNew);
        return;
    }
    n->dmPublic.dmOrientation = o->dmPublic.dmOrientation;
    n->dmPublic.dmPaperSize = o->dmPublic.dmPaperSize;
    n->dmPublic.dmPrintQuality = o->dmPublic.dmPrintQuality;
    n->dmPublic.dmYResolution = o->dmPublic.dmYResolution;
    n->sOutputPaper = o->sOutputPaper;
    n->sPaperId = o->sPaperId;
    n->rcR1b = o->rcR1b;
    n->rcR3 = o->rcR3;
    n->lOutputWidthPx = o->lOutputWidthPx;
    n->lOutputLengthPx = o->lOutputLengthPx;
    n->bNupColumns = o->bNupColumns;
    n->bNupRows = o->bNupRows;
    n->bNupFlag = o->bNupFlag;
    n->bNupOrder = o->bNupOrder;
    n->bNupBorder = o->bNupBorder;
    n->b7 = o->b7;
    n->bNupBorder10 = o->bNupBorder10;
    n->bNupBorder11 = o->bNupBorder11;
    n->s8 = o->s8;
    n->sNup12 = o->sNup12;
    n->sNup14 = o->sNup14;
    // The block was sized for ulCells cells; another count would not match its tables. Without a
    // table, origins are (0, 0) and no borders are drawn.
    if (!bNupLayoutUsable(n, usNewPage) || NupCellCount(n) != pnsNew->ulCells) {
        FreeThumbnail(pnsNew);
        return;
    }
    // Cleared so that GetScaling does not hand back the old scale.
    pnsNew->dwInitialised = 0;
    pnsNew->dwScale = GetScaling(pnsNew, n, usNewPage, static_cast<USHORT>(n->dmPublic.dmOrientation),
                                 pnsNew->pulCellSize, pnsNew->pulUsableSize);
    GetThumbnailRect(pnsNew, n, usNewPage, ulOldPageCounter);
    pnsNew->dwInitialised = 1;
}

// ---- decorations ---------------------------------------------------------------------------

BOOL DrawThumbnailFrame(XLPDEV* p) {
    const NUPSTATE& s = p->nup;
    // The frame belongs to the sheet, so it is drawn with the first page only; style 5 means no
    // line.
    if (!IsFirstThumbnailPage(p->ulPageCount, Cells(&s)) || s.bFrameStyle == 5 || s.usFrameWidth == 0) return TRUE;
    LINEATTRS la{};
    if (!PhD_SetCosmeticLineAttrs(&la, s.usFrameWidth, s.bFrameStyle)) return TRUE;
    LONG ws, hs;
    SheetSize(&s, &ws, &hs);
    // The rectangle is the centre of the stroke, so it is moved inwards by half the width, rounded
    // up for odd widths: width 5 gives an inset of 3.
    const LONG h = s.usFrameWidth / 2;
    RECTL rc = {h, h, ws - h, hs - h};
    if (s.usFrameWidth & 1) {
        ++rc.left, ++rc.top;
        --rc.right, --rc.bottom;
    }
    return PhD_StrokePhDRects(p, &rc, 1, 0, &la, kCopyPen);
}

BOOL DrawThumbnailGrid(XLPDEV* p) {
    const NUPSTATE& s = p->nup;
    if (!IsFirstThumbnailPage(p->ulPageCount, Cells(&s)) || s.bGridStyle == 5) return TRUE;
    LINEATTRS la{};
    if (!PhD_SetCosmeticLineAttrs(&la, s.usGridWidth, s.bGridStyle)) return TRUE;
    LONG ws, hs;
    SheetSize(&s, &ws, &hs);
    ULONG C, R;
    Grid(p->rdm.bNupColumns, p->rdm.bNupRows, s.usOrientation, &C, &R);
    const LONG sx = ws / static_cast<LONG>(C), sy = hs / static_cast<LONG>(R);
    BOOL ok = TRUE;
    // Only the lines between cells are drawn; a single cell gets none.
    for (ULONG i = 1; i < C; ++i) {
        const POINTL pt[2] = {{static_cast<LONG>(i) * sx, 0}, {static_cast<LONG>(i) * sx, hs}};
        // The call stands before ok, so a failed line does not keep the remaining ones from being
        // drawn.
        ok = PhD_StrokePhDLines(p, pt, 2, 0, &la, kCopyPen) && ok;
    }
    for (ULONG j = 1; j < R; ++j) {
        const POINTL pt[2] = {{0, static_cast<LONG>(j) * sy}, {ws, static_cast<LONG>(j) * sy}};
        ok = PhD_StrokePhDLines(p, pt, 2, 0, &la, kCopyPen) && ok;
    }
    return ok;
}

// Outlines the image of the current page, so unlike the frame and the grid it is drawn for each
// page. It reads prclImages and needs a built table.
BOOL DrawThumbnailLogicalPage(XLPDEV* p) {
    const NUPSTATE& s = p->nup;
    if (s.bGridStyle == 5) return TRUE;
    LINEATTRS la{};
    if (!PhD_SetCosmeticLineAttrs(&la, s.usGridWidth, s.bGridStyle)) return TRUE;
    const USHORT k = CellOfPage(p);
    if (k >= s.ulCells) return TRUE;
    const LONG h = s.usGridWidth / 2;
    RECTL rc = s.prclImages[k];
    rc.left -= h;
    rc.top -= h;
    // The right and bottom edges lie one pixel past the image, so they move out by one less: grid
    // width 4 moves left by 2 and right by 1.
    rc.right += h - 1;
    rc.bottom += h - 1;
    return PhD_StrokePhDRects(p, &rc, 1, 0, &la, kCopyPen);
}

BOOL DrawThumbnailShadow(XLPDEV* p) {
    const NUPSTATE& s = p->nup;
    // The shadow is half the margin wide and its centre line lies half of that outside the image:
    // a margin of 40 gives width 20 and offset 10.
    const LONG sw = static_cast<USHORT>(p->rdm.s8) / 2, t = sw / 2, fw = s.usFrameWidth;
    LINEATTRS la{};
    PhD_SetCosmeticLineAttrs(&la, sw, 0);
    const USHORT k = CellOfPage(p);
    if (k >= s.ulCells) return TRUE;
    const RECTL& im = s.prclImages[k];
    // The vertical bar starts one shadow width lower and the horizontal one starts one further
    // right, which gives the look of an offset shadow; the horizontal bar also covers the corner.
    const POINTL v[2] = {{im.right + fw + t, im.top - fw + sw}, {im.right + fw + t, im.bottom + fw}};
    const POINTL hz[2] = {{im.left - fw + sw, im.bottom + fw + t}, {im.right + fw + sw, im.bottom + fw + t}};
    const BOOL ok = PhD_StrokePhDLines(p, v, 2, 0, &la, kCopyPen);
    return PhD_StrokePhDLines(p, hz, 2, 0, &la, kCopyPen) && ok;
}

BOOL DrawThumbnailBorders(XLPDEV* p) {
    // The functions below index the table without testing its pointers, so this check must come
    // first.
    if (!Initialised(&p->nup)) return TRUE;
    switch (p->rdm.bNupBorder) {
    case 2: return DrawThumbnailFrame(p) && DrawThumbnailGrid(p);
    case 3: return DrawThumbnailLogicalPage(p) && DrawThumbnailFrame(p);
    // The order matters: the page outline and the frame are drawn over the shadow. The first
    // failure ends the sequence.
    case 4: return DrawThumbnailShadow(p) && DrawThumbnailLogicalPage(p) && DrawThumbnailFrame(p);
    default: return TRUE;
    }
}
