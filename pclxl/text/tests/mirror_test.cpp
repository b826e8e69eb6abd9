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

// The ink box of the dots inside a band of rows, in page coordinates.
rxtest::GrayPage::Box InkIn(const rxtest::GrayPage& page, int y0, int y1) {
    rxtest::GrayPage::Box b = page.Cut(0, y0, page.width, y1).InkBox();
    if (!b.Empty()) b.top += y0, b.bottom += y0;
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
    const rxtest::GrayPage upright = sheet.Cut(InkIn(sheet, bands[0][0], bands[0][1]));
    ASSERT_GT(upright.width, 100);
    ASSERT_GT(upright.height, 200);
    for (size_t i = 1; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const rxtest::GrayPage::Box box = InkIn(sheet, bands[i][0], bands[i][1]);
        ASSERT_FALSE(box.Empty());
        const rxtest::GrayPage glyph = sheet.Cut(box);
        EXPECT_NEAR(glyph.width, upright.width, 3);
        EXPECT_NEAR(glyph.height, upright.height, 3);
        // Where it lies: left of its origin when mirrored left to right,
        // below the baseline when mirrored top to bottom.
        if (c.leftRight) EXPECT_LE(box.right, c.at.x + 3);
        if (c.topBottom) EXPECT_GE(box.top, c.at.y - 3);
        const rxtest::ToneComparison over = rxtest::CompareTone(glyph, upright.Flipped(c.leftRight, c.topBottom), 0, 0, 8);
        const rxtest::ToneComparison round = rxtest::CompareTone(glyph, upright.Flipped(true, true), 0, 0, 8);
        EXPECT_LE(over.cellsOff, over.cells / 50) << "turned over: " << over.Describe();
        EXPECT_GT(round.cellsOff, round.cells / 10) << "turned half round: " << round.Describe();
    }
}

}  // namespace
}  // namespace xltext
