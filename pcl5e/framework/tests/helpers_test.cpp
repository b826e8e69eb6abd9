// The small helpers both renderers call: rectangles and mixes, lengths and
// angles, code pages and gray levels.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "renderfw/renderfw.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"

namespace {

// Runs the helpers over small tables of inputs with known results, choosing edge values such as
// the LONG limits, zero legs, touching rectangles and null pointers. The cases share no state, and
// Halve stands in for a renderer's colour mapping in the gray test.
TEST(RenderFwMeasures, HipotIsTheIntegerSquareRootOfA64BitSum) {
    struct Case {
        LONG a, b, want;
    } cases[] = {{100, 100, 141}, {3, 4, 5}, {0, -7, 7}, {-9, 0, 9}, {65536, 65536, 92681},
                 {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}, {-0x7FFFFFFF - 1, 0, 0x7FFFFFFF}, {1, 1, 1}};
    for (const Case& c : cases) EXPECT_EQ(iHipot(c.a, c.b), c.want) << c.a << "," << c.b;
}

TEST(RenderFwMeasures, AnglesInTenthsOfADegree) {
    // Device y points down: (x, -y) is counter-clockwise.
    struct Case {
        LONG x, y, want;
    } cases[] = {{10000, 0, 0}, {0, -10000, 900}, {-10000, 0, 1800}, {0, 10000, 2700}, {10000, -10000, 450},
                 {0, 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(grad_to_theta10(c.x, c.y), c.want) << c.x << "," << c.y;
    // 30 degrees within a tenth.
    LONG a = grad_to_theta10(LONG(std::lround(10000 * std::cos(M_PI / 6))), -5000);
    // The integer steps round down: 5000 over 8660 gives 5773, which interpolates to 299, hence
    // the tolerance of 1.
    EXPECT_NEAR(a, 300, 1);
    EXPECT_EQ(gradient10000(3, 1), 3333);
    // Takes the coarsest band of gradient10000, where the division comes before the scaling.
    EXPECT_EQ(gradient10000(1000000, 500000000), 5000000);
    EXPECT_EQ(gradient10000(0, 5), 0);
}

TEST(RenderFwHelpers, RectanglesAndMixes) {
    struct Case {
        RECTL a, b;
        BOOL overlap;
        RECTL want;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 2, 20, 8}, TRUE, {5, 2, 10, 8}},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, FALSE, {0, 0, 0, 0}},   // touching edges share no pixel
        {{0, 0, 10, 10}, {3, 3, 3, 9}, FALSE, {0, 0, 0, 0}},      // empty
    };
    for (const Case& c : cases) {
        // Starts as non-zero so that the zeroing of an empty result shows.
        RECTL r{1, 1, 1, 1};
        EXPECT_EQ(sub_IntersectRect(&r, &c.a, &c.b), c.overlap);
        EXPECT_EQ(r.left, c.want.left);
        EXPECT_EQ(r.top, c.want.top);
        EXPECT_EQ(r.right, c.want.right);
        EXPECT_EQ(r.bottom, c.want.bottom);
    }
    RECTL r{};
    EXPECT_FALSE(sub_IntersectRect(&r, nullptr, &r));
    EXPECT_TRUE(MixUseDestination(0x0707));
    // Low byte 0x0D is R2_COPYPEN, and 0x04 below is R2_NOTCOPYPEN.
    EXPECT_FALSE(MixUseDestination(0x0D0D));
    EXPECT_FALSE(MixUseDestination(0x0404));
}

TEST(RenderFwHelpers, CodePageOfAString) {
    WCHAR symbol[] = {0xF041, 0};
    STROBJ so{};
    so.cGlyphs = 1;
    so.pwszOrg = symbol;
    EXPECT_EQ(HVGetCodePage(&so), 42u);
    // With no string object the system code page must come back.
    EXPECT_EQ(HVGetCodePage(nullptr), GetACP());
}

BOOL Halve(FRONTPDEV*, ULONG* pul, ULONG c, ULONG_PTR) {
    // The mask clears the bit that the shift moves from one channel into the top of the next.
    for (ULONG i = 0; i < c; ++i) pul[i] = (pul[i] >> 1) & 0x7F7F7F;
    return TRUE;
}

TEST(RenderFwHelpers, GrayThroughTheColourMapping) {
    EXPECT_EQ(GrayScaleEX(255, 255, 255, nullptr, nullptr), 255);
    EXPECT_EQ(GrayScaleEX(255, 0, 0, nullptr, nullptr), 76);
    // 255 * 11 / 100 is 28.05, cut to 28.
    EXPECT_EQ(GrayScaleEX(0, 0, 255, nullptr, nullptr), 28);
    // Passes only if the gray level is taken after the mapping: 200 is halved to 100 in each
    // channel.
    EXPECT_EQ(GrayScaleEX(200, 200, 200, Halve, nullptr), 100);
}

}  // namespace
