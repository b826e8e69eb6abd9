// The job and page flow of the PCL XL renderer: document start with the
// spool-record writer and the job opening, page start with the page record,
// page end, banding, the inserted page from the page-data store, and the
// document end with the trailing page and the abort.
//
// Output is steered by the spool-record sections: job head (6) for the job
// opening, page head (2), body (3) and tail (4) for each page, job tail (7)
// (or 5) for the session end. The front's flush callback hands its buffered
// bytes on before every section change.
#include <algorithm>
#include <cstring>
#include <string>

#include "pcl5e/finctrl.h"
#include "pcl5e/spoolrec.h"
#include "pclxl/xllayout.h"
#include "pclxl/xlrender.h"
#include "pclxl/xlvector.h"
#include "pclxl/xlwriter.h"
#include "renderfw/renderfw.h"
#include "rx/winbase.h"
#include "rx/winspool.h"

namespace {

constexpr ULONG kPartA = 0x100000;
constexpr ULONG kPartC = 0x400;
// The font part holds at least one record (a few bytes above 8,776 with host pointers).
constexpr ULONG kFontRecordSize = sizeof(DLFONTREC);

const RENDERDEVMODE_PCLXL& R(const XLPDEV* p) { return p->rdm; }
BYTE Inserted(const XLPDEV* p) { return p->rdm.ab66[1]; }   // settings byte 67
bool OutputOff(const XLPDEV* p) { return (p->flStatus & XLS_OUTPUTOFF) != 0; }
BYTE Ovl(const XLPDEV* p) { return XlOverlayMode(p); }
bool Tiling(const XLPDEV* p) { return p->rdm.bPageMode == 6 && p->poster.bTiles && !bXlRaster(p); }
bool Nup(const XLPDEV* p) { return p->rdm.bPageMode == 4 || p->rdm.bPageMode == 5; }
ULONG NupCells(const XLPDEV* p) { return p->nup.dwInitialised ? p->nup.ulCells : 1; }
// Layout 4 gathers several logical pages on one sheet.
bool SheetOpen(const XLPDEV* p) { return p->rdm.bPageMode == 4 && !IsLastThumbnailPage(p->ulPageCount, NupCells(p)); }

// The despool mode of the spool-record writer: booklets reorder their
// pages; the other page-order modes (settings byte 30, numbered as the
// despool modes) store the job and replay it in their order, the job head
// first, so that a job opening written at the end still opens the job.
// Manual duplex (byte 31 bit 0) needs the stored pages for its two passes
// and the prompt between them: in page order it is stored as well.
WORD DespoolMode(const XLPDEV* p) {
    if (p->rdm.bPageMode == 5) return DESPOOL_BOOKLET;
    const BYTE b = p->rdm.b30;
    if (b >= DESPOOL_NORMAL && b <= DESPOOL_EVEN) return b;
    return (p->rdm.b31 & 0x01) ? DESPOOL_NORMAL : DESPOOL_PASSTHROUGH;
}

// The job opening waits for the page count (written behind the front
// record) in page-order modes other than 1, unless the front starts the
// document itself: its page callbacks rely on its document start, and it
// counts the pages on its own.
bool OpeningAtTheEnd(const XLPDEV* p) { return p->rdm.b30 != 1 && !p->core.cb.pfnStartDoc; }

// Keeps the raw-write target in step with the nested stores.
void StoreState(XLPDEV* p) { p->bPageStoreState = (p->flStatus & (XLS_PAGESTORE | XLS_BANDSTORE)) ? 32 : 0; }

// "msarn11j.exe" is the host program when the process's file name is it.
// The kernel renderer has no process of its own to ask: the printer-interface
// library (RUVA6U1) sets the flag and its valid byte in the settings image at
// the document's start.
#if defined(RX_NT4_KERNEL)
void HostProgramTest(XLPDEV*) {}
#else
void HostProgramTest(XLPDEV* p) {
    WCHAR wsz[260] = {};
    DWORD n = GetModuleFileNameW(nullptr, wsz, 260);
    if (n >= 260) n = 259;
    wsz[n] = 0;
    const WCHAR* name = wsz;
    for (const WCHAR* s = wsz; *s; ++s)
        if (*s == u'\\' || *s == u'/') name = s + 1;
    p->rdm.ab178[0] = lstrcmpiW(name, u"msarn11j.exe") == 0 ? 1 : 0;
    p->rdm.ab178[1] = 1;
}
#endif

BOOL AllocJobBuffer(XLPDEV* p) {
#if defined(RX_NT4_KERNEL)
    // Kernel memory, not zeroed.
    auto* pb = static_cast<BYTE*>(EngAllocMem(0, XL_JOBBUFFER_SIZE, XL_POOL_TAG));
    HGLOBAL h = pb;
#else
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, XL_JOBBUFFER_SIZE);
    auto* pb = h ? static_cast<BYTE*>(GlobalLock(h)) : nullptr;
#endif
    if (!pb) {
        if (h) GlobalFree(h);
        p->hJobBuffer = nullptr;
        std::memset(p->aJob, 0, sizeof(p->aJob));
        return FALSE;
    }
    p->hJobBuffer = h;
    p->aJob[XLJB_SCRATCH] = {pb, kPartA};
    p->aJob[XLJB_CLIPPATH] = {pb + kPartA, kPartA};
    p->aJob[XLJB_PALETTE] = {pb + 2 * kPartA, kPartC};
    ULONG cbFonts = XL_JOBBUFFER_SIZE - 2 * kPartA - kPartC;   // 64 KB
    if (p->core.usWorkBufferSize) cbFonts = std::min<ULONG>(std::max<ULONG>(p->core.usWorkBufferSize, kFontRecordSize), cbFonts);
    p->aJob[XLJB_FONTS] = {pb + 2 * kPartA + kPartC, cbFonts};
    return TRUE;
}

