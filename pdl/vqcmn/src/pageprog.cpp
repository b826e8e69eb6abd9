// The page program: sheet table built from the per-page items, its edits
// and queries, the capture groups of tab texts and the job identity check.
#include "vqcmn/pageprog.h"

#include <algorithm>
#include <cstring>

#include "rx/winbase.h"
#include "vqcmn/cipher.h"
#include "vqcmn/frontend.h"
#include "vqcmn/frontpdev.h"
#include "vqcmn/pagesetup.h"

namespace {

constexpr int kMaxSheets = PP_SHEET_ROOM - 1;  // entry 0 is never used
constexpr int kMaxGroups = 30;

void* Ptr(DWORD h) { return h ? pvFromHandle(h) : nullptr; }

// Work done on sheet tables: entries looked at, written or moved.
ULONGLONG g_steps = 0;

// Frees the block of a handle field; the caller clears the field.
void ReleaseBlock(DWORD h) {
    void* pv = Ptr(h);
    if (pv) {
        RxReleaseHandle(h);
        vFrontFree(pv);
    }
}

SHORT ItemShort(const BYTE* item, int off) {
    SHORT v;
    std::memcpy(&v, item + off, sizeof(v));
    return v;
}

// The smallest real page of an entry, 0 for an inserted sheet.
int FirstPage(const SHEETENTRY& e) {
    if (e.sFront >= 1) return e.sFront;
    if (e.sBack >= 1) return e.sBack;
    return 0;
}

void GroupBounds(const SHEETTABLE* pt, int k, int* pFirst, int* pLast) {
    int a = k;
    while (a > 1 && !pt->p[a - 1].bGroupEnd) --a;
    int b = k;
    while (b < pt->cSheets && !pt->p[b].bGroupEnd) ++b;
    g_steps += static_cast<ULONGLONG>(b - a + 1);
    *pFirst = a;
    *pLast = b;
}

int GroupLastPage(const SHEETENTRY& last) {
    return (last.bSides == 2 && last.sBack != -1) ? last.sBack : last.sFront;
}

// After a split: a two-sided last sheet whose front is the last page of the
// program takes the next page on its back.
void FinishLastSheet(SHEETTABLE* pt) {
    if (pt->cSheets < 1) return;
    SHEETENTRY& last = pt->p[pt->cSheets];
    if (last.bSides == 2 && last.sFront == pt->cPages) {
        last.sBack = static_cast<SHORT>(pt->cPages + 1);
        ++pt->cPages;
    } else if (last.bSides == 1 && last.sFront == pt->cPages) {
        last.sBack = 0;
    }
}

// Replaces entries [from, from + oldCount) by newCount entries of pNew.
void Replace(SHEETTABLE* pt, int from, int oldCount, const SHEETENTRY* pNew, int newCount) {
    int tail = pt->cSheets - (from + oldCount) + 1;
    g_steps += static_cast<ULONGLONG>((tail > 0 ? tail : 0) + newCount + (oldCount > newCount ? oldCount - newCount : 0));
    if (tail > 0)
        std::memmove(&pt->p[from + newCount], &pt->p[from + oldCount], static_cast<size_t>(tail) * sizeof(SHEETENTRY));
    if (newCount > 0) std::memcpy(&pt->p[from], pNew, static_cast<size_t>(newCount) * sizeof(SHEETENTRY));
    int grow = newCount - oldCount;
    if (grow < 0) std::memset(&pt->p[pt->cSheets + grow + 1], 0, static_cast<size_t>(-grow) * sizeof(SHEETENTRY));
    pt->cSheets += grow;
}

}  // namespace

// ---- lookups ---------------------------------------------------------------------------------
// Real pages run in increasing order through the table (every edit keeps
// that order), so the search halves the range; inserted sheets carry no
// page and are stepped over.

int sFindSheetOfPage(const SHEETTABLE* pt, int page) {
    if (!pt || !pt->p || page < 1) return 0;
    int lo = 1, hi = pt->cSheets;
    while (lo <= hi) {
        ++g_steps;
        int mid = lo + (hi - lo) / 2;
        int m = mid;
        while (m >= lo && FirstPage(pt->p[m]) == 0) --m, ++g_steps;
        if (m < lo) {
            m = mid + 1;
            while (m <= hi && FirstPage(pt->p[m]) == 0) ++m, ++g_steps;
            if (m > hi) return 0;
        }
        const SHEETENTRY& e = pt->p[m];
        if (e.sFront == page || e.sBack == page) return m;
        if (FirstPage(e) > page) {
            hi = m - 1;
        } else {
            lo = m + 1;
        }
    }
    return 0;
}

ULONGLONG ullPageProgramSteps() { return g_steps; }

int cSidesOfPage(const SHEETTABLE* pt, int page) {
    int k = sFindSheetOfPage(pt, page);
    return k ? pt->p[k].bSides : 0;
}

// ---- edits -------------------------------------------------------------------------------------

