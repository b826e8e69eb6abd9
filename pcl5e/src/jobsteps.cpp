// Job sequencing of the PCL writer: the job prologue and the page set-up,
// the job-start, page-start, page-end and job-end steps that frame the
// rendered bytes with spool records and the front end's callbacks, and the
// small services around them (rendering area, paper format, binding
// offset, white-run scanner, raster-kit session accessors).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "pcl5e/pcl5api.h"
#include "settings/formcheck.h"
#include "rx/winbase.h"
#include "rx/winuser.h"

namespace {

constexpr DWORD kOverlayPiece = 16384;

RENDERDEVMODE_PCL5& R(PCL5PDEV* p) { return p->rdm; }
SHORT Dpi(PCL5PDEV* p) { return p->rdm.dmPublic.dmPrintQuality; }
BYTE OverlayMode(PCL5PDEV* p) { return p->rdm.bOverlayMode; }
BOOL Booklet(PCL5PDEV* p) { return p->rdm.dwLayoutSheets4 != 0; }

INT Section(PCL5PDEV* pdev, WORD wKind) {
    FINCTRL_SECTION a = {pdev->pGSRD, wKind, 0};
    return Finisher_Control(SR_SECTION, &a);
}

INT JobBlock(PCL5PDEV* pdev, INT iType) {
    FINCTRL_JOBBLOCK a = {pdev->pGSRD, pdev->pFrontPdev, static_cast<DWORD>(pdev->rdm.wFrontPdevSize) + 4};
    return Finisher_Control(iType, &a);
}

// The overlay prompt and the overlay path from the INI file; switches the
// overlay off when it is not wanted or not named.
void ConfirmOverlay(PCL5PDEV* pdev) {
    RENDERDEVMODE_PCL5& rdm = R(pdev);
    if (pdev->bEscPath || rdm.bOverlayMode == OVERLAY_NONE || rdm.bOverlayIndex == 0) return;
    const BOOL bPrompt = rdm.bOverlayPrompt != 0;
    const bool bCreate = rdm.bOverlayMode == OVERLAY_CREATE;
    INT iStyle = 0;
    WCHAR wszMessage[256] = {};
    if (bPrompt) {
        iStyle = HV_GETPRIVATEPROFILEINT(u"Overlays", bCreate ? u"Style1" : u"Style2", 4132, pdev->wszIniPath);
        HV_GETPRIVATEPROFILESTRING(u"Overlays", bCreate ? u"Message1" : u"Message2",
                                   bCreate ? u"Create Page Overlay ?" : u"Download new page overlay ?", wszMessage,
                                   256, pdev->wszIniPath);
    }
    WCHAR wszKey[16];
    RxFormatW(wszKey, 16, u"%d", static_cast<int>(rdm.bOverlayIndex));
    HV_GETPRIVATEPROFILESTRING(u"Overlays", wszKey, u"ERROR", pdev->wszOverlayPath, PCL5_PATH_CCH,
                               pdev->wszIniPath);
    pdev->wszOverlayPath[PCL5_PATH_CCH - 1] = 0;
    bool bOff = std::char_traits<char16_t>::compare(pdev->wszOverlayPath, u"ERROR", 6) == 0;
    if (!bOff && bPrompt) {
        int answer = MessageBoxW(GetActiveWindow(), wszMessage, pdev->wszOverlayPath, static_cast<UINT>(iStyle));
        if (answer == IDNO || answer == IDCANCEL) bOff = true;
    }
    if (bOff) {
        rdm.bOverlayIndex = 0;
        rdm.bOverlayPrompt = 0;
        rdm.bOverlayMode = OVERLAY_NONE;
    }
}

// Sends the stored overlay file as it stands, when it is whole: a file cut
// short would leave the printer inside its macro definition, and the job
// without a page. A damaged file, or one that cannot be read whole, is not
// sent and the overlay is off for the job (no page runs a macro the printer
// may still hold).
void SendOverlayFile(PCL5PDEV* pdev) {
    HANDLE hf = CreateFileW(pdev->wszOverlayPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hf == INVALID_HANDLE_VALUE) return;
    const DWORD cbFile = GetFileSize(hf, nullptr);
    HGLOBAL h = cbFile != INVALID_FILE_SIZE && cbFile > 0 ? GlobalAlloc(GMEM_MOVEABLE, cbFile) : nullptr;
    auto* pb = h ? static_cast<BYTE*>(GlobalLock(h)) : nullptr;
    DWORD cbRead = 0;
    const bool read = pb && ReadFile(hf, pb, cbFile, &cbRead, nullptr) && cbRead == cbFile;
    CloseHandle(hf);
    if (read && rxform::CheckPcl5Form(pb, cbFile) == rxform::FormFault::None) {
        for (DWORD at = 0; at < cbFile; at += kOverlayPiece)
            WritePrinter(pdev, pb + at, std::min<DWORD>(kOverlayPiece, cbFile - at));
    } else {
        R(pdev).bOverlayMode = OVERLAY_NONE;
    }
    if (pb) GlobalUnlock(h);
    if (h) GlobalFree(h);
}

// The copy count of the PCL copies command. The job header that the front
// end writes for this PDEV asks the printer for collated copies ("@PJL SET
// QTY") when the job sorts its copies, and the printer then repeats the whole
// job; a page count on top of it would multiply the copies, so each page asks
// for one. Otherwise ("@PJL SET COPIES", a fax job's one copy, or no header)
// the page carries the job's count.
SHORT PageCopies(PCL5PDEV* pdev) {
    const RENDERDEVMODE_PCL5& r = pdev->rdm;
    const FRONTPDEV* pfp = pdev->pFrontPdev;
    const bool bHeaderQty =
        pdev->devext.pfnWriteJobHeader && OverlayMode(pdev) != OVERLAY_CREATE && bFrontHeaderCollates(pfp);
    return bHeaderQty ? static_cast<SHORT>(1) : r.dmPublic.dmCopies;
}

}  // namespace

