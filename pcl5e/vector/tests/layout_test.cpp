// Page layout and N-up: grids, scale, page orders, the mapping into the
// current cell, borders, number writing, and the fall-back to 1-up for
// settings that would divide by zero.
#include <gtest/gtest.h>

#include "vecfixture.h"

using namespace vectest;

namespace {

// Letter at 600 dpi (5100 x 6600 dots), rendering area 4800 x 6400 dots,
// printable margins of 0.1 inch.
void SetNup(Device& d, SHORT pps, SHORT orient, SHORT code)
{
    // The settings have to be in place before StartPage, since the tests read the finished layout
    // right after it.
    RENDERDEVMODE_PCL5& r = d.pdev->rdm;
    r.rcR3 = RECTL{0, 0, 4800, 6400};
    // These values are in hundredths of a millimetre: 254 is 0.1 inch, or 60 dots, and 20320 is 8
    // inches, or 4800 dots.
    r.rcR1 = RECTL{254, 254, 254 + 20320, 254 + 27432};
    r.sPagesPerSheet = pps;
    r.sNupOrder = code;
    r.dmPublic.dmOrientation = orient;
}

// One N-up setting with the layout it must produce; the far corners are checked as well as the
// origins.
struct NupCase {
    SHORT pps, orient, code;
    // 2-up and 6-up turn the sheet, so this differs from the requested orientation; 4, 9 and 16
    // keep it.
    SHORT newOrient;
    LONG columns, rows;
    // In units of 1/10000, so 6274 stands for 62.74 %.
    DWORD scale;
    LONG sw, sh;
    std::vector<POINTL> origins;   // of logical pages 0 .. pps-1
};

// First row: the turned area of 6400 x 4800 gives cells of 3200 x 4800. The smaller of 3200 / 5100
// and 4800 / 6600 sets the scale, 6274, and a page of 3199 x 4140. Centring adds (4800 - 4140) / 2
// = 330 to y, and the scaled margin of 60 dots adds 37 to both axes, giving 37,367. The order of
// the origins is the page order: 4-up with code 6 fills the right column downwards before the left
// one.
const NupCase kCases[] = {
        {2, 1, 1, 2, 2, 1, 6274, 3199, 4140, {{37, 367}, {3237, 367}}},
        {2, 1, 2, 2, 2, 1, 6274, 3199, 4140, {{3237, 367}, {37, 367}}},
        {2, 2, 1, 1, 1, 2, 6274, 4140, 3199, {{367, 37}, {367, 3237}}},
        {4, 1, 3, 1, 2, 2, 4705, 2399, 3105, {{28, 75}, {2428, 75}, {28, 3275}, {2428, 3275}}},
        {4, 1, 6, 1, 2, 2, 4705, 2399, 3105, {{2428, 75}, {2428, 3275}, {28, 75}, {28, 3275}}},
        {4, 2, 5, 2, 2, 2, 4705, 3105, 2399, {{3275, 28}, {75, 28}, {3275, 2428}, {75, 2428}}},
        {6, 1, 7, 2, 3, 2, 3636, 1854, 2399, {{160, 21}, {2293, 21}, {4426, 21}, {160, 2421}, {2293, 2421}, {4426, 2421}}},
        {6, 2, 8, 1, 2, 3, 3636, 2399, 1854, {{21, 160}, {21, 2293}, {21, 4426}, {2421, 160}, {2421, 2293}, {2421, 4426}}},
        {9, 1, 13, 1, 3, 3, 3137, 1599, 2070, {{3218, 49}, {1618, 49}, {18, 49}, {3218, 2182}, {1618, 2182}, {18, 2182}, {3218, 4315}, {1618, 4315}, {18, 4315}}},
        {9, 2, 12, 2, 3, 3, 3137, 2070, 1599, {{49, 18}, {49, 1618}, {49, 3218}, {2182, 18}, {2182, 1618}, {2182, 3218}, {4315, 18}, {4315, 1618}, {4315, 3218}}},
        {16, 1, 18, 1, 4, 4, 2352, 1199, 1552, {{3613, 37}, {3613, 1637}, {3613, 3237}, {3613, 4837}, {2413, 37}, {2413, 1637}, {2413, 3237}, {2413, 4837}, {1213, 37}, {1213, 1637}, {1213, 3237}, {1213, 4837}, {13, 37}, {13, 1637}, {13, 3237}, {13, 4837}}},
        {16, 2, 16, 2, 4, 4, 2352, 1552, 1199, {{37, 13}, {37, 1213}, {37, 2413}, {37, 3613}, {1637, 13}, {1637, 1213}, {1637, 2413}, {1637, 3613}, {3237, 13}, {3237, 1213}, {3237, 2413}, {3237, 3613}, {4837, 13}, {4837, 1213}, {4837, 2413}, {4837, 3613}}},
};

TEST(Pcl5VecLayout, CellOriginsAndPageOrders)
{
    for (const NupCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.pps << "-up, orientation " << c.orient << ", order " << c.code);
        Device d;
        SetNup(d, c.pps, c.orient, c.code);
        d.StartPage(1);
        ASSERT_TRUE(d.pdev->gl2.bNup);
        EXPECT_EQ(GetScaling(d.pdev.get()), c.scale);
        EXPECT_EQ(d.pdev->rdm.dmPublic.dmOrientation, c.newOrient);
        LONG cols = 0, rows = 0;
        // The grid is looked up with the turned orientation; the requested one would swap columns
        // and rows for 2-up and 6-up.
        tmn_get_division(c.pps, c.newOrient, &cols, &rows);
        EXPECT_EQ(cols, c.columns);
        EXPECT_EQ(rows, c.rows);
        // Two sheets: page p lands in the cell of logical page (p - 1) mod pps.
        for (LONG page = 1; page <= 2 * c.pps; ++page) {
            // The mapping picks its cell from the page counter, so setting it is enough to move to
            // another page. In a 4-up job, page 5 is back in the cell of page 1.
            d.pdev->cPages = page;
            const POINTL& o = c.origins[static_cast<size_t>((page - 1) % c.pps)];
            POINTL pt{0, 0};
            ScalingPoint(d.pdev.get(), &pt);
            EXPECT_EQ(pt.x, o.x) << "page " << page;
            EXPECT_EQ(pt.y, o.y) << "page " << page;
            // The far corner of the paper lands at the far corner of the scaled page.
            RECTL rc{0, 0, c.newOrient == 1 && (c.pps == 2 || c.pps == 6) ? 6600 : 5100,
                     c.newOrient == 1 && (c.pps == 2 || c.pps == 6) ? 5100 : 6600};
            // The rectangle follows the orientation the page was drawn in, not the turned sheet.
            // Landscape 2-up and 6-up already got 6600 x 5100 above through their turned
            // orientation of 1; the other landscape counts are swapped here.
            if (c.orient == 2 && c.pps != 2 && c.pps != 6) std::swap(rc.right, rc.bottom);
            ScalingRect(d.pdev.get(), &rc);
            // One dot of tolerance covers the rounding of the two edges.
            EXPECT_NEAR(rc.right - rc.left, c.sw, 1) << "page " << page;
            EXPECT_NEAR(rc.bottom - rc.top, c.sh, 1) << "page " << page;
        }
        // The layout is kept for the job: the orientation is turned only once.
        EXPECT_EQ(GetScaling(d.pdev.get()), c.scale);
        EXPECT_EQ(d.pdev->rdm.dmPublic.dmOrientation, c.newOrient);
    }
}

