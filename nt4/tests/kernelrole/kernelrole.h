// The small kernel image pair of the kernel-role tests: RXKGFX.DLL (a
// graphics image) and RXKREND.DLL (its renderer image).
#pragma once

#include <string>
#include <vector>

#include "pcl5e/spoolrec.h"
#include "rx/winddi.h"

// What the graphics image saw.
struct RxkGfxState {
    ULONG engineVersion = 0;
    std::u16string dataFile, driverName;  // EngGetPrinterDataFileName, EngGetDriverName
    int gradientCalls = 0;
    struct EscapeCall {
        ULONG code, cbIn, cbOut;
    };
    std::vector<EscapeCall> escapes;  // DrvEscape calls
    DWORD rendererKind = 0;           // the answer to 0x7FFF0001 (0: PCL XL)
    bool answerSettings = true;       // 0x7FFFFFF7 answers its 488 bytes
    int hostFlag = -1, hostFlagValid = -1;  // bytes 178 and 179 of 0x7FFFFFF6
};
using PFN_RxkGfxState = RxkGfxState* (*)();

// RxkRecord(printer, type, payload, bytes): one whole record through
// EngWritePrinter (SR_OPEN: the payload is the record after its header).
using PFN_RxkRecord = BOOL (*)(HANDLE, BYTE, const void*, DWORD);
