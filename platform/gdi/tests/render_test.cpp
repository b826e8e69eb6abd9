// Drawing on 1-bit and 24-bit surfaces: filled and stroked shapes, text
// and images land where they should (pixel counts in regions).
#include <cmath>
#include <map>

#include "gdi_test_util.h"
#include "objects.h"

using namespace gditest;

namespace {

struct Target {
    ULONG format;
    uint32_t paper, ink;
};
const Target kTargets[] = {{BMF_1BPP, 1, 0}, {BMF_24BPP, 0xFFFFFF, 0x0000FF}};   // 24 bits: ink is blue

class GdiRenderFormat : public ::testing::TestWithParam<Target> {};

TEST_P(GdiRenderFormat, FilledShapes) {
    const Target t = GetParam();
    Bitmap bm(400, 300, t.format);
    bm.fill(t.paper);
    BrushPtr ink = rx::gdi::CreateSolidBrush(t.ink);
    PathPtr rect = RectPath(10, 10, 50, 30);
    ASSERT_TRUE(EngFillPath(bm.so(), rect.get(), nullptr, ink.get(), nullptr, R2_COPYPEN | (R2_COPYPEN << 8), FP_ALTERNATEMODE));
    EXPECT_EQ(bm.count(t.ink, RECTL{10, 10, 50, 30}), 40 * 20);
    EXPECT_EQ(bm.count(t.ink), 40 * 20);

    // Two nested squares of the same direction: alternate leaves the hole, winding fills it.
    for (FLONG mode : {FP_ALTERNATEMODE, FP_WINDINGMODE}) {
        bm.fill(t.paper);
        PathPtr p = CreatePath();
        for (int s : {0, 1}) {
            double l = 100 + s * 20, r = 200 - s * 20;
            POINTFIX pts[3] = {Fx(r, l), Fx(r, r), Fx(l, r)};
            PATHOBJ_bMoveTo(p.get(), Fx(l, l));
            PATHOBJ_bPolyLineTo(p.get(), pts, 3);
            PATHOBJ_bCloseFigure(p.get());
        }
        ASSERT_TRUE(EngFillPath(bm.so(), p.get(), nullptr, ink.get(), nullptr, 0x0D0D, mode));
        long hole = bm.count(t.ink, RECTL{120, 120, 180, 180});
        long ring = bm.count(t.ink) - hole;
        EXPECT_EQ(ring, 100 * 100 - 60 * 60);
        EXPECT_EQ(hole, mode == FP_WINDINGMODE ? 60 * 60 : 0);
    }

    // An ellipse of Béziers covers pi a b within a few percent.
    bm.fill(t.paper);
    PathPtr e = CreatePath();
    AddEllipse(e.get(), 200, 150, 120, 80);
    ASSERT_TRUE(EngFillPath(bm.so(), e.get(), nullptr, ink.get(), nullptr, 0x0D0D, FP_WINDINGMODE));
    double area = 3.14159265 * 120 * 80;
    EXPECT_NEAR(bm.count(t.ink), area, area * 0.02);
    EXPECT_EQ(bm.count(t.ink, RECTL{0, 0, 79, 300}), 0);
    EXPECT_EQ(bm.get(200, 150), t.ink);
}

TEST_P(GdiRenderFormat, StrokedLines) {
    const Target t = GetParam();
    Bitmap bm(400, 300, t.format);
    BrushPtr ink = rx::gdi::CreateSolidBrush(t.ink);
    // Cosmetic line: every pixel from the start up to, not including, the end.
    bm.fill(t.paper);
    PathPtr line = CreatePath();
    POINTFIX end = Fx(110, 20);
    PATHOBJ_bMoveTo(line.get(), Fx(10, 20));
    PATHOBJ_bPolyLineTo(line.get(), &end, 1);
    LINEATTRS cosmetic{};
    cosmetic.elWidth.l = 1;
    ASSERT_TRUE(EngStrokePath(bm.so(), line.get(), nullptr, nullptr, ink.get(), nullptr, &cosmetic, 0x0D0D));
    EXPECT_EQ(bm.count(t.ink), 100);
    EXPECT_EQ(bm.count(t.ink, RECTL{10, 20, 110, 21}), 100);
    // Alternate style: every other pixel.
    bm.fill(t.paper);
    LINEATTRS alt = cosmetic;
    alt.fl = LA_ALTERNATE;
    ASSERT_TRUE(EngStrokePath(bm.so(), line.get(), nullptr, nullptr, ink.get(), nullptr, &alt, 0x0D0D));
    EXPECT_EQ(bm.count(t.ink), 50);
    // A diagonal cosmetic line: one pixel per column.
    bm.fill(t.paper);
    EXPECT_TRUE(EngLineTo(bm.so(), nullptr, ink.get(), 10, 10, 60, 35, nullptr, 0x0D0D));
    EXPECT_EQ(bm.count(t.ink), 50);
    EXPECT_EQ(bm.get(10, 10), t.ink);

    // Geometric pen 8 wide: butt caps cover the length, round caps add half discs.
    PathPtr wide = CreatePath();
    POINTFIX wend = Fx(300, 100);
    PATHOBJ_bMoveTo(wide.get(), Fx(100, 100));
    PATHOBJ_bPolyLineTo(wide.get(), &wend, 1);
    for (ULONG cap : {ENDCAP_BUTT, ENDCAP_ROUND, ENDCAP_SQUARE}) {
        bm.fill(t.paper);
        LINEATTRS la{};
        la.fl = LA_GEOMETRIC;
        la.iJoin = JOIN_ROUND;
        la.iEndCap = cap;
        la.elWidth.e = 8;
        la.eMiterLimit = 10;
        XformPtr world = CreateXform(XFORML{1, 0, 0, 1, 0, 0});
        ASSERT_TRUE(EngStrokePath(bm.so(), wide.get(), nullptr, world.get(), ink.get(), nullptr, &la, 0x0D0D));
        double want = 200 * 8 + (cap == ENDCAP_ROUND ? 3.14159 * 16 : cap == ENDCAP_SQUARE ? 2 * 4 * 8 : 0);
        EXPECT_NEAR(bm.count(t.ink), want, want * 0.03) << "cap " << cap;
        EXPECT_EQ(bm.count(t.ink, RECTL{0, 0, 400, 90}), 0);
    }
    // Joins of a right angle: miter fills the corner square, round a quarter disc, bevel half the square.
    {
        PathPtr corner = CreatePath();
        POINTFIX pts[2] = {Fx(150, 150), Fx(150, 250)};
        PATHOBJ_bMoveTo(corner.get(), Fx(50, 150));
        PATHOBJ_bPolyLineTo(corner.get(), pts, 2);
        long counts[3];
        const ULONG joins[3] = {JOIN_MITER, JOIN_ROUND, JOIN_BEVEL};
        for (int i = 0; i < 3; ++i) {
            bm.fill(t.paper);
            LINEATTRS la{};
            la.fl = LA_GEOMETRIC;
            la.iJoin = joins[i];
            la.iEndCap = ENDCAP_BUTT;
            la.elWidth.e = 20;
            la.eMiterLimit = 10;
            ASSERT_TRUE(EngStrokePath(bm.so(), corner.get(), nullptr, nullptr, ink.get(), nullptr, &la, 0x0D0D));
            counts[i] = bm.count(t.ink);
        }
        EXPECT_NEAR(counts[0] - counts[2], 50, 8);
        EXPECT_NEAR(counts[0] - counts[1], 100 - 78.5, 8);
    }
    // A world transform widens the pen: 8 units at scale 2 are 16 pixels.
    {
        bm.fill(t.paper);
        LINEATTRS la{};
        la.fl = LA_GEOMETRIC;
        la.iEndCap = ENDCAP_BUTT;
        la.iJoin = JOIN_MITER;
        la.elWidth.e = 8;
        la.eMiterLimit = 10;
        XformPtr world = CreateXform(XFORML{2, 0, 0, 2, 0, 0});
        ASSERT_TRUE(EngStrokePath(bm.so(), wide.get(), nullptr, world.get(), ink.get(), nullptr, &la, 0x0D0D));
        EXPECT_NEAR(bm.count(t.ink), 200 * 16, 200 * 16 * 0.03);
    }
    // Dashed geometric pen: 10 on, 10 off.
    {
        bm.fill(t.paper);
        LINEATTRS la{};
        la.fl = LA_GEOMETRIC | LA_STYLED;
        la.iEndCap = ENDCAP_BUTT;
        la.elWidth.e = 4;
        la.eMiterLimit = 10;
        FLOAT_LONG style[2];
        style[0].e = 10;
        style[1].e = 10;
        la.cstyle = 2;
        la.pstyle = style;
        ASSERT_TRUE(EngStrokePath(bm.so(), wide.get(), nullptr, nullptr, ink.get(), nullptr, &la, 0x0D0D));
        EXPECT_NEAR(bm.count(t.ink), 100 * 4, 100 * 4 * 0.05);
    }
    // Stroke and fill: the fill inside, the outline around.
    {
        bm.fill(t.paper);
        PathPtr r = RectPath(50, 150, 150, 250);
        BrushPtr fill = rx::gdi::CreateSolidBrush(t.format == BMF_1BPP ? 0 : 0x00FF00);
        LINEATTRS la{};
        la.elWidth.l = 1;
        ASSERT_TRUE(EngStrokeAndFillPath(bm.so(), r.get(), nullptr, nullptr, ink.get(), &la, fill.get(), nullptr, 0x0D0D,
                                         FP_ALTERNATEMODE));
        EXPECT_EQ(bm.get(100, 200), t.format == BMF_1BPP ? 0u : 0x00FF00u);
        EXPECT_EQ(bm.get(50, 200), t.ink);
        EXPECT_EQ(bm.get(150, 200), t.ink);
    }
}

TEST_P(GdiRenderFormat, TextLandsInItsBox) {
    const Target t = GetParam();
    Bitmap bm(600, 200, t.format);
    bm.fill(t.paper);
    FontSpec req;
    req.path = DejaVu("DejaVuSans.ttf");
    req.height = -48;
    FontPtr font = RealizeFont(req);
    ASSERT_TRUE(font);
    const char16_t text[] = u"Hello, engine";
    StringSpec ss;
    ss.font = font.get();
    ss.text = text;
    ss.count = 13;
    ss.origin = POINTL{20, 100};
    StrPtr str = CreateString(ss);
    ASSERT_TRUE(str);
    BrushPtr ink = rx::gdi::CreateSolidBrush(t.ink);
    ASSERT_TRUE(EngTextOut(bm.so(), str.get(), font.get(), nullptr, nullptr, nullptr, ink.get(), nullptr, nullptr, 0x0D0D));
    RECTL box = str->rclBkGround;
    long inside = bm.count(t.ink, box);
    EXPECT_GT(inside, 13 * 48 * 48 / 20);   // a fair amount of ink
    EXPECT_EQ(bm.count(t.ink), inside);     // and none outside the string's box
    // Nothing above the cap height or to the left of the origin.
    EXPECT_EQ(bm.count(t.ink, RECTL{0, 0, 600, 100 - 40}), 0);
    EXPECT_EQ(bm.count(t.ink, RECTL{0, 0, 20, 200}), 0);
    // An opaque rectangle with the text over it, and an underline from the extra rectangles.
    bm.fill(t.paper);
    BrushPtr paperBrush = rx::gdi::CreateSolidBrush(t.format == BMF_1BPP ? 1 : 0xC0C0C0);
    bm.fill(t.format == BMF_1BPP ? 0 : 0x112233);
    RECTL opaque = box;
    RECTL extra[2] = {{20, 110, 300, 114}, {0, 0, 0, 0}};
    ASSERT_TRUE(EngTextOut(bm.so(), str.get(), font.get(), nullptr, extra, &opaque, ink.get(), paperBrush.get(), nullptr,
                           0x0D0D));
    EXPECT_EQ(bm.count(t.ink, RECTL{20, 110, 300, 114}), 280 * 4);
    if (t.format == BMF_24BPP) {
        EXPECT_GT(bm.count(0xC0C0C0, box), 0);
    }
}

TEST_P(GdiRenderFormat, ImagesStretchAndCopy) {
    const Target t = GetParam();
    // A 2 x 2 image of black and white quadrants stretched onto 100 x 100.
    Bitmap img(2, 2, BMF_24BPP);
    img.set(0, 0, 0x000000);
    img.set(1, 0, 0xFFFFFF);
    img.set(0, 1, 0xFFFFFF);
    img.set(1, 1, 0x000000);
    Bitmap bm(300, 200, t.format);
    bm.fill(t.paper);
    XlatePtr x = CreateXlate(img.so(), bm.so());
    EXPECT_EQ(SurfaceIndex(bm.so(), RGB(255, 255, 255)), t.format == BMF_1BPP ? 1u : 0xFFFFFFu);
    EXPECT_EQ(SurfaceColor(img.so(), 0x0000FF), RGB(0, 0, 255));
    RECTL dst{50, 50, 150, 150}, src{0, 0, 2, 2};
    ASSERT_TRUE(EngStretchBlt(bm.so(), img.so(), nullptr, nullptr, x.get(), nullptr, nullptr, &dst, &src, nullptr, COLORONCOLOR));
    uint32_t black = t.format == BMF_1BPP ? 0 : 0;
    EXPECT_EQ(bm.count(black, RECTL{50, 50, 100, 100}), 2500);
    EXPECT_EQ(bm.count(black, RECTL{100, 100, 150, 150}), 2500);
    EXPECT_EQ(bm.count(black, RECTL{100, 50, 150, 100}), 0);
    EXPECT_EQ(bm.count(black), 5000);
    // Mirrored destination: the quadrants swap left and right.
    RECTL mirrored{150, 50, 50, 150};
    bm.fill(t.paper);
    ASSERT_TRUE(EngStretchBlt(bm.so(), img.so(), nullptr, nullptr, x.get(), nullptr, nullptr, &mirrored, &src, nullptr, COLORONCOLOR));
    EXPECT_EQ(bm.count(black, RECTL{100, 50, 150, 100}), 2500);
    EXPECT_EQ(bm.count(black, RECTL{50, 50, 100, 100}), 0);
    // A plain copy of the image at (200, 20).
    bm.fill(t.paper);
    RECTL at{200, 20, 202, 22};
    POINTL zero{0, 0};
    ASSERT_TRUE(EngBitBlt(bm.so(), img.so(), nullptr, nullptr, x.get(), &at, &zero, nullptr, nullptr, nullptr, 0xCCCC));
    EXPECT_EQ(bm.get(200, 20), black);
    EXPECT_EQ(bm.get(201, 21), black);
    EXPECT_EQ(bm.count(black), 2);
}

INSTANTIATE_TEST_SUITE_P(Formats, GdiRenderFormat, ::testing::ValuesIn(kTargets),
                         [](const auto& info) { return info.param.format == BMF_1BPP ? "OneBit" : "TwentyFourBit"; });

}  // namespace

