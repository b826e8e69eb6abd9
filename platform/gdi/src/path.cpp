// Path objects (PATHOBJ): sub-paths of lines and Bézier curves in 28.4
// device coordinates, built with PATHOBJ_bMoveTo and friends and read by
// drivers with PATHOBJ_vEnumStart / PATHOBJ_bEnum, one record per run of
// lines or curves.
#include <algorithm>
#include <cmath>

#include "objects.h"
#include "rx/winbase.h"

namespace rx::gdi {

namespace {
Registry<PATHOBJ, Path>& Paths() {
    static Registry<PATHOBJ, Path> r;
    return r;
}
}  // namespace

Path* FindPath(const PATHOBJ* ppo) { return Paths().find(ppo); }

// A move right after another move replaces the start point, so no empty sub-path is left behind.
// After a drawn or closed figure it starts a new sub-path.
void Path::moveTo(POINTFIX p) {
    if (open && !subs.empty() && subs.back().runs.empty()) {
        subs.back().start = p;
    } else {
        subs.push_back(Sub{p, {}, false});
    }
    open = true;
    current = p;
    // The low four bits are the fraction of a 28.4 value: 0x18 is 1.5 and clears the flag. Later
    // whole coordinates do not set it again.
    if ((p.x & 15) || (p.y & 15)) fl &= ~PO_ALL_INTEGERS;
    records.clear();
}

// Bézier points must come in threes, which PATHOBJ_bPolyBezierTo checks. Points of the same kind
// as the last run join it, so they end up in one record.
void Path::addPoints(const POINTFIX* p, size_t n, bool bezier) {
    if (!n) return;
    // After closeFigure, drawing goes on in a new sub-path that begins at the start of the closed
    // one.
    if (!open) moveTo(current);
    Sub& s = subs.back();
    if (!s.runs.empty() && s.runs.back().bezier == bezier) {
        s.runs.back().pts.insert(s.runs.back().pts.end(), p, p + n);
    } else {
        s.runs.push_back(Run{bezier, std::vector<POINTFIX>(p, p + n)});
    }
    current = p[n - 1];
    if (bezier) fl |= PO_BEZIERS;
    // Counts segments, not points: six Bézier points are two curves, six line points are six
    // lines.
    cCurves += static_cast<ULONG>(bezier ? n / 3 : n);
    for (size_t i = 0; i < n; ++i)
        if ((p[i].x & 15) || (p[i].y & 15)) fl &= ~PO_ALL_INTEGERS;
    records.clear();
}

void Path::closeFigure() {
    if (!open || subs.empty()) return;
    subs.back().closed = true;
    // The closing line counts as a segment only if the figure does not already end at its start.
    // It is not stored as a point; readers learn of it from the closed flag.
    if (current.x != subs.back().start.x || current.y != subs.back().start.y) ++cCurves;
    current = subs.back().start;
    open = false;
    records.clear();
}

// Two lines and then one curve in a closed figure give two records: start plus two points with
// PD_BEGINSUBPATH, then three points with PD_BEZIERS, PD_ENDSUBPATH and PD_CLOSEFIGURE. The second
// continues from the last point of the first.
void Path::buildRecords() {
    records.clear();
    for (const Sub& s : subs) {
        if (s.runs.empty()) {
            FLONG f = PD_BEGINSUBPATH | PD_ENDSUBPATH | (s.closed ? PD_CLOSEFIGURE : 0);
            records.push_back(Record{f, {s.start}});
            continue;
        }
        for (size_t i = 0; i < s.runs.size(); ++i) {
            const Run& r = s.runs[i];
            Record rec;
            rec.flags = r.bezier ? PD_BEZIERS : 0;
            if (i == 0) {
                rec.flags |= PD_BEGINSUBPATH;
                rec.pts.push_back(s.start);
            }
            rec.pts.insert(rec.pts.end(), r.pts.begin(), r.pts.end());
            if (i + 1 == s.runs.size()) rec.flags |= PD_ENDSUBPATH | (s.closed ? PD_CLOSEFIGURE : 0);
            records.push_back(std::move(rec));
        }
    }
}

PathPtr CreatePath() { return PathPtr(EngCreatePath()); }

namespace {
// Appends the points after p0, which the caller already has in out; the last one is p3.
void FlattenBezier(const POINTFIX& p0, const POINTFIX& p1, const POINTFIX& p2, const POINTFIX& p3,
                   std::vector<POINTFIX>& out) {
    // Enough segments that each is within a quarter pixel of the curve.
    double dx = std::abs(p0.x - 2.0 * p1.x + p2.x) + std::abs(p1.x - 2.0 * p2.x + p3.x);
    double dy = std::abs(p0.y - 2.0 * p1.y + p2.y) + std::abs(p1.y - 2.0 * p2.y + p3.y);
    // The sums measure how far the control points are from even spacing on a line, where they are
    // zero and one segment is enough. A sum of 192 in x alone is 12 pixels and gives sqrt(36) = 6
    // segments.
    double d = std::sqrt(dx * dx + dy * dy) / 16.0;  // pixels
    int n = std::clamp(static_cast<int>(std::ceil(std::sqrt(d * 3.0))), 1, 256);
    for (int i = 1; i <= n; ++i) {
        double t = static_cast<double>(i) / n, u = 1 - t;
        double x = u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x;
        double y = u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y;
        out.push_back(POINTFIX{static_cast<FIX>(std::lround(x)), static_cast<FIX>(std::lround(y))});
    }
}
}  // namespace

// Returns one polyline per sub-path, still in 28.4 units. A lone move gives a single point, and an
// unknown path gives an empty list.
std::vector<std::vector<POINTFIX>> FlattenPath(PATHOBJ* ppo) {
    std::vector<std::vector<POINTFIX>> out;
    Path* p = FindPath(ppo);
    if (!p) return out;
    for (const Path::Sub& s : p->subs) {
        std::vector<POINTFIX> poly{s.start};
        POINTFIX cur = s.start;
        for (const Path::Run& r : s.runs) {
            if (!r.bezier) {
                poly.insert(poly.end(), r.pts.begin(), r.pts.end());
            } else {
                for (size_t i = 0; i + 2 < r.pts.size(); i += 3) {
                    FlattenBezier(cur, r.pts[i], r.pts[i + 1], r.pts[i + 2], poly);
                    cur = r.pts[i + 2];
                }
                // cur has already been advanced curve by curve, so the update for lines is
                // skipped.
                continue;
            }
            if (!r.pts.empty()) cur = r.pts.back();
        }
        if (s.closed && (poly.back().x != s.start.x || poly.back().y != s.start.y)) poly.push_back(s.start);
        out.push_back(std::move(poly));
    }
    return out;
}

}  // namespace rx::gdi

