// Solid fills printed in raster and vector mode, and a gradient in raster
// mode, through a printer DC of the graphics library with the PCL 5e
// renderer, the job decoded with the tests' own page decoder and measured
// as a printer would put it on paper: each fill's mean ink against the
// colour's luminance, no stripes of solid ink or paper in a middle gray, a
// gradient without steps, and an image halftoned with the cells the
// renderer asks for. In vector mode the fills arrive as downloaded
// patterns, selected for HP-GL/2 polygons and PCL rectangles. Raster
// operations on the raster page print as the engine draws them on a one-bit
// bitmap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pcldecode.h"
#include "pclprinter.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/winspool.h"
#include "rxtest.h"
#include "settings/country.h"
#include "settings/devmode.h"
#include "settings/optiondb.h"

namespace fs = std::filesystem;

namespace {

constexpr char16_t kPrinter[] = u"RX Fill Printer";
constexpr char16_t kPort[] = u"C:\\out\\fills.prn";

// Where things go on the page, in device pixels at 600 dpi.
constexpr int kMarker = 100, kMarkerSide = 64;  // a black square to register the decoded page
constexpr int kBox = 300, kPitch = 360, kInset = 40;
constexpr int kTop = 300, kColumns = 6;         // three colours a row, each by FillRect and by a path
constexpr int kGradientTop = 3400, kGradientWidth = 3072, kGradientHeight = 256;

struct Fill {
    const char* name;
    int stock;  // a stock brush, or -1 for the colour
    COLORREF color;
};

const Fill kFills[] = {
    {"WHITE_BRUSH", WHITE_BRUSH, RGB(255, 255, 255)},
    {"LTGRAY_BRUSH", LTGRAY_BRUSH, RGB(192, 192, 192)},
    {"GRAY_BRUSH", GRAY_BRUSH, RGB(128, 128, 128)},
    {"DKGRAY_BRUSH", DKGRAY_BRUSH, RGB(64, 64, 64)},
    {"BLACK_BRUSH", BLACK_BRUSH, RGB(0, 0, 0)},
    {"red", -1, RGB(255, 0, 0)},
    {"green", -1, RGB(0, 255, 0)},
    {"blue", -1, RGB(0, 0, 255)},
    {"cyan", -1, RGB(0, 255, 255)},
    {"magenta", -1, RGB(255, 0, 255)},
    {"yellow", -1, RGB(255, 255, 0)},
    {"sample yellow pie", -1, RGB(255, 220, 0)},
    {"sample cyan text fill", -1, RGB(0, 200, 200)},
    {"sample dark blue", -1, RGB(0, 0, 128)},
    {"sample dark red", -1, RGB(128, 0, 0)},
    {"sample green", -1, RGB(0, 160, 0)},
    {"sample hatch blue", -1, RGB(0, 0, 160)},
    {"gray 100", -1, RGB(100, 100, 100)},
    {"gray 160", -1, RGB(160, 160, 160)},
};

double Luminance(COLORREF c) { return 0.299 * GetRValue(c) + 0.587 * GetGValue(c) + 0.114 * GetBValue(c); }

RECT BoxOf(size_t fill, bool path) {
    const int slot = static_cast<int>(fill) * 2 + (path ? 1 : 0);
    const int x = kMarker + (slot % kColumns) * kPitch, y = kTop + (slot / kColumns) * kPitch;
    return RECT{x, y, x + kBox, y + kBox};
}

class FillTone : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(e2e::InstallPclPrinter(kPrinter, kPort));
    }

    // The driver's default DEVMODE for PCL 5e raster (or vector) output at
    // 600 dpi, with the halftone setting (private byte 779: 1, 4 or the
    // default 5 give the renderer's halftone modes 0, 2 and 1, which ask the
    // engine for 2 x 2, 4 x 4 and 8 x 8 halftone cells).
    DRVDEVMODE Devmode(BYTE halftone, bool vector) {
        DRVDEVMODE dm = e2e::PclDevmode(kPrinter, vector);
        if (halftone) dm.priv.bSetting779 = halftone;
        return dm;
    }

    // Prints one page: the registration marker and what draw draws; returns
    // the decoded job.
    template <typename Draw>
    pcldec::Job PrintPage(BYTE halftone, Draw draw, bool vector = false) {
        DRVDEVMODE dm = Devmode(halftone, vector);
        HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, &dm.dm);
        EXPECT_NE(dc, nullptr) << "error " << GetLastError();
        if (!dc) return {};
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 600);
        // Raster mode draws into a 1-bit surface; vector mode takes colours.
        EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), vector ? 24 : 1);
        // The engine answers the raster capabilities, not the renderer's empty flRaster.
        const int caps = GetDeviceCaps(dc, RASTERCAPS);
        EXPECT_EQ(caps & (RC_BITBLT | RC_STRETCHBLT | RC_STRETCHDIB | RC_DIBTODEV),
                  RC_BITBLT | RC_STRETCHBLT | RC_STRETCHDIB | RC_DIBTODEV);

        DOCINFOW di{sizeof(DOCINFOW), u"fills", nullptr, nullptr, 0};
        EXPECT_GT(StartDocW(dc, &di), 0);
        EXPECT_GT(StartPage(dc), 0);
        RECT marker{kMarker, kMarker, kMarker + kMarkerSide, kMarker + kMarkerSide};
        FillRect(dc, &marker, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        draw(dc);
        EXPECT_GT(EndPage(dc), 0);
        EXPECT_GT(EndDoc(dc), 0);
        EXPECT_TRUE(DeleteDC(dc));

        const std::string file = rx::MapPath(std::u16string_view(kPort));
        EXPECT_TRUE(fs::exists(file));
        const std::string job = fs::exists(file) ? rxtest::ReadFile(file) : std::string();
        return pcldec::Decode(job, 600);
    }

    // The page of fills and the gradient.
    pcldec::Job PrintFills(bool vector) {
        return PrintPage(0, [](HDC dc) {
            HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
            for (size_t i = 0; i < std::size(kFills); ++i) {
                const Fill& f = kFills[i];
                HBRUSH b = f.stock >= 0 ? static_cast<HBRUSH>(GetStockObject(f.stock)) : CreateSolidBrush(f.color);
                RECT r = BoxOf(i, false);
                FillRect(dc, &r, b);
                // The path fill: a null pen's rectangle leaves out the right and bottom edges.
                RECT p = BoxOf(i, true);
                HGDIOBJ old = SelectObject(dc, b);
                Rectangle(dc, p.left, p.top, p.right + 1, p.bottom + 1);
                SelectObject(dc, old);
                if (f.stock < 0) DeleteObject(b);
            }
            SelectObject(dc, oldPen);
            TRIVERTEX v[2] = {{kMarker, kGradientTop, 0xFF00, 0, 0, 0},
                              {kMarker + kGradientWidth, kGradientTop + kGradientHeight, 0, 0, 0xFF00, 0}};
            GRADIENT_RECT g{0, 1};
            EXPECT_TRUE(GradientFill(dc, v, 2, &g, 1, GRADIENT_FILL_RECT_H));
        }, vector);
    }

    rxtest::TempRoot root_;
};