int iSplitSheets(SHEETTABLE* pt, int p, int n, const SHEETATTR* pa) {
    if (!pt || !pt->p || !pa || n < 0) return 0;
    int k = sFindSheetOfPage(pt, p);
    if (!k) return 0;
    if (pt->p[k].bSides != 2) {
        // A one-sided sheet already starts with its page.
        if (n != 0) return 0;
        if (k > 1) pt->p[k - 1].bGroupEnd = 1;
        return 1;
    }
    int gFirst, gLast;
    GroupBounds(pt, k, &gFirst, &gLast);
    int g = GroupLastPage(pt->p[gLast]);
    if (g < p || !sFindSheetOfPage(pt, g)) return 0;
    if (n > g - p + 1) n = g - p + 1;
    const bool onBack = pt->p[k].sBack == p;
    if (n == 0 && !onBack) {
        // The pages from p on already lie two per sheet with p on a front.
        if (k > 1) pt->p[k - 1].bGroupEnd = 1;
        FinishLastSheet(pt);
        return 1;
    }
    const int from = onBack ? k + 1 : k;
    const int oldCount = gLast - from + 1;
    const int rest = g - (p + n) + 1 > 0 ? g - (p + n) + 1 : 0;
    const int newCount = n + (rest + 1) / 2;
    if (pt->cSheets - oldCount + newCount > kMaxSheets) return 0;
    auto* pNew = static_cast<SHEETENTRY*>(pvFrontAlloc(static_cast<SIZE_T>(newCount) * sizeof(SHEETENTRY)));
    if (!pNew) return 0;
    for (int i = 0; i < n; ++i) {
        SHEETENTRY& e = pNew[i];
        e.sFront = static_cast<SHORT>(p + i);
        e.sBack = 0;
        e.bSides = 1;
        e.bMode = pa->bMode;
        e.sTray = pa->sTray;
        e.sTabItem = pa->sTabItem;
        e.bGroupEnd = i == n - 1;
        e.bTabFlag = 0;
    }
    // The sheets the fronts come from, found walking forward from k (pages
    // run in increasing order through the table) rather than searched anew
    // for each front.
    int walk = k;
    for (int j = 0; j < (rest + 1) / 2; ++j) {
        int front = p + n + 2 * j;
        while (walk <= pt->cSheets && pt->p[walk].sFront != front && pt->p[walk].sBack != front &&
               FirstPage(pt->p[walk]) < front)
            ++walk;
        const bool found =
            walk <= pt->cSheets && (pt->p[walk].sFront == front || pt->p[walk].sBack == front);
        int src = found ? walk : 0;
        SHEETENTRY& e = pNew[n + j];
        e = pt->p[src ? src : k];
        e.sFront = static_cast<SHORT>(front);
        e.sBack = static_cast<SHORT>(front + 1 <= g ? front + 1 : -1);
        e.bSides = 2;
        e.bGroupEnd = 0;
    }
    if (rest > 0) pNew[newCount - 1].bGroupEnd = pt->p[gLast].bGroupEnd;
    if (onBack) {
        pt->p[k].sBack = -1;
        pt->p[k].bGroupEnd = 1;
    } else if (k > 1) {
        pt->p[k - 1].bGroupEnd = 1;
    }
    Replace(pt, from, oldCount, pNew, newCount);
    vFrontFree(pNew);
    FinishLastSheet(pt);
    return 1;
}

int iPairSheets(SHEETTABLE* pt, int p, int n, const SHEETATTR* pa) {
    if (!pt || !pt->p || !pa || n < 1) return 0;
    int k = sFindSheetOfPage(pt, p);
    if (!k) return 0;
    int run = 0;
    while (run < n && k + run <= pt->cSheets) {
        const SHEETENTRY& e = pt->p[k + run];
        if (e.bSides != 1 || e.sFront != p + run || e.sBack != 0) break;
        ++run;
    }
    if (run < 1) return 0;
    n = run;
    const int newCount = (n + 1) / 2;
    for (int j = 0; j < newCount; ++j) {
        SHEETENTRY e{};
        e.sFront = static_cast<SHORT>(p + 2 * j);
        e.sBack = static_cast<SHORT>(2 * j + 1 < n ? p + 2 * j + 1 : -1);
        e.bSides = 2;
        e.bMode = pa->bMode;
        e.sTray = pa->sTray;
        e.sTabItem = pa->sTabItem;
        e.bGroupEnd = j == newCount - 1;
        e.bTabFlag = 0;
        pt->p[k + j] = e;
    }
    Replace(pt, k + newCount, n - newCount, nullptr, 0);
    if (k > 1) pt->p[k - 1].bGroupEnd = 1;
    return 1;
}

int iInsertSheet(SHEETTABLE* pt, int p, const SHEETATTR* pa) {
    if (!pt || !pt->p || !pa) return 0;
    if (pt->cSheets + 1 > kMaxSheets) return 0;  // no room: refused
    int k = sFindSheetOfPage(pt, p);
    if (!k || pt->p[k].sFront != p) return 0;
    SHEETENTRY e{};
    e.sFront = -1;
    e.sBack = 0;
    e.bSides = 1;
    e.bMode = pa->bMode;
    e.sTray = pa->sTray;
    e.sTabItem = pa->sTabItem;
    e.bGroupEnd = 1;
    e.bTabFlag = pa->bTabFlag;
    Replace(pt, k, 0, &e, 1);
    if (k > 1) pt->p[k - 1].bGroupEnd = 1;
    return 1;
}

