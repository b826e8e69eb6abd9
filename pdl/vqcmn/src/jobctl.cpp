// Job and page control of the front end: the JOBDATA of the FRONTPDEV from
// the start to the end of the document, page capture and blank pages, the
// marking kinds and colour mapping of the drawing calls, watermark drawing,
// and the carry-over of a job when GDI replaces the PDEV.
#include <cmath>
#include <cstring>

#include "settings/features.h"
#include "settings/pagelist.h"
#include "vqcmn/frontend.h"
#include "vqcmn/pageprog.h"
#include "vqcmn/pjlheader.h"
#include "vqcmn/escapes.h"
#include "vqcmn/pagesetup.h"

namespace {

// Takes the JOBDATA of a PDEV through a document: vJobStartDoc resets it and allocates buffers,
// vJobStartPage and vJobEndPage bracket each page, and vJobEndDoc closes the stream and frees what
// is left. With page capture on, a page's output is held until vJobEndPage looks at bPageBlank; a
// blank page is dropped and the state saved at its start is put back. The marking kind and
// intensity table in the same JOBDATA steer ulMapColor. bCarryOverJobData moves a job, buffers
// included, to the PDEV that replaces this one.
void vZero(void* pBase, size_t first, size_t last) {
    std::memset(static_cast<BYTE*>(pBase) + first, 0, last - first + 1);
}

// The handle is released before the memory behind it is freed. The field is cleared in either
// case, so no later call meets a stale handle.
void vFreeProgramItems(FRONTPDEV* pfp) {
    void* pv = pvFromHandle(pfp->job.hProgramItems);
    if (pv) {
        RxReleaseHandle(pfp->job.hProgramItems);
        vFrontFree(pv);
    }
    pfp->job.hProgramItems = 0;
}

// Tells whether drawing of this kind is to be forced to black. Mode 1 covers kinds 1, 3 and 4,
// mode 2 adds kind 2; kind 0 is never covered.
BOOL bCadRule(const FRONTPDEV* pfp, BYTE bKind) {
    const ENVEXTRA& e = pfp->hd.dm.priv.env;
    if (e.PrintCAD_Check != 1) return FALSE;
    if (e.lpPrintCADMode == 1) return bKind == 1 || bKind == 3 || bKind == 4;
    if (e.lpPrintCADMode == 2) return bKind >= 1 && bKind <= 4;
    return FALSE;
}

// Entry i of the tone curve of an Intensity value (-2, -1, 1, 2).
BYTE bToneCurve(SHORT sIntensity, int i) {
    double v;
    switch (sIntensity) {
    // Positive intensities darken: the result is capped at i, so no value gets lighter. For
    // intensity 2, entry 128 becomes 73, while 255 computes to 293 and stays 255.
    case 1: v = std::floor(0.095127 * std::pow(i, 1.43871)); return static_cast<BYTE>(v < i ? v : i);
    case 2: v = std::floor(0.00451657 * std::pow(i, 2.0)); return static_cast<BYTE>(v < i ? v : i);
    case -1:
        if (i == 0) i = 1;
        v = std::floor(5.4581 * std::pow(i, 0.68595));
        return static_cast<BYTE>(v > i ? v : i);
    case -2:
        // Negative intensities lighten, with i as the lower limit. Entry 0 is treated as 1, since
        // a power of 0 would leave black unchanged; here it becomes 16.
        if (i == 0) i = 1;
        v = std::floor(16.5534 * std::pow(i, 0.4785));
        return static_cast<BYTE>(v > i ? v : i);
    default: return static_cast<BYTE>(i);
    }
}

}  // namespace

// ---- accessors ---------------------------------------------------------------------------

void pSetJobState(FRONTPDEV* pfp, BYTE b) {
    if (pfp) pfp->job.bJobOutputState = b;
}
BYTE bGetJobState(FRONTPDEV* pfp) { return pfp ? pfp->job.bJobOutputState : 0; }
void pSetBlankPageFlag(FRONTPDEV* pfp, BYTE b) {
    if (pfp) pfp->job.bPageBlank = b;
}
BYTE bGetBlankPageFlag(FRONTPDEV* pfp) { return pfp ? pfp->job.bPageBlank : 0; }

