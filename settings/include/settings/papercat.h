// The paper catalogue: every paper code the property pages, the constraint
// engine, the capability queries and the graphics library meet, with its
// display name, size caption, size, the ids the renderers use and the PJL
// paper name; the table of fed-rotated code pairs; and the lookups on them.
//
// Codes come in families: code + 0x800 is the fed-rotated variant of a
// paper; codes + 0x1000 (full bleed), + 0x2000 and + 0x3000 (wide full
// bleed) repeat the papers; bit 0x400 marks the two tab papers. Lookups scan
// the rows in order and use the first match, except the renderer paper ids,
// for which the last match counts (as the graphics library reads them).
//
// The catalogue is one writable table per library image: its names are
// loaded when the property pages are created and its user-defined rows are
// refreshed from the user papers. Name and caption pointers point into the
// table; do not keep them across a refresh.
#pragma once

#include "rx/wintypes.h"
#include "settings/userpaper.h"

#define PAPERCAT_ROWS 180
#define PAPERCAT_NAME_CCH 32
#define PAPERCAT_PJL_CCH 27
#define ROTATEDPAPER_PAIRS 48

#pragma pack(push, 1)
struct PAPERENTRY {
    SHORT sCode;                         //   0 paper code (0 in an empty row)
    WCHAR szName[PAPERCAT_NAME_CCH];     //   2 display name (empty until loaded)
    WCHAR szSizeText[PAPERCAT_NAME_CCH]; //  66 size caption
    LONG lWidth;                         // 130 0.01 mm; user-defined rows 1/1000 inch
    LONG lLength;                        // 134
    LONG lNameId;                        // 138 string id of the display name
    BYTE abReserved[30];                 // 142
    SHORT sPcl5Id;                       // 172 PCL 5e paper size id (before the class raise)
    SHORT sPclXlId;                      // 174 PCL XL MediaSize, -1 = custom size
    BYTE bClass;                         // 176 1, 2, 3 raise the PCL 5e id by 150, 100, 200
    BYTE bReserved;                      // 177
    WCHAR szPjlName[PAPERCAT_PJL_CCH];   // 178 PJL paper name (not terminated at 27 characters)
};
struct ROTATEDPAPERPAIR {
    SHORT sRotated;
    SHORT sBase;
};
#pragma pack(pop)
static_assert(sizeof(PAPERENTRY) == 232);
static_assert(offsetof(PAPERENTRY, szSizeText) == 66);
static_assert(offsetof(PAPERENTRY, lWidth) == 130);
static_assert(offsetof(PAPERENTRY, lNameId) == 138);
static_assert(offsetof(PAPERENTRY, sPcl5Id) == 172);
static_assert(offsetof(PAPERENTRY, sPclXlId) == 174);
static_assert(offsetof(PAPERENTRY, bClass) == 176);
static_assert(offsetof(PAPERENTRY, szPjlName) == 178);
static_assert(sizeof(ROTATEDPAPERPAIR) == 4);

// The catalogue (180 rows) and the fed-rotated pairs (48).
PAPERENTRY* pGetPaperCatalogue();
extern const ROTATEDPAPERPAIR g_RotatedPaperPairs[ROTATEDPAPER_PAIRS];

// Sizes through two out parameters; an unknown code leaves them unchanged.
// 0.01 mm (user-defined rows: thousandths of an inch rounded up to 0.1 mm,
// times 10); 0 becomes 10000.
void GetPaperSizeHundredthMm(SHORT sCode, LONG* plWidth, LONG* plLength);
// 0.01 mm (user-defined rows: value x 254 / 100); 0 becomes 10000.
void GetPaperSizeHundredthMmExact(SHORT sCode, LONG* plWidth, LONG* plLength);
// 1/1000 inch (other rows: value x 100 / 254); 0 becomes 100.
void GetPaperSizeThousandthInch(SHORT sCode, LONG* plWidth, LONG* plLength);

LPCWSTR GetPaperName(SHORT sCode);      // the row's display name, or null
LPCWSTR GetPaperSizeText(SHORT sCode);  // the row's size caption, or null

BOOL bIsRotatedPaperCode(SHORT sCode);  // a first member of a pair
BOOL bHasRotatedVariant(SHORT sCode);   // a second member of a pair
SHORT wBaseOfRotatedCode(SHORT sCode);  // -1 when not a rotated code
SHORT wRotatedOfBaseCode(SHORT sCode);  // -1 when it has no rotated variant

// Loads every row's display name from the string-resource library (at most
// 31 characters); the caller holds the library (LoadResourceLibrary).
void vLoadPaperNames();
// Copies the sizes and names of the user papers into the user-defined rows;
// nothing for a null list.
void vRefreshUserPapers(const USERPAPERLIST* pList);
// Writes the size caption of every user-defined row: "215.9x279.4mm" for
// unit 1, "8.500x11.000inch" for any other unit.
void vFormatUserPaperTexts(const USERPAPERLIST* pList);
// Largest width and largest length over all rows in 0.01 mm; a user paper
// whose long-paper flag is set counts as 0 x 0.
void vGetLargestPaperExtent(const USERPAPERLIST* pList, DWORD* pdwWidth, DWORD* pdwLength);
// The largest zoom (400, 350, ..., 100) at which the paper stays below 32760
// device units a side at 600 dpi.
LONG LargestZoomForPaper(SHORT sCode);

// ---- what the graphics library reads -----------------------------------------
// The renderer's paper id: PCL 5e id raised by the class (150, 100, 200 for
// classes 1, 2, 3) or the PCL XL id, of the last matching row; -1 when no
// row matches.
SHORT sGetPcl5PaperId(SHORT sCode);
SHORT sGetPclXlPaperId(SHORT sCode);
// The PJL paper name of the first matching row into cchOut characters;
// its length, 0 (and an empty text) when no row matches.
int cchGetPjlPaperName(SHORT sCode, LPWSTR pOut, int cchOut);
