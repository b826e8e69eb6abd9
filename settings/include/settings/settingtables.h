// The constant tables that tell the table-driven walks where each setting
// and each user-list field is stored outside the DEVMODE: the settings-item
// table (setting-file sections and keys), the six registry-entry tables of
// the user lists (per-user keys and values) and the link tables that name
// the option-database text feature holding the default of a list field or
// a parameter. All are terminated arrays, searched linearly.
#pragma once

#include <cstddef>

#include "rx/wintypes.h"

#define SETFILEITEM_ROWS 436
#define SETFILE_NAME_CCH 50
#define REGENTRY_NAME_CCH 64

// Registry-entry row types.
#define REGENTRY_TYPE_KEY 0x20
#define REGENTRY_TYPE_VALUE 0x13
#define REGENTRY_TYPE_MASK 0x30

#pragma pack(push, 1)
// One settings item (212 bytes).
struct SETFILEITEM {
    WORD wId;                            // 0 ends the table
    WCHAR szSection[SETFILE_NAME_CCH];   // non-empty: the row opens this section
    WCHAR szKey[SETFILE_NAME_CCH];       // non-empty: a key of the section opened last
    SHORT sFirst;                        // range of a "%d" in the name
    SHORT sLast;
    SHORT sCountId;                      // item whose value gives the last index used
    SHORT sGroup;                        // feature group 1 to 8
    SHORT sRecall;                       // recall group 0 to 8
};
// One registry-entry row of a user list (396 bytes).
struct REGENTRYDEF {
    WORD wId;                                // 0 ends a table
    WORD wType;                              // REGENTRY_TYPE_KEY or _VALUE
    WCHAR szLevel1[REGENTRY_NAME_CCH];
    WCHAR szLevel2[REGENTRY_NAME_CCH];
    WCHAR szLevel3[REGENTRY_NAME_CCH];
    SHORT sFirst;
    SHORT sLast;
    SHORT sCountId;                          // row whose value gives the last index used
    WORD wFeatureId;                         // list type
};
// (registry-entry id or parameter id, option-database text feature).
struct FIELDDEFAULTLINK {
    WORD wId;
    WORD wFeatureId;
};
#pragma pack(pop)
static_assert(sizeof(SETFILEITEM) == 212);
static_assert(offsetof(SETFILEITEM, szKey) == 102 && offsetof(SETFILEITEM, sFirst) == 202);
static_assert(sizeof(REGENTRYDEF) == 396);
static_assert(offsetof(REGENTRYDEF, szLevel2) == 132 && offsetof(REGENTRYDEF, sFirst) == 388);
static_assert(sizeof(FIELDDEFAULTLINK) == 4);

using REGPARAMLINK = FIELDDEFAULTLINK;
using PARAMDEFAULTLINK = FIELDDEFAULTLINK;

// The settings items (436 rows and the all-zero row).
extern const SETFILEITEM g_SetFileItems[];
// The six registry-entry tables, each ended by an all-zero row.
extern const REGENTRYDEF g_InterSheetRegEntries[];  // 4097, 41 rows
extern const REGENTRYDEF g_FormRegEntries[];        // 4098, 10 rows
extern const REGENTRYDEF g_WatermarkRegEntries[];   // 4099, 12 rows
extern const REGENTRYDEF g_FontSubstRegEntries[];   // 4100, 7 rows
extern const REGENTRYDEF g_FaxCoverRegEntries[];    // 4101, 23 rows
extern const REGENTRYDEF g_UserPaperRegEntries[];   // 8198, 6 rows
// Defaults of the user-list fields (84 pairs) and of the parameters
// without an option list (34 pairs), each ended by a zero pair.
extern const REGPARAMLINK g_RegParamLinks[];
extern const PARAMDEFAULTLINK g_ParamDefaultLinks[];

// The text feature of an id in a link table, 0 when it has none.
WORD wFindDefaultLink(const FIELDDEFAULTLINK* pTable, WORD wId);
