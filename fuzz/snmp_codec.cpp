// The SNMP message decoder over arbitrary datagrams. A datagram that decodes
// is encoded again (when the encoder can write what was read) and must then
// decode to the same message.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "osnmp.h"

namespace {

// Aborts rather than returning an error, so that a broken rule ends the run as a crash on the
// input that caused it.
void Check(bool ok) {
    if (!ok) std::abort();
}

// The octets of a value that carry it, by type.
int ValueSize(const SNMPVARBIND* vb) {
    switch (vb->type) {
    case SNMP_TYPE_INTEGER:
    case SNMP_TYPE_COUNTER:
    case SNMP_TYPE_GAUGE:
    case SNMP_TYPE_TIMETICKS:
    case SNMP_TYPE_IPADDRESS:
        return 4;
    // The value starts with a 16-bit length in host order, which counts towards the size: 5 octets
    // give 7. Types without a case give 0, so only their type is compared.
    case SNMP_TYPE_OCTETSTRING: {
        USHORT len;
        std::memcpy(&len, vb->value, sizeof(len));
        return 2 + len;
    }
    case SNMP_TYPE_OID:
        return static_cast<int>(sizeof(SNMPOID));
    default:
        return 0;
    }
}

// Lengths and counts are compared before the data they bound, so the memcmp and the loop below
// stay within both messages.
void Compare(const SNMPMSG& a, const SNMPMSG& b) {
    Check(a.pduType == b.pduType && a.version == b.version && a.communityLength == b.communityLength);
    Check(std::memcmp(a.community, b.community, a.communityLength) == 0);
    Check(a.pdu.requestId == b.pdu.requestId && a.pdu.errorStatus == b.pdu.errorStatus &&
          a.pdu.errorIndex == b.pdu.errorIndex);
    Check(a.pdu.bindings.count == b.pdu.bindings.count);
    for (DWORD i = 0; i < a.pdu.bindings.count; ++i) {
        const SNMPVARBIND* x = a.pdu.bindings.list[i];
        const SNMPVARBIND* y = b.pdu.bindings.list[i];
        Check(OSnmpOidCompare(&x->name, &y->name) == 0 && x->name.count == y->name.count);
        Check(x->type == y->type);
        const int n = ValueSize(x);
        // The sizes must match first, since n comes from x alone and also bounds the read of y.
        Check(n == ValueSize(y) && std::memcmp(x->value, y->value, static_cast<size_t>(n)) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Keeps the cast to int exact.
    if (size > 65536) return 0;
    const int n = static_cast<int>(size);

    SNMPMSG msg;
    const int rc = OSnmpDecodeMessage(&msg, data, n);
    if (rc != 0) {
        Check(rc == -1 || rc == -4 || rc == -9 || rc == -11);
        // A failed decode must leave no bindings, as this branch frees none.
        Check(msg.pdu.bindings.count == 0);
    } else {
        Check(msg.pduType <= SNMP_PDU_SET && msg.pdu.bindings.count <= OSNMP_MAX_VARBINDS);
        BYTE out[OSNMP_DATAGRAM_MAX];
        // Goes in as the room in the buffer and comes back as the encoded length, which the second
        // decode takes.
        int len = sizeof(out);
        if (OSnmpEncodeMessage(&msg, out, &len) == 0) {
            SNMPMSG again;
            Check(OSnmpDecodeMessage(&again, out, len) == 0);
            Compare(msg, again);
            OSnmpFreeVarbinds(&again.pdu.bindings);
        }
        SNMPMSG copy;
        if (OSnmpCopyMessage(&copy, &msg) == 0) {
            Compare(msg, copy);
            // The copy is freed apart from msg, whose list is freed below, so it must own its
            // bindings.
            OSnmpFreeVarbinds(&copy.pdu.bindings);
        }
        OSnmpFreeVarbinds(&msg.pdu.bindings);
    }

    // The PDU body reader on its own, from any offset.
    SNMPPDU body;
    // Runs on refused datagrams too. A negative result passes the check, and the bindings are
    // freed whatever the result, so the reader must leave them fit to free even when it fails.
    const int read = OSnmpDecodePdu(&body, OSNMP_MAX_VARBINDS, data, n);
    Check(read <= n);
    OSnmpFreeVarbinds(&body.bindings);
    return 0;
}
