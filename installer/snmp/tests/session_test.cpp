// The SNMP session over loopback UDP sockets: requests, answers, duplicates,
// time-outs, foreign and oversize datagrams, and the agent side's answers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <vector>

#include "osnmp.h"
#include "rxtest.h"
#include "snmp_test_util.h"
#include "need.h"

using namespace snmptest;
using Clock = std::chrono::steady_clock;

namespace {

// A UDP socket on 127.0.0.1 (or another address) that plays a device.
struct Peer {
    SOCKET s = INVALID_SOCKET;
    sockaddr_in addr{};

    // `host` is in host byte order, like the INADDR constants, and is converted below. The port
    // stays 0, so the system picks a free one and peers do not collide.
    explicit Peer(in_addr_t host = INADDR_LOOPBACK) {
        s = socket(AF_INET, SOCK_DGRAM, 0);
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(host);
        if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
            // A constructor cannot use the fatal assertions, which return from the function with a
            // value-less return, so the failure is recorded and the socket left as it is.
            ADD_FAILURE() << "peer socket: " << WSAGetLastError();
            return;
        }
        socklen_t len = sizeof(addr);
        // Reads back the port the system chose; without it `addr` would still say port 0 and could
        // not be used as a destination.
        getsockname(static_cast<int>(s), reinterpret_cast<sockaddr*>(&addr), &len);
    }
    ~Peer() {
        if (s != INVALID_SOCKET) closesocket(s);
    }
    const sockaddr* address() const { return reinterpret_cast<const sockaddr*>(&addr); }

    // Waits (bounded) for one datagram; empty when none came.
    Bytes Receive(sockaddr_in* from = nullptr, int waitMs = 2000) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(static_cast<int>(s), &set);
        // The wait is split into seconds and microseconds: 2000 ms gives 2 and 0, 50 ms gives 0
        // and 50000.
        timeval tv{waitMs / 1000, (waitMs % 1000) * 1000};
        if (select(0, &set, nullptr, nullptr, &tv) != 1) return {};
        Bytes buf(OSNMP_DATAGRAM_MAX);
        sockaddr_in src{};
        int len = sizeof(src);
        int n = recvfrom(s, reinterpret_cast<char*>(buf.data()), static_cast<int>(buf.size()), 0,
                         reinterpret_cast<sockaddr*>(&src), &len);
        // An error ends up as the same empty result as a time-out, and so does a datagram of no
        // octets. Tests therefore check for emptiness before they use the content.
        if (n < 0) return {};
        if (from) *from = src;
        buf.resize(static_cast<size_t>(n));
        return buf;
    }
    // A failed assertion here leaves this function but not the test that called it; the test then
    // goes on without the datagram.
    void SendTo(const sockaddr_in& to, const Bytes& data) const {
        ASSERT_EQ(sendto(s, reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()), 0,
                         reinterpret_cast<const sockaddr*>(&to), sizeof(to)),
                  static_cast<ssize_t>(data.size()));
    }
};

// The session's own socket on 127.0.0.1, opened as a manager (or agent).
struct Session {
    SOCKET s = INVALID_SOCKET;
    sockaddr_in addr{};
    // Preset to a value that the tests do not expect from opening, so it cannot be taken for a
    // success.
    int rc = -100;

