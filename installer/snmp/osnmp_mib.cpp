// The agent side's local MIB: the walker over the compiled entry array
// (osnmp_mib_table.cpp, written by mibgen), the rows of the tables, the
// reading and writing of values, and the resolution of a request's bindings.
//
// Identifiers are not stored in the entries: they are rebuilt once from the
// order (every entry sets or advances one sub-identifier). Rows are kept in
// ascending key order; every row is sized from its table's columns. The
// walker remembers the last instance it stood on, so a GetNext walk that
// asks for that instance moves on by one row instead of searching again.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "osnmp.h"
#include "osnmp_mib_internal.h"

namespace {

// These four values are the SNMPv1 error-status codes. OSnmpResolveVarbinds and OSnmpMibApplySet
// return them as they are, with 0 for success.
constexpr int kNoSuchName = 2;
constexpr int kBadValue = 3;
constexpr int kReadOnly = 4;
constexpr int kGenErr = 5;
constexpr int kMaxIndex = OSNMP_MAX_RECV_SUBIDS;
constexpr int kResolveExtra = 1000;

// The kind takes the low three bits. In depthPos the low five bits are the depth and the next five
// the position, so 291 (9 * 32 + 3) means depth 3, position 9.
int Kind(const OSNMPMIBENTRY& e) { return static_cast<int>(e.kind & 7); }
int Depth(const OSNMPMIBENTRY& e) { return static_cast<int>(e.depthPos & 31); }
// For an index component these bits hold no position but the encoding type, 1 to 4, that EncodeKey
// and DecodeKey switch on.
int Position(const OSNMPMIBENTRY& e) { return static_cast<int>((e.depthPos >> 5) & 31); }

// A table's layout: its entry, index components and columns.
struct TableInfo {
    int table = -1;                 // entry index of the table
    int entry = -1;                 // entry index of the table entry
    std::vector<int> components;    // entry indexes of the index components
    std::vector<int> columns;       // entry indexes of the columns
    bool fixed = true;
};

// One walker is shared by the whole module. Get, GetNext and Next leave it on the instance they
// found, and OSnmpMibRead and the resolver take the entry, row and name from there, so no other
// search may come between.
struct Walker {
    int entry = 0;
    SNMPOID instance{};
    OSNMPMIBROW* row = nullptr;
    int column = 0;  // position among the table's columns
    SNMPOID index{};
    // Large enough for the longest index: a 32-bit component takes four octets per sub-identifier
    // and the other encodings take fewer, and an index has at most kMaxIndex sub-identifiers.
    BYTE key[4 * kMaxIndex + 4]{};
    int keyLength = 0;
    // Set where an index or key is refused, and cleared at the start of MibWalker and WriteTarget,
    // so it tells why the latest lookup failed.
    int lastError = 0;
    // While false, `row` and `instance` must not be used; the row may already have been freed.
    bool valid = false;  // `instance` names where the walker stands
};

// Being non-empty also marks the tables below as built.
std::vector<SNMPOID> g_ids;         // identifier of every entry
std::vector<int> g_tableOf;         // table number of every column, or -1
std::vector<int> g_columnPos;       // position of a column among its table's
// Indexed by the table number that the table's own entry carries in its value, not by entry index.
TableInfo g_tables[OSNMP_MIB_TABLES];
Walker g_walker;
// Zero point of sysUpTime; OSnmpMibStart moves it.
std::chrono::steady_clock::time_point g_started = std::chrono::steady_clock::now();

// Runs once; later calls return at the first test. `cur` holds the running sub-identifiers. A node
// of depth 8, position 7 and value 5 sets cur[7] to 5 and leaves cur[8] at 1. A depth 9 entry
// without a position then ends in 5.1, and the next one at position 8 ends in 5.2.
void Build() {
    if (!g_ids.empty()) return;
    const int n = g_osnmpMibEntryCount;
    g_ids.resize(static_cast<size_t>(n));
    g_tableOf.assign(static_cast<size_t>(n), -1);
    g_columnPos.assign(static_cast<size_t>(n), -1);
    DWORD cur[OSNMP_MAX_SUBIDS];
    for (DWORD& c : cur) c = 1;
    int curLen = 0;
    int table = -1;
    for (int i = 0; i < n; ++i) {
        const OSNMPMIBENTRY& e = g_osnmpMibEntries[i];
        const int d = Depth(e);
        const int pos = Position(e);
        // Coming back to a shallower depth restarts the deeper sub-identifiers at 1, so the next
        // descent counts from the beginning again.
        if (d < curLen)
            for (int k = d; k < OSNMP_MAX_SUBIDS; ++k) cur[k] = 1;
        curLen = d;
        switch (Kind(e)) {
        case OSNMP_MIB_NODE:
            // A node starts a new branch, so whatever was counted at or below its position is
            // forgotten before its own number is set.
            for (int k = pos; k < OSNMP_MAX_SUBIDS; ++k) cur[k] = 1;
            cur[pos] = e.value;
            break;
        // An index component takes no number of its own; its position bits are an encoding type
        // and must not advance `cur`.
        case OSNMP_MIB_INDEX:
            break;
        default:
            // An entry without a position keeps the current numbers, which is how the first child
            // gets the 1 left by the reset.
            if (pos != OSNMP_MIB_NO_POSITION) cur[pos] += 1;
            break;
        }
        SNMPOID& id = g_ids[static_cast<size_t>(i)];
        std::memset(&id, 0, sizeof(id));
        id.count = static_cast<USHORT>(d);
        for (int k = 0; k < d; ++k) id.ids[k] = cur[k];

        switch (Kind(e)) {
        case OSNMP_MIB_TABLE:
            // The entry, index components and columns that follow belong to this table until a
            // node or scalar closes it, so the order of the compiled array matters.
            table = e.value;
            g_tables[table].table = i;
            break;
        case OSNMP_MIB_ENTRY:
            if (table >= 0) {
                g_tables[table].entry = i;
                g_tables[table].fixed = e.value != 0;
            }
            break;
        case OSNMP_MIB_INDEX:
            if (table >= 0) g_tables[table].components.push_back(i);
            break;
        case OSNMP_MIB_COLUMN:
            if (table >= 0) {
                g_tableOf[static_cast<size_t>(i)] = table;
                // The position is the count before the push, so the first column gets 0.
                // ColumnOffset relies on this order to find a value in a row.
                g_columnPos[static_cast<size_t>(i)] = static_cast<int>(g_tables[table].columns.size());
                g_tables[table].columns.push_back(i);
            }
            break;
        case OSNMP_MIB_NODE:
            // A node that numbers a skipped column stays inside the table.
            if (table >= 0 && g_tables[table].entry >= 0 && d > Depth(g_osnmpMibEntries[g_tables[table].entry]))
                break;
            // A node no deeper than the table entry lies outside the table and closes it, so later
            // columns cannot be added to it by mistake.
            table = -1;
            break;
        default:
            table = -1;
            break;
        }
    }
}

// Returns a reference to the list head kept in the table entry's storage, so callers can insert at
// or remove from the front by assigning to it. Needs Build to have run and the table to exist.
OSNMPMIBROW*& Rows(int table) {
    return *static_cast<OSNMPMIBROW**>(g_osnmpMibEntries[g_tables[table].table].storage);
}

// Plain lexicographic order of identifiers (a prefix comes first).
int Lex(const SNMPOID& a, const SNMPOID& b) {
    const int n = a.count < b.count ? a.count : b.count;
    for (int i = 0; i < n; ++i)
        if (a.ids[i] != b.ids[i]) return a.ids[i] < b.ids[i] ? -1 : 1;
    return a.count == b.count ? 0 : (a.count < b.count ? -1 : 1);
}

// Equal names count as a prefix too. Callers that need an index after the column also compare the
// counts.
bool HasPrefix(const SNMPOID& name, const SNMPOID& prefix) {
    if (name.count < prefix.count) return false;
    for (int i = 0; i < prefix.count; ++i)
        if (name.ids[i] != prefix.ids[i]) return false;
    return true;
}

// Stored numbers are little-endian whatever the host, and are written octet by octet, so they need
// no alignment. 258 becomes 02 01.
void Put16(BYTE* p, unsigned v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}
unsigned Get16(const BYTE* p) { return p[0] | (p[1] << 8u); }
void Put32(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}
DWORD Get32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}

