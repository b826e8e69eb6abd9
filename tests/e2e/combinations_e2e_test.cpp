// The choices a person makes for a job, printed together: language (PCL 5e,
// PCL XL), output mode (raster, vector), pages per sheet (1, 2, 4, 6),
// orientation, copies (1, 3), the watermark (off, on), the zoom (100 %,
// 50 %, fitted to A5 paper) and two-sided printing (none, long edge, short
// edge), each job chosen through the print command's document sheet and read
// back by the independent interpreter at 600 dpi. Every row checks:
// - the sheets and copies the job prints: its page sides, the PJL QTY (the
//   job repeated) times the page copies in force at each side (ESC&l#X,
//   PageCopies; PJL COPIES where the page sets none), one of them
//   multiplying, never both, and the two-sided printing the PJL header asks
//   (DUPLEX with the BINDING edge) and the page set-up does not contradict;
//   the interpreter prints each side's page copies, not the QTY;
// - the PJL header's orientation line (the sheet's: 2 and 6 pages a sheet
//   turn it), layout line and paper line, and the page set-up's
//   orientation and paper;
// - every logical page where the layout puts it, whole in its cell, nothing
//   printed outside the pages, and its tone over cells that of the page the
//   application drew (the engine's own rendering at the page's scale, the
//   watermark laid on it as the page step draws it);
// - the watermark centred on each logical page and printed at its density.
// The zoom scales single pages; with pages per sheet the layout scales them
// (the document sheet offers no zoom then, nor does the print command),
// and another output paper is the sheet.
// Not the product of all choices (2 x 2 x 4 x 2 x 2 x 2 x 3 x 3 = 1152 jobs)
// but a table in which every pair of choices of two different kinds that the
// sheet offers together is printed at least once (CombinationRows.CoverEveryPairOfChoices checks it).
// The rows with the watermark print again on a printer installed from the
// media on Windows NT 4.0 (its kernel-mode driver), read the same way.
// Then the page order of a longer document of numbered pages (PageOrder:
// back sides, sets of copies, the booklet) and printers installed from the
// media on FILE:, LPT1: and a network port (InstalledPrinter), and forms
// made in each language printed 1-up and with pages per sheet under every
// logical page (FormCombination). Last PCL XL forms made in raster output
// and forms of another size under pages at a scale (XlRasterForm), print in
// black in every output (PrintInBlack) and a binding margin with a page
// list (BindingMarginWithAPageList).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "commandrun.h"
#include "joblistener.h"
#include "pcltokens.h"
#include "printcheck.h"
#include "printedpages.h"
#include "pxltok.h"
#include "rx/wingdi.h"
#include "rxtest.h"
#include "sample_document.h"
#include "snmpagent.h"
#include "need.h"

