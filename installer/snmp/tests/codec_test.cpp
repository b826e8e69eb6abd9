// The SNMP message codec: encoding, decoding and malformed datagrams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "osnmp.h"
#include "snmp_test_util.h"

using namespace snmptest;

namespace {

// Owns a decoded message's bindings.
struct Decoded {
    // Decoding fills this in place, and the destructor releases its bindings whatever `rc` says.
    // That works for failed decodes because the decoder hands back a binding count of 0 with its
    // error codes.
    SNMPMSG msg;
    int rc;
    // The result code is kept instead of asserted, so one type serves both the valid and the
    // malformed datagrams. A test must look at `rc` before it uses the message.
    explicit Decoded(const Bytes& d) { rc = OSnmpDecodeMessage(&msg, d.data(), static_cast<int>(d.size())); }
    ~Decoded() { OSnmpFreeVarbinds(OSnmpMessageVarbinds(&msg)); }
    // There is no range check: the caller first asserts `rc` or the binding count, since an index
    // past the count reads a slot that holds no binding.
    const SNMPVARBIND* at(int i) const { return msg.pdu.bindings.list[i]; }
};

// Owns a message built by a test.
struct Built {
    SNMPMSG msg;
    // This copies the structure but not the bindings behind its pointers, so ownership moves here.
    // The message passed in must not be freed as well.
    explicit Built(const SNMPMSG& m) : msg(m) {}
    ~Built() { OSnmpFreeVarbinds(OSnmpMessageVarbinds(&msg)); }
};

// `len` goes in as the room in `out` and comes back as the octets written. A failed encoding gives
// an empty result, so comparing it with expected octets fails too; pass `rc` to see the code
// itself.
Bytes Encode(const SNMPMSG& msg, int* rc = nullptr) {
    Bytes out(OSNMP_DATAGRAM_MAX);
    int len = static_cast<int>(out.size());
    int r = OSnmpEncodeMessage(&msg, out.data(), &len);
    if (rc) *rc = r;
    out.resize(r == 0 ? static_cast<size_t>(len) : 0);
    return out;
}

// Unlike the message encoder, which returns 0 and reports the length through a pointer, the
// binding encoder returns the length itself, and a value of 0 or below becomes an empty result.
// The 1100 octets exceed the encoder's 1024-octet work area, so the room given here is not what
// limits a binding.
Bytes EncodeBinding(const SNMPVARBIND* vb) {
    Bytes out(1100);
    int n = OSnmpEncodeVarbind(vb, out.data(), static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

}  // namespace

TEST(SnmpCodec, EncodesTheDiscoveryRequestByteForByteAndDecodesItBack) {
    // The lengths nest from the inside out: the name takes 9 octets and the NULL 2, so the binding
    // is 0x0B; with its header it makes the list 0x0D; three 3-octet integers and the 15-octet
    // list make the PDU 0x18; version 3, community 8 and PDU 26 make the outer 0x25, or 39 octets
    // with the header.
    Built req(Request(SNMP_PDU_GETNEXT, {"1.3.6.1.2.1.1.2"}, "mervok"));
    // The expected octets carry request-id 1, so it is fixed here whatever the helper put in.
    req.msg.pdu.requestId = 1;
    const Bytes expected = Cat({{0x30, 0x25, 0x02, 0x01, 0x00, 0x04, 0x06},
                                Str("mervok"),
                                {0xA1, 0x18, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x0D, 0x30,
                                 0x0B, 0x06, 0x07, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x02, 0x05, 0x00}});
    ASSERT_EQ(expected.size(), 39u);
    int rc;
    EXPECT_EQ(Encode(req.msg, &rc), expected);
    EXPECT_EQ(rc, 0);

    // Without an output area the encoder still succeeds and reports the size needed, so a caller
    // can ask first and allocate afterwards.
    int needed = 0;
    EXPECT_EQ(OSnmpEncodeMessage(&req.msg, nullptr, &needed), 0);
    EXPECT_EQ(needed, 39);
    // One octet too few is refused with -9. The 0xEE fill must survive unchanged, which shows that
    // the size is checked before anything is written to the caller's area.
    Bytes shortArea(38, 0xEE);
    int room = 38;
    EXPECT_EQ(OSnmpEncodeMessage(&req.msg, shortArea.data(), &room), -9);
    EXPECT_EQ(shortArea, Bytes(38, 0xEE));

    Decoded d(expected);
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(d.msg.pduType, static_cast<DWORD>(SNMP_PDU_GETNEXT));
    EXPECT_EQ(d.msg.version, 0u);
    EXPECT_EQ(std::string(d.msg.community, d.msg.communityLength), "mervok");
    // The decoder puts a zero after the community text, although the length is also held
    // separately.
    EXPECT_EQ(d.msg.community[6], 0);
    EXPECT_EQ(d.msg.pdu.requestId, 1);
    EXPECT_EQ(d.msg.pdu.errorStatus, 0);
    EXPECT_EQ(d.msg.pdu.errorIndex, 0);
    ASSERT_EQ(d.msg.pdu.bindings.count, 1u);
    EXPECT_EQ(OidText(d.at(0)->name), "1.3.6.1.2.1.1.2");
    EXPECT_EQ(d.at(0)->type, SNMP_TYPE_NULL);
}

TEST(SnmpCodec, NumbersUseTheFewestOctets) {
    // `tail` is the whole encoded value: tag, length and content. INTEGER is signed, so 0x80 needs
    // a leading 00 to stay positive, while 0xFFFFFFFF is -1 and shrinks to a single FF, and
    // 0xFFFFFF7F is -129, or FF 7F. The other types are unsigned but follow the same sign rule:
    // 3000000000 is B2 D0 5E 00, whose top bit is set, so it takes a fifth octet, 00.
    struct Case {
        DWORD type;
        DWORD value;
        Bytes tail;
    } cases[] = {
        {SNMP_TYPE_INTEGER, 0x7FFFFFFF, {0x02, 0x04, 0x7F, 0xFF, 0xFF, 0xFF}},
        {SNMP_TYPE_INTEGER, 0x80, {0x02, 0x02, 0x00, 0x80}},
        {SNMP_TYPE_INTEGER, 0xFFFFFFFF, {0x02, 0x01, 0xFF}},
        {SNMP_TYPE_INTEGER, 0, {0x02, 0x01, 0x00}},
        {SNMP_TYPE_INTEGER, 0xFFFFFF7F, {0x02, 0x02, 0xFF, 0x7F}},
        {SNMP_TYPE_COUNTER, 3000000000u, {0x41, 0x05, 0x00, 0xB2, 0xD0, 0x5E, 0x00}},
        {SNMP_TYPE_GAUGE, 0xFFFFFFFFu, {0x42, 0x05, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
        {SNMP_TYPE_COUNTER, 0x7FFFFFFFu, {0x41, 0x04, 0x7F, 0xFF, 0xFF, 0xFF}},
        {SNMP_TYPE_GAUGE, 255, {0x42, 0x02, 0x00, 0xFF}},
        {SNMP_TYPE_TIMETICKS, 65536, {0x43, 0x03, 0x01, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SNMPVARBIND* vb = OSnmpNewVarbind(0, nullptr);
        vb->name = MakeOid("1.3");
        vb->type = c.type;
        // Numbers lie in the value area as four octets in host order; the encoder turns them into
        // network order and drops the surplus leading octets.
        std::memcpy(vb->value, &c.value, sizeof(c.value));
        const Bytes enc = EncodeBinding(vb);
        // The name 1.3 packs into one octet, 40 * 1 + 3 = 0x2B, so its tag, length and content are
        // the 3 octets added to the tail's size.
        const Bytes expected = Cat({{0x30, static_cast<BYTE>(3 + c.tail.size()), 0x06, 0x01, 0x2B}, c.tail});
        EXPECT_EQ(enc, expected) << "type " << std::hex << c.type << " value " << c.value;

        // The same octets go back through the decoder, so a wrong sign extension or a leading 00
        // that is not stripped would show up as a different number.
        Decoded d(Message(0xA2, 7, {enc}));
        ASSERT_EQ(d.rc, 0);
        EXPECT_EQ(d.at(0)->type, c.type);
        EXPECT_EQ(Number(d.at(0)), c.value);
        // This binding was never put into a message's list, so it is freed singly. Name and value
        // are part of the same allocation.
        std::free(vb);
    }
}

TEST(SnmpCodec, SubIdentifiersKeepThirtyTwoBits) {
    // Each sub-identifier is written in groups of seven bits, with the top bit set on all but the
    // last octet. 98009 is 5 * 16384 + 125 * 128 + 89, which gives 85 FD 59. The first two numbers
    // share one sub-identifier: 2.999 becomes 2 * 40 + 999 = 1079 = 8 * 128 + 55, or 88 37, so it
    // may need more than one octet.
    struct Case {
        const char* oid;
        Bytes content;
    } cases[] = {
        {"1.3.127", {0x2B, 0x7F}},
        {"1.3.128", {0x2B, 0x81, 0x00}},
        {"1.3.65535", {0x2B, 0x83, 0xFF, 0x7F}},
        {"1.3.6.1.4.1.98009", {0x2B, 0x06, 0x01, 0x04, 0x01, 0x85, 0xFD, 0x59}},
        {"1.3.4294967295", {0x2B, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"2.999.1", {0x88, 0x37, 0x01}},
    };
    for (const auto& c : cases) {
        SNMPVARBIND* vb = NullBinding(c.oid);
        const Bytes expected = Tlv(0x30, Cat({Tlv(0x06, c.content), {0x05, 0x00}}));
        EXPECT_EQ(EncodeBinding(vb), expected) << c.oid;
        std::free(vb);

        Decoded d(Message(0xA2, 1, {expected}));
        ASSERT_EQ(d.rc, 0) << c.oid;
        // Decoding has to split the first sub-identifier again: 1079 is 80 or more and therefore
        // belongs to root 2, leaving 999.
        EXPECT_EQ(OidText(d.at(0)->name), c.oid);
    }
    // Enterprise 98009 stays apart from 32473, which 16 bits would make of it.
    SNMPOID a = MakeOid("1.3.6.1.4.1.98009"), b = MakeOid("1.3.6.1.4.1.32473");
    EXPECT_GT(OSnmpOidCompare(&a, &b), 0);
}

TEST(SnmpCodec, ValuesOfEveryTypeSurviveARoundTrip) {
    // Thirty-two octets is the longest community the decoder accepts; 33 are refused with -9 in
    // the table of malformed datagrams.
    Built msg(Request(SNMP_PDU_RESPONSE, {}, std::string(32, 'c')));
    msg.msg.version = 1;
    msg.msg.pdu.requestId = -123456;
    msg.msg.pdu.errorStatus = 2;
    msg.msg.pdu.errorIndex = 1;
    // Appends a binding whose value area receives `size` raw octets. `extra` must be given when
    // the value does not fit the 64 octets a binding has by itself. Once in the list, the binding
    // belongs to `msg`, which frees it.
    auto add = [&](const char* name, DWORD type, const void* value, size_t size, int extra = 0) {
        SNMPVARBIND* vb = OSnmpNewVarbind(extra, nullptr);
        vb->name = MakeOid(name);
        vb->type = type;
        std::memcpy(vb->value, value, size);
        msg.msg.pdu.bindings.list[msg.msg.pdu.bindings.count++] = vb;
    };
    const LONG negative = -42;
    add("1.3.6.1.2.1.1.7.0", SNMP_TYPE_INTEGER, &negative, 4);
    // A string value is a 16-bit length in host order followed by the characters, with no
    // terminator needed.
    BYTE text[2 + 11];
    USHORT len = 11;
    std::memcpy(text, &len, 2);
    std::memcpy(text + 2, "Printer RXA", 11);
    add("1.3.6.1.2.1.1.5.0", SNMP_TYPE_OCTETSTRING, text, sizeof(text));
    SNMPOID oidValue = MakeOid("1.3.6.1.4.1.98009.1.1.1");
    // An identifier as a value is a whole SNMPOID structure, which needs the additional room that
    // OSNMP_OID_VALUE_EXTRA asks for.
    add("1.3.6.1.2.1.1.2.0", SNMP_TYPE_OID, &oidValue, sizeof(oidValue), OSNMP_OID_VALUE_EXTRA);
    const BYTE ip[4] = {192, 0, 2, 7};
    add("1.3.6.1.2.1.4.20.1.1", SNMP_TYPE_IPADDRESS, ip, 4);
    const DWORD big = 4294967295u;
    add("1.3.6.1.2.1.2.2.1.10.1", SNMP_TYPE_COUNTER, &big, 4);
    add("1.3.6.1.2.1.2.2.1.5.1", SNMP_TYPE_GAUGE, &big, 4);
    add("1.3.6.1.2.1.1.3.0", SNMP_TYPE_TIMETICKS, &big, 4);
    // A NULL has no content, but memcpy wants a valid pointer even for zero octets, hence the
    // empty string.
    add("1.3.6.1.2.1.1.1.0", SNMP_TYPE_NULL, "", 0);

    int rc;
    const Bytes enc = Encode(msg.msg, &rc);
    ASSERT_EQ(rc, 0);
    Decoded d(enc);
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(d.msg.version, 1u);
    EXPECT_EQ(std::string(d.msg.community, 32), std::string(32, 'c'));
    EXPECT_EQ(d.msg.pdu.requestId, -123456);
    EXPECT_EQ(d.msg.pdu.errorStatus, 2);
    EXPECT_EQ(d.msg.pdu.errorIndex, 1);
    ASSERT_EQ(d.msg.pdu.bindings.count, 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(OidText(d.at(i)->name), OidText(msg.msg.pdu.bindings.list[i]->name));
        EXPECT_EQ(d.at(i)->type, msg.msg.pdu.bindings.list[i]->type);
    }
    // `Number` yields the unsigned 32 bits, so the cast back to LONG is what recovers -42 from
    // 0xFFFFFFD6.
    EXPECT_EQ(static_cast<LONG>(Number(d.at(0))), -42);
    EXPECT_EQ(Text(d.at(1)), "Printer RXA");
    EXPECT_EQ(OidText(OidValue(d.at(2))), "1.3.6.1.4.1.98009.1.1.1");
    EXPECT_EQ(IpText(d.at(3)), "192.0.2.7");
    EXPECT_EQ(Number(d.at(4)), big);
    EXPECT_EQ(Number(d.at(5)), big);
    EXPECT_EQ(Number(d.at(6)), big);

    // A deep copy owns bindings of its own.
    SNMPMSG copy;
    ASSERT_EQ(OSnmpCopyMessage(&copy, &d.msg), 0);
    ASSERT_EQ(copy.pdu.bindings.count, 8u);
    EXPECT_NE(copy.pdu.bindings.list[1], d.msg.pdu.bindings.list[1]);
    EXPECT_EQ(Text(copy.pdu.bindings.list[1]), "Printer RXA");
    // The copied string needs just 13 octets and would fit without extra room, yet a copied
    // binding comes with at least 1000 spare octets. Code that writes longer values into a copy
    // can count on that.
    EXPECT_GE(copy.pdu.bindings.list[1]->extra, 1000);
    OSnmpRemoveVarbind(&copy.pdu.bindings, 8);  // outside: nothing
    EXPECT_EQ(copy.pdu.bindings.count, 8u);
    // Removing a binding closes the gap: the string that was at index 1 is found at index 0
    // afterwards, and the shortened list still encodes.
    OSnmpRemoveVarbind(&copy.pdu.bindings, 0);
    ASSERT_EQ(copy.pdu.bindings.count, 7u);
    EXPECT_EQ(Text(copy.pdu.bindings.list[0]), "Printer RXA");
    int copyRc;
    Encode(copy, &copyRc);
    EXPECT_EQ(copyRc, 0);
    // `copy` is not wrapped in an owning type, so it is released by hand. The count drops to 0
    // with it, so the list no longer offers the released pointers.
    OSnmpFreeVarbinds(&copy.pdu.bindings);
    EXPECT_EQ(copy.pdu.bindings.count, 0u);
}

TEST(SnmpCodec, ReceivedLengthsInEveryForm) {
    // 82 01 00: a string of 256 octets; 80: an empty one.
    const Bytes longString = Cat({{0x04, 0x82, 0x01, 0x00}, Bytes(256, 'a')});
    Decoded a(Message(0xA2, 1, {Binding("1.3.6.1.2.1.1.1.0", longString)}));
    ASSERT_EQ(a.rc, 0);
    EXPECT_EQ(Text(a.at(0)), std::string(256, 'a'));
    // Of the 4 octets added, two hold the length and two follow the text. The first 64 are part of
    // every binding, so 256 characters need 196 extra.
    EXPECT_EQ(a.at(0)->extra, 256 + 4 - 64);

    // 80 announces zero length octets, which this decoder reads as length 0. BER itself uses that
    // octet for the indefinite form.
    Decoded b(Message(0xA2, 1, {Binding("1.3.6.1.2.1.1.1.0", {0x04, 0x80})}));
    ASSERT_EQ(b.rc, 0);
    EXPECT_EQ(Text(b.at(0)), "");

    // The value here is only 1 and its octet is present: what is refused is the use of five length
    // octets, not the size they state.
    Decoded c(Message(0xA2, 1, {Binding("1.3.6.1.2.1.1.1.0", {0x04, 0x85, 0, 0, 0, 0, 1, 'x'})}));
    EXPECT_EQ(c.rc, -4);
}

TEST(SnmpCodec, MalformedDatagramsGiveTheirCodes) {
    const Bytes good = Message(0xA2, 5, {Binding("1.3.6.1.2.1.1.5.0", Tlv(0x04, Str("name")))});
    auto withBinding = [](const Bytes& value, const char* name = "1.3.6.1.2.1.1.5.0") {
        return Message(0xA2, 5, {Binding(name, value)});
    };
    // The two numbers of "1.3" count as well, so 29 more make 31 sub-identifiers, one beyond the
    // limit, and 28 more make 30, which just fit.
    std::string oid31 = "1.3";
    for (int i = 0; i < 29; ++i) oid31 += ".1";
    std::string oid30 = "1.3";
    for (int i = 0; i < 28; ++i) oid30 += ".1";
    Bytes truncated(good.begin(), good.end() - 3);
    Bytes extra = good;
    extra.push_back(0);
    Bytes wrongOuter = good;
    wrongOuter[0] = 0x31;
    // The second octet is the whole outer length because this message is short enough for the
    // one-octet form. Lowering it by one leaves an octet over after the message, which is refused
    // like the extra octet above.
    Bytes shortOuter = good;
    shortOuter[1] = static_cast<BYTE>(shortOuter[1] - 1);

    // The codes fall into groups: -11 for a structure that does not hold together, such as a wrong
    // tag, a missing part or a length running past its surroundings; -4 for an item whose size or
    // kind is not supported; -9 for a community that does not fit; -1 for too many
    // sub-identifiers.
    struct Case {
        const char* what;
        Bytes datagram;
        int code;
    } cases[] = {
        {"valid", good, 0},
        {"empty datagram", {}, -11},
        {"one extra octet after the message", extra, -11},
        {"outer length shorter than the datagram", shortOuter, -11},
        {"truncated datagram", truncated, -11},
        {"outer tag not SEQUENCE", wrongOuter, -11},
        {"length of five octets", {0x30, 0x85, 0, 0, 0, 0, 5}, -4},
        {"length beyond the datagram", {0x30, 0x84, 0x7F, 0xFF, 0xFF, 0xFF}, -11},
        {"version not INTEGER", Tlv(0x30, Cat({Tlv(0x04, {}), Tlv(0x04, Str("x"))})), -11},
        {"version of five octets", Tlv(0x30, Cat({Tlv(0x02, {0, 0, 0, 0, 1}), Tlv(0x04, Str("x"))})), -4},
        {"community of 32 octets", Message(0xA2, 5, {}, std::string(32, 'k')), 0},
        {"community of 33 octets", Message(0xA2, 5, {}, std::string(33, 'k')), -9},
        {"PDU tag without context bits", Message(0x62, 5, {}), -11},
        {"PDU tag without constructed bit", Message(0x82, 5, {}), -11},
        {"PDU type 5", Message(0xA5, 5, {}), -11},
        {"PDU type 8", Message(0xA8, 5, {}), -11},
        {"Trap", Message(0xA4, 5, {}), -4},
        {"multi-octet PDU tag", Tlv(0x30, Cat({Int(0), Tlv(0x04, Str("x")), {0xBF, 0x81, 0x00, 0x00}})), -11},
        {"tag number beyond what a tag holds",
         Tlv(0x30, Cat({Int(0), Tlv(0x04, Str("x")), {0xBF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00}})), -4},
        {"request-id of five octets", Tlv(0x30, Cat({Int(0), Tlv(0x04, Str("x")),
                                                      Tlv(0xA2, Cat({Tlv(0x02, {1, 2, 3, 4, 5}), Int(0), Int(0),
                                                                     Tlv(0x30, {})}))})),
         -4},
        {"binding list not SEQUENCE", Tlv(0x30, Cat({Int(0), Tlv(0x04, Str("x")),
                                                      Tlv(0xA2, Cat({Int(1), Int(0), Int(0), Tlv(0x31, {})}))})),
         -11},
        {"binding name not OBJECT IDENTIFIER",
         Message(0xA2, 5, {Tlv(0x30, Cat({Tlv(0x04, Str("a")), {0x05, 0x00}}))}), -11},
        {"binding without a value", Message(0xA2, 5, {Tlv(0x30, Oid("1.3.6.1"))}), -11},
        {"identifier of 30 sub-identifiers", withBinding({0x05, 0x00}, oid30.c_str()), 0},
        {"identifier of 31 sub-identifiers", withBinding({0x05, 0x00}, oid31.c_str()), -1},
        {"empty identifier", Message(0xA2, 5, {Tlv(0x30, Cat({{0x06, 0x00}, {0x05, 0x00}}))}), -11},
        {"sub-identifier group running past its content",
         Message(0xA2, 5, {Tlv(0x30, Cat({{0x06, 0x02, 0x2B, 0x81}, {0x05, 0x00}}))}), -11},
        {"sub-identifier beyond 32 bits",
         Message(0xA2, 5, {Tlv(0x30, Cat({{0x06, 0x07, 0x2B, 0x90, 0x80, 0x80, 0x80, 0x80, 0x00}, {0x05, 0x00}}))}),
         -4},
        {"IpAddress of 5 octets", withBinding({0x40, 0x05, 1, 2, 3, 4, 5}), -4},
        {"IpAddress of 3 octets", withBinding({0x40, 0x03, 1, 2, 3}), -4},
        {"INTEGER of 5 octets", withBinding({0x02, 0x05, 0, 0x80, 0, 0, 0}), -4},
        {"Counter of 5 octets with a leading zero", withBinding({0x41, 0x05, 0x00, 0xB2, 0xD0, 0x5E, 0x00}), 0},
        {"Counter of 5 octets without a leading zero", withBinding({0x41, 0x05, 0x01, 0xB2, 0xD0, 0x5E, 0x00}), -4},
        {"Gauge of 6 octets", withBinding({0x42, 0x06, 0, 0, 0, 0, 0, 1}), -4},
        {"ENUMERATED of 5 octets", withBinding({0x0A, 0x05, 0, 0x80, 0, 0, 0}), -4},
        {"value running past the datagram", withBinding({0x04, 0x10, 'a'}), -11},
        {"OCTET STRING of 5000 octets in a shorter datagram",
         Message(0xA2, 5, {Tlv(0x30, Cat({Oid("1.3.6.1.2.1.1.1.0"), {0x04, 0x82, 0x13, 0x88}, Bytes(3000, 'x')}))}),
         -11},
    };
    for (const auto& c : cases) {
        Decoded d(c.datagram);
        EXPECT_EQ(d.rc, c.code) << c.what;
        // A failed decode must leave no bindings listed. `Decoded` frees whatever is listed, so a
        // stale count would make it release memory twice.
        if (d.rc != 0) {
            EXPECT_EQ(d.msg.pdu.bindings.count, 0u) << c.what;
        }
    }
    // The octets are valid here, so -8 can come only from the missing message structure.
    EXPECT_EQ(OSnmpDecodeMessage(nullptr, good.data(), static_cast<int>(good.size())), -8);
}

// The head of a message of which only the first octets are at hand: what
// it declares of its size, and the PDU fields up to the error-index.
TEST(SnmpCodec, TheHeadOfAMessageLargerThanTheOctetsAtHand) {
    // The string alone is larger than a full receive buffer, so the head has to be understood from
    // the first part while the outer length tells the real size.
    const Bytes large = Message(0xA2, 77, {Binding("1.3.6.1.2.1.1.1.0", Tlv(0x04, Bytes(5000, 'D')))}, "mervok", 1, 3);
    const Bytes small = Message(0xA2, -5, {Binding("1.3.6.1.2.1.1.5.0", Tlv(0x04, Str("name")))});
    const Bytes trap = Tlv(0x30, Cat({Int(0), Tlv(0x04, Str("public")), Tlv(0xA4, Bytes(20, 0))}));
    auto first = [](const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); };
    struct Case {
        const char* what;
        Bytes octets;
        int code;
        DWORD declared;
        LONG requestId, errorStatus;
    } cases[] = {
        {"the first 4096 octets of a larger message", first(large, OSNMP_DATAGRAM_MAX), 0,
         static_cast<DWORD>(large.size()), 77, 3},
        {"a whole message", small, 0, static_cast<DWORD>(small.size()), -5, 0},
        {"cut inside the error-index", first(small, 20), -11, 0, 0, 0},
        {"no message", Bytes(5000, 0x30), -11, 0, 0, 0},
        {"a Trap", trap, -4, 0, 0, 0},
        {"nothing", {}, -11, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SNMPMSG head;
        // The preset 99 shows that the function writes this output on failure too: the failing
        // cases expect 0, not the old value.
        DWORD declared = 99;
        EXPECT_EQ(OSnmpDecodeHead(&head, &declared, c.octets.data(), static_cast<int>(c.octets.size())), c.code);
        EXPECT_EQ(declared, c.declared);
        // The head never carries bindings, even when the whole message was at hand, so there is
        // nothing to free after this call.
        EXPECT_EQ(head.pdu.bindings.count, 0u);
        if (c.code != 0) continue;
        EXPECT_EQ(head.pduType, static_cast<DWORD>(SNMP_PDU_RESPONSE));
        EXPECT_EQ(head.pdu.requestId, c.requestId);
        EXPECT_EQ(head.pdu.errorStatus, c.errorStatus);
    }
    SNMPMSG head;
    DWORD declared;
    // Missing octets count as a malformed message (-11), whereas a missing place for the result is
    // an argument error (-8).
    EXPECT_EQ(OSnmpDecodeHead(&head, &declared, nullptr, 4), -11);
    EXPECT_EQ(OSnmpDecodeHead(nullptr, nullptr, small.data(), static_cast<int>(small.size())), -8);
}

TEST(SnmpCodec, AFailureAfterSomeBindingsReleasesThem) {
    // Two good bindings, then one whose IpAddress is malformed: the leak
    // checker of the test build sees any binding left behind.
    Decoded d(Message(0xA2, 5, {Binding("1.3.6.1.2.1.1.5.0", Tlv(0x04, Bytes(300, 'n'))),
                                Binding("1.3.6.1.2.1.1.6.0", Tlv(0x04, Str("here"))),
                                Binding("1.3.6.1.2.1.4.20.1.1", {0x40, 0x02, 1, 2})}));
    EXPECT_EQ(d.rc, -4);
    EXPECT_EQ(d.msg.pdu.bindings.count, 0u);
}

TEST(SnmpCodec, BindingsBeyondTheThirtySecondAreNotRead) {
    std::vector<Bytes> bindings;
    // One binding more than the list can hold. Decoding still succeeds and leaves the 33rd out
    // without an error, so a caller cannot tell from the code that something was omitted.
    for (int i = 1; i <= 33; ++i)
        bindings.push_back(Binding(("1.3.6.1.2.1.2.2.1.1." + std::to_string(i)).c_str(), Int(i)));
    Decoded d(Message(0xA2, 9, bindings));
    ASSERT_EQ(d.rc, 0);
    ASSERT_EQ(d.msg.pdu.bindings.count, 32u);
    EXPECT_EQ(Number(d.at(31)), 32u);
}

TEST(SnmpCodec, ExceptionsAndUnknownTypesHaveNoValueAndTheRestIsRead) {
    // The tag 0x80 is an SNMPv2 exception and 0x46 a Counter64. Neither is stored, but the length
    // of the second is used to step over its five octets; otherwise the INTEGER after it could not
    // be found.
    Decoded d(Message(0xA2, 9, {Binding("1.3.6.1.2.1.1.5.0", {0x80, 0x00}),
                                Binding("1.3.6.1.2.1.1.6.0", {0x46, 0x05, 0x01, 0x02, 0x03, 0x04, 0x05}),
                                Binding("1.3.6.1.2.1.1.7.0", Int(72))},
                      "public", 1));
    ASSERT_EQ(d.rc, 0);
    ASSERT_EQ(d.msg.pdu.bindings.count, 3u);
    EXPECT_EQ(d.at(0)->type, SNMP_TYPE_OTHER);
    EXPECT_EQ(d.at(0)->extra, 0);
    EXPECT_EQ(d.at(1)->type, SNMP_TYPE_OTHER);
    EXPECT_EQ(d.at(2)->type, SNMP_TYPE_INTEGER);
    EXPECT_EQ(Number(d.at(2)), 72u);
}

TEST(SnmpCodec, LongStringsGetExtraOctets) {
    // The length 0x0FA0 is 4000, and 4000 + 4 - 64 gives the 3940 extra octets expected below.
    const Bytes value = Cat({{0x04, 0x82, 0x0F, 0xA0}, Bytes(4000, 's')});
    Decoded d(Message(0xA2, 9, {Binding("1.3.6.1.2.1.1.1.0", value)}));
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(d.at(0)->extra, 3940);
    EXPECT_EQ(Text(d.at(0)), std::string(4000, 's'));
}

TEST(SnmpCodec, StringsAtTheEndOfTheWorkAreaStayInsideIt) {
    // A string keeps its 16-bit length and two octets after it: up to 4094
    // octets are read whole, longer ones are refused.
    struct Case {
        int octets;
        int code;
    } cases[] = {{4092, 0}, {4093, 0}, {4094, 0}, {4095, -9}};
    for (const auto& c : cases) {
        const Bytes value = Cat({{0x04, 0x82, static_cast<BYTE>(c.octets >> 8), static_cast<BYTE>(c.octets & 0xFF)},
                                 Bytes(static_cast<size_t>(c.octets), 'q')});
        // This is the content of a PDU without its tag, length or message wrapper: it starts
        // directly at the request-id.
        const Bytes pdu = Cat({Int(9), Int(0), Int(0), Tlv(0x30, Binding("1.3.6.1.2.1.1.1.0", value))});
        SNMPPDU body;
        const int rc = OSnmpDecodePdu(&body, OSNMP_MAX_VARBINDS, pdu.data(), static_cast<int>(pdu.size()));
        if (c.code == 0) {
            // On success the PDU decoder returns the number of octets it consumed, not 0 as the
            // message decoder does.
            EXPECT_EQ(rc, static_cast<int>(pdu.size())) << c.octets;
            ASSERT_EQ(body.bindings.count, 1u) << c.octets;
            EXPECT_EQ(body.bindings.list[0]->extra, c.octets + 4 - 64);
            EXPECT_EQ(Text(body.bindings.list[0]), std::string(static_cast<size_t>(c.octets), 'q'));
        } else {
            EXPECT_EQ(rc, c.code) << c.octets;
            EXPECT_EQ(body.bindings.count, 0u) << c.octets;
        }
        // This runs after both outcomes; a refused string leaves a count of 0, so there is nothing
        // to release then.
        OSnmpFreeVarbinds(&body.bindings);
    }
}

TEST(SnmpCodec, MessagesTooLargeOrInvalidAreRefused) {
    Built msg(Request(SNMP_PDU_SET, {}, "tandiqo"));
    // Each binding takes 919 octets encoded and is acceptable by itself, but five of them exceed
    // the 4096 octets of a datagram. The 8192-octet area would have room, so the refusal comes
    // from the message limit, and again nothing is written.
    for (int i = 0; i < 5; ++i) {
        SNMPVARBIND* vb = OSnmpNewVarbind(1000, nullptr);
        vb->name = MakeOid("1.3.6.1.4.1.98009.5");
        vb->type = SNMP_TYPE_OCTETSTRING;
        USHORT len = 900;
        std::memcpy(vb->value, &len, 2);
        std::memset(vb->value + 2, 'v', len);
        msg.msg.pdu.bindings.list[msg.msg.pdu.bindings.count++] = vb;
    }
    Bytes area(8192, 0xEE);
    int room = static_cast<int>(area.size());
    EXPECT_EQ(OSnmpEncodeMessage(&msg.msg, area.data(), &room), -9);
    EXPECT_EQ(area, Bytes(8192, 0xEE));

    // A string longer than its binding's value area.
    SNMPVARBIND* vb = msg.msg.pdu.bindings.list[0];
    // The value area is 64 + 1000 octets and two of them hold the length, so 1064 characters
    // cannot lie within it. Encoding them would read past the allocation.
    USHORT tooLong = 64 + 1000;
    std::memcpy(vb->value, &tooLong, 2);
    EXPECT_EQ(OSnmpEncodeVarbind(vb, area.data(), 2000), -9);
    // An unknown type code.
    vb->type = SNMP_TYPE_OTHER;
    EXPECT_EQ(OSnmpEncodeVarbind(vb, area.data(), 2000), -4);
    // A binding larger than its 1024-octet work area.
    vb->type = SNMP_TYPE_OCTETSTRING;
    // With its length this string takes 1032 octets and fits the 1064-octet value area, so here
    // the work area is the limit, not the binding.
    USHORT big = 1030;
    std::memcpy(vb->value, &big, 2);
    EXPECT_EQ(OSnmpEncodeVarbind(vb, area.data(), 2000), -9);

    // The bindings are still too large at this point, yet the result is -4 and not -9: the PDU
    // type is judged before the size.
    msg.msg.pduType = 5;
    EXPECT_EQ(OSnmpEncodeMessage(&msg.msg, area.data(), &room), -4);
}

TEST(SnmpCodec, TrapsAreEncodedButRefusedOnReceipt) {
    SNMPMSG trap;
    // Zeroing sets version 0 and an empty binding list, so the message owns nothing that would
    // have to be freed.
    std::memset(&trap, 0, sizeof(trap));
    trap.pduType = SNMP_PDU_TRAP;
    trap.communityLength = 6;
    std::memcpy(trap.community, "public", 6);
    trap.trap.enterprise = MakeOid("1.3.6.1.4.1.98009");
    const BYTE agent[4] = {10, 1, 2, 3};
    std::memcpy(trap.trap.agentAddress, agent, 4);
    trap.trap.genericTrap = 6;
    trap.trap.specificTrap = 1;
    trap.trap.timeStamp = 500;
    int rc;
    const Bytes enc = Encode(trap, &rc);
    ASSERT_EQ(rc, 0);
    // A Trap has its own layout: enterprise, agent address, generic and specific trap, time stamp
    // (500 is 01 F4) and bindings, with no request-id or error fields. The empty binding list is
    // still written, as 30 00.
    const Bytes pdu = Tlv(0xA4, Cat({Oid("1.3.6.1.4.1.98009"), {0x40, 0x04, 10, 1, 2, 3}, Int(6), Int(1),
                                     {0x43, 0x02, 0x01, 0xF4}, Tlv(0x30, {})}));
    EXPECT_EQ(enc, Tlv(0x30, Cat({Int(0), Tlv(0x04, Str("public")), pdu})));
    Decoded d(enc);
    // The datagram is well formed, so the refusal is the -4 of an unsupported kind rather than the
    // -11 of a broken one.
    EXPECT_EQ(d.rc, -4);
}

TEST(SnmpOid, CompareCopyAppendAndFill) {
    SNMPOID sysName = MakeOid("1.3.6.1.2.1.1.5"), sysName0 = MakeOid("1.3.6.1.2.1.1.5.0");
    SNMPOID sysName1 = MakeOid("1.3.6.1.2.1.1.5.1"), sysDescr0 = MakeOid("1.3.6.1.2.1.1.1.0");
    // The result is the difference at the first sub-identifier that differs, and a missing one
    // counts as 0. That makes a name equal to the same name with .0 appended, while 5 against 1
    // gives 4. Use the counts as well where the two must be told apart.
    EXPECT_EQ(OSnmpOidCompare(&sysName, &sysName0), 0);
    EXPECT_EQ(OSnmpOidCompare(&sysName1, &sysName), 1);
    EXPECT_EQ(OSnmpOidCompare(&sysName, &sysName1), -1);
    EXPECT_EQ(OSnmpOidCompare(&sysName0, &sysDescr0), 4);
    EXPECT_EQ(OSnmpOidCompare(&sysDescr0, &sysName0), -4);
    // The difference of these two does not fit a signed 32-bit result, and a plain subtraction
    // would come out as -1. The sign must still be right.
    SNMPOID big = MakeOid("1.3.4294967295"), small = MakeOid("1.3.0");
    EXPECT_GT(OSnmpOidCompare(&big, &small), 0);
    EXPECT_LT(OSnmpOidCompare(&small, &big), 0);

    SNMPOID ifPhys = MakeOid("1.3.6.1.2.1.2.2.1.6"), ifPhys3 = MakeOid("1.3.6.1.2.1.2.2.1.6.3");
    // The first ten sub-identifiers are the same; the eleventh is 3 on one side and missing, so 0,
    // on the other.
    EXPECT_EQ(OSnmpOidCompareN(&ifPhys3, &ifPhys, 10), 0);
    EXPECT_EQ(OSnmpOidCompareN(&ifPhys3, &ifPhys, 11), 3);
    EXPECT_EQ(OSnmpOidCompareN(&ifPhys, &ifPhys3, 11), -3);

    SNMPOID t;
    OSnmpOidFill(0, 7, &t);
    OSnmpOidCopy(&t, &sysName);
    EXPECT_EQ(OidText(t), "1.3.6.1.2.1.1.5");
    // Copying also clears the slots behind the copied part, in keeping with the comparison's rule
    // that a missing sub-identifier is 0.
    EXPECT_EQ(t.ids[8], 0u);
    EXPECT_EQ(t.ids[30], 0u);
    SNMPOID suffix = MakeOid("0");
    // Appending returns the new count, here 8 + 1.
    EXPECT_EQ(OSnmpOidAppend(&t, &suffix), 9);
    EXPECT_EQ(OidText(t), "1.3.6.1.2.1.1.5.0");
    SNMPOID full;
    OSnmpOidCopyN(&full, &t, 0);
    OSnmpOidFill(0, 1, &full);
    // The count is raised to the maximum by hand, so that one more sub-identifier finds no room.
    // The refusal must leave the count as it was.
    full.count = OSNMP_MAX_SUBIDS;
    EXPECT_EQ(OSnmpOidAppend(&full, &suffix), -1);
    EXPECT_EQ(full.count, OSNMP_MAX_SUBIDS);
    // A shorter copy over a longer name returns the number copied and leaves nothing of the old
    // tail.
    EXPECT_EQ(OSnmpOidCopyN(&t, &sysName, 7), 7);
    EXPECT_EQ(OidText(t), "1.3.6.1.2.1.1");
    EXPECT_EQ(t.ids[7], 0u);

    SNMPOID parsed;
    // One leading dot is accepted, but a trailing dot or a non-digit is not, and 4294967296 is the
    // first number that no longer fits 32 bits.
    EXPECT_EQ(OSnmpOidFromText(&parsed, ".1.3.6"), 0);
    EXPECT_EQ(OidText(parsed), "1.3.6");
    EXPECT_EQ(OSnmpOidFromText(&parsed, "1.3."), -1);
    EXPECT_EQ(OSnmpOidFromText(&parsed, "1.x"), -1);
    EXPECT_EQ(OSnmpOidFromText(&parsed, "1.4294967296"), -1);
}
