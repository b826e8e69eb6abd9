// Text output of the PCL 5e renderer (DrvTextOut): resident device fonts,
// fonts substituted through the user's table and downloaded soft fonts,
// printed as PCL text or as HP-GL/2 labels.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <climits>
#include <cstring>
#include <string>

#include "../vector/pcl5vec.h"
#include "rx/winbase.h"
#include "textint.h"


// ---- measures ---------------------------------------------------------------------------------

LONG GetPointSize(PCL5PDEV* pdev, XFORMOBJ* pxo, const IFIMETRICS* pifi) {
    // The em height is sent through the font transform into 28.4 device units, and its length,
    // whatever the rotation, becomes hundredths of a point. At 600 dpi an em of 100 pixels is 1600
    // units: 1600 * 72 / 600 = 192, * 100 / 16 = 1200, that is 12 points. The first division
    // truncates, so sizes move in steps of about 6 hundredths. Failure is -1.
    if (!pxo || !pifi) return -1;
    POINTL in{0, pifi->fwdUnitsPerEm};
    POINTFIX out{0, 0};
    if (!XFORMOBJ_bApplyXform(pxo, XF_LTOFX, 1, &in, &out)) return -1;
    LONG len = iHipot(out.x, out.y);
    // Only a positive print quality is a resolution in dpi; negative values are the DMRES quality
    // names and cannot be divided by.
    LONG res = pdev->rdm.dmPublic.dmPrintQuality;
    if (res <= 0) return -1;
    long long v = (long long)len * 72 / res * 100 / 16;
    return LONG(std::min<long long>(v, 0x7FFFFFFF));
}

