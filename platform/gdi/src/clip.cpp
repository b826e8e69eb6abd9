// Clip objects (CLIPOBJ): trivial, single rectangle or a complex region,
// enumerated as rectangles or handed out as a path.
#include <algorithm>

#include "objects.h"
#include "rx/winbase.h"

namespace rx::gdi {

namespace {
// The registry takes ownership of the clips that EngCreateClip adds, and a pointer is valid as a
// clip only while it is found here. A CLIPOBJ from elsewhere is therefore refused by the functions
// below, or treated by its public fields alone.
Registry<CLIPOBJ, Clip>& Clips() {
    static Registry<CLIPOBJ, Clip> r;
    return r;
}

// Collects the rows of a shape into a region.
class RegionSink : public SpanSink {
public:
    // Holds only a reference, so the region must outlive the sink.
    explicit RegionSink(Region& r) : r_(r) {}
    void row(LONG y, const std::vector<Span>& spans) override { r_.appendRow(y, spans); }

private:
    Region& r_;
};
}  // namespace

Clip* FindClip(const CLIPOBJ* pco) { return Clips().find(pco); }

Region EffectiveClip(const CLIPOBJ* pco, const RECTL& limit) {
    // A null or trivial clip restricts nothing, so the limit itself is the answer.
    if (!pco || pco->iDComplexity == DC_TRIVIAL) return Region(limit);
    RECTL rc;
    if (pco->iDComplexity == DC_COMPLEX) {
        if (Clip* c = FindClip(pco)) {
            Region r = c->region.intersect(limit);
            return r;
        }
    }
    // Rectangles come here, and so does a complex clip that is not in the registry, which then
    // clips to its bounds alone.
    if (!Intersect(Ordered(pco->rclBounds), limit, rc)) return Region();
    return Region(rc);
}

Region ClipRegion(const CLIPOBJ* pco, const RECTL& limit) { return EffectiveClip(pco, limit); }

BOOL SetClipRegion(CLIPOBJ* pco, const Region& rgn, const RECTL* surfaceBounds) {
    Clip* c = FindClip(pco);
    if (!c) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Must be worked out before the region is overwritten. An iUniq of 0 marks a clip fresh from
    // EngCreateClip, which gets a number even when its region is set to the empty one it already
    // has.
    bool same = c->region == rgn && c->iUniq != 0;
    c->region = rgn;
    // The cached rectangles belong to the old region, so an enumeration in progress ends here and
    // CLIPOBJ_cEnumStart has to be called again.
    c->enumRects.clear();
    c->enumPos = 0;
    c->iMode = TC_RECTANGLES;
    c->fjOptions = 0;
    if (rgn.empty()) {
        // An empty region must not become DC_TRIVIAL, which EffectiveClip reads as no clipping; an
        // empty rectangle lets nothing through.
        c->iDComplexity = DC_RECT;
        c->iFComplexity = FC_RECT;
        c->rclBounds = RECTL{0, 0, 0, 0};
    } else if (surfaceBounds && rgn == Region(*surfaceBounds)) {
        c->iDComplexity = DC_TRIVIAL;
        c->iFComplexity = FC_RECT;
        c->rclBounds = rgn.bounds();
    } else if (rgn.isRect()) {
        c->iDComplexity = DC_RECT;
        c->iFComplexity = FC_RECT;
        c->rclBounds = rgn.bounds();
    } else {
        c->iDComplexity = DC_COMPLEX;
        // An L shape of two rectangles is DC_COMPLEX with FC_RECT4; with five rectangles it
        // becomes FC_COMPLEX.
        c->iFComplexity = rgn.rectCount() <= 4 ? FC_RECT4 : FC_COMPLEX;
        c->rclBounds = rgn.bounds();
    }
    // An unchanged region keeps its number, so whatever a driver cached under iUniq stays usable.
    if (!same) c->iUniq = NextUniq();
    return TRUE;
}

ClipPtr CreateClip(const Region& rgn, const RECTL* surfaceBounds) {
    ClipPtr c(EngCreateClip());
    if (c) SetClipRegion(c.get(), rgn, surfaceBounds);
    return c;
}

Region RegionFromPath(PATHOBJ* ppo, FLONG fillMode, const RECTL& limit) {
    Region out;
    Path* p = FindPath(ppo);
    // An unknown path gives the same empty region as a path that covers nothing.
    if (!p) return out;
    RegionSink sink(out);
    RasterizeFill(*p, fillMode, limit, sink);
    return out;
}

}  // namespace rx::gdi

