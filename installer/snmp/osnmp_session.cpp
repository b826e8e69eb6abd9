// The SNMP engine's session: one UDP socket, the requests sent on it and
// waiting for their answers, the receive loop and the dispatch of every
// datagram to the manager or the agent side.
//
// Deadlines are kept on one monotonic clock in milliseconds. Request
// identifiers start at a random value. An answer to a request sent to one
// address (unicast) is taken only from that address; a request to a group
// takes answers from every address (once per address), whatever the
// socket's options. The caller says so (OSnmpSendGroupEx) where it sends to
// a group; OSnmpSendEx tells one by its address.
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

#include <ifaddrs.h>
#include <net/if.h>

#include "osnmp.h"

namespace {

constexpr int kErrInUse = -1;
constexpr int kErrNoSocket = -1;
constexpr int kErrGetAddrInfo = -1;
constexpr int kErrSession = -2;
constexpr int kErrBind = -3;
constexpr int kErrFamily = -4;
constexpr int kErrArgument = -8;
constexpr int kErrNoRoom = -9;
constexpr int kErrSend = -12;

constexpr int kWindowsInet6 = 23;  // the Windows number of AF_INET6, also accepted
constexpr int kAgentPort = 161;
constexpr int kLoopStepMs = 1000;

// One source address that has answered a pending request.
struct OSNMPRESPONDER {
    sockaddr_in6 address;  // an IPv4 address in its first 16 octets
    DWORD count;
    OSNMPRESPONDER* next;
};

// One request sent in manager mode and not yet expired.
struct OSNMPPENDING {
    LONG requestId;
    ULONGLONG deadline;  // milliseconds of the monotonic clock
    OSNMPRESPONDER* responders;
    OSNMPPENDING* next;
    sockaddr_in6 destination;
    BOOL unicast;  // answers only from the destination
    SNMPMSG request;  // with its own copies of the bindings
};

struct OSNMPSESSION {
    DWORD inUse = 0;
    DWORD mode = 0;
    std::atomic<LONG> stop{0};
    LONG_PTR socket = -1;
    std::recursive_mutex lock;
    LONG requestId = 0;
    OSNMPPENDING* pending = nullptr;  // by descending deadline
    std::vector<OSNMPUNREAD> unread;  // answers too large to be read
};

OSNMPSESSION g_session;  // the session table: one entry, index 0
std::atomic<OSNMPTRACEHOOK> g_traceHook{nullptr};

OSNMPSESSION* Session(int session) {
    if (session != 0 || !g_session.inUse) return nullptr;
    return &g_session;
}

ULONGLONG NowMs() {
    return static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count());
}

LONG RandomRequestId() {
    std::random_device rd;
    return static_cast<LONG>(rd() & 0x7FFFFFFFu);
}

void Trace(const char* format, ...) {
    OSNMPTRACEHOOK hook = g_traceHook.load();
    if (!hook) return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    hook(text);
}

void TraceBindings(const char* where, const SNMPVARBINDLIST& list) {
    if (!g_traceHook.load()) return;
    for (DWORD i = 0; i < list.count && i < OSNMP_MAX_VARBINDS; ++i) {
        const SNMPVARBIND* vb = list.list[i];
        if (!vb) continue;
        char name[16 * OSNMP_MAX_SUBIDS] = "ID=";
        size_t used = std::strlen(name);
        for (int k = 0; k < vb->name.count && k < OSNMP_MAX_SUBIDS && used < sizeof(name); ++k) {
            int n = std::snprintf(name + used, sizeof(name) - used, k ? ".%u" : "%u", vb->name.ids[k]);
            if (n < 0) break;
            used += static_cast<size_t>(n);
        }
        Trace("%s OID[%i]=%s ACCESS(A%dR%dW%d) size=%d", where, static_cast<int>(i), name,
              static_cast<int>(vb->access), static_cast<int>(vb->access & 1), static_cast<int>((vb->access >> 1) & 1),
              static_cast<int>(OSNMP_VALUE_SIZE + vb->extra));
    }
}

int AddressLength(const sockaddr* address) {
    if (!address) return 0;
    if (address->sa_family == AF_INET) return sizeof(sockaddr_in);
    if (address->sa_family == AF_INET6) return sizeof(sockaddr_in6);
    return 0;
}

