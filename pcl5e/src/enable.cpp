// The renderer's device record: enable with the device capabilities it
// reports, complete, reset (a successor in the middle of a document),
// disable; the drawing surface; the work pool.
#include <cstring>
#include <string>
#include <utility>

#include "pcl5e/pcl5api.h"
#include "rx/winbase.h"
#include "rx/winspool.h"
#include "renderfw/runtime.h"

namespace {

// Shades (DrvGradientFill) come to the renderer, which maps their colours
// (print in black); the NT 4.0 engine draws no shades through a driver.
#if defined(RX_NT4_KERNEL)
constexpr FLONG kHookShades = 0;
#else
constexpr FLONG kHookShades = HOOK_GRADIENTFILL;
#endif

constexpr DWORD kRasBlock = 0x50000;   // five 64 KB buffers
constexpr DWORD kRasBuffer = 0x10000;

bool Raster(const PCL5PDEV* p) { return p->rdm.sGraphicsMode == OUTPUT_RASTER; }
// A one-bit raster page: the engine halftones what it draws.
bool OneBit(const PCL5PDEV* p) { return Raster(p) && !p->bGrayPage; }

// The raster page is drawn in bands of at most this many bytes, a multiple
// of 64 rows (so that every halftone and dither tile keeps its phase from
// band to band), at least 64 rows: 384 rows of a 600 dpi Letter page. The
// colour page of a layout at a scale takes larger bands (256 rows of it),
// each band being one more drawing of the whole page.
constexpr LONG kBandBytes = 0x40000;
constexpr LONG kGrayBandBytes = 0x400000;

// The rows of a raster band for a page of cy rows of cbRow bytes: the
// printer's data value "RasterBandRows" (a DWORD) when it is set, 0 there
// meaning the page whole; the page whole when the band would hold it. A
// page with a watermark is drawn whole: the band flush that comes before
// the watermark's marks (escape 0x7FFFFFE9) parts the page from them only
// on a page drawn as the calls come.
LONG RasterBandRows(PCL5PDEV* pdev, LONG cbRow, LONG cy) {
    if (pdev->rdm.sWatermark != 0) return cy;
    const LONG budget = pdev->bGrayPage ? kGrayBandBytes : kBandBytes;
    LONG rows = cbRow > 0 ? budget / cbRow / 64 * 64 : 64;
    if (rows < 64) rows = 64;
    DWORD type = 0, value = 0, cb = 0;
    WCHAR name[] = u"RasterBandRows";
    if (pdev->hPrinter &&
        EngGetPrinterData(pdev->hPrinter, name, &type, reinterpret_cast<BYTE*>(&value), sizeof value, &cb) ==
            ERROR_SUCCESS &&
        type == REG_DWORD && cb == sizeof value)
        rows = value == 0 || value > 0x7FFF ? cy : static_cast<LONG>(value);
    return rows < cy ? rows : cy;
}

// Text of the raster page goes to PCL from DrvTextOut, never into the
// bands: the engine gives it once per page (see FillDevInfo).
bool TextOnPage(const PCL5PDEV* p) { return Raster(p) && p->rdm.dwRasterTextByEngine == 0; }

PVOID Alloc(PCL5PDEV* p, DWORD cb) { return HEAPALLOC(p->pHeap, cb); }

void SetFont(LOGFONTW& lf, LONG lHeight, BYTE bPitch, const char16_t* face) {
    std::memset(&lf, 0, sizeof(lf));
    lf.lfHeight = lHeight;
    lf.lfWeight = 400;
    lf.lfPitchAndFamily = bPitch;
    lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
}

// Copies a font substitution block (entries then their 32-byte fields)
// into a new movable block of pdev; FALSE when memory is short.
BOOL BuildFontSubst(PCL5PDEV* pdev, const char* const* apszFields, SHORT n) {
    const size_t cb = static_cast<size_t>(n) * (sizeof(FONTSUBST) + 5 * 32);
    HGLOBAL h = GlobalAlloc(GHND, cb);
    if (!h) return FALSE;
    auto* pe = static_cast<FONTSUBST*>(GlobalLock(h));
    if (!pe) {
        GlobalFree(h);
        return FALSE;
    }
    char* pch = reinterpret_cast<char*>(pe + n);
    for (SHORT i = 0; i < n; ++i) {
        for (int k = 0; k < 5; ++k) {
            char* dst = pch + (static_cast<size_t>(i) * 5 + k) * 32;
            std::memcpy(dst, apszFields[i * 5 + k], 32);
            dst[31] = 0;
            pe[i].apsz[k] = dst;
        }
    }
    pdev->hFontSubst = h;
    pdev->pFontSubst = pe;
    pdev->cFontSubst = n;
    return TRUE;
}

}  // namespace

