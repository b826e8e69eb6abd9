// Merge of a caller's DEVMODE into the driver's, validation of a DEVMODE in
// place (resolution, paper and output-paper geometry, zoom, duplex and
// binding, copies) and the paper-code helpers.
//
// Lengths: DEVMODE paper sizes in 0.1 mm, option-database sizes and areas
// in 0.01 mm and 1/300 inch, user paper entries in 1/1000 inch, pixels at
// dmPrintQuality. Intermediate products are formed in 64 bits so that no
// stored value, however odd, overflows; results are narrowed with
// saturation.
#include <cstdint>
#include <cstring>
#include <utility>

#include "devmode_util.h"
#include "settings/devmode.h"
#include "settings/driver_info.h"
#include "settings/feature_data.h"
#include "settings/optiondb.h"

namespace {

// Every table of these pairs ends with {0, 0}, and the scans stop at a == 0, so 0 cannot be used
// as a key. The first match wins.
struct PAIR16 {
    SHORT a;
    SHORT b;
};

// Binding class by paper code: 1 bound on the short side in portrait,
// 2 on the long side.
const PAIR16 kBindClass[] = {
    {8, 2},    {9, 1},    {2057, 1}, {11, 1},   {2059, 1}, {70, 2},   {12, 2},   {13, 1},   {2061, 1},
    {88, 2},   {42, 2},   {320, 2},  {330, 2},  {331, 2},  {3, 2},    {5, 2},    {1, 1},    {2049, 1},
    {7, 1},    {2055, 1}, {6, 1},    {2054, 1}, {332, 1},  {2380, 1}, {333, 1},  {2381, 1}, {334, 1},
    {2382, 1}, {360, 2},  {361, 1},  {2409, 1}, {340, 2},  {14, 2},   {341, 2},  {342, 2},  {343, 2},
    {370, 2},  {371, 2},  {91, 2},   {372, 2},  {34, 1},   {2082, 1}, {28, 1},   {2076, 1}, {31, 2},
    {27, 2},   {37, 2},   {19, 2},   {20, 2},   {38, 2},   {43, 2},   {390, 2},  {1033, 1}, {1025, 1},
    {512, 2},  {513, 2},  {514, 2},  {515, 2},  {516, 2},  {517, 2},  {518, 2},  {519, 2},  {520, 2},
    {521, 2},  {256, 2},  {0, 0},
};

// One page per sheet: the paper code used instead.
const PAIR16 kOnePerSheetPaper[] = {
    {9, 8},      {2057, 8},   {11, 9},     {2059, 9},   {70, 11},  {13, 12},  {2061, 12},
    {88, 13},    {1, 3},      {2049, 3},   {6, 1},      {2054, 1}, {361, 360}, {2409, 360},
    {332, 330},  {2380, 330}, {333, 5},    {2381, 5},   {334, 6},  {2382, 6},  {0, 0},
};

// Fold pairs: folded-edge paper code, its plain code.
const PAIR16 kFoldPairs[] = {
    {2057, 9},   {2059, 11},  {2061, 13},  {2049, 1},   {2054, 6},   {2055, 7},  {2082, 34},
    {2076, 28},  {2409, 361}, {2380, 332}, {2381, 333}, {2382, 334}, {0, 0},
};

// PAPERALIAS: alias code and base code.
const PAIR16 kPaperAlias[] = {
    {332, 330},     {2380, 330},    {333, 5},       {2381, 5},      {334, 6},       {2382, 6},
    {4428, 4426},   {6476, 4426},   {4429, 4101},   {6477, 4101},   {4430, 4102},   {6478, 4102},
    {8524, 8522},   {10572, 8522},  {8525, 8197},   {10573, 8197},  {8526, 8198},   {10574, 8198},
    {12620, 12618}, {14668, 12618}, {12621, 12293}, {14669, 12293}, {12622, 12294}, {14670, 12294},
    {0, 0},
};

// Step 9 of bValidatePrinterDevmode compares this name using a literal length of 10 characters;
// change both together.
const WCHAR kOverlayDefaultName[] = u"HV_DEFAULT";

// Values other than 1 and 2 pass through unchanged, and two swaps restore the original, which the
// binding code relies on when two layout options both turn the page.
SHORT sSwapOrientation(SHORT s)
{
    if (s == 1)
        return 2;
    if (s == 2)
        return 1;
    return s;
}

// Option values of a feature as 32-bit elements in a new block; null when
// memory is short. *pcCount receives the count.
LONG* pAllocOptionValues(OPTIONDB* pdb, WORD wFeatureId, LONG* pcCount)
{
    LONG c = lQueryOption(pdb, wFeatureId, OPTDB_COUNT, nullptr, 0, 0);
    // A negative count is treated as an empty list, so callers can size buffers and loop on
    // *pcCount without checking it again.
    if (c < 0)
        c = 0;
    *pcCount = c;
    // The extra element keeps the request above zero bytes for an empty feature, so a null result
    // means short memory and not "no options". The caller releases the block with vFreeDrvBlock.
    LONG* p = static_cast<LONG*>(pAllocDrvBlock(sizeof(LONG) * (static_cast<SIZE_T>(c) + 1)));
    if (p != nullptr && c > 0)
        lQueryOption(pdb, wFeatureId, OPTDB_VALUES, p, 0, 1);
    return p;
}

// Index of a value among prepared option values (16-bit comparison); -1.
LONG lIndexOfValue(const LONG* pValues, LONG cValues, SHORT sValue)
{
    // Each stored value is narrowed before the comparison, so a stored 65535 matches an sValue of
    // -1.
    for (LONG i = 0; i < cValues; ++i)
        if (static_cast<SHORT>(pValues[i]) == sValue)
            return i;
    return -1;
}

// The geometry of one paper: size and printable area in 0.01 mm, printable
// area and size in pixels, and the DEVMODE size in 0.1 mm.
struct PAPERGEOMETRY {
    RECTL rcAreaMm;
    RECTL rcAreaPx;
    LONG lWidthPx;
    LONG lLengthPx;
    SHORT sWidth;   // 0.1 mm (range-checked for a custom paper)
    SHORT sLength;
    // Only vCustomGeometry fills the two plain sizes; vStandardGeometry leaves them as the caller
    // initialised them.
    SHORT sPlainWidth;   // 0.1 mm, not range-checked (custom paper)
    SHORT sPlainLength;
};

// Resolution class: 0 for 300, 1 for 600, 2 for 1200, -1 for any other.
INT iResolutionClass(SHORT sDpi)
{
    // The class doubles as a power of two: the resolution is 300 << class, which lFrom300 uses as
    // its multiplier.
    switch (sDpi) {
    case 300: return 0;
    case 600: return 1;
    case 1200: return 2;
    default: return -1;
    }
}

// Turns a length in 1/300 inch into pixels. With a class the factor is exact: 2480 at 600 dpi is
// 2480 * 2 = 4960. Otherwise the division drops the fraction: at 400 dpi, 400 * 2480 / 300 gives
// 3306.
LONG lFrom300(LONG lValue, INT iClass, SHORT sDpi)
{
    if (iClass >= 0)
        return lSatLong(static_cast<std::int64_t>(lValue) * (std::int64_t{1} << iClass));
    return lSatLong(static_cast<std::int64_t>(sDpi) * lValue / 300);
}

// A custom paper size in 0.1 mm for the DEVMODE: sizes of 0 or less are
// refused (the feature's default takes their place), larger ones are taken
// when they lie in the feature's range.
SHORT sCheckedCustomSize(OPTIONDB* pdb, WORD wFeatureId, std::int64_t llTenthMm)
{
    if (llTenthMm <= 0)
        return static_cast<SHORT>(lGetOptionDefault(pdb, wFeatureId));
    return sSatShort(lClampToRange(pdb, wFeatureId, lSatLong(llTenthMm)));
}

// Steps for a custom paper: W and L in 0.01 mm, margins, printable area,
// pixel area.
void vCustomGeometry(OPTIONDB* pdb, const DRVDEVMODE* pdm, SHORT sPaper, BOOL bUseDevmodeSize,
                     LPCWSTR pPrinterName, HANDLE hPrinter, PAPERGEOMETRY* pg)
{
    std::int64_t W = 0;
    std::int64_t L = 0;
    // The DEVMODE's own size counts only for DMPAPER_USER, only when the caller allows it and only
    // when both sides are positive. In all other cases the size comes from the stored user paper
    // entry.
    if (sPaper == DMPAPER_USER && bUseDevmodeSize && pdm->dm.dmPaperWidth > 0 && pdm->dm.dmPaperLength > 0) {
        // From 0.1 mm to 0.01 mm: 2100 becomes 21000.
        W = static_cast<std::int64_t>(pdm->dm.dmPaperWidth) * 10;
        L = static_cast<std::int64_t>(pdm->dm.dmPaperLength) * 10;
    } else {
        LONG lw = 0;
        LONG ll = 0;
        // With a printer handle the entry is read through the handle; without one it is looked up
        // by printer name. Both yield 1/1000 inch.
        if (hPrinter != nullptr) {
            const INT n = iUserPaperIndex(sPaper);
            USERPAPER entry = {};
            // Index 0 means the code is no user paper; entry 1 stands in for it, as in
            // vGetUserPaperSize.
            bGetPrinterUserPaper(hPrinter, n == 0 ? 1 : n, &entry);
            lw = entry.lWidth;
            ll = entry.lLength;
        } else {
            vGetUserPaperSize(sPaper, &lw, &ll, pPrinterName);
        }
        // From 1/1000 inch to 0.01 mm, fraction dropped: 8500 * 2540 / 1000 = 21590, that is 215.9
        // mm.
        W = static_cast<std::int64_t>(lw) * 2540 / 1000;
        L = static_cast<std::int64_t>(ll) * 2540 / 1000;
    }
    LONG lLeft = 0, lTop = 0, lRight = 0, lBottom = 0;
    vGetUserSizeMarginsFor(pdm->priv.env.sPaperSource, pdm->priv.env.lpSourceUnit, lSatLong(W), lSatLong(L),
                           &lLeft, &lTop, &lRight, &lBottom);
    std::int64_t pw = W - lLeft - lRight;
    std::int64_t ph = L - lTop - lBottom;

    // Features 164 and 165 hold the permitted width and length in 0.1 mm. A side out of range is
    // replaced by its default separately, so the DEVMODE size can differ from the W and L used for
    // the areas below.
    pg->sWidth = sCheckedCustomSize(pdb, 164, W / 10);
    pg->sLength = sCheckedCustomSize(pdb, 165, L / 10);
    // The plain size skips the range check but still needs a positive value, so a zero or negative
    // side borrows the checked one.
    pg->sPlainWidth = W / 10 > 0 ? sSatShort(W / 10) : pg->sWidth;
    pg->sPlainLength = L / 10 > 0 ? sSatShort(L / 10) : pg->sLength;

    // An inch is 2540 units of 0.01 mm. Adding 1270, half of that, rounds the origin to the
    // nearest pixel: at 600 dpi a margin of 423 gives (253800 + 1270) / 2540 = 100, where plain
    // division would give 99.
    std::int64_t d = pdm->dm.dmPrintQuality;
    std::int64_t x0 = (d * lLeft + 1270) / 2540;
    std::int64_t y0 = (d * lTop + 1270) / 2540;
    pg->rcAreaPx.left = lSatLong(x0);
    pg->rcAreaPx.top = lSatLong(y0);
    // The extent is truncated on its own and then moved by the rounded origin, so the pixel width
    // of the area does not depend on how the margin was rounded.
    pg->rcAreaPx.right = lSatLong(d * pw / 2540 + x0);
    pg->rcAreaPx.bottom = lSatLong(d * ph / 2540 + y0);
    pg->lWidthPx = lSatLong(d * W / 2540);
    pg->lLengthPx = lSatLong(d * L / 2540);
    pg->rcAreaMm.left = lLeft;
    pg->rcAreaMm.top = lTop;
    pg->rcAreaMm.right = lSatLong(pw + lLeft);
    pg->rcAreaMm.bottom = lSatLong(ph + lTop);
}

// Steps for a standard paper: the records of its option of feature 0 (the
// first option when the code is none of them).
void vStandardGeometry(OPTIONDB* pdb, SHORT sPaper, SHORT sDpi, PAPERGEOMETRY* pg)
{
    LONG i = iPaperOptionIndex(pdb, sPaper);
    // The records start at zero so that a query that fills nothing yields an empty geometry
    // instead of stack contents.
    LONG aSize[2] = {0, 0};
    LONG aArea[4] = {0, 0, 0, 0};
    LONG aSize300[2] = {0, 0};
    LONG aArea300[4] = {0, 0, 0, 0};
    lQueryOption(pdb, 0, OPTDB_PAPERSIZE, aSize, i, 0);
    lQueryOption(pdb, 0, OPTDB_PAPERAREA, aArea, i, 0);
    lQueryOption(pdb, 0, OPTDB_PAPERSIZE300, aSize300, i, 0);
    lQueryOption(pdb, 0, OPTDB_PAPERAREA300, aArea300, i, 0);
    INT iClass = iResolutionClass(sDpi);
    // The database holds 0.01 mm and the DEVMODE 0.1 mm: 21000 becomes 2100.
    pg->sWidth = static_cast<SHORT>(aSize[0] / 10);
    pg->sLength = static_cast<SHORT>(aSize[1] / 10);
    pg->rcAreaMm = RECTL{aArea[0], aArea[1], aArea[2], aArea[3]};
    // Pixels come from the 1/300 inch records and not from the millimetre ones, so 300, 600 and
    // 1200 dpi scale without rounding error.
    pg->rcAreaPx = RECTL{lFrom300(aArea300[0], iClass, sDpi), lFrom300(aArea300[1], iClass, sDpi),
                         lFrom300(aArea300[2], iClass, sDpi), lFrom300(aArea300[3], iClass, sDpi)};
    pg->lWidthPx = lFrom300(aSize300[0], iClass, sDpi);
    pg->lLengthPx = lFrom300(aSize300[1], iClass, sDpi);
}

// Smaller of the two ratios (percent) of fitting area a into area b.
LONG lFitRatio(const RECTL& a, const RECTL& b)
{
    std::int64_t wa = static_cast<std::int64_t>(a.right) - a.left;
    std::int64_t ha = static_cast<std::int64_t>(a.bottom) - a.top;
    // An empty source area has no ratio; 100 percent avoids dividing by zero.
    if (wa == 0 || ha == 0)
        return 100;
    std::int64_t wb = static_cast<std::int64_t>(b.right) - b.left;
    std::int64_t hb = static_cast<std::int64_t>(b.bottom) - b.top;
    // Taking the smaller ratio makes both sides fit, and truncation keeps the result from
    // exceeding the target. An area of 20000 x 28700 into 28700 x 41000 gives 143 and 142, so 142.
    std::int64_t rw = wb * 100 / wa;
    std::int64_t rh = hb * 100 / ha;
    return lSatLong(rw < rh ? rw : rh);
}

// Layouts 5 and 8 turn the page, but only when an enabling pair of checks is set: Layout_Check2
// with Nup_Check, or POD_Check with POD_Nup_Check. The binding code below tests Nup_Check alone.
bool bNupSwapsOrientation(const DRVDEVMODE* pdm)
{
    const PRIVATEDEVMODE& pv = pdm->priv;
    const ENVEXTRA& env = pv.env;
    bool bLayout = pv.lpLayout == 5 || pv.lpLayout == 8;
    return bLayout && ((env.Layout_Check2 == 1 && env.Nup_Check == 1) || (env.POD_Check == 1 && env.POD_Nup_Check == 1));
}

// Zoom that keeps the binding margin free on the output paper.
LONG lBindMarginRatio(const DRVDEVMODE* pdm)
{
    const PRIVATEDEVMODE& pv = pdm->priv;
    const ENVEXTRA& env = pv.env;
    std::int64_t a = static_cast<std::int64_t>(pv.rcPaperAreaMm.right) - pv.rcPaperAreaMm.left;
    std::int64_t c = static_cast<std::int64_t>(pv.rcPaperAreaMm.bottom) - pv.rcPaperAreaMm.top;
    std::int64_t e = static_cast<std::int64_t>(env.rcOutputAreaMm.right) - env.rcOutputAreaMm.left;
    std::int64_t g = static_cast<std::int64_t>(env.rcOutputAreaMm.bottom) - env.rcOutputAreaMm.top;
    SHORT sOrient = pdm->dm.dmOrientation;
    if (bNupSwapsOrientation(pdm))
        sOrient = sSwapOrientation(sOrient);
    // The stored areas are in portrait. For landscape both are turned, so that a and e are the
    // horizontal extents and c and g the vertical ones when the margin is taken off.
    if (sOrient == 2) {
        std::swap(a, c);
        std::swap(e, g);
    }
    bool bDuplex = pdm->dm.dmDuplex != 1 || env.lpPRNType == 2 || env.lpPRNType == 3;
    // The factor 100 brings the margins to the 0.01 mm of the areas, so 15 becomes 1500. When both
    // sides are printed the larger of fMargin and bMargin counts, since one zoom serves both;
    // otherwise only fMargin does.
    std::int64_t r = (bDuplex && env.fMargin < env.bMargin) ? 100 * env.bMargin : 100 * env.fMargin;
    // Sides 3 and 4 take the margin from the height, sides 1 and 2 from the width; with any other
    // value nothing is reserved.
    if (env.lpBindMargin == 3 || env.lpBindMargin == 4)
        g -= r;
    else if (env.lpBindMargin == 1 || env.lpBindMargin == 2)
        e -= r;
    if (a == 0 || c == 0)
        return 100;
    // With equal areas of 20000 x 28700 and 1000 taken from the width, the ratios are 19000 * 100
    // / 20000 = 95 and 100, so the zoom is 95.
    std::int64_t r1 = e * 100 / a;
    std::int64_t r2 = g * 100 / c;
    return lSatLong(r1 < r2 ? r1 : r2);
}

// True when the field lies wholly inside the caller's structure. A caller may pass a shorter,
// older DEVMODE, and reading past its dmSize would touch foreign memory. dmFields, at offset 72
// with 4 bytes, needs a dmSize of at least 76.
bool bCallerHas(const DEVMODEW* pIn, SIZE_T off, SIZE_T cb)
{
    return off + cb <= pIn->dmSize;
}

}  // namespace

