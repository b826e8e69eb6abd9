// Printer data and output of a driver through the spooler. The output of
// an NT 4.0 kernel-mode driver goes through the companion of the renderer
// image that writes it: at its first write on the printer handle the engine
// finds the calling image and has the spooler route the handle through that
// image's companion.
#include <atomic>
#include <map>
#include <mutex>

#include "objects.h"
#include "rx/winbase.h"
#include "rx/handles.h"
#include "rx/winspool.h"
#include "rx/wstr.h"

namespace {

struct KernelPrinters {
    std::mutex mutex;
    std::map<HANDLE, bool> routed;  // handle -> its output goes through a companion
    std::atomic<int> unrouted{0};   // handles still without a route
};
KernelPrinters& Kernel() {
    static KernelPrinters* k = new KernelPrinters;
    return *k;
}

// Routes a kernel printer's handle through the companion of the image that
// writes, when the handle has no route yet and that image has a companion.
void RouteKernelOutput(HANDLE hPrinter, const void* caller) {
    if (Kernel().unrouted.load(std::memory_order_acquire) == 0) return;
    {
        KernelPrinters& k = Kernel();
        std::lock_guard<std::mutex> lock(k.mutex);
        auto it = k.routed.find(hPrinter);
        if (it == k.routed.end() || it->second) return;
    }
    std::u16string image = rx::gdi::ImageFileOf(caller);
    if (!image.empty()) rx::gdi::RouteKernelPrinter(hPrinter, image);
}

}  // namespace

namespace rx::gdi {

void RememberKernelPrinter(HANDLE hPrinter) {
    KernelPrinters& k = Kernel();
    std::lock_guard<std::mutex> lock(k.mutex);
    if (k.routed.emplace(hPrinter, false).second) ++k.unrouted;
}

bool RouteKernelPrinter(HANDLE hPrinter, const std::u16string& image) {
    DWORD err = GetLastError();
    bool routed = RxRouteThroughCompanion(hPrinter, image.c_str());
    SetLastError(err);
    if (!routed) return false;
    KernelPrinters& k = Kernel();
    std::lock_guard<std::mutex> lock(k.mutex);
    if (auto it = k.routed.find(hPrinter); it != k.routed.end() && !it->second) {
        it->second = true;
        --k.unrouted;
    }
    return true;
}

void ForgetKernelPrinter(HANDLE hPrinter) {
    KernelPrinters& k = Kernel();
    std::lock_guard<std::mutex> lock(k.mutex);
    auto it = k.routed.find(hPrinter);
    if (it == k.routed.end()) return;
    if (!it->second) --k.unrouted;
    k.routed.erase(it);
}

}  // namespace rx::gdi

DWORD RxEngHandleFromPointer(void* p) { return RxHandleFromPointer(p); }
void* RxEngPointerFromHandle(DWORD h) { return RxPointerFromHandle(h); }
void RxEngReleaseHandle(DWORD h) { RxReleaseHandle(h); }

DWORD EngGetPrinterData(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                        LPDWORD pcbNeeded) {
    return GetPrinterDataW(hPrinter, pValueName, pType, pData, nSize, pcbNeeded);
}

BOOL EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
    RouteKernelOutput(hPrinter, __builtin_extract_return_addr(__builtin_return_address(0)));
    return WritePrinter(hPrinter, pBuf, cbBuf, pcWritten);
}

BOOL EngGetPrinter(HANDLE hPrinter, DWORD dwLevel, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
    return GetPrinterW(hPrinter, dwLevel, pPrinter, cbBuf, pcbNeeded);
}
