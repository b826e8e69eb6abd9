// The renderer binding seen from the front end: the process-wide binding
// record of each renderer kind, the entry lookup, the private entries 89 and
// 90, and the wrappers through which the front calls the renderer's
// services (RENDERSERVICES).
#include <cstring>

#include "rx/winbase.h"
#include "vqcmn/binding.h"
#include "vqcmn/frontend.h"

namespace {

// The position is the key: index 0 is the PCL XL renderer and 1 the PCL 5e one, as
// pGetRendererBinding and the two service getters assume. Every device of a kind in the process
// shares its record.
RENDERERBINDING g_aBinding[2] = {
    {u"RUVAXG2.DLL", FALSE, nullptr, 0, {}, {}, {}, {}, {}, {}},
    {u"RUVA5G2.DLL", TRUE, nullptr, 0, {}, {}, {}, {}, {}, {}},
};

// Indices the front keeps in its entry table.
const ULONG kEntryOrder[] = {0, 7, 1, 2, 3, 4, 35, 34, 33, 32, 57, 58, 24, 25, 19, 18, 20, 69, 68,
                             14, 15, 16, 23, 37, 12, 13, INDEX_RendererFrontPdev, INDEX_RendererExchange, 17, 31};

// Turns hundredths of a millimetre (2540 to the inch) into 1/720 inch from the given origin.
// Adding 2539 rounds a positive distance up: a distance of 1 gives 3259 / 2540 = 1, and 2540 gives
// exactly 720.
LONG lToDevice720(LONG v, LONG lOrigin) { return ((v - lOrigin) * 720 + 2539) / 2540; }
// The same rounding without an origin: 100 units at 600 dpi are 62539 / 2540 = 24 dots, where the
// exact value is 23.6.
LONG lToDots(LONG v, LONG lDpi) { return (v * lDpi + 2539) / 2540; }

// Copying the bytes avoids an unaligned or wrongly typed access, as the offsets are applied to a
// plain byte pointer.
SHORT sAt(const BYTE* p, int off) {
    SHORT s;
    std::memcpy(&s, p + off, sizeof(s));
    return s;
}
LONG lAt(const BYTE* p, int off) {
    LONG l;
    std::memcpy(&l, p + off, sizeof(l));
    return l;
}

}  // namespace

// ---- memory -----------------------------------------------------------------------------

void* pvFrontAlloc(SIZE_T cb) {
    // GHND gives zero-filled, movable memory, so the block has to be locked to obtain a pointer.
    // Only that pointer is handed out, and vFrontFree finds the handle again from it.
    HGLOBAL h = GlobalAlloc(GHND, cb);
    if (!h) return nullptr;
    void* pv = GlobalLock(h);
    if (!pv) GlobalFree(h);
    return pv;
}

void vFrontFree(void* pv) {
    if (!pv) return;
    HGLOBAL h = GlobalHandle(pv);
    if (!h) return;
    GlobalUnlock(h);
    GlobalFree(h);
}

// ---- binding records ----------------------------------------------------------------------

RENDERERBINDING* pGetRendererBinding(BOOL bPcl5) { return &g_aBinding[bPcl5 ? 1 : 0]; }

RENDERSERVICES* pPcl5Services() { return &g_aBinding[1].svc; }
RENDERSERVICESXL* pPclXlServices() { return &g_aBinding[0].svcXL; }

// The renderer's function table in pb->ded must be in place before this runs; until then each
// lookup returns null and the whole table stays empty. The function index is also the position in
// apfn.
void vLookupRendererEntries(RENDERERBINDING* pb) {
    std::memset(pb->apfn, 0, sizeof(pb->apfn));
    for (ULONG iFunc : kEntryOrder) {
        // The slot keeps the null from the memset, even if the PCL 5e renderer lists this
        // function.
        if (pb->bPcl5 && iFunc == INDEX_DrvStretchBltROP) continue;
        pb->apfn[iFunc] = pfnFindRendererEntry(nullptr, iFunc, pb->bPcl5);
    }
}