void vSetRangeAttributes(SHEETTABLE* pt, int first, int last, const SHEETATTR* pa) {
    if (!pt || !pa) return;
    int k1 = sFindSheetOfPage(pt, first);
    int k2 = sFindSheetOfPage(pt, last);
    if (!k1 || !k2) return;
    if (k2 < k1) {
        int t = k1;
        k1 = k2;
        k2 = t;
    }
    for (int k = k1; k <= k2; ++k) {
        pt->p[k].bMode = pa->bMode;
        pt->p[k].sTray = pa->sTray;
        pt->p[k].sTabItem = pa->sTabItem;
        pt->p[k].bTabFlag = 0;
    }
}

// ---- items ------------------------------------------------------------------------------------

BOOL bGetItemCount(JOBDATA* pjd, DRVDEVMODE* pdm, DWORD* pcItems) {
    if (pcItems) *pcItems = 0;
    if (!pjd || !pcItems) return FALSE;
    DWORD c = pjd->dwItemCount;
    if (c < 1 || c > PP_MAX_ITEMS) return FALSE;
    *pcItems = c;
    return TRUE;
}

BOOL bGetItem(JOBDATA* pjd, DRVDEVMODE* pdm, int iItem, BYTE* pItem) {
    if (!pjd || !pItem || iItem < 0 || iItem >= PP_MAX_ITEMS) return FALSE;
    const BYTE* items = static_cast<const BYTE*>(Ptr(pjd->hProgramItems));
    if (!items) return FALSE;
    std::memcpy(pItem, items + iItem * PP_ITEM_SIZE, PP_ITEM_SIZE);
    return TRUE;
}

BOOL bGetTabSettings(JOBDATA* pjd, DWORD* pdwOut) {
    if (!pjd || !pdwOut) return FALSE;
    std::memcpy(pdwOut, pjd->abTabSettings, 8);
    return TRUE;
}

DWORD bGetInsertFlag(JOBDATA* pjd) { return pjd ? pjd->dwInsertFlag : 0; }

BOOL bJobTwoSided(const DRVDEVMODE* pdm) {
    if (!pdm) return FALSE;
    SHORT duplex = pdm->priv.dmPublic.dmDuplex;
    return pdm->priv.env.lpPRNType == 3 || duplex == 2 || duplex == 3;
}

BYTE bJobPrintMode(const DRVDEVMODE* pdm) {
    if (!pdm) return 0;
    if (pdm->priv.env.lpPRNType == 3) return 3;
    SHORT duplex = pdm->priv.dmPublic.dmDuplex;
    return (duplex == 2 || duplex == 3) ? static_cast<BYTE>(duplex) : 0;
}

BOOL bGetSheetTable(FRONTPDEV* pfp, SHEETTABLE* pt) {
    if (!pfp || !pt) return FALSE;
    pt->p = static_cast<SHEETENTRY*>(Ptr(pfp->job.hSheetTable));
    pt->cSheets = pfp->job.sSheetCount;
    pt->cPages = pfp->job.sProgramPageCount;
    if (!pt->p || pt->cSheets < 0 || pt->cSheets > kMaxSheets) {
        pt->p = nullptr;
        pt->cSheets = 0;
        return FALSE;
    }
    return TRUE;
}

