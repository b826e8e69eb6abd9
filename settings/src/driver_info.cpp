// Driver information, host checks and the per-printer registry helpers.
#include <cstdint>
#include <cstring>

#include "devmode_util.h"
#if !defined(RX_NT4_KERNEL)
#include "rx/faults.h"
#endif
#include "rx/profile.h"
#include "rx/winreg.h"
#include "settings/driver_info.h"
#include "settings/formforeign.h"
#include "settings/formcheck.h"
#include "settings/feature_data.h"
#include "settings/features.h"
#include "settings/regpath.h"
#include "settings/userlists.h"
#include "userlists_internal.h"

namespace {

// Keeps a printer's stored lists in step with the driver version, reads single list entries from
// the registry and decides whether a form file suits the running driver. The version check
// compares a stamp under the printer's key and, when it differs or is absent, writes default lists
// first and the stamp after them. For forms, one process-wide table has two text columns, one
// filled from the job and one parsed from a comment inside the form file. The compare functions
// read both columns, so both must be filled before they are called.
#define DI_PATH_CCH 260
#define WATERMARK_KEY_LIMIT 256
#define INTERSHEET_LISTS 10
#define INTERSHEET_PAGES 30
#define PAGE_RECORD_SIZE 280
#define FORM_INFO_MIN_SIZE 164

// The last member tells the compare functions whether a row counts: OS and Version carry 0 and
// decide nothing. The row with the empty key ends the loops over the table, so it must stay last.
DRIVERINFO g_DriverInfo[] = {
    {u"Model", {}, {}, 1},
    {u"System", {}, {}, 1},
    {u"Destination", {}, {}, 1},
    {u"PDL", {}, {}, 1},
    {u"Color", {}, {}, 1},
    {u"Reserved", {}, {}, 1},
    {u"OS", {}, {}, 0},
    {u"Version", {}, {}, 0},
    {u"", {}, {}, 0},
};

struct DRIVERINFOCONST {
    const WCHAR* pKey;
    const WCHAR* pValue;
};
// PDL and Color have no constant here because vFillDriverInfoValues formats them from its
// arguments. The keys must match those of g_DriverInfo exactly, as a key without a row is skipped
// silently.
const DRIVERINFOCONST kDriverInfoConst[] = {
    {u"Model", u"VARSEL TORDANE RXA/RXB/RXC PCL"},
    {u"System", u"0"},
    {u"Destination", u"US"},
    {u"Reserved", u"0"},
    {u"OS", u"2"},
    {u"Version", u"02.57"},
};

// Returns a pointer into the shared table, so what a caller writes through it is seen by later
// compares. The key is matched case-sensitively, and null means there is no such row.
DRIVERINFO* pDriverInfoRow(LPCWSTR pKey)
{
    for (DRIVERINFO* p = g_DriverInfo; p->szKey[0] != 0; ++p)
        if (lstrcmpW(p->szKey, pKey) == 0)
            return p;
    return nullptr;
}

// Folds only a to z and leaves other characters as they are, so the comparison does not depend on
// the user's locale.
WCHAR wFoldAscii(WCHAR c)
{
    return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - u'a' + u'A') : c;
}

// Lists are numbered from 1 to 10. A disabled feature, a null printer name or a number outside
// that range gives false, and pPath must then not be used. pPath needs room for DI_PATH_CCH
// characters.
bool bInterSheetPath(LPCWSTR pPrinterName, INT iList, LPWSTR pPath)
{
    if (IsFeatureEnabled(RV_FEATURE_INTERSHEET) == 0 || pPrinterName == nullptr || iList < 1 ||
        iList > INTERSHEET_LISTS)
        return false;
    WCHAR szSub[32];
    RxFormatW(szSub, 32, u"InterSheetList%d", iList);
    return bUserListKeyPath(pPath, pPrinterName, u"InterSheet", szSub) != FALSE;
}

// Page count of an InterSheet list as the list reader bounds it.
SHORT sInterSheetCount(LPCWSTR pPath)
{
    DWORD dw = 0;
    if (!bUserListGetDword(pPath, u"ISPageListNum", &dw))
        return 0;
    // The stored DWORD is cut to 16 bits before it is bounded: 40 becomes 30, 0xFFFF reads as -1
    // and becomes 0, and 65537 becomes 1.
    SHORT s = static_cast<SHORT>(dw);
    if (s < 0)
        return 0;
    return s > INTERSHEET_PAGES ? INTERSHEET_PAGES : s;
}

bool bFaxTempPath(LPCWSTR pPrinterName, LPCWSTR pSub, LPWSTR pPath)
{
    return pPrinterName != nullptr && bUserListKeyPath(pPath, pPrinterName, u"Fax Cover Sheet", pSub) != FALSE;
}

// pOut must hold 16 characters. The longest INT text, -2147483648, takes 11 and the terminator.
void vDecimalName(INT n, LPWSTR pOut)
{
    RxFormatW(pOut, 16, u"%d", n);
}

