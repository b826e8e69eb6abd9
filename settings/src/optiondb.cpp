// The option database: handles and queries over the constant tables.
#include "settings/optiondb.h"

#include <cstring>

#include "rx/userres.h"
#include "rx/winbase.h"
#include "rx/wstr.h"
#include "settings/strcache.h"

namespace {

// Telephone country codes of the metric region (Japan, 81, is its own); the
// NT 4.0 build's list has no 352.
constexpr WORD kMetricCountries[] = {
    7,   20,  27,  30,  31,  32,  33,  34,  36,  39,  40,  41,  43,  44,  45,  46,  47,  48,  49,
    60,  61,  62,  63,  64,  65,  66,  82,  84,  86,  90,  91,  92,  212, 213, 216, 218, 254, 263,
    298, 351,
#if RV_REGION_HAS_352
    352,
#endif
    353, 354, 355, 358, 359, 370, 371, 372, 374, 375, 380, 381, 385, 386, 389, 421,
    852, 853, 886, 961, 962, 963, 964, 965, 966, 967, 968, 971, 972, 973, 974, 981, 994, 995,
};

// Tells which table a feature was found in, and so which row type the untyped first pointer may be
// cast to.
enum FeatureKind { KIND_NONE = 0, KIND_ITEM = 1, KIND_RANGE = 3, KIND_TEXT = 4, KIND_TEXTEX = 5 };

// Where a feature's rows are: the table gives its kind; the first row, the
// number of rows and the default index (the last row whose region mask
// shares a bit with the handle's, else 0).
struct FEATURELOC {
    int kind;
    const void* first;
    LONG count;
    LONG defIndex;
};

// Counts the rows that directly follow the first match with the same id, so a feature's rows must
// be adjacent and the table must close with an OPTDB_END_FEATURE row. For three rows with region
// masks 1, 2 and 3 and a handle region of 2, count is 3 and defIndex is 2.
template <typename Row>
bool LocateIn(const Row* table, int kind, WORD wFeatureId, DWORD dwRegion, FEATURELOC* loc) {
    const Row* p = table;
    while (p->wFeatureId != OPTDB_END_FEATURE && p->wFeatureId != wFeatureId) ++p;
    if (p->wFeatureId == OPTDB_END_FEATURE) return false;
    loc->kind = kind;
    loc->first = p;
    loc->count = 0;
    loc->defIndex = 0;
    for (; p->wFeatureId == wFeatureId; ++p) {
        if (p->dwRegion & dwRegion) loc->defIndex = loc->count;
        ++loc->count;
    }
    return true;
}

bool Locate(const OPTIONDB* pDb, WORD wFeatureId, FEATURELOC* loc) {
    // The end rows carry the id 0xFFFF, which therefore names no feature.
    if (wFeatureId == OPTDB_END_FEATURE) return false;
    // The tables are tried in this order, so an id present in two of them would be answered from
    // the earlier one alone.
    return LocateIn(g_OptionItems, KIND_ITEM, wFeatureId, pDb->dwRegion, loc) ||
           LocateIn(g_OptionRanges, KIND_RANGE, wFeatureId, pDb->dwRegion, loc) ||
           LocateIn(g_OptionTexts, KIND_TEXT, wFeatureId, pDb->dwRegion, loc) ||
           LocateIn(g_OptionTextsEx, KIND_TEXTEX, wFeatureId, pDb->dwRegion, loc);
}

const OPTIONITEM* Items(const FEATURELOC& loc) { return static_cast<const OPTIONITEM*>(loc.first); }
const OPTIONRANGE* Range(const FEATURELOC& loc) { return static_cast<const OPTIONRANGE*>(loc.first); }

// Meant for the two text kinds only, as anything but KIND_TEXT is read as an OPTIONTEXTEX row.
const WCHAR* TextOf(const FEATURELOC& loc, LONG index) {
    if (loc.kind == KIND_TEXT) return static_cast<const OPTIONTEXT*>(loc.first)[index].szText;
    return static_cast<const OPTIONTEXTEX*>(loc.first)[index].szText;
}

size_t BoundedLen(const WCHAR* s, size_t max) {
    size_t n = 0;
    while (n < max && s[n]) ++n;
    return n;
}

// The display name of an option into n characters (cut to n - 1 and
// terminated); empty without a name id or a library.
void LoadName(const OPTIONDB* pDb, WORD wNameId, WCHAR* out, LONG n) {
    // n must be positive, as a negative value would turn into a huge size here.
    std::memset(out, 0, static_cast<size_t>(n) * sizeof(WCHAR));
    if (wNameId == 0 || !pDb->hModule) return;
    LoadStringW(pDb->hModule, wNameId, out, n);
}

// The table ends at code 0, so code 0 is never found. The cast lets codes above 32767, held as
// negative SHORTs, match.
const PAPERINFO* FindPaper(SHORT sCode) {
    for (const PAPERINFO* p = g_PaperInfo; p->wPaperCode != 0; ++p)
        if (p->wPaperCode == static_cast<WORD>(sCode)) return p;
    return nullptr;
}

// Paper record layouts of operations 30 to 41: 0 sizes, 1 areas, 2 sizes in
// 1/300 inch, 3 areas in 1/300 inch.
size_t PaperRecordSize(int layout) { return (layout & 1) ? sizeof(OPTDBPAPERAREA) : sizeof(OPTDBPAPERSIZE); }

void WritePaperRecord(const PAPERINFO* p, int layout, BYTE* out) {
    LONG rec[4];
    switch (layout) {
    case 0: rec[0] = p->lWidth; rec[1] = p->lLength; break;
    case 1: rec[0] = p->lAreaLeft; rec[1] = p->lAreaTop; rec[2] = p->lAreaRight; rec[3] = p->lAreaBottom; break;
    case 2: rec[0] = p->lWidth300; rec[1] = p->lLength300; break;
    default:
        rec[0] = p->lArea300Left; rec[1] = p->lArea300Top; rec[2] = p->lArea300Right; rec[3] = p->lArea300Bottom;
        break;
    }
    std::memcpy(out, rec, PaperRecordSize(layout));
}

// For item names n counts characters, for texts it counts bytes, yet both return a length in
// characters. A range feature returns 0 with the buffer untouched.
LONG QueryName(const OPTIONDB* pDb, const FEATURELOC& loc, LONG index, LPVOID pOut, LONG n) {
    if (index < 0 || index >= loc.count) return 0;
    if (n <= 0) return 0;
    switch (loc.kind) {
    case KIND_ITEM: {
        auto* out = static_cast<WCHAR*>(pOut);
        LoadName(pDb, Items(loc)[index].wNameId, out, n);
        LONG len = static_cast<LONG>(BoundedLen(out, static_cast<size_t>(n)));
        return len < n ? len : n;
    }
    case KIND_TEXT:
    case KIND_TEXTEX: {
        // n counts bytes here; a buffer no larger than the text with its
        // terminator receives the empty text.
        std::memset(pOut, 0, static_cast<size_t>(n));
        const WCHAR* text = TextOf(loc, index);
        LONG len = static_cast<LONG>(BoundedLen(text, OPTDB_TEXT_CCH));
        // A text of 5 characters takes 12 bytes with its terminator, so n must be at least 13.
        if (n > 2 * len + 2) {
            size_t cb = static_cast<size_t>(n) < sizeof(WCHAR) * OPTDB_TEXT_CCH ? static_cast<size_t>(n)
                                                                                 : sizeof(WCHAR) * OPTDB_TEXT_CCH;
            std::memcpy(pOut, text, cb);
            return len < n ? len : n;
        }
        return 0;
    }
    default:
        return 0;
    }
}

// A range feature returns its default for each valid index, and texts return 0. An index out of
// range also returns 0, but leaves *pOut unchanged.
LONG QueryValue(const FEATURELOC& loc, LONG index, LONG* pOut) {
    if (index < 0 || index >= loc.count) return 0;
    if (pOut) *pOut = 0;
    LONG v = 0;
    if (loc.kind == KIND_ITEM)
        v = Items(loc)[index].sValue;
    else if (loc.kind == KIND_RANGE)
        v = Range(loc)->wDefault;
    if (pOut) *pOut = v;
    return v;
}

// Limits come from the feature's first row, whatever the region. A text with limits has no step
// and answers 0 for OPTDB_STEP.
LONG QueryLimit(const FEATURELOC& loc, LONG lOp, LONG* pOut) {
    if (loc.kind != KIND_RANGE && loc.kind != KIND_TEXTEX) return 0;
    if (pOut) *pOut = 0;
    LONG v = 0;
    if (loc.kind == KIND_RANGE) {
        const OPTIONRANGE* r = Range(loc);
        v = lOp == OPTDB_MIN ? r->sMin : lOp == OPTDB_MAX ? r->sMax : static_cast<LONG>(r->wStep);
    } else {
        const OPTIONTEXTEX* t = static_cast<const OPTIONTEXTEX*>(loc.first);
        v = lOp == OPTDB_MIN ? t->lMin : lOp == OPTDB_MAX ? t->lMax : 0;
    }
    if (pOut) *pOut = v;
    return v;
}

LONG QueryPaper(const FEATURELOC& loc, LONG lOp, LPVOID pOut, LONG lArg5) {
    if (loc.kind != KIND_ITEM || !pOut) return 0;
    // The operations come in groups of three, one group per layout. Operation 37 is 7 past the
    // first, so layout is 2 and which is 1: one paper's size in 1/300 inch.
    int layout = static_cast<int>((lOp - OPTDB_PAPERSIZES) / 3);
    int which = static_cast<int>((lOp - OPTDB_PAPERSIZES) % 3);  // 0 all, 1 one, 2 default
    auto* out = static_cast<BYTE*>(pOut);
    const OPTIONITEM* items = Items(loc);
    if (which == 0) {
        // The output advances even when a paper code is unknown, so record i belongs to row i. The
        // unknown paper's bytes stay as the caller left them.
        for (LONG i = 0; i < loc.count; ++i, out += PaperRecordSize(layout))
            if (const PAPERINFO* p = FindPaper(items[i].sValue)) WritePaperRecord(p, layout, out);
        return loc.count;
    }
    LONG index = which == 1 ? lArg5 : loc.defIndex;
    if (index < 0 || index >= loc.count) return 0;
    if (const PAPERINFO* p = FindPaper(items[index].sValue)) WritePaperRecord(p, layout, out);
    // Returns the row index, so 0 can mean either the first row or a failure.
    return index;
}

bool Excluded(SHORT sValue, SHORT sKey) { return bIsOptionExcluded(sValue, sKey) != FALSE; }

}  // namespace

