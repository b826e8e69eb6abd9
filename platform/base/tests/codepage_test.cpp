/*
 * Checks the code page conversions between bytes and UTF-16 for 1252, 932 and UTF-8, and the
 * locale settings that choose the default code page. ToWide and ToBytes convert in two calls, one
 * for the size and one for the text, and the tests compare their results with fixed samples, with
 * sweeps over byte values and, for 1252, with iconv. The raw calls are used where sizes, error
 * codes or untouched buffer bytes matter. The locale test writes locale.ini under a temporary
 * state root and expects the next calls to follow it.
 */
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstring>
#include <map>
#include <string>

#include "rx/winbase.h"
#include "rxtest.h"

namespace {

// The length is passed explicitly, so a zero byte inside the text is converted too and no
// terminator is added. A size of 0, from empty input or a failed call, skips the second call and
// gives an empty string.
std::u16string ToWide(UINT cp, const std::string& bytes) {
    int n = MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::u16string w(static_cast<size_t>(n > 0 ? n : 0), u'\0');
    if (n > 0) {
        EXPECT_EQ(MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), w.data(), n), n);
    }
    return w;
}

// usedDefault goes to the sizing call as well as the converting one. It has to stay null for
// CP_UTF8, which refuses the pointer: n would be 0 and the result empty.
std::string ToBytes(UINT cp, const std::u16string& w, BOOL* usedDefault = nullptr) {
    int n = WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, usedDefault);
    std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) {
        EXPECT_EQ(WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, usedDefault), n);
    }
    return s;
}

}  // namespace

TEST(CodePages, RoundTripsOf932And1252) {
    // Each row is checked in both directions, so its bytes must be the form the encoder picks,
    // such as FA 40 for U+2170 and 87 54 for U+2160. A0 and FD are single bytes of 932 that map to
    // private use units.
    struct Case {
        UINT cp;
        std::string bytes;
        std::u16string wide;
    } cases[] = {
        {1252, "Gr\xFC\xDF \x80 \x9C", u"Gr\u00FC\u00DF \u20AC \u0153"},
        {1252, "\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},  // the holes keep their value
        {932, "\x93\xFA\x96\x7B\x8C\xEA", u"\u65E5\u672C\u8A9E"},           // 日本語
        {932, "A\xB1\xB2 \x5C", u"A\uFF71\uFF72 \\"},                        // half-width katakana
        {932, "\xFA\x40\x87\x54", u"\u2170\u2160"},                          // IBM and NEC extensions
        {932, "\xA0\xFD", u"\uF8F0\uF8F1"},
        {CP_UTF8, "A\xE2\x82\xAC\xF0\x9F\x96\xA8", u"A\u20AC\U0001F5A8"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToWide(c.cp, c.bytes), c.wide) << c.cp << " " << c.bytes;
        // Starts as TRUE, so the FALSE expected below must have been written by the call.
        BOOL used = TRUE;
        EXPECT_EQ(ToBytes(c.cp, c.wide, c.cp == CP_UTF8 ? nullptr : &used), c.bytes) << c.cp;
        if (c.cp != CP_UTF8) {
            EXPECT_FALSE(used);
        }
    }
    // Every byte of 1252 and every double-byte character of 932 round-trips.
    for (int b = 1; b < 256; ++b) {
        std::string s(1, static_cast<char>(b));
        EXPECT_EQ(ToBytes(1252, ToWide(1252, s)), s) << b;
    }
    int doubles = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        // The range of the loop also spans A0 to DF, which stand alone in 932 and start no pair.
        if (!IsDBCSLeadByteEx(932, static_cast<BYTE>(lead))) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            std::string s{static_cast<char>(lead), static_cast<char>(trail)};
            // A pair that is no character gives several units or the single substitute U+30FB. The
            // genuine U+30FB, at 81 45, is passed over by the same check.
            std::u16string w = ToWide(932, s);
            if (w.size() != 1 || w[0] == u'\x30FB') continue;  // unassigned
            ++doubles;
            std::string back = ToBytes(932, w);
            // Duplicates (NEC-selected IBM rows) come back in their preferred form.
            EXPECT_EQ(ToWide(932, back), w) << std::hex << lead << trail;
        }
    }
    // Keeps the sweep from passing merely because nearly all pairs were skipped as unassigned.
    EXPECT_GT(doubles, 7000);
}

