// Page layout and N-up of the PCL 5e renderer: the grid of cells on the
// sheet, the common scale, the page order, the mapping of points,
// rectangles, pen widths and text vectors into the current cell, the cell
// borders, the carrying of the layout across a PDEV reset, and small
// positioning and number-writing services of the text code.
#include <cstring>

#include "pcl5vec.h"

namespace {

// Scales are in ten-thousandths: 10000 is full size and 7070 about 71 percent.
constexpr LONG kFull = 10000;

bool IsNupCount(LONG n) { return n == 2 || n == 4 || n == 6 || n == 9 || n == 16; }

// Columns, rows and the swap flag of a count at an orientation.
void Grid(LONG cPages, LONG iOrient, LONG* pC, LONG* pN, BOOL* pS)
{
    *pS = 0;
    // For 2 and 6 pages the grid follows the orientation: 6 is 3 columns by 2 rows at orientation
    // 2, otherwise 2 by 3. Any other count falls to 1 by 1, which keeps divisions by columns and
    // rows defined.
    switch (cPages) {
    case 2:
        if (iOrient == 2) {
            *pC = 2, *pN = 1, *pS = 1;
        } else {
            *pC = 1, *pN = 2;
        }
        break;
    case 4: *pC = 2, *pN = 2; break;
    case 6:
        if (iOrient == 2) {
            *pC = 3, *pN = 2, *pS = 1;
        } else {
            *pC = 2, *pN = 3;
        }
        break;
    case 9: *pC = 3, *pN = 3; break;
    case 16: *pC = 4, *pN = 4; break;
    default: *pC = 1, *pN = 1; break;
    }
}

// The one-cell layout at the paper's size (also the fall-back).
void OneUp(PCL5PDEV* pdev)
{
    RENDERDEVMODE_PCL5& r = pdev->rdm;
    NUPLAYOUT& n = pdev->nup;
    LONG res = r.dmPublic.dmPrintQuality;
    // Paper sizes are in tenths of a millimetre, 254 to the inch: 2100 at 600 dpi gives 4960 dots.
    // The rectangle rcR3 steps in when that yields nothing.
    LONG pw = res > 0 ? r.dmPublic.dmPaperWidth * res / 254 : 0;
    LONG pl = res > 0 ? r.dmPublic.dmPaperLength * res / 254 : 0;
    if (pw <= 0 || pl <= 0) {
        pw = r.rcR3.right - r.rcR3.left;
        pl = r.rcR3.bottom - r.rcR3.top;
    }
    std::memset(n.arclPlace, 0, sizeof n.arclPlace);
    std::memset(n.arclSource, 0, sizeof n.arclSource);
    n.arclPlace[0] = RECTL{0, 0, pw, pl};
    n.arclSource[0] = n.arclPlace[0];
    n.dwScale = kFull;
}

}  // namespace

BOOL bLayoutActive(PCL5PDEV* pdev) { return pdev && (pdev->gl2.bNup || pdev->bScalingActive); }

BOOL bValidateLayoutSettings(PCL5PDEV* pdev)
{
    // Returns 1 and changes nothing if the settings can be laid out. Otherwise it resets count,
    // order and zoom, builds the one-cell layout and returns 0, so a caller can go on with the
    // settings in either case.
    if (!pdev) return 0;
    RENDERDEVMODE_PCL5& r = pdev->rdm;
    LONG pps = r.sPagesPerSheet;
    BOOL bad = 0;
    if (pps != 1 && !IsNupCount(pps)) bad = 1;
    LONG xres = r.dmPublic.dmPrintQuality, yres = r.dmPublic.dmYResolution;
    if (pps != 1 || pdev->bScalingActive) {
        if (xres <= 0 || yres <= 0) bad = 1;
        if (r.dmPublic.dmPaperWidth <= 0 || r.dmPublic.dmPaperLength <= 0) bad = 1;
        if (xres > 0 && (r.dmPublic.dmPaperWidth * xres / 254 <= 0 || r.dmPublic.dmPaperLength * xres / 254 <= 0))
            bad = 1;
    }
    if (pps != 1 && !bad) {
        LONG w = static_cast<SHORT>(r.rcR3.right - r.rcR3.left);
        LONG h = static_cast<SHORT>(r.rcR3.bottom - r.rcR3.top);
        LONG C, N;
        BOOL S;
        Grid(pps, 2, &C, &N, &S);   // the larger of the two grid sides
        LONG side = C > N ? C : N;
        if (w / side <= 0 || h / side <= 0) bad = 1;
    }
    if (pdev->bScalingActive && r.sZoom <= 0) bad = 1;
    if (!bad) return 1;
    // Fall back to 1-up at the paper's size.
    r.sPagesPerSheet = 1;
    r.sNupOrder = 0;
    r.dwNoZoom = 2;
    r.sZoom = 100;
    pdev->bScalingActive = 0;
    pdev->gl2.bNup = 0;
    OneUp(pdev);
    return 0;
}

