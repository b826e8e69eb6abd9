// Jobs of the print command read back by the independent interpreter: each
// page it prints is compared, tone over cells and where the ink lies, with
// the page the application drew (the engine's own rendering at the same
// resolution), whole or laid out several to a sheet. The sample jobs of
// both languages are in rxprint_e2e_test.cpp, read back by the tests' own
// decoders as well; here are the jobs only the interpreter reads: pages
// per sheet of PCL 5e, the zoom of PCL 5e raster output, watermarks, the
// form overlay and the paper sizes of PCL XL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "commandrun.h"
#include "pcltokens.h"
#include "printcheck.h"
#include "printedpages.h"
#include "pxltok.h"
#include "rx/wingdi.h"
#include "rxtest.h"
#include "sample_document.h"

namespace fs = std::filesystem;

namespace {

using e2e::PageGeometry;

class PrintedJobs : public ::testing::Test {
protected:
    // Prints with the options and reads the job back; a fatal failure when
    // the command fails or the interpreter rejects the job.
    e2e::PrintedRun Print(const std::string& name, std::vector<std::string> args) {
        e2e::PrintedRun r = e2e::PrintAndRead(root_.path() + "/jobs/" + name + ".prn", std::move(args));
        EXPECT_EQ(r.run.status, 0) << r.run.output;
        EXPECT_TRUE(r.geometry) << r.run.output;
        EXPECT_TRUE(r.printed.accepted) << r.printed.report;
        return r;
    }

