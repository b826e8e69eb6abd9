// BER encoding and decoding of SNMPv1 messages (and v2c messages of the
// same shape), and the binding lists they carry.
//
// The decoder checks every tag, every length and every content against the
// octets that remain of the datagram before it reads them; the structure
// of a message is fixed, so nesting cannot go deeper than message, PDU,
// binding list, binding, value.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "osnmp.h"

namespace {

constexpr int kWorkArea = 4096;     // per level of a message
constexpr int kBindingArea = 1024;  // name and value of one binding
constexpr int kDecodeValueArea = 4096;
constexpr int kCopyExtra = 1000;

constexpr BYTE kTagInteger = 0x02;
constexpr BYTE kTagOctetString = 0x04;
constexpr BYTE kTagNull = 0x05;
constexpr BYTE kTagOid = 0x06;
constexpr BYTE kTagEnumerated = 0x0A;
constexpr BYTE kTagSequence = 0x30;
constexpr BYTE kTagIpAddress = 0x40;
constexpr BYTE kTagCounter = 0x41;
constexpr BYTE kTagGauge = 0x42;
constexpr BYTE kTagTimeTicks = 0x43;
constexpr BYTE kTagPdu = 0xA0;

constexpr int kErrOidTooLong = -1;
constexpr int kErrUnsupported = -4;
constexpr int kErrNoMessage = -8;
constexpr int kErrNoRoom = -9;
constexpr int kErrMalformed = -11;

// ---- encoding ----------------------------------------------------------------

// An output area: octets are written while they fit; with no area they are
// only counted. `err` keeps the first failure.
struct Out {
    BYTE* p;
    int room;
    int used = 0;
    int err = 0;

