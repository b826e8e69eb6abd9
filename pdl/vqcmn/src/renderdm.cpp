// The renderer settings image (RENDERDEVMODE): the job DEVMODE condensed
// into the 556-byte PCL 5e or 488-byte PCL XL record that the renderer's
// DrvEnablePDEV receives in place of the caller's DEVMODE.
#include <cstring>

#include "vqcmn/renderdm.h"

namespace {

// Fixed 60-character text of the PCL XL image (nothing compares it).
constexpr char kXlImageText[] = "RXA/RXB/RXC front end settings image for the PCL XL renderer";
// The length is 60 characters plus the terminating zero. vBuildPclXl copies sizeof(kXlImageText)
// bytes into the record, so an edit that changes the length stops the build here instead of
// changing how much is copied.
static_assert(sizeof(kXlImageText) == 61);

// One row for each grid of more than two pages. The two-page layouts know only two orders and are
// handled apart from the table.
struct NUPROW {
    SHORT sPages;
    SHORT asOrder[4];   // lpOrder 4, 5, 6, other
};

// Pages per sheet and page-order code of the PCL 5e image by lpLayout.
BOOL bPcl5Nup(BYTE bLayout, BYTE bOrder, SHORT* psPages, SHORT* psOrder) {
    // The codes of the rows follow one another: 3 to 6, 7 to 10, 11 to 14 and 15 to 18, with 0 for
    // a single page and 1 or 2 for two pages. So the order code alone also tells the grid. Layout
    // 5 with order 5 gives six pages and code 8.
    static const NUPROW kRows[] = {
        {4, {5, 4, 6, 3}}, {6, {9, 8, 10, 7}}, {9, {13, 12, 14, 11}}, {16, {17, 16, 18, 15}}};
    const NUPROW* pRow = nullptr;
    switch (bLayout) {
    case 3: case 8: case 9:
        *psPages = 2;
        *psOrder = bOrder == 2 ? 2 : 1;
        return TRUE;
    case 4: case 10: case 11: case 12: case 13: pRow = &kRows[0]; break;
    case 5: pRow = &kRows[1]; break;
    case 6: pRow = &kRows[2]; break;
    case 7: pRow = &kRows[3]; break;
    // Both outputs are set here too, so a caller may ignore the result and still read one page in
    // order 0.
    default:
        *psPages = 1;
        *psOrder = 0;
        return FALSE;
    }
    *psPages = pRow->sPages;
    *psOrder = pRow->asOrder[bOrder == 4 ? 0 : bOrder == 5 ? 1 : bOrder == 6 ? 2 : 3];
    return TRUE;
}

// Columns, rows, flag and order of the PCL XL image by lpLayout.
void vPclXlNup(BYTE bLayout, BYTE bOrder, RENDERDEVMODE_PCLXL* p) {
    // Unlike in the PCL 5e image, these codes are the same for every grid, since columns and rows
    // travel in fields of their own. Order 4 gives 3, 5 gives 2, 6 gives 4 and anything else 1.
    BYTE bGeneric = bOrder == 4 ? 3 : bOrder == 5 ? 2 : bOrder == 6 ? 4 : 1;
    switch (bLayout) {
    case 3: case 8: case 9:
        // The flag is 1 for the two grids whose columns and rows differ, this one and the 2 by 3
        // of layout 5, and 0 for the square ones.
        p->bNupColumns = 1; p->bNupRows = 2; p->bNupFlag = 1;
        p->bNupOrder = bOrder == 2 ? 7 : 1;
        break;
    case 4: case 10: case 11: case 12: case 13:
        p->bNupColumns = 2; p->bNupRows = 2; p->bNupFlag = 0; p->bNupOrder = bGeneric;
        break;
    case 5:
        p->bNupColumns = 2; p->bNupRows = 3; p->bNupFlag = 1; p->bNupOrder = bGeneric;
        break;
    case 6:
        p->bNupColumns = 3; p->bNupRows = 3; p->bNupFlag = 0; p->bNupOrder = bGeneric;
        break;
    case 7:
        p->bNupColumns = 4; p->bNupRows = 4; p->bNupFlag = 0; p->bNupOrder = bGeneric;
        break;
    default:
        p->bNupColumns = 1; p->bNupRows = 1; p->bNupFlag = 0; p->bNupOrder = 0;
        break;
    }
}

// The graphics mode decides how far the setting is kept: 6 stays 6 in mode 2 but becomes 2 in any
// other mode. In mode 2 a value without a case of its own gives 5, which is how the 5 stored by
// vBuildPclXl comes through.
BYTE bXlColorMode(BYTE bGraphicsMode, BYTE bColor) {
    if (bGraphicsMode == 2) {
        switch (bColor) {
        case 1: return 1;
        case 0: return 5;
        case 2: case 3: return 2;
        case 4: return 4;
        case 6: return 6;
        default: return 5;
        }
    }
    return bColor == 1 ? 1 : bColor == 4 ? 4 : 2;
}

void vBuildPcl5(PRIVATEDEVMODE* pd, RENDERDEVMODE_PCL5* p) {
    // Fields that are not assigned below, such as the booklet pair without the four-sheet layout,
    // rely on this zero fill.
    std::memset(p, 0, sizeof(*p));
    std::memcpy(&p->dmPublic, &pd->dmPublic, sizeof(DEVMODEW));
    // Has to follow the copy, which brings in the extra size of the caller's DEVMODE.
    p->dmPublic.dmDriverExtra = RENDERDEVMODE_PCL5_SIZE;

    const BYTE gm = pd->lpGraphicsMode;
    // Pages per sheet and the zoom go to the renderer in both output modes:
    // vector output maps every coordinate into its cell, raster output
    // scales the page the engine drew into it.
    SHORT sPages = 1, sOrder = 0;
    // With bLayoutSheets at 4 the image stays at one page per sheet, and the layout is passed on
    // through dwLayoutSheets4 further down.
    if (pd->Layout_Check == 1 && pd->bLayoutSheets != 4) bPcl5Nup(pd->lpLayout, pd->lpOrder, &sPages, &sOrder);
    const BOOL bSingle = sPages == 1;
    const BOOL bZoom = pd->ZoomCheck == 1;

    p->sNupBorder = (bSingle || pd->lpBorder == 0) ? 1 : 2;
    // The kind is 2 only for several pages with a border other than 0 and 2. On a four-page sheet
    // lpBorder 1 gives the pair 2 and 2, lpBorder 2 gives 2 and 1, and lpBorder 0 gives 1 and 1.
    p->sNupBorderKind = (bSingle || pd->lpBorder == 0 || pd->lpBorder == 2) ? 1 : 2;
    p->sGraphicsMode = gm == 1 ? 1 : 2;
    switch (pd->bSetting779) {
    case 1: p->sHalftoneMode = 0; break;
    case 4: p->sHalftoneMode = 2; break;
    case 6: p->sHalftoneMode = 3; break;
    default: p->sHalftoneMode = 1; break;
    }
    p->sSoftFontForm = gm == 1 ? 3 : 2;
    p->dwFontUseFlg = pd->FontUseFlg;
    p->dwRasterTextByEngine = gm == 1 ? 1 : 0;
    p->dwFirstPageOnly = pd->FirstPageOnly == 1 ? 1 : 0;
    p->sPagesPerSheet = sPages;
    p->dwFirstPageOnly2 = p->dwFirstPageOnly;
    p->sWatermark = pd->Watermark_Use != 0 ? 1 : 0;
    p->rcR1 = pd->rcPaperAreaMm;
    RECTL rc = pd->rcPaperAreaMm;
    // The zoom keeps the left and top edges and scales the extent, multiplying before it divides
    // so that only the final fraction is lost. With left 100, right 2100 and a zoom of 50, right
    // becomes 1100. rcR1 keeps the area without zoom.
    if (bZoom) {
        rc.right = rc.left + (rc.right - rc.left) * pd->Zoom / 100;
        rc.bottom = rc.top + (rc.bottom - rc.top) * pd->Zoom / 100;
    }
    p->rcR1Zoomed = rc;
    p->rcR1Zoomed2 = rc;
    p->rcR2 = pd->rcPaperAreaPx;
    p->rcR3 = pd->rcOutputAreaPx;
    p->lPaperWidthPx = pd->lPaperWidthPx;
    p->lPaperLengthPx = pd->lPaperLengthPx;
    p->sNupOrder = bSingle ? 0 : sOrder;
    p->dwNoZoom = bZoom ? 0 : 2;
    p->sZoom = bZoom ? pd->Zoom : 100;
    if (pd->Layout_Check == 1 && pd->bLayoutSheets == 4) {
        p->dwLayoutSheets4 = 1;
        p->dwBookletOff = pd->lpBooklet == 0 ? 1 : 0;
    }
    p->s536 = 2;
    p->bWatermarkOrder = pd->lpWatermarkOrder == 1 ? 2 : 1;
    // Values 2 and 3 pass through and anything else becomes 1, for which the index is 0.
    // pSwapOverlayState writes the same pair, 1 and 0, to switch the overlay off.
    p->bOverlayMode = pd->lpOverlay == 2 ? 2 : pd->lpOverlay == 3 ? 3 : 1;
    p->bOverlayIndex = p->bOverlayMode != 1 ? pd->bOverlayIndex : 0;
    p->bOverlayPrompt = pd->OverlayPrompt == 1 ? 1 : 0;
    // 15 sets the bits for paper, tray, duplex and copies, and leaves out 0x10, the orientation
    // bit. bCallPageSetup decides all five anew for each page it starts.
    p->sEmitFlags = 15;
    p->sPaperId = 0;
    p->sTrayId = 7;
    p->sDuplex = pd->dmPublic.dmDuplex == 2 ? 1 : pd->dmPublic.dmDuplex == 3 ? 2 : 0;
    p->sOrientation = 0;
    p->wFrontPdevSize = FRONTPDEV_SIZE;
}

void vBuildPclXl(PRIVATEDEVMODE* pd, RENDERDEVMODE_PCLXL* p) {
    std::memset(p, 0, sizeof(*p));
    const BYTE gm = pd->lpGraphicsMode;
    // This changes the caller's settings, not just the image, and the 5 remains there after the
    // call. It must come before bXlColorMode reads the field.
    if (gm == 2 && pd->dmPublic.dmColor == 2) pd->bSetting779 = 5;

    // One mode holds for the whole page and a layout wins over the zoom: with both switched on the
    // mode is 4 or 5 and sZoom stays 100. The PCL 5e image carries both at once.
    BYTE bMode = 7;
    if (pd->Layout_Check == 1) bMode = pd->bLayoutSheets != 4 ? 4 : 5;
    else if (pd->ZoomCheck == 1) bMode = 3;
    const BOOL bNup = bMode == 4;
    const BOOL bOverlay = pd->lpOverlay >= 2 && pd->lpOverlay <= 4;

    p->bPageMode = bMode;
    p->bPageModeSub = bMode == 3 ? 1 : bNup ? 5 : 0;
    if (bNup) {
        vPclXlNup(pd->lpLayout, pd->lpOrder, p);
        // The three border fields go together: lpBorder 1 gives 2, 0, 0, lpBorder 2 gives 2, 0, 5,
        // and any other value gives 1, 5, 5.
        p->bNupBorder = (pd->lpBorder == 1 || pd->lpBorder == 2) ? 2 : 1;
        p->bNupBorder10 = (pd->lpBorder == 1 || pd->lpBorder == 2) ? 0 : 5;
        p->bNupBorder11 = pd->lpBorder == 1 ? 0 : 5;
        p->sNup12 = 1;
        p->sNup14 = 1;
    }
    p->sZoom = bMode == 3 ? pd->Zoom : 100;
    p->b20 = 1;
    p->b21 = 5;
    p->s22 = 1;
    if (bMode == 5) p->bBookletOn = pd->lpBooklet == 0 ? 1 : 0;
    p->b30 = 1;
    p->s32 = 1;
    p->b34 = 1;
    p->b35 = 1;
    // Here lpOverlay 4 counts as an overlay as well, while the PCL 5e image turns it into 1.
    p->bOverlayMode = bOverlay ? 0xFF : 1;
    p->bOverlayIndex = bOverlay ? pd->bOverlayIndex : 0;
    p->bOverlayPrompt = bOverlay ? pd->OverlayPrompt : 0;
    p->b42 = 0xFF;
    p->bWatermarkOrder = pd->lpWatermarkOrder == 1 ? 2 : 1;
    p->bFirstPageOnly = pd->FirstPageOnly == 1 ? 1 : 0;
    p->bGraphicsMode = gm == 2 ? 2 : 1;
    p->bColorMode = bXlColorMode(gm, pd->bSetting779);
    p->b47 = 1;
    p->sBrushPitch = pd->lpBrushPtPit == 1 ? 0 : 2;
    p->bFontForm = gm == 2 ? (pd->lpDLFontFormat == 2 ? 1 : 2) : 3;
    p->bFontUseFlg = pd->FontUseFlg;
    p->sDefaultSource = pd->dmPublic.dmDefaultSource;
    p->sDefaultSource2 = pd->dmPublic.dmDefaultSource;
    p->b64 = 1;
    p->b65 = 1;
    p->s68 = 1;
    p->b70 = 1;
    // The length is that of the destination, so abUnused855 must hold at least as many bytes as
    // al72.
    std::memcpy(p->al72, pd->abUnused855, sizeof(p->al72));
    p->sMaxCopies = pd->sMaxCopies;
    p->sOutputPaper = pd->lpOutputPaper;
    p->sPaperWidth = pd->dmPublic.dmPaperWidth;
    p->sPaperLength = pd->dmPublic.dmPaperLength;
    p->rcR1 = pd->rcPaperAreaMm;
    p->rcR1b = pd->rcPaperAreaMm;
    p->rcR2 = pd->rcPaperAreaPx;
    p->rcR3 = pd->rcOutputAreaPx;
    p->lPaperWidthPx = pd->lPaperWidthPx;
    p->lPaperLengthPx = pd->lPaperLengthPx;
    p->lOutputWidthPx = pd->lOutputWidthPx;
    p->lOutputLengthPx = pd->lOutputLengthPx;
    p->bHairLine = pd->HairLineAd_Check;
    p->bColorDepth = pd->bColorDepthMode;
    std::memcpy(&p->dmPublic, &pd->dmPublic, sizeof(DEVMODEW));
    p->dmPublic.dmDriverExtra = 180;
    // 27 is 0x1B: orientation, paper, duplex and copies, without 0x4 for the tray. The bits are
    // laid out differently from those of the PCL 5e image, so the two values can't be exchanged.
    p->sEmitFlags = 27;
    p->wProtocolClass = pd->lpPDLType == 3 ? 0x200 : pd->lpPDLType == 4 ? 0x20A : 0x10A;
    // As a SHORT this is -1. bCallPageSetup stores the same value in sPaperId when a page gives
    // its paper by width and length instead of by id.
    p->sPaperId = static_cast<SHORT>(0xFFFF);
    p->sOrientation = static_cast<SHORT>(0xFFFF);
    p->sTrayId = static_cast<SHORT>(0xFFFF);
    p->sTrayId2 = static_cast<SHORT>(0xFFFF);
    p->s412 = static_cast<SHORT>(0xFFFF);
    std::memcpy(p->achText, kXlImageText, sizeof(kXlImageText));
    p->s478 = 8;
    p->b480 = 1;
    p->s484 = 0;
    p->wFrontPdevSize = FRONTPDEV_SIZE;
}

}  // namespace

// Fills the view of the image that bPcl5 selects, so the reader must use the same choice. With
// either pointer null nothing is written.
void vBuildRendererDevmode(PRIVATEDEVMODE* pPriv, RENDERDEVMODE* pImage, BOOL bPcl5) {
    if (!pPriv || !pImage) return;
    // Both builders look at lpLayout only when Layout_Check is 1, so this reset shows in the
    // caller's settings, not in the image.
    if (pPriv->Layout_Check == 0) pPriv->lpLayout = 1;
    if (bPcl5) vBuildPcl5(pPriv, &pImage->pcl5);
    else vBuildPclXl(pPriv, &pImage->xl);
}

// Borrows the PCL 5e table, with order 0 because the order code is dropped. Layout 12 gives 4,
// layout 5 gives 6 and an unknown layout 1. Layout_Check is not consulted here.
SHORT sLayoutPagesPerSheet(BYTE bLayout) {
    SHORT sPages = 1, sOrder = 0;
    bPcl5Nup(bLayout, 0, &sPages, &sOrder);
    return sPages;
}

WORD cbRendererDevmode(BOOL bPcl5) {
    return bPcl5 ? RENDERDEVMODE_PCL5_SIZE : RENDERDEVMODE_PCLXL_SIZE;
}