// ---- services --------------------------------------------------------------------------------

BOOL GetRenderingArea(PCL5PDEV* pdev, LONG* pcx, LONG* pcy) {
    if (!pdev) return FALSE;
    const RENDERDEVMODE_PCL5& r = pdev->rdm;
    LONG cx, cy;
    const bool portrait = r.dmPublic.dmOrientation == DMORIENT_PORTRAIT;
    if (pdev->gl2.bNup || r.dwNoZoom == 2) {
        cx = static_cast<SHORT>(static_cast<SHORT>(r.rcR3.right) - static_cast<SHORT>(r.rcR3.left));
        cy = static_cast<SHORT>(static_cast<SHORT>(r.rcR3.bottom) - static_cast<SHORT>(r.rcR3.top));
        if (!portrait) std::swap(cx, cy);
    } else {
        const ULONG w = static_cast<ULONG>(r.rcR1Zoomed.right - r.rcR1Zoomed.left);
        const ULONG h = static_cast<ULONG>(r.rcR1Zoomed.bottom - r.rcR1Zoomed.top);
        const ULONG xres = static_cast<ULONG>(static_cast<LONG>(r.dmPublic.dmYResolution));
        const ULONG res = static_cast<ULONG>(static_cast<LONG>(r.dmPublic.dmPrintQuality));
        if (portrait) {
            cx = static_cast<LONG>(static_cast<ULONG>(static_cast<unsigned long long>(w) * xres / 2540));
            cy = static_cast<LONG>(static_cast<ULONG>(static_cast<unsigned long long>(h) * res / 2540));
        } else {
            cx = static_cast<LONG>(static_cast<ULONG>(static_cast<unsigned long long>(h) * res / 2540));
            cy = static_cast<LONG>(static_cast<ULONG>(static_cast<unsigned long long>(w) * xres / 2540));
        }
    }
    if (pcx) *pcx = cx;
    if (pcy) *pcy = cy;
    return TRUE;
}

