// A printer configuration file for the spooler tests: its DrvConvertDevMode
// gives a driver default DEVMODE (the public part and a large private part,
// several pages of the store), which AddPrinter stores with a new printer.
#include <cstring>

#include "rx/winbase.h"
#include "rx/winddiui.h"
#include "rx/winspool.h"

namespace {
constexpr WORD kExtra = 40000;
}

RX_EXPORT BOOL DrvConvertDevMode(LPWSTR, DEVMODEW*, DEVMODEW* pdmOut, LONG* pcbNeeded, DWORD fMode) {
    const LONG size = static_cast<LONG>(sizeof(DEVMODEW)) + kExtra;
    if (!pcbNeeded || fMode != CDM_DRIVER_DEFAULT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!pdmOut || *pcbNeeded < size) {
        *pcbNeeded = size;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memset(pdmOut, 0, static_cast<size_t>(size));
    pdmOut->dmSpecVersion = DM_SPECVERSION;
    pdmOut->dmDriverVersion = 0x0501;
    pdmOut->dmSize = sizeof(DEVMODEW);
    pdmOut->dmDriverExtra = kExtra;
    pdmOut->dmFields = DM_ORIENTATION;
    pdmOut->dmOrientation = DMORIENT_LANDSCAPE;
    auto* extra = reinterpret_cast<BYTE*>(pdmOut) + sizeof(DEVMODEW);
    for (WORD i = 0; i < kExtra; ++i) extra[i] = static_cast<BYTE>(i * 13 + 1);
    *pcbNeeded = size;
    return TRUE;
}
