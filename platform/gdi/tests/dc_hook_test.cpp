// A driver that hooks paths, text, blits, lines, paint and gradients gets
// the engine objects of what the application drew, at its own resolution:
// PATHOBJ points, CLIPOBJ rectangles, BRUSHOBJ colours, LINEATTRS, STROBJ
// glyphs and positions, FONTOBJ, rectangles and raster operations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "dc_test_util.h"
#include "rx/graphicsmode.h"

using namespace dctest;

namespace {

constexpr ULONG kBlueIndex = 0x0000FF;  // RGB(0, 0, 255) on a blue-low-byte surface
constexpr ULONG kRedIndex = 0xFF0000;

// Converts whole pixels to the 28.4 format of path points, so 299 becomes 4784.
POINTFIX Fx(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }
bool Same(POINTFIX a, POINTFIX b) { return a.x == b.x && a.y == b.y; }
bool SameRect(RECTL a, RECTL b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Each test draws on a started page of a printer whose driver records the calls it receives. The
// test then inspects the record in st_. Tests that draw several times clear the record in between.
class GdiDcHook : public ::testing::Test {
protected:
    void SetUp() override {
        // The 200 is the resolution that later tests count on: an inch spans 200 pixels, and
        // fontRes.cx is 200.
        DEVMODEW dm = Devmode(200, false);
        env_.AddPrinter(u"Hook", u"RXTHOOK.DLL", &dm);
        dc_ = CreateDCW(u"WINSPOOL", u"Hook", nullptr, nullptr);
        ASSERT_NE(dc_, nullptr);
        st_ = env_.Driver(u"RXTHOOK.DLL");
        ASSERT_NE(st_, nullptr);
        DOCINFOW di{sizeof(DOCINFOW), u"Hooks", nullptr, nullptr, 0};
        ASSERT_GT(StartDocW(dc_, &di), 0);
        ASSERT_GT(StartPage(dc_), 0);
        // Drops the calls made while opening the document and page, so that Only counts nothing
        // but the test's own drawing.
        st_->calls.clear();
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a failed assertion in SetUp, and dc_ is null if
        // CreateDCW was what failed.
        if (dc_) {
            EndPage(dc_);
            EndDoc(dc_);
            DeleteDC(dc_);
        }
    }
    // Checks that exactly one call was recorded and that it has the given index, then returns it.
    // The reference points into st_->calls and dies when that list is cleared, which is why tests
    // with several steps keep it in a block. With no call recorded, a blank one is returned, so
    // the test can go on reading fields.
    const RxtCall& Only(ULONG index) {
        static RxtCall none;
        EXPECT_EQ(st_->calls.size(), 1u);
        if (st_->calls.empty()) return none;
        EXPECT_EQ(st_->calls[0].index, index);
        return st_->calls[0];
    }

    PrinterEnv env_;
    HDC dc_ = nullptr;
    RxtState* st_ = nullptr;
};

}  // namespace

TEST_F(GdiDcHook, RectangleBecomesOneStrokeAndFillPath) {
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // Width 0 asks for a cosmetic pen, which is why LA_GEOMETRIC must be clear below.
    HPEN blue = CreatePen(PS_SOLID, 0, RGB(0, 0, 255));
    SelectObject(dc_, red);
    SelectObject(dc_, blue);
    // The clip cuts off the left and lower parts of the rectangle. The driver must still get the
    // path whole, with the clip as a separate object.
    ASSERT_EQ(IntersectClipRect(dc_, 150, 50, 400, 180), SIMPLEREGION);
    ASSERT_TRUE(Rectangle(dc_, 100, 100, 300, 200));
    const RxtCall& c = Only(INDEX_DrvStrokeAndFillPath);
    ASSERT_EQ(c.path.runs.size(), 1u);
    EXPECT_EQ(c.path.flags[0], static_cast<FLONG>(PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE));
    // Rectangle leaves out its right and bottom edges, so 300 and 200 become 299 and 199. The
    // closing side is given by PD_CLOSEFIGURE, not by a fifth point.
    std::vector<POINTFIX> want = {Fx(100, 100), Fx(299, 100), Fx(299, 199), Fx(100, 199)};
    ASSERT_EQ(c.path.runs[0].size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(Same(c.path.runs[0][i], want[i])) << i;
    EXPECT_EQ(c.clip.complexity, DC_RECT);
    ASSERT_EQ(c.clip.rects.size(), 1u);
    EXPECT_TRUE(SameRect(c.clip.rects[0], RECTL{150, 50, 400, 180}));
    EXPECT_EQ(c.color, kBlueIndex);
    EXPECT_EQ(c.fillColor, kRedIndex);
    EXPECT_EQ(c.lineFlags & LA_GEOMETRIC, 0u);
    // 0x0D is R2_COPYPEN, once for the foreground and once for the background.
    EXPECT_EQ(c.mix, static_cast<MIX>(0x0D0D));
    EXPECT_EQ(c.fillMode, static_cast<FLONG>(FP_ALTERNATEMODE));
    // Stock objects take their place first, because an object must not be deleted while it is
    // selected into a DC.
    SelectObject(dc_, GetStockObject(WHITE_BRUSH));
    SelectObject(dc_, GetStockObject(BLACK_PEN));
    DeleteObject(red);
    DeleteObject(blue);
}

TEST_F(GdiDcHook, PointsAreInTheDriversResolution) {
    // One inch in tenths of a millimetre is 200 pixels of this driver; y runs up.
    SetMapMode(dc_, MM_LOMETRIC);
    // With no outline to draw, the rectangle must arrive as a fill and not as a stroke and fill.
    SelectObject(dc_, GetStockObject(NULL_PEN));
    SetViewportOrgEx(dc_, 10, 400, nullptr);
    // 254 units make 200 pixels from the origin (10, 400). The exclusive edges at 210 and 600 give
    // last points at 209 and 599. The negative y runs down the page.
    ASSERT_TRUE(Rectangle(dc_, 0, 0, 254, -254));
    const RxtCall& c = Only(INDEX_DrvFillPath);
    ASSERT_EQ(c.path.runs.size(), 1u);
    std::vector<POINTFIX> want = {Fx(10, 400), Fx(209, 400), Fx(209, 599), Fx(10, 599)};
    for (size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(Same(c.path.runs[0][i], want[i])) << i;
    // No clip region was set and the rectangle lies within the page, so there is nothing to clip.
    EXPECT_EQ(c.clip.complexity, DC_TRIVIAL);
    EXPECT_EQ(c.color, 0xFFFFFFu);  // the white stock brush
}

TEST_F(GdiDcHook, PensBecomeLineAttributes) {
    // A wide geometric pen: width in world units and the world transform.
    HPEN wide = CreatePen(PS_SOLID, 10, RGB(0, 0, 255));
    HGDIOBJ old = SelectObject(dc_, wide);
    POINT pts[3] = {{10, 10}, {100, 10}, {100, 100}};
    ASSERT_TRUE(Polyline(dc_, pts, 3));
    {
        const RxtCall& c = Only(INDEX_DrvStrokePath);
        // Width 10 makes the pen geometric, and its width is then read from the float member of
        // the union.
        EXPECT_NE(c.lineFlags & LA_GEOMETRIC, 0u);
        EXPECT_FLOAT_EQ(c.width.e, 10.0f);
        ASSERT_EQ(c.path.runs.size(), 1u);
        EXPECT_EQ(c.path.runs[0].size(), 3u);
        // An open polyline lacks the PD_CLOSEFIGURE flag that the rectangle carries.
        EXPECT_EQ(c.path.flags[0], static_cast<FLONG>(PD_BEGINSUBPATH | PD_ENDSUBPATH));
        EXPECT_EQ(c.color, kBlueIndex);
    }
    // A dashed cosmetic pen: a style in style units.
    st_->calls.clear();
    HPEN dash = CreatePen(PS_DASH, 0, RGB(0, 0, 0));
    SelectObject(dc_, dash);
    ASSERT_TRUE(Polyline(dc_, pts, 3));
    {
        const RxtCall& c = Only(INDEX_DrvStrokePath);
        // Compared as a whole value, so a geometric flag would fail here as well. For a cosmetic
        // pen the width is in the integer member, l.
        EXPECT_EQ(c.lineFlags, static_cast<FLONG>(LA_STYLED));
        // Dash and gap alternate: 6 units drawn, 2 left out.
        EXPECT_EQ(c.style, (std::vector<LONG>{6, 2}));
        EXPECT_EQ(c.width.l, 1);
    }
    // A plain line goes to DrvLineTo.
    st_->calls.clear();
    SelectObject(dc_, GetStockObject(BLACK_PEN));
    MoveToEx(dc_, 5, 6, nullptr);
    ASSERT_TRUE(LineTo(dc_, 70, 80));
    {
        const RxtCall& c = Only(INDEX_DrvLineTo);
        // The start point comes from the MoveToEx call, since LineTo passes just the end point.
        EXPECT_EQ(c.x1, 5);
        EXPECT_EQ(c.y1, 6);
        EXPECT_EQ(c.x2, 70);
        EXPECT_EQ(c.y2, 80);
        EXPECT_EQ(c.color, 0u);
    }
    // An ellipse comes as Béziers.
    st_->calls.clear();
    ASSERT_TRUE(Ellipse(dc_, 0, 0, 101, 51));
    {
        const RxtCall& c = Only(INDEX_DrvStrokeAndFillPath);
        ASSERT_FALSE(c.path.flags.empty());
        bool beziers = false;
        // The flags are gathered over the runs, because the curve may be split and one Bézier run
        // is enough for the check.
        for (FLONG f : c.path.flags) beziers |= (f & PD_BEZIERS) != 0;
        EXPECT_TRUE(beziers);
    }
    SelectObject(dc_, old);
    DeleteObject(wide);
    DeleteObject(dash);
}

TEST_F(GdiDcHook, BrushesAreRealizedByTheDriver) {
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(255, 0, 0));
    SelectObject(dc_, hatch);
    SelectObject(dc_, GetStockObject(NULL_PEN));
    // Differs from the default mode seen in the rectangle test, so FP_WINDINGMODE below shows that
    // the setting reaches the driver.
    SetPolyFillMode(dc_, WINDING);
    BeginPath(dc_);
    Rectangle(dc_, 10, 10, 50, 50);
    Rectangle(dc_, 20, 20, 40, 40);
    EndPath(dc_);
    // The two rectangles were collected in the path without being drawn, so they arrive together
    // as two runs of a single call.
    ASSERT_TRUE(FillPath(dc_));
    const RxtCall& c = Only(INDEX_DrvFillPath);
    // This value marks a brush that has no single solid colour. The driver has to realize it, and
    // the next two checks look at what it was given: the hatch style and an 8-pixel pattern.
    EXPECT_EQ(c.color, 0xFFFFFFFFu);
    EXPECT_EQ(c.realizedHatch, static_cast<ULONG>(HS_DIAGCROSS));
    EXPECT_EQ(c.patternSize.cx, 8);
    EXPECT_EQ(c.fillMode, static_cast<FLONG>(FP_WINDINGMODE));
    EXPECT_EQ(c.path.runs.size(), 2u);
    SelectObject(dc_, GetStockObject(WHITE_BRUSH));
    DeleteObject(hatch);
    // A region painted with a complex clip.
    st_->calls.clear();
    HRGN a = CreateRectRgn(0, 0, 20, 20), b = CreateRectRgn(30, 30, 50, 50);
    // The squares do not touch, so their union cannot be one rectangle and the clip has to list
    // two.
    CombineRgn(a, a, b, RGN_OR);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    // The region reaches the driver as the clip of a paint call, not as a path.
    ASSERT_TRUE(FillRgn(dc_, a, blue));
    const RxtCall& p = Only(INDEX_DrvPaint);
    EXPECT_EQ(p.clip.complexity, DC_COMPLEX);
    EXPECT_EQ(p.clip.rects.size(), 2u);
    EXPECT_EQ(p.color, kBlueIndex);
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(blue);
}

TEST_F(GdiDcHook, TextBecomesStringAndFontObjects) {
    LOGFONTW lf{};
    // A negative height asks for an em height of 50, where a positive one would mean the cell
    // height. The emHeight check depends on it.
    lf.lfHeight = -50;
    const char16_t face[] = u"Arial";
    // sizeof counts the terminating zero too, so the face name is copied complete.
    std::memcpy(lf.lfFaceName, face, sizeof face);
    HFONT f = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc_, f);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(dc_, &tm));
    SetBkMode(dc_, TRANSPARENT);
    SetTextColor(dc_, RGB(255, 0, 0));
    ASSERT_TRUE(TextOutW(dc_, 100, 300, u"Hello", 5));
    {
        const RxtCall& c = Only(INDEX_DrvTextOut);
        EXPECT_EQ(c.text, u"Hello");
        ASSERT_EQ(c.glyphs.size(), 5u);
        // Glyph 0 is by convention the missing glyph, so a zero would mean that the font lacks the
        // letter.
        for (HGLYPH g : c.glyphs) EXPECT_NE(g, 0u);
        EXPECT_EQ(c.glyphs[2], c.glyphs[3]);  // the two l
        EXPECT_EQ(c.positions[0].x, 100);
        EXPECT_EQ(c.positions[0].y, 300 + tm.tmAscent);  // top alignment: the baseline below the top
        for (size_t i = 1; i < 5; ++i) {
            // Left to right text has to advance with each glyph while the baseline stays level.
            EXPECT_GT(c.positions[i].x, c.positions[i - 1].x);
            EXPECT_EQ(c.positions[i].y, c.positions[0].y);
        }
        EXPECT_EQ(c.family, u"DejaVu Sans");  // Arial's stand-in
        EXPECT_EQ(c.fontRes.cx, 200);
        // The tolerance of one pixel leaves room for rounding in the font scaling.
        EXPECT_NEAR(c.emHeight, 50, 1);
        EXPECT_EQ(c.color, kRedIndex);
        EXPECT_FALSE(c.opaque);
    }
    // lpDx gives the positions; an opaque background comes as the opaque rectangle.
    st_->calls.clear();
    SetBkMode(dc_, OPAQUE);
    // Three advances give two gaps between the three glyphs, and those are the ones compared. The
    // last advance has no following glyph to place.
    INT dx[3] = {40, 40, 40};
    ASSERT_TRUE(ExtTextOutW(dc_, 10, 10, 0, nullptr, u"abc", 3, dx));
    {
        const RxtCall& c = Only(INDEX_DrvTextOut);
        ASSERT_EQ(c.positions.size(), 3u);
        EXPECT_EQ(c.positions[1].x - c.positions[0].x, 40);
        EXPECT_EQ(c.positions[2].x - c.positions[1].x, 40);
        EXPECT_TRUE(c.opaque);
        // The text is aligned to its top left corner, so the opaque rectangle starts at the point
        // given to ExtTextOutW.
        EXPECT_EQ(c.opaqueRect.left, 10);
        EXPECT_EQ(c.opaqueRect.top, 10);
    }
    SelectObject(dc_, old);
    DeleteObject(f);
}

