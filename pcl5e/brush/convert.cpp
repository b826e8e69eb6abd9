// The twelve scanline converters of the raster output: six that halftone
// 1:1 rows of 1, 4, 8, 16, 24 and 32 bits per pixel into 1-bit rows and
// six that turn stretched rows into 8-bit gray.
#include <cstring>

#include "brush.h"

namespace {

inline BYTE GrayRGB(const RASCVT* pc, BYTE r, BYTE g, BYTE b) {
    if (pc->bMap) return static_cast<BYTE>(GrayScaleEX(r, g, b, pc->pdev));
    return static_cast<BYTE>((r * 30 + g * 59 + b * 11) / 100);
}

inline BYTE GrayColor(const RASCVT* pc, ULONG c) {   // red in the low byte
    return GrayRGB(pc, static_cast<BYTE>(c), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c >> 16));
}

// Gray of pixel x of a row, per format: one converter object per call.
struct Px1 {
    BYTE operator()(const RASCVT* pc, const BYTE* row, LONG x) const {
        return pc->abGray[(row[x >> 3] >> (7 - (x & 7))) & 1];
    }
};
struct Px4 {
    BYTE operator()(const RASCVT* pc, const BYTE* row, LONG x) const {
        const BYTE b = row[x >> 1];
        return pc->abGray[(x & 1) ? (b & 0x0F) : (b >> 4)];
    }
};
struct Px8 {
    BYTE operator()(const RASCVT* pc, const BYTE* row, LONG x) const { return pc->abGray[row[x]]; }
};
struct Px16 {
    BYTE operator()(const RASCVT* pc, const BYTE* row, LONG x) const {
        const ULONG w = static_cast<ULONG>(row[2 * x]) | static_cast<ULONG>(row[2 * x + 1]) << 8;
        if (pc->pxlo) return GrayColor(pc, XLATEOBJ_iXlate(pc->pxlo, w));
        // No translation: 5-6-5 red, green, blue.
        const BYTE r = static_cast<BYTE>(((w >> 11) & 31) * 255 / 31), g = static_cast<BYTE>(((w >> 5) & 63) * 255 / 63),
                   b = static_cast<BYTE>((w & 31) * 255 / 31);
        return GrayRGB(pc, r, g, b);
    }
};
inline BYTE PxN(const RASCVT* pc, const BYTE* p) {
    return pc->iByteOrder == BYTEORDER_BGR ? GrayRGB(pc, p[2], p[1], p[0]) : GrayRGB(pc, p[0], p[1], p[2]);
}
// RGB pixels of N bytes. Neighbouring pixels mostly share their colour, and
// the gray of a colour may go through the front end's colour mapping, so
// the last colour's gray is kept for the rest of the call.
template <size_t N>
struct PxRgb {
    ULONG last = ~0u;
    BYTE gray = 0;
    BYTE operator()(const RASCVT* pc, const BYTE* row, LONG x) {
        const BYTE* p = row + N * static_cast<size_t>(x);
        const ULONG key = static_cast<ULONG>(p[0]) | static_cast<ULONG>(p[1]) << 8 | static_cast<ULONG>(p[2]) << 16;
        if (key != last) {
            last = key;
            gray = PxN(pc, p);
        }
        return gray;
    }
};
using Px24 = PxRgb<3>;
using Px32 = PxRgb<4>;

template <class Px>
void Halftone(const RASCVT* pc, const BYTE* pbRow, LONG xSrc, DWORD cPixels, BYTE* pbOut, LONG xDev, LONG yDev) {
    const BYTE* t = pc->pbMatrix + ((yDev % 8 + 8) % 8) * 8;
    // The matrix row from the first pixel's column on: pixel i of the row
    // meets t8[i % 8]. A dot where the gray is below the threshold; eight
    // pixels make a byte, the bits after the last pixel are 0.
    const LONG tx = (xDev % 8 + 8) % 8;
    BYTE t8[8];
    for (LONG j = 0; j < 8; ++j) t8[j] = t[(tx + j) & 7];
    Px px;
    DWORD i = 0;
    for (; i + 8 <= cPixels; i += 8) {
        unsigned b = 0;
        for (DWORD j = 0; j < 8; ++j) b |= static_cast<unsigned>(px(pc, pbRow, xSrc + static_cast<LONG>(i + j)) < t8[j]) << (7 - j);
        *pbOut++ = static_cast<BYTE>(b);
    }
    if (i < cPixels) {
        unsigned b = 0;
        for (DWORD j = 0; i + j < cPixels; ++j)
            b |= static_cast<unsigned>(px(pc, pbRow, xSrc + static_cast<LONG>(i + j)) < t8[j]) << (7 - j);
        *pbOut = static_cast<BYTE>(b);
    }
}

