// Text downloaded as bitmap glyphs through a printer DC (the fonts page's
// download format set to bitmaps), read back by the interpreter: a font of
// more glyphs than its bitmap font header declares keeps every glyph.
#include <cstring>
#include <string>
#include <vector>

#include "printedpages.h"
#include "printer_fixture.h"
#include "pxltok.h"
#include "rx/winbase.h"

namespace {

constexpr int kColumns = 64;
constexpr int kPitch = 72;        // dots between glyphs, across and down
constexpr int kHeight = 60;       // the em height in dots
constexpr POINT kBlock = {60, 120};   // the text block on the page

// Draws count ideographs from U+4E00 in rows of kColumns, one glyph a cell.
void DrawIdeographs(HDC dc, int count, POINT at) {
    LOGFONTW lf{};
    lf.lfHeight = -kHeight;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::memcpy(lf.lfFaceName, u"WenQuanYi Micro Hei", sizeof(u"WenQuanYi Micro Hei"));
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_TOP | TA_LEFT);
    const std::vector<INT> dx(kColumns, kPitch);
    for (int first = 0; first < count; first += kColumns) {
        std::u16string row;
        for (int i = first; i < count && i < first + kColumns; ++i) row.push_back(static_cast<char16_t>(0x4E00 + i));
        ExtTextOutW(dc, at.x, at.y + first / kColumns * kPitch, 0, nullptr, row.c_str(), static_cast<UINT>(row.size()),
                    dx.data());
    }
    SelectObject(dc, old);
    DeleteObject(font);
}

// The engine's rendering of the block (gray, 0 black), the block at (0, 0).
rxtest::GrayPage EngineBlock(int count) {
    const SIZE size{kColumns * kPitch, (count + kColumns - 1) / kColumns * kPitch};
    return EngineGrayPage(size, [&](HDC dc) { DrawIdeographs(dc, count, POINT{0, 0}); });
}

// 1,025 distinct ideographs of one font, one more than the bitmap font
// header declares: all of them are downloaded into that one font, and the
// printer prints every one as the engine draws it.
TEST_F(XlPrinter, BitmapGlyphsBeyondTheHeadersCountArePrinted) {
    constexpr int kGlyphs = 1025;
    DRVDEVMODE dm = JobDevmode();
    dm.priv.lpGraphicsMode = 2;
    dm.priv.lpDLFontFormat = 1;   // bitmaps
    dm.dm.dmColor = DMCOLOR_MONOCHROME;
    HDC hdc = CreateDc(dm);
    ASSERT_NE(hdc, nullptr) << GetLastError();
    const POINT offset{GetDeviceCaps(hdc, PHYSICALOFFSETX), GetDeviceCaps(hdc, PHYSICALOFFSETY)};
    DOCINFOW di{sizeof(DOCINFOW), u"ideographs", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(hdc, &di), 0);
    ASSERT_GT(StartPage(hdc), 0);
    DrawIdeographs(hdc, kGlyphs, kBlock);
    ASSERT_GT(EndPage(hdc), 0);
    ASSERT_GT(EndDoc(hdc), 0);
    DeleteDC(hdc);

    const std::string job = Port();
    pxltok::Options o;
    o.inJob = true;
    const pxltok::Result r = pxltok::Tokenize(job, o);
    ASSERT_TRUE(r.ok()) << r.Errors();
    ASSERT_EQ(r.fonts.size(), 1u);
    const pxltok::Font& f = r.fonts.begin()->second;
    EXPECT_EQ(f.scaling, 254);
    EXPECT_EQ(f.chars, 1024);
    EXPECT_EQ(f.glyphs.size(), static_cast<size_t>(kGlyphs));
    EXPECT_EQ(r.All("BeginFontHeader").size(), 1u);

    RX_NEED_INTERPRETER();
    const std::string file = root_.path() + "/ideographs.prn";
    rxtest::WriteFile(file, job);
    const rxtest::PrintedJob printed = rxtest::PrintJob(file);
    ASSERT_TRUE(printed.accepted) << printed.report;
    ASSERT_EQ(printed.pages.size(), 1u);
    const rxtest::GrayPage& page = printed.pages[0];
    const rxtest::GrayPage drawn = EngineBlock(kGlyphs);
    ASSERT_GT(drawn.width, 0);
    const int dx = offset.x + kBlock.x, dy = offset.y + kBlock.y;
    const rxtest::ToneComparison c = rxtest::CompareTone(page, drawn, dx, dy, 16);
    EXPECT_LE(c.cellsOff, c.cells / 200) << c.Describe();
    // Glyph by glyph, the last ones (past the header's count) included.
    int missing = 0;
    for (int i = 0; i < kGlyphs; ++i) {
        const int x = i % kColumns * kPitch, y = i / kColumns * kPitch;
        const long want = drawn.Ink(x, y, x + kPitch, y + kPitch);
        const long got = page.Ink(dx + x, dy + y, dx + x + kPitch, dy + y + kPitch);
        if (want > 0 && (got < want * 8 / 10 || got > want * 12 / 10)) {
            ++missing;
            ADD_FAILURE() << "glyph " << i << " (U+" << std::hex << 0x4E00 + i << std::dec << "): " << got
                          << " dots of ink, the engine's " << want;
        }
        if (missing > 10) break;
    }
}

}  // namespace