namespace {

struct ITEMRANGES {
    SHORT* pRanges;  // pairs (first, last)
    int cRanges;
};

SHEETATTR ItemAttributes(FRONTPDEV* pfp, const BYTE* item, int index) {
    SHEETATTR a{};
    SHORT mode = ItemShort(item, PPI_MODE);
    a.bMode = mode == 1 ? bJobPrintMode(&pfp->hd.dm) : static_cast<BYTE>(mode & 0xFF);
    SHORT tray = ItemShort(item, PPI_TRAY);
    a.sTray = tray == PP_TRAY_JOB ? pfp->hd.dm.priv.env.sPaperSource : tray;
    a.sTabItem = static_cast<SHORT>(ItemShort(item, PPI_HASTAB) != 0 ? index + 1 : 0);
    WCHAR first;
    std::memcpy(&first, item + PPI_TABTEXT, sizeof(first));
    a.bTabFlag = first != 0;
    return a;
}

// split(p, 0), split(p + 1, 0), ..., split(q, 0) in turn, for pages p .. q
// that all lie on the two-sided sheets of one group, in one pass over the
// group instead of one pass per page. In turn, each page after p lies on
// the back of the sheet that the split before it started, so every page
// but q ends alone on its sheet (back -1, a group end) and the pages from
// q on are laid out again two per sheet. A re-laid sheet keeps the
// attributes of the sheet its front came from; followed through the
// splits, the sheets of pages p .. q - 1 keep those of the sheet p was on
// before, and the sheet of front f after q those of the sheet that held
// f - (q - p). The last sheet of the table gains a back page after each
// split as FinishLastSheet gives it. With `pIns`, an inserted sheet goes
// before the sheet of each page as well, as insert(page) after each split
// would put it. Returns false, changing nothing, when the result would not
// fit the table (the edits are then made one by one, each refused or made
// as it comes); with `pIns`, the pages up to where the table fills are
// done. The number of pages done.
int SplitRun(SHEETTABLE* pt, int p, int q, const SHEETENTRY* pIns = nullptr) {
    const int k = sFindSheetOfPage(pt, p);
    if (!k || pt->p[k].bSides != 2) return 0;
    int gFirst, gLast;
    GroupBounds(pt, k, &gFirst, &gLast);
    int g = GroupLastPage(pt->p[gLast]);
    if (g < q || !sFindSheetOfPage(pt, g)) return 0;
    const bool lastGroup = gLast == pt->cSheets;
    const bool firstOnBack = pt->p[k].sBack == p;
    // Where the pairing starts, split by split; the table's last sheet
    // and the page count as FinishLastSheet leaves them.
    // With inserted sheets, the run ends where the table fills: the pages
    // are taken while the table has room before each of them, and the last
    // one only when its split and its sheet both fit.
    const int from = firstOnBack ? k + 1 : k;
    const int before = pt->cSheets - (gLast - from + 1);
    int pages = pt->cPages;
    int end = q;
    for (int r = p; r <= q; ++r) {
        ++g_steps;
        int gr = g, pr = pages;
        if (lastGroup) {
            const int count = gr - r + 1;
            const int lastFront = count % 2 ? gr : gr - 1;
            if (lastFront == pr) {
                if (count % 2) ++gr;
                ++pr;
            }
        }
        if (pIns) {
            const int size = before + 2 * (r - p) + 1 + (gr - r + 2) / 2;
            if (size > kMaxSheets) {
                end = r - 1;
                break;
            }
            g = gr;
            pages = pr;
            if (size == kMaxSheets) {
                end = r;
                break;
            }
        } else {
            g = gr;
            pages = pr;
        }
    }
    if (end < p) return 0;
    q = end;
    // The new entries from p's sheet to the group's end.
    const int singles = q - p;
    const int tail = (g - q + 1 + 1) / 2;
    const int inserted = pIns ? singles + 1 : 0;
    const int newCount = singles + tail + inserted;
    const int oldCount = gLast - from + 1;
    if (pt->cSheets - oldCount + newCount > kMaxSheets) return 0;
    auto* pNew = static_cast<SHEETENTRY*>(pvFrontAlloc(static_cast<SIZE_T>(newCount) * sizeof(SHEETENTRY)));
    if (!pNew) return 0;
    const BYTE lastGroupEnd = pt->p[gLast].bGroupEnd;
    auto holder = [&](int page) -> const SHEETENTRY& {
        int h = sFindSheetOfPage(pt, page);
        return pt->p[h ? h : gLast];
    };
    const SHEETENTRY first = pt->p[k];
    int at = 0;
    for (int j = 0; j < singles; ++j) {
        ++g_steps;
        if (pIns) pNew[at++] = *pIns;
        SHEETENTRY& e = pNew[at++];
        e = first;
        e.sFront = static_cast<SHORT>(p + j);
        e.sBack = -1;
        e.bSides = 2;
        e.bGroupEnd = 1;
    }
    if (pIns) pNew[at++] = *pIns;
    for (int j = 0; j < tail; ++j) {
        ++g_steps;
        const int front = q + 2 * j;
        SHEETENTRY& e = pNew[at++];
        e = singles == 0 && !firstOnBack ? pt->p[k + j] : holder(front - singles);
        e.sFront = static_cast<SHORT>(front);
        e.sBack = static_cast<SHORT>(front + 1 <= g ? front + 1 : -1);
        e.bSides = 2;
        e.bGroupEnd = j == tail - 1 ? lastGroupEnd : 0;
    }
    if (firstOnBack) {
        pt->p[k].sBack = -1;
        pt->p[k].bGroupEnd = 1;
    } else if (k > 1) {
        pt->p[k - 1].bGroupEnd = 1;
    }
    Replace(pt, from, oldCount, pNew, newCount);
    vFrontFree(pNew);
    pt->cPages = pages;
    FinishLastSheet(pt);
    return q - p + 1;
}

// insert(p), insert(p + 1), ..., insert(q) in turn for pages p .. q on
// consecutive one-sided sheets that each start with their page, in one
// pass: an inserted sheet before each, every sheet before one a group end.
// False, changing nothing, when they would not fit the table.
bool InsertRunOneSided(SHEETTABLE* pt, int k, int count, const SHEETENTRY& ins) {
    if (pt->cSheets + count > kMaxSheets) return false;
    auto* pNew = static_cast<SHEETENTRY*>(pvFrontAlloc(static_cast<SIZE_T>(2 * count) * sizeof(SHEETENTRY)));
    if (!pNew) return false;
    for (int j = 0; j < count; ++j) {
        ++g_steps;
        pNew[2 * j] = ins;
        pNew[2 * j + 1] = pt->p[k + j];
        if (j < count - 1) pNew[2 * j + 1].bGroupEnd = 1;
    }
    if (k > 1) pt->p[k - 1].bGroupEnd = 1;
    Replace(pt, k, count, pNew, 2 * count);
    vFrontFree(pNew);
    return true;
}

// Kinds 2, 3 and 4 on the range s .. s + n - 1, piece by piece so that each
// piece lies in one group of sheets of one sidedness.
void ApplySidedness(SHEETTABLE* pt, int s, int n, bool wantTwo, const SHEETATTR* pa) {
    while (n > 0) {
        int k = sFindSheetOfPage(pt, s);
        if (!k) return;
        int m;
        if (pt->p[k].bSides == 1) {
            m = 1;
            while (m < n && k + m <= pt->cSheets && pt->p[k + m].bSides == 1 && pt->p[k + m].sFront == s + m &&
                   pt->p[k + m].sBack == 0)
                ++m;
            if (wantTwo)
                iPairSheets(pt, s, m, pa);
            else
                vSetRangeAttributes(pt, s, s + m - 1, pa);
        } else {
            int gFirst, gLast;
            GroupBounds(pt, k, &gFirst, &gLast);
            int g = GroupLastPage(pt->p[gLast]);
            m = g - s + 1;
            if (m > n) m = n;
            if (m < 1) m = 1;
            if (wantTwo) {
                iSplitSheets(pt, s, 0, pa);
                iSplitSheets(pt, s + m, 0, pa);
                vSetRangeAttributes(pt, s, s + m - 1, pa);
            } else {
                iSplitSheets(pt, s, m, pa);
            }
        }
        s += m;
        n -= m;
    }
}

}  // namespace

