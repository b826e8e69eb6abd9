// The document, page and band lifecycle of a print job on the device
// record: DrvStartDoc, DrvStartPage, DrvStartBanding, DrvNextBand,
// DrvSendPage and DrvEndDoc, with the band output that turns the banding
// bitmap into PCL raster graphics with adaptive compression.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "pcl5e/pcl5api.h"
#include "rx/winbase.h"

namespace {

constexpr DWORD kBlock = 16384;   // largest raster block sent at once

PCL5PDEV* Valid(SURFOBJ* pso) {
    PCL5PDEV* p = PdevOf(pso);
    return bValidatePDEV(p) ? p : nullptr;
}

bool Raster(const PCL5PDEV* p) { return p->rdm.sGraphicsMode == OUTPUT_RASTER; }
bool Booklet(const PCL5PDEV* p) { return p->rdm.dwLayoutSheets4 == 1; }
LONG PagesPerSheet(const PCL5PDEV* p) { return p->rdm.sPagesPerSheet > 0 ? p->rdm.sPagesPerSheet : 1; }
LONG Cell(const PCL5PDEV* p) { return (p->cPages - 1) % PagesPerSheet(p); }

BOOL SendBandRows(PCL5PDEV* pdev, SURFOBJ* pso, LONG top, LONG cy);

void FillBand(SURFOBJ* pso) {
    if (pso && pso->pvBits && pso->cjBits) std::memset(pso->pvBits, 0xFF, pso->cjBits);
}

// Steps 2 to 4 of the page end after the physical page end was written.
BOOL FinishPageEnd(PCL5PDEV* pdev, BOOL bEnded) {
    pdev->fPageEndDone = 1;
    EndPclinfo(&pdev->gl2);
    if (Booklet(pdev) || pdev->rdm.dw248 == 1) vResetDLObjects(pdev);
    pdev->flState &= ~(PDEVF_PAGESTARTED | PDEVF_CARRIED);
    return bEnded;
}


}  // namespace

void SetPDLData(PDLDATA* pctx, PCL5PDEV* pdev, SURFOBJ* pso) {
    pctx->hPrinter = pdev->hPrinter;
    pctx->pPageCtx = &pdev->pagectx;
    pctx->prdm = &pdev->rdm;
    pctx->plGL2Mode = &pdev->lGL2Mode;
    pctx->plGL2Companion = &pdev->lGL2Companion;
    pctx->ptlOrigin = POINTL{0, 0};
    if (Raster(pdev) && pso) {
        pctx->iKind = PDLKIND_RASTER;
        pctx->pbBand = static_cast<BYTE*>(pso->pvBits);
        pctx->cbBand = pso->cjBits;
        pctx->lDelta = pso->lDelta;
        pctx->cxBand = pso->sizlBitmap.cx;
        pctx->cyBand = pso->sizlBitmap.cy;
    } else {
        pctx->iKind = PDLKIND_VECTOR;
        pctx->pbBand = nullptr;
        pctx->cbBand = 0;
        pctx->lDelta = 0;
        pctx->cxBand = pso ? pso->sizlBitmap.cx : 0;
        pctx->cyBand = pso ? pso->sizlBitmap.cy : 0;
    }
}

BOOL spool_init(PCL5PDEV* pdev, LPCWSTR pwszDocName) {
    pdev->flState = PDEVF_DOCSTARTED;
    pdev->cPages = 0;
    if (pdev->pwszDocName) HEAPFREE(pdev->pHeap, pdev->pwszDocName);
    pdev->pwszDocName = nullptr;
    if (pwszDocName) {
        const size_t n = std::char_traits<char16_t>::length(pwszDocName);
        if (n > 0x7FFF) return FALSE;
        auto* pw = static_cast<LPWSTR>(HEAPALLOC(pdev->pHeap, static_cast<DWORD>((n + 1) * sizeof(WCHAR))));
        if (!pw) return FALSE;
        std::memcpy(pw, pwszDocName, (n + 1) * sizeof(WCHAR));
        pdev->pwszDocName = pw;
    }
    pdev->nup.bValid = 0;
    pdev->nup.sPagesPerSheet = 0;
    pdev->nup.sOrientation = 0;
    return TRUE;
}

