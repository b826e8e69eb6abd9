// Step tables of a stretched raster transfer: for each destination column
// (or row) how many source columns (rows) belong to it, 0 meaning that it
// repeats the previous one. Walking a table: start with the count of entry
// 0 at source index 0 (of the piece); at each later entry that is not 0
// add the current count to the source index and take the entry as the new
// count.
//
// Tables hold STRETCH_STEP_ENTRIES entries of 32 bits, so a reduction may
// put any number of source pixels on one destination pixel. A destination
// longer than STRETCH_PIECE_MAX pixels is split into pieces, each with its
// own table and the source range it shows; the pieces together show
// exactly what one table over the whole destination would.
#pragma once

#include "rx/wintypes.h"

#define STRETCH_STEP_ENTRIES 65536u
#define STRETCH_PIECE_MAX 65534
#define STRETCH_STEP_END 0xFFFFFFFFu  // after the last entry of a piece

// One piece along an axis: destination indices jFirst .. jFirst + cDst - 1
// show source indices kFirst .. kFirst + cSrc - 1.
struct STRETCHPIECE {
    LONG jFirst;
    LONG cDst;
    LONG kFirst;
    LONG cSrc;
};

// The source index that destination index j shows when cSrc source pixels
// are stretched onto cDst (both at least 1; an empty extent counts as 1).
LONG StretchSourceIndex(LONG cDst, LONG cSrc, LONG j);
// Splits an axis into pieces of at most STRETCH_PIECE_MAX destination
// pixels; returns the number of pieces (written up to cMax of them), 0 for
// bad arguments.
ULONG SplitStretchAxis(LONG cDst, LONG cSrc, STRETCHPIECE* pPieces, ULONG cMax);
// Fills the step table of one piece (cDst + 2 entries at most
// STRETCH_STEP_ENTRIES); FALSE for a piece that does not fit.
BOOL BuildStretchSteps(DWORD* pdwSteps, ULONG cEntries, const STRETCHPIECE* pPiece, LONG cDst, LONG cSrc);
