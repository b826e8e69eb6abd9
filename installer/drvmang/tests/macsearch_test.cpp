// The network search keeps one entry per device: an agent that answers
// over IPv4 and IPv6 with one MAC address gives the entry of the address
// preference, one that answers from two IPv4 addresses one entry. It runs in a network namespace of the test's own (the program
// runs itself again under `unshare -rn`, or `unshare -n` as root
// where user namespaces are off): a bridge br0 that the IPv6 multicast leaves by and loops back from,
// snmpd on 127.0.0.3 and [::], and the device query fixture serving the
// MAC address.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drvmang.h"
#include "drvsnmp.h"
#include "ltlib.h"
#include "rx/winuser.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "snmpagent.h"
#include "need.h"

namespace fs = std::filesystem;

namespace {

constexpr char kInside[] = "RX_MACSEARCH_NETNS";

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

// Hands every datagram to snmpd (127.0.0.3 at the port given) and sends the
// answer from each address given: one device with several addresses.
// Arguments: port, snmpd's port, a file made once it listens, addresses.
const char kTwoAddressRelay[] = R"(import socket, sys
port, agent_port, ready = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
def bound(address):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((address, port))
    return s
listen = bound('0.0.0.0')
senders = [bound(a) for a in sys.argv[4:]]
open(ready, 'w').close()
while True:
    data, peer = listen.recvfrom(65535)
    agent = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    agent.settimeout(2)
    agent.sendto(data, ('127.0.0.3', agent_port))
    try:
        answer, _ = agent.recvfrom(65535)
        for s in senders:
            s.sendto(answer, peer)
    except socket.timeout:
        pass
    agent.close()
)";

std::mutex g_mu;
std::vector<std::string> g_addresses;  // of the last network search message
int g_messages = 0;

