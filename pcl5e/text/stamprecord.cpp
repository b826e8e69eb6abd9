// Text stamp: recording records 18, 19 and 17 at the end of a page, with
// the place of the stamp on the page (the drawing is stamp.cpp's, when the
// interpreter replays record 17); and the row encoders of adaptive
// compression, which the stamp's raster and the renderer's own share.
#include <algorithm>
#include <cstring>
#include <vector>

#include "pcl5e/gsrd.h"
#include "raster/rastercomp.h"
#include "rx/winbase.h"
#include "stampint.h"
#include "textint.h"

namespace {

LONG I32(const BYTE* p) {
    LONG v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

// ---- row encoders ------------------------------------------------------------------------

DWORD wtm_mode2out2(const BYTE* pbRow, DWORD cb, const BYTE*, BYTE* pbOut, BOOL bInvert) {
    // The data is coded at offset 3 to leave room for the row header: the method byte, then the
    // length with its high byte first. A length of 300 is stored as 1, 44. The seed is ignored, so
    // the row can be decoded without the one before it.
    DWORD n = Tiff_PackBits(pbOut + 3, pbRow, cb, bInvert);
    pbOut[0] = 2;
    pbOut[1] = BYTE(n >> 8);
    pbOut[2] = BYTE(n);
    return n + 3;
}

DWORD wtm_compressadaptive2(const BYTE* pbRow, DWORD cb, const BYTE* pbSeed, BYTE* pbOut, BOOL bInvert) {
    INT m = choosemode(pbRow, cb, pbSeed);
    DWORD n;
    if (m == 2) {
        n = Tiff_PackBits(pbOut + 3, pbRow, cb, bInvert);
    } else if (m == 3) {
        n = DeltaRowCompress(pbOut + 3, pbRow, pbSeed, cb, bInvert);
    } else {
        // Any other choice is sent as method 0, a plain copy. The header is filled in last, since
        // the method and length are settled only now.
        m = 0;
        for (DWORD i = 0; i < cb; ++i) pbOut[3 + i] = bInvert ? BYTE(~pbRow[i]) : pbRow[i];
        n = cb;
    }
    // The length must fit the two header bytes; 0 tells image_compress2 that the row failed.
    if (n > 0xFFFF) return 0;
    pbOut[0] = BYTE(m);
    pbOut[1] = BYTE(n >> 8);
    pbOut[2] = BYTE(n);
    return n + 3;
}

// ---- recording --------------------------------------------------------------------------------

void wtm_thumbnail(const RENDERDEVMODE_PCL5* prdm, const NUPLAYOUT* pnup, LONG iCell, WTMPLACE* pPlace) {
    *pPlace = WTMPLACE{};
    const DEVMODEW& dm = prdm->dmPublic;
    bool landscape = dm.dmOrientation == DMORIENT_LANDSCAPE;
    const RECTL& r = prdm->rcR1;
    // One page at full size: rcR1 is in hundredths of a millimetre, 2540 to the inch, so 21000 at
    // 600 dpi gives 4960 pixels. In landscape the sides trade places, but each is still converted
    // with its own resolution.
    if ((prdm->sZoom == 100 || prdm->s226 == dm.dmPaperSize || prdm->dwLayoutSheets4) && prdm->sPagesPerSheet == 1) {
        pPlace->lFlag = landscape ? 1 : 0;
        pPlace->lScale = 10000;
        ULONG w, h;
        if (!landscape) {
            w = ULONG((long long)(r.right - r.left) * dm.dmPrintQuality / 2540);
            h = ULONG((long long)(r.bottom - r.top) * dm.dmYResolution / 2540);
        } else {
            w = ULONG((long long)(r.bottom - r.top) * dm.dmYResolution / 2540);
            h = ULONG((long long)(r.right - r.left) * dm.dmPrintQuality / 2540);
        }
        pPlace->rclArea = {0, 0, LONG(w), LONG(h)};
    } else if (prdm->sPagesPerSheet == 1) {
        pPlace->lFlag = 1;
        pPlace->lScale = LONG(pnup->dwScale);
        // Converts to pixels and then applies the scale in ten-thousandths: 21000 at 600 dpi and
        // scale 7000 gives 4960, then 3472. The edges are converted one by one and subtracted
        // afterwards.
        auto conv = [&](LONG v) {
            return LONG((long long)v * dm.dmPrintQuality / 2540 * (long long)pnup->dwScale / 10000);
        };
        LONG w = conv(r.right) - conv(r.left), h = conv(r.bottom) - conv(r.top);
        if (landscape) std::swap(w, h);
        pPlace->rclArea = {0, 0, w, h};
    } else {
        // Cells are numbered from 1; the clamp keeps a number out of range inside arclPlace.
        LONG i = std::clamp<LONG>(iCell - 1, 0, PCL5_NUP_CELLS - 1);
        pPlace->rclArea = pnup->arclPlace[i];
        pPlace->lFlag = 1;
        pPlace->lScale = LONG(pnup->dwScale);
    }
}

BOOL init_watermark(PCL5PDEV* pdev) {
    if (!bValidatePDEV(pdev)) return FALSE;
    const BYTE* params = RdmBytes(pdev) + 258;
    // With this value the stamp goes on the first page alone; other pages report success without a
    // record.
    if (I32(params) == 1 && pdev->cPages != 1) return 1;
    const DEVMODEW& dm = pdev->rdm.dmPublic;
    // Buffered page bytes are flushed ahead of each record to keep the stream in order.
    FlushSpoolBuf(pdev);
    // Sized for the larger of the two lengths; what the copy does not cover stays zero.
    std::vector<BYTE> settings(std::max<size_t>(RENDERDEVMODE_PCL5_SIZE, size_t(dm.dmSize) + dm.dmDriverExtra), 0);
    std::memcpy(settings.data(), &pdev->rdm, RENDERDEVMODE_PCL5_SIZE);
    FINCTRL_DATA d18{pdev->pGSRD, settings.data(), DWORD(settings.size()), 0};
    Finisher_Control(SR_STAMPSETTINGS, &d18);
    FlushSpoolBuf(pdev);
    // 152 bytes reach just past the last field the drawing reads, the vertical offset at 148.
    FINCTRL_DATA d19{pdev->pGSRD, params, 152, 0};
    Finisher_Control(SR_STAMPPARAMS, &d19);
    LONG pps = std::max<LONG>(1, pdev->rdm.sPagesPerSheet);
    WTMPLACE place;
    // Turns the page count into a cell number: with 4 pages per sheet, page 5 is cell 1 and page 6
    // is cell 2.
    wtm_thumbnail(&pdev->rdm, &pdev->nup, (std::max<LONG>(1, pdev->cPages) - 1) % pps + 1, &place);
    FlushSpoolBuf(pdev);
    FINCTRL_STAMP s{};
    s.hStream = pdev->pGSRD;
    s.aw[0] = WORD(dm.dmOrientation);
    s.aw[1] = WORD(pdev->rdm.s500);
    s.aw[2] = WORD(pdev->rdm.s502);
    s.aw[3] = WORD(dm.dmPrintQuality);
    s.aw[4] = 1;
    s.arc[0] = place.rclArea.left;
    s.arc[1] = place.rclArea.top;
    s.arc[2] = place.rclArea.right;
    s.arc[3] = place.rclArea.bottom;
    s.al[0] = place.lFlag;
    s.al[1] = place.lScale;
    Finisher_Control(SR_STAMP, &s);
    // The stamp's raster sets its own width and height and ends in HP-GL/2. The remembered sizes
    // are therefore dropped, and the switch to PCL makes the printer agree with the cleared mode
    // fields.
    pdev->cmd.sRasterWidth = 0;
    pdev->cmd.sRasterHeight = 0;
    TextBytes(pdev, "\033%1A", 4);
    pdev->lGL2Mode = 0;
    pdev->lGL2Companion = 0;
    return 1;
}
