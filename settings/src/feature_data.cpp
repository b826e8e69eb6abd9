// Feature data blocks: user papers (printer data "UDPaper%ld") and fax cover
// sheet data, with their field lookups and the kind-converting field copy.
#include <cstdint>
#include <cstring>

#include "devmode_util.h"
#include "rx/winspool.h"
#include "settings/country.h"
#include "settings/feature_data.h"
#include "settings/features.h"
#include "settings/runtime.h"
#include "settings/strcache.h"
#include "userlists_internal.h"

namespace {

// Gives access by field number to two data blocks, the user papers of a printer and the fax cover
// sheet, and moves them to and from their stores. A lookup turns a number into address, size and
// kind, and the transfer functions pass that on to the reader, which converts between numeric
// kinds. User papers go through printer data, with built-in papers as fallback; fax cover data
// goes through the registry list transfer. Both halves depend on a feature switch, and many
// functions report success without doing anything when theirs is off.
#define USERPAPER_NAME_ID 21550

// The row for entry n is at index n - 1. The fifth member repeats the name's resource number,
// while vGetBuiltinUserPaper computes that number from USERPAPER_NAME_ID, so the two must be kept
// in step.
const USERPAPERDEFAULT kUserPaperDefaults[USERPAPER_COUNT] = {
    {8267, 8267, 1, 0, 21550, 0, 0}, {8267, 8267, 1, 0, 21551, 0, 0}, {8267, 8267, 1, 0, 21552, 0, 0},
    {8267, 8267, 1, 0, 21553, 0, 0}, {8267, 8267, 1, 0, 21554, 0, 0}, {8267, 8267, 1, 0, 21555, 0, 0},
    {8267, 8267, 1, 0, 21556, 0, 0}, {8267, 8267, 1, 0, 21557, 0, 0}, {8267, 8267, 1, 0, 21558, 0, 0},
    {8267, 8267, 1, 0, 21559, 0, 0},
};

bool bUserPapersOn() { return IsFeatureEnabled(RV_FEATURE_USERPAPER) != 0; }
bool bFaxCoverOn() { return IsFeatureEnabled(RV_FEATURE_FAXCOVER) != 0; }

// Kind 0 is not numeric. Callers use 0 for "same kind as the other side" and test for it
// separately.
bool bIsNumericKind(SHORT k)
{
    return k == FIELDKIND_U8 || k == FIELDKIND_U16 || k == FIELDKIND_I16 || k == FIELDKIND_I32 ||
           k == FIELDKIND_U32 || k == FIELDKIND_S32;
}

bool bIsBlockKind(SHORT k) { return k == FIELDKIND_BLOCK || k == FIELDKIND_TEXT; }

// Anything not listed counts as four bytes, block kinds included, so the kind has to be checked
// with bIsNumericKind beforehand.
DWORD cbKindWidth(SHORT k)
{
    switch (k) {
    case FIELDKIND_U8: return 1;
    case FIELDKIND_U16:
    case FIELDKIND_I16: return 2;
    default: return 4;
    }
}

// Puts the value together byte by byte, low byte first, so the address need not be aligned. The
// bytes FF FF give 65535 as FIELDKIND_U16 and -1 as FIELDKIND_I16.
std::int32_t lLoadKind(const void* p, SHORT k)
{
    const BYTE* b = static_cast<const BYTE*>(p);
    switch (k) {
    case FIELDKIND_U8: return b[0];
    case FIELDKIND_U16: return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    case FIELDKIND_I16: return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[0] | (b[1] << 8)));
    default: {
        std::uint32_t u = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                          (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
        return static_cast<std::int32_t>(u);
    }
    }
}

// Keeps the low cb bytes of the value: 300 stored in one byte becomes 44, and -1 stored in two
// bytes becomes FF FF.
void vStoreWidth(void* p, DWORD cb, std::int32_t v)
{
    BYTE* b = static_cast<BYTE*>(p);
    std::uint32_t u = static_cast<std::uint32_t>(v);
    for (DWORD i = 0; i < cb; ++i)
        b[i] = static_cast<BYTE>(u >> (8 * i));
}

