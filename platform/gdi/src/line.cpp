// EngLineTo: one cosmetic, solid line from (x1, y1) up to, not including,
// (x2, y2), inside the clip and the bounds rectangle.
#include <algorithm>

#include "objects.h"
#include "rx/winbase.h"

using namespace rx::gdi;

BOOL EngLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL* prclBounds,
               MIX mix) {
    // Coordinates below 2^26 stay below 2^30 once multiplied by 16 for the 28.4 fixed-point path,
    // so they fit in 32 bits.
    constexpr LONG kLimit = 1 << 26;
    if (!pso || std::max({std::abs(x1), std::abs(y1), std::abs(x2), std::abs(y2)}) >= kLimit) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    PathPtr path = CreatePath();
    POINTFIX end{x2 * 16, y2 * 16};
    PATHOBJ_bMoveTo(path.get(), POINTFIX{x1 * 16, y1 * 16});
    PATHOBJ_bPolyLineTo(path.get(), &end, 1);
    Path* p = FindPath(path.get());
    // Right and bottom are exclusive, so + 2 leaves the same one-pixel margin that - 1 leaves at
    // left and top.
    RECTL bounds{std::min(x1, x2) - 1, std::min(y1, y2) - 1, std::max(x1, x2) + 2, std::max(y1, y2) + 2};
    if (prclBounds) {
        RECTL b = Ordered(*prclBounds);
        // The caller's rectangle counts its right and bottom pixels as inside. An empty
        // intersection is a success with nothing drawn.
        b.right += 1;
        b.bottom += 1;
        if (!Intersect(bounds, b, bounds)) return TRUE;
    }
    StrokeStyle st;
    return PaintShape(pso, pco, pbo, nullptr, mix, bounds, [&](SpanSink& sink, const RECTL& limit) {
        RasterizeStroke(*p, st, limit, sink);
    });
}
