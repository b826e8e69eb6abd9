// What a printer prints against what the engine draws: each drawing goes
// through the renderer's functions (clip, ROP, brush or pen, line
// attributes, path, PaintPath), the stream is decoded and played with the
// test page player, and the page is compared, region by region, with the
// engine's own rendering of the same drawing.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "pxlplayer.h"
#include "vectorfixture.h"

using namespace vectest;

namespace {

// Draws each shape twice and checks that both pages hold about the same amount of black in the
// same places. Compare resets the device state, Render sends the drawing through the renderer, and
// the decoded stream is played onto one page. Engine paints the other page, either with the
// engine's own calls or with ReferenceFill for fills that reach far off the page. The fixture
// registers the hatch patterns before a test and keeps the hatch brush's palette and bits as
// members, because the brush structures point to them.
constexpr LONG kW = 800, kH = 600;
const RECTL kPage{0, 0, kW, kH};

// Tests fill this in by position, so the order of the members matters. The pointers are borrowed:
// the path, clip and line attributes must outlive the Compare call. line is read only when fill is
// false.
struct Drawing {
    PATHOBJ* path = nullptr;
    CLIPOBJ* clip = nullptr;
    bool fill = true;
    bool alternate = false;
    bool hatch = false;              // fill with hatch 5 (diagonal cross)
    LINEATTRS* line = nullptr;       // a stroke
    bool reference = false;          // compare a fill with the exact scanline fill, not the engine
};

// The exact fill of a path: pixel centres inside the flattened polygons by
// winding or alternation, in double precision (the engine's rasteriser
// works in a narrower fixed-point range, and flattens coarser, than paths
// far off the page need).
struct DP {
    double x, y;
};

// Appends the curve as line ends, without its start point a, which the caller already has in out.
// The second differences measure how far the control points are from an even, straight spacing.
// Each halving divides them by four, so a difference of 2^27 pixels falls below 0.1 after 16
// levels, far from the depth limit of 48.
void FlattenCurve(DP a, DP b, DP c, DP d, int depth, std::vector<DP>& out) {
    double fx = std::max(std::fabs(a.x - 2 * b.x + c.x), std::fabs(b.x - 2 * c.x + d.x));
    double fy = std::max(std::fabs(a.y - 2 * b.y + c.y), std::fabs(b.y - 2 * c.y + d.y));
    if (depth >= 48 || (fx <= 0.1 && fy <= 0.1)) {
        out.push_back(d);
        return;
    }
    auto m = [](DP p, DP q) { return DP{(p.x + q.x) / 2, (p.y + q.y) / 2}; };
    // De Casteljau's construction: repeated midpoints give the control points of both halves,
    // which meet at mid.
    DP ab = m(a, b), bc = m(b, c), cd = m(c, d), abc = m(ab, bc), bcd = m(bc, cd), mid = m(abc, bcd);
    // The first half must go first, so that the points are appended in the order of the curve.
    FlattenCurve(a, ab, abc, mid, depth + 1, out);
    FlattenCurve(mid, bcd, cd, d, depth + 1, out);
}

// Polygons of a path, curves flattened to a tenth of a pixel.
std::vector<std::vector<DP>> Polygons(PATHOBJ* ppo) {
    std::vector<std::vector<DP>> polys;
    // Starts the enumeration from the first record, since the same path may have been enumerated
    // before.
    PATHOBJ_vEnumStart(ppo);
    BOOL more;
    do {
        PATHDATA pd{};
        // FALSE comes back together with the last record, so the record is handled before the loop
        // tests the result.
        more = PATHOBJ_bEnum(ppo, &pd);
        ULONG i = 0;
        // Only a record that begins a subpath carries a start point. Other records continue the
        // polygon opened before them, from its last point.
        if ((pd.flags & PD_BEGINSUBPATH) && pd.count) {
            polys.push_back({DP{pd.pptfx[0].x / 16.0, pd.pptfx[0].y / 16.0}});
            i = 1;
        }
        for (; i < pd.count; i += (pd.flags & PD_BEZIERS) ? 3 : 1) {
            auto pt = [&](ULONG k) { return DP{pd.pptfx[k].x / 16.0, pd.pptfx[k].y / 16.0}; };
            // A Bézier record holds three points for each curve, and the curve starts at the
            // polygon's last point. That point is passed by value, so it stays valid while the
            // vector grows.
            if (pd.flags & PD_BEZIERS)
                FlattenCurve(polys.back().back(), pt(i), pt(i + 1), pt(i + 2), 0, polys.back());
            else
                polys.back().push_back(pt(i));
        }
    } while (more);
    return polys;
}

void ReferenceFill(PATHOBJ* ppo, bool alternate, pxlplayer::Page& page) {
    std::vector<std::vector<DP>> polys = Polygons(ppo);
    SURFOBJ* pso = page.Surface();
    for (LONG y = 0; y < page.Height(); ++y) {
        // Rows are sampled at the pixel centre, the same rule the columns follow below.
        double cy = y + 0.5;
        std::vector<std::pair<double, int>> xs;
        for (const auto& poly : polys)
            for (size_t i = 0; i < poly.size(); ++i) {
                const DP& a = poly[i];
                // The index wraps around, so an open subpath is filled as if it were closed.
                const DP& b = poly[(i + 1) % poly.size()];
                double ay = a.y, by = b.y;
                // An edge counts when exactly one end is at or above the centre line. A vertex
                // lying on the line is thus not counted twice where an outline passes through it,
                // and horizontal edges drop out before the division by by - ay.
                if ((ay <= cy) == (by <= cy)) continue;
                double ax = a.x, bx = b.x;
                xs.push_back({ax + (cy - ay) * (bx - ax) / (by - ay), by > ay ? 1 : -1});
            }
        std::sort(xs.begin(), xs.end());
        int wind = 0;
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            // Under alternation this merely counts crossings, and odd means inside. Under winding
            // it adds +1 for a downward edge and -1 for an upward one, and zero means outside.
            wind += alternate ? 1 : xs[i].second;
            bool inside = alternate ? (wind & 1) : wind != 0;
            if (!inside) continue;
            // A pixel is filled when its centre lies from the left crossing up to, but not on, the
            // right one. A crossing at 10.5 starts with pixel 10, and one at 10.6 with pixel 11.
            // The limits keep the writes inside the row.
            LONG x0 = static_cast<LONG>(std::max(0.0, std::ceil(xs[i].first - 0.5)));
            LONG x1 = static_cast<LONG>(std::min<double>(page.Width(), std::ceil(xs[i + 1].first - 0.5)));
            BYTE* row = static_cast<BYTE*>(pso->pvScan0) + static_cast<LONGLONG>(y) * pso->lDelta;
            // One bit per pixel, with the leftmost pixel in the top bit; painting black clears the
            // bit.
            for (LONG x = x0; x < x1; ++x) row[x / 8] &= static_cast<BYTE>(~(0x80 >> (x % 8)));
        }
    }
}