void tmn_get_division(LONG cPages, LONG iOrientation, LONG* pcColumns, LONG* pcRows)
{
    LONG c = 0, n = 0;
    BOOL s;
    // Unlike in Grid, an unsupported count gives 0 by 0 here. tmn_BorderLines then draws no inner
    // lines, as its loops start at 1.
    if (cPages == 1 || IsNupCount(cPages)) Grid(cPages, iOrientation, &c, &n, &s);
    if (pcColumns) *pcColumns = c;
    if (pcRows) *pcRows = n;
}

// Reorders arclPlace, which must be in row order on entry, so that entry k is the cell of the
// sheet's page k. Each count has its own range of codes; one outside it leaves the order alone.
// From 4 pages up, the first code runs along the rows, the second down the columns, and the third
// and fourth do the same starting from the right.
BOOL Starting_Position(PCL5PDEV* pdev, NUPLAYOUT* pnup)
{
    if (!pdev || !pnup) return 0;
    LONG pps = pdev->rdm.sPagesPerSheet;
    LONG code = pdev->rdm.sNupOrder;
    LONG first;
    switch (pps) {
    case 2: first = 1; break;
    case 4: first = 3; break;
    case 6: first = 7; break;
    case 9: first = 11; break;
    case 16: first = 15; break;
    default: return 1;
    }
    LONG last = pps == 2 ? 2 : first + 3;
    if (code < first || code > last) return 1;
    LONG C, N;
    BOOL S;
    Grid(pps, pdev->rdm.dmPublic.dmOrientation, &C, &N, &S);
    // The copy is needed because entries are overwritten while others are still to be read.
    RECTL old[PCL5_NUP_CELLS];
    std::memcpy(old, pnup->arclPlace, sizeof old);
    for (LONG k = 0; k < pps && k < PCL5_NUP_CELLS; ++k) {
        LONG row = k / C, col = k % C;
        if (pps == 2) {
            if (code == 2) row = 0, col = 0;   // set below
        } else {
            switch (code - first) {
            // With 3 columns and 2 rows, k = 1 gets row 1 % 2 = 1 and column 1 / 2 = 0, so old
            // cell 3.
            case 1: row = k % N, col = k / N; break;
            case 2: row = k / C, col = C - 1 - k % C; break;
            case 3: row = k % N, col = C - 1 - k / N; break;
            default: break;
            }
        }
        LONG idx = row * C + col;
        if (pps == 2 && code == 2) idx = 1 - k;
        if (idx >= 0 && idx < PCL5_NUP_CELLS) pnup->arclPlace[k] = old[idx];
    }
    return 1;
}

