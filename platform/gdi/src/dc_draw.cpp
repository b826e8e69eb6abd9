// Lines, shapes and paths of the device context: every shape becomes a path
// in page device coordinates that the render layer fills and strokes (or
// that the path bracket collects), plus the rectangle fills (PatBlt,
// FillRect, FillRgn), gradients and single pixels.
#include <cmath>

#include "dcint.h"
#include "rx/winbase.h"

namespace rx::gdi::dc {

namespace {

// Kept local, since M_PI is not part of standard C++.
constexpr double kPi = 3.14159265358979323846;
// Upper limit of 16,777,216 for the point counts that callers pass in. It keeps the running sums
// in PolyPolygon and PolyPolyline small and lets counts be cast between signed and unsigned types
// without changing value.
constexpr LONG kMaxPoints = 1 << 24;

// Shared exit for rejected arguments: it sets the last error and yields FALSE, so callers can
// write "return Bad()". FillRect and FrameRect return int and pass the same 0 on.
BOOL Bad() {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

// Checks a whole point array before its coordinates are mapped. The caller must have checked the
// pointer and the count first, because each of the n elements is read until one fails.
bool SanePoints(const POINT* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!SaneCoord(p[i].x) || !SaneCoord(p[i].y)) return false;
    return true;
}

// Strokes and/or fills a shape with the DC's pen and brush, or adds it to
// the path bracket.
BOOL DrawShape(DcObj& dc, DevPath shape, bool fill, bool stroke) {
    // The bracket test comes before the surface test, so a path can be collected on a DC that has
    // no surface. Pen, brush and clip are not looked at here; they count when the finished path is
    // drawn.
    if (dc.inPath) {
        dc.path.append(shape);
        return TRUE;
    }
    if (!dc.surface()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A part that was not asked for gets a default spec. If the pen turns out null and the brush
    // is None, there is nothing to paint and the call succeeds without submitting anything.
    PenSpec pen = stroke ? PenSpecOf(dc, dc.st.pen.get()) : PenSpec{};
    BrushSpec brush = fill ? BrushSpecOf(dc, dc.st.brush.get()) : BrushSpec{};
    if (pen.null && brush.kind == BrushSpec::None) return TRUE;
    Region clip = DcClip(dc);
    POINTL org{dc.st.brushOrg.x, dc.st.brushOrg.y};
    // One mix serves both fill and stroke. It is taken from the brush when there is a fill,
    // otherwise from the brush inside the pen.
    MIX mix = brush.kind != BrushSpec::None ? MixOf(dc, brush) : MixOf(dc, pen.brush);
    // The cast works because ALTERNATE and WINDING have the same values, 1 and 2, as
    // FP_ALTERNATEMODE and FP_WINDINGMODE. PathToRegion spells the same translation out.
    FLONG mode = static_cast<FLONG>(dc.st.polyFillMode);
    // The lambda captures by value, so it carries its own shape, clip and specs and does not refer
    // to locals of this call.
    return Submit(dc, [=](const Target& t) { return OpStrokeAndFillPath(t, shape, clip, pen, brush, org, mix, mode); });
}

// The device box of a shape given by a logical bounding rectangle: GDI
// leaves out the right and bottom edge, and an inside-frame pen shrinks it.
struct Box {
    double l, t, r, b;
};
Box ShapeBox(const DcObj& dc, int left, int top, int right, int bottom) {
    Mapping m(dc.st);
    double x0 = m.x(left), y0 = m.y(top), x1 = m.x(right), y1 = m.y(bottom);
    // The corners are put in order first, because a mirrored mapping or swapped arguments could
    // otherwise make the subtraction below trim the wrong edge.
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    // With a one-to-one mapping, left 10 and right 20 give l = 10 and r = 19, so the outline runs
    // through the last pixel inside the rectangle.
    Box b{x0, y0, x1 - 1, y1 - 1};
    PenSpec pen = PenSpecOf(dc, dc.st.pen.get());
    if (!pen.null && pen.insideFrame && !pen.cosmetic) {
        // Half the pen width is taken from each side, so the stroke's outer edge lands on the box.
        // A width of 4 turns 10..19 into 12..17.
        double h = pen.deviceWidth / 2.0;
        b.l += h;
        b.t += h;
        b.r -= h;
        b.b -= h;
    }
    // The trimming can turn a small box inside out. From 10 to 12 with a pen width of 4, l becomes
    // 12 and r becomes 9, so r is set to 12. Callers can rely on r >= l and b >= t, but the box
    // may have no extent.
    if (b.r < b.l) b.r = b.l;
    if (b.b < b.t) b.b = b.t;
    return b;
}

POINTFIX Fx(double x, double y) { return POINTFIX{ToFix(x), ToFix(y)}; }

// An elliptic arc of the ellipse (cx, cy, rx, ry) from angle a0 to a1
// (radians, counter-clockwise as seen on the page), as Béziers of at most
// a quarter turn. The path must already be at the start point.
void AddArc(DevPath& p, double cx, double cy, double rx, double ry, double a0, double a1) {
    double sweep = a1 - a0;
    // The tiny amount subtracted keeps rounding noise from adding a piece: a full turn divides
    // into 4 quarters and must not become 5. A sweep of zero still yields one Bézier.
    int n = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (kPi / 2) - 1e-9)));
    double step = sweep / n;
    for (int i = 0; i < n; ++i) {
        double t0 = a0 + step * i, t1 = t0 + step;
        // Distance of the control points along the tangent, relative to the radius. For a quarter
        // turn it is 4/3 * tan(pi/8), about 0.5523. A negative sweep makes k negative, which turns
        // the tangents round, so clockwise arcs need no separate code.
        double k = 4.0 / 3.0 * std::tan(step / 4);
        // The sine is subtracted because device y grows downwards while the angles run
        // counter-clockwise on the page.
        double x0 = cx + rx * std::cos(t0), y0 = cy - ry * std::sin(t0);
        double x3 = cx + rx * std::cos(t1), y3 = cy - ry * std::sin(t1);
        double x1 = x0 - k * rx * std::sin(t0), y1 = y0 - k * ry * std::cos(t0);
        double x2 = x3 + k * rx * std::sin(t1), y2 = y3 + k * ry * std::cos(t1);
        p.bezierTo(Fx(x1, y1), Fx(x2, y2), Fx(x3, y3));
    }
}

