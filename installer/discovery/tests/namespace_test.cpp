// The broadcast and multicast search in a network namespace of its own: the
// test program runs itself again under `unshare -rn`, makes a bridge br0
// (10.77.0.1/24 and its link-local IPv6 address) and three agent
// namespaces joined to it by veth pairs, each running Debian's snmpd on
// [::]:161 and, through a small relay, on 0.0.0.0:161, with the device query
// fixture printer_agent.py serving the system group and ifPhysAddress. Every packet stays on br0:
// the namespace has no other link and the default route leads into the
// bridge. The first agent also holds 10.78.0.1/26 and is the gateway to
// that subnet, whose directed broadcast 10.78.0.63 it thus receives. A
// second namespace has no default route and two networks, br0 with two
// agents and br1 (10.79.0.1/24) with the third: the search of the local
// networks asks each one's broadcast address, and rxinstall and Setup list
// every agent. Where user namespaces are off, the tests are skipped.
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "drvsnmp.h"
#include "rxtest.h"
#include "need.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr char kInside[] = "RX_DISCOVERY_NETNS";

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

// Runs argv; the exit status (-1 when it could not start), output to log.
int Spawn(const std::vector<std::string>& args, const std::string& log = "/dev/null", pid_t* background = nullptr,
        const std::vector<std::string>& extraEnv = {}) {
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envCopy = extraEnv;
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    for (auto& e : envCopy) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    if (background) {
        *background = pid;
        return 0;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Shell(const std::string& script, const std::string& log) { return Spawn({"/bin/sh", "-ec", script}, log); }

struct Agent {
    std::string name;      // sysName: the fixture's type and value
    std::string mac;       // ifPhysAddress as hex octets, empty for none
    std::string shown;     // the record's MAC text
    std::string location;  // sysLocation: the fixture's type and value
    std::u16string shownName, shownLocation;  // the record's texts
};

// The octets of `text` `times` times as the fixture writes an octet value.
std::string Octets(const std::string& text, int times) {
    std::string out;
    char hex[4];
    for (int i = 0; i < times; ++i)
        for (unsigned char c : text) {
            std::snprintf(hex, sizeof hex, out.empty() ? "%02X" : " %02X", c);
            out += hex;
        }
    return out;
}

std::u16string Repeat(const std::u16string& text, int times) {
    std::u16string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// The three agents: a plain one, one with a 450-octet sysName and one with
// an empty ifPhysAddress whose texts, in characters of four UTF-8 octets
// (two UTF-16 units each), are longer than the search reads. Its sysName
// of 402 octets keeps "AB" and 98 characters: the 399 octets read end one
// octet into the 100th character, and "AB" with 99 would take 200 units of
// the name's 199. Its sysLocation of 1,000 octets keeps 249 characters: the
// 999 octets read end three octets into the 250th.
std::vector<Agent> Agents() {
    const std::string printer = "\xF0\x9F\x96\xA8";  // U+1F5A8
    const std::u16string shownPrinter = u"\U0001F5A8";
    return {{"string RXN-0001", "02 00 5E 10 00 01", "02:00:5E:10:00:01", "string Room 1", u"RXN-0001", u"Room 1"},
            {"string " + std::string(450, 'N'), "02 00 5E 10 00 02", "02:00:5E:10:00:02", "string Room 2",
             std::u16string(199, u'N'), u"Room 2"},
            {"octet " + Octets("AB", 1) + " " + Octets(printer, 100), "", "", "octet " + Octets(printer, 250),
             u"AB" + Repeat(shownPrinter, 98), Repeat(shownPrinter, 249)}};
}

std::u16string Wide(const WCHAR* text) { return std::u16string(text); }

const char kRelay[] = R"(import socket
listen = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
listen.bind(('0.0.0.0', 161))
while True:
    data, peer = listen.recvfrom(65535)
    agent = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    agent.settimeout(2)
    agent.sendto(data, ('127.0.0.1', 1161))
    try:
        answer, _ = agent.recvfrom(65535)
        listen.sendto(answer, peer)
    except socket.timeout:
        pass
    agent.close()
)";

// Waits until process pid is in a network namespace other than this
// one's; false with why when it ended first (pid becomes -1, it is
// reaped) or after three minutes.
bool HasOwnNetworkNamespace(pid_t& pid, std::string* why) {
    struct stat self {};
    if (stat("/proc/self/ns/net", &self) != 0) {
        *why = "/proc/self/ns/net cannot be read";
        return false;
    }
    const std::string path = "/proc/" + std::to_string(pid) + "/ns/net";
    const auto deadline = Clock::now() + std::chrono::minutes(3);
    for (;;) {
        struct stat other {};
        if (stat(path.c_str(), &other) == 0 && (other.st_dev != self.st_dev || other.st_ino != self.st_ino))
            return true;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            *why = "unshare -n ended before it made its namespace";
            return false;
        }
        if (Clock::now() > deadline) {
            *why = "unshare -n made no namespace in three minutes";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// How the namespace's networks are laid out. The first: one bridge br0
// with the three agents, the default route into it. The other: no default
// route, the first two agents on br0 and the third on a second bridge br1
// (10.79.0.1/24), every agent with the media's sysObjectID.
struct Layout {
    bool defaultRoute = true;
    bool secondNetwork = false;
    bool mediaObjectId = false;
};

// The address of agent n (from 1) in the layout.
std::string AgentAddress(const Layout& layout, size_t n) {
    return (layout.secondNetwork && n == 3 ? "10.79.0.1" : "10.77.0.1") + std::to_string(n);
}

class Namespace {
public:
    explicit Namespace(const std::string& dir, Layout layout = {}) : dir_(dir), layout_(layout) {}
    ~Namespace() {
        for (pid_t p : agents_) {
            if (p <= 0) continue;
            kill(p, SIGTERM);
            int status;
            waitpid(p, &status, 0);
        }
    }
    // The bridge and the agents; false with a message when a step failed.
    bool Start(std::string* why) {
        const std::string log = dir_ + "/setup.log";
        const std::string routes = layout_.defaultRoute ? "ip route add default dev br0\n"
                                                          "ip route add 10.78.0.0/26 via 10.77.0.11 dev br0\n"
                                                        : "";
        const std::string second = layout_.secondNetwork ? "ip link add br1 type bridge\n"
                                                           "ip addr add 10.79.0.1/24 brd + dev br1\n"
                                                           "ip link set br1 up\n"
                                                         : "";
        if (Shell("echo 0 > /proc/sys/net/ipv6/conf/default/accept_dad\n"
                  "echo 0 > /proc/sys/net/ipv6/conf/all/accept_dad\n"
                  "ip link set lo up\n"
                  "ip link add br0 type bridge\n"
                  "ip addr add 10.77.0.1/24 brd + dev br0\n"
                  "ip link set br0 up\n" +
                      second + routes,
                  log) != 0) {
            *why = "the bridge could not be made: " + rxtest::ReadFile(log);
            return false;
        }
        // snmpd answers a request sent to a directed broadcast address from
        // that address, which the kernel refuses; over IPv4 a relay on
        // 0.0.0.0:161 hands each request to snmpd on the agent's loopback
        // and sends the answer from the agent's own address.
        const std::string relay = dir_ + "/relay.py";
        rxtest::WriteFile(relay, kRelay);
        const std::string script = dir_ + "/printer_agent.py";
        fs::copy_file(RX_PRINTER_AGENT, script, fs::copy_options::overwrite_existing);
        chmod(script.c_str(), 0700);
        auto agents = Agents();
        for (size_t i = 0; i < agents.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            const std::string fixture = dir_ + "/agent" + n + ".txt";
            std::string objects = ".1.3.6.1.2.1.1.1.0 string RX network printer " + n +
                                  "\n.1.3.6.1.2.1.1.2.0 objectid .1.3.6.1.4.1.98009.1.1." +
                                  (layout_.mediaObjectId ? std::string("1") : n) +
                                  "\n.1.3.6.1.2.1.1.5.0 " + agents[i].name +
                                  "\n.1.3.6.1.2.1.1.6.0 " + agents[i].location + "\n";
            objects += agents[i].mac.empty() ? ".1.3.6.1.2.1.2.2.1.6.1 string \n"
                                             : ".1.3.6.1.2.1.2.2.1.6.1 octet " + agents[i].mac + "\n";
            // Every agent holds two PCL fonts, 4 and 5.
            objects += ".1.3.6.1.4.1.32473.1.1.1.1.6.6.2.1.3.1.1 integer 4\n"
                       ".1.3.6.1.4.1.32473.1.1.1.1.6.6.2.1.3.1.2 integer 5\n";
            rxtest::WriteFile(fixture, objects);
            const std::string conf = dir_ + "/snmpd" + n + ".conf";
            rxtest::WriteFile(conf, "rocommunity mervok\nrocommunity6 mervok\n"
                                    "pass_persist .1.3.6.1.2.1.1 " + script + " " + fixture + "\n"
                                    "pass_persist .1.3.6.1.2.1.2.2.1.6 " + script + " " + fixture + "\n"
                                    "pass_persist .1.3.6.1.4.1.32473.1.1.1.1.6.6 " + script + " " + fixture + "\n");
            // The agent's namespace waits for its end of the veth pair, then
            // starts snmpd on it.
            const std::string inner =
                "while ! ip link show eth0 >/dev/null 2>&1; do sleep 0.05; done\n"
                "ip link set lo up\n"
                "echo 0 > /proc/sys/net/ipv6/conf/eth0/accept_dad\n"
                "ip addr add " + AgentAddress(layout_, i + 1) + "/24 brd + dev eth0\n" +
                (i == 0 && layout_.defaultRoute ? "ip addr add 10.78.0.1/26 brd + dev eth0\n" : "") +
                "ip link set eth0 up\n"
                "/usr/sbin/snmpd -f -Lo -C -M " + dir_ + " -m '' -I -system_mib,sysORTable,interfaces,ifTable,ifXTable"
                " -c " + conf + " udp:127.0.0.1:1161,udp6:[::]:161 & S=$!\n"
                "python3 " + relay + " & R=$!\n"
                "trap 'kill $S $R; wait' TERM\n"
                "wait\n";
            pid_t pid = -1;
            if (Spawn({"unshare", "-n", "/bin/sh", "-ec", inner}, dir_ + "/agent" + n + ".log", &pid,
                    {"SNMP_PERSISTENT_DIR=" + dir_ + "/persist" + n}) != 0) {
                *why = "unshare -n failed";
                return false;
            }
            agents_.push_back(pid);
            // `unshare` makes the namespace after it has started: a link
            // moved into its pid before that lands in this namespace, and
            // the agent waits for its eth0 for ever.
            if (!HasOwnNetworkNamespace(agents_.back(), why)) {
                *why = "agent " + n + ": " + *why + "; its log:\n" + rxtest::ReadFile(dir_ + "/agent" + n + ".log");
                return false;
            }
            const std::string bridge = layout_.secondNetwork && i == 2 ? "br1" : "br0";
            if (Shell("ip link add veth" + n + " type veth peer name eth0 netns " + std::to_string(pid) +
                          "\nip link set veth" + n + " master " + bridge + "\nip link set veth" + n + " up\n",
                      log) != 0) {
                *why = "the veth pair could not be made: " + rxtest::ReadFile(log);
                return false;
            }
        }
        // Each agent is waited for until it answers. A loaded machine may
        // take long to start snmpd and python; the wait gives up only when
        // the agent's shell has ended (the agent never comes up) or after
        // three minutes.
        const auto deadline = Clock::now() + std::chrono::minutes(3);
        for (size_t i = 0; i < agents.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            const std::string address = AgentAddress(layout_, i + 1);
            for (;;) {
                SNMPDEVINFO* r = nullptr;
                int found = DrvSNMP_SearchIPv4(&r, Address(address.c_str()));
                std::free(r);
                if (found > 0) break;
                int status = 0;
                const bool ended = waitpid(agents_[i], &status, WNOHANG) == agents_[i];
                if (ended) agents_[i] = -1;
                if (ended || Clock::now() > deadline) {
                    *why = address + (ended ? " ended before it answered" : " did not answer in three minutes") +
                           "; its log:\n" + rxtest::ReadFile(dir_ + "/agent" + n + ".log");
                    return false;
                }
            }
        }
        return true;
    }

private:
    std::string dir_;
    Layout layout_;
    std::vector<pid_t> agents_;
};

struct Found {
    int count = 0;
    std::chrono::milliseconds took{};
    std::vector<SNMPDEVINFO> records;
};

Found Search(DWORD broadcast) {
    Found f;
    SNMPDEVINFO* r = nullptr;
    const auto start = Clock::now();
    f.count = DrvSNMP_SearchBC(&r, broadcast);
    f.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    for (int i = 0; i < f.count; ++i) f.records.push_back(r[i]);
    std::free(r);
    return f;
}

USHORT Family(const SNMPDEVINFO& r) {
    USHORT family;
    std::memcpy(&family, r.address, 2);
    return family;
}

void Settings(DWORD mode) {
    DISCOVERYSETTINGS s{};
    s.ipMode = mode;
    SetDiscoverySettings(&s);
}

// The part that runs inside the namespace.
void SearchInside() {
    rxtest::TempRoot root;
    rxtest::WriteFile(root.path() + "/system.ini", "[System]\r\nProfile=xp\r\n[Network]\r\nMulticastInterface=br0\r\n");
    Namespace ns(root.path());
    std::string why;
    ASSERT_TRUE(ns.Start(&why)) << why;
    auto agents = Agents();

    // IPv4: the local networks are br0's, asked at its broadcast address.
    Settings(46);
    Found v4 = Search(INADDR_BROADCAST);
    ASSERT_EQ(v4.count, 3);
    EXPECT_GE(v4.took.count(), 3500);
    EXPECT_LE(v4.took.count(), 10000);  // generous: a loaded machine may be slow to wake
    std::map<std::u16string, const SNMPDEVINFO*> byName;
    for (const auto& r : v4.records) {
        EXPECT_EQ(Family(r), AF_INET);
        byName[Wide(r.name)] = &r;
    }
    std::map<std::u16string, std::string> macs;  // name -> MAC text
    for (const Agent& a : agents) {
        SCOPED_TRACE(a.name.substr(0, 40));
        EXPECT_EQ(byName.count(a.shownName), 1u);  // 450 octets keep 199 characters
        if (!byName.count(a.shownName)) continue;
        const SNMPDEVINFO& r = *byName[a.shownName];
        EXPECT_EQ(Narrow(r.mac), a.shown);  // the last one's ifPhysAddress is empty
        EXPECT_EQ(Wide(r.location), a.shownLocation);
        macs[a.shownName] = a.shown;
    }

    // A sweep whose first send fails (a broadcast address, which the
    // sweep's socket may not send to) ends, also when it fails before the
    // receive loop has started, and the next search runs. On one processor,
    // as a batch thread (a new batch thread does not take the processor
    // from the one that made it), the sweep's thread runs on to its first
    // send and the stop that follows before the receive thread starts.
    cpu_set_t allCpus, oneCpu;
    ASSERT_EQ(sched_getaffinity(0, sizeof allCpus, &allCpus), 0);
    CPU_ZERO(&oneCpu);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &allCpus)) {
            CPU_SET(c, &oneCpu);
            break;
        }
    const int policy = sched_getscheduler(0);
    sched_param param{}, batch{};
    ASSERT_EQ(sched_getparam(0, &param), 0);
    ASSERT_EQ(sched_setaffinity(0, sizeof oneCpu, &oneCpu), 0);
    ASSERT_EQ(sched_setscheduler(0, SCHED_BATCH, &batch), 0);
    auto sweep = std::async(std::launch::async, [] {
        SNMPDEVINFO* r = nullptr;
        const int n = DrvSNMP_SearchUC(&r, Address("10.77.0.255"), Address("10.77.0.255"));
        std::free(r);
        return n;
    });
    if (sweep.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        std::fprintf(stderr, "a sweep whose first send failed did not end within 20 s\n");
        std::_Exit(1);  // its thread holds the search lock for ever
    }
    EXPECT_EQ(sweep.get(), 0);
    ASSERT_EQ(sched_setscheduler(0, policy, &param), 0);
    ASSERT_EQ(sched_setaffinity(0, sizeof allCpus, &allCpus), 0);

    // The directed broadcast of the bridge's subnet finds the same devices.
    EXPECT_EQ(Search(Address("10.77.0.255")).count, 3);
    // The directed broadcast of a subnet smaller than /24 (10.78.0.0/26,
    // behind the first agent, which is its gateway and holds 10.78.0.1):
    // the device answers from its own address.
    Found routed = Search(Address("10.78.0.63"));
    ASSERT_EQ(routed.count, 1);
    EXPECT_EQ(Wide(routed.records[0].name), agents[0].shownName);

    // A search of one address started while a broadcast runs waits for it,
    // then finds its device.
    int broadcastCount = -1;
    std::thread broadcast([&] { broadcastCount = Search(INADDR_BROADCAST).count; });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = Clock::now();
    SNMPDEVINFO* one = nullptr;
    EXPECT_EQ(DrvSNMP_SearchIPv4(&one, Address("10.77.0.12")), 1);
    std::free(one);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(3000));
    broadcast.join();
    EXPECT_EQ(broadcastCount, 3);

    // Vista: ff02::1 out of br0 as well; a device's two records have one MAC.
    rxtest::WriteFile(root.path() + "/system.ini",
                      "[System]\r\nProfile=vista\r\n[Network]\r\nMulticastInterface=br0\r\n");
    Found both = Search(INADDR_BROADCAST);
    ASSERT_EQ(both.count, 6);
    std::map<std::u16string, std::set<USHORT>> families;
    for (const auto& r : both.records) {
        families[Wide(r.name)].insert(Family(r));
        EXPECT_EQ(Narrow(r.mac), macs[Wide(r.name)]) << Narrow(r.name);
    }
    EXPECT_EQ(families.size(), 3u);
    for (const auto& [name, set] : families) EXPECT_EQ(set.size(), 2u) << Narrow(name.c_str());

    Settings(4);
    Found only4 = Search(INADDR_BROADCAST);
    ASSERT_EQ(only4.count, 3);
    for (const auto& r : only4.records) EXPECT_EQ(Family(r), AF_INET);
    Settings(6);
    Found only6 = Search(INADDR_BROADCAST);
    ASSERT_EQ(only6.count, 3);
    for (const auto& r : only6.records) EXPECT_EQ(Family(r), 23);
    SetDiscoverySettings(nullptr);
}

// A line run by the shell with RX_ROOT set, its output (standard output
// and error) and exit status.
struct Run {
    int code = -1;
    std::string out;
};
Run RunIn(const std::string& root, const std::string& line) {
    const std::string log = root + "/run.log";
    std::remove(log.c_str());
    Run r;
    r.code = Spawn({"/bin/sh", "-c", line}, log, nullptr, {"RX_ROOT=" + root});
    r.out = rxtest::ReadFile(log);
    return r;
}

std::string Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    std::string out;
    for (const std::string& s : v) out += s + "\n";
    return out;
}