// Numeric conversion of one value; -2 for the unsupported pair, 0 done,
// 1 when the destination is too small to hold the value.
LONG lConvertNumber(void* pDest, DWORD cbDest, const void* pSource, SHORT sSourceKind, SHORT sDestKind)
{
    // This one pair is refused before anything is written; other numeric pairs are converted.
    if (sSourceKind == FIELDKIND_S32 && sDestKind == FIELDKIND_U16)
        return -2;
    SHORT k = sDestKind == 0 ? sSourceKind : sDestKind;
    DWORD cb = cbKindWidth(k);
    // Only the width is tested, not the value. A number too large for the destination kind is cut
    // by vStoreWidth and still gives 0.
    if (cbDest < cb)
        return 1;
    vStoreWidth(pDest, cb, lLoadKind(pSource, sSourceKind));
    return 0;
}

// The address points into the caller's block and is no copy, so it lasts only as long as that
// block. Each output may be null, and nothing is written when bFound is false.
LONG lFieldLookupResult(BOOL bFound, void* pAddress, LONG cbSize, SHORT sKind, void** ppAddress, LONG* pcbSize,
                        SHORT* psKind)
{
    if (!bFound)
        return FALSE;
    if (ppAddress != nullptr)
        *ppAddress = pAddress;
    if (pcbSize != nullptr)
        *pcbSize = cbSize;
    if (psKind != nullptr)
        *psKind = sKind;
    return TRUE;
}

bool bSameUserPaper(const USERPAPER& a, const USERPAPER& b)
{
    if (a.lWidth != b.lWidth || a.lLength != b.lLength || a.sUnit != b.sUnit || a.sLongPaper != b.sLongPaper)
        return false;
    // The names are compared up to the first zero, so leftover characters behind it do not make
    // two papers differ and cause a needless write.
    for (SIZE_T i = 0; i < 32; ++i) {
        if (a.szName[i] != b.szName[i])
            return false;
        if (a.szName[i] == 0)
            break;
    }
    return true;
}

// Entries count from 1, so the names run from UDPaper1 to UDPaper10.
void vUserPaperValueName(INT n, WCHAR* pOut, SIZE_T cch)
{
    RxFormatW(pOut, cch, u"UDPaper%ld", static_cast<long>(n));
}

// Opens a printer by name for the user paper lookups; null on failure.
HANDLE hOpenPrinterByName(LPCWSTR pPrinterName)
{
    // OpenPrinterW takes a null name as the local print server, which has no papers of its own to
    // offer, so an absent name is stopped here.
    if (pPrinterName == nullptr || pPrinterName[0] == 0)
        return nullptr;
    // OpenPrinterW wants a writable name, hence the local copy.
    WCHAR szName[MAX_PATH];
    vCopyDrvText(szName, MAX_PATH, pPrinterName);
    HANDLE h = nullptr;
    if (!OpenPrinterW(szName, &h, nullptr))
        return nullptr;
    return h;
}

}  // namespace

// ---- field values ------------------------------------------------------------------

