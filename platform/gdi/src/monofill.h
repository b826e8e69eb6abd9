// Fills of paths with the pixels of Cairo's non-antialiased fill, without
// Cairo, so that a job whose engine-drawn shapes are fills (a clip region
// made from an ellipse, a filled polygon, a rectangle) never maps Cairo and
// the libraries it needs.
#pragma once

#include "objects.h"

namespace rx::gdi {

// Fills path (28.4 device units, winding or alternate by fillMode) over
// area, handing each row's covered runs to sink in row order, the way the
// band rasteriser over Cairo draws it in bands of bandRows rows: the same
// pixels. A path whose every segment is horizontal or vertical is filled as
// Cairo fills those (each point rounded to whole pixels, then the pixels
// whose centres it covers). Returns false, drawing nothing, for coordinates
// beyond Cairo's fixed point: those are left to Cairo.
bool MonoFill(const Path& path, FLONG fillMode, const RECTL& area, LONG bandRows, SpanSink& sink);

// Test hook: fills through Cairo even where MonoFill would draw them (the
// reference the tests compare MonoFill with).
RXAPI void UseCairoForFills(bool on);

}  // namespace rx::gdi
