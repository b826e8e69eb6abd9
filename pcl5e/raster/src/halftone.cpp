// Halftone states and their row functions: threshold, ordered dither and
// error diffusion for one, three and four planes.
#include "raster/halftone.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "edfilter.h"

// Rows top to bottom, columns left to right.
const BYTE g_abHTMatrix1[64] = {
    226, 170, 70,  22,  30,  94,  202, 234,  //
    186, 138, 118, 78,  86,  126, 146, 194,  //
    50,  106, 158, 222, 182, 134, 98,  42,   //
    10,  58,  214, 254, 246, 166, 34,  2,    //
    26,  90,  206, 238, 230, 174, 66,  18,   //
    82,  122, 150, 198, 190, 142, 114, 74,   //
    178, 130, 102, 46,  54,  110, 154, 218,  //
    241, 162, 38,  6,   14,  62,  210, 250,  //
};

const BYTE g_abHTMatrix2[64] = {
    245, 221, 181, 141, 157, 193, 237, 253,  //
    229, 165, 105, 65,  81,  121, 173, 213,  //
    201, 113, 49,  17,  41,  57,  97,  185,  //
    149, 93,  33,  1,   9,   29,  73,  129,  //
    133, 77,  25,  13,  5,   37,  89,  145,  //
    189, 101, 61,  45,  21,  53,  117, 205,  //
    209, 169, 125, 85,  69,  109, 161, 225,  //
    249, 233, 197, 153, 137, 177, 217, 241,  //
};

// A flat matrix lets plain thresholding run through the same row code as the dithers; the position
// of a pixel then makes no difference.
const BYTE g_abHTMatrix128[64] = {
    128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128,  //
    128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128,  //
    128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128,  //
    128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128,  //
};

const BYTE* HTMatrixForMode(INT iHalftoneMode) {
    switch (iHalftoneMode) {
    case 0: return g_abHTMatrix128;
    case 2: return g_abHTMatrix2;
    default: return g_abHTMatrix1;
    }
}

// Makes the same choice as HTMatrixForMode, so the two must change together. The method is joined
// with a plane count of 1, in the form VHInitialize takes as bMode.
BYTE HTStretchModeByte(INT iHalftoneMode) {
    switch (iHalftoneMode) {
    case 0: return VH_THRESHOLD | 1;
    case 2: return VH_MATRIX2 | 1;
    default: return VH_MATRIX1 | 1;
    }
}

// Builds one 8 x 8 pattern for each of 64 levels, a byte per row with the leftmost dot in the high
// bit. A bit is set where the matrix value is at most 4 * i. Level 63 reaches only 252 and would
// miss larger entries such as 254, so it is forced full.
void HTGrayPatterns(INT iHalftoneMode, BYTE abPatterns[64][8]) {
    const BYTE* m = HTMatrixForMode(iHalftoneMode);
    for (int i = 0; i < 64; ++i) {
        for (int r = 0; r < 8; ++r) {
            BYTE b = 0;
            for (int c = 0; c < 8; ++c)
                if (i == 63 || m[r * 8 + c] <= 4 * i) b |= static_cast<BYTE>(0x80 >> c);
            abPatterns[i][r] = b;
        }
    }
}