// The decoded page's position of device pixel (0, 0): the marker's top-left corner.
bool Register(const pcldec::Bitmap& p, int& dx, int& dy) {
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.Ink(x, y)) {
                dx = x - kMarker;
                dy = y - kMarker;
                return true;
            }
    return false;
}

// Groups of ink pixels joined at their edges inside r (page coordinates).
int InkClusters(const pcldec::Bitmap& p, RECT r) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    std::vector<uint8_t> seen(static_cast<size_t>(w) * static_cast<size_t>(h));
    std::vector<std::pair<int, int>> stack;
    int clusters = 0;
    auto ink = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && p.Ink(r.left + x, r.top + y); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!ink(x, y) || seen[static_cast<size_t>(y) * w + x]) continue;
            ++clusters;
            seen[static_cast<size_t>(y) * w + x] = 1;
            stack.push_back({x, y});
            while (!stack.empty()) {
                auto [cx, cy] = stack.back();
                stack.pop_back();
                for (auto [nx, ny] : {std::pair{cx + 1, cy}, {cx - 1, cy}, {cx, cy + 1}, {cx, cy - 1}}) {
                    if (!ink(nx, ny) || seen[static_cast<size_t>(ny) * w + nx]) continue;
                    seen[static_cast<size_t>(ny) * w + nx] = 1;
                    stack.push_back({nx, ny});
                }
            }
        }
    return clusters;
}

