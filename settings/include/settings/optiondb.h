// The option database: every feature of the printer family that a setting
// can take, as constant tables, asked by FeatureId and operation code
// through a handle opened for a telephone country code (which fixes the
// region whose defaults apply).
#pragma once

#include "rx/wintypes.h"

// ---- region masks ----------------------------------------------------------
#define OPTDB_REGION_LETTER 0x000000FFu
#define OPTDB_REGION_METRIC 0x0000FF00u
#define OPTDB_REGION_JAPAN 0x00010000u
// Row masks: never the default / default everywhere / letter / metric+Japan.
#define OPTDB_ROW_NONE 0x00000000u
#define OPTDB_ROW_ALL 0xFFFFFFFFu
#define OPTDB_ROW_LETTER 0x000000FFu
#define OPTDB_ROW_METRIC 0x0001FF00u

#define OPTDB_END_FEATURE 0xFFFF
#define OPTDB_TEXT_CCH 257

// ---- operation codes (OPTDBOP) ---------------------------------------------
enum OPTDBOP : LONG {
    OPTDB_COUNT = 1,
    OPTDB_NAMES = 2,
    OPTDB_NAME = 3,
    OPTDB_DEFNAME = 4,
    OPTDB_VALUES = 5,
    OPTDB_VALUE = 6,
    OPTDB_DEFVALUE = 7,
    OPTDB_MIN = 8,
    OPTDB_MAX = 9,
    OPTDB_STEP = 10,
    OPTDB_PAPERSIZES = 30,
    OPTDB_PAPERSIZE = 31,
    OPTDB_DEFPAPERSIZE = 32,
    OPTDB_PAPERAREAS = 33,
    OPTDB_PAPERAREA = 34,
    OPTDB_DEFPAPERAREA = 35,
    OPTDB_PAPERSIZES300 = 36,
    OPTDB_PAPERSIZE300 = 37,
    OPTDB_DEFPAPERSIZE300 = 38,
    OPTDB_PAPERAREAS300 = 39,
    OPTDB_PAPERAREA300 = 40,
    OPTDB_DEFPAPERAREA300 = 41,
};

// ---- table rows --------------------------------------------------------------
#pragma pack(push, 1)
struct OPTIONITEM {  // kind 1: options with values
    WORD wFeatureId;
    WORD wNameId;  // display name in the string-resource library, 0 = none
    SHORT sValue;
    WORD wReserved;
    DWORD dwRegion;
};
struct OPTIONRANGE {  // kind 3: numeric range
    WORD wFeatureId;
    SHORT sMax;
    SHORT sMin;
    WORD wStep;
    WORD wDefault;
    WORD wReserved;
    DWORD dwRegion;
};
struct OPTIONTEXT {  // kind 4: default text
    WORD wFeatureId;
    WCHAR szText[OPTDB_TEXT_CCH];
    DWORD dwRegion;
};
struct OPTIONTEXTEX {  // kind 5: default text with limits
    WORD wFeatureId;
    WCHAR szText[OPTDB_TEXT_CCH];
    LONG lMin;
    LONG lMax;  // -1 = none
    DWORD dwRegion;
};
struct PAPERINFO {  // ended by a row whose paper code is 0
    WORD wPaperCode;
    WORD wReserved;
    LONG lWidth;  // 0.01 mm
    LONG lLength;
    LONG lAreaLeft, lAreaTop, lAreaRight, lAreaBottom;  // 0.01 mm from the top-left corner
    LONG lWidth300;  // 1/300 inch
    LONG lLength300;
    LONG lArea300Left, lArea300Top, lArea300Right, lArea300Bottom;
};
struct EXCLUDEPAIR {  // ended by (0, 0)
    SHORT sValue;
    SHORT sKey;
};
struct USERSIZELIMIT {
    SHORT sPaperSource;
    SHORT sSecondKey;  // 0 = any
    LONG lNameId;
    LONG lMinWidth, lMaxWidth, lMinLength, lMaxLength;  // in the row's unit
    LONG lMaxPrintWidth, lMaxPrintLength;
    LONG alMargin[4];  // left, top, right, bottom in 0.01 mm
    LONG alExtra[4];   // [1], [2]: alternative minimum and maximum width
    SHORT sUnit;       // 1 = 0.1 mm, 2 = 1/1000 inch
    SHORT sReserved;
};
#pragma pack(pop)
static_assert(sizeof(OPTIONITEM) == 12);
static_assert(sizeof(OPTIONRANGE) == 16);
static_assert(sizeof(OPTIONTEXT) == 520);
static_assert(sizeof(OPTIONTEXTEX) == 528);
static_assert(sizeof(PAPERINFO) == 52);
static_assert(sizeof(USERSIZELIMIT) == 68);

// Records of the paper operations.
struct OPTDBPAPERSIZE {
    LONG lWidth;
    LONG lLength;
};
struct OPTDBPAPERAREA {
    LONG lLeft, lTop, lRight, lBottom;
};

// ---- the tables (constant) ---------------------------------------------------
extern const OPTIONITEM g_OptionItems[];
extern const OPTIONRANGE g_OptionRanges[];
extern const OPTIONTEXT g_OptionTexts[];
extern const OPTIONTEXTEX g_OptionTextsEx[];
extern const PAPERINFO g_PaperInfo[];
extern const EXCLUDEPAIR g_OptionExclusions[];
#define RV_USERSIZELIMIT_ROWS 14
extern const USERSIZELIMIT g_UserSizeLimits[RV_USERSIZELIMIT_ROWS];


// ---- the handle ----------------------------------------------------------------
struct OPTIONDB {
    HMODULE hModule;  // the handle's own use of the string-resource library
    DWORD dwReserved;
    DWORD dwRegion;  // OPTDB_REGION_*
};

// The region mask of a telephone country code.
DWORD dwRegionOfCountry(DWORD dwCountryCode);

// A new handle for the country code (free with vCloseOptionDB), or null when
// no memory is left. Display names come from the string-resource library in
// the driver directory; without it the names are empty and all else works.
OPTIONDB* pOpenOptionDB(DWORD dwCountryCode);
void vCloseOptionDB(OPTIONDB* pDb);

// The query: result by operation, 0 for a null handle, an unknown feature or
// operation, a kind the operation does not answer, a missing output buffer
// (allowed only for operations 1 and 6 to 10) and an index out of range.
LONG lQueryOption(const OPTIONDB* pDb, WORD wFeatureId, LONG lOp, LPVOID pOut, LONG lArg5, LONG lArg6);
LONG lGetOptionDefault(const OPTIONDB* pDb, WORD wFeatureId);
// Whether the exclusion list pairs a paper source with a paper-source unit
// (the value of lpSourceUnit): the unit has no such tray.
BOOL bIsOptionExcluded(SHORT sValue, SHORT sKey);
// Operations 1, 2 and 5 over the options that the exclusion list does not
// pair with the paper-source unit key (16-bit values for operation 5).
LONG lQueryOptionExcluding(const OPTIONDB* pDb, WORD wFeatureId, LONG lOp, LPVOID pOut, LONG lArg5,
                           LONG lArg6, SHORT sKey);

// The first matching custom-size limit row (row 0 when none matches).
USERSIZELIMIT* pGetUserSizeLimit(USERSIZELIMIT* pOut, SHORT sPaperSource, SHORT sSecondKey, SHORT sUnit);
// Its four margins (0.01 mm), whatever the unit.
LONG* pGetUserSizeMargins(LONG* pOut4, SHORT sPaperSource, SHORT sSecondKey);