// The same family, address and port (an IPv6 scope and flow label aside).
bool SameEndpoint(const sockaddr* a, const sockaddr_in6& b) {
    if (!a || a->sa_family != b.sin6_family) return false;
    if (a->sa_family == AF_INET) {
        const auto* x = reinterpret_cast<const sockaddr_in*>(a);
        const auto* y = reinterpret_cast<const sockaddr_in*>(&b);
        return x->sin_port == y->sin_port && x->sin_addr.s_addr == y->sin_addr.s_addr;
    }
    const auto* x = reinterpret_cast<const sockaddr_in6*>(a);
    return x->sin6_port == b.sin6_port && std::memcmp(&x->sin6_addr, &b.sin6_addr, sizeof(in6_addr)) == 0;
}

// Whether an IPv4 address is the broadcast address of one of this host's
// interfaces.
bool IsLocalBroadcast(in_addr_t address) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (const ifaddrs* i = list; i && !found; i = i->ifa_next) {
        if (!(i->ifa_flags & IFF_BROADCAST) || !i->ifa_broadaddr || i->ifa_broadaddr->sa_family != AF_INET) continue;
        found = reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr == address;
    }
    freeifaddrs(list);
    return found;
}

// Whether answers may come from other addresses than the one asked: only
// for a request to a group (multicast, the limited broadcast, a broadcast
// address of this host's networks, or the directed broadcast of another
// subnet, whose host part ends in 255). The socket's options play no part:
// a request to one device takes answers only from that device.
bool IsGroupRequest(const sockaddr* destination) {
    if (destination->sa_family == AF_INET6) {
        return IN6_IS_ADDR_MULTICAST(&reinterpret_cast<const sockaddr_in6*>(destination)->sin6_addr);
    }
    const in_addr_t net = reinterpret_cast<const sockaddr_in*>(destination)->sin_addr.s_addr;
    const DWORD addr = ntohl(net);
    if (addr == INADDR_BROADCAST || IN_MULTICAST(addr)) return true;
    if ((addr & 0xFF) == 0xFF) return true;
    return IsLocalBroadcast(net);
}

void FreePending(OSNMPPENDING* p) {
    while (p) {
        OSNMPPENDING* next = p->next;
        for (OSNMPRESPONDER* r = p->responders; r;) {
            OSNMPRESPONDER* rn = r->next;
            std::free(r);
            r = rn;
        }
        OSnmpFreeVarbinds(OSnmpMessageVarbinds(&p->request));
        std::free(p);
        p = next;
    }
}

void ReleaseAllPending(OSNMPSESSION& s) {
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    OSNMPPENDING* list = s.pending;
    s.pending = nullptr;
    FreePending(list);
}

// Calls the callback for every request whose deadline has passed and
// releases them.
void Expire(int session, OSNMPSESSION& s, OSNMPCALLBACK callback, void* user, LONG_PTR value) {
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    const ULONGLONG now = NowMs();
    OSNMPPENDING** link = &s.pending;
    while (*link && (*link)->deadline > now) link = &(*link)->next;
    OSNMPPENDING* expired = *link;
    *link = nullptr;
    for (OSNMPPENDING* p = expired; p; p = p->next) {
        Trace("OSnmpRecvLoop: request %ld timed out", static_cast<long>(p->requestId));
        if (callback) callback(session, &p->request, nullptr, nullptr, user, value);
    }
    FreePending(expired);
}

// Milliseconds until the earliest deadline, at most one loop step.
int WaitMs(OSNMPSESSION& s) {
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    const OSNMPPENDING* last = s.pending;
    if (!last) return kLoopStepMs;
    while (last->next) last = last->next;
    const ULONGLONG now = NowMs();
    if (last->deadline <= now) return 0;
    const ULONGLONG left = last->deadline - now + 1;
    return left < kLoopStepMs ? static_cast<int>(left) : kLoopStepMs;
}

LONG NextRequestId(OSNMPSESSION& s) {
    // -1 is never handed out: after -2 comes a new random start.
    if (s.requestId == -2)
        s.requestId = RandomRequestId();
    else
        s.requestId = static_cast<LONG>(static_cast<DWORD>(s.requestId) + 1u);
    return s.requestId;
}

