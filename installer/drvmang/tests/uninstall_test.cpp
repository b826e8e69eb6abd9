// The uninstall side of the driver manager: the settings export and import
// through the driver-interface library (in this process and through
// Membrix.exe), the uninstall worker with an export folder, the USB keys of
// the registry, the run-once command, and the driver file removal with a
// second driver that shares files and the hardware-id folder.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "drvini.h"
#include "drvmang.h"
#include "drvuninst.h"
#include "ltlib.h"
#include "rx/cfgmgr32.h"
#include "rx/wingdi.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/profile.h"
#include "rx/winreg.h"
#include "rx/winuser.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "testmessages.h"

namespace fs = std::filesystem;

namespace {

using drvtest::g_mu;
using drvtest::Progress;
using drvtest::Texts;
auto& g_seen = drvtest::g_messages;

std::vector<std::string> PrintersOf(const char* driver) {
    char *names = nullptr, *ports = nullptr, *locations = nullptr;
    LTgetPrintersOfDriver(driver, &names, &ports, &locations);
    Texts(ports);
    Texts(locations);
    return Texts(names);
}

std::string Index(const std::string& path, const char* key) {
    WCHAR buf[512] = {};
    std::u16string file = rx::UnmapPath(path), k = rx::FromUtf8(key);
    GetPrivateProfileStringW(u"INFO", k.c_str(), u"", buf, 512, file.c_str());
    return rx::ToUtf8(buf);
}

// The media's driver with two printers ("Lab RXA" and "Lab (2in1)") on
// Standard TCP/IP ports, installed by the install worker.
class DriverFixture : public ::testing::Test {
protected:
    void SetUp() override {
        rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n");
        fs::create_directories(root_.path() + "/drive_d/media");
        fs::copy(RX_MEDIA_ROOT, root_.path() + "/drive_d/media", fs::copy_options::recursive);
        SetDrvIniSettings(DrvIniSettings{1, false, 0, {}});
        SetPrintersOfDriver(LTgetPrintersOfDriverW);
        LTforgetOSCode();
        LTinitLibrary();
        WNDCLASSW wc{};
        wc.lpfnWndProc = Progress;
        wc.lpszClassName = u"RxUninstallProgress";
        RegisterClassW(&wc);
        window_ = CreateWindowExW(0, u"RxUninstallProgress", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                  nullptr);
        {
            std::lock_guard lock(g_mu);
            g_seen.clear();
        }
        log_ = root_.path() + "/if.log";
        setenv("RX_IFLOG", log_.c_str(), 1);
        ASSERT_EQ(m_.LoadDriverIni(u"D:\\media\\Drivers", 0x0409), 1);
        PRINTERENTRY e;
        e.kind = PRTKIND_TYPED;
        e.address = DupStrW(u"127.0.0.1");
        e.ipv4 = htonl(INADDR_LOOPBACK);
        e.baseName = DupStrW(u"Lab RXA");
        e.shortName = DupStrW(u"Lab");
        e.duplexCap = 2;
        ASSERT_EQ(m_.SetPrinterEntry(&e), 1);
        m_.Options().economy = 1;
        m_.Options().economy2in1 = 1;
        m_.SetInstallPause(0);
        m_.SetUninstallPause(0);
        ASSERT_EQ(m_.StartInstall(window_), 1);
        m_.WaitForWorkers();
        ASSERT_EQ(PrintersOf("RXA PCL Driver"), (std::vector<std::string>{"Lab RXA", "Lab (2in1)"}));
        m_.SetPrinterEntry(nullptr);
        driverDir_ = root_.path() + "/drivers/w32x86/3";
        exportDir_ = root_.path() + "/drive_c/keep";
        fs::create_directories(exportDir_);
        index_ = exportDir_ + "/UPIINFO.DAT";
    }
    void TearDown() override {
        unsetenv("RX_IFLOG");
        DestroyWindow(window_);
        SetDrvIniSettings(DrvIniSettings{});
        LTforgetOSCode();
    }
    // Names the driver-interface library of the media's component (a file
    // copied into the driver folder) and reads Driver.ini again.
    void UseLibrary(const std::string& ifPath, const char* file) {
        if (file) fs::copy_file(file, driverDir_ + "/" + ifPath, fs::copy_options::overwrite_existing);
        std::string ini = rxtest::ReadFile(root_.path() + "/drive_d/media/Drivers/Driver.ini");
        ini = std::regex_replace(ini, std::regex("\nDriverIFPath=[^\r\n]*"), "");
        size_t at = ini.find("UninstInfo=RXPCL.UNF");
        ASSERT_NE(at, std::string::npos);
        ini.insert(at + 20, "\nDriverIFPath=" + ifPath);
        rxtest::WriteFile(root_.path() + "/drive_d/media/Drivers/Driver.ini", ini);
        ASSERT_EQ(m_.LoadDriverIni(u"D:\\media\\Drivers", 0x0409), 1);
    }
    std::u16string IndexW() const { return rx::UnmapPath(index_); }
    std::string Log() const { return fs::exists(log_) ? rxtest::ReadFile(log_) : std::string(); }
    std::vector<std::pair<UINT, int>> Seen() {
        std::lock_guard lock(g_mu);
        return g_seen;
    }