    void Put(const BYTE* src, int n) {
        if (err) return;
        if (n > room - used) {
            err = kErrNoRoom;
            return;
        }
        if (p && n > 0) std::memcpy(p + used, src, static_cast<size_t>(n));
        used += n;
    }
    void Put(BYTE b) { Put(&b, 1); }
};

// Base-128 groups, most significant first, bit 7 on all but the last.
void PutBase128(Out& out, unsigned long long v) {
    BYTE groups[10];
    int n = 0;
    do {
        groups[n++] = static_cast<BYTE>(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    while (n > 0) {
        --n;
        out.Put(static_cast<BYTE>(groups[n] | (n > 0 ? 0x80 : 0)));
    }
}

// A one-octet tag, or one with bit 31 set: number in bits 8 to 30, class and
// constructed bits in the low octet.
void PutTag(Out& out, DWORD tag) {
    if (tag & 0x80000000u) {
        out.Put(static_cast<BYTE>((tag & 0xE0) | 0x1F));
        PutBase128(out, (tag >> 8) & 0x7FFFFF);
    } else {
        out.Put(static_cast<BYTE>(tag));
    }
}

void PutLength(Out& out, DWORD len) {
    if (len < 0x80) {
        out.Put(static_cast<BYTE>(len));
        return;
    }
    int n = len < 0x100 ? 1 : len < 0x10000 ? 2 : len < 0x1000000 ? 3 : 4;
    out.Put(static_cast<BYTE>(0x80 | n));
    for (int i = n - 1; i >= 0; --i) out.Put(static_cast<BYTE>(len >> (8 * i)));
}

// A 32-bit value in the fewest octets that keep its two's-complement value.
void PutNumber(Out& out, BYTE tag, DWORD v) {
    int n = 4;
    while (n > 1) {
        DWORD top9 = (v >> (8 * n - 9)) & 0x1FF;
        if (top9 != 0 && top9 != 0x1FF) break;
        --n;
    }
    out.Put(tag);
    PutLength(out, static_cast<DWORD>(n));
    for (int i = n - 1; i >= 0; --i) out.Put(static_cast<BYTE>(v >> (8 * i)));
}

// An unsigned 32-bit value (Counter, Gauge, TimeTicks): as a non-negative
// number, so a value of 2^31 or more takes 5 octets, the first 0; written
// as a signed one it would read back as another value.
void PutUnsigned(Out& out, BYTE tag, DWORD v) {
    if (!(v & 0x80000000u)) {
        PutNumber(out, tag, v);
        return;
    }
    const BYTE content[5] = {0, static_cast<BYTE>(v >> 24), static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 8),
                             static_cast<BYTE>(v)};
    out.Put(tag);
    PutLength(out, 5);
    out.Put(content, 5);
}

void PutConstructed(Out& out, DWORD tag, const Out& content) {
    PutTag(out, tag);
    PutLength(out, static_cast<DWORD>(content.used));
    out.Put(content.p, content.used);
}

void PutOctets(Out& out, BYTE tag, const void* data, int n) {
    out.Put(tag);
    PutLength(out, static_cast<DWORD>(n));
    out.Put(static_cast<const BYTE*>(data), n);
}

int PutOid(Out& out, const SNMPOID& oid) {
    if (oid.count > OSNMP_MAX_SUBIDS) return kErrUnsupported;
    BYTE area[5 * OSNMP_MAX_SUBIDS + 8];
    Out content{area, static_cast<int>(sizeof(area))};
    if (oid.count >= 2) {
        PutBase128(content, 40ull * oid.ids[0] + oid.ids[1]);
        for (int i = 2; i < oid.count; ++i) PutBase128(content, oid.ids[i]);
    } else {
        content.Put(static_cast<BYTE>(0));
    }
    if (content.err) return content.err;
    PutOctets(out, kTagOid, area, content.used);
    return out.err;
}

// The room of a binding's value area.
int ValueRoom(const SNMPVARBIND& vb) { return OSNMP_VALUE_SIZE + std::max(0, static_cast<int>(vb.extra)); }

int PutValue(Out& out, const SNMPVARBIND& vb) {
    DWORD number = 0;
    std::memcpy(&number, vb.value, sizeof(number));
    switch (vb.type) {
    case SNMP_TYPE_INTEGER:
        PutNumber(out, kTagInteger, number);
        break;
    case SNMP_TYPE_COUNTER:
        PutUnsigned(out, kTagCounter, number);
        break;
    case SNMP_TYPE_GAUGE:
        PutUnsigned(out, kTagGauge, number);
        break;
    case SNMP_TYPE_TIMETICKS:
        PutUnsigned(out, kTagTimeTicks, number);
        break;
    case SNMP_TYPE_OCTETSTRING: {
        USHORT len;
        std::memcpy(&len, vb.value, sizeof(len));
        if (len > ValueRoom(vb) - static_cast<int>(sizeof(len))) return kErrNoRoom;
        PutOctets(out, kTagOctetString, vb.value + sizeof(len), len);
        break;
    }
    case SNMP_TYPE_OID: {
        SNMPOID oid{};
        const int have = std::min(ValueRoom(vb), static_cast<int>(sizeof(oid)));
        std::memcpy(&oid, vb.value, static_cast<size_t>(have));
        const int capacity = (have - static_cast<int>(offsetof(SNMPOID, ids))) / static_cast<int>(sizeof(DWORD));
        if (oid.count > OSNMP_MAX_SUBIDS) return kErrUnsupported;
        if (oid.count > capacity) return kErrNoRoom;
        if (int rc = PutOid(out, oid); rc < 0) return rc;
        break;
    }
    case SNMP_TYPE_NULL:
        out.Put(kTagNull);
        out.Put(static_cast<BYTE>(0));
        break;
    case SNMP_TYPE_IPADDRESS:
        PutOctets(out, kTagIpAddress, vb.value, 4);
        break;
    default:
        return kErrUnsupported;
    }
    return out.err;
}

int EncodeBindings(Out& out, const SNMPVARBINDLIST& list) {
    if (list.count > OSNMP_MAX_VARBINDS) return kErrNoRoom;
    BYTE area[kWorkArea];
    Out content{area, kWorkArea};
    for (DWORD i = 0; i < list.count; ++i) {
        if (!list.list[i]) return kErrUnsupported;
        int n = OSnmpEncodeVarbind(list.list[i], area + content.used, kWorkArea - content.used);
        if (n < 0) return n;
        content.used += n;
    }
    PutConstructed(out, kTagSequence, content);
    return out.err;
}

// Hundredths of a second since the system started.
DWORD UpTimeHundredths() {
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count() / 10);
}

// ---- decoding ----------------------------------------------------------------

struct In {
    const BYTE* p;
    int size;
    int pos = 0;
    int Left() const { return size - pos; }
};

int GetTag(In& in, DWORD* tag) {
    if (in.Left() < 1) return kErrMalformed;
    const BYTE first = in.p[in.pos++];
    if ((first & 0x1F) != 0x1F) {
        *tag = first;
        return 0;
    }
    DWORD number = 0;
    for (;;) {
        if (in.Left() < 1) return kErrMalformed;
        const BYTE b = in.p[in.pos++];
        if (number > (0x7FFFFFu >> 7)) return kErrUnsupported;  // beyond what a tag value holds
        number = (number << 7) | (b & 0x7F);
        if (!(b & 0x80)) break;
    }
    *tag = 0x80000000u | (number << 8) | (first & 0xE0);
    return 0;
}

// A length as it is written, whatever remains after it.
int GetDeclaredLength(In& in, DWORD* value) {
    if (in.Left() < 1) return kErrMalformed;
    const BYTE first = in.p[in.pos++];
    *value = 0;
    if (first < 0x80) {
        *value = first;
    } else if (first > 0x80) {
        const int n = first & 0x7F;
        if (n > 4) return kErrUnsupported;
        if (in.Left() < n) return kErrMalformed;
        for (int i = 0; i < n; ++i) *value = (*value << 8) | in.p[in.pos++];
    }
    return 0;
}

// A length, checked against the octets that remain after it.
int GetLength(In& in, int* len) {
    DWORD value;
    if (int rc = GetDeclaredLength(in, &value); rc < 0) return rc;
    if (value > static_cast<DWORD>(in.Left())) return kErrMalformed;
    *len = static_cast<int>(value);
    return 0;
}

int GetHeader(In& in, DWORD expected, int* len) {
    DWORD tag;
    if (int rc = GetTag(in, &tag); rc < 0) return rc;
    if (tag != expected) return kErrMalformed;
    return GetLength(in, len);
}

// Base-128 groups of at most 32 bits; the content ends at `end`.
int GetBase128(In& in, int end, DWORD* value) {
    DWORD v = 0;
    for (;;) {
        if (in.pos >= end) return kErrMalformed;
        const BYTE b = in.p[in.pos++];
        if (v > (0xFFFFFFFFu >> 7)) return kErrUnsupported;
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) break;
    }
    *value = v;
    return 0;
}