namespace {

// A null state yields 0xFFFF, which no method taken from a byte-sized mode can equal, so
// VHHalftone falls to its default case before it touches ps.
inline DWORD StateMethod(const VHSTATE* ps) { return ps ? ps->wMethod : 0xFFFF; }

// Any method but the two matrix ones, diffusion included, gets the flat matrix.
const BYTE* MatrixOf(const VHSTATE* ps) {
    if (ps->wMethod == VH_MATRIX2) return g_abHTMatrix2;
    if (ps->wMethod == VH_MATRIX1) return g_abHTMatrix1;
    return g_abHTMatrix128;
}

// Writes cPixels dots (value >= thr[(x + i) & 7]) starting at bit
// 0x80 >> bitoff of the first byte; bits before the first pixel and after
// the last one are 0 (1 in the inverted form).
template <bool Invert>
void DitherRow(const BYTE* src, unsigned stride, BYTE* out, DWORD n, unsigned bitoff, const BYTE thr[8], LONG x) {
    // A null plane is skipped, so a caller can leave out a plane it does not want.
    if (n == 0 || !out) return;
    BYTE t[8];
    // Turns the thresholds so that t[0] belongs to pixel 0, whatever x is: with x = 3, t[0] is
    // thr[3] and t[5] is thr[0]. The unsigned cast keeps a negative x in step, -1 becoming column
    // 7.
    for (unsigned j = 0; j < 8; ++j) t[j] = thr[(static_cast<unsigned>(x) + j) & 7];
    DWORD i = 0;
    BYTE acc = 0;
    unsigned pos = bitoff;
    // The byte-wise loops need one source byte per pixel and an output that starts on a byte
    // boundary; other rows go wholly through the pixel loop below.
    if (stride == 1 && bitoff == 0) {
#if defined(__SSE2__)
        // Sixteen pixels at a time: "value >= threshold" is max(value,
        // threshold) == value; the compare's sign bits come out with pixel 0
        // in bit 0, so each byte of them is turned round.
        static const auto kReverse = [] {
            std::array<BYTE, 256> r{};
            for (unsigned v = 0; v < 256; ++v) {
                unsigned b = 0;
                for (unsigned k = 0; k < 8; ++k) b |= ((v >> k) & 1u) << (7 - k);
                r[v] = static_cast<BYTE>(b);
            }
            return r;
        }();
        // The thresholds repeat every 8 pixels, so two copies serve 16 lanes, and i stays a
        // multiple of 16 here, which keeps lane 0 on t[0].
        BYTE t16[16];
        std::memcpy(t16, t, 8);
        std::memcpy(t16 + 8, t, 8);
        const __m128i tv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t16));
        for (; i + 16 <= n; i += 16) {
            const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(sv, tv), sv)));
            const BYTE b0 = kReverse[m & 0xFF], b1 = kReverse[m >> 8];
            *out++ = Invert ? static_cast<BYTE>(~b0) : b0;
            *out++ = Invert ? static_cast<BYTE>(~b1) : b1;
        }
#endif
        // Takes what the 16-pixel loop left, or the row from its start without SSE2. i is a
        // multiple of 8 either way, so s[0] still pairs with t[0].
        for (; i + 8 <= n; i += 8) {
            const BYTE* s = src + i;
            BYTE b = static_cast<BYTE>((s[0] >= t[0]) << 7 | (s[1] >= t[1]) << 6 | (s[2] >= t[2]) << 5 |
                                       (s[3] >= t[3]) << 4 | (s[4] >= t[4]) << 3 | (s[5] >= t[5]) << 2 |
                                       (s[6] >= t[6]) << 1 | (s[7] >= t[7]));
            *out++ = Invert ? static_cast<BYTE>(~b) : b;
        }
    }
    // The threshold follows the pixel number and the bit follows pos, which differ when bitoff is
    // not 0. With bitoff 5, pixel 3 is compared with t[3] but lands in the high bit of the second
    // byte.
    for (; i < n; ++i) {
        if (src[static_cast<size_t>(i) * stride] >= t[i & 7]) acc |= static_cast<BYTE>(0x80 >> pos);
        if (++pos == 8) {
            *out++ = Invert ? static_cast<BYTE>(~acc) : acc;
            acc = 0;
            pos = 0;
        }
    }
    // Written only when a byte is partly filled; a row that ends on a byte boundary must not touch
    // the byte after it.
    if (pos != 0) *out = Invert ? static_cast<BYTE>(~acc) : acc;
}

// Thresholds of one matrix row for "at least" (the one-plane forms, where a
// value of 0 never gives a dot) or "greater than" (the plane forms).
void RowThresholds(const BYTE* matrix, LONG y, bool greater, BYTE thr[8]) {
    // Masking the unsigned value repeats the matrix every 8 rows, for negative y too.
    const BYTE* r = matrix + (static_cast<unsigned>(y) & 7) * 8;
    for (int j = 0; j < 8; ++j) {
        unsigned t = r[j];
        // DitherRow tests "at least", so "greater than t" is passed as t + 1: an entry of 254
        // becomes 255 and only a full value gives a dot. The cap stops 255 from wrapping to 0,
        // which would put a dot everywhere.
        if (greater) t = t + 1 > 255 ? 255 : t + 1;
        else if (t == 0) t = 1;
        thr[j] = static_cast<BYTE>(t);
    }
}

