// The user's groups, the disk space and the Spooler service of the OS
// profile.
#include <gtest/gtest.h>

#include <vector>

#include "rx/security.h"
#include "rxtest.h"

namespace {

// Whether the process token holds the built-in group with this alias.
bool InGroup(DWORD alias) {
    HANDLE token = nullptr;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_TOKEN));
        EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    }
    DWORD need = 0;
    EXPECT_FALSE(GetTokenInformation(token, TokenGroups, nullptr, 0, &need));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    std::vector<BYTE> buf(need);
    EXPECT_TRUE(GetTokenInformation(token, TokenGroups, buf.data(), need, &need));
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID want = nullptr;
    EXPECT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, alias, 0, 0, 0, 0, 0, 0, &want));
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buf.data());
    bool found = false;
    for (DWORD i = 0; i < groups->GroupCount; ++i) found = found || EqualSid(groups->Groups[i].Sid, want);
    FreeSid(want);
    return found;
}

}  // namespace

TEST(Security, GroupsFollowTheProfile) {
    rxtest::TempRoot root;
    struct Case {
        const char* ini;
        bool admin, power;
    } cases[] = {
        {"", true, false},
        {"Administrator=0\n", false, false},
        {"Administrator=0\nPowerUser=1\n", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        rxtest::WriteFile(root.path() + "/system.ini", std::string("[System]\n") + c.ini);
        EXPECT_EQ(InGroup(DOMAIN_ALIAS_RID_ADMINS), c.admin);
        EXPECT_EQ(InGroup(DOMAIN_ALIAS_RID_POWER_USERS), c.power);
        EXPECT_TRUE(InGroup(DOMAIN_ALIAS_RID_USERS));
    }
}

TEST(Security, DiskSpaceAndSpooler) {
    rxtest::TempRoot root;
    ULARGE_INTEGER avail{}, total{}, free{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(u"C:\\WINDOWS", &avail, &total, &free));
    EXPECT_GT(total.QuadPart, 0u);
    rxtest::WriteFile(root.path() + "/system.ini", "[System]\nFreeSpaceMB=5\nSpoolerState=stopped\n");
    ASSERT_TRUE(GetDiskFreeSpaceExW(u"C:\\WINDOWS", &avail, nullptr, nullptr));
    EXPECT_EQ(avail.QuadPart, 5ull * 1024 * 1024);

    SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    ASSERT_NE(scm, nullptr);
    EXPECT_EQ(OpenServiceW(scm, u"Nothing", SERVICE_QUERY_STATUS), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
    SC_HANDLE spooler = OpenServiceW(scm, u"spooler", SERVICE_QUERY_STATUS);
    ASSERT_NE(spooler, nullptr);
    SERVICE_STATUS st{};
    ASSERT_TRUE(QueryServiceStatus(spooler, &st));
    EXPECT_EQ(st.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    rxtest::WriteFile(root.path() + "/system.ini", "[System]\n");
    ASSERT_TRUE(QueryServiceStatus(spooler, &st));
    EXPECT_EQ(st.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_FALSE(QueryServiceStatus(scm, &st));
    EXPECT_TRUE(CloseServiceHandle(spooler));
    EXPECT_TRUE(CloseServiceHandle(scm));
}
