// The font substitution table and the tab-text font geometry.
#include "settings/fontsubst.h"

#include <cstdio>
#include <cstring>

#include "devmode_util.h"
#include "rx/handles.h"
#include "settings/driver_info.h"
#include "settings/features.h"
#include "settings/userlists.h"

// Builds, for one printer, a table that pairs TrueType names with texts selecting resident printer
// fonts, and computes the font, alignment and origin of tab text. sBuildFontSubstitution loads the
// configured pairs, finds each device name in the constant table below, and writes either PCL 5
// escape sequences or 16-character names. Entries and texts share one allocated block, and entries
// refer to their texts by handle. The returned count fixes the block's layout, so pFontSubstText
// and vFreeFontSubstitution must be given that same count.
const RESIDENTFONT g_ResidentFonts[RESIDENT_FONT_COUNT] = {
    {"Albertus Extra Bold", "19U", "4362", {"1p0s4b", "1p0s4b", "1p0s4b", "1p0s4b"},
     {"Albertus      Xb", "Albertus      Xb", "Albertus      Xb", "Albertus      Xb"}, 629, 0},
    {"Albertus Medium", "19U", "4362", {"1p0s1b", "1p0s1b", "1p0s1b", "1p0s1b"},
     {"Albertus      Md", "Albertus      Md", "Albertus      Md", "Albertus      Md"}, 629, 0},
    {"Antique Olive", "19U", "4168", {"1p0s0b", "1p0s3b", "1p1s0b", "1p0s0b"},
     {"AntiqOlive      ", "AntiqOlive    Bd", "AntiqOlive    It", "AntiqOlive      "}, 629, 0},
    {"Arial", "19U", "16602", {"1p0s0b", "1p0s3b", "1p1s0b", "1p1s3b"},
     {"Arial           ", "Arial         Bd", "Arial         It", "Arial       BdIt"}, 629, 0},
    {"CG Omega", "19U", "4113", {"1p0s0b", "1p0s3b", "1p1s0b", "1p1s3b"},
     {"CG Omega        ", "CG Omega      Bd", "CG Omega      It", "CG Omega    BdIt"}, 629, 0},
    {"CG Times", "19U", "4101", {"1p0s0b", "1p0s3b", "1p1s0b", "1p1s3b"},
     {"CG Times        ", "CG Times      Bd", "CG Times      It", "CG Times    BdIt"}, 629, 0},
    {"Clarendon Condensed", "19U", "4140", {nullptr, "1p4s3b", nullptr, nullptr},
     {"Clarendon   CdBd", "Clarendon   CdBd", "Clarendon   CdBd", "Clarendon   CdBd"}, 629, 0},
    {"Courier", "19U", "4099", {"0p0s0b", "0p0s3b", "0p1s0b", "0p1s3b"},
     {"Courier         ", "Courier       Bd", "Courier       It", "Courier     BdIt"}, 629, 0},
    {"CourierPS", "19U", "4197", {"0p0s0b", "0p0s3b", "0p1s0b", "0p1s3b"},
     {"CourierPS       ", "CourierPS     Bd", "CourierPS     Ob", "CourierPS   BdOb"}, 629, 0},
    {"Helvetica", "19U", "24580", {"1p0s0b", "1p0s3b", "1p1s0b", "1p1s3b"},
     {"Helvetica       ", "Helvetica     Bd", "Helvetica     Ob", "Helvetica   BdOb"}, 629, 0},
    {"Helvetica Narrow", "19U", "24580", {"1p4s0b", "1p4s3b", "1p5s0b", "1p5s3b"},
     {"Helvetica     Nr", "Helvetica   NrBd", "Helvetica   NrOb", "Helvetica NrBdOb"}, 629, 0},
    {"ITC Avant Garde Gothic", "19U", "24607", {"1p0s0b", "1p0s2b", "1p1s0b", "1p1s2b"},
     {"ITCAvantGard  Bk", "ITCAvantGard  Db", "ITCAvantGardBkOb", "ITCAvantGardDbOb"}, 629, 0},
    {"ITC Bookman", "19U", "24623", {"1p0s0b", "1p0s2b", "1p1s0b", "1p1s2b"},
     {"ITCBookman    Lt", "ITCBookman    Db", "ITCBookman  LtIt", "ITCBookman  DbIt"}, 629, 0},
    {"ITC Zapf Chancery", "19U", "45099", {nullptr, "1p1s0b", nullptr, nullptr},
     {nullptr, nullptr, "ZapfChanceryMdIt", nullptr}, 629, 0},
    {"ITC Zapf Dingbats", "14L", "45101", {"1p0s0b", "1p0s0b", "1p0s0b", "1p0s0b"},
     {"ZapfDingbats    ", "ZapfDingbats    ", "ZapfDingbats    ", "ZapfDingbats    "}, 460, 2},
    {"Letter Gothic", "19U", "4102", {"0p0s0b", "0p0s3b", "0p1s0b", "0p0s0b"},
     {"LetterGothic    ", "LetterGothic  Bd", "LetterGothic  It", nullptr}, 629, 0},
    {"Marigold", "19U", "4297", {"1p0s0b", nullptr, nullptr, nullptr},
     {"Marigold        ", "Marigold        ", "Marigold        ", "Marigold        "}, 629, 0},
    {"New Century Schoolbook", "19U", "24703", {"1p0s0b", "1p0s3b", "1p1s0b", "1p1s3b"},
     {"NwCentSchlbk Rmn", "NwCentSchlbk  Bd", "NwCentSchlbk  It", "NwCentSchlbkBdIt"}, 629, 0},
    {"Palatino", "19U", "24591", {"1p0s0b", "1p0s3b", "1p1s0b", "1p1s3b"},
     {"Palatino     Rmn", "Palatino      Bd", "Palatino      It", "Palatino    BdIt"}, 629, 0},
    {"Symbol", "19M", "16686", {"1p0s0b", "1p0s0b", "1p0s0b", "1p0s0b"},
     {"Symbol          ", "Symbol          ", "Symbol          ", "Symbol          "}, 621, 2},
    {"SymbolPS", nullptr, nullptr, {nullptr, nullptr, nullptr, nullptr},
     {"SymbolPS        ", "SymbolPS        ", "SymbolPS        ", "SymbolPS        "}, 621, 2},
    {"Times", "19U", "25093", {"1p0s0b", "1p0s3b", "1p1s0b", "1p1s3b"},
     {"Times        Rmn", "Times         Bd", "Times         It", "Times       BdIt"}, 629, 0},
    {"Times New Roman", "19U", "16901", {"1p0s0b", "1p0s3b", "1p1s0b", "1p1s3b"},
     {"TimesNewRmn     ", "TimesNewRmn   Bd", "TimesNewRmn   It", "TimesNewRmn BdIt"}, 629, 0},
    {"Univers", "19U", "4148", {"1p0s0b", "1p0s3b", "1p1s0b", "1p1s3b"},
     {"Univers       Md", "Univers       Bd", "Univers     MdIt", "Univers     BdIt"}, 629, 0},
    {"Univers Condensed", "19U", "4148", {"1p4s0b", "1p4s3b", "1p5s0b", "1p5s3b"},
     {"Univers     CdMd", "Univers     CdBd", "Univers   CdMdIt", "Univers   CdBdIt"}, 629, 0},
    {"Wingdings", "579L", "31402", {"1p0s0b", "1p0s0b", "1p0s0b", "1p0s0b"},
     {"Wingdings       ", "Wingdings       ", "Wingdings       ", "Wingdings       "}, 18540, 2},
    {"HGPMincho-Light", nullptr, nullptr, {nullptr, nullptr, nullptr, nullptr},
     {"HGPMinchoL      ", "HGPMinchoL      ", "HGPMinchoL      ", "HGPMinchoL      "}, 619, 128},
    {"HGMincho-Light", nullptr, nullptr, {nullptr, nullptr, nullptr, nullptr},
     {"HGMinchoL       ", "HGMinchoL       ", "HGMinchoL       ", "HGMinchoL       "}, 619, 128},
    {"HGPGothic-Bold", nullptr, nullptr, {nullptr, nullptr, nullptr, nullptr},
     {"HGPGothicB      ", "HGPGothicB      ", "HGPGothicB      ", "HGPGothicB      "}, 619, 128},
    {"HGGothic-Bold", nullptr, nullptr, {nullptr, nullptr, nullptr, nullptr},
     {"HGGothicB       ", "HGGothicB       ", "HGGothicB       ", "HGGothicB       "}, 619, 128},
};

