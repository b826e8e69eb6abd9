#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <string>

#include "rx/paths.h"
#include "rx/winbase.h"
#include "rxtest.h"

TEST(ModuleLoading, LoadsADeliverableFromTheDriverDirectory) {
    rxtest::TempRoot root;
    rxtest::InstallDeliverable("RUVA6G2.DLL");

    HMODULE h = LoadLibraryW(u"RUVA6G2.DLL");
    ASSERT_NE(h, nullptr);
    EXPECT_NE(GetProcAddress(h, "DllEntryPoint"), nullptr);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(h, "NoSuchEntry"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));

    WCHAR path[MAX_PATH];
    DWORD n = GetModuleFileNameW(h, path, MAX_PATH);
    EXPECT_EQ(std::u16string(path), u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\RUVA6G2.DLL");
    EXPECT_EQ(n, std::u16string(path).size());
    EXPECT_EQ(GetModuleFileNameW(h, path, 5), 5u);  // cut and terminated
    EXPECT_EQ(std::u16string(path), u"C:\\W");

    // The full Windows path, another spelling and the module lookup give the same module.
    HMODULE again = LoadLibraryW(u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\ruva6g2.dll");
    EXPECT_EQ(again, h);
    EXPECT_EQ(GetModuleHandleW(u"ruva6g2.dll"), h);
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_NE(GetProcAddress(h, "DllEntryPoint"), nullptr);  // still loaded once
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(GetModuleHandleW(u"RUVA6G2.DLL"), nullptr);
    EXPECT_FALSE(FreeLibrary(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(ModuleLoading, MissingLibrariesAndTheProgram) {
    rxtest::TempRoot root;
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(u"NOSUCH.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // A file that is not a library.
    rxtest::WriteFile(rx::DriverDirectory() + "/BROKEN.DLL", "not an ELF file");
    EXPECT_EQ(LoadLibraryW(u"BROKEN.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));

    // A bare name is also found beside the running program.
    HMODULE beside = LoadLibraryW(u"RUVA6G2.DLL");
    ASSERT_NE(beside, nullptr);
    WCHAR path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(beside, path, MAX_PATH), 0u);
    EXPECT_EQ(std::u16string(path).substr(std::u16string(path).size() - 12), u"\\RUVA6G2.DLL");
    FreeLibrary(beside);

    ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
    EXPECT_EQ(std::u16string(path).substr(std::u16string(path).size() - 11), u"\\base_tests");
    EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
}

TEST(ModuleLoading, FindsThePlatformLibrariesALibraryNeeds) {
    rxtest::TempRoot root;
    // Copied into the driver directory, the library's own folder holds none
    // of the platform libraries; they are loaded from the platform's folder.
    rxtest::InstallDeliverable("RXTESTDEP.DLL");
    HMODULE h = LoadLibraryW(u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\RXTESTDEP.DLL");
    ASSERT_NE(h, nullptr);
    auto read = reinterpret_cast<UINT (*)(LPCWSTR)>(GetProcAddress(h, "RxTestDepRead"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read(u"missing.ini"), 7u);
    EXPECT_TRUE(FreeLibrary(h));
}

TEST(ModuleLoading, CallsTheEntryRoutineAtAttachAndDetach) {
    rxtest::TempRoot root;
    rxtest::InstallDeliverable("RXTESTDEP.DLL");
    unsetenv("RX_TESTDEP_INIT");
    HMODULE h = LoadLibraryW(u"RXTESTDEP.DLL");
    ASSERT_NE(h, nullptr);
    char expect[64];
    std::snprintf(expect, sizeof expect, "1:%p", static_cast<void*>(h));
    ASSERT_NE(getenv("RX_TESTDEP_INIT"), nullptr);
    EXPECT_STREQ(getenv("RX_TESTDEP_INIT"), expect);
    // A second load only counts.
    unsetenv("RX_TESTDEP_INIT");
    EXPECT_EQ(LoadLibraryW(u"RXTESTDEP.DLL"), h);
    EXPECT_EQ(getenv("RX_TESTDEP_INIT"), nullptr);
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(getenv("RX_TESTDEP_INIT"), nullptr);
    EXPECT_TRUE(FreeLibrary(h));
    std::snprintf(expect, sizeof expect, "0:%p", static_cast<void*>(h));
    ASSERT_NE(getenv("RX_TESTDEP_INIT"), nullptr);
    EXPECT_STREQ(getenv("RX_TESTDEP_INIT"), expect);
}
