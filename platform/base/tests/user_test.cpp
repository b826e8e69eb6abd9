#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "rx/winbase.h"

TEST(UserName, SizesAndTheOverride)
{
    setenv("RX_USER_NAME", "Jürgen", 1);
    DWORD n = 0;
    EXPECT_FALSE(GetUserNameW(nullptr, &n));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(n, 7u);   // six characters and the terminator
    WCHAR small[3] = {};
    n = 3;
    EXPECT_FALSE(GetUserNameW(small, &n));
    EXPECT_EQ(n, 7u);
    WCHAR buf[16] = {};
    n = 16;
    ASSERT_TRUE(GetUserNameW(buf, &n));
    EXPECT_EQ(n, 7u);
    EXPECT_EQ(std::u16string(buf), u"Jürgen");
    EXPECT_FALSE(GetUserNameW(buf, nullptr));
    unsetenv("RX_USER_NAME");
    n = 16;
    EXPECT_TRUE(GetUserNameW(buf, &n));   // the login name of the process
}
