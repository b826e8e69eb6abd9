// Step tables of stretched transfers, cut into pieces that fit a table.
//
// Source pixel k belongs to destination pixel floor(k x cDst / cSrc); a
// destination pixel shows the first source pixel of the last non-empty
// group at or before it. Everything is computed with 64-bit products, so
// neither the widths nor the ratio are limited by the tables.
#include "raster/stretchmap.h"

#include <algorithm>
#include <cstdint>

namespace {

inline int64_t Extent(LONG n) { return n < 1 ? 1 : n; }

// Group (destination index) of source index k.
inline int64_t GroupOf(int64_t k, int64_t d, int64_t s) { return k * d / s; }
// First source index of group g (g may be empty: then the next group's).
inline int64_t GroupStart(int64_t g, int64_t d, int64_t s) { return (g * s + d - 1) / d; }

}  // namespace

LONG StretchSourceIndex(LONG cDst, LONG cSrc, LONG j) {
    const int64_t d = Extent(cDst), s = Extent(cSrc);
    if (j < 0) j = 0;
    if (j >= d) j = static_cast<LONG>(d - 1);
    // The last source index whose group is at most j, then its group's start.
    int64_t last = std::min<int64_t>(s - 1, ((j + 1) * s + d - 1) / d - 1);
    return static_cast<LONG>(GroupStart(GroupOf(last, d, s), d, s));
}

ULONG SplitStretchAxis(LONG cDst, LONG cSrc, STRETCHPIECE* pPieces, ULONG cMax) {
    const int64_t d = Extent(cDst), s = Extent(cSrc);
    const ULONG n = static_cast<ULONG>((d + STRETCH_PIECE_MAX - 1) / STRETCH_PIECE_MAX);
    for (ULONG i = 0; i < n && i < cMax && pPieces; ++i) {
        STRETCHPIECE& p = pPieces[i];
        p.jFirst = static_cast<LONG>(static_cast<int64_t>(i) * STRETCH_PIECE_MAX);
        p.cDst = static_cast<LONG>(std::min<int64_t>(STRETCH_PIECE_MAX, d - p.jFirst));
        p.kFirst = StretchSourceIndex(static_cast<LONG>(d), static_cast<LONG>(s), p.jFirst);
        LONG kLast = StretchSourceIndex(static_cast<LONG>(d), static_cast<LONG>(s), p.jFirst + p.cDst - 1);
        // The piece's source runs to the end of the group its last pixel shows.
        int64_t g = GroupOf(kLast, d, s);
        int64_t end = std::min<int64_t>(s, GroupStart(g + 1, d, s));
        p.cSrc = static_cast<LONG>(end - p.kFirst);
    }
    return n;
}

BOOL BuildStretchSteps(DWORD* pdwSteps, ULONG cEntries, const STRETCHPIECE* pPiece, LONG cDst, LONG cSrc) {
    if (!pdwSteps || !pPiece || pPiece->cDst < 1 || static_cast<uint64_t>(pPiece->cDst) + 2 > cEntries) return FALSE;
    const int64_t d = Extent(cDst), s = Extent(cSrc);
    const int64_t j0 = pPiece->jFirst, n = pPiece->cDst;
    if (j0 < 0 || j0 + n > d) return FALSE;
    for (int64_t i = 0; i <= n + 1; ++i) pdwSteps[i] = 0;
    // Entry i: the size of group j0 + i, except that entry 0 is the size
    // of the group shown at j0 (which may start before the piece).
    for (int64_t i = 0; i < n; ++i) {
        const int64_t j = j0 + i;
        int64_t first = GroupStart(j, d, s), next = std::min<int64_t>(s, GroupStart(j + 1, d, s));
        if (i == 0) {
            first = pPiece->kFirst;
            next = std::min<int64_t>(s, GroupStart(GroupOf(first, d, s) + 1, d, s));
        }
        pdwSteps[i] = next > first ? static_cast<DWORD>(next - first) : 0;
    }
    pdwSteps[n + 1] = STRETCH_STEP_END;
    return TRUE;
}