BOOL spool_start(PCL5PDEV* pdev, SURFOBJ* pso) {
    SetPDLData(&pdev->pdl, pdev, pso);
    InitPclinfo(&pdev->gl2, pdev);
    if (!BuffInit(pdev)) return FALSE;
    pdev->lGL2Mode = 0;
    pdev->lGL2Companion = 0;
    pdev->lJobOpen = 1;
    if (!pdev->devext.bDeferredStart && PDL_StartDoc(pdev) == -1) return FALSE;
    return TRUE;
}

BOOL pcl_StartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) {
    PCL5PDEV* pdev = Valid(pso);
    if (!pdev) return FALSE;
    pdev->dwJobId = dwJobId;
    if (pdev->flState & PDEVF_CARRIED) {
        SetPDLData(&pdev->pdl, pdev, pso);
        if (pdev->gl2.bNup) {
            pdev->pagectx.hPrinter = pdev->pdl.hPrinter;
            pdev->pagectx.pflState = &pdev->flState;
        }
        pdev->flState &= ~PDEVF_CARRIED;
    } else {
        if (!spool_init(pdev, pwszDocName) || !spool_start(pdev, pso)) return FALSE;
    }
    pdev->flState |= PDEVF_DOCSTARTED;
    return TRUE;
}

BOOL spool_page_start(PCL5PDEV* pdev) {
    pdev->flState |= PDEVF_PAGESTARTED;
    pdev->flState &= ~PDEVF_PAGEMARKED;
    pdev->fPageEndDone = 0;
    RENDERDEVMODE_PCL5& r = pdev->rdm;
    DEVEXTEND& de = pdev->devext;

    if (de.pfnQueryPage) {
        DWORD dwPage = 0;
        LONG lScale = 10000;
        SHORT sOrient = r.dmPublic.dmOrientation, sPaper = r.dmPublic.dmPaperSize, s226 = r.s226;
        RECTL rc = r.rcR1;
        de.pfnQueryPage(pdev->pFrontPdev, &dwPage, &lScale, &sOrient, &sPaper, &s226, &rc);
        pdev->cPages = static_cast<SHORT>(dwPage);
        if (!pdev->gl2.bNup && static_cast<DWORD>(lScale) != pdev->nup.dwScale) {
            pdev->lScale = lScale;
            pdev->lOffsetX = 0;
            pdev->lOffsetY = 0;
            const LONG p = lScale / 100;
            r.sZoom = static_cast<SHORT>(p);
            r.dwNoZoom = lScale == 10000 ? 2 : 0;
            r.dmPublic.dmPaperSize = sPaper;
            r.dmPublic.dmOrientation = sOrient;
            r.s226 = s226;
            r.rcR1 = rc;
            RECTL z = rc;
            z.right = static_cast<LONG>(z.left + static_cast<long long>(rc.right - rc.left) * p / 100);
            z.bottom = static_cast<LONG>(z.top + static_cast<long long>(rc.bottom - rc.top) * p / 100);
            r.rcR1Zoomed = z;
            r.rcR1Zoomed2 = z;
            if (pdev->nup.bValid) {
                pdev->nup.bValid = 0;
                GetScaling(pdev);
            }
        }
    }
    if (pdev->cPages == 0) {
        if (de.bDeferredStart && PDL_StartDoc(pdev) == -1) return FALSE;
        if (r.bOverlayMode == OVERLAY_CREATE) {
            if (!pcl_write(pdev, "\033&f16Y\033&f0X")) return FALSE;
            pdev->flState |= PDEVF_FORMOPEN;
        }
    }
    pdev->cPages += 1;
    if (de.pfnCountPage) de.pfnCountPage(pdev->pFrontPdev);
    pdev->iBand = 0;

    if (!pdev->gl2.bNup) {
        if (PDL_StartPage(pdev) == -1) return FALSE;
    } else if (Cell(pdev) == 0 || Booklet(pdev)) {
        if (!tmn_StartPage(pdev)) return FALSE;
    } else {
        pdev->pagectx.hPrinter = pdev->pdl.hPrinter;
    }
    SetPclinfo(&pdev->gl2, pdev);
    pdev->devstate.lHeight = -1;
    pdev->devstate.lPitch = -1;
    if (!pdev->gl2.bNup) pdev->bScalingActive = (r.dwNoZoom == 0 || r.dwNoZoom == 1) ? 1 : 0;
    if (pdev->gl2.bNup || pdev->bScalingActive) GetScaling(pdev);
    if (pdev->gl2.bNup && Cell(pdev) == 0 && !tmn_PaperUnity(pdev)) return FALSE;
    if (pdev->gl2.bRasterOutput) {
        if (!FlushSpoolBuf(pdev)) return FALSE;
        EnterPclMode(&pdev->gl2);
    }
    return TRUE;
}

