// The per-user registry store of the user lists: the table-driven walk and
// the per-list, all-list and default-list operations around it.
#include "settings/regstore.h"

#include <cstring>
#include <vector>

#include "rx/winbase.h"
#include "rx/winreg.h"
#include "settings/paramvalues.h"
#include "settings/feature_data.h"
#include "settings/features.h"
#include "settings/regpath.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"
#include "settings/userlists.h"

namespace {

#define KEYPATH_CCH 512
#define NAME_CCH 32

bool bIsKeyRow(const REGENTRY& r)
{
    return (r.wType & REGENTRY_TYPE_MASK) == REGENTRY_TYPE_KEY;
}

bool bNumericKind(WORD k)
{
    return k == PKIND_U8 || k == PKIND_U16 || k == PKIND_I16 || k == PKIND_I32 || k == PKIND_U32 ||
           k == PKIND_S32;
}

SHORT sFindRow(const REGENTRYLIST* pRows, WORD wId)
{
    if (pRows == nullptr || pRows->pRows == nullptr || wId == 0)
        return -1;
    for (SHORT r = 0; r < pRows->cRows; ++r)
        if (pRows->pRows[r].wId == wId)
            return r;
    return -1;
}

// The indices the field accessors take for the walk's j and k.
void vListIndices(WORD wFeatureId, SHORT j, SHORT k, SHORT* pi1, SHORT* pi2)
{
    *pi1 = 0;
    *pi2 = 0;
    switch (wFeatureId) {
    case RV_FEATURE_INTERSHEET:
        *pi1 = static_cast<SHORT>(j - 1);
        *pi2 = k;
        break;
    case RV_FEATURE_FORM:
        *pi1 = k;                          // form file
        *pi2 = static_cast<SHORT>(k - 1);  // caption/message record
        break;
    case RV_FEATURE_WATERMARK:
        *pi1 = j;
        break;
    case RV_FEATURE_FONTSUBST:
        *pi1 = k;
        break;
    case RV_FEATURE_USERPAPER:
        *pi1 = static_cast<SHORT>(j - 1);
        break;
    default:
        break;
    }
}

// Builds "base\part" (part formatted with index when it holds "%d").
bool bAppendName(LPWSTR pPath, LPCWSTR pPattern, SHORT sIndex)
{
    WCHAR sz[NAME_CCH];
    RxFormatW(sz, NAME_CCH, pPattern, static_cast<int>(sIndex));
    return pAppendBounded(pPath, u"\\", KEYPATH_CCH) != nullptr && pAppendBounded(pPath, sz, KEYPATH_CCH) != nullptr;
}

bool bCreateKey(LPCWSTR pPath)
{
    HKEY hKey = nullptr;
    DWORD dwDisposition = 0;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, pPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &hKey,
                        &dwDisposition) != ERROR_SUCCESS)
        return false;
    RegCloseKey(hKey);
    return true;
}

// Range of one row: first to last, or counted.
void vRowRange(WORD wRowId, REGENTRYPATH* pPath, USERLISTS* pLists, const REGENTRYLIST* pRows, SHORT* psFirst,
               LONG* plLast)
{
    SHORT r = sFindRow(pRows, wRowId);
    *psFirst = 1;
    *plLast = 0;
    if (r < 0)
        return;
    const REGENTRY& row = pRows->pRows[r];
    *psFirst = row.sFirst;
    if (row.sCountId != 0)
        *plLast = lGetRegListCount(wRowId, static_cast<WORD>(row.sCountId), pPath, pLists, pRows);
    else
        *plLast = row.sLast;
}

template <typename T>
void vClampField(T* p, LONG lMax)
{
    if (*p < 0)
        *p = 0;
    else if (static_cast<LONG>(*p) > lMax)
        *p = static_cast<T>(lMax);
}

}  // namespace

// ---- dispatch to the list types -------------------------------------------------------------