using namespace rx::gdi;

CLIPOBJ* EngCreateClip() {
    auto c = std::make_unique<Clip>();
    c->iUniq = 0;
    c->rclBounds = RECTL{0, 0, 0, 0};
    c->iDComplexity = DC_TRIVIAL;
    c->iFComplexity = FC_RECT;
    c->iMode = TC_RECTANGLES;
    c->fjOptions = 0;
    return Clips().add(std::move(c));
}

void EngDeleteClip(CLIPOBJ* pco) {
    if (pco) Clips().remove(pco);
}

ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit) {
    Clip* c = FindClip(pco);
    if (!c || iType != CT_RECTANGLES) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    c->enumRects.clear();
    c->enumPos = 0;
    RECTL bounds = Ordered(c->rclBounds);
    if (c->iDComplexity == DC_COMPLEX) {
        // bAll or not, the region never reaches past its bounds.
        c->enumRects = c->region.intersect(bounds).rects(iDirection > CD_ANY ? CD_RIGHTDOWN : iDirection);
    } else if (bounds.left < bounds.right && bounds.top < bounds.bottom) {
        c->enumRects.push_back(bounds);
    }
    ULONG n = static_cast<ULONG>(c->enumRects.size());
    // The limit affects only the answer: with 10 rectangles and a cLimit of 5 this returns
    // 0xFFFFFFFF, yet CLIPOBJ_bEnum still hands out all 10. A cLimit of 0 means no limit.
    return (cLimit && n > cLimit) ? 0xFFFFFFFF : n;
}

BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pv) {
    Clip* c = FindClip(pco);
    if (!c || !pv || cj < sizeof(ULONG)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The buffer is a count followed by rectangles: 68 bytes hold (68 - 4) / 16 = 4 of them.
    size_t capacity = (cj - sizeof(ULONG)) / sizeof(RECTL);
    size_t remaining = c->enumRects.size() - std::min(c->enumPos, c->enumRects.size());
    size_t n = std::min(capacity, remaining);
    auto* e = reinterpret_cast<ENUMRECTS*>(pv);
    e->c = static_cast<ULONG>(n);
    RECTL* out = e->arcl;
    for (size_t i = 0; i < n; ++i) out[i] = c->enumRects[c->enumPos + i];
    c->enumPos += n;
    // TRUE means more are waiting. Ten rectangles read four at a time give 4, 4 and 2, and the
    // last call returns FALSE with two valid rectangles, so callers must use the count before they
    // stop.
    return c->enumPos < c->enumRects.size();
}

PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* pco) {
    Clip* c = FindClip(pco);
    if (!c) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<RECTL> rects;
    if (c->iDComplexity == DC_COMPLEX) rects = c->region.rects(CD_RIGHTDOWN);
    else rects.push_back(Ordered(c->rclBounds));
    PATHOBJ* ppo = EngCreatePath();
    for (const RECTL& r : rects) {
        // Empty rectangles add no figure, so an empty clip gives a path without figures.
        if (r.left >= r.right || r.top >= r.bottom) continue;
        // Path coordinates are 28.4 fixed point, so pixel 10 becomes 160. The move and these three
        // corners make three sides, and closing the figure draws the fourth.
        POINTFIX pts[3] = {{r.right * 16, r.top * 16}, {r.right * 16, r.bottom * 16}, {r.left * 16, r.bottom * 16}};
        PATHOBJ_bMoveTo(ppo, POINTFIX{r.left * 16, r.top * 16});
        PATHOBJ_bPolyLineTo(ppo, pts, 3);
        PATHOBJ_bCloseFigure(ppo);
    }
    return ppo;
}