DevPath EllipsePath(const Box& b) {
    DevPath p;
    double cx = (b.l + b.r) / 2, cy = (b.t + b.b) / 2, rx = (b.r - b.l) / 2, ry = (b.b - b.t) / 2;
    // Angle 0 is the rightmost point, which is where AddArc begins. The full turn ends there
    // again, and close() makes it a closed figure instead of two ends that happen to meet.
    p.moveTo(Fx(cx + rx, cy));
    AddArc(p, cx, cy, rx, ry, 0, 2 * kPi);
    p.close();
    return p;
}

// Arc, pie and chord: the radials through two points of the logical plane.
BOOL ArcShape(HDC hdc, int l, int t, int r, int b, int x3, int y3, int x4, int y4, int kind) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return FALSE;
    for (int v : {l, t, r, b, x3, y3, x4, y4})
        if (!SaneCoord(v)) return Bad();
    Box box = ShapeBox(*dc, l, t, r, b);
    Mapping m(dc->st);
    double cx = (box.l + box.r) / 2, cy = (box.t + box.b) / 2, rx = (box.r - box.l) / 2, ry = (box.b - box.t) / 2;
    // A box without width or height counts as drawn. The test has to come before the angle lambda
    // is used, since that divides by both radii.
    if (rx <= 0 || ry <= 0) return TRUE;
    // Dividing by the radii maps the ellipse to a unit circle, so the result is the parameter
    // AddArc expects and not the plain angle on the page. The points need not lie on the ellipse;
    // only their direction from the centre matters.
    auto angle = [&](int x, int y) { return std::atan2(-(m.y(y) - cy) / ry, (m.x(x) - cx) / rx); };
    // The end angle is raised by full turns until it lies past the start, so the arc runs
    // counter-clockwise. With a0 = pi/2 and a1 = 0, a1 becomes 2 pi and the sweep is three
    // quarters. Two equal radials give the whole ellipse.
    double a0 = angle(x3, y3), a1 = angle(x4, y4);
    while (a1 <= a0 + 1e-9) a1 += 2 * kPi;
    DevPath p;
    POINTFIX start = Fx(cx + rx * std::cos(a0), cy - ry * std::sin(a0));
    if (kind == 1) {  // pie
        p.moveTo(Fx(cx, cy));
        p.lineTo(start);
    } else {
        p.moveTo(start);
    }
    AddArc(p, cx, cy, rx, ry, a0, a1);
    // For a pie, closing draws the line from the end of the arc back to the centre, where the
    // figure began; for a chord it joins the two ends of the arc.
    if (kind != 0) p.close();
    return DrawShape(*dc, std::move(p), kind != 0, true);
}