BOOL tmn_StartPage(PCL5PDEV* pdev) {
    RENDERDEVMODE_PCL5& r = pdev->rdm;
    DEVMODEW& d = r.dmPublic;
    const SHORT pps = r.sPagesPerSheet;
    const SHORT saveOrient = d.dmOrientation, savePaper = d.dmPaperSize, saveW = d.dmPaperWidth,
                saveL = d.dmPaperLength, save226 = r.s226;
    if (pdev->cPages <= 1) {
        if (pps == 2 || pps == 6) d.dmOrientation = d.dmOrientation == DMORIENT_PORTRAIT ? 2 : 1;
    } else if (pdev->nup.sOrientation) {
        d.dmOrientation = pdev->nup.sOrientation;
        d.dmPaperSize = pdev->nup.s226;
        d.dmPaperWidth = pdev->nup.sPaperWidth;
        d.dmPaperLength = pdev->nup.sPaperLength;
        if (pps != 1) r.s226 = pdev->nup.s226;
    }
    const INT res = PDL_StartPage(pdev);
    d.dmOrientation = saveOrient;
    d.dmPaperSize = savePaper;
    d.dmPaperWidth = saveW;
    d.dmPaperLength = saveL;
    r.s226 = save226;
    return res == 1;
}

BOOL tmn_PaperUnity(PCL5PDEV* pdev) {
    RENDERDEVMODE_PCL5& r = pdev->rdm;
    // Borders are on (220); their kind (222) decides only whether a frame
    // goes round the sheet too.
    if (r.sNupBorder != 2) return TRUE;
    if (pdev->cPages <= 1 || !pdev->nup.sOrientation) return tmn_BorderLines(pdev) ? TRUE : FALSE;
    const SHORT saveOrient = r.dmPublic.dmOrientation;
    const RECTL saveRect = r.rcR1;
    r.dmPublic.dmOrientation = pdev->nup.sOrientation;
    r.rcR1 = pdev->nup.rclPrintable;
    const BOOL ok = tmn_BorderLines(pdev);
    r.dmPublic.dmOrientation = saveOrient;
    r.rcR1 = saveRect;
    return ok ? TRUE : FALSE;
}

BOOL pcl_StartPage(SURFOBJ* pso) {
    PCL5PDEV* pdev = Valid(pso);
    if (!pdev) return FALSE;
    pdev->bBandSent = 0;
    if (!(pdev->flState & PDEVF_PAGESTARTED)) {
        if (!spool_page_start(pdev)) return FALSE;
        if (Raster(pdev)) FillBand(pso);
    }
    if (pdev->gl2.bNup || pdev->bScalingActive) {
        pdev->lScale = static_cast<LONG>(pdev->nup.dwScale);
        const RECTL& c = pdev->nup.arclPlace[Cell(pdev) & (PCL5_NUP_CELLS - 1)];
        pdev->lOffsetX = c.left;
        pdev->lOffsetY = c.top;
    }
    // The form under this logical page, in its cell at its scale.
    return PlaceFormOnPage(pdev);
}

BOOL pcl_StartBanding(SURFOBJ* pso, POINTL* pptl) {
    PCL5PDEV* pdev = Valid(pso);
    if (!pdev) return FALSE;
    if (!(pdev->flState & PDEVF_PAGESTARTED) && !spool_page_start(pdev)) return FALSE;
    pdev->iBand = 0;
    if (pptl) *pptl = POINTL{0, 0};
    FillBand(pso);
    return TRUE;
}

