// Reading and writing one value of a UI parameter block by parameter id,
// with conversion between the stored width and the caller's; the two
// blocks of default values a recall falls back on; and the check of a
// recalled block against the option database.
#pragma once

#include <functional>

#include "rx/wintypes.h"
#include "settings/paramtables.h"
#include "settings/usertypes.h"

#define PSLOT_CURRENT 1
#define PSLOT_DEFAULT 2

#define FIELDXFER_READ 1
#define FIELDXFER_WRITE 2

// Result of the default lookups.
struct DEFAULTENTRY {
    void* pEntry;     // null when there is none
    DWORD dwExists;
};

// The converter: direction 1 reads the field into the buffer, 2 writes the
// buffer into the field. 0 done, 234 (read) buffer smaller than the field,
// -1 bad arguments or (write) a value larger than the field, -2 an
// unsupported kind or pair of kinds.
LONG lConvertFieldValue(void* pField, DWORD cbField, void* pBuffer, DWORD* pcbBuffer, WORD wSourceKind,
                        WORD wTargetKind, WORD wDirection);

// Runs the row's accessor for the block (bind clear) and reports the
// parameter's place in the block. 0 without a block or accessor.
BOOL bRunParamAccessor(WORD wParamId, WORD wRowIndex, UIPARAMBLOCK* pBlock, void** ppField, DWORD* pcbField,
                       WORD* pwKind);
// The row index of a parameter id in the block's table, -1 when absent.
SHORT sFindParamRow(const UIPARAMBLOCK* pBlock, WORD wParamId);
// The field a setting-file or default walk uses for a row: the current
// (slot 1) or default (slot 2) value of an option parameter (2 bytes, kind
// 4), else the place the accessor reports. 0 when there is none.
BOOL bGetParamField(UIPARAMBLOCK* pBlock, SHORT sRow, WORD wSlot, void** ppField, DWORD* pcbField, WORD* pwKind);

LONG lGetParamValue(WORD wParamId, void* pBuffer, DWORD* pcbBuffer, WORD wBufferKind, void** ppField,
                    DWORD* pcbField, WORD* pwKind, UIPARAMBLOCK* pBlock, WORD wSlot);
LONG lSetParamValue(WORD wParamId, const void* pBuffer, DWORD cbBuffer, WORD wBufferKind, UIPARAMBLOCK* pBlock,
                    WORD wSlot);

// Default value block: a 16-bit default per option parameter and the
// region default text of every PARAMDEFAULTLINK parameter; null on failure.
void* pCreateDefaultValueBlock(OPTIONDB* pdb, UIPARAMBLOCK* pBlock);
DWORD cbLayoutDefaultValueBlock(UIPARAMBLOCK* pBlock);
BOOL bFillDefaultValueBlock(OPTIONDB* pdb, UIPARAMBLOCK* pBlock, BYTE* pDefaults);
BOOL bCheckDefaultValueBlock(UIPARAMBLOCK* pBlock, const BYTE* pDefaults);
BOOL bGetParamDefaultEntry(UIPARAMENTRY* pRows, WORD wRowIndex, DEFAULTENTRY* pOut, void* pDefaults);

// List default block: the default of every linked user-list field.
void* pCreateListDefaultBlock(OPTIONDB* pdb, USERLISTS* pLists, REGENTRYTABLE* pTable);
DWORD cbLayoutListDefaultBlock(USERLISTS* pLists, REGENTRYTABLE* pTable);
BOOL bFillListDefaultBlock(OPTIONDB* pdb, USERLISTS* pLists, REGENTRYTABLE* pTable, BYTE* pDefaults);
BOOL bGetListDefaultEntry(REGENTRY* pRows, WORD wRowIndex, DEFAULTENTRY* pOut, void* pDefaults);

// Frees a movable global block and clears the pointer; nothing for null.
void vFreeAndNull(void** pp);

// Puts back the default of every recalled value the option database does
// not allow (recall group 0: all). 1, or 0 without a block, its tables or
// an option database.
BOOL bValidateRecalledValues(UIPARAMBLOCK* pBlock, WORD wRecallGroup);
// The same, telling each value it puts back: the settings row, the value
// found and the one put in its place.
using RECALLEDVALUEFIX = std::function<void(SHORT sRow, LONG lWas, LONG lNow)>;
BOOL bValidateRecalledValues(UIPARAMBLOCK* pBlock, WORD wRecallGroup, const RECALLEDVALUEFIX& fix);
