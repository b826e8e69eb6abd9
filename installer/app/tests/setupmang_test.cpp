// The setup manager's start-up state from the media's Setup.ini and P2P.ini.
#include <gtest/gtest.h>

#include <filesystem>

#include "drvini.h"
#include "drvmang.h"
#include "ltlib.h"
#include "setupmang.h"
#include "rx/wstr.h"
#include "rxtest.h"

namespace fs = std::filesystem;

TEST(SetupMang, MediaSettings) {
    rxtest::TempRoot root;
    fs::path media = fs::path(root.path()) / "drive_d/media";
    fs::create_directories(media);
    fs::copy(RX_MEDIA_ROOT, media, fs::copy_options::recursive | fs::copy_options::skip_existing);
    SetupMang m;
    ASSERT_EQ(m.Load(u"D:\\media"), 1);
    EXPECT_EQ(rx::ToUtf8(m.GetLangDir()), "D:\\media\\Lang");
    EXPECT_EQ(rx::ToUtf8(m.GetToolDir()), "D:\\media\\Tool");
    EXPECT_EQ(rx::ToUtf8(m.GetP2PDir()), "D:\\media\\P2P");
    EXPECT_EQ(rx::ToUtf8(m.GetDrvDir()), "D:\\media\\Drivers");
    EXPECT_EQ(rx::ToUtf8(m.GetProtocols()), "LPR,RAW,IPP");
    EXPECT_TRUE(m.UseSysDesc());
    EXPECT_FALSE(m.WebUpdateEnabled());
    EXPECT_EQ(m.GetDestination(), 1);
    EXPECT_EQ(m.GetCurLangId(), 0x0409);
    EXPECT_EQ(m.GetLangId(1), 0x0411);
    EXPECT_EQ(m.GetLangId(2), 0);
    EXPECT_FALSE(m.IsRTLLanguage());
    EXPECT_FALSE(m.IsNetworkPortMonitorPackage());
    EXPECT_EQ(rx::ToUtf8(m.GetP2PMonitorName()), "VARSEL TORDANE Peer to Peer Port");
    EXPECT_EQ(rx::ToUtf8(m.GetP2PPortPrefix()), "ZTP");
    EXPECT_EQ(rx::ToUtf8(m.GetP2PMonitorFile()), "ZTP-P2P.DLL");
    EXPECT_EQ(rx::ToUtf8(m.GetP2PPortInfo()), "ZTP-P2P.ini");
    EXPECT_EQ(m.GetProtocolMask(), DWORD{PROTOCOL_LPR | PROTOCOL_RAW | PROTOCOL_IPP});
    EXPECT_FALSE(m.IsProtocolSupported(PROTOCOL_USB | PROTOCOL_IPPS));
    EXPECT_EQ(rx::ToUtf8(m.GetInstallDir()), "VARSEL TORDANE\\Printer Setup");
    EXPECT_EQ(m.GetOEMDir(), u"");
    EXPECT_FALSE(m.NT4LPRPort());
    // The media gives no communities: the engine's settings hold.
    EXPECT_EQ(m.GetGetCommunity(), "");
    // The monitor's lists for the interface language, English.
    EXPECT_EQ(m.GetP2PSystemFiles(), "ZTP-P2PE.DLL,ZTP-P2P.DLL");
    EXPECT_EQ(m.GetP2PWindowsFiles(), "ZTP-P2P.INI");
    ASSERT_EQ(m.LoadP2PInstallInfo(0x0411), 1);
    EXPECT_EQ(m.GetP2PSystemFiles(), "ZTP-P2PJ.DLL,ZTP-P2P.DLL,ZTP2PJ.HLP");
    ASSERT_EQ(m.LoadP2PInstallInfo(0x0407), 1);
    EXPECT_EQ(m.GetP2PSystemFiles(), "ZTP-P2P.DLL,ZTP2PSETUP.HLP,ZTP2PSETUP.cnt");
    // The loaders read the destination, the web update flag and the tool folder.
    EXPECT_EQ(GetDrvIniSettings().destination, 1);
    EXPECT_FALSE(GetDrvIniSettings().webUpdate);
    EXPECT_EQ(rx::ToUtf8(GetDrvIniSettings().toolDir), "D:\\media\\Tool");
    m.SetDestination(2, true);
    EXPECT_TRUE(m.IsDestinationDetermined());
    EXPECT_EQ(GetDrvIniSettings().destination, 2);
    SetDrvIniSettings(DrvIniSettings{});
    EXPECT_EQ(rx::ToUtf8(GetModuleName()), "setupmang_tests");
    EXPECT_FALSE(GetModuleDir().empty());
    SetupMang missing;
    EXPECT_EQ(missing.Load(u"D:\\nothing"), 0);
}

