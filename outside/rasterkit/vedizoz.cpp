// The raster kit: contexts with one 8-bit gray surface and a stretch blit
// with the meaning of EngStretchBlt into that surface.
//
// The stretch maps every destination pixel to the span of source pixels it
// covers with 64-bit arithmetic (no step tables, so no limit on widths or
// ratios), converts the source rows it needs to gray once through the
// pixel-fetch slots, and reduces each span by the stretch mode.
#include "vedizoz.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

struct VDZCONTEXT {
    ULONG kind = 0;
    std::vector<BYTE> bits;
    SURFOBJ so{};
    bool hasSurface = false;
    HDEV hdev = nullptr;
    SURFOBJ* target = nullptr;
};

namespace {

constexpr LONG kLongMax = std::numeric_limits<LONG>::max();
constexpr LONG kLongMin = std::numeric_limits<LONG>::min();

// ---- contexts --------------------------------------------------------------------------

std::mutex g_mutex;
std::unordered_set<const VDZCONTEXT*>& Live() {
    static std::unordered_set<const VDZCONTEXT*> live;
    return live;
}

bool IsLive(const VDZCONTEXT* c) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return c && Live().count(c) != 0;
}

std::array<std::atomic<PFN_VDZFETCH>, VDZ_FETCH_SLOTS> g_slots{};

// ---- colours and the kit's own pixel fetches --------------------------------------------

// The colour of a palette index or 16-bit value through the translation.
ULONG Translate(XLATEOBJ* pxlo, ULONG v) {
    if (pxlo && pxlo->pulXlate && v < pxlo->cEntries) return pxlo->pulXlate[v];
    return XLATEOBJ_iXlate(pxlo, v);
}

BYTE GrayOf(ULONG color, bool swap) {
    ULONG lo = color & 0xFF, mid = (color >> 8) & 0xFF, hi = (color >> 16) & 0xFF;
    ULONG r = swap ? hi : lo, b = swap ? lo : hi;
    return static_cast<BYTE>((r * 30 + mid * 59 + b * 11) / 100);
}

template <int Bpp, bool Swap>
BYTE OwnFetch(BYTE* pbGray, BYTE* p, XLATEOBJ* pxlo, ULONG i) {
    BYTE g;
    if constexpr (Bpp == 1) {
        // Without a translation a monochrome bitmap is black on white.
        ULONG bit = (p[0] & (0x80u >> (i & 7))) ? 1 : 0;
        g = pxlo ? GrayOf(Translate(pxlo, bit), Swap) : static_cast<BYTE>(bit ? 255 : 0);
    } else if constexpr (Bpp == 4) {
        g = GrayOf(Translate(pxlo, (i & 1) ? (p[0] & 0x0F) : (p[0] >> 4)), Swap);
    } else if constexpr (Bpp == 8) {
        g = GrayOf(Translate(pxlo, p[0]), Swap);
    } else if constexpr (Bpp == 16) {
        g = GrayOf(XLATEOBJ_iXlate(pxlo, static_cast<ULONG>(p[0] | p[1] << 8)), Swap);
    } else {
        g = GrayOf(static_cast<ULONG>(p[0] | p[1] << 8 | p[2] << 16), Swap);
    }
    if (pbGray) *pbGray = g;
    return g;
}

constexpr PFN_VDZFETCH kOwnFetch[VDZ_FETCH_SLOTS] = {
    OwnFetch<1, false>, OwnFetch<4, false>, OwnFetch<8, false>, OwnFetch<16, false>, OwnFetch<24, false>,
    OwnFetch<32, false>, OwnFetch<1, true>, OwnFetch<4, true>, OwnFetch<8, true>, OwnFetch<16, true>,
    OwnFetch<24, true>, OwnFetch<32, true>,
};

int FormatIndex(ULONG iFormat) {
    switch (iFormat) {
    case BMF_1BPP: return 0;
    case BMF_4BPP: return 1;
    case BMF_8BPP: return 2;
    case BMF_16BPP: return 3;
    case BMF_24BPP: return 4;
    case BMF_32BPP: return 5;
    default: return -1;
    }
}

int BitsOf(int formatIndex) {
    static const int bits[] = {1, 4, 8, 16, 24, 32};
    return bits[formatIndex];
}

// True colour sources whose translation exchanges red and blue keep their
// bytes in B, G, R order.
bool SwapsRedAndBlue(XLATEOBJ* pxlo, int formatIndex) {
    if (!pxlo || (pxlo->flXlate & XO_TRIVIAL) || formatIndex < 4) return false;
    bool swap = (XLATEOBJ_iXlate(pxlo, 0xFF) & 0xFFFFFF) == 0xFF0000 &&
                (XLATEOBJ_iXlate(pxlo, 0xFF00) & 0xFFFFFF) == 0xFF00 &&
                (XLATEOBJ_iXlate(pxlo, 0xFF0000) & 0xFFFFFF) == 0xFF;
    if (swap && formatIndex == 5) swap = XLATEOBJ_iXlate(pxlo, 0xFF000000u) == 0;
    return swap;
}

