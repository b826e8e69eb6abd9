// The kernel run time: strings, numbers, and the formatters compared with the
// C library over the conversions the NT 4.0 images use.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "nt4/krt.h"
#include "rx/winbase.h"
#include "rx/winddi.h"
#include "need.h"

namespace krt = rx::krt;

namespace {
// Wraps the units in a string so that EXPECT_EQ compares the text and not the two addresses; it
// reads up to the first zero unit.
std::u16string W(const WCHAR* s) { return std::u16string(s); }
}  // namespace

TEST(KrtNumbers, TextOfNumbers) {
    char b[40];
    EXPECT_STREQ(krt::_ltoa(-255, b, 10), "-255");
    // Only radix 10 shows a sign: in radix 16 the 32-bit pattern is printed, 0x100000000 - 0xFF =
    // 0xFFFFFF01.
    EXPECT_STREQ(krt::_ltoa(-255, b, 16), "ffffff01");
    EXPECT_STREQ(krt::_ultoa(255, b, 2), "11111111");
    EXPECT_STREQ(krt::_itoa(0, b, 10), "0");
    EXPECT_STREQ(krt::_ultoa(0xFFFFFFFFu, b, 36), "1z141z3");
    // The smallest 32-bit value has no positive counterpart in that width, so negating it as a
    // signed number would overflow.
    EXPECT_STREQ(krt::_ltoa(-2147483647 - 1, b, 10), "-2147483648");
    // Leading blanks are skipped and the first non-digit ends the number; without a digit the
    // result is 0.
    EXPECT_EQ(krt::atoi("  -42x"), -42);
    EXPECT_EQ(krt::atoi("+17"), 17);
    EXPECT_EQ(krt::atoi("abc"), 0);
}

TEST(KrtStrings, WideStrings) {
    WCHAR b[16];
    krt::wcscpy(b, u"ab");
    krt::wcscat(b, u"cd");
    EXPECT_EQ(W(b), u"abcd");
    EXPECT_EQ(krt::wcslen(b), 4u);
    // The count limits the units taken from the source, and the terminator comes on top: four
    // units, two more and the zero need seven places.
    krt::wcsncat(b, u"efgh", 2);
    EXPECT_EQ(W(b), u"abcdef");

    WCHAR pad[6] = {u'x', u'x', u'x', u'x', u'x', u'x'};
    // A source shorter than the count is padded with zeros up to it: indexes 2 to 4 here.
    krt::wcsncpy(pad, u"ab", 5);
    EXPECT_EQ(pad[1], u'b');
    EXPECT_EQ(pad[2], 0);
    EXPECT_EQ(pad[4], 0);
    EXPECT_EQ(pad[5], u'x');  // nothing past the count

    EXPECT_EQ(krt::wcscmp(u"abc", u"abc"), 0);
    EXPECT_EQ(krt::wcscmp(u"abc", u"abd"), -1);
    // Taken as a signed 16-bit value, 0xFFFF would be -1 and sort below the letter.
    EXPECT_EQ(krt::wcscmp(u"\xFFFF", u"a"), 1);  // unsigned units
    EXPECT_EQ(krt::_wcsicmp(u"abc", u"ABC"), 0);
    EXPECT_NE(krt::_wcsicmp(u"\u00C9", u"\u00E9"), 0);  // only A to Z fold
    EXPECT_LT(krt::_wcsicmp(u"A", u"b"), 0);

    const char* s = "a=b";
    EXPECT_EQ(krt::strchr(s, '='), s + 1);
    // The terminator counts as part of the text, so a search for 0 finds the end.
    EXPECT_EQ(krt::strchr(s, 0), s + 3);
    EXPECT_EQ(krt::strchr(s, 'z'), nullptr);
}

TEST(KrtFormat, SystemFormats) {
    WCHAR w[32];
    // The result counts the characters without the terminator: seven letters and two digits.
    EXPECT_EQ(krt::swprintf(w, u"UDPaper%ld", 10), 9);
    EXPECT_EQ(W(w), u"UDPaper10");

    char n[32];
    EXPECT_EQ(krt::sprintf(n, "%04d/%02d/%02d %02d:%02d", 2006, 6, 15, 9, 5), 16);
    EXPECT_STREQ(n, "2006/06/15 09:05");

    EXPECT_EQ(krt::sprintf(n, "%s", static_cast<const char*>(nullptr)), 6);
    EXPECT_STREQ(n, "(null)");
    krt::swprintf(w, u"[%s]", static_cast<const WCHAR*>(nullptr));
    EXPECT_EQ(W(w), u"[(null)]");
    krt::sprintf(n, "%Z|%wZ", static_cast<const krt::CountedString*>(nullptr),
                 static_cast<const krt::CountedString*>(nullptr));
    EXPECT_STREQ(n, "(null)|(null)");
}

