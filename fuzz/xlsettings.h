// The PCL XL renderer's settings image of the fuzz targets: a Letter page
// at 600 dpi in vector output, protocol class 2.0, the printable area at
// 100 pixels from each edge.
#pragma once

#include "pclxl/xlrender.h"

inline RENDERDEVMODE_PCLXL LetterVectorSettings(BYTE overlayMode) {
    RENDERDEVMODE_PCLXL r{};
    r.bPageMode = 7;
    r.sZoom = 100;
    r.bOverlayMode = overlayMode;
    r.b30 = 1;
    r.bGraphicsMode = XLOUT_VECTOR;
    r.dmPublic.dmPrintQuality = r.dmPublic.dmYResolution = 600;
    r.dmPublic.dmOrientation = 1;
    r.dmPublic.dmColor = 1;
    r.dmPublic.dmCopies = 1;
    r.rcR1 = RECTL{0, 0, 21590, 27940};
    r.rcR2 = r.rcR3 = RECTL{100, 100, 5000, 6500};
    r.lPaperWidthPx = 5100;
    r.lPaperLengthPx = 6600;
    r.wProtocolClass = XL_PROTOCOL_2_0;
    return r;
}
