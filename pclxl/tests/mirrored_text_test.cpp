// Mirrored text as an application draws it: in the advanced graphics mode a
// mapping that turns an axis over mirrors the text, and the printer prints
// it mirrored. Each job is read back by the interpreter and compared with
// the engine's own page, and each mirrored line with the upright line turned
// over its axis.
#include <cstring>
#include <string>

#include "printedpages.h"
#include "printer_fixture.h"
#include "pxltok.h"
#include "rx/graphicsmode.h"
#include "rx/winbase.h"

namespace {

constexpr int kEm = 200;                  // dots to the em
constexpr const char16_t kText[] = u"FRP 4J";   // no glyph alike turned over
constexpr SIZE kDrawn{4200, 2000};        // the part of the page drawn on

// The lines, top-aligned, in bands of rows of their own (printable-area
// dots): upright; turned left to right (drawn at 300 from a right edge at
// 4000, so it runs leftwards from 3700); turned top to bottom (drawn at 600
// from a bottom edge at 2400: its top at 1800, the glyphs hanging upwards).
struct Band {
    const char* name;
    int y0, y1;
    bool leftRight, topBottom;
};
constexpr Band kBands[] = {
    {"upright", 250, 650, false, false},
    {"turned left to right", 850, 1250, true, false},
    {"turned top to bottom", 1350, 1850, false, true},
};

void DrawLines(HDC dc) {
    LOGFONTW lf{};
    lf.lfHeight = -kEm;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::memcpy(lf.lfFaceName, u"DejaVu Sans", sizeof(u"DejaVu Sans"));
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_TOP | TA_LEFT);
    const int n = static_cast<int>(std::char_traits<char16_t>::length(kText));
    TextOutW(dc, 300, 300, kText, n);
    const int saved = SaveDC(dc);
    SetGraphicsMode(dc, GM_ADVANCED);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportExtEx(dc, 1, 1, nullptr);
    SetWindowExtEx(dc, -1, 1, nullptr);
    SetViewportOrgEx(dc, 4000, 0, nullptr);
    TextOutW(dc, 300, 900, kText, n);
    SetWindowExtEx(dc, 1, -1, nullptr);
    SetViewportOrgEx(dc, 0, 2400, nullptr);
    TextOutW(dc, 300, 600, kText, n);
    RestoreDC(dc, saved);
    SelectObject(dc, old);
    DeleteObject(font);
}

// The ink box of the dots inside a band of rows, in page coordinates.
rxtest::GrayPage::Box InkIn(const rxtest::GrayPage& page, int x0, int y0, int x1, int y1) {
    rxtest::GrayPage::Box b = page.Cut(x0, y0, x1, y1).InkBox();
    if (!b.Empty()) b.left += x0, b.right += x0, b.top += y0, b.bottom += y0;
    return b;
}

// Every mirrored line is the upright one turned over its axis (not turned
// half round); `dx`, `dy` place the drawn area on the page.
void ExpectMirroredLines(const rxtest::GrayPage& page, int dx, int dy) {
    const rxtest::GrayPage upright =
        page.Cut(InkIn(page, dx, dy + kBands[0].y0, dx + kDrawn.cx, dy + kBands[0].y1));
    ASSERT_GT(upright.width, 500);
    ASSERT_GT(upright.height, 100);
    for (size_t i = 1; i < std::size(kBands); ++i) {
        const Band& b = kBands[i];
        SCOPED_TRACE(b.name);
        const rxtest::GrayPage::Box box = InkIn(page, dx, dy + b.y0, dx + kDrawn.cx, dy + b.y1);
        ASSERT_FALSE(box.Empty());
        const rxtest::GrayPage line = page.Cut(box);
        EXPECT_NEAR(line.width, upright.width, 4);
        EXPECT_NEAR(line.height, upright.height, 4);
        if (b.leftRight) EXPECT_LE(box.right, dx + 3700 + 3);   // runs leftwards from its start
        if (b.topBottom) EXPECT_LE(box.bottom, dy + 1800 + 3);  // hangs up from its top
        const rxtest::ToneComparison over =
            rxtest::CompareTone(line, upright.Flipped(b.leftRight, b.topBottom), 0, 0, 8);
        const rxtest::ToneComparison round = rxtest::CompareTone(line, upright.Flipped(true, true), 0, 0, 8);
        EXPECT_LE(over.cellsOff, over.cells / 50) << "turned over: " << over.Describe();
        EXPECT_GT(round.cellsOff, round.cells / 10) << "turned half round: " << round.Describe();
    }
}

