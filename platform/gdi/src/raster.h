// Engine-private raster core: a view of a surface's pixels, pixel access by
// format, packing of index rows, and the ternary raster operations applied
// to byte rows. Everything here works a row at a time; the per-pixel loops
// are specialised by format outside the loop.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "rx/winddi.h"

namespace rx::gdi {

// Bits per pixel of a BMF_* format; 0 for formats the engine cannot draw on.
inline int FormatBpp(ULONG iFormat) {
    switch (iFormat) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
    }
}

// Bytes of one row of cx pixels, rounded up to whole 32-bit words.
inline size_t AlignedStride(LONG cx, int bpp) {
    return ((static_cast<size_t>(cx) * static_cast<size_t>(bpp) + 31) / 32) * 4;
}

// A rectangle of a surface's pixels. Pixel (x, y) of the surface, for x in
// [x0, x0 + width) and y in [y0, y0 + height), lies at row(y) + bit offset
// of (x - x0). Engine bitmaps give x0 = y0 = 0; a temporary buffer that
// stands in for part of a device surface has the part's top-left corner.
struct Raster {
    uint8_t* scan0 = nullptr;  // row y0
    ptrdiff_t delta = 0;
    LONG x0 = 0, y0 = 0;
    LONG width = 0, height = 0;
    ULONG format = 0;
    int bpp = 0;

    uint8_t* row(LONG y) const { return scan0 + static_cast<ptrdiff_t>(y - y0) * delta; }
    RECTL bounds() const { return RECTL{x0, y0, x0 + width, y0 + height}; }
    bool valid() const { return scan0 && bpp && width > 0 && height > 0; }
};

// The raster of a surface that has bits (engine bitmaps, or a driver's
// surface described with bits); false for device surfaces without bits or
// inconsistent records.
bool RasterOf(const SURFOBJ* pso, Raster& out);

// ---- pixel access -------------------------------------------------------------------
template <int BPP>
inline uint32_t GetPixel(const uint8_t* row, LONG x) {
    if constexpr (BPP == 1) {
        return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    } else if constexpr (BPP == 4) {
        uint8_t b = row[x >> 1];
        return (x & 1) ? (b & 0x0Fu) : (b >> 4);
    } else if constexpr (BPP == 8) {
        return row[x];
    } else if constexpr (BPP == 16) {
        const uint8_t* p = row + x * 2;
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
    } else if constexpr (BPP == 24) {
        const uint8_t* p = row + x * 3;
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
    } else {
        const uint8_t* p = row + x * 4;
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
}

template <int BPP>
inline void PutPixel(uint8_t* row, LONG x, uint32_t v) {
    if constexpr (BPP == 1) {
        uint8_t m = static_cast<uint8_t>(0x80u >> (x & 7));
        if (v & 1) row[x >> 3] |= m; else row[x >> 3] &= static_cast<uint8_t>(~m);
    } else if constexpr (BPP == 4) {
        uint8_t& b = row[x >> 1];
        if (x & 1) b = static_cast<uint8_t>((b & 0xF0) | (v & 0x0F));
        else b = static_cast<uint8_t>((b & 0x0F) | ((v & 0x0F) << 4));
    } else if constexpr (BPP == 8) {
        row[x] = static_cast<uint8_t>(v);
    } else if constexpr (BPP == 16) {
        row[x * 2] = static_cast<uint8_t>(v);
        row[x * 2 + 1] = static_cast<uint8_t>(v >> 8);
    } else if constexpr (BPP == 24) {
        uint8_t* p = row + x * 3;
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
    } else {
        std::memcpy(row + x * 4, &v, 4);
    }
}

// Calls f.template operator()<BPP>() for the run-time bpp (1, 4, 8, 16, 24, 32).
template <typename F>
inline void DispatchBpp(int bpp, F&& f) {
    switch (bpp) {
    case 1: f.template operator()<1>(); break;
    case 4: f.template operator()<4>(); break;
    case 8: f.template operator()<8>(); break;
    case 16: f.template operator()<16>(); break;
    case 24: f.template operator()<24>(); break;
    default: f.template operator()<32>(); break;
    }
}

// Reads pixels [x, x + n) of a row into indices.
RXAPI void ReadIndices(int bpp, const uint8_t* row, LONG x, LONG n, uint32_t* out);
// Writes indices to pixels [x, x + n) of a row.
RXAPI void WriteIndices(int bpp, uint8_t* row, LONG x, LONG n, const uint32_t* in);
// Fills pixels [x, x + n) of a row with one index.
void FillIndex(int bpp, uint8_t* row, LONG x, LONG n, uint32_t index);
// Mask of the index bits of one pixel (1, 0xF, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF).
inline uint32_t IndexMask(int bpp) { return bpp >= 32 ? 0xFFFFFFFFu : ((1u << bpp) - 1u); }

// ---- raster operations ----------------------------------------------------------------
// out[i] = ROP3(rop)(P = pat[i], S = src[i], D = dst[i]) bitwise, for n bytes.
// pat or src may be null when the ROP does not use them.
void Rop3Bytes(uint8_t rop, uint8_t* out, const uint8_t* dst, const uint8_t* src, const uint8_t* pat, size_t n);
inline bool RopUsesSource(uint8_t rop) { return ((rop >> 2) & 0x33) != (rop & 0x33); }
inline bool RopUsesPattern(uint8_t rop) { return ((rop >> 4) & 0x0F) != (rop & 0x0F); }
inline bool RopUsesDest(uint8_t rop) { return ((rop >> 1) & 0x55) != (rop & 0x55); }
// The ROP3 of a binary mix (R2_* code 1..16).
uint8_t Rop3FromRop2(ULONG r2);

// Row operation target: combines rows already in the destination's format
// (pixel x at the same place as in the destination row) into the
// destination for pixels [x0, x1). The source, pattern and mask rows are
// optional; mask is a per-pixel selector in destination format (all index
// bits set: foreground ROP; clear: background ROP).
struct RowOp {
    uint8_t fg = 0xCC;
    uint8_t bg = 0xCC;
    void apply(const Raster& r, LONG y, LONG x0, LONG x1, const uint8_t* src, const uint8_t* pat,
               const uint8_t* mask, std::vector<uint8_t>& scratch) const;
};

// Byte range and edge masks for pixels [x0, x1) of a row of the raster
// (x relative to the raster's x0).
struct ByteSpan {
    size_t b0, b1;      // bytes [b0, b1)
    uint8_t m0, m1;     // masks of the first and last byte (0xFF for whole bytes)
};
ByteSpan SpanBytes(int bpp, LONG x0, LONG x1);

// Region-independent helper: intersection of two rectangles; false when empty.
inline bool Intersect(const RECTL& a, const RECTL& b, RECTL& out) {
    out.left = a.left > b.left ? a.left : b.left;
    out.top = a.top > b.top ? a.top : b.top;
    out.right = a.right < b.right ? a.right : b.right;
    out.bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
    return out.left < out.right && out.top < out.bottom;
}
inline RECTL Ordered(const RECTL& r) {
    RECTL o = r;
    if (o.left > o.right) std::swap(o.left, o.right);
    if (o.top > o.bottom) std::swap(o.top, o.bottom);
    return o;
}

}  // namespace rx::gdi
