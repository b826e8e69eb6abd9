#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "rx/paths.h"
#include "rx/process.h"
#include "rx/profile.h"
#include "rx/winbase.h"
#include "rx/winreg.h"
#include "rx/wstr.h"
#include "rxtest.h"

namespace fs = std::filesystem;

namespace {

const char kIni[] =
    "; settings of the test\r\n"
    "[General]\r\n"
    "Name = Plain value  \r\n"
    "Quoted = \"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Mixed=\"half'\r\n"
    "Empty=\r\n"
    "Number=12abc\r\n"
    "Negative=-3\r\n"
    "Hex=0x10\r\n"
    "Plus=+7\r\n"
    "name=second entry of the key\r\n"
    ";Commented=1\r\n"
    "line without an equals sign\r\n"
    "\r\n"
    "  [ general ]  \r\n"
    "Other=in the second General\r\n"
    "[Empty Section]\r\n"
    "\r\n"
    "[Overlays]\r\n"
    "1=C:\\forms\\a.ovl\r\n";

// The Windows path of the test file and its Linux path.
struct IniFile {
    std::u16string win = u"D:\\cfg\\test.ini";
    std::string linux_;
    explicit IniFile(const rxtest::TempRoot& root, const std::string& text = kIni)
        : linux_(root.path() + "/drive_d/cfg/test.ini") {
        rxtest::WriteFile(linux_, text);
    }
    std::string bytes() const { return rxtest::ReadFile(linux_); }
};

std::u16string Get(const char16_t* section, const char16_t* key, const char16_t* def, DWORD size,
                   const std::u16string& file, DWORD* result = nullptr) {
    std::vector<WCHAR> buf(size + 4, u'#');
    DWORD n = GetPrivateProfileStringW(section, key, def, buf.data(), size, file.c_str());
    if (result) *result = n;
    EXPECT_EQ(buf[size], u'#') << "wrote past the buffer";
    return std::u16string(buf.data(), n);
}

// A double-zero-terminated list as a vector.
std::vector<std::u16string> List(const WCHAR* p, DWORD n) {
    std::vector<std::u16string> out;
    std::u16string cur;
    for (DWORD i = 0; i < n; ++i) {
        if (p[i] == 0) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += p[i];
        }
    }
    return out;
}

}  // namespace