namespace {

// ---- helpers ------------------------------------------------------------------------------------

bool Scaled(PCL5PDEV* pdev) { return GetScaling(pdev) != 10000; }

// Scaling counts in 1/10000, so 5000 turns 1200 into 600. The product is formed in 64 bits because
// it can exceed a LONG.
LONG ScaleValue(PCL5PDEV* pdev, LONG v) { return LONG((long long)v * GetScaling(pdev) / 10000); }

// Leaves the point unchanged, yet every path that computes a glyph position passes through it,
// including the off-page test. A conversion added here moves the test and the printed glyphs
// together.
void ScalePoint(PCL5PDEV* pdev, POINTL* p) {
    // The output resolution is the settings image's; glyph positions come in
    // the graphics resolution of the surface, which is the same here.
    (void)pdev;
    (void)p;
}

// Whole degrees, positive counter-clockwise; y is negated because device y grows downwards. A
// matrix with eM11 0 and eM12 -1 gives 90. Callers only compare the result with 0, so a turn of
// less than half a degree counts as upright. Reads xformText, which getrotation must have set for
// this string.
LONG TextAngle(PCL5PDEV* pdev) {
    const XFORML& m = pdev->xformText;
    double x = 10000.0 * m.eM11, y = 10000.0 * m.eM12;
    double deg = std::atan2(-y, x) * 180.0 / 3.14159265358979323846;
    return LONG(std::lround(deg)) % 360;
}

// A single clip rectangle can be given to the printer as an HP-GL/2 input window. That window does
// not cut PCL text, which is why such a clip forces labels.
bool SingleRect(CLIPOBJ* pco) { return pco && pco->iDComplexity == DC_RECT; }

bool LabelForced(PCL5PDEV* pdev, CLIPOBJ* pco) {
    return SingleRect(pco) || GetScaling(pdev) > 10000 || TextAngle(pdev) != 0;
}

// Cursor to a glyph position: PCL cursor or HP-GL/2 pen-up move.
BOOL MoveTo(PCL5PDEV* pdev, POINTL pt, bool label) {
    // The mode is switched before the move is written, because a cursor escape and a pen move are
    // each understood in one mode only.
    if (label) EnterGL2Mode(&pdev->gl2);
    else EnterPclMode(&pdev->gl2);
    return setpclcap(pdev, &pt, 0, label);
}

// Reversed strings run backwards along the same axis. Without any of the placement flags the
// position stays where it is.
void UpdateCharPos(POINTL* p, FLONG flAccel, LONG inc) {
    if (flAccel & SO_REVERSED) inc = -inc;
    if ((flAccel & SO_FLAG_DEFAULT_PLACEMENT) || (flAccel & SO_HORIZONTAL)) p->x += inc;
    else if (flAccel & SO_VERTICAL) p->y += inc;
}

// Whether a glyph of the run lies left of or above the page: the PCL
// cursor cannot reach there (the printer holds it at the page's edge, and
// such glyphs would pile up on the edge), an HP-GL/2 label can, and is cut
// at the edge as the application's page is.
bool GlyphOffThePage(PCL5PDEV* pdev, STROBJ* pstro) {
    POINTL pos{};
    for (ULONG k = 0; k < pstro->cGlyphs; ++k) {
        GLYPHPOS gp{};
        // A string with a fixed increment and no glyph array has a usable position for its first
        // glyph only; the others are counted on from it. With a start at x = 10 and an increment
        // of 50 they lie at 10, 60 and 110. DrawGlyphs follows the same rule, and the two must
        // agree or the test judges other places than those printed.
        if (GetGlyphAt(pstro, k, &gp) && !(pstro->ulCharInc && !pstro->pgp && k > 0)) pos = gp.ptl;
        else UpdateCharPos(&pos, pstro->flAccel, LONG(pstro->ulCharInc));
        POINTL pt = pos;
        ScalePoint(pdev, &pt);
        if (Scaled(pdev)) ScalingPoint(pdev, &pt);
        if (pt.x < 0 || pt.y < 0) return true;
    }
    return false;
}

// Sets the per-string transform state: xformText, from which the angle and the label decisions are
// taken, and alDirection, the widest advance as a device vector in 28.4. It must run before
// SelectFont and OutputText. If the transform cannot be applied, alDirection keeps the zeros of
// the fresh TEXTDATA.
void getrotation(PCL5PDEV* pdev, XFORMOBJ* pxo, const IFIMETRICS* pifi, TEXTDATA* ptd) {
    XFORML m{1, 0, 0, 1, 0, 0};
    if (pxo) XFORMOBJ_iGetFloatObjXform(pxo, &m);
    pdev->xformText = m;
    POINTL in{pifi->fwdMaxCharInc, 0};
    POINTFIX out{0, 0};
    if (pxo && XFORMOBJ_bApplyXform(pxo, XF_LTOFX, 1, &in, &out)) {
        ptd->alDirection[0] = out.x;
        ptd->alDirection[1] = out.y;
    }
}

ULONG GetNumberOfChars(STROBJ* pstro) { return pstro->cGlyphs; }

// ---- substitution -------------------------------------------------------------------------------

const WORD kRefuseAnsi[32] = {0x0080, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                              0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x008E, 0x008F,
                              0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                              0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x009E, 0x0178};
// Differs from kRefuseAnsi in entries 0, 14 and 30, which hold 0x20AC, 0x017D and 0x017E in place
// of 0x0080, 0x008E and 0x009E. A string with U+20AC is thus refused for a symbol font but not for
// an ANSI one.
const WORD kRefuseSymbol[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

BOOL IsSubstitutableCharSetCode(const char* psz, BYTE jCharSet) {
    // The length is bounded first, so all later steps stay within 31 bytes even when the string
    // has no terminator there.
    size_t n = strnlen(psz, 31);
    const char* p = static_cast<const char*>(std::memchr(psz, '(', n));
    if (!p) return TRUE;
    ++p;
    long num = 0;
    bool any = false;
    while (p < psz + n && *p >= '0' && *p <= '9') {
        num = num * 10 + (*p - '0');
        any = true;
        ++p;
    }
    if (!any) return TRUE;
    char letter = p < psz + n ? *p : 0;
    if (num == 579) return jCharSet == SYMBOL_CHARSET;
    // Set 19 with the letter U goes with ANSI fonts only, and 19 with another letter with symbol
    // fonts only, as does 579. Other sets, and strings naming no set, are accepted for either
    // charset.
    if (num == 19) return letter == 'U' ? jCharSet == ANSI_CHARSET : jCharSet == SYMBOL_CHARSET;
    return TRUE;
}

BOOL IsSubstitutableCode(STROBJ* pstro, const IFIMETRICS* pifi) {
    DWORD cp = HVGetCodePage(pstro);
    if (cp != 0 && cp != 42 && cp != 932 && cp != 1252) return FALSE;
    // Text given as glyph indices carries no character codes that a resident font could print.
    if ((pstro->flAccel & SO_GLYPHINDEX_TEXTOUT) || !pstro->pwszOrg) return FALSE;
    const WORD* list = pifi->jWinCharSet == SYMBOL_CHARSET ? kRefuseSymbol : kRefuseAnsi;
    for (ULONG i = 0; i < pstro->cGlyphs; ++i) {
        WORD c = pstro->pwszOrg[i];
        // Codes below 0x80 and from 0xA0 to 0xFF pass without a look at the list. The rest are
        // refused only if listed: U+00E9 passes, U+2022 does not.
        if (!((c & 0xFF00) || (c >= 0x80 && c <= 0x9F))) continue;
        for (int k = 0; k < 32; ++k)
            if (list[k] == c) return FALSE;
    }
    return TRUE;
}

BOOL SearchInternalFont(PCL5PDEV* pdev, FONTOBJ* pfo, const IFIMETRICS* pifi, STROBJ* pstro) {
    // Cleared for each string before any early return; otherwise the substitution of the previous
    // string would still steer SelectFont and the selection command.
    pdev->bSubstActive = FALSE;
    if ((pstro->flAccel & SO_GLYPHINDEX_TEXTOUT) ||
        (pifi->jWinCharSet != ANSI_CHARSET && pifi->jWinCharSet != SYMBOL_CHARSET) ||
        pdev->rdm.dwFontUseFlg == 0 || !pdev->pFontSubst || pdev->cFontSubst <= 0)
        return FALSE;
    char family[33] = {};
    if (pifi->dpwszFamilyName > 0 && ULONG(pifi->dpwszFamilyName) < pifi->cjThis) {
        LPCWSTR w = reinterpret_cast<LPCWSTR>(reinterpret_cast<const BYTE*>(pifi) + pifi->dpwszFamilyName);
        size_t cch = 0;
        while (cch < 32 && (pifi->dpwszFamilyName + (cch + 1) * 2) <= pifi->cjThis && w[cch]) ++cch;
        // The explicit length means no terminator is written. The buffer is zeroed and one byte
        // longer than the 32 that may be filled, so the name always ends.
        WideCharToMultiByte(CP_ACP, 0, w, int(cch), family, 32, nullptr, nullptr);
    }
    for (SHORT i = 0; i < pdev->cFontSubst; ++i) {
        const FONTSUBST& e = pdev->pFontSubst[i];
        if (!e.apsz[0] || std::strncmp(e.apsz[0], family, 32) != 0) continue;
        // Italic adds 1 and bold adds 2, and the table turns the sum into the entry's column: bold
        // alone is 2 and takes slot 2, bold italic is 3 and takes slot 4. Slot 0 holds the family
        // name.
        int style = 0;
        if (pifi->lItalicAngle != 0 || (pfo->flFontType & FO_SIM_ITALIC)) style += 1;
        if (pifi->usWinWeight > 400 || (pfo->flFontType & FO_SIM_BOLD)) style += 2;
        // Entry order: regular, bold, italic, bold-italic.
        static const int kSlot[4] = {1, 3, 2, 4};
        const char* sel = e.apsz[kSlot[style]];
        // The first entry with the family name decides. If its style is empty or does not suit the
        // string, no later entry is tried and the font is handled as if it had no substitute.
        if (!sel || !sel[0]) return FALSE;
        if (!IsSubstitutableCharSetCode(sel, pifi->jWinCharSet) || !IsSubstitutableCode(pstro, pifi)) return FALSE;
        // The '#' marks where the size belongs: SendDevFontSelectCommand sends the text in front
        // of it and then a number with its closing letter, such as 12V.
        snprintf(pdev->achSubstSelect, sizeof pdev->achSubstSelect, "%.31s\033(s#", sel);
        pdev->bSubstActive = TRUE;
        return TRUE;
    }
    return FALSE;
}

namespace {

// ---- selection ---------------------------------------------------------------------------------

BOOL SendFontSelectCommandforLabelPrint(PCL5PDEV* pdev, const char* psz, bool fixed, LONG pitch, LONG size) {
    // Translates a PCL selection string into an HP-GL/2 font definition. The symbol set becomes
    // number * 32 + letter - 64, so 19U gives 19 * 32 + 21 = 629. Style, weight and typeface are
    // cut out of the text and go to attributes 5, 6 and 7; the number is a pitch for fixed spacing
    // and a height otherwise.
    const char* p = std::strchr(psz, '(');
    if (!p) return FALSE;
    long num = std::strtol(p + 1, const_cast<char**>(&p), 10);
    // A missing letter counts as '@', which adds nothing to the symbol set.
    char letter = *p ? *p : '@';
    long symset = num * 32 + (letter - 64);
    // Cuts out the text between two letters and moves p to the closing one, so the fields must be
    // asked for in the order in which they stand. Started too early, the search for 's' would hit
    // the one in "(s". A missing field comes back empty and leaves p in place.
    auto field = [&](char from, char to, char* out, size_t cb) {
        const char* a = std::strchr(p, from);
        if (!a) {
            out[0] = 0;
            return;
        }
        ++a;
        const char* b = std::strchr(a, to);
        size_t n = b ? size_t(b - a) : std::strlen(a);
        n = std::min(n, cb - 1);
        std::memcpy(out, a, n);
        out[n] = 0;
        p = b ? b : a + n;
    };
    char style[16], weight[16], face[16];
    field('p', 's', style, sizeof style);
    field('s', 'b', weight, sizeof weight);
    field('b', 'T', face, sizeof face);
    char num2[32];
    FormatHundredths(num2, sizeof num2, fixed ? pitch : size);
    EnterGL2Mode(&pdev->gl2);
    return TextCmd(pdev, "SB0SD1,%ld,%s%s,5,%s,6,%s,7,%sSS", symset, fixed ? "2,0,3," : "2,1,4,", num2, style,
                   weight, face);
}

BOOL SendDevFontSelectCommand(PCL5PDEV* pdev, const char* pszSel, const IFIMETRICS* pifi, XFORMOBJ* pxo,
                              bool label) {
    LONG size = GetPointSize(pdev, pxo, pifi);
    LONG units = pifi->fwdUnitsPerEm, ave = pifi->fwdAveCharWidth;
    if (Scaled(pdev)) {
        size = ScaleValue(pdev, size);
    }
    bool fixed;
    if (pdev->bSubstActive) {
        // In a substitution string the digit before 'p' gives the spacing: 0p is fixed, 1p
        // proportional. The metrics cannot tell, since they describe the font that is being
        // replaced.
        const char* pp = std::strchr(pszSel, 'p');
        fixed = pp && pp > pszSel && pp[-1] == '0';
    } else {
        fixed = (pifi->jWinPitchAndFamily & 1) != 0;
    }
    LONG pitch = 0;
    if (fixed) {
        // Pitch in hundredths of characters per inch. With 1000 units per em, an average width of
        // 600 and a size of 1200 (12 points): 1000 * 7200 / 600 = 12000, * 100 / 1200 = 1000, or
        // 10 per inch. A size or width that is not positive gives 0 rather than a division by
        // zero.
        pitch = (ave > 0 && size > 0) ? LONG((long long)units * 7200 / ave * 100 / size) : 0;
        // Only one of pitch and height is in force; the other is recorded as -1.
        pdev->devstate.lPitch = pitch;
        pdev->devstate.lHeight = -1;
    } else {
        pdev->devstate.lHeight = size;
        pdev->devstate.lPitch = -1;
    }
    char sel[80];
    snprintf(sel, sizeof sel, "%s", pszSel);
    if (label) return SendFontSelectCommandforLabelPrint(pdev, sel, fixed, pitch, size);
    EnterPclMode(&pdev->gl2);
    const char* hash = std::strchr(sel, '#');
    // The selection goes out unfinished, up to the '#' if there is one. The number and the capital
    // H or V sent next complete the escape sequence, so no other output may come between them.
    TextBytes(pdev, sel, DWORD(hash ? hash - sel : std::strlen(sel)));
    char num[32];
    FormatHundredths(num, sizeof num, fixed ? pitch : size);
    return TextCmd(pdev, "%s%s", num, fixed ? "H" : "V");
}

// Selection string of a resident font record {offset of IFIMETRICS, length
// and offset of the selection string} (three 32-bit words), bounded.
bool ResidentFont(PCL5PDEV* pdev, ULONG iFace, const IFIMETRICS** ppifi, const char** ppsz, DWORD* pcch) {
    // Checks the record before handing out pointers into it. They belong to the resource and stay
    // valid only as long as it does. The result pointers are set on success only.
    if (iFace == 0 || iFace > ULONG(pdev->cResidentFonts) || iFace > PCL5_RESIDENT_FONTS_MAX) return false;
    const FONTRES& r = pdev->aFontRes[iFace - 1];
    const BYTE* pb = static_cast<const BYTE*>(r.pvData);
    if (!pb || r.cbData < 12) return false;
    DWORD offIfi, cbSel, offSel;
    std::memcpy(&offIfi, pb, 4);
    std::memcpy(&cbSel, pb + 4, 4);
    std::memcpy(&offSel, pb + 8, 4);
    // The bounds are tested by subtraction, after the offset is known to fit, so large values
    // cannot wrap round and pass.
    if (offIfi > r.cbData || r.cbData - offIfi < sizeof(IFIMETRICS)) return false;
    // Below 80 because SelectFont copies the string into a zeroed 80-byte buffer and depends on a
    // zero being left at the end.
    if (offSel > r.cbData || cbSel > r.cbData - offSel || cbSel >= 80) return false;
    *ppifi = reinterpret_cast<const IFIMETRICS*>(pb + offIfi);
    *ppsz = reinterpret_cast<const char*>(pb + offSel);
    *pcch = cbSel;
    return true;
}

bool SameFaceName(const WCHAR* a, const WCHAR* b, size_t cchMax) {
    // Folds A to Z only; other letters must match exactly.
    auto fold = [](WCHAR c) { return c >= u'A' && c <= u'Z' ? WCHAR(c - u'A' + u'a') : c; };
    for (size_t i = 0; i < cchMax; ++i) {
        if (fold(a[i]) != fold(b[i])) return false;
        if (a[i] == 0) return true;
    }
    return true;
}

// The resident font (1-based, as a FONTOBJ's iFace) that the TrueType-to-
// device list maps the engine font to by its face name, or 0. Only an
// upright font whose transform keeps its aspect (eM11 equal to eM22) is
// mapped.
ULONG GetDeviceTTNTFM(PCL5PDEV* pdev, const IFIMETRICS* pifi) {
    const auto* pList = static_cast<const TTDEVMAPENTRY*>(pdev->pTTDevMap);
    if (!pList || pdev->cTTDevMap == 0 || !pifi) return 0;
    if (pdev->xformText.eM11 != pdev->xformText.eM22) return 0;
    if (pifi->dpwszFaceName <= 0 || ULONG(pifi->dpwszFaceName) >= pifi->cjThis) return 0;
    const auto* pName = reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(pifi) + pifi->dpwszFaceName);
    // The room left in the metrics limits the copy, so a name without terminator does not lead
    // past the end. At most 79 characters are taken, which keeps the zeroed buffer terminated.
    const size_t cchRoom = (pifi->cjThis - ULONG(pifi->dpwszFaceName)) / sizeof(WCHAR);
    WCHAR name[80] = {};
    for (size_t i = 0; i < 79 && i < cchRoom && pName[i]; ++i) name[i] = pName[i];
    for (ULONG k = 0; k < pdev->cTTDevMap; ++k) {
        const TTDEVMAPENTRY& e = pList[k];
        if (e.szName[0] == 0 || !SameFaceName(e.szName, name, 80)) continue;
        // The list counts resident fonts from 0, iFace from 1; this leaves 0 free to mean not
        // mapped. An entry whose record does not pass ResidentFont gives 0, and the search does
        // not go on.
        const ULONG face = ULONG(e.wResidentIndex) + 1;
        const IFIMETRICS* p = nullptr;
        const char* psz = nullptr;
        DWORD cch = 0;
        return ResidentFont(pdev, face, &p, &psz, &cch) ? face : 0;
    }
    return 0;
}

// Makes the font for the current character active. An engine font with neither mapping nor
// substitute is downloaded and selected by its ID. Any other is selected through its selection
// string, and bDevicePath then tells OutputText to print the string with the printer's own font.
// The mapping found for one character stays in ptd for the rest of the string.
BOOL SelectFont(PCL5PDEV* pdev, FONTOBJ* pfo, STROBJ* pstro, TEXTDATA* ptd, IFIMETRICS* pifi, CLIPOBJ* pco,
                XFORMOBJ* pxo) {
    if (!ptd->bDevicePath && !ptd->bMapped && pdev->rdm.dw236 != 0) {
        if (!pifi) return FALSE;
        const ULONG face = GetDeviceTTNTFM(pdev, pifi);
        ptd->bMapped = face != 0;
        ptd->iMappedFace = face;
    }
    if (!ptd->bDevicePath && !ptd->bMapped && !pdev->bSubstActive) {
        // Font headers, characters and the selection are PCL commands: leave
        // an open HP-GL/2 block first.
        EnterPclMode(&pdev->gl2);
        if (!DownloadFont(pdev, pfo, pstro, ptd, pifi, pco, pxo)) return FALSE;
        pdev->iCurDevFont = pfo->iUniq;
        SetPrimaryFontHeight(pdev, ptd->pFont);
        SendFontSelectByID(pdev, ptd->pFont);
        // -1 equals neither label state, so the next device-font string fails the comparison below
        // and selects its font anew, even when iUniq matches.
        pdev->bCurDevLabel = -1;
        return TRUE;
    }
    const XFORML& m = pdev->xformText;
    // OutputText makes the same decision for device fonts. The two must change together, or the
    // font is selected in one language and the text printed in the other.
    bool label = SingleRect(pco) || GetScaling(pdev) > 10000 || m.eM11 == 0 || m.eM11 != m.eM22 ||
                 TextAngle(pdev) != 0 || GlyphOffThePage(pdev, pstro);
    // Nothing is sent if font, mode and direction are those last set. Because a label selection
    // records -1 as its font, this shortcut normally serves PCL text only.
    if (pfo->iUniq == pdev->iCurDevFont && pdev->bCurDevLabel == LONG(label) &&
        pdev->lLabelRun == ptd->alDirection[0] && pdev->lLabelRise == ptd->alDirection[1]) {
        ptd->bDevicePath = 1;
        return TRUE;
    }
    pdev->iCurDevFont = label ? ULONG(-1) : pfo->iUniq;
    pdev->bCurDevLabel = label;
    char sel[80] = {};
    const IFIMETRICS* pifiSel = pifi;
    if (pdev->bSubstActive) {
        snprintf(sel, sizeof sel, "%s", pdev->achSubstSelect);
    } else {
        const char* psz = nullptr;
        DWORD cch = 0;
        const ULONG face = ptd->bMapped ? ptd->iMappedFace : pfo->iFace;
        if (!ResidentFont(pdev, face, &pifiSel, &psz, &cch)) return FALSE;
        std::memcpy(sel, psz, cch);
    }
    SendDevFontSelectCommand(pdev, sel, pifiSel, pxo, label);
    ptd->bDevicePath = 1;
    return TRUE;
}

// ---- printing -----------------------------------------------------------------------------------

void SetPCLTexture(PCL5PDEV* pdev, BRUSHOBJ* pbo, bool label) {
    // 0xFFFFFFFF marks a brush without a solid colour; the current colour then stays in force.
    if (!pbo || pbo->iSolidColor == 0xFFFFFFFFu) return;
    ULONG c = pbo->iSolidColor;   // 24 bpp surface: blue in the low byte
    // Swaps the first and third byte to put red lowest: 0x112233 becomes 0x332211.
    ULONG rgb = ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16);
    setsolidcolor(&pdev->gl2, rgb, label ? USAGE_FILL : USAGE_TEXT);
}

// Sets the label direction, and remembers it so that the command is sent only on a change.
// SelectFont compares the same two fields.
void SendLabelRotateCommand(PCL5PDEV* pdev, const TEXTDATA* ptd, bool bitmapFont) {
    LONG run = ptd->alDirection[0], rise = ptd->alDirection[1];
    if (bitmapFont) {
        // The direction is fixed to horizontal for bitmap fonts, and it is sent each time.
        // Recording 0,0 makes a following scalable label with a real direction send its own.
        TextCmd(pdev, "DI1,0");
        pdev->lLabelRun = pdev->lLabelRise = 0;
        return;
    }
    if (run == 0 && rise == 0) {
        if (pdev->lLabelRun == 0 && pdev->lLabelRise == 0) return;
        // DI needs a direction other than 0,0, so an unknown one is sent as horizontal; the zeros
        // are still what gets recorded.
        run = 1;
    }
    if (run == pdev->lLabelRun && rise == pdev->lLabelRise) return;
    // The rise is negated because device y grows downwards and HP-GL/2 y upwards.
    TextCmd(pdev, "DI%d,%d", int(run), int(-rise));
    pdev->lLabelRun = ptd->alDirection[0];
    pdev->lLabelRise = ptd->alDirection[1];
}

void SendLabelCharSizeCommand(PCL5PDEV* pdev, const IFIMETRICS* pifi, XFORMOBJ* pxo, const DLFONT* pdl) {
    const XFORML& m = pdev->xformText;
    bool bitmap = pdl && (pdl->flFlags & DLF_BITMAP);
    if (bitmap || (m.eM11 != 0 && m.eM11 == m.eM22)) {
        // SI without values drops any earlier explicit size and leaves the size to the font
        // definition. That suffices for bitmap fonts and for transforms that keep the aspect.
        TextCmd(pdev, "SI");
    } else {
        LONG boxW = pifi->rclFontBox.right - pifi->rclFontBox.left;
        LONG boxH = pifi->rclFontBox.top - pifi->rclFontBox.bottom;
        POINTL in[3] = {{1000, 1000}, {boxW, 0}, {0, boxH}};
        POINTFIX out[3] = {};
        if (!pxo || !XFORMOBJ_bApplyXform(pxo, XF_LTOFX, 3, in, out) || out[0].x == out[0].y || boxW <= 0 ||
            boxH <= 0) {
            TextCmd(pdev, "SI");
        } else {
            long long w = iHipot(out[1].x, out[1].y), h = iHipot(out[2].x, out[2].y);
            long long den = (long long)boxW * 100 / boxH;
            // Width to height of the transformed font box, in percent of the same ratio before the
            // transform. A square box printed 200 wide and 100 high gives 200; 100 means no
            // distortion.
            long long aspect = (h > 0 && den > 0) ? ((w * 100 / h) * 100) / den : 100;
            if (aspect == 100) {
                TextCmd(pdev, "SI");
            } else {
                long long g;
                if (pdl) {
                    // Letter height in hundredths of a centimetre: for 12 points, 1200 * 236 /
                    // 10000 = 28, or 0.28 cm. With an aspect of 200 the width sent is 200 * 28 *
                    // 75 / 10000 = 42, or 0.42 cm.
                    g = (long long)pdl->lHeight * 236 / 10000;
                } else {
                    POINTL e{0, pifi->fwdUnitsPerEm};
                    POINTFIX f{};
                    XFORMOBJ_bApplyXform(pxo, XF_LTOFX, 1, &e, &f);
                    long long em = (long long)iHipot(f.x, f.y) * 72 / std::max<LONG>(1, pdev->rdm.dmPublic.dmPrintQuality) * 100 / 16;
                    if (Scaled(pdev)) em = ScaleValue(pdev, LONG(em));
                    g = em * 236 / 160000;
                }
                char a[32], b[32];
                FormatHundredths(a, sizeof a, LONG(aspect * g * 75 / 10000));
                FormatHundredths(b, sizeof b, LONG(g));
                TextCmd(pdev, "SI%s,%s", a, b);
            }
        }
    }
    if (pdl) TextCmd(pdev, ";FI%dSS", int(PCL5_DL_FONTID_BASE + pdl->ulFontNumber));
}

WORD RemapGDIChar(const DLFONT* pdl, WCHAR wc) {
    // Finds the code under which the character was downloaded to this soft font; 0 means it has
    // none there.
    for (ULONG k = 0; k < pdl->cChars && k < PCL5_DL_CHARS; ++k)
        if (pdl->awUnicode[k] == wc) return pdl->awCode[k];
    return 0;
}

BOOL DrawGlyphs(PCL5PDEV* pdev, STROBJ* pstro, const TEXTDATA* ptd, bool label) {
    // Prints the single glyph that iCurChar names; the loop in pcl_TextOut moves it on. Each glyph
    // gets its own cursor move, so the advance width in the printer does not matter.
    const DLFONT* pdl = ptd->pFont;
    ULONG i = ULONG(pdev->iCurChar);
    GLYPHPOS gp{};
    if (!pdl || !GetGlyphAt(pstro, i, &gp)) return FALSE;
    WCHAR wc = pstro->pwszOrg ? pstro->pwszOrg[i] : WCHAR(gp.hg);
    WORD code = RemapGDIChar(pdl, wc);
    // Code 32 prints nothing, and the next glyph sets its own position, so no gap is lost.
    if (code == 32) return TRUE;
    POINTL pt = gp.ptl;
    if (pstro->ulCharInc && !pstro->pgp && i > 0) {
        GLYPHPOS g0{};
        if (GetGlyphAt(pstro, 0, &g0)) {
            pt = g0.ptl;
            for (ULONG k = 0; k < i; ++k) UpdateCharPos(&pt, pstro->flAccel, LONG(pstro->ulCharInc));
        }
    }
    ScalePoint(pdev, &pt);
    if (Scaled(pdev)) ScalingPoint(pdev, &pt);
    MoveTo(pdev, pt, label);
    BYTE b = BYTE(code);
    if (label) {
        SendLabelRotateCommand(pdev, ptd, (pdl->flFlags & DLF_BITMAP) != 0);
        // 3 (ETX) is the terminator of the LB instruction; without it the commands that follow
        // would be printed as text.
        BYTE lb[4] = {'L', 'B', b, 3};
        return TextBytes(pdev, lb, 4);
    }
    return TextBytes(pdev, &b, 1);
}

// PCL text parsing method for the double-byte code pages (Shift-JIS for 932,
// a lead byte of 0x80 to 0xFF for the others); 0 for single-byte pages.
INT TextParsingFor(DWORD cp) {
    switch (cp) {
    case 932: return 31;
    case 936: case 949: case 950: return 38;
    default: return 0;
    }
}

// One character of a device-font string in the string's code page: one
// byte, or two for a double-byte character; '?' when the page lacks it.
int DeviceCode(DWORD cp, WCHAR w, BYTE out[2]) {
    char mb[2] = {'?', 0};
    // The source length is in bytes: 2 is one WCHAR.
    int n = EngWideCharToMultiByte(UINT(cp), &w, 2, mb, 2);
    if (n != 1 && n != 2) {
        mb[0] = '?';
        n = 1;
    }
    out[0] = BYTE(mb[0]);
    out[1] = BYTE(mb[1]);
    return n;
}

// Every character at its own position. Double-byte characters keep their
// two bytes together: in PCL text under the code page's text parsing method,
// in labels under the 16-bit label mode (every character two bytes, the
// terminator after a null byte); both modes are left again afterwards.
BOOL DrawDeviceFont(PCL5PDEV* pdev, STROBJ* pstro, const TEXTDATA* ptd, bool label) {
    if (!pstro->pwszOrg) return FALSE;
    const DWORD cp = HVGetCodePage(pstro);
    const ULONG n = pstro->cGlyphs;
    // The string is searched before anything is printed, because the two-byte mode has to be on
    // before the first character. A double-byte page with single-byte characters only needs no
    // mode change.
    bool twoByte = false;
    if (TextParsingFor(cp) != 0) {
        for (ULONG k = 0; k < n && !twoByte; ++k) {
            BYTE b[2];
            twoByte = DeviceCode(cp, pstro->pwszOrg[k], b) == 2;
        }
    }
    if (twoByte) {
        if (label) {
            EnterGL2Mode(&pdev->gl2);
            TextCmd(pdev, "LM1;");
        } else {
            EnterPclMode(&pdev->gl2);
            Pcl_TextParsingCmd(pdev, TextParsingFor(cp));
        }
    }
    POINTL pos{};
    for (ULONG k = 0; k < n; ++k) {
        BYTE b[2];
        const int cb = DeviceCode(cp, pstro->pwszOrg[k], b);
        GLYPHPOS gp{};
        if (GetGlyphAt(pstro, k, &gp)) pos = gp.ptl;
        else UpdateCharPos(&pos, pstro->flAccel, LONG(pstro->ulCharInc));
        POINTL pt = pos;
        ScalePoint(pdev, &pt);
        if (Scaled(pdev)) ScalingPoint(pdev, &pt);
        MoveTo(pdev, pt, label);
        if (label) {
            SendLabelRotateCommand(pdev, ptd, false);
            if (twoByte) {
                // In this mode each character takes two bytes, so a single-byte one gets a leading
                // zero: 'A' goes out as 00 41. The terminator is widened likewise to 00 03, which
                // makes six bytes in all.
                BYTE lb[7] = {'L', 'B', cb == 2 ? b[0] : BYTE(0), cb == 2 ? b[1] : b[0], 0, 3};
                TextBytes(pdev, lb, 6);
            } else {
                BYTE lb[4] = {'L', 'B', b[0], 3};
                TextBytes(pdev, lb, 4);
            }
        } else {
            TextBytes(pdev, b, DWORD(cb));
        }
    }
    // Left on, the mode would make the printer join bytes of later single-byte strings into pairs.
    if (twoByte) {
        if (label) {
            TextCmd(pdev, "LM0;");
        } else {
            Pcl_TextParsingCmd(pdev, 0);
        }
    }
    return TRUE;
}

BOOL OutputText(PCL5PDEV* pdev, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, BRUSHOBJ* pboFore, TEXTDATA* ptd,
                IFIMETRICS* pifi, XFORMOBJ* pxo, BOOL* pbDevicePrinted) {
    // Called once per character. With a soft font each call prints one glyph; with a device font
    // the first call prints the whole string and sets pbDevicePrinted, and later calls return at
    // once.
    const XFORML& m = pdev->xformText;
    DLFONT* pdl = ptd->bDevicePath ? nullptr : ptd->pFont;
    bool tt = pdl && (pdl->flFlags & DLF_SCALABLE);
    // A distorting transform forces labels for scalable and device fonts only; a bitmap soft font
    // stays PCL text unless the clip, scaling, angle or page edge demands otherwise.
    bool label = LabelForced(pdev, pco) || ((tt || ptd->bDevicePath) && (m.eM11 == 0 || m.eM11 != m.eM22)) ||
                 GlyphOffThePage(pdev, pstro);
    if (label) EnterGL2Mode(&pdev->gl2);
    SetPCLTexture(pdev, pboFore, label);
    if (label && pdl) {
        char h[32];
        FormatHundredths(h, sizeof h, pdl->lHeight);
        EnterGL2Mode(&pdev->gl2);
        // The label font is described by the same symbol set number, 277, that ttfont_test.cpp
        // expects in a scalable header, and by its height. The FI instruction sent afterwards
        // picks the downloaded font by its ID.
        TextCmd(pdev, "SD1,277,4,%s", h);
        SendLabelCharSizeCommand(pdev, pifi, pxo, pdl);
    }
    (void)pfo;
    if (pdl) return DrawGlyphs(pdev, pstro, ptd, label);
    if (*pbDevicePrinted) return TRUE;
    *pbDevicePrinted = TRUE;
    return DrawDeviceFont(pdev, pstro, ptd, label);
}

bool Meets(const RECTL& a, const RECTL& b) {
    // Right and bottom edges are exclusive: a rectangle ending at x = 100 does not meet one that
    // starts there.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Whether a string the engine draws can mark the area (surface
// coordinates): a glyph's bitmap, the opaque rectangle or an extra one
// meeting it; true when a glyph has no bitmap to tell by.
bool TextReaches(STROBJ* pstro, FONTOBJ* pfo, const RECTL& area, const RECTL* prclExtra, const RECTL* prclOpaque) {
    if (prclOpaque && Meets(*prclOpaque, area)) return true;
    for (int i = 0; prclExtra && i < 64; ++i) {
        const RECTL& r = prclExtra[i];
        // An all-zero rectangle ends the list of extra rectangles.
        if (!r.left && !r.top && !r.right && !r.bottom) break;
        if (Meets(r, area)) return true;
    }
    // Restarts the enumeration so that the check sees the string from its first glyph.
    STROBJ_vEnumStart(pstro);
    BOOL more = TRUE;
    while (more) {
        ULONG c = 0;
        GLYPHPOS* pgp = nullptr;
        more = STROBJ_bEnum(pstro, &c, &pgp);
        if (!pgp) break;
        for (ULONG i = 0; i < c; ++i) {
            HGLYPH hg = pgp[i].hg;
            GLYPHDATA* pgd = nullptr;
            if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&pgd)) != 1 || !pgd ||
                !pgd->gdf.pgb)
                return true;
            const GLYPHBITS* gb = pgd->gdf.pgb;
            // The bitmap's origin is relative to the glyph position, so ink can start left of or
            // above it; comparing positions alone would miss such glyphs at a band's edge.
            const LONG x = pgp[i].ptl.x + gb->ptlOrigin.x, y = pgp[i].ptl.y + gb->ptlOrigin.y;
            if (Meets(RECTL{x, y, x + gb->sizlBitmap.cx, y + gb->sizlBitmap.cy}, area)) return true;
        }
    }
    return false;
}

}  // namespace

