// Bit-block transfers: EngBitBlt with all 256 ternary raster operations and
// ROP4 masks (source, pattern brush, mask), and EngCopyBits. Rows of the
// source and the mask are first brought into the destination's format,
// then the raster operation runs over whole bytes of the row.
#include <algorithm>

#include "objects.h"
#include "rx/winbase.h"

namespace rx::gdi {

// Converts n source pixels from (sx, sy) into the destination-format row
// buffer at pixel dx (relative to the destination raster's x0).
void ConvertRow(const Raster& src, LONG sx, LONG sy, LONG n, const Translator& tr, int dstBpp, uint8_t* out, LONG dx,
                std::vector<uint32_t>& tmp) {
    const uint8_t* srow = src.row(sy);
    LONG rsx = sx - src.x0;
    // With no colour change and equal depth, the stored bits can be copied as they are. Pixels
    // narrower than a byte still need a matching bit position, tested below.
    if (tr.identity() && src.bpp == dstBpp) {
        if (dstBpp >= 8) {
            size_t bytes = static_cast<size_t>(dstBpp / 8);
            std::memcpy(out + dx * bytes, srow + rsx * bytes, static_cast<size_t>(n) * bytes);
            return;
        }
        // Packed pixels can be copied by bytes only if both runs start at the same bit within a
        // byte. At 1 bpp, rsx 3 and dx 11 both start at bit 3 and qualify; rsx 3 and dx 8 do not
        // and take the index path. Whole edge bytes are copied, so bits beside the run in out
        // change too.
        if ((static_cast<size_t>(rsx) * dstBpp) % 8 == (static_cast<size_t>(dx) * dstBpp) % 8) {
            ByteSpan ss = SpanBytes(dstBpp, rsx, rsx + n);
            ByteSpan ds = SpanBytes(dstBpp, dx, dx + n);
            std::memcpy(out + ds.b0, srow + ss.b0, ss.b1 - ss.b0);
            return;
        }
    }
    if (tmp.size() < static_cast<size_t>(n)) tmp.resize(n);
    ReadIndices(src.bpp, srow, rsx, n, tmp.data());
    // The mapping runs in place: tmp holds source indices before this call and destination indices
    // after it.
    tr.mapRow(tmp.data(), tmp.data(), n);
    WriteIndices(dstBpp, out, dx, n, tmp.data());
}

// Expands n one-bit mask pixels into a destination-format selector row.
void ExpandMask(const Raster& mask, LONG mx, LONG my, LONG n, int dstBpp, uint8_t* out, LONG dx,
                std::vector<uint32_t>& tmp) {
    if (tmp.size() < static_cast<size_t>(n)) tmp.resize(n);
    ReadIndices(1, mask.row(my), mx - mask.x0, n, tmp.data());
    // A set mask pixel becomes a full pixel of one bits, so the selector has the same layout as
    // the destination row and can be combined with it byte by byte.
    uint32_t ones = IndexMask(dstBpp);
    for (LONG i = 0; i < n; ++i) tmp[i] = tmp[i] ? ones : 0;
    WriteIndices(dstBpp, out, dx, n, tmp.data());
}

}  // namespace rx::gdi

using namespace rx::gdi;

BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
    if (!psoTrg || !prclTrg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The low byte of rop4 is one ternary operation and the next byte the other. When they are
    // equal, as in 0xCCCC, the mask cannot affect the result, so it is neither required nor read.
    uint8_t fg = static_cast<uint8_t>(rop4 & 0xFF), bg = static_cast<uint8_t>((rop4 >> 8) & 0xFF);
    bool useMask = fg != bg;
    bool useSrc = RopUsesSource(fg) || (useMask && RopUsesSource(bg));
    bool usePat = RopUsesPattern(fg) || (useMask && RopUsesPattern(bg));
    RECTL dst = Ordered(*prclTrg);
    Raster src, mask;
    POINTL srcOrg{0, 0}, maskOrg{0, 0};
    if (useSrc) {
        if (!psoSrc || !pptlSrc || !RasterOf(psoSrc, src)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        srcOrg = *pptlSrc;
        // Only where the source has pixels.
        RECTL have{dst.left - srcOrg.x, dst.top - srcOrg.y, dst.left - srcOrg.x + src.width,
                   dst.top - srcOrg.y + src.height};
        // The rectangle have is the source's extent moved into target coordinates. With dst.left
        // 100, srcOrg.x 10 and a width of 50 it runs from 90 to 140. The result overwrites dst, so
        // dst.left may no longer match srcOrg afterwards. No overlap counts as success.
        if (!Intersect(dst, have, dst)) return TRUE;
    }
    if (useMask) {
        if (!psoMask || !RasterOf(psoMask, mask) || mask.bpp != 1) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (pptlMask) maskOrg = *pptlMask;
        RECTL rel{dst.left, dst.top, dst.right, dst.bottom};
        // The mask origin belongs to the corner of the requested rectangle, not to dst, which the
        // source clipping above may have moved.
        RECTL origin = Ordered(*prclTrg);
        RECTL have{origin.left - maskOrg.x, origin.top - maskOrg.y, origin.left - maskOrg.x + mask.width,
                   origin.top - maskOrg.y + mask.height};
        if (!Intersect(rel, have, dst)) return TRUE;
    }
    if (usePat && !pbo) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Source and mask positions are offsets from this unclipped corner. If the target starts at
    // 100, srcOrg.x is -5 and clipping moved dst.left to 105, the first pixel reads source column
    // -5 + 5 = 0.
    const RECTL origin = Ordered(*prclTrg);
    return WithRaster(psoTrg, dst, [&](const Raster& r) -> BOOL {
        RECTL lim;
        if (!Intersect(dst, r.bounds(), lim)) return TRUE;
        Region clip = EffectiveClip(pco, lim);
        if (clip.empty()) return TRUE;
        // A null brush is passed when neither operation reads a pattern; the painter accepts that,
        // so ok() fails only for a pattern that is needed but unusable.
        BrushPainter brush(usePat ? pbo : nullptr, r, pptlBrush);
        if (!brush.ok()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        Translator tr(useSrc ? pxlo : nullptr, useSrc ? src.bpp : r.bpp, r.bpp);
        size_t rowBytes = (static_cast<size_t>(r.width) * r.bpp + 7) / 8 + 8;
        std::vector<uint8_t> srcRow(useSrc ? rowBytes : 0), maskRow(useMask ? rowBytes : 0), scratch;
        std::vector<uint32_t> tmp;
        RowOp op{fg, bg};
        // Same surface, source above the target: walk the rows upwards.
        bool upwards = useSrc && src.scan0 == r.scan0 && src.delta == r.delta && srcOrg.y < origin.top;
        const std::vector<Region::Band>& bands = clip.bands();
        // The row buffers are addressed relative to r.x0, like the destination row, so a span
        // starting at s.left is stored at pixel s.left - r.x0. They are refilled for each span
        // before the operation reads them.
        auto doRow = [&](LONG y, const std::vector<Span>& spans) {
            for (const Span& s : spans) {
                LONG n = s.right - s.left;
                if (useSrc)
                    ConvertRow(src, srcOrg.x + (s.left - origin.left), srcOrg.y + (y - origin.top), n, tr, r.bpp,
                               srcRow.data(), s.left - r.x0, tmp);
                if (useMask)
                    ExpandMask(mask, maskOrg.x + (s.left - origin.left), maskOrg.y + (y - origin.top), n, r.bpp,
                               maskRow.data(), s.left - r.x0, tmp);
                const uint8_t* pat = usePat ? brush.row(y, s.left, s.right) : nullptr;
                op.apply(r, y, s.left, s.right, useSrc ? srcRow.data() : nullptr, pat,
                         useMask ? maskRow.data() : nullptr, scratch);
            }
        };
        // Copying rows 10 to 14 onto 12 to 16 from the top would overwrite row 12 before it is
        // read for row 14. Going from the last band and its last row backwards reads such rows
        // first.
        if (upwards) {
            for (auto b = bands.rbegin(); b != bands.rend(); ++b)
                for (LONG y = b->bottom - 1; y >= b->top; --y) doRow(y, b->spans);
        } else {
            for (const Region::Band& b : bands)
                for (LONG y = b.top; y < b.bottom; ++y) doRow(y, b.spans);
        }
        return TRUE;
    });
}

BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc) {
    // 0xCC is the plain source copy; using it in both bytes means that no mask, brush or brush
    // origin is needed, hence the null arguments.
    return EngBitBlt(psoDest, psoSrc, nullptr, pco, pxlo, prclDest, pptlSrc, nullptr, nullptr, nullptr, 0xCCCC);
}