BOOL bBuildPageProgram(FRONTPDEV* pfp) {
    if (!pfp || !bPageProgramEnabled(pfp)) return FALSE;
    JOBDATA& jd = pfp->job;
    DRVDEVMODE& dm = pfp->hd.dm;
    DWORD count = 0;
    if (!bGetItemCount(&jd, &dm, &count)) return FALSE;
    bFreeSheetTable(pfp);

    // 1. The table.
    auto* pTable = static_cast<SHEETENTRY*>(pvFrontAlloc(PP_SHEET_ROOM * sizeof(SHEETENTRY)));
    if (!pTable) return FALSE;
    SHEETTABLE t{pTable, 0, 0};

    // 2. The page lists and the page count.
    BYTE items[PP_MAX_ITEMS][PP_ITEM_SIZE];
    ITEMRANGES ranges[PP_MAX_ITEMS] = {};
    bool enabled[PP_MAX_ITEMS] = {};
    int largest = 0;
    for (DWORD i = 0; i < count; ++i) {
        if (!bGetItem(&jd, &dm, static_cast<int>(i), items[i]) || items[i][PPI_ENABLED] != 1) continue;
        enabled[i] = true;
        WCHAR list[22];
        std::memcpy(list, items[i] + PPI_PAGELIST, 21 * sizeof(WCHAR));
        list[21] = 0;
        SHORT* pr = nullptr;
        INT cr = 0;
        if (cPageListToRanges(list, &pr, &cr) && pr) {
            ranges[i].pRanges = pr;
            ranges[i].cRanges = cr;
            for (int r = 0; r < cr; ++r) {
                if (pr[2 * r] > largest) largest = pr[2 * r];
                if (pr[2 * r + 1] > largest) largest = pr[2 * r + 1];
            }
        } else if (pr) {
            vFrontFree(pr);
        }
    }
    const int pages = largest + 1;
    BOOL ok = pages >= 1 && pages <= PP_MAX_PAGES;
    if (ok) {
        // 3. Base sheets.
        const bool two = bJobTwoSided(&dm);
        const BYTE mode = bJobPrintMode(&dm);
        const SHORT tray = dm.priv.env.sPaperSource;
        t.cPages = pages;
        t.cSheets = two ? (pages + 1) / 2 : pages;
        for (int s = 1; s <= t.cSheets; ++s) {
            SHEETENTRY& e = pTable[s];
            e.sFront = static_cast<SHORT>(two ? 2 * s - 1 : s);
            e.sBack = static_cast<SHORT>(two ? 2 * s : 0);
            e.bSides = two ? 2 : 1;
            e.bMode = mode;
            e.sTray = tray;
        }
        // 4. Sidedness of ranges.
        for (DWORD i = 0; i < count; ++i) {
            SHORT kind = ItemShort(items[i], PPI_KIND);
            if (!enabled[i] || (kind != PPK_ONE_SIDED && kind != PPK_TWO_SIDED && kind != PPK_JOB_SIDED)) continue;
            bool wantTwo = kind == PPK_TWO_SIDED || (kind == PPK_JOB_SIDED && two);
            SHEETATTR a = ItemAttributes(pfp, items[i], static_cast<int>(i));
            for (int r = 0; r < ranges[i].cRanges; ++r) {
                int s = ranges[i].pRanges[2 * r], e = ranges[i].pRanges[2 * r + 1];
                if (e < s) continue;
                ApplySidedness(&t, s, e - s + 1, wantTwo, &a);
            }
        }
        // 5. Pages that start a new sheet: the pages of a range that lie in
        // one group of two-sided sheets are split in one pass.
        for (DWORD i = 0; i < count; ++i) {
            if (!enabled[i] || ItemShort(items[i], PPI_KIND) != PPK_NEW_SHEET) continue;
            SHEETATTR a = ItemAttributes(pfp, items[i], static_cast<int>(i));
            for (int r = 0; r < ranges[i].cRanges; ++r) {
                const int last = ranges[i].pRanges[2 * r + 1];
                for (int p = ranges[i].pRanges[2 * r]; p <= last;) {
                    const int k = sFindSheetOfPage(&t, p);
                    if (!k || t.p[k].bSides != 2) {
                        ++p;
                        continue;
                    }
                    int gFirst, gLast;
                    GroupBounds(&t, k, &gFirst, &gLast);
                    const int q = std::min(last, GroupLastPage(t.p[gLast]));
                    if (q >= p && SplitRun(&t, p, q) == q - p + 1) {
                        p = q + 1;
                    } else {
                        iSplitSheets(&t, p, 0, &a);
                        ++p;
                    }
                }
            }
        }
        // 6. Inserted sheets; once the table is full the rest is refused.
        for (DWORD i = 0; i < count && t.cSheets < kMaxSheets; ++i) {
            SHORT kind = ItemShort(items[i], PPI_KIND);
            if (!enabled[i] || (kind != PPK_INSERT_AFTER && kind != PPK_INSERT_BEFORE)) continue;
            SHEETATTR a = ItemAttributes(pfp, items[i], static_cast<int>(i));
            SHEETENTRY ins{};
            ins.sFront = -1;
            ins.sBack = 0;
            ins.bSides = 1;
            ins.bMode = a.bMode;
            ins.sTray = a.sTray;
            ins.sTabItem = a.sTabItem;
            ins.bGroupEnd = 1;
            ins.bTabFlag = a.bTabFlag;
            const int shift = kind == PPK_INSERT_AFTER ? 1 : 0;
            for (int r = 0; r < ranges[i].cRanges && t.cSheets < kMaxSheets; ++r) {
                const int last = ranges[i].pRanges[2 * r + 1] + shift;
                for (int at = ranges[i].pRanges[2 * r] + shift; at <= last && t.cSheets < kMaxSheets;) {
                    // The pages of the range in one group of two-sided
                    // sheets, or on a row of one-sided sheets, in one pass.
                    const int k = sFindSheetOfPage(&t, at);
                    int done = 0;
                    if (k && t.p[k].bSides == 2) {
                        int gFirst, gLast;
                        GroupBounds(&t, k, &gFirst, &gLast);
                        const int q = std::min(last, GroupLastPage(t.p[gLast]));
                        if (q >= at) done = SplitRun(&t, at, q, &ins);
                    } else if (k && t.p[k].sFront == at && t.p[k].sBack == 0) {
                        int m = 1;
                        while (at + m <= last && k + m <= t.cSheets && t.p[k + m].bSides == 1 &&
                               t.p[k + m].sFront == at + m && t.p[k + m].sBack == 0)
                            ++m, ++g_steps;
                        if (InsertRunOneSided(&t, k, m, ins)) done = m;
                    }
                    if (done) {
                        at += done;
                        continue;
                    }
                    if (cSidesOfPage(&t, at) == 2) iSplitSheets(&t, at, 0, &a);
                    iInsertSheet(&t, at, &a);
                    ++at;
                }
            }
        }
        // 7. Inserted sheets of a two-sided job are two-sided blank sheets
        // unless the sender asked otherwise.
        if (jd.dwInsertFlag == 0 && two) {
            for (int s = 1; s <= t.cSheets; ++s) {
                if (pTable[s].sFront != -1) continue;
                pTable[s].sBack = -1;
                pTable[s].bSides = 2;
            }
        }
    }
    for (auto& r : ranges)
        if (r.pRanges) vFrontFree(r.pRanges);
    if (!ok) {
        vFrontFree(pTable);
        return FALSE;
    }
    jd.hSheetTable = dwToHandle(pTable);
    jd.sSheetCount = static_cast<SHORT>(t.cSheets);
    jd.sProgramPageCount = static_cast<SHORT>(t.cPages);
    return TRUE;
}