BOOL CopyDocName(XLPDEV* p, LPCWSTR pwsz) {
    if (p->pwszDocName) HEAPFREE(p->pHeap, p->pwszDocName);
    p->pwszDocName = nullptr;
    if (!pwsz) return TRUE;
    const size_t cch = std::char_traits<char16_t>::length(pwsz) + 1;
    auto* pw = static_cast<LPWSTR>(HEAPALLOC(p->pHeap, static_cast<DWORD>(cch * sizeof(WCHAR))));
    if (!pw) return FALSE;
    std::memcpy(pw, pwsz, cch * sizeof(WCHAR));
    p->pwszDocName = pw;
    return TRUE;
}

// The document start: the spool-record writer and the job opening.
BOOL FirstPage(XLPDEV* p) {
    RENDERDEVMODE_PCLXL& r = p->rdm;
    if (r.b31 & 0x04) {
        r.sDefaultSource = r.sDefaultSource2;
        r.b64 = r.b65;
    }
    FINCTRL_OPEN a{};
    a.hPrinter = p->hPrinter;
    a.wMode = static_cast<WORD>(DespoolMode(p) | (r.b31 << 8));
    a.w6 = 0;
    a.w8 = 1;
    a.w10 = 1;
    a.cbBuffer = SPOOL_WRITEBUF_SIZE;
#if !defined(RX_NT4_KERNEL)
    a.dwJobId = p->dwJobId;
#endif
    a.bGeneration = SRGEN_PCLXL;
    if (!Finisher_Control(SR_OPEN, &a) || !a.hStream) return FALSE;
    p->hSpool = a.hStream;
    p->bJobOpened = 0;
    p->bSessionPending = 0;
    XlFreeFormPage(p);
    if (!XlOverlayDocStart(p)) {
        // The overlay cannot be sent as announced: the stream is dropped.
        FINCTRL_HANDLE h = {p->hSpool};
        Finisher_Control(SR_CLOSE, &h);
        p->hSpool = nullptr;
        return FALSE;
    }
    p->ulPageCount = 0;
    if (p->core.bJobHeaderTiming == 0 && !OpeningAtTheEnd(p)) sub_WriteJobH_DocH(p);
    return TRUE;
}

BOOL FrontRecord(XLPDEV* p, BYTE bType) {
    FINCTRL_JOBBLOCK j = {p->hSpool, p->pFrontPdev, FRONTPDEV_SIZE + 4u};
    return p->hSpool && p->pFrontPdev ? Finisher_Control(bType, &j) : FALSE;
}

// Reset the graphics state, flush and run a store operation.
void StoreStep(XLPDEV* p, INT iOp, DWORD dwStore) {
    CGS_Reset(p);
    XlFlush(p);
    XlStoreOp(p, iOp, dwStore);
}

void sub_DefStart_PageData(XLPDEV* p) {
    StoreStep(p, SR_SUBBEGIN, XLSTORE_PAGEDATA);
    p->flStatus |= XLS_PAGESTORE;
    StoreState(p);
}

void sub_DefEnd_PageData(XLPDEV* p) {
    CGS_Reset(p);
    XlFlush(p);
    XlStoreOp(p, SR_SUBEND, XLSTORE_PAGEDATA);
    p->flStatus &= ~XLS_PAGESTORE;
    StoreState(p);
    const BYTE b = Inserted(p);
    if ((b & 0x01) && (b & 0x06)) XlStoreOp(p, SR_SUBPLAY, XLSTORE_PAGEDATA);
    CGS_Reset(p);
    XlFlush(p);
}

void OpenBandStore(XLPDEV* p) {
    if (!bXlRaster(p) || R(p).bFontForm == 3 || (p->flStatus & XLS_BANDSTORE)) return;
    StoreStep(p, SR_SUBBEGIN, XLSTORE_BAND);
    p->flStatus |= XLS_BANDSTORE;
    StoreState(p);
}

// Rows first to first + rows of the surface (full width) as a band image at
// their place on the page; the colour page (XLPDEV bColourPage) goes
// through the scaling pass (bInk lightens its marks).
BOOL SendBand(XLPDEV* p, SURFOBJ* pso, ULONG first, ULONG rows, ULONG rop4, BYTE bInk = 255) {
    if (!pso || !rows) return TRUE;
    if (p->bColourPage) return Raster_SendScaledRows(p, pso, first, rows, rop4, bInk);
    // The band surface holds the band's rows from its top.
    SURFOBJ band = *pso;
    band.sizlBitmap.cy = static_cast<LONG>(std::min<ULONG>(rows, static_cast<ULONG>(pso->sizlBitmap.cy)));
    const RECTL dst = {0, static_cast<LONG>(first), pso->sizlBitmap.cx,
                       static_cast<LONG>(first) + band.sizlBitmap.cy};
    return Raster_SendBandImage(p, &band, &dst, rop4);
}

// The band's vector output (store 1) goes on top of what the band drew:
// the band image (when given) is sent between the end of the store and
// its replay.
void CloseBandStore(XLPDEV* p, SURFOBJ* pso = nullptr, ULONG first = 0, ULONG rows = 0, ULONG rop4 = 0,
                    BYTE bInk = 255) {
    if (!(p->flStatus & XLS_BANDSTORE)) {
        if (pso) SendBand(p, pso, first, rows, rop4, bInk);
        return;
    }
    CGS_Reset(p);
    XlFlush(p);
    XlStoreOp(p, SR_SUBEND, XLSTORE_BAND);
    p->flStatus &= ~XLS_BANDSTORE;
    StoreState(p);
    if (pso) SendBand(p, pso, first, rows, rop4, bInk);
    CGS_Reset(p);
    XlFlush(p);
    XlStoreOp(p, SR_SUBPLAY, XLSTORE_BAND);
    XlStoreOp(p, SR_SUBDELETE, XLSTORE_BAND);
}