    // Opens session 0 on a loopback socket with a port picked by the system. Sessions cannot
    // overlap, because a second open is refused with -1 while the first lives; a test therefore
    // keeps just one of these at a time.
    explicit Session(int mode = OSNMP_MODE_MANAGER, bool broadcast = false) {
        s = socket(AF_INET, SOCK_DGRAM, 0);
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        socklen_t len = sizeof(addr);
        getsockname(static_cast<int>(s), reinterpret_cast<sockaddr*>(&addr), &len);
        // The permission is set before the socket is handed over. It is needed for sending to a
        // broadcast address.
        if (broadcast) {
            int on = 1;
            setsockopt(static_cast<int>(s), SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
        }
        rc = OSnmpOpen(static_cast<LONG_PTR>(s), mode);
    }
    // The socket is not closed with closesocket here, as it was handed to the session; the second
    // argument 1 differs from the 0 used where a test opens the same socket again.
    ~Session() { OSnmpClose(0, 1); }
};

// What the callback saw.
struct Seen {
    struct Answer {
        LONG requestId;
        LONG errorStatus;
        int port;
        std::vector<std::string> names;
        std::vector<DWORD> numbers;
    };
    // Answers keep their order of arrival, which the tests rely on when several devices reply.
    std::vector<Answer> answers;
    // Keyed by request-id, so its size is the number of distinct requests that expired, and the
    // time stamp allows checking them against their deadlines.
    std::map<LONG, Clock::time_point> timeouts;
    // By default the loop ends at the first time-out, which bounds every test that expects no
    // further traffic.
    int stopAfterTimeouts = 1;
    // Zero means that answers do not stop the loop; it then runs on until a request expires.
    int stopAfterAnswers = 0;
};

// The loop calls this for answers and for time-outs alike, and a null `peer` is what marks a
// time-out. Names and numbers are copied out, so `Seen` keeps no pointer into the message. The 1
// given to OSnmpStop is the value the tests then expect from the receive loop.
int Record(int session, SNMPMSG* msg, SNMPVARBINDLIST* answer, const sockaddr* peer, void* user, LONG_PTR) {
    auto* seen = static_cast<Seen*>(user);
    if (!peer) {
        seen->timeouts[msg->pdu.requestId] = Clock::now();
        if (static_cast<int>(seen->timeouts.size()) >= seen->stopAfterTimeouts) OSnmpStop(session, 1);
        return 0;
    }
    // The port lies at the same place in IPv4 and IPv6 addresses, so this view also serves the
    // IPv6 test.
    Seen::Answer a{msg->pdu.requestId, msg->pdu.errorStatus,
                   ntohs(reinterpret_cast<const sockaddr_in*>(peer)->sin_port), {}, {}};
    for (DWORD i = 0; i < msg->pdu.bindings.count; ++i) {
        a.names.push_back(OidText(msg->pdu.bindings.list[i]->name));
        a.numbers.push_back(Number(msg->pdu.bindings.list[i]));
    }
    seen->answers.push_back(a);
    // The answer is recorded before the loop is told to stop, so the one that reaches the limit is
    // included.
    if (seen->stopAfterAnswers && static_cast<int>(seen->answers.size()) >= seen->stopAfterAnswers)
        OSnmpStop(session, 1);
    return 0;
}

// The answer a device gives to a request datagram: the request's id and
// one INTEGER binding.
Bytes AnswerTo(const Bytes& request, long number = 7) {
    // Only the id of the request is needed, so the decoded bindings are released at once. A
    // request that cannot be decoded gives an empty datagram.
    SNMPMSG msg;
    if (OSnmpDecodeMessage(&msg, request.data(), static_cast<int>(request.size())) != 0) return {};
    const long id = msg.pdu.requestId;
    OSnmpFreeVarbinds(&msg.pdu.bindings);
    return Message(0xA2, id, {Binding("1.3.6.1.2.1.1.7.0", Int(number))}, "mervok");
}

// The trace hook takes a plain function with no user pointer, so the lines have to be collected in
// a global. A test clears it before setting the hook, or lines of an earlier test would count.
std::vector<std::string> g_trace;
void KeepTrace(const char* text) { g_trace.emplace_back(text); }

bool Traced(const char* part) {
    for (const auto& t : g_trace)
        if (t.find(part) != std::string::npos) return true;
    return false;
}

SNMPMSG DiscoveryRequest() {
    // The community is left empty here and filled in by the next call, which takes it from the
    // settings or their default.
    SNMPMSG msg = Request(SNMP_PDU_GETNEXT, {"1.3.6.1.2.1.1.2", "1.3.6.1.2.1.1.5"}, "");
    OSnmpSetCommunity(&msg, OSNMP_COMMUNITY_GET);
    return msg;
}

struct OwnedMessage {
    // Sending writes the request-id it assigned into this message, so a test can read the id here
    // afterwards and match it with answers and time-outs.
    SNMPMSG msg;
    OwnedMessage() : msg(DiscoveryRequest()) {}
    ~OwnedMessage() { OSnmpFreeVarbinds(&msg.pdu.bindings); }
};

}  // namespace

class SnmpSession : public ::testing::Test {
protected:
    // Created anew for each test, before its body runs, so the communities read there come from a
    // settings folder that no other test has written to.
    rxtest::TempRoot root;
};

