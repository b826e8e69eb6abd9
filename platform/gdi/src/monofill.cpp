// Fills without Cairo that give the pixels of Cairo's non-antialiased fill
// (see monofill.h): the path in 24.8 fixed point, curves flattened by
// halving at a tolerance of 0.1 pixel, the edges clipped to each band as
// Cairo clips them, and the scan conversion sampling each row at 127/256 of
// a pixel below its top; rectilinear paths rounded to whole pixels.
#include "monofill.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace rx::gdi {

namespace {

using Fixed = int32_t;   // 24.8
constexpr Fixed kOne = 256;
constexpr Fixed kFracMask = kOne - 1;

struct Pt {
    Fixed x, y;
    bool operator==(const Pt&) const = default;
};

inline int Floor(Fixed f) { return f >> 8; }
inline int Ceil(Fixed f) { return (f + kFracMask) >> 8; }
// To the nearest whole pixel, halves down.
inline int Round(Fixed f) { return (f + kFracMask / 2) >> 8; }

// (a * b) / c truncated, as Cairo's fixed-point helper computes it.
inline Fixed MulDiv(Fixed a, Fixed b, Fixed c) {
    return static_cast<Fixed>((static_cast<int64_t>(a) * b) / c);
}

Fixed XForY(const Pt& p1, const Pt& p2, Fixed y) {
    if (y == p1.y) return p1.x;
    if (y == p2.y) return p2.x;
    Fixed x = p1.x, dy = p2.y - p1.y;
    if (dy != 0) x += MulDiv(y - p1.y, p2.x - p1.x, dy);
    return x;
}

Fixed YForX(const Pt& p1, const Pt& p2, Fixed x) {
    if (x == p1.x) return p1.y;
    if (x == p2.x) return p2.y;
    Fixed y = p1.y, dx = p2.x - p1.x;
    if (dx != 0) y += MulDiv(x - p1.x, p2.y - p1.y, dx);
    return y;
}

// ---- the path as Cairo keeps it -------------------------------------------

struct Op {
    enum Kind { Move, Line, Curve, Close } kind;
    Pt p[3];
};

class FixedPath {
public:
    std::vector<Op> ops;
    bool rectilinear = true;

    void moveTo(Pt p) {
        closeCheck();
        if (!ops.empty() && ops.back().kind == Op::Move) ops.back().p[0] = p;
        else ops.push_back(Op{Op::Move, {p}});
        current_ = lastMove_ = p;
        hasCurrent_ = true;
        needsMove_ = false;
    }

    void lineTo(Pt p) {
        if (needsMove_) moveTo(lastMove_);
        Op::Kind last = ops.empty() ? Op::Move : ops.back().kind;
        if (last != Op::Move && p == current_) return;
        if (last == Op::Line) {
            const Pt& q = penultimate();
            if (q == current_) {
                dropLine();
            } else {
                int64_t pdx = current_.x - q.x, pdy = current_.y - q.y;
                int64_t sdx = p.x - current_.x, sdy = p.y - current_.y;
                bool equal = pdy * sdx == sdy * pdx;
                bool backwards = ((pdx ^ sdx) | (pdy ^ sdy)) < 0;
                if (equal && !backwards) dropLine();
            }
        }
        if (rectilinear) rectilinear = current_.x == p.x || current_.y == p.y;
        ops.push_back(Op{Op::Line, {p}});
        current_ = p;
    }

    void curveTo(Pt a, Pt b, Pt c) {
        if (current_ == c && a == c && b == c) {
            lineTo(c);
            return;
        }
        if (needsMove_) moveTo(lastMove_);
        if (!ops.empty() && ops.back().kind == Op::Line && penultimate() == current_) dropLine();
        rectilinear = false;
        ops.push_back(Op{Op::Curve, {a, b, c}});
        current_ = c;
    }

    void closePath() {
        if (!hasCurrent_) return;
        lineTo(lastMove_);
        if (!ops.empty() && ops.back().kind == Op::Line) dropLine();
        needsMove_ = true;
        ops.push_back(Op{Op::Close, {}});
    }