BOOL SetPaperFormatCommand(SHORT* ps, const RENDERDEVMODE_PCL5* prdm) {
    if (!ps || !prdm) return FALSE;
    SHORT orient;
    if (prdm->sEmitFlags & 0x10) {
        orient = prdm->sOrientation;
    } else if (prdm->dmPublic.dmOrientation == DMORIENT_PORTRAIT) {
        orient = 0;
    } else if (prdm->dmPublic.dmOrientation == DMORIENT_LANDSCAPE) {
        orient = 1;
    } else {
        return FALSE;
    }
    const LONG yres = prdm->dmPublic.dmYResolution;
    if (yres <= 0) return FALSE;
    ps[0] = orient;
    ps[1] = prdm->sPaperId;
    ps[2] = 4;
    const unsigned long long top = static_cast<ULONG>(prdm->rcR1.top);
    ps[3] = static_cast<SHORT>((top * static_cast<ULONG>(yres) + 2539) / 2540);
    ps[4] = 42;
    ps[5] = static_cast<SHORT>(4800 / yres);
    return TRUE;
}

DWORD _IsSendPCLStartPageCommands(PCL5PDEV* pdev) {
    if (!pdev) return 0;
    if (pdev->rdm.dmPublic.dmDuplex == DMDUP_SIMPLEX || pdev->cPages == 1) return 0x1F;
    return Booklet(pdev) ? 0 : 2;
}

void GetBindingOffset(PCL5PDEV* pdev, const RENDERDEVMODE_PCL5* prdm, LONG* plTop, LONG* plLeft) {
    LONG top = 0, left = 0;
    if (pdev && prdm) {
        const LONG m = static_cast<LONG>(prdm->s526) * 720 / 100;
        const SHORT b = prdm->dmPublic.dmDuplex;
        LONG pps = prdm->sPagesPerSheet > 0 ? prdm->sPagesPerSheet : 1;
        const LONG s = (pdev->cPages - 1) / pps + 1;
        const bool front = (s & 1) != 0 || b == DMDUP_SIMPLEX;
        const SHORT pos = prdm->s522;
        if (prdm->dmPublic.dmOrientation == DMORIENT_LANDSCAPE) {
            switch (pos) {
            case 1: top = front ? m : (b == 2 ? m : -m); break;
            case 2: top = front ? -m : (b == 2 ? -m : m); break;
            case 3: left = front ? m : (b == 2 ? -m : m); break;
            default: break;
            }
        } else {
            switch (pos) {
            case 1: left = front ? m : (b == 2 ? -m : m); break;
            case 2: left = front ? -m : (b == 2 ? m : -m); break;
            case 3: top = front ? m : (b == 3 ? -m : m); break;
            default: break;
            }
        }
    }
    if (plTop) *plTop = top;
    if (plLeft) *plLeft = left;
}

// Dots to decipoints, rounded to the nearest.
static LONG DotsToDecipoints(long long dots, LONG dpi) {   // dots at dpi (both may be scaled alike)
    const long long num = dots * 720, den = dpi;
    return static_cast<LONG>(num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den));
}

