// Tone ramps of the Density preview: for the levels +1 and -1 to -5 a
// 256-entry table that maps an 8-bit grey value (0 black, 255 white) to the
// value it takes at that level; level 0 and every level outside -5 to +1 is
// the identity. Constant data shared by every user.
#pragma once

#include "rx/wintypes.h"

#define DENSITY_RAMP_COUNT 6
#define DENSITY_RAMP_SIZE 256

// The ramps of the levels +1, -1, -2, -3, -4, -5, in that order.
extern const BYTE DensityPreviewRamps[DENSITY_RAMP_COUNT][DENSITY_RAMP_SIZE];

// The ramp of a Density level, or null for the identity (level 0 and every
// level outside -5 to +1).
const BYTE* pGetDensityRamp(LONG lLevel);
// Entry g of the level's ramp (g itself for the identity).
BYTE bDensityRampValue(LONG lLevel, BYTE g);
// The 256-byte lookup a user builds once per picture.
void vBuildDensityLookup(LONG lLevel, BYTE* pLookup256);
// Replaces every byte of a grey plane through the level's lookup.
void vApplyDensityRamp(LONG lLevel, BYTE* pGrey, SIZE_T cb);
