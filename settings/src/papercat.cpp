// The paper catalogue and its lookups.
#include "settings/papercat.h"

#include <array>
#include <cstdio>

namespace {

// One paper of the catalogue with its four families. The PCL 5e id is the
// page size of ESC&l#A (101 = custom size); the PCL XL id the MediaSize
// enumeration (-1 = custom size). Family 1 (codes + 0x1000) has class 1 and
// PCL XL ids + 120, family 2 (+ 0x2000) class 2 and + 160, family 3
// (+ 0x3000) class 3 and + 200.
struct PAPERSPEC {
    // Code of the plain paper. Catalogue rows add 0x800 for the rotated form and 0x1000 per
    // family: code 9 rotated in family 1 is 9 + 2048 + 4096 = 6153.
    SHORT sCode;
    LONG lWidth, lLength;  // 0.01 mm
    const char16_t* pCaption;
    LONG alNameId[4];  // per family; 0 = no row in that family
    SHORT sPcl5Id;
    SHORT sPclXlId;
    const char16_t* pPjl;
    const char16_t* pPjlFullBleed;  // families 1 to 3 ("W" is put before it for 2 and 3)
};

// One row per plain paper; BuildCatalogue derives the rotated and family rows from it. Each code
// must be unique, because FindSpec takes the first match. A paper whose pPjlFullBleed is null may
// only be used in family 0.
constexpr PAPERSPEC kPapers[] = {
    {8, 29700, 42000, u"(297x420mm)", {21210, 21244, 21261, 21293}, 27, 5, u"A3", u"FBA3"},
    {9, 21000, 29700, u"(210x297mm)", {21211, 21245, 21262, 21294}, 26, 2, u"A4", u"FBA4"},
    {11, 14800, 21000, u"(148x210mm)", {21212, 21246, 21264, 21296}, 25, 16, u"A5", u"FBA5"},
    {70, 10500, 14800, u"(105x148mm)", {21213, 21247, 21266, 21298}, 24, 17, u"A6", u"FBA6"},
    {12, 25700, 36400, u"(257x364mm)", {21214, 21248, 21268, 21300}, 46, 10, u"JISB4", u"FBJISB4"},
    {13, 18200, 25700, u"(182x257mm)", {21215, 21249, 21269, 21301}, 45, 11, u"JISB5", u"FBJISB5"},
    {88, 12800, 18200, u"(128x182mm)", {21216, 21250, 21271, 21303}, 44, 18, u"JISB6", u"FBJISB6"},
    {1, 21590, 27940, u"(8.5x11inch)", {21217, 21251, 21272, 21305}, 2, 0, u"LETTER", u"FBP8HALFX11"},
    {3, 27940, 43180, u"(11x17inch)", {21219, 21253, 21275, 21308}, 6, 4, u"LEDGER", u"FBP11X17"},
    {5, 21590, 35560, u"(8.5x14inch)", {21220, 21254, 21276, 21309}, 3, 1, u"LEGAL", u"FBP8HALFX14"},
    {6, 13970, 21590, u"(5.5x8.5inch)", {21221, 21255, 21277, 21310}, 101, -1, u"INVOICE", u"FBP5HALFX8HALF"},
    {7, 18415, 26670, u"(7.25x10.5inch)", {21321, 21323, 21325, 21327}, 1, 3, u"EXECUTIVE", u"FBP7QUATX10HALF"},
    {14, 21590, 33020, u"(8.5x13inch)", {21329, 21330, 21331, 21332}, 101, -1, u"P8HALFX13", u"FBP8HALFX13"},
    {330, 30480, 45720, u"(12x18inch)", {21317, 21318, 21319, 21320}, 101, -1, u"P12X18", u"FBP12X18"},
    {340, 20320, 33020, u"( 8x13inch)", {21200, 21200, 21200, 21200}, 101, -1, u"P8X13", u"FBP8X13"},
    {341, 20955, 33020, u"(8.25x13inch)", {21333, 21334, 21335, 21336}, 101, -1, u"P8QUATX13", u"FBP8QUATX13"},
    {342, 20637, 33655, u"(8.125x13.25inch)", {21337, 21338, 21339, 21340}, 101, -1, u"P8EIGHTHX13QUAT",
     u"FBP8EIGHTHX13QUAT"},
    {343, 20320, 33020, u"( 8x13inch)", {21341, 21342, 21343, 21344}, 101, -1, u"P8X13", u"FBP8X13"},
    {320, 22000, 33000, u"(220x330mm)", {21345, 21346, 21347, 21348}, 101, -1, u"P220MMX330MM", u"FBP220MMX330MM"},
    {360, 27000, 39000, u"(270x390mm)", {21237, 21257, 21280, 21312}, 101, -1, u"ROC8K", u"FB8KC"},
    {361, 19500, 27000, u"(195x270mm)", {21239, 21258, 21282, 21314}, 101, -1, u"ROC16K", u"FB16KC"},
    {34, 17600, 25000, u"(176x250mm)", {21349, 21350, 21351, 21352}, 100, 12, u"B5", u"FBENVB5"},
    {28, 16200, 22900, u"(162x229mm)", {21353, 21354, 21355, 21356}, 91, 8, u"C5", u"FBC5"},
    {27, 11000, 22000, u"(110x220mm)", {21357, 21358, 21359, 21360}, 90, 9, u"DL", u"FBDL"},
    {37, 9842, 19050, u"(3.875x7.5inch)", {21361, 21362, 21363, 21364}, 80, 7, u"MONARCH", u"FBMONARCH"},
    {20, 10477, 24130, u"(4.125x9.5inch)", {21365, 21366, 21367, 21368}, 81, 6, u"COM10", u"FBCOM10"},
    {43, 10000, 14800, u"(100x148mm)", {33025, 33026, 33027, 33028}, 71, 14, u"JPOST", u"FBJPOST"},
    {390, 10160, 15240, u"(  4x 6inch)", {21373, 21374, 21375, 21376}, 101, -1, u"POST4X6", u"FBPOST4X6"},
    {1033, 22250, 29700, u"(222.5x297mm)", {21242, 21259, 0, 0}, 101, -1, u"FBA4TAB", u"FBA4TAB"},
    {1025, 22840, 27940, u"(8.992x11inch)", {21243, 21260, 0, 0}, 101, -1, u"FBLETTERTAB", u"FBLETTERTAB"},
    {42, 25000, 35300, u"(250x353mm)", {21377, 21378, 21379, 21380}, 101, -1, u"ISOB4", u"FBISOB4"},
    {331, 27940, 35560, u"(11x14inch)", {21381, 0, 0, 0}, 101, -1, u"P11X14", nullptr},
    {333, 17780, 21590, u"(7x8.5inch)", {33015, 0, 0, 0}, 101, -1, u"P7X8HALF", nullptr},
    {334, 10795, 13970, u"(4.25x5.5inch)", {33019, 0, 0, 0}, 101, -1, u"P4QUATX5HALF", nullptr},
};

// The base family in table order (rotated codes are the paper + 0x800).
constexpr SHORT kBaseFamily[40] = {8,   9,   2057, 11,  2059, 70,  12,   13,  2061, 88,   1,  2049, 3,  5,
                                   6,   2054, 7,  2055, 14,  330, 340,  14,  341,  342, 343, 320,  360, 361,
                                   2409, 34,  2082, 28,  2076, 27,  37,   20,  43,   390, 1033, 1025};

// Expects a plain code without the 0x800 or family part; FamilyRow strips the former before
// asking.
constexpr const PAPERSPEC* FindSpec(SHORT sCode) {
    for (const PAPERSPEC& p : kPapers)
        if (p.sCode == sCode) return &p;
    return nullptr;
}

// Writes no terminator: it relies on the row being zeroed and stops one short of the array's end.
// A null caption leaves the text empty.
constexpr void PutCaption(PAPERENTRY& e, const char16_t* s) {
    for (int i = 0; s && s[i] && i < PAPERCAT_NAME_CCH - 1; ++i) e.szSizeText[i] = s[i];
}
// The name may take up all PAPERCAT_PJL_CCH characters without a terminator, so readers must stop
// at that count as well, as cchGetPjlPaperName does.
constexpr void PutPjl(PAPERENTRY& e, const char16_t* prefix, const char16_t* s) {
    int n = 0;
    for (int i = 0; prefix && prefix[i] && n < PAPERCAT_PJL_CCH; ++i) e.szPjlName[n++] = prefix[i];
    for (int i = 0; s && s[i] && n < PAPERCAT_PJL_CCH; ++i) e.szPjlName[n++] = s[i];
}

// Leaves szName empty; vLoadPaperNames and vRefreshUserPapers fill it at run time.
constexpr PAPERENTRY Row(SHORT sCode, LONG lNameId, const char16_t* caption, LONG w, LONG l, SHORT pcl5, SHORT xl,
                         BYTE cls, const char16_t* pjlPrefix, const char16_t* pjl) {
    PAPERENTRY e{};
    e.sCode = sCode;
    PutCaption(e, caption);
    e.lWidth = w;
    e.lLength = l;
    e.lNameId = lNameId;
    e.sPcl5Id = pcl5;
    e.sPclXlId = xl;
    e.bClass = cls;
    PutPjl(e, pjlPrefix, pjl);
    return e;
}

// sCode is a family 0 code, rotated or not. A rotated row differs from its paper's row in the code
// alone: width and length are not swapped, and the name and ids are the same. Code 9 in family 2
// becomes 8201 with PCL XL id 2 + 160 = 162 and PJL name "WFBA4".
constexpr PAPERENTRY FamilyRow(SHORT sCode, int family) {
    // There is no null check because this runs at compile time: a code missing from kPapers stops
    // the build instead of failing later.
    const PAPERSPEC* p = FindSpec(static_cast<SHORT>(sCode & ~0x800));
    constexpr SHORT kXlStep[4] = {0, 120, 160, 200};
    // -1 marks a custom size and must not be raised by the family step, or it would turn into a
    // valid-looking id.
    SHORT xl = p->sPclXlId < 0 ? SHORT(-1) : static_cast<SHORT>(p->sPclXlId + kXlStep[family]);
    // Families 2 and 3 carry no size text.
    const char16_t* caption = family < 2 ? p->pCaption : nullptr;
    const char16_t* pjl = family == 0 ? p->pPjl : p->pPjlFullBleed;
    return Row(static_cast<SHORT>(sCode + 0x1000 * family), p->alNameId[family], caption, p->lWidth, p->lLength,
               p->sPcl5Id, xl, static_cast<BYTE>(family), family >= 2 ? u"W" : nullptr, pjl);
}

constexpr const char16_t* kThirteenBlanks = u"             ";

// Fills the rows in a fixed order that the lookups depend on, since FindFirst and FindLast settle
// equal codes by position. Writing past PAPERCAT_ROWS would stop the build.
constexpr std::array<PAPERENTRY, PAPERCAT_ROWS> BuildCatalogue() {
    std::array<PAPERENTRY, PAPERCAT_ROWS> t{};
    int n = 0;
    t[n++] = Row(257, 21316, kThirteenBlanks, 0, 0, -1, -1, 0, nullptr, nullptr);
    t[n++] = Row(512, 21200, nullptr, 0, 0, -1, -1, 0, nullptr, nullptr);
    constexpr const char16_t* kCustom[10] = {u"CUSTOMPAPER0", u"CUSTOMPAPER1", u"CUSTOMPAPER2", u"CUSTOMPAPER3",
                                             u"CUSTOMPAPER4", u"CUSTOMPAPER5", u"CUSTOMPAPER6", u"CUSTOMPAPER7",
                                             u"CUSTOMPAPER8", u"CUSTOMPAPER9"};
    // The ten user papers: codes 513 to 521 for the first nine, then 256 for the tenth. Their
    // sizes stay 0 until vRefreshUserPapers copies them in.
    for (int i = 0; i < 10; ++i) {
        SHORT code = i < 9 ? static_cast<SHORT>(513 + i) : SHORT(256);
        t[n++] = Row(code, 21550 + i, kThirteenBlanks, 0, 0, 101, -1, 0, nullptr, kCustom[i]);
    }
    for (int family = 0; family < 4; ++family) {
        int count = family < 2 ? 40 : 38;  // the tab papers have no rows from 0x2000 on
        // Code 14 stands twice in kBaseFamily, so each family gets two rows for it, alike when
        // built.
        for (int i = 0; i < count; ++i) t[n++] = FamilyRow(kBaseFamily[i], family);
    }
    for (int family = 0; family < 4; ++family) t[n++] = FamilyRow(42, family);
    // These papers exist in family 0 only; 2381 and 2382 are the rotated forms of 333 and 334.
    for (SHORT code : {SHORT(331), SHORT(333), SHORT(2381), SHORT(334), SHORT(2382)}) t[n++] = FamilyRow(code, 0);
    // The last three rows stay empty.
    return t;
}

// Built at compile time but writable: names, user paper sizes and size texts are changed in place,
// with no locking here.
constinit std::array<PAPERENTRY, PAPERCAT_ROWS> g_PaperCatalogue = BuildCatalogue();

// The size, name and PJL lookups take the first row of a code, the PCL id lookups the last. Code 0
// matches the empty rows at the end of the table.
PAPERENTRY* FindFirst(SHORT sCode) {
    for (PAPERENTRY& e : g_PaperCatalogue)
        if (e.sCode == sCode) return &e;
    return nullptr;
}

const PAPERENTRY* FindLast(SHORT sCode) {
    const PAPERENTRY* found = nullptr;
    for (const PAPERENTRY& e : g_PaperCatalogue)
        if (e.sCode == sCode) found = &e;
    return found;
}

// Thousandths of an inch to tenths of a millimetre, rounding up.
DWORD TenthMmOfThousandthInch(LONG v) {
    // Multiplying by 10000 / 3937 gives hundredths of a millimetre, and adding 9 before dividing
    // by 10 rounds up: 8500 gives 21590 and then 2159, 101 gives 256 and then 26. The product is
    // formed in 64 bits so that large sizes do not overflow.
    return static_cast<DWORD>((static_cast<ULONGLONG>(static_cast<DWORD>(v)) * 10000u / 3937u + 9u) / 10u);
}

LONG OrDefault(LONG v, LONG dflt) { return v == 0 ? dflt : v; }

// The pairs are independent of the catalogue: 332 is listed although it has no catalogue row, so a
// match here does not promise that FindFirst finds the code.
constexpr std::array<ROTATEDPAPERPAIR, ROTATEDPAPER_PAIRS> BuildRotatedPairs() {
    constexpr SHORT kBases[12] = {9, 11, 13, 1, 6, 7, 34, 28, 361, 332, 333, 334};
    std::array<ROTATEDPAPERPAIR, ROTATEDPAPER_PAIRS> t{};
    int n = 0;
    for (int family = 0; family < 4; ++family)
        for (SHORT b : kBases) {
            // 12 bases in 4 families make 48 pairs; code 9 gives 2057/9 in family 0 and 6153/4105
            // in family 1.
            SHORT base = static_cast<SHORT>(b + 0x1000 * family);
            t[n++] = ROTATEDPAPERPAIR{static_cast<SHORT>(base + 0x800), base};
        }
    return t;
}

constexpr std::array<ROTATEDPAPERPAIR, ROTATEDPAPER_PAIRS> kRotatedPairs = BuildRotatedPairs();

}  // namespace

