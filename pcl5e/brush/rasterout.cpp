// Bit-block transfers and stretches sent as PCL raster graphics: ROP and
// colour selection, clipping against the page and the clip object, fills
// for pattern-only ROPs, and the raster sequence of 1:1 and stretched
// transfers (converted to 1 bit per pixel, compressed in method 5 blocks).
//
// A visible part wider than RASTER_PIECE_PIXELS or taller than
// RASTER_PIECE_ROWS goes out as several raster transfers, each placed by
// its own cursor move, so no row exceeds the row buffers and no size
// exceeds the 16-bit fields of the raster commands; stretch
// steps come from 32-bit tables of at most 65,534 destination pixels
// (raster/stretchmap.h), so neither the size nor the ratio is limited.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "brush.h"
#include "raster/stretchmap.h"

namespace {

// Scales are in 1/10000, so a missing or negative one counts as 100 percent.
LONG ScaleOf(PCL5PDEV* pdev) { return pdev->lScale > 0 ? pdev->lScale : 10000; }

// These four adapters let the compressor, which knows just an untyped pointer, reach the device's
// raster commands and output.
BOOL SinkMethod(PVOID p, INT m) { return Pcl_CompressionMethodCmd(static_cast<PCL5PDEV*>(p), m); }
BOOL SinkRow(PVOID p, INT n) { return Pcl_TransferByRowCmd(static_cast<PCL5PDEV*>(p), n); }
BOOL SinkWrite(PVOID p, const BYTE* pb, DWORD cb) { return WritePrinter(static_cast<PCL5PDEV*>(p), pb, cb); }
INT SinkEnd(PVOID p) { return Pcl_EndRasterCmd(static_cast<PCL5PDEV*>(p)) ? 1 : 0; }

RASTERSINK MakeSink(PCL5PDEV* pdev) {
    RASTERSINK s{};
    s.pdev = pdev;
    s.pfnCompressionMethod = SinkMethod;
    s.pfnTransferByRow = SinkRow;
    s.pfnWrite = SinkWrite;
    s.pfnEndRaster = SinkEnd;
    return s;
}

// The device's row state, or a temporary one when the PDEV has none.
struct RowState {
    // prs is borrowed from the device or points into own, which frees the temporary state with
    // this object. It stays null when the allocation fails, so callers test it before use.
    RASTERSTATE* prs = nullptr;
    std::unique_ptr<RASTERSTATE> own;
    explicit RowState(PCL5PDEV* pdev) {
        prs = pdev->pRasterState;
        if (!prs) {
            own.reset(new (std::nothrow) RASTERSTATE);
            prs = own.get();
        }
    }
};

// A null result marks a format without a converter; DrvSendSurface then returns 0 before any
// output.
PFN_HALFTONECVT HalftoneConverter(ULONG iFormat) {
    switch (iFormat) {
    case BMF_1BPP: return HalftoneMono1BPP;
    case BMF_4BPP: return Halftone4BPP;
    case BMF_8BPP: return HalftoneColor8BPP;
    case BMF_16BPP: return Halftone16BPP;
    case BMF_24BPP: return Halftone24BPP;
    case BMF_32BPP: return Halftone32BPP;
    default: return nullptr;
    }
}

PFN_GRAYCVT GrayConverter(ULONG iFormat) {
    switch (iFormat) {
    case BMF_1BPP: return GrayStretchMono1BPP;
    case BMF_4BPP: return GrayStretch4BPP;
    case BMF_8BPP: return GrayStretchColor8BPP;
    case BMF_16BPP: return GrayStretch16BPP;
    case BMF_24BPP: return GrayStretch24BPP;
    case BMF_32BPP: return GrayStretch32BPP;
    default: return nullptr;
    }
}

const BYTE* SourceRow(SURFOBJ* pso, LONG y) {
    // The offset is signed, so a bottom-up bitmap with a negative lDelta is walked correctly from
    // its top row.
    return static_cast<const BYTE*>(pso->pvScan0) + static_cast<ptrdiff_t>(y) * pso->lDelta;
}

// Start of one raster transfer of cx x cy pixels at the current cursor.
void BeginRaster(PCL5PDEV* pdev, RASTERSTATE* prs, LONG cx, LONG cy) {
    // Rows are compressed against the row before them, so each transfer starts from a fresh row
    // state and not from the last row of the previous piece.
    ResetRasterState(prs);
    EnterPclMode(&pdev->gl2);
    // The resolution must reach the printer before raster graphics start, since it cannot change
    // within a transfer.
    Pcl_RasterResolutionCmd(pdev, pdev->rdm.dmPublic.dmPrintQuality);
    Pcl_RasterPresentationModeCmd(pdev, 0);
    Pcl_StartRasterGraphicsCmds(pdev, cx, cy, 1);
}

// Cursor to a device position of a later piece (layout offsets added).
void PieceCursor(PCL5PDEV* pdev, LONG x, LONG y) {
    EnterPclMode(&pdev->gl2);
    pcl_CursorPosUniCmd(pdev, x + pdev->lOffsetX, y + pdev->lOffsetY, TRUE);
}

// The logical page at the layout's scale: the document page's area (not
// the output sheet's, which differs when the page is fitted to another
// paper), so that a scaled page keeps its bitmaps whole.
RECTL PageRectPixels(PCL5PDEV* pdev, LONG scale) {
    const RECTL& r = pdev->rdm.rcR2;
    // The product is formed in 64 bits and then divided: 4800 pixels at scale 5000 give 2400.
    LONG w = static_cast<LONG>(static_cast<long long>(scale) * (r.right - r.left) / 10000);
    LONG h = static_cast<LONG>(static_cast<long long>(scale) * (r.bottom - r.top) / 10000);
    // With 2 or 6 pages per sheet the sides are exchanged, and landscape exchanges them once more.
    // Together they cancel: 4800 x 6800 in landscape with two pages stays 4800 x 6800.
    if (pdev->rdm.sPagesPerSheet == 2 || pdev->rdm.sPagesPerSheet == 6) std::swap(w, h);
    if (pdev->rdm.dmPublic.dmOrientation == DMORIENT_LANDSCAPE) return RECTL{0, 0, h, w};
    return RECTL{0, 0, w, h};
}

RECTL PageRectStretch(PCL5PDEV* pdev) {
    const RECTL& r = pdev->rdm.rcR1Zoomed2;
    const long long res = pdev->rdm.dmPublic.dmPrintQuality;
    // The extent is multiplied by the resolution before the division to keep precision: 21000 at
    // 600 dpi gives 12600000 / 2540 = 4960.
    LONG w = static_cast<LONG>(res * (r.right - r.left) / 2540);
    LONG h = static_cast<LONG>(res * (r.bottom - r.top) / 2540);
    if (pdev->rdm.dmPublic.dmOrientation == DMORIENT_LANDSCAPE) std::swap(w, h);
    return RECTL{0, 0, w, h};
}

// Scales a rectangle keeping at least one pixel on each side.
void ScaleAtLeastOne(RECTL* prcl, LONG scale) {
    // Truncation can collapse a thin rectangle: 2..3 at scale 5000 becomes 1..1, which the tests
    // below widen to 1..2. They run at full scale too, so an empty rectangle also leaves here one
    // pixel wide.
    if (scale != 10000) {
        prcl->left = static_cast<LONG>(static_cast<long long>(prcl->left) * scale / 10000);
        prcl->top = static_cast<LONG>(static_cast<long long>(prcl->top) * scale / 10000);
        prcl->right = static_cast<LONG>(static_cast<long long>(prcl->right) * scale / 10000);
        prcl->bottom = static_cast<LONG>(static_cast<long long>(prcl->bottom) * scale / 10000);
    }
    if (prcl->right <= prcl->left) prcl->right = prcl->left + 1;
    if (prcl->bottom <= prcl->top) prcl->bottom = prcl->top + 1;
}

// Source index per destination index j0 .. j0 + n - 1 of an axis, walked
// from the step tables of the pieces.
bool AxisMap(LONG cDst, LONG cSrc, LONG j0, LONG n, std::vector<LONG>& out) {
    // The result is indexed from the window's start j0; a destination index that no piece covers
    // keeps source index 0.
    out.assign(static_cast<size_t>(n), 0);
    // The first call just counts the pieces, and the second fills the array sized from that count.
    const ULONG cPieces = SplitStretchAxis(cDst, cSrc, nullptr, 0);
    if (!cPieces) return false;
    std::vector<STRETCHPIECE> pieces(cPieces);
    SplitStretchAxis(cDst, cSrc, pieces.data(), cPieces);
    // A table as long as the longest piece needs (its columns and two), not
    // the largest table there can be (256 KB, zero-filled on every call).
    size_t entries = 0;
    for (const STRETCHPIECE& p : pieces) entries = std::max<size_t>(entries, static_cast<size_t>(std::max<LONG>(p.cDst, 0)) + 2);
    std::vector<DWORD> steps(std::min<size_t>(entries, STRETCH_STEP_ENTRIES));
    for (const STRETCHPIECE& p : pieces) {
        // a..b is the part of this piece inside the wanted window; pieces outside it need no step
        // table.
        const LONG a = std::max(j0, p.jFirst), b = std::min(j0 + n, p.jFirst + p.cDst);
        if (a >= b) continue;
        if (!BuildStretchSteps(steps.data(), static_cast<ULONG>(steps.size()), &p, cDst, cSrc)) return false;
        LONG k = p.kFirst;
        DWORD count = steps[0];
        // The walk starts at the piece's first column even when the window begins later, because
        // the source index is the sum of all earlier steps.
        for (LONG i = 0; i < b - p.jFirst; ++i) {
            // A nonzero entry opens a new source index and holds the advance to the one after it;
            // zero repeats the current index. From kFirst = 0, the entries 1, 0, 1, 0 give 0, 0,
            // 1, 1, and 2, 2 give 0, 2.
            if (i > 0 && steps[i] != 0) {
                k += static_cast<LONG>(count);
                count = steps[i];
            }
            if (i + p.jFirst >= a) out[static_cast<size_t>(i + p.jFirst - j0)] = k;
        }
    }
    return true;
}

}  // namespace