// A region of logical coordinates on the device.
Region DeviceRegion(const DcObj& dc, const Region& logical) {
    Mapping m(dc.st);
    // Without scaling the region keeps its shape and a shift by the rounded origin is enough. With
    // scaling or mirroring each rectangle is mapped by itself and the region is built anew from
    // the results.
    if (m.sx == 1 && m.sy == 1) {
        Region r = logical;
        r.offset(static_cast<LONG>(std::lround(m.ox)), static_cast<LONG>(std::lround(m.oy)));
        return r;
    }
    std::vector<RECTL> rects;
    for (const RECTL& rc : logical.rects()) rects.push_back(m.rect(rc.left, rc.top, rc.right, rc.bottom));
    return Region::FromRects(rects);
}

// Common part of FillRgn and PaintRgn. brushObj is a plain pointer that is used only when
// useDcBrush is false, and the caller must keep the brush alive during the call.
BOOL PaintRegion(HDC hdc, HRGN hrgn, const BrushObj* brushObj, bool useDcBrush) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return FALSE;
    auto rgn = Find<RegionObj>(hrgn, OBJ_REGION);
    if (!rgn) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    BrushSpec brush = BrushSpecOf(*dc, useDcBrush ? dc->st.brush.get() : brushObj);
    // The clip is already cut into the area here, so OpPaint is handed one region and no separate
    // clip.
    Region area = Region::Combine(DeviceRegion(*dc, rgn->rgn), DcClip(*dc), Region::Op::And);
    POINTL org{dc->st.brushOrg.x, dc->st.brushOrg.y};
    MIX mix = MixOf(*dc, brush);
    return Submit(*dc, [=](const Target& t) { return OpPaint(t, area, brush, org, mix); });
}

// A rectangle of device pixels filled by a raster operation with a brush.
BOOL BlitRect(DcObj& dc, const RECTL& rc, const BrushSpec& brush, DWORD rop) {
    // The operation code sits in bits 16 to 23 of the DWORD: PATCOPY, 0x00F00021, gives 0xF0.
    // Operations that need a source bitmap are refused, even for an empty rectangle, because this
    // path has only a brush and the destination.
    uint8_t rop3 = static_cast<uint8_t>((rop >> 16) & 0xFF);
    if (RopUsesSource(rop3)) return Bad();
    if (rc.left >= rc.right || rc.top >= rc.bottom) return TRUE;
    Region clip = DcClip(dc);
    POINTL org{dc.st.brushOrg.x, dc.st.brushOrg.y};
    if (brush.kind == BrushSpec::Hatch && brush.transparentBk && rop3 == 0xF0) {
        // A hatch on a transparent background paints its lines only.
        Region area = clip.intersect(rc);
        // The low byte is the foreground mix and the next one the background mix: hatch lines are
        // copied, and the gaps leave the destination as it is.
        MIX mix = R2_COPYPEN | (R2_NOP << 8);
        return Submit(dc, [=](const Target& t) { return OpPaint(t, area, brush, org, mix); });
    }
    // The same operation is used for foreground and background, so 0xF0 becomes 0xF0F0.
    ROP4 rop4 = static_cast<ROP4>(rop3) | (static_cast<ROP4>(rop3) << 8);
    return Submit(dc, [=](const Target& t) { return OpPatBlt(t, rc, clip, brush, org, rop4); });
}

// Entry check for functions that consume or change a finished path. It succeeds only between
// EndPath and the call that uses the path up; during an open bracket, or with no path, it sets
// ERROR_CAN_NOT_COMPLETE.
std::shared_ptr<DcObj> PathDc(HDC hdc) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return nullptr;
    if (!dc->pathReady || dc->inPath) {
        SetLastError(ERROR_CAN_NOT_COMPLETE);
        return nullptr;
    }
    return dc;
}

}  // namespace

}  // namespace rx::gdi::dc

using namespace rx::gdi;
using namespace rx::gdi::dc;

