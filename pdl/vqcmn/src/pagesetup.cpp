// The page setup record of every page, its filter against what the renderer
// already has, the binding-margin shift of the origin, and the sheets the
// page program inserts between pages (with their tab texts).
#include "vqcmn/pagesetup.h"

#include <cstring>

#include "settings/optiondb.h"
#include "settings/pagelist.h"
#include "settings/papercat.h"
#include "vqcmn/frontend.h"
#include "vqcmn/frontpdev.h"
#include "vqcmn/pageprog.h"
#include "vqcmn/pjlvalues.h"

namespace {

const PRIVATEDEVMODE& Priv(FRONTPDEV* pfp) { return pfp->hd.dm.priv; }
const ENVEXTRA& Env(FRONTPDEV* pfp) { return pfp->hd.dm.priv.env; }

bool IsLandscape(SHORT sOrientation) { return sOrientation == 2; }

// PDL 0 takes the paper code as it stands, 1 looks it up for PCL 5 and 2 to 4 for PCL XL. A higher
// PDL gives -1.
SHORT PaperIdFor(BYTE pdl, SHORT code) {
    if (pdl == 0) return code;
    if (pdl == 1) return sGetPcl5PaperId(code);
    if (pdl <= 4) return sGetPclXlPaperId(code);
    return -1;
}

// For PDLs 1 to 4, orientation 1 becomes 0 and every other value becomes 1. Other PDLs get the
// code unchanged.
SHORT OrientationFor(BYTE pdl, SHORT orientation) {
    if (pdl >= 1 && pdl <= 4) return orientation == 1 ? 0 : 1;
    return orientation;
}

SHORT TrayIdFor(BYTE pdl, SHORT tray) {
    if (pdl < 1 || pdl > 4) return tray;
    // A tray missing from the table keeps its own code. The loop does not stop at a match, so the
    // last matching entry wins.
    SHORT id = tray;
    for (const MEDIASOURCEENTRY& e : g_MediaSourceTable)
        if (e.sCode == tray) id = pdl == 1 ? e.sPcl5Id : e.sPclXlId;
    return id;
}

// Mode 3 is the special case of two-sided printing, and its code depends on the PDL: 1 for PDL 0,
// but 2 for PDL 1. For PDLs 2 to 4 the code also flips with orientation, so mode 3 gives 0 in
// portrait and 1 in landscape, and one-sided gives -1.
SHORT DuplexCodeFor(BYTE pdl, int sides, int mode, SHORT orientation) {
    const bool two = sides == 2;
    switch (pdl) {
        case 0: return two ? (mode == 3 ? 1 : 2) : 0;
        case 1: return two ? (mode == 3 ? 2 : 1) : 0;
        case 2:
        case 3:
        case 4:
            if (!two) return -1;
            if (IsLandscape(orientation)) return mode == 3 ? 1 : 0;
            return mode == 3 ? 0 : 1;
        default: return -1;
    }
}

void StandardMargins(LONG* m) {
    m[0] = m[1] = m[2] = m[3] = 0;
    pGetUserSizeMargins(m, 7, 0);
}

// The sides and print mode of the current page.
void PageSides(FRONTPDEV* pfp, int* pSides, int* pMode) {
    *pSides = bJobTwoSided(&pfp->hd.dm) ? 2 : 1;
    *pMode = bJobPrintMode(&pfp->hd.dm);
    // The job-wide values set above stand unless the page program has a sheet for this page. Index
    // 0 from the lookup means no sheet was found.
    if (!bPageProgramEnabled(pfp)) return;
    SHEETTABLE t;
    if (!bGetSheetTable(pfp, &t)) return;
    LONG page = pfp->job.lCurrentPage;
    if (page > t.cPages) return;
    int k = sFindSheetOfPage(&t, page);
    if (!k) return;
    *pSides = t.p[k].bSides;
    *pMode = t.p[k].bMode;
}

// Blank sides the chapter pages up to side n cause (each chapter starts on a front).
LONG ChapterBlankSides(FRONTPDEV* pfp, LONG n) {
    PAGELIST list;
    std::memcpy(&list, Env(pfp).pagenumStr, sizeof(list));
    int count = 0;
    SHORT pages[PAGELIST_SLOT_PAGES];
    bGetPageListSlot(&list, 2, &count, pages);
    // A count outside the array's bounds must be turned away before the sort and the loop use it.
    if (count < 0 || count > PAGELIST_SLOT_PAGES) return 0;
    // The loop needs ascending order: it stops at the first page past n, and each blank shifts the
    // chapters after it.
    vSortPages(pages, count);
    LONG added = 0;
    for (int i = 0; i < count; ++i) {
        if (pages[i] > n) break;
        // A chapter that would land on an even side, a back, gets one blank before it. With
        // chapters at 4 and 7 and n = 7: 4 is even, so added becomes 1; 7 + 1 = 8 is even, so
        // added becomes 2.
        if ((pages[i] + added) % 2 == 0) ++added;
    }
    return added;
}

void FillTonerSave(FRONTPDEV* pfp) {
    if (Env(pfp).SaveToner != 1) return;
    RECTL rc{0, 0, pfp->job.sPageWidth, pfp->job.sPageHeight};
    RECTL clip = rc;
    static const BYTE kPattern[8] = {0xAA, 0xAA, 0x55, 0x55, 0xAA, 0xAA, 0x55, 0x55};
    bCallFillRect(pfp, reinterpret_cast<ULONG_PTR>(&rc), TONERSAVE_MIX, reinterpret_cast<ULONG_PTR>(kPattern),
                  reinterpret_cast<ULONG_PTR>(&clip));
}

// Prints the finished side in dmCopies copies, but raises the side counter by one whatever the
// number of copies. PageSide derives front or back from this counter when the page program gives
// no side.
void FeedSheet(FRONTPDEV* pfp) {
    bCallFormFeed(pfp, static_cast<ULONG>(static_cast<LONG>(Priv(pfp).dmPublic.dmCopies)));
    pfp->job.dwSideCount += 1;
}

// Ending a page: toner-save fill and feed (not for the front's own PDL on a
// paperless job that has output), then the page program moves on.
void EndPage(FRONTPDEV* pfp) {
    // bJobOutputState is set to 1 at the end of this function, so from the second page on, such a
    // job skips both the fill and the feed, and its side counter stays put.
    const bool skipFeed = Priv(pfp).lpPDLType == 0 && Env(pfp).PaperLess_Check == 1 && pfp->job.bJobOutputState == 1;
    if (!skipFeed) {
        // The fill has to come before the feed, while the page it covers is still the current one.
        FillTonerSave(pfp);
        FeedSheet(pfp);
    }
    pfp->job.lCurrentPage += 1;
    pfp->job.dwPageStarted = 0;
    vJobEndPage(pfp);
    pfp->job.bJobOutputState = 1;
}

// The side of the sheet the current page prints on (0 front, 1 back) and
// its print mode: from the page program's sheet of the page, or else from
// the side counter (with the blank sides that chapter pages cause).
BYTE PageSide(FRONTPDEV* pfp, BYTE* pbMode) {
    const ENVEXTRA& e = Env(pfp);
    *pbMode = bJobPrintMode(&pfp->hd.dm);
    SHEETTABLE t;
    BYTE programSide = 0, programMode = 0;
    // The page program decides only if all three calls succeed; otherwise the side counter below
    // is used.
    if (bPageProgramEnabled(pfp) && bGetSheetTable(pfp, &t) && bGetPageSide(pfp, &programSide, &programMode)) {
        *pbMode = programMode;
        return programSide;
    }
    LONG n = static_cast<LONG>(pfp->job.dwSideCount);
    if (e.POD_Check == 1 && e.Chapter_Check == 1) n += ChapterBlankSides(pfp, n);
    // Print types other than 2 and 3 count every page as a front.
    if (e.lpPRNType != 2 && e.lpPRNType != 3) return 0;
    // Here the sides run in groups of four: counts 1 and 2 are fronts, 3 and 4 are backs, 5 is a
    // front again.
    if (e.POD_Check == 1 && e.POD_OnePerSheet_Check == 1 && e.lpPOD_OnePerSheet == 1)
        return (n % 4 == 1 || n % 4 == 2) ? 0 : 1;
    return (n % 2 == 0) ? 1 : 0;
}

// The renderer form of a position on the front or back of a sheet: PCL 5e
// counts it from the printable corner in the page's orientation, mirrored
// on the back of a two-sided sheet.
POINTL OriginOnSide(FRONTPDEV* pfp, POINTL pt, bool bBack) {
    const BYTE pdl = Priv(pfp).lpPDLType;
    // PDL 0 and PDLs 2 to 4 take the position unchanged; a PDL above 4 gets 0,0. Only PDL 1 goes
    // through the conversion below.
    if (pdl == 0 || (pdl >= 2 && pdl <= 4)) return pt;
    if (pdl != 1) return POINTL{0, 0};
    const RECTL& area = Env(pfp).rcOutputAreaMm;
    LONG dx = pt.x - 424, dy = pt.y - area.top;
    // Landscape turns the offset a quarter: (100, 30) becomes (30, -100).
    if (Priv(pfp).dmPublic.dmOrientation == 2) {
        LONG t = dx;
        dx = dy;
        dy = -t;
    }
    // Mirroring comes after the turn, so it works on the turned axes. dmDuplex 2 negates x, any
    // other value negates y.
    if (Env(pfp).lpPRNType == 2 && bBack) {
        if (Priv(pfp).dmPublic.dmDuplex == 2)
            dx = -dx;
        else
            dy = -dy;
    }
    return POINTL{dx + area.left, dy + area.top};
}

// Both a tab item and a non-empty text are needed. The callers use this to decide whether a sheet
// gets its own page setup and tab text.
bool HasTabText(const INSERTEDSHEET& r) { return r.sTabItem != 0 && r.szTabText[0] != 0; }

// The page setup of an inserted sheet (everything but the origin bit).
void SendRecordSetup(FRONTPDEV* pfp, const INSERTEDSHEET& r) {
    const BYTE pdl = Priv(pfp).lpPDLType;
    PAGESETUP ps{};
    // Without the origin bit, the filter leaves the remembered origin alone. bPrintTabText moves
    // the origin itself afterwards.
    ps.dwMask = PSM_ALL & ~PSM_ORIGIN;
    // An inserted sheet is a sheet of its own: its front.
    POINTL o = OriginOnSide(pfp, POINTL{0, 0}, false);
    ps.x = o.x;
    ps.y = o.y;
    ps.sPaperId = PaperIdFor(pdl, r.sPaper);
    ps.sOrientation = OrientationFor(pdl, r.sOrientation);
    ps.sTrayId = TrayIdFor(pdl, r.sTray);
    ps.sDuplex = DuplexCodeFor(pdl, r.bSides, r.bMode, r.sOrientation);
    ps.sCopies = Priv(pfp).dmPublic.dmCopies;
    bFilterPageSetup(pfp, &ps);
}

}  // namespace