// The renderer's PDEV starts with its tag, so dhpdev must point to at least four readable bytes. A
// tag other than the PCL 5e one leads callers to the PCL XL record.
BOOL bIsPcl5RendererPdev(DHPDEV dhpdev) {
    if (!dhpdev) return FALSE;
    DWORD dwTag;
    std::memcpy(&dwTag, dhpdev, sizeof(dwTag));
    return dwTag == RENDERER_PCL5_TAG;
}

// A given dhpdev decides the renderer and bPcl5 is then ignored; it counts only for a null dhpdev,
// as in vLookupRendererEntries. The first entry with the index wins.
PFN pfnFindRendererEntry(DHPDEV dhpdev, ULONG iFunc, BOOL bPcl5) {
    const RENDERERBINDING* pb = pGetRendererBinding(dhpdev ? bIsPcl5RendererPdev(dhpdev) : bPcl5);
    if (pb->ded.c == 0 || !pb->ded.pdrvfn) return nullptr;
    for (ULONG i = 0; i < pb->ded.c; ++i) {
        if (pb->ded.pdrvfn[i].iFunc == iFunc) return pb->ded.pdrvfn[i].pfn;
    }
    return nullptr;
}

// Asks the renderer through its private entry, so it returns null until vLookupRendererEntries has
// filled the table. The record is not checked here; callers such as pHookTarget pass it to
// _bValidatePDEV.
FRONTPDEV* pFrontPdevOf(DHPDEV dhpdev) {
    if (!dhpdev) return nullptr;
    const RENDERERBINDING* pb = pGetRendererBinding(bIsPcl5RendererPdev(dhpdev));
    auto pfn = reinterpret_cast<PFN_RendererFrontPdev>(pb->apfn[INDEX_RendererFrontPdev]);
    return pfn ? pfn(dhpdev) : nullptr;
}

FRONTPDEV* pFrontPdevOfSurface(SURFOBJ* pso) { return pso ? pFrontPdevOf(pso->dhpdev) : nullptr; }

// FALSE can mean a null device, a renderer without this entry or a refusal by the renderer itself.
BOOL bExchangeServiceTables(DHPDEV dhpdev, void* pServices, void* pCallbacks) {
    if (!dhpdev) return FALSE;
    const RENDERERBINDING* pb = pGetRendererBinding(bIsPcl5RendererPdev(dhpdev));
    auto pfn = reinterpret_cast<PFN_RendererExchange>(pb->apfn[INDEX_RendererExchange]);
    return pfn ? pfn(dhpdev, pServices, pCallbacks) : FALSE;
}

// ---- record access --------------------------------------------------------------------------

BOOL _bValidatePDEV(const FRONTPDEV* pfp) {
    return pfp && pfp->hd.dwTag == FRONTPDEV_TAG && pfp->hd.dwTag2 == FRONTPDEV_TAG;
}

JOBDATA* pGetJobData(FRONTPDEV* pfp) {
    if (!pfp) return nullptr;
    // The offset is written again on each call, so a record fetched through here has it set.
    pfp->job.dwSelfOffset = JOBDATA_OFFSET;
    return &pfp->job;
}

DHPDEV pGetRendererPdev(const FRONTPDEV* pfp) {
    if (!pfp) return nullptr;
    WORD off = pfp->hd.wRendererPdevOffset;
    if (off != FRONT_RENDERER_PDEV_OFFSET) off = FRONT_RENDERER_PDEV_OFFSET;
    // The record holds the renderer's PDEV as a 32-bit value, which pvFromHandle turns back into a
    // pointer.
    DWORD h;
    std::memcpy(&h, reinterpret_cast<const BYTE*>(pfp) + off, sizeof(h));
    return pvFromHandle(h);
}

// ---- service wrappers -----------------------------------------------------------------------