// The list ends at the pair 0, 0, which therefore never matches. A row with just one zero does not
// end it, because of the ||.
BOOL bIsOptionExcluded(SHORT sValue, SHORT sKey) {
    for (const EXCLUDEPAIR* p = g_OptionExclusions; p->sValue != 0 || p->sKey != 0; ++p)
        if (p->sValue == sValue && p->sKey == sKey) return TRUE;
    return FALSE;
}

// Code 49 gives the metric region, and a code not listed, such as 1, gives the letter region.
DWORD dwRegionOfCountry(DWORD dwCountryCode) {
    if (dwCountryCode == 81) return OPTDB_REGION_JAPAN;
    for (WORD c : kMetricCountries)
        if (c == dwCountryCode) return OPTDB_REGION_METRIC;
    return OPTDB_REGION_LETTER;
}

// GPTR zeroes the block, so hModule stays null when the path is too long. The handle is still
// returned: names then come back empty while values keep working. The caller ends it with
// vCloseOptionDB.
OPTIONDB* pOpenOptionDB(DWORD dwCountryCode) {
    auto* pDb = static_cast<OPTIONDB*>(GlobalAlloc(GPTR, sizeof(OPTIONDB)));
    if (!pDb) return nullptr;
    WCHAR path[MAX_PATH];
    const WCHAR* dir = pGetDriverDirectory();
    size_t dirLen = rx::WLen(dir);
    size_t nameLen = rx::WLen(RV_RESOURCE_LIBRARY_NAME);
    // The strict < leaves room for the terminator within MAX_PATH. No separator is put between the
    // two parts, so one of them must bring it.
    if (dirLen + nameLen < MAX_PATH) {
        std::memcpy(path, dir, dirLen * sizeof(WCHAR));
        std::memcpy(path + dirLen, RV_RESOURCE_LIBRARY_NAME, (nameLen + 1) * sizeof(WCHAR));
        pDb->hModule = AcquireStringLibrary(path);
    }
    pDb->dwRegion = dwRegionOfCountry(dwCountryCode);
    return pDb;
}

