// Page-list parser, formatter and number helpers.
#include "settings/pagelist.h"

#include <algorithm>
#include <cstring>

// Turns page lists such as "1-3,5" into sorted page numbers kept in numbered slots, and turns the
// slots back into text. The table here ties a code such as "/C" to its slot and limits; a row with
// slot 0 ends it. Parsing cuts the text at its slashes from the end backwards, expands each
// section and stores it through the slot setter, writing into the caller's text as it goes.
// Formatting reads each slot, joins consecutive pages into ranges and puts the code in front. A
// section that breaks off or has too many pages is stored empty, not in part.
const PAGELISTSECTION g_PageListSections[] = {
    {2, PAGELIST_SLOT_PAGES, 150, 0, {u'/', u'C', 0, 0}},
    {0, 0, 0, 0, {0, 0, 0, 0}},
};

namespace {

enum TokenKind { TOKEN_RANGE_START, TOKEN_ITEM_END, TOKEN_LAST };

int Len(const WCHAR* s) {
    int n = 0;
    while (s[n]) ++n;
    return n;
}

// The value of up to four characters: (c - 48) x 10^(place from the right),
// characters unchecked. Computed modulo 2^16 like the 16-bit store.
SHORT ItemValue(const WCHAR* p, int n) {
    unsigned v = 0;
    for (int i = 0; i < n; ++i) v = v * 10u + static_cast<unsigned>(p[i]) - 48u;
    return static_cast<SHORT>(v & 0xFFFFu);
}

// Reads up to "-", "," or the end; the separator is consumed. Returns the
// number of characters consumed.
int ReadToken(const WCHAR* p, SHORT* pValue, TokenKind* pKind) {
    // Only the first four characters give the value, but the whole item is consumed: "12345,"
    // gives 1234 and returns 6. An empty item gives 0 and still consumes its separator, so a
    // return of 0 means the text has ended.
    int n = 0;
    while (p[n] && p[n] != u'-' && p[n] != u',') ++n;
    *pValue = ItemValue(p, n < 4 ? n : 4);
    if (p[n] == u'-') {
        *pKind = TOKEN_RANGE_START;
        return n + 1;
    }
    if (p[n] == u',') {
        *pKind = TOKEN_ITEM_END;
        return n + 1;
    }
    *pKind = TOKEN_LAST;
    return n;
}

int SectionCodeLen(const PAGELISTSECTION& s) {
    int n = 0;
    while (n < 4 && s.szCode[n]) ++n;
    return n;
}

// Appends text to out (cchOut characters in all) when it fits.
bool Append(WCHAR* out, int cchOut, int* pLen, const WCHAR* text, int n) {
    // The sum must stay below cchOut to leave a place for the terminator. On refusal the text and
    // its length are unchanged.
    if (*pLen + n >= cchOut) return false;
    std::memcpy(out + *pLen, text, static_cast<size_t>(n) * sizeof(WCHAR));
    *pLen += n;
    out[*pLen] = 0;
    return true;
}

bool AppendNumber(WCHAR* out, int cchOut, int* pLen, SHORT value) {
    WCHAR digits[8];
    int n = 0;
    int v = value;
    bool negative = v < 0;
    // The value was widened to int first, so -32768 negates without overflow; its five digits and
    // sign fit the buffer.
    unsigned m = negative ? static_cast<unsigned>(-v) : static_cast<unsigned>(v);
    // The body runs at least once so that 0 gives "0". Digits come out last first, which is why
    // they are reversed below.
    do {
        digits[n++] = static_cast<WCHAR>(u'0' + m % 10u);
        m /= 10u;
    } while (m);
    if (negative) digits[n++] = u'-';
    std::reverse(digits, digits + n);
    return Append(out, cchOut, pLen, digits, n);
}

}  // namespace

// Allows two bytes per character of each section's longest text and 16 bytes more per row: 2 x 150
// + 16 = 316 with the present table.
int cbPageListText() {
    int cb = 0;
    for (const PAGELISTSECTION* s = g_PageListSections; s->bSlot; ++s) cb += 2 * s->bMaxText + 16;
    return cb;
}