BOOL bCbRawWrite(FRONTPDEV* pfp, const void* pv, DWORD cb) {
    if (!pfp) return FALSE;
    DHPDEV pdev = pGetRendererPdev(pfp);
    // The services take a 16-bit count, so one call carries at most 65535 bytes.
    auto cut = static_cast<USHORT>(cb & 0xFFFF);
    if (bFrontIsPcl5(pfp)) {
        auto pfn = pPcl5Services()->pfnWritePrinter;
        // A service the renderer has not supplied counts as success, here and in the other plain
        // wrappers; only null arguments or the service itself give FALSE.
        return pfn ? pfn(pdev, pv, cut) : TRUE;
    }
    auto pfn = pPclXlServices()->pfnRawWrite;
    return pfn ? pfn(pdev, pv, cut) : TRUE;
}

BOOL bCallJobPrologue(FRONTPDEV* pfp) {
    if (!pfp) return FALSE;
    DHPDEV pdev = pGetRendererPdev(pfp);
    // Both arms of the choice must have the same function type, so the paired services of the two
    // tables have to keep matching signatures.
    auto pfn = bFrontIsPcl5(pfp) ? pPcl5Services()->pfnStartDoc : pPclXlServices()->pfnSessionStart;
    return pfn ? pfn(pdev) : TRUE;
}

BOOL bCallFormFeed(FRONTPDEV* pfp, ULONG ulArg) {
    if (!pfp) return FALSE;
    DHPDEV pdev = pGetRendererPdev(pfp);
    auto pfn = bFrontIsPcl5(pfp) ? pPcl5Services()->pfnFormFeed : pPclXlServices()->pfnEndPage;
    // The result is held back so that the stream is flushed whether or not the service succeeded.
    BOOL b = pfn ? pfn(pdev, ulArg) : TRUE;
    vStreamFlush(pfp);
    return b;
}

// The service's own result is dropped, as in the three wrappers that follow: TRUE says only that
// pfp was not null.
BOOL bRndInvalidateGraphics(FRONTPDEV* pfp) {
    if (!pfp) return FALSE;
    auto pfn = bFrontIsPcl5(pfp) ? pPcl5Services()->pfnInitClip : pPclXlServices()->pfnClipReset;
    if (pfn) pfn(pGetRendererPdev(pfp));
    return TRUE;
}

BOOL bRndResetGraphics(FRONTPDEV* pfp) {
    if (!pfp) return FALSE;
    auto pfn = bFrontIsPcl5(pfp) ? pPcl5Services()->pfnInitPenBrush : pPclXlServices()->pfnPenBrushReset;
    if (pfn) pfn(pGetRendererPdev(pfp));
    return TRUE;
}

BOOL bCallClearCaches(FRONTPDEV* pfp) {
    if (!pfp) return FALSE;
    auto pfn = bFrontIsPcl5(pfp) ? pPcl5Services()->pfnClearCache : pPclXlServices()->pfnClearCache;
    if (pfn) pfn(pGetRendererPdev(pfp));
    return TRUE;
}

BOOL bCallClearBandObjects(FRONTPDEV* pfp) {
    if (!pfp) return FALSE;
    auto pfn = bFrontIsPcl5(pfp) ? pPcl5Services()->pfnRemoveFont : pPclXlServices()->pfnRemoveFonts;
    if (pfn) pfn(pGetRendererPdev(pfp));
    return TRUE;
}

// The two fill wrappers differ only for PCL 5e. The PCL XL table has a single fill service, and
// both lead to it.
BOOL bCallFillRect2(FRONTPDEV* pfp, ULONG_PTR a, ULONG_PTR b, ULONG_PTR c, ULONG_PTR d) {
    if (!pfp) return FALSE;
    auto pfn = bFrontIsPcl5(pfp) ? pPcl5Services()->pfnFillRect2 : pPclXlServices()->pfnFillRect;
    return pfn ? pfn(pGetRendererPdev(pfp), a, b, c, d) : TRUE;
}

BOOL bCallFillRect(FRONTPDEV* pfp, ULONG_PTR a, ULONG_PTR b, ULONG_PTR c, ULONG_PTR d) {
    if (!pfp) return FALSE;
    auto pfn = bFrontIsPcl5(pfp) ? pPcl5Services()->pfnFillRect : pPclXlServices()->pfnFillRect;
    return pfn ? pfn(pGetRendererPdev(pfp), a, b, c, d) : TRUE;
}