int GetOidContent(In& in, int len, SNMPOID* oid) {
    *oid = SNMPOID{};
    if (len < 1) return kErrMalformed;
    const int end = in.pos + len;
    DWORD first;
    if (int rc = GetBase128(in, end, &first); rc < 0) return rc;
    const DWORD x = first < 40 ? 0 : first < 80 ? 1 : 2;
    oid->ids[0] = x;
    oid->ids[1] = first - 40 * x;
    int count = 2;
    while (in.pos < end) {
        if (count >= OSNMP_MAX_RECV_SUBIDS) return kErrOidTooLong;
        if (int rc = GetBase128(in, end, &oid->ids[count]); rc < 0) return rc;
        ++count;
    }
    oid->count = static_cast<USHORT>(count);
    return 0;
}

int GetSigned(In& in, int len, LONG* out) {
    if (len > 4) return kErrUnsupported;
    DWORD v = 0;
    if (len > 0 && (in.p[in.pos] & 0x80)) v = 0xFFFFFFFFu;
    for (int i = 0; i < len; ++i) v = (v << 8) | in.p[in.pos++];
    *out = static_cast<LONG>(v);
    return 0;
}

// Unsigned numbers: up to 4 octets, or 5 whose first is 0 (a value of 2^31
// or more written with its leading zero octet) when `fiveOctets`.
int GetUnsigned(In& in, int len, bool fiveOctets, DWORD* out) {
    if (len > 5 || (len == 5 && (!fiveOctets || in.p[in.pos] != 0))) return kErrUnsupported;
    DWORD v = 0;
    for (int i = 0; i < len; ++i) v = (v << 8) | in.p[in.pos++];
    *out = v;
    return 0;
}

