/*
 * Drives the reference-counted string library through its global functions: a load adds a user,
 * lookups store texts in a growing pool, and the last release drops module and pool together. That
 * state belongs to the process rather than to a test, so the fixture expects a count of zero at
 * the start and releases what is left at the end. Snapshots from Info() tie the texts to the bytes
 * they cost, two per character plus a two-byte terminator.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "rx/paths.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "settings/papercat.h"
#include "settings/strcache.h"

namespace {

// Returned by value, so a copy kept by a test does not follow later loads and releases and has to
// be taken again.
RESOURCECACHEINFO Info() {
    RESOURCECACHEINFO info{};
    vGetResourceCacheInfo(&info);
    return info;
}

// A driver directory holding, as RUVA6T2.DLL, a resource library with texts
// made for these tests (see CMakeLists.txt).
class SettingsStringCache : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::path dst = std::filesystem::path(rx::DriverDirectory()) / "RUVA6T2.DLL";
        std::filesystem::create_directories(dst.parent_path());
        std::filesystem::copy_file(rxtest::BinDir() + "/RUVA6TCACHE.DLL", dst,
                                   std::filesystem::copy_options::overwrite_existing);
        // Has to come before the first load, because this directory decides which library is
        // found.
        rx::WCopy(pGetDriverDirectory(), MAX_PATH, rx::DriverDirectoryW() + u"\\");
        // Stops the test if an earlier one left a user behind: a load would then join the old
        // module and pool, and the byte counts would be off.
        ASSERT_EQ(Info().lReferences, 0);
    }
    // Also runs after a failed ASSERT has left a test early, so the loop releases however many
    // users remain.
    void TearDown() override {
        while (Info().lReferences > 0) FreeResourceLibrary();
        pGetDriverDirectory()[0] = 0;
    }
    rxtest::TempRoot root_;
};

TEST_F(SettingsStringCache, IdsAtAndBeyondTheBounds) {
    ASSERT_NE(LoadResourceLibrary(), nullptr);
    // The served range is 20000 to 64000 with both ends included; ids one step outside give an
    // empty string, not a null pointer.
    EXPECT_EQ(std::u16string(GetResourceString(19999)), u"");
    EXPECT_EQ(std::u16string(GetResourceString(64001)), u"");
    EXPECT_EQ(std::u16string(GetResourceString(20000)), u"first");
    EXPECT_EQ(std::u16string(GetResourceString(64000)), u"last");
    // 21200 is never looked up, although the library has a text for it.
    EXPECT_EQ(std::u16string(GetResourceString(21200)), u"");
    EXPECT_EQ(GetResourceStringLength(21200), 11);
    EXPECT_EQ(std::u16string(GetResourceString(30099)), u"");  // no such text
    // Only the two texts in range were cached: 12 + 10 bytes.
    EXPECT_EQ(Info().cbUsed, 22u);
    FreeResourceLibrary();
}

TEST_F(SettingsStringCache, ASecondLookupServesTheSameCachedText) {
    LoadResourceLibrary();
    LPCWSTR first = GetResourceString(30004);
    DWORD used = Info().cbUsed;
    // Compares addresses, not characters: a second copy of the text would fail here even with
    // equal content.
    EXPECT_EQ(GetResourceString(30004), first);
    EXPECT_EQ(Info().cbUsed, used);
    EXPECT_EQ(std::u16string(first), u"another");
    FreeResourceLibrary();
}

TEST_F(SettingsStringCache, TextsOfAThousandCharactersAreNotServed) {
    LoadResourceLibrary();
    std::u16string t999(GetResourceString(30000));
    EXPECT_EQ(t999, std::u16string(999, u'a'));
    EXPECT_EQ(Info().cbUsed, 2000u);
    // Asked twice, so that a refusal which left an entry behind would show in the second answer or
    // in cbUsed.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(std::u16string(GetResourceString(30001)), u"");
    EXPECT_EQ(Info().cbUsed, 2000u);
    EXPECT_EQ(GetResourceStringLength(30001), 1000);
    EXPECT_EQ(Info().cbUsed, 2000u);  // the length does not use the cache
    FreeResourceLibrary();
}

TEST_F(SettingsStringCache, PoolGrowsInStepsOfOneKilobyteWithoutMovingTexts) {
    LoadResourceLibrary();
    EXPECT_EQ(Info().cbCapacity, 102400u);
    // 51 texts of 2,000 bytes and one of 400 fill the pool to 102,400 bytes.
    std::vector<LPCWSTR> held;
    // held[i] belongs to id 40000 + i only for the first 51 entries; 30003 follows at index 51, so
    // the comparison loop below stops before it.
    for (UINT id = 40000; id < 40051; ++id) held.push_back(GetResourceString(id));
    held.push_back(GetResourceString(30003));
    EXPECT_EQ(Info().cbUsed, 102400u);
    EXPECT_EQ(Info().cbCapacity, 102400u);
    // A 10-character text needs 22 bytes more: one step.
    LPCWSTR ten = GetResourceString(30002);
    EXPECT_EQ(std::u16string(ten), u"ten chars!");
    EXPECT_EQ(Info().cbCapacity, 103424u);
    // A 999-character text needs 2,000 bytes: 102,422 + 2,000 fits after
    // one more step; a second one takes two.
    held.push_back(GetResourceString(40051));
    EXPECT_EQ(Info().cbUsed, 102400u + 22u + 2000u);
    EXPECT_EQ(Info().cbCapacity, 104448u);
    held.push_back(GetResourceString(40052));
    // 104,422 + 2,000 = 106,422 bytes; one step gives 105,472, which is too small, so a second
    // brings 106,496.
    EXPECT_EQ(Info().cbCapacity, 106496u);
    // Every text handed out is still where it was, unchanged.
    for (size_t i = 0; i < 51; ++i) {
        EXPECT_EQ(GetResourceString(static_cast<UINT>(40000 + i)), held[i]);
        EXPECT_EQ(std::u16string(held[i]), std::u16string(999, u'a'));
    }
    EXPECT_EQ(std::u16string(ten), u"ten chars!");
    FreeResourceLibrary();
}

TEST_F(SettingsStringCache, TextsStayValidUntilTheLastRelease) {
    HMODULE first = LoadResourceLibrary();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(LoadResourceLibrary(), first);
    LPCWSTR a = GetResourceString(20000);
    LPCWSTR b = GetResourceString(64000);
    FreeResourceLibrary();
    // One user left: module, cache and texts stay.
    RESOURCECACHEINFO info = Info();
    EXPECT_EQ(info.lReferences, 1);
    EXPECT_EQ(info.hModule, first);
    EXPECT_TRUE(info.bCacheExists);
    EXPECT_EQ(std::u16string(a), u"first");
    EXPECT_EQ(std::u16string(b), u"last");
    EXPECT_EQ(GetResourceString(20000), a);
    FreeResourceLibrary();
    info = Info();
    EXPECT_EQ(info.lReferences, 0);
    EXPECT_EQ(info.hModule, nullptr);
    EXPECT_FALSE(info.bCacheExists);
    EXPECT_EQ(info.cbCapacity, 0u);
    // The pointers a and b are no longer valid here and must not be read; a new lookup answers
    // with an empty string.
    EXPECT_EQ(std::u16string(GetResourceString(20000)), u"");
    // A release too many is ignored; the next load starts afresh.
    FreeResourceLibrary();
    EXPECT_EQ(Info().lReferences, 0);
    ASSERT_NE(LoadResourceLibrary(), nullptr);
    EXPECT_EQ(Info().lReferences, 1);
    EXPECT_EQ(std::u16string(GetResourceString(20000)), u"first");
    FreeResourceLibrary();
}

TEST_F(SettingsStringCache, ConcurrentUsersShareOneCache) {
    // This reference is held while the threads run, so no thread's release can be the last one and
    // drop the pool before it is measured.
    LoadResourceLibrary();
    std::vector<std::thread> threads;
    // One counter per thread, sized before the start, so the threads write separate elements
    // without a lock.
    std::vector<int> bad(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &bad] {
            LoadResourceLibrary();
            for (int round = 0; round < 20; ++round)
                for (UINT id = 40000; id < 40060; ++id) {
                    LPCWSTR s = GetResourceString(id);
                    if (s[0] != u'a' || s[998] != u'a' || s[999] != 0) ++bad[static_cast<size_t>(t)];
                }
            FreeResourceLibrary();
        });
    }
    for (std::thread& th : threads) th.join();
    for (int b : bad) EXPECT_EQ(b, 0);
    EXPECT_EQ(Info().lReferences, 1);
    // The 60 texts exceed the initial 102,400 bytes, so the pool grows while threads read; exactly
    // 120,000 bytes means that no text was stored twice.
    EXPECT_EQ(Info().cbUsed, 60u * 2000u);
    FreeResourceLibrary();
}

TEST_F(SettingsStringCache, WithoutTheLibraryEveryTextIsEmpty) {
    pGetDriverDirectory()[0] = 0;
    rx::WCopy(pGetDriverDirectory(), MAX_PATH, u"C:\\nowhere\\");
    EXPECT_EQ(LoadResourceLibrary(), nullptr);
    EXPECT_EQ(Info().lReferences, 1);  // counted all the same
    EXPECT_EQ(std::u16string(GetResourceString(20000)), u"");
    EXPECT_EQ(GetResourceStringLength(20000), 0);
    // A failed load still needs its release, because the count rose without a module.
    FreeResourceLibrary();
    EXPECT_EQ(Info().lReferences, 0);
    // Never loaded at all.
    EXPECT_EQ(std::u16string(GetResourceString(20000)), u"");
}

// Does its own setup because it needs the deliverable library, not the fixture's test texts.
TEST(SettingsPaperNames, LoadedFromTheResourceLibrary) {
    rxtest::TempRoot root;
    rxtest::InstallDeliverable("RUVA6T2.DLL");
    rx::WCopy(pGetDriverDirectory(), MAX_PATH, rx::DriverDirectoryW() + u"\\");
    ASSERT_NE(LoadResourceLibrary(), nullptr);
    vLoadPaperNames();
    EXPECT_EQ(std::u16string(GetPaperName(8)), u"A3");
    EXPECT_EQ(std::u16string(GetPaperName(2057)), u"A4");
    EXPECT_EQ(std::u16string(GetPaperName(257)), u"Same as Original Size");
    EXPECT_EQ(std::u16string(GetPaperName(340)), u"");  // name id 21200
    EXPECT_EQ(std::u16string(GetPaperName(512)), u"");
    EXPECT_EQ(std::u16string(GetPaperName(0)), u"");
    FreeResourceLibrary();
    pGetDriverDirectory()[0] = 0;
}

}  // namespace