// The whole page surface of raster mode without banding: with a tint the
// page rows are ORed with the tint's screen (on the colour page its marks
// are lightened to the tint) and ANDed onto the page.
void SendPageImage(XLPDEV* p, SURFOBJ* pso) {
    if (!pso || !pso->pvScan0) {
        CloseBandStore(p);
        return;
    }
    ULONG rop4 = 0xCCCC;
    BYTE ink = 255;
    if (p->bTintGiven && p->bColourPage) {
        ink = static_cast<BYTE>(255 - p->bTint);
        rop4 = 0x8888;
    } else if (p->bTintGiven && pso->iBitmapFormat == BMF_1BPP) {
        const BYTE* tint = GetDithPattern(p, p->bTint / 4);
        const ULONG cb = static_cast<ULONG>((pso->sizlBitmap.cx + 7) / 8);
        for (LONG y = 0; y < pso->sizlBitmap.cy; ++y) {
            BYTE* row = static_cast<BYTE*>(pso->pvScan0) + static_cast<LONGLONG>(pso->lDelta) * y;
            for (ULONG i = 0; i < cb; ++i) row[i] |= tint[y % 8];
        }
        rop4 = 0x8888;
    }
    if (Ovl(p) == 3 || Ovl(p) == 4) rop4 = 0x8888;
    const ULONG rows = std::min<ULONG>(static_cast<ULONG>(pso->sizlBitmap.cy), p->ulPageRows ? p->ulPageRows : ~0u);
    CloseBandStore(p, pso, 0, rows, rop4, ink);
}

// The page end's callbacks and EndPage, then the end of the page block.
BOOL EndPageOutput(XLPDEV* p) {
    BOOL ok = TRUE;
    if (Ovl(p) != 2 && !OutputOff(p)) {
        if (p->core.cb.pfnEndPage) p->core.cb.pfnEndPage(p->pFrontPdev);
        p->usNextPatternId = 0;
        if (!p->core.cb.pfnAfterPage) {
            ok = xl_FormFeed(p);
        } else if (p->core.dwCallbackState & 0x4) {
            p->core.cb.pfnAfterPage(p->pFrontPdev);
            p->core.dwCallbackState &= ~0x4u;
        }
    }
    XlFlush(p);
    FINCTRL_HANDLE h = {p->hSpool};
    // A page whose end the spool records could not take (its bytes could
    // not be written: the disk full) fails the job with that reason.
    if (p->hSpool && !Finisher_Control(SR_FLUSH, &h)) {
        XlSetOutputFault(p, XLF_RECORD);
        ok = FALSE;
    }
    return ok;
}

// The inserted page after a page: store 2 replayed on its own sheet.
void sub_Replay_PageData(XLPDEV* p) {
    XlSelectSection(p, SEC_PAGEHEAD);
    ++p->usPageSerial;
    const BYTE b = Inserted(p);
    sub_SelectMediaSource(p, static_cast<LONG>(p->ulPageCount), &p->page.sMediaSource, &p->page.sBin,
                          (b & 0x03) == 0x03);
    XlBeginPageRecord(p);
    XlOverlayExec(p);
    XlFlush(p);
    XlSelectSection(p, SEC_PAGEBODY);
    if ((b & 0x01) && ((b & 0x04) || !(b & 0x02))) StoreStep(p, SR_SUBPLAY, XLSTORE_PAGEDATA);
    CGS_Reset(p);
    XlFlush(p);
    XlSelectSection(p, SEC_PAGETAIL);
    EndPageOutput(p);
    XlStoreOp(p, SR_SUBDELETE, XLSTORE_PAGEDATA);
}

// The toner-save screen: the 8 x 8 pattern ORed over the printable area.
BOOL sub_TonerSaveScreen(XLPDEV* p) {
    if (!p->pbTonerPattern) return TRUE;
    BOOL ok = CGS_SetROP(p, 0xFA) && CGS_SetPenSource_Null_NT4(p);
    ok = ok && sub_HandleTSPattern(p, p->pbTonerPattern) && PhD_Rectangle(p, &p->rdm.rcR3);
    return ok;
}

// The page inverted (settings byte 56): the destination inverted over the page.
BOOL sub_InvertPage(XLPDEV* p) {
    const SIZEL page = XlPageSize(p);
    const RECTL rc = {0, 0, page.cx, page.cy};
    return CGS_SetClipToPage_NC(p) && CGS_SetROP(p, 0x55) && CGS_SetPenSource_Null_NT4(p) &&
           CGS_SetBrushSource_Solid_NT4(p, 0) && PhD_Rectangle(p, &rc);
}

// The trailing page's condition; serial 1 takes the other pages' media.
BOOL sub_IsMediaSourcePL(XLPDEV* p) {
    if (R(p).b30 == 1 || p->usPageSerial == 0) return FALSE;
    if (p->usPageSerial == 1) {
        p->core.bTrailingPage = 1;
        p->core.sTrailingPaper = R(p).sTrayId2;
        p->core.sTrailingTray = R(p).sDefaultSource2;
    }
    return p->core.bTrailingPage;
}

}  // namespace

// ---- helpers ---------------------------------------------------------------------------------------