int GetInteger(In& in, LONG* out) {
    int len;
    if (int rc = GetHeader(in, kTagInteger, &len); rc < 0) return rc;
    return GetSigned(in, len, out);
}

// An OCTET STRING of at most `capacity` octets; a zero octet follows it
// when it is shorter.
int GetOctetString(In& in, BYTE* target, int capacity, int* length) {
    int len;
    if (int rc = GetHeader(in, kTagOctetString, &len); rc < 0) return rc;
    if (len > capacity) return kErrNoRoom;
    std::memcpy(target, in.p + in.pos, static_cast<size_t>(len));
    if (len < capacity) target[len] = 0;
    in.pos += len;
    *length = len;
    return 0;
}

// The value of one binding, by its own tag.
struct DecodedValue {
    DWORD type = SNMP_TYPE_OTHER;
    int need = 0;  // octets of the value area in use
    // An OCTET STRING of up to 4,094 octets needs its length word and two
    // octets more (terminator and pad): len + 4 octets.
    BYTE area[kDecodeValueArea + 2];
};

int GetValue(In& in, DecodedValue* value) {
    value->type = SNMP_TYPE_OTHER;
    value->need = 0;
    DWORD tag;
    int len;
    if (int rc = GetTag(in, &tag); rc < 0) return rc;
    if (int rc = GetLength(in, &len); rc < 0) return rc;
    switch (tag) {
    case kTagInteger: {
        LONG v;
        if (int rc = GetSigned(in, len, &v); rc < 0) return rc;
        value->type = SNMP_TYPE_INTEGER;
        std::memcpy(value->area, &v, sizeof(v));
        value->need = sizeof(v);
        return 0;
    }
    case kTagEnumerated:
    case kTagCounter:
    case kTagGauge:
    case kTagTimeTicks: {
        DWORD v;
        if (int rc = GetUnsigned(in, len, tag != kTagEnumerated, &v); rc < 0) return rc;
        value->type = tag == kTagEnumerated ? SNMP_TYPE_INTEGER
                      : tag == kTagCounter  ? SNMP_TYPE_COUNTER
                      : tag == kTagGauge    ? SNMP_TYPE_GAUGE
                                            : SNMP_TYPE_TIMETICKS;
        std::memcpy(value->area, &v, sizeof(v));
        value->need = sizeof(v);
        return 0;
    }
    case kTagOctetString: {
        // The binding keeps the 16-bit length, the octets and two octets
        // after them (the closing zero and one spare): the work area is two
        // octets longer than the value area, so every string the value
        // area's capacity admits fits with them.
        constexpr int kAround = 4;
        const int capacity = kDecodeValueArea - static_cast<int>(sizeof(USHORT));
        if (len > capacity) return kErrNoRoom;
        const USHORT l16 = static_cast<USHORT>(len);
        std::memcpy(value->area, &l16, sizeof(l16));
        std::memcpy(value->area + sizeof(l16), in.p + in.pos, static_cast<size_t>(len));
        value->area[sizeof(l16) + len] = 0;
        value->area[sizeof(l16) + len + 1] = 0;
        in.pos += len;
        value->type = SNMP_TYPE_OCTETSTRING;
        value->need = len + kAround;
        return 0;
    }
    case kTagOid: {
        SNMPOID oid;
        if (int rc = GetOidContent(in, len, &oid); rc < 0) return rc;
        std::memcpy(value->area, &oid, sizeof(oid));
        value->type = SNMP_TYPE_OID;
        value->need = sizeof(oid);
        return 0;
    }
    case kTagIpAddress:
        if (len != 4) return kErrUnsupported;
        std::memcpy(value->area, in.p + in.pos, 4);
        in.pos += 4;
        value->type = SNMP_TYPE_IPADDRESS;
        value->need = 4;
        return 0;
    case kTagNull:
        in.pos += len;
        value->type = SNMP_TYPE_NULL;
        return 0;
    default:  // v2c exceptions, Counter64, anything else: no value
        in.pos += len;
        value->type = SNMP_TYPE_OTHER;
        return 0;
    }
}

