// HV_GetPrinterInfo32ZT: the driver-file query of the kernel renderers over
// what the engine answers for their device; it is their side of the
// renderers' run-time seam (renderfw/runtime.h).
#include <string>
#include <vector>

#include "nt4/ztfile.h"
#include "nt4/ztquery.h"
#include "renderfw/runtime.h"
#include "rx/winddi.h"
#include "rx/winspool.h"

namespace rx::nt4 {

DWORD HV_GetPrinterInfo32ZT(HDEV hdev, HANDLE hPrinter, PVOID pBuffer, DWORD cbBuffer, DWORD dwType) {
    // Every answer needs the device and its printer.
    if (!hdev || !hPrinter || !pBuffer || cbBuffer == 0) return kZtBadArgument;
    ZtDevice device;
    if (const WCHAR* p = EngGetDriverName(hdev)) device.driverName = p;
    if (const WCHAR* p = EngGetPrinterDataFileName(hdev)) device.dataFileName = p;
    DWORD cbNeeded = 0;
    EngGetPrinter(hPrinter, 2, nullptr, 0, &cbNeeded);
    if (cbNeeded >= sizeof(PRINTER_INFO_2W)) {
        std::vector<ULONGLONG> info(cbNeeded / sizeof(ULONGLONG) + 1);
        auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
        if (EngGetPrinter(hPrinter, 2, reinterpret_cast<LPBYTE>(pi), cbNeeded, &cbNeeded) && pi->pDriverName)
            device.printerDriverName = pi->pDriverName;
    }
    device.readFile = [](const std::u16string& path, std::string& bytes) { return ZtReadWholeFile(path.c_str(), bytes); };
    return GetPrinterInfoZt(device, static_cast<WCHAR*>(pBuffer), cbBuffer, dwType);
}

}  // namespace rx::nt4

DWORD HV_GetDeviceFileInfo(HDEV hdev, HANDLE hPrinter, PVOID pBuffer, DWORD cbBuffer, DWORD dwType) {
    return rx::nt4::HV_GetPrinterInfo32ZT(hdev, hPrinter, pBuffer, cbBuffer, dwType);
}
