// Feature switches.
#include "settings/features.h"

// Each hands its query to a shared lookup, two of them with a map table.
LONG lGetFeatureSwitch(WORD wKey) { return lFeatureSwitchOf(wKey); }
LONG IsFeatureEnabled(WORD wFeatureId) { return lMappedSwitchOf(g_FeatureIdKeyMap, wFeatureId); }
LONG IsSettingGroupEnabled(WORD wGroup) { return lMappedSwitchOf(g_SettingGroupKeyMap, wGroup); }