// Sends the band just drawn at its own place on the page (its rows below
// the page's last row are left out) and gives the next band's origin, or
// ends the page as DrvSendPage does after the last band and gives (-1, -1).
BOOL pcl_NextBand(SURFOBJ* pso, POINTL* pptl) {
    PCL5PDEV* pdev = Valid(pso);
    if (!pdev) return FALSE;
    const LONG cyBand = pso->sizlBitmap.cy > 0 ? pso->sizlBitmap.cy : pdev->cyDevice;
    const LONG top = pdev->iBand * cyBand;
    const LONG next = top + cyBand;
    const bool last = next >= pdev->cyDevice;
    if (pptl) *pptl = last ? POINTL{-1, -1} : POINTL{0, next};
    pdev->iBand += 1;
    if (!pdev->gl2.bRasterOutput) return last ? spool_page_end(pdev, TRUE) : TRUE;
    if (pdev->rdm.bOverlayMode == OVERLAY_CREATE && pdev->cPages > 1) return TRUE;
    if (!FlushSpoolBuf(pdev)) return FALSE;
    const LONG rows = std::min(cyBand, pdev->cyDevice - top);
    if (rows > 0 && !SendBandRows(pdev, pso, top, rows)) return FALSE;
    if (!FlushSpoolBuf(pdev)) return FALSE;
    EnterPclMode(&pdev->gl2);
    if (!last) {
        FillBand(pso);
        return TRUE;
    }
    if (!Pcl_EnterPCLModeCmd(pdev, 1)) return FALSE;
    pdev->lGL2Mode = 0;
    return spool_page_end(pdev, FALSE);
}

BOOL pcl_SendPage(SURFOBJ* pso) {
    PCL5PDEV* pdev = Valid(pso);
    if (!pdev) return FALSE;
    if (pdev->gl2.bRasterOutput) {
        if (pdev->rdm.bOverlayMode == OVERLAY_CREATE && pdev->cPages > 1) return TRUE;
        if (!FlushSpoolBuf(pdev)) return FALSE;
        wSendMonoImage(pdev, pso);
        if (!FlushSpoolBuf(pdev)) return FALSE;
        EnterPclMode(&pdev->gl2);
        if (!Pcl_EnterPCLModeCmd(pdev, 1)) return FALSE;
        pdev->lGL2Mode = 0;
        return spool_page_end(pdev, FALSE);
    }
    return spool_page_end(pdev, TRUE);
}

BOOL spool_page_end(PCL5PDEV* pdev, BOOL bVector) {
    RENDERDEVMODE_PCL5& r = pdev->rdm;
    if (bVector) {
        if ((r.s536 == 2 || r.s536 == 3) && pdev->gl2.bOption == 1) {
            setsolidcolor(&pdev->gl2, 0x000000, USAGE_TEXT);
            setsolidcolor(&pdev->gl2, 0x000000, USAGE_FILL);
            set_rop_command(pdev, 0x8888);
            if (r.sWatermark != 0 && r.bWatermarkOrder == 1) {
                FlushSpoolBuf(pdev);
                if (pdev->devext.pfnBeginWatermark) pdev->devext.pfnBeginWatermark(pdev->pFrontPdev);
                init_watermark(pdev);
                if (pdev->devext.pfnEndWatermark) pdev->devext.pfnEndWatermark(pdev->pFrontPdev);
            }
        }
        if (!pdev->gl2.bNup && !(pdev->flState & PDEVF_PAGESTARTED)) return TRUE;
    }
    // A sheet of several pages ends with its last cell, in both output modes.
    if (pdev->gl2.bNup) {
        const LONG n = PagesPerSheet(pdev);
        if ((pdev->cPages - 1) % n + 1 != n && !Booklet(pdev)) {
            FlushSpoolBuf(pdev);
            EndPclinfo(&pdev->gl2);
            pdev->flState &= ~(PDEVF_PAGESTARTED | PDEVF_CARRIED);
            return TRUE;
        }
    }
    const INT res = PDL_EndPage(pdev);
    return FinishPageEnd(pdev, res == 1);
}

BOOL spool_end(PCL5PDEV* pdev, FLONG fl) {
    BOOL ok = TRUE;
    if (!pdev->fPageEndDone && pdev->cPages > 0) {
        const LONG n = PagesPerSheet(pdev);
        const bool skip = pdev->rdm.dmPublic.dmDuplex != DMDUP_SIMPLEX && (pdev->cPages - 1) % (2 * n) + 1 == 2 * n;
        // A form whose first sheet has not ended yet (several pages a sheet:
        // its first cell's page end is no sheet end) ends its macro here.
        if ((!skip || (pdev->flState & PDEVF_FORMOPEN)) && PDL_EndPage(pdev) != 1) ok = FALSE;
        FinishPageEnd(pdev, TRUE);
    }
    vEndRasterLayout(pdev);
    vFreeFormPage(pdev);
    pdev->flState &= ~PDEVF_DOCSTARTED;
    pdev->flState |= PDEVF_DOCENDED;
    DWORD dwWhy = ok ? ERROR_SUCCESS : GetLastError();
    if (PDL_EndDoc(pdev, fl == ED_ABORTDOC ? 1 : 0) != 1) {
        if (ok) dwWhy = GetLastError();
        ok = FALSE;
    }
    FreePclinfo(&pdev->gl2);
    BuffFree(pdev);
    // The freeing after a failed end leaves its reason as it was.
    if (!ok && dwWhy != ERROR_SUCCESS) SetLastError(dwWhy);
    return ok;
}