namespace {

using e2e::PageGeometry;

enum class Zoom { k100, k50, kFitA5 };

struct Row {
    const char* pdl;     // pcl5e, pclxl
    const char* mode;    // raster, vector
    int nup;             // pages per sheet: 1, 2, 4, 6
    bool landscape;
    int copies;          // 1, 3
    bool watermark;
    Zoom zoom;
    const char* duplex;  // none, long, short
};

constexpr Zoom k100 = Zoom::k100, k50 = Zoom::k50, kA5 = Zoom::kFitA5;
constexpr bool kPortrait = false, kLandscape = true, kOff = false, kOn = true;

// An all-pairs covering array of the eight kinds of choice: every pair of
// choices of two kinds that the document sheet offers together is printed
// at least once. The sheet offers no zoom with pages per sheet (the layout
// scales the pages; rxprint refuses --zoom there too), so zoom 50 % comes
// only with single pages; fitting to A5 paper is offered with every layout.
// The rows were found by a greedy search over the choices the sheet offers;
// the last three print PCL 5e vector output scaled below 100 % (zoomed, and
// fitted to another paper, alone and with pages per sheet), whose bitmaps
// are scaled by the renderer itself; two more print PCL XL raster output 4
// pages to a sheet and zoomed to 50 %, pages the renderer draws in colour,
// scales and halftones once.
const Row kRows[] = {
    // pdl     mode      nup  orientation copies watermark zoom duplex
    {"pclxl", "vector", 1, kLandscape, 1, kOff, k100, "long"},
    {"pclxl", "raster", 1, kPortrait, 3, kOff, k50, "short"},
    {"pcl5e", "raster", 1, kLandscape, 1, kOn, k50, "none"},
    {"pclxl", "vector", 1, kPortrait, 1, kOn, k50, "long"},
    {"pclxl", "raster", 1, kPortrait, 1, kOn, kA5, "long"},
    {"pcl5e", "vector", 2, kLandscape, 1, kOn, k100, "short"},
    {"pcl5e", "raster", 2, kPortrait, 3, kOff, kA5, "long"},
    {"pclxl", "raster", 2, kPortrait, 3, kOff, kA5, "none"},
    {"pclxl", "vector", 4, kPortrait, 3, kOn, k100, "none"},
    {"pcl5e", "raster", 4, kLandscape, 1, kOff, kA5, "long"},
    {"pcl5e", "raster", 4, kLandscape, 1, kOn, kA5, "short"},
    {"pcl5e", "raster", 6, kPortrait, 1, kOff, k100, "none"},
    {"pcl5e", "raster", 6, kLandscape, 3, kOff, k100, "short"},
    {"pclxl", "vector", 6, kLandscape, 3, kOn, kA5, "long"},
    {"pcl5e", "vector", 1, kPortrait, 3, kOff, k50, "long"},
    {"pcl5e", "vector", 1, kLandscape, 1, kOn, kA5, "short"},
    {"pcl5e", "vector", 4, kLandscape, 1, kOn, kA5, "none"},
    {"pclxl", "raster", 4, kPortrait, 1, kOn, k100, "long"},
    {"pclxl", "raster", 1, kLandscape, 1, kOff, k50, "none"},
};
constexpr int kRowCount = static_cast<int>(std::size(kRows));

bool IsXl(const Row& r) { return std::string(r.pdl) == "pclxl"; }
bool IsRaster(const Row& r) { return std::string(r.mode) == "raster"; }

const char* ZoomName(Zoom z) { return z == k100 ? "zoom 100 %" : z == k50 ? "zoom 50 %" : "fitted to A5"; }

// "row 7 (PCL XL raster 2-up landscape, 3 copies, watermark, zoom 50 %,
// long-edge duplex)".
std::string Describe(int index, const Row& r) {
    return "row " + std::to_string(index + 1) + " (" + (IsXl(r) ? "PCL XL " : "PCL 5e ") + r.mode + " " +
           std::to_string(r.nup) + "-up " + (r.landscape ? "landscape" : "portrait") + ", " +
           std::to_string(r.copies) + (r.copies == 1 ? " copy" : " copies") + ", " +
           (r.watermark ? "watermark" : "no watermark") + ", " + ZoomName(r.zoom) + ", " +
           (std::string(r.duplex) == "none" ? std::string("one-sided") : std::string(r.duplex) + "-edge duplex") + ")";
}

// The print command's options for a row, as a person chooses them in the
// document sheet.
std::vector<std::string> Arguments(const Row& r) {
    std::vector<std::string> a = {"--pdl", r.pdl, "--mode", r.mode, "--orientation",
                                  r.landscape ? "landscape" : "portrait", "--copies", std::to_string(r.copies),
                                  "--duplex", r.duplex, "--nup", std::to_string(r.nup)};
    if (r.watermark) a.insert(a.end(), {"--set", "501=on", "--set", "502=CONFIDENTIAL"});
    if (r.zoom == k50) a.insert(a.end(), {"--zoom", "50"});
    if (r.zoom == kA5) a.insert(a.end(), {"--set", "114=A5"});
    return a;
}

// ---- the choices in pairs -----------------------------------------------------------------------

// Each kind of choice: its name and the name of a row's choice of it.
struct Kind {
    const char* name;
    std::vector<std::string> choices;
    std::string (*of)(const Row&);
};
const Kind kKinds[] = {
    {"language", {"pcl5e", "pclxl"}, [](const Row& r) { return std::string(r.pdl); }},
    {"output mode", {"raster", "vector"}, [](const Row& r) { return std::string(r.mode); }},
    {"pages per sheet", {"1", "2", "4", "6"}, [](const Row& r) { return std::to_string(r.nup); }},
    {"orientation", {"portrait", "landscape"},
     [](const Row& r) { return std::string(r.landscape ? "landscape" : "portrait"); }},
    {"copies", {"1", "3"}, [](const Row& r) { return std::to_string(r.copies); }},
    {"watermark", {"off", "on"}, [](const Row& r) { return std::string(r.watermark ? "on" : "off"); }},
    {"zoom", {"100", "50", "A5"},
     [](const Row& r) { return std::string(r.zoom == k100 ? "100" : r.zoom == k50 ? "50" : "A5"); }},
    {"duplex", {"none", "long", "short"}, [](const Row& r) { return std::string(r.duplex); }},
};

// Whether the document sheet offers the two choices together: no zoom with
// pages per sheet.
bool Offered(const std::string& kindA, const std::string& a, const std::string& kindB, const std::string& b) {
    if (kindA == "pages per sheet" && kindB == "zoom") return a == "1" || b != "50";
    return true;
}

TEST(CombinationRows, CoverEveryPairOfChoices) {
    int pairs = 0;
    for (size_t a = 0; a < std::size(kKinds); ++a)
        for (size_t b = a + 1; b < std::size(kKinds); ++b)
            for (const std::string& x : kKinds[a].choices)
                for (const std::string& y : kKinds[b].choices) {
                    if (!Offered(kKinds[a].name, x, kKinds[b].name, y)) continue;
                    ++pairs;
                    bool printed = false;
                    for (const Row& r : kRows) printed = printed || (kKinds[a].of(r) == x && kKinds[b].of(r) == y);
                    EXPECT_TRUE(printed) << "no row prints " << kKinds[a].name << " " << x << " with "
                                         << kKinds[b].name << " " << y;
                }
    EXPECT_EQ(pairs, 170);
    for (const Row& r : kRows) {
        EXPECT_FALSE(r.zoom == k50 && r.nup > 1) << "the sheet offers no zoom with " << r.nup << " pages per sheet";
        for (const Kind& k : kKinds)
            EXPECT_NE(std::find(k.choices.begin(), k.choices.end(), k.of(r)), k.choices.end())
                << k.name << " " << k.of(r) << " is not one of its choices";
    }
}

// ---- what a job asks ----------------------------------------------------------------------------

// The value of "@PJL SET NAME = value", or "" when the header has no such line.
std::string PjlValue(const std::vector<std::string>& lines, const std::string& name) {
    const std::string head = "@PJL SET " + name + " = ";
    for (const std::string& l : lines)
        if (l.compare(0, head.size(), head) == 0) {
            std::string v = l.substr(head.size());
            while (!v.empty() && (v.back() == '\r' || v.back() == ' ')) v.pop_back();
            return v;
        }
    return "";
}

int PjlNumber(const std::vector<std::string>& lines, const std::string& name, int absent) {
    const std::string v = PjlValue(lines, name);
    return v.empty() ? absent : std::atoi(v.c_str());
}

// One page side of a job as its page description sets it up.
struct Side {
    int copies = 1;        // the page copies in force
    int orientation = -1;  // 0 portrait, 1 landscape
    int paper = -1;        // PCL 5e ESC&l#A, or PCL XL MediaSize
    int duplex = -1;       // 0 one-sided, 1 long edge, 2 short edge; -1 not stated (the PJL header's)
    int left = 0, top = 0; // PCL 5e offset registrations (ESC&l#U, ESC&l#Z), decipoints
};

// What the job asks of the printer.
struct JobAsks {
    std::vector<std::string> pjl;
    int qty = 1;             // PJL QTY: the job repeated
    int pjlCopies = 1;       // PJL COPIES: the default page copies
    std::vector<Side> sides;
    std::string errors;      // the page description's own faults
};

// PCL 5e: the page controls in force at each form feed. A reset takes the
// printer's defaults again (the PJL copies and two-sided printing,
// portrait).
JobAsks ReadPcl5e(const std::string& job) {
    JobAsks a;
    a.pjl = e2e::PjlLines(job);
    a.qty = PjlNumber(a.pjl, "QTY", 1);
    a.pjlCopies = PjlNumber(a.pjl, "COPIES", 1);
    const pcltok::Scan scan = pcltok::ScanJob(job);
    if (!scan.errors.empty()) a.errors = pcltok::Summary(scan);
    Side now{a.pjlCopies, 0, -1, -1};
    for (const auto& [key, value] : scan.pageControls) {
        if (key == "ESC E") now = Side{a.pjlCopies, 0, -1, -1};
        else if (key == "ESC&l X") now.copies = static_cast<int>(value);
        else if (key == "ESC&l O") now.orientation = static_cast<int>(value);
        else if (key == "ESC&l A") now.paper = static_cast<int>(value);
        else if (key == "ESC&l S") now.duplex = static_cast<int>(value);
        else if (key == "ESC&l U") now.left = static_cast<int>(value);
        else if (key == "ESC&l Z") now.top = static_cast<int>(value);
        else if (key == "FF") a.sides.push_back(now);
    }
    return a;
}

// PCL XL: each BeginPage's attributes with the PageCopies of its EndPage.
JobAsks ReadPclXl(const std::string& job) {
    JobAsks a;
    a.pjl = e2e::PjlLines(job);
    a.qty = PjlNumber(a.pjl, "QTY", 1);
    a.pjlCopies = PjlNumber(a.pjl, "COPIES", 1);
    pxltok::Options o;
    o.inJob = true;
    const pxltok::Result r = pxltok::Tokenize(job, o);
    if (!r.ok()) a.errors = r.Errors();
    for (const pxltok::Op& op : r.ops) {
        if (op.Name() == "BeginPage") {
            Side s;
            s.copies = a.pjlCopies;
            if (op.Has("Orientation")) s.orientation = static_cast<int>(op.Num("Orientation"));
            if (op.Has("MediaSize")) s.paper = static_cast<int>(op.Num("MediaSize"));
            // As the DEVMODE's values: eDuplexVerticalBinding (1) for
            // DMDUP_VERTICAL, the long edge; eDuplexHorizontalBinding (0)
            // for DMDUP_HORIZONTAL, the short edge.
            if (op.Has("DuplexPageMode")) s.duplex = op.Num("DuplexPageMode") == 1 ? 1 : 2;
            else if (op.Has("SimplexPageMode")) s.duplex = 0;
            a.sides.push_back(s);
        } else if (op.Name() == "EndPage" && !a.sides.empty() && op.Has("PageCopies")) {
            a.sides.back().copies = static_cast<int>(op.Num("PageCopies"));
        }
    }
    return a;
}

// The two-sided printing of the PJL header: 0 one-sided, 1 the long edge
// bound, 2 the short edge; -1 when the lines say nothing sound. BINDING
// names the edge of the sheet as the header's orientation lays it.
int PjlDuplex(const std::vector<std::string>& pjl) {
    const std::string duplex = PjlValue(pjl, "DUPLEX"), binding = PjlValue(pjl, "BINDING"),
                      orientation = PjlValue(pjl, "ORIENTATION");
    if (duplex == "OFF") return 0;
    if (duplex != "ON") return -1;
    const bool landscape = orientation == "LANDSCAPE";
    if (binding == "LEFT" || binding == "RIGHT") return landscape ? 2 : 1;
    if (binding == "TOP") return landscape ? 1 : 2;
    return -1;
}

const char* DuplexName(int d) {
    return d == 0 ? "one-sided" : d == 1 ? "the long edge bound" : d == 2 ? "the short edge bound" : "nothing sound";
}

// ---- the pages a person expects ------------------------------------------------------------------

// The printable area and paper of a sheet in its upright view: the
// interpreter's page, turned when the sheet is landscape.
struct SheetView {
    bool landscape = false;
    int paperWidth = 0, paperHeight = 0;
    RECT area{};   // the printable area on the paper
};

// The sheet of `paper` (its geometry in the pages' orientation), turned or
// not: a turned portrait page's paper is a landscape sheet, whose upright
// view is the portrait paper turned clockwise, and the other way round.
SheetView ViewOf(const PageGeometry& paper, bool turned) {
    SheetView v;
    const bool pagesLandscape = paper.paperWidth > paper.paperHeight;
    v.landscape = pagesLandscape != turned;
    if (!turned) {
        v.paperWidth = paper.paperWidth, v.paperHeight = paper.paperHeight;
        v.area = RECT{paper.offsetX, paper.offsetY, paper.offsetX + paper.width, paper.offsetY + paper.height};
        return v;
    }
    v.paperWidth = paper.paperHeight, v.paperHeight = paper.paperWidth;
    const int x = pagesLandscape ? paper.offsetY : paper.paperHeight - paper.offsetY - paper.height;
    const int y = pagesLandscape ? paper.paperWidth - paper.width - paper.offsetX : paper.offsetX;
    v.area = RECT{x, y, x + paper.height, y + paper.width};
    return v;
}

// The printable area's geometry of A5 paper in an orientation, as the
// print command reports it for a page on that paper.
PageGeometry A5Geometry(const std::string& root, bool landscape) {
    static std::mutex lock;
    static std::map<bool, PageGeometry> kept;
    std::lock_guard<std::mutex> hold(lock);
    auto it = kept.find(landscape);
    if (it != kept.end()) return it->second;
    const e2e::CommandResult run =
        e2e::RunPrint({"--paper", "a5", "--orientation", landscape ? "landscape" : "portrait", "--document", "frame",
                       "--mode", "vector", "--output", root + "/jobs/a5-frame.prn"});
    PageGeometry g;
    if (run.status != 0 || !e2e::ReadGeometry(run.output, g)) {
        ADD_FAILURE() << "the A5 page's geometry: " << run.output;
        return g;
    }
    return kept[landscape] = g;
}

// The watermark of the job: the default entry's text, face and size, at its
// density (gray 126 on white).
constexpr int kWatermarkGray = 126;
constexpr const char16_t* kWatermarkWords = u"CONFIDENTIAL";
constexpr const char16_t* kWatermarkFace = u"ＭＳ Ｐゴシック";
constexpr LONG kWatermarkPoints = 72;

// A logical page on a side: where the layout puts it and what it is.
struct Placed {
    int page = 0;                 // of the document, 0-based
    int slot = 0;                 // its cell of the sheet, 0-based
    POINT at{};                   // its printable area's top left corner on the upright sheet
    RECT cell{};                  // its cell on the upright sheet
    rxtest::GrayPage bare;        // the page the application drew, at its scale
    rxtest::GrayPage drawn;       // the same with the watermark, as the page step draws it
};

// The drawn page with the watermark laid on it at its density, the darker
// tone winning (ink over ink).
rxtest::GrayPage WithWatermark(const rxtest::GrayPage& page, const rxtest::GrayPage& letters) {
    uint8_t mark[256];   // the watermark's tone where the letters' ink is 255 - v
    for (int v = 0; v < 256; ++v) mark[v] = static_cast<uint8_t>(std::lround(255 - (255 - v) * (255.0 - kWatermarkGray) / 255));
    rxtest::GrayPage out = page;
    const size_t n = std::min(out.gray.size(), letters.gray.size());
    uint8_t* d = out.gray.data();
    const uint8_t* l = letters.gray.data();
    for (size_t i = 0; i < n; ++i) d[i] = std::min(d[i], mark[l[i]]);
    return out;
}

// Block means of a page over [x0, x0 + n * b) x [y0, y0 + m * b), each from
// every `step`-th dot of every `step`-th row of its block (outside the
// page counts as white).
struct Blocks {
    int x0 = 0, y0 = 0, b = 8, n = 0, m = 0;
    std::vector<double> mean;
    double At(int i, int j) const {
        return i >= 0 && j >= 0 && i < n && j < m ? mean[static_cast<size_t>(j) * n + i] : 255;
    }
    // The mean of the blocks around (i, j), `r` blocks each way.
    double Around(int i, int j, int r) const {
        double sum = 0;
        for (int v = j - r; v <= j + r; ++v)
            for (int u = i - r; u <= i + r; ++u) sum += At(u, v);
        return sum / ((2 * r + 1) * (2 * r + 1));
    }
};
Blocks BlocksOf(const rxtest::GrayPage& g, int x0, int y0, int x1, int y1, int b, int step) {
    Blocks k;
    k.x0 = x0, k.y0 = y0, k.b = b, k.n = std::max(0, (x1 - x0) / b), k.m = std::max(0, (y1 - y0) / b);
    k.mean.assign(static_cast<size_t>(k.n) * k.m, 255);
    const int per = (b / step) * (b / step);
    std::vector<long> sums(static_cast<size_t>(k.n));
    for (int j = 0; j < k.m; ++j) {
        std::fill(sums.begin(), sums.end(), 0L);
        for (int y = y0 + j * b; y < y0 + (j + 1) * b; y += step) {
            if (y < 0 || y >= g.height) {
                for (long& v : sums) v += 255L * (b / step);
                continue;
            }
            const uint8_t* row = g.gray.data() + static_cast<size_t>(y) * g.width;
            long* sum = sums.data();
            for (int i = 0, x = x0; i < k.n; ++i, ++sum)
                for (int e = x + b; x < e; x += step) *sum += (x >= 0 && x < g.width) ? row[x] : 255;
        }
        for (int i = 0; i < k.n; ++i)
            k.mean[static_cast<size_t>(j) * k.n + i] = static_cast<double>(sums[static_cast<size_t>(i)]) / per;
    }
    return k;
}

class Combination : public ::testing::TestWithParam<int> {
protected:
    rxtest::TempRoot root_;
};

// A direction in words: "80 dots right of", "12 dots above".
std::string Offset(long dx, long dy) {
    std::ostringstream s;
    s << std::labs(dx) << " dots " << (dx >= 0 ? "right" : "left") << " and " << std::labs(dy) << " dots "
      << (dy >= 0 ? "below" : "above");
    return s.str();
}

// What a row expects of a side of its sheets.
struct SideContext {
    const Row* row = nullptr;
    bool xl = false, raster = false;
    PageGeometry page;            // of the logical pages (as the command reports it)
    PageGeometry paper;           // of the sheet's paper, in the pages' orientation
    SheetView view;
    e2e::NupLayout layout;
    double scale = 1;
    rxtest::GrayPage letters;     // the watermark's letters at the pages' scale, or empty
};

// The logical pages of side `s`, where the layout puts them.
std::vector<Placed> PlacePages(const SideContext& c, int s) {
    std::vector<Placed> placed;
    const Row& row = *c.row;
    for (int k = 0; k < row.nup; ++k) {
        const int p = s * row.nup + k;
        if (p >= rx::sample::kSamplePageCount) break;
        Placed pl;
        pl.page = p;
        pl.slot = k;
        if (row.nup > 1) {
            const POINT o = c.layout.Origin(k, c.page, c.paper, c.xl);
            const RECT cell = c.layout.Cell(k, c.paper, c.xl);
            pl.at = POINT{c.view.area.left + o.x, c.view.area.top + o.y};
            pl.cell = RECT{c.view.area.left + cell.left, c.view.area.top + cell.top, c.view.area.left + cell.right,
                           c.view.area.top + cell.bottom};
        } else {
            // A single page at the top left of the printable area.
            pl.at = POINT{c.view.area.left, c.view.area.top};
            pl.cell = c.view.area;
        }
        pl.bare = e2e::ScaledPage(e2e::EngineSamplePage(p, SIZE{c.page.width, c.page.height}, c.raster), c.scale);
        pl.drawn = row.watermark ? WithWatermark(pl.bare, c.letters) : pl.bare;
        placed.push_back(std::move(pl));
    }
    return placed;
}

// The sheet the layout asks for: the logical pages on white, each at the
// place it was found printed.
rxtest::GrayPage ExpectedSheet(const rxtest::GrayPage& printed, const std::vector<Placed>& placed,
                               const std::vector<RECT>& found) {
    rxtest::GrayPage sheet = e2e::WhitePage(printed.width, printed.height);
    for (size_t i = 0; i < placed.size() && i < found.size(); ++i)
        e2e::LayPage(sheet, placed[i].drawn, found[i].left, found[i].top);
    return sheet;
}

// The shift of `placed` against `found` (profiles of the same length) that
// leaves the least difference once `placed` is scaled to `found`'s total.
int BestShift(const std::vector<double>& found, const std::vector<double>& placed) {
    double a = 0, b = 0;
    for (double v : found) a += v;
    for (double v : placed) b += v;
    const double k = b > 0 ? a / b : 1;
    const int n = static_cast<int>(found.size());
    int best = 0;
    double least = -1;
    for (int s = -(n - 1); s < n; ++s) {
        double d = 0;
        for (int i = 0; i < n; ++i) {
            const int from = i - s;
            d += std::fabs(found[static_cast<size_t>(i)] -
                           (from >= 0 && from < n ? k * placed[static_cast<size_t>(from)] : 0.0));
        }
        if (least < 0 || d < least || (d == least && std::abs(s) < std::abs(best))) least = d, best = s;
    }
    return best;
}

// The watermark of a logical page printed at `at`, over blocks of its cell
// where the page is white around: where its letters lie against where the
// page step draws them (the ink's column and row profiles matched), their
// tone there, and the paper around them.
void ExpectWatermark(const rxtest::GrayPage& sheet, const Placed& pl, const rxtest::GrayPage& letterInk,
                     e2e::Place at, double scale, const std::string& pageName) {
    const std::string wm = pageName + ": the watermark";
    const int b = scale < 0.5 ? 4 : 8, step = b / 4;
    const RECT& c = pl.cell;
    const Blocks printed = BlocksOf(sheet, c.left, c.top, c.right, c.bottom, b, step);
    // The same blocks of the page as drawn, without and with the watermark,
    // and of its letters alone.
    const Blocks bare = BlocksOf(pl.bare, c.left - at.x, c.top - at.y, c.right - at.x, c.bottom - at.y, b, step);
    const Blocks drawn = BlocksOf(pl.drawn, c.left - at.x, c.top - at.y, c.right - at.x, c.bottom - at.y, b, step);
    const Blocks letters = BlocksOf(letterInk, c.left - at.x, c.top - at.y, c.right - at.x, c.bottom - at.y, b, step);
    std::vector<uint8_t> white(static_cast<size_t>(printed.n) * printed.m, 0);
    std::vector<double> gotColumns(static_cast<size_t>(printed.n)), gotRows(static_cast<size_t>(printed.m));
    std::vector<double> wantColumns = gotColumns, wantRows = gotRows;
    double got = 0, want = 0;
    for (int j = 0; j < printed.m; ++j)
        for (int i = 0; i < printed.n; ++i) {
            if (bare.Around(i, j, 1) < 250) continue;
            white[static_cast<size_t>(j) * printed.n + i] = 1;
            const double g = std::max(0.0, 240 - printed.At(i, j)), w = std::max(0.0, 240 - drawn.At(i, j));
            gotColumns[static_cast<size_t>(i)] += g, gotRows[static_cast<size_t>(j)] += g, got += g;
            wantColumns[static_cast<size_t>(i)] += w, wantRows[static_cast<size_t>(j)] += w, want += w;
        }
    if (want <= 0) {
        ADD_FAILURE() << wm << ": no letters where the page is white (the test's own fault)";
        return;
    }
    if (got < want / 4) {
        ADD_FAILURE() << wm << " is missing: " << std::lround(got) << " of the " << std::lround(want)
                      << " units of ink of its letters printed in the cell";
        return;
    }
    const int si = BestShift(gotColumns, wantColumns), sj = BestShift(gotRows, wantRows);
    const long tolerance = std::max(12L, std::lround(24 * scale));
    if (std::labs(si * b) > tolerance || std::labs(sj * b) > tolerance) {
        // Its tone is measured once it lies where it belongs.
        ADD_FAILURE() << wm << " is not centred on the logical page: its letters lie about " << Offset(si * b, sj * b)
                      << " of where they belong (measured where the page is white around them)";
        return;
    }
    // Its tone where it lies.
    double inside = 0, around = 0;
    long nInside = 0, nAround = 0;
    for (int j = 0; j < printed.m; ++j)
        for (int i = 0; i < printed.n; ++i) {
            if (!white[static_cast<size_t>(j) * printed.n + i]) continue;
            const double f = 1 - letters.At(i - si, j - sj) / 255.0;
            if (f > 0.97) {
                inside += printed.At(i, j), ++nInside;
            } else if (f == 0 && letters.Around(i - si, j - sj, 2) >= 254.5) {
                around += printed.At(i, j), ++nAround;
            }
        }
    if (nInside > 20) {
        inside /= nInside;
        EXPECT_TRUE(std::fabs(inside - kWatermarkGray) <= 60)
            << wm << "'s letters print at gray " << std::lround(inside) << ", its density is gray " << kWatermarkGray
            << " (0 black, 255 white)";
    } else {
        ADD_FAILURE() << wm << ": too few blocks inside the letters (" << nInside << ")";
    }
    if (nAround > 20) {
        around /= nAround;
        EXPECT_GT(around, 240) << wm << ": ink around the letters, gray " << std::lround(around);
    }
}

// One side of the sheets as printed (upright) against the logical pages the
// layout puts on it; returns where each page was found.
std::vector<RECT> ExpectSide(const SideContext& c, const rxtest::GrayPage& sheet, const std::vector<Placed>& placed,
                             const std::string& sideName, double meanLimit = 8, double offFactor = 1) {
    const Row& row = *c.row;
    // PCL 5e's A5 (ESC&l25A) is letter to the interpreter (its limit): the
    // sheet is then letter paper with the A5 sheet's pages on it.
    if (!(row.zoom == kA5 && !c.xl)) {
        EXPECT_TRUE(std::abs(sheet.width - c.view.paperWidth) <= 3 && std::abs(sheet.height - c.view.paperHeight) <= 3)
            << sideName << ": printed on paper of " << sheet.width << " x " << sheet.height << " dots, the sheet is "
            << c.view.paperWidth << " x " << c.view.paperHeight;
    }
    // Raster output sends the engine's one-bit page, which is scaled in
    // pages per sheet and when zoomed: its halftones beat into moiré, so
    // their tone is compared over larger cells and a few may be off.
    const bool moire = c.raster && (row.nup > 1 || c.scale < 0.99);
    const int cell = moire ? 64 : 32;
    const int range = 48, slack = row.nup > 1 ? 4 : 3;
    const double offShare = (moire ? 0.03 : 0.01) * offFactor;
    std::vector<RECT> found;
    for (const Placed& pl : placed) {
        const std::string pageName =
            sideName + ", logical page " + std::to_string(pl.page + 1) + " (cell " + std::to_string(pl.slot + 1) + ")";
        const e2e::Place at = e2e::Locate(sheet, pl.drawn, pl.at.x, pl.at.y, range);
        EXPECT_TRUE(std::abs(at.x - pl.at.x) <= slack && std::abs(at.y - pl.at.y) <= slack)
            << pageName << ": printed " << Offset(at.x - pl.at.x, at.y - pl.at.y) << " of its place (" << pl.at.x
            << ", " << pl.at.y << ")";
        const RECT here{at.x, at.y, at.x + pl.drawn.width, at.y + pl.drawn.height};
        found.push_back(here);
        EXPECT_TRUE(here.left >= pl.cell.left - slack && here.top >= pl.cell.top - slack &&
                    here.right <= pl.cell.right + slack && here.bottom <= pl.cell.bottom + slack)
            << pageName << ": the page (" << here.left << ", " << here.top << ") - (" << here.right << ", "
            << here.bottom << ") does not lie whole in its cell (" << pl.cell.left << ", " << pl.cell.top << ") - ("
            << pl.cell.right << ", " << pl.cell.bottom << ")";
        const rxtest::ToneComparison t = rxtest::CompareTone(sheet, pl.drawn, at.x, at.y, cell);
        EXPECT_TRUE(t.meanDifference < meanLimit && t.cellsOff <= t.cells * offShare)
            << pageName << ": the tone differs from the engine's page at " << std::lround(c.scale * 100)
            << " %: " << t.Describe() << " (on the page)";
        EXPECT_FALSE(e2e::InkBoxIn(sheet, at.x, at.y, here.right, here.bottom).Empty()) << pageName << ": nothing printed";
        if (row.watermark) ExpectWatermark(sheet, pl, c.letters, at, c.scale, pageName);
    }
    // Nothing printed outside the logical pages (but the cells' frame and
    // grid lines of PCL XL sheets).
    std::vector<uint8_t> allowed(static_cast<size_t>(sheet.width) * sheet.height, 0);
    auto allow = [&](long l, long t, long rr, long bb) {
        l = std::max(l, 0L), t = std::max(t, 0L), rr = std::min<long>(rr, sheet.width), bb = std::min<long>(bb, sheet.height);
        for (long y = t; y < bb; ++y)
            if (rr > l) std::fill_n(allowed.begin() + y * sheet.width + l, rr - l, uint8_t{1});
    };
    for (const RECT& f : found) allow(f.left - slack - 2, f.top - slack - 2, f.right + slack + 2, f.bottom + slack + 2);
    if (c.xl && row.nup > 1)
        for (int k = 0; k < row.nup; ++k) {
            const RECT cl = c.layout.Cell(k, c.paper, c.xl);
            const long l = c.view.area.left + cl.left, t = c.view.area.top + cl.top, rr = c.view.area.left + cl.right,
                       bb = c.view.area.top + cl.bottom;
            allow(l - 3, t - 3, l + 4, bb + 4), allow(rr - 3, t - 3, rr + 4, bb + 4);
            allow(l - 3, t - 3, rr + 4, t + 4), allow(l - 3, bb - 3, rr + 4, bb + 4);
        }
    long stray = 0;   // of every other dot of every other row
    rxtest::GrayPage::Box box{sheet.width, sheet.height, 0, 0};
    for (int y = 0; y < sheet.height; y += 2)
        for (int x = 0; x < sheet.width; x += 2) {
            const size_t i = static_cast<size_t>(y) * sheet.width + x;
            if (allowed[i] || sheet.gray[i] >= 128) continue;
            ++stray;
            box.left = std::min(box.left, x), box.top = std::min(box.top, y);
            box.right = std::max(box.right, x + 1), box.bottom = std::max(box.bottom, y + 1);
        }
    EXPECT_LE(stray, 25) << sideName << ": ink outside the logical pages: about " << stray * 4 << " dots within (" << box.left
                          << ", " << box.top << ") - (" << box.right << ", " << box.bottom << ")";
    return found;
}

// Checks a row's job as printed (r): what the command reports, what the
// job asks, and its sheets as the interpreter prints them.
void ExpectTheRowPrinted(int index, const Row& row, const std::string& what, const e2e::PrintedRun& r,
                         const std::string& root) {
    SideContext c;
    c.row = &row;
    c.xl = IsXl(row);
    c.raster = IsRaster(row);

    ASSERT_EQ(r.run.status, 0) << what << ": the print command did not print it:\n" << r.run.output;
    ASSERT_TRUE(r.geometry) << what << ": the print command reported no page geometry:\n" << r.run.output;
    c.page = r.geo;

    // ---- what the sheet settled on, as the command reports it ----
    const int sidesWanted = (rx::sample::kSamplePageCount + row.nup - 1) / row.nup;
    const bool turned = row.nup == 2 || row.nup == 6;
    const bool sheetLandscape = row.landscape != turned;
    const bool twoSided = std::string(row.duplex) != "none";
    const int duplexWanted = !twoSided ? 0 : std::string(row.duplex) == "long" ? 1 : 2;
    {
        const std::string want = "(" + std::to_string(row.nup) + " per sheet: " + std::to_string(sidesWanted) +
                                 (sidesWanted == 1 ? " side), " : " sides), ") + std::to_string(row.copies) +
                                 (row.copies == 1 ? " copy" : " copies");
        EXPECT_NE(r.run.output.find(want), std::string::npos)
            << what << ": the command does not report \"" << want << "\":\n" << r.run.output;
    }
    int zoom = row.zoom == k50 ? 50 : 100;
    if (row.zoom == kA5) {
        // Letter fitted to A5: 148 x 210 mm for 215.9 x 279.4 mm. With
        // several pages a sheet the command names the sheets' paper (the
        // layout scales the pages), else the page's zoom.
        if (row.nup > 1) {
            EXPECT_NE(r.run.output.find("the sheets on a5 paper"), std::string::npos)
                << what << ": the command does not name the sheets' paper:\n" << r.run.output;
            zoom = 68;
        } else {
            const size_t at = r.run.output.find("the page zoomed to ");
            zoom = 0;
            if (at != std::string::npos) std::sscanf(r.run.output.c_str() + at, "the page zoomed to %d", &zoom);
            EXPECT_TRUE(zoom >= 66 && zoom <= 69) << what << ": letter fitted to A5 at " << zoom
                                                  << " %, not 68 % (148 x 210 mm for 215.9 x 279.4 mm)\n"
                                                  << r.run.output;
            if (zoom <= 0) zoom = 68;
        }
    }

    // ---- what the job asks ----
    const JobAsks asks = c.xl ? ReadPclXl(r.job) : ReadPcl5e(r.job);
    EXPECT_TRUE(asks.errors.empty()) << what << ": the job's page description is faulty:\n" << asks.errors;
    // The header's lines against the sheets: 2 and 6 pages a sheet turn it.
    EXPECT_EQ(PjlValue(asks.pjl, "ORIENTATION"), sheetLandscape ? "LANDSCAPE" : "PORTRAIT")
        << what << ": the header's orientation line does not name the sheet's orientation ("
        << (sheetLandscape ? "landscape" : "portrait") << ")";
    {
        const char* layouts[] = {"", "NONE", "N2", "", "N4", "", "N6"};
        EXPECT_EQ(PjlValue(asks.pjl, "INFONIN1"), layouts[row.nup])
            << what << ": the header's layout line does not name " << row.nup << " pages a sheet";
    }
    EXPECT_EQ(PjlValue(asks.pjl, "PAPER"), row.zoom == kA5 ? "A5" : "LETTER") << what << ": the header's paper line";
    const int pjlDuplex = PjlDuplex(asks.pjl);
    EXPECT_EQ(pjlDuplex, duplexWanted) << what << ": the header asks " << DuplexName(pjlDuplex) << " (DUPLEX "
                                       << PjlValue(asks.pjl, "DUPLEX") << ", BINDING " << PjlValue(asks.pjl, "BINDING")
                                       << "), " << DuplexName(duplexWanted) << " chosen";
    EXPECT_EQ(static_cast<int>(asks.sides.size()), sidesWanted)
        << what << ": the job has " << asks.sides.size() << " page sides, " << sidesWanted << " chosen (2 pages, "
        << row.nup << " a side)";
    const int paperWanted = row.zoom == kA5 ? (c.xl ? 16 : 25) : (c.xl ? 0 : 2);
    int copiesPrinted = 0;   // the pages the interpreter prints: each side with its page copies
    for (size_t s = 0; s < asks.sides.size(); ++s) {
        const Side& side = asks.sides[s];
        const std::string sideName = what + ", side " + std::to_string(s + 1);
        copiesPrinted += side.copies;
        // Copies: the job repeated (QTY) times each side's page copies.
        const int printed = asks.qty * side.copies;
        EXPECT_EQ(printed, row.copies) << sideName << ": " << printed << " copies printed (PJL QTY " << asks.qty
                                       << " x page copies " << side.copies << "), " << row.copies << " chosen";
        EXPECT_FALSE(asks.qty > 1 && side.copies > 1)
            << sideName << ": both the PJL QTY (" << asks.qty << ") and the page copies (" << side.copies
            << ") multiply";
        EXPECT_EQ(side.orientation, sheetLandscape ? 1 : 0)
            << sideName << ": the page set-up's orientation (" << side.orientation << ") is not the sheet's ("
            << (sheetLandscape ? "landscape" : "portrait") << ")";
        EXPECT_EQ(side.paper, paperWanted) << sideName << ": the page set-up's paper";
        if (side.duplex >= 0)
            EXPECT_EQ(side.duplex, pjlDuplex) << sideName << ": the page set-up asks " << DuplexName(side.duplex)
                                              << ", the header " << DuplexName(pjlDuplex);
    }
    if (!asks.sides.empty()) {
        // The sheets a person takes from the printer.
        const int sidesPrinted = static_cast<int>(asks.sides.size());
        const int a = pjlDuplex > 0 ? 2 : 1, b = twoSided ? 2 : 1;
        const int sheets = asks.qty * asks.sides.front().copies * ((sidesPrinted + a - 1) / a);
        const int chosen = row.copies * ((sidesWanted + b - 1) / b);
        EXPECT_EQ(sheets, chosen) << what << ": " << sheets << " sheets printed, " << chosen << " chosen";
    }

    // ---- the pages as the interpreter prints them ----
    ASSERT_TRUE(r.printed.accepted) << what << ": the interpreter did not print the job:\n" << r.printed.report;
    // It prints each side's page copies; the PJL QTY is the printer's.
    EXPECT_EQ(static_cast<int>(r.printed.pages.size()), copiesPrinted)
        << what << ": the interpreter printed " << r.printed.pages.size() << " pages, the job's " << asks.sides.size()
        << " sides with their page copies are " << copiesPrinted;

    // The sheet's paper: the page's own, or the A5 the page is fitted to.
    c.paper = row.zoom == kA5 ? A5Geometry(root, row.landscape) : c.page;
    ASSERT_GT(c.paper.width, 0);
    c.view = ViewOf(c.paper, turned);
    // Pages per sheet take the sheet; the zoom scales single pages.
    c.layout = row.nup > 1 ? e2e::LayoutOf(row.nup, c.page, c.paper, c.xl) : e2e::NupLayout{1, 1, false, zoom * 100L};
    c.scale = c.layout.scale / 10000.0;
    // The watermark's letters drawn at the pages' scale (the page step
    // draws them on the page, which the layout scales).
    if (row.watermark)
        c.letters = e2e::WatermarkText(kWatermarkWords, kWatermarkFace, kWatermarkPoints, std::lround(600 * c.scale),
                                       SIZE{static_cast<LONG>(std::ceil(c.page.width * c.scale)),
                                            static_cast<LONG>(std::ceil(c.page.height * c.scale))});

    size_t first = 0;       // the side's first page of the interpreter's
    POINT letterShift{};    // of PCL 5e A5 sheets on the interpreter's letter paper
    for (int s = 0; s < sidesWanted && s < static_cast<int>(asks.sides.size()); ++s) {
        const std::string sideName = what + ", side " + std::to_string(s + 1);
        const int copies = asks.sides[static_cast<size_t>(s)].copies;
        if (first >= r.printed.pages.size()) break;
        const rxtest::GrayPage& png = r.printed.pages[first];
        // The side's other copies print alike.
        for (int k = 1; k < copies && first + k < r.printed.pages.size(); ++k)
            EXPECT_TRUE(r.printed.pages[first + k].gray == png.gray) << sideName << ": copy " << k + 1 << " differs";
        first += static_cast<size_t>(std::max(copies, 1));
        const bool turnedView = c.view.landscape && png.width < png.height;
        const rxtest::GrayPage sheet = turnedView ? e2e::TurnedClockwise(png) : png;
        std::vector<Placed> placed = PlacePages(c, s);
        auto shiftAll = [&placed](long dx, long dy) {
            for (Placed& pl : placed) {
                pl.at.x += dx, pl.at.y += dy;
                pl.cell.left += dx, pl.cell.right += dx, pl.cell.top += dy, pl.cell.bottom += dy;
            }
        };
        // The interpreter's PCL 5e moves the logical page of a back side the
        // other way by the top offset registration (it mirrors ESC&l#Z on
        // the back of a sheet; ESC&l#U it keeps), while the job sends the
        // front side's values, which this printer family applies alike on
        // both sides: the back side's pages land twice that registration off
        // along the paper's length.
        const Side& side = asks.sides[static_cast<size_t>(s)];
        const bool back = !c.xl && s % 2 == 1 && (side.duplex > 0 || (side.duplex < 0 && pjlDuplex > 0));
        if (back && side.top) {
            // On the paper as the interpreter prints it (its page), then
            // in the upright view of the sheet.
            const long px = 0, py = -std::lround(2 * side.top * 600 / 720.0);
            const long dx = turnedView ? -py : px, dy = turnedView ? px : py;
            std::printf("%s: a back side, the interpreter mirrors the top offset registration (%d decipoints): its "
                        "pages are looked for %s of their places\n",
                        sideName.c_str(), side.top, Offset(dx, dy).c_str());
            shiftAll(dx, dy);
        }
        // The interpreter's PCL 5e prints A5 (ESC&l25A) on letter paper, as
        // its own logical page of letter lies: the sheets land a few dots
        // off, alike for every page of the job. How far is found from the
        // first page.
        if (row.zoom == kA5 && !c.xl && !placed.empty()) {
            if (s == 0) {
                const e2e::Place at = e2e::Locate(sheet, placed[0].drawn, placed[0].at.x, placed[0].at.y, 16);
                letterShift = POINT{at.x - placed[0].at.x, at.y - placed[0].at.y};
                std::printf("%s: the interpreter's letter logical page puts the A5 sheet %s of its place\n",
                            sideName.c_str(), Offset(letterShift.x, letterShift.y).c_str());
            }
            shiftAll(letterShift.x, letterShift.y);
        }
        const std::vector<RECT> found = ExpectSide(c, sheet, placed, sideName);
        // RX_KEEP_COMBINATIONS=DIR keeps each side as printed and as the
        // layout asks for it, for a person to look at.
        if (const char* keep = std::getenv("RX_KEEP_COMBINATIONS"); keep && *keep) {
            const std::string base = std::string(keep) + "/row" + std::to_string(index + 1) + "-side" + std::to_string(s + 1);
            sheet.WritePng(base + "-printed.png");
            ExpectedSheet(sheet, placed, found).WritePng(base + "-expected.png");
            std::printf("%s: kept as %s-printed.png and -expected.png\n", sideName.c_str(), base.c_str());
        }
    }
}

TEST_P(Combination, PrintsWhatWasChosen) {
    const int index = GetParam();
    const Row& row = kRows[index];
    const std::string what = Describe(index, row);
    std::printf("%s\n", what.c_str());
    RX_NEED_INTERPRETER();
    const e2e::PrintedRun r = e2e::PrintAndRead(root_.path() + "/jobs/row.prn", Arguments(row));
    ExpectTheRowPrinted(index, row, what, r, root_.path());
}

INSTANTIATE_TEST_SUITE_P(Rows, Combination, ::testing::Range(0, kRowCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                             const Row& r = kRows[info.param];
                             char name[96];
                             std::snprintf(name, sizeof name, "Row%02d_%s_%s_%dup_%s_%dcopies_%s_%s_%s", info.param + 1,
                                           IsXl(r) ? "PclXl" : "Pcl5e", r.mode, r.nup,
                                           r.landscape ? "landscape" : "portrait", r.copies,
                                           r.watermark ? "watermark" : "plain",
                                           r.zoom == k100 ? "zoom100" : r.zoom == k50 ? "zoom50" : "fitA5", r.duplex);
                             return std::string(name);
                         });

// ---- a printer installed from the media on Windows NT 4.0 ----------------------------------------

// The media's NT 4.0 driver (its kernel-mode graphics library and renderers)
// installed with rxinstall on a state root of NT 4.0, and a printer on
// LPT1:, whose jobs go to a file: the rows with the watermark, in both
// languages and modes, single and several pages a sheet, printed to it as
// to the built printer. Its watermark list is the driver's: the names of
// the built-in watermarks come from the NT 4.0 string library.
class Nt4MediaCombination : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() {
        root_ = new rxtest::TempRoot;
        const std::string& root = root_->path();
        media_ = root + ".media";
        std::error_code ec;
        std::filesystem::copy(RX_MEDIA_ROOT, media_, std::filesystem::copy_options::recursive, ec);
        rxtest::WriteFile(root + "/system.ini", "[System]\r\nProfile=nt4\r\nServicePack=6\r\nTimeScale=1000\r\n");
        rxtest::WriteFile(root + "/spooler.ini", "[Devices]\r\nLPT1:=" + root + ".lpt1\r\n");
        const e2e::CommandResult installed =
            e2e::RunCommand("rxinstall", {"install", "--media", media_, "--printer", "LPT1:"});
        const size_t at = installed.output.find("printer\t");
        if (installed.status == 0 && at != std::string::npos)
            printer_ = installed.output.substr(at + 8, installed.output.find('\n', at) - at - 8);
        else
            failure_ = installed.output;
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        std::filesystem::remove_all(media_, ec);
        std::filesystem::remove(root_->path() + ".lpt1", ec);
        delete root_;
        root_ = nullptr;
    }
    static rxtest::TempRoot* root_;
    static std::string media_, printer_, failure_;
};
rxtest::TempRoot* Nt4MediaCombination::root_ = nullptr;
std::string Nt4MediaCombination::media_, Nt4MediaCombination::printer_, Nt4MediaCombination::failure_;