    rxtest::TempRoot root_;
    DrvMang m_;
    HWND window_ = nullptr;
    std::string log_, driverDir_, exportDir_, index_;
};

const std::regex kSettingsName("UPI[0-9a-f]{8}0[12]\\.ini");

}  // namespace

TEST_F(DriverFixture, ExportIndexesEachPrinterAndReusesItsEntry) {
    UseLibrary("RXDRVIF.DLL", SETTINGS_PROBE_PATH);
    ASSERT_EQ(exportPrinterInfo(m_, IndexW().c_str(), u"Lab RXA"), 1);
    ASSERT_EQ(exportPrinterInfo(m_, IndexW().c_str(), u"Lab (2in1)"), 1);
    const std::string first = Index(index_, "PRTINFO1"), second = Index(index_, "PRTINFO2");
    EXPECT_EQ(Index(index_, "PRTNAME1"), "Lab RXA");
    EXPECT_EQ(Index(index_, "PRTNAME2"), "Lab (2in1)");
    EXPECT_TRUE(std::regex_match(first, kSettingsName)) << first;
    EXPECT_TRUE(std::regex_match(second, kSettingsName)) << second;
    EXPECT_EQ(rxtest::ReadFile(exportDir_ + "/" + first), "Lab RXA\n");
    // The same printer again keeps its entry and its file.
    ASSERT_EQ(exportPrinterInfo(m_, IndexW().c_str(), u"Lab RXA"), 1);
    EXPECT_EQ(Index(index_, "PRTINFO1"), first);
    EXPECT_EQ(Index(index_, "PRTNAME3"), "");

    // A printer named like the index writes a file of the export's form.
    ASSERT_EQ(LTRenamePrinterA(nullptr, "Lab (2in1)", "UPIINFO.DAT"), 1);
    ASSERT_EQ(exportPrinterInfo(m_, IndexW().c_str(), u"UPIINFO.DAT"), 1);
    EXPECT_TRUE(std::regex_match(Index(index_, "PRTINFO3"), std::regex("UPI[0-9a-f]{8}03\\.ini")));
    EXPECT_EQ(Index(index_, "PRTNAME1"), "Lab RXA");  // the index is intact

    // A library that refuses the export: nothing is written.
    ASSERT_EQ(LTRenamePrinterA(nullptr, "UPIINFO.DAT", "Lab refuse"), 1);
    const std::string before = rxtest::ReadFile(index_);
    EXPECT_EQ(exportPrinterInfo(m_, IndexW().c_str(), u"Lab refuse"), 0);
    EXPECT_EQ(rxtest::ReadFile(index_), before);
    // An index path without a folder.
    EXPECT_EQ(exportPrinterInfo(m_, u"UPIINFO.DAT", u"Lab RXA"), 0);

    // A driver without a library saves nothing: no entry names a file that
    // was never written, and the reason says why.
    std::string ini = rxtest::ReadFile(root_.path() + "/drive_d/media/Drivers/Driver.ini");
    rxtest::WriteFile(root_.path() + "/drive_d/media/Drivers/Driver.ini",
                      std::regex_replace(ini, std::regex("\nDriverIFPath=[^\r\n]*"), ""));
    ASSERT_EQ(m_.LoadDriverIni(u"D:\\media\\Drivers", 0x0409), 1);
    EXPECT_EQ(exportPrinterInfo(m_, IndexW().c_str(), u"Lab refuse"), 0);
    EXPECT_EQ(rxtest::ReadFile(index_), before);
    EXPECT_NE(LTgetFailureDetail().find("names no driver-interface library"), std::string::npos) << LTgetFailureDetail();
}

