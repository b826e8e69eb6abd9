// A stand-in renderer for the graphics library's tests (see testrenderer.h).
#include "testrenderer.h"

#include <cstdlib>
#include <cstring>
#include <new>

#ifdef TESTRENDERER_PCL5
// Stands in for a printer renderer that draws nothing and writes down what it was asked to do.
// DrvEnableDriver hands out kTable, through which the caller reaches the DDI functions; EnablePDEV
// makes the TESTPDEV that later calls find again from the DHPDEV or from the surface's dhpdev.
// Exchange gives the front a table of services and copies the front's callbacks, which the
// document and page calls then invoke. Drawing calls log their index and send a text mark to the
// front's write callback. The counts in g_stats belong to the whole module, not to one PDEV.
constexpr BOOL kPcl5 = TRUE;
#else
constexpr BOOL kPcl5 = FALSE;
#endif

namespace {

// Static storage, so both counts start at zero when the module is loaded.
TESTRENDERERSTATS g_stats;

TESTPDEV* P(DHPDEV d) { return static_cast<TESTPDEV*>(d); }
// A null surface gives a null TESTPDEV, which Log and Write accept. The document and page calls
// that use the result directly need a surface carrying the DHPDEV from EnablePDEV.
TESTPDEV* S(SURFOBJ* pso) { return pso ? P(pso->dhpdev) : nullptr; }
FRONTPDEV* F(TESTPDEV* p) { return p->front(); }

void Log(TESTPDEV* p, ULONG i) {
    if (p) p->calls.push_back(i);
}

// Sends a mark to the front, not straight to out: it lands there only if the front passes it on to
// SvcWrite. The length leaves out the NUL, so "<FF>" goes out as 4 bytes. Until Exchange has
// delivered callbacks the pointer is null and the mark is dropped.
void Write(TESTPDEV* p, const char* s) {
    if (!p) return;
    if (kPcl5) {
        if (p->cb.pfnWrite) p->cb.pfnWrite(F(p), s, static_cast<LONG>(std::strlen(s)));
    } else if (p->cbXL.pfnWrite) {
        p->cbXL.pfnWrite(F(p), s, static_cast<LONG>(std::strlen(s)));
    }
}

// The same callback sits in two unrelated structures, so the caller names its member in both and
// kPcl5 picks one. Both members must have the same type M and take only the front's PDEV. An empty
// entry is skipped; p must not be null.
template <typename M>
void Call(TESTPDEV* p, M FRONTCALLBACKS::*m5, M FRONTCALLBACKSXL::*mxl) {
    if (kPcl5 ? p->cb.*m5 : p->cbXL.*mxl) (kPcl5 ? p->cb.*m5 : p->cbXL.*mxl)(F(p));
}

// ---- services ---------------------------------------------------------------------

BOOL SvcWrite(DHPDEV d, const void* pv, USHORT cb) {
    P(d)->services.push_back("write");
    P(d)->out.append(static_cast<const char*>(pv), cb);
    // The bytes are already in out, so with bFailWrites set a test sees both the refusal and what
    // was sent.
    return P(d)->bFailWrites ? FALSE : TRUE;
}
BOOL SvcStartDoc(DHPDEV d) {
    P(d)->services.push_back("prologue");
    // Logged first, so "prologue" stands in services ahead of a "write" that this callback may
    // bring about.
    Write(P(d), "<PROLOGUE>");
    return TRUE;
}
BOOL SvcStartPage(DHPDEV d, LONG* pl) {
    // pl must point at two LONGs; 10 and 20 are recorded as "pagesetup 10,20".
    P(d)->services.push_back("pagesetup " + std::to_string(pl[0]) + "," + std::to_string(pl[1]));
    return TRUE;
}
BOOL SvcFormFeed(DHPDEV d, ULONG_PTR) {
    P(d)->services.push_back("formfeed");
    Write(P(d), "<FF>");
    return TRUE;
}
// Gives out a pointer into the PDEV, not a copy: what the caller changes there shows up in a later
// Escape, and the pointer ends with DisablePDEV.
RENDERDEVMODE* SvcImage(DHPDEV d) { return P(d)->image(); }
BOOL SvcFill(DHPDEV d, ULONG_PTR, ULONG_PTR, ULONG_PTR, ULONG_PTR) {
    P(d)->services.push_back("fill");
    return TRUE;
}
BOOL SvcClip(DHPDEV d) {
    P(d)->services.push_back("clip");
    return TRUE;
}
BOOL SvcPen(DHPDEV d) {
    P(d)->services.push_back("penbrush");
    return TRUE;
}
BOOL SvcCache(DHPDEV d) {
    P(d)->services.push_back("cache");
    return TRUE;
}
BOOL SvcFonts(DHPDEV d) {
    P(d)->services.push_back("fonts");
    return TRUE;
}
BOOL SvcOrigin(DHPDEV d, LONG* pl) {
    P(d)->services.push_back("origin " + std::to_string(pl[0]) + "," + std::to_string(pl[1]));
    return TRUE;
}

// ---- DDI ---------------------------------------------------------------------------------

DHPDEV EnablePDEV(DEVMODEW* pdm, LPWSTR, ULONG, HSURF*, ULONG, ULONG*, ULONG, DEVINFO*, HDEV, LPWSTR,
                  HANDLE hPrinter) {
    const char* pFail = std::getenv(TESTRENDERER_FAIL_ENV);
    // Read afresh on each call and judged by its first character, so calls fail for as long as the
    // value begins with 1.
    if (pFail && pFail[0] == '1') return nullptr;
    if (!pdm) return nullptr;
    const WORD cbImage = kPcl5 ? RENDERDEVMODE_PCL5_SIZE : RENDERDEVMODE_PCLXL_SIZE;
    const auto* pb = reinterpret_cast<const BYTE*>(pdm);
    WORD cbFront;
    // The caller's buffer must hold the settings image and, right behind it, the FRONTPDEV. The
    // image's last two bytes give the front's size; memcpy reads them because their address need
    // not be aligned.
    std::memcpy(&cbFront, pb + cbImage - 2, 2);
    if (cbFront != FRONTPDEV_SIZE) return nullptr;
    // The empty parentheses zero the plain members, so callbacks start null and bHeaderDone and
    // bFailWrites start FALSE.
    auto* p = new (std::nothrow) TESTPDEV();
    if (!p) return nullptr;
    p->dwTag = kPcl5 ? RENDERER_PCL5_TAG : TESTRENDERER_XL_TAG;
    p->dwTagEnd = p->dwTag;
    std::memcpy(p->abImage, pb, cbImage);
    std::memcpy(p->abFront, pb + cbImage, FRONTPDEV_SIZE);
    p->hPrinter = hPrinter;
    // Logged here because there was no PDEV to log to earlier; a refused call leaves no trace.
    p->calls.push_back(INDEX_DrvEnablePDEV);
    ++g_stats.cLivePdevs;
    return p;
}

BOOL ResetPDEV(DHPDEV o, DHPDEV n) {
    // Logged on the new PDEV. Nothing is carried over from the old one, callbacks included.
    Log(P(n), INDEX_DrvResetPDEV);
    return TRUE;
}
void CompletePDEV(DHPDEV d, HDEV) { Log(P(d), INDEX_DrvCompletePDEV); }
void DisablePDEV(DHPDEV d) {
    if (!d) return;
    --g_stats.cLivePdevs;
    // The recorded calls, services and output go with the PDEV, so a test must read them before
    // this.
    delete P(d);
}
HSURF EnableSurface(DHPDEV d) {
    Log(P(d), INDEX_DrvEnableSurface);
    // A fixed non-null value, since null would report failure. Nothing is allocated, so
    // DisableSurface has nothing to release.
    return reinterpret_cast<HSURF>(static_cast<ULONG_PTR>(0x5F00));
}
void DisableSurface(DHPDEV d) { Log(P(d), INDEX_DrvDisableSurface); }

BOOL StartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD) {
    TESTPDEV* p = S(pso);
    Log(p, INDEX_DrvStartDoc);
    // Makes the first StartPage of this document send the job header again.
    p->bHeaderDone = FALSE;
    // Written out instead of using Call, because this callback also takes the document name.
    if (kPcl5 ? p->cb.pfnStartDoc : p->cbXL.pfnStartDoc)
        (kPcl5 ? p->cb.pfnStartDoc : p->cbXL.pfnStartDoc)(F(p), pwszDocName);
    return TRUE;
}
BOOL EndDoc(SURFOBJ* pso, FLONG) {
    TESTPDEV* p = S(pso);
    Log(p, INDEX_DrvEndDoc);
    Call(p, &FRONTCALLBACKS::pfnEndDoc, &FRONTCALLBACKSXL::pfnEndDoc);
    return TRUE;
}
BOOL StartPage(SURFOBJ* pso) {
    TESTPDEV* p = S(pso);
    Log(p, INDEX_DrvStartPage);
    if (!p->bHeaderDone) {
        // Set before the callbacks run; later pages of the same document skip the header.
        p->bHeaderDone = TRUE;
        if (kPcl5 ? p->cb.pfnWriteJobHeader : p->cbXL.pfnWriteJobHeader)
            (kPcl5 ? p->cb.pfnWriteJobHeader : p->cbXL.pfnWriteJobHeader)(F(p), u"doc");
        if (!kPcl5 && p->cbXL.pfnWriteXLInfo) p->cbXL.pfnWriteXLInfo(F(p));
    }
    Call(p, &FRONTCALLBACKS::pfnCountPage, &FRONTCALLBACKSXL::pfnCountPage);
    Call(p, &FRONTCALLBACKS::pfnStartPage, &FRONTCALLBACKSXL::pfnStartPage);
    return TRUE;
}
BOOL SendPage(SURFOBJ* pso) {
    TESTPDEV* p = S(pso);
    Log(p, INDEX_DrvSendPage);
    // The page mark goes out before the front hears of the page's end, so what the front writes in
    // those callbacks follows it.
    Write(p, "<PAGE>");
    Call(p, &FRONTCALLBACKS::pfnEndPage, &FRONTCALLBACKSXL::pfnEndPage);
    Call(p, &FRONTCALLBACKS::pfnAfterPage, &FRONTCALLBACKSXL::pfnAfterPage);
    return TRUE;
}
BOOL StartBanding(SURFOBJ* pso, POINTL*) {
    Log(S(pso), INDEX_DrvStartBanding);
    return TRUE;
}
BOOL NextBand(SURFOBJ* pso, POINTL*) {
    Log(S(pso), INDEX_DrvNextBand);
    return TRUE;
}
ULONG Escape(SURFOBJ* pso, ULONG iEsc, ULONG, PVOID, ULONG cjOut, PVOID pvOut) {
    TESTPDEV* p = S(pso);
    Log(p, INDEX_DrvEscape);
    if (p) p->ulLastEscape = iEsc;
    const ULONG cbImage = kPcl5 ? RENDERDEVMODE_PCL5_SIZE : RENDERDEVMODE_PCLXL_SIZE;
    // The image is copied only into a buffer of exactly cbImage bytes. Another size leaves pvOut
    // untouched, and the result is 1 either way.
    if (iEsc == 0x7FFFFFF7 && pvOut && cjOut == cbImage) std::memcpy(pvOut, p->abImage, cbImage);
    return 1;
}
ULONG DrawEscape(SURFOBJ* pso, ULONG, CLIPOBJ*, RECTL*, ULONG, PVOID) {
    Log(S(pso), INDEX_DrvDrawEscape);
    return 1;
}

