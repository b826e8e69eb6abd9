// The install worker's tool runner and its calls into the driver-interface
// libraries that Driver.ini names.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "drvini.h"
#include "drvinstall.h"
#include "drvmang.h"
#include "drvnet.h"
#include "ltlib.h"
#include "rx/paths.h"
#include "rx/uiactions.h"
#include "rx/winspool.h"
#include "rx/winuser.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "testmessages.h"
#include "settings/devmode.h"
#include "snmpagent.h"
#include "snmpd_printer.h"
#include "need.h"

namespace fs = std::filesystem;

TEST(SilenExec, ExitCodeFolderAndNoShell) {
    rxtest::TempRoot root;
    fs::create_directories(root.path() + "/drive_d/tools");
    EXPECT_EQ(silenExec("/bin/sh -c \"exit 7\"", nullptr), 7);
    // The argument reaches the program as it stands: the ";" starts no second command.
    EXPECT_EQ(silenExec("/usr/bin/touch \"a; touch pwned\"", "D:\\tools"), 0);
    EXPECT_TRUE(fs::exists(root.path() + "/drive_d/tools/a; touch pwned"));
    EXPECT_FALSE(fs::exists(root.path() + "/drive_d/tools/pwned"));
    // A program or folder that is not there, and no command at all.
    EXPECT_EQ(silenExec("D:\\nothing.exe /x", nullptr), -1);
    EXPECT_EQ(silenExec("/bin/true", "D:\\none"), -1);
    EXPECT_EQ(silenExec("", nullptr), -1);
    EXPECT_EQ(silenExec(nullptr, nullptr), -1);
}

TEST(CallUpdateRequest, EveryDriverComponentWithALibraryOfThePackage) {
    rxtest::TempRoot root;
    const std::string log = root.path() + "/if.log";
    setenv("RX_IFLOG", log.c_str(), 1);
    // The package D:\\pkg holds the library; a copy beside the package and
    // the built one elsewhere must never be loaded.
    fs::create_directories(root.path() + "/drive_d/pkg/IF");
    fs::copy_file(UPDATEREQUEST_PROBE_PATH, root.path() + "/drive_d/pkg/IF/PROBE.DLL");
    fs::copy_file(UPDATEREQUEST_PROBE_PATH, root.path() + "/drive_d/PROBE.DLL");
    DRVINI_DATA ini;
    ini.iniPath = u"D:\\pkg\\Driver.ini";
    auto inf = [](const std::string& lib, BYTE selected) {
        auto c = std::make_unique<DRVINI_COMP_INF>();
        c->valid = 1;
        c->selected = selected;
        c->driverIFPath = rx::FromUtf8(lib);
        return c;
    };
    ini.components[0] = inf("IF\\PROBE.DLL", 0);         // not chosen: called all the same
    ini.components[1] = inf("RXDRVIF.DLL", 1);            // missing library: skipped
    ini.components[2] = inf("", 1);                       // no library
    ini.components[3] = std::make_unique<DRVINI_COMP_TOOL>();  // a tool
    ini.components[4] = inf("..\\PROBE.DLL", 1);          // outside the package
    ini.components[5] = inf(UPDATEREQUEST_PROBE_PATH, 1);  // a full path elsewhere
    ini.components[6] = inf("D:\\PROBE.DLL", 1);
    ini.components[7] = inf("\\PROBE.DLL", 1);
    ini.componentCount = 8;

    const struct Case {
        const char16_t* ipv4;
        bool twoInOne, twoSided;
        std::string lines;
    } cases[] = {
        {u"192.0.2.7", false, false, "device P 192.0.2.7\nprint P 1 1\n"},
        {nullptr, true, false, "print P 2 1\n"},
        {nullptr, false, true, "print P 1 2\n"},
        {u"10.1.2.3", true, true, "device P 10.1.2.3\nprint P 2 2\n"},
    };
    for (const Case& c : cases) {
        fs::remove(log);
        EXPECT_EQ(CallUpdateRequest(&ini, u"P", c.ipv4, c.twoInOne, c.twoSided), 1);
        EXPECT_EQ(rxtest::ReadFile(log), c.lines);
    }
    EXPECT_EQ(CallUpdateRequest(nullptr, u"P", nullptr, false, false), 1);
    // A configuration without a folder loads nothing.
    ini.iniPath.clear();
    fs::remove(log);
    EXPECT_EQ(CallUpdateRequest(&ini, u"P", u"192.0.2.7", false, false), 1);
    EXPECT_FALSE(fs::exists(log));
    unsetenv("RX_IFLOG");
}

namespace {

using drvtest::g_mu;
using drvtest::Progress;
using drvtest::Texts;
auto& g_progress = drvtest::g_messages;

class InstallWorker : public ::testing::Test {
protected:
    void SetUp() override {
        rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=xp\r\n");
        fs::create_directories(root_.path() + "/drive_d/media");
        fs::copy(RX_MEDIA_ROOT, root_.path() + "/drive_d/media", fs::copy_options::recursive);
        SetDrvIniSettings(DrvIniSettings{1, false, 0, {}});
        LTforgetOSCode();
        LTinitLibrary();
        WNDCLASSW wc{};
        wc.lpfnWndProc = Progress;
        wc.lpszClassName = u"RxInstallProgress";
        RegisterClassW(&wc);
        window_ = CreateWindowExW(0, u"RxInstallProgress", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                  nullptr);
        std::lock_guard lock(g_mu);
        g_progress.clear();
    }
    void TearDown() override {
        DestroyWindow(window_);
        SetDrvIniSettings(DrvIniSettings{});
        LTforgetOSCode();
    }
    // A typed network printer at 127.0.0.1.
    static void Choose(DrvMang& m, int kind, DWORD duplexCap) {
        PRINTERENTRY e;
        e.kind = kind;
        e.address = DupStrW(u"127.0.0.1");
        e.ipv4 = htonl(INADDR_LOOPBACK);
        e.baseName = DupStrW(u"Lab RXA");
        e.shortName = DupStrW(u"Lab");
        e.duplexCap = duplexCap;
        ASSERT_EQ(m.SetPrinterEntry(&e), 1);
    }
    std::vector<std::pair<UINT, int>> Seen() {
        std::lock_guard lock(g_mu);
        return g_progress;
    }
    rxtest::TempRoot root_;
    HWND window_ = nullptr;
};

}  // namespace