TEST_F(DriverFixture, ImportTakesTheGoodEntriesOfAHostileIndex) {
    UseLibrary("RXDRVIF.DLL", SETTINGS_PROBE_PATH);
    rxtest::WriteFile(exportDir_ + "/UPI0000000101.ini", "x");
    rxtest::WriteFile(exportDir_ + "/UPI0000000105.ini", "x");
    rxtest::WriteFile(root_.path() + "/drive_c/evil.ini", "x");
    const std::string longName(300, 'P');
    rxtest::WriteFile(index_, "[INFO]\r\n"
                              "PRTNAME1=Lab RXA\r\nPRTINFO1=UPI0000000101.ini\r\n"
                              "PRTNAME2=Lab (2in1)\r\nPRTINFO2=..\\evil.ini\r\n"
                              "PRTNAME3=Lab (2in1)\r\nPRTINFO3=C:\\evil.ini\r\n"
                              "PRTNAME4=Lab (2in1)\r\nPRTINFO4=UPI0000000104.ini\r\n"
                              "PRTNAME5=" + longName + "\r\nPRTINFO5=UPI0000000105.ini\r\n"
                              "PRTNAME7=Lab (2in1)\r\nPRTINFO7=UPI0000000101.ini\r\n");
    EXPECT_EQ(importPrinterInfo(m_, IndexW().c_str(), nullptr), 0);
    // Only the sound entry reaches the library; the gap ends the list.
    EXPECT_EQ(Log(), "import Lab RXA UPI0000000101.ini\n");
    EXPECT_EQ(rxtest::ReadFile(root_.path() + "/drive_c/evil.ini"), "x");

    fs::remove(log_);
    EXPECT_EQ(importPrinterInfo(m_, IndexW().c_str(), u"lab rxa"), 0);
    EXPECT_EQ(Log(), "import Lab RXA UPI0000000101.ini\n");
    EXPECT_EQ(importPrinterInfo(m_, IndexW().c_str(), u"Nobody"), 0);
    EXPECT_NE(importPrinterInfo(m_, IndexW().c_str(), u"Lab (2in1)"), 0);  // a refused file name
}

TEST_F(DriverFixture, CallDriverInterfaceFindsTheLibraryOfThePrintersDriver) {
    struct Case {
        const char* ifPath;
        const char* file;
        const char* printer;
        const char* exportName;
        int result;
    };
    const Case cases[] = {
        {"RXDRVIF.DLL", SETTINGS_PROBE_PATH, "Lab RXA", "SPRINST_SettingImport", 0},
        {"RXDRVIF.DLL", SETTINGS_PROBE_PATH, "Lab RXA", "NoSuchExport", -1},
        {"RXDRVIF.DLL", SETTINGS_PROBE_PATH, "Nobody", "SPRINST_SettingImport", -1},
        {"..\\RXDRVIF.DLL", nullptr, "Lab RXA", "SPRINST_SettingImport", -1},
        {"C:\\RXDRVIF.DLL", nullptr, "Lab RXA", "SPRINST_SettingImport", -1},
    };
    for (const Case& c : cases) {
        UseLibrary(c.ifPath, c.file);
        EXPECT_EQ(CallDriverInterface(m_, c.printer, "C:\\x.ini", c.exportName), c.result) << c.ifPath << " " << c.exportName;
    }
    // A driver without a library answers 0.
    std::string ini = rxtest::ReadFile(root_.path() + "/drive_d/media/Drivers/Driver.ini");
    rxtest::WriteFile(root_.path() + "/drive_d/media/Drivers/Driver.ini",
                      std::regex_replace(ini, std::regex("\nDriverIFPath=[^\r\n]*"), ""));
    ASSERT_EQ(m_.LoadDriverIni(u"D:\\media\\Drivers", 0x0409), 1);
    EXPECT_EQ(CallDriverInterface(m_, "Lab RXA", "C:\\x.ini", "SPRINST_SettingImport"), 0);
}

