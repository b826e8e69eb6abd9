// Helpers of the engine tests: bitmaps, pixels and counts.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "gdiint.h"
#include "raster.h"

namespace gditest {

using namespace rx::gdi;

// An engine bitmap that deletes itself.
class Bitmap {
public:
    // If creation or locking fails, so() is null. The pixel methods use it without a check.
    Bitmap(LONG cx, LONG cy, ULONG format, bool topDown = true) {
        hbm_ = EngCreateBitmap(SIZEL{cx, cy}, 0, format, topDown ? BMF_TOPDOWN : 0, nullptr);
        so_ = hbm_ ? EngLockSurface(reinterpret_cast<HSURF>(hbm_)) : nullptr;
    }
    // The lock is released before the surface it refers to is deleted.
    ~Bitmap() {
        if (so_) EngUnlockSurface(so_);
        if (hbm_) EngDeleteSurface(reinterpret_cast<HSURF>(hbm_));
    }
    // A copy would unlock and delete the same surface a second time.
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    SURFOBJ* so() const { return so_; }
    HSURF hsurf() const { return reinterpret_cast<HSURF>(hbm_); }
    int bpp() const { return FormatBpp(so_->iBitmapFormat); }
    // lDelta is negative when rows are stored bottom up, so the product is signed; y counts from
    // the top either way.
    uint8_t* row(LONG y) const { return static_cast<uint8_t*>(so_->pvScan0) + static_cast<ptrdiff_t>(y) * so_->lDelta; }
    // Returns the raw pixel value in the bitmap's own format. Coordinates aren't checked.
    uint32_t get(LONG x, LONG y) const {
        uint32_t v = 0;
        ReadIndices(bpp(), row(y), x, 1, &v);
        return v;
    }
    void set(LONG x, LONG y, uint32_t v) const { WriteIndices(bpp(), row(y), x, 1, &v); }
    void fill(uint32_t v) const { EngEraseSurface(so_, nullptr, v); }
    // Pixels of rect (or the whole bitmap) equal to v.
    long count(uint32_t v, RECTL rc) const {
        // rc isn't clipped and must lie within the bitmap.
        long n = 0;
        for (LONG y = rc.top; y < rc.bottom; ++y)
            for (LONG x = rc.left; x < rc.right; ++x) n += get(x, y) == v;
        return n;
    }
    long count(uint32_t v) const { return count(v, RECTL{0, 0, so_->sizlBitmap.cx, so_->sizlBitmap.cy}); }
    void randomize(std::mt19937& rng) const {
        // Rounded up to whole bytes: 13 pixels at 1 bpp take 2. Padding beyond that is left alone,
        // and equal seeds give equal pictures.
        size_t rowBytes = (static_cast<size_t>(so_->sizlBitmap.cx) * bpp() + 7) / 8;
        for (LONG y = 0; y < so_->sizlBitmap.cy; ++y)
            for (size_t i = 0; i < rowBytes; ++i) row(y)[i] = static_cast<uint8_t>(rng());
    }

private:
    HBITMAP hbm_ = nullptr;
    SURFOBJ* so_ = nullptr;
};

// FIX has 4 fraction bits, so 1.5 becomes 24. The cast cuts finer fractions towards zero.
inline POINTFIX Fx(double x, double y) {
    return POINTFIX{static_cast<FIX>(x * 16), static_cast<FIX>(y * 16)};
}

// Three lines are drawn, and closing the figure adds the fourth, from the lower left back to the
// start.
inline PathPtr RectPath(LONG l, LONG t, LONG r, LONG b) {
    PathPtr p = CreatePath();
    POINTFIX pts[3] = {Fx(r, t), Fx(r, b), Fx(l, b)};
    PATHOBJ_bMoveTo(p.get(), Fx(l, t));
    PATHOBJ_bPolyLineTo(p.get(), pts, 3);
    PATHOBJ_bCloseFigure(p.get());
    return p;
}

// An ellipse of four Bézier quarters.
inline void AddEllipse(PATHOBJ* p, double cx, double cy, double rx, double ry) {
    // Control point distance, as a share of the radius, that makes a cubic curve follow a quarter
    // circle closely.
    const double k = 0.5522847498;
    PATHOBJ_bMoveTo(p, Fx(cx + rx, cy));
    POINTFIX q[12] = {Fx(cx + rx, cy + k * ry), Fx(cx + k * rx, cy + ry), Fx(cx, cy + ry),
                      Fx(cx - k * rx, cy + ry), Fx(cx - rx, cy + k * ry), Fx(cx - rx, cy),
                      Fx(cx - rx, cy - k * ry), Fx(cx - k * rx, cy - ry), Fx(cx, cy - ry),
                      Fx(cx + k * rx, cy - ry), Fx(cx + rx, cy - k * ry), Fx(cx + rx, cy)};
    // Each quarter takes two control points and an end point, 12 in all, and the last returns to
    // the start.
    PATHOBJ_bPolyBezierTo(p, q, 12);
    PATHOBJ_bCloseFigure(p);
}

inline std::string DejaVu(const char* file) { return std::string("/usr/share/fonts/truetype/dejavu/") + file; }
// A collection: index 0 is the proportional face, index 1 the mono one.
inline const char* kWqy = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

}  // namespace gditest
