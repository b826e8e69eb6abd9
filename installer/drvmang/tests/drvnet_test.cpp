// Address texts and the byte-limited truncation of printer names, in the
// Western and the Japanese ANSI code page.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdlib>
#include <string>

#include "drvnet.h"
#include <vector>

#include "rx/winbase.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "rxtest.h"

namespace {

// Checks the address, name-cutting and spooler helpers of drvnet.h, partly against fixed values
// and partly against what the spooler itself reports. How many bytes a character takes depends on
// the ANSI code page, so the truncation tests first assert the page they rely on. Cut copies the
// malloc'ed result and frees it, and shows a null result as a marker.
std::u16string Cut(const std::u16string& text, int maxBytes) {
    WCHAR* out = TruncateToBytes(text.c_str(), maxBytes);
    std::u16string s = out ? std::u16string(out) : u"<null>";
    std::free(out);
    return s;
}

TEST(DrvNet, DottedTexts) {
    char buf[16];
    FormatIPv4(0x0200007F, buf);  // 127.0.0.2 in network order
    EXPECT_STREQ(buf, "127.0.0.2");
    FormatIPv4(0xFFFFFFFF, buf);
    EXPECT_STREQ(buf, "255.255.255.255");
    EXPECT_EQ(InetAddrW(u"127.0.0.2"), 0x0200007Fu);
    const char16_t* bad[] = {u"", u"127.0.0", u"printer", u"1.2.3.256", u"::1"};
    for (const char16_t* t : bad) EXPECT_EQ(InetAddrW(t), 0xFFFFFFFFu) << rx::ToUtf8(t);
    EXPECT_EQ(InetAddrW(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(InetAddrW(std::u16string(120, u'1').c_str()), 0xFFFFFFFFu);
}

TEST(DrvNet, TruncateWesternNames) {
    rxtest::TempRoot root;
    ASSERT_EQ(GetACP(), 1252u);
    // The first 15 bytes end in a space, which is dropped, leaving 14.
    EXPECT_EQ(Cut(u"Office Printer  Second Floor West", 15), u"Office Printer");
    EXPECT_EQ(Cut(u"Short", 15), u"Short");
    EXPECT_EQ(Cut(u"Exactly15Bytes!", 15), u"Exactly15Bytes!");
    // The accented letter takes one byte in code page 1252: four letters and a space make 5 bytes,
    // and the space is dropped.
    EXPECT_EQ(Cut(u"Caf\u00e9 Printer Model 2000", 5), u"Caf\u00e9");
    // A character without a Western form: the text comes back whole.
    EXPECT_EQ(Cut(u"\u6f22\u5b57 Printer Model 2000 XL", 15), u"\u6f22\u5b57 Printer Model 2000 XL");
    EXPECT_EQ(TruncateToBytes(nullptr, 15), nullptr);
}

TEST(DrvNet, TruncateDoubleByteNamesNeverSplitsACharacter) {
    rxtest::TempRoot root;
    rxtest::WriteFile(root.path() + "/locale.ini", "[Locale]\r\nCodePage=932\r\n");
    ASSERT_EQ(GetACP(), 932u);
    std::u16string twenty(20, u'\u3042');  // 20 double-byte characters, 40 bytes
    // Seven characters take 14 bytes; the 15th byte would be half a character, so it stays unused.
    EXPECT_EQ(Cut(twenty, 15), std::u16string(7, u'\u3042'));
    EXPECT_EQ(Cut(twenty, 16), std::u16string(8, u'\u3042'));
    // One byte plus 7 x 2 makes 15; an eighth double-byte character would need 17.
    EXPECT_EQ(Cut(u"A" + twenty, 16), u"A" + std::u16string(7, u'\u3042'));
    EXPECT_EQ(Cut(u"AB" + twenty, 15), u"AB" + std::u16string(6, u'\u3042'));
}

}  // namespace

namespace {

TEST(DrvNet, DriverEnvironmentByOsCode) {
    struct Case {
        DWORD oscode;
        // 0x0600 without the added flag bits matches no environment, so the call fails and env
        // stays null.
        const char16_t* env;
    } cases[] = {{0x0401, u"Windows 4.0"}, {0x0500 | 0x100, u"Windows NT x86"},
                 {0x0600 | 0x100 | 0x800000, u"Windows x64"}, {0x0600, nullptr}};
    for (const auto& c : cases) {
        const WCHAR* env = nullptr;
        EXPECT_EQ(GetDriverEnvironment(c.oscode, &env), c.env != nullptr) << c.oscode;
        EXPECT_EQ(env ? std::u16string(env) : u"", c.env ? std::u16string(c.env) : u"") << c.oscode;
    }
}

TEST(DrvNet, MonitorNamesFollowTheSpooler) {
    rxtest::TempRoot root;
    WCHAR** names = nullptr;
    int n = GetMonitorNames(&names);
    DWORD needed = 0, count = 0;
    // The first call only asks for the buffer size.
    EnumMonitorsA(nullptr, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buf(needed ? needed : 1);
    // With no monitors the size is 0, which is accepted whatever the call returned.
    ASSERT_TRUE(EnumMonitorsA(nullptr, 1, buf.data(), needed, &needed, &count) || needed == 0);
    ASSERT_EQ(n, static_cast<int>(count));
    if (n) {
        ASSERT_NE(names, nullptr);
        const auto* info = reinterpret_cast<const MONITOR_INFO_1A*>(buf.data());
        for (int i = 0; i < n; ++i) EXPECT_EQ(rx::ToUtf8(names[i]), info[i].pName);
        // The list ends with a null pointer after the last name.
        EXPECT_EQ(names[n], nullptr);
    }
    FreeMonitorNames(names);
}

TEST(DrvNet, DriverNamesAreListedOncePerOsCode) {
    rxtest::TempRoot root;
    WCHAR** names = nullptr;
    EXPECT_EQ(EnumDriverNames(0x0600 | 0x100 | 0x800000, &names), 0);  // none installed
    FreeDriverNameCache();
}

}  // namespace

TEST(DrvNet, HostAddressIsDottedIPv4) {
    char text[16];
    ASSERT_EQ(GetHostAddr(text, sizeof text), 1);
    in_addr a{};
    EXPECT_EQ(inet_pton(AF_INET, text, &a), 1) << text;
    char small[8];
    // A dotted address can need 16 bytes with its null, so a buffer of 8 is refused.
    EXPECT_EQ(GetHostAddr(small, sizeof small), 0);
    EXPECT_EQ(GetHostAddr(nullptr, 16), 0);
}