// The order matters to the 24 and 32 bit converters alone. For palette and 16-bit sources the RGB
// value merely says that the format is supported.
INT SourceByteOrder(SURFOBJ* pso, XLATEOBJ* pxlo, BOOL bStretch) {
    switch (pso ? pso->iBitmapFormat : 0) {
    case BMF_1BPP:
    case BMF_4BPP:
    case BMF_8BPP:
    case BMF_16BPP: return BYTEORDER_RGB;
    case BMF_24BPP:
        if (bStretch) {
            // Probes the translation with pure primaries: when 0xFF and 0xFF0000 change places and
            // 0xFF00 stays, the source has blue first. The top byte is masked off, as 24-bit
            // pixels have none.
            if (pxlo && (XLATEOBJ_iXlate(pxlo, 0xFF) & 0xFFFFFF) == 0xFF0000 &&
                (XLATEOBJ_iXlate(pxlo, 0xFF00) & 0xFFFFFF) == 0xFF00 &&
                (XLATEOBJ_iXlate(pxlo, 0xFF0000) & 0xFFFFFF) == 0xFF)
                return BYTEORDER_BGR;
            return BYTEORDER_RGB;
        }
        // For 1:1 transfers no probe is made: any translation that is not trivial counts as a swap
        // of red and blue.
        return !pxlo || (pxlo->flXlate & XO_TRIVIAL) ? BYTEORDER_RGB : BYTEORDER_BGR;
    case BMF_32BPP:
        // Here all 32 bits must match, and the top byte alone has to translate to 0.
        if (pxlo && XLATEOBJ_iXlate(pxlo, 0xFF) == 0xFF0000 && XLATEOBJ_iXlate(pxlo, 0xFF00) == 0xFF00 &&
            XLATEOBJ_iXlate(pxlo, 0xFF0000) == 0xFF && XLATEOBJ_iXlate(pxlo, 0xFF000000) == 0)
            return BYTEORDER_BGR;
        return BYTEORDER_RGB;
    default: return 0;
    }
}