BYTE cPdlType(FRONTPDEV* pfp) { return pfp ? pfp->hd.dm.priv.lpPDLType : 0; }

// A null pfp counts as PDL 0, so this returns TRUE for it.
BOOL bIsOwnPdl(FRONTPDEV* pfp) { return cPdlType(pfp) == 0; }

// Works out how far the binding margin moves the origin: direction 1 to 4 (0 for none), the amount
// along that axis and a centring shift for the other axis. ptPageOrigin applies the result. The
// caller must pass valid pointers, as neither is checked.
void vGetPageBindMargin(FRONTPDEV* pfp, BINDMARGIN* pbm) {
    pbm->iDirection = 0;
    pbm->lAmount = 0;
    pbm->lCentre = 0;
    const ENVEXTRA& e = Env(pfp);
    const PRIVATEDEVMODE& pv = Priv(pfp);

    // 1. Front or back.
    BYTE mode = 0;
    const BYTE side = PageSide(pfp, &mode);
    // 2. Orientation and mode used.
    SHORT orientation = pv.dmPublic.dmOrientation;
    // One-per-sheet swaps portrait and landscape for the margin calculation only; the page's own
    // orientation is not changed.
    if (e.POD_Check == 1 && e.POD_OnePerSheet_Check == 1) orientation = orientation == 1 ? 2 : (orientation == 2 ? 1 : orientation);
    if (e.lpPRNType == 3) mode = 2;
    const bool landscape = IsLandscape(orientation);

    // 3. Direction and amount.
    int dir = (e.lpBindMargin >= 1 && e.lpBindMargin <= 4) ? e.lpBindMargin : 0;
    LONG amount;
    if (side == 0) {
        amount = static_cast<LONG>(e.fMargin) * 100;
    } else {
        amount = static_cast<LONG>(e.bMargin) * 100;
        // On a back the binding edge changes sides. Portrait with mode 2, or landscape with
        // another mode, swaps directions 1 and 2; the remaining cases swap 3 and 4. A direction
        // outside the swapped pair stays: portrait, mode 2, direction 1 gives 2, but direction 3
        // stays 3.
        const bool swapLeftRight = landscape ? mode != 2 : mode == 2;
        if (swapLeftRight) {
            if (dir == 1) dir = 2;
            else if (dir == 2) dir = 1;
        } else {
            if (dir == 3) dir = 4;
            else if (dir == 4) dir = 3;
        }
    }
    // 4. Centring in the other axis.
    LONG centre = 0;
    if (e.lpMarginMode == 2 && dir != 0) {
        const RECTL& big = e.rcOutputAreaMm;
        const RECTL& small = pv.rcPaperAreaMm;
        LONG H = big.bottom - big.top, W = big.right - big.left;
        // The page area is scaled by the zoom percentage first, so the spare room is that of the
        // printed size: 20000 at zoom 50 counts as 10000.
        LONG h = (small.bottom - small.top) * pv.Zoom / 100, w = (small.right - small.left) * pv.Zoom / 100;
        const bool heightSpare = landscape ? (dir == 3 || dir == 4) : (dir == 1 || dir == 2);
        LONG spare = heightSpare ? H - h : W - w;
        centre = spare / 2;
        if (dir == 2 || dir == 4) {
            // Directions 2 and 4 are subtracted from the origin later, so taking the spare room
            // off here pushes the page to the far edge, less the margin. With W = 21000, w = 14000
            // and a margin of 500, the amount is -6500, and subtracting it moves x by +6500.
            const bool ownWidth = (dir == 2 && !landscape) || (dir == 4 && landscape);
            amount -= ownWidth ? W - w : H - h;
        }
    }
    pbm->iDirection = dir;
    pbm->lAmount = amount;
    pbm->lCentre = centre;
}

