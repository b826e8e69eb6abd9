// Stretching blits: EngStretchBlt (COLORONCOLOR, BLACKONWHITE, WHITEONBLACK
// and HALFTONE, mirrored rectangles, masks) and EngStretchBltROP. HALFTONE
// averages the source pixels under each destination pixel, applies the
// colour adjustment and, for destinations of 8 bits per pixel or less,
// dithers with the destination device's halftone screen (halftone.h)
// anchored at the halftone origin.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "halftone.h"
#include "objects.h"
#include "rx/winbase.h"

namespace rx::gdi {

void ConvertRow(const Raster& src, LONG sx, LONG sy, LONG n, const Translator& tr, int dstBpp, uint8_t* out, LONG dx,
                std::vector<uint32_t>& tmp);

namespace {

// Source span of destination pixels [from, to) along one axis (indices
// relative to the destination's start), stored from index 0.
struct AxisMap {
    // Destination index held in element 0 of lo and hi; l and h are valid only for indices from
    // here up to the end given to MapAxis.
    LONG from = 0;
    std::vector<LONG> lo, hi;
    LONG l(LONG i) const { return lo[i - from]; }
    LONG h(LONG i) const { return hi[i - from]; }
};
// Destination pixel k takes the source pixels from k * sLen / dLen up to (k + 1) * sLen / dLen.
// Shrinking 10 to 3 gives [0,3), [3,6) and [6,10), so no source pixel is dropped or used twice.
// dLen and sLimit must be at least 1, and StretchCore holds both lengths to 2^30 so that the
// products fit in 64 bits.
AxisMap MapAxis(int64_t dLen, int64_t sStart, int64_t sLen, bool mirror, LONG sLimit, LONG from, LONG to) {
    AxisMap m;
    m.from = from;
    m.lo.resize(static_cast<size_t>(to - from));
    m.hi.resize(m.lo.size());
    for (LONG i = from; i < to; ++i) {
        // Mirroring counts from the far end: with dLen 4, destination pixel 0 takes the range of k
        // = 3.
        int64_t k = mirror ? dLen - 1 - i : i;
        int64_t a = k * sLen / dLen;
        int64_t b = (k + 1) * sLen / dLen;
        // Enlarging can give an empty range, which is widened to one pixel. Stretching 2 to 4 then
        // takes source pixels 0, 0, 1, 1.
        if (b <= a) b = a + 1;
        // Where the source rectangle reaches outside the surface, the nearest edge pixel is used.
        // The clamps also keep hi above lo, and the averaging code depends on that when it divides
        // by the number of pixels.
        int64_t lo = std::clamp<int64_t>(sStart + a, 0, sLimit - 1);
        int64_t hi = std::clamp<int64_t>(sStart + b, lo + 1, sLimit);
        m.lo[i - from] = static_cast<LONG>(lo);
        m.hi[i - from] = static_cast<LONG>(hi);
    }
    return m;
}

// Halftones averaged source colours into destination pixels with the
// destination device's screen and tone curves: black and white on two-colour
// destinations (and where the device asks for 1-bit halftones), ordered
// dithering between palette levels on 4 and 8 bits per pixel.
class HalftoneEncoder {
public:
    // Stores references to the palette and the setup, so both must outlive the encoder.
    HalftoneEncoder(const Palette& pal, int bpp, POINTL org, const HalftoneSetup& ht)
        : pal_(pal), bpp_(bpp), org_(org), ht_(ht) {
        if (bpp <= 8 && pal.mode == PAL_INDEXED) {
            white_ = pal.fromRgb(0xFFFFFF);
            black_ = pal.fromRgb(0x000000);
            // A two-colour palette is always halftoned in two levels. A larger one is only when
            // the device asks for it and the nearest entries to white and black are exactly those
            // colours.
            mono_ = pal.colors.size() == 2 ||
                    (ht.twoLevel && pal.toRgb(white_) == 0xFFFFFF && pal.toRgb(black_) == 0x000000);
        }
        // Scales the screen's offset before it is added to a channel. It is 0 for the other
        // depths, where encode adds no offset.
        step_ = bpp == 8 ? 51 : bpp == 4 ? 128 : 0;
    }
    bool mono() const { return mono_; }
    uint32_t whiteIndex() const { return white_; }
    uint32_t blackIndex() const { return black_; }
    // x and y are surface coordinates; the screen is read relative to the halftone origin, so the
    // pattern does not depend on where a blit or its clip begins. The colour adjustment runs
    // first, and both the luminance test and the dithering work on its result.
    uint32_t encode(LONG x, LONG y, int r, int g, int b) const {
        COLORREF c = ht_.adjust.apply(RGB(r, g, b));
        r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
        if (bpp_ > 8 && !mono_) return pal_.fromRgb(c);
        const LONG hx = x - org_.x, hy = y - org_.y;
        if (mono_) return ht_.screen->white(hx, hy, Luminance(r, g, b)) ? white_ : black_;
        // The three channels share one offset. Clamping comes before rounding, so 250 + 12.3
        // becomes 255 instead of running past a byte.
        double d = ht_.screen->offset(hx, hy) * step_;
        auto clampC = [](double v) { return static_cast<int>(std::clamp(v, 0.0, 255.0) + 0.5); };
        return pal_.fromRgb(RGB(clampC(r + d), clampC(g + d), clampC(b + d)));
    }

private:
    const Palette& pal_;
    int bpp_;
    POINTL org_;
    const HalftoneSetup& ht_;
    bool mono_ = false;
    uint32_t white_ = 1, black_ = 0;
    int step_ = 0;
};


// When set, one-bit halftones take the general per-pixel path in StretchCore instead of
// HalftoneOneBit.
std::atomic<bool> g_plainStretch{false};

// Bits of a byte in reverse order (pixel 0 is the high bit of a 1-bit row).
struct BitReverse {
    // Needed because _mm_movemask_epi8 puts the first pixel's result in bit 0, while a 1-bit row
    // keeps its first pixel in the high bit. 0x01 maps to 0x80 and 0x06 to 0x60.
    uint8_t t[256];
    BitReverse() {
        for (int i = 0; i < 256; ++i) {
            int v = 0;
            for (int b = 0; b < 8; ++b)
                if (i & (1 << b)) v |= 0x80 >> b;
            t[i] = static_cast<uint8_t>(v);
        }
    }
};
const BitReverse kReverse;

// HALFTONE onto one bit per pixel, a row at a time. Gives the same pixels as
// the general path: the same averages, tone curves, luminance and screen
// test, but
// - the luminance of a destination row is computed once for each distinct
//   range of source rows (enlarging reuses it for every row it covers), and
//   where every destination column takes one source pixel, once per source
//   pixel and then spread through the x map;
// - the screen test "white when 2 lum levels > (2 t + 1) 255" is turned into
//   a byte limit per screen pixel (white when lum > limit), laid out once per
//   blit along the columns drawn, so that a row is compared 16 pixels at a
//   time and packed straight into destination bytes.
BOOL HalftoneOneBit(const Raster& r, const Raster& src, const ColorReader& colors, const AxisMap& mx, const AxisMap& my,
                    const RECTL& d, const Region& clip, const HalftoneSetup& ht, POINTL htOrg, uint32_t whiteIdx,
                    uint32_t blackIdx, LONG srcLo, LONG srcHi) {
    const RECTL cb = clip.bounds();
    const LONG colLo = cb.left - d.left, colHi = cb.right - d.left;
    const LONG xa = r.x0 + ((cb.left - r.x0) & ~LONG(7));   // first pixel of the first byte drawn
    // Rows are built in whole bytes starting at xa. With r.x0 = 0 and pixels 10 to 29 drawn, xa is
    // 8 and nBytes is (30 - 8 + 7) / 8 = 3, which covers pixels 8 to 31.
    const size_t nBytes = static_cast<size_t>(cb.right - xa + 7) / 8;
    const size_t W = nBytes * 8 + 16;
    const HalftoneScreen& screen = *ht.screen;
    const int period = screen.period();
    const uint64_t levels = screen.levels();
    // limit[ty][x - xa]: white when lum > limit.
    std::vector<uint8_t> limit(static_cast<size_t>(period) * W, 255);
    {
        std::vector<uint8_t> tile(static_cast<size_t>(period));
        for (int ty = 0; ty < period; ++ty) {
            for (int tx = 0; tx < period; ++tx) {
                // Rounding down loses nothing, because a whole lum exceeds a fraction exactly when
                // it exceeds its floor. With 4 levels and threshold 1 the limit is 765 / 8 = 95:
                // lum 96 is white since 2 * 96 * 4 = 768 > 765, and lum 95 is not, with 760. A
                // limit of 255 can never be exceeded.
                uint64_t n = (2 * static_cast<uint64_t>(screen.threshold(tx, ty)) + 1) * 255 / (2 * levels);
                tile[static_cast<size_t>(tx)] = static_cast<uint8_t>(std::min<uint64_t>(n, 255));
            }
            uint8_t* row = limit.data() + static_cast<size_t>(ty) * W;
            LONG first = static_cast<LONG>((static_cast<int64_t>(xa) - htOrg.x) % period);
            // The % operator keeps the sign of the dividend, so pixels left of the origin need a
            // shift: with period 8, -3 becomes 5.
            if (first < 0) first += period;
            for (size_t k = 0; k < W; ++k) {
                row[k] = tile[static_cast<size_t>(first)];
                if (++first == period) first = 0;
            }
        }
    }
    bool single = true;   // every drawn column takes one source column (else several rows share prefix sums)
    for (LONG i = colLo; i < colHi && single; ++i) single = mx.h(i) - mx.l(i) == 1;
    // lum is indexed by x - xa like the rows of limit. Entries outside the drawn columns stay 0;
    // the bits made from them are not drawn, because op.apply gets only the clip's spans.
    std::vector<uint8_t> lum(W, 0), lumSrc;
    std::vector<uint32_t> srcIdx(static_cast<size_t>(srcHi - srcLo) + 1);
    std::vector<int64_t> pr, pg, pb, accR, accG, accB;
    accR.resize(static_cast<size_t>(colHi - colLo));
    accG.resize(accR.size());
    accB.resize(accR.size());
    if (single) {
        lumSrc.resize(static_cast<size_t>(srcHi - srcLo));
    } else {
        // One entry more than the row has pixels, since entry k + 1 holds the sum through pixel k.
        pr.resize(static_cast<size_t>(src.width) + 1);
        pg.resize(pr.size());
        pb.resize(pr.size());
    }
    auto lumOf = [&](int rr, int gg, int bb) {
        COLORREF c = ht.adjust.apply(RGB(rr, gg, bb));
        return static_cast<uint8_t>(Luminance(GetRValue(c), GetGValue(c), GetBValue(c)));
    };
    auto computeLum = [&](LONG sy0, LONG sy1) {
        // With one source pixel behind each destination pixel there is nothing to average. The
        // tone curve and luminance then run once per source pixel, and enlarged columns just copy
        // the finished byte.
        if (single && sy1 - sy0 == 1) {
            ReadIndices(src.bpp, src.row(sy0), srcLo, srcHi - srcLo, srcIdx.data());
            for (LONG k = 0; k < srcHi - srcLo; ++k) {
                COLORREF c = colors.color(srcIdx[static_cast<size_t>(k)]);
                lumSrc[static_cast<size_t>(k)] = lumOf(GetRValue(c), GetGValue(c), GetBValue(c));
            }
            uint8_t* out = lum.data() + (d.left + colLo - xa);
            for (LONG i = colLo; i < colHi; ++i) *out++ = lumSrc[static_cast<size_t>(mx.l(i) - srcLo)];
            return;
        }
        std::fill(accR.begin(), accR.end(), 0);
        std::fill(accG.begin(), accG.end(), 0);
        std::fill(accB.begin(), accB.end(), 0);
        for (LONG sy = sy0; sy < sy1; ++sy) {
            ReadIndices(src.bpp, src.row(sy), srcLo, srcHi - srcLo, srcIdx.data());
            // Several source rows but one column each: the colour is added directly, without
            // prefix sums.
            if (single) {
                for (LONG i = colLo; i < colHi; ++i) {
                    COLORREF c = colors.color(srcIdx[static_cast<size_t>(mx.l(i) - srcLo)]);
                    accR[static_cast<size_t>(i - colLo)] += GetRValue(c);
                    accG[static_cast<size_t>(i - colLo)] += GetGValue(c);
                    accB[static_cast<size_t>(i - colLo)] += GetBValue(c);
                }
                continue;
            }
            // Prefix sums turn the total of any range [l, h) into one subtraction. Values 10, 20,
            // 30 give 0, 10, 30, 60, so the range [1, 3) sums to 60 - 10 = 50. Starting at srcLo
            // rather than 0 changes nothing, as only differences are used.
            pr[srcLo] = pg[srcLo] = pb[srcLo] = 0;
            for (LONG k = srcLo; k < srcHi; ++k) {
                COLORREF c = colors.color(srcIdx[static_cast<size_t>(k - srcLo)]);
                pr[k + 1] = pr[k] + GetRValue(c);
                pg[k + 1] = pg[k] + GetGValue(c);
                pb[k + 1] = pb[k] + GetBValue(c);
            }
            for (LONG i = colLo; i < colHi; ++i) {
                accR[static_cast<size_t>(i - colLo)] += pr[mx.h(i)] - pr[mx.l(i)];
                accG[static_cast<size_t>(i - colLo)] += pg[mx.h(i)] - pg[mx.l(i)];
                accB[static_cast<size_t>(i - colLo)] += pb[mx.h(i)] - pb[mx.l(i)];
            }
        }
        uint8_t* out = lum.data() + (d.left + colLo - xa);
        for (LONG i = colLo; i < colHi; ++i) {
            // Number of source pixels averaged, at least 1 because MapAxis never returns an empty
            // range. Adding half of it rounds to nearest: a sum of 7 over 2 pixels gives 4.
            int64_t area = static_cast<int64_t>(mx.h(i) - mx.l(i)) * (sy1 - sy0);
            size_t a = static_cast<size_t>(i - colLo);
            *out++ = lumOf(static_cast<int>((accR[a] + area / 2) / area), static_cast<int>((accG[a] + area / 2) / area),
                           static_cast<int>((accB[a] + area / 2) / area));
        }
    };
    // These masks turn white and black bits into palette indices. With white at index 1 and black
    // at 0 the bits pass unchanged, with the two swapped they are inverted, and equal indices give
    // a solid row.
    const uint8_t onWhite = whiteIdx ? 0xFF : 0x00, onBlack = blackIdx ? 0xFF : 0x00;
    std::vector<uint8_t> outRow(static_cast<size_t>(r.width + 7) / 8 + nBytes + 16), scratch;
    // RowOp expects each pixel at the same place as in the destination row. xa - r.x0 is a
    // multiple of 8, so the division is exact.
    uint8_t* bits = outRow.data() + static_cast<size_t>(xa - r.x0) / 8;
    RowOp op{0xCC, 0xCC};
    // No source range starts below 0, so -1 makes the first row compute its luminance. Later rows
    // keep it while their source range stays the same: a source row enlarged to four is computed
    // once and tested against the screen row of each of the four.
    LONG keyLo = -1, keyHi = -1;
    for (const Region::Band& band : clip.bands()) {
        for (LONG y = band.top; y < band.bottom; ++y) {
            LONG j = y - d.top;
            LONG sy0 = my.l(j), sy1 = my.h(j);
            if (sy0 != keyLo || sy1 != keyHi) {
                computeLum(sy0, sy1);
                keyLo = sy0;
                keyHi = sy1;
            }
            LONG ty = static_cast<LONG>((static_cast<int64_t>(y) - htOrg.y) % period);
            if (ty < 0) ty += period;
            const uint8_t* lim = limit.data() + static_cast<size_t>(ty) * W;
            const uint8_t* lv = lum.data();
            size_t b = 0;
#if defined(__SSE2__)
            const __m128i zero = _mm_setzero_si128();
            for (; b + 2 <= nBytes; b += 2) {
                __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lv + b * 8));
                __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lim + b * 8));
                // SSE2 has no unsigned greater-than for bytes. The saturating difference l - t is
                // zero where l <= t, so comparing with zero and inverting leaves a set bit for
                // each white pixel. Inverting also sets the bits above the sixteen results, which
                // the masks below drop.
                unsigned m = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(l, t), zero)));
                uint8_t w0 = kReverse.t[m & 0xFF], w1 = kReverse.t[(m >> 8) & 0xFF];
                bits[b] = static_cast<uint8_t>((w0 & onWhite) | (~w0 & onBlack));
                bits[b + 1] = static_cast<uint8_t>((w1 & onWhite) | (~w1 & onBlack));
            }
