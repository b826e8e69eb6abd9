/*
 * Checks the density ramps, 256-entry tables from byte to byte, against their formulas, against
 * fixed sample rows and through the functions that apply them. Level 1 lowers values, levels -1 to
 * -5 raise them, and the other levels tried give the identity. Rule() calculates the values
 * separately, so a changed curve has to be changed here too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "settings/toneramp.h"

namespace {

constexpr LONG kLevels[] = {1, -1, -2, -3, -4, -5};

// The rule of each ramp, evaluated in double precision and rounded down.
int Rule(LONG level, int i) {
    auto down = [](double v) { return static_cast<int>(std::floor(v)); };
    // A power of 0 is 0, which would leave entry 0 of levels -3 to -5 at 0; with 1 it equals entry
    // 1, such as 34 for level -3.
    int j = i == 0 ? 1 : i;
    // min and max stop a curve at the identity: for level 1 at 224 the formula gives about 228.9,
    // and min returns 224.
    switch (level) {
    case 1: return i == 0 ? 0 : std::min(i, down(0.095127 * std::pow(i, 1.43871)));
    case -1: return i <= 105 ? down(45.5176 + 0.8332 * i) : std::max(i, down(5.4581 * std::pow(i, 0.68595)));
    case -2: return i <= 84 ? down(75.196 + 0.748 * i) : std::max(i, down(16.5534 * std::pow(i, 0.4785)));
    case -3: return std::max(i, down(34.2843 * std::pow(j, 0.34512)));
    case -4: return std::max(i, down(58.0208 * std::pow(j, 0.2524)));
    default: return std::max(i, down(110.627 * std::pow(j, 0.13225)));
    }
}

TEST(SettingsToneRamp, TablesHoldTheRulesValues) {
    for (LONG level : kLevels)
        for (int g = 0; g < 256; ++g)
            ASSERT_EQ(bDensityRampValue(level, static_cast<BYTE>(g)), Rule(level, g)) << level << " " << g;
}

TEST(SettingsToneRamp, TellingRows) {
    const int columns[] = {0, 1, 2, 4, 8, 16, 32, 64, 96, 128, 160, 192, 208, 224, 255};
    struct Row {
        LONG level;
        int knee;
        int values[15];
    };
    const Row rows[] = {
        {1, 214, {0, 0, 0, 0, 1, 5, 13, 37, 67, 102, 141, 183, 205, 224, 255}},
        {-1, 220, {45, 46, 47, 48, 52, 58, 72, 98, 125, 152, 177, 201, 212, 224, 255}},
        {-2, 216, {75, 75, 76, 78, 81, 87, 99, 123, 147, 168, 187, 204, 212, 224, 255}},
        {-3, 220, {34, 34, 43, 55, 70, 89, 113, 144, 165, 182, 197, 210, 216, 224, 255}},
        {-4, 228, {58, 58, 69, 82, 98, 116, 139, 165, 183, 197, 208, 218, 223, 227, 255}},
        {-5, 226, {110, 110, 121, 132, 145, 159, 174, 191, 202, 210, 216, 221, 224, 226, 255}},
    };
    for (const Row& r : rows) {
        const BYTE* ramp = pGetDensityRamp(r.level);
        ASSERT_NE(ramp, nullptr);
        for (int c = 0; c < 15; ++c) EXPECT_EQ(ramp[columns[c]], r.values[c]) << r.level << " at " << columns[c];
        // The knee: the first index from which every entry is its index.
        int knee = 256;
        while (knee > 0 && ramp[knee - 1] == knee - 1) --knee;
        // The scan ran down from 255, so an early match such as entry 0 of level 1, which is 0, is
        // not taken for the knee.
        EXPECT_EQ(knee, r.knee) << r.level;
        for (int g = 1; g < 256; ++g) EXPECT_LE(ramp[g - 1], ramp[g]) << r.level << " at " << g;
        for (int g = 0; g < 256; ++g) {
            if (r.level > 0)
                EXPECT_LE(ramp[g], g);
            else
                EXPECT_GE(ramp[g], g);
        }
    }
    for (int g = 0; g <= 5; ++g) EXPECT_EQ(bDensityRampValue(1, static_cast<BYTE>(g)), 0);
}

TEST(SettingsToneRamp, IdentityOutsideTheLevels) {
    for (LONG level : {0L, 2L, -6L, 100L, -100L}) {
        // A null ramp stands for the identity, so a direct caller has to test for it; the lookup
        // table is filled either way.
        EXPECT_EQ(pGetDensityRamp(level), nullptr);
        BYTE lut[256];
        vBuildDensityLookup(level, lut);
        for (int g = 0; g < 256; ++g) EXPECT_EQ(lut[g], g);
    }
}

TEST(SettingsToneRamp, LookupAndPlaneUseTheRamp) {
    BYTE lut[256];
    vBuildDensityLookup(-5, lut);
    EXPECT_EQ(lut[0], 110);
    EXPECT_EQ(lut[224], 226);
    std::vector<BYTE> plane = {0, 128, 224, 255};
    vApplyDensityRamp(-4, plane.data(), plane.size());
    EXPECT_EQ(plane, (std::vector<BYTE>{58, 197, 227, 255}));
    vApplyDensityRamp(0, plane.data(), plane.size());
    EXPECT_EQ(plane, (std::vector<BYTE>{58, 197, 227, 255}));
}

TEST(SettingsToneRamp, LighteningLevelsAreNotOrderedEverywhere) {
    auto v = [](LONG level, int g) { return static_cast<int>(bDensityRampValue(level, static_cast<BYTE>(g))); };
    // A lower level number does not give a higher value everywhere: at 0, level -3 has 34, but -2
    // has 75 and -1 has 45.
    for (int g = 0; g <= 13; ++g) EXPECT_LT(v(-3, g), v(-2, g)) << g;
    EXPECT_GE(v(-3, 14), v(-2, 14));
    for (int g = 0; g <= 2; ++g) EXPECT_LT(v(-3, g), v(-1, g)) << g;
    for (int g = 0; g <= 3; ++g) EXPECT_LT(v(-4, g), v(-2, g)) << g;
    int darker21 = 0, darker54 = 0;
    // Level -2 meets the identity at 216 and level -1 only at 220, so -2 is lower in between. The
    // one tie among the eight entries is at 213, where both give 215.
    for (int g = 212; g <= 219; ++g) darker21 += v(-2, g) < v(-1, g);
    for (int g = 219; g <= 227; ++g) darker54 += v(-5, g) < v(-4, g);
    EXPECT_EQ(darker21, 7);
    EXPECT_EQ(darker54, 8);
}

}  // namespace
