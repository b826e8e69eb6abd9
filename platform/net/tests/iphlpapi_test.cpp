// IP Helper: the address table of this machine, and route changes, which
// are refused to a process without the right to change routes and carried
// out in a network namespace of the test's own (the test program runs
// itself again under `unshare -rn`, or `unshare -n` as root where user namespaces are off).
#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "rx/iphlpapi.h"
#include "rx/winsock2.h"
#include "need.h"

namespace {

constexpr char kInside[] = "RX_IPHLPAPI_NETNS";
constexpr char kRefused[] = "RX_IPHLPAPI_USERNS";

DWORD Address(const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

// The output of a shell command line made by the test.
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

std::vector<MIB_IPADDRROW> AddressTable(BOOL order) {
    ULONG size = 0;
    EXPECT_EQ(GetIpAddrTable(nullptr, &size, order), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    std::vector<BYTE> buf(size);
    auto* t = reinterpret_cast<MIB_IPADDRTABLE*>(buf.data());
    EXPECT_EQ(GetIpAddrTable(t, &size, order), static_cast<DWORD>(NO_ERROR));
    return {t->table, t->table + t->dwNumEntries};
}

MIB_IPFORWARDROW Route(const char* dest, const char* mask, const char* hop, DWORD ifIndex, DWORD type) {
    MIB_IPFORWARDROW r{};
    r.dwForwardDest = Address(dest);
    r.dwForwardMask = Address(mask);
    r.dwForwardNextHop = Address(hop);
    r.dwForwardIfIndex = ifIndex;
    r.dwForwardType = type;
    r.dwForwardProto = 10002;
    r.dwForwardMetric1 = 1;
    r.dwForwardMetric2 = r.dwForwardMetric3 = r.dwForwardMetric4 = 0xFFFFFFFFu;
    return r;
}

// Whether this process may change the routes of its network namespace
// (CAP_NET_ADMIN, bit 12 of the effective capabilities), and whether it
// runs in a user namespace of its own (its uid map is not the whole range),
// where such a capability does not reach the machine's network namespace.
bool MayChangeRoutes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("CapEff:", 0) == 0) return (std::strtoull(line.c_str() + 7, nullptr, 16) >> 12) & 1;
    return false;
}
bool InOwnUserNamespace() {
    std::ifstream map("/proc/self/uid_map");
    unsigned long inside = 0, outside = 0, count = 0;
    map >> inside >> outside >> count;
    return count != 4294967295ul;
}

// Runs the named test again under `unshare -r`, with env set: a user
// namespace of its own, the machine's network namespace. "" when it ran and
// passed; else why not.
std::string RunInUserNamespace(const char* env, const char* filter) {
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return "no /proc/self/exe";
    int code = 0;
    std::string out =
        Shell(std::string(env) + "=1 unshare -r '" + self + "' --gtest_filter=" + filter, &code);
    return code == 0 ? std::string() : out;
}

}  // namespace