// Fills the shared stretch record that DrvStretchSurface reads. The full sizes fix the scaling
// ratio, while offsets and visible sizes describe the window to print. The transfer loops replace
// that window for each clip rectangle and leave the full sizes alone.
void CreateStretchInfo(PCL5PDEV* pdev, const RECTL* prclDst, const RECTL* prclSrc, const RECTL* prclBounds) {
    STRETCHINFO* psi = pdev->pStretch;
    if (!psi) return;
    // Sizes are kept at 1 or more, as the stretch mapping works with their ratio.
    psi->cxDst = std::max<LONG>(1, prclDst->right - prclDst->left);
    psi->cyDst = std::max<LONG>(1, prclDst->bottom - prclDst->top);
    psi->cxSrc = std::max<LONG>(1, prclSrc->right - prclSrc->left);
    psi->cySrc = std::max<LONG>(1, prclSrc->bottom - prclSrc->top);
    RECTL vis{};
    if (IntersectRectl(&vis, prclDst, prclBounds)) {
        // Offsets count from the destination's own corner: for a destination 100..500 and bounds
        // 200..400, xOffset is 100 and cxVisible is 200.
        psi->xOffset = vis.left - prclDst->left;
        psi->yOffset = vis.top - prclDst->top;
        psi->cxVisible = std::max<LONG>(1, vis.right - vis.left);
        psi->cyVisible = std::max<LONG>(1, vis.bottom - vis.top);
    } else {
        psi->xOffset = psi->yOffset = 0;
        psi->cxVisible = psi->cyVisible = 1;
    }
}

