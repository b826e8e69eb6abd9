// NetBIOS adapters: what the commands answer, in a network namespace of the
// test's own whose interfaces the test makes (the program runs itself again
// under `unshare -rn`, or `unshare -n` as root where user namespaces are off).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rx/nb30.h"
#include "need.h"

namespace {

// Checks the answers of Netbios against interfaces the test creates itself. The outer run starts
// this same program again in a new network namespace with an environment variable set; the inner
// run sees the variable, makes bridges with the ip tool and issues the commands. The inner run's
// exit code and output carry its result back to the outer one.
constexpr char kNetbiosInside[] = "RX_NETBIOS_NETNS";

std::string NetbiosShell(const std::string& command, int* code) {
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[512];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int status = pclose(p);
    *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// Builds a zeroed command block. The call name is padded with blanks to NCBNAMSZ and cut there if
// longer; the default "*" asks for the local adapter.
NCB Command(UCHAR command, UCHAR lana, UCHAR* buffer, WORD length, const char* callname = "*") {
    NCB n{};
    n.ncb_command = command;
    n.ncb_lana_num = lana;
    n.ncb_buffer = buffer;
    n.ncb_length = length;
    std::memset(n.ncb_callname, ' ', NCBNAMSZ);
    std::memcpy(n.ncb_callname, callname, std::min<size_t>(std::strlen(callname), NCBNAMSZ));
    return n;
}

// The first six bytes of a buffer as "02:00:...".
std::string MacText(const UCHAR* p) {
    // Six pairs of digits, five colons and the terminating zero make 18.
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", p[0], p[1], p[2], p[3], p[4], p[5]);
    return text;
}

// The steps depend on each other: the namespace must hold nothing but loopback for the first
// checks, and the bridges made afterwards give the table its adapters 0 and 1.
void CommandsInside() {
    int code = 0;
    std::string out = NetbiosShell("ip link set lo up", &code);
    ASSERT_EQ(code, 0) << out;
    // The loopback interface is no adapter.
    LANA_ENUM lanas{};
    NCB n = Command(NCBENUM, 0, reinterpret_cast<UCHAR*>(&lanas), sizeof lanas);
    ASSERT_EQ(Netbios(&n), NRC_GOODRET);
    EXPECT_EQ(lanas.length, 0);
    // With an empty adapter list even number 0 does not exist.
    n = Command(NCBRESET, 0, nullptr, 0);
    EXPECT_EQ(Netbios(&n), NRC_BRIDGE);

    // b0 is down: b1 and b2 are adapters 0 and 1, in the order of their
    // interface index.
    out = NetbiosShell("ip link add b0 type bridge && "
                "ip link add b1 address 02:00:00:00:00:b1 type bridge && ip link set b1 up && "
                "ip link add b2 address 02:00:00:00:00:b2 type bridge && ip link set b2 up",
                &code);
    ASSERT_EQ(code, 0) << out;
    // The bridges have no ports, but being set up is enough to be listed. b0 was created first and
    // has the lowest index, so it would be adapter 0 if interfaces that are down counted.
    n = Command(NCBENUM, 0, reinterpret_cast<UCHAR*>(&lanas), sizeof lanas);
    ASSERT_EQ(Netbios(&n), NRC_GOODRET);
    ASSERT_EQ(lanas.length, 2);
    EXPECT_EQ(lanas.lana[0], 0);
    EXPECT_EQ(lanas.lana[1], 1);
    UCHAR status[600];
    // Each row holds a ready command and what must be found afterwards. Refused commands leave
    // ncb_length as it was passed; a status that succeeds sets it to the bytes copied, 60 for the
    // full structure. The enumeration into 2 bytes fails because two adapters need 3.
    struct Case {
        const char* what;
        NCB ncb;
        UCHAR result;
        const char* address;  // in the buffer afterwards, or null
        WORD length;          // ncb_length afterwards
    } cases[] = {
        {"reset of adapter 1", Command(NCBRESET, 1, nullptr, 0), NRC_GOODRET, nullptr, 0},
        {"reset of adapter 2, which is not there", Command(NCBRESET, 2, nullptr, 0), NRC_BRIDGE, nullptr, 0},
        {"status of adapter 0", Command(NCBASTAT, 0, status, sizeof status), NRC_GOODRET, "02:00:00:00:00:b1", 60},
        {"status of adapter 1", Command(NCBASTAT, 1, status, sizeof status), NRC_GOODRET, "02:00:00:00:00:b2", 60},
        {"status into 10 bytes", Command(NCBASTAT, 0, status, 10), NRC_INCOMP, "02:00:00:00:00:b1", 10},
        {"status into 5 bytes", Command(NCBASTAT, 0, status, 5), NRC_BUFLEN, nullptr, 5},
        {"status without a buffer", Command(NCBASTAT, 0, nullptr, 600), NRC_BUFLEN, nullptr, 600},
        {"status of a remote name", Command(NCBASTAT, 0, status, sizeof status, "PRINTSERVER"), NRC_CMDTMO,
         nullptr, sizeof status},
        {"status of adapter 2", Command(NCBASTAT, 2, status, sizeof status), NRC_BRIDGE, nullptr, sizeof status},
        {"an enumeration too small for the list", Command(NCBENUM, 0, status, 2), NRC_BUFLEN, nullptr, 2},
        {"an asynchronous enumeration", Command(NCBENUM | ASYNCH, 0, status, sizeof status), NRC_ILLCMD, nullptr,
         sizeof status},
        {"another command", Command(0x10, 0, status, sizeof status), NRC_ILLCMD, nullptr, sizeof status},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Refilled before each case, so an address left by an earlier one cannot satisfy the
        // check, and bytes past the given length can be seen to be untouched.
        std::memset(status, 0xEE, sizeof status);
        EXPECT_EQ(Netbios(&c.ncb), c.result);
        EXPECT_EQ(c.ncb.ncb_retcode, c.result);
        EXPECT_EQ(c.ncb.ncb_cmd_cplt, c.result);
        EXPECT_EQ(c.ncb.ncb_length, c.length);
        if (c.address) EXPECT_EQ(MacText(status), c.address);
        // Only the 10-byte status ends with this length; index 10 is the first byte it may not
        // write.
        if (c.length == 10) EXPECT_EQ(status[10], 0xEE) << "written past the buffer's length";
    }
}

}  // namespace

TEST(Netbios, NoCommandBlock) { EXPECT_EQ(Netbios(nullptr), NRC_INVADDRESS); }

TEST(NetbiosNamespace, AdaptersOfTheHost) {
    // Set only in the inner run; without this branch the program would start itself again and
    // again.
    if (std::getenv(kNetbiosInside)) {
        CommandsInside();
        return;
    }
    int code = 0;
    std::string nsWhy;
    const std::string ns = rxtest::NetNamespace(&nsWhy);
    if (ns.empty()) RX_CANNOT_RUN() << "no network namespace can be made here: " << nsWhy;
    // readlink adds no terminating zero; the zeroed array and the byte held back supply it.
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // The filter limits the inner run to this suite, the part that needs the namespace.
    const std::string out =
        NetbiosShell(std::string(kNetbiosInside) + "=1 " + ns + " '" + self + "' --gtest_filter=NetbiosNamespace.*", &code);
    EXPECT_EQ(code, 0) << out;
}