BOOL bGetListField(WORD wFeatureId, WORD wId, SHORT sIndex1, SHORT sIndex2, USERLISTS* pLists, void** ppAddress,
                   DWORD* pcbSize, WORD* pwKind)
{
    if (pLists == nullptr || IsFeatureEnabled(wFeatureId) == 0)
        return FALSE;
    switch (wFeatureId) {
    case RV_FEATURE_INTERSHEET:
        return bGetInterSheetField(wId, sIndex1, sIndex2, ppAddress, pcbSize, pwKind, pLists->pInterSheet);
    case RV_FEATURE_FORM:
        return bGetFormField(wId, sIndex1, sIndex2, ppAddress, pcbSize, pwKind, pLists->pForm);
    case RV_FEATURE_WATERMARK:
        return bGetWatermarkField(wId, sIndex1, ppAddress, pcbSize, pwKind, pLists->pWatermark);
    case RV_FEATURE_FONTSUBST:
        return bGetFontSubstField(wId, sIndex1, ppAddress, pcbSize, pwKind, pLists->pFontSubst);
    case RV_FEATURE_FAXCOVER:
    case RV_FEATURE_USERPAPER: {
        void* p = nullptr;
        LONG cb = 0;
        SHORT k = 0;
        BOOL b = wFeatureId == RV_FEATURE_FAXCOVER
                     ? (pLists->pFaxCover != nullptr && bGetFaxCoverField(wId, &p, &cb, &k, pLists->pFaxCover))
                     : (pLists->pUserPapers != nullptr &&
                        bGetUserPaperField(wId, sIndex1, &p, &cb, &k, pLists->pUserPapers));
        if (!b || p == nullptr)
            return FALSE;
        if (ppAddress != nullptr)
            *ppAddress = p;
        if (pcbSize != nullptr)
            *pcbSize = static_cast<DWORD>(cb);
        if (pwKind != nullptr)
            *pwKind = static_cast<WORD>(k);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

LONG lReadListField(WORD wFeatureId, WORD wId, SHORT sIndex1, SHORT sIndex2, USERLISTS* pLists, void* pBuffer,
                    DWORD* pcbBuffer, WORD wBufferKind)
{
    void* p = nullptr;
    DWORD cb = 0;
    WORD k = 0;
    if (!bGetListField(wFeatureId, wId, sIndex1, sIndex2, pLists, &p, &cb, &k))
        return -1;
    return lReadFieldValue(p, cb, pBuffer, pcbBuffer, static_cast<SHORT>(k), static_cast<SHORT>(wBufferKind));
}

LONG lListCountCapacity(WORD wRegEntryId)
{
    switch (wRegEntryId) {
    case 40: return INTERSHEET_PAGES;
    case 9: return FORM_FILES;
    case 12: return WATERMARK_ENTRIES;
    case 31: return FONTSUBST_PAIRS;
    default: return 0;
    }
}

void vClampListCount(USERLISTS* pLists, WORD wRegEntryId, SHORT sIndex1)
{
    if (pLists == nullptr)
        return;
    switch (wRegEntryId) {
    case 40:
        if (pLists->pInterSheet != nullptr && pLists->pInterSheet->pEntries != nullptr && sIndex1 >= 0 &&
            sIndex1 < INTERSHEET_ENTRIES)
            vClampField(&pLists->pInterSheet->pEntries[sIndex1].sPageCount, INTERSHEET_PAGES);
        break;
    case 9:
        if (pLists->pForm != nullptr && pLists->pForm->Files.wCount > FORM_FILES)
            pLists->pForm->Files.wCount = FORM_FILES;
        break;
    case 12:
        if (pLists->pWatermark != nullptr && pLists->pWatermark->wCount > WATERMARK_ENTRIES)
            pLists->pWatermark->wCount = WATERMARK_ENTRIES;
        break;
    case 31:
        if (pLists->pFontSubst != nullptr && pLists->pFontSubst->wCount > FONTSUBST_PAIRS)
            pLists->pFontSubst->wCount = FONTSUBST_PAIRS;
        break;
    default:
        break;
    }
}

// ---- the walk -----------------------------------------------------------------------------------

BOOL bFindRegEntryPath(WORD wRowId, REGENTRYPATH* pPath, USERLISTS* pLists, const REGENTRYLIST* pRows)
{
    (void)pLists;
    SHORT r = sFindRow(pRows, wRowId);
    if (r < 0 || pPath == nullptr)
        return FALSE;
    const REGENTRY* pR = pRows->pRows;
    const REGENTRY& row = pR[r];
    SHORT sDepth = row.szLevel3[0] != 0 ? 3 : row.szLevel2[0] != 0 ? 2 : row.szLevel1[0] != 0 ? 1 : 0;
    if (sDepth == 0)
        return FALSE;
    // The levels above come from rows of the same list type only.
    SHORT s1 = -1;
    SHORT s2 = -1;
    for (SHORT i = r; i >= 0 && pR[i].wFeatureId == row.wFeatureId; --i) {
        if (s1 < 0 && pR[i].szLevel1[0] != 0)
            s1 = i;
        if (s2 < 0 && pR[i].szLevel2[0] != 0)
            s2 = i;
    }
    if (s1 < 0 || (sDepth == 3 && s2 < 0))
        return FALSE;
    pPath->sLevel1 = s1;
    pPath->sLevel2 = sDepth >= 2 ? (sDepth == 2 ? r : s2) : -1;
    pPath->sRow = r;
    pPath->sDepth = sDepth;
    return TRUE;
}

LONG lGetRegListCount(WORD wRowId, WORD wCountRowId, REGENTRYPATH* pPath, USERLISTS* pLists,
                      const REGENTRYLIST* pRows)
{
    SHORT r = sFindRow(pRows, wRowId);
    SHORT c = sFindRow(pRows, wCountRowId);
    if (r < 0 || c < 0 || pPath == nullptr)
        return 0;
    const REGENTRY& row = pRows->pRows[r];
    const REGENTRY& countRow = pRows->pRows[c];
    SHORT i1 = 0;
    SHORT i2 = 0;
    vListIndices(countRow.wFeatureId, pPath->j, pPath->k, &i1, &i2);
    LONG lCount = 0;
    DWORD cb = sizeof(lCount);
    if (lReadListField(countRow.wFeatureId, countRow.wId, i1, i2, pLists, &lCount, &cb, PKIND_I32) != 0)
        return 0;
    // A count is never taken beyond the rows the list can hold.
    LONG lCapacity = static_cast<LONG>(row.sLast) - row.sFirst + 1;
    if (lCount > lCapacity)
        lCount = lCapacity;
    if (lCount <= 0)
        return row.sFirst - 1;
    return row.sFirst + lCount - 1;
}

namespace {

// Set by a read whose value could not be taken for lack of memory: the list
// being read is then incomplete. (The NT 4.0 kernel image has no
// thread-local storage, and no registry to read.)
#if defined(RX_NT4_KERNEL)
bool t_bReadShort = false;
#else
thread_local bool t_bReadShort = false;
#endif

// What a read found of one value.
struct VALUEREAD {
    WORD wFault;     // REGLIST_FAULT_NONE, _TYPE or _SIZE
    bool bAbsent;    // the value is not there
    DWORD dwNumber;  // a number as stored
    DWORD cbFound;   // the size found (REGLIST_FAULT_SIZE)
};

// One value of an open key. Reading takes a value only when it has the
// field's registry type (REG_DWORD for numbers, REG_BINARY of the field's
// size for records, REG_SZ that fits for texts); *pRead says what it found.
BOOL bTransferKeyField(HKEY hKey, LPCWSTR pValueName, void* pField, WORD wKind, DWORD cbField, WORD wDirection,
                       VALUEREAD* pRead = nullptr)
{
    VALUEREAD local = {};
    VALUEREAD& r = pRead != nullptr ? *pRead : local;
    r = VALUEREAD{};
    if (hKey == nullptr || pValueName == nullptr || pField == nullptr || cbField == 0)
        return FALSE;
    const bool bRead = wDirection == REGXFER_READ;
    if (!bNumericKind(wKind) && wKind != PKIND_BLOCK && wKind != PKIND_TEXT)
        return FALSE;
    BOOL bDone = FALSE;
    BYTE* pb = static_cast<BYTE*>(pField);
    if (bNumericKind(wKind)) {
        const DWORD cbWidth = wKind == PKIND_U8 ? 1 : (wKind == PKIND_U16 || wKind == PKIND_I16) ? 2 : 4;
        if (cbField >= cbWidth) {
            if (bRead) {
                DWORD dw = 0xFFFFFFFFu;
                DWORD cb = sizeof(dw);
                DWORD dwType = 0;
                const LONG l =
                    RegQueryValueExW(hKey, pValueName, nullptr, &dwType, reinterpret_cast<BYTE*>(&dw), &cb);
                if (l == ERROR_SUCCESS && dwType == REG_DWORD && cb == sizeof(dw)) {
                    for (DWORD i = 0; i < cbWidth; ++i)
                        pb[i] = static_cast<BYTE>(dw >> (8 * i));
                    r.dwNumber = dw;
                    bDone = TRUE;
                } else if (l == ERROR_SUCCESS || l == ERROR_MORE_DATA) {
                    r.wFault = REGLIST_FAULT_TYPE;
                } else {
                    r.bAbsent = l == ERROR_FILE_NOT_FOUND;
                }
            } else {
                DWORD dw = 0;
                if (wKind == PKIND_U8)
                    dw = pb[0];
                else if (wKind == PKIND_U16)
                    dw = static_cast<WORD>(pb[0] | (pb[1] << 8));
                else if (wKind == PKIND_I16)
                    dw = static_cast<DWORD>(static_cast<LONG>(static_cast<SHORT>(static_cast<WORD>(pb[0] | (pb[1] << 8)))));
                else
                    std::memcpy(&dw, pb, 4);
                bDone = RegSetValueExW(hKey, pValueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dw), 4) ==
                        ERROR_SUCCESS;
            }
        }
    } else if (bRead) {
        // A value that does not fit the field is not taken; nothing is
        // written into the field before the whole value is in.
        HGLOBAL h = GlobalAlloc(GHND, cbField);
        BYTE* pTemp = static_cast<BYTE*>(GlobalLock(h));
        if (pTemp != nullptr) {
            DWORD cb = cbField;
            DWORD dwType = 0;
            const LONG l = RegQueryValueExW(hKey, pValueName, nullptr, &dwType, pTemp, &cb);
            const bool bText = wKind == PKIND_TEXT;
            const bool bTypeRight = bText ? (dwType == REG_SZ || dwType == REG_EXPAND_SZ) : dwType == REG_BINARY;
            if (l == ERROR_SUCCESS && bTypeRight && !bText && cb == cbField) {
                std::memcpy(pb, pTemp, cbField);
                bDone = TRUE;
            } else if (l == ERROR_SUCCESS && bTypeRight && bText && cbField >= sizeof(WCHAR)) {
                std::memset(pb, 0, cbField);
                std::memcpy(pb, pTemp, cb);
                pb[cbField - 1] = 0;
                pb[cbField - 2] = 0;
                bDone = TRUE;
            } else if ((l == ERROR_SUCCESS || l == ERROR_MORE_DATA) && !bTypeRight) {
                r.wFault = REGLIST_FAULT_TYPE;
            } else if (l == ERROR_SUCCESS || l == ERROR_MORE_DATA) {
                r.wFault = REGLIST_FAULT_SIZE;
                r.cbFound = cb;
            } else {
                r.bAbsent = l == ERROR_FILE_NOT_FOUND;
            }
            GlobalUnlock(h);
        } else {
            t_bReadShort = true;
        }
        if (h != nullptr)
            GlobalFree(h);
    } else if (wKind == PKIND_BLOCK) {
        bDone = RegSetValueExW(hKey, pValueName, 0, REG_BINARY, pb, cbField) == ERROR_SUCCESS;
    } else {
        const WCHAR* pText = static_cast<const WCHAR*>(pField);
        const DWORD cchMax = cbField / sizeof(WCHAR);
        DWORD n = 0;
        while (n + 1 < cchMax && pText[n] != 0)
            ++n;
        if (n + 1 == cchMax || pText[n] == 0) {
            // Stored with the terminator even when the field holds none.
            HGLOBAL h = GlobalAlloc(GHND, (n + 1) * sizeof(WCHAR));
            WCHAR* pCopy = static_cast<WCHAR*>(GlobalLock(h));
            if (pCopy != nullptr) {
                std::memcpy(pCopy, pText, n * sizeof(WCHAR));
                bDone = RegSetValueExW(hKey, pValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(pCopy),
                                       (n + 1) * sizeof(WCHAR)) == ERROR_SUCCESS;
                GlobalUnlock(h);
            }
            if (h != nullptr)
                GlobalFree(h);
        }
    }
    return bDone;
}

// The key of the values being transferred, opened once for a run of values.
struct KEYCACHE {
    WCHAR szPath[KEYPATH_CCH];
    HKEY hKey;
    bool bOpened;
};

HKEY hCachedKey(KEYCACHE* pCache, LPCWSTR pPath)
{
    if (pCache->bOpened && lstrcmpW(pCache->szPath, pPath) == 0)
        return pCache->hKey;
    if (pCache->hKey != nullptr)
        RegCloseKey(pCache->hKey);
    pCache->hKey = nullptr;
    lstrcpynW(pCache->szPath, pPath, KEYPATH_CCH);
    pCache->bOpened = true;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, pPath, 0, KEY_ALL_ACCESS, &pCache->hKey) != ERROR_SUCCESS)
        pCache->hKey = nullptr;
    return pCache->hKey;
}

void vCloseCachedKey(KEYCACHE* pCache)
{
    if (pCache->hKey != nullptr)
        RegCloseKey(pCache->hKey);
    pCache->hKey = nullptr;
    pCache->bOpened = false;
}

// Where a checked read notes the first fault of the list it reads.
struct FAULTNOTE {
    REGLISTFAULT* pFault;     // null: faults are not noted
    LPCWSTR pPrinterKey;      // the key paths are noted below it
};

void vNoteRegFault(const FAULTNOTE* pNote, WORD wKind, LPCWSTR pKeyPath, LPCWSTR pValueName, DWORD dwFound,
                   DWORD dwLimit)
{
    if (pNote == nullptr || pNote->pFault == nullptr || pNote->pFault->wKind != REGLIST_FAULT_NONE)
        return;
    REGLISTFAULT& f = *pNote->pFault;
    f.wKind = wKind;
    LPCWSTR pBelow = pKeyPath != nullptr ? pKeyPath : u"";
    const int n = pNote->pPrinterKey != nullptr ? lstrlenW(pNote->pPrinterKey) : 0;
    if (n > 0 && lstrlenW(pBelow) > n && std::memcmp(pBelow, pNote->pPrinterKey, n * sizeof(WCHAR)) == 0 &&
        pBelow[n] == u'\\')
        pBelow += n + 1;
    lstrcpynW(f.szKey, pBelow, 64);
    lstrcpynW(f.szValue, pValueName != nullptr ? pValueName : u"", 32);
    f.dwFound = dwFound;
    f.dwLimit = dwLimit;
}

// A list read only in part: the count of a counted range is held to the
// elements before the first one missing (nothing when it is lower), so
// that the list read holds what was stored whole. So is a count stored
// beyond the list's capacity: the list holds the elements stored, not
// empty ones up to its capacity that a store anew would keep.
void vHoldRegListCount(WORD wCountRowId, const REGENTRYPATH* pPath, USERLISTS* pLists, const REGENTRYLIST* pRows,
                       LONG lWhole)
{
    const SHORT c = sFindRow(pRows, wCountRowId);
    if (c < 0 || lWhole < 0)
        return;
    const REGENTRY& countRow = pRows->pRows[c];
    SHORT i1 = 0;
    SHORT i2 = 0;
    vListIndices(countRow.wFeatureId, pPath->j, pPath->k, &i1, &i2);
    LONG lCount = 0;
    DWORD cb = sizeof(lCount);
    if (lReadListField(countRow.wFeatureId, countRow.wId, i1, i2, pLists, &lCount, &cb, PKIND_I32) != 0 ||
        lCount <= lWhole)
        return;
    void* pField = nullptr;
    DWORD cbField = 0;
    WORD wKind = 0;
    if (bGetListField(countRow.wFeatureId, countRow.wId, i1, i2, pLists, &pField, &cbField, &wKind))
        lWriteFieldValue(pField, cbField, &lWhole, sizeof(lWhole), PKIND_I32, static_cast<SHORT>(wKind));
}

// Whether a watermark row is one of an entry's (not the list's count).
bool bWatermarkEntryRow(WORD wId) { return wId != 11 && wId != 12; }

// The field (by its row's id) of a new watermark, written into pField.
void vTakeWatermarkDefault(WORD wId, void* pField, DWORD cbField)
{
    WATERMARKLIST* pList = pAllocWatermarkList();
    if (pList == nullptr)
        return;
    void* pDefault = nullptr;
    DWORD cb = 0;
    WORD wKind = 0;
    if (bSetDefaultWatermarkList(pList) && bGetWatermarkField(wId, 0, &pDefault, &cb, &wKind, pList) &&
        pDefault != nullptr && cb == cbField)
        std::memcpy(pField, pDefault, cb);
    vFreeWatermarkList(&pList);
}

// One value of a row in an open key (the key's path for the notes). A read
// notes a value of the wrong type or size, a count outside its list, and a
// value missing where the list's count names it (bCounted).
BOOL bTransferRegValueIn(WORD wRowId, HKEY hKey, LPCWSTR pKeyPath, LPCWSTR pValueName, REGENTRYPATH* pPath,
                         USERLISTS* pLists, const REGENTRYLIST* pRows, WORD wDirection,
                         const FAULTNOTE* pNote = nullptr, bool bCounted = false, bool* pbMissing = nullptr)
{
    SHORT r = sFindRow(pRows, wRowId);
    if (r < 0 || pPath == nullptr || hKey == nullptr)
        return FALSE;
    const REGENTRY& row = pRows->pRows[r];
    SHORT i1 = 0;
    SHORT i2 = 0;
    vListIndices(row.wFeatureId, pPath->j, pPath->k, &i1, &i2);
    void* pField = nullptr;
    DWORD cb = 0;
    WORD k = 0;
    if (!bGetListField(row.wFeatureId, row.wId, i1, i2, pLists, &pField, &cb, &k))
        return FALSE;
    VALUEREAD read = {};
    BOOL b = bTransferKeyField(hKey, pValueName, pField, k, cb, wDirection, &read);
    if (wDirection != REGXFER_READ)
        return b;
    // A watermark's number that is stored but cannot be read (another type,
    // another size) takes the value a new watermark has: the sheet shows
    // that, and a store anew writes what it shows, not the field's 0.
    if ((read.wFault == REGLIST_FAULT_TYPE || read.wFault == REGLIST_FAULT_SIZE) &&
        row.wFeatureId == RV_FEATURE_WATERMARK && bNumericKind(k) && bWatermarkEntryRow(row.wId))
        vTakeWatermarkDefault(row.wId, pField, cb);
    const LONG lCapacity = lListCountCapacity(row.wId);
    if (read.wFault == REGLIST_FAULT_TYPE)
        vNoteRegFault(pNote, REGLIST_FAULT_TYPE, pKeyPath, pValueName, 0, 0);
    else if (read.wFault == REGLIST_FAULT_SIZE)
        vNoteRegFault(pNote, REGLIST_FAULT_SIZE, pKeyPath, pValueName, read.cbFound, cb);
    else if (read.bAbsent && bCounted)
        vNoteRegFault(pNote, REGLIST_FAULT_MISSING, pKeyPath, pValueName, 0, 0);
    else if (b && lCapacity != 0 &&
             (static_cast<LONG>(read.dwNumber) < 0 || static_cast<LONG>(read.dwNumber) > lCapacity))
        vNoteRegFault(pNote, REGLIST_FAULT_COUNT, pKeyPath, pValueName, read.dwNumber,
                      static_cast<DWORD>(lCapacity));
    if (pbMissing != nullptr)
        *pbMissing = read.bAbsent && bCounted;
    if (b && lCapacity != 0)
        vClampListCount(pLists, row.wId, i1);
    return b;
}

}  // namespace

