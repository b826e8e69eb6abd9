// The PCL XL renderer's settings image and device record of the fuzz
// targets.
#pragma once

#include <cstdlib>

#include "pclxl/xllayout.h"
#include "pclxl/xlrender.h"
#include "renderfw/renderfw.h"

// A Letter page at 600 dpi in vector output, protocol class 2.0, the
// printable area at 100 pixels from each edge.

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

// A device record with the settings image, as enabling leaves it (page
// scale 1:1); null when it cannot be allocated.
inline XLPDEV* NewFuzzPdev(const RENDERDEVMODE_PCLXL& rdm) {
    auto* pdev = static_cast<XLPDEV*>(std::calloc(1, sizeof(XLPDEV)));
    if (!pdev) return nullptr;
    pdev->dwTag = pdev->dwTagEnd = XLPDEV_TAG;
    pdev->pHeap = HEAPCREATE();
    bEnableDEVEXTEND(&pdev->core, nullptr);
    pdev->rdm = rdm;
    pdev->lPageScale = 10000;
    return pdev;
}

inline void FreeFuzzPdev(XLPDEV* pdev) {
    XlFreeJobBuffer(pdev);
    FreeThumbnail(&pdev->nup);
    bDisableDEVEXTEND(&pdev->core);
    HEAPDESTROY(pdev->pHeap);
    std::free(pdev);
}
