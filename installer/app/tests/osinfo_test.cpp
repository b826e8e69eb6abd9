// OS code, service pack, restart, and INI reading over OS profiles.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "rx/wstr.h"
#include "setupapp_fixture.h"

namespace {
// Checks what the application library answers under different Windows versions, which a test picks
// by writing an OS profile to system.ini. Profile() also drops the cached OS code, so a changed
// profile takes effect at the next query; a test that writes system.ini itself leaves that cache
// in place. The INI tests run one table twice, under XP, where no parsed file is kept, and under
// NT 4.0, where it is, and expect the same results from both.
class OsInfoTest : public SetupAppTest {};
}  // namespace

TEST_F(OsInfoTest, OsCodeTable) {
    // The x64 codes are the 32-bit ones with 0x800000 added: xp 0x1100 becomes 0x801100 and vista
    // 0x4100 becomes 0x804100.
    struct Case {
        const char* profile;
        OSCODE code;
    } cases[] = {
        {"Profile=95", 3},
        {"Profile=98", 5},
        {"Profile=98se", 13},
        {"Profile=me", 17},
        {"Profile=9x", 33},
        {"Profile=nt3", 0x300},
        {"Profile=nt4", 0x500},
        {"Profile=2000", 0x900},
        {"Profile=xp", 0x1100},
        {"Profile=2003", 0x2100},
        {"Profile=xpx64", 0x801100},
        {"Profile=2003x64", 0x802100},
        {"Profile=vista", 0x4100},
        {"Profile=vistax64", 0x804100},
        {"Profile=win7", 0x8100},
        {"Profile=win32s", 0xF0F0},
        {"Profile=2003ia64", 0},
        // Without GetNativeSystemInfo in Kernel32.dll.
        {"Profile=2003\nHiddenExports=GetNativeSystemInfo", 0},
        {"Profile=vista\nHiddenExports=GetNativeSystemInfo", 0x804100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        Profile(c.profile);
        EXPECT_EQ(GetOsCode(), c.code);
    }
    // 0 is worked out again at the next call; another code stays cached.
    Profile("Profile=2003ia64");
    EXPECT_EQ(GetOsCode(), 0u);
    // Written directly, because Profile() would forget the cached code and hide whether it was
    // used. The 0 was not kept, so 2003 is seen; 0x2100 is kept, so the later change to xp is not.
    rxtest::WriteFile(root_.path() + "/system.ini", "[System]\nProfile=2003\n");
    EXPECT_EQ(GetOsCode(), 0x2100u);
    rxtest::WriteFile(root_.path() + "/system.ini", "[System]\nProfile=xp\n");
    EXPECT_EQ(GetOsCode(), 0x2100u);
}

TEST_F(OsInfoTest, ServicePackNumber) {
    // In the text form the prefix is matched with its case, so "Service pack 6" gives 0, and a
    // letter after the digits is ignored, so "6a" gives 6.
    struct Case {
        const char* profile;
        int number;
    } cases[] = {
        {"Profile=nt4\nServicePack=6", 6},
        {"Profile=nt4\nServicePackText=Service Pack 6", 6},
        {"Profile=nt4\nServicePackText=Service pack 6", 0},
        {"Profile=nt4\nServicePackText=Service Pack 6a", 6},
        {"Profile=xp", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        Profile(c.profile);
        EXPECT_EQ(GetServicePackNumber(), c.number);
    }
}

TEST_F(OsInfoTest, RebootRecordsOneRequest) {
    const std::string log = root_.path() + "/shutdown.log";
    Profile("Profile=xp\nShutdownPrivilege=0");
    EXPECT_EQ(RebootSystem(), 0);
    EXPECT_FALSE(std::filesystem::exists(log));
    Profile("Profile=win32s");
    EXPECT_EQ(RebootSystem(), 0);
    EXPECT_FALSE(std::filesystem::exists(log));
    Profile("Profile=xp");
    EXPECT_EQ(RebootSystem(), 1);
    // A refused restart leaves no log and a granted one appends a line, so the log counts the
    // requests: one line here, two after the 98 profile.
    EXPECT_EQ(rxtest::ReadFile(log), "2 0\n");
    Profile("Profile=98");
    EXPECT_EQ(RebootSystem(), 1);
    EXPECT_EQ(rxtest::ReadFile(log), "2 0\n2 0\n");
}

namespace {

struct IniCase {
    const char* name;
    const char16_t* key;
    const char16_t* def;
    // The size told to ReadIniString, which includes the terminator: 5 for "abcdefghij" leaves
    // "abcd".
    DWORD size;
    int result;
    const char* text;
};

// Each case against a file the test writes.
void RunIniTable(const std::u16string& file) {
    const IniCase cases[] = {
        {"missing, null default", u"Missing", nullptr, 64, 0, ""},
        {"missing, empty default", u"Missing", u"", 64, 1, ""},
        {"missing, default trimmed", u"Missing", u"  dflt\t", 64, 1, "dflt"},
        {"blanks and tabs only", u"Blank", nullptr, 64, 1, ""},
        {"present but empty", u"Empty", nullptr, 64, 1, ""},
        {"the sentinel itself", u"Sentinel", nullptr, 64, 0, ""},
        {"trimmed", u"Padded", nullptr, 64, 1, "value"},
        {"cut to the buffer", u"Long", nullptr, 5, 1, "abcd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WCHAR buf[64];
        // The # filling and the length of 99 make a buffer or length that the call leaves
        // untouched show up as a wrong result.
        std::fill(std::begin(buf), std::end(buf), u'#');
        DWORD length = 99;
        EXPECT_EQ(ReadIniString(u"S", c.key, c.def, buf, c.size, file.c_str(), &length), c.result);
        EXPECT_EQ(rx::ToUtf8(buf), c.text);
        EXPECT_EQ(length, std::string(c.text).size());
    }
    WCHAR buf[8] = u"x";
    // Without a file name the call fails even with an empty default, which for a missing key gives
    // 1; the buffer is still emptied.
    EXPECT_EQ(ReadIniString(u"S", u"Padded", u"", buf, 8, nullptr), 0);
    EXPECT_EQ(buf[0], u'\0');
    buf[0] = u'x';
    EXPECT_EQ(ReadIniString(u"S", u"Padded", u"", buf, 8, u""), 0);
    EXPECT_EQ(buf[0], u'\0');
}

const char kIni[] = "[S]\nBlank= \t \nEmpty=\nSentinel=#1Emp9#\nPadded=\t value  \nLong=abcdefghij\n";

}  // namespace

TEST_F(OsInfoTest, ReadIniStringTable) {
    Write(u"D:\\t.ini", kIni);
    Profile("Profile=xp");
    RunIniTable(u"D:\\t.ini");
    EXPECT_EQ(CachedIniFileCount(), 0u);
}

TEST_F(OsInfoTest, ReadIniStringThroughTheNt4Cache) {
    Write(u"D:\\t.ini", kIni);
    Profile("Profile=nt4");
    RunIniTable(u"D:\\t.ini");
    EXPECT_EQ(CachedIniFileCount(), 1u);  // parsed once
    // A file rewritten after parsing is read anew.
    Write(u"D:\\t.ini", "[S]\nPadded=changed and longer\n");
    WCHAR buf[64];
    ASSERT_EQ(ReadIniString(u"S", u"Padded", nullptr, buf, 64, u"D:\\t.ini"), 1);
    EXPECT_EQ(rx::ToUtf8(buf), "changed and longer");
    // Released when the application is idle.
    EXPECT_EQ(ReleaseIdleIniCache(), 1u);
    EXPECT_EQ(CachedIniFileCount(), 0u);

    // Eight readers at once.
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t)
        readers.emplace_back([] {
            // Each thread reads 200 times into its own buffer and releases the cache at i = 0, 50,
            // 100 and 150, so a release can fall among other threads' reads. The value is compared
            // only after the join.
            for (int i = 0; i < 200; ++i) {
                WCHAR b[64];
                ReadIniString(u"S", u"Padded", nullptr, b, 64, u"D:\\t.ini");
                if (i % 50 == 0) ReleaseIdleIniCache();
            }
        });
    for (auto& r : readers) r.join();
    ASSERT_EQ(ReadIniString(u"S", u"Padded", nullptr, buf, 64, u"D:\\t.ini"), 1);
    EXPECT_EQ(rx::ToUtf8(buf), "changed and longer");
}
