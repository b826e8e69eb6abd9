// The printer-install library: OS detection, the INF driver record read from
// small INF fixtures, and the installation of the project's own driver from
// the installer media into the spooler store of a fresh state root, on each
// OS profile of the platform, with hostile INFs refused.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ltlib.h"
#include "rx/paths.h"
#include "rx/uiactions.h"
#include "rx/uiresponder.h"
#include "rx/winreg.h"
#include "rx/wstr.h"
#include "lpdlistener.h"
#include "rxtest.h"
#include "need.h"

namespace fs = std::filesystem;

namespace {

constexpr char kModel[] = "RXA PCL Driver";
constexpr char kHwid[] = "usbprint\\varselrxa_pcl_drivere1f0";
// Drive D: of the test is the folder drive_d of its state root, where Media() puts the package.
constexpr char kSource[] = "D:\\media\\Drivers\\RXPCL";
constexpr char kInf[] = "D:\\media\\Drivers\\RXPCL\\RXPCL.INF";
// The order is part of what is tested: the dependent files of the installed driver are compared in
// it, and the number of entries gives the expected progress steps.
const char* const kPackageFiles[] = {"RUVA6G2.DLL", "RUVA5G2.DLL", "RUVAXG2.DLL", "RUVA6U2.DLL", "RUVA6T2.DLL",
                                     "VEDIZOZ.DLL", "RUVAQBD.DLL", "RUVAQPN.DLL", "RUVA6G2.INI", "RUVA6G2.PPD",
                                     "RUVA6U2.HLP", "RXPCL.UNF", "RUVA620.qsf"};
constexpr UINT kProgressMessage = 0x8000 + 42;  // WM_APP + 42

// Global because the window procedure and the trace sink are plain functions without access to the
// fixture; SetUp() empties both before each test.
std::vector<unsigned> g_progress;
std::string g_trace;

// Keeps the percentage, which comes in wParam, and leaves every other message to the default
// procedure.
LRESULT ProgressProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == kProgressMessage) {
        g_progress.push_back(static_cast<unsigned>(w));
        return 1;
    }
    return DefWindowProcW(h, m, w, l);
}

// Lines are appended as they come, so the tests look for a part of the text and do not compare
// whole lines.
void TraceSink(int, const char* line, void*) { g_trace += line; }

// Gives text with bare line feeds the line ends of a Windows file: "a\nb" becomes "a\r\nb".
std::string Dos(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// A listing of a folder tree: relative path -> bytes ("<dir>" for folders).
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
    // Two of these maps are equal only when the same folders and files exist with the same bytes,
    // so one comparison finds anything added, removed or changed. A folder that does not exist
    // gives an empty map.
    std::map<std::string, std::string> m;
    std::error_code ec;
    if (!fs::exists(dir, ec)) return m;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); ++it) {
        std::string rel = fs::relative(it->path(), dir).string();
        m[rel] = it->is_directory() ? std::string("<dir>") : rxtest::ReadFile(it->path().string());
    }
    return m;
}

std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> n;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) n.push_back(e.path().filename().string());
    // The order in which a folder is read is not defined, so the names are sorted before they are
    // compared with a fixed list.
    std::sort(n.begin(), n.end());
    return n;
}

// Null becomes an empty string, so a record without a monitor or a help file can be compared as
// text.
std::string Narrow(const char16_t* s) { return s ? rx::ToUtf8(s) : std::string(); }

// Each test works in a state root of its own, starts on the XP profile and collects the library's
// trace. Install() runs the whole installation from the package that Media() lays down; Drivers(),
// Tree() and Snapshot() show what came of it.
class LtLib : public ::testing::Test {
protected:
    // The window class and the library's initialisation belong to the process, so they are set up
    // once and not for each test.
    static void SetUpTestSuite() {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = ProgressProc;
        wc.lpszClassName = u"RxProgressProbe";
        RegisterClassExW(&wc);
        LTinitLibrary();
    }

    void SetUp() override {
        g_progress.clear();
        g_trace.clear();
        // The sink is set before the profile is written, so whatever the library traces from then
        // on is in g_trace.
        LTsetTraceSink(TraceSink, nullptr);
        Profile("xp");
    }
    void TearDown() override {
        LTsetTraceSink(nullptr, nullptr);
        // The library keeps the OS code it found; without this the next test would start with the
        // profile of this one.
        LTforgetOSCode();
    }

    // The whole system.ini is written anew, so other settings in it are lost. The OS code has to
    // be forgotten afterwards, or the library would go on with the earlier system.
    void Profile(const std::string& name) {
        rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=" + name + "\r\n");
        LTforgetOSCode();
    }

    // The media's driver package under D:\media\Drivers\RXPCL; the INF text
    // may be replaced.
    fs::path Media(const std::string& inf = std::string()) {
        // Can be called again within a test: existing files are overwritten, and a call without an
        // INF text puts the media's own INF back.
        fs::path dst = fs::path(root_.path()) / "drive_d/media/Drivers/RXPCL";
        fs::create_directories(dst);
        for (const auto& e : fs::directory_iterator(RX_MEDIA_DIR))
            fs::copy_file(e.path(), dst / e.path().filename(), fs::copy_options::overwrite_existing);
        // Written after the copy, which would otherwise replace it with the INF of the media.
        if (!inf.empty()) rxtest::WriteFile((dst / "RXPCL.INF").string(), Dos(inf));
        return dst;
    }

    std::string MediaInf() { return rxtest::ReadFile(std::string(RX_MEDIA_DIR) + "/RXPCL.INF"); }

    // Returns the library's own code, where 0 is success. A caller that passes rec owns the record
    // and gives it back with LTFreeDriverData(). The progress message is passed only along with a
    // window.
    int Install(int target, DRIVERFROMINF** rec = nullptr, HWND window = nullptr, int installType = 0) {
        DWORD reboot = 0;
        int rc = LTInstallPrinterDriver(kSource, kInf, "", target, installType, &reboot, 0, rec, window,
                                        window ? kProgressMessage : 0, 0);
        if (rc == 0) {
            EXPECT_EQ(reboot, 0u);  // nothing on Linux is ever in use
        }
        return rc;
    }

    // The drivers of an environment at level 6, by name.
    std::map<std::string, std::vector<std::string>> Drivers(const char16_t* env) {
        DWORD need = 0, count = 0;
        EnumPrinterDriversW(nullptr, const_cast<LPWSTR>(env), 6, nullptr, 0, &need, &count);
        // One byte more than needed, so the buffer is not empty when no driver is installed and
        // need is 0.
        std::vector<BYTE> buf(need + 1);
        std::map<std::string, std::vector<std::string>> out;
        if (!EnumPrinterDriversW(nullptr, const_cast<LPWSTR>(env), 6, buf.data(), need, &need, &count)) return out;
        auto* d = reinterpret_cast<DRIVER_INFO_6W*>(buf.data());
        for (DWORD i = 0; i < count; ++i) {
            // The tests read this list by position: 0 version, 1 driver, 2 data, 3 configuration,
            // 4 help, 5 monitor, 6 hardware id, 7 provider, 8 URL, 9 models section, 10 driver
            // version, 11 date. From 12 on come the dependent files, so a new field has to go in
            // with care for these numbers.
            std::vector<std::string> f{std::to_string(d[i].cVersion), Narrow(d[i].pDriverPath), Narrow(d[i].pDataFile),
                                       Narrow(d[i].pConfigFile), Narrow(d[i].pHelpFile), Narrow(d[i].pMonitorName),
                                       Narrow(d[i].pszHardwareID), Narrow(d[i].pszProvider), Narrow(d[i].pszOEMUrl),
                                       Narrow(d[i].pszMfgName), std::to_string(d[i].dwlDriverVersion),
                                       std::to_string((ULONGLONG{d[i].ftDriverDate.dwHighDateTime} << 32) |
                                                      d[i].ftDriverDate.dwLowDateTime)};
            // The dependent files follow one another, each with its terminator, up to an empty
            // string; the step is the length plus one.
            for (const char16_t* p = d[i].pDependentFiles; p && *p; p += std::char_traits<char16_t>::length(p) + 1)
                f.push_back(Narrow(p));
            out[Narrow(d[i].pName)] = f;
        }
        return out;
    }

    // The same place as C:\WINDOWS\system32\spool\drivers, seen from Linux.
    fs::path Tree() const { return fs::path(root_.path()) / "drivers"; }

    // A member, so the root exists before SetUp() writes into it and goes only after TearDown().
    rxtest::TempRoot root_;
};

// Each profile is written to system.ini and read back through the library: the code, the index of
// that code and the environment of that index. The indexes are the target numbers that the
// installation tests pass to Install().
TEST_F(LtLib, OsCodeAndIndexFollowTheProfile) {
    struct Case {
        const char* profile;
        OSCODE code;
        OSINDEX index;
        const char* environment;
    } cases[] = {
        {"2000", OSCODE_WIN2000, 3, "Windows NT x86"},       {"xp", OSCODE_WINXP, 4, "Windows NT x86"},
        {"xpx64", OSCODE_WINXP_X64, 7, "Windows x64"},       {"2003x64", OSCODE_WIN2003_X64, 8, "Windows x64"},
        {"vista", OSCODE_VISTA, 6, "Windows NT x86"},        {"vistax64", OSCODE_VISTA_X64, 9, "Windows x64"},
        // A later system than the library knows by name keeps its code and
        // installs as the newest one it knows of its kind.
        {"win7", OSCODE_NT_OTHER, 6, "Windows NT x86"},      {"win7x64", OSCODE_NT_OTHER, 9, "Windows x64"},
    };
    for (const auto& c : cases) {
        // Profile() also drops the code kept from the row before, so each row is detected afresh.
        Profile(c.profile);
        EXPECT_EQ(LTgetOSCode(), c.code) << c.profile;
        EXPECT_EQ(LTgetOSIndex(LTgetOSCode()), c.index) << c.profile;
        EXPECT_STREQ(LTgetEnvironment(c.index), c.environment) << c.profile;
        EXPECT_TRUE(LTisNTFamily(c.code) && LTis2000OrLater(c.code) && !LTis9x(c.code)) << c.profile;
    }
    // The codes no profile gives, through the index table.
    EXPECT_EQ(LTgetOSIndex(0), 0);
    EXPECT_EQ(LTgetOSIndex(OSCODE_WIN98SE), 0);
    EXPECT_EQ(LTgetOSIndex(OSCODE_WINME), 1);
    EXPECT_EQ(LTgetOSIndex(OSCODE_NT4), 2);
    EXPECT_EQ(LTgetOSIndex(OSCODE_WIN32S), 7);
    EXPECT_FALSE(LTis9x(OSCODE_WIN32S));

    rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=xp\r\nServicePack=2\r\n");
    // No LTforgetOSCode() stands between the two writes of system.ini, so the service pack has to
    // be read anew on each call: first 2, then 0 when the entry is gone.
    EXPECT_EQ(LTgetServicePack(), 2);
    rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=xp\r\n");
    EXPECT_EQ(LTgetServicePack(), 0);
}