POINTL ptPageOrigin(FRONTPDEV* pfp) {
    POINTL pt{0, 0};
    if (!pfp) return pt;
    const ENVEXTRA& e = Env(pfp);
    const SHORT paper = Priv(pfp).lpOutputPaper;
    // These paper codes start from the standard margins instead of the output area's corner.
    if (paper == 256 || (paper >= 513 && paper <= 521)) {
        LONG m[4];
        StandardMargins(m);
        pt.x = m[0];
        pt.y = m[1];
    } else {
        pt.x = e.rcOutputAreaMm.left;
        pt.y = e.rcOutputAreaMm.top;
    }
    if ((e.Layout_Check2 && e.BindMargin_Check) || (e.POD_Check && e.POD_BindMargin_Check)) {
        BINDMARGIN bm;
        vGetPageBindMargin(pfp, &bm);
        // Odd directions add the amount and even ones subtract it; 1 and 2 act on x, 3 and 4 on y.
        // The centring shift goes to the other axis.
        switch (bm.iDirection) {
            case 1: pt.x += bm.lAmount; pt.y += bm.lCentre; break;
            case 2: pt.x -= bm.lAmount; pt.y += bm.lCentre; break;
            case 3: pt.y += bm.lAmount; pt.x += bm.lCentre; break;
            case 4: pt.y -= bm.lAmount; pt.x += bm.lCentre; break;
            default: break;
        }
    }
    return pt;
}

