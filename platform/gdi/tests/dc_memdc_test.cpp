// Memory DCs: shapes, lines, text, paths, clipping, mapping, brushes and the
// bitmap and DIB calls, drawn by the engine into DIB sections and checked by
// pixel counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "rx/winbase.h"
#include "rx/wingdi.h"

namespace {

// A memory DC with a top-down DIB section selected.
class Canvas {
public:
    Canvas(int w, int h, int bpp = 24, bool topDown = true) : w_(w), h_(h), bpp_(bpp) {
        struct {
            BITMAPINFOHEADER h;
            RGBQUAD c[2];
        } bmi{};
        bmi.h = BITMAPINFOHEADER{
            sizeof(BITMAPINFOHEADER), w, topDown ? -h : h, 1, static_cast<WORD>(bpp), BI_RGB, 0, 0, 0, 0, 0};
        bmi.c[0] = RGBQUAD{0, 0, 0, 0};
        bmi.c[1] = RGBQUAD{255, 255, 255, 0};
        dc_ = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        bm_ = CreateDIBSection(dc_, reinterpret_cast<BITMAPINFO*>(&bmi), DIB_RGB_COLORS, &bits, nullptr, 0);
        bits_ = static_cast<uint8_t*>(bits);
        old_ = SelectObject(dc_, bm_);
        stride_ = ((w * bpp + 31) / 32) * 4;
        topDown_ = topDown;
        Clear();
    }
    ~Canvas() {
        SelectObject(dc_, old_);
        DeleteObject(bm_);
        DeleteDC(dc_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bm_; }
    uint8_t* row(int y) const { return bits_ + static_cast<size_t>(stride_) * (topDown_ ? y : h_ - 1 - y); }
    COLORREF at(int x, int y) const {
        const uint8_t* r = row(y);
        if (bpp_ == 1) return (r[x >> 3] >> (7 - (x & 7))) & 1 ? 0xFFFFFF : 0;
        return RGB(r[x * 3 + 2], r[x * 3 + 1], r[x * 3]);
    }
    // White paper, whatever the DC's clip.
    void Clear() { std::memset(bits_, 0xFF, static_cast<size_t>(stride_) * h_); }
    long count(RECT rc, COLORREF c) const {
        long n = 0;
        for (int y = std::max<int>(rc.top, 0); y < std::min<int>(rc.bottom, h_); ++y)
            for (int x = std::max<int>(rc.left, 0); x < std::min<int>(rc.right, w_); ++x) n += at(x, y) == c;
        return n;
    }
    long ink(RECT rc) const { return Area(rc) - count(rc, 0xFFFFFF); }
    long ink() const { return ink(RECT{0, 0, w_, h_}); }
    RECT inkBox() const {
        RECT b{w_, h_, 0, 0};
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x)
                if (at(x, y) != 0xFFFFFF) {
                    b.left = std::min<LONG>(b.left, x);
                    b.top = std::min<LONG>(b.top, y);
                    b.right = std::max<LONG>(b.right, x + 1);
                    b.bottom = std::max<LONG>(b.bottom, y + 1);
                }
        return b;
    }
    static long Area(RECT r) { return std::max<long>(0, r.right - r.left) * std::max<long>(0, r.bottom - r.top); }

private:
    int w_, h_, bpp_;
    HDC dc_ = nullptr;
    HBITMAP bm_ = nullptr;
    HGDIOBJ old_ = nullptr;
    uint8_t* bits_ = nullptr;
    int stride_ = 0;
    bool topDown_ = true;
};

const RECT kAll{0, 0, 100000, 100000};

HFONT SansFont(int em, int escapement = 0, int weight = FW_NORMAL) {
    LOGFONTW lf{};
    lf.lfHeight = -em;
    lf.lfEscapement = escapement;
    lf.lfWeight = weight;
    const char16_t face[] = u"DejaVu Sans";
    std::memcpy(lf.lfFaceName, face, sizeof face);
    return CreateFontIndirectW(&lf);
}

}  // namespace

class GdiDcShapes : public ::testing::TestWithParam<int> {};

TEST_P(GdiDcShapes, RectanglesEllipsesAndLines) {
    int bpp = GetParam();
    Canvas c(300, 200, bpp);
    HDC dc = c.dc();
    // Without a pen the rectangle leaves out its right and bottom edge, as on Windows.
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    ASSERT_TRUE(Rectangle(dc, 10, 10, 50, 30));
    EXPECT_EQ(c.count(RECT{10, 10, 49, 29}, 0), 39 * 19);
    EXPECT_EQ(c.ink(), 39 * 19);
    // With a one-pixel pen it covers the whole box.
    c.Clear();
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    ASSERT_TRUE(Rectangle(dc, 10, 10, 50, 30));
    EXPECT_EQ(c.ink(RECT{10, 10, 50, 30}), 2 * 40 + 2 * 18);
    EXPECT_EQ(c.ink(RECT{11, 11, 49, 29}), 0);
    EXPECT_EQ(c.ink(), 2 * 40 + 2 * 18);
    // A filled ellipse covers pi a b.
    c.Clear();
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    ASSERT_TRUE(Ellipse(dc, 50, 20, 251, 181));
    double area = 3.14159265 * 100 * 80;
    EXPECT_NEAR(c.ink(), area, area * 0.02);
    EXPECT_EQ(c.at(150, 100), 0u);
    EXPECT_EQ(c.ink(RECT{0, 0, 49, 200}), 0);
    // A cosmetic line: every pixel from the start up to, not including, the end.
    c.Clear();
    SelectObject(dc, GetStockObject(BLACK_PEN));
    POINT old;
    ASSERT_TRUE(MoveToEx(dc, 10, 50, &old));
    ASSERT_TRUE(LineTo(dc, 110, 50));
    EXPECT_EQ(c.ink(), 100);
    EXPECT_EQ(c.ink(RECT{10, 50, 110, 51}), 100);
    POINT cur;
    GetCurrentPositionEx(dc, &cur);
    EXPECT_EQ(cur.x, 110);
    // A wide pen is as wide as asked.
    c.Clear();
    HPEN wide = CreatePen(PS_SOLID, 9, RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, wide);
    MoveToEx(dc, 20, 100, nullptr);
    LineTo(dc, 220, 100);
    EXPECT_NEAR(c.ink(RECT{30, 0, 210, 200}), 180 * 9, 180 * 2);
    SelectObject(dc, oldPen);
    DeleteObject(wide);
}