BOOL XlFlushBand(XLPDEV* p, SURFOBJ* pso) {
    if (!p || !pso || (p->flStatus & XLS_PAGESUPPRESSED)) return TRUE;
    BOOL ok = TRUE;
    if (bXlRaster(p) && pso->iType == STYPE_BITMAP && pso->pvScan0 && pso->sizlBitmap.cy > 0) {
        // The surface holds the rows of the current band (the page whole
        // when it fits one band).
        const ULONG rows = static_cast<ULONG>(pso->sizlBitmap.cy);
        const ULONG first = p->ulBand * rows;
        const ULONG end = p->ulPageRows ? std::min(first + rows, p->ulPageRows) : first + rows;
        ok = SendBand(p, pso, first, end > first ? end - first : 0, 0x8888);
        XlFlush(p);
    }
    if (pso->pvBits && pso->cjBits) std::memset(pso->pvBits, 0xFF, pso->cjBits);
    return ok;
}

BOOL sub_HandleTSPattern(XLPDEV* p, const BYTE* pbRows) {
    static const ULONG kBlackWhite[2] = {0x000000, 0xFFFFFF};
    const COLORSP cs = {CSP_GRAY, 1, 2, const_cast<ULONG*>(kBlackWhite)};
    const USHORT id = xl_DefinePatIndex(p);
    return CGS_SetColorSpace_NT4(p, &cs) && BeginRastPattern(p, 1, 1, 8, 8, 8, 8, static_cast<SHORT>(id), 1) &&
           ReadRastPattern(p, 0, 8, 1, pbRows, 32) && EndRastPattern(p) && CGS_SetBrushSource_Patt_NT4(p, id);
}

void XlFlush(XLPDEV* p) {
    if (p->core.cb.pfnFlush) p->core.cb.pfnFlush(p->pFrontPdev);
}

BOOL XlSelectSection(XLPDEV* p, WORD wKind) {
    if (!p->hSpool) return FALSE;
    FINCTRL_SECTION a = {p->hSpool, wKind, 0};
    return Finisher_Control(SR_SECTION, &a);
}

BOOL XlStoreOp(XLPDEV* p, INT iOp, DWORD dwStore) {
    if (!p->hSpool) return FALSE;
    FINCTRL_KEY a = {p->hSpool, dwStore};
    return Finisher_Control(iOp, &a);
}

void XlFreeJobBuffer(XLPDEV* p) {
    if (p->hJobBuffer) {
#if defined(RX_NT4_KERNEL)
        EngFreeMem(p->hJobBuffer);
#else
        GlobalUnlock(p->hJobBuffer);
        GlobalFree(p->hJobBuffer);
#endif
    }
    p->hJobBuffer = nullptr;
    std::memset(p->aJob, 0, sizeof(p->aJob));
}

BOOL sub_isPageFontCache(const XLPDEV* p) {
    const RENDERDEVMODE_PCLXL& r = p->rdm;
    // A form being made removes its fonts at its end: each run of it under
    // a page (several a sheet) downloads them anew and leaves none behind.
    if (Ovl(p) == 2) return TRUE;
    return (Inserted(p) & 0x01) || (r.b31 & 0x01) || p->core.bKeepFonts == 0 || bXlRaster(p) ||
           p->core.bTrailingPage || r.bPageMode == 5 || r.bPageMode == 6 || r.b30 == 3 || r.b30 == 4 ||
           r.b30 == 5;
}

ULONG sub_GetNumFinBeginPage(const XLPDEV* p, ULONG ulSerial) {
    const RENDERDEVMODE_PCLXL& r = p->rdm;
    if (r.bPageMode == 6) return ulSerial;
    if (r.bPageMode == 5) return ((ulSerial + 3) / 2) & ~1u;
    if (r.b31 & 0x01) return (ulSerial + 1) & ~1u;
    return ulSerial;
}

void sub_SelectMediaSource(XLPDEV* p, LONG lPage, SHORT* psCode, SHORT* psBin, BOOL bInserted) {
    const RENDERDEVMODE_PCLXL& r = p->rdm;
    if (bInserted) {
        *psCode = r.s412;
        *psBin = r.s68;
        return;
    }
    if (lPage == -1) {
        *psCode = p->core.sTrailingPaper;
        *psBin = p->core.sTrailingTray;
        return;
    }
    // N-up takes the tray by sheet: the back of the first sheet is that
    // sheet's other side, not a later page.
    if (r.bPageMode == 4 && lPage > 0)
        lPage = static_cast<LONG>(GetMediaPageFromLayout(static_cast<ULONG>(lPage), NupCells(p)));
    const bool first = r.dmPublic.dmDuplex == DMDUP_SIMPLEX ? lPage <= 1 : (r.bPageMode == 5 || lPage < 3);
    *psCode = first ? r.sTrayId : r.sTrayId2;
    *psBin = first ? r.sDefaultSource : r.sDefaultSource2;
    if (r.dmPublic.dmDuplex != DMDUP_SIMPLEX && (r.b31 & 0x01)) {
        const bool second = r.bPageMode == 5 ? lPage == 2 : (r.b30 == 3 ? lPage % 2 == 0 : lPage % 2 == 1);
        if (second) {
            *psCode = p->core.sSecondPassPaper;
            *psBin = p->core.sSecondPassTray;
        }
    }
}

void sub_GetXLPageOrg(POINTL* pptl, const RENDERDEVMODE_PCLXL* prdm, const RECTL* prcl, SHORT sDuplex,
                      USHORT usSerial) {
    pptl->x = prcl->left;
    pptl->y = prcl->top;
    const BYTE edge = prdm->b35;
    if (edge == 1 || prdm->b34 != 1) return;
    LONG shift = prdm->s36;
    if (usSerial % 2 == 0) {
        const bool portrait = prdm->dmPublic.dmOrientation != DMORIENT_LANDSCAPE;
        const bool turnSides = ((sDuplex == 2 && portrait) || (sDuplex == 3 && !portrait)) && (edge == 2 || edge == 4);
        const bool turnEnds = ((sDuplex == 2 && !portrait) || (sDuplex == 3 && portrait)) && (edge == 3 || edge == 5);
        if (turnSides || turnEnds) shift = -shift;
    }
    switch (edge) {
    case 2: pptl->x += shift; break;
    case 3: pptl->y += shift; break;
    case 4: pptl->x -= shift; break;
    case 5: pptl->y -= shift; break;
    default: break;
    }
}

