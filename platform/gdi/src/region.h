// Regions of device pixels: horizontal bands, each with sorted disjoint
// spans; bands with equal spans that touch are merged. Used by clip objects
// and, later, by the device context's clipping regions.
#pragma once

#include <cstdint>
#include <vector>

#include "rx/winddi.h"

namespace rx::gdi {

struct Span {
    LONG left, right;  // [left, right)
    bool operator==(const Span&) const = default;
};

class RXAPI Region {
public:
    enum class Op { And, Or, Xor, Diff, Copy };

    struct Band {
        LONG top, bottom;
        std::vector<Span> spans;
    };

    Region() = default;
    explicit Region(const RECTL& r);
    static Region FromRects(const std::vector<RECTL>& rects);
    static Region Combine(const Region& a, const Region& b, Op op);

    bool empty() const { return bands_.empty(); }
    bool isRect() const { return bands_.size() == 1 && bands_[0].spans.size() == 1; }
    RECTL bounds() const { return bounds_; }
    size_t rectCount() const;
    bool contains(LONG x, LONG y) const;
    bool operator==(const Region& o) const;

    void offset(LONG dx, LONG dy);
    Region intersect(const RECTL& r) const;
    // Rectangles in the order of a CD_* direction.
    std::vector<RECTL> rects(ULONG direction = CD_RIGHTDOWN) const;
    // Spans of row y (empty when the row is outside the region).
    const std::vector<Span>* spansAt(LONG y) const;
    const std::vector<Band>& bands() const { return bands_; }

    // Building row by row, top to bottom: rows must be given in increasing y
    // with sorted, disjoint spans.
    void appendRow(LONG y, const std::vector<Span>& spans);
    void appendBand(LONG top, LONG bottom, const std::vector<Span>& spans);

private:
    void recomputeBounds();
    std::vector<Band> bands_;
    RECTL bounds_{0, 0, 0, 0};
};

}  // namespace rx::gdi