BOOL pcl_EndDoc(SURFOBJ* pso, FLONG fl) {
    PCL5PDEV* pdev = Valid(pso);
    if (!pdev) return FALSE;
    vFreeFontSubst(pdev);
    if (!spool_end(pdev, fl)) return FALSE;
    pdev->rdm.dmPublic.dmOrientation = pdev->sOrientation;
    return TRUE;
}

// ---- band output ----------------------------------------------------------------------------

namespace {

// The rows with ink among the band's first cy rows, and the box around them.
BOOL RowCheck(SURFOBJ* pso, LONG cy, BYTE* pbRowFlags, RECTL* prclBox) {
    const LONG cb = (pso->sizlBitmap.cx + 7) / 8;
    RECTL box = {0x7FFFFFFF, -1, -1, -1};
    const BYTE* row = static_cast<const BYTE*>(pso->pvScan0);
    for (LONG y = 0; y < cy; ++y, row += pso->lDelta) {
        LONG first, last;
        if (ScanSkipArea(row, cb, &first, &last)) {
            pbRowFlags[y] = 1;
            if (first < box.left) box.left = first;
            if (last > box.right) box.right = last;
            if (box.top < 0) box.top = y;
            box.bottom = y;
        } else {
            pbRowFlags[y] = 0;
        }
    }
    *prclBox = box;
    return box.top >= 0;
}

}  // namespace

// The band's first cy rows as one raster block (or several of at most
// kBlock bytes) at the band's origin on the page.
BOOL SendMonoRows(PCL5PDEV* pdev, SURFOBJ* pso, LONG cy) {
    if (!pso || !pso->pvScan0 || pso->iBitmapFormat != BMF_1BPP || cy <= 0 || cy > pso->sizlBitmap.cy) return FALSE;
    MEMREC recFlags;
    auto* flags = static_cast<BYTE*>(myMemAlloc(&pdev->pool, static_cast<DWORD>(cy), &recFlags));
    if (!flags) return FALSE;
    set_rop_command(pdev, 0x8888);
    RECTL box;
    if (!RowCheck(pso, cy, flags, &box)) {
        myMemFree(&pdev->pool, &recFlags);
        return TRUE;
    }
    const DWORD w = static_cast<DWORD>(box.right - box.left + 1);
    // The block, with room for the worst coding of one more row, then the
    // white seed row.
    const DWORD cbBlockRoom = kBlock + PACKBITS_MAXOUT(w) + DELTAROW_MAXOUT(w) + 16;
    MEMREC recBuf;
    auto* pbBuf = static_cast<BYTE*>(myMemAlloc(&pdev->pool, cbBlockRoom + w, &recBuf));
    if (!pbBuf) {
        myMemFree(&pdev->pool, &recFlags);
        return FALSE;
    }
    BYTE* block = pbBuf;
    BYTE* white = pbBuf + cbBlockRoom;
    std::memset(white, 0xFF, w);

    const POINTL org = pdev->pdl.ptlOrigin;
    RECTL rc = {org.x + 8 * box.left, org.y + box.top, org.x + 8 * box.left + 8 * static_cast<LONG>(w),
                org.y + box.bottom + 1};
    BOOL ok = init_comp_command(pdev, &rc);
    DWORD sum = 0;
    LONG k = 0;
    bool first = true;
    const BYTE* seed = white;
    const BYTE* base = static_cast<const BYTE*>(pso->pvScan0);
    auto emptyRows = [&]() {
        block[sum++] = 4;
        block[sum++] = static_cast<BYTE>((k >> 8) & 0xFF);
        block[sum++] = static_cast<BYTE>(k & 0xFF);
        k = 0;
    };
    auto flush = [&]() {
        if (!Pcl_TransferByRowCmd(pdev, static_cast<INT>(sum)) || !WritePrinter(pdev, block, sum)) ok = FALSE;
        sum = 0;
        seed = white;
        first = true;
    };
    for (LONG y = box.top; ok && y <= box.bottom; ++y) {
        if (!flags[y]) {
            ++k;
            if (k == 0xFFFF) emptyRows();
            first = false;
            continue;
        }
        const BYTE* row = base + static_cast<long long>(y) * pso->lDelta + box.left;
        if (k > 0) {
            emptyRows();
            sum += wtm_mode2out2(row, w, white, block + sum, TRUE);
        } else if (first) {
            sum += wtm_mode2out2(row, w, seed, block + sum, TRUE);
        } else {
            sum += wtm_compressadaptive2(row, w, seed, block + sum, TRUE);
        }
        first = false;
        seed = row;
        if (w + sum + 6 > kBlock) flush();
    }
    if (ok && k > 0) emptyRows();
    if (ok && sum > 3) flush();
    if (!finish_comp_command(pdev)) ok = FALSE;
    myMemFree(&pdev->pool, &recBuf);
    myMemFree(&pdev->pool, &recFlags);
    return ok;
}