using namespace rx::gdi;

PATHOBJ* EngCreatePath() {
    auto p = std::make_unique<Path>();
    p->fl = PO_ALL_INTEGERS;
    p->cCurves = 0;
    return Paths().add(std::move(p));
}

void EngDeletePath(PATHOBJ* ppo) {
    if (ppo) Paths().remove(ppo);
}

void PATHOBJ_vEnumStart(PATHOBJ* ppo) {
    Path* p = FindPath(ppo);
    if (!p) return;
    p->buildRecords();
    p->enumPos = 0;
}

// The last record comes with FALSE, so a caller must use ppd before it looks at the result. With
// two records the calls return TRUE, FALSE with data, then FALSE with count 0.
BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd) {
    Path* p = FindPath(ppo);
    if (!p || !ppd) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Builds the list for a caller that skipped PATHOBJ_vEnumStart. If the path changes in
    // mid-enumeration, the records are gone and the enumeration ends until it is restarted.
    if (p->records.empty() && p->enumPos == 0) p->buildRecords();
    if (p->enumPos >= p->records.size()) {
        ppd->flags = 0;
        ppd->count = 0;
        ppd->pptfx = nullptr;
        return FALSE;
    }
    Path::Record& r = p->records[p->enumPos++];
    ppd->flags = r.flags;
    ppd->count = static_cast<ULONG>(r.pts.size());
    // Points into the path's own records, so it is valid until the path is changed, deleted or
    // enumerated anew.
    ppd->pptfx = r.pts.data();
    return p->enumPos < p->records.size();
}

// Control points are included, so the box encloses a curve but can be larger than it. An unknown
// or empty path gives all zeros.
void PATHOBJ_vGetBounds(PATHOBJ* ppo, PRECTFX prectfx) {
    if (!prectfx) return;
    *prectfx = RECTFX{0, 0, 0, 0};
    Path* p = FindPath(ppo);
    if (!p || p->subs.empty()) return;
    RECTFX b{p->subs[0].start.x, p->subs[0].start.y, p->subs[0].start.x, p->subs[0].start.y};
    auto grow = [&](const POINTFIX& q) {
        b.xLeft = std::min(b.xLeft, q.x);
        b.yTop = std::min(b.yTop, q.y);
        b.xRight = std::max(b.xRight, q.x);
        b.yBottom = std::max(b.yBottom, q.y);
    };
    for (const Path::Sub& s : p->subs) {
        grow(s.start);
        for (const Path::Run& r : s.runs)
            for (const POINTFIX& q : r.pts) grow(q);
    }
    *prectfx = b;
}

BOOL PATHOBJ_bMoveTo(PATHOBJ* ppo, POINTFIX ptfx) {
    Path* p = FindPath(ppo);
    if (!p) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    p->moveTo(ptfx);
    return TRUE;
}

BOOL PATHOBJ_bPolyLineTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx) {
    Path* p = FindPath(ppo);
    if (!p || (cptfx && !pptfx)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    p->addPoints(pptfx, cptfx, false);
    return TRUE;
}

BOOL PATHOBJ_bPolyBezierTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx) {
    Path* p = FindPath(ppo);
    // A curve takes two control points and an end point, hence the multiple of three. A count of
    // zero passes and adds nothing.
    if (!p || (cptfx && !pptfx) || cptfx % 3 != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    p->addPoints(pptfx, cptfx, true);
    return TRUE;
}

BOOL PATHOBJ_bCloseFigure(PATHOBJ* ppo) {
    Path* p = FindPath(ppo);
    if (!p) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    p->closeFigure();
    return TRUE;
}