// Encodes an index into a key by the table's components. The key length, or
// -1 with the last error set.
int EncodeKey(int table, const DWORD* index, int count, BYTE* key) {
    // `used` counts the sub-identifiers consumed and `length` the octets written; the two advance
    // at different rates.
    int used = 0, length = 0;
    for (int c : g_tables[table].components) {
        const OSNMPMIBENTRY& e = g_osnmpMibEntries[c];
        const int type = Position(e);
        const int n = e.value;
        // Types 1 and 2 take a fixed number of sub-identifiers, stored as 32-bit numbers or single
        // octets. Types 3 and 4 start with a count, followed by octets or 16-bit numbers. With
        // type 3 the index 2.65.66 becomes 02 00 41 42.
        switch (type) {
        case 1:
        case 2:
            // The comma expression stores the error first and then returns -1; the other refusals
            // here work the same way.
            if (used + n > count) return g_walker.lastError = OSNMP_MIBERR_KEY_SHORT, -1;
            for (int k = 0; k < n; ++k, ++used) {
                if (type == 1) {
                    Put32(key + length, index[used]);
                    length += 4;
                } else {
                    // A sub-identifier that does not fit its octet is refused, because cutting it
                    // would make two different indexes share one key.
                    if (index[used] > 0xFF) return g_walker.lastError = OSNMP_MIBERR_KEY_LONG, -1;
                    key[length++] = static_cast<BYTE>(index[used]);
                }
            }
            break;
        case 3:
        case 4: {
            if (used >= count) return g_walker.lastError = OSNMP_MIBERR_KEY_SHORT, -1;
            const DWORD l = index[used++];
            // The announced count may not exceed the sub-identifiers left. This bounds the loop
            // below, and with it the octets written to `key`.
            if (l > static_cast<DWORD>(count - used)) return g_walker.lastError = OSNMP_MIBERR_KEY_SHORT, -1;
            Put16(key + length, l);
            length += 2;
            for (DWORD k = 0; k < l; ++k, ++used) {
                if (type == 3) {
                    if (index[used] > 0xFF) return g_walker.lastError = OSNMP_MIBERR_KEY_LONG, -1;
                    key[length++] = static_cast<BYTE>(index[used]);
                } else {
                    if (index[used] > 0xFFFF) return g_walker.lastError = OSNMP_MIBERR_KEY_LONG, -1;
                    Put16(key + length, index[used]);
                    length += 2;
                }
            }
            break;
        }
        default:
            return g_walker.lastError = OSNMP_MIBERR_KEY_TYPE, -1;
        }
    }
    // Sub-identifiers left over after the last component make the index invalid: a key must use up
    // the whole index.
    if (used < count) return g_walker.lastError = OSNMP_MIBERR_KEY_LONG, -1;
    return length;
}

// Decodes a row's key into its index; the key length, or -1.
int DecodeKey(int table, const OSNMPMIBROW* row, SNMPOID* index) {
    // The reverse of EncodeKey. Each read is checked against the row's size before it is made. On
    // failure `index` holds only the part decoded so far.
    index->count = 0;
    int length = 0;
    // Refuses to go past kMaxIndex sub-identifiers. DecodeKey then returns -1 without setting a
    // last error.
    auto add = [&](DWORD v) {
        if (index->count >= kMaxIndex) return false;
        index->ids[index->count++] = v;
        return true;
    };
    for (int c : g_tables[table].components) {
        const OSNMPMIBENTRY& e = g_osnmpMibEntries[c];
        const int type = Position(e);
        const int n = e.value;
        if (type == 1 || type == 2) {
            const int need = n * (type == 1 ? 4 : 1);
            if (length + need > row->size) return g_walker.lastError = OSNMP_MIBERR_ROW_LONGER, -1;
            for (int k = 0; k < n; ++k) {
                if (!add(type == 1 ? Get32(row->data + length) : row->data[length])) return -1;
                length += type == 1 ? 4 : 1;
            }
        } else if (type == 3 || type == 4) {
            if (length + 2 > row->size) return g_walker.lastError = OSNMP_MIBERR_ROW_LONGER, -1;
            const unsigned l = Get16(row->data + length);
            length += 2;
            // The count is itself a sub-identifier of the index, so the octets 02 00 41 42 give
            // back 2.65.66.
            if (!add(l)) return -1;
            const int need = static_cast<int>(l) * (type == 3 ? 1 : 2);
            if (length + need > row->size) return g_walker.lastError = OSNMP_MIBERR_ROW_LONGER, -1;
            for (unsigned k = 0; k < l; ++k) {
                if (!add(type == 3 ? row->data[length] : Get16(row->data + length))) return -1;
                length += type == 3 ? 1 : 2;
            }
        } else {
            return g_walker.lastError = OSNMP_MIBERR_ROW_TYPE, -1;
        }
    }
    return length;
}

