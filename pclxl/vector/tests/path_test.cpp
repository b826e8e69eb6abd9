// Path conversion and the device transform: the run split of each record,
// the decoded points against the transformed source points, paths that
// leave the 16-bit range, the clip-path copy, and rectangles.
#include <algorithm>
#include <climits>
#include <cstring>

#include "vectorfixture.h"

using namespace vectest;

namespace {

// Drives the path and rectangle converters with shapes whose results can be worked out by hand,
// then decodes the operators they write. A test sets scale and origin on the device, builds a path
// with MakePath, calls xl_HandlePath and reads the stream back through Ops(). Summary shows how
// the points were split into runs, while Visited gives the positions reached, which are compared
// with the same transform computed by D. Ops() consumes the captured bytes, so its result is kept
// when a test needs it twice. Scale and origin stay set until the test changes them.
class PathTest : public Vector {};

// "N M Lb4 Z": NewPath, SetCursor, LineRelPath of 4 byte points, CloseSubPath.
std::string Summary(const pxltok::Result& r) {
    std::string s;
    for (const auto& op : r.ops) {
        std::string n = op.Name();
        std::string t;
        if (n == "NewPath") t = "N";
        else if (n == "SetCursor") t = "M";
        else if (n == "CloseSubPath") t = "Z";
        else if (n == "LineRelPath" || n == "BezierRelPath") {
            t = n == "LineRelPath" ? "L" : "B";
            // Point type 1 is the byte form; a run with another type is shown as w.
            t += op.Num("PointType") == 1 ? "b" : "w";
            t += std::to_string(static_cast<long>(op.Num("NumberOfPoints")));
        } else {
            // Any other operator appears under its full name, so an unexpected one makes the
            // comparison with the expected runs fail.
            t = n;
        }
        if (!s.empty()) s += ' ';
        s += t;
    }
    return s;
}

// The points the stream visits: each SetCursor and every path point.
std::vector<pxltok::Point> Visited(const pxltok::Result& r) {
    std::vector<pxltok::Point> v;
    for (const auto& op : r.ops) {
        if (op.Name() == "SetCursor")
            v.push_back({static_cast<long>(op.Num("Point", 0)), static_cast<long>(op.Num("Point", 1))});
        // These points are compared with absolute device positions, although the operators carry
        // relative steps, so the decoder must already have added the steps up.
        for (const auto& p : op.points) v.push_back(p);
    }
    return v;
}

// The shift drops the 28.4 fraction towards minus infinity, the division then truncates towards
// zero, and the origin is added last. For v28 = -17, s = 5000 and o = 200: -17 >> 4 is -2, scaled
// to -1, giving 199. The product is formed in 64 bits.
long D(LONG v28, long s, long o) { return static_cast<long>((static_cast<long long>(v28 >> 4) * s) / 10000 + o); }

// One row of the table: runs is the text expected from Summary, and a row that leaves out scale
// and origin is converted 1:1 at (0, 0).
struct PathCase {
    const char* name;
    std::vector<Step> steps;
    const char* runs;
    LONG scale = 10000;
    LONG ox = 0, oy = 0;
};

POINTL P(LONG x, LONG y) { return {x, y}; }

// Points from a start by deltas.
std::vector<POINTL> By(POINTL start, const std::vector<POINTL>& deltas) {
    std::vector<POINTL> v;
    for (const auto& d : deltas) {
        // start is a copy that moves along with the deltas. The start itself is not returned,
        // because the 'M' step supplies it: from (100, 100), the deltas (100, 0) and (0, 100) give
        // (200, 100) and (200, 200).
        start.x += d.x;
        start.y += d.y;
        v.push_back(start);
    }
    return v;
}

// Steps named s fit a signed byte in both axes, with s2 on both limits. l2 and l3 miss by one, at
// 128 and -129, so a wrong limit changes the expected runs.
const POINTL s1{10, 0}, s2{-128, 127}, l1{500, 0}, l2{128, 0}, l3{0, -129};

// Step size counts after scaling: 400 pixels at quarter scale is a step of 100 and fits a byte. In
// a mixed line record, four small steps in a row earn a byte run, while shorter groups join the
// neighbouring words: two small, one large and four small steps give Lw3 Lb4. A record that is
// small throughout uses bytes even when short, as in Lb2. One large curve turns the whole Bézier
// record into words, as in Bw6.
const std::vector<PathCase> kCases = {
    {"closed square", {{'M', {P(100, 100)}}, {'L', By(P(100, 100), {{100, 0}, {0, 100}, {-100, 0}, {0, -100}})}, {'C', {}}},
     "N M Lb4 Z"},
    {"leading small run merged", {{'M', {P(1000, 1000)}}, {'L', By(P(1000, 1000), {s1, s1, l1, s1, s1, s1, s1})}},
     "N M Lw3 Lb4"},
    {"byte run of 3 stays words", {{'M', {P(1000, 1000)}}, {'L', By(P(1000, 1000), {l1, s1, s1, s1, l1})}}, "N M Lw5"},
    {"open subpath", {{'M', {P(50, 50)}}, {'L', By(P(50, 50), {s1, s1, s1, s1})}}, "N M Lb4"},
    {"two subpaths",
     {{'M', {P(10, 10)}}, {'L', By(P(10, 10), {s1, s2, s1, s1})}, {'C', {}},
      {'M', {P(3000, 3000)}}, {'L', By(P(3000, 3000), {l1, l2, l3})}},
     "N M Lb4 Z M Lw3"},
    {"all four runs", {{'M', {P(2000, 2000)}}, {'L', By(P(2000, 2000), {s1, s1, s1, s1, s1, l1, l2, s2, s1, s1, s1, l3, s1})}},
     "N M Lb5 Lw2 Lb4 Lw2"},
    {"large start with byte run", {{'M', {P(2000, 2000)}}, {'L', By(P(2000, 2000), {l1, s1, s1, s1, s2, l3, s1})}},
     "N M Lw1 Lb4 Lw2"},
    {"short leading run, no byte run", {{'M', {P(2000, 2000)}}, {'L', By(P(2000, 2000), {s1, s2, l1, l2, l3})}},
     "N M Lw5"},
    {"range edges -128 and 127 are small", {{'M', {P(500, 500)}}, {'L', By(P(500, 500), {{127, -128}, {-128, 127}, {0, 127}, {127, 0}})}},
     "N M Lb4"},
    {"small curve", {{'M', {P(100, 100)}}, {'B', By(P(100, 100), {{10, 0}, {20, 10}, {30, 30}})}}, "N M Bb3"},
    {"small and large curve", {{'M', {P(100, 100)}}, {'B', {P(110, 100), P(120, 110), P(130, 130), P(400, 130), P(600, 300), P(700, 700)}}},
     "N M Bw6"},
    {"lines and curves", {{'M', {P(100, 100)}}, {'L', By(P(100, 100), {s1, s1, s1, s1})}, {'B', {P(150, 100), P(160, 110), P(170, 130)}},
                          {'L', {P(900, 900)}}, {'C', {}}},
     "N M Lb4 Bb3 Lw1 Z"},
    {"five small curves", {{'M', {P(0, 0)}}, {'B', By(P(0, 0), {{1, 2}, {3, 4}, {5, 6}, {1, 2}, {3, 4}, {5, 6}, {1, 2}, {3, 4}, {5, 6}, {1, 2}, {3, 4}, {5, 6}, {1, 2}, {3, 4}, {5, 6}})}},
     "N M Bb15"},
    {"half scale with offsets", {{'M', {P(100, 200)}}, {'L', By(P(100, 200), {{300, 0}, {0, 300}, {-301, -3}})}, {'C', {}}}, "N M Lw3 Z",
     5000, 100, 200},
    {"half scale, negative points", {{'M', {P(-3, -5)}}, {'L', {P(-7, 9), P(11, -13)}}}, "N M Lb2", 5000, 0, 0},
    {"quarter scale makes small steps", {{'M', {P(0, 0)}}, {'L', By(P(0, 0), {{400, 0}, {0, 400}, {-400, 0}, {0, -400}})}}, "N M Lb4",
     2500, -50, 70},
};

TEST_F(PathTest, RunSplitAndPoints) {
    for (const PathCase& c : kCases) {
        SCOPED_TRACE(c.name);
        pdev->lPageScale = c.scale;
        pdev->lOriginX = c.ox;
        pdev->lOriginY = c.oy;
        auto path = MakePath(c.steps);
        // -1 is neither TRUE nor FALSE, so the check below also proves that the call stored a
        // value.
        BOOL seg = -1;
        ASSERT_TRUE(xl_HandlePath(pdev.get(), path.get(), nullptr, &seg));
        pxltok::Result r = Ops();
        ASSERT_TRUE(r.ok()) << r.Errors();
        EXPECT_EQ(Summary(r), c.runs);
        std::vector<pxltok::Point> want;
        // The expected points come from the engine's own enumeration of the path, including the
        // start point, which pairs with SetCursor. Closing a figure adds no point to either list.
        for (const SrcPoint& p : PathPoints(path.get())) want.push_back({D(p.x, c.scale, c.ox), D(p.y, c.scale, c.oy)});
        EXPECT_EQ(Visited(r), want);
        EXPECT_EQ(seg, TRUE);
    }
}

TEST_F(PathTest, SegmentFlagAndFractionalPoints) {
    // A subpath of its start point alone writes SetCursor and nothing else.
    auto lone = MakePath({{'M', {P(5, 5)}}});
    BOOL seg = -1;
    ASSERT_TRUE(xl_HandlePath(pdev.get(), lone.get(), nullptr, &seg));
    pxltok::Result r = Ops();
    EXPECT_EQ(Summary(r), "N M");
    EXPECT_EQ(seg, FALSE);

    // 28.4 values shift arithmetically: (1600, 3200) at S 5000, origin (100, 200) -> (150, 300);
    // -1/16 pixel -> -1.
    pdev->lPageScale = 5000;
    pdev->lOriginX = 100;
    pdev->lOriginY = 200;
    // The last argument makes the coordinates 28.4 units, so they are not multiplied by 16.
    auto p = MakePath({{'M', {P(1600, 3200)}}, {'L', {P(-1, -17)}}}, true);
    ASSERT_TRUE(xl_HandlePath(pdev.get(), p.get(), nullptr, nullptr));
    r = Ops();
    // The second point starts at -1 and -17, which shift to -1 and -2. Halved with truncation they
    // become 0 and -1, and the origin makes them (100, 199).
    EXPECT_EQ(Visited(r), (std::vector<pxltok::Point>{{150, 300}, {100, 199}}));
}

TEST_F(PathTest, OriginUsesItsLow16Bits) {
    // The low 16 bits are read as a signed value: 0x10007 counts as 7, and -0x10003 counts as -3.
    // The point (10, 10) therefore lands on (17, 7).
    pdev->lOriginX = 0x10000 + 7;
    pdev->lOriginY = -0x10000 - 3;
    auto p = MakePath({{'M', {P(10, 10)}}, {'L', {P(20, 20)}}});
    ASSERT_TRUE(xl_HandlePath(pdev.get(), p.get(), nullptr, nullptr));
    EXPECT_EQ(Visited(Ops()), (std::vector<pxltok::Point>{{17, 7}, {27, 17}}));
}

TEST_F(PathTest, LongRecordIsSplitIntoRunsOf65535) {
    std::vector<POINTL> pts;
    // Steps stay within 5 pixels in x and 2 in y, so byte size never forces a split. Only the
    // 16-bit point count does: 70000 = 65535 + 4465.
    for (int i = 0; i < 70000; ++i) pts.push_back(P(100 + (i % 2) * 5, 100 + (i % 3)));
    auto p = MakePath({{'M', {P(100, 100)}}, {'L', pts}});
    ASSERT_TRUE(xl_HandlePath(pdev.get(), p.get(), nullptr, nullptr));
    pxltok::Result r = Ops();
    ASSERT_TRUE(r.ok()) << r.Errors();
    EXPECT_EQ(Summary(r), "N M Lb65535 Lb4465");
    // The last position is right only if the second run carries on from where the first one ended.
    EXPECT_EQ(Visited(r).back().x, pts.back().x);
}

// Points beyond the 16-bit range: the path is clipped around the page and
// nothing wraps.
TEST_F(PathTest, FarPointsStayInRange) {
    // MakePath multiplies by 16, which gives 2^30 and still fits a 32-bit LONG. A value of 1 << 27
    // would overflow there.
    const LONG big = 1 << 26;
    const std::vector<std::vector<Step>> paths = {
        {{'M', {P(-40000, 100)}}, {'L', {P(3000, 100), P(3000, 40000), P(-40000, 40000)}}, {'C', {}}},
        {{'M', {P(-big, -big)}}, {'L', {P(big, -big), P(200, 900)}}, {'C', {}}},
        {{'M', {P(500, 500)}}, {'B', {P(big, 500), P(500, big), P(900, 900)}}, {'C', {}}},
        {{'M', {P(-40000, 300)}}, {'L', {P(40000, 400)}}},   // an open line across the page
    };
    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(i);
        auto p = MakePath(paths[i]);
        BOOL seg = FALSE;
        ASSERT_TRUE(xl_HandlePath(pdev.get(), p.get(), nullptr, &seg));
        pxltok::Result r = Ops();
        ASSERT_TRUE(r.ok()) << r.Errors();
        // Each of these paths crosses the page, so clipping must leave some segments to draw.
        EXPECT_TRUE(seg);
        // Visited includes the cursor moves, so the start points are held to the limits as well as
        // the path points.
        for (const auto& pt : Visited(r)) {
            EXPECT_GE(pt.x, XL_PATHCLIP_MIN);
            EXPECT_LE(pt.x, XL_PATHCLIP_MAX);
            EXPECT_GE(pt.y, XL_PATHCLIP_MIN);
            EXPECT_LE(pt.y, XL_PATHCLIP_MAX);
        }
    }
}

