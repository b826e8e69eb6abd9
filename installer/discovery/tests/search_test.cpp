// The printer search against Debian's net-snmp snmpd on loopback addresses
// (127.0.0.2 at a high agent port named in snmp.ini), and the records built
// from answers.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "drvsnmp.h"
#include "large_answer_peer.h"
#include "rx/winbase.h"
#include "rxtest.h"
#include "need.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string Narrow(const WCHAR* text) {
    std::string out;
    for (; *text; ++text) out += static_cast<char>(*text < 128 ? *text : '?');
    return out;
}

DWORD Address(const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

// A binding with an OCTET STRING value of the given octets.
SNMPVARBIND* Text(const char* name, const std::string& value) {
    SNMPVARBIND* b = OSnmpNewVarbind(static_cast<int>(value.size()) + 8, nullptr);
    OSnmpOidFromText(&b->name, name);
    b->type = SNMP_TYPE_OCTETSTRING;
    const USHORT length = static_cast<USHORT>(value.size());
    std::memcpy(b->value, &length, 2);
    std::memcpy(b->value + 2, value.data(), value.size());
    return b;
}

TEST(DiscoveryRecord, AnswersBecomeRecordsCutToTheirFields) {
    EXPECT_EQ(sizeof(SNMPDEVINFO), 6972u);
    SNMPVARBINDLIST list{};
    list.list[list.count++] = Text("1.3.6.1.2.1.1.5.0", std::string(450, 'n'));
    list.list[list.count++] = Text("1.3.6.1.2.1.1.1.0", "RX printer");
    list.list[list.count++] = Text("1.3.6.1.2.1.1.6.0", "Floor \xC3\xA9");  // UTF-8
    list.list[list.count++] = Text("1.3.6.1.2.1.2.2.1.6.1", std::string("\x00\x1B\xA9\x01\x02\xFF", 6));
    SNMPVARBIND* oid = OSnmpNewVarbind(OSNMP_OID_VALUE_EXTRA, nullptr);
    OSnmpOidFromText(&oid->name, "1.3.6.1.2.1.1.2.0");
    oid->type = SNMP_TYPE_OID;
    SNMPOID value;
    OSnmpOidFromText(&value, "1.3.6.1.4.1.4294967295.1");
    std::memcpy(oid->value, &value, sizeof(value));
    list.list[list.count++] = oid;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = Address("10.1.2.3");
    SNMPDEVINFO* info = MakeSnmpDevInfo(reinterpret_cast<sockaddr*>(&peer), &list);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(Narrow(info->name), std::string(199, 'n'));
    EXPECT_EQ(Narrow(info->description), "RX printer");
    EXPECT_EQ(info->location[6], 0xE9);
    EXPECT_EQ(Narrow(info->mac), "00:1B:A9:01:02:FF");
    EXPECT_EQ(Narrow(info->objectId), "1.3.6.1.4.1.4294967295.1");
    EXPECT_EQ(std::memcmp(info->address, &peer, sizeof(peer)), 0);
    std::free(info);

    // A MAC of another length gives an empty text.
    OSnmpFreeVarbinds(&list);
    list.list[list.count++] = Text("1.3.6.1.2.1.2.2.1.6.1", "");
    info = MakeSnmpDevInfo(reinterpret_cast<sockaddr*>(&peer), &list);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->mac[0], 0);
    std::free(info);
    OSnmpFreeVarbinds(&list);
}

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// A device's name, location and description are read as UTF-8; octets
// that are no UTF-8 in the system's ANSI code page when they are text of it
// (a Shift-JIS name on a Japanese system), else as Latin-1, which reads
// every octet: a Latin-1 name keeps its letters on both systems. (A device
// without a name is listed, and its printer named, after its description.)
TEST(DiscoveryRecord, NamesThatAreNoUtf8AreReadInTheAnsiCodePageOrLatin1) {
    struct Case {
        const char* what;
        const char* codePage;
        std::string octets;
        std::u16string shown;
        std::u16string name = {};  // when the name shows less
    } cases[] = {
        {"UTF-8 on 1252", "1252", "Office 3F \xE6\x9D\xB1\xE4\xBA\xAC", u"Office 3F \u6771\u4EAC"},
        {"UTF-8 on 932", "932", "Office 3F \xE6\x9D\xB1\xE4\xBA\xAC", u"Office 3F \u6771\u4EAC"},
        {"Latin-1 on 1252", "1252", "B\xFCro 3F \xC9tage", u"B\u00FCro 3F \u00C9tage"},
        {"Latin-1 on 932", "932", "B\xFCro 3F \xC9tage", u"B\u00FCro 3F \u00C9tage"},
        {"Shift-JIS on 932", "932", "Office \x93\x8C\x8B\x9E", u"Office \u6771\u4EAC"},
        {"Shift-JIS on 1252", "1252", "Office \x93\x8C\x8B\x9E", u"Office \u201C\u0152\u2039\u017E"},
        // 400 octets, of which the name reads 399: the character cut is
        // left out, the rest stays UTF-8.
        {"a UTF-8 character cut by the octets read", "1252", "A" + Repeat("\xE6\x9D\xB1", 133),
         u"A" + std::u16string(133, u'\u6771'), u"A" + std::u16string(132, u'\u6771')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rxtest::TempRoot root;
        rxtest::WriteFile(root.path() + "/locale.ini", std::string("[Locale]\r\nCodePage=") + c.codePage + "\r\n");
        SNMPVARBINDLIST list{};
        list.list[list.count++] = Text("1.3.6.1.2.1.1.5.0", c.octets);
        list.list[list.count++] = Text("1.3.6.1.2.1.1.6.0", c.octets);
        list.list[list.count++] = Text("1.3.6.1.2.1.1.1.0", c.octets);
        SNMPDEVINFO* info = MakeSnmpDevInfo(nullptr, &list);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(std::u16string(info->name), c.name.empty() ? c.shown : c.name);
        EXPECT_EQ(std::u16string(info->location), c.shown);
        EXPECT_EQ(std::u16string(info->description), c.shown);
        std::free(info);
        OSnmpFreeVarbinds(&list);
    }
}

TEST(DiscoveryRecord, TooLargeARangeIsRefused) {
    SNMPDEVINFO* records = reinterpret_cast<SNMPDEVINFO*>(1);
    SetLastError(0);
    EXPECT_EQ(DrvSNMP_SearchUC(&records, Address("10.0.0.0"), Address("10.1.0.0")), 0);
    EXPECT_EQ(records, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(DrvSNMP_SearchUC(&records, Address("10.0.0.9"), Address("10.0.0.1")), 0);
    sockaddr other{};
    other.sa_family = AF_UNIX;
    EXPECT_EQ(DrvSNMP_SearchAddr(&records, &other), 0);
}

// An answer larger than the engine's 4096-octet receive buffer gives no
// record, and the search tells what came back: from which address, and
// how many octets. One that fits is read. A search that reads every
// answer tells of none.
TEST(DiscoveryUnread, AnAnswerLargerThanTheBufferIsToldWithItsSize) {
    rxtest::TempRoot root;
    const int port = rxtest::ReservedPort();
    rxtest::WriteFile(root.path() + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(port) + "\n");
    struct Case {
        size_t text;  // octets of the device's sysDescr
        int records, unread;
    } cases[] = {{3000, 1, 0}, {5000, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        snmptest::LargeAnswerPeer device("127.0.0.6", port, c.text);
        ASSERT_TRUE(device.ok());
        auto search = [&](const std::function<int(SNMPDEVINFO**)>& run) {
            SNMPDEVINFO* records = nullptr;
            EXPECT_EQ(run(&records), c.records);
            if (c.records) EXPECT_EQ(Narrow(records[0].description), std::string(499, 'D'));
            std::free(records);
            DRVSNMPUNREAD unread[2] = {};
            ASSERT_EQ(DrvSNMP_UnreadAnswers(unread, 2), c.unread);
            if (!c.unread) return;
            EXPECT_EQ(unread[0].octets, device.lastAnswer());
            EXPECT_GT(unread[0].octets, static_cast<DWORD>(OSNMP_DATAGRAM_MAX));
            const auto* from = reinterpret_cast<const sockaddr_in*>(unread[0].address);
            EXPECT_EQ(from->sin_family, AF_INET);
            EXPECT_EQ(from->sin_addr.s_addr, Address("127.0.0.6"));
        };
        search([](SNMPDEVINFO** r) { return DrvSNMP_SearchIPv4(r, Address("127.0.0.6")); });
        search([](SNMPDEVINFO** r) { return DrvSNMP_SearchUC(r, Address("127.0.0.5"), Address("127.0.0.6")); });
    }
    // Nothing answers: nothing unread either.
    SNMPDEVINFO* records = nullptr;
    EXPECT_EQ(DrvSNMP_SearchIPv4(&records, Address("127.0.0.6")), 0);
    EXPECT_EQ(DrvSNMP_UnreadAnswers(nullptr, 0), 0);
}

// The address table of the device (address mode, address, mask, gateway),
// served through snmpd's pass_persist; every set is logged to sets.log.
const char* kAddressTableScript = R"(#!/usr/bin/python3
import os, sys, time
base = '.1.3.6.1.4.1.32473.1.1.2.1.5.7.1.1.1'
values = {base + '.6.1': ['integer', '1'], base + '.3.1': ['ipaddress', '0.0.0.0'],
          base + '.4.1': ['ipaddress', '0.0.0.0'], base + '.5.1': ['ipaddress', '0.0.0.0']}
here = os.path.dirname(os.path.abspath(sys.argv[0]))
log = open(os.path.join(here, 'sets.log'), 'a')
while True:
    line = sys.stdin.readline()
    if not line:
        break
    command = line.strip()
    if not command:
        continue  # snmpd ends a set with an empty line
    if command == 'PING':
        print('PONG', flush=True)
        continue
    oid = sys.stdin.readline().strip()
    if command == 'get':
        if oid in values:
            print(oid); print(values[oid][0]); print(values[oid][1])
        else:
            print('NONE')
    elif command == 'set':
        kind, _, value = sys.stdin.readline().strip().partition(' ')
        if oid in values:
            values[oid][1] = value
            log.write(oid[len(base) + 1:] + ' ' + value + '\n'); log.flush()
            # The column named in the file "silent" answers after the
            # manager's time-out: as if the answer was lost.
            try:
                silent = open(os.path.join(here, 'silent')).read().strip()
            except OSError:
                silent = ''
            if silent and oid.endswith('.' + silent):
                time.sleep(2.6)
            print('DONE')
        else:
            print('not-writable')
    else:
        print('NONE')
    sys.stdout.flush()
)";

// snmpd on 127.0.0.2, 127.0.0.3 and 127.0.0.4 at a high port; snmp.ini
// names that port.
class DiscoverySearch : public ::testing::Test {
protected:
    rxtest::TempRoot root;
    pid_t pid = -1;
    std::string dir;
    int port = 0;

    void SetUp() override {
        if (access("/usr/sbin/snmpd", X_OK) != 0) RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
        dir = root.path() + "/snmpd";
        mkdir(dir.c_str(), 0700);
        port = rxtest::ReservedPort();
        rxtest::WriteFile(root.path() + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(port) + "\n");
        const std::string script = dir + "/address_table.py";
        rxtest::WriteFile(script, kAddressTableScript);
        chmod(script.c_str(), 0700);
        const std::string conf = dir + "/snmpd.conf";
        const std::string p = std::to_string(port);
        rxtest::WriteFile(conf, "agentAddress udp:127.0.0.2:" + p + ",udp:127.0.0.3:" + p + ",udp:127.0.0.4:" + p +
                                    ",udp6:[::1]:" + p +
                                    "\nrocommunity mervok\nrocommunity6 mervok\n"
                                    "sysName RXB-0042\nsysLocation Floor 3\nsysDescr RX multifunction printer\n"
                                    "sysObjectID .1.3.6.1.4.1.98009.1.1.1\n"
                                    "rwcommunity tandiqo\n"
                                    // IPP 1, IPPS 1
                                    "override .1.3.6.1.4.1.32473.1.1.2.1.5.7.14.1.1.1.2.1 integer 1\n"
                                    "override .1.3.6.1.4.1.32473.1.1.2.1.5.7.8.1.1.11.1 integer 1\n"
                                    // PCL fonts 4, 5, 9
                                    "override .1.3.6.1.4.1.32473.1.1.1.1.6.6.2.1.3.1.1 integer 4\n"
                                    "override .1.3.6.1.4.1.32473.1.1.1.1.6.6.2.1.3.1.2 integer 5\n"
                                    "override .1.3.6.1.4.1.32473.1.1.1.1.6.6.2.1.3.1.3 integer 9\n"
                                    // media paths: simplex, then long-edge duplex
                                    "override .1.3.6.1.2.1.43.13.4.1.9.1.1 integer 5\n"
                                    "override .1.3.6.1.2.1.43.13.4.1.9.1.2 integer 3\n"
                                    // the address settings: a script that logs every set
                                    "pass_persist .1.3.6.1.4.1.32473.1.1.2.1.5.7.1.1.1 " + script + "\n");
        const std::string log = dir + "/snmpd.log";
        const std::string persist = "SNMP_PERSISTENT_DIR=" + dir + "/persist";
        std::vector<std::string> args = {"/usr/sbin/snmpd", "-f", "-Lo", "-C", "-M", dir, "-m", "", "-c", conf};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "SNMP_PERSISTENT_DIR=", 20) != 0) envp.push_back(*e);
        envp.push_back(const_cast<char*>(persist.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        // Wait until it answers, unless it ends (three minutes at most: a
        // loaded machine may be slow to start it); first until it says that
        // it listens (a search before would wait out its whole time).
        const auto deadline = Clock::now() + std::chrono::minutes(3);
        bool ended = false;
        if (!rxtest::WaitUntilSaid(log, "NET-SNMP version", pid, 180, &ended) && ended) pid = -1;
        while (pid > 0 && Clock::now() < deadline) {
            SNMPDEVINFO* records = nullptr;
            const int n = DrvSNMP_SearchIPv4(&records, Address("127.0.0.2"));
            std::free(records);
            if (n > 0) return;
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                break;
            }
        }
        FAIL() << "snmpd did not answer; its log:\n" << rxtest::ReadFile(log);
    }
    void TearDown() override {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        int status;
        waitpid(pid, &status, 0);
    }
};

TEST_F(DiscoverySearch, OneAddressFindsItsDevice) {
    SNMPDEVINFO* records = nullptr;
    auto start = Clock::now();
    ASSERT_EQ(DrvSNMP_SearchIPv4(&records, Address("127.0.0.2")), 1);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500));
    EXPECT_EQ(Narrow(records[0].name), "RXB-0042");
    EXPECT_EQ(Narrow(records[0].description), "RX multifunction printer");
    EXPECT_EQ(Narrow(records[0].location), "Floor 3");
    EXPECT_EQ(Narrow(records[0].objectId), "1.3.6.1.4.1.98009.1.1.1");
    const auto* from = reinterpret_cast<const sockaddr_in*>(records[0].address);
    EXPECT_EQ(from->sin_addr.s_addr, Address("127.0.0.2"));
    EXPECT_EQ(records[0].ippEnabled, 0u);
    std::free(records);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = Address("127.0.0.2");
    EXPECT_EQ(DrvSNMP_SearchAddr(&records, reinterpret_cast<sockaddr*>(&to)), 1);
    std::free(records);
    // The same device over IPv6 (::1): a record of family 23.
    sockaddr_in6 to6{};
    to6.sin6_family = AF_INET6;
    to6.sin6_addr = in6addr_loopback;
    ASSERT_EQ(DrvSNMP_SearchAddr(&records, reinterpret_cast<sockaddr*>(&to6)), 1);
    USHORT family;
    std::memcpy(&family, records[0].address, 2);
    EXPECT_EQ(family, 23);
    EXPECT_EQ(Narrow(records[0].name), "RXB-0042");
    DrvSNMP_GetIPPStatus(&records[0]);  // IPP URLs are IPv4 only: both flags 0
    EXPECT_EQ(records[0].ippEnabled, 0u);
    EXPECT_EQ(records[0].ippsEnabled, 0u);
    std::free(records);
    // Each address answers as its own device, within 2 seconds.
    for (const char* a : {"127.0.0.3", "127.0.0.4"}) {
        start = Clock::now();
        ASSERT_EQ(DrvSNMP_SearchIPv4(&records, Address(a)), 1) << a;
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500));
        EXPECT_EQ(reinterpret_cast<const sockaddr_in*>(records[0].address)->sin_addr.s_addr, Address(a));
        std::free(records);
    }
    // Nothing listens on 127.0.0.5: no record after the time-out.
    EXPECT_EQ(DrvSNMP_SearchIPv4(&records, Address("127.0.0.5")), 0);
    EXPECT_EQ(records, nullptr);
}

