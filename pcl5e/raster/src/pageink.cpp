// The front end's colour mapping on a raster page the engine draws (see
// raster/pageink.h): solid brushes and the pixels of source bitmaps in
// their mapped colours, in the page's own colours.
#include <cstdint>
#include <cstring>

#include "raster/pageink.h"

namespace {

// Doubles as the mask that keeps the low 24 bits, so the top byte of a colour never reaches a
// comparison.
constexpr ULONG kWhite = 0xFFFFFF;

ULONG Map(const PAGEMAP* m, ULONG rgb) { return m->pfnMap(m->pvContext, rgb & kWhite) & kWhite; }

// A channel of a direct-colour pixel by its mask, as 0 to 255.
ULONG Channel(ULONG pixel, ULONG mask) {
    // A zero mask has no set bit, so the search below would never find one to stop at.
    if (mask == 0) return 0;
    int shift = 0;
    while (!(mask & (1u << shift))) ++shift;
    // Scales by the mask's own width: mask 0x7C00 gives shift 10 and max 31, so pixel 0x4000
    // yields 16 * 255 / 31 = 131.
    const ULONG max = mask >> shift;
    return ((pixel & mask) >> shift) * 255 / max;
}

// The mapped device colours of source colours, remembered by colour (a
// picture holds few of them, a photograph many; every one is mapped once
// per slot).
struct IndexCache {
    ULONG rgb[256];
    ULONG index[256];
    bool used[256];
};

// The page colour of the mapped rgb, through the cache; FALSE when the page
// cannot show it.
bool MappedIndex(const PAGEMAP* m, IndexCache& c, ULONG rgb, ULONG* pIndex) {
    // XOR of the three channels. A gray g lands in slot g, so grays never evict one another, while
    // 0x0000FF and 0x00FF00 share slot 0xFF. The full colour is therefore compared before a hit
    // counts.
    const unsigned slot = (rgb ^ (rgb >> 8) ^ (rgb >> 16)) & 0xFF;
    if (c.used[slot] && c.rgb[slot] == rgb) {
        *pIndex = c.index[slot];
        return true;
    }
    ULONG index;
    // A failure is not cached, because psoMappedCopy gives up at the first one.
    if (!bPageColorIndex(m, Map(m, rgb), &index)) return false;
    c.used[slot] = true;
    c.rgb[slot] = rgb;
    c.index[slot] = index;
    *pIndex = index;
    return true;
}

}  // namespace

// Probes the callback with middle gray and with pure red (red is the low byte). A mapping that
// leaves both unchanged counts as off, and the callers then take their unmapped path.
BOOL bPageMapOn(const PAGEMAP* m) {
    if (!m || !m->pfnMap) return FALSE;
    // Print in black turns any colour but white black; the intensity curve
    // moves the middle grays.
    return Map(m, 0x808080) != 0x808080 || Map(m, 0x0000FF) != 0x0000FF;
}

BOOL bPageColorIndex(const PAGEMAP* m, ULONG rgb, ULONG* piIndex) {
    if (!m || !piIndex) return FALSE;
    rgb &= kWhite;
    // A 1-bit page shows only exact black (index 0) and exact white (index 1); other colours are
    // refused, not rounded. Other formats succeed, with red and blue swapped if bBgr is set:
    // 0x0000FF becomes 0xFF0000.
    if (m->iFormat == BMF_1BPP) {
        if (rgb != 0 && rgb != kWhite) return FALSE;
        *piIndex = rgb == 0 ? 0 : 1;
        return TRUE;
    }
    *piIndex = m->bBgr ? ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF) : rgb;
    return TRUE;
}

// Returns either pbo itself or pboOut, which the caller owns and must keep alive while the
// returned brush is in use. pbo is never modified.
BRUSHOBJ* pboMappedSolid(const PAGEMAP* m, BRUSHOBJ* pbo, BRUSHOBJ* pboOut) {
    if (!m || !m->pfnMap || !pbo || !pboOut) return pbo;
    ULONG rgb;
    // An iSolidColor of 0xFFFFFFFF marks a brush that is not solid; only pfnPatternColor can
    // supply one colour for it, otherwise the brush stays as it is.
    if (pbo->iSolidColor != 0xFFFFFFFFu) rgb = BRUSHOBJ_ulGetBrushColor(pbo) & kWhite;
    else if (!m->pfnPatternColor || !m->pfnPatternColor(m->pvContext, pbo, &rgb)) return pbo;
    const ULONG mapped = Map(m, rgb);
    ULONG index;
    if (mapped == rgb || !bPageColorIndex(m, mapped, &index)) return pbo;
    *pboOut = BRUSHOBJ{};
    pboOut->iSolidColor = index;
    return pboOut;
}

