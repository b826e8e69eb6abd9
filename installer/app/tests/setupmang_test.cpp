// The setup manager's start-up state from the media's Setup.ini and P2P.ini.
#include <gtest/gtest.h>

#include <filesystem>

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
    SetupMang missing;
    EXPECT_EQ(missing.Load(u"D:\\nothing"), 0);
}
