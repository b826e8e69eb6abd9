/*
 * Exercises the bounded wide-character formatter, the lstr helpers and the system message lookup
 * through caller-owned buffers. The formatter tests compare the stored text with the returned
 * count, which leaves out the terminator. Guard characters past the stated capacity show whether a
 * call wrote too far. Output that does not fit is cut by the formatter but refused with an error
 * by the message lookup.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rx/winbase.h"

TEST(BoundedFormat, Conversions) {
    WCHAR buf[128];
    // The RxFormatW call is an argument of check, so buf is already filled when the body compares
    // it.
    auto check = [&](const char16_t* expected, int n) {
        EXPECT_EQ(std::u16string(buf), std::u16string(expected));
        EXPECT_EQ(n, static_cast<int>(std::u16string(expected).size()));
    };
    check(u"-12|42|ff|FF|0007|7   |   7", RxFormatW(buf, 128, u"%d|%u|%x|%X|%04d|%-4d|%4d", -12, 42u, 255u, 255u, 7, 7, 7));
    check(u"wide narrow n% z", RxFormatW(buf, 128, u"%s %S %hs%% %c", u"wide", "narrow", "n", u'z'));
    check(u"-5|4294967295|abcdef01", RxFormatW(buf, 128, u"%ld|%lu|%lx", -5L, 0xFFFFFFFFul, 0xABCDEF01ul));
    // Precision cuts before width pads: %4.2s takes "ab" from "abc", then adds two spaces on the
    // left.
    check(u"ab|  ab|(null)", RxFormatW(buf, 128, u"%.2s|%4.2s|%s", u"abc", u"abc", static_cast<const WCHAR*>(nullptr)));
    check(u"0x1f|-0042|12345678901", RxFormatW(buf, 128, u"%#x|%05d|%I64d", 31u, -42, 12345678901LL));
    check(u"q end", RxFormatW(buf, 128, u"%q end"));  // an unknown conversion gives its letter
    check(u"ends", RxFormatW(buf, 128, u"ends%"));
    // 32768 is 0x8000, which reads as -32768 once narrowed to a signed 16-bit value.
    check(u"-32768", RxFormatW(buf, 128, u"%hd", 32768));
}

TEST(BoundedFormat, NeverWritesBeyondTheBuffer) {
    // Every size from 1 to past the text: the text is cut, terminated, and
    // the guard characters after the buffer stay as they were.
    const std::u16string full = u"value=123456 name=abcdefghij";
    // The full text has 28 characters, so cch 28 still loses the last one and 29 is the first size
    // that holds it all. At cch 1 only the terminator fits.
    for (size_t cch = 1; cch < full.size() + 4; ++cch) {
        std::vector<WCHAR> mem(cch + 8, u'#');
        int n = RxFormatW(mem.data(), cch, u"value=%d name=%s", 123456, u"abcdefghij");
        size_t expect = std::min(cch - 1, full.size());
        EXPECT_EQ(static_cast<size_t>(n), expect);
        EXPECT_EQ(std::u16string(mem.data()), full.substr(0, expect));
        for (size_t i = cch; i < mem.size(); ++i) EXPECT_EQ(mem[i], u'#') << cch;
    }
    // With no capacity there is no room even for a terminator, so the null buffer must stay
    // untouched.
    EXPECT_EQ(RxFormatW(nullptr, 0, u"x"), 0);
    // Width and precision are bounded too.
    WCHAR small[8];
    EXPECT_EQ(RxFormatW(small, 8, u"%999999999d", 1), 7);

    // wsprintfW stops at its own limit of 1024 characters.
    std::u16string longText(3000, u'a');
    std::vector<WCHAR> big(1100, u'#');
    // 1023 characters plus the terminator at index 1023 fill the 1024 cells; index 1024 must keep
    // its guard.
    EXPECT_EQ(wsprintfW(big.data(), u"%s", longText.c_str()), 1023);
    EXPECT_EQ(big[1023], 0);
    EXPECT_EQ(big[1024], u'#');
}

TEST(BoundedFormat, StringHelpers) {
    WCHAR buf[4];
    EXPECT_EQ(lstrlenW(u"abc"), 3);
    EXPECT_EQ(lstrlenW(nullptr), 0);
    // The count of 4 includes the terminator, leaving room for three letters.
    EXPECT_EQ(std::u16string(lstrcpynW(buf, u"abcdef", 4)), u"abc");
    EXPECT_EQ(lstrcmpiW(u"Model ID", u"MODEL id"), 0);
    EXPECT_LT(lstrcmpW(u"A", u"a"), 0);
    EXPECT_GT(lstrcmpiW(u"b", u"A"), 0);
    EXPECT_LT(lstrcmpiW(nullptr, u"A"), 0);
}

TEST(SystemMessages, TextsOfErrorCodes) {
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    struct Case {
        DWORD code;
        const char16_t* text;
    } cases[] = {
        {ERROR_DISK_FULL, u"There is not enough space on the disk.\r\n"},
        {ERROR_ACCESS_DENIED, u"Access is denied.\r\n"},
        {ERROR_PATH_NOT_FOUND, u"The system cannot find the path specified.\r\n"},
    };
    for (const auto& c : cases) {
        WCHAR buf[128];
        const DWORD n = FormatMessageW(flags, nullptr, c.code, 0, buf, 128, nullptr);
        EXPECT_EQ(std::u16string(buf, n), c.text) << c.code;
        EXPECT_EQ(buf[n], 0);
    }
    WCHAR small[8];
    // A message that does not fit yields 0 and an error, not a shortened text.
    EXPECT_EQ(FormatMessageW(flags, nullptr, ERROR_DISK_FULL, 0, small, 8, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    WCHAR buf[128];
    EXPECT_EQ(FormatMessageW(flags, nullptr, 987654, 0, buf, 128, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
}