std::string Dotted(DWORD address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// The part that runs inside a namespace without a default route: two
// networks, two agents on the first and one on the second. The search of
// the local networks asks each network's broadcast address and finds all
// three, as the library, as rxinstall and as Setup's printer list show;
// with no network up, the request that could not be sent is named.
void NoDefaultRouteInside() {
    rxtest::TempRoot root;
    rxtest::WriteFile(root.path() + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n");
    Layout layout;
    layout.defaultRoute = false;
    layout.secondNetwork = true;
    layout.mediaObjectId = true;
    Namespace ns(root.path(), layout);
    std::string why;
    ASSERT_TRUE(ns.Start(&why)) << why;
    EXPECT_EQ(RunIn(root.path(), "ip route show | grep -c default || true").out, "0\n") << "a default route is left";

    // The library: both networks' broadcast addresses, every agent once.
    Settings(46);
    std::vector<std::string> asked;
    for (DWORD b : DrvSNMP_LocalBroadcasts()) asked.push_back(Dotted(b));
    EXPECT_EQ(Sorted(asked), "10.77.0.255\n10.79.0.255\n");
    Found found = Search(INADDR_BROADCAST);
    std::vector<std::string> from;
    for (const SNMPDEVINFO& r : found.records) {
        in_addr a{};
        std::memcpy(&a, r.address + 4, 4);
        from.push_back(Dotted(a.s_addr));
    }
    EXPECT_EQ(Sorted(from), "10.77.0.11\n10.77.0.12\n10.79.0.13\n");
    EXPECT_EQ(DrvSNMP_SendFailureTexts(), std::vector<std::string>{});

    // As a person meets it: rxinstall's search lists the three printers,
    // Setup's printer list has three rows.
    const std::string media = root.path() + "/drive_d/media";
    fs::create_directories(media);
    fs::copy(RX_MEDIA_ROOT, media, fs::copy_options::recursive);
    const Run search = RunIn(root.path(), std::string(RXINSTALL_PATH) + " search --media '" + media + "'");
    EXPECT_EQ(search.code, 0) << search.out;
    for (const char* address : {"10.77.0.11", "10.77.0.12", "10.79.0.13"})
        EXPECT_NE(search.out.find(std::string("\tnetwork\t") + address + "\t"), std::string::npos) << search.out;
    EXPECT_EQ(search.out.find("no printer of the media's driver was found"), std::string::npos) << search.out;
    rxtest::WriteFile(root.path() + "/wizard.in", "click 1006\nclick 1143\nclick 1143\n");
    const Run setup = RunIn(root.path(), "cd '" + media + "' && RX_UI_RESPONDER=terminal ./Setup.exe < '" +
                                             root.path() + "/wizard.in'");
    EXPECT_NE(setup.out.find("listview 1009 (3 rows)"), std::string::npos) << setup.out;

    // IPv6: the third agent, found by the multicast search out of br1 at
    // its link-local address, is asked there again on br1, the zone its
    // answer came in by, not on br0, whose link-local route comes first:
    // its record, and its fonts for the driver's destination.
    rxtest::WriteFile(root.path() + "/system.ini",
                      "[System]\r\nProfile=vista\r\nTimeScale=1000\r\n[Network]\r\nMulticastInterface=br1\r\n");
    Settings(6);
    Found v6 = Search(INADDR_BROADCAST);
    ASSERT_EQ(v6.count, 1);
    sockaddr_in6 at{};
    std::memcpy(&at, v6.records[0].address, sizeof at);
    at.sin6_family = AF_INET6;
    ASSERT_TRUE(IN6_IS_ADDR_LINKLOCAL(&at.sin6_addr));
    EXPECT_EQ(at.sin6_scope_id, if_nametoindex("br1"));
    SNMPDEVINFO* again = nullptr;
    EXPECT_EQ(DrvSNMP_SearchAddr(&again, reinterpret_cast<sockaddr*>(&at)), 1);
    if (again) EXPECT_EQ(Wide(again[0].name), Wide(v6.records[0].name));
    std::free(again);
    auto fonts = std::make_unique<SNMPDEVINFO>(v6.records[0]);
    DrvSNMP_GetFontListIPv6(1, fonts.get());
    EXPECT_EQ(fonts->pclFonts[0], 4);
    EXPECT_EQ(fonts->pclFonts[1], 5);
    EXPECT_EQ(fonts->pclFonts[2], -1);
    rxtest::WriteFile(root.path() + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n");
    Settings(46);

    // No network up: the limited broadcast has no way out, and says why.
    ASSERT_EQ(RunIn(root.path(), "ip link set br0 down && ip link set br1 down").code, 0);
    EXPECT_EQ(DrvSNMP_LocalBroadcasts(), std::vector<DWORD>{});
    EXPECT_EQ(Search(INADDR_BROADCAST).count, 0);
    EXPECT_EQ(DrvSNMP_SendFailureTexts(),
              std::vector<std::string>{"the search request to 255.255.255.255 could not be sent: Network is unreachable"});
    const Run none = RunIn(root.path(), std::string(RXINSTALL_PATH) + " search --media '" + media + "'");
    EXPECT_NE(none.out.find("rxinstall: the search request to 255.255.255.255 could not be sent: Network is "
                            "unreachable\n"),
              std::string::npos)
        << none.out;
    EXPECT_NE(none.out.find("255.255.255.255 (no network of this computer has a broadcast address)"),
              std::string::npos)
        << none.out;
    SetDiscoverySettings(nullptr);
}

// Runs the named test of this suite again in a network namespace of its
// own; a test that cannot run where no namespace can be made or snmpd is
// missing.
void RunInNamespace(const char* test) {
    if (access("/usr/sbin/snmpd", X_OK) != 0) RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
    rxtest::TempRoot scratch;
    std::string nsWhy;
    if (rxtest::NetNamespace(&nsWhy).empty()) RX_CANNOT_RUN() << "no network namespace can be made here: " << nsWhy;
    char self[4096] = {};
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    const std::string log = scratch.path() + "/inside.log";
    std::vector<std::string> args = rxtest::NetNamespaceArgs();
    args.push_back(self);
    args.push_back(std::string("--gtest_filter=DiscoveryNamespace.") + test);
    int rc = Spawn(args, log, nullptr, {std::string(kInside) + "=1"});
    EXPECT_EQ(rc, 0) << rxtest::ReadFile(log);
}

TEST(DiscoveryNamespace, BroadcastAndMulticastFindEveryAgent) {
    if (std::getenv(kInside)) {
        SearchInside();
        return;
    }
    RunInNamespace("BroadcastAndMulticastFindEveryAgent");
}

TEST(DiscoveryNamespace, WithoutADefaultRouteEveryNetworkIsAsked) {
    if (std::getenv(kInside)) {
        NoDefaultRouteInside();
        return;
    }
    RunInNamespace("WithoutADefaultRouteEveryNetworkIsAsked");
}

}  // namespace
