// Path fill and stroke: EngFillPath (winding and alternate),
// EngStrokePath (cosmetic and geometric pens, joins, caps, styles),
// EngStrokeAndFillPath and EngPaint. Geometric shapes are rasterised
// without antialiasing in bands of rows: wide strokes by Cairo, fills by
// MonoFill (monofill.cpp) with Cairo's pixels (by Cairo only for
// coordinates beyond its fixed point); cosmetic lines are walked pixel by
// pixel the way GDI draws one-pixel lines.
//
// Cairo (and with it pixman and the X11 libraries it needs) is loaded when
// a shape first needs it, not when the engine is: a job whose shapes are
// fills, regions and one-pixel lines, or whose driver draws its paths
// itself, never maps it. Without it those shapes fail with
// ERROR_MOD_NOT_FOUND.
#include <cairo.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "monofill.h"
#include "objects.h"
#include "rx/winbase.h"

namespace rx::gdi {

namespace {

constexpr LONG kBandRows = 64;

// The Cairo calls of the rasteriser, from the library loaded on first use.
struct Cairo {
#define RX_CAIRO_CALLS(X)                                                                                     \
    X(format_stride_for_width) X(image_surface_create_for_data) X(surface_status) X(surface_destroy)          \
    X(surface_mark_dirty) X(surface_flush) X(create) X(destroy) X(set_antialias) X(translate) X(move_to)     \
    X(line_to) X(curve_to) X(close_path) X(set_fill_rule) X(fill) X(matrix_init) X(matrix_invert)            \
    X(set_matrix) X(identity_matrix) X(set_line_width) X(set_line_cap) X(set_line_join) X(set_miter_limit)   \
    X(set_dash) X(stroke)
#define RX_CAIRO_MEMBER(name) decltype(&::cairo_##name) name;
    RX_CAIRO_CALLS(RX_CAIRO_MEMBER)
#undef RX_CAIRO_MEMBER
};

// Null when the library or one of its calls is missing (said once on the
// debug output). Loaded once and kept for the life of the process.
const Cairo* TheCairo() {
    static Cairo api{};
    static bool ok = false;
    static std::once_flag once;
    std::call_once(once, [] {
        void* lib = ::dlopen("libcairo.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* why = ::dlerror();
            OutputDebugStringA((std::string("gdi: Cairo cannot be loaded, so paths cannot be filled or stroked: ") +
                                (why ? why : "libcairo.so.2") + "\n")
                                   .c_str());
            return;
        }
        ok = true;
#define RX_CAIRO_BIND(name)                                                                          \
    if (ok) {                                                                                        \
        api.name = reinterpret_cast<decltype(api.name)>(::dlsym(lib, "cairo_" #name));               \
        if (!api.name) {                                                                             \
            OutputDebugStringA("gdi: Cairo has no cairo_" #name ", so paths cannot be filled or stroked\n"); \
            ok = false;                                                                              \
        }                                                                                            \
    }
        RX_CAIRO_CALLS(RX_CAIRO_BIND)
#undef RX_CAIRO_BIND
    });
    return ok ? &api : nullptr;
}

// Set when a shape could not be rasterised for want of Cairo, so that the
// DDI call that drew it fails instead of reporting a shape it left out.
thread_local bool t_noRasteriser = false;

void AddPath(const Cairo& c, cairo_t* cr, const Path& p) {
    for (const Path::Sub& s : p.subs) {
        c.move_to(cr, s.start.x / 16.0, s.start.y / 16.0);
        for (const Path::Run& r : s.runs) {
            if (r.bezier) {
                for (size_t i = 0; i + 2 < r.pts.size(); i += 3)
                    c.curve_to(cr, r.pts[i].x / 16.0, r.pts[i].y / 16.0, r.pts[i + 1].x / 16.0,
                               r.pts[i + 1].y / 16.0, r.pts[i + 2].x / 16.0, r.pts[i + 2].y / 16.0);
            } else {
                for (const POINTFIX& q : r.pts) c.line_to(cr, q.x / 16.0, q.y / 16.0);
            }
        }
        if (s.closed) c.close_path(cr);
    }
}

bool PathPixelBounds(Path& p, double inflate, RECTL& out) {
    RECTFX b;
    PATHOBJ_vGetBounds(&p, &b);
    if (p.subs.empty()) return false;
    auto lo = [](double v) { return static_cast<LONG>(std::max(-1e9, std::floor(v))); };
    auto hi = [](double v) { return static_cast<LONG>(std::min(1e9, std::ceil(v))); };
    out.left = lo(b.xLeft / 16.0 - inflate) - 1;
    out.top = lo(b.yTop / 16.0 - inflate) - 1;
    out.right = hi(b.xRight / 16.0 + inflate) + 2;
    out.bottom = hi(b.yBottom / 16.0 + inflate) + 2;
    return true;
}

// The band memory of a thread, kept from shape to shape (up to kKeptBand
// bytes) and all zero between uses: what a band's drawing sets is cleared
// again as the band is read, so that no band is cleared whole.
struct BandBuffer {
    std::unique_ptr<unsigned char[]> data;
    size_t size = 0;
    bool clean = true;   // false while a shape is drawn (or was left half drawn)
    bool busy = false;
};
thread_local BandBuffer t_band;
constexpr size_t kKeptBand = size_t{4} << 20;

// Runs draw(c, cr) band by band over area and hands the covered pixels to sink.
template <typename Draw>
void RasterizeBands(const RECTL& area, SpanSink& sink, Draw draw) {
    LONG w = area.right - area.left;
    if (w <= 0 || area.bottom <= area.top || w > 1 << 20) return;
    const Cairo* cairo = TheCairo();
    if (!cairo) {
        t_noRasteriser = true;
        SetLastError(ERROR_MOD_NOT_FOUND);
        return;
    }
    const Cairo& c = *cairo;
    LONG rows = std::min<LONG>(kBandRows, area.bottom - area.top);
    const int stride = c.format_stride_for_width(CAIRO_FORMAT_A8, w);
    if (stride <= 0) return;
    const size_t need = static_cast<size_t>(stride) * static_cast<size_t>(rows);
    // A shape drawn while another one is (from within a sink) gets its own.
    BandBuffer own;
    BandBuffer& band = t_band.busy ? own : t_band;
    band.busy = true;
    struct Release {
        BandBuffer& b;
        ~Release() { b.busy = false; }
    } release{band};
    if (band.size < need) {
        band.data.reset();
        band.size = 0;
        band.data.reset(new (std::nothrow) unsigned char[need]());
        if (!band.data) return;
        band.size = need;
    } else if (!band.clean) {
        std::memset(band.data.get(), 0, band.size);
    }
    band.clean = false;
    unsigned char* data = band.data.get();
    cairo_surface_t* surf = c.image_surface_create_for_data(data, CAIRO_FORMAT_A8, w, rows, stride);
    if (c.surface_status(surf) != CAIRO_STATUS_SUCCESS) {
        c.surface_destroy(surf);
        band.clean = true;   // nothing drawn
        return;
    }
    std::vector<Span> spans;
    for (LONG top = area.top; top < area.bottom; top += rows) {
        LONG h = std::min(rows, area.bottom - top);
        c.surface_mark_dirty(surf);
        cairo_t* cr = c.create(surf);
        c.set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        c.translate(cr, -static_cast<double>(area.left), -static_cast<double>(top));
        draw(c, cr);
        c.destroy(cr);
        c.surface_flush(surf);
        for (LONG y = 0; y < h; ++y) {
            unsigned char* row = data + static_cast<size_t>(stride) * y;
            spans.clear();
            LONG x = 0;
            while (x < w) {
                // Skip empty words quickly.
                while (x + 8 <= w) {
                    uint64_t v;
                    std::memcpy(&v, row + x, 8);
                    if (v) break;
                    x += 8;
                }
                while (x < w && !row[x]) ++x;
                if (x >= w) break;
                LONG start = x;
                // Covered runs a word at a time: no byte of v is zero.
                while (x + 8 <= w) {
                    uint64_t v;
                    std::memcpy(&v, row + x, 8);
                    if ((v - 0x0101010101010101ULL) & ~v & 0x8080808080808080ULL) break;
                    x += 8;
                }
                while (x < w && row[x]) ++x;
                std::memset(row + start, 0, static_cast<size_t>(x - start));
                spans.push_back(Span{area.left + start, area.left + x});
            }
            if (!spans.empty()) sink.row(top + y, spans);
        }
        // The last band's rows below the area may have been drawn on.
        if (h < rows) std::memset(data + static_cast<size_t>(stride) * h, 0, static_cast<size_t>(stride) * (rows - h));
    }
    c.surface_destroy(surf);
    band.clean = true;
    if (band.size > kKeptBand) {
        band.data.reset();
        band.size = 0;
    }
}

inline LONG FixToPixel(FIX v) { return static_cast<LONG>((static_cast<int64_t>(v) + 8) >> 4); }

// One-pixel lines with an optional style (dash pattern in pixels).
class CosmeticWalker {
public:
    CosmeticWalker(const StrokeStyle& st, const RECTL& bounds, SpanCollector& out)
        : st_(st), bounds_(bounds), out_(out) {
        for (double d : st.dashes) {
            if (d > 0) {
                pattern_.push_back(d * st.styleUnit);
                total_ += d * st.styleUnit;
            }
        }
        pos_ = st.dashOffset * st.styleUnit;
    }

    // Pixels from (x0, y0) up to, not including, (x1, y1): one per step of the
    // major axis, the minor axis rounded to the nearest pixel. Only the
    // steps inside the bounds are walked.
    void segment(LONG x0, LONG y0, LONG x1, LONG y1) {
        int64_t dx = static_cast<int64_t>(x1) - x0, dy = static_cast<int64_t>(y1) - y0;
        int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
        int64_t steps = std::max(adx, ady);
        if (steps == 0) return;
        bool xMajor = adx >= ady;
        int64_t maj0 = xMajor ? x0 : y0, min0 = xMajor ? y0 : x0;
        int sMaj = (xMajor ? dx : dy) < 0 ? -1 : 1, sMin = (xMajor ? dy : dx) < 0 ? -1 : 1;
        int64_t dMin = xMajor ? ady : adx;
        int64_t limLo = xMajor ? bounds_.left : bounds_.top, limHi = (xMajor ? bounds_.right : bounds_.bottom) - 1;
        int64_t lo = 0, hi = steps;
        if (sMaj > 0) {
            lo = std::max<int64_t>(lo, limLo - maj0);
            hi = std::min<int64_t>(hi, limHi - maj0 + 1);
        } else {
            lo = std::max<int64_t>(lo, maj0 - limHi);
            hi = std::min<int64_t>(hi, maj0 - limLo + 1);
        }
        for (int64_t i = lo; i < hi; ++i) {
            int64_t m = maj0 + sMaj * i;
            int64_t n = min0 + sMin * ((2 * i * dMin + steps) / (2 * steps));
            plot(xMajor ? m : n, xMajor ? n : m, pos_ + static_cast<double>(i));
        }
        pos_ += static_cast<double>(steps);
    }

private:
    void plot(int64_t x, int64_t y, double pos) {
        if (x < bounds_.left || x >= bounds_.right || y < bounds_.top || y >= bounds_.bottom) return;
        bool on = true;
        if (st_.alternate) {
            on = (static_cast<int64_t>(pos) & 1) == 0;
        } else if (total_ > 0) {
            double p = std::fmod(pos, total_);
            size_t i = 0;
            while (i + 1 < pattern_.size() && p >= pattern_[i]) p -= pattern_[i++];
            on = (i % 2) == 0;
        }
        if (st_.startGap) on = !on;
        if (on) out_.add(static_cast<LONG>(y), static_cast<LONG>(x), static_cast<LONG>(x) + 1);
    }

    const StrokeStyle& st_;
    RECTL bounds_;
    SpanCollector& out_;
    std::vector<double> pattern_;
    double total_ = 0, pos_ = 0;
};

}  // namespace

namespace {
std::atomic<bool> g_cairoFills{false};
}  // namespace

void UseCairoForFills(bool on) { g_cairoFills.store(on); }

void RasterizeFill(Path& path, FLONG fillMode, const RECTL& bounds, SpanSink& sink) {
    RECTL area, pb;
    if (!PathPixelBounds(path, 0, pb) || !Intersect(pb, bounds, area)) return;
    const LONG w = area.right - area.left;
    if (w <= 0 || area.bottom <= area.top || w > 1 << 20) return;
    if (!g_cairoFills.load(std::memory_order_relaxed) && MonoFill(path, fillMode, area, kBandRows, sink)) return;
    RasterizeBands(area, sink, [&](const Cairo& c, cairo_t* cr) {
        c.set_fill_rule(cr, fillMode & FP_WINDINGMODE ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        AddPath(c, cr, path);
        c.fill(cr);
    });
}

void RasterizeStroke(Path& path, const StrokeStyle& st, const RECTL& bounds, SpanSink& sink) {
    const XFORML& w = st.world;
    double scale = std::max({static_cast<double>(std::hypot(w.eM11, w.eM12)), static_cast<double>(std::hypot(w.eM21, w.eM22)), 1e-9});
    bool cosmetic = !st.geometric || st.width * scale < 1.0;
    if (cosmetic) {
        SpanCollector col;
        CosmeticWalker walker(st, bounds, col);
        for (const std::vector<POINTFIX>& poly : FlattenPath(&path)) {
            for (size_t i = 0; i + 1 < poly.size(); ++i)
                walker.segment(FixToPixel(poly[i].x), FixToPixel(poly[i].y), FixToPixel(poly[i + 1].x),
                               FixToPixel(poly[i + 1].y));
        }
        col.emit(sink);
        return;
    }
    double half = st.width * scale / 2.0;
    double inflate = half * std::max(1.0, st.join == JOIN_MITER ? st.miterLimit : 1.5) + 2;
    RECTL area, pb;
    if (!PathPixelBounds(path, inflate, pb) || !Intersect(pb, bounds, area)) return;
    RasterizeBands(area, sink, [&](const Cairo& c, cairo_t* cr) {
        AddPath(c, cr, path);
        // The pen lives in world space: the path is already in device space,
        // so the transform set now shapes only the pen and its dashes.
        cairo_matrix_t m;
        c.matrix_init(&m, w.eM11, w.eM12, w.eM21, w.eM22, 0, 0);
        cairo_matrix_t test = m;
        bool invertible = c.matrix_invert(&test) == CAIRO_STATUS_SUCCESS;
        if (invertible) c.set_matrix(cr, &m);
        else c.identity_matrix(cr);
        c.set_line_width(cr, invertible ? st.width : st.width * scale);
        c.set_line_cap(cr, st.cap == ENDCAP_BUTT     ? CAIRO_LINE_CAP_BUTT
                           : st.cap == ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                                     : CAIRO_LINE_CAP_ROUND);
        c.set_line_join(cr, st.join == JOIN_BEVEL   ? CAIRO_LINE_JOIN_BEVEL
                            : st.join == JOIN_MITER ? CAIRO_LINE_JOIN_MITER
                                                    : CAIRO_LINE_JOIN_ROUND);
        c.set_miter_limit(cr, st.miterLimit > 1 ? st.miterLimit : 10.0);
        std::vector<double> dashes;
        for (double d : st.dashes) dashes.push_back(std::max(d, 0.0));
        double total = 0;
        for (double d : dashes) total += d;
        if (!dashes.empty() && total > 0) {
            double offset = st.dashOffset;
            if (st.startGap) offset += dashes[0];
            c.set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), offset);
        }
        c.stroke(cr);
    });
}

bool StrokeStyleFrom(const LINEATTRS* pla, const XFORMOBJ* pxo, const Device* dev, StrokeStyle& out) {
    out = StrokeStyle{};
    out.world = XformOf(pxo);
    if (dev && dev->hasCaps && dev->gdiinfo.xStyleStep > 0 && dev->gdiinfo.denStyleStep > 0)
        out.styleUnit = static_cast<double>(dev->gdiinfo.denStyleStep) / dev->gdiinfo.xStyleStep;
    if (!pla) return true;
    out.geometric = (pla->fl & LA_GEOMETRIC) != 0;
    out.join = pla->iJoin;
    out.cap = pla->iEndCap;
    out.miterLimit = pla->eMiterLimit;
    out.alternate = (pla->fl & LA_ALTERNATE) != 0;
    out.startGap = (pla->fl & LA_STARTGAP) != 0;
    if (out.geometric) {
        out.width = pla->elWidth.e;
        if (!std::isfinite(out.width) || out.width < 0) return false;
        out.dashOffset = pla->elStyleState.e;
    } else {
        out.width = 1;
        out.dashOffset = static_cast<double>(pla->elStyleState.l & 0xFFFF);
    }
    if (pla->cstyle && pla->pstyle && !out.alternate) {
        if (pla->cstyle > 1024) return false;
        for (ULONG i = 0; i < pla->cstyle; ++i)
            out.dashes.push_back(out.geometric ? pla->pstyle[i].e : static_cast<double>(pla->pstyle[i].l));
        for (double d : out.dashes)
            if (!std::isfinite(d)) return false;
    }
    return true;
}

namespace {
RECTL Everything() { return RECTL{-(1 << 27), -(1 << 27), 1 << 27, 1 << 27}; }

RECTL ShapeBounds(Path& p, double inflate) {
    RECTL b;
    if (!PathPixelBounds(p, inflate, b)) return RECTL{0, 0, 0, 0};
    RECTL out;
    return Intersect(b, Everything(), out) ? out : RECTL{0, 0, 0, 0};
}
}  // namespace

}  // namespace rx::gdi

using namespace rx::gdi;

BOOL EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                 FLONG flOptions) {
    Path* p = FindPath(ppo);
    if (!pso || !p) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    RECTL bounds = ShapeBounds(*p, 0);
    t_noRasteriser = false;
    BOOL ok = PaintShape(pso, pco, pbo, pptlBrushOrg, mix, bounds, [&](SpanSink& sink, const RECTL& limit) {
        RasterizeFill(*p, flOptions, limit, sink);
    });
    if (t_noRasteriser) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    return ok;
}

BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* plineattrs, MIX mix) {
    Path* p = FindPath(ppo);
    StrokeStyle st;
    if (!pso || !p || !StrokeStyleFrom(plineattrs, pxo, DeviceOfSurface(pso), st)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const XFORML& w = st.world;
    double scale = std::max(std::hypot(w.eM11, w.eM12), std::hypot(w.eM21, w.eM22));
    double inflate = st.geometric ? st.width * scale * std::max(1.0, st.miterLimit) + 2 : 1;
    if (!std::isfinite(inflate) || inflate > (1 << 24)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    RECTL bounds = ShapeBounds(*p, inflate);
    t_noRasteriser = false;
    BOOL ok = PaintShape(pso, pco, pbo, pptlBrushOrg, mix, bounds, [&](SpanSink& sink, const RECTL& limit) {
        RasterizeStroke(*p, st, limit, sink);
    });
    if (t_noRasteriser) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    return ok;
}

BOOL EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                          FLONG flOptions) {
    if (pboFill && !EngFillPath(pso, ppo, pco, pboFill, pptlBrushOrg, mixFill, flOptions)) return FALSE;
    if (pboStroke && !EngStrokePath(pso, ppo, pco, pxo, pboStroke, pptlBrushOrg, plineattrs, mixFill)) return FALSE;
    return TRUE;
}

BOOL EngPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
    if (!pso) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    RECTL whole{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy};
    Region area = EffectiveClip(pco, whole);
    return PaintShape(pso, pco, pbo, pptlBrushOrg, mix, area.bounds(), [&](SpanSink& sink, const RECTL& limit) {
        Region visible = area.intersect(limit);
        for (const Region::Band& b : visible.bands())
            for (LONG y = b.top; y < b.bottom; ++y) sink.row(y, b.spans);
    });
}