DWORD GetScaling(PCL5PDEV* pdev)
{
    if (!pdev) return kFull;
    NUPLAYOUT& n = pdev->nup;
    // Once valid, the layout is not worked out again, so later changes to the settings have no
    // effect on it until bValid is cleared.
    if (n.bValid) return n.dwScale;
    RENDERDEVMODE_PCL5& r = pdev->rdm;
    DEVMODEW& dm = r.dmPublic;
    LONG scale;
    if (!bValidateLayoutSettings(pdev)) {
        scale = kFull;
    } else if (pdev->bScalingActive) {
        LONG w = static_cast<SHORT>((r.rcR1Zoomed.right - r.rcR1Zoomed.left) * dm.dmPrintQuality / 2540);
        LONG h = static_cast<SHORT>((r.rcR1Zoomed.bottom - r.rcR1Zoomed.top) * dm.dmYResolution / 2540);
        scale = r.sZoom * 100;
        if (r.sZoom != 100) n.arclPlace[0] = RECTL{0, 0, w, h};
    } else if (r.sPagesPerSheet == 1) {
        OneUp(pdev);
        scale = kFull;
    } else {
        LONG pps = r.sPagesPerSheet;
        SHORT sOrientJob = dm.dmOrientation;
        BOOL R, S;
        if (pps == 2 || pps == 6) {
            // Two and six pages fit best with the sheet turned against the page, so the
            // orientation is flipped. It is changed in the device's own settings, where
            // Starting_Position and tmn_BorderLines read it.
            dm.dmOrientation = dm.dmOrientation == 2 ? 1 : 2;
            R = dm.dmOrientation == 1;
        } else {
            R = dm.dmOrientation == 2;
        }
        LONG C, N;
        BOOL S2;
        Grid(pps, dm.dmOrientation, &C, &N, &S2);
        S = (pps == 2 || pps == 6) ? S2 : R;
        n.rclPage = r.rcR1Zoomed2;
        LONG W = static_cast<SHORT>(r.rcR3.right - r.rcR3.left);
        LONG H = static_cast<SHORT>(r.rcR3.bottom - r.rcR3.top);
        LONG gutter = r.s524 * dm.dmPrintQuality / 2540;   // the gutter in dots
        BOOL booklet = r.dwLayoutSheets4 && r.s522;
        if (booklet) H -= gutter;
        LONG PW = dm.dmPaperWidth * dm.dmPrintQuality / 254;
        LONG PL = dm.dmPaperLength * dm.dmPrintQuality / 254;
        // With S set, the columns divide the height of rcR3 and the rows its width.
        LONG o = S ? H / C : W / C;
        LONG t = S ? W / N : H / N;
        unsigned long long sx = R ? 10000ull * static_cast<ULONG>(o) / static_cast<ULONG>(PL)
                                  : 10000ull * static_cast<ULONG>(o) / static_cast<ULONG>(PW);
        unsigned long long sy = R ? 10000ull * static_cast<ULONG>(t) / static_cast<ULONG>(PW)
                                  : 10000ull * static_cast<ULONG>(t) / static_cast<ULONG>(PL);
        // The smaller ratio wins, so that the page fits both ways. For A4 at 600 dpi, 2-up, with W
        // and PW 4960, H and PL 7015 and no gutter, o is 3507 and t is 4960; both ratios come to
        // 7070.
        unsigned long long s = sx < sy ? sx : sy;
        if (s == 0 || o <= 0 || t <= 0) {
            // Cells too small for any page: 1-up at the paper's size, unturned.
            dm.dmOrientation = sOrientJob;
            r.sPagesPerSheet = 1;
            pdev->gl2.bNup = 0;
            OneUp(pdev);
            scale = kFull;
        } else {
            scale = static_cast<LONG>(s);
            LONG sw, sh, xoff = 0, yoff = 0;
            sw = static_cast<LONG>(1LL * scale * (R ? PL : PW) / kFull);
            sh = static_cast<LONG>(1LL * scale * (R ? PW : PL) / kFull);
            if (scale != kFull) {
                // Each offset is the scaled margin, turned from hundredths of a millimetre into
                // dots, plus half of the room the page leaves in its cell.
                xoff = static_cast<SHORT>(1LL * scale * r.rcR1.left / kFull) * dm.dmPrintQuality / 2540 + (o - sw) / 2;
                yoff = static_cast<SHORT>(1LL * scale * r.rcR1.top / kFull) * dm.dmYResolution / 2540 + (t - sh) / 2;
            }
            std::memset(n.arclPlace, 0, sizeof n.arclPlace);
            std::memset(n.arclSource, 0, sizeof n.arclSource);
            for (LONG row = 0; row < N; ++row) {
                for (LONG c = 0; c < C; ++c) {
                    LONG i = C * row + c;
                    if (booklet) {
                        if (R && row == 1) yoff += gutter;
                        if (!R && c == 1) xoff += gutter;
                    }
                    // arclPlace holds the scaled page inside its cell, arclSource the whole cell.
                    // ResetThumbnail takes the cell size from the latter.
                    n.arclPlace[i] = RECTL{xoff + c * o, yoff + row * t, xoff + c * o + sw, yoff + row * t + sh};
                    n.arclSource[i] = RECTL{c * o, row * t, c * o + o, row * t + t};
                }
            }
            Starting_Position(pdev, &n);
        }
    }
    n.dwScale = static_cast<DWORD>(scale);
    // While cPages is 0 the result is not marked as valid, and the next call computes it anew.
    if (pdev->cPages != 0) n.bValid = 1;
    n.sPagesPerSheet = r.sPagesPerSheet;
    n.cxRender = r.s500;
    n.cyRender = r.s502;
    n.sOrientation = dm.dmOrientation;
    n.cxLayout = static_cast<SHORT>(r.rcR3.right - r.rcR3.left);
    n.cyLayout = static_cast<SHORT>(r.rcR3.bottom - r.rcR3.top);
    n.s226 = r.s226;
    n.sPaperWidth = dm.dmPaperWidth;
    n.sPaperLength = dm.dmPaperLength;
    n.rclPrintable = r.rcR1;
    n.cyGL2Render = pdev->gl2.cyRender;
    return n.dwScale;
}