// The octets a fixed column or scalar occupies (an OCTET STRING keeps its
// 16-bit length before its octets).
int SlotSize(const OSNMPMIBENTRY& e) { return e.value + (e.syntax == 4 ? 2 : 0); }
// Octets per element of a variable value.
int ElementSize(const OSNMPMIBENTRY& e) { return e.syntax == 6 ? 4 : 1; }

// Offset of column `pos` in a row, given the key length.
int ColumnOffset(int table, const OSNMPMIBROW* row, int keyLength, int pos) {
    // Variable columns shift everything after them, so the offset is summed over the columns
    // before `pos`. With a 4-octet key, a fixed 4-octet column and a variable string of 3 octets,
    // the third column starts at 4 + 4 + (2 + 3) = 13.
    int offset = keyLength;
    for (int k = 0; k < pos; ++k) {
        const OSNMPMIBENTRY& c = g_osnmpMibEntries[g_tables[table].columns[static_cast<size_t>(k)]];
        if (c.value)
            offset += SlotSize(c);
        else
            offset += 2 + static_cast<int>(Get16(row->data + offset)) * ElementSize(c);
    }
    return offset;
}

// Data size of a new row with every column empty.
int EmptyRowSize(int table, int keyLength) {
    int size = keyLength;
    for (int c : g_tables[table].columns) {
        const OSNMPMIBENTRY& e = g_osnmpMibEntries[c];
        // An empty variable column still takes two octets for its zero count.
        size += e.value ? SlotSize(e) : 2;
    }
    return size;
}

// A null index means a scalar, whose single instance is the identifier followed by 0. For a column
// the index is appended, up to the capacity of the identifier.
void InstanceOf(int entry, const SNMPOID* index, SNMPOID* out) {
    *out = g_ids[static_cast<size_t>(entry)];
    if (!index) {
        out->ids[out->count++] = 0;
        return;
    }
    for (int k = 0; k < index->count && out->count < OSNMP_MAX_SUBIDS; ++k) out->ids[out->count++] = index->ids[k];
}

// Nodes, tables, table entries and index components give structure only; searches pass over them.
bool HasInstances(int entry) {
    const int k = Kind(g_osnmpMibEntries[entry]);
    return k == OSNMP_MIB_SCALAR || k == OSNMP_MIB_COUNTED || k == OSNMP_MIB_COLUMN;
}

// Stands the walker on `entry` (and `row` for a column).
void StandOn(int entry, OSNMPMIBROW* row) {
    // For a column, `row` must be a row of that column's table, since its key is decoded here to
    // build the instance name.
    g_walker.entry = entry;
    g_walker.row = row;
    g_walker.valid = true;
    if (Kind(g_osnmpMibEntries[entry]) == OSNMP_MIB_COLUMN) {
        const int table = g_tableOf[static_cast<size_t>(entry)];
        g_walker.column = g_columnPos[static_cast<size_t>(entry)];
        g_walker.keyLength = DecodeKey(table, row, &g_walker.index);
        if (g_walker.keyLength > 0) std::memcpy(g_walker.key, row->data, static_cast<size_t>(g_walker.keyLength));
        InstanceOf(entry, &g_walker.index, &g_walker.instance);
    } else {
        InstanceOf(entry, nullptr, &g_walker.instance);
    }
}

// First instance at or after `entry` (its first row for a column).
int FirstFrom(int entry) {
    // The entries are tried in array order, so a walk gives all rows of one column before the
    // first row of the next. Columns of a table without rows are skipped.
    for (int i = entry; i < g_osnmpMibEntryCount; ++i) {
        if (!HasInstances(i)) continue;
        if (Kind(g_osnmpMibEntries[i]) == OSNMP_MIB_COLUMN) {
            OSNMPMIBROW* row = Rows(g_tableOf[static_cast<size_t>(i)]);
            if (!row) continue;
            StandOn(i, row);
        } else {
            StandOn(i, nullptr);
        }
        return 0;
    }
    g_walker.valid = false;
    return OSNMP_MIB_END;
}

// The index part of a column instance name; false (last error 1114) when it
// is longer than 30.
bool IndexOf(const SNMPOID& name, const SNMPOID& column, SNMPOID* index) {
    // Callers have already checked that the name starts with the column and is longer, so the
    // difference is at least 1.
    const int n = name.count - column.count;
    if (n > kMaxIndex) {
        g_walker.lastError = OSNMP_MIBERR_INDEX_LONG;
        return false;
    }
    index->count = static_cast<USHORT>(n);
    for (int k = 0; k < n; ++k) index->ids[k] = name.ids[column.count + k];
    return true;
}

// Exact search of a column instance: the row, or null. `key` receives the
// encoded key (its length in *keyLength, -1 when the index is malformed).
OSNMPMIBROW* FindRow(int table, const SNMPOID& index, BYTE* key, int* keyLength, OSNMPMIBROW** before) {
    *keyLength = EncodeKey(table, index.ids, index.count, key);
    // Cleared before the first return, so a caller can rely on it even when the key is malformed.
    if (before) *before = nullptr;
    if (*keyLength < 0) return nullptr;
    for (OSNMPMIBROW* row = Rows(table); row; row = row->next) {
        SNMPOID rowIndex;
        if (DecodeKey(table, row, &rowIndex) < 0) continue;  // a malformed key never matches
        // Order is taken from decoded indexes, not key octets. Little-endian keys would sort
        // wrongly: 256 is stored as 00 01 00 00 and 1 as 01 00 00 00.
        const int c = Lex(rowIndex, index);
        if (c == 0) return row;
        // Rows ascend, so the first greater one ends the search. `before` is then the last smaller
        // row, after which a new row belongs; null means the front of the list.
        if (c > 0) break;
        if (before) *before = row;
    }
    return nullptr;
}

// Declared ahead because the lookup functions below use it, while its body needs Locate, which
// comes later.
int ValueSize(int entry, const OSNMPMIBROW* row);

}  // namespace