TEST_F(SnmpSession, OpenSendAndSocketArgumentsAreChecked) {
    Session session;
    ASSERT_EQ(session.rc, 0);
    // The session is already open, so a second open fails even with the same socket.
    EXPECT_EQ(OSnmpOpen(static_cast<LONG_PTR>(session.s), OSNMP_MODE_MANAGER), -1);
    EXPECT_EQ(OSnmpGetSocket(0), static_cast<LONG_PTR>(session.s));
    EXPECT_EQ(OSnmpGetSocket(1), -2);

    OwnedMessage req;
    Peer device;
    EXPECT_EQ(OSnmpSendEx(1, &req.msg, device.address(), 100), -2);
    // A destination without an address family is an argument error for both ways of sending, and
    // the session is looked up first in neither of these two cases, since it exists.
    sockaddr unspec{};
    unspec.sa_family = AF_UNSPEC;
    EXPECT_EQ(OSnmpSendEx(0, &req.msg, &unspec, 100), -8);
    EXPECT_EQ(OSnmpSendTo(0, reinterpret_cast<const BYTE*>("x"), 1, &unspec), -8);

    // Only the request sent to the device is registered: one time-out.
    Seen seen;
    seen.stopAfterTimeouts = 1;
    // The return value is the number of octets sent, compared below with what the device got. That
    // datagram waits in the device's socket while the loop runs, so it can be read afterwards.
    const int sent = OSnmpSendEx(0, &req.msg, device.address(), 100);
    EXPECT_GT(sent, 0);
    EXPECT_EQ(OSnmpRecvLoop(0, Record, &seen, 0), 1);
    EXPECT_EQ(seen.timeouts.size(), 1u);
    EXPECT_EQ(seen.timeouts.count(req.msg.pdu.requestId), 1u);
    EXPECT_EQ(device.Receive().size(), static_cast<size_t>(sent));
}

TEST_F(SnmpSession, BadOpenArgumentsAndBindFailures) {
    EXPECT_EQ(OSnmpOpen(-5, OSNMP_MODE_MANAGER), -8);
    // An unknown address family is refused before any port matters. Port 0 in the next call lets
    // the system choose one.
    EXPECT_EQ(OSnmpBindSocket(99, 0), -4);
    const LONG_PTR v4 = OSnmpBindSocket(AF_INET, 0);
    ASSERT_GE(v4, 0);
    // IPv6 may be missing on the machine, so failing here is accepted; the socket is closed only
    // when there is one.
    const LONG_PTR v6 = OSnmpBindSocket(AF_INET6, 0);
    if (v6 >= 0) closesocket(static_cast<SOCKET>(v6));
    // A port that is taken cannot be bound again.
    sockaddr_in bound{};
    socklen_t len = sizeof(bound);
    // The port has to be read back, as the system chose it, before the second bind can be aimed at
    // the same one.
    getsockname(static_cast<int>(v4), reinterpret_cast<sockaddr*>(&bound), &len);
    EXPECT_EQ(OSnmpBindSocket(AF_INET, ntohs(bound.sin_port)), -3);
    closesocket(static_cast<SOCKET>(v4));
    // Binding a socket does not open a session.
    EXPECT_EQ(OSnmpGetSocket(0), -2);
}

TEST_F(SnmpSession, RequestIdsStartAtRandomAndFollowOneAnother) {
    std::vector<LONG> firsts;
    for (int round = 0; round < 3; ++round) {
        // The session is closed at the end of each round, so every round opens anew and draws a
        // new first id.
        Session session;
        ASSERT_EQ(session.rc, 0);
        Peer device;
        OwnedMessage a, b;
        ASSERT_GT(OSnmpSendEx(0, &a.msg, device.address(), 1000), 0);
        ASSERT_GT(OSnmpSendEx(0, &b.msg, device.address(), 1000), 0);
        // The sum is formed unsigned because the id may be the largest LONG, where adding 1 as a
        // signed number would overflow.
        EXPECT_EQ(b.msg.pdu.requestId, static_cast<LONG>(static_cast<DWORD>(a.msg.pdu.requestId) + 1));
        EXPECT_NE(a.msg.pdu.requestId, -1);
        firsts.push_back(a.msg.pdu.requestId);
    }
    // Three random starts out of 2^31 are not all equal.
    EXPECT_FALSE(firsts[0] == firsts[1] && firsts[1] == firsts[2]);
}