// ---- geometry ----------------------------------------------------------------------------

// Source span [lo, hi) of destination index u along one axis.
struct Span {
    LONG lo, hi;
};
Span SpanOf(int64_t u, int64_t dLen, int64_t sStart, int64_t sLen, bool mirror) {
    if (mirror) u = dLen - 1 - u;
    int64_t a = u * sLen / dLen;
    int64_t b = (u + 1) * sLen / dLen;
    if (b <= a) b = a + 1;
    return {static_cast<LONG>(sStart + a), static_cast<LONG>(sStart + b)};
}

bool Intersect(RECTL& r, const RECTL& o) {
    r.left = std::max(r.left, o.left);
    r.top = std::max(r.top, o.top);
    r.right = std::min(r.right, o.right);
    r.bottom = std::min(r.bottom, o.bottom);
    return r.left < r.right && r.top < r.bottom;
}

// The clip as rectangles in surface coordinates.
bool ClipRects(CLIPOBJ* pco, std::vector<RECTL>& out) {
    if (!pco || pco->iDComplexity == DC_TRIVIAL) {
        out.push_back({kLongMin / 2, kLongMin / 2, kLongMax / 2, kLongMax / 2});
        return true;
    }
    if (pco->iDComplexity == DC_RECT) {
        out.push_back(pco->rclBounds);
        return true;
    }
    CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_ANY, 0);
    struct {
        ULONG c;
        RECTL arcl[32];
    } batch;
    for (int guard = 0; guard < 1000000; ++guard) {
        std::memset(&batch, 0, sizeof batch);
        BOOL more = CLIPOBJ_bEnum(pco, sizeof batch, reinterpret_cast<ULONG*>(&batch));
        ULONG n = std::min<ULONG>(batch.c, 32);
        for (ULONG i = 0; i < n; ++i) out.push_back(batch.arcl[i]);
        if (!more) return true;
    }
    return false;
}

// Reads pixels of a source surface, clamping coordinates into it.
struct Source {
    const BYTE* scan0;
    LONG delta;
    LONG cx, cy;
    int bytesPerPixel;  // 0 for 1 and 4 bits per pixel
    int formatIndex;
    PFN_VDZFETCH fetch;
    XLATEOBJ* pxlo;

    BYTE* At(LONG x, LONG y) const {
        const BYTE* row = scan0 + static_cast<int64_t>(y) * delta;
        switch (formatIndex) {
        case 0: return const_cast<BYTE*>(row + x / 8);
        case 1: return const_cast<BYTE*>(row + x / 2);
        default: return const_cast<BYTE*>(row + static_cast<int64_t>(x) * bytesPerPixel);
        }
    }
    BYTE Gray(LONG x, LONG y) const {
        x = std::clamp<LONG>(x, 0, cx - 1);
        y = std::clamp<LONG>(y, 0, cy - 1);
        BYTE g = 0;
        fetch(&g, At(x, y), pxlo, static_cast<ULONG>(x));
        return g;
    }
};

bool UsableBitmap(const SURFOBJ* pso, int formatIndex) {
    if (!pso || !pso->pvScan0 || pso->sizlBitmap.cx <= 0 || pso->sizlBitmap.cy <= 0) return false;
    int64_t need = (static_cast<int64_t>(pso->sizlBitmap.cx) * BitsOf(formatIndex) + 7) / 8;
    int64_t stride = pso->lDelta < 0 ? -static_cast<int64_t>(pso->lDelta) : pso->lDelta;
    return stride >= need;
}

}  // namespace

// ---- exports -----------------------------------------------------------------------------

HVDZ VdzCreateContext(ULONG, ULONG ulKind) {
    auto* c = new (std::nothrow) VDZCONTEXT;
    if (!c) return nullptr;
    c->kind = ulKind;
    std::lock_guard<std::mutex> lock(g_mutex);
    Live().insert(c);
    return c;
}