// ---- paper-code helpers ------------------------------------------------------------

BOOL bIsPaperAlias(SHORT sPaper)
{
    for (const PAIR16* p = kPaperAlias; p->a != 0; ++p)
        if (p->a == sPaper)
            return TRUE;
    return FALSE;
}

// For code 333 this yields TRUE and base 5. When the code is no alias, *psBase is left untouched,
// so the caller must preset it or check *pbAlias before using it.
void vGetPaperAliasBase(SHORT sPaper, BOOL* pbAlias, SHORT* psBase)
{
    for (const PAIR16* p = kPaperAlias; p->a != 0; ++p) {
        if (p->a == sPaper) {
            if (pbAlias != nullptr)
                *pbAlias = TRUE;
            if (psBase != nullptr)
                *psBase = p->b;
            return;
        }
    }
    if (pbAlias != nullptr)
        *pbAlias = FALSE;
}

// Code 512 is not a user paper: the range starts at 513, which is entry 1.
BOOL bIsUserPaperCode(SHORT sPaper)
{
    return sPaper == DMPAPER_USER || (sPaper >= 513 && sPaper <= 521) ? TRUE : FALSE;
}

// Maps 513 to 521 onto entries 1 to 9 and DMPAPER_USER onto 10. The result 0 means "not a user
// paper", and the callers here replace it with entry 1 before reading.
INT iUserPaperIndex(SHORT sPaper)
{
    if (sPaper >= 513 && sPaper <= 521)
        return sPaper - 512;
    if (sPaper == DMPAPER_USER)
        return 10;
    return 0;
}