void ReleaseList(SNMPVARBINDLIST* list) {
    const DWORD n = std::min<DWORD>(list->count, OSNMP_MAX_VARBINDS);
    for (DWORD i = 0; i < n; ++i) {
        std::free(list->list[i]);
        list->list[i] = nullptr;
    }
    list->count = 0;
}

}  // namespace

// ---- bindings ------------------------------------------------------------------

SNMPVARBIND* OSnmpNewVarbind(int size, const SNMPVARBIND* templ) {
    const int templExtra = templ ? std::max(0, static_cast<int>(templ->extra)) : 0;
    const int area = std::max({size, templExtra, 0});
    auto* vb = static_cast<SNMPVARBIND*>(std::calloc(1, sizeof(SNMPVARBIND) + static_cast<size_t>(area)));
    if (!vb) return nullptr;
    if (templ) std::memcpy(vb, templ, sizeof(SNMPVARBIND) + static_cast<size_t>(templExtra));
    // The record states the whole area it has, so that its value can be
    // checked against it.
    vb->extra = area;
    return vb;
}

void OSnmpFreeVarbinds(SNMPVARBINDLIST* list) {
    if (list) ReleaseList(list);
}

void OSnmpRemoveVarbind(SNMPVARBINDLIST* list, int index) {
    if (!list || index < 0 || static_cast<DWORD>(index) >= std::min<DWORD>(list->count, OSNMP_MAX_VARBINDS)) return;
    std::free(list->list[index]);
    const DWORD n = std::min<DWORD>(list->count, OSNMP_MAX_VARBINDS);
    for (DWORD i = static_cast<DWORD>(index); i + 1 < n; ++i) list->list[i] = list->list[i + 1];
    list->list[n - 1] = nullptr;
    list->count = n - 1;
}

int OSnmpCopyVarbinds(SNMPVARBINDLIST* target, const SNMPVARBINDLIST* source) {
    if (!target || !source) return kErrNoMessage;
    const DWORD n = std::min<DWORD>(source->count, OSNMP_MAX_VARBINDS);
    SNMPVARBINDLIST copy{};
    for (DWORD i = 0; i < n; ++i) {
        if (!source->list[i]) continue;
        SNMPVARBIND* vb = OSnmpNewVarbind(kCopyExtra, source->list[i]);
        if (!vb) {
            ReleaseList(&copy);
            *target = SNMPVARBINDLIST{};
            return kErrNoRoom;
        }
        copy.list[copy.count++] = vb;
    }
    *target = copy;
    return static_cast<int>(copy.count);
}

SNMPVARBINDLIST* OSnmpMessageVarbinds(SNMPMSG* message) {
    if (!message) return nullptr;
    return message->pduType == SNMP_PDU_TRAP ? &message->trap.bindings : &message->pdu.bindings;
}

int OSnmpCopyMessage(SNMPMSG* target, const SNMPMSG* source) {
    if (!target || !source) return kErrNoMessage;
    *target = *source;
    const SNMPVARBINDLIST* from =
        source->pduType == SNMP_PDU_TRAP ? &source->trap.bindings : &source->pdu.bindings;
    int rc = OSnmpCopyVarbinds(OSnmpMessageVarbinds(target), from);
    return rc < 0 ? rc : 0;
}

// ---- encoding ------------------------------------------------------------------