TEST(Pcl5VecLayout, UnsupportedCountFallsBackToOneUp)
{
    for (SHORT orient : {1, 2}) {
        Device d;
        // There is no grid for 8 pages: tmn_get_division returns 0 columns and 0 rows, which the
        // layout could not divide by.
        SetNup(d, 8, orient, 3);
        d.StartPage(3);
        EXPECT_EQ(d.pdev->rdm.sPagesPerSheet, 1);
        EXPECT_FALSE(d.pdev->gl2.bNup);
        EXPECT_EQ(GetScaling(d.pdev.get()), 10000u);
        // The fall-back leaves the orientation as requested, unlike 2-up and 6-up.
        EXPECT_EQ(d.pdev->rdm.dmPublic.dmOrientation, orient);
        POINTL pt{123, 456};
        ScalingPoint(d.pdev.get(), &pt);
        EXPECT_EQ(pt.x, 123);
        EXPECT_EQ(pt.y, 456);
    }
}

TEST(Pcl5VecLayout, ZeroSizesFallBackToOneUpAtThePaperSize)
{
    struct Bad {
        const char* name;
        void (*spoil)(RENDERDEVMODE_PCL5&);
    };
    // Each row spoils one valid 16-up setting. In the row of 0 dots, a width of 0.1 mm at 1 dpi is
    // 1 / 254 of a dot and truncates to 0.
    const Bad bad[] = {
        {"paper width 0", [](RENDERDEVMODE_PCL5& r) { r.dmPublic.dmPaperWidth = 0; }},
        {"paper length 0", [](RENDERDEVMODE_PCL5& r) { r.dmPublic.dmPaperLength = 0; }},
        {"negative paper", [](RENDERDEVMODE_PCL5& r) { r.dmPublic.dmPaperLength = -5; }},
        {"resolution 0", [](RENDERDEVMODE_PCL5& r) { r.dmPublic.dmPrintQuality = 0; }},
        {"y resolution 0", [](RENDERDEVMODE_PCL5& r) { r.dmPublic.dmYResolution = 0; }},
        {"paper of 0 dots", [](RENDERDEVMODE_PCL5& r) { r.dmPublic.dmPaperWidth = 1; r.dmPublic.dmPrintQuality = 1; }},
        {"empty rendering area", [](RENDERDEVMODE_PCL5& r) { r.rcR3 = RECTL{0, 0, 0, 0}; }},
        {"scale below 1/10000", [](RENDERDEVMODE_PCL5& r) {
             // 16-up on 4 x 4 dots leaves cells of one dot. The paper is 3200 mm at 1200 dpi,
             // about 151181 dots, so the scale in 1/10000 truncates to 0.
             r.rcR3 = RECTL{0, 0, 4, 4};
             r.dmPublic.dmPaperWidth = 32000;
             r.dmPublic.dmPaperLength = 32000;
             r.dmPublic.dmPrintQuality = r.dmPublic.dmYResolution = 1200;
         }},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        Device d;
        SetNup(d, 16, 1, 15);
        // Spoiling comes after SetNup, which would overwrite the rendering area, and before
        // StartPage, which works out the layout.
        b.spoil(d.pdev->rdm);
        d.StartPage(2);
        EXPECT_EQ(GetScaling(d.pdev.get()), 10000u);
        EXPECT_EQ(d.pdev->rdm.sPagesPerSheet, 1);
        EXPECT_FALSE(d.pdev->gl2.bNup);
        RECTL rc{10, 20, 30, 40};
        // With a count of 0 and no points, only the rectangle is mapped, and at 100 % it has to
        // come back unchanged.
        EXPECT_TRUE(ScalingOutput(d.pdev.get(), 0, nullptr, &rc));
        EXPECT_EQ(rc.left, 10);
        EXPECT_EQ(rc.bottom, 40);
    }
    // A zoomed single page with a zoom of 0 keeps 100 %.
    Device z;
    z.pdev->bScalingActive = 1;
    z.pdev->rdm.sZoom = 0;
    z.pdev->rdm.dwNoZoom = 0;
    z.StartPage(1);
    EXPECT_EQ(GetScaling(z.pdev.get()), 10000u);
    // Clearing the flag turns the mapping off, so coordinates pass through as on a plain page.
    EXPECT_FALSE(z.pdev->bScalingActive);
}