// The library keeps a progress window and an owner window. The test follows both through their
// life: unset, set, and still set after the window was destroyed.
TEST_F(LtLib, FrameStateProgressAndReboot) {
    EXPECT_EQ(LTreportProgress(50), 0);  // no progress target
    HWND w = CreateWindowExW(0, u"RxProgressProbe", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    LTsetProgressTarget(w, kProgressMessage);
    EXPECT_EQ(LTreportProgress(50), 1);
    LTsetOwnerWindow(w);
    EXPECT_EQ(LTgetOwnerWindow(), w);
    DestroyWindow(w);
    // The target still names the destroyed window: the report gives 0 and 60 does not reach the
    // list, which holds only the 50 from before.
    EXPECT_EQ(LTreportProgress(60), 0);
    EXPECT_EQ(g_progress, std::vector<unsigned>{50});
    // With its window gone the owner falls back to the desktop, so dialogs still have an owner.
    EXPECT_EQ(LTgetOwnerWindow(), GetDesktopWindow());
    EXPECT_NE(g_trace.find("--- Owner Window["), std::string::npos);
    // The library holds the target beyond the test, so it is cleared here for the next one.
    LTsetProgressTarget(nullptr, 0);

    std::string t = LTgetTimeText();
    EXPECT_EQ(t.size(), 21u) << t;
    EXPECT_EQ(LTrebootSystem(), 1);
    EXPECT_EQ(rxtest::ReadFile(root_.path() + "/shutdown.log"), "2 0\n");  // recorded, never done

    char lower[] = "AbC\\DeF";
    EXPECT_STREQ(LTmbsLwr(lower), "abc\\def");
    // Only the first 3 bytes are compared, without regard to case: "USB" equals "usb" whatever
    // follows.
    EXPECT_EQ(LTmbsNBICmp("USBPRINT\\x", "usb", 3), 0);
    EXPECT_STREQ(LTmbsRChr("a\\b\\c", '\\'), "\\c");
    // Left without a value on purpose: the string compares equal only when the call writes the
    // terminator after its 4 bytes itself.
    char cut[8];
    EXPECT_STREQ(LTmbsNBCpy(cut, "abcdefghij", 4), "abcd");
}

// ---- the driver record from small INF fixtures ----------------------------------

struct RecordCase {
    const char* name;
    const char* body;  // the INF after [Version]
    int target;
    int installType;
    const char* filter;
    // Whether LTGetDriverData() is expected to give 1 and a record; where it is false there is no
    // record and expect stays empty.
    bool ok;
    std::map<std::string, std::string> expect;  // field -> value
};

// Turns a member of the record into text by a short name, so the expectations can be plain tables.
// Null reads "<null>", which keeps it apart from an empty string. A name that is not known gives a
// text no table expects, so a typing error fails the test.
std::string Field(const DRIVERFROMINF* r, const std::string& f) {
    auto s = [](const char* p) { return p ? std::string(p) : std::string("<null>"); };
    // Joins a list of strings that ends with an empty one: A.DLL and B.DAT read "A.DLL|B.DAT".
    // Both null and an empty list read "".
    auto multi = [](const char* p) {
        std::string out;
        for (; p && *p; p += std::strlen(p) + 1) out += std::string(out.empty() ? "" : "|") + p;
        return out;
    };
    if (f == "models") return s(r->modelsSection);
    if (f == "section") return s(r->installSection);
    if (f == "model") return s(r->modelName);
    if (f == "hwid") return s(r->hardwareId);
    if (f == "driver") return s(r->driverInfo.pDriverPath);
    if (f == "data") return s(r->driverInfo.pDataFile);
    if (f == "config") return s(r->driverInfo.pConfigFile);
    if (f == "help") return s(r->driverInfo.pHelpFile);
    if (f == "datatype") return s(r->driverInfo.pDefaultDataType);
    if (f == "monitor") return s(r->driverInfo.pMonitorName);
    if (f == "monitordll") return s(r->monitorInfo.pDLLName);
    if (f == "processor") return s(r->printerTemplate.pPrintProcessor);
    if (f == "processordll") return s(r->printProcessorDll);
    if (f == "version") return std::to_string(r->driverVersion);
    if (f == "date") {
        FILETIME ft = r->driverDate;
        return std::to_string((ULONGLONG{ft.dwHighDateTime} << 32) | ft.dwLowDateTime);
    }
    if (f == "oemurl") return s(r->oemUrl);
    if (f == "provider") return s(r->provider);
    if (f == "deps") return multi(r->driverInfo.pDependentFiles);
    if (f == "profiles") return multi(r->colorProfiles);
    if (f == "needs") {
        std::string out;
        // The needed sections are an array of pointers that ends with a null entry.
        for (int i = 0; r->needs[i]; ++i) out += std::string(i ? "|" : "") + r->needs[i];
        return out;
    }
    if (f == "staging") return s(r->stagingName);
    if (f == "kind") return std::to_string(r->infKind);
    if (f == "cversion") return std::to_string(r->driverInfo.cVersion);
    if (f == "env") return s(r->driverInfo.pEnvironment);
    return "<unknown field " + f + ">";
}

// Midnight of the day as a 64-bit count in decimal, high and low half joined. Drivers() and the
// "date" of Field() use the same form, so the three can be compared as text.
std::string FileTimeOf(int y, int m, int d) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    FILETIME ft{};
    SystemTimeToFileTime(&st, &ft);
    return std::to_string((ULONGLONG{ft.dwHighDateTime} << 32) | ft.dwLowDateTime);
}

// Each row writes an INF, reads it with LTGetDriverData() and compares the members it names. The
// first table varies the target and the kind of installation on one fixed INF; the second keeps
// the manufacturer lines and varies the install section.
TEST_F(LtLib, GetDriverDataReadsTheRecord) {
    const std::string version = "[Version]\nSignature=\"$Windows NT$\"\nClass=Printer\nProvider=%P%\n"
                                "DriverVer=07/15/2006,2.57.0.1\n[Strings]\nP=\"Maker Inc\"\n";
    // The order of the lines matters. In [Models.NTx86.5.1] the USB line stands third, after an
    // LPT line and another one, so a reader that took the first line would be caught. The
    // undecorated section has a model of its own, which shows when it is the one chosen.
    const std::string models =
        "[Manufacturer]\nMaker=Models,NTx86.5.1,NTamd64\n"
        "[Models]\n\"Plain\"=Sec,GEN\\plain\n"
        "[Models.NTx86.5.1]\n\"Lpt\"=Sec,LPTENUM\\Lpt1\n\"Other\"=Sec,ACME\\x\n\"Usb\"=Sec,USBPRINT\\Maker-Usb/1\n"
        "\"Lpt2\"=Sec,lptenum\\second\n"
        "[Models.NTamd64]\n\"Amd\"=Sec,USBPRINT\\amd\n"
        "[Sec]\nCopyFiles=Files\n[Files]\nA.DLL\n";
    const std::string u = std::to_string((2ULL << 48) | (57ULL << 32) | 1);
    // The same INF gives another model for each target: Usb for XP, Amd for XP x64 and Plain for
    // 2000, whose target takes the undecorated section. Installation type 2 takes the first LPT
    // line where type 0 takes the USB one.
    std::vector<RecordCase> cases = {
        {"decoration for XP", "", 4, 0, "", true,
         {{"models", "Models.NTx86.5.1"}, {"model", "Usb"}, {"hwid", "usbprint\\maker-usb/1"}, {"kind", "3"},
          {"staging", "maker_usb_1"}, {"cversion", "3"}, {"env", "Windows NT x86"}}},
        {"decoration for XP x64", "", 7, 0, "", true, {{"models", "Models.NTamd64"}, {"model", "Amd"}, {"env", "Windows x64"}}},
        {"no decoration for 2000", "", 3, 0, "", true, {{"models", "Models"}, {"model", "Plain"}}},
        {"network printers take the first LPT line", "", 4, 2, "", true, {{"model", "Lpt"}, {"kind", "0"}}},
        {"a filter that matches no line", "", 4, 0, "Other", false, {}},
        {"version, date and provider", "", 4, 0, "", true,
         {{"version", u}, {"date", FileTimeOf(2006, 7, 15)}, {"provider", "Maker Inc"}}},
        {"defaults of the seven keys", "", 4, 0, "", true,
         {{"driver", "Sec"}, {"data", "Sec"}, {"config", "Sec"}, {"help", "<null>"}, {"datatype", "<null>"},
          {"monitor", "<null>"}, {"processor", "WinPrint"}, {"processordll", "<null>"}, {"deps", ""}}},
    };
    // Sections that replace parts of the fixture.
    struct Variant {
        const char* name;
        std::string inf;
        int target;
        bool ok;
        std::map<std::string, std::string> expect;
    };
    // One manufacturer with one model, whose install section is Sec; each variant adds that
    // section and what it refers to.
    const std::string one = "[Manufacturer]\nM=Mods\n[Mods]\n\"One\"=Sec,USBPRINT\\one\n";
    // The first three rows show which section wins: for XP [Sec.NTx86] goes before [Sec.NT] and
    // that before [Sec], while a 9x target keeps to [Sec]. They show the defaults too: with
    // DriverFile=D.DLL the configuration file follows the driver file, but the data file takes the
    // name of the section. Dependent files come from CopyFiles sections bound for 66000; those
    // bound for 23 or 66003 give colour profiles.
    std::vector<Variant> variants = {
        {".NTx86 section", one + "[Sec]\n[Sec.NT]\n[Sec.NTx86]\nDriverFile=D.DLL\n", 4, true,
         {{"section", "Sec.NTx86"}, {"driver", "D.DLL"}, {"config", "D.DLL"}, {"data", "Sec.NTx86"}}},
        {".NT section", one + "[Sec]\n[Sec.NT]\n", 4, true, {{"section", "Sec.NT"}}},
        {"plain section on 9x", one + "[Sec]\n[Sec.NTx86]\n", 0, true, {{"section", "Sec"}, {"cversion", "0"},
                                                                           {"env", "Windows 4.0"}}},
        {"monitor and processor in one field",
         one + "[Sec]\nDataSection=D\n[D]\nLanguageMonitor=\"Mon Name,mon.dll\"\nPrintProcessor=\"Proc,proc.dll\"\n", 4,
         true, {{"monitor", "Mon Name"}, {"monitordll", "mon.dll"}, {"processor", "Proc"}, {"processordll", "proc.dll"}}},
        {"monitor and processor in two fields",
         one + "[Sec]\nLanguageMonitor=Mon Name,mon.dll\nPrintProcessor=Proc,proc.dll\n", 4, true,
         {{"monitor", "Mon Name"}, {"monitordll", "mon.dll"}, {"processor", "Proc"}, {"processordll", "proc.dll"}}},
        {"a monitor without its DLL", one + "[Sec]\nLanguageMonitor=\"Mon\"\n", 4, true,
         {{"monitor", "Mon"}, {"monitordll", "<null>"}}},
        {"DriverVer with three numbers",
         "[Version]\nSignature=$Chicago$\nClass=Printer\nDriverVer=01/02/2003,1.2.3\n" + one + "[Sec]\n", 4, true,
         {{"version", "0"}, {"date", FileTimeOf(2003, 1, 2)}}},
        {"the OEM URL of the models section", one + "[Sec]\n[OEM URLS]\nmods=\"http://a\"\nMods=\"http://b\"\n", 4, true,
         {{"oemurl", "http://b"}}},
        {"dependent files and a colour profile",
         one + "[Sec]\nCopyFiles=Files,@prof.icm,Nothing\n[Files]\nA.DLL\nB.DAT,SRC.DAT\n"
               "[DestinationDirs]\nDefaultDestDir=66003\nFiles=66000\n",
         4, true, {{"deps", "A.DLL|B.DAT"}, {"profiles", "prof.icm"}}},
        {"a colour section", one + "[Sec]\nCopyFiles=Files,Col\n[Files]\nA.DLL\n[Col]\nx.icm\n"
                                   "[DestinationDirs]\nDefaultDestDir=66000\nCol=23\n",
         4, true, {{"deps", "A.DLL"}, {"profiles", "x.icm"}}},
        {"Needs over two lines", one + "[Sec]\nNeeds=N1,N2\nNeeds=N3\nCopyFiles=F\n[N1]\nCopyFiles=G\n[F]\nA.DLL\n[G]\nB.DLL\n"
                                       "[DestinationDirs]\nDefaultDestDir=66000\n",
         4, true, {{"needs", "N1|N2|N3"}, {"deps", "A.DLL|B.DLL"}}},
        {"Include", one + "[Sec]\nInclude=inc.inf\nNeeds=IncSec\n", 4, true, {{"needs", "IncSec"}}},
        {"no [Manufacturer]", "[Sec]\n", 4, false, {}},
        // An INF whose model names sections it lacks describes no driver.
        {"no install section", one, 4, false, {}},
        {"no data section", one + "[Sec]\nDataSection=Gone\n", 4, false, {}},
        {"an eleventh needed section", one + "[Sec]\nNeeds=A,B,C,D,E,F\nNeeds=G,H,I,J,K\n", 4, false, {}},
        {"a hardware id that names the parent folder", "[Manufacturer]\nM=Mods\n[Mods]\n\"One\"=Sec,USBPRINT\\..\n[Sec]\n", 4,
         true, {{"hwid", "usbprint\\.."}, {"staging", "__QuilletTemp_"}}},
    };
    // Seen by the library as E:\fixtures.
    const fs::path dir = fs::path(root_.path()) / "drive_e/fixtures";
    fs::create_directories(dir);
    // The file that the "Include" variant names; it lies beside case.inf because the INF gives
    // only its bare name.
    rxtest::WriteFile((dir / "inc.inf").string(),
                      Dos("[Version]\nSignature=\"$Windows NT$\"\nClass=Printer\n[IncSec]\nCopyFiles=@inc.dll\n"));
    // All rows share the one file name case.inf, so the library has to read the file again each
    // time. An ASSERT in here leaves only this lambda, and the rows after it still run.
    auto check = [&](const std::string& name, const std::string& inf, int target, int type, const char* filter, bool ok,
                     const std::map<std::string, std::string>& expect) {
        rxtest::WriteFile((dir / "case.inf").string(), Dos(inf));
        DRIVERFROMINF* r = nullptr;
        int rc = LTGetDriverData("E:\\fixtures\\case.inf", filter, target, type, &r);
        ASSERT_EQ(rc, ok ? 1 : 0) << name << "\n" << g_trace;
        // Checked before any member is read: a failed call has to leave the pointer null.
        ASSERT_EQ(r != nullptr, ok) << name;
        for (const auto& [f, v] : expect) {
            std::string got = Field(r, f);
            // Only the start of a temporary folder's name is fixed, so only that part is compared.
            if (f == "staging" && v == "__QuilletTemp_")
                EXPECT_EQ(got.rfind(v, 0), 0u) << name << ": " << got;
            else
                EXPECT_EQ(got, v) << name << ": " << f;
        }
        // Also reached with null, after the rows that expect a failure.
        LTFreeDriverData(r);
    };
    for (const auto& c : cases) check(c.name, version + models, c.target, c.installType, c.filter, c.ok, c.expect);
    for (const auto& v : variants) {
        // A variant that brings its own [Version] section is used as it stands; the others get the
        // common one in front.
        std::string inf = v.inf.rfind("[Version]", 0) == 0 ? v.inf : version + v.inf;
        check(v.name, inf, v.target, 0, "", v.ok, v.expect);
    }
    // The trace is not cleared between the rows, so the messages of the failing variants can all
    // be looked for here.
    EXPECT_NE(g_trace.find("getDriverData() no install section [Sec]"), std::string::npos) << g_trace;
    EXPECT_NE(g_trace.find("getDriverData() no data section [Gone]"), std::string::npos) << g_trace;
    // The reason of the last failure names the INF and what it lacks.
    rxtest::WriteFile((dir / "case.inf").string(), Dos(version + one));
    DRIVERFROMINF* none = nullptr;
    // The earlier rows left reasons of their own; after clearing, the description can only come
    // from the one call below.
    LTclearFailure();
    EXPECT_EQ(LTGetDriverData("E:\\fixtures\\case.inf", "", 4, 0, &none), 0);
    EXPECT_EQ(LTdescribeFailure(),
              "the INF file E:\\fixtures\\case.inf cannot be used: it lacks the install section [Sec] of the model One: "
              "The data is invalid (13)");
    EXPECT_NE(g_trace.find("getNeeds() more than 10 needed sections"), std::string::npos) << g_trace;
    EXPECT_NE(g_trace.find("makeStagingName() hardware id [usbprint\\..] names no plain folder"), std::string::npos);
}

