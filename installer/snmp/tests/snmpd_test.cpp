// The SNMP engine against a real agent: Debian's net-snmp snmpd, started on
// 127.0.0.1 and a free port with a configuration of its own, printer-like
// values served by a pass_persist script.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "osnmp.h"
#include "rxtest.h"
#include "snmp_test_util.h"
#include "need.h"

// StartAgent copies this environment for the child, with one variable replaced.
extern char** environ;

using namespace snmptest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kSnmpd = "/usr/sbin/snmpd";
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kLongCommunity = "abcdefghijklmnopqrstuvwxyz012345";  // 32 octets

// Answers get and getnext for a small printer-like subtree.
constexpr const char* kPrinterScript = R"(#!/usr/bin/python3 -u
import sys
BASE = (1, 3, 6, 1, 4, 1, 98009, 2)
VALUES = [
    ((1,), 'string', 'Printer RXB'),
    ((2,), 'integer', '-42'),
    ((3,), 'counter', '3000000000'),
    ((4,), 'ipaddress', '192.0.2.7'),
    ((5,), 'objectid', '.1.3.6.1.4.1.98009.1.2'),
    ((6,), 'gauge', '4294967295'),
    ((7,), 'timeticks', '123456'),
    ((8,), 'octet', '00 3f dd 00 c6 be'),
]
TABLE = sorted((BASE + s, t, v) for s, t, v in VALUES)

def parse(text):
    return tuple(int(x) for x in text.strip().strip('.').split('.') if x)

while True:
    cmd = sys.stdin.readline()
    if not cmd:
        break
    cmd = cmd.strip()
    if cmd == 'PING':
        print('PONG')
    elif cmd in ('get', 'getnext'):
        oid = parse(sys.stdin.readline())
        hit = next((row for row in TABLE if (row[0] == oid if cmd == 'get' else row[0] > oid)), None)
        if hit:
            print('.' + '.'.join(str(x) for x in hit[0]))
            print(hit[1])
            print(hit[2])
        else:
            print('NONE')
    elif cmd == 'set':
        sys.stdin.readline()
        sys.stdin.readline()
        print('not-writable')
)";

bool Executable(const char* path) { return access(path, X_OK) == 0; }

// What one request brought back: the answer (a copy that owns its
// bindings) or the time-out.
struct Outcome {
    // Set only when the copy succeeded, and the destructor frees the bindings on that condition
    // alone. Hand an Outcome on by pointer: a copied one would free the same bindings a second
    // time.
    bool answered = false;
    bool timedOut = false;
    int answers = 0;
    SNMPMSG answer{};
    Clock::time_point at;
    ~Outcome() {
        if (answered) OSnmpFreeVarbinds(&answer.pdu.bindings);
    }
    const SNMPVARBIND* at_(int i) const { return answer.pdu.bindings.list[i]; }
};

// Receives both ends of a request: a null peer means the time-out, any other call an answer. The
// user pointer is the Outcome that Ask passed to OSnmpRecvLoop.
int Collect(int session, SNMPMSG* msg, SNMPVARBINDLIST*, const sockaddr* peer, void* user, LONG_PTR) {
    auto* out = static_cast<Outcome*>(user);
    out->at = Clock::now();
    if (!peer) {
        // Only the first answer is copied, so a repeated one raises the count without overwriting,
        // and leaking, the bindings already held.
        out->timedOut = true;
    } else if (++out->answers == 1) {
        out->answered = OSnmpCopyMessage(&out->answer, msg) == 0;
    }
    // Ends the receive loop after either result, which lets Ask go on to close the session.
    OSnmpStop(session, 1);
    return 0;
}

// One request to the agent on a session of its own; the message's bindings
// are released.
void Ask(SNMPMSG& request, const sockaddr_in& agent, int timeoutMs, Outcome* out) {
    // The ASSERT macros need a function returning void, so the result comes back through the
    // Outcome pointer.
    const LONG_PTR s = OSnmpBindSocket(AF_INET, 0);
    ASSERT_GE(s, 0);
    ASSERT_EQ(OSnmpOpen(s, OSNMP_MODE_MANAGER), 0);
    const int sent = OSnmpSendEx(0, &request, reinterpret_cast<const sockaddr*>(&agent), timeoutMs);
    EXPECT_GT(sent, 0);
    // The loop ends through Collect, on an answer or a time-out, so it is entered only for a
    // request that went out.
    if (sent > 0) {
        EXPECT_EQ(OSnmpRecvLoop(0, Collect, out, 0), 1);
    }
    OSnmpClose(0, 1);
    OSnmpFreeVarbinds(&request.pdu.bindings);
}