LONG lWriteFieldValue(void* pDest, DWORD cbDest, const void* pSource, DWORD cbSource, SHORT sSourceKind,
                      SHORT sDestKind)
{
    // The result is 0 when the value was stored, -1 for missing pointers or sizes that do not fit,
    // and -2 for kinds that cannot be converted into each other.
    if ((pDest == nullptr && cbDest == 0) || pDest == nullptr || pSource == nullptr)
        return -1;
    if (bIsBlockKind(sSourceKind)) {
        if (sDestKind != 0 && !bIsBlockKind(sDestKind))
            return -2;
        // A block or text that is too long is refused, not cut, and the field keeps its old
        // content.
        if (cbSource > cbDest)
            return -1;
        std::memmove(pDest, pSource, cbSource);
        // The rest of the field is cleared: 10 bytes written to a field of 82 leave 72 zero bytes,
        // so nothing of a longer earlier text stays behind it.
        std::memset(static_cast<BYTE*>(pDest) + cbSource, 0, cbDest - cbSource);
        return 0;
    }
    if (!bIsNumericKind(sSourceKind) || (sDestKind != 0 && !bIsNumericKind(sDestKind)))
        return -2;
    // Checked before the conversion, which loads the full width of the source kind without knowing
    // the size of the source.
    if (cbSource < cbKindWidth(sSourceKind))
        return -1;
    LONG l = lConvertNumber(pDest, cbDest, pSource, sSourceKind, sDestKind);
    return l == 1 ? -1 : l;
}

LONG lReadFieldValue(const void* pField, DWORD cbField, void* pBuffer, DWORD* pcbBuffer, SHORT sFieldKind,
                     SHORT sBufferKind)
{
    if (pField == nullptr || pcbBuffer == nullptr)
        return -1;
    // Without a buffer this is a size query. It is the only case in which *pcbBuffer is written;
    // after a copy it still holds the size the caller passed in.
    if (pBuffer == nullptr) {
        *pcbBuffer = cbField;
        return 0;
    }
    const DWORD cbBuffer = *pcbBuffer;
    if (bIsBlockKind(sFieldKind)) {
        if (sBufferKind != 0 && !bIsBlockKind(sBufferKind))
            return -2;
        // Unlike the writer, the reader copies what fits and reports 234 for the rest. A text cut
        // in this way has no terminating zero.
        DWORD cb = cbField < cbBuffer ? cbField : cbBuffer;
        std::memmove(pBuffer, pField, cb);
        return cbBuffer < cbField ? 234 : 0;
    }
    if (!bIsNumericKind(sFieldKind) || (sBufferKind != 0 && !bIsNumericKind(sBufferKind)))
        return -2;
    if (cbField < cbKindWidth(sFieldKind))
        return -1;
    LONG l = lConvertNumber(pBuffer, cbBuffer, pField, sFieldKind, sBufferKind);
    if (l == -2)
        return -2;
    // 234 also comes back when the converted number did fit but the buffer is smaller than the
    // field: reading a 4-byte field into 2 bytes as FIELDKIND_I16 stores the low half and returns
    // 234.
    return (l == 1 || cbBuffer < cbField) ? 234 : 0;
}

// ---- user papers -----------------------------------------------------------------------

const USERPAPERDEFAULT* pGetUserPaperDefaults()
{
    return &kUserPaperDefaults[0];
}

void vGetBuiltinUserPaper(INT iEntry, USERPAPER* pEntry)
{
    if (pEntry == nullptr)
        return;
    // Entries count from 1; a number outside the table falls back to the first paper instead of
    // failing.
    if (iEntry < 1 || iEntry > USERPAPER_COUNT)
        iEntry = 1;
    const USERPAPERDEFAULT& d = kUserPaperDefaults[iEntry - 1];
    std::memset(pEntry, 0, sizeof(*pEntry));
    pEntry->lWidth = d.lWidth;
    pEntry->lLength = d.lLength;
    pEntry->sUnit = d.sUnit;
    pEntry->sLongPaper = d.sLongPaper;
    // Entry 3 gives 21550 - 1 + 3 = 21552. bGetPrinterUserPaper loads the resource library before
    // it comes here.
    vCopyDrvText(pEntry->szName, 32, GetResourceString(static_cast<UINT>(USERPAPER_NAME_ID - 1 + iEntry)));
}

