// The front's callbacks for the renderer (FRONTCALLBACKS): the renderer
// calls them with its copy of the FRONTPDEV at the start and end of the
// document and of each page, to write and flush its output, around
// watermark drawing, to map colours and to count and query pages.
#include <cstring>

#include "vqcmn/frontend.h"

// Passes the renderer's calls on to the front's job, stream, geometry, watermark and colour
// routines. vFillFrontCallbacks and vFillFrontCallbacksXL put the handlers into the two tables,
// which share them except for one extra XL entry. The page count lives in the FRONTPDEV: the
// document start zeroes it, bCbCountPage raises it and bCbQueryPage reports it. The handlers
// defined here answer TRUE even when there is nothing to do, so their result tells the renderer
// nothing about failures.
BOOL bCbStartDoc(FRONTPDEV* pfp, LPCWSTR pDocName) {
    if (!pfp) return TRUE;
    pfp->hd.dwPageCount = 0;
    pfp->hd.hDocName = dwToHandle(pDocName);
    bCallClearCaches(pfp);
    vJobStartDoc(pfp, pDocName);
    return TRUE;
}

BOOL bCbWriteJobHeader(FRONTPDEV* pfp, LPCWSTR pDocName) {
    if (!pfp) return TRUE;
    pfp->hd.hDocName = dwToHandle(pDocName);
    vJobWriteHeader(pfp, pDocName);
    // Flushed at once, so that the header does not wait in the stream for later output.
    vStreamFlush(pfp);
    return TRUE;
}

BOOL bCbStartPage(FRONTPDEV* pfp) {
    if (!pfp) return TRUE;
    vComputePageGeometry(pfp);
    vJobStartPage(pfp);
    return TRUE;
}

BOOL bCbEndPage(FRONTPDEV*) { return TRUE; }

BOOL bCbEndDoc(FRONTPDEV* pfp) {
    if (!pfp) return TRUE;
    // The first flush empties the stream of page output before the job's end is handled; the
    // second pushes out what vJobEndDoc itself wrote.
    vStreamFlush(pfp);
    vJobEndDoc(pfp);
    vStreamFlush(pfp);
    return TRUE;
}

BOOL bCbAfterPage(FRONTPDEV* pfp) {
    if (pfp) vNextPageProgram(pfp);
    return TRUE;
}

BOOL bCbWrite(FRONTPDEV* pfp, const void* pv, LONG cb) {
    StreamWrite(pfp, pv, cb);
    return TRUE;
}

BOOL bCbFlush(FRONTPDEV* pfp) {
    vStreamFlush(pfp);
    return TRUE;
}

BOOL bCbBeginWatermark(FRONTPDEV* pfp) {
    if (pfp) vBeginWatermark(pfp, pfp->hd.dm.priv.lpWatermarkOrder);
    return TRUE;
}

BOOL bCbEndWatermark(FRONTPDEV* pfp) {
    if (pfp) pEndWatermark(pfp);
    return TRUE;
}

BOOL bCbMapColors(FRONTPDEV* pfp, ULONG* pulColors, ULONG cColors, ULONG_PTR) {
    // Colours are mapped in place; with mapping off the array goes back unchanged.
    if (!pfp || !pulColors || !pfp->hd.bColorMapping) return TRUE;
    for (ULONG i = 0; i < cColors; ++i) pulColors[i] = ulMapColor(pfp, pulColors[i]);
    return TRUE;
}

BOOL bCbCountPage(FRONTPDEV* pfp) {
    if (pfp) ++pfp->hd.dwPageCount;
    return TRUE;
}

BOOL bCbQueryPage(FRONTPDEV* pfp, DWORD* pdwPage, LONG* plZoom, SHORT* psOrientation, SHORT* psPaperSize,
                  SHORT* psOutputPaper, RECTL* prcArea) {
    if (!pfp) return TRUE;
    const PRIVATEDEVMODE& pd = pfp->hd.dm.priv;
    // Each output pointer may be null, so a caller can ask for just the values it wants.
    if (pdwPage) *pdwPage = pfp->hd.dwPageCount;
    if (plZoom) *plZoom = static_cast<LONG>(pd.Zoom) * 100;
    if (psOrientation) *psOrientation = pd.dmPublic.dmOrientation;
    if (psPaperSize) *psPaperSize = pd.dmPublic.dmPaperSize;
    if (psOutputPaper) *psOutputPaper = pd.lpOutputPaper;
    // The rectangle depends on the PDL type, so the caller must know lpPDLType to read it
    // correctly.
    if (prcArea) *prcArea = pd.lpPDLType == 1 ? pd.rcPaperAreaMm : pd.rcOutputAreaPx;
    return TRUE;
}

void vFillFrontCallbacks(FRONTCALLBACKS* p) {
    if (!p) return;
    // Clearing first leaves a member that is not set below as null.
    std::memset(p, 0, sizeof(*p));
    p->pfnStartDoc = bCbStartDoc;
    p->pfnWriteJobHeader = bCbWriteJobHeader;
    p->pfnStartPage = bCbStartPage;
    p->pfnEndPage = bCbEndPage;
    p->pfnEndDoc = bCbEndDoc;
    p->pfnAfterPage = bCbAfterPage;
    p->pfnWrite = bCbWrite;
    p->pfnFlush = bCbFlush;
    p->pvReserved = nullptr;
    p->pfnBeginWatermark = bCbBeginWatermark;
    p->pfnEndWatermark = bCbEndWatermark;
    p->pfnMapColors = bCbMapColors;
    p->pfnCountPage = bCbCountPage;
    p->pfnQueryPage = bCbQueryPage;
}

void vFillFrontCallbacksXL(FRONTCALLBACKSXL* p) {
    if (!p) return;
    std::memset(p, 0, sizeof(*p));
    p->pfnStartDoc = bCbStartDoc;
    p->pfnWriteJobHeader = bCbWriteJobHeader;
    p->pfnStartPage = bCbStartPage;
    p->pfnEndPage = bCbEndPage;
    p->pfnEndDoc = bCbEndDoc;
    p->pfnAfterPage = bCbAfterPage;
    // The one entry that the other table does not get.
    p->pfnWriteXLInfo = vCbWriteXLInfo;
    p->pfnWrite = bCbWrite;
    p->pfnFlush = bCbFlush;
    p->pvReserved = nullptr;
    p->pfnBeginWatermark = bCbBeginWatermark;
    p->pfnEndWatermark = bCbEndWatermark;
    p->pfnMapColors = bCbMapColors;
    p->pfnCountPage = bCbCountPage;
    p->pfnQueryPage = bCbQueryPage;
}