    // The implicit close of the last sub-path keeps the path rectilinear?
    bool fillIsRectilinear() const {
        if (!rectilinear) return false;
        if (!hasCurrent_ || needsMove_) return true;
        return current_.x == lastMove_.x || current_.y == lastMove_.y;
    }

private:
    void closeCheck() {
        if (rectilinear && hasCurrent_ && !needsMove_)
            rectilinear = current_.x == lastMove_.x || current_.y == lastMove_.y;
    }
    const Pt& penultimate() const {
        // The point before the last line: the end of the op before it.
        const Op& o = ops[ops.size() - 2];
        return o.kind == Op::Curve ? o.p[2] : o.p[0];
    }
    void dropLine() {
        ops.pop_back();
        const Op& o = ops.back();
        current_ = o.kind == Op::Curve ? o.p[2] : o.p[0];
    }

    Pt current_{0, 0}, lastMove_{0, 0};
    bool hasCurrent_ = false, needsMove_ = false;
};

// ---- curves -----------------------------------------------------------------

struct Knots {
    Pt a, b, c, d;
};

inline Pt Half(const Pt& a, const Pt& b) { return Pt{a.x + ((b.x - a.x) >> 1), a.y + ((b.y - a.y) >> 1)}; }

double ErrorSquared(const Knots& k) {
    double bdx = (k.b.x - k.a.x) / 256.0, bdy = (k.b.y - k.a.y) / 256.0;
    double cdx = (k.c.x - k.a.x) / 256.0, cdy = (k.c.y - k.a.y) / 256.0;
    if (!(k.a == k.d)) {
        double dx = (k.d.x - k.a.x) / 256.0, dy = (k.d.y - k.a.y) / 256.0;
        double v = dx * dx + dy * dy;
        double u = bdx * dx + bdy * dy;
        if (u <= 0) {
        } else if (u >= v) {
            bdx -= dx;
            bdy -= dy;
        } else {
            bdx -= u / v * dx;
            bdy -= u / v * dy;
        }
        u = cdx * dx + cdy * dy;
        if (u <= 0) {
        } else if (u >= v) {
            cdx -= dx;
            cdy -= dy;
        } else {
            cdx -= u / v * dx;
            cdy -= u / v * dy;
        }
    }
    double berr = bdx * bdx + bdy * bdy, cerr = cdx * cdx + cdy * cdy;
    return berr > cerr ? berr : cerr;
}

template <typename Add>
void Decompose(Knots& s1, double tol2, Add& add) {
    if (ErrorSquared(s1) < tol2) {
        add(s1.a);
        return;
    }
    Pt ab = Half(s1.a, s1.b), bc = Half(s1.b, s1.c), cd = Half(s1.c, s1.d);
    Pt abbc = Half(ab, bc), bccd = Half(bc, cd), fin = Half(abbc, bccd);
    Knots s2{fin, bccd, cd, s1.d};
    s1.b = ab;
    s1.c = abbc;
    s1.d = fin;
    Decompose(s1, tol2, add);
    Decompose(s2, tol2, add);
}

// The path's sub-paths for the filler: lines, and curves with their
// flattened points (a curve clear of a band's limits goes as the line to
// its end there, as Cairo's filler draws it).
struct Piece {
    Knots k;
    bool curve;
    std::vector<Pt> flat;   // a curve's points after its start, its end last
};
struct Figure {
    Pt start;
    std::vector<Piece> pieces;
};

std::vector<Figure> Figures(const FixedPath& path) {
    std::vector<Figure> out;
    Pt cur{0, 0};
    for (const Op& o : path.ops) {
        switch (o.kind) {
        case Op::Move:
            out.push_back(Figure{o.p[0], {}});
            cur = o.p[0];
            break;
        case Op::Line:
            out.back().pieces.push_back(Piece{Knots{cur, o.p[0], o.p[0], o.p[0]}, false, {o.p[0]}});
            cur = o.p[0];
            break;
        case Op::Curve: {
            Piece piece{Knots{cur, o.p[0], o.p[1], o.p[2]}, true, {}};
            if (cur == o.p[0] && o.p[1] == o.p[2]) {   // both tangents zero: a line
                piece.curve = false;
                piece.flat.push_back(o.p[2]);
            } else {
                Pt last = cur;
                auto add = [&](const Pt& p) {
                    if (p == last) return;
                    last = p;
                    piece.flat.push_back(p);
                };
                Knots k = piece.k;
                Decompose(k, 0.1 * 0.1, add);
                piece.flat.push_back(o.p[2]);
            }
            out.back().pieces.push_back(std::move(piece));
            cur = o.p[2];
            break;
        }
        case Op::Close:
            break;
        }
    }
    return out;
}

// ---- the polygon of one band --------------------------------------------------

struct Box {
    Pt p1, p2;
};

inline bool Contains(const Box& b, const Pt& p) { return p.x >= b.p1.x && p.x <= b.p2.x && p.y >= b.p1.y && p.y <= b.p2.y; }

// Whether a curve's control points may reach into the box.
bool CurveMeets(const Knots& k, const Box& box) {
    if (Contains(box, k.a) || Contains(box, k.b) || Contains(box, k.c) || Contains(box, k.d)) return true;
    Fixed x0 = std::min({k.a.x, k.b.x, k.c.x, k.d.x}), x1 = std::max({k.a.x, k.b.x, k.c.x, k.d.x});
    Fixed y0 = std::min({k.a.y, k.b.y, k.c.y, k.d.y}), y1 = std::max({k.a.y, k.b.y, k.c.y, k.d.y});
    return !(x1 <= box.p1.x || x0 >= box.p2.x || y1 <= box.p1.y || y0 >= box.p2.y);
}

struct Edge {
    Pt p1, p2;
    Fixed top, bottom;
    int dir;
};

class Polygon {
public:
    std::vector<Edge> edges;
    Box extents{{INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}};

