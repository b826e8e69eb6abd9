// Page geometry of the front end: the scale of the page and, for N-up, the
// cells and image rectangles of the pages on a sheet (FRONTPDEV 4188..5927),
// which the printer-interface library reads for its page-event drawing; the
// carry-over of that geometry when GDI replaces the PDEV; the tab-strip
// positions of tab sheets.
#include <algorithm>
#include <cstring>

#include "vqcmn/frontend.h"

namespace {

// Places the page images of an N-up sheet in device pixels under one common scale, where 10000 is
// full size. vComputePageGeometry fills the PAGEGEOMETRY of a PDEV from its private devmode and,
// once a page has been counted, marks it computed. vCarryOverGeometry copies that result to a
// replacement PDEV, then either computes it again or fits the new page into the old cells. The two
// tab functions work apart from this and start from sheet sizes in tenths of a millimetre.
struct GRID {
    DWORD cols;
    DWORD rows;
};

DWORD dwWidth(const RECTL& rc) { return static_cast<DWORD>(rc.right) - static_cast<DWORD>(rc.left); }
DWORD dwHeight(const RECTL& rc) { return static_cast<DWORD>(rc.bottom) - static_cast<DWORD>(rc.top); }

// a * 10000 / b; a zero page size gives 100 %.
DWORD dwRatio(DWORD a, DWORD b) { return b ? a * 10000u / b : 10000u; }

void vSetRect(RECTL& rc, DWORD l, DWORD t, DWORD r, DWORD b) {
    rc.left = static_cast<LONG>(l);
    rc.top = static_cast<LONG>(t);
    rc.right = static_cast<LONG>(r);
    rc.bottom = static_cast<LONG>(b);
}

}  // namespace

void vComputePageGeometry(FRONTPDEV* pfp) {
    if (!pfp) return;
    PRIVATEDEVMODE& pd = pfp->hd.dm.priv;
    PAGEGEOMETRY& g = pfp->hd.geom;
    const RECTL r2 = pd.rcPaperAreaPx;
    const RECTL r3 = pd.rcOutputAreaPx;
    const DWORD Pw = static_cast<DWORD>(pd.lPaperWidthPx);
    const DWORD Ph = static_cast<DWORD>(pd.lPaperLengthPx);

    // A zoomed single page comes before the lComputed test, so each call works it out again. Zoom
    // is in percent: 75 gives a scale of 7500.
    if (pd.ZoomCheck == 1 && pd.lpLayout == 1) {
        vSetRect(g.arcImage[0], 0, 0, dwWidth(r3), dwHeight(r3));
        vSetRect(g.arcCell[0], 0, 0, static_cast<DWORD>(pd.lOutputWidthPx), static_cast<DWORD>(pd.lOutputLengthPx));
        g.dwScale = static_cast<DWORD>(static_cast<LONG>(pd.Zoom) * 100);
        if (pfp->hd.dwPageCount != 0) g.lComputed = 1;
        return;
    }
    // While dwPageCount is 0 this function does not set lComputed, so calls start over; afterwards
    // the result stays fixed until someone clears the field.
    if (g.lComputed) return;

    const BOOL bLandscape = pfp->hd.sGeomOrientation == 2;
    // With bSwap the cells are cut from the sheet turned a quarter: cellA from its height, cellB
    // from its width. The 2-up and 6-up layouts need the opposite turn from the page, so they
    // invert it.
    BOOL bSwap = bLandscape;
    GRID grid = {1, 1};
    switch (pd.lpLayout) {
    case 3: case 8: case 9:
        grid = bLandscape ? GRID{1, 2} : GRID{2, 1};
        bSwap = !bLandscape;
        break;
    case 4: case 10: case 11: case 12: case 13: grid = {2, 2}; break;
    case 5:
        grid = bLandscape ? GRID{2, 3} : GRID{3, 2};
        bSwap = !bLandscape;
        break;
    case 6: grid = {3, 3}; break;
    case 7: grid = {4, 4}; break;
    default: break;
    }

    const DWORD W = dwWidth(r3), H = dwHeight(r3);
    const DWORD cellA = bSwap ? H / grid.cols : W / grid.cols;
    const DWORD cellB = bSwap ? W / grid.rows : H / grid.rows;
    // The smaller ratio wins so that the page fits both ways. Portrait 2-up with page and sheet of
    // 4800 by 6800: cells of 3400 by 4800, ratios 7083 and 7058, scale 7058.
    const DWORD scale = bLandscape ? std::min(dwRatio(cellA, Ph), dwRatio(cellB, Pw))
                                   : std::min(dwRatio(cellA, Pw), dwRatio(cellB, Ph));
    DWORD offX = 0, offY = 0;
    if (scale != 10000) {
        // The scaled page is centred in its cell and the scaled margin added. In the 2-up example
        // imgA is 3387, leaving (3400 - 3387) / 2 = 6. The smaller ratio keeps the image within
        // the cell, so the unsigned differences do not wrap.
        const DWORD imgA = (bLandscape ? Ph : Pw) * scale / 10000;
        const DWORD imgB = (bLandscape ? Pw : Ph) * scale / 10000;
        offX = (static_cast<DWORD>(r2.left) * scale / 10000 + (cellA - imgA) / 2) & 0xFFFF;
        offY = (static_cast<DWORD>(r2.top) * scale / 10000 + (cellB - imgB) / 2) & 0xFFFF;
    }
    const DWORD imgW = scale * dwWidth(r2) / 10000;
    const DWORD imgH = scale * dwHeight(r2) / 10000;
    for (DWORD r = 0; r < grid.rows; ++r) {
        for (DWORD c = 0; c < grid.cols; ++c) {
            // Cells count row by row: with 3 columns, row 1, column 1 is cell 4. The 4 by 4 grid
            // just fills the 16 entries.
            const DWORD t = r * grid.cols + c;
            if (t >= 16) break;
            vSetRect(g.arcCell[t], c * cellA, r * cellB, c * cellA + cellA, r * cellB + cellB);
            const DWORD l = offX + c * cellA, tp = offY + r * cellB;
            vSetRect(g.arcImage[t], l, tp, l + imgW, tp + imgH);
        }
    }
    g.dwScale = scale;
    if (pfp->hd.dwPageCount != 0) g.lComputed = 1;
    g.bLayout = pd.lpLayout;
    g.sOrientation = pd.dmPublic.dmOrientation;
    g.sPageWidth = static_cast<SHORT>(W);
    g.sPageHeight = static_cast<SHORT>(H);
    g.b784 = pd.bSetting784;
    g.b786 = pd.bCopyOf784;
    std::memcpy(g.abPrivate, &pd, sizeof(g.abPrivate));
}