TEST(GdiRender, SurfacesOfEveryFormatAndDirection) {
    for (ULONG format : {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP}) {
        for (bool topDown : {true, false}) {
            Bitmap bm(37, 11, format, topDown);
            ASSERT_TRUE(bm.so());
            EXPECT_EQ(bm.so()->iType, STYPE_BITMAP);
            EXPECT_EQ(bm.so()->lDelta % 4, 0);
            EXPECT_EQ(topDown, bm.so()->lDelta > 0);
            EXPECT_EQ(bm.so()->cjBits, static_cast<ULONG>(std::abs(bm.so()->lDelta)) * 11);
            // Row 0 is the top row in both directions.
            uint8_t* first = static_cast<uint8_t*>(bm.so()->pvBits);
            uint8_t* top = static_cast<uint8_t*>(bm.so()->pvScan0);
            EXPECT_EQ(top == first, topDown);
            BrushPtr ink = rx::gdi::CreateSolidBrush(1);
            PathPtr r = RectPath(3, 2, 30, 9);
            ASSERT_TRUE(EngFillPath(bm.so(), r.get(), nullptr, ink.get(), nullptr, 0x0D0D, FP_ALTERNATEMODE));
            EXPECT_EQ(bm.count(1), 27 * 7) << format;
            RECTL er{0, 0, 10, 11};
            ASSERT_TRUE(EngEraseSurface(bm.so(), &er, 0));
            EXPECT_EQ(bm.count(1), 20 * 7);
        }
    }
    EXPECT_EQ(EngCreateBitmap(SIZEL{0, 5}, 0, BMF_8BPP, 0, nullptr), nullptr);
    EXPECT_EQ(EngCreateBitmap(SIZEL{5, 5}, 0, 99, 0, nullptr), nullptr);
    EXPECT_EQ(EngCreateBitmap(SIZEL{100000, 100000}, 0, BMF_32BPP, 0, nullptr), nullptr);
    // Caller's bits with a stride too short are refused.
    uint8_t bits[64];
    EXPECT_EQ(EngCreateBitmap(SIZEL{10, 4}, 2, BMF_8BPP, BMF_TOPDOWN, bits), nullptr);
    HBITMAP mine = EngCreateBitmap(SIZEL{10, 4}, 16, BMF_8BPP, BMF_TOPDOWN, bits);
    ASSERT_TRUE(mine);
    SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(mine));
    EXPECT_EQ(so->pvBits, bits);
    EngUnlockSurface(so);
    EXPECT_TRUE(EngDeleteSurface(reinterpret_cast<HSURF>(mine)));
    EXPECT_FALSE(EngDeleteSurface(reinterpret_cast<HSURF>(mine)));
    EXPECT_EQ(EngLockSurface(reinterpret_cast<HSURF>(mine)), nullptr);
}

