// Resident fonts for TrueType faces: the substitution table of escape
// 0x7FFFFFEA, the choice of the resident name by weight and slant, and the
// test whether a run can be printed with a resident font at all.
#include <cstring>
#include <vector>

#include "pclxl/xlrender.h"
#include "pclxl/xltext.h"
#include "renderfw/renderfw.h"
#include "rx/winbase.h"
#include "pclxl/xlruntime.h"

// Decides whether a text run can be printed with a resident font and, from a substitution table,
// which resident name stands in for a TrueType face. IsSubstitutableCode judges the characters,
// taking the code page from XlRunCodePage and testing conversions through Convert and the two
// refusal lists. SubstituteFontName judges the face, returning the resident name together with the
// symbol set, the charset and the styles still to be simulated. Neither calls the other, and the
// code keeps no state between calls. The assertion pins a table entry to five pointers and four
// bytes of small fields, padded to 48 bytes with 64-bit pointers.
static_assert(sizeof(XLFONTSUBST) == 5 * sizeof(void*) + 4 + (sizeof(void*) == 8 ? 4 : 0));

namespace {

constexpr BYTE kAnsiCharset = 0;
constexpr BYTE kSymbolCharset = 2;
constexpr BYTE kShiftJisCharset = 128;

// Characters of code page 1252's range 0x80-0x9F, refused in symbol fonts.
constexpr WCHAR kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                   0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
// Characters resident fonts lack.
constexpr WCHAR kRefused[16] = {0x0080, 0x0081, 0x0192, 0x02C6, 0x0160, 0x0152, 0x008D, 0x008E,
                                0x008F, 0x0090, 0x02DC, 0x0161, 0x0153, 0x009D, 0x009E, 0x0178};

template <size_t N>
bool Listed(const WCHAR (&list)[N], WCHAR w) {
    for (WCHAR c : list)
        if (c == w) return true;
    return false;
}

// One character converted to the code page: its bytes (1 or 2), 0 when it cannot be.
int Convert(DWORD cp, WCHAR w, BYTE out[2]) {
    char mb[4] = {};
    // The engine call takes its lengths in bytes, hence sizeof(WCHAR) for one character.
    const INT n = EngWideCharToMultiByte(cp, &w, sizeof(WCHAR), mb, sizeof(mb));
    // out stays unwritten here, so callers must test the result before reading the bytes.
    if (n <= 0) return 0;
    out[0] = static_cast<BYTE>(mb[0]);
    out[1] = n > 1 ? static_cast<BYTE>(mb[1]) : 0;
    return n > 1 ? 2 : 1;
}

}  // namespace

LONG sub_computePCLSymbolSet(const char* psz) {
    if (!psz) return 0;
    LONG v = 0;
    while (*psz >= '0' && *psz <= '9') {
        if (v < 0x1000000) v = v * 10 + (*psz - '0');
        ++psz;
    }
    // The number goes above five bits that hold the letter's place in the alphabet: "19U" gives 19
    // * 32 + 21 = 629.
    return v * 32 + (static_cast<BYTE>(*psz) - 64);
}

#if defined(RX_NT4_KERNEL)
// The kernel's lead bytes are code page 932's, from a fixed table.
BOOL HVIsAnsiLeadByte(DWORD, BYTE b) { return HVIsAnsiLeadByte(b); }
#else
BOOL HVIsAnsiLeadByte(DWORD cp, BYTE b) { return IsDBCSLeadByteEx(cp, b); }
#endif

BOOL XlSymbolCode(WCHAR w) { return (w >> 8) == 0xF0; }

BOOL XlRunHasSymbolCode(STROBJ* pstro) {
    if (!pstro || !pstro->pwszOrg) return FALSE;
    for (ULONG i = 0; i < pstro->cGlyphs; ++i)
        if (XlSymbolCode(pstro->pwszOrg[i])) return TRUE;
    return FALSE;
}

DWORD XlRunCodePage(STROBJ* pstro, BYTE bCharSet) {
    // The first character alone decides for 42, the symbol code page, and it does so before the
    // charset is looked at.
    if (pstro && pstro->pwszOrg && pstro->cGlyphs && XlSymbolCode(pstro->pwszOrg[0])) return 42;
#if defined(RX_NT4_KERNEL)
    (void)bCharSet;   // the kernel build asks the string (or the system) for symbol fonts too
#else
    if (bCharSet == kSymbolCharset) return 1252;
#endif
    return HVGetCodePage(pstro);
}

