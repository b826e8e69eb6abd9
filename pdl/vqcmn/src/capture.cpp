// The output router and the capture of output: the two 1,024,000-byte
// capture buffers (page capture and fax capture), the capture and fax files,
// and the whole-file sends to the renderer's raw-write service.
//
// A write that fails, or output that cannot be kept, marks the job's output
// as lost (JOBDATA 28304); DrvSendPage and DrvEndDoc then fail the job.
#include <cstring>

#include "rx/winbase.h"
#include "vqcmn/frontend.h"
#include "vqcmn/pageprog.h"

namespace {

// Copies a zero-terminated wide text out of a fixed field.
void vCopyField(WCHAR* pDst, const WCHAR* pField, size_t cchField) {
    // pDst needs cchField + 1 units. A field filled to its last character has no terminator of its
    // own, so the zero added after the copy is what ends the text.
    std::memcpy(pDst, pField, cchField * sizeof(WCHAR));
    pDst[cchField] = 0;
}

size_t cchLen(const WCHAR* p) {
    size_t n = 0;
    while (p[n]) ++n;
    return n;
}

// Sends bytes through the raw-write callback, 16,384 bytes at a time.
BOOL bSendPieces(FRONTPDEV* pfp, const BYTE* pb, DWORD cb) {
    // A failed piece does not stop the loop: the later pieces are still sent and the fault is
    // marked once at the end. For example, 40,000 bytes go out as 16,384, 16,384 and 7,232.
    BOOL bOk = TRUE;
    while (cb) {
        DWORD n = cb < CAPTURE_SEND_PIECE ? cb : CAPTURE_SEND_PIECE;
        if (!bCbRawWrite(pfp, pb, n)) bOk = FALSE;
        pb += n;
        cb -= n;
    }
    if (!bOk) vSetOutputFault(pfp);
    return bOk;
}

BYTE* pCaptureBuffer(FRONTPDEV* pfp) { return static_cast<BYTE*>(pvFromHandle(pfp->job.hCaptureBuffer)); }
BYTE* pFaxBuffer(FRONTPDEV* pfp) { return static_cast<BYTE*>(pvFromHandle(pfp->job.hFaxBuffer)); }

// Directory + name into pOut (each part at most 260 characters); FALSE when
// either part is empty.
BOOL bJoinFaxPath(WCHAR* pOut, const WCHAR* pDir, const WCHAR* pName) {
    // No separator is put between the parts, so the directory must already end in one. The longest
    // result is 260 + 260 characters and the zero, 521 units, which fits the callers' 522.
    size_t nd = cchLen(pDir), nn = cchLen(pName);
    if (!nd || !nn) return FALSE;
    if (nd > 260) nd = 260;
    if (nn > 260) nn = 260;
    std::memcpy(pOut, pDir, nd * sizeof(WCHAR));
    std::memcpy(pOut + nd, pName, nn * sizeof(WCHAR));
    pOut[nd + nn] = 0;
    return TRUE;
}

}  // namespace

// ---- output fault -------------------------------------------------------------------------

void vSetOutputFault(FRONTPDEV* pfp) {
    // A refused job stays refused: that is why its output went.
    if (!pfp || pfp->job.dwOutputFault == OUTPUT_FAULT_REFUSED) return;
    // Only the first loss records the error code; later ones keep it, so the job reports the
    // original cause.
    if (pfp->job.dwOutputFault == 0) pfp->job.dwOutputError = GetLastError();
    pfp->job.dwOutputFault = OUTPUT_FAULT_LOST;
}

BOOL bOutputFault(const FRONTPDEV* pfp) { return pfp && pfp->job.dwOutputFault != 0; }

void vRefuseJob(FRONTPDEV* pfp) {
    // Overrides an earlier loss, and vSetOutputFault never turns it back.
    if (pfp) pfp->job.dwOutputFault = OUTPUT_FAULT_REFUSED;
}

BOOL bJobRefused(const FRONTPDEV* pfp) { return pfp && pfp->job.dwOutputFault == OUTPUT_FAULT_REFUSED; }