// With `next` zero only the exact instance matches. Otherwise the first instance at or after the
// name does, so a name that exists finds itself and the caller must step on. A nonzero `start`
// searches from the first entry, zero from the walker's entry. Returns 0 or a negative code.
int MibWalker(int start, const SNMPOID* name, int next) {
    Build();
    if (!name) return OSNMP_MIB_NOT_FOUND;
    g_walker.lastError = 0;
    const int from = start ? 0 : g_walker.entry;
    for (int i = from; i < g_osnmpMibEntryCount; ++i) {
        if (!HasInstances(i)) continue;
        const SNMPOID& id = g_ids[static_cast<size_t>(i)];
        const int kind = Kind(g_osnmpMibEntries[i]);
        if (kind != OSNMP_MIB_COLUMN) {
            SNMPOID inst;
            InstanceOf(i, nullptr, &inst);
            const int c = Lex(inst, *name);
            if (c == 0 || (next && c > 0)) {
                StandOn(i, nullptr);
                return 0;
            }
            continue;
        }
        const int table = g_tableOf[static_cast<size_t>(i)];
        // A name equal to the column itself has no index and goes to the other branch, where
        // GetNext takes the first row.
        if (HasPrefix(*name, id) && name->count > id.count) {
            SNMPOID index;
            if (!IndexOf(*name, id, &index)) {
                if (!next) return OSNMP_MIB_NOT_FOUND;
                continue;  // past every row of this column
            }
            // An exact lookup needs an index of the right shape, and a refusal leaves the reason
            // in the last error. GetNext skips this test because it may ask with part of an index,
            // which still has a place in the order.
            if (!next) {
                BYTE key[sizeof(g_walker.key)];
                if (EncodeKey(table, index.ids, index.count, key) < 0) return OSNMP_MIB_NOT_FOUND;
            }
            for (OSNMPMIBROW* row = Rows(table); row; row = row->next) {
                SNMPOID rowIndex;
                if (DecodeKey(table, row, &rowIndex) < 0) continue;
                const int c = Lex(rowIndex, index);
                if (c == 0 || (next && c > 0)) {
                    StandOn(i, row);
                    return 0;
                }
                // Reached only in an exact lookup, since GetNext would already have accepted a
                // greater row.
                if (c > 0) break;
            }
            // No other column can hold this name, so an exact lookup ends here. GetNext goes on to
            // the following entries when the rows are used up.
            if (!next) return OSNMP_MIB_NOT_FOUND;
        } else if (next && Lex(id, *name) >= 0 && Rows(table)) {
            // This column sorts at or after the name, so its first row is the nearest instance.
            StandOn(i, Rows(table));
            return 0;
        }
    }
    // Only a search that runs through all entries drops the old position; the earlier returns for
    // a name not found leave the walker where it was.
    g_walker.valid = false;
    return next ? OSNMP_MIB_END : OSNMP_MIB_NOT_FOUND;
}

// Returns the size of the stored value, or a negative code. On success the walker stands on the
// instance, ready for OSnmpMibRead.
int OSnmpMibGet(const SNMPOID* name) {
    const int rc = MibWalker(1, name, 0);
    if (rc < 0) return rc;
    return ValueSize(g_walker.entry, g_walker.row);
}

// May stand on `name` itself when that instance exists; the resolver compares the names and calls
// OSnmpMibNext to move past it.
int OSnmpMibGetNext(const SNMPOID* name) {
    // The walker already stands on the name, so the search would end in the same place and is left
    // out.
    if (name && g_walker.valid && Lex(*name, g_walker.instance) == 0 && !g_ids.empty())
        return 0 <= g_walker.entry ? ValueSize(g_walker.entry, g_walker.row) : OSNMP_MIB_END;
    const int rc = MibWalker(1, name, 1);
    if (rc < 0) return rc;
    return ValueSize(g_walker.entry, g_walker.row);
}

int OSnmpMibNext(SNMPOID* copy) {
    Build();
    if (!g_walker.valid) return OSNMP_MIB_END;
    int rc;
    // The next row of the same column is one link away. After the last row, the search continues
    // from the next entry.
    if (Kind(g_osnmpMibEntries[g_walker.entry]) == OSNMP_MIB_COLUMN && g_walker.row && g_walker.row->next) {
        StandOn(g_walker.entry, g_walker.row->next);
        rc = 0;
    } else {
        rc = FirstFrom(g_walker.entry + 1);
    }
    if (rc < 0) return rc;
    if (copy) *copy = g_walker.instance;
    return ValueSize(g_walker.entry, g_walker.row);
}

namespace {

// Where an instance's stored value lies: pointer and size; false for none.
bool Locate(int entry, OSNMPMIBROW* row, BYTE** where, int* size) {
    // For strings and variable values the size includes the two octets of the count, so a string
    // of 3 octets has size 5.
    const OSNMPMIBENTRY& e = g_osnmpMibEntries[entry];
    switch (Kind(e)) {
    case OSNMP_MIB_SCALAR:
        *where = static_cast<BYTE*>(e.storage);
        *size = e.syntax == 4 ? 2 + static_cast<int>(Get16(*where)) : e.value;
        return true;
    // The storage holds a pointer to an allocated block. A value never set is a null pointer of
    // size 0, which still counts as found.
    case OSNMP_MIB_COUNTED: {
        BYTE* value = *static_cast<BYTE**>(e.storage);
        *where = value;
        *size = value ? 2 + static_cast<int>(Get16(value)) * ElementSize(e) : 0;
        return true;
    }
    case OSNMP_MIB_COLUMN: {
        if (!row) return false;
        const int table = g_tableOf[static_cast<size_t>(entry)];
        SNMPOID index;
        const int keyLength = DecodeKey(table, row, &index);
        if (keyLength < 0) return false;
        const int offset = ColumnOffset(table, row, keyLength, g_columnPos[static_cast<size_t>(entry)]);
        *where = row->data + offset;
        *size = e.value ? (e.syntax == 4 ? 2 + static_cast<int>(Get16(*where)) : e.value)
                        : 2 + static_cast<int>(Get16(*where)) * ElementSize(e);
        return true;
    }
    default:
        return false;
    }
}

// sysUpTime is computed on reading and has no stored value to locate, so its size is given
// directly as 4. The cast only serves Locate's signature; nothing is written.
int ValueSize(int entry, const OSNMPMIBROW* row) {
    BYTE* where = nullptr;
    int size = 0;
    if (entry == g_osnmpMibSysUpTime) return 4;
    return Locate(entry, const_cast<OSNMPMIBROW*>(row), &where, &size) ? size : OSNMP_MIB_NOT_VALUE;
}

}  // namespace

