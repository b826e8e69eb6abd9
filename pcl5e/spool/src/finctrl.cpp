// The spool-record writer: builds one record from an argument record and
// hands it, complete, to the interpreter.
#include <cstring>

#include "pcl5e/gsrd.h"
#include "pcl5e/finctrl.h"
#include "pcl5e/spoolrec.h"
#include "rx/winbase.h"
#if defined(RX_NT4_KERNEL)
#include "rx/winddi.h"
#endif

namespace {

// Where a stream's records go. The NT 4.0 kernel renderer holds no
// interpreter: it hands each record to the engine (EngWritePrinter), and the
// spooler passes it to the companion, which interprets it in user mode.
#if defined(RX_NT4_KERNEL)
GSRD* pOpenInterpreter(HANDLE, DWORD) { return nullptr; }
// No interpreter context exists in this build, so a non-null printer handle is the only mark of a
// live stream. An open with a null printer therefore fails, and vFreeStream clears the field to
// end the mark.
bool bInterpreterLive(const FINSTREAM* ps) { return ps->hPrinter != nullptr; }
void vCloseInterpreter(FINSTREAM*) {}
BOOL bInterpret(FINSTREAM* ps, void* pRecord, DWORD cbRecord, DWORD* pcbAccepted) {
    return EngWritePrinter(ps->hPrinter, pRecord, cbRecord, pcbAccepted);
}
#else
// The null sink makes the page store fall back to WritePrinter on this printer handle.
GSRD* pOpenInterpreter(HANDLE hPrinter, DWORD dwJobId) { return HV_DrvSplStartDoc(hPrinter, dwJobId, nullptr); }
// HV_DrvSplEndDoc zeroes the tag before it frees the context.
bool bInterpreterLive(const FINSTREAM* ps) { return ps->pGsrd && ps->pGsrd->dwTag == GSRD_TAG; }
// After an accepted SR_CLOSE the page store is already gone and this frees the context; without
// one it also discards the store and its temporary files.
void vCloseInterpreter(FINSTREAM* ps) { HV_DrvSplEndDoc(ps->pGsrd); }
BOOL bInterpret(FINSTREAM* ps, void* pRecord, DWORD cbRecord, DWORD* pcbAccepted) {
    return HV_DrvSplWritePrinter(ps->pGsrd, pRecord, cbRecord, pcbAccepted);
}
#endif

// The stream handle when it is one that SR_OPEN made and SR_CLOSE has not freed.
FINSTREAM* pStreamOf(PVOID hStream) {
    if (!hStream) return nullptr;
    HGLOBAL h = GlobalHandle(hStream);
    // The size is compared before any field is read, so a block of another size is turned away
    // without being taken for a stream.
    if (!h || GlobalSize(h) != sizeof(FINSTREAM)) return nullptr;
    FINSTREAM* ps = static_cast<FINSTREAM*>(hStream);
    if (!bInterpreterLive(ps)) return nullptr;
    return ps;
}

// The interpreter is closed first because that needs pGsrd. Both liveness fields are cleared
// before the memory goes, and the unlock pairs with the GlobalLock in _FinCtrl_Initialize.
void vFreeStream(FINSTREAM* ps) {
    vCloseInterpreter(ps);
    ps->pGsrd = nullptr;
    ps->hPrinter = nullptr;
    HGLOBAL h = GlobalHandle(ps);
    GlobalUnlock(h);
    GlobalFree(h);
}

// Hands one record over; TRUE when all of it was accepted.
BOOL bSend(FINSTREAM* ps, void* pRecord, DWORD cbRecord, DWORD* pcbAccepted = nullptr) {
    DWORD cbAccepted = 0;
    // A writer set on the stream takes the place of the interpreter and gets the same complete
    // record.
    BOOL ok = ps->pfnRecordWriter
                  ? ps->pfnRecordWriter(ps->pRecordWriterContext, pRecord, cbRecord, &cbAccepted)
                  : bInterpret(ps, pRecord, cbRecord, &cbAccepted);
    // A failed call counts as nothing accepted, whatever the callee left in the count.
    if (!ok) cbAccepted = 0;
    if (pcbAccepted) *pcbAccepted = cbAccepted;
    return ok && cbAccepted == cbRecord;
}

// Only the low byte of the length fits the header: 300 would be stored as 44. bWellFormed masks
// its expected length the same way and wants a zero cbData in fixed records.
SPOOLREC Header(BYTE bType, DWORD cbFixed) {
    return SPOOLREC{bType, static_cast<BYTE>(cbFixed & 0xFF), 0};
}

// Sends the data as records of the type, each assembled in the handle's
// buffer with at most SR_MAX_PAYLOAD bytes; *pcbAccepted adds up what the
// interpreter accepted.
BOOL bSendData(FINSTREAM* ps, BYTE bType, const BYTE* pb, DWORD cb, DWORD* pcbAccepted) {
    DWORD cbTotal = 0;
    BOOL ok = TRUE;
    // The first refused piece ends the loop, but pieces already handed over stay delivered. With
    // cb zero nothing is sent and the result is TRUE, so callers refuse empty data themselves.
    for (DWORD done = 0; done < cb && ok;) {
        // For example, cb = 2 * SR_MAX_PAYLOAD + 10 goes out as two full pieces and one of 10
        // bytes.
        DWORD cbPiece = cb - done < SR_MAX_PAYLOAD ? cb - done : SR_MAX_PAYLOAD;
        SPOOLREC hdr{bType, SR_HEADER_SIZE, static_cast<WORD>(cbPiece)};
        std::memcpy(ps->abBuffer, &hdr, sizeof hdr);
        std::memcpy(ps->abBuffer + SR_HEADER_SIZE, pb + done, cbPiece);
        DWORD cbAccepted = 0;
        ok = bSend(ps, ps->abBuffer, cbPiece + SR_HEADER_SIZE, &cbAccepted);
        // Each accepted count includes the piece's header, so three accepted pieces total cb + 3 *
        // SR_HEADER_SIZE, not cb.
        cbTotal += cbAccepted;
        done += cbPiece;
    }
    if (pcbAccepted) *pcbAccepted = cbTotal;
    return ok;
}

// SR_OPEN of either generation (the 16-byte form is the 20-byte one without its tail).
template <class REC>
BOOL bSendOpen(FINSTREAM* ps, const FINCTRL_OPEN* pa) {
    // Zero-filling covers the tail of the longer form. The interpreter tells the generations apart
    // by record length alone, so the choice of REC decides how it reads the stream from here on.
    REC rec{};
    rec.hdr = Header(SR_OPEN, sizeof rec);
    rec.wMode = pa->wMode;
    rec.w6 = pa->w6;
    rec.w8 = pa->w8;
    rec.w10 = pa->w10;
    rec.cbBuffer = pa->cbBuffer;
    return bSend(ps, &rec, sizeof rec);
}

// Shared by all streams but copied into each one at open, so a change reaches only streams opened
// later.
PFNSPLRECORDWRITER g_pfnDefaultWriter = nullptr;
PVOID g_pDefaultWriterContext = nullptr;
}  // namespace