DWORD dwRefusalError(const FRONTPDEV* pfp) { return bJobRefused(pfp) ? ERROR_CANTREAD : 0; }

DWORD dwOutputFaultError(const FRONTPDEV* pfp) {
    // Refusal is tested first because it has a fixed error code, while dwOutputError is only
    // filled in when output is lost.
    if (bJobRefused(pfp)) return dwRefusalError(pfp);
    return bOutputFault(pfp) ? pfp->job.dwOutputError : 0;
}

// ---- routing ----------------------------------------------------------------------------

void RouteOutput(FRONTPDEV* pfp, const BYTE* pb, DWORD cb) {
    if (!pfp || !pb || !cb) return;
    JOBDATA* pj = &pfp->job;
    // The order of the tests decides where bytes go: dropped, page capture, fax capture, capture
    // group, then the renderer. A refused job stops here, but one marked as lost keeps writing.
    if (pj->bDropOutput == 1 || pj->dwOutputFault == OUTPUT_FAULT_REFUSED) return;
    if (bIsFaxOutput(pfp) && pj->dwRecipientCount == 0) return;
    // Page capture comes before the fax and divert tests, so it also takes the bytes of jobs that
    // would match those.
    if (pj->bPageCapture) {
        vCaptureBytes(pfp, pb, cb);
        return;
    }
    if (bIsFaxWithCover(pfp) && pj->dwRecipientCount != 0) {
        vCaptureFaxBytes(pfp, pb, cb);
        return;
    }
    if (pj->dwDivert == 1) {
        if (!bAppendCapture(pfp, pb, cb)) vSetOutputFault(pfp);
        return;
    }
    // The result is not needed, since bSendPieces marks the fault itself.
    bSendPieces(pfp, pb, cb);
}

// ---- first capture buffer -------------------------------------------------------------------

void vAllocCaptureBuffer(FRONTPDEV* pfp) {
    if (!pfp) return;
    // A buffer already held is not released here, so vFreeCaptureBuffer has to run first. If the
    // allocation fails the handle stays 0, and the loss is marked at the first flush that has
    // bytes counted.
    pfp->job.hCaptureBuffer = 0;
    pfp->job.cbCaptureBuffer = 0;
    void* pv = pvFrontAlloc(CAPTURE_BUFFER_SIZE);
    if (pv) pfp->job.hCaptureBuffer = dwToHandle(pv);
}

void vFreeCaptureBuffer(FRONTPDEV* pfp) {
    if (!pfp) return;
    void* pv = pvFromHandle(pfp->job.hCaptureBuffer);
    if (pv) {
        // The handle is released before the memory, so that it never refers to a freed block.
        RxReleaseHandle(pfp->job.hCaptureBuffer);
        vFrontFree(pv);
    }
    pfp->job.hCaptureBuffer = 0;
    pfp->job.cbCaptureBuffer = 0;
}

void vCaptureBytes(FRONTPDEV* pfp, const BYTE* pb, DWORD cb) {
    if (!pfp || !pb) return;
    while (cb) {
        // A full buffer is flushed only when more bytes arrive. The flush sets the count to 0,
        // which guarantees room and keeps the loop moving. With 1,023,000 bytes held and 5,000
        // coming in, 1,000 fill the buffer, it is flushed, and 4,000 start it again.
        if (pfp->job.cbCaptureBuffer > CAPTURE_BUFFER_SIZE - 1) vFlushCaptureBuffer(pfp);
        DWORD n = CAPTURE_BUFFER_SIZE - pfp->job.cbCaptureBuffer;
        if (n > cb) n = cb;
        BYTE* pBuf = pCaptureBuffer(pfp);
        if (pBuf) std::memcpy(pBuf + pfp->job.cbCaptureBuffer, pb, n);
        // Counted even without a buffer, so that the flush sees a nonzero count and marks the
        // output as lost.
        pfp->job.cbCaptureBuffer += n;
        pb += n;
        cb -= n;
    }
}