// Inverse of iUserPaperIndex for entries 1 to 10: code 515 gives 3, and 3 gives 515 again. Entry 1
// and any number out of range end at 513.
SHORT wUserPaperCode(INT iEntry)
{
    if (iEntry >= 2 && iEntry <= 9)
        return static_cast<SHORT>(512 + iEntry);
    if (iEntry == 10)
        return DMPAPER_USER;
    return 513;
}

// Delivers the raw size in 1/1000 inch. Both locals start at 0, and either output pointer may be
// null.
void vGetUserPaperSize(SHORT sPaper, LONG* plWidth, LONG* plLength, LPCWSTR pPrinterName)
{
    INT n = iUserPaperIndex(sPaper);
    LONG lWidth = 0;
    LONG lLength = 0;
    bGetUserPaperEntry(pPrinterName, 0, n == 0 ? 1 : n, &lWidth, &lLength, nullptr, 0);
    if (plWidth != nullptr)
        *plWidth = lWidth;
    if (plLength != nullptr)
        *plLength = lLength;
}

void vGetUserPaperSizeTenthMm(SHORT sPaper, SHORT* psWidth, SHORT* psLength, LPCWSTR pPrinterName,
                              SHORT* psUnit)
{
    INT n = iUserPaperIndex(sPaper);
    USERPAPER entry = {};
    bGetUserPaperEntryRecord(pPrinterName, n == 0 ? 1 : n, &entry);
    // Here the conversion rounds to the nearest 0.1 mm, unlike the truncating one in
    // vCustomGeometry: 8267 gives (2099818 + 500) / 1000 = 2100 instead of 2099.
    if (psWidth != nullptr)
        *psWidth = sSatShort((static_cast<std::int64_t>(entry.lWidth) * 254 + 500) / 1000);
    if (psLength != nullptr)
        *psLength = sSatShort((static_cast<std::int64_t>(entry.lLength) * 254 + 500) / 1000);
    if (psUnit != nullptr)
        *psUnit = entry.sUnit;
}

