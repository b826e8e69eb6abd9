// Per-printer services between the DEVMODE and the per-user registry: the
// driver-version stamp that renews a printer's user lists after a driver
// change, single user-paper and InterSheet lookups, the fax job's temporary
// file keys, the "BookMode" key, the host-program test, the driver
// information that decides whether a form file made by another driver may be
// used, the signed number parser of the settings library and thin file and
// profile forwarders.
#pragma once

#include "rx/wintypes.h"
#include "settings/devmode.h"

struct UIPARAMBLOCK;

// ---- driver-version stamp --------------------------------------------------------

// Renews the printer's user lists when its stored "DriverVersion" differs
// from the DEVMODE's (the private part opens with the copy of the public
// header: printer name and version word).
void vCheckDriverVersion(PRIVATEDEVMODE* pPriv);
// Stores "DriverVersion" and writes the default user lists; FALSE when the
// printer's key cannot be created.
BOOL bWriteDriverVersion(LPCWSTR pPrinterName, WORD wVersion);
// 1 stored and equal in the low 14 bits, 2 stored and different, 3 missing.
INT iCompareDriverVersion(LPCWSTR pPrinterName, WORD wVersion);

// ---- single list entries ---------------------------------------------------------

// User paper n (1 to 10) in 1/1000 inch and its name (cut to cbName / 2 - 1
// characters): the built-in default, replaced by the printer's stored entry.
// TRUE when the stored list was read.
BOOL bGetUserPaperEntry(LPCWSTR pPrinterName, DWORD dwReserved, INT iEntry, LONG* plWidth, LONG* plLength,
                        LPWSTR pName, DWORD cbName);
// InterSheet list 1 to 10 of the printer: its page count (0 to 30), page
// entry k (0 to 29, 280 bytes; zero beyond the count), the two 32-bit
// values of its tab setting record and its Mixplex value. FALSE for a list
// or entry out of range or when the InterSheet feature is off.
BOOL bGetInterSheetPageCount(LPCWSTR pPrinterName, INT iList, SHORT* psCount);
BOOL bGetInterSheetPageData(LPCWSTR pPrinterName, INT iList, INT iEntry, BYTE* pData280);
BOOL bGetInterSheetListValues(LPCWSTR pPrinterName, INT iList, LONG* plValues2);
BOOL bGetInterSheetMixplex(LPCWSTR pPrinterName, INT iList, SHORT* psMixplex);

// ---- fax temporary files and BookMode ------------------------------------------------

void vCreateFaxTempCountKey(LPCWSTR pPrinterName);
void vCreateFaxTempNameKey(LPCWSTR pPrinterName);
DWORD dwGetFaxTempFileCount(LPCWSTR pPrinterName, INT n);
// Writes the count as value "0"; a count of 0 deletes the key instead.
void vSetFaxTempFileCount(LPCWSTR pPrinterName, DWORD dwCount);
// pPath holds 260 characters; empty when the value is absent.
void vGetFaxTempFileName(LPCWSTR pPrinterName, INT n, LPWSTR pPath);
void vSetFaxTempFileName(LPCWSTR pPrinterName, INT n, LPCWSTR pPath);
// Flag 1 deletes the value n, any other flag the whole key.
void vDeleteFaxTempFileName(LPCWSTR pPrinterName, INT n, INT iFlag);
BOOL bOpenBookModeKey(LPCWSTR pPrinterName, HKEY* phKey, DWORD* pdwDisposition);

// ---- host program --------------------------------------------------------------------

// TRUE when the running program's path ends with the name (case-insensitive).
BOOL bIsHostProcess(LPCWSTR pFileName);
BOOL bIsHostExcel();

// ---- driver information ----------------------------------------------------------------

#pragma pack(push, 1)
struct DRIVERINFO {
    WCHAR szKey[16];
    WCHAR szOwn[32];
    WCHAR szOther[32];
    DWORD dwCompare;
};
#pragma pack(pop)
static_assert(sizeof(DRIVERINFO) == 164);

// The table (ended by a row whose key is empty).
const DRIVERINFO* pGetDriverInfoTable();
void vClearDriverInfoColumn(INT iColumn);
// Fills the own values from a PDL type and a colour class (1 black and
// white, 2 colour); the UI parameter block and the job both end here.
BOOL vFillDriverInfoValues(BYTE bPdlType, INT iColorClass);
BOOL vFillDriverInfoFromJob(JOBCONTEXT* pJob);
// The same from the current values of a UI parameter block; TRUE.
BOOL vFillDriverInfoFromUi(UIPARAMBLOCK* pBlock);
// Colour class of a UI parameter block: 2 when lpColorMode is 1 or 3, else 1.
INT cUiColorClass(UIPARAMBLOCK* pBlock);
// Effective binding position and side from the block's current values.
WORD wGetBindPositionUi(UIPARAMBLOCK* pBlock);
WORD wGetBindSideUi(UIPARAMBLOCK* pBlock);
// FALSE when the block's printer key name begins with two backslashes and
// its restricted-host flag is set.
BOOL bCanSaveUserPapers(UIPARAMBLOCK* pBlock);
BOOL bReadDriverInfoFromFile(DWORD dwReserved, LPCWSTR pPath);
// 0 refuse the form file, 2 it wants colour this setting lacks, 1 accept.
// A form of the other printer language (iDriverInfoOtherLanguage) is refused.
INT iCompareDriverInfo();
// The printer languages of the driver information's PDL values.
constexpr INT DRIVERINFO_LANGUAGE_PCL5 = 1;
constexpr INT DRIVERINFO_LANGUAGE_PCLXL = 2;
// After the own values are filled and a form file read: the form file's
// language when it is a form of this driver (the text keys equal) in the
// other language than the own values' (a PCL 5e form for a PCL XL setting,
// or the reverse), else 0 (the same language, another driver's form, or a
// value without a number).
INT iDriverInfoOtherLanguage();
// After the own values are filled and a form file read: TRUE for a form of
// this driver and printer language made for a higher PCL XL class than the
// own values' (which iCompareDriverInfo refuses).
BOOL bDriverInfoHigherClass();
// Compares two number texts: dotted parts (a version such as "1.10") are
// compared part by part, each part read as ParseSignedDecimalText reads a
// whole text; -1, 0 or 1.
INT iCompareNumberText(LPCWSTR pA, LPCWSTR pB);

// ---- whole form files ------------------------------------------------------------------

// Whether a form file is whole (settings/formcheck.h): FORMFILE_WHOLE,
// FORMFILE_DAMAGED (cut short or not a page description of its language),
// or FORMFILE_UNREADABLE when it cannot be read now.
constexpr INT FORMFILE_WHOLE = 0;
constexpr INT FORMFILE_DAMAGED = 1;
constexpr INT FORMFILE_UNREADABLE = 2;
INT iCheckFormFile(LPCWSTR pPath);

// ---- numbers and files -------------------------------------------------------------------

BOOL bParseSignedNumber(void* pOut, SHORT sKind, LPCWSTR pText);
BOOL bWriteProfileString(LPCWSTR pSection, LPCWSTR pKey, LPCWSTR pValue, LPCWSTR pFile);
HANDLE hOpenFile(LPCWSTR pPath, DWORD dwAccess, DWORD dwCreation, DWORD dwFlags);
DWORD cbGetFileSize(HANDLE hFile);
BOOL bReadFileBytes(HANDLE hFile, void* pBuffer, DWORD cbToRead, DWORD* pcbRead);
BOOL bCloseFile(HANDLE hFile);