// A plain array copy of the pairs built above. Each index has to be listed: an element left out
// would be a 0/0 pair, and the lookups would then match code 0.
const ROTATEDPAPERPAIR g_RotatedPaperPairs[ROTATEDPAPER_PAIRS] = {
#define P(i) kRotatedPairs[i]
    P(0),  P(1),  P(2),  P(3),  P(4),  P(5),  P(6),  P(7),  P(8),  P(9),  P(10), P(11),
    P(12), P(13), P(14), P(15), P(16), P(17), P(18), P(19), P(20), P(21), P(22), P(23),
    P(24), P(25), P(26), P(27), P(28), P(29), P(30), P(31), P(32), P(33), P(34), P(35),
    P(36), P(37), P(38), P(39), P(40), P(41), P(42), P(43), P(44), P(45), P(46), P(47),
#undef P
};

// Hands out the live table, not a copy; vLoadPaperNames writes the names through this pointer.
PAPERENTRY* pGetPaperCatalogue() { return g_PaperCatalogue.data(); }

// An unknown code leaves both outputs untouched, so callers must preset them. A size of 0, such as
// a user paper not yet filled in, is reported as 10000 (100 mm).
void GetPaperSizeHundredthMm(SHORT sCode, LONG* plWidth, LONG* plLength) {
    const PAPERENTRY* e = FindFirst(sCode);
    if (!e) return;
    LONG w = e->lWidth, l = e->lLength;
    if (nUserPaperNumber(sCode)) {
        // User papers are kept in thousandths of an inch, the others in hundredths of a
        // millimetre. The result is rounded up to a whole tenth of a millimetre: 101 gives 260.
        w = static_cast<LONG>(TenthMmOfThousandthInch(w) * 10u);
        l = static_cast<LONG>(TenthMmOfThousandthInch(l) * 10u);
    }
    if (plWidth) *plWidth = OrDefault(w, 10000);
    if (plLength) *plLength = OrDefault(l, 10000);
}