void FinCtrl_SetDefaultRecordWriter(PFNSPLRECORDWRITER pfn, PVOID pContext) {
    g_pfnDefaultWriter = pfn;
    g_pDefaultWriterContext = pContext;
}

INT _FinCtrl_Initialize(FINCTRL_OPEN* pa) {
    // Cleared first, so every failing path leaves the caller a null handle.
    pa->hStream = nullptr;
    // GHND zero-fills the block, so fields not set below start as zero or null.
    HGLOBAL h = GlobalAlloc(GHND, sizeof(FINSTREAM));
    FINSTREAM* ps = h ? static_cast<FINSTREAM*>(GlobalLock(h)) : nullptr;
    if (!ps) {
        if (h) GlobalFree(h);
        return 0;
    }
    ps->hPrinter = pa->hPrinter;
    ps->pfnRecordWriter = g_pfnDefaultWriter;
    ps->pRecordWriterContext = g_pfnDefaultWriter ? g_pDefaultWriterContext : nullptr;
    ps->pGsrd = pOpenInterpreter(pa->hPrinter, pa->dwJobId);
    // hPrinter must be stored before this check, since one build judges liveness by it. With no
    // interpreter to close, the block is freed directly instead of through vFreeStream.
    if (!bInterpreterLive(ps)) {
        GlobalUnlock(h);
        GlobalFree(h);
        return 0;
    }
    // Any value other than SRGEN_PCLXL counts as PCL 5.
    ps->bGeneration = pa->bGeneration == SRGEN_PCLXL ? SRGEN_PCLXL : SRGEN_PCL5;
    const BOOL ok = ps->bGeneration == SRGEN_PCLXL ? bSendOpen<SPOOLREC_OPEN_XL>(ps, pa) : bSendOpen<SPOOLREC_OPEN>(ps, pa);
    if (!ok) {
        vFreeStream(ps);
        return 0;
    }
    // The handle is the locked pointer itself, given out only once the open record was accepted in
    // full.
    pa->hStream = ps;
    return 1;
}