// The fills of the page, measured: the marker is a solid black square, each
// fill's mean ink is the colour's luminance, and a middle gray is a pattern
// in every row (no stripes of solid ink or paper).
void ExpectFillsPrintTheirLuminance(const pcldec::Bitmap& page, int dx, int dy) {
    long markerInk = 0;
    for (int y = 0; y < kMarkerSide; ++y)
        for (int x = 0; x < kMarkerSide; ++x) markerInk += page.Ink(kMarker + dx + x, kMarker + dy + y);
    EXPECT_EQ(markerInk, kMarkerSide * kMarkerSide);

    for (size_t i = 0; i < std::size(kFills); ++i) {
        for (bool path : {false, true}) {
            const Fill& f = kFills[i];
            SCOPED_TRACE(std::string(f.name) + (path ? " (path fill)" : " (FillRect)"));
            const RECT r = BoxOf(i, path);
            long ink = 0, n = 0;
            int solidRows = 0;
            for (int y = r.top + kInset; y < r.bottom - kInset; ++y) {
                long rowInk = 0, w = 0;
                for (int x = r.left + kInset; x < r.right - kInset; ++x, ++w) rowInk += page.Ink(x + dx, y + dy);
                ink += rowInk;
                n += w;
                solidRows += rowInk == 0 || rowInk == w;
            }
            const double want = 1.0 - Luminance(f.color) / 255.0;
            EXPECT_NEAR(static_cast<double>(ink) / n, want, 0.04);
            // A middle gray is a pattern in every row: no stripes of solid ink or paper.
            const double lum = Luminance(f.color);
            if (lum > 85 && lum < 170) {
                EXPECT_EQ(solidRows, 0);
            }
        }
    }
}

}  // namespace

TEST_F(FillTone, RasterFillsPrintTheirLuminance) {
    pcldec::Job job = PrintFills(false);
    ASSERT_TRUE(job.errors.empty()) << job.errors[0];
    ASSERT_EQ(job.pages.size(), 1u);
    const pcldec::Bitmap& page = job.pages[0].ink;
    int dx = 0, dy = 0;
    ASSERT_TRUE(Register(page, dx, dy));
    ExpectFillsPrintTheirLuminance(page, dx, dy);

    // The gradient from red (luminance 76) to blue (29): strips of 96 columns
    // follow the luminance of their middle and never step back.
    double previous = 0;
    for (int strip = 0; strip < kGradientWidth / 96; ++strip) {
        long ink = 0, n = 0;
        for (int y = kGradientTop + 16; y < kGradientTop + kGradientHeight - 16; ++y)
            for (int x = kMarker + strip * 96; x < kMarker + strip * 96 + 96; ++x, ++n) ink += page.Ink(x + dx, y + dy);
        const double t = (strip * 96 + 47.5) / kGradientWidth;
        const double lum = 0.299 * 255 * (1 - t) + 0.114 * 255 * t;
        const double share = static_cast<double>(ink) / n;
        EXPECT_NEAR(share, 1.0 - lum / 255.0, 0.02) << "strip " << strip;
        EXPECT_GE(share, previous - 0.01) << "strip " << strip;
        previous = share;
    }
}