BOOL bValidatePDEV(const PCL5PDEV* pdev) {
    return pdev && pdev->dwTag == PCL5PDEV_TAG && pdev->dwTag2 == PCL5PDEV_TAG;
}

// ---- font substitution table (escape 0x7FFFFFEA) ------------------------------------------------

BOOL bSetFontSubst(PCL5PDEV* pdev, const BYTE* pb, ULONG cb) {
    const ULONG n = cb / PCL5_FONTSUBST_ENTRY;
    if (n == 0 || n > 0x7FFF) return FALSE;
    // n pointers of the sender (4 bytes each, ignored), then five arrays of
    // n 32-byte fields.
    const BYTE* pFields = pb + 20 * static_cast<size_t>(n);
    HGLOBAL hTmp = GlobalAlloc(GHND, sizeof(const char*) * 5 * n);
    if (!hTmp) return FALSE;
    auto* ap = static_cast<const char**>(GlobalLock(hTmp));
    BOOL ok = FALSE;
    if (ap) {
        for (ULONG i = 0; i < n; ++i)
            for (int k = 0; k < 5; ++k)
                ap[i * 5 + k] = reinterpret_cast<const char*>(pFields + (static_cast<size_t>(k) * n + i) * 32);
        ok = BuildFontSubst(pdev, ap, static_cast<SHORT>(n));
        GlobalUnlock(hTmp);
    }
    GlobalFree(hTmp);
    return ok;
}

void vFreeFontSubst(PCL5PDEV* pdev) {
    if (pdev->hFontSubst) {
        GlobalUnlock(pdev->hFontSubst);
        GlobalFree(pdev->hFontSubst);
    }
    pdev->hFontSubst = nullptr;
    pdev->pFontSubst = nullptr;
    pdev->cFontSubst = 0;
}

// ---- work pool ------------------------------------------------------------------------------

PVOID hvMemAlloc(WORKPOOL* pool, DWORD cb) {
    if (!pool || !pool->pbBase) return nullptr;
    const DWORD cbLeft = pool->cbSize - pool->cbUsed;
    if (cbLeft < cb) return nullptr;
    // Pieces stay 8-byte aligned; the last one may take the odd rest.
    const DWORD cbAligned = (cb + 7u) & ~7u;
    PVOID pv = pool->pbBase + pool->cbUsed;
    pool->cbUsed += (cbAligned >= cb && cbAligned <= cbLeft) ? cbAligned : cbLeft;
    return pv;
}

void myMemInit(MEMREC* prec) {
    if (prec) std::memset(prec, 0, sizeof(*prec));
}

PVOID myMemAlloc(WORKPOOL* pool, DWORD cb, MEMREC* prec) {
    if (!prec) return nullptr;
    myMemInit(prec);
    const DWORD used = pool ? pool->cbUsed : 0;
    if (PVOID pv = hvMemAlloc(pool, cb)) {
        prec->pv = pv;
        prec->cb = pool->cbUsed - used;
        return pv;
    }
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, cb ? cb : 1);
    if (!h) return nullptr;
    PVOID pv = GlobalLock(h);
    if (!pv) {
        GlobalFree(h);
        return nullptr;
    }
    prec->pv = pv;
    prec->cb = cb;
    prec->bGlobal = TRUE;
    prec->hGlobal = h;
    return pv;
}

void myMemFree(WORKPOOL* pool, MEMREC* prec) {
    if (!prec || !prec->pv) return;
    if (prec->bGlobal) {
        GlobalUnlock(prec->hGlobal);
        GlobalFree(prec->hGlobal);
    } else if (pool && pool->pbBase) {
        const auto off = static_cast<size_t>(static_cast<BYTE*>(prec->pv) - pool->pbBase);
        if (off <= pool->cbUsed) pool->cbUsed = static_cast<DWORD>(off);
    }
    myMemInit(prec);
}

