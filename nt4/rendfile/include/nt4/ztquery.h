// The driver-file query of the NT 4.0 kernel renderers (HV_GetPrinterInfo32ZT)
// over what the engine answers for the device and its printer.
#pragma once

#include <functional>
#include <string>

#include "rx/winddi.h"
#include "rx/wintypes.h"

namespace rx::nt4 {

// Result codes of the query.
enum : DWORD {
    kZtOk = 0,
    kZtBadArgument = 1,
    kZtUnsupported = 2,
    kZtTooSmall = 3,
    kZtNotFound = 4,
    kZtFailed = 5,
};

// What the query reads: EngGetDriverName, EngGetPrinterDataFileName, the
// driver name of EngGetPrinter level 2 (empty: the call failed), and the
// bytes of a file (false: unreadable).
struct ZtDevice {
    std::u16string driverName;
    std::u16string dataFileName;
    std::u16string printerDriverName;
    std::function<bool(const std::u16string& path, std::string& bytes)> readFile;
};

// The typed query. Types: 1 model name, 3 driver folder, 4/5 INI file name /
// path, 6/7 driver file name / path, 10/11 "UMPD Module" name / path,
// 12/13 "FMRC Module" name / path; any other type answers 2. bufferBytes is
// in bytes; a text is copied only with its terminator.
DWORD GetPrinterInfoZt(const ZtDevice& device, WCHAR* buffer, DWORD bufferBytes, DWORD type);
// The query of a kernel renderer for its device: the engine's driver name
// and printer data file of hdev, the printer's driver name (EngGetPrinter),
// files read through the kernel. 1 when the device, the printer handle, the
// buffer or its size is missing.
DWORD HV_GetPrinterInfo32ZT(HDEV hdev, HANDLE hPrinter, PVOID pBuffer, DWORD cbBuffer, DWORD dwType);

}  // namespace rx::nt4