    rxtest::TempRoot root_;
};

// ---- pages per sheet ---------------------------------------------------------------------------

// PCL 5e lays out pages per sheet in vector output: the two sample pages
// on the first cells of one sheet, each where the layout puts it and in
// the tone the engine draws it at its scale.
TEST_F(PrintedJobs, Pcl5ePagesPerSheetPrintWhereTheLayoutPutsThem) {
    RX_NEED_INTERPRETER();
    for (int n : {2, 4, 9, 16}) {
        SCOPED_TRACE(std::to_string(n) + " pages a sheet");
        const e2e::PrintedRun r = Print("nup" + std::to_string(n), {"--mode", "vector", "--nup", std::to_string(n)});
        ASSERT_TRUE(r.printed.accepted && r.geometry);
        ASSERT_EQ(r.printed.pages.size(), 1u) << "one sheet";
        const e2e::NupLayout l = e2e::LayoutOf(n, r.geo, false);
        const rxtest::GrayPage sheet = l.turned ? e2e::TurnedClockwise(r.printed.pages[0]) : r.printed.pages[0];
        std::vector<rxtest::GrayPage> scaled;
        for (int p = 0; p < rx::sample::kSamplePageCount; ++p)
            scaled.push_back(e2e::ScaledPage(e2e::EngineSamplePage(p, SIZE{r.geo.width, r.geo.height}),
                                             l.scale / 10000.0));
        std::vector<e2e::DrawnPage> drawn;
        for (int p = 0; p < rx::sample::kSamplePageCount; ++p) {
            const POINT o = l.Origin(p, r.geo, false);
            // The sheet's printable area lies as the page's on the paper.
            const int ox = l.turned ? r.geo.paperHeight - r.geo.offsetY - r.geo.height : r.geo.offsetX;
            const int oy = l.turned ? r.geo.offsetX : r.geo.offsetY;
            drawn.push_back(e2e::DrawnPage{&scaled[static_cast<size_t>(p)], ox + o.x, oy + o.y});
        }
        e2e::ExpectPrintedAsDrawn(sheet, drawn, 32, std::to_string(n) + "-up", 12, 4);
    }
}

// ---- zoom -----------------------------------------------------------------------------------------

// The zoom the print command reports ("the page zoomed to N %"); 0 when
// the page is not zoomed.
int ReportedZoom(const std::string& out) {
    const size_t at = out.find("the page zoomed to ");
    int zoom = 0;
    if (at != std::string::npos) std::sscanf(out.c_str() + at, "the page zoomed to %d %%", &zoom);
    return zoom;
}

// The job without its job identifier, the one line that belongs to a run.
std::string WithoutJobId(std::string job) {
    const size_t at = job.find("@PJL SET DRIVERJOBID");
    if (at != std::string::npos) job.erase(at, job.find('\n', at) - at);
    return job;
}

// The top left w x h dots of a page.
rxtest::GrayPage Cut(const rxtest::GrayPage& page, int w, int h) {
    rxtest::GrayPage out = e2e::WhitePage(std::min(w, page.width), std::min(h, page.height));
    for (int y = 0; y < out.height; ++y)
        std::copy_n(page.gray.begin() + static_cast<ptrdiff_t>(y) * page.width, out.width,
                    out.gray.begin() + static_cast<ptrdiff_t>(y) * out.width);
    return out;
}

// PCL 5e raster output prints a zoomed page at its scale at the top left of
// the printable area: the page the engine drew, scaled, in its tone over
// cells and cut to the printable area. The zoom reaches the job alike from
// --zoom and from the document sheet (output size and zoom of the Setup
// page), and a page given another output paper is fitted to it by the zoom
// the driver works out (the letter page on executive paper: a paper the
// interpreter's PCL 5e knows). The second page is compared where the zoom
// of the first could linger.
TEST_F(PrintedJobs, Pcl5eRasterZoomPrintsThePageAtItsScale) {
    RX_NEED_INTERPRETER();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int zoom;    // 0: the fit, less than 100
        int pages;   // compared with the pages drawn; 0: only the job
    };
    const Case cases[] = {
        {"50", {"--zoom", "50"}, 50, 2},
        {"sheet-50", {"--set", "114=Letter", "--set", "116=50"}, 50, 0},   // the job of "50"
        {"200", {"--zoom", "200"}, 200, 1},
        {"25-landscape", {"--zoom", "25", "--orientation", "landscape"}, 25, 1},
        {"fit-executive", {"--set", "114=Executive"}, 0, 1},
    };
    std::string job50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--mode", "raster"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        if (!c.pages) {
            // Only the job: the command's run, without the interpreter.
            const std::string file = root_.path() + "/jobs/zoom-" + c.name + ".prn";
            args.insert(args.end(), {"--output", file});
            const e2e::CommandResult run = e2e::RunPrint(args);
            ASSERT_EQ(run.status, 0) << run.output;
            EXPECT_EQ(ReportedZoom(run.output), c.zoom) << run.output;
            EXPECT_TRUE(WithoutJobId(rxtest::ReadFile(file)) == job50) << "the sheet's zoom prints another job than --zoom";
            continue;
        }
        const e2e::PrintedRun r = Print(std::string("zoom-") + c.name, args);
        ASSERT_TRUE(r.printed.accepted && r.geometry);
        ASSERT_EQ(r.printed.pages.size(), 2u) << r.printed.report;
        const int zoom = ReportedZoom(r.run.output);
        if (c.zoom) {
            EXPECT_EQ(zoom, c.zoom) << r.run.output;
        } else {
            EXPECT_GT(zoom, 25) << r.run.output;
            EXPECT_LT(zoom, 100) << r.run.output;
        }
        const pcltok::Scan scan = pcltok::ScanJob(r.job);
        EXPECT_TRUE(scan.errors.empty() && scan.notes.empty()) << pcltok::Summary(scan);
        if (c.name == std::string("50")) job50 = WithoutJobId(r.job);
        const PageGeometry& g = r.geo;
        ASSERT_GT(zoom, 0);
        for (int p = 0; p < c.pages; ++p) {
            SCOPED_TRACE("page " + std::to_string(p + 1));
            // Of an enlarged page only what lands on the printable area.
            const rxtest::GrayPage& page = e2e::EngineSamplePage(p, SIZE{g.width, g.height}, true);
            const rxtest::GrayPage drawn = Cut(e2e::ScaledPage(Cut(page, (g.width * 100 + zoom - 1) / zoom,
                                                                   (g.height * 100 + zoom - 1) / zoom),
                                                               zoom / 100.0),
                                               g.width, g.height);
            e2e::ExpectPrintedAsDrawn(e2e::AsPrintedPage(r.printed.pages[static_cast<size_t>(p)], g),
                                      {{&drawn, g.offsetX, g.offsetY}}, 32, c.name, 6, 2);
        }
    }
}

// ---- watermarks --------------------------------------------------------------------------------