// With the feature off this returns TRUE and leaves the outputs untouched, so callers should set
// them beforehand or test the feature themselves.
BOOL bGetUserPaperField(WORD wId, SHORT sEntry, void** ppAddress, LONG* pcbSize, SHORT* psKind,
                        USERPAPERLIST* pList)
{
    if (!bUserPapersOn())
        return TRUE;
    if (pList == nullptr)
        return FALSE;
    // The whole list is one block, so sEntry is ignored for this number and need not be valid.
    if (wId == 93)
        return lFieldLookupResult(TRUE, pList, sizeof(*pList), FIELDKIND_BLOCK, ppAddress, pcbSize, psKind);
    // sEntry is an index from 0, unlike iEntry in the functions that read a paper from a printer.
    if (sEntry < 0 || sEntry >= USERPAPER_COUNT)
        return FALSE;
    USERPAPER& e = pList->aEntry[sEntry];
    switch (wId) {
    case 94: return lFieldLookupResult(TRUE, &e.lWidth, 4, FIELDKIND_I32, ppAddress, pcbSize, psKind);
    case 95: return lFieldLookupResult(TRUE, &e.lLength, 4, FIELDKIND_I32, ppAddress, pcbSize, psKind);
    case 96: return lFieldLookupResult(TRUE, &e.sUnit, 2, FIELDKIND_I16, ppAddress, pcbSize, psKind);
    case 97: return lFieldLookupResult(TRUE, e.szName, 64, FIELDKIND_TEXT, ppAddress, pcbSize, psKind);
    case 108: return lFieldLookupResult(TRUE, &e.sLongPaper, 2, FIELDKIND_I16, ppAddress, pcbSize, psKind);
    default: return FALSE;
    }
}

LONG lTransferUserPaperField(WORD wId, void* pBuffer, DWORD* pcbBuffer, SHORT sBufferKind, SHORT sEntry,
                             void** ppAddress, LONG* pcbSize, SHORT* psKind, USERPAPERLIST* pList)
{
    // Tested here as well, because the lookup would return TRUE without an address when the
    // feature is off.
    if (!bUserPapersOn())
        return -1;
    void* pField = nullptr;
    LONG cbField = 0;
    SHORT sKind = 0;
    if (!bGetUserPaperField(wId, sEntry, &pField, &cbField, &sKind, pList))
        return -1;
    lFieldLookupResult(TRUE, pField, cbField, sKind, ppAddress, pcbSize, psKind);
    return lReadFieldValue(pField, static_cast<DWORD>(cbField), pBuffer, pcbBuffer, sKind, sBufferKind);
}

void vCopyUserPaperList(USERPAPERLIST* pDest, const USERPAPERLIST* pSource)
{
    if (!bUserPapersOn() || pDest == nullptr || pSource == nullptr)
        return;
    std::memmove(pDest, pSource, sizeof(USERPAPERLIST));
}

// A name that starts with two backslashes, as in \\server\printer, is a remote printer. Only that
// together with a nonzero dwRestrictedHost gives FALSE; a null name counts as local.
BOOL bCanSaveUserPapersFor(LPCWSTR pPrinterKeyName, DWORD dwRestrictedHost)
{
    bool bRemote = pPrinterKeyName != nullptr && pPrinterKeyName[0] == u'\\' && pPrinterKeyName[1] == u'\\';
    return bRemote && dwRestrictedHost != 0 ? FALSE : TRUE;
}

BOOL bStoreUserPapers(HANDLE hPrinter, USERPAPERLIST* pList)
{
    if (!bUserPapersOn())
        return TRUE;
    if (pList == nullptr)
        return FALSE;
    LoadResourceLibrary();
    for (INT n = 1; n <= USERPAPER_COUNT; ++n) {
        const USERPAPER& e = pList->aEntry[n - 1];
        // An entry without a positive size is left out, so a paper stored earlier under that
        // number stays as it is.
        if (e.lWidth <= 0 || e.lLength <= 0)
            continue;
        WCHAR szValue[16];
        vUserPaperValueName(n, szValue, 16);
        USERPAPER stored = {};
        DWORD cbStored = 0;
        LONG lErr = ReadPrinterDataValue(hPrinter, 0, szValue, &stored, sizeof(stored), &cbStored);
        // Writes only when the stored value is missing, has another size or differs, which spares
        // the printer data needless changes.
        if (lErr != 0 || cbStored != sizeof(stored) || !bSameUserPaper(stored, e))
            bWritePrinterDataValue(hPrinter, 0, szValue, &e, sizeof(e), REG_BINARY);
    }
    FreeResourceLibrary();
    return TRUE;
}

