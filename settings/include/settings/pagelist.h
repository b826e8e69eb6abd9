// Page lists: texts such as "1-3,5" that name pages, the PAGELIST store
// they are parsed into (it travels inside the DEVMODE as pagenumStr), the
// parser, the formatter and the number helpers beneath them.
//
// Syntax: an optional leading range text, then any number of sections, each
// a section code ("/C") followed by a range text. A range text is a list of
// items separated by ","; an item is a page number or a range a-b in either
// order; a page number is at most its first four decimal characters; an
// empty item stands for page 0. The leading range text belongs to slot 2.
#pragma once

#include "rx/wintypes.h"

#define PAGELIST_SLOTS 8
#define PAGELIST_SLOT_PAGES 30

#pragma pack(push, 1)
struct PAGELIST {
    BYTE abCount[PAGELIST_SLOTS];                        // pages in each slot (0 to 30)
    SHORT asPages[PAGELIST_SLOTS][PAGELIST_SLOT_PAGES];  // slot n at byte 8 + (n - 1) x 60, ascending
};
struct PAGELISTSECTION {  // ended by a row whose first byte is 0
    BYTE bSlot;
    BYTE bMaxPages;
    BYTE bMaxText;  // characters
    BYTE bReserved;
    WCHAR szCode[4];
};
#pragma pack(pop)
static_assert(sizeof(PAGELIST) == 488);
static_assert(sizeof(PAGELISTSECTION) == 12);

extern const PAGELISTSECTION g_PageListSections[];

// Size in bytes of a page-list text buffer (316).
int cbPageListText();

// Fills every slot of every section from the text; the text is cut at each
// "/" while it is walked (an unknown section code and what follows it are
// dropped). A section whose text names more pages than its maximum, or no
// usable page, is stored empty.
void vParsePageList(PAGELIST* pList, LPWSTR pText);
// The page-list text of all non-empty slots into cchOut characters (the
// default is the size cbPageListText gives). A slot whose text would not fit
// is left out.
void vFormatPageList(const PAGELIST* pList, LPWSTR pOut, int cchOut = 158);

// Sorts the numbers in place, keeps at most the 30 smallest and stores them.
// TRUE; a slot outside 1 to 8 is ignored.
BOOL bSetPageListSlot(PAGELIST* pList, int nCount, int nSlot, SHORT* pPages);
// Copies the slot (at most 30 numbers). TRUE; outputs untouched for a slot
// outside 1 to 8.
BOOL bGetPageListSlot(const PAGELIST* pList, int nSlot, int* pnCount, SHORT* pPages);
BOOL bClearPageListSlot(PAGELIST* pList, int nSlot);

// Comma-separated numbers (each at most four characters, characters not
// checked) into the array; the count stored; 0 for null arguments or a
// maximum below 1.
int cParsePageNumbers(LPCWSTR pText, SHORT* pOut, int nMax);
// All page numbers the range text names, ranges expanded, in text order.
// Results: the count; 0 for an unusable text (empty, an item left open by
// "-", a trailing ",") or null arguments; -1 when more numbers than nMax
// would result.
int cExpandPageRanges(LPCWSTR pText, SHORT* pOut, int nMax);
// The range text of sorted numbers (runs as first-last, items joined by
// ","); its length including the terminator. 0, and an empty text when
// cchOut allows, for a count below 1, null arguments or a text that does
// not fit.
int cchFormatPageRanges(const SHORT* pPages, int nCount, LPWSTR pOut, int cchOut);
void vSortPages(SHORT* pPages, int nCount);
// Decimal digits of the number's magnitude (1 for 0).
int cDecimalDigits(SHORT sNumber);