// Despite the name, a value out of range is not moved to the nearest limit but replaced by the
// feature's default. Both limits themselves are accepted.
LONG lClampToRange(OPTIONDB* pdb, WORD wFeatureId, LONG lValue)
{
    LONG lMin = lQueryOption(pdb, wFeatureId, OPTDB_MIN, nullptr, 0, 0);
    LONG lMax = lQueryOption(pdb, wFeatureId, OPTDB_MAX, nullptr, 0, 0);
    if (lValue >= lMin && lValue <= lMax)
        return lValue;
    return lGetOptionDefault(pdb, wFeatureId);
}

// Looks a value up among a feature's options and returns its index. 0xFFFF stands both for "not
// found" and for short memory, so callers treat the two alike. iFlag has no effect.
WORD wFindOptionIndex(OPTIONDB* pdb, LONG* pWork, WORD wFeatureId, SHORT sValue, SHORT* psOut, INT iFlag)
{
    (void)iFlag;
    LONG c = 0;
    LONG* pOwn = nullptr;
    if (pWork == nullptr) {
        pOwn = pAllocOptionValues(pdb, wFeatureId, &c);
        if (pOwn == nullptr)
            return 0xFFFF;
        pWork = pOwn;
    } else {
        // A buffer supplied by the caller must have room for every option of the feature as a
        // LONG; its size is not checked here.
        c = lQueryOption(pdb, wFeatureId, OPTDB_COUNT, nullptr, 0, 0);
        lQueryOption(pdb, wFeatureId, OPTDB_VALUES, pWork, 0, 1);
    }
    LONG i = lIndexOfValue(pWork, c, sValue);
    // *psOut is written only on a match, so a caller's preset value survives a miss.
    if (i >= 0 && psOut != nullptr)
        *psOut = static_cast<SHORT>(pWork[i]);
    // pOwn is still null when the caller supplied the buffer, so the caller's block is never
    // released here.
    vFreeDrvBlock(pOwn);
    return i >= 0 ? static_cast<WORD>(i) : static_cast<WORD>(0xFFFF);
}

// An unknown code gives 0, which is also the index of the first option. Use wFindOptionIndex where
// the two must be told apart.
INT iPaperOptionIndex(OPTIONDB* pdb, SHORT sPaper)
{
    WORD w = wFindOptionIndex(pdb, nullptr, 0, sPaper, nullptr, 1);
    return w == 0xFFFF ? 0 : w;
}

// Works out margins for a user-defined size, in 0.01 mm. The part of the paper beyond the
// printable maximum is split between opposite edges, then each edge is raised to the minimum
// margin from the limit record.
void vGetUserSizeMarginsFor(SHORT sSource, SHORT sSourceUnit, LONG lWidth, LONG lLength, LONG* plLeft,
                            LONG* plTop, LONG* plRight, LONG* plBottom)
{
    USERSIZELIMIT row = {};
    pGetUserSizeLimit(&row, sSource, sSourceUnit, 1);
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;
    // The limits are in 0.1 mm; times 10 they match the 0.01 mm of lWidth and lLength.
    std::int64_t maxW = static_cast<std::int64_t>(row.lMaxPrintWidth) * 10;
    std::int64_t maxL = static_cast<std::int64_t>(row.lMaxPrintLength) * 10;
    if (lWidth > maxW) {
        std::int64_t excess = lWidth - maxW;
        // An odd remainder goes to the left: an excess of 301 splits into 151 and 150. Top and
        // bottom follow the same rule.
        left = (excess + 1) / 2;
        right = excess - left;
    }
    if (lLength > maxL) {
        std::int64_t excess = lLength - maxL;
        top = (excess + 1) / 2;
        bottom = excess - top;
    }
    // The minimums come after the split, so that paper within the printable limit, whose excess is
    // 0, still gets its margins.
    if (left < row.alMargin[0]) left = row.alMargin[0];
    if (top < row.alMargin[1]) top = row.alMargin[1];
    if (right < row.alMargin[2]) right = row.alMargin[2];
    if (bottom < row.alMargin[3]) bottom = row.alMargin[3];
    if (plLeft != nullptr) *plLeft = lSatLong(left);
    if (plTop != nullptr) *plTop = lSatLong(top);
    if (plRight != nullptr) *plRight = lSatLong(right);
    if (plBottom != nullptr) *plBottom = lSatLong(bottom);
}

