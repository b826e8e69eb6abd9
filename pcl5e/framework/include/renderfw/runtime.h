// The run-time services both renderers take from the image they are built
// into: a seam the renderer framework declares and each build supplies.
//
// The 2000/XP renderers (RUVA5G2, RUVAXG2) ask the spooler and the Win32
// platform (framework/src/runtime.cpp); the NT 4.0 kernel renderers
// (RUVA5G1, RUVAXG1) ask the engine (nt4/rendfile, whose kernel build of the
// framework leaves runtime.cpp out). Memory, files and the INI reader reach
// the kernel builds as Win32 calls of the shared sources that nt4/kcompat.h
// renames to their engine forms; what only the PCL XL kernel build calls is
// pclxl/xlruntime.h.
#pragma once

#include "rx/winddi.h"
#include "rx/wintypes.h"

// The driver-file query for a device (the PI_ types and PIR_ results of
// renderfw/renderfw.h): the 2000/XP renderers ask HV_GetPrinterInfo of the
// printer (the spooler's driver information, hdev unused); the kernel
// renderers ask HV_GetPrinterInfo32ZT (the engine's names of the device's
// files, which serves types 1, 3 to 7 and 10 to 13).
DWORD HV_GetDeviceFileInfo(HDEV hdev, HANDLE hPrinter, PVOID pBuffer, DWORD cbBuffer, DWORD dwType);