POINTL ptRendererOrigin(FRONTPDEV* pfp, POINTL pt) {
    // The page's own side, as its binding margin takes it.
    BYTE mode = 0;
    return OriginOnSide(pfp, pt, PageSide(pfp, &mode) == 1);
}

BOOL bMoveOrigin(FRONTPDEV* pfp, POINTL pt) {
    if (!pfp) return FALSE;
    POINTL r = ptRendererOrigin(pfp, pt);
    return bCallMoveCursor(pfp, &r);
}

BOOL bSendPageSetup(FRONTPDEV* pfp, PAGESETUP* pOut) {
    if (!pfp) return FALSE;
    const PRIVATEDEVMODE& pv = Priv(pfp);
    const ENVEXTRA& e = Env(pfp);
    const BYTE pdl = pv.lpPDLType;
    PAGESETUP ps{};
    ps.dwMask = PSM_ALL;

    // 1. Paper and orientation.
    SHORT paper = pv.lpOutputPaper;
    SHORT tabPaper = 0;
    // A tab paper, if there is one, replaces the output paper for the paper id only; the sizes
    // below still come from the output paper.
    if (bGetTabValue(pfp, &tabPaper)) paper = tabPaper;
    const SHORT orientation = pv.dmPublic.dmOrientation;

    // 2. Logical page size and margins.
    LONG W = static_cast<LONG>(e.sOutputPaperWidth) * 10, L = static_cast<LONG>(e.sOutputPaperLength) * 10;
    const RECTL& a = e.rcOutputAreaMm;
    LONG m[4];
    StandardMargins(m);
    // The paper size less whatever the output area's margins exceed the standard ones by. For W =
    // 21000, an area from 500 to 20500 and standard margins of 400, this gives 21000 - (100 + 100)
    // = 20800.
    ps.lWidth = W - ((a.left - m[0]) + ((W - a.right) - m[2]));
    ps.lLength = L - ((a.top - m[1]) + ((L - a.bottom) - m[3]));
    for (int i = 0; i < 4; ++i) ps.alMargins[i] = m[i];

    // 3. Sides and print mode.
    int sides, mode;
    PageSides(pfp, &sides, &mode);

    // 4. and 5. Origin.
    POINTL o = ptRendererOrigin(pfp, ptPageOrigin(pfp));
    ps.x = o.x;
    ps.y = o.y;

    // 6. to 10.
    ps.sPaperId = PaperIdFor(pdl, paper);
    ps.sOrientation = OrientationFor(pdl, orientation);
    ps.sTrayId = TrayIdFor(pdl, e.sPaperSource);
    ps.sDuplex = DuplexCodeFor(pdl, sides, mode, orientation);
    ps.sCopies = pv.dmPublic.dmCopies;
    BOOL ok = bFilterPageSetup(pfp, &ps);
    // The copy is taken after the filter, so its mask shows which fields were left to send.
    if (pOut) *pOut = ps;
    return ok;
}