// The sign is not counted: 0 gives 1, -32768 gives 5.
int cDecimalDigits(SHORT sNumber) {
    unsigned m = sNumber < 0 ? static_cast<unsigned>(-static_cast<int>(sNumber)) : static_cast<unsigned>(sNumber);
    int n = 1;
    while (m >= 10u) {
        m /= 10u;
        ++n;
    }
    return n;
}

void vSortPages(SHORT* pPages, int nCount) {
    if (!pPages || nCount < 2) return;
    std::sort(pPages, pPages + nCount);
}

// Knows no ranges: "-" is taken as an ordinary character of an item. Empty items are skipped, so
// "1,,3" gives 1 and 3, and items beyond nMax are dropped without an error, where
// cExpandPageRanges returns -1.
int cParsePageNumbers(LPCWSTR pText, SHORT* pOut, int nMax) {
    if (!pText || !pOut || nMax < 1) return 0;
    int count = 0;
    const WCHAR* p = pText;
    while (*p && count < nMax) {
        int n = 0;
        while (n < 4 && p[n] && p[n] != u',') ++n;
        if (n > 0) pOut[count++] = ItemValue(p, n);
        p += n;
        if (*p == u',') ++p;
    }
    return count;
}

// A range is closed by the next token whatever separator follows it, so "1-3-5" gives 1, 2, 3, 5.
// Text ending after a comma or an open "-" gives 0. On 0 or -1 pOut may already hold some pages,
// which do not count.
int cExpandPageRanges(LPCWSTR pText, SHORT* pOut, int nMax) {
    if (!pText || !pOut || nMax < 1) return 0;
    int count = 0;
    bool open = false;
    SHORT start = 0;
    const WCHAR* p = pText;
    for (;;) {
        SHORT value;
        TokenKind kind;
        int used = ReadToken(p, &value, &kind);
        if (used == 0) return 0;  // nothing left where an item was due
        p += used;
        if (open) {
            open = false;
            int lo = start, hi = value;
            // A range may be written backwards: "3-1" gives 1, 2, 3.
            if (hi < lo) std::swap(lo, hi);
            if (hi - lo + 1 > nMax || hi - lo + 1 > nMax - count) return -1;
            for (int v = lo; v <= hi; ++v) pOut[count++] = static_cast<SHORT>(v);
        } else if (kind == TOKEN_RANGE_START) {
            open = true;
            start = value;
        } else {
            if (count >= nMax) return -1;
            pOut[count++] = value;
        }
        if (kind == TOKEN_LAST) break;
    }
    return count;
}

// Returns the length with its terminator, so 0 can only mean nothing was written: {1, 2, 3, 5}
// gives "1-3,5" and 6. Text that does not fit is emptied, never cut short.
int cchFormatPageRanges(const SHORT* pPages, int nCount, LPWSTR pOut, int cchOut) {
    if (!pOut || cchOut < 1) return 0;
    pOut[0] = 0;
    if (!pPages || nCount < 1) return 0;
    int len = 0;
    for (int i = 0; i < nCount;) {
        // Let j run to the last page of the run that starts at i. A repeated page ends the run, so
        // {3, 3} gives "3,3".
        int j = i;
        while (j + 1 < nCount && static_cast<int>(pPages[j + 1]) == pPages[j] + 1) ++j;
        bool ok = (i == 0 || Append(pOut, cchOut, &len, u",", 1)) && AppendNumber(pOut, cchOut, &len, pPages[i]);
        if (ok && j > i) ok = Append(pOut, cchOut, &len, u"-", 1) && AppendNumber(pOut, cchOut, &len, pPages[j]);
        if (!ok) {
            pOut[0] = 0;
            return 0;
        }
        i = j + 1;
    }
    return len + 1;
}

BOOL bSetPageListSlot(PAGELIST* pList, int nCount, int nSlot, SHORT* pPages) {
    if (!pList || nSlot < 1 || nSlot > PAGELIST_SLOTS) return TRUE;
    if (nCount < 0 || !pPages) nCount = 0;
    // Sorts the caller's array in place, and before the cut, so that the lowest pages are the ones
    // kept when there are too many.
    vSortPages(pPages, nCount);
    int keep = nCount < PAGELIST_SLOT_PAGES ? nCount : PAGELIST_SLOT_PAGES;
    pList->abCount[nSlot - 1] = static_cast<BYTE>(keep);
    std::memset(pList->asPages[nSlot - 1], 0, sizeof(pList->asPages[nSlot - 1]));
    if (keep > 0) std::memcpy(pList->asPages[nSlot - 1], pPages, static_cast<size_t>(keep) * sizeof(SHORT));
    return TRUE;
}