// ---- mapping ---------------------------------------------------------------------------------

namespace {

LONG CellIndex(PCL5PDEV* pdev)
{
    LONG pps = pdev->rdm.sPagesPerSheet;
    if (pps <= 0) pps = 1;
    LONG page = pdev->cPages >= 1 ? pdev->cPages : 1;   // never before the first page
    // Pages count from 1: with 4 per sheet, page 5 gives 4 % 4 = 0 and so takes the first cell of
    // the next sheet.
    LONG k = static_cast<SHORT>((page - 1) % pps);
    if (k < 0 || k >= PCL5_NUP_CELLS) k = 0;
    return k;
}

LONG MapCoord(LONG base, LONG a, LONG v)
{
    // Negative input stays signed, whereas the rest is reduced to 16 bits before and after
    // scaling. With base 3507 and scale 7070, 1000 maps to 3507 + 707 = 4214.
    if (v < 0) return base + static_cast<LONG>(1LL * a * v / kFull);
    return static_cast<USHORT>(base + static_cast<LONG>(1LL * a * static_cast<USHORT>(v) / kFull));
}

}  // namespace

BOOL ScalingOutput(PCL5PDEV* pdev, LONG c, LONG* pptl, RECTL* prcl)
{
    if (!pdev) return 0;
    // GetScaling has to come first because it may fill arclPlace, which is read next.
    LONG a = static_cast<LONG>(GetScaling(pdev));
    LONG k = CellIndex(pdev);
    LONG cx = pdev->nup.arclPlace[k].left, cy = pdev->nup.arclPlace[k].top;
    if (prcl) {
        auto m = [&](LONG base, LONG v) {
            return static_cast<LONG>(static_cast<USHORT>(base + 1LL * a * static_cast<USHORT>(v) / kFull));
        };
        LONG l = m(cx, prcl->left), r = m(cx, prcl->right);
        // A rectangle that becomes empty returns 0 before anything is written back, and the points
        // are then not mapped either. At scale 5000 in a cell at 0, left 10 and right 11 both land
        // on 5.
        if (l >= r) return 0;
        LONG t = m(cy, prcl->top), b = m(cy, prcl->bottom);
        if (t >= b) return 0;
        *prcl = RECTL{l, t, r, b};
    }
    if (pptl) {
        for (LONG i = 0; i < c; ++i) {
            pptl[2 * i] = MapCoord(cx, a, pptl[2 * i]);
            pptl[2 * i + 1] = MapCoord(cy, a, pptl[2 * i + 1]);
        }
    }
    return 1;
}

BOOL ScalingPoint(PCL5PDEV* pdev, POINTL* ppt)
{
    if (!pdev || !ppt) return 1;
    LONG a[2] = {ppt->x, ppt->y};
    ScalingOutput(pdev, 1, a, nullptr);
    ppt->x = a[0];
    ppt->y = a[1];
    return 1;
}