// The media's driver and a printer on a Standard TCP/IP port, with the 2in1
// economy printer only: the device prints one-sided only. The same device
// installed again keeps its port and its printers: no "IP_..._(1)" port and
// no "(1)" printer beside them.
TEST_F(InstallWorker, MediaDriverAndPrintersOnAStandardTcpIpPort) {
    std::unique_ptr<DrvMang> run;
    for (int n = 0; n < 2; ++n) {
        {
            std::lock_guard lock(g_mu);
            g_progress.clear();
        }
        run = std::make_unique<DrvMang>();
        ASSERT_EQ(run->LoadDriverIni(u"D:\\media\\Drivers", 0x0409), 1);
        Choose(*run, PRTKIND_TYPED, 1);
        run->Options().economy = 1;
        run->Options().economy2in1 = 1;
        run->Options().economyDuplex = 1;
        run->Options().economyDuplex2in1 = 1;
        run->SetInstallPause(0);
        ASSERT_EQ(run->StartInstall(window_), 1);
        run->WaitForWorkers();
        ASSERT_EQ(Seen().back(), std::make_pair(run->Messages().installingF, 0)) << "run " << n;
    }
    DrvMang& m = *run;

    const DrvMangMessages& msg = m.Messages();
    auto seen = Seen();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), std::make_pair(msg.installingF, 0));
    // No monitor step message on XP; the printer step counts two printers.
    std::vector<int> printerStep;
    for (const auto& [id, value] : seen) {
        EXPECT_NE(id, msg.installing1);
        EXPECT_NE(value, -1);
        if (id == msg.installing3) printerStep.push_back(value);
    }
    EXPECT_EQ(printerStep, (std::vector<int>{0, 50, 100}));

    char *names = nullptr, *ports = nullptr, *locations = nullptr;
    ASSERT_EQ(LTgetPrintersOfDriver("RXA PCL Driver", &names, &ports, &locations), 2);
    auto n = Texts(names), p = Texts(ports);
    Texts(locations);
    EXPECT_EQ(n, (std::vector<std::string>{"Lab RXA", "Lab (2in1)"}));
    // Both printers of the device use its one Standard TCP/IP port.
    EXPECT_EQ(p, (std::vector<std::string>{"IP_127.0.0.1", "IP_127.0.0.1"}));
    LTPORTNAMEW* portList = nullptr;
    const int np = LTgetPortNamesW(&portList);
    int tcpPorts = 0;
    for (int i = 0; i < np; ++i) tcpPorts += rx::ToUtf8(portList[i].portName).rfind("IP_", 0) == 0;
    if (portList) LTreleasePortNamesW(portList);
    EXPECT_EQ(tcpPorts, 1);
    const PRINTERENTRY* e = m.GetPrinterList().GetAt(0);
    ASSERT_EQ(e->driverCount, 1u);
    EXPECT_EQ(rx::ToUtf8(e->printerName[0]), "Lab RXA");
    EXPECT_EQ(rx::ToUtf8(e->economyName[0][0]), "Lab (2in1)");
    EXPECT_EQ(e->added[0][0], 1);
    EXPECT_EQ(e->added[0][1], 1);
    EXPECT_EQ(e->added[0][2], 0);
}

// An entry of an unknown kind fails the driver step at once.
TEST_F(InstallWorker, UnknownKindFailsTheDriverStep) {
    DrvMang m;
    ASSERT_EQ(m.LoadDriverIni(u"D:\\media\\Drivers", 0x0409), 1);
    Choose(m, 5, 2);
    m.SetInstallPause(0);
    ASSERT_EQ(m.StartInstall(window_), 1);
    m.WaitForWorkers();
    const DrvMangMessages& msg = m.Messages();
    EXPECT_EQ(Seen(), (std::vector<std::pair<UINT, int>>{
                          {msg.installing2, 0}, {msg.installing2, -1}, {msg.installingF, 2}}));
}

// ---- port monitors of the old systems -------------------------------------------