// ---- lines --------------------------------------------------------------------------------------------
BOOL MoveToEx(HDC hdc, int x, int y, POINT* lppt) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return FALSE;
    if (!SaneCoord(x) || !SaneCoord(y)) return Bad();
    // The old position must be handed out before the next line overwrites it. It is in logical
    // units, as passed in, and not in device coordinates.
    if (lppt) *lppt = dc->st.cur;
    dc->st.cur = POINT{x, y};
    if (dc->inPath) dc->path.moveTo(Mapping(dc->st).fix(x, y));
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, POINT* lppt) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return FALSE;
    if (lppt) *lppt = dc->st.cur;
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return FALSE;
    if (!SaneCoord(x) || !SaneCoord(y)) return Bad();
    Mapping m(dc->st);
    POINTFIX a = m.fix(dc->st.cur.x, dc->st.cur.y), b = m.fix(x, y);
    // The position moves before anything is drawn, so it also changes when the pen is null or the
    // drawing fails. The start point a was mapped from the old position just above.
    dc->st.cur = POINT{x, y};
    if (dc->inPath) {
        // A new figure is begun only if the path does not already end at the start point.
        // Successive LineTo calls thus stay one connected figure, which matters for line joins and
        // for CloseFigure.
        if (dc->path.empty() || dc->path.current().x != a.x || dc->path.current().y != a.y) dc->path.moveTo(a);
        dc->path.lineTo(b);
        return TRUE;
    }
    PenSpec pen = PenSpecOf(*dc, dc->st.pen.get());
    if (pen.null) return TRUE;
    DevPath p;
    p.moveTo(a);
    p.lineTo(b);
    Region clip = DcClip(*dc);
    POINTL org{dc->st.brushOrg.x, dc->st.brushOrg.y};
    MIX mix = MixOf(*dc, pen.brush);
    return Submit(*dc, [=](const Target& t) -> BOOL {
        // A plain one-pixel line may go to the driver's DrvLineTo.
        PFN fn = HookedFn(t, HOOK_LINETO, INDEX_DrvLineTo);
        // The endpoints are in sixteenths of a pixel and DrvLineTo takes whole pixels, so the low
        // four bits must be zero: 160 is pixel 10, while 168 lies halfway to pixel 11 and goes to
        // OpStrokePath.
        if (fn && pen.cosmetic && pen.style.empty() && !pen.alternate && pen.brush.kind == BrushSpec::Solid &&
            !(a.x & 15) && !(a.y & 15) && !(b.x & 15) && !(b.y & 15)) {
            // The division is exact, also for negative values, because the low bits were just
            // tested. Subtracting the shift turns page coordinates into those of the target
            // surface.
            LONG x1 = a.x / 16 - t.shift.x, y1 = a.y / 16 - t.shift.y, x2 = b.x / 16 - t.shift.x,
                 y2 = b.y / 16 - t.shift.y;
            // The right and bottom edges are exclusive, hence the added 1: a line from (3, 5) to
            // (10, 5) has the bounds 3, 5, 11, 6. The driver gets these surface bounds, while
            // MakeClip needs the same box in page coordinates.
            RECTL bounds{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1};
            RECTL page{bounds.left + t.shift.x, bounds.top + t.shift.y, bounds.right + t.shift.x,
                       bounds.bottom + t.shift.y};
            ClipInfo ci = MakeClip(t, clip, page);
            if (ci.empty()) return TRUE;
            RealizedBrush rb = RealizeBrush(pen.brush, t);
            // If the brush cannot be realized or the driver returns FALSE, control falls through
            // and the line is stroked as a path.
            if (rb.get() && DrvFn<PFN_DrvLineTo>(fn)(t.so, ci.pco.get(), rb.get(), x1, y1, x2, y2, &bounds, mix))
                return TRUE;
        }
        return OpStrokePath(t, p, clip, pen, org, mix);
    });
}

BOOL Polyline(HDC hdc, const POINT* apt, int cpt) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return FALSE;
    if (!apt || cpt < 2 || cpt > kMaxPoints || !SanePoints(apt, static_cast<size_t>(cpt))) return Bad();
    Mapping m(dc->st);
    DevPath p;
    p.moveTo(m.fix(apt[0].x, apt[0].y));
    for (int i = 1; i < cpt; ++i) p.lineTo(m.fix(apt[i].x, apt[i].y));
    return DrawShape(*dc, std::move(p), false, true);
}