// Sends the visible source pixels one for one. prclVisible is in source coordinates and pptlDev is
// the device position of its top left corner. Returns 0 when the source cannot be used and 1 when
// nothing of it is visible.
INT DrvSendSurface(PCL5PDEV* pdev, const POINTL* pptlDev, SURFOBJ* psoSrc, const RECTL* prclSrc,
                   const RECTL* prclVisible, INT iByteOrder, XLATEOBJ* pxlo) {
    (void)prclSrc;
    if (!psoSrc || !prclVisible || !pptlDev) return 0;
    PFN_HALFTONECVT cvt = HalftoneConverter(psoSrc->iBitmapFormat);
    if (!cvt || !psoSrc->pvScan0) return 0;
    // Only pixels of the source surface are read.
    const RECTL surf{0, 0, psoSrc->sizlBitmap.cx, psoSrc->sizlBitmap.cy};
    RECTL vis;
    if (!IntersectRectl(&vis, prclVisible, &surf)) return 1;
    // The device position follows edges trimmed by the surface: a visible left of -3 becomes 0 and
    // adds 3 to x.
    const POINTL dev{pptlDev->x + (vis.left - prclVisible->left), pptlDev->y + (vis.top - prclVisible->top)};
    RowState rs(pdev);
    if (!rs.prs) return 0;
    RASCVT cv;
    InitRasCvt(&cv, pdev, pxlo, iByteOrder, psoSrc->iBitmapFormat);
    RASTERSINK sink = MakeSink(pdev);
    const LONG cx = vis.right - vis.left, cy = vis.bottom - vis.top;
    INT result = 1;
    // A width of 40000 goes out as columns of 32767 and 7233 pixels, whose rows take 4096 and 905
    // bytes. Each column is sent from top to bottom before the next begins.
    for (LONG x0 = 0; x0 < cx; x0 += RASTER_PIECE_PIXELS) {
        const LONG n = std::min<LONG>(RASTER_PIECE_PIXELS, cx - x0);
        const DWORD cb = static_cast<DWORD>((n + 7) / 8);
        for (LONG y0 = 0; y0 < cy; y0 += RASTER_PIECE_ROWS) {
            const LONG m = std::min<LONG>(RASTER_PIECE_ROWS, cy - y0);
            // The first piece starts at the cursor the caller has set; later ones place their own.
            if (x0 > 0 || y0 > 0) PieceCursor(pdev, dev.x + x0, dev.y + y0);
            BeginRaster(pdev, rs.prs, n, m);
            for (LONG r = y0; r < y0 + m; ++r) {
                BYTE* row = RasterCurrentRow(rs.prs);
                // The device position passed on includes the piece offset, so the halftone pattern
                // runs on without a seam from piece to piece.
                cvt(&cv, SourceRow(psoSrc, vis.top + r), vis.left + x0, static_cast<DWORD>(n), row, dev.x + x0,
                    dev.y + r);
                CompressRaster(&sink, rs.prs, RasterSeedRow(rs.prs), row, cb);
                // The row just sent becomes the seed row against which the next one is compressed,
                // so the swap must follow the compression.
                SwapRasterRows(rs.prs);
            }
            result = EndCompressRaster(&sink, rs.prs);
        }
    }
    return result;
}

INT SendSurface(PCL5PDEV* pdev, const POINTL* pptlDev, SURFOBJ* psoSrc, const RECTL* prclSrc,
                const RECTL* prclVisible, INT iByteOrder, XLATEOBJ* pxlo) {
    return DrvSendSurface(pdev, pptlDev, psoSrc, prclSrc, prclVisible, iByteOrder, pxlo);
}

