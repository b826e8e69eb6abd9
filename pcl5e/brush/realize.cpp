// Brush realisation, colour dithering, the hatch surfaces and the gray
// conversion of brush patterns.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "brush.h"

// Turns brush patterns and colours into black and white dots for a PCL device. Realising a brush
// converts each pattern pixel to gray, has MakeDevicePattern fill a one bit image four times
// larger each way, and copies that image with the colour table into a single block obtained from
// GDI. Dithering a colour instead picks one of the 64 cells below by its gray and hands back a 32
// by 32 pattern. Two query functions read a realised brush again: one averages its ink, the other
// searches for the cell it came from. Both depend on the header fields and row stride that
// realisation writes, and the cell search also on the fourfold enlargement.
const BYTE g_abDitherCells[64][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // 0
    {0x04, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00},  // 1
    {0x0C, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00},  // 2
    {0x0C, 0x08, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00},  // 3
    {0x0C, 0x08, 0x00, 0x00, 0xC0, 0x80, 0x00, 0x00},  // 4
    {0x0C, 0x0C, 0x00, 0x00, 0xC0, 0x80, 0x00, 0x00},  // 5
    {0x0C, 0x0C, 0x00, 0x00, 0xC0, 0xC0, 0x00, 0x00},  // 6
    {0x1C, 0x0C, 0x00, 0x00, 0xC0, 0xC0, 0x00, 0x00},  // 7
    {0x1C, 0x0C, 0x00, 0x00, 0xC1, 0xC0, 0x00, 0x00},  // 8
    {0x1C, 0x1C, 0x00, 0x00, 0xC1, 0xC0, 0x00, 0x00},  // 9
    {0x1C, 0x1C, 0x00, 0x00, 0xC1, 0xC0, 0x00, 0x00},  // 10
    {0x1C, 0x1C, 0x00, 0x00, 0xC1, 0xC1, 0x00, 0x00},  // 11
    {0x1C, 0x1C, 0x08, 0x00, 0xC1, 0xC1, 0x00, 0x00},  // 12
    {0x1C, 0x1C, 0x08, 0x00, 0xC1, 0xC1, 0x80, 0x00},  // 13
    {0x1C, 0x1C, 0x0C, 0x00, 0xC1, 0xC1, 0x80, 0x00},  // 14
    {0x1C, 0x1C, 0x0C, 0x00, 0xC1, 0xC1, 0xC0, 0x00},  // 15
    {0x1C, 0x1E, 0x0C, 0x00, 0xC1, 0xC1, 0xC0, 0x00},  // 16
    {0x1C, 0x1E, 0x0C, 0x00, 0xC1, 0xE1, 0xC0, 0x00},  // 17
    {0x1E, 0x1E, 0x0C, 0x00, 0xC1, 0xE1, 0xC0, 0x00},  // 18
    {0x1E, 0x1E, 0x0C, 0x00, 0xE1, 0xE1, 0xC0, 0x00},  // 19
    {0x1E, 0x1E, 0x0C, 0x00, 0xE1, 0xE1, 0xC0, 0x04},  // 20
    {0x1E, 0x1E, 0x0C, 0x40, 0xE1, 0xE1, 0xC0, 0x04},  // 21
    {0x1E, 0x1E, 0x0C, 0x40, 0xE1, 0xE1, 0xC0, 0x0C},  // 22
    {0x1E, 0x1E, 0x0C, 0xC0, 0xE1, 0xE1, 0xC0, 0x0C},  // 23
    {0x1E, 0x1E, 0x1C, 0xC0, 0xE1, 0xE1, 0xC0, 0x0C},  // 24
    {0x1E, 0x1E, 0x1C, 0xC0, 0xE1, 0xE1, 0xC1, 0x0C},  // 25
    {0x1E, 0x1E, 0x1E, 0xC0, 0xE1, 0xE1, 0xC1, 0x0C},  // 26
    {0x1E, 0x1E, 0x1E, 0xC0, 0xE1, 0xE1, 0xE1, 0x0C},  // 27
    {0x1E, 0x1E, 0x1E, 0xC0, 0xE1, 0xE1, 0xE1, 0x0E},  // 28
    {0x1E, 0x1E, 0x1E, 0xE0, 0xE1, 0xE1, 0xE1, 0x0E},  // 29
    {0x1E, 0x1E, 0x1E, 0xE0, 0xE1, 0xE1, 0xE1, 0x1E},  // 30
    {0x1E, 0x1E, 0x1E, 0xE1, 0xE1, 0xE1, 0xE1, 0x1E},  // 31
    {0x1E, 0x1E, 0x1E, 0xE1, 0xE1, 0xE1, 0xE1, 0x1F},  // 32
    {0x1E, 0x1E, 0x1E, 0xF1, 0xE1, 0xE1, 0xE1, 0x1F},  // 33
    {0x1E, 0x1E, 0x1F, 0xF1, 0xE1, 0xE1, 0xE1, 0x1F},  // 34
    {0x1E, 0x1E, 0x1F, 0xF1, 0xE1, 0xE1, 0xE1, 0x1F},  // 35
    {0x1E, 0x1E, 0x1F, 0xF1, 0xE1, 0xE1, 0xF1, 0x1F},  // 36
    {0x1E, 0x1E, 0x3F, 0xF1, 0xE1, 0xE1, 0xF1, 0x1F},  // 37
    {0x1E, 0x1E, 0x3F, 0xF1, 0xE1, 0xE1, 0xF3, 0x1F},  // 38
    {0x1E, 0x1E, 0x3F, 0xF1, 0xE1, 0xE1, 0xF3, 0x3F},  // 39
    {0x1E, 0x1E, 0x3F, 0xF3, 0xE1, 0xE1, 0xF3, 0x3F},  // 40
    {0x1F, 0x1E, 0x3F, 0xF3, 0xE1, 0xE1, 0xF3, 0x3F},  // 41
    {0x1F, 0x1E, 0x3F, 0xF3, 0xF1, 0xE1, 0xF3, 0x3F},  // 42
    {0x1F, 0x1F, 0x3F, 0xF3, 0xF1, 0xE1, 0xF3, 0x3F},  // 43
    {0x1F, 0x1F, 0x3F, 0xF3, 0xF1, 0xF1, 0xF3, 0x3F},  // 44
    {0x1F, 0x1F, 0xBF, 0xF3, 0xF1, 0xF1, 0xF3, 0x3F},  // 45
    {0x1F, 0x1F, 0xBF, 0xF3, 0xF1, 0xF1, 0xFB, 0x3F},  // 46
    {0x1F, 0x1F, 0xFF, 0xF3, 0xF1, 0xF1, 0xFB, 0x3F},  // 47
    {0x1F, 0x1F, 0xFF, 0xF3, 0xF1, 0xF1, 0xFF, 0x3F},  // 48
    {0x1F, 0x3F, 0xFF, 0xF3, 0xF1, 0xF1, 0xFF, 0x3F},  // 49
    {0x1F, 0x3F, 0xFF, 0xF3, 0xF1, 0xF3, 0xFF, 0x3F},  // 50
    {0x3F, 0x3F, 0xFF, 0xF3, 0xF1, 0xF3, 0xFF, 0x3F},  // 51
    {0x3F, 0x3F, 0xFF, 0xF3, 0xF3, 0xF3, 0xFF, 0x3F},  // 52
    {0x3F, 0x3F, 0xFF, 0xF3, 0xF3, 0xF3, 0xFF, 0x7F},  // 53
    {0x3F, 0x3F, 0xFF, 0xF7, 0xF3, 0xF3, 0xFF, 0x7F},  // 54
    {0x3F, 0x3F, 0xFF, 0xF7, 0xF3, 0xF3, 0xFF, 0xFF},  // 55
    {0x3F, 0x3F, 0xFF, 0xFF, 0xF3, 0xF3, 0xFF, 0xFF},  // 56
    {0x3F, 0xBF, 0xFF, 0xFF, 0xF3, 0xF3, 0xFF, 0xFF},  // 57
    {0x3F, 0xBF, 0xFF, 0xFF, 0xF3, 0xFB, 0xFF, 0xFF},  // 58
    {0x3F, 0xFF, 0xFF, 0xFF, 0xF3, 0xFB, 0xFF, 0xFF},  // 59
    {0x3F, 0xFF, 0xFF, 0xFF, 0xF3, 0xFF, 0xFF, 0xFF},  // 60
    {0x7F, 0xFF, 0xFF, 0xFF, 0xF3, 0xFF, 0xFF, 0xFF},  // 61
    {0x7F, 0xFF, 0xFF, 0xFF, 0xF7, 0xFF, 0xFF, 0xFF},  // 62
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // 63
};

