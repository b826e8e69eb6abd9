/*
 * Reads, writes and combines rows of packed pixels, the lowest level of drawing into a bitmap held
 * in memory. RasterOf checks a surface and describes its bits as a Raster. To paint a span,
 * RowOp::apply has SpanBytes work out the bytes and edge masks, lets Rop3Bytes compute whole bytes
 * into a scratch buffer, and copies back the bits that belong to the span. The index functions
 * move or fill pixel values directly. Columns are not checked against the width here, so callers
 * must clip first.
 */
#include "raster.h"

#include <algorithm>

namespace rx::gdi {

// On false, out is left untouched, which lets WithRaster and PaintShape take their route for
// surfaces without bits.
bool RasterOf(const SURFOBJ* pso, Raster& out) {
    if (!pso || !pso->pvScan0) return false;
    int bpp = FormatBpp(pso->iBitmapFormat);
    if (!bpp || pso->sizlBitmap.cx <= 0 || pso->sizlBitmap.cy <= 0) return false;
    // Rounded up to whole bytes: 9 pixels of 1 bit need (9 + 7) / 8 = 2.
    size_t minStride = (static_cast<size_t>(pso->sizlBitmap.cx) * bpp + 7) / 8;
    // A negative lDelta means that rows follow each other downwards in memory. It is widened
    // before the sign change, as the lowest LONG has no positive counterpart.
    size_t stride = pso->lDelta < 0 ? static_cast<size_t>(-static_cast<int64_t>(pso->lDelta))
                                    : static_cast<size_t>(pso->lDelta);
    if (stride < minStride) return false;
    out.scan0 = static_cast<uint8_t*>(pso->pvScan0);
    out.delta = pso->lDelta;
    out.x0 = 0;
    out.y0 = 0;
    out.width = pso->sizlBitmap.cx;
    out.height = pso->sizlBitmap.cy;
    out.format = pso->iBitmapFormat;
    out.bpp = bpp;
    return true;
}

void ReadIndices(int bpp, const uint8_t* row, LONG x, LONG n, uint32_t* out) {
    DispatchBpp(bpp, [&]<int B>() {
        for (LONG i = 0; i < n; ++i) out[i] = GetPixel<B>(row, x + i);
    });
}

void WriteIndices(int bpp, uint8_t* row, LONG x, LONG n, const uint32_t* in) {
    if (bpp == 1) {
        // The pixels up to a byte boundary one by one, then whole bytes of
        // eight pixels packed at once.
        LONG i = 0;
        // For x = 5 and n = 20 this writes 3 pixels, the next loop 2 whole bytes with 16 pixels,
        // and the last loop the remaining one.
        for (; i < n && ((x + i) & 7); ++i) PutPixel<1>(row, x + i, in[i]);
        uint8_t* p = row + ((x + i) >> 3);
        for (; i + 8 <= n; i += 8) {
            const uint32_t* q = in + i;
            *p++ = static_cast<uint8_t>(((q[0] & 1) << 7) | ((q[1] & 1) << 6) | ((q[2] & 1) << 5) | ((q[3] & 1) << 4) |
                                        ((q[4] & 1) << 3) | ((q[5] & 1) << 2) | ((q[6] & 1) << 1) | (q[7] & 1));
        }
        for (; i < n; ++i) PutPixel<1>(row, x + i, in[i]);
        return;
    }
    DispatchBpp(bpp, [&]<int B>() {
        for (LONG i = 0; i < n; ++i) PutPixel<B>(row, x + i, in[i]);
    });
}

void FillIndex(int bpp, uint8_t* row, LONG x, LONG n, uint32_t index) {
    if (n <= 0) return;
    switch (bpp) {
    case 8:
        std::memset(row + x, static_cast<int>(index & 0xFF), static_cast<size_t>(n));
        return;
    case 16:
    case 24:
    case 32: {
        // The first pixel, then the filled part copied onto the rest,
        // doubling each time.
        const size_t bytes = static_cast<size_t>(bpp / 8);
        uint8_t* p = row + static_cast<size_t>(x) * bytes;
        DispatchBpp(bpp, [&]<int B>() { PutPixel<B>(p, 0, index); });
        const size_t total = static_cast<size_t>(n) * bytes;
        // Five pixels of 24 bits fill 3, 6, 12 and then 15 bytes. k never exceeds done, so source
        // and target of the memcpy do not overlap.
        for (size_t done = bytes; done < total;) {
            const size_t k = std::min(done, total - done);
            std::memcpy(p + done, p, k);
            done += k;
        }
        return;
    }
    case 1:
    case 4: {
        ByteSpan s = SpanBytes(bpp, x, x + n);
        // The index is repeated over the whole byte, so index 3 at 4 bits gives 0x33 and the masks
        // alone decide which pixels change.
        uint8_t fill = bpp == 1 ? ((index & 1) ? 0xFF : 0x00) : static_cast<uint8_t>((index & 0xF) * 0x11);
        for (size_t b = s.b0; b < s.b1; ++b) {
            uint8_t m = b == s.b0 ? s.m0 : (b + 1 == s.b1 ? s.m1 : 0xFF);
            row[b] = static_cast<uint8_t>((row[b] & ~m) | (fill & m));
        }
        return;
    }
    default:
        DispatchBpp(bpp, [&]<int B>() {
            for (LONG i = 0; i < n; ++i) PutPixel<B>(row, x + i, index);
        });
    }
}

ByteSpan SpanBytes(int bpp, LONG x0, LONG x1) {
    ByteSpan s;
    size_t startBit = static_cast<size_t>(x0) * bpp;
    size_t endBit = static_cast<size_t>(x1) * bpp;
    s.b0 = startBit / 8;
    s.b1 = (endBit + 7) / 8;
    s.m0 = static_cast<uint8_t>(0xFFu >> (startBit % 8));
    // An end on a byte boundary needs its own case, as a shift by 8 would leave an empty mask.
    s.m1 = (endBit % 8) == 0 ? 0xFF : static_cast<uint8_t>(0xFFu << (8 - endBit % 8));
    if (s.b1 - s.b0 == 1) {
        s.m0 = static_cast<uint8_t>(s.m0 & s.m1);
        s.m1 = s.m0;
    }
    return s;
}

// Each bit of r2 - 1 is set for source 0 and source 1 alike, so the result ignores the source.
// R2_COPYPEN, 13, gives 12 and so 0x50 | 0xA0 = 0xF0, the plain pattern.
uint8_t Rop3FromRop2(ULONG r2) {
    unsigned r = (r2 - 1) & 0xF;
    return static_cast<uint8_t>(((r & 1) ? 0x05 : 0) | ((r & 2) ? 0x0A : 0) | ((r & 4) ? 0x50 : 0) |
                                ((r & 8) ? 0xA0 : 0));
}

namespace {

inline uint64_t Load8(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void Store8(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// f must work bit by bit, because it is given eight bytes at once and then single ones. A null
// input reads as zeros.
template <typename F>
void Apply(uint8_t* out, const uint8_t* d, const uint8_t* s, const uint8_t* p, size_t n, F f) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t dv = d ? Load8(d + i) : 0, sv = s ? Load8(s + i) : 0, pv = p ? Load8(p + i) : 0;
        Store8(out + i, f(pv, sv, dv));
    }
    for (; i < n; ++i) {
        uint64_t dv = d ? d[i] : 0, sv = s ? s[i] : 0, pv = p ? p[i] : 0;
        out[i] = static_cast<uint8_t>(f(pv, sv, dv));
    }
}

}  // namespace

void Rop3Bytes(uint8_t rop, uint8_t* out, const uint8_t* d, const uint8_t* s, const uint8_t* p, size_t n) {
    switch (rop) {
    case 0x00: std::memset(out, 0, n); return;
    case 0xFF: std::memset(out, 0xFF, n); return;
    // memmove allows the buffers to overlap. Without a source the case falls through to the
    // general formula, which takes the bits as zeros.
    case 0xCC: if (s) { std::memmove(out, s, n); return; } break;
    case 0xF0: if (p) { std::memmove(out, p, n); return; } break;
    case 0xAA: if (d) { std::memmove(out, d, n); return; } break;
    case 0x33: Apply(out, d, s, p, n, [](uint64_t, uint64_t sv, uint64_t) { return ~sv; }); return;
    case 0x0F: Apply(out, d, s, p, n, [](uint64_t pv, uint64_t, uint64_t) { return ~pv; }); return;
    case 0x55: Apply(out, d, s, p, n, [](uint64_t, uint64_t, uint64_t dv) { return ~dv; }); return;
    case 0x66: Apply(out, d, s, p, n, [](uint64_t, uint64_t sv, uint64_t dv) { return sv ^ dv; }); return;
    case 0x88: Apply(out, d, s, p, n, [](uint64_t, uint64_t sv, uint64_t dv) { return sv & dv; }); return;
    case 0xEE: Apply(out, d, s, p, n, [](uint64_t, uint64_t sv, uint64_t dv) { return sv | dv; }); return;
    case 0x5A: Apply(out, d, s, p, n, [](uint64_t pv, uint64_t, uint64_t dv) { return pv ^ dv; }); return;
    case 0xA0: Apply(out, d, s, p, n, [](uint64_t pv, uint64_t, uint64_t dv) { return pv & dv; }); return;
    case 0xFA: Apply(out, d, s, p, n, [](uint64_t pv, uint64_t, uint64_t dv) { return pv | dv; }); return;
    case 0xC0: Apply(out, d, s, p, n, [](uint64_t pv, uint64_t sv, uint64_t) { return pv & sv; }); return;
    // The source selects: its 1 bits keep the destination and its 0 bits take the pattern. 0xE2
    // below is the opposite choice.
    case 0xB8: Apply(out, d, s, p, n, [](uint64_t pv, uint64_t sv, uint64_t dv) { return ((dv ^ pv) & sv) ^ pv; }); return;
    case 0xE2: Apply(out, d, s, p, n, [](uint64_t pv, uint64_t sv, uint64_t dv) { return ((pv ^ dv) & sv) ^ dv; }); return;
    default: break;
    }
    // Any ROP3: the sum of its minterms over pattern, source and destination bits.
    Apply(out, d, s, p, n, [rop](uint64_t pv, uint64_t sv, uint64_t dv) {
        uint64_t r = 0;
        for (int k = 0; k < 8; ++k) {
            if (!((rop >> k) & 1)) continue;
            // Bit k of the ROP is the result for pattern, source and destination equal to the bits
            // of k. For 0x88, k = 3 and k = 7 together give source AND destination, whatever the
            // pattern.
            r |= ((k & 4) ? pv : ~pv) & ((k & 2) ? sv : ~sv) & ((k & 1) ? dv : ~dv);
        }
        return r;
    });
}

// src, pat and mask must be laid out like the destination row, with the same depth and column
// offset, since all are read from byte s.b0 on.
void RowOp::apply(const Raster& r, LONG y, LONG x0, LONG x1, const uint8_t* src, const uint8_t* pat,
                  const uint8_t* mask, std::vector<uint8_t>& scratch) const {
    if (x1 <= x0) return;
    uint8_t* row = r.row(y);
    ByteSpan s = SpanBytes(r.bpp, x0 - r.x0, x1 - r.x0);
    size_t n = s.b1 - s.b0;
    // The first half takes the foreground result and the second the background. The buffer only
    // grows, so a caller can reuse it from row to row.
    if (scratch.size() < 2 * n) scratch.resize(2 * n);
    uint8_t* out = scratch.data();
    const uint8_t* d = row + s.b0;
    const uint8_t* sv = src ? src + s.b0 : nullptr;
    const uint8_t* pv = pat ? pat + s.b0 : nullptr;
    Rop3Bytes(fg, out, d, sv, pv, n);
    if (mask && bg != fg) {
        uint8_t* outBg = scratch.data() + n;
        Rop3Bytes(bg, outBg, d, sv, pv, n);
        const uint8_t* m = mask + s.b0;
        // Mask bits of 1 take the foreground result and bits of 0 the background. Both were
        // computed from the unchanged row, which is why nothing is written to it earlier.
        for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>((out[i] & m[i]) | (outBg[i] & ~m[i]));
    }
    uint8_t* dst = row + s.b0;
    // For a single byte SpanBytes has already joined both edges in m0. In longer spans the edge
    // bytes are merged to keep the neighbouring pixels, and the bytes between are copied whole.
    if (n == 1) {
        dst[0] = static_cast<uint8_t>((dst[0] & ~s.m0) | (out[0] & s.m0));
        return;
    }
    dst[0] = static_cast<uint8_t>((dst[0] & ~s.m0) | (out[0] & s.m0));
    if (n > 2) std::memcpy(dst + 1, out + 1, n - 2);
    dst[n - 1] = static_cast<uint8_t>((dst[n - 1] & ~s.m1) | (out[n - 1] & s.m1));
}

}  // namespace rx::gdi
