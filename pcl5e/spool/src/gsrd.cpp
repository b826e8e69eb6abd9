// The spool-record interpreter: the stream context, record checks and
// dispatch, the page store and its writer, files, nested stores and the
// stamp records. The replay orders are in despool.cpp.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "gsrdint.h"
#include "rx/winbase.h"
#include "rx/winspool.h"
#include "settings/formcheck.h"
#if !defined(RX_NT4_KERNEL)
#include "settings/formclaims.h"
#include "settings/formcopies.h"
#endif

// ---- memory and failure ----------------------------------------------------------------

void* pvSplAlloc(size_t cb) { return GlobalAlloc(GPTR, cb); }

void vSplFree(void* pv) {
    if (pv) GlobalFree(pv);
}

void vSplFailJob(GSRD* pGsrd, LONG lCode) {
    if (!pGsrd || pGsrd->lFailure) return;
    pGsrd->lFailure = lCode;
    // A failed write keeps the system's reason (a full disk is named so).
    DWORD dwErr = GetLastError();
    if (lCode == FIN_ERR_WRITE && dwErr != ERROR_SUCCESS && dwErr != ERROR_PRINT_CANCELLED) pGsrd->dwWriteError = dwErr;
    if (pGsrd->hPrinter && pGsrd->dwJobId) {
        SetJobW(pGsrd->hPrinter, pGsrd->dwJobId, 0, nullptr, JOB_CONTROL_CANCEL);
        SetLastError(dwErr);
    }
}

