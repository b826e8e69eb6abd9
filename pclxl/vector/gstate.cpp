// The graphics-state cache: every state operator goes through a setter that
// writes it only when the value differs from the one last sent. The clip is
// cached the same way (page, rectangle, or a path recognised by its clip
// object's id or by a copy of its records).
#include <algorithm>
#include <cstring>

#include "pclxl/xlvector.h"

namespace {

// Percentages that add up to 100, so the weighted sum divided by 100 never exceeds 255. Pure red
// gives 255 x 30 / 100 = 76.
constexpr ULONG kGrayR = 30, kGrayG = 59, kGrayB = 11;

BYTE bGray(ULONG rgb) {
    return static_cast<BYTE>((kGrayR * (rgb & 0xFF) + kGrayG * ((rgb >> 8) & 0xFF) + kGrayB * ((rgb >> 16) & 0xFF)) /
                             100);
}

bool bColorDevice(const XLPDEV* pdev) { return pdev->rdm.dmPublic.dmColor == 2; }

// The value a solid colour is sent as: 0x00BBGGRR on a colour device, a gray
// level on a monochrome one.
ULONG ulSolidValue(XLPDEV* pdev, ULONG color) {
    // The result is what the cache compares and bSendSolid writes. Any colour mapping happens
    // here, once, and must not be repeated on the way out.
    BYTE r = static_cast<BYTE>(color), g = static_cast<BYTE>(color >> 8), b = static_cast<BYTE>(color >> 16);
    if (bColorDevice(pdev)) return pdev->ulColorMapping ? (ColorScale(r, g, b, pdev) & 0xFFFFFF) : (color & 0xFFFFFF);
    return pdev->ulColorMapping ? static_cast<BYTE>(GrayScaleEX(r, g, b, pdev)) : bGray(color);
}

BOOL bSendSolid(XLPDEV* pdev, ULONG value, bool bPen) {
    if (bColorDevice(pdev)) {
        BYTE r = static_cast<BYTE>(value), g = static_cast<BYTE>(value >> 8), b = static_cast<BYTE>(value >> 16);
        // On a colour device red is in the low byte. In the gray case below, the low byte is the
        // whole value.
        return bPen ? SetPenSource_RGB(pdev, r, g, b) : SetBrushSource_RGB(pdev, r, g, b);
    }
    return bPen ? SetPenSource_Gray(pdev, static_cast<BYTE>(value)) : SetBrushSource_Gray(pdev, static_cast<BYTE>(value));
}

// Drops the saved path but leaves pbBuffer alone, because that memory is carried over to the next
// saved path.
void vClearSavedPath(CGSSTATE& c) {
    c.clipPath.pbData = nullptr;
    c.clipPath.cCurves = 0;
    c.clipPath.cPoints = 0;
    c.clipPath.cb = 0;
}

}  // namespace

// ---- simple setters ----------------------------------------------------------------------------

BOOL CGS_SetROP(XLPDEV* pdev, BYTE bRop3) {
    if (!pdev) return FALSE;
    // The pattern for the setters below: an equal value returns TRUE and writes nothing; otherwise
    // the cache takes the new value and the operator's result is returned. An operator written
    // around its setter would leave the cache out of step with the stream.
    if (pdev->cgs.bRop3 == bRop3) return TRUE;
    pdev->cgs.bRop3 = bRop3;
    return SetROP(pdev, bRop3);
}

BOOL CGS_SetFillMode(XLPDEV* pdev, BYTE bMode) {
    if (!pdev) return FALSE;
    if (pdev->cgs.bFillMode == bMode) return TRUE;
    pdev->cgs.bFillMode = bMode;
    return SetFillMode(pdev, bMode);
}

BOOL CGS_SetPenWidth(XLPDEV* pdev, LONG lWidth) {
    if (!pdev) return FALSE;
    // The sign is dropped, zero becomes one and large values stop at 0xFFFF before the compare: -5
    // is sent as 5, 0 as 1, 70000 as 65535.
    if (lWidth < 0) lWidth = -lWidth;
    if (lWidth == 0) lWidth = 1;
    USHORT w = static_cast<USHORT>(std::min<LONG>(lWidth, 0xFFFF));
    if (pdev->cgs.usPenWidth == w) return TRUE;
    pdev->cgs.usPenWidth = w;
    return SetPenWidth(pdev, w);
}

