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
#include "pclprinter.h"
#include "pcltokens.h"
#include "printcheck.h"
#include "printedpages.h"
#include "pxltok.h"
#include "rx/paths.h"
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

// The sheet of a job with pages per sheet as the PCL 5e renderer lays it
// out, for a job of either orientation: 2 and 6 pages turn the sheet; the
// sheet's printable area is cut into equal cells, across then down; every
// page is scaled to fit its cell whole (the paper's size) and centred in it.
struct SheetOf {
    bool landscape = false;    // the sheet
    int cols = 1, rows = 1;
    int width = 0, height = 0; // the sheet's printable area
    int cellW = 0, cellH = 0;
    long scale = 10000;        // of the pages, 1/10000
    int originX = 0, originY = 0;   // the printable area on the sheet as printed (upright)
    const PageGeometry* g = nullptr;
    // The top left corner of page p's printable area on the sheet as printed.
    POINT PageAt(int p) const {
        const long pw = g->paperWidth * scale / 10000, ph = g->paperHeight * scale / 10000;
        const long left = (p % cols) * cellW + (cellW - pw) / 2 + g->offsetX * scale / 10000;
        const long top = (p / cols) * cellH + (cellH - ph) / 2 + g->offsetY * scale / 10000;
        return POINT{static_cast<LONG>(originX + left), static_cast<LONG>(originY + top)};
    }
    RECT Cell(int p) const {
        const int l = originX + (p % cols) * cellW, t = originY + (p / cols) * cellH;
        return RECT{l, t, l + cellW, t + cellH};
    }
};

SheetOf SheetFor(int pages, bool jobLandscape, const PageGeometry& g) {
    SheetOf s;
    s.g = &g;
    const bool turned = pages == 2 || pages == 6;
    s.landscape = turned ? !jobLandscape : jobLandscape;
    s.width = turned ? g.height : g.width;
    s.height = turned ? g.width : g.height;
    switch (pages) {
    case 2: s.cols = s.landscape ? 2 : 1, s.rows = s.landscape ? 1 : 2; break;
    case 4: s.cols = 2, s.rows = 2; break;
    case 6: s.cols = s.landscape ? 3 : 2, s.rows = s.landscape ? 2 : 3; break;
    case 9: s.cols = 3, s.rows = 3; break;
    case 16: s.cols = 4, s.rows = 4; break;
    default: break;
    }
    s.cellW = s.width / s.cols;
    s.cellH = s.height / s.rows;
    s.scale = std::min(s.cellW * 10000L / g.paperWidth, s.cellH * 10000L / g.paperHeight);
    // The portrait paper's printable area, whatever the job's orientation;
    // a landscape sheet is that paper turned (its left edge the paper's
    // bottom edge).
    const int pw = jobLandscape ? g.height : g.width, ph = jobLandscape ? g.width : g.height;
    const int px = jobLandscape ? g.offsetY : g.offsetX, py = jobLandscape ? g.offsetX : g.offsetY;
    const int paperH = jobLandscape ? g.paperWidth : g.paperHeight;
    (void)pw;
    s.originX = s.landscape ? paperH - py - ph : px;
    s.originY = s.landscape ? px : py;
    return s;
}

// PCL 5e lays out pages per sheet in raster output as in vector output:
// each page the engine drew scaled into its cell, whole, in its tone, the
// other cells and the margins blank; the PJL header and the PCL page name
// the sheet's orientation and the layout. For every count of pages and both
// orientations of the job (one test each, so that the shards share them).
struct RasterNupCase {
    int pages;
    bool landscape;
};

class PrintedRasterNup : public PrintedJobs, public ::testing::WithParamInterface<RasterNupCase> {};