// In vector mode the same fills come as downloaded patterns (HP-GL/2 fill
// type 22 for the paths, PCL's current pattern for the rectangles); the
// decoder tiles them as the printer does.
TEST_F(FillTone, VectorFillsPrintTheirLuminance) {
    pcldec::Job job = PrintFills(true);
    ASSERT_TRUE(job.errors.empty()) << job.errors[0];
    ASSERT_EQ(job.pages.size(), 1u);
    const pcldec::Bitmap& page = job.pages[0].ink;
    int dx = 0, dy = 0;
    ASSERT_TRUE(Register(page, dx, dy));
    ExpectFillsPrintTheirLuminance(page, dx, dy);
}

// An image printed in raster mode is halftoned with the cells the renderer
// asks for in GDIINFO.ulHTPatternSize: a light gray (a quarter of ink) is one
// dot per cell, so the number of dots follows the cell size.
TEST_F(FillTone, RasterImageHalftoneFollowsTheRendererPatternSize) {
    struct Case {
        BYTE setting;  // private byte 779
        int cell;
    } const cases[] = {{1, 2}, {4, 4}, {5, 8}};
    constexpr int kSide = 512, kMeasure = 384;
    for (const Case& c : cases) {
        SCOPED_TRACE("setting " + std::to_string(c.setting));
        pcldec::Job job = PrintPage(c.setting, [&](HDC dc) {
            // An 8 x 8 24-bit DIB of gray 191, stretched over a square.
            BITMAPINFO bi{};
            bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            bi.bmiHeader.biWidth = 8;
            bi.bmiHeader.biHeight = 8;
            bi.bmiHeader.biPlanes = 1;
            bi.bmiHeader.biBitCount = 24;
            bi.bmiHeader.biCompression = BI_RGB;
            std::vector<uint8_t> bits(24 * 8, 191);
            SetStretchBltMode(dc, HALFTONE);
            EXPECT_NE(StretchDIBits(dc, kMarker, kTop, kSide, kSide, 0, 0, 8, 8, bits.data(), &bi, DIB_RGB_COLORS,
                                    SRCCOPY),
                      0);
        });
        ASSERT_TRUE(job.errors.empty()) << job.errors[0];
        ASSERT_EQ(job.pages.size(), 1u);
        const pcldec::Bitmap& page = job.pages[0].ink;
        int dx = 0, dy = 0;
        ASSERT_TRUE(Register(page, dx, dy));
        const int inset = (kSide - kMeasure) / 2;
        const RECT r{kMarker + dx + inset, kTop + dy + inset, kMarker + dx + inset + kMeasure,
                     kTop + dy + inset + kMeasure};
        long ink = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) ink += page.Ink(x, y);
        EXPECT_NEAR(static_cast<double>(ink) / (kMeasure * kMeasure), 1.0 - 191 / 255.0, 0.02);
        const double cells = static_cast<double>(kMeasure) * kMeasure / (c.cell * c.cell);
        EXPECT_NEAR(InkClusters(page, r), cells, cells * 0.1);
    }
}