// Notes a datagram that was larger than the receive buffer (its first
// `size` octets at hand) when its head answers a pending request from an
// address that was asked; it stays dropped.
void NoteUnread(OSNMPSESSION& s, const BYTE* octets, int size, const sockaddr* peer) {
    SNMPMSG head;
    DWORD declared = 0;
    if (!(s.mode & OSNMP_MODE_MANAGER) || OSnmpDecodeHead(&head, &declared, octets, size) != 0 ||
        head.pduType != SNMP_PDU_RESPONSE)
        return;
    const int peerLength = AddressLength(peer);
    if (!peerLength) return;
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    const ULONGLONG now = NowMs();
    const OSNMPPENDING* p = s.pending;
    while (p && !(p->requestId == head.pdu.requestId && p->deadline > now)) p = p->next;
    if (!p || (p->unicast && !SameEndpoint(peer, p->destination))) return;
    for (const OSNMPUNREAD& u : s.unread)
        if (u.requestId == head.pdu.requestId && std::memcmp(&u.peer, peer, static_cast<size_t>(peerLength)) == 0)
            return;
    OSNMPUNREAD u{};
    std::memcpy(&u.peer, peer, static_cast<size_t>(peerLength));
    u.requestId = head.pdu.requestId;
    u.octets = declared;
    s.unread.push_back(u);
    Trace("OSnmpRecvLoop: the answer to request %ld has %lu octets, more than %d", static_cast<long>(u.requestId),
          static_cast<unsigned long>(declared), OSNMP_DATAGRAM_MAX);
}

int SendOctets(LONG_PTR socket, const BYTE* octets, int size, const sockaddr* destination) {
    const int len = AddressLength(destination);
    if (!len) return kErrArgument;
    const auto sent = sendto(static_cast<SOCKET>(socket), reinterpret_cast<const char*>(octets), size, 0,
                             destination, len);
    if (sent == SOCKET_ERROR) return kErrSend;
    return static_cast<int>(sent);
}

}  // namespace

void OSnmpSetTraceHook(OSNMPTRACEHOOK hook) { g_traceHook.store(hook); }

LONG_PTR OSnmpBindSocket(int family, int port) {
    if (family == kWindowsInet6) family = AF_INET6;
    if (family != AF_INET && family != AF_INET6) return kErrFamily;
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 0), &data) != 0) return kErrBind;
    const SOCKET s = socket(family, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET) return kErrBind;
    if (family == AF_INET) {
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(static_cast<USHORT>(port));
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        if (bind(s, reinterpret_cast<sockaddr*>(&any), sizeof(any)) != 0) {
            closesocket(s);
            return kErrBind;
        }
        return static_cast<LONG_PTR>(s);
    }
    if (port >= 0) {
        char service[16];
        std::snprintf(service, sizeof(service), "%d", port);
        addrinfo hints{};
        hints.ai_flags = AI_PASSIVE;
        hints.ai_family = AF_INET6;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* list = nullptr;
        if (getaddrinfo(nullptr, service, &hints, &list) != 0 || !list) {
            if (list) freeaddrinfo(list);
            closesocket(s);
            return kErrGetAddrInfo;
        }
        const int rc = bind(s, list->ai_addr, list->ai_addrlen);
        freeaddrinfo(list);
        if (rc != 0) {
            closesocket(s);
            return kErrBind;
        }
    }
    return static_cast<LONG_PTR>(s);
}

int OSnmpOpen(LONG_PTR socket, int mode) {
    OSNMPSESSION& s = g_session;
    if (s.inUse) return kErrInUse;
    if (socket < 0) {
        if (socket == -AF_INET)
            socket = OSnmpBindSocket(AF_INET, kAgentPort);
        else if (socket == -AF_INET6 || socket == -kWindowsInet6)
            socket = OSnmpBindSocket(AF_INET6, kAgentPort);
        else
            return kErrArgument;
        if (socket < 0) return static_cast<int>(socket);
    }
    s.socket = socket;
    OSnmpMibStart();
    s.mode = (mode & 3) ? static_cast<DWORD>(mode & 3) : OSNMP_MODE_MANAGER;
    s.stop = 0;
    s.pending = nullptr;
    s.unread.clear();
    s.requestId = RandomRequestId();
    s.inUse = 1;
    Trace("OSnmpOpen: socket %ld mode %d", static_cast<long>(socket), static_cast<int>(s.mode));
    return 0;
}