    explicit Polygon(const Box* limit) : limited_(limit != nullptr) {
        if (limit) limit_ = *limit;
    }

    void add(Pt p1, Pt p2) {
        int dir = 1;
        if (p1.y == p2.y) return;
        if (p1.y > p2.y) {
            std::swap(p1, p2);
            dir = -1;
        }
        if (!limited_) {
            addEdge(p1, p2, p1.y, p2.y, dir);
            return;
        }
        if (p2.y <= limit_.p1.y || p1.y >= limit_.p2.y) return;
        addClipped(p1, p2, p1.y, p2.y, dir);
    }

private:
    void addEdge(const Pt& p1, const Pt& p2, Fixed top, Fixed bottom, int dir) {
        edges.push_back(Edge{p1, p2, top, bottom, dir});
        extents.p1.y = std::min(extents.p1.y, top);
        extents.p2.y = std::max(extents.p2.y, bottom);
        if (p1.x < extents.p1.x || p1.x > extents.p2.x) {
            Fixed x = top != p1.y ? XForY(p1, p2, top) : p1.x;
            extents.p1.x = std::min(extents.p1.x, x);
            extents.p2.x = std::max(extents.p2.x, x);
        }
        if (p2.x < extents.p1.x || p2.x > extents.p2.x) {
            Fixed x = bottom != p2.y ? XForY(p1, p2, bottom) : p2.x;
            extents.p1.x = std::min(extents.p1.x, x);
            extents.p2.x = std::max(extents.p2.x, x);
        }
    }

    void addClipped(const Pt& p1, const Pt& p2, Fixed top, Fixed bottom, int dir) {
        const Box& l = limit_;
        if (top >= l.p2.y || bottom <= l.p1.y) return;
        Pt botLeft{l.p1.x, l.p2.y}, topRight{l.p2.x, l.p1.y};
        Fixed topY = std::max(top, l.p1.y), botY = std::min(bottom, l.p2.y);
        Fixed pleft = std::min(p1.x, p2.x), pright = std::max(p1.x, p2.x);
        if (l.p1.x <= pleft && pright <= l.p2.x) {
            addEdge(p1, p2, topY, botY, dir);
        } else if (pright <= l.p1.x) {
            addEdge(l.p1, botLeft, topY, botY, dir);
        } else if (l.p2.x <= pleft) {
            addEdge(topRight, l.p2, topY, botY, dir);
        } else {
            bool tlbr = (p1.x <= p2.x) == (p1.y <= p2.y);
            if (tlbr) {
                Fixed leftY;
                if (pleft >= l.p1.x) {
                    leftY = topY;
                } else {
                    leftY = YForX(p1, p2, l.p1.x);
                    if (XForY(p1, p2, leftY) < l.p1.x) ++leftY;
                }
                leftY = std::min(leftY, botY);
                if (topY < leftY) {
                    addEdge(l.p1, botLeft, topY, leftY, dir);
                    topY = leftY;
                }
                Fixed rightY;
                if (pright <= l.p2.x) {
                    rightY = botY;
                } else {
                    rightY = YForX(p1, p2, l.p2.x);
                    if (XForY(p1, p2, rightY) > l.p2.x) --rightY;
                }
                rightY = std::max(rightY, topY);
                if (botY > rightY) {
                    addEdge(topRight, l.p2, rightY, botY, dir);
                    botY = rightY;
                }
            } else {
                Fixed rightY;
                if (pright <= l.p2.x) {
                    rightY = topY;
                } else {
                    rightY = YForX(p1, p2, l.p2.x);
                    if (XForY(p1, p2, rightY) > l.p2.x) ++rightY;
                }
                rightY = std::min(rightY, botY);
                if (topY < rightY) {
                    addEdge(topRight, l.p2, topY, rightY, dir);
                    topY = rightY;
                }
                Fixed leftY;
                if (pleft >= l.p1.x) {
                    leftY = botY;
                } else {
                    leftY = YForX(p1, p2, l.p1.x);
                    if (XForY(p1, p2, leftY) < l.p1.x) --leftY;
                }
                leftY = std::max(leftY, topY);
                if (botY > leftY) {
                    addEdge(l.p1, botLeft, leftY, botY, dir);
                    botY = leftY;
                }
            }
            if (topY != botY) addEdge(p1, p2, topY, botY, dir);
        }
    }