// One dotted part of a number text, read as ParseSignedDecimalText reads a
// whole text.
SHORT sPartValue(LPCWSTR pStart, SIZE_T cch)
{
    WCHAR sz[64];
    // A part longer than 63 characters is cut so that the terminator still fits the 64-character
    // buffer. The copy is needed because the part ends at a dot or at the end of the text, not
    // always at a zero.
    if (cch > 63)
        cch = 63;
    std::memcpy(sz, pStart, cch * sizeof(WCHAR));
    sz[cch] = 0;
    return ParseSignedDecimalText(sz);
}

}  // namespace

// ---- driver-version stamp ------------------------------------------------------------

INT iCompareDriverVersion(LPCWSTR pPrinterName, WORD wVersion)
{
    WCHAR szPath[DI_PATH_CCH];
    DWORD dwStored = 0;
    // A missing path or stamp gives 3, so callers can tell a printer without a stamp from one
    // stamped by another version, which gives 2. Only 1 means that nothing has to be renewed.
    if (pPrinterName == nullptr || !bUserListKeyPath(szPath, pPrinterName, nullptr, nullptr) ||
        !bUserListGetDword(szPath, u"DriverVersion", &dwStored))
        return 3;
    return bSameDriverVersion(static_cast<WORD>(dwStored), wVersion) ? 1 : 2;
}

// Writes the default lists and the stamp under the printer's key, inside a registry transaction
// when one can be begun. On failure after the path is built, the last error is meant for the
// caller, so it is set after the transaction has ended.
BOOL bWriteDriverVersion(LPCWSTR pPrinterName, WORD wVersion)
{
    WCHAR szPath[DI_PATH_CCH];
    if (pPrinterName == nullptr || !bUserListKeyPath(szPath, pPrinterName, nullptr, nullptr))
        return FALSE;
    // The default lists first and the stamp that says they are there last,
    // as one: a use stopped between them (killed, the disk full) leaves
    // neither, and the next use writes both.
    const LONG lBegun = RxRegBeginTransaction();
    if (!bUserListCreateKey(szPath)) {
        // Only a transaction that was really begun may be ended, so each exit tests lBegun first.
        if (lBegun == ERROR_SUCCESS)
            RxRegEndTransaction(FALSE);
        return FALSE;
    }
    REGENTRYTABLE table = {};
    if (!bWriteDefaultUserLists(&table, pPrinterName)) {
        // No stamp without its lists: the next use writes both.
        const DWORD dwWhy = GetLastError() != ERROR_SUCCESS ? GetLastError() : static_cast<DWORD>(ERROR_CANTWRITE);
        if (lBegun == ERROR_SUCCESS)
            RxRegEndTransaction(FALSE);
        // Set after the rollback, because ending the transaction may itself change the last error.
        SetLastError(dwWhy);
        return FALSE;
    }
#if !defined(RX_NT4_KERNEL)  // the kernel image imports nothing of the user-mode base
    rx::FaultStep("driver-version.lists-written");
#endif
    const BOOL bStamped = bUserListSetDword(szPath, u"DriverVersion", wVersion);
    const LONG lEnded = lBegun == ERROR_SUCCESS ? RxRegEndTransaction(TRUE) : lBegun;
    if (lEnded != ERROR_SUCCESS || !bStamped) {
        // The caller may tell why (the disk full).
        SetLastError(lEnded != ERROR_SUCCESS ? static_cast<DWORD>(lEnded) : ERROR_CANTWRITE);
        return FALSE;
    }
    return TRUE;
}