// ---- error diffusion ---------------------------------------------------------------

inline int16_t* RowAt(VHSTATE* ps, int slot) {
    // adwRow holds byte offsets from the start of the state, not pointers or entry counts.
    return reinterpret_cast<int16_t*>(reinterpret_cast<BYTE*>(ps) + ps->adwRow[slot]);
}

// Diffuses one plane row. Direction 0 runs left to right, 1 right to left;
// pixel i always lands at bit position bitoff + i of the output.
template <bool Invert>
void DiffuseRow(const BYTE* src, unsigned stride, BYTE* out, DWORD n, unsigned bitoff, int16_t* cur,
                const int16_t* r1, const int16_t* r2, WORD dir) {
    if (n == 0) return;
    const DWORD nbytes = (bitoff + n + 7) / 8;
    // Clearing matters for the right-to-left pass, which ORs its dots in. A null plane gets no
    // output, but its error rows are still brought up to date, so later rows come out the same.
    if (out) std::memset(out, 0, nbytes);
    if (dir == 0) {
        // Pixel i has its error at entry i + 3. Entries 1 and 2 are margin left of pixel 0 that
        // this function never writes, so they keep the value VHInitialize gave them.
        int e1 = cur[2], e2 = cur[1];
        BYTE acc = 0;
        unsigned pos = bitoff;
        BYTE* o = out;
        for (DWORD i = 0; i < n; ++i) {
            const int k = static_cast<int>(i) + 3;
            const int v = src[static_cast<size_t>(i) * stride];
            int e;
            // The full filter weighs 13 on row -2, 23 on row -1 and 5 + 7 on this row, hence the
            // division by 48. With a stored error of 10 everywhere, f is 360 and (360 + 50 + 70) /
            // 48 gives 10 again, so v = 100 makes e = 111.
            if (v >= 4) {
                const int f = rxraster::RowsAboveSum(r1, r2, k);
                e = v + (f + 5 * e2 + 7 * e1) / 48 + 1;
            } else if (v == 0) {
                // The neighbours' errors are dropped here, so blank areas neither collect error
                // nor pass it on.
                e = VH_ED_EMPTY;  // below the threshold: no dot
            } else if (v == 1) {
                // The faintest values use only the nearest entries, with weights 2 + 1 + 9 = 12;
                // the k + 1 entry lies ahead in the direction of travel.
                e = v + (2 * r1[k] + r1[k + 1] + 9 * e1) / 12 + 1;
            } else {
                // Values 2 and 3 use the same three neighbours with weights 4 + 3 + 9 = 16.
                e = v + (4 * r1[k] + 3 * r1[k + 1] + 9 * e1) / 16 + 1;
            }
            // The stored values stay within -128..127, so e lies within
            // -126..383 and "subtract 256 from 128 on" is its low byte taken
            // as signed; the dot is found beside it, without a branch.
            const int dot = e >= VH_ED_THRESHOLD;
            // An e of 200 is stored as -56: the dot has paid for 256, and the shortfall is passed
            // on to the neighbours.
            e = static_cast<int8_t>(e);
            acc |= static_cast<BYTE>(dot << (7 - pos));
            cur[k] = static_cast<int16_t>(e);
            e2 = e1;
            e1 = e;
            if (++pos == 8) {
                if (o) *o = acc;
                ++o;
                acc = 0;
                pos = 0;
            }
        }
        if (pos != 0 && o) *o = acc;
    } else {
        const DWORD last = n - 1;
        // The mirror of the other direction: the last pixel sits at entry last + 3, and the two
        // entries to its right stand for the pixels already passed.
        int e1 = cur[last + 4], e2 = cur[last + 5];
        for (DWORD j = 0; j < n; ++j) {
            const DWORD i = last - j;
            const int k = static_cast<int>(i) + 3;
            const int v = src[static_cast<size_t>(i) * stride];
            int e;
            if (v >= 4) {
                const int f = rxraster::RowsAboveSum(r1, r2, k);
                e = v + (f + 5 * e2 + 7 * e1) / 48 + 1;
            } else if (v == 0) {
                e = VH_ED_EMPTY;
            } else if (v == 1) {
                // Ahead now means to the left, so k - 1 takes the place of k + 1.
                e = v + (2 * r1[k] + r1[k - 1] + 9 * e1) / 12 + 1;
            } else {
                e = v + (4 * r1[k] + 3 * r1[k - 1] + 9 * e1) / 16 + 1;
            }
            const int dot = e >= VH_ED_THRESHOLD;
            e = static_cast<int8_t>(e);
            if (out) {
                const DWORD p = bitoff + i;
                // Bits arrive from the right end, so each is placed by its own position instead of
                // through an accumulator.
                out[p >> 3] |= static_cast<BYTE>(dot << (7 - (p & 7)));
            }
            cur[k] = static_cast<int16_t>(e);
            e2 = e1;
            e1 = e;
        }
    }
    // Whole bytes are flipped, so the unused bits before and after the pixels become 1. The errors
    // were computed before this and are the same in both forms.
    if (Invert && out)
        for (DWORD b = 0; b < nbytes; ++b) out[b] = static_cast<BYTE>(~out[b]);
}