void vCloseOptionDB(OPTIONDB* pDb) {
    if (!pDb) return;
    // The module handle is stored in the block, so it has to be released before the block is
    // freed.
    if (pDb->hModule) ReleaseStringLibrary(pDb->hModule);
    GlobalFree(pDb);
}

// Where an operation uses them, lArg5 is a row index and lArg6 a size. A result of 0 can be a
// failure or a real value.
LONG lQueryOption(const OPTIONDB* pDb, WORD wFeatureId, LONG lOp, LPVOID pOut, LONG lArg5, LONG lArg6) {
    if (!pDb) return 0;
    FEATURELOC loc;
    if (!Locate(pDb, wFeatureId, &loc)) return 0;
    switch (lOp) {
    case OPTDB_COUNT:
        return loc.count;
    case OPTDB_NAMES: {
        // Each name gets a slot of lArg6 characters, so pOut must hold count * lArg6 of them: 4
        // options at 64 return 256, with name 2 starting at 128.
        if (loc.kind != KIND_ITEM || !pOut || lArg6 <= 0) return 0;
        auto* out = static_cast<WCHAR*>(pOut);
        for (LONG i = 0; i < loc.count; ++i, out += lArg6) LoadName(pDb, Items(loc)[i].wNameId, out, lArg6);
        return loc.count * lArg6;
    }
    case OPTDB_NAME:
    case OPTDB_DEFNAME:
        if (!pOut) return 0;
        return QueryName(pDb, loc, lOp == OPTDB_NAME ? lArg5 : loc.defIndex, pOut, lArg6);
    case OPTDB_VALUES: {
        if (loc.kind != KIND_ITEM || !pOut) return 0;
        const OPTIONITEM* items = Items(loc);
        // lArg6 picks the element width: 2 writes SHORTs, anything else LONGs. The return is 0
        // even on success, so callers need OPTDB_COUNT to size the buffer.
        for (LONG i = 0; i < loc.count; ++i) {
            if (lArg6 == 2)
                static_cast<SHORT*>(pOut)[i] = items[i].sValue;
            else
                static_cast<LONG*>(pOut)[i] = items[i].sValue;
        }
        return 0;
    }
    case OPTDB_VALUE:
    case OPTDB_DEFVALUE:
        if (loc.kind != KIND_ITEM && loc.kind != KIND_RANGE && loc.kind != KIND_TEXT && loc.kind != KIND_TEXTEX)
            return 0;
        return QueryValue(loc, lOp == OPTDB_VALUE ? lArg5 : loc.defIndex, static_cast<LONG*>(pOut));
    case OPTDB_MIN:
    case OPTDB_MAX:
    case OPTDB_STEP:
        return QueryLimit(loc, lOp, static_cast<LONG*>(pOut));
    default:
        if (lOp >= OPTDB_PAPERSIZES && lOp <= OPTDB_DEFPAPERAREA300) return QueryPaper(loc, lOp, pOut, lArg5);
        return 0;
    }
}