TEST_P(PrintedRasterNup, PagesPrintWholeInTheirCells) {
    RX_NEED_INTERPRETER();
    const int n = GetParam().pages;
    const bool landscape = GetParam().landscape;
    const std::string name = std::to_string(n) + "-up " + (landscape ? "landscape" : "portrait");
    std::vector<std::string> args = {"--mode", "raster", "--nup", std::to_string(n)};
    if (landscape) args.insert(args.end(), {"--orientation", "landscape"});
    const e2e::PrintedRun r = Print("raster-nup", args);
    ASSERT_TRUE(r.printed.accepted && r.geometry);
    ASSERT_EQ(r.printed.pages.size(), 1u) << "one sheet";
    EXPECT_NE(r.run.output.find("(" + std::to_string(n) + " per sheet: 1 side)"), std::string::npos)
        << r.run.output;
    const SheetOf sheet = SheetFor(n, landscape, r.geo);
    // The header and the page say what the sheet is.
    const pcltok::Scan scan = pcltok::ScanJob(r.job);
    EXPECT_TRUE(scan.errors.empty()) << pcltok::Summary(scan);
    auto has = [&](const std::string& line) { return std::find(scan.pjl.begin(), scan.pjl.end(), line) != scan.pjl.end(); };
    EXPECT_TRUE(has("@PJL SET INFONIN1 = N" + std::to_string(n)));
    EXPECT_TRUE(has(std::string("@PJL SET ORIENTATION = ") + (sheet.landscape ? "LANDSCAPE" : "PORTRAIT")));
    EXPECT_NE(r.job.find(sheet.landscape ? "\x1b&l1o" : "\x1b&l0o"), std::string::npos) << "the page's orientation";
    EXPECT_EQ(r.job.find(sheet.landscape ? "\x1b&l0o" : "\x1b&l1o"), std::string::npos) << "the page's orientation";
    EXPECT_EQ(scan.formFeeds, 1);
    // The sheet as the renderer drew it (the interpreter gives the paper
    // upright), against the pages the engine drew, scaled into their cells.
    const rxtest::GrayPage printed = sheet.landscape ? e2e::TurnedClockwise(r.printed.pages[0]) : r.printed.pages[0];
    std::vector<rxtest::GrayPage> scaled;
    std::vector<e2e::DrawnPage> drawn;
    for (int p = 0; p < rx::sample::kSamplePageCount; ++p)
        scaled.push_back(
            e2e::ScaledPage(e2e::EngineSamplePage(p, SIZE{r.geo.width, r.geo.height}), sheet.scale / 10000.0));
    for (int p = 0; p < rx::sample::kSamplePageCount; ++p) {
        const POINT at = sheet.PageAt(p);
        drawn.push_back(e2e::DrawnPage{&scaled[static_cast<size_t>(p)], at.x, at.y});
    }
    e2e::ExpectPrintedAsDrawn(printed, drawn, 32, name, 8, 3);
    // Each page whole in its cell, the cells without a page blank.
    for (int c = 0; c < n; ++c) {
        const RECT cell = sheet.Cell(c);
        if (c >= rx::sample::kSamplePageCount) {
            EXPECT_EQ(printed.Ink(cell.left, cell.top, cell.right, cell.bottom), 0) << "cell " << c << " holds no page";
            continue;
        }
        const rxtest::GrayPage::Box ink = e2e::InkBoxIn(printed, cell.left, cell.top, cell.right, cell.bottom);
        const rxtest::GrayPage::Box want = scaled[static_cast<size_t>(c)].InkBox();
        const POINT at = sheet.PageAt(c);
        EXPECT_NEAR(ink.left, at.x + want.left, 4) << "cell " << c;
        EXPECT_NEAR(ink.top, at.y + want.top, 4) << "cell " << c;
        EXPECT_NEAR(ink.right, at.x + want.right, 4) << "cell " << c;
        EXPECT_NEAR(ink.bottom, at.y + want.bottom, 4) << "cell " << c;
    }
    // Nothing beyond the cells.
    const int x0 = sheet.originX, y0 = sheet.originY, x1 = x0 + sheet.cols * sheet.cellW, y1 = y0 + sheet.rows * sheet.cellH;
    EXPECT_EQ(printed.Ink(0, 0, printed.width, y0) + printed.Ink(0, y1, printed.width, printed.height) +
                  printed.Ink(0, y0, x0, y1) + printed.Ink(x1, y0, printed.width, y1),
              0)
        << "ink beyond the cells";
}

INSTANTIATE_TEST_SUITE_P(EveryCount, PrintedRasterNup,
                         ::testing::Values(RasterNupCase{2, false}, RasterNupCase{4, false}, RasterNupCase{6, false},
                                           RasterNupCase{9, false}, RasterNupCase{16, false}, RasterNupCase{2, true},
                                           RasterNupCase{4, true}, RasterNupCase{6, true}, RasterNupCase{9, true},
                                           RasterNupCase{16, true}),
                         [](const ::testing::TestParamInfo<RasterNupCase>& i) {
                             return std::to_string(i.param.pages) + (i.param.landscape ? "Landscape" : "Portrait");
                         });