BOOL ScalingRect(PCL5PDEV* pdev, RECTL* prcl)
{
    if (!pdev || !prcl) return 1;
    // The corners go in as two points and not as a rectangle, because ScalingOutput rejects a
    // rectangle that collapses. Here such a side is widened to one dot.
    LONG a[4] = {prcl->left, prcl->top, prcl->right, prcl->bottom};
    ScalingOutput(pdev, 2, a, nullptr);
    if (a[2] == a[0]) a[2] += 1;
    if (a[3] == a[1]) a[3] += 1;
    *prcl = RECTL{a[0], a[1], a[2], a[3]};
    return 1;
}

// A length needs the scale alone, without the cell's origin. The value is changed in place, which
// setlineattrs relies on, and also returned.
LONG ScalingPen(PCL5PDEV* pdev, LONG* plLength)
{
    if (!plLength) return 0;
    LONG a = pdev ? static_cast<LONG>(GetScaling(pdev)) : kFull;
    if (a != kFull) *plLength = static_cast<LONG>(1LL * *plLength * a / kFull);
    return *plLength;
}

BOOL ScalingTextout(PCL5PDEV* pdev, LONG* pl2)
{
    if (!pdev || !pl2) return 1;
    LONG a = static_cast<LONG>(GetScaling(pdev));
    if (a != kFull) {
        pl2[0] = static_cast<LONG>(1LL * pl2[0] * a / kFull);
        pl2[1] = static_cast<LONG>(1LL * pl2[1] * a / kFull);
    }
    return 1;
}

BOOL AdjustZoomClipRect(PCL5PDEV* pdev, RECTL* prcl)
{
    if (!pdev || !prcl) return 1;
    if (prcl->right > pdev->rdm.s500) prcl->right = pdev->rdm.s500;
    if (prcl->bottom > pdev->rdm.s502) prcl->bottom = pdev->rdm.s502;
    return 1;
}

// ---- borders -------------------------------------------------------------------------------

BOOL tmn_BorderLines(PCL5PDEV* pdev)
{
    if (!pdev) return 0;
    PCLINFO* pi = &pdev->gl2;
    // Window, line type and width go through the cached setters, so the next object drawn will see
    // that they have changed.
    IW_command(pi, nullptr);
    LT_command(pi, 0, 0);
    PW_command(pi, 1);
    LONG cols, rows;
    tmn_get_division(pdev->rdm.sPagesPerSheet, pdev->rdm.dmPublic.dmOrientation, &cols, &rows);
    LONG W = pi->cxRender, H = pi->cyRender;
    for (LONG r = 1; r < rows; ++r) {
        // y runs upwards, so the first line lies one row below the top: H 3000 with 3 rows gives
        // 2000, then 1000.
        LONG p[2] = {0, H - (H / rows) * r};
        LONG d[2] = {W, 0};
        // The instruction is built in three parts: PE opens it, the start point is an absolute
        // move with the pen up, and d follows as a relative vector with the pen down.
        PE_command(pi, nullptr, nullptr, 1);
        PE_command(pi, "=<", p, 0);
        PE_command(pi, nullptr, d, 2);
    }
    for (LONG c = 1; c < cols; ++c) {
        LONG p[2] = {W / cols * c, 0};
        LONG d[2] = {0, H};
        PE_command(pi, nullptr, nullptr, 1);
        PE_command(pi, "=<", p, 0);
        PE_command(pi, nullptr, d, 2);
    }
    // The last line leaves the pen down: it is lifted before the move to the
    // sheet's corner, which would otherwise draw a line across the sheet.
    if (pdev->rdm.sNupBorderKind == 2) PCL_command(pi, "PUPA0,0ER%d,%d", W - 2, H - 2);
    return 1;
}

// ---- reset ---------------------------------------------------------------------------------

