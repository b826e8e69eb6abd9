// Brushes, pens, raster patterns and the ROP analysis: GDI brush objects
// and mixes become PCL XL brush and pen sources, a ROP3 with its
// transparency modes, or the verdict that PCL XL cannot express the
// operation. Also the page-scoped pattern ids, the watermark halftone brush,
// the dither screen behind DrvDitherColor and the six hatch surfaces.
#include <array>
#include <cstring>
#include <new>

#include "pclxl/xlvector.h"

namespace {

// Operand-use entries: the algebraic normal form of every ROP3, one bit per
// term (1, D, S, P, SD, PD, PS, PSD), by the Möbius transform of its truth
// table (bit index P x 4 + S x 2 + D).
std::array<BYTE, 256> MakeRopUse() {
    // The index is the monomial mask (D = 1, S = 2, P = 4), while the value is the bit in the
    // order listed above. The single operands hold the low bits, which is why entry 3 (SD) is 0x10
    // and entry 4 (P) is 0x08.
    static const BYTE kTermBit[8] = {0x01, 0x02, 0x04, 0x10, 0x08, 0x20, 0x40, 0x80};
    std::array<BYTE, 256> t{};
    for (int r = 0; r < 256; ++r) {
        int a[8];
        for (int i = 0; i < 8; ++i) a[i] = (r >> i) & 1;
        // In-place XOR butterfly, one operand per pass: a row with the operand set takes in the
        // row without it. For 0xEE (D or S) rows 1, 2 and 3 are left set, that is D xor S xor DS,
        // so the entry becomes 0x02 | 0x04 | 0x10 = 0x16.
        for (int bit = 1; bit < 8; bit <<= 1)
            for (int m = 0; m < 8; ++m)
                if (m & bit) a[m] ^= a[m ^ bit];
        BYTE e = 0;
        for (int m = 0; m < 8; ++m)
            if (a[m]) e |= kTermBit[m];
        t[r] = e;
    }
    return t;
}

const std::array<BYTE, 256> kRopUse = MakeRopUse();

// Indexed by the R2 code, with 0 standing in for 13 (R2_COPYPEN). The low nibble holds the results
// for P = 0 and the high nibble those for P = 1. No entry depends on S, so a mix never asks for a
// source operand.
const BYTE kMixRop3[17] = {0xF0, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                           0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};

// Dither thresholds, rows top to bottom, leftmost pixel first.
const BYTE kThreshold[8][8] = {
    {63, 61, 51, 7, 2, 1, 18, 41},   {57, 59, 49, 9, 3, 5, 16, 43},  {45, 47, 37, 24, 12, 14, 26, 34},
    {23, 21, 29, 33, 56, 54, 40, 31}, {2, 1, 19, 42, 63, 62, 52, 8},  {4, 6, 17, 44, 58, 60, 50, 11},
    {13, 15, 27, 36, 46, 48, 38, 25}, {55, 53, 39, 30, 22, 20, 28, 32},
};

// A set bit is palette index 1. Each cell contains all dots of the lower levels, so a rising level
// only adds dots. Level 1 has two of them, 0x04 in row 0 and 0x40 in row 4, where the threshold is
// 1; level 63 is full because no threshold exceeds 63.
std::array<std::array<BYTE, 8>, 64> MakeDither() {
    std::array<std::array<BYTE, 8>, 64> cells{};
    for (int level = 0; level < 64; ++level)
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                if (level > 0 && kThreshold[r][c] <= level) cells[level][r] |= static_cast<BYTE>(0x80 >> c);
    return cells;
}

const std::array<std::array<BYTE, 8>, 64> kDither = MakeDither();

// The same thresholds in gray: a dot is white in the cell of level g / 4
// from its threshold t on, so black for g below 4 t.
std::array<BYTE, 64> MakeGrayThresholds() {
    // Row-major, 8 x row + column. The largest entry is 4 x 63 = 252 and still fits a byte.
    std::array<BYTE, 64> t{};
    for (int i = 0; i < 64; ++i) t[static_cast<size_t>(i)] = static_cast<BYTE>(4 * kThreshold[i / 8][i % 8]);
    return t;
}

const std::array<BYTE, 64> kGrayThresholds = MakeGrayThresholds();

// The first index is the hatch slot, the second the scan line. RegisterHatchPattern copies each
// byte to the start of a four-byte scan line.
const BYTE kHatch[HS_DDI_MAX][8] = {
    {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0},
    {0xC0, 0x60, 0x30, 0x18, 0x0C, 0x06, 0x03, 0x81}, {0x03, 0x06, 0x0C, 0x18, 0x30, 0x60, 0xC0, 0x81},
    {0xFF, 0xFF, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0}, {0xD8, 0x70, 0x70, 0xD8, 0x8D, 0x07, 0x07, 0x8D},
};

// Neighbouring truth-table bits differ only in D, so the ROP reads the destination when some pair
// is unequal. 0xF0 gives 0x88 & 0x55 = 0, while 0x5A gives 0x77 & 0x55 = 0x55.
bool bReadsDest(BYTE rop3) { return ((rop3 >> 1) ^ rop3) & 0x55; }

// All three conditions must hold before xl_HandleBrush replaces a solid colour by a halftone cell;
// with any of them missing the colour goes out as a solid source.
bool bWatermarkBrush(const XLPDEV* pdev) {
    BYTE style = pdev->rdm.bWatermarkOrder;
    return (pdev->flStatus & XLS_WATERMARK) && (style == 1 || style == 2) && (pdev->core.bTextFlags & 0x04);
}

}  // namespace

