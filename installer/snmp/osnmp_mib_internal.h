// The compiled agent MIB as the walker sees it: the constant entry array
// that mibgen writes from mib/agent_mib.txt, and the row records of tables.
#pragma once

#include "rx/wintypes.h"

// Entry kinds (low 3 bits of `kind`).
#define OSNMP_MIB_SCALAR 0
#define OSNMP_MIB_NODE 1
#define OSNMP_MIB_COUNTED 2
#define OSNMP_MIB_TABLE 3
#define OSNMP_MIB_ENTRY 4
#define OSNMP_MIB_COLUMN 5
#define OSNMP_MIB_INDEX 6

#define OSNMP_MIB_NO_POSITION 31
#define OSNMP_MIB_TABLES 61

// One entry of the compiled MIB. The identifiers are not stored: they follow
// from the order (see OSnmpMibIdentifiers).
//   depthPos: bits 0-4 the identifier's length; bits 5-9 the sub-identifier
//             the entry sets (node) or advances (others), 31 for none; for an
//             index component the index type (1 to 4).
//   value:    node: its sub-identifier; scalar, column: size in octets (0 a
//             column of variable size); table: its number; entry: non-zero
//             when every column has a fixed size; index component: count.
//   storage:  scalar: its octets (an OCTET STRING: 16-bit length, then the
//             octets); counted scalar: a BYTE* variable holding the counted
//             value; table: an OSNMPMIBROW* variable holding the row list.
struct OSNMPMIBENTRY {
    DWORD kind;
    DWORD access;
    DWORD depthPos;
    USHORT value;
    void* storage;
    DWORD syntax;
};

// One row of a table: its data are the encoded key, then every column in
// column order (fixed: its size, an OCTET STRING 2 more for its length;
// variable: a 16-bit length and the octets).
struct OSNMPMIBROW {
    OSNMPMIBROW* next;
    USHORT size;
    BYTE data[];
};

extern const OSNMPMIBENTRY g_osnmpMibEntries[];
extern const int g_osnmpMibEntryCount;
// Entry indexes of the objects named in the readable table.
extern const int g_osnmpMibSysDescr, g_osnmpMibSysObjectID, g_osnmpMibSysUpTime, g_osnmpMibSysContact,
    g_osnmpMibSysName, g_osnmpMibSysLocation, g_osnmpMibSysServices, g_osnmpMibPrivateState;
// The entry of table n (0 to 60), or -1.
extern const int g_osnmpMibTableEntry[OSNMP_MIB_TABLES];