// The request starts with an empty community, and OSnmpSetCommunity then fills in the configured
// one. A test that wants another community must write snmp.ini before calling this.
SNMPMSG Get(DWORD pduType, std::initializer_list<const char*> names) {
    SNMPMSG msg = Request(pduType, names, "");
    OSnmpSetCommunity(&msg, OSNMP_COMMUNITY_GET);
    return msg;
}

}  // namespace

class SnmpAgent : public ::testing::Test {
protected:
    rxtest::TempRoot root;
    // A value above 0 means a child that still has to be stopped and reaped. StartAgent and
    // StopAgent put it back to -1 once the child is gone, and SetUp's retry loop relies on that.
    pid_t pid = -1;
    sockaddr_in agent{};
    std::string dir;

    void SetUp() override {
        if (!Executable(kSnmpd)) RX_CANNOT_RUN() << kSnmpd << " is not installed (Debian package snmpd)";
        if (!Executable(kPython)) RX_CANNOT_RUN() << kPython << " is missing; the agent's value script needs it";
        dir = root.path() + "/snmpd";
        mkdir(dir.c_str(), 0700);
        const std::string script = dir + "/printer.py";
        rxtest::WriteFile(script, kPrinterScript);
        // snmpd runs the script as a program of its own through pass_persist, so it needs the
        // execute bit.
        chmod(script.c_str(), 0700);
        // A port reserved for the process (rxtest::ReservedPort); should a
        // program outside the tests hold it all the same, another is taken.
        for (int attempt = 0; attempt < 3 && pid < 0; ++attempt) StartAgent(script);
        ASSERT_GT(pid, 0) << "snmpd did not answer; its log:\n" << Log();
    }

    void TearDown() override { StopAgent(); }

    // The log may not exist, for instance when the spawn failed. The text only goes into failure
    // messages, so a read error must not replace the real failure.
    std::string Log() const {
        try {
            return rxtest::ReadFile(dir + "/snmpd.log");
        } catch (...) {
            return "(no log)";
        }
    }

    void StartAgent(const std::string& script) {
        const int port = rxtest::ReservedPort();
        const std::string conf = dir + "/snmpd.conf";
        // Two communities are accepted, so that a test can switch between them. The script serves
        // the subtree 98009.2 and the overrides sit in 98009.3, directly after it in identifier
        // order, which the getnext test uses to step from one to the other.
        rxtest::WriteFile(conf, "agentAddress udp:127.0.0.1:" + std::to_string(port) +
                                    "\n"
                                    "rocommunity mervok 127.0.0.1\n"
                                    "rocommunity " + kLongCommunity + " 127.0.0.1\n"
                                    "sysName RXB-0042\n"
                                    "sysLocation Floor 3\n"
                                    "sysDescr RX multifunction printer\n"
                                    "sysObjectID .1.3.6.1.4.1.98009.1.1.1\n"
                                    "override .1.3.6.1.4.1.98009.3.1.0 octet_str \"overridden\"\n"
                                    "override .1.3.6.1.4.1.98009.3.2.0 integer 7\n"
                                    "pass_persist .1.3.6.1.4.1.98009.2 " + script + "\n");
        const std::string log = dir + "/snmpd.log";
        const std::string persist = "SNMP_PERSISTENT_DIR=" + dir + "/persist";
        // -f keeps snmpd in the foreground, so the spawned pid stays the agent's own and waitpid
        // and kill reach it. -Lo logs to standard output, which goes to the log file below. -C
        // with -c reads this configuration alone, and the empty -m loads no MIB modules.
        std::vector<std::string> args = {kSnmpd, "-f", "-Lo", "-C", "-M", dir, "-m", "", "-c", conf};
        std::vector<char*> argv;
        // The pointers lead into the strings of args, so args must stay unchanged until the spawn.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        // An inherited SNMP_PERSISTENT_DIR is left out, so that the one added below is the only
        // one; 20 is the length of the name with its equals sign.
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "SNMP_PERSISTENT_DIR=", 20) != 0) envp.push_back(*e);
        envp.push_back(const_cast<char*>(persist.c_str()));
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Order matters: output is opened on the log first, and only then is descriptor 2 made a
        // copy of it, so that both streams end up in the file.
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        pid_t child = -1;
        const int rc = posix_spawn(&child, kSnmpd, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns the error number itself. pid is still -1 here, so SetUp makes
        // another attempt.
        if (rc != 0) return;
        pid = child;

        agent.sin_family = AF_INET;
        agent.sin_port = htons(static_cast<USHORT>(port));
        agent.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Ask until it answers, unless it ends (three minutes at most: a
        // loaded machine may be slow to start it).
        const auto deadline = Clock::now() + std::chrono::minutes(3);
        while (Clock::now() < deadline) {
            int status;
            // With WNOHANG this returns the pid only once the child has ended, and it reaps it
            // too. pid must then be cleared, because the system may give the number to another
            // process that StopAgent would signal. SetUp goes on to its next attempt.
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return;
            }
            SNMPMSG probe = Get(SNMP_PDU_GET, {"1.3.6.1.2.1.1.5.0"});
            Outcome out;
            // The 200 ms time-out also paces the loop while the agent is silent.
            Ask(probe, agent, 200, &out);
            if (out.answered) return;
        }
        // The agent runs but never answered. Stopping it sets pid to -1, so this counts as a
        // failed attempt as well.
        StopAgent();
    }

    void StopAgent() {
        // The guard matters beyond skipping work: kill with -1 would signal every process the user
        // may signal, and with 0 the test's own process group.
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        const auto deadline = Clock::now() + std::chrono::seconds(3);
        int status;
        // Zero means the child is still running. It gets three seconds to end on SIGTERM; after
        // SIGKILL the wait blocks, so no zombie is left behind.
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid = -1;
    }
};