namespace {

// A wide name narrowed to the ANSI code page in 32 bytes (the last 0),
// cut to at most cchMax characters first.
void vNarrowName(LPCWSTR pName, SIZE_T cchMax, char* pOut)
{
    // The zero fill leaves an empty string for an empty name and supplies the terminator, because
    // WideCharToMultiByte adds none when given an explicit length.
    std::memset(pOut, 0, FONTSUBST_TEXT_SIZE);
    WCHAR sz[33];
    vCopyDrvText(sz, cchMax + 1 < 33 ? cchMax + 1 : 33, pName);
    int cch = static_cast<int>(cchDrvText(sz, 32));
    if (cch > 0)
        WideCharToMultiByte(CP_ACP, 0, sz, cch, pOut, FONTSUBST_TEXT_SIZE - 1, nullptr, nullptr);
    pOut[FONTSUBST_TEXT_SIZE - 1] = 0;
}

// The block holds n entries, then five columns of n texts, one column per j. With n = 3, i = 1 and
// j = 2 the text is number 3 * 2 + 1 = 7 after the entries. Nothing is range-checked here.
char* pArrayText(BYTE* pTable, SHORT n, SHORT i, INT j)
{
    return reinterpret_cast<char*>(pTable + FONTSUBST_ENTRY_SIZE * n + FONTSUBST_TEXT_SIZE * (n * j + i));
}

}  // namespace