BOOL bFreeSheetTable(FRONTPDEV* pfp) {
    if (!pfp) return FALSE;
    ReleaseBlock(pfp->job.hSheetTable);
    pfp->job.hSheetTable = 0;
    pfp->job.sSheetCount = 0;
    pfp->job.sProgramPageCount = 0;
    return TRUE;
}

// ---- queries at print time ---------------------------------------------------------------

BOOL bGetPageSide(FRONTPDEV* pfp, BYTE* pbSide, BYTE* pbMode) {
    if (!pfp || !pbSide || !pbMode || !bPageProgramEnabled(pfp)) return FALSE;
    SHEETTABLE t;
    if (!bGetSheetTable(pfp, &t)) return FALSE;
    LONG page = pfp->job.lCurrentPage;
    const DRVDEVMODE& dm = pfp->hd.dm;
    if (page > t.cPages) {
        BYTE prn = dm.priv.env.lpPRNType;
        *pbSide = (prn == 2 || prn == 3) ? static_cast<BYTE>(((page - (t.cPages + 1)) % 2) != 0) : 0;
        *pbMode = static_cast<BYTE>(dm.priv.dmPublic.dmDuplex);
        return TRUE;
    }
    int k = sFindSheetOfPage(&t, page);
    if (!k) return FALSE;
    *pbSide = t.p[k].sFront == page ? 0 : 1;
    *pbMode = t.p[k].bMode;
    return TRUE;
}

namespace {

void FillRecord(FRONTPDEV* pfp, const SHEETENTRY& e, INSERTEDSHEET* pr) {
    std::memset(pr, 0, sizeof(*pr));
    JOBDATA& jd = pfp->job;
    const PRIVATEDEVMODE& pv = pfp->hd.dm.priv;
    SHORT tabPaper;
    std::memcpy(&tabPaper, jd.abTabSettings, sizeof(tabPaper));
    pr->sPaper = e.sTabItem ? tabPaper : pv.lpOutputPaper;
    pr->sOrientation = pv.dmPublic.dmOrientation;
    pr->bSides = e.bSides;
    pr->bMode = e.bMode;
    pr->sTray = e.sTray;
    pr->sTabItem = e.sTabItem;
    std::memcpy(pr->abTabSettings, jd.abTabSettings, 8);
    pr->bTabFlag = e.bTabFlag;
    BYTE item[PP_ITEM_SIZE];
    if (e.sTabItem >= 1 && bGetItem(&jd, &pfp->hd.dm, e.sTabItem - 1, item)) {
        std::memcpy(pr->szTabText, item + PPI_TABTEXT, sizeof(pr->szTabText));
        pr->szTabText[63] = 0;
        pr->sTabValue = ItemShort(item, PPI_TABVALUE);
        pr->sTabPosition = ItemShort(item, PPI_TABPOS);
        pr->sDirection = ItemShort(item, PPI_DIRECTION);
        pr->sAlignment = ItemShort(item, PPI_ALIGN);
        std::memcpy(pr->abFont, item + PPI_FONT, sizeof(pr->abFont));
        pr->sTabValue2 = ItemShort(item, PPI_TABVALUE2);
        pr->sFontSize = ItemShort(item, PPI_FONTSIZE);
    }
}

}  // namespace