INSTANTIATE_TEST_SUITE_P(Depths, GdiDcShapes, ::testing::Values(1, 24));

TEST(GdiDcDraw, PolygonsCurvesAndArcs) {
    Canvas c(300, 300);
    HDC dc = c.dc();
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    // Two nested squares of one direction: the winding rule fills the hole, alternate not.
    POINT pts[8] = {{50, 50}, {250, 50}, {250, 250}, {50, 250}, {100, 100}, {200, 100}, {200, 200}, {100, 200}};
    INT counts[2] = {4, 4};
    for (int mode : {ALTERNATE, WINDING}) {
        c.Clear();
        SetPolyFillMode(dc, mode);
        ASSERT_TRUE(PolyPolygon(dc, pts, counts, 2));
        EXPECT_EQ(c.ink(RECT{110, 110, 190, 190}), mode == WINDING ? 80 * 80 : 0);
        EXPECT_GT(c.ink(RECT{60, 60, 90, 90}), 800);
    }
    // A pie of a quarter circle.
    c.Clear();
    ASSERT_TRUE(Pie(dc, 50, 50, 251, 251, 150, 0, 0, 150));  // 12 o'clock to 9 o'clock
    double quarter = 3.14159265 * 100 * 100 / 4;
    EXPECT_NEAR(c.ink(RECT{50, 50, 151, 151}), quarter, quarter * 0.05);
    EXPECT_LT(c.ink(RECT{152, 50, 300, 300}), 300);
    // A Bézier of the DC's pen stays inside its control hull.
    c.Clear();
    SelectObject(dc, GetStockObject(BLACK_PEN));
    POINT bz[4] = {{20, 280}, {100, 20}, {200, 20}, {280, 280}};
    ASSERT_TRUE(PolyBezier(dc, bz, 4));
    RECT box = c.inkBox();
    EXPECT_GE(box.left, 20);
    EXPECT_LE(box.right, 281);
    EXPECT_GE(box.top, 80);
    EXPECT_GT(c.ink(), 300);
    // A rounded rectangle leaves its corners.
    c.Clear();
    SelectObject(dc, GetStockObject(NULL_PEN));
    ASSERT_TRUE(RoundRect(dc, 50, 50, 251, 251, 80, 80));
    EXPECT_EQ(c.ink(RECT{50, 50, 58, 58}), 0);
    EXPECT_EQ(c.ink(RECT{140, 140, 160, 160}), 400);
}