TEST_F(SnmpSession, ADuplicateAnswerIsDeliveredOnceAndForeignAnswersAreDropped) {
    Session session;
    ASSERT_EQ(session.rc, 0);
    Peer device, stranger;
    OwnedMessage req;
    ASSERT_GT(OSnmpSendEx(0, &req.msg, device.address(), 400), 0);
    sockaddr_in from{};
    const Bytes request = device.Receive(&from);
    ASSERT_FALSE(request.empty());
    // The request leaves from the session's own socket, so `from` is where answers have to go.
    EXPECT_EQ(from.sin_port, session.addr.sin_port);

    const Bytes answer = AnswerTo(request, 42);
    stranger.SendTo(from, AnswerTo(request, 666));  // same request-id, address not asked
    device.SendTo(from, Bytes{0x30, 0x03, 0x02, 0x01});  // malformed
    device.SendTo(from, answer);
    device.SendTo(from, answer);  // the duplicate
    device.SendTo(from, Message(0xA2, req.msg.pdu.requestId + 1000, {}, "mervok"));  // not pending

    Seen seen;
    g_trace.clear();
    OSnmpSetTraceHook(KeepTrace);
    // Answering does not end a request: it stays pending until its deadline, because a further
    // device might still reply. That is why the loop ends with one time-out although the answer
    // arrived, and why the duplicate has to be recognised.
    EXPECT_EQ(OSnmpRecvLoop(0, Record, &seen, 0), 1);  // ends at the time-out
    // The hook is removed before the checks, so nothing is added to the trace while it is being
    // searched.
    OSnmpSetTraceHook(nullptr);
    EXPECT_TRUE(Traced("from an address not asked"));
    EXPECT_TRUE(Traced("dropped (-11)"));
    EXPECT_TRUE(Traced("matches no pending request"));
    EXPECT_TRUE(Traced("OSnmpReceived OID[0]=ID=1.3.6.1.2.1.1.7.0"));
    ASSERT_EQ(seen.answers.size(), 1u);
    EXPECT_EQ(seen.answers[0].requestId, req.msg.pdu.requestId);
    EXPECT_EQ(seen.answers[0].port, ntohs(device.addr.sin_port));
    ASSERT_EQ(seen.answers[0].numbers.size(), 1u);
    EXPECT_EQ(seen.answers[0].numbers[0], 42u);
    EXPECT_EQ(seen.timeouts.size(), 1u);
}

TEST_F(SnmpSession, ABroadcastRequestTakesOneAnswerFromEachDevice) {
    Session session(OSNMP_MODE_MANAGER, /*broadcast=*/true);
    ASSERT_EQ(session.rc, 0);
    // The listener takes the broadcast of the loopback network; three
    // devices answer it.
    Peer listener(INADDR_ANY), first, second, third;
    sockaddr_in group = listener.addr;
    group.sin_addr.s_addr = htonl(0x7FFFFFFF);  // 127.255.255.255
    OwnedMessage req;
    ASSERT_GT(OSnmpSendEx(0, &req.msg, reinterpret_cast<const sockaddr*>(&group), 400), 0);
    sockaddr_in from{};
    const Bytes request = listener.Receive(&from);
    ASSERT_FALSE(request.empty());
    first.SendTo(from, AnswerTo(request, 1));
    second.SendTo(from, AnswerTo(request, 2));
    third.SendTo(from, AnswerTo(request, 3));
    second.SendTo(from, AnswerTo(request, 2));

    Seen seen;
    EXPECT_EQ(OSnmpRecvLoop(0, Record, &seen, 0), 1);
    // None of the three answers comes from the address the request was sent to; for a broadcast
    // that is accepted.
    ASSERT_EQ(seen.answers.size(), 3u);
    EXPECT_EQ(seen.answers[0].numbers[0], 1u);
    EXPECT_EQ(seen.answers[1].numbers[0], 2u);
    EXPECT_EQ(seen.answers[2].numbers[0], 3u);
}

TEST_F(SnmpSession, AUnicastRequestOnABroadcastSocketTakesOnlyTheDeviceAsked) {
    // A socket that allows broadcasts (as the searches open it) sends a
    // request to one device; another address answering it is not heard.
    Session session(OSNMP_MODE_MANAGER, /*broadcast=*/true);
    ASSERT_EQ(session.rc, 0);
    Peer device, stranger(0x7F000002);  // 127.0.0.2
    OwnedMessage req;
    ASSERT_GT(OSnmpSendEx(0, &req.msg, device.address(), 400), 0);
    sockaddr_in from{};
    const Bytes request = device.Receive(&from);
    ASSERT_FALSE(request.empty());
    // The stranger's answer goes first, so it would be the one recorded if the socket's broadcast
    // permission were enough to let any sender in.
    stranger.SendTo(from, AnswerTo(request, 666));
    device.SendTo(from, AnswerTo(request, 42));

    Seen seen;
    g_trace.clear();
    OSnmpSetTraceHook(KeepTrace);
    EXPECT_EQ(OSnmpRecvLoop(0, Record, &seen, 0), 1);
    OSnmpSetTraceHook(nullptr);
    EXPECT_TRUE(Traced("from an address not asked"));
    ASSERT_EQ(seen.answers.size(), 1u);
    EXPECT_EQ(seen.answers[0].numbers[0], 42u);
}