template <class Px>
void Stretch(const RASCVT* pc, const BYTE* pbRow, const LONG* plSrcCol, DWORD cPixels, BYTE* pbGray) {
    Px px;
    for (DWORD i = 0; i < cPixels; ++i) pbGray[i] = px(pc, pbRow, plSrcCol[i]);
}

}  // namespace

void InitRasCvt(RASCVT* pc, PCL5PDEV* pdev, XLATEOBJ* pxlo, INT iByteOrder, ULONG iFormat) {
    pc->pdev = pdev;
    pc->pxlo = pxlo;
    pc->iByteOrder = iByteOrder;
    pc->pbMatrix = BrushMatrix(pdev);
    pc->bMap = pdev->lDensity != 0 && pdev->devext.pfnMapColors != nullptr;
    pc->bLut = FALSE;
    ULONG cIndex = iFormat == BMF_1BPP ? 2 : iFormat == BMF_4BPP ? 16 : iFormat == BMF_8BPP ? 256 : 0;
    for (ULONG i = 0; i < 256; ++i) pc->abGray[i] = static_cast<BYTE>(i);
    if (!cIndex) return;
    // Palette sources: the gray of every index once, through the translation's table.
    const bool table = pxlo && pxlo->pulXlate && pxlo->cEntries > 0;
    for (ULONG i = 0; i < cIndex; ++i) {
        if (table) {
            pc->abGray[i] = i < pxlo->cEntries ? GrayColor(pc, pxlo->pulXlate[i]) : 0;
        } else {
            // Without a table: index 0 black, the highest white.
            pc->abGray[i] = static_cast<BYTE>(i * 255 / (cIndex - 1));
        }
    }
    pc->bLut = TRUE;
}

void HalftoneMono1BPP(const RASCVT* pc, const BYTE* r, LONG x, DWORD n, BYTE* o, LONG xd, LONG yd) {
    Halftone<Px1>(pc, r, x, n, o, xd, yd);
}
void Halftone4BPP(const RASCVT* pc, const BYTE* r, LONG x, DWORD n, BYTE* o, LONG xd, LONG yd) {
    Halftone<Px4>(pc, r, x, n, o, xd, yd);
}
void HalftoneColor8BPP(const RASCVT* pc, const BYTE* r, LONG x, DWORD n, BYTE* o, LONG xd, LONG yd) {
    Halftone<Px8>(pc, r, x, n, o, xd, yd);
}
void Halftone16BPP(const RASCVT* pc, const BYTE* r, LONG x, DWORD n, BYTE* o, LONG xd, LONG yd) {
    Halftone<Px16>(pc, r, x, n, o, xd, yd);
}
void Halftone24BPP(const RASCVT* pc, const BYTE* r, LONG x, DWORD n, BYTE* o, LONG xd, LONG yd) {
    Halftone<Px24>(pc, r, x, n, o, xd, yd);
}
void Halftone32BPP(const RASCVT* pc, const BYTE* r, LONG x, DWORD n, BYTE* o, LONG xd, LONG yd) {
    Halftone<Px32>(pc, r, x, n, o, xd, yd);
}
void GrayStretchMono1BPP(const RASCVT* pc, const BYTE* r, const LONG* c, DWORD n, BYTE* g) { Stretch<Px1>(pc, r, c, n, g); }
void GrayStretch4BPP(const RASCVT* pc, const BYTE* r, const LONG* c, DWORD n, BYTE* g) { Stretch<Px4>(pc, r, c, n, g); }
void GrayStretchColor8BPP(const RASCVT* pc, const BYTE* r, const LONG* c, DWORD n, BYTE* g) { Stretch<Px8>(pc, r, c, n, g); }
void GrayStretch16BPP(const RASCVT* pc, const BYTE* r, const LONG* c, DWORD n, BYTE* g) { Stretch<Px16>(pc, r, c, n, g); }
void GrayStretch24BPP(const RASCVT* pc, const BYTE* r, const LONG* c, DWORD n, BYTE* g) { Stretch<Px24>(pc, r, c, n, g); }
void GrayStretch32BPP(const RASCVT* pc, const BYTE* r, const LONG* c, DWORD n, BYTE* g) { Stretch<Px32>(pc, r, c, n, g); }