BOOL bTransferRegField(LPCWSTR pKeyPath, LPCWSTR pValueName, void* pField, WORD wKind, DWORD cbField,
                       WORD wDirection)
{
    if (pKeyPath == nullptr)
        return FALSE;
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, pKeyPath, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS)
        return FALSE;
    BOOL b = bTransferKeyField(hKey, pValueName, pField, wKind, cbField, wDirection);
    RegCloseKey(hKey);
    return b;
}

BOOL bTransferRegValue(WORD wRowId, LPCWSTR pKeyPath, LPCWSTR pValueName, REGENTRYPATH* pPath, USERLISTS* pLists,
                       const REGENTRYLIST* pRows, WORD wDirection)
{
    if (pKeyPath == nullptr)
        return FALSE;
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, pKeyPath, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS)
        return FALSE;
    BOOL b = bTransferRegValueIn(wRowId, hKey, pKeyPath, pValueName, pPath, pLists, pRows, wDirection);
    RegCloseKey(hKey);
    return b;
}

namespace {

// The walk; a read notes the first fault of the lists it reads in *pFault.
BOOL bWalkRegistry(USERLISTS* pLists, const REGENTRYLIST* pRows, WORD wFeatureId, LPCWSTR pPrinterName,
                   WORD wDirection, REGLISTFAULT* pFault)
{
    if (pLists == nullptr || pRows == nullptr || pRows->pRows == nullptr || pPrinterName == nullptr)
        return FALSE;
    const bool bRead = wDirection == REGXFER_READ;
    const bool bWrite = wDirection == REGXFER_WRITE || wDirection == REGXFER_DEFAULTS;
    if (!bRead && !bWrite)
        return FALSE;
    WCHAR szPrinterKey[KEYPATH_CCH];
    if (!bBuildPrinterUserKey(szPrinterKey, pPrinterName, nullptr, nullptr, RV_REGISTRY_PATH_CCH))
        return TRUE;
    t_bReadShort = false;
    const FAULTNOTE note = {bRead ? pFault : nullptr, szPrinterKey};
    WCHAR szKey[KEYPATH_CCH];
    WCHAR szName[NAME_CCH];
    KEYCACHE cache = {};
    const INT cPasses = bRead ? 2 : 1;
    for (INT pass = 1; pass <= cPasses; ++pass) {
        for (SHORT r = 0; r < pRows->cRows; ++r) {
            const REGENTRY& row = pRows->pRows[r];
            if (row.wId == 0)
                break;
            if (wFeatureId != 0 && row.wFeatureId != wFeatureId)
                continue;
            if (IsFeatureEnabled(row.wFeatureId) == 0)
                continue;
            if (bRead && (pass == 1) != (row.dwCountProvider != 0))
                continue;
            REGENTRYPATH path = {};
            if (!bFindRegEntryPath(row.wId, &path, pLists, pRows))
                continue;
            const REGENTRY& l1 = pRows->pRows[path.sLevel1];
            if (path.sDepth == 1) {
                path.j = 1;
                path.k = 1;
                if (bIsKeyRow(row)) {
                    if (bWrite) {
                        lstrcpynW(szKey, szPrinterKey, KEYPATH_CCH);
                        if (bAppendName(szKey, l1.szLevel1, 0)) {
                            vCloseCachedKey(&cache);
                            bCreateKey(szKey);
                        }
                    }
                } else {
                    RxFormatW(szName, NAME_CCH, l1.szLevel1, 0);
                    bTransferRegValueIn(row.wId, hCachedKey(&cache, szPrinterKey), szPrinterKey, szName, &path,
                                        pLists, pRows, wDirection, &note);
                }
                continue;
            }
            const REGENTRY& l2 = pRows->pRows[path.sLevel2];
            SHORT sFirstJ = 1;
            LONG lLastJ = 0;
            path.j = 1;
            path.k = 1;
            vRowRange(l2.wId, &path, pLists, pRows, &sFirstJ, &lLastJ);
            const bool bCountedJ = l2.sCountId != 0;
            for (LONG j = sFirstJ; j <= lLastJ; ++j) {
                path.j = static_cast<SHORT>(j);
                lstrcpynW(szKey, szPrinterKey, KEYPATH_CCH);
                if (!bAppendName(szKey, l1.szLevel1, 0))
                    continue;
                if (path.sDepth == 2) {
                    path.k = 1;
                    if (bIsKeyRow(row)) {
                        if (bWrite && bAppendName(szKey, l2.szLevel2, path.j)) {
                            vCloseCachedKey(&cache);
                            bCreateKey(szKey);
                        }
                    } else {
                        RxFormatW(szName, NAME_CCH, l2.szLevel2, static_cast<int>(path.j));
                        bool bMissing = false;
                        bTransferRegValueIn(row.wId, hCachedKey(&cache, szKey), szKey, szName, &path, pLists, pRows,
                                            wDirection, &note, bCountedJ, &bMissing);
                        // A list stored only in part is read as far as it is whole.
                        if (bMissing)
                            vHoldRegListCount(static_cast<WORD>(l2.sCountId), &path, pLists, pRows, j - sFirstJ);
                    }
                    continue;
                }
                if (!bAppendName(szKey, l2.szLevel2, path.j))
                    continue;
                SHORT sFirstK = 1;
                LONG lLastK = 0;
                path.k = row.sFirst;
                vRowRange(row.wId, &path, pLists, pRows, &sFirstK, &lLastK);
                const bool bCounted = bCountedJ || row.sCountId != 0;
                HKEY hKey = lLastK >= sFirstK ? hCachedKey(&cache, szKey) : nullptr;
                // A list stored only in part is read as far as it is whole:
                // the counted range that misses an element ends before it.
                auto hold = [&](LONG k) {
                    if (row.sCountId != 0)
                        vHoldRegListCount(static_cast<WORD>(row.sCountId), &path, pLists, pRows, k - sFirstK);
                    else if (bCountedJ)
                        vHoldRegListCount(static_cast<WORD>(l2.sCountId), &path, pLists, pRows, j - sFirstJ);
                };
                if (hKey == nullptr && lLastK >= sFirstK && bCounted) {
                    vNoteRegFault(&note, REGLIST_FAULT_MISSING, szKey, nullptr, 0, 0);
                    if (bRead)
                        hold(sFirstK);
                }
                for (LONG k = sFirstK; k <= lLastK && hKey != nullptr; ++k) {
                    path.k = static_cast<SHORT>(k);
                    RxFormatW(szName, NAME_CCH, row.szLevel3, static_cast<int>(path.k));
                    bool bMissing = false;
                    bTransferRegValueIn(row.wId, hKey, szKey, szName, &path, pLists, pRows, wDirection, &note,
                                        bCounted, &bMissing);
                    if (bMissing) {
                        hold(k);
                        break;
                    }
                }
            }
        }
    }
    vCloseCachedKey(&cache);
    // A list read only in part is not a list that was read.
    const bool bShort = bRead && t_bReadShort;
    t_bReadShort = false;
    return bShort ? FALSE : TRUE;
}

}  // namespace