// ---- binding ------------------------------------------------------------------------

void vGetBindInputs(const DRVDEVMODE* pdm, BINDINPUTS* pIn)
{
    const PRIVATEDEVMODE& pv = pdm->priv;
    const ENVEXTRA& env = pv.env;
    // Binding is judged on the output paper, not the document paper, so lpOutputPaper must be
    // settled before the position is asked for. Validation does this in step 4, ahead of step 6.
    pIn->sPaper = pv.lpOutputPaper;
    pIn->sOrientation = pdm->dm.dmOrientation;
    pIn->sPrnType = env.lpPRNType;
    pIn->sBindPosit = env.lpBindPosit;
    pIn->sNupCheck = env.Nup_Check;
    pIn->sLayout = pv.lpLayout;
    pIn->sOnePerSheetCheck = env.POD_OnePerSheet_Check;
    pIn->sFoldCheck = env.Fold_Check;
    pIn->sFold = env.lpFold;
    pIn->sAdhesiveBindCheck = env.AdhesiveBind_Check;
}

// Derives the binding position from paper, orientation and finishing settings. An explicit setting
// is returned as it is; for the automatic setting 1 the paper's binding class and the effective
// orientation decide. The result 1 means that no position could be derived.
WORD wBindPositionOfInputs(const BINDINPUTS* pIn)
{
    if (pIn == nullptr)
        return 1;
    // Drops the bits 0x1000 and 0x2000, so that 4105 (0x1009) is looked up as paper 9.
    SHORT sPaper = static_cast<SHORT>(pIn->sPaper & ~0x3000);
    SHORT sOrient = pIn->sOrientation;
    if (pIn->sOnePerSheetCheck == 1) {
        for (const PAIR16* p = kOnePerSheetPaper; p->a != 0; ++p) {
            if (p->a == sPaper) {
                sPaper = p->b;
                // The replacement is made once and not chained: 11 becomes 9 and stays 9, although
                // 9 has an entry of its own.
                break;
            }
        }
    }
    // This swap and the next are independent; when both options are on they cancel out.
    if (pIn->sNupCheck == 1 && (pIn->sLayout == 5 || pIn->sLayout == 8))
        sOrient = sSwapOrientation(sOrient);
    if (pIn->sOnePerSheetCheck == 1)
        sOrient = sSwapOrientation(sOrient);
    // Anything but 1 is the user's own choice and overrides the paper tables.
    if (pIn->sBindPosit != 1)
        return static_cast<WORD>(pIn->sBindPosit);

    SHORT sClass = 0;
    for (const PAIR16* p = kBindClass; p->a != 0; ++p) {
        if (p->a == sPaper) {
            sClass = p->b;
            break;
        }
    }
    if (sClass == 0)
        return 1;
    // Searches one column of the fold pairs: the folded-edge codes when bFirst is true, the plain
    // codes otherwise. 2057 is found in the first, 9 in the second.
    auto bInFold = [sPaper](bool bFirst) {
        for (const PAIR16* p = kFoldPairs; p->a != 0; ++p)
            if ((bFirst ? p->a : p->b) == sPaper)
                return true;
        return false;
    };
    // The order matters: print type 3 and adhesive binding force class 1 before any fold is
    // considered. Fold 21 then affects only folded-edge codes and fold 22 only plain ones; other
    // papers keep their table class.
    if (pIn->sPrnType == 3 || pIn->sAdhesiveBindCheck == 1)
        sClass = 1;
    else if (pIn->sFoldCheck == 1 && pIn->sFold == 21 && bInFold(true))
        sClass = 1;
    else if (pIn->sFoldCheck == 1 && pIn->sFold == 22 && bInFold(false))
        sClass = 2;
    // Class 1 gives 2 in portrait and 4 otherwise; class 2 gives the opposite. With no other
    // options, portrait paper 9 (class 1) yields 2 and portrait paper 8 (class 2) yields 4.
    if (sClass == 1)
        return sOrient == 1 ? 2 : 4;
    return sOrient == 1 ? 4 : 2;
}

// Positions 2, 3 and 4 become sides 1, 2 and 3, and the undecided position 1 also becomes side 1.
// Validation stores the result in lpBindMargin, where lBindMarginRatio reads it.
WORD wBindSideOfPosition(WORD wPosition)
{
    if (wPosition == 3)
        return 2;
    if (wPosition == 4)
        return 3;
    return 1;
}

WORD wGetBindPosition(const DRVDEVMODE* pdm)
{
    if (pdm == nullptr)
        return 1;
    BINDINPUTS in = {};
    vGetBindInputs(pdm, &in);
    return wBindPositionOfInputs(&in);
}

WORD wGetBindSide(const DRVDEVMODE* pdm)
{
    return wBindSideOfPosition(wGetBindPosition(pdm));
}

// ---- merge --------------------------------------------------------------------------

