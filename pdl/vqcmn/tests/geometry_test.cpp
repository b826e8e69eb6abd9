// Page geometry at the start of a page and its carry-over at a PDEV reset;
// the tab-strip positions.
#include <cstring>

#include "frontfixture.h"

namespace {

void SetRect(RECTL& rc, LONG l, LONG t, LONG r, LONG b) { rc = {l, t, r, b}; }

}  // namespace

// Gives each test the same page: paper of 4960 x 7016 pixels, its printable part, and an output
// area of 4800 x 6600, all in portrait. Tests change single fields and then compute.
class GeometryTest : public FrontFixture {
protected:
    void SetUp() override {
        // Must run first, since pd() and fp() reach into the record it creates.
        FrontFixture::SetUp();
        SetRect(pd().rcPaperAreaPx, 100, 120, 4860, 6896);   // R2: 4760 x 6776
        SetRect(pd().rcOutputAreaPx, 0, 0, 4800, 6600);      // R3
        pd().lPaperWidthPx = 4960;
        pd().lPaperLengthPx = 7016;
        pd().lOutputWidthPx = 5100;
        pd().lOutputLengthPx = 6600;
        fp()->hd.sGeomOrientation = 1;
        pd().dmPublic.dmOrientation = 1;
    }
    PAGEGEOMETRY& g() { return fp()->hd.geom; }
};

// Cells lie across the turned sheet: the output height of 6600 is halved to 3300 for the cell
// width, and the output width of 4800 becomes the cell height.
TEST_F(GeometryTest, TwoUpPortraitSwapsTheCells) {
    pd().lpLayout = 3;
    vComputePageGeometry(fp());
    // 2 columns and 1 row; cellA = R3 height / 2, cellB = R3 width.
    const RECTL& c0 = g().arcCell[0];
    const RECTL& c1 = g().arcCell[1];
    EXPECT_EQ(c0.left, 0); EXPECT_EQ(c0.top, 0); EXPECT_EQ(c0.right, 3300); EXPECT_EQ(c0.bottom, 4800);
    EXPECT_EQ(c1.left, 3300); EXPECT_EQ(c1.right, 6600);
    // Scale is in ten-thousandths and the tighter direction wins: 3300 / 4960 gives 6653 and 4800
    // / 7016 gives 6841, so 6653 is used.
    const DWORD scale = std::min(3300u * 10000 / 4960, 4800u * 10000 / 7016);
    EXPECT_EQ(+g().dwScale, scale);
    // The scaled left margin plus half the space left over in the cell: 66 + (3300 - 3299) / 2 =
    // 66. The second image then starts at 3366.
    const DWORD offX = (100 * scale / 10000 + (3300 - 4960 * scale / 10000) / 2) & 0xFFFF;
    EXPECT_EQ(static_cast<DWORD>(g().arcImage[0].left), offX);
    EXPECT_EQ(static_cast<DWORD>(g().arcImage[0].right - g().arcImage[0].left), scale * 4760 / 10000);
    EXPECT_EQ(static_cast<DWORD>(g().arcImage[1].left), offX + 3300);
    EXPECT_EQ(+g().bLayout, 3);
    EXPECT_EQ(+g().sPageWidth, 4800);
    EXPECT_EQ(+g().sPageHeight, 6600);
    EXPECT_EQ(+g().lComputed, 0);   // page counter 0: computed again at the next page
    // The geometry keeps a copy of the private DEVMODE it was computed from.
    EXPECT_EQ(0, std::memcmp(g().abPrivate, &pd(), sizeof(g().abPrivate)));
}

TEST_F(GeometryTest, CellOfPageSizeIsFullScaleWithoutOffsets) {
    pd().lpLayout = 1;
    SetRect(pd().rcOutputAreaPx, 0, 0, 4960, 7016);
    vComputePageGeometry(fp());
    EXPECT_EQ(+g().dwScale, 10000u);
    // At full scale the image starts at the cell's corner, without the paper margins of 100 and
    // 120, but keeps the printable size.
    EXPECT_EQ(+g().arcImage[0].left, 0);
    EXPECT_EQ(+g().arcImage[0].top, 0);
    EXPECT_EQ(+g().arcImage[0].right, 4760);
    EXPECT_EQ(+g().arcImage[0].bottom, 6776);
}

