// Recording stand-in of the command writer, the HP-GL/2 state writers and
// the work pool that the brush and raster sources call: each writes the
// bytes its command is documented to write into one string.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "brushfixture.h"

namespace brushtest {

// The string is a function-local static, built on first use and shared by the writers below and by
// all Device objects.
std::string& Out() {
    static std::string s;
    return s;
}


// Wires the blocks together through raw pointers while the unique_ptr members keep ownership, so
// the record must not be used after its Device is gone.
Device::Device()
    : pdev(std::make_unique<PCL5PDEV>()), rs(std::make_unique<RASTERSTATE>()), si(std::make_unique<STRETCHINFO>()),
      rc(std::make_unique<RASCONV>()) {
    PCL5PDEV* p = pdev.get();
    // bValidatePDEV compares both tags, so a record lacking either one is rejected.
    p->dwTag = p->dwTag2 = PCL5PDEV_TAG;
    p->rdm.dmPublic.dmPrintQuality = 600;
    p->rdm.dmPublic.dmYResolution = 600;
    p->rdm.dmPublic.dmOrientation = DMORIENT_PORTRAIT;
    p->rdm.sPagesPerSheet = 1;
    p->rdm.sHalftoneMode = 1;
    p->rdm.rcR2 = RECTL{0, 0, 5100, 6600};            // device pixels: the page
    p->rdm.rcR3 = RECTL{0, 0, 5100, 6600};            // and the sheet
    p->rdm.rcR1Zoomed2 = RECTL{0, 0, 21590, 27940};   // 0.01 mm
    p->cxDevice = 5100;
    p->cyDevice = 6600;
    p->lScale = 10000;
    p->lDensity = 0;
    p->pbHTTableB = HTMatrixForMode(1);
    HTGrayPatterns(1, p->abGrayPatterns);
    p->pbHTTableA = &p->abGrayPatterns[0][0];
    p->pRasterState = rs.get();
    p->pStretch = si.get();
    p->pRasConv = rc.get();
    rc->pbMatrix = p->pbHTTableB;
    PCLINFO& g = p->gl2;
    // The mode switches and setsolidcolor reach the device record through this back pointer.
    g.pdev = p;
    g.cyRender = 6600;
    // -1 matches no real setting, so the first command of each kind is written and not skipped as
    // already set.
    g.sSrcTransparency = g.sPatTransparency = g.sLogicalOp = -1;
    g.sMCMode = g.sMCRop = g.sTR = -1;
    InitPatternCache(&g);
    // Last, so that a test starts with empty output. As the string is shared, building a second
    // Device also discards what the first one wrote.
    Clear();
}

// The body runs before the members are destroyed, so the record is still alive here.
Device::~Device() { InitPatternCache(&pdev->gl2); }

}  // namespace brushtest