// Each row: the format of the kernel formatter, the C library's equivalent,
// and the arguments (two ints), for the integer and string conversions.
struct IntCase {
    // The two formats differ only in the rows with l: the arguments are ints, which the kernel
    // formatter reads as a 32-bit long, while the C library's long may be 64 bits wide.
    const char* krtFormat;
    const char* libcFormat;
    int a;
    // Formats with one conversion leave it unread; in the rows with * it is the value, and a is
    // the width or precision.
    int b;
};

TEST(KrtFormat, IntegersAsTheCLibrary) {
    // The rows cover rules that interact: a width of -6 from * means left-aligned in 6, a
    // precision of -1 counts as none, a precision switches off the 0 flag (%08.3d of 7 is five
    // blanks and 007), and %hd cuts 70000 to 70000 - 65536 = 4464.
    const IntCase cases[] = {
        {"%d", "%d", -5, 0},        {"%+d", "%+d", 5, 0},        {"% d", "% d", 5, 0},
        {"%5d|", "%5d|", 42, 0},    {"%-5d|", "%-5d|", 42, 0},   {"%05d", "%05d", -42, 0},
        {"%.3d", "%.3d", 7, 0},     {"%.0d|", "%.0d|", 0, 0},    {"%08.3d", "%08.3d", 7, 0},
        {"%*d|", "%*d|", 6, 3},     {"%*d|", "%*d|", -6, 3},     {"%.*d", "%.*d", 4, 3},
        {"%.*d", "%.*d", -1, 3},    {"%u", "%u", -1, 0},         {"%o", "%o", 8, 0},
        {"%#o", "%#o", 8, 0},       {"%#o", "%#o", 0, 0},        {"%x", "%x", 255, 0},
        {"%X", "%X", 255, 0},       {"%#x", "%#x", 255, 0},      {"%#X", "%#X", 255, 0},
        {"%#x", "%#x", 0, 0},       {"%hd", "%hd", 70000, 0},    {"%hu", "%hu", -1, 0},
        {"%ld", "%d", -2147483647 - 1, 0},                       {"%lx", "%x", -1, 0},
        {"%i%%", "%i%%", 3, 0},     {"%-+6d|", "%-+6d|", 9, 0},  {"%#10.4x|", "%#10.4x|", 26, 0},
    };
    for (const IntCase& c : cases) {
        char mine[64], theirs[64];
        int n = krt::snprintf(mine, sizeof mine, c.krtFormat, c.a, c.b);
        int m = std::snprintf(theirs, sizeof theirs, c.libcFormat, c.a, c.b);
        EXPECT_STREQ(mine, theirs) << c.krtFormat;
        EXPECT_EQ(n, m) << c.krtFormat;
    }
}

TEST(KrtFormat, SizesAndOtherWidths) {
    char n[96];
    long long big = -1234567890123LL;
    krt::sprintf(n, "%I64d %I64x %I5d", big, 0x1234567890ALL, 7);
    EXPECT_STREQ(n, "-1234567890123 1234567890a I5d");

    krt::sprintf(n, "[%-4s|%.2s|%5.1s]", "ab", "xyz", "pq");
    EXPECT_STREQ(n, "[ab  |xy|    p]");

    // In the narrow formatter S, l and w announce wide text and h narrow text.
    krt::sprintf(n, "%S|%ls|%ws|%hs", u"wide", u"l", u"w", "narrow");
    EXPECT_STREQ(n, "wide|l|w|narrow");
    krt::sprintf(n, "%c%C%lc%wc%hC", 'a', u'b', u'c', u'd', 'e');
    EXPECT_STREQ(n, "abcde");

    WCHAR w[64];
    // In the wide formatter plain s and c are wide, and the capitals switch to narrow. The
    // precision cuts before the width pads: "abc" becomes "ab", then " ab".
    krt::swprintf(w, u"%s|%S|%hs|%c|%C|%hc|%3.2S|", u"wide", "narrow", "h", u'x', 'y', 'z', "abc");
    EXPECT_EQ(W(w), u"wide|narrow|h|x|y|z| ab|");

    char text[] = "counted";
    WCHAR wtext[] = u"wide";
    // The first number is the length in bytes, and it ends the text, not a terminator: 4 gives
    // "coun", and 6 bytes of wide text are three units, "wid".
    krt::CountedString narrow{4, 8, text};
    krt::CountedString wide{6, 10, wtext};
    // Unlike with s, l does not make Z wide; only w does.
    krt::sprintf(n, "%Z|%lZ|%wZ", &narrow, &narrow, &wide);
    EXPECT_STREQ(n, "coun|coun|wid");
    krt::swprintf(w, u"%Z|%wZ", &narrow, &wide);
    EXPECT_EQ(W(w), u"coun|wid");

    int count = -1;
    short shortCount = -1;
    // %n prints nothing and stores the characters written so far. With h it must store only a
    // short, or it would write past shortCount.
    krt::sprintf(n, "abc%n%hnde", &count, &shortCount);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(shortCount, 3);
    EXPECT_STREQ(n, "abcde");

    // A width on %% is ignored, an unknown conversion prints its letter, and %f prints nothing.
    krt::sprintf(n, "%5%|%q|%f|", 1.5);
    EXPECT_STREQ(n, "%|q||");
}