namespace {

bool Exists(const char* windowsPath) { return GetFileAttributesA(windowsPath) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

// Windows 98: the maker's peer-to-peer monitor is copied and registered for
// a network printer; a second run finds it there. A USB printer needs none.
TEST_F(InstallWorker, PeerToPeerMonitorOnWindows98) {
    rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=98\r\n");
    LTforgetOSCode();
    rxtest::WriteFile(root_.path() + "/drive_d/p2p/ZTP-P2P.DLL", "monitor");
    rxtest::WriteFile(root_.path() + "/drive_d/p2p/ZTP-P2P.INI", "[Ports]\r\n");
    DrvMang m;
    DrvMang::MonitorSetup s;
    s.p2pDir = "D:\\p2p";
    s.p2pWorkDir = "C:\\WINDOWS\\Temp";
    m.SetMonitorSetup(s);
    char system[MAX_PATH] = {}, windows[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    GetWindowsDirectoryA(windows, MAX_PATH);
    const std::string dll = std::string(system) + "\\ZTP-P2P.DLL", ini = std::string(windows) + "\\ZTP-P2P.INI";
    fs::create_directories(rx::MapPath(std::string_view(system)));

    Choose(m, PRTKIND_USB, 2);
    EXPECT_EQ(installMonitor(&m, m.GetPrinterList()), 1);
    EXPECT_FALSE(Exists(dll.c_str()));

    m.SetPrinterEntry(nullptr);
    Choose(m, PRTKIND_TYPED, 2);
    ASSERT_EQ(installMonitor(&m, m.GetPrinterList()), 1);
    EXPECT_TRUE(Exists(dll.c_str()));
    EXPECT_TRUE(Exists(ini.c_str()));
    EXPECT_EQ(LTfindMonitor("VARSEL TORDANE Peer to Peer Port"), 1);
    EXPECT_EQ(m.HasP2PMonitor(), 0);
    EXPECT_EQ(installMonitor(&m, m.GetPrinterList()), 1);
    EXPECT_EQ(m.HasP2PMonitor(), 1);

    // A package that is not there fails the monitor step: nothing follows.
    DrvMang broken;
    s.p2pDir = "D:\\none";
    s.monitorName = "Another Peer to Peer Port";
    broken.SetMonitorSetup(s);
    ASSERT_EQ(broken.LoadDriverIni(u"D:\\media\\Drivers", 0x0409), 1);
    Choose(broken, PRTKIND_TYPED, 2);
    broken.SetInstallPause(0);
    ASSERT_EQ(broken.StartInstall(window_), 1);
    broken.WaitForWorkers();
    const DrvMangMessages& msg = broken.Messages();
    EXPECT_EQ(Seen(), (std::vector<std::pair<UINT, int>>{{msg.installing1, -1}, {msg.installingF, 2}}));
}

// NT 4.0: the "OSTREL Port+" setup runs with the language text of the
// chosen driver code: that very language, else the last of its primary
// language, else the library's own name. A monitor already there is kept.
TEST_F(InstallWorker, OstrelMonitorOnNt4SpeaksTheDriversLanguage) {
    rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=nt4\r\nTimeScale=1000\r\n");
    LTforgetOSCode();
    const std::string setup = root_.path() + "/drive_d/p2p/setup.exe";
    rxtest::WriteFile(setup, "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/args.txt\"\n");
    fs::permissions(setup, fs::perms::owner_all);
    fs::create_directories(root_.path() + "/temp");
    struct Case {
        WORD uiLanguage;
        std::vector<std::pair<WORD, std::string>> langs;
        std::string args;
    } cases[] = {
        {0x0411, {{0x0409, "ENGLISH_US"}, {0x0411, "JAPANESE_JP"}}, "-l JAPANESE_JP\n"},
        {0x0409, {{0x0809, "ENGLISH_UK"}, {0x0411, "JAPANESE_JP"}, {0x0C09, "ENGLISH_AU"}}, "-l ENGLISH_AU\n"},
        {0x0409, {{0x0411, "JAPANESE_JP"}}, "-l ENGLISH\n"},
    };
    for (const Case& c : cases) {
        fs::remove(root_.path() + "/drive_d/p2p/args.txt");
        DrvMang m;
        ASSERT_EQ(m.LoadDriverIni(u"D:\\media\\Drivers", c.uiLanguage), 1);
        DrvMang::MonitorSetup s;
        s.ostrelSetup = "D:\\p2p\\setup.exe";
        s.ostrelSetupArgs = "-l %LANGNAME%";
        s.tempDir = "C:\\TEMP";
        s.ostrelLangs = c.langs;
        m.SetMonitorSetup(s);
        m.SetMonitorKind(1);
        Choose(m, PRTKIND_SNMP, 2);
        EXPECT_EQ(installMonitor(&m, m.GetPrinterList()), 1);
        EXPECT_EQ(rxtest::ReadFile(root_.path() + "/drive_d/p2p/args.txt"), c.args) << std::hex << c.uiLanguage;
    }
    // With the monitor there, the setup does not run.
    fs::remove(root_.path() + "/drive_d/p2p/args.txt");
    MONITOR_INFO_2A info{const_cast<char*>("OSTREL Port+"), const_cast<char*>("Windows NT x86"),
                         const_cast<char*>("OSTREL.DLL")};
    ASSERT_TRUE(AddMonitorA(nullptr, 2, reinterpret_cast<LPBYTE>(&info)));
    DrvMang m;
    m.SetMonitorKind(1);
    Choose(m, PRTKIND_SNMP, 2);
    EXPECT_EQ(installMonitor(&m, m.GetPrinterList()), 1);
    EXPECT_FALSE(fs::exists(root_.path() + "/drive_d/p2p/args.txt"));
}

// The sharing dialog's drivers for another system: the chosen printers'
// component driver for XP x64, with the progress sent to its window.
TEST_F(InstallWorker, ShareDriversForAnotherSystem) {
    DrvMang m;
    ASSERT_EQ(m.LoadDriverIni(u"D:\\media\\Drivers", 0x0409), 1);
    Choose(m, PRTKIND_TYPED, 2);
    EXPECT_EQ(DrvMang::installShareDrivers(window_, &m, 0x1234, 0), 0);   // no such system
    EXPECT_EQ(DrvMang::installShareDrivers(window_, &m, 0x801100, 7), 0);  // no such component
    EXPECT_EQ(DrvMang::installShareDrivers(window_, nullptr, 0x801100, 0), 0);
    EXPECT_EQ(LTfindPrinterDriverByEnv("RXA PCL Driver", static_cast<OSCODE>(0x801100)), 0);

    ASSERT_EQ(DrvMang::installShareDrivers(window_, &m, 0x801100, 0), 1);
    EXPECT_EQ(LTfindPrinterDriverByEnv("RXA PCL Driver", static_cast<OSCODE>(0x801100)), 1);
    auto seen = Seen();
    ASSERT_FALSE(seen.empty());
    for (const auto& [id, value] : seen) EXPECT_EQ(id, m.Messages().installing2);
    EXPECT_EQ(seen.back().second, 95);

    // An entry of an unknown kind, and a package without its INF.
    DrvMang unknown;
    ASSERT_EQ(unknown.LoadDriverIni(u"D:\\media\\Drivers", 0x0409), 1);
    Choose(unknown, 5, 2);
    EXPECT_EQ(DrvMang::installShareDrivers(window_, &unknown, 0x4100, 0), 0);
    fs::remove(root_.path() + "/drive_d/media/Drivers/RXPCL/RXPCL.INF");
    EXPECT_EQ(DrvMang::installShareDrivers(window_, &m, 0x4100, 0), 0);
}

// The drivers for another system come from that system's components of
// Driver.ini: XP x64 has a package of its own here, whose driver has another
// name, and the running system's package is not installed for it.
TEST_F(InstallWorker, ShareDriversComeFromTheTargetSystemsComponent) {
    const std::string drivers = root_.path() + "/drive_d/media/Drivers";
    fs::copy(drivers + "/RXPCL", drivers + "/RXPCL64", fs::copy_options::recursive);
    std::string inf = rxtest::ReadFile(drivers + "/RXPCL64/RXPCL.INF");
    for (size_t at; (at = inf.find("\"RXA PCL Driver\"")) != std::string::npos;)
        inf.replace(at, 16, "\"RXA x64 PCL Driver\"");
    rxtest::WriteFile(drivers + "/RXPCL64/RXPCL.INF", inf);
    rxtest::WriteFile(drivers + "/Driver.ini", rxtest::ReadFile(drivers + "/Driver.ini") +
                                                   "\r\n[Comp.1.XP64]\r\nDriverName=RXA x64 PCL Driver\r\n"
                                                   "InfPath=RXPCL64\r\n");
    DrvMang m;
    ASSERT_EQ(m.LoadDriverIni(u"D:\\media\\Drivers", 0x0409), 1);
    Choose(m, PRTKIND_TYPED, 2);
    ASSERT_EQ(DrvMang::installShareDrivers(window_, &m, 0x801100, 0), 1);
    EXPECT_EQ(LTfindPrinterDriverByEnv("RXA x64 PCL Driver", static_cast<OSCODE>(0x801100)), 1);
    EXPECT_EQ(LTfindPrinterDriverByEnv("RXA PCL Driver", static_cast<OSCODE>(0x801100)), 0);
    // The system's own component stays the running system's.
    EXPECT_EQ(LTfindPrinterDriverByEnv("RXA x64 PCL Driver", static_cast<OSCODE>(0x1100)), 0);
}

// ---- the new-hardware wizard watcher --------------------------------------------

namespace {

std::atomic<int> g_wizardCancels{0};

LRESULT CALLBACK WizardProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COMMAND && LOWORD(wp) == IDCANCEL) ++g_wizardCancels;
    return DefWindowProcW(h, msg, wp, lp);
}

HWND TopWindow(const char16_t* cls) {
    return CreateWindowExW(0, cls, u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

// The wizards of the message server's process with a Cancel button are
// hidden while the watcher runs, and cancelled when the manager goes.
TEST(WizardWatcher, HidesTheWizardsAndCancelsThemAtTheEnd) {
    rxtest::TempRoot root;
    for (const char16_t* cls : {u"Windows 32-bit VxD Message Server", u"RxWizardProbe"}) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = WizardProc;
        wc.lpszClassName = cls;
        RegisterClassW(&wc);
    }
    HWND server = TopWindow(u"Windows 32-bit VxD Message Server");
    HWND wizard = TopWindow(u"RxWizardProbe"), plain = TopWindow(u"RxWizardProbe");
    CreateWindowExW(0, u"BUTTON", u"Cancel", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, wizard,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(IDCANCEL)), nullptr, nullptr);
    g_wizardCancels = 0;
    {
        DrvMang m;
        ASSERT_EQ(m.StartWizardWatcher(), 1);
        ASSERT_EQ(m.StartWizardWatcher(), 1);  // one watcher
        // The watcher hides the wizard from its own thread: this thread,
        // which owns the window, handles what it sends.
        for (int i = 0; i < 500 && m.GetHiddenWizards().empty(); ++i) rx::ui::WaitForSentMessages(10);
        EXPECT_EQ(m.GetHiddenWizards(), std::vector<HWND>{wizard});
        EXPECT_FALSE(IsWindowVisible(wizard));
        EXPECT_TRUE(IsWindowVisible(plain));
        EXPECT_TRUE(IsWindowVisible(server));
        EXPECT_EQ(g_wizardCancels.load(), 0);
    }
    EXPECT_EQ(g_wizardCancels.load(), 1);
    for (HWND w : {server, wizard, plain}) DestroyWindow(w);
}

// ---- the driver-interface library of the media ----------------------------------

namespace {

// The stored default "HOLVE NT" of a printer.
std::vector<BYTE> StoredDefault(const char16_t* printer) {
    HANDLE h = nullptr;
    std::vector<BYTE> out;
    if (!OpenPrinterW(const_cast<LPWSTR>(printer), &h, nullptr)) return out;
    DWORD type = 0, cb = 0;
    GetPrinterDataW(h, const_cast<LPWSTR>(u"HOLVE NT"), &type, nullptr, 0, &cb);
    out.resize(cb);
    if (cb && GetPrinterDataW(h, const_cast<LPWSTR>(u"HOLVE NT"), &type, out.data(), cb, &cb) != ERROR_SUCCESS)
        out.clear();
    ClosePrinter(h);
    return out;
}

// The default DEVMODE of a printer (level 8), which documents start from.
std::vector<BYTE> DefaultDevmode(const char16_t* printer) {
    HANDLE h = nullptr;
    std::vector<BYTE> out;
    if (!OpenPrinterW(const_cast<LPWSTR>(printer), &h, nullptr)) return out;
    DWORD need = 0;
    GetPrinterW(h, 8, nullptr, 0, &need);
    std::vector<BYTE> record(need ? need : 1);
    if (need && GetPrinterW(h, 8, record.data(), need, &need)) {
        const DEVMODEW* dm = reinterpret_cast<const PRINTER_INFO_8W*>(record.data())->pDevMode;
        if (dm) out.assign(reinterpret_cast<const BYTE*>(dm), reinterpret_cast<const BYTE*>(dm) + dm->dmSize + dm->dmDriverExtra);
    }
    ClosePrinter(h);
    return out;
}

}  // namespace

// A device found by the search (duplex capability 0) with all three economy
// printers: each gets its 2-up and two-sided settings through RXDRVIF.DLL,
// in its default DEVMODE; the basic printer keeps the driver's.
TEST_F(InstallWorker, EconomyPrintersGetTheirSettingsThroughTheInterfaceLibrary) {
    // The media's Driver.ini names RXPCL\\RXDRVIF.DLL. The labels come from
    // Lang.ini; one it lacks keeps its own name.
    rxtest::WriteFile(root_.path() + "/drive_d/lang.ini", "[UI.ALL]\r\nPresetDuplex=Duplex\r\nPreste2up=2-up\r\n");
    DrvMang m;
    m.SetLangIniPath(u"D:\\lang.ini");
    ASSERT_EQ(m.LoadDriverIni(u"D:\\media\\Drivers", 0x0409), 1);
    Choose(m, PRTKIND_SNMP, 0);
    m.Options().economy = 1;
    m.Options().economy2in1 = 1;
    m.Options().economyDuplex = 1;
    m.Options().economyDuplex2in1 = 1;
    m.SetInstallPause(0);
    ASSERT_EQ(m.StartInstall(window_), 1);
    m.WaitForWorkers();
    ASSERT_EQ(Seen().back(), std::make_pair(m.Messages().installingF, 0));

    struct Case {
        const char16_t* printer;
        bool twoUp, twoSided;
    } cases[] = {
        {u"Lab RXA", false, false},
        {u"Lab (2-up)", true, false},
        {u"Lab (Duplex)", false, true},
        {u"Lab (DoubleSided2in1)", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rx::ToUtf8(c.printer));
        std::vector<BYTE> stored = DefaultDevmode(c.printer);
        ASSERT_EQ(stored.size(), static_cast<size_t>(DRVDEVMODE_SIZE));
        const auto* pdm = reinterpret_cast<const DRVDEVMODE*>(stored.data());
        EXPECT_EQ(pdm->priv.env.Nup_Check, c.twoUp ? 1 : 0);
        if (c.twoUp) {
            EXPECT_EQ(pdm->priv.lpLayout, 8);
        }
        EXPECT_EQ(pdm->priv.env.lpPRNType, c.twoSided ? 2 : 1);
        EXPECT_EQ(pdm->dm.dmDuplex, c.twoSided ? DMDUP_VERTICAL : DMDUP_SIMPLEX);
    }
}

// The installed options a device reports reach the printer's stored
// default; a device that does not answer changes nothing.
TEST_F(InstallWorker, DeviceOptionsThroughTheInterfaceLibrary) {
    DrvMang m;
    ASSERT_EQ(m.LoadDriverIni(u"D:\\media\\Drivers", 0x0409), 1);
    Choose(m, PRTKIND_TYPED, 1);
    m.SetInstallPause(0);
    ASSERT_EQ(m.StartInstall(window_), 1);
    m.WaitForWorkers();
    ASSERT_EQ(Seen().back(), std::make_pair(m.Messages().installingF, 0));
    rxtest::InstallDeliverable("RUVAQBD.DLL");

    HMODULE lib = LoadLibraryW(u"D:\\media\\Drivers\\RXPCL\\RXDRVIF.DLL");
    ASSERT_NE(lib, nullptr);
    using DeviceSettingFn = int (*)(const char16_t*, const char16_t*);
    auto deviceSetting = reinterpret_cast<DeviceSettingFn>(GetProcAddress(lib, "UpdateRequest_DeviceSetting"));
    ASSERT_NE(deviceSetting, nullptr);

    const std::vector<BYTE> before = StoredDefault(u"Lab RXA");
    dqtest::UseSnmpPort(dqtest::FreeUdpPort(), 200, 0);
    EXPECT_EQ(deviceSetting(u"Lab RXA", u"127.0.0.1"), 0);
    EXPECT_EQ(StoredDefault(u"Lab RXA"), before);

    // A printer whose option table lists a paper feed unit and no duplex
    // unit, which the driver's default assumes.
    ASSERT_EQ(before.size(), static_cast<size_t>(DRVDEVMODE_SIZE));
    EXPECT_EQ(reinterpret_cast<const DRVDEVMODE*>(before.data())->priv.env.lpAutoDuplexUnit, 2);
    std::string fixture;
    {
        std::istringstream in(dqtest::PrinterFixture());
        std::string line;
        const std::string row = ".1.3.6.1.4.1.32473.1.1.1.5.6.5.1.";
        while (std::getline(in, line))
            if (line.rfind(row, 0) != 0) fixture += line + "\n";
        fixture += row + "1.1 integer 1\n" + row + "2.1 integer 3\n" + row + "3.1 string RW-310\n";
    }
    dqtest::SnmpdPrinter printer(fixture);
    REQUIRE_SNMPD(printer);
    dqtest::UseSnmpPort(printer.port());
    EXPECT_EQ(deviceSetting(u"Lab RXA", u"127.0.0.1"), 1);
    EXPECT_EQ(deviceSetting(u"No Such Printer", u"127.0.0.1"), 0);
    std::vector<BYTE> stored = StoredDefault(u"Lab RXA");
    ASSERT_EQ(stored.size(), static_cast<size_t>(DRVDEVMODE_SIZE));
    EXPECT_EQ(reinterpret_cast<const DRVDEVMODE*>(stored.data())->priv.env.lpAutoDuplexUnit, 1);
    FreeLibrary(lib);
}

// The chosen tools run from their package folder with "%L" and every "%W"
// put in (the driver code and the progress control's handle, in hex); a
// tool whose program lies outside its package is not run.
TEST_F(InstallWorker, ToolsRunFromTheirPackageWithTheirPlaceholders) {
    const std::string tools = root_.path() + "/drive_d/media/Tool";
    rxtest::WriteFile(tools + "/SMon/Tool.ini",
                      "[Common]\r\nToolName=Status Monitor\r\nDriverCodes=0409\r\nComponentNum=2\r\nCompDefault=1,2\r\n"
                      "[Comp.1]\r\nType=exe\r\nName=Status Monitor\r\nCommandLine=smon.exe %L %W %W\r\n"
                      "[Comp.2]\r\nType=exe\r\nName=Elsewhere\r\nCommandLine=..\\SMon\\smon.exe outside\r\n");
    HWND control = CreateWindowExW(0, u"STATIC", u"", WS_CHILD, 0, 0, 10, 10, window_,
                                   reinterpret_cast<HMENU>(static_cast<UINT_PTR>(1086)), nullptr, nullptr);
    ASSERT_NE(control, nullptr);
    DrvMang m;
    ASSERT_EQ(m.LoadDriverIni(u"D:\\media\\Drivers", 0x0409), 1);
    ASSERT_EQ(m.LoadToolIni(u"D:\\media\\Tool", 0x0409), 1);
    Choose(m, PRTKIND_TYPED, 1);
    m.SetInstallPause(0);
    ASSERT_EQ(m.StartInstall(window_), 1);
    m.WaitForWorkers();
    char handle[16];
    std::snprintf(handle, sizeof handle, "%08x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(control) & 0xFFFF));
    EXPECT_EQ(rxtest::ReadFile(root_.path() + "/smon.log"),
              tools + "/SMon\t0409\t" + handle + "\t" + handle + "\n");
}

// The failures of the driver and printer steps, by their messages.
TEST_F(InstallWorker, DriverAndPrinterStepFailures) {
    const DrvMangMessages& msg = GetDrvMangMessages();
    {
        // A package without its INF: the driver step fails; no printer and
        // no port are made.
        fs::rename(root_.path() + "/drive_d/media/Drivers/RXPCL/RXPCL.INF",
                   root_.path() + "/drive_d/media/Drivers/RXPCL/RXPCL.INX");
        DrvMang m;
        ASSERT_EQ(m.LoadDriverIni(u"D:\\media\\Drivers", 0x0409), 1);
        Choose(m, PRTKIND_TYPED, 1);
        m.SetInstallPause(0);
        ASSERT_EQ(m.StartInstall(window_), 1);
        m.WaitForWorkers();
        EXPECT_EQ(Seen(), (std::vector<std::pair<UINT, int>>{
                              {msg.installing2, 0}, {msg.installing2, -1}, {msg.installingF, 2}}));
        // Why, as the library recorded it: the folder without an INF.
        ASSERT_EQ(m.Failures().size(), 1u);
        EXPECT_NE(m.Failures()[0].find("the driver RXA PCL Driver was not installed: there is no INF file of the "
                                       "class Printer in D:\\media\\Drivers\\RXPCL"),
                  std::string::npos)
            << m.Failures()[0];
        LTPORTNAMEW* ports = nullptr;
        const int n = LTgetPortNamesW(&ports);
        for (int i = 0; i < n; ++i) EXPECT_NE(rx::ToUtf8(ports[i].portName), "IP_127.0.0.1");
        if (ports) LTreleasePortNamesW(ports);
        fs::rename(root_.path() + "/drive_d/media/Drivers/RXPCL/RXPCL.INX",
                   root_.path() + "/drive_d/media/Drivers/RXPCL/RXPCL.INF");
    }
    {
        std::lock_guard lock(g_mu);
        g_progress.clear();
    }
    // A printer the spooler refuses (a name of more than its 220
    // characters; one with a backslash or a comma gets '_' in their place)
    // and a good one: both are tried, the step fails at its end, the tools
    // still run and the driver stays installed.
    DrvMang m;
    ASSERT_EQ(m.LoadDriverIni(u"D:\\media\\Drivers", 0x0409), 1);
    const std::u16string tooLong = u"Lab " + std::u16string(217, u'X');
    PRINTERENTRY bad;
    bad.kind = PRTKIND_TYPED;
    bad.address = DupStrW(u"127.0.0.1");
    bad.baseName = DupStrW(tooLong.c_str());
    bad.duplexCap = 1;
    ASSERT_EQ(m.SetPrinterEntry(&bad), 1);
    Choose(m, PRTKIND_TYPED, 1);
    m.SetInstallPause(0);
    ASSERT_EQ(m.StartInstall(window_), 1);
    m.WaitForWorkers();
    std::vector<std::pair<UINT, int>> tail;
    for (const auto& s : Seen())
        if (s.first != msg.installing2) tail.push_back(s);
    EXPECT_EQ(tail, (std::vector<std::pair<UINT, int>>{{msg.installing3, 0},
                                                       {msg.installing3, 50},
                                                       {msg.installing3, 100},
                                                       {msg.installing3, -1},
                                                       {msg.installing4, 0},
                                                       {msg.installingF, 2}}));
    EXPECT_EQ(LTfindPrinterDriver("RXA PCL Driver", LTgetOSCode()), 1);
    EXPECT_EQ(m.GetPrinterList().GetAt(0)->added[0][0], 0);
    EXPECT_EQ(m.GetPrinterList().GetAt(1)->added[0][0], 1);
    ASSERT_EQ(m.Failures().size(), 1u);
    const std::string shown = rx::ToUtf8(tooLong);
    EXPECT_NE(m.Failures()[0].find("the printer " + shown + " was not added: the printer " + shown +
                                   " cannot be added on the port IP_127.0.0.1: "),
              std::string::npos)
        << m.Failures()[0];

    // With the driver installed, the INF only describes it; a damaged INF
    // whose model names an install section it lacks describes no driver and
    // fails the step, naming the INF and the section.
    {
        std::lock_guard lock(g_mu);
        g_progress.clear();
    }
    const std::string infPath = root_.path() + "/drive_d/media/Drivers/RXPCL/RXPCL.INF";
    std::string inf = rxtest::ReadFile(infPath);
    const size_t at = inf.find("[RXPCL]");
    ASSERT_NE(at, std::string::npos);
    inf.replace(at, 7, "[RXPCL.Gone]");
    rxtest::WriteFile(infPath, inf);
    DrvMang damaged;
    ASSERT_EQ(damaged.LoadDriverIni(u"D:\\media\\Drivers", 0x0409), 1);
    PRINTERENTRY other;
    other.kind = PRTKIND_TYPED;
    other.address = DupStrW(u"127.0.0.1");
    other.baseName = DupStrW(u"Second RXA");
    other.duplexCap = 1;
    ASSERT_EQ(damaged.SetPrinterEntry(&other), 1);
    damaged.SetInstallPause(0);
    ASSERT_EQ(damaged.StartInstall(window_), 1);
    damaged.WaitForWorkers();
    EXPECT_EQ(Seen(), (std::vector<std::pair<UINT, int>>{
                          {msg.installing2, 0}, {msg.installing2, -1}, {msg.installingF, 2}}));
    ASSERT_EQ(damaged.Failures().size(), 1u);
    EXPECT_NE(damaged.Failures()[0].find("the INF file D:\\media\\Drivers\\RXPCL\\RXPCL.INF cannot be used: it "
                                         "lacks the install section [RXPCL] of the model RXA PCL Driver"),
              std::string::npos)
        << damaged.Failures()[0];
    EXPECT_EQ(LTgetPrintersOfDriver("RXA PCL Driver", nullptr, nullptr, nullptr), 1);
}

// The component's printer-name suffix goes on the base name and on the short
// name of a device that named itself, so the economy printers carry it too.
TEST_F(InstallWorker, TheNameSuffixGoesOnBothNames) {
    const std::string ini = root_.path() + "/drive_d/media/Drivers/Driver.ini";
    std::string text = rxtest::ReadFile(ini);
    const size_t at = text.find('\n', text.find("[Comp.1]"));
    ASSERT_NE(at, std::string::npos);
    text.insert(at + 1, "PrinterAddSuffixName=-EU\r\n");
    rxtest::WriteFile(ini, text);
    DrvMang m;
    ASSERT_EQ(m.LoadDriverIni(u"D:\\media\\Drivers", 0x0409), 1);
    PRINTERENTRY e;
    e.kind = PRTKIND_TYPED;
    e.address = DupStrW(u"127.0.0.1");
    e.ipv4 = htonl(INADDR_LOOPBACK);
    e.deviceName = DupStrW(u"Lab RXA");
    e.baseName = DupStrW(u"Lab RXA");
    e.shortName = DupStrW(u"Lab");
    e.duplexCap = 1;
    ASSERT_EQ(m.SetPrinterEntry(&e), 1);
    m.Options().economy = 1;
    m.Options().economy2in1 = 1;
    m.SetInstallPause(0);
    ASSERT_EQ(m.StartInstall(window_), 1);
    m.WaitForWorkers();
    ASSERT_EQ(Seen().back(), std::make_pair(m.Messages().installingF, 0));
    char* names = nullptr;
    ASSERT_EQ(LTgetPrintersOfDriver("RXA PCL Driver", &names, nullptr, nullptr), 2);
    EXPECT_EQ(Texts(names), (std::vector<std::string>{"Lab RXA-EU", "Lab-EU (2in1)"}));
}

// Names and paths reach the install library in the ANSI code page (1252
// here), as its narrow calls read them: a printer named with Latin-1
// letters, from a media folder whose path holds them, is the printer of
// that very name in the spooler and goes again with the uninstall. A
// printer name the code page cannot hold gets '_' for each character it
// lacks, and a notice that says so; a folder it cannot hold is refused with
// a message naming it.
TEST_F(InstallWorker, NonAsciiNamesAndFoldersInTheAnsiCodePage) {
    rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n");
    SetPrintersOfDriver(LTgetPrintersOfDriverW);  // the spooler's printers, as the product reads them
    ASSERT_EQ(GetACP(), 1252u);
    const DrvMangMessages& msg = GetDrvMangMessages();
    struct Case {
        const char16_t* printer;
        const char* folder;  // the media folder on drive D:
        const char* failure;  // what the failure says; null: installed
        const char16_t* added = nullptr;  // the name in the spooler, when another
        const char* notice = nullptr;
    } cases[] = {
        {u"B\u00fcro 3F Drucker", "Treiber f\u00fcr Drucker", nullptr},
        {u"\u00c9tage \u00e9t\u00e9 \u00bd", "media", nullptr},
        {u"Lab \u2603", "media", nullptr, u"Lab _",
         "the printer for 127.0.0.1 is named \"Lab _\": the name \"Lab \u2603\" holds the character \"\u2603\" "
         "(U+2603), which the ANSI code page 1252 cannot hold"},
        {u"Lab RXA", "\u0414\u0440\u0430\u0439\u0432\u0435\u0440\u044b",
         "the driver RXA PCL Driver was not installed: the folder \"D:\\\u0414\u0440\u0430\u0439\u0432\u0435\u0440"
         "\u044b\\Drivers\\RXPCL\" holds the character \"\u0414\" (U+0414), which the ANSI code page "
         "1252 cannot hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string folder = root_.path() + "/drive_d/" + c.folder;
        if (!fs::exists(folder)) fs::copy(root_.path() + "/drive_d/media", folder, fs::copy_options::recursive);
        {
            std::lock_guard lock(g_mu);
            g_progress.clear();
        }
        DrvMang m;
        ASSERT_EQ(m.LoadDriverIni((u"D:\\" + rx::FromUtf8(c.folder) + u"\\Drivers").c_str(), 0x0409), 1);
        PRINTERENTRY e;
        e.kind = PRTKIND_TYPED;
        e.address = DupStrW(u"127.0.0.1");
        e.ipv4 = htonl(INADDR_LOOPBACK);
        e.baseName = DupStrW(c.printer);
        e.duplexCap = 1;
        ASSERT_EQ(m.SetPrinterEntry(&e), 1);
        m.SetInstallPause(0);
        m.SetUninstallPause(0);
        ASSERT_EQ(m.StartInstall(window_), 1);
        m.WaitForWorkers();
        HANDLE h = nullptr;
        std::u16string wide = c.added ? c.added : c.printer;
        const BOOL found = OpenPrinterW(wide.data(), &h, nullptr);
        if (h) ClosePrinter(h);
        if (c.failure) {
            EXPECT_EQ(Seen().back(), std::make_pair(msg.installingF, 2));
            ASSERT_EQ(m.Failures().size(), 1u);
            EXPECT_NE(m.Failures()[0].find(c.failure), std::string::npos) << m.Failures()[0];
            EXPECT_FALSE(found);
            EXPECT_EQ(LTgetPrintersOfDriver("RXA PCL Driver", nullptr, nullptr, nullptr), 0);
            continue;
        }
        ASSERT_EQ(Seen().back(), std::make_pair(msg.installingF, 0)) << (m.Failures().empty() ? "" : m.Failures()[0]);
        EXPECT_EQ(m.Notices(), c.notice ? std::vector<std::string>{c.notice} : std::vector<std::string>{});
        // The spooler knows the printer by its wide name, and the worker
        // reports the name the library gave back.
        EXPECT_TRUE(found);
        EXPECT_EQ(std::u16string(m.GetPrinterList().GetAt(0)->printerName[0]), wide);
        LTPRINTERINFOW* printers = nullptr;
        int ok = 0;
        const int n = LTgetPrintersInfoW(&printers, &ok);
        std::vector<std::u16string> names;
        for (int i = 0; i < n; ++i) names.emplace_back(printers[i].printerName);
        if (printers) LTreleasePrintersInfoW(printers);
        EXPECT_EQ(names, std::vector<std::u16string>{wide});

        // The uninstall finds the printer under the same name and removes it
        // with the driver.
        UnfMang* u = m.GetAt(0);
        ASSERT_EQ(u->LoadForComponent(*m.GetDriverIni(), 0), 1);
        EXPECT_EQ(u->printerNames, std::vector<std::u16string>{wide});
        u->SetSelected(true);
        ASSERT_EQ(m.StartUninstall(window_), 1);
        m.WaitForWorkers();
        EXPECT_TRUE(m.Failures().empty()) << m.Failures()[0];
        h = nullptr;
        EXPECT_FALSE(OpenPrinterW(wide.data(), &h, nullptr));
        if (h) ClosePrinter(h);
        EXPECT_EQ(LTfindPrinterDriver("RXA PCL Driver", LTgetOSCode()), 0);
    }
}

namespace {

// A device found at its address (snmpd) whose name the ANSI code page cannot
// hold is installed all the same: under its name with each character the
// code page lacks replaced by '_' (cut to the name's 31 bytes as any), or,
// with none of its characters left, under the model's name; a notice says
// which name and why. On a Japanese system (code page 932) a Japanese name
// stays whole. A name in Latin-1 octets (no UTF-8) keeps its letters where
// the code page holds them. An economy printer follows the basic one.
class DeviceNames : public InstallWorker {
protected:
    struct Case {
        const char* codePage;
        std::u16string printer, economy;  // economy: the 2in1 printer, empty: none asked for
        std::string notice;  // "%s" stands for the printer's name; empty: none
    };
    // The notice of a name whose character the code page lacks.
    static std::string Lacks(const char* name, const char* character, const char* code, const char* codePage) {
        return std::string("the printer for 127.0.0.2 is named \"%s\": the name \"") + name +
               "\" holds the character \"" + character + "\" (" + code + "), which the ANSI code page " + codePage +
               " cannot hold";
    }
    // The notice of a name of Tokyo's two letters that the code page lacks:
    // it names both.
    static std::string LacksTokyo(const char* name) {
        return std::string("the printer for 127.0.0.2 is named \"%s\": the name \"") + name +
               "\" holds the characters \"\xE6\x9D\xB1\" (U+6771) and \"\xE4\xBA\xAC\" (U+4EAC), which the ANSI "
               "code page 1252 cannot hold";
    }
    // Installs the device answering sysName under each case's code page.
    void InstallEach(const std::string& sysName, const std::vector<Case>& cases) {
        if (access("/usr/sbin/snmpd", X_OK) != 0) RX_CANNOT_RUN() << "snmpd is not installed (Debian package snmpd)";
        rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n");
        const int port = FreeUdpPort();
        rxtest::WriteFile(root_.path() + "/windows/snmp.ini", "[SNMP]\nAgentPort=" + std::to_string(port) + "\n");
        Agent agent(root_.path(), "127.0.0.2", port, sysName, "1.3.6.1.4.1.98009.1.1.1");
        ASSERT_TRUE(agent.ready()) << "snmpd did not answer";
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.codePage) + " " + rx::ToUtf8(c.printer));
            rxtest::WriteFile(root_.path() + "/locale.ini", std::string("[Locale]\r\nCodePage=") + c.codePage + "\r\n");
            {
                std::lock_guard lock(g_mu);
                g_progress.clear();
            }
            DrvMang m;
            ASSERT_EQ(m.LoadDriverIni(u"D:\\media\\Drivers", 0x0409), 1);
            int status = -1;
            std::unique_ptr<PRINTERENTRY> e(ResolvePrinterAddress(&m, u"127.0.0.2", &status));
            ASSERT_TRUE(e && status == 0) << status;
            ASSERT_EQ(m.SetPrinterEntry(e.get()), 1);
            m.Options().economy = c.economy.empty() ? 0 : 1;
            m.Options().economy2in1 = m.Options().economy;
            m.SetInstallPause(0);
            ASSERT_EQ(m.StartInstall(window_), 1);
            m.WaitForWorkers();
            ASSERT_EQ(Seen().back(), std::make_pair(m.Messages().installingF, 0))
                << (m.Failures().empty() ? "" : m.Failures()[0]);
            EXPECT_EQ(std::u16string(m.GetPrinterList().GetAt(0)->printerName[0]), c.printer);
            std::vector<std::string> notices;
            if (!c.notice.empty()) {
                char text[512];
                std::snprintf(text, sizeof text, c.notice.c_str(), rx::ToUtf8(c.printer).c_str());
                notices.push_back(text);
            }
            EXPECT_EQ(m.Notices(), notices);
            // The spooler holds the printers under those names.
            for (std::u16string name : {c.printer, c.economy}) {
                if (name.empty()) continue;
                HANDLE h = nullptr;
                PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
                EXPECT_TRUE(OpenPrinterW(name.data(), &h, &all)) << rx::ToUtf8(name);
                if (!h) continue;
                EXPECT_TRUE(DeletePrinter(h));
                ClosePrinter(h);
            }
            EXPECT_EQ(LTgetPrintersOfDriver("RXA PCL Driver", nullptr, nullptr, nullptr), 0);
        }
    }
};

const char kTokyo[] = "\xE6\x9D\xB1\xE4\xBA\xAC";  // U+6771 U+4EAC in UTF-8

}  // namespace

TEST_F(DeviceNames, AJapaneseLetterTheCodePageLacksBecomesAnUnderscore) {
    InstallEach(std::string("Office 3F ") + kTokyo,
                {{"1252", u"Office 3F __", u"Office 3F __ (2in1)", LacksTokyo("Office 3F \xE6\x9D\xB1\xE4\xBA\xAC")},
                 {"932", u"Office 3F \u6771\u4EAC", u"", ""}});
}

TEST_F(DeviceNames, ANameWithNothingTheCodePageHoldsTakesTheModelsName) {
    InstallEach(kTokyo, {{"1252", u"VARSEL TORDANE RXA", u"VARSEL TORDANE (2in1)",
                          LacksTokyo(kTokyo) + ", nor any other character of it: the printer has the model's name"},
                         {"932", u"\u6771\u4EAC", u"", ""}});
}

TEST_F(DeviceNames, ALatin1NameKeepsTheLettersTheCodePageHolds) {
    InstallEach("B\xFCro 3F", {{"1252", u"B\u00FCro 3F", u"", ""},
                               {"932", u"B_ro 3F", u"", Lacks("B\xC3\xBCro 3F", "\xC3\xBC", "U+00FC", "932")}});
}

// A device's name may hold what no printer name may ("Floor 2\East, Room
// 5"): the backslash and the comma become '_' on every code page, and the
// notice names both of them.
TEST_F(DeviceNames, ABackslashOrACommaBecomesAnUnderscore) {
    const std::string notice = "the printer for 127.0.0.2 is named \"%s\": the name \"Floor 2\\East, Room 5\" "
                               "holds the characters \"\\\" (U+005C) and \",\" (U+002C), which a printer name "
                               "cannot hold";
    InstallEach("Floor 2\\East, Room 5", {{"1252", u"Floor 2_East_ Room 5", u"Floor 2_East_ R (2in1)", notice},
                                           {"932", u"Floor 2_East_ Room 5", u"", notice}});
}

// A printer name from the media that the code page cannot hold (the
// Japanese edition's name chosen on a Western system) is no refusal either:
// the printer is added under the name with '_' for what the code page
// lacks, and the notice says so.
TEST_F(InstallWorker, AMediaNameTheCodePageCannotHold) {
    const std::string ini = root_.path() + "/drive_d/media/Drivers/Driver.ini";
    std::string text = rxtest::ReadFile(ini);
    const size_t at = text.find('\n', text.find("[Comp.1.ALL.0411]"));
    ASSERT_NE(at, std::string::npos);
    text.insert(at + 1, "PrinterAddName=RX \xE6\x9D\xB1\xE4\xBA\xAC\r\n");
    rxtest::WriteFile(ini, text);
    ASSERT_EQ(GetACP(), 1252u);
    // No driver is installed here: the code an earlier test's installation
    // left in the loader's cache must not choose the English names.
    ResetInstalledCodeCache();
    DrvMang m;
    ASSERT_EQ(m.LoadDriverIni(u"D:\\media\\Drivers", 0x0411), 1);
    PRINTERENTRY e;
    e.kind = PRTKIND_TYPED;
    e.address = DupStrW(u"127.0.0.1");
    e.ipv4 = htonl(INADDR_LOOPBACK);
    e.duplexCap = 1;
    ASSERT_EQ(m.SetPrinterEntry(&e), 1);
    m.SetInstallPause(0);
    ASSERT_EQ(m.StartInstall(window_), 1);
    m.WaitForWorkers();
    ASSERT_EQ(Seen().back(), std::make_pair(m.Messages().installingF, 0))
        << (m.Failures().empty() ? "" : m.Failures()[0]);
    EXPECT_EQ(std::u16string(m.GetPrinterList().GetAt(0)->printerName[0]), u"RX __");
    EXPECT_EQ(m.Notices(), std::vector<std::string>{"the printer RX \xE6\x9D\xB1\xE4\xBA\xAC was added as "
                                                    "\"RX __\": its "
                                                    "name \"RX \xE6\x9D\xB1\xE4\xBA\xAC\" holds the characters \"\xE6"
                                                    "\x9D\xB1\" (U+6771) and \"\xE4\xBA\xAC\" (U+4EAC), which the "
                                                    "ANSI code page 1252 cannot hold"});
    char* names = nullptr;
    ASSERT_EQ(LTgetPrintersOfDriver("RXA PCL Driver", &names, nullptr, nullptr), 1);
    EXPECT_EQ(Texts(names), std::vector<std::string>{"RX __"});
}