// PCL places x = 0 at the left edge of its logical page, which lies a fixed
// distance inside the paper (a quarter inch on the US sizes in portrait,
// 0.2 inch in landscape; 71 and 59 dots at 300 dpi on the other sizes), and
// y = 0 at the top margin of the page format (whole lines, rounded up), while
// the device's (0, 0) is the top-left corner of the printable area that GDI
// reports (GDIINFO ptlPhysOffset). The offset registrations move the logical
// page by the differences, in decipoints, so that the two agree.
static void LogicalPageShift(PCL5PDEV* pdev, LONG* plLeft, LONG* plTop) {
    *plLeft = *plTop = 0;
    const RENDERDEVMODE_PCL5& r = pdev->rdm;
    SHORT asFormat[6];
    const LONG dpi = Dpi(pdev);
    if (dpi <= 0 || !SetPaperFormatCommand(asFormat, &r)) return;
    const bool bLandscape = (asFormat[0] & 1) != 0;
    bool bUs = false;
    switch (asFormat[1]) {
    case 1: case 2: case 3: case 6: case 80: case 81: bUs = true; break;   // executive, letter, legal, ledger, Monarch, COM-10
    default: break;
    }
    const LONG lLogical300 = bLandscape ? (bUs ? 60 : 59) : (bUs ? 75 : 71);
    // As FillGdiinfo reports the printable area: turned for landscape.
    const LONG lLeft = bLandscape ? r.rcR2.top : r.rcR2.left;
    const LONG lTop = bLandscape ? r.rcR2.left : r.rcR2.top;
    // (printable - logical) dots; at 300 dpi units for the left to stay exact.
    *plLeft = DotsToDecipoints(static_cast<long long>(lLeft) * 300 - static_cast<long long>(lLogical300) * dpi, dpi * 300);
    // The top margin: asFormat[3] lines of asFormat[5] / 100 forty-eighths of an inch.
    const long long topMargin4800 = static_cast<long long>(asFormat[3]) * asFormat[5] * dpi;   // dots x 4800
    *plTop = DotsToDecipoints(static_cast<long long>(lTop) * 4800 - topMargin4800, dpi * 4800);
}

BOOL SendOffsetCommand(PCL5PDEV* pdev, const LONG* pl) {
    if (!pdev || !pl) return FALSE;
    LONG lLeft, lTop;
    LogicalPageShift(pdev, &lLeft, &lTop);
    // The registrations move the logical page along the physical page
    // whatever the orientation: on a landscape page the left offset moves
    // it down and the top offset to the left.
    SHORT asFormat[6];
    if (SetPaperFormatCommand(asFormat, &pdev->rdm) && (asFormat[0] & 1)) {
        const LONG lAcross = lTop, lAlong = -lLeft;
        lLeft = lAcross;
        lTop = lAlong;
    }
    if (!Pcl_LOffsetRegistCmd(pdev, pl[0] + lLeft)) return FALSE;
    return Pcl_TOffsetRegistCmd(pdev, pl[1] + lTop);
}

KITIMAGE* SetHVHTObj(PCL5PDEV* pdev, KITIMAGE* pki, BOOL bGet) {
    if (!pdev) return nullptr;
    if (bGet) return pdev->pKitImage;
    pdev->pKitImage = pki;
    return pki;
}

void SetHVHTRect(PCL5PDEV* pdev, RECTL* prcl, BOOL bGet) {
    if (!pdev || !prcl) return;
    if (bGet) *prcl = pdev->rclKitImage;
    else pdev->rclKitImage = *prcl;
}

// ---- job prologue and page set-up --------------------------------------------------------

