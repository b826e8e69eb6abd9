// Shared machinery of the drawing services: shapes arrive as spans of
// covered pixels; on an engine bitmap they are painted with the brush and
// mix, on a device surface without bits they become pattern blits of the
// driver (DrvBitBlt), or, for a driver without them, are drawn into a
// temporary bitmap read back and written out with DrvCopyBits.
#include <algorithm>
#include <cstdint>

#include "objects.h"
#include "rx/winbase.h"

namespace rx::gdi {

// Spans are half-open, so an empty or reversed one is dropped. A span that starts exactly where
// the last one ended on the same row extends it: (5, 0, 4) then (5, 4, 9) leaves one run 0..9.
// Overlaps and spans out of order are stored as they come and left to emit.
void SpanCollector::add(LONG y, LONG x0, LONG x1) {
    if (x1 <= x0) return;
    if (!runs_.empty() && runs_.back().y == y && runs_.back().right == x0) {
        runs_.back().right = x1;
        return;
    }
    runs_.push_back(Run{y, x0, x1});
}

// Rows top to bottom, each as the union of its runs from left to right.
// The runs are put in row order by counting (when the rows they cover are
// not far more than the runs), then each row's few runs by their start.
void SpanCollector::emit(SpanSink& sink) {
    if (runs_.empty()) return;
    auto byStart = [](const Run& a, const Run& b) { return a.left < b.left; };
    LONG lo = runs_[0].y, hi = runs_[0].y;
    for (const Run& r : runs_) {
        lo = std::min(lo, r.y);
        hi = std::max(hi, r.y);
    }
    const uint64_t range = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
    // The counting table has one entry per row of the range, so its size is bounded here: 10 runs
    // may spread over 4136 rows, and beyond that they are sorted by comparison.
    if (range <= 4 * static_cast<uint64_t>(runs_.size()) + 4096) {
        std::vector<uint32_t> next(static_cast<size_t>(range) + 1, 0);
        // Counts go one slot up so that the prefix sum turns next[k] into the index of the first
        // run of row lo + k. Runs on rows 5, 5 and 7 give 0, 2, 0, 1 and then 0, 2, 2, 3: row 5
        // starts at 0 and row 7 at 2.
        for (const Run& r : runs_) ++next[static_cast<size_t>(r.y - lo) + 1];
        for (size_t k = 1; k < next.size(); ++k) next[k] += next[k - 1];
        std::vector<Run> sorted(runs_.size());
        for (const Run& r : runs_) sorted[next[static_cast<size_t>(r.y - lo)]++] = r;
        runs_.swap(sorted);
        for (size_t b = 0; b < runs_.size();) {
            size_t e = b + 1;
            while (e < runs_.size() && runs_[e].y == runs_[b].y) ++e;
            if (e - b > 1) std::sort(runs_.begin() + static_cast<ptrdiff_t>(b), runs_.begin() + static_cast<ptrdiff_t>(e), byStart);
            b = e;
        }
    } else {
        std::sort(runs_.begin(), runs_.end(), [](const Run& a, const Run& b) {
            return a.y != b.y ? a.y < b.y : a.left < b.left;
        });
    }
    std::vector<Span> merged;
    for (size_t i = 0; i < runs_.size();) {
        const LONG y = runs_[i].y;
        merged.clear();
        for (; i < runs_.size() && runs_[i].y == y; ++i) {
            const Run& s = runs_[i];
            // Touching runs merge as well as overlapping ones, and max keeps the longer end when a
            // run lies inside the one before: 0..10 followed by 2..5 stays 0..10. The sink gets
            // ascending spans with gaps between them.
            if (!merged.empty() && s.left <= merged.back().right) merged.back().right = std::max(merged.back().right, s.right);
            else merged.push_back(Span{s.left, s.right});
        }
        sink.row(y, merged);
    }
}

void ClipSpans(const Region& clip, LONG y, const std::vector<Span>& in, std::vector<Span>& out) {
    out.clear();
    const std::vector<Span>* c = clip.spansAt(y);
    if (!c) return;
    size_t j = 0;
    for (const Span& s : in) {
        while (j < c->size() && (*c)[j].right <= s.left) ++j;
        // k starts from j without moving it, because one clip span may reach over several input
        // spans.
        for (size_t k = j; k < c->size() && (*c)[k].left < s.right; ++k) {
            LONG l = std::max(s.left, (*c)[k].left), r = std::min(s.right, (*c)[k].right);
            if (l < r) out.push_back(Span{l, r});
        }
    }
}

SpanPainter::SpanPainter(const Raster& dst, const Region& clip, BrushPainter& brush, uint8_t fg, uint8_t bg)
    : dst_(dst), clip_(clip), brush_(brush) {
    op_.fg = fg;
    // Without a foreground mask both ROPs are made equal, which lets row skip the mask and RowOp
    // skip the background pass.
    op_.bg = brush.hasForegroundMask() ? bg : fg;
}

void SpanPainter::row(LONG y, const std::vector<Span>& spans) {
    ClipSpans(clip_, y, spans, clipped_);
    bool pattern = RopUsesPattern(op_.fg) || RopUsesPattern(op_.bg);
    for (const Span& s : clipped_) {
        const uint8_t* pat = pattern ? brush_.row(y, s.left, s.right) : nullptr;
        const uint8_t* mask = op_.fg != op_.bg ? brush_.maskRow(y, s.left, s.right) : nullptr;
        op_.apply(dst_, y, s.left, s.right, nullptr, pat, mask, scratch_);
    }
}

namespace {

// Collects a shape into a region (for pattern blits of a device surface).
class RegionBuilder : public SpanSink {
public:
    explicit RegionBuilder(const Region& clip) : clip_(clip) {}
    void row(LONG y, const std::vector<Span>& spans) override {
        ClipSpans(clip_, y, spans, clipped_);
        if (!clipped_.empty()) region.appendRow(y, clipped_);
    }
    Region region;

private:
    const Region& clip_;
    std::vector<Span> clipped_;
};

RECTL SurfaceBounds(const SURFOBJ* pso) { return RECTL{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy}; }

}  // namespace

// Gives op the surface's own bits, or a temporary copy of area that is written back afterwards. In
// the direct case op sees the whole surface, so it must keep to area itself. If area misses a
// surface without bits, that counts as success and op is not called.
BOOL WithRaster(SURFOBJ* pso, const RECTL& area, const std::function<BOOL(const Raster&)>& op) {
    Raster r;
    if (RasterOf(pso, r)) return op(r);
    RECTL rc;
    if (!pso || pso->sizlBitmap.cx <= 0 || pso->sizlBitmap.cy <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!Intersect(Ordered(area), SurfaceBounds(pso), rc)) return TRUE;
    Device* dev = DeviceOfSurface(pso);
    auto copy = dev ? DrvFn<PFN_DrvCopyBits>(dev->find(INDEX_DrvCopyBits)) : nullptr;
    if (!copy) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    ULONG fmt = FormatBpp(pso->iBitmapFormat) ? pso->iBitmapFormat : BMF_24BPP;
    TempSurface tmp(SIZEL{rc.right - rc.left, rc.bottom - rc.top}, fmt, PaletteOfSurface(pso), pso->hdev);
    if (!tmp) return FALSE;
    RECTL whole{0, 0, rc.right - rc.left, rc.bottom - rc.top};
    POINTL from{rc.left, rc.top};
    // A failed read back does not end the drawing: the copy starts from this fill instead, which
    // is then written out wherever op paints nothing.
    if (!copy(tmp.so, pso, nullptr, nullptr, &whole, &from)) EngEraseSurface(tmp.so, &whole, 0xFFFFFFFF);
    Raster tr;
    if (!RasterOf(tmp.so, tr)) return FALSE;
    // The copy keeps surface coordinates: with rc.left at 100, RowOp finds pixel 103 in column 3
    // of the bitmap.
    tr.x0 = rc.left;
    tr.y0 = rc.top;
    if (!op(tr)) return FALSE;
    POINTL zero{0, 0};
    return copy(pso, tmp.so, nullptr, nullptr, &rc, &zero);
}

// produce may emit more than the rectangle it is given, since both sinks clip the rows they
// receive. It runs at most once, and not at all when the clip leaves nothing to paint.
BOOL PaintShape(SURFOBJ* pso, const CLIPOBJ* pco, BRUSHOBJ* pbo, const POINTL* pptlBrushOrg, MIX mix,
                const RECTL& bounds, const std::function<void(SpanSink&, const RECTL&)>& produce) {
    if (!pso) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    uint8_t fg = MixFg(mix), bg = MixBg(mix);
    if (fg == 0xAA && bg == 0xAA) return TRUE;   // R2_NOP
    Raster r;
    if (RasterOf(pso, r)) {
        RECTL lim;
        if (!Intersect(Ordered(bounds), r.bounds(), lim)) return TRUE;
        Region clip = EffectiveClip(pco, lim);
        if (clip.empty()) return TRUE;
        BrushPainter brush(pbo, r, pptlBrushOrg);
        if (!brush.ok()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        SpanPainter painter(r, clip, brush, fg, bg);
        produce(painter, clip.bounds());
        return TRUE;
    }
    // A device surface: the driver paints rectangles of the shape.
    RECTL lim;
    if (!Intersect(Ordered(bounds), SurfaceBounds(pso), lim)) return TRUE;
    Region clip = EffectiveClip(pco, lim);
    if (clip.empty()) return TRUE;
    Device* dev = DeviceOfSurface(pso);
    // A driver function counts only if the surface hooks it; without the hook the shape goes
    // through WithRaster below.
    auto blt = dev && (SurfaceHooks(pso) & HOOK_BITBLT) ? DrvFn<PFN_DrvBitBlt>(dev->find(INDEX_DrvBitBlt))
                                                         : nullptr;
    if (blt) {
        RegionBuilder builder(clip);
        produce(builder, clip.bounds());
        ROP4 rop4 = static_cast<ROP4>(fg) | (static_cast<ROP4>(fg) << 8);
        POINTL org = pptlBrushOrg ? *pptlBrushOrg : POINTL{0, 0};
        BOOL ok = TRUE;
        for (RECTL rc : builder.region.rects(CD_RIGHTDOWN)) {
            if (!blt(pso, nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, pbo, &org, rop4)) ok = FALSE;
        }
        return ok;
    }
    return WithRaster(pso, clip.bounds(), [&](const Raster& tr) -> BOOL {
        BrushPainter brush(pbo, tr, pptlBrushOrg);
        if (!brush.ok()) return FALSE;
        Region local = clip.intersect(tr.bounds());
        SpanPainter painter(tr, local, brush, fg, bg);
        produce(painter, local.bounds());
        return TRUE;
    });
}

}  // namespace rx::gdi
