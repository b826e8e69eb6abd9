// Line attributes of strokes (cosmetic and geometric, under the world
// transform and the device scale) and the frame lines drawn in sheet
// coordinates.
#include <algorithm>
#include <cmath>

#include "vectorfixture.h"

using namespace vectest;

namespace {

// Checks how line attributes become pen width, join, cap and dash operators. Strokes go through
// xl_HandleLineAttrs: cosmetic lines carry integer widths and styles and depend on the resolution,
// geometric ones carry floats and depend on the world transform, and lPageScale, in
// ten-thousandths, shrinks both. Sheet frames instead get a LINEATTRS from
// PhD_SetCosmeticLineAttrs, which is then passed to the PhD_Stroke calls and drawn without scale
// or origin. Results are read from the written operators or from pdev->cgs, whose cached values
// suppress repeated writes.
class LineTest : public Vector {
protected:
    // The dash values of the last SetLineDash written (empty: none written).
    std::vector<double> Dashes(const pxltok::Result& r) {
        auto v = r.All("SetLineDash");
        // A solid line is also written as SetLineDash but has no LineDashStyle, so it too counts
        // as no dashes.
        if (v.empty() || !v.back()->Has("LineDashStyle")) return {};
        return v.back()->Get("LineDashStyle")->v;
    }
};

// Cosmetic values are read from the integer member of the union and geometric ones from the float
// member; a value stored in the wrong one would be read as a different number.
FLOAT_LONG L(LONG v) { return FLOAT_LONG{.l = v}; }
FLOAT_LONG F(float v) { return FLOAT_LONG{.e = v}; }

struct CosmeticCase {
    const char* name;
    USHORT dpi;
    LONG scale;
    FLONG fl;
    std::vector<FLOAT_LONG> style;
    std::vector<double> dashes;
};

TEST_F(LineTest, CosmeticStylesInFiftiethsOfAnInch) {
    // An entry of 3 at 600 dpi is 3 x 600 / 50 = 36 dots, and 18 at half scale. The alternate
    // style ignores the entries passed in: one unit at 300 dpi is 6 dots on and 6 off.
    const CosmeticCase cases[] = {
        {"600 dpi", 600, 10000, 0, {L(3), L(1)}, {36, 12}},
        {"600 dpi, 2-up", 600, 5000, 0, {L(3), L(1)}, {18, 6}},
        {"alternate at 300 dpi", 300, 10000, LA_ALTERNATE, {L(9), L(9), L(9)}, {6, 6}},
        {"entry scaling to 0 becomes 1", 600, 10000, 0, {L(0), L(2)}, {1, 24}},
    };
    for (const CosmeticCase& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        pdev->rdm.dmPublic.dmPrintQuality = static_cast<short>(c.dpi);
        pdev->lPageScale = c.scale;
        // LINEATTRS holds only a pointer to the style, so this copy has to live until the call
        // returns.
        std::vector<FLOAT_LONG> style = c.style;
        LINEATTRS la{};
        la.fl = c.fl;
        la.elWidth.l = 1;
        la.cstyle = static_cast<ULONG>(style.size());
        la.pstyle = style.data();
        ASSERT_TRUE(xl_HandleLineAttrs(pdev.get(), &la, nullptr));
        EXPECT_EQ(Dashes(Ops()), c.dashes);
    }
}

TEST_F(LineTest, CosmeticLinesUseMiterJoinsButtCapsAndLimit10) {
    // Values other than the cosmetic ones are set first; if they already matched, the cache would
    // write nothing and the test could not see them being forced.
    CGS_SetLineJoin_NT4_2(pdev.get(), 2);
    CGS_SetLineCap_NT4_2(pdev.get(), 3);
    CGS_SetMiterLimit_NT4(pdev.get(), 40);
    Take();
    LINEATTRS la{};
    la.elWidth.l = 3;
    ASSERT_TRUE(xl_HandleLineAttrs(pdev.get(), &la, nullptr));
    pxltok::Result r = Ops();
    EXPECT_EQ(r.Names(), (std::vector<std::string>{"SetLineJoin", "SetLineCap", "SetMiterLimit", "SetPenWidth"}));
    EXPECT_EQ(pdev->cgs.bLineJoin, 1);
    EXPECT_EQ(pdev->cgs.bLineCap, 1);
    EXPECT_EQ(pdev->cgs.usMiterLimit, 10);
    // Unlike a geometric width, the cosmetic width is sent as it is, without losing a dot.
    EXPECT_EQ(pdev->cgs.usPenWidth, 3);
}

TEST_F(LineTest, GeometricWidthIsTheTransformedLength) {
    struct Case {
        const char* name;
        XFORML m;
        float width;
        LONG scale;
    };
    std::vector<Case> cases;
    for (double deg : {0.0, 30.0, 45.0, 90.0, 135.0}) {
        double a = deg * M_PI / 180.0;
        // Rotation does not change the length: 7 x 3 = 21 at each angle, so the pen is always 20.
        float c = static_cast<float>(3 * std::cos(a)), s = static_cast<float>(3 * std::sin(a));
        cases.push_back({"rotated by 3x", {c, s, -s, c, 0, 0}, 7.0f, 10000});
    }
    cases.push_back({"anisotropic", {2.0f, 0.0f, 0.0f, 5.0f, 0, 0}, 7.0f, 10000});
    cases.push_back({"sheared", {1.0f, 1.0f, 0.0f, 1.0f, 0, 0}, 20.0f, 10000});
    cases.push_back({"2-up", {4.0f, 0.0f, 0.0f, 4.0f, 0, 0}, 5.0f, 5000});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        pdev->lPageScale = c.scale;
        auto xo = rx::gdi::CreateXform(c.m);
        LINEATTRS la{};
        la.fl = LA_GEOMETRIC;
        la.elWidth.e = c.width;
        la.eMiterLimit = 10.0f;
        ASSERT_TRUE(xl_HandleLineAttrs(pdev.get(), &la, xo.get()));
        // One dot less than the transformed length (rotations keep the
        // length), under the device scale.
        const long long len = std::llround(std::hypot(c.m.eM11 * c.width, c.m.eM12 * c.width));
        EXPECT_EQ(pdev->cgs.usPenWidth, std::max<long long>((len - 1) * c.scale / 10000, 1));
    }
    // 0.9 world units under a 10x transform: 9 pixels, sent as 8.
    Restart();
    auto ten = rx::gdi::CreateXform(XFORML{10, 0, 0, 10, 0, 0});
    LINEATTRS la{};
    la.fl = LA_GEOMETRIC;
    la.elWidth.e = 0.9f;
    xl_HandleLineAttrs(pdev.get(), &la, ten.get());
    EXPECT_EQ(pdev->cgs.usPenWidth, 8);
    // A width of one or two device pixels: 0 and 1, both sent as 1.
    la.elWidth.e = 0.2f;
    xl_HandleLineAttrs(pdev.get(), &la, ten.get());
    EXPECT_EQ(pdev->cgs.usPenWidth, 1);
    la.elWidth.e = 0.1f;
    Take();
    xl_HandleLineAttrs(pdev.get(), &la, ten.get());
    EXPECT_EQ(pdev->cgs.usPenWidth, 1);
    EXPECT_TRUE(Ops().All("SetPenWidth").empty()) << "the cache already holds width 1";
}