BOOL bHeaderAndEndAnnounced(FRONTPDEV* pfp) {
    return pfp && pfp->job.dwHeaderWritten == 1 && pfp->job.bEndAnnounced == 1;
}

BOOL bIsFaxOutput(FRONTPDEV* pfp) { return pfp && pfp->hd.dm.priv.env.lpOutput == 1; }

BOOL bIsFaxWithCover(FRONTPDEV* pfp) { return bIsFaxOutput(pfp) && pfp->hd.dm.priv.env.CoverSheet == 1; }

BYTE cGetOutputKind(FRONTPDEV* pfp) { return pfp ? pfp->hd.dm.priv.env.lpOutput : 0; }

DWORD dwFaxRecipientCount(FRONTPDEV* pfp) { return pfp ? pfp->job.dwRecipientCount : 0; }

BOOL bPageProgramEnabled(FRONTPDEV* pfp) {
    return pfp && pfp->hd.dm.priv.env.InterSheet_Check == 1 && lGetFeatureSwitch(2) == 1;
}

SHORT iPrevIndex(SHORT s) { return static_cast<SHORT>(s - 1); }
SHORT iNextIndex(SHORT s) { return static_cast<SHORT>(s + 1); }

// Turns a page list into (first, last) pairs, so pages 1, 2, 3, 7 become (1, 3) and (7, 7). On
// TRUE the caller owns the block and frees it with vFrontFree, even when the count is 0.
BOOL cPageListToRanges(LPCWSTR pText, SHORT** ppRanges, INT* pcRanges) {
    if (!pText || !ppRanges || !pcRanges) return FALSE;
    *ppRanges = nullptr;
    *pcRanges = 0;
    const int kMax = 9999;
    auto* pPages = static_cast<SHORT*>(pvFrontAlloc(kMax * sizeof(SHORT)));
    if (!pPages) return FALSE;
    int n = cExpandPageRanges(pText, pPages, kMax);
    if (n < 0) n = 0;
    // Room for one pair per page covers a list in which no two pages join; an empty list still
    // gets one pair, so the pointer is not null.
    auto* pRanges = static_cast<SHORT*>(pvFrontAlloc((n ? n : 1) * 2 * sizeof(SHORT)));
    if (!pRanges) {
        vFrontFree(pPages);
        return FALSE;
    }
    int c = 0;
    for (int i = 0; i < n; ++i) {
        // Only a page exactly one above the end of the last range extends it. A repeated or lower
        // page opens a new range.
        if (c && pPages[i] == pRanges[2 * c - 1] + 1) {
            pRanges[2 * c - 1] = pPages[i];
        } else {
            pRanges[2 * c] = pPages[i];
            pRanges[2 * c + 1] = pPages[i];
            ++c;
        }
    }
    vFrontFree(pPages);
    *ppRanges = pRanges;
    *pcRanges = c;
    return TRUE;
}

// ---- marking and colours -----------------------------------------------------------------

void vRecordMarking(FRONTPDEV* pfp, INT iKind) {
    if (!pfp) return;
    // A kind outside 0 to 4 keeps the recorded one, but the mapping flag below is still worked out
    // again. During a watermark the flag is always 0.
    if (iKind >= 0 && iKind <= 4) pfp->job.bMarkingKind = static_cast<BYTE>(iKind);
    const BOOL bMap = pfp->hd.dm.priv.env.Intensity != 0 || bCadRule(pfp, pfp->job.bMarkingKind);
    pfp->hd.bColorMapping = bMap && pfp->hd.bWatermark == 0 ? 1 : 0;
}

ULONG ulMapColor(FRONTPDEV* pfp, ULONG ulColor) {
    if (!pfp) return ulColor;
    // The CAD rule comes first and spares only pure white. The black it yields still passes
    // through the table, so with intensity -2 it ends as 0x101010.
    if (bCadRule(pfp, pfp->job.bMarkingKind) && ulColor != 0xFFFFFF) ulColor = 0;
    if (pfp->hd.dm.priv.env.Intensity == 0) return ulColor;
    const BYTE* t = pfp->job.abIntensity;
    return static_cast<ULONG>(t[ulColor & 0xFF]) | static_cast<ULONG>(t[(ulColor >> 8) & 0xFF]) << 8 |
           static_cast<ULONG>(t[(ulColor >> 16) & 0xFF]) << 16;
}

