// Documents on a printer DC: the spooler job, the driver's document and
// page calls (with the engine's banding loop for a banding surface), the
// document events of the printer-interface library and the escapes.
#include <cstring>
#include <mutex>

#include "dcint.h"
#include "rx/winbase.h"
#include "rx/winspool.h"

namespace rx::gdi::dc {

namespace {

struct EscapeRecorder {
    std::mutex mutex;
    RXEVENTESCAPEPROC proc = nullptr;
    void* ctx = nullptr;
};

EscapeRecorder& TheEscapeRecorder() {
    static EscapeRecorder* r = new EscapeRecorder;  // lives until the process ends
    return *r;
}

std::shared_ptr<DcObj> PrinterDc(HDC hdc) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return nullptr;
    if (!dc->isPrinter || !dc->dev || !dc->dev->so) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return dc;
}

// Plays the page's operations once per band: DrvStartBanding gives the
// first band's origin, DrvNextBand sends each band and gives the next,
// (-1, -1) after the last. A driver without the banding calls gets the
// whole page on its surface and DrvSendPage.
BOOL PlayBands(DcObj& dc) {
    PrinterDevice& d = *dc.dev;
    auto start = DrvFn<PFN_DrvStartBanding>(d.fn(INDEX_DrvStartBanding));
    auto next = DrvFn<PFN_DrvNextBand>(d.fn(INDEX_DrvNextBand));
    if (!start || !next) {
        Target t{d.so, POINTL{0, 0}, true};
        for (const RenderOp& op : dc.journal) op(t);
        auto send = DrvFn<PFN_DrvSendPage>(d.fn(INDEX_DrvSendPage));
        return send ? send(d.so) : TRUE;
    }
    POINTL org{0, 0};
    if (!start(d.so, &org)) return FALSE;
    // A band is at least one row: a driver that never ends the page is stopped.
    LONG limit = static_cast<LONG>(std::min<ULONG>(dc.caps.ulVertRes, 1u << 20)) + 8;
    for (LONG n = 0; n < limit; ++n) {
        if (org.x == -1) return TRUE;
        Target t{d.so, org, true};
        for (const RenderOp& op : dc.journal) op(t);
        if (!next(d.so, &org)) return FALSE;
        if (org.x == -1) return TRUE;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

}  // namespace

}  // namespace rx::gdi::dc

using namespace rx::gdi;
using namespace rx::gdi::dc;

int StartDocW(HDC hdc, const DOCINFOW* lpdi) {
    std::shared_ptr<DcObj> dc = PrinterDc(hdc);
    if (!dc) return SP_ERROR;
    if (!lpdi || dc->inDoc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    PrinterDevice& d = *dc->dev;
    const DOCINFOW* pdi = lpdi;
    if (DocEvent(*dc, DOCUMENTEVENT_STARTDOCPRE, sizeof pdi, &pdi, 0, nullptr) == DOCUMENTEVENT_FAILURE) {
        SetLastError(ERROR_CANCELLED);
        return SP_ERROR;
    }
    std::u16string name = lpdi->lpszDocName ? std::u16string(lpdi->lpszDocName) : std::u16string();
    std::u16string output = lpdi->lpszOutput ? std::u16string(lpdi->lpszOutput) : std::u16string();
    if (output.empty()) {
        // A printer on the port FILE: asks for the file the document goes to.
        WCHAR file[MAX_PATH + 1] = {};
        if (!RxStartDocDialog(d.hPrinter, name.c_str(), file, MAX_PATH + 1)) return SP_ERROR;
        output = file;
    }
    std::u16string datatype = u"RAW";
    DOC_INFO_1W di1{name.data(), output.empty() ? nullptr : output.data(), datatype.data()};
    DWORD job = StartDocPrinterW(d.hPrinter, 1, reinterpret_cast<LPBYTE>(&di1));
    if (!job) return SP_ERROR;
    if (auto fn = DrvFn<PFN_DrvStartDoc>(d.fn(INDEX_DrvStartDoc))) {
        std::u16string driverName = name;
        if (!fn(d.so, driverName.data(), job)) {
            DWORD err = GetLastError();
            AbortPrinter(d.hPrinter);
            SetLastError(err ? err : ERROR_INVALID_PARAMETER);
            return SP_ERROR;
        }
    }
    dc->inDoc = true;
    dc->inPage = false;
    dc->jobId = job;
    dc->docName = name;
    dc->journal.clear();
    ULONG id = job;
    if (DocEvent(*dc, DOCUMENTEVENT_STARTDOCPOST, sizeof id, &id, 0, nullptr) == DOCUMENTEVENT_FAILURE) {
        AbortDoc(hdc);
        SetLastError(ERROR_CANCELLED);
        return SP_ERROR;
    }
    return static_cast<int>(job);
}

int StartPage(HDC hdc) {
    std::shared_ptr<DcObj> dc = PrinterDc(hdc);
    if (!dc) return SP_ERROR;
    if (!dc->inDoc || dc->inPage) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    PrinterDevice& d = *dc->dev;
    if (DocEvent(*dc, DOCUMENTEVENT_STARTPAGE, 0, nullptr, 0, nullptr) == DOCUMENTEVENT_FAILURE) {
        SetLastError(ERROR_CANCELLED);
        return SP_ERROR;
    }
    StartPagePrinter(d.hPrinter);
    if (auto fn = DrvFn<PFN_DrvStartPage>(d.fn(INDEX_DrvStartPage))) {
        if (!fn(d.so)) {
            // The driver's reason stays the page's (the spooler's answer
            // to a job the driver cancelled is only its consequence).
            const DWORD err = GetLastError();
            EndPagePrinter(d.hPrinter);
            if (err) SetLastError(err);
            return SP_ERROR;
        }
    }
    dc->inPage = true;
    return 1;
}

int EndPage(HDC hdc) {
    std::shared_ptr<DcObj> dc = PrinterDc(hdc);
    if (!dc) return SP_ERROR;
    if (!dc->inPage) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    PrinterDevice& d = *dc->dev;
    // The page's last drawing (a watermark, for one) comes with ENDPAGE.
    if (DocEvent(*dc, DOCUMENTEVENT_ENDPAGE, 0, nullptr, 0, nullptr) == DOCUMENTEVENT_FAILURE) {
        SetLastError(ERROR_CANCELLED);
        return SP_ERROR;
    }
    if (dc->abortProc && !dc->abortProc(hdc, 0)) {
        AbortDoc(hdc);
        return SP_APPABORT;
    }
    BOOL ok;
    if (dc->banding()) {
        ok = PlayBands(*dc);
    } else {
        auto fn = DrvFn<PFN_DrvSendPage>(d.fn(INDEX_DrvSendPage));
        ok = fn ? fn(d.so) : TRUE;
    }
    const DWORD err = ok ? 0 : GetLastError();
    dc->journal.clear();
    dc->inPage = false;
    EndPagePrinter(d.hPrinter);
    if (!ok && err) SetLastError(err);
    return ok ? 1 : SP_ERROR;
}

int EndDoc(HDC hdc) {
    std::shared_ptr<DcObj> dc = PrinterDc(hdc);
    if (!dc) return SP_ERROR;
    if (!dc->inDoc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    PrinterDevice& d = *dc->dev;
    bool pageOk = true;
    if (dc->inPage) pageOk = EndPage(hdc) > 0;  // the last page is not lost
    if (!dc->inDoc) return SP_ERROR;            // aborted on the way
    if (DocEvent(*dc, DOCUMENTEVENT_ENDDOCPRE, 0, nullptr, 0, nullptr) == DOCUMENTEVENT_FAILURE) {
        AbortDoc(hdc);
        SetLastError(ERROR_CANCELLED);
        return SP_ERROR;
    }
    BOOL ok = TRUE;
    if (auto fn = DrvFn<PFN_DrvEndDoc>(d.fn(INDEX_DrvEndDoc))) ok = fn(d.so, 0);
    DWORD err = ok ? 0 : GetLastError();
    BOOL delivered = EndDocPrinter(d.hPrinter);
    // A driver that failed the document gives its cause (a full disk, say);
    // the spooler's refusal of the job the driver cancelled then is only
    // its consequence.
    if (!delivered && (ok || !err)) err = GetLastError();
    dc->inDoc = dc->inPage = false;
    dc->journal.clear();
    DocEvent(*dc, DOCUMENTEVENT_ENDDOCPOST, 0, nullptr, 0, nullptr);
    if (!ok || !delivered || !pageOk) {
        if (err) SetLastError(err);
        return SP_ERROR;
    }
    return 1;
}

int AbortDoc(HDC hdc) {
    std::shared_ptr<DcObj> dc = PrinterDc(hdc);
    if (!dc) return SP_ERROR;
    if (!dc->inDoc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    PrinterDevice& d = *dc->dev;
    DocEvent(*dc, DOCUMENTEVENT_ABORTDOC, 0, nullptr, 0, nullptr);
    if (auto fn = DrvFn<PFN_DrvEndDoc>(d.fn(INDEX_DrvEndDoc))) fn(d.so, ED_ABORTDOC);
    AbortPrinter(d.hPrinter);
    dc->inDoc = dc->inPage = false;
    dc->journal.clear();
    return 1;
}

int SetAbortProc(HDC hdc, ABORTPROC proc) {
    std::shared_ptr<DcObj> dc = PrinterDc(hdc);
    if (!dc) return SP_ERROR;
    dc->abortProc = proc;
    return 1;
}

int ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return -1;
    if (cjInput < 0 || cjOutput < 0 || (cjInput && !lpInData) || (cjOutput && !lpOutData)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (!dc->isPrinter || !dc->dev || !dc->dev->so) return 0;
    PrinterDevice& d = *dc->dev;
    // The printer-interface library hears of the application's escapes
    // (not of those it sends itself from a document event).
    if (!dc->inEvent) {
        DOCEVENT_ESCAPE ev{iEscape, cjInput, const_cast<char*>(lpInData)};
        if (DocEvent(*dc, DOCUMENTEVENT_ESCAPE, sizeof ev, &ev, static_cast<ULONG>(cjOutput), lpOutData) ==
            DOCUMENTEVENT_FAILURE)
            return -1;
    }
    auto fn = DrvFn<PFN_DrvEscape>(d.fn(INDEX_DrvEscape));
    int r = 0;
    if (fn)
        r = static_cast<int>(fn(d.so, static_cast<ULONG>(iEscape), static_cast<ULONG>(cjInput),
                                const_cast<char*>(lpInData), static_cast<ULONG>(cjOutput), lpOutData));
    if (dc->inEvent) {
        EscapeRecorder& rec = TheEscapeRecorder();
        std::lock_guard<std::mutex> lock(rec.mutex);
        if (rec.proc) rec.proc(rec.ctx, dc->event, iEscape, cjInput, cjOutput, r);
    }
    return r;
}

void RxSetEventEscapeRecorder(RXEVENTESCAPEPROC proc, void* ctx) {
    EscapeRecorder& rec = TheEscapeRecorder();
    std::lock_guard<std::mutex> lock(rec.mutex);
    rec.proc = proc;
    rec.ctx = ctx;
}

int Escape(HDC hdc, int iEscape, int cjIn, LPCSTR pvIn, LPVOID pvOut) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return -1;
    if (cjIn < 0 || (cjIn && !pvIn)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    switch (iEscape) {
    case QUERYESCSUPPORT: {
        if (cjIn < static_cast<int>(sizeof(DWORD))) return 0;
        DWORD code;
        std::memcpy(&code, pvIn, sizeof code);
        switch (code) {
        case QUERYESCSUPPORT:
        case NEWFRAME:
        case ABORTDOC:
        case SETABORTPROC:
        case STARTDOC:
        case ENDDOC:
        case GETPHYSPAGESIZE:
        case GETPRINTINGOFFSET: return dc->isPrinter ? 1 : 0;
        default: return ExtEscape(hdc, iEscape, cjIn, pvIn, 0, nullptr);
        }
    }
    case STARTDOC: {
        // The document name comes as bytes of the ANSI code page.
        std::u16string name;
        for (int i = 0; i < cjIn && pvIn[i]; ++i) name.push_back(static_cast<unsigned char>(pvIn[i]));
        DOCINFOW di{sizeof(DOCINFOW), name.c_str(), nullptr, nullptr, 0};
        int job = StartDocW(hdc, &di);
        if (job <= 0) return job;
        return StartPage(hdc) > 0 ? job : SP_ERROR;
    }
    case NEWFRAME: {
        int r = EndPage(hdc);
        if (r <= 0) return r;
        return StartPage(hdc);
    }
    case ENDDOC: return EndDoc(hdc);
    case ABORTDOC: return AbortDoc(hdc);
    case SETABORTPROC: return SetAbortProc(hdc, reinterpret_cast<ABORTPROC>(reinterpret_cast<uintptr_t>(pvIn)));
    case GETPHYSPAGESIZE:
    case GETPRINTINGOFFSET: {
        if (!pvOut || !dc->isPrinter) return 0;
        POINT p = iEscape == GETPHYSPAGESIZE ? POINT{dc->caps.szlPhysSize.cx, dc->caps.szlPhysSize.cy}
                                             : POINT{dc->caps.ptlPhysOffset.x, dc->caps.ptlPhysOffset.y};
        std::memcpy(pvOut, &p, sizeof p);
        return 1;
    }
    default: return ExtEscape(hdc, iEscape, cjIn, pvIn, 0, nullptr);
    }
}
