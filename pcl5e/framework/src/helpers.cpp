// Small helpers of the renderer framework that both renderers call.
#include <utility>

#include "renderfw/renderfw.h"

void AdjustForLandScape(GDIINFO* pgi) {
    std::swap(pgi->ulHorzSize, pgi->ulVertSize);
    std::swap(pgi->ulHorzRes, pgi->ulVertRes);
    std::swap(pgi->ulLogPixelsX, pgi->ulLogPixelsY);
    std::swap(pgi->ptlPhysOffset.x, pgi->ptlPhysOffset.y);
    std::swap(pgi->szlPhysSize.cx, pgi->szlPhysSize.cy);
}