BOOL CGS_SetLineJoin_NT4_2(XLPDEV* pdev, BYTE bJoin) {
    if (!pdev) return FALSE;
    if (pdev->cgs.bLineJoin == bJoin) return TRUE;
    pdev->cgs.bLineJoin = bJoin;
    return SetLineJoin(pdev, bJoin);
}

BOOL CGS_SetLineCap_NT4_2(XLPDEV* pdev, BYTE bCap) {
    if (!pdev) return FALSE;
    if (pdev->cgs.bLineCap == bCap) return TRUE;
    pdev->cgs.bLineCap = bCap;
    return SetLineCap(pdev, bCap);
}

BOOL CGS_SetMiterLimit_NT4(XLPDEV* pdev, LONG lLimit) {
    if (!pdev) return FALSE;
    // Limits below 1 are raised to 1, and the compare sees the clamped value.
    USHORT v = static_cast<USHORT>(std::clamp<LONG>(lLimit, 1, 0xFFFF));
    if (pdev->cgs.usMiterLimit == v) return TRUE;
    pdev->cgs.usMiterLimit = v;
    return SetMiterLimit(pdev, v);
}

BOOL CGS_SetLineDash_NT4(XLPDEV* pdev, const USHORT* pus, ULONG count, ULONG ulOffset) {
    if (!pdev) return FALSE;
    CGSSTATE& c = pdev->cgs;
    if (!pus || count == 0) {
        // A cached count of 0 means solid, and a solid line has no offset to compare.
        if (c.cDash == 0) return TRUE;
        c.cDash = 0;
        return SetLineDash_Solid(pdev);
    }
    // Capped before the compare as well as the copy, so both stay within ausDash and an overlong
    // array still matches its shortened copy.
    count = std::min<ULONG>(count, CGS_DASH_MAX);
    if (c.cDash == count && c.ulDashOffset == ulOffset && std::memcmp(c.ausDash, pus, count * sizeof(USHORT)) == 0)
        return TRUE;
    c.cDash = count;
    c.ulDashOffset = ulOffset;
    std::memcpy(c.ausDash, pus, count * sizeof(USHORT));
    // Sends the cached copy, so stream and cache hold the same entries.
    return SetLineDash(pdev, c.ausDash, static_cast<USHORT>(count), static_cast<USHORT>(ulOffset));
}

BOOL CGS_SetSourceTxMode(XLPDEV* pdev, USHORT usMode) {
    if (!pdev) return FALSE;
    if (pdev->cgs.usSourceTx == usMode) return TRUE;
    pdev->cgs.usSourceTx = usMode;
    return SetSourceTxMode(pdev, usMode);
}

BOOL CGS_SetPaintTxMode(XLPDEV* pdev, USHORT usMode) {
    if (!pdev) return FALSE;
    if (pdev->cgs.usPaintTx == usMode) return TRUE;
    pdev->cgs.usPaintTx = usMode;
    return SetPaintTxMode(pdev, usMode);
}

// ---- colour space -----------------------------------------------------------------------------

