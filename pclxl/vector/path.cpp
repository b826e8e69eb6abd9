// Path conversion: a PATHOBJ becomes NewPath, SetCursor per subpath,
// relative line and Bézier runs in the shorter of the two point encodings,
// and CloseSubPath for closed figures.
//
// Points map through the device transform in 64 bits. A path whose points
// all lie in the 16-bit range, with every step between them fitting 16
// bits, is written record by record. Any other path is clipped, subpath by
// subpath, against the square XL_PATHCLIP_MIN..XL_PATHCLIP_MAX
// (Sutherland-Hodgman; Béziers that reach outside it are flattened first).
// The edges the clipping adds run along that square, outside every page,
// so fills and strokes look the same on the page, and no coordinate wraps.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "pclxl/xlvector.h"
#include "rx/winbase.h"

namespace {

// 64-bit members let a transformed point, and the difference of two such points, keep its true
// value until bExactForm has tested it against the 16-bit range.
struct Pt {
    LONGLONG x;
    LONGLONG y;
};

bool bFits16(LONGLONG v) { return v >= SHRT_MIN && v <= SHRT_MAX; }

// ---- run encoder ----------------------------------------------------------------------------

bool bSmallDelta(LONGLONG d) { return d >= -128 && d <= 127; }

// Writes one run [a, b) (point positions) of items starting at cur.
BOOL bWriteRun(XLPDEV* pdev, const Pt* pts, ULONG a, ULONG b, bool bCurve, bool bBytes, Pt& cur) {
    // Points per item: a curve is three points, a line one. Positions a and b count points, so
    // they advance in multiples of this.
    const ULONG step = bCurve ? 3 : 1;
    const ULONG bpp = bBytes ? 2 : 4;
    BOOL ok = TRUE;
    while (a < b && ok) {
        ULONG n = std::min<ULONG>(b - a, 65535);   // 65535 is a multiple of 3
        ok = bCurve ? BezierRelPath(pdev, static_cast<USHORT>(n), bpp) : LineRelPath(pdev, static_cast<USHORT>(n), bpp);
        for (ULONG i = a; i < a + n && ok; i += step) {
            BYTE ab[12];
            ULONG cb = 0;
            for (ULONG k = 0; k < step; ++k) {
                // The cast keeps the low 16 bits in two's complement: a step of -3 becomes 0xFFFD,
                // sent as the byte FD or as the bytes FD FF. All three points of a curve are
                // measured from the curve's start, because cur does not move inside this loop.
                USHORT dx = static_cast<USHORT>(pts[i + k].x - cur.x);
                USHORT dy = static_cast<USHORT>(pts[i + k].y - cur.y);
                if (bBytes) {
                    ab[cb++] = static_cast<BYTE>(dx);
                    ab[cb++] = static_cast<BYTE>(dy);
                } else {
                    ab[cb++] = static_cast<BYTE>(dx);
                    ab[cb++] = static_cast<BYTE>(dx >> 8);
                    ab[cb++] = static_cast<BYTE>(dy);
                    ab[cb++] = static_cast<BYTE>(dy >> 8);
                }
            }
            // The end point of the item is the base for the next one. Since cur is a reference, it
            // also carries over into the next run and the next record.
            cur = pts[i + step - 1];
            ok = WriteSpoolData(pdev, ab, cb);
        }
        a += n;
    }
    return ok;
}

// The n points of one record (lines, or curves of 3 points) from cur: at
// most four runs, bytes, words, bytes, words.
BOOL bWriteRecordRuns(XLPDEV* pdev, const Pt* pts, ULONG n, bool bCurve, Pt& cur) {
    // The choice of runs below reads small[0], which needs at least one item.
    if (n == 0) return TRUE;
    const ULONG step = bCurve ? 3 : 1;
    std::vector<bool> small(n / step);
    // A scratch position for measuring the steps. cur itself must stay at the start of the record
    // until bWriteRun moves it.
    Pt c = cur;
    for (ULONG i = 0; i < n; i += step) {
        bool s = true;
        for (ULONG k = 0; k < step; ++k)
            s = s && bSmallDelta(static_cast<SHORT>(pts[i + k].x - c.x)) &&
                bSmallDelta(static_cast<SHORT>(pts[i + k].y - c.y));
        small[i / step] = s;
        c = pts[i + step - 1];
    }
    // Point position of the first item at or after from whose smallness matches, or n if there is
    // none. Starting at n gives n again, so the searches below can be chained without tests.
    auto first = [&](ULONG from, bool bSmall) {
        for (ULONG i = from; i < n; i += step)
            if (small[i / step] == bSmall) return i;
        return n;
    };
    struct Run {
        ULONG a, b;
        bool bytes;
    } runs[4];
    int cRuns = 0;
    auto add = [&](ULONG a, ULONG b, bool bytes) {
        if (a < b) runs[cRuns++] = {a, b, bytes};
    };
    // Example with 12 lines, small at 0-4 and 7-10, large at 5, 6 and 11: F = 5, S2 = 7, L2 = 11,
    // giving bytes [0,5), words [5,7), bytes [7,11), words [11,12).
    if (small[0]) {
        ULONG F = first(0, false);
        ULONG wstart = 0;
        // A leading small stretch of three points or fewer gets no run of its own unless it is the
        // whole record; wstart then stays 0 and the word run takes it in. The limit counts points,
        // so a single curve (3) is absorbed and two curves (6) are not.
        if (F > 3 || F == n) {
            add(0, F, true);
            wstart = F;
        }
        if (F < n) {
            // Only the next small stretch is considered for a second byte run. If it is too short,
            // everything from wstart on goes out as words, even if a longer small stretch follows.
            ULONG S2 = first(F, true);
            ULONG L2 = first(S2, false);
            if (L2 - S2 > 3) {
                add(wstart, S2, false);
                add(S2, L2, true);
                add(L2, n, false);
            } else {
                add(wstart, n, false);
            }
        }
    } else {
        // The record opens with a large step, so there is no leading byte run and at most three
        // runs result: words, bytes, words.
        ULONG G = first(0, true);
        ULONG L2 = first(G, false);
        if (L2 - G > 3) {
            add(0, G, false);
            add(G, L2, true);
            add(L2, n, false);
        } else {
            add(0, n, false);
        }
    }
    BOOL ok = TRUE;
    for (int i = 0; i < cRuns && ok; ++i) ok = bWriteRun(pdev, pts, runs[i].a, runs[i].b, bCurve, runs[i].bytes, cur);
    return ok;
}

// ---- the enumerated path -------------------------------------------------------------------

struct Rec {
    FLONG flags;
    // An index rather than a pointer, because pts reallocates while the path is still being
    // collected.
    size_t first;   // index into the points
    ULONG count;
};

struct Collected {
    std::vector<Rec> recs;
    std::vector<Pt> pts;
};

// ---- clipping -------------------------------------------------------------------------------

struct DPt {
    double x;
    double y;
};

// An item does not hold its own start: that is the end of the item before it, or Sub::start for
// the first. The order of the items therefore is the shape.
struct Item {
    bool curve;
    DPt p[3];   // line: p[0]; curve: c1, c2, end
};

// The closing edge of a closed subpath is not among the items; vClipSub adds it for the clipping
// and CloseSubPath draws it. A NaN in start.x marks a subpath that was clipped away entirely.
struct Sub {
    DPt start;
    std::vector<Item> items;
    bool closed;
};

constexpr double kMin = XL_PATHCLIP_MIN;
constexpr double kMax = XL_PATHCLIP_MAX;

// The bounds are inclusive, as in Half::In, so a curve kept whole by this test also counts as
// inside every half-plane.
bool bInsideBox(const DPt& p) { return p.x >= kMin && p.x <= kMax && p.y >= kMin && p.y <= kMax; }

DPt mid(const DPt& a, const DPt& b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// Appends the curve from p0 to p3 as curve pieces and lines. A Bézier stays within the hull of its
// four points, so four points inside the square mean the whole curve is inside and can stay a
// curve.
void vFlatten(const DPt& p0, const DPt& c1, const DPt& c2, const DPt& p3, int depth, std::vector<Item>& out) {
    if (bInsideBox(p0) && bInsideBox(c1) && bInsideBox(c2) && bInsideBox(p3)) {
        out.push_back({true, {c1, c2, p3}});
        return;
    }
    double minx = std::min({p0.x, c1.x, c2.x, p3.x}), maxx = std::max({p0.x, c1.x, c2.x, p3.x});
    double miny = std::min({p0.y, c1.y, c2.y, p3.y}), maxy = std::max({p0.y, c1.y, c2.y, p3.y});
    // All four points lie beyond one and the same side, so the piece cannot reach the square and
    // neither can its chord; one line replaces it without further splitting.
    bool bOutside = maxx < kMin || minx > kMax || maxy < kMin || miny > kMax;
    // Second differences of the control points measure the bend. Each halving divides them by at
    // least four: 2000 falls below 0.5 after six levels (2000 / 4096 = 0.49). The depth limit ends
    // the recursion in any case.
    double fx = std::max(std::fabs(p0.x - 2 * c1.x + c2.x), std::fabs(c1.x - 2 * c2.x + p3.x));
    double fy = std::max(std::fabs(p0.y - 2 * c1.y + c2.y), std::fabs(c1.y - 2 * c2.y + p3.y));
    if (bOutside || depth >= 40 || (fx <= 0.5 && fy <= 0.5)) {
        out.push_back({false, {p3, {}, {}}});
        return;
    }
    // De Casteljau's split at the middle: m lies on the curve, ending the first half and starting
    // the second. The first half must be appended first, as each item starts where the previous
    // one ended.
    DPt a = mid(p0, c1), b = mid(c1, c2), c = mid(c2, p3);
    DPt ab = mid(a, b), bc = mid(b, c), m = mid(ab, bc);
    vFlatten(p0, a, ab, m, depth + 1, out);
    vFlatten(m, bc, c, p3, depth + 1, out);
}

// One half-plane: axis 0 x, 1 y; keep v >= bound (bMin) or v <= bound.
struct Half {
    int axis;
    double bound;
    bool bMin;
    bool In(const DPt& p) const {
        double v = axis ? p.y : p.x;
        return bMin ? v >= bound : v <= bound;
    }
    // Called only with s and e on opposite sides of the bound, so ev - sv is not zero. With x
    // bound 100, s (90,0) and e (110,10), t is 0.5 and the cut is (100,5). The clipped axis is
    // then set to the bound itself, so rounding cannot leave the point beside it.
    DPt Cut(const DPt& s, const DPt& e) const {
        double sv = axis ? s.y : s.x, ev = axis ? e.y : e.x;
        double t = (bound - sv) / (ev - sv);
        DPt r{s.x + t * (e.x - s.x), s.y + t * (e.y - s.y)};
        (axis ? r.y : r.x) = bound;
        return r;
    }
};

// Sutherland-Hodgman for one half-plane over a chain of lines and curves
// (curves here lie inside the square, so inside every half-plane). An open
// chain keeps the implicit closing edge of a fill right: where that edge
// crosses the bound, its crossing point starts or ends the chain.
Sub vClipSub(const Sub& in, const Half& h) {
    Sub out;
    out.closed = in.closed;
    bool bStarted = false;
    // The first point to survive becomes the start of the output, each later one the end of a
    // line.
    auto emitPt = [&](const DPt& p) {
        if (!bStarted) {
            out.start = p;
            bStarted = true;
        } else {
            out.items.push_back({false, {p, {}, {}}});
        }
    };
    const DPt last = in.items.empty() ? in.start : in.items.back().p[in.items.back().curve ? 2 : 0];
    // Relies on s having been emitted already if it is inside. An edge going in yields the
    // crossing and e, one going out only the crossing, one wholly outside nothing.
    auto edge = [&](const DPt& s, const DPt& e) {
        bool si = h.In(s), ei = h.In(e);
        if (ei) {
            if (!si) emitPt(h.Cut(s, e));
            emitPt(e);
        } else if (si) {
            emitPt(h.Cut(s, e));
        }
    };
    bool bFirstIn = h.In(in.start), bLastIn = h.In(last);
    // The closing edge goes first, so that its crossing, or the start point itself, opens the
    // output. The loop then ends at the last point, and closing the figure joins the two.
    if (in.closed) {
        edge(last, in.start);
    } else {
        if (bFirstIn) emitPt(in.start);
        else if (bLastIn) emitPt(h.Cut(last, in.start));
    }
    DPt cur = in.start;
    for (const Item& it : in.items) {
        if (it.curve) {
            // Inside the square: emitted whole (its start was emitted before it).
            if (!bStarted) emitPt(cur);
            out.items.push_back(it);
            cur = it.p[2];
        } else {
            edge(cur, it.p[0]);
            cur = it.p[0];
        }
    }
    // The counterpart of the opening case: the chain starts inside and ends outside, so the
    // crossing of the implicit closing edge comes after all other points.
    if (!in.closed && !bLastIn && bFirstIn) emitPt(h.Cut(last, in.start));
    if (!bStarted) {
        out.items.clear();
        out.start = {NAN, NAN};   // nothing of the subpath is left
    }
    return out;
}

Pt ptRound(const DPt& p) { return {std::llround(p.x), std::llround(p.y)}; }

BOOL bWriteClippedSub(XLPDEV* pdev, const Sub& s0, BOOL& bSegments) {
    // Flatten the curves that reach outside the square.
    Sub s;
    s.start = s0.start;
    s.closed = s0.closed;
    DPt cur = s0.start;
    // This has to precede the clipping, because vClipSub passes curves through uncut.
    for (const Item& it : s0.items) {
        if (it.curve) {
            vFlatten(cur, it.p[0], it.p[1], it.p[2], 0, s.items);
            cur = it.p[2];
        } else {
            s.items.push_back(it);
            cur = it.p[0];
        }
    }
    // Each half-plane clips the result of the one before. Once nothing is left, the function
    // succeeds without having written even a SetCursor, and bSegments keeps its value.
    const Half halves[4] = {{0, kMin, true}, {0, kMax, false}, {1, kMin, true}, {1, kMax, false}};
    for (const Half& h : halves) {
        s = vClipSub(s, h);
        if (std::isnan(s.start.x)) return TRUE;   // nothing of it is left
    }
    Pt start = ptRound(s.start);
    BOOL ok = SetCursor(pdev, static_cast<SHORT>(start.x), static_cast<SHORT>(start.y));
    // Steps are taken between rounded points, not rounded themselves, so rounding errors do not
    // add up along the subpath.
    Pt c = start;
    std::vector<Pt> group;
    size_t i = 0;
    while (i < s.items.size() && ok) {
        bool bCurve = s.items[i].curve;
        group.clear();
        // Neighbouring items of one kind are gathered into a single group, across the borders of
        // the original records, because bWriteRecordRuns takes either lines or curves.
        for (; i < s.items.size() && s.items[i].curve == bCurve; ++i)
            for (int k = 0; k < (bCurve ? 3 : 1); ++k) group.push_back(ptRound(s.items[i].p[k]));
        bSegments = TRUE;
        ok = bWriteRecordRuns(pdev, group.data(), static_cast<ULONG>(group.size()), bCurve, c);
    }
    if (ok && s.closed) ok = CloseSubPath(pdev);
    return ok;
}

BOOL bWriteClipped(XLPDEV* pdev, const Collected& col, BOOL& bSegments) {
    std::vector<Sub> subs;
    for (const Rec& r : col.recs) {
        const Pt* p = col.pts.data() + r.first;
        ULONG n = r.count;
        // A record without the begin flag continues the subpath before it. When there is none yet,
        // its first point opens one.
        if ((r.flags & PD_BEGINSUBPATH) || subs.empty()) {
            if (n == 0) continue;
            subs.push_back({{static_cast<double>(p[0].x), static_cast<double>(p[0].y)}, {}, false});
            ++p;
            --n;
        }
        Sub& s = subs.back();
        bool bCurve = r.flags & PD_BEZIERS;
        for (ULONG i = 0; i < n; i += bCurve ? 3 : 1) {
            Item it{bCurve, {}};
            for (int k = 0; k < (bCurve ? 3 : 1); ++k)
                it.p[k] = {static_cast<double>(p[i + k].x), static_cast<double>(p[i + k].y)};
            s.items.push_back(it);
        }
        if ((r.flags & PD_ENDSUBPATH) && (r.flags & PD_CLOSEFIGURE)) s.closed = true;
    }
    BOOL ok = TRUE;
    for (size_t i = 0; i < subs.size() && ok; ++i) ok = bWriteClippedSub(pdev, subs[i], bSegments);
    return ok;
}

// Exact form: record by record, as the points stand.
BOOL bWriteExact(XLPDEV* pdev, const Collected& col, BOOL& bSegments) {
    // Kept across records: a record that continues a subpath takes its first step from the last
    // point of the record before.
    Pt cur{0, 0};
    BOOL ok = TRUE;
    for (size_t ir = 0; ir < col.recs.size() && ok; ++ir) {
        const Rec& r = col.recs[ir];
        const Pt* p = col.pts.data() + r.first;
        ULONG n = r.count;
        if ((r.flags & PD_BEGINSUBPATH) && n > 0) {
            cur = p[0];
            ok = SetCursor(pdev, static_cast<SHORT>(cur.x), static_cast<SHORT>(cur.y));
            ++p;
            --n;
        }
        if (ok && n > 0) {
            bSegments = TRUE;
            ok = bWriteRecordRuns(pdev, p, n, r.flags & PD_BEZIERS, cur);
        }
        if (ok && (r.flags & PD_ENDSUBPATH) && (r.flags & PD_CLOSEFIGURE)) ok = CloseSubPath(pdev);
    }
    return ok;
}

// Every point and every step in 16 bits.
bool bExactForm(const Collected& col) {
    Pt cur{0, 0};
    for (const Rec& r : col.recs) {
        const Pt* p = col.pts.data() + r.first;
        ULONG n = r.count;
        if ((r.flags & PD_BEGINSUBPATH) && n > 0) {
            if (!bFits16(p[0].x) || !bFits16(p[0].y)) return false;
            cur = p[0];
            ++p;
            --n;
        }
        ULONG step = (r.flags & PD_BEZIERS) ? 3 : 1;
        for (ULONG i = 0; i < n; i += step) {
            for (ULONG k = 0; k < step; ++k) {
                const Pt& q = p[i + k];
                if (!bFits16(q.x) || !bFits16(q.y) || !bFits16(q.x - cur.x) || !bFits16(q.y - cur.y)) return false;
            }
            cur = p[i + step - 1];
        }
    }
    return true;
}

}  // namespace

// Collects the whole path before writing its points, since a single point out of range changes the
// form of all of it. Along the way the untransformed records are copied into pSave's buffer, if
// there is one. pbSegments reports whether any line or curve was written, and stays FALSE on
// failure.
BOOL xl_HandlePath(XLPDEV* pdev, PATHOBJ* ppo, CLIPPATHSAVE* pSave, BOOL* pbSegments) {
    if (pbSegments) *pbSegments = FALSE;
    if (!pdev || !ppo) return FALSE;
    if (!NewPath(pdev)) return FALSE;
    Collected col;
    bool bCopy = pSave && pSave->pbBuffer;
    ULONG cbCopy = 0, cPoints = 0;
    PATHOBJ_vEnumStart(ppo);
    BOOL bMore;
    // The record is handled before bMore is tested, because PATHOBJ_bEnum delivers the last record
    // together with FALSE.
    do {
        PATHDATA pd{};
        bMore = PATHOBJ_bEnum(ppo, &pd);
        if (pd.count && !pd.pptfx) break;
        if (bCopy) {
            // A copied record is 4 bytes of flags, 4 of count and 8 per point, so three points
            // take 32 bytes. The sum is 64-bit so that a large count cannot wrap below the limit.
            // Going over the limit gives up the copy for good, but the path is still written.
            ULONGLONG cbNew = static_cast<ULONGLONG>(cbCopy) + 8 + 8ull * pd.count;
            if (cbNew > XL_CLIPCOPY_MAX) {
                bCopy = false;
            } else {
                BYTE* pb = pSave->pbBuffer + cbCopy;
                ULONG fl = pd.flags, c = pd.count;
                std::memcpy(pb, &fl, 4);
                std::memcpy(pb + 4, &c, 4);
                if (pd.count) std::memcpy(pb + 8, pd.pptfx, 8ull * pd.count);
                cbCopy = static_cast<ULONG>(cbNew);
            }
        }
        // The point that begins a subpath belongs to no curve: 7 points with the begin flag leave
        // 6, two curves. The loops that step by three depend on this check.
        ULONG n = pd.count - ((pd.flags & PD_BEGINSUBPATH) && pd.count ? 1 : 0);
        if ((pd.flags & PD_BEZIERS) && n % 3) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        cPoints += pd.count;
        col.recs.push_back({pd.flags, col.pts.size(), pd.count});
        // Path points are 28.4 fixed point. The shift drops the fraction towards minus infinity
        // before the transform: 1.5 (0x18) becomes 1, -0.5 becomes -1.
        for (ULONG i = 0; i < pd.count; ++i)
            col.pts.push_back({XlTransform(pdev, pd.pptfx[i].x >> 4, 0), XlTransform(pdev, pd.pptfx[i].y >> 4, 1)});
    } while (bMore);

    BOOL bSegments = FALSE;
    BOOL ok = bExactForm(col) ? bWriteExact(pdev, col, bSegments) : bWriteClipped(pdev, col, bSegments);
    if (!ok) return FALSE;
    if (pSave) {
        // pbData points into the caller's own buffer, nothing is allocated. Null tells the caller
        // that no copy exists, either because it did not fit or because the path had no segments.
        if (bSegments && bCopy) {
            pSave->pbData = pSave->pbBuffer;
            pSave->cCurves = ppo->cCurves;
            pSave->cPoints = cPoints;
            pSave->cb = cbCopy;
        } else {
            pSave->pbData = nullptr;
        }
    }
    if (pbSegments) *pbSegments = bSegments;
    return TRUE;
}

// Writes neither NewPath nor SetCursor: the steps are relative to (x0, y0), so the printer's
// cursor must already be there. A count of 0 writes nothing and succeeds.
BOOL xl_WriteLineRuns(XLPDEV* pdev, SHORT x0, SHORT y0, const POINTL* pptl, ULONG count) {
    if (!pdev || (count && !pptl)) return FALSE;
    std::vector<Pt> pts(count);
    for (ULONG i = 0; i < count; ++i) pts[i] = {XlCoord16(pptl[i].x), XlCoord16(pptl[i].y)};
    Pt cur{x0, y0};
    return bWriteRecordRuns(pdev, pts.data(), count, false, cur);
}
