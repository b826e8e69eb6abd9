// The system the platform pretends to be: the OS profile, the time scale,
// the shutdown record and the module map of the Windows system libraries.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>
#include <cstring>
#include <string>
#include <tuple>

#include "rx/paths.h"
#include "rx/winbase.h"
#include "rxtest.h"

TEST(OsProfile, VersionAndProcessorFollowTheStateRoot) {
    rxtest::TempRoot root;
    struct Case {
        const char* ini;
        DWORD major, minor;
        WORD arch;
        BYTE product;
        const char* sp;
    } cases[] = {
        {"", 5, 1, PROCESSOR_ARCHITECTURE_INTEL, VER_NT_WORKSTATION, ""},
        {"Profile=2000\r\nServicePack=4\r\n", 5, 0, PROCESSOR_ARCHITECTURE_INTEL, VER_NT_WORKSTATION, "Service Pack 4"},
        {"Profile=XPx64\r\n", 5, 2, PROCESSOR_ARCHITECTURE_AMD64, VER_NT_WORKSTATION, ""},
        {"Profile=2003x64\r\nServicePack=1\r\n", 5, 2, PROCESSOR_ARCHITECTURE_AMD64, VER_NT_SERVER, "Service Pack 1"},
        {"Profile=vista\r\n", 6, 0, PROCESSOR_ARCHITECTURE_INTEL, VER_NT_WORKSTATION, ""},
        {"Profile=vistax64\r\n", 6, 0, PROCESSOR_ARCHITECTURE_AMD64, VER_NT_WORKSTATION, ""},
        {"Profile=win7\r\n", 6, 1, PROCESSOR_ARCHITECTURE_INTEL, VER_NT_WORKSTATION, ""},
        {"Profile=win7x64\r\n", 6, 1, PROCESSOR_ARCHITECTURE_AMD64, VER_NT_WORKSTATION, ""},
        {"Profile=nosuch\r\n", 5, 1, PROCESSOR_ARCHITECTURE_INTEL, VER_NT_WORKSTATION, ""},  // no such profile: XP
    };
    for (const auto& c : cases) {
        rxtest::WriteFile(root.path() + "/system.ini", std::string("[System]\r\n") + c.ini);
        OSVERSIONINFOEXA ex{};
        ex.dwOSVersionInfoSize = sizeof ex;
        ASSERT_TRUE(GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex))) << c.ini;
        EXPECT_EQ(ex.dwMajorVersion, c.major) << c.ini;
        EXPECT_EQ(ex.dwMinorVersion, c.minor) << c.ini;
        EXPECT_EQ(ex.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
        EXPECT_STREQ(ex.szCSDVersion, c.sp) << c.ini;
        EXPECT_EQ(ex.wProductType, c.product) << c.ini;
        SYSTEM_INFO si;
        GetNativeSystemInfo(&si);
        EXPECT_EQ(si.wProcessorArchitecture, c.arch) << c.ini;
        OSVERSIONINFOW w{};
        w.dwOSVersionInfoSize = sizeof w;
        ASSERT_TRUE(GetVersionExW(&w));
        EXPECT_EQ(w.dwMinorVersion, c.minor);
    }
    OSVERSIONINFOA bad{};
    bad.dwOSVersionInfoSize = 12;
    EXPECT_FALSE(GetVersionExA(&bad));
}