// Differs from GetPaperSizeHundredthMm for user papers only: it converts by 254 / 100 and drops
// the fraction, so 101 gives 256 instead of 260.
void GetPaperSizeHundredthMmExact(SHORT sCode, LONG* plWidth, LONG* plLength) {
    const PAPERENTRY* e = FindFirst(sCode);
    if (!e) return;
    LONG w = e->lWidth, l = e->lLength;
    if (nUserPaperNumber(sCode)) {
        w = static_cast<LONG>(static_cast<ULONGLONG>(static_cast<DWORD>(w)) * 254u / 100u);
        l = static_cast<LONG>(static_cast<ULONGLONG>(static_cast<DWORD>(l)) * 254u / 100u);
    }
    if (plWidth) *plWidth = OrDefault(w, 10000);
    if (plLength) *plLength = OrDefault(l, 10000);
}

void GetPaperSizeThousandthInch(SHORT sCode, LONG* plWidth, LONG* plLength) {
    const PAPERENTRY* e = FindFirst(sCode);
    if (!e) return;
    LONG w = e->lWidth, l = e->lLength;
    // The test is reversed here: user papers are already in thousandths of an inch, and the
    // catalogue sizes are converted. Fractions are dropped: 21590 gives 8500, 29700 gives 11692.
    if (!nUserPaperNumber(sCode)) {
        w = static_cast<LONG>(static_cast<DWORD>(w) * 100u / 254u);
        l = static_cast<LONG>(static_cast<DWORD>(l) * 100u / 254u);
    }
    if (plWidth) *plWidth = OrDefault(w, 100);
    if (plLength) *plLength = OrDefault(l, 100);
}