// Renews the printer's lists when the stamp does not match the DEVMODE's driver version, then
// makes the overlay and watermark choices in the DEVMODE fit what is stored. FALSE means that the
// lists could not be stored; the DEVMODE has been adjusted even then. A null DEVMODE or an empty
// device name counts as success and changes nothing.
BOOL bCheckDriverVersion(PRIVATEDEVMODE* pPriv)
{
    if (pPriv == nullptr)
        return TRUE;
    WCHAR szName[CCHDEVICENAME];
    vCopyDrvText(szName, CCHDEVICENAME, pPriv->dmPublic.dmDeviceName);
    // Without a printer name every list would land under the base key.
    if (szName[0] == 0)
        return TRUE;
    const WORD wVersion = pPriv->dmPublic.dmDriverVersion;
    BOOL bStored = TRUE;
    DWORD dwError = ERROR_SUCCESS;
    // The first compare runs outside a transaction, so the usual case of a matching stamp costs
    // only a read.
    if (iCompareDriverVersion(szName, wVersion) != 1) {
        // Asked again inside the transaction: another use may have renewed
        // the lists meanwhile.
        const LONG lBegun = RxRegBeginTransaction();
        const INT iCompare = iCompareDriverVersion(szName, wVersion);
        if (iCompare != 1) {
            REGENTRYTABLE table = {};
            // Only lists stamped by another version are deleted. With result 3 there is no stamp
            // to judge them by, and the defaults are written over whatever is there.
            if (iCompare == 2)
                bDeleteUserListKeys(&table, szName);
            bStored = bWriteDriverVersion(szName, wVersion);
            if (!bStored)
                dwError = GetLastError();
        }
        if (lBegun == ERROR_SUCCESS) {
            // Passing bStored ties the deletion to the rewrite: when the new lists fail, the
            // deletion of the old ones is not committed either. A failed commit counts as not
            // stored.
            const LONG lEnded = RxRegEndTransaction(bStored);
            if (bStored && lEnded != ERROR_SUCCESS) {
                bStored = FALSE;
                dwError = static_cast<DWORD>(lEnded);
            }
        }
        if (iCompare != 1) {
            // The overlay choice is reset for both results, 2 and 3, and also when storing failed.
            // The watermark is treated differently below.
            pPriv->lpOverlay = 1;
            pPriv->bOverlayIndex = 0;
            // Lists of another driver version go with their entries. Lists
            // that were not stored (a new printer, or a registry lost) are
            // the driver's own now: a kept watermark keeps its entry when
            // the list holds it (checked below), whichever use of the
            // printer comes first after the loss, so that every job and
            // sheet names and prints the same one.
            if (iCompare == 2)
                pPriv->bWatermarkIndex = 0;
        }
    }
    // Runs after any renewal, so the index is tested against the lists as they now stand.
    if (pPriv->bWatermarkIndex != 0) {
        // The index must name one of the stored watermarks WMarkListData0..
        for (INT i = 0; i <= pPriv->bWatermarkIndex && i < WATERMARK_KEY_LIMIT; ++i) {
            WCHAR szSub[32];
            WCHAR szPath[DI_PATH_CCH];
            RxFormatW(szSub, 32, u"WMarkListData%d", i);
            HKEY hKey = nullptr;
            if (!bUserListKeyPath(szPath, szName, u"WaterMark", szSub) ||
                RegOpenKeyExW(hGetUserSettingsRoot(), szPath, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS) {
                pPriv->bWatermarkIndex = 0;
                break;
            }
            RegCloseKey(hKey);
        }
    }
    // Set last, since the watermark lookup above may have changed the last error in the meantime.
    if (!bStored)
        SetLastError(dwError != ERROR_SUCCESS ? dwError : ERROR_CANTWRITE);
    return bStored;
}

// For callers that have no use for the result; the DEVMODE is adjusted in the same way.
void vCheckDriverVersion(PRIVATEDEVMODE* pPriv)
{
    bCheckDriverVersion(pPriv);
}

// ---- single list entries ------------------------------------------------------------

BOOL bGetUserPaperEntry(LPCWSTR pPrinterName, DWORD dwReserved, INT iEntry, LONG* plWidth, LONG* plLength,
                        LPWSTR pName, DWORD cbName)
{
    (void)dwReserved;
    USERPAPER entry = {};
    // The outputs are filled whatever bRead says. When the stored papers cannot be read, the entry
    // holds the built-in paper, so FALSE still comes with a usable size and name.
    BOOL bRead = bGetUserPaperEntryRecord(pPrinterName, iEntry, &entry);
    if (plWidth != nullptr)
        *plWidth = entry.lWidth;
    if (plLength != nullptr)
        *plLength = entry.lLength;
    if (pName != nullptr && cbName >= sizeof(WCHAR)) {
        // The name may come straight from stored printer data, so it is terminated here before it
        // is copied as text. cbName counts bytes: 64 bytes give room for 32 characters.
        entry.szName[USERPAPER_NAME_CCH - 1] = 0;
        vCopyDrvText(pName, cbName / sizeof(WCHAR), entry.szName);
    }
    return bRead;
}

// A valid list without a stored count gives 0 and TRUE; FALSE is kept for bad arguments or a
// disabled feature.
BOOL bGetInterSheetPageCount(LPCWSTR pPrinterName, INT iList, SHORT* psCount)
{
    WCHAR szPath[DI_PATH_CCH];
    if (psCount == nullptr || !bInterSheetPath(pPrinterName, iList, szPath))
        return FALSE;
    *psCount = sInterSheetCount(szPath);
    return TRUE;
}

// iEntry counts from 0 while iList counts from 1. An entry at or past the stored count, but below
// 30, gives 280 zero bytes and TRUE: with a count of 5, entry 7 is such a blank record.
BOOL bGetInterSheetPageData(LPCWSTR pPrinterName, INT iList, INT iEntry, BYTE* pData280)
{
    WCHAR szPath[DI_PATH_CCH];
    if (pData280 == nullptr || iEntry < 0 || iEntry >= INTERSHEET_PAGES ||
        !bInterSheetPath(pPrinterName, iList, szPath))
        return FALSE;
    BYTE abRecord[PAGE_RECORD_SIZE] = {};
    if (iEntry < sInterSheetCount(szPath)) {
        WCHAR szName[32];
        RxFormatW(szName, 32, u"ISPageListData%d", iEntry);
        bUserListGetBytes(szPath, szName, abRecord, PAGE_RECORD_SIZE);
    }
    std::memcpy(pData280, abRecord, PAGE_RECORD_SIZE);
    return TRUE;
}

// plValues2 must have room for two LONGs, as the eight bytes of the stored value are copied over
// them unchanged.
BOOL bGetInterSheetListValues(LPCWSTR pPrinterName, INT iList, LONG* plValues2)
{
    WCHAR szPath[DI_PATH_CCH];
    if (plValues2 == nullptr || !bInterSheetPath(pPrinterName, iList, szPath))
        return FALSE;
    BYTE ab[8] = {};
    bUserListGetBytes(szPath, u"TabSettingData", ab, sizeof(ab));
    std::memcpy(plValues2, ab, sizeof(ab));
    return TRUE;
}

BOOL bGetInterSheetMixplex(LPCWSTR pPrinterName, INT iList, SHORT* psMixplex)
{
    WCHAR szPath[DI_PATH_CCH];
    if (psMixplex == nullptr || !bInterSheetPath(pPrinterName, iList, szPath))
        return FALSE;
    DWORD dw = 0;
    // A missing value counts as 0 and is still a success.
    if (!bUserListGetDword(szPath, u"Mixplex", &dw))
        dw = 0;
    *psMixplex = static_cast<SHORT>(dw);
    return TRUE;
}

// ---- fax temporary files and BookMode ----------------------------------------------------

void vCreateFaxTempCountKey(LPCWSTR pPrinterName)
{
    WCHAR szPath[DI_PATH_CCH];
    if (bFaxTempPath(pPrinterName, RV_KEPT_KEY_TEMPFILECOUNT, szPath))
        bUserListCreateKey(szPath);
}

// Creates the key without any value. vSetFaxTempFileName also creates it when needed, so this call
// is not a precondition for storing a name.
void vCreateFaxTempNameKey(LPCWSTR pPrinterName)
{
    WCHAR szPath[DI_PATH_CCH];
    if (bFaxTempPath(pPrinterName, RV_KEPT_KEY_TEMPFILENAME, szPath))
        bUserListCreateKey(szPath);
}

// The value name is n in decimal, so n = 3 reads the value "3". A result of 0 stands for a stored
// zero as well as for a missing value or key.
DWORD dwGetFaxTempFileCount(LPCWSTR pPrinterName, INT n)
{
    WCHAR szPath[DI_PATH_CCH];
    WCHAR szName[16];
    DWORD dw = 0;
    if (!bFaxTempPath(pPrinterName, RV_KEPT_KEY_TEMPFILECOUNT, szPath))
        return 0;
    vDecimalName(n, szName);
    return bUserListGetDword(szPath, szName, &dw) ? dw : 0;
}

void vSetFaxTempFileCount(LPCWSTR pPrinterName, DWORD dwCount)
{
    WCHAR szPath[DI_PATH_CCH];
    if (!bFaxTempPath(pPrinterName, RV_KEPT_KEY_TEMPFILECOUNT, szPath))
        return;
    // A count of 0 removes the whole key with every numbered value in it. Other counts go to the
    // value "0", which dwGetFaxTempFileCount reads back with n = 0.
    if (dwCount == 0) {
        bDeleteRegKeyTree(hGetUserSettingsRoot(), szPath);
        return;
    }
    if (bUserListCreateKey(szPath))
        bUserListSetDword(szPath, u"0", dwCount);
}

void vGetFaxTempFileName(LPCWSTR pPrinterName, INT n, LPWSTR pPath)
{
    if (pPath == nullptr)
        return;
    // Emptied before the lookup, so a missing key or value leaves an empty text. The caller's
    // buffer must hold MAX_PATH characters.
    pPath[0] = 0;
    WCHAR szKey[DI_PATH_CCH];
    WCHAR szName[16];
    if (!bFaxTempPath(pPrinterName, RV_KEPT_KEY_TEMPFILENAME, szKey))
        return;
    vDecimalName(n, szName);
    WCHAR szValue[MAX_PATH] = {};
    if (bUserListGetBytes(szKey, szName, szValue, sizeof(szValue))) {
        // Registry data need not end in a zero, so the last character is forced to one before the
        // text is copied.
        szValue[MAX_PATH - 1] = 0;
        vCopyDrvText(pPath, MAX_PATH, szValue);
    }
}

void vSetFaxTempFileName(LPCWSTR pPrinterName, INT n, LPCWSTR pPath)
{
    WCHAR szKey[DI_PATH_CCH];
    WCHAR szName[16];
    if (!bFaxTempPath(pPrinterName, RV_KEPT_KEY_TEMPFILENAME, szKey) || !bUserListCreateKey(szKey))
        return;
    vDecimalName(n, szName);
    WCHAR szValue[MAX_PATH];
    vCopyDrvText(szValue, MAX_PATH, pPath);
    bUserListSetText(szKey, szName, szValue);
}

// With iFlag 1 only the value for n goes. Any other flag deletes the whole name key, and n is then
// ignored.
void vDeleteFaxTempFileName(LPCWSTR pPrinterName, INT n, INT iFlag)
{
    WCHAR szKey[DI_PATH_CCH];
    if (!bFaxTempPath(pPrinterName, RV_KEPT_KEY_TEMPFILENAME, szKey))
        return;
    if (iFlag != 1) {
        bDeleteRegKeyTree(hGetUserSettingsRoot(), szKey);
        return;
    }
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(hGetUserSettingsRoot(), szKey, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS)
        return;
    WCHAR szName[16];
    vDecimalName(n, szName);
    RegDeleteValueW(hKey, szName);
    RegCloseKey(hKey);
}

// Creates the key when it is absent. On TRUE the caller owns *phKey and must close it with
// RegCloseKey; pdwDisposition may be null, and otherwise tells a created key from an opened one.
BOOL bOpenBookModeKey(LPCWSTR pPrinterName, HKEY* phKey, DWORD* pdwDisposition)
{
    WCHAR szPath[DI_PATH_CCH];
    if (pPrinterName == nullptr || phKey == nullptr ||
        !bUserListKeyPath(szPath, pPrinterName, RV_KEPT_KEY_BOOKMODE, nullptr))
        return FALSE;
    DWORD dwDisposition = 0;
    LONG l = RegCreateKeyExW(hGetUserSettingsRoot(), szPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_ALL_ACCESS, nullptr, phKey, &dwDisposition);
    if (pdwDisposition != nullptr)
        *pdwDisposition = dwDisposition;
    return l == ERROR_SUCCESS ? TRUE : FALSE;
}

// ---- host program ------------------------------------------------------------------------

BOOL bIsHostProcess(LPCWSTR pFileName)
{
    if (pFileName == nullptr)
        return FALSE;
    WCHAR szPath[MAX_PATH] = {};
    DWORD cch = GetModuleFileNameW(nullptr, szPath, MAX_PATH);
    // GetModuleFileNameW returns the buffer size when the path was cut, and an index of MAX_PATH
    // would lie outside the buffer.
    if (cch >= MAX_PATH)
        cch = MAX_PATH - 1;
    szPath[cch] = 0;
    SIZE_T nPath = cchDrvText(szPath, MAX_PATH);
    SIZE_T nName = cchDrvText(pFileName, MAX_PATH);
    if (nPath < nName)
        return FALSE;
    // Compares only the end of the path, ignoring ASCII case. For C:\Office\EXCEL.EXE, 19
    // characters long, and a name of 9 the comparison starts at character 10. The length test
    // above keeps the start inside the buffer.
    const WCHAR* pTail = szPath + (nPath - nName);
    for (SIZE_T i = 0; i < nName; ++i)
        if (wFoldAscii(pTail[i]) != wFoldAscii(pFileName[i]))
            return FALSE;
    return TRUE;
}

BOOL bIsHostExcel()
{
    return bIsHostProcess(u"EXCEL.EXE");
}

// ---- driver information --------------------------------------------------------------------

const DRIVERINFO* pGetDriverInfoTable()
{
    return g_DriverInfo;
}

// Column 0 is the running driver's text and column 1 the form's. Other numbers change nothing.
void vClearDriverInfoColumn(INT iColumn)
{
    for (DRIVERINFO* p = g_DriverInfo; p->szKey[0] != 0; ++p) {
        if (iColumn == 0)
            std::memset(p->szOwn, 0, sizeof(p->szOwn));
        else if (iColumn == 1)
            std::memset(p->szOther, 0, sizeof(p->szOther));
    }
}

BOOL vFillDriverInfoValues(BYTE bPdlType, INT iColorClass)
{
    // Clearing first removes what an earlier job left, so a row without a value stays empty
    // instead of keeping an old text.
    vClearDriverInfoColumn(0);
    for (const DRIVERINFOCONST& c : kDriverInfoConst) {
        DRIVERINFO* p = pDriverInfoRow(c.pKey);
        if (p != nullptr)
            vCopyDrvText(p->szOwn, 32, c.pValue);
    }
    if (DRIVERINFO* p = pDriverInfoRow(u"PDL"))
        RxFormatW(p->szOwn, 32, u"%d", static_cast<int>(bPdlType));
    if (DRIVERINFO* p = pDriverInfoRow(u"Color"))
        RxFormatW(p->szOwn, 32, u"%d", iColorClass);
    return TRUE;
}

BOOL vFillDriverInfoFromJob(JOBCONTEXT* pJob)
{
    PRIVATEDEVMODE* pPriv = pGetJobPrivateDevmode(pJob);
    // On this path the own column keeps the values of the last successful fill, so the caller has
    // to heed FALSE before it compares.
    if (pPriv == nullptr)
        return FALSE;
    // The colour class is the copy of dmColor kept at DEVMODE offset 312.
    return vFillDriverInfoValues(pPriv->lpPDLType, pPriv->dmPublic.dmColor);
}

BOOL bReadDriverInfoFromFile(DWORD dwReserved, LPCWSTR pPath)
{
    (void)dwReserved;
    // Cleared before anything can fail, so values of a form read earlier are not compared by
    // mistake when this one cannot be read.
    vClearDriverInfoColumn(1);
    if (pPath == nullptr)
        return FALSE;
    HANDLE hFile = hOpenFile(pPath, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (hFile == INVALID_HANDLE_VALUE)
        hFile = hOpenFile(pPath, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    DWORD cbFile = cbGetFileSize(hFile);
    if (cbFile == INVALID_FILE_SIZE || cbFile < FORM_INFO_MIN_SIZE) {
        bCloseFile(hFile);
        return FALSE;
    }
    BYTE* pb = static_cast<BYTE*>(pAllocDrvBlock(cbFile));
    DWORD cbRead = 0;
    // A short read counts as failure, because the scan below runs over cbFile bytes and would
    // otherwise reach bytes that were not read.
    BOOL bOk = pb != nullptr && bReadFileBytes(hFile, pb, cbFile, &cbRead) && cbRead == cbFile;
    bCloseFile(hFile);
    if (!bOk) {
        vFreeDrvBlock(pb);
        return FALSE;
    }

    // The Comment operator of the PCL XL stream: ubyte array, uint16
    // length, the data, then attribute CommentData and the operator.
    BOOL bFound = FALSE;
    SIZE_T iData = 0;
    SIZE_T cbData = 0;
    for (SIZE_T i = 1; i + 4 <= cbFile; ++i) {
        if (pb[i] != 0xC8 || pb[i + 1] != 0xC1)
            continue;
        // The length is stored low byte first: the bytes 0x10 0x01 give 272.
        SIZE_T n = static_cast<SIZE_T>(pb[i + 2]) | (static_cast<SIZE_T>(pb[i + 3]) << 8);
        // The data and the three bytes after it must lie within the file. A chance match of the
        // first two bytes usually fails here or at the next test, and the scan goes on one byte
        // further.
        if (i + 4 + n + 3 > cbFile)
            continue;
        if (pb[i + 4 + n] == 0xF8 && pb[i + 4 + n + 1] == 0x81 && pb[i + 4 + n + 2] == 0x47) {
            bFound = TRUE;
            iData = i + 4;
            cbData = n;
            break;
        }
    }
    if (bFound) {
        WCHAR* pText = static_cast<WCHAR*>(pAllocDrvBlock((cbData + 1) * sizeof(WCHAR)));
        // Each byte becomes one character, so that keys and values can be compared with the wide
        // texts of the table.
        if (pText != nullptr) {
            for (SIZE_T k = 0; k < cbData; ++k)
                pText[k] = pb[iData + k];
            pText[cbData] = 0;
            // Pairs "key=value;"; a pair without ";" is not used.
            SIZE_T pos = 0;
            // For "PDL=2;Color=1;" the first round finds eq = 3 and end = 5, stores "2" in the PDL
            // row and goes on at 6. Unknown keys are passed over, and a key that occurs twice
            // keeps its last value.
            while (pos < cbData) {
                SIZE_T eq = pos;
                while (eq < cbData && pText[eq] != u'=')
                    ++eq;
                if (eq >= cbData)
                    break;
                SIZE_T end = eq + 1;
                while (end < cbData && pText[end] != u';')
                    ++end;
                if (end >= cbData)
                    break;
                for (DRIVERINFO* p = g_DriverInfo; p->szKey[0] != 0; ++p) {
                    SIZE_T nKey = cchDrvText(p->szKey, 16);
                    if (nKey == eq - pos && std::memcmp(p->szKey, pText + pos, nKey * sizeof(WCHAR)) == 0) {
                        SIZE_T nValue = end - eq - 1;
                        // A value is cut to 31 characters; the row is cleared before the copy, so
                        // no rest of a longer earlier value stays behind.
                        if (nValue > 31)
                            nValue = 31;
                        std::memset(p->szOther, 0, sizeof(p->szOther));
                        std::memcpy(p->szOther, pText + eq + 1, nValue * sizeof(WCHAR));
                    }
                }
                pos = end + 1;
            }
            vFreeDrvBlock(pText);
        }
    }
    vFreeDrvBlock(pb);
    return bFound;
}

// Compares dotted numbers part by part and returns -1, 0 or 1. Parts are compared as numbers, not
// as text: "1.10" against "1.9" has equal first parts, then 10 against 9, and gives 1. Null is
// taken as an empty text.
INT iCompareNumberText(LPCWSTR pA, LPCWSTR pB)
{
    if (pA == nullptr)
        pA = u"";
    if (pB == nullptr)
        pB = u"";
    for (;;) {
        SIZE_T na = 0;
        SIZE_T nb = 0;
        while (pA[na] != 0 && pA[na] != u'.')
            ++na;
        while (pB[nb] != 0 && pB[nb] != u'.')
            ++nb;
        SHORT a = sPartValue(pA, na);
        SHORT b = sPartValue(pB, nb);
        if (a != b)
            return a < b ? -1 : 1;
        pA += na;
        pB += nb;
        // Equality needs both texts to end together. When just one has ended, the loop goes on and
        // compares an empty part for it with the next part of the other.
        if (*pA == 0 && *pB == 0)
            return 0;
        if (*pA == u'.')
            ++pA;
        if (*pB == u'.')
            ++pB;
    }
}

namespace {

// The printer language of a PDL number text: PCL 5e for 1, PCL XL for 2 and
// above (its classes); 0 for no number.
INT iLanguageOfPdlText(LPCWSTR pText)
{
    if (pText == nullptr || pText[0] < u'0' || pText[0] > u'9')
        return 0;
    const SHORT n = sPartValue(pText, cchDrvText(pText, 32));
    return n == DRIVERINFO_LANGUAGE_PCL5 ? DRIVERINFO_LANGUAGE_PCL5 : n >= 2 ? DRIVERINFO_LANGUAGE_PCLXL : 0;
}

// The text keys that name the driver a form was made by.
const WCHAR* const kDriverTextKeys[] = {u"Model", u"System", u"Destination", u"Reserved"};

// Rows whose compare flag is not 1 are passed over. PDL and Color are left out on purpose, as they
// are compared by order or by language, not for equality.
bool bSameDriverText()
{
    for (const WCHAR* k : kDriverTextKeys) {
        const DRIVERINFO* p = pDriverInfoRow(k);
        if (p != nullptr && p->dwCompare == 1 && lstrcmpW(p->szOwn, p->szOther) != 0)
            return false;
    }
    return true;
}

}  // namespace

// Gives the form's language only when the driver texts agree, both languages are known and they
// differ. Own "2" and form "1" give DRIVERINFO_LANGUAGE_PCL5; own "2" and form "3" are both PCL XL
// and give 0. So 0 does not mean that the form fits.
INT iDriverInfoOtherLanguage()
{
    if (!bSameDriverText())
        return 0;
    const DRIVERINFO* pPdl = pDriverInfoRow(u"PDL");
    if (pPdl == nullptr)
        return 0;
    const INT own = iLanguageOfPdlText(pPdl->szOwn), other = iLanguageOfPdlText(pPdl->szOther);
    return own != 0 && other != 0 && own != other ? other : 0;
}

// Singles out one reason for a refusal by iCompareDriverInfo: same driver, both PCL XL, but the
// form needs a higher class, such as own "2" and form "3".
BOOL bDriverInfoHigherClass()
{
    if (!bSameDriverText() || iDriverInfoOtherLanguage() != 0)
        return FALSE;
    const DRIVERINFO* pPdl = pDriverInfoRow(u"PDL");
    return pPdl != nullptr && iLanguageOfPdlText(pPdl->szOwn) == DRIVERINFO_LANGUAGE_PCLXL &&
           iLanguageOfPdlText(pPdl->szOther) == DRIVERINFO_LANGUAGE_PCLXL &&
           iCompareNumberText(pPdl->szOwn, pPdl->szOther) < 0;
}

// Returns 0 for a form that is refused, 2 for one whose colour class is above the job's, and 1
// otherwise. The order matters: the colour is looked at only after the driver texts and the
// printer language have passed.
INT iCompareDriverInfo()
{
    if (!bSameDriverText())
        return 0;
    const DRIVERINFO* pPdl = pDriverInfoRow(u"PDL");
    // A form is a page in its printer language: a PCL 5e form (a macro)
    // prints only in PCL 5e jobs, a PCL XL form (a stream) only in PCL XL
    // jobs. Among the PCL XL classes a form of a higher class is refused.
    if (pPdl != nullptr && pPdl->dwCompare == 1 && iDriverInfoOtherLanguage() != 0)
        return 0;
    if (pPdl != nullptr && pPdl->dwCompare == 1 && iCompareNumberText(pPdl->szOwn, pPdl->szOther) < 0)
        return 0;
    const DRIVERINFO* pColor = pDriverInfoRow(u"Color");
    if (pColor != nullptr && pColor->dwCompare == 1 && iCompareNumberText(pColor->szOwn, pColor->szOther) < 0)
        return 2;
    return 1;
}

// ---- whole form files -------------------------------------------------------------------------

namespace {

// The form file's bytes checked (settings/formcheck.h); found gets what a
// foreign one holds.
INT iCheckFormFileFinding(LPCWSTR pPath, rxform::FormFinding* found, rxform::FormFault* fault)
{
    if (pPath == nullptr || pPath[0] == 0)
        return FORMFILE_UNREADABLE;
    HANDLE hFile = hOpenFile(pPath, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (hFile == INVALID_HANDLE_VALUE)
        return FORMFILE_UNREADABLE;
    const DWORD cbFile = cbGetFileSize(hFile);
    if (cbFile == INVALID_FILE_SIZE) {
        bCloseFile(hFile);
        return FORMFILE_UNREADABLE;
    }
    // An empty file was opened and measured without trouble, so it counts as damaged, not as
    // unreadable, and no block is asked for.
    if (cbFile == 0) {
        bCloseFile(hFile);
        return FORMFILE_DAMAGED;
    }
    BYTE* pb = static_cast<BYTE*>(pAllocDrvBlock(cbFile));
    DWORD cbRead = 0;
    const BOOL bRead = pb != nullptr && bReadFileBytes(hFile, pb, cbFile, &cbRead) && cbRead == cbFile;
    bCloseFile(hFile);
    // Stays unreadable unless the whole file was read, so a failed allocation or a short read is
    // not reported as damage to the form.
    INT r = FORMFILE_UNREADABLE;
    if (bRead) {
        *fault = rxform::CheckForm(pb, cbFile, found);
        r = *fault == rxform::FormFault::None ? FORMFILE_WHOLE : FORMFILE_DAMAGED;
    }
    vFreeDrvBlock(pb);
    return r;
}

}  // namespace

// Gives only the state of the file; bFormFileHoldsForeign runs the same check when the caller also
// wants to know what was found.
INT iCheckFormFile(LPCWSTR pPath)
{
    rxform::FormFinding found;
    rxform::FormFault fault = rxform::FormFault::None;
    return iCheckFormFileFinding(pPath, &found, &fault);
}

BOOL bFormFileHoldsForeign(LPCWSTR pPath, WCHAR* pwszWhat, DWORD cchWhat)
{
    if (pwszWhat != nullptr && cchWhat > 0)
        pwszWhat[0] = 0;
    rxform::FormFinding found;
    rxform::FormFault fault = rxform::FormFault::None;
    // Both tests are needed: a form can be damaged for other reasons, and fault is written only
    // when the check has really run.
    if (iCheckFormFileFinding(pPath, &found, &fault) != FORMFILE_DAMAGED || fault != rxform::FormFault::Foreign)
        return FALSE;
    DWORD k = 0;
    // The cast through unsigned char keeps bytes from 0x80 up from being sign-extended: 0xE9
    // becomes 0x00E9, not 0xFFE9. With cchWhat 4 at most three characters are copied, which leaves
    // room for the zero. Without a buffer only the yes or no is given.
    for (const char* q = found.what; pwszWhat != nullptr && *q && k + 1 < cchWhat; ++q)
        pwszWhat[k++] = static_cast<WCHAR>(static_cast<unsigned char>(*q));
    if (pwszWhat != nullptr && cchWhat > 0)
        pwszWhat[k] = 0;
    return TRUE;
}

// ---- numbers and files ------------------------------------------------------------------------

BOOL bParseSignedNumber(void* pOut, SHORT sKind, LPCWSTR pText)
{
    if (pOut == nullptr || pText == nullptr)
        return FALSE;
    if (sKind != FIELDKIND_U8 && sKind != FIELDKIND_U16 && sKind != FIELDKIND_I16 && sKind != FIELDKIND_I32 &&
        sKind != FIELDKIND_U32 && sKind != FIELDKIND_S32)
        return FALSE;
    SIZE_T n = cchDrvText(pText, 0xFFFF);
    bool bNegative = false;
    bool bSignSeen = false;
    bool bDigit = false;
    std::uint32_t uSum = 0;
    std::uint32_t uWeight = 1;
    // Reads from the last character to the first, so the weight of a digit is known without
    // counting ahead. For "-12" the sum goes 2, then 12, and the sign comes last.
    for (SIZE_T i = n; i-- > 0;) {
        WCHAR c = pText[i];
        if (c == u'-' || c == u'+') {
            if (!bSignSeen) {
                bNegative = c == u'-';
                bSignSeen = true;
            }
        } else if (c >= u'0' && c <= u'9') {
            uSum += static_cast<std::uint32_t>(c - u'0') * uWeight;
            bDigit = true;
        } else {
            return FALSE;
        }
        uWeight *= 10u;
    }
    // An empty text passes and stores 0, while a text of signs alone is refused.
    if (n != 0 && !bDigit)
        return FALSE;
    // Negation is done unsigned, where wrapping is defined: "-12" gives 0xFFFFFFF4, which reads as
    // -12 in a signed 32-bit field.
    std::uint32_t uValue = bNegative ? 0u - uSum : uSum;
    switch (sKind) {
    case FIELDKIND_U8:
        *static_cast<BYTE*>(pOut) = static_cast<BYTE>(uValue);
        break;
    case FIELDKIND_U16:
    case FIELDKIND_I16: {
        // Narrow kinds keep the low bits and do not check the range: 70000 is stored as 4464 here,
        // and 300 as 44 in a FIELDKIND_U8 field. memcpy lets pOut be unaligned.
        std::uint16_t u16 = static_cast<std::uint16_t>(uValue);
        std::memcpy(pOut, &u16, sizeof(u16));
        break;
    }
    case FIELDKIND_I32:
    case FIELDKIND_U32:
        std::memcpy(pOut, &uValue, sizeof(uValue));
        break;
    default:
        std::memcpy(pOut, &uSum, sizeof(uSum));
        break;
    }
    return TRUE;
}

// As in Windows itself, a null value removes the key and a null key removes the whole section.
BOOL bWriteProfileString(LPCWSTR pSection, LPCWSTR pKey, LPCWSTR pValue, LPCWSTR pFile)
{
    return WritePrivateProfileStringW(pSection, pKey, pValue, pFile);
}

// The share mode is 0: the open fails while another handle holds the file for reading or writing,
// and others cannot open it so until this handle is closed. Failure is INVALID_HANDLE_VALUE, not
// null.
HANDLE hOpenFile(LPCWSTR pPath, DWORD dwAccess, DWORD dwCreation, DWORD dwFlags)
{
    return CreateFileW(pPath, dwAccess, 0, nullptr, dwCreation, dwFlags, nullptr);
}

// Callers must test for INVALID_FILE_SIZE before they use the result as a block size.
DWORD cbGetFileSize(HANDLE hFile)
{
    return GetFileSize(hFile, nullptr);
}

// ReadFile also succeeds when the file ends early, so callers that need the whole block compare
// *pcbRead with what they asked for.
BOOL bReadFileBytes(HANDLE hFile, void* pBuffer, DWORD cbToRead, DWORD* pcbRead)
{
    DWORD cbRead = 0;
    BOOL b = ReadFile(hFile, pBuffer, cbToRead, &cbRead, nullptr);
    if (pcbRead != nullptr)
        *pcbRead = cbRead;
    return b;
}

BOOL bCloseFile(HANDLE hFile)
{
    return CloseHandle(hFile);
}