SHORT sInsertedSheetsAfter(FRONTPDEV* pfp, int page, INSERTEDSHEET* pRecords) {
    if (!pfp || page < 0 || !bPageProgramEnabled(pfp)) return 0;
    SHEETTABLE t;
    if (!bGetSheetTable(pfp, &t)) return 0;
    int count = 0;
    int start = 1;
    if (page >= 1) {
        int k = sFindSheetOfPage(&t, page);
        if (!k) return 0;
        const SHEETENTRY& own = t.p[k];
        if (pRecords) FillRecord(pfp, own, &pRecords[count]);
        ++count;
        if (own.sFront == page) {
            if (own.sBack >= 1) return static_cast<SHORT>(count);
            if (own.sBack == -1) {
                if (pRecords) FillRecord(pfp, own, &pRecords[count]);
                ++count;
            }
        }
        start = k + 1;
    }
    int next = sFindSheetOfPage(&t, page + 1);
    int end = next ? next : t.cSheets + 1;
    for (int j = start; j < end; ++j) {
        const SHEETENTRY& e = t.p[j];
        if (e.sFront >= 1 || e.sBack >= 1) break;
        if (e.sFront == -1) {
            if (pRecords) FillRecord(pfp, e, &pRecords[count]);
            ++count;
        }
        if (e.sBack == -1) {
            if (pRecords) FillRecord(pfp, e, &pRecords[count]);
            ++count;
        }
    }
    return static_cast<SHORT>(count);
}

SHORT sTabSheetsBefore(FRONTPDEV* pfp, int page) {
    if (!pfp || !bPageProgramEnabled(pfp)) return 0;
    SHEETTABLE t;
    if (!bGetSheetTable(pfp, &t)) return 0;
    if (page > t.cPages) page = t.cPages;
    int k = sFindSheetOfPage(&t, page);
    if (!k) return 0;
    int n = 0;
    for (int j = 1; j < k; ++j)
        if (t.p[j].sFront == -1 && t.p[j].sTabItem != 0 && t.p[j].bTabFlag) ++n;
    return static_cast<SHORT>(n);
}

SHORT sTabOrdinal(FRONTPDEV* pfp, SHORT sItem) {
    if (!pfp || !bPageProgramEnabled(pfp)) return 0;
    SHEETTABLE t;
    if (!bGetSheetTable(pfp, &t)) return 0;
    int n = 0;
    for (int j = 1; j <= t.cSheets; ++j) {
        if (t.p[j].sTabItem == sItem) break;
        if (t.p[j].sTabItem != 0) ++n;
    }
    return static_cast<SHORT>(n);
}

BOOL bGetTabValue(FRONTPDEV* pfp, SHORT* psValue) {
    if (!pfp || !psValue || !bPageProgramEnabled(pfp)) return FALSE;
    SHEETTABLE t;
    if (!bGetSheetTable(pfp, &t)) return FALSE;
    int k = sFindSheetOfPage(&t, pfp->job.lCurrentPage);
    if (!k || t.p[k].sTabItem == 0) return FALSE;
    std::memcpy(psValue, pfp->job.abTabSettings, sizeof(SHORT));
    return TRUE;
}

// ---- capture groups ------------------------------------------------------------------------------

namespace {

CAPTUREGROUP* Groups(FRONTPDEV* pfp) { return static_cast<CAPTUREGROUP*>(Ptr(pfp->job.hCaptureGroupEntries)); }

// Entries are always allocated for the largest count an escape can set.
DWORD GroupCount(FRONTPDEV* pfp) {
    DWORD c = pfp->job.dwCaptureGroups;
    return c > kMaxGroups ? kMaxGroups : c;
}

}  // namespace

BOOL bAppendCapture(FRONTPDEV* pfp, const BYTE* pb, DWORD cb) {
    if (!pfp) return FALSE;
    BYTE* buf = static_cast<BYTE*>(Ptr(pfp->job.hCaptureGroupBuffer));
    if (!buf || !Groups(pfp)) return FALSE;
    DWORD held = pfp->job.cbCaptureGroupBuffer;
    if (held > PP_CAPTURE_SIZE || cb > PP_CAPTURE_SIZE - held) return FALSE;
    if (cb == 0) return TRUE;
    if (!pb) return FALSE;
    std::memcpy(buf + held, pb, cb);
    pfp->job.cbCaptureGroupBuffer = held + cb;
    return TRUE;
}