void OSnmpClose(int session, int closeSocket) {
    OSNMPSESSION* s = Session(session);
    if (!s) return;
    if (closeSocket && s->socket >= 0) closesocket(static_cast<SOCKET>(s->socket));
    OSnmpMibRelease();
    ReleaseAllPending(*s);
    {
        std::lock_guard<std::recursive_mutex> guard(s->lock);
        std::vector<OSNMPUNREAD>().swap(s->unread);
    }
    s->socket = -1;
    s->mode = 0;
    s->inUse = 0;
}

int OSnmpUnreadAnswers(int session, OSNMPUNREAD* out, int room) {
    OSNMPSESSION* s = Session(session);
    if (!s) return kErrSession;
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    for (int i = 0; out && i < room && i < static_cast<int>(s->unread.size()); ++i)
        out[i] = s->unread[static_cast<size_t>(i)];
    return static_cast<int>(s->unread.size());
}

LONG_PTR OSnmpGetSocket(int session) {
    OSNMPSESSION* s = Session(session);
    if (!s) return kErrSession;
    return s->socket < 0 ? kErrNoSocket : s->socket;
}

int OSnmpSendTo(int session, const BYTE* octets, int size, const sockaddr* destination) {
    OSNMPSESSION* s = Session(session);
    if (!s) return kErrSession;
    if (!octets || size < 0) return kErrArgument;
    return SendOctets(s->socket, octets, size, destination);
}

int OSnmpSend(int session, const SNMPMSG* message, const sockaddr* destination) {
    OSNMPSESSION* s = Session(session);
    if (!s) return kErrSession;
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    BYTE octets[OSNMP_DATAGRAM_MAX];
    int length = sizeof(octets);
    if (int rc = OSnmpEncodeMessage(message, octets, &length); rc < 0) return rc;
    const int rc = SendOctets(s->socket, octets, length, destination);
    return rc < 0 ? rc : 0;
}

namespace {

// Sends a request; `group` says whether answers from other addresses than
// the destination are taken (a group request) or dropped.
int SendRequest(int session, SNMPMSG* message, const sockaddr* destination, int timeout, bool group) {
    OSNMPSESSION* s = Session(session);
    if (!s) return kErrSession;
    if (!message) return kErrArgument;
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    if (message->pduType != SNMP_PDU_TRAP) message->pdu.requestId = NextRequestId(*s);

    BYTE octets[OSNMP_DATAGRAM_MAX];
    int length = sizeof(octets);
    if (int rc = OSnmpEncodeMessage(message, octets, &length); rc < 0) return rc;
    const int sent = SendOctets(s->socket, octets, length, destination);
    if (sent < 0 || !(s->mode & OSNMP_MODE_MANAGER) || message->pduType == SNMP_PDU_TRAP) return sent;

    auto* p = static_cast<OSNMPPENDING*>(std::calloc(1, sizeof(OSNMPPENDING)));
    if (!p) return kErrNoRoom;
    if (OSnmpCopyMessage(&p->request, message) < 0) {
        std::free(p);
        return kErrNoRoom;
    }
    p->requestId = message->pdu.requestId;
    p->deadline = NowMs() + static_cast<ULONGLONG>(timeout > 0 ? timeout : 0);
    std::memcpy(&p->destination, destination, static_cast<size_t>(AddressLength(destination)));
    p->unicast = !group;
    // Before the first request whose deadline is not later than this one.
    OSNMPPENDING** link = &s->pending;
    while (*link && (*link)->deadline > p->deadline) link = &(*link)->next;
    p->next = *link;
    *link = p;
    Trace("OSnmpSendEx: request %ld, %d octets%s", static_cast<long>(p->requestId), sent, group ? " to a group" : "");
    return sent;
}

}  // namespace

int OSnmpSendEx(int session, SNMPMSG* message, const sockaddr* destination, int timeout) {
    return SendRequest(session, message, destination, timeout,
                       destination && AddressLength(destination) && IsGroupRequest(destination));
}

int OSnmpSendGroupEx(int session, SNMPMSG* message, const sockaddr* destination, int timeout) {
    return SendRequest(session, message, destination, timeout, true);
}