BOOL bReadUserPaperList(USERPAPERLIST* pList, const REGENTRYLIST* pRows, HANDLE hPrinter)
{
    if (!bUserPapersOn())
        return TRUE;
    // The rows are only required to be there; the papers themselves are read through the printer
    // handle.
    if (pList == nullptr || hPrinter == nullptr || pRows == nullptr || pRows->pRows == nullptr)
        return FALSE;
    return bLoadUserPapers(hPrinter, pList);
}

// Takes the same arguments as bReadUserPaperList and has the same rule for the rows, which are
// tested but not used for writing.
BOOL bWriteUserPaperList(USERPAPERLIST* pList, const REGENTRYLIST* pRows, HANDLE hPrinter)
{
    if (!bUserPapersOn())
        return TRUE;
    if (pList == nullptr || hPrinter == nullptr || pRows == nullptr || pRows->pRows == nullptr)
        return FALSE;
    return bStoreUserPapers(hPrinter, pList);
}

BOOL bGetUserPaperEntryRecord(LPCWSTR pPrinterName, INT iEntry, USERPAPER* pEntry)
{
    if (pEntry == nullptr)
        return FALSE;
    HANDLE hPrinter = hOpenPrinterByName(pPrinterName);
    // Sets the module's driver directory from this printer before bGetPrinterUserPaper loads the
    // resource library.
    if (hPrinter != nullptr)
        bInitDriverDirectory(hPrinter);
    // Called with a null handle too: the caller then gets the built-in paper together with FALSE.
    BOOL bRead = bGetPrinterUserPaper(hPrinter, iEntry, pEntry);
    if (hPrinter != nullptr)
        ClosePrinter(hPrinter);
    return bRead;
}

BOOL bGetPrinterUserPaper(HANDLE hPrinter, INT iEntry, USERPAPER* pEntry)
{
    if (pEntry == nullptr)
        return FALSE;
    if (iEntry < 1 || iEntry > USERPAPER_COUNT)
        iEntry = 1;
    LoadResourceLibrary();
    // The built-in paper is filled in first and replaced only when the stored list loads, so
    // *pEntry is valid after a FALSE caused by the printer or the feature switch.
    vGetBuiltinUserPaper(iEntry, pEntry);
    BOOL bRead = FALSE;
    if (hPrinter != nullptr && bUserPapersOn()) {
        USERPAPERLIST* pList = pAllocUserPaperList();
        if (pList != nullptr) {
            if (bLoadUserPapers(hPrinter, pList)) {
                *pEntry = pList->aEntry[iEntry - 1];
                bRead = TRUE;
            }
            vFreeUserPaperList(&pList);
        }
    }
    FreeResourceLibrary();
    return bRead;
}

// ---- fax cover data ------------------------------------------------------------------