// The answer keeps the order of the request, so index i below belongs to the i-th name asked for.
TEST_F(SnmpAgent, GetDeliversStringsIntegersIdentifiersCountersAndAddresses) {
    SNMPMSG req = Get(SNMP_PDU_GET, {"1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.2.0", "1.3.6.1.4.1.98009.2.1",
                                     "1.3.6.1.4.1.98009.2.2", "1.3.6.1.4.1.98009.2.3", "1.3.6.1.4.1.98009.2.4",
                                     "1.3.6.1.4.1.98009.2.5", "1.3.6.1.4.1.98009.2.6", "1.3.6.1.4.1.98009.2.7",
                                     "1.3.6.1.4.1.98009.2.8", "1.3.6.1.4.1.98009.3.1.0", "1.3.6.1.4.1.98009.3.2.0"});
    // This test writes no snmp.ini, so the community checked here is the one in use without that
    // setting; it must match the first rocommunity line.
    EXPECT_EQ(std::string(req.community, req.communityLength), "mervok");
    Outcome out;
    Ask(req, agent, 3000, &out);
    ASSERT_TRUE(out.answered) << Log();
    EXPECT_EQ(out.answers, 1);
    EXPECT_EQ(out.answer.pduType, static_cast<DWORD>(SNMP_PDU_RESPONSE));
    EXPECT_EQ(out.answer.pdu.errorStatus, 0);
    // Fatal on purpose, since the checks below index the list up to 11.
    ASSERT_EQ(out.answer.pdu.bindings.count, 12u);

    EXPECT_EQ(OidText(out.at_(0)->name), "1.3.6.1.2.1.1.5.0");
    EXPECT_EQ(out.at_(0)->type, SNMP_TYPE_OCTETSTRING);
    EXPECT_EQ(Text(out.at_(0)), "RXB-0042");
    EXPECT_EQ(out.at_(1)->type, SNMP_TYPE_OID);
    EXPECT_EQ(OidText(OidValue(out.at_(1))), "1.3.6.1.4.1.98009.1.1.1");  // enterprise beyond 16 bits
    EXPECT_EQ(Text(out.at_(2)), "Printer RXB");
    EXPECT_EQ(out.at_(3)->type, SNMP_TYPE_INTEGER);
    // Number returns the 32 bits unsigned; the cast brings the sign back.
    EXPECT_EQ(static_cast<LONG>(Number(out.at_(3))), -42);
    EXPECT_EQ(out.at_(4)->type, SNMP_TYPE_COUNTER);
    // 3000000000 is B2D05E00 in hex. Its top bit is set, so BER puts a zero octet in front.
    EXPECT_EQ(Number(out.at_(4)), 3000000000u);  // 5 octets on the wire
    EXPECT_EQ(out.at_(5)->type, SNMP_TYPE_IPADDRESS);
    EXPECT_EQ(IpText(out.at_(5)), "192.0.2.7");
    EXPECT_EQ(out.at_(6)->type, SNMP_TYPE_OID);
    EXPECT_EQ(OidText(OidValue(out.at_(6))), "1.3.6.1.4.1.98009.1.2");
    EXPECT_EQ(out.at_(7)->type, SNMP_TYPE_GAUGE);
    EXPECT_EQ(Number(out.at_(7)), 4294967295u);
    EXPECT_EQ(out.at_(8)->type, SNMP_TYPE_TIMETICKS);
    EXPECT_EQ(Number(out.at_(8)), 123456u);
    // The explicit length is needed because the value starts with a zero octet, where a plain C
    // string would end.
    EXPECT_EQ(Text(out.at_(9)), std::string("\x00\x3f\xdd\x00\xc6\xbe", 6));
    EXPECT_EQ(Text(out.at_(10)), "overridden");
    EXPECT_EQ(static_cast<LONG>(Number(out.at_(11))), 7);
}

