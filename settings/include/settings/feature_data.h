// Feature data blocks: the ten user paper sizes (USERPAPERLIST, feature
// 8198, kept as printer data "UDPaper%ld") and the fax cover sheet data
// (FAXCOVERDATA, feature 4101, kept in the per-user registry; switched off
// in this build).
//
// Every operation first asks IsFeatureEnabled for its feature. With the
// feature off the allocators return null, free, copy and the lookups do
// nothing (lookups answer 1 without writing an output), the transfers
// answer -1 without copying, and load, store, read, write and reset answer 1
// without touching anything.
#pragma once

#include <cstddef>

#include "rx/wintypes.h"
#include "settings/userlists.h"
#include "settings/userpaper.h"
#include "settings/runtime.h"

#pragma pack(push, 1)

// Built-in default of one user paper (20 bytes).
struct USERPAPERDEFAULT {
    LONG lWidth;
    LONG lLength;
    SHORT sUnit;
    SHORT sReserved1;
    LONG lNameId;
    SHORT sLongPaper;
    SHORT sReserved2;
};
static_assert(sizeof(USERPAPERDEFAULT) == 20);

struct FAXCOVERDATA {
    WCHAR szSubject[65];          // 0     id 71
    WCHAR szFixedform[41];        // 130   id 72
    WCHAR szReceiptCompany1[41];  // 212   id 73
    WCHAR szReceiptCompany2[41];  // 294   id 74
    WCHAR szReceiptName[41];      // 376   id 75
    WCHAR szReceiptFaxnum[41];    // 458   id 76
    WCHAR szSenderCompany1[41];   // 540   id 77
    WCHAR szSenderCompany2[41];   // 622   id 78
    WCHAR szSenderName[41];       // 704   id 79
    WCHAR szSenderTelnum[41];     // 786   id 81
    WCHAR szSenderFaxnum[41];     // 868   id 80
    WCHAR szSenderEmail[41];      // 950   id 82
    DWORD dwPagenum;              // 1032  id 83
    DWORD dwStyle;                // 1036  id 84
    DWORD dwFCSPaper;             // 1040  id 85
    WCHAR szFilename[260];        // 1044  id 86
    DWORD dwZoom;                 // 1564  id 87
    DWORD dwXPosition;            // 1568  id 88
    DWORD dwYPosition;            // 1572  id 89
    DWORD dwLineNum;              // 1576  id 91
    WCHAR szText[641];            // 1580  id 92
    WORD wReserved;               // 2862
};
static_assert(sizeof(FAXCOVERDATA) == 2864);
static_assert(offsetof(FAXCOVERDATA, dwPagenum) == 1032 && offsetof(FAXCOVERDATA, szFilename) == 1044);
static_assert(offsetof(FAXCOVERDATA, dwZoom) == 1564 && offsetof(FAXCOVERDATA, szText) == 1580);

#pragma pack(pop)

// Field kinds of the lookups.
#define FIELDKIND_U8 1
#define FIELDKIND_U16 2
#define FIELDKIND_I16 4
#define FIELDKIND_I32 8
#define FIELDKIND_U32 16
#define FIELDKIND_S32 32
#define FIELDKIND_BLOCK 64
#define FIELDKIND_TEXT 128

// Copies a field into a caller's buffer with kind conversion: 0 done, 234
// when the buffer is smaller than the field (byte blocks and texts copied
// up to the buffer size), -1 for bad arguments, -2 for an unsupported pair
// of kinds. A null buffer stores the field's size into *pcbBuffer and
// answers 0; otherwise *pcbBuffer is left as given.
LONG lReadFieldValue(const void* pField, DWORD cbField, void* pBuffer, DWORD* pcbBuffer, SHORT sFieldKind,
                     SHORT sBufferKind);
// Copies a source field into a destination field with kind conversion: 0
// done, -1 when both destination arguments are 0, the source is null or
// larger than the destination, -2 for an unsupported pair of kinds.
LONG lWriteFieldValue(void* pDest, DWORD cbDest, const void* pSource, DWORD cbSource, SHORT sSourceKind,
                      SHORT sDestKind);

// ---- user papers ---------------------------------------------------------------

const USERPAPERDEFAULT* pGetUserPaperDefaults();
BOOL bGetUserPaperField(WORD wId, SHORT sEntry, void** ppAddress, LONG* pcbSize, SHORT* psKind,
                        USERPAPERLIST* pList);
LONG lTransferUserPaperField(WORD wId, void* pBuffer, DWORD* pcbBuffer, SHORT sBufferKind, SHORT sEntry,
                             void** ppAddress, LONG* pcbSize, SHORT* psKind, USERPAPERLIST* pList);
// pAllocUserPaperList, vFreeUserPaperList and bLoadUserPapers are the run
// time's (settings/runtime.h).
void vCopyUserPaperList(USERPAPERLIST* pDest, const USERPAPERLIST* pSource);
// The rule of bCanSaveUserPapers on its two inputs: FALSE when the printer
// key name begins with two backslashes and the restricted-host flag is set.
BOOL bCanSaveUserPapersFor(LPCWSTR pPrinterKeyName, DWORD dwRestrictedHost);
BOOL bReadUserPaperList(USERPAPERLIST* pList, const REGENTRYLIST* pRows, HANDLE hPrinter);
BOOL bWriteUserPaperList(USERPAPERLIST* pList, const REGENTRYLIST* pRows, HANDLE hPrinter);
// Writes the entries whose stored value is absent or differs; an entry
// with a width or length of 0 or less is not written (the stored value is
// kept).
BOOL bStoreUserPapers(HANDLE hPrinter, USERPAPERLIST* pList);
// Fills one entry (1 to 10) with its built-in default, name included (the
// string library must be loaded for the name).
void vGetBuiltinUserPaper(INT iEntry, USERPAPER* pEntry);
// The user paper entry n (1 to 10) of a printer: the built-in default,
// replaced by the printer's stored entry when the printer's list can be
// read (bLoadUserPapers). TRUE when it was read. By the printer's name (it
// is opened for the read) or through a printer handle the caller holds.
BOOL bGetUserPaperEntryRecord(LPCWSTR pPrinterName, INT iEntry, USERPAPER* pEntry);
BOOL bGetPrinterUserPaper(HANDLE hPrinter, INT iEntry, USERPAPER* pEntry);

// ---- fax cover data --------------------------------------------------------------

BOOL bGetFaxCoverField(WORD wId, void** ppAddress, LONG* pcbSize, SHORT* psKind, FAXCOVERDATA* pData);
LONG lTransferFaxCoverField(WORD wId, void* pBuffer, DWORD* pcbBuffer, SHORT sBufferKind, void** ppAddress,
                            LONG* pcbSize, SHORT* psKind, FAXCOVERDATA* pData);
FAXCOVERDATA* pAllocFaxCoverData();
void vFreeFaxCoverData(FAXCOVERDATA** ppData);
void vCopyFaxCoverData(FAXCOVERDATA* pDest, const FAXCOVERDATA* pSource);
BOOL vSetFaxCoverDefaults(FAXCOVERDATA* pData);
BOOL bReadFaxCoverData(FAXCOVERDATA* pData, const REGENTRYLIST* pRows, LPCWSTR pPrinterKeyName);
BOOL bWriteFaxCoverData(FAXCOVERDATA* pData, const REGENTRYLIST* pRows, LPCWSTR pPrinterKeyName);
BOOL bResetFaxCoverData(const REGENTRYLIST* pRows, LPCWSTR pPrinterKeyName);