// The watermark rows the NT 4.0 printer prints (none fitted to A5: that
// paper's geometry is asked of the command's own printer).
constexpr int kNt4Rows[] = {2, 3, 5, 8};

TEST_P(Nt4MediaCombination, PrintsWhatWasChosen) {
    const int index = GetParam();
    const Row& row = kRows[index];
    ASSERT_TRUE(row.watermark && row.zoom != kA5);
    ASSERT_FALSE(printer_.empty()) << "the NT 4.0 driver was not installed from the media:\n" << failure_;
    const std::string what = Describe(index, row) + " on \"" + printer_ + "\", installed from the media on NT 4.0";
    std::printf("%s\n", what.c_str());
    RX_NEED_INTERPRETER();
    const std::string lpt1 = root_->path() + ".lpt1";
    std::error_code ec;
    std::filesystem::remove(lpt1, ec);
    std::vector<std::string> args = Arguments(row);
    args.insert(args.begin(), {"--printer", printer_});
    e2e::PrintedRun r;
    r.run = e2e::RunPrint(args);
    r.geometry = e2e::ReadGeometry(r.run.output, r.geo);
    if (r.run.status == 0 && std::filesystem::exists(lpt1)) {
        r.job = rxtest::ReadFile(lpt1);
        rxtest::WriteFile(root_->path() + "/row.prn", r.job);
        r.printed = rxtest::PrintJob(root_->path() + "/row.prn");
    }
    ExpectTheRowPrinted(index, row, what, r, root_->path());
}

