// The graphics image's renderer binding: which image, from where, loaded
// once for all PDEVs and unloaded with the last; the failures leave nothing
// bound.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "gdiint.h"
#include "nt4/binding.h"
#include "nt4/frontnt4.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rxtest.h"

namespace fs = std::filesystem;
using namespace rx::nt4;

namespace {

// Drives pLoadRendererNt4 and vFwdDisablePDEVNt4 against two small renderer images copied into a
// temporary drive folder. The tests load through the fixture, then look at the use count, at the
// callback counters and at whether the process still holds the image. These globals are shared
// between tests, so SetUp resets them before each one.
int g_built = 0, g_inits = 0;
BOOL g_initAnswer = TRUE;
void Build(const DRVDEVMODE*, RENDERDEVMODE*, BOOL) { ++g_built; }
// Answering FALSE fails the binding at a point where the renderer has already made its PDEV, so
// the binding has to disable that PDEV again.
BOOL Init(DRVDEVMODE*, const RENDERDEVMODE*, DHPDEV, BOOL) {
    ++g_inits;
    return g_initAnswer;
}
const FRONTBINDINGNT4 kFront{Build, Init};

class Binding : public ::testing::Test {
protected:
    void SetUp() override {
        folder = root.path() + "/drive_c/drv";
        fs::create_directories(folder);
        fs::copy_file(std::string(RX_TESTRENDERER_DIR) + "/RUVA5G1.DLL", folder + "/RUVA5G1.DLL");
        fs::copy_file(std::string(RX_TESTRENDERER_DIR) + "/RUVAXG1.DLL", folder + "/RUVAXG1.DLL");
        DRVENABLEDATA ded{};
        hdev = rx::gdi::CreateDevice(ded);
        // The folder of the second path, the data file, is where the renderer is looked for. SetUp
        // creates neither of the two files, as the binding needs just the path.
        rx::gdi::SetDeviceDriverFiles(hdev, u"C:\\drv\\RUVA6G1.DLL", u"C:\\drv\\RXDATA.DAT");
        g_built = g_inits = 0;
        g_initAnswer = TRUE;
        // Read last, so that what a test body leaves allocated shows up in TearDown.
        blocks = RxEngLiveBlocks(kPoolTagDhvd);
    }
    void TearDown() override {
        rx::gdi::DeleteDevice(hdev);
        EXPECT_EQ(RxEngLiveBlocks(kPoolTagDhvd), blocks);
    }
    DHPDEV Load(BYTE pdl) {
        DRVDEVMODE dm{};
        // This byte picks the renderer: 1 gives RUVA5G1.DLL, 0 gives RUVAXG1.DLL. The offset is a
        // raw one, so it must follow any change to the layout of DRVDEVMODE.
        reinterpret_cast<BYTE*>(&dm)[1410] = pdl;
        return pLoadRendererNt4(&dm, kFront, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, hdev, nullptr, nullptr);
    }
    void* Image(const char* file) {
        // RTLD_NOLOAD finds an image only if it is already in the process, but still adds a
        // reference. Without the dlclose the probe itself would keep the image loaded.
        void* h = dlopen((folder + "/" + file).c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (h) dlclose(h);
        return h;
    }
    // The pointer outlives the handle closed here, so it may be called only while a PDEV keeps the
    // image loaded.
    template <typename F>
    F Control(const char* file, const char* name) {
        void* h = dlopen((folder + "/" + file).c_str(), RTLD_NOW | RTLD_NOLOAD);
        F f = h ? reinterpret_cast<F>(dlsym(h, name)) : nullptr;
        if (h) dlclose(h);
        return f;
    }

    rxtest::TempRoot root;
    std::string folder;
    HDEV hdev = nullptr;
    size_t blocks = 0;
};

}  // namespace

TEST_F(Binding, OneLoadForAllPdevsOfARenderer) {
    DHPDEV first = Load(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(Image("RUVA5G1.DLL"), nullptr) << "PDL byte 1 binds the PCL 5e renderer from the data file's folder";
    auto enableCalls = Control<int (*)()>("RUVA5G1.DLL", "RxtEnableDriverCalls");
    auto engineVersion = Control<ULONG (*)()>("RUVA5G1.DLL", "RxtEngineVersion");
    ASSERT_TRUE(enableCalls && engineVersion);
    DHPDEV second = Load(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(usRendererLoadsNt4(TRUE), 2);
    EXPECT_EQ(enableCalls(), 1) << "a second PDEV does not load the image again";
    EXPECT_EQ(engineVersion(), 0x20000u);
    EXPECT_EQ(g_built, 2);
    EXPECT_EQ(g_inits, 2);
    // 63 and 64 are in the test renderer's function table, 89 is not.
    EXPECT_NE(pfnRendererEntryNt4(TRUE, 63), nullptr);
    EXPECT_NE(pfnRendererEntryNt4(TRUE, 64), nullptr);
    EXPECT_EQ(pfnRendererEntryNt4(TRUE, 89), nullptr);
    vFwdDisablePDEVNt4(TRUE, first);
    EXPECT_NE(Image("RUVA5G1.DLL"), nullptr);
    vFwdDisablePDEVNt4(TRUE, second);
    EXPECT_EQ(usRendererLoadsNt4(TRUE), 0);
    EXPECT_EQ(Image("RUVA5G1.DLL"), nullptr) << "disabling both unloads it";
    EXPECT_EQ(pfnRendererEntryNt4(TRUE, 63), nullptr);
}

TEST_F(Binding, FailuresLeaveNothingBound) {
    EXPECT_EQ(Load(0), nullptr) << "RUVAXG1.DLL has no DrvEnableDriver";
    EXPECT_EQ(usRendererLoadsNt4(FALSE), 0);
    EXPECT_EQ(Image("RUVAXG1.DLL"), nullptr);

    DHPDEV kept = Load(1);  // keeps the image loaded for the cases below
    ASSERT_NE(kept, nullptr);
    auto refuse = Control<void (*)(BOOL)>("RUVA5G1.DLL", "RxtRefusePdev");
    ASSERT_NE(refuse, nullptr);
    // The switch lives in the image's own data and would be lost with an unload, which is why a
    // PDEV is kept.
    refuse(TRUE);
    EXPECT_EQ(Load(1), nullptr);
    EXPECT_EQ(usRendererLoadsNt4(TRUE), 1) << "a refused PDEV counts no use";
    refuse(FALSE);
    g_initAnswer = FALSE;
    EXPECT_EQ(Load(1), nullptr);
    EXPECT_EQ(usRendererLoadsNt4(TRUE), 1);
    auto live = Control<int (*)()>("RUVA5G1.DLL", "RxtLivePdevs");
    ASSERT_NE(live, nullptr);
    // The kept PDEV makes 1, the failed load raises it to 2, and disabling that one brings it back
    // to 1.
    EXPECT_EQ(live(), 1) << "the PDEV the front gave up is disabled";
    g_initAnswer = TRUE;
    vFwdDisablePDEVNt4(TRUE, kept);
    EXPECT_EQ(Image("RUVA5G1.DLL"), nullptr);
}

TEST_F(Binding, ARefusedFirstPdevUnloadsTheImage) {
    // No image is loaded yet whose switch could be set, so the refusal comes through the
    // environment.
    setenv("RXT_REFUSE_PDEV", "1", 1);
    EXPECT_EQ(Load(1), nullptr);
    unsetenv("RXT_REFUSE_PDEV");
    EXPECT_EQ(usRendererLoadsNt4(TRUE), 0);
    EXPECT_EQ(Image("RUVA5G1.DLL"), nullptr);
    EXPECT_EQ(g_inits, 0) << "the front's record is not set up on a null PDEV";
}

TEST_F(Binding, OverLongPathFailsTheBinding) {
    std::u16string longFolder = u"C:\\" + std::u16string(245, u'd');  // 248 characters, then "\RXDATA.DAT"
    rx::gdi::SetDeviceDriverFiles(hdev, u"C:\\drv\\RUVA6G1.DLL", longFolder + u"\\RXDATA.DAT");
    EXPECT_EQ(Load(1), nullptr) << "249 + 11 characters leave no room for the terminator";
    EXPECT_EQ(usRendererLoadsNt4(TRUE), 0);
    // The driver's path still names the folder that holds the renderer, so this also shows that
    // the binding does not fall back to it.
    rx::gdi::SetDeviceDriverFiles(hdev, u"C:\\drv\\RUVA6G1.DLL", u"");
    EXPECT_EQ(Load(1), nullptr) << "no data file";
}
