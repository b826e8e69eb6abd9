// The small kernel image pair of the kernel-role tests: RXKGFX.DLL (a
// graphics image) and RXKREND.DLL (its renderer image).
#pragma once

#include <string>

#include "pcl5e/spoolrec.h"
#include "rx/winddi.h"

// What the graphics image saw.
struct RxkGfxState {
    ULONG engineVersion = 0;
    std::u16string dataFile, driverName;  // EngGetPrinterDataFileName, EngGetDriverName
    int gradientCalls = 0;
};
using PFN_RxkGfxState = RxkGfxState* (*)();

// RxkRecord(printer, type, payload, bytes): one whole record through
// EngWritePrinter (SR_OPEN: the payload is the record after its header).
using PFN_RxkRecord = BOOL (*)(HANDLE, BYTE, const void*, DWORD);