TEST(GdiDcDraw, BadArgumentsFailCleanly) {
    Canvas c(50, 50);
    POINT one{1, 1};
    EXPECT_FALSE(Polyline(c.dc(), &one, 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(Polyline(c.dc(), nullptr, 3));
    POINT three[3] = {{0, 0}, {1, 1}, {2, 2}};
    EXPECT_FALSE(PolyBezier(c.dc(), three, 3));
    EXPECT_FALSE(Rectangle(c.dc(), 0, 0, 1 << 30, 10));
    EXPECT_FALSE(LineTo(nullptr, 1, 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(TextOutW(c.dc(), 0, 0, nullptr, 3));
    EXPECT_FALSE(TextOutW(c.dc(), 0, 0, u"x", -1));
    EXPECT_EQ(c.ink(), 0);
    HDC gone = CreateCompatibleDC(nullptr);
    ASSERT_TRUE(DeleteDC(gone));
    EXPECT_FALSE(Rectangle(gone, 0, 0, 5, 5));
    EXPECT_FALSE(DeleteDC(gone));
}

TEST(GdiDcDraw, MixesAndBrushes) {
    Canvas c(200, 100);
    HDC dc = c.dc();
    RECT r{10, 10, 110, 60};
    // XOR twice restores the paper.
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    SetROP2(dc, R2_XORPEN);
    Rectangle(dc, r.left, r.top, r.right + 1, r.bottom + 1);
    EXPECT_EQ(c.count(r, 0), Canvas::Area(r));
    Rectangle(dc, r.left, r.top, r.right + 1, r.bottom + 1);
    EXPECT_EQ(c.ink(), 0);
    SetROP2(dc, R2_COPYPEN);
    // A hatch: opaque background paints the background colour, transparent leaves the paper.
    HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(255, 0, 0));
    SetBkColor(dc, RGB(0, 0, 255));
    SetBkMode(dc, OPAQUE);
    ASSERT_TRUE(FillRect(dc, &r, hatch));
    long red = c.count(r, RGB(255, 0, 0)), blue = c.count(r, RGB(0, 0, 255));
    EXPECT_EQ(red + blue, Canvas::Area(r));
    EXPECT_NEAR(static_cast<double>(red) / Canvas::Area(r), 15.0 / 64, 0.03);
    c.Clear();
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldBrush = SelectObject(dc, hatch);
    Rectangle(dc, r.left, r.top, r.right + 1, r.bottom + 1);
    EXPECT_EQ(c.count(r, RGB(255, 0, 0)), red);
    EXPECT_EQ(c.count(r, 0xFFFFFF), Canvas::Area(r) - red);
    SelectObject(dc, oldBrush);
    DeleteObject(hatch);
    // A one-bit pattern brush takes the text and background colours.
    c.Clear();
    const BYTE rows[16] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0};
    HBITMAP pat = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH pb = CreatePatternBrush(pat);
    SetTextColor(dc, RGB(0, 128, 0));
    SetBkColor(dc, RGB(255, 255, 0));
    ASSERT_TRUE(FillRect(dc, &r, pb));
    EXPECT_EQ(c.count(r, RGB(0, 128, 0)), Canvas::Area(r) / 2);
    EXPECT_EQ(c.count(r, RGB(255, 255, 0)), Canvas::Area(r) / 2);
    DeleteObject(pb);
    DeleteObject(pat);
    // A solid gray on a one-bit DIB is dithered to about its darkness.
    Canvas mono(64, 64, 1);
    HBRUSH gray = CreateSolidBrush(RGB(128, 128, 128));
    RECT all{0, 0, 64, 64};
    FillRect(mono.dc(), &all, gray);
    EXPECT_NEAR(mono.ink(all), 64 * 64 / 2, 64 * 64 / 10);
    DeleteObject(gray);
}

TEST(GdiDcDraw, GradientFillShadesAcross) {
    Canvas c(256, 20);
    TRIVERTEX v[2] = {{0, 0, 0xFF00, 0, 0, 0}, {256, 20, 0, 0, 0xFF00, 0}};
    GRADIENT_RECT g{0, 1};
    ASSERT_TRUE(GradientFill(c.dc(), v, 2, &g, 1, GRADIENT_FILL_RECT_H));
    EXPECT_GT(GetRValue(c.at(2, 10)), 240);
    EXPECT_LT(GetBValue(c.at(2, 10)), 15);
    EXPECT_GT(GetBValue(c.at(253, 10)), 240);
    EXPECT_NEAR(GetRValue(c.at(128, 10)), 128, 8);
    ULONG badMesh[2] = {0, 7};
    EXPECT_FALSE(GradientFill(c.dc(), v, 2, badMesh, 1, GRADIENT_FILL_RECT_H));
}

TEST(GdiDcClip, RegionsAndClipRectangles) {
    Canvas c(200, 200);
    HDC dc = c.dc();
    HRGN probe = CreateRectRgn(0, 0, 1, 1);
    EXPECT_EQ(GetClipRgn(dc, probe), 0);
    RECT all{0, 0, 200, 200};
    EXPECT_EQ(IntersectClipRect(dc, 50, 50, 150, 150), SIMPLEREGION);
    EXPECT_EQ(ExcludeClipRect(dc, 90, 90, 110, 110), COMPLEXREGION);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    FillRect(dc, &all, black);
    EXPECT_EQ(c.ink(), 100 * 100 - 20 * 20);
    EXPECT_EQ(c.ink(RECT{90, 90, 110, 110}), 0);
    RECT box;
    EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 50);
    EXPECT_EQ(box.right, 150);
    EXPECT_EQ(GetClipRgn(dc, probe), 1);
    RECT rb;
    GetRgnBox(probe, &rb);
    EXPECT_EQ(rb.top, 50);
    // SaveDC / RestoreDC keep the clip of their level.
    int level = SaveDC(dc);
    HRGN ell = CreateEllipticRgn(0, 0, 200, 200);
    EXPECT_NE(SelectClipRgn(dc, ell), RGN_ERROR);
    c.Clear();
    FillRect(dc, &all, black);
    double area = 3.14159265 * 100 * 100;
    EXPECT_NEAR(c.ink(), area, area * 0.02);
    EXPECT_EQ(c.ink(RECT{0, 0, 20, 20}), 0);
    ASSERT_TRUE(RestoreDC(dc, level));
    c.Clear();
    FillRect(dc, &all, black);
    EXPECT_EQ(c.ink(), 100 * 100 - 20 * 20);
    // No clip again.
    EXPECT_EQ(SelectClipRgn(dc, nullptr), SIMPLEREGION);
    EXPECT_EQ(GetClipRgn(dc, probe), 0);
    // Region calls.
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), d = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(d, a, b, RGN_OR), COMPLEXREGION);
    EXPECT_TRUE(PtInRegion(d, 12, 12));
    EXPECT_FALSE(PtInRegion(d, 12, 2));
    EXPECT_EQ(CombineRgn(d, a, b, RGN_AND), SIMPLEREGION);
    EXPECT_EQ(GetRgnBox(d, &rb), SIMPLEREGION);
    EXPECT_EQ(rb.left, 5);
    EXPECT_EQ(rb.right, 10);
    EXPECT_EQ(CombineRgn(d, a, nullptr, RGN_AND), RGN_ERROR);
    EXPECT_EQ(OffsetRgn(d, 1 << 30, 0), RGN_ERROR);
    for (HRGN h : {probe, ell, a, b, d}) DeleteObject(h);
}

