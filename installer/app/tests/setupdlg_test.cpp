// What the start-up hands the driver manager of the setup: the peer-to-peer
// monitor package of P2P.ini with the copy lists of the driver's language,
// the monitor kind, the Lang.ini and NT4LPRPort, the supported protocols,
// "UseSysDesc" and the automatic-IP flag; the monitor step of the install on
// Windows 98 from a P2P.ini to the registered monitor; the USB search of a
// setup with and without USB; and the hand-over again after the wizard's
// language change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "drvinstall.h"
#include "drvmang.h"
#include "ltlib.h"
#include "pagemang.h"
#include "quilletapp.h"
#include "quilletdlg.h"
#include "rx/uiactions.h"
#include "rx/uiresponder.h"
#include "rx/winspool.h"
#include "rx/winuser.h"
#include "rx/wstr.h"
#include "setupapp_fixture.h"
#include "setupmang.h"

namespace {

// A package of the maker's monitor whose names differ from every default.
constexpr char kRxPackage[] =
    "[Install]\nType=0\nCopyToSys=RXP2P.DLL\nCopyToWin=RXP2P.INI\nCopyHelp=RXP2P.HLP\nLangIDs=0411\n"
    "MonitorName=RX Peer Port\nMonitorFile=RXP2P.DLL\n"
    "[Install.0411]\nCopyToSys=RXP2PJ.DLL\nCopyHelp=RXP2PJ.HLP\n"
    "[AddPort]\nPortInfo=RXPORTS.INI\nPortPrefix=RXP\n";

// The media's Setup.ini with keys of [Version] set (a null value drops the
// key); a key the file lacks is added to [Version].
std::string SetupIniWith(std::string ini, const std::vector<std::pair<std::string, const char*>>& keys) {
    for (const auto& [key, value] : keys) {
        std::istringstream in(ini);
        std::string out, line;
        bool found = false;
        while (std::getline(in, line)) {
            if (line.rfind(key + "=", 0) == 0) {
                found = true;
                if (value) out += key + "=" + value + "\n";
                continue;
            }
            out += line + "\n";
            if (line.rfind("[Version]", 0) == 0 && value && ini.find("\n" + key + "=") == std::string::npos) {
                out += key + "=" + value + "\n";
                found = true;
            }
        }
        EXPECT_TRUE(found || !value) << key;
        ini = out;
    }
    return ini;
}

// The registered messages of the driver manager's searches a window got:
// (message, count of entries).
std::mutex g_searchMu;
struct SearchSeen {
    UINT msg;
    int count;
    bool entries;  // lParam not null
};
std::vector<SearchSeen> g_searches;
LRESULT CALLBACK SearchReceiver(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    const DrvMangMessages& m = GetDrvMangMessages();
    if (msg == m.srchUSB || msg == m.srchSNMP) {
        std::lock_guard lock(g_searchMu);
        g_searches.push_back({msg, static_cast<int>(wp), lp != 0});
        return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

class SetupDlgTest : public SetupAppTest {
protected:
    void SetUp() override {
        SetupAppTest::SetUp();
        ForgetLangTexts();
        MediaOnD();
        TheSetupMang().SetCmdLineLangId(0);
        CQuilletApp::SetMainDialog(RunMainDialog);
    }
    void TearDown() override {
        CQuilletApp::SetMainDialog(nullptr);
        TheSetupMang().SetCmdLineLangId(0);
        LTforgetOSCode();  // the install library's system, which a test may have set to another profile
        TheSetupMang().SetSetupIniName(u"Setup.ini");  // a command line may have named another
        SetupAppTest::TearDown();
    }
    // Runs Setup with that command line; a wizard that shows is left with
    // its Cancel button and Yes. The message boxes asked, in order.
    static std::vector<std::string> RunSetup(const std::u16string& commandLine) {
        RxSetCommandLineW(commandLine.c_str());
        TheSetupMang().SetCmdLineLangId(0);  // the program-wide manager outlives each run
        rx::ui::ScriptedResponder r;
        r.Then(rx::ui::RequestKind::Dialog, [](const rx::ui::Request& q) {
            rx::ui::Click(VisibleControl(q.window, 1007));
            rx::ui::Response answered;
            answered.answer = 1;
            return answered;
        });
        r.AnswerMessageBox(IDYES);
        {
            rx::ui::ScopedResponder scope(r.AsResponder());
            CQuilletApp app;
            AfxWinMain();
        }
        std::vector<std::string> boxes;
        for (const auto& q : r.Seen())
            if (q.kind == rx::ui::RequestKind::MessageBox) boxes.push_back(rx::ToUtf8(q.text));
        return boxes;
    }
    static HWND VisibleControl(HWND main, int id) {
        struct Find {
            int id;
            HWND found;
        } f{id, nullptr};
        EnumChildWindows(
            main,
            [](HWND w, LPARAM lp) -> BOOL {
                auto* f = reinterpret_cast<Find*>(lp);
                if (GetDlgCtrlID(w) == f->id && IsWindowVisible(w)) {
                    f->found = w;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&f));
        return f.found;
    }
    static bool WindowsFileExists(const std::string& path) {
        return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
};

}  // namespace

// The start-up reads P2P.ini once Driver.ini is loaded: the copy lists follow
// the language of the driver's component, and the driver manager gets the
// package, the monitor kind and the setup's texts.
TEST_F(SetupDlgTest, StartUpHandsTheMonitorPackageToTheDriverManager) {
    Profile("Profile=xp");
    struct Case {
        const char* name;
        std::string p2pIni;  // empty: the media's own
        std::u16string commandLine;
        int kind;
        const char* sysFiles;  // the maker's package only
        const char* winFiles;
        const char* monitorName;
        const char* langIni;
    } cases[] = {
        {"media, English", "", u"D:\\Setup.exe", 0, "ZTP-P2PE.DLL,ZTP-P2P.DLL", "ZTP-P2P.INI",
         "VARSEL TORDANE Peer to Peer Port", "D:\\Lang\\0409\\Lang.ini"},
        {"media, Japanese from the command line", "", u"D:\\Setup.exe /LANG:0411", 0,
         "ZTP-P2PJ.DLL,ZTP-P2P.DLL,ZTP2PJ.HLP", "ZTP-P2P.INI", "VARSEL TORDANE Peer to Peer Port",
         "D:\\Lang\\0411\\Lang.ini"},
        {"a language LangIDs does not list", kRxPackage, u"D:\\Setup.exe", 0, "RXP2P.DLL,RXP2P.HLP", "RXP2P.INI",
         "RX Peer Port", "D:\\Lang\\0409\\Lang.ini"},
        {"the OSTREL package", "[Install]\nType=ostrel\nSetup=Inst\\OSetup.exe\nSetupArg=-l %LANGNAME%\n"
                               "[Lang]\nCodes=0409,0411\n0409=ENGLISH\n0411=JAPANESE\n",
         u"D:\\Setup.exe", 1, "", "", "VARSEL TORDANE Peer to Peer Port", "D:\\Lang\\0409\\Lang.ini"},
    };
    const std::string mediaP2P = rxtest::ReadFile(Linux(u"D:\\P2P\\P2P.ini"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(u"D:\\P2P\\P2P.ini", c.p2pIni.empty() ? mediaP2P : c.p2pIni);
        TheDrvMang().SetMonitorKind(-1);
        TheDrvMang().SetMonitorSetup(DrvMang::MonitorSetup{});
        // The wizard shows; only the confirmation of its Cancel is asked.
        ASSERT_EQ(RunSetup(c.commandLine).size(), 1u);
        const SetupMang& setup = TheSetupMang();
        const DrvMang& drv = TheDrvMang();
        const DrvMang::MonitorSetup& s = drv.GetMonitorSetup();
        EXPECT_EQ(drv.GetMonitorKind(), c.kind);
        EXPECT_EQ(s.p2pDir, "D:\\P2P");
        EXPECT_EQ(s.p2pWorkDir, rx::ToUtf8(setup.GetP2PWorkDir()));
        EXPECT_FALSE(s.p2pWorkDir.empty());
        EXPECT_EQ(s.monitorName, c.monitorName);
        EXPECT_EQ(rx::ToUtf8(drv.GetLangIniPath()), c.langIni);
        EXPECT_EQ(drv.GetNT4LPRPort(), "");  // the media's NT4LPRPort is empty
        if (c.kind == 0) {
            EXPECT_EQ(setup.GetP2PSysFiles(), c.sysFiles);
            EXPECT_EQ(setup.GetP2PWinFiles(), c.winFiles);
            EXPECT_EQ(s.sysFiles, c.sysFiles);
            EXPECT_EQ(s.winFiles, c.winFiles);
            EXPECT_TRUE(s.ostrelSetup.empty());
        } else {
            EXPECT_EQ(s.ostrelSetup, "D:\\P2P\\Inst\\OSetup.exe");
            EXPECT_EQ(s.ostrelSetupArgs, "-l %LANGNAME%");
            EXPECT_EQ(s.ostrelLangs,
                      (std::vector<std::pair<WORD, std::string>>{{0x0409, "ENGLISH"}, {0x0411, "JAPANESE"}}));
            EXPECT_FALSE(s.tempDir.empty());
        }
    }
    // The port file and prefix of the maker's package go with it.
    Write(u"D:\\P2P\\P2P.ini", kRxPackage);
    ASSERT_EQ(RunSetup(u"D:\\Setup.exe"), std::vector<std::string>{MediaText(256)});
    EXPECT_EQ(TheDrvMang().GetMonitorSetup().portInfo, "RXPORTS.INI");
    EXPECT_EQ(TheDrvMang().GetMonitorSetup().portPrefix, "RXP");
    EXPECT_EQ(TheDrvMang().GetMonitorSetup().monitorFile, "RXP2P.DLL");
}

// Windows 98: from the media's P2P.ini through the setup and the driver
// manager to the monitor step of the install. The package's files of the
// driver's language are copied and the package's monitor is registered; a
// later set-up takes the lists of the monitor it finds installed, whatever
// its language, and copies nothing over it.
TEST_F(SetupDlgTest, PeerToPeerMonitorOfTheSetupOnWindows98) {
    Profile("Profile=98");
    LTforgetOSCode();
    LTinitLibrary();
    Write(u"D:\\P2P\\P2P.ini", kRxPackage);
    for (const char16_t* f : {u"RXP2P.DLL", u"RXP2PJ.DLL", u"RXP2PJ.HLP", u"RXP2P.HLP"})
        Write(std::u16string(u"D:\\P2P\\") + f, rx::ToUtf8(f));
    Write(u"D:\\P2P\\RXP2P.INI", "[Ports]\r\n");
    char system[MAX_PATH] = {}, windows[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    GetWindowsDirectoryA(windows, MAX_PATH);
    std::filesystem::create_directories(rx::MapPath(std::string_view(system)));
    std::filesystem::create_directories(rx::MapPath(std::string_view(windows)));
    auto inSystem = [&](const char* name) { return WindowsFileExists(std::string(system) + "\\" + name); };

    struct Run {
        WORD language;
        const char* sysFiles;
        BYTE monitorFound;
    } runs[] = {
        {0x0411, "RXP2PJ.DLL,RXP2P.DLL,RXP2PJ.HLP", 0},
        // Installed: the installed monitor's lists, not those of English.
        {0x0409, "RXP2P.DLL,RXP2PJ.DLL,RXP2PJ.HLP", 1},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.language);
        SetupMang setup;
        setup.SetCmdLineLangId(r.language);
        ASSERT_EQ(setup.Load(u"D:\\Setup.ini"), 1);
        DrvMang drv;
        ASSERT_EQ(drv.LoadDriverIni(setup.GetDrvDir().c_str(), setup.GetLangId()), 1);
        HandSetupToDrvMang(setup, drv);
        EXPECT_EQ(drv.GetMonitorSetup().sysFiles, r.sysFiles);
        EXPECT_EQ(drv.GetMonitorSetup().winFiles, "RXP2P.INI");

        PRINTERENTRY e;
        e.kind = PRTKIND_TYPED;
        e.address = DupStrW(u"10.1.2.3");
        ASSERT_EQ(drv.SetPrinterEntry(&e), 1);
        ASSERT_EQ(installMonitor(&drv, drv.GetPrinterList()), 1);
        EXPECT_EQ(drv.HasP2PMonitor(), r.monitorFound);
        EXPECT_EQ(LTfindMonitor("RX Peer Port"), 1);
        EXPECT_EQ(LTfindMonitor("VARSEL TORDANE Peer to Peer Port"), 0);
        for (const char* f : {"RXP2P.DLL", "RXP2PJ.DLL", "RXP2PJ.HLP"}) EXPECT_TRUE(inSystem(f)) << f;
        EXPECT_FALSE(inSystem("RXP2P.HLP"));
        EXPECT_TRUE(WindowsFileExists(std::string(windows) + "\\RXP2P.INI"));
        // The spooler's record names the package's monitor library.
        DWORD needed = 0, count = 0;
        EnumMonitorsA(nullptr, 2, nullptr, 0, &needed, &count);
        std::vector<BYTE> buf(needed ? needed : 1);
        ASSERT_TRUE(EnumMonitorsA(nullptr, 2, buf.data(), needed, &needed, &count));
        auto* info = reinterpret_cast<MONITOR_INFO_2A*>(buf.data());
        bool named = false;
        for (DWORD i = 0; i < count; ++i)
            if (info[i].pName && std::string(info[i].pName) == "RX Peer Port")
                named = info[i].pDLLName && std::string(info[i].pDLLName) == "RXP2P.DLL";
        EXPECT_TRUE(named);
    }
}

// The searches and the address resolution ask the driver manager what the
// setup manager read: the supported protocols of SupportPrintProtocol (of
// the setup INI the command line names, when it names one), "UseSysDesc"
// and the automatic-IP flag, which the product always ends off whatever
// DisableAutoIP says.
TEST_F(SetupDlgTest, StartUpHandsTheSearchSettingsToTheDriverManager) {
    Profile("Profile=xp");
    const std::string media = rxtest::ReadFile(Linux(u"D:\\Setup.ini"));
    using Keys = std::vector<std::pair<std::string, const char*>>;
    struct Case {
        const char* name;
        Keys setupIni;        // D:\Setup.ini
        Keys otherIni;        // D:\other.ini, when the command line names it
        std::u16string commandLine;
        DWORD mask;           // on XP: LPR is NT 4.0's alone
        int useSysDesc;
    } cases[] = {
        {"the media: usb, lpr, raw, ipp; UseSysDesc 1; DisableAutoIP 0", {}, {}, u"D:\\Setup.exe",
         PROTO_USB | PROTO_RAW | PROTO_IPP, 1},
        {"usb and ipps in another case, blanks and commas; UseSysDesc 0; DisableAutoIP 1",
         {{"SupportPrintProtocol", "USB , Ipps,,scsi"}, {"UseSysDesc", "0"}, {"DisableAutoIP", "1"}}, {},
         u"D:\\Setup.exe", PROTO_USB | PROTO_IPPS, 0},
        {"no SupportPrintProtocol; UseSysDesc other than 1; no DisableAutoIP",
         {{"SupportPrintProtocol", nullptr}, {"UseSysDesc", "yes"}, {"DisableAutoIP", nullptr}}, {},
         u"D:\\Setup.exe", PROTO_USB | PROTO_RAW, 0},
        {"the setup INI of the command line, not Setup.ini",
         {{"SupportPrintProtocol", "usb"}, {"UseSysDesc", "0"}},
         {{"SupportPrintProtocol", "raw ipp ipps"}, {"UseSysDesc", "1"}},
         u"D:\\Setup.exe /LANG:0411 sub\\other.ini", PROTO_RAW | PROTO_IPP | PROTO_IPPS, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(u"D:\\Setup.ini", SetupIniWith(media, c.setupIni));
        Write(u"D:\\other.ini", SetupIniWith(media, c.otherIni));
        DrvMang& drv = TheDrvMang();
        // Values no setup gives, so that each is seen to be handed over.
        drv.SetSupportedProtocols(0x1F);
        drv.SetUseSysDesc(-1);
        drv.SetAutoIPHandling(-1);
        ASSERT_EQ(RunSetup(c.commandLine).size(), 1u);
        const SetupMang& setup = TheSetupMang();
        EXPECT_EQ(rx::ToUtf8(setup.GetSetupIniPath()), c.otherIni.empty() ? "D:\\Setup.ini" : "D:\\other.ini");
        EXPECT_EQ(setup.GetProtocolMask(), c.mask);
        const DWORD asked[] = {PROTO_USB, PROTO_RAW, PROTO_LPR, PROTO_IPP, PROTO_IPPS, PROTO_IPP | PROTO_IPPS,
                               PROTO_USB | PROTO_RAW | PROTO_LPR};
        for (DWORD bits : asked) {
            EXPECT_EQ(drv.IsProtocolSupported(bits), (c.mask & bits) ? 1 : 0) << bits;
            EXPECT_EQ(drv.IsProtocolSupported(bits), setup.IsProtocolSupported(bits)) << bits;
        }
        EXPECT_EQ(drv.GetUseSysDesc(), c.useSysDesc);
        EXPECT_EQ(drv.GetUseSysDesc(), setup.UseSysDesc() ? 1 : 0);
        EXPECT_EQ(drv.GetAutoIPHandling(), 0);
        EXPECT_EQ(drv.GetAutoIPHandling(), setup.AutoIPAllowed() ? 1 : 0);
    }
}

// From the start-up to the search: over the two USB printers of the search
// tests' fixture, a setup without USB starts no USB search (its message
// comes at once with 0, 0) while one that lists USB finds both.
TEST_F(SetupDlgTest, ASetupWithoutUsbStartsNoUsbSearch) {
    const std::string sys = root_.path() + "/sys";
    Profile("Profile=xp\nTimeScale=1000\n[USB]\nSysfsRoot=" + sys);
    for (const char* node : {"1-1", "1-2"}) {
        std::filesystem::path d = std::filesystem::path(sys) / "bus/usb/devices" / node;
        std::filesystem::create_directories(d / (std::string(node) + ":1.0"));
        rxtest::WriteFile((d / "idVendor").string(), "1a2b\n");
        rxtest::WriteFile((d / "idProduct").string(), "0c01\n");
        rxtest::WriteFile((d / (std::string(node) + ":1.0") / "bInterfaceClass").string(), "07\n");
    }
    LTforgetOSCode();
    const std::string media = rxtest::ReadFile(Linux(u"D:\\Setup.ini"));
    WNDCLASSW wc{};
    wc.lpfnWndProc = SearchReceiver;
    wc.lpszClassName = u"RxSetupSearchReceiver";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, u"RxSetupSearchReceiver", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                  nullptr);
    ASSERT_NE(window, nullptr);
    const UINT usbMessage = GetDrvMangMessages().srchUSB;
    struct Case {
        const char* protocols;  // null: the media's "USB,LPR,RAW,IPP"
        int found;              // -1: no search, the message with 0, 0
    } cases[] = {{"LPR,RAW,IPP", -1}, {"usb,raw", 2}, {nullptr, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocols ? c.protocols : "the media's");
        Write(u"D:\\Setup.ini", c.protocols ? SetupIniWith(media, {{"SupportPrintProtocol", c.protocols}}) : media);
        ASSERT_EQ(RunSetup(u"D:\\Setup.exe"), std::vector<std::string>{MediaText(256)});
        DrvMang& drv = TheDrvMang();
        // The network search asks loopback only (nobody answers there).
        ASSERT_EQ(drv.SetSNMPSearchUC(1, "127.0.0.2", "255.255.255.254"), 1);
        {
            std::lock_guard lock(g_searchMu);
            g_searches.clear();
        }
        drv.StartSearch(window);
        if (c.found < 0) {
            // Told before StartSearch returns, and no USB worker runs.
            EXPECT_FALSE(drv.IsUSBSearching());
            std::lock_guard lock(g_searchMu);
            EXPECT_TRUE(!g_searches.empty() && g_searches[0].msg == usbMessage);
        }
        drv.WaitForWorkers();
        drv.SetSNMPSearchUC(0, nullptr, nullptr);
        std::lock_guard lock(g_searchMu);
        std::vector<SearchSeen> usb;
        for (const SearchSeen& s : g_searches)
            if (s.msg == usbMessage) usb.push_back(s);
        ASSERT_EQ(usb.size(), 1u);
        EXPECT_EQ(usb[0].count, c.found < 0 ? 0 : c.found);
        EXPECT_EQ(usb[0].entries, c.found > 0);
    }
    DestroyWindow(window);
    UnregisterClassW(u"RxSetupSearchReceiver", nullptr);
}

// The language chosen on the licence page loads the components of that
// language, and the driver manager then gets that language's peer-to-peer
// copy lists and Lang.ini; choosing English again gives back English's.
TEST_F(SetupDlgTest, LanguageChangeHandsOverTheNewLanguagesCopyLists) {
    Profile("Profile=xp");
    struct Seen {
        std::string sysFiles, langIni;
    };
    std::vector<Seen> seen;
    auto note = [&] {
        seen.push_back({TheDrvMang().GetMonitorSetup().sysFiles, rx::ToUtf8(TheDrvMang().GetLangIniPath())});
    };
    RxSetCommandLineW(u"D:\\Setup.exe");
    rx::ui::ScriptedResponder r;
    r.Then(rx::ui::RequestKind::Dialog, [&](const rx::ui::Request& q) {
        HWND combo = VisibleControl(q.window, 1005);
        EXPECT_NE(combo, nullptr);
        auto choose = [&](WORD language) {
            const int n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
            for (int i = 0; i < n; ++i)
                if (SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == language) {
                    EXPECT_TRUE(rx::ui::SelectComboItem(combo, i));
                    return;
                }
            ADD_FAILURE() << "no item for " << language;
        };
        note();
        choose(0x0411);
        note();
        choose(0x0409);
        note();
        rx::ui::Click(VisibleControl(q.window, 1007));
        rx::ui::Response answered;
        answered.answer = 1;
        return answered;
    });
    r.AnswerMessageBox(IDYES);
    {
        rx::ui::ScopedResponder scope(r.AsResponder());
        CQuilletApp app;
        AfxWinMain();
    }
    ASSERT_EQ(seen.size(), 3u);
    const std::string english = "ZTP-P2PE.DLL,ZTP-P2P.DLL", japanese = "ZTP-P2PJ.DLL,ZTP-P2P.DLL,ZTP2PJ.HLP";
    EXPECT_EQ(seen[0].sysFiles, english);
    EXPECT_EQ(seen[0].langIni, "D:\\Lang\\0409\\Lang.ini");
    EXPECT_EQ(seen[1].sysFiles, japanese);
    EXPECT_EQ(seen[1].langIni, "D:\\Lang\\0411\\Lang.ini");
    EXPECT_EQ(seen[2].sysFiles, english);
    EXPECT_EQ(seen[2].langIni, "D:\\Lang\\0409\\Lang.ini");
    EXPECT_EQ(TheSetupMang().GetP2PSysFiles(), english);
}

// A restart (after a web update that found nothing newer or could not be
// downloaded) starts the program once more with one " /Restart" and ends
// the running wizard: its main dialog asks no more.
TEST_F(SetupDlgTest, RestartSelfAddsOneRestart) {
    Profile("Profile=xp");
    struct Case {
        const char16_t* line;
        const char* logged;
    } cases[] = {
        {u"D:\\Parvex.exe /LANG:0409", "D:\\Parvex.exe /LANG:0409 /Restart"},
        {u"D:\\Parvex.exe /restart", "D:\\Parvex.exe /restart"},
    };
    const std::string log = root_.path() + "/parvex.log";
    for (const auto& c : cases) {
        SCOPED_TRACE(rx::ToUtf8(c.line));
        std::filesystem::remove(log);
        RxSetCommandLineW(c.line);
        TheSetupMang().SetCmdLineLangId(0);
        rx::ui::ScriptedResponder r;
        int mainAsked = 0;
        r.Then(rx::ui::RequestKind::Dialog, [&](const rx::ui::Request&) {
            ++mainAsked;
            RestartSelf(*static_cast<CQuilletApp*>(AfxGetApp()));
            rx::ui::Response answered;
            answered.answer = 1;
            return answered;
        });
        {
            rx::ui::ScopedResponder scope(r.AsResponder());
            CQuilletApp app;
            AfxWinMain();
        }
        // The wizard ended with its first answer: no other question came,
        // not even the cancel confirmation.
        EXPECT_EQ(mainAsked, 1);
        EXPECT_EQ(r.Count(rx::ui::RequestKind::Dialog), 1u);
        EXPECT_EQ(r.Count(rx::ui::RequestKind::MessageBox), 0u);
        // The stand-in makes its log before it writes its line: a whole
        // line is waited for.
        std::string text;
        for (int t = 0; t < 3000 && (text.empty() || text.back() != '\n'); ++t) {
            std::error_code ec;
            text = std::filesystem::exists(log, ec) ? rxtest::ReadFile(log) : std::string();
            if (text.empty() || text.back() != '\n') usleep(10000);
        }
        std::istringstream in(text);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].substr(0, lines[0].find('\t')), c.logged);
    }
}
