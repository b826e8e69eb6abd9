// Raster pages in bands: the PCL 5e renderer draws a raster page in bands
// (the printer's data value "RasterBandRows"; when it is not set, bands of
// at most 256 KB, 384 rows of a 600 dpi Letter page; 0 the page whole) and writes the page's text to PCL itself, once per page,
// at page coordinates under the application's clip. The job printed in
// bands must put on paper what the job of the page drawn whole puts there:
// both decoded with the tests' page decoder and compared dot for dot, with
// the same characters at the same places, for the sample document and a
// page of text across band edges, clipped to rectangles and regions,
// rotated, underlined, opaque, and under and over raster images and fills.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pcldecode.h"
#include "pclprinter.h"
#include "pcltokens.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/winspool.h"
#include "rxtest.h"
#include "sample_document.h"
#include "settings/country.h"
#include "settings/devmode.h"
#include "settings/optiondb.h"

namespace fs = std::filesystem;

namespace {

constexpr char16_t kPrinter[] = u"RX Band Printer";
constexpr char16_t kPort[] = u"C:\\out\\bands.prn";

HFONT Font(const char16_t* face, int height, int weight = FW_NORMAL, int escapement = 0, bool underline = false,
           bool strikeOut = false) {
    LOGFONTW lf{};
    lf.lfHeight = -height;
    lf.lfWeight = weight;
    lf.lfEscapement = escapement;
    lf.lfOrientation = escapement;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strikeOut;
    lf.lfCharSet = ANSI_CHARSET;
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
    return CreateFontIndirectW(&lf);
}

void Text(HDC dc, int x, int y, const std::u16string& s) { TextOutW(dc, x, y, s.c_str(), static_cast<int>(s.size())); }

// A page of text where bands meet (rows 384, 768, ... and every 100th
// row), under clips, turned, decorated, opaque, and among raster images
// and fills drawn before and after it.
void DrawTextPage(HDC dc) {
    // Large text across band edges, in three faces.
    const char16_t* faces[] = {u"Arial", u"Times New Roman", u"Courier New"};
    for (int i = 0; i < 3; ++i) {
        HGDIOBJ old = SelectObject(dc, Font(faces[i], 260 + 40 * i, i == 1 ? FW_BOLD : FW_NORMAL));
        Text(dc, 150, 380 + 520 * i, u"Band edge Wg" + std::u16string(1, char16_t(u'1' + i)));
        DeleteObject(SelectObject(dc, old));
    }
    // Small body text over many band edges.
    {
        HGDIOBJ old = SelectObject(dc, Font(u"Arial", 60));
        for (int y = 1900; y < 2400; y += 37) Text(dc, 200 + (y % 7) * 10, y, u"The quick brown fox jumps over the lazy dog.");
        DeleteObject(SelectObject(dc, old));
    }
    // An image, text over it, then a fill over part of the text.
    {
        struct {
            BITMAPINFOHEADER h;
        } info{{sizeof(BITMAPINFOHEADER), 64, 32, 1, 24, BI_RGB, 0, 0, 0, 0, 0}};
        std::vector<uint8_t> px(64 * 32 * 3);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) {
                uint8_t* p = &px[(static_cast<size_t>(y) * 64 + x) * 3];
                p[0] = static_cast<uint8_t>(x * 4);
                p[1] = static_cast<uint8_t>(y * 8);
                p[2] = static_cast<uint8_t>(255 - x * 3);
            }
        StretchDIBits(dc, 300, 2450, 2000, 700, 0, 0, 64, 32, px.data(), reinterpret_cast<BITMAPINFO*>(&info),
                      DIB_RGB_COLORS, SRCCOPY);
        HGDIOBJ old = SelectObject(dc, Font(u"Arial", 200, FW_BOLD));
        SetBkMode(dc, TRANSPARENT);
        Text(dc, 350, 2500, u"Over the image");
        SetTextColor(dc, RGB(255, 255, 255));
        Text(dc, 350, 2800, u"White text");
        SetTextColor(dc, RGB(0, 0, 0));
        RECT over{1200, 2560, 1700, 3000};
        FillRect(dc, &over, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
        DeleteObject(SelectObject(dc, old));
    }
    // Clipped text: a rectangle through the glyphs, then an elliptic region.
    {
        HGDIOBJ old = SelectObject(dc, Font(u"Times New Roman", 220));
        RECT r{400, 3300, 2300, 3420};
        ExtTextOutW(dc, 300, 3250, ETO_CLIPPED, &r, u"Clipped text", 12, nullptr);
        HRGN rgn = CreateEllipticRgn(2500, 3200, 4200, 3900);
        SelectClipRgn(dc, rgn);
        Text(dc, 2400, 3350, u"In an ellipse");
        SelectClipRgn(dc, nullptr);
        DeleteObject(rgn);
        IntersectClipRect(dc, 300, 3950, 1800, 4090);
        Text(dc, 300, 3900, u"Rectangle clip");
        SelectClipRgn(dc, nullptr);
        DeleteObject(SelectObject(dc, old));
    }
    // Turned text crossing many bands.
    for (int esc : {450, 900, 2700}) {
        HGDIOBJ old = SelectObject(dc, Font(u"Arial", 150, FW_NORMAL, esc));
        Text(dc, 2600 + esc / 3, 5600, u"Turned text");
        DeleteObject(SelectObject(dc, old));
    }
    // Underline and strike-out, opaque text over a hatch and over a fill.
    {
        HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 0));
        RECT h{200, 4300, 2300, 5200};
        FillRect(dc, &h, hatch);
        DeleteObject(hatch);
        HGDIOBJ old = SelectObject(dc, Font(u"Arial", 160, FW_NORMAL, 0, true, true));
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, RGB(255, 255, 255));
        Text(dc, 250, 4450, u"Opaque, underlined");
        SetBkMode(dc, TRANSPARENT);
        Text(dc, 250, 4850, u"Struck out");
        DeleteObject(SelectObject(dc, old));
        RECT black{200, 5300, 2300, 5700};
        FillRect(dc, &black, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        old = SelectObject(dc, Font(u"Courier New", 180, FW_BOLD));
        SetTextColor(dc, RGB(255, 255, 255));
        Text(dc, 250, 5380, u"On black");
        SetTextColor(dc, RGB(0, 0, 0));
        DeleteObject(SelectObject(dc, old));
    }
    // Text at the page's last rows.
    {
        HGDIOBJ old = SelectObject(dc, Font(u"Arial", 120));
        const int bottom = GetDeviceCaps(dc, VERTRES);
        Text(dc, 300, bottom - 100, u"Last rows of the page");
        DeleteObject(SelectObject(dc, old));
    }
}

