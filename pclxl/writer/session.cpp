// The frame of the stream: the header line with the library banners, the
// session and data source, the pages, downloaded-font removal and the
// stored streams.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "rx/winbase.h"
#include "xlpiece.h"

namespace {

// Writes the outer frame of a print job around the drawing operators. xl_BeginSession sends the
// header line, opens the session and then the data source; xl_BeginPage opens a page and resets
// the graphics state, xl_FormFeed ends it, and xl_EndSession closes everything in reverse order.
// Device codes for paper, bin and error reporting are translated on the way. Progress lives in the
// XLPDEV: the open-session flag, the page, pattern and font record counters, and the recorded
// graphics state in cgs.
void vFillBanner(BANNERINFO* pbi, const char16_t* pszName, const char16_t* pszVersion) {
    std::memset(pbi, 0, sizeof(*pbi));
    for (size_t i = 0; pszName[i] && i + 1 < std::size(pbi->wszName); ++i) pbi->wszName[i] = pszName[i];
    for (size_t i = 0; pszVersion[i] && i + 1 < std::size(pbi->wszVersion); ++i) pbi->wszVersion[i] = pszVersion[i];
}

// Writes wide text of at most cch characters, up to its first zero, in code page 1252.
BOOL bWriteWide(XLPDEV* pdev, const WCHAR* pwsz, int cch) {
    int n = 0;
    while (n < cch && pwsz[n]) ++n;
    // An empty text counts as success and writes nothing.
    if (n == 0) return TRUE;
    // Code page 1252 needs one byte per character, so the limits in use here, 32 and 10, stay well
    // inside the buffer.
    char ach[64];
    int cb = WideCharToMultiByte(1252, 0, pwsz, n, ach, sizeof(ach), nullptr, nullptr);
    if (cb <= 0) return FALSE;
    return WriteSpool(pdev, ach, static_cast<ULONG>(cb));
}

BOOL bWriteText(XLPDEV* pdev, const char* psz) { return WriteSpool(pdev, psz, static_cast<ULONG>(std::strlen(psz))); }

// Adds ", name=version" to the comment part of the header line. A library that reports nothing is
// skipped without failing the header.
BOOL bWriteBanner(XLPDEV* pdev, BOOL (*pfnInfo)(BANNERINFO*)) {
    BANNERINFO bi;
    if (!pfnInfo(&bi)) return TRUE;
    return bWriteText(pdev, ", ") && bWriteWide(pdev, bi.wszName, 32) && bWriteText(pdev, "=") &&
           bWriteWide(pdev, bi.wszVersion, 10);
}

BYTE bErrorReport(BYTE bSetting) {
    switch (bSetting) {
    case 2: return 1;   // eBackChannel
    case 3: return 2;   // eErrorPage
    case 4: return 3;   // eBackChAndErrPage
    default: return 0;  // eNoReporting
    }
}

struct CODEPAIR {
    SHORT sFrom;
    SHORT sTo;
};

// DEVMODE paper code -> MediaSize.
constexpr CODEPAIR kPapers[] = {
    {1, 0},    // Letter
    {5, 1},    // Legal
    {7, 3},    // Executive
    {8, 5},    // A3
    {9, 2},    // A4
    {11, 16},  // A5
    {12, 10},  // JIS B4
    {13, 11},  // JIS B5
    {17, 4},   // 11x17 (ledger)
    {20, 6},   // Envelope #10
    {27, 9},   // Envelope DL
    {28, 8},   // Envelope C5
    {34, 12},  // Envelope B5
    {37, 7},   // Envelope Monarch
    {43, 14},  // Japanese postcard
    {69, 15},  // double Japanese postcard
    {70, 17},  // A6
    {88, 18},  // JIS B6
};

// DEVMODE bin -> MediaSource.
constexpr CODEPAIR kBins[] = {
    {1, 4},    // upper -> eUpperCassette
    {2, 5},    // lower -> eLowerCassette
    {4, 2},    // manual -> eManualFeed
    {5, 6},    // envelope -> eEnvelopeTray
    {7, 1},    // automatic -> eAutoSelect
    {257, 3},  // first driver bin -> eMultiPurposeTray
    {258, 7},  // second driver bin -> eThirdCassette
};

}  // namespace

BOOL HV_GetLibInfo_HVXLCORE(BANNERINFO* pbi) {
    if (!pbi) return FALSE;
    vFillBanner(pbi, u"QVM PCL-XL Core Library", u"1.44.05b");
    return TRUE;
}

BOOL HV_GetLibInfo_HVFINISH(BANNERINFO* pbi) {
    if (!pbi) return FALSE;
    vFillBanner(pbi, u"QVM Job Finisher Library", u"1.15.x5");
    return TRUE;
}