BOOL pcl_TextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                 BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
    if (!pso || !pstro || !pfo) return FALSE;
    PCL5PDEV* pdev = PdevOf(pso);
    if (!bValidatePDEV(pdev)) return FALSE;
    pdev->flState |= PDEVF_PAGEMARKED;

    // Raster output with text through the engine.
    if (pdev->rdm.dwRasterTextByEngine != 0 && pdev->rdm.sGraphicsMode == OUTPUT_RASTER) {
        // While an overlay is being created only the first page counts; text of later pages is
        // reported as done.
        if (pdev->rdm.bOverlayMode == OVERLAY_CREATE && pdev->cPages >= 2) return TRUE;
        // A band gets every string that comes near it: one whose ink stays
        // off the band's clip is left out.
        if (pso->sizlBitmap.cy < pdev->cyDevice) {
            RECTL area{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy};
            if (pco && pco->iDComplexity != DC_TRIVIAL) area = pco->rclBounds;
            if (!TextReaches(pstro, pfo, area, prclExtra, prclOpaque)) return TRUE;
        }
        // The colours of the front's mapping (print in black).
        const PAGEMAP m = RasterPageMap(pdev, pso);
        BRUSHOBJ mappedFore, mappedBack;
        pboFore = pboMappedSolid(&m, pboFore, &mappedFore);
        pboOpaque = pboMappedSolid(&m, pboOpaque, &mappedBack);
        // A one-bit page: index 0 black, anything else white. The colour
        // page of a layout at a scale keeps the colours.
        ULONG fore = pboFore ? pboFore->iSolidColor : 0, back = pboOpaque ? pboOpaque->iSolidColor : 0;
        const bool oneBit = pso->iBitmapFormat == BMF_1BPP;
        // The fill colours are changed in place for the engine call and put back afterwards, since
        // a brush may be the caller's own and be used again.
        if (oneBit && pboFore && fore != 0 && fore != 0xFFFFFFFFu) pboFore->iSolidColor = 0xFFFFFF;
        if (oneBit && pboOpaque && back != 0 && back != 0xFFFFFFFFu) pboOpaque->iSolidColor = 0xFFFFFF;
        POINTL zero{0, 0};
        BOOL ok = EngTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque,
                             pptlOrg ? pptlOrg : &zero, mix);
        if (pboFore) pboFore->iSolidColor = fore;
        if (pboOpaque) pboOpaque->iSolidColor = back;
        return ok;
    }
    bool device = (pfo->flFontType & FO_TYPE_DEVICE) != 0;
    if (device && pfo->iFace > ULONG(std::max<SHORT>(0, pdev->cResidentFonts))) return FALSE;
    // Under an enlarging layout, text whose clip falls off the printable page is dropped.
    if (EnlargementReject(pdev, pso, pco)) return TRUE;

    TEXTDATA td{};
    td.flAccel = pstro->flAccel;
    td.iFace = pfo->iFace;
    td.bDevicePath = device ? 1 : 0;
    EnterGL2Mode(&pdev->gl2);
    setmixmode(&pdev->gl2, mix, 0);
    EnterPclMode(&pdev->gl2);
    TextCmd(pdev, "\033*l252O");

    // Opaque background in its own brush.
    if (prclOpaque && pboOpaque && (!pboFore || pboOpaque->iSolidColor != pboFore->iSolidColor)) {
        // Drawn before any glyph, or it would cover the text. An opaque colour equal to the text
        // colour is not painted at all.
        RECTL r = *prclOpaque;
        pattern_copy(pdev, pboOpaque, pco, &r, 0xFFFFFFFF);
    }

    // Input window.
    EnterGL2Mode(&pdev->gl2);
    // A window is needed only if the clip cuts into the string's background box. Otherwise it is
    // reset, so that the window of an earlier string does not cut this one.
    if (pco && pco->iDComplexity == DC_RECT && !(pco->rclBounds.left <= pstro->rclBkGround.left &&
                                                 pco->rclBounds.top <= pstro->rclBkGround.top &&
                                                 pco->rclBounds.right >= pstro->rclBkGround.right &&
                                                 pco->rclBounds.bottom >= pstro->rclBkGround.bottom)) {
        RECTL r = pco->rclBounds;
        if (Scaled(pdev)) ScalingRect(pdev, &r);
        IW_command(&pdev->gl2, &r);
    } else {
        IW_command(&pdev->gl2, nullptr);
    }
    EnterPclMode(&pdev->gl2);
    // Source transparent, pattern opaque for PCL text; the TR command after it sets the
    // transparency for labels. Both are set because each glyph may still go either way.
    TextCmd(pdev, "\033*v0N\033*v1O");
    EnterGL2Mode(&pdev->gl2);
    TR_command(&pdev->gl2, 0);

    IFIMETRICS* pifi = nullptr;
    if (device) {
        const IFIMETRICS* p = nullptr;
        const char* psz = nullptr;
        DWORD cch = 0;
        if (!ResidentFont(pdev, pfo->iFace, &p, &psz, &cch)) return FALSE;
        pifi = const_cast<IFIMETRICS*>(p);
    } else {
        pifi = FONTOBJ_pifi(pfo);
    }
    XFORMOBJ* pxo = FONTOBJ_pxoGetXform(pfo);
    if (!pifi || !pxo) return FALSE;
    // Must come before the first character: font selection and output both read the transform and
    // direction it stores.
    getrotation(pdev, pxo, pifi, &td);

    BOOL bDevicePrinted = FALSE;
    auto one = [&](ULONG i) -> BOOL {
        pdev->iCurChar = LONG(i);
        WCHAR wc = pstro->pwszOrg && i < pstro->cGlyphs ? pstro->pwszOrg[i] : 0;
        // Spaces of a soft font need neither download nor output. With a substitute the skip must
        // not apply: only character 0 is processed then, and it prints the whole string, so a
        // leading space would lose the text.
        if (wc == 0x0020 && !pdev->bSubstActive && !td.bDevicePath) return TRUE;
        if (!SelectFont(pdev, pfo, pstro, &td, pifi, pco, pxo)) return FALSE;
        return OutputText(pdev, pstro, pfo, pco, pboFore, &td, pifi, pxo, &bDevicePrinted);
    };
    // One call is enough for a substituted font, as OutputText prints the complete string in it.
    // For other fonts the loop lets each character be downloaded and placed by itself, and the
    // first failure ends the call.
    if (SearchInternalFont(pdev, pfo, pifi, pstro)) {
        if (!one(0)) return FALSE;
    } else {
        ULONG n = GetNumberOfChars(pstro);
        for (ULONG i = 0; i < n; ++i)
            if (!one(i)) return FALSE;
    }

    // Underline and strike-out rectangles.
    if (prclExtra) {
        for (RECTL* r = prclExtra; r->left || r->top || r->right || r->bottom; ++r) {
            // Scaled as a copy, which leaves the engine's list untouched.
            RECTL rc = *r;
            if (Scaled(pdev)) ScalingRect(pdev, &rc);
            draw_rectangle(pdev, &pdev->gl2, &rc, 1);
        }
    }
    return TRUE;
}