// The pointer leads into the catalogue: it must not be freed, and its text changes when the names
// are loaded or refreshed. An unknown code gives null.
LPCWSTR GetPaperName(SHORT sCode) {
    const PAPERENTRY* e = FindFirst(sCode);
    return e ? e->szName : nullptr;
}

LPCWSTR GetPaperSizeText(SHORT sCode) {
    const PAPERENTRY* e = FindFirst(sCode);
    return e ? e->szSizeText : nullptr;
}

// Goes by the pair table, not by the 0x800 bit: 2057 is found, while a code with that bit but no
// pair gives FALSE.
BOOL bIsRotatedPaperCode(SHORT sCode) {
    for (const ROTATEDPAPERPAIR& p : g_RotatedPaperPairs)
        if (p.sRotated == sCode) return TRUE;
    return FALSE;
}

BOOL bHasRotatedVariant(SHORT sCode) {
    for (const ROTATEDPAPERPAIR& p : g_RotatedPaperPairs)
        if (p.sBase == sCode) return TRUE;
    return FALSE;
}

// Stays within the family: 6153 gives 4105, not 9. A code that is not a listed rotated one gives
// -1, even if it is itself a base.
SHORT wBaseOfRotatedCode(SHORT sCode) {
    for (const ROTATEDPAPERPAIR& p : g_RotatedPaperPairs)
        if (p.sRotated == sCode) return p.sBase;
    return -1;
}