BOOL BuffInit(PCL5PDEV* pdev) {
    if (!pdev) return FALSE;
    if (pdev->pool.pbBlock) return TRUE;
    auto* pb = static_cast<BYTE*>(Alloc(pdev, PCL5_WORKPOOL_SIZE));
    if (!pb) return FALSE;
    WORKPOOL& pool = pdev->pool;
    pool.pbBlock = pb;
    pool.pbBase = pb;
    pool.cbSize = PCL5_WORKPOOL_SIZE;
    pool.cbUsed = 0;
    const DWORD cx = pdev->cxDevice > 0 ? static_cast<DWORD>(pdev->cxDevice) : 1;
    const SHORT modes[2] = {pdev->rdm.sHalftoneMode, 1};
    for (int i = 0; i < 2; ++i) {
        HTWORKSTATE& ws = pdev->htwork[i];
        const BYTE bMode = HTStretchModeByte(modes[i]);
        const DWORD cb = VHInitialize(nullptr, cx, bMode);
        ws.pState = cb ? static_cast<VHSTATE*>(hvMemAlloc(&pool, cb)) : nullptr;
        ws.cbState = ws.pState ? cb : 0;
        ws.sMode = modes[i];
        if (ws.pState) VHInitialize(ws.pState, cx, bMode);
    }
    pool.pbBase += pool.cbUsed;
    pool.cbSize -= pool.cbUsed;
    pool.cbUsed = 0;
    return TRUE;
}

void BuffFree(PCL5PDEV* pdev) {
    if (!pdev) return;
    if (pdev->pool.pbBlock) HEAPFREE(pdev->pHeap, pdev->pool.pbBlock);
    std::memset(&pdev->pool, 0, sizeof(pdev->pool));
    std::memset(pdev->htwork, 0, sizeof(pdev->htwork));
}

void hvFreeMem(PCL5PDEV* pdev) { BuffFree(pdev); }

// ---- device data ---------------------------------------------------------------------------

PVOID GetMyFont(PCL5PDEV* pdev, INT n, ULONG* pcb) {
    if (!pdev || n < 1 || n > PCL5_RESIDENT_FONTS_MAX || !pdev->hModule) return nullptr;
    return EngFindResource(pdev->hModule, pdev->awFontResId[n - 1], 259, pcb);
}

BOOL InitPFMTable(PCL5PDEV* pdev) {
    for (INT n = 1; n <= pdev->cResidentFonts; ++n) {
        pdev->awFontResId[n - 1] = static_cast<WORD>(n);
        ULONG cb = 0;
        PVOID pv = GetMyFont(pdev, n, &cb);
        if (!pv) return FALSE;
        pdev->aFontRes[n - 1] = FONTRES{pv, cb};
    }
    return TRUE;
}

// The soft-font table (255 records, about 240 KB) comes zeroed from the
// renderer's heap, whose large blocks take memory only where written. A
// record is free while DLF_INUSE is clear, which is what every reader of the
// table tests, so a zero record is a free one and the table is not written
// here: a job that downloads a few fonts touches a few records only.
BOOL InitDLFONT(PCL5PDEV* pdev) { return pdev->pDLFont ? TRUE : FALSE; }

LONG DetermineGraphicsResolution(PCL5PDEV* pdev) { return pdev->rdm.dmPublic.dmPrintQuality; }