TEST(Pcl5VecLayout, ZoomedSinglePage)
{
    Device d;
    RENDERDEVMODE_PCL5& r = d.pdev->rdm;
    r.rcR1Zoomed = RECTL{0, 0, 25400, 50800};   // 10 x 20 inches
    r.sZoom = 50;
    r.dwNoZoom = 0;
    // Zooming needs this flag as well as the percentage, and it has to be set before the page
    // starts.
    d.pdev->bScalingActive = 1;
    d.StartPage(1);
    EXPECT_EQ(GetScaling(d.pdev.get()), 5000u);
    // The place holds the size before zooming: 10 inches * 600 = 6000 dots, and 20 inches * 600 =
    // 12000.
    EXPECT_EQ(d.pdev->nup.arclPlace[0].right, 6000);
    EXPECT_EQ(d.pdev->nup.arclPlace[0].bottom, 12000);
    POINTL pt{1000, 2001};
    ScalingPoint(d.pdev.get(), &pt);
    EXPECT_EQ(pt.x, 500);
    // 2001 at 50 % is 1000.5 and truncates to 1000.
    EXPECT_EQ(pt.y, 1000);
    LONG pen = 3;
    // A width of 3 dots becomes 1.5 and truncates to 1.
    EXPECT_EQ(ScalingPen(d.pdev.get(), &pen), 1);
    LONG v[2] = {100, -40};
    ScalingTextout(d.pdev.get(), v);
    EXPECT_EQ(v[0], 50);
    EXPECT_EQ(v[1], -20);
    // A rectangle that collapses makes ScalingOutput fail; ScalingRect widens it.
    RECTL rc{10, 10, 11, 30};
    // The edges 10 and 11 both scale to 5, leaving a width of 0.
    EXPECT_FALSE(ScalingOutput(d.pdev.get(), 0, nullptr, &rc));
    rc = RECTL{10, 10, 11, 30};
    // The rectangle is set afresh first because the mapping works in place. The right edge is then
    // moved from 5 to 6 to keep one dot.
    ScalingRect(d.pdev.get(), &rc);
    EXPECT_EQ(rc.left, 5);
    EXPECT_EQ(rc.right, 6);
    // Negative coordinates stay signed.
    pt = POINTL{-100, -3};
    ScalingPoint(d.pdev.get(), &pt);
    EXPECT_EQ(pt.x, -50);
    // -1.5 truncates towards zero to -1; rounding down would give -2.
    EXPECT_EQ(pt.y, -1);
}