TEST_F(DriverFixture, MembrixCallsALibraryThatDoesNotLoadHere) {
    UseLibrary("MEMBRIX.DLL", MEMBRIX_PROBE_PATH);
    m_.MembrixFolder() = u"D:\\media";
    // Membrix.exe has its whole 60 s (the root's clock at its own pace:
    // time enough to start on a loaded machine); the scale is re-read
    // after 100 ms.
    rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=xp\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ASSERT_EQ(LTRenamePrinterA(nullptr, "Lab RXA", "Lab \"RXA\"  x"), 1);
    // The export's result comes back as Membrix.exe's exit code.
    EXPECT_EQ(CallDriverInterface(m_, "Lab \"RXA\"  x", "C:\\a b\\\" c\\", "SPRINST_SettingExport"), 5);
    EXPECT_EQ(Log(), "[Lab \"RXA\"  x] [C:\\a b\\\" c\\] 1\n");
    EXPECT_NE(LTgetFailureDetail().find("SPRINST_SettingExport of the driver-interface library"), std::string::npos)
        << LTgetFailureDetail();
    // A name and a path outside ASCII reach the narrow entry in the ANSI
    // code page (1252), as they would in this process.
    fs::remove(log_);
    ASSERT_EQ(LTRenamePrinterA(nullptr, "Lab \"RXA\"  x", "B\xFCro"), 1);
    EXPECT_EQ(CallDriverInterface(m_, "B\xFCro", "C:\\f\xFCr B\xFCro\\x.ini", "SPRINST_SettingExport"), 5);
    EXPECT_EQ(Log(), "[B\xFCro] [C:\\f\xFCr B\xFCro\\x.ini] 1\n");
    // The failure detail is UTF-8, as the terminal shows it.
    EXPECT_EQ(CallDriverInterface(m_, "N\xFC", "x", "SPRINST_SettingExport"), -1);
    EXPECT_EQ(LTgetFailureDetail(), "the printer N\xC3\xBC is not installed");

    // A Membrix.exe that does not end is ended after its time (60 s on the
    // root's clock, 2 s here, on a clock 30 times faster; the scale is
    // re-read after 100 ms): no answer, a failure.
    rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=30\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    fs::remove(log_);
    ASSERT_EQ(LTRenamePrinterA(nullptr, "Lab (2in1)", "Hang"), 1);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CallDriverInterface(m_, "Hang", "x", "SPRINST_SettingExport"), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(Log(), "[Hang] [x] 1\n");
    EXPECT_NE(LTgetFailureDetail().find("did not end within 60 s"), std::string::npos) << LTgetFailureDetail();

    // A library that loads nowhere: Membrix.exe says so (with its whole
    // 60 s again to start).
    rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=xp\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    UseLibrary("NOWHERE.DLL", nullptr);
    EXPECT_EQ(CallDriverInterface(m_, "Hang", "x", "SPRINST_SettingExport"), kMembrixNoLibrary);
    EXPECT_NE(LTgetFailureDetail().find("NOWHERE.DLL does not load"), std::string::npos) << LTgetFailureDetail();
}

TEST(MembrixCommandLine, SplitsBackIntoTheFourArguments) {
    const std::vector<std::u16string> cases[] = {
        {u"C:\\Program Files\\Lib.dll", u"SPRINST_SettingExport", u"Lab \"RXA\"", u"C:\\keep\\UPI.ini"},
        {u"a", u"b", u"", u"trailing\\"},
        {u"x\\\\\"y", u"\"", u"\\\"", u"   "},
    };
    for (const auto& c : cases) {
        std::u16string line = MembrixCommandLine(u"D:\\media dir\\Membrix.exe", c[0], c[1], c[2], c[3]);
        auto parts = rx::SplitCommandLine(line);
        ASSERT_EQ(parts.size(), 5u) << rx::ToUtf8(line);
        EXPECT_EQ(parts[0], u"D:\\media dir\\Membrix.exe");
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(parts[i + 1], c[i]) << rx::ToUtf8(line);
    }
    EXPECT_EQ(MembrixCommandLine(u"M.exe", u"a", u"b", u"line\nbreak", u"x"), u"");
    EXPECT_EQ(MembrixCommandLine(u"M.exe", u"a", u"b", u"p", u"tab\there"), u"");
}

