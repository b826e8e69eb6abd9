// The dither of the kernel renderer: an 8 x 8 cell, the pattern in the first
// byte of each of its eight 4-byte rows (the 2000/XP renderer fills a
// 32 x 32 cell from the same patterns).
#include "pclxl/xlruntime.h"
#include "pclxl/xlvector.h"

ULONG Raster_DitherColor(XLPDEV* pdev, ULONG, ULONG rgb, ULONG* pulCell) {
    const ULONG r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
    const ULONG gray = (5 * r + 9 * g + 2 * b) >> 4;
    if (gray == 0 || gray == 255 || !pulCell) return DCR_HALFTONE;
    const BYTE* pattern = GetDithPattern(pdev, gray / 4);
    auto* pb = reinterpret_cast<BYTE*>(pulCell);
    for (int row = 0; row < 8; ++row) pb[4 * row] = pattern[row];
    return DCR_DRIVER;
}