void vBuildIntensityTable(FRONTPDEV* pfp) {
    if (!pfp) return;
    const SHORT s = pfp->hd.dm.priv.env.Intensity;
    // ulMapColor reads this table whenever Intensity is not 0, so it must be rebuilt after
    // Intensity changes. Intensity 0 gives entry i the value i.
    for (int i = 0; i < 256; ++i) pfp->job.abIntensity[i] = bToneCurve(s, i);
}

void vBeginWatermark(FRONTPDEV* pfp, DWORD dwOrder) {
    if (!pfp) return;
    // bColorMapping does not change here; the next vRecordMarking call sees the flag and switches
    // the mapping off.
    pfp->hd.bWatermark = 1;
    pfp->job.dwWatermark = 1;
    pfp->job.dwWatermarkOrder = dwOrder;
}

JOBDATA* pEndWatermark(FRONTPDEV* pfp) {
    if (!pfp) return nullptr;
    pfp->hd.bWatermark = 0;
    pfp->job.dwWatermark = 0;
    return pGetJobData(pfp);
}

// ---- document ------------------------------------------------------------------------------

void vJobStartDoc(FRONTPDEV* pfp, LPCWSTR) {
    if (!pfp) return;
    JOBDATA* pj = pGetJobData(pfp);
    const PRIVATEDEVMODE& pd = pfp->hd.dm.priv;
    // Buffers left by a document that never ended are released first.
    vFreeCaptureBuffer(pfp);
    vFreeFaxCapture(pfp);
    vFreeProgramItems(pfp);
    if (pj->hSheetTable) bFreeSheetTable(pfp);
    if (pj->hCaptureGroupBuffer || pj->hCaptureGroupEntries) bFreeCaptureGroups(pfp);

    pj->dwSelfOffset = JOBDATA_OFFSET;
    pj->dwHeaderWritten = 0;
    pj->dwPageStarted = 0;
    pj->bDocActive = 1;
    pj->dwSideCount = 1;
    pj->dwBandObjectsCleared = 0;
    pj->dwOverlayJob = pd.lpOverlay == 2 ? 1 : 0;
    pj->bEndAnnounced = 0;
    pj->bJobOutputState = 1;
    std::memset(pj->abLastPageSetup, 0, sizeof(pj->abLastPageSetup));
    pj->dwOutputFault = 0;
    pj->dwOutputError = 0;

    // Needs dwOverlayJob as set above. Capture stays off for an overlay-creation job, a fax with
    // cover sheet and lpPDLType 0; otherwise PaperLess_Check decides.
    pj->bPageCapture = (pj->dwOverlayJob == 0 && !bIsFaxWithCover(pfp) && pd.lpPDLType != 0)
                           ? pd.env.PaperLess_Check : 0;
    pj->bPageBlank = 0;
    pj->bCaptureToFile = 0;
    std::memset(pj->szCapturePath, 0, sizeof(pj->szCapturePath));
    pj->cbCaptureFile = 0;
    std::memset(pj->abSavedPageSetup, 0, sizeof(pj->abSavedPageSetup));
    pj->dwSavedSideCount = 1;
    if (pj->bPageCapture) vAllocCaptureBuffer(pfp);

    std::memset(pj->asEsc6FFFFE18, 0, sizeof(pj->asEsc6FFFFE18));
    pfp->hd.bWatermark = 0;
    pj->dwWatermark = 0;
    pj->dwWatermarkOrder = 1;

    pj->lCurrentPage = 1;
    // vZero takes byte offsets with the last one included, so this clears 12 bytes. The offsets
    // are tied to the layout of JOBDATA and must move with it.
    vZero(pj, 27424, 27435);
    pj->dwDivert = 0;
    void* pItems = pvFrontAlloc(PAGE_PROGRAM_ITEMS_SIZE);
    // A failed allocation does not stop the document; the handle is then 0 and bGetItem finds no
    // items to read.
    pj->hProgramItems = pItems ? dwToHandle(pItems) : 0;
    vZero(pj, 27444, 27463);
    // The four bytes 27464 to 27467 lie between the two ranges and are not touched by either
    // clear.
    vZero(pj, 27468, 27487);

    vRecordMarking(pfp, MARK_NONE);
    vBuildIntensityTable(pfp);
    std::memset(pj->asFaxDate, 0, sizeof(pj->asFaxDate));

    pj->dwRecipientCount = 0;
    pj->cbFaxFile = 0;
    vZero(pj, 20844, 27423);
    pj->dwFax2600 = pj->dwRecipientCount;
    pj->dwFaxFileCount = 0;
    pj->dwFaxFileIndex = 0;
    std::memset(pj->asFax2612, 0, sizeof(pj->asFax2612));
    pj->dwFax2812 = 0;
    pj->dwFax2816 = 0;
    pj->bFaxCaptureMode = 0;
    // Any earlier buffer was already released by vFreeFaxCapture at the top. A new one is made
    // only for a fax with cover sheet, and if that fails the handle stays 0.
    pj->hFaxBuffer = 0;
    pj->cbFaxBuffer = 0;
    if (bIsFaxWithCover(pfp)) {
        void* pv = pvFrontAlloc(CAPTURE_BUFFER_SIZE);
        if (pv) pj->hFaxBuffer = dwToHandle(pv);
    }
    vZero(pj, 27488, 27527);
}