    bool limited_;
    Box limit_{};
};

// ---- scan conversion --------------------------------------------------------

struct QuoRem {
    int32_t quo, rem;
};

QuoRem FlooredMulDivRem(int32_t x, int32_t a, int32_t b) {
    int64_t xa = static_cast<int64_t>(x) * a;
    QuoRem qr{static_cast<int32_t>(xa / b), static_cast<int32_t>(xa % b)};
    if ((xa >= 0) != (b >= 0) && qr.rem) {
        qr.quo -= 1;
        qr.rem += b;
    }
    return qr;
}

struct ScanEdge {
    int heightLeft, dir;
    bool vertical;
    int32_t dy;
    QuoRem x, dxdy;
    int ytop;
};

// Stable, and linear on the nearly sorted list of a row's edges.
void SortByX(std::vector<ScanEdge*>& v) {
    for (size_t i = 1; i < v.size(); ++i) {
        ScanEdge* e = v[i];
        size_t j = i;
        for (; j > 0 && v[j - 1]->x.quo > e->x.quo; --j) v[j] = v[j - 1];
        v[j] = e;
    }
}

// Rows ymin..ymax-1 of the polygon: for each row, runs [x0, x1) clipped to
// xmin..xmax, handed to out(y, runs).
template <typename Out>
void ScanConvert(const std::vector<Edge>& edges, int xmin, int ymin, int xmax, int ymax, bool winding, Out&& out) {
    std::vector<ScanEdge> all;
    all.reserve(edges.size());
    for (const Edge& e : edges) {
        int ytop = std::max(Round(e.top), ymin), ybot = std::min(Round(e.bottom), ymax);
        if (ybot <= ytop) continue;
        ScanEdge s{};
        s.heightLeft = ybot - ytop;
        s.dir = e.dir;
        s.ytop = ytop;
        Fixed dx = e.p2.x - e.p1.x, dy = e.p2.y - e.p1.y;
        if (dx == 0) {
            s.vertical = true;
            s.x = QuoRem{e.p1.x, 0};
            s.dxdy = QuoRem{0, 0};
            s.dy = 0;
        } else {
            s.vertical = false;
            s.dxdy = FlooredMulDivRem(dx, kOne, dy);
            s.dy = dy;
            s.x = FlooredMulDivRem(ytop * kOne + kFracMask / 2 - e.p1.y, dx, dy);
            s.x.quo += e.p1.x;
        }
        s.x.rem -= dy;
        all.push_back(s);
    }
    // Edges in the order they start; the active list kept sorted by x.
    std::stable_sort(all.begin(), all.end(), [](const ScanEdge& a, const ScanEdge& b) { return a.ytop < b.ytop; });
    std::vector<ScanEdge*> active;
    std::vector<Span> runs;
    size_t next = 0;
    const unsigned mask = winding ? ~0u : 1u;
    for (int y = ymin; y < ymax; ++y) {
        size_t first = active.size();
        while (next < all.size() && all[next].ytop == y) active.push_back(&all[next++]);
        if (first != active.size()) SortByX(active);
        // One row: spans between the x of the edges at this row's sample,
        // then every edge stepped to the next row.
        runs.clear();
        int xstart = INT_MIN;
        int wind = 0;
        for (size_t i = 0; i < active.size(); ++i) {
            ScanEdge* e = active[i];
            int xend = Round(e->x.quo);
            wind += e->dir;
            if ((static_cast<unsigned>(wind) & mask) == 0) {
                int nextX = i + 1 < active.size() ? Round(active[i + 1]->x.quo) : INT_MAX;
                if (nextX > xend + 1) {
                    int a = std::max(xstart, xmin), b = std::min(xend, xmax);
                    if (b > a) runs.push_back(Span{a, b});
                    xstart = INT_MIN;
                }
            } else if (xstart == INT_MIN) {
                xstart = xend;
            }
        }
        if (!runs.empty()) out(y, runs);
        size_t keep = 0;
        for (ScanEdge* e : active) {
            if (--e->heightLeft) {
                if (!e->vertical) {
                    e->x.quo += e->dxdy.quo;
                    e->x.rem += e->dxdy.rem;
                    if (e->x.rem >= 0) {
                        ++e->x.quo;
                        e->x.rem -= e->dy;
                    }
                }
                active[keep++] = e;
            }
        }
        active.resize(keep);
        SortByX(active);
    }
}

// A rectilinear path the way Cairo fills it without antialiasing: every
// point rounded to the nearest whole pixel (halves down), then the pixels
// whose centres the rounded outline covers under the fill rule.
void RectilinearFill(const FixedPath& path, bool winding, LONG w, LONG h, LONG left, LONG top, SpanSink& sink) {
    struct VEdge {
        int x, y0, y1, dir;
    };
    std::vector<VEdge> edges;
    auto round = [](const Pt& p) { return Pt{(p.x + kFracMask / 2) >> 8, (p.y + kFracMask / 2) >> 8}; };
    auto add = [&](const Pt& a, const Pt& b) {
        if (a.y == b.y) return;
        if (a.y < b.y) edges.push_back(VEdge{a.x, a.y, b.y, 1});
        else edges.push_back(VEdge{a.x, b.y, a.y, -1});
    };
    Pt cur{0, 0}, start{0, 0};
    bool open = false;
    for (const Op& o : path.ops) {
        if (o.kind == Op::Move) {
            if (open) add(cur, start);
            cur = start = round(o.p[0]);
            open = true;
        } else if (o.kind == Op::Line) {
            Pt p = round(o.p[0]);
            add(cur, p);
            cur = p;
        }
    }
    if (open) add(cur, start);
    if (edges.empty()) return;
    std::stable_sort(edges.begin(), edges.end(), [](const VEdge& a, const VEdge& b) { return a.y0 < b.y0; });
    int y0 = edges.front().y0, y1 = y0;
    for (const VEdge& e : edges) y1 = std::max(y1, e.y1);
    y0 = std::max(y0, 0);
    y1 = std::min<int>(y1, h);
    std::vector<const VEdge*> row;
    std::vector<Span> runs;
    for (int y = y0; y < y1; ++y) {
        row.clear();
        for (const VEdge& e : edges) {
            if (e.y0 > y) break;
            if (y < e.y1) row.push_back(&e);
        }
        std::stable_sort(row.begin(), row.end(), [](const VEdge* a, const VEdge* b) { return a->x < b->x; });
        runs.clear();
        int wind = 0;
        for (size_t i = 0; i + 1 < row.size(); ++i) {
            wind += row[i]->dir;
            bool inside = winding ? wind != 0 : (wind & 1) != 0;
            int a = std::max(row[i]->x, 0), b = std::min<int>(row[i + 1]->x, w);
            if (!inside || b <= a) continue;
            if (!runs.empty() && runs.back().right >= a + left) runs.back().right = std::max<LONG>(runs.back().right, b + left);
            else runs.push_back(Span{a + left, b + left});
        }
        if (!runs.empty()) sink.row(top + y, runs);
    }
}

}  // namespace