void vMergePublicDevmode(OPTIONDB* pdb, const DEVMODEW* pIn, DRVDEVMODE* pdm)
{
    if (pdb == nullptr || pIn == nullptr || pdm == nullptr)
        return;
    // Fields beyond the caller's dmSize are not part of its DEVMODE.
    if (!bCallerHas(pIn, offsetof(DEVMODEW, dmFields), sizeof(DWORD)))
        return;
    DEVMODEW& dm = pdm->dm;
    // A field is taken over only if its dmFields bit is set and it lies inside the caller's
    // dmSize; most are also checked against the option database, and a rejected value leaves the
    // driver's own in place.
    const DWORD f = pIn->dmFields;

    LONG cPapers = 0;
    LONG* pPapers = pAllocOptionValues(pdb, 0, &cPapers);
    LONG* pSizes = static_cast<LONG*>(pAllocDrvBlock(sizeof(LONG) * 2 * (static_cast<SIZE_T>(cPapers) + 1)));
    // Either block may have been allocated, so both are released. The driver's DEVMODE has not
    // been touched at this point.
    if (pPapers == nullptr || pSizes == nullptr) {
        vFreeDrvBlock(pPapers);
        vFreeDrvBlock(pSizes);
        return;
    }

    const bool bHasPaper = bCallerHas(pIn, offsetof(DEVMODEW, dmPaperSize), sizeof(SHORT));
    const bool bHasDims = bCallerHas(pIn, offsetof(DEVMODEW, dmPaperWidth), sizeof(SHORT));
    LONG iFound = -1;
    if ((f & DM_PAPERSIZE) && bHasPaper) {
        // A paper code the device does not offer is ignored. iFound then stays -1, which also
        // keeps the size lookup below from running.
        iFound = lIndexOfValue(pPapers, cPapers, pIn->dmPaperSize);
        if (iFound >= 0)
            dm.dmPaperSize = pIn->dmPaperSize;
    }
    // Either of the two flags brings in both dimensions. Without them, a newly accepted paper code
    // pulls its size from the database, so that code and size stay in step.
    if ((f & (DM_PAPERLENGTH | DM_PAPERWIDTH)) && bHasDims) {
        dm.dmPaperLength = pIn->dmPaperLength;
        dm.dmPaperWidth = pIn->dmPaperWidth;
    } else if (iFound >= 0) {
        LONG aSize[2] = {0, 0};
        lQueryOption(pdb, 0, OPTDB_PAPERSIZE, aSize, iFound, 0);
        dm.dmPaperWidth = static_cast<SHORT>(aSize[0] / 10);
        dm.dmPaperLength = static_cast<SHORT>(aSize[1] / 10);
    }
    // A size without a paper code is traced back to a paper. If the caller also sets DM_PAPERSIZE,
    // the code takes precedence and no search is made.
    if ((f & (DM_PAPERLENGTH | DM_PAPERWIDTH)) && !(f & DM_PAPERSIZE) && bHasDims) {
        const LONG w = pIn->dmPaperWidth;
        const LONG l = pIn->dmPaperLength;
        LONG iMatch = -1;
        lQueryOption(pdb, 0, OPTDB_PAPERSIZES, pSizes, 0, 0);
        for (LONG i = 0; i < cPapers && iMatch < 0; ++i) {
            LONG pw = pSizes[2 * i] / 10;
            LONG pl = pSizes[2 * i + 1] / 10;
            // Both orientations match: a request of 2970 x 2100 finds a paper stored as 21000 x
            // 29700.
            if ((pw == w && pl == l) || (pw == l && pl == w))
                iMatch = i;
        }
        // The second attempt uses sizes derived from 1/300 inch, whose truncation can differ by
        // 0.1 mm: 2480 * 254 / 300 gives 2099 where the millimetre record would say 2100. Callers
        // using such values are still matched.
        if (iMatch < 0) {
            // Clears the sizes of the first pass so that none of them can be mistaken for a 1/300
            // inch record.
            std::memset(pSizes, 0, sizeof(LONG) * 2 * static_cast<SIZE_T>(cPapers));
            lQueryOption(pdb, 0, OPTDB_PAPERSIZES300, pSizes, 0, 0);
            for (LONG i = 0; i < cPapers && iMatch < 0; ++i) {
                LONG pw = static_cast<LONG>(static_cast<DWORD>(pSizes[2 * i]) * 254u / 300u);
                LONG pl = static_cast<LONG>(static_cast<DWORD>(pSizes[2 * i + 1]) * 254u / 300u);
                if ((pw == w && pl == l) || (pw == l && pl == w))
                    iMatch = i;
            }
        }
        // With no match the paper becomes DMPAPER_USER, and the dimensions copied above describe
        // it.
        dm.dmPaperSize = iMatch >= 0 ? static_cast<SHORT>(pPapers[iMatch]) : static_cast<SHORT>(DMPAPER_USER);
    }
    vFreeDrvBlock(pPapers);
    vFreeDrvBlock(pSizes);

    if ((f & DM_PRINTQUALITY) && bCallerHas(pIn, offsetof(DEVMODEW, dmPrintQuality), sizeof(SHORT))) {
        // The resolution must be one of feature 5's options. The vertical resolution always
        // follows the horizontal one; the caller's dmYResolution is not read.
        if (wFindOptionIndex(pdb, nullptr, 5, pIn->dmPrintQuality, nullptr, 1) != 0xFFFF) {
            dm.dmPrintQuality = pIn->dmPrintQuality;
            dm.dmYResolution = pIn->dmPrintQuality;
        }
    }
    if ((f & DM_ORIENTATION) && bCallerHas(pIn, offsetof(DEVMODEW, dmOrientation), sizeof(SHORT))) {
        if (wFindOptionIndex(pdb, nullptr, 3, pIn->dmOrientation, nullptr, 1) != 0xFFFF)
            dm.dmOrientation = pIn->dmOrientation;
    }
    if ((f & DM_COPIES) && bCallerHas(pIn, offsetof(DEVMODEW, dmCopies), sizeof(SHORT))) {
        LONG lMax = lQueryOption(pdb, 2, OPTDB_MAX, nullptr, 0, 0);
        LONG lMin = lQueryOption(pdb, 2, OPTDB_MIN, nullptr, 0, 0);
        // Too many copies are cut to the maximum, while too few fall back to the default rather
        // than to the minimum.
        if (pIn->dmCopies > lMax)
            dm.dmCopies = static_cast<SHORT>(lMax);
        else if (pIn->dmCopies < lMin)
            dm.dmCopies = static_cast<SHORT>(lGetOptionDefault(pdb, 2));
        else
            dm.dmCopies = pIn->dmCopies;
    }
    if ((f & DM_DUPLEX) && bCallerHas(pIn, offsetof(DEVMODEW, dmDuplex), sizeof(SHORT))) {
        if (pIn->dmDuplex >= 1 && pIn->dmDuplex <= 3)
            dm.dmDuplex = pIn->dmDuplex;
    }
    if ((f & DM_DEFAULTSOURCE) && bCallerHas(pIn, offsetof(DEVMODEW, dmDefaultSource), sizeof(SHORT))) {
        if (wFindOptionIndex(pdb, nullptr, 27, pIn->dmDefaultSource, nullptr, 1) != 0xFFFF)
            dm.dmDefaultSource = pIn->dmDefaultSource;
    }
}

// Takes the public fields one by one, then the private block as a whole. TRUE does not tell
// whether the private part was accepted. That block brings its own derived sizes and areas, which
// validation recomputes for the merged paper and resolution.
BOOL bMergeDevmode(OPTIONDB* pdb, const DEVMODEW* pIn, DRVDEVMODE* pdm)
{
    if (pdb == nullptr || pIn == nullptr || pdm == nullptr)
        return FALSE;
    vMergePublicDevmode(pdb, pIn, pdm);
    // The private part is taken only when it is one of the driver's size
    // (callers check the kind first); anything else would be read beyond
    // the caller's DEVMODE or land on the wrong fields.
    if (pIn->dmSize == DRVDEVMODE_PUBLIC_SIZE && pIn->dmDriverExtra == DRVDEVMODE_EXTRA_SIZE)
        std::memmove(&pdm->priv, reinterpret_cast<const BYTE*>(pIn) + DRVDEVMODE_PUBLIC_SIZE,
                     DRVDEVMODE_EXTRA_SIZE);
    return TRUE;
}