// The PCL XL overlay check (operation 17, record 18): the answer goes to the
// caller's result; the operation succeeds when the record was handed over.
static INT _FinCtrl_OvlCanCreate(FINCTRL_OVLCHECK* pa) {
    // Cleared before the handle is checked, so a dead stream also reads as "cannot create".
    if (pa->plResult) *pa->plResult = 0;
    FINSTREAM* ps = pStreamOf(pa->hStream);
    if (!ps) return 0;
    SPOOLREC_OVLCHECK rec{};
    // The header byte is a set constant here, not the record's length; bWellFormed checks it and
    // the full size separately.
    rec.hdr = Header(SR_STAMPSETTINGS, SR_OVLCHECK_HEADER);
    // A longer path is cut to SR_PATH_CCH - 1 characters, and the zeroed record supplies the
    // terminator. A null path goes out empty, which the interpreter answers with 0.
    if (pa->pwszPath)
        for (size_t i = 0; i + 1 < SR_PATH_CCH && pa->pwszPath[i]; ++i) rec.wszPath[i] = pa->pwszPath[i];
    DWORD cbAccepted = 0;
    BOOL ok = ps->pfnRecordWriter
                  ? ps->pfnRecordWriter(ps->pRecordWriterContext, &rec, sizeof rec, &cbAccepted)
                  : bInterpret(ps, &rec, sizeof rec, &cbAccepted);
    // When the file cannot be created, the interpreter refuses the record. That refusal is the
    // answer 0, not a failed operation, hence the return of 1 below.
    if (pa->plResult) *pa->plResult = ok && cbAccepted == sizeof rec ? 1 : 0;
    return 1;
}

static INT iSection(INT iType, FINCTRL_SECTION* pa) {
    FINSTREAM* ps = pStreamOf(pa->hStream);
    // An unknown kind is stopped here because the interpreter would treat it as malformed and fail
    // the whole job.
    if (!ps || pa->wKind < SEC_DOCHEAD || pa->wKind > SEC_JOBTAIL) return 0;
    if (iType == SR_SECTION) {
        SPOOLREC_SECTION rec{Header(SR_SECTION, sizeof(SPOOLREC_SECTION)), pa->wKind};
        return bSend(ps, &rec, sizeof rec);
    }
    if (pa->wSelector < SEL_FIRSTPAGE || pa->wSelector > SEL_LASTWRITTEN) return 0;
    SPOOLREC_PAGESECTION rec{Header(SR_PAGESECTION, sizeof(SPOOLREC_PAGESECTION)), pa->wKind, pa->wSelector};
    return bSend(ps, &rec, sizeof rec);
}