TEST_F(DriverFixture, UninstallWithAnExportFolderKeepsThePortsAndStopsWhenAnExportFails) {
    UseLibrary("RXDRVIF.DLL", SETTINGS_PROBE_PATH);
    UnfMang* u = m_.GetAt(0);
    ASSERT_EQ(u->LoadForComponent(*m_.GetDriverIni(), 0), 1);
    ASSERT_EQ(u->GetPrinterCount(), 2);
    u->SetSelected(true);
    // The second printer's settings cannot be saved: it and the driver stay.
    ASSERT_EQ(LTRenamePrinterA(nullptr, "Lab (2in1)", "Lab refuse"), 1);
    u->printerNames[1] = u"Lab refuse";
    m_.ExportFolder() = rx::UnmapPath(exportDir_);
    m_.SetEnableDeletePort(1);
    ASSERT_EQ(m_.StartUninstall(window_), 1);
    m_.WaitForWorkers();
    const DrvMangMessages& msg = m_.Messages();
    auto seen = Seen();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), std::make_pair(msg.installingF, 2));
    // Every printer's settings are saved before any printer goes: nothing
    // was removed, and the worker says why.
    EXPECT_EQ(PrintersOf("RXA PCL Driver"), (std::vector<std::string>{"Lab RXA", "Lab refuse"}));
    EXPECT_EQ(LTfindPrinterDriver("RXA PCL Driver", OSCODE_WINXP), 1);
    EXPECT_EQ(Index(index_, "PRTNAME1"), "Lab RXA");
    EXPECT_EQ(Index(index_, "PRTNAME2"), "");
    ASSERT_EQ(m_.Failures().size(), 1u);
    EXPECT_NE(m_.Failures()[0].find("the settings of the printer Lab refuse cannot be saved"), std::string::npos);
    EXPECT_NE(m_.Failures()[0].find("answered 7; nothing was removed"), std::string::npos) << m_.Failures()[0];

    // Both saved: every printer and the driver go, the ports stay. The run
    // again of a cut-short one keeps what was saved, but an entry cut short
    // between its two keys (its name without its file) is saved again.
    ASSERT_EQ(LTRenamePrinterA(nullptr, "Lab refuse", "Lab (2in1)"), 1);
    u->printerNames = {u"Lab RXA", u"Lab (2in1)"};
    {
        std::lock_guard lock(g_mu);
        g_seen.clear();
    }
    rxtest::WriteFile(index_, "[INFO]\r\nPRTNAME1=Lab RXA\r\n");
    m_.SetKeepSavedSettings(true);
    ASSERT_EQ(m_.StartUninstall(window_), 1);
    m_.WaitForWorkers();
    m_.SetKeepSavedSettings(false);
    seen = Seen();
    EXPECT_EQ(seen.back(), std::make_pair(msg.installingF, 0));
    EXPECT_TRUE(PrintersOf("RXA PCL Driver").empty());
    const std::string saved = Index(index_, "PRTINFO1");
    EXPECT_TRUE(std::regex_match(saved, kSettingsName)) << saved;
    EXPECT_EQ(rxtest::ReadFile(exportDir_ + "/" + saved), "Lab RXA\n");
    EXPECT_EQ(Index(index_, "PRTNAME2"), "Lab (2in1)");
    LTPORTNAME* ports = nullptr;
    int n = LTgetPortNames(&ports);
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back(ports[i].portName);
    if (ports) LTreleasePortNames(ports);
    // The device's one port (both of its printers used it) stays.
    EXPECT_NE(std::find(names.begin(), names.end(), "IP_127.0.0.1"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "IP_127.0.0.1_(1)"), names.end());
}

