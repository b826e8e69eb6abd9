// Address resolution of typed printer addresses against the spooler's ports
// and a loopback address where no agent answers.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <vector>
#include <filesystem>
#include <memory>
#include <string>

#include "drvmang.h"
#include "drvnet.h"
#include "drvsnmp.h"
#include "httpserver.h"
#include "ltlib.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "snmpagent.h"
#include "need.h"

namespace fs = std::filesystem;

// Feeds typed printer addresses to ResolvePrinterAddress and compares the record it returns and
// the status it writes through its pointer. Each test starts from a temporary root holding a
// system.ini and a copy of the media, then loads the driver ini from that copy before resolving
// anything. The outcome is then varied by what stands behind the address: nothing at all, local
// HTTP and TLS servers, or snmpd agents on loopback addresses.
extern char** environ;

namespace {

class Resolve : public ::testing::Test {
protected:
    void SetUp() override {
        rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n");
        fs::create_directories(root_.path() + "/drive_d/media");
        fs::copy(RX_MEDIA_ROOT, root_.path() + "/drive_d/media", fs::copy_options::recursive);
        // These settings outlive a single test, so TearDown puts the defaults back. GoogleTest
        // runs TearDown even when an ASSERT ends the test body early.
        SetDrvIniSettings(DrvIniSettings{1, false, 0, {}});
        LTforgetOSCode();
        LTinitLibrary();
    }
    void TearDown() override {
        SetDrvIniSettings(DrvIniSettings{});
        LTforgetOSCode();
    }
    // Built anew for each test and destroyed after TearDown, so the files are still there while
    // the settings are reset.
    rxtest::TempRoot root_;
};

TEST_F(Resolve, KindsAndStatuses) {
    DrvMang m;
    ASSERT_EQ(m.LoadDriverIni(u"D:\\media\\Drivers", 0x0409), 1);
    // Read from the loaded ini, so the expected name follows the media instead of being fixed
    // here.
    const std::u16string printerName = m.GetDriverIni()->printerName;
    struct Case {
        const char16_t* text;
        int kind;  // 0: no record
        int status;
    } cases[] = {
        {u"", 0, -1},
        {u"LPT1:", PRTKIND_LOCALPORT, 0},
        {u"\\\\nosuchserver\\queue", 0, -1},
        {u"http://127.0.0.1:9/ipp", 0, -1},  // nothing listens there
        {u"no-such-host.invalid", 0, -1},
        {u"127.0.0.3", PRTKIND_TYPED, -1},  // nothing answers there
    };
    for (const auto& c : cases) {
        // No row expects 99, so a call that leaves the status unwritten fails the check below.
        int status = 99;
        // The caller owns the returned record; the unique_ptr frees it on each way out of the loop
        // body.
        std::unique_ptr<PRINTERENTRY> e(ResolvePrinterAddress(&m, c.text, &status));
        SCOPED_TRACE(rx::ToUtf8(c.text));
        EXPECT_EQ(status, c.status);
        if (!c.kind) {
            EXPECT_EQ(e, nullptr);
            continue;
        }
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->kind, c.kind);
        EXPECT_EQ(std::u16string(e->address), c.text);
        EXPECT_EQ(e->owner, &m);
        if (c.kind == PRTKIND_TYPED) {
            EXPECT_EQ(std::u16string(e->displayName), printerName);
            EXPECT_EQ(e->duplexCap, 1u);
            EXPECT_EQ(e->useExistingPort, 0);
        }
    }
}