void OSnmpStop(int session, int value) {
    if (OSNMPSESSION* s = Session(session)) s->stop = value;
}

int OSnmpRecvLoop(int session, OSNMPCALLBACK callback, void* user, LONG_PTR value) {
    const LONG_PTR socket = OSnmpGetSocket(session);
    if (socket < 0) return static_cast<int>(socket);
    OSNMPSESSION& s = g_session;
    s.stop = 0;
    // The POSIX fd_set holds descriptors below FD_SETSIZE only.
    const bool selectable = socket < FD_SETSIZE;
    if (!selectable) Trace("OSnmpRecvLoop: socket %ld cannot be waited for", static_cast<long>(socket));
    while (selectable) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(static_cast<int>(socket), &readable);
        const int waitMs = WaitMs(s);
        timeval wait{waitMs / 1000, (waitMs % 1000) * 1000};
        const int rc = select(0, &readable, nullptr, nullptr, &wait);
        if (rc == SOCKET_ERROR) {
            Trace("OSnmpRecvLoop: select failed (%d)", WSAGetLastError());
            break;
        }
        if (rc > 0) {
            BYTE datagram[OSNMP_DATAGRAM_MAX] = {};
            sockaddr_in6 peer{};
            int peerLength = sizeof(peer);
            const int n = recvfrom(static_cast<SOCKET>(socket), reinterpret_cast<char*>(datagram), sizeof(datagram),
                                   0, reinterpret_cast<sockaddr*>(&peer), &peerLength);
            if (n == SOCKET_ERROR) {
                const int error = WSAGetLastError();
                if (error != WSAECONNRESET && error != WSAEMSGSIZE) {
                    Trace("OSnmpRecvLoop: recvfrom failed (%d)", error);
                    break;
                }
                Trace("OSnmpRecvLoop: datagram dropped (%d)", error);
                // The buffer holds the datagram's first octets: an answer
                // too large to be read is noted as one.
                if (error == WSAEMSGSIZE)
                    NoteUnread(s, datagram, static_cast<int>(sizeof(datagram)), reinterpret_cast<sockaddr*>(&peer));
            } else {
                OSnmpReceived(session, nullptr, datagram, n, callback, reinterpret_cast<sockaddr*>(&peer), user,
                              value);
            }
        }
        // Expiry runs after every wake-up, so that a stream of datagrams
        // cannot hold it off.
        if (s.inUse) Expire(session, s, callback, user, value);
        if (s.stop != 0 || !s.inUse) break;
    }
    if (!s.inUse) return kErrSession;
    ReleaseAllPending(s);
    return s.stop;
}

