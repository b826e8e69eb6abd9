// Version resources read from resource-table files written by the test, and
// files without one.
#include <gtest/gtest.h>

#include <string>

#include "rx/rxres.h"
#include "rx/winver.h"
#include "rxtest.h"

namespace {

// WriteFile is given a string, so the table's bytes are copied into one; zeros inside them survive
// because the copy goes by iterators.
std::string Table(const std::vector<rx::ResourceEntry>& entries) {
    auto t = rx::BuildResourceTable(entries);
    return std::string(t.begin(), t.end());
}

TEST(Version, FixedInfoOfAResourceTable) {
    rxtest::TempRoot root;
    std::string lib = root.path() + "/mon.dll";
    // The version entry comes second, so the lookup has to pass over an entry of another type to
    // find it.
    rxtest::WriteFile(lib, Table({{6, 1, "strings"}, {RT_VERSION_ID, VS_VERSION_INFO_ID, rx::BuildVersionResource(2, 57, 1234, 5)}}));
    // Starts at 7 so that the zero checked below must have been written by the call.
    DWORD handle = 7;
    DWORD size = GetFileVersionInfoSizeA(lib.c_str(), &handle);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(handle, 0u);
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(std::u16string(lib.begin(), lib.end()).c_str(), 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", reinterpret_cast<LPVOID*>(&fixed), &len));
    EXPECT_EQ(len, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
    EXPECT_EQ(fixed->dwFileVersionMS, (2u << 16) | 57u);
    EXPECT_EQ(fixed->dwFileVersionLS, (1234u << 16) | 5u);
    EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\FileVersion", reinterpret_cast<LPVOID*>(&fixed), &len));
}

TEST(Version, FilesWithoutAVersionResource) {
    rxtest::TempRoot root;
    // cut.dll does have an entry of the right type and name, but with 40 of its 92 bytes, so the
    // block check has to refuse it. The other files give no version entry to find.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"plain.dll", "not a library at all, just text"},
        {"strings.dll", Table({{6, 1, "strings"}})},
        {"cut.dll", Table({{RT_VERSION_ID, VS_VERSION_INFO_ID, rx::BuildVersionResource(1, 0, 0, 0).substr(0, 40)}})},
        {"elf.dll", std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(100, '\0')},
    };
    for (const auto& c : cases) {
        std::string path = root.path() + "/" + c.name;
        rxtest::WriteFile(path, c.bytes);
        EXPECT_EQ(GetFileVersionInfoSizeA(path.c_str(), nullptr), 0u) << c.name;
        // Larger than the 92 bytes of a block, so a FALSE below cannot be put down to a lack of
        // room.
        char buf[256];
        EXPECT_FALSE(GetFileVersionInfoA(path.c_str(), 0, sizeof buf, buf)) << c.name;
    }
    EXPECT_EQ(GetFileVersionInfoSizeA((root.path() + "/missing.dll").c_str(), nullptr), 0u);
}

}  // namespace