// A mapping that turns an axis over mirrors the text in the advanced
// graphics mode: the driver gets a font whose transform is turned over that
// axis, with the glyphs placed along it. The compatible mode keeps text
// upright and left to right, as it always has.
TEST_F(GdiDcHook, MirroredMappingMirrorsTheFontInTheAdvancedMode) {
    LOGFONTW lf{};
    lf.lfHeight = -50;
    const char16_t face[] = u"Arial";
    std::memcpy(lf.lfFaceName, face, sizeof face);
    HFONT f = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc_, f);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(dc_, &tm));
    SetBkMode(dc_, TRANSPARENT);
    // One mapping with the font transform and glyph placement expected from it. A negative extent
    // in wExt turns that axis over, and vOrg moves the result back onto the page.
    struct Case {
        const char* name;
        int mode;
        SIZE wExt;
        POINT vOrg;
        int sx, sy;         // signs of the font transform's eM11 and eM22
        int step;           // the glyphs' direction along x on the page
        LONG baselineY;     // of the text drawn at (100, 300), top aligned
    };
    // With the origin at 1000, a turned axis puts x=100 at 900 and y=300 at 700. Where the font
    // itself is turned top to bottom, the ascent runs up the page, so the baseline is at 700 minus
    // the ascent instead of plus.
    const Case cases[] = {
        {"upright, advanced mode", GM_ADVANCED, {1, 1}, {0, 0}, 1, 1, 1, 300 + tm.tmAscent},
        {"left to right turned, compatible mode", GM_COMPATIBLE, {-1, 1}, {1000, 0}, 1, 1, 1, 300 + tm.tmAscent},
        {"left to right turned, advanced mode", GM_ADVANCED, {-1, 1}, {1000, 0}, -1, 1, -1, 300 + tm.tmAscent},
        {"top to bottom turned, compatible mode", GM_COMPATIBLE, {1, -1}, {0, 1000}, 1, 1, 1, 700 + tm.tmAscent},
        {"top to bottom turned, advanced mode", GM_ADVANCED, {1, -1}, {0, 1000}, 1, -1, 1, 700 - tm.tmAscent},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // SetGraphicsMode returns the previous mode, and 0 means failure.
        ASSERT_NE(SetGraphicsMode(dc_, k.mode), 0);
        EXPECT_EQ(GetGraphicsMode(dc_), k.mode);
        // This has to come before the extents, because SetWindowExtEx and SetViewportExtEx have no
        // effect in MM_TEXT.
        SetMapMode(dc_, MM_ANISOTROPIC);
        SetWindowExtEx(dc_, k.wExt.cx, k.wExt.cy, nullptr);
        SetViewportExtEx(dc_, 1, 1, nullptr);
        SetViewportOrgEx(dc_, k.vOrg.x, k.vOrg.y, nullptr);
        st_->calls.clear();
        ASSERT_TRUE(TextOutW(dc_, 100, 300, u"Hello", 5));
        const RxtCall& c = Only(INDEX_DrvTextOut);
        ASSERT_EQ(c.positions.size(), 5u);
        // Only the sign is compared here. The size is covered by emHeight below.
        EXPECT_EQ(c.fontXform.eM11 > 0 ? 1 : -1, k.sx);
        EXPECT_EQ(c.fontXform.eM22 > 0 ? 1 : -1, k.sy);
        EXPECT_FLOAT_EQ(c.fontXform.eM12, 0);
        EXPECT_FLOAT_EQ(c.fontXform.eM21, 0);
        EXPECT_NEAR(c.emHeight, 50, 1);
        // The first glyph starts at the mapped point in both graphics modes: 1000 - 100 = 900 when
        // x is turned over, otherwise 100.
        const LONG x0 = k.wExt.cx < 0 ? 900 : 100;
        EXPECT_EQ(c.positions[0].x, x0);
        EXPECT_EQ(c.positions[0].y, k.baselineY);
        for (size_t i = 1; i < 5; ++i) {
            // Multiplying by the expected direction makes one test serve both cases: a step of -30
            // with k.step of -1 gives 30, which passes.
            EXPECT_EQ((c.positions[i].x - c.positions[i - 1].x) * k.step > 0, true) << i;
            EXPECT_EQ(c.positions[i].y, c.positions[0].y);
        }
    }
    // 3 is not a graphics mode, so the call must return 0 and set the error code.
    EXPECT_EQ(SetGraphicsMode(dc_, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SetGraphicsMode(dc_, GM_COMPATIBLE);
    SetMapMode(dc_, MM_TEXT);
    SetViewportOrgEx(dc_, 0, 0, nullptr);
    SelectObject(dc_, old);
    DeleteObject(f);
}

TEST_F(GdiDcHook, BlitsAndGradients) {
    // A solid fill is a pattern blit.
    RECT r{10, 20, 110, 70};
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    ASSERT_TRUE(FillRect(dc_, &r, blue));
    {
        const RxtCall& c = Only(INDEX_DrvBitBlt);
        // 0xF0 is the pattern copy code, repeated for foreground and background.
        EXPECT_EQ(c.rop4, 0xF0F0u);
        EXPECT_TRUE(SameRect(c.dst, RECTL{10, 20, 110, 70}));
        EXPECT_EQ(c.color, kBlueIndex);
    }
    DeleteObject(blue);
    // A copy from a memory DC goes to DrvCopyBits with the colour translation.
    st_->calls.clear();
    HDC mem = CreateCompatibleDC(dc_);
    // BITMAPINFO declares room for one colour, while a 1-bit image needs two, so the header and
    // both entries are laid out in a struct of its own.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD c[2];
    } bmi{};
    bmi.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 16, 16, 1, 1, BI_RGB, 0, 0, 0, 2, 0};
    // RGBQUAD stores blue first, so the third value is red.
    bmi.c[0] = RGBQUAD{0, 0, 255, 0};  // red
    bmi.c[1] = RGBQUAD{255, 0, 0, 0};  // blue
    void* bits = nullptr;
    HBITMAP ds = CreateDIBSection(mem, reinterpret_cast<BITMAPINFO*>(&bmi), DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, ds);
    ASSERT_TRUE(BitBlt(dc_, 50, 60, 16, 16, mem, 0, 0, SRCCOPY));
    {
        const RxtCall& c = Only(INDEX_DrvCopyBits);
        EXPECT_TRUE(SameRect(c.dst, RECTL{50, 60, 66, 76}));
        EXPECT_EQ(c.srcPt.x, 0);
        // The two colours of the DIB section must arrive as the driver's own indices, in palette
        // order.
        EXPECT_EQ(c.xlated, (std::vector<ULONG>{kRedIndex, kBlueIndex}));
    }
    // Other raster operations are DrvBitBlt; stretches DrvStretchBlt and DrvStretchBltROP.
    st_->calls.clear();
    ASSERT_TRUE(BitBlt(dc_, 50, 60, 16, 16, mem, 0, 0, SRCAND));
    // SRCAND has the ternary code 0x88, which the engine doubles into a ROP4.
    EXPECT_EQ(Only(INDEX_DrvBitBlt).rop4, 0x8888u);
    st_->calls.clear();
    // The mode is set so that the check below can show that it travels with the stretch call.
    SetStretchBltMode(dc_, HALFTONE);
    ASSERT_TRUE(StretchBlt(dc_, 0, 0, 64, 32, mem, 0, 0, 16, 16, SRCCOPY));
    {
        const RxtCall& c = Only(INDEX_DrvStretchBlt);
        EXPECT_TRUE(SameRect(c.dst, RECTL{0, 0, 64, 32}));
        EXPECT_TRUE(SameRect(c.src, RECTL{0, 0, 16, 16}));
        EXPECT_EQ(c.stretchMode, static_cast<ULONG>(HALFTONE));
    }
    st_->calls.clear();
    ASSERT_TRUE(StretchBlt(dc_, 0, 0, 64, 32, mem, 0, 0, 16, 16, SRCPAINT));
    // SRCPAINT has the code 0xEE. Being something other than a plain copy, it takes the stretch
    // call that carries a ROP.
    EXPECT_EQ(Only(INDEX_DrvStretchBltROP).rop4, 0xEEEEu);
    // The bitmap is taken out of the memory DC before it is deleted, and the DC goes last.
    SelectObject(mem, old);
    DeleteObject(ds);
    DeleteDC(mem);
    // A DIB stretched to the device.
    st_->calls.clear();
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // Four pixels of 3 bytes make a 12-byte row, already a multiple of four, so two rows need 24
    // bytes without padding.
    uint8_t px[24] = {};
    // The return value counts source scan lines, 2, not the 20 rows of the destination.
    EXPECT_EQ(StretchDIBits(dc_, 100, 100, 40, 20, 0, 0, 4, 2, px, &bi, DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_TRUE(SameRect(Only(INDEX_DrvStretchBlt).dst, RECTL{100, 100, 140, 120}));
    // A gradient.
    st_->calls.clear();
    // The members are x, y, red, green, blue and alpha. The channels have 16 bits, so 0xFF00 is
    // full red at the left and full blue at the right.
    TRIVERTEX v[2] = {{0, 0, 0xFF00, 0, 0, 0}, {200, 10, 0, 0, 0xFF00, 0}};
    GRADIENT_RECT g{0, 1};
    ASSERT_TRUE(GradientFill(dc_, v, 2, &g, 1, GRADIENT_FILL_RECT_H));
    {
        const RxtCall& c = Only(INDEX_DrvGradientFill);
        // The expected rectangle ends one past the vertex at x=200, so the column of the vertex
        // belongs to the shade.
        EXPECT_EQ(c.dst.right, 201);
        EXPECT_EQ(c.fillMode, static_cast<FLONG>(GRADIENT_FILL_RECT_H));
    }
}

// A driver that leaves shades to the engine gets a large one in strips of
// rows, each a temporary of at most 256 KB handed over by DrvCopyBits, whose
// pixels are the engine's shade drawn in one piece on a bitmap.
class GdiDcUnhookedGradient : public GdiDcHook {
protected:
    void SetUp() override {
        // Set before the base SetUp so that the variable is in place when the printer DC is
        // created.
        setenv("RXT_NO_GRADIENT_HOOK", "1", 1);
        GdiDcHook::SetUp();
    }
    void TearDown() override {
        // The DC is closed first, and the variable is then removed so that later tests get the
        // gradient hook back.
        GdiDcHook::TearDown();
        unsetenv("RXT_NO_GRADIENT_HOOK");
    }
};

// Draws each shade twice, through the printer DC and directly on a bitmap, then compares the
// recorded strips with the bitmap row by row.
TEST_F(GdiDcUnhookedGradient, LargeShadeGoesInStripsWithTheEnginesPixels) {
    struct Case {
        const char* name;
        RECTL rc;
        ULONG mode;
        bool several;  // more than one strip
    };
    // The first shade covers 1501 by 801 pixels, about 3.6 million bytes at 3 bytes each, so it
    // needs at least 14 strips of 256 KB. The last covers 51 by 21, or 3213 bytes, and fits in
    // one.
    const Case cases[] = {
        {"horizontal, many strips", {30, 40, 1530, 840}, GRADIENT_FILL_RECT_H, true},
        {"vertical, many strips", {0, 0, 1000, 600}, GRADIENT_FILL_RECT_V, true},
        {"small, one strip", {10, 10, 60, 30}, GRADIENT_FILL_RECT_H, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        st_->calls.clear();
        // The vertices sit on opposite corners and differ in red, green and blue, so a mistake in
        // one channel shows up.
        TRIVERTEX v[2] = {{c.rc.left, c.rc.top, 0xFF00, 0x8000, 0, 0}, {c.rc.right, c.rc.bottom, 0x1000, 0, 0xFF00, 0}};
        GRADIENT_RECT g{0, 1};
        ASSERT_TRUE(GradientFill(dc_, v, 2, &g, 1, c.mode));
        // The reference: the same shade drawn by the engine on a bitmap.
        const LONG cx = c.rc.right + 1, cy = c.rc.bottom + 1;
        HBITMAP hbm = EngCreateBitmap(SIZEL{cx, cy}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
        ASSERT_NE(hbm, nullptr);
        SURFOBJ* ref = EngLockSurface(reinterpret_cast<HSURF>(hbm));
        ASSERT_NE(ref, nullptr);
        RECTL all{0, 0, cx, cy};
        EngEraseSurface(ref, &all, 0xFFFFFF);
        // One more column and row than the vertices span, matching the area the driver is expected
        // to receive.
        RECTL ext{c.rc.left, c.rc.top, c.rc.right + 1, c.rc.bottom + 1};
        POINTL org{0, 0};
        ASSERT_TRUE(EngGradientFill(ref, nullptr, nullptr, v, 2, &g, 1, &ext, &org, c.mode));
        // The strips tile the shade's rows top to bottom.
        LONG next = ext.top;
        // The count tells apart a shade sent in one piece from one that was split. Calls other
        // than DrvCopyBits are skipped in the loop.
        size_t strips = 0;
        for (const RxtCall& call : st_->calls) {
            if (call.index != INDEX_DrvCopyBits) continue;
            ++strips;
            const LONG w = call.dst.right - call.dst.left, h = call.dst.bottom - call.dst.top;
            // Each strip has to start where the one before ended. Together with the final check
            // against ext.bottom, this rules out gaps, overlaps and missing rows.
            EXPECT_EQ(call.dst.top, next);
            EXPECT_EQ(call.dst.left, ext.left);
            EXPECT_EQ(call.dst.right, ext.right);
            EXPECT_LE(static_cast<size_t>(w) * 3 * static_cast<size_t>(h), 256u * 1024u);
            next = call.dst.bottom;
            // The recorded pixels are packed without padding between rows. The size has to be
            // right before memcmp reads from them.
            ASSERT_EQ(call.pixels.size(), static_cast<size_t>(w) * 3 * static_cast<size_t>(h));
            for (LONG y = 0; y < h; ++y) {
                // The reference rows are lDelta bytes apart, which may include padding, so the
                // address is worked out for each row. The left edge is skipped at 3 bytes per
                // pixel because the strip's data begins there.
                const auto* want = static_cast<const uint8_t*>(ref->pvScan0) +
                                   static_cast<ptrdiff_t>(call.dst.top + y) * ref->lDelta + 3 * call.dst.left;
                ASSERT_EQ(std::memcmp(call.pixels.data() + static_cast<size_t>(y) * 3 * w, want, 3 * static_cast<size_t>(w)), 0)
                    << "row " << call.dst.top + y;
            }
        }
        EXPECT_EQ(next, ext.bottom);
        if (c.several)
            EXPECT_GT(strips, 1u);
        else
            EXPECT_EQ(strips, 1u);
        // The surface is unlocked before its bitmap is deleted, and ref must not be used after
        // this.
        EngUnlockSurface(ref);
        EngDeleteSurface(reinterpret_cast<HSURF>(hbm));
    }
}