int OSnmpReceived(int session, SNMPMSG* copy, const BYTE* datagram, int size, OSNMPCALLBACK callback,
                  const sockaddr* peer, void* user, LONG_PTR value) {
    OSNMPSESSION* s = Session(session);
    if (!s) return kErrSession;
    SNMPMSG message;
    if (int rc = OSnmpDecodeMessage(&message, datagram, size); rc < 0) {
        Trace("OSnmpReceived: datagram of %d octets dropped (%d)", size, rc);
        return rc;
    }

    SNMPMSG answer;
    std::memset(&answer, 0, sizeof(answer));
    answer.pduType = SNMP_PDU_RESPONSE;
    answer.version = message.version;
    answer.communityLength = message.communityLength;
    std::memcpy(answer.community, message.community, sizeof(answer.community));
    answer.pdu.requestId = message.pdu.requestId;
    bool sendAnswer = false;
    bool answerOwnsBindings = true;  // false: it lends the request's bindings

    // The agent answers a request only in its community: GetRequest and
    // GetNextRequest in the get community, SetRequest in the set community
    // (an SNMPv1 agent drops any other without an answer).
    if ((s->mode & OSNMP_MODE_AGENT) && message.pduType != SNMP_PDU_RESPONSE && message.pduType != SNMP_PDU_TRAP) {
        char expected[OSNMP_COMMUNITY_MAX + 1];
        const int length = OSnmpReadCommunity(message.pduType == SNMP_PDU_SET ? OSNMP_COMMUNITY_SET
                                                                               : OSNMP_COMMUNITY_GET,
                                              expected, sizeof(expected));
        if (length < 0 || message.communityLength != length ||
            std::memcmp(message.community, expected, static_cast<size_t>(length)) != 0) {
            Trace("OSnmpReceived: request in another community dropped");
            if (copy)
                *copy = message;
            else
                OSnmpFreeVarbinds(&message.pdu.bindings);
            return 0;
        }
    }

    {
        std::lock_guard<std::recursive_mutex> guard(s->lock);
        switch (message.pduType) {
        case SNMP_PDU_GET:
        case SNMP_PDU_GETNEXT: {
            if (!(s->mode & OSNMP_MODE_AGENT)) break;
            const bool next = message.pduType == SNMP_PDU_GETNEXT;
            Trace("OSnmpReceived: %s", next ? "GetNextRequest" : "GetRequest");
            TraceBindings("OSnmpReceived", message.pdu.bindings);
            int error = OSnmpResolveVarbinds(&answer.pdu.bindings, &message.pdu.bindings, next);
            if (error == 0) {
                error = callback ? callback(session, &message, &answer.pdu.bindings, peer, user, value) : 0;
                if (error) OSnmpFreeVarbinds(&answer.pdu.bindings);
            } else if (next) {
                error = callback ? callback(session, &message, nullptr, peer, user, value) : 0;
            }
            if (error == 0) {
                OSnmpReadValues(&answer.pdu.bindings);
            } else {
                OSnmpFreeVarbinds(&answer.pdu.bindings);
                answer.pdu.bindings = message.pdu.bindings;
                answerOwnsBindings = false;
                answer.pdu.errorStatus = error;
                answer.pdu.errorIndex = 1;
            }
            sendAnswer = true;
            break;
        }
        case SNMP_PDU_SET: {
            if (!(s->mode & OSNMP_MODE_AGENT)) break;
            Trace("OSnmpReceived: SetRequest");
            TraceBindings("OSnmpReceived", message.pdu.bindings);
            int error = OSnmpResolveVarbinds(&answer.pdu.bindings, &message.pdu.bindings, 2);
            // The callback applies the values; without one they go into the MIB.
            if (error == 0)
                error = callback ? callback(session, &message, &answer.pdu.bindings, peer, user, value)
                                 : OSnmpMibApplySet(&message.pdu.bindings);
            OSnmpFreeVarbinds(&answer.pdu.bindings);
            answer.pdu.bindings = message.pdu.bindings;
            answerOwnsBindings = false;
            answer.pdu.errorStatus = error;
            answer.pdu.errorIndex = error ? 1 : 0;
            sendAnswer = true;
            break;
        }
        case SNMP_PDU_RESPONSE: {
            if (!(s->mode & OSNMP_MODE_MANAGER)) break;
            const ULONGLONG now = NowMs();
            OSNMPPENDING* p = s->pending;
            while (p && !(p->requestId == message.pdu.requestId && p->deadline > now)) p = p->next;
            if (!p) {
                Trace("OSnmpReceived: response %ld matches no pending request", static_cast<long>(message.pdu.requestId));
                break;
            }
            const int peerLength = AddressLength(peer);
            if (!peerLength || (p->unicast && !SameEndpoint(peer, p->destination))) {
                Trace("OSnmpReceived: response %ld from an address not asked", static_cast<long>(message.pdu.requestId));
                break;
            }
            OSNMPRESPONDER* r = p->responders;
            while (r && std::memcmp(&r->address, peer, static_cast<size_t>(peerLength)) != 0) r = r->next;
            if (r) {
                ++r->count;  // a repeated answer reaches the callback once
                break;
            }
            r = static_cast<OSNMPRESPONDER*>(std::calloc(1, sizeof(OSNMPRESPONDER)));
            if (r) {
                std::memcpy(&r->address, peer, static_cast<size_t>(peerLength));
                r->count = 1;
                r->next = p->responders;
                p->responders = r;
            }
            TraceBindings("OSnmpReceived", message.pdu.bindings);
            if (callback) callback(session, &message, nullptr, peer, user, value);
            break;
        }
        default:
            break;
        }
    }

    if (sendAnswer && peer) OSnmpSend(session, &answer, peer);
    if (answerOwnsBindings) OSnmpFreeVarbinds(&answer.pdu.bindings);
    if (copy)
        *copy = message;
    else
        OSnmpFreeVarbinds(&message.pdu.bindings);
    return 0;
}