// Returns -1 for an unknown paper, since 0 is a real result (Letter). BeginPage then falls back to
// a custom size.
SHORT xl_MediaSizeOfPaper(SHORT sPaper) {
    for (const auto& e : kPapers)
        if (e.sFrom == sPaper) return e.sTo;
    return -1;
}

SHORT xl_MediaSourceOfBin(SHORT sBin) {
    for (const auto& e : kBins)
        if (e.sFrom == sBin) return e.sTo;
    return 0;   // eDefaultSource
}

// ---- header and session ---------------------------------------------------------------------

BOOL PxlWriteStreamHeader(XLPDEV* pdev) {
    if (!pdev) return FALSE;
    // The high byte is the major version and the low byte divided by ten the minor one: 0x020A
    // prints as "2;1". The leading ")" announces binary data with the low byte first, matching
    // OpenDataSource.
    WORD w = pdev->rdm.wProtocolClass;
    char ach[64];
    int n = snprintf(ach, sizeof(ach), ") HP-PCL XL;%d;%d;Comment ", w >> 8, (w & 0xFF) / 10);
    if (n <= 0 || !WriteSpool(pdev, ach, static_cast<ULONG>(n))) return FALSE;
    // The notice: its 60-byte field up to the first zero.
    size_t cchNotice = strnlen(pdev->rdm.achText, 60);
    if (cchNotice && !WriteSpool(pdev, pdev->rdm.achText, static_cast<ULONG>(cchNotice))) return FALSE;
    if (!bWriteBanner(pdev, HV_GetLibInfo_HVXLCORE) || !bWriteBanner(pdev, HV_GetLibInfo_HVFINISH)) return FALSE;
    // The end mark contains a zero, which bWriteText would stop at, so it is written with an
    // explicit size.
    static const BYTE abEnd[2] = {0x00, 0x0A};
    return WriteSpool(pdev, abEnd, sizeof(abEnd));
}

BOOL xl_ReadStreamHeader(XLPDEV* pdev) { return PxlWriteStreamHeader(pdev); }

BOOL BeginSession(XLPDEV* pdev, USHORT usUnitsX, USHORT usUnitsY) {
    // The header must come before the first operator. It also refuses a null pdev, which is why
    // rdm can be read below.
    if (!PxlWriteStreamHeader(pdev)) return FALSE;
    return XlPiece()
        .UInt16XY(usUnitsX, usUnitsY, PXLA_UnitsPerMeasure)
        .UByte(0, PXLA_Measure)   // eInch
        .UByte(bErrorReport(pdev->rdm.b480), PXLA_ErrorReport)
        .Byte(PXLO_BeginSession)
        .Send(pdev);
}

BOOL OpenDataSource(XLPDEV* pdev) {
    return XlPiece()
        .UByte(0, PXLA_SourceType)   // eDefaultDataSource
        .UByte(1, PXLA_DataOrg)      // eBinaryLowByteFirst
        .Byte(PXLO_OpenDataSource)
        .Send(pdev);
}

BOOL CloseDataSource(XLPDEV* pdev) { return XlPiece().Byte(PXLO_CloseDataSource).Send(pdev); }
BOOL EndSession(XLPDEV* pdev) { return XlPiece().Byte(PXLO_EndSession).Send(pdev); }

BOOL xl_BeginSession(XLPDEV* pdev) {
    if (!pdev) return FALSE;
    // Marked open before the first byte: a session whose opening was cut
    // short is still closed at the end.
    pdev->bSessionOpen = 1;
    return BeginSession(pdev, pdev->usResX, pdev->usResY) && OpenDataSource(pdev);
}

// Writes nothing when no session is open, so a second call does no harm. The flag and the page
// count are cleared even if a write fails, and the closing is not tried again.
BOOL xl_EndSession(XLPDEV* pdev) {
    if (!pdev) return FALSE;
    BOOL ok = TRUE;
    if (pdev->bSessionOpen) {
        ok = CloseDataSource(pdev) && EndSession(pdev);
        pdev->bSessionOpen = 0;
    }
    pdev->ulPageCount = 0;
    return ok;
}

// ---- pages ------------------------------------------------------------------------------------

