// Enabling the PCL XL renderer's device record from the settings image, the
// engine's GDIINFO and DEVINFO, the drawing surface, the carry-over of a
// running job at a reset, and the release.
#include <algorithm>
#include <cstring>
#include <string>

#include "pcl5e/finctrl.h"
#include "pclxl/xllayout.h"
#include "pclxl/xlrender.h"
#include "pclxl/xltext.h"
#include "pclxl/xlvector.h"
#include "pclxl/xlwriter.h"
#include "renderfw/renderfw.h"
#include "rx/winbase.h"
#include "rx/winspool.h"
#include "renderfw/runtime.h"

namespace {

bool Mono(const RENDERDEVMODE_PCLXL& r) { return r.dmPublic.dmColor != DMCOLOR_COLOR; }

// Sizes of rectangles from the outside, without overflow.
long long Width(const RECTL& r) { return static_cast<long long>(r.right) - r.left; }
long long Height(const RECTL& r) { return static_cast<long long>(r.bottom) - r.top; }
bool Positive(long long v) { return v > 0 && v <= 0x7FFFFFFF; }

// The most bytes of the colour page (see ColourPage). It is drawn
// whole, so that the band flush before a watermark (escape 0x7FFFFFE9)
// parts the page from the watermark's marks: an A3 page at 600 dpi fits.
constexpr unsigned long long kScaledPageBytes = 0x10000000;

// Raster output of a one-bit device whose pages are laid out smaller than
// themselves (N-up and booklet cells, a zoom or a fit below 100 %): drawn
// in colour and scaled by the band output, so that thin lines stay whole
// and areas keep their tone. usPage is the logical page's orientation.
bool ScaledLayout(const RENDERDEVMODE_PCLXL& r, USHORT usPage) {
    if (r.bGraphicsMode != XLOUT_RASTER || !Mono(r)) return false;
    LONG scale = 10000;
    if (r.bPageMode == 4 || r.bPageMode == 5) {
        const USHORT usSheet = AdjustThumbnailOrientation(usPage, r.bNupFlag);
        scale = static_cast<LONG>(GetScaling(nullptr, &r, usPage, usSheet, nullptr, nullptr));
    } else if (r.bPageMode >= 1 && r.bPageMode <= 3) {
        scale = Scale_GetPageScale(&r);
    }
    return scale > 0 && scale < 10000;
}

// Raster output of a one-bit device drawn in colour and halftoned by the
// band output: a page laid out smaller than itself, whose colour image
// fits the budget.
bool ColourPage(const RENDERDEVMODE_PCLXL& r, USHORT usPage) {
    if (!ScaledLayout(r, usPage)) return false;
    long long cx = Width(r.rcR2), cy = Height(r.rcR2);
    if (usPage == DMORIENT_LANDSCAPE) std::swap(cx, cy);
    const unsigned long long cb = static_cast<unsigned long long>((3 * std::max(cx, 0LL) + 3) / 4 * 4);
    return cy > 0 && cb <= 0xFFFF && cb * static_cast<unsigned long long>(cy) <= kScaledPageBytes;
}

// The record's own fields; FALSE when the glyph set cannot be made.
BOOL SetDEVDATA(XLPDEV* pdev) {
    RENDERDEVMODE_PCLXL& r = pdev->rdm;
#if !defined(RX_NT4_KERNEL)
    pdev->dwJobId = 0;
#endif
    pdev->dwTag = XLPDEV_TAG;
    pdev->dwTagEnd = XLPDEV_TAG;
    pdev->flStatus = 0;
    // The glyph set of the device fonts: the single-byte codes of the ANSI
    // code page.
    pdev->pGlyphSet = DevFont_CreateGlyphSet();
    if (!pdev->pGlyphSet) return FALSE;
    pdev->ulPageCount = 0;
    pdev->ulCopies = r.dmPublic.dmCopies > 0 ? static_cast<ULONG>(r.dmPublic.dmCopies) : 1;
    std::memset(pdev->aJob, 0, sizeof(pdev->aJob));
    pdev->hJobBuffer = nullptr;
    pdev->lPageScale = 10000;
    pdev->lOriginX = 0;
    pdev->lOriginY = 0;
    pdev->usResX = static_cast<USHORT>(r.dmPublic.dmPrintQuality);
    pdev->usResY = static_cast<USHORT>(r.dmPublic.dmYResolution);
    if (r.bPageMode == 6) XlSetUpPoster(pdev, &r);
    std::memset(&pdev->cgs, 0, sizeof(pdev->cgs));
    return TRUE;
}

void SetFont(LOGFONTW& lf, LONG lHeight) {
    std::memset(&lf, 0, sizeof(lf));
    lf.lfHeight = lHeight;
    lf.lfWeight = 400;
}

// Releases what enabling allocated; the record lives in the heap.
void FreePdevMemory(XLPDEV* pdev, PVOID pHeap) {
    if (pdev) {
        HVFM_destroyHVFM(static_cast<HVFMTABLE*>(pdev->pDevFonts));
        pdev->pDevFonts = nullptr;
        UnregisterHatchPattern(pdev);
        DevFont_DestroyGlyphSet(static_cast<FD_GLYPHSET*>(pdev->pGlyphSet));
        pdev->pGlyphSet = nullptr;
        if (pdev->hpal) EngDeletePalette(pdev->hpal);
        if (pdev->core.hOptionTable) bDisableDEVEXTEND(&pdev->core);
        if (pdev->hDriverModule) EngFreeModule(pdev->hDriverModule);
        pdev->dwTag = pdev->dwTagEnd = 0;
    }
    HEAPDESTROY(pHeap);
}

}  // namespace

