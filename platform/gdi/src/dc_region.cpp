// Regions (HRGN) and the clip region of a device context. Region
// coordinates are device pixels when a region becomes (part of) a clip, as
// on Windows; IntersectClipRect and ExcludeClipRect take logical units.
#include <cmath>

#include "dcint.h"
#include "rx/winbase.h"

namespace rx::gdi::dc {

namespace {

// Sorts a region into the three types the GDI calls return: no pixels, one rectangle, or anything
// else. Callers pass it the final region, since the answer describes the state after the call.
int TypeOf(const Region& r) {
    if (r.empty()) return NULLREGION;
    return r.isRect() ? SIMPLEREGION : COMPLEXREGION;
}

HRGN NewRegion(Region r) {
    auto o = std::make_shared<RegionObj>();
    o->rgn = std::move(r);
    return static_cast<HRGN>(AddObject(o));
}

// Coordinates are checked before any arithmetic, so that later scaling by 16 and ordering work on
// values far from the limits of a LONG.
bool Sane4(int a, int b, int c, int d) { return SaneCoord(a) && SaneCoord(b) && SaneCoord(c) && SaneCoord(d); }

RECTL OrderedRect(int x1, int y1, int x2, int y2) { return Ordered(RECTL{x1, y1, x2, y2}); }

// Expects ordered edges. A rectangle with equal edges, such as left 5 and right 5, covers no pixel
// and becomes the empty region.
Region RectRegion(const RECTL& r) {
    if (r.left >= r.right || r.top >= r.bottom) return Region();
    return Region(r);
}

// The pixels whose centres a closed path of the given outline covers.
Region OutlineRegion(const DevPath& p, FLONG mode) {
    // The outline is already in the region's own coordinates, hence no shift. Its bounds, widened
    // by a pixel, limit the area that is scanned for covered pixels.
    PathPtr path = p.build(POINTL{0, 0});
    if (!path) return Region();
    return RegionFromPath(path.get(), mode, p.bounds(1));
}

POINTFIX Fx(double x, double y) { return POINTFIX{ToFix(x), ToFix(y)}; }

// Four Bezier curves, each close to a quarter of the ellipse, starting at the rightmost point and
// passing the bottom first as y grows downwards. The factor k sets how far the control points lie
// from the curve ends.
void EllipseOutline(DevPath& p, double l, double t, double r, double b) {
    const double k = 0.5522847498;
    double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
    p.moveTo(Fx(cx + rx, cy));
    p.bezierTo(Fx(cx + rx, cy + k * ry), Fx(cx + k * rx, cy + ry), Fx(cx, cy + ry));
    p.bezierTo(Fx(cx - k * rx, cy + ry), Fx(cx - rx, cy + k * ry), Fx(cx - rx, cy));
    p.bezierTo(Fx(cx - rx, cy - k * ry), Fx(cx - k * rx, cy - ry), Fx(cx, cy - ry));
    p.bezierTo(Fx(cx + k * rx, cy - ry), Fx(cx + rx, cy - k * ry), Fx(cx + rx, cy));
    p.close();
}

// RGN_COPY has no case of its own and comes out of the default branch; callers check the range of
// the mode beforehand.
Region::Op OpOf(int mode) {
    switch (mode) {
    case RGN_AND: return Region::Op::And;
    case RGN_OR: return Region::Op::Or;
    case RGN_XOR: return Region::Op::Xor;
    case RGN_DIFF: return Region::Op::Diff;
    default: return Region::Op::Copy;
    }
}

// RGN_ERROR is zero, so functions that return BOOL can also use this result as FALSE.
int Invalid() {
    SetLastError(ERROR_INVALID_PARAMETER);
    return RGN_ERROR;
}

// The clip after combining the DC's clip (the page when it has none) with r.
int CombineClip(DcObj& dc, const Region& r, int mode) {
    // Without a clip the page is the starting area, so excluding a rectangle from an unclipped DC
    // leaves the page minus that rectangle.
    Region base = dc.st.clip ? *dc.st.clip : Region(PageRect(dc));
    Region out = mode == RGN_COPY ? r : Region::Combine(base, r, OpOf(mode));
    // The stored clip is not cut to the page. DcClip does that when the clip is read, so the
    // returned type is that of the visible part and can differ from the stored region's.
    dc.st.clip = std::move(out);
    return TypeOf(DcClip(dc));
}

}  // namespace

}  // namespace rx::gdi::dc

using namespace rx::gdi;
using namespace rx::gdi::dc;