// One byte per row, high bit leftmost. The row index is also the slot in the handle array that
// RegisterHatchPattern fills, so the order matters. In the diagonals the last row, 0x81, sets both
// edge dots so that the line runs on into the neighbouring tile.
const BYTE g_abHatchRows[6][8] = {
    {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // horizontal
    {0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0},  // vertical
    {0xC0, 0x60, 0x30, 0x18, 0x0C, 0x06, 0x03, 0x81},  // forward diagonal
    {0x03, 0x06, 0x0C, 0x18, 0x30, 0x60, 0xC0, 0x81},  // backward diagonal
    {0xFF, 0xFF, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0},  // cross
    {0xD8, 0x70, 0x70, 0xD8, 0x8D, 0x07, 0x07, 0x8D},  // diagonal cross
};

namespace {

// Takes red from the low byte, then green, then blue. With a nonzero lDensity GrayScaleEX decides
// the gray; otherwise the weights add up to 100, so white gives exactly 255 and pure red gives
// 7650 / 100 = 76.
BYTE GrayOfTableColor(PCL5PDEV* pdev, ULONG c) {
    const BYTE r = static_cast<BYTE>(c), g = static_cast<BYTE>(c >> 8), b = static_cast<BYTE>(c >> 16);
    if (pdev && pdev->lDensity) return static_cast<BYTE>(GrayScaleEX(r, g, b, pdev));
    return static_cast<BYTE>((30 * r + 59 * g + 11 * b) / 100);
}

// Gray of a palette index: through the translation's table, or, without
// one, index 0 black and the highest index white.
BYTE GrayOfIndex(PCL5PDEV* pdev, ULONG i, ULONG cIndex, XLATEOBJ* pxlo) {
    // An index past the end of the table becomes 0, black, instead of reading outside it.
    if (pxlo && pxlo->pulXlate && pxlo->cEntries > 0)
        return i < pxlo->cEntries ? GrayOfTableColor(pdev, pxlo->pulXlate[i]) : 0;
    // Spreads the indices evenly over 0 to 255: index 5 of 16 gives 5 * 255 / 15 = 85. cIndex must
    // be at least 2, or the division is by zero.
    return static_cast<BYTE>(i * 255 / (cIndex - 1));
}

// The translation swaps red and blue (a B, G, R source onto R, G, B).
bool SwapsRedBlue(XLATEOBJ* pxlo) {
    // Sends the three pure primaries through the translation and compares the results; red and
    // blue must trade places while green stays put. A null translation counts as no swap.
    return pxlo && XLATEOBJ_iXlate(pxlo, 0x0000FF) == 0xFF0000 && XLATEOBJ_iXlate(pxlo, 0x00FF00) == 0x00FF00 &&
           XLATEOBJ_iXlate(pxlo, 0xFF0000) == 0x0000FF;
}

}  // namespace

// The leftmost pixel is the high bit: x = 10 reads byte 1 with mask 0x20.
BYTE HV5E_Convert1to8BPP(PCL5PDEV* pdev, const BYTE* pbRow, LONG x, XLATEOBJ* pxlo) {
    return GrayOfIndex(pdev, (pbRow[x / 8] & (0x80 >> (x % 8))) ? 1 : 0, 2, pxlo);
}

// Two pixels share a byte, the even x in the high nibble: x = 3 reads the low nibble of byte 1.
BYTE HV5E_Convert4to8BPP(PCL5PDEV* pdev, const BYTE* pbRow, LONG x, XLATEOBJ* pxlo) {
    const BYTE b = pbRow[x / 2];
    return GrayOfIndex(pdev, (x % 2) ? (b & 0x0F) : (b >> 4), 16, pxlo);
}

BYTE HV5E_Convert8to8BPP(PCL5PDEV* pdev, const BYTE* pbRow, LONG x, XLATEOBJ* pxlo) {
    return GrayOfIndex(pdev, pbRow[x], 256, pxlo);
}

BYTE HV5E_Convert24to8BPP(PCL5PDEV* pdev, const BYTE* pbRow, LONG x, XLATEOBJ* pxlo) {
    const BYTE* p = pbRow + 3 * static_cast<size_t>(x);
    // The byte weighted 30 is red, the one weighted 11 blue.
    BYTE r = p[0], b = p[2];
    // Without a swap the first byte is taken as red. For the bytes 255, 0, 0 that gives gray 76;
    // with a swapping translation the same bytes are blue and give 28.
    if (SwapsRedBlue(pxlo)) std::swap(r, b);
    if (pdev && pdev->lDensity) return static_cast<BYTE>(GrayScaleEX(r, p[1], b, pdev));
    return static_cast<BYTE>((30 * r + 59 * p[1] + 11 * b) / 100);
}

// Allocates the bits from the device's pool, records them in prec and describes them in ps. The
// caller releases them through prec, so ps must not be used after that. On failure ps is left
// untouched.
BOOL FillSurfObj(PCL5PDEV* pdev, PATSURF* ps, LONG cx, LONG cy, LONG cbRow, ULONG iFormat, ULONG iRowOrder,
                 MEMREC* prec) {
    if (!pdev || !ps || cx <= 0 || cy <= 0 || cbRow <= 0) return FALSE;
    // The product is formed in 64 bits so that a large cbRow times cy cannot wrap before the limit
    // is checked.
    const unsigned long long cb = static_cast<unsigned long long>(cbRow) * static_cast<unsigned long long>(cy);
    if (cb > 0x7FFFFFFFull) return FALSE;
    BYTE* pv = static_cast<BYTE*>(myMemAlloc(&pdev->pool, static_cast<DWORD>(cb), prec));
    if (!pv) return FALSE;
    // Row order 2 skips the clearing, so its bits hold whatever the pool returned until the caller
    // writes them.
    if (iRowOrder != 2) std::memset(pv, 0, static_cast<size_t>(cb));
    ps->cx = cx;
    ps->cy = cy;
    ps->cjBits = static_cast<DWORD>(cb);
    ps->pvBits = pv;
    ps->iFormat = iFormat;
    ps->iRowOrder = iRowOrder;
    if (iRowOrder == 2) {
        // Order 2 stores the bottom row first, so scan 0 is the last row in memory and the step is
        // negative. With cbRow 4 and cy 8 the block has 32 bytes, pvScan0 is pv + 28 and lDelta is
        // -4.
        ps->pvScan0 = pv + static_cast<size_t>(cb) - cbRow;
        ps->lDelta = -cbRow;
    } else {
        ps->pvScan0 = pv;
        ps->lDelta = cbRow;
    }
    return TRUE;
}

// Works in two stages: every source pixel becomes one gray byte in a temporary buffer, then
// MakeDevicePattern gets that buffer and the one bit output surface. The surface is allocated
// after the conversion, so an unsupported format fails before the pool is touched.
BOOL StretchAndHalftonePattern(PCL5PDEV* pdev, PATSURF* psOut, SURFOBJ* psoPattern, XLATEOBJ* pxlo, INT iShift,
                               MEMREC* prec) {
    if (!psoPattern || !psoPattern->pvScan0 || iShift < 0 || iShift > 4) return FALSE;
    const LONG cx = psoPattern->sizlBitmap.cx, cy = psoPattern->sizlBitmap.cy;
    const LONG f = 1L << iShift;
    // Dividing the limit by the factor keeps both enlarged sides within 0xFFFF without overflow.
    // For iShift 2 a side may be at most 16383, which becomes 65532.
    if (cx <= 0 || cy <= 0 || cx > 0xFFFF / f || cy > 0xFFFF / f) return FALSE;
    // Without memory for the gray copy the brush is not realised.
    const size_t cbGray = static_cast<size_t>(cx) * static_cast<size_t>(cy);
    std::unique_ptr<BYTE[]> gray(new (std::nothrow) BYTE[cbGray]);
    if (!gray) return FALSE;
    std::memset(gray.get(), 255, cbGray);
    const ULONG fmt = psoPattern->iBitmapFormat;
    for (LONG y = 0; y < cy; ++y) {
        // lDelta is signed, so the same step walks top-down and bottom-up bitmaps from pvScan0.
        const BYTE* row = static_cast<const BYTE*>(psoPattern->pvScan0) + static_cast<ptrdiff_t>(y) * psoPattern->lDelta;
        BYTE* g = gray.get() + static_cast<size_t>(y) * cx;
        for (LONG x = 0; x < cx; ++x) {
            switch (fmt) {
            case BMF_1BPP: g[x] = HV5E_Convert1to8BPP(pdev, row, x, pxlo); break;
            case BMF_4BPP: g[x] = HV5E_Convert4to8BPP(pdev, row, x, pxlo); break;
            case BMF_8BPP: g[x] = HV5E_Convert8to8BPP(pdev, row, x, pxlo); break;
            case BMF_24BPP: g[x] = HV5E_Convert24to8BPP(pdev, row, x, pxlo); break;
            case BMF_16BPP: {
                // The pixel is put together low byte first.
                const ULONG w = row[2 * x] | static_cast<ULONG>(row[2 * x + 1]) << 8;
                ULONG c;
                // The translation yields a colour with red in the low byte, as GrayOfTableColor
                // expects. Without one the word is split 5-6-5 and each part is scaled to 255:
                // 0xF800 becomes 0x0000FF, gray 76.
                if (pxlo) c = XLATEOBJ_iXlate(pxlo, w);
                else c = (((w >> 11) & 31) * 255 / 31) | (((w >> 5) & 63) * 255 / 63) << 8 | ((w & 31) * 255 / 31) << 16;
                g[x] = GrayOfTableColor(pdev, c);
                break;
            }
            case BMF_32BPP: {
                // The first three bytes as for 24 bits per pixel.
                BYTE px[3] = {row[4 * x], row[4 * x + 1], row[4 * x + 2]};
                g[x] = HV5E_Convert24to8BPP(pdev, px, 0, pxlo);
                break;
            }
            default: return FALSE;
            }
        }
    }
    const LONG cxo = cx * f, cyo = cy * f;
    // Must run before MakeDevicePattern, which is given the pvBits set here. Rows are padded to
    // whole bytes only, and the readers of the realised brush compute the same stride.
    if (!FillSurfObj(pdev, psOut, cxo, cyo, (cxo + 7) / 8, BMF_1BPP, 1, prec)) return FALSE;
    const SIZEL szIn{cx, cy}, szOut{cxo, cyo};
    MakeDevicePattern(pdev, gray.get(), &szIn, psOut->pvBits, &szOut);
    return TRUE;
}

// Builds the dots in pool memory first, because the size of the GDI block depends on them, then
// copies header, image and colour table into that block. A missing pattern makes the conversion
// fail, and the brush with it.
BOOL pcl_RealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask, XLATEOBJ* pxlo,
                      ULONG iHatch) {
    (void)psoMask;
    PCL5PDEV* pdev = PdevOf(psoTarget);
    if (!bValidatePDEV(pdev) || !pbo) return FALSE;
    const ULONG cColors = pxlo && pxlo->pulXlate ? pxlo->cEntries : 0;
    MEMREC rec;
    myMemInit(&rec);
    PATSURF out{};
    BOOL ok = FALSE;
    if (StretchAndHalftonePattern(pdev, &out, psoPattern, pxlo, 2, &rec)) {
        // Header, image and four bytes per colour. An 8 by 8 pattern with two colours becomes 32
        // by 32 dots: 128 + 44 + 8 = 180 bytes.
        const unsigned long long cbAll =
            static_cast<unsigned long long>(out.cjBits) + 44ull + 4ull * static_cast<unsigned long long>(cColors);
        BYTE* p = cbAll <= 0x40000000ull ? static_cast<BYTE*>(BRUSHOBJ_pvAllocRbrush(pbo, static_cast<ULONG>(cbAll)))
                                         : nullptr;
        if (p) {
            std::memset(p, 0, static_cast<size_t>(cbAll));
            REALBRUSH* prb = reinterpret_cast<REALBRUSH*>(p);
            prb->cbTotal = static_cast<DWORD>(cbAll);
            prb->cx = out.cx;
            prb->cy = out.cy;
            prb->cbImage = out.cjBits;
            prb->iFormat = 1;
            prb->iRowOrder = 1;
            prb->dwReserved = 0;
            prb->cColors = cColors;
            // Offset from the start of the block, 172 in the example above. The image is copied to
            // REALBRUSH_HEADER while this offset uses 44, so the two must stay equal.
            prb->dpColorTable = out.cjBits + 44;
            // bDitheredBrushGray compares this value with REALBRUSH_KIND_SOLID to decide whether
            // the brush may be a dithered colour.
            prb->iKind = iHatch;
            std::memcpy(p + REALBRUSH_HEADER, out.pvBits, out.cjBits);
            if (cColors) std::memcpy(p + prb->dpColorTable, pxlo->pulXlate, 4 * static_cast<size_t>(cColors));
            ok = TRUE;
        }
    }
    // Runs on success and failure alike; the GDI block has its own copy of the bits by now.
    myMemFree(&pdev->pool, &rec);
    return ok;
}