INT _FinCtrl_SetDataType(FINCTRL_SECTION* pa) { return iSection(SR_SECTION, pa); }
INT _FinCtrl_ResetDataType(FINCTRL_SECTION* pa) { return iSection(SR_PAGESECTION, pa); }

static INT iBare(BYTE bType, FINCTRL_HANDLE* pa) {
    FINSTREAM* ps = pStreamOf(pa->hStream);
    if (!ps) return 0;
    SPOOLREC rec = Header(bType, sizeof(SPOOLREC));
    return bSend(ps, &rec, sizeof rec);
}

// In a stored job this closes the current page by appending an empty entry for the next one.
INT _FinCtrl_EndPage(FINCTRL_HANDLE* pa) { return iBare(SR_FLUSH, pa); }
// Copies the file that an earlier SR_FILEOPEN opened for reading; without one the interpreter
// refuses.
INT _FinCtrl_Ovl_ReadStream(FINCTRL_HANDLE* pa) { return iBare(SR_FILECOPY, pa); }

INT _FinCtrl_Destroy(FINCTRL_HANDLE* pa) {
    FINSTREAM* ps = pStreamOf(pa->hStream);
    if (!ps) return 0;
    SPOOLREC rec = Header(SR_CLOSE, sizeof(SPOOLREC));
    // Sent even after the job has failed, as SR_CLOSE is the one record still run then. A captured
    // form takes its place during this call, so a failure to place it shows in ok.
    BOOL ok = bSend(ps, &rec, sizeof rec);
    // The handle and its context go whatever the interpreter answered: the
    // stream ends here either way, and a refusal keeps its reason.
    const DWORD dwWhy = GetLastError();
    vFreeStream(ps);
    // Freeing the stream makes system calls that may overwrite the last error.
    if (!ok) SetLastError(dwWhy);
    return ok;
}

static INT iData(BYTE bType, FINCTRL_DATA* pa) {
    FINSTREAM* ps = pStreamOf(pa->hStream);
    // Empty data is refused here because a data record with no payload is malformed and would fail
    // the job.
    if (!ps || !pa->pv || pa->cb == 0) return 0;
    // The stamp records carry one block each.
    if ((bType == SR_STAMPSETTINGS || bType == SR_STAMPPARAMS) && pa->cb > SR_MAX_PAYLOAD) return 0;
    DWORD cbAccepted = 0;
    BOOL ok = bSendData(ps, bType, static_cast<const BYTE*>(pa->pv), pa->cb, &cbAccepted);
    // Set on success and on failure, but left untouched by the early refusals above.
    pa->cbAccepted = cbAccepted;
    return ok;
}

INT _FinCtrl_WriteSpool(FINCTRL_DATA* pa) { return iData(SR_DATA, pa); }
INT _FinCtrl_ReadStream(FINCTRL_DATA* pa) { return iData(SR_SUBDATA, pa); }
// The interpreter replaces its saved settings with each such record, so settings sent in pieces
// would leave only the last piece.
INT _FinCtrl_Wtm_Devmode(FINCTRL_DATA* pa) { return iData(SR_STAMPSETTINGS, pa); }
// A block above SR_STAMPPARAMS_SIZE is malformed to the PCL 5 interpreter and fails the job; a
// shorter one is padded with zeros there.
INT _FinCtrl_Wtm_Info(FINCTRL_DATA* pa) { return iData(SR_STAMPPARAMS, pa); }

INT _FinCtrl_Finishing(FINCTRL_EMIT* pa) {
    FINSTREAM* ps = pStreamOf(pa->hStream);
    if (!ps) return 0;
    SPOOLREC_EMIT rec{Header(SR_EMIT, sizeof(SPOOLREC_EMIT)), pa->wCount, pa->w2};
    return bSend(ps, &rec, sizeof rec);
}