// ---- installation from the media ------------------------------------------------------

namespace {

// Whether the colour profile is associated with the printer (its printer
// data key "ColorProfiles" names it).
bool ProfileAssociated(const char16_t* printer, const char16_t* profile) {
    // Only the result code counts, not the value. The buffer holds one DWORD, so a longer value
    // would come back as an error and read as "not associated".
    HANDLE h = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(printer), &h, nullptr)) return false;
    DWORD type = 0, one = 0, need = 0;
    const DWORD rc = GetPrinterDataExW(h, u"ColorProfiles", profile, &type, reinterpret_cast<LPBYTE>(&one), sizeof one,
                                       &need);
    ClosePrinter(h);
    return rc == ERROR_SUCCESS;
}

}  // namespace

// The whole way of one installation: the progress messages, the driver record in the spooler, the
// files on disk, the colour profile, the INF copy of the system, and then a second installation
// over the first.
TEST_F(LtLib, InstallsTheMediaDriverOnXp) {
    const fs::path media = Media();
    HWND progress = CreateWindowExW(0, u"RxProgressProbe", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    DRIVERFROMINF* rec = nullptr;
    ASSERT_EQ(Install(4, &rec, progress), 0) << g_trace;
    ASSERT_NE(rec, nullptr);

    // Progress in order: read, copy start, one step per file, before and
    // after the registration.
    std::vector<unsigned> want{5, 10};
    // and the colour profile and the driver-interface library
    const int files = static_cast<int>(std::size(kPackageFiles)) + 2;
    // The copy runs from 10 to 80 in whole numbers. With 15 files the first step is 10 + 70 / 15 =
    // 14, the second 10 + 140 / 15 = 19 and the last 10 + 70 = 80; 85 and 95 follow around the
    // registration.
    for (int i = 1; i <= files; ++i) want.push_back(10 + i * 70 / files);
    want.insert(want.end(), {85, 95});
    EXPECT_EQ(g_progress, want);

    auto drivers = Drivers(u"Windows NT x86");
    // Asserted first, because the lines below read the entry by position, and operator[] would
    // make an empty one for a missing driver.
    ASSERT_EQ(drivers.count(kModel), 1u) << g_trace;
    const auto& d = drivers[kModel];
    const std::string dir = "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\";
    EXPECT_EQ(d[0], "3");
    EXPECT_EQ(d[1], dir + "RUVA6G2.DLL");
    EXPECT_EQ(d[2], dir + "RUVA6G2.PPD");
    EXPECT_EQ(d[3], dir + "RUVA6U2.DLL");
    EXPECT_EQ(d[4], dir + "RUVA6U2.HLP");
    EXPECT_EQ(d[5], "");  // no language monitor
    EXPECT_EQ(d[6], kHwid);
    EXPECT_EQ(d[7], "VARSEL TORDANE");
    EXPECT_EQ(d[8], "http://www.varsel-tordane.example/printers");
    EXPECT_EQ(d[9], "VARSEL.NTx86.5.1");
    EXPECT_EQ(d[10], std::to_string((2ULL << 48) | (57ULL << 32) | 1));
    EXPECT_EQ(d[11], FileTimeOf(2006, 7, 15));
    // From position 12 on the entry holds the dependent files, in the order the INF lists them.
    std::vector<std::string> deps(d.begin() + 12, d.end()), wantDeps;
    for (const char* f : kPackageFiles) wantDeps.push_back(dir + f);
    // The driver-interface library in the sub-folder Driver.ini names.
    wantDeps.push_back(dir + "RXPCL\\RXDRVIF.DLL");
    EXPECT_EQ(deps, wantDeps);

    // The uninstall descriptor lies beside the driver's files and opens as a
    // printer INF.
    HINF unf = SetupOpenInfFileA("C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\RXPCL.UNF", "Printer",
                                 INF_STYLE_WIN4, nullptr);
    ASSERT_NE(unf, INVALID_HANDLE_VALUE);
    // The name in the descriptor has to equal the model: the removal looks for the OEM INF or
    // package to delete by this text.
    INFCONTEXT uc;
    char driverName[64] = "";
    ASSERT_TRUE(SetupFindFirstLineA(unf, "DriverInfo", "DriverName", &uc));
    ASSERT_TRUE(SetupGetStringFieldA(&uc, 1, driverName, sizeof driverName, nullptr));
    EXPECT_STREQ(driverName, kModel);
    SetupCloseInfFile(unf);

    // The files, byte for byte; the staging folder named after the hardware
    // id stays beside the version folder; the colour profile.
    for (const char* f : kPackageFiles)
        EXPECT_EQ(rxtest::ReadFile((Tree() / "w32x86/3" / f).string()), rxtest::ReadFile((media / f).string())) << f;
    EXPECT_EQ(rxtest::ReadFile((Tree() / "w32x86/3/RXPCL/RXDRVIF.DLL").string()),
              rxtest::ReadFile((media / "RXDRVIF.DLL").string()));
    // The staging folder is the hardware id in lower case without its "usbprint\" part.
    EXPECT_EQ(Names(Tree() / "w32x86"), (std::vector<std::string>{"3", "varselrxa_pcl_drivere1f0"}));
    EXPECT_EQ(rxtest::ReadFile((Tree() / "color/sRGB.icm").string()), rxtest::ReadFile((media / "sRGB.icm").string()));
    EXPECT_STREQ(rec->colorProfiles, "sRGB.icm");
    // The profile is already in the colour folder, and installing it by name works there. A name
    // that leads out of that folder is refused, and so is a file whose content is no profile, the
    // latter with ERROR_INVALID_DATA.
    EXPECT_EQ(LTinstallColorProfile(nullptr, "sRGB.icm"), 1);
    EXPECT_EQ(LTinstallColorProfile(nullptr, "..\\RXPCL.INF"), 0);
    rxtest::WriteFile((Tree() / "color/bad.icm").string(), "not a profile");
    EXPECT_EQ(LTinstallColorProfile(nullptr, "bad.icm"), 0);
    EXPECT_EQ(LTgetLastError(), static_cast<int>(ERROR_INVALID_DATA));
    // An association needs a printer to hang on, so one is made on the new driver; for a printer
    // that does not exist the call gives 0.
    ASSERT_TRUE(RxAddPrinter(u"RX Installed", rx::FromUtf8(kModel).c_str(), u"C:\\out\\p.prn", nullptr));
    EXPECT_EQ(LTassociateColorProfile(nullptr, "sRGB.icm", "RX Installed"), 1);
    EXPECT_TRUE(ProfileAssociated(u"RX Installed", u"sRGB.icm"));
    EXPECT_EQ(LTassociateColorProfile(nullptr, "sRGB.icm", "No Such Printer"), 0);

    // The INF of a class in the media folder.
    char found[MAX_PATH], name[MAX_PATH] = "x";
    EXPECT_EQ(LTGetInfFile(kSource, "Printer", found, name), 1);
    EXPECT_STREQ(found, kInf);
    EXPECT_STREQ(name, "");
    // In a folder the class is matched, and no INF there is of class USB; the name pointer may be
    // null.
    EXPECT_EQ(LTGetInfFile(kSource, "USB", found, nullptr), 0);
    EXPECT_EQ(LTGetInfFile(kInf, "USB", found, nullptr), 1);  // a file is taken as it is

    // The system's INF copy, and the same name for the same INF again.
    EXPECT_STREQ(rec->installedInf, "C:\\WINDOWS\\inf\\oem0.inf");
    const fs::path infDir = fs::path(root_.path()) / "windows/inf";
    // Sorting goes by byte value, so "PNF" in capitals stands before "inf".
    EXPECT_EQ(Names(infDir), (std::vector<std::string>{"oem0.PNF", "oem0.inf"}));
    EXPECT_EQ(rxtest::ReadFile((infDir / "oem0.inf").string()), rxtest::ReadFile((media / "RXPCL.INF").string()));

    // Freed only here because installedInf and colorProfiles are read from the record above.
    LTFreeDriverData(rec);

    g_trace.clear();
    ASSERT_EQ(Install(4), 0) << g_trace;
    // Still oem0 alone: the same INF installed twice must not leave an oem1 beside it.
    EXPECT_EQ(Names(infDir), (std::vector<std::string>{"oem0.PNF", "oem0.inf"}));
    // The hardware-id folder existed: the second installation staged in a
    // folder of its own and removed only that one.
    EXPECT_EQ(Names(Tree() / "w32x86"), (std::vector<std::string>{"3", "varselrxa_pcl_drivere1f0"}));
    DestroyWindow(progress);
}

// Runs the built print command with the test's state root.
int RunPrint(const std::vector<std::string>& args, std::string& output) {
    // Each argument goes between single quotes, so spaces and backslashes reach the command as
    // they are; an argument must not hold a single quote itself.
    std::string cmd = std::string(RX_BIN_DIR) + "/rxprint";
    for (const auto& a : args) cmd += " '" + a + "'";
    // Error messages join the normal output, so a failing test can print both.
    cmd += " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) output.append(buf, n);
    int st = pclose(p);
    // The exit code of the command, or -1 when it could not be started or did not end by itself.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The job without the lines that carry the time or the job identifier.
std::string Stable(const std::string& job) {
    // Two jobs made at different moments differ in these lines alone if the driver works the same.
    // Only lines that begin with @PJL are candidates, so page data that happens to hold "TIME"
    // stays in the comparison.
    std::string out;
    size_t pos = 0;
    while (pos < job.size()) {
        size_t nl = job.find('\n', pos);
        // The line keeps its line feed, so what is left joins up byte for byte; a last line
        // without one is taken to the end.
        std::string line = job.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos + 1);
        pos = nl == std::string::npos ? job.size() : nl + 1;
        if (line.rfind("@PJL", 0) == 0 &&
            (line.find("TIME") != std::string::npos || line.find("DATE") != std::string::npos ||
             line.find("JOBID") != std::string::npos))
            continue;
        out += line;
    }
    return out;
}

// Prints the same sample twice: once on the driver the installer put in place, once in an empty
// root where the command sets up the driver itself. Apart from time and identifier the two jobs
// must be equal.
TEST_F(LtLib, APrinterOnTheInstalledDriverPrintsTheSameJob) {
    Media();
    ASSERT_EQ(Install(4), 0) << g_trace;
    std::string out;
    const std::string installed = root_.path() + "/jobs/installed.prn";
    ASSERT_EQ(RunPrint({"--driver", kModel, "--output", installed}, out), 0) << out;
    // The command used the installed files: it copied none of its own.
    EXPECT_EQ(rxtest::ReadFile((Tree() / "w32x86/3/RUVA6G2.DLL").string()),
              rxtest::ReadFile(std::string(RX_MEDIA_DIR) + "/RUVA6G2.DLL"));
    // Read into memory before the second root is made.
    std::string job = rxtest::ReadFile(installed);
    ASSERT_EQ(job.rfind("\x1b%-12345X@PJL", 0), 0u) << job.substr(0, 40);
    EXPECT_NE(job.find("@PJL ENTER LANGUAGE"), std::string::npos);

    rxtest::TempRoot other;  // the command's own set-up, in a root of its own
    const std::string own = other.path() + "/jobs/own.prn";
    out.clear();
    ASSERT_EQ(RunPrint({"--output", own}, out), 0) << out;
    EXPECT_EQ(Stable(job), Stable(rxtest::ReadFile(own)));
}

// A driver installed by another road (the print command's own set-up
// installs the driver's files but not its colour profile): the installer
// finds it installed and only reads the INF, and adding a printer on it
// installs the profile from the driver package, as the INF would have
// copied it. A profile that is nowhere is named, with both places looked in.
TEST_F(LtLib, APrinterOnADriverInstalledWithoutItsProfileGetsItFromThePackage) {
    const fs::path media = Media();
    // Installs everything first; the profile is taken away below to get the state the other road
    // leaves.
    ASSERT_EQ(Install(4, nullptr, nullptr, 1), 0) << g_trace;
    const fs::path profile = Tree() / "color/sRGB.icm";
    ASSERT_TRUE(fs::remove(profile));
    DRIVERFROMINF* rec = nullptr;
    // More than 0 is enough here: the driver is installed already and the call only has to deliver
    // the record.
    ASSERT_GT(LTGetDriverData(kInf, "", 4, 1, &rec), 0) << g_trace;
    ASSERT_NE(rec, nullptr);
    // The folder the INF was read from, and the place where the printer's profile is looked for
    // when the colour folder lacks it.
    EXPECT_STREQ(rec->packageFolder, kSource);
    char finalName[300] = "", port[300] = "";
    // Clears earlier reasons, so a detail printed on failure belongs to this call.
    LTclearFailure();
    EXPECT_EQ(LTAddPrinter(nullptr, rec, "Parallel", "LPT1:", 0, "", 0, 0, "", finalName, nullptr, nullptr, nullptr,
                           nullptr, 0, port),
              0)
        << LTgetFailureDetail() << "\n" << g_trace;
    EXPECT_STREQ(finalName, "Parallel");
    // The profile is back in the colour folder, copied from the package, and the printer is
    // associated with it.
    EXPECT_EQ(rxtest::ReadFile(profile.string()), rxtest::ReadFile((media / "sRGB.icm").string()));
    EXPECT_TRUE(ProfileAssociated(u"Parallel", u"sRGB.icm"));
    // Neither in the colour folder nor in the package: the printer stays,
    // the call says -99 and the detail names the profile and both folders.
    ASSERT_TRUE(fs::remove(profile));
    // With the first removal the profile is now gone from both places that are searched.
    ASSERT_TRUE(fs::remove(media / "sRGB.icm"));
    EXPECT_EQ(LTAddPrinter(nullptr, rec, "Second", "LPT2:", 0, "", 0, 0, "", finalName, nullptr, nullptr, nullptr,
                           nullptr, 0, port),
              -99);
    const std::string detail = LTgetFailureDetail();
    EXPECT_NE(detail.find("the colour profiles of the printer Second cannot be installed: the colour profile sRGB.icm "
                          "is neither in the colour folder C:\\WINDOWS\\system32\\spool\\drivers\\color nor in "
                          "the driver package D:\\media\\Drivers\\RXPCL"),
              std::string::npos)
        << detail;
    EXPECT_EQ(LTgetLastError(), static_cast<int>(ERROR_FILE_NOT_FOUND));
    // The failed search leaves no empty or partial file behind.
    EXPECT_FALSE(fs::exists(profile));
    LTFreeDriverData(rec);
}

namespace {

// A value of the cipher's settings key, or nothing.
std::vector<BYTE> CipherSetting(const char16_t* name, DWORD* type) {
    // Asks for the size first and then for the bytes. An absent key, an absent value and a failed
    // read all give an empty vector, and type is then no guide.
    HKEY key = nullptr;
    std::vector<BYTE> out;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\VARSEL TORDANE\\PCL\\Graphics", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return out;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, type, nullptr, &size) == ERROR_SUCCESS) {
        out.resize(size);
        if (RegQueryValueExW(key, name, nullptr, type, out.data(), &size) != ERROR_SUCCESS) out.clear();
    }
    RegCloseKey(key);
    return out;
}

}  // namespace