TEST(GdiRender, PatternBrushAndMixes) {
    Bitmap bm(64, 16, BMF_24BPP);
    bm.fill(0xFFFFFF);
    // A 1-bit hatch with its line colour as foreground: the background mix R2_NOP keeps the paper.
    Bitmap hatch(8, 8, BMF_1BPP);
    hatch.fill(0);
    for (LONG x = 0; x < 8; ++x) hatch.set(x, 0, 1);   // one line in eight
    ULONG colours[2] = {RGB(255, 255, 255), RGB(0, 0, 255)};
    HPALETTE pal = EngCreatePalette(PAL_INDEXED, 2, colours, 0, 0, 0);
    BrushPtr brush = CreatePatternBrush(bm.so(), hatch.so(), nullptr, pal, HS_HORIZONTAL, 1);
    ASSERT_TRUE(brush);
    EXPECT_EQ(brush->iSolidColor, 0xFFFFFFFFu);
    bm.fill(0x00FF00);
    RECTL whole{0, 0, 64, 16};
    ClipPtr clip = CreateClip(Region(whole));
    ASSERT_TRUE(EngPaint(bm.so(), clip.get(), brush.get(), nullptr, R2_COPYPEN | (R2_NOP << 8)));
    EXPECT_EQ(bm.count(0x0000FF), 64 * 2);       // blue lines (blue in the low byte), rows 0 and 8
    EXPECT_EQ(bm.count(0x00FF00), 64 * 14);      // the rest untouched
    // XOR with a solid brush twice restores the surface.
    BrushPtr solid = rx::gdi::CreateSolidBrush(0x0F0F0F);
    ASSERT_TRUE(EngPaint(bm.so(), clip.get(), solid.get(), nullptr, R2_XORPEN | (R2_XORPEN << 8)));
    EXPECT_EQ(bm.count(0x00FF00), 0);
    ASSERT_TRUE(EngPaint(bm.so(), clip.get(), solid.get(), nullptr, R2_XORPEN | (R2_XORPEN << 8)));
    EXPECT_EQ(bm.count(0x00FF00), 64 * 14);
    EngDeletePalette(pal);
}

