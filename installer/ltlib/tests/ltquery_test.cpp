// The spooler and port queries, the lookups of monitors and drivers, and
// the spooler service of the printer-install library, on a fresh state
// root with a small driver staged into the driver tree.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ltlib.h"
#include "rx/paths.h"
#include "rx/cfgmgr32.h"
#include "rx/uirender.h"
#include "rx/uiresponder.h"
#include "rx/winuser.h"
#include "rx/usbview.h"
#include "rx/winreg.h"
#include "rx/wstr.h"
#include "rxtest.h"

namespace fs = std::filesystem;

namespace {

constexpr char kDriverName[] = "Query Test Driver";

class LtQuery : public ::testing::Test {
protected:
    void SetUp() override {
        // Fixed waits of the service calls run 1000 times faster.
        rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n");
        LTforgetOSCode();
        LTinitLibrary();
    }
    void TearDown() override { LTforgetOSCode(); }

    // A driver of an environment and version, its files staged first.
    bool AddDriver(const char* name, const char* env, DWORD version) {
        const char* folder = std::strcmp(env, "Windows x64") == 0 ? "x64" : "w32x86";
        fs::path dir = fs::path(rx::StateRoot()) / "drivers" / folder / "stage";
        fs::create_directories(dir);
        for (const char* f : {"D.DLL", "D.PPD", "U.DLL"}) rxtest::WriteFile((dir / f).string(), f);
        std::string prefix = std::string("C:\\WINDOWS\\system32\\spool\\drivers\\") + folder + "\\stage\\";
        std::string d = prefix + "D.DLL", data = prefix + "D.PPD", config = prefix + "U.DLL";
        DRIVER_INFO_6A di{};
        di.cVersion = version;
        di.pName = const_cast<char*>(name);
        di.pEnvironment = const_cast<char*>(env);
        di.pDriverPath = d.data();
        di.pDataFile = data.data();
        di.pConfigFile = config.data();
        return AddPrinterDriverExA(nullptr, 6, reinterpret_cast<LPBYTE>(&di), APD_COPY_FROM_DIRECTORY) != 0;
    }

    bool AddPrinter(const char* name, const char* port, const char* share = nullptr) {
        PRINTER_INFO_2A p{};
        p.pPrinterName = const_cast<char*>(name);
        p.pPortName = const_cast<char*>(port);
        p.pDriverName = const_cast<char*>(kDriverName);
        p.pShareName = const_cast<char*>(share);
        p.Attributes = 0x240 | (share ? PRINTER_ATTRIBUTE_SHARED : 0);
        HANDLE h = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
        if (h) ClosePrinter(h);
        return h != nullptr;
    }

    std::vector<std::string> PrinterNames() {
        char** names = nullptr;
        int n = LTgetPrinterNames(&names);
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) out.emplace_back(names[i]);
        LTreleasePrinterNames(names);
        return out;
    }

    rxtest::TempRoot root_;
};

std::vector<std::u16string> g_iniChanges;

LRESULT CALLBACK IniChangeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_WININICHANGE) g_iniChanges.push_back(l ? reinterpret_cast<const char16_t*>(l) : u"(null)");
    return DefWindowProcW(h, m, w, l);
}

// What another process gets from OpenPrinterW of a printer: 0 opened, else
// the error.
DWORD OpenInOtherProcess(const char16_t* printer) {
    pid_t pid = fork();
    if (pid == 0) {
        HANDLE h = nullptr;
        std::u16string n = printer;
        BOOL ok = OpenPrinterW(n.data(), &h, nullptr);
        _exit(ok ? 0 : GetLastError() == RPC_S_SERVER_UNAVAILABLE ? 1 : 2);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 3;
    return code == 0 ? 0 : code == 1 ? DWORD{RPC_S_SERVER_UNAVAILABLE} : DWORD{0xFFFF};
}

}  // namespace

// The lookups read the list into a first buffer and ask again with the
// size the call wants when it is longer: a list of many long names is
// searched whole, its last entries included.
TEST_F(LtQuery, LongMonitorListsAreSearchedWhole) {
    for (int i = 0; i < 60; ++i) {
        std::string name = "Monitor " + std::to_string(100 + i) + " " + std::string(100, 'x');
        std::string dll = "MON" + std::to_string(100 + i) + ".DLL";
        MONITOR_INFO_2A m{name.data(), const_cast<char*>("Windows NT x86"), dll.data()};
        ASSERT_TRUE(AddMonitorA(nullptr, 2, reinterpret_cast<LPBYTE>(&m)));
    }
    DWORD need = 0, count = 0;
    EnumMonitorsA(nullptr, 1, nullptr, 0, &need, &count);
    ASSERT_GT(need, 4096u) << "the list must outgrow the first buffer";
    EXPECT_EQ(LTfindMonitor(("Monitor 159 " + std::string(100, 'x')).c_str()), 1);
    EXPECT_EQ(LTfindMonitor("Standard TCP/IP Port"), 1);  // after the long ones in folded order
    EXPECT_EQ(LTfindMonitor(("Monitor 160 " + std::string(100, 'x')).c_str()), 0);
    EXPECT_EQ(EnumMonitorsByDLL("mon159.dll"), 1);
    EXPECT_EQ(EnumMonitorsByDLL("mon160.dll"), 0);
}