// A null name reads the instance the walker already stands on. The result is the number of octets
// copied, cut to `room`, not the full size of the value.
int OSnmpMibRead(const SNMPOID* name, int room, BYTE* value, DWORD* access) {
    if (name && OSnmpMibGet(name) < 0) return OSNMP_MIB_NOT_VALUE;
    if (!g_walker.valid) return OSNMP_MIB_NOT_VALUE;
    const OSNMPMIBENTRY& e = g_osnmpMibEntries[g_walker.entry];
    if (access) *access = e.access;
    if (g_walker.entry == g_osnmpMibSysUpTime) {
        // TimeTicks count hundredths of a second, hence milliseconds divided by 10: 12345 ms gives
        // 1234.
        const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                 g_started)
                               .count() /
                           10;
        BYTE octets[4];
        // The count wraps after 2^32 hundredths of a second, about 497 days, as is usual for
        // TimeTicks.
        Put32(octets, static_cast<DWORD>(ticks));
        const int n = room < 4 ? room : 4;
        if (value && n > 0) std::memcpy(value, octets, static_cast<size_t>(n));
        return n;
    }
    BYTE* where = nullptr;
    int size = 0;
    if (!Locate(g_walker.entry, g_walker.row, &where, &size)) return OSNMP_MIB_NOT_VALUE;
    if (!where) return 0;
    const int n = size < room ? size : room;
    if (value && n > 0) std::memcpy(value, where, static_cast<size_t>(n));
    return n;
}

namespace {

// The stored form of a binding's value for entry `e`; false when the type
// does not fit the object.
bool StoredForm(const OSNMPMIBENTRY& e, const SNMPVARBIND& v, std::vector<BYTE>* out) {
    // The binding's type must match the entry's syntax exactly; nothing is converted between
    // types. Size limits of the object are left to Fits.
    out->clear();
    switch (e.syntax) {
    case 2:
    case 67:
        if (v.type != (e.syntax == 2 ? SNMP_TYPE_INTEGER : SNMP_TYPE_TIMETICKS)) return false;
        out->assign(v.value, v.value + 4);
        return true;
    case 64:
        if (v.type != SNMP_TYPE_IPADDRESS) return false;
        out->assign(v.value, v.value + 4);
        return true;
    case 4: {
        if (v.type != SNMP_TYPE_OCTETSTRING) return false;
        USHORT length;
        std::memcpy(&length, v.value, 2);
        // The announced length must lie within the binding's own value area, which is
        // OSNMP_VALUE_SIZE plus its extra octets, less the two for the length. This is checked
        // before anything is copied.
        if (static_cast<int>(length) > OSNMP_VALUE_SIZE - 2 + v.extra) return false;
        out->resize(2 + length);
        Put16(out->data(), length);
        std::memcpy(out->data() + 2, v.value + 2, length);
        return true;
    }
    case 6: {
        // An identifier value is a whole SNMPOID, so the binding must have been created with
        // enough extra room for it.
        if (v.type != SNMP_TYPE_OID || v.extra < OSNMP_OID_VALUE_EXTRA) return false;
        SNMPOID oid;
        std::memcpy(&oid, v.value, sizeof(oid));
        if (oid.count > OSNMP_MAX_SUBIDS) return false;
        // Only the sub-identifiers in use are stored: 13 of them take 2 + 4 * 13 = 54 octets.
        out->resize(2 + 4u * oid.count);
        Put16(out->data(), oid.count);
        for (int k = 0; k < oid.count; ++k) Put32(out->data() + 2 + 4 * k, oid.ids[k]);
        return true;
    }
    default:
        return false;
    }
}

// Whether a stored value fits the object (a fixed object: its size).
bool Fits(const OSNMPMIBENTRY& e, const std::vector<BYTE>& stored) {
    if (Kind(e) == OSNMP_MIB_COUNTED) return stored.size() <= 0xFFFF;
    if (e.value == 0) return stored.size() <= 0xFFFF;
    // Both sides include the two octets of the length: a value of 64 gives a slot of 66, so a text
    // of exactly 64 octets still fits.
    if (e.syntax == 4) return static_cast<int>(stored.size()) <= SlotSize(e);
    return static_cast<int>(stored.size()) == e.value;
}

// calloc's zeros matter: zero counts make each variable column empty, and fixed columns start as
// 0. Callers keep `size` within 65535, because the row's size field is 16 bits wide.
OSNMPMIBROW* NewRow(int size) {
    auto* row = static_cast<OSNMPMIBROW*>(std::calloc(1, sizeof(OSNMPMIBROW) + static_cast<size_t>(size)));
    if (row) row->size = static_cast<USHORT>(size);
    return row;
}

// Writes stored octets into a column of `table`, creating or resizing the
// row with `key`. The octets written or -1.
int WriteColumn(int entry, const SNMPOID& index, const std::vector<BYTE>& stored) {
    const OSNMPMIBENTRY& e = g_osnmpMibEntries[entry];
    const int table = g_tableOf[static_cast<size_t>(entry)];
    const int pos = g_columnPos[static_cast<size_t>(entry)];
    BYTE key[sizeof(g_walker.key)];
    int keyLength = 0;
    OSNMPMIBROW* before = nullptr;
    OSNMPMIBROW* row = FindRow(table, index, key, &keyLength, &before);
    // A malformed index is refused before the table is touched; only a well-formed index without a
    // row leads to a new one.
    if (keyLength < 0) return -1;
    if (!row) {
        const int size = EmptyRowSize(table, keyLength);
        if (size > 0xFFFF) return -1;
        row = NewRow(size);
        if (!row) return -1;
        // The key stands at the front of the data, and the zeros after it are already valid empty
        // columns, so the row can be linked at once.
        std::memcpy(row->data, key, static_cast<size_t>(keyLength));
        OSNMPMIBROW*& head = Rows(table);
        if (before) {
            row->next = before->next;
            before->next = row;
        } else {
            row->next = head;
            head = row;
        }
    }
    const int offset = ColumnOffset(table, row, keyLength, pos);
    if (e.value) {
        // The slot is cleared first, so a shorter string leaves no end of the old one behind.
        // `stored` must already fit the column, since no size is checked here.
        std::memset(row->data + offset, 0, static_cast<size_t>(SlotSize(e)));
        std::memcpy(row->data + offset, stored.data(), stored.size());
    } else {
        // A column of variable size: the row takes the new size, keeping
        // the other columns.
        const int oldSize = 2 + static_cast<int>(Get16(row->data + offset)) * ElementSize(e);
        // With a row of 20 octets, an old value of 5 and a new one of 12, the grown row has 20 - 5
        // + 12 = 27.
        const int newTotal = row->size - oldSize + static_cast<int>(stored.size());
        if (newTotal > 0xFFFF) return -1;
        OSNMPMIBROW* grown = NewRow(newTotal);
        if (!grown) return -1;
        // The new data is put together from three parts: all before the column, the new value, and
        // all after the old value.
        std::memcpy(grown->data, row->data, static_cast<size_t>(offset));
        std::memcpy(grown->data + offset, stored.data(), stored.size());
        std::memcpy(grown->data + offset + stored.size(), row->data + offset + oldSize,
                    static_cast<size_t>(row->size - offset - oldSize));
        grown->next = row->next;
        // Walking the links rather than the rows handles the list head and the middle alike. The
        // row is known to be in the list, so the loop ends.
        OSNMPMIBROW** link = &Rows(table);
        while (*link != row) link = &(*link)->next;
        *link = grown;
        // The old row is freed next, and the walker must not keep pointing at it.
        if (g_walker.row == row) g_walker.row = grown;
        std::free(row);
    }
    g_walker.valid = false;  // the rows changed: search afresh next time
    return static_cast<int>(stored.size());
}

// Resolves a name to an entry for writing: the entry and, for a column, the
// index. -1 when the name is no value-bearing instance.
int WriteTarget(const SNMPOID& name, SNMPOID* index) {
    // Checks only that the name has the shape of an instance. The row need not exist, because a
    // write may create it. The walker's position is left alone.
    Build();
    g_walker.lastError = 0;
    for (int i = 0; i < g_osnmpMibEntryCount; ++i) {
        if (!HasInstances(i)) continue;
        const SNMPOID& id = g_ids[static_cast<size_t>(i)];
        if (Kind(g_osnmpMibEntries[i]) == OSNMP_MIB_COLUMN) {
            if (!HasPrefix(name, id) || name.count == id.count) continue;
            if (!IndexOf(name, id, index)) return -1;
            BYTE key[sizeof(g_walker.key)];
            // The key itself is thrown away; encoding it here only proves that the index suits the
            // table's components.
            if (EncodeKey(g_tableOf[static_cast<size_t>(i)], index->ids, index->count, key) < 0) return -1;
            return i;
        }
        SNMPOID inst;
        InstanceOf(i, nullptr, &inst);
        if (Lex(inst, name) == 0) return i;
    }
    return -1;
}

// Takes a value already in stored form and returns the octets written, or -1. `index` matters only
// for columns.
int WriteStored(int entry, const SNMPOID& index, const std::vector<BYTE>& stored) {
    const OSNMPMIBENTRY& e = g_osnmpMibEntries[entry];
    if (!Fits(e, stored)) return -1;
    switch (Kind(e)) {
    case OSNMP_MIB_SCALAR:
        std::memset(e.storage, 0, static_cast<size_t>(SlotSize(e)));
        std::memcpy(e.storage, stored.data(), stored.size());
        return static_cast<int>(stored.size());
    case OSNMP_MIB_COUNTED: {
        // The new block is filled before the old one is freed, so a failed allocation keeps the
        // previous value.
        auto* value = static_cast<BYTE*>(std::malloc(stored.size() + 2));
        if (!value) return -1;
        std::memcpy(value, stored.data(), stored.size());
        BYTE*& slot = *static_cast<BYTE**>(e.storage);
        std::free(slot);
        slot = value;
        return static_cast<int>(stored.size());
    }
    case OSNMP_MIB_COLUMN:
        return WriteColumn(entry, index, stored);
    default:
        return -1;
    }
}

}  // namespace

