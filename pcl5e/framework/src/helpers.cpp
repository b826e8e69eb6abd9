// Small helpers of the renderer framework that both renderers call, and the
// DDI entry (DrvQueryDriverInfo, DrvEnableDriver, DrvDrawEscape).
#include <cstring>
#include <utility>

#include "renderfw/renderfw.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"

void AdjustForLandScape(GDIINFO* pgi) {
    std::swap(pgi->ulHorzSize, pgi->ulVertSize);
    std::swap(pgi->ulHorzRes, pgi->ulVertRes);
    std::swap(pgi->ulLogPixelsX, pgi->ulLogPixelsY);
    std::swap(pgi->ptlPhysOffset.x, pgi->ptlPhysOffset.y);
    std::swap(pgi->szlPhysSize.cx, pgi->szlPhysSize.cy);
}

const COLORINFO kRendererColorInfo = {
    {6380, 3350, 0}, {2345, 6075, 0}, {1410, 932, 0}, {2000, 2450, 0}, {5210, 2100, 0}, {4750, 5100, 0},
    {3127, 3290, 0}, 10000, 10000, 10000, 585, 120, 0, 0, 0, 10000};

BOOL HV_DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded) {
    if (dwMode != DRVQUERY_USERMODE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (pcbNeeded) *pcbNeeded = sizeof(DWORD);
    if (!pBuffer || cbBuf < sizeof(DWORD)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const DWORD one = 1;
    std::memcpy(pBuffer, &one, sizeof(one));
    return TRUE;
}

BOOL HV_DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded, const DRVFN* pTable, ULONG cTable) {
    if (iEngineVersion < DDI_DRIVER_VERSION_NT4 || cj < 12 || !pded) {
        SetLastError(ERROR_BAD_DRIVER_LEVEL);
        return FALSE;
    }
    pded->iDriverVersion = DDI_DRIVER_VERSION_NT4;
    pded->c = cTable;
    pded->pdrvfn = const_cast<DRVFN*>(pTable);
    return TRUE;
}

ULONG HV_DrvDrawEscape(SURFOBJ*, ULONG iEsc, CLIPOBJ*, RECTL*, ULONG cjIn, PVOID pvIn) {
    if (iEsc != QUERYESCSUPPORT || !pvIn || cjIn < sizeof(WORD)) return FALSE;
    WORD w;
    std::memcpy(&w, pvIn, sizeof(w));
    return w == QUERYESCSUPPORT ? TRUE : FALSE;
}