// The page controls of a PCL 5e job in order: the page format and side
// commands (ESC&l..., ESC&a...) and the page ejects, everything else (the
// data of raster rows, patterns and fonts included) left out.
std::vector<std::string> PageControls(const std::string& job) {
    std::vector<std::string> out;
    const size_t enter = job.find("@PJL ENTER LANGUAGE");
    for (size_t i = enter == std::string::npos ? job.size() : job.find('\n', enter); i < job.size();) {
        const char c = job[i];
        if (c == '\x0c') {
            out.push_back("FF");
            ++i;
            continue;
        }
        if (c != '\x1b' || i + 2 >= job.size()) {
            ++i;
            continue;
        }
        // ESC, two group characters, then parameters up to an upper-case letter.
        size_t j = i + 1;
        std::string seq = "ESC";
        seq += job[j++];
        if (j < job.size() && job[j] >= 0x60 && job[j] <= 0x7E) seq += job[j++];
        long n = 0;
        for (; j < job.size(); ++j) {
            const char k = job[j];
            seq += k;
            if (k >= '0' && k <= '9') n = n * 10 + (k - '0');
            else if (k >= 'a' && k <= 'z') n = 0;
            else if (k >= '@' && k <= 'Z') break;
        }
        const bool data = j < job.size() && job[j] == 'W';
        if (seq.rfind("ESC&l", 0) == 0 || seq.rfind("ESC&a", 0) == 0) out.push_back(seq);
        i = j + 1 + (data ? static_cast<size_t>(n) : 0);
    }
    return out;
}

// Pages per sheet on two-sided sheets: the raster job turns the sheet,
// binds it and gives the back sides as the vector job does, page control
// for page control, and its sheets, back sides included, carry the pages
// where the vector job's sheets carry them (five pages, two a sheet: three
// sheets).
TEST_F(PrintedJobs, Pcl5eRasterPagesPerSheetTwoSidedAsVectorOutput) {
    RX_NEED_INTERPRETER();
    const char16_t printer[] = u"RX Duplex Printer";
    const char16_t port[] = u"C:\\out\\duplex.prn";
    e2e::InstallPclPrinter(printer, port);
    std::string jobs[2];
    for (const bool vector : {false, true}) {
        SCOPED_TRACE(vector ? "vector" : "raster");
        DRVDEVMODE dm = e2e::PclDevmode(printer, vector);
        dm.priv.Layout_Check = 1;
        dm.priv.lpLayout = 8;   // 2 pages a sheet
        dm.priv.env.Nup_Check = 1;
        dm.dm.dmFields |= DM_DUPLEX;
        dm.dm.dmDuplex = DMDUP_VERTICAL;
        HDC dc = CreateDCW(u"WINSPOOL", printer, nullptr, &dm.dm);
        ASSERT_NE(dc, nullptr);
        const SIZE page{GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
        DOCINFOW di{sizeof(DOCINFOW), u"two-sided", nullptr, nullptr, 0};
        ASSERT_GT(StartDocW(dc, &di), 0);
        for (int p = 0; p < 5; ++p) {
            ASSERT_GT(StartPage(dc), 0);
            EXPECT_TRUE(rx::sample::DrawSamplePage(dc, p % 2, page));
            ASSERT_GT(EndPage(dc), 0);
        }
        ASSERT_GT(EndDoc(dc), 0);
        DeleteDC(dc);
        jobs[vector ? 1 : 0] = rxtest::ReadFile(rx::MapPath(std::u16string_view(port)));
    }
    const std::vector<std::string> raster = PageControls(jobs[0]), vector = PageControls(jobs[1]);
    EXPECT_EQ(std::count(raster.begin(), raster.end(), "FF"), 3) << "three sheets";
    EXPECT_TRUE(raster == vector) << "the raster job's page controls differ from the vector job's";
    for (size_t i = 0; i < std::max(raster.size(), vector.size()); ++i)
        if (i >= raster.size() || i >= vector.size() || raster[i] != vector[i]) {
            ADD_FAILURE() << "control " << i << ": raster " << (i < raster.size() ? raster[i] : "-") << ", vector "
                          << (i < vector.size() ? vector[i] : "-");
            break;
        }
    // Both jobs as the interpreter prints them: the same sheets.
    const std::string rasterFile = root_.path() + "/jobs/duplex-raster.prn", vectorFile = root_.path() + "/jobs/duplex-vector.prn";
    std::filesystem::create_directories(root_.path() + "/jobs");
    rxtest::WriteFile(rasterFile, jobs[0]);
    rxtest::WriteFile(vectorFile, jobs[1]);
    const rxtest::PrintedJob r = rxtest::PrintJob(rasterFile), v = rxtest::PrintJob(vectorFile);
    ASSERT_TRUE(r.accepted) << r.report;
    ASSERT_TRUE(v.accepted) << v.report;
    ASSERT_EQ(r.pages.size(), 3u);
    ASSERT_EQ(v.pages.size(), 3u);
    for (size_t sheet = 0; sheet < 3; ++sheet) {
        SCOPED_TRACE("sheet " + std::to_string(sheet + 1));
        const rxtest::ToneComparison c = rxtest::CompareTone(r.pages[sheet], v.pages[sheet], 0, 0, 64);
        EXPECT_LT(c.meanDifference, 6) << c.Describe();
        EXPECT_LE(c.cellsOff, c.cells / 50) << c.Describe();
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
// the printable area: the page the engine drew (in colour), scaled, in its
// tone over cells and cut to the printable area. The zoom reaches the job alike from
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
            const rxtest::GrayPage& page = e2e::EngineSamplePage(p, SIZE{g.width, g.height});
            const rxtest::GrayPage drawn = Cut(e2e::ScaledPage(Cut(page, (g.width * 100 + zoom - 1) / zoom,
                                                                   (g.height * 100 + zoom - 1) / zoom),
                                                               zoom / 100.0),
                                               g.width, g.height);
            e2e::ExpectPrintedAsDrawn(e2e::AsPrintedPage(r.printed.pages[static_cast<size_t>(p)], g),
                                      {{&drawn, g.offsetX, g.offsetY}}, 32, c.name, 6, 2);
        }
    }
}

