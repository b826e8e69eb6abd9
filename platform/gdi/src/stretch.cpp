// Stretching blits: EngStretchBlt (COLORONCOLOR, BLACKONWHITE, WHITEONBLACK
// and HALFTONE, mirrored rectangles, masks) and EngStretchBltROP. HALFTONE
// averages the source pixels under each destination pixel, applies the
// colour adjustment and, for destinations of 8 bits per pixel or less,
// dithers with the destination device's halftone screen (halftone.h)
// anchored at the halftone origin.
#include <algorithm>
#include <array>
#include <cmath>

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
    LONG from = 0;
    std::vector<LONG> lo, hi;
    LONG l(LONG i) const { return lo[i - from]; }
    LONG h(LONG i) const { return hi[i - from]; }
};
AxisMap MapAxis(int64_t dLen, int64_t sStart, int64_t sLen, bool mirror, LONG sLimit, LONG from, LONG to) {
    AxisMap m;
    m.from = from;
    m.lo.resize(static_cast<size_t>(to - from));
    m.hi.resize(m.lo.size());
    for (LONG i = from; i < to; ++i) {
        int64_t k = mirror ? dLen - 1 - i : i;
        int64_t a = k * sLen / dLen;
        int64_t b = (k + 1) * sLen / dLen;
        if (b <= a) b = a + 1;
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
    HalftoneEncoder(const Palette& pal, int bpp, POINTL org, const HalftoneSetup& ht)
        : pal_(pal), bpp_(bpp), org_(org), ht_(ht) {
        if (bpp <= 8 && pal.mode == PAL_INDEXED) {
            white_ = pal.fromRgb(0xFFFFFF);
            black_ = pal.fromRgb(0x000000);
            mono_ = pal.colors.size() == 2 ||
                    (ht.twoLevel && pal.toRgb(white_) == 0xFFFFFF && pal.toRgb(black_) == 0x000000);
        }
        step_ = bpp == 8 ? 51 : bpp == 4 ? 128 : 0;
    }
    uint32_t encode(LONG x, LONG y, int r, int g, int b) const {
        COLORREF c = ht_.adjust.apply(RGB(r, g, b));
        r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
        if (bpp_ > 8 && !mono_) return pal_.fromRgb(c);
        const LONG hx = x - org_.x, hy = y - org_.y;
        if (mono_) return ht_.screen->white(hx, hy, Luminance(r, g, b)) ? white_ : black_;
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

BOOL StretchCore(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                 POINTL* pptlHTOrg,
                 RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode) {
    Raster src, mask;
    if (!psoDest || !prclDest || !prclSrc || !RasterOf(psoSrc, src)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (psoMask && (!RasterOf(psoMask, mask) || mask.bpp != 1)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool mirrorX = (prclDest->left > prclDest->right) != (prclSrc->left > prclSrc->right);
    bool mirrorY = (prclDest->top > prclDest->bottom) != (prclSrc->top > prclSrc->bottom);
    RECTL d = Ordered(*prclDest), s = Ordered(*prclSrc);
    int64_t dw = static_cast<int64_t>(d.right) - d.left, dh = static_cast<int64_t>(d.bottom) - d.top;
    int64_t sw = static_cast<int64_t>(s.right) - s.left, sh = static_cast<int64_t>(s.bottom) - s.top;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return TRUE;
    if (dw > (1 << 30) || dh > (1 << 30) || sw > (1 << 30) || sh > (1 << 30)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    RECTL sb{0, 0, src.width, src.height}, sx;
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
        AxisMap mx = MapAxis(dw, s.left, sw, mirrorX, src.width, cb.left - d.left, cb.right - d.left);
        AxisMap my = MapAxis(dh, s.top, sh, mirrorY, src.height, cb.top - d.top, cb.bottom - d.top);
        size_t rowBytes = (static_cast<size_t>(r.width) * r.bpp + 7) / 8 + 8;
        std::vector<uint8_t> outRow(rowBytes), maskRow(psoMask ? rowBytes : 0), scratch;
        std::vector<uint32_t> idx(static_cast<size_t>(r.width) + 1), srcIdx(static_cast<size_t>(src.width) + 1);
        Translator tr(pxlo, src.bpp, r.bpp);
        ColorReader colors(pxlo, psoSrc);
        PalettePtr dpal = nullptr;
        if (Xlate* x = FindXlate(pxlo)) dpal = x->dst;
        if (!dpal) dpal = PaletteOfSurface(psoDest);
        HalftoneSetup ht = HalftoneFor(psoDest, pca);
        HalftoneEncoder enc(*dpal, r.bpp, htOrg, ht);
        RowOp op{0xCC, static_cast<uint8_t>(psoMask ? 0xAA : 0xCC)};
        // HALFTONE: prefix sums of one source row's colours.
        std::vector<int64_t> pr, pg, pb;
        std::vector<int64_t> accR, accG, accB;
        LONG colLo = cb.left - d.left, colHi = cb.right - d.left;   // destination columns drawn
        LONG srcLo = src.width, srcHi = 0;
        for (LONG i = colLo; i < colHi; ++i) {
            srcLo = std::min(srcLo, mx.l(i));
            srcHi = std::max(srcHi, mx.h(i));
        }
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
                            idx[i - i0] = enc.encode(d.left + i, y, rr, gg, bb);
                        }
                    } else {
                        bool andScans = iMode == BLACKONWHITE, orScans = iMode == WHITEONBLACK;
                        ReadIndices(src.bpp, src.row(sy0), srcLo, srcHi - srcLo, srcIdx.data());
                        for (LONG i = i0; i < i0 + n; ++i) {
                            uint32_t v = srcIdx[mx.l(i) - srcLo];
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
                            LONG mxp = maskOrg.x + (mx.l(i) - s.left), myp = maskOrg.y + (sy0 - s.top);
                            uint32_t bit = 0;
                            if (mxp >= 0 && myp >= 0 && mxp < mask.width && myp < mask.height)
                                ReadIndices(1, mask.row(myp), mxp, 1, &bit);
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
    uint8_t fg = static_cast<uint8_t>(rop4), bg = static_cast<uint8_t>(rop4 >> 8);
    if (fg == bg && fg == 0xCC) return StretchCore(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode);
    if (fg == bg && fg == 0xAA) return TRUE;
    // Stretch the visible part into a bitmap of the destination's format, then combine.
    RECTL d = Ordered(*prclDest), area;
    if (!Intersect(d, RECTL{0, 0, psoDest->sizlBitmap.cx, psoDest->sizlBitmap.cy}, area)) return TRUE;
    if (pco && pco->iDComplexity != DC_TRIVIAL && !Intersect(area, Ordered(pco->rclBounds), area)) return TRUE;
    LONG w = area.right - area.left, h = area.bottom - area.top;
    ULONG fmt = FormatBpp(psoDest->iBitmapFormat) ? psoDest->iBitmapFormat : BMF_24BPP;
    bool useSrc = RopUsesSource(fg) || RopUsesSource(bg);
    auto shifted = [](LONG v, LONG by, LONG& out) {
        int64_t r = static_cast<int64_t>(v) - by;
        out = static_cast<LONG>(r);
        return r >= INT32_MIN && r <= INT32_MAX;
    };
    RECTL local;
    if (!shifted(prclDest->left, area.left, local.left) || !shifted(prclDest->top, area.top, local.top) ||
        !shifted(prclDest->right, area.left, local.right) || !shifted(prclDest->bottom, area.top, local.bottom)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    TempSurface stretched(useSrc ? SIZEL{w, h} : SIZEL{1, 1}, fmt, PaletteOfSurface(psoDest), psoDest->hdev);
    if (!stretched) return FALSE;
    if (useSrc) {
        POINTL ht = pptlHTOrg ? POINTL{pptlHTOrg->x - area.left, pptlHTOrg->y - area.top} : POINTL{-area.left, -area.top};
        if (!StretchCore(stretched.so, psoSrc, nullptr, nullptr, pxlo, pca, &ht, &local, prclSrc, nullptr, iMode)) return FALSE;
    }
    SURFOBJ* maskSo = nullptr;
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
        if (!StretchCore(stretchedMask.so, psoMask, nullptr, nullptr, nullptr, nullptr, nullptr, &local, &msrc, nullptr, COLORONCOLOR))
            return FALSE;
        maskSo = stretchedMask.so;
    }
    POINTL zero{0, 0};
    return EngBitBlt(psoDest, useSrc ? stretched.so : nullptr, maskSo, pco, nullptr, &area, useSrc ? &zero : nullptr,
                     maskSo ? &zero : nullptr, pbo, nullptr, rop4);
}