// A watermark on a printed page: its text in the watermark's tone where the
// page is white, nothing around the letters, and the rest of the page as
// the application drew it.
void ExpectWatermark(const rxtest::GrayPage& printed, const rxtest::GrayPage& drawn, const rxtest::GrayPage& text,
                     const PageGeometry& g) {
    const rxtest::GrayPage::Box box = text.InkBox();
    ASSERT_FALSE(box.Empty());
    // Inside the letters and just outside them, where the page has no ink.
    double inside = 0, around = 0;
    long nInside = 0, nAround = 0;
    for (int y = box.top - 24; y < box.bottom + 24; y += 2)
        for (int x = box.left - 24; x < box.right + 24; x += 2) {
            // Where the page has no ink near the dot.
            if (drawn.Mean(x - 3, y - 3, x + 4, y + 4) < 254) continue;
            const bool letter = text.At(x, y) == 0;
            bool near = false;   // within 6 dots of a letter (the edge of the screen)
            for (int d = -6; d <= 6 && !near; d += 3)
                near = text.At(x + d, y) == 0 || text.At(x, y + d) == 0;
            const double v = printed.Mean(x + g.offsetX - 2, y + g.offsetY - 2, x + g.offsetX + 3, y + g.offsetY + 3);
            if (letter) inside += v, ++nInside;
            else if (!near) around += v, ++nAround;
        }
    ASSERT_GT(nInside, 1000);
    ASSERT_GT(nAround, 1000);
    inside /= nInside;
    around /= nAround;
    std::printf("watermark: mean gray %.0f in the letters, %.0f around them\n", inside, around);
    EXPECT_LT(inside, 200) << "the watermark's letters print";
    EXPECT_GT(around, 245) << "no ink around the letters";
    // The page beside the watermark prints as drawn.
    rxtest::GrayPage outside = drawn;
    rxtest::GrayPage onPaper = printed;
    for (int y = box.top - 32; y < box.bottom + 32; ++y)
        for (int x = box.left - 32; x < box.right + 32; ++x) {
            if (x < 0 || y < 0 || x >= drawn.width || y >= drawn.height) continue;
            outside.gray[static_cast<size_t>(y) * drawn.width + x] = 255;
            const int px = x + g.offsetX, py = y + g.offsetY;
            if (px >= 0 && py >= 0 && px < printed.width && py < printed.height)
                onPaper.gray[static_cast<size_t>(py) * printed.width + px] = 255;
        }
    const rxtest::ToneComparison c = rxtest::CompareTone(onPaper, outside, g.offsetX, g.offsetY, 32);
    EXPECT_LT(c.meanDifference, 8) << c.Describe();
    EXPECT_LE(c.cellsOff, c.cells / 200) << c.Describe();
}

// The watermark of the document sheet (Watermark_Use with a default text of
// the user's list) in both languages and graphics modes, drawn over the
// page (lpWatermarkOrder 1) or through it (2), on every page or on the
// first only.
struct WatermarkCase {
    const char* pdl;
    const char* mode;
    const char* order;   // the radio button of lpWatermarkOrder
    bool firstPageOnly;
};

class PrintedWatermarks : public PrintedJobs {
protected:
    void PrintWatermarks(std::initializer_list<WatermarkCase> cases) {
        for (const WatermarkCase& c : cases) {
            const std::string name =
                std::string(c.pdl) + "-" + c.mode + "-" + c.order + (c.firstPageOnly ? "-first" : "-every");
            SCOPED_TRACE(name);
            std::vector<std::string> args = {"--pdl",  c.pdl,           "--mode", c.mode, "--set", "501=on",
                                             "--set", "502=CONFIDENTIAL", "--set", std::string(c.order) + "=on"};
            if (c.firstPageOnly) args.insert(args.end(), {"--set", "506=on"});
            const e2e::PrintedRun r = Print("wm-" + name, args);
            ASSERT_TRUE(r.printed.accepted && r.geometry);
            ASSERT_EQ(r.printed.pages.size(), 2u) << r.printed.report;
            const SIZE size{r.geo.width, r.geo.height};
            const rxtest::GrayPage text = e2e::WatermarkText(u"CONFIDENTIAL", u"ＭＳ Ｐゴシック", 72, 600, size);
            for (int p = 0; p < 2; ++p) {
                SCOPED_TRACE("page " + std::to_string(p + 1));
                const rxtest::GrayPage& drawn = e2e::EngineSamplePage(p, size);
                if (p == 1 && c.firstPageOnly) {
                    e2e::ExpectPrintedAsDrawn(r.printed.pages[1], {{&drawn, r.geo.offsetX, r.geo.offsetY}}, 32, name,
                                              6, 3);
                    continue;
                }
                ExpectWatermark(r.printed.pages[static_cast<size_t>(p)], drawn, text, r.geo);
            }
        }
    }
};

// PCL 5e: raster output draws the text into the page; vector output over
// the page draws it through the renderer, through the page the renderer
// prints it itself.
TEST_F(PrintedWatermarks, Pcl5eWatermarksPrintOnThePages) {
    RX_NEED_INTERPRETER();
    PrintWatermarks({{"pcl5e", "raster", "504", false}, {"pcl5e", "raster", "505", false},
                     {"pcl5e", "raster", "505", true}, {"pcl5e", "vector", "504", false},
                     {"pcl5e", "vector", "505", false}, {"pcl5e", "vector", "505", true}});
}

// PCL XL: raster output takes the page drawn so far into the page (the band
// flush) before the text; vector output draws it between the renderer's
// watermark marks.
TEST_F(PrintedWatermarks, PclXlWatermarksPrintOnThePages) {
    RX_NEED_INTERPRETER();
    PrintWatermarks({{"pclxl", "raster", "504", false}, {"pclxl", "raster", "505", true},
                     {"pclxl", "vector", "504", true}, {"pclxl", "vector", "505", false}});
}

}  // namespace