LONG lGetOptionDefault(const OPTIONDB* pDb, WORD wFeatureId) {
    return lQueryOption(pDb, wFeatureId, OPTDB_DEFVALUE, nullptr, 0, 0);
}

// Answers count, names and values without the options excluded for sKey; other operations give 0.
// Features that are not item lists are never filtered and answer just the count.
LONG lQueryOptionExcluding(const OPTIONDB* pDb, WORD wFeatureId, LONG lOp, LPVOID pOut, LONG lArg5, LONG lArg6,
                           SHORT sKey) {
    if (!pDb) return 0;
    FEATURELOC loc;
    if (!Locate(pDb, wFeatureId, &loc)) return 0;
    if (loc.kind != KIND_ITEM) return lOp == OPTDB_COUNT ? loc.count : 0;
    const OPTIONITEM* items = Items(loc);
    switch (lOp) {
    case OPTDB_COUNT: {
        LONG kept = 0;
        for (LONG i = 0; i < loc.count; ++i)
            if (!Excluded(items[i].sValue, sKey)) ++kept;
        return kept;
    }
    case OPTDB_NAMES: {
        if (!pOut || lArg6 <= 0) return 0;
        auto* out = static_cast<WCHAR*>(pOut);
        LONG kept = 0;
        // Kept names are packed without gaps: with row 1 of 4 excluded, slots 0, 1 and 2 hold rows
        // 0, 2 and 3. A slot number is therefore no row index for lQueryOption.
        for (LONG i = 0; i < loc.count; ++i) {
            if (Excluded(items[i].sValue, sKey)) continue;
            LoadName(pDb, items[i].wNameId, out, lArg6);
            out += lArg6;
            ++kept;
        }
        return kept * lArg6;
    }
    case OPTDB_VALUES: {
        if (!pOut) return 0;
        // Values are SHORTs here whatever lArg6 says, unlike in lQueryOption, and follow the same
        // order as the names.
        auto* out = static_cast<SHORT*>(pOut);
        for (LONG i = 0; i < loc.count; ++i)
            if (!Excluded(items[i].sValue, sKey)) *out++ = items[i].sValue;
        return 0;
    }
    default:
        return 0;
    }
}

