// The engine's halftone: the threshold screens it dithers with (one per
// GDIINFO pattern size: clustered dots in cells of that size, or the
// dispersed 16 x 16 screen of the super-cell sizes), the colour adjustment
// applied before halftoning, and what a surface's device asks for.
#pragma once

#include <cstdint>
#include <vector>

#include "rx/winddi.h"
#include "rx/wingdi.h"

namespace rx::gdi {

// A threshold screen: a square tile of `period` pixels with one threshold in
// [0, levels) per pixel, repeated over the surface from the halftone origin.
// A pixel of luminance lum (0..255) is white when lum / 255 passes its
// threshold, so a flat tone covers the tile with lum / 255 of white.
//
// Clustered screens grow one round dot per cell of `cell` pixels: ink from
// the cell's centre outwards, paper from its corners inwards. Cells smaller
// than 16 pixels are grouped into a tile of 2, 4 or 8 cells a side whose
// cells take turns (in ordered-dither order) for each dot step, so every
// screen renders at least 256 tones.
class HalftoneScreen {
public:
    // The screen for a GDIINFO pattern size (HT_PATSIZE_*): N x N cells for
    // the N x N sizes (the _M variants alike), the dispersed 16 x 16 screen
    // for the super-cell sizes, and for HT_PATSIZE_USER and unknown codes.
    static const HalftoneScreen& ForPatternSize(ULONG patSize);

    int cell() const { return cell_; }      // 0 for the dispersed screen
    int period() const { return period_; }  // tile side in pixels
    uint32_t levels() const { return levels_; }
    // Threshold of pixel (x, y) counted from the halftone origin.
    uint32_t threshold(LONG x, LONG y) const {
        return t_[static_cast<size_t>(Wrap(y)) * static_cast<size_t>(period_) + static_cast<size_t>(Wrap(x))];
    }
    bool white(LONG x, LONG y, int lum) const {
        return 2 * static_cast<uint64_t>(lum) * levels_ > (2 * static_cast<uint64_t>(threshold(x, y)) + 1) * 255;
    }
    // The threshold as an offset in (-0.5, 0.5), for dithering between the
    // levels of a palette.
    double offset(LONG x, LONG y) const { return (threshold(x, y) + 0.5) / levels_ - 0.5; }

private:
    HalftoneScreen(int cell);
    LONG Wrap(LONG v) const {
        LONG m = v % period_;
        return m < 0 ? m + period_ : m;
    }
    int cell_ = 0;
    int period_ = 16;
    uint32_t levels_ = 256;
    std::vector<uint32_t> t_;
};

// Per-channel tone curves applied to source colours before halftoning: a
// COLORADJUSTMENT (reference black and white, gamma, contrast, brightness,
// negative) and the device's own gamma (COLORINFO, 10000 = 1.0).
class ToneAdjust {
public:
    ToneAdjust() = default;
    ToneAdjust(const COLORADJUSTMENT* pca, const COLORINFO* device);
    bool identity() const { return identity_; }
    COLORREF apply(COLORREF c) const {
        if (identity_) return c;
        return RGB(lut_[0][GetRValue(c)], lut_[1][GetGValue(c)], lut_[2][GetBValue(c)]);
    }

private:
    bool identity_ = true;
    uint8_t lut_[3][256] = {};
};

// What the device behind a surface asks of the engine's halftone: its
// screen, whether halftoned output is black and white only (HT_FORMAT_1BPP),
// and its gamma. Surfaces without a device get the default screen.
struct HalftoneSetup {
    const HalftoneScreen* screen = nullptr;
    bool twoLevel = false;
    ToneAdjust adjust;
};
HalftoneSetup HalftoneFor(const SURFOBJ* pso, const COLORADJUSTMENT* pca);

// Luminance (0..255) of a colour with the engine's weights.
inline int Luminance(int r, int g, int b) { return (r * 30 + g * 59 + b * 11) / 100; }

}  // namespace rx::gdi
