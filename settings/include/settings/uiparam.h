// The parameter table: every setting that the property pages show, the
// setting files store and the DEVMODE carries is one parameter with an id, a
// FeatureId in the option database, a value class, its ids in the
// registry-entry and settings-item tables and an accessor. The accessor is
// the only place that knows where the parameter lives in the DEVMODE and in
// the UI parameter block; every table-driven walk calls it through a
// PARAMCONTEXT.
#pragma once

#include <cstddef>

#include "rx/wintypes.h"
#include "settings/devmode.h"
#include "settings/pagelist.h"

struct UIPARAMBLOCK;

// ---- value classes ------------------------------------------------------------
#define PCLASS_OPTIONS 0x1u         // OPTIONLIST with named options
#define PCLASS_VALUES 0x2u          // VALUELIST (options without names)
#define PCLASS_CHECK 0x4u           // SCALARITEM
#define PCLASS_RANGE 0x8u           // RANGEITEM
#define PCLASS_TEXT 0x40u           // text of the DEVMODE field's size
#define PCLASS_RAW 0x100u           // raw value of 1, 2 or 4 bytes
#define PCLASS_TEXT2 0x200u         // text
#define PCLASS_PAGELIST 0x1000000u  // the 488-byte PAGELIST
#define PCLASS_LISTFIELD 0x2000000u // a user-list field (or list data)

#define PARAM_NO_FEATURE 0xFFFFu
#define UIPARAM_ROWS 461      // rows before the terminator
#define UIPARAM_ACCESSORS 373

// Field kinds (settings/feature_data.h defines the same FIELDKIND_* values).
#define PKIND_U8 1
#define PKIND_U16 2
#define PKIND_I16 4
#define PKIND_I32 8
#define PKIND_U32 16
#define PKIND_S32 32
#define PKIND_BLOCK 64
#define PKIND_TEXT 128

// ---- value records of the block -------------------------------------------------
#pragma pack(push, 1)
// One named option (value class 1), 134 bytes.
struct OPTIONRECORD {
    SHORT sValue;
    SHORT sIndex;       // its own position
    WCHAR szName[64];
    SHORT sState;       // 1 allowed, 4 disallowed (written by the constraint engine)
};
// One option without a name (value class 2), 4 bytes.
struct VALUERECORD {
    SHORT sValue;
    SHORT sState;
};
// Head of an option list (12 bytes); sCount OPTIONRECORDs follow.
struct OPTIONLIST {
    SHORT sCurrent;
    SHORT sCurrentIndex;
    SHORT sApplied;
    SHORT sDefault;
    SHORT sEnabled;
    SHORT sCount;
};
// Head of a value list (12 bytes); sCount VALUERECORDs follow.
struct VALUELIST {
    SHORT sCurrent;
    SHORT sCurrentIndex;
    SHORT sApplied;
    SHORT sDefault;
    SHORT sEnabled;
    SHORT sCount;
};
struct SCALARITEM {
    SHORT sCurrent;
    SHORT sApplied;
    SHORT sDefault;
    SHORT sEnabled;
};
struct RANGEITEM {
    SHORT sCurrent;
    SHORT sApplied;
    SHORT sDefault;
    SHORT sEnabled;
    SHORT sMin;
    SHORT sMax;
};
#pragma pack(pop)
static_assert(sizeof(OPTIONRECORD) == 134);
static_assert(sizeof(VALUERECORD) == 4);
static_assert(sizeof(OPTIONLIST) == 12 && sizeof(VALUELIST) == 12);
static_assert(sizeof(SCALARITEM) == 8 && sizeof(RANGEITEM) == 12);
static_assert(offsetof(OPTIONLIST, sDefault) == 6 && offsetof(SCALARITEM, sDefault) == 4);

inline OPTIONRECORD* pOptionRecords(OPTIONLIST* p)
{
    return reinterpret_cast<OPTIONRECORD*>(reinterpret_cast<BYTE*>(p) + sizeof(OPTIONLIST));
}
inline VALUERECORD* pValueRecords(VALUELIST* p)
{
    return reinterpret_cast<VALUERECORD*>(reinterpret_cast<BYTE*>(p) + sizeof(VALUELIST));
}
// Bytes of a list of n options of value class 1 or 2 (0 for other classes).
inline DWORD cbOptionList(DWORD dwClass, LONG n)
{
    if (n < 0)
        n = 0;
    if (dwClass == PCLASS_OPTIONS)
        return 12u + 134u * static_cast<DWORD>(n);
    if (dwClass == PCLASS_VALUES)
        return 12u + 4u * static_cast<DWORD>(n);
    return 0;
}

// ---- accessors -------------------------------------------------------------------

// The argument of every accessor. Each out pointer may be null.
struct PARAMCONTEXT {
    WORD wParamId;
    WORD wIndex;              // position of the row in the run-time table
    UIPARAMBLOCK* pBlock;     // null: nothing about the block is reported
    DRVDEVMODE* pdm;          // null: nothing about the DEVMODE is reported
    DRVDEVMODE* pdm2;         // the same DEVMODE
    SHORT* psValue;           // the DEVMODE value (classes 1, 2, 4, 8)
    void** ppField;           // address of the DEVMODE field (copied classes)
    LONG* pcbField;
    SHORT* psFieldKind;
    void** ppPlace;           // the parameter's place in the block
    LONG* pcbPlace;
    SHORT* psPlaceKind;
    DWORD dwBind;             // non-zero: bind the block's pointer member first
};

// 1, or 0 for a null context.
typedef BOOL (*PFNPARAMACCESSOR)(PARAMCONTEXT* pContext);

// One row of the parameter table. The accessor is a function pointer of
// the process (the table never leaves it).
struct UIPARAM {
    WORD wParamId;     // 0 ends the table
    WORD wFeatureId;   // PARAM_NO_FEATURE: no option list
    WORD wRegEntryId;  // registry-entry row of a user-list field, 0 = none
    WORD wSetFileId;   // settings item, 0 = none
    DWORD dwClass;
    DWORD dwFlags;     // 0 in every row
    PFNPARAMACCESSOR pfnAccessor;  // null for the user-list field rows
};

// The table (UIPARAM_ROWS rows and the terminator).
extern const UIPARAM g_UiParams[];
// Rows before the first row of id 0.
INT cCountUiParams();
// The row of a parameter id, or null.
const UIPARAM* pFindUiParam(WORD wParamId);

// The DEVMODE field an accessor reads for a parameter (offset 0: none) and
// whether the accessor computes the value rather than reading the field
// plainly. FALSE for a parameter without an accessor.
BOOL bGetParamDevmodeField(WORD wParamId, WORD* pwOffset, WORD* pcbField, SHORT* psKind, BOOL* pbComputed);

// 1 for the parameters that hold list data rather than a setting (100, 138,
// 184, 185, 186, 204 to 209, 214, 215, 216, 233); 0 otherwise or for null.
BOOL bIsListParam(const WORD* pwParamId);