TEST_F(LineTest, GeometricJoinsCapsAndDashes) {
    struct Case {
        ULONG join, cap;
        // The printer numbers differ from the GDI ones: 1 is miter or butt, 2 is round, 3 is bevel
        // or square.
        BYTE wantJoin, wantCap;
    } cases[] = {{JOIN_ROUND, ENDCAP_ROUND, 2, 2}, {JOIN_BEVEL, ENDCAP_SQUARE, 3, 3}, {JOIN_MITER, ENDCAP_BUTT, 1, 1}};
    auto two = rx::gdi::CreateXform(XFORML{2, 0, 0, 2, 0, 0});
    for (const Case& c : cases) {
        LINEATTRS la{};
        la.fl = LA_GEOMETRIC;
        la.iJoin = c.join;
        la.iEndCap = c.cap;
        la.elWidth.e = 4;
        xl_HandleLineAttrs(pdev.get(), &la, two.get());
        EXPECT_EQ(pdev->cgs.bLineJoin, c.wantJoin);
        EXPECT_EQ(pdev->cgs.bLineCap, c.wantCap);
    }
    Take();
    std::vector<FLOAT_LONG> style;
    // Under the 2x transform 3.0 becomes 6 dots and 0.1 becomes 0.2. The start offset is scaled in
    // the same way, from 2.0 to 4, and only 50 of the 60 entries are sent.
    for (int i = 0; i < 60; ++i) style.push_back(F(i % 2 ? 0.1f : 3.0f));
    LINEATTRS la{};
    la.fl = LA_GEOMETRIC;
    la.elWidth.e = 1;
    la.cstyle = 60;
    la.pstyle = style.data();
    la.elStyleState.e = 2.0f;
    xl_HandleLineAttrs(pdev.get(), &la, two.get());
    pxltok::Result r = Ops();
    std::vector<double> d = Dashes(r);
    ASSERT_EQ(d.size(), 50u);
    EXPECT_EQ(d[0], 6);
    EXPECT_EQ(d[1], 1);   // 0.2 pixels: raised to 1
    EXPECT_EQ(r.All("SetLineDash").back()->Num("DashOffset"), 4);
}