BOOL VdzCreateSurface(HVDZ hvdz, ULONG cPlanes, ULONG cBitsPixel, ULONG flFormat, ULONG cjAlign, LONG cx, LONG cy) {
    if (!IsLive(hvdz)) return FALSE;
    if (cPlanes != VDZ_PLANES || cBitsPixel != VDZ_BITS_GRAY || flFormat != VDZ_FORMAT_GRAY) return FALSE;
    if (cjAlign == 0) cjAlign = 1;
    if (cjAlign > 8 || (cjAlign & (cjAlign - 1)) != 0) return FALSE;
    if (cx <= 0 || cy <= 0 || cx > VDZ_MAX_SIDE || cy > VDZ_MAX_SIDE) return FALSE;
    const uint64_t stride = (static_cast<uint64_t>(cx) + cjAlign - 1) & ~static_cast<uint64_t>(cjAlign - 1);
    const uint64_t bytes = stride * static_cast<uint64_t>(cy);
    if (bytes > VDZ_MAX_BYTES) return FALSE;
    try {
        hvdz->bits.assign(bytes, 0xFF);
    } catch (const std::bad_alloc&) {
        hvdz->hasSurface = false;
        return FALSE;
    }
    SURFOBJ& so = hvdz->so;
    so = SURFOBJ{};
    so.hdev = hvdz->hdev;
    so.sizlBitmap = {cx, cy};
    so.cjBits = static_cast<ULONG>(bytes);
    so.pvBits = hvdz->bits.data();
    so.pvScan0 = hvdz->bits.data();
    so.lDelta = static_cast<LONG>(stride);
    so.iUniq = 1;
    so.iBitmapFormat = BMF_8BPP;
    so.iType = STYPE_BITMAP;
    so.fjBitmap = BMF_TOPDOWN;
    hvdz->hasSurface = true;
    return TRUE;
}

BOOL VdzAssociate(HVDZ hvdz, HDEV hdev, SURFOBJ* psoTarget, ULONG, ULONG) {
    if (!IsLive(hvdz)) return FALSE;
    hvdz->hdev = hdev;
    hvdz->target = psoTarget;
    if (hvdz->hasSurface) hvdz->so.hdev = hdev;
    return TRUE;
}

SURFOBJ* VdzGetSurface(HVDZ hvdz) {
    if (!IsLive(hvdz) || !hvdz->hasSurface) return nullptr;
    return &hvdz->so;
}

BOOL VdzClose(HVDZ hvdz) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!hvdz || Live().erase(hvdz) == 0) return FALSE;
    }
    delete hvdz;
    return TRUE;
}

BOOL VdzSetPixelFetch(ULONG iSlot, PFN_VDZFETCH pfn) {
    if (iSlot >= VDZ_FETCH_SLOTS) return FALSE;
    g_slots[iSlot].store(pfn);
    return TRUE;
}

PFN_VDZFETCH VdzGetPixelFetch(ULONG iSlot) { return iSlot < VDZ_FETCH_SLOTS ? g_slots[iSlot].load() : nullptr; }

