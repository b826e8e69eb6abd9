// Fills without Cairo (MonoFill) give Cairo's pixels: every shape of a table
// (ellipses of every size and sub-pixel position, stars under both fill
// rules, loops and S-curves, slivers, rectilinear outlines, shapes cut by the
// surface's edges and by a clip rectangle, random polygons and curves)
// filled once through Cairo (UseCairoForFills) and once without, compared
// pixel for pixel.
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "gdi_test_util.h"
#include "monofill.h"
#include "objects.h"

using namespace gditest;

namespace {

struct Shape {
    std::string name;
    std::function<void(PATHOBJ*)> build;
    FLONG mode = FP_WINDINGMODE;
};

// Exact 28.4 coordinates (x16 units).
POINTFIX Q(LONG x16, LONG y16) { return POINTFIX{x16, y16}; }

void Poly(PATHOBJ* p, const std::vector<POINTFIX>& pts) {
    PATHOBJ_bMoveTo(p, pts[0]);
    std::vector<POINTFIX> rest(pts.begin() + 1, pts.end());
    PATHOBJ_bPolyLineTo(p, rest.data(), static_cast<ULONG>(rest.size()));
    PATHOBJ_bCloseFigure(p);
}

std::vector<Shape> Table() {
    std::vector<Shape> t;
    // Ellipses: whole and sub-pixel centres and radii, one pixel to many bands.
    const double radii[][2] = {{0.6, 0.6}, {1, 1}, {1.5, 3.2}, {3, 2}, {7.3, 7.3}, {20, 5}, {40, 90}, {150, 70}, {255, 133}};
    const double offsets[] = {0, 0.0625, 0.4375, 0.5, 0.5625, 0.9375};
    for (const auto& r : radii)
        for (double o : offsets)
            t.push_back({"ellipse " + std::to_string(r[0]) + "x" + std::to_string(r[1]) + " +" + std::to_string(o),
                         [=](PATHOBJ* p) { AddEllipse(p, 300 + o, 200 + o * 0.5, r[0], r[1]); }});
    // The sample's elliptic clip region, as CreateEllipticRgn builds it (device pixels).
    t.push_back({"sample ellipse", [](PATHOBJ* p) { AddEllipse(p, 300.5, 200, 235.5, 96); }});
    // A star: alternate leaves its centre, winding fills it.
    for (FLONG mode : {FP_ALTERNATEMODE, FP_WINDINGMODE})
        t.push_back({std::string("star ") + (mode == FP_WINDINGMODE ? "winding" : "alternate"),
                     [](PATHOBJ* p) {
                         Poly(p, {Q(300 * 16, 40 * 16), Q(395 * 16 + 3, 330 * 16 + 9), Q(148 * 16 + 5, 150 * 16 + 2),
                                  Q(452 * 16 + 11, 150 * 16 + 2), Q(205 * 16 + 13, 330 * 16 + 9)});
                     },
                     mode});
    // Apexes a fraction of a pixel below a row's top and above its sample.
    for (int f : {1, 7, 8, 9, 15})
        t.push_back({"triangle apex +" + std::to_string(f) + "/16", [=](PATHOBJ* p) {
                         Poly(p, {Q(300 * 16, 100 * 16 + f), Q(420 * 16 + 5, 103 * 16 + 3), Q(180 * 16 + 7, 104 * 16 + 1)});
                     }});
    // A sliver, a loop, an S-curve, vertical sides joined by curves.
    t.push_back({"sliver", [](PATHOBJ* p) { Poly(p, {Q(100 * 16, 100 * 16), Q(500 * 16 + 3, 101 * 16 + 1), Q(100 * 16, 100 * 16 + 9)}); }});
    t.push_back({"loop", [](PATHOBJ* p) {
                     PATHOBJ_bMoveTo(p, Fx(150, 300));
                     POINTFIX c[3] = {Fx(600, 0), Fx(0, 0), Fx(450, 300)};
                     PATHOBJ_bPolyBezierTo(p, c, 3);
                     PATHOBJ_bCloseFigure(p);
                 }});
    t.push_back({"s-curve", [](PATHOBJ* p) {
                     PATHOBJ_bMoveTo(p, Fx(100.3, 350.7));
                     POINTFIX c[6] = {Fx(180, -80), Fx(420, 480), Fx(500.6, 50.2), Fx(470, 380), Fx(200, 300), Fx(150, 380)};
                     PATHOBJ_bPolyBezierTo(p, c, 6);
                     PATHOBJ_bCloseFigure(p);
                 }});
    t.push_back({"rounded sides", [](PATHOBJ* p) {
                     PATHOBJ_bMoveTo(p, Fx(200, 100));
                     POINTFIX a = Fx(200, 300);
                     PATHOBJ_bPolyLineTo(p, &a, 1);
                     POINTFIX c[3] = {Fx(260, 330.5), Fx(340, 330.5), Fx(400.25, 300)};
                     PATHOBJ_bPolyBezierTo(p, c, 3);
                     POINTFIX b = Fx(400.25, 100);
                     PATHOBJ_bPolyLineTo(p, &b, 1);
                     PATHOBJ_bCloseFigure(p);
                 }});
    // Cut by the surface: beyond the left, right, top and bottom edges.
    t.push_back({"cut left and top", [](PATHOBJ* p) { AddEllipse(p, 10.3, 20.6, 90, 150); }});
    t.push_back({"cut right and bottom", [](PATHOBJ* p) { AddEllipse(p, 590.7, 390.2, 70.5, 100); }});
    t.push_back({"cut both sides", [](PATHOBJ* p) {
                     Poly(p, {Q(-200 * 16, 150 * 16 + 3), Q(800 * 16, 40 * 16 + 11), Q(700 * 16, 390 * 16 + 5), Q(-100 * 16, 260 * 16)});
                 }});
    // Rectilinear: rectangles at every sub-pixel offset (halves included), an
    // L, overlapping squares under both rules, a rectangle cut by the surface.
    for (int f = 0; f < 16; ++f)
        t.push_back({"rectangle +" + std::to_string(f) + "/16", [=](PATHOBJ* p) {
                         Poly(p, {Q(100 * 16 + f, 50 * 16 + f), Q(300 * 16 + 15 - f, 50 * 16 + f), Q(300 * 16 + 15 - f, 250 * 16 + 8),
                                  Q(100 * 16 + f, 250 * 16 + 8)});
                     }});
    t.push_back({"L", [](PATHOBJ* p) {
                     Poly(p, {Q(50 * 16 + 8, 40 * 16 + 7), Q(200 * 16 + 9, 40 * 16 + 7), Q(200 * 16 + 9, 120 * 16 + 8),
                              Q(120 * 16 + 3, 120 * 16 + 8), Q(120 * 16 + 3, 300 * 16 + 9), Q(50 * 16 + 8, 300 * 16 + 9)});
                 }});
    for (FLONG mode : {FP_ALTERNATEMODE, FP_WINDINGMODE})
        t.push_back({std::string("overlapping squares ") + (mode == FP_WINDINGMODE ? "winding" : "alternate"),
                     [](PATHOBJ* p) {
                         Poly(p, {Q(100 * 16, 100 * 16), Q(300 * 16 + 5, 100 * 16), Q(300 * 16 + 5, 300 * 16 + 11), Q(100 * 16, 300 * 16 + 11)});
                         Poly(p, {Q(200 * 16 + 9, 200 * 16 + 2), Q(400 * 16 + 1, 200 * 16 + 2), Q(400 * 16 + 1, 380 * 16 + 6), Q(200 * 16 + 9, 380 * 16 + 6)});
                         Poly(p, {Q(250 * 16, 20 * 16), Q(250 * 16, 350 * 16), Q(350 * 16 + 8, 350 * 16), Q(350 * 16 + 8, 20 * 16)});
                     },
                     mode});
    t.push_back({"rectangle cut by the surface", [](PATHOBJ* p) {
                     Poly(p, {Q(-50 * 16 + 3, -20 * 16 + 9), Q(650 * 16 + 7, -20 * 16 + 9), Q(650 * 16 + 7, 90 * 16 + 8), Q(-50 * 16 + 3, 90 * 16 + 8)});
                 }});
    // Random rectilinear outlines (a walk of alternating horizontal and vertical steps).
    std::mt19937 walk(7);
    for (int i = 0; i < 40; ++i) {
        std::uniform_int_distribution<LONG> step(-160 * 16, 160 * 16);
        std::vector<POINTFIX> pts{Q(300 * 16 + static_cast<LONG>(walk() % 16), 200 * 16 + static_cast<LONG>(walk() % 16))};
        int n = 2 * (2 + static_cast<int>(walk() % 5));
        for (int k = 1; k < n; ++k) {
            POINTFIX q = pts.back();
            if (k & 1) q.x += step(walk);
            else q.y += step(walk);
            pts.push_back(q);
        }
        pts.push_back(Q(pts[0].x, pts.back().y));   // back to the start's column: the close is vertical
        t.push_back({"random rectilinear " + std::to_string(i), [=](PATHOBJ* p) { Poly(p, pts); },
                     static_cast<FLONG>((i & 1) ? FP_WINDINGMODE : FP_ALTERNATEMODE)});
    }
    // Random polygons and curves, whole sub-paths of several figures.
    std::mt19937 rng(22);
    std::uniform_int_distribution<LONG> xs(-40 * 16, 640 * 16), ys(-40 * 16, 440 * 16);
    for (int i = 0; i < 60; ++i) {
        std::vector<POINTFIX> pts;
        int n = 3 + static_cast<int>(rng() % 9);
        for (int k = 0; k < n; ++k) pts.push_back(Q(xs(rng), ys(rng)));
        FLONG mode = (i & 1) ? FP_WINDINGMODE : FP_ALTERNATEMODE;
        bool curves = (i % 3) == 0;
        t.push_back({"random " + std::to_string(i), [=](PATHOBJ* p) {
                         if (!curves) {
                             Poly(p, pts);
                             return;
                         }
                         PATHOBJ_bMoveTo(p, pts[0]);
                         std::vector<POINTFIX> c;
                         for (size_t k = 1; k + 2 < pts.size(); k += 3) c.insert(c.end(), {pts[k], pts[k + 1], pts[k + 2]});
                         if (c.empty()) c = {pts[1], pts[2], pts[0]};
                         PATHOBJ_bPolyBezierTo(p, c.data(), static_cast<ULONG>(c.size()));
                         PATHOBJ_bCloseFigure(p);
                     },
                     mode});
    }
    // Small random shapes near the band joins (rows 64 and 128 of the area).
    std::uniform_int_distribution<LONG> small(0, 40 * 16);
    for (int i = 0; i < 60; ++i) {
        LONG bx = 100 * 16 + small(rng) * 8, by = 150 * 16 + small(rng) * 4;
        std::vector<POINTFIX> pts;
        for (int k = 0; k < 4; ++k) pts.push_back(Q(bx + small(rng), by + small(rng)));
        bool curve = i & 1;
        t.push_back({"small " + std::to_string(i), [=](PATHOBJ* p) {
                         PATHOBJ_bMoveTo(p, pts[0]);
                         if (curve) {
                             POINTFIX c[3] = {pts[1], pts[2], pts[3]};
                             PATHOBJ_bPolyBezierTo(p, c, 3);
                         } else {
                             POINTFIX l[3] = {pts[1], pts[2], pts[3]};
                             PATHOBJ_bPolyLineTo(p, l, 3);
                         }
                         PATHOBJ_bCloseFigure(p);
                     },
                     static_cast<FLONG>((i % 4) < 2 ? FP_WINDINGMODE : FP_ALTERNATEMODE)});
    }
    return t;
}

}  // namespace

