#include <gtest/gtest.h>

#include "rx/paths.h"
#include "rx/wstr.h"
#include "rxtest.h"

TEST(Paths, MapsWindowsPathsUnderTheRoot) {
    rxtest::TempRoot root;
    const std::string r = root.path();
    struct Case { std::string win, linux_; } cases[] = {
        {"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\RUVA6G2.DLL", r + "/drivers/w32x86/3/RUVA6G2.DLL"},
        {"c:\\windows\\SYSTEM32\\Spool\\Drivers\\W32X86\\3\\x\\y.ini", r + "/drivers/w32x86/3/x/y.ini"},
        {"C:\\WINDOWS\\system32\\spool\\drivers\\Color\\sRGB.icm", r + "/drivers/color/sRGB.icm"},
        {"C:\\WINDOWS\\system32\\spool\\drivers\\x64\\3\\A.DLL", r + "/drivers/x64/3/A.DLL"},
        {"C:\\WINDOWS\\Temp\\a.tmp", r + "/temp/a.tmp"},
        // empty and "." components name nothing, also before a system folder
        {"C:\\\\WINDOWS\\Temp\\b.tmp", r + "/temp/b.tmp"},
        {"C:\\WINDOWS\\.\\Temp\\\\c.tmp", r + "/temp/c.tmp"},
        {"C:\\WINDOWS\\Fonts\\a.ttf", r + "/windows/Fonts/a.ttf"},
        {"D:\\data\\file.txt", r + "/drive_d/data/file.txt"},
        {"D:\\data\\..\\file.txt", r + "/drive_d/file.txt"},
        {"D:\\..\\etc\\passwd", ""},
        {"\\\\server\\share\\x", ""},
        // Drive Z: is the host's file system; it never climbs above "/".
        {"Z:\\work\\media\\Setup.ini", "/work/media/Setup.ini"},
        {"z:\\work\\..\\etc", "/etc"},
        {"Z:\\", "/"},
        {"Z:\\..\\etc", ""},
        {"/tmp/abs", "/tmp/abs"},
        // A Linux path is resolved by its text as well: one that begins with
        // the root lies below it.
        {"/tmp/abs\\x.prn", "/tmp/abs/x.prn"},
        {r + "/a\\..\\..\\etc", r.substr(0, r.rfind('/')) + "/etc"},
        {"/a//./b/../c", "/a/c"},
        {"/a/b/..", "/a/"},
        {"/a/", "/a/"},
        {"/..", ""},
        {"rel\\path.txt", "rel/path.txt"},
        {"..\\up", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(rx::MapPath(std::string_view(c.win)), c.linux_) << c.win;
}

TEST(Paths, UnmapInvertsMap) {
    rxtest::TempRoot root;
    for (const char16_t* w : {u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\A.DLL", u"C:\\WINDOWS\\x",
                              u"C:\\WINDOWS\\Temp\\spl1.TMP", u"E:\\dir\\f"}) {
        EXPECT_EQ(rx::UnmapPath(rx::MapPath(std::u16string_view(w))), std::u16string(w));
    }
    // A folder outside the root's folders and drives is one of drive Z:,
    // and maps back to itself (a media folder anywhere on the host).
    for (const std::string& linux : {std::string("/work/build/release/media"), root.path() + "/registry.db",
                                     root.path() + "/drive_z/x", root.path() + "/drive_cump/y",
                                     root.path() + "/drive_./y", root.path() + "/drive_V",
                                     root.path() + "/drive_V/y"}) {
        const std::u16string win = rx::UnmapPath(linux);
        EXPECT_EQ(win.rfind(u"Z:\\", 0), 0u) << rx::ToUtf8(win);
        EXPECT_EQ(rx::MapPath(std::u16string_view(win)), linux);
    }
    // Only the folder MapPath makes is a drive: "drive_v" is V:, and so is
    // no folder of another spelling.
    EXPECT_EQ(rx::UnmapPath(root.path() + "/drive_v/y"), u"V:\\y");
    EXPECT_EQ(rx::MapPath(std::u16string_view(u"V:\\y")), root.path() + "/drive_v/y");
}

TEST(WideStrings, Utf8RoundTripAndBoundedCopy) {
    std::string s = "Gr\xc3\xbc\xc3\x9f \xf0\x9f\x96\xa8 \xe2\x82\xac";
    EXPECT_EQ(rx::ToUtf8(rx::FromUtf8(s)), s);
    EXPECT_EQ(rx::FromUtf8("\xf0\x9f\x96\xa8").size(), 2u);  // surrogate pair
    // Invalid forms read as one U+FFFD per byte, never as lone surrogates.
    EXPECT_EQ(rx::FromUtf8("\xf5\xad\x82\x82"), u"\uFFFD\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(rx::FromUtf8("\xed\xa0\x80"), u"\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(rx::FromUtf8("\xc0\xaf|\xe2\x82"), u"\uFFFD\uFFFD|\uFFFD\uFFFD");
    WCHAR buf[4];
    rx::WCopy(buf, 4, u"abcdef");
    EXPECT_EQ(std::u16string(buf), u"abc");
    EXPECT_TRUE(rx::WIEquals(u"Model ID", u"MODEL id"));
}
