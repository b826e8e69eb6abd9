// The renderer's output path: rendered bytes go to the front end's write
// callback or, without one, into the spool-record stream as data records.
// Every write reports whether the bytes were taken.
#include <cstring>

#include "pcl5e/pcl5api.h"

namespace {

// Largest payload of one data record (the writer assembles records in a
// 32,768-byte buffer behind a 4-byte header).
constexpr DWORD kMaxDataPayload = 32764;

}  // namespace

BOOL ExpWritePrinter(PCL5PDEV* pdev, const void* pv, DWORD cb) {
    if (!pdev || !pdev->pGSRD) return FALSE;
    if (cb == 0) return TRUE;
    if (!pv) return FALSE;
    const BYTE* pb = static_cast<const BYTE*>(pv);
    while (cb) {
        DWORD piece = cb < kMaxDataPayload ? cb : kMaxDataPayload;
        FINCTRL_DATA arg = {pdev->pGSRD, pb, piece, 0};
        if (!Finisher_Control(SR_DATA, &arg)) return FALSE;
        pb += piece;
        cb -= piece;
    }
    return TRUE;
}

BOOL WritePrinter(PCL5PDEV* pdev, const void* pv, DWORD cb) {
    if (!pdev) return FALSE;
    if (cb == 0) return TRUE;
    if (!pv) return FALSE;
    if (pdev->devext.pfnWrite) {
        const BYTE* pb = static_cast<const BYTE*>(pv);
        while (cb) {
            DWORD piece = cb < 0x40000000u ? cb : 0x40000000u;
            if (!pdev->devext.pfnWrite(pdev->pFrontPdev, pb, static_cast<LONG>(piece))) return FALSE;
            pb += piece;
            cb -= piece;
        }
        return TRUE;
    }
    return ExpWritePrinter(pdev, pv, cb);
}

BOOL pcl_write(PCL5PDEV* pdev, const char* psz) {
    if (!psz) return FALSE;
    return WritePrinter(pdev, psz, static_cast<DWORD>(std::strlen(psz)));
}

BOOL FlushSpoolBuf(PCL5PDEV* pdev) {
    if (!pdev) return FALSE;
    if (pdev->devext.pfnFlush) return pdev->devext.pfnFlush(pdev->pFrontPdev) ? TRUE : FALSE;
    return TRUE;
}