BOOL CGS_SetColorSpace_NT4(XLPDEV* pdev, const COLORSP* pcs) {
    if (!pdev || !pcs) return FALSE;
    CGSSTATE& c = pdev->cgs;
    // The number of colours a pixel of this depth can address, 16 for 4 bits. 32 bits is handled
    // apart because shifting a 32-bit value by 32 is undefined.
    ULONG cMax = pcs->dwBits >= 32 ? 0xFFFFFFFFu : (1u << pcs->dwBits);
    // A palette is refused if it is longer than the depth can index, longer than the cache or has
    // no data. Nothing has been changed at that point.
    if (pcs->cEntries != 0 && (pcs->cEntries > cMax || pcs->cEntries > CGS_PALETTE_MAX || !pcs->pulPalette))
        return FALSE;
    // Compares the palette as the caller gave it, before any colour or gray mapping.
    if (c.dwSpace == pcs->dwSpace && c.dwBits == pcs->dwBits && c.cEntries == pcs->cEntries &&
        (pcs->cEntries == 0 || std::memcmp(c.aulPalette, pcs->pulPalette, pcs->cEntries * sizeof(ULONG)) == 0))
        return TRUE;
    c.dwSpace = pcs->dwSpace;
    c.dwBits = pcs->dwBits;
    c.cEntries = pcs->cEntries;
    // Entries past cEntries must be zero, as the unmapped RGB palette below is sent straight from
    // this array.
    std::memset(c.aulPalette, 0, sizeof(c.aulPalette));
    if (pcs->cEntries) std::memcpy(c.aulPalette, pcs->pulPalette, pcs->cEntries * sizeof(ULONG));
    // No palette means direct colour; just the space and the depth are sent.
    if (pcs->cEntries == 0) {
        return pcs->dwSpace == CSP_RGB ? SetColorSpace_RGB(pdev, nullptr, pcs->dwBits)
                                       : SetColorSpace_Gray(pdev, nullptr, pcs->dwBits);
    }
    // The table is built for the full depth, not for cEntries: 20 colours at 8 bits fill up to 256
    // entries, or CGS_PALETTE_MAX if that is less, the rest black.
    ULONG cFull = std::min<ULONG>(cMax, CGS_PALETTE_MAX);
    if (pcs->dwSpace == CSP_RGB) {
        // On a little-endian machine 0x00BBGGRR lies in memory as R, G, B, 0, the same four-byte
        // layout the mapped branch builds by hand.
        if (!pdev->ulColorMapping) return SetColorSpace_RGB(pdev, reinterpret_cast<const BYTE*>(c.aulPalette), pcs->dwBits);
        ULONG aul[CGS_PALETTE_MAX] = {};
        for (ULONG i = 0; i < pcs->cEntries; ++i) {
            ULONG e = c.aulPalette[i];
            aul[i] = ColorScale(static_cast<BYTE>(e), static_cast<BYTE>(e >> 8), static_cast<BYTE>(e >> 16), pdev);
        }
        BYTE ab[CGS_PALETTE_MAX * 4];
        for (ULONG i = 0; i < cFull; ++i) {
            ab[4 * i] = static_cast<BYTE>(aul[i]);
            ab[4 * i + 1] = static_cast<BYTE>(aul[i] >> 8);
            ab[4 * i + 2] = static_cast<BYTE>(aul[i] >> 16);
            ab[4 * i + 3] = 0;
        }
        return SetColorSpace_RGB(pdev, ab, pcs->dwBits);
    }
    // A gray palette has one byte per entry, zero where the caller gave no colour.
    BYTE ab[CGS_PALETTE_MAX] = {};
    for (ULONG i = 0; i < pcs->cEntries; ++i) {
        ULONG e = c.aulPalette[i];
        ab[i] = pdev->ulColorMapping
                    ? static_cast<BYTE>(GrayScaleEX(static_cast<BYTE>(e), static_cast<BYTE>(e >> 8),
                                                    static_cast<BYTE>(e >> 16), pdev))
                    : bGray(e);
    }
    return SetColorSpace_Gray(pdev, ab, pcs->dwBits);
}

ULONG CGS_GetColorSpace_NT4(XLPDEV* pdev, COLORSP* pcs) {
    if (!pdev) return 0;
    if (pcs) {
        pcs->dwSpace = pdev->cgs.dwSpace;
        pcs->dwBits = pdev->cgs.dwBits;
        pcs->cEntries = pdev->cgs.cEntries;
        // Points into the cache and is not a copy, so the next change of colour space overwrites
        // it. To restore a palette later, copy the entries first.
        pcs->pulPalette = pdev->cgs.aulPalette;
    }
    // Size of the palette in bytes, four per entry; 0 for a direct colour space. A null pcs can be
    // passed to ask for the size alone.
    return pdev->cgs.cEntries * 4;
}

