// EngGradientFill: rectangles shaded horizontally or vertically and
// Gouraud-shaded triangles, halftoned onto destinations of 8 bits per
// pixel or less with the destination's halftone screen.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#include "halftone.h"
#include "objects.h"
#include "rx/winbase.h"

namespace rx::gdi {
namespace {

struct Shade {
    double r, g, b;
};

// Shades onto destination pixels: directly on true-colour destinations,
// halftoned with the destination device's screen (halftone.h) on two-colour
// ones (and where the device asks for 1-bit halftones), ordered dithering
// between palette levels on 4 and 8 bits per pixel. The screen's full range
// of tones keeps a shade running smoothly.
class Encoder {
public:
    Encoder(const Palette& pal, int bpp, POINTL org, const HalftoneSetup& ht) : pal_(pal), org_(org) {
        if (bpp <= 8 && pal.mode == PAL_INDEXED) {
            white_ = pal.fromRgb(0xFFFFFF);
            black_ = pal.fromRgb(0x000000);
            mono_ = pal.colors.size() == 2 ||
                    (ht.twoLevel && pal.toRgb(white_) == 0xFFFFFF && pal.toRgb(black_) == 0x000000);
        }
        step_ = mono_ ? 0.0 : bpp == 8 ? 51.0 : bpp == 4 ? 128.0 : 0.0;
        // The screen's offsets, one tile, laid out once.
        period_ = ht.screen->period();
        offs_.resize(static_cast<size_t>(period_) * static_cast<size_t>(period_));
        for (int y = 0; y < period_; ++y)
            for (int x = 0; x < period_; ++x) offs_[static_cast<size_t>(y * period_ + x)] = ht.screen->offset(x, y);
        cacheKey_.fill(~0u);
    }
    // True when a pixel's index does not depend on where it lies (no screen).
    bool flat() const { return !mono_ && step_ == 0; }
    bool mono() const { return mono_; }
    // Rows (and columns) after which the screen repeats.
    int period() const { return period_; }
    // A shade's tone as the two-level screen compares it with its offsets.
    static double Tone(const Shade& c) {
        double lum = (c.r * 30 + c.g * 59 + c.b * 11) / 100.0;
        return lum / 255.0 - 0.5;
    }
    // Two-level pixels [x0, x1) of row y from their tones (Tone).
    void monoRow(LONG y, LONG x0, LONG x1, const double* tone, size_t toneStep, uint32_t* out) const {
        const double* row = offs_.data() + static_cast<size_t>(Wrap(static_cast<int64_t>(y) - org_.y)) * static_cast<size_t>(period_);
        LONG hx = Wrap(static_cast<int64_t>(x0) - org_.x);
        for (LONG x = x0; x < x1; ++x, tone += toneStep) {
            *out++ = *tone > row[hx] ? white_ : black_;
            if (++hx == period_) hx = 0;
        }
    }
    // Indices of pixels [x0, x1) of row y, shade by shade.
    template <class ShadeAt>
    void encodeRow(LONG y, LONG x0, LONG x1, ShadeAt shadeAt, uint32_t* out) {
        if (flat()) {
            for (LONG x = x0; x < x1; ++x) *out++ = encodeFlat(shadeAt(x));
            return;
        }
        const double* row = offs_.data() + static_cast<size_t>(Wrap(static_cast<int64_t>(y) - org_.y)) * static_cast<size_t>(period_);
        LONG hx = Wrap(static_cast<int64_t>(x0) - org_.x);
        for (LONG x = x0; x < x1; ++x) {
            *out++ = encode(row[hx], shadeAt(x));
            if (++hx == period_) hx = 0;
        }
    }
    uint32_t encodeFlat(const Shade& c) {
        auto q = [&](double v) { return static_cast<int>(std::clamp(v, 0.0, 255.0) + 0.5); };
        return lookup(RGB(q(c.r), q(c.g), q(c.b)));
    }

private:
    uint32_t encode(double offset, const Shade& c) {
        if (mono_) return Tone(c) > offset ? white_ : black_;
        double d = offset * step_;
        auto q = [&](double v) { return static_cast<int>(std::clamp(v + d, 0.0, 255.0) + 0.5); };
        return lookup(RGB(q(c.r), q(c.g), q(c.b)));
    }
    // The palette's index of a colour; indexed palettes are searched once
    // per colour (a small direct-mapped cache), the others are computed.
    uint32_t lookup(COLORREF c) {
        if (pal_.mode != PAL_INDEXED) return pal_.fromRgb(c);
        size_t slot = ((c * 0x9E3779B1u) >> 20) & (kCache - 1);
        if (cacheKey_[slot] != c) {
            cacheKey_[slot] = c;
            cacheVal_[slot] = pal_.fromRgb(c);
        }
        return cacheVal_[slot];
    }
    LONG Wrap(int64_t v) const {
        int64_t m = v % period_;
        return static_cast<LONG>(m < 0 ? m + period_ : m);
    }
    static constexpr size_t kCache = 4096;
    const Palette& pal_;
    POINTL org_;
    bool mono_ = false;
    uint32_t white_ = 1, black_ = 0;
    double step_;
    int period_ = 16;
    std::vector<double> offs_;
    std::array<uint32_t, kCache> cacheKey_{};
    std::array<uint32_t, kCache> cacheVal_{};
};

// The most a temporary of a shade on a device surface holds at a time.
constexpr size_t kGradientStripBytes = 256 * 1024;

Shade ShadeOf(const TRIVERTEX& v) { return Shade{v.Red / 256.0, v.Green / 256.0, v.Blue / 256.0}; }

}  // namespace
}  // namespace rx::gdi

