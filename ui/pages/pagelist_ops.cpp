// Per-page list operations without a window (see pagelist_ops.h).
#include "pages/pagelist_ops.h"

#include <algorithm>
#include <string>
#include <cstring>
#include <vector>

#include "pages/inputcheck.h"
#include "settings/pagelist.h"
#include "settings/uiparam.h"
#include "settings/usertypes.h"

namespace rxpi {

namespace {

// Bounds the pages one entry or one print-type group may name; it sizes the page buffers below and
// is also the highest page number an entry may contain.
constexpr int kMaxPages = 9999;

size_t Len(LPCWSTR p, size_t cchMax)
{
    size_t n = 0;
    while (p != nullptr && n < cchMax && p[n] != 0)
        ++n;
    return n;
}

// The position in the list serves as the sort key. A null list or an unlisted value gives -1, so
// such entries come before listed ones in an ascending sort.
SHORT OptionPosition(const OPTIONLIST* pList, SHORT sValue)
{
    if (pList == nullptr)
        return -1;
    const OPTIONRECORD* r = pOptionRecords(const_cast<OPTIONLIST*>(pList));
    for (SHORT i = 0; i < pList->sCount; ++i)
        if (r[i].sValue == sValue)
            return i;
    return -1;
}

// The key is the first page in text order, not the lowest: "5,1" gives 5. A range expands from its
// low end, so "9-3" gives 3. Text that names no page gives 0.
SHORT FirstPage(const PAGERECORD& e)
{
    SHORT pages[kMaxPages];
    return cExpandEntryPages(e.szPage, pages, kMaxPages) > 0 ? pages[0] : 0;
}

// Breaks the tie between entries that start on the same page: ascending, type 6 comes first, then
// 5, then 2 to 4, then 0 and 1, and unknown types last.
SHORT TypeRank(SHORT sType)
{
    switch (sType) {
    case 0: case 1: return 4;
    case 2: case 3: case 4: return 3;
    case 5: return 2;
    case 6: return 1;
    default: return 20;
    }
}

// The keys of entries j and j + 1 in a column.
void Keys(const PAGERECORD& a, const PAGERECORD& b, int iColumn, const OPTIONLIST* pTypes, const OPTIONLIST* pTrays,
          SHORT* pa, SHORT* pb)
{
    switch (iColumn) {
    case 0:
        *pa = FirstPage(a);
        *pb = FirstPage(b);
        if (*pa == *pb) {
            *pa = TypeRank(a.sType);
            *pb = TypeRank(b.sType);
        }
        break;
    case 1:
        *pa = OptionPosition(pTypes, a.sType);
        *pb = OptionPosition(pTypes, b.sType);
        break;
    default:
        // Trays are not compared for type 5. Two such entries get equal keys and keep their order;
        // against another type the fixed keys 2 and 1 put type 5 last when ascending.
        if (a.sType == 5 && b.sType == 5) {
            *pa = *pb = 0;
        } else if (a.sType == 5) {
            *pa = 2;
            *pb = 1;
        } else if (b.sType == 5) {
            *pa = 1;
            *pb = 2;
        } else {
            *pa = OptionPosition(pTrays, a.sTray);
            *pb = OptionPosition(pTrays, b.sTray);
        }
        break;
    }
}

// Keeps the index into the caller's array, so the numbering can walk in page order and write back
// without moving the entries.
struct TABREC {
    int iEntry;
    LONG lPage;
    SHORT sType;
};

std::vector<TABREC> TabEntriesInPageOrder(PAGERECORD* p, int n)
{
    std::vector<TABREC> v;
    for (int i = 0; i < n; ++i) {
        if (p[i].sPrnTabIndex != 1)
            continue;
        LONG page = 0;
        // Only the leading digits count, so "12-15" sorts as 12. The 100000 bound ends the loop
        // before the LONG could overflow.
        for (const WCHAR* s = p[i].szPage; *s >= u'0' && *s <= u'9' && page < 100000; ++s)
            page = page * 10 + (*s - u'0');
        v.push_back({i, page, p[i].sType});
    }
    // On equal pages type 6 goes first and type 1 last; the stable sort leaves the others in list
    // order, so the numbering is repeatable.
    std::stable_sort(v.begin(), v.end(), [](const TABREC& a, const TABREC& b) {
        if (a.lPage != b.lPage)
            return a.lPage < b.lPage;
        if (a.sType == 6 && b.sType != 6)
            return true;
        if (b.sType == 1 && a.sType != 1)
            return true;
        return false;
    });
    return v;
}

}  // namespace

BOOL bSwapPageEntries(PAGERECORD* p, int n, int i, int j)
{
    if (p == nullptr || i < 0 || j < 0 || i >= n || j >= n)
        return FALSE;
    PAGERECORD t;
    std::memset(&t, 0, sizeof t);
    // The records are swapped as raw bytes, so PAGERECORD must stay trivially copyable.
    std::memcpy(&t, &p[i], sizeof t);
    std::memcpy(&p[i], &p[j], sizeof t);
    std::memcpy(&p[j], &t, sizeof t);
    return TRUE;
}

int cRemovePageEntry(PAGERECORD* p, int n, int i)
{
    if (p == nullptr || i < 0 || i >= n)
        return n;
    // With 4 entries and i = 1, 4 - 1 - 1 = 2 records move down. For the last entry the size is 0,
    // and only the clearing of the freed slot takes effect.
    std::memmove(&p[i], &p[i + 1], static_cast<size_t>(n - i - 1) * sizeof(PAGERECORD));
    std::memset(&p[n - 1], 0, sizeof(PAGERECORD));
    return n - 1;
}

void vSortPageEntries(PAGERECORD* p, int n, int bAscending, int iColumn, const OPTIONLIST* pTypes,
                      const OPTIONLIST* pTrays)
{
    if (p == nullptr)
        return;
    for (int k = 1; k < n; ++k) {
        // Entries 0 to k - 1 are already sorted here; entry k sinks by neighbour swaps until a
        // pair is in order, which is why the break can end the walk.
        for (int j = k - 1; j >= 0; --j) {
            SHORT a = 0, b = 0;
            Keys(p[j], p[j + 1], iColumn, pTypes, pTrays, &a, &b);
            // The comparison is strict in both directions, so equal keys never swap and the order
            // from an earlier sort survives. Any value other than 1 sorts descending.
            const bool swap = bAscending == 1 ? a > b : b > a;
            if (!swap)
                break;
            bSwapPageEntries(p, n, j, j + 1);
        }
    }
}

void vNumberTabPositions(PAGERECORD* p, int n, int cTabs)
{
    if (p == nullptr)
        return;
    // With 5 tabs and the entries automatic, fixed at 4, automatic, automatic, the positions
    // become 1, 4, 5, 1: the fixed entry moves the counter to 4, and after 5 it wraps.
    SHORT counter = 1;
    for (const TABREC& r : TabEntriesInPageOrder(p, n)) {
        PAGERECORD& e = p[r.iEntry];
        if (e.lTabIndexAutoNo == 1) {
            e.sPrnTabIndexNo = counter;
        } else {
            // Any flag value other than 1 counts as fixed and is stored as 0.
            e.lTabIndexAutoNo = 0;
            counter = e.sPrnTabIndexNo;
        }
        ++counter;
        if (counter > cTabs)
            counter = 1;
    }
}

void vRenumberAllTabPositions(PAGERECORD* p, int n, int cTabs)
{
    if (p == nullptr)
        return;
    SHORT counter = 1;
    for (const TABREC& r : TabEntriesInPageOrder(p, n)) {
        p[r.iEntry].sPrnTabIndexNo = counter;
        // Fixed positions are given up here, so a later vNumberTabPositions with the same tab
        // count gives the same numbers.
        p[r.iEntry].lTabIndexAutoNo = 1;
        ++counter;
        if (counter > cTabs)
            counter = 1;
    }
}

int cExpandEntryPages(LPCWSTR pszText, SHORT* psOut, int cMax)
{
    if (pszText == nullptr || psOut == nullptr || cMax < 1)
        return 0;
    int c = 0;
    const WCHAR* s = pszText;
    while (*s != 0) {
        const WCHAR* e = s;
        while (*e != 0 && *e != u',')
            ++e;
        // one item [s, e)
        LONG a = -1, b = -1;
        // One bad character, a second "-" or a number above 9999 drops the whole item; the other
        // items are still expanded. A blank is a bad character too.
        bool range = false, bad = false;
        for (const WCHAR* q = s; q < e; ++q) {
            if (*q == u'-') {
                if (range)
                    bad = true;
                range = true;
            } else if (*q >= u'0' && *q <= u'9') {
                LONG& v = range ? b : a;
                // -1 means no digit seen yet, which tells a missing number from page 0; the first
                // digit starts the number from 0.
                v = (v < 0 ? 0 : v) * 10 + (*q - u'0');
                if (v > 9999)
                    bad = true;
            } else {
                bad = true;
            }
        }
        // A single page needs its number and a range needs both ends, so "-5" and "5-" add
        // nothing.
        if (!bad && a >= 0 && (!range || b >= 0)) {
            LONG lo = a, hi = range ? b : a;
            if (lo > hi)
                std::swap(lo, hi);
            for (LONG v = lo; v <= hi; ++v) {
                // On overflow the buffer is already full, so callers must discard its content when
                // they get -1.
                if (c >= cMax)
                    return -1;
                psOut[c++] = static_cast<SHORT>(v);
            }
        }
        s = *e == u',' ? e + 1 : e;
    }
    return c;
}

// Pages are checked for duplicates within a group only: page 3 may be named by a type 0 entry and
// again by a type 6 entry, but not by entries of types 2 and 3.
int iPrintTypeGroup(SHORT sType)
{
    switch (sType) {
    case 0: return 0;
    case 6: return 1;
    case 1: return 2;
    case 5: return 3;
    default: return 4;
    }
}

int iCheckEntryPages(LPCWSTR pszText, BOOL bAtOk, BOOL bTab, const PAGERECORD* pEntries, int cEntries, int iEdited,
                     SHORT sPrintType, ENTRYPAGECHECK* r)
{
    // Stands in for a null result, so the checks below can write to r without testing it.
    ENTRYPAGECHECK dummy{};
    if (r == nullptr)
        r = &dummy;
    r->wSyntax = 0;
    r->cDuplicates = 0;
    // At most 20 characters are taken; the zeroed 21st keeps the text terminated.
    WCHAR text[21] = {};
    const size_t n = Len(pszText, 20);
    if (n > 0)
        std::memcpy(text, pszText, n * sizeof(WCHAR));
    if (n == 0 && bAtOk)
        return ENTRYPAGES_EMPTY;
    if (n > 0) {
        r->wSyntax = cCheckPageNumberSyntax(text, static_cast<INT>(n), 4);
        if (r->wSyntax != 0)
            return ENTRYPAGES_SYNTAX;
    }
    if (bTab && (std::find(text, text + n, u',') != text + n || std::find(text, text + n, u'-') != text + n))
        return ENTRYPAGES_TABRULE;
    // "5-" names no page for its range: refused, not dropped.
    if (n > 0 && text[n - 1] == u'-')
        return ENTRYPAGES_OPENRANGE;
    // The buffers live on the heap because together they hold about 30000 values. The second one
    // collects the pages of the whole group.
    std::vector<SHORT> mine(kMaxPages), all(kMaxPages * 2);
    const int k = cExpandEntryPages(text, mine.data(), kMaxPages);
    if (k < 0)
        return ENTRYPAGES_TOOMANY;
    if (k == 0 && n > 0)
        return ENTRYPAGES_NOPAGE;
    const int group = iPrintTypeGroup(sPrintType);
    int total = 0;
    for (int i = 0; pEntries != nullptr && i < cEntries; ++i) {
        // The edited entry's stored text is skipped since its new text replaces it; for a new
        // entry the index matches none and the whole group is compared.
        if (i == iEdited || iPrintTypeGroup(pEntries[i].sType) != group)
            continue;
        WCHAR other[22] = {};
        std::memcpy(other, pEntries[i].szPage, sizeof pEntries[i].szPage);
        // The room shrinks with each entry, so the group as a whole stays within the limit, not
        // just each text.
        const int c = cExpandEntryPages(other, all.data() + total, kMaxPages - total);
        if (c < 0)
            return ENTRYPAGES_TOOMANY;
        total += c;
    }
    if (total + k > kMaxPages)
        return ENTRYPAGES_TOOMANY;
    // The entry's own pages go behind those of the group, so a page repeated inside the entry is
    // found as well as one shared with another entry.
    std::copy(mine.begin(), mine.begin() + k, all.begin() + total);
    const int d = cCollectDuplicatePages(all.data(), total + k, r->asDuplicates, 6);
    r->cDuplicates = d;
    if (d == 0) {
        vSortPages(mine.data(), k);
        std::memset(r->szNormalized, 0, sizeof r->szNormalized);
        if (k > 0)
            cchFormatPageRanges(mine.data(), k, r->szNormalized, 21);
        return ENTRYPAGES_OK;
    }
    // On focus loss the duplicates are still reported in r, but szNormalized stays unwritten, so
    // callers must not rely on it after this result.
    return bAtOk ? ENTRYPAGES_DUPLICATE : ENTRYPAGES_OK;
}

UINT idCheckListName(LPCWSTR pszName, OPTIONLIST* pNames, int iCurrent)
{
    if (pszName == nullptr || pszName[0] == 0)
        return 28547;
    if (pNames == nullptr)
        return 0;
    const OPTIONRECORD* r = pOptionRecords(pNames);
    for (int i = 0; i < pNames->sCount; ++i) {
        // A list may keep its own name when it is renamed.
        if (i == iCurrent)
            continue;
        // Only an exact match refuses; names that differ in case count as different.
        if (std::char_traits<char16_t>::length(r[i].szName) == std::char_traits<char16_t>::length(pszName) &&
            std::char_traits<char16_t>::compare(r[i].szName, pszName, std::char_traits<char16_t>::length(pszName)) == 0)
            return 28548;
    }
    return 0;
}

SHORT sFitTabSpacingMax(LONG lMm, SHORT sTopMax, SHORT sBottomMax, SHORT sSpaceMax, int cTabs)
{
    // Also keeps the division below from dividing by zero for a single tab.
    if (cTabs <= 1)
        return sSpaceMax;
    // For 297 mm, margins 10 and 10, spacing 70 and 5 tabs, 10 + 10 + 4 x 70 = 300 is too long, so
    // the maximum becomes (297 - 20) / 4 = 69, rounded down.
    if (lMm < sTopMax + sBottomMax + static_cast<LONG>(cTabs - 1) * sSpaceMax)
        return static_cast<SHORT>((lMm - sTopMax - sBottomMax) / (cTabs - 1));
    return sSpaceMax;
}

}  // namespace rxpi