TEST(Pcl5VecLayout, DivisionTable)
{
    // For 2-up and 6-up the orientation decides which way the longer side of the grid runs; counts
    // without a grid give 0 x 0.
    const struct {
        LONG pps, orient, cols, rows;
    } t[] = {{1, 1, 1, 1}, {2, 1, 1, 2}, {2, 2, 2, 1}, {4, 2, 2, 2}, {6, 1, 2, 3}, {6, 2, 3, 2},
             {9, 1, 3, 3}, {16, 2, 4, 4}, {8, 1, 0, 0}, {3, 1, 0, 0}};
    for (const auto& e : t) {
        // Starting from -1 shows up an output that was left unwritten, which a start of 0 would
        // hide in the 0 x 0 rows.
        LONG c = -1, n = -1;
        tmn_get_division(e.pps, e.orient, &c, &n);
        EXPECT_EQ(c, e.cols) << e.pps;
        EXPECT_EQ(n, e.rows) << e.pps;
    }
}

TEST(Pcl5VecLayout, BorderLines)
{
    Device d;
    SetNup(d, 4, 1, 3);
    d.pdev->rdm.sNupBorderKind = 2;
    d.StartPage(1);
    // The dividers cross at half the width, 4800 / 2 = 2400, and half the height, 6600 / 2 = 3300.
    // The second pair of each PE is relative to the first. The frame is drawn two dots short of
    // the full size, 4798 x 6598.
    tmn_BorderLines(d.pdev.get());
    // The pen, down after the last line, is lifted before the frame's corner.
    EXPECT_EQ(Joined(Tokenize(Take())), "PE[=<0,3300 4800,0];PE[=<2400,0 0,6600];PU;PA0,0;ER4798,6598;");
}