SHORT wRotatedOfBaseCode(SHORT sCode) {
    for (const ROTATEDPAPERPAIR& p : g_RotatedPaperPairs)
        if (p.sBase == sCode) return p.sRotated;
    return -1;
}

// Must run after vLoadPaperNames if the user's names are to show, since that function overwrites
// szName in all rows, these included. The size functions see a changed user paper only after this
// call.
void vRefreshUserPapers(const USERPAPERLIST* pList) {
    if (!pList) return;
    for (PAPERENTRY& e : g_PaperCatalogue) {
        int n = nUserPaperNumber(e.sCode);
        if (!n) continue;
        // nUserPaperNumber counts from 1 and gives 0 for other papers, hence the test above and
        // the - 1 here.
        const USERPAPER& u = pList->aEntry[n - 1];
        e.lWidth = u.lWidth;
        e.lLength = u.lLength;
        int i = 0;
        // The source name may fill its array without a terminator, so its length is bounded too.
        // The loop after it zeroes the rest, leaving nothing of a longer earlier name.
        for (; i < PAPERCAT_NAME_CCH - 1 && i < USERPAPER_NAME_CCH && u.szName[i]; ++i) e.szName[i] = u.szName[i];
        for (; i < PAPERCAT_NAME_CCH; ++i) e.szName[i] = 0;
    }
}