// 1252 has a table of its own: every byte decodes as the C library's
// converter decodes it (the holes to the C1 control of the same value), and
// every unit encodes to the byte that decodes to it, any other to the
// default character.
TEST(CodePages, Table1252IsTheConverters) {
    // Naming the byte order keeps iconv from writing a byte order mark first, so one character
    // leaves just two bytes in out.
    iconv_t cd = iconv_open("UTF-16LE", "CP1252");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::map<char16_t, BYTE> byUnit;
    for (int b = 1; b < 256; ++b) {
        char in = static_cast<char>(b);
        char out[4] = {};
        char* ip = &in;
        char* op = out;
        size_t il = 1, ol = sizeof out;
        char16_t want = static_cast<char16_t>(b);  // a hole
        // ol is the room left in out: 4 bytes less one unit of 2 leaves 2. When iconv refuses the
        // byte, want keeps the byte's own value.
        if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && ol == 2)
            want = static_cast<char16_t>(static_cast<BYTE>(out[0]) | (static_cast<BYTE>(out[1]) << 8));
        // Puts the converter back into its initial state, so that a refused byte cannot influence
        // the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(ToWide(1252, std::string(1, in)), std::u16string(1, want)) << b;
        byUnit[want] = static_cast<BYTE>(b);
    }
    iconv_close(cd);
    // Bytes 1 to 255 make 255 keys; a unit reached from two bytes would overwrite its entry and
    // leave fewer.
    ASSERT_EQ(byUnit.size(), 255u);  // no two bytes share a unit
    // Starts at 1 because byte 0 was not entered in byUnit. Surrogates are left out below, as one
    // alone is not a character.
    for (unsigned u = 1; u < 0x10000; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        char16_t w = static_cast<char16_t>(u);
        char b = 0;
        BOOL used = FALSE;
        ASSERT_EQ(WideCharToMultiByte(1252, 0, &w, 1, &b, 1, "#", &used), 1) << u;
        auto it = byUnit.find(w);
        EXPECT_EQ(static_cast<BYTE>(b), it == byUnit.end() ? BYTE('#') : it->second) << u;
        // For U+0023 the byte is '#' whether it was found or substituted, so only this flag tells
        // the two apart.
        EXPECT_EQ(used, it == byUnit.end()) << u;
    }
}

TEST(CodePages, WindowsSizeRules) {
    // -1 counts the terminator; 0 output size asks for the size.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, nullptr, 0), 4);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, nullptr, 0), 3);
    // Two characters of two bytes each and the terminator: 2 * 2 + 1 = 5.
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"\u65E5\u672C", -1, nullptr, 0, nullptr, nullptr), 5);

    // Too small: fails with ERROR_INSUFFICIENT_BUFFER and writes only whole characters.
    WCHAR w[3] = {u'x', u'x', u'x'};
    SetLastError(0);
    // With its terminator the source needs 4 units and has room for 2. The third element of w
    // shows that nothing was written past the size given.
    EXPECT_EQ(MultiByteToWideChar(932, 0, "\x93\xFA\x96\x7B\x8C\xEA", -1, w, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(w[2], u'x');
    char b[6];
    std::memset(b, 'x', sizeof b);
    SetLastError(0);
    // Three characters need 6 bytes. Of the 5 given, two characters take 4, and the fifth has to
    // stay as memset left it.
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"\u65E5\u672C\u8A9E", 3, b, 5, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(b, 4), "\x93\xFA\x96\x7B");  // two whole characters, not half of the third
    EXPECT_EQ(b[4], 'x');
    EXPECT_EQ(b[5], 'x');

    // Bad arguments.
    SetLastError(0);
    // A source length of 0 is an error, while an output size of 0 asks for the size.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 0, w, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(MultiByteToWideChar(1252, 0, nullptr, 3, w, 3), 0);
    EXPECT_EQ(MultiByteToWideChar(12345, 0, "abc", 3, w, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    BOOL used = FALSE;
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, b, 6, nullptr, &used), 0);  // not for UTF-8
}

