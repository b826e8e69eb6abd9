// Step tables of stretched transfers: pieces of at most 65,534 pixels whose
// walks show the same source pixels as one table over the whole axis, for
// any ratio.
#include <vector>

#include <gtest/gtest.h>

#include "raster/stretchmap.h"

namespace {

// The source index each destination index shows, by the plain rule: count
// the source pixels of every destination pixel, then walk those counts.
std::vector<LONG> Walk(LONG d, LONG s) {
    // The product k * d is formed in 64 bits, since 200000 by 200000 would not fit a LONG. For d =
    // 4 and s = 2 the counts are 1, 0, 1, 0 and the walk shows 0, 0, 1, 1; for d = 2 and s = 4
    // they are 2, 2 and it shows 0, 2.
    std::vector<uint64_t> counts(static_cast<size_t>(d) + 2, 0);
    for (int64_t k = 0; k < s; ++k) ++counts[static_cast<size_t>(k * d / s)];
    std::vector<LONG> shown(static_cast<size_t>(d));
    int64_t index = 0, count = static_cast<int64_t>(counts[0]);
    shown[0] = 0;
    for (LONG j = 1; j < d; ++j) {
        // A zero count means that this destination pixel repeats the one before, so the index
        // moves only at a nonzero count, and then by the previous count.
        if (counts[j] != 0) {
            index += count;
            count = static_cast<int64_t>(counts[j]);
        }
        shown[j] = static_cast<LONG>(index);
    }
    return shown;
}

}  // namespace

TEST(StretchMap, PiecesShowWhatOneTableWould) {
    struct {
        LONG d, s;
    } axes[] = {{4, 2}, {2, 4}, {1, 1}, {7, 3}, {3, 7}, {100, 70000}, {70000, 3}, {65534, 65534}, {65535, 10},
                {131069, 131070}, {200000, 7}, {7, 200000}, {150000, 149999}, {1, 300000}};
    std::vector<DWORD> steps(STRETCH_STEP_ENTRIES);
    for (auto a : axes) {
        SCOPED_TRACE(testing::Message() << a.d << " from " << a.s);
        std::vector<LONG> want = Walk(a.d, a.s);
        // Long axes are only sampled here: 200000 pixels are checked at every 201st.
        for (LONG j = 0; j < a.d; j += 1 + a.d / 1000) ASSERT_EQ(StretchSourceIndex(a.d, a.s, j), want[j]) << j;
        std::vector<STRETCHPIECE> pieces(8);
        ULONG n = SplitStretchAxis(a.d, a.s, pieces.data(), 8);
        ASSERT_GE(n, 1u);
        ASSERT_LE(n, 8u);
        LONG covered = 0;
        for (ULONG p = 0; p < n; ++p) {
            const STRETCHPIECE& pc = pieces[p];
            ASSERT_EQ(pc.jFirst, covered);
            ASSERT_LE(pc.cDst, STRETCH_PIECE_MAX);
            covered += pc.cDst;
            ASSERT_TRUE(BuildStretchSteps(steps.data(), STRETCH_STEP_ENTRIES, &pc, a.d, a.s));
            EXPECT_EQ(steps[pc.cDst + 1], STRETCH_STEP_END);
            // A piece may begin inside a run of repeated pixels, so its first step must still be
            // positive: it is what carries the walk on from kFirst.
            int64_t index = pc.kFirst, count = steps[0];
            ASSERT_GT(count, 0);
            for (LONG i = 0; i < pc.cDst; ++i) {
                if (i > 0 && steps[i] != 0) {
                    index += count;
                    count = steps[i];
                }
                ASSERT_EQ(index, want[pc.jFirst + i]) << "piece " << p << " column " << i;
                ASSERT_LT(index, static_cast<int64_t>(pc.kFirst) + pc.cSrc);
            }
        }
        EXPECT_EQ(covered, a.d);
    }
}

TEST(StretchMap, RefusesTablesThatDoNotFit) {
    std::vector<DWORD> steps(16);
    STRETCHPIECE p{0, 15, 0, 15};
    EXPECT_FALSE(BuildStretchSteps(steps.data(), 16, &p, 15, 15));  // 15 + 2 entries
    p.cDst = 14;
    // A table takes cDst + 2 entries, so 14 columns just fill the 16.
    EXPECT_TRUE(BuildStretchSteps(steps.data(), 16, &p, 14, 14));
    // 10 + 14 goes beyond the 14 pixels of the axis, so this is refused although the table has
    // room.
    STRETCHPIECE past{10, 14, 0, 14};
    EXPECT_FALSE(BuildStretchSteps(steps.data(), 16, &past, 14, 14));
    EXPECT_FALSE(BuildStretchSteps(nullptr, 16, &p, 14, 14));
    // With no array to fill, the call still reports the number of pieces: 140000 pixels at 65,534
    // each need three.
    EXPECT_EQ(SplitStretchAxis(140000, 5, nullptr, 0), 3u);
}