TEST(GdiDcPaths, FillStrokeAndClipPaths) {
    Canvas c(200, 200);
    HDC dc = c.dc();
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    // Drawing inside a path bracket draws nothing until the path is used.
    ASSERT_TRUE(BeginPath(dc));
    MoveToEx(dc, 20, 20, nullptr);
    LineTo(dc, 180, 20);
    LineTo(dc, 180, 180);
    CloseFigure(dc);
    ASSERT_TRUE(EndPath(dc));
    EXPECT_EQ(c.ink(), 0);
    ASSERT_TRUE(FillPath(dc));
    EXPECT_NEAR(c.ink(), 160 * 160 / 2, 200);
    EXPECT_FALSE(FillPath(dc));  // the path is used up
    // A path as the clip region.
    c.Clear();
    BeginPath(dc);
    Ellipse(dc, 0, 0, 201, 201);
    EndPath(dc);
    ASSERT_TRUE(SelectClipPath(dc, RGN_COPY));
    RECT all{0, 0, 200, 200};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_NEAR(c.ink(), 3.14159265 * 100 * 100, 700);
    SelectClipRgn(dc, nullptr);
    // Glyph outlines in a path fill about as much as the text itself.
    c.Clear();
    HFONT f = SansFont(60);
    HGDIOBJ old = SelectObject(dc, f);
    SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, 10, 10, u"Mg", 2);
    long text = c.ink();
    c.Clear();
    BeginPath(dc);
    TextOutW(dc, 10, 10, u"Mg", 2);
    EndPath(dc);
    EXPECT_EQ(c.ink(), 0);
    HRGN r = PathToRegion(dc);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(FillRgn(dc, r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
    EXPECT_NEAR(c.ink(), text, text * 0.15);
    DeleteObject(r);
    SelectObject(dc, old);
    DeleteObject(f);
}

TEST(GdiDcText, PlacementExtentsAndMetrics) {
    Canvas c(400, 200);
    HDC dc = c.dc();
    HFONT f = SansFont(40);
    HGDIOBJ old = SelectObject(dc, f);
    SetBkMode(dc, TRANSPARENT);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(dc, &tm));
    EXPECT_NEAR(tm.tmHeight - tm.tmInternalLeading, 40, 2);
    EXPECT_GT(tm.tmAscent, tm.tmDescent);
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_TRUETYPE, TMPF_TRUETYPE);
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, TMPF_FIXED_PITCH);  // the bit means variable pitch
    SIZE sz{};
    ASSERT_TRUE(GetTextExtentPoint32W(dc, u"Hello", 5, &sz));
    EXPECT_EQ(sz.cy, tm.tmHeight);
    EXPECT_GT(sz.cx, 80);
    EXPECT_LT(sz.cx, 160);
    // Top-left alignment: the ink lies in the box of the extent.
    ASSERT_TRUE(TextOutW(dc, 50, 40, u"Hello", 5));
    RECT box = c.inkBox();
    EXPECT_GE(box.left, 50);
    EXPECT_LE(box.right, 50 + sz.cx + 2);
    EXPECT_GE(box.top, 40);
    EXPECT_LE(box.bottom, 40 + sz.cy);
    long ink = c.ink();
    // Right-bottom alignment ends the string at the point.
    c.Clear();
    SetTextAlign(dc, TA_RIGHT | TA_BOTTOM);
    TextOutW(dc, 350, 150, u"Hello", 5);
    box = c.inkBox();
    EXPECT_LE(box.right, 351);
    EXPECT_GE(box.left, 350 - sz.cx - 2);
    EXPECT_LE(box.bottom, 150);
    EXPECT_EQ(c.ink(), ink);
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    // lpDx spaces the glyphs: wider advances widen the string.
    c.Clear();
    INT dx[5] = {60, 60, 60, 60, 60};
    ASSERT_TRUE(ExtTextOutW(dc, 10, 40, 0, nullptr, u"Hello", 5, dx));
    box = c.inkBox();
    EXPECT_GT(box.right - box.left, 4 * 60);
    // ETO_OPAQUE fills the rectangle in the background colour; ETO_CLIPPED cuts the text.
    c.Clear();
    SetBkColor(dc, RGB(0, 0, 255));
    RECT r{20, 20, 120, 80};
    ASSERT_TRUE(ExtTextOutW(dc, 20, 20, ETO_OPAQUE | ETO_CLIPPED, &r, u"Hello", 5, nullptr));
    EXPECT_GT(c.count(r, RGB(0, 0, 255)), Canvas::Area(r) / 2);
    EXPECT_EQ(c.ink(RECT{120, 0, 400, 200}), 0);
    // An escapement of 90 degrees runs the text upwards.
    c.Clear();
    HFONT up = SansFont(30, 900);
    SelectObject(dc, up);
    TextOutW(dc, 100, 190, u"Hello", 5);
    box = c.inkBox();
    EXPECT_GT(box.bottom - box.top, 2 * (box.right - box.left));
    EXPECT_LE(box.bottom, 191);
    SelectObject(dc, old);
    DeleteObject(up);
    DeleteObject(f);
    // Underline adds a bar under the text.
    c.Clear();
    LOGFONTW lf{};
    lf.lfHeight = -30;
    lf.lfUnderline = 1;
    HFONT ul = CreateFontIndirectW(&lf);
    old = SelectObject(dc, ul);
    TextOutW(dc, 10, 10, u"__", 0);
    TextOutW(dc, 10, 10, u"ii", 2);
    TEXTMETRICW tm2{};
    GetTextMetricsW(dc, &tm2);
    EXPECT_EQ(tm2.tmUnderlined, 1);
    EXPECT_GT(c.ink(RECT{0, 10 + tm2.tmAscent, 400, 10 + tm2.tmHeight}), 10);
    SelectObject(dc, old);
    DeleteObject(ul);
}