void vJobWriteHeader(FRONTPDEV* pfp, LPCWSTR pDocName) {
    if (!pfp || pfp->job.dwOverlayJob == 1) return;
    WriteJobHeader(pfp, pDocName);
}

void vJobEndDoc(FRONTPDEV* pfp) {
    if (!pfp) return;
    JOBDATA* pj = pGetJobData(pfp);
    vRecordMarking(pfp, MARK_NONE);
    bFreeCaptureGroups(pfp);
    if (pj->dwHeaderWritten == 1) {
        // A job that has its header always ends with the closing sequence,
        // announced or not; the overlay-creation job has neither.
        if (pj->dwOverlayJob != 1) {
            bWriteUel(pfp);
            // Fax files follow the closing sequence, and only if the end was announced. They must
            // go out before vFreeFaxCapture below.
            if (pj->bEndAnnounced == 1 && bIsFaxWithCover(pfp)) bSendFaxFiles(pfp);
        }
        vStreamFlush(pfp);
    }
    vFreeFaxCapture(pfp);
    pj->bDocActive = 0;
    pj->bDropOutput = 0;
    pj->dwOverlayJob = 0;
    bFreeSheetTable(pfp);
    pj->bJobOutputState = 1;
    // Captured output still waiting is flushed and sent here, before vFreeCaptureBuffer takes the
    // buffer away.
    if (pj->bPageCapture) {
        vFlushCaptureBuffer(pfp);
        bSendIncludeFile(pfp);
        pj->cbCaptureFile = 0;
    }
    pj->bPageBlank = 0;
    pj->bCaptureToFile = 0;
    vFreeCaptureBuffer(pfp);
    vFreeProgramItems(pfp);
    // Puts back the overlay settings that were replaced for this job, so the devmode again holds
    // the saved values.
    if (pj->bOverlayOverridden == 1) {
        pfp->hd.dm.priv.lpOverlay = pj->bSavedOverlay;
        pfp->hd.dm.priv.OverlayPrompt = pj->bSavedOverlayPrompt;
    }
}

// Frees the same blocks as the start of vJobStartDoc, but without the closing sequence, flushes or
// sending that vJobEndDoc does.
void vJobReleaseBuffers(FRONTPDEV* pfp) {
    if (!pfp) return;
    JOBDATA* pj = &pfp->job;
    vFreeCaptureBuffer(pfp);
    vFreeFaxCapture(pfp);
    vFreeProgramItems(pfp);
    if (pj->hSheetTable) bFreeSheetTable(pfp);
    if (pj->hCaptureGroupBuffer || pj->hCaptureGroupEntries) bFreeCaptureGroups(pfp);
}