// Returns a locked surface holding just the source rectangle, moved to (0, 0) and already in page
// colours. The caller releases it with vFreeMappedCopy. On nullptr nothing is left allocated.
SURFOBJ* psoMappedCopy(const PAGEMAP* m, SURFOBJ* psoSrc, XLATEOBJ* pxlo, const RECTL* prclSrc) {
    if (!m || !m->pfnMap || !psoSrc || !psoSrc->pvScan0 || !pxlo || !prclSrc) return nullptr;
    if (m->iFormat != BMF_1BPP && m->iFormat != BMF_24BPP) return nullptr;
    const LONG x0 = prclSrc->left, y0 = prclSrc->top;
    const LONG w = prclSrc->right - x0, h = prclSrc->bottom - y0;
    // The rectangle is not clipped: it must lie wholly inside the source, since the loops below
    // read pixels without further bounds checks.
    if (x0 < 0 || y0 < 0 || w <= 0 || h <= 0 || prclSrc->right > psoSrc->sizlBitmap.cx ||
        prclSrc->bottom > psoSrc->sizlBitmap.cy)
        return nullptr;
    ULONG bpp;
    switch (psoSrc->iBitmapFormat) {
    case BMF_1BPP: bpp = 1; break;
    case BMF_4BPP: bpp = 4; break;
    case BMF_8BPP: bpp = 8; break;
    case BMF_16BPP: bpp = 16; break;
    case BMF_24BPP: bpp = 24; break;
    case BMF_32BPP: bpp = 32; break;
    default: return nullptr;
    }
    // The source's colours: its palette, or its colour masks.
    ULONG palette[256];
    ULONG masks[3] = {};
    ULONG entries = 0;
    if (bpp <= 8) {
        entries = XLATEOBJ_cGetPalette(pxlo, XO_SRCPALETTE, 256, palette);
        if (entries == 0) return nullptr;
    } else if (XLATEOBJ_cGetPalette(pxlo, XO_SRCBITFIELDS, 3, masks) != 3) {
        return nullptr;
    }
    HBITMAP hbm = EngCreateBitmap(SIZEL{w, h}, 0, m->iFormat, BMF_TOPDOWN, nullptr);
    if (!hbm) return nullptr;
    SURFOBJ* out = EngLockSurface(reinterpret_cast<HSURF>(hbm));
    if (!out || !out->pvScan0) {
        if (out) EngUnlockSurface(out);
        EngDeleteSurface(reinterpret_cast<HSURF>(hbm));
        return nullptr;
    }
    IndexCache cache;
    // Clearing the flags is enough, as rgb and index are read only from slots marked used.
    std::memset(cache.used, 0, sizeof cache.used);
    bool shown = true;
    for (LONG y = 0; y < h && shown; ++y) {
        // The signed offset also handles bottom-up bitmaps, whose lDelta is negative.
        const auto* src = static_cast<const BYTE*>(psoSrc->pvScan0) + static_cast<ptrdiff_t>(y0 + y) * psoSrc->lDelta;
        auto* dst = static_cast<BYTE*>(out->pvScan0) + static_cast<ptrdiff_t>(y) * out->lDelta;
        // Rows start all white, so the pixel loop only has to clear the bits of black pixels.
        if (m->iFormat == BMF_1BPP) std::memset(dst, 0xFF, static_cast<size_t>((w + 7) / 8));
        for (LONG x = 0; x < w && shown; ++x) {
            const LONG sx = x0 + x;
            ULONG rgb;
            if (bpp <= 8) {
                ULONG i;
                // The leftmost pixel is in the highest bits: sx = 5 reads bit 2 of byte 0 at 1
                // bpp, and the low half of byte 2 at 4 bpp.
                if (bpp == 1) i = (src[sx / 8] >> (7 - sx % 8)) & 1;
                else if (bpp == 4) i = sx % 2 ? src[sx / 2] & 0x0F : src[sx / 2] >> 4;
                else i = src[sx];
                // An index past the palette's end reads as black instead of an unset entry.
                rgb = i < entries ? palette[i] & kWhite : 0;
            } else {
                ULONG pixel;
                if (bpp == 16) pixel = src[2 * sx] | (static_cast<ULONG>(src[2 * sx + 1]) << 8);
                else if (bpp == 24) pixel = src[3 * sx] | (static_cast<ULONG>(src[3 * sx + 1]) << 8) | (static_cast<ULONG>(src[3 * sx + 2]) << 16);
                else {
                    std::memcpy(&pixel, src + 4 * sx, 4);
                }
                rgb = Channel(pixel, masks[0]) | (Channel(pixel, masks[1]) << 8) | (Channel(pixel, masks[2]) << 16);
            }
            ULONG index;
            // One colour the page cannot show discards the whole copy, so a picture is never
            // partly mapped.
            if (!MappedIndex(m, cache, rgb, &index)) {
                shown = false;
                break;
            }
            if (m->iFormat == BMF_1BPP) {
                if (index == 0) dst[x / 8] = static_cast<BYTE>(dst[x / 8] & ~(0x80 >> (x % 8)));
            } else {
                // The low byte goes first, so the bBgr swap in bPageColorIndex decides whether red
                // or blue leads in memory.
                dst[3 * x] = static_cast<BYTE>(index);
                dst[3 * x + 1] = static_cast<BYTE>(index >> 8);
                dst[3 * x + 2] = static_cast<BYTE>(index >> 16);
            }
        }
    }
    if (!shown) {
        vFreeMappedCopy(out);
        return nullptr;
    }
    return out;
}

