// Helpers of the SNMP engine tests: BER building, bindings and values.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "osnmp.h"

namespace snmptest {

using Bytes = std::vector<BYTE>;

// Lengths below 128 take one octet; longer ones take a first octet of 0x80 plus the count of
// length octets, then the length with its highest octet first. 300 becomes 82 01 2C.
inline Bytes Length(size_t n) {
    if (n < 0x80) return {static_cast<BYTE>(n)};
    Bytes out;
    for (size_t v = n; v; v >>= 8) out.insert(out.begin(), static_cast<BYTE>(v));
    out.insert(out.begin(), static_cast<BYTE>(0x80 | out.size()));
    return out;
}

// tag, length, content
inline Bytes Tlv(BYTE tag, const Bytes& content) {
    Bytes out{tag};
    Bytes len = Length(content.size());
    out.insert(out.end(), len.begin(), len.end());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Keeps the low 32 bits in two's complement and starts from four octets. A leading octet goes
// while its eight bits and the next bit are all equal, since it then only repeats the sign: -42
// becomes the single octet D6, while 128 keeps two, 00 80, so that it doesn't read as negative.
inline Bytes Int(long v) {
    Bytes out;
    unsigned long u = static_cast<unsigned long>(v) & 0xFFFFFFFFul;
    int n = 4;
    while (n > 1) {
        unsigned long top9 = (u >> (8 * n - 9)) & 0x1FF;
        if (top9 != 0 && top9 != 0x1FF) break;
        --n;
    }
    for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<BYTE>(u >> (8 * i)));
    return Tlv(0x02, out);
}

// The BER content of an identifier given as text.
inline Bytes OidContent(const char* text) {
    SNMPOID oid;
    // Text that doesn't parse, or has fewer than two numbers, gives empty content, so Oid then
    // yields 06 00.
    if (OSnmpOidFromText(&oid, text) != 0 || oid.count < 2) return {};
    auto base128 = [](Bytes& out, unsigned long long v) {
        Bytes g;
        do {
            // Groups of seven bits are found from the low end and put in front. The first one
            // found ends up last and keeps its high bit clear; the others carry 0x80 for "more
            // follows". 98009 becomes 85 FD 59.
            g.insert(g.begin(), static_cast<BYTE>((v & 0x7F) | (g.empty() ? 0 : 0x80)));
            v >>= 7;
        } while (v);
        out.insert(out.end(), g.begin(), g.end());
    };
    Bytes out;
    // The first two numbers share one value, so 1.3 becomes 43 (2B).
    base128(out, 40ull * oid.ids[0] + oid.ids[1]);
    for (int i = 2; i < oid.count; ++i) base128(out, oid.ids[i]);
    return out;
}

inline Bytes Oid(const char* text) { return Tlv(0x06, OidContent(text)); }

inline Bytes Binding(const char* name, const Bytes& value) { return Tlv(0x30, Cat({Oid(name), value})); }

// A whole message around a PDU body of bindings.
inline Bytes Message(BYTE pduTag, long requestId, const std::vector<Bytes>& bindings,
                     const std::string& community = "public", long version = 0, long errorStatus = 0) {
    Bytes list;
    // Each binding must already be a complete TLV, as Binding builds it; they are only joined
    // here.
    for (const auto& b : bindings) list.insert(list.end(), b.begin(), b.end());
    Bytes pdu = Tlv(pduTag, Cat({Int(requestId), Int(errorStatus), Int(0), Tlv(0x30, list)}));
    return Tlv(0x30, Cat({Int(version), Tlv(0x04, Str(community)), pdu}));
}

inline SNMPOID MakeOid(const char* text) {
    SNMPOID oid{};
    OSnmpOidFromText(&oid, text);
    return oid;
}

inline std::string OidText(const SNMPOID& oid) {
    std::string s;
    for (int i = 0; i < oid.count; ++i) s += (i ? "." : "") + std::to_string(oid.ids[i]);
    return s;
}

// A new binding with a NULL value.
inline SNMPVARBIND* NullBinding(const char* name) {
    SNMPVARBIND* vb = OSnmpNewVarbind(0, nullptr);
    vb->name = MakeOid(name);
    vb->type = SNMP_TYPE_NULL;
    return vb;
}

inline DWORD Number(const SNMPVARBIND* vb) {
    // Copied out, not cast, so the value bytes need no alignment.
    DWORD v;
    std::memcpy(&v, vb->value, sizeof(v));
    return v;
}

// The value starts with a USHORT length in host order, followed by the octets. The length decides,
// so zero octets inside the text survive.
inline std::string Text(const SNMPVARBIND* vb) {
    USHORT len;
    std::memcpy(&len, vb->value, sizeof(len));
    return std::string(reinterpret_cast<const char*>(vb->value) + sizeof(len), len);
}

inline SNMPOID OidValue(const SNMPVARBIND* vb) {
    SNMPOID oid;
    std::memcpy(&oid, vb->value, sizeof(oid));
    return oid;
}

inline std::string IpText(const SNMPVARBIND* vb) {
    return std::to_string(vb->value[0]) + "." + std::to_string(vb->value[1]) + "." + std::to_string(vb->value[2]) +
           "." + std::to_string(vb->value[3]);
}

// A request message with NULL bindings.
inline SNMPMSG Request(DWORD pduType, std::initializer_list<const char*> names, const std::string& community) {
    // The community must fit the message's field and the names its binding list; neither is
    // checked here. The bindings are new ones, which the caller releases with OSnmpFreeVarbinds.
    SNMPMSG msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.pduType = pduType;
    msg.communityLength = static_cast<USHORT>(community.size());
    std::memcpy(msg.community, community.data(), community.size());
    for (const char* n : names) msg.pdu.bindings.list[msg.pdu.bindings.count++] = NullBinding(n);
    return msg;
}

}  // namespace snmptest