TEST_F(GeometryTest, SixteenUpFillsEveryCell) {
    pd().lpLayout = 7;
    fp()->hd.dwPageCount = 1;
    vComputePageGeometry(fp());
    // A 4 x 4 grid makes cells of 1200 x 1650, and index 15 is the last column of the last row:
    // left 3600, top 4950.
    EXPECT_EQ(+g().arcCell[15].left, 3 * 1200);
    EXPECT_EQ(+g().arcCell[15].top, 3 * 1650);
    EXPECT_EQ(+g().arcCell[15].right, 4800);
    EXPECT_EQ(+g().arcCell[15].bottom, 6600);
    EXPECT_EQ(+g().lComputed, 1);
    // Computed once with a page counted: kept for the document.
    SetRect(pd().rcOutputAreaPx, 0, 0, 100, 100);
    // The output area was just shrunk to 100 x 100; a new computation would move the right edge
    // from 4800 to 100.
    vComputePageGeometry(fp());
    EXPECT_EQ(+g().arcCell[15].right, 4800);
}

TEST_F(GeometryTest, ZoomPageIsRecomputedEveryPage) {
    pd().ZoomCheck = 1;
    pd().lpLayout = 1;
    pd().Zoom = 80;
    fp()->hd.dwPageCount = 2;
    vComputePageGeometry(fp());
    // Zoom is a percentage, so 80 becomes 8000 ten-thousandths.
    EXPECT_EQ(+g().dwScale, 8000u);
    EXPECT_EQ(+g().arcImage[0].right, 4800);
    EXPECT_EQ(+g().arcCell[0].right, 5100);
    pd().Zoom = 50;
    // Two pages are already counted, yet the new zoom takes effect, unlike the layout case above
    // that is kept once computed.
    vComputePageGeometry(fp());
    EXPECT_EQ(+g().dwScale, 5000u);
}

TEST_F(GeometryTest, ZeroPaperSizeDoesNotDivideByZero) {
    pd().lpLayout = 4;
    pd().lPaperWidthPx = 0;
    pd().lPaperLengthPx = 0;
    vComputePageGeometry(fp());
    EXPECT_EQ(+g().dwScale, 10000u);
}

TEST_F(GeometryTest, CarryOverAtFullScaleKeepsImagesSized) {
    // The old job printed 2-up pages; the new PDEV's page is exactly one cell.
    auto old = std::make_unique<FRONTPDEV>();
    // A bytewise snapshot, handles included. The old record is never released as a job, so the
    // shared handles are given back only once, by TearDown.
    std::memcpy(old.get(), fp(), sizeof(FRONTPDEV));
    PRIVATEDEVMODE& od = old->hd.dm.priv;
    od.lpLayout = 4;
    od.dmPublic.dmPrintQuality = 600;
    old->hd.dwPageCount = 3;
    old->hd.geom.bLayout = 4;
    old->hd.geom.sOrientation = 1;
    SetRect(old->hd.geom.arcCell[0], 0, 0, 4960, 7016);
    pd().dmPublic.dmPrintQuality = 300;

    vCarryOverGeometry(fp(), old.get());
    EXPECT_EQ(+pd().lpLayout, 4);
    EXPECT_EQ(+pd().dmPublic.dmPrintQuality, 600);
    // Full scale: the images take the printable area instead of zero size.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(+g().arcImage[i].right - g().arcImage[i].left, 4760) << i;
        EXPECT_EQ(+g().arcImage[i].bottom - g().arcImage[i].top, 6776) << i;
    }
    // The second image starts one cell width, 4960, to the right.
    EXPECT_EQ(+g().arcImage[1].left, 4960);
    // 600 over 300 dpi is 200 percent, stored as 20000 ten-thousandths.
    EXPECT_EQ(+g().dwScale, 200u * 10000 / 100);   // ratio 600 / 300

    // A zero cell and a zero page never divide by zero.
    SetRect(old->hd.geom.arcCell[0], 0, 0, 0, 0);
    pd().lPaperWidthPx = 0;
    vCarryOverGeometry(fp(), old.get());
    // Nothing is compared here; returning from the call is the whole check.
    SUCCEED();
}