TEST(GdiRender, GradientFill) {
    Bitmap bm(256, 40, BMF_24BPP);
    bm.fill(0);
    TRIVERTEX v[2] = {{0, 0, 0, 0, 0, 0}, {256, 20, 0xFF00, 0xFF00, 0xFF00, 0}};
    GRADIENT_RECT r{0, 1};
    ASSERT_TRUE(EngGradientFill(bm.so(), nullptr, nullptr, v, 2, &r, 1, nullptr, nullptr, GRADIENT_FILL_RECT_H));
    EXPECT_EQ(bm.get(0, 5) & 0xFF, 0u);
    EXPECT_NEAR(static_cast<int>(bm.get(128, 5) & 0xFF), 128, 2);
    EXPECT_NEAR(static_cast<int>(bm.get(255, 5) & 0xFF), 254, 2);
    EXPECT_EQ(bm.get(10, 30), 0u);
    // A triangle: only pixels inside it change.
    TRIVERTEX t[3] = {{0, 20, 0xFF00, 0, 0, 0}, {200, 20, 0xFF00, 0, 0, 0}, {0, 40, 0xFF00, 0, 0, 0}};
    GRADIENT_TRIANGLE tri{0, 1, 2};
    ASSERT_TRUE(EngGradientFill(bm.so(), nullptr, nullptr, t, 3, &tri, 1, nullptr, nullptr, GRADIENT_FILL_TRIANGLE));
    long red = bm.count(0xFF0000, RECTL{0, 20, 256, 40});   // red: high byte of a blue-low pixel
    EXPECT_NEAR(red, 200 * 20 / 2, 200);
    // Bad vertex indices are refused.
    GRADIENT_RECT bad{0, 7};
    EXPECT_FALSE(EngGradientFill(bm.so(), nullptr, nullptr, v, 2, &bad, 1, nullptr, nullptr, GRADIENT_FILL_RECT_V));
}