TEST_F(SnmpSession, AnAnswerAfterTheDeadlineIsDropped) {
    Session session;
    ASSERT_EQ(session.rc, 0);
    Peer device;
    OwnedMessage req;
    ASSERT_GT(OSnmpSendEx(0, &req.msg, device.address(), 50), 0);
    sockaddr_in from{};
    const Bytes request = device.Receive(&from);
    ASSERT_FALSE(request.empty());
    // Wait until the deadline has passed before answering.
    const auto until = Clock::now() + std::chrono::milliseconds(80);
    while (Clock::now() < until) {
    }
    // The loop has not run yet, so the request has not been reported as expired and the answer is
    // already waiting when it starts. The deadline must decide, not the order in which the loop
    // finds the two.
    device.SendTo(from, AnswerTo(request));
    Seen seen;
    EXPECT_EQ(OSnmpRecvLoop(0, Record, &seen, 0), 1);
    EXPECT_TRUE(seen.answers.empty());
    EXPECT_EQ(seen.timeouts.size(), 1u);
}

TEST_F(SnmpSession, EachRequestExpiresOnceNeitherEarlyNorLate) {
    Session session;
    ASSERT_EQ(session.rc, 0);
    Peer device;
    OwnedMessage reqs[3];
    std::map<LONG, Clock::time_point> deadlines;
    for (auto& r : reqs) {
        // Taken before the send, so the deadline computed here is not later than the session's own
        // and the check against early expiry stays fair.
        const auto sentAt = Clock::now();
        ASSERT_GT(OSnmpSendEx(0, &r.msg, device.address(), 300), 0);
        deadlines[r.msg.pdu.requestId] = sentAt + std::chrono::milliseconds(300);
        // The pause gives the three requests deadlines at least 10 ms apart.
        const auto until = Clock::now() + std::chrono::milliseconds(10);
        while (Clock::now() < until) {
        }
    }
    Seen seen;
    seen.stopAfterTimeouts = 3;
    EXPECT_EQ(OSnmpRecvLoop(0, Record, &seen, 0), 1);
    ASSERT_EQ(seen.timeouts.size(), 3u);
    for (const auto& [id, at] : seen.timeouts) {
        ASSERT_EQ(deadlines.count(id), 1u);
        // Not a moment early, but up to 1100 ms late, which leaves room for a loop that waits in
        // coarse steps and for a busy machine.
        EXPECT_GE(at, deadlines[id]);
        EXPECT_LE(at, deadlines[id] + std::chrono::milliseconds(1100));
    }
}

TEST_F(SnmpSession, AnOversizeDatagramIsDroppedAndTheLoopGoesOn) {
    Session session;
    ASSERT_EQ(session.rc, 0);
    Peer device;
    OwnedMessage req;
    ASSERT_GT(OSnmpSendEx(0, &req.msg, device.address(), 2000), 0);
    sockaddr_in from{};
    const Bytes request = device.Receive(&from);
    ASSERT_FALSE(request.empty());
    // Larger than the receive buffer and not a message either. The loop must drop it and still
    // read the answer behind it.
    device.SendTo(from, Bytes(5000, 0x30));
    device.SendTo(from, AnswerTo(request, 9));
    Seen seen;
    seen.stopAfterAnswers = 1;
    const auto start = Clock::now();
    EXPECT_EQ(OSnmpRecvLoop(0, Record, &seen, 0), 1);
    // Less than the request's 2000 ms, so the loop was ended by the answer and not by the
    // time-out.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
    ASSERT_EQ(seen.answers.size(), 1u);
    EXPECT_EQ(seen.answers[0].numbers[0], 9u);
    EXPECT_TRUE(seen.timeouts.empty());
}