// ---- brush and pen sources --------------------------------------------------------------------

BOOL CGS_SetBrushSource_Null_NT4(XLPDEV* pdev) {
    if (!pdev) return FALSE;
    // The kind alone identifies a null source. Pattern id and colour may keep old values, which is
    // harmless because they are compared only together with their own kind.
    if (pdev->cgs.ulBrushKind == CGSK_NULL) return TRUE;
    pdev->cgs.ulBrushKind = CGSK_NULL;
    return SetBrushSource_Null(pdev);
}

BOOL CGS_SetPenSource_Null_NT4(XLPDEV* pdev) {
    if (!pdev) return FALSE;
    if (pdev->cgs.ulPenKind == CGSK_NULL) return TRUE;
    pdev->cgs.ulPenKind = CGSK_NULL;
    return SetPenSource_Null(pdev);
}

BOOL CGS_SetBrushSource_Patt_NT4(XLPDEV* pdev, ULONG ulId) {
    if (!pdev) return FALSE;
    // The id is the whole key, the pattern's contents are not seen. Since ids are page-scoped, a
    // cached id must not survive into a page that hands the same number out again; CGS_Invalidate
    // marks the kind unknown.
    if (pdev->cgs.ulBrushKind == CGSK_PATTERN && pdev->cgs.ulBrushPattern == ulId) return TRUE;
    pdev->cgs.ulBrushKind = CGSK_PATTERN;
    pdev->cgs.ulBrushPattern = ulId;
    return SetBrushSource_Patt(pdev, static_cast<SHORT>(ulId));
}

BOOL CGS_SetPenSource_Patt_NT4(XLPDEV* pdev, ULONG ulId) {
    if (!pdev) return FALSE;
    if (pdev->cgs.ulPenKind == CGSK_PATTERN && pdev->cgs.ulPenPattern == ulId) return TRUE;
    pdev->cgs.ulPenKind = CGSK_PATTERN;
    pdev->cgs.ulPenPattern = ulId;
    return SetPenSource_Patt(pdev, static_cast<SHORT>(ulId));
}

BOOL CGS_SetBrushSource_Solid_NT4(XLPDEV* pdev, ULONG ulColor) {
    if (!pdev) return FALSE;
    // Compares device values, not the requested colours. On a monochrome device without colour
    // mapping, 0x0000FF and 0x4C4C4C both become gray 76, so the second one writes nothing.
    ULONG v = ulSolidValue(pdev, ulColor);
    if (pdev->cgs.ulBrushKind == CGSK_SOLID && pdev->cgs.ulBrushColor == v) return TRUE;
    pdev->cgs.ulBrushKind = CGSK_SOLID;
    pdev->cgs.ulBrushColor = v;
    return bSendSolid(pdev, v, false);
}

BOOL CGS_SetPenSource_Solid_NT4(XLPDEV* pdev, ULONG ulColor) {
    if (!pdev) return FALSE;
    ULONG v = ulSolidValue(pdev, ulColor);
    if (pdev->cgs.ulPenKind == CGSK_SOLID && pdev->cgs.ulPenColor == v) return TRUE;
    pdev->cgs.ulPenKind = CGSK_SOLID;
    pdev->cgs.ulPenColor = v;
    return bSendSolid(pdev, v, true);
}

// ---- font and character attributes -------------------------------------------------------------

