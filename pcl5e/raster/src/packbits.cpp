// PackBits (PCL compression method 2, the TIFF PackBits scheme).
//
// Segments follow __CheckData: at most 128 bytes are looked at for each
// header; a run starts wherever the next two bytes are equal (so even a pair
// is coded as a run) and a literal stops before the first pair of equal
// bytes. The encoder first marks every byte that equals its successor,
// sixteen bytes at a time, then cuts the row by scanning that mask.
#include <cstring>
#include <memory>
#include <new>

#include "raster/rastercomp.h"
#include "wordops.h"

using namespace rxraster;

namespace {

// Runs and literals from the repeat mask (bit i: byte i equals byte i + 1).
// A mask is kept on the stack for rows up to kStackBytes; longer rows take
// theirs from the heap.
constexpr uint32_t kStackBytes = 16384;

inline uint64_t Flip(uint64_t v, bool invert) { return invert ? ~v : v; }

template <bool Invert>
DWORD PackBitsT(BYTE* out, DWORD cap, const BYTE* src, DWORD n, const uint64_t* eq) {
    DWORD o = 0;
    DWORD pos = 0;
    while (pos < n) {
        // Fast path while there is room to read and write ahead: a literal
        // (possibly empty) and a run (possibly empty) per turn, chosen by
        // arithmetic instead of branches; the segments are the same as below.
        if (n - pos >= 16 && cap - o >= 24) {
            const uint32_t r = n - pos < 128 ? n - pos : 128;
            const uint64_t b = BitsFrom(eq, pos);
            const uint32_t q = b ? static_cast<uint32_t>(__builtin_ctzll(b)) : 64;
            if (q < 64 || r <= 64) {
                uint32_t lit = q < r - 1 ? q : r;
                if (lit <= 16) {
                    out[o] = static_cast<BYTE>(lit - 1);
                    Store64(out + o + 1, Flip(Load64(src + pos), Invert));
                    Store64(out + o + 9, Flip(Load64(src + pos + 8), Invert));
                    o += lit + (lit != 0);
                    pos += lit;
                    if (pos + 2 > n) continue;
                    const uint32_t r2 = n - pos < 128 ? n - pos : 128;
                    const uint64_t b2 = BitsFrom(eq, pos);
                    const uint32_t ones = ~b2 ? static_cast<uint32_t>(__builtin_ctzll(~b2)) : 64;
                    if (ones < 64 || r2 <= 65) {
                        const uint32_t run = (b2 & 1) ? (ones < r2 - 1 ? ones : r2 - 1) + 1 : 0;
                        out[o] = static_cast<BYTE>(257u - run);
                        out[o + 1] = Invert ? static_cast<BYTE>(~src[pos]) : src[pos];
                        o += run ? 2 : 0;
                        pos += run;
                        continue;
                    }
                }
            }
        }
        const uint32_t r = n - pos < 128 ? n - pos : 128;
        if (r >= 2 && (BitsFrom(eq, pos) & 1)) {
            // A run: every byte up to the first that differs from its
            // successor, at most r.
            uint32_t len = NextBit(eq, pos, pos + r - 1, false) - pos + 1;
            if (cap - o < 2) return RASTER_NOFIT;
            out[o++] = static_cast<BYTE>(257u - len);  // -(len - 1)
            out[o++] = Invert ? static_cast<BYTE>(~src[pos]) : src[pos];
            pos += len;
        } else {
            // A literal: up to the first pair of equal bytes after its first
            // byte, or r bytes.
            uint32_t len = r;
            if (r >= 3) {
                uint32_t at = NextBit(eq, pos + 1, pos + r - 1, true);
                if (at < pos + r - 1) len = at - pos;
            }
            if (cap - o < len + 1) return RASTER_NOFIT;
            out[o++] = static_cast<BYTE>(len - 1);
            const BYTE* p = src + pos;
            BYTE* q = out + o;
            uint32_t k = 0;
            for (; k + 8 <= len; k += 8) Store64(q + k, Invert ? ~Load64(p + k) : Load64(p + k));
            for (; k < len; ++k) q[k] = Invert ? static_cast<BYTE>(~p[k]) : p[k];
            o += len;
            pos += len;
        }
    }
    return o;
}

// Number of bytes from p[0] on that equal p[0], at most r (for __CheckData).
inline uint32_t RunLength(const BYTE* p, uint32_t r) {
    uint32_t i = 1;
    while (i < r && p[i] == p[0]) ++i;
    return i;
}

// First i with 1 <= i < r - 1 and p[i] == p[i + 1], or r when there is none.
inline uint32_t LiteralLength(const BYTE* p, uint32_t r) {
    for (uint32_t i = 1; i + 1 < r; ++i)
        if (p[i] == p[i + 1]) return i;
    return r;
}

}  // namespace

DWORD PackBitsBounded(BYTE* pbOut, DWORD cbOut, const BYTE* pbSrc, DWORD cb, BOOL bInvert) {
    if (cb == 0) return 0;
    if (!pbOut || !pbSrc) return RASTER_NOFIT;
    uint64_t stackMask[MaskWords(kStackBytes)];
    std::unique_ptr<uint64_t[]> heapMask;
    uint64_t* eq = stackMask;
    if (cb > kStackBytes) {
        heapMask.reset(new (std::nothrow) uint64_t[MaskWords(cb)]);
        if (!heapMask) return RASTER_NOFIT;
        eq = heapMask.get();
    }
    RepeatMask(pbSrc, cb, eq);
    return bInvert ? PackBitsT<true>(pbOut, cbOut, pbSrc, cb, eq) : PackBitsT<false>(pbOut, cbOut, pbSrc, cb, eq);
}

signed char __CheckData(const BYTE* p, DWORD cRemain) {
    if (!p) return -128;
    uint32_t r = cRemain < 128 ? cRemain : 128;
    if (r <= 1) return 0;
    if (p[0] == p[1]) return static_cast<signed char>(1 - static_cast<int>(RunLength(p, r)));
    return static_cast<signed char>(LiteralLength(p, r) - 1);
}

// The callers size the output for the worst case (PACKBITS_MAXOUT).
DWORD PackData(BYTE* pbOut, const BYTE* pbSrc, DWORD cb) { return PackBitsBounded(pbOut, 0xFFFFFFFEu, pbSrc, cb, FALSE); }
DWORD PackDataInvert(BYTE* pbOut, const BYTE* pbSrc, DWORD cb) {
    return PackBitsBounded(pbOut, 0xFFFFFFFEu, pbSrc, cb, TRUE);
}
DWORD TIFFofPackBits(const BYTE* pbSrc, BYTE* pbOut, DWORD cb) { return PackData(pbOut, pbSrc, cb); }
DWORD TIFFofPackBitsInvert(const BYTE* pbSrc, BYTE* pbOut, DWORD cb) { return PackDataInvert(pbOut, pbSrc, cb); }
DWORD Tiff_PackBits(BYTE* pbOut, const BYTE* pbSrc, DWORD cb, INT bInvert) {
    return bInvert ? PackDataInvert(pbOut, pbSrc, cb) : PackData(pbOut, pbSrc, cb);
}
