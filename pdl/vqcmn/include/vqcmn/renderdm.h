// The renderer settings image built at each DrvEnablePDEV.
#pragma once

#include "settings/devmode.h"
#include "vqcmn/frontpdev.h"

// Builds the image (556 bytes for PCL 5e, 488 for PCL XL) from the job
// DEVMODE's private part. The private part itself may change: lpLayout
// becomes 1 when Layout_Check is 0, and for PCL XL in vector mode with
// dmColor 2 the colour-mode byte (779) becomes 5.
void vBuildRendererDevmode(PRIVATEDEVMODE* pPriv, RENDERDEVMODE* pImage, BOOL bPcl5);
// 556 or 488.
WORD cbRendererDevmode(BOOL bPcl5);
// Pages per sheet that a layout code (lpLayout) lays out on the PCL 5e
// renderer: 1 for a code without N-up.
SHORT sLayoutPagesPerSheet(BYTE bLayout);