BOOL CGS_SetFont(XLPDEV* pdev, const char* pszName, SHORT sSuffix, double dSize, USHORT usSymbolSet) {
    if (!pdev) return FALSE;
    CGSSTATE& c = pdev->cgs;
    // An empty name writes nothing; it makes the cache forget the font. The next real name differs
    // from the empty string, so that font is sure to be sent.
    if (!pszName || !*pszName) {
        c.szFontName[0] = 0;
        c.dCharSize = 0.0;
        c.usSymbolSet = 0xFFFF;
        c.sFontSuffix = static_cast<SHORT>(0xFFFF);
        return TRUE;
    }
    char sz[CGS_FONTNAME_SIZE];
    // The name is cut to the cache's size before the compare. Comparing the full name would make
    // an overlong one look new on every call.
    size_t n = strnlen(pszName, CGS_FONTNAME_SIZE - 1);
    std::memcpy(sz, pszName, n);
    sz[n] = 0;
    if (std::strcmp(sz, c.szFontName) == 0 && c.sFontSuffix == sSuffix && c.dCharSize == dSize &&
        c.usSymbolSet == usSymbolSet)
        return TRUE;
    std::memcpy(c.szFontName, sz, n + 1);
    c.sFontSuffix = sSuffix;
    c.dCharSize = dSize;
    c.usSymbolSet = usSymbolSet;
    return SetFont(pdev, sz, sSuffix, static_cast<float>(dSize), usSymbolSet);
}

namespace {

// After a shear or scale, angle and scale go out again even when unchanged.
bool bResendTransform(const XLPDEV* pdev) { return pdev->cgs.bTransformMark && (pdev->core.bFeatures & 0x40); }

}  // namespace

BOOL CGS_SetCharAngle(XLPDEV* pdev, SHORT sAngle) {
    if (!pdev) return FALSE;
    if (pdev->cgs.sCharAngle == sAngle && !bResendTransform(pdev)) return TRUE;
    pdev->cgs.sCharAngle = sAngle;
    // Cleared as the angle goes out, so repeating the same angle writes nothing until another
    // scale or shear is sent.
    pdev->cgs.bTransformMark = 0;
    return SetCharAngle(pdev, sAngle);
}

BOOL CGS_SetCharScale(XLPDEV* pdev, float x) {
    if (!pdev) return FALSE;
    if (pdev->cgs.fScaleX == x && !bResendTransform(pdev)) return TRUE;
    pdev->cgs.fScaleX = x;
    // Scale sets the mark itself, so with the feature bit on, equal scales are written again until
    // CGS_SetCharAngle clears it.
    pdev->cgs.bTransformMark = 1;
    return SetCharScale(pdev, x);
}

BOOL CGS_SetCharShear(XLPDEV* pdev, float x, float y) {
    if (!pdev) return FALSE;
    // Shear goes by value alone and ignores the mark.
    if (pdev->cgs.fShearX == x && pdev->cgs.fShearY == y) return TRUE;
    pdev->cgs.fShearX = x;
    pdev->cgs.fShearY = y;
    pdev->cgs.bTransformMark = 1;
    return SetCharShear(pdev, x, y);
}

BOOL CGS_SetCharBoldValue(XLPDEV* pdev, float value) {
    if (!pdev) return FALSE;
    if (pdev->cgs.fBold == value) return TRUE;
    pdev->cgs.fBold = value;
    return SetCharBoldValue(pdev, value);
}

BOOL CGS_SetCharSubMode(XLPDEV* pdev, BYTE bMode) {
    if (!pdev) return FALSE;
    if (pdev->cgs.bCharSubMode == bMode) return TRUE;
    pdev->cgs.bCharSubMode = bMode;
    return SetCharSubMode(pdev, &bMode, 1);
}

BOOL CGS_SetCharAttributes(XLPDEV* pdev, BYTE bMode) {
    if (!pdev) return FALSE;
    // Below protocol 2.0 the operator is not written and the cache stays untouched; callers get
    // TRUE and need no check of their own.
    if (pdev->rdm.wProtocolClass < XL_PROTOCOL_2_0) return TRUE;
    if (pdev->cgs.bWritingMode == bMode) return TRUE;
    pdev->cgs.bWritingMode = bMode;
    return SetCharAttributes(pdev, bMode);
}

// ---- reset and invalidation --------------------------------------------------------------------