TEST_F(DriverFixture, ASecondDriverKeepsTheFilesAndTheHardwareIdFolderItShares) {
    // A second package of another driver name with the same files and
    // hardware id.
    const std::string second = root_.path() + "/drive_d/media/Drivers/RXPCL2";
    fs::copy(root_.path() + "/drive_d/media/Drivers/RXPCL", second);
    for (const char* f : {"RXPCL.INF", "RXPCL.UNF"}) {
        std::string text = rxtest::ReadFile(second + "/" + f);
        rxtest::WriteFile(second + "/" + f, std::regex_replace(text, std::regex("RXA PCL Driver"), "RXB PCL Driver"));
    }
    char inf[MAX_PATH] = {};
    ASSERT_EQ(LTGetInfFile("D:\\media\\Drivers\\RXPCL2", "Printer", inf, nullptr), 1);
    DWORD reboot = 0;
    DRIVERFROMINF* record = nullptr;
    ASSERT_EQ(LTInstallPrinterDriver("D:\\media\\Drivers\\RXPCL2", inf, "", 4, 0, &reboot, 0, &record, nullptr, 0, 0), 0);
    LTFreeDriverData(record);
    const std::string hwFolder = root_.path() + "/drivers/w32x86/varselrxa_pcl_drivere1f0";
    ASSERT_TRUE(fs::exists(hwFolder + "/RUVA6T2.DLL"));

    UnfMang* u = m_.GetAt(0);
    ASSERT_EQ(u->LoadForComponent(*m_.GetDriverIni(), 0), 1);
    u->SetSelected(true);
    ASSERT_EQ(m_.StartUninstall(window_), 1);
    m_.WaitForWorkers();
    EXPECT_EQ(Seen().back(), std::make_pair(m_.Messages().installingF, 0));
    EXPECT_EQ(LTfindPrinterDriver("RXA PCL Driver", OSCODE_WINXP), 0);
    EXPECT_EQ(LTfindPrinterDriver("RXB PCL Driver", OSCODE_WINXP), 1);
    // The files the other driver lists stay, and so does the folder of the
    // hardware id both use.
    for (const char* f : {"RUVA6T2.DLL", "RUVA6G2.DLL", "RUVA6U2.DLL", "RUVA6G2.PPD"})
        EXPECT_TRUE(fs::exists(driverDir_ + "/" + f)) << f;
    EXPECT_TRUE(fs::exists(hwFolder));
    // And the other driver still prints: a job of its printer, written to a
    // file, is a PCL job of the driver.
    {
        PRINTER_INFO_2A pi{};
        char name[] = "Lab RXB", driver[] = "RXB PCL Driver", port[] = "LPT1:", processor[] = "WinPrint",
             datatype[] = "RAW";
        pi.pPrinterName = name;
        pi.pDriverName = driver;
        pi.pPortName = port;
        pi.pPrintProcessor = processor;
        pi.pDatatype = datatype;
        HANDLE added = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
        ASSERT_NE(added, nullptr) << GetLastError();
        ClosePrinter(added);
        std::u16string wname = u"Lab RXB";
        HANDLE hp = nullptr;
        PRINTER_DEFAULTSW pdw{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(wname.data(), &hp, &pdw));
        LONG size = DocumentPropertiesW(nullptr, hp, wname.data(), nullptr, nullptr, 0);
        ASSERT_GT(size, 0);
        std::vector<BYTE> dm(static_cast<size_t>(size));
        ASSERT_EQ(DocumentPropertiesW(nullptr, hp, wname.data(), reinterpret_cast<DEVMODEW*>(dm.data()), nullptr,
                                      DM_OUT_BUFFER),
                  IDOK);
        ClosePrinter(hp);
        HDC dc = CreateDCW(u"WINSPOOL", u"Lab RXB", nullptr, reinterpret_cast<DEVMODEW*>(dm.data()));
        ASSERT_NE(dc, nullptr) << GetLastError();
        const std::string job = root_.path() + "/drive_c/rxb.prn";
        const std::u16string output = u"C:\\rxb.prn";
        DOCINFOW doc{sizeof(DOCINFOW), u"still prints", output.c_str(), nullptr, 0};
        ASSERT_GT(StartDocW(dc, &doc), 0);
        ASSERT_GT(StartPage(dc), 0);
        Rectangle(dc, 100, 100, 300, 300);
        ASSERT_GT(EndPage(dc), 0);
        ASSERT_GT(EndDoc(dc), 0);
        DeleteDC(dc);
        EXPECT_EQ(rxtest::ReadFile(job).rfind("\x1b%-12345X@PJL", 0), 0u);
        HANDLE h = nullptr;
        PRINTER_DEFAULTSA pd{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterA(name, &h, &pd));
        DeletePrinter(h);
        ClosePrinter(h);
    }

    // Then the second one goes too, and its files and folder with it.
    u->SetSelected(false);
    UnfMang* v = m_.GetAt(1);
    ASSERT_EQ(v->Load(u"RXB PCL Driver", u"D:\\media\\Drivers\\RXPCL2\\RXPCL.UNF"), 1);
    v->SetSelected(true);
    ASSERT_EQ(m_.StartUninstall(window_), 1);
    m_.WaitForWorkers();
    EXPECT_EQ(Seen().back(), std::make_pair(m_.Messages().installingF, 0));
    EXPECT_EQ(LTfindPrinterDriver("RXB PCL Driver", OSCODE_WINXP), 0);
    EXPECT_FALSE(fs::exists(driverDir_ + "/RUVA6T2.DLL"));
    EXPECT_FALSE(fs::exists(hwFolder));
}