// Clears the mask bits of what need not be sent, in the caller's record, then passes it on. PDL 0
// gets the record as it is. The others lose the duplex bit, and only PDL 1 is compared with the
// last setup kept in the job.
BOOL bFilterPageSetup(FRONTPDEV* pfp, PAGESETUP* pSetup) {
    if (!pfp || !pSetup) return FALSE;
    const BYTE pdl = Priv(pfp).lpPDLType;
    if (pdl == 0) return bCallPageSetup(pfp, pSetup);
    pSetup->dwMask &= ~PSM_DUPLEX;
    if (pdl >= 2) return bCallPageSetup(pfp, pSetup);

    PAGESETUP last;
    std::memcpy(&last, pfp->job.abLastPageSetup, sizeof(last));
    // Only paper and tray are dropped as repeats. The bit in the remembered mask must be set too,
    // as it tells that the stored value was really sent on earlier.
    if ((last.dwMask & PSM_PAPER) && last.sPaperId == pSetup->sPaperId) pSetup->dwMask &= ~PSM_PAPER;
    if ((last.dwMask & PSM_TRAY) && last.sTrayId == pSetup->sTrayId) pSetup->dwMask &= ~PSM_TRAY;
    const DWORD mask = pSetup->dwMask;
    if (mask == 0) return TRUE;
    if (mask & PSM_ORIGIN) {
        last.x = pSetup->x;
        last.y = pSetup->y;
    }
    if (mask & PSM_PAPER) last.sPaperId = pSetup->sPaperId;
    if (mask & PSM_ORIENTATION) last.sOrientation = pSetup->sOrientation;
    if (mask & PSM_TRAY) last.sTrayId = pSetup->sTrayId;
    if (mask & PSM_WIDTH) last.lWidth = pSetup->lWidth;
    if (mask & PSM_LENGTH) last.lLength = pSetup->lLength;
    if (mask & PSM_MARGINS) std::memcpy(last.alMargins, pSetup->alMargins, sizeof(last.alMargins));
    if (mask & PSM_COPIES) last.sCopies = pSetup->sCopies;
    // Bits are added, not replaced, so a field sent once stays known even if later setups leave it
    // out.
    last.dwMask |= mask;
    std::memcpy(pfp->job.abLastPageSetup, &last, sizeof(last));
    return bCallPageSetup(pfp, pSetup);
}

