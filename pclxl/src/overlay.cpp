// Page overlays: a stored PCL XL form captured from the first sheet of a
// job into a file (mode 2), or sent as the user stream "Overlay" and run
// under every page (mode 3) or the first page only (mode 4). The
// spool-record stream does the file work: record 10 opens the file
// (capturing the job's output into it, or for reading), record 11 copies
// the opened file's bytes into the output.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "pcl5e/finctrl.h"
#include "pcl5e/spoolrec.h"
#include "pclxl/xlrender.h"
#include "pclxl/xlvector.h"
#include "pclxl/xlwriter.h"
#include "renderfw/renderfw.h"
#include "rx/winbase.h"
#include "rx/winuser.h"
#include "pclxl/xlruntime.h"
#include "settings/formcheck.h"

namespace {

constexpr char kStream[] = "Overlay";
constexpr USHORT kStreamLen = sizeof(kStream) - 1;
constexpr UINT kDefaultStyle = 0x1024;   // yes/no, question, system modal

void Off(OVERLAYREC& o) {
    o.bMode = 1;
    o.cbFile = 0;
    o.wszPath[0] = 0;
}

#if !defined(RX_NT4_KERNEL)
// A form file to download that is not whole (cut short): sent, it would stop
// the stream where it ends, and the printer would print none of the job.
bool Damaged(const OVERLAYREC& o) {
    HANDLE h = CreateFileW(o.wszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;   // the set-up finds it gone
    const DWORD cb = GetFileSize(h, nullptr);
    std::unique_ptr<uint8_t[]> bytes(cb != INVALID_FILE_SIZE ? new (std::nothrow) uint8_t[cb + 1] : nullptr);
    DWORD read = 0;
    const bool whole = !bytes || !ReadFile(h, bytes.get(), cb, &read, nullptr) || read != cb ||
                       rxform::CheckPclXlForm(bytes.get(), cb) == rxform::FormFault::None;
    CloseHandle(h);
    return !whole;
}
#endif

// Modes outside 1 to 4 are none; a download without a file, or of a file
// that is not whole, is none.
void Normalise(OVERLAYREC& o) {
    o.wszPath[259] = 0;
    if (o.bMode < 1 || o.bMode > 4) o.bMode = 1;
    if ((o.bMode == 3 || o.bMode == 4) && (o.cbFile == 0 || o.wszPath[0] == 0)) Off(o);
#if !defined(RX_NT4_KERNEL)
    if ((o.bMode == 3 || o.bMode == 4) && Damaged(o)) Off(o);
#endif
    if (o.bMode == 1) Off(o);
}

// Record 10: the file opened for capture or reading; the size it reports.
BOOL SetUp(XLPDEV* p) {
    OVERLAYREC& o = p->overlay;
    if (!p->hSpool) return FALSE;
    FINCTRL_FILEOPEN a = {p->hSpool, o.bMode, o.wszPath, o.cbFile};
    if (!Finisher_Control(SR_FILEOPEN, &a)) return FALSE;
#if !defined(RX_NT4_KERNEL)
    // The stream announces the size the set-up found, and the copy takes
    // exactly that many bytes, for both download modes. (The kernel
    // renderer's record goes to the spooler and answers nothing: the INI
    // file's size stands, and the companion refuses a file of another size.)
    if (o.bMode == 3 || o.bMode == 4) {
        if (a.cbFile == 0) return FALSE;
        o.cbFile = a.cbFile;
    }
#endif
    p->bOverlayReady = 1;
    return TRUE;
}

// Whether the creation path can be written, asked of the spool-record
// stream (the overlay check, record 18), which makes the file work where
// the records are interpreted: in this process, or for the kernel renderer
// in its companion, whose file calls tell a file made from one opened. A
// form file that is there already is kept as it is (the capture replaces
// it only when it is whole); one the probe made goes again.
BOOL CanCreate(XLPDEV* p) {
    const OVERLAYREC& o = p->overlay;
    if (!o.wszPath[0] || !p->hSpool) return FALSE;
    LONG answer = 0;
    FINCTRL_OVLCHECK a = {p->hSpool, o.wszPath, &answer};
    return Finisher_Control(FINCTRL_OVLCHECK_OP, &a) && answer == 1;
}

// A form to make that cannot be made: nothing of the job is output (no
// page, no job opening, no session), as the PCL 5e renderer sends nothing
// of a job whose form it cannot capture; the job ends of no bytes, and the
// form file stays as it was.
void NoForm(XLPDEV* p) {
    p->flStatus |= XLS_OUTPUTOFF | XLS_NOFORM;
}

}  // namespace

BYTE XlOverlayMode(const XLPDEV* p) {
    const BYTE m = p->overlay.bMode;
    return m >= 1 && m <= 4 ? m : 1;
}

BOOL PromptOverlay(HANDLE hPrinter, OVERLAYREC* prec, BYTE bMode, BYTE bNumber, BYTE bPrompt) {
    if (!prec) return FALSE;
    WCHAR wszIni[MAX_PATH] = {};
    if (HV_GetPrinterInfo(hPrinter, wszIni, sizeof(wszIni), PI_INIPATH) != PIR_OK) return FALSE;
    prec->bMode = bMode;
    if (bNumber) {
        WCHAR wszKey[8];
        const char16_t digits[] = u"0123456789";
        int n = 0;
        char16_t rev[4];
        for (unsigned v = bNumber; v; v /= 10) rev[n++] = digits[v % 10];
        for (int i = 0; i < n; ++i) wszKey[i] = rev[n - 1 - i];
        wszKey[n] = 0;
        HV_GETPRIVATEPROFILESTRING(u"Overlays", wszKey, u"", prec->wszPath, 260, wszIni);
        prec->wszPath[259] = 0;
        if (bMode == 3 || bMode == 4) {
            HANDLE h = prec->wszPath[0] ? CreateFileW(prec->wszPath, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                                        : INVALID_HANDLE_VALUE;
            if (h == INVALID_HANDLE_VALUE) {
                Off(*prec);
            } else {
                const DWORD cb = GetFileSize(h, nullptr);
                prec->cbFile = cb == INVALID_FILE_SIZE ? 0 : cb;
                CloseHandle(h);
            }
        }
    }
    if (bPrompt && prec->bMode != 1) {
        const bool create = prec->bMode == 2;
        const UINT style = static_cast<UINT>(
            HV_GETPRIVATEPROFILEINT(u"Overlays", create ? u"Style1" : u"Style2", kDefaultStyle, wszIni));
        WCHAR wszMsg[65] = {};
        HV_GETPRIVATEPROFILESTRING(u"Overlays", create ? u"Message1" : u"Message2",
                                   create ? u"Create Page Overlay ?" : u"Download new page overlay ?", wszMsg, 65,
                                   wszIni);
        const int r = MessageBoxW(GetActiveWindow(), wszMsg, prec->wszPath, style);
        if (r == IDNO || r == IDCANCEL) prec->bMode = 1;
    }
    return TRUE;
}

BOOL XlOverlayDocStart(XLPDEV* p) {
    OVERLAYREC& o = p->overlay;
    std::memset(&o, 0, sizeof(o));
    p->bOverlayReady = 0;
    p->bOverlayLoaded = 0;
    p->bOverlayGSOpen = 0;
    p->flStatus &= ~XLS_NOFORM;
    const BYTE prompt = p->rdm.bOverlayMode;
    if (prompt == 0xFF) return TRUE;   // the record comes from escape 0x7FFFFFFA
#if defined(RX_NT4_KERNEL)
    // The kernel renderer opens no file and asks nothing: mode, name and
    // size come from the driver's INI file.
    if (prompt != 1) XlOverlayFromIni(p);
    Normalise(o);
    if (o.bMode == 2 && !CanCreate(p)) {
        NoForm(p);
        return TRUE;
    }
    if (o.bMode != 1 && !SetUp(p)) {
        // A download whose file the companion cannot send at the announced
        // size would corrupt the stream: the job fails before anything of it
        // is written.
        if (o.bMode == 3 || o.bMode == 4) {
            Off(o);
            return FALSE;
        }
        NoForm(p);
        Off(o);
    }
    return TRUE;
#else
    o.bMode = 1;
    if (prompt != 1) PromptOverlay(p->hPrinter, &o, prompt, p->rdm.bOverlayIndex, p->rdm.bOverlayPrompt);
    Normalise(o);
    if (o.bMode == 2 && !CanCreate(p)) {
        NoForm(p);
        return TRUE;
    }
    if (o.bMode != 1 && !SetUp(p)) {
        if (o.bMode == 2) NoForm(p);
        Off(o);
    }
    return TRUE;
#endif
}

BOOL XlOverlayFirstPage(XLPDEV* p) {
    OVERLAYREC& o = p->overlay;
    if (p->rdm.bOverlayMode == 0xFF && !p->bOverlayReady) {
        Normalise(o);
        if (o.bMode == 2 && !CanCreate(p)) {
            Off(o);
            NoForm(p);
            return FALSE;
        }
        if (o.bMode == 3 || o.bMode == 4) p->core.bKeepFonts = 0;
        if (o.bMode != 1 && !SetUp(p)) {
            const bool create = o.bMode == 2;
            Off(o);
            if (create) {
                NoForm(p);
                return FALSE;
            }
        }
    }
    if (o.bMode == 2 && p->bOverlayReady && !p->bOverlayLoaded) {
        // The form file: the stream header and the information comment,
        // then the first sheet's operators, without a session.
        p->bOverlayLoaded = 1;
        XlFlush(p);
        PxlWriteStreamHeader(p);
        if (p->core.cb.pfnWriteXLInfo) p->core.cb.pfnWriteXLInfo(p->pFrontPdev);
        // The form's drawing in a graphics state of its own: at its end the
        // state goes back, so that the fonts it downloaded are no longer in
        // use when it removes them (XlOverlayCreationEnd).
        p->bOverlayGSOpen = PushGS(p) ? 1 : 0;
        XlFlush(p);
    }
    return TRUE;
}

void XlOverlayCreationEnd(XLPDEV* p) {
    if (XlOverlayMode(p) != 2 || !p->bOverlayGSOpen) return;
    p->bOverlayGSOpen = 0;
    PopGS(p);
}

BOOL XlOverlayDownload(XLPDEV* p) {
    const OVERLAYREC& o = p->overlay;
    if (!p->bOverlayReady || p->bOverlayLoaded || (o.bMode != 3 && o.bMode != 4)) return TRUE;
    p->bOverlayLoaded = 1;
    BOOL ok = xl_BeginStream(p, kStream, kStreamLen) && xl_ReadStream(p, o.cbFile);
    XlFlush(p);
    FINCTRL_HANDLE h = {p->hSpool};
    ok = ok && Finisher_Control(SR_FILECOPY, &h);
    return xl_EndStream(p) && ok;
}

namespace {

// Whether the stream runs under the page being started: mode 3 under every
// page, mode 4 under page 1 only.
bool RunsOnThisPage(const XLPDEV* p) {
    if (!p->bOverlayLoaded || p->page.bValid == 0) return false;
    const BYTE m = XlOverlayMode(p);
    return m == 3 || (m == 4 && p->ulPageCount == 1);
}

}  // namespace

BOOL XlOverlayExec(XLPDEV* p) {
    if (!RunsOnThisPage(p)) return TRUE;
    return xl_ExecStream(p, kStream, kStreamLen);
}

BOOL XlOverlayFollowsLayout(const XLPDEV* p) {
    const BYTE m = p->rdm.bPageMode;
    return m >= 1 && m <= 5;
}

BOOL XlOverlayExecOnPage(XLPDEV* p) {
    if (!RunsOnThisPage(p)) return TRUE;
    // The form is a page as the application drew it: the logical page's
    // device transform (its scale and the origin of its cell) puts it
    // where the page's own drawing goes, never across the sheet.
    if (p->lPageScale == 10000 && p->lOriginX == 0 && p->lOriginY == 0) return xl_ExecStream(p, kStream, kStreamLen);
    // A form made in raster output goes through the scaling pass, as the
    // pages do: the printer's scaling would lose its thin lines.
    if (XlPlaceRasterForm(p)) return TRUE;
    const float scale = static_cast<float>(p->lPageScale) / 10000.0f;
    // A form of another size or orientation stays on its page, in its cell.
    // The clip reaches one dot of the sheet beyond the page on each side:
    // a line on the page's edge, thinner than a dot at this scale, lies on
    // the clip's edge otherwise, and the printer, placing the clip's edge
    // on its own grid of dots (turned, on a landscape sheet), may leave out
    // the row of dots the line falls in. The page's own drawing keeps such
    // lines; the form's then keep them too.
    const SIZEL page = XlPageSize(p);
    const LONG dot = p->lPageScale > 0 ? (10000 + p->lPageScale - 1) / p->lPageScale : 1;
    return xl_ExecStreamPlaced(p, kStream, kStreamLen, p->lOriginX, p->lOriginY, scale, page.cx, page.cy, dot);
}
