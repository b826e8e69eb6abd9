// The per-device queries (IPP and IPPS state, PCL and PS font tables, the
// duplex media path) and the four SetRequests that give a device a new IPv4
// address, mask and gateway. One request at a time, each with its own
// receive loop, on a session opened for the operation.
#include <cstring>
#include <mutex>

#include "drvsnmp.h"

// Asks one device for its state or changes its address, and writes what it learns into the
// caller's record or a return value. Each public entry point takes the process-wide lock, starts
// Winsock, opens a Manager on session 0 and passes its requests through Ask, whose callback gets
// the result through the user pointer. The searches take the same non-recursive lock and use the
// same session number, so a thread that holds the lock must not call these functions. The
// callbacks end the receive loop through OSnmpStop, and the duplex walk also reads the stop value
// to decide whether to ask again.
extern std::mutex g_drvsnmpLock;

namespace {

// Bounds both the rows asked for and the writes into the record's font arrays, so pclFonts and
// psFonts must each hold at least this many entries.
constexpr int kFontRows = 500;
constexpr int kMaxDuplexSteps = 100;
constexpr const char* kIpp = "1.3.6.1.4.1.32473.1.1.2.1.5.7.14.1.1.1.2";
constexpr const char* kIpps = "1.3.6.1.4.1.32473.1.1.2.1.5.7.8.1.1.11";
constexpr const char* kPclFonts = "1.3.6.1.4.1.32473.1.1.1.1.6.6.2.1.3.1";
constexpr const char* kPsFonts = "1.3.6.1.4.1.32473.1.1.1.1.6.6.1.1.3.1";
constexpr const char* kAddressMode = "1.3.6.1.4.1.32473.1.1.2.1.5.7.1.1.1.6.1";
constexpr const char* kAddress = "1.3.6.1.4.1.32473.1.1.2.1.5.7.1.1.1.3.1";
constexpr const char* kMask = "1.3.6.1.4.1.32473.1.1.2.1.5.7.1.1.1.4.1";
constexpr const char* kGateway = "1.3.6.1.4.1.32473.1.1.2.1.5.7.1.1.1.5.1";
constexpr const char* kMediaPathType = "1.3.6.1.2.1.43.13.4.1.9";

SNMPOID Oid(const char* text) {
    SNMPOID oid{};
    OSnmpOidFromText(&oid, text);
    return oid;
}

// Both names must have at least n parts, so a name shorter than the prefix never matches and no
// part beyond either count is compared.
bool Begins(const SNMPOID& name, const SNMPOID& prefix, int n) {
    if (name.count < n || prefix.count < n) return false;
    for (int i = 0; i < n; ++i)
        if (name.ids[i] != prefix.ids[i]) return false;
    return true;
}

// Reads four octets whatever the binding holds, so callers check for SNMP_TYPE_INTEGER first. The
// copy avoids an unaligned read from the octet buffer.
LONG Integer(const SNMPVARBIND* b) {
    LONG v;
    std::memcpy(&v, b->value, 4);
    return v;
}

// The session on a new socket of the family, bound to port 0.
struct Manager {
    // Stays false when the socket, the bind or the session open fails. Callers must test it before
    // they call Ask.
    bool open = false;
    explicit Manager(int family) {
        SOCKET s = socket(family, SOCK_DGRAM, 0);
        if (s == INVALID_SOCKET) return;
        sockaddr_storage local{};
        local.ss_family = static_cast<sa_family_t>(family);
        const int length = family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
        if (bind(s, reinterpret_cast<sockaddr*>(&local), length) != 0 ||
            OSnmpOpen(static_cast<LONG_PTR>(s), OSNMP_MODE_MANAGER) != 0) {
            // The session did not open, so the destructor will not act and the socket has to be
            // closed here.
            closesocket(s);
            return;
        }
        open = true;
    }
    ~Manager() {
        if (open) OSnmpClose(0, 1);
    }
};

// The record's address on the agent port.
int Destination(const SNMPDEVINFO& record, sockaddr_storage* to, bool forceIPv6 = false) {
    std::memset(to, 0, sizeof(*to));
    USHORT family;
    std::memcpy(&family, record.address, 2);
    const USHORT port = htons(static_cast<USHORT>(OSnmpReadAgentPort()));
    if (family == AF_INET && !forceIPv6) {
        auto* a4 = reinterpret_cast<sockaddr_in*>(to);
        a4->sin_family = AF_INET;
        a4->sin_port = port;
        std::memcpy(&a4->sin_addr, record.address + 4, 4);
        return AF_INET;
    }
    auto* a6 = reinterpret_cast<sockaddr_in6*>(to);
    a6->sin6_family = AF_INET6;
    a6->sin6_port = port;
    std::memcpy(&a6->sin6_addr, record.address + 8, 16);
    // The zone the answer came in by: a link-local address (what the
    // multicast search finds) names no device without it, and a request to
    // it without its zone is not sent at all.
    if (family == 23 || family == AF_INET6) std::memcpy(&a6->sin6_scope_id, record.address + 24, 4);
    return AF_INET6;
}

// Sends one request with a single binding and runs its receive loop.
int Ask(int pduType, const SNMPOID& name, const SNMPVARBIND* value, int write, const sockaddr* to,
        OSNMPCALLBACK callback, void* user, LONG_PTR userValue, bool* sent = nullptr) {
    SNMPMSG request;
    std::memset(&request, 0, sizeof(request));
    request.pduType = static_cast<DWORD>(pduType);
    InitSnmpRequest(&request, write);
    SNMPVARBIND* b = OSnmpNewVarbind(0, value);
    if (!b) return -9;
    // Set after the binding is made, because the value passed in for a SetRequest carries no name
    // of its own.
    b->name = name;
    if (!value) b->type = SNMP_TYPE_NULL;
    request.pdu.bindings.list[request.pdu.bindings.count++] = b;
    int stop = -1;
    const int n = OSnmpSendEx(0, &request, to, 2000);
    if (sent) *sent = n > 0;
    // The loop runs only after a successful send: a request that never went out can neither be
    // answered nor expire, and those are the events on which the callbacks stop it.
    if (n > 0) stop = OSnmpRecvLoop(0, callback, user, userValue);
    OSnmpFreeVarbinds(&request.pdu.bindings);
    return stop;
}

int IppCallBack(int session, SNMPMSG* message, SNMPVARBINDLIST*, const sockaddr* peer, void* user, LONG_PTR) {
    auto* record = static_cast<SNMPDEVINFO*>(user);
    // A null peer means the request expired. It was the only one outstanding, so the loop ends and
    // the fields keep what the caller put there.
    if (!peer) {
        OSnmpStop(session, OSNMP_STOP_FINISHED);
        return 0;
    }
    if (message->pduType != SNMP_PDU_RESPONSE) return 0;
    if (message->pdu.errorStatus != 0) {
        record->ippEnabled = 0;
        OSnmpStop(session, OSNMP_STOP_FINISHED);
        return message->pdu.errorStatus;
    }
    const SNMPOID ipp = Oid(kIpp), ipps = Oid(kIpps);
    for (DWORD i = 0; i < message->pdu.bindings.count; ++i) {
        const SNMPVARBIND* b = message->pdu.bindings.list[i];
        if (b->type != SNMP_TYPE_INTEGER) continue;
        // The returned name decides which field is set, not the request. GetNextRequest can run
        // past the object asked for, and such an answer matches neither prefix and changes
        // nothing. Of the integers only 1 counts as enabled.
        if (Begins(b->name, ipp, ipp.count))
            record->ippEnabled = Integer(b) == 1;
        else if (Begins(b->name, ipps, ipps.count))
            record->ippsEnabled = Integer(b) == 1;
    }
    OSnmpStop(session, OSNMP_STOP_FINISHED);
    return 0;
}

int FontsCallBack(int session, SNMPMSG* message, SNMPVARBINDLIST*, const sockaddr* peer, void* user,
                  LONG_PTR row) {
    auto* table = static_cast<LONG*>(user);
    if (!peer) {
        OSnmpStop(session, OSNMP_STOP_FINISHED);
        return 0;
    }
    if (message->pduType != SNMP_PDU_RESPONSE) return 0;
    // Stops before the error check, so a refused row ends its loop at once and does not wait for
    // the timeout.
    OSnmpStop(session, OSNMP_STOP_FINISHED);
    if (message->pdu.errorStatus != 0) return message->pdu.errorStatus;
    const SNMPOID pcl = Oid(kPclFonts), ps = Oid(kPsFonts);
    for (DWORD i = 0; i < message->pdu.bindings.count; ++i) {
        const SNMPVARBIND* b = message->pdu.bindings.list[i];
        // 17 is the full length of both column names; the row number is the 18th part. The row
        // passed in is zero-based and is checked against the table before the write.
        if (b->type == SNMP_TYPE_INTEGER && (Begins(b->name, pcl, 17) || Begins(b->name, ps, 17)) && row >= 0 &&
            row < kFontRows)
            table[row] = Integer(b);
    }
    return 0;
}

// The outcome of one SetRequest: answered without error, with an error, or
// not at all.
enum class SetOutcome { None, Accepted, Refused };

// A refusal is final: a later answer without an error only replaces None, so it cannot turn
// Refused into Accepted.
int SetCallBack(int session, SNMPMSG* message, SNMPVARBINDLIST*, const sockaddr* peer, void* user, LONG_PTR) {
    auto* outcome = static_cast<SetOutcome*>(user);
    if (!peer) {
        OSnmpStop(session, OSNMP_STOP_FINISHED);
        return 0;
    }
    if (message->pduType != SNMP_PDU_RESPONSE) return 0;
    if (message->pdu.errorStatus != 0) {
        *outcome = SetOutcome::Refused;
        return message->pdu.errorStatus;
    }
    if (*outcome == SetOutcome::None) *outcome = SetOutcome::Accepted;
    OSnmpStop(session, OSNMP_STOP_FINISHED);
    return 0;
}

// What the walk carries from one request to the next. The status is 2 while no integer of the
// column has been seen, 1 once one was seen but none was 3 or 4, and 0 as soon as a 3 or 4 turns
// up. The index is that of the last row accepted, with 0, 0 as the start.
struct DuplexWalk {
    DWORD status = 2;
    DWORD index[2] = {0, 0};
};

int DuplexCallBack(int session, SNMPMSG* message, SNMPVARBINDLIST*, const sockaddr* peer, void* user, LONG_PTR) {
    auto* walk = static_cast<DuplexWalk*>(user);
    if (!peer) {
        OSnmpStop(session, OSNMP_STOP_FINISHED);
        return 0;
    }
    if (message->pduType != SNMP_PDU_RESPONSE) return 0;
    if (message->pdu.errorStatus != 0) {
        OSnmpStop(session, OSNMP_STOP_FINISHED);
        return message->pdu.errorStatus;
    }
    const SNMPOID column = Oid(kMediaPathType);
    bool found = false;
    DWORD index[2] = {0, 0};
    for (DWORD i = 0; i < message->pdu.bindings.count; ++i) {
        const SNMPVARBIND* b = message->pdu.bindings.list[i];
        if (!Begins(b->name, column, column.count)) continue;
        // The column name has 11 parts, so a row with its two indexes has 13, and the indexes sit
        // at positions 11 and 12.
        if (b->name.count == 13) {
            index[0] = b->name.ids[11];
            index[1] = b->name.ids[12];
            found = true;
        }
        if (b->type == SNMP_TYPE_INTEGER) {
            const LONG v = Integer(b);
            if (v == 3 || v == 4)
                walk->status = 0;
            else if (walk->status == 2)
                walk->status = 1;
        }
    }
    // Go on only while the index advances, so a table that repeats a row
    // cannot hold the walk.
    const bool advances =
        found && (index[0] > walk->index[0] || (index[0] == walk->index[0] && index[1] > walk->index[1]));
    // Only status 1 leaves something to look for. For example, row 1.1 with value 5 gives status 1
    // and asks for the next step; row 1.2 with value 3 then gives status 0 and finishes. An answer
    // outside the column leaves found false and finishes too.
    if (advances && walk->status == 1) {
        walk->index[0] = index[0];
        walk->index[1] = index[1];
        OSnmpStop(session, OSNMP_STOP_NEXTSTEP);
    } else {
        OSnmpStop(session, OSNMP_STOP_FINISHED);
    }
    return 0;
}

// Any which other than 1 selects the PS table. If Winsock or the session cannot be started, the
// record's table is left as it was.
void FontList(int which, SNMPDEVINFO* record, bool ipv6) {
    if (!record) return;
    std::lock_guard<std::mutex> guard(g_drvsnmpLock);
    WSADATA data;
    if (WSAStartup(0x0202, &data) != 0) return;
    sockaddr_storage to;
    const int family = Destination(*record, &to, ipv6);
    {
        Manager manager(family);
        if (manager.open) {
            LONG* table = which == 1 ? record->pclFonts : record->psFonts;
            // -1 marks a row without an answer; the loop below relies on it to find the end of the
            // table.
            for (int i = 0; i < kFontRows; ++i) table[i] = -1;
            SNMPOID name = Oid(which == 1 ? kPclFonts : kPsFonts);
            name.count = static_cast<USHORT>(name.count + 1);
            for (int row = 1; row <= kFontRows; ++row) {
                name.ids[name.count - 1] = static_cast<DWORD>(row);
                Ask(SNMP_PDU_GET, name, nullptr, 0, reinterpret_cast<sockaddr*>(&to), FontsCallBack, table, row - 1);
                // An error, a timeout or a foreign answer leaves -1 and ends the table. If rows 1
                // to 3 answer and row 4 does not, entries 0 to 2 are filled and no fifth request
                // is sent.
                if (table[row - 1] == -1) break;
            }
        }
    }
    WSACleanup();
}

}  // namespace