// ---- pages -----------------------------------------------------------------------------------

BOOL vJobStartPage(FRONTPDEV* pfp) {
    if (!pfp) return FALSE;
    JOBDATA* pj = pGetJobData(pfp);
    const PRIVATEDEVMODE& pd = pfp->hd.dm.priv;
    vRecordMarking(pfp, MARK_PAGE_START);
    const auto w = static_cast<SHORT>(pd.rcOutputAreaPx.right - pd.rcOutputAreaPx.left);
    const auto h = static_cast<SHORT>(pd.rcOutputAreaPx.bottom - pd.rcOutputAreaPx.top);
    const BOOL bLandscape = pd.dmPublic.dmOrientation == 2;
    // The output area is measured upright, so landscape swaps the sides: 4800 by 6800 becomes 6800
    // by 4800.
    pj->sPageWidth = bLandscape ? h : w;
    pj->sPageHeight = bLandscape ? w : h;
    bPrintInsertedSheetsBeforeFirst(pfp);
    // A repeated call before vJobEndPage skips the page start and only records the marking kind,
    // sets the size, offers the inserted sheets and resets the clip.
    if (pj->dwPageStarted == 0) {
        if (pj->bPageCapture) {
            // Earlier output is sent first, or it would be counted as part of this page and lost
            // with it if the page proves blank.
            vStreamFlush(pfp);
            vFlushCaptureBuffer(pfp);
            bSendIncludeFile(pfp);
            pj->cbCaptureFile = 0;
            pj->bPageBlank = 1;
            pj->bCaptureToFile = 1;
            // Saved before bPageStart runs, so that vJobEndPage can return to the state before
            // this page. The page counts as blank until bPageBlank is cleared.
            std::memcpy(pj->abSavedPageSetup, pj->abLastPageSetup, sizeof(pj->abSavedPageSetup));
            pj->dwSavedSideCount = pj->dwSideCount;
        }
        bPageStart(pfp);
        pj->dwPageStarted = 1;
        // Overlay mode 3 clears the band objects on each page; other modes do it once, until
        // dwBandObjectsCleared is reset.
        if (pd.lpOverlay == 3) {
            bCallClearBandObjects(pfp);
        } else if (pj->dwBandObjectsCleared == 0) {
            bCallClearBandObjects(pfp);
            pj->dwBandObjectsCleared = 1;
        }
    }
    return bResetClip(pfp);
}

void vJobAfterStartPage(FRONTPDEV* pfp) {
    // The PCL 5e renderer opens a form's macro at the start of the first
    // page; the driver's information that the forms page checks the file
    // for goes first into it, in a comment that prints nothing. The mode is
    // the renderer's own: it may have switched the form off at the start.
    constexpr BYTE kOverlayCreate = 2;
    if (!_bValidatePDEV(pfp) || !bFrontIsPcl5(pfp) || pfp->job.dwOverlayJob != 1 || pfp->hd.dwPageCount != 1) return;
    RENDERSERVICES* ps = pPcl5Services();
    // If the service table, its entry or the settings image is missing, no form information is
    // written.
    const RENDERDEVMODE* pImage =
        ps && ps->pfnGetSettingsImage ? ps->pfnGetSettingsImage(pGetRendererPdev(pfp)) : nullptr;
    if (pImage && pImage->pcl5.bOverlayMode == kOverlayCreate) vWriteFormInfoPcl5(pfp);
}

void vJobEndPage(FRONTPDEV* pfp) {
    if (!pfp) return;
    JOBDATA* pj = pGetJobData(pfp);
    pj->dwPageStarted = 0;
    if (pj->bPageCapture) {
        vStreamFlush(pfp);
        vFlushCaptureBuffer(pfp);
        if (pj->bPageBlank == 1) {
            // The dropped page must leave no trace: page setup and side count return to their
            // saved values, and the next page clears the band objects again.
            std::memcpy(pj->abLastPageSetup, pj->abSavedPageSetup, sizeof(pj->abLastPageSetup));
            pj->dwSideCount = pj->dwSavedSideCount;
            pj->dwBandObjectsCleared = 0;
        } else {
            bSendIncludeFile(pfp);
        }
        pj->cbCaptureFile = 0;
        pj->bPageBlank = 0;
        pj->bCaptureToFile = 0;
    }
    pj->bJobOutputState = 1;
}