// Common end of the drawing calls. The index is logged even when no write callback is set and the
// mark is dropped.
BOOL Drawn(SURFOBJ* pso, ULONG i, const char* pszMark) {
    TESTPDEV* p = S(pso);
    Log(p, i);
    Write(p, pszMark);
    return TRUE;
}
BOOL CopyBits(SURFOBJ* d, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) {
    return Drawn(d, INDEX_DrvCopyBits, "<CopyBits>");
}
BOOL BitBlt(SURFOBJ* d, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*, POINTL*, ROP4) {
    return Drawn(d, INDEX_DrvBitBlt, "<BitBlt>");
}
BOOL StretchBlt(SURFOBJ* d, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*,
                POINTL*, ULONG) {
    return Drawn(d, INDEX_DrvStretchBlt, "<StretchBlt>");
}
BOOL StretchBltROP(SURFOBJ* d, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*,
                   POINTL*, ULONG, BRUSHOBJ*, DWORD) {
    // Refused before Drawn, so this build records neither the call nor a mark.
    if (kPcl5) return FALSE;
    return Drawn(d, INDEX_DrvStretchBltROP, "<StretchBltROP>");
}
BOOL GradientFill(SURFOBJ* d, CLIPOBJ*, XLATEOBJ*, TRIVERTEX*, ULONG, PVOID, ULONG, RECTL*, POINTL*, ULONG) {
    return Drawn(d, INDEX_DrvGradientFill, "<GradientFill>");
}
BOOL StrokePath(SURFOBJ* d, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX) {
    return Drawn(d, INDEX_DrvStrokePath, "<StrokePath>");
}
BOOL FillPath(SURFOBJ* d, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG) {
    return Drawn(d, INDEX_DrvFillPath, "<FillPath>");
}
BOOL StrokeAndFillPath(SURFOBJ* d, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*, POINTL*, MIX,
                       FLONG) {
    return Drawn(d, INDEX_DrvStrokeAndFillPath, "<StrokeAndFillPath>");
}
BOOL TextOut(SURFOBJ* d, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*, MIX) {
    return Drawn(d, INDEX_DrvTextOut, "<TextOut>");
}
ULONG GetGlyphMode(DHPDEV d, FONTOBJ*) {
    Log(P(d), INDEX_DrvGetGlyphMode);
    return FO_GLYPHBITS;
}
BOOL RealizeBrush(BRUSHOBJ*, SURFOBJ* t, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) {
    Log(S(t), INDEX_DrvRealizeBrush);
    return TRUE;
}
ULONG DitherColor(DHPDEV d, ULONG, ULONG, ULONG*) {
    Log(P(d), INDEX_DrvDitherColor);
    return DCR_SOLID;
}