TEST(IpHelper, AddressTableListsLoopback) {
    auto rows = AddressTable(TRUE);
    bool loopback = false;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            EXPECT_LE(ntohl(rows[i - 1].dwAddr), ntohl(rows[i].dwAddr)) << "ordered";
        }
        if (rows[i].dwAddr == Address("127.0.0.1")) {
            loopback = true;
            EXPECT_EQ(rows[i].dwIndex, if_nametoindex("lo"));
            EXPECT_EQ(rows[i].dwMask, Address("255.0.0.0"));
            EXPECT_EQ(rows[i].wType, MIB_IPADDR_PRIMARY);
        }
    }
    EXPECT_TRUE(loopback);
    // A buffer one byte short is refused with the size it needs.
    ULONG size = 0;
    GetIpAddrTable(nullptr, &size, FALSE);
    std::vector<BYTE> buf(size);
    ULONG shorter = size - 1;
    EXPECT_EQ(GetIpAddrTable(reinterpret_cast<MIB_IPADDRTABLE*>(buf.data()), &shorter, FALSE),
              static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(shorter, size);
    EXPECT_EQ(GetIpAddrTable(nullptr, nullptr, FALSE), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(IpHelper, BadRoutesAreRefused) {
    const DWORD lo = if_nametoindex("lo");
    struct Case {
        MIB_IPFORWARDROW row;
        const char* why;
    } bad[] = {
        {Route("169.254.0.0", "255.0.255.0", "127.0.0.1", lo, 3), "a mask with holes"},
        {Route("169.254.1.0", "255.255.0.0", "127.0.0.1", lo, 3), "not the mask's network"},
        {Route("169.254.0.0", "255.255.0.0", "127.0.0.1", 0, 3), "no interface"},
    };
    for (auto& c : bad) EXPECT_EQ(SetIpForwardEntry(&c.row), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.why;
    EXPECT_EQ(SetIpForwardEntry(nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(IpHelper, RouteChangeRefusedWithoutTheRight) {
    if (std::getenv(kRefused)) {
        // Never try the change where it could reach the machine's routes.
        ASSERT_TRUE(InOwnUserNamespace());
    } else if (MayChangeRoutes()) {
        // A privileged run tries it from a user namespace of its own.
        int code = 0;
        std::string probe = Shell("unshare -r true", &code);
        if (code != 0) RX_CANNOT_RUN() << "privileged, and no user namespace to drop the right in: " << probe;
        std::string why = RunInUserNamespace(kRefused, "IpHelper.RouteChangeRefusedWithoutTheRight");
        EXPECT_EQ(why, "");
        return;
    }
    MIB_IPFORWARDROW good = Route("169.254.0.0", "255.255.0.0", "127.0.0.1", if_nametoindex("lo"), 3);
    EXPECT_EQ(SetIpForwardEntry(&good), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// Inside the namespace: a bridge with 10.78.0.1/24, a direct route out of
// it, a route through a gateway, and a replaced route.
void RoutesInside() {
    int code = 0;
    std::string setup = Shell("ip link set lo up && ip link add br0 type bridge && "
                            "ip addr add 10.78.0.1/24 dev br0 && ip link set br0 up",
                            &code);
    ASSERT_EQ(code, 0) << setup;
    const DWORD br0 = if_nametoindex("br0");
    bool found = false;
    for (const auto& r : AddressTable(FALSE))
        if (r.dwAddr == Address("10.78.0.1")) {
            found = true;
            EXPECT_EQ(r.dwIndex, br0);
            EXPECT_EQ(r.dwMask, Address("255.255.255.0"));
        }
    EXPECT_TRUE(found);

    MIB_IPFORWARDROW direct = Route("169.254.0.0", "255.255.0.0", "10.78.0.1", br0, 3);
    ASSERT_EQ(SetIpForwardEntry(&direct), static_cast<DWORD>(NO_ERROR));
    EXPECT_EQ(Shell("ip route show 169.254.0.0/16"), "169.254.0.0/16 dev br0 proto static scope link metric 1 \n");
    // The same route again replaces it.
    EXPECT_EQ(SetIpForwardEntry(&direct), static_cast<DWORD>(NO_ERROR));
    EXPECT_EQ(Shell("ip route show 169.254.0.0/16 | wc -l"), "1\n");

    MIB_IPFORWARDROW via = Route("10.99.0.0", "255.255.0.0", "10.78.0.5", br0, 4);
    ASSERT_EQ(SetIpForwardEntry(&via), static_cast<DWORD>(NO_ERROR));
    EXPECT_EQ(Shell("ip route show 10.99.0.0/16"), "10.99.0.0/16 via 10.78.0.5 dev br0 proto static metric 1 \n");

    // A gateway the interface cannot reach, and an interface that is not there.
    MIB_IPFORWARDROW unreachable = Route("10.98.0.0", "255.255.0.0", "192.0.2.1", br0, 4);
    EXPECT_NE(SetIpForwardEntry(&unreachable), static_cast<DWORD>(NO_ERROR));
    MIB_IPFORWARDROW gone = Route("10.97.0.0", "255.255.0.0", "10.78.0.5", 9999, 4);
    EXPECT_EQ(SetIpForwardEntry(&gone), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(IpHelperNamespace, RoutesAreAdded) {
    if (std::getenv(kInside)) {
        RoutesInside();
        return;
    }
    int code = 0;
    std::string nsWhy;
    const std::string ns = rxtest::NetNamespace(&nsWhy);
    if (ns.empty()) RX_CANNOT_RUN() << "no network namespace can be made here: " << nsWhy;
    char self[4096] = {};
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    std::string out = Shell(std::string(kInside) + "=1 " + ns + " '" + self + "' --gtest_filter=IpHelperNamespace.*", &code);
    EXPECT_EQ(code, 0) << out;
}
