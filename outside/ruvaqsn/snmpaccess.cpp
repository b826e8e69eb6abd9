// SNMPAccess over the project's SNMP codec and a connected UDP socket.
#include "snmpaccess.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <random>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "osnmp.h"
#include "rx/profile.h"

namespace {

// Sizes the index arrays in SNMPQuery, which refuses a larger indexCount before it reads any
// variable argument.
constexpr int kMaxIndexParts = 8;
// An SNMPv1 agent answers a GETNEXT past its last object with this status, so SNMPQuery reports it
// as the end of the table.
constexpr int kNoSuchName = 2;  // SNMPv1 error-status

struct Settings {
    int port = 161;
    int timeoutMs = 1000;
    int retries = 1;
};

// A value out of range gives the default, not the nearest limit: Timeout 5 yields 1000, not 10. A
// huge number turns negative in the cast and so falls below lo.
int ReadInt(const char16_t* key, int def, int lo, int hi) {
    UINT v = GetPrivateProfileIntW(reinterpret_cast<LPCWSTR>(u"SNMPAccess"), reinterpret_cast<LPCWSTR>(key), def,
                                   reinterpret_cast<LPCWSTR>(u"ruvaqsn.ini"));
    int value = static_cast<int>(v);
    return value < lo || value > hi ? def : value;
}

Settings ReadSettings() {
    Settings s;
    s.port = ReadInt(u"Port", 161, 1, 65535);
    s.timeoutMs = ReadInt(u"Timeout", 1000, 10, 60000);
    s.retries = ReadInt(u"Retries", 1, 0, 10);
    return s;
}

// The mask keeps the id from 0 to 2147483647. Each thread has its own generator, so queries
// running at once need no lock.
LONG NewRequestId() {
    thread_local std::mt19937 gen{std::random_device{}()};
    return static_cast<LONG>(gen() & 0x7FFFFFFF);
}

// type decides which pointers are set: integer, or length with buffer. They point into the
// caller's memory and are not released here.
struct Column {
    DWORD number = 0;
    int type = 0;
    int32_t* integer = nullptr;
    uint32_t* length = nullptr;
    uint8_t* buffer = nullptr;
};

// Releases the bindings of a message when it goes out of scope.
struct MessageGuard {
    // A reference, so bindings added after the guard is made are released too.
    SNMPMSG& msg;
    ~MessageGuard() { OSnmpFreeVarbinds(&msg.pdu.bindings); }
};

class Socket {
public:
    // A failed open leaves fd_ negative; Exchange tests for that and the destructor then closes
    // nothing.
    Socket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

// Sends the request and waits for its GetResponse from the device.
int Exchange(const GENADDR& address, const Settings& settings, const SNMPMSG& request, SNMPMSG& response) {
    BYTE out[OSNMP_DATAGRAM_MAX];
    int length = sizeof out;
    // Encoded once: every resend carries the same request id, so a late answer to an earlier send
    // is still accepted.
    if (OSnmpEncodeMessage(&request, out, &length) != 0) return SNMPACCESS_BADARGUMENT;
    Socket sock;
    if (sock.fd() < 0) return SNMPACCESS_NOANSWER;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(settings.port));
    // Already in network byte order, so only the port is converted.
    to.sin_addr.s_addr = address.address;
    // Connected: the kernel passes on datagrams of the device only.
    if (::connect(sock.fd(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return SNMPACCESS_NOANSWER;
    using Clock = std::chrono::steady_clock;
    BYTE in[OSNMP_DATAGRAM_MAX];
    // Retries 1 gives attempts 0 and 1, so two sends and, at 1000 ms each, about two seconds at
    // most.
    for (int attempt = 0; attempt <= settings.retries; ++attempt) {
        if (::send(sock.fd(), out, static_cast<size_t>(length), 0) != length) {
            // A connected UDP socket reports the port-unreachable reply to an earlier send here,
            // so sending again is pointless. Other send failures use up one attempt without
            // waiting.
            if (errno == ECONNREFUSED) return SNMPACCESS_NOANSWER;
            continue;
        }
        // Fixed once per attempt, so stray datagrams and interrupted waits can't prolong it: after
        // 400 of 1000 ms, the next poll gets at most 600.
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(settings.timeoutMs);
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) break;
            pollfd p{sock.fd(), POLLIN, 0};
            int ready = ::poll(&p, 1, static_cast<int>(left));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            // MSG_TRUNC makes recv return the datagram's full length even when it was cut to fit,
            // which is how the size check below can notice it.
            ssize_t n = ::recv(sock.fd(), in, sizeof in, MSG_TRUNC);
            if (n < 0) {
                if (errno == EINTR) continue;
                // Port unreachable: nothing listens there.
                return SNMPACCESS_NOANSWER;
            }
            if (static_cast<size_t>(n) > sizeof in) continue;  // larger than any answer: dropped
            // Clears the pointers left by a rejected answer, whose bindings are already freed.
            response = SNMPMSG{};
            if (OSnmpDecodeMessage(&response, in, static_cast<int>(n)) != 0) continue;
            // On a match the bindings pass to the caller, who must free them; those of any other
            // decoded message are freed below.
            if (response.pduType == SNMP_PDU_RESPONSE && response.pdu.requestId == request.pdu.requestId)
                return SNMPACCESS_OK;
            OSnmpFreeVarbinds(&response.pdu.bindings);
        }
    }
    return SNMPACCESS_NOANSWER;
}

bool IsNumber(DWORD type) {
    return type == SNMP_TYPE_INTEGER || type == SNMP_TYPE_COUNTER || type == SNMP_TYPE_GAUGE ||
           type == SNMP_TYPE_TIMETICKS;
}

// Stores a binding's value into a column; false when the type does not fit.
bool Store(const SNMPVARBIND& vb, const Column& col) {
    if (col.type == SNMPACCESS_TYPE_INTEGER) {
        if (!IsNumber(vb.type)) return false;
        // The four octets are copied as they are, so a counter of 4294967295 reads as -1.
        std::memcpy(col.integer, vb.value, sizeof(int32_t));
        return true;
    }
    if (vb.type != SNMP_TYPE_OCTETSTRING) return false;
    uint16_t have = 0;
    std::memcpy(&have, vb.value, sizeof have);
    // A text value starts with its 16-bit length. This is the room left after it: the fixed area
    // plus extra, with a negative extra taken as 0.
    const size_t area = OSNMP_VALUE_SIZE + static_cast<size_t>(std::max<LONG>(vb.extra, 0)) - sizeof have;
    // The smallest of stated length, room in the binding and room at the caller: 20 octets into a
    // buffer of 16 store 16, and *length becomes 16. No terminator is added.
    const size_t n = std::min({static_cast<size_t>(have), area, static_cast<size_t>(*col.length)});
    if (n > 0) std::memcpy(col.buffer, vb.value + sizeof have, n);
    *col.length = static_cast<uint32_t>(n);
    return true;
}

void Clear(const Column& col) {
    if (col.type == SNMPACCESS_TYPE_INTEGER)
        *col.integer = 0;
    else
        *col.length = 0;
}

}  // namespace

// Settings are read once per object, so a changed ini file affects only objects made later.
SNMPAccess::SNMPAccess() {
    Settings s = ReadSettings();
    port_ = s.port;
    timeoutMs_ = s.timeoutMs;
    retries_ = s.retries;
}

SNMPAccess::~SNMPAccess() = default;

// Reads and checks all arguments before anything is sent, then builds one binding per column,
// exchanges messages and stores the answer. Columns are stored one after another, so after
// SNMPACCESS_ERROR some may already hold new values.
int SNMPAccess::SNMPQuery(SNMP_OPCODE op, GENADDR& address, const char* community, uint32_t /*size*/,
                          const uint16_t* base, const char* /*text*/, uint32_t indexCount, ...) {
    if ((op != SNMP_OPCODE_GET && op != SNMP_OPCODE_GETNEXT) || indexCount < 1 || indexCount > kMaxIndexParts)
        return SNMPACCESS_BADARGUMENT;
    int32_t* index[kMaxIndexParts] = {};
    Column columns[OSNMP_MAX_VARBINDS];
    int columnCount = 0;
    bool ok = true;
    va_list ap;
    va_start(ap, indexCount);
    // Stops at the first wrong type or null pointer: the positions of later arguments can't be
    // known once one doesn't match.
    for (uint32_t i = 0; i < indexCount && ok; ++i) {
        ok = va_arg(ap, int) == SNMPACCESS_TYPE_INTEGER;
        if (ok) index[i] = va_arg(ap, int32_t*);
        ok = ok && index[i];
    }
    while (ok) {
        int number = va_arg(ap, int);
        if (number == 0) break;
        if (number < 0 || columnCount == OSNMP_MAX_VARBINDS) {
            ok = false;
            break;
        }
        Column& c = columns[columnCount++];
        c.number = static_cast<DWORD>(number);
        c.type = va_arg(ap, int);
        if (c.type == SNMPACCESS_TYPE_INTEGER) {
            c.integer = va_arg(ap, int32_t*);
            ok = c.integer != nullptr;
        } else if (c.type == SNMPACCESS_TYPE_OCTETSTRING) {
            c.length = va_arg(ap, uint32_t*);
            c.buffer = va_arg(ap, uint8_t*);
            // A null buffer is accepted only with a room of 0, where Store copies nothing.
            ok = c.length && (c.buffer || *c.length == 0);
        } else {
            ok = false;
        }
    }
    va_end(ap);
    if (!ok || columnCount == 0 || !community || !base) return SNMPACCESS_BADARGUMENT;
    // Looks one octet past the limit, to tell a community of exactly the maximum from one that is
    // too long.
    const size_t communityLength = ::strnlen(community, OSNMP_COMMUNITY_MAX + 1);
    const int baseCount = base[0];
    if (communityLength > OSNMP_COMMUNITY_MAX || baseCount < 1 ||
        baseCount + 1 + static_cast<int>(indexCount) > OSNMP_MAX_RECV_SUBIDS)
        return SNMPACCESS_BADARGUMENT;
    // Never a broadcast: the community would go out to every device.
    if (address.family != 2 || address.address == 0xFFFFFFFFu || address.address == 0)
        return SNMPACCESS_BADARGUMENT;

    // Builds base.column.index: base {2, 1, 3}, column 6 and index 1 give 1.3.6.1. values is a
    // parameter so that the same code names both the row asked for and the row answered.
    auto name = [&](DWORD column, const int32_t* const* values, SNMPOID& oid) {
        oid = SNMPOID{};
        for (int i = 0; i < baseCount; ++i) oid.ids[oid.count++] = base[1 + i];
        oid.ids[oid.count++] = column;
        for (uint32_t i = 0; i < indexCount; ++i) oid.ids[oid.count++] = static_cast<DWORD>(*values[i]);
    };

    SNMPMSG request{};
    // Made before the first binding is added, so the early return in the loop below frees those
    // already made.
    MessageGuard requestGuard{request};
    request.pduType = op == SNMP_OPCODE_GET ? SNMP_PDU_GET : SNMP_PDU_GETNEXT;
    request.version = 0;
    request.communityLength = static_cast<USHORT>(communityLength);
    std::memcpy(request.community, community, communityLength);
    request.pdu.requestId = NewRequestId();
    for (int i = 0; i < columnCount; ++i) {
        SNMPVARBIND* vb = OSnmpNewVarbind(0, nullptr);
        if (!vb) return SNMPACCESS_ERROR;
        // Bindings follow column order, which lets the answer be matched by position.
        name(columns[i].number, index, vb->name);
        vb->type = SNMP_TYPE_NULL;
        request.pdu.bindings.list[request.pdu.bindings.count++] = vb;
    }

    SNMPMSG response{};
    Settings settings;
    settings.port = port_;
    settings.timeoutMs = timeoutMs_;
    settings.retries = retries_;
    int rc = Exchange(address, settings, request, response);
    if (rc != SNMPACCESS_OK) return rc;
    // Made only after success, since Exchange has itself freed the bindings of answers it turned
    // down.
    MessageGuard responseGuard{response};
    const SNMPPDU& pdu = response.pdu;
    if (pdu.errorStatus != 0)
        return op == SNMP_OPCODE_GETNEXT && pdu.errorStatus == kNoSuchName ? SNMPACCESS_ENDOFTABLE : SNMPACCESS_ERROR;
    if (pdu.bindings.count != static_cast<DWORD>(columnCount)) return SNMPACCESS_ERROR;

    // The index values of the row answered.
    int32_t rowValues[kMaxIndexParts] = {};
    const int32_t* row[kMaxIndexParts] = {};
    // For GET the expected row is the one asked for; GETNEXT replaces these pointers below.
    for (uint32_t i = 0; i < indexCount; ++i) row[i] = index[i];
    if (op == SNMP_OPCODE_GETNEXT) {
        const SNMPOID& first = pdu.bindings.list[0]->name;
        SNMPOID column;
        name(columns[0].number, index, column);
        bool inColumn = first.count == baseCount + 1 + static_cast<int>(indexCount) &&
                        pdu.bindings.list[0]->type != SNMP_TYPE_OTHER;
        // i <= baseCount covers the base and the column number after it. The first column alone
        // decides whether the table has ended.
        for (int i = 0; inColumn && i <= baseCount; ++i) inColumn = first.ids[i] == column.ids[i];
        if (!inColumn) return SNMPACCESS_ENDOFTABLE;
        for (uint32_t i = 0; i < indexCount; ++i) {
            // Kept aside rather than written to *index, as a later column may still fail.
            rowValues[i] = static_cast<int32_t>(first.ids[baseCount + 1 + i]);
            row[i] = &rowValues[i];
        }
    }
    for (int i = 0; i < columnCount; ++i) {
        const SNMPVARBIND& vb = *pdu.bindings.list[i];
        SNMPOID expected;
        name(columns[i].number, row, expected);
        if (OSnmpOidCompare(&vb.name, &expected) != 0 || vb.name.count != expected.count) {
            // A column the row lacks (GETNEXT went on to another row).
            if (op == SNMP_OPCODE_GET) return SNMPACCESS_ERROR;
            Clear(columns[i]);
            continue;
        }
        if (!Store(vb, columns[i])) return SNMPACCESS_ERROR;
    }
    // The last step, so a failed GETNEXT leaves the caller's index on the old row.
    if (op == SNMP_OPCODE_GETNEXT)
        for (uint32_t i = 0; i < indexCount; ++i) *index[i] = rowValues[i];
    return SNMPACCESS_OK;
}