TEST_F(Resolve, HttpAndHttpsAddressesAreProbedWithAGet) {
    DrvMang m;
    ASSERT_EQ(m.LoadDriverIni(u"D:\\media\\Drivers", 0x0409), 1);
    const std::u16string printerName = m.GetDriverIni()->printerName;
    LoopbackHttpServer http(false), https(true);
    ASSERT_GT(http.port(), 0);
    ASSERT_GT(https.port(), 0);
    struct Case {
        std::string url;
        bool trustCa;
        int kind;  // 0: no record
    } cases[] = {
        {http.url("http", "/ok/ipp"), false, PRTKIND_IPP},
        {http.url("http", "/missing"), false, 0},  // 404
        {http.url("http", "/"), false, 0},         // names no resource
        {http.url("http", ""), false, 0},
        {https.url("https", "/ok/ipp"), false, 0},  // self-signed: refused
        {https.url("https", "/ok/ipp"), true, PRTKIND_IPPS},
        {https.url("http", "/ok/ipp"), false, 0},  // plain http to a TLS server
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + (c.trustCa ? " (CA trusted)" : ""));
        // The same https URL appears in two rows, first without this variable and refused, then
        // with it and accepted as PRTKIND_IPPS.
        if (c.trustCa) setenv("RX_CA_FILE", https.cert().c_str(), 1);
        std::u16string text = rx::FromUtf8(c.url);
        int status = 99;
        std::unique_ptr<PRINTERENTRY> e(ResolvePrinterAddress(&m, text.c_str(), &status));
        // Cleared before the checks, since a failing ASSERT_NE returns from the test and would
        // leave the variable set for later ones.
        unsetenv("RX_CA_FILE");
        if (!c.kind) {
            EXPECT_EQ(e, nullptr);
            EXPECT_EQ(status, -1);
            continue;
        }
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(e->kind, c.kind);
        EXPECT_EQ(std::u16string(e->address), text);
        EXPECT_EQ(std::u16string(e->displayName), printerName);
        EXPECT_EQ(std::u16string(e->deviceName), u"");
        EXPECT_EQ(e->duplexCap, 1u);
    }
}

TEST_F(Resolve, AnsweringDevicesAreNamedAfterTheirSysName) {
    if (access("/usr/sbin/snmpd", X_OK) != 0) RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
    int port = FreeUdpPort();
    // One AgentPort serves both agents, so they share the port and differ only in loopback
    // address.
    rxtest::WriteFile(root_.path() + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(port) + "\n");
    Agent ours(root_.path(), "127.0.0.2", port, "RX Printer On The Third Floor West Wing", "1.3.6.1.4.1.98009.1.1.1");
    Agent other(root_.path(), "127.0.0.3", port, "Other Device", "1.3.6.1.4.1.77777.1");
    ASSERT_TRUE(ours.ready() && other.ready()) << "snmpd did not answer";
    DrvMang m;
    ASSERT_EQ(m.LoadDriverIni(u"D:\\media\\Drivers", 0x0409), 1);

    int status = 99;
    std::unique_ptr<PRINTERENTRY> e(ResolvePrinterAddress(&m, u"127.0.0.2", &status));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(e->kind, PRTKIND_TYPED);
    EXPECT_EQ(rx::ToUtf8(e->displayName), "RX Printer On The Third Floor West Wing");
    // The 39-character sysName is whole in displayName but cut to its first 31 characters here and
    // to 15 in shortName.
    EXPECT_EQ(rx::ToUtf8(e->baseName), "RX Printer On The Third Floor W");
    EXPECT_EQ(rx::ToUtf8(e->shortName), "RX Printer On T");
    EXPECT_EQ(rx::ToUtf8(e->deviceDesc), "RX printer");
    EXPECT_EQ(e->duplexCap, 1u);
    in_addr a{};
    inet_pton(AF_INET, "127.0.0.2", &a);
    // inet_pton stores the address in network byte order, so the record's ipv4 must be in that
    // order too.
    EXPECT_EQ(e->ipv4, a.s_addr);

    // A device the Driver.ini does not search for.
    e.reset(ResolvePrinterAddress(&m, u"127.0.0.3", &status));
    EXPECT_EQ(e, nullptr);
    // The status still held 0 from the first call. A device that answers but is not searched for
    // gives -2, distinct from the -1 of an address where nothing answers.
    EXPECT_EQ(status, -2);
}

}  // namespace