// A constant ROP names no operand: 0x00 yields 0 and 0xFF yields just the constant term 0x01.
BYTE XlRopUse(BYTE bRop3) { return kRopUse[bRop3]; }

// 16 (R2_WHITE) is a valid code and must be let through before the mask, which would turn it into
// 0. Larger values keep their low four bits, so 0x1D is read as 13.
BYTE XlMixRop3(ULONG r2) { return kMixRop3[r2 <= 16 ? r2 : (r2 & 0x0F)]; }

// The low byte is the foreground ROP3, the next byte the background one. The result is the union
// of the operands both read, which callers use to choose their sources, or XL_ROP_UNSUPPORTED,
// after which they must not draw.
ULONG xl_HandleRop4(XLPDEV* pdev, ULONG rop4) {
    if (!pdev) return XL_ROP_UNSUPPORTED;
    BYTE fg = static_cast<BYTE>(rop4), bg = static_cast<BYTE>(rop4 >> 8);
    BYTE use = kRopUse[fg] | kRopUse[bg];
    // State for later calls: vWiden in the transform code reads this flag and leaves empty
    // rectangles empty when it is set. The rectangle writers therefore have to run after the ROP
    // has been handled.
    pdev->ulRopUsesDest = bReadsDest(fg) ? 1 : 0;
    // With both device settings at zero the flag is forced on, which switches the widening off for
    // all ROPs.
    if (pdev->rdm.bHairLine == 0 && pdev->rdm.ab178[1] == 0) pdev->ulRopUsesDest = 1;
    bool bSrc = use & ROPUSE_SOURCE, bPat = use & ROPUSE_PATTERN;
    // In watermark mode the background ROP takes no part in the decision and no ROP4 is refused;
    // the foreground ROP goes out with one transparency mode for source and paint.
    if (pdev->flStatus & XLS_WATERMARK) {
        USHORT tx = pdev->rdm.bWatermarkOrder == 2 ? 1 : 2;
        BOOL ok = CGS_SetROP(pdev, fg);
        ok = CGS_SetSourceTxMode(pdev, tx) && ok;
        ok = CGS_SetPaintTxMode(pdev, tx) && ok;
        (void)ok;
        return use;
    }
    // Equal halves make the mask irrelevant, so 0xF0F0 is simply ROP3 0xF0. The transparency mode
    // is set just for operands the ROP reads; the other keeps its cached value.
    if (fg == bg) {
        CGS_SetROP(pdev, fg);
        if (bSrc) CGS_SetSourceTxMode(pdev, 1);
        if (bPat) CGS_SetPaintTxMode(pdev, 1);
        return use;
    }
    // Background 0xAA leaves the destination as it is. One transparency mode can express that if
    // the foreground reads exactly one of source and pattern: 0xAAF0 becomes ROP 0xF0 with paint
    // mode 2. With both operands (0xAAB8) or neither (0xAA55) the call falls through to the
    // refusal.
    if (bg == 0xAA && bSrc != bPat) {
        CGS_SetROP(pdev, fg);
        if (bPat) CGS_SetPaintTxMode(pdev, 2);
        else CGS_SetSourceTxMode(pdev, 2);
        return use;
    }
    return XL_ROP_UNSUPPORTED;
}

