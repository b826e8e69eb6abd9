// The automatic-IP flag the driver manager gets from the setup manager, in
// the test build of the application library, where DisableAutoIP is
// followed (the product always ends the flag off).
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "drvmang.h"
#include "setupapp_fixture.h"
#include "setupmang.h"

static_assert(!kAlwaysOffSwitches, "this test runs over the test build of the application library");

class HandOverSwitchesTest : public SetupAppTest {};

TEST_F(HandOverSwitchesTest, AutomaticIPFollowsDisableAutoIP) {
    Profile("Profile=xp");
    MediaOnD();
    // The media's Setup.ini without its DisableAutoIP line.
    std::istringstream in(rxtest::ReadFile(Linux(u"D:\\Setup.ini")));
    std::string media, line;
    while (std::getline(in, line))
        if (line.rfind("DisableAutoIP=", 0) != 0) media += line + "\n";
    struct Case {
        const char* line;  // added under [Version]; empty: none
        int autoIP;
    } cases[] = {{"", 1}, {"DisableAutoIP=0", 1}, {"DisableAutoIP=1", 0}, {"DisableAutoIP=", 0}, {"DisableAutoIP=no", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string ini = media;
        if (*c.line) ini.insert(ini.find("[Version]") + 10, std::string(c.line) + "\n");
        Write(u"D:\\Setup.ini", ini);
        SetupMang setup;
        ASSERT_EQ(setup.Load(u"D:\\Setup.ini"), 1);
        DrvMang drv;
        ASSERT_EQ(drv.LoadDriverIni(setup.GetDrvDir().c_str(), setup.GetLangId()), 1);
        drv.SetAutoIPHandling(-1);
        HandSetupToDrvMang(setup, drv);
        EXPECT_EQ(setup.AutoIPAllowed() ? 1 : 0, c.autoIP);
        EXPECT_EQ(drv.GetAutoIPHandling(), c.autoIP);
        // The rest is handed over as in the product.
        EXPECT_EQ(drv.IsProtocolSupported(PROTO_USB | PROTO_RAW | PROTO_IPP), 1);
        EXPECT_EQ(drv.IsProtocolSupported(PROTO_LPR | PROTO_IPPS), 0);  // LPR is NT 4.0's
        EXPECT_EQ(drv.GetUseSysDesc(), 1);
    }
}