BOOL PCLStartDoc(DHPDEV dhpdev) {
    PCL5PDEV* pdev = PdevOf(dhpdev);
    if (!bValidatePDEV(pdev)) return FALSE;
    ConfirmOverlay(pdev);
    if (OverlayMode(pdev) == OVERLAY_CREATE) return TRUE;

    const RENDERDEVMODE_PCL5& r = pdev->rdm;
    if (!Pcl_EnterPCLModeCmd(pdev, 1)) return FALSE;
    pdev->lGL2Mode = 0;
    pdev->lGL2Companion = 0;
    if (!(pdev->flState & PDEVF_CARRIED)) {
        if (!Pcl_ResetCmd(pdev)) return FALSE;
        if (!Pcl_UnitMeasureCmd(pdev, Dpi(pdev))) return FALSE;
    }
    if (!Pcl_EnterGL2ModeCmd(pdev, 1)) return FALSE;
    pdev->lGL2Mode = 1;
    if (!gl_InitCmd(pdev, 0)) return FALSE;
    if (!gl_PenWidthUnitSelCmd(pdev, GLF_P1, 0)) return FALSE;
    if (!gl_PenWidthCmd(pdev, GLF_P1 | GLF_P2, 0, 0)) return FALSE;
    if (!gl_PenWidthCmd(pdev, GLF_P1 | GLF_P2, 0, 1)) return FALSE;
    gl_UeserDefLineTypeCmd(pdev, GLF_P1, 1, "60,40");
    gl_UeserDefLineTypeCmd(pdev, GLF_P1, 2, "12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5");
    gl_UeserDefLineTypeCmd(pdev, GLF_P1, 3, "40,25,10,25");
    gl_UeserDefLineTypeCmd(pdev, GLF_P1, 4, "35,15,10,15,10,15");
    if (!gl_LineTypeCmd(pdev, GLF_P1 | GLF_P2 | GLF_P3, 0, 10, 1)) return FALSE;
    if (!gl_LineTypeCmd(pdev, 0, 0, 0, 0)) return FALSE;
    const SHORT asLA[6] = {1, 4, 2, 1, 0, 0};
    if (!gl_LineAttCmd(pdev, GLF_P1 | GLF_P2, asLA)) return FALSE;
    if (!gl_SelectPenCmd(pdev, GLF_P1, 1)) return FALSE;
    gl_PixelPlaceCmd(pdev, GLF_P1, 1);
    if (!gl_TransparencyModeCmd(pdev, GLF_P1, 0)) return FALSE;
    if (!gl_CharFillModeCmd(pdev, GLF_P1, 2, 0)) return FALSE;
    if (!Pcl_EnterPCLModeCmd(pdev, 1)) return FALSE;
    pdev->lGL2Mode = 0;
    if (!pdev->devext.bHostCopies && (r.sEmitFlags & 0x8)) {
        if (!Pcl_Copies(pdev, PageCopies(pdev))) return FALSE;
    }
    if (!pdev->devext.bHostDuplex && (r.sEmitFlags & 0x4)) {
        if (!Pcl_DuplexModeCmd(pdev, r.sDuplex)) return FALSE;
    }
    if (!Pcl_TextParsingCmd(pdev, 0)) return FALSE;

    if (OverlayMode(pdev) == OVERLAY_USE) SendOverlayFile(pdev);
    return TRUE;
}