BOOL TransferListsWithRegistry(USERLISTS* pLists, const REGENTRYLIST* pRows, WORD wFeatureId,
                               LPCWSTR pPrinterName, WORD wDirection)
{
    return bWalkRegistry(pLists, pRows, wFeatureId, pPrinterName, wDirection, nullptr);
}

// ---- per list -------------------------------------------------------------------------------------

namespace {

// Runs the walk for one list placed in a temporary record.
BOOL bTransferOneList(INT iSlot, void* pList, const REGENTRYLIST* pRows, LPCWSTR pPrinterName, WORD wDirection,
                      REGLISTFAULT* pFault = nullptr)
{
    const WORD wFeature = wRegListFeature(iSlot);
    if (IsFeatureEnabled(wFeature) == 0)
        return TRUE;
    if (pPrinterName == nullptr || pList == nullptr || pRows == nullptr || pRows->pRows == nullptr)
        return FALSE;
    USERLISTS tmp = {};
    switch (iSlot) {
    case REGLIST_INTERSHEET: tmp.pInterSheet = static_cast<INTERSHEETLIST*>(pList); break;
    case REGLIST_FORM: tmp.pForm = static_cast<FORMLIST*>(pList); break;
    case REGLIST_WATERMARK: tmp.pWatermark = static_cast<WATERMARKLIST*>(pList); break;
    case REGLIST_FONTSUBST: tmp.pFontSubst = static_cast<FONTSUBSTLIST*>(pList); break;
    default: return FALSE;
    }
    return bWalkRegistry(&tmp, pRows, wFeature, pPrinterName, wDirection, pFault);
}

}  // namespace