// The printer's settings library holds the NT 4.0 driver's preset
// (RUVA610.qsf of the driver directory), as the library menu of its
// document sheet lists it.
TEST_F(Nt4MediaCombination, TheLibraryHoldsTheDriversPreset) {
    ASSERT_FALSE(printer_.empty()) << "the NT 4.0 driver was not installed from the media:\n" << failure_;
    const std::string script = root_->path() + "/library.in";
    rxtest::WriteFile(script, "click 170\n\ncancel\n");
    const e2e::CommandResult r = e2e::RunShell(e2e::ShellQuote(std::string(RX_BIN_DIR) + "/rxprint") + " --printer " +
                                               e2e::ShellQuote(printer_) + " --sheet-terminal < " +
                                               e2e::ShellQuote(script));
    EXPECT_NE(r.output.find("[1/25]"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("2600: Standard\n"), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Rows, Nt4MediaCombination, ::testing::ValuesIn(kNt4Rows),
                         [](const ::testing::TestParamInfo<int>& info) {
                             const Row& r = kRows[info.param];
                             char name[96];
                             std::snprintf(name, sizeof name, "Row%02d_%s_%s_%dup", info.param + 1,
                                           IsXl(r) ? "PclXl" : "Pcl5e", r.mode, r.nup);
                             return std::string(name);
                         });

// ---- page order: the sides, the sets of copies and the booklet --------------------------------

// A longer document of numbered pages (rxprint --pages), printed in both
// languages and read back by the interpreter, each logical page found
// where the layout puts it, compared in tone with the page the application
// drew and identified by its number: which pages lie on each side (four
// pages a side on two-sided sheets have back sides), the order in which
// the printer puts them out as the job's commands say (the interpreter
// renders each side once: sorted copies repeat the job, PJL QTY; unsorted
// ones repeat each side, its page copies), and a booklet, whose pages go in
// order for the printer to lay them out (the header asks for its layout,
// not for two-sided printing, and the command's report says so).
struct OrderCase {
    const char* name;
    std::vector<std::string> args;         // besides --pdl, --mode vector and --pages
    int pages;
    int nup;
    int duplex;                            // the header's: 0 one-sided, 1 the long edge bound
    const char* layout;                    // the header's LAYOUT line
    std::vector<std::vector<int>> sides;   // the pages of each side, cell by cell
    std::vector<int> out;                  // the pages as the printer puts them out
    const char* report;                    // in the command's report
};

const OrderCase kOrderCases[] = {
    {"two-sided, four a side", {"--nup", "4", "--duplex", "long"}, 6, 4, 1, "NORMAL", {{1, 2, 3, 4}, {5, 6}},
     {1, 2, 3, 4, 5, 6}, "6 pages (4 per sheet: 2 sides), 1 copy"},
    {"sorted copies", {"--copies", "2"}, 3, 1, 0, "NORMAL", {{1}, {2}, {3}}, {1, 2, 3, 1, 2, 3},
     "3 pages (1 per sheet: 3 sides), 2 copies"},
    {"unsorted copies", {"--copies", "2", "--set", "142=off"}, 3, 1, 0, "NORMAL", {{1}, {2}, {3}},
     {1, 1, 2, 2, 3, 3}, "3 pages (1 per sheet: 3 sides), 2 copies"},
    {"booklet", {"--set", "176=3"}, 4, 1, 0, "BOOKLET4IN1", {{1}, {2}, {3}, {4}}, {1, 2, 3, 4},
     "duplex none (a booklet, laid out by the printer)"},
};
constexpr int kOrderCaseCount = static_cast<int>(std::size(kOrderCases));

class PageOrder : public ::testing::TestWithParam<std::tuple<int, const char*>> {
protected:
    rxtest::TempRoot root_;
};

// The top left corner of the printable area of the page in cell k of a
// side (the sheet not turned: one or four pages a side).
POINT OrderSlot(const e2e::NupLayout& layout, const SheetView& view, const PageGeometry& page, int nup, int k, bool xl) {
    if (nup == 1) return POINT{view.area.left, view.area.top};
    const POINT o = layout.Origin(k, page, page, xl);
    return POINT{view.area.left + o.x, view.area.top + o.y};
}

TEST_P(PageOrder, SidesSetsAndBookletAsTheJobSays) {
    const OrderCase& oc = kOrderCases[std::get<0>(GetParam())];
    const std::string pdl = std::get<1>(GetParam());
    const bool xl = pdl == "pclxl";
    const std::string what = oc.name + std::string(" (") + (xl ? "PCL XL" : "PCL 5e") + ")";
    RX_NEED_INTERPRETER();
    std::vector<std::string> args = {"--pdl", pdl, "--mode", "vector", "--pages", std::to_string(oc.pages)};
    args.insert(args.end(), oc.args.begin(), oc.args.end());
    const e2e::PrintedRun r = e2e::PrintAndRead(root_.path() + "/jobs/order.prn", args);
    ASSERT_EQ(r.run.status, 0) << what << ":\n" << r.run.output;
    ASSERT_TRUE(r.geometry) << r.run.output;
    EXPECT_NE(r.run.output.find(oc.report), std::string::npos) << what << ": the report does not say \"" << oc.report
                                                              << "\":\n" << r.run.output;

    // What the job asks: the header's two-sided printing and layout, the
    // sides and their copies.
    const JobAsks asks = xl ? ReadPclXl(r.job) : ReadPcl5e(r.job);
    EXPECT_TRUE(asks.errors.empty()) << what << ": " << asks.errors;
    const int pjlDuplex = PjlDuplex(asks.pjl);
    EXPECT_EQ(pjlDuplex, oc.duplex) << what << ": the header asks " << DuplexName(pjlDuplex);
    EXPECT_EQ(PjlValue(asks.pjl, "LAYOUT"), oc.layout) << what << ": the header's layout line";
    ASSERT_EQ(asks.sides.size(), oc.sides.size()) << what << ": the job's sides";
    for (const Side& side : asks.sides)
        if (side.duplex >= 0) EXPECT_EQ(side.duplex, pjlDuplex) << what << ": a side's two-sided printing";
    ASSERT_TRUE(r.printed.accepted) << what << ": " << r.printed.report;

    // Each side as the interpreter prints it (its page copies in a row):
    // the pages in its cells, read by their numbers.
    const PageGeometry& g = r.geo;
    const SIZE size{g.width, g.height};
    const SheetView view = ViewOf(g, false);
    const e2e::NupLayout layout = oc.nup > 1 ? e2e::LayoutOf(oc.nup, g, g, xl) : e2e::NupLayout{1, 1, false, 10000};
    const double scale = layout.scale / 10000.0;
    std::vector<std::vector<int>> read;
    size_t first = 0;
    for (size_t s = 0; s < asks.sides.size(); ++s) {
        const std::string sideName = what + ", side " + std::to_string(s + 1);
        ASSERT_LT(first, r.printed.pages.size()) << sideName << ": not printed";
        const rxtest::GrayPage& sheet = r.printed.pages[first];
        for (int k = 1; k < asks.sides[s].copies && first + k < r.printed.pages.size(); ++k)
            EXPECT_TRUE(r.printed.pages[first + k].gray == sheet.gray) << sideName << ": copy " << k + 1 << " differs";
        first += static_cast<size_t>(std::max(asks.sides[s].copies, 1));
        // The interpreter's PCL 5e moves a back side's pages by twice the
        // top offset registration (as the combination rows find).
        const bool back = !xl && s % 2 == 1 && pjlDuplex > 0;
        const long dy = back ? -std::lround(2 * asks.sides[s].top * 600 / 720.0) : 0;
        std::vector<int> numbers;
        std::vector<e2e::DrawnPage> drawn;
        std::vector<rxtest::GrayPage> scaled;
        scaled.reserve(static_cast<size_t>(oc.nup));
        for (int k = 0; k < oc.nup; ++k) {
            const POINT at = OrderSlot(layout, view, g, oc.nup, k, xl);
            const int expected = k < static_cast<int>(oc.sides[s].size()) ? oc.sides[s][static_cast<size_t>(k)] : 0;
            if (!expected) {
                // An empty cell: nothing printed there.
                const RECT cell = layout.Cell(k, g, xl);
                EXPECT_TRUE(e2e::InkBoxIn(sheet, view.area.left + cell.left + 8, view.area.top + cell.top + 8,
                                          view.area.left + cell.right - 8, view.area.top + cell.bottom - 8)
                                .Empty())
                    << sideName << ", cell " << k + 1 << ": ink in a cell without a page";
                continue;
            }
            scaled.push_back(e2e::ScaledNumberedPage(expected, size, scale));
            const e2e::Place place = e2e::Locate(sheet, scaled.back(), at.x, static_cast<int>(at.y + dy), 48);
            numbers.push_back(e2e::ReadPageNumber(sheet, place, scale, size));
            drawn.push_back({&scaled.back(), at.x, static_cast<int>(at.y + dy)});
        }
        read.push_back(numbers);
        EXPECT_EQ(numbers, std::vector<int>(oc.sides[s].begin(), oc.sides[s].end()))
            << sideName << ": the pages printed in its cells";
        e2e::ExpectPrintedAsDrawn(sheet, drawn, 32, sideName, 48, oc.nup > 1 ? 4 : 3, 0.01);
    }
    // The pages as the printer puts them out: the job (QTY times), each side
    // with its page copies.
    std::vector<int> out;
    for (int q = 0; q < asks.qty; ++q)
        for (size_t s = 0; s < asks.sides.size() && s < read.size(); ++s)
            for (int k = 0; k < std::max(asks.sides[s].copies, 1); ++k) out.insert(out.end(), read[s].begin(), read[s].end());
    EXPECT_EQ(out, oc.out) << what << ": the pages in the order the printer puts them out (PJL QTY " << asks.qty
                           << ", page copies " << asks.sides.front().copies << ")";
}

INSTANTIATE_TEST_SUITE_P(Cases, PageOrder,
                         ::testing::Combine(::testing::Range(0, kOrderCaseCount), ::testing::Values("pcl5e", "pclxl")),
                         [](const ::testing::TestParamInfo<std::tuple<int, const char*>>& info) {
                             std::string name = kOrderCases[std::get<0>(info.param)].name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name + "_" + std::get<1>(info.param);
                         });

// ---- printers installed from the media -----------------------------------------------------------

// A printer installed from the media (rxinstall install) on each kind of
// port a person gives it: FILE: (the job to the file --output names),
// LPT1: (the parallel port, led to a file by the state root's spooler.ini)
// and a network printer found by SNMP (snmpd on 127.0.0.2), whose Standard
// TCP/IP port takes the job over raw TCP (a listener of the test's own,
// where the state root's TcpPortMap leads). Each is installed on a fresh
// state root, after the print command's own set-up (as the README has a
// new user do: scripts/main.sh, then rxinstall) and before it (the own
// set-up, which installs the same driver's files, then comes between the
// installation and the job); the job, printed with rxprint --printer in the
// printer's own language and output, is read by the interpreter and its
// pages compared with what the application drew.
struct InstalledRow {
    const char* port;     // FILE:, LPT1:, or the network printer's address
    bool setUpFirst;      // rxprint's own set-up before the installation
};
const InstalledRow kInstalledRows[] = {
    {"FILE:", true}, {"FILE:", false}, {"LPT1:", true}, {"LPT1:", false}, {"127.0.0.2", true}, {"127.0.0.2", false},
};
constexpr int kInstalledRowCount = static_cast<int>(std::size(kInstalledRows));

class InstalledPrinter : public ::testing::TestWithParam<int> {
protected:
    rxtest::TempRoot root_;
};

TEST_P(InstalledPrinter, PrintsOnItsPortAfterAndBeforeTheCommandsOwnSetUp) {
    const InstalledRow& row = kInstalledRows[GetParam()];
    const std::string port = row.port;
    const bool network = port == "127.0.0.2";
    const std::string what =
        "a printer installed on " + (network ? "a network port" : port) + (row.setUpFirst ? ", after" : ", before") +
        " the print command's own set-up";
    std::printf("%s\n", what.c_str());
    RX_NEED_INTERPRETER();
    const std::string root = root_.path();
    auto ownSetUp = [&] {
        const e2e::CommandResult own = e2e::RunPrint({"--output", root + "/jobs/own.prn"});
        EXPECT_EQ(own.status, 0) << "the print command's own set-up and job:\n" << own.output;
    };
    if (row.setUpFirst) ownSetUp();
    // The device behind the port.
    std::unique_ptr<Agent> agent;
    std::unique_ptr<e2e::JobListener> listener;
    if (network) {
        if (access("/usr/sbin/snmpd", X_OK) != 0) RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
        const int snmpPort = FreeUdpPort();
        rxtest::WriteFile(root + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(snmpPort) + "\n");
        agent = std::make_unique<Agent>(root, "127.0.0.2", snmpPort, "Lab Printer", "1.3.6.1.4.1.98009.1.1.1");
        ASSERT_TRUE(agent->ready()) << "snmpd did not answer";
        listener = std::make_unique<e2e::JobListener>("127.0.0.1", 0);
        ASSERT_TRUE(listener->ok());
        rxtest::WriteFile(root + "/system.ini",
                          "[System]\r\nTcpPortMap=127.0.0.2:9100=127.0.0.1:" + std::to_string(listener->Port()) + "\r\n");
    } else if (port == "LPT1:") {
        rxtest::WriteFile(root + "/spooler.ini", "[Devices]\r\nLPT1:=" + root + "/parallel.prn\r\n");
    }
    const e2e::CommandResult installed = e2e::RunCommand("rxinstall", {"install", "--media", RX_MEDIA_ROOT, "--printer", port});
    ASSERT_EQ(installed.status, 0) << what << ":\n" << installed.output;
    std::string printer;
    {
        const size_t at = installed.output.find("printer\t");
        ASSERT_NE(at, std::string::npos) << installed.output;
        printer = installed.output.substr(at + 8, installed.output.find('\n', at) - at - 8);
    }
    if (!row.setUpFirst) ownSetUp();
    // The job, on the port.
    std::vector<std::string> args = {"--printer", printer};
    const std::string file = root + "/jobs/installed.prn";
    if (port == "FILE:") args.insert(args.end(), {"--output", file});
    const e2e::CommandResult printed = e2e::RunPrint(args);
    ASSERT_EQ(printed.status, 0) << what << ":\n" << printed.output;
    PageGeometry g;
    ASSERT_TRUE(e2e::ReadGeometry(printed.output, g)) << printed.output;
    std::string job;
    if (port == "FILE:") {
        job = rxtest::ReadFile(file);
    } else if (port == "LPT1:") {
        job = rxtest::ReadFile(root + "/parallel.prn");
    } else {
        std::vector<std::string> jobs;
        for (int i = 0; i < 600 && (jobs = listener->Jobs()).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(jobs.size(), 1u) << "the device took no job";
        job = jobs.front();
    }
    ASSERT_EQ(job.rfind("\x1b%-12345X@PJL", 0), 0u) << what << ": no job at the port";
    const std::string target = port == "FILE:" ? file : port == "LPT1:" ? root + "/parallel.prn" : port + ":9100";
    EXPECT_NE(printed.output.find("written to " + target + " (job"), std::string::npos) << printed.output;
    if (port != "FILE:") rxtest::WriteFile(file, job);
    const rxtest::PrintedJob read = rxtest::PrintJob(file);
    ASSERT_TRUE(read.accepted) << what << ": " << read.report;
    ASSERT_EQ(read.pages.size(), static_cast<size_t>(rx::sample::kSamplePageCount)) << what << ": " << read.report;
    // The printer's own output (a printer installed from the media prints
    // vector output) against the engine's pages.
    const bool raster = printed.output.find("raster output") != std::string::npos;
    for (int p = 0; p < rx::sample::kSamplePageCount; ++p) {
        const rxtest::GrayPage& drawn = e2e::EngineSamplePage(p, SIZE{g.width, g.height}, raster);
        e2e::ExpectPrintedAsDrawn(read.pages[static_cast<size_t>(p)], {{&drawn, g.offsetX, g.offsetY}}, 32,
                                  what + ", page " + std::to_string(p + 1), 6, 3, 0.01);
    }
}

INSTANTIATE_TEST_SUITE_P(Ports, InstalledPrinter, ::testing::Range(0, kInstalledRowCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                             const InstalledRow& r = kInstalledRows[info.param];
                             const std::string port = r.port;
                             return std::string(port == "FILE:" ? "File" : port == "LPT1:" ? "Lpt1" : "Network") +
                                    (r.setUpFirst ? "_AfterTheOwnSetUp" : "_BeforeTheOwnSetUp");
                         });

// ---- forms on pages laid out at a scale -----------------------------------------------------------

// A form made in a language (from the sample document's first page, the
// page's orientation), then printed with the sample document 1-up and with
// pages per sheet in that language, raster and vector: the form lies under
// every logical page in its cell, at the cell's scale and in the page's
// orientation, never across the cells nor in an empty one; each sheet is
// read by the interpreter at 600 dpi and its cells compared in tone with
// the pages the application drew with the form's page under them. (Forms
// made in the other language's sheet: forms_e2e_test.cpp.)
struct FormRow {
    const char* pdl;    // of the form and the jobs: pcl5e, pclxl
    const char* mode;   // of the job printed with the form
    int nup;
    bool landscape;
};
const FormRow kFormRows[] = {
    {"pcl5e", "raster", 1, kPortrait}, {"pcl5e", "vector", 2, kPortrait}, {"pcl5e", "raster", 4, kLandscape},
    {"pclxl", "vector", 1, kLandscape}, {"pclxl", "raster", 2, kPortrait}, {"pclxl", "vector", 4, kPortrait},
};

class FormCombination : public ::testing::TestWithParam<int> {
protected:
    rxtest::TempRoot root_;
};

// The form's page as the job that made it drew it: a PCL 5e form is always
// made in raster output (the one-bit page); the PCL XL forms here in vector
// output (the page in gray).
bool FormMadeOneBit(const FormRow& f) { return std::string(f.pdl) == "pcl5e"; }

TEST_P(FormCombination, TheFormLiesUnderEachLogicalPageInItsCell) {
    const FormRow& f = kFormRows[GetParam()];
    const bool xl = std::string(f.pdl) == "pclxl";
    const std::string what = std::string("a ") + (xl ? "PCL XL" : "PCL 5e") + " form, " + f.mode + " " +
                             std::to_string(f.nup) + "-up " + (f.landscape ? "landscape" : "portrait");
    std::printf("%s\n", what.c_str());
    RX_NEED_INTERPRETER();
    const std::string orientation = f.landscape ? "landscape" : "portrait";

    // The form: made from the first page of a job in its language.
    std::filesystem::create_directories(root_.path() + "/forms");
    std::string typed = "Z:" + root_.path() + "/forms/form.ztf";
    for (char& ch : typed)
        if (ch == '/') ch = '\\';
    const e2e::CommandResult made =
        e2e::RunPrint({"--pdl", f.pdl, "--mode", xl ? "vector" : "raster", "--orientation", orientation, "--output",
                       root_.path() + "/jobs/made.prn", "--set", "402=on", "--set", "410=" + typed});
    ASSERT_EQ(made.status, 0) << what << ": the form was not made:\n" << made.output;
    ASSERT_TRUE(std::filesystem::exists(root_.path() + "/forms/form.ztf")) << made.output;

    const Row row{f.pdl, f.mode, f.nup, f.landscape, 1, kOff, k100, "none"};
    SideContext c;
    c.row = &row;
    c.xl = xl;
    c.raster = IsRaster(row);
    const e2e::PrintedRun r = e2e::PrintAndRead(
        root_.path() + "/jobs/form.prn", {"--pdl", f.pdl, "--mode", f.mode, "--orientation", orientation, "--nup",
                                          std::to_string(f.nup), "--set", "403=on", "--set", "412=form.ztf"});
    ASSERT_EQ(r.run.status, 0) << what << ": the print command did not print it:\n" << r.run.output;
    ASSERT_TRUE(r.geometry) << r.run.output;
    c.page = r.geo;

    // The job: the form once a sheet in its language's way (the PCL 5e macro
    // defined once, run by no page of a laid-out sheet; the PCL XL stream
    // run under each logical page).
    const int sidesWanted = (rx::sample::kSamplePageCount + f.nup - 1) / f.nup;
    if (xl) {
        pxltok::Options o;
        o.inJob = true;
        const pxltok::Result t = pxltok::Tokenize(r.job, o);
        EXPECT_TRUE(t.ok()) << t.Errors();
        EXPECT_EQ(t.All("ExecStream").size(), static_cast<size_t>(rx::sample::kSamplePageCount))
            << what << ": the form is not run once under each logical page";
        EXPECT_EQ(t.All("SetPageScale").size() > static_cast<size_t>(sidesWanted), f.nup > 1)
            << what << ": the form's runs are not scaled with the pages";
    } else {
        const pcltok::Scan scan = pcltok::ScanJob(r.job);
        EXPECT_TRUE(scan.errors.empty()) << pcltok::Summary(scan);
        const auto runs = scan.commands.find("ESC&f X");
        // ESC&f0X, ESC&f1X and ESC&f9X define it; ESC&f2X runs it on a page of its own.
        const int macroCommands = runs == scan.commands.end() ? 0 : runs->second;
        EXPECT_EQ(macroCommands, 3 + (f.nup > 1 ? 0 : rx::sample::kSamplePageCount))
            << what << ": " << pcltok::Summary(scan);
    }

    ASSERT_TRUE(r.printed.accepted) << what << ": the interpreter did not print the job:\n" << r.printed.report;
    ASSERT_EQ(static_cast<int>(r.printed.pages.size()), sidesWanted) << r.printed.report;
    const bool turned = f.nup == 2 || f.nup == 6;
    c.paper = c.page;
    c.view = ViewOf(c.paper, turned);
    c.layout = f.nup > 1 ? e2e::LayoutOf(f.nup, c.page, c.paper, c.xl) : e2e::NupLayout{1, 1, false, 10000L};
    c.scale = c.layout.scale / 10000.0;
    const SIZE size{c.page.width, c.page.height};
    const rxtest::GrayPage& form = e2e::EngineSamplePage(0, size, FormMadeOneBit(f));
    for (int s = 0; s < sidesWanted; ++s) {
        const std::string sideName = what + ", side " + std::to_string(s + 1);
        const rxtest::GrayPage& png = r.printed.pages[static_cast<size_t>(s)];
        const bool turnedView = c.view.landscape && png.width < png.height;
        const rxtest::GrayPage sheet = turnedView ? e2e::TurnedClockwise(png) : png;
        std::vector<Placed> placed = PlacePages(c, s);
        for (Placed& pl : placed) {
            // The page the application drew with the form's page under it:
            // the darker dot wins (PCL 5e, and the page images of raster
            // output, ANDed onto the form), but where a PCL XL vector page
            // paints (its own white too) it covers the form.
            rxtest::GrayPage withForm = e2e::EngineSamplePage(pl.page, size, c.raster);
            const bool paints = xl && !c.raster;
            const rxtest::GrayPage* covered = paints ? &e2e::EngineSampleCoverage(pl.page, size) : nullptr;
            for (size_t i = 0; i < withForm.gray.size() && i < form.gray.size(); ++i)
                if (!covered || covered->gray[i] != 0) withForm.gray[i] = std::min(withForm.gray[i], form.gray[i]);
            pl.bare = e2e::ScaledPage(withForm, c.scale);
            pl.drawn = pl.bare;
        }
        // A raster form's dither scaled and the page's own halftone of the
        // same drawing ANDed beat into a darker moire than either: a few
        // levels and cells more are allowed there.
        const bool beat = c.raster && c.scale < 0.99;
        const std::vector<RECT> found = ExpectSide(c, sheet, placed, sideName, beat ? 12 : 8, beat ? 2 : 1);
        if (const char* keep = std::getenv("RX_KEEP_COMBINATIONS"); keep && *keep) {
            const std::string base = std::string(keep) + "/form" + std::to_string(GetParam() + 1) + "-side" +
                                     std::to_string(s + 1);
            sheet.WritePng(base + "-printed.png");
            ExpectedSheet(sheet, placed, found).WritePng(base + "-expected.png");
            std::printf("%s: kept as %s-printed.png and -expected.png\n", sideName.c_str(), base.c_str());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, FormCombination, ::testing::Range(0, static_cast<int>(std::size(kFormRows))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             const FormRow& f = kFormRows[info.param];
                             char name[64];
                             std::snprintf(name, sizeof name, "Form%02d_%s_%s_%dup_%s", info.param + 1,
                                           std::string(f.pdl) == "pclxl" ? "PclXl" : "Pcl5e", f.mode, f.nup,
                                           f.landscape ? "landscape" : "portrait");
                             return std::string(name);
                         });

// ---- PCL XL forms at a scale ------------------------------------------------------------------------

// A form made in raster output (the command's own printer makes its forms
// so) is a page of one-bit images: under pages laid out smaller than
// themselves (pages per sheet, the zoom) it goes into each cell as the
// pages of raster output go, scaled and halftoned once, its one-dot lines
// whole, in every class, in both output modes and on the NT 4.0 driver
// (--nt4); a form made in vector output is run by the printer at the
// pages' scale, its lines on the page's edges whole in cells turned on the
// sheet too (2 and 6 pages a sheet, landscape pages 4 a sheet); a form of
// another paper size or orientation (made in raster or vector output) lies
// clipped to its page in its cell, never across the cells or to the
// paper's edge. The form is the frame document's page (a one-dot frame on
// the edges of the printable area); each sheet is read by the interpreter
// at 600 dpi: the cells against the pages the application drew with the
// form's page under them, tone over cells, nothing printed outside the
// pages, and the frame's lines in each cell inked along their length (the
// form's dots of each cell against those of the form drawn alone, counted
// in a table on the test's output).
struct XlFormRow {
    const char* cls;        // PCL XL class of the form and the job
    const char* mode;       // output of the job printed with the form
    int nup;                // pages per sheet (1: the zoom)
    const char* formMode;   // output of the job that made the form
    const char* formPaper;  // its paper
    bool formLandscape;     // its orientation
    bool nt4;               // both jobs through the NT 4.0 driver
    bool landscape;         // the job's pages' orientation
};
const XlFormRow kXlFormRows[] = {
    {"1.1", "raster", 2, "raster", "letter", false, false, false},
    {"2.0", "vector", 4, "raster", "letter", false, false, false},
    {"2.1", "raster", 9, "raster", "letter", false, false, false},
    {"2.0", "raster", 1, "raster", "letter", false, false, false},
    {"1.1", "vector", 4, "raster", "letter", false, true, false},
    {"2.0", "raster", 4, "raster", "legal", false, false, false},
    {"2.0", "vector", 4, "vector", "letter", true, false, false},
    {"2.0", "vector", 2, "vector", "letter", false, false, false},
    {"2.1", "raster", 6, "vector", "letter", false, false, false},
    {"2.0", "vector", 4, "vector", "letter", true, false, true},
    {"1.1", "raster", 2, "vector", "letter", false, true, false},
};

std::string DescribeXlForm(int index, const XlFormRow& f) {
    return "XL form row " + std::to_string(index + 1) + " (a " + f.formPaper + " " +
           (f.formLandscape ? "landscape" : "portrait") + " form made in " + f.formMode + " output, class " + f.cls +
           ", under a " + f.mode + " job of " + (f.landscape ? "landscape" : "portrait") + " pages " +
           (f.nup > 1 ? std::to_string(f.nup) + "-up" : std::string("zoomed to 50 %")) +
           (f.nt4 ? ", NT 4.0 driver" : "") + ")";
}

class XlRasterForm : public ::testing::TestWithParam<int> {
protected:
    rxtest::TempRoot root_;
};

// The form's page on a page of `page`'s size: a one-dot frame round the
// form's page of `form`'s size, what lies beyond the page cut off.
rxtest::GrayPage FramePage(const PageGeometry& page, const PageGeometry& form) {
    rxtest::GrayPage g = e2e::WhitePage(page.width, page.height);
    const int w = std::min(form.width, page.width), h = std::min(form.height, page.height);
    auto ink = [&](int x, int y) { g.gray[static_cast<size_t>(y) * g.width + x] = 0; };
    for (int x = 0; x < w; ++x) ink(x, 0);
    for (int y = 0; y < h; ++y) ink(0, y);
    if (form.width <= page.width)
        for (int y = 0; y < h; ++y) ink(form.width - 1, y);
    if (form.height <= page.height)
        for (int x = 0; x < w; ++x) ink(x, form.height - 1);
    return g;
}

// The dots of one of the form's lines on the sheet, and those of them
// printed: the line of `length` dots from (x, y) (across: a row; else a
// column), looked for within 4 dots across it (the layout's scale as the
// test computes it may differ from the renderer's by a few dots over a
// page), each dot of it printed when its strip of five dots across the
// line holds ink. Dots where the page printed over the form paints (`covered`:
// the page's coverage, at `at` on the sheet, at `scale`) are no dots of the
// form: a PCL XL vector page covers the form there.
struct LineDots {
    int form = 0, printed = 0;
};
LineDots FormLineDots(const rxtest::GrayPage& sheet, const rxtest::GrayPage* covered, POINT at, double scale, int x,
                      int y, int length, bool across) {
    auto count = [&](int shift) {
        LineDots d;
        for (int i = 3; i < length - 3; ++i) {
            const int sx = across ? x + i : x + shift, sy = across ? y + shift : y + i;
            if (covered &&
                covered->At(static_cast<int>((sx - at.x) / scale), static_cast<int>((sy - at.y) / scale)) < 128)
                continue;
            ++d.form;
            bool any = false;
            for (int k = -2; k <= 2 && !any; ++k) any = across ? sheet.At(sx, sy + k) < 128 : sheet.At(sx + k, sy) < 128;
            d.printed += any;
        }
        return d;
    };
    LineDots best = count(0);
    for (int shift = -4; shift <= 4; ++shift) {
        const LineDots d = count(shift);
        if (d.printed > best.printed) best = d;
    }
    return best;
}

TEST_P(XlRasterForm, FramesStayWholeInTheirCells) {
    const XlFormRow& f = kXlFormRows[GetParam()];
    const std::string what = DescribeXlForm(GetParam(), f);
    std::printf("%s\n", what.c_str());
    RX_NEED_INTERPRETER();
    std::vector<std::string> door;
    if (f.nt4) door.push_back("--nt4");

    // The form: the frame document made into a form.
    std::filesystem::create_directories(root_.path() + "/forms");
    std::string typed = "Z:" + root_.path() + "/forms/frame.ztf";
    for (char& ch : typed)
        if (ch == '/') ch = '\\';
    std::vector<std::string> make = door;
    make.insert(make.end(), {"--pdl", "pclxl", "--pclxl-class", f.cls, "--mode", f.formMode, "--paper", f.formPaper,
                             "--orientation", f.formLandscape ? "landscape" : "portrait", "--document", "frame",
                             "--output", root_.path() + "/jobs/made.prn", "--set", "402=on", "--set", "410=" + typed});
    const e2e::CommandResult made = e2e::RunPrint(make);
    ASSERT_EQ(made.status, 0) << what << ": the form was not made:\n" << made.output;
    PageGeometry formPage;
    ASSERT_TRUE(e2e::ReadGeometry(made.output, formPage)) << made.output;

    // The job: the sample document with the form under every page.
    std::vector<std::string> args = door;
    args.insert(args.end(), {"--pdl", "pclxl", "--pclxl-class", f.cls, "--mode", f.mode, "--orientation",
                             f.landscape ? "landscape" : "portrait", "--set", "403=on", "--set", "412=frame.ztf"});
    if (f.nup > 1) args.insert(args.end(), {"--nup", std::to_string(f.nup)});
    else args.insert(args.end(), {"--zoom", "50"});
    const e2e::PrintedRun r = e2e::PrintAndRead(root_.path() + "/jobs/job.prn", args);
    ASSERT_EQ(r.run.status, 0) << what << ": the print command did not print it:\n" << r.run.output;
    ASSERT_TRUE(r.geometry) << r.run.output;

    // A raster form goes as images into the cells, no run of its stream; a
    // vector form's runs are clipped to the page.
    pxltok::Options o;
    o.inJob = true;
    const pxltok::Result t = pxltok::Tokenize(r.job, o);
    EXPECT_TRUE(t.ok()) << t.Errors();
    const bool rasterForm = std::string(f.formMode) == "raster";
    const size_t runs = t.All("ExecStream").size();
    if (rasterForm) {
        EXPECT_EQ(runs, 0u) << what << ": the printer scales the form's images (its stream is run)";
    } else {
        EXPECT_EQ(runs, static_cast<size_t>(rx::sample::kSamplePageCount)) << what;
        EXPECT_GE(t.All("SetClipRectangle").size(), runs) << what << ": the runs of the form are not clipped";
    }

    const Row row{"pclxl", f.mode, f.nup, f.landscape, 1, kOff, f.nup > 1 ? k100 : k50, "none"};
    SideContext c;
    c.row = &row;
    c.xl = true;
    c.raster = IsRaster(row);
    c.page = r.geo;
    const int sidesWanted = (rx::sample::kSamplePageCount + f.nup - 1) / f.nup;
    ASSERT_TRUE(r.printed.accepted) << what << ": the interpreter did not print the job:\n" << r.printed.report;
    ASSERT_EQ(static_cast<int>(r.printed.pages.size()), sidesWanted) << r.printed.report;
    const bool turned = f.nup == 2 || f.nup == 6;
    c.paper = c.page;
    c.view = ViewOf(c.paper, turned);
    c.layout = f.nup > 1 ? e2e::LayoutOf(f.nup, c.page, c.paper, c.xl) : e2e::NupLayout{1, 1, false, 5000L};
    // A vector form's runs name the pages' scale; the layout as the test
    // computes it (a frame and grid of a dot) differs from it by a few
    // parts in ten thousand, a few dots across a page's lines.
    for (const pxltok::Op* op : t.All("SetPageScale"))
        if (!rasterForm && op->Num("PageScale", 0) > 0 && op->Num("PageScale", 0) < 1)
            c.layout.scale = std::lround(op->Num("PageScale", 0) * 10000);
    c.scale = c.layout.scale / 10000.0;
    const SIZE size{c.page.width, c.page.height};
    const rxtest::GrayPage form = FramePage(c.page, formPage);
    for (int s = 0; s < sidesWanted; ++s) {
        const std::string sideName = what + ", side " + std::to_string(s + 1);
        const rxtest::GrayPage& png = r.printed.pages[static_cast<size_t>(s)];
        const bool turnedView = c.view.landscape && png.width < png.height;
        const rxtest::GrayPage sheet = turnedView ? e2e::TurnedClockwise(png) : png;
        std::vector<Placed> placed = PlacePages(c, s);
        for (Placed& pl : placed) {
            // The page the application drew with the form's page under it
            // (where a vector page paints, its own white too, it covers it).
            rxtest::GrayPage withForm = e2e::EngineSamplePage(pl.page, size, c.raster);
            const rxtest::GrayPage* covered = c.raster ? nullptr : &e2e::EngineSampleCoverage(pl.page, size);
            for (size_t i = 0; i < withForm.gray.size() && i < form.gray.size(); ++i)
                if (!covered || covered->gray[i] != 0) withForm.gray[i] = std::min(withForm.gray[i], form.gray[i]);
            pl.bare = e2e::ScaledPage(withForm, c.scale);
            pl.drawn = pl.bare;
        }
        // The printer's one-dot lines of a vector form fall on either side
        // of a cell's edge: a column and a row of cells more may be off.
        const std::vector<RECT> found =
            ExpectSide(c, sheet, placed, sideName, c.raster ? 12 : 8, c.raster || !rasterForm ? 2 : 1);
        // The frame's lines at the pages' scale, each inked along its length
        // (a form made in raster output scaled into the cell by the renderer,
        // one made in vector output by the printer); the form's dots of each
        // cell, those of the form drawn alone there, and those printed.
        for (size_t i = 0; i < placed.size() && i < found.size(); ++i) {
            const std::string pageName = sideName + ", logical page " + std::to_string(placed[i].page + 1);
            const int x = found[i].left, y = found[i].top;
            const int w = static_cast<int>(std::min(formPage.width, c.page.width) * c.scale);
            const int h = static_cast<int>(std::min(formPage.height, c.page.height) * c.scale);
            struct Line {
                const char* name;
                int x, y, length;
                bool across;
                bool there;
            } lines[] = {{"top", x, y, w, true, true},
                         {"left", x, y, h, false, true},
                         {"bottom", x, y + static_cast<int>((formPage.height - 1) * c.scale), w, true,
                          formPage.height <= c.page.height},
                         {"right", x + static_cast<int>((formPage.width - 1) * c.scale), y, h, false,
                          formPage.width <= c.page.width}};
            const rxtest::GrayPage* covered =
                c.raster ? nullptr : &e2e::EngineSampleCoverage(placed[i].page, size);
            int formDots = 0, printedDots = 0;
            for (const Line& l : lines) {
                if (!l.there) continue;
                const LineDots d = FormLineDots(sheet, covered, POINT{x, y}, c.scale, l.x, l.y, l.length, l.across);
                formDots += d.form;
                printedDots += d.printed;
                EXPECT_GE(d.printed, d.form * 0.97)
                    << pageName << ": the form's one-dot " << l.name << " line is not whole: " << d.printed << " of its "
                    << d.form << " dots printed";
            }
            std::printf("| %s | side %d | page %d | %d | %d | %d |\n", what.c_str(), s + 1, placed[i].page + 1,
                        formDots, printedDots, formDots - printedDots);
        }
        if (const char* keep = std::getenv("RX_KEEP_COMBINATIONS"); keep && *keep) {
            const std::string base = std::string(keep) + "/xlform" + std::to_string(GetParam() + 1) + "-side" +
                                     std::to_string(s + 1);
            sheet.WritePng(base + "-printed.png");
            ExpectedSheet(sheet, placed, found).WritePng(base + "-expected.png");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, XlRasterForm, ::testing::Range(0, static_cast<int>(std::size(kXlFormRows))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             const XlFormRow& f = kXlFormRows[info.param];
                             char name[96];
                             std::snprintf(name, sizeof name, "XlForm%02d_class%c%c_%s_%s_%s%s%s%s%s", info.param + 1,
                                           f.cls[0], f.cls[2], f.mode,
                                           f.nup > 1 ? (std::to_string(f.nup) + "up").c_str() : "zoom50",
                                           f.formPaper, f.formLandscape ? "_landscape" : "", f.nt4 ? "_nt4" : "",
                                           std::string(f.formMode) == "vector" ? "_vectorform" : "",
                                           f.landscape ? "_landscapepages" : "");
                             return std::string(name);
                         });

// ---- print in black in every output ---------------------------------------------------------------

// Print in black (the image quality page's CAD mode, 637) with "Text and
// Graphics" (638) prints text, lines, fills and shades (gradient fills)
// black and leaves images as they are; with "Everything" (639) the images
// too. Each choice prints alike in PCL 5e and PCL XL, raster and vector
// output: the sample pages read by the interpreter, each part against the
// page the application drew.
struct InBlackRow {
    const char* pdl;
    const char* mode;
    int choice;   // 638 or 639
};
const InBlackRow kInBlackRows[] = {
    {"pcl5e", "raster", 638}, {"pcl5e", "vector", 638}, {"pclxl", "raster", 638}, {"pclxl", "vector", 638},
    {"pcl5e", "raster", 639}, {"pcl5e", "vector", 639}, {"pclxl", "raster", 639}, {"pclxl", "vector", 639},
};

class PrintInBlack : public ::testing::TestWithParam<int> {
protected:
    rxtest::TempRoot root_;
};

// Of the dots of `box` (page dots) where the drawn page has drawing all
// round (its gray below 250 three dots each way), the share printed dark.
double DrawnDotsDark(const rxtest::GrayPage& printed, const rxtest::GrayPage& drawn, RECT box, int dx, int dy) {
    long drawing = 0, dark = 0;
    for (int y = box.top + 3; y < box.bottom - 3; y += 2)
        for (int x = box.left + 3; x < box.right - 3; x += 2) {
            if (drawn.At(x, y) >= 250 || drawn.At(x - 3, y - 3) >= 250 || drawn.At(x + 3, y - 3) >= 250 ||
                drawn.At(x - 3, y + 3) >= 250 || drawn.At(x + 3, y + 3) >= 250)
                continue;
            ++drawing;
            dark += printed.At(x + dx, y + dy) < 128;
        }
    return drawing > 0 ? static_cast<double>(dark) / drawing : 0;
}

TEST_P(PrintInBlack, EachChoiceAsItsCaptionSaysInEveryOutput) {
    const InBlackRow& b = kInBlackRows[GetParam()];
    const bool everything = b.choice == 639;
    const std::string what = std::string(b.pdl == std::string("pclxl") ? "PCL XL " : "PCL 5e ") + b.mode +
                             " output, print in black: " + (everything ? "Everything" : "Text and Graphics");
    std::printf("%s\n", what.c_str());
    RX_NEED_INTERPRETER();
    const e2e::PrintedRun r = e2e::PrintAndRead(
        root_.path() + "/jobs/black.prn",
        {"--pdl", b.pdl, "--mode", b.mode, "--set", "637=on", "--set", std::to_string(b.choice) + "=on"});
    ASSERT_EQ(r.run.status, 0) << what << ":\n" << r.run.output;
    ASSERT_TRUE(r.geometry) << r.run.output;
    ASSERT_TRUE(r.printed.accepted) << what << ": the interpreter did not print the job:\n" << r.printed.report;
    ASSERT_EQ(r.printed.pages.size(), static_cast<size_t>(rx::sample::kSamplePageCount)) << r.printed.report;
    const SIZE size{r.geo.width, r.geo.height};
    const int dx = r.geo.offsetX, dy = r.geo.offsetY;
    for (int page = 0; page < rx::sample::kSamplePageCount; ++page) {
        const rxtest::GrayPage& printed = r.printed.pages[static_cast<size_t>(page)];
        const rxtest::GrayPage& drawn = e2e::EngineSamplePage(page, size);
        const rx::sample::SampleLayout l = rx::sample::SamplePageLayout(page, size);
        // Text and graphics: black whatever their colour (fills of colour
        // and of gray, a wide green curve, the red to blue shade).
        struct Part {
            const char* name;
            RECT box;
        };
        const std::vector<Part> graphics =
            page == 0 ? std::vector<Part>{{"the blue ellipse", l.ellipse}, {"the green curve", l.curve}}
                      : std::vector<Part>{{"the gray rounded rectangle", l.roundRect},
                                          {"the yellow pie", l.pie},
                                          {"the shade (gradient fill)", l.gradient}};
        for (const Part& p : graphics)
            EXPECT_GE(DrawnDotsDark(printed, drawn, p.box, dx, dy), 0.95)
                << what << ", page " << page + 1 << ": " << p.name << " does not print black";
        if (page != 0) continue;
        // Images: black with "Everything", else in their own tones.
        for (const Part& p : {Part{"the gray ramp", l.grayRamp}, Part{"the photograph", l.image}}) {
            const RECT& q = p.box;
            if (everything) {
                EXPECT_GE(DrawnDotsDark(printed, drawn, q, dx, dy), 0.95)
                    << what << ": " << p.name << " (an image) does not print black";
            } else {
                const rxtest::ToneComparison t =
                    rxtest::CompareTone(printed, drawn.Cut(q.left, q.top, q.right, q.bottom), dx + q.left, dy + q.top, 32);
                EXPECT_TRUE(t.meanDifference < 12 && t.cellsOff <= t.cells / 50)
                    << what << ": " << p.name << " (an image) does not keep its tones: " << t.Describe();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, PrintInBlack, ::testing::Range(0, static_cast<int>(std::size(kInBlackRows))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             const InBlackRow& b = kInBlackRows[info.param];
                             return std::string(b.pdl) + "_" + b.mode + "_" +
                                    (b.choice == 639 ? "Everything" : "TextAndGraphics");
                         });

// ---- a binding margin with a page list ------------------------------------------------------------

// Two-sided printing with a binding margin (5 mm on fronts, 20 mm on backs)
// and a page list that prints page 3 on one side and inserts a sheet after
// page 5, kept as the person's printing preferences through the document
// sheet at the terminal, then eight numbered pages: every page lies where
// its own side's margin puts it, whole on the paper, in both languages and
// on the NT 4.0 driver (read by the interpreter, which prints every side as
// a front: PCL XL moves a back's image the other way, PCL 5e sends a back's
// registration mirrored for the printer, which the interpreter applies as
// it stands). The summary counts the sides the job prints: its eight page
// sides and the inserted sheet.
struct MarginRow {
    const char* pdl;
    bool nt4;
};
const MarginRow kMarginRows[] = {{"pcl5e", false}, {"pclxl", false}, {"pcl5e", true}, {"pclxl", true}};

class BindingMarginWithAPageList : public ::testing::TestWithParam<int> {
protected:
    rxtest::TempRoot root_;
};

TEST_P(BindingMarginWithAPageList, EachPageOnItsSide) {
    const MarginRow& m = kMarginRows[GetParam()];
    const bool xl = std::string(m.pdl) == "pclxl";
    const std::string what = std::string(xl ? "PCL XL" : "PCL 5e") + (m.nt4 ? " (NT 4.0 driver)" : "") +
                             ", two-sided with a binding margin and a page list";
    std::printf("%s\n", what.c_str());
    RX_NEED_INTERPRETER();
    const std::string door = m.nt4 ? " --nt4" : "";
    // The preferences, as a person sets them in the document sheet.
    const std::string script = root_.path() + "/sheet.in";
    rxtest::WriteFile(script,
                      "choose 176 2-Sided\nclick 155\nclick 179\nclick 2315\nset 2306 5\nset 2310 20\nok\n"
                      "tab 1\nclick 215\nclick 250\nset 2403 3\nchoose 2405 Print 1-Sided\nok\n"
                      "click 250\nset 2403 5\nchoose 2405 Insert Sheet\nok\nok\n");
    const e2e::CommandResult kept = e2e::RunShell(e2e::ShellQuote(std::string(RX_BIN_DIR) + "/rxprint") + door +
                                                  " --sheet-terminal < " + e2e::ShellQuote(script));
    ASSERT_EQ(kept.status, 0) << kept.output;
    ASSERT_NE(kept.output.find("the printing preferences are kept"), std::string::npos) << kept.output;

    std::vector<std::string> args = {"--pdl", m.pdl, "--pages", "8"};
    if (m.nt4) args.insert(args.begin(), "--nt4");
    const e2e::PrintedRun r = e2e::PrintAndRead(root_.path() + "/jobs/margins.prn", args);
    ASSERT_EQ(r.run.status, 0) << what << ":\n" << r.run.output;
    ASSERT_TRUE(r.geometry) << r.run.output;
    EXPECT_NE(r.run.output.find("8 pages (1 per sheet: 9 sides, 1 of them an inserted sheet)"), std::string::npos)
        << what << ": the summary does not count the inserted sheet:\n" << r.run.output;
    const std::vector<std::string> pjl = e2e::PjlLines(r.job);
    EXPECT_NE(std::find(pjl.begin(), pjl.end(), "@PJL SET DUPLEX = ON"), pjl.end()) << what;
    ASSERT_TRUE(r.printed.accepted) << what << ": the interpreter did not print the job:\n" << r.printed.report;
    ASSERT_EQ(r.printed.pages.size(), 8u) << r.printed.report;

    // The sheets: 1/2, 3 alone, 4/5, the inserted sheet, 6/7, 8.
    const bool back[8] = {false, true, false, false, true, false, true, false};
    const int front = std::lround(5 * 600 / 25.4), rear = std::lround(20 * 600 / 25.4);
    const SIZE size{r.geo.width, r.geo.height};
    for (int p = 0; p < 8; ++p) {
        const std::string pageName = what + ", page " + std::to_string(p + 1) + (back[p] ? " (a back)" : " (a front)");
        const int shift = !back[p] ? front : xl ? -rear : rear;
        const rxtest::GrayPage& drawn = e2e::EngineNumberedPage(p + 1, size, true);
        // Within five dots: the origin goes through hundredths of a
        // millimetre on its way.
        e2e::ExpectPrintedAsDrawn(r.printed.pages[static_cast<size_t>(p)],
                                  {e2e::DrawnPage{&drawn, r.geo.offsetX + shift, r.geo.offsetY}}, 32, pageName, 10, 5);
        // Nothing of the page's drawing off the paper.
        const rxtest::GrayPage::Box ink = drawn.InkBox();
        const int left = r.geo.offsetX + shift + ink.left, right = r.geo.offsetX + shift + ink.right;
        EXPECT_TRUE(left > 0 && right < r.printed.pages[static_cast<size_t>(p)].width)
            << pageName << ": the page's drawing reaches from x " << left << " to " << right << ", off the paper";
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, BindingMarginWithAPageList,
                         ::testing::Range(0, static_cast<int>(std::size(kMarginRows))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             const MarginRow& m = kMarginRows[info.param];
                             return std::string(std::string(m.pdl) == "pclxl" ? "PclXl" : "Pcl5e") + (m.nt4 ? "_Nt4" : "");
                         });

}  // namespace
