// The pixel converters that the raster kit calls through its pixel-fetch
// slots: one source pixel to 8-bit gray.
#include "raster/kitadapt.h"

namespace {

// The colour of a palette pixel: the translation's table entry, or the
// engine's translation when the value lies outside the table. Without any
// translation a 1-bit pixel is black (0) or white (1).
ULONG TableColor(XLATEOBJ* pxlo, ULONG v, bool mono) {
    if (pxlo && pxlo->pulXlate && v < pxlo->cEntries) return pxlo->pulXlate[v];
    if (!pxlo && mono) return v ? 0xFFFFFFu : 0u;
    return XLATEOBJ_iXlate(pxlo, v);
}

// Weighs red 30, green 59 and blue 11 out of 100, so white gives 25500 / 100 = 255 and the result
// fits a byte. Red comes from the low byte, or from the third byte with swap: 0x0000FF gives 76
// without it and 28 with it. The gray is returned as well as stored, so out may be null.
inline BYTE Gray(ULONG color, bool swap, BYTE* out) {
    const ULONG lo = color & 0xFF, mid = (color >> 8) & 0xFF, hi = (color >> 16) & 0xFF;
    const ULONG r = swap ? hi : lo, b = swap ? lo : hi;
    const BYTE g = static_cast<BYTE>((r * 30 + mid * 59 + b * 11) / 100);
    if (out) *out = g;
    return g;
}

// Reads only the byte at p, and i picks the bit inside it from the high end, so p must already
// point at the pixel's own byte. Pixel 10 tests 0x80 >> 2 = 0x20.
inline ULONG Bit(const BYTE* p, ULONG i) { return (p[0] & (0x80u >> (i % 8))) ? 1u : 0u; }
inline ULONG Nibble(const BYTE* p, ULONG i) { return (i % 2) ? (p[0] & 0x0Fu) : (p[0] >> 4); }
inline ULONG Word(const BYTE* p) { return static_cast<ULONG>(p[0] | p[1] << 8); }
// The first byte in memory becomes the low byte, so a pixel stored blue first needs the swapped
// converter for its weights to fit.
inline ULONG Bytes3(const BYTE* p) { return static_cast<ULONG>(p[0] | p[1] << 8 | p[2] << 16); }

}  // namespace

BYTE Convert1BPPtoGray8BPP(BYTE* o, BYTE* p, XLATEOBJ* x, ULONG i) { return Gray(TableColor(x, Bit(p, i), true), false, o); }
BYTE Convert4BPPtoGray8BPP(BYTE* o, BYTE* p, XLATEOBJ* x, ULONG i) {
    return Gray(TableColor(x, Nibble(p, i), false), false, o);
}
BYTE Convert8BPPtoGray8BPP(BYTE* o, BYTE* p, XLATEOBJ* x, ULONG) { return Gray(TableColor(x, p[0], false), false, o); }
BYTE Convert16BPPtoGray8BPP(BYTE* o, BYTE* p, XLATEOBJ* x, ULONG) { return Gray(XLATEOBJ_iXlate(x, Word(p)), false, o); }
// The translation is ignored: the three bytes are weighed as the colour itself.
BYTE Convert24BPPtoGray8BPP(BYTE* o, BYTE* p, XLATEOBJ*, ULONG) { return Gray(Bytes3(p), false, o); }

BYTE SwapConvert1BPPtoGray8BPP(BYTE* o, BYTE* p, XLATEOBJ* x, ULONG i) {
    return Gray(TableColor(x, Bit(p, i), true), true, o);
}
BYTE SwapConvert4BPPtoGray8BPP(BYTE* o, BYTE* p, XLATEOBJ* x, ULONG i) {
    return Gray(TableColor(x, Nibble(p, i), false), true, o);
}
BYTE SwapConvert8BPPtoGray8BPP(BYTE* o, BYTE* p, XLATEOBJ* x, ULONG) { return Gray(TableColor(x, p[0], false), true, o); }
BYTE SwapConvert16BPPtoGray8BPP(BYTE* o, BYTE* p, XLATEOBJ* x, ULONG) {
    return Gray(XLATEOBJ_iXlate(x, Word(p)), true, o);
}
BYTE SwapConvert24BPPtoGray8BPP(BYTE* o, BYTE* p, XLATEOBJ*, ULONG) { return Gray(Bytes3(p), true, o); }

void InstallKitConverters() {
    // The position is the slot number: plain converters for 1, 4, 8, 16, 24 and again 24 bits,
    // then the swapped ones in the same order, six slots further on.
    static const PFN_VDZFETCH slots[VDZ_FETCH_SLOTS] = {
        Convert1BPPtoGray8BPP,     Convert4BPPtoGray8BPP,     Convert8BPPtoGray8BPP,      Convert16BPPtoGray8BPP,
        Convert24BPPtoGray8BPP,    Convert24BPPtoGray8BPP,    SwapConvert1BPPtoGray8BPP,  SwapConvert4BPPtoGray8BPP,
        SwapConvert8BPPtoGray8BPP, SwapConvert16BPPtoGray8BPP, SwapConvert24BPPtoGray8BPP, SwapConvert24BPPtoGray8BPP,
    };
    for (ULONG i = 0; i < VDZ_FETCH_SLOTS; ++i) VdzSetPixelFetch(i, slots[i]);
}
