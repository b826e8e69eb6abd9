// The install worker's tool runner and its calls into the driver-interface
// libraries that Driver.ini names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "drvini.h"
#include "drvinstall.h"
#include "rx/wstr.h"
#include "rxtest.h"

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

TEST(CallUpdateRequest, EveryDriverComponentWithALibrary) {
    rxtest::TempRoot root;
    const std::string log = root.path() + "/if.log";
    setenv("RX_IFLOG", log.c_str(), 1);
    DRVINI_DATA ini;
    auto inf = [](const std::string& lib, BYTE selected) {
        auto c = std::make_unique<DRVINI_COMP_INF>();
        c->valid = 1;
        c->selected = selected;
        c->driverIFPath = rx::FromUtf8(lib);
        return c;
    };
    ini.components[0] = inf(UPDATEREQUEST_PROBE_PATH, 0);        // not chosen: called all the same
    ini.components[1] = inf("/nowhere/RXDRVIF.DLL", 1);          // missing library: skipped
    ini.components[2] = inf("", 1);                              // no library
    ini.components[3] = std::make_unique<DRVINI_COMP_TOOL>();    // a tool
    ini.componentCount = 4;

    struct Case {
        const char16_t* ipv4;
        bool twoInOne, twoSided;
        std::string lines;
    };
    const Case cases[] = {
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
    unsetenv("RX_IFLOG");
}