ULONG xl_HandleMix(XLPDEV* pdev, MIX mix) {
    // The foreground mix is in the low byte. 0x0D0D becomes 0xF0F0 and is drawn opaquely, 0x0B0D
    // becomes 0xAAF0 and takes the transparent branch. A zero background byte counts as
    // R2_COPYPEN, so 0x000D behaves like 0x0D0D.
    ULONG fg = XlMixRop3(mix & 0xFF), bg = XlMixRop3((mix >> 8) & 0xFF);
    return xl_HandleRop4(pdev, fg | (bg << 8));
}

// ---- pattern ids and downloads --------------------------------------------------------------

USHORT xl_DefinePatIndex(XLPDEV* pdev) {
    if (!pdev) return 0;
    // Zero marks a counter that has not started; the ids then run 10, 11, 12 and so on. A returned
    // 0 therefore means there was no device.
    if (pdev->usNextPatternId == 0) pdev->usNextPatternId = 10;
    return pdev->usNextPatternId++;
}

XLRBRUSH* xl_FindDownloadedPattern(XLPDEV* pdev, BRUSHOBJ* pbo) {
    // The raster page's brushes are the engine's (XLRASTERBRUSH).
    if (!pdev || !pbo || !pbo->pvRbrush || bXlRasterOutput(pdev)) return nullptr;
    auto* prb = static_cast<XLRBRUSH*>(pbo->pvRbrush);
    // Looks up without realizing or downloading. With the counter at 12, ids 10 and 11 pass; while
    // the counter is 0 nothing does.
    return prb->ulPatternId < pdev->usNextPatternId ? prb : nullptr;
}

BOOL xl_DownloadPattern(XLPDEV* pdev, XLRBRUSH* prb, XLATEOBJ* pxlo) {
    if (!pdev || !prb) return FALSE;
    XLATEOBJ xo{};
    // Without a translation from the caller the brush's own palette is wrapped in a temporary
    // XLATEOBJ. It lives on this stack frame, so the pointer is good just for the xl_DefineBitmap
    // call below.
    if (!pxlo && prb->pulXlate) {
        xo.iSrcType = PAL_INDEXED;
        xo.cEntries = prb->cs.cEntries;
        xo.pulXlate = prb->pulXlate;
        pxlo = &xo;
    }
    LONG w = prb->so.sizlBitmap.cx, h = prb->so.sizlBitmap.cy;
    RECTL src{0, 0, w, h};
    // The pattern is enlarged by a power of two: an 8 x 8 bitmap with ulShift 2 is written for a
    // 32 x 32 destination.
    RECTL dst{0, 0, w << prb->ulShift, h << prb->ulShift};
    return xl_DefineBitmap(pdev, &prb->so, pxlo, nullptr, &dst, &src, prb->ulPixelOrder, prb->ulPatternId,
                           prb->flBitmap);
}

XLRBRUSH* xl_DefinePattern(XLPDEV* pdev, BRUSHOBJ* pbo) {
    if (!pdev || !pbo || bXlRasterOutput(pdev)) return nullptr;
    // If the brush has no realization yet, BRUSHOBJ_pvGetRbrush makes the engine realize it
    // through the driver. That can fail, hence the null test that follows.
    auto* prb = static_cast<XLRBRUSH*>(pbo->pvRbrush ? pbo->pvRbrush : BRUSHOBJ_pvGetRbrush(pbo));
    if (!prb) return nullptr;
    // One download per brush and page: a matching serial means the pattern already has its id on
    // this page. On a new page the brush is stamped again and takes a fresh id.
    if (prb->ulPageSerial == pdev->usPageSerial) return prb;
    prb->ulPageCount = pdev->ulPageCount;
    prb->ulPageSerial = pdev->usPageSerial;
    prb->ulPatternId = xl_DefinePatIndex(pdev);
    // The bitmap is written under the brush's own colour space, so this has to come before the
    // download.
    if (!CGS_SetColorSpace_NT4(pdev, &prb->cs)) return nullptr;
    if (!xl_DownloadPattern(pdev, prb, nullptr)) return nullptr;
    return prb;
}

// ---- brush and pen ------------------------------------------------------------------------------

