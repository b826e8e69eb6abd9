// The scaling pass of raster pages laid out at a scale: a page the engine
// drew in colour goes onto the sheet at its scale with thin lines whole, its
// areas in their tone, the same whichever bands its rows come in, cut to the
// sheet, and lightened by the ink it is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "raster/halftone.h"
#include "raster/scaledpage.h"

namespace {

// A 24-bit page (blue, green, red), white.
struct ColourPage {
    LONG cx, cy, stride;
    std::vector<BYTE> bits;
    ColourPage(LONG w, LONG h) : cx(w), cy(h), stride((3 * w + 3) / 4 * 4), bits(static_cast<size_t>(stride) * h, 0xFF) {}
    void Put(LONG x, LONG y, BYTE gray) {
        BYTE* p = bits.data() + static_cast<size_t>(y) * stride + 3 * x;
        p[0] = p[1] = p[2] = gray;
    }
    void Fill(LONG x0, LONG y0, LONG x1, LONG y1, BYTE gray) {
        for (LONG y = y0; y < y1; ++y)
            for (LONG x = x0; x < x1; ++x) Put(x, y, gray);
    }
    // Rows [top, top + n) as the first rows of a band surface.
    SURFOBJ Band(LONG top, LONG n) {
        SURFOBJ so{};
        so.iType = STYPE_BITMAP;
        so.iBitmapFormat = BMF_24BPP;
        so.sizlBitmap = SIZEL{cx, n};
        so.lDelta = stride;
        so.pvScan0 = so.pvBits = bits.data() + static_cast<size_t>(top) * stride;
        so.cjBits = static_cast<ULONG>(stride * n);
        return so;
    }
};

// The sheet the blocks land on: 1 where a dot is inked.
struct InkSheet {
    LONG cx, cy;
    std::vector<uint8_t> ink;
    int blocks = 0;
    bool outside = false;   // a block reached past the sheet
    InkSheet(LONG w, LONG h) : cx(w), cy(h), ink(static_cast<size_t>(w) * h, 0) {}
    bool At(LONG x, LONG y) const { return x >= 0 && y >= 0 && x < cx && y < cy && ink[static_cast<size_t>(y) * cx + x]; }
    double Share(LONG x0, LONG y0, LONG x1, LONG y1) const {
        long n = 0;
        for (LONG y = y0; y < y1; ++y)
            for (LONG x = x0; x < x1; ++x) n += At(x, y);
        return static_cast<double>(n) / ((x1 - x0) * (y1 - y0));
    }
    static BOOL Take(PVOID pv, SURFOBJ* pso, POINTL at) {
        auto* s = static_cast<InkSheet*>(pv);
        ++s->blocks;
        if (at.x < 0 || at.y < 0 || at.x + pso->sizlBitmap.cx > s->cx || at.y + pso->sizlBitmap.cy > s->cy) s->outside = true;
        const auto* base = static_cast<const BYTE*>(pso->pvScan0);
        for (LONG y = 0; y < pso->sizlBitmap.cy; ++y)
            for (LONG x = 0; x < pso->sizlBitmap.cx; ++x) {
                const bool black = !(base[static_cast<size_t>(y) * pso->lDelta + x / 8] & (0x80 >> (x % 8)));
                const LONG sx = at.x + x, sy = at.y + y;
                if (black && sx >= 0 && sy >= 0 && sx < s->cx && sy < s->cy) s->ink[static_cast<size_t>(sy) * s->cx + sx] = 1;
            }
        return TRUE;
    }
};

// Runs a page through the pass in bands of `band` rows onto a sheet.
InkSheet ScalePage(ColourPage& page, LONG scale, POINTL org, LONG sheetW, LONG sheetH, LONG band, BYTE ink = 255) {
    InkSheet sheet(sheetW, sheetH);
    SCALEDPAGESETUP s{};
    s.cxPage = page.cx;
    s.cyPage = page.cy;
    s.lScale = scale;
    s.ptlOrigin = org;
    s.cxSheet = sheetW;
    s.cySheet = sheetH;
    s.pbThresholds = g_abHTMatrix1;
    s.bInk = ink;
    s.pfnSend = InkSheet::Take;
    s.pvContext = &sheet;
    SCALEDPAGE* pass = ScaledPageBegin(&s);
    EXPECT_NE(pass, nullptr);
    if (!pass) return sheet;
    for (LONG top = 0; top < page.cy; top += band) {
        const LONG n = std::min(band, page.cy - top);
        SURFOBJ so = page.Band(top, n);
        EXPECT_TRUE(ScaledPageRows(pass, &so, top, n)) << "rows " << top;
    }
    ScaledPageFree(pass);
    return sheet;
}

// The share of the 8 x 8 matrix that prints gray g as ink.
double MatrixInk(BYTE g) {
    int n = 0;
    for (int i = 0; i < 64; ++i) n += g < g_abHTMatrix1[i];
    return n / 64.0;
}

// The gray the pass reads from a gray colour (the standard weights, each
// part truncated).
BYTE GrayOf(int g) { return static_cast<BYTE>(std::min(255, g * 30 / 100 + g * 59 / 100 + g * 11 / 100 + (g == 255))); }

// The dots a page of n dots takes at the scale: the first d whose page dot
// d x 10000 / scale is n or beyond.
LONG ScaledDots(LONG n, LONG scale) {
    LONG d = 0;
    while (static_cast<long long>(d) * 10000 / scale < n) ++d;
    return d;
}

TEST(ScaledPage, OneDotFrameStaysWholeAtEveryScale) {
    ColourPage page(900, 1200);
    page.Fill(0, 0, 900, 1, 0), page.Fill(0, 1199, 900, 1200, 0);
    page.Fill(0, 0, 1, 1200, 0), page.Fill(899, 0, 900, 1200, 0);
    for (LONG scale : {5000L, 4700L, 3333L, 2500L, 6800L, 1200L}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const POINTL org{13, 21};
        const InkSheet sheet = ScalePage(page, scale, org, 1000, 1300, 64);
        EXPECT_FALSE(sheet.outside);
        const LONG w = ScaledDots(900, scale), h = ScaledDots(1200, scale);
        // Each edge: one line of the scaled page's last (or first) dots,
        // inked from corner to corner.
        for (LONG y = 0; y < h; ++y) {
            EXPECT_TRUE(sheet.At(org.x, org.y + y)) << "left edge, row " << y;
            EXPECT_TRUE(sheet.At(org.x + w - 1, org.y + y)) << "right edge, row " << y;
        }
        for (LONG x = 0; x < w; ++x) {
            EXPECT_TRUE(sheet.At(org.x + x, org.y)) << "top edge, column " << x;
            EXPECT_TRUE(sheet.At(org.x + x, org.y + h - 1)) << "bottom edge, column " << x;
        }
        // Nothing outside the scaled page, nothing inside the frame.
        EXPECT_EQ(sheet.Share(org.x + 1, org.y + 1, org.x + w - 1, org.y + h - 1), 0.0);
        EXPECT_FALSE(sheet.At(org.x - 1, org.y)) << "left of the page";
        EXPECT_FALSE(sheet.At(org.x + w, org.y)) << "right of the page";
    }
}

TEST(ScaledPage, AreasKeepTheirTone) {
    // Sixteen gray areas, each 128 x 256 dots, side by side.
    ColourPage page(16 * 128, 256);
    for (int i = 0; i < 16; ++i) page.Fill(i * 128, 0, (i + 1) * 128, 256, static_cast<BYTE>(i * 17));
    for (LONG scale : {5000L, 4700L}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const InkSheet sheet = ScalePage(page, scale, POINTL{0, 0}, 2048, 256, 100);
        for (int i = 0; i < 16; ++i) {
            // The middle of the area, away from its neighbours.
            const LONG x0 = (i * 128 + 16) * scale / 10000, x1 = ((i + 1) * 128 - 16) * scale / 10000;
            const LONG y0 = 16 * scale / 10000, y1 = 240 * scale / 10000;
            EXPECT_NEAR(sheet.Share(x0, y0, x1, y1), MatrixInk(GrayOf(i * 17)), 0.04) << "gray " << i * 17;
        }
    }
}

TEST(ScaledPage, BandsGiveTheSameSheet) {
    ColourPage page(600, 700);
    for (LONG y = 0; y < 700; y += 7) page.Fill(0, y, 600, y + 1, 0);        // lines across
    page.Fill(100, 100, 400, 500, 140);                                       // an area
    for (LONG i = 0; i < 500; ++i) page.Put(50 + i, 60 + i / 2, 0);           // a slanting line
    const InkSheet whole = ScalePage(page, 4300, POINTL{5, 9}, 400, 400, 700);
    for (LONG band : {1L, 37L, 64L, 256L}) {
        const InkSheet banded = ScalePage(page, 4300, POINTL{5, 9}, 400, 400, band);
        EXPECT_TRUE(banded.ink == whole.ink) << "bands of " << band << " rows";
    }
}

TEST(ScaledPage, CutToTheSheet) {
    ColourPage page(400, 400);
    page.Fill(0, 0, 400, 400, 0);
    // Half the page lies left of and above the sheet, the rest reaches past it.
    const InkSheet sheet = ScalePage(page, 5000, POINTL{-100, -100}, 60, 70, 50);
    EXPECT_FALSE(sheet.outside);
    EXPECT_EQ(sheet.Share(0, 0, 60, 70), 1.0);
    // A page wholly off the sheet sends nothing.
    const InkSheet off = ScalePage(page, 5000, POINTL{500, 0}, 400, 400, 50);
    EXPECT_EQ(off.blocks, 0);
}

TEST(ScaledPage, InkLightensTheMarks) {
    ColourPage page(256, 256);
    page.Fill(0, 0, 256, 256, 0);
    const InkSheet full = ScalePage(page, 5000, POINTL{0, 0}, 128, 128, 64);
    const InkSheet half = ScalePage(page, 5000, POINTL{0, 0}, 128, 128, 64, 128);
    EXPECT_EQ(full.Share(0, 0, 128, 128), 1.0);
    // Black at ink 128 prints as gray 127.
    EXPECT_NEAR(half.Share(0, 0, 128, 128), MatrixInk(127), 0.04);
}

}  // namespace