BOOL FillDevdata(PCL5PDEV* pdev) {
    pdev->dwTag = PCL5PDEV_TAG;
    pdev->dwTag2 = PCL5PDEV_TAG;
    pdev->cResidentFonts = pdev->rdm.s504;
    if (pdev->cResidentFonts < 0 || pdev->cResidentFonts > PCL5_RESIDENT_FONTS_MAX) return FALSE;
    pdev->flState = 0;
    pdev->pwszDocName = nullptr;
    pdev->cPages = 0;
    pdev->iBand = 0;
    pdev->sizlSurface = SIZEL{0, 0};
    pdev->cbDLBudget = PCL5_DL_BUDGET;
    pdev->cbDLFree = PCL5_DL_BUDGET;
    pdev->cDLFontSlots = PCL5_DL_SLOTS;
    pdev->pDLFont = static_cast<DLFONT*>(
        Alloc(pdev, static_cast<DWORD>(sizeof(DLFONT) * PCL5_DL_SLOTS + 8 * pdev->cResidentFonts)));
    if (!pdev->pDLFont) return FALSE;
    if (!InitPFMTable(pdev) || !InitDLFONT(pdev)) return FALSE;
    pdev->lScale = 10000;
    pdev->lOffsetX = 0;
    pdev->lOffsetY = 0;

    auto* rc = static_cast<RASCONV*>(Alloc(pdev, sizeof(RASCONV)));
    pdev->pbRasBuffers = static_cast<BYTE*>(Alloc(pdev, kRasBlock));
    pdev->pStretch = static_cast<STRETCHINFO*>(Alloc(pdev, sizeof(STRETCHINFO)));
    pdev->pRasterState = static_cast<RASTERSTATE*>(Alloc(pdev, sizeof(RASTERSTATE)));
    if (!rc || !pdev->pbRasBuffers || !pdev->pStretch || !pdev->pRasterState) return FALSE;
    pdev->pRasConv = rc;
    rc->cxMatrix = 8;
    rc->cyMatrix = 8;
    for (int i = 0; i < 5; ++i) rc->apbBuffer[i] = pdev->pbRasBuffers + i * kRasBuffer;
    rc->pbGrayRow = rc->apbBuffer[4];
    for (int i = 0; i < 256; ++i) {
        rc->abGrayR[i] = static_cast<BYTE>(i * 30 / 100);
        rc->abGrayG[i] = static_cast<BYTE>(i * 59 / 100);
        rc->abGrayB[i] = static_cast<BYTE>(i * 11 / 100);
    }
    rc->abGrayB[255] = static_cast<BYTE>(rc->abGrayB[255] + 1);
    ResetRasterState(pdev->pRasterState);

    const SHORT mode = pdev->rdm.sHalftoneMode;
    HTGrayPatterns(mode, pdev->abGrayPatterns);
    pdev->pbHTTableA = &pdev->abGrayPatterns[0][0];
    pdev->pbHTTableB = HTMatrixForMode(mode == 0 ? 0 : mode == 2 ? 2 : 1);
    rc->pbMatrix = pdev->pbHTTableB;
    pdev->gl2.pbHTTableA = pdev->pbHTTableA;
    pdev->gl2.pbHTTableB = pdev->pbHTTableB;

    pdev->bEscPath = 0;
    pdev->lDensity = 1;
    pdev->pFontSubst = nullptr;
    pdev->hFontSubst = nullptr;
    pdev->cFontSubst = 0;
    pdev->sSavedHalftone = 0;
    return TRUE;
}

BOOL FillGdiinfo(PCL5PDEV* pdev, ULONG cjCaps, ULONG* pCaps) {
    const RENDERDEVMODE_PCL5& r = pdev->rdm;
    const ULONG res = static_cast<ULONG>(DetermineGraphicsResolution(pdev));
    GDIINFO gi;
    std::memset(&gi, 0, sizeof(gi));
    gi.ulVersion = GDI_VERSION_NT5;
    gi.ulTechnology = DT_RASPRINTER;
    gi.ulHorzSize = static_cast<ULONG>((r.rcR1.right - r.rcR1.left) / 100);
    gi.ulVertSize = static_cast<ULONG>((r.rcR1.bottom - r.rcR1.top) / 100);
    gi.ulHorzRes = static_cast<ULONG>(r.rcR2.right - r.rcR2.left);
    gi.ulVertRes = static_cast<ULONG>(r.rcR2.bottom - r.rcR2.top);
    if (OneBit(pdev)) {
        gi.cBitsPixel = 1;
        gi.cPlanes = 1;
        gi.ulNumColors = 2;
    } else {
        gi.cBitsPixel = 24;
        gi.cPlanes = 1;
        gi.ulNumColors = 8;
    }
    gi.ulLogPixelsX = res;
    gi.ulLogPixelsY = res;
    gi.flTextCaps = 0x180F;
    gi.ulAspectX = res;
    gi.ulAspectY = res;
    gi.ulAspectXY = res * 1414 / 1000;
    gi.xStyleStep = 1;
    gi.yStyleStep = 1;
    gi.denStyleStep = static_cast<LONG>(res / 25);
    gi.ptlPhysOffset = POINTL{r.rcR2.left, r.rcR2.top};
    gi.szlPhysSize = SIZEL{r.lPaperWidthPx, r.lPaperLengthPx};
    gi.ciDevice = kRendererColorInfo;
    gi.ulDevicePelsDPI = 0;
    gi.ulPrimaryOrder = 0;
    if (Raster(pdev)) {
        const SHORT m = r.sHalftoneMode;
        gi.ulHTPatternSize = m == 0 ? 1 : m == 2 ? 3 : 7;
    } else {
        gi.ulHTPatternSize = 7;
    }
    gi.ulHTOutputFormat = 0;
    gi.flHTFlags = 2;
    if (r.dmPublic.dmOrientation == DMORIENT_LANDSCAPE) AdjustForLandScape(&gi);
    if (pCaps && cjCaps) std::memcpy(pCaps, &gi, cjCaps < sizeof(gi) ? cjCaps : sizeof(gi));
    pdev->cxDevice = static_cast<SHORT>(gi.ulHorzRes);
    pdev->cyDevice = static_cast<SHORT>(gi.ulVertRes);
    return TRUE;
}