TEST_F(PathTest, ScaleProductDoesNotOverflow) {
    // 400,000 pixels x 10000 passes 32 bits; at S 5000 the point is still out of range.
    pdev->lPageScale = 5000;
    auto p = MakePath({{'M', {P(400000, 10)}}, {'L', {P(10, 10), P(10, 400)}}, {'C', {}}});
    ASSERT_TRUE(xl_HandlePath(pdev.get(), p.get(), nullptr, nullptr));
    pxltok::Result r = Ops();
    ASSERT_TRUE(r.ok());
    auto v = Visited(r);
    ASSERT_FALSE(v.empty());
    for (const auto& pt : v) EXPECT_LE(pt.x, XL_PATHCLIP_MAX);
    // The corner (10, 400) is in range, and half scale puts it at (5, 200). Clipping the far
    // corner must leave it exactly there.
    EXPECT_NE(std::find(v.begin(), v.end(), pxltok::Point{5, 200}), v.end());
}

TEST_F(PathTest, ClipCopyHoldsTheRecordsUpToOneMegabyte) {
    auto p = MakePath({{'M', {P(10, 10)}}, {'L', {P(20, 10), P(20, 20)}}, {'B', {P(30, 30), P(40, 40), P(50, 50)}}, {'C', {}}});
    CLIPPATHSAVE save{};
    save.pbBuffer = clipBuffer.data();
    ASSERT_TRUE(xl_HandlePath(pdev.get(), p.get(), &save, nullptr));
    EXPECT_EQ(save.pbData, clipBuffer.data());
    EXPECT_EQ(save.cPoints, 6u);
    // Two records are saved, the start with the lines and then the curve. Each has an 8-byte
    // header, and the 1 + 2 + 3 points take 8 bytes apiece, so 16 + 48 = 64.
    EXPECT_EQ(save.cb, 2 * 8u + 6 * 8u);
    EXPECT_EQ(save.cCurves, p->cCurves);
    ULONG flags;
    // A record starts with its flags, and the first one must open the subpath. The copy avoids
    // reading a ULONG through a byte pointer.
    std::memcpy(&flags, clipBuffer.data(), 4);
    EXPECT_TRUE(flags & PD_BEGINSUBPATH);
    // Drops the small path's bytes, so that the count at the end covers the large path alone.
    Take();

    // 140,000 points pass the limit: written in full, not saved.
    std::vector<POINTL> pts;
    for (int i = 0; i < 140000; ++i) pts.push_back(P(100 + (i % 2) * 5, 100));
    // At 8 bytes a point this needs more than 1,120,000 bytes, above the 1,048,576 of a megabyte.
    auto big = MakePath({{'M', {P(100, 100)}}, {'L', pts}});
    save = CLIPPATHSAVE{};
    save.pbBuffer = clipBuffer.data();
    ASSERT_TRUE(xl_HandlePath(pdev.get(), big.get(), &save, nullptr));
    // A null pbData tells the caller that no copy was kept, although the call itself succeeded.
    EXPECT_EQ(save.pbData, nullptr);
    EXPECT_EQ(Visited(Ops()).size(), 140001u);
}