HRGN CreateRectRgn(int x1, int y1, int x2, int y2) {
    if (!Sane4(x1, y1, x2, y2)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return NewRegion(RectRegion(OrderedRect(x1, y1, x2, y2)));
}

HRGN CreateRectRgnIndirect(const RECT* lprect) {
    if (!lprect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateRectRgn(lprect->left, lprect->top, lprect->right, lprect->bottom);
}

HRGN CreateEllipticRgn(int x1, int y1, int x2, int y2) {
    if (!Sane4(x1, y1, x2, y2)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    RECTL r = OrderedRect(x1, y1, x2, y2);
    // A flat box is not an error: the caller gets a valid handle to an empty region.
    if (r.right - r.left < 1 || r.bottom - r.top < 1) return NewRegion(Region());
    DevPath p;
    EllipseOutline(p, r.left, r.top, r.right, r.bottom);
    return NewRegion(OutlineRegion(p, FP_WINDINGMODE));
}

// w and h are the full width and height of the corner ellipse, and their sign is ignored. The
// radii stop at half the box: with w = 20 on a box 10 wide, rx is min(10, 5) = 5.
HRGN CreateRoundRectRgn(int x1, int y1, int x2, int y2, int w, int h) {
    if (!Sane4(x1, y1, x2, y2) || !SaneCoord(w) || !SaneCoord(h)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    RECTL r = OrderedRect(x1, y1, x2, y2);
    double rx = std::min(std::abs(w) / 2.0, (r.right - r.left) / 2.0);
    double ry = std::min(std::abs(h) / 2.0, (r.bottom - r.top) / 2.0);
    // Corners with a radius below one pixel are dropped and the plain rectangle is used, which
    // also covers an empty box.
    if (rx < 1 || ry < 1) return NewRegion(RectRegion(r));
    const double k = 0.5522847498;
    double l = r.left, t = r.top, rt = r.right, b = r.bottom;
    DevPath p;
    p.moveTo(Fx(l + rx, t));
    p.lineTo(Fx(rt - rx, t));
    p.bezierTo(Fx(rt - rx + k * rx, t), Fx(rt, t + ry - k * ry), Fx(rt, t + ry));
    p.lineTo(Fx(rt, b - ry));
    p.bezierTo(Fx(rt, b - ry + k * ry), Fx(rt - rx + k * rx, b), Fx(rt - rx, b));
    p.lineTo(Fx(l + rx, b));
    p.bezierTo(Fx(l + rx - k * rx, b), Fx(l, b - ry + k * ry), Fx(l, b - ry));
    p.lineTo(Fx(l, t + ry));
    p.bezierTo(Fx(l, t + ry - k * ry), Fx(l + rx - k * rx, t), Fx(l + rx, t));
    p.close();
    return NewRegion(OutlineRegion(p, FP_WINDINGMODE));
}

HRGN CreatePolygonRgn(const POINT* pptl, int cPoint, int iMode) {
    if (!pptl || cPoint < 2 || cPoint > (1 << 24) || (iMode != ALTERNATE && iMode != WINDING)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DevPath p;
    for (int i = 0; i < cPoint; ++i) {
        if (!SaneCoord(pptl[i].x) || !SaneCoord(pptl[i].y)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // Fixed-point coordinates have 16 steps to a pixel. SaneCoord keeps the product in range:
        // the largest value, 134217727, gives 2147483632, which still fits 32 bits.
        POINTFIX q{pptl[i].x * 16, pptl[i].y * 16};
        if (i == 0)
            p.moveTo(q);
        else
            p.lineTo(q);
    }
    p.close();
    return NewRegion(OutlineRegion(p, iMode == WINDING ? FP_WINDINGMODE : FP_ALTERNATEMODE));
}

int CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode) {
    auto dst = Find<RegionObj>(hrgnDst, OBJ_REGION);
    auto a = Find<RegionObj>(hrgnSrc1, OBJ_REGION);
    if (!dst || !a || iMode < RGN_AND || iMode > RGN_COPY) return Invalid();
    // A copy reads only the first source, so hrgnSrc2 may be null or invalid in this mode.
    if (iMode == RGN_COPY) {
        dst->rgn = a->rgn;
        return TypeOf(dst->rgn);
    }
    auto b = Find<RegionObj>(hrgnSrc2, OBJ_REGION);
    if (!b) return Invalid();
    // The result is built completely before it is assigned, so the destination may also be one of
    // the sources.
    dst->rgn = Region::Combine(a->rgn, b->rgn, OpOf(iMode));
    return TypeOf(dst->rgn);
}

int OffsetRgn(HRGN hrgn, int x, int y) {
    auto r = Find<RegionObj>(hrgn, OBJ_REGION);
    if (!r || !SaneCoord(x) || !SaneCoord(y)) return Invalid();
    // The moved bounds must stay within the coordinate limit too, otherwise repeated moves could
    // push the region out of range. An empty region has no bounds to check.
    RECTL b = r->rgn.bounds();
    if (!r->rgn.empty() &&
        (!SaneCoord(b.left + x) || !SaneCoord(b.right + x) || !SaneCoord(b.top + y) || !SaneCoord(b.bottom + y)))
        return Invalid();
    r->rgn.offset(x, y);
    return TypeOf(r->rgn);
}

BOOL SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom) {
    auto r = Find<RegionObj>(hrgn, OBJ_REGION);
    if (!r || !Sane4(left, top, right, bottom)) return Invalid();
    r->rgn = RectRegion(OrderedRect(left, top, right, bottom));
    return TRUE;
}

int GetRgnBox(HRGN hrgn, RECT* lprc) {
    auto r = Find<RegionObj>(hrgn, OBJ_REGION);
    if (!r || !lprc) return Invalid();
    // An empty region reports a zero rectangle instead of whatever its bounds hold.
    RECTL b = r->rgn.empty() ? RECTL{0, 0, 0, 0} : r->rgn.bounds();
    *lprc = RECT{b.left, b.top, b.right, b.bottom};
    return TypeOf(r->rgn);
}

BOOL PtInRegion(HRGN hrgn, int x, int y) {
    auto r = Find<RegionObj>(hrgn, OBJ_REGION);
    return r && r->rgn.contains(x, y);
}

BOOL EqualRgn(HRGN hrgn1, HRGN hrgn2) {
    auto a = Find<RegionObj>(hrgn1, OBJ_REGION);
    auto b = Find<RegionObj>(hrgn2, OBJ_REGION);
    if (!a || !b) return Invalid();
    return a->rgn == b->rgn;
}

int SelectClipRgn(HDC hdc, HRGN hrgn) { return ExtSelectClipRgn(hdc, hrgn, RGN_COPY); }

int ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return RGN_ERROR;
    if (mode < RGN_AND || mode > RGN_COPY) return Invalid();
    // A null region with RGN_COPY removes the clip, so the whole page is drawable again. The other
    // modes need a region to combine with.
    if (!hrgn) {
        if (mode != RGN_COPY) return Invalid();
        dc->st.clip.reset();
        return SIMPLEREGION;
    }
    auto r = Find<RegionObj>(hrgn, OBJ_REGION);
    if (!r) return Invalid();
    return CombineClip(*dc, r->rgn, mode);
}

// The logical rectangle is mapped to device pixels first because the clip is kept in pixels.
// Mapping::rect also orders the edges, which a negative scale would swap.
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return RGN_ERROR;
    if (!Sane4(left, top, right, bottom)) return Invalid();
    RECTL rc = Mapping(dc->st).rect(left, top, right, bottom);
    return CombineClip(*dc, RectRegion(rc), RGN_AND);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return RGN_ERROR;
    if (!Sane4(left, top, right, bottom)) return Invalid();
    RECTL rc = Mapping(dc->st).rect(left, top, right, bottom);
    return CombineClip(*dc, RectRegion(rc), RGN_DIFF);
}

int OffsetClipRgn(HDC hdc, int x, int y) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return RGN_ERROR;
    if (!SaneCoord(x) || !SaneCoord(y)) return Invalid();
    // The distance is scaled but the origins are left out, because a move has no position: x = 10
    // at a scale of 0.5 moves the clip 5 pixels. With no clip set nothing moves.
    if (dc->st.clip) {
        Mapping m(dc->st);
        dc->st.clip->offset(static_cast<LONG>(std::lround(x * m.sx)), static_cast<LONG>(std::lround(y * m.sy)));
    }
    return TypeOf(DcClip(*dc));
}

int GetClipBox(HDC hdc, RECT* lprect) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return RGN_ERROR;
    if (!lprect) return Invalid();
    Region c = DcClip(*dc);
    RECTL b = c.empty() ? RECTL{0, 0, 0, 0} : c.bounds();
    Mapping m(dc->st);
    double l = m.lx(b.left), t = m.ly(b.top), r = m.lx(b.right), bt = m.ly(b.bottom);
    // A negative scale reverses an axis on the way back to logical units, so the edges are put in
    // order again before they are rounded to the nearest integer.
    if (l > r) std::swap(l, r);
    if (t > bt) std::swap(t, bt);
    *lprect = RECT{static_cast<LONG>(std::floor(l + 0.5)), static_cast<LONG>(std::floor(t + 0.5)),
                   static_cast<LONG>(std::floor(r + 0.5)), static_cast<LONG>(std::floor(bt + 0.5))};
    return TypeOf(c);
}

// Answers 1 when a clip was copied into hrgn, 0 when the DC has none, and -1 on failure. In the 0
// case hrgn keeps its old content.
int GetClipRgn(HDC hdc, HRGN hrgn) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return -1;
    auto r = Find<RegionObj>(hrgn, OBJ_REGION);
    if (!r) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    if (!dc->st.clip) return 0;
    r->rgn = *dc->st.clip;
    return 1;
}
