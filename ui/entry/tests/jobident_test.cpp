// The job identifier and its registration with the print-notification
// library: the formats, the process's rand() sequence, and the registration
// delivered to the device query library's receiver on the mailslot.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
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

TEST(JobIdentifier, IsTheRandomAdapterPartAndTheTimePart)
{
    WCHAR id[32];
    ASSERT_EQ(rxpi::MakeJobIdentifier(id, 32), 1);
    const std::string s = rx::ToUtf8(id);
    EXPECT_TRUE(std::regex_match(s, std::regex("ACDE4800[0-9A-F]{4}[0-9A-F]{14}"))) << s;
    WCHAR shortOut[9];
    ASSERT_EQ(rxpi::MakeJobIdentifier(shortOut, 9), 1);
    EXPECT_EQ(std::u16string(shortOut), u"ACDE4800");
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