void vFlushCaptureBuffer(FRONTPDEV* pfp) {
    if (!pfp) return;
    JOBDATA* pj = &pfp->job;
    DWORD n = pj->cbCaptureBuffer;
    if (!n) return;
    BYTE* pBuf = pCaptureBuffer(pfp);
    if (!pBuf) {
        // The buffer could not be allocated: the counted bytes are lost.
        pj->cbCaptureBuffer = 0;
        vSetOutputFault(pfp);
        return;
    }
    if (n > CAPTURE_BUFFER_SIZE) n = CAPTURE_BUFFER_SIZE;
    if (pj->bCaptureToFile == 1) {
        WCHAR szPath[261];
        vCopyField(szPath, pj->szCapturePath, 260);
        if (szPath[0]) {
            // cbCaptureFile tells bWriteCaptureFile whether to create or append, so the updated
            // value has to be stored back for the next flush.
            DWORD dwCounter = pj->cbCaptureFile;
            if (!bWriteCaptureFile(szPath, pBuf, n, &dwCounter)) vSetOutputFault(pfp);
            pj->cbCaptureFile = dwCounter;
        }
    } else {
        bSendPieces(pfp, pBuf, n);
    }
    pj->cbCaptureBuffer = 0;
}

// ---- fax capture -----------------------------------------------------------------------------

void vFreeFaxCapture(FRONTPDEV* pfp) {
    if (!pfp) return;
    void* pv = pvFromHandle(pfp->job.hFaxBuffer);
    if (pv) {
        RxReleaseHandle(pfp->job.hFaxBuffer);
        vFrontFree(pv);
    }
    pfp->job.hFaxBuffer = 0;
    pfp->job.cbFaxBuffer = 0;
}

void vCaptureFaxBytes(FRONTPDEV* pfp, const BYTE* pb, DWORD cb) {
    if (!pfp || !pb) return;
    while (cb) {
        if (pfp->job.cbFaxBuffer > CAPTURE_BUFFER_SIZE - 1) vFlushFaxCapture(pfp);
        DWORD n = CAPTURE_BUFFER_SIZE - pfp->job.cbFaxBuffer;
        if (n > cb) n = cb;
        BYTE* pBuf = pFaxBuffer(pfp);
        if (pBuf) std::memcpy(pBuf + pfp->job.cbFaxBuffer, pb, n);
        pfp->job.cbFaxBuffer += n;
        pb += n;
        cb -= n;
    }
}

void vFlushFaxCapture(FRONTPDEV* pfp) {
    if (!pfp) return;
    JOBDATA* pj = &pfp->job;
    DWORD n = pj->cbFaxBuffer;
    if (!n) return;
    BYTE* pBuf = pFaxBuffer(pfp);
    // Cleared before the checks, so every return below leaves the buffer empty and
    // vCaptureFaxBytes finds room again.
    pj->cbFaxBuffer = 0;
    if (!pBuf) {
        vSetOutputFault(pfp);
        return;
    }
    if (n > CAPTURE_BUFFER_SIZE) n = CAPTURE_BUFFER_SIZE;
    WCHAR szDir[261], szCommon[31], szName[31], szPath[522];
    vCopyField(szDir, pj->szFaxTempDir, 260);
    vCopyField(szCommon, pj->szFaxCommonName, 30);
    BOOL bPath = FALSE;
    // Mode 1 writes to the file named by dwFaxFileIndex, which must stay below the 100 name slots;
    // mode 2 writes to the common file.
    if (pj->bFaxCaptureMode == 1) {
        if (szDir[0] && szCommon[0] && pj->dwFaxFileIndex < 100) {
            vCopyField(szName, pj->aszFaxFileNames[pj->dwFaxFileIndex], 30);
            bPath = bJoinFaxPath(szPath, szDir, szName);
        }
    } else if (pj->bFaxCaptureMode == 2) {
        bPath = bJoinFaxPath(szPath, szDir, szCommon);
    } else {
        return;   // no fax file in this mode: discarded
    }
    if (!bPath) {
        vSetOutputFault(pfp);
        return;
    }
    DWORD dwCounter = pj->cbFaxFile;
    if (!bWriteCaptureFile(szPath, pBuf, n, &dwCounter)) vSetOutputFault(pfp);
    pj->cbFaxFile = dwCounter;
}