TEST(GdiMonoFill, GivesCairosPixels) {
    BrushPtr ink = rx::gdi::CreateSolidBrush(0);
    // Whole, and clipped to a rectangle that cuts most shapes on all sides.
    CLIPOBJ* rect = EngCreateClip();
    ASSERT_TRUE(rect);
    rect->iDComplexity = DC_RECT;
    rect->rclBounds = RECTL{137, 61, 455, 333};
    int differing = 0;
    for (const Shape& s : Table()) {
        for (CLIPOBJ* pco : {static_cast<CLIPOBJ*>(nullptr), rect}) {
            Bitmap own(600, 400, BMF_1BPP), cairo(600, 400, BMF_1BPP);
            PathPtr p = CreatePath();
            s.build(p.get());
            own.fill(1);
            cairo.fill(1);
            UseCairoForFills(false);
            ASSERT_TRUE(EngFillPath(own.so(), p.get(), pco, ink.get(), nullptr, 0x0D0D, s.mode)) << s.name;
            UseCairoForFills(true);
            ASSERT_TRUE(EngFillPath(cairo.so(), p.get(), pco, ink.get(), nullptr, 0x0D0D, s.mode)) << s.name;
            UseCairoForFills(false);
            long diff = 0;
            LONG fx = -1, fy = -1;
            for (LONG y = 0; y < 400; ++y)
                for (LONG x = 0; x < 600; ++x)
                    if (own.get(x, y) != cairo.get(x, y)) {
                        if (!diff) fx = x, fy = y;
                        ++diff;
                    }
            if (diff) ++differing;
            EXPECT_EQ(diff, 0) << s.name << (pco ? " (clipped)" : "") << ": first at (" << fx << ", " << fy
                               << "), ink " << cairo.count(0) << " against " << own.count(0);
        }
    }
    EXPECT_EQ(differing, 0);
    EngDeleteClip(rect);
}