BOOL ResetThumbnail(PCL5PDEV* pdevNew, PCL5PDEV* pdevOld)
{
    if (!pdevNew || !pdevOld) return 0;
    pdevNew->nup = pdevOld->nup;
    // With no page counted on the old device, only its layout is taken over and the new settings
    // stand unchanged.
    if (pdevOld->cPages == 0) return 1;
    RENDERDEVMODE_PCL5& rn = pdevNew->rdm;
    RENDERDEVMODE_PCL5& ro = pdevOld->rdm;
    LONG f = 100;
    if (ro.sPagesPerSheet == 1) {
        // A job that began with one page per sheet goes on that way, even if the new settings ask
        // for more.
        if (rn.sPagesPerSheet != 1) {
            pdevNew->bScalingActive = 0;
            rn.dwNoZoom = 2;
            rn.sZoom = 100;
            rn.dw508 = 0;
            rn.sPagesPerSheet = 1;
        }
    } else {
        // A sheet already begun keeps its grid, order and resolution, so that the remaining pages
        // match its cells.
        DWORD booklet = ro.dwLayoutSheets4;
        rn.dwLayoutSheets4 = booklet;
        pdevNew->bScalingActive = 0;
        rn.dwNoZoom = (rn.dwNoZoom != 0 && booklet) ? ro.dwNoZoom : 2;
        rn.sZoom = 100;
        rn.dw508 = 1;
        rn.sNupOrder = ro.sNupOrder;
        rn.s226 = ro.s226;
        rn.rcR1Zoomed2 = ro.rcR1Zoomed2;
        rn.rcR3 = ro.rcR3;
        rn.rcR1Zoomed = ro.rcR1Zoomed;
        rn.sPagesPerSheet = ro.sPagesPerSheet;
        // f is the old resolution as a percentage of the new one: from 600 to 300 dpi it is 200,
        // which doubles the final scale below. It has to be taken before the new resolution is
        // overwritten.
        if (ro.dmPublic.dmPrintQuality != rn.dmPublic.dmPrintQuality && rn.dmPublic.dmPrintQuality > 0)
            f = ro.dmPublic.dmPrintQuality * 100 / rn.dmPublic.dmPrintQuality;
        rn.dmPublic.dmPrintQuality = ro.dmPublic.dmPrintQuality;
        rn.dmPublic.dmYResolution = ro.dmPublic.dmYResolution;
    }
    // The new page orientation is saved before the sheet's old one replaces it; further down it
    // decides whether the paper sides are swapped for the fit.
    SHORT sNewOrient = rn.dmPublic.dmOrientation;
    BOOL nup = rn.sPagesPerSheet != 1;
    if (nup) rn.dmPublic.dmOrientation = ro.dmPublic.dmOrientation;

    NUPLAYOUT& n = pdevNew->nup;
    LONG C, N;
    BOOL S;
    Grid(n.sPagesPerSheet, n.sOrientation, &C, &N, &S);
    LONG o = n.arclSource[0].right - n.arclSource[0].left;
    LONG t = n.arclSource[0].bottom - n.arclSource[0].top;
    LONG res = rn.dmPublic.dmPrintQuality;
    LONG PW = res > 0 ? rn.dmPublic.dmPaperWidth * res / 254 : 0;
    LONG PL = res > 0 ? rn.dmPublic.dmPaperLength * res / 254 : 0;
    if (sNewOrient == 2) {
        LONG x = PW;
        PW = PL;
        PL = x;
    }
    LONG scale = kFull;
    if (PW > 0 && PL > 0 && o > 0 && t > 0) {
        LONG sx = static_cast<LONG>(10000LL * o / PW), sy = static_cast<LONG>(10000LL * t / PL);
        scale = sx < sy ? sx : sy;
        if (scale <= 0) scale = kFull;
        LONG sw = static_cast<LONG>(1LL * scale * PW / kFull), sh = static_cast<LONG>(1LL * scale * PL / kFull);
        LONG xoff = 0, yoff = 0;
        if (scale != kFull) {
            xoff = static_cast<SHORT>(1LL * scale * rn.rcR1.left / kFull) * res / 2540 + (o - sw) / 2;
            yoff = rn.dmPublic.dmYResolution > 0
                       ? static_cast<SHORT>(1LL * scale * rn.rcR1.top / kFull) * rn.dmPublic.dmYResolution / 2540 +
                             (t - sh) / 2
                       : (t - sh) / 2;
        }
        LONG gutter = rn.s524 * res / 2540;
        BOOL booklet = rn.dwLayoutSheets4 && rn.s522;
        for (LONG row = 0; row < N; ++row) {
            for (LONG c = 0; c < C; ++c) {
                LONG i = C * row + c;
                // The extra conditions on c and row add the gutter once, not again for each cell
                // of that row or column.
                if (booklet && row == 1 && c == 0) yoff += gutter;
                if (booklet && c == 1 && row == 0) xoff += gutter;
                n.arclPlace[i] = RECTL{xoff + c * o, yoff + row * t, xoff + c * o + sw, yoff + row * t + sh};
            }
        }
    }
    n.dwScale = static_cast<DWORD>(1LL * f * (pdevNew->bScalingActive ? rn.sZoom * 100 : scale) / 100);
    if (n.dwScale == 0) n.dwScale = kFull;
    if (nup) Starting_Position(pdevNew, &n);
    return 1;
}