// Points at the copy in abFront, not at the FRONTPDEV in the buffer given to EnablePDEV.
FRONTPDEV* FrontPdev(DHPDEV d) { return d ? P(d)->front() : nullptr; }

// Either pointer may be null to skip that direction. The tables come as void pointers because
// their type depends on the build, so the caller must pass the kind that matches kPcl5.
BOOL Exchange(DHPDEV d, void* pServices, void* pCallbacks) {
    if (!d) return FALSE;
    TESTPDEV* p = P(d);
    if (pServices) {
        if (kPcl5) {
            auto* s = static_cast<RENDERSERVICES*>(pServices);
            // Entries not assigned below stay null.
            std::memset(s, 0, sizeof(*s));
            s->hPrinter = p->hPrinter;
            s->pfnWritePrinter = SvcWrite;
            s->pfnStartDoc = SvcStartDoc;
            s->pfnStartPage = SvcStartPage;
            s->pfnFormFeed = SvcFormFeed;
            s->pfnGetSettingsImage = SvcImage;
            s->pfnFillRect = SvcFill;
            // Both fill entries share one function, so the log does not tell them apart.
            s->pfnFillRect2 = SvcFill;
            s->pfnInitClip = SvcClip;
            s->pfnInitPenBrush = SvcPen;
            s->pfnClearCache = SvcCache;
            s->pfnRemoveFont = SvcFonts;
            s->pfnOrigin = SvcOrigin;
        } else {
            auto* s = static_cast<RENDERSERVICESXL*>(pServices);
            std::memset(s, 0, sizeof(*s));
            s->hContext = p->hPrinter;
            s->pfnRawWrite = SvcWrite;
            s->pfnSessionStart = SvcStartDoc;
            s->pfnPageStart = SvcStartPage;
            s->pfnEndPage = SvcFormFeed;
            s->pfnGetSettingsImage = SvcImage;
            s->pfnFillRect = SvcFill;
            s->pfnClipReset = SvcClip;
            s->pfnPenBrushReset = SvcPen;
            s->pfnClearCache = SvcCache;
            s->pfnRemoveFonts = SvcFonts;
            s->pfnOrigin = SvcOrigin;
        }
    }
    if (pCallbacks) {
        // Copied by value: a later change to the caller's table has no effect until the next
        // Exchange.
        if (kPcl5) p->cb = *static_cast<FRONTCALLBACKS*>(pCallbacks);
        else p->cbXL = *static_cast<FRONTCALLBACKSXL*>(pCallbacks);
    }
    return TRUE;
}