// Records 8 and 9 carry the front end's record (FRONTPDEV and the 4 bytes
// after it, 38,141 bytes): more than one assembled record holds, so it goes
// out in pieces of the same type.
INT _FinCtrl_PJLCommand(BYTE bType, FINCTRL_JOBBLOCK* pa) {
    FINSTREAM* ps = pStreamOf(pa->hStream);
    if (!ps || !pa->pv || pa->cb == 0) return 0;
    return bSendData(ps, bType, static_cast<const BYTE*>(pa->pv), pa->cb, nullptr);
}

INT _FinCtrl_Ovl_Init(FINCTRL_FILEOPEN* pa) {
    FINSTREAM* ps = pStreamOf(pa->hStream);
    if (!ps || !pa->pwszPath) return 0;
    SPOOLREC_FILEOPEN rec{};
    rec.hdr = Header(SR_FILEOPEN, sizeof rec);
    rec.bMode = pa->bMode;
    int cch = 0;
    while (cch < SR_PATH_CCH && pa->pwszPath[cch]) ++cch;
    // The longest path taken is SR_PATH_CCH - 1 characters. Unlike the overlay check, a longer one
    // is refused, not cut, so a different file is never opened.
    if (cch == 0 || cch >= SR_PATH_CCH) return 0;
    std::memcpy(rec.wszPath, pa->pwszPath, cch * sizeof(WCHAR));
    rec.cbFile = pa->cbFile;
    if (!bSend(ps, &rec, sizeof rec)) return 0;
    // The interpreter writes the file's size into the record in place. The field starts with the
    // caller's value, which comes back unchanged if the receiver does not fill it.
    pa->cbFile = rec.cbFile;
    return 1;
}

static INT iKey(BYTE bType, FINCTRL_KEY* pa) {
    FINSTREAM* ps = pStreamOf(pa->hStream);
    if (!ps) return 0;
    SPOOLREC_KEY rec{Header(bType, sizeof(SPOOLREC_KEY)), pa->dwKey};
    return bSend(ps, &rec, sizeof rec);
}

// Key 0 and a key already in use are refused by the interpreter. A store begun while another is
// current becomes its child.
INT _FinCtrl_BeginStream(FINCTRL_KEY* pa) { return iKey(SR_SUBBEGIN, pa); }
// The interpreter ends whichever nested store is current and does not look at the key; the parent
// becomes current again and the ended store's children are deleted.
INT _FinCtrl_EndStream(FINCTRL_KEY* pa) { return iKey(SR_SUBEND, pa); }
// The replayed bytes go to the current nested store, or to the page store when none is current.
INT _FinCtrl_ExecStream(FINCTRL_KEY* pa) { return iKey(SR_SUBPLAY, pa); }
INT _FinCtrl_RemoveStream(FINCTRL_KEY* pa) { return iKey(SR_SUBDELETE, pa); }

// The interpreter draws only if a large enough settings record came before; otherwise it skips the
// stamp and still reports success.
INT _FinCtrl_Wtm_Draw(FINCTRL_STAMP* pa) {
    FINSTREAM* ps = pStreamOf(pa->hStream);
    if (!ps) return 0;
    SPOOLREC_STAMP rec{};
    rec.hdr = Header(SR_STAMP, sizeof rec);
    rec.wOrientation = pa->aw[0];
    rec.wWidth = pa->aw[1];
    rec.wHeight = pa->aw[2];
    rec.wResolution = pa->aw[3];
    rec.wFlag = pa->aw[4];
    for (int i = 0; i < 4; ++i) rec.rclArea[i] = pa->arc[i];
    rec.lFlag = pa->al[0];
    rec.lScale = pa->al[1];
    return bSend(ps, &rec, sizeof rec);
}