// ---- files ----------------------------------------------------------------------------------

BOOL bWriteCaptureFile(LPCWSTR pPath, const void* pv, DWORD cb, DWORD* pdwCounter) {
    DWORD dwCounter = pdwCounter ? *pdwCounter : 0;
    // A count of 0 means the first write, which creates or empties the file; later writes append.
    // Writing 1,024,000 and then 500 bytes creates, appends and leaves 1,024,500. A failure leaves
    // the count alone, so a failed first write is followed by another create.
    BOOL bOk = dwCounter == 0 ? bCreateAndWrite(pPath, pv, cb) : bAppendToFile(pPath, pv, cb);
    if (bOk && pdwCounter) *pdwCounter = dwCounter + cb;
    return bOk;
}

BOOL bSendFileRaw(FRONTPDEV* pfp, LPCWSTR pPath) {
    if (!pfp) return FALSE;
    BYTE* pb = nullptr;
    DWORD cb = 0;
    if (!bReadWholeFile(pPath, &pb, &cb)) return FALSE;
    // An empty file counts as not sent, but its buffer may still exist and has to be released.
    if (!cb) {
        vFreeWholeFile(pb);
        return FALSE;
    }
    BOOL bOk = bSendPieces(pfp, pb, cb);
    vFreeWholeFile(pb);
    return bOk;
}

BOOL bSendIncludeFile(FRONTPDEV* pfp) {
    if (!pfp) return FALSE;
    JOBDATA* pj = &pfp->job;
    // A nonzero count is the sign that a capture file was written and is waiting to be sent.
    if (pj->cbCaptureFile != 0) {
        WCHAR szPath[261];
        vCopyField(szPath, pj->szCapturePath, 260);
        // The capture file holds a page of this job: not sending it loses the page.
        if (szPath[0] && !bSendFileRaw(pfp, szPath)) vSetOutputFault(pfp);
        // Reset whether or not the send worked, so that the next capture starts the file afresh
        // instead of appending to this page.
        pj->cbCaptureFile = 0;
    }
    return TRUE;
}

BOOL bSendFaxFiles(FRONTPDEV* pfp) {
    if (!pfp) return FALSE;
    JOBDATA* pj = &pfp->job;
    if (pj->dwRecipientCount == 0 || pj->dwFax2600 == 0 || pj->dwFaxFileCount == 0) return FALSE;
    // These steps must keep their order. vFlushFaxCapture chooses its file by bFaxCaptureMode, so
    // setting the mode to 0 earlier would discard the remaining bytes, and the files must be
    // complete before they are read below.
    vStreamFlush(pfp);
    vFlushFaxCapture(pfp);
    pj->cbFaxFile = 0;
    pj->bFaxCaptureMode = 0;
    WCHAR szDir[261], szCommon[31], szName[31], szPath[522];
    vCopyField(szDir, pj->szFaxTempDir, 260);
    vCopyField(szCommon, pj->szFaxCommonName, 30);
    DWORD c = pj->dwFaxFileCount < 100 ? pj->dwFaxFileCount : 100;
    for (DWORD i = 0; i < c; ++i) {
        vCopyField(szName, pj->aszFaxFileNames[i], 30);
        // A name without a file is skipped; a failed send marks the fault itself.
        if (bJoinFaxPath(szPath, szDir, szName)) bSendFileRaw(pfp, szPath);
        // The common file follows every named file, so it is sent once per entry: with two names
        // the order is first, common, second, common.
        if (bJoinFaxPath(szPath, szDir, szCommon)) bSendFileRaw(pfp, szPath);
    }
    return TRUE;
}