BOOL bPageStart(FRONTPDEV* pfp) {
    // TRUE means only that pfp was not null; the results of the calls below are not passed on.
    if (!pfp) return FALSE;
    bCallClearCaches(pfp);
    bSendPageSetup(pfp);
    bRndResetGraphics(pfp);
    return TRUE;
}

BOOL bResetClip(FRONTPDEV* pfp) { return pfp ? bRndInvalidateGraphics(pfp) : FALSE; }

BOOL bPrintTabText(FRONTPDEV* pfp, const INSERTEDSHEET* pr) {
    if (!_bValidatePDEV(pfp) || !pr || !bHasCaptureGroup(pfp, pr->sTabItem)) return FALSE;
    SHORT tabPaper;
    // The settings begin with the tab paper as a SHORT, followed by single bytes from index 2.
    // Copying avoids reading a SHORT from an address that may not be aligned.
    std::memcpy(&tabPaper, pr->abTabSettings, sizeof(tabPaper));
    const BYTE tabsPerSet = pr->abTabSettings[2], top = pr->abTabSettings[3], bottom = pr->abTabSettings[4];
    const BYTE gap = pr->abTabSettings[5], offset = pr->abTabSettings[6];

    bCallClearCaches(pfp);
    // The strip's rectangle is filled from the unshifted origin; the move to the text position
    // comes only after the fill, so the text lands on top of it.
    bMoveOrigin(pfp, POINTL{0, 0});

    RECTL strip{};
    pTabStripRect(&strip, pfp, tabPaper, pr->sOrientation);
    RECTL clip{0, 0, strip.right, strip.bottom};
    static const BYTE kWhite[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    bCallFillRect2(pfp, reinterpret_cast<ULONG_PTR>(&strip), TABSTRIP_MIX, reinterpret_cast<ULONG_PTR>(kWhite),
                   reinterpret_cast<ULONG_PTR>(&clip));

    POINTL pt{0, 0};
    // sTabPosition counts from 1, while the call is given a position counted from 0.
    bTabTextPosition(pr->sOrientation, tabPaper, tabsPerSet, pr->sTabPosition - 1, top, gap, bottom, offset,
                     pr->sAlignment, pr->sFontSize, pr->sDirection, &pt);
    pt.x *= 10;
    pt.y *= 10;
    const LONG r = Priv(pfp).dmPublic.dmYResolution;
    // Guards the divisions. Each constant is turned from dots at r per inch into hundredths of a
    // millimetre: at r = 600, 2500 * 2540 / 600 gives 10583, the fraction being dropped.
    if (r > 0) {
        if (pr->sOrientation == 1) {
            pt.x -= 2500 * 2540 / r;
            pt.y -= 3500 * 2540 / r;
        } else if (pr->sOrientation == 2) {
            pt.x -= 3300 * 2540 / r;
            pt.y -= 2500 * 2540 / r;
        } else {
            pt.x -= 1000 * 2540 / r;
            pt.y -= 1000 * 2540 / r;
        }
    }
    bMoveOrigin(pfp, pt);
    bRndResetGraphics(pfp);
    BOOL ok = bWriteCaptureBlock(pfp, pr->sOrientation == 1 ? 1 : 2, pr->sTabItem);
    bRndResetGraphics(pfp);
    return ok;
}

void vPrintInsertedSheetsAfterPage(FRONTPDEV* pfp) {
    if (!pfp) return;
    const LONG page = pfp->job.lCurrentPage;
    // The first call, without a buffer, only counts; the second fills the records. Page numbers
    // below 1 have no sheets here.
    SHORT n = page >= 1 ? sInsertedSheetsAfter(pfp, page, nullptr) : 0;
    INSERTEDSHEET* records = n > 0 ? static_cast<INSERTEDSHEET*>(pvFrontAlloc(n * sizeof(INSERTEDSHEET))) : nullptr;
    // With no sheets, or no memory for them, the page is still ended normally.
    if (!records) {
        EndPage(pfp);
        return;
    }
    n = sInsertedSheetsAfter(pfp, page, records);
    // The first record's text goes on the current page itself, so it must be printed before
    // EndPage feeds that page.
    if (HasTabText(records[0])) {
        bCallClearBandObjects(pfp);
        bPrintTabText(pfp, &records[0]);
    }
    EndPage(pfp);
    // The inserted sheets print with a null overlay state. The saved one must be put back after
    // the loop, for the pages that follow.
    BYTE* saved = pSwapOverlayState(pfp, nullptr);
    for (SHORT i = 1; i < n; ++i) {
        if (page == 1) bCallClearBandObjects(pfp);
        // A sheet without tab text is passed over here, with no setup and no feed.
        if (!HasTabText(records[i])) continue;
        SendRecordSetup(pfp, records[i]);
        bPrintTabText(pfp, &records[i]);
        FeedSheet(pfp);
    }
    pSwapOverlayState(pfp, saved);
    vFrontFree(records);
}

// Returns TRUE when there was nothing to insert or the sheets were printed, and FALSE when the
// page program is off, lpOverlay is 2, the job is past page 1 or memory runs out.
BOOL bPrintInsertedSheetsBeforeFirst(FRONTPDEV* pfp) {
    if (!pfp || !bPageProgramEnabled(pfp) || Priv(pfp).lpOverlay == 2 || pfp->job.lCurrentPage != 1) return FALSE;
    SHORT n = sInsertedSheetsAfter(pfp, 0, nullptr);
    if (n <= 0) return TRUE;
    auto* records = static_cast<INSERTEDSHEET*>(pvFrontAlloc(n * sizeof(INSERTEDSHEET)));
    if (!records) return FALSE;
    n = sInsertedSheetsAfter(pfp, 0, records);
    BYTE* saved = pSwapOverlayState(pfp, nullptr);
    for (SHORT i = 0; i < n; ++i) {
        if (HasTabText(records[i])) {
            SendRecordSetup(pfp, records[i]);
            bPrintTabText(pfp, &records[i]);
        }
        // Each sheet is fed here, with or without text. FeedSheet raises the side counter but not
        // lCurrentPage, so the job is still on page 1 afterwards.
        FeedSheet(pfp);
    }
    pSwapOverlayState(pfp, saved);
    vFrontFree(records);
    return TRUE;
}