using namespace rx::gdi;

BOOL EngGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex, PVOID pMesh,
                     ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode) {
    if (!psoDest || !pVertex || !pMesh || nVertex == 0 || ulMode > GRADIENT_FILL_TRIANGLE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Every mesh entry must name existing vertices.
    if (ulMode == GRADIENT_FILL_TRIANGLE) {
        auto* t = static_cast<GRADIENT_TRIANGLE*>(pMesh);
        for (ULONG i = 0; i < nMesh; ++i)
            if (t[i].Vertex1 >= nVertex || t[i].Vertex2 >= nVertex || t[i].Vertex3 >= nVertex) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
    } else {
        auto* rc = static_cast<GRADIENT_RECT*>(pMesh);
        for (ULONG i = 0; i < nMesh; ++i)
            if (rc[i].UpperLeft >= nVertex || rc[i].LowerRight >= nVertex) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
    }
    // Vertices far outside the 32-bit range of the engine are refused.
    for (ULONG i = 0; i < nVertex; ++i) {
        if (std::abs(static_cast<int64_t>(pVertex[i].x)) > (1 << 30) || std::abs(static_cast<int64_t>(pVertex[i].y)) > (1 << 30)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    RECTL ext;
    if (prclExtents) {
        ext = Ordered(*prclExtents);
    } else {
        ext = RECTL{pVertex[0].x, pVertex[0].y, pVertex[0].x, pVertex[0].y};
        for (ULONG i = 0; i < nVertex; ++i) {
            ext.left = std::min(ext.left, pVertex[i].x);
            ext.top = std::min(ext.top, pVertex[i].y);
            ext.right = std::max(ext.right, pVertex[i].x + 1);
            ext.bottom = std::max(ext.bottom, pVertex[i].y + 1);
        }
    }
    POINTL org = pptlDitherOrg ? *pptlDitherOrg : POINTL{0, 0};
    PalettePtr pal;
    if (Xlate* x = FindXlate(pxlo)) pal = x->dst;
    if (!pal) pal = PaletteOfSurface(psoDest);
    // The screen, the encoder and a flat horizontal shade's packed row are
    // made once and serve every strip (see below).
    HalftoneSetup ht = HalftoneFor(psoDest, nullptr);
    std::optional<Encoder> encoder;
    int encoderBpp = 0;
    struct PackedRow {
        LONG left = 0, right = -1;
        int bpp = 0;
        std::vector<uint8_t> bytes;
    };
    std::vector<PackedRow> packedRows(ulMode == GRADIENT_FILL_RECT_H ? nMesh : 0);
    auto draw = [&](const Raster& r) -> BOOL {
        RECTL lim;
        if (!Intersect(ext, r.bounds(), lim)) return TRUE;
        Region clip = EffectiveClip(pco, lim);
        if (clip.empty()) return TRUE;
        if (!encoder || encoderBpp != r.bpp) {
            encoder.emplace(*pal, r.bpp, org, ht);
            encoderBpp = r.bpp;
        }
        Encoder& enc = *encoder;
        std::vector<uint32_t> idx;
        std::vector<Span> spans;
        auto paint = [&](LONG y, LONG x0, LONG x1, auto shadeAt) {
            std::vector<Span> in{Span{x0, x1}};
            ClipSpans(clip, y, in, spans);
            for (const Span& s : spans) {
                idx.resize(static_cast<size_t>(s.right - s.left));
                enc.encodeRow(y, s.left, s.right, shadeAt, idx.data());
                WriteIndices(r.bpp, r.row(y), s.left - r.x0, s.right - s.left, idx.data());
            }
        };
        if (ulMode != GRADIENT_FILL_TRIANGLE) {
            auto* mesh = static_cast<GRADIENT_RECT*>(pMesh);
            for (ULONG m = 0; m < nMesh; ++m) {
                const TRIVERTEX& a = pVertex[mesh[m].UpperLeft];
                const TRIVERTEX& b = pVertex[mesh[m].LowerRight];
                RECTL rc = Ordered(RECTL{a.x, a.y, b.x, b.y}), cl;
                if (!Intersect(rc, lim, cl)) continue;
                // Colours run from the upper-left vertex to the lower-right one.
                const TRIVERTEX& c0 = (ulMode == GRADIENT_FILL_RECT_H ? a.x <= b.x : a.y <= b.y) ? a : b;
                const TRIVERTEX& c1 = &c0 == &a ? b : a;
                Shade s0 = ShadeOf(c0), s1 = ShadeOf(c1);
                double len = ulMode == GRADIENT_FILL_RECT_H ? rc.right - rc.left : rc.bottom - rc.top;
                if (enc.flat()) {
                    // No screen: a horizontal shade gives every row the same
                    // pixels, a vertical one a single colour per row.
                    std::vector<uint32_t> row;
                    auto shade = [&](double t) {
                        return Shade{s0.r + (s1.r - s0.r) * t, s0.g + (s1.g - s0.g) * t, s0.b + (s1.b - s0.b) * t};
                    };
                    if (ulMode == GRADIENT_FILL_RECT_H) {
                        PackedRow& kept = packedRows[m];
                        const bool same = r.bpp >= 8 && kept.bpp == r.bpp && kept.left == cl.left && kept.right == cl.right;
                        if (!same) {
                            row.resize(static_cast<size_t>(cl.right - cl.left));
                            for (LONG x = cl.left; x < cl.right; ++x)
                                row[static_cast<size_t>(x - cl.left)] = enc.encodeFlat(shade((x - rc.left) / len));
                        }
                        if (r.bpp >= 8) {
                            // Whole bytes per pixel: the row is packed once
                            // (for all strips) and copied.
                            const size_t bytes = static_cast<size_t>(r.bpp / 8);
                            if (!same) {
                                kept.bytes.assign(row.size() * bytes, 0);
                                WriteIndices(r.bpp, kept.bytes.data(), 0, cl.right - cl.left, row.data());
                                kept.left = cl.left;
                                kept.right = cl.right;
                                kept.bpp = r.bpp;
                            }
                            const std::vector<uint8_t>& packed = kept.bytes;
                            for (LONG y = cl.top; y < cl.bottom; ++y) {
                                std::vector<Span> in{Span{cl.left, cl.right}};
                                ClipSpans(clip, y, in, spans);
                                for (const Span& sp : spans)
                                    std::memcpy(r.row(y) + static_cast<size_t>(sp.left - r.x0) * bytes,
                                                packed.data() + static_cast<size_t>(sp.left - cl.left) * bytes,
                                                static_cast<size_t>(sp.right - sp.left) * bytes);
                            }
                            continue;
                        }
                    }
                    for (LONG y = cl.top; y < cl.bottom; ++y) {
                        if (ulMode != GRADIENT_FILL_RECT_H)
                            row.assign(static_cast<size_t>(cl.right - cl.left), enc.encodeFlat(shade((y - rc.top) / len)));
                        std::vector<Span> in{Span{cl.left, cl.right}};
                        ClipSpans(clip, y, in, spans);
                        for (const Span& sp : spans)
                            WriteIndices(r.bpp, r.row(y), sp.left - r.x0, sp.right - sp.left,
                                         row.data() + (sp.left - cl.left));
                    }
                    continue;
                }
                if (enc.mono()) {
                    // Two levels: the tones of a horizontal shade once per
                    // column, of a vertical one once per row.
                    auto shade = [&](double t) {
                        return Shade{s0.r + (s1.r - s0.r) * t, s0.g + (s1.g - s0.g) * t, s0.b + (s1.b - s0.b) * t};
                    };
                    std::vector<double> tones;
                    if (ulMode == GRADIENT_FILL_RECT_H) {
                        tones.resize(static_cast<size_t>(cl.right - cl.left));
                        for (LONG x = cl.left; x < cl.right; ++x)
                            tones[static_cast<size_t>(x - cl.left)] = Encoder::Tone(shade((x - rc.left) / len));
                        // A row's pixels depend on the row only through the
                        // screen's row: one period of rows is laid in the
                        // destination's format and copied span by span.
                        const LONG n = cl.right - cl.left;
                        const LONG period = std::min<LONG>(enc.period(), cl.bottom - cl.top);
                        const size_t rowBytes = (static_cast<size_t>(r.width) * static_cast<size_t>(r.bpp) + 7) / 8;
                        std::vector<uint8_t> laid(static_cast<size_t>(period) * rowBytes);
                        idx.resize(static_cast<size_t>(n));
                        for (LONG k = 0; k < period; ++k) {
                            enc.monoRow(cl.top + k, cl.left, cl.right, tones.data(), 1, idx.data());
                            WriteIndices(r.bpp, laid.data() + static_cast<size_t>(k) * rowBytes, cl.left - r.x0, n, idx.data());
                        }
                        const RowOp copy{0xCC, 0xCC};
                        std::vector<uint8_t> scratch;
                        for (LONG y = cl.top; y < cl.bottom; ++y) {
                            std::vector<Span> in{Span{cl.left, cl.right}};
                            ClipSpans(clip, y, in, spans);
                            const uint8_t* src = laid.data() + static_cast<size_t>((y - cl.top) % period) * rowBytes;
                            for (const Span& sp : spans) copy.apply(r, y, sp.left, sp.right, src, nullptr, nullptr, scratch);
                        }
                        continue;
                    }
                    for (LONG y = cl.top; y < cl.bottom; ++y) {
                        double rowTone = 0;
                        if (ulMode != GRADIENT_FILL_RECT_H) rowTone = Encoder::Tone(shade((y - rc.top) / len));
                        std::vector<Span> in{Span{cl.left, cl.right}};
                        ClipSpans(clip, y, in, spans);
                        for (const Span& sp : spans) {
                            idx.resize(static_cast<size_t>(sp.right - sp.left));
                            if (ulMode == GRADIENT_FILL_RECT_H)
                                enc.monoRow(y, sp.left, sp.right, tones.data() + (sp.left - cl.left), 1, idx.data());
                            else
                                enc.monoRow(y, sp.left, sp.right, &rowTone, 0, idx.data());
                            WriteIndices(r.bpp, r.row(y), sp.left - r.x0, sp.right - sp.left, idx.data());
                        }
                    }
                    continue;
                }
                for (LONG y = cl.top; y < cl.bottom; ++y) {
                    paint(y, cl.left, cl.right, [&](LONG x) {
                        double t = ulMode == GRADIENT_FILL_RECT_H ? (x - rc.left) / len : (y - rc.top) / len;
                        return Shade{s0.r + (s1.r - s0.r) * t, s0.g + (s1.g - s0.g) * t, s0.b + (s1.b - s0.b) * t};
                    });
                }
            }
            return TRUE;
        }
        auto* mesh = static_cast<GRADIENT_TRIANGLE*>(pMesh);
        for (ULONG m = 0; m < nMesh; ++m) {
            const TRIVERTEX* v[3] = {&pVertex[mesh[m].Vertex1], &pVertex[mesh[m].Vertex2], &pVertex[mesh[m].Vertex3]};
            double x0 = v[0]->x, y0 = v[0]->y, x1 = v[1]->x, y1 = v[1]->y, x2 = v[2]->x, y2 = v[2]->y;
            double det = (y1 - y2) * (x0 - x2) + (x2 - x1) * (y0 - y2);
            if (det == 0) continue;
            RECTL tb{static_cast<LONG>(std::floor(std::min({x0, x1, x2}))), static_cast<LONG>(std::floor(std::min({y0, y1, y2}))),
                     static_cast<LONG>(std::ceil(std::max({x0, x1, x2}))) + 1,
                     static_cast<LONG>(std::ceil(std::max({y0, y1, y2}))) + 1};
            RECTL cl;
            if (!Intersect(tb, lim, cl)) continue;
            Shade s[3] = {ShadeOf(*v[0]), ShadeOf(*v[1]), ShadeOf(*v[2])};
            for (LONG y = cl.top; y < cl.bottom; ++y) {
                double py = y + 0.5;
                // Columns of this row inside the triangle (pixel centres).
                double lo = 1e300, hi = -1e300;
                const double ex[3][4] = {{x0, y0, x1, y1}, {x1, y1, x2, y2}, {x2, y2, x0, y0}};
                for (const auto& e : ex) {
                    double ya = e[1], yb = e[3];
                    if ((py < std::min(ya, yb)) || (py > std::max(ya, yb)) || ya == yb) continue;
                    double xi = e[0] + (py - ya) * (e[2] - e[0]) / (yb - ya);
                    lo = std::min(lo, xi);
                    hi = std::max(hi, xi);
                }
                if (lo > hi) continue;
                LONG xa = std::max(cl.left, static_cast<LONG>(std::ceil(lo - 0.5)));
                LONG xb = std::min(cl.right, static_cast<LONG>(std::ceil(hi - 0.5)));
                if (xa >= xb) continue;
                paint(y, xa, xb, [&](LONG x) {
                    double px = x + 0.5;
                    double w0 = ((y1 - y2) * (px - x2) + (x2 - x1) * (py - y2)) / det;
                    double w1 = ((y2 - y0) * (px - x2) + (x0 - x2) * (py - y2)) / det;
                    double w2 = 1 - w0 - w1;
                    return Shade{w0 * s[0].r + w1 * s[1].r + w2 * s[2].r, w0 * s[0].g + w1 * s[1].g + w2 * s[2].g,
                                 w0 * s[0].b + w1 * s[1].b + w2 * s[2].b};
                });
            }
        }
        return TRUE;
    };
    Raster direct;
    if (RasterOf(psoDest, direct)) return draw(direct);
    // A device surface: the shade is drawn on a temporary read back from the
    // driver and handed to it again. A row's pixels depend on nothing but
    // the row, so a large area goes in strips of rows, each its own
    // temporary, instead of one temporary of the whole area.
    RECTL area;
    if (psoDest->sizlBitmap.cx <= 0 || psoDest->sizlBitmap.cy <= 0 ||
        !Intersect(Ordered(ext), RECTL{0, 0, psoDest->sizlBitmap.cx, psoDest->sizlBitmap.cy}, area))
        return WithRaster(psoDest, ext, draw);
    const int bpp = FormatBpp(psoDest->iBitmapFormat) ? FormatBpp(psoDest->iBitmapFormat) : 24;
    const size_t rowBytes = (static_cast<size_t>(area.right - area.left) * static_cast<size_t>(bpp) + 31) / 32 * 4;
    const LONG rows = static_cast<LONG>(std::max<size_t>(1, kGradientStripBytes / std::max<size_t>(rowBytes, 1)));
    for (LONG y = area.top; y < area.bottom; y += rows) {
        const RECTL strip{area.left, y, area.right, std::min(area.bottom, y + rows)};
        if (!WithRaster(psoDest, strip, draw)) return FALSE;
    }
    return TRUE;
}