BOOL PCLStartPage(DHPDEV dhpdev, LONG* plOffsets) {
    PCL5PDEV* pdev = PdevOf(dhpdev);
    if (!bValidatePDEV(pdev)) return FALSE;
    RENDERDEVMODE_PCL5& r = pdev->rdm;
    const LONG dpi = Dpi(pdev);
    if (pdev->lGL2Mode == 1) {
        if (!Pcl_EnterPCLModeCmd(pdev, 1)) return FALSE;
        pdev->lGL2Mode = 0;
    }
    const bool bCreate = OverlayMode(pdev) == OVERLAY_CREATE;
    if (!bCreate) {
        if (!Pcl_UnitMeasureCmd(pdev, dpi)) return FALSE;
        const DWORD mask = _IsSendPCLStartPageCommands(pdev);
        if (mask & 0x1) {
            SHORT asFormat[6];
            if (!SetPaperFormatCommand(asFormat, &r)) return FALSE;
            if (!pcl_PaperFormatCmd(pdev, asFormat, (r.sEmitFlags & 0x1) != 0)) return FALSE;
        }
        if (pdev->devext.bHostCopies && (r.sEmitFlags & 0x8)) {
            if (!Pcl_Copies(pdev, PageCopies(pdev))) return FALSE;
        }
        if (pdev->devext.bHostDuplex && (r.sEmitFlags & 0x4)) {
            if (!Pcl_DuplexModeCmd(pdev, r.sDuplex)) return FALSE;
        }
        if (r.sEmitFlags & 0x2) {
            if (!Pcl_PaperSourceCmd(pdev, r.sTrayId)) return FALSE;
        }
        if (mask & 0x4) {
            pdev->cmd.sRasterRes = 0;
            if (!Pcl_RasterResolutionCmd(pdev, dpi)) return FALSE;
        }
        if (mask & 0x8) {
            if (!pcl_SetRasterPatternCmd(pdev, 1)) return FALSE;
        }
        if (mask & 0x10) {
            pdev->cmd.sRasterPres = -1;
            if (!Pcl_RasterPresentationModeCmd(pdev, 0)) return FALSE;
        }
        if (!pcl_CursorPosUniCmd(pdev, 0, 0, FALSE)) return FALSE;
    }
    LONG cx = 0, cy = 0;
    GetRenderingArea(pdev, &cx, &cy);
    r.s500 = static_cast<SHORT>(cx);
    r.s502 = static_cast<SHORT>(cy);
    if (!bCreate) {
        const SHORT d = static_cast<SHORT>(dpi > 0 ? 3600 / dpi : 0);
        // In 64 bits: a settings image may name any rendering area.
        auto frame = [d](LONG v) {
            const long long n = static_cast<long long>(d) * v / 5 + 1;
            return static_cast<INT>(std::clamp<long long>(n, INT32_MIN, INT32_MAX));
        };
        if (!pcl_PictureFrameSizeCmd(pdev, frame(cx), frame(cy))) return FALSE;
        if (!Pcl_SetAnchorCmd(pdev)) return FALSE;
        const LONG alZero[2] = {0, 0};
        if (!SendOffsetCommand(pdev, plOffsets ? plOffsets : alZero)) return FALSE;
        if (!Pcl_CompressionMethodCmd(pdev, 0)) return FALSE;
        if (!Pcl_EnterGL2ModeCmd(pdev, 1)) return FALSE;
        pdev->lGL2Mode = 1;
        const LONG alIP[4] = {0, 0, 1016, 1016};
        if (!gl_InputP1P2Cmd(pdev, GLF_P1 | GLF_P2, alIP)) return FALSE;
        const LONG alSC[4] = {0, dpi, 0, dpi};
        if (!gl_GL2ScaleCmd(pdev, GLF_SEMI | GLF_P1, alSC, 0, 0, 0)) return FALSE;
    }
    // A page laid out at a scale gets its form in its cell (PlaceFormOnPage),
    // not the macro at full size across the sheet.
    if (OverlayMode(pdev) == OVERLAY_USE && !bFormFollowsLayout(pdev)) {
        if (!Pcl_EnterPCLModeCmd(pdev, 1)) return FALSE;
        pdev->lGL2Mode = 0;
        if (!pcl_write(pdev, "\033&f2X")) return FALSE;
        pdev->cmd.sRasterWidth = 0;
        pdev->cmd.sRasterHeight = 0;
    } else if (bCreate && pdev->cPages == 1) {
        if (!pcl_write(pdev, "\033&f16Y\033&f0X")) return FALSE;
    }
    return TRUE;
}

BOOL _pcl_OriginCmd(DHPDEV dhpdev, LONG* plOffsets) {
    PCL5PDEV* pdev = PdevOf(dhpdev);
    if (!bValidatePDEV(pdev) || !plOffsets) return FALSE;
    if (pdev->lGL2Mode) {
        if (!Pcl_EnterPCLModeCmd(pdev, 1)) return FALSE;
        pdev->lGL2Mode = 0;
    }
    return SendOffsetCommand(pdev, plOffsets);
}

// ---- job steps -------------------------------------------------------------------------------

INT sub_WriteJobH_DocH(PCL5PDEV* pdev) {
    FlushSpoolBuf(pdev);
    Section(pdev, SEC_JOBHEAD);
    if (OverlayMode(pdev) != OVERLAY_CREATE) {
        JobBlock(pdev, SR_JOBBLOCK);
        FlushSpoolBuf(pdev);
    }
    return 1;
}

