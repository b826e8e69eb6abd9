/*
 * Keeps a pixel area as a list of horizontal bands, top to bottom, each with its spans left to
 * right, and does set algebra, clipping and lookup on that list. Combine cuts the plane at every
 * band edge of both operands, and CombineSpans does the same along x, so membership is constant
 * within one cell. Combine, intersect and the row builder add bands through appendBand, which
 * joins touching bands with equal spans; operator== relies on that merged form. The bounds are
 * stored beside the bands, so code that edits bands directly has to call recomputeBounds
 * afterwards.
 */
#include "region.h"

#include <algorithm>

namespace rx::gdi {

namespace {

// Combines two sorted, disjoint span lists.
std::vector<Span> CombineSpans(const std::vector<Span>& a, const std::vector<Span>& b, Region::Op op) {
    std::vector<Span> out;
    if (op == Region::Op::Copy) return a;
    // Every span edge of either list becomes a cut. Between two neighbouring cuts membership in a
    // and b cannot change, so one test at the left cut decides the whole piece. For a = [0,10) and
    // b = [5,15) the cuts are 0, 5, 10, 15; Xor keeps [0,5) and [10,15), And keeps [5,10).
    std::vector<LONG> xs;
    xs.reserve(2 * (a.size() + b.size()));
    for (const Span& s : a) { xs.push_back(s.left); xs.push_back(s.right); }
    for (const Span& s : b) { xs.push_back(s.left); xs.push_back(s.right); }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    // Both cursors only move forward, which works because the spans are sorted and x grows.
    size_t ia = 0, ib = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        LONG x = xs[i];
        while (ia < a.size() && a[ia].right <= x) ++ia;
        while (ib < b.size() && b[ib].right <= x) ++ib;
        bool inA = ia < a.size() && a[ia].left <= x;
        bool inB = ib < b.size() && b[ib].left <= x;
        bool in = false;
        switch (op) {
        case Region::Op::And: in = inA && inB; break;
        case Region::Op::Or: in = inA || inB; break;
        case Region::Op::Xor: in = inA != inB; break;
        case Region::Op::Diff: in = inA && !inB; break;
        case Region::Op::Copy: in = inA; break;
        }
        if (!in) continue;
        // Kept pieces that touch are joined, so Or of [0,5) and [5,9) gives the single span [0,9).
        if (!out.empty() && out.back().right == x) out.back().right = xs[i + 1];
        else out.push_back(Span{x, xs[i + 1]});
    }
    return out;
}

}  // namespace

Region::Region(const RECTL& r) {
    RECTL o = r;
    if (o.left > o.right) std::swap(o.left, o.right);
    if (o.top > o.bottom) std::swap(o.top, o.bottom);
    // A rectangle without width or height leaves no bands, and the bounds stay at zero.
    if (o.left < o.right && o.top < o.bottom) {
        bands_.push_back(Band{o.top, o.bottom, {Span{o.left, o.right}}});
        bounds_ = o;
    }
}

Region Region::FromRects(const std::vector<RECTL>& rects) {
    Region r;
    // Uniting one at a time lets the rectangles overlap, repeat or come in any order; empty ones
    // add nothing.
    for (const RECTL& rc : rects) r = Combine(r, Region(rc), Op::Or);
    return r;
}

Region Region::Combine(const Region& a, const Region& b, Op op) {
    if (op == Op::Copy) return a;
    // Same scheme as for spans, with band edges as cuts: bands [0,10) and [5,20) give the strips
    // [0,5), [5,10) and [10,20).
    std::vector<LONG> ys;
    for (const Band& band : a.bands_) { ys.push_back(band.top); ys.push_back(band.bottom); }
    for (const Band& band : b.bands_) { ys.push_back(band.top); ys.push_back(band.bottom); }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    Region out;
    // Stands in for an operand that has no band at this height, so that the other operand's spans
    // still go through the operation.
    static const std::vector<Span> kNone;
    size_t ia = 0, ib = 0;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        LONG y = ys[i];
        while (ia < a.bands_.size() && a.bands_[ia].bottom <= y) ++ia;
        while (ib < b.bands_.size() && b.bands_[ib].bottom <= y) ++ib;
        const std::vector<Span>& sa = (ia < a.bands_.size() && a.bands_[ia].top <= y) ? a.bands_[ia].spans : kNone;
        const std::vector<Span>& sb = (ib < b.bands_.size() && b.bands_[ib].top <= y) ? b.bands_[ib].spans : kNone;
        std::vector<Span> spans = CombineSpans(sa, sb, op);
        if (!spans.empty()) out.appendBand(y, ys[i + 1], spans);
    }
    out.recomputeBounds();
    return out;
}

size_t Region::rectCount() const {
    size_t n = 0;
    for (const Band& b : bands_) n += b.spans.size();
    return n;
}

bool Region::contains(LONG x, LONG y) const {
    const std::vector<Span>* s = spansAt(y);
    if (!s) return false;
    for (const Span& sp : *s) {
        // The spans are sorted, so once x lies left of one, no later span can hold it.
        if (x < sp.left) return false;
        if (x < sp.right) return true;
    }
    return false;
}