// Rotates the rows once for this call and diffuses each plane.
template <bool Invert>
WORD Diffuse(VHSTATE* ps, const BYTE* src, BYTE* const planes[4], int nPlanes, DWORD n, unsigned bitoff) {
    // Refused input leaves rotation and direction as they were.
    if (!ps || !src) return 0;
    const WORD dir = ps->u.ed.wDirection;
    // Each call moves on one slot and overwrites the oldest row. Going from 0 to 1, the current
    // row is slot 1, the row above slot 0 and the one before that slot 2. Each image row therefore
    // needs exactly one call, in order.
    const WORD rot = static_cast<WORD>((ps->u.ed.wRotation + 1) % 3);
    ps->u.ed.wRotation = rot;
    const DWORD width = ps->u.ed.cxRow > VH_ED_MARGIN ? ps->u.ed.cxRow - VH_ED_MARGIN : 0;
    // Pixels beyond the width given to VHInitialize get no output.
    if (n > width) n = width;  // the error rows hold the state's width
    // Slots: cyan 0-2, magenta 3-5, yellow 6-8, black 9-11. A single plane
    // uses black; three planes cyan to yellow.
    for (int p = 0; p < nPlanes; ++p) {
        const int slot = nPlanes == 1 ? 9 : p * 3;
        int16_t* cur = RowAt(ps, slot + rot);
        const int16_t* r1 = RowAt(ps, slot + (rot + 2) % 3);
        const int16_t* r2 = RowAt(ps, slot + (rot + 1) % 3);
        DiffuseRow<Invert>(src + p, static_cast<unsigned>(nPlanes), planes[p], n, bitoff, cur, r1, r2, dir);
    }
    // The direction flips only after the last plane, so all planes of a row travel the same way.
    // The direction of the next row is returned, which is 0 after a right-to-left row, the same
    // value a refused call gives.
    ps->u.ed.wDirection = static_cast<WORD>(dir ^ 1);
    return ps->u.ed.wDirection;
}

bool IsDiffusion(const VHSTATE* ps) { return ps && (ps->wMethod == VH_DIFFUSION || ps->wMethod == VH_DIFFUSION2); }

}  // namespace