void vFreeMappedCopy(SURFOBJ* pso) {
    if (!pso) return;
    // The handle is read first because pso must not be touched once it is unlocked.
    const HSURF h = pso->hsurf;
    EngUnlockSurface(pso);
    EngDeleteSurface(h);
}

BOOL bStretchMappedSource(const PAGEMAP* m, SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                          const RECTL* prclDst, const RECTL* prclSrc) {
    // Mirrored source rectangles are declined here; the destination's orientation is passed on
    // unchanged.
    if (!bPageMapOn(m) || !prclDst || !prclSrc || prclSrc->left > prclSrc->right || prclSrc->top > prclSrc->bottom)
        return FALSE;
    SURFOBJ* copy = psoMappedCopy(m, psoSrc, pxlo, prclSrc);
    if (!copy) return FALSE;
    RECTL dst = *prclDst;
    RECTL src = {0, 0, copy->sizlBitmap.cx, copy->sizlBitmap.cy};
    POINTL org{0, 0};
    // No XLATEOBJ is passed because the copy already holds page colours. COLORONCOLOR drops or
    // repeats pixels without blending, so no unmapped in-between colours arise.
    const BOOL ok = EngStretchBlt(psoDst, copy, nullptr, pco, nullptr, nullptr, &org, &dst, &src, nullptr, COLORONCOLOR);
    vFreeMappedCopy(copy);
    return ok;
}

BOOL bBitBltMappedSource(const PAGEMAP* m, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                         XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo,
                         POINTL* pptlBrush, ROP4 rop4) {
    SURFOBJ* copy = nullptr;
    POINTL zero{0, 0};
    // Only plain bitmaps qualify, because psoMappedCopy reads their pixels through pvScan0.
    if (psoSrc && pptlSrc && prclTrg && psoSrc->iType == STYPE_BITMAP && bPageMapOn(m)) {
        // The source takes the target's size: a target from 10 to 50 with pptlSrc->x = 5 reads
        // columns 5 to 45.
        const RECTL src = {pptlSrc->x, pptlSrc->y, pptlSrc->x + (prclTrg->right - prclTrg->left),
                           pptlSrc->y + (prclTrg->bottom - prclTrg->top)};
        copy = psoMappedCopy(m, psoSrc, pxlo, &src);
    }
    // The copy starts at its own origin, hence zero in place of pptlSrc. Without a copy the
    // original arguments go through untouched, so the blit is issued either way.
    const BOOL ok = copy ? EngBitBlt(psoTrg, copy, psoMask, pco, nullptr, prclTrg, &zero, pptlMask, pbo, pptlBrush, rop4)
                         : EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
    vFreeMappedCopy(copy);
    return ok;
}

void vMapVertices(const PAGEMAP* m, TRIVERTEX* pVertex, ULONG nVertex) {
    if (!m || !m->pfnMap || !pVertex) return;
    for (ULONG i = 0; i < nVertex; ++i) {
        TRIVERTEX& v = pVertex[i];
        // Vertex channels are 16 bits wide and only their high bytes are mapped: Green 0x1234
        // contributes 0x1200, already in place for bits 8 to 15.
        const ULONG rgb = static_cast<ULONG>(v.Red >> 8) | (static_cast<ULONG>(v.Green) & 0xFF00) |
                          static_cast<ULONG>(v.Blue >> 8) << 16;
        const ULONG mapped = Map(m, rgb);
        // An unchanged colour keeps its low bytes too; a mapped one gets them zeroed, so a channel
        // of 0xFF is stored as 0xFF00.
        if (mapped == rgb) continue;
        v.Red = static_cast<COLOR16>((mapped & 0xFF) << 8);
        v.Green = static_cast<COLOR16>(mapped & 0xFF00);
        v.Blue = static_cast<COLOR16>((mapped >> 8) & 0xFF00);
    }
}