BOOL VdzStretchBlt(HVDZ hvdz, SURFOBJ* psoKit, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT*, POINTL*, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode) {
    if (!IsLive(hvdz) || !hvdz->hasSurface || (psoKit && psoKit != &hvdz->so)) return FALSE;
    if (!prclDest || !prclSrc || !psoSrc) return FALSE;
    const int fi = FormatIndex(psoSrc->iBitmapFormat);
    if (fi < 0 || !UsableBitmap(psoSrc, fi)) return FALSE;
    if (iMode < BLACKONWHITE || iMode > HALFTONE) iMode = COLORONCOLOR;
    const bool maskUsable = psoMask && psoMask->iBitmapFormat == BMF_1BPP && UsableBitmap(psoMask, 0);
    if (psoMask && !maskUsable) return FALSE;

    RECTL d = *prclDest, s = *prclSrc;
    bool mirrorX = false, mirrorY = false;
    if (d.left > d.right) std::swap(d.left, d.right), mirrorX = !mirrorX;
    if (d.top > d.bottom) std::swap(d.top, d.bottom), mirrorY = !mirrorY;
    if (s.left > s.right) std::swap(s.left, s.right), mirrorX = !mirrorX;
    if (s.top > s.bottom) std::swap(s.top, s.bottom), mirrorY = !mirrorY;
    const int64_t dw = static_cast<int64_t>(d.right) - d.left, dh = static_cast<int64_t>(d.bottom) - d.top;
    const int64_t sw = static_cast<int64_t>(s.right) - s.left, sh = static_cast<int64_t>(s.bottom) - s.top;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return TRUE;

    SURFOBJ& kit = hvdz->so;
    RECTL vis = d;
    if (!Intersect(vis, RECTL{0, 0, kit.sizlBitmap.cx, kit.sizlBitmap.cy})) return TRUE;
    std::vector<RECTL> clips;
    if (!ClipRects(pco, clips)) return FALSE;
    std::vector<RECTL> rects;
    for (RECTL r : clips)
        if (Intersect(r, vis)) rects.push_back(r);
    if (rects.empty()) return TRUE;

    // Only the rows and columns the clip leaves are computed.
    RECTL area = rects[0];
    for (const RECTL& r : rects) {
        area.left = std::min(area.left, r.left);
        area.top = std::min(area.top, r.top);
        area.right = std::max(area.right, r.right);
        area.bottom = std::max(area.bottom, r.bottom);
    }

    const bool swap = SwapsRedAndBlue(pxlo, fi);
    const int slot = fi + (swap ? VDZ_SLOT_SWAP : 0);
    PFN_VDZFETCH fetch = g_slots[slot].load();
    Source src{static_cast<const BYTE*>(psoSrc->pvScan0), psoSrc->lDelta, psoSrc->sizlBitmap.cx,
               psoSrc->sizlBitmap.cy, fi >= 2 ? BitsOf(fi) / 8 : 0, fi, fetch ? fetch : kOwnFetch[slot], pxlo};
    POINTL maskOrg = pptlMask ? *pptlMask : POINTL{0, 0};

    const LONG ax = area.left, aw = area.right - area.left;
    std::vector<Span> xs(static_cast<size_t>(aw));
    LONG sxMin = kLongMax, sxMax = kLongMin;
    for (LONG i = 0; i < aw; ++i) {
        xs[i] = SpanOf(ax + i - d.left, dw, s.left, sw, mirrorX);
        sxMin = std::min(sxMin, xs[i].lo);
        sxMax = std::max(sxMax, xs[i].hi);
    }
    const LONG gw = sxMax - sxMin;
    std::vector<BYTE> gray(static_cast<size_t>(gw));
    std::vector<uint64_t> prefix(static_cast<size_t>(gw) + 1);
    std::vector<uint64_t> acc(static_cast<size_t>(aw));
    std::vector<BYTE> out(static_cast<size_t>(aw));
    LONG cachedRow = kLongMin;

    auto convertRow = [&](LONG sy) {
        if (sy == cachedRow) return;
        for (LONG k = 0; k < gw; ++k) gray[k] = src.Gray(sxMin + k, sy);
        if (iMode == HALFTONE) {
            prefix[0] = 0;
            for (LONG k = 0; k < gw; ++k) prefix[k + 1] = prefix[k] + gray[k];
        }
        cachedRow = sy;
    };
    auto maskBit = [&](LONG sx, LONG sy) {
        LONG mx = maskOrg.x + (sx - s.left), my = maskOrg.y + (sy - s.top);
        if (mx < 0 || my < 0 || mx >= psoMask->sizlBitmap.cx || my >= psoMask->sizlBitmap.cy) return false;
        const BYTE* row = static_cast<const BYTE*>(psoMask->pvScan0) + static_cast<int64_t>(my) * psoMask->lDelta;
        return (row[mx / 8] & (0x80 >> (mx & 7))) != 0;
    };

    BYTE* bits = static_cast<BYTE*>(kit.pvScan0);
    for (LONG y = area.top; y < area.bottom; ++y) {
        const Span ys = SpanOf(y - d.top, dh, s.top, sh, mirrorY);
        // The value of every column of this row, then the clip's spans.
        if (iMode == COLORONCOLOR || ys.hi - ys.lo == 1) {
            convertRow(ys.lo);
        }
        if (iMode == COLORONCOLOR) {
            for (LONG i = 0; i < aw; ++i) out[i] = gray[xs[i].lo - sxMin];
        } else {
            const LONG rows = ys.hi - ys.lo;
            for (LONG i = 0; i < aw; ++i) acc[i] = iMode == BLACKONWHITE ? 255u : 0u;
            for (LONG sy = ys.lo; sy < ys.hi; ++sy) {
                convertRow(sy);
                for (LONG i = 0; i < aw; ++i) {
                    const LONG lo = xs[i].lo - sxMin, hi = xs[i].hi - sxMin;
                    if (iMode == HALFTONE) {
                        acc[i] += prefix[hi] - prefix[lo];
                    } else {
                        for (LONG k = lo; k < hi; ++k)
                            acc[i] = iMode == BLACKONWHITE ? std::min<uint64_t>(acc[i], gray[k])
                                                           : std::max<uint64_t>(acc[i], gray[k]);
                    }
                }
            }
            for (LONG i = 0; i < aw; ++i) {
                if (iMode == HALFTONE) {
                    uint64_t n = static_cast<uint64_t>(xs[i].hi - xs[i].lo) * static_cast<uint64_t>(rows);
                    out[i] = static_cast<BYTE>((acc[i] + n / 2) / n);
                } else {
                    out[i] = static_cast<BYTE>(acc[i]);
                }
            }
        }
        BYTE* dst = bits + static_cast<int64_t>(y) * kit.lDelta;
        for (const RECTL& r : rects) {
            if (y < r.top || y >= r.bottom) continue;
            for (LONG x = r.left; x < r.right; ++x) {
                const LONG i = x - ax;
                if (maskUsable && !maskBit(std::clamp<LONG>(xs[i].lo, 0, src.cx - 1), ys.lo)) continue;
                dst[x] = out[i];
            }
        }
    }
    return TRUE;
}
