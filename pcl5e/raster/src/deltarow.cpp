// Delta row coding (PCL compression method 3) and the chooser between the
// row codings.
//
// A command byte holds (count - 1) << 5 | offset for 1 to 8 replacement
// bytes; an offset of 31 or more is written as 31 followed by extension
// bytes (255 while the remainder is 255 or more, then the remainder, which
// may be 0). The offset counts from the byte after the previous command's
// last replaced byte. Runs of changed bytes are cut into commands of eight;
// the changed bytes are found sixteen at a time as a bit mask.
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raster/rastercomp.h"
#include "wordops.h"

using namespace rxraster;

namespace {

constexpr uint32_t kStackBytes = 16384;

template <bool Invert>
DWORD DeltaT(BYTE* out, DWORD cap, const BYTE* row, DWORD n, const uint64_t* diff) {
    DWORD o = 0;
    uint32_t e = 0;  // end of the previous replacement
    uint32_t i = 0;
    while (i < n) {
        const uint32_t a = NextBit(diff, i, n, true);
        if (a == n) break;
        const uint32_t b = NextBit(diff, a + 1, n, false);
        uint32_t s = a;
        // The first command carries the offset from the previous replacement.
        {
            const uint32_t c = b - s < 8 ? b - s : 8;
            const uint32_t off = s - e;
            const uint32_t ext = off < 31 ? 0 : (off - 31) / 255 + 1;
            if (cap - o < 1 + ext + c) return RASTER_NOFIT;
            if (off < 31) {
                out[o++] = static_cast<BYTE>(((c - 1) << 5) | off);
            } else {
                out[o++] = static_cast<BYTE>(((c - 1) << 5) | 31);
                uint32_t rem = off - 31;
                while (rem >= 255) {
                    out[o++] = 255;
                    rem -= 255;
                }
                out[o++] = static_cast<BYTE>(rem);
            }
            for (uint32_t k = 0; k < c; ++k) out[o + k] = Invert ? static_cast<BYTE>(~row[s + k]) : row[s + k];
            o += c;
            s += c;
        }
        // Then full commands of eight bytes at offset 0, and the rest.
        for (; s + 8 <= b; s += 8) {
            if (cap - o < 9) return RASTER_NOFIT;
            out[o] = 0xE0;
            Store64(out + o + 1, Invert ? ~Load64(row + s) : Load64(row + s));
            o += 9;
        }
        if (s < b) {
            const uint32_t c = b - s;
            if (cap - o < 1 + c) return RASTER_NOFIT;
            out[o++] = static_cast<BYTE>((c - 1) << 5);
            for (uint32_t k = 0; k < c; ++k) out[o + k] = Invert ? static_cast<BYTE>(~row[s + k]) : row[s + k];
            o += c;
        }
        e = b;
        i = b;
    }
    return o;
}

}  // namespace

DWORD DeltaRowBounded(BYTE* pbOut, DWORD cbOut, const BYTE* pbRow, const BYTE* pbSeed, DWORD cb, BOOL bInvert) {
    if (cb == 0) return 0;
    if (!pbOut || !pbRow || !pbSeed) return RASTER_NOFIT;
    uint64_t stackMask[MaskWords(kStackBytes)];
    std::unique_ptr<uint64_t[]> heapMask;
    uint64_t* diff = stackMask;
    if (cb > kStackBytes) {
        heapMask.reset(new (std::nothrow) uint64_t[MaskWords(cb)]);
        if (!heapMask) return RASTER_NOFIT;
        diff = heapMask.get();
    }
    DiffMask(pbRow, pbSeed, cb, diff);
    return bInvert ? DeltaT<true>(pbOut, cbOut, pbRow, cb, diff) : DeltaT<false>(pbOut, cbOut, pbRow, cb, diff);
}

// The callers size the output for the worst case (DELTAROW_MAXOUT).
DWORD DeltaRowCompress(BYTE* pbOut, const BYTE* pbRow, const BYTE* pbSeed, DWORD cb, INT bInvert) {
    DWORD n = DeltaRowBounded(pbOut, 0xFFFFFFFEu, pbRow, pbSeed, cb, bInvert != 0);
    return n == RASTER_NOFIT ? 0 : n;
}

// The text stamp's encoder. Its offsets are not limited: long gaps get as
// many extension bytes as they need.
DWORD CompressDeltaRow(BYTE* pbOut, const BYTE* pbRow, const BYTE* pbSeed, DWORD cb, INT bInvert) {
    return DeltaRowCompress(pbOut, pbRow, pbSeed, cb, bInvert);
}

void RasterRowCounts(const BYTE* pbRow, const BYTE* pbSeed, DWORD cb, DWORD* pcSame, DWORD* pcRepeat) {
    DWORD same = 0, rep = 0;
    DWORD i = 0;
    if (cb > 0) {
#if defined(__SSE2__)
        // Bytes equal to the seed and to their predecessor (from byte 1 on),
        // sixteen at a time; byte counters are folded before they can wrap.
        const __m128i zero = _mm_setzero_si128();
        i = 1;
        while (i + 16 <= cb) {
            __m128i accS = zero, accR = zero;
            DWORD stop = i + 16 * 255;
            if (stop > cb) stop = cb;
            for (; i + 16 <= stop; i += 16) {
                __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pbRow + i));
                __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pbRow + i - 1));
                __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pbSeed + i));
                accS = _mm_sub_epi8(accS, _mm_cmpeq_epi8(r, s));
                accR = _mm_sub_epi8(accR, _mm_cmpeq_epi8(r, p));
            }
            __m128i sumS = _mm_sad_epu8(accS, zero), sumR = _mm_sad_epu8(accR, zero);
            same += static_cast<DWORD>(_mm_cvtsi128_si32(sumS) + _mm_cvtsi128_si32(_mm_srli_si128(sumS, 8)));
            rep += static_cast<DWORD>(_mm_cvtsi128_si32(sumR) + _mm_cvtsi128_si32(_mm_srli_si128(sumR, 8)));
        }
        if (pbRow[0] == pbSeed[0]) ++same;
#else
        if (pbRow[0] == pbSeed[0]) ++same;
        i = 1;
#endif
        for (; i < cb; ++i) {
            same += pbRow[i] == pbSeed[i];
            rep += pbRow[i] == pbRow[i - 1];
        }
    }
    if (pcSame) *pcSame = same;
    if (pcRepeat) *pcRepeat = rep;
}

INT choosemode(const BYTE* pbRow, DWORD cb, const BYTE* pbSeed) {
    if (cb == 0 || !pbRow || !pbSeed) return 0;
    DWORD s = 0, r = 0;
    RasterRowCounts(pbRow, pbSeed, cb, &s, &r);
    DWORD t = cb / 3;
    if (s < r) return r > t ? 2 : 0;
    return s > t ? 3 : 0;
}