namespace {

constexpr int kOpSide = 200, kOpPitch = 240, kOpTop = 300, kOpColumns = 16;

RECT OpCell(int i) {
    const int x = kMarker + (i % kOpColumns) * kOpPitch, y = kOpTop + (i / kOpColumns) * kOpPitch;
    return RECT{x, y, x + kOpSide, y + kOpSide};
}

// Black and white drawing in every binary raster operation (with a black and
// a white brush and pen) and in ternary ones of a one-bit source and a hatch
// over paper and ink: cell by cell, the left half inked first. Gives the
// number of cells.
int DrawRasterOps(HDC dc) {
    int cell = 0;
    auto ground = [&](RECT r) {
        RECT half{r.left, r.top, (r.left + r.right) / 2, r.bottom};
        FillRect(dc, &half, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    };
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    for (int rop2 = R2_BLACK; rop2 <= R2_WHITE; ++rop2) {
        for (int stock : {BLACK_BRUSH, WHITE_BRUSH}) {
            const RECT r = OpCell(cell++);
            ground(r);
            SetROP2(dc, rop2);
            SelectObject(dc, GetStockObject(stock));
            SelectObject(dc, GetStockObject(NULL_PEN));
            Rectangle(dc, r.left + 20, r.top + 40, r.right - 20, r.bottom - 40);
            SelectObject(dc, GetStockObject(stock == BLACK_BRUSH ? BLACK_PEN : WHITE_PEN));
            MoveToEx(dc, r.left + 10, r.top + 10, nullptr);
            LineTo(dc, r.right - 10, r.bottom - 10);
            SetROP2(dc, R2_COPYPEN);
        }
    }
    // A one-bit source of stripes and a hatch as the pattern.
    HDC src = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateBitmap(kOpSide, kOpSide, 1, 1, nullptr);
    HGDIOBJ oldBm = SelectObject(src, bm);
    PatBlt(src, 0, 0, kOpSide, kOpSide, WHITENESS);
    for (int y = 0; y < kOpSide; y += 16) PatBlt(src, 0, y, kOpSide, 8, BLACKNESS);
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 0));
    SelectObject(dc, hatch);
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, RGB(0, 0, 0));
    const DWORD rops[] = {SRCCOPY,  SRCPAINT, SRCAND,    SRCINVERT, SRCERASE,  NOTSRCCOPY, NOTSRCERASE,
                          MERGECOPY, MERGEPAINT, PATCOPY, PATPAINT, PATINVERT, DSTINVERT,  BLACKNESS,
                          WHITENESS, 0x00B8074A, 0x00E20746, 0x006A01E9};
    for (DWORD rop : rops) {
        const RECT r = OpCell(cell++);
        ground(r);
        BitBlt(dc, r.left, r.top, kOpSide, kOpSide, src, 0, 0, rop);
    }
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(hatch);
    SelectObject(src, oldBm);
    DeleteObject(bm);
    DeleteDC(src);
    return cell;
}

}  // namespace

// Raster operations on the page act as on a one-bit bitmap whose palette is
// black then white: the printed cells are the engine's own rendering of the
// same calls on such a bitmap, dot for dot.
TEST_F(FillTone, RasterOperationsPrintAsOnAOneBitBitmap) {
    int cells = 0;
    SIZE size{};
    pcldec::Job job = PrintPage(0, [&](HDC dc) {
        size = SIZE{GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
        cells = DrawRasterOps(dc);
    });
    ASSERT_TRUE(job.errors.empty()) << job.errors[0];
    ASSERT_EQ(job.pages.size(), 1u);
    const pcldec::Bitmap& page = job.pages[0].ink;
    int dx = 0, dy = 0;
    ASSERT_TRUE(Register(page, dx, dy));

    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colors[2];
    } info{};
    info.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), size.cx, -size.cy, 1, 1, BI_RGB, 0, 0, 0, 2, 2};
    info.colors[1] = RGBQUAD{255, 255, 255, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bits, nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    PatBlt(dc, 0, 0, size.cx, size.cy, WHITENESS);
    RECT marker{kMarker, kMarker, kMarker + kMarkerSide, kMarker + kMarkerSide};
    FillRect(dc, &marker, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ASSERT_EQ(DrawRasterOps(dc), cells);
    const size_t stride = (static_cast<size_t>(size.cx) + 31) / 32 * 4;
    const auto* p = static_cast<const uint8_t*>(bits);
    for (int i = 0; i < cells; ++i) {
        const RECT r = OpCell(i);
        long differ = 0, ink = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const bool want = !(p[y * stride + x / 8] & (0x80 >> (x % 8)));
                differ += want != page.Ink(x + dx, y + dy);
                ink += want;
            }
        EXPECT_EQ(differ, 0) << "cell " << i << " (engine ink " << ink << ")";
    }
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
}