TEST(ProfileCalls, StringLookups) {
    rxtest::TempRoot root;
    IniFile ini(root);
    struct Case {
        const char16_t* section;
        const char16_t* key;
        const char16_t* def;
        DWORD size;
        std::u16string expected;
    } cases[] = {
        {u"General", u"Name", u"d", 64, u"Plain value"},            // trimmed on both sides
        {u"GENERAL", u"nAmE", u"d", 64, u"Plain value"},            // case-insensitive, first entry wins
        {u"General", u"Quoted", u"d", 64, u"  spaced  "},           // quotes stripped, inside kept
        {u"General", u"Single", u"d", 64, u"x"},                     // single quotes too
        {u"General", u"Mixed", u"d", 64, u"\"half'"},                // unmatched quotes stay
        {u"General", u"Empty", u"d", 64, u""},                       // present but empty: not the default
        {u"General", u"Missing", u"dflt", 64, u"dflt"},              // missing key: the default
        {u"General", u"Missing", u"dflt  \t", 64, u"dflt"},          // default loses trailing blanks
        {u"General", u"Missing", nullptr, 64, u""},                  // no default
        {u"General", u";Commented", u"d", 64, u"d"},                 // comments are not entries
        {u"General", u"Other", u"d", 64, u"d"},                      // the first section of a name wins
        {u"Nowhere", u"Name", u"d", 64, u"d"},                       // missing section
        {u"Overlays", u"1", u"ERROR", 260, u"C:\\forms\\a.ovl"},
        {u"General", u"Name", u"d", 6, u"Plain"},                    // cut to size - 1
        {u"General", u"Name", u"d", 1, u""},
        {u"General", u"Missing", u"long default", 5, u"long"},
    };
    for (const auto& c : cases) {
        DWORD n = 0;
        EXPECT_EQ(Get(c.section, c.key, c.def, c.size, ini.win, &n), c.expected)
            << (c.section ? std::string(c.section, c.section + 3) : "") << " size " << c.size;
        EXPECT_EQ(n, c.expected.size());
    }
    // A missing file gives the default.
    EXPECT_EQ(Get(u"General", u"Name", u"none", 64, u"D:\\cfg\\missing.ini"), u"none");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(ProfileCalls, IntegerLookups) {
    rxtest::TempRoot root;
    IniFile ini(root);
    struct Case {
        const char16_t* key;
        INT def;
        UINT expected;
    } cases[] = {
        {u"Number", 5, 12u},                  // leading digits only
        {u"Negative", 5, static_cast<UINT>(-3)},
        {u"Hex", 5, 0u},                      // no hexadecimal
        {u"Plus", 5, 7u},
        {u"Name", 5, 0u},                     // text: 0
        {u"Empty", 5, 5u},                    // empty: the default
        {u"Missing", -1, static_cast<UINT>(-1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetPrivateProfileIntW(u"General", c.key, c.def, ini.win.c_str()), c.expected)
            << std::string(c.key, c.key + 3);
    EXPECT_EQ(GetPrivateProfileIntW(u"General", u"Number", 9, u"D:\\cfg\\missing.ini"), 9u);
}

TEST(ProfileCalls, SectionAndKeyLists) {
    rxtest::TempRoot root;
    IniFile ini(root);
    WCHAR buf[256];
    DWORD n = GetPrivateProfileStringW(nullptr, nullptr, u"", buf, 256, ini.win.c_str());
    EXPECT_EQ(List(buf, n), (std::vector<std::u16string>{u"General", u"Empty Section", u"Overlays"}));
    EXPECT_EQ(buf[n], 0);
    n = GetPrivateProfileStringW(u"general", nullptr, u"", buf, 256, ini.win.c_str());
    EXPECT_EQ(List(buf, n), (std::vector<std::u16string>{u"Name", u"Quoted", u"Single", u"Mixed", u"Empty", u"Number",
                                                          u"Negative", u"Hex", u"Plus"}));
    n = GetPrivateProfileStringW(u"Empty Section", nullptr, u"", buf, 256, ini.win.c_str());
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(buf[0], 0);

    // A list that does not fit is cut and closed by two zeros; the result is size - 2.
    WCHAR small[12];
    std::fill(std::begin(small), std::end(small), u'#');
    n = GetPrivateProfileStringW(nullptr, nullptr, u"", small, 11, ini.win.c_str());
    EXPECT_EQ(n, 9u);
    EXPECT_EQ(std::u16string(small, 11), std::u16string(u"General\0E\0\0", 11));
    EXPECT_EQ(small[11], u'#');

    n = GetPrivateProfileSectionW(u"Overlays", buf, 256, ini.win.c_str());
    EXPECT_EQ(List(buf, n), (std::vector<std::u16string>{u"1=C:\\forms\\a.ovl"}));
}

TEST(ProfileCalls, WritesKeepEveryOtherLine) {
    rxtest::TempRoot root;
    IniFile ini(root);
    const std::string original = kIni;
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = original;
        s.replace(s.find(from), from.size(), to);
        return s;
    };

    // Changing a value touches that one line.
    ASSERT_TRUE(WritePrivateProfileStringW(u"general", u"NUMBER", u"77", ini.win.c_str()));
    EXPECT_EQ(ini.bytes(), replaced("Number=12abc\r\n", "Number=77\r\n"));
    EXPECT_EQ(GetPrivateProfileIntW(u"General", u"Number", 0, ini.win.c_str()), 77u);

    // A new key follows the section's last entry; a new section goes to the end.
    rxtest::WriteFile(ini.linux_, original);
    ASSERT_TRUE(WritePrivateProfileStringW(u"Overlays", u"2", u"C:\\forms\\b.ovl", ini.win.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Empty Section", u"k", u"v", ini.win.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(u"New", u"Key", u"with spaces ", ini.win.c_str()));
    std::string expected = replaced("[Empty Section]\r\n", "[Empty Section]\r\nk=v\r\n") +
                           "2=C:\\forms\\b.ovl\r\n[New]\r\nKey=with spaces \r\n";
    EXPECT_EQ(ini.bytes(), expected);
    EXPECT_EQ(Get(u"New", u"Key", u"", 64, ini.win), u"with spaces");

    // A null value deletes the key (every entry of it in the section).
    rxtest::WriteFile(ini.linux_, original);
    ASSERT_TRUE(WritePrivateProfileStringW(u"General", u"name", nullptr, ini.win.c_str()));
    std::string without = original;
    for (std::string line : {"Name = Plain value  \r\n", "name=second entry of the key\r\n"})
        without.erase(without.find(line), line.size());
    EXPECT_EQ(ini.bytes(), without);
    EXPECT_EQ(Get(u"General", u"Name", u"gone", 64, ini.win), u"gone");

    // A null key deletes the section, every section of that name, with all its lines.
    rxtest::WriteFile(ini.linux_, original);
    ASSERT_TRUE(WritePrivateProfileStringW(u"GENERAL", nullptr, nullptr, ini.win.c_str()));
    EXPECT_EQ(ini.bytes(), "; settings of the test\r\n[Empty Section]\r\n\r\n[Overlays]\r\n1=C:\\forms\\a.ovl\r\n");
    // Deleting what is not there changes nothing and succeeds.
    ASSERT_TRUE(WritePrivateProfileStringW(u"General", nullptr, nullptr, ini.win.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Overlays", u"9", nullptr, ini.win.c_str()));
    EXPECT_EQ(ini.bytes(), "; settings of the test\r\n[Empty Section]\r\n\r\n[Overlays]\r\n1=C:\\forms\\a.ovl\r\n");
    EXPECT_TRUE(fs::is_empty(root.path() + "/drive_d/cfg") == false);
    for (const auto& e : fs::directory_iterator(root.path() + "/drive_d/cfg"))
        EXPECT_EQ(e.path().filename(), "test.ini") << "a temporary file was left behind";
}

// The temporary file of a writer that was killed before its rename is
// removed by the next write into its folder; a live writer's stays.
TEST(ProfileCalls, AKilledWritersTemporaryFileGoesWithTheNextWrite) {
    rxtest::TempRoot root;
    IniFile ini(root);
    const std::string dir = root.path() + "/drive_d/cfg";
    const std::string killed = dir + "/.rxtmp-1.2-1-test.ini", live = dir + "/" + rx::OwnedTempPrefix() + "9-test.ini";
    rxtest::WriteFile(killed, "[General]\r\nName=half");
    rxtest::WriteFile(live, "[General]\r\n");
    ASSERT_TRUE(WritePrivateProfileStringW(u"General", u"Number", u"5", ini.win.c_str()));
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_EQ(GetPrivateProfileIntW(u"General", u"Number", 0, ini.win.c_str()), 5u);
}

TEST(ProfileCalls, NewFilesEncodingsAndLineEnds) {
    rxtest::TempRoot root;
    fs::create_directories(root.path() + "/drive_d");
    // A missing file is created (UTF-8, CRLF).
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"K", u"V\u00E9", u"D:\\new.ini"));
    EXPECT_EQ(rxtest::ReadFile(root.path() + "/drive_d/new.ini"), "[S]\r\nK=V\xC3\xA9\r\n");
    // A bare name lies in the Windows directory.
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"K", u"1", u"bare.ini"));
    EXPECT_EQ(rxtest::ReadFile(root.path() + "/windows/bare.ini"), "[S]\r\nK=1\r\n");
    EXPECT_EQ(GetPrivateProfileIntW(u"s", u"k", 0, u"bare.ini"), 1u);
    // A missing folder is an error.
    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"K", u"1", u"D:\\no\\such.ini"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    // UTF-16LE with BOM is read and written back as UTF-16LE.
    std::u16string text = u"[Sec]\r\nKey=\u65E5\u672C\r\n";
    std::string utf16 = "\xFF\xFE";
    for (char16_t c : text) {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
    }
    rxtest::WriteFile(root.path() + "/drive_d/wide.ini", utf16);
    EXPECT_EQ(Get(u"sec", u"key", u"", 16, u"D:\\wide.ini"), u"\u65E5\u672C");
    ASSERT_TRUE(WritePrivateProfileStringW(u"Sec", u"Two", u"2", u"D:\\wide.ini"));
    std::string more = utf16;
    for (char16_t c : std::u16string(u"Two=2\r\n")) {
        more += static_cast<char>(c & 0xFF);
        more += static_cast<char>(c >> 8);
    }
    EXPECT_EQ(rxtest::ReadFile(root.path() + "/drive_d/wide.ini"), more);

    // LF-only lines and a last line without a line end stay as they were.
    rxtest::WriteFile(root.path() + "/drive_d/lf.ini", "[A]\nx=1\n[B]\ny=2");
    ASSERT_TRUE(WritePrivateProfileStringW(u"B", u"z", u"3", u"D:\\lf.ini"));
    EXPECT_EQ(rxtest::ReadFile(root.path() + "/drive_d/lf.ini"), "[A]\nx=1\n[B]\ny=2\r\nz=3\r\n");

    // A file in the ANSI code page (not UTF-8) is read in it and keeps it.
    rxtest::WriteFile(root.path() + "/drive_d/ansi.ini", "[A]\r\nx=Gr\xFC\xDF\r\n");
    EXPECT_EQ(Get(u"A", u"x", u"", 16, u"D:\\ansi.ini"), u"Gr\u00FC\u00DF");
    ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"y", u"\u00E9", u"D:\\ansi.ini"));
    EXPECT_EQ(rxtest::ReadFile(root.path() + "/drive_d/ansi.ini"), "[A]\r\nx=Gr\xFC\xDF\r\ny=\xE9\r\n");
    // Text the code page cannot hold is refused rather than stored as "?".
    EXPECT_FALSE(WritePrivateProfileStringW(u"A", u"z", u"\u65E5", u"D:\\ansi.ini"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(ProfileCalls, RefusesTextThatWouldChangeTheFileStructure) {
    rxtest::TempRoot root;
    IniFile ini(root);
    const std::string before = ini.bytes();
    EXPECT_FALSE(WritePrivateProfileStringW(u"General", u"K", u"v\r\n[Evil]\r\nx=1", ini.win.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(WritePrivateProfileStringW(u"General", u"a=b", u"v", ini.win.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringW(u"General", u"[x]", u"v", ini.win.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringW(u"Gen\neral", u"k", u"v", ini.win.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringW(nullptr, u"k", u"v", ini.win.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringW(nullptr, nullptr, nullptr, ini.win.c_str()));  // flush
    EXPECT_EQ(ini.bytes(), before);
    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"v", u"\\\\server\\share\\x.ini"));
}

TEST(ProfileCalls, ConcurrentWritersLoseNothingAndReadersSeeWholeFiles) {
    rxtest::TempRoot root;
    IniFile ini(root, "[Fixed]\r\nStable=yes\r\n");
    std::atomic<bool> stop{false};
    std::atomic<int> badReads{0};
    std::thread reader([&] {
        while (!stop) {
            if (Get(u"Fixed", u"Stable", u"torn", 8, ini.win) != u"yes") ++badReads;
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                WCHAR key[16], value[16];
                RxFormatW(key, 16, u"k%d_%d", t, i);
                RxFormatW(value, 16, u"%d", t * 100 + i);
                EXPECT_TRUE(WritePrivateProfileStringW(u"Data", key, value, ini.win.c_str()));
            }
        });
    }
    for (auto& w : writers) w.join();
    stop = true;
    reader.join();
    EXPECT_EQ(badReads.load(), 0);
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 25; ++i) {
            WCHAR key[16];
            RxFormatW(key, 16, u"k%d_%d", t, i);
            EXPECT_EQ(GetPrivateProfileIntW(u"Data", key, -1, ini.win.c_str()), static_cast<UINT>(t * 100 + i));
        }
}

// win.ini's [windows] section is the user's registry key of the system, as
// the system maps it: the default printer written through the profile is
// the spooler's, and one the spooler stores is read through the profile.
TEST(ProfileCalls, WinIniWindowsSectionIsTheUsersRegistry) {
    rxtest::TempRoot root;
    const char16_t* const names[] = {nullptr, u"win.ini", u"WIN.INI", u"C:\\WINDOWS\\win.ini"};
    for (const char16_t* file : names) {
        SCOPED_TRACE(file ? rx::ToUtf8(file) : std::string("(null)"));
        const std::u16string device = u"Lab RXA,winspool,LPT1:";
        ASSERT_TRUE(WritePrivateProfileStringW(u"windows", u"device", device.c_str(), file));
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", 0,
                                KEY_READ, &key),
                  ERROR_SUCCESS);
        WCHAR value[64] = {};
        DWORD type = 0, size = sizeof value - 2;
        EXPECT_EQ(RegQueryValueExW(key, u"Device", nullptr, &type, reinterpret_cast<BYTE*>(value), &size),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        EXPECT_EQ(std::u16string(value), device);
        EXPECT_EQ(Get(u"Windows", u"Device", u"", 64, file ? file : u"win.ini"), device);
        ASSERT_TRUE(WritePrivateProfileStringW(u"windows", u"device", nullptr, file));
        EXPECT_EQ(Get(u"windows", u"device", u",,,", 64, u"win.ini"), u",,,");
    }
    // Nothing of it is in the file, and the file's other sections stay there.
    ASSERT_TRUE(WritePrivateProfileStringW(u"Devices", u"Lab RXA", u"winspool,LPT1:", nullptr));
    EXPECT_EQ(Get(u"Devices", u"Lab RXA", u"", 64, u"win.ini"), u"winspool,LPT1:");
    const std::string text = rxtest::ReadFile(root.path() + "/windows/win.ini");
    EXPECT_EQ(text.find("device"), std::string::npos) << text;
}