BOOL FillDevInfo(PCL5PDEV* pdev, ULONG cjDevInfo, DEVINFO* pdi) {
    const LONG res = DetermineGraphicsResolution(pdev);
    DEVINFO di;
    std::memset(&di, 0, sizeof(di));
    di.flGraphicsCaps = Raster(pdev) ? 0x80253F : 0x211F;
    // A banding raster page: each string at page coordinates under the
    // page's clip, once, while the first band is drawn.
    if (TextOnPage(pdev)) di.flGraphicsCaps2 |= GCAPS2_RX_PAGETEXT;
    const LONG h = -((res * 10 + 36) / 72);
    SetFont(di.lfDefaultFont, h, 0x31, u"CourierSWC");
    SetFont(di.lfAnsiVarFont, h, 0x22, u"Swiss721SWM");
    SetFont(di.lfAnsiFixFont, h, 0x31, u"CourierSWC");
    di.cFonts = static_cast<ULONG>(pdev->cResidentFonts);
    di.iDitherFormat = OneBit(pdev) ? BMF_1BPP : BMF_24BPP;
    di.cxDither = 32;
    di.cyDither = 32;
    if (pdev->hpal) {
        EngDeletePalette(pdev->hpal);
        pdev->hpal = nullptr;
    }
    if (OneBit(pdev)) {
        ULONG aul[2] = {0x000000, 0xFFFFFF};
        pdev->hpal = EngCreatePalette(PAL_INDEXED, 2, aul, 0, 0, 0);
    } else if (Raster(pdev)) {
        // The colour page: blue, green, red in each pixel, as the band
        // output reads it.
        pdev->hpal = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    } else {
        pdev->hpal = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    }
    di.hpalDefault = pdev->hpal;
    if (pdi && cjDevInfo) std::memcpy(pdi, &di, cjDevInfo < sizeof(di) ? cjDevInfo : sizeof(di));
    return pdev->hpal != nullptr;
}

// ---- DDI: PDEV ---------------------------------------------------------------------------

