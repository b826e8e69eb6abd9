// The user name and the system version: the Linux account and 5.1, or what
// the state root's system.ini says.
#include <gtest/gtest.h>

#include <string>

#include "rx/paths.h"
#include "rx/winbase.h"
#include "rxtest.h"

namespace {

// The first query runs before system.ini is written and so covers the account name; the later ones
// expect the configured name.
TEST(Identity, UserNameFromTheAccountOrTheSettings) {
    rxtest::TempRoot root;
    WCHAR name[256] = {};
    DWORD cch = 256;
    ASSERT_TRUE(GetUserNameW(name, &cch));
    EXPECT_GT(cch, 1u);
    EXPECT_EQ(cch, static_cast<DWORD>(std::u16string(name).size() + 1));
    rxtest::WriteFile(rx::StateRoot() + "/system.ini", "[System]\nUserName=tester\n");
    // The previous call replaced cch with the count it used, so the capacity must be set again.
    cch = 256;
    ASSERT_TRUE(GetUserNameW(name, &cch));
    EXPECT_EQ(std::u16string(name), u"tester");
    EXPECT_EQ(cch, 7u);
    // Too small: the needed count.
    cch = 6;
    // Six cells would hold the letters of "tester" but not its terminator, hence the needed count
    // of 7.
    EXPECT_FALSE(GetUserNameW(name, &cch));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(cch, 7u);
    EXPECT_FALSE(GetUserNameW(name, nullptr));
}

TEST(Identity, VersionIs51Or50) {
    rxtest::TempRoot root;
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_TRUE(GetVersionExW(&v));
    EXPECT_EQ(v.dwMajorVersion, 5u);
    EXPECT_EQ(v.dwMinorVersion, 1u);
    EXPECT_EQ(v.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    rxtest::WriteFile(rx::StateRoot() + "/system.ini", "[System]\nVersion=5.0\n");
    // The version must follow a file written between two calls in the same process.
    ASSERT_TRUE(GetVersionExW(&v));
    EXPECT_EQ(v.dwMinorVersion, 0u);
    // 20 bytes cover just the five DWORD fields, without the service pack text, and this size is
    // refused.
    v.dwOSVersionInfoSize = 20;
    EXPECT_FALSE(GetVersionExW(&v));
}

}  // namespace