BOOL bCallMoveCursor(FRONTPDEV* pfp, const POINTL* pptl) {
    if (!pfp || !pptl) return FALSE;
    const PRIVATEDEVMODE& pd = pfp->hd.dm.priv;
    LONG al[3] = {0, 0, 0};
    // The two renderers expect different coordinates: PCL 5e takes 1/720 inch from the corner of
    // the paper area, PCL XL takes dots from the page origin with the resolution as third value.
    // Here a missing service gives FALSE, not TRUE.
    if (bFrontIsPcl5(pfp)) {
        auto pfn = pPcl5Services()->pfnOrigin;
        if (!pfn) return FALSE;
        al[0] = lToDevice720(pptl->x, pd.rcPaperAreaMm.left);
        al[1] = lToDevice720(pptl->y, pd.rcPaperAreaMm.top);
        return pfn(pGetRendererPdev(pfp), al);
    }
    auto pfn = pPclXlServices()->pfnOrigin;
    if (!pfn) return FALSE;
    LONG lDpi = pd.dmPublic.dmPrintQuality;
    al[0] = lToDots(pptl->x, lDpi);
    al[1] = lToDots(pptl->y, lDpi);
    al[2] = lDpi;
    return pfn(pGetRendererPdev(pfp), al);
}

// The mask in the first four bytes says which of the fields at fixed offsets are valid. The
// settings go into the renderer's image first, because the page start that follows passes only the
// position.
BOOL bCallPageSetup(FRONTPDEV* pfp, const PAGESETUP* pSetup) {
    if (!pfp || !pSetup) return FALSE;
    const auto* pr = reinterpret_cast<const BYTE*>(pSetup);
    DWORD dwMask;
    std::memcpy(&dwMask, pr, sizeof(dwMask));
    const POINTL ptl = {lAt(pr, 4), lAt(pr, 8)};
    // A mask of exactly 1 carries a position and nothing else, so the cursor moves and no page is
    // started.
    if (dwMask == 1) return bCallMoveCursor(pfp, &ptl);

    DHPDEV pdev = pGetRendererPdev(pfp);
    const PRIVATEDEVMODE& pd = pfp->hd.dm.priv;
    if (bFrontIsPcl5(pfp)) {
        RENDERSERVICES* ps = pPcl5Services();
        if (!ps->pfnGetSettingsImage || !ps->pfnStartPage) return FALSE;
        RENDERDEVMODE* pImage = ps->pfnGetSettingsImage(pdev);
        if (!pImage) return FALSE;
        RENDERDEVMODE_PCL5& im = pImage->pcl5;
        // Each item sets its bit together with its value, or clears the bit and leaves the old
        // value in the image. Starting from 15, a mask of 0x6 brings paper and orientation and
        // ends as 0x11.
        SHORT fl = im.sEmitFlags;
        if (dwMask & 0x2) { fl |= 0x1; im.sPaperId = sAt(pr, 12); } else { fl &= ~0x1; }
        if (dwMask & 0x4) { fl |= 0x10; im.sOrientation = sAt(pr, 14); } else { fl &= ~0x10; }
        if (dwMask & 0x8) { fl |= 0x2; im.sTrayId = sAt(pr, 40); } else { fl &= ~0x2; }
        if (dwMask & 0x100) { fl |= 0x8; im.dmPublic.dmCopies = sAt(pr, 44); } else { fl &= ~0x8; }
        if (dwMask & 0x80) { fl |= 0x4; im.sDuplex = sAt(pr, 42); } else { fl &= ~0x4; }
        im.sEmitFlags = fl;
        LONG al[2] = {lToDevice720(ptl.x, pd.rcPaperAreaMm.left), lToDevice720(ptl.y, pd.rcPaperAreaMm.top)};
        return ps->pfnStartPage(pdev, al);
    }
    RENDERSERVICESXL* ps = pPclXlServices();
    if (!ps->pfnGetSettingsImage || !ps->pfnPageStart) return FALSE;
    RENDERDEVMODE* pImage = ps->pfnGetSettingsImage(pdev);
    if (!pImage) return FALSE;
    RENDERDEVMODE_PCLXL& im = pImage->xl;
    SHORT fl = im.sEmitFlags;
    if (dwMask & 0x2) {
        fl |= 0x2;
        // All three bits 0x200, 0x20 and 0x10 are needed for a paper given by its dimensions. The
        // division by 10 turns hundredths into tenths of a millimetre, the unit of the DEVMODE:
        // 21000 becomes 2100 for 210 mm.
        if ((dwMask & 0x230) == 0x230) {
            im.sPaperId = static_cast<SHORT>(0xFFFF);
            im.sPaperWidth = static_cast<SHORT>(lAt(pr, 16) / 10);
            im.sPaperLength = static_cast<SHORT>(lAt(pr, 20) / 10);
        } else {
            im.sPaperId = sAt(pr, 12);
        }
    } else {
        fl &= ~0x2;
    }
    if (dwMask & 0x4) {
        fl |= 0x1;
        im.sOrientation = sAt(pr, 14);
    } else {
        fl &= ~0x1;
    }
    if (dwMask & 0x8) {
        fl |= 0x4;
        im.sTrayId = sAt(pr, 40);
        im.sTrayId2 = sAt(pr, 40);
    } else {
        fl &= ~0x4;
    }
    // Copies are passed on for every PCL XL page, whereas the PCL 5e branch does so only when the
    // mask has 0x100.
    fl |= 0x10;
    im.dmPublic.dmCopies = sAt(pr, 44);
    if (dwMask & 0x80) {
        fl |= 0x8;
        SHORT sDuplex = sAt(pr, 42);
        // The public DEVMODE counts differently: 0 becomes 3 (horizontal), 1 becomes 2 (vertical)
        // and anything else 1 (simplex).
        im.dmPublic.dmDuplex = sDuplex == 0 ? 3 : sDuplex == 1 ? 2 : 1;
    } else {
        fl &= ~0x8;
    }
    im.sEmitFlags = fl;
    // The resolution comes from the renderer's copy of the DEVMODE; bCallMoveCursor takes it from
    // the front end's settings.
    LONG lDpi = im.dmPublic.dmPrintQuality;
    LONG al[2] = {lToDots(ptl.x, lDpi), lToDots(ptl.y, lDpi)};
    return ps->pfnPageStart(pdev, al);
}

