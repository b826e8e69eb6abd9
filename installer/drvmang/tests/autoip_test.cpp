// The Auto-IP route and the address change of a printer: bad route texts,
// the refusal without the right to change routes, and, in a network
// namespace of the test's own (the program runs itself again under
// `unshare -rn`, or `unshare -n` as root where user namespaces are off), the route to
// 169.254.0.0/16 and the four SNMP sets that reach the device.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "drvnet.h"
#include "printerentry.h"
#include "rx/iphlpapi.h"
#include "rx/winsock2.h"
#include "rxtest.h"
#include "snmpagent.h"
#include "need.h"

namespace {

constexpr char kInside[] = "RX_AUTOIP_NETNS";
constexpr char kRefused[] = "RX_AUTOIP_USERNS";

std::string Shell(const std::string& command, int* code = nullptr) {
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = pclose(p);
    if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

bool MayChangeRoutes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("CapEff:", 0) == 0) return (std::strtoull(line.c_str() + 7, nullptr, 16) >> 12) & 1;
    return false;
}

// Whether the process runs in a user namespace of its own (its uid map is
// not the whole range): a capability there does not reach the machine's
// network namespace.
bool InOwnUserNamespace() {
    std::ifstream map("/proc/self/uid_map");
    unsigned long inside = 0, outside = 0, count = 0;
    map >> inside >> outside >> count;
    return count != 4294967295ul;
}

bool IsLocalAddress(const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    ULONG size = 0;
    GetIpAddrTable(nullptr, &size, FALSE);
    std::string buf(size, '\0');
    auto* t = reinterpret_cast<MIB_IPADDRTABLE*>(buf.data());
    if (GetIpAddrTable(t, &size, FALSE) != NO_ERROR) return false;
    for (DWORD i = 0; i < t->dwNumEntries; ++i)
        if (t->table[i].dwAddr == a.s_addr) return true;
    return false;
}

// The device's address settings (mode, address, mask, gateway) behind
// snmpd's pass_persist; each set is logged to sets.log beside the script.
const char kAddressTable[] = R"(#!/usr/bin/python3
import os, sys
base = '.1.3.6.1.4.1.32473.1.1.2.1.5.7.1.1.1'
kinds = {'.6.1': 'integer', '.3.1': 'ipaddress', '.4.1': 'ipaddress', '.5.1': 'ipaddress'}
log = open(os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), 'sets.log'), 'a')
while True:
    command = sys.stdin.readline()
    if not command:
        break
    command = command.strip()
    if not command:
        continue
    if command == 'PING':
        print('PONG', flush=True)
        continue
    oid = sys.stdin.readline().strip()
    column = oid[len(base):]
    if command == 'set':
        value = sys.stdin.readline().strip().partition(' ')[2]
        if column in kinds:
            log.write(column[1:] + ' ' + value + '\n'); log.flush()
            print('DONE')
        else:
            print('not-writable')
    elif command == 'get' and column in kinds:
        print(oid); print(kinds[column]); print('0' if kinds[column] == 'integer' else '0.0.0.0')
    else:
        print('NONE')
    sys.stdout.flush()
)";

}  // namespace

TEST(AutoIpRoute, BadTextsAddNoRoute) {
    struct Case {
        const WCHAR *dest, *mask, *gateway, *local;
        const char* why;
    } cases[] = {
        {nullptr, u"255.255.0.0", u"127.0.0.1", u"127.0.0.1", "no destination"},
        {u"169.254.0.0", nullptr, u"127.0.0.1", u"127.0.0.1", "no mask"},
        {u"169.254.0.0", u"255.255.0.0", nullptr, u"127.0.0.1", "no gateway"},
        {u"169.254.x.0", u"255.255.0.0", u"127.0.0.1", u"127.0.0.1", "a destination that does not parse"},
        {u"169.254.0.0", u"mask", u"127.0.0.1", u"127.0.0.1", "a mask that does not parse"},
        {u"169.254.0.0", u"255.255.0.0", u"gateway", u"127.0.0.1", "a gateway that does not parse"},
        {u"169.254.1.0", u"255.255.0.0", u"127.0.0.1", u"127.0.0.1", "not the network address of the mask"},
        {u"169.254.1.1", u"255.255.255.255", u"127.0.0.1", u"192.0.2.77", "an interface address of no interface"},
        {u"169.254.0.0", u"255.255.0.0", u"10.1.2.3", u"127.0.0.1", "a gateway outside the interface's subnet"},
    };
    for (const Case& c : cases) EXPECT_EQ(AddIpRoute(c.dest, c.mask, c.gateway, c.local, 1), 0) << c.why;
}