class PlayerTest : public Vector {
protected:
    void SetUp() override {
        Vector::SetUp();
        HSURF h[HS_DDI_MAX];
        ASSERT_TRUE(RegisterHatchPattern(pdev.get(), HS_DDI_MAX, h));
        // The hatch surfaces are available only once RegisterHatchPattern has run.
        hatch = pdev->ppsoHatch[5];
        std::memcpy(hatchBits, hatch->pvScan0, 32);
    }
    void TearDown() override { UnregisterHatchPattern(pdev.get()); }

    // The renderer side: what the fill and stroke entry points ask of it.
    void Render(const Drawing& d) {
        XLPDEV* p = pdev.get();
        // The engine calls use the same mix, a plain copy of the brush, so both pages combine
        // colours alike.
        ASSERT_NE(xl_HandleMix(p, 0x0D0D), XL_ROP_UNSUPPORTED);
        ASSERT_TRUE(xl_HandleClip(p, d.clip, nullptr));
        BRUSHOBJ black{};
        black.iSolidColor = 0;
        if (d.fill) {
            // PaintPath uses whatever brush and pen are current, so both branches set both of
            // them. Otherwise a fill could pick up the pen of an earlier stroke.
            ASSERT_TRUE(xl_HandlePen(p, nullptr));
            if (d.hatch) {
                XLRBRUSH& rb = hatchBrush;
                rb = XLRBRUSH{};
                rb.cs = {CSP_RGB, 1, 2, hatchPalette};
                rb.pulXlate = hatchPalette;
                rb.so = *hatch;
                // The surface description is copied from the registered hatch, but its bits are
                // redirected to the fixture's own copy.
                rb.so.pvBits = rb.so.pvScan0 = hatchBits;
                rb.flBitmap = IMGF_RASTPATTERN | IMGC_NONE;
                // This value marks a brush that is not a solid colour, so the pattern is taken
                // from pvRbrush.
                hatchBo.iSolidColor = 0xFFFFFFFF;
                hatchBo.pvRbrush = &rb;
                ASSERT_TRUE(xl_HandleBrush(p, &hatchBo, FALSE));
            } else {
                ASSERT_TRUE(xl_HandleBrush(p, &black, FALSE));
            }
            ASSERT_TRUE(CGS_SetFillMode(p, d.alternate ? 1 : 0));
        } else {
            ASSERT_TRUE(xl_HandleBrush(p, nullptr, FALSE));
            ASSERT_TRUE(xl_HandlePen(p, &black));
            ASSERT_TRUE(xl_HandleLineAttrs(p, d.line, identity.get()));
        }
        ASSERT_TRUE(xl_HandlePath(p, d.path, nullptr, nullptr));
        ASSERT_TRUE(PaintPath(p));
    }