// Works as a pair of calls for PCL 5e. With a null pSaved it switches the overlay off and returns
// a four-byte block with the old state; passing that block back restores the state and frees the
// block, which must not be used again.
BYTE* pSwapOverlayState(FRONTPDEV* pfp, BYTE* pSaved) {
    if (!pfp || !bFrontIsPcl5(pfp)) return nullptr;
    RENDERSERVICES* ps = pPcl5Services();
    RENDERDEVMODE* pImage = ps->pfnGetSettingsImage ? ps->pfnGetSettingsImage(pGetRendererPdev(pfp)) : nullptr;
    PRIVATEDEVMODE& pd = pfp->hd.dm.priv;
    if (!pSaved) {
        auto* pb = static_cast<BYTE*>(pvFrontAlloc(4));
        if (!pb) return nullptr;   // nothing switched: the page keeps its overlay
        // Without a settings image the block gets 1 and 0, the values for no overlay.
        pb[0] = pImage ? pImage->pcl5.bOverlayMode : 1;
        pb[1] = pImage ? pImage->pcl5.bOverlayIndex : 0;
        pb[2] = pd.lpOverlay;
        pb[3] = pd.bOverlayIndex;
        if (pImage) {
            pImage->pcl5.bOverlayMode = 1;
            pImage->pcl5.bOverlayIndex = 0;
        }
        // The overlay is held twice, in the renderer's image and in the front end's settings, and
        // both are switched so that they agree.
        pd.lpOverlay = 1;
        pd.bOverlayIndex = 0;
        return pb;
    }
    if (pImage) {
        pImage->pcl5.bOverlayMode = pSaved[0];
        pImage->pcl5.bOverlayIndex = pSaved[1];
    }
    pd.lpOverlay = pSaved[2];
    pd.bOverlayIndex = pSaved[3];
    vFrontFree(pSaved);
    return nullptr;
}
