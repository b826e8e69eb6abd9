// The engine's record of an enabled driver PDEV (HDEV): the driver's
// function table and the capabilities it reported.
#include <cstring>

#include "objects.h"
#include "rx/winbase.h"

namespace rx::gdi {

namespace {
// The map holds each record under its own address, and that address, cast, is the HDEV handed out.
// A handle is therefore looked up here before it is used as a pointer.
Registry<Device, Device>& Devices() {
    static Registry<Device, Device> r;
    return r;
}
}  // namespace

// Zero is skipped when the counter wraps: after 0xFFFFFFFF the first fetch yields 0, so a second
// one takes 1.
ULONG NextUniq() {
    static std::atomic<ULONG> next{1};
    ULONG v = next.fetch_add(1);
    if (v == 0) v = next.fetch_add(1);
    return v;
}

Device* FindDevice(HDEV hdev) { return Devices().find(reinterpret_cast<const void*>(hdev)); }

HDEV CreateDevice(const DRVENABLEDATA& ded) {
    auto dev = std::make_unique<Device>();
    if (ded.pdrvfn) {
        // Copies the table entry by entry, at most 1024 of them. A null table leaves the device
        // without functions.
        for (ULONG i = 0; i < ded.c && i < 1024; ++i) dev->fns.push_back(ded.pdrvfn[i]);
    }
    Device* raw = Devices().add(std::move(dev));
    return reinterpret_cast<HDEV>(raw);
}

BOOL SetDevicePdev(HDEV hdev, DHPDEV dhpdev, const GDIINFO* pgi, const DEVINFO* pdi) {
    Device* dev = FindDevice(hdev);
    if (!dev) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The PDEV handle is replaced on each call, even by null, while the two capability blocks keep
    // their former contents when their pointer is null.
    dev->dhpdev = dhpdev;
    if (pgi) {
        dev->gdiinfo = *pgi;
        // StrokeStyleFrom reads the style steps of gdiinfo only once this is set.
        dev->hasCaps = true;
    }
    if (pdi) dev->devinfo = *pdi;
    return TRUE;
}

BOOL SetDeviceDriverFiles(HDEV hdev, std::u16string_view driverPath, std::u16string_view dataFile) {
    Device* dev = FindDevice(hdev);
    if (!dev) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    dev->driverPath = driverPath;
    dev->dataFile = dataFile;
    return TRUE;
}

void DeleteDevice(HDEV hdev) { Devices().remove(reinterpret_cast<const void*>(hdev)); }

PFN DriverFunction(HDEV hdev, ULONG iFunc) {
    Device* dev = FindDevice(hdev);
    return dev ? dev->find(iFunc) : nullptr;
}

DHPDEV DevicePdev(HDEV hdev) {
    Device* dev = FindDevice(hdev);
    return dev ? dev->dhpdev : nullptr;
}

}  // namespace rx::gdi

using namespace rx::gdi;

LPWSTR EngGetPrinterDataFileName(HDEV hdev) {
    Device* dev = FindDevice(hdev);
    if (!dev || dev->dataFile.empty()) return nullptr;
    // Points into the record's own string, so it lasts until the device is deleted or its file
    // names are set again.
    return dev->dataFile.data();
}

LPWSTR EngGetDriverName(HDEV hdev) {
    Device* dev = FindDevice(hdev);
    if (!dev || dev->driverPath.empty()) return nullptr;
    return dev->driverPath.data();
}