// iType is the record type and decides which argument record pArg is read as, so the two must
// match. A null argument or unknown type gives 0 and sends nothing.
INT Finisher_Control(INT iType, PVOID pArg) {
    if (!pArg) return 0;
    switch (iType) {
    case SR_OPEN: return _FinCtrl_Initialize(static_cast<FINCTRL_OPEN*>(pArg));
    case SR_SECTION: return _FinCtrl_SetDataType(static_cast<FINCTRL_SECTION*>(pArg));
    case SR_PAGESECTION: return _FinCtrl_ResetDataType(static_cast<FINCTRL_SECTION*>(pArg));
    case SR_FLUSH: return _FinCtrl_EndPage(static_cast<FINCTRL_HANDLE*>(pArg));
    case SR_DATA: return _FinCtrl_WriteSpool(static_cast<FINCTRL_DATA*>(pArg));
    case SR_EMIT: return _FinCtrl_Finishing(static_cast<FINCTRL_EMIT*>(pArg));
    case SR_CLOSE: return _FinCtrl_Destroy(static_cast<FINCTRL_HANDLE*>(pArg));
    case SR_JOBBLOCK:
    case SR_JOBBLOCK_END:
        return _FinCtrl_PJLCommand(static_cast<BYTE>(iType), static_cast<FINCTRL_JOBBLOCK*>(pArg));
    case SR_FILEOPEN: return _FinCtrl_Ovl_Init(static_cast<FINCTRL_FILEOPEN*>(pArg));
    case SR_FILECOPY: return _FinCtrl_Ovl_ReadStream(static_cast<FINCTRL_HANDLE*>(pArg));
    case SR_SUBBEGIN: return _FinCtrl_BeginStream(static_cast<FINCTRL_KEY*>(pArg));
    case SR_SUBDATA: return _FinCtrl_ReadStream(static_cast<FINCTRL_DATA*>(pArg));
    case SR_SUBEND: return _FinCtrl_EndStream(static_cast<FINCTRL_KEY*>(pArg));
    case SR_SUBPLAY: return _FinCtrl_ExecStream(static_cast<FINCTRL_KEY*>(pArg));
    case SR_SUBDELETE: return _FinCtrl_RemoveStream(static_cast<FINCTRL_KEY*>(pArg));
    case SR_STAMP: {
        // One operation number serves two argument records, and the stream's generation picks
        // between them. The handle is read before the type is known, so both must begin with it. A
        // dead handle falls through to the stamp call, which refuses it.
        FINSTREAM* ps = pStreamOf(*static_cast<PVOID*>(pArg));
        if (ps && ps->bGeneration == SRGEN_PCLXL) return _FinCtrl_OvlCanCreate(static_cast<FINCTRL_OVLCHECK*>(pArg));
        return _FinCtrl_Wtm_Draw(static_cast<FINCTRL_STAMP*>(pArg));
    }
    case SR_STAMPSETTINGS: return _FinCtrl_Wtm_Devmode(static_cast<FINCTRL_DATA*>(pArg));
    case SR_STAMPPARAMS: return _FinCtrl_Wtm_Info(static_cast<FINCTRL_DATA*>(pArg));
    default: return 0;
    }
}

// A null pfn returns the records to the interpreter. The open record has already gone out by now;
// a writer that must see it has to be the default before the open.
BOOL FinCtrl_SetRecordWriter(PVOID hStream, PFNSPLRECORDWRITER pfn, PVOID pContext) {
    FINSTREAM* ps = pStreamOf(hStream);
    if (!ps) return FALSE;
    ps->pfnRecordWriter = pfn;
    ps->pRecordWriterContext = pfn ? pContext : nullptr;
    return TRUE;
}

// The stream keeps ownership: the context is freed with it in _FinCtrl_Destroy. The kernel build
// gives null even for a live stream.
GSRD* FinCtrl_GetContext(PVOID hStream) {
    FINSTREAM* ps = pStreamOf(hStream);
    return ps ? ps->pGsrd : nullptr;
}
