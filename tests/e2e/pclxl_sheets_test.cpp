// PCL XL jobs of the print command as a printer prints them, sheet by
// sheet: the copies the job asks for (the PJL header's quantity or copy
// count against each page's PageCopies), and the watermark on every
// logical page of a sheet laid out several pages to a sheet, in its
// density, read back by the independent interpreter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "commandrun.h"
#include "printcheck.h"
#include "printedpages.h"
#include "pxltok.h"
#include "rxtest.h"
#include "sample_document.h"

namespace {

using e2e::PageGeometry;

// ---- copies ---------------------------------------------------------------------------------------

// The copies a job asks for, sorted (the document sheet's default) or not.
struct CopiesCase {
    const char* mode;
    int copies;
    bool sorted;
};

class PclXlCopies : public ::testing::TestWithParam<CopiesCase> {
protected:
    rxtest::TempRoot root_;
};

// The value of a PJL line "@PJL SET NAME = n", or -1 when the job has none.
int PjlValue(const std::string& job, const std::string& name) {
    const std::string key = "@PJL SET " + name + " = ";
    const size_t at = job.find(key);
    return at == std::string::npos ? -1 : std::atoi(job.c_str() + at + key.size());
}

// The printer makes QTY sets of the job, and of each page its PageCopies
// (the PJL copy count where a page gives none): a sorted job asks for its
// copies once, as collated sets; an unsorted one as copies of each page
// (the PJL header's COPIES then agrees with them). The sheets printed are
// the pages times the copies either way.
TEST_P(PclXlCopies, EveryPageIsPrintedCopiesTimes) {
    const CopiesCase& c = GetParam();
    std::vector<std::string> args = {"--pdl", "pclxl", "--mode", c.mode, "--copies", std::to_string(c.copies)};
    if (!c.sorted) args.insert(args.end(), {"--set", "142=off"});
    const e2e::PrintedRun r = e2e::PrintAndRead(root_.path() + "/copies.prn", args);
    ASSERT_EQ(r.run.status, 0) << r.run.output;
    const int qty = PjlValue(r.job, "QTY"), pjlCopies = PjlValue(r.job, "COPIES");
    if (c.sorted) {
        EXPECT_EQ(qty, c.copies);
        EXPECT_EQ(pjlCopies, -1);
    } else {
        EXPECT_EQ(qty, -1);
        EXPECT_EQ(pjlCopies, c.copies);
    }
    pxltok::Options o;
    o.inJob = true;
    const pxltok::Result x = pxltok::Tokenize(r.job, o);
    ASSERT_TRUE(x.ok()) << x.Errors();
    const std::vector<const pxltok::Op*> ends = x.All("EndPage");
    ASSERT_EQ(ends.size(), static_cast<size_t>(rx::sample::kSamplePageCount));
    long copiesOfPages = 0;   // of one set
    for (const pxltok::Op* e : ends) {
        const int pageCopies = e->Has("PageCopies") ? static_cast<int>(e->Num("PageCopies"))
                                                    : (pjlCopies > 0 ? pjlCopies : 1);
        EXPECT_EQ(pageCopies, c.sorted ? 1 : c.copies) << "the page's copies";
        copiesOfPages += pageCopies;
    }
    if (!e2e::InterpreterThere()) return;
    ASSERT_TRUE(r.printed.accepted) << r.printed.report;
    // The interpreter makes each page's copies itself; the sets of the PJL
    // quantity are the printer's.
    const long printed = static_cast<long>(r.printed.pages.size());
    EXPECT_EQ(printed, copiesOfPages);
    const long sheets = (qty > 0 ? qty : 1) * printed;
    EXPECT_EQ(sheets, static_cast<long>(rx::sample::kSamplePageCount) * c.copies) << "sheets printed";
}

INSTANTIATE_TEST_SUITE_P(RasterAndVector, PclXlCopies,
                         ::testing::Values(CopiesCase{"raster", 1, true}, CopiesCase{"raster", 3, true},
                                           CopiesCase{"raster", 3, false}, CopiesCase{"vector", 1, false},
                                           CopiesCase{"vector", 3, true}, CopiesCase{"vector", 3, false}),
                         [](const ::testing::TestParamInfo<CopiesCase>& i) {
                             return std::string(i.param.mode) + std::to_string(i.param.copies) +
                                    (i.param.sorted ? "Sorted" : "Unsorted");
                         });

// ---- the watermark on every logical page --------------------------------------------------------

struct SheetCase {
    const char* mode;
    int pages;   // a sheet
    bool landscape;
};

class PclXlWatermarkSheets : public ::testing::TestWithParam<SheetCase> {
protected:
    rxtest::TempRoot root_;
};

// Where the logical pages of a sheet lie, as the renderer lays them out:
// the sheet (turned against the pages for 2 and 6 a sheet) cut into cells
// with a 1-dot frame and grid, each page (the whole paper) scaled into its
// cell and centred. Offsets of the sheet's printable area.
struct SheetLayout {
    bool sheetLandscape = false;
    int cols = 1, rows = 1;
    long scale = 10000;
    POINT origins[6] = {};   // of page p's printable area
};

SheetLayout LayOut(int pages, bool landscape, const PageGeometry& g) {
    SheetLayout l;
    const bool turned = pages == 2 || pages == 6;
    l.sheetLandscape = landscape != turned;
    // The paper and printable area of a portrait sheet.
    const long portraitW = std::min(g.width, g.height), portraitH = std::max(g.width, g.height);
    const long W = l.sheetLandscape ? portraitH : portraitW, H = l.sheetLandscape ? portraitW : portraitH;
    switch (pages) {
    case 2: l.cols = l.sheetLandscape ? 2 : 1, l.rows = l.sheetLandscape ? 1 : 2; break;
    case 4: l.cols = 2, l.rows = 2; break;
    case 6: l.cols = l.sheetLandscape ? 3 : 2, l.rows = l.sheetLandscape ? 2 : 3; break;
    default: break;
    }
    if (pages == 1) {
        l.origins[0] = l.origins[1] = POINT{0, 0};
        return l;
    }
    const long cw = (W - 1) / l.cols, ch = (H - 1) / l.rows, uw = cw - 1, uh = ch - 1;
    l.scale = std::min(uw * 10000 / g.paperWidth, uh * 10000 / g.paperHeight);
    const long iw = g.paperWidth * l.scale / 10000, ih = g.paperHeight * l.scale / 10000;
    for (int p = 0; p < pages && p < 6; ++p) {
        const long left = (p % l.cols) * cw + 1 + (uw - iw) / 2, top = (p / l.cols) * ch + 1 + (uh - ih) / 2;
        l.origins[p] = POINT{static_cast<LONG>(left + g.offsetX * l.scale / 10000),
                             static_cast<LONG>(top + g.offsetY * l.scale / 10000)};
    }
    return l;
}

// The watermark's letters laid over a page in the watermark's gray (it
// hides what lies under it: the default watermark prints over the page).
rxtest::GrayPage WithWatermark(const rxtest::GrayPage& page, const rxtest::GrayPage& text) {
    rxtest::GrayPage out = page;
    for (size_t i = 0; i < out.gray.size() && i < text.gray.size(); ++i)
        if (text.gray[i] == 0) out.gray[i] = static_cast<uint8_t>(e2e::kWatermarkGray);
    return out;
}

// The mean gray of the printed dots inside the watermark's letters where
// the page has no ink of its own, of a logical page placed at (x, y) at the
// scale; -1 when too few such dots.
double LetterGray(const rxtest::GrayPage& sheet, const rxtest::GrayPage& drawn, const rxtest::GrayPage& text, int x,
                  int y, double scale) {
    double sum = 0;
    long n = 0;
    const int step = 3;
    for (int ty = 0; ty < text.height; ty += step)
        for (int tx = 0; tx < text.width; tx += step) {
            if (text.At(tx, ty) != 0) continue;
            // Well inside a letter, and no ink of the page near it.
            bool inside = true;
            for (int d = -6; d <= 6 && inside; d += 6)
                inside = text.At(tx + d, ty) == 0 && text.At(tx, ty + d) == 0;
            if (!inside || drawn.Mean(tx - 8, ty - 8, tx + 9, ty + 9) < 254) continue;
            const int sx = x + static_cast<int>(tx * scale), sy = y + static_cast<int>(ty * scale);
            sum += sheet.Mean(sx - 1, sy - 1, sx + 2, sy + 2);
            ++n;
        }
    return n > 200 ? sum / n : -1;
}

// The default watermark ("CONFIDENTIAL" over the page) on every logical
// page of the sheet: each page printed where the layout puts it, at its
// scale, with the watermark's letters centred on it, whole, in the
// watermark's gray; compared tone over cells with the page the application
// drew with the watermark laid on it.
TEST_P(PclXlWatermarkSheets, WatermarkIsCentredOnEachPageWholeInItsGray) {
    const SheetCase& c = GetParam();
    std::vector<std::string> args = {"--pdl",         "pclxl", "--mode", c.mode,         "--nup",
                                     std::to_string(c.pages), "--orientation", c.landscape ? "landscape" : "portrait",
                                     "--set",         "501=on", "--set",  "502=CONFIDENTIAL"};
    const e2e::PrintedRun r = e2e::PrintAndRead(root_.path() + "/wm.prn", args);
    ASSERT_EQ(r.run.status, 0) << r.run.output;
    ASSERT_TRUE(r.geometry) << r.run.output;
    if (!e2e::InterpreterThere()) return;
    ASSERT_TRUE(r.printed.accepted) << r.printed.report;
    const PageGeometry& g = r.geo;
    const int n = rx::sample::kSamplePageCount;
    ASSERT_EQ(r.printed.pages.size(), c.pages == 1 ? static_cast<size_t>(n) : 1u) << r.printed.report;
    const bool raster = std::string(c.mode) == "raster";
    const SheetLayout l = LayOut(c.pages, c.landscape, g);
    const SIZE size{g.width, g.height};
    const rxtest::GrayPage text = e2e::WatermarkText(u"CONFIDENTIAL", u"ＭＳ Ｐゴシック", 72, 600, size);
    const double scale = l.scale / 10000.0;
    std::vector<rxtest::GrayPage> scaled, texts;
    // Raster output of a page at its size is the engine's one-bit page; a
    // page laid out smaller is drawn in colour and scaled.
    const bool oneBit = raster && c.pages == 1;
    for (int p = 0; p < n; ++p) {
        const rxtest::GrayPage marked = WithWatermark(e2e::EngineSamplePage(p, size, oneBit), text);
        scaled.push_back(c.pages == 1 ? marked : e2e::ScaledPage(marked, scale));
    }
    for (size_t s = 0; s < r.printed.pages.size(); ++s) {
        SCOPED_TRACE("sheet " + std::to_string(s + 1));
        // The paper comes out upright: a landscape sheet is turned back.
        const rxtest::GrayPage& paper = r.printed.pages[s];
        const rxtest::GrayPage sheet =
            l.sheetLandscape && paper.width < paper.height ? e2e::TurnedClockwise(paper) : paper;
        std::vector<e2e::DrawnPage> drawn;
        for (int p = 0; p < n; ++p) {
            if (c.pages == 1 && static_cast<size_t>(p) != s) continue;
            const int x = g.offsetX + l.origins[c.pages == 1 ? 0 : p].x, y = g.offsetY + l.origins[c.pages == 1 ? 0 : p].y;
            drawn.push_back(e2e::DrawnPage{&scaled[static_cast<size_t>(p)], x, y});
            const double gray = LetterGray(sheet, e2e::EngineSamplePage(p, size, oneBit), text, x, y, scale);
            std::printf("%s %d a sheet, %s, page %d: the watermark's letters print at gray %.0f\n", c.mode, c.pages,
                        c.landscape ? "landscape" : "portrait", p + 1, gray);
            EXPECT_NEAR(gray, e2e::kWatermarkGray, 40) << "page " << p + 1 << ": the watermark's letters in its gray";
        }
        e2e::ExpectPrintedAsDrawn(sheet, drawn, 32, "the sheet", 8, 3, 0.005);
    }
}

INSTANTIATE_TEST_SUITE_P(
    PagesASheet, PclXlWatermarkSheets,
    ::testing::Values(SheetCase{"vector", 1, false}, SheetCase{"vector", 2, false}, SheetCase{"vector", 4, false},
                      SheetCase{"vector", 6, false}, SheetCase{"vector", 1, true}, SheetCase{"vector", 2, true},
                      SheetCase{"vector", 4, true}, SheetCase{"vector", 6, true}, SheetCase{"raster", 1, false},
                      SheetCase{"raster", 2, false}, SheetCase{"raster", 2, true}),
    [](const ::testing::TestParamInfo<SheetCase>& i) {
        return std::string(i.param.mode) + std::to_string(i.param.pages) + (i.param.landscape ? "Landscape" : "Portrait");
    });

}  // namespace