// Writes without looking at the object's access bits; OSnmpMibApplySet tests those for requests.
// The result counts the stored form, so the text "abc" gives 5.
int OSnmpMibWrite(const SNMPOID* name, const SNMPVARBIND* value) {
    if (!name || !value) return -1;
    SNMPOID index{};
    const int entry = WriteTarget(*name, &index);
    if (entry < 0) return -1;
    std::vector<BYTE> stored;
    if (!StoredForm(g_osnmpMibEntries[entry], *value, &stored)) return -1;
    return WriteStored(entry, index, stored);
}

// An instance of any column of the table names the row, and the row goes with all its columns.
// Scalars are refused.
int OSnmpMibDeleteRow(const SNMPOID* name) {
    if (!name) return -1;
    SNMPOID index{};
    const int entry = WriteTarget(*name, &index);
    if (entry < 0 || Kind(g_osnmpMibEntries[entry]) != OSNMP_MIB_COLUMN) return -1;
    const int table = g_tableOf[static_cast<size_t>(entry)];
    BYTE key[sizeof(g_walker.key)];
    int keyLength = 0;
    OSNMPMIBROW* before = nullptr;
    OSNMPMIBROW* row = FindRow(table, index, key, &keyLength, &before);
    if (!row) return -1;
    if (before)
        before->next = row->next;
    else
        Rows(table) = row->next;
    std::free(row);
    // The walker may have stood on the freed row, so both its position and its pointer are
    // dropped.
    g_walker.valid = false;
    g_walker.row = nullptr;
    return 0;
}

int OSnmpMibLastError() { return g_walker.lastError; }

int OSnmpMibEntryCount() { return g_osnmpMibEntryCount; }

// Gives an entry's kind by array index and, on request, its identifier without any instance part;
// -1 outside the array.
int OSnmpMibEntry(int index, SNMPOID* identifier) {
    Build();
    if (index < 0 || index >= g_osnmpMibEntryCount) return -1;
    if (identifier) *identifier = g_ids[static_cast<size_t>(index)];
    return Kind(g_osnmpMibEntries[index]);
}

// Restarts sysUpTime from zero.
void OSnmpMibStart() {
    Build();
    g_started = std::chrono::steady_clock::now();
}