    // The engine side.
    void Engine(const Drawing& d, pxlplayer::Page& page) {
        POINTL org{0, 0};
        if (d.reference) {
            // The reference fill takes no clip, so drawings that ask for it are given without one.
            ReferenceFill(d.path, d.alternate, page);
        } else if (d.fill) {
            auto brush = d.hatch ? rx::gdi::CreatePatternBrush(page.Surface(), hatch, nullptr,
                                                               rx::gdi::DefaultPalette(BMF_1BPP), HS_DDI_MAX)
                                 : rx::gdi::CreateSolidBrush(0);
            ASSERT_TRUE(EngFillPath(page.Surface(), d.path, d.clip, brush.get(), &org, 0x0D0D,
                                    d.alternate ? FP_ALTERNATEMODE : FP_WINDINGMODE));
        } else {
            auto brush = rx::gdi::CreateSolidBrush(0);
            ASSERT_TRUE(EngStrokePath(page.Surface(), d.path, d.clip, identity.get(), brush.get(), &org, d.line, 0x0D0D));
        }
    }

    // Both pages, compared in a grid of 8 x 6 cells: black pixels per cell
    // within 3 % of the cell.
    void Compare(const Drawing& d) {
        // Each drawing on a page of its own, as the player starts one.
        CGS_Initialize(pdev.get());
        pdev->usNextPatternId = 0;
        ++pdev->usPageSerial;
        // Discards bytes written so far, so that the decoded stream holds only what Render
        // produces.
        Take();
        Render(d);
        pxltok::Result r = Ops();
        ASSERT_TRUE(r.ok()) << r.Errors();
        pxlplayer::Page printed(kW, kH), drawn(kW, kH);
        std::vector<std::string> notes = pxlplayer::Play(r, printed);
        // The message is built only when the check fails, and then notes has a first entry.
        EXPECT_TRUE(notes.empty()) << notes.front();
        Engine(d, drawn);
        long total = drawn.Count(kPage);
        // Two empty pages would agree in each cell, so the drawing must leave a real amount of
        // black.
        EXPECT_GT(total, 1000) << "the drawing leaves the page empty";
        // Cells are 100 x 100 pixels, so the 3 % tolerance allows 300 pixels. That absorbs
        // differences along edges, while a shape that is missing or displaced by much still shows
        // up.
        const LONG cw = kW / 8, ch = kH / 6;
        for (LONG y = 0; y < kH; y += ch)
            for (LONG x = 0; x < kW; x += cw) {
                RECTL cell{x, y, x + cw, y + ch};
                EXPECT_NEAR(printed.Count(cell), drawn.Count(cell), 0.03 * cw * ch) << "cell " << x << "," << y;
            }
    }

    SURFOBJ* hatch = nullptr;
    BYTE hatchBits[32];
    ULONG hatchPalette[2] = {0x000000, 0xFFFFFF};
    XLRBRUSH hatchBrush{};
    BRUSHOBJ hatchBo{};
    rx::gdi::XformPtr identity = rx::gdi::CreateXform(XFORML{1, 0, 0, 1, 0, 0});
};

POINTL P(LONG x, LONG y) { return {x, y}; }

// A five-pointed star: its centre is inside by winding, outside by alternation.
rx::gdi::PathPtr Star() {
    std::vector<POINTL> pts;
    for (int i = 1; i <= 5; ++i) {
        // Steps of 144 degrees visit every second corner, which makes the edges cross. i = 5 is
        // two full turns and returns to the top corner, the start of the path.
        double a = (i * 144.0 - 90) * M_PI / 180;
        pts.push_back(P(400 + static_cast<LONG>(250 * std::cos(a)), 300 + static_cast<LONG>(250 * std::sin(a))));
    }
    double a0 = -90 * M_PI / 180;
    return MakePath({{'M', {P(400 + static_cast<LONG>(250 * std::cos(a0)), 300 + static_cast<LONG>(250 * std::sin(a0)))}},
                     {'L', pts},
                     {'C', {}}});
}

rx::gdi::PathPtr Blob() {
    // The curves do not reach their control points: the outline spans y from 75 to 525 and stays
    // on the page.
    return MakePath({{'M', {P(100, 300)}},
                     {'B', {P(100, 0), P(700, 0), P(700, 300)}},
                     {'B', {P(700, 600), P(100, 600), P(100, 300)}},
                     {'C', {}}});
}

