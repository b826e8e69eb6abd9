// Whole-file access of the NT 4.0 graphics image over the engine's module
// services (no file calls exist in kernel mode).
#include <cstring>

#include "nt4/frontnt4.h"
#include "rx/winddi.h"

namespace rx::nt4 {

namespace {

// The failure message of a read, as the image reports it.
void vReadFailed(int line, const char* what) { vDebugPrintNt4("%s (%d): %s failed.\n", "rvfaxnt", line, what); }

}  // namespace

// Both results are cleared first, so a failure leaves a null buffer and size 0. A null ppBuffer
// asks for the size alone.
BOOL bReadFileNt4(LPCWSTR path, PVOID* ppBuffer, DWORD* pcbSize) {
    if (ppBuffer) *ppBuffer = nullptr;
    if (!pcbSize) return FALSE;
    *pcbSize = 0;
    HANDLE module = EngLoadModule(const_cast<LPWSTR>(path));
    if (!module) {
        // The number is fixed message text, not a position in this source, so it must not follow
        // edits here.
        vReadFailed(445, "EngLoadModule");
        return FALSE;
    }
    ULONG size = 0;
    const void* view = EngMapModule(module, &size);
    if (!view) {
        vReadFailed(451, "EngMapModule");
        EngFreeModule(module);
        return FALSE;
    }
    if (size != 0) {
        void* buffer = EngAllocMem(0, size, kPoolTagDhvd);
        if (!buffer) {
            EngFreeModule(module);
            return FALSE;
        }
        // The view belongs to the module, so the bytes are copied out before the module is freed.
        std::memcpy(buffer, view, size);
        *pcbSize = size;
        if (ppBuffer)
            *ppBuffer = buffer;
        else
            EngFreeMem(buffer);
    }
    EngFreeModule(module);
    return TRUE;
}

BOOL bWriteFileNt4(LPCWSTR path, const void* pBytes, DWORD cb) {
    if (!path || !pBytes || cb == 0) return FALSE;
    HANDLE module = EngLoadModuleForWrite(const_cast<LPWSTR>(path), cb);
    if (!module) return FALSE;
    ULONG size = 0;
    void* view = EngMapModule(module, &size);
    // The size is compared before anything is copied: 10 bytes for a file whose view has 25 fail
    // and leave its contents alone.
    BOOL ok = view && size != 0 && size == cb;
    if (ok) std::memcpy(view, pBytes, cb);
    EngFreeModule(module);
    return ok;
}

// Reads the old contents, joins both parts in a new block and writes the whole file again, so it
// needs memory for both at once.
BOOL bAppendFileNt4(LPCWSTR path, const void* pBytes, DWORD cb) {
    if (!path || !pBytes) return FALSE;
    PVOID old = nullptr;
    DWORD cbOld = 0;
    if (!bReadFileNt4(path, &old, &cbOld)) return FALSE;
    if (cbOld == 0) return FALSE;  // an empty file cannot be appended to
    // Keeps the sum within a DWORD: with cbOld 0xFFFFFFF0 at most 0x0F more fit, and 0x20 would
    // wrap to a block of 0x10 bytes.
    if (cb > 0xFFFFFFFFu - cbOld) {
        EngFreeMem(old);
        return FALSE;
    }
    auto* whole = static_cast<BYTE*>(EngAllocMem(0, cbOld + cb, kPoolTagDhvd));
    if (!whole) {
        EngFreeMem(old);
        return FALSE;
    }
    std::memcpy(whole, old, cbOld);
    EngFreeMem(old);
    if (cb) std::memcpy(whole + cbOld, pBytes, cb);
    BOOL ok = bWriteFileNt4(path, whole, cbOld + cb);
    EngFreeMem(whole);
    return ok;
}

}  // namespace rx::nt4