BOOL PolylineTo(HDC hdc, const POINT* apt, DWORD cpt) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return FALSE;
    if (!apt || cpt < 1 || cpt > static_cast<DWORD>(kMaxPoints) || !SanePoints(apt, cpt)) return Bad();
    Mapping m(dc->st);
    DevPath p;
    p.moveTo(m.fix(dc->st.cur.x, dc->st.cur.y));
    for (DWORD i = 0; i < cpt; ++i) p.lineTo(m.fix(apt[i].x, apt[i].y));
    // As in LineTo, the current position moves to the last point whether or not the drawing
    // succeeds. Polyline neither uses nor changes it.
    dc->st.cur = apt[cpt - 1];
    return DrawShape(*dc, std::move(p), false, true);
}

BOOL PolyPolyline(HDC hdc, const POINT* apt, const DWORD* asz, DWORD csz) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return FALSE;
    if (!apt || !asz || csz == 0 || csz > static_cast<DWORD>(kMaxPoints)) return Bad();
    Mapping m(dc->st);
    DevPath p;
    size_t k = 0;
    for (DWORD s = 0; s < csz; ++s) {
        // k is the index of the first point of the current line, so counts of 3 and 2 use points 0
        // to 2 and 3 to 4. Since p is local until the end, a bad count in a later line means that
        // nothing is drawn.
        if (asz[s] < 2 || asz[s] > static_cast<DWORD>(kMaxPoints) || k + asz[s] > static_cast<size_t>(kMaxPoints) ||
            !SanePoints(apt + k, asz[s]))
            return Bad();
        p.moveTo(m.fix(apt[k].x, apt[k].y));
        for (DWORD i = 1; i < asz[s]; ++i) p.lineTo(m.fix(apt[k + i].x, apt[k + i].y));
        k += asz[s];
    }
    return DrawShape(*dc, std::move(p), false, true);
}

BOOL Polygon(HDC hdc, const POINT* apt, int cpt) {
    // Counts of 0 and 1 pass here and are refused by PolyPolygon, which wants at least two points
    // per figure.
    if (cpt < 0) return Bad();
    INT n = cpt;
    return PolyPolygon(hdc, apt, &n, 1);
}

BOOL PolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return FALSE;
    if (!apt || !asz || csz <= 0 || csz > kMaxPoints) return Bad();
    Mapping m(dc->st);
    DevPath p;
    size_t k = 0;
    for (int s = 0; s < csz; ++s) {
        if (asz[s] < 2 || asz[s] > kMaxPoints || k + static_cast<size_t>(asz[s]) > static_cast<size_t>(kMaxPoints) ||
            !SanePoints(apt + k, static_cast<size_t>(asz[s])))
            return Bad();
        p.moveTo(m.fix(apt[k].x, apt[k].y));
        for (int i = 1; i < asz[s]; ++i) p.lineTo(m.fix(apt[k + i].x, apt[k + i].y));
        // Each polygon is closed as its own figure, but all of them are drawn as one shape, so the
        // fill mode decides about overlaps between them.
        p.close();
        k += static_cast<size_t>(asz[s]);
    }
    return DrawShape(*dc, std::move(p), true, true);
}

BOOL PolyBezier(HDC hdc, const POINT* apt, DWORD cpt) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return FALSE;
    // One start point plus three points per curve: 4 points make one curve, 7 make two. The
    // minimum is tested first, so cpt - 1 cannot wrap around for a count of 0.
    if (!apt || cpt < 4 || (cpt - 1) % 3 || cpt > static_cast<DWORD>(kMaxPoints) || !SanePoints(apt, cpt)) return Bad();
    Mapping m(dc->st);
    DevPath p;
    p.moveTo(m.fix(apt[0].x, apt[0].y));
    for (DWORD i = 1; i + 2 < cpt; i += 3)
        p.bezierTo(m.fix(apt[i].x, apt[i].y), m.fix(apt[i + 1].x, apt[i + 1].y), m.fix(apt[i + 2].x, apt[i + 2].y));
    return DrawShape(*dc, std::move(p), false, true);
}

BOOL PolyBezierTo(HDC hdc, const POINT* apt, DWORD cpt) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return FALSE;
    // Here the current position is the start point, so the count must be a plain multiple of
    // three.
    if (!apt || cpt < 3 || cpt % 3 || cpt > static_cast<DWORD>(kMaxPoints) || !SanePoints(apt, cpt)) return Bad();
    Mapping m(dc->st);
    DevPath p;
    p.moveTo(m.fix(dc->st.cur.x, dc->st.cur.y));
    for (DWORD i = 0; i + 2 < cpt; i += 3)
        p.bezierTo(m.fix(apt[i].x, apt[i].y), m.fix(apt[i + 1].x, apt[i + 1].y), m.fix(apt[i + 2].x, apt[i + 2].y));
    dc->st.cur = apt[cpt - 1];
    return DrawShape(*dc, std::move(p), false, true);
}