// The first matching row wins and a row key of 0 accepts any sSecondKey, so a row for a specific
// key must stand before the general one. Without a match row 0 is returned, so callers cannot tell
// a fallback from a hit.
USERSIZELIMIT* pGetUserSizeLimit(USERSIZELIMIT* pOut, SHORT sPaperSource, SHORT sSecondKey, SHORT sUnit) {
    if (!pOut) return nullptr;
    const USERSIZELIMIT* row = &g_UserSizeLimits[0];
    for (const USERSIZELIMIT& r : g_UserSizeLimits) {
        if (r.sPaperSource == sPaperSource && r.sUnit == sUnit && (r.sSecondKey == 0 || r.sSecondKey == sSecondKey)) {
            row = &r;
            break;
        }
    }
    *pOut = *row;
    return pOut;
}

// Ignores the unit, so among rows that differ in unit alone the first one's margins are used.
// pOut4 must have room for all of alMargin.
LONG* pGetUserSizeMargins(LONG* pOut4, SHORT sPaperSource, SHORT sSecondKey) {
    if (!pOut4) return nullptr;
    const USERSIZELIMIT* row = &g_UserSizeLimits[0];
    for (const USERSIZELIMIT& r : g_UserSizeLimits) {
        if (r.sPaperSource == sPaperSource && (r.sSecondKey == 0 || r.sSecondKey == sSecondKey)) {
            row = &r;
            break;
        }
    }
    std::memcpy(pOut4, row->alMargin, sizeof(row->alMargin));
    return pOut4;
}