// The registry entries of the install section (the cipher's key table and
// public box key text of the media's INF) go in with a driver for the
// running system, as the INF writes them, and not with a driver for
// another system; an install section whose entries cannot be written
// installs nothing and says so.
TEST_F(LtLib, TheInstallSectionsRegistryEntriesGoInForTheRunningSystem) {
    // Three installations in one root: one with a broken reference, which must leave nothing; one
    // for another system, which must leave the registry alone; and one for the running system,
    // which must write the values just as the INF gives them.
    std::string inf = MediaInf();
    // Media() puts the carriage returns back when it writes the text.
    inf.erase(std::remove(inf.begin(), inf.end(), '\r'), inf.end());
    // The bytes the INF gives the key table.
    const std::string head = "\"CipherKeyTable\",0x00000001,";
    const size_t at = inf.find(head);
    ASSERT_NE(at, std::string::npos);
    std::vector<BYTE> bytes;
    // The rest of the line is a comma-separated list of bytes in hexadecimal, so "0a" becomes 10.
    // The expected value is taken from the INF and not repeated here, so a changed table needs no
    // change in the test.
    std::istringstream line(inf.substr(at + head.size(), inf.find('\n', at) - at - head.size()));
    for (std::string b; std::getline(line, b, ',');) bytes.push_back(static_cast<BYTE>(std::stoul(b, nullptr, 16)));
    // Guards the comparison below: a line that was cut short or read wrongly would otherwise be
    // compared as if it were the table.
    ASSERT_GE(bytes.size(), 32u);

    std::string broken = inf;
    const size_t keys = broken.find("AddReg=RXPCL.Keys");
    ASSERT_NE(keys, std::string::npos);
    // 17 is the length of "AddReg=RXPCL.Keys". The new name points to a section that the INF does
    // not have.
    broken.replace(keys, 17, "AddReg=RXPCL.Missing");
    Media(broken);
    EXPECT_NE(Install(4), 0);
    EXPECT_NE(LTgetFailureDetail().find("registry entries of the install section RXPCL"), std::string::npos)
        << LTgetFailureDetail();
    EXPECT_TRUE(Drivers(u"Windows NT x86").empty()) << "nothing is installed";

    // Brings back the INF of the media in place of the broken one.
    Media();
    ASSERT_EQ(Install(3), 0) << g_trace;  // Windows 2000's driver on XP
    DWORD type = 0;
    // The driver went in, but its target is not the running system, so the key has no such value
    // yet.
    EXPECT_TRUE(CipherSetting(u"CipherKeyTable", &type).empty());
    ASSERT_EQ(Install(4), 0) << g_trace;
    EXPECT_EQ(CipherSetting(u"CipherKeyTable", &type), bytes);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    // The size is in bytes of UTF-16, and an empty string already takes 2 for its terminator; more
    // than 2 means there is text.
    EXPECT_GT(CipherSetting(u"PublicBoxKey", &type).size(), 2u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
}

// Each row installs in a root of its own and compares the files with the media. The rows differ in
// the road taken: staging or none, the driver store on Vista, and drivers for another system than
// the running one.
TEST_F(LtLib, InstallsOnTheOtherProfiles) {
    struct Case {
        const char* profile;
        int target;
        const char16_t* env;
        const char* versionFolder;
        // The models section the driver is expected to come from; it shows which decoration of the
        // INF was taken for the target.
        const char* mfg;
    } cases[] = {
        {"2000", 3, u"Windows NT x86", "w32x86/3", "VARSEL"},         // no staging; APD_COPY_ALL_FILES alone
        {"xpx64", 7, u"Windows x64", "x64/3", "VARSEL.NTamd64"},      // the x64 5.2 platform, same system
        {"xpx64", 3, u"Windows NT x86", "w32x86/3", "VARSEL"},        // the queue scanned, files flat
        {"xpx64", 4, u"Windows NT x86", "w32x86/3", "VARSEL.NTx86.5.1"},  // the x86 5.1 platform
        {"vista", 6, u"Windows NT x86", "w32x86/3", "VARSEL.NTx86.5.1"},  // through the driver store
        {"vistax64", 9, u"Windows x64", "x64/3", "VARSEL.NTamd64"},
    };
    for (const auto& c : cases) {
        // A new root for each row, so folders, drivers and store packages of an earlier row cannot
        // satisfy the checks of this one.
        rxtest::TempRoot fresh;
        // The progress task of Vista waits 2 s a round: run the clock 100 times faster.
        rxtest::WriteFile(fresh.path() + "/system.ini",
                          std::string("[System]\r\nProfile=") + c.profile + "\r\nTimeScale=100\r\n");
        // The fixture's Profile() writes to its own root and is not used here, so the kept OS code
        // has to be dropped by hand.
        LTforgetOSCode();
        fs::path dst = fs::path(fresh.path()) / "drive_d/media/Drivers/RXPCL";
        fs::create_directories(dst);
        for (const auto& e : fs::directory_iterator(RX_MEDIA_DIR)) fs::copy_file(e.path(), dst / e.path().filename());
        g_trace.clear();
        const std::string name = std::string(c.profile) + " target " + std::to_string(c.target);
        ASSERT_EQ(Install(c.target), 0) << name << "\n" << g_trace;
        auto drivers = Drivers(c.env);
        ASSERT_EQ(drivers.count(kModel), 1u) << name;
        EXPECT_EQ(drivers[kModel][9], c.mfg) << name;
        const fs::path tree = fs::path(fresh.path()) / "drivers";
        for (const char* f : kPackageFiles)
            EXPECT_EQ(rxtest::ReadFile((tree / c.versionFolder / f).string()), rxtest::ReadFile((dst / f).string()))
                << name << " " << f;
        // Only the folder named after the hardware id of a driver for this
        // very system stays; "__QuilletTemp_" folders go.
        const fs::path envDir = fs::path(tree / c.versionFolder).parent_path();
        for (const auto& n : Names(envDir)) EXPECT_EQ(n.find("__QuilletTemp_"), std::string::npos) << name << " " << n;
        const std::string profile = c.profile;
        // rfind() with position 0 tests the beginning only, so "vista" and "vistax64" both match.
        if (profile == "2000" || profile.rfind("vista", 0) == 0) {  // no staging at all
            EXPECT_EQ(Names(envDir), std::vector<std::string>{"3"}) << name;
        }
        if (profile.rfind("vista", 0) == 0) {
            // Exactly one package in the driver store, the success message in the trace, and no
            // sign of the copy function: the files came through the store and not through a copy
            // by the INF.
            EXPECT_EQ(Names(fs::path(fresh.path()) / "driverstore").size(), 1u) << name;
            EXPECT_NE(g_trace.find("--- AddPrinterDriver() success"), std::string::npos) << name;
            EXPECT_EQ(g_trace.find("LTcopyFilesByInfFile"), std::string::npos) << name;
        }
        // A driver for 2000 on XP x64 takes the copy function made for a foreign system, and its
        // name in the trace proves that road.
        if (c.target == 3 && profile == "xpx64") {
            EXPECT_NE(g_trace.find("LTcopyFilesByInfFileFor()"), std::string::npos) << g_trace;
        }
    }
}

// Each case changes one place of a good INF. Three things must follow: the installation fails, the
// trace names the check that stopped it, and the driver directory is the same as before, byte for
// byte.
TEST_F(LtLib, HostileInfsAreRefusedAndChangeNothing) {
    Media();
    ASSERT_EQ(Install(4), 0) << g_trace;
    // Taken after a good installation, so the comparison also shows that an existing driver is
    // left as it was.
    const auto before = Snapshot(Tree());
    const auto inf = MediaInf();
    // Searches the raw text, so from has to be written with its \r\n. A place that is no longer in
    // the media's INF fails the test, where the case would otherwise run on an unchanged file.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string s = inf;
        size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) s.replace(at, from.size(), to);
        // The carriage returns come off here because Media() adds them again.
        std::string unix;
        for (char ch : s)
            if (ch != '\r') unix += ch;
        return unix;
    };
    // The last member is the text the trace must hold. It ties each case to its own check, since a
    // failure alone could have any cause. LastError=13 is ERROR_INVALID_DATA.
    struct Case {
        const char* name;
        std::string inf;
        const char* trace;
    } cases[] = {
        {"traversal in a file name", replace("RUVA620.qsf\r\n\r\n[RXPCL.Color]", "RUVA620.qsf\r\n..\\..\\EVIL.DLL\r\n\r\n[RXPCL.Color]"),
         "Setup COPY Queue: 1st Section. LastError=13"},
        {"traversal in a destination folder", replace("RXPCL.Color=66003", "RXPCL.Color=66003,..\\..\\.."),
         "Setup COPY Queue: 1st Section. LastError=13"},
        {"traversal in a source folder", replace("RUVA6G2.DLL = 1", "RUVA6G2.DLL = 1,..\\.."),
         "Setup COPY Queue: 1st Section. LastError=13"},
        {"traversal in an Include name", replace("DataSection=RXPCL.Data", "DataSection=RXPCL.Data\r\nInclude=..\\x.inf"),
         "appendIncludes() unsafe include file [..\\x.inf]"},
        {"traversal in the catalog", replace("DriverVer=", "CatalogFile=..\\..\\x.cat\r\nDriverVer="),
         "getCatalogPath() unsafe catalog file"},
        {"traversal in the driver file", replace("DriverFile=RUVA6G2.DLL", "DriverFile=..\\RUVA6G2.DLL"),
         "getDriverData() unsafe file name in inf [..\\RUVA6G2.DLL]"},
        {"an eleventh needed section", replace("DataSection=RXPCL.Data", "DataSection=RXPCL.Data\r\nNeeds=A,B,C,D,E,F\r\nNeeds=G,H,I,J,K"),
         "getNeeds() more than 10 needed sections"},
        {"an unterminated quote", replace("Provider=%Provider%", "Provider=\"VARSEL"), "SetupOpenInfFile("},
        {"a line of 1 MB", replace("Provider=%Provider%", "Provider=" + std::string(1 << 20, 'x')), "SetupOpenInfFile("},
        {"no [Version]", replace("[Version]", "[Versio]"), "SetupOpenInfFile("},
        {"no Signature", replace("Signature=\"$Windows NT$\"", "Signatur=\"$Windows NT$\""), "SetupOpenInfFile("},
        {"another class", replace("Class=Printer", "Class=Net"), "SetupOpenInfFile("},
    };
    std::string urls;
    // 600 lines with the key of the models section that is used: more than the 500 strings a
    // record can hold.
    for (int i = 0; i < 600; ++i) urls += "VARSEL.NTx86.5.1 = \"http://x/" + std::to_string(i) + "\"\r\n";
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.push_back({"a 501st pooled string", replace("[OEM URLS]\r\n", "[OEM URLS]\r\n" + urls),
                   "LTpoolAdd() the record holds 500 strings already"});
    for (const auto& c : all) {
        // Each round replaces only the INF; the installation from the beginning of the test stays
        // in place.
        Media(c.inf);
        g_trace.clear();
        EXPECT_NE(Install(4), 0) << c.name;
        EXPECT_NE(g_trace.find(c.trace), std::string::npos) << c.name << "\n" << g_trace.substr(0, 3000);
        EXPECT_EQ(Snapshot(Tree()), before) << c.name;
        // From "w32x86/3" the name "..\..\EVIL.DLL" would lead to this place in the driver
        // directory.
        EXPECT_FALSE(fs::exists(fs::path(root_.path()) / "drivers/EVIL.DLL")) << c.name;
        EXPECT_FALSE(fs::exists(fs::path(root_.path()) / "EVIL.DLL")) << c.name;
    }
}