void vNextPageProgram(FRONTPDEV* pfp) {
    if (!pfp || pfp->job.dwOverlayJob == 1) return;
    vPrintInsertedSheetsAfterPage(pfp);
}

// ---- carry-over at DrvResetPDEV ---------------------------------------------------------------

BOOL bCarryOverJobData(FRONTPDEV* pNew, FRONTPDEV* pOld) {
    // Bytes 0 to 7 of the new JOBDATA are not overwritten by the block copy below, which moves
    // 27520 bytes by fixed offsets.
    if (!pNew || !pOld) return FALSE;
    bCallClearCaches(pNew);
    JOBDATA* pn = pGetJobData(pNew);
    JOBDATA* po = &pOld->job;
    // The carried fields: 8 to the first 40 bytes of the user papers.
    std::memcpy(reinterpret_cast<BYTE*>(pn) + 8, reinterpret_cast<const BYTE*>(po) + 8, 27528 - 8);
    pn->dwOutputFault = po->dwOutputFault;
    pn->dwOutputError = po->dwOutputError;
    // Copied before the vRecordMarking call below, which reads it to decide on the colour mapping.
    pNew->hd.bWatermark = pOld->hd.bWatermark;
    // The buffers now belong to the new PDEV.
    po->hCaptureBuffer = 0;
    po->cbCaptureBuffer = 0;
    po->hFaxBuffer = 0;
    po->cbFaxBuffer = 0;
    // If these handles stayed in the old JOBDATA, vJobReleaseBuffers on it would free blocks that
    // the new PDEV still uses.
    po->hSheetTable = 0;
    po->hProgramItems = 0;
    po->hCaptureGroupBuffer = 0;
    po->hCaptureGroupEntries = 0;
    vRecordMarking(pNew, po->bMarkingKind);
    pn->bJobOutputState = 1;

    // In an open document the old settings win. They are copied over whole, then the listed byte
    // ranges are put back from the saved copy, so only those keep the new PDEV's values.
    if (po->bDocActive == 1) {
        auto* pnp = reinterpret_cast<BYTE*>(&pNew->hd.dm.priv);
        const auto* pop = reinterpret_cast<const BYTE*>(&pOld->hd.dm.priv);
        BYTE abKeep[1207];
        std::memcpy(abKeep, pnp, sizeof(abKeep));
        std::memcpy(pnp, pop, sizeof(abKeep));
        static const struct { int first, last; } kKeepPriv[] = {
            {0, 219}, {556, 557}, {571, 650}, {654, 655}, {1192, 1195}};
        // Both ends of a range count, hence the + 1: {556, 557} restores 2 bytes. The ranges
        // follow the structure layout and must change with it.
        for (const auto& k : kKeepPriv) std::memcpy(pnp + k.first, abKeep + k.first, k.last - k.first + 1);

        auto* pne = reinterpret_cast<BYTE*>(&pNew->hd.dm.priv.env);
        const auto* poe = reinterpret_cast<const BYTE*>(&pOld->hd.dm.priv.env);
        BYTE abKeepEnv[ENVEXTRA_SIZE];
        std::memcpy(abKeepEnv, pne, sizeof(abKeepEnv));
        // The same exchange for ENVEXTRA, with offsets counted from its own start; {544, 544}
        // keeps a single byte.
        std::memcpy(pne, poe, sizeof(abKeepEnv));
        static const struct { int first, last; } kKeepEnv[] = {{516, 523}, {544, 544}, {1400, 1415}, {1434, 1449}};
        for (const auto& k : kKeepEnv) std::memcpy(pne + k.first, abKeepEnv + k.first, k.last - k.first + 1);
    }
    return TRUE;
}