BOOL bLoadInterSheetList(INTERSHEETLIST* pList, const REGENTRYLIST* pRows, LPCWSTR pPrinterName)
{
    return bTransferOneList(REGLIST_INTERSHEET, pList, pRows, pPrinterName, REGXFER_READ);
}
BOOL bSaveInterSheetList(INTERSHEETLIST* pList, const REGENTRYLIST* pRows, LPCWSTR pPrinterName)
{
    return bTransferOneList(REGLIST_INTERSHEET, pList, pRows, pPrinterName, REGXFER_WRITE);
}
BOOL bLoadFormList(FORMLIST* pList, const REGENTRYLIST* pRows, LPCWSTR pPrinterName)
{
    return bTransferOneList(REGLIST_FORM, pList, pRows, pPrinterName, REGXFER_READ);
}
BOOL bSaveFormList(FORMLIST* pList, const REGENTRYLIST* pRows, LPCWSTR pPrinterName)
{
    return bTransferOneList(REGLIST_FORM, pList, pRows, pPrinterName, REGXFER_WRITE);
}
BOOL bLoadWatermarkList(WATERMARKLIST* pList, const REGENTRYLIST* pRows, LPCWSTR pPrinterName)
{
    return bTransferOneList(REGLIST_WATERMARK, pList, pRows, pPrinterName, REGXFER_READ);
}
BOOL bLoadWatermarkListChecked(WATERMARKLIST* pList, const REGENTRYLIST* pRows, LPCWSTR pPrinterName,
                               REGLISTFAULT* pFault)
{
    if (pFault != nullptr)
        *pFault = REGLISTFAULT{};
    return bTransferOneList(REGLIST_WATERMARK, pList, pRows, pPrinterName, REGXFER_READ, pFault);
}
BOOL bSaveWatermarkList(WATERMARKLIST* pList, const REGENTRYLIST* pRows, LPCWSTR pPrinterName)
{
    return bTransferOneList(REGLIST_WATERMARK, pList, pRows, pPrinterName, REGXFER_WRITE);
}
BOOL bLoadFontSubstList(FONTSUBSTLIST* pList, const REGENTRYLIST* pRows, LPCWSTR pPrinterName)
{
    return bTransferOneList(REGLIST_FONTSUBST, pList, pRows, pPrinterName, REGXFER_READ);
}
BOOL bSaveFontSubstList(FONTSUBSTLIST* pList, const REGENTRYLIST* pRows, LPCWSTR pPrinterName)
{
    return bTransferOneList(REGLIST_FONTSUBST, pList, pRows, pPrinterName, REGXFER_WRITE);
}