// Called twice: with a null ps it returns the bytes to allocate, then with that memory it sets up
// the state and returns 1. Both calls must use the same cx and bMode. An unknown method or a bad
// diffusion setup returns 0.
DWORD VHInitialize(VHSTATE* ps, DWORD cx, BYTE bMode) {
    const DWORD planes = bMode & VH_PLANES_MASK;
    const DWORD method = bMode & VH_METHOD_MASK;
    DWORD size;
    switch (method) {
    case VH_THRESHOLD: size = 8; break;
    case VH_MATRIX1:
    case VH_MATRIX2: size = 16; break;
    case VH_DIFFUSION:
    case VH_DIFFUSION2:
        if (planes != 1 && planes != 3 && planes != 4) return 0;
        if (cx > 0xFFFFu - VH_ED_MARGIN) return 0;  // an error row counts its entries in 16 bits
        // A 64-byte head, then for each plane three rows of 2-byte entries, which is the factor 6.
        size = 64 + 6 * planes * (cx + VH_ED_MARGIN);
        break;
    default: return 0;
    }
    if (!ps) return size;
    // Only size bytes belong to the state, just 8 for thresholding, so a field further on may be
    // set only for the methods that reserve room for it.
    std::memset(ps, 0, size);
    ps->wPlanes = static_cast<WORD>(planes);
    ps->wMethod = static_cast<WORD>(method);
    ps->dwVariant = bMode & VH_VARIANT;
    if (method == VH_MATRIX1 || method == VH_MATRIX2) {
        ps->u.dither.wMatrix = method == VH_MATRIX1 ? 1 : 2;
        ps->u.dither.cxMatrix = 8;
        ps->u.dither.cyMatrix = 8;
    } else if (method == VH_DIFFUSION || method == VH_DIFFUSION2) {
        const DWORD rowEntries = cx + VH_ED_MARGIN;
        // The stored width includes the margin; Diffuse takes it off again.
        ps->u.ed.cxRow = static_cast<WORD>(rowEntries);
        const int firstSlot = planes == 1 ? 9 : 0;
        // A single plane uses slots 9 to 11, yet its rows still start right after the head: slot
        // 11 points to 64 + 4 * rowEntries.
        for (DWORD p = 0; p < planes; ++p)
            for (int r = 0; r < 3; ++r)
                ps->adwRow[firstSlot + p * 3 + r] = 64 + (p * 3 + r) * rowEntries * 2;
        int16_t* rows = reinterpret_cast<int16_t*>(reinterpret_cast<BYTE*>(ps) + 64);
        // The first image rows read these entries as their rows above, so they start as if blank
        // rows came before.
        for (DWORD i = 0; i < 3 * planes * rowEntries; ++i) rows[i] = VH_ED_EMPTY;
    }
    return 1;
}

// The state is not used and may be null. x gives only the bit of the first byte at which the row
// starts.
void VHNoDitherK(VHSTATE*, const BYTE* pbSrc, BYTE* pbK, DWORD cPixels, LONG x, LONG) {
    if (!pbSrc) return;
    DitherRow<false>(pbSrc, 1, pbK, cPixels, static_cast<unsigned>(x) & 7, g_abHTMatrix128, 0);
}

// The source holds three bytes per pixel, one for each plane in turn, so every plane is a walk
// with stride 3 from its own first byte.
void VHNoDitherCMY(VHSTATE*, const BYTE* pbSrc, BYTE* pbC, BYTE* pbM, BYTE* pbY, DWORD cPixels, LONG x, LONG) {
    if (!pbSrc) return;
    BYTE* planes[3] = {pbC, pbM, pbY};
    for (int p = 0; p < 3; ++p)
        DitherRow<false>(pbSrc + p, 3, planes[p], cPixels, static_cast<unsigned>(x) & 7, g_abHTMatrix128, 0);
}

void VHNoDitherCMYK(VHSTATE*, const BYTE* pbSrc, BYTE* pbC, BYTE* pbM, BYTE* pbY, BYTE* pbK, DWORD cPixels, LONG x,
                    LONG) {
    if (!pbSrc) return;
    BYTE* planes[4] = {pbC, pbM, pbY, pbK};
    for (int p = 0; p < 4; ++p)
        DitherRow<false>(pbSrc + p, 4, planes[p], cPixels, static_cast<unsigned>(x) & 7, g_abHTMatrix128, 0);
}

// Output starts at the high bit of pbK whatever x is; x only shifts the matrix columns. The
// multi-plane forms use x for both.
void VHPatternDitherK(VHSTATE* ps, const BYTE* pbSrc, BYTE* pbK, DWORD cPixels, LONG x, LONG y) {
    if (!ps || !pbSrc) return;
    BYTE thr[8];
    RowThresholds(MatrixOf(ps), y, false, thr);
    DitherRow<false>(pbSrc, 1, pbK, cPixels, 0, thr, x);
}