// A display DC links a text with kana or kanji to the CJK face when the
// selected face has none (as Windows links its interface fonts): measured and
// drawn exactly as in a face that has them, at the em the height asks (the
// linked face's cell is its em, so a cell height is that em too); a Latin
// text keeps its face.
TEST(GdiDcText, CjkTextLinksToTheCjkFace) {
    LONG height = -24;
    auto font = [&height](const char16_t* face) {
        LOGFONTW lf{};
        lf.lfHeight = height;
        lf.lfWeight = 600;
        std::memcpy(lf.lfFaceName, face, (std::char_traits<char16_t>::length(face) + 1) * sizeof(char16_t));
        return CreateFontIndirectW(&lf);
    };
    struct Drawn {
        SIZE size{};
        std::vector<COLORREF> pixels;
    };
    auto draw = [&](const char16_t* face, const std::u16string& text) {
        Canvas c(200, 40);
        HFONT f = font(face);
        HGDIOBJ old = SelectObject(c.dc(), f);
        SetBkMode(c.dc(), TRANSPARENT);
        Drawn d;
        EXPECT_TRUE(GetTextExtentPoint32W(c.dc(), text.c_str(), static_cast<int>(text.size()), &d.size));
        EXPECT_TRUE(TextOutW(c.dc(), 4, 4, text.c_str(), static_cast<int>(text.size())));
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 200; ++x) d.pixels.push_back(c.at(x, y));
        EXPECT_GT(c.ink(), 100);
        SelectObject(c.dc(), old);
        DeleteObject(f);
        return d;
    };
    const std::u16string japanese = u"\u65E5\u672C\u8A9E\u30C6\u30B9\u30C8";
    const Drawn own = draw(u"MS UI Gothic", japanese);
    for (LONG h : {-24, 24}) {
        height = h;
        const Drawn linked = draw(u"Tahoma", japanese);
        EXPECT_EQ(linked.size.cx, own.size.cx) << h;
        EXPECT_TRUE(linked.pixels == own.pixels) << h;
    }
    height = -24;
    // A Latin text stays in its own face.
    const Drawn latin = draw(u"Tahoma", u"Setup"), latinCjk = draw(u"MS UI Gothic", u"Setup");
    EXPECT_FALSE(latin.pixels == latinCjk.pixels);
}

TEST(GdiDcText, EnumeratesInstalledFamilies) {
    HDC dc = CreateCompatibleDC(nullptr);
    struct Seen {
        std::vector<std::u16string> families;
        int bold = 0;
    } seen;
    auto proc = [](const LOGFONTW* lf, const TEXTMETRICW* tm, DWORD type, LPARAM p) -> int {
        auto* s = reinterpret_cast<Seen*>(p);
        s->families.emplace_back(lf->lfFaceName);
        if (lf->lfWeight >= FW_BOLD) ++s->bold;
        EXPECT_EQ(type, static_cast<DWORD>(TRUETYPE_FONTTYPE));
        EXPECT_GT(tm->tmHeight, 0);
        return 1;
    };
    EXPECT_EQ(EnumFontFamiliesW(dc, nullptr, proc, reinterpret_cast<LPARAM>(&seen)), 1);
    EXPECT_NE(std::find(seen.families.begin(), seen.families.end(), u"DejaVu Sans"), seen.families.end());
    EXPECT_NE(std::find(seen.families.begin(), seen.families.end(), u"DejaVu Serif"), seen.families.end());
    Seen faces;
    EnumFontFamiliesW(dc, u"DejaVu Sans", proc, reinterpret_cast<LPARAM>(&faces));
    EXPECT_GE(faces.families.size(), 2u);
    EXPECT_GE(faces.bold, 1);
    // A callback answering 0 stops the walk.
    int calls = 0;
    auto stop = [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM p) -> int {
        ++*reinterpret_cast<int*>(p);
        return 0;
    };
    EXPECT_EQ(EnumFontFamiliesW(dc, nullptr, stop, reinterpret_cast<LPARAM>(&calls)), 0);
    EXPECT_EQ(calls, 1);
    DeleteDC(dc);
}