TEST_F(DiscoverySearch, ARangeSweepFindsTheDeviceAfterEveryRequestExpired) {
    SNMPDEVINFO* records = nullptr;
    std::thread other;
    int otherCount = -1;
    const auto start = Clock::now();
    const int n = DrvSNMP_SearchUC(&records, Address("127.0.0.1"), Address("127.0.0.10"));
    const auto took = Clock::now() - start;
    ASSERT_EQ(n, 3);
    std::set<DWORD> from;
    for (int i = 0; i < n; ++i) from.insert(reinterpret_cast<const sockaddr_in*>(records[i].address)->sin_addr.s_addr);
    EXPECT_EQ(from, (std::set<DWORD>{Address("127.0.0.2"), Address("127.0.0.3"), Address("127.0.0.4")}));
    EXPECT_GE(took, std::chrono::milliseconds(2900));
    EXPECT_LT(took, std::chrono::milliseconds(5000));
    std::free(records);

    // A second search started while one runs waits for it, then runs.
    other = std::thread([&] {
        SNMPDEVINFO* r = nullptr;
        otherCount = DrvSNMP_SearchUC(&r, Address("127.0.0.2"), Address("127.0.0.3"));
        std::free(r);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(DrvSNMP_SearchIPv4(&records, Address("127.0.0.2")), 1);
    std::free(records);
    other.join();
    EXPECT_EQ(otherCount, 2);
}

TEST_F(DiscoverySearch, DeviceQueriesFillTheRecord) {
    SNMPDEVINFO* records = nullptr;
    ASSERT_EQ(DrvSNMP_SearchIPv4(&records, Address("127.0.0.2")), 1);
    SNMPDEVINFO& device = records[0];
    DrvSNMP_GetIPPStatus(&device);
    EXPECT_EQ(device.ippEnabled, 1u);
    EXPECT_EQ(device.ippsEnabled, 1u);

    for (LONG& f : device.psFonts) f = 77;
    DrvSNMP_GetFontList(1, &device);
    EXPECT_EQ(device.pclFonts[0], 4);
    EXPECT_EQ(device.pclFonts[1], 5);
    EXPECT_EQ(device.pclFonts[2], 9);
    EXPECT_EQ(device.pclFonts[3], -1);
    EXPECT_EQ(device.pclFonts[499], -1);
    EXPECT_EQ(device.psFonts[0], 77);  // the other table is left as it was
    DrvSNMP_GetFontList(0, &device);  // no PS fonts: all -1
    EXPECT_EQ(device.psFonts[0], -1);
    EXPECT_EQ(device.psFonts[499], -1);

    device.duplexStatus = 9;
    DrvSNMP_GetDuplexStatus(&device);
    EXPECT_EQ(device.duplexStatus, 0u);

    EXPECT_EQ(DrvSNMP_SetIPAddress(Address("127.0.0.2"), Address("10.0.0.5"), Address("255.0.0.0"),
                                   Address("10.0.0.1")),
              1);
    // The sets in order: address mode 0, mask, gateway, address.
    const std::string sets = rxtest::ReadFile(dir + "/sets.log");
    EXPECT_EQ(sets, "6.1 0\n4.1 255.0.0.0\n5.1 10.0.0.1\n3.1 10.0.0.5\n");

    // Lost answers: the address itself may go unanswered (the device may
    // have moved), any earlier step may not, and nothing follows it.
    struct Lost {
        const char* column;
        int result;
        const char* sets;
    } lost[] = {
        {"3.1", 1, "6.1 0\n4.1 255.255.0.0\n5.1 10.0.0.2\n3.1 10.0.0.6\n"},
        {"4.1", 0, "6.1 0\n4.1 255.255.0.0\n"},
    };
    for (const auto& l : lost) {
        rxtest::WriteFile(dir + "/silent", l.column);
        rxtest::WriteFile(dir + "/sets.log", "");
        EXPECT_EQ(DrvSNMP_SetIPAddress(Address("127.0.0.2"), Address("10.0.0.6"), Address("255.255.0.0"),
                                       Address("10.0.0.2")),
                  l.result)
            << l.column;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the late answer goes by
        EXPECT_EQ(rxtest::ReadFile(dir + "/sets.log"), l.sets) << l.column;
    }
    std::remove((dir + "/silent").c_str());

    // A silent device: every field keeps its "no answer" value.
    SNMPDEVINFO silent = device;
    reinterpret_cast<sockaddr_in*>(silent.address)->sin_addr.s_addr = Address("127.0.0.5");
    const auto start = Clock::now();
    DrvSNMP_GetFontList(1, &silent);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(3500));  // one request
    EXPECT_EQ(silent.pclFonts[0], -1);
    DrvSNMP_GetIPPStatus(&silent);
    EXPECT_EQ(silent.ippEnabled, 0u);
    DrvSNMP_GetDuplexStatus(&silent);
    EXPECT_EQ(silent.duplexStatus, 2u);
    EXPECT_EQ(DrvSNMP_SetIPAddress(Address("127.0.0.5"), Address("10.0.0.5"), Address("255.0.0.0"),
                                   Address("10.0.0.1")),
              0);
    std::free(records);
}

// A device whose answers the device query fixture gives (printer_agent.py
// behind snmpd on 127.0.0.6): IPP 2, PCL fonts 4, 5, 9 and a media path
// table that does not advance. snmpd logs each request it takes, so the
// requests a query sent can be counted.
class DiscoveryQueries : public ::testing::Test {
protected:
    rxtest::TempRoot root;
    pid_t pid = -1;
    std::string log;
    size_t seen = 0;
    SNMPDEVINFO device{};

    void SetUp() override {
        if (access("/usr/sbin/snmpd", X_OK) != 0) RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
        const std::string dir = root.path() + "/snmpd";
        mkdir(dir.c_str(), 0700);
        const int port = rxtest::ReservedPort();
        rxtest::WriteFile(root.path() + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(port) + "\n");
        const std::string fixture = dir + "/device.txt";
        rxtest::WriteFile(fixture,
                          ".1.3.6.1.4.1.32473.1.1.2.1.5.7.14.1.1.1.2.1 integer 2\n"
                          ".1.3.6.1.4.1.32473.1.1.2.1.5.7.8.1.1.11.1 integer 1\n"
                          ".1.3.6.1.4.1.32473.1.1.1.1.6.6.2.1.3.1.1 integer 4\n"
                          ".1.3.6.1.4.1.32473.1.1.1.1.6.6.2.1.3.1.2 integer 5\n"
                          ".1.3.6.1.4.1.32473.1.1.1.1.6.6.2.1.3.1.3 integer 9\n"
                          "stuck .1.3.6.1.2.1.43.13.4.1.9 .1.3.6.1.2.1.43.13.4.1.9.1.1 integer 5\n");
        const std::string conf = dir + "/snmpd.conf";
        rxtest::WriteFile(conf, "agentAddress udp:127.0.0.6:" + std::to_string(port) +
                                    "\nrocommunity mervok\n"
                                    "pass_persist .1.3.6.1.4.1.32473 " RX_PRINTER_AGENT " " + fixture + "\n"
                                    "pass_persist .1.3.6.1.2.1.43 " RX_PRINTER_AGENT " " + fixture + "\n");
        log = dir + "/snmpd.log";
        const std::string persist = "SNMP_PERSISTENT_DIR=" + dir + "/persist";
        std::vector<std::string> args = {"/usr/sbin/snmpd", "-f", "-Lo", "-C", "-M", dir, "-m", "", "-c", conf};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "SNMP_PERSISTENT_DIR=", 20) != 0) envp.push_back(*e);
        envp.push_back(const_cast<char*>(persist.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        auto* a = reinterpret_cast<sockaddr_in*>(device.address);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = Address("127.0.0.6");
        // Ready when the IPP query is answered, unless the printer ends
        // (three minutes at most: a loaded machine may be slow to start it).
        const auto deadline = Clock::now() + std::chrono::minutes(3);
        bool ready = false, ended = false;
        if (!rxtest::WaitUntilSaid(log, "NET-SNMP version", pid, 180, &ended) && ended) pid = -1;
        while (pid > 0 && !ready && Clock::now() < deadline) {
            DrvSNMP_GetIPPStatus(&device);
            ready = Requests() > 0;
            int status = 0;
            if (!ready && waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                break;
            }
        }
        ASSERT_TRUE(ready) << rxtest::ReadFile(log);
    }
    void TearDown() override {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        int status;
        waitpid(pid, &status, 0);
    }
    // The requests snmpd took since the last call.
    size_t Requests() {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string text = rxtest::ReadFile(log);
        size_t n = 0;
        for (size_t at = text.find("Connection from"); at != std::string::npos; at = text.find("Connection from", at + 1))
            ++n;
        const size_t fresh = n - seen;
        seen = n;
        return fresh;
    }
};

TEST_F(DiscoveryQueries, EachQueryStopsWhereTheDeviceSaysNoMore) {
    // IPP 2 (off): IPPS is not asked.
    device.ippEnabled = device.ippsEnabled = 7;
    DrvSNMP_GetIPPStatus(&device);
    EXPECT_EQ(device.ippEnabled, 0u);
    EXPECT_EQ(device.ippsEnabled, 0u);
    EXPECT_EQ(Requests(), 1u);

    // Fonts 4, 5, 9: rows 1 to 4 asked, the fourth missing.
    for (LONG& f : device.psFonts) f = 77;
    DrvSNMP_GetFontList(1, &device);
    EXPECT_EQ(device.pclFonts[2], 9);
    EXPECT_EQ(device.pclFonts[3], -1);
    EXPECT_EQ(device.psFonts[0], 77);
    EXPECT_EQ(Requests(), 4u);

    // A media path table that answers its first row again: the walk stops
    // at the second answer (no duplex path seen).
    device.duplexStatus = 9;
    DrvSNMP_GetDuplexStatus(&device);
    EXPECT_EQ(device.duplexStatus, 1u);
    EXPECT_EQ(Requests(), 2u);
}

}  // namespace