namespace {

// A single page zoomed on a one-bit page (the layout's scale, not N-up):
// its bands go out scaled.
bool ZoomedBand(const PCL5PDEV* pdev) {
    return pdev->bScalingActive && !pdev->gl2.bNup && pdev->lScale > 0 && pdev->lScale != 10000;
}

// The watermark drawn after the band flush (escape 0x7FFFFFE9) prints at
// its density: the marks of the band's first cy rows keep their ink only
// where the halftone of the stamp's tone puts ink, at the page's dither
// phase (the band's first row is page row top).
void LightenFlushedMarks(PCL5PDEV* pdev, SURFOBJ* pso, LONG top, LONG cy) {
    const BYTE* t = pdev->pbHTTableB;
    if (!t || !pso->pvScan0) return;
    const BYTE tone = static_cast<BYTE>(pdev->rdm.s398 & 0xFF);
    const LONG cb = (pso->sizlBitmap.cx + 7) / 8;
    for (LONG r = 0; r < cy; ++r) {
        // The columns of the tone's halftone with ink in this row.
        const BYTE* row = t + ((top + r) & 7) * 8;
        BYTE ink = 0;
        for (int c = 0; c < 8; ++c)
            if (tone < row[c]) ink = static_cast<BYTE>(ink | (0x80 >> c));
        BYTE* p = static_cast<BYTE*>(pso->pvScan0) + static_cast<ptrdiff_t>(r) * pso->lDelta;
        for (LONG i = 0; i < cb; ++i) p[i] = static_cast<BYTE>(p[i] | ~ink);
    }
}

// The band's first cy rows, the page's rows top to top + cy - 1: scaled
// into the page's cell when the page is laid out at a scale (drawn in
// colour for it, or a one-bit page zoomed after the fact), else as they
// stand at their place on the page.
BOOL SendBandRows(PCL5PDEV* pdev, SURFOBJ* pso, LONG top, LONG cy) {
    if (pdev->bGrayPage || ZoomedBand(pdev))
        return SendScaledRows(pdev, pso, top, cy);
    if (!pso) return FALSE;
    if (pdev->bBandSent) LightenFlushedMarks(pdev, pso, top, cy);
    const POINTL org = pdev->pdl.ptlOrigin;
    pdev->pdl.ptlOrigin = POINTL{0, top};
    const BOOL ok = SendMonoRows(pdev, pso, cy);
    pdev->pdl.ptlOrigin = org;
    return ok;
}

}  // namespace

BOOL make_rastercheck_data(SURFOBJ* pso, BYTE* pbRowFlags, RECTL* prclBox) {
    return RowCheck(pso, pso->sizlBitmap.cy, pbRowFlags, prclBox);
}

POINTL BandOrigin(const PCL5PDEV* pdev, const SURFOBJ* pso) {
    if (!pdev || !pso || pso->hsurf != pdev->hsurf || pso->sizlBitmap.cy <= 0 || pso->sizlBitmap.cy >= pdev->cyDevice)
        return POINTL{0, 0};
    return POINTL{0, pdev->iBand * pso->sizlBitmap.cy};
}

BOOL wSendMonoImage(PCL5PDEV* pdev, SURFOBJ* pso) {
    return pso ? SendBandRows(pdev, pso, 0, pso->sizlBitmap.cy) : FALSE;
}