bool MonoFill(const Path& path, FLONG fillMode, const RECTL& area, LONG bandRows, SpanSink& sink) {
    const LONG w = area.right - area.left, h = area.bottom - area.top;
    if (w <= 0 || h <= 0 || bandRows <= 0) return true;
    // Device 28.4 to 24.8 relative to the area's corner; Cairo's fixed point
    // wraps far out, so such paths are left to it.
    constexpr int64_t kLimit = int64_t{1} << 29;
    bool inRange = true;
    auto fx = [&](const POINTFIX& p) {
        int64_t x = static_cast<int64_t>(p.x) * 16 - static_cast<int64_t>(area.left) * 256;
        int64_t y = static_cast<int64_t>(p.y) * 16 - static_cast<int64_t>(area.top) * 256;
        if (x <= -kLimit || x >= kLimit || y <= -kLimit || y >= kLimit) inRange = false;
        return Pt{static_cast<Fixed>(std::clamp<int64_t>(x, -kLimit, kLimit)),
                  static_cast<Fixed>(std::clamp<int64_t>(y, -kLimit, kLimit))};
    };
    FixedPath fp;
    for (const Path::Sub& s : path.subs) {
        fp.moveTo(fx(s.start));
        for (const Path::Run& r : s.runs) {
            if (r.bezier) {
                for (size_t i = 0; i + 2 < r.pts.size(); i += 3) fp.curveTo(fx(r.pts[i]), fx(r.pts[i + 1]), fx(r.pts[i + 2]));
            } else {
                for (const POINTFIX& q : r.pts) fp.lineTo(fx(q));
            }
        }
        if (s.closed) fp.closePath();
    }
    if (!inRange || int64_t{h} + bandRows > (int64_t{1} << 21)) return false;
    const bool winding = (fillMode & FP_WINDINGMODE) != 0;
    if (fp.fillIsRectilinear()) {
        RectilinearFill(fp, winding, w, h, area.left, area.top, sink);
        return true;
    }
    const std::vector<Figure> figures = Figures(fp);
    // The path's extents, rounded out to pixels.
    Box ext{{INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}};
    auto grow = [&](const Pt& p) {
        ext.p1.x = std::min(ext.p1.x, p.x);
        ext.p1.y = std::min(ext.p1.y, p.y);
        ext.p2.x = std::max(ext.p2.x, p.x);
        ext.p2.y = std::max(ext.p2.y, p.y);
    };
    for (const Figure& f : figures) {
        grow(f.start);
        for (const Piece& piece : f.pieces)
            for (const Pt& p : piece.flat) grow(p);
    }
    if (!(ext.p1.x < ext.p2.x && ext.p1.y < ext.p2.y)) return true;
    const int mx0 = Floor(ext.p1.x), my0 = Floor(ext.p1.y), mx1 = Ceil(ext.p2.x), my1 = Ceil(ext.p2.y);
    const LONG rows = std::min(bandRows, h);
    std::vector<Span> shifted;
    for (LONG top = 0; top < h; top += rows) {
        // The band's surface: columns 0..w, rows top..top+rows.
        int bx0 = std::max(0, mx0), by0 = std::max<int>(top, my0);
        int bx1 = std::min<int>(w, mx1), by1 = std::min<int>(top + rows, my1);
        if (bx1 <= bx0 || by1 <= by0) continue;
        const bool contained = mx0 >= 0 && my0 >= top && mx1 <= w && my1 <= top + rows;
        Box limit{{bx0 * kOne, by0 * kOne}, {bx1 * kOne, by1 * kOne}};
        Polygon poly(contained ? nullptr : &limit);
        for (const Figure& f : figures) {
            Pt cur = f.start;
            for (const Piece& piece : f.pieces) {
                if (piece.curve && !contained && !CurveMeets(piece.k, limit)) {
                    poly.add(cur, piece.k.d);
                    cur = piece.k.d;
                    continue;
                }
                for (const Pt& p : piece.flat) {
                    poly.add(cur, p);
                    cur = p;
                }
            }
            poly.add(cur, f.start);
        }
        if (poly.edges.empty()) continue;
        int rx0 = std::max(bx0, Floor(poly.extents.p1.x)), ry0 = std::max(by0, Floor(poly.extents.p1.y));
        int rx1 = std::min(bx1, Ceil(poly.extents.p2.x)), ry1 = std::min(by1, Ceil(poly.extents.p2.y));
        if (rx1 <= rx0 || ry1 <= ry0) continue;
        const LONG last = std::min<LONG>(top + rows, h);
        ScanConvert(poly.edges, rx0, ry0, rx1, ry1, winding, [&](int y, const std::vector<Span>& runs) {
            if (y >= last) return;
            shifted.clear();
            for (const Span& s : runs) {
                if (!shifted.empty() && shifted.back().right >= s.left + area.left)
                    shifted.back().right = std::max(shifted.back().right, s.right + area.left);
                else
                    shifted.push_back(Span{s.left + area.left, s.right + area.left});
            }
            sink.row(area.top + y, shifted);
        });
    }
    return true;
}

}  // namespace rx::gdi