void CGS_Invalidate(XLPDEV* pdev) {
    if (!pdev) return;
    CGSSTATE& c = pdev->cgs;
    // Puts marker values into the pen, fill, line and source fields so that the next setters write
    // again. ROP, transparency modes, colour space, fonts and clip are not touched here and keep
    // being compared with their old values.
    c.usPenWidth = 0xFFFF;
    c.bFillMode = 0xFF;
    c.bLineCap = 0xFF;
    c.bLineJoin = 0xFF;
    c.usMiterLimit = 0xFFFF;
    // Neither 0 (solid) nor a count capped at CGS_DASH_MAX, so solid and dashed lines are both
    // written again.
    c.cDash = 0xFFFFFFFFu;
    c.ulBrushKind = CGSK_UNKNOWN;
    c.ulPenKind = CGSK_UNKNOWN;
}

BOOL CGS_Reset(XLPDEV* pdev) {
    if (!pdev) return FALSE;
    // 252 is 0xFC, pattern or source. Because all of this goes through the cache, a state that
    // already has its default writes nothing; to force the line, fill and source settings out,
    // CGS_Invalidate has to come first.
    BOOL ok = CGS_SetROP(pdev, 252);
    ok = CGS_SetFillMode(pdev, 0) && ok;
    ok = CGS_SetPenWidth(pdev, 1) && ok;
    ok = CGS_SetLineJoin_NT4_2(pdev, 1) && ok;
    ok = CGS_SetLineCap_NT4_2(pdev, 1) && ok;
    ok = CGS_SetMiterLimit_NT4(pdev, 10) && ok;
    ok = CGS_SetLineDash_NT4(pdev, nullptr, 0, 0) && ok;
    // Must precede the two solid sources, which are sent as direct colours and not as palette
    // indices.
    ok = xl_HandleXlate(pdev, nullptr, 24) && ok;
    ok = CGS_SetBrushSource_Solid_NT4(pdev, 0) && ok;
    ok = CGS_SetPenSource_Solid_NT4(pdev, 0) && ok;
    ok = CGS_SetSourceTxMode(pdev, 1) && ok;
    ok = CGS_SetPaintTxMode(pdev, 1) && ok;
    // CGS_SetClipToPage_NC writes without asking, so the cached clip is checked here.
    if (!CGS_CheckClipState_NT4_4(pdev, CGSC_PAGE, nullptr, nullptr)) ok = CGS_SetClipToPage_NC(pdev) && ok;
    // The empty name forgets the cached font and writes nothing.
    ok = CGS_SetFont(pdev, "", 0, 0.0, 0) && ok;
    ok = CGS_SetCharAngle(pdev, 0) && ok;
    ok = CGS_SetCharShear(pdev, 0.0f, 0.0f) && ok;
    ok = CGS_SetCharBoldValue(pdev, 0.0f) && ok;
    ok = CGS_SetCharScale(pdev, 1.0f) && ok;
    ok = CGS_SetCharSubMode(pdev, 0) && ok;
    ok = CGS_SetCharAttributes(pdev, 0) && ok;
    return ok;
}

// ---- clip ------------------------------------------------------------------------------------

BOOL CGS_SetClipToPage_NC(XLPDEV* pdev) {
    if (!pdev) return FALSE;
    CGSSTATE& c = pdev->cgs;
    // The cache is not consulted: the operator goes out each time, and callers do the comparing.
    c.ulClipKind = CGSC_PAGE;
    c.ulClipUniq = 0;
    std::memset(c.alClipRect, 0, sizeof(c.alClipRect));
    vClearSavedPath(c);
    return SetClipToPage(pdev);
}

BOOL CGS_SetClipRectangle_NC_4(XLPDEV* pdev, const RECTL* prcl, ULONG ulUniq) {
    if (!pdev || !prcl) return FALSE;
    CGSSTATE& c = pdev->cgs;
    c.ulClipKind = CGSC_RECT;
    c.ulClipUniq = ulUniq;
    // Stored as given, before scale and origin are applied; PhD_SetClipRectangle transforms it on
    // the way out. CGS_CheckClipState_NT4_4 thus compares untransformed rectangles.
    c.alClipRect[0] = prcl->left;
    c.alClipRect[1] = prcl->top;
    c.alClipRect[2] = prcl->right;
    c.alClipRect[3] = prcl->bottom;
    vClearSavedPath(c);
    return PhD_SetClipRectangle(pdev, prcl);
}