// An answer too large for the receive buffer stays dropped, but is noted
// with the octets it declares: once per request and address, and only
// when it answers a pending request from the address asked.
TEST_F(SnmpSession, AnAnswerTooLargeToReadIsNotedWithItsSize) {
    Session session;
    ASSERT_EQ(session.rc, 0);
    Peer device, stranger;
    OwnedMessage req;
    ASSERT_GT(OSnmpSendEx(0, &req.msg, device.address(), 2000), 0);
    sockaddr_in from{};
    const Bytes request = device.Receive(&from);
    ASSERT_FALSE(request.empty());
    SNMPMSG asked;
    ASSERT_EQ(OSnmpDecodeMessage(&asked, request.data(), static_cast<int>(request.size())), 0);
    OSnmpFreeVarbinds(&asked.pdu.bindings);
    // The large answers need the real request-id to be matched, so it is taken from the request as
    // the device received it.
    const long id = asked.pdu.requestId;
    auto large = [](long requestId, size_t text) {
        return Message(0xA2, requestId, {Binding("1.3.6.1.2.1.1.1.0", Tlv(0x04, Bytes(text, 'D')))}, "mervok");
    };
    const Bytes answer = large(id, 5000);
    ASSERT_GT(answer.size(), static_cast<size_t>(OSNMP_DATAGRAM_MAX));
    // The order matters: the readable answer comes last because it stops the loop, so the large
    // ones before it have been dealt with by then. The stranger's has a different size, so noting
    // the wrong one would show in the octets.
    device.SendTo(from, Bytes(5000, 0x30));        // no message
    device.SendTo(from, large(id + 1, 5000));       // no pending request
    stranger.SendTo(from, large(id, 6000));         // an address not asked
    device.SendTo(from, answer);
    device.SendTo(from, answer);                    // the same again
    device.SendTo(from, AnswerTo(request, 9));
    Seen seen;
    seen.stopAfterAnswers = 1;
    EXPECT_EQ(OSnmpRecvLoop(0, Record, &seen, 0), 1);
    // Noting a large answer does not use up the device's turn: a readable one from the same
    // address is still delivered.
    ASSERT_EQ(seen.answers.size(), 1u);  // the readable answer still counts
    EXPECT_EQ(seen.answers[0].numbers[0], 9u);

    OSNMPUNREAD unread[4] = {};
    ASSERT_EQ(OSnmpUnreadAnswers(0, unread, 4), 1);
    // The size is the full one that the message declares, although no more than the first 4096
    // octets could be read.
    EXPECT_EQ(unread[0].octets, answer.size());
    EXPECT_EQ(unread[0].requestId, id);
    const auto* peer = reinterpret_cast<const sockaddr_in*>(&unread[0].peer);
    EXPECT_EQ(peer->sin_family, AF_INET);
    EXPECT_EQ(peer->sin_port, device.addr.sin_port);
    // With no array the function just returns how many are noted, so a caller can ask for the
    // count first.
    EXPECT_EQ(OSnmpUnreadAnswers(0, nullptr, 0), 1);
    EXPECT_EQ(OSnmpUnreadAnswers(1, unread, 4), -2);

    // A session opened anew starts without them.
    OSnmpClose(0, 0);
    ASSERT_EQ(OSnmpOpen(static_cast<LONG_PTR>(session.s), OSNMP_MODE_MANAGER), 0);
    EXPECT_EQ(OSnmpUnreadAnswers(0, unread, 4), 0);
}

TEST_F(SnmpSession, StoppingFromACallbackReleasesTheRestWithoutCallbacks) {
    Session session;
    ASSERT_EQ(session.rc, 0);
    Peer device, silent;
    OwnedMessage answered, unanswered;
    // The silent peer's request expires first, while the answered one could wait for 5 seconds. A
    // loop that did not stop at the answer would go on for that long.
    ASSERT_GT(OSnmpSendEx(0, &unanswered.msg, silent.address(), 100), 0);
    ASSERT_GT(OSnmpSendEx(0, &answered.msg, device.address(), 5000), 0);
    sockaddr_in from{};
    const Bytes request = device.Receive(&from);
    ASSERT_FALSE(request.empty());
    device.SendTo(from, AnswerTo(request));
    Seen seen;
    seen.stopAfterAnswers = 1;
    // Set out of reach, so an early expiry of the short request cannot end the loop in place of
    // the answer.
    seen.stopAfterTimeouts = 99;
    EXPECT_EQ(OSnmpRecvLoop(0, Record, &seen, 0), 1);
    EXPECT_EQ(seen.answers.size(), 1u);
    // The short request may have expired before the answer was read; once
    // the loop has stopped, none is reported any more.
    const size_t timeouts = seen.timeouts.size();
    EXPECT_LE(timeouts, 1u);
    // A new loop starts with nothing pending: only its own request expires.
    OwnedMessage later;
    // The session stays open after a stop and accepts new requests; only what was pending is gone.
    ASSERT_GT(OSnmpSendEx(0, &later.msg, silent.address(), 50), 0);
    Seen again;
    EXPECT_EQ(OSnmpRecvLoop(0, Record, &again, 0), 1);
    ASSERT_EQ(again.timeouts.size(), 1u);
    EXPECT_EQ(again.timeouts.begin()->first, later.msg.pdu.requestId);
}