INT PDL_StartDoc(PCL5PDEV* pdev) {
    if (!bValidatePDEV(pdev)) return -1;
    if (pdev->flState & PDEVF_NOJOB) return 1;
    RENDERDEVMODE_PCL5& r = pdev->rdm;
    pdev->pdl.hPrinter = pdev->hPrinter;
    pdev->pagectx.hPrinter = pdev->hPrinter;
    pdev->pagectx.pflState = &pdev->flState;

    FINCTRL_OPEN open = {};
    open.hPrinter = pdev->hPrinter;
    open.wMode = Booklet(pdev) ? DESPOOL_BOOKLET : DESPOOL_PASSTHROUGH;
    open.w6 = 0;
    open.w8 = 1;
    open.w10 = 1;
    open.cbBuffer = SPOOL_WRITEBUF_SIZE;
    open.dwJobId = pdev->dwJobId;
    if (!Finisher_Control(SR_OPEN, &open) || !open.hStream) return -1;
    pdev->pGSRD = open.hStream;

    if (r.dmPublic.dmDuplex != DMDUP_SIMPLEX && (r.sPagesPerSheet == 2 || r.sPagesPerSheet == 6))
        r.dmPublic.dmDuplex = r.dmPublic.dmDuplex == DMDUP_VERTICAL ? DMDUP_HORIZONTAL : DMDUP_VERTICAL;

    DEVEXTEND& de = pdev->devext;
    if (de.pfnStartDoc) {
        de.flProgress = 0;
        de.pfnStartDoc(pdev->pFrontPdev, pdev->pwszDocName);
        de.flProgress |= CBPROG_STARTDOC;
    }
    if (!de.pfnWriteJobHeader && !Booklet(pdev) && r.dw248 == 0) sub_WriteJobH_DocH(pdev);
    if (!de.pfnStartDoc) {
        if (!PCLStartDoc(pdev)) return -1;
    }
    if (!FlushSpoolBuf(pdev)) return -1;
    return 1;
}

INT PDL_StartPage(PCL5PDEV* pdev) {
    if (!bValidatePDEV(pdev)) return -1;
    pdev->pKitImage = nullptr;
    pdev->rclKitImage = RECTL{0, 0, 0, 0};
    pdev->pagectx.hPrinter = pdev->hPrinter;
    DEVEXTEND& de = pdev->devext;
    const BYTE mode = OverlayMode(pdev);
    if (de.pfnWriteJobHeader && (de.flProgress & CBPROG_STARTDOC) && !(de.flProgress & CBPROG_HEADER) &&
        mode != OVERLAY_CREATE) {
        de.pfnWriteJobHeader(pdev->pFrontPdev, pdev->pwszDocName);
        de.flProgress |= CBPROG_HEADER;
    }
    if (mode == OVERLAY_CREATE && pdev->cPages == 1) {
        FINCTRL_FILEOPEN fo = {pdev->pGSRD, 2, pdev->wszOverlayPath, 0};
        Finisher_Control(SR_FILEOPEN, &fo);
    }
    if (!Section(pdev, SEC_PAGEHEAD)) return -1;
    if (de.pfnStartPage) {
        if ((de.flProgress & CBPROG_HEADER) && !(de.flProgress & CBPROG_STARTPAGE)) {
            de.pfnStartPage(pdev->pFrontPdev);
            de.flProgress |= CBPROG_STARTPAGE;
        }
    } else {
        LONG top = 0, left = 0;
        if (pdev->rdm.s522 != 0 && !Booklet(pdev)) GetBindingOffset(pdev, &pdev->rdm, &top, &left);
        LONG al[2] = {static_cast<SHORT>(left), static_cast<SHORT>(top)};
        if (!PCLStartPage(pdev, al)) return -1;
    }
    if (!FlushSpoolBuf(pdev)) return -1;
    if (!Section(pdev, SEC_PAGEBODY)) return -1;
    return 1;
}