BOOL CGS_SetClipReplace_NC_4(XLPDEV* pdev, ULONG ulKind, const CLIPPATHSAVE* pSave, ULONG ulUniq) {
    if (!pdev) return FALSE;
    CGSSTATE& c = pdev->cgs;
    c.ulClipKind = ulKind;
    c.ulClipUniq = ulUniq;
    std::memset(c.alClipRect, 0, sizeof(c.alClipRect));
    if (ulKind == CGSC_PATH && pSave) {
        // The structure copy would replace the buffer pointer too. If the new record brings none,
        // the old one is kept for later use.
        BYTE* pbBuffer = c.clipPath.pbBuffer;
        c.clipPath = *pSave;
        if (!c.clipPath.pbBuffer) c.clipPath.pbBuffer = pbBuffer;
    } else {
        vClearSavedPath(c);
    }
    // Turns the current path into the clip, so the path must have been written before this call;
    // xl_HandleClip does that through xl_HandlePath.
    return SetClipReplace(pdev, 1);
}

BOOL CGS_CheckClipState_NT4_4(XLPDEV* pdev, ULONG ulKind, const RECTL* prcl, PATHOBJ* ppo) {
    if (!pdev) return FALSE;
    const CGSSTATE& c = pdev->cgs;
    switch (ulKind) {
    case CGSC_PAGE:
        return c.ulClipKind == CGSC_PAGE;
    case CGSC_RECT:
        return prcl && c.ulClipKind == CGSC_RECT && c.alClipRect[0] == prcl->left && c.alClipRect[1] == prcl->top &&
               c.alClipRect[2] == prcl->right && c.alClipRect[3] == prcl->bottom;
    case CGSC_PATH: {
        const CLIPPATHSAVE& s = c.clipPath;
        // A path can be recognised only if a copy of its records was saved. The curve count is a
        // cheap test before the enumeration.
        if (c.ulClipKind != CGSC_PATH || !s.pbData || !ppo || s.cCurves != ppo->cCurves) return FALSE;
        ULONG cb = 0, cPoints = 0;
        PATHOBJ_vEnumStart(ppo);
        BOOL bMore;
        do {
            PATHDATA pd{};
            bMore = PATHOBJ_bEnum(ppo, &pd);
            if (pd.count && !pd.pptfx) return FALSE;
            // A saved record is flags and count, 4 bytes each, then 8 bytes per point, so 3 points
            // take 32 bytes. The sum is formed in 64 bits so that a huge count cannot wrap, and is
            // checked against the saved size before anything is read.
            ULONGLONG cbNew = static_cast<ULONGLONG>(cb) + 8 + 8ull * pd.count;
            if (cbNew > XL_CLIPCOPY_MAX || cbNew > s.cb) return FALSE;
            ULONG fl, n;
            // Copied out bytewise, so the saved data needs no particular alignment.
            std::memcpy(&fl, s.pbData + cb, 4);
            std::memcpy(&n, s.pbData + cb + 4, 4);
            if (fl != pd.flags || n != pd.count) return FALSE;
            if (pd.count && std::memcmp(s.pbData + cb + 8, pd.pptfx, 8ull * pd.count) != 0) return FALSE;
            cb = static_cast<ULONG>(cbNew);
            cPoints += pd.count;
        } while (bMore);
        // Both totals must match, or a path that is merely the beginning of the saved one would be
        // taken for it.
        return cb == s.cb && cPoints == s.cPoints;
    }
    default:
        return FALSE;
    }
}