// Averages the whole pattern into one gray by counting ink dots. The answer is FALSE for a solid
// brush, whose iSolidColor is not 0xFFFFFFFF, and for a brush without a usable realisation.
BOOL bPatternTone(BRUSHOBJ* pbo, BYTE* pbGray) {
    if (!pbo || !pbGray || pbo->iSolidColor != 0xFFFFFFFF) return FALSE;
    const auto* prb = static_cast<const REALBRUSH*>(pbo->pvRbrush ? pbo->pvRbrush : BRUSHOBJ_pvGetRbrush(pbo));
    if (!prb || prb->iFormat != 1 || prb->cx <= 0 || prb->cy <= 0) return FALSE;
    const size_t stride = (static_cast<size_t>(prb->cx) + 7) / 8;
    // Keeps the bit reads below inside the stored image.
    if (prb->cbImage < stride * static_cast<size_t>(prb->cy)) return FALSE;
    unsigned long long ink = 0;
    for (LONG y = 0; y < prb->cy; ++y)
        for (LONG x = 0; x < prb->cx; ++x)
            if (prb->abImage[static_cast<size_t>(y) * stride + static_cast<size_t>(x) / 8] & (0x80 >> (x % 8))) ++ink;
    // Half of this total is added before dividing, which rounds to nearest. With 512 inked dots of
    // 1024 the quotient is 128 and the gray 127.
    const unsigned long long all = static_cast<unsigned long long>(prb->cx) * static_cast<unsigned long long>(prb->cy);
    *pbGray = static_cast<BYTE>(255 - (ink * 255 + all / 2) / all);
    return TRUE;
}