INT PDL_EndPage(PCL5PDEV* pdev) {
    if (!bValidatePDEV(pdev)) return -1;
    DEVEXTEND& de = pdev->devext;
    BOOL ok = FlushSpoolBuf(pdev);
    ok = Section(pdev, SEC_PAGETAIL) && ok;
    if (OverlayMode(pdev) == OVERLAY_CREATE) {
        // The macro ends once, with the form's first sheet: at the end of
        // page 1, or with several pages a sheet at the job's end (only the
        // first sheet is captured, and a later one reaches no sheet end).
        if (pdev->flState & PDEVF_FORMOPEN) {
            ok = pcl_write(pdev, "\033&f1X\033&f9X") && ok;
            pdev->flState &= ~PDEVF_FORMOPEN;
        }
        if (de.pfnEndPage) de.pfnEndPage(pdev->pFrontPdev);
    } else {
        if (pdev->lGL2Mode == 1) {
            ok = Pcl_EnterPCLModeCmd(pdev, 1) && ok;
            pdev->lGL2Mode = 0;
            pdev->lGL2Companion = 0;
        }
        if (de.pfnEndPage) de.pfnEndPage(pdev->pFrontPdev);
        if (de.pfnAfterPage) {
            if (de.flProgress & CBPROG_STARTPAGE) {
                de.pfnAfterPage(pdev->pFrontPdev);
                de.flProgress &= ~CBPROG_STARTPAGE;
            }
        } else {
            ok = pcl_FormFeedCmd(pdev) && ok;
        }
        ok = FlushSpoolBuf(pdev) && ok;
        FINCTRL_HANDLE a = {pdev->pGSRD};
        ok = Finisher_Control(SR_FLUSH, &a) && ok;
    }
    ok = FlushSpoolBuf(pdev) && ok;
    if (pdev->pKitImage) {
        vEndKitImageSession(pdev->pKitImage);
        pdev->pKitImage = nullptr;
    }
    return ok ? 1 : -1;
}

INT PDL_EndDoc(PCL5PDEV* pdev, INT) {
    if (!bValidatePDEV(pdev)) return -1;
    if (pdev->flState & PDEVF_NOJOB) return 1;
    DEVEXTEND& de = pdev->devext;
    RENDERDEVMODE_PCL5& r = pdev->rdm;
    if (Booklet(pdev) || r.dw248 != 0) {
        if (pdev->pFrontPdev) {
            DWORD n = static_cast<DWORD>(pdev->cPages);
            std::memcpy(reinterpret_cast<BYTE*>(pdev->pFrontPdev) + r.wFrontPdevSize, &n, sizeof(n));
        }
        if (!de.pfnWriteJobHeader) sub_WriteJobH_DocH(pdev);
    }
    BOOL ok = FlushSpoolBuf(pdev);
    ok = Section(pdev, SEC_JOBTAIL) && ok;
    ok = FlushSpoolBuf(pdev) && ok;
    if (de.pfnEndDoc && (de.flProgress & CBPROG_STARTDOC)) {
        de.pfnEndDoc(pdev->pFrontPdev);
        de.flProgress &= ~CBPROG_STARTDOC;
    }
    if (OverlayMode(pdev) != OVERLAY_CREATE) {
        ok = FlushSpoolBuf(pdev) && ok;
        if (!de.pfnEndDoc) JobBlock(pdev, SR_JOBBLOCK_END);
    }
    ok = FlushSpoolBuf(pdev) && ok;
    // Why the document failed (a write the disk had no room for, say) is
    // the first failure's reason: closing the stream after it answers for
    // itself and would leave none.
    DWORD dwWhy = ok ? ERROR_SUCCESS : GetLastError();
    if (pdev->pGSRD) {
        FINCTRL_EMIT emit = {pdev->pGSRD, pdev->hPrinter, 1, 1};
        if (!Finisher_Control(SR_EMIT, &emit)) {
            if (ok) dwWhy = GetLastError();
            ok = FALSE;
        }
        // The end of the stream puts a form the job made in its place: a
        // form that cannot be put there (its last write found no room)
        // fails the job with that reason.
        FINCTRL_HANDLE close = {pdev->pGSRD};
        if (!Finisher_Control(SR_CLOSE, &close) && ok) {
            dwWhy = GetLastError();
            ok = FALSE;
        }
        pdev->pGSRD = nullptr;
    } else {
        ok = FALSE;
    }
    pdev->bEscPath = 0;
    if (!ok && dwWhy != ERROR_SUCCESS) SetLastError(dwWhy);
    return ok ? 1 : -1;
}