BOOL CheckiUniqState_NT4(XLPDEV* pdev, ULONG ulComplexity, ULONG ulUniq) {
    if (!pdev) return FALSE;
    const CGSSTATE& c = pdev->cgs;
    // The DC_ code is compared directly with the cached clip kind, so the two sets of constants
    // have to agree in value.
    if (c.ulClipKind != ulComplexity) return FALSE;
    if (c.ulClipUniq != (ulComplexity == 0 ? 0 : ulUniq)) return FALSE;
    // An iUniq of 0 means GDI gives the clip no identity to cache, so it never counts as a match
    // except for the trivial clip.
    return ulComplexity == 0 || ulUniq != 0;
}

namespace {

BOOL bClipToPage(XLPDEV* pdev) {
    return pdev->cgs.ulClipKind == CGSC_PAGE ? TRUE : CGS_SetClipToPage_NC(pdev);
}

}  // namespace

BOOL xl_HandleClip(XLPDEV* pdev, CLIPOBJ* pco, RECTL* prclBound) {
    if (!pdev) return FALSE;
    // No clip object is treated like a trivial one: the whole page.
    ULONG complexity = pco ? pco->iDComplexity : DC_TRIVIAL;
    switch (complexity) {
    case DC_TRIVIAL:
        return bClipToPage(pdev);
    case DC_RECT: {
        const RECTL& c = pco->rclBounds;
        // When the caller passes the bounds of its drawing, the clip is applied by shrinking that
        // rectangle, and the printer keeps the page clip. Bounds of 0,0,100,100 under a clip of
        // 50,20,200,80 become 50,20,100,80.
        if (prclBound) {
            RECTL& b = *prclBound;
            bool bInside = c.left < b.left && c.top < b.top && b.right < c.right && b.bottom < c.bottom;
            if (!bInside) {
                RECTL r{std::max(b.left, c.left), std::max(b.top, c.top), std::min(b.right, c.right),
                        std::min(b.bottom, c.bottom)};
                // Nothing left to draw is reported as an all-zero rectangle, not as a failure; the
                // caller has to test for it.
                if (r.left >= r.right || r.top >= r.bottom) r = RECTL{0, 0, 0, 0};
                b = r;
            }
            return bClipToPage(pdev);
        }
        // Compared by coordinates, so a new clip object with the same rectangle writes nothing.
        if (CGS_CheckClipState_NT4_4(pdev, CGSC_RECT, &c, nullptr)) return TRUE;
        return CGS_SetClipRectangle_NC_4(pdev, &c, pco->iUniq);
    }
    case DC_COMPLEX: {
        // The cheapest test comes first: with a known id the engine need not build the path at
        // all.
        if (CheckiUniqState_NT4(pdev, DC_COMPLEX, pco->iUniq)) return TRUE;
        PATHOBJ* ppo = CLIPOBJ_ppoGetPath(pco);
        if (!ppo) return FALSE;
        CLIPPATHSAVE save{};
        if (pco->iUniq) {
            // A new id can still carry the same outline. Adopting the id lets the next call
            // succeed at the test above, without fetching the path.
            if (CGS_CheckClipState_NT4_4(pdev, CGSC_PATH, nullptr, ppo)) {
                EngDeletePath(ppo);
                pdev->cgs.ulClipUniq = pco->iUniq;
                return TRUE;
            }
            // The records are copied into a job buffer that must hold the largest copy allowed. If
            // it is missing or too small, save has no buffer to offer. An object without an id
            // skips this too.
            const XLJOBPART& part = pdev->aJob[XLJB_CLIPPATH];
            if (part.pb && part.cb >= XL_CLIPCOPY_MAX) save.pbBuffer = part.pb;
        }
        BOOL bSegments = FALSE;
        BOOL ok = xl_HandlePath(pdev, ppo, &save, &bSegments);
        // CLIPOBJ_ppoGetPath hands ownership to the driver, so the path is deleted before any of
        // the returns below, just as in the match case above.
        EngDeletePath(ppo);
        if (!ok) return FALSE;
        if (!bSegments) return bClipToPage(pdev);
        // By now xl_HandlePath has written the path and filled save, so this call makes it the
        // clip and records it with its id.
        return CGS_SetClipReplace_NC_4(pdev, CGSC_PATH, &save, pco->iUniq);
    }
    default:
        return FALSE;
    }
}