int OSnmpEncodeVarbind(const SNMPVARBIND* binding, BYTE* output, int room) {
    if (!binding) return kErrUnsupported;
    BYTE area[kBindingArea];
    Out content{area, kBindingArea};
    if (int rc = PutOid(content, binding->name); rc < 0) return rc;
    if (int rc = PutValue(content, *binding); rc < 0) return rc;
    Out out{output, output ? std::max(0, room) : INT_MAX};
    PutConstructed(out, kTagSequence, content);
    return out.err ? out.err : out.used;
}

int OSnmpEncodeMessage(const SNMPMSG* message, BYTE* output, int* length) {
    if (!message || !length) return kErrNoMessage;
    if (message->communityLength > OSNMP_COMMUNITY_MAX) return kErrNoRoom;

    BYTE pduArea[kWorkArea];
    Out pdu{pduArea, kWorkArea};
    if (message->pduType <= SNMP_PDU_SET) {
        const SNMPPDU& body = message->pdu;
        PutNumber(pdu, kTagInteger, static_cast<DWORD>(body.requestId));
        PutNumber(pdu, kTagInteger, static_cast<DWORD>(body.errorStatus));
        PutNumber(pdu, kTagInteger, static_cast<DWORD>(body.errorIndex));
        if (int rc = EncodeBindings(pdu, body.bindings); rc < 0) return rc;
    } else if (message->pduType == SNMP_PDU_TRAP) {
        const SNMPTRAPPDU& body = message->trap;
        if (int rc = PutOid(pdu, body.enterprise); rc < 0) return rc;
        PutOctets(pdu, kTagIpAddress, body.agentAddress, 4);
        PutNumber(pdu, kTagInteger, static_cast<DWORD>(body.genericTrap));
        PutNumber(pdu, kTagInteger, static_cast<DWORD>(body.specificTrap));
        PutUnsigned(pdu, kTagTimeTicks, body.timeStamp ? body.timeStamp : UpTimeHundredths());
        if (int rc = EncodeBindings(pdu, body.bindings); rc < 0) return rc;
    } else {
        return kErrUnsupported;
    }
    if (pdu.err) return pdu.err;

    BYTE msgArea[kWorkArea];
    Out msg{msgArea, kWorkArea};
    PutNumber(msg, kTagInteger, message->version);
    PutOctets(msg, kTagOctetString, message->community, message->communityLength);
    PutConstructed(msg, kTagPdu + message->pduType, pdu);
    if (msg.err) return msg.err;

    // The whole must fit the work area and the caller's room; nothing is
    // written into the caller's area unless it fits.
    Out whole{nullptr, kWorkArea};
    PutConstructed(whole, kTagSequence, msg);
    if (whole.err) return whole.err;
    if (output) {
        if (whole.used > *length) return kErrNoRoom;
        Out out{output, *length};
        PutConstructed(out, kTagSequence, msg);
        if (out.err) return out.err;
    }
    *length = whole.used;
    return 0;
}

// ---- decoding ------------------------------------------------------------------

int OSnmpDecodePdu(SNMPPDU* body, int count, const BYTE* octets, int size) {
    if (!body) return kErrNoMessage;
    body->bindings = SNMPVARBINDLIST{};
    if (!octets || size < 0) return kErrMalformed;
    const int limit = std::clamp(count, 0, OSNMP_MAX_VARBINDS);
    In in{octets, size};
    int rc = GetInteger(in, &body->requestId);
    if (rc == 0) rc = GetInteger(in, &body->errorStatus);
    if (rc == 0) rc = GetInteger(in, &body->errorIndex);
    int len;
    if (rc == 0) rc = GetHeader(in, kTagSequence, &len);
    DecodedValue value;
    // The datagram's end bounds the bindings, not the list's declared length.
    while (rc == 0 && in.Left() > 0 && static_cast<int>(body->bindings.count) < limit) {
        rc = GetHeader(in, kTagSequence, &len);
        SNMPOID name;
        if (rc == 0) rc = GetHeader(in, kTagOid, &len);
        if (rc == 0) rc = GetOidContent(in, len, &name);
        if (rc == 0) rc = GetValue(in, &value);
        if (rc < 0) break;
        SNMPVARBIND* vb = OSnmpNewVarbind(std::max(0, value.need - OSNMP_VALUE_SIZE), nullptr);
        if (!vb) {
            rc = kErrNoRoom;
            break;
        }
        vb->name = name;
        vb->type = value.type;
        std::memcpy(vb->value, value.area, static_cast<size_t>(value.need));
        body->bindings.list[body->bindings.count++] = vb;
    }
    if (rc < 0) {
        ReleaseList(&body->bindings);
        return rc;
    }
    return in.pos;
}