TEST(GdiRender, ExtremeCoordinatesStayBoundedAndSafe) {
    Bitmap bm(64, 64, BMF_24BPP);
    bm.fill(0xFFFFFF);
    BrushPtr ink = rx::gdi::CreateSolidBrush(0);
    const LONG big = 2000000000;
    // A path far larger than the surface fills only the surface.
    PathPtr huge = RectPath(-big / 16, -big / 16, big / 16, big / 16);
    ASSERT_TRUE(EngFillPath(bm.so(), huge.get(), nullptr, ink.get(), nullptr, 0x0D0D, FP_WINDINGMODE));
    EXPECT_EQ(bm.count(0), 64 * 64);
    // A cosmetic line across a huge distance walks only the visible part.
    bm.fill(0xFFFFFF);
    EXPECT_TRUE(EngLineTo(bm.so(), nullptr, ink.get(), -60000000, 10, 60000000, 10, nullptr, 0x0D0D));
    EXPECT_EQ(bm.count(0), 64);
    // Huge blit, stretch, opaque and extra rectangles.
    RECTL all{-big, -big, big, big};
    EXPECT_TRUE(EngBitBlt(bm.so(), nullptr, nullptr, nullptr, nullptr, &all, nullptr, nullptr, nullptr, nullptr, 0xFFFF));
    Bitmap img(2, 2, BMF_24BPP);
    RECTL s{0, 0, 2, 2};
    EXPECT_FALSE(EngStretchBlt(bm.so(), img.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &all, &s, nullptr, HALFTONE));
    RECTL wide{-1000000, 0, 1000000, 64};
    EXPECT_TRUE(EngStretchBlt(bm.so(), img.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &wide, &s, nullptr, HALFTONE));
    EXPECT_TRUE(EngStretchBltROP(bm.so(), img.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &wide, &s, nullptr,
                                 COLORONCOLOR, ink.get(), 0x8888));
    FontSpec fs;
    fs.path = DejaVu("DejaVuSans.ttf");
    fs.height = -20;
    FontPtr f = RealizeFont(fs);
    StringSpec ss;
    ss.font = f.get();
    ss.text = u"far";
    ss.count = 3;
    ss.origin = POINTL{big, big};
    EXPECT_FALSE(CreateString(ss));   // too close to the end of the coordinate range
    ss.origin = POINTL{1 << 29, -(1 << 29)};
    StrPtr str = CreateString(ss);
    ASSERT_TRUE(str);
    RECTL extra[2] = {{-big, 0, big, 4}, {0, 0, 0, 0}};
    EXPECT_TRUE(EngTextOut(bm.so(), str.get(), f.get(), nullptr, extra, &all, ink.get(), ink.get(), nullptr, 0x0D0D));
    EXPECT_EQ(bm.count(0), 64 * 64);
}

