// The front of the spooler-side companions RUVA5F1 and RUVAXF1: the entry
// points through which the spooler hands the spool records that an NT 4.0
// kernel renderer wrote with EngWritePrinter to the record interpreter.
// One source, built into both companions.
#include <cstddef>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "pcl5e/gsrd.h"
#include "pcl5e/spoolrec.h"
#include "rx/winbase.h"

namespace {

HINSTANCE hInst = nullptr;
CRITICAL_SECTION UmpdSection;

// The job contexts that _DrvSplStartDoc handed out and _DrvSplClose has not
// released: a pointer that is not among them is never read.
std::mutex& LiveLock() {
    static std::mutex m;
    return m;
}
std::unordered_set<const void*>& Live() {
    static std::unordered_set<const void*> s;
    return s;
}

bool IsLive(const void* p) {
    std::lock_guard<std::mutex> lock(LiveLock());
    return Live().count(p) != 0;
}

void TRACEDDIENTRY(const WCHAR* name) {
    WCHAR line[60] = {};
    const WCHAR prefix[] = u"Entering umpd: ";
    const WCHAR suffix[] = u"...\n";
    std::size_t n = 0;
    for (const WCHAR* part : {prefix, name, suffix})
        for (std::size_t i = 0; part[i] != 0 && n + 1 < sizeof line / sizeof line[0]; ++i) line[n++] = part[i];
    OutputDebugStringW(line);
}

BOOL HV_DrvSplEndPage(PVOID) { return TRUE; }
void HV_DrvSplAbort(PVOID) {}

PVOID HV_DrvSplClose(PVOID context) {
    if (!context) return nullptr;
    {
        std::lock_guard<std::mutex> lock(LiveLock());
        if (Live().erase(context) == 0) return context;  // not a live context: not read
    }
    HV_DrvSplEndDoc(static_cast<GSRD*>(context));
    return nullptr;
}

// One whole record: the header's length (its low byte, for the records
// longer than 255 bytes) and the payload length make up the byte count.
bool HoldsOneRecord(const BYTE* pb, DWORD cb) {
    if (!pb || cb < sizeof(SPOOLREC)) return false;
    SPOOLREC hdr;
    std::memcpy(&hdr, pb, sizeof hdr);
    if (cb < DWORD(hdr.cbData) + sizeof(SPOOLREC)) return false;
    DWORD headerBytes = cb - hdr.cbData;
    return (headerBytes & 0xFF) == hdr.cbHeader;
}

// Record 10 of an overlay download from a kernel renderer carries the size
// the driver's INI file gives ("OverlaySize"); the renderer has already
// announced that many bytes to the printer (ReadStream), and the record
// answers nothing back across the spooler. A file of another size (or none)
// is refused here, before any of it is sent, so that the renderer fails the
// job instead of the printer reading later operators as overlay data.
bool OverlayFileFits(const BYTE* pb, DWORD cb) {
    if (cb != sizeof(SPOOLREC_FILEOPEN) || pb[0] != SR_FILEOPEN) return true;
    SPOOLREC_FILEOPEN rec;
    std::memcpy(&rec, pb, sizeof rec);
    if (rec.bMode == SRFILE_CAPTURE || rec.cbFile == 0) return true;
    WCHAR path[SR_PATH_CCH];
    std::memcpy(path, pb + offsetof(SPOOLREC_FILEOPEN, wszPath), sizeof path);
    path[SR_PATH_CCH - 1] = 0;
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const DWORD size = GetFileSize(h, nullptr);
    CloseHandle(h);
    return size == rec.cbFile;
}

BOOL DllEntryPoint(HINSTANCE hModule, DWORD reason, LPVOID) {
    TRACEDDIENTRY(u"DllEntryPoint");
    if (reason == DLL_PROCESS_ATTACH) {
        hInst = hModule;
        InitializeCriticalSection(&UmpdSection);
    } else if (reason == DLL_PROCESS_DETACH && hInst) {
        // Nothing enters the section; its lock goes with the library.
        DeleteCriticalSection(&UmpdSection);
        hInst = nullptr;
    }
    return TRUE;
}

}  // namespace

// The platform's loader calls the module entry under this name.
RX_EXPORT BOOL DllInitialize(HINSTANCE hModule, DWORD reason, LPVOID reserved) {
    return DllEntryPoint(hModule, reason, reserved);
}

RX_EXPORT PVOID _DrvSplStartDoc(HANDLE hPrinter, DWORD jobId, PFNSPLSINK writeRoutine) {
    GSRD* context = HV_DrvSplStartDoc(hPrinter, jobId, writeRoutine);
    if (context) {
        std::lock_guard<std::mutex> lock(LiveLock());
        Live().insert(context);
    }
    return context;
}

RX_EXPORT BOOL _DrvSplWritePrinter(PVOID context, PVOID buffer, DWORD cb, LPDWORD written) {
    if (!IsLive(context)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!HoldsOneRecord(static_cast<const BYTE*>(buffer), cb)) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    if (!OverlayFileFits(static_cast<const BYTE*>(buffer), cb)) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    return HV_DrvSplWritePrinter(static_cast<GSRD*>(context), buffer, cb, written);
}

RX_EXPORT BOOL _DrvSplStartPage(PVOID context) {
    TRACEDDIENTRY(u"_DrvSplStartPage");
    return HV_DrvSplEndPage(context);
}

RX_EXPORT BOOL _DrvSplEndPage(PVOID context) {
    TRACEDDIENTRY(u"_DrvSplEndPage");
    return HV_DrvSplEndPage(context);
}

RX_EXPORT BOOL _DrvSplEndDoc(PVOID context) {
    TRACEDDIENTRY(u"_DrvSplEndDoc");
    HV_DrvSplAbort(context);
    return TRUE;
}

RX_EXPORT BOOL _DrvSplAbort(PVOID context) {
    TRACEDDIENTRY(u"_DrvSplAbort");
    HV_DrvSplAbort(context);
    return TRUE;
}

RX_EXPORT PVOID _DrvSplClose(PVOID context) {
    TRACEDDIENTRY(u"_DrvSplClose");
    return HV_DrvSplClose(context);
}