BOOL xl_HandleBrush(XLPDEV* pdev, BRUSHOBJ* pbo, BOOL bImage) {
    if (!pdev) return FALSE;
    if (!pbo) return CGS_SetBrushSource_Null_NT4(pdev);
    // 0xFFFFFFFF is GDI's mark for a brush that is not a solid colour.
    if (pbo->iSolidColor == 0xFFFFFFFFu) {
        XLRBRUSH* prb = xl_DefinePattern(pdev, pbo);
        if (!prb) return FALSE;
        // The colour space is set again because a reused pattern returns early from
        // xl_DefinePattern, and other drawing may have changed the space since. Right after a new
        // definition the cache makes this a no-op.
        return CGS_SetColorSpace_NT4(pdev, &prb->cs) && CGS_SetBrushSource_Patt_NT4(pdev, prb->ulPatternId);
    }
    if (bWatermarkBrush(pdev)) return sub_RealizeWTMBrush(pdev, pbo);
    BOOL ok = TRUE;
    // For an image, unless the colour mode is 5, the current colour space stays in place;
    // otherwise the 24-bit space must be set before the solid colour is sent.
    if (!(bImage && pdev->rdm.bColorMode != 5)) ok = xl_HandleXlate(pdev, nullptr, 24);
    return ok && CGS_SetBrushSource_Solid_NT4(pdev, pbo->iSolidColor);
}

// Pen counterpart of xl_HandleBrush, with neither the watermark cell nor the image exception: a
// solid pen always goes through xl_HandleXlate first.
BOOL xl_HandlePen(XLPDEV* pdev, BRUSHOBJ* pbo) {
    if (!pdev) return FALSE;
    if (!pbo) return CGS_SetPenSource_Null_NT4(pdev);
    if (pbo->iSolidColor == 0xFFFFFFFFu) {
        XLRBRUSH* prb = xl_DefinePattern(pdev, pbo);
        if (!prb) return FALSE;
        return CGS_SetColorSpace_NT4(pdev, &prb->cs) && CGS_SetPenSource_Patt_NT4(pdev, prb->ulPatternId);
    }
    return xl_HandleXlate(pdev, nullptr, 24) && CGS_SetPenSource_Solid_NT4(pdev, pbo->iSolidColor);
}

// ---- dither screen, watermark brush -----------------------------------------------------------

const BYTE* GetDithPattern(XLPDEV*, ULONG level) { return kDither[level < 64 ? level : 63].data(); }

const BYTE* XlDitherThresholds() { return kGrayThresholds.data(); }

// Inverse of GetDithPattern: returns the level whose cell, repeated from the top left corner,
// fills the whole surface, or -1. Both sides must be positive multiples of 8, so that each byte
// compared is one complete cell row.
LONG XlDitherLevelOf(const SURFOBJ* pso) {
    if (!pso || !pso->pvScan0 || pso->iBitmapFormat != BMF_1BPP || pso->sizlBitmap.cx % 8 != 0 ||
        pso->sizlBitmap.cy % 8 != 0 || pso->sizlBitmap.cx <= 0 || pso->sizlBitmap.cy <= 0)
        return -1;
    const LONG cb = pso->sizlBitmap.cx / 8;
    // lDelta is negative for a bottom-up bitmap, so rows are reached by signed steps from pvScan0,
    // the top line.
    auto row = [&](LONG y) { return static_cast<const BYTE*>(pso->pvScan0) + static_cast<LONGLONG>(pso->lDelta) * y; };
    // No threshold is 10 or 35, so levels 9 and 10 share a cell, as do 34 and 35. Searching
    // upwards returns the lower one.
    for (LONG level = 0; level < 64; ++level) {
        const auto& cell = kDither[static_cast<size_t>(level)];
        bool same = true;
        for (LONG y = 0; y < pso->sizlBitmap.cy && same; ++y)
            for (LONG i = 0; i < cb && same; ++i) same = row(y)[i] == cell[static_cast<size_t>(y % 8)];
        if (same) return level;
    }
    return -1;
}