// ---- shapes -------------------------------------------------------------------------------------------
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return FALSE;
    for (int v : {left, top, right, bottom})
        if (!SaneCoord(v)) return Bad();
    Box b = ShapeBox(*dc, left, top, right, bottom);
    DevPath p;
    p.moveTo(Fx(b.l, b.t));
    p.lineTo(Fx(b.r, b.t));
    p.lineTo(Fx(b.r, b.b));
    p.lineTo(Fx(b.l, b.b));
    p.close();
    return DrawShape(*dc, std::move(p), true, true);
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return FALSE;
    for (int v : {left, top, right, bottom})
        if (!SaneCoord(v)) return Bad();
    return DrawShape(*dc, EllipsePath(ShapeBox(*dc, left, top, right, bottom)), true, true);
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return FALSE;
    for (int v : {left, top, right, bottom, width, height})
        if (!SaneCoord(v)) return Bad();
    Box b = ShapeBox(*dc, left, top, right, bottom);
    Mapping m(dc->st);
    // The corner ellipse is given by its full width, hence the half. It is limited to half the
    // box: a width of 20 gives radius 10 at scale 1, but in a box 15 wide it becomes 7.5 and the
    // opposite corners meet.
    double rx = std::min(std::abs(width * m.sx) / 2, (b.r - b.l) / 2);
    double ry = std::min(std::abs(height * m.sy) / 2, (b.b - b.t) / 2);
    // A zero radius means square corners. Rectangle starts over from the logical coordinates,
    // since b is already trimmed.
    if (rx <= 0 || ry <= 0) return Rectangle(hdc, left, top, right, bottom);
    DevPath p;
    p.moveTo(Fx(b.r - rx, b.t));
    // The outline runs clockwise from the top edge, so each corner sweeps from a larger to a
    // smaller angle. The lineTo before each of the next arcs brings the path to the start point
    // AddArc expects.
    AddArc(p, b.r - rx, b.t + ry, rx, ry, kPi / 2, 0);
    p.lineTo(Fx(b.r, b.b - ry));
    AddArc(p, b.r - rx, b.b - ry, rx, ry, 0, -kPi / 2);
    p.lineTo(Fx(b.l + rx, b.b));
    AddArc(p, b.l + rx, b.b - ry, rx, ry, -kPi / 2, -kPi);
    p.lineTo(Fx(b.l, b.t + ry));
    AddArc(p, b.l + rx, b.t + ry, rx, ry, kPi, kPi / 2);
    p.close();
    return DrawShape(*dc, std::move(p), true, true);
}

BOOL Arc(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    return ArcShape(hdc, x1, y1, x2, y2, x3, y3, x4, y4, 0);
}
BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int xr1, int yr1, int xr2, int yr2) {
    return ArcShape(hdc, left, top, right, bottom, xr1, yr1, xr2, yr2, 1);
}
BOOL Chord(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    return ArcShape(hdc, x1, y1, x2, y2, x3, y3, x4, y4, 2);
}

// ---- rectangles filled by raster operations ------------------------------------------------------------
BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return FALSE;
    for (int v : {x, y, w, h})
        if (!SaneCoord(v)) return Bad();
    RECTL rc = Mapping(dc->st).rect(x, y, x + w, y + h);
    return BlitRect(*dc, rc, BrushSpecOf(*dc, dc->st.brush.get()), rop);
}

int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
    std::shared_ptr<DcObj> dc = GetDc(hDC);
    if (!dc) return 0;
    auto brush = Find<BrushObj>(hbr, OBJ_BRUSH);
    if (!lprc || !brush) return Bad();
    for (LONG v : {lprc->left, lprc->top, lprc->right, lprc->bottom})
        if (!SaneCoord(v)) return Bad();
    // An empty or reversed rectangle is a success that paints nothing, but only after the DC, the
    // brush and the coordinates were checked.
    if (lprc->right <= lprc->left || lprc->bottom <= lprc->top) return TRUE;
    RECTL rc = Mapping(dc->st).rect(lprc->left, lprc->top, lprc->right, lprc->bottom);
    return BlitRect(*dc, rc, BrushSpecOf(*dc, brush.get()), PATCOPY);
}

int FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
    if (!lprc) return Bad();
    const RECT& r = *lprc;
    if (r.right <= r.left || r.bottom <= r.top) return TRUE;
    // The frame is four strips one logical unit thick, inside the rectangle. For 10, 10, 20, 15
    // the top strip is 10, 10, 20, 11. The corners are painted twice, which changes nothing
    // because FillRect uses PATCOPY.
    RECT sides[4] = {{r.left, r.top, r.right, r.top + 1},
                     {r.left, r.bottom - 1, r.right, r.bottom},
                     {r.left, r.top, r.left + 1, r.bottom},
                     {r.right - 1, r.top, r.right, r.bottom}};
    for (const RECT& s : sides)
        if (!FillRect(hDC, &s, hbr)) return FALSE;
    return TRUE;
}

BOOL FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr) {
    auto brush = Find<BrushObj>(hbr, OBJ_BRUSH);
    if (!brush) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The local shared pointer keeps the brush alive while PaintRegion works with the plain one.
    return PaintRegion(hdc, hrgn, brush.get(), false);
}

BOOL PaintRgn(HDC hdc, HRGN hrgn) { return PaintRegion(hdc, hrgn, nullptr, true); }

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return CLR_INVALID;
    if (!SaneCoord(x) || !SaneCoord(y)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return CLR_INVALID;
    }
    POINTL p = Mapping(dc->st).pt(x, y);
    // A pixel outside the clip is reported as CLR_INVALID, although a fill there would simply
    // paint nothing.
    if (!DcClip(*dc).contains(p.x, p.y)) return CLR_INVALID;
    BrushSpec b;
    b.kind = BrushSpec::Solid;
    b.color = color & 0xFFFFFF;
    b.dither = false;
    if (!BlitRect(*dc, RECTL{p.x, p.y, p.x + 1, p.y + 1}, b, PATCOPY)) return CLR_INVALID;
    SURFOBJ* so = dc->surface();
    // Returns the colour the surface can really show: the request is turned into a pixel value and
    // back, so a surface with few colours may give a different one.
    return SurfaceColor(so, SurfaceIndex(so, color & 0xFFFFFF));
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return CLR_INVALID;
    SURFOBJ* so = dc->surface();
    // The pixel is read straight from memory, so the surface needs accessible bits and a format
    // with a known depth. A banding DC is refused.
    if (!so || dc->banding() || !so->pvScan0 || !FormatBpp(so->iBitmapFormat) || !SaneCoord(x) || !SaneCoord(y))
        return CLR_INVALID;
    POINTL p = Mapping(dc->st).pt(x, y);
    if (p.x < 0 || p.y < 0 || p.x >= so->sizlBitmap.cx || p.y >= so->sizlBitmap.cy || !DcClip(*dc).contains(p.x, p.y))
        return CLR_INVALID;
    uint32_t v = 0;
    // The row offset is computed as a signed pointer difference, because lDelta is negative when
    // the rows are stored bottom-up.
    ReadIndices(FormatBpp(so->iBitmapFormat),
                static_cast<const uint8_t*>(so->pvScan0) + static_cast<ptrdiff_t>(p.y) * so->lDelta, p.x, 1, &v);
    return SurfaceColor(so, v);
}

BOOL GradientFill(HDC hdc, PTRIVERTEX pVertex, ULONG nVertex, PVOID pMesh, ULONG nMesh, ULONG ulMode) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return FALSE;
    if (!pVertex || !pMesh || !nVertex || !nMesh || nVertex > (1u << 20) || nMesh > (1u << 20) ||
        ulMode > GRADIENT_FILL_TRIANGLE)
        return Bad();
    Mapping m(dc->st);
    // The vertices are copied so that mapping them to device units leaves the caller's array
    // unchanged.
    std::vector<TRIVERTEX> v(pVertex, pVertex + nVertex);
    for (TRIVERTEX& t : v) {
        if (!SaneCoord(t.x) || !SaneCoord(t.y)) return Bad();
        POINTL p = m.pt(t.x, t.y);
        t.x = p.x;
        t.y = p.y;
    }
    size_t per = ulMode == GRADIENT_FILL_TRIANGLE ? 3 : 2;
    const ULONG* mesh = static_cast<const ULONG*>(pMesh);
    // The mesh is read as a flat list of indices, three per triangle or two per rectangle; two
    // triangles give six. Each index is checked against nVertex before the render layer uses it to
    // address the vertices.
    std::vector<ULONG> meshCopy(mesh, mesh + nMesh * per);
    for (ULONG i : meshCopy)
        if (i >= nVertex) return Bad();
    Region clip = DcClip(*dc);
    return Submit(*dc, [=](const Target& t) { return OpGradientFill(t, v, meshCopy, ulMode, clip); });
}