#endif
            // Finishes an odd last byte after the 16-pixel loop, or does the whole row where SSE2
            // is not compiled in, with the same strict comparison.
            for (; b < nBytes; ++b) {
                unsigned w = 0;
                for (int k = 0; k < 8; ++k) w |= (lv[b * 8 + static_cast<size_t>(k)] > lim[b * 8 + static_cast<size_t>(k)] ? 0x80u : 0u) >> k;
                bits[b] = static_cast<uint8_t>((w & onWhite) | (~w & onBlack));
            }
            // outRow holds the full width of the clip's bounds; gaps between the band's spans are
            // left alone by applying the row span by span.
            for (const Span& sp : band.spans) op.apply(r, y, sp.left, sp.right, outRow.data(), nullptr, nullptr, scratch);
        }
    }
    return TRUE;
}

BOOL StretchCore(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                 POINTL* pptlHTOrg,
                 RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode) {
    Raster src, mask;
    if (!psoDest || !prclDest || !prclSrc || !RasterOf(psoSrc, src)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A mask is read as one bit per pixel further down, so other depths are refused.
    if (psoMask && (!RasterOf(psoMask, mask) || mask.bpp != 1)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Reversing both rectangles along an axis cancels out; only one of them reversed gives a
    // mirror image. This has to be worked out before Ordered drops the direction.
    bool mirrorX = (prclDest->left > prclDest->right) != (prclSrc->left > prclSrc->right);
    bool mirrorY = (prclDest->top > prclDest->bottom) != (prclSrc->top > prclSrc->bottom);
    RECTL d = Ordered(*prclDest), s = Ordered(*prclSrc);
    // Computed in 64 bits, since the distance between two LONG edges may not fit in a LONG.
    int64_t dw = static_cast<int64_t>(d.right) - d.left, dh = static_cast<int64_t>(d.bottom) - d.top;
    int64_t sw = static_cast<int64_t>(s.right) - s.left, sh = static_cast<int64_t>(s.bottom) - s.top;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return TRUE;
    // The bound keeps k * sLen in MapAxis within about 2^60.
    if (dw > (1 << 30) || dh > (1 << 30) || sw > (1 << 30) || sh > (1 << 30)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    RECTL sb{0, 0, src.width, src.height}, sx;
    // Only tests that the source rectangle touches the surface. The full rectangle s goes on to
    // MapAxis, because cutting it here would change the scale.
    if (!Intersect(s, sb, sx)) return TRUE;
    POINTL maskOrg = pptlMask ? *pptlMask : POINTL{0, 0};
    POINTL htOrg = pptlHTOrg ? *pptlHTOrg : POINTL{0, 0};
    bool halftone = iMode == HALFTONE;
    return WithRaster(psoDest, d, [&](const Raster& r) -> BOOL {
        RECTL lim;
        if (!Intersect(d, r.bounds(), lim)) return TRUE;
        Region clip = EffectiveClip(pco, lim);
        if (clip.empty()) return TRUE;
        // Only the destination columns and rows that are drawn are mapped.
        RECTL cb = clip.bounds();
        // The full lengths dw and dh set the scale, and the clip only picks the indices to fill,
        // so a clipped blit draws the same pixels as the matching part of an unclipped one.
        AxisMap mx = MapAxis(dw, s.left, sw, mirrorX, src.width, cb.left - d.left, cb.right - d.left);
        AxisMap my = MapAxis(dh, s.top, sh, mirrorY, src.height, cb.top - d.top, cb.bottom - d.top);
        size_t rowBytes = (static_cast<size_t>(r.width) * r.bpp + 7) / 8 + 8;
        std::vector<uint8_t> outRow(rowBytes), maskRow(psoMask ? rowBytes : 0), scratch;
        std::vector<uint32_t> idx(static_cast<size_t>(r.width) + 1), srcIdx(static_cast<size_t>(src.width) + 1);
        Translator tr(pxlo, src.bpp, r.bpp);
        ColorReader colors(pxlo, psoSrc);
        PalettePtr dpal = nullptr;
        // The translation's destination palette comes first, the surface's own is the fallback.
        // enc refers to the palette, so dpal stays in scope for the whole blit.
        if (Xlate* x = FindXlate(pxlo)) dpal = x->dst;
        if (!dpal) dpal = PaletteOfSurface(psoDest);
        HalftoneSetup ht = HalftoneFor(psoDest, pca);
        HalftoneEncoder enc(*dpal, r.bpp, htOrg, ht);
        // 0xCC copies the source and 0xAA keeps the destination, so pixels whose mask bit is clear
        // stay as they were.
        RowOp op{0xCC, static_cast<uint8_t>(psoMask ? 0xAA : 0xCC)};
        // HALFTONE: prefix sums of one source row's colours.
        std::vector<int64_t> pr, pg, pb;
        std::vector<int64_t> accR, accG, accB;
        LONG colLo = cb.left - d.left, colHi = cb.right - d.left;   // destination columns drawn
        LONG srcLo = src.width, srcHi = 0;
        // Mirrored columns map in falling order, so all are scanned rather than just the ends.
        // Only pixels [srcLo, srcHi) of a source row are read, and srcIdx[0] is pixel srcLo.
        for (LONG i = colLo; i < colHi; ++i) {
            srcLo = std::min(srcLo, mx.l(i));
            srcHi = std::max(srcHi, mx.h(i));
        }
        // The fast path takes no mask and packs one bit per pixel, so it needs an unmasked 1-bit
        // destination and an encoder in two-level mode.
        if (halftone && !psoMask && r.bpp == 1 && enc.mono() && !g_plainStretch.load(std::memory_order_relaxed))
            return HalftoneOneBit(r, src, colors, mx, my, d, clip, ht, htOrg, enc.whiteIndex(), enc.blackIndex(), srcLo,
                                  srcHi);
        if (halftone) {
            pr.resize(static_cast<size_t>(src.width) + 1);
            pg.resize(pr.size());
            pb.resize(pr.size());
            accR.resize(static_cast<size_t>(colHi - colLo));
            accG.resize(accR.size());
            accB.resize(accR.size());
        }
        for (const Region::Band& band : clip.bands()) {
            for (LONG y = band.top; y < band.bottom; ++y) {
                LONG j = y - d.top;
                LONG sy0 = my.l(j), sy1 = my.h(j);
                for (const Span& sp : band.spans) {
                    LONG n = sp.right - sp.left;
                    LONG i0 = sp.left - d.left;
                    if (halftone) {
                        // The sums are indexed from colLo, while i0 counts from d.left. Just this
                        // span's part is cleared, as each span is summed and encoded before the
                        // next one starts.
                        LONG a0 = i0 - colLo;
                        std::fill(accR.begin() + a0, accR.begin() + a0 + n, 0);
                        std::fill(accG.begin() + a0, accG.begin() + a0 + n, 0);
                        std::fill(accB.begin() + a0, accB.begin() + a0 + n, 0);
                        for (LONG sy = sy0; sy < sy1; ++sy) {
                            ReadIndices(src.bpp, src.row(sy), srcLo, srcHi - srcLo, srcIdx.data());
                            pr[srcLo] = pg[srcLo] = pb[srcLo] = 0;
                            for (LONG k = srcLo; k < srcHi; ++k) {
                                COLORREF c = colors.color(srcIdx[k - srcLo]);
                                pr[k + 1] = pr[k] + GetRValue(c);
                                pg[k + 1] = pg[k] + GetGValue(c);
                                pb[k + 1] = pb[k] + GetBValue(c);
                            }
                            for (LONG i = i0; i < i0 + n; ++i) {
                                accR[i - colLo] += pr[mx.h(i)] - pr[mx.l(i)];
                                accG[i - colLo] += pg[mx.h(i)] - pg[mx.l(i)];
                                accB[i - colLo] += pb[mx.h(i)] - pb[mx.l(i)];
                            }
                        }
                        for (LONG i = i0; i < i0 + n; ++i) {
                            int64_t area = static_cast<int64_t>(mx.h(i) - mx.l(i)) * (sy1 - sy0);
                            int rr = static_cast<int>((accR[i - colLo] + area / 2) / area);
                            int gg = static_cast<int>((accG[i - colLo] + area / 2) / area);
                            int bb = static_cast<int>((accB[i - colLo] + area / 2) / area);
                            // encode returns destination indices, so this branch does not go
                            // through the Translator as the other one does.
                            idx[i - i0] = enc.encode(d.left + i, y, rr, gg, bb);
                        }
                    } else {
                        bool andScans = iMode == BLACKONWHITE, orScans = iMode == WHITEONBLACK;
                        // Modes other than the and/or pair take the first source pixel of each
                        // range, from its first row; rows and columns between are skipped when
                        // shrinking.
                        ReadIndices(src.bpp, src.row(sy0), srcLo, srcHi - srcLo, srcIdx.data());
                        for (LONG i = i0; i < i0 + n; ++i) {
                            uint32_t v = srcIdx[mx.l(i) - srcLo];
                            // The bits are combined as source indices, before any colour
                            // translation. Three 1-bit pixels 1, 1, 0 give 0 with BLACKONWHITE and
                            // 1 with WHITEONBLACK. The first pixel is met again in the loop, which
                            // is harmless since v & v and v | v are v.
                            if ((andScans || orScans) && (mx.h(i) - mx.l(i) > 1 || sy1 - sy0 > 1)) {
                                for (LONG sy = sy0; sy < sy1; ++sy) {
                                    const uint8_t* row = src.row(sy);
                                    for (LONG k = mx.l(i); k < mx.h(i); ++k) {
                                        uint32_t w = 0;
                                        ReadIndices(src.bpp, row, k, 1, &w);
                                        v = andScans ? (v & w) : (v | w);
                                    }
                                }
                            }
                            idx[i - i0] = v;
                        }
                        tr.mapRow(idx.data(), idx.data(), n);
                    }
                    WriteIndices(r.bpp, outRow.data(), sp.left - r.x0, n, idx.data());
                    if (psoMask) {
                        for (LONG i = i0; i < i0 + n; ++i) {
                            // The mask moves with the source: a source pixel uses the mask pixel
                            // at the same offset from the rectangle's top-left corner, counted
                            // from maskOrg. Where several source pixels merge, the first decides.
                            // Positions outside the mask count as 0 and leave the destination
                            // unchanged.
                            LONG mxp = maskOrg.x + (mx.l(i) - s.left), myp = maskOrg.y + (sy0 - s.top);
                            uint32_t bit = 0;
                            if (mxp >= 0 && myp >= 0 && mxp < mask.width && myp < mask.height)
                                ReadIndices(1, mask.row(myp), mxp, 1, &bit);
                            // RowOp selects bit by bit, so one mask bit is spread over all index
                            // bits of the pixel, such as 0xFFFF at 16 bits per pixel.
                            idx[i - i0] = bit ? IndexMask(r.bpp) : 0;
                        }
                        WriteIndices(r.bpp, maskRow.data(), sp.left - r.x0, n, idx.data());
                    }
                    op.apply(r, y, sp.left, sp.right, outRow.data(), nullptr, psoMask ? maskRow.data() : nullptr,
                             scratch);
                }
            }
        }
        return TRUE;
    });
}

}  // namespace

void UsePlainStretch(bool on) { g_plainStretch.store(on); }

}  // namespace rx::gdi

using namespace rx::gdi;

BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG iMode) {
    return StretchCore(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode);
}