bool Region::operator==(const Region& o) const {
    if (bands_.size() != o.bands_.size()) return false;
    for (size_t i = 0; i < bands_.size(); ++i) {
        if (bands_[i].top != o.bands_[i].top || bands_[i].bottom != o.bands_[i].bottom ||
            bands_[i].spans != o.bands_[i].spans)
            return false;
    }
    return true;
}

void Region::offset(LONG dx, LONG dy) {
    for (Band& b : bands_) {
        b.top += dy;
        b.bottom += dy;
        for (Span& s : b.spans) { s.left += dx; s.right += dx; }
    }
    recomputeBounds();
}

Region Region::intersect(const RECTL& r) const {
    if (empty()) return Region();
    // A rectangle that covers the bounds cuts nothing off, so the region is copied as it is.
    if (r.left <= bounds_.left && r.top <= bounds_.top && r.right >= bounds_.right && r.bottom >= bounds_.bottom)
        return *this;
    Region out;
    for (const Band& b : bands_) {
        LONG top = std::max(b.top, r.top), bottom = std::min(b.bottom, r.bottom);
        if (top >= bottom) continue;
        std::vector<Span> spans;
        for (const Span& s : b.spans) {
            LONG l = std::max(s.left, r.left), rr = std::min(s.right, r.right);
            if (l < rr) spans.push_back(Span{l, rr});
        }
        // Clipping can make neighbours equal: touching bands with spans [0,10) and [0,20) both
        // become [0,8) under a rectangle from 0 to 8, and appendBand joins them.
        if (!spans.empty()) out.appendBand(top, bottom, spans);
    }
    out.recomputeBounds();
    return out;
}

std::vector<RECTL> Region::rects(ULONG direction) const {
    std::vector<RECTL> out;
    out.reserve(rectCount());
    // Band order and span order are chosen separately: the UP directions walk the bands from the
    // bottom, the LEFT ones walk each band's spans from the right.
    bool up = direction == CD_RIGHTUP || direction == CD_LEFTUP;
    bool left = direction == CD_LEFTDOWN || direction == CD_LEFTUP;
    auto emitBand = [&](const Band& b) {
        if (left) {
            for (auto it = b.spans.rbegin(); it != b.spans.rend(); ++it)
                out.push_back(RECTL{it->left, b.top, it->right, b.bottom});
        } else {
            for (const Span& s : b.spans) out.push_back(RECTL{s.left, b.top, s.right, b.bottom});
        }
    };
    if (up) {
        for (auto it = bands_.rbegin(); it != bands_.rend(); ++it) emitBand(*it);
    } else {
        for (const Band& b : bands_) emitBand(b);
    }
    return out;
}

const std::vector<Span>* Region::spansAt(LONG y) const {
    if (bands_.empty() || y < bounds_.top || y >= bounds_.bottom) return nullptr;
    // Finds the first band that ends below y. When y falls into a gap between bands that band
    // starts further down, hence the test of its top.
    auto it = std::upper_bound(bands_.begin(), bands_.end(), y,
                               [](LONG v, const Band& b) { return v < b.bottom; });
    if (it == bands_.end() || it->top > y) return nullptr;
    return &it->spans;
}

void Region::appendRow(LONG y, const std::vector<Span>& spans) { appendBand(y, y + 1, spans); }

void Region::appendBand(LONG top, LONG bottom, const std::vector<Span>& spans) {
    if (spans.empty() || top >= bottom) return;
    if (!bands_.empty() && bands_.back().bottom == top && bands_.back().spans == spans) {
        bands_.back().bottom = bottom;
    } else {
        bands_.push_back(Band{top, bottom, spans});
    }
    // Bounds grow as rows are added.
    const Band& b = bands_.back();
    // The test of the top tells a first band just pushed from a single band just extended, which
    // keeps its older top and only needs its bottom moved.
    if (bands_.size() == 1 && b.top == top) {
        bounds_ = RECTL{spans.front().left, b.top, spans.back().right, b.bottom};
    } else {
        bounds_.left = std::min(bounds_.left, spans.front().left);
        bounds_.right = std::max(bounds_.right, spans.back().right);
        bounds_.bottom = b.bottom;
    }
}

void Region::recomputeBounds() {
    if (bands_.empty()) {
        bounds_ = RECTL{0, 0, 0, 0};
        return;
    }
    // Bands are sorted, so the first and last give top and bottom, while left and right need a
    // pass over all. Each band must hold at least one span for front() and back() to be valid.
    bounds_.top = bands_.front().top;
    bounds_.bottom = bands_.back().bottom;
    bounds_.left = bands_.front().spans.front().left;
    bounds_.right = bands_.front().spans.back().right;
    for (const Band& b : bands_) {
        bounds_.left = std::min(bounds_.left, b.spans.front().left);
        bounds_.right = std::max(bounds_.right, b.spans.back().right);
    }
}

}  // namespace rx::gdi