// The part of the hardware id after the backslash normally names the staging folder. With ".." it
// cannot, so the installation has to stage under a temporary name, succeed, and take that folder
// away again.
TEST_F(LtLib, AHardwareIdOfDotDotStagesInAFolderOfItsOwn) {
    Media(std::string());
    std::string inf = MediaInf();
    const std::string id = "USBPRINT\\VARSELRXA_PCL_DriverE1F0";
    // Replaces every occurrence, so all models lines of the INF carry the new id; the new text
    // does not contain the old one, and the loop comes to an end.
    for (size_t at; (at = inf.find(id)) != std::string::npos;) inf.replace(at, id.size(), "USBPRINT\\..");
    Media(inf);
    ASSERT_EQ(Install(4), 0) << g_trace;
    EXPECT_TRUE(fs::is_directory(Tree() / "w32x86/3"));
    EXPECT_EQ(Names(Tree() / "w32x86"), std::vector<std::string>{"3"});  // the temporary folder went
    EXPECT_TRUE(fs::exists(Tree() / "w32x86/3/RUVA6G2.DLL"));
}

// A language monitor that the INF names is installed with its driver only
// when the monitor's file is in place (in the system folder, where an INF
// copies monitors): without it the installation fails, names the file and
// registers nothing; with it the monitor is registered once, and a second
// installation finds it registered.
TEST_F(LtLib, ALanguageMonitorIsInstalledOnlyWithItsFile) {
    // Three installations follow the monitor: without its file, with it, and once more when it is
    // registered already.
    std::string inf = MediaInf();
    const size_t at = inf.find("DefaultDataType=RAW");
    ASSERT_NE(at, std::string::npos);
    // Put in front of an existing entry, so the new line lands in the same section of the INF.
    inf.insert(at, "LanguageMonitor=\"Lab Monitor,LABMON.DLL\"\n");
    Media(inf);
    // The description read below has to come from the installation that follows.
    LTclearFailure();
    EXPECT_NE(Install(4), 0);
    const std::string why = LTdescribeFailure();
    EXPECT_NE(why.find("its language monitor Lab Monitor needs the file C:\\WINDOWS\\system32\\LABMON.DLL, which is "
                       "missing (the INF does not copy it): The system cannot find the file specified (2)"),
              std::string::npos)
        << why;
    EXPECT_EQ(LTfindMonitor("Lab Monitor"), 0);
    // The monitor is checked before the driver is registered, so the failure leaves neither of
    // them.
    EXPECT_EQ(Drivers(u"Windows NT x86").count(kModel), 0u);

    // Any content will do here: for the registration the file only has to exist.
    rxtest::WriteFile(root_.path() + "/windows/system32/LABMON.DLL", "a monitor");
    ASSERT_EQ(Install(4), 0) << g_trace;
    EXPECT_EQ(LTfindMonitor("Lab Monitor"), 1);
    EXPECT_EQ(Drivers(u"Windows NT x86")[kModel][5], "Lab Monitor");
    // Cleared so that the message can only come from the third installation. 3006 is the code for
    // a print monitor that is already installed; the spelling is that of the library's own trace.
    g_trace.clear();
    ASSERT_EQ(Install(4), 0) << g_trace;
    EXPECT_NE(g_trace.find("--- AddMonitor use exisiting monitor(3006)"), std::string::npos) << g_trace;
}

