// The 2000/XP side of the renderers' run-time seam (renderfw/runtime.h): the
// spooler's driver information. The kernel builds leave this file out.
#include "renderfw/runtime.h"

#include "renderfw/renderfw.h"

DWORD HV_GetDeviceFileInfo(HDEV, HANDLE hPrinter, PVOID pBuffer, DWORD cbBuffer, DWORD dwType) {
    return HV_GetPrinterInfo(hPrinter, pBuffer, cbBuffer, dwType);
}
