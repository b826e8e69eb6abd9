// Text output: how a font reaches the printer (device font, resident font
// substituted for a TrueType face, downloaded outlines or bitmaps), the
// character size and attributes, and the run itself (cursor, spacing,
// codes, bold overstrike).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "pclxl/xlrender.h"
#include "pclxl/xltext.h"
#include "pclxl/xlvector.h"

namespace {

constexpr float kItalicShear = 0.309017f;
constexpr float kBoldValue = 0.01f;
constexpr BYTE kHangeulCharset = 129;
constexpr BYTE kShiftJisCharset = 128;
// "ＪＳ平成明朝体W3" in code page 932.
constexpr BYTE kJsHeiseiMincho[] = {0x82, 0x69, 0x82, 0x72, 0x95, 0xBD, 0x90, 0xAC,
                                    0x96, 0xBE, 0x92, 0xA9, 0x91, 0xCC, 0x57, 0x33, 0};

// The name lies at a byte offset from the start of the metrics. An offset that is zero, negative
// or past cjThis gives null, which FaceName turns into an empty name.
const WCHAR* Family(const IFIMETRICS* pifi) {
    if (!pifi || pifi->dpwszFamilyName <= 0 || static_cast<ULONG>(pifi->dpwszFamilyName) >= pifi->cjThis) return nullptr;
    return reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(pifi) + pifi->dpwszFamilyName);
}

// The family name in the ANSI code page, at most 31 bytes.
void FaceName(const IFIMETRICS* pifi, char out[DLFONT_FACE_SIZE]) {
    std::memset(out, 0, DLFONT_FACE_SIZE);
    const WCHAR* pw = Family(pifi);
    if (!pw) return;
    ULONG cch = 0;
    // Bounds the search for the terminator to the metrics block: with cjThis 200 and the name at
    // 180, at most 10 characters are read even if no zero follows.
    const ULONG maxCch = (pifi->cjThis - static_cast<ULONG>(pifi->dpwszFamilyName)) / sizeof(WCHAR);
    while (cch < maxCch && pw[cch]) ++cch;
    ULONG got = 0;
    EngUnicodeToMultiByteN(out, DLFONT_FACE_SIZE - 1, &got, const_cast<PWSTR>(pw), cch * sizeof(WCHAR));
    out[std::min<ULONG>(got, DLFONT_FACE_SIZE - 1)] = 0;
}

// Both attributes are set on every call, with 0 for the one not wanted, so that a simulation from
// an earlier run does not carry over.
BOOL SetSimulation(XLPDEV* p, bool italic, bool bold) {
    return CGS_SetCharShear(p, italic ? kItalicShear : 0.0f, 0.0f) && CGS_SetCharBoldValue(p, bold ? kBoldValue : 0.0f);
}

// The result of XlCharTransform is not needed here: it resets cx before anything can fail, so a
// null or failing transform still leaves initialised values to send.
BOOL SetTransformAttrs(XLPDEV* p, XFORMOBJ* pxo) {
    XLCHARXFORM cx;
    XlCharTransform(pxo, &cx);
    return CGS_SetCharScale(p, cx.fScale) && CGS_SetCharAngle(p, cx.sAngle);
}

