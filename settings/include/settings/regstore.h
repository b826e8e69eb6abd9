// The per-user registry store of the user lists: one table-driven walk
// over the registry-entry rows reads or writes a list below the printer's
// per-user key; around it the per-list load, save and write-defaults
// operations and the load and save of all lists of a UI parameter block.
#pragma once

#include "rx/wintypes.h"
#include "settings/paramtables.h"
#include "settings/usertypes.h"

#define REGXFER_READ 1
#define REGXFER_WRITE 2
#define REGXFER_DEFAULTS 3

// Path of one registry-entry row: the rows of its levels, its depth and the
// current indices.
struct REGENTRYPATH {
    SHORT sLevel1;
    SHORT sLevel2;
    SHORT sRow;
    SHORT sDepth;
    SHORT j;
    SHORT k;
};

// Walks the rows (all types, or those of wFeatureId) and transfers the
// fields of the lists: direction 1 reads, 2 writes, 3 writes a default list.
// 1, or 0 for a null record, row list or rows pointer, and 0 for a read that
// could not take a value for lack of memory (the lists are then incomplete).
// Counts read from the registry are clamped to the capacity of their list,
// and only values of the field's registry type and size are taken.
BOOL TransferListsWithRegistry(USERLISTS* pLists, const REGENTRYLIST* pRows, WORD wFeatureId,
                               LPCWSTR pPrinterName, WORD wDirection);
BOOL bFindRegEntryPath(WORD wRowId, REGENTRYPATH* pPath, USERLISTS* pLists, const REGENTRYLIST* pRows);
// Last index of the row's counted range (first - 1 when empty); 0 when the
// row or its count cannot be found.
LONG lGetRegListCount(WORD wRowId, WORD wCountRowId, REGENTRYPATH* pPath, USERLISTS* pLists,
                      const REGENTRYLIST* pRows);
BOOL bTransferRegValue(WORD wRowId, LPCWSTR pKeyPath, LPCWSTR pValueName, REGENTRYPATH* pPath, USERLISTS* pLists,
                       const REGENTRYLIST* pRows, WORD wDirection);
BOOL bTransferRegField(LPCWSTR pKeyPath, LPCWSTR pValueName, void* pField, WORD wKind, DWORD cbField,
                       WORD wDirection);

// The field of a list type at the given indices (entry/file/pair index,
// page/message index), by FeatureId; 0 for an unknown feature or field.
BOOL bGetListField(WORD wFeatureId, WORD wId, SHORT sIndex1, SHORT sIndex2, USERLISTS* pLists, void** ppAddress,
                   DWORD* pcbSize, WORD* pwKind);
LONG lReadListField(WORD wFeatureId, WORD wId, SHORT sIndex1, SHORT sIndex2, USERLISTS* pLists, void* pBuffer,
                    DWORD* pcbBuffer, WORD wBufferKind);
// Capacity of the list that a count field bounds (30, 100, 51, 500), 0 for
// a field that is no count.
LONG lListCountCapacity(WORD wRegEntryId);
// Clamps a count field of the lists to 0 .. its capacity.
void vClampListCount(USERLISTS* pLists, WORD wRegEntryId, SHORT sIndex1);

// ---- per list ------------------------------------------------------------------------
// 1 at once when the feature is off; 0 when the printer name, the list or
// the rows pointer is null, or when a load could not read a value for lack
// of memory; else 1.

BOOL bLoadInterSheetList(INTERSHEETLIST* pList, const REGENTRYLIST* pRows, LPCWSTR pPrinterName);
BOOL bSaveInterSheetList(INTERSHEETLIST* pList, const REGENTRYLIST* pRows, LPCWSTR pPrinterName);
BOOL bWriteDefaultInterSheetList(const REGENTRYLIST* pRows, LPCWSTR pPrinterName);
BOOL bLoadFormList(FORMLIST* pList, const REGENTRYLIST* pRows, LPCWSTR pPrinterName);
BOOL bSaveFormList(FORMLIST* pList, const REGENTRYLIST* pRows, LPCWSTR pPrinterName);
BOOL bWriteDefaultFormList(const REGENTRYLIST* pRows, LPCWSTR pPrinterName);
BOOL bLoadWatermarkList(WATERMARKLIST* pList, const REGENTRYLIST* pRows, LPCWSTR pPrinterName);
// The same, noting what is wrong with the list as stored: pFault (may be
// null) gets the first value found out of range or missing; a list not
// stored whole (values its count names are missing: a save cut short,
// entries lost; REGLIST_FAULT_MISSING) is read as far as it is whole, its
// count held to the entries read whole. FALSE as bLoadWatermarkList (the
// list could not be read: no memory).
BOOL bLoadWatermarkListChecked(WATERMARKLIST* pList, const REGENTRYLIST* pRows, LPCWSTR pPrinterName,
                               REGLISTFAULT* pFault);