// ---- validation ---------------------------------------------------------------------

BOOL bValidateDevmode(OPTIONDB* pdb, DRVDEVMODE* pdm, LPCWSTR pPrinterName)
{
    // Without a printer handle, user paper sizes are looked up by pPrinterName.
    return bValidatePrinterDevmode(pdb, pdm, pPrinterName, nullptr);
}

// Corrects the DEVMODE in place instead of rejecting it; FALSE is returned only for a null pdm or
// pdb. The steps build on each other: pixels need the resolution, the output paper needs the paper
// geometry, and binding needs the output paper.
BOOL bValidatePrinterDevmode(OPTIONDB* pdb, DRVDEVMODE* pdm, LPCWSTR pPrinterName, HANDLE hPrinter)
{
    if (pdm == nullptr)
        return FALSE;
    // Rewrites sizes, versions and marks and resets dmFields to the driver's defaults; the null
    // name keeps dmDeviceName as it is. This happens even if the database is missing.
    vInitDevmodeHeader(pdm, nullptr);
    if (pdb == nullptr)
        return FALSE;

    DEVMODEW& dm = pdm->dm;
    PRIVATEDEVMODE& pv = pdm->priv;
    ENVEXTRA& env = pv.env;

    // 1. Resolution.
    const SHORT sIncoming = dm.dmPrintQuality;
    // The resolution recorded by the previous pass. It is saved now because lpResolution may be
    // overwritten below, while step 5 still needs the old value.
    const SHORT sLast = env.lpResolution;
    if (env.lpOutput == 1 && env.sFaxQualityFlag != 0) {
        dm.dmPrintQuality = env.lpQuality;
    } else if (env.lpOutput == 1) {
        env.lpOutput = 2;
    } else {
        env.lpOutput = 2;
        if (wFindOptionIndex(pdb, nullptr, 5, sIncoming, nullptr, 1) != 0xFFFF)
            dm.dmPrintQuality = sIncoming;
        else
            dm.dmPrintQuality = static_cast<SHORT>(lGetOptionDefault(pdb, 5));
    }
    // A resolution of 0 or less would reach every pixel computation.
    if (dm.dmPrintQuality <= 0)
        dm.dmPrintQuality = static_cast<SHORT>(lGetOptionDefault(pdb, 5));
    dm.dmYResolution = dm.dmPrintQuality;
    bool bResolutionChanged = false;
    // Only output 2 counts as a change of resolution and leads to a zoom adjustment. Otherwise the
    // incoming value is recorded, not the lpQuality that replaced it.
    if (env.lpOutput == 2)
        bResolutionChanged = dm.dmPrintQuality != sLast;
    else
        env.lpResolution = sIncoming;

    // 2. The output paper follows the paper when it is "as the document".
    if (dm.dmPaperSize != env.sZoomPaperSize && env.RVOutputPaperSize == 257)
        pv.lpOutputPaper = dm.dmPaperSize;

    // 3. Paper geometry.
    PAPERGEOMETRY g = {};
    if (bIsUserPaperCode(dm.dmPaperSize)) {
        vCustomGeometry(pdb, pdm, dm.dmPaperSize, TRUE, pPrinterName, hPrinter, &g);
        dm.dmPaperWidth = g.sWidth;
        dm.dmPaperLength = g.sLength;
        env.sCustomPaperWidth = g.sWidth;
        env.sCustomPaperLength = g.sLength;
        pv.rcPaperAreaPx = g.rcAreaPx;
        env.rcCustomAreaPx = g.rcAreaPx;
        // The flags tell a reader of the DEVMODE that width and length are meaningful. For a
        // standard paper they are cleared below, so that the paper code alone defines the size.
        dm.dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
    } else {
        vStandardGeometry(pdb, dm.dmPaperSize, dm.dmPrintQuality, &g);
        dm.dmPaperWidth = g.sWidth;
        dm.dmPaperLength = g.sLength;
        pv.rcPaperAreaPx = g.rcAreaPx;
        env.sCustomPaperWidth = 0;
        env.sCustomPaperLength = 0;
        dm.dmFields &= ~static_cast<DWORD>(DM_PAPERLENGTH | DM_PAPERWIDTH);
    }
    pv.rcPaperAreaMm = g.rcAreaMm;
    pv.lPaperWidthPx = g.lWidthPx;
    pv.lPaperLengthPx = g.lLengthPx;

    // 4. Output paper.
    if (pv.ZoomCheck == 0 || pv.lpOutputPaper == 0) {
        // Without zoom the output is the paper itself, so all its geometry is copied from the
        // results of step 3.
        pv.lpOutputPaper = dm.dmPaperSize;
        env.sOutputPaperWidth = dm.dmPaperWidth;
        env.sOutputPaperLength = dm.dmPaperLength;
        env.rcOutputAreaMm = pv.rcPaperAreaMm;
        pv.rcOutputAreaPx = pv.rcPaperAreaPx;
        pv.lOutputWidthPx = pv.lPaperWidthPx;
        pv.lOutputLengthPx = pv.lPaperLengthPx;
        env.UDMediaWidth = env.sCustomPaperWidth;
        env.UDMediaLength = env.sCustomPaperLength;
    } else if (bIsUserPaperCode(pv.lpOutputPaper)) {
        PAPERGEOMETRY o = {};
        // FALSE because dmPaperWidth and dmPaperLength now describe the document paper; the output
        // size must come from the stored entry.
        vCustomGeometry(pdb, pdm, pv.lpOutputPaper, FALSE, pPrinterName, hPrinter, &o);
        env.UDMediaWidth = o.sWidth;
        env.UDMediaLength = o.sLength;
        pv.rcOutputAreaPx = o.rcAreaPx;
        pv.lOutputWidthPx = o.lWidthPx;
        pv.lOutputLengthPx = o.lLengthPx;
        env.rcOutputAreaMm = o.rcAreaMm;
        // The output size keeps the unchecked dimensions, while UDMediaWidth and UDMediaLength
        // above hold the range-checked ones.
        env.sOutputPaperWidth = o.sPlainWidth;
        env.sOutputPaperLength = o.sPlainLength;
    } else {
        // The 0x1000 bit is carried over from the document paper: output 9 with paper 0x1008
        // becomes 0x1009.
        pv.lpOutputPaper = static_cast<SHORT>((pv.lpOutputPaper & ~0x1000) | (dm.dmPaperSize & 0x1000));
        PAPERGEOMETRY o = {};
        vStandardGeometry(pdb, pv.lpOutputPaper, dm.dmPrintQuality, &o);
        env.sOutputPaperWidth = o.sWidth;
        env.sOutputPaperLength = o.sLength;
        env.rcOutputAreaMm = o.rcAreaMm;
        pv.rcOutputAreaPx = o.rcAreaPx;
        pv.lOutputWidthPx = o.lWidthPx;
        pv.lOutputLengthPx = o.lLengthPx;
        env.UDMediaWidth = 0;
        env.UDMediaLength = 0;
    }

    // 5. Zoom.
    LONG lZoom = pv.Zoom;
    // Going to 300 dpi doubles the zoom and switches it on, so 100 becomes 200; leaving 300 dpi
    // halves it and restores the check from bZoomFitted. A change between other resolutions leaves
    // the zoom alone.
    if (bResolutionChanged) {
        if (dm.dmPrintQuality == 300) {
            pv.ZoomCheck = 1;
            lZoom *= 2;
        } else if (sLast == 300) {
            pv.ZoomCheck = env.bZoomFitted;
            lZoom /= 2;
        }
        // Recording the new resolution keeps a second validation from doubling or halving the zoom
        // again.
        env.lpResolution = dm.dmPrintQuality;
    }
    if (pv.ZoomCheck != 0) {
        // A paper change since the last fit discards the zoom so far and fits the new paper to the
        // output. sZoomPaperSize is updated here and not earlier because step 2 compares against
        // its old value.
        if (dm.dmPaperSize != env.sZoomPaperSize) {
            lZoom = lFitRatio(pv.rcPaperAreaMm, env.rcOutputAreaMm);
            env.sZoomPaperSize = dm.dmPaperSize;
            env.bZoomFitted = 1;
        }
        if (((env.BindMargin_Check == 1 && env.Layout_Check2 == 1) ||
             (env.POD_BindMargin_Check == 1 && env.POD_Check == 1)) &&
            env.lpMarginMode == 2)
            lZoom = lBindMarginRatio(pdm);
        LONG lMax = lQueryOption(pdb, 26, OPTDB_MAX, nullptr, 0, 0);
        LONG lMin = lQueryOption(pdb, 26, OPTDB_MIN, nullptr, 0, 0);
        // A zoom out of range is replaced by the default of feature 26, not cut to the limit. The
        // check comes last so that it covers doubled, fitted and margin-based values alike.
        if (lZoom > lMax || lZoom < lMin)
            lZoom = lGetOptionDefault(pdb, 26);
    } else {
        lZoom = 100;
    }
    pv.Zoom = static_cast<SHORT>(lZoom);

    // 6. Duplex and binding.
    if (dm.dmDuplex == 1) {
        env.lpPRNType = 1;
    } else if (dm.dmDuplex < 1 || dm.dmDuplex > 3) {
        dm.dmDuplex = 1;
        env.lpPRNType = 1;
    }
    // Print type 3 is left as it is, and its binding setting is not adjusted to the duplex mode.
    if ((dm.dmDuplex == 2 || dm.dmDuplex == 3) && env.lpPRNType != 3) {
        env.lpPRNType = 2;
        // The same turns as in wBindPositionOfInputs, so that the duplex mode is compared with the
        // orientation that function uses.
        SHORT sOrient = dm.dmOrientation;
        if (env.Nup_Check == 1 && (pv.lpLayout == 5 || pv.lpLayout == 8))
            sOrient = sSwapOrientation(sOrient);
        if (env.POD_OnePerSheet_Check == 1)
            sOrient = sSwapOrientation(sOrient);
        const BYTE bSetting = env.lpBindPosit;
        // Portrait with duplex 2, or landscape with duplex 3, calls for position 2 or 3; the other
        // combinations call for 4. Automatic binding is resolved first: portrait paper 8 yields 4,
        // which conflicts with duplex 2, so the setting becomes 2.
        if ((sOrient == 2 && dm.dmDuplex == 3) || (sOrient == 1 && dm.dmDuplex == 2)) {
            WORD wValue = bSetting == 1 ? wGetBindPosition(pdm) : bSetting;
            if (wValue != 2 && wValue != 3)
                env.lpBindPosit = 2;
        } else if (bSetting == 2 || bSetting == 3 || (bSetting == 1 && wGetBindPosition(pdm) != 4)) {
            env.lpBindPosit = 4;
        }
    }
    // Both values are derived after lpBindPosit has been corrected, as they depend on it.
    env.bBindPosition = static_cast<BYTE>(wGetBindPosition(pdm));
    env.lpBindMargin = static_cast<BYTE>(wGetBindSide(pdm));

    // 7. Copies.
    LONG lMaxCopies = lQueryOption(pdb, 2, OPTDB_MAX, nullptr, 0, 0);
    LONG lMinCopies = lQueryOption(pdb, 2, OPTDB_MIN, nullptr, 0, 0);
    if (dm.dmCopies > lMaxCopies)
        dm.dmCopies = static_cast<SHORT>(lMaxCopies);
    else if (dm.dmCopies < lMinCopies)
        dm.dmCopies = static_cast<SHORT>(lGetOptionDefault(pdb, 2));

    // 8. Derived fields.
    std::memcpy(&pv.dmPublic, &dm, sizeof(DEVMODEW));
    // The copy in dmPublic has just been taken, so any step that changes dm must stay above it;
    // the steps below alter private fields only.
    pv.bCopyOf784 = pv.bSetting784;
    pv.bGraphicsClass = pv.lpGraphicsMode == 1 ? 3 : 2;
    pv.bSetting785 = 1;
    pv.bSetting787 = 1;
    pv.sMaxCopies = static_cast<SHORT>(lMaxCopies);

    // 9. An overlay needs a file of its own.
    if (pv.lpOverlay != 1) {
        SIZE_T n = cchDrvText(pv.szOverlayFile, 260);
        // The length is tested first, so a longer file name that merely begins with the default
        // name is kept.
        bool bDefault = n == 10 && std::memcmp(pv.szOverlayFile, kOverlayDefaultName, 10 * sizeof(WCHAR)) == 0;
        // An empty name or the placeholder name gives the overlay nothing to print, so the setting
        // returns to 1.
        if (n == 0 || bDefault)
            pv.lpOverlay = 1;
    }

    // 10. The paper source.
    env.sPaperSource = dm.dmDefaultSource;
    return TRUE;
}