namespace {

// Describes one field by its byte offset in FAXCOVERDATA and its size in bytes. Text sizes include
// the terminator: 82 bytes are 41 characters.
struct FAXFIELD {
    WORD wId;
    WORD wOffset;
    WORD cbSize;
    SHORT sKind;
};

// Fields are found by number, so the order of the rows is free; 81 stands before 80. A size has to
// match its array in FAXCOVERDATA, since transfers copy as many bytes as the row says.
const FAXFIELD kFaxFields[] = {
    {70, 0, sizeof(FAXCOVERDATA), FIELDKIND_BLOCK},
    {71, offsetof(FAXCOVERDATA, szSubject), 130, FIELDKIND_TEXT},
    {72, offsetof(FAXCOVERDATA, szFixedform), 82, FIELDKIND_TEXT},
    {73, offsetof(FAXCOVERDATA, szReceiptCompany1), 82, FIELDKIND_TEXT},
    {74, offsetof(FAXCOVERDATA, szReceiptCompany2), 82, FIELDKIND_TEXT},
    {75, offsetof(FAXCOVERDATA, szReceiptName), 82, FIELDKIND_TEXT},
    {76, offsetof(FAXCOVERDATA, szReceiptFaxnum), 82, FIELDKIND_TEXT},
    {77, offsetof(FAXCOVERDATA, szSenderCompany1), 82, FIELDKIND_TEXT},
    {78, offsetof(FAXCOVERDATA, szSenderCompany2), 82, FIELDKIND_TEXT},
    {79, offsetof(FAXCOVERDATA, szSenderName), 82, FIELDKIND_TEXT},
    {81, offsetof(FAXCOVERDATA, szSenderTelnum), 82, FIELDKIND_TEXT},
    {80, offsetof(FAXCOVERDATA, szSenderFaxnum), 82, FIELDKIND_TEXT},
    {82, offsetof(FAXCOVERDATA, szSenderEmail), 82, FIELDKIND_TEXT},
    {83, offsetof(FAXCOVERDATA, dwPagenum), 4, FIELDKIND_U32},
    {84, offsetof(FAXCOVERDATA, dwStyle), 4, FIELDKIND_U32},
    {85, offsetof(FAXCOVERDATA, dwFCSPaper), 4, FIELDKIND_U32},
    {86, offsetof(FAXCOVERDATA, szFilename), 520, FIELDKIND_TEXT},
    {87, offsetof(FAXCOVERDATA, dwZoom), 4, FIELDKIND_U32},
    {88, offsetof(FAXCOVERDATA, dwXPosition), 4, FIELDKIND_U32},
    {89, offsetof(FAXCOVERDATA, dwYPosition), 4, FIELDKIND_U32},
    {91, offsetof(FAXCOVERDATA, dwLineNum), 4, FIELDKIND_U32},
    {92, offsetof(FAXCOVERDATA, szText), 1282, FIELDKIND_TEXT},
};

}  // namespace

// A number without a row, such as 90, gives FALSE. With the feature off the result is TRUE and the
// outputs stay as they were.
BOOL bGetFaxCoverField(WORD wId, void** ppAddress, LONG* pcbSize, SHORT* psKind, FAXCOVERDATA* pData)
{
    if (!bFaxCoverOn())
        return TRUE;
    if (pData == nullptr)
        return FALSE;
    for (const FAXFIELD& f : kFaxFields) {
        if (f.wId == wId)
            return lFieldLookupResult(TRUE, reinterpret_cast<BYTE*>(pData) + f.wOffset, f.cbSize, f.sKind,
                                      ppAddress, pcbSize, psKind);
    }
    return FALSE;
}

LONG lTransferFaxCoverField(WORD wId, void* pBuffer, DWORD* pcbBuffer, SHORT sBufferKind, void** ppAddress,
                            LONG* pcbSize, SHORT* psKind, FAXCOVERDATA* pData)
{
    // Must come before the lookup, whose TRUE for a disabled feature would leave no field to read.
    if (!bFaxCoverOn())
        return -1;
    void* pField = nullptr;
    LONG cbField = 0;
    SHORT sKind = 0;
    if (!bGetFaxCoverField(wId, &pField, &cbField, &sKind, pData))
        return -1;
    lFieldLookupResult(TRUE, pField, cbField, sKind, ppAddress, pcbSize, psKind);
    return lReadFieldValue(pField, static_cast<DWORD>(cbField), pBuffer, pcbBuffer, sKind, sBufferKind);
}