BOOL bSaveWatermarkList(WATERMARKLIST* pList, const REGENTRYLIST* pRows, LPCWSTR pPrinterName);
BOOL bWriteDefaultWatermarkList(const REGENTRYLIST* pRows, LPCWSTR pPrinterName);
BOOL bLoadFontSubstList(FONTSUBSTLIST* pList, const REGENTRYLIST* pRows, LPCWSTR pPrinterName);
BOOL bSaveFontSubstList(FONTSUBSTLIST* pList, const REGENTRYLIST* pRows, LPCWSTR pPrinterName);
BOOL bWriteDefaultFontSubstList(const REGENTRYLIST* pRows, LPCWSTR pPrinterName);

// ---- all lists --------------------------------------------------------------------------

// The five lists in the order InterSheet, Form, WaterMark, FontSubTbl, fax
// cover data; loading ends with the user papers from printer data. 0 for a
// null record or table, else 1.
BOOL bLoadAllUserLists(USERLISTS* pLists, REGENTRYTABLE* pTable, LPCWSTR pPrinterName, HANDLE hPrinter);
// The same, noting the lists whose stored values are out of range: a count
// outside 0 .. the list's capacity, a value of another registry type, a
// record of another size or a text longer than its field, a value or key
// that the list's count names and that is missing. *pdwFaults gets bit
// 1 << REGLIST_* of each such list and pFaults[REGLIST_*] (may be null) its
// first fault; the lists are read as far as they can be, counts held to
// their lists.
BOOL bLoadAllUserListsChecked(USERLISTS* pLists, REGENTRYTABLE* pTable, LPCWSTR pPrinterName, HANDLE hPrinter,
                              DWORD* pdwFaults, REGLISTFAULT* pFaults);
BOOL bSaveAllUserLists(USERLISTS* pLists, REGENTRYTABLE* pTable, LPCWSTR pPrinterName);
// The same for a block's lists (saving also writes the user papers when
// bCanSaveUserPapers allows it). 0 without a block or lists. Loading notes
// the lists found out of range in the block (dwStoredListFaults and
// aStoredListFault); saving leaves the stored values of those lists as they
// are (dwStoredListsKept), but a list found not stored whole (values its
// count names missing: a save that was cut short) is stored whole again.
BOOL bLoadUserLists(UIPARAMBLOCK* pBlock);
BOOL bSaveUserLists(UIPARAMBLOCK* pBlock);
// The entries of the per-page list the block fitted to the printer's units
// (cPages of them, pPages as the block holds them now) as a save stores
// them: each entry still at its place (the same pages) gets back what the
// person kept of it, whole (but its state, as the block checked it) when
// the person left it as fitted, else each of
// its tray, print type, staple, staple stop and punch the person left as
// fitted. Nothing when the fitting changed nothing.
void vPutBackKeptPages(const UIPARAMBLOCK* pBlock, PAGERECORD* pPages, SHORT cPages);
// The lists (bit 1 << REGLIST_*) whose stored values saving leaves as they
// are: those found out of range, but not those found only incomplete, nor
// those the person chose to store anew (dwStoredListsReplaced).
DWORD dwStoredListsKept(const UIPARAMBLOCK* pBlock);
// Apply step of the document sheet: delete obsolete list keys (but those of
// lists left as they are), then save; one registry transaction, so that
// each list is stored whole or stays as it was. TRUE when stored.
BOOL bSaveUserListsOnApply(UIPARAMBLOCK* pBlock);

// Writes the default InterSheet, Form, WaterMark and FontSubTbl lists and
// resets the fax cover data, with the string library loaded around it. A
// table without rows gets rows built for the call. 0 for a null table or
// printer name, else 1.
BOOL bWriteDefaultUserLists(const REGENTRYTABLE* pTable, LPCWSTR pPrinterName);