// Brings every signature to the one pointer type DRVFN holds. The caller must cast back to the
// real signature, known from the index, before calling.
template <typename F>
PFN Fn(F f) {
    return reinterpret_cast<PFN>(f);
}

const DRVFN kTable[] = {
    {INDEX_DrvEnablePDEV, Fn(&EnablePDEV)},
    {INDEX_DrvResetPDEV, Fn(&ResetPDEV)},
    {INDEX_DrvCompletePDEV, Fn(&CompletePDEV)},
    {INDEX_DrvDisablePDEV, Fn(&DisablePDEV)},
    {INDEX_DrvEnableSurface, Fn(&EnableSurface)},
    {INDEX_DrvDisableSurface, Fn(&DisableSurface)},
    {INDEX_DrvStartDoc, Fn(&StartDoc)},
    {INDEX_DrvEndDoc, Fn(&EndDoc)},
    {INDEX_DrvStartPage, Fn(&StartPage)},
    {INDEX_DrvSendPage, Fn(&SendPage)},
    {INDEX_DrvStartBanding, Fn(&StartBanding)},
    {INDEX_DrvNextBand, Fn(&NextBand)},
    {INDEX_DrvEscape, Fn(&Escape)},
    {INDEX_DrvDrawEscape, Fn(&DrawEscape)},
    {INDEX_DrvCopyBits, Fn(&CopyBits)},
    {INDEX_DrvBitBlt, Fn(&BitBlt)},
    {INDEX_DrvStretchBlt, Fn(&StretchBlt)},
    {INDEX_DrvStretchBltROP, Fn(&StretchBltROP)},
    {INDEX_DrvGradientFill, Fn(&GradientFill)},
    {INDEX_DrvStrokePath, Fn(&StrokePath)},
    {INDEX_DrvFillPath, Fn(&FillPath)},
    {INDEX_DrvStrokeAndFillPath, Fn(&StrokeAndFillPath)},
    {INDEX_DrvTextOut, Fn(&TextOut)},
    {INDEX_DrvGetGlyphMode, Fn(&GetGlyphMode)},
    {INDEX_DrvRealizeBrush, Fn(&RealizeBrush)},
    {INDEX_DrvDitherColor, Fn(&DitherColor)},
    {INDEX_RendererFrontPdev, Fn(&FrontPdev)},
    {INDEX_RendererExchange, Fn(&Exchange)},
};

}  // namespace