namespace {

// What follows a message's outer header up to the PDU's length: version,
// community and PDU tag, into `message` (its PDU type). A Trap gives -4.
int GetVersionCommunityAndPduTag(In& in, SNMPMSG* message) {
    LONG version;
    if (int rc = GetInteger(in, &version); rc < 0) return rc;
    message->version = static_cast<DWORD>(version);
    int communityLength;
    if (int rc = GetOctetString(in, reinterpret_cast<BYTE*>(message->community), OSNMP_COMMUNITY_MAX,
                                &communityLength);
        rc < 0)
        return rc;
    message->communityLength = static_cast<USHORT>(communityLength);
    DWORD tag;
    if (int rc = GetTag(in, &tag); rc < 0) return rc;
    if ((tag & kTagPdu) != kTagPdu || (tag & 0x80000000u)) return kErrMalformed;
    const DWORD type = tag & ~static_cast<DWORD>(kTagPdu);
    if (type == SNMP_PDU_TRAP) return kErrUnsupported;
    if (type > SNMP_PDU_TRAP) return kErrMalformed;
    message->pduType = type;
    return 0;
}

}  // namespace

int OSnmpDecodeMessage(SNMPMSG* message, const BYTE* datagram, int size) {
    if (!message) return kErrNoMessage;
    std::memset(message, 0, sizeof(*message));
    if (!datagram || size < 0) return kErrMalformed;
    In in{datagram, size};
    int len;
    if (int rc = GetHeader(in, kTagSequence, &len); rc < 0) return rc;
    if (in.pos + len != size) return kErrMalformed;
    if (int rc = GetVersionCommunityAndPduTag(in, message); rc < 0) return rc;
    if (int rc = GetLength(in, &len); rc < 0) return rc;
    int rc = OSnmpDecodePdu(&message->pdu, OSNMP_MAX_VARBINDS, datagram + in.pos, size - in.pos);
    return rc < 0 ? rc : 0;
}

int OSnmpDecodeHead(SNMPMSG* head, DWORD* declared, const BYTE* octets, int size) {
    if (!head || !declared) return kErrNoMessage;
    std::memset(head, 0, sizeof(*head));
    *declared = 0;
    if (!octets || size < 0) return kErrMalformed;
    In in{octets, size};
    // The outer SEQUENCE and the PDU may run past the octets at hand; what
    // they hold up to the error-index must not.
    DWORD tag, length;
    if (int rc = GetTag(in, &tag); rc < 0) return rc;
    if (tag != kTagSequence) return kErrMalformed;
    if (int rc = GetDeclaredLength(in, &length); rc < 0) return rc;
    const unsigned long long whole = static_cast<unsigned long long>(in.pos) + length;
    if (int rc = GetVersionCommunityAndPduTag(in, head); rc < 0) return rc;
    if (int rc = GetDeclaredLength(in, &length); rc < 0) return rc;
    int rc = GetInteger(in, &head->pdu.requestId);
    if (rc == 0) rc = GetInteger(in, &head->pdu.errorStatus);
    if (rc == 0) rc = GetInteger(in, &head->pdu.errorIndex);
    if (rc < 0) return rc;
    *declared = static_cast<DWORD>(std::min<unsigned long long>(whole, 0xFFFFFFFFull));
    return 0;
}