TEST(OsProfile, TheProcessCanRunWithItsOwnProfile) {
    rxtest::TempRoot root;
    rxtest::WriteFile(root.path() + "/system.ini", "[System]\r\nProfile=2000\r\nServicePack=4\r\n");
    auto version = [] {
        OSVERSIONINFOA v{};
        v.dwOSVersionInfoSize = sizeof v;
        EXPECT_TRUE(GetVersionExA(&v));
        return std::make_tuple(v.dwMajorVersion, v.dwMinorVersion, v.dwBuildNumber, std::string(v.szCSDVersion));
    };
    ASSERT_TRUE(RxSetProcessOsProfile(u"NT4", 6));
    EXPECT_EQ(version(), std::make_tuple(DWORD(4), DWORD(0), DWORD(1381), std::string("Service Pack 6")));
    EXPECT_FALSE(RxSetProcessOsProfile(u"nosuch", 1)) << "an unknown name keeps the override";
    EXPECT_EQ(std::get<0>(version()), 4u);
    ASSERT_TRUE(RxSetProcessOsProfile(nullptr, 0));
    EXPECT_EQ(version(), std::make_tuple(DWORD(5), DWORD(0), DWORD(2195), std::string("Service Pack 4")))
        << "the state root's profile again, which the override never changed";
}

TEST(OsProfile, TimeScaleShutdownAndFileTimes) {
    rxtest::TempRoot root;
    rxtest::WriteFile(root.path() + "/system.ini", "[System]\r\nTimeScale=1000\r\n");
    auto t0 = std::chrono::steady_clock::now();
    DWORD ticks = GetTickCount();
    Sleep(2000);
    auto real = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(real, std::chrono::milliseconds(500));
    EXPECT_GE(GetTickCount() - ticks, 1500u);

    EXPECT_TRUE(ExitWindowsEx(EWX_REBOOT | EWX_FORCE, 0));
    EXPECT_EQ(rxtest::ReadFile(root.path() + "/shutdown.log"), "6 0\n");

    SYSTEMTIME st{};
    st.wYear = 1601;
    st.wMonth = 1;
    st.wDay = 2;
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    EXPECT_EQ((ULONGLONG{ft.dwHighDateTime} << 32) | ft.dwLowDateTime, 864000000000ull);
    st.wMonth = 2;
    st.wDay = 30;
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft));
    char path[8];
    EXPECT_EQ(GetShortPathNameA("C:\\long\\path", path, sizeof path), 13u);  // the size it needs
}

TEST(ModuleMap, SystemLibrariesLoadThePlatformLibraryThatExportsThem) {
    rxtest::TempRoot root;
    HMODULE k = LoadLibraryA("Kernel32.dll");
    ASSERT_NE(k, nullptr);
    EXPECT_NE(GetProcAddress(k, "GetNativeSystemInfo"), nullptr);
    FreeLibrary(k);
    HMODULE s = LoadLibraryA("WINSPOOL.DRV");
    ASSERT_NE(s, nullptr);
    EXPECT_NE(GetProcAddress(s, "AddPrinterDriverExA"), nullptr);
    EXPECT_EQ(GetProcAddress(s, "NoSuchEntry"), nullptr);
    FreeLibrary(s);
    EXPECT_EQ(LoadLibraryA("psapi.dll"), nullptr);  // not offered by the platform
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(NarrowFiles, ListsAFolderAndSetsReadOnly) {
    rxtest::TempRoot root;
    const std::string dir = root.path() + "/windows/list";
    rxtest::WriteFile(dir + "/a.inf", "a");
    rxtest::WriteFile(dir + "/B.INF", "b");
    rxtest::WriteFile(dir + "/c.txt", "c");
    std::filesystem::create_directory_symlink(root.path(), dir + "/link");
    WIN32_FIND_DATAA fd;
    std::vector<std::string> infs;
    HANDLE h = FindFirstFileA("C:\\WINDOWS\\list\\*.inf", &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    do infs.push_back(fd.cFileName);
    while (FindNextFileA(h, &fd));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(h));
    std::sort(infs.begin(), infs.end());
    EXPECT_EQ(infs, (std::vector<std::string>{"B.INF", "a.inf"}));
    EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS\\list\\link"), static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY));
    ASSERT_TRUE(SetFileAttributesA("C:\\WINDOWS\\list\\c.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS\\list\\c.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesA("C:\\WINDOWS\\list\\c.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS\\list\\c.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(FindFirstFileA("C:\\WINDOWS\\list\\*.none", &fd), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}