// A pattern brush repeats its pattern along rows of any width, for
// patterns whose rows do and do not end on a byte, at any brush origin.
TEST(GdiRender, PatternRowsRepeatAcrossWideSurfaces) {
    std::mt19937 rng(7);
    for (ULONG format : {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_24BPP}) {
        for (SIZEL pat : {SIZEL{8, 8}, SIZEL{3, 5}, SIZEL{5, 2}, SIZEL{16, 3}}) {
            Bitmap pattern(pat.cx, pat.cy, format);
            pattern.randomize(rng);
            for (LONG width : {1, 7, 8, 9, 37, 64, 203}) {
                for (POINTL org : {POINTL{0, 0}, POINTL{2, 3}, POINTL{-5, 1}}) {
                    Bitmap bm(width, 6, format);
                    bm.fill(0);
                    BrushPtr brush = CreatePatternBrush(bm.so(), pattern.so(), nullptr, nullptr, HS_DDI_MAX);
                    ASSERT_TRUE(brush);
                    RECTL whole{0, 0, width, 6};
                    ClipPtr clip = CreateClip(Region(whole));
                    ASSERT_TRUE(EngPaint(bm.so(), clip.get(), brush.get(), &org, R2_COPYPEN | (R2_COPYPEN << 8)));
                    for (LONG y = 0; y < 6; ++y)
                        for (LONG x = 0; x < width; ++x) {
                            LONG px = ((x - org.x) % pat.cx + pat.cx) % pat.cx, py = ((y - org.y) % pat.cy + pat.cy) % pat.cy;
                            ASSERT_EQ(bm.get(x, y), pattern.get(px, py))
                                << "format " << format << " pattern " << pat.cx << "x" << pat.cy << " width " << width
                                << " at " << x << "," << y;
                        }
                }
            }
        }
    }
}