BOOL bCloseCaptureBlock(FRONTPDEV* pfp, int iBlock) {
    if (!pfp || (iBlock != 1 && iBlock != 2)) return FALSE;
    CAPTUREGROUP* groups = Groups(pfp);
    BYTE* buf = static_cast<BYTE*>(Ptr(pfp->job.hCaptureGroupBuffer));
    DWORD index = pfp->job.dwCaptureGroupIndex;
    if (!groups || !buf || index >= GroupCount(pfp)) return FALSE;
    DWORD cb = pfp->job.cbCaptureGroupBuffer;
    if (cb > PP_CAPTURE_SIZE) cb = PP_CAPTURE_SIZE;
    BYTE* block = static_cast<BYTE*>(pvFrontAlloc(cb ? cb : 1));
    if (!block) return FALSE;
    std::memcpy(block, buf, cb);
    CAPTUREGROUP& g = groups[index];
    if (iBlock == 1) {
        ReleaseBlock(g.hBlock1);
        g.hBlock1 = dwToHandle(block);
        g.cbBlock1 = cb;
    } else {
        ReleaseBlock(g.hBlock2);
        g.hBlock2 = dwToHandle(block);
        g.cbBlock2 = cb;
    }
    pfp->job.cbCaptureGroupBuffer = 0;
    return TRUE;
}

BOOL bHasCaptureGroup(FRONTPDEV* pfp, SHORT sKey) {
    if (!pfp) return FALSE;
    CAPTUREGROUP* groups = Groups(pfp);
    if (!groups) return FALSE;
    for (DWORD i = 0; i < GroupCount(pfp); ++i)
        if (groups[i].sKey == sKey) return TRUE;
    return FALSE;
}

BOOL bWriteCaptureBlock(FRONTPDEV* pfp, int iBlock, SHORT sKey) {
    if (!pfp) return FALSE;
    CAPTUREGROUP* groups = Groups(pfp);
    if (!groups) return TRUE;
    for (DWORD i = 0; i < GroupCount(pfp); ++i) {
        if (groups[i].sKey != sKey) continue;
        const BYTE* block = static_cast<const BYTE*>(Ptr(iBlock == 1 ? groups[i].hBlock1 : groups[i].hBlock2));
        DWORD cb = iBlock == 1 ? groups[i].cbBlock1 : groups[i].cbBlock2;
        if (!block) return TRUE;
        for (DWORD off = 0; off < cb;) {
            DWORD n = cb - off > PP_CAPTURE_PIECE ? PP_CAPTURE_PIECE : cb - off;
            bStreamWriteBytes(pfp, block + off, static_cast<LONG>(n));
            off += n;
        }
        return TRUE;
    }
    return TRUE;
}

BOOL bFreeCaptureGroups(FRONTPDEV* pfp) {
    if (!_bValidatePDEV(pfp)) return FALSE;
    JOBDATA& jd = pfp->job;
    ReleaseBlock(jd.hCaptureGroupBuffer);
    jd.hCaptureGroupBuffer = 0;
    jd.cbCaptureGroupBuffer = 0;
    CAPTUREGROUP* groups = Groups(pfp);
    if (groups) {
        for (int i = 0; i < kMaxGroups; ++i) {
            ReleaseBlock(groups[i].hBlock1);
            ReleaseBlock(groups[i].hBlock2);
        }
    }
    ReleaseBlock(jd.hCaptureGroupEntries);
    jd.hCaptureGroupEntries = 0;
    jd.dwCaptureGroups = 0;
    jd.dwCaptureGroupIndex = 0;
    return TRUE;
}

// ---- identity check ------------------------------------------------------------------------

SHORT sCompareJobIdentity(FRONTPDEV* pfp) {
    if (!pfp) return 0;
    const ENVEXTRA& e = pfp->hd.dm.priv.env;
    WCHAR settingsName[33];
    std::memcpy(settingsName, e.szParam229, 32 * sizeof(WCHAR));
    settingsName[32] = 0;
    WCHAR jobName[257];
    std::memcpy(jobName, pfp->job.szUserName, 256 * sizeof(WCHAR));
    jobName[256] = 0;
    bool same = e.dwParam225 == pfp->job.dwUserNameSum && e.bParam227 == pfp->job.cchUserName;
    for (int i = 0; same && i <= 32; ++i) {
        if (settingsName[i] != jobName[i]) same = false;
        if (settingsName[i] == 0) break;
    }
    const bool settingsSet = settingsName[0] != 0;
    const bool jobSet = jobName[0] != 0;
    if (same) return settingsSet ? 2 : 1;
    if (!settingsSet) return 3;
    return jobSet ? 5 : 4;
}

void vApplyIdentityCheck(FRONTPDEV* pfp) {
    if (!pfp) return;
    JOBDATA& jd = pfp->job;
    SHORT state = jd.sIdentityState;
    const bool trusted = state == 1 || state == 2;
    for (int i = 0; i < 5; ++i) jd.adwIdentityFlags[i] = trusted ? 1 : 0;
    if (trusted) return;
    ENVEXTRA& e = pfp->hd.dm.priv.env;
    e.UserAuth_Check = 0;
    e.lpAuthUserMode = 1;
    WCHAR name[65];
    std::memcpy(name, e.szParam229, 64 * sizeof(WCHAR));
    name[64] = 0;
    int n = 0;
    while (n < 64 && name[n]) ++n;
    WCHAR field[65] = {};
    std::memcpy(field, name, static_cast<size_t>(n) * sizeof(WCHAR));
    std::memcpy(e.szParam300, field, sizeof(field));
}