namespace {

BOOL bRefuse(DWORD dwErr) {
    SetLastError(dwErr);
    return FALSE;
}

DWORD dwErrorOf(LONG lCode) {
    switch (lCode) {
    case FIN_ERR_WRITE: return ERROR_WRITE_FAULT;
    case FIN_ERR_MEMORY: return ERROR_NOT_ENOUGH_MEMORY;
    case FIN_ERR_CANCELLED: return ERROR_CANCELLED;
    case FIN_ERR_MALFORMED: return ERROR_INVALID_DATA;
    default: return ERROR_INVALID_PARAMETER;
    }
}

// Why the job failed: a failed write's own reason where the system gave one.
DWORD dwFailureOf(const GSRD* pGsrd) {
    if (pGsrd->lFailure == FIN_ERR_WRITE && pGsrd->dwWriteError) return pGsrd->dwWriteError;
    return dwErrorOf(pGsrd->lFailure);
}

void vCloseFile(HANDLE* ph) {
    if (*ph != INVALID_HANDLE_VALUE && *ph != nullptr) CloseHandle(*ph);
    *ph = INVALID_HANDLE_VALUE;
}

#if !defined(RX_NT4_KERNEL)
// Ends a whole capture with its maker's digest (settings/formcheck.h): the
// SHA-256 digest of every byte written, in a comment of the form's
// language, after them. FALSE when the file could not be read back or the
// comment not written (the capture is then not kept).
BOOL bSealCapture(LPCWSTR pwszNew) {
    HANDLE h = CreateFileW(pwszNew, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return FALSE;
    BYTE* pbBuf = static_cast<BYTE*>(pvSplAlloc(FIN_INCLUDE_PIECE));
    BOOL ok = pbBuf != nullptr;
    rxform::Sha256 sha;
    BYTE abHead[16] = {};
    DWORD cbHead = 0, cbTotal = 0;
    while (ok) {
        DWORD cbRead = 0;
        if (!ReadFile(h, pbBuf, FIN_INCLUDE_PIECE, &cbRead, nullptr)) ok = FALSE;
        if (!ok || cbRead == 0) break;
        if (cbHead < sizeof abHead) {
            const DWORD cb = std::min<DWORD>(cbRead, sizeof abHead - cbHead);
            std::memcpy(abHead + cbHead, pbBuf, cb);
            cbHead += cb;
        }
        sha.Add(pbBuf, cbRead);
        cbTotal += cbRead;
    }
    vSplFree(pbBuf);
    // A capture of no page description of either language (none of the
    // renderers' forms) gets no comment.
    const rxform::FormLanguage language = rxform::LanguageOfForm(abHead, cbHead);
    if (ok && cbTotal > 0 && language != rxform::FormLanguage::Unknown) {
        char hex[65];
        sha.FinishHex(hex);
        BYTE abTrailer[rxform::kFormDigestTrailerMax];
        const DWORD cb = static_cast<DWORD>(rxform::FormDigestTrailer(language, hex, abTrailer));
        DWORD cbDone = 0;
        // The read ended at the end of the file: the comment follows it.
        ok = WriteFile(h, abTrailer, cb, &cbDone, nullptr) && cbDone == cb;
    }
    return CloseHandle(h) && ok;
}
#endif

// Ends the capture of a form: with bKeep, the file written beside its
// place takes the place of the form file, sealed with its digest;
// otherwise (a job that failed, a full disk, a job given up) it goes, and
// the form file that was there stays as it was. FALSE when a capture to
// keep could not take its place (its digest not written, the rename
// refused): the system's reason is the last error then.
BOOL bEndCapture(PAGESTORE* ps, BOOL bKeep) {
    BOOL bOk = TRUE;
    const bool bOpen = ps->hCapture != INVALID_HANDLE_VALUE && ps->hCapture != nullptr;
    BOOL bClosed = bOpen ? CloseHandle(ps->hCapture) : FALSE;
    ps->hCapture = INVALID_HANDLE_VALUE;
    if (bOpen && ps->wszCaptureNew[0]) {
#if defined(RX_NT4_KERNEL)
        // A kernel renderer never captures a file itself: its records go
        // to the spooler's companion.
        (void)bClosed;
        (void)bKeep;
        DeleteFileW(ps->wszCaptureNew);
#else
        BOOL bPlaced = FALSE;
        // Put in place in one step: the form that was there stays whole
        // until the new one takes its name (a run stopped between a
        // removal and a rename would lose both).
        SetLastError(ERROR_SUCCESS);
        if (bKeep && bClosed && bSealCapture(ps->wszCaptureNew)) {
            // The new form is this person's before it takes the path: its
            // digest is kept in their registry beside the ones kept before
            // (the file there now among them), so that whatever stops the
            // job between the two steps, the file at the path is one they
            // hold and their next job may make again. A digest that cannot
            // be kept fails the job, and nothing takes the path.
            char szHex[65] = {};
            const bool bHad = rxform::FormFileDigest(ps->wszCaptureNew, szHex) &&
                              rxform::FormClaimOf(ps->wszCapture, szHex) == rxform::kFormClaimMade;
            LONG lClaim = szHex[0] == 0 ? static_cast<LONG>(ERROR_READ_FAULT) : static_cast<LONG>(ERROR_SUCCESS);
            if (lClaim == ERROR_SUCCESS && !bHad) lClaim = rxform::AddFormClaim(ps->wszCapture, rxform::kFormClaimMade, szHex);
            if (lClaim != ERROR_SUCCESS) {
                SetLastError(static_cast<DWORD>(lClaim));
            } else {
                bPlaced = MoveFileExW(ps->wszCaptureNew, ps->wszCapture,
                                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
                const DWORD dwMove = bPlaced ? ERROR_SUCCESS : GetLastError();
                // The digests of files no longer at the path go; a new one
                // that did not take it goes again.
                if (bPlaced)
                    rxform::KeepOnlyFormClaim(ps->wszCapture, szHex);
                else if (!bHad)
                    rxform::DropFormClaim(ps->wszCapture, szHex);
                SetLastError(dwMove);
            }
        }
        const DWORD dwWhy = GetLastError();
        if (!bPlaced) DeleteFileW(ps->wszCaptureNew);
        // The last writes of a form (its digest) failing fail the job with
        // their reason, as a failed write of its drawing does: the form
        // was not made.
        if (bKeep && !bPlaced) {
            bOk = FALSE;
            SetLastError(dwWhy == ERROR_SUCCESS ? ERROR_WRITE_FAULT : dwWhy);
        }
#endif
    }
    ps->wszCapture[0] = ps->wszCaptureNew[0] = 0;
    return bOk;
}

// A new temporary file "spl....TMP" in the temporary folder, opened for
// reading and writing without sharing.
HANDLE hCreateTempFile(WCHAR* pwszName) {
    WCHAR wszDir[260] = {};
    DWORD cch = GetTempPathW(260, wszDir);
    if (cch == 0 || cch >= 260) return INVALID_HANDLE_VALUE;
    if (!GetTempFileNameW(wszDir, u"spl", 0, pwszName)) {
        pwszName[0] = 0;
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = CreateFileW(pwszName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DeleteFileW(pwszName);
        pwszName[0] = 0;
    }
    return h;
}

BOOL bSeek(HANDLE h, DWORD dwPos) {
    LONG lHigh = 0;
    SetLastError(NO_ERROR);
    DWORD r = SetFilePointer(h, static_cast<LONG>(dwPos), &lHigh, FILE_BEGIN);
    return !(r == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

// Writes all of cb at dwPos; FALSE on any shortfall.
BOOL bWriteAt(HANDLE h, DWORD dwPos, const BYTE* pb, DWORD cb) {
    if (!bSeek(h, dwPos)) return FALSE;
    SetLastError(ERROR_SUCCESS);  // a short write gives no reason of its own
    DWORD cbDone = 0;
    return WriteFile(h, pb, cb, &cbDone, nullptr) && cbDone == cb;
}

BOOL bSectionEmpty(const SECTIONREF& s) { return s.off == 0 && s.cb == 0; }

BOOL bEntryEmpty(const PAGEENTRY* p) {
    return bSectionEmpty(p->secHead) && bSectionEmpty(p->secBody) && bSectionEmpty(p->secTail);
}

// The section that bytes of the current kind are booked to (null: none).
SECTIONREF* pBookedSection(PAGESTORE* ps) {
    PAGEENTRY* pe = ps->pCurrent;
    switch (ps->wCurKind) {
    case SEC_DOCHEAD: return &ps->secDocHead;
    case SEC_DOCTAIL: return &ps->secDocTail;
    case SEC_JOBHEAD: return &ps->secJobHead;
    case SEC_JOBTAIL: return &ps->secJobTail;
    case SEC_PAGEHEAD: return pe ? &pe->secHead : nullptr;
    case SEC_PAGEBODY: return pe ? &pe->secBody : nullptr;
    case SEC_PAGETAIL:
        if (!pe) return nullptr;
        // tail bytes that follow SR_FLUSH belong to the page just closed
        if (ps->wPrevKind == SEC_PAGETAIL && pe->pPrev) return &pe->pPrev->secTail;
        return &pe->secTail;
    default: return nullptr;
    }
}

void vUnlinkEntry(PAGESTORE* ps, PAGEENTRY* pe) {
    if (pe->pPrev) pe->pPrev->pNext = pe->pNext;
    if (pe->pNext) pe->pNext->pPrev = pe->pPrev;
    if (ps->pFirst == pe) ps->pFirst = pe->pNext;
    vSplFree(pe);
}

BOOL bStoredMode(const PAGESTORE* ps) { return ps->bMode != DESPOOL_PASSTHROUGH; }

}  // namespace

// ---- the store's writer ------------------------------------------------------------------

BOOL WriteToFile(HANDLE hFile, LPVOID pv, DWORD cb, LPDWORD pcbWritten) {
    return WriteFile(hFile, pv, cb, pcbWritten, nullptr);
}

LONG lSinkWrite(PAGESTORE* ps, const BYTE* pb, DWORD cb) {
    if (cb == 0) return 0;
    DWORD cbDone = 0;
    PFNSPLSINK pfn = ps->pfnSink;
    if (!pfn) pfn = ::WritePrinter;
    SetLastError(ERROR_SUCCESS);  // a sink that fails without a reason gives none
    if (!pfn(ps->hSink, const_cast<BYTE*>(pb), cb, &cbDone) || cbDone != cb) {
        vSplFailJob(ps->pGsrd, FIN_ERR_WRITE);
        return FIN_ERR_WRITE;
    }
    return static_cast<LONG>(cb);
}

LONG fni_WritePrinter(PAGESTORE* ps, const BYTE* pb, DWORD cb) {
    if (!bStoredMode(ps)) return lSinkWrite(ps, pb, cb);
    if (cb > 0xFFFFFFFFu - ps->dwFilePos || !bWriteAt(ps->hTemp, ps->dwFilePos, pb, cb)) {
        // The stored job is incomplete now: the job fails (the store is
        // discarded once the record has ended).
        vSplFailJob(ps->pGsrd, FIN_ERR_WRITE);
        return FIN_ERR_WRITE;
    }
    if (SECTIONREF* pSec = pBookedSection(ps)) {
        if (bSectionEmpty(*pSec)) pSec->off = ps->dwFilePos;
        pSec->cb += cb;
    }
    ps->dwFilePos += cb;
    // The first bytes of the document tail: the empty entry that the last
    // SR_FLUSH appended goes.
    if (ps->wCurKind == SEC_DOCTAIL && ps->wPrevKind != SEC_DOCTAIL) {
        PAGEENTRY* pe = ps->pCurrent;
        if (pe && pe->pPrev && bEntryEmpty(pe)) {
            ps->pCurrent = pe->pPrev;
            vUnlinkEntry(ps, pe);
        }
        ps->wPrevKind = ps->wCurKind;
    }
    return static_cast<LONG>(cb);
}

BOOL bFlushStore(PAGESTORE* ps) {
    if (ps->cbUsed == 0) return TRUE;
    LONG r = fni_WritePrinter(ps, ps->pbBuffer, ps->cbUsed);
    if (r != static_cast<LONG>(ps->cbUsed)) return FALSE;
    ps->cbUsed = 0;
    return TRUE;
}

LONG fni_WriteSpool(GSRD* pGsrd, const BYTE* pb, DWORD cb) {
    if (!pGsrd || pGsrd->dwTag != GSRD_TAG || !pGsrd->pStore) return FIN_ERR_PAGE;
    if (pGsrd->lFailure) return pGsrd->lFailure;
    PAGESTORE* ps = pGsrd->pStore;
    if (!pb || cb == 0) return FIN_ERR_PAGE;
    if (cb > ps->cbBuffer) {
        if (!bFlushStore(ps)) return FIN_ERR_WRITE;
        DWORD done = 0;
        while (cb - done > ps->cbBuffer) {
            LONG r = fni_WritePrinter(ps, pb + done, ps->cbBuffer);
            if (r != static_cast<LONG>(ps->cbBuffer)) return r < 0 ? r : FIN_ERR_WRITE;
            done += ps->cbBuffer;
        }
        std::memcpy(ps->pbBuffer, pb + done, cb - done);
        ps->cbUsed = cb - done;
    } else {
        if (cb > ps->cbBuffer - ps->cbUsed && !bFlushStore(ps)) return FIN_ERR_WRITE;
        std::memcpy(ps->pbBuffer + ps->cbUsed, pb, cb);
        ps->cbUsed += cb;
    }
    return static_cast<LONG>(cb);
}

// ---- nested stores ----------------------------------------------------------------------

SUBSTORE* sub_GetStreamData(PAGESTORE* ps, DWORD dwKey) {
    for (SUBSTORE* p = ps->pSubList; p; p = p->pNext)
        if (p->dwKey == dwKey) return p;
    return nullptr;
}

SUBSTORE* sub_GetLastStreamData(PAGESTORE* ps) {
    SUBSTORE* p = ps->pSubList;
    while (p && p->pNext) p = p->pNext;
    return p;
}

void sub_DeleteStream(PAGESTORE* ps, SUBSTORE* pSub) {
    vCloseFile(&pSub->hFile);
    if (pSub->wszFile[0]) DeleteFileW(pSub->wszFile);
    if (pSub->pPrev) pSub->pPrev->pNext = pSub->pNext;
    if (pSub->pNext) pSub->pNext->pPrev = pSub->pPrev;
    if (ps->pSubList == pSub) ps->pSubList = pSub->pNext;
    if (ps->cSubStores) --ps->cSubStores;
    vSplFree(pSub);
}

void sub_ClearChildStreamData(PAGESTORE* ps, DWORD dwKey) {
    // Delete one child at a time and start over with its own children, so
    // that grandchildren never keep a parent that is gone.
    for (;;) {
        SUBSTORE* pChild = nullptr;
        for (SUBSTORE* p = ps->pSubList; p; p = p->pNext)
            if (p->dwParent == dwKey && p->dwKey != dwKey) {
                pChild = p;
                break;
            }
        if (!pChild) return;
        sub_ClearChildStreamData(ps, pChild->dwKey);
        sub_DeleteStream(ps, pChild);
    }
}

LONG fni_BeginStream(PAGESTORE* ps, DWORD dwKey) {
    if (ps->dwCurSubKey && !sub_GetStreamData(ps, ps->dwCurSubKey)) return FIN_ERR_PAGE;
    if (dwKey == 0 || sub_GetStreamData(ps, dwKey)) return FIN_ERR_PAGE;
    if (ps->cSubStores >= FIN_MAX_SUBSTORES) return FIN_ERR_MEMORY;
    SUBSTORE* pSub = static_cast<SUBSTORE*>(pvSplAlloc(sizeof(SUBSTORE)));
    if (!pSub) return FIN_ERR_MEMORY;
    pSub->dwKey = dwKey;
    pSub->dwParent = ps->dwCurSubKey;
    pSub->hFile = hCreateTempFile(pSub->wszFile);
    if (pSub->hFile == INVALID_HANDLE_VALUE) {
        vSplFree(pSub);
        return FIN_ERR_WRITE;
    }
    if (SUBSTORE* pLast = sub_GetLastStreamData(ps)) {
        pLast->pNext = pSub;
        pSub->pPrev = pLast;
    } else {
        ps->pSubList = pSub;
    }
    ++ps->cSubStores;
    ps->dwCurSubKey = dwKey;
    return 1;
}

// Bytes for the current nested store, or for the page store when none is current.
static LONG lWriteNested(GSRD* pGsrd, const BYTE* pb, DWORD cb) {
    PAGESTORE* ps = pGsrd->pStore;
    if (!ps->dwCurSubKey) return fni_WriteSpool(pGsrd, pb, cb);
    SUBSTORE* pSub = sub_GetStreamData(ps, ps->dwCurSubKey);
    if (!pSub) return FIN_ERR_PAGE;
    if (cb > 0xFFFFFFFFu - pSub->cbSize || !bWriteAt(pSub->hFile, pSub->cbSize, pb, cb)) {
        sub_ClearChildStreamData(ps, pSub->dwKey);
        sub_DeleteStream(ps, pSub);
        vSplFailJob(pGsrd, FIN_ERR_WRITE);
        return FIN_ERR_WRITE;
    }
    pSub->cbSize += cb;
    return static_cast<LONG>(cb);
}

LONG fni_ReadStream(GSRD* pGsrd, const BYTE* pb, DWORD cb) {
    LONG r = lWriteNested(pGsrd, pb, cb);
    return r == static_cast<LONG>(cb) ? 1 : (r < 0 ? r : FIN_ERR_WRITE);
}

LONG fni_EndStream(PAGESTORE* ps) {
    if (!ps->dwCurSubKey) return 1;
    SUBSTORE* pSub = sub_GetStreamData(ps, ps->dwCurSubKey);
    if (!pSub) {  // the current store was deleted: back to the page store
        ps->dwCurSubKey = 0;
        return 1;
    }
    sub_ClearChildStreamData(ps, pSub->dwKey);
    ps->dwCurSubKey = pSub->dwParent;
    return 1;
}

LONG fni_ExecStream(GSRD* pGsrd, DWORD dwKey) {
    PAGESTORE* ps = pGsrd->pStore;
    SUBSTORE* pSub = sub_GetStreamData(ps, dwKey);
    if (!pSub) return FIN_ERR_PAGE;
    BYTE* pbBuf = static_cast<BYTE*>(pvSplAlloc(FIN_REPLAY_BUFFER));
    if (!pbBuf) return FIN_ERR_MEMORY;
    // Only what the store holds now (it may be the store being written).
    DWORD cbTotal = pSub->cbSize;
    LONG r = 1;
    for (DWORD done = 0; done < cbTotal && r > 0;) {
        DWORD cbPiece = cbTotal - done < FIN_REPLAY_BUFFER ? cbTotal - done : FIN_REPLAY_BUFFER;
        // The store may have gone with a failed write of the last piece.
        pSub = sub_GetStreamData(ps, dwKey);
        DWORD cbRead = 0;
        if (!pSub || !bSeek(pSub->hFile, done) || !ReadFile(pSub->hFile, pbBuf, cbPiece, &cbRead, nullptr) ||
            cbRead != cbPiece) {
            r = FIN_ERR_PAGE;
            break;
        }
        LONG w = lWriteNested(pGsrd, pbBuf, cbPiece);
        if (w != static_cast<LONG>(cbPiece)) r = w < 0 ? w : FIN_ERR_WRITE;
        done += cbPiece;
    }
    vSplFree(pbBuf);
    return r;
}

LONG fni_RemoveStream(PAGESTORE* ps, DWORD dwKey) {
    SUBSTORE* pSub = sub_GetStreamData(ps, dwKey);
    if (!pSub) return FIN_ERR_PAGE;
    sub_ClearChildStreamData(ps, dwKey);
    sub_DeleteStream(ps, pSub);
    return 1;
}

// ---- the store ----------------------------------------------------------------------------

void vDestroyStore(PAGESTORE* ps) {
    if (!ps) return;
    for (PAGEENTRY* pe = ps->pFirst; pe;) {
        PAGEENTRY* pNext = pe->pNext;
        vSplFree(pe);
        pe = pNext;
    }
    ps->pFirst = ps->pCurrent = nullptr;
    if (ps->hTemp != INVALID_HANDLE_VALUE && ps->hTemp != nullptr) {
        vCloseFile(&ps->hTemp);
        if (ps->wszTemp[0]) DeleteFileW(ps->wszTemp);
    }
    vCloseFile(&ps->hInclude);
    bEndCapture(ps, FALSE);
    while (ps->pSubList) sub_DeleteStream(ps, ps->pSubList);
    vSplFree(ps->pbBuffer);
    vSplFree(ps);
}

LONG fni_Initialize(GSRD* pGsrd, const SPOOLREC_OPEN* pRec) {
    BYTE bMode = static_cast<BYTE>(pRec->wMode & 0xFF);
    if (bMode < DESPOOL_PASSTHROUGH || bMode > DESPOOL_EVEN) return FIN_ERR_MALFORMED;
    if (pRec->cbBuffer > FIN_MAX_WRITE_BUFFER) return FIN_ERR_MALFORMED;
    if (pRec->cbBuffer == 0) return FIN_ERR_PAGE;
    PAGESTORE* ps = static_cast<PAGESTORE*>(pvSplAlloc(sizeof(PAGESTORE)));
    if (!ps) return FIN_ERR_MEMORY;
    ps->hTemp = ps->hInclude = ps->hCapture = INVALID_HANDLE_VALUE;
    ps->pbBuffer = static_cast<BYTE*>(pvSplAlloc(pRec->cbBuffer));
    if (!ps->pbBuffer) {
        vSplFree(ps);
        return FIN_ERR_MEMORY;
    }
    ps->cbBuffer = pRec->cbBuffer;
    ps->hSink = pGsrd->hPrinter;
    ps->pfnSink = pGsrd->pfnSink;
    ps->dwJobId = pGsrd->dwJobId;
    ps->bMode = bMode;
    ps->bOptions = static_cast<BYTE>(pRec->wMode >> 8);
    ps->w8 = pRec->w8;
    ps->pGsrd = pGsrd;
    if (bStoredMode(ps)) {
        ps->wCurKind = SEC_DOCHEAD;
        ps->pFirst = ps->pCurrent = static_cast<PAGEENTRY*>(pvSplAlloc(sizeof(PAGEENTRY)));
        if (!ps->pFirst) {
            vDestroyStore(ps);
            return FIN_ERR_MEMORY;
        }
        ps->hTemp = hCreateTempFile(ps->wszTemp);
        if (ps->hTemp == INVALID_HANDLE_VALUE) {
            vDestroyStore(ps);
            return FIN_ERR_WRITE;
        }
    }
    // A second SR_OPEN replaces the store; what the old one still buffers goes out first.
    if (PAGESTORE* pOld = pGsrd->pStore) {
        if (!bFlushStore(pOld)) {
            vDestroyStore(ps);
            return FIN_ERR_WRITE;
        }
        // Its form, whole; one that cannot take its place fails the job.
        if (!bEndCapture(pOld, pGsrd->lFailure == 0)) {
            vSplFailJob(pGsrd, FIN_ERR_WRITE);
            vDestroyStore(ps);
            vDestroyStore(pOld);
            pGsrd->pStore = nullptr;
            return FIN_ERR_WRITE;
        }
        vDestroyStore(pOld);
    }
    pGsrd->pStore = ps;
    return 1;
}

LONG fni_SetDataType(PAGESTORE* ps, WORD wKind) {
    ps->wPrevKind = ps->wCurKind;
    ps->wCurKind = wKind;
    if (ps->fAdvance) {
        if (ps->pCurrent && ps->pCurrent->pNext) ps->pCurrent = ps->pCurrent->pNext;
        ps->fAdvance = 0;
    }
    return 1;
}

LONG fni_ResetDataType(PAGESTORE* ps, WORD wKind, WORD wSelector) {
    PAGEENTRY* pe = nullptr;
    BOOL bPageKind = wKind >= SEC_PAGEHEAD && wKind <= SEC_PAGETAIL;
    if (bPageKind && bStoredMode(ps)) {
        switch (wSelector) {
        case SEL_FIRSTPAGE: pe = ps->pFirst; break;
        case SEL_CURRENTPAGE: pe = ps->pCurrent; break;
        case SEL_LASTWRITTEN:
            pe = ps->pCurrent;
            if (pe && bEntryEmpty(pe)) {
                if (ps->pGsrd && ps->pGsrd->bGeneration == SRGEN_PCLXL) {
                    // The PCL XL stream goes on to the next page, never back
                    // to one that is written: an empty entry stays current
                    // unless a later one follows.
                    if (pe->pNext) pe = ps->pCurrent = pe->pNext;
                } else if (pe->pPrev) {
                    pe = ps->pCurrent = pe->pPrev;
                    ps->fAdvance = 1;
                }
            }
            break;
        default: return 1;  // any other selector changes nothing
        }
    }
    ps->wPrevKind = ps->wCurKind;
    ps->wCurKind = wKind;
    SECTIONREF* pSec = nullptr;
    switch (wKind) {
    case SEC_DOCHEAD: pSec = &ps->secDocHead; break;
    case SEC_DOCTAIL: pSec = &ps->secDocTail; break;
    case SEC_JOBHEAD: pSec = &ps->secJobHead; break;
    case SEC_JOBTAIL: pSec = &ps->secJobTail; break;
    case SEC_PAGEHEAD: pSec = pe ? &pe->secHead : nullptr; break;
    case SEC_PAGEBODY: pSec = pe ? &pe->secBody : nullptr; break;
    case SEC_PAGETAIL: pSec = pe ? &pe->secTail : nullptr; break;
    }
    if (pSec) *pSec = SECTIONREF{};
    return 1;
}

LONG fni_EndPage(PAGESTORE* ps) {
    if (!bStoredMode(ps)) return 1;
    PAGEENTRY* pe = static_cast<PAGEENTRY*>(pvSplAlloc(sizeof(PAGEENTRY)));
    if (!pe) return 1;  // nothing changes
    PAGEENTRY* pCur = ps->pCurrent;
    if (pCur) {
        pe->pPrev = pCur;
        pe->pNext = pCur->pNext;
        if (pCur->pNext) pCur->pNext->pPrev = pe;
        pCur->pNext = pe;
    } else {
        ps->pFirst = pe;
    }
    ++ps->cPages;
    ps->pCurrent = pe;
    ps->wPrevKind = ps->wCurKind;
    return 1;
}

LONG fni_Destroy(GSRD* pGsrd) {
    vSplFree(pGsrd->pStampSettings);
    pGsrd->pStampSettings = nullptr;
    pGsrd->cbStampSettings = 0;
    // The end of the job: a form captured whole takes its place; one that
    // cannot fails the job.
    const BOOL bPlaced = !pGsrd->pStore || bEndCapture(pGsrd->pStore, pGsrd->lFailure == 0);
    if (!bPlaced) vSplFailJob(pGsrd, FIN_ERR_WRITE);
    vDestroyStore(pGsrd->pStore);
    pGsrd->pStore = nullptr;
    return bPlaced ? 1 : FIN_ERR_WRITE;
}

LONG fni_PJLCommand(GSRD*, const BYTE*, DWORD) { return 1; }

// 1 when a file can be created at the path (the handle is closed at once),
// else 0; an empty path gives 0. A form file that is there already is
// kept as it is (the capture replaces it only when it is whole); one the
// probe made goes again.
LONG fni_OvlCanCreate(LPCWSTR pwszPath) {
    if (!pwszPath || !pwszPath[0]) return 0;
    HANDLE h = CreateFileW(pwszPath, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
#if defined(RX_NT4_KERNEL)
    // (The kernel's file calls do not tell a file made from one opened:
    // nothing is deleted.)
    CloseHandle(h);
#else
    const bool bMade = GetLastError() != ERROR_ALREADY_EXISTS;
    CloseHandle(h);
    if (bMade) DeleteFileW(pwszPath);
#endif
    return 1;
}

// ---- files ----------------------------------------------------------------------------

LONG fni_OvlInitialize(PAGESTORE* ps, SPOOLREC_FILEOPEN* pRec) {
    WCHAR wszPath[SR_PATH_CCH];
    std::memcpy(wszPath, pRec->wszPath, sizeof wszPath);
    BOOL bTerminated = FALSE;
    for (WCHAR c : wszPath)
        if (c == 0) {
            bTerminated = TRUE;
            break;
        }
    if (!bTerminated || wszPath[0] == 0) return FIN_ERR_MALFORMED;
    BOOL bCapture = pRec->bMode == SRFILE_CAPTURE;
    // A capture is written beside its place, in a working copy of this
    // process (settings/formcopies.h), and takes the place at the end of
    // the job, whole (bEndCapture). Copies that killed jobs left in the
    // folder go first.
    WCHAR wszNew[SR_PATH_CCH] = {};
    if (bCapture) {
#if defined(RX_NT4_KERNEL)
        size_t n = 0;
        while (wszPath[n]) ++n;
        static const WCHAR kNew[] = u".~new";
        if (n + (sizeof kNew / sizeof kNew[0]) > SR_PATH_CCH) return FIN_ERR_PAGE;
        std::memcpy(wszNew, wszPath, n * sizeof(WCHAR));
        std::memcpy(wszNew + n, kNew, sizeof kNew);
#else
        rxform::RemoveAbandonedFormCopies(wszPath);
        const std::u16string copy = rxform::FormWorkingCopyPath(wszPath, SR_PATH_CCH);
        if (copy.empty()) return FIN_ERR_PAGE;
        std::memcpy(wszNew, copy.c_str(), (copy.size() + 1) * sizeof(WCHAR));
#endif
    }
    HANDLE h = bCapture ? CreateFileW(wszNew, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)
                        : CreateFileW(wszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FIN_ERR_PAGE;
    DWORD cbFile = GetFileSize(h, nullptr);
    if (cbFile == INVALID_FILE_SIZE) cbFile = 0;
    DWORD cbOut = cbFile;
    std::memcpy(reinterpret_cast<BYTE*>(pRec) + offsetof(SPOOLREC_FILEOPEN, cbFile), &cbOut, sizeof cbOut);
    if (bCapture) {
        // From here on everything the store writes out goes into the file.
        // (A capture before it ends here, whole as far as the job went well.)
        if (!bEndCapture(ps, ps->pGsrd == nullptr || ps->pGsrd->lFailure == 0)) {
            const DWORD dwWhy = GetLastError();
            CloseHandle(h);
            DeleteFileW(wszNew);
            SetLastError(dwWhy);
            vSplFailJob(ps->pGsrd, FIN_ERR_WRITE);
            return FIN_ERR_WRITE;
        }
        ps->hCapture = h;
        std::memcpy(ps->wszCapture, wszPath, sizeof ps->wszCapture);
        std::memcpy(ps->wszCaptureNew, wszNew, sizeof ps->wszCaptureNew);
        ps->hSink = h;
        ps->pfnSink = WriteToFile;
    } else {
        vCloseFile(&ps->hInclude);
        ps->hInclude = h;
        ps->cbInclude = cbFile;
    }
    return 1;
}

LONG fni_OvlReadStream(PAGESTORE* ps) {
    if (ps->hInclude == INVALID_HANDLE_VALUE) return FIN_ERR_PAGE;
    if (!bSeek(ps->hInclude, 0)) return FIN_ERR_PAGE;
    if (ps->cbInclude == 0) return FIN_ERR_PAGE;  // an empty file fails
    // Exactly the size the set-up reported (and the stream announced): a
    // file that grew since is cut there, one that shrank fails the job. The
    // form is read whole first and sent only when it is a form of the
    // driver's making, drawing and nothing else (settings/formcheck.h): the
    // bytes checked are the bytes sent.
    BYTE* pbBuf = static_cast<BYTE*>(pvSplAlloc(ps->cbInclude));
    if (!pbBuf) return FIN_ERR_MEMORY;
    LONG r = 1;
    DWORD cbTotal = 0;
    while (cbTotal < ps->cbInclude) {
        DWORD cbRead = 0;
        const DWORD cbWant = std::min<DWORD>(FIN_INCLUDE_PIECE, ps->cbInclude - cbTotal);
        if (!ReadFile(ps->hInclude, pbBuf + cbTotal, cbWant, &cbRead, nullptr) || cbRead == 0) {
            r = FIN_ERR_PAGE;
            break;
        }
        cbTotal += cbRead;
    }
    if (r > 0 && rxform::CheckForm(pbBuf, cbTotal) != rxform::FormFault::None) r = FIN_ERR_MALFORMED;
    for (DWORD at = 0; r > 0 && at < cbTotal; at += FIN_INCLUDE_PIECE) {
        const DWORD cb = std::min<DWORD>(FIN_INCLUDE_PIECE, cbTotal - at);
        LONG w = fni_WriteSpool(ps->pGsrd, pbBuf + at, cb);
        if (w != static_cast<LONG>(cb)) r = w < 0 ? w : FIN_ERR_WRITE;
    }
    vSplFree(pbBuf);
    return r;
}

// ---- stamp records ----------------------------------------------------------------------

LONG fni_SaveDevmode(GSRD* pGsrd, const BYTE* pb, DWORD cb) {
    if (!pGsrd->pStampSettings || pGsrd->cbStampSettings != cb) {
        BYTE* pNew = static_cast<BYTE*>(pvSplAlloc(cb));
        if (!pNew) return FIN_ERR_MEMORY;
        vSplFree(pGsrd->pStampSettings);
        pGsrd->pStampSettings = pNew;
        pGsrd->cbStampSettings = cb;
    }
    std::memcpy(pGsrd->pStampSettings, pb, cb);
    return 1;
}

// Without the stamp drawing in the image the stamp is skipped.
extern "C" __attribute__((weak)) INT wtm_main(GSRD*, const BYTE*, const WTMDEVICE*, const BYTE*, const WTMPLACE*) {
    return 1;
}

LONG fni_DrawWatermark(GSRD* pGsrd, const SPOOLREC_STAMP* pRec) {
    // The stamp needs the renderer's settings image of record 18.
    if (!pGsrd->pStampSettings || pGsrd->cbStampSettings < WTM_SETTINGS_MIN) return 1;
    WTMDEVICE dev{};
    // dmDeviceName: the first 32 wide characters of the settings.
    std::memcpy(dev.wszPrinterName, pGsrd->pStampSettings, 32 * sizeof(WCHAR));
    dev.wszPrinterName[32] = 0;
    SPOOLREC_STAMP r;
    std::memcpy(&r, pRec, sizeof r);
    dev.sOrientation = static_cast<SHORT>(r.wOrientation);
    dev.sWidth = static_cast<SHORT>(r.wWidth);
    dev.sHeight = static_cast<SHORT>(r.wHeight);
    dev.sResolution = static_cast<SHORT>(r.wResolution);
    dev.sFlag = static_cast<SHORT>(r.wFlag);
    WTMPLACE place{};
    place.rclArea = RECTL{r.rclArea[0], r.rclArea[1], r.rclArea[2], r.rclArea[3]};
    place.lFlag = r.lFlag;
    place.lScale = r.lScale;
    wtm_main(pGsrd, pGsrd->pStampSettings, &dev, pGsrd->abStampParams, &place);
    return pGsrd->lFailure ? pGsrd->lFailure : 1;
}

// ---- records -------------------------------------------------------------------------------

DWORD cbSpoolRecFixed(BYTE bType) {
    switch (bType) {
    case SR_OPEN: return sizeof(SPOOLREC_OPEN);
    case SR_SECTION: return sizeof(SPOOLREC_SECTION);
    case SR_PAGESECTION: return sizeof(SPOOLREC_PAGESECTION);
    case SR_FLUSH:
    case SR_CLOSE:
    case SR_FILECOPY: return sizeof(SPOOLREC);
    case SR_EMIT: return sizeof(SPOOLREC_EMIT);
    case SR_FILEOPEN: return sizeof(SPOOLREC_FILEOPEN);
    case SR_SUBBEGIN:
    case SR_SUBEND:
    case SR_SUBPLAY:
    case SR_SUBDELETE: return sizeof(SPOOLREC_KEY);
    case SR_STAMP: return sizeof(SPOOLREC_STAMP);
    default: return 0;
    }
}

BOOL bSpoolRecIsData(BYTE bType) {
    switch (bType) {
    case SR_DATA:
    case SR_JOBBLOCK:
    case SR_JOBBLOCK_END:
    case SR_SUBDATA:
    case SR_STAMPSETTINGS:
    case SR_STAMPPARAMS: return TRUE;
    default: return FALSE;
    }
}

GSRD* HV_DrvSplStartDoc(HANDLE hPrinter, DWORD dwJobId, PFNSPLSINK pfnSink) {
    GSRD* p = static_cast<GSRD*>(pvSplAlloc(sizeof(GSRD)));
    if (!p) return nullptr;
    p->dwTag = GSRD_TAG;
    p->hPrinter = hPrinter;
    p->dwJobId = dwJobId;
    p->pfnSink = pfnSink;
    return p;
}

void HV_DrvSplEndDoc(GSRD* pGsrd) {
    if (!pGsrd || pGsrd->dwTag != GSRD_TAG) return;
    fni_Destroy(pGsrd);
    pGsrd->dwTag = 0;
    vSplFree(pGsrd);
}

LONG HV_DrvSplGetFailure(const GSRD* pGsrd) {
    return pGsrd && pGsrd->dwTag == GSRD_TAG ? pGsrd->lFailure : FIN_ERR_MALFORMED;
}

namespace {

// Checks the record against its format: fixed records have exactly their
// length, and a data record's payload length is what follows its header.
BOOL bWellFormed(const GSRD* g, const BYTE* pb, DWORD cb) {
    SPOOLREC hdr;
    std::memcpy(&hdr, pb, sizeof hdr);
    if (hdr.bType == SR_OPEN && cb == sizeof(SPOOLREC_OPEN_XL))
        return hdr.cbHeader == sizeof(SPOOLREC_OPEN_XL) && hdr.cbData == 0;
    if (g->bGeneration == SRGEN_PCLXL) {
        if (hdr.bType == SR_STAMP || hdr.bType == SR_STAMPPARAMS) return TRUE;   // no effect
        if (hdr.bType == SR_STAMPSETTINGS)
            return cb == sizeof(SPOOLREC_OVLCHECK) && hdr.cbHeader == SR_OVLCHECK_HEADER && hdr.cbData == 0;
    }
    if (bSpoolRecIsData(hdr.bType))
        return hdr.cbHeader == SR_HEADER_SIZE && hdr.cbData != 0 && cb == SR_HEADER_SIZE + DWORD(hdr.cbData);
    DWORD cbFixed = cbSpoolRecFixed(hdr.bType);
    return cb == cbFixed && hdr.cbHeader == (cbFixed & 0xFF) && hdr.cbData == 0;
}

template <class T>
T Read(const BYTE* pb) {
    T v;
    std::memcpy(&v, pb, sizeof v);
    return v;
}

LONG lExecute(GSRD* g, BYTE* pb, DWORD cb) {
    BYTE bType = pb[0];
    const BYTE* pPayload = pb + SR_HEADER_SIZE;
    DWORD cbPayload = cb - SR_HEADER_SIZE;
    switch (bType) {
    case SR_OPEN: {
        if (cb == sizeof(SPOOLREC_OPEN_XL)) {
            // The PCL XL generation: only manual duplex counts of the option byte.
            SPOOLREC_OPEN_XL x = Read<SPOOLREC_OPEN_XL>(pb);
            SPOOLREC_OPEN r{};
            r.hdr = x.hdr;
            r.wMode = static_cast<WORD>((x.wMode & 0xFF) | ((x.wMode >> 8) & SROPT_MANUALDUPLEX) << 8);
            r.w6 = x.w6;
            r.w8 = x.w8;
            r.w10 = x.w10;
            r.cbBuffer = x.cbBuffer;
            LONG res = fni_Initialize(g, &r);
            if (res > 0) g->bGeneration = SRGEN_PCLXL;
            return res;
        }
        SPOOLREC_OPEN r = Read<SPOOLREC_OPEN>(pb);
        LONG res = fni_Initialize(g, &r);
        if (res > 0) g->bGeneration = SRGEN_PCL5;
        return res;
    }
    case SR_JOBBLOCK:
    case SR_JOBBLOCK_END: return fni_PJLCommand(g, pPayload, cbPayload);
    default: break;
    }
    if (g->bGeneration == SRGEN_PCLXL) {
        switch (bType) {
        case SR_STAMP:
        case SR_STAMPPARAMS: return 1;
        case SR_STAMPSETTINGS: {
            WCHAR wsz[SR_PATH_CCH];
            std::memcpy(wsz, pb + 4, sizeof wsz);
            wsz[SR_PATH_CCH - 1] = 0;
            return fni_OvlCanCreate(wsz);
        }
        default: break;
        }
    }
    switch (bType) {
    case SR_STAMPSETTINGS: return fni_SaveDevmode(g, pPayload, cbPayload);
    case SR_STAMPPARAMS:
        if (cbPayload > SR_STAMPPARAMS_SIZE) return FIN_ERR_MALFORMED;
        std::memset(g->abStampParams, 0, sizeof g->abStampParams);
        std::memcpy(g->abStampParams, pPayload, cbPayload);
        return 1;
    default: break;
    }

    // Everything else works on the page store.
    PAGESTORE* ps = g->pStore;
    if (!ps) return 0;
    if (bType != SR_DATA && bType != SR_SUBDATA && !bFlushStore(ps)) return FIN_ERR_WRITE;
    switch (bType) {
    case SR_SECTION: {
        WORD wKind = Read<WORD>(pb + 4);
        if (wKind < SEC_DOCHEAD || wKind > SEC_JOBTAIL) return FIN_ERR_MALFORMED;
        return fni_SetDataType(ps, wKind);
    }
    case SR_PAGESECTION: {
        WORD wKind = Read<WORD>(pb + 4);
        if (wKind < SEC_DOCHEAD || wKind > SEC_JOBTAIL) return FIN_ERR_MALFORMED;
        return fni_ResetDataType(ps, wKind, Read<WORD>(pb + 6));
    }
    case SR_FLUSH: return fni_EndPage(ps);
    case SR_DATA: {
        LONG r = fni_WriteSpool(g, pPayload, cbPayload);
        return r == static_cast<LONG>(cbPayload) ? 1 : (r < 0 ? r : FIN_ERR_WRITE);
    }
    case SR_EMIT: return fni_Finishing(ps, Read<WORD>(pb + 4));
    case SR_CLOSE: return fni_Destroy(g);
    case SR_FILEOPEN: return fni_OvlInitialize(ps, reinterpret_cast<SPOOLREC_FILEOPEN*>(pb));
    case SR_FILECOPY: return fni_OvlReadStream(ps);
    case SR_SUBBEGIN: return fni_BeginStream(ps, Read<DWORD>(pb + 4));
    case SR_SUBDATA: return fni_ReadStream(g, pPayload, cbPayload);
    case SR_SUBEND: return fni_EndStream(ps);
    case SR_SUBPLAY: return fni_ExecStream(g, Read<DWORD>(pb + 4));
    case SR_SUBDELETE: return fni_RemoveStream(ps, Read<DWORD>(pb + 4));
    case SR_STAMP: {
        SPOOLREC_STAMP r = Read<SPOOLREC_STAMP>(pb);
        return fni_DrawWatermark(g, &r);
    }
    default: return 1;
    }
}

}  // namespace

namespace {

// A failed job keeps no store: its temporary files go at once.
void vDropStoreOfFailedJob(GSRD* pGsrd) {
    if (pGsrd->lFailure && pGsrd->pStore) {
        vDestroyStore(pGsrd->pStore);
        pGsrd->pStore = nullptr;
    }
}

BOOL bRefuseMalformed(GSRD* pGsrd) {
    vSplFailJob(pGsrd, FIN_ERR_MALFORMED);
    vDropStoreOfFailedJob(pGsrd);
    return bRefuse(ERROR_INVALID_DATA);
}

}  // namespace

BOOL HV_DrvSplWritePrinter(GSRD* pGsrd, PVOID pRecord, DWORD cbRecord, LPDWORD pcbAccepted) {
    if (!pGsrd || pGsrd->dwTag != GSRD_TAG) return bRefuse(ERROR_INVALID_HANDLE);
    if (!pcbAccepted || (!pRecord && cbRecord)) return bRefuse(ERROR_INVALID_PARAMETER);
    BYTE* pb = static_cast<BYTE*>(pRecord);
    BYTE bType = cbRecord ? pb[0] : 0;
    // After a failure only SR_CLOSE still runs (it discards what is left).
    if (pGsrd->lFailure && !(bType == SR_CLOSE && cbRecord == sizeof(SPOOLREC)))
        return bRefuse(dwFailureOf(pGsrd));
    if (cbRecord < SR_HEADER_SIZE) return bRefuseMalformed(pGsrd);
    if (bType == 0 || bType > SR_TYPE_MAX) {  // unknown: accepted and ignored
        *pcbAccepted = cbRecord;
        return TRUE;
    }
    if (!bWellFormed(pGsrd, pb, cbRecord)) return bRefuseMalformed(pGsrd);
    LONG r = lExecute(pGsrd, pb, cbRecord);
    if (r == FIN_ERR_MALFORMED) return bRefuseMalformed(pGsrd);
    vDropStoreOfFailedJob(pGsrd);
    if (r == 0) return bRefuse(ERROR_INVALID_FUNCTION);  // no page store
    if (r < 0) return bRefuse(pGsrd->lFailure ? dwFailureOf(pGsrd) : dwErrorOf(r));
    *pcbAccepted = cbRecord;
    return TRUE;
}
