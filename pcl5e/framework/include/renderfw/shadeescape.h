// The renderers' draw escape with the engine's shades (rx/rxshade.h).
#pragma once

#include "rx/winddi.h"

// The renderer's DrvDrawEscape with its shades: the engine's draw escape
// DRAWESCAPE_RX_SHADE, which a driver without DrvGradientFill (the NT 4.0
// images) is offered, is drawn by `shade`, the renderer's own gradient
// entry, when its record is whole (1; 0 when it is not, or the shade
// failed); every other escape as HV_DrvDrawEscape.
ULONG HV_DrvDrawEscapeShading(SURFOBJ* pso, ULONG iEsc, CLIPOBJ* pco, RECTL* prcl, ULONG cjIn, PVOID pvIn,
                              PFN_DrvGradientFill shade);
