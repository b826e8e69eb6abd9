/*
 * Pins what the feature switches answer in this build. One table drives the three lookup
 * functions, which share a signature and so can be called through one pointer, and a second test
 * holds the compile-time constants to the run-time answers.
 */
#include <gtest/gtest.h>

#include "settings/features.h"

namespace {

TEST(SettingsFeatures, SwitchesOfFeaturesGroupsAndKeys) {
    struct Case {
        LONG (*fn)(WORD);
        WORD arg;
        LONG expected;
    };
    // Numbers such as 0 and 1234 answer 0, just like a switched-off feature.
    const Case cases[] = {
        {IsFeatureEnabled, 4097, 1}, {IsFeatureEnabled, 4098, 1}, {IsFeatureEnabled, 4099, 1},
        {IsFeatureEnabled, 4100, 1}, {IsFeatureEnabled, 4101, 0}, {IsFeatureEnabled, 8198, 1},
        {IsFeatureEnabled, 1234, 0}, {IsFeatureEnabled, 0, 0},
        {IsSettingGroupEnabled, 1, 1}, {IsSettingGroupEnabled, 6, 0}, {IsSettingGroupEnabled, 7, 0},
        {IsSettingGroupEnabled, 8, 1}, {IsSettingGroupEnabled, 9, 0},
        {lGetFeatureSwitch, 1, 1}, {lGetFeatureSwitch, 6, 0}, {lGetFeatureSwitch, 7, 1},
        {lGetFeatureSwitch, 0, 0}, {lGetFeatureSwitch, 8, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.fn(c.arg), c.expected) << "argument " << c.arg;
}

TEST(SettingsFeatures, BuildTimeSwitchesAgreeWithTheTable) {
    static_assert(lFeatureSwitchOf(6) == 0 && lFeatureSwitchOf(2) == 1);
    // Comparing with 0 turns the LONG into a truth value first.
    EXPECT_EQ(kFeatureFaxCover, IsFeatureEnabled(RV_FEATURE_FAXCOVER) != 0);
    EXPECT_EQ(kFeatureUserPaper, IsFeatureEnabled(RV_FEATURE_USERPAPER) != 0);
}

}  // namespace
