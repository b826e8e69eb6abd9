// Mirrored fonts as a printer prints them: the text of a font whose
// transform turns it over (left to right, or top to bottom) is read back by
// the independent interpreter, glyph against the upright font's glyph.
#include <algorithm>
#include <string>

#include "printedpages.h"
#include "rxtest.h"
#include "texthost.h"

namespace xltext {
namespace {

class XlMirroredText : public Host {};

// [x0, x1) x [y0, y1) of a page.
rxtest::GrayPage Cut(const rxtest::GrayPage& page, const rxtest::GrayPage::Box& b) {
    rxtest::GrayPage out;
    out.width = b.right - b.left;
    out.height = b.bottom - b.top;
    out.gray.resize(static_cast<size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) out.gray[static_cast<size_t>(y) * out.width + x] = page.At(b.left + x, b.top + y);
    return out;
}

// The page turned over its vertical axis (left to right) or its horizontal one.
rxtest::GrayPage Flipped(const rxtest::GrayPage& page, bool leftRight, bool topBottom) {
    rxtest::GrayPage out = page;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            out.gray[static_cast<size_t>(y) * page.width + x] =
                page.At(leftRight ? page.width - 1 - x : x, topBottom ? page.height - 1 - y : y);
    return out;
}

// The ink box of the dots inside a band of rows.
rxtest::GrayPage::Box InkIn(const rxtest::GrayPage& page, int y0, int y1) {
    rxtest::GrayPage::Box b{page.width, y1, 0, y0};
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < page.width; ++x)
            if (page.At(x, y) < 128) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x + 1);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y + 1);
            }
    return b;
}

// An "F" (no symmetry across either axis) of an upright font, of one
// mirrored left to right and of one mirrored top to bottom, each in a band
// of its own on one page: the printer prints the mirrored glyphs as the
// upright one turned over that axis, not turned half round.
TEST_F(XlMirroredText, MirroredFontsPrintTurnedOverNotRound) {
    RX_NEED_INTERPRETER();
    const double k = 400.0 / 2048;   // 400 dots to the em of DejaVu Sans
    const FLOATL m = static_cast<FLOATL>(k);
    struct Case {
        const char* name;
        XFORML x;
        POINTL at;   // the glyph origin: the mirrored glyphs lie left of it or below it
        bool leftRight, topBottom;
    };
    const Case cases[] = {
        {"upright", {m, 0, 0, m, 0, 0}, {1200, 800}, false, false},
        {"mirrored left to right", {-m, 0, 0, m, 0, 0}, {1600, 1800}, true, false},
        {"mirrored top to bottom", {m, 0, 0, -m, 0, 0}, {1200, 2200}, false, true},
    };
    XLPAGEREC page{};
    page.wFlags = 0x03;   // orientation, media size
    page.sMediaSize = -1;
    page.sPaper = 1;      // letter
    page.sPxlOrientation = -1;
    page.sMediaSource = -1;
    page.sOrientation = 1;
    page.bValid = 1;
    ASSERT_TRUE(xl_BeginSession(pdev.get()));
    ASSERT_TRUE(xl_BeginPage(pdev.get(), &page));
    std::vector<rx::gdi::FontPtr> fonts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fonts.push_back(FontWithMatrix(kSans, c.x));
        ASSERT_TRUE(fonts.back());
        auto str = Str(fonts.back().get(), u"F", c.at);
        ASSERT_TRUE(Run(fonts.back().get(), str.get()));
    }
    ASSERT_TRUE(xl_FormFeed(pdev.get()));
    ASSERT_TRUE(xl_EndSession(pdev.get()));
    const std::string job = Take();
    const pxltok::Result r = pxltok::Tokenize(job);
    ASSERT_TRUE(r.ok()) << r.Errors();

    rxtest::TempRoot root;
    const std::string file = root.path() + "/mirrored.prn";
    rxtest::WriteFile(file, job);
    const rxtest::PrintedJob printed = rxtest::PrintJob(file);
    ASSERT_TRUE(printed.accepted) << printed.report;
    ASSERT_EQ(printed.pages.size(), 1u);
    const rxtest::GrayPage& sheet = printed.pages[0];
    // Each glyph alone in its band of rows.
    const int bands[][2] = {{400, 900}, {1400, 1900}, {2100, 2700}};
    const rxtest::GrayPage upright = Cut(sheet, InkIn(sheet, bands[0][0], bands[0][1]));
    ASSERT_GT(upright.width, 100);
    ASSERT_GT(upright.height, 200);
    for (size_t i = 1; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const rxtest::GrayPage::Box box = InkIn(sheet, bands[i][0], bands[i][1]);
        ASSERT_FALSE(box.Empty());
        const rxtest::GrayPage glyph = Cut(sheet, box);
        EXPECT_NEAR(glyph.width, upright.width, 3);
        EXPECT_NEAR(glyph.height, upright.height, 3);
        // Where it lies: left of its origin when mirrored left to right,
        // below the baseline when mirrored top to bottom.
        if (c.leftRight) EXPECT_LE(box.right, c.at.x + 3);
        if (c.topBottom) EXPECT_GE(box.top, c.at.y - 3);
        const rxtest::ToneComparison over = rxtest::CompareTone(glyph, Flipped(upright, c.leftRight, c.topBottom), 0, 0, 8);
        const rxtest::ToneComparison round = rxtest::CompareTone(glyph, Flipped(upright, true, true), 0, 0, 8);
        EXPECT_LE(over.cellsOff, over.cells / 50) << "turned over: " << over.Describe();
        EXPECT_GT(round.cellsOff, round.cells / 10) << "turned half round: " << round.Describe();
    }
}

}  // namespace
}  // namespace xltext
