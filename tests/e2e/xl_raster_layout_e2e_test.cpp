// PCL XL raster output laid out at a scale (pages per sheet, a zoom below
// 100 %), read back by the interpreter at 600 dpi: the renderer draws each
// page in colour, scales it into its place on the sheet and halftones it
// once, so that
// - the one-dot frame of the frame document prints as four whole lines in
//   every cell of a sheet (4 and 16 pages a sheet) and zoomed to 50 %, not
//   as dots or dashes;
// - the sample pages print in the tone of the pages the application drew,
//   over cells, where the layout puts them;
// - the job is no larger than the job of the same pages at full size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commandrun.h"
#include "printcheck.h"
#include "printedpages.h"
#include "rx/wingdi.h"
#include "rxtest.h"
#include "sample_document.h"

namespace {

using e2e::PageGeometry;

class PclXlRasterLayout : public ::testing::Test {
protected:
    // Prints PCL XL raster output with the options and reads the job back;
    // a failure of the test when the command or the interpreter fails.
    e2e::PrintedRun Print(const std::string& name, std::vector<std::string> args) {
        args.insert(args.begin(), {"--pdl", "pclxl", "--mode", "raster"});
        e2e::PrintedRun r = e2e::PrintAndRead(root_.path() + "/jobs/" + name + ".prn", std::move(args));
        EXPECT_EQ(r.run.status, 0) << r.run.output;
        EXPECT_TRUE(r.geometry) << r.run.output;
        return r;
    }

    rxtest::TempRoot root_;
};

// The dots of n page dots at a scale (1/10000), as the renderer scales them:
// the first d whose page dot d x 10000 / scale is n or beyond.
int XlScaledDots(int n, long scale) {
    int d = 0;
    while (static_cast<long long>(d) * 10000 / scale < n) ++d;
    return d;
}

// The gaps of a frame of w x h dots whose top left corner is near (x, y) on
// the sheet: for each edge, the line with the most ink within three dots of
// its place, and how many of its dots between the corners are not inked (0:
// the line is whole). An edge missing altogether counts its whole length.
struct XlFrameGaps {
    long left = 0, right = 0, top = 0, bottom = 0;
    bool Whole() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }
    std::string Describe() const {
        return "gaps left " + std::to_string(left) + ", right " + std::to_string(right) + ", top " + std::to_string(top) +
               ", bottom " + std::to_string(bottom);
    }
};
XlFrameGaps XlGapsOfFrame(const rxtest::GrayPage& sheet, int x, int y, int w, int h) {
    auto gaps = [&](bool column, int at, int from, int to) {
        long most = 0;
        for (int v = at - 3; v <= at + 3; ++v)
            most = std::max(most, column ? sheet.Ink(v, from, v + 1, to) : sheet.Ink(from, v, to, v + 1));
        return (to - from) - most;
    };
    // Four dots off each corner, where the frame's other edge crosses.
    XlFrameGaps g;
    g.left = gaps(true, x, y + 4, y + h - 4);
    g.right = gaps(true, x + w - 1, y + 4, y + h - 4);
    g.top = gaps(false, y, x + 4, x + w - 4);
    g.bottom = gaps(false, y + h - 1, x + 4, x + w - 4);
    return g;
}