BOOL bWriteDefaultInterSheetList(const REGENTRYLIST* pRows, LPCWSTR pPrinterName)
{
    if (IsFeatureEnabled(RV_FEATURE_INTERSHEET) == 0)
        return TRUE;
    if (pRows == nullptr || pRows->pRows == nullptr || pPrinterName == nullptr)
        return FALSE;
    INTERSHEETLIST* p = pAllocInterSheetList();
    if (p == nullptr)
        return FALSE;
    bSetDefaultInterSheetList(p);
    BOOL b = bTransferOneList(REGLIST_INTERSHEET, p, pRows, pPrinterName, REGXFER_DEFAULTS);
    vFreeInterSheetList(&p);
    return b;
}

BOOL bWriteDefaultFormList(const REGENTRYLIST* pRows, LPCWSTR pPrinterName)
{
    if (IsFeatureEnabled(RV_FEATURE_FORM) == 0)
        return TRUE;
    if (pRows == nullptr || pRows->pRows == nullptr || pPrinterName == nullptr)
        return FALSE;
    FORMLIST* p = pAllocFormList();
    if (p == nullptr)
        return FALSE;
    bSetDefaultFormList(p);
    BOOL b = bTransferOneList(REGLIST_FORM, p, pRows, pPrinterName, REGXFER_DEFAULTS);
    vFreeFormList(&p);
    return b;
}

BOOL bWriteDefaultWatermarkList(const REGENTRYLIST* pRows, LPCWSTR pPrinterName)
{
    if (IsFeatureEnabled(RV_FEATURE_WATERMARK) == 0)
        return TRUE;
    if (pRows == nullptr || pRows->pRows == nullptr || pPrinterName == nullptr)
        return FALSE;
    WATERMARKLIST* p = pAllocWatermarkList();
    if (p == nullptr)
        return FALSE;
    bSetDefaultWatermarkList(p);
    BOOL b = bTransferOneList(REGLIST_WATERMARK, p, pRows, pPrinterName, REGXFER_DEFAULTS);
    vFreeWatermarkList(&p);
    return b;
}