class RasterBands : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(e2e::InstallPclPrinter(kPrinter, kPort));
    }

    // Sets the printer's raster band (rows, 0 the page whole), or removes
    // the value (the renderer's own band).
    void SetBandRows(std::optional<DWORD> rows) {
        WCHAR name[32] = {};
        std::memcpy(name, kPrinter, sizeof(kPrinter));
        PRINTER_DEFAULTSW pd{nullptr, nullptr, PRINTER_ALL_ACCESS};
        HANDLE h = nullptr;
        ASSERT_TRUE(OpenPrinterW(name, &h, &pd));
        WCHAR value[] = u"RasterBandRows";
        DWORD v = rows.value_or(0);
        const DWORD err = rows ? SetPrinterDataW(h, value, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v)
                               : DeletePrinterDataW(h, value);
        EXPECT_TRUE(err == ERROR_SUCCESS || (!rows && err == ERROR_FILE_NOT_FOUND)) << err;
        ClosePrinter(h);
    }

    // The driver's default DEVMODE for PCL 5e raster output at 600 dpi.
    DRVDEVMODE Devmode() {
        return e2e::PclDevmode(kPrinter, false);
    }

    // Prints a document with the band setting and returns the job's bytes.
    template <typename Print>
    std::string PrintJob(std::optional<DWORD> rows, Print print) {
        SetBandRows(rows);
        DRVDEVMODE dm = Devmode();
        HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, &dm.dm);
        EXPECT_NE(dc, nullptr) << "error " << GetLastError();
        if (!dc) return {};
        EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 1);
        EXPECT_TRUE(print(dc));
        EXPECT_TRUE(DeleteDC(dc));
        const std::string file = rx::MapPath(std::u16string_view(kPort));
        return fs::exists(file) ? rxtest::ReadFile(file) : std::string();
    }

    // The jobs of the document printed whole and in bands put the same
    // dots and characters on paper; the banded jobs send more raster blocks.
    template <typename Print>
    void ExpectBandsPrintThePageWhole(Print print, size_t pages) {
        const std::string whole = PrintJob(DWORD{0}, print);
        const pcldec::Job a = pcldec::Decode(whole, 600);
        ASSERT_TRUE(a.errors.empty()) << a.errors.front();
        ASSERT_EQ(a.pages.size(), pages);
        const pcltok::Scan sa = pcltok::ScanJob(whole);
        for (std::optional<DWORD> rows : {std::optional<DWORD>(), std::optional<DWORD>(100), std::optional<DWORD>(1000)}) {
            SCOPED_TRACE(rows ? std::to_string(*rows) + " rows" : std::string("the renderer's band"));
            const std::string banded = PrintJob(rows, print);
            const pcltok::Scan sb = pcltok::ScanJob(banded);
            EXPECT_TRUE(sb.errors.empty()) << pcltok::Summary(sb);
            EXPECT_TRUE(sb.notes.empty()) << pcltok::Summary(sb);
            EXPECT_GT(sb.rasterGraphics, sa.rasterGraphics);
            EXPECT_EQ(sb.formFeeds, sa.formFeeds);
            const pcldec::Job b = pcldec::Decode(banded, 600);
            ASSERT_TRUE(b.errors.empty()) << b.errors.front();
            ASSERT_EQ(b.pages.size(), pages);
            for (size_t p = 0; p < pages; ++p) {
                SCOPED_TRACE("page " + std::to_string(p + 1));
                const pcldec::Page& pa = a.pages[p];
                const pcldec::Page& pb = b.pages[p];
                ASSERT_EQ(pb.ink.width, pa.ink.width);
                ASSERT_EQ(pb.ink.height, pa.ink.height);
                long differ = 0, ink = 0;
                for (size_t i = 0; i < pa.ink.dots.size(); ++i) {
                    differ += pa.ink.dots[i] != pb.ink.dots[i];
                    ink += pa.ink.dots[i];
                }
                EXPECT_GT(ink, 0);
                EXPECT_EQ(differ, 0) << "of " << ink << " dots of ink";
                // Every character once, where the page drawn whole has it
                // (characters the renderer writes to PCL itself).
                ASSERT_EQ(pb.glyphs.size(), pa.glyphs.size());
                for (size_t g = 0; g < pa.glyphs.size(); ++g) {
                    EXPECT_EQ(pb.glyphs[g].font, pa.glyphs[g].font) << g;
                    EXPECT_EQ(pb.glyphs[g].code, pa.glyphs[g].code) << g;
                    EXPECT_EQ(pb.glyphs[g].label, pa.glyphs[g].label) << g;
                    EXPECT_EQ(pb.glyphs[g].at.x, pa.glyphs[g].at.x) << g;
                    EXPECT_EQ(pb.glyphs[g].at.y, pa.glyphs[g].at.y) << g;
                }
            }
        }
        SetBandRows(std::nullopt);
    }

    rxtest::TempRoot root_;
};

TEST_F(RasterBands, SampleDocumentPrintsAsThePageWhole) {
    ExpectBandsPrintThePageWhole([](HDC dc) { return rx::sample::PrintSampleDocument(dc, u"Sample") != FALSE; },
                                 rx::sample::kSamplePageCount);
}

TEST_F(RasterBands, TextAcrossBandsClippedAndTurnedPrintsAsThePageWhole) {
    ExpectBandsPrintThePageWhole(
        [](HDC dc) {
            DOCINFOW di{sizeof(DOCINFOW), u"bands", nullptr, nullptr, 0};
            if (StartDocW(dc, &di) <= 0 || StartPage(dc) <= 0) return false;
            DrawTextPage(dc);
            if (EndPage(dc) <= 0 || StartPage(dc) <= 0) return false;
            // The same page again, one band lower: other glyphs meet the edges.
            SetViewportOrgEx(dc, 0, 77, nullptr);
            DrawTextPage(dc);
            return EndPage(dc) > 0 && EndDoc(dc) > 0;
        },
        2);
}

}  // namespace