TEST(Pcl5VecNumbers, FloatsAndIntegers)
{
    Device d;
    // Trailing zeros and a leading zero are dropped, but inner zeros stay, as in 1.005. A
    // denominator of 0 writes the numerator alone.
    const struct {
        LONG num, den;
        const char* text;
    } t[] = {{12, 10, "1.2"},      {5, 10, ".5"},   {1005, 1000, "1.005"}, {1500, 1000, "1.5"},
             {0, 10, "0"},         {-25, 10, "-2.5"}, {30, 10, "3"},       {7, 0, "0"}};
    for (const auto& e : t) {
        Take();
        construct_float(d.pdev.get(), e.num, e.den);
        EXPECT_EQ(Take(), e.text) << e.num << "/" << e.den;
    }
    char buf[32];
    // The minimum of 5 counts digits only, so the minus sign makes the returned length 6.
    EXPECT_EQ(int_to_str(-42, buf, 5), 6);
    EXPECT_STREQ(buf, "-00042");
    int_to_str(7, buf, 1);
    EXPECT_STREQ(buf, "7");
    EXPECT_TRUE(CheckTextDirection(1, 2, 1, 2));
    EXPECT_FALSE(CheckTextDirection(1, 2, 2, 1));
}

TEST(Pcl5VecLayout, PositionAndReset)
{
    Device d;
    d.StartPage(1);
    POINTL pt{100, 50};
    setpclcap(d.pdev.get(), &pt, 0, TRUE);
    // The flip is written back into the caller's point, 6600 - 50 = 6550, so the point has to be
    // set again before it is reused.
    EXPECT_EQ(pt.y, 6550);
    EXPECT_EQ(Joined(Tokenize(Take())), "PE[=<100,6550];");
    pt = POINTL{300, 400};
    setpclcap(d.pdev.get(), &pt, 0, FALSE);
    // In PCL mode y is not flipped, and the cursor move is preceded by a mode switch because the
    // last output was HP-GL/2.
    EXPECT_EQ(Take(), "\x1b%1A\x1b*p300x400Y");

    // A reset in the middle of a 4-up job keeps the sheet geometry.
    Device a, b;
    SetNup(a, 4, 1, 5);
    a.StartPage(2);
    DWORD s = GetScaling(a.pdev.get());
    SetNup(b, 1, 1, 0);
    // The first argument is the new device, which takes over the sheet layout of the second. The
    // 1-up request made on it is overridden by the running 4-up job.
    ResetThumbnail(b.pdev.get(), a.pdev.get());
    EXPECT_EQ(b.pdev->rdm.sPagesPerSheet, 4);
    EXPECT_EQ(b.pdev->nup.dwScale, s);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(b.pdev->nup.arclPlace[k].left, a.pdev->nup.arclPlace[k].left) << k;
        EXPECT_EQ(b.pdev->nup.arclPlace[k].top, a.pdev->nup.arclPlace[k].top) << k;
    }

    // A single-page job stays single-page when the new settings ask for N-up.
    Device c, e;
    c.StartPage(1);
    SetNup(e, 9, 1, 11);
    // Zoom is requested along with 9-up, so the checks below cover the reset of both: one page per
    // sheet, the flag cleared and the zoom back at 100.
    e.pdev->bScalingActive = 1;
    ResetThumbnail(e.pdev.get(), c.pdev.get());
    EXPECT_EQ(e.pdev->rdm.sPagesPerSheet, 1);
    EXPECT_FALSE(e.pdev->bScalingActive);
    EXPECT_EQ(e.pdev->rdm.sZoom, 100);
    EXPECT_EQ(e.pdev->rdm.dwNoZoom, 2u);
}

}  // namespace