// ---- paths ----------------------------------------------------------------------------------------------
BOOL BeginPath(HDC hdc) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return FALSE;
    // Starting a bracket throws away an earlier path, finished or not, so calling this again
    // within a bracket starts over.
    dc->inPath = true;
    dc->pathReady = false;
    dc->path = DevPath{};
    return TRUE;
}

BOOL EndPath(HDC hdc) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return FALSE;
    if (!dc->inPath) {
        SetLastError(ERROR_CAN_NOT_COMPLETE);
        return FALSE;
    }
    dc->inPath = false;
    dc->pathReady = true;
    return TRUE;
}

BOOL AbortPath(HDC hdc) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return FALSE;
    dc->inPath = dc->pathReady = false;
    dc->path = DevPath{};
    return TRUE;
}

BOOL CloseFigure(HDC hdc) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return FALSE;
    if (!dc->inPath) {
        SetLastError(ERROR_CAN_NOT_COMPLETE);
        return FALSE;
    }
    dc->path.close();
    return TRUE;
}

namespace {
BOOL UsePath(HDC hdc, bool fill, bool stroke) {
    std::shared_ptr<DcObj> dc = PathDc(hdc);
    if (!dc) return FALSE;
    // The path is taken out and the DC reset before drawing, so it is used up even if DrawShape
    // fails. PathDc has made sure that no bracket is open, otherwise DrawShape would append the
    // shape instead of drawing it.
    DevPath p = std::move(dc->path);
    dc->path = DevPath{};
    dc->pathReady = false;
    return DrawShape(*dc, std::move(p), fill, stroke);
}
}  // namespace

BOOL FillPath(HDC hdc) { return UsePath(hdc, true, false); }
BOOL StrokePath(HDC hdc) { return UsePath(hdc, false, true); }
BOOL StrokeAndFillPath(HDC hdc) { return UsePath(hdc, true, true); }

BOOL FlattenPath(HDC hdc) {
    std::shared_ptr<DcObj> dc = PathDc(hdc);
    if (!dc) return FALSE;
    // The flattened path replaces the old one and pathReady stays set, so it can still be filled,
    // stroked or made into a region.
    dc->path = dc->path.flattened();
    return TRUE;
}

HRGN PathToRegion(HDC hdc) {
    std::shared_ptr<DcObj> dc = PathDc(hdc);
    if (!dc) return nullptr;
    PathPtr p = dc->path.build(POINTL{0, 0});
    // The path is given up as soon as it has been built, before the result is tested, so a failed
    // build uses it up too.
    dc->path = DevPath{};
    dc->pathReady = false;
    if (!p) return nullptr;
    auto r = std::make_shared<RegionObj>();
    FLONG mode = dc->st.polyFillMode == WINDING ? FP_WINDINGMODE : FP_ALTERNATEMODE;
    // The region is in device coordinates. The bounds of 2^27 match the range of a 32-bit
    // coordinate that counts sixteenths of a pixel.
    r->rgn = RegionFromPath(p.get(), mode, RECTL{-(1 << 27), -(1 << 27), 1 << 27, 1 << 27});
    return static_cast<HRGN>(AddObject(r));
}

BOOL SelectClipPath(HDC hdc, int mode) {
    std::shared_ptr<DcObj> dc = PathDc(hdc);
    if (!dc) return FALSE;
    // The mode is checked before PathToRegion runs, so a bad mode leaves the path available for
    // another try.
    if (mode < RGN_AND || mode > RGN_COPY) return Bad();
    HRGN h = PathToRegion(hdc);
    if (!h) return FALSE;
    int r = ExtSelectClipRgn(hdc, h, mode);
    // The region only carries the path over to the clip, and its handle is released whether or not
    // the selection worked.
    DeleteObject(h);
    return r != RGN_ERROR;
}