// Prints the window described by the device's stretch record, which must be filled beforehand.
// Columns are mapped once through a table and rows one at a time; the gray result is then
// halftoned at device resolution.
INT DrvStretchSurface(PCL5PDEV* pdev, const POINTL* pptlDev, SURFOBJ* psoSrc, const RECTL* prclSrc,
                      INT iByteOrder, XLATEOBJ* pxlo) {
    STRETCHINFO* psi = pdev->pStretch;
    if (!psoSrc || !prclSrc || !pptlDev || !psi) return 0;
    PFN_GRAYCVT cvt = GrayConverter(psoSrc->iBitmapFormat);
    if (!cvt || !psoSrc->pvScan0) return 0;
    const LONG cxVis = std::max<LONG>(1, psi->cxVisible), cyVis = std::max<LONG>(1, psi->cyVisible);
    const LONG cxSurf = psoSrc->sizlBitmap.cx, cySurf = psoSrc->sizlBitmap.cy;
    if (cxSurf <= 0 || cySurf <= 0) return 1;

    // Source column of every visible destination column (mirrored when asked).
    std::vector<LONG> cols;
    if (!AxisMap(psi->cxDst, psi->cxSrc, psi->xOffset, cxVis, cols)) return 0;
    // The map counts from the source rectangle's left edge. Adding it and clamping keeps every
    // read inside the surface, so columns beyond the bitmap repeat its edge pixel.
    for (LONG& c : cols) c = std::clamp<LONG>(prclSrc->left + c, 0, cxSurf - 1);
    const bool mirror = pdev->pRasConv && pdev->pRasConv->bMirror;

    RowState rs(pdev);
    if (!rs.prs) return 0;
    RASCVT cv;
    InitRasCvt(&cv, pdev, pxlo, iByteOrder, psoSrc->iBitmapFormat);
    RASTERSINK sink = MakeSink(pdev);
    const BYTE mode = HTStretchModeByte(pdev->rdm.sHalftoneMode);
    INT result = 1;
    std::vector<BYTE> gray(static_cast<size_t>(cxVis));
    for (LONG x0 = 0; x0 < cxVis; x0 += RASTER_PIECE_PIXELS) {
        const LONG n = std::min<LONG>(RASTER_PIECE_PIXELS, cxVis - x0);
        const DWORD cb = static_cast<DWORD>((n + 7) / 8);
        // With a null state VHInitialize reports the bytes needed for this width; the second call
        // then prepares the buffer. Each column of pieces gets a state of its own, since widths
        // can differ.
        const DWORD cbState = VHInitialize(nullptr, static_cast<DWORD>(n), mode);
        std::vector<BYTE> state(std::max<DWORD>(cbState, sizeof(VHSTATE)));
        auto* ps = reinterpret_cast<VHSTATE*>(state.data());
        if (!cbState || !VHInitialize(ps, static_cast<DWORD>(n), mode)) return 0;
        // The piece's columns; mirroring reverses the whole visible row.
        std::vector<LONG> pc(static_cast<size_t>(n));
        for (LONG i = 0; i < n; ++i) pc[i] = mirror ? cols[static_cast<size_t>(cxVis - 1 - (x0 + i))] : cols[x0 + i];
        // No clamped source row equals -1, so the first row is converted in any case.
        LONG lastSrc = -1;
        for (LONG r = 0; r < cyVis; ++r) {
            // Row breaks are made inside the row loop so that the halftone state and the converted
            // gray row carry over from one transfer to the next. Row 0 opens the first transfer;
            // row 32767 closes it and opens another.
            if (r % RASTER_PIECE_ROWS == 0) {
                if (r > 0) result = EndCompressRaster(&sink, rs.prs);
                if (x0 > 0 || r > 0) PieceCursor(pdev, pptlDev->x + x0, pptlDev->y + r);
                BeginRaster(pdev, rs.prs, n, std::min<LONG>(RASTER_PIECE_ROWS, cyVis - r));
            }
            // Rows are mapped from the destination's own top, not from the window's, so separately
            // clipped parts sample the same source rows.
            const LONG j = psi->yOffset + r;
            const LONG srcRow = std::clamp<LONG>(prclSrc->top + StretchSourceIndex(psi->cyDst, psi->cySrc, j), 0,
                                                 cySurf - 1);
            // A repeated row is only halftoned again.
            if (srcRow != lastSrc) {
                cvt(&cv, SourceRow(psoSrc, srcRow), pc.data(), static_cast<DWORD>(n), gray.data());
                lastSrc = srcRow;
            }
            BYTE* row = RasterCurrentRow(rs.prs);
            std::memset(row, 0, cb);
            VHHalftone2(ps, gray.data(), row, static_cast<DWORD>(n), pptlDev->x + x0, pptlDev->y + r);
            // Clears the bits after the last pixel: for n = 13 the mask 0xFF << 3 = 0xF8 keeps the
            // five used bits.
            if (n % 8) row[cb - 1] &= static_cast<BYTE>(0xFF << (8 - n % 8));
            CompressRaster(&sink, rs.prs, RasterSeedRow(rs.prs), row, cb);
            SwapRasterRows(rs.prs);
        }
        result = EndCompressRaster(&sink, rs.prs);
    }
    return result;
}