// Null means a disabled feature or no memory. The caller owns the block and gives it back with
// vFreeFaxCoverData.
FAXCOVERDATA* pAllocFaxCoverData()
{
    if (!bFaxCoverOn())
        return nullptr;
    return static_cast<FAXCOVERDATA*>(pAllocDrvBlock(sizeof(FAXCOVERDATA)));
}

// Takes the address of the pointer so that it can be set to null, which keeps the caller from
// using the block after it is freed.
void vFreeFaxCoverData(FAXCOVERDATA** ppData)
{
    if (!bFaxCoverOn() || ppData == nullptr)
        return;
    vFreeDrvBlock(*ppData);
    *ppData = nullptr;
}

void vCopyFaxCoverData(FAXCOVERDATA* pDest, const FAXCOVERDATA* pSource)
{
    if (!bFaxCoverOn() || pDest == nullptr || pSource == nullptr)
        return;
    std::memmove(pDest, pSource, sizeof(FAXCOVERDATA));
}

BOOL vSetFaxCoverDefaults(FAXCOVERDATA* pData)
{
    if (!bFaxCoverOn())
        return TRUE;
    if (pData == nullptr)
        return FALSE;
    // The 41 characters are the full 82-byte field. The texts not set here, such as subject and
    // receiver, keep what the block already holds.
    vCopyDrvText(pData->szFixedform, 41, GetResourceString(20703));
    pData->dwPagenum = 1;
    pData->dwStyle = 1;
    pData->dwFCSPaper = 5;
    pData->dwZoom = 100;
    pData->dwXPosition = 0;
    pData->dwYPosition = 0;
    return TRUE;
}

BOOL bReadFaxCoverData(FAXCOVERDATA* pData, const REGENTRYLIST* pRows, LPCWSTR pPrinterKeyName)
{
    if (!bFaxCoverOn())
        return TRUE;
    if (pData == nullptr || pRows == nullptr || pRows->pRows == nullptr || pPrinterKeyName == nullptr)
        return FALSE;
    // Only the fax cover pointer is set, and the feature argument names the same list, so the
    // transfer concerns no other list. The last argument selects the direction: 1 here for
    // reading, 2 in bWriteFaxCoverData.
    USERLISTS lists = {};
    lists.pFaxCover = pData;
    return TransferListsWithRegistry(&lists, pRows, RV_FEATURE_FAXCOVER, pPrinterKeyName, 1);
}

BOOL bWriteFaxCoverData(FAXCOVERDATA* pData, const REGENTRYLIST* pRows, LPCWSTR pPrinterKeyName)
{
    if (!bFaxCoverOn())
        return TRUE;
    if (pData == nullptr || pRows == nullptr || pRows->pRows == nullptr || pPrinterKeyName == nullptr)
        return FALSE;
    USERLISTS lists = {};
    lists.pFaxCover = pData;
    return TransferListsWithRegistry(&lists, pRows, RV_FEATURE_FAXCOVER, pPrinterKeyName, 2);
}

// Fills a temporary block with the defaults and hands it to the list transfer with mode 3. The
// block is freed whether or not the transfer succeeds, so nothing is left to the caller.
BOOL bResetFaxCoverData(const REGENTRYLIST* pRows, LPCWSTR pPrinterKeyName)
{
    if (!bFaxCoverOn())
        return TRUE;
    if (pRows == nullptr || pRows->pRows == nullptr || pPrinterKeyName == nullptr)
        return FALSE;
    FAXCOVERDATA* pData = pAllocFaxCoverData();
    if (pData == nullptr)
        return FALSE;
    vSetFaxCoverDefaults(pData);
    USERLISTS lists = {};
    lists.pFaxCover = pData;
    BOOL b = TransferListsWithRegistry(&lists, pRows, RV_FEATURE_FAXCOVER, pPrinterKeyName, 3);
    vFreeFaxCoverData(&pData);
    return b;
}
