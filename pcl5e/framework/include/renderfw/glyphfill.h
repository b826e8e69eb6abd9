// A glyph outline drawn into a one-bit bitmap, for the bitmap characters
// both renderers send when the page is scaled.
#pragma once

#include <vector>

#include "rx/winddi.h"

// Draws the outline (28.4 device units) scaled by s / 10000 into a bitmap
// of cx x cy pixels whose top-left corner is the whole-pixel point (left,
// top) of the unscaled outline: rows top first, (cx + 7) / 8 bytes each,
// most significant bit leftmost, 1 = ink. The outline is filled with the
// winding rule at pixel centres and its edges are drawn one pixel wide.
// FALSE for a malformed path or a size of 0 or above 64 M pixels.
BOOL FillGlyphOutline(PATHOBJ* ppo, LONG left, LONG top, DWORD s, LONG cx, LONG cy, std::vector<BYTE>* pRows);