BOOL bWriteDefaultFontSubstList(const REGENTRYLIST* pRows, LPCWSTR pPrinterName)
{
    if (IsFeatureEnabled(RV_FEATURE_FONTSUBST) == 0)
        return TRUE;
    if (pRows == nullptr || pRows->pRows == nullptr || pPrinterName == nullptr)
        return FALSE;
    FONTSUBSTLIST* p = pAllocFontSubstList();
    if (p == nullptr)
        return FALSE;
    bSetDefaultFontSubstList(p);
    BOOL b = bTransferOneList(REGLIST_FONTSUBST, p, pRows, pPrinterName, REGXFER_DEFAULTS);
    vFreeFontSubstList(&p);
    return b;
}

// ---- all lists --------------------------------------------------------------------------------------

namespace {

// The four lists of the walk, with the slot of each in USERLISTS.
void* pListOfType(USERLISTS* pLists, INT iType)
{
    switch (iType) {
    case REGLIST_INTERSHEET: return pLists->pInterSheet;
    case REGLIST_FORM: return pLists->pForm;
    case REGLIST_WATERMARK: return pLists->pWatermark;
    case REGLIST_FONTSUBST: return pLists->pFontSubst;
    default: return nullptr;
    }
}

const INT kWalkedLists[] = {REGLIST_INTERSHEET, REGLIST_FORM, REGLIST_WATERMARK, REGLIST_FONTSUBST};

// Saves every list but those named in dwKeep (bit 1 << REGLIST_*).
void vSaveListsKeeping(USERLISTS* pLists, REGENTRYTABLE* pTable, LPCWSTR pPrinterName, DWORD dwKeep)
{
    for (INT iType : kWalkedLists)
        if ((dwKeep & (1u << iType)) == 0)
            bTransferOneList(iType, pListOfType(pLists, iType), &pTable->aType[iType], pPrinterName,
                             REGXFER_WRITE);
    bWriteFaxCoverData(pLists->pFaxCover, &pTable->aType[REGLIST_FAXCOVER], pPrinterName);
}

}  // namespace

BOOL bLoadAllUserListsChecked(USERLISTS* pLists, REGENTRYTABLE* pTable, LPCWSTR pPrinterName, HANDLE hPrinter,
                              DWORD* pdwFaults, REGLISTFAULT* pFaults)
{
    if (pdwFaults != nullptr)
        *pdwFaults = 0;
    if (pLists == nullptr || pTable == nullptr)
        return FALSE;
    for (INT iType : kWalkedLists) {
        REGLISTFAULT fault = {};
        bTransferOneList(iType, pListOfType(pLists, iType), &pTable->aType[iType], pPrinterName, REGXFER_READ,
                         &fault);
        if (fault.wKind != REGLIST_FAULT_NONE) {
            if (pdwFaults != nullptr)
                *pdwFaults |= 1u << iType;
            if (pFaults != nullptr)
                pFaults[iType] = fault;
        }
    }
    bReadFaxCoverData(pLists->pFaxCover, &pTable->aType[REGLIST_FAXCOVER], pPrinterName);
    bReadUserPaperList(pLists->pUserPapers, &pTable->aType[REGLIST_USERPAPER], hPrinter);
    return TRUE;
}

BOOL bLoadAllUserLists(USERLISTS* pLists, REGENTRYTABLE* pTable, LPCWSTR pPrinterName, HANDLE hPrinter)
{
    return bLoadAllUserListsChecked(pLists, pTable, pPrinterName, hPrinter, nullptr, nullptr);
}

BOOL bSaveAllUserLists(USERLISTS* pLists, REGENTRYTABLE* pTable, LPCWSTR pPrinterName)
{
    if (pLists == nullptr || pTable == nullptr)
        return FALSE;
    vSaveListsKeeping(pLists, pTable, pPrinterName, 0);
    return TRUE;
}

BOOL bLoadUserLists(UIPARAMBLOCK* pBlock)
{
    if (pBlock == nullptr || pBlock->pUserLists == nullptr)
        return FALSE;
    std::memset(pBlock->aStoredListFault, 0, sizeof(pBlock->aStoredListFault));
    pBlock->bStoredListFaultsReported = FALSE;
    pBlock->dwStoredListsReplaced = 0;
    return bLoadAllUserListsChecked(pBlock->pUserLists, &pBlock->RegEntries, pUiBlockPrinterKeyName(pBlock),
                                    pBlock->hPrinter, &pBlock->dwStoredListFaults, pBlock->aStoredListFault);
}

DWORD dwStoredListsKept(const UIPARAMBLOCK* pBlock)
{
    if (pBlock == nullptr)
        return 0;
    DWORD dwKept = 0;
    for (INT iType : kWalkedLists)
        if ((pBlock->dwStoredListFaults & (1u << iType)) != 0 &&
            pBlock->aStoredListFault[iType].wKind != REGLIST_FAULT_MISSING &&
            (pBlock->dwStoredListsReplaced & (1u << iType)) == 0)
            dwKept |= 1u << iType;
    return dwKept;
}

namespace {

// The entries of the per-page list the block fitted to the printer's units
// (null when the fitting changed nothing or the list is not there).
PAGERECORD* pFittedListPages(UIPARAMBLOCK* pBlock)
{
    const SHORT n = pBlock->sFittedPageList;
    const USERLISTS* l = pBlock->pUserLists;
    if (n < 1 || n > 10 || l == nullptr || l->pInterSheet == nullptr || l->pInterSheet->pEntries == nullptr)
        return nullptr;
    return l->pInterSheet->pEntries[n - 1].pPages;
}

}  // namespace