// The engine's own page turns the lines over as the printer must.
TEST(XlMirroredDcText, TheEnginesPageMirrorsTheLines) {
    const rxtest::GrayPage drawn = EngineGrayPage(kDrawn, DrawLines);
    ASSERT_EQ(drawn.width, kDrawn.cx);
    ExpectMirroredLines(drawn, 0, 0);
}

// The lines printed in vector output with the font downloaded as outlines
// (the mirrored font as a negative character scale) and as bitmaps (the
// glyphs drawn mirrored), and in raster output.
TEST_F(XlPrinter, MirroredTextPrintsAsTheApplicationDrewIt) {
    struct Case {
        const char* name;
        BYTE graphicsMode;   // 1 raster, 2 vector
        BYTE fontFormat;     // 1 bitmaps, 2 outlines
        bool outline;
    };
    const Case cases[] = {
        {"vector, outline font", 2, 2, true},
        {"vector, bitmap font", 2, 1, false},
        {"raster", 1, 2, false},
    };
    const rxtest::GrayPage drawn = EngineGrayPage(kDrawn, DrawLines);
    ASSERT_EQ(drawn.width, kDrawn.cx);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DRVDEVMODE dm = JobDevmode();
        dm.priv.lpGraphicsMode = c.graphicsMode;
        dm.priv.lpDLFontFormat = c.fontFormat;
        dm.dm.dmColor = DMCOLOR_MONOCHROME;
        HDC hdc = CreateDc(dm);
        ASSERT_NE(hdc, nullptr) << GetLastError();
        ASSERT_EQ(GetDeviceCaps(hdc, LOGPIXELSX), 600);
        const POINT offset{GetDeviceCaps(hdc, PHYSICALOFFSETX), GetDeviceCaps(hdc, PHYSICALOFFSETY)};
        DOCINFOW di{sizeof(DOCINFOW), u"mirrored", nullptr, nullptr, 0};
        ASSERT_GT(StartDocW(hdc, &di), 0);
        ASSERT_GT(StartPage(hdc), 0);
        DrawLines(hdc);
        ASSERT_GT(EndPage(hdc), 0);
        ASSERT_GT(EndDoc(hdc), 0);
        DeleteDC(hdc);

        const std::string job = Port();
        pxltok::Options o;
        o.inJob = true;
        const pxltok::Result r = pxltok::Tokenize(job, o);
        ASSERT_TRUE(r.ok()) << r.Errors();
        if (c.graphicsMode == 2) {
            // The text goes as text: one run per line.
            EXPECT_EQ(r.All("Text").size(), 3u);
            bool negative = false;
            for (const pxltok::Op* op : r.All("SetCharScale")) negative = negative || op->Num("CharScale", 0) < 0;
            EXPECT_EQ(negative, c.outline) << "a negative character scale only for the outline font";
        }

        RX_NEED_INTERPRETER();
        const std::string file = root_.path() + "/mirrored.prn";
        rxtest::WriteFile(file, job);
        const rxtest::PrintedJob printed = rxtest::PrintJob(file);
        ASSERT_TRUE(printed.accepted) << printed.report;
        ASSERT_EQ(printed.pages.size(), 1u);
        const rxtest::GrayPage& page = printed.pages[0];
        const rxtest::ToneComparison tone = rxtest::CompareTone(page, drawn, offset.x, offset.y, 16);
        EXPECT_LE(tone.cellsOff, tone.cells / 500) << tone.Describe();
        ExpectMirroredLines(page, offset.x, offset.y);
    }
}

}  // namespace