// A media of the network port monitor with its own preferences: the address
// order, the communities and the monitor's language texts.
TEST(SetupMang, AddressPreferenceCommunitiesAndNetworkMonitor) {
    struct Case {
        const char* profile;
        const char* pref;
        DWORD mode;
    } cases[] = {
        {"vista", "4", ADDRPREF_IPV4},       {"vista", "6", ADDRPREF_IPV6},
        {"vista", "4,6", ADDRPREF_IPV4_FIRST}, {"vista", "6,4", ADDRPREF_IPV6_FIRST},
        {"vista", "0", ADDRPREF_IPV4_FIRST}, {"xp", "6,4", ADDRPREF_IPV4},  // IPv4 only before Vista
    };
    for (const auto& c : cases) {
        rxtest::TempRoot root;
        rxtest::WriteFile(root.path() + "/system.ini", std::string("[System]\r\nProfile=") + c.profile + "\r\n");
        LTforgetOSCode();
        fs::path media = fs::path(root.path()) / "drive_d/media";
        fs::create_directories(media / "Lang/0409");
        fs::create_directories(media / "P2P");
        rxtest::WriteFile((media / "Setup.ini").string(),
                          std::string("[Version]\r\nIPAddress=") + c.pref +
                              "\r\nGetCommunity=pub\r\nSetCommunity=adm\r\nSupportPrintProtocol=usb, IPPS\r\n"
                              "DisableRegisterReadme=2\r\n[Dest]\r\nDestCodes=0002\r\n");
        rxtest::WriteFile((media / "Lang/0409/Lang.ini").string(), "[Common]\r\nLangCode=0409\r\nLangName=English\r\n");
        rxtest::WriteFile((media / "P2P/P2P.ini").string(),
                          "[Install]\r\nType=ostrel\r\nSetup=net\\setup.exe\r\nSetupArg=/s\r\n"
                          "[Lang]\r\nCodes=0409 0411\r\n0409=English\r\n0411=Japanese\r\n");
        SetupMang m;
        ASSERT_EQ(m.Load(u"D:\\media\\"), 1) << c.pref;
        EXPECT_EQ(m.GetAddressPreference(), c.mode) << c.profile << " " << c.pref;
        EXPECT_EQ(m.GetGetCommunity(), "pub");
        EXPECT_EQ(m.GetSetCommunity(), "adm");
        EXPECT_EQ(m.GetProtocolMask(), DWORD{PROTOCOL_USB | PROTOCOL_IPPS});
        EXPECT_FALSE(m.RegisterReadme());
        EXPECT_TRUE(m.RegisterUninstall());
        EXPECT_EQ(m.GetDestination(), 2);
        EXPECT_FALSE(m.IsDestinationDetermined());
        EXPECT_EQ(m.GetP2PKind(), P2PKIND_OSTREL);
        EXPECT_EQ(rx::ToUtf8(m.GetP2PSetup()), "net\\setup.exe");
        EXPECT_EQ(rx::ToUtf8(m.GetP2PSetupArg()), "/s");
        ASSERT_EQ(m.GetP2PLangTexts().size(), 2u);
        EXPECT_EQ(m.GetP2PLangTexts()[1].first, 0x0411);
        EXPECT_EQ(rx::ToUtf8(m.GetP2PLangTexts()[1].second), "Japanese");
    }
    SetDrvIniSettings(DrvIniSettings{});
    LTforgetOSCode();
}

TEST(SetupMang, LatestDriverModeIsOneFlagForTheProcess) {
    DrvMang a, b;
    SetLatestDriverMode(1);
    EXPECT_TRUE(a.IsLatestDriverMode());
    EXPECT_NE(a.GetAt(0), nullptr);
    b.SetLatestDriverMode(false);
    EXPECT_FALSE(a.IsLatestDriverMode());
}