TEST(GdiDcMapping, OriginsAndMetricModes) {
    Canvas c(300, 300);
    HDC dc = c.dc();
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    SetViewportOrgEx(dc, 100, 50, nullptr);
    Rectangle(dc, 0, 0, 11, 11);
    EXPECT_EQ(c.ink(RECT{100, 50, 110, 60}), 100);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SetWindowOrgEx(dc, -20, -20, nullptr);
    POINT p{0, 0};
    LPtoDP(dc, &p, 1);
    EXPECT_EQ(p.x, 20);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    // 96 dpi: MM_LOMETRIC units are 0.1 mm, y up.
    EXPECT_EQ(SetMapMode(dc, MM_LOMETRIC), MM_TEXT);
    POINT q[2] = {{254, -254}, {0, 0}};
    LPtoDP(dc, q, 2);
    EXPECT_EQ(q[0].x, 96);
    EXPECT_EQ(q[0].y, 96);
    DPtoLP(dc, q, 1);
    EXPECT_NEAR(q[0].x, 254, 2);
    c.Clear();
    Rectangle(dc, 0, 0, 254, -254);  // one inch square
    EXPECT_NEAR(c.ink(), 95 * 95, 200);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 100, 100, nullptr);
    SetViewportExtEx(dc, 200, 300, nullptr);
    POINT s{10, 10};
    LPtoDP(dc, &s, 1);
    EXPECT_EQ(s.x, 20);
    EXPECT_EQ(s.y, 30);
    EXPECT_FALSE(SetWindowExtEx(dc, 0, 5, nullptr));
    SetMapMode(dc, MM_TEXT);
}