// Last resort of xl_HandleFont, for any face that goes neither as a device or resident font nor as
// outlines. Finds a record, downloads the run's glyphs into it and selects the font.
BOOL BitmapFont(XLPDEV* p, STROBJ* pstro, FONTOBJ* pfo, const char* face, double size, TEXTFONTINFO* pinfo) {
    const ULONG n = static_cast<ULONG>(pinfo->gp.size());
    const USHORT idx = SearchCachedId(p, pfo->iUniq, face, n, XLFK_BITMAP);
    ULONG cap = 0;
    DLFONTREC* recs = XlFontRecords(p, &cap);
    if (idx == DLFONT_NOINDEX || !recs) return FALSE;
    // A record with less room than the run has glyphs is removed before the download, which then
    // goes on with the same index.
    if (QueryGlyphSpace(&recs[idx]) < n) XlRemoveFontRecord(p, &recs[idx]);
    pinfo->leftOut.clear();
    if (!SelectBitmapFont(p, pfo, pstro, pinfo->gp, idx, &pinfo->leftOut)) return FALSE;
    pinfo->iKind = XLFK_BITMAP;
    // Shear, bold, scale and angle go back to neutral, or those of an earlier outline run would
    // also apply to the bitmaps. Simulated bold is added by the overstrike in xl_HandleText
    // instead.
    return CGS_SetFont(p, face, static_cast<SHORT>(idx), size, 0) && CGS_SetCharShear(p, 0.0f, 0.0f) &&
           CGS_SetCharBoldValue(p, 0.0f) && CGS_SetCharScale(p, 1.0f) && CGS_SetCharAngle(p, 0);
}

}  // namespace

// Decides between outlines and bitmaps for a face that is to be downloaded. The order of the tests
// matters: "MS Outlook" is accepted before the TrueType test, so the option forces outlines
// whatever the font type, though not when bFontForm differs from 1.
BOOL XlOutlineChosen(const XLPDEV* p, FLONG flFontType, BYTE bCharSet, const char* face) {
    if (p->rdm.bFontForm != 1) return FALSE;
    const BYTE opt = p->core.bTextOptions;
    if ((opt & XLTO_OUTLOOKOUTLINES) && std::strcmp(face, "MS Outlook") == 0) return TRUE;
    if ((opt & XLTO_ICONICBITMAPS) && std::strcmp(face, "WP IconicSymbolsA") == 0) return FALSE;
    if (std::strcmp(face, reinterpret_cast<const char*>(kJsHeiseiMincho)) == 0) return FALSE;
    if (!(flFontType & FO_TYPE_TRUETYPE)) return FALSE;
    // Vertical faces (leading '@') and Hangeul faces go as bitmaps even when they are TrueType.
    return face[0] != '@' && bCharSet != kHangeulCharset;
}

// Counts the glyphs of the run, not strings. Without a ready array it has to walk the whole
// enumeration, so a caller that wants the glyphs afterwards must restart it.
ULONG GetNumberOfStrings(STROBJ* pstro) {
    if (!pstro) return 0;
    if (pstro->pgp) return pstro->cGlyphs;
    ULONG n = 0;
    STROBJ_vEnumStart(pstro);
    BOOL more;
    do {
        ULONG c = 0;
        GLYPHPOS* pgp = nullptr;
        more = STROBJ_bEnum(pstro, &c, &pgp);
        if (!pgp) break;
        n += c;
    } while (more);
    return n;
}

// Gathers the run into one array, whether the engine supplies it whole or in batches. An empty run
// or one above XL_TEXT_MAX fails, and the font call fails with it.
BOOL XlCopyGlyphPos(STROBJ* pstro, std::vector<GLYPHPOS>* pgp) {
    pgp->clear();
    if (!pstro) return FALSE;
    const ULONG n = GetNumberOfStrings(pstro);
    if (n == 0 || n > XL_TEXT_MAX) return FALSE;
    if (pstro->pgp) {
        pgp->assign(pstro->pgp, pstro->pgp + n);
        return TRUE;
    }
    pgp->reserve(n);
    // GetNumberOfStrings has used up the enumeration, so it starts again here.
    STROBJ_vEnumStart(pstro);
    BOOL more;
    do {
        ULONG c = 0;
        GLYPHPOS* p = nullptr;
        more = STROBJ_bEnum(pstro, &c, &p);
        if (!p) break;
        for (ULONG i = 0; i < c && pgp->size() < n; ++i) pgp->push_back(p[i]);
    } while (more);
    // Fewer glyphs than counted means the run is incomplete, and it is refused rather than printed
    // in part.
    return pgp->size() == n;
}