TEST(CodePages, DefaultCharactersAndInvalidInput) {
    BOOL used = FALSE;
    char b[16] = {};
    EXPECT_EQ(WideCharToMultiByte(1252, 0, u"a\u65E5b", 3, b, sizeof b, nullptr, &used), 3);
    EXPECT_EQ(std::string(b, 3), "a?b");
    EXPECT_TRUE(used);
    EXPECT_EQ(WideCharToMultiByte(1252, 0, u"\u65E5", 1, b, sizeof b, "#", &used), 1);
    EXPECT_EQ(b[0], '#');
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"\u00FC", 1, b, sizeof b, nullptr, &used), 1);
    EXPECT_TRUE(used);

    // A lead byte at the end or before a byte that cannot follow it.
    EXPECT_EQ(ToWide(932, std::string("A\x93", 2)), u"A\u30FB");
    // A zero byte cannot be a trail byte, so the lead becomes U+30FB and the zero stays a unit of
    // its own. The lengths are given because the literals would otherwise end at the zero.
    EXPECT_EQ(ToWide(932, std::string("\x93\x00", 2)), std::u16string(u"\u30FB\0", 2));
    WCHAR w[8];
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "A\x93", 2, w, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    // UTF-8: each bad byte becomes U+FFFD; surrogates and overlong forms are bad.
    EXPECT_EQ(ToWide(CP_UTF8, "a\xC0\xAF" "b\xED\xA0\x80"), u"a\uFFFD\uFFFDb\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, w, 8), 0);
    // A surrogate without its partner is encoded as U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(ToBytes(CP_UTF8, std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

TEST(CodePages, LeadBytes) {
    for (int b = 0; b < 256; ++b) {
        bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        EXPECT_EQ(IsDBCSLeadByteEx(932, static_cast<BYTE>(b)) != 0, lead) << b;
        EXPECT_FALSE(IsDBCSLeadByteEx(1252, static_cast<BYTE>(b)));
    }
}

TEST(Locale, SettingsOfTheStateRoot) {
    rxtest::TempRoot root;
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_EQ(GetUserDefaultLangID(), 0x0409);
    WCHAR buf[16];
    // Lengths include the terminator: "1" gives 2, and "81" further down gives 3.
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, nullptr, 0), 2);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buf, 16), 2);
    EXPECT_EQ(std::u16string(buf), u"1");
    EXPECT_FALSE(IsDBCSLeadByte(0x93));

    // No reload call follows the write, so the settings have to be picked up from the changed file
    // by the next query.
    rxtest::WriteFile(root.path() + "/locale.ini", "[Locale]\r\nCountry=81\r\nCodePage=932\r\nLangID=0x0411\r\n");
    EXPECT_EQ(GetACP(), 932u);
    EXPECT_EQ(GetUserDefaultLangID(), 0x0411);
    EXPECT_TRUE(IsDBCSLeadByte(0x93));
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buf, 16), 3);
    EXPECT_EQ(std::u16string(buf), u"81");
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buf, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // CP_ACP follows the setting.
    WCHAR w[4];
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\x93\xFA", 2, w, 4), 1);
    EXPECT_EQ(w[0], u'\u65E5');

    // A code page that cannot be had keeps the default.
    rxtest::WriteFile(root.path() + "/locale.ini", "[Locale]\nCodePage=99999\nCountry=abc\n");
    // Neither value can be used, so both fall back: the code page to 1252, the country to one
    // digit and its terminator.
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buf, 16), 2);
}