// Styles are 0 plain, 1 bold, 2 italic and 3 both, as in the table's arrays. Arial with style 1
// gives ESC(19U and then ESC(s1p0s3b16602T, 20 characters in all.
BOOL bPcl5FontCommand(const RESIDENTFONT* pFont, INT iStyle, char* pOut, size_t cbOut)
{
    if (pOut == nullptr || cbOut == 0)
        return FALSE;
    pOut[0] = 0;
    if (pFont == nullptr || iStyle < 0 || iStyle > 3)
        return FALSE;
    const char* pStyle = pFont->apPcl5Style[iStyle];
    // TRUE with an empty text means that the font has no PCL 5 command for this style, as with
    // Clarendon Condensed in styles other than 1.
    if (pFont->pPcl5Symbol == nullptr || pFont->pPcl5Typeface == nullptr || pStyle == nullptr)
        return TRUE;
    int n = snprintf(pOut, cbOut, "\x1B(%s\x1B(s%s%sT", pFont->pPcl5Symbol, pStyle, pFont->pPcl5Typeface);
    // snprintf returns the length it wanted, so n >= cbOut means the text was cut. A partial
    // escape sequence is cleared, never handed on.
    if (n < 0 || static_cast<size_t>(n) >= cbOut) {
        pOut[0] = 0;
        return FALSE;
    }
    return TRUE;
}

// Column 0 is the TrueType name, columns 1 to 4 are styles 0 to 3. The pointer lies inside the
// block and dies with it.
const char* pFontSubstText(const BYTE* pTable, SHORT n, SHORT i, INT j)
{
    if (pTable == nullptr || i < 0 || i >= n || j < 0 || j > 4)
        return nullptr;
    return pArrayText(const_cast<BYTE*>(pTable), n, i, j);
}

