// The page program of a job (its InterSheet list handed to the graphics
// library before the first page's output) and the tab pages (each tab text
// drawn twice while the graphics library captures the output).
#include <cstring>
#include <memory>
#include <new>

#include "docevents_int.h"
#include "entry.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/winreg.h"
#include "rx/winuser.h"
#include "settings/country.h"
#include "settings/devmode.h"
#include "settings/driver_info.h"
#include "settings/fontsubst.h"
#include "settings/optiondb.h"
#include "settings/regpath.h"
#include "settings/usertypes.h"

namespace rxpi {

namespace {

// Private escapes to the graphics library. "in" and "out" give the bytes passed each way; codes
// without a note carry no data.
enum : ULONG {
    ESC_PP_ENTRIES = 0x6FFFFD00,   // in n * 280
    ESC_PP_COUNT = 0x6FFFFD01,     // in 4
    ESC_PP_VALUES = 0x6FFFFD02,    // in 8
    ESC_PP_MIXPLEX = 0x6FFFFD03,   // in 4
    ESC_CAPTURE_ON = 0x6FFFFD05,
    ESC_CAPTURE_OFF = 0x6FFFFD06,
    ESC_TAB_GROUPS = 0x6FFFFD08,   // in 4
    ESC_TAB_FIRST = 0x6FFFFD0C,
    ESC_TAB_SECOND = 0x6FFFFD0D,
    ESC_TABS_READY = 0x6FFFFD0E,
    ESC_TABS_READY_Q = 0x6FFFFD0F, // out 4
    ESC_TAB_ENTRY = 0x6FFFFD11,    // in 4
    ESC_TAB_NEXT = 0x6FFFFD12,
    ESC_PP_APPLY = 0x6FFFFD13,
};

// Entries are handled as raw bytes with fields at fixed offsets, so this size and the offsets used
// below must change together.
constexpr int kEntrySize = 280;
constexpr int kMaxEntries = 30;

// The job's InterSheet list: printer, list number and its entry count as
// stored (0 when the job uses none).
struct JobList {
    WCHAR szPrinter[33] = {};
    INT iList = 0;
    LONG lCount = 0;
};

// The list of a job context already read.
bool JobListOf(const BYTE* ctx, JobList* pOut) {
    const BYTE* dm = ctx + JOBCONTEXT_DEVMODE_OFFSET;
    // A job without a list is no failure: the printer name stays empty and the list number 0, and
    // the callers tell the case by these.
    if (dm[1991] != 1) return true;
    // The device name opens the DEVMODE and may fill all 32 characters without a terminator, so
    // one is added.
    std::memcpy(pOut->szPrinter, dm, 64);
    pOut->szPrinter[32] = 0;
    pOut->iList = dm[2490];
    SHORT sClamped = 0;
    // Here the list number is already set but the count stays 0, which UsableCount turns down.
    if (!bGetInterSheetPageCount(pOut->szPrinter, pOut->iList, &sClamped)) return true;
    // The count as stored: a list of more entries than a page program holds
    // is not sent at all (the list reader would cut it).
    WCHAR szKey[RV_REGISTRY_PATH_CCH], szSub[32];
    RxFormatW(szSub, 32, u"InterSheetList%d", pOut->iList);
    DWORD dw = 0;
    // The reader's own count serves when the stored one cannot be read.
    if (bBuildPrinterUserKey(szKey, pOut->szPrinter, u"InterSheet", szSub, RV_REGISTRY_PATH_CCH) &&
        bRegGetValue(hGetUserSettingsRoot(), szKey, REG_DWORD, u"ISPageListNum", &dw, sizeof dw))
        pOut->lCount = static_cast<LONG>(dw);
    else
        pOut->lCount = sClamped;
    return true;
}

// The stored DWORD is taken as signed, so 0xFFFFFFFF arrives as -1 and is refused, as are 0 and
// 31; 30 is the last one accepted.
bool UsableCount(LONG n) { return n >= 1 && n <= kMaxEntries; }

// The job's list and its entries as the job uses them: fitted to what the
// printer has, as the document sheet opened on the job's settings fits
// them (a tray, unit or paper the printer no longer has is never asked
// for). Null entries when the job uses no list.
struct JobEntries {
    JobList list;
    std::unique_ptr<BYTE[]> entries;
};

// False means that the job context could not be read or memory ran out. True with null entries
// means that there is nothing to use, so callers must test the entries as well.
bool ReadJobEntries(HANDLE hPrinter, HDC hdc, JobEntries* pOut) {
    auto ctx = ReadJobContext(hdc);
    if (!ctx || !JobListOf(ctx.get(), &pOut->list)) return false;
    const JobList& l = pOut->list;
    if (l.iList == 0 || !UsableCount(l.lCount)) return true;
    // At most 30 * 280 = 8400 bytes, zeroed before the stored entries are read in.
    pOut->entries.reset(new (std::nothrow) BYTE[static_cast<size_t>(l.lCount) * kEntrySize]());
    if (!pOut->entries) return false;
    for (LONG i = 0; i < l.lCount; ++i)
        bGetInterSheetPageData(l.szPrinter, l.iList, static_cast<INT>(i), pOut->entries.get() + i * kEntrySize);
    auto dm = std::make_unique<DRVDEVMODE>();
    // The fitting gets its own copy of the settings, so the context's bytes stay as read.
    std::memcpy(static_cast<void*>(dm.get()), ctx.get() + JOBCONTEXT_DEVMODE_OFFSET, sizeof(DRVDEVMODE));
    // Without a printer handle, a valid DEVMODE or the option database, the entries stay as stored
    // and the call still succeeds.
    if (hPrinter && bIsValidDevmode(dm.get())) {
        if (OPTIONDB* pdb = pOpenOptionDB(dwGetUserCountryCode())) {
            bFitPageListAsDocumentSheet(pdb, hPrinter, dm.get(), reinterpret_cast<PAGERECORD*>(pOut->entries.get()),
                                        static_cast<SHORT>(l.lCount));
            vCloseOptionDB(pdb);
        }
    }
    return true;
}

// Copying the two bytes avoids any demand on the alignment of the entry buffer.
SHORT I16(const BYTE* e, int off) {
    SHORT v;
    std::memcpy(&v, e + off, 2);
    return v;
}

// The count and the drawing both go by this test, so the number announced to the graphics library
// matches the tabs drawn.
bool HasTabText(const BYTE* e) { return I16(e, 66) != 0; }

// The name must match exactly, case included. Returning 0 ends the enumeration at the first match.
int CALLBACK_FaceCharset(const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM lParam) {
    auto* p = reinterpret_cast<std::pair<LPCWSTR, BYTE>*>(lParam);
    if ((type & TRUETYPE_FONTTYPE) && lstrcmpW(lf->lfFaceName, p->first) == 0) {
        p->second = lf->lfCharSet;
        return 0;
    }
    return 1;
}

}  // namespace

// False also for a job that uses no list, since its printer name stays empty. Either output may be
// null.
bool bJobPageListEntries(const BYTE* pJobContext, INT* piList, LONG* plCount) {
    JobList l;
    if (!JobListOf(pJobContext, &l) || l.szPrinter[0] == 0) return false;
    if (piList) *piList = l.iList;
    if (plCount) *plCount = l.lCount;
    return true;
}

// Finds the first entry whose stored value is missing or is not binary data of 280 bytes. False
// means that no such entry was found, which includes a job without a usable list and a key that
// cannot be opened.
bool bJobPageListUnreadable(const BYTE* pJobContext, REGLISTFAULT* pFault) {
    JobList l;
    if (!pFault || !JobListOf(pJobContext, &l) || l.szPrinter[0] == 0 || !UsableCount(l.lCount)) return false;
    WCHAR szKey[RV_REGISTRY_PATH_CCH], szSub[32];
    RxFormatW(szSub, 32, u"InterSheetList%d", l.iList);
    if (!bBuildPrinterUserKey(szKey, l.szPrinter, u"InterSheet", szSub, RV_REGISTRY_PATH_CCH)) return false;
    HKEY h = nullptr;
    if (RegOpenKeyExW(hGetUserSettingsRoot(), szKey, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    bool found = false;
    for (LONG i = 0; i < l.lCount && !found; ++i) {
        WCHAR szName[32];
        RxFormatW(szName, 32, u"ISPageListData%d", static_cast<int>(i));
        DWORD type = 0, cb = 0;
        // With no data buffer the query gives just the type and size, which is all the check
        // needs.
        const LONG r = RegQueryValueExW(h, szName, nullptr, &type, nullptr, &cb);
        REGLISTFAULT f{};
        // Type is judged before size, so a string of 280 bytes is reported for its type. Any other
        // registry error is not reported as a fault of the entry.
        if (r == ERROR_FILE_NOT_FOUND)
            f.wKind = REGLIST_FAULT_MISSING;
        else if (r != ERROR_SUCCESS && r != ERROR_MORE_DATA)
            continue;
        else if (type != REG_BINARY)
            f.wKind = REGLIST_FAULT_TYPE;
        else if (cb != kEntrySize)
            f.wKind = REGLIST_FAULT_SIZE;
        else
            continue;
        RxFormatW(f.szKey, 64, u"InterSheet\\%s", szSub);
        RxFormatW(f.szValue, 32, u"%s", szName);
        // For a missing value this is 0, as the query set no size.
        f.dwFound = cb;
        f.dwLimit = kEntrySize;
        *pFault = f;
        found = true;
    }
    RegCloseKey(h);
    return found;
}

BYTE cFaceCharset(HDC hdc, LPCWSTR pFace) {
    // 1 is DEFAULT_CHARSET, which stands when no TrueType face has the name.
    std::pair<LPCWSTR, BYTE> query{pFace, 1};
    // With a null family the enumeration gives one font of each family, so the callback has to
    // compare the names itself.
    EnumFontFamiliesW(hdc, nullptr, CALLBACK_FaceCharset, reinterpret_cast<LPARAM>(&query));
    return query.second;
}

void vBuildTabFont(HDC hdc, INT iPosition, LPCWSTR pFace, INT iPointSize, INT iStyle, INT iOrientation, INT,
                   LOGFONTW* plf) {
    if (plf == nullptr) return;
    // The measures come from vComputeTabFont, scaled by the device's vertical resolution; the rest
    // of the LOGFONT stays zero.
    TABFONTSPEC tab;
    vComputeTabFont(iPosition, pFace, iPointSize, iStyle, iOrientation, cFaceCharset(hdc, pFace),
                    GetDeviceCaps(hdc, LOGPIXELSY), &tab);
    std::memset(plf, 0, sizeof(*plf));
    plf->lfHeight = tab.lHeight;
    plf->lfEscapement = tab.lEscapement;
    plf->lfOrientation = tab.lOrientation;
    plf->lfWeight = tab.lWeight;
    plf->lfItalic = tab.bItalic;
    plf->lfCharSet = tab.bCharset;
    std::memcpy(plf->lfFaceName, tab.szFace, sizeof plf->lfFaceName);
}

// Lists TrueType faces in a list box, leaving out the "@" faces for vertical writing. It returns 1
// on every path, so a face passed over does not end the enumeration.
int CALLBACK TrueTypeFaceListProc(const LOGFONTW* plf, const TEXTMETRICW*, DWORD dwType, LPARAM lParam) {
    const auto* c = reinterpret_cast<const TTFACELISTCTX*>(lParam);
    if (c == nullptr || plf == nullptr || c->iMode != 0 || (dwType & TRUETYPE_FONTTYPE) == 0 ||
        plf->lfFaceName[0] == u'@')
        return 1;
    WCHAR face[32] = {};
    // At most 31 characters are copied, and the zeroed buffer supplies the terminator.
    for (int i = 0; i < 31 && plf->lfFaceName[i] != 0; ++i) face[i] = plf->lfFaceName[i];
    SendDlgItemMessageW(c->hWnd, c->iListId, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(face));
    return 1;
}

BOOL bDrawTabText(HDC hdc, INT iPosition, LPCWSTR pText, INT iPointSize, INT iStyle, INT iOrientation,
                  INT iAlignment, LPCWSTR pFace) {
    if (!hdc || !pText) return FALSE;
    LOGFONTW lf{};
    vBuildTabFont(hdc, iPosition, pFace, iPointSize, iStyle, iOrientation, 0, &lf);
    HFONT font = CreateFontIndirectW(&lf);
    if (!font) return FALSE;
    // The job's own drawing goes on in this device context, so each setting changed here is kept
    // and put back afterwards.
    int oldMap = SetMapMode(hdc, MM_TEXT);
    HGDIOBJ oldBrush = SelectObject(hdc, GetStockObject(BLACK_BRUSH));
    int oldBk = SetBkMode(hdc, TRANSPARENT);
    COLORREF oldColor = SetTextColor(hdc, RGB(0, 0, 0));
    UINT oldAlign = SetTextAlign(hdc, uTabTextAlign(iOrientation, iAlignment));
    HGDIOBJ oldFont = SelectObject(hdc, font);
    LONG x = 0, y = 0;
    vTabTextOrigin(iPosition, &x, &y);
    BOOL ok = TextOutW(hdc, x, y, pText, lstrlenW(pText));
    // The font must be out of the device context before DeleteObject, which cannot free a selected
    // one.
    SelectObject(hdc, oldFont);
    SetTextAlign(hdc, oldAlign);
    SetTextColor(hdc, oldColor);
    SetBkMode(hdc, oldBk);
    SelectObject(hdc, oldBrush);
    // SetMapMode gives 0 on failure, and then there is no old mode to restore.
    if (oldMap) SetMapMode(hdc, oldMap);
    DeleteObject(font);
    return ok;
}

bool bSendPageProgram(HANDLE hPrinter, HDC hdc) {
    auto data = ReadJobData(hdc);
    if (!data) return false;
    DWORD written = 0;
    std::memcpy(&written, data.get() + kJobDataHeaderWritten, 4);
    // Once the header is written the program can no longer go ahead of the output, so later pages
    // send nothing and report success.
    if (written == 1) return true;
    JobEntries job;
    if (!ReadJobEntries(hPrinter, hdc, &job)) return false;
    const JobList& l = job.list;
    // No list, or a count out of range, is success as well: the job prints without a page program.
    if (l.iList == 0 || !UsableCount(l.lCount)) return true;
    const auto& entries = job.entries;
    LONG values[2] = {0, 0};
    bGetInterSheetListValues(l.szPrinter, l.iList, values);
    SHORT mixplex = 0;
    bGetInterSheetMixplex(l.szPrinter, l.iList, &mixplex);
    // The count goes first and the apply last. The chain stops at the first escape that fails, so
    // a program sent in part is never applied.
    return EscapeU32(hdc, ESC_PP_COUNT, static_cast<DWORD>(l.lCount)) &&
           Escape(hdc, ESC_PP_ENTRIES, static_cast<int>(l.lCount) * kEntrySize, entries.get(), 0, nullptr) &&
           Escape(hdc, ESC_PP_VALUES, sizeof values, values, 0, nullptr) &&
           EscapeU32(hdc, ESC_PP_MIXPLEX, static_cast<DWORD>(static_cast<LONG>(mixplex))) &&
           Escape(hdc, ESC_PP_APPLY, 0, nullptr, 0, nullptr);
}

// A list of five entries of which two have tab text gives 2. Entries that cannot be read give 0.
WORD wCountTabPages(HANDLE hPrinter, HDC hdc) {
    JobEntries job;
    if (!ReadJobEntries(hPrinter, hdc, &job) || !job.entries) return 0;
    const JobList& l = job.list;
    const auto& entries = job.entries;
    WORD n = 0;
    for (LONG i = 0; i < l.lCount; ++i)
        if (HasTabText(entries.get() + i * kEntrySize)) ++n;
    return n;
}

BOOL bDrawTabEntry(HDC hdc, const LONG* plValues, const BYTE* pEntry, INT iVariant) {
    (void)plValues;
    // What is drawn between the two capture escapes is the tab text alone, so nothing else may be
    // drawn in between.
    Escape(hdc, ESC_CAPTURE_ON, 0, nullptr, 0, nullptr);
    WCHAR szText[66] = {}, szFace[33] = {};
    // 130 bytes are 65 characters and the 64 below are 32; each buffer has one more, left zero, so
    // a full field still ends.
    std::memcpy(szText, pEntry + 68, 130);
    std::memcpy(szFace, pEntry + 208, 64);
    BOOL r = bDrawTabText(hdc, iVariant, szText, I16(pEntry, 274), I16(pEntry, 272), I16(pEntry, 204),
                          I16(pEntry, 206), szFace);
    // Sent even when the drawing failed, or the page's own output would be captured too.
    Escape(hdc, ESC_CAPTURE_OFF, 0, nullptr, 0, nullptr);
    return r;
}

void vDrawTabPages(HANDLE hPrinter, HDC hdc) {
    JobEntries job;
    if (!ReadJobEntries(hPrinter, hdc, &job) || !job.entries) return;
    const JobList& l = job.list;
    const auto& entries = job.entries;
    LONG values[2] = {0, 0};
    bGetInterSheetListValues(l.szPrinter, l.iList, values);
    for (LONG i = 0; i < l.lCount; ++i) {
        const BYTE* e = entries.get() + i * kEntrySize;
        if (!HasTabText(e)) continue;
        // Entries are numbered from 1 by their place in the whole list, not among the tabs: text
        // in the entries at index 0 and 3 sends 1 and 4.
        EscapeU32(hdc, ESC_TAB_ENTRY, static_cast<DWORD>(i + 1));
        // The two drawings differ in the position passed on, which sets the font and the origin.
        // Each is closed by its own escape before the next begins.
        bDrawTabEntry(hdc, values, e, 1);
        Escape(hdc, ESC_TAB_FIRST, 0, nullptr, 0, nullptr);
        bDrawTabEntry(hdc, values, e, 2);
        Escape(hdc, ESC_TAB_SECOND, 0, nullptr, 0, nullptr);
        Escape(hdc, ESC_TAB_NEXT, 0, nullptr, 0, nullptr);
    }
}

int OnDocEventPageProgram(HANDLE hPrinter, HDC hdc, int ev, ULONG, PVOID, ULONG, PVOID) {
    if (ev != DOCUMENTEVENT_STARTPAGE) return 1;
    // The program must go out before any tab, and -1 tells the caller that it could not be sent.
    if (!bSendPageProgram(hPrinter, hdc)) return -1;
    DWORD ready = 0;
    // This event comes for each page; a nonzero answer means that the tabs are done. If the query
    // fails, ready stays 0 and they are drawn.
    if (Escape(hdc, ESC_TABS_READY_Q, 0, nullptr, 4, &ready) && ready) return 1;
    WORD n = wCountTabPages(hPrinter, hdc);
    if (n) {
        // The number of tabs is announced before the first one is drawn.
        EscapeU32(hdc, ESC_TAB_GROUPS, n);
        vDrawTabPages(hPrinter, hdc);
    }
    // Sent for a job without tabs too, so that the question above can be settled for its later
    // pages.
    Escape(hdc, ESC_TABS_READY, 0, nullptr, 0, nullptr);
    return 1;
}

}  // namespace rxpi