BOOL XlBeginPageRecord(XLPDEV* p) {
    if (!p->core.cb.pfnStartPage) {
        BOOL ok = xl_BeginPage(p, &p->page);
        return CGS_Reset(p) && ok;
    }
    if ((p->core.dwCallbackState & 0x2) && !(p->core.dwCallbackState & 0x4)) {
        p->core.cb.pfnStartPage(p->pFrontPdev);
        p->core.dwCallbackState |= 0x4;
    }
    return TRUE;
}

BOOL sub_WriteJobH_DocH(XLPDEV* p) {
    XlFlush(p);
    XlSelectSection(p, SEC_JOBHEAD);
    if (OutputOff(p)) return FALSE;
    XLCORESTATE& c = p->core;
    if (c.cb.pfnStartDoc) {
        c.dwCallbackState = 0;
        c.cb.pfnStartDoc(p->pFrontPdev, p->pwszDocName);
        c.dwCallbackState |= 0x1;
    }
    if (!c.cb.pfnWriteJobHeader && Ovl(p) != 2) {
        if (c.bJobTail == 0) XlSelectSection(p, SEC_DOCHEAD);
        FrontRecord(p, SR_JOBBLOCK);
        XlFlush(p);
        if (c.bJobTail == 1) XlSelectSection(p, SEC_DOCHEAD);
    }
    if (!c.cb.pfnStartDoc) {
        const BYTE m = Ovl(p);
        if (p->rdm.bOverlayMode == 0xFF && p->overlay.bMode == 0 && p->ulPageCount == 0) {
            // The overlay record may still come (escape 0x7FFFFFFA): an
            // overlay being created has no session.
            p->bSessionPending = 1;
        } else if (m == 1 || m == 3 || m == 4) {
            xl_BeginSession(p);
        }
    }
    p->bJobOpened = 1;
    // The overlay stream follows the session's start.
    XlOverlayDownload(p);
    XlFlush(p);
    return TRUE;
}

// ---- document ----------------------------------------------------------------------------------------