// Takes the sizes from pList, not from the catalogue rows, so it does not depend on
// vRefreshUserPapers having run. Only the size text changes.
void vFormatUserPaperTexts(const USERPAPERLIST* pList) {
    if (!pList) return;
    for (PAPERENTRY& e : g_PaperCatalogue) {
        int n = nUserPaperNumber(e.sCode);
        if (!n) continue;
        const USERPAPER& u = pList->aEntry[n - 1];
        char text[PAPERCAT_NAME_CCH];
        // The unit selects only how the text is written; the stored sizes are thousandths of an
        // inch either way. 8500 by 11000 gives "215.9x279.4mm" for unit 1 and "8.500x11.000inch"
        // otherwise.
        if (u.sUnit == 1) {
            DWORD w = TenthMmOfThousandthInch(u.lWidth), l = TenthMmOfThousandthInch(u.lLength);
            snprintf(text, sizeof(text), "%lu.%01lux%lu.%01lumm", static_cast<unsigned long>(w / 10),
                          static_cast<unsigned long>(w % 10), static_cast<unsigned long>(l / 10),
                          static_cast<unsigned long>(l % 10));
        } else {
            DWORD w = static_cast<DWORD>(u.lWidth), l = static_cast<DWORD>(u.lLength);
            snprintf(text, sizeof(text), "%lu.%03lux%lu.%03luinch", static_cast<unsigned long>(w / 1000),
                          static_cast<unsigned long>(w % 1000), static_cast<unsigned long>(l / 1000),
                          static_cast<unsigned long>(l % 1000));
        }
        int i = 0;
        for (; i < PAPERCAT_NAME_CCH - 1 && text[i]; ++i) e.szSizeText[i] = static_cast<WCHAR>(text[i]);
        for (; i < PAPERCAT_NAME_CCH; ++i) e.szSizeText[i] = 0;
    }
}

