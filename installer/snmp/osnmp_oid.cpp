// Object identifier helpers of the SNMP engine.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "osnmp.h"

namespace {

// Caps the stored count at the array's capacity, so an oversized count cannot drive the loops
// below past the end of ids.
int Count(const SNMPOID* oid) { return std::min<int>(oid->count, OSNMP_MAX_SUBIDS); }

// Keeps the sign of a difference too wide for an int: 4294967295 against 0 gives INT_MAX, where a
// plain cast would give -1 and reverse the order.
int Clamp(long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

void ClearFrom(SNMPOID* oid, int from) {
    for (int i = std::max(from, 0); i < OSNMP_MAX_SUBIDS; ++i) oid->ids[i] = 0;
}

}  // namespace

void OSnmpOidCopy(SNMPOID* target, const SNMPOID* source) {
    if (!target || !source) return;
    const int n = Count(source);
    for (int i = 0; i < n; ++i) target->ids[i] = source->ids[i];
    target->count = static_cast<USHORT>(n);
    ClearFrom(target, n);
}

int OSnmpOidAppend(SNMPOID* target, const SNMPOID* source) {
    if (!target || !source) return -1;
    const int have = Count(target);
    const int add = Count(source);
    // Tested before the first write, so a refused append leaves the target unchanged.
    if (have + add > OSNMP_MAX_SUBIDS) return -1;
    for (int i = 0; i < add; ++i) target->ids[have + i] = source->ids[i];
    target->count = static_cast<USHORT>(have + add);
    return have + add;
}

// The new count is the clamped n, even beyond the source's own count; the extra sub-identifiers
// are then whatever its array holds there.
int OSnmpOidCopyN(SNMPOID* target, const SNMPOID* source, int n) {
    if (!target || !source) return 0;
    n = std::clamp(n, 0, OSNMP_MAX_SUBIDS);
    for (int i = 0; i < n; ++i) target->ids[i] = source->ids[i];
    target->count = static_cast<USHORT>(n);
    ClearFrom(target, n);
    return n;
}

// Leaves the count alone, so values written at or after it stay outside the identifier.
void OSnmpOidFill(int start, DWORD value, SNMPOID* oid) {
    if (!oid) return;
    for (int i = std::max(start, 0); i < OSNMP_MAX_SUBIDS; ++i) oid->ids[i] = value;
}

// The first differing sub-identifier decides: 1.3.6 against 1.3.9 gives -3. Neither pointer may be
// null.
int OSnmpOidCompare(const SNMPOID* a, const SNMPOID* b) {
    const int na = Count(a), nb = Count(b);
    const int n = std::min(na, nb);
    for (int i = 0; i < n; ++i)
        if (a->ids[i] != b->ids[i]) return Clamp(static_cast<long long>(a->ids[i]) - b->ids[i]);
    if (na > nb) return Clamp(a->ids[n]);
    if (nb > na) return Clamp(-static_cast<long long>(b->ids[n]));
    return 0;
}

int OSnmpOidCompareN(const SNMPOID* a, const SNMPOID* b, int n) {
    const int na = Count(a), nb = Count(b);
    n = std::clamp(n, 0, OSNMP_MAX_SUBIDS);
    for (int i = 0; i < n; ++i) {
        // Positions past an identifier's count compare as 0, so 1.3 equals 1.3.0 for n = 3.
        const long long va = i < na ? a->ids[i] : 0;
        const long long vb = i < nb ? b->ids[i] : 0;
        if (va != vb) return Clamp(va - vb);
    }
    return 0;
}

int OSnmpOidFromText(SNMPOID* oid, const char* text) {
    if (!oid || !text) return -1;
    // Parsed into a local, so malformed text leaves the caller's identifier untouched.
    SNMPOID out{};
    const char* p = text;
    if (*p == '.') ++p;
    while (*p) {
        // The digit test also keeps out the blanks and signs that strtoull would accept.
        if (*p < '0' || *p > '9' || out.count >= OSNMP_MAX_SUBIDS) return -1;
        char* end = nullptr;
        errno = 0;
        unsigned long long v = std::strtoull(p, &end, 10);
        if (errno || v > 0xFFFFFFFFull) return -1;
        out.ids[out.count++] = static_cast<DWORD>(v);
        p = end;
        if (*p == '.') {
            ++p;
            if (!*p) return -1;
        } else if (*p) {
            return -1;
        }
    }
    *oid = out;
    return 0;
}
