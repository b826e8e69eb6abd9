// The raster-kit adapters: stretched images rendered by the raster kit
// into an 8-bit gray surface, then halftoned to 1 bit per pixel and sent
// through the renderer's own DrvCopyBits; strip rendering for images the
// caller cuts into strips; the ten pixel converters the kit calls.
//
// The device record's part in this is the HVRASHOST record, which the
// renderer keeps in its device record and fills before the first call; its
// generation chooses the PCL 5e or the PCL XL renderer's forms.
#pragma once

#include "raster/halftone.h"
#include "rx/winddi.h"
#include "rx/wingdi.h"
#include "rx/wintypes.h"
#include "vedizoz.h"

// Blit types of the adapters (the renderer's drawing operations choose them).
#define HVRAS_BLIT_THRESHOLD 1  // halftone by threshold
#define HVRAS_BLIT_MIRRORED 2   // vertically mirrored stretches; matrix 1
#define HVRAS_BLIT_GRAY 7       // the 8-bit image is copied as it is
#define HVRAS_BLIT_DIFFUSION 6  // strip rendering of halftone mode 3

// What the adapters need of the renderer's device record.
struct HVRASHOST {
    PVOID pdev;      // passed back to the callbacks
    BOOL bColorMap;  // the colour-mapping flag: kit grays go through pfnGrayScaleEX
    // The front end's colour mapping of one colour (GrayScaleEX); null
    // leaves the gray as it is.
    INT (*pfnGrayScaleEX)(BYTE r, BYTE g, BYTE b, PVOID pdev);
    // The renderer's DrvCopyBits; required.
    BOOL (*pfnCopyBits)(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                        POINTL* pptlSrc);
    // The halftone object kept across calls and the rectangle of its last
    // use (SetHVHTObj, SetHVHTRect); HVRasEndPage frees the object.
    HTOBJ* pHTObj;
    RECTL rclHT;
    // The renderer's generation: HVRAS_GEN_PCL5E (0) or HVRAS_GEN_PCLXL, whose
    // kit rows stay gray values (0 black) and are halftoned into rows with 0
    // for black, and whose strips are not mirrored.
    HVRASGEN bGeneration;
};

// A kit image of the strip rendering: the kit context, the image the
// strips are rendered into (the kit image's own 1-bit bitmap when the blit
// type needs halftoning, else the kit surface), the blit type; the 1-bit
// bitmap follows in the same allocation.
struct KITIMAGE {
    HVDZ hvdz;
    SURFOBJ so;
    ULONG iBlitType;
};

// Frees the kept halftone object (at the end of each page).
void HVRasEndPage(HVRASHOST* phost);

BOOL sub_isHTNeeded(ULONG iBlitType);

// A whole stretch through the kit, then halftoning and a 1:1 copy.
BOOL HVRasStretchBlt(HVRASHOST* phost, HDEV hdev, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                     XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                     POINTL* pptlMask, ULONG iMode, ULONG iBlitType);

// Strip rendering: a kit image for the rectangle's size, each strip
// stretched into it (the kit rectangle places the strip in the kit
// surface, the device rectangle is where it goes on the page), then closed.
KITIMAGE* HVRasCreateDC(HDEV hdev, SURFOBJ* psoTrg, RECTL* prcl, ULONG iBlitType);
BOOL HVRasStretchBlt2(HVRASHOST* phost, KITIMAGE* pki, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask,
                      CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclKit,
                      RECTL* prclDevice, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);
void vEndKitImageSession(KITIMAGE* pki);

// Reverses the order of cPixels pixels of a 1-bit row in place.
void DoXflip1(BYTE* pbRow, DWORD cPixels);

// The pixel converters the kit calls: gray = (R x 30 + G x 59 + B x 11) /
// 100, stored in *pbOut and returned. Convert* take red from the colour's
// low byte, SwapConvert* blue.
BYTE Convert1BPPtoGray8BPP(BYTE* pbOut, BYTE* pbPixel, XLATEOBJ* pxlo, ULONG iIndex);
BYTE Convert4BPPtoGray8BPP(BYTE* pbOut, BYTE* pbPixel, XLATEOBJ* pxlo, ULONG iIndex);
BYTE Convert8BPPtoGray8BPP(BYTE* pbOut, BYTE* pbPixel, XLATEOBJ* pxlo, ULONG iIndex);
BYTE Convert16BPPtoGray8BPP(BYTE* pbOut, BYTE* pbPixel, XLATEOBJ* pxlo, ULONG iIndex);
BYTE Convert24BPPtoGray8BPP(BYTE* pbOut, BYTE* pbPixel, XLATEOBJ* pxlo, ULONG iIndex);
BYTE SwapConvert1BPPtoGray8BPP(BYTE* pbOut, BYTE* pbPixel, XLATEOBJ* pxlo, ULONG iIndex);
BYTE SwapConvert4BPPtoGray8BPP(BYTE* pbOut, BYTE* pbPixel, XLATEOBJ* pxlo, ULONG iIndex);
BYTE SwapConvert8BPPtoGray8BPP(BYTE* pbOut, BYTE* pbPixel, XLATEOBJ* pxlo, ULONG iIndex);
BYTE SwapConvert16BPPtoGray8BPP(BYTE* pbOut, BYTE* pbPixel, XLATEOBJ* pxlo, ULONG iIndex);
BYTE SwapConvert24BPPtoGray8BPP(BYTE* pbOut, BYTE* pbPixel, XLATEOBJ* pxlo, ULONG iIndex);
// Writes the ten converters into the kit's twelve slots.
void InstallKitConverters();