LRESULT CALLBACK Receiver(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == GetDrvMangMessages().srchSNMP) {
        const auto* e = reinterpret_cast<const PRINTERENTRY*>(lp);
        std::lock_guard lock(g_mu);
        g_addresses.clear();
        for (int i = 0; i < static_cast<int>(wp); ++i) g_addresses.push_back(rx::ToUtf8(e[i].address));
        ++g_messages;
        return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

void SearchInside() {
    rxtest::TempRoot root;
    int code = 0;
    // The bridge needs a port to be up; the far end of that port takes no
    // IPv6 (it would answer the multicast too). The bridge's link-local
    // address is usable at once without duplicate address detection.
    std::string out = Shell(
        "echo 0 > /proc/sys/net/ipv6/conf/default/accept_dad && echo 0 > /proc/sys/net/ipv6/conf/all/accept_dad && "
        "ip link set lo up && ip link add br0 type bridge && ip link add v0 type veth peer name v1 && "
        "echo 1 > /proc/sys/net/ipv6/conf/v1/disable_ipv6 && "
        "ip link set v0 master br0 && ip link set v0 up && ip link set v1 up && ip link set br0 up",
        &code);
    ASSERT_EQ(code, 0) << out;
    for (int i = 0; i < 600 && Shell("ip -6 addr show dev br0 scope link").find("inet6") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    rxtest::WriteFile(root.path() + "/system.ini",
                      "[System]\r\nProfile=vista\r\nTimeScale=1000\r\n[Network]\r\nMulticastInterface=br0\r\n");
    LTforgetOSCode();
    const int port = FreeUdpPort();
    rxtest::WriteFile(root.path() + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(port) + "\n");
    const std::string fixture = root.path() + "/device.txt";
    rxtest::WriteFile(fixture, ".1.3.6.1.2.1.2.2.1.6.1 octet 02 00 5E 10 00 01\n");
    const std::string p = std::to_string(port);
    Agent agent(root.path(), "127.0.0.3", port, "Lab Printer Six", "1.3.6.1.4.1.98009.1.1.1",
                "rocommunity6 mervok\npass_persist .1.3.6.1.2.1.2.2.1.6 " RX_PRINTER_AGENT " " + fixture + "\n",
                {"-I", "-interfaces,ifTable,ifXTable", "udp6:[::]:" + p});
    ASSERT_TRUE(agent.ready()) << "snmpd did not answer: " << rxtest::ReadFile(root.path() + "/snmpd-127.0.0.3/snmpd.log");

    fs::create_directories(root.path() + "/drive_d/media");
    fs::copy(RX_MEDIA_ROOT, root.path() + "/drive_d/media", fs::copy_options::recursive);
    SetDrvIniSettings(DrvIniSettings{1, false, 0, {}});
    LTinitLibrary();
    WNDCLASSW wc{};
    wc.lpfnWndProc = Receiver;
    wc.lpszClassName = u"RxMacSearchReceiver";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, u"RxMacSearchReceiver", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                  nullptr);
    DrvMang m;
    ASSERT_EQ(m.LoadDriverIni(u"D:\\media\\Drivers", 0x0409), 1);
    m.SetSupportedProtocols(2);
    ASSERT_EQ(m.SetSNMPSearchUC(1, "127.0.0.2", "255.255.255.254"), 1);

    struct Case {
        DWORD mode;
        const char* prefix;  // of the one entry's address
    } cases[] = {{46, "127.0.0.3"}, {64, "fe80::"}};
    for (const Case& c : cases) {
        DISCOVERYSETTINGS s{};
        s.ipMode = c.mode;
        SetDiscoverySettings(&s);
        m.StartSearch(window);
        m.WaitForWorkers();
        std::lock_guard lock(g_mu);
        std::string all;
        for (const auto& a : g_addresses) all += a + " ";
        ASSERT_EQ(g_addresses.size(), 1u) << c.mode << ": " << all;
        EXPECT_EQ(g_addresses[0].rfind(c.prefix, 0), 0u) << c.mode << ": " << g_addresses[0];
    }

    // A device that answers from two addresses of one family: a relay on
    // the bridge's subnet hands the broadcast to snmpd and sends the answer
    // from 10.79.0.1 and from 10.79.0.2, both with the device's MAC address.
    out = Shell("ip addr add 10.79.0.1/24 brd + dev br0 && ip addr add 10.79.0.2/24 dev br0", &code);
    ASSERT_EQ(code, 0) << out;
    const int relayPort = FreeUdpPort();
    rxtest::WriteFile(root.path() + "/relay.py", kTwoAddressRelay);
    const std::string ready = root.path() + "/relay.ready";
    out = Shell("python3 '" + root.path() + "/relay.py' " + std::to_string(relayPort) + " " + p + " '" + ready +
                    "' 10.79.0.1 10.79.0.2 >'" + root.path() + "/relay.log' 2>&1 & echo $!",
                &code);
    const int relayPid = std::atoi(out.c_str());
    ASSERT_GT(relayPid, 0) << out;
    for (int i = 0; i < 600 && !fs::exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(ready)) << rxtest::ReadFile(root.path() + "/relay.log");
    rxtest::WriteFile(root.path() + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(relayPort) + "\n");
    ASSERT_EQ(m.SetSNMPSearchUC(1, "10.79.0.0", "255.255.255.0"), 1);
    DISCOVERYSETTINGS only4{};
    only4.ipMode = 4;
    SetDiscoverySettings(&only4);
    m.StartSearch(window);
    m.WaitForWorkers();
    {
        std::lock_guard lock(g_mu);
        std::string all;
        for (const auto& a : g_addresses) all += a + " ";
        EXPECT_EQ(g_addresses.size(), 1u) << all << rxtest::ReadFile(root.path() + "/relay.log");
        if (!g_addresses.empty()) EXPECT_TRUE(g_addresses[0] == "10.79.0.1" || g_addresses[0] == "10.79.0.2") << all;
    }
    kill(relayPid, SIGTERM);

    SetDiscoverySettings(nullptr);
    SetDrvIniSettings(DrvIniSettings{});
    DestroyWindow(window);
}

}  // namespace

TEST(MacSearchNamespace, OneEntryPerMacByTheAddressPreference) {
    if (std::getenv(kInside)) {
        SearchInside();
        return;
    }
    if (access("/usr/sbin/snmpd", X_OK) != 0) RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
    int code = 0;
    std::string nsWhy;
    const std::string ns = rxtest::NetNamespace(&nsWhy);
    if (ns.empty()) RX_CANNOT_RUN() << "no network namespace can be made here: " << nsWhy;
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string out =
        Shell(std::string(kInside) + "=1 " + ns + " '" + self + "' --gtest_filter=MacSearchNamespace.*", &code);
    EXPECT_EQ(code, 0) << out;
}