// ---- rectangles -------------------------------------------------------------------------------

struct RectCase {
    const char* name;
    RECTL in;
    LONG scale, ox, oy;
    // Goes into ulRopUsesDest; when nonzero, an empty width must stay empty instead of growing to
    // one pixel.
    ULONG exact;
    RECTL out;
};

TEST_F(PathTest, RectanglesThroughTheTransform) {
    // In the 64-bit row, 300000 x 10000 is 3,000,000,000, beyond a signed 32-bit value. Both x
    // edges clamp to 32767, and the empty width is then widened to the left, to 32766, because the
    // right edge cannot grow. In the last row, -3 at half scale is -1.5 and becomes -1.
    const RectCase cases[] = {
        {"zero width widened", {10, 10, 10, 20}, 10000, 0, 0, 0, {10, 10, 11, 20}},
        {"zero height widened", {10, 10, 30, 10}, 10000, 0, 0, 0, {10, 10, 30, 11}},
        {"exact rectangle kept", {10, 10, 10, 20}, 10000, 0, 0, 1, {10, 10, 10, 20}},
        {"half scale with origin", {0, 0, 200, 100}, 5000, 100, 50, 0, {100, 50, 200, 100}},
        {"clamped, not wrapped", {-40000, 100, 40000, 70000}, 10000, 0, 0, 0, {-32768, 100, 32767, 32767}},
        {"64-bit product", {300000, 0, 400000, 10}, 10000, 0, 0, 0, {32766, 0, 32767, 10}},
        {"negative truncates toward zero", {-3, -3, 3, 3}, 5000, 0, 0, 0, {-1, -1, 1, 1}},
    };
    for (const RectCase& c : cases) {
        SCOPED_TRACE(c.name);
        pdev->lPageScale = c.scale;
        pdev->lOriginX = c.ox;
        pdev->lOriginY = c.oy;
        pdev->ulRopUsesDest = c.exact;
        const RECTL in = c.in;
        ASSERT_TRUE(PhD_Rectangle(pdev.get(), &in));
        EXPECT_EQ(in.left, c.in.left);
        pxltok::Result r = Ops();
        ASSERT_EQ(r.ops.size(), 1u);
        const pxltok::Op& op = r.ops[0];
        EXPECT_EQ(op.Name(), "Rectangle");
        EXPECT_EQ(op.Num("BoundingBox", 0), c.out.left);
        EXPECT_EQ(op.Num("BoundingBox", 1), c.out.top);
        EXPECT_EQ(op.Num("BoundingBox", 2), c.out.right);
        EXPECT_EQ(op.Num("BoundingBox", 3), c.out.bottom);

        // PhD_TransRectL changes the rectangle in place, so it works on a copy of the row.
        RECTL l = c.in;
        PhD_TransRectL(pdev.get(), &l);
        // The two forms can agree only where the 16-bit clamp did nothing, so rows with far x
        // edges are skipped. In the zero width row, the right edge must be widened to 11 here too.
        if (c.in.left > -32768 && c.in.right * static_cast<long long>(c.scale) / 10000 < 32767) {
            EXPECT_EQ(l.left, c.out.left);
            EXPECT_EQ(l.right, c.out.right);
        }
    }
    // The 32-bit form keeps what the 16-bit form clamps.
    pdev->lPageScale = 10000;
    pdev->lOriginX = pdev->lOriginY = 0;
    RECTL l{-40000, 0, 400000, 10};
    PhD_TransRectL(pdev.get(), &l);
    EXPECT_EQ(l.left, -40000);
    EXPECT_EQ(l.right, 400000);
}

}  // namespace