BOOL _pcl_BitBlt(PCL5PDEV* pdev, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                 RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
    (void)psoMask;
    (void)pptlMask;
    (void)pptlBrush;
    if (!pdev || !prclTrg) return FALSE;
    // 0xAA leaves the destination as it is, and here both foreground and background ask for that,
    // so there is nothing to print.
    if ((rop4 & 0xFFFF) == 0xAAAA) return TRUE;
    const BYTE r = static_cast<BYTE>(rop4 & 0xFF);
    // In a ROP byte, neighbouring bits differ by the destination alone, so the ROP uses it when
    // any pair is unequal. 0xCC gives 0 (source copy), 0x5A gives 0x55. The flag must be set
    // before the ScaleRectBy calls, which widen a collapsed rectangle unless it is set.
    pdev->bRopUsesDest = (((r >> 1) ^ r) & 0x55) != 0;
    const LONG scale = ScaleOf(pdev);
    PCLINFO* pinfo = &pdev->gl2;

    const RECTL page = PageRectPixels(pdev, scale);
    RECTL bounds = pco ? pco->rclBounds
                       : RECTL{0, 0, psoTrg ? psoTrg->sizlBitmap.cx : 0, psoTrg ? psoTrg->sizlBitmap.cy : 0};
    ScaleRectBy(pdev, &bounds, scale);
    // Nothing on the page means success, and this is decided before any command is sent.
    if (!IntersectRectl(&bounds, &bounds, &page)) return TRUE;

    // Kind 1 stands for an operand the ROP does not use. Kind 2 is taken when the background byte
    // is 0xAA, which keeps the destination there, and 3 otherwise. With 0xAACC both start as 2,
    // and the unused pattern then drops to 1.
    INT srcKind = 3, patKind = 3;
    if (((rop4 >> 8) & 0xFF) == 0xAA) srcKind = patKind = 2;
    const ULONG flags = CheckRop4(rop4);
    const bool useSrc = (flags & ROPF_SOURCE) != 0, usePat = (flags & ROPF_PATTERN) != 0;
    if (!useSrc) srcKind = 1;
    else if (!psoSrc || !pptlSrc) return FALSE;
    ULONG iSolid = 0;
    const REALBRUSH* prb = nullptr;
    if (usePat) {
        if (!pbo) return FALSE;
        iSolid = pbo->iSolidColor;
        // A brush without a solid colour needs its realised record. The engine realises it on
        // demand when pvRbrush is still null, and a failure ends the call before any output.
        if (iSolid == 0xFFFFFFFFu) {
            prb = static_cast<const REALBRUSH*>(pbo->pvRbrush ? pbo->pvRbrush : BRUSHOBJ_pvGetRbrush(pbo));
            if (!prb) return FALSE;
        }
    } else {
        patKind = 1;
    }

    if (pdev->lGL2Mode == 1) {
        SetClipRegion(pdev, nullptr);
        EnterPclMode(pinfo);
        SetRopCode(pdev, rop4, ROPFORM_ROP4, srcKind, patKind);
    } else {
        EnterPclMode(pinfo);
        SetRopCode(pdev, rop4, ROPFORM_ROP4, srcKind, patKind);
        SetClipRegion(pdev, nullptr);
    }

    const BYTE rop3 = r;
    // ROPs 0x00 and 0xFF ignore their operands, so black or white is set directly. A pattern
    // combined with a source is selected for PCL raster (text usage); on its own it is an HP-GL/2
    // fill.
    if (rop3 == 0x00) setsolidcolor(pinfo, 0x000000, USAGE_FILL);
    else if (rop3 == 0xFF) setsolidcolor(pinfo, 0xFFFFFF, USAGE_FILL);
    else if (usePat) ChooseBrush(pdev, iSolid, prb, psoSrc && useSrc ? USAGE_TEXT : USAGE_FILL);

    RECTL rclSrc{}, rclTrgScaled = *prclTrg;
    if (useSrc) {
        // A bit-block transfer has no source size of its own, so it takes the target's unscaled
        // size. A target 100..300 with source x 20 reads 20..220.
        rclSrc = RECTL{pptlSrc->x, pptlSrc->y, pptlSrc->x + (prclTrg->right - prclTrg->left),
                       pptlSrc->y + (prclTrg->bottom - prclTrg->top)};
        // Under a layout scale the 1:1 transfer becomes a stretch from the unscaled source to the
        // scaled target.
        if (scale != 10000) {
            ScaleRectBy(pdev, &rclTrgScaled, scale);
            CreateStretchInfo(pdev, &rclTrgScaled, &rclSrc, &bounds);
        }
    }
    INT order = BYTEORDER_RGB;
    if (useSrc) {
        order = SourceByteOrder(psoSrc, pxlo, FALSE);
        if (!order) return FALSE;
    }

    // These ROPs draw without source pixels, so a filled rectangle does the work. A ROP with both
    // pattern and source is sent as raster, with the pattern as the printer's current one.
    const bool fill = rop3 == 0x00 || rop3 == 0x55 || rop3 == 0xFF || (usePat && !useSrc);
    const INT mode = BeginCliping(pco);
    for (bool first = true;; first = false) {
        CLIPENUM ce;
        INT more = 1;
        // Mode 0 means no clipping: one pass with a single rectangle that covers the target
        // surface.
        if (mode == 0) {
            if (!first) break;
            ce.c = 1;
            ce.arcl[0] = RECTL{0, 0, psoTrg ? psoTrg->sizlBitmap.cx : prclTrg->right,
                               psoTrg ? psoTrg->sizlBitmap.cy : prclTrg->bottom};
        } else {
            more = HV5E_EnumClipingRegion(pco, &ce);
            if (more == 0) break;
            OptimizeClipRegion(&ce);
        }
        for (ULONG i = 0; i < ce.c; ++i) {
            RECTL clip = ce.arcl[i];
            if (pdev->lStripScale) ScaleRectBy(pdev, &clip, pdev->lStripScale);
            RECTL vis;
            if (!IntersectRectl(&vis, &clip, prclTrg)) continue;
            if (useSrc) {
                // The cursor must be set for each clip rectangle, because the transfer functions
                // move it for later pieces only.
                POINTL at{vis.left, vis.top};
                SetPosition(pdev, &at);
            }
            if (fill) FillRectangle(pdev, &vis);
            if (!useSrc) continue;
            if (scale == 10000) {
                // Moves the visible part from target to source coordinates: with the target at 100
                // and the source at 20, a visible left of 120 becomes 40.
                const RECTL visSrc{vis.left + rclSrc.left - prclTrg->left, vis.top + rclSrc.top - prclTrg->top,
                                   vis.right + rclSrc.left - prclTrg->left, vis.bottom + rclSrc.top - prclTrg->top};
                POINTL dev{vis.left, vis.top};
                SendSurface(pdev, &dev, psoSrc, &rclSrc, &visSrc, order, pxlo);
            } else {
                RECTL sc = clip;
                ScaleRectBy(pdev, &sc, scale);
                RECTL v2;
                // The clip rectangle is scaled first and then cut to the page and to the scaled
                // target, so the window below is in device pixels.
                if (!IntersectRectl(&v2, &sc, &page) || !IntersectRectl(&v2, &v2, &rclTrgScaled)) continue;
                if (pdev->pStretch) {
                    // Just the window changes per clip rectangle. The full sizes stay, so
                    // neighbouring clip parts share one mapping and join without a jump.
                    pdev->pStretch->xOffset = v2.left - rclTrgScaled.left;
                    pdev->pStretch->yOffset = v2.top - rclTrgScaled.top;
                    pdev->pStretch->cxVisible = v2.right - v2.left;
                    pdev->pStretch->cyVisible = v2.bottom - v2.top;
                }
                // The flag may still be set from an earlier mirrored stretch, and
                // DrvStretchSurface would obey it.
                if (pdev->pRasConv) pdev->pRasConv->bMirror = FALSE;
                POINTL dev{v2.left, v2.top};
                DrvStretchSurface(pdev, &dev, psoSrc, &rclSrc, order, pxlo);
            }
        }
        // The enumeration returns 2 while further batches remain; any other value makes this batch
        // the last.
        if (mode == 0 || more != 2) break;
    }

    // Puts back the state that later drawing expects: ROP 252 (0xFC, source OR pattern) and black
    // text.
    RopEscCommand(pdev, 252);
    setsolidcolor(pinfo, 0x000000, USAGE_TEXT);
    // The value -1 lies outside the ROP range 0 to 255, so no remembered ROP outlives this
    // transfer.
    pinfo->sMCMode = -1;
    pinfo->sMCRop = -1;
    return TRUE;
}

