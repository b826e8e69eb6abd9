// The block writer of raster transfers: rows are coded one by one (PackBits,
// delta row, unencoded, or a duplicate of the previous row) and gathered
// into adaptive compression (method 5) blocks that stay below the block
// capacity. A row whose coding alone reaches the capacity is sent by itself
// with its own compression method.
#include <cstring>

#include "raster/rastercomp.h"

namespace {

struct CodedRow {
    INT coding;
    const BYTE* data;
    DWORD len;
    bool dup;
};

// PackBits, or the row itself when that is not shorter (the first row of a
// transfer, and a row that starts a new block).
CodedRow CodeStandalone(RASTERSTATE* prs, const BYTE* row, DWORD cb) {
    DWORD n = PackBitsBounded(prs->abCode, RASTER_BUFSIZE, row, cb, FALSE);
    if (n == RASTER_NOFIT || n >= cb) return {RASTER_CODE_NONE, row, cb, false};
    return {RASTER_CODE_PACKBITS, prs->abCode, n, false};
}

CodedRow CodeAgainstSeed(RASTERSTATE* prs, const BYTE* seed, const BYTE* row, DWORD cb) {
    DWORD same = 0, rep = 0;
    RasterRowCounts(row, seed, cb, &same, &rep);
    const DWORD third = cb / 3;
    if (same == cb) return {RASTER_CODE_DELTA, prs->abCode, 0, true};
    DWORD n = RASTER_NOFIT;
    INT coding = RASTER_CODE_NONE;
    if (same >= rep) {
        if (same > third) {
            n = DeltaRowBounded(prs->abCode, RASTER_BUFSIZE, row, seed, cb, FALSE);
            coding = RASTER_CODE_DELTA;
        }
    } else if (rep > third) {
        n = PackBitsBounded(prs->abCode, RASTER_BUFSIZE, row, cb, FALSE);
        coding = RASTER_CODE_PACKBITS;
    }
    // The codings are used even when longer than the row, as long as they
    // fit the coding buffer.
    if (n == RASTER_NOFIT) return {RASTER_CODE_NONE, row, cb, false};
    return {coding, prs->abCode, n, false};
}

BOOL SendBlock(RASTERSINK* ps, RASTERSTATE* prs) {
    if (prs->cbBlock == 0) return TRUE;
    DWORD n = prs->cbBlock;
    prs->cbBlock = 0;
    return ps->pfnCompressionMethod(ps->pdev, RASTER_METHOD_ADAPTIVE) &&
           ps->pfnTransferByRow(ps->pdev, static_cast<INT>(n)) && ps->pfnWrite(ps->pdev, prs->abBlock, n);
}

BOOL SendAlone(RASTERSINK* ps, const CodedRow& c) {
    return ps->pfnCompressionMethod(ps->pdev, c.coding) && ps->pfnTransferByRow(ps->pdev, static_cast<INT>(c.len)) &&
           (c.len == 0 || ps->pfnWrite(ps->pdev, c.data, c.len));
}

void AppendEntry(RASTERSTATE* prs, const CodedRow& c) {
    BYTE* p = prs->abBlock + prs->cbBlock;
    p[0] = static_cast<BYTE>(c.coding);
    p[1] = static_cast<BYTE>(c.len >> 8);
    p[2] = static_cast<BYTE>(c.len);
    std::memcpy(p + 3, c.data, c.len);
    prs->cbBlock += 3 + c.len;
}

bool SinkUsable(const RASTERSINK* ps) {
    return ps && ps->pfnCompressionMethod && ps->pfnTransferByRow && ps->pfnWrite && ps->pfnEndRaster;
}

}  // namespace

void ResetRasterState(RASTERSTATE* prs) {
    if (!prs) return;
    prs->bFirstRow = 1;
    prs->bLastDup = 0;
    prs->iSeed = 0;
    prs->iCur = 0;
    prs->cbBlockCap = RASTER_BLOCKCAP;
    prs->cbBlock = 0;
}

BYTE* RasterCurrentRow(RASTERSTATE* prs) { return prs->abRow[prs->iCur & 1]; }

BYTE* RasterSeedRow(RASTERSTATE* prs) { return prs->abRow[prs->iSeed & 1]; }

void SwapRasterRows(RASTERSTATE* prs) {
    prs->iSeed = prs->iCur & 1;
    prs->iCur = static_cast<WORD>((prs->iCur + 1) & 1);
}

BOOL CompressRaster(RASTERSINK* psink, RASTERSTATE* prs, const BYTE* pbSeed, const BYTE* pbRow, DWORD cb) {
    if (!SinkUsable(psink) || !prs || (!pbRow && cb != 0) || cb > RASTER_MAXROW) return FALSE;
    // The capacity keeps every block, entry header included, inside the
    // block buffer.
    const DWORD cap = prs->cbBlockCap == 0 || prs->cbBlockCap > RASTER_BUFSIZE ? RASTER_BLOCKCAP : prs->cbBlockCap;

    CodedRow c;
    if (prs->bFirstRow || !pbSeed) {
        prs->bFirstRow = 0;
        prs->bLastDup = 0;
        c = CodeStandalone(prs, pbRow, cb);
    } else {
        c = CodeAgainstSeed(prs, pbSeed, pbRow, cb);
    }

    if (c.len >= cap) {
        prs->bLastDup = 0;
        return SendBlock(psink, prs) && SendAlone(psink, c);
    }
    if (prs->cbBlock + c.len + 3 < cap) {
        if (!c.dup) {
            prs->bLastDup = 0;
            AppendEntry(prs, c);
            return TRUE;
        }
        BYTE* last = prs->bLastDup && prs->cbBlock >= 3 ? prs->abBlock + prs->cbBlock - 3 : nullptr;
        if (last && (last[1] != 0xFF || last[2] != 0xFF)) {
            unsigned count = (static_cast<unsigned>(last[1]) << 8 | last[2]) + 1;
            last[1] = static_cast<BYTE>(count >> 8);
            last[2] = static_cast<BYTE>(count);
        } else {
            // A full count (65,535 rows) starts another duplicate entry.
            BYTE* p = prs->abBlock + prs->cbBlock;
            p[0] = RASTER_CODE_DUPLICATE;
            p[1] = 0;
            p[2] = 1;
            prs->cbBlock += 3;
            prs->bLastDup = 1;
        }
        return TRUE;
    }

    // The entry does not fit: send the block and start a new one with this
    // row, coded without reference to the seed.
    prs->bLastDup = 0;
    if (!SendBlock(psink, prs)) return FALSE;
    if (c.dup || c.coding == RASTER_CODE_DELTA) c = CodeStandalone(prs, pbRow, cb);
    if (c.len + 3 >= cap) return SendAlone(psink, c);
    AppendEntry(prs, c);
    return TRUE;
}

INT EndCompressRaster(RASTERSINK* psink, RASTERSTATE* prs) {
    if (!SinkUsable(psink) || !prs) return 0;
    BOOL sent = SendBlock(psink, prs);
    prs->cbBlock = 0;
    INT r = psink->pfnEndRaster(psink->pdev);
    return sent ? r : 0;
}
