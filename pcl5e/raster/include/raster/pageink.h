// The front end's colour mapping (print in black, the intensity curve) on
// a raster page the engine draws: the renderers map the colours of a
// drawing call before the engine draws it, as their vector output maps
// the colours it writes. A page is one bit a dot (0 black, 1 white) or 24
// bits (blue, green, red, or red, green, blue); a one-bit page shows a
// mapped colour only when it is black or white.
#pragma once

#include "rx/winddi.h"
#include "rx/wintypes.h"

// The front end's mapping of one colour (0x00BBGGRR in and out) for the
// drawing call under way.
typedef ULONG (*PFN_PAGEMAP)(PVOID pvContext, ULONG rgb);
// The colour of a pattern brush that is a colour the engine dithered for a
// one-bit page (the renderer's own dither cell); FALSE for another pattern.
typedef BOOL (*PFN_PAGEPATTERNCOLOR)(PVOID pvContext, BRUSHOBJ* pbo, ULONG* prgb);

struct PAGEMAP {
    PFN_PAGEMAP pfnMap;          // null: nothing is mapped
    PVOID pvContext;
    ULONG iFormat;               // BMF_1BPP or BMF_24BPP: the page
    BOOL bBgr;                   // a 24-bit page holds blue, green, red
    PFN_PAGEPATTERNCOLOR pfnPatternColor;   // may be null
};

// TRUE when the mapping changes colours for the call under way.
BOOL bPageMapOn(const PAGEMAP* pMap);
// The page's device colour of rgb; FALSE for a colour a one-bit page does
// not show solid (neither black nor white).
BOOL bPageColorIndex(const PAGEMAP* pMap, ULONG rgb, ULONG* piIndex);
// A brush of the engine of one colour (solid, or a colour dithered into a
// pattern) in its mapped colour: *pboOut, a solid brush of the mapped
// colour, or pbo itself when the brush is another pattern, the mapping
// leaves the colour or the page cannot show the mapped colour solid.
BRUSHOBJ* pboMappedSolid(const PAGEMAP* pMap, BRUSHOBJ* pbo, BRUSHOBJ* pboOut);
// The rectangle prclSrc of a source bitmap in the page's format with every
// pixel in its mapped colour, to be drawn with no colour translation
// (pxlo null) from (0, 0): the colours read through pxlo's source palette
// or colour masks. Null when they cannot be read, a mapped colour cannot be
// shown solid on the page, or memory is short; else the surface, locked
// (EngUnlockSurface, then EngDeleteSurface of its hsurf).
SURFOBJ* psoMappedCopy(const PAGEMAP* pMap, SURFOBJ* psoSrc, XLATEOBJ* pxlo, const RECTL* prclSrc);
// Unlocks and deletes a copy of psoMappedCopy (null is ignored).
void vFreeMappedCopy(SURFOBJ* pso);
// The rectangle prclSrc of a source drawn in its mapped colours (with no
// colour translation) at prclDst; FALSE when the mapping is off for the call
// or the copy cannot be made (the caller draws the source as it is).
BOOL bStretchMappedSource(const PAGEMAP* pMap, SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                          const RECTL* prclDst, const RECTL* prclSrc);
// EngBitBlt with a bitmap source in its mapped colours, where the mapping is
// on and the copy can be made; else with the source as it is. pbo is the
// brush as the caller mapped it.
BOOL bBitBltMappedSource(const PAGEMAP* pMap, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                         XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo,
                         POINTL* pptlBrush, ROP4 rop4);
// The colours of a shade's vertices (EngGradientFill) in their mapped
// colours, in place: a shade is drawing, mapped as the paths are.
void vMapVertices(const PAGEMAP* pMap, TRIVERTEX* pVertex, ULONG nVertex);