// The em height in hundredths of a point, or -1 when it can't be found. The em is sent through the
// transform as a vector and its length taken, so rotation does not change the size.
LONG GetPointSize(FONTOBJ* pfo, const IFIMETRICS* pifi, LONG res) {
    XFORMOBJ* pxo = pfo ? FONTOBJ_pxoGetXform(pfo) : nullptr;
    if (!pxo || !pifi || res <= 0) return -1;
    POINTL in{0, pifi->fwdUnitsPerEm};
    POINTFIX out{0, 0};
    if (!XFORMOBJ_bApplyXform(pxo, XF_LTOFX, 1, &in, &out)) return -1;
    const LONG h = iHipot(out.x, out.y);
    // h is in sixteenths of a pixel. An em of 100 pixels at 600 dpi gives 1600 * 72 / 600 = 192,
    // then 192 * 100 / 16 = 1200, that is 12 points. The 64-bit product keeps large sizes from
    // overflowing.
    return static_cast<LONG>(static_cast<LONGLONG>(h) * 72 / res * 100 / 16);
}

// Hundredths of a point to device units, with lPageScale 10000 as full size: 1200 at 600 dpi gives
// 100, and 50 when the scale is 5000.
double XlCharSize(const XLPDEV* p, LONG lPointSize) {
    const double res = p->rdm.dmPublic.dmPrintQuality;
    return static_cast<double>(lPointSize) * static_cast<double>(p->lPageScale) * res * (1.0 / 72000000.0);
}

// Splits the font's transform into a baseline angle and a ratio of width to height. The height
// itself is left to GetPointSize, so only the stretch relative to it is reported.
BOOL XlCharTransform(XFORMOBJ* pxo, XLCHARXFORM* pcx) {
    *pcx = XLCHARXFORM{};
    if (!pxo) return FALSE;
    // The angle of the baseline on the page, counterclockwise.
    POINTL base{10000, 0};
    POINTFIX fx{0, 0};
    // The angle comes in tenths of a degree and is rounded to whole degrees: 899 becomes 90, and
    // 3596 becomes 360, which the remainder turns into 0.
    if (XFORMOBJ_bApplyXform(pxo, XF_LTOFX, 1, &base, &fx))
        pcx->sAngle = static_cast<SHORT>(((grad_to_theta10(fx.x / 16, fx.y / 16) + 5) / 10) % 360);
    // Long vectors keep the ratio precise in integer coordinates: lengths of 15000 and 10000 give
    // a scale of 1.5.
    POINTL v[2] = {{10000, 0}, {0, 10000}};
    POINTL o[2] = {};
    if (!XFORMOBJ_bApplyXform(pxo, XF_LTOL, 2, v, o)) return FALSE;
    const LONG w = iHipot(o[0].x, o[0].y);
    LONG h = iHipot(o[1].x, o[1].y);
    // Mirroring is looked for only while both axes stay in their own direction; a rotated font
    // keeps a positive scale. The test of o[1].y keeps the division away from zero.
    if (o[0].y == 0 && o[1].x == 0 && o[1].y != 0 && o[0].x / o[1].y < 0) {
        pcx->bMirrored = TRUE;
        h = -h;
    }
    // A mirrored font goes as a negative character scale, which turns the
    // glyphs over their vertical axis; its baseline points against the
    // glyphs' own advance, so the angle turns half round with it: a font
    // mirrored left to right prints at 0 degrees with the scale -1.
    if (pcx->bMirrored) pcx->sAngle = static_cast<SHORT>((pcx->sAngle + 180) % 360);
    pcx->fScale = h ? static_cast<float>(static_cast<double>(w) / static_cast<double>(h)) : 1.0f;
    return TRUE;
}

