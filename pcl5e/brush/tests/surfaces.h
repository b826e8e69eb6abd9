// Engine bitmaps and translations for the brush and raster tests.
#pragma once

#include <cstring>
#include <vector>

#include "gdiint.h"
#include "rx/winddi.h"

namespace brushtest {

class Surface {
public:
    Surface(LONG cx, LONG cy, ULONG fmt) {
        hbm_ = EngCreateBitmap(SIZEL{cx, cy}, 0, fmt, BMF_TOPDOWN, nullptr);
        so_ = hbm_ ? EngLockSurface(reinterpret_cast<HSURF>(hbm_)) : nullptr;
    }
    ~Surface() {
        if (so_) EngUnlockSurface(so_);
        if (hbm_) EngDeleteSurface(reinterpret_cast<HSURF>(hbm_));
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    SURFOBJ* so() const { return so_; }
    HSURF hsurf() const { return reinterpret_cast<HSURF>(hbm_); }
    BYTE* row(LONG y) const { return static_cast<BYTE*>(so_->pvScan0) + static_cast<ptrdiff_t>(y) * so_->lDelta; }
    // Black or white pixel: index 0 / 1 for palette formats, 0 / all ones otherwise.
    void put(LONG x, LONG y, bool black) const {
        BYTE* r = row(y);
        switch (so_->iBitmapFormat) {
        case BMF_1BPP:
            if (black) r[x / 8] &= static_cast<BYTE>(~(0x80 >> (x % 8)));
            else r[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
            break;
        case BMF_4BPP:
            r[x / 2] = static_cast<BYTE>((x % 2) ? ((r[x / 2] & 0xF0) | (black ? 0 : 1)) : ((r[x / 2] & 0x0F) | (black ? 0 : 0x10)));
            break;
        case BMF_8BPP: r[x] = black ? 0 : 1; break;
        case BMF_16BPP: r[2 * x] = r[2 * x + 1] = black ? 0 : 0xFF; break;
        case BMF_24BPP: std::memset(r + 3 * x, black ? 0 : 0xFF, 3); break;
        case BMF_32BPP: std::memset(r + 4 * x, black ? 0 : 0xFF, 4); break;
        }
    }

private:
    HBITMAP hbm_ = nullptr;
    SURFOBJ* so_ = nullptr;
};

// Palette of index 0 black, 1 white, then grays; and an RGB palette.
struct Palettes {
    HPALETTE indexed = nullptr, rgb = nullptr;
    Palettes() {
        std::vector<ULONG> c(256);
        for (ULONG i = 0; i < 256; ++i) c[i] = i == 0 ? 0 : i == 1 ? 0xFFFFFF : (i | i << 8 | i << 16);
        indexed = EngCreatePalette(PAL_INDEXED, 256, c.data(), 0, 0, 0);
        rgb = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    }
    ~Palettes() {
        if (indexed) EngDeletePalette(indexed);
        if (rgb) EngDeletePalette(rgb);
    }
};

}  // namespace brushtest