BOOL _pcl_StretchBlt(PCL5PDEV* pdev, SURFOBJ* psoDst, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                     XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDst, RECTL* prclSrc,
                     POINTL* pptlMask, ULONG iMode) {
    (void)pca;
    (void)pptlHTOrg;
    (void)pptlMask;
    (void)iMode;
    if (!pdev || !prclDst || !prclSrc || !psoSrc) return FALSE;
    // Cleared on every call, so that mirroring set by an earlier stretch does not carry over.
    if (pdev->pRasConv) pdev->pRasConv->bMirror = FALSE;
    RECTL dst = *prclDst;
    // A destination with left beyond right asks for a mirrored picture. The edges are put in order
    // for the clipping below, and the flag tells DrvStretchSurface to reverse the columns.
    if (dst.left > dst.right) {
        std::swap(dst.left, dst.right);
        if (pdev->pRasConv) pdev->pRasConv->bMirror = TRUE;
    }
    if (dst.top > dst.bottom) std::swap(dst.top, dst.bottom);
    // An empty or reversed source draws nothing and counts as success.
    if (prclSrc->right - prclSrc->left <= 0 || prclSrc->bottom - prclSrc->top <= 0) return TRUE;

    const LONG scale = ScaleOf(pdev);
    PCLINFO* pinfo = &pdev->gl2;
    const RECTL page = PageRectStretch(pdev);
    const RECTL target{0, 0, psoDst ? psoDst->sizlBitmap.cx : dst.right, psoDst ? psoDst->sizlBitmap.cy : dst.bottom};
    RECTL bounds = pco ? pco->rclBounds : target;
    // Rounding must not make a thin picture vanish, so bounds, destination and clip rectangles
    // keep at least one pixel per side.
    ScaleAtLeastOne(&bounds, scale);
    if (!IntersectRectl(&bounds, &bounds, &page)) return TRUE;

    EnterPclMode(pinfo);
    // 0xCC0020 is the plain source copy. No brush takes part, hence pattern kind 1; a mask changes
    // the source kind from 3 to 2.
    SetRopCode(pdev, 0xCC0020, ROPFORM_ROP3, psoMask ? 2 : 3, 1);

    RECTL dstScaled = dst, targetScaled = target;
    if (scale != 10000) {
        ScaleAtLeastOne(&dstScaled, scale);
        ScaleAtLeastOne(&targetScaled, scale);
    }
    // Sets the ratio for the whole stretch; the loop below adjusts the window alone.
    CreateStretchInfo(pdev, &dstScaled, prclSrc, &targetScaled);
    const INT order = SourceByteOrder(psoSrc, pxlo, TRUE);
    if (!order) return FALSE;

    const INT mode = BeginCliping(pco);
    for (bool first = true;; first = false) {
        CLIPENUM ce;
        INT more = 1;
        if (mode == 0) {
            if (!first) break;
            ce.c = 1;
            ce.arcl[0] = target;
        } else {
            more = HV5E_EnumClipingRegion(pco, &ce);
            if (more == 0) break;
            OptimizeClipRegion(&ce);
        }
        for (ULONG i = 0; i < ce.c; ++i) {
            RECTL clip = ce.arcl[i], vis;
            // This test uses unscaled coordinates, as does the cursor position taken from it; the
            // scaled rectangles come afterwards.
            if (!IntersectRectl(&vis, &dst, &clip)) continue;
            POINTL at{vis.left, vis.top};
            SetPosition(pdev, &at);
            RECTL sc = clip;
            if (scale != 10000) {
                ScaleAtLeastOne(&sc, scale);
                // A clip part that lies off the page after scaling is skipped.
                if (!IntersectRectl(&sc, &sc, &page)) continue;
            }
            RECTL v2;
            if (!IntersectRectl(&v2, &sc, &dstScaled)) continue;
            if (pdev->pStretch) {
                // The window is measured from the scaled destination's corner: a part starting at
                // 250 in a destination starting at 100 has offset 150.
                pdev->pStretch->xOffset = v2.left - dstScaled.left;
                pdev->pStretch->yOffset = v2.top - dstScaled.top;
                pdev->pStretch->cxVisible = v2.right - v2.left;
                pdev->pStretch->cyVisible = v2.bottom - v2.top;
            }
            POINTL dev{v2.left, v2.top};
            DrvStretchSurface(pdev, &dev, psoSrc, prclSrc, order, pxlo);
        }
        if (mode == 0 || more != 2) break;
    }
    // The ROP command below is a PCL escape sequence, so PCL mode is entered first.
    EnterPclMode(pinfo);
    RopEscCommand(pdev, 252);
    // As in _pcl_BitBlt, the remembered values are dropped because the raster ROP has just been
    // changed.
    pinfo->sMCMode = -1;
    pinfo->sMCRop = -1;
    return TRUE;
}