// Values at or above the threshold give 0 bits, and the unused bits of the last byte are 1.
void VHPatternDitherK_Invert(VHSTATE* ps, const BYTE* pbSrc, BYTE* pbK, DWORD cPixels, LONG x, LONG y) {
    if (!ps || !pbSrc) return;
    BYTE thr[8];
    RowThresholds(MatrixOf(ps), y, false, thr);
    DitherRow<true>(pbSrc, 1, pbK, cPixels, 0, thr, x);
}

// Here a value must exceed the matrix entry: 22 against an entry of 22 gives no dot, though it
// does in the one-plane form.
void VHPatternDitherCMY(VHSTATE* ps, const BYTE* pbSrc, BYTE* pbC, BYTE* pbM, BYTE* pbY, DWORD cPixels, LONG x,
                        LONG y) {
    if (!ps || !pbSrc) return;
    BYTE thr[8];
    RowThresholds(MatrixOf(ps), y, true, thr);
    BYTE* planes[3] = {pbC, pbM, pbY};
    for (int p = 0; p < 3; ++p)
        DitherRow<false>(pbSrc + p, 3, planes[p], cPixels, static_cast<unsigned>(x) & 7, thr, x);
}

void VHPatternDitherCMYK(VHSTATE* ps, const BYTE* pbSrc, BYTE* pbC, BYTE* pbM, BYTE* pbY, BYTE* pbK, DWORD cPixels,
                         LONG x, LONG y) {
    if (!ps || !pbSrc) return;
    BYTE thr[8];
    RowThresholds(MatrixOf(ps), y, true, thr);
    BYTE* planes[4] = {pbC, pbM, pbY, pbK};
    for (int p = 0; p < 4; ++p)
        DitherRow<false>(pbSrc + p, 4, planes[p], cPixels, static_cast<unsigned>(x) & 7, thr, x);
}

// x and y are ignored, since the state itself keeps track of rows and direction. A state laid out
// for another plane count is refused because its row offsets would not fit.
WORD VHErrorDiffusionK(VHSTATE* ps, const BYTE* pbSrc, BYTE* pbK, DWORD cPixels, LONG, LONG) {
    if (!IsDiffusion(ps) || ps->wPlanes != 1) return 0;
    BYTE* planes[4] = {pbK, nullptr, nullptr, nullptr};
    return Diffuse<false>(ps, pbSrc, planes, 1, cPixels, 0);
}

WORD VHErrorDiffusionK_Invert(VHSTATE* ps, const BYTE* pbSrc, BYTE* pbK, DWORD cPixels, LONG, LONG) {
    if (!IsDiffusion(ps) || ps->wPlanes != 1) return 0;
    BYTE* planes[4] = {pbK, nullptr, nullptr, nullptr};
    return Diffuse<true>(ps, pbSrc, planes, 1, cPixels, 0);
}

// Only the bit offset is taken from x; it does not move the error entries, so pixel 0 of the call
// is always entry 3.
WORD VHErrorDiffusionCMY(VHSTATE* ps, const BYTE* pbSrc, BYTE* pbC, BYTE* pbM, BYTE* pbY, DWORD cPixels, LONG x,
                         LONG) {
    if (!IsDiffusion(ps) || ps->wPlanes != 3) return 0;
    BYTE* planes[4] = {pbC, pbM, pbY, nullptr};
    return Diffuse<false>(ps, pbSrc, planes, 3, cPixels, static_cast<unsigned>(x) & 7);
}

WORD VHErrorDiffusionCMYK(VHSTATE* ps, const BYTE* pbSrc, BYTE* pbC, BYTE* pbM, BYTE* pbY, BYTE* pbK, DWORD cPixels,
                          LONG x, LONG) {
    if (!IsDiffusion(ps) || ps->wPlanes != 4) return 0;
    BYTE* planes[4] = {pbC, pbM, pbY, pbK};
    return Diffuse<false>(ps, pbSrc, planes, 4, cPixels, static_cast<unsigned>(x) & 7);
}