DHPDEV pcl_EnablePDEV(DEVMODEW* pdm, LPWSTR, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps, ULONG* pdevcaps,
                      ULONG cjDevInfo, DEVINFO* pdi, [[maybe_unused]] HDEV hdev, LPWSTR, HANDLE hPrinter,
                      PVOID pExtendContext) {
    if (!pdm) return nullptr;
    PVOID pHeap = HEAPCREATE();
    if (!pHeap) return nullptr;
    auto* pdev = static_cast<PCL5PDEV*>(HEAPALLOC(pHeap, sizeof(PCL5PDEV)));
    if (!pdev) {
        HEAPDESTROY(pHeap);
        return nullptr;
    }
    std::memset(pdev, 0, sizeof(*pdev));
    pdev->pHeap = pHeap;
    pdev->hPrinter = hPrinter;

    HGLOBAL hInfo = nullptr;
    bool ok = false;
    do {
#if defined(RX_NT4_KERNEL)
        // The kernel renderer: the engine names the driver's files.
        if (const WCHAR* pDriver = EngGetDriverName(hdev)) pdev->hModule = EngLoadModule(const_cast<LPWSTR>(pDriver));
        if (HV_GetDeviceFileInfo(hdev, hPrinter, pdev->wszIniPath, sizeof(pdev->wszIniPath), PI_INIPATH) != PIR_OK)
            pdev->wszIniPath[0] = 0;
        if (!pdev->hModule) break;
#else
        DWORD cbNeeded = 0;
        GetPrinterDriverW(hPrinter, nullptr, 2, nullptr, 0, &cbNeeded);
        if (cbNeeded < sizeof(DRIVER_INFO_2W)) break;
        hInfo = GlobalAlloc(GHND, cbNeeded);
        auto* pb = hInfo ? static_cast<BYTE*>(GlobalLock(hInfo)) : nullptr;
        if (!pb || !GetPrinterDriverW(hPrinter, nullptr, 2, pb, cbNeeded, &cbNeeded)) break;
        const auto* di = reinterpret_cast<const DRIVER_INFO_2W*>(pb);
        if (di->pDriverPath) pdev->hModule = EngLoadModule(di->pDriverPath);
        if (HV_GetPrinterInfo(hPrinter, pdev->wszIniPath, sizeof(pdev->wszIniPath), PI_INIPATH) != PIR_OK)
            pdev->wszIniPath[0] = 0;
        if (!pdev->hModule) break;
#endif

        const auto* pbIn = reinterpret_cast<const BYTE*>(pdm);
        std::memcpy(&pdev->rdm, pbIn, RENDERDEVMODE_PCL5_SIZE);
        RENDERDEVMODE_PCL5& r = pdev->rdm;
        pdev->sOrientation = r.dmPublic.dmOrientation;

        // The front's record follows the image; it must be whole.
        const WORD cbFront = r.wFrontPdevSize;
        if (cbFront != FRONTPDEV_SIZE) break;
        auto* pbFront = static_cast<BYTE*>(HEAPALLOC(pHeap, cbFront + 4u));
        if (!pbFront) break;
        std::memcpy(pbFront, pbIn + RENDERDEVMODE_PCL5_SIZE, cbFront);
        std::memset(pbFront + cbFront, 0, 4);
        pdev->pFrontPdev = reinterpret_cast<FRONTPDEV*>(pbFront);

        if (r.dwNoZoom == 2) {
            r.sZoom = 100;
        } else if (r.dwNoZoom == 0) {
            const long long p = r.sZoom;
            if (p * r.rcR1Zoomed.right / 100 > r.rcR1Zoomed2.right) r.rcR1Zoomed.right = r.rcR1Zoomed2.right;
            if (p * r.rcR1Zoomed.bottom / 100 > r.rcR1Zoomed2.bottom) r.rcR1Zoomed.bottom = r.rcR1Zoomed2.bottom;
        }
        if (r.bOverlayMode == OVERLAY_CREATE) {
            r.sGraphicsMode = OUTPUT_RASTER;
            r.sSoftFontForm = 3;
            r.dwRasterTextByEngine = 1;
        }
        if (r.dwLayoutSheets4) {
            r.dw508 = 1;
            r.sNupOrder = r.dwBookletOff ? 1 : 2;
            r.sPagesPerSheet = 2;
        }
        r.dwFirstPageOnly2 = r.dwFirstPageOnly;
        bValidateLayoutSettings(pdev);
        // Raster pages laid out at a scale are drawn in colour and scaled
        // and halftoned by the band output (SendScaledRows).
        pdev->bGrayPage = Raster(pdev) && r.bOverlayMode != OVERLAY_CREATE &&
                          (r.sPagesPerSheet != 1 || (r.dwNoZoom == 0 && r.sZoom != 100));

        if (!FillDevdata(pdev)) break;
        bEnableDEVEXTEND(&pdev->devext, pExtendContext);
        FillGdiinfo(pdev, cjCaps, pdevcaps);
        FillDevInfo(pdev, cjDevInfo, pdi);
        if (phsurfPatterns && cPat) {
            std::memset(phsurfPatterns, 0, sizeof(HSURF) * cPat);
            if (!Raster(pdev)) RegisterHatchPattern(pdev, cPat, phsurfPatterns);
        }
        ok = true;
    } while (false);

    if (hInfo) {
        GlobalUnlock(hInfo);
        GlobalFree(hInfo);
    }
    if (!ok) {
        if (pdev->hpal) EngDeletePalette(pdev->hpal);
        if (pdev->hModule) EngFreeModule(pdev->hModule);
        HEAPDESTROY(pHeap);
        return nullptr;
    }
    return pdev;
}

void pcl_CompletePDEV(DHPDEV dhpdev, HDEV hdev) {
    PCL5PDEV* pdev = PdevOf(dhpdev);
    if (bValidatePDEV(pdev)) pdev->hdev = hdev;
}

