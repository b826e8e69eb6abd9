// The operations on a per-page list that need no window: the sort of the
// list view's columns, the numbering of tab positions, the page-number check
// of an entry against the other entries of its print-type group, the list
// name check and the tab spacing bound of the tab paper dialog. The page and
// its dialogs call them with the block's working list.
#pragma once

#include "rx/wintypes.h"

struct PAGERECORD;
struct OPTIONLIST;

namespace rxpi {

// Column sort of the entries (insertion sort with neighbour swaps).
// bAscending 1 sorts ascending, 0 descending; column 0 pages, 1 print type,
// 2 tray. The option lists give the order of columns 1 and 2 (may be null).
void vSortPageEntries(PAGERECORD* pEntries, int cEntries, int bAscending, int iColumn, const OPTIONLIST* pTypes,
                      const OPTIONLIST* pTrays);
// Tab positions of the entries printed on tab paper, in page order: an
// automatic entry takes the running counter, a fixed one sets it; the
// counter wraps to 1 after the tab count.
void vNumberTabPositions(PAGERECORD* pEntries, int cEntries, int cTabs);
// Every entry printed on tab paper becomes automatic and is numbered anew.
void vRenumberAllTabPositions(PAGERECORD* pEntries, int cEntries, int cTabs);
// Swaps two entries; FALSE for an index outside the list.
BOOL bSwapPageEntries(PAGERECORD* pEntries, int cEntries, int i, int j);
// Removes entry i and closes the gap; the new count.
int cRemovePageEntry(PAGERECORD* pEntries, int cEntries, int i);

// The pages an entry's text names, in text order: items separated by ",",
// an item a page or a range in either order; an empty item and an item left
// open by "-" name no page. -1 when more than cMax pages would result.
int cExpandEntryPages(LPCWSTR pszText, SHORT* psOut, int cMax);
// The group of a print type for the page-number check: 0, 6, 1 and 5 have
// a group each, every other type shares one.
int iPrintTypeGroup(SHORT sType);

// Results of the entry page-number check.
#define ENTRYPAGES_OK 0
#define ENTRYPAGES_EMPTY 1        // nothing given (refused at OK only)
#define ENTRYPAGES_SYNTAX 2       // wSyntax holds the syntax code
#define ENTRYPAGES_TABRULE 3      // "," or "-" while printing on tab paper
#define ENTRYPAGES_TOOMANY 4      // more than 9999 pages in the entry or its group
#define ENTRYPAGES_NOPAGE 5       // the text names no page
#define ENTRYPAGES_DUPLICATE 6    // pages given twice in the group (at OK)
#define ENTRYPAGES_OPENRANGE 7    // a range without its last page ("5-")
struct ENTRYPAGECHECK {
    WORD wSyntax;
    SHORT asDuplicates[6];
    INT cDuplicates;
    WCHAR szNormalized[21];   // the sorted range text; unchanged when not written
};
// Checks the text of the edited entry (index iEdited; at or past the count
// for a new entry) against the entries of the same print-type group. At OK
// duplicates refuse and an empty text refuses; on focus loss they do not.
// On success the normalised text is written (empty for an empty text).
int iCheckEntryPages(LPCWSTR pszText, BOOL bAtOk, BOOL bTabPrinting, const PAGERECORD* pEntries, int cEntries,
                     int iEdited, SHORT sPrintType, ENTRYPAGECHECK* pResult);

// The list name check: 0 accepted, 28547 empty, 28548 the name of another
// list (iCurrent is the list being renamed, 0-based).
UINT idCheckListName(LPCWSTR pszName, OPTIONLIST* pNames, int iCurrent);

// The tab spacing maximum that fits the tabs on a paper lMm long: reduced
// when top + bottom + (count - 1) x spacing exceeds the length; a count of 1
// or less keeps the spacing maximum.
SHORT sFitTabSpacingMax(LONG lMm, SHORT sTopMax, SHORT sBottomMax, SHORT sSpaceMax, int cTabs);

}  // namespace rxpi