TEST_F(SnmpAgent, GetNextDeliversTheFollowingInstances) {
    SNMPMSG req = Get(SNMP_PDU_GETNEXT, {"1.3.6.1.2.1.1.2", "1.3.6.1.2.1.1.5", "1.3.6.1.2.1.1.1", "1.3.6.1.2.1.1.6",
                                         "1.3.6.1.4.1.98009.2", "1.3.6.1.4.1.98009.2.2", "1.3.6.1.4.1.98009.2.8"});
    Outcome out;
    Ask(req, agent, 3000, &out);
    ASSERT_TRUE(out.answered) << Log();
    EXPECT_EQ(out.answer.pdu.errorStatus, 0);
    ASSERT_EQ(out.answer.pdu.bindings.count, 7u);
    EXPECT_EQ(OidText(out.at_(0)->name), "1.3.6.1.2.1.1.2.0");
    EXPECT_EQ(OidText(OidValue(out.at_(0))), "1.3.6.1.4.1.98009.1.1.1");
    EXPECT_EQ(Text(out.at_(1)), "RXB-0042");
    EXPECT_EQ(Text(out.at_(2)), "RX multifunction printer");
    EXPECT_EQ(Text(out.at_(3)), "Floor 3");
    EXPECT_EQ(OidText(out.at_(4)->name), "1.3.6.1.4.1.98009.2.1");
    EXPECT_EQ(Text(out.at_(4)), "Printer RXB");
    EXPECT_EQ(OidText(out.at_(5)->name), "1.3.6.1.4.1.98009.2.3");
    EXPECT_EQ(Number(out.at_(5)), 3000000000u);
    // 98009.2.8 is the script's last row, so it answers NONE and the agent moves on to the first
    // override.
    EXPECT_EQ(OidText(out.at_(6)->name), "1.3.6.1.4.1.98009.3.1.0");
    EXPECT_EQ(Text(out.at_(6)), "overridden");
    // sysName.0 and sysName compare equal, as the discovery reads them.
    SNMPOID sysName = MakeOid("1.3.6.1.2.1.1.5");
    EXPECT_EQ(OSnmpOidCompare(&out.at_(1)->name, &sysName), 0);
}

TEST_F(SnmpAgent, ACommunityOfThirtyTwoOctetsFromTheSettingsIsSentAndAccepted) {
    // Written before Get, which is when the community enters the message. SetUp has already sent
    // its probes with the earlier setting, so this also shows that the change is noticed within
    // the running process.
    rxtest::WriteFile(root.path() + "/windows/snmp.ini",
                      std::string("[SNMP]\r\nGetCommunity=") + kLongCommunity + "\r\n");
    SNMPMSG req = Get(SNMP_PDU_GET, {"1.3.6.1.2.1.1.6.0"});
    EXPECT_EQ(req.communityLength, 32);
    Outcome out;
    Ask(req, agent, 3000, &out);
    ASSERT_TRUE(out.answered) << Log();
    EXPECT_EQ(std::string(out.answer.community, out.answer.communityLength), kLongCommunity);
    EXPECT_EQ(Text(out.at_(0)), "Floor 3");
}

TEST_F(SnmpAgent, AnUnknownNameIsAnsweredWithNoSuchName) {
    SNMPMSG req = Get(SNMP_PDU_GET, {"1.3.6.1.2.1.1.5.0", "1.3.6.1.4.1.98009.9.9.0"});
    Outcome out;
    Ask(req, agent, 3000, &out);
    ASSERT_TRUE(out.answered) << Log();
    // 2 is noSuchName of SNMPv1, where one unknown name fails the whole request. The index counts
    // from 1 and so points at the second name, although the first one exists.
    EXPECT_EQ(out.answer.pdu.errorStatus, 2);
    EXPECT_EQ(out.answer.pdu.errorIndex, 2);
}

TEST_F(SnmpAgent, AnUnansweredRequestExpiresAfterItsTimeOut) {
    // The agent does not answer a community it does not know.
    rxtest::WriteFile(root.path() + "/windows/snmp.ini", "[SNMP]\nGetCommunity=not-known-here\n");
    SNMPMSG req = Get(SNMP_PDU_GET, {"1.3.6.1.2.1.1.5.0"});
    Outcome out;
    // Taken before the session is opened, so the measured span can't come out shorter than the
    // real wait. The upper limit leaves 1100 ms above the 300 ms asked for.
    const auto sentAt = Clock::now();
    Ask(req, agent, 300, &out);
    EXPECT_FALSE(out.answered);
    ASSERT_TRUE(out.timedOut);
    EXPECT_GE(out.at - sentAt, std::chrono::milliseconds(300));
    EXPECT_LE(out.at - sentAt, std::chrono::milliseconds(1400));
}