// Chooses how the font reaches the printer, in the order device font, resident substitute,
// outlines, bitmaps, and selects it with its size and attributes. The choice in iKind tells
// xl_HandleText how to form the codes, so it must run first with the same pinfo.
BOOL xl_HandleFont(XLPDEV* p, STROBJ* pstro, FONTOBJ* pfo, TEXTFONTINFO* pinfo) {
    // Clears what an earlier run may have left in a reused record. leftOut is not among these:
    // BitmapFont clears it, and only bitmap runs read it.
    pinfo->lSubstituted = 0;
    pinfo->pszResident = nullptr;
    pinfo->usSymbolSet = 0;
    pinfo->bCharSet = 0;
    pinfo->iKind = 0;
    pinfo->ids.clear();
    if (!XlCopyGlyphPos(pstro, &pinfo->gp)) return FALSE;
    const LONG res = p->rdm.dmPublic.dmPrintQuality;
    XFORMOBJ* pxo = FONTOBJ_pxoGetXform(pfo);
    if (pfo->flFontType & FO_TYPE_DEVICE) {
        auto* table = static_cast<HVFMTABLE*>(p->pDevFonts);
        IFIMETRICS* pifi = HVFM_getIFIMETRICS(table, pfo->iFace);
        const char* name = HVFM_getInternalName(table, pfo->iFace);
        if (!pifi || !pxo || !name) return FALSE;
        LONG ss = HVFM_getPCLSymbolSet(table, pfo->iFace);
        if (ss == 0) ss = HVFM_getPCLSymbolSetFromNTFM(table, pfo->iFace);
        pinfo->iKind = XLFK_DEVICE;
        XLCHARXFORM cx;
        XlCharTransform(pxo, &cx);
        // Device and resident fonts are selected with the index -1, as they have no download
        // record.
        return SetSimulation(p, pfo->flFontType & FO_SIM_ITALIC, pfo->flFontType & FO_SIM_BOLD) &&
               CGS_SetFont(p, name, -1, XlCharSize(p, GetPointSize(pfo, pifi, res)), static_cast<USHORT>(ss)) &&
               CGS_SetCharAngle(p, cx.sAngle) && CGS_SetCharScale(p, cx.fScale);
    }
    IFIMETRICS* pifi = FONTOBJ_pifi(pfo);
    if (!pifi || !pxo) return FALSE;
    char face[DLFONT_FACE_SIZE];
    FaceName(pifi, face);
    const double size = XlCharSize(p, GetPointSize(pfo, pifi, res));
    // A resident font named by the substitution table.
    if (p->rdm.bFontUseFlg && p->pSubst && p->cSubst) {
        BOOL italicSim = FALSE, boldSim = FALSE;
        const char* name = SubstituteFontName(pifi, face, pifi->usWinWeight, (pifi->lItalicAngle & 0xFF) != 0,
                                              static_cast<const XLFONTSUBST*>(p->pSubst), p->cSubst,
                                              p->core.bSubstMode, &pinfo->usSymbolSet, &pinfo->bCharSet, &italicSim,
                                              &boldSim);
        // Both a table entry and a run whose characters can be substituted are needed; otherwise
        // the face is downloaded. The symbol set and character set may be filled in by then, but
        // they are read only for substituted runs.
        if (name && IsSubstitutableCode(pstro, pifi, &p->core)) {
            pinfo->lSubstituted = 1;
            pinfo->pszResident = name;
            pinfo->iKind = XLFK_SUBSTITUTED;
            char resident[CGS_FONTNAME_SIZE] = {};
            // A vertical face keeps its '@' before the resident name, which is then cut to 15
            // characters. The zeroed buffer supplies the terminator.
            if (face[0] == '@') {
                resident[0] = '@';
                std::strncpy(resident + 1, name, 15);
            } else {
                std::strncpy(resident, name, CGS_FONTNAME_SIZE - 1);
            }
            return SetSimulation(p, (pfo->flFontType & FO_SIM_ITALIC) || italicSim,
                                 (pfo->flFontType & FO_SIM_BOLD) || boldSim) &&
                   CGS_SetFont(p, resident, -1, size, pinfo->usSymbolSet) && SetTransformAttrs(p, pxo);
        }
    }
    bool outline = XlOutlineChosen(p, pfo->flFontType, pifi->jWinCharSet, face);
#if defined(RX_NT4_KERNEL)
    // Symbol-font codes (U+F0xx) never go as TrueType in the kernel build,
    // unless "MS Outlook" is forced to outlines.
    const bool outlook = (p->core.bTextOptions & XLTO_OUTLOOKOUTLINES) && std::strcmp(face, "MS Outlook") == 0;
    if (outline && !outlook && XlRunHasSymbolCode(pstro)) outline = false;
#endif
    if (outline) {
        // Outlines when the font and every glyph of the run can be read;
        // otherwise the font goes as bitmaps.
        if (XlOpenOutlineFont(pfo, &pinfo->outline) && XlRunGlyphIds(&pinfo->outline, pstro, pinfo->gp, &pinfo->ids)) {
            // Outlines are cached under iTTUniq, which realisations of one TrueType font share,
            // since they serve every size. Bitmaps fit a single realisation and are cached under
            // iUniq.
            const USHORT idx =
                SearchCachedId(p, static_cast<ULONG>(pfo->iTTUniq), face, pinfo->gp.size(), XLFK_OUTLINE);
            // SelectOutlinedFont checks every glyph before it writes, so an unreadable one still
            // leaves the way open to bitmaps.
            if (idx != DLFONT_NOINDEX &&
                SelectOutlinedFont(p, FONTOBJ_cGetAllGlyphHandles(pfo, nullptr), &pinfo->outline, pinfo->ids, idx)) {
                pinfo->iKind = XLFK_OUTLINE;
                return CGS_SetFont(p, face, static_cast<SHORT>(idx), size, 0) &&
                       SetSimulation(p, pfo->flFontType & FO_SIM_ITALIC, pfo->flFontType & FO_SIM_BOLD) &&
                       SetTransformAttrs(p, pxo);
            }
        }
        pinfo->ids.clear();
    }
    return BitmapFont(p, pstro, pfo, face, size, pinfo);
}