void pcl_DisablePDEV(DHPDEV dhpdev) {
    PCL5PDEV* pdev = PdevOf(dhpdev);
    if (!bValidatePDEV(pdev)) return;
    bDisableDEVEXTEND(&pdev->devext);
    if (pdev->pGSRD) {
        // Disabled in the middle of a document: the stream is discarded.
        FINCTRL_HANDLE a = {pdev->pGSRD};
        Finisher_Control(SR_CLOSE, &a);
        pdev->pGSRD = nullptr;
    }
    if (pdev->pKitImage) {
        vEndKitImageSession(pdev->pKitImage);
        pdev->pKitImage = nullptr;
    }
    HVRasEndPage(&pdev->rashost);
    vEndRasterLayout(pdev);
    FreePclinfo(&pdev->gl2);
    vFreeFontSubst(pdev);
    if (pdev->hFrontHandle) RxReleaseHandle(pdev->hFrontHandle);
    if (pdev->hpal) EngDeletePalette(pdev->hpal);
    if (pdev->hModule) EngFreeModule(pdev->hModule);
    pdev->dwTag = 0;
    pdev->dwTag2 = 0;
    HEAPDESTROY(pdev->pHeap);
}

BOOL spool_ResetDC(PCL5PDEV* pOld, PCL5PDEV* pNew) {
    // The successor takes over the job's stream and state.
    pNew->pdl.hPrinter = pOld->pdl.hPrinter;
    pNew->pdl.pPageCtx = &pNew->pagectx;
    pNew->pagectx.hPrinter = pOld->pdl.hPrinter;
    pNew->pagectx.pflState = &pNew->flState;
    pNew->pGSRD = pOld->pGSRD;
    pOld->pGSRD = nullptr;
    pNew->lGL2Mode = pOld->lGL2Mode;
    BuffFree(pOld);
    if (!BuffInit(pNew)) return FALSE;
    pNew->gl2.bRasterOutput = pOld->gl2.bRasterOutput;
    pNew->gl2.bNup = pOld->gl2.bNup;
    pNew->gl2.bOption = pOld->gl2.bOption;
    pNew->bScalingActive = pOld->bScalingActive;
    pNew->cPages = pOld->cPages;
    pNew->lDensity = pOld->lDensity;
    pNew->dwJobId = pOld->dwJobId;
    // HP-GL/2 caches: the line-type and pattern directories move.
    std::memcpy(pNew->gl2.aPattern, pOld->gl2.aPattern, sizeof(pNew->gl2.aPattern));
    std::memset(pOld->gl2.aPattern, 0, sizeof(pOld->gl2.aPattern));
    pNew->gl2.sNextPatternId = pOld->gl2.sNextPatternId;
    pNew->gl2.sMaxPatternId = pOld->gl2.sMaxPatternId;
    pNew->gl2.plStyle = pOld->gl2.plStyle;
    pNew->gl2.cStyle = pOld->gl2.cStyle;
    pOld->gl2.plStyle = nullptr;
    pOld->gl2.cStyle = 0;
    std::memcpy(reinterpret_cast<BYTE*>(&pNew->rdm) + 500, reinterpret_cast<BYTE*>(&pOld->rdm) + 500, 4);
    std::memcpy(reinterpret_cast<BYTE*>(&pNew->rdm) + 539, reinterpret_cast<BYTE*>(&pOld->rdm) + 539, 3);
    if (pOld->cPages > 0) {
        pNew->rdm.dmPublic.dmDuplex = pOld->rdm.dmPublic.dmDuplex;
        pNew->rdm.s522 = pOld->rdm.s522;
        pNew->rdm.s524 = pOld->rdm.s524;
        pNew->rdm.s526 = pOld->rdm.s526;
        pNew->cmd.sUnitMeasure = pOld->cmd.sUnitMeasure;
        pNew->cmd.sRasterRes = pOld->cmd.sRasterRes;
        pNew->cmd.sRasterPres = pOld->cmd.sRasterPres;
        pNew->cmd.sRasterWidth = pOld->cmd.sRasterWidth;
        pNew->cmd.sRasterHeight = pOld->cmd.sRasterHeight;
        pNew->cmd.sCompression = pOld->cmd.sCompression;
    }
    ResetThumbnail(pNew, pOld);
    if (pOld->pwszDocName) {
        const size_t n = std::char_traits<char16_t>::length(pOld->pwszDocName);
        auto* pw = static_cast<LPWSTR>(HEAPALLOC(pNew->pHeap, static_cast<DWORD>((n + 1) * sizeof(WCHAR))));
        if (pw) std::memcpy(pw, pOld->pwszDocName, (n + 1) * sizeof(WCHAR));
        pNew->pwszDocName = pw;
    }
    pNew->flState |= PDEVF_CARRIED | (pOld->flState & (PDEVF_DOCSTARTED | PDEVF_FORMOPEN));
    return TRUE;
}