TEST(UsbKeys, DeletePnPregRemovesTheDevicesKeysOfEveryControlSet) {
    rxtest::TempRoot root;
    rxtest::WriteFile(root.path() + "/system.ini", "[System]\r\nProfile=xp\r\n");
    LTforgetOSCode();
    auto make = [](const std::u16string& path) {
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        DWORD one = 1;
        RegSetValueExW(k, u"Present", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
        RegCloseKey(k);
    };
    auto exists = [](const std::u16string& path) {
        HKEY k = nullptr;
        bool ok = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &k) == ERROR_SUCCESS;
        if (k) RegCloseKey(k);
        return ok;
    };
    const std::u16string sets[] = {u"CurrentControlSet", u"ControlSet001", u"controlset002"};
    for (const auto& s : sets) {
        make(u"SYSTEM\\" + s + u"\\Enum\\USB\\Vid_1a2b&Pid_0c01\\SN1\\Device Parameters");
        make(u"SYSTEM\\" + s + u"\\Enum\\USB\\Vid_1a2b&Pid_0c01\\SN2");
        make(u"SYSTEM\\" + s + u"\\Enum\\USB\\Vid_1a2b&Pid_0c02\\SN1");
    }
    deletePnPreg(0x1a2b, 0x0c01);
    for (const auto& s : sets) {
        EXPECT_FALSE(exists(u"SYSTEM\\" + s + u"\\Enum\\USB\\Vid_1a2b&Pid_0c01")) << rx::ToUtf8(s);
        EXPECT_TRUE(exists(u"SYSTEM\\" + s + u"\\Enum\\USB\\Vid_1a2b&Pid_0c02\\SN1")) << rx::ToUtf8(s);
    }
    EXPECT_EQ(GrantEveryoneFullAccess(u"MACHINE\\SYSTEM"), 1);
    LTforgetOSCode();
}

TEST(RunOnce, TakesTheFirstFreeValueAndNeverOverwrites) {
    rxtest::TempRoot root;
    const char16_t* kKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
    auto value = [&](const char16_t* name) {
        HKEY k = nullptr;
        WCHAR buf[256] = {};
        DWORD size = sizeof buf - 2;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &k) != ERROR_SUCCESS) return std::string("-");
        LONG r = RegQueryValueExW(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
        RegCloseKey(k);
        return r == ERROR_SUCCESS ? rx::ToUtf8(buf) : std::string("-");
    };
    EXPECT_EQ(LTSetRunOnce("first.exe"), 1);
    EXPECT_EQ(LTSetRunOnce("second.exe /x"), 1);
    EXPECT_EQ(value(u"1"), "first.exe");
    EXPECT_EQ(value(u"2"), "second.exe /x");
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    RegDeleteValueW(k, u"1");
    RegCloseKey(k);
    EXPECT_EQ(LTSetRunOnce("third.exe"), 1);
    EXPECT_EQ(value(u"1"), "third.exe");
    // The command line is ANSI text (code page 1252 here): a program path
    // with an accented folder name is written as it reads.
    EXPECT_EQ(LTSetRunOnce("C:\\Temp\\Jos\xE9\\Parvex.exe /r"), 1);
    EXPECT_EQ(value(u"3"), "C:\\Temp\\Jos\u00e9\\Parvex.exe /r");
    // All of "1" to "999" taken: nothing is written.
    for (int i = 4; i <= 999; ++i) ASSERT_EQ(LTSetRunOnce("filler"), 1);
    EXPECT_EQ(value(u"999"), "filler");
    EXPECT_EQ(LTSetRunOnce("last.exe"), 0);
    EXPECT_EQ(value(u"999"), "filler");
    EXPECT_EQ(value(u"1000"), "-");
}