// A zoomed raster page is drawn and halftoned once: the job of the sample
// zoomed to 84 % is no larger than the job of the page at 100 %, and the
// one-dot frame of the printable area, zoomed alike, prints as four whole
// lines, every dot inked from corner to corner (halftoning a halftoned page
// again breaks such lines into dashes).
TEST_F(PrintedJobs, Pcl5eRasterZoomHalftonesOnce) {
    RX_NEED_INTERPRETER();
    const e2e::PrintedRun whole = Print("zoom-100", {"--mode", "raster"});
    const e2e::PrintedRun zoomed = Print("zoom-84", {"--mode", "raster", "--zoom", "84"});
    ASSERT_FALSE(whole.job.empty());
    ASSERT_FALSE(zoomed.job.empty());
    EXPECT_LE(zoomed.job.size(), whole.job.size()) << "84 %: " << zoomed.job.size() << " bytes, 100 %: " << whole.job.size();

    const e2e::PrintedRun r = Print("zoom-frame", {"--mode", "raster", "--zoom", "84", "--document", "frame"});
    ASSERT_TRUE(r.printed.accepted && r.geometry);
    ASSERT_EQ(r.printed.pages.size(), 1u);
    const rxtest::GrayPage page = e2e::AsPrintedPage(r.printed.pages[0], r.geo);
    const PageGeometry& g = r.geo;
    // The frame's edges at 84 % from the printable area's corner.
    const int w = (g.width - 1) * 84 / 100, h = (g.height - 1) * 84 / 100;
    struct Edge {
        const char* name;
        bool column;
        int at;   // the edge's column or row on the page
    };
    const Edge edges[] = {{"left", true, g.offsetX}, {"right", true, g.offsetX + w},
                          {"top", false, g.offsetY}, {"bottom", false, g.offsetY + h}};
    for (const Edge& e : edges) {
        SCOPED_TRACE(e.name);
        // The line with the most ink within two dots of its place, inked
        // over its whole length between the corners.
        const int from = e.column ? g.offsetY + 4 : g.offsetX + 4, to = e.column ? g.offsetY + h - 4 : g.offsetX + w - 4;
        long best = -1;
        for (int v = e.at - 2; v <= e.at + 2; ++v) {
            const long ink = e.column ? page.Ink(v, from, v + 1, to) : page.Ink(from, v, to, v + 1);
            best = std::max(best, ink);
        }
        EXPECT_EQ(best, to - from) << "the line has gaps";
    }
}

// ---- watermarks --------------------------------------------------------------------------------

