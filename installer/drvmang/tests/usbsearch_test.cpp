// The USB search worker over a fixture sysfs tree of two printers of one
// model: both are listed, and only the one a printer of the driver uses is
// marked installed, with that printer's name. The entries reach a window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "drvmang.h"
#include "drvsearch.h"
#include "drvsnmp.h"
#include "ltlib.h"
#include "rx/winspool.h"
#include "rx/process.h"
#include "rx/winreg.h"
#include "rx/winuser.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "snmpagent.h"
#include "need.h"

namespace fs = std::filesystem;

namespace {

struct Seen {
    UINT msg;
    int count;
    std::vector<std::string> addresses, installedNames;
    std::vector<int> installed;
};
std::mutex g_mu;
std::vector<Seen> g_seen;

LRESULT CALLBACK Receiver(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg >= 0xC000) {
        Seen s{msg, static_cast<int>(wp), {}, {}, {}};
        const auto* e = reinterpret_cast<const PRINTERENTRY*>(lp);
        for (int i = 0; i < s.count; ++i) {
            s.addresses.push_back(rx::ToUtf8(e[i].address));
            s.installedNames.push_back(rx::ToUtf8(e[i].installedName));
            s.installed.push_back(e[i].installed);
        }
        std::lock_guard lock(g_mu);
        g_seen.push_back(std::move(s));
        return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

// Asks the spooler for its ports (which opens its store).
void ListPorts() {
    DWORD need = 0, count = 0;
    EnumPortsA(nullptr, 1, nullptr, 0, &need, &count);
}

class UsbSearch : public ::testing::Test {
protected:
    void SetUp() override {
        std::string sys = root_.path() + "/sys";
        rxtest::WriteFile(root_.path() + "/system.ini",
                          "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n[USB]\r\nSysfsRoot=" + sys + "\r\n");
        for (const char* node : {"1-1", "1-2"}) {
            fs::path d = fs::path(sys) / "bus/usb/devices" / node;
            fs::create_directories(d / (std::string(node) + ":1.0"));
            rxtest::WriteFile((d / "idVendor").string(), "1a2b\n");
            rxtest::WriteFile((d / "idProduct").string(), "0c01\n");
            rxtest::WriteFile((d / (std::string(node) + ":1.0") / "bInterfaceClass").string(), "07\n");
        }
        fs::create_directories(root_.path() + "/drive_d/media");
        fs::copy(RX_MEDIA_ROOT, root_.path() + "/drive_d/media", fs::copy_options::recursive);
        DISCOVERYSETTINGS s{};
        s.ipMode = 46;
        std::u16string folder = u"D:\\media";
        std::copy(folder.begin(), folder.end(), s.mediaFolder);
        SetDiscoverySettings(&s);
        SetDrvIniSettings(DrvIniSettings{1, false, 0, {}});
        LTforgetOSCode();
        LTinitLibrary();
        WNDCLASSW wc{};
        wc.lpfnWndProc = Receiver;
        wc.lpszClassName = u"RxSearchReceiver";
        RegisterClassW(&wc);
        window_ = CreateWindowExW(0, u"RxSearchReceiver", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                  nullptr);
        std::lock_guard lock(g_mu);
        g_seen.clear();
    }
    void TearDown() override {
        DestroyWindow(window_);
        SetDiscoverySettings(nullptr);
        SetDrvIniSettings(DrvIniSettings{});
        LTforgetOSCode();
    }
    // A printer of the media's driver ("RXA PCL Driver", its files staged
    // first) on the given port.
    void AddDriverPrinter(const char* printer, const char* port) {
        fs::path dir = fs::path(root_.path()) / "drivers/w32x86/stage";
        fs::create_directories(dir);
        for (const char* f : {"D.DLL", "D.PPD", "U.DLL"}) rxtest::WriteFile((dir / f).string(), f);
        std::string prefix = "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\stage\\";
        std::string d = prefix + "D.DLL", data = prefix + "D.PPD", config = prefix + "U.DLL";
        DRIVER_INFO_6A di{};
        di.cVersion = 3;
        di.pName = const_cast<char*>("RXA PCL Driver");
        di.pEnvironment = const_cast<char*>("Windows NT x86");
        di.pDriverPath = d.data();
        di.pDataFile = data.data();
        di.pConfigFile = config.data();
        ASSERT_TRUE(AddPrinterDriverExA(nullptr, 6, reinterpret_cast<LPBYTE>(&di), APD_COPY_FROM_DIRECTORY));
        PRINTER_INFO_2A p{};
        p.pPrinterName = const_cast<char*>(printer);
        p.pPortName = const_cast<char*>(port);
        p.pDriverName = const_cast<char*>("RXA PCL Driver");
        HANDLE h = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
        ASSERT_NE(h, nullptr);
        ClosePrinter(h);
    }
    rxtest::TempRoot root_;
    HWND window_ = nullptr;
};

TEST_F(UsbSearch, ListsMatchingPrintersAndMarksTheInstalledOne) {
    DrvMang m;
    // The media's configuration names the fixture's model in SearchUSBID.
    ASSERT_EQ(m.LoadDriverIni(u"D:\\media\\Drivers", 0x0409), 1);
    const DRVINI_DATA* ini = m.GetDriverIni();
    ASSERT_NE(ini, nullptr);
    ASSERT_EQ(ini->usbIdCount, 1);

    // The media's driver serves the printer on USB002.
    ASSERT_TRUE(RxSetUsbPort(u"USB002", u"/dev/null"));
    ASSERT_NO_FATAL_FAILURE(AddDriverPrinter("Office RXA", "USB002"));
    WCHAR* name = nullptr;
    PRINTERENTRY entries[2];
    entries[0].address = DupStrW(u"USB001");
    entries[1].address = DupStrW(u"USB002");
    EXPECT_EQ(IsInstalled(ini, 0, PRTKIND_USB, nullptr, entries, 0, &name), 0);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(IsInstalled(ini, 0, PRTKIND_USB, nullptr, entries, 1, &name), 1);
    EXPECT_EQ(rx::ToUtf8(name), "Office RXA");
    FreeAndNull(name);
    EXPECT_EQ(IsInstalled(ini, 0, 5, nullptr, entries, 1, &name), 0);  // invalid kind

    // The network search asks only loopback (nobody answers there).
    ASSERT_EQ(m.SetSNMPSearchUC(1, "127.0.0.2", "255.255.255.254"), 1);
    m.StartSearch(window_);
    m.WaitForWorkers();
    std::lock_guard lock(g_mu);
    ASSERT_EQ(g_seen.size(), 2u);
    const Seen* usb = nullptr;
    for (const auto& s : g_seen)
        if (s.msg == m.Messages().srchUSB) usb = &s;
    ASSERT_NE(usb, nullptr);
    ASSERT_EQ(usb->count, 2);
    EXPECT_EQ(usb->addresses, (std::vector<std::string>{"USB001", "USB002"}));
    EXPECT_EQ(usb->installed, (std::vector<int>{0, 1}));
    EXPECT_EQ(usb->installedNames, (std::vector<std::string>{"", "Office RXA"}));
}

// NT 4.0 with the OSTREL network monitor of the setup: a printer on an
// "OSTREL Port+" port serves the device behind it, which the test finds only
// when it asks for the setup's monitor kind (with the peer-to-peer kind it
// looks for an "LPR Port" port).
TEST_F(UsbSearch, TheSetupsMonitorKindDecidesThePortOfANetworkPrinter) {
    rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=nt4\r\n");
    LTforgetOSCode();
    DrvMang m;
    ASSERT_EQ(m.LoadDriverIni(u"D:\\media\\Drivers", 0x0409), 1);
    const DRVINI_DATA* ini = m.GetDriverIni();
    // The OSTREL monitor's port of the device, as its monitor keeps it: a
    // port of the spooler and the device's address in the registry.
    ListPorts();  // the spooler's store exists
    const std::string db = root_.path() + "/spooler/spooler.db";
    ASSERT_EQ(std::system(("python3 -c \"import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
                           "c.execute('INSERT INTO ports(folded, name, monitor) VALUES (?, ?, ?)', "
                           "('10.0.0.5', '10.0.0.5', 'OSTREL Port+')); c.commit()\" '" +
                           db + "'")
                              .c_str()),
              0);
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                              u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\OSTREL Port+\\Ports\\10.0.0.5",
                              0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    const std::u16string address = u"10.0.0.5";
    RegSetValueExW(k, u"IPAddress", 0, REG_SZ, reinterpret_cast<const BYTE*>(address.c_str()),
                   static_cast<DWORD>((address.size() + 1) * 2));
    RegCloseKey(k);
    {
        // The driver's files in the environment's folder, as NT 4.0 takes them.
        fs::path dir = fs::path(root_.path()) / "drivers/w32x86";
        fs::create_directories(dir);
        for (const char* f : {"D.DLL", "D.PPD", "U.DLL"}) rxtest::WriteFile((dir / f).string(), f);
        std::string d = "D.DLL", data = "D.PPD", config = "U.DLL";
        DRIVER_INFO_3A di{};
        di.cVersion = 2;
        di.pName = const_cast<char*>("RXA PCL Driver");
        di.pEnvironment = const_cast<char*>("Windows NT x86");
        di.pDriverPath = d.data();
        di.pDataFile = data.data();
        di.pConfigFile = config.data();
        ASSERT_TRUE(AddPrinterDriverA(nullptr, 3, reinterpret_cast<LPBYTE>(&di)));
        PRINTER_INFO_2A p{};
        p.pPrinterName = const_cast<char*>("Office RXA");
        p.pPortName = const_cast<char*>("10.0.0.5");
        p.pDriverName = const_cast<char*>("RXA PCL Driver");
        HANDLE h = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
        ASSERT_NE(h, nullptr);
        ClosePrinter(h);
    }
    PRINTERENTRY entries[1];
    entries[0].address = DupStrW(u"10.0.0.5");
    WCHAR* name = nullptr;
    EXPECT_EQ(IsInstalled(ini, 0, PRTKIND_SNMP, u"10.0.0.5", entries, 0, &name), 0);
    EXPECT_EQ(IsInstalled(ini, 1, PRTKIND_SNMP, u"10.0.0.5", entries, 0, &name), 1);
    EXPECT_EQ(rx::ToUtf8(name), "Office RXA");
    FreeAndNull(name);
    EXPECT_EQ(IsInstalled(ini, 1, PRTKIND_SNMP, u"10.0.0.6", entries, 0, &name), 0);
}

// A printer of the driver on a Standard TCP/IP port serves the device at
// the port's address. The spooler reports the port's monitor by its name
// ("Standard TCP/IP Port") where the table of monitors names its library
// ("TCPMON.DLL"); from Windows 2000 on the printer is recognised all the
// same. Windows 9x finds network printers on the peer-to-peer monitor's
// ports, NT 4.0 behind the LPR monitor's, so neither counts this one.
TEST_F(UsbSearch, AStandardTcpIpPrinterOfTheDriverIsInstalledFromWindows2000On) {
    DrvMang m;
    ASSERT_EQ(m.LoadDriverIni(u"D:\\media\\Drivers", 0x0409), 1);
    const DRVINI_DATA* ini = m.GetDriverIni();
    const char* port = LTaddPort_StdTCP("10.0.0.5", 1, 1, "public");
    ASSERT_NE(port, nullptr);
    ASSERT_STREQ(port, "IP_10.0.0.5");
    ASSERT_NO_FATAL_FAILURE(AddDriverPrinter("Lab RXA", "IP_10.0.0.5"));
    PRINTERENTRY entries[1];
    entries[0].address = DupStrW(u"10.0.0.5");
    const struct Case {
        const char* profile;
        BYTE installed;
    } cases[] = {{"98", 0},    {"nt4", 0},    {"2000", 1},   {"xp", 1},      {"2003", 1},
                 {"vista", 1}, {"xpx64", 1},  {"2003x64", 1}, {"vistax64", 1}};
    for (const Case& c : cases) {
        rxtest::WriteFile(root_.path() + "/system.ini", std::string("[System]\r\nProfile=") + c.profile + "\r\n");
        LTforgetOSCode();
        WCHAR* name = nullptr;
        EXPECT_EQ(IsInstalled(ini, 0, PRTKIND_SNMP, u"10.0.0.5", entries, 0, &name), c.installed) << c.profile;
        EXPECT_EQ(rx::ToUtf8(name), c.installed ? "Lab RXA" : "") << c.profile;
        FreeAndNull(name);
        // Another device is not served by it.
        EXPECT_EQ(IsInstalled(ini, 0, PRTKIND_SNMP, u"10.0.0.6", entries, 0, nullptr), 0) << c.profile;
    }
}

TEST_F(UsbSearch, WithoutUsbOrDevicesTheMessageIsEmpty) {
    DrvMang m;
    m.SetSupportedProtocols(2);
    // The network search asks only loopback (nobody answers there).
    ASSERT_EQ(m.SetSNMPSearchUC(1, "127.0.0.2", "255.255.255.254"), 1);
    m.StartSearch(window_);
    m.WaitForWorkers();
    {
        std::lock_guard lock(g_mu);
        ASSERT_EQ(g_seen.size(), 2u);
        EXPECT_EQ(g_seen[0].msg, m.Messages().srchUSB);
        EXPECT_EQ(g_seen[0].count, 0);
        g_seen.clear();
    }
    // USB on, but no SearchUSBID entry matches.
    m.SetSupportedProtocols(0x1F);
    m.StartSearch(window_);
    m.WaitForWorkers();
    std::lock_guard lock(g_mu);
    bool sawUsb = false;
    for (const auto& s : g_seen)
        if (s.msg == m.Messages().srchUSB) {
            sawUsb = true;
            EXPECT_EQ(s.count, 0);
        }
    EXPECT_TRUE(sawUsb);
}

}  // namespace

// The network search to the other subnet 127.0.0.2/31 reaches the agent at
// 127.0.0.3: one entry named after its sysName, not installed.
TEST_F(UsbSearch, NetworkSearchListsTheAnsweringAgent) {
    if (access("/usr/sbin/snmpd", X_OK) != 0) RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
    int port = FreeUdpPort();
    rxtest::WriteFile(root_.path() + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(port) + "\n");
    Agent agent(root_.path(), "127.0.0.3", port, "Lab Printer Two", "1.3.6.1.4.1.98009.1.1.1");
    ASSERT_TRUE(agent.ready()) << "snmpd did not answer";
    DrvMang m;
    ASSERT_EQ(m.LoadDriverIni(u"D:\\media\\Drivers", 0x0409), 1);
    m.SetSupportedProtocols(2);
    ASSERT_EQ(m.SetSNMPSearchUC(1, "127.0.0.2", "255.255.255.254"), 1);
    // Started from the media: its Setup.ini wants PCL fonts for destination 1,
    // which the agent does not list, so the destination becomes 0.
    RxSetProgramPathW(u"D:\\media\\Setup.exe");
    ASSERT_EQ(GetDrvIniSettings().destination, 1);
    m.StartSearch(window_);
    m.WaitForWorkers();
    RxSetProgramPathW(nullptr);
    EXPECT_EQ(GetDrvIniSettings().destination, 0);
    std::lock_guard lock(g_mu);
    const Seen* net = nullptr;
    for (const auto& s : g_seen)
        if (s.msg == m.Messages().srchSNMP) net = &s;
    ASSERT_NE(net, nullptr);
    ASSERT_EQ(net->count, 1);
    EXPECT_EQ(net->addresses[0], "127.0.0.3");
    EXPECT_EQ(net->installed[0], 0);
}

// The search's array lives only while its message is handled: a receiver
// that keeps a pointer into it reads freed memory, which AddressSanitizer
// reports.
#if defined(__SANITIZE_ADDRESS__)
namespace {
const PRINTERENTRY* g_kept = nullptr;
LRESULT CALLBACK KeepingReceiver(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == GetDrvMangMessages().srchUSB && wp > 0) g_kept = reinterpret_cast<const PRINTERENTRY*>(lp);
    return msg >= 0xC000 ? 0 : DefWindowProcW(h, msg, wp, lp);
}
}  // namespace

TEST_F(UsbSearch, AReceiverThatKeepsThePointerIsCaught) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            DrvMang m;
            m.LoadDriverIni(u"D:\\media\\Drivers", 0x0409);
            m.SetSupportedProtocols(1);
            m.SetSNMPSearchUC(1, "127.0.0.2", "255.255.255.254");  // the network search asks loopback only
            WNDCLASSW wc{};
            wc.lpfnWndProc = KeepingReceiver;
            wc.lpszClassName = u"RxKeepingReceiver";
            RegisterClassW(&wc);
            HWND w = CreateWindowExW(0, u"RxKeepingReceiver", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                     nullptr);
            m.StartSearch(w);
            m.WaitForWorkers();
            if (g_kept) std::printf("%d\n", g_kept[0].kind);
        },
        "heap-use-after-free");
}
#endif