BOOL BeginPage(XLPDEV* pdev, const XLPAGEREC* page) {
    if (!pdev || !page) return FALSE;
    XlPiece p;
    // Each group of attributes is sent only if its flag is set; otherwise the printer keeps its
    // own setting.
    if (page->wFlags & XLPF_ORIENTATION) {
        SHORT s = page->sPxlOrientation;
        // With no explicit value, landscape adds 1 and reverse adds 2, so reversed landscape gives
        // 3.
        if (s == -1) s = static_cast<SHORT>((page->sOrientation == 2 ? 1 : 0) + (page->bReverse ? 2 : 0));
        p.UByte(static_cast<BYTE>(s), PXLA_Orientation);
    }
    if (page->wFlags & XLPF_MEDIASIZE) {
        // An explicit media size wins, then the paper table: code 9 (A4) gives 2. If both yield
        // -1, the custom size is sent and must be in tenths of a millimetre, 2100 for 210 mm.
        SHORT s = page->sMediaSize != -1 ? page->sMediaSize : xl_MediaSizeOfPaper(page->sPaper);
        if (s != -1)
            p.UByte(static_cast<BYTE>(s), PXLA_MediaSize);
        else
            p.UByte(2, PXLA_CustomMediaSizeUnits)   // eTenthsOfAMillimeter
                .UInt16XY(page->usCustomWidth, page->usCustomLength, PXLA_CustomMediaSize);
    }
    if (page->wFlags & XLPF_MEDIASOURCE) {
        SHORT s = page->sMediaSource != -1 ? page->sMediaSource : xl_MediaSourceOfBin(page->sBin);
        p.UByte(static_cast<BYTE>(s), PXLA_MediaSource);
    }
    if (page->wFlags & XLPF_DUPLEX) {
        if (page->sDuplex == 2)
            p.UByte(1, PXLA_DuplexPageMode);   // eDuplexVerticalBinding
        else if (page->sDuplex == 3)
            p.UByte(0, PXLA_DuplexPageMode);   // eDuplexHorizontalBinding
        else
            p.UByte(0, PXLA_SimplexPageMode);  // eSimplexFrontSide
    }
    return p.Byte(PXLO_BeginPage).Send(pdev);
}

BOOL SetPageOrigin(XLPDEV* pdev, LONG x, LONG y) {
    return XlPiece()
        .SInt16XY(static_cast<SHORT>(x), static_cast<SHORT>(y), PXLA_PageOrigin)
        .Byte(PXLO_SetPageOrigin)
        .Send(pdev);
}

BOOL SetPageScale(XLPDEV* pdev, float x, float y) {
    return XlPiece().Real32XY(x, y, PXLA_PageScale).Byte(PXLO_SetPageScale).Send(pdev);
}

BOOL EndPage(XLPDEV* pdev, USHORT usCopies) {
    if (!pdev) return FALSE;
    XlPiece p;
    // Without this flag usCopies is ignored and the page ends with no copy count.
    if (pdev->rdm.sEmitFlags & XLPF_COPIES) p.UInt16(usCopies, PXLA_PageCopies);
    return p.Byte(PXLO_EndPage).Send(pdev);
}

BOOL xl_BeginPage(XLPDEV* pdev, const XLPAGEREC* page) {
    if (!pdev || !page) return FALSE;
    BOOL ok = TRUE;
    if (page->bValid)
        ok = BeginPage(pdev, page) && SetPageOrigin(pdev, page->lOriginX, page->lOriginY) &&
             SetPageScale(pdev, 1.0f, 1.0f);
    // CGS_Initialize stands first in the expression so that it runs even when the page could not
    // be opened or was not valid.
    ok = CGS_Initialize(pdev) && ok;
    pdev->usNextPatternId = 0;
    return ok;
}

USHORT xl_PageCopies(const XLPDEV* pdev) {
    const FRONTPDEV* pfp = pdev->pFrontPdev;
    // The page asks for one copy only if a job header writer exists, no form is being made and the
    // front end's header collates. Otherwise dmCopies is used.
    const bool bHeaderQty = pdev->core.cb.pfnWriteJobHeader && pdev->overlay.bMode != 2 && bFrontHeaderCollates(pfp);
    return bHeaderQty ? static_cast<USHORT>(1) : static_cast<USHORT>(pdev->rdm.dmPublic.dmCopies);
}

BOOL xl_FormFeed(XLPDEV* pdev) {
    if (!pdev) return FALSE;
    return EndPage(pdev, xl_PageCopies(pdev));
}

// ---- downloaded fonts and stored streams ------------------------------------------------------

BOOL xl_RemoveFont(XLPDEV* pdev) {
    if (!pdev) return FALSE;
    BOOL ok = TRUE;
    const XLJOBPART& part = pdev->aJob[XLJB_FONTS];
    ULONG cCapacity = part.pb ? part.cb / sizeof(DLFONTREC) : 0;
    // The count is limited to the records that fit in the buffer, and a missing buffer gives 0, so
    // the loop stays inside the memory it has.
    ULONG cRecords = pdev->usFontRecords < cCapacity ? pdev->usFontRecords : cCapacity;
    auto* pRecords = reinterpret_cast<const DLFONTREC*>(part.pb);
    for (ULONG i = 0; i < cRecords && ok; ++i) {
        const DLFONTREC& r = pRecords[i];
        if (!r.lInUse) continue;
        char szFace[DLFONT_FACE_SIZE];
        std::memcpy(szFace, r.szFace, sizeof(szFace));
        // The face field may fill its whole width, so the copy gets a terminator before it is used
        // as a string.
        szFace[sizeof(szFace) - 1] = 0;
        ok = RemoveFont(pdev, szFace, static_cast<SHORT>(r.usIndex));
    }
    // The records are dropped even if a removal failed and ended the loop early.
    pdev->usFontRecords = 0;
    return ok;
}