// ---- positioning and numbers ------------------------------------------------------------------

BOOL setpclcap(PCL5PDEV* pdev, POINTL* ppt, ULONG, BOOL bGL2)
{
    if (!pdev || !ppt) return 0;
    PCLINFO* pi = &pdev->gl2;
    if (bGL2) {
        // A height not yet known is fetched here, since the flip needs it. The flipped y is also
        // written back to the caller's point.
        if (pi->cyRender == 0) {
            LONG cx = 0, cy = 0;
            GetRenderingArea(pdev, &cx, &cy);
            pi->cyRender = static_cast<SHORT>(cy);
        }
        ppt->y = pi->cyRender - ppt->y;
        LONG a[2] = {ppt->x, ppt->y};
        PE_command(pi, "=<", a, 3);
    } else {
        // The two calls form one escape sequence: the lower-case x lets it go on and the capital Y
        // ends it, as in *p100x200Y. Nothing may be written between them.
        ESC_command(pi, "\x1b*p%d", ppt->x);
        ESC_command(pi, "x%dY", ppt->y);
    }
    return 1;
}

BOOL CheckTextDirection(LONG x1, LONG y1, LONG x2, LONG y2) { return x1 == x2 && y1 == y2; }

INT int_to_str(LONG lValue, char* psz, INT cMinDigits)
{
    if (!psz) return 0;
    char tmp[16];
    int n = 0;
    unsigned long u = lValue < 0 ? 0ul - static_cast<unsigned long>(lValue) : static_cast<unsigned long>(lValue);
    do {
        tmp[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    int k = 0;
    if (lValue < 0) psz[k++] = '-';
    // Zeros go after the sign, so -7 with three digits gives "-007"; padding stops at 11 digits.
    for (int i = n; i < cMinDigits && i < 11; ++i) psz[k++] = '0';
    while (n) psz[k++] = tmp[--n];
    psz[k] = 0;
    return k;
}

BOOL construct_float(PCL5PDEV* pdev, LONG lNum, LONG lDen)
{
    if (!pdev) return 0;
    if (lNum == 0 || lDen == 0) {
        pcl_write(pdev, "0");
        return 1;
    }
    char buf[48];
    int k = 0;
    long long num = lNum, den = lDen;
    if ((num < 0) != (den < 0)) buf[k++] = '-';
    if (num < 0) num = -num;
    if (den < 0) den = -den;
    // The remainder's digits are written as the decimals, padded to one digit less than the
    // denominator has, which is exact for powers of ten: 1205 / 100 leaves 5, padded to "05", and
    // gives "12.05". Trailing zeros and a zero integer part are dropped, so 50 / 100 gives ".5".
    long long q = num / den, rem = num % den;
    if (q) k += int_to_str(static_cast<LONG>(q), buf + k, 0);
    if (rem) {
        int digits = 0;
        for (long long d = den; d; d /= 10) ++digits;
        int minDigits = digits - 1 > 1 ? digits - 1 : 1;
        buf[k++] = '.';
        int start = k;
        k += int_to_str(static_cast<LONG>(rem), buf + k, minDigits);
        while (k - start > 1 && buf[k - 1] == '0') --k;
        buf[k] = 0;
    }
    buf[k] = 0;
    pcl_write(pdev, buf);
    return 1;
}

void InitDEVSTATE(PCL5PDEV* pdev)
{
    if (!pdev) return;
    pdev->devstate.lFontId = 0;
    pdev->devstate.lHeight = -1;
    pdev->devstate.lPitch = -1;
}