// A watermark on a printed page: its text in the watermark's tone where the
// page is white, nothing around the letters, and the rest of the page as
// the application drew it. The drawn page and the text (0 where it inks)
// lie at (ox, oy) on the printed page; `tone` is the gray the letters must
// print in (within a few levels of the screen), or -1 for any darker than
// 200.
void ExpectWatermark(const rxtest::GrayPage& printed, const rxtest::GrayPage& drawn, const rxtest::GrayPage& text,
                     int ox, int oy, int tone = -1) {
    const rxtest::GrayPage::Box box = text.InkBox();
    ASSERT_FALSE(box.Empty());
    // Inside the letters and just outside them, where the page has no ink.
    double inside = 0, around = 0;
    long nInside = 0, nAround = 0;
    const int near = 3;   // dots from a letter's edge where the screen frays it
    for (int y = box.top - 24; y < box.bottom + 24; y += 2)
        for (int x = box.left - 24; x < box.right + 24; x += 2) {
            // Where the page has no ink near the dot.
            if (drawn.Mean(x - 3, y - 3, x + 4, y + 4) < 254) continue;
            const bool letter = text.At(x, y) == 0;
            bool close = false;   // within `near` dots of a letter's edge
            for (int d = -2 * near; d <= 2 * near && !close; d += near)
                close = (text.At(x + d, y) == 0) != letter || (text.At(x, y + d) == 0) != letter;
            const double v = printed.Mean(x + ox - 2, y + oy - 2, x + ox + 3, y + oy + 3);
            if (letter && !close) inside += v, ++nInside;
            else if (!letter && !close) around += v, ++nAround;
        }
    ASSERT_GT(nInside, 200);
    ASSERT_GT(nAround, 1000);
    inside /= nInside;
    around /= nAround;
    std::printf("watermark: mean gray %.0f in the letters, %.0f around them\n", inside, around);
    if (tone < 0) {
        EXPECT_LT(inside, 200) << "the watermark's letters print";
    } else {
        EXPECT_NEAR(inside, tone, 24) << "the watermark's letters print at its density";
    }
    EXPECT_GT(around, 245) << "no ink around the letters";
    // The page beside the watermark prints as drawn.
    rxtest::GrayPage outside = drawn;
    rxtest::GrayPage onPaper = printed;
    for (int y = box.top - 32; y < box.bottom + 32; ++y)
        for (int x = box.left - 32; x < box.right + 32; ++x) {
            if (x < 0 || y < 0 || x >= drawn.width || y >= drawn.height) continue;
            outside.gray[static_cast<size_t>(y) * drawn.width + x] = 255;
            const int px = x + ox, py = y + oy;
            if (px >= 0 && py >= 0 && px < printed.width && py < printed.height)
                onPaper.gray[static_cast<size_t>(py) * printed.width + px] = 255;
        }
    const rxtest::ToneComparison c = rxtest::CompareTone(onPaper, outside, ox, oy, 32);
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
                // PCL 5e prints the watermark at its density in both modes.
                ExpectWatermark(r.printed.pages[static_cast<size_t>(p)], drawn, text, r.geo.offsetX, r.geo.offsetY,
                                std::string(c.pdl) == "pcl5e" ? e2e::kWatermarkGray : -1);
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

// PCL 5e raster output with pages per sheet: the watermark of each page at
// its density, scaled with the page and centred on it in its cell, on a
// sheet of the page's orientation (4 pages) and on a turned one (2).
TEST_F(PrintedWatermarks, Pcl5eRasterWatermarkIsCentredOnEachPageOfTheSheet) {
    RX_NEED_INTERPRETER();
    for (int n : {4, 2}) {
        SCOPED_TRACE(std::to_string(n) + "-up");
        const e2e::PrintedRun r = Print("wm-nup" + std::to_string(n), {"--mode", "raster", "--nup", std::to_string(n),
                                                                        "--set", "501=on", "--set", "502=CONFIDENTIAL"});
        ASSERT_TRUE(r.printed.accepted && r.geometry);
        ASSERT_EQ(r.printed.pages.size(), 1u) << r.printed.report;
        const SheetOf sheet = SheetFor(n, false, r.geo);
        const rxtest::GrayPage printed = sheet.landscape ? e2e::TurnedClockwise(r.printed.pages[0]) : r.printed.pages[0];
        const SIZE size{r.geo.width, r.geo.height};
        const rxtest::GrayPage text =
            e2e::ScaledPage(e2e::WatermarkText(u"CONFIDENTIAL", u"ＭＳ Ｐゴシック", 72, 600, size), sheet.scale / 10000.0);
        for (int p = 0; p < rx::sample::kSamplePageCount; ++p) {
            SCOPED_TRACE("page " + std::to_string(p + 1));
            const rxtest::GrayPage drawn = e2e::ScaledPage(e2e::EngineSamplePage(p, size), sheet.scale / 10000.0);
            const POINT at = sheet.PageAt(p);
            ExpectWatermark(printed, drawn, text, at.x, at.y, e2e::kWatermarkGray);
        }
    }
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