TEST_F(GeometryTest, CarryOverOfSinglePageResetsTheLayout) {
    auto old = std::make_unique<FRONTPDEV>();
    std::memcpy(old.get(), fp(), sizeof(FRONTPDEV));
    old->hd.dm.priv.lpLayout = 1;
    old->hd.dwPageCount = 1;
    // Given values that differ from the expected ones, so the reset has something to change.
    pd().lpLayout = 3;
    pd().Layout_Check = 1;
    fp()->hd.sGeomOrientation = 2;
    vCarryOverGeometry(fp(), old.get());
    EXPECT_EQ(+pd().lpLayout, 1);
    EXPECT_EQ(+pd().Layout_Check, 0);
    // The old record was copied while its orientation was still 1, so the 2 comes from the new
    // record's own sGeomOrientation.
    EXPECT_EQ(+pd().dmPublic.dmOrientation, 2);
    EXPECT_EQ(+g().dwScale, 10000u);
}

TEST(TabPositions, TextAndStrip) {
    POINTL pt{};
    EXPECT_FALSE(bTabTextPosition(1, 1033, 0, 0, 1, 1, 1, 1, 1, 10, 1, &pt));
    EXPECT_EQ(pt.x, 0);
    // A4: L 2970, W 2100. cell = (2970 - (100 + 100 + 4 * 20) + 2) / 5 = 538.
    ASSERT_TRUE(bTabTextPosition(1, 1033, 5, 2, 10, 2, 10, 3, 2, 12, 0, &pt));
    // Lengths are tenths of a millimetre. Adding half the divisor rounds: 2692 / 5 = 538, which
    // puts the middle of the third tab at 100 + 2 * 558 + 269 = 1485.
    const LONG cell = (2970 - (100 + 100 + 4 * 20) + 5 / 2) / 5;
    const LONG pos = 100 + 2 * (20 + cell) + cell / 2;
    // A 12-point height is 12 * 254 / 72 tenths of a millimetre, so dividing by 144 takes half of
    // it, 21, and base is 113.
    const LONG base = 62 + 30 + 12 * 254 / 144;
    EXPECT_EQ(pt.x, base + 2100);
    EXPECT_EQ(pt.y, pos);
    ASSERT_TRUE(bTabTextPosition(2, 1, 5, 2, 10, 2, 10, 3, 3, 12, 1, &pt));
    const LONG cellL = (2794 - (100 + 100 + 4 * 20) + 2) / 5;
    // Letter paper counts from the far end: the cell is 503 and x is 2794 - 1649 = 1145.
    EXPECT_EQ(pt.x, 2794 - (100 + 2 * (20 + cellL) + cellL));
    EXPECT_EQ(pt.y, 62 + 30 - 12 * 254 / 144 + 2159);

    FRONTPDEV* pfp = new FRONTPDEV();
    pfp->hd.dm.priv.dmPublic.dmYResolution = 600;
    RECTL rc;
    pTabStripRect(&rc, pfp, 1033, 1);
    EXPECT_EQ(rc.left, 2100 * 600 / 254);
    // The right edge is rounded up, the others down: 2225 tenths at 600 dpi give 5256 pixels where
    // plain division would give 5255.
    EXPECT_EQ(rc.right, (2225 * 600 + 253) / 254);
    EXPECT_EQ(rc.bottom, 2970 * 600 / 254);
    pTabStripRect(&rc, pfp, 0, 2);
    EXPECT_EQ(rc.top, 2159 * 600 / 254);
    EXPECT_EQ(rc.right, 2794 * 600 / 254);
    delete pfp;
}