// One-bit index rows are packed a byte at a time: every start and length
// gives the pixels written one by one.
TEST(GdiRender, OneBitIndexRowsAtAnyOffset) {
    std::mt19937 rng(11);
    std::vector<uint32_t> idx(100);
    for (uint32_t& v : idx) v = rng() & 3;   // the bits above the first are ignored
    for (LONG x : {0, 1, 5, 7, 8, 13}) {
        for (LONG n : {0, 1, 3, 8, 9, 16, 23, 64, 77}) {
            std::vector<uint8_t> fast(16, 0x5A), slow(16, 0x5A);
            WriteIndices(1, fast.data(), x, n, idx.data());
            for (LONG i = 0; i < n; ++i) PutPixel<1>(slow.data(), x + i, idx[static_cast<size_t>(i)]);
            EXPECT_EQ(fast, slow) << "x " << x << " n " << n;
        }
    }
}

// Runs collected in any order come out row by row, top to bottom, as the
// union of each row's runs, whether the rows lie close together or far
// apart.
TEST(GdiRender, CollectedRunsComeOutAsRowUnions) {
    struct Sink : SpanSink {
        std::vector<std::pair<LONG, std::vector<Span>>> rows;
        void row(LONG y, const std::vector<Span>& spans) override { rows.emplace_back(y, spans); }
    };
    std::mt19937 rng(5);
    for (LONG spread : {3, 40, 5000000}) {
        SpanCollector col;
        std::map<LONG, std::vector<bool>> want;   // pixels 0..99 of each row
        for (int i = 0; i < 300; ++i) {
            LONG y = static_cast<LONG>(rng() % 7) * (spread / 3 + 1) - spread;
            LONG x0 = static_cast<LONG>(rng() % 100), x1 = static_cast<LONG>(rng() % 101);
            col.add(y, x0, x1);
            if (x1 <= x0) continue;
            std::vector<bool>& row = want[y];
            row.resize(100);
            for (LONG x = x0; x < x1; ++x) row[static_cast<size_t>(x)] = true;
        }
        Sink sink;
        col.emit(sink);
        ASSERT_EQ(sink.rows.size(), want.size()) << spread;
        size_t k = 0;
        for (const auto& [y, pixels] : want) {
            std::vector<Span> spans;
            for (LONG x = 0; x < 100; ++x) {
                if (!pixels[static_cast<size_t>(x)]) continue;
                if (!spans.empty() && spans.back().right == x) spans.back().right = x + 1;
                else spans.push_back(Span{x, x + 1});
            }
            EXPECT_EQ(sink.rows[k].first, y) << spread;
            EXPECT_EQ(sink.rows[k].second, spans) << spread << " row " << y;
            ++k;
        }
    }
}