TEST(KrtFormat, CharactersOfTheCodePage) {
    if (GetACP() != 1252) RX_CANNOT_RUN() << "the state root's code page is not 1252";
    char n[32];
    krt::sprintf(n, "%C%S", u'\u00E9', u"\u00FC\u3042!");
    EXPECT_STREQ(n, "\xE9\xFC!");  // U+3042 has no 1252 character and is left out
    WCHAR w[16];
    krt::swprintf(w, u"%hs%C", "\xE9", '\xFC');
    EXPECT_EQ(W(w), u"\u00E9\u00FC");
}

TEST(KrtFormat, BoundedBuffersAreNeverOverrun) {
    // Heap buffers of the exact size, so that ASan reports any write past
    // the end.
    for (std::size_t size = 1; size <= 12; ++size) {
        // The whole text takes 12 characters and a terminator, so it is cut at each of these
        // sizes; size 1 holds the terminator alone.
        std::vector<char> b(size);
        int n = krt::snprintf(b.data(), size, "%s-%05d", "abcdef", 42);
        if (size > 12) {
            EXPECT_EQ(n, 12);
        } else {
            // Cut text returns -1, not the needed length as the C library's snprintf does, and is
            // still terminated: size 4 holds "abc".
            EXPECT_EQ(n, -1) << size;
            EXPECT_EQ(b[size - 1], 0);
            EXPECT_EQ(std::string(b.data()), std::string("abcdef-00042").substr(0, size - 1));
        }
        std::vector<WCHAR> w(size);
        EXPECT_EQ(krt::snwprintf(w.data(), size, u"%s%*d", u"abc", 600, 1), -1);
        EXPECT_EQ(w[size - 1], 0);
    }
    // Thirteen places are the smallest buffer that holds the text uncut.
    std::vector<char> exact(13);
    EXPECT_EQ(krt::snprintf(exact.data(), exact.size(), "%s-%05d", "abcdef", 42), 12);
    EXPECT_STREQ(exact.data(), "abcdef-00042");

    // Width and precision beyond the 512-character conversion text.
    std::vector<char> large(2000);
    // 1000 padded characters, the bar and 900 digits make 1901, so the last characters of the two
    // numbers stand at 999 and 1900.
    EXPECT_EQ(krt::snprintf(large.data(), large.size(), "%1000d|%.900d", 5, 6), 1901);
    EXPECT_EQ(large[999], '5');
    EXPECT_EQ(large[1900], '6');
    EXPECT_EQ(krt::snprintf(large.data(), 0, "x"), -1);
}

// The engine's Rtl conversions under the formatters.
TEST(KrtRtl, ConversionsOfTheAnsiCodePage) {
    if (GetACP() != 1252) RX_CANNOT_RUN() << "the state root's code page is not 1252";
    char narrow[8] = {};
    ULONG n = 0;
    // Both lengths are in bytes: 4 is two wide units, and n receives the narrow bytes written.
    EXPECT_EQ(RtlUnicodeToMultiByteN(narrow, sizeof narrow, &n, u"a\u00E9", 4), STATUS_SUCCESS);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(std::string(narrow, n), "a\xE9");
    EXPECT_EQ(RtlUnicodeToMultiByteN(narrow, sizeof narrow, &n, u"\u3042", 2), STATUS_UNMAPPABLE_CHARACTER);
    EXPECT_EQ(RtlUnicodeToMultiByteN(narrow, 1, &n, u"ab", 4), STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(n, 1u);  // what fitted

    WCHAR wide[4] = {};
    // Here n counts bytes of wide text, so two characters give 4.
    EXPECT_EQ(RtlMultiByteToUnicodeN(wide, sizeof wide, &n, "x\xFC", 2), STATUS_SUCCESS);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::u16string(wide, 2), u"x\u00FC");
    EXPECT_EQ(RtlMultiByteToUnicodeN(nullptr, 0, &n, "x", 1), STATUS_INVALID_PARAMETER);

    UCHAR text[] = "\xE9z";
    UCHAR* p = text;
    // The call takes the address of the pointer and moves it past the character it read, one byte
    // in this code page.
    EXPECT_EQ(RtlAnsiCharToUnicodeChar(&p), u'\u00E9');
    EXPECT_EQ(p, text + 1);
}