void vCarryOverGeometry(FRONTPDEV* pNew, FRONTPDEV* pOld) {
    if (!pNew || !pOld) return;
    // lComputed is copied too, so g holds the old job's geometry until a step below changes it.
    std::memcpy(&pNew->hd.geom, &pOld->hd.geom, sizeof(PAGEGEOMETRY));
    if (pOld->hd.dwPageCount == 0) return;

    PRIVATEDEVMODE& nd = pNew->hd.dm.priv;
    const PRIVATEDEVMODE& od = pOld->hd.dm.priv;
    PAGEGEOMETRY& g = pNew->hd.geom;

    if (od.lpLayout == 1 || od.lpLayout == 2) {
        if (nd.lpLayout != 1 && nd.lpLayout != 2) nd.dmPublic.dmOrientation = pNew->hd.sGeomOrientation;
        if (nd.ZoomCheck == 1) {
            // Zoom keeps layout 1 only on unchanged paper and orientation; size 256 is
            // user-defined, so its measurements must match as well. Layout 2 sends
            // vComputePageGeometry down its general path, which needs lComputed cleared.
            BOOL bSame = nd.dmPublic.dmPaperSize == od.dmPublic.dmPaperSize &&
                         nd.dmPublic.dmOrientation == od.dmPublic.dmOrientation;
            if (bSame && nd.dmPublic.dmPaperSize == 256) {
                bSame = nd.dmPublic.dmPaperLength == od.dmPublic.dmPaperLength &&
                        nd.dmPublic.dmPaperWidth == od.dmPublic.dmPaperWidth;
            }
            nd.lpLayout = bSame ? 1 : 2;
            nd.Layout_Check = 0;
            g.lComputed = 0;
            vComputePageGeometry(pNew);
        } else {
            nd.Layout_Check = 0;
            nd.lpLayout = 1;
            g.dwScale = 10000;
        }
        return;
    }

    // The new PDEV takes over the old job's page format.
    DWORD ratio = 100;
    // Must be taken before the new print quality is overwritten below. Old 600 over new 1200 gives
    // 50; a new quality of 0 leaves 100 and avoids the division.
    if (nd.dmPublic.dmPrintQuality != od.dmPublic.dmPrintQuality && nd.dmPublic.dmPrintQuality != 0) {
        ratio = static_cast<DWORD>(od.dmPublic.dmPrintQuality * 100 / nd.dmPublic.dmPrintQuality);
    }
    nd.dmPublic.dmPrintQuality = od.dmPublic.dmPrintQuality;
    nd.dmPublic.dmYResolution = od.dmPublic.dmYResolution;
    nd.dmPublic.dmPaperSize = od.dmPublic.dmPaperSize;
    nd.lpOutputPaper = od.lpOutputPaper;
    nd.dmPublic.dmOrientation = g.sOrientation;
    nd.lpLayout = od.lpLayout;
    nd.dmPublic.dmCopies = od.dmPublic.dmCopies;
    nd.bSetting784 = od.bSetting784;
    nd.bSetting785 = od.bSetting785;
    nd.bCopyOf784 = od.bCopyOf784;
    nd.bSetting787 = od.bSetting787;

    const BOOL bLand = g.sOrientation == 2;
    GRID grid = {1, 1};   // columns, rows
    switch (g.bLayout) {
    case 3: case 8: case 9: grid = bLand ? GRID{2, 1} : GRID{1, 2}; break;
    case 5: grid = bLand ? GRID{3, 2} : GRID{2, 3}; break;
    case 4: case 10: case 11: case 12: case 13: grid = {2, 2}; break;
    case 6: grid = {3, 3}; break;
    case 7: grid = {4, 4}; break;
    default: break;
    }
    // The cells stay as copied and only the images are fitted anew. Landscape swaps the sides so
    // that pageW is compared with the cell width.
    DWORD pageW = static_cast<DWORD>(nd.lPaperWidthPx), pageH = static_cast<DWORD>(nd.lPaperLengthPx);
    if (pNew->hd.sGeomOrientation == 2) std::swap(pageW, pageH);
    const DWORD cellW = dwWidth(g.arcCell[0]), cellH = dwHeight(g.arcCell[0]);
    const DWORD scale = std::min(dwRatio(cellW, pageW), dwRatio(cellH, pageH));
    DWORD u, t, offX = 0, offY = 0;
    if (scale != 10000) {
        u = pageW * scale / 10000;
        t = pageH * scale / 10000;
        offX = (static_cast<DWORD>(nd.rcPaperAreaPx.left) * scale / 10000 + (cellW - u) / 2) & 0xFFFF;
        offY = (static_cast<DWORD>(nd.rcPaperAreaPx.top) * scale / 10000 + (cellH - t) / 2) & 0xFFFF;
    } else {
        // Full size: the images take the printable area, as at the start of a page.
        u = dwWidth(nd.rcPaperAreaPx);
        t = dwHeight(nd.rcPaperAreaPx);
    }
    for (DWORD r = 0; r < grid.rows; ++r) {
        for (DWORD c = 0; c < grid.cols; ++c) {
            const DWORD i = r * grid.cols + c;
            if (i >= 16) break;
            const DWORD l = offX + cellW * c, tp = offY + cellH * r;
            vSetRect(g.arcImage[i], l, tp, l + u, tp + t);
        }
    }
    // Corrects the fitted scale for the change of resolution: ratio 50 and scale 7058 store 3529.
    g.dwScale = ratio * scale / 100;
}