TEST_F(LtQuery, LookupsFollowTheirCaseRules) {
    MONITOR_INFO_2A lpr{const_cast<char*>("LPR Port"), const_cast<char*>("Windows NT x86"),
                        const_cast<char*>("LPRMON.DLL")};
    ASSERT_TRUE(AddMonitorA(nullptr, 2, reinterpret_cast<LPBYTE>(&lpr)));
    ASSERT_TRUE(AddDriver(kDriverName, "Windows NT x86", 3));
    ASSERT_TRUE(AddDriver("Old Driver", "Windows NT x86", 2));
    ASSERT_TRUE(AddDriver(kDriverName, "Windows x64", 3));

    struct Case {
        const char* what;
        int got;
        int expected;
    };
    const Case cases[] = {
        {"a monitor by its exact name", LTfindMonitor("LPR Port"), 1},
        {"a monitor name in another case", LTfindMonitor("lpr port"), 0},
        {"a standard monitor of a fresh store", LTfindMonitor("Standard TCP/IP Port"), 1},
        {"a DLL in another case", EnumMonitorsByDLL("USBMON.DLL"), 1},
        {"a DLL of no monitor", EnumMonitorsByDLL("nomon.dll"), 0},
        {"a version-3 driver on XP", LTfindPrinterDriver(kDriverName, OSCODE_WINXP), 1},
        {"a version-2 driver is none for XP", LTfindPrinterDriver("Old Driver", OSCODE_WINXP), 0},
        {"a version-2 driver on NT 4.0", LTfindPrinterDriver("Old Driver", OSCODE_NT4), 1},
        {"a driver name in another case", LTfindPrinterDriver("query test driver", OSCODE_WINXP), 0},
        {"Windows 95 asks nothing", LTfindPrinterDriver(kDriverName, OSCODE_WIN95), 0},
        {"the x64 driver on Vista x64", LTfindPrinterDriver(kDriverName, OSCODE_VISTA_X64), 1},
        {"any version of the environment", LTfindPrinterDriverByEnv("Old Driver", OSCODE_VISTA), 1},
        {"no driver in Windows 4.0", LTfindPrinterDriverByEnv(kDriverName, OSCODE_WIN98), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;

    char env[64];
    EXPECT_STREQ(LTgetEnvironmentName(OSCODE_WIN95, env), "Windows 4.0");
    EXPECT_STREQ(LTgetEnvironmentName(OSCODE_WIN2003_X64, nullptr), "Windows x64");
    EXPECT_STREQ(LTgetEnvironmentName(OSCODE_WINXP, nullptr), "Windows NT x86");
    EXPECT_EQ(LTgetEnvironmentName(OSCODE_WIN32S, env), nullptr);

    // Index 8 is an x64 system: only that version goes.
    EXPECT_EQ(LTDeletePrinterDriverEx(kDriverName, 8), 0);
    EXPECT_EQ(LTfindPrinterDriver(kDriverName, OSCODE_VISTA_X64), 0);
    EXPECT_EQ(LTfindPrinterDriver(kDriverName, OSCODE_WINXP), 1);
    EXPECT_EQ(LTDeletePrinterDriverEx(kDriverName, 8), static_cast<int>(ERROR_UNKNOWN_PRINTER_DRIVER));
}

TEST_F(LtQuery, PortNamesTellTheNetworkPorts) {
    ASSERT_NE(LTaddPort_StdTCP("127.0.0.2", 1, 1, "public"), nullptr);
    LTPORTNAME* ports = nullptr;
    int n = LTgetPortNames(&ports);
    ASSERT_GT(n, 0);
    std::map<std::string, std::pair<std::string, int>> seen;
    for (int i = 0; i < n; ++i) seen[ports[i].portName] = {ports[i].monitor, ports[i].network};
    EXPECT_EQ(ports[n].portName, nullptr);
    LTreleasePortNames(ports);
    // The Standard TCP/IP monitor is "TCPMON.DLL" by its DLL.
    EXPECT_EQ(seen["IP_127.0.0.2"], (std::pair<std::string, int>{"Standard TCP/IP Port", 1}));
    EXPECT_EQ(seen["LPT1:"], (std::pair<std::string, int>{"Local Port", 0}));
    EXPECT_EQ(LTisNetworkPortMonitor("tcpmon.dll"), 1);
    EXPECT_EQ(LTisNetworkPortMonitor("LPR Port"), 0);  // a network monitor of NT 4.0 only

    LTPORTNAMEW* wide = nullptr;
    ASSERT_EQ(LTgetPortNamesW(&wide), n);
    bool found = false;
    for (int i = 0; i < n; ++i)
        if (std::u16string(wide[i].portName) == u"IP_127.0.0.2") {
            found = true;
            EXPECT_EQ(std::u16string(wide[i].monitor), u"Standard TCP/IP Port");
            EXPECT_EQ(wide[i].network, 1);
        }
    EXPECT_TRUE(found);
    LTreleasePortNamesW(wide);

    char addr[260];
    EXPECT_EQ(LTisConnectedToA("IP_127.0.0.2", "127.0.0.2", nullptr), 1);
    EXPECT_EQ(LTisConnectedToW(u"IP_127.0.0.2", u"127.0.0.3", nullptr), 0);
    EXPECT_EQ(LTconnectedAddrA("LPT1:", addr, nullptr), 0);
    // A link-local device installed by its zone's name is the one a search
    // finds by the zone's index (the loopback's is 1).
    char* v6 = LTaddPort_StdTCP("fe80::1%lo", 1, 1, "public");
    ASSERT_NE(v6, nullptr);
    EXPECT_EQ(LTisConnectedToA(v6, "fe80::1%1", nullptr), 1) << v6;
    EXPECT_EQ(LTisConnectedToA(v6, "fe80::1%lo", nullptr), 1) << v6;
    EXPECT_EQ(LTisConnectedToA(v6, "fe80::2%1", nullptr), 0) << v6;

    // The registry sources of the OSTREL monitor and of the LPR monitor of NT 4.0.
    auto put = [](const char16_t* key, const char16_t* value, const char16_t* text) {
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), 0);
        std::u16string t = text;
        RegSetValueExW(k, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(t.c_str()), static_cast<DWORD>((t.size() + 1) * 2));
        RegCloseKey(k);
    };
    put(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\OSTREL Port+\\Ports\\10.0.0.5", u"IPAddress", u"10.0.0.5");
    put(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\LPR Port\\Ports\\10.0.0.6:print", u"Server Name",
        u"10.0.0.6");
    EXPECT_EQ(LTconnectedAddrOSTREL("10.0.0.5", addr), 1);
    EXPECT_STREQ(addr, "10.0.0.5");
    EXPECT_EQ(LTconnectedAddrNT4("10.0.0.6:print", addr), 1);
    EXPECT_STREQ(addr, "10.0.0.6");
    EXPECT_EQ(LTconnectedAddrOSTREL("10.0.0.6:print", addr), 0);
    EXPECT_EQ(LTconnectedAddrA("10.0.0.5", addr, nullptr), 0);  // not asked on Windows 2000 and later
}

// On NT 4.0 the default printer is win.ini's device entry: the spooler
// sees the one the library sets, and a deleted default printer leaves none.
TEST_F(LtQuery, TheDefaultPrinterOnNt4IsTheSpoolersAndGoesWithItsPrinter) {
    rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=nt4\r\nTimeScale=1000\r\n");
    LTforgetOSCode();
    ASSERT_TRUE(AddDriver(kDriverName, "Windows NT x86", 2));
    ASSERT_TRUE(AddPrinter("Desk", "LPT1:"));
    ASSERT_EQ(LTSetDefaultPrinterA("Desk"), 1);
    char name[32];
    DWORD size = sizeof name;
    ASSERT_TRUE(GetDefaultPrinterA(name, &size));
    EXPECT_STREQ(name, "Desk");
    size = sizeof name;
    ASSERT_EQ(LTgetDefaultPrinterA(name, &size), 1);
    EXPECT_STREQ(name, "Desk");
    ASSERT_EQ(LTDeletePrinter("Desk"), 0);  // an error code, 0 when deleted
    size = sizeof name;
    EXPECT_EQ(LTgetDefaultPrinterA(name, &size), 0);
}

TEST_F(LtQuery, TheServiceStopsForEveryProcessAndStartsAgain) {
    EXPECT_EQ(ServiceIsRunning(), 1);
    EXPECT_EQ(ServiceStart(), 0);  // already running
    ASSERT_EQ(ServiceStop(), 1);
    EXPECT_EQ(ServiceIsRunning(), 0);
    EXPECT_EQ(OpenInOtherProcess(u"Any"), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
    EXPECT_EQ(ServiceStop(), 0);  // already stopped, after its pause
    ASSERT_EQ(ServiceStart(), 1);
    EXPECT_EQ(ServiceIsRunning(), 1);
    EXPECT_EQ(OpenInOtherProcess(u"Any"), 0xFFFFu);  // running again: the name is just unknown
}

TEST_F(LtQuery, PrintersTheDefaultRenameAndShare) {
    ASSERT_TRUE(AddDriver(kDriverName, "Windows NT x86", 3));
    const std::string out = root_.path() + "/out.prn";
    ASSERT_TRUE(AddPrinter("Desk", out.c_str()));
    ASSERT_TRUE(AddPrinter("Hall", "LPT1:", "hall"));
    EXPECT_EQ(PrinterNames(), (std::vector<std::string>{"Desk", "Hall"}));

    LTPRINTERINFOW* info = nullptr;
    int ok = 0;
    ASSERT_EQ(LTgetPrintersInfoW(&info, &ok), 2);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(std::u16string(info[1].shareName), u"hall");
    EXPECT_EQ(std::u16string(info[1].portName), u"LPT1:");
    EXPECT_EQ(std::u16string(info[0].driverName), rx::FromUtf8(kDriverName));
    EXPECT_EQ(info[2].printerName, nullptr);
    LTreleasePrintersInfoW(info);

    // The default printer: sizes in bytes of wide text, the terminator included.
    DWORD size = 64;
    WCHAR name[32];
    EXPECT_EQ(LTgetDefaultPrinterW(name, &size), 0);  // none yet
    // The change is broadcast to the top-level windows.
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = IniChangeProc;
    wc.lpszClassName = u"RxIniChangeProbe";
    RegisterClassExW(&wc);
    HWND probe = CreateWindowExW(0, u"RxIniChangeProbe", u"probe", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(probe, nullptr);
    g_iniChanges.clear();
    ASSERT_EQ(LTSetDefaultPrinterW(u"desk"), 1);
    EXPECT_EQ(g_iniChanges, std::vector<std::u16string>{u"(null)"});
    DestroyWindow(probe);
    EXPECT_EQ(LTSetDefaultPrinterW(u""), 0);
    size = 9;  // one byte short of "Desk" and its terminator
    EXPECT_EQ(LTgetDefaultPrinterW(name, &size), 0);
    EXPECT_EQ(size, 10u);
    ASSERT_EQ(LTgetDefaultPrinterW(name, &size), 1);
    EXPECT_EQ(std::u16string(name), u"Desk");
    {
        // Every process reads the same default.
        pid_t pid = fork();
        if (pid == 0) {
            char n[32];
            DWORD s = sizeof n;
            _exit(GetDefaultPrinterA(n, &s) && std::strcmp(n, "Desk") == 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // A rename keeps the printer data, the job in progress and, for the
    // default printer, its standing as the default.
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Desk"), &h, &all));
    DWORD value = 7;
    ASSERT_EQ(SetPrinterDataExW(h, u"PrinterDriverData", u"HOLVE NT", REG_BINARY, reinterpret_cast<LPBYTE>(&value),
                                sizeof value),
              0u);
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"kept"), nullptr, nullptr};
    ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
    DWORD written = 0;
    ASSERT_TRUE(WritePrinter(h, const_cast<char*>("job"), 3, &written));
    ASSERT_EQ(LTRenamePrinterW(nullptr, u"Desk", u"Front Desk"), 1);
    EXPECT_EQ(LTRenamePrinterW(nullptr, u"Front Desk", u"hall"), 0);  // a name in use, in another case
    EXPECT_EQ(PrinterNames(), (std::vector<std::string>{"Front Desk", "Hall"}));
    size = sizeof name;
    ASSERT_EQ(LTgetDefaultPrinterW(name, &size), 1);
    EXPECT_EQ(std::u16string(name), u"Front Desk");
    ASSERT_TRUE(EndDocPrinter(h)) << GetLastError();
    ClosePrinter(h);
    EXPECT_EQ(rxtest::ReadFile(out), "job");
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Front Desk"), &h, &all));
    DWORD type = 0, got = 0, need = 0;
    EXPECT_EQ(GetPrinterDataExW(h, u"PrinterDriverData", u"HOLVE NT", &type, reinterpret_cast<LPBYTE>(&got),
                                sizeof got, &need),
              0u);
    EXPECT_EQ(got, 7u);
    ClosePrinter(h);

    // Sharing and unsharing; the share name stays for the next time.
    WCHAR share[16];
    int shared = -1;
    ASSERT_EQ(LTsetShareInfoW(u"Front Desk", u"front", 1), 1);
    ASSERT_EQ(LTgetShareInfoW(u"Front Desk", share, 16, &shared), 1);
    EXPECT_EQ(shared, 1);
    EXPECT_EQ(std::u16string(share), u"front");
    ASSERT_EQ(LTsetShareInfoW(u"Front Desk", nullptr, 0), 1);
    ASSERT_EQ(LTgetShareInfoW(u"Front Desk", share, 16, &shared), 1);
    EXPECT_EQ(shared, 0);
    EXPECT_EQ(LTsetShareInfoA("Nobody", "x", 1), 0);
}

TEST_F(LtQuery, PrintersAndTheirDriverGoTogetherUnlessTheSpoolerIsStopped) {
    ASSERT_TRUE(AddDriver(kDriverName, "Windows NT x86", 3));
    ASSERT_NE(LTaddPort_StdTCP("127.0.0.4", 0, 0, "public"), nullptr);
    ASSERT_TRUE(AddPrinter("Shared", "LPT2:", "pool"));
    ASSERT_TRUE(AddPrinter("Network", "IP_127.0.0.4"));

    // Stopped by someone else, who is still running: nothing can be
    // listed, nothing goes. (A stop does not outlive the process that
    // made it, so the stopper waits until it is told to end.)
    int stopped[2], done[2];
    ASSERT_EQ(pipe(stopped), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t pid = fork();
    if (pid == 0) {
        const char ok = ServiceStop() ? 1 : 0;
        (void)!write(stopped[1], &ok, 1);
        char c;
        (void)!read(done[0], &c, 1);
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(stopped[0], &ok, 1), 1);
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(LTDeletePrintersAndDriver(kDriverName), -99);
    ASSERT_EQ(ServiceStart(), 1);
    (void)!write(done[1], "x", 1);
    int status = 0;
    waitpid(pid, &status, 0);
    for (int fd : {stopped[0], stopped[1], done[0], done[1]}) close(fd);
    EXPECT_EQ(PrinterNames(), (std::vector<std::string>{"Shared", "Network"}));
    EXPECT_EQ(LTfindPrinterDriver(kDriverName, OSCODE_WINXP), 1);

    // Running: the shared one is unshared, both go, the spooler restarts and
    // the driver goes.
    EXPECT_EQ(LTDeletePrintersAndDriver(kDriverName), 0);
    EXPECT_TRUE(PrinterNames().empty());
    EXPECT_EQ(LTfindPrinterDriver(kDriverName, OSCODE_WINXP), 0);
    EXPECT_EQ(ServiceIsRunning(), 1);

    // A port in use stays; a port of another monitor is not delPort's.
    ASSERT_TRUE(AddDriver(kDriverName, "Windows NT x86", 3));
    ASSERT_TRUE(AddPrinter("Again", "IP_127.0.0.4"));
    EXPECT_FALSE(DeletePortA(nullptr, nullptr, const_cast<char*>("IP_127.0.0.4")));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
    EXPECT_EQ(delPort("Local Port", "IP_127.0.0.4"), 0);
    EXPECT_EQ(LTDeletePrinter("Again"), 0);
    EXPECT_EQ(delPort("TCPMON.DLL", "IP_127.0.0.4"), 1);
}

namespace {

PORT_DATA_1 PortConfig(const std::string& port) {
    PORT_DATA_1 d{};
    std::string name = ",XcvPort " + port;
    HANDLE h = nullptr;
    PRINTER_DEFAULTSA access{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    if (!OpenPrinterA(name.data(), &h, &access)) return d;
    CONFIG_INFO_DATA_1 in{};
    in.dwVersion = 1;
    DWORD need = 0, status = 0;
    XcvDataW(h, u"GetConfigInfo", reinterpret_cast<PBYTE>(&in), sizeof in, reinterpret_cast<PBYTE>(&d), sizeof d,
             &need, &status);
    ClosePrinter(h);
    return d;
}

bool HasPortNamed(const std::string& name) {
    LTPORTNAME* list = nullptr;
    int n = LTgetPortNames(&list);
    bool found = false;
    for (int i = 0; i < n; ++i) found = found || name == list[i].portName;
    LTreleasePortNames(list);
    return found;
}

}  // namespace

TEST_F(LtQuery, PortsOfEachKind) {
    // The kept USB name.
    EXPECT_STREQ(LTaddPort_USB("USB"), "USB001");
    EXPECT_STREQ(LTaddPort_USB("USB003"), "USB003");
    EXPECT_STREQ(LTaddPort_USB("USB"), "USB003");
    EXPECT_EQ(LTaddPort_USB(std::string(80, 'U').c_str()), nullptr);  // does not fit: refused, not cut

    // A UNC path as a Local Port; made or already there is a success.
    EXPECT_EQ(LTaddPort_NET("\\\\srv\\queue"), 1);
    EXPECT_EQ(LTaddPort_NET("\\\\srv\\queue"), 1);
    EXPECT_TRUE(HasPortNamed("\\\\srv\\queue"));
    EXPECT_EQ(LTaddPort_NET(("\\\\srv\\" + std::string(300, 'q')).c_str()), 0);
    EXPECT_EQ(LTaddPort_NET("bad\nname"), 0);
    EXPECT_EQ(LTgetLastError(), static_cast<int>(ERROR_INVALID_PARAMETER));

    // A Standard TCP/IP port switched to LPR.
    ASSERT_STREQ(LTaddPort_StdTCP("127.0.0.6", 0, 0, "public"), "IP_127.0.0.6");
    STDTCPCONFIG lpr{PROTOCOL_LPR_TYPE, "private", "raw", 515, 1, 2};
    ASSERT_EQ(StdTcpPortConfig("IP_127.0.0.6", &lpr), 1);
    PORT_DATA_1 d = PortConfig("IP_127.0.0.6");
    EXPECT_EQ(d.dwProtocol, static_cast<DWORD>(PROTOCOL_LPR_TYPE));
    EXPECT_EQ(std::u16string(d.sztQueue), u"raw");
    EXPECT_EQ(std::u16string(d.sztSNMPCommunity), u"private");
    EXPECT_EQ(d.dwPortNumber, 515u);
    EXPECT_EQ(std::u16string(d.sztHostAddress), u"127.0.0.6");
    EXPECT_EQ(StdTcpPortConfig("IP_10.0.0.99", &lpr), 0);

    // The NT 4.0 dialogs (the NT4 test below): a port that exists comes
    // back at once, without a dialog; the LPR monitor is not installed.
    EXPECT_STREQ(LTaddPort_LocalNT4(nullptr, "com1:", 1), "com1:");
    EXPECT_EQ(LTaddPort_P2PNT4(nullptr, "10.1.2.3", 1, nullptr), nullptr);
    EXPECT_NE(LTgetFailureDetail().find("\"LPR Port\" is not installed"), std::string::npos) << LTgetFailureDetail();
    ASSERT_EQ(LTaddPort_NET("10.1.2.3:print"), 1);
    EXPECT_STREQ(LTaddPort_P2PNT4(nullptr, "10.1.2.3", 1, nullptr), "10.1.2.3:print");
    EXPECT_EQ(LTaddPort_P2POSTREL("10.9.9.9"), nullptr);  // no OSTREL monitor on this system

    DWORD count = 0;
    PORT_INFO_2A* ports = LTenumPorts(&count, 2);
    ASSERT_NE(ports, nullptr);
    EXPECT_GE(count, 9u);
    std::free(ports);

    // Removal: a port in use stays; delPort only takes a port of its monitor.
    ASSERT_TRUE(AddDriver(kDriverName, "Windows NT x86", 3));
    ASSERT_TRUE(AddPrinter("Net", "\\\\srv\\queue"));
    EXPECT_EQ(LTDeletePort("\\\\srv\\queue"), 0);
    EXPECT_TRUE(HasPortNamed("\\\\srv\\queue"));
    EXPECT_EQ(delPort("Standard TCP/IP Port", "10.1.2.3:print"), 0);
    EXPECT_EQ(delPort("Local Port", "10.1.2.3:print"), 1);
    EXPECT_EQ(delPort("localspl.dll", "IP_127.0.0.6"), 0);
    EXPECT_EQ(LTDeletePort("IP_127.0.0.6"), 1);
    EXPECT_FALSE(HasPortNamed("IP_127.0.0.6"));
}

TEST_F(LtQuery, PeerToPeerPortLinesOfWindows9x) {
    const std::string ini = root_.path() + "/windows/ZTP-P2P.INI";
    const std::string header = "[ZTP]\r\nVersion=2\r\n";
    // The monitor's file is never made here.
    EXPECT_EQ(LTaddPort_P2P98("10.1.2.3", "RXA Model"), nullptr);
    rxtest::WriteFile(ini, header);
    ASSERT_EQ(LTaddPort_NET("10.1.2.3:ZTP0"), 1);
    ASSERT_EQ(LTaddPort_NET("10.1.2.3:ZTP1"), 1);
    ASSERT_STREQ(LTaddPort_P2P98("10.1.2.3", "RXA Model"), "10.1.2.3:ZTP2");
    EXPECT_EQ(rxtest::ReadFile(ini), header + "IP  $10.1.2.3:ZTP2 $RXA Model $9100\n");
    char addr[260] = "";
    EXPECT_EQ(LTconnectedAddr98(nullptr, "10.1.2.3:ZTP2", addr), 1);  // the default name in another case
    EXPECT_STREQ(addr, "10.1.2.3");
    EXPECT_EQ(LTconnectedAddr98(nullptr, "10.1.2.3:ZTP9", addr), 0);

    // Texts that would add a line or a field are refused, and the file stays.
    EXPECT_EQ(LTaddPort_P2P98("10.1.2.3", "Model $0"), nullptr);
    EXPECT_EQ(LTaddPort_P2P98("10.1.2.3", "Model\nIP  $x"), nullptr);
    EXPECT_EQ(LTaddPort_P2P98("10.1.2.3\nIP", "Model"), nullptr);
    EXPECT_STREQ(LTaddPort_P2P98_OEM("10.1.2.3", "RXA Model", "ztp-p2p.ini", nullptr, "RXA"), "10.1.2.3:RXA0");
    EXPECT_EQ(rxtest::ReadFile(ini), header + "IP  $10.1.2.3:ZTP2 $RXA Model $9100\nIP  $10.1.2.3:RXA0 $RXA Model $9100\n");

    // Unused lines go; a used one stays with the header.
    ASSERT_TRUE(AddDriver(kDriverName, "Windows NT x86", 3));
    ASSERT_EQ(LTaddPort_NET("10.1.2.3:ZTP2"), 1);
    ASSERT_TRUE(AddPrinter("Peer", "10.1.2.3:ZTP2"));
    int kept = -5;
    EXPECT_EQ(LTdelUnusedPort_P2P98(nullptr, &kept), 0);
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(rxtest::ReadFile(ini), header + "IP  $10.1.2.3:ZTP2 $RXA Model $9100\n");
    // A file that starts with a port line is not the monitor's: unchanged.
    const std::string odd = "IP  $10.1.2.3:ZTP7 $RXA Model $9100\nIP  $10.1.2.3:ZTP2 $RXA Model $9100\n";
    rxtest::WriteFile(ini, odd);
    EXPECT_EQ(LTdelUnusedPort_P2P98("ZTP-P2P.INI", &kept), 0);
    EXPECT_EQ(kept, 0);
    EXPECT_EQ(rxtest::ReadFile(ini), odd);
    EXPECT_EQ(LTdelUnusedPort_P2P98("NONE.INI", &kept), 0);
    EXPECT_EQ(kept, 0);
}

TEST_F(LtQuery, AddPrinterByInstallType) {
    ASSERT_TRUE(AddDriver(kDriverName, "Windows NT x86", 3));
    DRIVERFROMINF* rec = LTallocDriverRecord(4, 1);
    ASSERT_NE(rec, nullptr);
    rec->modelName = LTpoolAdd(rec->pool, kDriverName);
    rec->driverInfo.pName = rec->modelName;
    rec->driverInfo.pEnvironment = LTpoolAdd(rec->pool, "Windows NT x86");
    rec->printerTemplate.pPrintProcessor = LTpoolAdd(rec->pool, "WinPrint");
    rec->printerTemplate.pDatatype = LTpoolAdd(rec->pool, "RAW");
    auto attributes = [](const char* printer) -> DWORD {
        HANDLE h = nullptr;
        if (!OpenPrinterA(const_cast<LPSTR>(printer), &h, nullptr)) return 0;
        DWORD need = 0;
        GetPrinterA(h, 2, nullptr, 0, &need);
        std::vector<BYTE> buf(need);
        DWORD a = GetPrinterA(h, 2, buf.data(), need, &need) ? reinterpret_cast<PRINTER_INFO_2A*>(buf.data())->Attributes : 0;
        ClosePrinter(h);
        return a;
    };
    struct Case {
        const char* what;
        int type;
        const char* port;
        int makePort;
        int rc;
        const char* portUsed;
        DWORD attributes;
    };
    const Case cases[] = {
        {"a printer on a local port", 1, "LPT1:", 1, 0, "LPT1:", 0x240},
        {"an IPP printer over http", 9, "http://127.0.0.1:631/ipp/print", 1, 0, "http://127.0.0.1:631/ipp/print", 0x250},
        {"make-port clear: the port as given", 2, "COM1:", 0, 0, "COM1:", 0x240},
        {"a USB port by the name given", 0, "USB005", 1, static_cast<int>(ERROR_UNKNOWN_PORT), "USB005", 0},
        {"a UNC port is made", 6, "\\\\srv\\pool", 1, 0, "\\\\srv\\pool", 0x240},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec->installType = c.type;
        char name[64] = "", port[300] = "";
        std::string requested = "Printer " + std::to_string(i++);
        EXPECT_EQ(LTAddPrinter(nullptr, rec, requested.c_str(), c.port, c.makePort, "", 0, 0, "public", name, nullptr,
                               nullptr, nullptr, nullptr, 0, port),
                  c.rc);
        EXPECT_STREQ(port, c.portUsed);
        if (c.rc == 0) EXPECT_EQ(attributes(name), c.attributes);
    }

    // A null record changes nothing, not even the owner window.
    HWND before = LTgetOwnerWindow();
    EXPECT_EQ(LTAddPrinter(reinterpret_cast<HWND>(0x1234), nullptr, "X", "LPT1:", 1, "", 0, 0, "public", nullptr,
                           nullptr, nullptr, nullptr, nullptr, 0, nullptr),
              -1);
    EXPECT_EQ(LTgetOwnerWindow(), before);

    // A shared printer of a server: its record with the local attributes,
    // on the UNC port; a failed one keeps that port.
    PRINTER_INFO_2A server{};
    server.pPrinterName = const_cast<char*>("Server Queue");
    server.pShareName = const_cast<char*>("pool");
    server.pComment = const_cast<char*>("on the server");
    server.Attributes = PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_NETWORK | 0x200;
    rec->installType = 6;
    rec->sharedPrinter = &server;
    char name[64] = "", port[300] = "";
    ASSERT_EQ(LTAddPrinter(nullptr, rec, "Pool", "\\\\srv\\pool", 1, "Here", 0, 0, "", name, nullptr, nullptr, nullptr,
                           nullptr, 0, port),
              0);
    EXPECT_EQ(attributes("Pool"), 0x240u);
    rec->driverInfo.pName = LTpoolAdd(rec->pool, "No Such Driver");
    EXPECT_EQ(LTAddPrinter(nullptr, rec, "Pool2", "\\\\srv\\other", 1, "", 0, 0, "", name, nullptr, nullptr, nullptr,
                           nullptr, 0, port),
              static_cast<int>(ERROR_UNKNOWN_PRINTER_DRIVER));
    EXPECT_TRUE(HasPortNamed("\\\\srv\\other"));
    rec->sharedPrinter = nullptr;
    LTFreeDriverData(rec);
}

// On a Cyrillic system (1251) a printer whose port is a file path and
// whose location hold characters the code page lacks ("Łucja", "Łódź")
// is added with them whole and listed whole, as the update brings a
// printer back. A Standard TCP/IP port a record names that the spooler
// does not have any more is made again for its address; a port of
// another kind is not made.
TEST_F(LtQuery, NamesOutsideTheCodePageAndPortsMadeAgain) {
    rxtest::WriteFile(root_.path() + "/locale.ini", "[Locale]\r\nCodePage=1251\r\n");
    ASSERT_TRUE(AddDriver(kDriverName, "Windows NT x86", 3));
    DRIVERFROMINF* rec = LTallocDriverRecord(4, 1);
    ASSERT_NE(rec, nullptr);
    rec->modelName = LTpoolAdd(rec->pool, kDriverName);
    rec->driverInfo.pName = rec->modelName;
    rec->driverInfo.pEnvironment = LTpoolAdd(rec->pool, "Windows NT x86");
    rec->printerTemplate.pPrintProcessor = LTpoolAdd(rec->pool, "WinPrint");
    rec->printerTemplate.pDatatype = LTpoolAdd(rec->pool, "RAW");
    rec->installType = 1;
    const std::u16string port = rx::FromUtf8(root_.path() + "/form-\xC5\x81ucja.prn"), where = u"\u0141\u00F3d\u017A";
    const std::string narrowPort = LTansiText(port), narrowWhere = LTansiText(where);
    ASSERT_NE(narrowPort.find('?'), std::string::npos) << "the code page holds the name";
    char name[64] = "";
    ASSERT_EQ(LTAddPrinter(nullptr, rec, "Forms", narrowPort.c_str(), 0, narrowWhere.c_str(), 0, 0, "public", name,
                           nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, port.c_str(), where.c_str()),
              0);
    LTPRINTERINFOW* info = nullptr;
    int ok = 0;
    ASSERT_EQ(LTgetPrintersInfoW(&info, &ok), 1);
    EXPECT_EQ(std::u16string(info[0].printerName), u"Forms");
    EXPECT_EQ(rx::ToUtf8(info[0].portName), rx::ToUtf8(port));
    LTreleasePrintersInfoW(info);
    WCHAR* names = nullptr;
    WCHAR* ports = nullptr;
    WCHAR* locations = nullptr;
    ASSERT_EQ(LTgetPrintersOfDriverW(rx::FromUtf8(kDriverName).c_str(), &names, &ports, &locations), 1);
    EXPECT_EQ(rx::ToUtf8(locations), rx::ToUtf8(where));
    std::free(names);
    std::free(ports);
    std::free(locations);

    // A Standard TCP/IP port gone (as with a registry replaced) is made
    // again under its name; one that is there is taken as it is.
    EXPECT_FALSE(HasPortNamed("IP_10.77.1.10"));
    EXPECT_EQ(LTensureRecordedPort("IP_10.77.1.10", 0, 1, "public"), 1);
    EXPECT_TRUE(HasPortNamed("IP_10.77.1.10"));
    EXPECT_EQ(LTensureRecordedPort("IP_10.77.1.10", 0, 1, "public"), 1);
    EXPECT_FALSE(HasPortNamed("IP_10.77.1.10_(1)"));
    EXPECT_EQ(LTensureRecordedPort("LPT1:", 0, 1, "public"), 1);
    for (const char* other : {"USB009", "IP_printer.example", "IP_", ""}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(LTensureRecordedPort(other, 0, 1, "public"), 0);
        EXPECT_FALSE(HasPortNamed(other));
    }
    LTFreeDriverData(rec);
}

TEST_F(LtQuery, UsbPrintersOfTheDeviceViewGetStablePorts) {
    // A fixture tree of the USB devices: one printer interface, one other.
    const fs::path sys = fs::path(root_.path()) / "sysusb", dev = fs::path(root_.path()) / "devusb";
    const fs::path devices = sys / "bus/usb/devices";
    auto device = [&](const std::string& bus, const char* vid, const char* pid, const char* serial, const char* cls,
                      const char* lp) {
        rxtest::WriteFile((devices / bus / "idVendor").string(), std::string(vid) + "\n");
        rxtest::WriteFile((devices / bus / "idProduct").string(), std::string(pid) + "\n");
        rxtest::WriteFile((devices / bus / "serial").string(), std::string(serial) + "\n");
        const fs::path intf = devices / bus / (bus + ":1.0");
        rxtest::WriteFile((intf / "bInterfaceClass").string(), std::string(cls) + "\n");
        rxtest::WriteFile((intf / "ieee1284_id").string(), "MFG:Varsel;MDL:RXA 500;CMD:PCL,PJL;");
        if (lp) fs::create_directories(intf / "usbmisc" / lp);
        if (lp) rxtest::WriteFile((dev / lp).string(), "");  // the printer's device file
    };
    device("1-1", "1a2b", "0042", "S100", "07", "lp0");
    device("1-2", "046d", "c52b", "K1", "03", nullptr);  // a keyboard
    fs::create_directories(dev);
    rxtest::WriteFile(root_.path() + "/system.ini",
                      "[USB]\r\nSysfsRoot=" + sys.string() + "\r\nDevRoot=" + dev.string() + "\r\n");
    auto usbPrinters = [] {
        std::vector<rx::UsbDevice> out;
        for (auto& d : rx::UsbDevices())
            if (!d.port.empty()) out.push_back(d);
        return out;
    };

    ASSERT_EQ(LTRescanHW(), 1);
    auto printers = usbPrinters();
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0].port, "USB001");
    EXPECT_EQ(printers[0].vendorId, 0x1a2b);
    EXPECT_EQ(printers[0].serial, "S100");
    EXPECT_EQ(printers[0].deviceId, "MFG:Varsel;MDL:RXA 500;CMD:PCL,PJL;");
    EXPECT_EQ(printers[0].deviceFile, (dev / "lp0").string());
    EXPECT_TRUE(HasPortNamed("USB001"));
    DEVINST node = 0;
    EXPECT_EQ(CM_Locate_DevNodeA(&node, "USB\\USB001", 0), static_cast<CONFIGRET>(CR_SUCCESS));
    EXPECT_EQ(CM_Locate_DevNodeA(&node, "USB\\USB009", 0), static_cast<CONFIGRET>(CR_NO_SUCH_DEVNODE));

    // A second printer gets the next name; the first keeps its own.
    device("2-1", "1a2b", "0042", "S200", "07", "lp1");
    ASSERT_EQ(LTRescanHW(), 1);
    printers = usbPrinters();
    ASSERT_EQ(printers.size(), 2u);
    EXPECT_EQ(printers[0].port, "USB001");
    EXPECT_EQ(printers[1].port, "USB002");

    // A job for a printer on the USB port lands in that device's file.
    ASSERT_TRUE(AddDriver(kDriverName, "Windows NT x86", 3));
    ASSERT_TRUE(AddPrinter("Usb", "USB002"));
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Usb"), &h, nullptr));
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"usb"), nullptr, nullptr};
    ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
    DWORD written = 0;
    ASSERT_TRUE(WritePrinter(h, const_cast<char*>("\x1b" "E page"), 7, &written));
    ASSERT_TRUE(EndDocPrinter(h)) << GetLastError();
    ClosePrinter(h);
    EXPECT_EQ(rxtest::ReadFile((dev / "lp1").string()), "\x1b" "E page");
}

TEST_F(LtQuery, PeerToPeerPackagePureParts) {
    EXPECT_EQ(LTsplitFileList(" ZTP-P2P.DLL ,, sub\\extra.dll,"), (std::vector<std::string>{"ZTP-P2P.DLL", "sub\\extra.dll"}));
    struct Case {
        LANGID id;
        const char* name;
    };
    const Case languages[] = {{0x0407, "GERMAN"},     {0x0C04, "CHINESE_PRC"}, {0x0816, "PORTUGUESE"},
                              {0x0425, "ENGLISH"},    {0x0404, "CHINESE_TAIWAN"}, {0, "ENGLISH"}};
    for (const Case& c : languages) EXPECT_STREQ(LTlanguageName(c.id), c.name) << std::hex << c.id;
    EXPECT_EQ(LTsetupArguments("-s -t %TEMPDIR%\\setup.ini -l %LANGNAME%", "C:\\TEMP", LTlanguageName(0x407)),
              "-s -t C:\\TEMP\\setup.ini -l GERMAN");

    // Files are copied only where absent, and made writable.
    rxtest::WriteFile(root_.path() + "/drive_d/p2p/ZTP-P2P.DLL", "new");
    rxtest::WriteFile(root_.path() + "/drive_d/p2p/sub/extra.dll", "extra");
    const std::string sys = root_.path() + "/windows/system32";
    rxtest::WriteFile(sys + "/ZTP-P2P.DLL", "old");
    ASSERT_TRUE(SetFileAttributesA("C:\\WINDOWS\\system32\\ZTP-P2P.DLL", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(CopyFileNoOverwrite("C:\\WINDOWS\\system32", "D:\\p2p", "ZTP-P2P.DLL"), 1);
    EXPECT_EQ(rxtest::ReadFile(sys + "/ZTP-P2P.DLL"), "old");
    EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS\\system32\\ZTP-P2P.DLL") & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(CopyFileNoOverwrite("C:\\WINDOWS\\system32", "D:\\p2p", "sub\\extra.dll"), 1);
    EXPECT_EQ(rxtest::ReadFile(sys + "/extra.dll"), "extra");
    EXPECT_EQ(CopyFileNoOverwrite("C:\\WINDOWS\\system32", "D:\\p2p", "missing.dll"), 0);
    // An update replaces the file through a temporary copy.
    fs::create_directories(root_.path() + "/temp");
    EXPECT_EQ(UpdateP2PFile("C:\\WINDOWS\\system32", "D:\\p2p", "ZTP-P2P.DLL", "C:\\WINDOWS\\Temp"), 1);
    EXPECT_EQ(rxtest::ReadFile(sys + "/ZTP-P2P.DLL"), "new");

    // Windows 2000 and later: every function of the package answers 0 at once.
    EXPECT_EQ(installRiloP2PMonitor("D:\\p2p", 0), 0);
    EXPECT_EQ(deleteRiloP2PMonitor(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(installOSTRELP2PMonitor("D:\\setup.exe", "-s", "C:\\TEMP", 0x407, nullptr), 0);
    EXPECT_EQ(LTfindMonitor("VARSEL TORDANE Peer to Peer Port"), 0);
}

TEST_F(LtQuery, OstrelMonitorSetupRunsOnNt4) {
    rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=nt4\r\nTimeScale=1000\r\n");
    LTforgetOSCode();
    // The setup program writes its arguments beside itself and ends.
    const std::string setup = root_.path() + "/drive_d/OSTREL setup/setup.exe";
    rxtest::WriteFile(setup, "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/args.txt\"\nexit 3\n");
    fs::permissions(setup, fs::perms::owner_all);
    fs::create_directories(root_.path() + "/temp");
    EXPECT_EQ(installOSTRELP2PMonitor("D:\\OSTREL setup\\setup.exe", "-s -f %TEMPDIR%\\ost.ini -l %LANGNAME%",
                                      "C:\\TEMP", 0x407, nullptr),
              1);
    EXPECT_EQ(rxtest::ReadFile(root_.path() + "/drive_d/OSTREL setup/args.txt"), "-s -f C:\\TEMP\\ost.ini -l GERMAN\n");
    // A setup program that is not there is a failure to start.
    EXPECT_EQ(installOSTRELP2PMonitor("D:\\none.exe", nullptr, nullptr, 0x407, nullptr), 0);
}

TEST_F(LtQuery, SharedPrintersOfAPrintServer) {
    // The print server is another state root, named in this root's settings.
    const std::string server = root_.path() + "/server";
    const std::string keep = root_.path();
    ::setenv("RX_ROOT", server.c_str(), 1);
    rx::ResetStateRoot();
    ASSERT_TRUE(AddDriver(kDriverName, "Windows NT x86", 3));
    ASSERT_TRUE(AddPrinter("Queue", (server + "/queue.prn").c_str(), "queue"));
    ASSERT_TRUE(AddPrinter("Private", (server + "/private.prn").c_str()));
    ::setenv("RX_ROOT", keep.c_str(), 1);
    rx::ResetStateRoot();
    rxtest::WriteFile(root_.path() + "/spooler.ini", "[Servers]\r\nsrv=" + server + "\r\n");

    PRINTER_INFO_2A* rec = nullptr;
    ASSERT_EQ(LTgetSharedPrinterInfoA("\\\\srv\\queue", &rec), 1);
    ASSERT_NE(rec, nullptr);
    EXPECT_STREQ(rec->pPrinterName, "Queue");
    EXPECT_STREQ(rec->pShareName, "queue");
    EXPECT_NE(rec->Attributes & PRINTER_ATTRIBUTE_SHARED, 0u);
    LTreleaseSharedPrinterInfo(rec);
    // Opened (names ignore case) but not listed under that exact share name.
    ASSERT_EQ(LTgetSharedPrinterInfoA("\\\\srv\\QUEUE", &rec), 1);
    EXPECT_EQ(rec, nullptr);
    EXPECT_EQ(LTgetSharedPrinterInfoA("\\\\srv\\private", &rec), 0);
    EXPECT_EQ(LTgetSharedPrinterInfoA("\\\\elsewhere\\queue", &rec), 0);
}

namespace {

HWND OwnerWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"RxPortOwner";
    RegisterClassW(&wc);
    return CreateWindowExW(0, u"RxPortOwner", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

// On NT 4.0 an LPR port and a local port are made in the monitor's own
// dialog, which the library's thread finds among the spooler's windows and
// fills in: the LPR port "<address>:<queue>" (the queue "print" unless
// given), whose server the monitor keeps for the port's address; a name the
// monitor refuses leaves no port, and the dialog goes to the person, who
// cancels. addPort shows the dialog to the person.
TEST_F(LtQuery, Nt4PortsAreMadeInTheMonitorsDialogs) {
    rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=nt4\r\nTcpIpPrinting=1\r\n");
    LTforgetOSCode();
    ASSERT_TRUE(LTisNT4(LTgetOSCode()));
    HWND owner = OwnerWindow();
    ASSERT_NE(owner, nullptr);

    EXPECT_STREQ(LTaddPort_P2PNT4(owner, "10.1.2.3", 1, nullptr), "10.1.2.3:print");
    EXPECT_STREQ(LTaddPort_P2PNT4(owner, "printer.example", 1, "lp"), "printer.example:lp");
    EXPECT_STREQ(LTaddPort_LocalNT4(owner, "LPT7:", 1), "LPT7:");
    std::map<std::string, std::string> monitorOf;
    DWORD count = 0;
    PORT_INFO_2A* ports = LTenumPorts(&count, 2);
    ASSERT_NE(ports, nullptr);
    for (DWORD i = 0; i < count; ++i) monitorOf[ports[i].pPortName] = ports[i].pMonitorName;
    std::free(ports);
    EXPECT_EQ(monitorOf["10.1.2.3:print"], "LPR Port");
    EXPECT_EQ(monitorOf["printer.example:lp"], "LPR Port");
    EXPECT_EQ(monitorOf["LPT7:"], "Local Port");
    char address[261] = "";
    ASSERT_EQ(LTconnectedAddrA("10.1.2.3:print", address, nullptr), 1);
    EXPECT_STREQ(address, "10.1.2.3");
    // Again: the port is there, no dialog.
    EXPECT_STREQ(LTaddPort_P2PNT4(owner, "10.1.2.3", 1, nullptr), "10.1.2.3:print");

    // The person gets the dialogs that are still open after a moment: each
    // fits its window (RX_UI_PNG_DIR keeps their pictures); the LPR dialog
    // refused a server name with a blank, and the person cancels it; the
    // local port dialog of addPort takes a name typed in.
    std::vector<std::string> seen;
    rx::ui::ScopedResponder person([&](const rx::ui::Request& q) {
        if (q.kind != rx::ui::RequestKind::Dialog) return rx::ui::DefaultResponse(q);
        const bool lpr = GetDlgItem(q.window, 101) != nullptr;
        seen.push_back(lpr ? "lpr" : "local");
        EXPECT_TRUE(rx::ui::CheckWindowFit(q.window).empty())
            << rx::ui::DescribeFitProblems(rx::ui::CheckWindowFit(q.window));
        if (const char* dir = std::getenv("RX_UI_PNG_DIR"))
            rx::ui::RenderWindowToPng(q.window, std::string(dir) + (lpr ? "/lprport.png" : "/localport.png"));
        rx::ui::Response r;
        if (lpr) return r;  // cancelled
        SetDlgItemTextW(q.window, 202, u"COM7:");
        SendMessageW(q.window, WM_COMMAND, IDOK, 0);
        r.answer = 1;
        return r;
    });
    EXPECT_EQ(LTaddPort_P2PNT4(owner, "bad host", 1, nullptr), nullptr);
    EXPECT_NE(LTgetFailureDetail().find("made no port"), std::string::npos) << LTgetFailureDetail();
    EXPECT_FALSE(HasPortNamed("bad host:print"));
    LTsetOwnerWindow(owner);
    char made[64] = "";
    ASSERT_EQ(addPort("Local Port", made), 1);
    EXPECT_STREQ(made, "COM7:");
    EXPECT_EQ(seen, (std::vector<std::string>{"lpr", "local"}));
    DestroyWindow(owner);
}

// The narrow texts of the library: the ANSI code page both ways (1252 with
// no locale.ini), a text buffer ending at its first null, and a name the
// code page cannot hold refused with the character named.
TEST(AnsiText, CodePage1252BothWaysAndTheTextsItCannotHold) {
    rxtest::TempRoot root;
    ASSERT_EQ(GetACP(), 1252u);
    struct Case {
        std::u16string wide;
        std::string ansi;  // empty with why: refused
        const char* why;
    } cases[] = {
        {u"Lab RXA", "Lab RXA", nullptr},
        {u"B\u00fcro \u00bd \u20ac", "B\xfcro \xbd \x80", nullptr},
        {std::u16string(u"Treiber\0Rest", 12), "Treiber", nullptr},
        {u"Lab \u2603", "",
         "\"Lab \u2603\" holds the character \"\u2603\" (U+2603), which the ANSI code page 1252 cannot hold"},
        {u"\u00c4 \U0001F5A8", "",
         "\"\u00c4 \U0001F5A8\" holds the character \"\U0001F5A8\" (U+1F5A8), which the ANSI code page 1252 cannot "
         "hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rx::ToUtf8(c.wide));
        std::string out, why;
        EXPECT_EQ(LTansiTextChecked(c.wide, out, &why), c.why == nullptr);
        if (c.why) {
            EXPECT_EQ(why, c.why);
            EXPECT_NE(LTansiText(c.wide).find('?'), std::string::npos);  // shown only
            continue;
        }
        EXPECT_EQ(out, c.ansi);
        EXPECT_EQ(LTansiText(c.wide), c.ansi);
        EXPECT_EQ(LTwideText(c.ansi.c_str()), c.wide.substr(0, c.wide.find(u'\0')));
    }
    // Another code page when the caller names it.
    EXPECT_EQ(LTansiText(u"\u00fc", 65001), "\xc3\xbc");
    EXPECT_EQ(LTwideText("\xc3\xbc", 65001), u"\u00fc");
    EXPECT_EQ(LTwideText(nullptr), u"");
}