// The list of the USB devices is written under a name of the writer's own:
// what a killed writer left (and the fixed name an earlier version used)
// goes at the next write, a live writer's stays, and a list that cannot be
// put in place (its name taken by a folder) fails with the system's reason
// and leaves no temporary behind; the rescan a driver install runs says so.
TEST(UsbNodes, TheListIsWrittenWholeAndLeavesNothingBehind) {
    rxtest::TempRoot root;
    const std::string sys = root.path() + "/sys";
    rxtest::WriteFile(root.path() + "/system.ini", "[System]\r\nProfile=vista\r\n[USB]\r\nSysfsRoot=" + sys + "\r\n");
    fs::create_directories(sys + "/bus/usb/devices");
    const std::string usb = root.path() + "/usb";
    fs::create_directories(usb);
    const std::string killed = usb + "/.rxtmp-999999999.5-devices.ini", earlier = usb + "/devices.ini.new",
                      live = usb + "/" + rx::OwnedTempPrefix() + "other.ini";
    for (const std::string& f : {killed, earlier, live}) rxtest::WriteFile(f, "[Node2]\r\n");
    LTforgetOSCode();
    ASSERT_EQ(CM_Reenumerate_DevNode(1, 0), CR_SUCCESS);
    EXPECT_TRUE(fs::exists(usb + "/devices.ini"));
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_FALSE(fs::exists(earlier));
    EXPECT_TRUE(fs::exists(live));
    fs::remove(live);
    fs::remove(usb + "/devices.ini");
    fs::create_directories(usb + "/devices.ini/taken");
    errno = 0;
    EXPECT_EQ(CM_Reenumerate_DevNode(1, 0), static_cast<CONFIGRET>(CR_FAILURE));
    EXPECT_NE(errno, 0);
    EXPECT_EQ(LTRescanHW(), 0);
    std::vector<std::string> left;
    for (const fs::directory_entry& e : fs::directory_iterator(usb)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"devices.ini"});
    LTforgetOSCode();
}

TEST(UsbNodes, RemoveUSBDeviceNodesTakesTheDeviceAndItsPrinterFunction) {
    rxtest::TempRoot root;
    const std::string sys = root.path() + "/sys";
    rxtest::WriteFile(root.path() + "/system.ini",
                      "[System]\r\nProfile=vista\r\n[USB]\r\nSysfsRoot=" + sys + "\r\n");
    struct Device {
        const char *node, *vendor, *product, *id;
    };
    for (const Device& d : {Device{"1-1", "1a2b", "0c01", "MFG:VARSEL TORDANE;MDL:RXA;CMD:PCL;"},
                            Device{"1-2", "04b8", "0005", "MFG:Other;MDL:Model 9;CMD:ESC;"}}) {
        fs::path dir = fs::path(sys) / "bus/usb/devices" / d.node;
        fs::path iface = dir / (std::string(d.node) + ":1.0");
        fs::create_directories(iface);
        rxtest::WriteFile((dir / "idVendor").string(), std::string(d.vendor) + "\n");
        rxtest::WriteFile((dir / "idProduct").string(), std::string(d.product) + "\n");
        rxtest::WriteFile((iface / "bInterfaceClass").string(), "07\n");
        rxtest::WriteFile((iface / "ieee1284_id").string(), d.id);
    }
    LTforgetOSCode();
    ASSERT_EQ(CM_Reenumerate_DevNode(1, 0), CR_SUCCESS);
    auto view = [] {
        std::vector<std::string> ids;
        HDEVINFO set = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
        SP_DEVINFO_DATA data{};
        data.cbSize = sizeof data;
        for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &data); ++i) {
            char buf[1024] = {};
            DWORD type = 0;
            if (SetupDiGetDeviceRegistryPropertyA(set, &data, SPDRP_HARDWAREID, &type, reinterpret_cast<BYTE*>(buf),
                                                  sizeof buf, nullptr))
                ids.emplace_back(buf);
        }
        SetupDiDestroyDeviceInfoList(set);
        return ids;
    };
    ASSERT_EQ(view(), (std::vector<std::string>{"USB\\VID_1A2B&PID_0C01&REV_0100", "USBPRINT\\VARSEL_TORDANERXA",
                                                "USB\\VID_04B8&PID_0005&REV_0100", "USBPRINT\\OtherModel_9"}));
    RemoveUSBDeviceNodes(nullptr, 0x1a2b, 0x0c01);
    EXPECT_EQ(view(), (std::vector<std::string>{"USB\\VID_04B8&PID_0005&REV_0100", "USBPRINT\\OtherModel_9"}));
    DEVINST node = 0;
    EXPECT_EQ(CM_Locate_DevNodeA(&node, "USB\\USB001", 0), static_cast<CONFIGRET>(CR_NO_SUCH_DEVNODE));
    EXPECT_EQ(CM_Locate_DevNodeA(&node, "USB\\USB002", 0), static_cast<CONFIGRET>(CR_SUCCESS));
    // By the printer function's own id: the device goes with it.
    RemoveUSBDeviceNodes("USBPRINT\\OtherModel_9", 0, 0);
    EXPECT_TRUE(view().empty());
    // A device that is still attached is found again by the next enumeration.
    ASSERT_EQ(CM_Reenumerate_DevNode(1, 0), CR_SUCCESS);
    EXPECT_EQ(view().size(), 4u);
    LTforgetOSCode();
}