void vPutBackKeptPages(const UIPARAMBLOCK* pBlock, PAGERECORD* pPages, SHORT cPages)
{
    if (pBlock == nullptr || pPages == nullptr || pBlock->sFittedPageList == 0)
        return;
    SHORT c = cPages < pBlock->cFittedPages ? cPages : pBlock->cFittedPages;
    if (c > INTERSHEET_PAGES)
        c = INTERSHEET_PAGES;
    for (SHORT i = 0; i < c; ++i) {
        PAGERECORD& r = pPages[i];
        const PAGERECORD& k = pBlock->aKeptPages[i];
        const PAGERECORD& f = pBlock->aFittedPages[i];
        // Only the entry that is still the one fitted (the same pages):
        // one the person added, removed or moved is theirs as it stands.
        if (std::memcmp(r.szPage, f.szPage, sizeof r.szPage) != 0)
            continue;
        // Its state stays the one the block checked (the kept entry was
        // shown grey for the unit that went: stored so, it would stay out
        // of every job once the unit is back).
        if (std::memcmp(&r, &f, sizeof r) == 0) {
            const WORD wStat = r.wStat;
            r = k;
            r.wStat = wStat;
            continue;
        }
        // The person changed some of its settings: those are theirs, the
        // rest is what they kept.
        SHORT PAGERECORD::*const fields[] = {&PAGERECORD::sTray, &PAGERECORD::sType, &PAGERECORD::sStaple,
                                             &PAGERECORD::sStapleStop, &PAGERECORD::sPunch};
        for (SHORT PAGERECORD::*m : fields)
            if (r.*m == f.*m && f.*m != k.*m)
                r.*m = k.*m;
    }
}

BOOL bSaveUserLists(UIPARAMBLOCK* pBlock)
{
    if (pBlock == nullptr || pBlock->pUserLists == nullptr)
        return FALSE;
    // The per-page list fitted to the printer's units is stored as the
    // person kept it, with what they changed in it: the fitting is the
    // job's and the sheet's, not the person's. The block goes on with the
    // fitted entries.
    PAGERECORD* pFitted = pFittedListPages(pBlock);
    std::vector<PAGERECORD> inUse;
    if (pFitted != nullptr) {
        inUse.assign(pFitted, pFitted + INTERSHEET_PAGES);
        const INTERSHEETENTRY& e = pBlock->pUserLists->pInterSheet->pEntries[pBlock->sFittedPageList - 1];
        vPutBackKeptPages(pBlock, pFitted, e.sPageCount);
    }
    // A list whose stored values were out of range is left as it is; one
    // that was not stored whole is stored whole again.
    vSaveListsKeeping(pBlock->pUserLists, &pBlock->RegEntries, pUiBlockPrinterKeyName(pBlock),
                      dwStoredListsKept(pBlock));
    if (pFitted != nullptr)
        std::memcpy(pFitted, inUse.data(), sizeof(PAGERECORD) * INTERSHEET_PAGES);
    if (bCanSaveUserPapers(pBlock))
        bWriteUserPaperList(pBlock->pUserLists->pUserPapers, &pBlock->RegEntries.aType[REGLIST_USERPAPER],
                            pBlock->hPrinter);
    return TRUE;
}

BOOL bSaveUserListsOnApply(UIPARAMBLOCK* pBlock)
{
    if (pBlock == nullptr)
        return FALSE;
    REGENTRYTABLE table = {};
    vBuildRegEntryTable(&table);
    // The keys of a list left as it is stay too.
    const DWORD dwKept = dwStoredListsKept(pBlock);
    LPCWSTR apKept[REGLIST_TYPES] = {};
    INT cKept = 0;
    for (INT iType : kWalkedLists)
        if ((dwKept & (1u << iType)) != 0 && table.aType[iType].pRows != nullptr)
            apKept[cKept++] = table.aType[iType].pRows[0].szLevel1;
    // The old keys go and the lists are written anew as one: should a write
    // fail (the disk full), every list stays as it was stored, whole.
    const LONG lBegun = RxRegBeginTransaction();
    const bool bTransaction = lBegun == ERROR_SUCCESS;
    bDeleteUserListKeysKeeping(&table, pUiBlockPrinterKeyName(pBlock), apKept, cKept);
    vFreeRegEntryTable(&table);
    bSaveUserLists(pBlock);
    const LONG lEnded = bTransaction ? RxRegEndTransaction(TRUE) : lBegun;
    const BOOL bStored = lEnded == ERROR_SUCCESS;
    // The caller may tell why (the disk full).
    if (!bStored)
        SetLastError(static_cast<DWORD>(lEnded));
    if (bStored) {
        // The lists are stored whole now.
        pBlock->dwStoredListFaults &= dwKept;
        pBlock->dwStoredListsReplaced = 0;
        for (INT iType : kWalkedLists)
            if ((dwKept & (1u << iType)) == 0)
                pBlock->aStoredListFault[iType] = REGLISTFAULT{};
    }
    return bStored;
}

BOOL bWriteDefaultUserLists(const REGENTRYTABLE* pTable, LPCWSTR pPrinterName)
{
    if (pTable == nullptr || pPrinterName == nullptr)
        return FALSE;
    // A caller without rows of its own gets a table built for the call.
    REGENTRYTABLE own = {};
    const REGENTRYTABLE* pUse = pTable;
    if (pTable->all.pRows == nullptr) {
        vBuildRegEntryTable(&own);
        pUse = &own;
    }
    LoadResourceLibrary();
    // Every list is written; the first that could not be gives the answer
    // and its reason.
    BOOL bAll = TRUE;
    DWORD dwWhy = ERROR_SUCCESS;
    auto note = [&](BOOL bWritten) {
        if (bWritten || !bAll)
            return;
        bAll = FALSE;
        dwWhy = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_NOT_ENOUGH_MEMORY;
    };
    note(bWriteDefaultInterSheetList(&pUse->aType[REGLIST_INTERSHEET], pPrinterName));
    note(bWriteDefaultFormList(&pUse->aType[REGLIST_FORM], pPrinterName));
    note(bWriteDefaultWatermarkList(&pUse->aType[REGLIST_WATERMARK], pPrinterName));
    note(bWriteDefaultFontSubstList(&pUse->aType[REGLIST_FONTSUBST], pPrinterName));
    note(bResetFaxCoverData(&pUse->aType[REGLIST_FAXCOVER], pPrinterName));
    FreeResourceLibrary();
    vFreeRegEntryTable(&own);
    if (!bAll)
        SetLastError(dwWhy);
    return bAll;
}