TEST_F(SnmpSession, IPv6RequestsAreAnsweredFromTheAddressAsked) {
    // Session and device on ::1.
    auto loop6 = [](SOCKET s, sockaddr_in6* a) {
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        if (bind(s, reinterpret_cast<sockaddr*>(a), sizeof(*a)) != 0) return false;
        socklen_t len = sizeof(*a);
        return getsockname(static_cast<int>(s), reinterpret_cast<sockaddr*>(a), &len) == 0;
    };
    const SOCKET mine = socket(AF_INET6, SOCK_DGRAM, 0);
    const SOCKET device = socket(AF_INET6, SOCK_DGRAM, 0);
    const SOCKET stranger = socket(AF_INET6, SOCK_DGRAM, 0);
    sockaddr_in6 mineAddr{}, deviceAddr{}, strangerAddr{};
    // The conditions run from left to right and stop at the first failure, so some of the sockets
    // may be missing or unbound; the clean-up therefore checks each one.
    if (mine == INVALID_SOCKET || !loop6(mine, &mineAddr) || !loop6(device, &deviceAddr) ||
        !loop6(stranger, &strangerAddr)) {
        for (SOCKET s : {mine, device, stranger})
            if (s != INVALID_SOCKET) closesocket(s);
        RX_CANNOT_RUN() << "no IPv6 loopback here";
    }
    // From here on the session holds `mine`, which is why the end of the test closes just the
    // other two itself.
    ASSERT_EQ(OSnmpOpen(static_cast<LONG_PTR>(mine), OSNMP_MODE_MANAGER), 0);
    OwnedMessage req;
    ASSERT_GT(OSnmpSendEx(0, &req.msg, reinterpret_cast<sockaddr*>(&deviceAddr), 300), 0);
    char buf[OSNMP_DATAGRAM_MAX];
    sockaddr_in6 from{};
    int fromLen = sizeof(from);
    fd_set set;
    FD_ZERO(&set);
    FD_SET(static_cast<int>(device), &set);
    timeval tv{2, 0};
    ASSERT_EQ(select(0, &set, nullptr, nullptr, &tv), 1);
    const int n = recvfrom(device, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    ASSERT_GT(n, 0);
    const Bytes answer = AnswerTo(Bytes(buf, buf + n), 6);
    const Bytes foreign = AnswerTo(Bytes(buf, buf + n), 666);
    // The foreign answer is sent first and the right one twice, so a single recorded answer of 6
    // shows that both the sender check and the duplicate check work on IPv6 addresses.
    sendto(stranger, reinterpret_cast<const char*>(foreign.data()), static_cast<int>(foreign.size()), 0,
           reinterpret_cast<sockaddr*>(&from), sizeof(from));
    for (int i = 0; i < 2; ++i)
        sendto(device, reinterpret_cast<const char*>(answer.data()), static_cast<int>(answer.size()), 0,
               reinterpret_cast<sockaddr*>(&from), sizeof(from));
    Seen seen;
    EXPECT_EQ(OSnmpRecvLoop(0, Record, &seen, 0), 1);
    ASSERT_EQ(seen.answers.size(), 1u);
    EXPECT_EQ(seen.answers[0].numbers[0], 6u);
    OSnmpClose(0, 1);
    closesocket(device);
    closesocket(stranger);
}

TEST_F(SnmpSession, TheAgentSideAnswersFromItsMib) {
    Session agent(OSNMP_MODE_AGENT);
    ASSERT_EQ(agent.rc, 0);
    Peer manager;
    // A GetRequest for a name the MIB does not hold: noSuchName, error-index
    // 1, the request's bindings.
    const Bytes get = Message(0xA0, 77, {Binding("1.3.6.1.2.1.1.5", {0x05, 0x00})}, "mervok");
    // The datagram is handed in directly, without the receive loop or a callback. The reply still
    // goes out through the session's socket to the address given as its sender.
    EXPECT_EQ(OSnmpReceived(0, nullptr, get.data(), static_cast<int>(get.size()), nullptr, manager.address(), nullptr,
                            0),
              0);
    const Bytes answer = manager.Receive();
    SNMPMSG msg;
    ASSERT_EQ(OSnmpDecodeMessage(&msg, answer.data(), static_cast<int>(answer.size())), 0);
    EXPECT_EQ(msg.pduType, static_cast<DWORD>(SNMP_PDU_RESPONSE));
    EXPECT_EQ(msg.pdu.requestId, 77);
    EXPECT_EQ(msg.pdu.errorStatus, 2);
    EXPECT_EQ(msg.pdu.errorIndex, 1);
    ASSERT_EQ(msg.pdu.bindings.count, 1u);
    EXPECT_EQ(OidText(msg.pdu.bindings.list[0]->name), "1.3.6.1.2.1.1.5");
    OSnmpFreeVarbinds(&msg.pdu.bindings);

    // A manager-only session ignores requests; an agent ignores responses.
    SNMPMSG copy;
    // A response is decoded into `copy` and otherwise left alone. It has no bindings, so `copy`
    // needs no release.
    const Bytes response = Message(0xA2, 77, {}, "mervok");
    EXPECT_EQ(OSnmpReceived(0, &copy, response.data(), static_cast<int>(response.size()), nullptr, manager.address(),
                            nullptr, 0),
              0);
    EXPECT_EQ(copy.pdu.requestId, 77);
    // Proving that no answer comes means waiting the full time, hence the short limit.
    EXPECT_TRUE(manager.Receive(nullptr, 50).empty());
    // The SEQUENCE announces one octet that is not there, so the decoder's code is passed on to
    // the caller.
    const Bytes bad = {0x30, 0x01};
    EXPECT_EQ(OSnmpReceived(0, nullptr, bad.data(), 2, nullptr, manager.address(), nullptr, 0), -11);
}

TEST_F(SnmpSession, CommunitiesComeFromSettingsWithTheirDefaults) {
    char text[64];
    // The length returned does not count the terminator. No settings file exists yet, so this is
    // the built-in default.
    EXPECT_EQ(OSnmpReadCommunity(OSNMP_COMMUNITY_GET, text, sizeof(text)), 6);
    EXPECT_STREQ(text, "mervok");
    EXPECT_EQ(OSnmpReadCommunity(OSNMP_COMMUNITY_SET, text, sizeof(text)), 7);
    EXPECT_STREQ(text, "tandiqo");
    EXPECT_EQ(OSnmpReadCommunity(5, text, sizeof(text)), -1);

    // The file tests several rules at once: the same key in another section is ignored, section
    // and key match in any case, blanks and quotes around the value are dropped, and the first of
    // two equal keys wins. The values are read afresh, as the calls above had already returned the
    // defaults.
    rxtest::WriteFile(root.path() + "/windows/snmp.ini",
                      "; engine settings\r\n[Other]\r\nGetCommunity=wrong\r\n[snmp]\r\n"
                      "getcommunity = \"site-read\"\r\nSetCommunity=\r\nGetCommunity=second\r\n");
    EXPECT_EQ(OSnmpReadCommunity(OSNMP_COMMUNITY_GET, text, sizeof(text)), 9);
    EXPECT_STREQ(text, "site-read");
    EXPECT_EQ(OSnmpReadCommunity(OSNMP_COMMUNITY_SET, text, sizeof(text)), 7);  // empty: the default
    EXPECT_STREQ(text, "tandiqo");
    // A buffer of 5 holds 4 characters and the terminator.
    EXPECT_EQ(OSnmpReadCommunity(OSNMP_COMMUNITY_GET, text, 5), 4);  // cut to the buffer
    EXPECT_STREQ(text, "site");

    rxtest::WriteFile(root.path() + "/windows/snmp.ini",
                      "[SNMP]\nSetCommunity=" + std::string(40, 'w') + "\n");
    // The buffer has room for all 40 characters, so the cut to 32 comes from the limit on a
    // community.
    EXPECT_EQ(OSnmpReadCommunity(OSNMP_COMMUNITY_SET, text, sizeof(text)), 32);
    SNMPMSG msg;
    std::memset(&msg, 0, sizeof(msg));
    // Set to 1 beforehand to show that setting the community also puts the version back to 0.
    msg.version = 1;
    OSnmpSetCommunity(&msg, OSNMP_COMMUNITY_SET);
    EXPECT_EQ(msg.version, 0u);
    EXPECT_EQ(msg.communityLength, 32);
    EXPECT_EQ(std::string(msg.community, 32), std::string(32, 'w'));
}
