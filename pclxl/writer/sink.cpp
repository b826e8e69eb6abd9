// The byte sink, the array writers and the raw-write service.
#include "pcl5e/finctrl.h"
#include "rx/winbase.h"
#include "xlpiece.h"

namespace {

// Largest piece one call of the front's write callback carries.
constexpr ULONG kCallbackPiece = 0xFFFF;
// Elements converted per write by the 16-bit array writers.
constexpr ULONG kArrayChunk = 256;

void vFail(XLPDEV* pdev, ULONG ulCode) { XlSetOutputFault(pdev, ulCode); }

// Writes the four-byte array head: the tag, the uint16 type byte and the count, low byte first. A
// count of 300 ends in 2C 01.
BOOL bArrayHead(XLPDEV* pdev, BYTE bTag, USHORT count) {
    BYTE ab[4] = {bTag, PXLT_UINT16, static_cast<BYTE>(count), static_cast<BYTE>(count >> 8)};
    return WriteSpool(pdev, ab, sizeof(ab));
}

// 16-bit elements, low byte first, in chunks.
template <typename T>
BOOL bArrayBody16(XLPDEV* pdev, const T* p, USHORT count) {
    BYTE ab[kArrayChunk * 2];
    // A count of 600 goes out as 256, 256 and 88 elements. A count of 0 writes nothing and still
    // returns TRUE, so a null pointer is not read.
    for (ULONG i = 0; i < count;) {
        ULONG n = count - i < kArrayChunk ? count - i : kArrayChunk;
        for (ULONG k = 0; k < n; ++k) {
            auto v = static_cast<USHORT>(p[i + k]);
            ab[2 * k] = static_cast<BYTE>(v);
            ab[2 * k + 1] = static_cast<BYTE>(v >> 8);
        }
        if (!WriteSpool(pdev, ab, n * 2)) return FALSE;
        i += n;
    }
    return TRUE;
}

}  // namespace

void XlSetOutputFault(XLPDEV* pdev, ULONG ulCode) {
    // The first fault is kept together with the Win32 error of that moment. Later failures change
    // neither, so bXlOutputKept reports the original cause.
    if (!pdev || pdev->ulOutputFault) return;
    pdev->ulOutputFault = ulCode;
    pdev->dwOutputError = GetLastError();
}

BOOL bXlOutputKept(const XLPDEV* pdev) {
    if (!bXlOutputFailed(pdev)) return TRUE;
    if (pdev->dwOutputError != ERROR_SUCCESS) SetLastError(pdev->dwOutputError);
    return FALSE;
}

BOOL WriteSpool(XLPDEV* pdev, const void* pv, ULONG cb) {
    if (!pdev || (cb && !pv)) return FALSE;
    // Counted before the fault and callback checks, so the total holds the bytes asked for, even
    // when none are delivered.
    pdev->ulByteTotal += cb;
    if (pdev->ulOutputFault) return FALSE;
    PFN_CbWrite pfn = pdev->core.cb.pfnWrite;
    if (!pfn) return TRUE;
    const BYTE* pb = static_cast<const BYTE*>(pv);
    // The test at the end lets a zero-length write reach the callback once, with length 0. A write
    // of 70000 bytes goes out as 65535 and then 4465.
    do {
        ULONG piece = cb < kCallbackPiece ? cb : kCallbackPiece;
        if (!pfn(pdev->pFrontPdev, pb, static_cast<LONG>(piece))) {
            vFail(pdev, XLF_CALLBACK);
            return FALSE;
        }
        pb += piece;
        cb -= piece;
    } while (cb);
    return TRUE;
}

BOOL WriteSpoolData(XLPDEV* pdev, const void* pv, ULONG cb) { return WriteSpool(pdev, pv, cb); }

BOOL AttrUByteArray(XLPDEV* pdev, const BYTE* pb, USHORT count) {
    if (count && !pb) return FALSE;
    if (!bArrayHead(pdev, PXLT_UBYTE_ARRAY, count)) return FALSE;
    // An empty array ends after its head; passing 0 on to WriteSpool would cost one more callback
    // without bytes.
    return count ? WriteSpool(pdev, pb, count) : TRUE;
}

BOOL AttrUInt16Array(XLPDEV* pdev, const USHORT* pus, USHORT count) {
    if (count && !pus) return FALSE;
    return bArrayHead(pdev, PXLT_UINT16_ARRAY, count) && bArrayBody16(pdev, pus, count);
}

BOOL AttrInt16Array(XLPDEV* pdev, const SHORT* ps, USHORT count, BYTE bTag) {
    if (count && !ps) return FALSE;
    if (bTag != PXLT_UINT16_ARRAY && bTag != PXLT_SINT16_ARRAY) return FALSE;
    return bArrayHead(pdev, bTag, count) && bArrayBody16(pdev, ps, count);
}

BOOL AttrSInt16ToByteArray(XLPDEV* pdev, const SHORT* ps, USHORT count) {
    if (count && !ps) return FALSE;
    if (!bArrayHead(pdev, PXLT_UBYTE_ARRAY, count)) return FALSE;
    BYTE ab[kArrayChunk];
    for (ULONG i = 0; i < count;) {
        ULONG n = count - i < kArrayChunk ? count - i : kArrayChunk;
        // Only the low byte is kept: 300 (0x012C) becomes 2C.
        for (ULONG k = 0; k < n; ++k) ab[k] = static_cast<BYTE>(ps[i + k]);
        if (!WriteSpool(pdev, ab, n)) return FALSE;
        i += n;
    }
    return TRUE;
}

// Goes straight to Finisher_Control instead of through WriteSpool, so these bytes are not added to
// ulByteTotal. A failure still sets the same sticky fault, which makes later WriteSpool calls
// return FALSE.
BOOL XL__WritePrinter(DHPDEV dhpdev, const void* pv, USHORT cb) {
    auto* pdev = static_cast<XLPDEV*>(dhpdev);
    if (!bValidateXlPDEV(pdev)) return FALSE;
    if (cb == 0) return TRUE;
    if (!pv) return FALSE;
    FINCTRL_DATA arg = {pdev->hSpool, pv, cb, 0};
    INT iType = pdev->bPageStoreState >= 32 ? SR_SUBDATA : SR_DATA;
    if (!Finisher_Control(iType, &arg)) {
        vFail(pdev, XLF_RAWWRITE);
        return FALSE;
    }
    return TRUE;
}