// Passes ownership of the block to the caller, who ends it with vFreeFontSubstitution. A result of
// 0 comes with no table, whether substitution is off, no pairs were loaded or memory ran out.
SHORT sBuildFontSubstitution(PRIVATEDEVMODE* pPriv, BYTE** ppTable)
{
    if (ppTable != nullptr)
        *ppTable = nullptr;
    if (pPriv == nullptr || ppTable == nullptr || pPriv->dmPublic.dmDeviceName[0] == 0)
        return 0;
    vCheckDriverVersion(pPriv);
    if (pPriv->FontUseFlg == 0)
        return 0;
    WCHAR szPrinter[CCHDEVICENAME];
    vCopyDrvText(szPrinter, CCHDEVICENAME, pPriv->dmPublic.dmDeviceName);
    REGENTRYLIST rows = {};
    FONTSUBSTLIST* pList = pAllocFontSubstList();
    SHORT n = 0;
    // The chain stops at the first step that fails and leaves n at 0. The count is capped before
    // it is narrowed to SHORT.
    if (pList != nullptr && bBuildFontSubstRegEntries(&rows) && bLoadFontSubstList(pList, &rows, szPrinter))
        n = static_cast<SHORT>(pList->wCount > FONTSUBST_PAIRS ? FONTSUBST_PAIRS : pList->wCount);
    vFreeFontSubstRegEntries(&rows);
    BYTE* pTable = n > 0 ? static_cast<BYTE*>(pAllocDrvBlock(static_cast<SIZE_T>(n) * FONTSUBST_PAIR_SIZE)) : nullptr;
    if (pTable == nullptr) {
        vFreeFontSubstList(&pList);
        return 0;
    }
    const bool bPcl5 = pPriv->lpPDLType == 1;
    for (SHORT i = 0; i < n; ++i) {
        char szFace[FONTSUBST_TEXT_SIZE];
        char szDevice[FONTSUBST_TEXT_SIZE];
        vNarrowName(pList->pPairs[i].szTrueType, 32, szFace);
        vNarrowName(pList->pPairs[i].szDevice, 31, szDevice);
        const RESIDENTFONT* pFont = nullptr;
        for (const RESIDENTFONT& f : g_ResidentFonts)
            if (std::strcmp(f.pName, szDevice) == 0) {
                pFont = &f;
                break;
            }
        // A pair without a resident font keeps its index and still counts in n, so entry i stays
        // in step with pair i. The free routine reads its handles all the same, so the block has
        // to start out zeroed.
        if (pFont == nullptr)
            continue;
        FONTSUBSTENTRY* pEntry = reinterpret_cast<FONTSUBSTENTRY*>(pTable + FONTSUBST_ENTRY_SIZE * i);
        std::memcpy(pArrayText(pTable, n, i, 0), szFace, FONTSUBST_TEXT_SIZE);
        for (INT s = 0; s < 4; ++s) {
            char* pText = pArrayText(pTable, n, i, s + 1);
            if (bPcl5) {
                // The result can be ignored because a failed call leaves pText empty.
                bPcl5FontCommand(pFont, s, pText, FONTSUBST_TEXT_SIZE);
            } else if (pFont->apXlName[s] != nullptr) {
                std::strncpy(pText, pFont->apXlName[s], FONTSUBST_TEXT_SIZE - 1);
            }
        }
        // The entry stores 32-bit handles, not pointers. They refer to texts inside this same
        // block, so they must be released before it is freed.
        for (INT j = 0; j < 5; ++j)
            pEntry->ahText[j] = RxHandleFromPointer(pArrayText(pTable, n, i, j));
        // The PCL 5 text already selects its symbol set, so the number matters only in the other
        // case. It is the set's number times 32 plus its letter's code minus 64: 19U is 19 * 32 +
        // 21 = 629.
        pEntry->sSymbolSet = bPcl5 ? 0 : static_cast<SHORT>(pFont->wSymbolSet);
        pEntry->sCharset = bPcl5 ? 0 : static_cast<SHORT>(pFont->wCharset);
    }
    vFreeFontSubstList(&pList);
    *ppTable = pTable;
    return n;
}