// ---- sheet-coordinate frames ----------------------------------------------------------------------

TEST_F(LineTest, FrameStyles) {
    LINEATTRS la{};
    EXPECT_FALSE(PhD_SetCosmeticLineAttrs(&la, 3, 5));
    ASSERT_TRUE(PhD_SetCosmeticLineAttrs(&la, 3, 3));
    ASSERT_EQ(la.cstyle, 4u);
    EXPECT_EQ(la.pstyle[0].l, 24);
    EXPECT_EQ(la.pstyle[3].l, 16);
    // The same structure is used again, so style 0 must clear the entry count left by style 3.
    ASSERT_TRUE(PhD_SetCosmeticLineAttrs(&la, 3, 0));
    EXPECT_EQ(la.cstyle, 0u);
    EXPECT_EQ(la.elWidth.l, 3);
}

TEST_F(LineTest, SheetPolylinesAndRectangles) {
    pdev->lPageScale = 5000;   // sheet drawing ignores the transform
    pdev->lOriginX = 300;
    LINEATTRS la{};
    ASSERT_TRUE(PhD_SetCosmeticLineAttrs(&la, 2, 2));
    // The first point becomes the cursor position and the other six go out in a single run. They
    // must arrive unchanged despite the half scale and the origin of 300.
    const POINTL pts[] = {{100, 100}, {150, 100}, {150, 150}, {100, 150}, {100, 100}, {120, 120}, {130, 90}};
    ASSERT_TRUE(PhD_StrokePhDLines(pdev.get(), pts, 7, 0x000000, &la, 0x0D0D));
    pxltok::Result r = Ops();
    ASSERT_TRUE(r.ok()) << r.Errors();
    auto runs = r.All("LineRelPath");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]->Num("NumberOfPoints"), 6);
    EXPECT_EQ(runs[0]->Num("PointType"), 1);
    EXPECT_EQ(runs[0]->points.back(), (pxltok::Point{130, 90}));
    EXPECT_EQ(r.All("SetCursor")[0]->Get("Point")->v, (std::vector<double>{100, 100}));
    EXPECT_EQ(r.Names().back(), "PaintPath");
    EXPECT_EQ(pdev->cgs.ulBrushKind, static_cast<ULONG>(CGSK_NULL));
    EXPECT_EQ(pdev->cgs.ulPenKind, static_cast<ULONG>(CGSK_SOLID));
    EXPECT_EQ(Dashes(r), (std::vector<double>{4, 4}));

    // R2_NOP draws with a null pen.
    ASSERT_TRUE(PhD_StrokePhDLines(pdev.get(), pts, 2, 0x000000, &la, 0x0B0B));
    EXPECT_EQ(pdev->cgs.ulPenKind, static_cast<ULONG>(CGSK_NULL));
    Take();

    // The second rectangle exceeds the signed 16-bit range, so its x values must be limited to
    // -32768 and 32767 and not wrap round.
    const RECTL rects[] = {{10, 10, 50, 50}, {-40000, 0, 40000, 100}};
    ASSERT_TRUE(PhD_StrokePhDRects(pdev.get(), rects, 2, 0x000000, &la, 0x0D0D));
    r = Ops();
    auto boxes = r.All("Rectangle");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0]->Get("BoundingBox")->v, (std::vector<double>{10, 10, 50, 50}));
    EXPECT_EQ(boxes[1]->Get("BoundingBox")->v, (std::vector<double>{-32768, 0, 32767, 100}));

    // A geometric line is refused; no points, no drawing.
    LINEATTRS geo{};
    geo.fl = LA_GEOMETRIC;
    EXPECT_FALSE(PhD_StrokePhDLines(pdev.get(), pts, 2, 0, &geo, 0x0D0D));
    // No points is a success that draws nothing, whereas a null array with a count of 1 is an
    // error.
    EXPECT_TRUE(PhD_StrokePhDLines(pdev.get(), pts, 0, 0, &la, 0x0D0D));
    EXPECT_FALSE(PhD_StrokePhDRects(pdev.get(), nullptr, 1, 0, &la, 0x0D0D));
}

}  // namespace