TEST_F(PlayerTest, FillsByWindingAndAlternation) {
    auto star = Star();
    Compare({star.get(), nullptr, true, false});
    Compare({star.get(), nullptr, true, true});
    auto blob = Blob();
    Compare({blob.get(), nullptr, true, true});
}

TEST_F(PlayerTest, StrokesWithCapsJoinsAndDashes) {
    // The path is left open so that its ends show the caps.
    auto zigzag = MakePath({{'M', {P(80, 500)}}, {'L', {P(250, 100), P(400, 480), P(560, 120), P(720, 500)}}});
    const ULONG joins[] = {JOIN_MITER, JOIN_ROUND, JOIN_BEVEL};
    const ULONG caps[] = {ENDCAP_BUTT, ENDCAP_ROUND, ENDCAP_SQUARE};
    // Joins and caps are paired by index, so three drawings cover each style once, but not all
    // nine combinations.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        LINEATTRS la{};
        la.fl = LA_GEOMETRIC;
        la.iJoin = joins[i];
        la.iEndCap = caps[i];
        la.elWidth.e = 24;
        la.eMiterLimit = 10;
        Compare({zigzag.get(), nullptr, false, false, false, &la});
    }
    // Geometric lines take their style lengths as floats, hence the e member. The pattern is 40
    // on, 20 off, 10 on, 20 off, and pstyle points to this array, which must last until Compare
    // returns.
    FLOAT_LONG dash[] = {{.e = 40}, {.e = 20}, {.e = 10}, {.e = 20}};
    LINEATTRS la{};
    la.fl = LA_GEOMETRIC;
    la.iJoin = JOIN_ROUND;
    la.iEndCap = ENDCAP_BUTT;
    la.elWidth.e = 12;
    la.eMiterLimit = 10;
    la.cstyle = 4;
    la.pstyle = dash;
    auto blob = Blob();
    Compare({blob.get(), nullptr, false, false, false, &la});
}

TEST_F(PlayerTest, ClippedPaths) {
    rx::gdi::Region a(RECTL{50, 50, 350, 400});
    rx::gdi::Region b(RECTL{300, 250, 750, 550});
    // The rectangles overlap only in part, so their union is not a rectangle and needs a clip made
    // of several.
    auto complex = rx::gdi::CreateClip(rx::gdi::Region::Combine(a, b, rx::gdi::Region::Op::Or), &kPage);
    auto rect = rx::gdi::CreateClip(rx::gdi::Region(RECTL{200, 100, 600, 500}), &kPage);
    auto blob = Blob();
    Compare({blob.get(), complex.get(), true, false});
    Compare({blob.get(), rect.get(), true, false});
    auto star = Star();
    Compare({star.get(), complex.get(), true, true});
}

TEST_F(PlayerTest, HatchedFill) {
    auto blob = Blob();
    Compare({blob.get(), nullptr, true, false, true});
}

// Points far beyond the 16-bit range: the printed page matches the source.
TEST_F(PlayerTest, FarPointsPrintTheSamePixels) {
    const LONG big = 1 << 26;
    auto wedge = MakePath({{'M', {P(-40000, 100)}}, {'L', {P(600, 150), P(40000, 40000), P(-big, big)}}, {'C', {}}});
    auto huge = MakePath({{'M', {P(-big, -big)}}, {'L', {P(big, -big), P(500, 400), P(-big, 300)}}, {'C', {}}});
    auto curve = MakePath({{'M', {P(100, 100)}}, {'B', {P(big, 100), P(100, big / 64), P(300, 500)}}, {'C', {}}});
    Compare({wedge.get(), nullptr, true, false, false, nullptr, true});
    Compare({huge.get(), nullptr, true, true, false, nullptr, true});
    Compare({huge.get(), nullptr, true, false, false, nullptr, true});
    Compare({curve.get(), nullptr, true, false, false, nullptr, true});
    // The reference agrees with the engine where the engine's range suffices.
    auto star = Star();
    Compare({star.get(), nullptr, true, false, false, nullptr, true});
    Compare({star.get(), nullptr, true, true, false, nullptr, true});
    LINEATTRS la{};
    la.fl = LA_GEOMETRIC;
    la.iJoin = JOIN_MITER;
    la.iEndCap = ENDCAP_BUTT;
    la.elWidth.e = 16;
    la.eMiterLimit = 10;
    // A stroke is compared with the engine, because ReferenceFill handles fills only. The line
    // crosses the page almost level, from y = 310 at the left edge to about 312 at the right.
    auto line = MakePath({{'M', {P(-40000, 200)}}, {'L', {P(40000, 420)}}});
    Compare({line.get(), nullptr, false, false, false, &la});
}

}  // namespace
