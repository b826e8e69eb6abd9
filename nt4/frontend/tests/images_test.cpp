// The engine's kernel images, as the graphics image binds a renderer: by the
// Windows path of the file, counted per path.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "rx/paths.h"
#include "rx/winddi.h"
#include "rxtest.h"

namespace fs = std::filesystem;

// Loads one image twice by its Windows path, looks up an export and unloads it step by step, to
// show that loads are counted and that the image stays until the last is given back. Paths and
// export names sit in writable buffers because the engine's functions take non-const pointers.
TEST(KernelImages, LoadFindAndUnloadPerPath) {
    rxtest::TempRoot root;
    fs::create_directories(rx::DriverDirectory());
    const std::string file = rx::DriverDirectory() + "/RUVA5F1.DLL";
    fs::copy_file(std::string(RX_BIN_DIR) + "/RUVA5F1.DLL", file, fs::copy_options::overwrite_existing);
    std::u16string path = rx::DriverDirectoryW() + u"\\RUVA5F1.DLL";

    HANDLE first = EngLoadImage(path.data());
    ASSERT_NE(first, nullptr);
    HANDLE second = EngLoadImage(path.data());
    EXPECT_EQ(second, first);  // the same image, counted
    char found[] = "_DrvSplStartDoc", missing[] = "DrvEnableDriver";
    EXPECT_NE(EngFindImageProcAddress(first, found), nullptr);
    EXPECT_EQ(EngFindImageProcAddress(first, missing), nullptr);

    EngUnloadImage(second);
    // Probes without loading; a handle that is found counts as a reference and has to be closed.
    void* still = dlopen(fs::canonical(file).c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(still, nullptr) << "one load is left";
    if (still) dlclose(still);
    EngUnloadImage(first);

    // Three ways to fail: a file absent from the driver folder, a name without a folder, and null.
    std::u16string absent = rx::DriverDirectoryW() + u"\\RUVA5G9.DLL";
    EXPECT_EQ(EngLoadImage(absent.data()), nullptr);
    char16_t bare[] = u"NOSUCH.DLL";
    EXPECT_EQ(EngLoadImage(bare), nullptr);
    EXPECT_EQ(EngLoadImage(nullptr), nullptr);
}
