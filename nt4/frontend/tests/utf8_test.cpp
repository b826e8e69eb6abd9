// UTF-8 conversion of the NT 4.0 graphics image.
#include <gtest/gtest.h>

#include <string>

#include "nt4/frontnt4.h"

using rx::nt4::iWideToUtf8Nt4;

namespace {
// Converts with a 64-byte buffer and keeps as many bytes as the call reports. That count includes
// the terminator, so the expected strings end in an explicit zero byte.
std::string Utf8(const WCHAR* text) {
    BYTE b[64] = {};
    int n = iWideToUtf8Nt4(text, TRUE, b, sizeof b);
    return std::string(reinterpret_cast<const char*>(b), static_cast<std::size_t>(n));
}
}  // namespace

TEST(Utf8Nt4, Sizes) {
    EXPECT_EQ(iWideToUtf8Nt4(u"abc", TRUE, nullptr, 0), 4);
    // Empty text gives 0, not 1 for a lone terminator.
    EXPECT_EQ(iWideToUtf8Nt4(u"", TRUE, nullptr, 0), 0);
    EXPECT_EQ(iWideToUtf8Nt4(u"\u3042", TRUE, nullptr, 0), 4);
    EXPECT_EQ(iWideToUtf8Nt4(nullptr, TRUE, nullptr, 0), 0);
    EXPECT_EQ(iWideToUtf8Nt4(u"abc", FALSE, nullptr, 0), 0);
    BYTE two[3] = {0, 0, 0x55};
    // The full sequence is E3 81 82; with room for two bytes it is cut in the middle and the count
    // is 2.
    EXPECT_EQ(iWideToUtf8Nt4(u"\u3042", TRUE, two, 2), 2);
    EXPECT_EQ(two[0], 0xE3);
    EXPECT_EQ(two[1], 0x81);
    EXPECT_EQ(two[2], 0x55);  // nothing past the destination
}

TEST(Utf8Nt4, Encodings) {
    using namespace std::string_literals;
    EXPECT_EQ(Utf8(u"a\u00E9"), "a\xC3\xA9\0"s);
    EXPECT_EQ(Utf8(u"\U0001F600"), "\xF0\x9F\x98\x80\0"s);  // one four-byte sequence
    // An unpaired surrogate becomes U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(Utf8(u"\xD800x"), "\xEF\xBF\xBDx\0"s);        // a lone surrogate
    EXPECT_EQ(Utf8(u"x\xDC00"), "x\xEF\xBF\xBD\0"s);
}