void DrvSNMP_GetIPPStatus(SNMPDEVINFO* record) {
    if (!record) return;
    std::lock_guard<std::mutex> guard(g_drvsnmpLock);
    WSADATA data;
    if (WSAStartup(0x0202, &data) != 0) return;
    sockaddr_storage to;
    const int family = Destination(*record, &to);
    {
        // The inner block makes the session close before WSACleanup runs.
        Manager manager(family);
        if (manager.open) {
            record->ippEnabled = 0;
            record->ippsEnabled = 0;
            Ask(SNMP_PDU_GETNEXT, Oid(kIpp), nullptr, 0, reinterpret_cast<sockaddr*>(&to), IppCallBack, record, 0);
            // IPPS is asked about only when IPP came back enabled, so ippsEnabled at 0 can also
            // mean that the question was never put.
            if (record->ippEnabled)
                Ask(SNMP_PDU_GETNEXT, Oid(kIpps), nullptr, 0, reinterpret_cast<sockaddr*>(&to), IppCallBack, record,
                    0);
            if (family != AF_INET) {
                // IPP URLs are built from IPv4 addresses only.
                record->ippEnabled = 0;
                record->ippsEnabled = 0;
            }
        }
    }
    WSACleanup();
}

void DrvSNMP_GetFontList(int which, SNMPDEVINFO* record) { FontList(which, record, false); }

