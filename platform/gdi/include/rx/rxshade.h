// This engine's own draw escape for shades (see OpGradientFill).
#pragma once

#include "rx/winddi.h"

// This engine's own draw escape: a driver whose DDI table has no
// DrvGradientFill (an NT 4.0 driver: its engine knew none) is offered each
// shade through its DrvDrawEscape before the engine draws the shade itself,
// so that the driver's own colours of drawing (print in black) apply to it
// as to its other drawing. pvIn holds RXSHADEESCAPE, then nVertex TRIVERTEX
// (moved as the surface is), then nMesh GRADIENT_RECT or GRADIENT_TRIANGLE
// of ulMode; pco and prcl (the extents) as DrvGradientFill gets them. A
// driver that drew the shade answers 1; 0 leaves it to the engine.
#define DRAWESCAPE_RX_SHADE 0x52580100
struct RXSHADEESCAPE {
    ULONG nVertex;
    ULONG nMesh;
    ULONG ulMode;
    POINTL ptlDitherOrg;
};