BOOL xl_BeginStream(XLPDEV* pdev, const char* pszName, USHORT cchName) { return BeginStream(pdev, pszName, cchName); }
BOOL xl_ReadStream(XLPDEV* pdev, ULONG cb) { return ReadStream(pdev, cb); }
BOOL xl_EndStream(XLPDEV* pdev) { return EndStream(pdev); }

BOOL xl_ExecStream(XLPDEV* pdev, const char* pszName, USHORT cchName) {
    XlPiece name;
    // The name is tested before PushGS, because a refusal after it would leave the saved state
    // without its PopGS. The piece itself is not sent; ExecStream builds its own.
    if (!bAddStreamName(name, pszName, cchName)) return FALSE;
    return PushGS(pdev) && ExecStream(pdev, pszName, cchName) && PopGS(pdev);
}

BOOL xl_ExecStreamPlaced(XLPDEV* pdev, const char* pszName, USHORT cchName, LONG x, LONG y, float fScale,
                         LONG cxClip, LONG cyClip, LONG lMargin) {
    XlPiece name;
    if (!bAddStreamName(name, pszName, cchName)) return FALSE;
    const bool clip = cxClip > 0 && cyClip > 0;
    // The margin is held between 0 and 16384, so its negative fits a SHORT, and the far edges stop
    // at 32767. A clip width of 5000 with margin 100 runs from -100 to 5100; a width of 40000 ends
    // at 32767.
    const LONG m = lMargin > 0 ? (lMargin < 0x4000 ? lMargin : 0x4000) : 0;
    const auto edge = [](LONG v) { return static_cast<SHORT>(v < 0x7FFF ? v : 0x7FFF); };
    // Origin and scale come before the clip, so the rectangle is measured in the placed stream's
    // own units. PopGS undoes all three.
    return PushGS(pdev) && SetPageOrigin(pdev, x, y) && SetPageScale(pdev, fScale, fScale) &&
           (!clip || SetClipRectangle(pdev, static_cast<SHORT>(-m), static_cast<SHORT>(-m), edge(cxClip + m),
                                      edge(cyClip + m))) &&
           ExecStream(pdev, pszName, cchName) && PopGS(pdev);
}

BOOL xl_RemoveStream(XLPDEV* pdev, const char* pszName, USHORT cchName) {
    if (!pdev) return FALSE;
    // For protocol classes below 2.0 nothing is written and the call still succeeds.
    if (pdev->rdm.wProtocolClass < XL_PROTOCOL_2_0) return TRUE;
    return RemoveStream(pdev, pszName, cchName);
}

// ---- graphics-state reset at page start -------------------------------------------------------

BOOL CGS_Initialize(XLPDEV* pdev) {
    if (!pdev) return FALSE;
    // Most of these values are only recorded; the colour space and clip mode are also sent to the
    // printer at the end.
    CGSSTATE& c = pdev->cgs;
    c.bRop3 = 252;
    c.bFillMode = 0;
    c.usPenWidth = 1;
    c.bLineCap = 1;
    c.bLineJoin = 1;
    c.usMiterLimit = 10;
    c.cDash = 0;
    bool bColor = pdev->rdm.dmPublic.dmColor == 2;
    c.dwSpace = bColor ? CSP_RGB : CSP_GRAY;
    c.dwBits = 24;
    c.cEntries = 0;
    c.ulBrushKind = CGSK_SOLID;
    c.ulBrushColor = 0;
    c.ulPenKind = CGSK_SOLID;
    c.ulPenColor = 0;
    c.usSourceTx = 1;
    c.usPaintTx = 1;
    c.ulClipKind = CGSC_PAGE;
    c.ulClipUniq = 0;
    c.szFontName[0] = 0;
    c.dCharSize = 0.0;
    c.usSymbolSet = 0xFFFF;
    c.sFontSuffix = static_cast<SHORT>(0xFFFF);
    c.fShearX = 0.0f;
    c.fShearY = 0.0f;
    c.fBold = 0.0f;
    c.sCharAngle = 0;
    c.bCharSubMode = 0;
    c.bWritingMode = 0;
    c.fScaleX = 1.0f;
    // At 24 bits the null palette is not read. The result is kept in ok so that the clip mode is
    // still sent if this fails.
    BOOL ok = bColor ? SetColorSpace_RGB(pdev, nullptr, 24) : SetColorSpace_Gray(pdev, nullptr, 24);
    return SetClipMode(pdev, 1) && ok;
}