// Frees the rows and the allocated values. Scalars of fixed size keep their contents, and the
// identifiers and table layouts stay, so the MIB can be filled again without another build.
void OSnmpMibRelease() {
    Build();
    for (int t = 0; t < OSNMP_MIB_TABLES; ++t) {
        // Table numbers without an entry have no storage, and Rows would use an index of -1.
        if (g_tables[t].table < 0) continue;
        OSNMPMIBROW*& head = Rows(t);
        while (head) {
            OSNMPMIBROW* next = head->next;
            std::free(head);
            head = next;
        }
    }
    for (int i = 0; i < g_osnmpMibEntryCount; ++i) {
        const OSNMPMIBENTRY& e = g_osnmpMibEntries[i];
        if (Kind(e) != OSNMP_MIB_COUNTED) continue;
        BYTE*& slot = *static_cast<BYTE**>(e.storage);
        std::free(slot);
        slot = nullptr;
    }
    // The walker may hold a pointer to a row just freed, so it starts over, with its last error
    // cleared too.
    g_walker = Walker{};
}

namespace {

// Turns an entry's syntax into the type code of a binding. 0 means there is none, which the
// resolver answers with a general error.
DWORD TypeCode(const OSNMPMIBENTRY& e) {
    if (Kind(e) == OSNMP_MIB_COUNTED) {
        if (e.syntax == 4) return SNMP_TYPE_OCTETSTRING;
        if (e.syntax == 6) return SNMP_TYPE_OID;
        return 0;
    }
    switch (e.syntax) {
    case 2: return SNMP_TYPE_INTEGER;
    case 64: return SNMP_TYPE_IPADDRESS;
    case 4: return SNMP_TYPE_OCTETSTRING;
    case 6: return SNMP_TYPE_OID;
    case 67: return SNMP_TYPE_TIMETICKS;
    default: return 0;
    }
}

}  // namespace

// `next` selects the lookup: 1 for GetNext, 2 for the target of a write, anything else for Get.
// The answer gets names, types and access but no values; OSnmpReadValues fills those in. One
// failing binding releases the whole answer.
int OSnmpResolveVarbinds(SNMPVARBINDLIST* answer, const SNMPVARBINDLIST* request, int next) {
    Build();
    if (!answer || !request) return kGenErr;
    answer->count = 0;
    for (DWORD b = 0; b < request->count; ++b) {
        const SNMPVARBIND* asked = request->list[b];
        int entry = -1;
        SNMPOID name{};
        if (next == 1) {
            int rc = OSnmpMibGetNext(&asked->name);
            if (rc >= 0 || rc == OSNMP_MIB_NOT_VALUE) {
                // The search stops on the asked name when that exists, but GetNext must answer
                // with a later one, so the walker takes one more step.
                if (Lex(g_walker.instance, asked->name) == 0) rc = OSnmpMibNext(nullptr);
            }
            if (rc < 0 && rc != OSNMP_MIB_NOT_VALUE) {
                OSnmpFreeVarbinds(answer);
                return kNoSuchName;
            }
            // Taken from the walker only now, since the extra step may have moved it.
            entry = g_walker.entry;
            name = g_walker.instance;
        } else if (next == 2) {
            SNMPOID index{};
            // A write may name a row that does not exist yet, so only the shape of the name is
            // resolved here.
            entry = WriteTarget(asked->name, &index);
            name = asked->name;
            g_walker.valid = false;
        } else {
            entry = OSnmpMibGet(&asked->name) >= 0 ? g_walker.entry : -1;
            name = asked->name;
        }
        if (entry < 0) {
            OSnmpFreeVarbinds(answer);
            return kNoSuchName;
        }
        const OSNMPMIBENTRY& e = g_osnmpMibEntries[entry];
        const DWORD type = TypeCode(e);
        if (!type) {
            OSnmpFreeVarbinds(answer);
            return kGenErr;
        }
        // The extra octets give OSnmpReadValues room for long strings and whole identifiers.
        SNMPVARBIND* copy = OSnmpNewVarbind(kResolveExtra, nullptr);
        if (!copy) {
            OSnmpFreeVarbinds(answer);
            return kGenErr;
        }
        copy->name = name;
        copy->type = type;
        copy->access = e.access;
        // From here the answer owns the binding, and OSnmpFreeVarbinds releases it.
        answer->list[answer->count++] = copy;
    }
    return 0;
}

// Expects bindings prepared by OSnmpResolveVarbinds and looks each name up again. The stored
// little-endian form is turned into the form a binding holds.
int OSnmpReadValues(SNMPVARBINDLIST* answer) {
    if (!answer) return -1;
    std::vector<BYTE> buffer(4096);
    for (DWORD b = 0; b < answer->count; ++b) {
        SNMPVARBIND* v = answer->list[b];
        DWORD access = 0;
        const int n = OSnmpMibRead(&v->name, static_cast<int>(buffer.size()), buffer.data(), &access);
        const int room = OSNMP_VALUE_SIZE + v->extra;
        std::memset(v->value, 0, static_cast<size_t>(room));
        // An unreadable value keeps the zeros just written, and the remaining bindings are still
        // read.
        if (n < 0) continue;
        switch (v->type) {
        case SNMP_TYPE_OCTETSTRING: {
            int length = n >= 2 ? static_cast<int>(Get16(buffer.data())) : 0;
            // Two octets go to the length, and one more stays zero after the text.
            if (length > room - 3) length = room - 3;
            USHORT l = static_cast<USHORT>(length);
            std::memcpy(v->value, &l, 2);
            std::memcpy(v->value + 2, buffer.data() + 2, static_cast<size_t>(length));
            break;
        }
        case SNMP_TYPE_OID: {
            SNMPOID oid{};
            if (n >= 2) {
                int count = static_cast<int>(Get16(buffer.data()));
                if (count > OSNMP_MAX_SUBIDS) count = OSNMP_MAX_SUBIDS;
                // The count may not promise more than was read: with n = 10 there are (10 - 2) / 4
                // = 2 whole sub-identifiers.
                if (2 + 4 * count > n) count = (n - 2) / 4;
                oid.count = static_cast<USHORT>(count);
                for (int k = 0; k < count; ++k) oid.ids[k] = Get32(buffer.data() + 2 + 4 * k);
            }
            if (room >= static_cast<int>(sizeof(oid))) std::memcpy(v->value, &oid, sizeof(oid));
            break;
        }
        case SNMP_TYPE_IPADDRESS:
            std::memcpy(v->value, buffer.data(), static_cast<size_t>(n < 4 ? n : 4));
            break;
        default: {
            // INTEGER, TimeTicks: stored little-endian, kept as a number.
            DWORD number = n >= 4 ? Get32(buffer.data()) : 0;
            std::memcpy(v->value, &number, 4);
            break;
        }
        }
    }
    return 0;
}