// ---- records ----------------------------------------------------------------------------------

XLPDEV* XlPdevOf(DHPDEV dhpdev) {
    auto* p = static_cast<XLPDEV*>(dhpdev);
    if (bValidateXlPDEV(p)) return p;
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

XLPDEV* XlPdevOfSurface(SURFOBJ* pso) { return XlPdevOf(pso ? pso->dhpdev : nullptr); }

BOOL bXlRaster(const XLPDEV* pdev) { return pdev->rdm.bGraphicsMode == XLOUT_RASTER; }

SIZEL XlPageSize(const XLPDEV* pdev) {
    const RECTL& r = pdev->rdm.rcR2;
    SIZEL s = {static_cast<LONG>(Width(r)), static_cast<LONG>(Height(r))};
    // The logical page's orientation: an N-up sheet may be turned against it.
    const USHORT o = pdev->usOrientation ? pdev->usOrientation : static_cast<USHORT>(pdev->rdm.dmPublic.dmOrientation);
    if (o == DMORIENT_LANDSCAPE) std::swap(s.cx, s.cy);
    return s;
}

void XlSetUpPoster(XLPDEV* pdev, const RENDERDEVMODE_PCLXL* prdm) {
    InitPosterPrint(&pdev->poster, &prdm->rcR3, &prdm->lOutputWidthPx);
}

BOOL XlLayOutPoster(XLPDEV* pdev) {
    const RENDERDEVMODE_PCLXL& r = pdev->rdm;
    SIZEL area, page;
    PosterSizes(&r, &area, &page);
    const LONG overlap = static_cast<SHORT>(r.ab25[3] | (r.ab25[4] << 8));
    const LONG pct = static_cast<SHORT>(r.ab25[1] | (r.ab25[2] << 8));
    return SetPosterPageLayout(&pdev->poster, &page, &area, r.ab25[0], overlap, pct) && pdev->poster.lStepX > 0 &&
           pdev->poster.lStepY > 0;
}

BOOL bXlPosterSurface(const XLPDEV* pdev) {
    return pdev->hsurf && pdev->rdm.bPageMode == 6 && pdev->poster.bTiles && !bXlRaster(pdev);
}

ULONG XlRasterRowBytes(const XLPDEV* pdev, LONG cx) {
    const unsigned long long w = cx > 0 ? static_cast<unsigned long long>(cx) : 0;
    const unsigned long long cb = Mono(pdev->rdm) && !pdev->bColourPage ? (w + 7) / 8 : (w * 24 + 7) / 8;
    return static_cast<ULONG>(cb & 0xFFFF);
}

namespace {

// The zoom range of the option database.
constexpr SHORT kZoomMin = 25;
constexpr SHORT kZoomMax = 400;

void OneUp(RENDERDEVMODE_PCLXL& r) {
    r.bPageMode = 7;
    r.b20 = 1;
    r.sZoom = 100;
}

// N-up: the frame and grid widths scaled with the cells (byte 7), or none
// (decoration style 1).
void NupWidths(RENDERDEVMODE_PCLXL& r) {
    if (r.bNupBorder == 1) {
        r.sNup12 = 0;
        r.sNup14 = 0;
        return;
    }
    if (!r.b7) return;
    if (!r.bNupColumns) r.bNupColumns = 1;
    if (!r.bNupRows) r.bNupRows = 1;
    long long cw = Width(r.rcR3) / r.bNupColumns, ch = Height(r.rcR3) / r.bNupRows;
    const USHORT o = AdjustThumbnailOrientation(static_cast<USHORT>(r.dmPublic.dmOrientation), r.bNupFlag);
    if (o == DMORIENT_LANDSCAPE) std::swap(cw, ch);
    long long pw = r.lPaperWidthPx, ph = r.lPaperLengthPx;
    if (r.dmPublic.dmOrientation == DMORIENT_LANDSCAPE) std::swap(pw, ph);
    if (pw <= 0 || ph <= 0) return;
    const long long f = std::min(cw * 10000 / pw, ch * 10000 / ph);
    auto scale = [f](SHORT& w) {
        const long long v = static_cast<USHORT>(w) * f / 10000;
        w = static_cast<SHORT>(v > 0 ? std::min<long long>(v, 0x7FFF) : 1);
    };
    scale(r.sNup12);
    scale(r.sNup14);
}

}  // namespace

void XlNormaliseLayout(RENDERDEVMODE_PCLXL* prdm) {
    RENDERDEVMODE_PCLXL& r = *prdm;
    switch (r.bPageMode) {
    case 3:
        if (r.sZoom < kZoomMin || r.sZoom > kZoomMax) OneUp(r);
        break;
    case 6: {
        // Tiles are sheets of the vector banding; raster pages print 1-up.
        if (r.bGraphicsMode == XLOUT_RASTER) {
            OneUp(r);
            break;
        }
        POSTERSTATE ps;
        SIZEL area, page;
        PosterSizes(&r, &area, &page);
        InitPosterPrint(&ps, &r.rcR3, &r.lOutputWidthPx);
        const SHORT overlap = static_cast<SHORT>(r.ab25[3] | (r.ab25[4] << 8));
        const SHORT pct = static_cast<SHORT>(r.ab25[1] | (r.ab25[2] << 8));
        // Each tile is a surface of one step of the grid.
        if (overlap >= std::min(page.cx, page.cy) ||
            !SetPosterPageLayout(&ps, &page, &area, r.ab25[0], overlap, pct) || ps.lStepX <= 0 || ps.lStepY <= 0)
            OneUp(r);
        break;
    }
    case 4:
    case 5:
        if (r.bPageMode == 5) {
            r.dmPublic.dmDuplex = DMDUP_HORIZONTAL;
            r.bNupColumns = 1;
            r.bNupRows = 2;
            r.bNupFlag = 1;
            r.bNupOrder = r.bBookletOn ? 1 : 7;
            r.bNupBorder = 1;
            r.sNup12 = 0;
            r.sNup14 = 0;
        } else {
            NupWidths(r);
        }
        if (!bNupLayoutUsable(&r, static_cast<USHORT>(r.dmPublic.dmOrientation))) OneUp(r);
        break;
    case 2:
        r.b20 = 1;
        r.sZoom = 100;
        break;
    case 1:
    case 7: r.sZoom = 100; break;
    default: OneUp(r); break;
    }
    if (r.bOverlayMode != 0xFF && (r.bOverlayMode < 1 || r.bOverlayMode > 4)) r.bOverlayMode = 1;
}

BOOL bXlCheckSettings(RENDERDEVMODE_PCLXL* prdm) {
    RENDERDEVMODE_PCLXL r = *prdm;
    const DEVMODEW& dm = r.dmPublic;
    // Sizes that enabling divides by or lays out.
    // The printable rectangle (R3) is laid out as the others are: its
    // sides must fit a 32-bit size.
    const bool sizes = Positive(Width(r.rcR1)) && Positive(Height(r.rcR1)) && Positive(Width(r.rcR2)) &&
                       Positive(Height(r.rcR2)) && Positive(Width(r.rcR3)) && Positive(Height(r.rcR3)) &&
                       r.lPaperWidthPx > 0 && r.lPaperLengthPx > 0 && r.rcR2.left >= 0 && r.rcR2.top >= 0 &&
                       r.rcR2.right <= r.lPaperWidthPx && r.rcR2.bottom <= r.lPaperLengthPx &&
                       dm.dmPrintQuality > 0 && dm.dmYResolution > 0;
    if (!sizes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (r.b31 & 0x01) r.bGraphicsMode = XLOUT_VECTOR;
    if (r.bGraphicsMode == XLOUT_RASTER) {
        const long long cx = dm.dmOrientation == DMORIENT_LANDSCAPE ? Height(r.rcR2) : Width(r.rcR2);
        const unsigned long long w = static_cast<unsigned long long>(cx);
        const unsigned long long cb = dm.dmColor != DMCOLOR_COLOR ? (w + 7) / 8 : (w * 24 + 7) / 8;
        if (cb == 0 || cb > 0xFFFF) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    XlNormaliseLayout(&r);
    *prdm = r;
    return TRUE;
}

ULONG PickDefaultHTPatSize(ULONG x, ULONG y, BOOL bReduce) {
    const ULONG res = std::min(x, y);
    ULONG s = res < 180 ? 3 : res < 400 ? 5 : res < 900 ? 7 : res < 1200 ? 9 : res < 1800 ? 11 : res < 2400 ? 13 : 15;
    if (bReduce) s -= 2;
    return s;
}

void XlFillGdiInfo(const XLPDEV* pdev, ULONG cjCaps, ULONG* pdevcaps) {
    const RENDERDEVMODE_PCLXL& r = pdev->rdm;
    const ULONG resX = static_cast<ULONG>(r.dmPublic.dmPrintQuality);
    const ULONG resY = static_cast<ULONG>(r.dmPublic.dmYResolution);
    GDIINFO gi;
    std::memset(&gi, 0, sizeof(gi));
    gi.ulVersion = GDI_VERSION_NT5;
    gi.ulTechnology = DT_RASPRINTER;
    gi.ulHorzSize = static_cast<ULONG>(Width(r.rcR1) / 100) & 0xFFFF;
    gi.ulVertSize = static_cast<ULONG>(Height(r.rcR1) / 100) & 0xFFFF;
    gi.ulHorzRes = static_cast<ULONG>(Width(r.rcR2));
    gi.ulVertRes = static_cast<ULONG>(Height(r.rcR2));
    const bool raster = bXlRaster(pdev);
    if (pdev->bColourPage) {
        // The colour page (ColourPage).
        gi.cBitsPixel = 24;
        gi.ulNumColors = 8;
    } else if (r.bColorDepth == 1) {
        const bool one = raster && Mono(r);
        gi.cBitsPixel = one ? 1 : 24;
        gi.ulNumColors = one ? 2 : 8;
    } else if (Mono(r)) {
        gi.cBitsPixel = 1;
        gi.ulNumColors = raster ? 2 : 8;
    } else {
        gi.cBitsPixel = 24;
        gi.ulNumColors = 8;
    }
    gi.cPlanes = 1;
    gi.ulLogPixelsX = resX;
    gi.ulLogPixelsY = resY;
    gi.flTextCaps = 0x1817;
    gi.ulAspectX = resX;
    gi.ulAspectY = resX;
    gi.ulAspectXY = resX * 1414 / 1000;
    gi.xStyleStep = 1;
    gi.yStyleStep = 1;
    gi.denStyleStep = static_cast<LONG>(resX / 50);
    gi.ptlPhysOffset = POINTL{r.rcR2.left, r.rcR2.top};
    gi.szlPhysSize = SIZEL{r.lPaperWidthPx, r.lPaperLengthPx};
    gi.ciDevice = kRendererColorInfo;
    ULONG ht = PickDefaultHTPatSize(resX, resX, FALSE);
    if (r.bColorMode == 1) {
        ht = 1;
    } else if (r.bColorMode == 4) {
        ht = (ht == 11 || ht == 13) ? 5 : ht == 15 ? 7 : 3;
    }
    if (ht > 15) ht = 7;
    gi.ulHTPatternSize = ht;
    gi.ulHTOutputFormat = r.dmPublic.dmColor == DMCOLOR_COLOR ? 2 : 0;
    gi.flHTFlags = 2;
    if (r.dmPublic.dmOrientation == DMORIENT_LANDSCAPE) AdjustForLandScape(&gi);
    if (pdevcaps && cjCaps) std::memcpy(pdevcaps, &gi, std::min<size_t>(cjCaps, sizeof(gi)));
}

BOOL XlFillDevInfo(XLPDEV* pdev, ULONG cjDevInfo, DEVINFO* pdi) {
    const RENDERDEVMODE_PCLXL& r = pdev->rdm;
    DEVINFO di;
    std::memset(&di, 0, sizeof(di));
    const bool raster = bXlRaster(pdev);
    const bool mono = raster && Mono(r) && !pdev->bColourPage;
    di.flGraphicsCaps = raster ? (Mono(r) ? 0x80253Fu : 0x11Fu) : 0xA11Fu;
    if ((r.b31 & 0x01) || r.bPageMode == 6) {
        di.flGraphicsCaps &= ~GCAPS_DONTJOURNAL;
        if (pdev->core.bHalftoneCaps == 1) di.flGraphicsCaps &= ~GCAPS_DONTJOURNAL;
        if (pdev->core.bHalftoneCaps == 2) di.flGraphicsCaps |= GCAPS_DONTJOURNAL;
    }
    // Device fonts of a font resource module are printed by their names
    // (xl_HandleFont), but this renderer's table has no font query entries,
    // so none are reported to GDI.
    const LONG h = (static_cast<LONG>(r.dmPublic.dmPrintQuality) * 10 + 36) / -72;
    SetFont(di.lfDefaultFont, h);
    SetFont(di.lfAnsiVarFont, h);
    SetFont(di.lfAnsiFixFont, h);
    di.cFonts = 0;
    if (pdev->hpal) {
        EngDeletePalette(pdev->hpal);
        pdev->hpal = nullptr;
    }
    if (mono) {
        di.iDitherFormat = BMF_1BPP;
#if defined(RX_NT4_KERNEL)
        // The kernel build's dither cell is 8 x 8 (nt4/pclxl).
        di.cxDither = 8;
        di.cyDither = 8;
#else
        di.cxDither = 32;
        di.cyDither = 32;
#endif
        ULONG aul[2] = {0x000000, 0xFFFFFF};
        pdev->hpal = EngCreatePalette(PAL_INDEXED, 2, aul, 0, 0, 0);
    } else if (pdev->bColourPage) {
        // The colour page: blue, green, red in each pixel, as the band
        // output reads it.
        di.iDitherFormat = BMF_24BPP;
        pdev->hpal = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    } else {
        di.iDitherFormat = BMF_24BPP;
        pdev->hpal = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    }
    di.hpalDefault = pdev->hpal;
    if (pdi && cjDevInfo) std::memcpy(pdi, &di, std::min<size_t>(cjDevInfo, sizeof(di)));
    return pdev->hpal != nullptr;
}

// ---- DDI: device record --------------------------------------------------------------------------

DHPDEV HV_EnablePDEV(DEVMODEW* pdm, LPWSTR, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps, ULONG* pdevcaps,
                     ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR, HANDLE hPrinter, PVOID pOptionContext) {
    if (!pdm) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    PVOID pHeap = HEAPCREATE();
    if (!pHeap) return nullptr;
    auto* pdev = static_cast<XLPDEV*>(HEAPALLOC(pHeap, sizeof(XLPDEV)));
    if (!pdev) {
        HEAPDESTROY(pHeap);
        return nullptr;
    }
    std::memset(pdev, 0, sizeof(*pdev));
    pdev->pHeap = pHeap;
    pdev->hPrinter = hPrinter;

    HGLOBAL hInfo = nullptr;
    bool ok = false;
    DWORD dwError = ERROR_NOT_ENOUGH_MEMORY;
    do {
#if defined(RX_NT4_KERNEL)
        // The kernel renderer: the engine names the driver's files.
        if (const WCHAR* pDriver = EngGetDriverName(hdev))
            pdev->hDriverModule = EngLoadModule(const_cast<LPWSTR>(pDriver));
        // The INI path is kept for the overlay step; without it every INI
        // read answers its default (no overlay).
        if (HV_GetDeviceFileInfo(hdev, hPrinter, pdev->wszIniPath, sizeof(pdev->wszIniPath), PI_INIPATH) != PIR_OK)
            pdev->wszIniPath[0] = 0;
#else
        (void)hdev;
        DWORD cbNeeded = 0;
        GetPrinterDriverW(hPrinter, nullptr, 2, nullptr, 0, &cbNeeded);
        if (cbNeeded < sizeof(DRIVER_INFO_2W)) {
            dwError = ERROR_INVALID_PRINTER_NAME;
            break;
        }
        hInfo = GlobalAlloc(GHND, cbNeeded);
        auto* pb = hInfo ? static_cast<BYTE*>(GlobalLock(hInfo)) : nullptr;
        if (!pb || !GetPrinterDriverW(hPrinter, nullptr, 2, pb, cbNeeded, &cbNeeded)) break;
        const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(pb);
        if (info->pDriverPath) pdev->hDriverModule = EngLoadModule(info->pDriverPath);
#endif
        if (!pdev->hDriverModule) {
            dwError = ERROR_MOD_NOT_FOUND;
            break;
        }

        const auto* pbIn = reinterpret_cast<const BYTE*>(pdm);
        std::memcpy(&pdev->rdm, pbIn, sizeof(RENDERDEVMODE_PCLXL));
        RENDERDEVMODE_PCLXL& r = pdev->rdm;
        // The front's record follows the image; it must be the whole record.
        if (r.wFrontPdevSize != FRONTPDEV_SIZE) {
            dwError = ERROR_INVALID_PARAMETER;
            break;
        }
        auto* pbFront = static_cast<BYTE*>(HEAPALLOC(pHeap, FRONTPDEV_SIZE + 4u));
        if (!pbFront) break;
        std::memcpy(pbFront, pbIn + sizeof(RENDERDEVMODE_PCLXL), FRONTPDEV_SIZE);
        std::memset(pbFront + FRONTPDEV_SIZE, 0, 4);
        pdev->pFrontPdev = reinterpret_cast<FRONTPDEV*>(pbFront);

        if (r.b31 & 0x01) r.bGraphicsMode = XLOUT_VECTOR;
        if (!bXlCheckSettings(&r)) {
            dwError = GetLastError();
            break;
        }
        // The core settings; without them the renderer cannot run a job.
        if (!bEnableDEVEXTEND(&pdev->core, pOptionContext)) break;
        if (bXlRaster(pdev)) pdev->core.bFeatures &= static_cast<BYTE>(~XLFF_STRETCHMODE);
        // Device fonts: the font resource module named for the model in the
        // renderer INI file's "FMRC Module" section, when the settings ask for
        // them (byte 51; the front end never does, escape 0x7FFFFFF6 can).
        if (r.ab51) {
            WCHAR path[MAX_PATH] = {};
            if (HV_GetDeviceFileInfo(hdev, hPrinter, path, sizeof(path), PI_FMRCPATH) == PIR_OK)
                pdev->pDevFonts = HVFM_createHVFM(path, r.ab53[0] & 1);
        }
        if (!pdev->pDevFonts) r.ab53[0] = 0;
        if (!SetDEVDATA(pdev)) break;
        if ((r.ab66[1] & 0x03) == 0x03) pdev->core.bTrailingPage = 0;
        if (r.ab53[5]) {
            // The toner-save screen: 8 x 8, rows padded to 4 bytes.
            auto* pbPat = static_cast<BYTE*>(HEAPALLOC(pHeap, 32));
            if (pbPat) {
                std::memset(pbPat, 0, 32);
                for (int i = 0; i < 8; ++i) pbPat[i * 4] = pdev->core.abTonerSave[i];
                pdev->pbTonerPattern = pbPat;
                pdev->ulTonerWidth = 8;
                pdev->ulTonerHeight = 8;
            } else {
                r.ab53[5] = 0;
            }
        }
        pdev->ulColorMapping = 1;
        pdev->bColourPage = ColourPage(r, static_cast<USHORT>(r.dmPublic.dmOrientation));
        XlFillGdiInfo(pdev, cjCaps, pdevcaps);
        if (!XlFillDevInfo(pdev, cjDevInfo, pdi)) break;
        pdev->usOrientation = static_cast<USHORT>(r.dmPublic.dmOrientation);
        if (r.bPageMode == 4 || r.bPageMode == 5)
            r.dmPublic.dmOrientation = static_cast<SHORT>(AdjustThumbnailOrientation(pdev->usOrientation, r.bNupFlag));
        if (phsurfPatterns && cPat) {
            std::memset(phsurfPatterns, 0, sizeof(HSURF) * cPat);
            if (!bXlRaster(pdev)) RegisterHatchPattern(pdev, cPat, phsurfPatterns);
        }
        ok = true;
    } while (false);

    if (hInfo) {
        GlobalUnlock(hInfo);
        GlobalFree(hInfo);
    }
    if (!ok) {
        FreePdevMemory(pdev, pHeap);
        SetLastError(dwError);
        return nullptr;
    }
    return pdev;
}

void HV_CompletePDEV(DHPDEV dhpdev, HDEV hdev) {
    if (XLPDEV* pdev = XlPdevOf(dhpdev)) pdev->hdev = hdev;
}

BOOL HV_ResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew) {
    XLPDEV* pOld = XlPdevOf(dhpdevOld);
    XLPDEV* pNew = XlPdevOf(dhpdevNew);
    if (!pOld || !pNew) return FALSE;
    const bool bPages = pOld->ulPageCount != 0;
    const bool bStarted = (pOld->flStatus & XLS_DOCSTARTED) != 0;
    // The raw block belongs to the old record and ends with it.
    XlFreeRawBlock(pOld);
    bResetDEVEXTEND(&pNew->core, &pOld->core, bStarted);
    RENDERDEVMODE_PCLXL& n = pNew->rdm;
    const RENDERDEVMODE_PCLXL& o = pOld->rdm;
    if (bStarted) {
#if !defined(RX_NT4_KERNEL)
        pNew->dwJobId = pOld->dwJobId;
#endif
        pNew->flStatus = pOld->flStatus & ~XLS_RAWBLOCK;
        pNew->ulPageCount = pOld->ulPageCount;
        pNew->usFontRecords = pOld->usFontRecords;
        pNew->usNextPatternId = pOld->usNextPatternId;
        pNew->cgs = pOld->cgs;
        pNew->cgs.clipPath.pbData = nullptr;
        pNew->ulPageRows = pOld->ulPageRows;
        pNew->ulBand = pOld->ulBand;
        pNew->overlay = pOld->overlay;
        pNew->hSpool = pOld->hSpool;
        pOld->hSpool = nullptr;
        pNew->page = pOld->page;
        pNew->usPageSerial = pOld->usPageSerial;
        pNew->ulColorMapping = pOld->ulColorMapping;
        pNew->bSessionOpen = pOld->bSessionOpen;
        pNew->bPageStoreState = pOld->bPageStoreState;
        pNew->ulOutputFault = pOld->ulOutputFault;
        pNew->dwOutputError = pOld->dwOutputError;
        if (bPages) {
            n.bPageMode = o.bPageMode;
            n.bPageModeSub = o.bPageModeSub;
            n.b30 = o.b30;
            n.b31 = o.b31;
            n.s32 = o.s32;
            n.b34 = o.b34;
            n.b35 = o.b35;
            n.s36 = o.s36;
            n.b38 = o.b38;
            n.b42 = o.b42;
            n.bWatermarkOrder = o.bWatermarkOrder;
            n.bFirstPageOnly = o.bFirstPageOnly;
            n.ab66[0] = o.ab66[0];
            if (o.ab66[0]) {
                n.sDefaultSource = o.sDefaultSource;
                n.sDefaultSource2 = o.sDefaultSource2;
                n.b64 = o.b64;
                n.b65 = o.b65;
            }
            n.dmPublic.dmDuplex = o.dmPublic.dmDuplex;
            n.dmPublic.dmCopies = o.dmPublic.dmCopies;
            n.dmPublic.dmPrintQuality = o.dmPublic.dmPrintQuality;
            n.dmPublic.dmYResolution = o.dmPublic.dmYResolution;
            pNew->usResX = pOld->usResX;
            pNew->usResY = pOld->usResY;
        }
        // The job buffer moves to the new record.
        XlFreeJobBuffer(pNew);
        pNew->hJobBuffer = pOld->hJobBuffer;
        std::memcpy(pNew->aJob, pOld->aJob, sizeof(pNew->aJob));
        pOld->hJobBuffer = nullptr;
        std::memset(pOld->aJob, 0, sizeof(pOld->aJob));
        pNew->flStatus |= XLS_CARRIED;
        pOld->flStatus &= ~XLS_DOCSTARTED;
    }
    n.bOverlayMode = o.bOverlayMode;
    n.bOverlayIndex = o.bOverlayIndex;
    const BYTE oldLayout = o.bPageMode;
    if (oldLayout == 4 || oldLayout == 5) {
        // The cell table moves to the new record.
        ResetThumbnail(&pNew->nup, &pOld->nup, &n, &o, pOld->ulPageCount, pNew->usOrientation, bPages,
                       pOld->core.bNupSetup);
    } else {
        n.dmPublic.dmOrientation = static_cast<SHORT>(pNew->usOrientation);
    }
    if (oldLayout >= 1 && oldLayout <= 3) {
        pNew->lPageScale = pOld->lPageScale;
        Scale_Reset(&n, &o, bPages);
    }
    if (oldLayout == 6) {
        ResetPosterPrint(&pNew->poster, &pOld->poster, &n, &o, bStarted, bPages, o.dmPublic.dmPrintQuality);
        pNew->poster.bTileIndex = pOld->poster.bTileIndex;
    }
    if (n.bPageMode == 7 && pNew->ulPageCount != 0) n.sOutputPaper = n.dmPublic.dmPaperSize;
    if (pOld->pwszDocName) {
        const size_t cch = std::char_traits<char16_t>::length(pOld->pwszDocName) + 1;
        auto* pw = static_cast<LPWSTR>(HEAPALLOC(pNew->pHeap, static_cast<DWORD>(cch * sizeof(WCHAR))));
        if (pw) std::memcpy(pw, pOld->pwszDocName, cch * sizeof(WCHAR));
        pNew->pwszDocName = pw;
    }
    return TRUE;
}

void XlDisablePDEV(DHPDEV dhpdev) {
    XLPDEV* pdev = XlPdevOf(dhpdev);
    if (!pdev) return;
    if (pdev->hSpool) {
        // Disabled in the middle of a document: the stream is discarded.
        FINCTRL_HANDLE a = {pdev->hSpool};
        Finisher_Control(SR_CLOSE, &a);
        pdev->hSpool = nullptr;
    }
    XlFreeRawBlock(pdev);
    XlFreeJobBuffer(pdev);
    FreeThumbnail(&pdev->nup);
    Raster_EndScaledRows(pdev);
    XlFreeFormPage(pdev);
    HVRasEndPage(&pdev->rashost);
    if (pdev->pSubst) {
        HGLOBAL h = GlobalHandle(pdev->pSubst);
        GlobalUnlock(h);
        GlobalFree(h);
        pdev->pSubst = nullptr;
    }
    UnregisterHatchPattern(pdev);
    DevFont_DestroyGlyphSet(static_cast<FD_GLYPHSET*>(pdev->pGlyphSet));
    pdev->pGlyphSet = nullptr;
    HVFM_destroyHVFM(static_cast<HVFMTABLE*>(pdev->pDevFonts));
    pdev->pDevFonts = nullptr;
    if (pdev->hpal) EngDeletePalette(pdev->hpal);
    pdev->hpal = nullptr;
    bDisableDEVEXTEND(&pdev->core);
    if (pdev->hDriverModule) EngFreeModule(pdev->hDriverModule);
    pdev->dwTag = pdev->dwTagEnd = 0;
    HEAPDESTROY(pdev->pHeap);
}

// ---- DDI: surface -------------------------------------------------------------------------------

HSURF HV_EnableSurface(DHPDEV dhpdev) {
    XLPDEV* pdev = XlPdevOf(dhpdev);
    if (!pdev) return nullptr;
    const SIZEL page = XlPageSize(pdev);
    if (page.cx <= 0 || page.cy <= 0) return nullptr;
    HSURF hsurf = nullptr;
    const FLONG flHooks = bXlRaster(pdev) ? XL_HOOKS_RASTER : XL_HOOKS_VECTOR;
    if (bXlRaster(pdev)) {
        const ULONG cbRow = XlRasterRowBytes(pdev, page.cx);
        if (cbRow == 0) return nullptr;
        // The colour page is drawn whole (see ColourPage).
        const ULONG ulBandRows = pdev->bColourPage ? static_cast<ULONG>(page.cy) : XL_BAND_BYTES / cbRow;
        const bool bBanding = static_cast<ULONG>(page.cy) > ulBandRows;
        SIZEL sizl = {page.cx, bBanding ? static_cast<LONG>(ulBandRows) : page.cy};
        const bool one = Mono(pdev->rdm) && !pdev->bColourPage;
        HBITMAP hbm = EngCreateBitmap(sizl, static_cast<LONG>(cbRow), one ? BMF_1BPP : BMF_24BPP, BMF_TOPDOWN, nullptr);
        if (!hbm) return nullptr;
        hsurf = reinterpret_cast<HSURF>(hbm);
        if (bBanding && !EngMarkBandingSurface(hsurf)) {
            EngDeleteSurface(hsurf);
            return nullptr;
        }
        pdev->ulPageRows = static_cast<ULONG>(page.cy);
    } else if (pdev->rdm.bPageMode == 6 && XlLayOutPoster(pdev)) {
        // The poster: the engine draws the page once per tile (DrvStartBanding,
        // DrvNextBand) on a surface of one tile, each tile a sheet of its own.
        const SIZEL tile = {pdev->poster.lStepX, pdev->poster.lStepY};
        hsurf = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), tile, BMF_24BPP);
        if (!hsurf) return nullptr;
        if (!EngMarkBandingSurface(hsurf)) {
            EngDeleteSurface(hsurf);
            return nullptr;
        }
    } else {
        // A poster that cannot be laid out prints its page whole.
        pdev->poster.bTiles = 0;
        hsurf = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), page, BMF_24BPP);
        if (!hsurf) return nullptr;
    }
    if (!EngAssociateSurface(hsurf, pdev->hdev, flHooks)) {
        EngDeleteSurface(hsurf);
        return nullptr;
    }
    pdev->hsurf = hsurf;
    return hsurf;
}

void HV_DisableSurface(DHPDEV dhpdev) {
    XLPDEV* pdev = XlPdevOf(dhpdev);
    if (!pdev || !pdev->hsurf) return;
    EngDeleteSurface(pdev->hsurf);
    pdev->hsurf = nullptr;
}