// Recovers the gray by comparing the image with each cell in turn. One dot per 4 by 4 block is
// tested, at offset 1, 1, so the other dots of a block don't influence the result.
BOOL bDitheredBrushGray(BRUSHOBJ* pbo, BYTE* pbGray) {
    if (!pbo || !pbGray || pbo->iSolidColor != 0xFFFFFFFF) return FALSE;
    const auto* prb = static_cast<const REALBRUSH*>(pbo->pvRbrush ? pbo->pvRbrush : BRUSHOBJ_pvGetRbrush(pbo));
    // The cell of pcl_DitherColor enlarged four times: 4 x 4 dots a pattern dot.
    if (!prb || prb->iFormat != 1 || prb->iKind != REALBRUSH_KIND_SOLID || prb->cx <= 0 || prb->cy <= 0 ||
        prb->cx % 32 != 0 || prb->cy % 32 != 0)
        return FALSE;
    const size_t stride = (static_cast<size_t>(prb->cx) + 7) / 8;
    if (prb->cbImage < stride * static_cast<size_t>(prb->cy)) return FALSE;
    auto ink = [&](LONG x, LONG y) {
        return (prb->abImage[static_cast<size_t>(y) * stride + static_cast<size_t>(x) / 8] & (0x80 >> (x % 8))) != 0;
    };
    // The lowest matching level wins. Cells 9 and 10 are identical, as are 34 and 35, so a brush
    // made from cell 10 is reported as level 9. The result is the middle of the four grays that
    // share a cell: gray 100 uses cell 25 and comes back as 102.
    for (int level = 0; level < 64; ++level) {
        const BYTE* cell = g_abDitherCells[level];
        bool same = true;
        // A set bit of the cell is paper; the realised image holds ink.
        for (LONG y = 0; y < prb->cy / 4 && same; ++y)
            for (LONG x = 0; x < prb->cx / 4 && same; ++x)
                same = ink(4 * x + 1, 4 * y + 1) == !(cell[y % 8] & (0x80 >> (x % 8)));
        if (same) {
            *pbGray = static_cast<BYTE>(4 * level + 2);
            return TRUE;
        }
    }
    return FALSE;
}

