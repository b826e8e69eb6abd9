// The layouts: N-up cells, page order and decorations, page scaling and the
// poster tiles computed by hand; invalid layouts enabling as 1-up; N-up and
// overlay jobs decoded from the spool records the renderer writes.
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "device_fixture.h"
#include "pcl5e/spoolrec.h"
#include "pclxl/xllayout.h"
#include "pxltok.h"
#include "rx/winbase.h"

namespace {

// A settings image of a 4800 x 6400 printable sheet at 600 dpi, a
// 5100 x 6600 logical page with its printable area from (100, 100).
RENDERDEVMODE_PCLXL Sheet() {
    RENDERDEVMODE_PCLXL r{};
    r.dmPublic.dmOrientation = DMORIENT_PORTRAIT;
    r.dmPublic.dmPrintQuality = 600;
    r.bPageMode = 4;
    r.bPageModeSub = 5;
    r.bNupColumns = 2;
    r.bNupRows = 2;
    r.bNupOrder = 1;
    r.rcR2 = RECTL{100, 100, 5000, 6500};
    r.rcR3 = RECTL{0, 0, 4800, 6400};
    r.lPaperWidthPx = 5100;
    r.lPaperLengthPx = 6600;
    return r;
}

struct NupState {
    NUPSTATE s{};
    ~NupState() { FreeThumbnail(&s); }
};

bool Eq(const RECTL& a, const RECTL& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

// Scale, cell, page and image rectangles and the origin of one cell, each
// worked out by hand from the formulas of the layout.
TEST(XlNupGeometry, CellsByHand) {
    struct Case {
        const char* what;
        std::function<void(RENDERDEVMODE_PCLXL&)> edit;
        USHORT pageOrient;
        ULONG page;          // logical page whose cell is checked
        DWORD scale;
        RECTL cell, pg, image;
        POINTL origin;
    };
    const Case cases[] = {
        // Cells 2400 x 3200; 2400e4/5100 = 4705 < 3200e4/6600 = 4848.
        // Image 2399 x 3105: dx 1, dy 95, centred: (0, 47); a x S = 47.
        {"2 x 2 centred, page 4", [](auto&) {}, 1, 4, 4705, {2400, 3200, 4800, 6400}, {2400, 3200, 4800, 6400},
         {2400, 3247, 4799, 6352}, {2447, 3294}},
        // Grid 10, frame 4, margin 20, top left: cell (4800 + 10 - 8) / 2 =
        // 2401 by 6402, usable 2351 x 6352, scale 4609, image 2350 x 3041.
        // Cell 1 starts at 2401 - 5 + 4; its page 25 further in.
        {"2 x 1 with widths and margin, aligned top left, page 2",
         [](auto& r) {
             r.bNupColumns = 2, r.bNupRows = 1, r.sNup12 = 10, r.sNup14 = 4, r.s8 = 20, r.bPageModeSub = 1;
         },
         1, 2, 4609, {2400, -1, 4801, 6401}, {2425, 24, 4776, 6376}, {2425, 24, 4775, 3065}, {2471, 70}},
        // Bottom right: the image moves by dx and dy (1, 95).
        {"2 x 2 aligned bottom right, page 1", [](auto& r) { r.bPageModeSub = 9; }, 1, 1, 4705, {0, 0, 2400, 3200},
         {0, 0, 2400, 3200}, {1, 95, 2400, 3200}, {48, 142}},
        // Alignment 0 centres like 5.
        {"2 x 2 alignment 0, page 1", [](auto& r) { r.bPageModeSub = 0; }, 1, 1, 4705, {0, 0, 2400, 3200},
         {0, 0, 2400, 3200}, {0, 47, 2399, 3152}, {47, 94}},
        // 3 columns x 2 rows on a landscape sheet: cells exchanged to 3200 x
        // 1600, C = 2 and R = 3; scale 1600e4/6600 = 2424, image 1236 x
        // 1599, dx 1964: x offset 982. Page 3 is cell 2: row 1, column 0.
        {"3 x 2 on a landscape sheet, page 3", [](auto& r) { r.bNupColumns = 3, r.dmPublic.dmOrientation = 2; }, 1, 3,
         2424, {0, 1600, 3200, 3200}, {0, 1600, 3200, 3200}, {982, 1600, 2218, 3199}, {1006, 1624}},
        // One cell: the whole sheet; 4800e4/5100 = 9411, image 4799 x 6211.
        {"1 x 1", [](auto& r) { r.bNupColumns = 1, r.bNupRows = 1; }, 1, 7, 9411, {0, 0, 4800, 6400},
         {0, 0, 4800, 6400}, {0, 94, 4799, 6305}, {94, 188}},
        // A landscape logical page (6600 x 5100) 2-up on a portrait sheet
        // of one column and two rows: cells 4800 x 3200, scale 3200e4/5100
        // = 6274 < 4800e4/6600 = 7272; image 4140 x 3199.
        {"landscape pages 1 x 2, page 2", [](auto& r) { r.bNupColumns = 1; }, 2, 2, 6274, {0, 3200, 4800, 6400},
         {0, 3200, 4800, 6400}, {330, 3200, 4470, 6399}, {392, 3262}},
    };
    for (const Case& c : cases) {
        RENDERDEVMODE_PCLXL r = Sheet();
        c.edit(r);
        NupState st;
        ASSERT_TRUE(bNupLayoutUsable(&r, c.pageOrient)) << c.what;
        ASSERT_TRUE(InitThumbnail(&st.s, &r, c.pageOrient, 0)) << c.what;
        EXPECT_EQ(st.s.dwScale, c.scale) << c.what;
        EXPECT_EQ(GetScaling(&st.s, &r, c.pageOrient, 1, nullptr, nullptr), c.scale) << c.what;
        const USHORT k = GetCellIndex(c.page, r.bNupOrder, r.bNupColumns, r.bNupRows, st.s.usOrientation);
        EXPECT_TRUE(Eq(st.s.prclCells[k], c.cell)) << c.what << " cell " << st.s.prclCells[k].left << ","
                                                   << st.s.prclCells[k].top << "," << st.s.prclCells[k].right << ","
                                                   << st.s.prclCells[k].bottom;
        EXPECT_TRUE(Eq(st.s.prclPages[k], c.pg)) << c.what;
        EXPECT_TRUE(Eq(st.s.prclImages[k], c.image))
            << c.what << " image " << st.s.prclImages[k].left << "," << st.s.prclImages[k].top << ","
            << st.s.prclImages[k].right << "," << st.s.prclImages[k].bottom;
        POINTL o{};
        Nup_GetPageOrigin(&st.s, r.bNupOrder, c.page, r.bNupColumns, r.bNupRows, &o);
        EXPECT_EQ(o.x, c.origin.x) << c.what;
        EXPECT_EQ(o.y, c.origin.y) << c.what;
    }
}

TEST(XlNupGeometry, PageOrdersAndSheets) {
    struct Case {
        BYTE cols, rows, order;
        USHORT sheet;
        std::vector<USHORT> cells;   // of pages 1, 2, ...
    };
    const Case cases[] = {
        {2, 1, 1, 1, {0, 1, 0, 1}},
        {2, 2, 2, 1, {0, 2, 1, 3}},
        {2, 2, 3, 1, {1, 0, 3, 2}},
        {2, 2, 4, 1, {1, 3, 0, 2}},
        {2, 2, 5, 1, {2, 3, 0, 1}},
        {2, 2, 6, 1, {2, 0, 3, 1}},
        {2, 2, 7, 1, {3, 2, 1, 0}},
        {2, 2, 8, 1, {3, 1, 2, 0}},
        {2, 2, 9, 1, {0, 0, 0, 0}},
        // 3 x 2 on a landscape sheet: two across, three down.
        {3, 2, 1, 2, {0, 1, 2, 3, 4, 5}},
        {3, 2, 2, 2, {0, 2, 4, 1, 3, 5}},
        {3, 3, 8, 1, {8, 5, 2, 7, 4, 1, 6, 3, 0}},
    };
    for (const Case& c : cases)
        for (size_t i = 0; i < c.cells.size(); ++i)
            EXPECT_EQ(GetCellIndex(static_cast<ULONG>(i + 1), c.order, c.cols, c.rows, c.sheet), c.cells[i])
                << int(c.cols) << "x" << int(c.rows) << " order " << int(c.order) << " page " << i + 1;
    // Two cells: first pages 1, 3, 5, last pages 2, 4, 6; one cell: both.
    for (ULONG p = 1; p <= 6; ++p) {
        EXPECT_EQ(IsFirstThumbnailPage(p, 2), p % 2 == 1) << p;
        EXPECT_EQ(IsLastThumbnailPage(p, 2), p % 2 == 0) << p;
        EXPECT_TRUE(IsFirstThumbnailPage(p, 1) && IsLastThumbnailPage(p, 1)) << p;
    }
    EXPECT_EQ(GetThumbnailPage(3, 2), 2u);
    EXPECT_EQ(GetMediaPageFromLayout(5, 4), 2u);
    EXPECT_EQ(GetMediaPageFromLayout(5, 0), 5u);
    EXPECT_EQ(AdjustThumbnailOrientation(2, 1), 1);
    EXPECT_EQ(AdjustThumbnailOrientation(1, 1), 2);
    EXPECT_EQ(AdjustThumbnailOrientation(2, 0), 2);
}

// 16 x 16 cells: 256 on a sheet, counted without wrapping.
TEST(XlNupGeometry, SixteenBySixteen) {
    RENDERDEVMODE_PCLXL r = Sheet();
    r.bNupColumns = r.bNupRows = 16;
    NupState st;
    ASSERT_TRUE(bNupLayoutUsable(&r, 1));
    ASSERT_TRUE(InitThumbnail(&st.s, &r, 1, 0));
    EXPECT_EQ(st.s.ulCells, 256u);
    EXPECT_EQ(GetCellIndex(256, 1, 16, 16, 1), 255);
    EXPECT_EQ(GetCellIndex(256, 8, 16, 16, 1), 0);
    EXPECT_TRUE(IsLastThumbnailPage(256, st.s.ulCells));
    EXPECT_TRUE(IsFirstThumbnailPage(257, st.s.ulCells));
    EXPECT_EQ(GetThumbnailPage(257, st.s.ulCells), 2u);
    EXPECT_TRUE(Eq(st.s.prclCells[255], RECTL{4500, 6000, 4800, 6400}));
    r.bNupColumns = 17;
    EXPECT_FALSE(bNupLayoutUsable(&r, 1));
}

// A reset hands the table over: the old state no longer owns it.
TEST(XlNupGeometry, ResetHandsTheTableOver) {
    RENDERDEVMODE_PCLXL o = Sheet(), n = Sheet();
    n.bNupColumns = 1;   // the running job's layout wins
    NupState olds, news;
    ASSERT_TRUE(InitThumbnail(&olds.s, &o, 1, 0));
    const HGLOBAL h = olds.s.hBlock;
    ResetThumbnail(&news.s, &olds.s, &n, &o, 3, 1, TRUE, 0);
    EXPECT_EQ(olds.s.hBlock, nullptr);
    EXPECT_EQ(news.s.hBlock, h);
    EXPECT_EQ(n.bNupColumns, 2);
    EXPECT_EQ(news.s.dwScale, 4705u);
    EXPECT_EQ(news.s.dwInitialised, 1u);
    // Nothing printed yet with the set-up byte: the table goes.
    NupState a, b;
    ASSERT_TRUE(InitThumbnail(&a.s, &o, 1, 0));
    ResetThumbnail(&b.s, &a.s, &n, &o, 0, 1, FALSE, 1);
    EXPECT_EQ(a.s.hBlock, nullptr);
    EXPECT_EQ(b.s.hBlock, nullptr);
    EXPECT_EQ(b.s.dwInitialised, 0u);
}

TEST(XlScaling, ScaleAndPositions) {
    RENDERDEVMODE_PCLXL r = Sheet();
    r.bPageMode = 2;
    r.rcR2 = RECTL{0, 0, 4800, 6400};
    r.rcR3 = RECTL{0, 0, 4500, 6000};
    EXPECT_EQ(Scale_GetPageScale(&r), 9370);
    r.rcR2.right = 0;   // no logical page: nothing to divide by
    EXPECT_EQ(Scale_GetPageScale(&r), 10000);

    r = Sheet();
    r.bPageMode = 3;
    r.sZoom = 50;
    r.rcR2 = RECTL{0, 0, 4800, 6400};
    r.rcR3 = RECTL{0, 0, 4800, 6400};
    EXPECT_EQ(Scale_GetPageScale(&r), 5000);
    struct Case {
        BYTE pos;
        SHORT margin;
        POINTL want;
    };
    // Half of 4800 x 6400 is 2400 x 3200; the half paper 2550 x 3300.
    const Case cases[] = {
        {5, 0, {1200, 1600}}, {1, 0, {0, 0}},       {3, 0, {2400, 0}},       {7, 0, {0, 3200}},
        {9, 0, {2400, 3200}}, {2, 0, {1200, 0}},    {1, 50, {50, 50}},       {5, 50, {1125, 1550}},
        {9, 50, {2200, 3050}}, {4, 50, {50, 1550}}, {0, 0, {7, 9}},          {0, 50, {7, 9}},
    };
    for (const Case& c : cases) {
        r.bPageModeSub = c.pos;
        r.s18 = c.margin;
        POINTL o = {7, 9};
        ASSERT_TRUE(Scale_AdjustPageOrigin(&r, 5000, &o));
        EXPECT_EQ(o.x, c.want.x) << int(c.pos) << " margin " << c.margin;
        EXPECT_EQ(o.y, c.want.y) << int(c.pos) << " margin " << c.margin;
    }
    r.bPageMode = 7;
    POINTL o = {7, 9};
    Scale_AdjustPageOrigin(&r, 5000, &o);
    EXPECT_EQ(o.x, 0);
    EXPECT_EQ(o.y, 0);

    RENDERDEVMODE_PCLXL n{};
    Scale_Reset(&n, &r, TRUE);
    EXPECT_EQ(n.sZoom, 50);
    EXPECT_EQ(n.s18, r.s18);
}

TEST(XlPoster, TilesAndScale) {
    POSTERSTATE ps;
    const RECTL rc = {0, 0, 2400, 3200};
    const LONG size[2] = {2400, 3200};
    const SIZEL area = {2400, 3200}, page = {2400, 3200};
    struct Case {
        BYTE mode;
        LONG overlap, pct;
        LONG scale;
        BYTE tiles;
        LONG stepX, stepY;
    };
    const Case cases[] = {
        // ((2400 + 2) x 10000 - 10000) / 20000 = 1200; likewise 1600.
        {1, 0, 0, 20000, 4, 1200, 1600},
        {2, 0, 0, 30000, 9, 800, 1067},
        {3, 0, 0, 40000, 16, 600, 800},
        {10, 0, 300, 30000, 9, 800, 1067},
        // 2 x 2400 x 1e4 / (2400 + 100) = 19200.
        {1, 100, 0, 19200, 4, 1250, 1667},
    };
    for (const Case& c : cases) {
        InitPosterPrint(&ps, &rc, size);
        ASSERT_TRUE(SetPosterPageLayout(&ps, &page, &area, c.mode, c.overlap, c.pct)) << int(c.mode);
        EXPECT_EQ(ps.lScale, c.scale) << int(c.mode);
        EXPECT_EQ(ps.bTiles, c.tiles) << int(c.mode);
        EXPECT_EQ(ps.lStepX, c.stepX) << int(c.mode);
        EXPECT_EQ(ps.lStepY, c.stepY) << int(c.mode);
        const ULONG cols = c.tiles == 4 ? 2 : c.tiles == 9 ? 3 : 4;
        for (ULONG i = 0; i < c.tiles; ++i) {
            EXPECT_EQ(ps.aptlTiles[i].x, static_cast<LONG>(i % cols) * (c.stepX - c.overlap));
            EXPECT_EQ(ps.aptlTiles[i].y, static_cast<LONG>(i / cols) * (c.stepY - c.overlap));
        }
    }
    // Grids that cannot be laid out: an overlap of the page, no percentage,
    // more than 255 tiles.
    EXPECT_FALSE(SetPosterPageLayout(&ps, &page, &area, 10, 2400, 200));
    EXPECT_FALSE(SetPosterPageLayout(&ps, &page, &area, 10, 0, 0));
    EXPECT_FALSE(SetPosterPageLayout(&ps, &page, &area, 10, 0, 1700));
    EXPECT_EQ(ps.bTiles, 0);
}

TEST(XlPoster, ResetByResolution) {
    POSTERSTATE olds, news;
    const RECTL rc = {10, 20, 2410, 3220};
    const LONG size[2] = {2400, 3200};
    InitPosterPrint(&olds, &rc, size);
    olds.lScale = 20000;
    struct Case {
        LONG from, to;
        RECTL rect;
        LONG w, h;
        signed char shift;
        LONG real;
    };
    const Case cases[] = {
        // The geometry follows the new resolution; the scale maps the
        // engine's finer (coarser) coordinates onto the session's units.
        {600, 1200, {20, 40, 4820, 6440}, 4800, 6400, 1, 10000},
        {600, 300, {5, 10, 1205, 1610}, 1200, 1600, -1, 40000},
        {600, 600, {10, 20, 2410, 3220}, 2400, 3200, 0, 20000},
    };
    for (const Case& c : cases) {
        RENDERDEVMODE_PCLXL o = Sheet(), n = Sheet();
        n.dmPublic.dmPrintQuality = static_cast<SHORT>(c.to);
        ResetPosterPrint(&news, &olds, &n, &o, TRUE, TRUE, c.from);
        EXPECT_TRUE(Eq(n.rcR3, c.rect)) << c.to;
        EXPECT_EQ(n.lOutputWidthPx, c.w) << c.to;
        EXPECT_EQ(n.lOutputLengthPx, c.h) << c.to;
        EXPECT_EQ(news.cResShift, c.shift) << c.to;
        EXPECT_EQ(GetPosterRealScaling(&news), c.real) << c.to;
    }
}