void DrvSNMP_GetFontListIPv6(int which, SNMPDEVINFO* record) { FontList(which, record, true); }

// All addresses are in network order. Returns 1 when the change went through and 0 otherwise;
// steps accepted before a failure are not undone.
int DrvSNMP_SetIPAddress(DWORD current, DWORD address, DWORD mask, DWORD gateway) {
    std::lock_guard<std::mutex> guard(g_drvsnmpLock);
    WSADATA data;
    if (WSAStartup(0x0202, &data) != 0) return 0;
    int result = 0;
    {
        Manager manager(AF_INET);
        if (manager.open) {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(static_cast<USHORT>(OSnmpReadAgentPort()));
            to.sin_addr.s_addr = current;
            // The address comes last because every request goes to the current one, which the
            // device may stop answering once the new address is in effect.
            struct Step {
                const char* name;
                DWORD type;
                DWORD value;
            } steps[] = {{kAddressMode, SNMP_TYPE_INTEGER, 0},
                         {kMask, SNMP_TYPE_IPADDRESS, mask},
                         {kGateway, SNMP_TYPE_IPADDRESS, gateway},
                         {kAddress, SNMP_TYPE_IPADDRESS, address}};
            result = 1;
            for (int i = 0; i < 4; ++i) {
                SNMPVARBIND value{};
                value.type = steps[i].type;
                std::memcpy(value.value, &steps[i].value, 4);  // an IpAddress stays in network order
                // Starts afresh for each step, so an earlier acceptance cannot stand in for a
                // missing answer.
                SetOutcome outcome = SetOutcome::None;
                Ask(SNMP_PDU_SET, Oid(steps[i].name), &value, 1, reinterpret_cast<sockaddr*>(&to), SetCallBack,
                    &outcome, 0);
                // Every step must be accepted; only the address itself may go
                // unanswered, since the device may already have moved.
                if (outcome == SetOutcome::Refused || (outcome == SetOutcome::None && i < 3)) {
                    result = 0;
                    break;
                }
            }
        }
    }
    WSACleanup();
    return result;
}