// A horizontal shade on two levels lays one screen period of rows and copies
// it: drawn whole, it gives the pixels of the same shade drawn one row at a
// time, inside a clip of two rectangles and on odd offsets.
TEST(GdiRender, TwoLevelHorizontalShadeRowByRow) {
    const LONG cx = 203, cy = 61;
    Bitmap whole(cx, cy, BMF_1BPP), rows(cx, cy, BMF_1BPP);
    whole.fill(0);
    rows.fill(0);
    ClipPtr clip = CreateClip(Region::FromRects({RECTL{3, 2, 150, 40}, RECTL{37, 40, 199, 59}}));
    const LONG left = 5, right = 197, top = 1, bottom = 60;
    TRIVERTEX v[2] = {{left, top, 0x2000, 0x3000, 0x1000, 0}, {right, bottom, 0xF000, 0xE000, 0xFF00, 0}};
    GRADIENT_RECT gr{0, 1};
    ASSERT_TRUE(EngGradientFill(whole.so(), clip.get(), nullptr, v, 2, &gr, 1, nullptr, nullptr, GRADIENT_FILL_RECT_H));
    for (LONG y = top; y < bottom; ++y) {
        TRIVERTEX w[2] = {v[0], v[1]};
        w[0].y = y;
        w[1].y = y + 1;
        ASSERT_TRUE(EngGradientFill(rows.so(), clip.get(), nullptr, w, 2, &gr, 1, nullptr, nullptr, GRADIENT_FILL_RECT_H));
    }
    long differ = 0, ink = 0;
    for (LONG y = 0; y < cy; ++y)
        for (LONG x = 0; x < cx; ++x) {
            differ += whole.get(x, y) != rows.get(x, y);
            ink += whole.get(x, y) != 0;
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(ink, 1000);   // the shade was drawn
}