RX_EXPORT BOOL DllEntryPoint(HINSTANCE, DWORD, LPVOID) { return TRUE; }

RX_EXPORT BOOL DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded) {
    if (dwMode != DRVQUERY_USERMODE) return FALSE;
    // Set before the buffer is checked, so a call with a null buffer returns FALSE but still
    // learns that 4 bytes are needed.
    if (pcbNeeded) *pcbNeeded = 4;
    if (!pBuffer || cbBuf < 4) return FALSE;
    *static_cast<DWORD*>(pBuffer) = 1;
    return TRUE;
}

RX_EXPORT BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
    if (iEngineVersion < DDI_DRIVER_VERSION_NT4 || cj < 12 || !pded) return FALSE;
    // Counts accepted calls only; refused ones have returned above.
    ++g_stats.cEnableDriver;
    pded->iDriverVersion = DDI_DRIVER_VERSION_NT4;
    pded->c = sizeof(kTable) / sizeof(kTable[0]);
    // The cast only fits the field's type. The table is constant, so the caller must not write to
    // it.
    pded->pdrvfn = const_cast<DRVFN*>(kTable);
    return TRUE;
}

RX_EXPORT void DrvDisableDriver() {}

RX_EXPORT TESTRENDERERSTATS* RxTestRendererStats() { return &g_stats; }