void vFreeFontSubstitution(BYTE** ppTable, SHORT n)
{
    if (ppTable == nullptr || *ppTable == nullptr)
        return;
    // A smaller n would leave handles unreleased, and a larger one would take text bytes for
    // handles.
    for (SHORT i = 0; i < n; ++i) {
        FONTSUBSTENTRY* pEntry = reinterpret_cast<FONTSUBSTENTRY*>(*ppTable + FONTSUBST_ENTRY_SIZE * i);
        for (DWORD h : pEntry->ahText)
            if (h != 0)
                RxReleaseHandle(h);
    }
    vFreeDrvBlock(*ppTable);
    *ppTable = nullptr;
}

// ---- tab text -----------------------------------------------------------------------------------

UINT uTabTextAlign(INT iOrientation, INT iAlignment)
{
    // Alignments 1 and 3 swap sides for orientation 1: alignment 1 gives right there and left
    // otherwise. Any other alignment is centred.
    if (iAlignment == 1)
        return (iOrientation == 1 ? RV_TA_RIGHT : RV_TA_LEFT) | RV_TA_TOP;
    if (iAlignment == 3)
        return (iOrientation == 1 ? RV_TA_LEFT : RV_TA_RIGHT) | RV_TA_TOP;
    return RV_TA_CENTER | RV_TA_TOP;
}

void vComputeTabFont(INT iPosition, LPCWSTR pFace, INT iPointSize, INT iStyle, INT iOrientation, BYTE bCharset,
                     INT iLogPixelsY, TABFONTSPEC* pOut)
{
    if (pOut == nullptr)
        return;
    std::memset(pOut, 0, sizeof(*pOut));
    WCHAR szFace[32] = {};
    LPCWSTR p = pFace != nullptr ? pFace : u"";
    // An '@' already in the name is dropped first, so it neither doubles nor survives in the other
    // orientations.
    if (bCharset == 128) {
        // Shift-JIS faces: the vertical form "@face" for orientation 3.
        if (p[0] == u'@')
            ++p;
        if (iOrientation == 3) {
            szFace[0] = u'@';
            vCopyDrvText(szFace + 1, 31, p);
        } else {
            vCopyDrvText(szFace, 32, p);
        }
    } else {
        vCopyDrvText(szFace, 32, p);
    }
    std::memcpy(pOut->szFace, szFace, sizeof(szFace));
    // Adding 36, half of 72, rounds to the nearest pixel: 10 points at 300 dpi is 3036 / 72 = 42.
    // The height is then negated, which asks GDI for character height instead of cell height.
    const std::int64_t h = (static_cast<std::int64_t>(iPointSize) * iLogPixelsY + 36) / 72;
    pOut->lHeight = lSatLong(-h);
    // Angles are in tenths of a degree: position 1 with orientation 2 gives 900 + 1800 = 2700, or
    // 270 degrees.
    LONG lAngle = iPosition == 1 ? 900 : 0;
    if (iOrientation == 2 || iOrientation == 3)
        lAngle += 1800;
    pOut->lEscapement = lAngle;
    pOut->lOrientation = lAngle;
    // iStyle counts from 1 here, unlike the 0 to 3 of the font table: 2 is bold, 3 italic, 4 both,
    // and other values are plain.
    pOut->lWeight = (iStyle == 2 || iStyle == 4) ? 700 : 0;
    pOut->bItalic = (iStyle == 3 || iStyle == 4) ? 1 : 0;
    pOut->bCharset = bCharset;
}

// Positions other than 1 and 2 use the point 1000, 1000. Either pointer may be null when only one
// coordinate is wanted.
void vTabTextOrigin(INT iPosition, LONG* px, LONG* py)
{
    LONG x = 1000;
    LONG y = 1000;
    if (iPosition == 1) {
        x = 2500;
        y = 3500;
    } else if (iPosition == 2) {
        x = 3300;
        y = 2500;
    }
    if (px != nullptr)
        *px = x;
    if (py != nullptr)
        *py = y;
}