BOOL HV_StartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) {
    XLPDEV* p = XlPdevOfSurface(pso);
    if (!p) return FALSE;
    HostProgramTest(p);
    p->flStatus |= XLS_DOCSTARTED;
#if defined(RX_NT4_KERNEL)
    (void)dwJobId;
#else
    p->dwJobId = dwJobId;
#endif
    if (p->flStatus & XLS_CARRIED) {
        if (p->ulPageCount == 0 && p->core.bNupSetup && Nup(p) &&
            !InitThumbnail(&p->nup, &p->rdm, p->usOrientation, p->ulPageCount)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        return TRUE;
    }
    p->ulPageCount = 0;
    p->usPageSerial = 0;
    if (!CopyDocName(p, pwszDocName) || (!p->hJobBuffer && !AllocJobBuffer(p))) {
        p->flStatus &= ~XLS_DOCSTARTED;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    p->usFontRecords = 0;
    if (Nup(p) && !InitThumbnail(&p->nup, &p->rdm, p->usOrientation, p->ulPageCount)) {
        // Pages cannot be placed without the cell table.
        XlFreeJobBuffer(p);
        p->flStatus &= ~XLS_DOCSTARTED;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    if (!FirstPage(p)) {
        FreeThumbnail(&p->nup);
        // Without the spool-record writer the job could produce nothing.
        XlFreeJobBuffer(p);
        p->flStatus &= ~XLS_DOCSTARTED;
        if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}

BOOL DevStartPage(XLPDEV* p) {
    RENDERDEVMODE_PCLXL& r = p->rdm;
    XLCORESTATE& c = p->core;
    HVRasEndPage(&p->rashost);
    Raster_EndScaledRows(p);
    p->pHalftone = nullptr;
    // The front's page query.
    if (c.cb.pfnQueryPage) {
        DWORD dwPage = p->ulPageCount;
        LONG lZoom = p->lPageScale;
        SHORT sOrient = r.dmPublic.dmOrientation, sPaper = r.dmPublic.dmPaperSize, sCode = r.sOutputPaper;
        RECTL rc = r.rcR3;
        if (c.cb.pfnQueryPage(p->pFrontPdev, &dwPage, &lZoom, &sOrient, &sPaper, &sCode, &rc)) {
            p->ulPageCount = dwPage;
            if (r.bPageMode != 4 && r.bPageMode != 5 && lZoom != p->lPageScale) {
                if (lZoom == 10000) {
                    r.bPageMode = 7;
                    r.sZoom = 100;
                } else {
                    r.bPageMode = 3;
                    r.sZoom = static_cast<SHORT>(lZoom / 100);
                }
                r.bPageModeSub = 1;
            }
            r.dmPublic.dmPaperSize = sPaper;
            r.sOutputPaper = sCode;
            r.dmPublic.dmOrientation = sOrient;
            // In the N-up layouts the record keeps the logical page's
            // orientation; the settings' is the sheet's.
            if (!Nup(p)) p->usOrientation = static_cast<USHORT>(sOrient);
            r.rcR3 = rc;
        }
    }
    if (c.cb.pfnWriteJobHeader && (c.dwCallbackState & 0x1) && !(c.dwCallbackState & 0x2) && Ovl(p) != 2) {
        c.cb.pfnWriteJobHeader(p->pFrontPdev, p->pwszDocName);
        c.dwCallbackState |= 0x2;
    }
    // A form to make that cannot be made (XlOverlayDocStart or
    // XlOverlayFirstPage found it so): no page of the job is drawn, nothing
    // of it reaches the output.
    if (p->ulPageCount == 0 && !(p->flStatus & XLS_NOFORM) && !XlOverlayFirstPage(p)) p->flStatus |= XLS_NOFORM;
    if (p->flStatus & XLS_NOFORM) {
        p->flStatus |= XLS_PAGESTARTED | XLS_PAGESUPPRESSED;
        ++p->ulPageCount;
        return TRUE;
    }
    if (p->ulPageCount == 0) {
        if (c.bJobHeaderTiming == 1 && !OpeningAtTheEnd(p)) sub_WriteJobH_DocH(p);
        if (p->bSessionPending) {
            p->bSessionPending = 0;
            if (Ovl(p) != 2 && !OutputOff(p)) {
                XlSelectSection(p, SEC_JOBHEAD);
                xl_BeginSession(p);
                XlFlush(p);
            }
        }
        if (p->bJobOpened && p->bOverlayReady && !p->bOverlayLoaded && (Ovl(p) == 3 || Ovl(p) == 4)) {
            // A record of escape 0x7FFFFFFA after the job opening.
            XlSelectSection(p, SEC_JOBHEAD);
            XlOverlayDownload(p);
            XlFlush(p);
        }
    }
    p->flStatus |= XLS_PAGESTARTED;
    p->flStatus &= ~XLS_PAGESUPPRESSED;
    ++p->ulPageCount;
    if (c.cb.pfnCountPage) c.cb.pfnCountPage(p->pFrontPdev);
    const ULONG k = Nup(p) ? NupCells(p) : 1;
    // While creating an overlay, or with the job's output off, only the
    // first sheet is drawn.
    if ((Ovl(p) == 2 || OutputOff(p)) && GetThumbnailPage(p->ulPageCount, r.bPageMode == 4 ? k : 1) >= 2) {
        p->flStatus |= XLS_PAGESUPPRESSED;
        return TRUE;
    }

    XlSelectSection(p, SEC_PAGEHEAD);
    BOOL ok = TRUE;
    const BYTE ins = Inserted(p);
    if (r.bPageMode != 4 || IsFirstThumbnailPage(p->ulPageCount, k)) {
        ++p->usPageSerial;
        XLPAGEREC& pg = p->page;
        pg.wFlags = static_cast<USHORT>(r.sEmitFlags);
        pg.sMediaSize = r.sPaperId;
        pg.sPaper = r.sOutputPaper;
        pg.usCustomWidth = static_cast<USHORT>(r.sPaperWidth);
        pg.usCustomLength = static_cast<USHORT>(r.sPaperLength);
        // The orientation code as the page service takes it (-1: derived
        // from the page's orientation), never one left from an earlier page.
        pg.sPxlOrientation = r.sOrientation;
        sub_SelectMediaSource(p, static_cast<LONG>(p->ulPageCount), &pg.sMediaSource, &pg.sBin,
                              (ins & 0x01) && !(ins & 0x02));
        pg.sDuplex = r.dmPublic.dmDuplex;
        pg.sOrientation = r.dmPublic.dmOrientation;
        pg.bReverse = r.ab71;
        pg.bValid = (Ovl(p) == 2 || OutputOff(p)) ? 0 : 1;
        p->bTintGiven = 0;
        POINTL org;
        if (r.bPageMode == 6 && p->poster.bTiles) {
            GetPosterPageOrigin(&p->poster, &org, r.dmPublic.dmOrientation == DMORIENT_LANDSCAPE);
        } else {
            sub_GetXLPageOrg(&org, &r, &r.rcR3, r.dmPublic.dmDuplex, p->usPageSerial);
        }
        pg.lOriginX = org.x;
        pg.lOriginY = org.y;
        pg.usColor = static_cast<USHORT>(r.dmPublic.dmColor);
        ok = XlBeginPageRecord(p);
        if (!XlOverlayFollowsLayout(p)) XlOverlayExec(p);
    }
    XlFlush(p);
    XlSelectSection(p, SEC_PAGEBODY);
    if ((ins & 0x01) && ((ins & 0x04) || !(ins & 0x02)) && !(p->flStatus & XLS_PAGESTORE))
        sub_DefStart_PageData(p);
    // The device transform of the layout.
    p->lPageScale = 10000;
    p->lOriginX = 0;
    p->lOriginY = 0;
    if (Nup(p) && p->nup.dwInitialised) {
        p->lPageScale = static_cast<LONG>(
            GetScaling(&p->nup, &r, p->usOrientation, static_cast<USHORT>(r.dmPublic.dmOrientation), nullptr, nullptr));
        POINTL o;
        Nup_GetPageOrigin(&p->nup, r.bNupOrder, p->ulPageCount, r.bNupColumns, r.bNupRows, &o);
        p->lOriginX = o.x;
        p->lOriginY = o.y;
    } else if (r.bPageMode == 6 && p->poster.bTiles) {
        p->lPageScale = GetPosterRealScaling(&p->poster);
    } else if (r.bPageMode >= 1 && r.bPageMode <= 3) {
        p->lPageScale = Scale_GetPageScale(&r);
        POINTL o = {0, 0};
        Scale_AdjustPageOrigin(&r, p->lPageScale, &o);
        p->lOriginX = o.x;
        p->lOriginY = o.y;
    }
    // The form under this logical page, in its cell at its scale.
    if (XlOverlayFollowsLayout(p)) XlOverlayExecOnPage(p);
    if (Nup(p) && p->nup.dwInitialised) DrawThumbnailBorders(p);
    OpenBandStore(p);
    return ok;
}

BOOL DevEndPage(XLPDEV* p) {
    if (p->flStatus & XLS_PAGESUPPRESSED) {
        p->flStatus &= ~(XLS_PAGESTARTED | XLS_PAGESUPPRESSED);
        HVRasEndPage(&p->rashost);
        p->pHalftone = nullptr;
        return TRUE;
    }
    if (p->rdm.ab53[3]) sub_InvertPage(p);
    if (SheetOpen(p)) {
        // The sheet goes on with the next logical page.
        if (p->cgs.ulClipKind != CGSC_PAGE) CGS_SetClipToPage_NC(p);
        CGS_Reset(p);
        XlFlush(p);
        p->flStatus &= ~XLS_PAGESTARTED;
        HVRasEndPage(&p->rashost);
        p->pHalftone = nullptr;
        return TRUE;
    }
    const RENDERDEVMODE_PCLXL& r = p->rdm;
    if (r.bPageMode >= 1 && r.bPageMode <= 3 && r.b20 != 1) {
        const POINTL org = {p->lOriginX, p->lOriginY};
        Scale_DrawPageBorder(&r, p->lPageScale, &org, p);
    }
    if (p->rdm.ab53[5]) sub_TonerSaveScreen(p);
    XlOverlayCreationEnd(p);
    if (sub_isPageFontCache(p)) xl_RemoveFont(p);
    CGS_Reset(p);
    XlFlush(p);
    if (p->flStatus & XLS_PAGESTORE) sub_DefEnd_PageData(p);
    XlSelectSection(p, SEC_PAGETAIL);
    const BOOL ok = EndPageOutput(p);
    if (Inserted(p) & 0x01) sub_Replay_PageData(p);
    p->flStatus &= ~XLS_PAGESTARTED;
    HVRasEndPage(&p->rashost);
    p->pHalftone = nullptr;
    return ok;
}

BOOL HV_StartPage(SURFOBJ* pso) {
    XLPDEV* p = XlPdevOfSurface(pso);
    if (!p) return FALSE;
    if (p->flStatus & XLS_PAGESTARTED) return TRUE;
    if (bXlRaster(p) && pso->pvBits && pso->cjBits) std::memset(pso->pvBits, 0xFF, pso->cjBits);
    return DevStartPage(p) && bXlOutputKept(p);
}

BOOL HV_SendPage(SURFOBJ* pso) {
    XLPDEV* p = XlPdevOfSurface(pso);
    if (!p) return FALSE;
    if (p->flStatus & XLS_PAGESTARTED) {
        if (bXlRaster(p) && !(p->flStatus & XLS_PAGESUPPRESSED)) SendPageImage(p, pso);
        else CloseBandStore(p);
        XlFlush(p);
        DevEndPage(p);
        XlFlush(p);
    }
    return bXlOutputKept(p);
}

BOOL HV_StartBanding(SURFOBJ* pso, POINTL* pptl) {
    XLPDEV* p = XlPdevOfSurface(pso);
    if (!p) return FALSE;
    if (!(p->flStatus & XLS_PAGESTARTED)) {
        if (bXlRaster(p) && pso->pvBits && pso->cjBits) std::memset(pso->pvBits, 0xFF, pso->cjBits);
        if (!DevStartPage(p)) return FALSE;
    }
    if (pptl) *pptl = POINTL{0, 0};
    if (bXlRaster(p)) p->ulBand = 0;
    if (Tiling(p)) {
        p->poster.bTileIndex = 0;
        if (pptl) *pptl = p->poster.aptlTiles[0];
    }
    return bXlOutputKept(p);
}

BOOL HV_NextBand(SURFOBJ* pso, POINTL* pptl) {
    XLPDEV* p = XlPdevOfSurface(pso);
    if (!p) return FALSE;
    if (!bXlRaster(p)) {
        if (!Tiling(p)) {
            if (pptl) *pptl = POINTL{-1, -1};
            return TRUE;
        }
        // Each tile is a sheet of its own, drawn from its tile origin.
        ++p->poster.bTileIndex;
        BOOL ok = TRUE;
        if (p->poster.bTileIndex < p->poster.bTiles) {
            if (pptl) *pptl = p->poster.aptlTiles[p->poster.bTileIndex];
            if (p->flStatus & XLS_PAGESTARTED) ok = DevEndPage(p);
            ok = DevStartPage(p) && ok;
            return ok && bXlOutputKept(p);
        }
        if (pptl) *pptl = POINTL{-1, -1};
        XlFlush(p);
        if (p->flStatus & XLS_PAGESTARTED) ok = DevEndPage(p);
        return ok && bXlOutputKept(p);
    }
    const ULONG rows = static_cast<ULONG>(pso->sizlBitmap.cy);
    const ULONG first = p->ulBand * rows;
    const ULONG next = (p->ulBand + 1) * rows;
    // The band just drawn (up to the page height), the band store on top.
    const ULONG height = p->ulPageRows ? std::min(next, p->ulPageRows) : next;
    CloseBandStore(p, pso, first, height > first ? height - first : 0, 0xCCCC);
    XlFlush(p);
    if (next < p->ulPageRows) {
        if (pso->pvBits && pso->cjBits) std::memset(pso->pvBits, 0xFF, pso->cjBits);
        ++p->ulBand;
        OpenBandStore(p);
        if (pptl) *pptl = POINTL{0, static_cast<LONG>(next)};
        return bXlOutputKept(p);
    }
    if (pptl) *pptl = POINTL{-1, -1};
    if (p->pvRawBlock && !(p->flStatus & XLS_NOFORM) && (p->ulPageCount == 1 || R(p).bFirstPageOnly == 0)) {
        CGS_Reset(p);
        const auto* pb = static_cast<const BYTE*>(p->pvRawBlock);
        for (ULONG done = 0; done < p->cbRawBlock;) {
            const ULONG n = std::min<ULONG>(p->cbRawBlock - done, 65535);
            WriteSpool(p, pb + done, n);
            done += n;
        }
    }
    XlFlush(p);
    if (p->flStatus & XLS_PAGESTARTED) DevEndPage(p);
    return bXlOutputKept(p);
}

BOOL HV_EndDoc(SURFOBJ* pso, FLONG fl) {
    XLPDEV* p = XlPdevOfSurface(pso);
    if (!p) return FALSE;
    RENDERDEVMODE_PCLXL& r = p->rdm;
    XLCORESTATE& c = p->core;
#if defined(RX_NT4_KERNEL)
    // The kernel renderer has no spooler to cancel the job: an aborted
    // document first ends its open page, then the job, as written.
    if ((fl & ED_ABORTDOC) && (p->flStatus & XLS_PAGESTARTED)) DevEndPage(p);
#endif
    if (r.bPageMode == 4 && p->ulPageCount && SheetOpen(p) && !(fl & ED_ABORTDOC) && !(p->flStatus & XLS_NOFORM)) {
        // The last sheet holds fewer pages than cells: it ends here.
        if (p->rdm.ab53[5]) sub_TonerSaveScreen(p);
        XlOverlayCreationEnd(p);
        if (sub_isPageFontCache(p)) xl_RemoveFont(p);
        CGS_Reset(p);
        XlFlush(p);
        if (p->flStatus & XLS_PAGESTORE) sub_DefEnd_PageData(p);
        XlSelectSection(p, SEC_PAGETAIL);
        EndPageOutput(p);
        if (Inserted(p) & 0x01) sub_Replay_PageData(p);
    }
    if (!sub_isPageFontCache(p)) {
        xl_RemoveFont(p);
        XlFlush(p);
    }
    if (Nup(p)) FreeThumbnail(&p->nup);
    Raster_EndScaledRows(p);
    XlFreeFormPage(p);
    if (OpeningAtTheEnd(p)) {
        const ULONG n = (c.bFeatures & XLFF_COUNTSIDES) ? sub_GetNumFinBeginPage(p, p->usPageSerial) : p->ulPageCount;
        if (p->pFrontPdev) std::memcpy(reinterpret_cast<BYTE*>(p->pFrontPdev) + FRONTPDEV_SIZE, &n, sizeof(n));
        sub_WriteJobH_DocH(p);
    }
    XlFlush(p);
    XlSelectSection(p, c.bJobTail <= 1 ? SEC_DOCTAIL : SEC_JOBTAIL);
    if (Ovl(p) != 2 && !OutputOff(p)) {
        // The overlay stream goes with the session: a printer refuses
        // RemoveStream outside a page, and the job's last page has ended.
        xl_EndSession(p);
        XlFlush(p);
        if (c.bJobTail == 1) XlSelectSection(p, SEC_JOBTAIL);
        if (!c.cb.pfnEndDoc) FrontRecord(p, SR_JOBBLOCK_END);
    }
    if (c.cb.pfnEndDoc && (c.dwCallbackState & 0x1)) {
        c.cb.pfnEndDoc(p->pFrontPdev);
        c.dwCallbackState &= ~0x1u;
    }
    XlFreeRawBlock(p);
    if (!(fl & ED_ABORTDOC) && !OutputOff(p) && sub_IsMediaSourcePL(p)) {
        // The trailing page.
        XlFlush(p);
        FINCTRL_SECTION s = {p->hSpool, SEC_PAGEHEAD, SEL_LASTWRITTEN};
        if (p->hSpool) Finisher_Control(SR_PAGESECTION, &s);
        sub_SelectMediaSource(p, -1, &p->page.sMediaSource, &p->page.sBin, FALSE);
        XlBeginPageRecord(p);
        XlOverlayExec(p);
    }
    XlFlush(p);
    const BOOL failed = bXlOutputFailed(p);
    BOOL ok = TRUE;
    // Why the document failed (a write the disk had no room for, say) is
    // the first failure's reason: what ends the stream after it answers
    // for itself and would leave none.
    DWORD dwWhy = failed ? p->dwOutputError : ERROR_SUCCESS;
    if (p->hSpool) {
        FINCTRL_EMIT e = {p->hSpool, p->hPrinter, static_cast<WORD>(r.s32 > 0 ? r.s32 : 1), 1};
        ok = Finisher_Control(SR_EMIT, &e);
        if (!ok && dwWhy == ERROR_SUCCESS) dwWhy = GetLastError();
        // The end of the stream puts a form the job made in its place: a
        // form that cannot be put there (its last write found no room)
        // fails the job with that reason.
        FINCTRL_HANDLE h = {p->hSpool};
        if (!Finisher_Control(SR_CLOSE, &h) && ok && !failed) {
            ok = FALSE;
            dwWhy = GetLastError();
        }
        p->hSpool = nullptr;
    }
    p->usFontRecords = 0;
    XlFreeJobBuffer(p);
    p->flStatus &= ~(XLS_DOCSTARTED | XLS_CARRIED);
#if !defined(RX_NT4_KERNEL)
    if (fl & ED_ABORTDOC) {
        // The spooler job is cancelled before its document ends, so that
        // nothing of an aborted job is delivered.
        p->flStatus &= ~XLS_PAGESTARTED;
        SetJobW(p->hPrinter, p->dwJobId, 0, nullptr, JOB_CONTROL_CANCEL);
        EndDocPrinter(p->hPrinter);
    }
#endif
    if ((!ok || failed) && dwWhy != ERROR_SUCCESS) SetLastError(dwWhy);
    return ok && !failed;
}
