// VEDIZOZ.DLL: stand-in for the VEDIZOZ Rendering Engine, the raster kit
// of another firm that both renderers call to stretch source bitmaps into
// an 8-bit gray surface before they halftone it.
//
// A context owns one surface. The renderers create a context, give it an
// 8-bit gray surface, associate it with their target, stretch-blit sources
// into the surface with the meaning of EngStretchBlt, read the surface and
// close the context. Source pixels are turned into gray through twelve
// process-wide pixel-fetch slots: 1, 4, 8, 16, 24 and 32 bits per pixel
// with colours in R, G, B byte order (slots 0 to 5), then the same six for
// B, G, R order (slots 6 to 11). An empty slot uses the kit's own fetch.
//
// Surface pixels: one byte each, 0 black .. 255 white; a new surface is
// white. Stretch modes: BLACKONWHITE keeps the darkest source pixel under a
// destination pixel, WHITEONBLACK the lightest, COLORONCOLOR one source
// pixel, HALFTONE the mean of the source pixels it covers. Enlarging
// repeats source pixels in every mode. A destination rectangle with left
// right of right (top below bottom) mirrors the image. The clip object and
// the destination rectangle are in surface coordinates; a 1-bit mask (1 =
// copy, 0 = leave the surface) is read at the mask point plus the source
// offset. The colour adjustment and the halftone origin have no effect on
// a gray surface. No table limits sizes or ratios; a surface is at most
// VDZ_MAX_SIDE pixels on a side and VDZ_MAX_BYTES bytes.
#pragma once

#include "rx/winddi.h"
#include "rx/wingdi.h"
#include "rx/wintypes.h"

#define VEDIZOZ_API RX_EXPORT

struct VDZCONTEXT;
using HVDZ = VDZCONTEXT*;

// Pixel fetch: turns the pixel at pbPixel (iIndex: the pixel's column, of
// which 1- and 4-bit fetches use the position within the byte) into gray,
// stores it in *pbGray and returns it.
using PFN_VDZFETCH = BYTE (*)(BYTE* pbGray, BYTE* pbPixel, XLATEOBJ* pxlo, ULONG iIndex);

#define VDZ_FETCH_SLOTS 12
#define VDZ_SLOT_SWAP 6  // first slot of the B, G, R order

// Arguments of VdzCreateSurface for an 8-bit gray surface.
#define VDZ_PLANES 1
#define VDZ_BITS_GRAY 8
#define VDZ_FORMAT_GRAY 0x80
#define VDZ_MAX_SIDE 0x100000L
#define VDZ_MAX_BYTES 0x40000000ull

// A context; ulKind is kept (the renderers pass 0 and 32). Null when memory
// is short.
VEDIZOZ_API HVDZ VdzCreateContext(ULONG ulReserved, ULONG ulKind);
// Gives the context its surface: cPlanes 1, cBitsPixel 8, flFormat 0x80,
// rows aligned to cjAlign bytes (1, 2, 4 or 8). Replaces an earlier
// surface. FALSE for other formats, empty or too large sizes, or no memory.
VEDIZOZ_API BOOL VdzCreateSurface(HVDZ hvdz, ULONG cPlanes, ULONG cBitsPixel, ULONG flFormat, ULONG cjAlign, LONG cx,
                                  LONG cy);
// Associates the context with the engine device and target surface it
// draws for; all zero detaches it.
VEDIZOZ_API BOOL VdzAssociate(HVDZ hvdz, HDEV hdev, SURFOBJ* psoTarget, ULONG ulReserved1, ULONG ulReserved2);
// The context's surface (a top-down 8-bit bitmap), null without one.
VEDIZOZ_API SURFOBJ* VdzGetSurface(HVDZ hvdz);
// Stretches prclSrc of psoSrc into prclDest of the context's surface psoKit.
VEDIZOZ_API BOOL VdzStretchBlt(HVDZ hvdz, SURFOBJ* psoKit, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                               XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                               RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);
// Releases the context and its surface.
VEDIZOZ_API BOOL VdzClose(HVDZ hvdz);
// The pixel-fetch slots (process-wide).
VEDIZOZ_API BOOL VdzSetPixelFetch(ULONG iSlot, PFN_VDZFETCH pfn);
VEDIZOZ_API PFN_VDZFETCH VdzGetPixelFetch(ULONG iSlot);