// Picks the row function from the method and plane count stored in the state. Other plane counts
// write nothing, and the direction the diffusion functions return is dropped.
void VHHalftone(VHSTATE* ps, const BYTE* pbSrc, BYTE* pbC, BYTE* pbM, BYTE* pbY, BYTE* pbK, DWORD cPixels, LONG x,
                LONG y, DWORD) {
    switch (StateMethod(ps)) {
    case VH_THRESHOLD:
        if (ps->wPlanes == 1) VHNoDitherK(ps, pbSrc, pbK, cPixels, x, y);
        else if (ps->wPlanes == 3) VHNoDitherCMY(ps, pbSrc, pbC, pbM, pbY, cPixels, x, y);
        else if (ps->wPlanes == 4) VHNoDitherCMYK(ps, pbSrc, pbC, pbM, pbY, pbK, cPixels, x, y);
        break;
    case VH_MATRIX1:
    case VH_MATRIX2:
        if (ps->wPlanes == 1) VHPatternDitherK(ps, pbSrc, pbK, cPixels, x, y);
        else if (ps->wPlanes == 3) VHPatternDitherCMY(ps, pbSrc, pbC, pbM, pbY, cPixels, x, y);
        else if (ps->wPlanes == 4) VHPatternDitherCMYK(ps, pbSrc, pbC, pbM, pbY, pbK, cPixels, x, y);
        break;
    case VH_DIFFUSION:
    case VH_DIFFUSION2:
        if (ps->wPlanes == 1) VHErrorDiffusionK(ps, pbSrc, pbK, cPixels, x, y);
        else if (ps->wPlanes == 3) VHErrorDiffusionCMY(ps, pbSrc, pbC, pbM, pbY, cPixels, x, y);
        else if (ps->wPlanes == 4) VHErrorDiffusionCMYK(ps, pbSrc, pbC, pbM, pbY, pbK, cPixels, x, y);
        break;
    default: break;
    }
}

// Gives 1 bits for dark pixels: against a threshold of 128, gray 200 gives 0 and gray 100 gives 1.
// The diffusion case needs a one-plane state, while the others do not look at the plane count.
void VHHalftone2(VHSTATE* ps, const BYTE* pbGray, BYTE* pbOut, DWORD cPixels, LONG x, LONG y) {
    if (!ps || !pbGray) return;
    switch (ps->wMethod) {
    case VH_MATRIX1:
    case VH_MATRIX2: VHPatternDitherK_Invert(ps, pbGray, pbOut, cPixels, x, y); break;
    case VH_THRESHOLD: {
        // Black where the gray is 0 or below 128.
        BYTE thr[8];
        RowThresholds(g_abHTMatrix128, y, false, thr);
        DitherRow<true>(pbGray, 1, pbOut, cPixels, 0, thr, x);
        break;
    }
    case VH_DIFFUSION:
    case VH_DIFFUSION2: VHErrorDiffusionK_Invert(ps, pbGray, pbOut, cPixels, x, y); break;
    default: break;
    }
}

// ---- the PCL XL generation ----------------------------------------------------------

void DAVazadarIdezadA2(VHSTATE* ps, const BYTE* pbValues, BYTE* pbOut, DWORD cPixels, LONG x, LONG y) {
    if (!ps || !pbValues || !pbOut) return;
    const BYTE* m = MatrixOf(ps);
    // The matrices are 8 x 8; a state of another size keeps to them.
    const DWORD w = 8, h = 8;
    // The masks work as a modulo because both sizes are powers of two.
    const BYTE* row = m + (static_cast<DWORD>(y) & (h - 1)) * w;
    BYTE acc = 0;
    unsigned pos = 0;
    for (DWORD i = 0; i < cPixels; ++i) {
        const BYTE t = row[(static_cast<DWORD>(x) + i) & (w - 1)];
        // Dark values give 0 bits here, as the byte is complemented when stored. With the flat
        // matrix, 126 gives 128 < 129 and so a 0 bit, while 127 gives 128 < 128, which fails and
        // leaves a 1.
        if (t < 255 - pbValues[i]) acc |= static_cast<BYTE>(0x80 >> pos);
        if (++pos == 8) {
            *pbOut++ = static_cast<BYTE>(~acc);
            acc = 0;
            pos = 0;
        }
    }
    // The complement also turns the unused low bits of the last byte into 1.
    if (pos != 0) *pbOut = static_cast<BYTE>(~acc);
}
