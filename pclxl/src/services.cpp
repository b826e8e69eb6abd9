// The private entries that tie the PCL XL renderer to the front end (89: the
// renderer's copy of the front record, 90: the service exchange) and the
// renderer's services in RENDERSERVICESXL.
#include <cstring>

#include "pclxl/xlrender.h"
#include "pclxl/xlvector.h"
#include "pclxl/xlwriter.h"

namespace {

XLPDEV* Valid(DHPDEV d) { return XlPdevOf(d); }

// Slot 2: the stream header, BeginSession and OpenDataSource.
BOOL XL__BeginSession(DHPDEV d) {
    XLPDEV* p = Valid(d);
    if (!p) return FALSE;
    switch (XlOverlayMode(p)) {
    case 1:
    case 3:
    case 4: return xl_BeginSession(p) ? TRUE : FALSE;
    case 2: return TRUE;
    default: return FALSE;
    }
}

// Slot 3: BeginPage from the settings the front wrote, at the origin.
BOOL XL__BeginPage(DHPDEV d, LONG* plOrigin) {
    XLPDEV* p = Valid(d);
    if (!p) return FALSE;
    const RENDERDEVMODE_PCLXL& r = p->rdm;
    XLPAGEREC& pg = p->page;
    pg.wFlags = static_cast<USHORT>(r.sEmitFlags);
    pg.sMediaSize = r.sPaperId;
    pg.sPaper = r.dmPublic.dmPaperSize;
    pg.usCustomWidth = static_cast<USHORT>(r.sPaperWidth);
    pg.usCustomLength = static_cast<USHORT>(r.sPaperLength);
    pg.sPxlOrientation = r.sOrientation;
    pg.sMediaSource = r.sTrayId2;
    pg.sDuplex = r.dmPublic.dmDuplex;
    pg.sOrientation = r.dmPublic.dmOrientation;
    pg.bReverse = r.ab71;
    pg.usColor = static_cast<USHORT>(r.dmPublic.dmColor);
    if (plOrigin) {
        pg.lOriginX = plOrigin[0];
        pg.lOriginY = plOrigin[1];
    }
    pg.bValid = XlOverlayMode(p) == 2 ? 0 : 1;
    BOOL ok = xl_BeginPage(p, &pg);
    ok = CGS_Reset(p) && ok;
    return ok;
}

// Slot 8: the front's 8 x 8 pattern fill; the pattern's 8 bytes widened
// to rows of 32 bits.
BOOL XL__OutputFillRectCommand(DHPDEV d, ULONG_PTR prcl, ULONG_PTR mix, ULONG_PTR pattern, ULONG_PTR prclClip) {
    XLPDEV* p = Valid(d);
    if (!p || !pattern) return FALSE;
    BYTE rows[32] = {};
    for (int i = 0; i < 8; ++i) rows[i * 4] = reinterpret_cast<const BYTE*>(pattern)[i];
    return xl_OutputFillRectCommand(p, reinterpret_cast<const RECTL*>(prcl), static_cast<MIX>(mix), rows,
                                    reinterpret_cast<const RECTL*>(prclClip));
}

// Slot 6: the page end with the front's copy count.
BOOL XL__FormFeed(DHPDEV d, ULONG_PTR copies) {
    XLPDEV* p = Valid(d);
    if (!p) return FALSE;
    p->rdm.dmPublic.dmCopies = static_cast<SHORT>(copies);
    xl_FormFeed(p);
    return TRUE;
}

RENDERDEVMODE* GetXLEnvFromPDEV(DHPDEV d) {
    XLPDEV* p = Valid(d);
    return p ? reinterpret_cast<RENDERDEVMODE*>(&p->rdm) : nullptr;
}

// Slot 9: the clip back to the page.
BOOL XL__InitClipCommand(DHPDEV d) {
    XLPDEV* p = Valid(d);
    if (!p) return FALSE;
    if (p->flStatus & XLS_PAGESTARTED) CGS_SetClipToPage_NC(p);
    return TRUE;
}

// Slot 10: pen, brush and line state sent again.
BOOL XL__InitPenBrushCommand(DHPDEV d) {
    XLPDEV* p = Valid(d);
    if (!p) return FALSE;
    if (p->flStatus & XLS_PAGESTARTED) {
        CGS_Invalidate(p);
        CGS_Reset(p);
    }
    return TRUE;
}

BOOL XL__ClearCache(DHPDEV) { return TRUE; }

// Slot 12: every downloaded font removed, no font selected.
BOOL XL__RemoveFont(DHPDEV d) {
    XLPDEV* p = Valid(d);
    if (!p) return FALSE;
    xl_RemoveFont(p);
    std::memset(p->cgs.szFontName, 0, sizeof(p->cgs.szFontName));
    p->cgs.usSymbolSet = 0xFFFF;
    p->cgs.sFontSuffix = static_cast<SHORT>(0xFFFF);
    return TRUE;
}

// Slot 13: exchanges the page scale with the word at 20 of the record, or takes it.
BOOL XL__SetScale(DHPDEV d, void* pRecord, ULONG_PTR fl) {
    auto* p = static_cast<XLPDEV*>(d);
    if (!p) return FALSE;
    if (!bValidateXlPDEV(p) || !pRecord) return FALSE;
    auto* pb = static_cast<BYTE*>(pRecord) + 20;
    LONG l;
    std::memcpy(&l, pb, sizeof(l));
    if (static_cast<USHORT>(fl) != 0) {
        const LONG old = p->lPageScale;
        p->lPageScale = l;
        std::memcpy(pb, &old, sizeof(old));
    } else {
        p->lPageScale = l;
        const LONG zero = 0;
        std::memcpy(pb, &zero, sizeof(zero));
    }
    return TRUE;
}

// Slot 14: the page origin moved.
BOOL XL__SetOrigin(DHPDEV d, LONG* pl) {
    XLPDEV* p = Valid(d);
    if (!p || !pl) return FALSE;
    SetPageDefaultCTM(p);
    SetPageOrigin(p, static_cast<SHORT>(pl[0]), static_cast<SHORT>(pl[1]));
    return TRUE;
}

BOOL SetDensityFlag(DHPDEV d, ULONG_PTR v) {
    XLPDEV* p = Valid(d);
    if (!p) return FALSE;
    p->ulColorMapping = static_cast<ULONG>(v);
    return TRUE;
}

}  // namespace