TEST_F(LtLib, CopyResultsWithoutAnInfAndWithoutAFileCount) {
    Media();
    DRIVERFROMINF* rec = nullptr;
    // Only the record is read here, without an installation, so the copy function can be called on
    // its own below.
    ASSERT_EQ(LTGetDriverData(kInf, "", 4, 0, &rec), 1) << g_trace;
    char staging[MAX_PATH] = "";
    // The package folder exists but this INF does not: the copy has a result of its own for that.
    EXPECT_EQ(LTcopyFilesByInfFile(LTINF_PRINTER, kSource, "D:\\media\\none.inf", rec, nullptr, staging, MAX_PATH),
              LTCOPY_NO_INF);
    EXPECT_EQ(LTgetStage(), 3);
    // The record read without installing counts no files: the copy sends
    // its start and no per-file step (no division by a count of 0).
    ASSERT_EQ(rec->fileCount, 0);
    HWND w = CreateWindowExW(0, u"RxProgressProbe", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    LTsetProgressTarget(w, kProgressMessage);
    EXPECT_EQ(LTcopyFilesByInfFile(LTINF_PRINTER, kSource, kInf, rec, nullptr, staging, MAX_PATH), 0) << g_trace;
    EXPECT_EQ(g_progress, std::vector<unsigned>{10});
    LTsetProgressTarget(nullptr, 0);
    DestroyWindow(w);
    // The copy leaves its staging folder to the caller, which normally installs from it and then
    // removes it.
    deleteTree(staging, 1);
    LTFreeDriverData(rec);
}

TEST_F(LtLib, CancellingTheMediumPromptGivesMinusFive) {
    const fs::path media = Media();
    // A file the INF lists is gone, so the file queue asks for the medium that holds it.
    fs::remove(media / "RUVA6T2.DLL");
    std::vector<std::u16string> asked;
    // Answers dialogs in place of a user for as long as the object lives. Each title is noted
    // first, so the test can tell what was asked and how often.
    rx::ui::ScopedResponder scoped([&](const rx::ui::Request& q) {
        asked.push_back(q.title);
        rx::ui::Response r;
        r.answer = IDCANCEL;
        return r;
    });
    DRIVERFROMINF* rec = nullptr;
    ASSERT_EQ(LTGetDriverData(kInf, "", 4, 0, &rec), 1) << g_trace;
    char staging[MAX_PATH] = "";
    DWORD reboot = 0;
    EXPECT_EQ(LTcopyFilesByInfFile(LTINF_PRINTER, kSource, kInf, rec, &reboot, staging, MAX_PATH), LTCOPY_CANCELLED);
    // Exactly one prompt: after the cancel the queue gives up and does not ask again.
    EXPECT_EQ(asked, std::vector<std::u16string>{u"Files Needed"});
    EXPECT_EQ(LTgetLastError(), static_cast<int>(ERROR_CANCELLED));
    // Nothing reached the staging folder: the queue writes all or nothing.
    EXPECT_TRUE(Names(rx::MapPath(std::string_view(staging))).empty()) << staging;
    deleteTree(staging, 1);
    // deleteTree() takes the staging folder itself along with its content.
    EXPECT_FALSE(fs::exists(rx::MapPath(std::string_view(staging))));
    LTFreeDriverData(rec);
}

TEST_F(LtLib, AFullFileSystemGivesMinusSixAndKeepsTheDriverDirectory) {
    // Mounting needs root; without it the test reports that it cannot run here, and does not fail.
    if (geteuid() != 0) RX_CANNOT_RUN() << "needs root to mount a small tmpfs";
    Media();
    // The mount point has to exist before the mount.
    fs::create_directories(Tree() / "w32x86/3");
    if (::mount("tmpfs", (Tree() / "w32x86").c_str(), "tmpfs", 0, "size=512k") != 0)
        RX_CANNOT_RUN() << "cannot mount a tmpfs here: " << std::strerror(errno);
    // Made a second time because the mounted, empty file system now covers the folder from before.
    fs::create_directories(Tree() / "w32x86/3");
    // Stands for a driver that is already installed, so the comparison at the end would show a
    // file that was overwritten or cut short.
    rxtest::WriteFile((Tree() / "w32x86/3/RUVA6G2.DLL").string(), "the earlier driver");
    const auto before = Snapshot(Tree() / "w32x86");
    DRIVERFROMINF* rec = nullptr;
    ASSERT_EQ(LTGetDriverData(kInf, "", 4, 0, &rec), 1) << g_trace;
    char staging[MAX_PATH] = "";
    DWORD reboot = 0;
    // The package does not fit into 512 KB, so the copy ends in the middle with a result of its
    // own for a full disk.
    EXPECT_EQ(LTcopyFilesByInfFile(LTINF_PRINTER, kSource, kInf, rec, &reboot, staging, MAX_PATH), LTCOPY_DISK_FULL);
    EXPECT_EQ(LTgetLastError(), static_cast<int>(ERROR_DISK_FULL));
    deleteTree(staging, 1);  // what the installation does after a failure
    // Staged files are gone and the earlier driver has its old bytes: a copy that fails does not
    // reach the version folder.
    EXPECT_EQ(Snapshot(Tree() / "w32x86"), before);
    LTFreeDriverData(rec);
    ::umount((Tree() / "w32x86").c_str());
}

TEST_F(LtLib, DeleteTreeNeverFollowsALinkOutOfItsFolder) {
    // Lies beside the Windows folder and outside the tree that is deleted; only the link leads
    // there.
    const fs::path outside = fs::path(root_.path()) / "keep";
    fs::create_directories(outside / "sub");
    rxtest::WriteFile((outside / "sub/file").string(), "kept");
    const fs::path tree = fs::path(root_.path()) / "windows/tree";
    fs::create_directories(tree / "a/b");
    rxtest::WriteFile((tree / "a/b/f").string(), "x");
    // The link sits two levels down, so it is met during the descent and not as the folder given.
    fs::create_directory_symlink(outside, tree / "a/link");
    deleteTree("C:\\WINDOWS\\tree", 1);
    EXPECT_FALSE(fs::exists(tree));
    // The link went with the tree, but what it points at still has its content.
    EXPECT_EQ(rxtest::ReadFile((outside / "sub/file").string()), "kept");
}

}  // namespace

// ---- ports and printers ------------------------------------------------------------

namespace {

// A raw TCP printer port on a loopback address: takes one job and keeps
// its bytes.
class TcpListener {
public:
    // Bound to the one address given, so listeners on other loopback addresses can use the same
    // port number.
    TcpListener(const char* address, int port) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        // Lets the port be bound again shortly after an earlier listener on it was closed.
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, address, &a.sin_addr);
        // Up to 50 tries with 0.1 s between them, so about 5 s before ok() stays false.
        for (int i = 0; i < 50; ++i) {
            if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 4) == 0) {
                ok_ = true;
                break;
            }
            usleep(100000);  // another test may hold the port a moment
        }
        if (ok_) thread_ = std::thread([this] { Serve(); });
    }
    ~TcpListener() {
        // Wakes a thread that still waits in accept(), which would otherwise keep join() below
        // from returning when no job came.
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        if (thread_.joinable()) thread_.join();
    }
    bool ok() const { return ok_; }
    // The bytes of the first job, once its sender closed the connection.
    std::string Job() {
        // The join makes it certain that the thread has written its last byte to data_. It also
        // means that this call waits until a sender has come and gone.
        if (thread_.joinable()) thread_.join();
        return data_;
    }

private:
    void Serve() {
        // One connection only. The job ends where the sender closes, since the raw protocol has no
        // length or end mark of its own.
        int c = accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        char buf[65536];
        for (ssize_t n; (n = read(c, buf, sizeof buf)) > 0;) data_.append(buf, static_cast<size_t>(n));
        close(c);
    }
    int fd_ = -1;
    bool ok_ = false;
    std::thread thread_;
    std::string data_;
};

// The configuration the Standard TCP/IP monitor keeps for a port; false
// when it has no such port.
bool PortConfig(const std::string& port, PORT_DATA_1& d) {
    // A printer name of the form ",XcvPort name" opens the port itself for commands to its
    // monitor, not a printer.
    std::string name = ",XcvPort " + port;
    HANDLE h = nullptr;
    // The monitor's commands need administrator access to the server; the default access would not
    // do.
    PRINTER_DEFAULTSA access{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    if (!OpenPrinterA(name.data(), &h, &access)) return false;
    CONFIG_INFO_DATA_1 in{};
    // Tells the monitor which layout of the answer is wanted: version 1 is PORT_DATA_1.
    in.dwVersion = 1;
    DWORD need = 0, status = 0;
    BOOL ok = XcvDataW(h, u"GetConfigInfo", reinterpret_cast<PBYTE>(&in), sizeof in, reinterpret_cast<PBYTE>(&d),
                       sizeof d, &need, &status);
    ClosePrinter(h);
    // There are two results to look at: whether the command reached the monitor, and what the
    // monitor made of it.
    return ok && status == 0;
}

// Holds copies of the strings, so it outlives the buffer of the enumeration.
struct PrinterSeen {
    std::string port, driver, location;
    DWORD attributes;
};

std::map<std::string, PrinterSeen> Printers() {
    DWORD need = 0, count = 0;
    std::map<std::string, PrinterSeen> out;
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &need, &count);
    // With no printers need is 0; the extra byte keeps the buffer from being empty.
    std::vector<BYTE> buf(need + 1);
    if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buf.data(), need, &need, &count)) return out;
    auto* p = reinterpret_cast<PRINTER_INFO_2A*>(buf.data());
    for (DWORD i = 0; i < count; ++i)
        out[p[i].pPrinterName] = {p[i].pPortName, p[i].pDriverName, p[i].pLocation, p[i].Attributes};
    return out;
}

}  // namespace