TEST(AutoIpRoute, RefusedWithoutTheRightToChangeRoutes) {
    if (std::getenv(kRefused)) {
        // Never try the change where it could reach the machine's routes.
        ASSERT_TRUE(InOwnUserNamespace());
    } else if (MayChangeRoutes()) {
        // A privileged run tries it from a user namespace of its own.
        int code = 0;
        std::string probe = Shell("unshare -r true", &code);
        if (code != 0) RX_CANNOT_RUN() << "privileged, and no user namespace to drop the right in: " << probe;
        char self[4096] = {};
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
        std::string out = Shell(std::string(kRefused) + "=1 unshare -r '" + self +
                                    "' --gtest_filter=AutoIpRoute.RefusedWithoutTheRightToChangeRoutes",
                                &code);
        EXPECT_EQ(code, 0) << out;
        return;
    }
    // Every check passes; the system refuses the route.
    EXPECT_EQ(AddIpRoute(u"169.254.0.0", u"255.255.0.0", u"127.0.0.1", u"127.0.0.1", 1), 0);
    EXPECT_EQ(SetAutoIPRoute(), 0);
    PRINTERENTRY entry;
    entry.kind = PRTKIND_TYPED;
    inet_pton(AF_INET, "127.0.0.2", &entry.ipv4);
    EXPECT_EQ(entry.SetIPAddress(u"10.0.0.5", u"255.0.0.0", u"10.0.0.1"), 0);
}

// Inside the namespace: the host address on an interface, the device on
// 127.0.0.2, then the address change.
void SetAddressInside() {
    rxtest::TempRoot root;
    int code = 0;
    std::string out = Shell("ip link set lo up", &code);
    ASSERT_EQ(code, 0) << out;
    char host[64] = {};
    ASSERT_EQ(GetHostAddr(host, sizeof host), 1);
    if (!IsLocalAddress(host)) {
        out = Shell(std::string("ip link add br0 type bridge && ip addr add ") + host +
                      "/24 dev br0 && ip link set br0 up",
                  &code);
        ASSERT_EQ(code, 0) << out;
    }
    if (access("/usr/sbin/snmpd", X_OK) != 0) RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
    const int port = FreeUdpPort();
    rxtest::WriteFile(root.path() + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(port) + "\n");
    const std::string dir = root.path() + "/table";
    mkdir(dir.c_str(), 0700);
    const std::string script = dir + "/address_table.py";
    rxtest::WriteFile(script, kAddressTable);
    chmod(script.c_str(), 0700);
    Agent agent(root.path(), "127.0.0.2", port, "Lab Printer", "1.3.6.1.4.1.98009.1.1.1",
                "rwcommunity tandiqo\npass_persist .1.3.6.1.4.1.32473.1.1.2.1.5.7.1.1.1 " + script + "\n");
    ASSERT_TRUE(agent.ready()) << "snmpd did not answer";

    PRINTERENTRY entry;
    entry.kind = PRTKIND_TYPED;
    inet_pton(AF_INET, "127.0.0.2", &entry.ipv4);
    EXPECT_EQ(entry.SetIPAddress(u"10.0.0.5", u"255.0.0.0", u"10.0.0.1"), 1);
    const std::string route = Shell("ip route show 169.254.0.0/16");
    EXPECT_NE(route.find("169.254.0.0/16 dev "), std::string::npos) << route;
    EXPECT_NE(route.find("scope link metric 1"), std::string::npos) << route;
    EXPECT_EQ(rxtest::ReadFile(dir + "/sets.log"), "6.1 0\n4.1 255.0.0.0\n5.1 10.0.0.1\n3.1 10.0.0.5\n");
}

TEST(AutoIpNamespace, RouteAndAddressChange) {
    if (std::getenv(kInside)) {
        SetAddressInside();
        return;
    }
    int code = 0;
    std::string nsWhy;
    const std::string ns = rxtest::NetNamespace(&nsWhy);
    if (ns.empty()) RX_CANNOT_RUN() << "no network namespace can be made here: " << nsWhy;
    char self[4096] = {};
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    std::string out = Shell(std::string(kInside) + "=1 " + ns + " '" + self + "' --gtest_filter=AutoIpNamespace.*", &code);
    EXPECT_EQ(code, 0) << out;
    if (out.find("[  SKIPPED ]") != std::string::npos) RX_CANNOT_RUN() << out;
}
