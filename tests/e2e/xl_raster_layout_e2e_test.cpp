// PCL XL raster output laid out at a scale (pages per sheet, a zoom below
// 100 %), read back by the interpreter at 600 dpi: the renderer draws each
// page in colour, scales it into its place on the sheet and halftones it
// once, so that
// - the one-dot frame of the frame document prints as four whole lines in
//   every cell of a sheet of 4 pages and zoomed to 50 %, not as dots or
//   dashes;
// - the sample pages print in the tone of the pages the application drew,
//   over cells, where the layout puts them;
// - the job carries the pages as images at their size on the sheet, no
//   larger than the job of the same pages at full size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commandrun.h"
#include "printcheck.h"
#include "printedpages.h"
#include "pxltok.h"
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
// the sheet: for each edge, the line with the most ink within eight dots of
// its place (the layout's cells are found to a few dots), and how many of
// its dots between the corners are not inked (0: the line is whole). An
// edge missing altogether counts its whole length.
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
        for (int v = at - 8; v <= at + 8; ++v)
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

// The images of a job laid out at a scale: every one at its size on the
// sheet (its source as large as its destination: the printer scales
// nothing), and no more rows than the pages have at their scale (pageRows,
// found to a few rows), so that the job is no larger than the job of the
// same pages at full size.
void XlExpectImagesAtTheirSize(const std::string& job, int pages, int pageRows) {
    pxltok::Options o;
    o.inJob = true;
    const pxltok::Result x = pxltok::Tokenize(job, o);
    EXPECT_TRUE(x.ok()) << x.Errors();
    long rows = 0;
    for (const pxltok::Op* op : x.All("BeginImage")) {
        EXPECT_EQ(op->Num("SourceWidth"), op->Num("DestinationSize", 0)) << op->Text();
        EXPECT_EQ(op->Num("SourceHeight"), op->Num("DestinationSize", 1)) << op->Text();
        rows += static_cast<long>(op->Num("SourceHeight"));
    }
    EXPECT_LE(rows, static_cast<long>(pages) * (pageRows + 4)) << "image rows beyond the pages' rows at their scale";
}

// One job of PCL XL raster output laid out at a scale.
struct XlScaledCase {
    const char* name;
    bool frame;        // the frame document, else the sample
    int nup;           // pages per sheet
    int zoom;          // of a single page
};

class PclXlRasterAtAScale : public PclXlRasterLayout, public ::testing::WithParamInterface<XlScaledCase> {};

// The frame document: every frame prints as four whole one-dot lines where
// the layout puts its page (in each cell of a sheet, or zoomed at the top
// left of the printable area); the sample document: each page where the
// layout puts it, in the tone of the page the engine drew, scaled. Either
// job carries its pages as images at their size on the sheet.
TEST_P(PclXlRasterAtAScale, LinesWholeAndTone) {
    RX_NEED_INTERPRETER();
    const XlScaledCase& c = GetParam();
    std::vector<std::string> args;
    if (c.frame) args.insert(args.end(), {"--document", "frame"});
    if (c.nup > 1) args.insert(args.end(), {"--nup", std::to_string(c.nup)});
    if (c.zoom != 100) args.insert(args.end(), {"--zoom", std::to_string(c.zoom)});
    const e2e::PrintedRun r = Print(c.name, args);
    ASSERT_TRUE(r.printed.accepted) << r.printed.report;
    const PageGeometry& g = r.geo;
    const int pages = c.frame ? c.nup : rx::sample::kSamplePageCount;
    if (c.nup > 1)
        EXPECT_NE(r.run.output.find(std::to_string(pages) + " pages (" + std::to_string(c.nup) + " per sheet: 1 side)"),
                  std::string::npos)
            << r.run.output;
    ASSERT_EQ(r.printed.pages.size(), c.nup > 1 ? 1u : static_cast<size_t>(pages));
    const e2e::NupLayout l = c.nup > 1 ? e2e::LayoutOf(c.nup, g, true) : e2e::NupLayout{1, 1, false, c.zoom * 100L};
    const int w = XlScaledDots(g.width, l.scale), h = XlScaledDots(g.height, l.scale);
    XlExpectImagesAtTheirSize(r.job, pages, h);
    for (int p = 0; p < pages; ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        const rxtest::GrayPage& sheet = r.printed.pages[c.nup > 1 ? 0 : static_cast<size_t>(p)];
        // The page's printable area on the sheet's, which lies as the page's
        // on the paper; a zoomed page at its top left corner.
        const POINT o = c.nup > 1 ? l.Origin(p, g, true) : POINT{0, 0};
        const int x = g.offsetX + o.x, y = g.offsetY + o.y;
        if (c.frame) {
            const XlFrameGaps gaps = XlGapsOfFrame(sheet, x, y, w, h);
            EXPECT_TRUE(gaps.Whole()) << "the frame of " << w << " x " << h << " dots at (" << x << ", " << y << ") has "
                                      << gaps.Describe();
        } else {
            const rxtest::GrayPage drawn =
                e2e::ScaledPage(e2e::EngineSamplePage(p, SIZE{g.width, g.height}), l.scale / 10000.0);
            e2e::ExpectPrintedAsDrawn(sheet, {e2e::DrawnPage{&drawn, x, y}}, 32, c.name, 8, 3);
        }
    }
    if (c.frame) {
        // Nothing but the frames (and the sheet's own one-dot frame and grid
        // of pages per sheet): no halftone of a page image shows.
        const rxtest::GrayPage& sheet = r.printed.pages[0];
        const long lines = 2L * pages * (w + h) + (c.nup > 1 ? 4L * (g.width + g.height) : 0);
        EXPECT_LE(sheet.Ink(0, 0, sheet.width, sheet.height), lines) << "ink beyond the frames' lines";
    }
    if (const char* keep = std::getenv("RX_KEEP_COMPARED"); keep && *keep)
        r.printed.pages[0].WritePng(std::string(keep) + "/xlraster-" + c.name + ".png");
}

INSTANTIATE_TEST_SUITE_P(Jobs, PclXlRasterAtAScale,
                         ::testing::Values(XlScaledCase{"frame-4up", true, 4, 100}, XlScaledCase{"frame-zoom50", true, 1, 50},
                                           XlScaledCase{"sample-4up", false, 4, 100},
                                           XlScaledCase{"sample-zoom50", false, 1, 50}),
                         [](const ::testing::TestParamInfo<XlScaledCase>& i) {
                             std::string n = i.param.name;
                             for (char& ch : n)
                                 if (ch == '-') ch = '_';
                             return n;
                         });

}  // namespace