// The same device installed again (the install worker gives the names it
// took already): a printer of the driver on the device's port is the
// printer asked for whatever it was renamed to, on a USB and a Standard
// TCP/IP port, its name in ASCII or not (the ANSI code page, 1252); the
// device's next printer is made beside it, then found again renamed too.
// Without the list (the update's continuation, which adds printers by
// their kept names) a printer of another name is made beside them.
TEST_F(LtLib, TheSameDeviceAgainKeepsItsRenamedPrinters) {
    Media();
    DRIVERFROMINF* rec = nullptr;
    ASSERT_EQ(Install(4, &rec, nullptr, 2), 0) << g_trace;
    ASSERT_NE(rec, nullptr);
    const std::string model = rec->modelName;
    // An ASSERT that fails returns from the test at once; the destructor frees the record on that
    // way too.
    struct Freed {
        DRIVERFROMINF* r;
        ~Freed() { LTFreeDriverData(r); }
    } freed{rec};
    // Two USB printers plugged in: the ports USB001 and USB002.
    const fs::path sys = fs::path(root_.path()) / "sysusb", dev = fs::path(root_.path()) / "devusb";
    // Builds the part of a sysfs tree that the port monitor reads. Both devices are the same model
    // and differ in their serial number, so they must get a port each. Interface class 07 is the
    // USB class for printers.
    for (const char* bus : {"1-1", "2-1"}) {
        const fs::path node = sys / "bus/usb/devices" / bus, intf = node / (std::string(bus) + ":1.0");
        const std::string lp = bus[0] == '1' ? "lp0" : "lp1";
        rxtest::WriteFile((node / "idVendor").string(), "1a2b\n");
        rxtest::WriteFile((node / "idProduct").string(), "0042\n");
        rxtest::WriteFile((node / "serial").string(), std::string("S") + bus + "\n");
        rxtest::WriteFile((intf / "bInterfaceClass").string(), "07\n");
        rxtest::WriteFile((intf / "ieee1284_id").string(), "MFG:Varsel;MDL:RXA 500;CMD:PCL,PJL;");
        fs::create_directories(intf / "usbmisc" / lp);
        rxtest::WriteFile((dev / lp).string(), "");
    }
    // The file is written whole, so it repeats the profile; the new section points the USB scan at
    // the made-up folders.
    rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n[USB]\r\nSysfsRoot=" +
                                                       sys.string() + "\r\nDevRoot=" + dev.string() + "\r\n");
    ASSERT_EQ(LTRescanHW(), 1);
    // The library returns names and ports as two lists that run in parallel. Entries differ in
    // length, so each list needs an offset of its own: a moves through the names and b through the
    // ports. Both lists come from malloc and are freed here.
    auto onPort = [&model](const std::string& port) {
        std::vector<std::string> names;
        char *n = nullptr, *p = nullptr;
        const int count = LTgetPrintersOfDriver(model.c_str(), &n, &p, nullptr);
        for (int i = 0, a = 0, b = 0; i < count; ++i) {
            if (port == p + b) names.emplace_back(n + a);
            a += static_cast<int>(std::strlen(n + a)) + 1;
            b += static_cast<int>(std::strlen(p + b)) + 1;
        }
        std::free(n);
        std::free(p);
        return names;
    };
    struct Case {
        const char* what;
        int type;
        const char* address;  // as the installation gives it
        const char* port;     // the port the printer gets
        const char* name;     // the name asked for
        const char* renamed;  // what the printer was renamed to
        const char* economy;  // the device's next printer
    };
    // \xFC is a u with two dots in code page 1252. The literals are split after it because a
    // hexadecimal escape takes in all digits that follow: "\xFCcker" would read the c as part of
    // the number.
    const Case cases[] = {
        {"USB, ASCII", 0, "USB001", "USB001", "Lab RXA", "Front Desk", "Lab (2in1)"},
        {"USB, outside ASCII", 0, "USB002", "USB002", "B\xFCro RXA", "B\xFCro Dr\xFC" "cker", "B\xFCro (2in1)"},
        {"TCP, ASCII", 2, "127.0.0.7", "IP_127.0.0.7", "Hall RXA", "Hall", "Hall (2in1)"},
        {"TCP, outside ASCII", 2, "127.0.0.8", "IP_127.0.0.8", "K\xFC" "che RXA", "K\xFC" "che Dr\xFC" "cker",
         "K\xFC" "che (2in1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The one record serves all cases, so the kind of port is set for each: 0 for USB, 2 for a
        // network address.
        rec->installType = c.type;
        // An empty list is not the same as no list: it says that none of the device's printers has
        // been given out yet, and so switches the search for a renamed one on.
        const char* none[] = {nullptr};
        char name[300] = "", port[300] = "";
        int suffix = -1;
        ASSERT_EQ(LTAddPrinter(nullptr, rec, c.name, c.address, 1, "", 0, 0, "public", name, &suffix, nullptr, nullptr,
                               nullptr, 0, port, none),
                  0);
        ASSERT_STREQ(port, c.port);
        // The name asked for is now free again, so a search by name alone would make a second
        // printer next.
        ASSERT_EQ(LTRenamePrinterA(nullptr, name, c.renamed), 1);
        // Installed again: the renamed printer, no second one.
        ASSERT_EQ(LTAddPrinter(nullptr, rec, c.name, c.address, 1, "", 0, 0, "public", name, &suffix, nullptr, nullptr,
                               nullptr, 0, port, none),
                  0);
        EXPECT_STREQ(name, c.renamed);
        // 0 says that no number had to be added to the name.
        EXPECT_EQ(suffix, 0);
        // Still one printer on the port, under its new name.
        EXPECT_EQ(onPort(c.port), std::vector<std::string>{c.renamed});
        // The device's next printer: the renamed one is taken.
        const char* taken[] = {c.renamed, nullptr};
        ASSERT_EQ(LTAddPrinter(nullptr, rec, c.economy, c.address, 1, "", 0, 0, "public", name, &suffix, nullptr,
                               nullptr, nullptr, 0, port, taken),
                  0);
        EXPECT_STREQ(name, c.economy);
        const std::string economyRenamed = std::string(c.renamed) + " 2";
        // The second printer is renamed as well, so that now neither of the two can be found by
        // its original name.
        ASSERT_EQ(LTRenamePrinterA(nullptr, c.economy, economyRenamed.c_str()), 1);
        // Both again, in the installation's order.
        ASSERT_EQ(LTAddPrinter(nullptr, rec, c.name, c.address, 1, "", 0, 0, "public", name, &suffix, nullptr, nullptr,
                               nullptr, 0, port, none),
                  0);
        EXPECT_STREQ(name, c.renamed);
        ASSERT_EQ(LTAddPrinter(nullptr, rec, c.economy, c.address, 1, "", 0, 0, "public", name, &suffix, nullptr,
                               nullptr, nullptr, 0, port, taken),
                  0);
        EXPECT_STREQ(name, economyRenamed.c_str());
        // Two adds later the port still has the same two printers.
        EXPECT_EQ(onPort(c.port), (std::vector<std::string>{c.renamed, economyRenamed}));
        // Without the list: a printer of another name is made beside them.
        ASSERT_EQ(LTAddPrinter(nullptr, rec, c.name, c.address, 1, "", 0, 0, "public", name, &suffix, nullptr, nullptr,
                               nullptr, 0, port),
                  0);
        EXPECT_STREQ(name, c.name);
        // The two renamed ones and the new one.
        EXPECT_EQ(onPort(c.port).size(), 3u);
    }
    LTaddPort_USB("USB001");  // the library keeps the USB port named last, for the tests after this one
}

// Follows printers on Standard TCP/IP ports from their making to their end: names and suffixes,
// the settings of the port, the clean-up after a failed add, the search by address, a real job
// over the network, and the removal of the driver with all its printers.
TEST_F(LtLib, APrinterOnAStandardTcpPortPrintsThereAndGoesWithItsDriver) {
    Media();
    DRIVERFROMINF* rec = nullptr;
    ASSERT_EQ(Install(4, &rec, nullptr, 2), 0) << g_trace;
    ASSERT_NE(rec, nullptr);
    const std::string model = rec->modelName;

    struct Case {
        const char* what;
        const char* name;
        const char* address;
        int makePort;
        int rc;
        const char* finalName;
        // -1 is the value the variable has before the call, so it stands for "not written".
        int suffix;
        const char* port;
    };
    const Case cases[] = {
        {"a new port for the address (no printers: no suffix)", "Office", "127.0.0.2", 1, 0, "Office", -1, "IP_127.0.0.2"},
        // The same device installed again: its port and its printer.
        {"the same printer of the address again", "Office", "127.0.0.2", 1, 0, "Office", 0, "IP_127.0.0.2"},
        {"the same printer, its name in another case", "OFFICE", "127.0.0.2", 1, 0, "Office", 0, "IP_127.0.0.2"},
        {"a name taken on another port", "Office", "127.0.0.4", 1, 0, "Office(1)", 1, "IP_127.0.0.4"},
        // The same device again: the printer the first installation named
        // with a suffix, not one more beside it.
        {"that device again, its printer suffixed", "Office", "127.0.0.4", 1, 0, "Office(1)", 1, "IP_127.0.0.4"},
        {"names are free only without regard to case", "OFFICE", "127.0.0.5", 1, 0, "OFFICE(2)", 2, "IP_127.0.0.5"},
        {"that device again, in another case", "office", "127.0.0.5", 1, 0, "OFFICE(2)", 2, "IP_127.0.0.5"},
        {"the suffixed name asked for itself", "Office(1)", "127.0.0.4", 1, 0, "Office(1)", 0, "IP_127.0.0.4"},
        {"a name only like a suffixed one is another printer", "Office(", "127.0.0.4", 1, 0, "Office(", 0,
         "IP_127.0.0.4"},
        {"a host name names its port alone", "Host", "localhost", 1, 0, "Host", 0, "localhost"},
        {"a port given is used as it is", "Given", "IP_127.0.0.2", 0, 0, "Given", 0, "IP_127.0.0.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char finalName[300] = "", port[300] = "";
        int suffix = -1;
        // The location, the SNMP device index 3 and the community "secret" are given so that they
        // can be found again in the printer and in the port below.
        EXPECT_EQ(LTAddPrinter(nullptr, rec, c.name, c.address, c.makePort, "Room 2", 1, 3, "secret", finalName,
                               &suffix, nullptr, nullptr, nullptr, 0, port),
                  c.rc)
            << g_trace;
        EXPECT_STREQ(finalName, c.finalName);
        EXPECT_EQ(suffix, c.suffix);
        EXPECT_STREQ(port, c.port);
    }
    auto printers = Printers();
    std::vector<std::string> listed;
    for (const auto& [n, seen] : printers) listed.push_back(n);
    // Eleven calls have made six printers, since a repeated one returns the printer it made
    // before. The map sorts by byte, so "OFFICE(2)" comes before "Office".
    EXPECT_EQ(listed, (std::vector<std::string>{"Given", "Host", "OFFICE(2)", "Office", "Office(", "Office(1)"}));
    ASSERT_EQ(printers.count("Office"), 1u);
    // 0x240 is a local printer (0x40) that prints completed jobs first (0x200).
    EXPECT_EQ(printers["Office"].attributes, 0x240u);
    EXPECT_EQ(printers["Office"].driver, model);
    EXPECT_EQ(printers["Office"].location, "Room 2");

    PORT_DATA_1 d{};
    ASSERT_TRUE(PortConfig("IP_127.0.0.2", d));
    EXPECT_EQ(Narrow(d.sztHostAddress), "127.0.0.2");
    EXPECT_EQ(Narrow(d.sztIPAddress), "127.0.0.2");
    // 9100 is the usual port for raw printing; the sample is sent to it further down.
    EXPECT_EQ(d.dwPortNumber, 9100u);
    EXPECT_EQ(d.dwProtocol, static_cast<DWORD>(PROTOCOL_RAWTCP_TYPE));
    EXPECT_EQ(Narrow(d.sztSNMPCommunity), "secret");
    EXPECT_EQ(d.dwSNMPEnabled, 1u);
    EXPECT_EQ(d.dwSNMPDevIndex, 3u);

    // A printer that cannot be added takes the port this call made with it,
    // and keeps a port it was given.
    char* realModel = rec->modelName;
    char unknown[] = "No Such Driver";
    rec->modelName = unknown;
    char finalName[300] = "", port[300] = "";
    // The port is made first and its name is still reported, but the printer cannot follow for
    // want of its driver, so the port is taken back.
    EXPECT_EQ(LTAddPrinter(nullptr, rec, "Lost", "127.0.0.9", 1, "", 0, 0, "public", finalName, nullptr, nullptr,
                           nullptr, nullptr, 0, port),
              static_cast<int>(ERROR_UNKNOWN_PRINTER_DRIVER));
    EXPECT_STREQ(port, "IP_127.0.0.9");
    EXPECT_FALSE(PortConfig("IP_127.0.0.9", d));
    // The same failure on a port that was there before the call: it stays, and printers on it are
    // not cut off.
    EXPECT_EQ(LTAddPrinter(nullptr, rec, "Lost", "IP_127.0.0.2", 0, "", 0, 0, "public", finalName, nullptr, nullptr,
                           nullptr, nullptr, 0, port),
              static_cast<int>(ERROR_UNKNOWN_PRINTER_DRIVER));
    EXPECT_TRUE(PortConfig("IP_127.0.0.2", d));
    rec->modelName = realModel;
    // Without a record there is nothing to install from; the call gives -1 and not a system error.
    EXPECT_EQ(LTAddPrinter(nullptr, nullptr, "Lost", "127.0.0.9", 1, "", 0, 0, "public", finalName, nullptr, nullptr,
                           nullptr, nullptr, 0, port),
              -1);

    // The address behind a port, and the printer behind an address.
    WCHAR addr[260] = {};
    EXPECT_EQ(LTconnectedAddrW(u"IP_127.0.0.2", addr, nullptr), 1);
    EXPECT_EQ(std::u16string(addr), u"127.0.0.2");
    // A port that does not exist has no address, even where its name looks as if it held one.
    EXPECT_EQ(LTconnectedAddrW(u"IP_10.0.0.1", addr, nullptr), 0);
    char ports[260] = "", found[260] = "";
    EXPECT_EQ(LTfindPrinterByAddress("127.0.0.2", ports, found), 1);
    EXPECT_STREQ(found, "Office");
    // The port function itself makes a port of the next name when asked.
    EXPECT_STREQ(LTaddPort_StdTCP("127.0.0.2", 1, 1, "public"), "IP_127.0.0.2_(1)");
    // The search answers only when one port has the address; the port added just above makes two,
    // so the result changes from 1 to 0.
    EXPECT_EQ(LTfindPrinterByAddress("127.0.0.2", ports, found), 0);  // two ports of one address
    EXPECT_EQ(LTfindPrinterByAddress("localhost", ports, found), 0);   // a host name has no address value
    // A new address with a single port and a single printer, so the search has one answer again.
    ASSERT_EQ(LTAddPrinter(nullptr, rec, "Three", "127.0.0.3", 1, "", 0, 0, "public", finalName, nullptr, nullptr,
                           nullptr, nullptr, 0, port),
              0);
    EXPECT_EQ(LTfindPrinterByAddress("127.0.0.3", ports, found), 1);
    EXPECT_STREQ(ports, "IP_127.0.0.3");
    EXPECT_STREQ(found, "Three");
    // The port exists, but it belongs to the Standard TCP/IP monitor, so asking for it under the
    // local one gives 0.
    EXPECT_EQ(delPort("Local Port", "IP_127.0.0.3"), 0);  // a port of another monitor

    // The sample goes to the printer's port: a raw TCP listener at 127.0.0.2:9100.
    {
        // Has to listen before the command runs. The block ends its life before the next call of
        // the command.
        TcpListener printer("127.0.0.2", 9100);
        ASSERT_TRUE(printer.ok()) << std::strerror(errno);
        std::string out;
        ASSERT_EQ(RunPrint({"--printer", "Office"}, out), 0) << out;
        EXPECT_NE(out.find("127.0.0.2:9100"), std::string::npos) << out;
        // Waits until the command has closed the connection, so the job is complete when it is
        // looked at.
        const std::string job = printer.Job();
        ASSERT_EQ(job.rfind("\x1b%-12345X@PJL", 0), 0u) << job.substr(0, 40);
        EXPECT_NE(job.find("@PJL ENTER LANGUAGE"), std::string::npos);
    }
    std::string out;
    // A printer that has its port and a file to write to exclude each other: the command refuses
    // the pair with exit code 2.
    EXPECT_EQ(RunPrint({"--printer", "Office", "--output", root_.path() + "/x.prn"}, out), 2) << out;

    char* names = nullptr;
    char* portList = nullptr;
    char* locations = nullptr;
    // The six printers from the table and "Three". The lists hold one string after the other, so
    // the comparisons below see only the first entry of each. The caller frees all three.
    EXPECT_EQ(LTgetPrintersOfDriver(model.c_str(), &names, &portList, &locations), 7);
    EXPECT_STREQ(names, "Office");
    EXPECT_STREQ(portList, "IP_127.0.0.2");
    EXPECT_STREQ(locations, "Room 2");
    std::free(names);
    std::free(portList);
    std::free(locations);

    // The driver goes with every printer on it.
    EXPECT_EQ(LTDeletePrintersAndDriver(model.c_str()), 0) << g_trace;
    EXPECT_TRUE(Printers().empty());
    EXPECT_EQ(Drivers(u"Windows NT x86").count(model), 0u);
    LTFreeDriverData(rec);
}

namespace {

// The level-2 record of a printer: name, port, driver, share, DEVMODE bytes.
struct PrinterState {
    // The comparison takes in each member, the DEVMODE bytes too, so "nothing changed" is a single
    // test.
    std::u16string name, port, driver, share;
    std::vector<BYTE> devmode;
    bool operator==(const PrinterState&) const = default;
};

// A printer that cannot be opened gives an empty state. The strings are copied out before the
// buffer they lie in goes away.
PrinterState StateOf(const char16_t* printer) {
    PrinterState s;
    HANDLE h = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(printer), &h, nullptr)) return s;
    DWORD need = 0;
    GetPrinterW(h, 2, nullptr, 0, &need);
    std::vector<BYTE> buf(need + 1);
    if (GetPrinterW(h, 2, buf.data(), need, &need)) {
        const auto* p = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
        s = {p->pPrinterName, p->pPortName, p->pDriverName, p->pShareName, {}};
        if (p->pDevMode) {
            const BYTE* d = reinterpret_cast<const BYTE*>(p->pDevMode);
            // A DEVMODE has a public part of dmSize bytes and the driver's private part of
            // dmDriverExtra bytes right behind it; both are needed to see a changed setting.
            s.devmode.assign(d, d + p->pDevMode->dmSize + p->pDevMode->dmDriverExtra);
        }
    }
    ClosePrinter(h);
    return s;
}

}  // namespace