BOOL EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                      ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
    if (!psoDest || !prclDest || !prclSrc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    rop4 &= 0xFFFF;
    // The low byte is the operation where the mask is set, the high byte the one where it is
    // clear.
    uint8_t fg = static_cast<uint8_t>(rop4), bg = static_cast<uint8_t>(rop4 >> 8);
    if (fg == bg && fg == 0xCC) return StretchCore(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode);
    // 0xAA yields the destination itself, so there is nothing to draw.
    if (fg == bg && fg == 0xAA) return TRUE;
    // Stretch the visible part into a bitmap of the destination's format, then combine.
    RECTL d = Ordered(*prclDest), area;
    if (!Intersect(d, RECTL{0, 0, psoDest->sizlBitmap.cx, psoDest->sizlBitmap.cy}, area)) return TRUE;
    // Clip bounds only shrink the scratch bitmap here; the exact clip shape is applied by
    // EngBitBlt at the end.
    if (pco && pco->iDComplexity != DC_TRIVIAL && !Intersect(area, Ordered(pco->rclBounds), area)) return TRUE;
    LONG w = area.right - area.left, h = area.bottom - area.top;
    // FormatBpp gives 0 for a format the engine cannot draw on, and the scratch bitmap then uses
    // 24 bits per pixel.
    ULONG fmt = FormatBpp(psoDest->iBitmapFormat) ? psoDest->iBitmapFormat : BMF_24BPP;
    bool useSrc = RopUsesSource(fg) || RopUsesSource(bg);
    // Subtracts in 64 bits and reports whether the result still fits in a LONG.
    auto shifted = [](LONG v, LONG by, LONG& out) {
        int64_t r = static_cast<int64_t>(v) - by;
        out = static_cast<LONG>(r);
        return r >= INT32_MIN && r <= INT32_MAX;
    };
    // The whole destination rectangle in scratch coordinates, not just its visible part, so scale
    // and mirroring are kept. With a left edge of -100 and area.left 0 it stays -100, and
    // StretchCore clips it to the bitmap.
    RECTL local;
    if (!shifted(prclDest->left, area.left, local.left) || !shifted(prclDest->top, area.top, local.top) ||
        !shifted(prclDest->right, area.left, local.right) || !shifted(prclDest->bottom, area.top, local.bottom)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // When neither operation reads the source, a 1 by 1 bitmap is a placeholder that is neither
    // filled nor passed on.
    TempSurface stretched(useSrc ? SIZEL{w, h} : SIZEL{1, 1}, fmt, PaletteOfSurface(psoDest), psoDest->hdev);
    if (!stretched) return FALSE;
    if (useSrc) {
        // The origin moves with the coordinates, so the screen lines up with the destination as if
        // drawn there directly. A missing origin means (0, 0) of the destination, hence the
        // negated corner.
        POINTL ht = pptlHTOrg ? POINTL{pptlHTOrg->x - area.left, pptlHTOrg->y - area.top} : POINTL{-area.left, -area.top};
        // Runs without mask or clip, as both are applied in the final EngBitBlt. Colours are
        // translated here, so that call gets no translation object.
        if (!StretchCore(stretched.so, psoSrc, nullptr, nullptr, pxlo, pca, &ht, &local, prclSrc, nullptr, iMode)) return FALSE;
    }
    SURFOBJ* maskSo = nullptr;
    // The mask only chooses between the two operations, so it is not needed when they are equal.
    bool useMask = fg != bg && psoMask;
    TempSurface stretchedMask(useMask ? SIZEL{w, h} : SIZEL{1, 1}, BMF_1BPP, DefaultPaletteFor(BMF_1BPP), nullptr);
    if (useMask) {
        if (!stretchedMask) return FALSE;
        POINTL mo = pptlMask ? *pptlMask : POINTL{0, 0};
        int64_t mw = static_cast<int64_t>(prclSrc->right) - prclSrc->left, mh = static_cast<int64_t>(prclSrc->bottom) - prclSrc->top;
        if (std::abs(mw) > (1 << 30) || std::abs(mh) > (1 << 30) || std::abs(mo.x) > (1 << 30) || std::abs(mo.y) > (1 << 30)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        RECTL msrc{mo.x, mo.y, static_cast<LONG>(mo.x + mw), static_cast<LONG>(mo.y + mh)};
        // Uses the same local rectangle as the source, so mask and image share scale and position.
        // COLORONCOLOR picks single mask pixels, so bits are not merged.
        if (!StretchCore(stretchedMask.so, psoMask, nullptr, nullptr, nullptr, nullptr, nullptr, &local, &msrc, nullptr, COLORONCOLOR))
            return FALSE;
        maskSo = stretchedMask.so;
    }
    POINTL zero{0, 0};
    // Both scratch bitmaps begin at the visible area's corner, so their origins are (0, 0) and
    // area is the target.
    return EngBitBlt(psoDest, useSrc ? stretched.so : nullptr, maskSo, pco, nullptr, &area, useSrc ? &zero : nullptr,
                     maskSo ? &zero : nullptr, pbo, nullptr, rop4);
}