// Writes without switching language, so callers have to be in the right mode already.
static void Put(const char* fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length it wanted, not what it stored. The cap limits the copy to the
    // 255 characters that are really in the buffer.
    if (n > 0) brushtest::Out().append(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

BOOL bValidatePDEV(const PCL5PDEV* pdev) {
    return pdev && pdev->dwTag == PCL5PDEV_TAG && pdev->dwTag2 == PCL5PDEV_TAG;
}

BOOL WritePrinter(PCL5PDEV*, const void* pv, DWORD cb) {
    brushtest::Out().append(static_cast<const char*>(pv), cb);
    return TRUE;
}

// Writes the switch only when the mode changes, so the output shows exactly where the language
// changed.
BOOL EnterGL2Mode(PCLINFO* pinfo) {
    if (pinfo->pdev->lGL2Mode != 1) {
        Put("\x1b%%1B");
        pinfo->pdev->lGL2Mode = 1;
    }
    return TRUE;
}

BOOL EnterPclMode(PCLINFO* pinfo) {
    if (pinfo->pdev->lGL2Mode != 0) {
        Put("\x1b%%1A");
        pinfo->pdev->lGL2Mode = 0;
    }
    return TRUE;
}

// Takes a va_list because the variadic command writers cannot pass their arguments on to Put.
static void VPut(const char* fmt, va_list ap) {
    char buf[256];
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    if (n > 0) brushtest::Out().append(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

// Despite the name this writes HP-GL/2 text and enters that mode first. ESC_command is its
// counterpart for escape sequences.
BOOL PCL_command(PCLINFO* pinfo, const char* fmt, ...) {
    EnterGL2Mode(pinfo);
    va_list ap;
    va_start(ap, fmt);
    VPut(fmt, ap);
    va_end(ap);
    return TRUE;
}

BOOL ESC_command(PCLINFO* pinfo, const char* fmt, ...) {
    EnterPclMode(pinfo);
    va_list ap;
    va_start(ap, fmt);
    VPut(fmt, ap);
    va_end(ap);
    return TRUE;
}

BOOL FT_command(PCLINFO* pinfo, LONG lType, LONG lOption) {
    if (lType == 1) return PCL_command(pinfo, "FT");
    return PCL_command(pinfo, "FT%d,%d", static_cast<int>(lType), static_cast<int>(lOption));
}

BOOL SV_command(PCLINFO* pinfo, LONG lType, LONG lOption) {
    if (lType == 0) return PCL_command(pinfo, "SV");
    return PCL_command(pinfo, "SV%d,%d", static_cast<int>(lType), static_cast<int>(lOption));
}

// A null rectangle removes the window, and only if one is recorded. rclIW all zero stands for no
// window.
BOOL IW_command(PCLINFO* pinfo, RECTL* prcl) {
    if (!prcl) {
        if (is_rect_empty(&pinfo->rclIW)) return TRUE;
        set_rect_empty(&pinfo->rclIW);
        return PCL_command(pinfo, "IW");
    }
    pinfo->rclIW = *prcl;
    // HP-GL/2 y runs upwards, so bottom comes first: 0,0,20,20 at height 6600 gives
    // IW0,6580,20,6600.
    return PCL_command(pinfo, "IW%d,%d,%d,%d", static_cast<int>(prcl->left), static_cast<int>(pinfo->cyRender - prcl->bottom),
                       static_cast<int>(prcl->right), static_cast<int>(pinfo->cyRender - prcl->top));
}

BOOL setsolidcolor(PCLINFO* pinfo, ULONG rgb, INT iUsage) {
    // Red is in the low byte and blue in the third one, with the same weights as GrayScale.
    const int gray = static_cast<int>(((rgb >> 8 & 0xFF) * 59 + (rgb >> 16 & 0xFF) * 11 + (rgb & 0xFF) * 30) / 100);
    const INT kind = iUsage == USAGE_TEXT ? 2 : iUsage == USAGE_STROKE ? 3 : iUsage == USAGE_FILL ? 1 : iUsage;
    SIZEL sz{8, 8};
    // Darker levels pick later patterns: gray 255 selects index 0 and gray 0 selects index 63.
    SelectPattern(pinfo->pdev, kind, gray, &sz, pinfo->pdev->abGrayPatterns[(255 - gray) / 4]);
    return TRUE;
}

BOOL Pcl_RasterResolutionCmd(PCL5PDEV*, INT iDpi) {
    Put("\x1b*t%dR", iDpi);
    return TRUE;
}
BOOL Pcl_RasterPresentationModeCmd(PCL5PDEV*, INT iMode) {
    Put("\x1b*r%dF", iMode);
    return TRUE;
}
BOOL Pcl_StartRasterGraphicsCmds(PCL5PDEV*, INT cx, INT cy, INT iMode) {
    Put("\x1b*r%ds%dt%dA", cx, cy, iMode);
    return TRUE;
}
BOOL Pcl_CompressionMethodCmd(PCL5PDEV*, INT iMethod) {
    Put("\x1b*b%dM", iMethod);
    return TRUE;
}
// Announces the byte count only. The row data has to follow at once through WritePrinter, or a
// reader would take the next command as data.
BOOL Pcl_TransferByRowCmd(PCL5PDEV*, INT cBytes) {
    Put("\x1b*b%dW", cBytes);
    return TRUE;
}
BOOL Pcl_EndRasterCmd(PCL5PDEV*) {
    Put("\x1b*rB");
    return TRUE;
}
BOOL pcl_CursorPosUniCmd(PCL5PDEV*, LONG x, LONG y, BOOL) {
    Put("\x1b*p%ldx%ldY", static_cast<long>(x), static_cast<long>(y));
    return TRUE;
}

void myMemInit(MEMREC* prec) { *prec = MEMREC{}; }
// The block is zeroed, and a request for 0 bytes still allocates one, so a null result means
// failure.
PVOID myMemAlloc(WORKPOOL*, DWORD cb, MEMREC* prec) {
    prec->pv = std::calloc(cb ? cb : 1, 1);
    prec->cb = cb;
    return prec->pv;
}
void myMemFree(WORKPOOL*, MEMREC* prec) {
    std::free(prec->pv);
    // Cleared so that freeing the same record twice does no harm.
    prec->pv = nullptr;
}