// The kernel build's 8 x 8 cell is its own (nt4/pclxl).
#if !defined(RX_NT4_KERNEL)
ULONG Raster_DitherColor(XLPDEV* pdev, ULONG, ULONG rgb, ULONG* pulCell) {
    ULONG r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
    // The weights add up to 16, so the shift keeps the result within 0 to 255. Pure red gives 1275
    // >> 4 = 79, which selects level 79 >> 2 = 19.
    ULONG intensity = (5 * r + 9 * g + 2 * b) >> 4;
    // Black and white need no dots; the caller's buffer is left untouched here.
    if (intensity == 0 || intensity == 255) return DCR_HALFTONE;
    if (!pulCell) return DCR_HALFTONE;
    const BYTE* cell = GetDithPattern(pdev, intensity >> 2);
    auto* pb = reinterpret_cast<BYTE*>(pulCell);
    // Repeats the 8 x 8 cell over 32 x 32 pixels, four bytes on each of 32 lines. The caller's
    // buffer must hold 128 bytes, that is 32 ULONGs.
    for (int row = 0; row < 32; ++row) std::memset(pb + 4 * row, cell[row % 8], 4);
    return DCR_DRIVER;
}
#endif

BOOL sub_RealizeWTMBrush(XLPDEV* pdev, BRUSHOBJ* pbo) {
    // Every path returns TRUE; a failure shows merely in the brush source staying as it was.
    if (!pdev || !pbo) return TRUE;
    ULONG color = pbo->iSolidColor & 0xFFFFFF;
    // c0, the colour of the clear dots, keeps the channels that are fully on and drops the rest:
    // 0x0080FF gives 0x0000FF. Set dots are white.
    ULONG c0 = 0;
    for (int sh = 0; sh < 24; sh += 8)
        if (((color >> sh) & 0xFF) == 0xFF) c0 |= 0xFFu << sh;
    // Without colour, c0 is white for a pure white brush and black for everything else.
    if (pdev->rdm.dmPublic.dmColor != 2) c0 = c0 == 0xFFFFFF ? 0xFFFFFF : 0;
#if defined(RX_NT4_KERNEL)
    // Kernel memory for the palette, the 8 x 8 cell and the brush record;
    // without one of them the brush source stays as it is.
    auto* aulPalette = static_cast<ULONG*>(EngAllocMem(FL_ZERO_MEMORY, 2 * sizeof(ULONG), XL_POOL_TAG));
    auto* aulCell = static_cast<ULONG*>(EngAllocMem(FL_ZERO_MEMORY, 32 * sizeof(ULONG), XL_POOL_TAG));
    auto* prb = static_cast<XLRBRUSH*>(EngAllocMem(FL_ZERO_MEMORY, sizeof(XLRBRUSH), XL_POOL_TAG));
    auto release = [&]() {
        EngFreeMem(prb);
        EngFreeMem(aulCell);
        EngFreeMem(aulPalette);
    };
    if (!aulPalette || !aulCell || !prb) {
        release();
        return TRUE;
    }
    aulPalette[0] = c0;
    aulPalette[1] = 0xFFFFFF;
#else
    ULONG aulPalette[2] = {c0, 0xFFFFFF};
    ULONG aulCell[32] = {};
#endif
    // The result is not needed. Where the dither declines black or white, the zeroed cell makes
    // every pixel index 0, and c0 is then 0 or 0xFFFFFF, the right flat colour.
    Raster_DitherColor(pdev, 0, color, aulCell);

    SURFOBJ so{};
    so.sizlBitmap = {8, 8};
    // Describes the first eight of the 32 lines filled above: 8 lines x 4 bytes = 32.
    so.cjBits = 32;
    so.pvBits = so.pvScan0 = aulCell;
    so.lDelta = 4;
    so.iBitmapFormat = BMF_1BPP;
    so.fjBitmap = BMF_TOPDOWN;
    XLATEOBJ xo{};
    xo.iSrcType = PAL_INDEXED;
    xo.cEntries = 2;
    xo.pulXlate = aulPalette;

#if !defined(RX_NT4_KERNEL)
    auto* prb = new (std::nothrow) XLRBRUSH{};
    if (!prb) return TRUE;
#endif
    // Zero means no colour space could be made; the test before the download relies on it.
    prb->ulPixelOrder = xl_CreateColorSpace(pdev, &prb->cs, &xo, 1);
    prb->ulPageCount = pdev->ulPageCount;
    prb->ulPageSerial = pdev->usPageSerial;
    // The record is never attached to the BRUSHOBJ, so each call defines a new pattern under a new
    // id.
    prb->ulPatternId = xl_DefinePatIndex(pdev);
    prb->pulXlate = aulPalette;
    prb->so = so;
    prb->ulShift = 0;
    prb->flBitmap = IMGF_RASTPATTERN | IMGC_NONE;
    // Select the source last, so that it can name only a pattern that has been written. Record and
    // palette can go afterwards, as the graphics-state cache keeps its own palette copy.
    if (prb->ulPixelOrder && CGS_SetColorSpace_NT4(pdev, &prb->cs) && xl_DownloadPattern(pdev, prb, &xo))
        CGS_SetBrushSource_Patt_NT4(pdev, prb->ulPatternId);
#if defined(RX_NT4_KERNEL)
    release();
#else
    delete prb;
#endif
    return TRUE;
}