FRONTPDEV* XL_GetFrontPdev(DHPDEV dhpdev) {
    auto* p = static_cast<XLPDEV*>(dhpdev);
    return bValidateXlPDEV(p) ? p->pFrontPdev : nullptr;
}

BOOL XL_GetInfo(DHPDEV dhpdev, void* pServices, void* pCallbacks) {
    XLPDEV* p = Valid(dhpdev);
    if (!p) return FALSE;
    if (pServices) {
        auto* s = static_cast<RENDERSERVICESXL*>(pServices);
        std::memset(s, 0, sizeof(*s));
        s->hContext = p->hPrinter;
        s->pfnRawWrite = XL__WritePrinter;
        s->pfnSessionStart = XL__BeginSession;
        s->pfnPageStart = XL__BeginPage;
        s->pfnEndPage = XL__FormFeed;
        s->pfnGetSettingsImage = GetXLEnvFromPDEV;
        s->pfnFillRect = XL__OutputFillRectCommand;
        s->pfnClipReset = XL__InitClipCommand;
        s->pfnPenBrushReset = XL__InitPenBrushCommand;
        s->pfnClearCache = XL__ClearCache;
        s->pfnRemoveFonts = XL__RemoveFont;
        s->pfnSetScale = XL__SetScale;
        s->pfnOrigin = XL__SetOrigin;
        s->pfnSetDensityFlag = SetDensityFlag;
    }
    if (pCallbacks) {
        FRONTCALLBACKSXL cb = *static_cast<const FRONTCALLBACKSXL*>(pCallbacks);
        cb.pvReserved = nullptr;   // slot 9 is not kept
        p->core.cb = cb;
    }
    return TRUE;
}