// Sends the run with the font that xl_HandleFont selected. A run that can't be placed within 16
// bits returns TRUE with nothing written: it counts as handled.
BOOL xl_HandleText(XLPDEV* p, STROBJ* pstro, FONTOBJ* pfo, TEXTFONTINFO* pinfo) {
    const std::vector<GLYPHPOS>& gp = pinfo->gp;
    ULONG n = static_cast<ULONG>(gp.size());
    if (n == 0 || n > XL_TEXT_MAX) return FALSE;
    // Positions on the sheet; a run that leaves the 16-bit range is off every page.
    std::vector<SHORT> xs(n, 0), ys(n, 0);
    for (ULONG i = 0; i < n; ++i) {
        const LONGLONG x = XlTransform(p, gp[i].ptl.x, 0), y = XlTransform(p, gp[i].ptl.y, 1);
        if (x < -32768 || x > 32767 || y < -32768 || y > 32767) return TRUE;
        xs[i] = static_cast<SHORT>(x);
        ys[i] = static_cast<SHORT>(y);
    }
    std::vector<SHORT> dx(n, 0), dy(n, 0);
    const LONG inc = static_cast<LONG>(pstro->ulCharInc);
    // The last glyph keeps an advance of 0, since no glyph follows it.
    for (ULONG i = 0; i + 1 < n; ++i) {
        LONGLONG ax, ay;
        if (inc) {
            LONG a = (pstro->flAccel & SO_REVERSED) ? -inc : inc;
            LONG ix = 0, iy = 0;
            if (pstro->flAccel & (SO_FLAG_DEFAULT_PLACEMENT | SO_HORIZONTAL)) ix = a;
            else if (pstro->flAccel & SO_VERTICAL) iy = a;
            ax = XlScaleLength(p, ix);
            ay = XlScaleLength(p, iy);
        } else {
            // Each position is scaled before subtracting, so the advances add up to the scaled
            // distance from first to last glyph and rounding errors do not pile up along the run.
            ax = XlScaleLength(p, gp[i + 1].ptl.x) - XlScaleLength(p, gp[i].ptl.x);
            ay = XlScaleLength(p, gp[i + 1].ptl.y) - XlScaleLength(p, gp[i].ptl.y);
        }
        if (ax < -32768 || ax > 32767 || ay < -32768 || ay > 32767) return TRUE;
        dx[i] = static_cast<SHORT>(ax);
        dy[i] = static_cast<SHORT>(ay);
    }
    // The codes.
    std::vector<USHORT> codes(n, 0);
    switch (pinfo->iKind) {
    case XLFK_OUTLINE:
        // The later loops index the codes up to n, so a list of another length can't be used.
        if (pinfo->ids.size() != n) return FALSE;
        codes = pinfo->ids;
        break;
    case XLFK_DEVICE:
        for (ULONG i = 0; i < n; ++i) codes[i] = static_cast<USHORT>(gp[i].hg);
        break;
    case XLFK_SUBSTITUTED: {
        if (!pstro->pwszOrg) return FALSE;
        DWORD cp = XlRunCodePage(pstro, pinfo->bCharSet);
        // For character set 0 the option overrides the run's own code page with 1252, but only in
        // substitution mode 1.
        if ((p->core.bTextFlags & XLTF_ANSI1252) && p->core.bSubstMode == 1 && pinfo->bCharSet == 0) cp = 1252;
        const bool swap = (p->core.bTextOptions & XLTO_SWAPDBCS) != 0;
        for (ULONG i = 0; i < n; ++i) {
            WCHAR w = pstro->pwszOrg[i];
            char mb[4] = {};
            const INT k = EngWideCharToMultiByte(cp, &w, sizeof(WCHAR), mb, sizeof(mb));
            const BYTE lead = static_cast<BYTE>(mb[0]), trail = static_cast<BYTE>(mb[1]);
            // Only Shift-JIS pairs go out as two bytes. The character U+3042 converts to 82 A0 and
            // is sent as 0x82A0 with the swap option, 0xA082 without. Any other character keeps
            // its first byte, or becomes '?' if it can't be converted.
            if (k >= 2 && cp == 932 && pinfo->bCharSet == kShiftJisCharset && HVIsAnsiLeadByte(cp, lead))
                codes[i] = swap ? static_cast<USHORT>(lead << 8 | trail) : static_cast<USHORT>(lead | trail << 8);
            else
                codes[i] = k >= 1 ? lead : static_cast<USHORT>('?');
        }
        break;
    }
    case XLFK_BITMAP:
        // These codes are compared with leftOut below, so they must follow the same numbering as
        // the bitmap download.
        for (ULONG i = 0; i < n; ++i) codes[i] = static_cast<USHORT>(pstro->pwszOrg ? pstro->pwszOrg[i] : gp[i].hg);
        break;
    default:
        return FALSE;
    }
    if (pinfo->iKind == XLFK_BITMAP && !pinfo->leftOut.empty()) {
        // Glyphs the download had to leave out are left out of the run too
        // (no code goes out without its data); the next glyph starts where
        // it would have.
        std::vector<ULONG> keep;
        for (ULONG i = 0; i < n; ++i)
            if (std::find(pinfo->leftOut.begin(), pinfo->leftOut.end(), codes[i]) == pinfo->leftOut.end())
                keep.push_back(i);
        // With every glyph left out there is nothing to print, which is not an error.
        if (keep.empty()) return TRUE;
        std::vector<SHORT> kdx(keep.size(), 0), kdy(keep.size(), 0);
        std::vector<USHORT> kcodes(keep.size(), 0);
        for (size_t j = 0; j < keep.size(); ++j) {
            // Each kept glyph takes over the advances of the dropped ones after it. With advances
            // 10, 20, 30, 0 and the second glyph dropped, the new ones are 30, 30, 0. The last
            // kept glyph counts only its own.
            const ULONG end = j + 1 < keep.size() ? keep[j + 1] : keep[j] + 1;
            LONG sx = 0, sy = 0;
            for (ULONG t = keep[j]; t < end; ++t) {
                sx += dx[t];
                sy += dy[t];
            }
            if (sx < -32768 || sx > 32767 || sy < -32768 || sy > 32767) return TRUE;
            kdx[j] = static_cast<SHORT>(sx);
            kdy[j] = static_cast<SHORT>(sy);
            kcodes[j] = codes[keep[j]];
        }
        // The cursor is set from element 0 alone, so it has to move to the first glyph kept.
        xs[0] = xs[keep[0]];
        ys[0] = ys[keep[0]];
        dx = std::move(kdx);
        dy = std::move(kdy);
        codes = std::move(kcodes);
        // The count must shrink with the arrays, or the writes below would read past their ends.
        n = static_cast<ULONG>(keep.size());
    }
    const bool anyX = std::any_of(dx.begin(), dx.end(), [](SHORT v) { return v != 0; });
    const bool anyY = std::any_of(dy.begin(), dy.end(), [](SHORT v) { return v != 0; });
    // The one-byte form needs fewer than 256 glyphs and each code below 256; a single code of
    // 0x100 sends the whole run as two-byte codes.
    const bool single = n < 256 && std::all_of(codes.begin(), codes.end(), [](USHORT c) { return c < 256; });
    std::vector<BYTE> bytes;
    if (single) {
        bytes.resize(n);
        for (ULONG i = 0; i < n; ++i) bytes[i] = static_cast<BYTE>(codes[i]);
    }
    // Writes the whole run once, shifted by an offset. The cursor is set anew each time, so the
    // overstrikes do not depend on where the previous pass ended.
    auto write = [&](LONG ox, LONG oy) {
        if (!SetCursor(p, static_cast<SHORT>(std::clamp<LONG>(xs[0] + ox, -32768, 32767)),
                       static_cast<SHORT>(std::clamp<LONG>(ys[0] + oy, -32768, 32767))))
            return FALSE;
        if (single)
            return SinglebyteText(p, bytes.data(), static_cast<USHORT>(n), (anyX || anyY) ? dx.data() : nullptr,
                                  anyY ? dy.data() : nullptr);
        return DoublebyteText(p, codes.data(), static_cast<USHORT>(n), dx.data(), anyY ? dy.data() : nullptr);
    };
    BOOL ok = write(0, 0);
    // Bold overstrike of bitmap fonts.
    const BYTE d = p->core.bBoldDivisor;
    if (ok && pinfo->iKind == XLFK_BITMAP && (pfo->flFontType & FO_SIM_BOLD) && d) {
        // The offset grows with the character size: 100 with a divisor of 40 gives 2, while a size
        // below the divisor gives 0 and no overstrike. A divisor of 0 turns it off.
        const LONG o = std::abs(static_cast<LONG>(p->cgs.dCharSize) / d);
        if (o > 0) {
            ok = write(o, 0) && write(0, o) && write(o, o);
            // Larger offsets also need copies along the four edges of the square, every 3 units,
            // to close the gaps between its corners. An offset of 10 adds k = 3, 6 and 9, so 12
            // copies besides the three corners.
            for (LONG k = 3; ok && k < o; k += 3) ok = write(k, 0) && write(0, k) && write(k, o) && write(o, k);
        }
    }
    return ok;
}

// Draws one rectangle, or with bList an array that must end with an all-zero rectangle, as no
// count is passed. A null device or pointer counts as success.
BOOL xl_HandleTextRectangle(XLPDEV* p, const RECTL* prcl, BOOL bList, BOOL bPathOnly) {
    if (!p || !prcl) return TRUE;
    BOOL ok = TRUE;
    for (;; ++prcl) {
        if (bList && prcl->left == 0 && prcl->top == 0 && prcl->right == 0 && prcl->bottom == 0) break;
        // The drawing call stands before "&& ok" so that the remaining rectangles are still drawn
        // after one fails, while the failure is kept for the result.
        ok = (bPathOnly ? PhD_RectanglePath(p, prcl) : PhD_Rectangle(p, prcl)) && ok;
        if (!bList) break;
    }
    return ok;
}