// pPages needs room for PAGELIST_SLOT_PAGES values. An invalid slot also returns TRUE but leaves
// both outputs untouched, so callers should set them beforehand.
BOOL bGetPageListSlot(const PAGELIST* pList, int nSlot, int* pnCount, SHORT* pPages) {
    if (!pList || nSlot < 1 || nSlot > PAGELIST_SLOTS) return TRUE;
    int n = pList->abCount[nSlot - 1];
    if (n > PAGELIST_SLOT_PAGES) n = PAGELIST_SLOT_PAGES;  // a stored count out of range
    if (pnCount) *pnCount = n;
    if (pPages && n > 0) std::memcpy(pPages, pList->asPages[nSlot - 1], static_cast<size_t>(n) * sizeof(SHORT));
    return TRUE;
}

BOOL bClearPageListSlot(PAGELIST* pList, int nSlot) { return bSetPageListSlot(pList, 0, nSlot, nullptr); }

void vParsePageList(PAGELIST* pList, LPWSTR pText) {
    if (!pList) return;
    bool seen[8] = {};
    int rows = 0;
    while (g_PageListSections[rows].bSlot && rows < 8) ++rows;
    SHORT pages[256];  // a section takes at most 255 pages (u8 maximum)

    auto store = [&](const PAGELISTSECTION& s, const WCHAR* text) {
        int n = cExpandPageRanges(text, pages, s.bMaxPages);
        if (n < 0) n = 0;  // more pages than the section takes: store it empty
        bSetPageListSlot(pList, n, s.bSlot, pages);
    };

    if (pText) {
        // Going backwards, each "/" is overwritten with a terminator once handled, so the section
        // before it ends there. If a code is repeated, the leftmost section is stored last and
        // stays. A section with an unknown code is dropped.
        for (int i = Len(pText) - 1; i >= 0; --i) {
            if (pText[i] != u'/') continue;
            for (int r = 0; r < rows; ++r) {
                const PAGELISTSECTION& s = g_PageListSections[r];
                int n = SectionCodeLen(s);
                int k = 0;
                while (k < n && pText[i + k] == s.szCode[k]) ++k;
                if (k == n) {
                    seen[r] = true;
                    store(s, pText + i + n);
                    break;
                }
            }
            pText[i] = 0;
        }
        if (pText[0] && rows > 0) {
            // The leading range text belongs to slot 2, like a "/C" section.
            PAGELISTSECTION lead = {2, PAGELIST_SLOT_PAGES, 150, 0, {0, 0, 0, 0}};
            store(lead, pText);
            // Row 0 is the row of slot 2; without this mark the loop below would clear the pages
            // just stored.
            seen[0] = true;
        }
    }
    for (int r = 0; r < rows; ++r)
        if (!seen[r]) bClearPageListSlot(pList, g_PageListSections[r].bSlot);
}

void vFormatPageList(const PAGELIST* pList, LPWSTR pOut, int cchOut) {
    if (!pOut || cchOut < 1) return;
    pOut[0] = 0;
    if (!pList) return;
    int len = 0;
    for (const PAGELISTSECTION* s = g_PageListSections; s->bSlot; ++s) {
        SHORT pages[PAGELIST_SLOT_PAGES];
        int n = 0;
        bGetPageListSlot(pList, s->bSlot, &n, pages);
        if (n <= 0) continue;
        int codeLen = SectionCodeLen(*s);
        if (len + codeLen >= cchOut) continue;
        // The ranges are written behind a gap left for the code, which is filled in only once they
        // fit; a section is thus present whole or not at all.
        int used = cchFormatPageRanges(pages, n, pOut + len + codeLen, cchOut - len - codeLen);
        if (used == 0) {
            pOut[len] = 0;
            continue;
        }
        std::memcpy(pOut + len, s->szCode, static_cast<size_t>(codeLen) * sizeof(WCHAR));
        // used counts the terminator, which the next section overwrites: "/C" with "1-3,5" adds 2
        // + 6 - 1 = 7.
        len += codeLen + used - 1;
    }
}
