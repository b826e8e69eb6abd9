#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "rx/keptlibrary.h"
#include "rx/libraryfile.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/wstr.h"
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

// A library cut short (its segments, or the section table its header
// places at its end, reach past its end) is refused as no library,
// whatever part is gone: mapped as it is, the first touch of a page past
// its end would end the process with SIGBUS. The check names what is
// missing; the whole file loads.
TEST(ModuleLoading, ALibraryCutShortIsRefusedNotMapped) {
    rxtest::TempRoot root;
    const std::string file = rxtest::InstallDeliverable("RUVA6G2.DLL");
    const std::string whole = rxtest::ReadFile(file);
    ASSERT_GT(whole.size(), 8192u);
    // Where the last segment the loader maps ends in the file.
    Elf64_Ehdr eh{};
    std::memcpy(&eh, whole.data(), sizeof eh);
    ASSERT_EQ(eh.e_phentsize, sizeof(Elf64_Phdr));
    size_t mapped = 0;
    for (size_t i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph{};
        std::memcpy(&ph, whole.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
        if (ph.p_type == PT_LOAD) mapped = std::max<size_t>(mapped, ph.p_offset + ph.p_filesz);
    }
    ASSERT_GT(mapped, whole.size() / 4);
    struct Cut {
        const char* name;
        size_t keep;
        bool loads;
    };
    const Cut cuts[] = {
        {"CUTHALF.DLL", mapped / 2, false},
        {"CUTLAST.DLL", mapped - 1, false},
        {"CUTHEAD.DLL", 100, false},
        {"CUTTAIL.DLL", whole.size() - 1, false},
        {"CUTNONE.DLL", whole.size(), true},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.name);
        rxtest::WriteFile(rx::DriverDirectory() + "/" + c.name, whole.substr(0, c.keep));
        SetLastError(0);
        const std::u16string name = rx::FromUtf8(c.name);
        HMODULE h = LoadLibraryW(name.c_str());
        const std::string fault = rx::LibraryFileFault(rx::DriverDirectory() + "/" + c.name);
        EXPECT_EQ(fault.empty(), c.loads) << fault;
        if (!c.loads) EXPECT_EQ(fault.rfind("cut short (", 0), 0u) << fault;
        if (c.loads) {
            ASSERT_NE(h, nullptr);
            EXPECT_NE(GetProcAddress(h, "DllEntryPoint"), nullptr);
            FreeLibrary(h);
        } else {
            EXPECT_EQ(h, nullptr);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
        }
    }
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

// ---- kept libraries ------------------------------------------------------------------------------

namespace {

namespace fs = std::filesystem;

constexpr const char16_t* kTestDep = u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\RXTESTDEP.DLL";

std::vector<HMODULE>& Dropped() {
    static std::vector<HMODULE> d;
    return d;
}
void RecordDrop(HMODULE h) { Dropped().push_back(h); }

// The last call of RXTESTDEP.DLL's entry routine ("<reason>:<module>"), or "".
std::string LastInit() {
    const char* v = getenv("RX_TESTDEP_INIT");
    return v ? v : "";
}
std::string Init(DWORD reason, HMODULE h) {
    char text[64];
    std::snprintf(text, sizeof text, "%lu:%p", static_cast<unsigned long>(reason), static_cast<void*>(h));
    return text;
}

// Puts a new copy of the built library over `path`, as an installer does
// (a new file renamed over the old one).
void ReplaceWithNewCopy(const std::string& path, const char* fileName) {
    fs::copy_file(fs::path(rxtest::BinDir()) / fileName, path + ".new", fs::copy_options::overwrite_existing);
    fs::rename(path + ".new", path);
}

}  // namespace

// A kept library is loaded once while its file stays the same, whatever name
// it is asked by; a file replaced is loaded fresh after the old library is
// let go (its drop routine, then its detach), and one a use still holds
// serves until the last use ends; a file removed lets the kept one go.
TEST(KeptLibraries, LoadedOnceWhileTheFileStaysTheSame) {
    rxtest::TempRoot root;
    std::string file = rxtest::InstallDeliverable("RXTESTDEP.DLL");
    Dropped().clear();
    unsetenv("RX_TESTDEP_INIT");

    HMODULE h = rx::AcquireKeptLibrary(kTestDep, RecordDrop);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(LastInit(), Init(DLL_PROCESS_ATTACH, h));
    rx::ReleaseKeptLibrary(h);
    unsetenv("RX_TESTDEP_INIT");
    EXPECT_EQ(GetModuleHandleW(u"RXTESTDEP.DLL"), h) << "loaded after its last use";
    {
        rx::KeptLibrary bare(u"rxtestdep.dll");
        EXPECT_EQ(bare.get(), h);
        rx::KeptLibrary again(kTestDep);
        EXPECT_EQ(again.get(), h);
    }
    EXPECT_EQ(LastInit(), "") << "no second load";
    EXPECT_TRUE(Dropped().empty());

    ReplaceWithNewCopy(file, "RXTESTDEP.DLL");
    HMODULE fresh = rx::AcquireKeptLibrary(kTestDep, RecordDrop);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(Dropped(), std::vector<HMODULE>{h});
    EXPECT_EQ(LastInit(), Init(DLL_PROCESS_ATTACH, fresh)) << "the new file is loaded after the old one went";

    // Replaced while in use: the loader could only hand back the module in
    // use, so it serves; the first use after the last release loads the file.
    ReplaceWithNewCopy(file, "RXTESTDEP.DLL");
    unsetenv("RX_TESTDEP_INIT");
    HMODULE held = rx::AcquireKeptLibrary(kTestDep, RecordDrop);
    EXPECT_EQ(held, fresh);
    EXPECT_EQ(LastInit(), "");
    EXPECT_EQ(Dropped().size(), 1u);
    rx::ReleaseKeptLibrary(held);
    rx::ReleaseKeptLibrary(fresh);
    HMODULE newer = rx::AcquireKeptLibrary(kTestDep, RecordDrop);
    ASSERT_NE(newer, nullptr);
    ASSERT_EQ(Dropped().size(), 2u);
    EXPECT_EQ(Dropped().back(), fresh);
    EXPECT_EQ(LastInit(), Init(DLL_PROCESS_ATTACH, newer));
    rx::ReleaseKeptLibrary(newer);

    fs::remove(file);
    SetLastError(0);
    EXPECT_EQ(rx::AcquireKeptLibrary(kTestDep, RecordDrop), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    ASSERT_EQ(Dropped().size(), 3u);
    EXPECT_EQ(Dropped().back(), newer);
    EXPECT_EQ(LastInit(), Init(DLL_PROCESS_DETACH, newer));
    EXPECT_EQ(GetModuleHandleW(u"RXTESTDEP.DLL"), nullptr);
}

// Unused kept libraries whose files changed go at the next first load of
// any library; DropUnusedKeptLibraries lets every unused one go, never one
// in use.
TEST(KeptLibraries, UnusedOnesGoWhenTheirFilesChangeOrOnRequest) {
    rxtest::TempRoot root;
    std::string file = rxtest::InstallDeliverable("RXTESTDEP.DLL");
    rxtest::InstallDeliverable("RUVA6G2.DLL");
    Dropped().clear();
    HMODULE dep = rx::AcquireKeptLibrary(kTestDep, RecordDrop);
    ASSERT_NE(dep, nullptr);
    rx::ReleaseKeptLibrary(dep);
    ReplaceWithNewCopy(file, "RXTESTDEP.DLL");
    HMODULE gfx = rx::AcquireKeptLibrary(u"RUVA6G2.DLL", RecordDrop);
    ASSERT_NE(gfx, nullptr);
    EXPECT_EQ(Dropped(), std::vector<HMODULE>{dep}) << "the stale library went at the other one's load";
    EXPECT_EQ(GetModuleHandleW(u"RXTESTDEP.DLL"), nullptr);

    HMODULE dep2 = rx::AcquireKeptLibrary(kTestDep, RecordDrop);
    ASSERT_NE(dep2, nullptr);
    rx::ReleaseKeptLibrary(dep2);
    EXPECT_EQ(rx::DropUnusedKeptLibraries(), 1u) << "RUVA6G2.DLL is in use";
    EXPECT_EQ(Dropped().back(), dep2);
    EXPECT_EQ(GetModuleHandleW(u"RUVA6G2.DLL"), gfx);
    rx::ReleaseKeptLibrary(gfx);
    EXPECT_EQ(rx::DropUnusedKeptLibraries(), 1u);
    EXPECT_EQ(GetModuleHandleW(u"RUVA6G2.DLL"), nullptr);
    EXPECT_EQ(rx::DropUnusedKeptLibraries(), 0u);
}

// Uses on several threads at once: one load, one module for all.
TEST(KeptLibraries, UsesOnSeveralThreadsShareOneLoad) {
    rxtest::TempRoot root;
    rxtest::InstallDeliverable("RXTESTDEP.DLL");
    unsetenv("RX_TESTDEP_INIT");
    std::atomic<HMODULE> first{nullptr};
    std::atomic<int> other{0}, failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                rx::KeptLibrary lib(kTestDep);
                if (!lib) {
                    ++failed;
                    continue;
                }
                HMODULE expected = nullptr;
                if (!first.compare_exchange_strong(expected, lib.get()) && expected != lib.get()) ++other;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(other.load(), 0);
    EXPECT_EQ(LastInit(), Init(DLL_PROCESS_ATTACH, first.load())) << "loaded once";
    EXPECT_EQ(rx::DropUnusedKeptLibraries(), 1u);
    EXPECT_EQ(LastInit(), Init(DLL_PROCESS_DETACH, first.load()));
}