ULONG pcl_DitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul) {
    (void)dhpdev;
    (void)iMode;
    const ULONG r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
    const ULONG gray = (30 * r + 59 * g + 11 * b) / 100;
    // Gray 0 and 255 get no cell. Rounding down means that some very dark colours, such as red 3
    // alone, also count as 0.
    if (gray == 0 || gray >= 255 || !pul) return DCR_HALFTONE;
    const BYTE* cell = g_abDitherCells[gray / 4];
    // pul must have room for 32 values, one per row of 32 dots. The multiplication repeats the
    // cell's byte four times across, and i % 8 repeats the cell down. Pure red has gray 76 and
    // cell 19, so the first row is 0x1E1E1E1E.
    for (int i = 0; i < 32; ++i) pul[i] = 0x01010101u * cell[i % 8];
    return DCR_DRIVER;
}

BOOL RegisterHatchPattern(PCL5PDEV* pdev, ULONG cPatterns, HSURF* phsurf) {
    (void)pdev;
    if (!phsurf) return TRUE;
    // Clearing every slot first leaves null in those past the sixth and in those whose bitmap
    // could not be made. The function still returns TRUE, so callers must check each handle.
    for (ULONG i = 0; i < cPatterns; ++i) phsurf[i] = nullptr;
    const ULONG n = std::min<ULONG>(cPatterns, 6);
    for (ULONG i = 0; i < n; ++i) {
        HBITMAP hbm = EngCreateBitmap(SIZEL{8, 8}, 4, BMF_1BPP, BMF_TOPDOWN, nullptr);
        if (!hbm) continue;
        HSURF hs = reinterpret_cast<HSURF>(hbm);
        SURFOBJ* pso = EngLockSurface(hs);
        bool good = false;
        if (pso) {
            // Confirms the expected layout, eight rows of four bytes, before writing.
            if (pso->cjBits == 32 && pso->pvBits) {
                BYTE* bits = static_cast<BYTE*>(pso->pvBits);
                std::memset(bits, 0, 32);
                // The pattern fills the first byte of each row; the other three are padding.
                for (int r = 0; r < 8; ++r) bits[r * 4] = g_abHatchRows[i][r];
                good = true;
            }
            EngUnlockSurface(pso);
        }
        // A finished surface passes to the caller through the array; one that could not be locked
        // or filled is deleted here, after its unlock.
        if (good) phsurf[i] = hs;
        else EngDeleteSurface(hs);
    }
    return TRUE;
}