// Works through what a user does with an installed printer: cancel its preferences, confirm them,
// open its properties, print a test page. The dialogs are real and are answered by a responder.
TEST_F(LtLib, PreferencesAndTheTestPageOfAnInstalledPrinter) {
    Media();
    DRIVERFROMINF* rec = nullptr;
    ASSERT_EQ(Install(4, &rec, nullptr, 1), 0) << g_trace;
    // A file path serves as the port, so the test page can be read back from disk.
    ASSERT_EQ(LTaddPort_NET("C:\\out\\page.prn"), 1);
    char name[64] = "", port[300] = "";
    ASSERT_EQ(LTAddPrinter(nullptr, rec, "Desk", "C:\\out\\page.prn", 0, "", 0, 0, "", name, nullptr, nullptr,
                           nullptr, nullptr, 0, port),
              0)
        << g_trace;
    // Shared so that the checks below can show that the share outlives a change of the
    // preferences.
    ASSERT_EQ(LTsetShareInfoA("Desk", "desk", 1), 1);
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Desk"), &h, nullptr));
    DWORD type = 0, need = 0;
    BYTE holve[4096];
    ASSERT_EQ(GetPrinterDataExW(h, u"PrinterDriverData", u"HOLVE NT", &type, holve, sizeof holve, &need), 0u);
    // Only the first need bytes of the buffer were written, so only these are kept for the
    // comparison.
    const std::vector<BYTE> holveBefore(holve, holve + need);
    ClosePrinter(h);

    // Cancelled: nothing is stored, and the sheet's answer (not 1) comes back.
    const PrinterState before = StateOf(u"Desk");
    // Without this flag the cancelled case would also pass if no sheet had come up at all.
    bool asked = false;
    {
        rx::ui::ScopedResponder scope([&](const rx::ui::Request& q) {
            // Only the property sheet is answered here; any other request gets its usual answer.
            if (q.kind != rx::ui::RequestKind::Dialog || !q.propertySheet) return rx::ui::DefaultResponse(q);
            asked = true;
            rx::ui::Response r;
            // The button is pressed in the sheet itself, so its own handling of Cancel runs.
            r.answer = rx::ui::ClickDlgItem(q.window, IDCANCEL) ? 1 : 0;
            return r;
        });
        EXPECT_NE(LTeditPrinterDefaultsW(nullptr, u"Desk"), 1);
    }
    EXPECT_TRUE(asked);
    EXPECT_TRUE(StateOf(u"Desk") == before);

    // Confirmed: the new DEVMODE is stored; name, port, driver, share and
    // printer data stay.
    {
        rx::ui::ScopedResponder scope([&](const rx::ui::Request& q) {
            // The same responder as before with OK in place of Cancel, so the difference in the
            // outcome comes from the button alone.
            if (q.kind != rx::ui::RequestKind::Dialog || !q.propertySheet) return rx::ui::DefaultResponse(q);
            rx::ui::Response r;
            r.answer = rx::ui::ClickDlgItem(q.window, IDOK) ? 1 : 0;
            return r;
        });
        EXPECT_EQ(LTeditPrinterDefaultsW(nullptr, u"Desk"), 1) << g_trace;
    }
    const PrinterState after = StateOf(u"Desk");
    EXPECT_EQ(after.name, u"Desk");
    EXPECT_EQ(after.port, u"C:\\out\\page.prn");
    EXPECT_EQ(after.driver, before.driver);
    EXPECT_EQ(after.share, u"desk");
    // The sheet was confirmed without a change, so the test asks only that a DEVMODE is stored
    // now, not what it holds.
    EXPECT_FALSE(after.devmode.empty());
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Desk"), &h, nullptr));
    ASSERT_EQ(GetPrinterDataExW(h, u"PrinterDriverData", u"HOLVE NT", &type, holve, sizeof holve, &need), 0u);
    // The driver's own data is compared byte for byte with the copy from the beginning: storing
    // preferences must not write it anew.
    EXPECT_TRUE(std::vector<BYTE>(holve, holve + need) == holveBefore);
    ClosePrinter(h);

    // The printer's properties: its device sheet through the shell.
    bool deviceSheet = false;
    {
        rx::ui::ScopedResponder scope([&](const rx::ui::Request& q) {
            if (q.kind != rx::ui::RequestKind::Dialog || !q.propertySheet) return rx::ui::DefaultResponse(q);
            deviceSheet = true;
            rx::ui::Response r;
            r.answer = rx::ui::ClickDlgItem(q.window, IDOK) ? 1 : 0;
            return r;
        });
        EXPECT_EQ(LTshowPrinterPropertiesW(nullptr, u"Desk"), 1);
        // A printer that does not exist gives 0.
        EXPECT_EQ(LTshowPrinterPropertiesW(nullptr, u"Nobody"), 0);
    }
    EXPECT_TRUE(deviceSheet);
    EXPECT_EQ(StateOf(u"Desk").name, u"Desk");

    // The test page: one page through the printer's own driver, at its port.
    EXPECT_EQ(LTprintTestPageW(nullptr, u"Desk"), 1) << g_trace;
    WCHAR target[300] = {};
    ULONGLONG bytes = 0;
    // Asks the spooler where the last job of the printer went and how long it was; the file found
    // there must have just that length.
    ASSERT_TRUE(RxGetLastDelivery(u"Desk", target, 300, &bytes));
    const std::string page = rxtest::ReadFile(rx::ToUtf8(target));
    EXPECT_EQ(page.size(), bytes);
    EXPECT_EQ(page.rfind("\x1b%-12345X", 0), 0u) << page.substr(0, 20);
    // A name with quotation marks in it is refused with an error of its own, and nothing is
    // printed.
    EXPECT_EQ(LTprintTestPageW(nullptr, u"Desk\" /x \"y"), 0);
    EXPECT_EQ(LTgetLastError(), static_cast<int>(ERROR_INVALID_PRINTER_NAME));
    LTFreeDriverData(rec);
}

// The printer is made as a raw TCP printer and its port switched to LPR afterwards, so the test
// shows that the command goes by the port's present settings.
TEST_F(LtLib, TheSampleReachesAnLprQueueAfterThePortIsSwitchedToLpr) {
    Media();
    DRIVERFROMINF* rec = nullptr;
    ASSERT_EQ(Install(4, &rec, nullptr, 2), 0) << g_trace;
    // Started before the port is set up, because its port number goes into the configuration.
    rxtest::LpdListener lpd;
    ASSERT_TRUE(lpd.ok());
    char name[64] = "", port[300] = "";
    ASSERT_EQ(LTAddPrinter(nullptr, rec, "Lpd", "127.0.0.1", 1, "", 0, 0, "public", name, nullptr, nullptr, nullptr,
                           nullptr, 0, port),
              0)
        << g_trace;
    // Names the protocol, the queue "raw" and the port number of the listener in place of the
    // usual one.
    STDTCPCONFIG lpr{PROTOCOL_LPR_TYPE, "public", "raw", static_cast<DWORD>(lpd.Port()), 0, 0};
    ASSERT_EQ(StdTcpPortConfig(port, &lpr), 1);
    std::string out;
    ASSERT_EQ(RunPrint({"--printer", "Lpd"}, out), 0) << out;
    // The members of the listener are complete only after this wait.
    lpd.Wait();
    EXPECT_EQ(lpd.queue, "raw");
    // In the LPR protocol the control line "l" followed by the data file's name asks for the file
    // to be printed with its control characters left in, which the escape sequences of the job
    // need.
    EXPECT_NE(lpd.control.find("\nl" + lpd.dataName + "\n"), std::string::npos) << lpd.control;
    ASSERT_EQ(lpd.data.rfind("\x1b%-12345X@PJL", 0), 0u) << lpd.data.substr(0, 40);
    EXPECT_NE(lpd.data.find("@PJL ENTER LANGUAGE"), std::string::npos);
    LTFreeDriverData(rec);
}