// Gives the anchor of tab text i of n, counted from 0, in tenths of a millimetre; f, g, v and h
// come in millimetres. With n == 0 the point is set to 0, 0 and the result is FALSE.
BOOL bTabTextPosition(INT iMode, INT iSelector, INT n, INT i, LONG f, LONG g, LONG v, LONG h, INT iAlign,
                      LONG lPointSize, INT iDirection, POINTL* pptOut) {
    if (!pptOut) return FALSE;
    if (n == 0) {
        pptOut->x = 0;
        pptOut->y = 0;
        return FALSE;
    }
    f *= 10;
    g *= 10;
    v *= 10;
    h *= 10;
    const LONG W = iSelector == 1033 ? 2100 : 2159;
    const LONG L = iSelector == 1033 ? 2970 : 2794;
    // Adding n / 2 rounds to nearest. L = 2794, n = 5, f = v = 100 and g = 50 give 2396 / 5 = 479,
    // so tab 1 starts at 100 + 529 = 629.
    const LONG cell = (L - (f + v + (n - 1) * g) + n / 2) / n;
    LONG pos = f + i * (g + cell);
    if (iAlign == 2) pos += cell / 2;
    else if (iAlign == 3) pos += cell;
    // Starts at about half the 125 units that pTabStripRect adds to W, the middle of the strip.
    // The point size times 254 / 144 is half the text height: 12 points give 21.
    LONG base = 62 + h;
    if (iDirection == 1) base -= lPointSize * 254 / 144;
    else base += lPointSize * 254 / 144;
    if (iMode == 1) {
        pptOut->x = base + W;
        pptOut->y = pos;
    } else {
        pptOut->x = L - pos;
        pptOut->y = base + W;
    }
    return TRUE;
}

RECTL* pTabStripRect(RECTL* prc, FRONTPDEV* pfp, INT iSelector, INT iDirection) {
    if (!prc) return nullptr;
    const LONG dpi = pfp ? pfp->hd.dm.priv.dmPublic.dmYResolution : 0;
    const LONG W = iSelector == 1033 ? 2100 : 2159;
    const LONG L = iSelector == 1033 ? 2970 : 2794;
    // There are 254 units to the inch. The near edge rounds down and the far edge up, so no part
    // of the strip is lost: at 600 dpi W = 2159 gives 5100 to 5396. Without a PDEV dpi is 0 and
    // the rectangle is empty.
    const LONG lNear = W * dpi / 254, lFar = ((W + 125) * dpi + 253) / 254, lLong = L * dpi / 254;
    if (iDirection == 1) {
        prc->left = lNear;
        prc->top = 0;
        prc->right = lFar;
        prc->bottom = lLong;
    } else {
        prc->left = 0;
        prc->top = lNear;
        prc->right = lLong;
        prc->bottom = lFar;
    }
    return prc;
}