const char* SubstituteFontName(const IFIMETRICS* pifi, const char* pszFace, USHORT usWeight, BOOL bItalic,
                               const XLFONTSUBST* pTable, ULONG cTable, BYTE, USHORT* pusSymbolSet, BYTE* pbCharSet,
                               BOOL* pbItalicSim, BOOL* pbBoldSim) {
    // Outputs are cleared before any exit, so a caller that gets nullptr also reads zeros and
    // FALSE.
    if (pusSymbolSet) *pusSymbolSet = 0;
    if (pbCharSet) *pbCharSet = 0;
    if (pbItalicSim) *pbItalicSim = FALSE;
    if (pbBoldSim) *pbBoldSim = FALSE;
    if (!pifi || !pszFace || !pTable) return nullptr;
    // Vertical variants of Japanese faces carry a leading '@', which is dropped before the names
    // are compared.
    if (pszFace[0] == '@' && pifi->jWinCharSet == kShiftJisCharset) ++pszFace;
    const XLFONTSUBST* e = nullptr;
    for (ULONG i = 0; i < cTable && !e; ++i)
        if (pTable[i].pszTrueType && std::strcmp(pTable[i].pszTrueType, pszFace) == 0) e = &pTable[i];
    // The search stops at the first entry with this face name; if its charset differs, later
    // entries of the same name are not tried.
    if (!e || e->bCharSet != pifi->jWinCharSet) return nullptr;
    const char* regular = e->apszResident[0];
    if (!regular || !*regular) return nullptr;
    // A style name that is missing, empty or equal to the regular one counts as no separate
    // resident face, so the style must be simulated.
    auto same = [&](const char* s) { return !s || !*s || std::strcmp(s, regular) == 0; };
    const bool noItalicSim = e->bSimMask & 1, noBoldSim = e->bSimMask & 2;
    const char* name = regular;
    bool italicSim = false, boldSim = false;
    // Weight 500 still counts as regular. Bold italic without its own name falls back to the
    // regular face with both simulations, even if a separate bold or italic name exists; the mask
    // bits can suppress either simulation.
    if (usWeight > 500 && bItalic) {
        if (!same(e->apszResident[3])) name = e->apszResident[3];
        else {
            italicSim = !noItalicSim;
            boldSim = !noBoldSim;
        }
    } else if (usWeight > 500) {
        if (!same(e->apszResident[1])) name = e->apszResident[1];
        else boldSim = !noBoldSim;
    } else if (bItalic) {
        if (!same(e->apszResident[2])) name = e->apszResident[2];
        else italicSim = !noItalicSim;
    }
    if (pbItalicSim) *pbItalicSim = italicSim;
    if (pbBoldSim) *pbBoldSim = boldSim;
    if (pusSymbolSet) *pusSymbolSet = e->usSymbolSet;
    if (pbCharSet) *pbCharSet = e->bCharSet;
    return name;
}

BOOL IsSubstitutableCode(STROBJ* pstro, const IFIMETRICS* pifi, const XLCORESTATE* pcs) {
    if (!pstro || !pifi || !pcs) return FALSE;
    // Glyph indices carry no character codes to check.
    if ((pstro->flAccel & SO_GLYPHINDEX_TEXTOUT) || !pstro->pwszOrg) return FALSE;
    const ULONG n = pstro->cGlyphs;
#if defined(RX_NT4_KERNEL)
    // Symbol-font codes never go to a resident font.
    if (XlRunHasSymbolCode(pstro)) return FALSE;
#endif
    for (ULONG i = 0; i < n; ++i)
        if (pstro->pwszOrg[i] < 0x20) return FALSE;
    const BYTE cs = pifi->jWinCharSet;
    DWORD cp = XlRunCodePage(pstro, cs);
    // The flag overrides the run's code page for ANSI fonts, so this must come before the branches
    // on cp.
    if ((pcs->bTextFlags & XLTF_ANSI1252) && cs == kAnsiCharset) cp = 1252;
    BYTE b[2];
    // Shift-JIS fonts are settled here: each character has to convert to code page 932, and the
    // lists below are not consulted.
    if (cp == 932 && cs == kShiftJisCharset) {
        for (ULONG i = 0; i < n; ++i) {
            const WCHAR w = pstro->pwszOrg[i];
            if (w == 0x00A0 && (pcs->bTextOptions & XLTO_NOA0SUBST)) return FALSE;
            const int k = Convert(cp, w, b);
            if (k == 0 || b[0] == '?' || (k == 1 && b[0] < 0x20)) return FALSE;
        }
        return TRUE;
    }
#if defined(RX_NT4_KERNEL)
    if (cp == 932 || (cp != 0 && cp != 1252)) return FALSE;
#else
    if (cp != 932 && cp != 0 && cp != 42 && cp != 1252) return FALSE;
#endif
    // Under this check only the ANSI, default, symbol and OEM charsets pass.
    if (pcs->bCharsetCheck && cs != 0 && cs != 1 && cs != 2 && cs != 255) return FALSE;
    for (ULONG i = 0; i < n; ++i) {
        const WCHAR w = pstro->pwszOrg[i];
        const BYTE lo = static_cast<BYTE>(w);
        // Codes up to 0xFF outside 0x80-0x9F are accepted without conversion.
        if (!(w >> 8) && !(lo >= 0x80 && lo <= 0x9F)) continue;
        if (cs == kSymbolCharset) {
            if (Listed(kCp1252High, w)) return FALSE;
            continue;
        }
        const int k = Convert(cp, w, b);
        // With code page 1252, U+20AC converts to 0x80 and passes, while U+0160 converts too but
        // is refused by the list.
        if (k == 0 || b[0] == '?' || b[0] < 0x20 || Listed(kRefused, w)) return FALSE;
    }
    return TRUE;
}