// Finds the largest width and the largest length separately, in hundredths of a millimetre, so the
// two may come from different papers. Without larger user papers the result is 30480 by 45720,
// from code 330.
void vGetLargestPaperExtent(const USERPAPERLIST* pList, DWORD* pdwWidth, DWORD* pdwLength) {
    DWORD maxW = 0, maxL = 0;
    for (const PAPERENTRY& e : g_PaperCatalogue) {
        DWORD w = static_cast<DWORD>(e.lWidth), l = static_cast<DWORD>(e.lLength);
        if (int n = nUserPaperNumber(e.sCode)) {
            // Long papers are left out of the maximum. The flag comes from pList but the sizes
            // from the catalogue, so refresh the user papers from the same list first; with a null
            // list no paper is left out.
            if (pList && pList->aEntry[n - 1].sLongPaper != 0) {
                w = l = 0;
            } else {
                w = TenthMmOfThousandthInch(e.lWidth) * 10u;
                l = TenthMmOfThousandthInch(e.lLength) * 10u;
            }
        }
        if (w > maxW) maxW = w;
        if (l > maxL) maxL = l;
    }
    if (pdwWidth) *pdwWidth = maxW;
    if (pdwLength) *pdwLength = maxL;
}

// Finds the largest zoom, in steps of 50 from 400 down to 100 percent, at which both sides stay
// below 32760 dots at 600 per inch. Code 8 is 16535 thousandths long, or 9921 dots: 400 gives
// 39684 and 350 gives 34723, both too many, and 300 gives 29763.
LONG LargestZoomForPaper(SHORT sCode) {
    // Preset because an unknown code leaves them untouched; both sides are then 0 dots and the
    // result is 400.
    LONG w = 0, l = 0;
    GetPaperSizeThousandthInch(sCode, &w, &l);
    ULONGLONG dw = static_cast<DWORD>(w) * 600ull / 1000u;
    ULONGLONG dl = static_cast<DWORD>(l) * 600ull / 1000u;
    for (LONG z = 400; z >= 100; z -= 50)
        if (dw * static_cast<ULONGLONG>(z) / 100u < 32760u && dl * static_cast<ULONGLONG>(z) / 100u < 32760u) return z;
    // 100 is the floor, returned even if the paper exceeds the limit at that zoom.
    return 100;
}

SHORT sGetPcl5PaperId(SHORT sCode) {
    const PAPERENTRY* e = FindLast(sCode);
    if (!e) return -1;
    // The catalogue holds the plain id for all families, and the class raises it here: 26 for code
    // 9 becomes 176 in class 1, 126 in class 2 and 226 in class 3. The order is not ascending.
    static constexpr SHORT kRaise[4] = {0, 150, 100, 200};
    return static_cast<SHORT>(e->sPcl5Id + (e->bClass < 4 ? kRaise[e->bClass] : 0));
}

// Nothing is added for the class, because FamilyRow already put the family step into the stored
// id.
SHORT sGetPclXlPaperId(SHORT sCode) {
    const PAPERENTRY* e = FindLast(sCode);
    return e ? e->sPclXlId : SHORT(-1);
}

// Returns the length without the terminator, cutting the name if the buffer is short. An unknown
// code and a paper without a PJL name both give an empty text and 0.
int cchGetPjlPaperName(SHORT sCode, LPWSTR pOut, int cchOut) {
    if (!pOut || cchOut < 1) return 0;
    pOut[0] = 0;
    const PAPERENTRY* e = FindFirst(sCode);
    if (!e) return 0;
    int n = 0;
    // The count is tested before the character is read, since a name that fills the field has no
    // terminator to stop at.
    while (n < PAPERCAT_PJL_CCH && n < cchOut - 1 && e->szPjlName[n]) {
        pOut[n] = e->szPjlName[n];
        ++n;
    }
    pOut[n] = 0;
    return n;
}