TEST(GdiDcBitmaps, DibConversionsAndBlits) {
    // SetDIBits / GetDIBits round trip and a conversion to one bit.
    Canvas c(8, 4);
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 8, 4, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<uint8_t> in(32 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            uint8_t v = (x + y) % 2 ? 255 : 20;
            in[y * 24 + x * 3] = v;
            in[y * 24 + x * 3 + 1] = v;
            in[y * 24 + x * 3 + 2] = v;
        }
    HBITMAP dib = CreateDIBitmap(c.dc(), &bi.bmiHeader, 0, nullptr, nullptr, DIB_RGB_COLORS);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(SetDIBits(c.dc(), dib, 0, 4, in.data(), &bi, DIB_RGB_COLORS), 4);
    std::vector<uint8_t> out(in.size());
    EXPECT_EQ(GetDIBits(c.dc(), dib, 0, 4, out.data(), &bi, DIB_RGB_COLORS), 4);
    EXPECT_EQ(out, in);
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD c[2];
    } mono{};
    mono.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 8, 4, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
    uint8_t bits[16] = {};
    EXPECT_EQ(GetDIBits(c.dc(), dib, 0, 4, bits, reinterpret_cast<BITMAPINFO*>(&mono), DIB_RGB_COLORS), 4);
    EXPECT_EQ(mono.c[0].rgbRed, 0);
    EXPECT_EQ(mono.c[1].rgbRed, 255);
    // Bottom-up: the first row of the DIB is the bottom row (y = 3), which starts dark (x + y odd is light).
    EXPECT_EQ(bits[0], 0x55);
    EXPECT_EQ(bits[12], 0xAA);
    // Only the description.
    BITMAPINFO q{};
    q.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    EXPECT_NE(GetDIBits(c.dc(), dib, 0, 0, nullptr, &q, DIB_RGB_COLORS), 0);
    EXPECT_EQ(q.bmiHeader.biWidth, 8);
    EXPECT_EQ(q.bmiHeader.biBitCount, 24);
    // Bad headers fail with an error.
    BITMAPINFO bad = bi;
    bad.bmiHeader.biBitCount = 3;
    EXPECT_EQ(GetDIBits(c.dc(), dib, 0, 4, out.data(), &bad, DIB_RGB_COLORS), 0);
    bad = bi;
    bad.bmiHeader.biWidth = -5;
    EXPECT_EQ(SetDIBits(c.dc(), dib, 0, 4, in.data(), &bad, DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    DeleteObject(dib);
}

TEST(GdiDcBitmaps, MonochromeBlitRules) {
    Canvas dst(16, 8);
    HDC mem = CreateCompatibleDC(dst.dc());
    // Mono to colour: 0 bits in the text colour, 1 bits in the background colour.
    BYTE rows[16];
    for (int i = 0; i < 16; ++i) rows[i] = i % 2 ? 0x00 : 0xF0;  // the first four pixels of each row set
    HBITMAP m = CreateBitmap(16, 8, 1, 1, rows);
    HGDIOBJ old = SelectObject(mem, m);
    SetTextColor(dst.dc(), RGB(255, 0, 0));
    SetBkColor(dst.dc(), RGB(0, 0, 255));
    ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 16, 8, mem, 0, 0, SRCCOPY));
    EXPECT_EQ(dst.at(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(dst.at(8, 0), RGB(255, 0, 0));
    EXPECT_EQ(dst.count(RECT{0, 0, 4, 8}, RGB(0, 0, 255)), 32);
    // Colour to mono: the source DC's background colour becomes white, the rest black.
    Canvas mono(16, 8, 1);
    SetBkColor(dst.dc(), RGB(0, 0, 255));
    ASSERT_TRUE(BitBlt(mono.dc(), 0, 0, 16, 8, dst.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(mono.at(0, 0), 0xFFFFFFu);
    EXPECT_EQ(mono.at(8, 0), 0u);
    // A stretch with mirroring.
    Canvas big(32, 16);
    ASSERT_TRUE(StretchBlt(big.dc(), 31, 0, -32, 16, mem, 0, 0, 16, 8, SRCCOPY));
    EXPECT_EQ(big.at(31, 0), 0xFFFFFFu);
    EXPECT_EQ(big.at(0, 0), 0u);
    EXPECT_EQ(big.count(RECT{24, 0, 32, 16}, 0xFFFFFF), 8 * 16);
    // A bitmap selected into a DC cannot be deleted; once deselected it can.
    EXPECT_FALSE(DeleteObject(m));
    SelectObject(mem, old);
    EXPECT_TRUE(DeleteObject(m));
    EXPECT_EQ(GetObjectType(m), 0u);
    DeleteDC(mem);
}

TEST(GdiDcBitmaps, DibsToTheDevice) {
    Canvas c(40, 40);
    // A bottom-up 2 x 2 DIB: bottom row red, green; top row blue, white.
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    uint8_t px[16] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
    SetStretchBltMode(c.dc(), COLORONCOLOR);
    EXPECT_EQ(StretchDIBits(c.dc(), 0, 0, 20, 20, 0, 0, 2, 2, px, &bi, DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(c.at(2, 2), RGB(0, 0, 255));
    EXPECT_EQ(c.at(17, 2), RGB(255, 255, 255));
    EXPECT_EQ(c.at(2, 17), RGB(255, 0, 0));
    EXPECT_EQ(c.at(17, 17), RGB(0, 255, 0));
    // The source rectangle counts from the bottom: the bottom row only.
    c.Clear();
    EXPECT_EQ(StretchDIBits(c.dc(), 0, 0, 20, 10, 0, 0, 2, 1, px, &bi, DIB_RGB_COLORS, SRCCOPY), 1);
    EXPECT_EQ(c.at(2, 2), RGB(255, 0, 0));
    EXPECT_EQ(c.ink(RECT{0, 10, 40, 40}), 0);
    // SetDIBitsToDevice in two bands of scan lines.
    c.Clear();
    EXPECT_EQ(SetDIBitsToDevice(c.dc(), 5, 5, 2, 2, 0, 0, 0, 1, px, &bi, DIB_RGB_COLORS), 1);
    EXPECT_EQ(SetDIBitsToDevice(c.dc(), 5, 5, 2, 2, 0, 0, 1, 1, px + 8, &bi, DIB_RGB_COLORS), 1);
    EXPECT_EQ(c.at(5, 5), RGB(0, 0, 255));
    EXPECT_EQ(c.at(6, 5), RGB(255, 255, 255));
    EXPECT_EQ(c.at(5, 6), RGB(255, 0, 0));
    EXPECT_EQ(c.at(6, 6), RGB(0, 255, 0));
    EXPECT_EQ(c.ink(), 3);
    // A DIB pattern brush.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD c[2];
        DWORD bits[8];
    } packed{};
    packed.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 8, 8, 1, 1, BI_RGB, 0, 0, 0, 2, 0};
    packed.c[0] = RGBQUAD{0, 0, 0, 0};
    packed.c[1] = RGBQUAD{0, 200, 0, 0};
    for (DWORD& b : packed.bits) b = 0x0F;  // left half index 0, right half index 1
    HBRUSH pb = CreateDIBPatternBrushPt(&packed, DIB_RGB_COLORS);
    ASSERT_NE(pb, nullptr);
    RECT r{0, 0, 16, 8};
    c.Clear();
    FillRect(c.dc(), &r, pb);
    EXPECT_EQ(c.count(r, RGB(0, 200, 0)), 64);
    EXPECT_EQ(c.count(r, 0), 64);
    DeleteObject(pb);
}

TEST(GdiDcObjects, SelectionDeletionAndDescriptions) {
    HDC dc = CreateCompatibleDC(nullptr);
    HPEN pen = CreatePen(PS_DASH, 0, RGB(1, 2, 3));
    HGDIOBJ old = SelectObject(dc, pen);
    EXPECT_EQ(old, GetStockObject(BLACK_PEN));
    LOGPEN lp{};
    EXPECT_EQ(GetObjectW(pen, sizeof lp, &lp), static_cast<int>(sizeof lp));
    EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_DASH));
    EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
    // A selected pen may be deleted; the DC keeps drawing with it.
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_EQ(GetObjectType(pen), 0u);
    EXPECT_NE(GetCurrentObject(dc, OBJ_PEN), nullptr);
    LOGBRUSH lb{};
    HBRUSH hb = CreateHatchBrush(HS_CROSS, RGB(9, 9, 9));
    EXPECT_EQ(GetObjectW(hb, sizeof lb, &lb), static_cast<int>(sizeof lb));
    EXPECT_EQ(lb.lbStyle, static_cast<UINT>(BS_HATCHED));
    EXPECT_EQ(lb.lbHatch, static_cast<ULONG_PTR>(HS_CROSS));
    EXPECT_EQ(GetObjectType(hb), static_cast<DWORD>(OBJ_BRUSH));
    EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_MEMDC));
    LOGFONTW lf{};
    lf.lfHeight = -17;
    lf.lfEscapement = 450;
    HFONT hf = CreateFontIndirectW(&lf);
    LOGFONTW back{};
    EXPECT_EQ(GetObjectW(hf, sizeof back, &back), static_cast<int>(sizeof back));
    EXPECT_EQ(back.lfEscapement, 450);
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 10, -7, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP ds = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(ds, nullptr);
    DIBSECTION d{};
    EXPECT_EQ(GetObjectW(ds, sizeof d, &d), static_cast<int>(sizeof d));
    EXPECT_EQ(d.dsBm.bmWidth, 10);
    EXPECT_EQ(d.dsBm.bmBits, bits);
    EXPECT_EQ(d.dsBmih.biHeight, -7);
    BITMAP bm{};
    EXPECT_EQ(GetObjectW(ds, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidthBytes, 40);
    // Stock objects survive DeleteObject; a bitmap cannot go into a second DC.
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), static_cast<DWORD>(OBJ_BRUSH));
    HDC other = CreateCompatibleDC(nullptr);
    ASSERT_NE(SelectObject(dc, ds), nullptr);
    EXPECT_EQ(SelectObject(other, ds), nullptr);
    EXPECT_EQ(SelectObject(dc, reinterpret_cast<HGDIOBJ>(0x12345678)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(CreateDIBSection(dc, nullptr, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
    DeleteDC(other);
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(ds));
    DeleteObject(hb);
    DeleteObject(hf);
}

namespace {

// Logical palettes on the true-colour screen: the entries kept and given
// back, selection into a DC with the stock palette before and after, nothing
// mapped when realised, and an 8-bit DIB drawn while its palette is
// selected keeps its colour table's colours.
TEST(GdiDcPalette, EntriesSelectionAndDrawing) {
    struct {
        LOGPALETTE head;
        PALETTEENTRY more[3];
    } lp{};
    lp.head.palVersion = 0x300;
    lp.head.palNumEntries = 4;
    const PALETTEENTRY colours[4] = {{255, 0, 0, 0}, {0, 128, 0, 0}, {0, 0, 255, 0}, {18, 52, 86, 0}};
    std::memcpy(lp.head.palPalEntry, colours, sizeof colours);
    HPALETTE pal = CreatePalette(&lp.head);
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(GetObjectType(pal), static_cast<DWORD>(OBJ_PAL));
    WORD count = 0;
    EXPECT_EQ(GetObjectW(pal, sizeof count, &count), 2);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(GetPaletteEntries(pal, 0, 0, nullptr), 4u);
    PALETTEENTRY got[4]{};
    EXPECT_EQ(GetPaletteEntries(pal, 1, 10, got), 3u);  // cut at the end
    EXPECT_EQ(std::memcmp(got, colours + 1, 3 * sizeof(PALETTEENTRY)), 0);
    EXPECT_EQ(GetPaletteEntries(pal, 4, 1, got), 0u);

    Canvas c(4, 2, 24);
    HPALETTE stock = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(GetPaletteEntries(stock, 0, 0, nullptr), 20u);
    EXPECT_EQ(SelectPalette(c.dc(), pal, TRUE), stock);
    EXPECT_EQ(GetCurrentObject(c.dc(), OBJ_PAL), pal);
    EXPECT_EQ(RealizePalette(c.dc()), 0u);

    // A 4 x 2 picture of 8 bits per pixel: indices 0 1 2 3 / 3 2 1 0.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD c[4];
    } bmi{};
    bmi.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, -2, 1, 8, BI_RGB, 0, 0, 0, 4, 0};
    for (int i = 0; i < 4; ++i) bmi.c[i] = RGBQUAD{colours[i].peBlue, colours[i].peGreen, colours[i].peRed, 0};
    const uint8_t rows[8] = {0, 1, 2, 3, 3, 2, 1, 0};
    EXPECT_EQ(SetDIBitsToDevice(c.dc(), 0, 0, 4, 2, 0, 0, 0, 2, rows, reinterpret_cast<BITMAPINFO*>(&bmi),
                                DIB_RGB_COLORS),
              2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const PALETTEENTRY& e = colours[rows[y * 4 + x]];
            EXPECT_EQ(c.at(x, y), RGB(e.peRed, e.peGreen, e.peBlue)) << x << "," << y;
        }
    EXPECT_EQ(SelectPalette(c.dc(), stock, TRUE), pal);
    EXPECT_TRUE(DeleteObject(pal));

    // Bad input: a wrong version or no entries, a deleted or other handle.
    lp.head.palVersion = 0x200;
    EXPECT_EQ(CreatePalette(&lp.head), nullptr);
    lp.head.palVersion = 0x300;
    lp.head.palNumEntries = 0;
    EXPECT_EQ(CreatePalette(&lp.head), nullptr);
    EXPECT_EQ(CreatePalette(nullptr), nullptr);
    EXPECT_EQ(GetPaletteEntries(pal, 0, 0, nullptr), 0u);
    EXPECT_EQ(SelectPalette(c.dc(), pal, FALSE), nullptr);
    EXPECT_EQ(SelectPalette(c.dc(), static_cast<HPALETTE>(GetStockObject(WHITE_BRUSH)), FALSE), nullptr);
    EXPECT_EQ(RealizePalette(nullptr), GDI_ERROR);
}

}  // namespace
