// Address resolution of typed printer addresses against the spooler's ports
// and a loopback address where no agent answers.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "drvmang.h"
#include "drvnet.h"
#include "ltlib.h"
#include "rx/wstr.h"
#include "rxtest.h"

namespace fs = std::filesystem;

namespace {

class Resolve : public ::testing::Test {
protected:
    void SetUp() override {
        rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n");
        fs::create_directories(root_.path() + "/drive_d/media");
        fs::copy(RX_MEDIA_ROOT, root_.path() + "/drive_d/media", fs::copy_options::recursive);
        SetDrvIniSettings(DrvIniSettings{1, false, 0, {}});
        LTforgetOSCode();
        LTinitLibrary();
    }
    void TearDown() override {
        SetDrvIniSettings(DrvIniSettings{});
        LTforgetOSCode();
    }
    rxtest::TempRoot root_;
};

TEST_F(Resolve, KindsAndStatuses) {
    DrvMang m;
    ASSERT_EQ(m.LoadDriverIni(u"D:\\media\\Drivers", 0x0409), 1);
    const std::u16string printerName = m.GetDriverIni()->printerName;
    struct Case {
        const char16_t* text;
        int kind;  // 0: no record
        int status;
    } cases[] = {
        {u"", 0, -1},
        {u"LPT1:", PRTKIND_LOCALPORT, 0},
        {u"\\\\nosuchserver\\queue", 0, -1},
        {u"http://127.0.0.1:9/ipp", 0, -1},  // not probed yet
        {u"no-such-host.invalid", 0, -1},
        {u"127.0.0.3", PRTKIND_TYPED, -1},  // nothing answers there
    };
    for (const auto& c : cases) {
        int status = 99;
        std::unique_ptr<PRINTERENTRY> e(ResolvePrinterAddress(&m, c.text, &status));
        SCOPED_TRACE(rx::ToUtf8(c.text));
        EXPECT_EQ(status, c.status);
        if (!c.kind) {
            EXPECT_EQ(e, nullptr);
            continue;
        }
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->kind, c.kind);
        EXPECT_EQ(std::u16string(e->address), c.text);
        EXPECT_EQ(e->owner, &m);
        if (c.kind == PRTKIND_TYPED) {
            EXPECT_EQ(std::u16string(e->displayName), printerName);
            EXPECT_EQ(e->duplexCap, 1u);
            EXPECT_EQ(e->useExistingPort, 0);
        }
    }
}

}  // namespace
