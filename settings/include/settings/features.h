// Build-time feature switches of the printer family.
//
// A FEATURESWITCH row is a key (1 to 7) and eight switch columns, one per
// build of the family; this library reads the fourth. The table ends with a
// row whose key is 0. The optional list features (InterSheet, Form,
// WaterMark, FontSubTbl, fax cover sheet data, user papers) and the groups of
// settings-file items are switched through two maps that lead to a key.
// Everything here is constant and evaluated at compile time where used so.
#pragma once

#include "rx/wintypes.h"

struct FEATURESWITCH {
    DWORD dwKey;
    DWORD adwSwitch[8];
};

struct FEATUREKEYPAIR {  // ended by a pair whose first value is 0
    WORD wFrom;
    WORD wKey;
};

// The column of FEATURESWITCH::adwSwitch this build reads (the fourth).
#define RV_FEATURE_SWITCH_COLUMN 3

// Feature ids of the optional lists.
#define RV_FEATURE_INTERSHEET 4097
#define RV_FEATURE_FORM 4098
#define RV_FEATURE_WATERMARK 4099
#define RV_FEATURE_FONTSUBST 4100
#define RV_FEATURE_FAXCOVER 4101
#define RV_FEATURE_USERPAPER 8198

// A test build of the printer-interface library turns the fax cover sheet
// data on with -DRX_FEATURE_FAXCOVER_TEST=1; every deliverable has it off.
#ifndef RX_FEATURE_FAXCOVER_TEST
#define RX_FEATURE_FAXCOVER_TEST 0
#endif

inline constexpr FEATURESWITCH g_FeatureSwitchTable[] = {
    {1, {1, 1, 1, 1, 1, 1, 1, 1}},  // settings-file group 1
    {2, {1, 1, 1, 1, 1, 1, 1, 1}},  // InterSheet lists, group 2
    {3, {1, 1, 1, 1, 1, 1, 1, 1}},  // Form (overlay) lists, group 3
    {4, {1, 1, 1, 1, 1, 1, 1, 1}},  // WaterMark lists, group 4
    {5, {1, 1, 1, 1, 1, 1, 1, 1}},  // FontSubTbl lists, group 5
    {6, {1, 0, 1, RX_FEATURE_FAXCOVER_TEST, 0, 1, 1, 1}},  // fax cover sheet data, groups 6 and 7
    {7, {1, 1, 1, 1, 1, 1, 1, 1}},  // user paper sizes, group 8
    {0, {0, 0, 0, 0, 0, 0, 0, 0}},
};

inline constexpr FEATUREKEYPAIR g_FeatureIdKeyMap[] = {
    {RV_FEATURE_INTERSHEET, 2}, {RV_FEATURE_FORM, 3},     {RV_FEATURE_WATERMARK, 4},
    {RV_FEATURE_FONTSUBST, 5},  {RV_FEATURE_FAXCOVER, 6}, {RV_FEATURE_USERPAPER, 7},
    {0, 0},
};

inline constexpr FEATUREKEYPAIR g_SettingGroupKeyMap[] = {
    {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 6}, {8, 7}, {0, 0},
};

constexpr LONG lFeatureSwitchOf(WORD wKey) {
    for (const FEATURESWITCH* p = g_FeatureSwitchTable; p->dwKey != 0; ++p)
        if (p->dwKey == wKey) return static_cast<LONG>(p->adwSwitch[RV_FEATURE_SWITCH_COLUMN]);
    return 0;
}

constexpr LONG lMappedSwitchOf(const FEATUREKEYPAIR* map, WORD wFrom) {
    for (const FEATUREKEYPAIR* p = map; p->wFrom != 0; ++p)
        if (p->wFrom == wFrom) return lFeatureSwitchOf(p->wKey);
    return 0;
}

// Compile-time switches of the optional features of this build.
inline constexpr bool kFeatureInterSheet = lMappedSwitchOf(g_FeatureIdKeyMap, RV_FEATURE_INTERSHEET) != 0;
inline constexpr bool kFeatureForm = lMappedSwitchOf(g_FeatureIdKeyMap, RV_FEATURE_FORM) != 0;
inline constexpr bool kFeatureWaterMark = lMappedSwitchOf(g_FeatureIdKeyMap, RV_FEATURE_WATERMARK) != 0;
inline constexpr bool kFeatureFontSubst = lMappedSwitchOf(g_FeatureIdKeyMap, RV_FEATURE_FONTSUBST) != 0;
inline constexpr bool kFeatureFaxCover = lMappedSwitchOf(g_FeatureIdKeyMap, RV_FEATURE_FAXCOVER) != 0;
inline constexpr bool kFeatureUserPaper = lMappedSwitchOf(g_FeatureIdKeyMap, RV_FEATURE_USERPAPER) != 0;

static_assert(kFeatureInterSheet && kFeatureForm && kFeatureWaterMark && kFeatureFontSubst && kFeatureUserPaper);
static_assert(RX_FEATURE_FAXCOVER_TEST || !kFeatureFaxCover, "fax cover sheet data is switched off in this build");

// Switch value of a FeatureId (0 for an id not in the map).
LONG IsFeatureEnabled(WORD wFeatureId);
// Switch value of a settings-file item group (0 for a group not in the map).
LONG IsSettingGroupEnabled(WORD wGroup);
// Switch value of a key (0 for a key not in the table).
LONG lGetFeatureSwitch(WORD wKey);