// The frame document on a portrait sheet of 4 and of 16 pages (one frame
// page in each cell) and zoomed to 50 %: every frame prints as four whole
// one-dot lines where the layout puts the page.
TEST_F(PclXlRasterLayout, OneDotFrameIsWholeInEveryCell) {
    RX_NEED_INTERPRETER();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int nup;
        int zoom;
    } const cases[] = {
        {"frame-4up", {"--document", "frame", "--nup", "4"}, 4, 100},
        {"frame-16up", {"--document", "frame", "--nup", "16"}, 16, 100},
        {"frame-zoom50", {"--document", "frame", "--zoom", "50"}, 1, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const e2e::PrintedRun r = Print(c.name, c.args);
        ASSERT_TRUE(r.printed.accepted) << r.printed.report;
        ASSERT_EQ(r.printed.pages.size(), 1u) << "one sheet";
        if (c.nup > 1)
            EXPECT_NE(r.run.output.find(std::to_string(c.nup) + " pages (" + std::to_string(c.nup) + " per sheet: 1 page sides)"),
                      std::string::npos)
                << "a frame page in each cell:\n" << r.run.output;
        const PageGeometry& g = r.geo;
        const rxtest::GrayPage& sheet = r.printed.pages[0];
        const e2e::NupLayout l = c.nup > 1 ? e2e::LayoutOf(c.nup, g, true) : e2e::NupLayout{1, 1, false, c.zoom * 100L};
        const int w = XlScaledDots(g.width, l.scale), h = XlScaledDots(g.height, l.scale);
        for (int p = 0; p < c.nup; ++p) {
            // The page's printable area on the sheet's, which lies as the
            // page's on the paper; a zoomed page at its top left corner.
            const POINT o = c.nup > 1 ? l.Origin(p, g, true) : POINT{0, 0};
            const int x = g.offsetX + o.x, y = g.offsetY + o.y;
            const XlFrameGaps gaps = XlGapsOfFrame(sheet, x, y, w, h);
            EXPECT_TRUE(gaps.Whole()) << "cell " << p + 1 << ": the frame of " << w << " x " << h << " dots at (" << x
                                      << ", " << y << ") has " << gaps.Describe();
        }
        // Nothing but the frames (and the sheet's own one-dot frame and grid
        // of pages per sheet): no halftone of a page image shows.
        const long ink = sheet.Ink(0, 0, sheet.width, sheet.height);
        const long lines = 2L * c.nup * (w + h) + (c.nup > 1 ? 4L * (g.width + g.height) : 0);
        EXPECT_LE(ink, lines) << "ink beyond the frames' lines";
        if (const char* keep = std::getenv("RX_KEEP_COMPARED"); keep && *keep)
            sheet.WritePng(std::string(keep) + "/xlraster-" + c.name + ".png");
    }
}

// The sample document 4 pages to a sheet and zoomed to 50 %: each page
// where the layout puts it, in the tone of the page the engine drew, scaled.
TEST_F(PclXlRasterLayout, SamplePagesKeepTheirTone) {
    RX_NEED_INTERPRETER();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int nup;
        int zoom;
    } const cases[] = {
        {"sample-4up", {"--nup", "4"}, 4, 100},
        {"sample-zoom50", {"--zoom", "50"}, 1, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const e2e::PrintedRun r = Print(c.name, c.args);
        ASSERT_TRUE(r.printed.accepted) << r.printed.report;
        const PageGeometry& g = r.geo;
        const e2e::NupLayout l = c.nup > 1 ? e2e::LayoutOf(c.nup, g, true) : e2e::NupLayout{1, 1, false, c.zoom * 100L};
        ASSERT_EQ(r.printed.pages.size(), c.nup > 1 ? 1u : static_cast<size_t>(rx::sample::kSamplePageCount));
        std::vector<rxtest::GrayPage> scaled;
        for (int p = 0; p < rx::sample::kSamplePageCount; ++p)
            scaled.push_back(e2e::ScaledPage(e2e::EngineSamplePage(p, SIZE{g.width, g.height}), l.scale / 10000.0));
        for (int p = 0; p < rx::sample::kSamplePageCount; ++p) {
            const rxtest::GrayPage& sheet = r.printed.pages[c.nup > 1 ? 0 : static_cast<size_t>(p)];
            const POINT o = c.nup > 1 ? l.Origin(p, g, true) : POINT{0, 0};
            e2e::ExpectPrintedAsDrawn(sheet, {e2e::DrawnPage{&scaled[static_cast<size_t>(p)], g.offsetX + o.x, g.offsetY + o.y}},
                                      32, std::string(c.name) + ", page " + std::to_string(p + 1), 8, 3);
        }
    }
}

// The job of pages laid out smaller carries the pages at their size on the
// sheet: no larger than the job of the same pages at full size.
TEST_F(PclXlRasterLayout, JobNoLargerThanAtFullSize) {
    const e2e::PrintedRun whole = Print("size-1up", {});
    ASSERT_FALSE(whole.job.empty());
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--nup", "2"}, {"--nup", "4"}, {"--nup", "16"}, {"--zoom", "50"}}) {
        const std::string name = args[0] + " " + args[1];
        const e2e::PrintedRun r = Print("size", args);
        EXPECT_LE(r.job.size(), whole.job.size()) << name << ": " << r.job.size() << " bytes, at full size "
                                                  << whole.job.size();
        std::printf("PCL XL raster %s: %zu bytes (full size %zu)\n", name.c_str(), r.job.size(), whole.job.size());
    }
}

}  // namespace
