// The job identifier and its registration with the print-notification
// library: the formats, the adapter part from the host's first network
// adapter, the process's rand() sequence, and the registration delivered to
// the device query library's receiver on the mailslot.
#include <gtest/gtest.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <string>
#include <thread>

#include "printer_fixture.h"
#include "ruvaqbc.h"
#include "rx/paths.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "jobident.h"
#include "need.h"

namespace {

TEST(JobIdentifier, TheTimePartOfAGivenLocalTime)
{
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 10;
    t.wDay = 28;
    t.wHour = 13;
    t.wMinute = 37;
    t.wSecond = 42;
    t.wMilliseconds = 51;
    WCHAR out[15];
    rxpi::vFormatTimePart(t, out);
    EXPECT_EQ(std::u16string(out), u"0A1C0D252A0033");
}

// The host's first network adapter as the kernel's interface list and its
// ioctls give it (another road than NetBIOS's): the interface of the lowest
// index that is up, is not the loopback and has an Ethernet address that is
// not zero, in 12 upper-case digits; "" when the host has none.
std::string FirstAdapter()
{
    std::string first;
    unsigned firstIndex = 0;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    struct if_nameindex* names = if_nameindex();
    for (struct if_nameindex* n = names; fd >= 0 && n && n->if_index != 0; ++n) {
        ifreq r{};
        std::snprintf(r.ifr_name, sizeof r.ifr_name, "%s", n->if_name);
        if (ioctl(fd, SIOCGIFFLAGS, &r) != 0 || (r.ifr_flags & IFF_LOOPBACK) || !(r.ifr_flags & IFF_UP))
            continue;
        if (ioctl(fd, SIOCGIFHWADDR, &r) != 0 || r.ifr_hwaddr.sa_family != ARPHRD_ETHER)
            continue;
        const auto* a = reinterpret_cast<const unsigned char*>(r.ifr_hwaddr.sa_data);
        if (std::all_of(a, a + 6, [](unsigned char b) { return b == 0; }) || (!first.empty() && n->if_index > firstIndex))
            continue;
        char text[13];
        std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
        first = text;
        firstIndex = n->if_index;
    }
    if (names)
        if_freenameindex(names);
    if (fd >= 0)
        close(fd);
    return first;
}

// The adapter part of a new identifier and of bGetNetbiosAdapterAddress.
void ExpectAdapterPart(const std::string& adapter)
{
    WCHAR part[13] = {u'x'};
    const BOOL found = rxpi::bGetNetbiosAdapterAddress(part);
    WCHAR id[32];
    ASSERT_EQ(rxpi::MakeJobIdentifier(id, 32), 1);
    const std::string s = rx::ToUtf8(id);
    if (adapter.empty()) {
        EXPECT_FALSE(found);
        EXPECT_EQ(part[0], 0);
        EXPECT_TRUE(std::regex_match(s, std::regex("ACDE4800[0-9A-F]{4}[0-9A-F]{14}"))) << s;
    } else {
        EXPECT_TRUE(found);
        EXPECT_EQ(rx::ToUtf8(part), adapter);
        EXPECT_TRUE(std::regex_match(s, std::regex(adapter + "[0-9A-F]{14}"))) << s;
    }
    WCHAR shortOut[9];
    ASSERT_EQ(rxpi::MakeJobIdentifier(shortOut, 9), 1);
    EXPECT_EQ(rx::ToUtf8(shortOut), s.substr(0, 8));
}

TEST(JobIdentifier, IsTheFirstAdaptersAddressAndTheTimePart)
{
    ExpectAdapterPart(FirstAdapter());
}

// In a network namespace of the test's own (the program runs itself again
// under `unshare -rn`, or `unshare -n` as root where user namespaces are off): without an
// adapter the random part stands in; with adapters, the first that is up.
constexpr char kJobIdentInside[] = "RX_JOBIDENT_NETNS";

std::string JobIdentShell(const std::string& command, int* code)
{
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return out;
    char buf[512];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    const int status = pclose(p);
    *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

void AdaptersInside()
{
    int code = 0;
    std::string out = JobIdentShell("ip link set lo up", &code);
    ASSERT_EQ(code, 0) << out;
    {
        SCOPED_TRACE("the loopback interface alone");
        ExpectAdapterPart("");
    }
    out = JobIdentShell("ip link add b0 type bridge && "
                "ip link add b1 address 02:00:00:00:00:b1 type bridge && ip link set b1 up && "
                "ip link add b2 address 02:00:00:00:00:b2 type bridge && ip link set b2 up",
                &code);
    ASSERT_EQ(code, 0) << out;
    {
        SCOPED_TRACE("b0 down, b1 and b2 up");
        ExpectAdapterPart("0200000000B1");
    }
    out = JobIdentShell("ip link set b1 down", &code);
    ASSERT_EQ(code, 0) << out;
    {
        SCOPED_TRACE("b2 alone up");
        ExpectAdapterPart("0200000000B2");
    }
}

TEST(JobIdentifierNamespace, FirstAdapterOrTheRandomPart)
{
    if (std::getenv(kJobIdentInside)) {
        AdaptersInside();
        return;
    }
    int code = 0;
    std::string nsWhy;
    const std::string ns = rxtest::NetNamespace(&nsWhy);
    if (ns.empty()) RX_CANNOT_RUN() << "no network namespace can be made here: " << nsWhy;
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string out = JobIdentShell(std::string(kJobIdentInside) + "=1 " + ns + " '" + self +
                                      "' --gtest_filter=JobIdentifierNamespace.*",
                                  &code);
    EXPECT_EQ(code, 0) << out;
}

TEST(JobIdentifier, LeavesTheProcessRandomSequenceAlone)
{
    std::srand(4711);
    const int first = std::rand();
    const int second = std::rand();
    std::srand(4711);
    WCHAR id[32];
    ASSERT_EQ(rxpi::MakeJobIdentifier(id, 32), 1);
    EXPECT_EQ(std::rand(), first);
    ASSERT_EQ(rxpi::MakeJobIdentifier(id, 32), 1);
    EXPECT_EQ(std::rand(), second);
}

// ---- registration ----

struct Received {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::pair<std::string, std::string>> messages;
};
Received g_received;

int OnNotify(const char* first, const char* second, LONG)
{
    std::lock_guard<std::mutex> lock(g_received.m);
    g_received.messages.emplace_back(first, second);
    g_received.cv.notify_all();
    return 1;
}

class Registration : public PrinterFixture {
protected:
    void SetUp() override
    {
        PrinterFixture::SetUp();
        AddPrinter();
        hPrinter = Open();
        std::lock_guard<std::mutex> lock(g_received.m);
        g_received.messages.clear();
    }
    // What the receiver got within a second (its poll is 200 ms).
    std::vector<std::pair<std::string, std::string>> Wait(size_t n)
    {
        std::unique_lock<std::mutex> lock(g_received.m);
        g_received.cv.wait_for(lock, std::chrono::seconds(1), [&] { return g_received.messages.size() >= n; });
        return g_received.messages;
    }
    HANDLE hPrinter = nullptr;
};

TEST_F(Registration, TheReceiverGetsTheIdentifierAndThePrinterName)
{
    Cztbdprtntfyrcv receiver;
    ASSERT_EQ(receiver.BeginNotifyPrint(OnNotify, 7), 0);
    WCHAR id[32];
    ASSERT_EQ(rxpi::MakeJobIdentifier(id, 32), 1);
    EXPECT_EQ(rxpi::RegisterJobNotification(hPrinter, id, kTestPrinter), 1);
    const auto got = Wait(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, rx::ToUtf8(id));
    EXPECT_EQ(got[0].second, rx::ToUtf8(kTestPrinter));
    receiver.EndNotifyPrint();
}

TEST_F(Registration, AnEmptyIdentifierOrPrinterNameMakesNoCall)
{
    Cztbdprtntfyrcv receiver;
    ASSERT_EQ(receiver.BeginNotifyPrint(OnNotify, 7), 0);
    EXPECT_EQ(rxpi::RegisterJobNotification(hPrinter, u"ACDE4800123400000000000000", u""), 0);
    EXPECT_EQ(rxpi::RegisterJobNotification(hPrinter, u"", kTestPrinter), 0);
    EXPECT_EQ(rxpi::RegisterJobNotification(hPrinter, nullptr, kTestPrinter), 0);
    EXPECT_TRUE(Wait(1).empty());
    receiver.EndNotifyPrint();
}

TEST_F(Registration, WithoutTheLibraryNothingIsRegistered)
{
    std::remove((rx::DriverDirectory() + "/RUVAQPN.DLL").c_str());
    EXPECT_EQ(rxpi::RegisterJobNotification(hPrinter, u"ACDE4800123400000000000000", kTestPrinter), 0);
}

}  // namespace