// Works in two passes. All bindings are resolved, checked for access and converted before the
// first write, so a bad name, a read-only object or a wrong value leaves the MIB unchanged.
int OSnmpMibApplySet(const SNMPVARBINDLIST* request) {
    if (!request) return kGenErr;
    struct Pending {
        int entry;
        SNMPOID index;
        std::vector<BYTE> stored;
    };
    std::vector<Pending> writes;
    for (DWORD b = 0; b < request->count; ++b) {
        const SNMPVARBIND* v = request->list[b];
        Pending p{};
        p.entry = WriteTarget(v->name, &p.index);
        if (p.entry < 0) return kNoSuchName;
        const OSNMPMIBENTRY& e = g_osnmpMibEntries[p.entry];
        // Bit 2 of the access marks an object that may be written.
        if (!(e.access & 2)) return kReadOnly;
        if (!StoredForm(e, *v, &p.stored) || !Fits(e, p.stored)) return kBadValue;
        writes.push_back(std::move(p));
    }
    for (const Pending& p : writes)
        if (WriteStored(p.entry, p.index, p.stored) < 0) return kGenErr;
    return 0;
}

// Collects the instances below `base` by repeated GetNext and returns their number. `suffix` only
// moves the starting point; the end is still judged by `base`. The caller owns the bindings in
// `list`.
int OSnmpWalkSubtree(const SNMPOID* base, const SNMPOID* suffix, SNMPVARBINDLIST* list) {
    if (!base || !list) return 0;
    list->count = 0;
    SNMPOID at = *base;
    if (suffix && OSnmpOidAppend(&at, suffix) < 0) return 0;
    for (;;) {
        // A subtree that does not fit gives an empty list and 0 rather than part of the result.
        if (list->count >= OSNMP_MAX_VARBINDS) {
            OSnmpFreeVarbinds(list);
            return 0;
        }
        SNMPVARBIND probe{};
        probe.name = at;
        SNMPVARBINDLIST one{};
        one.count = 1;
        one.list[0] = &probe;
        SNMPVARBINDLIST found{};
        if (OSnmpResolveVarbinds(&found, &one, 1) != 0) {
            OSnmpFreeVarbinds(list);
            return 0;
        }
        SNMPVARBIND* next = found.list[0];
        if (!HasPrefix(next->name, *base)) {
            OSnmpFreeVarbinds(&found);
            return static_cast<int>(list->count);
        }
        // The walker still stands on this name, so the next GetNext needs no new search.
        at = next->name;
        // The binding passes from `found` to `list`, which is why `found` is not freed on this
        // path.
        list->list[list->count++] = next;
    }
}

// `index` is both input and output. With rows 1 and 3, an index of 1 becomes 3 and the result is
// 1, its length; asking again with 3 gives an empty index and 0. An empty index asks for the first
// row.
int OSnmpNextIndex(const SNMPOID* column, SNMPOID* index) {
    if (!column || !index) return 0;
    SNMPOID name = *column;
    if (OSnmpOidAppend(&name, index) < 0) {
        index->count = 0;
        return 0;
    }
    SNMPVARBIND probe{};
    probe.name = name;
    SNMPVARBINDLIST one{};
    one.count = 1;
    one.list[0] = &probe;
    SNMPVARBINDLIST found{};
    int length = 0;
    // After the last row GetNext goes on to another column or object, so the name found must still
    // start with this column.
    if (OSnmpResolveVarbinds(&found, &one, 1) == 0 && HasPrefix(found.list[0]->name, *column) &&
        found.list[0]->name.count > column->count) {
        const SNMPOID& at = found.list[0]->name;
        length = at.count - column->count;
        std::memset(index, 0, sizeof(*index));
        index->count = static_cast<USHORT>(length);
        for (int k = 0; k < length; ++k) index->ids[k] = at.ids[column->count + k];
    } else {
        index->count = 0;
    }
    // `at` refers into this list, so the index has to be copied out before it is freed.
    OSnmpFreeVarbinds(&found);
    return length;
}

// Sets the starting values and may be called again: the slots are cleared, the old sysObjectID is
// freed when replaced, and an existing address row is written over.
int OSnmpMibInitVars() {
    Build();
    // Clearing the slot also clears its length, which makes the text empty.
    auto text = [](int entry) {
        std::memset(g_osnmpMibEntries[entry].storage, 0, static_cast<size_t>(SlotSize(g_osnmpMibEntries[entry])));
    };
    text(g_osnmpMibSysDescr);
    text(g_osnmpMibSysName);
    text(g_osnmpMibSysLocation);
    std::memset(g_osnmpMibEntries[g_osnmpMibPrivateState].storage, 0, 4);
    // sysObjectID: 1.3.6.1.4.1.32473.1.1.1.1.1.24
    static const DWORD kObjectId[] = {1, 3, 6, 1, 4, 1, 32473, 1, 1, 1, 1, 1, 24};
    constexpr int kIds = static_cast<int>(sizeof(kObjectId) / sizeof(kObjectId[0]));
    std::vector<BYTE> stored(2 + 4 * kIds);
    Put16(stored.data(), kIds);
    for (int k = 0; k < kIds; ++k) Put32(stored.data() + 2 + 4 * k, kObjectId[k]);
    // sysObjectID is no column, so its write ignores the index.
    SNMPOID none{};
    if (WriteStored(g_osnmpMibSysObjectID, none, stored) < 0) return -1;
    // One row of the address table: address, mask and gateway 0.0.0.0.
    const int table36 = 36;
    const int firstColumn = g_tables[table36].columns.empty() ? -1 : g_tables[table36].columns[0];
    if (firstColumn < 0) return -1;
    SNMPOID one{};
    one.count = 1;
    one.ids[0] = 1;
    for (int c : g_tables[table36].columns) {
        const OSNMPMIBENTRY& e = g_osnmpMibEntries[c];
        // Columns of other types are left alone; in a new row they are already empty or 0.
        if (e.syntax != 64) continue;
        std::vector<BYTE> zero(4, 0);
        // The first write creates row 1, and the later ones find it and fill in their own column.
        if (WriteColumn(c, one, zero) < 0) return -1;
    }
    return 0;
}

// Frees the sysObjectID value only; table rows are left to OSnmpMibRelease. The null pointer makes
// a later free of the same slot harmless.
void OSnmpMibFreeVars() {
    Build();
    BYTE*& slot = *static_cast<BYTE**>(g_osnmpMibEntries[g_osnmpMibSysObjectID].storage);
    std::free(slot);
    slot = nullptr;
}