// ---- hatch surfaces -----------------------------------------------------------------------------

namespace {

// The two hatch arrays: kernel memory in the kernel build.
template <typename T>
T* NewSlots(ULONG count) {
#if defined(RX_NT4_KERNEL)
    return static_cast<T*>(EngAllocMem(FL_ZERO_MEMORY, count * sizeof(T), XL_POOL_TAG));
#else
    // The trailing parentheses zero the array, matching FL_ZERO_MEMORY above.
    // UnregisterHatchPattern recognises unused slots by null.
    return new (std::nothrow) T[count]();
#endif
}

template <typename T>
void FreeSlots(T* p) {
#if defined(RX_NT4_KERNEL)
    EngFreeMem(p);
#else
    delete[] p;
#endif
}

}  // namespace

// Each surface is unlocked before it is deleted. Pointers and count are cleared at the end, so a
// second call finds nothing to do.
void UnregisterHatchPattern(XLPDEV* pdev) {
    if (!pdev) return;
    for (ULONG i = 0; i < pdev->cHatch; ++i) {
        if (pdev->ppsoHatch && pdev->ppsoHatch[i]) EngUnlockSurface(pdev->ppsoHatch[i]);
        if (pdev->phsurfHatch && pdev->phsurfHatch[i]) EngDeleteSurface(pdev->phsurfHatch[i]);
    }
    FreeSlots(pdev->phsurfHatch);
    FreeSlots(pdev->ppsoHatch);
    pdev->phsurfHatch = nullptr;
    pdev->ppsoHatch = nullptr;
    pdev->cHatch = 0;
}

BOOL RegisterHatchPattern(XLPDEV* pdev, ULONG count, HSURF* phsurf) {
    if (!pdev) return FALSE;
    if (count == 0) return TRUE;
    if (!phsurf) return FALSE;
    // Any earlier set is released first; otherwise its locked surfaces would be lost when the
    // arrays are replaced.
    UnregisterHatchPattern(pdev);
    std::memset(phsurf, 0, count * sizeof(HSURF));
    pdev->phsurfHatch = NewSlots<HSURF>(count);
    pdev->ppsoHatch = NewSlots<SURFOBJ*>(count);
    if (!pdev->phsurfHatch || !pdev->ppsoHatch) {
        FreeSlots(pdev->phsurfHatch);
        FreeSlots(pdev->ppsoHatch);
        pdev->phsurfHatch = nullptr;
        pdev->ppsoHatch = nullptr;
        return FALSE;
    }
    // Set before the loop, so that a later release covers whatever slots were filled. Slots from
    // HS_DDI_MAX on stay null.
    pdev->cHatch = count;
    for (ULONG i = 0; i < count && i < HS_DDI_MAX; ++i) {
        HBITMAP hbm = EngCreateBitmap(SIZEL{8, 8}, 4, BMF_1BPP, BMF_TOPDOWN, nullptr);
        // A surface that cannot be made leaves its slot null in both arrays and in the caller's;
        // the function still returns TRUE.
        if (!hbm) continue;
        HSURF hs = reinterpret_cast<HSURF>(hbm);
        SURFOBJ* pso = EngLockSurface(hs);
        // Eight lines of four bytes are expected, because the fill below writes all four bytes of
        // each line.
        if (!pso || pso->cjBits != 32 || !pso->pvBits) {
            if (pso) EngUnlockSurface(pso);
            EngDeleteSurface(hs);
            continue;
        }
        auto* pb = static_cast<BYTE*>(pso->pvScan0);
        for (int r = 0; r < 8; ++r) {
            pb[r * pso->lDelta] = kHatch[i][r];
            pb[r * pso->lDelta + 1] = pb[r * pso->lDelta + 2] = pb[r * pso->lDelta + 3] = 0;
        }
        phsurf[i] = hs;
        pdev->phsurfHatch[i] = hs;
        // The surface stays locked for as long as it is registered; UnregisterHatchPattern does
        // the unlocking.
        pdev->ppsoHatch[i] = pso;
    }
    return TRUE;
}