BOOL pcl_ResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew) {
    PCL5PDEV* pOld = PdevOf(dhpdevOld);
    PCL5PDEV* pNew = PdevOf(dhpdevNew);
    if (!bValidatePDEV(pOld) || !bValidatePDEV(pNew)) return FALSE;
    bResetDEVEXTEND(&pNew->devext, &pOld->devext);
    if (!(pOld->flState & PDEVF_DOCSTARTED)) return TRUE;
    if (!spool_ResetDC(pOld, pNew)) return FALSE;
    if (pOld->pFontSubst) {
        // The table moves to the successor (its pointers lie inside its own block).
        vFreeFontSubst(pNew);
        pNew->hFontSubst = pOld->hFontSubst;
        pNew->pFontSubst = pOld->pFontSubst;
        pNew->cFontSubst = pOld->cFontSubst;
        pOld->hFontSubst = nullptr;
        pOld->pFontSubst = nullptr;
        pOld->cFontSubst = 0;
    }
    return TRUE;
}

// ---- DDI: surface --------------------------------------------------------------------------

HSURF pcl_EnableSurface(DHPDEV dhpdev) {
    PCL5PDEV* pdev = PdevOf(dhpdev);
    if (!bValidatePDEV(pdev)) return nullptr;
    SIZEL sizl = {pdev->cxDevice, pdev->cyDevice};
    if (sizl.cx <= 0 || sizl.cy <= 0) return nullptr;
    HSURF hsurf = nullptr;
    if (Raster(pdev)) {
        // A band of the page's rows, marked for banding, or the page whole:
        // one bit a dot, or the colour page of a layout at a scale.
        const bool gray = pdev->bGrayPage != 0;
        const LONG cbRow = gray ? (3 * sizl.cx + 3) / 4 * 4 : (sizl.cx + 7) / 8;
        const SIZEL band = {sizl.cx, RasterBandRows(pdev, cbRow, sizl.cy)};
        HBITMAP hbm = EngCreateBitmap(band, cbRow, gray ? BMF_24BPP : BMF_1BPP, BMF_TOPDOWN, nullptr);
        if (!hbm) return nullptr;
        hsurf = reinterpret_cast<HSURF>(hbm);
        // The paths and shades too: the engine draws them in the colours
        // of the front's mapping (print in black), and the colour page
        // fills patterns in their tone.
        const FLONG hooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_COPYBITS | HOOK_FILLPATH |
                            HOOK_STROKEPATH | HOOK_STROKEANDFILLPATH | kHookShades;
        if (!EngAssociateSurface(hsurf, pdev->hdev, hooks) ||
            (band.cy < sizl.cy && !EngMarkBandingSurface(hsurf))) {
            EngDeleteSurface(hsurf);
            return nullptr;
        }
    } else {
        hsurf = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), sizl, BMF_24BPP);
        if (!hsurf) return nullptr;
        if (!EngAssociateSurface(hsurf, pdev->hdev,
                                 HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_COPYBITS | HOOK_STROKEPATH |
                                     HOOK_FILLPATH | HOOK_STROKEANDFILLPATH | kHookShades)) {
            EngDeleteSurface(hsurf);
            return nullptr;
        }
    }
    pdev->hsurf = hsurf;
    pdev->sizlSurface = sizl;
    pdev->flState |= PDEVF_SURFACE;
    return hsurf;
}

void pcl_DisableSurface(DHPDEV dhpdev) {
    PCL5PDEV* pdev = PdevOf(dhpdev);
    if (!bValidatePDEV(pdev)) return;
    if (pdev->hsurf) {
        EngDeleteSurface(pdev->hsurf);
        pdev->hsurf = nullptr;
    }
    pdev->flState |= PDEVF_SURFACEGONE;
}