void DrvSNMP_GetDuplexStatus(SNMPDEVINFO* record) {
    if (!record) return;
    std::lock_guard<std::mutex> guard(g_drvsnmpLock);
    WSADATA data;
    if (WSAStartup(0x0202, &data) != 0) {
        record->duplexStatus = 2;
        return;
    }
    sockaddr_storage to;
    Destination(*record, &to);
    DuplexWalk walk;
    {
        Manager manager(AF_INET);
        if (manager.open) {
            for (int step = 0; step < kMaxDuplexSteps; ++step) {
                SNMPOID name = Oid(kMediaPathType);
                // The first request names the bare column; later ones append the last row's index,
                // so that GetNextRequest returns the row after it.
                if (walk.index[0] && walk.index[1]) {
                    name.ids[name.count++] = walk.index[0];
                    name.ids[name.count++] = walk.index[1];
                }
                const int stop = Ask(SNMP_PDU_GETNEXT, name, nullptr, 0, reinterpret_cast<sockaddr*>(&to),
                                     DuplexCallBack, &walk, 0);
                // A timeout, a failed send or a finished walk all give a stop value other than
                // NEXTSTEP and end the loop, with the status reached so far kept.
                if (stop != OSNMP_STOP_NEXTSTEP || walk.status == 0) break;
            }
        }
    }
    // Also written when the session did not open, in which case it is the initial 2.
    record->duplexStatus = walk.status;
    WSACleanup();
}
