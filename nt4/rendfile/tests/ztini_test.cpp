// The INI reader of the kernel renderers: line forms, names, values and the
// string and integer readers over the file's bytes.
#include <gtest/gtest.h>

#include <string>

#include "nt4/ztini.h"

using rx::nt4::FindIniValue;
using rx::nt4::IniReadInt;
using rx::nt4::IniReadString;

namespace {
std::string Find(std::string_view file, std::string_view section, std::string_view key) {
    std::string value;
    return FindIniValue(file, section, key, value) ? value : std::string("<absent>");
}
}  // namespace

TEST(ZtIni, LinesAndNames) {
    struct Case {
        const char* file;
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"[UMPD Module]\r\nM=ABC.DLL\r\n", "UMPD Module", "M", "ABC.DLL"},
        {"[UMPD Module]\nM=ABC.DLL", "UMPD Module", "M", "ABC.DLL"},
        {"[UMPD Module]\n\rM=ABC.DLL", "UMPD Module", "M", "ABC.DLL"},
        {"[S]\rK= a \"b\" \r", "S", "K", " a \"b\" "},             // as it stands
        {"[s]\nK=1\n", "S", "K", "<absent>"},                       // letter case of the section
        {"[S]\nk=1\n", "S", "K", "<absent>"},                       // letter case of the key
        {"[S]\nK=\n", "S", "K", ""},
        {"[S]\nK=1=2\n", "S", "K", "1=2"},
        {"K=0\n[S]\nK=1\n", "S", "K", "1"},
        {"[T]\nK=0\n[S]\nK=1\n", "S", "K", "1"},
        {"[S]\nK=1\n[T]\nK=2\n", "T", "K", "2"},
        // A header right after a header, and a line after an empty line, are
        // read as what they are.
        {"[T]\n[S]\nK=1\n", "S", "K", "1"},
        {"[S]\n[T]\nK=1\n", "S", "K", "<absent>"},
        {"[S]\nA=0\n\n[T]\nK=1\n", "S", "K", "<absent>"},
        // A key line without "=" is not joined to the next line.
        {"[S]\nK\nX=1\n", "S", "KX", "<absent>"},
        {"[S]\nK\nX=1\n", "S", "X", "1"},
        {"[S]\nJUNK\nK=2\n", "S", "K", "2"},
        // A header without "]" ends the search.
        {"[S\nK=1\n[S]\nK=2\n", "S", "K", "<absent>"},
        {"", "S", "K", "<absent>"},
    };
    for (const Case& c : cases) EXPECT_EQ(Find(c.file, c.section, c.key), c.expected) << c.file;
}

TEST(ZtIni, LongNamesAndValues) {
    std::string name(255, 'n'), longer(256, 'n');
    EXPECT_EQ(Find("[S]\n" + name + "=v\n", "S", name), "v");
    EXPECT_EQ(Find("[S]\n" + longer + "=v\n", "S", longer), "<absent>");
    EXPECT_EQ(Find("[" + longer + "]\nK=v\n", longer, "K"), "<absent>");
    std::string value(400, 'v');
    EXPECT_EQ(Find("[S]\nK=" + value + "\n", "S", "K"), value.substr(0, 255));
}

TEST(ZtIni, StringReader) {
    const std::string file = "[UMPD Module]\r\nM=ABC.DLL\r\nE=\r\nH=HOLVE\r\n";
    WCHAR buffer[32];
    EXPECT_EQ(IniReadString(&file, u"UMPD Module", u"M", u"HOLVE", buffer, sizeof buffer), 7u);
    EXPECT_EQ(std::u16string(buffer), u"ABC.DLL");
    EXPECT_EQ(IniReadString(&file, u"UMPD Module", u"X", u"HOLVE", buffer, sizeof buffer), 0u);
    EXPECT_EQ(std::u16string(buffer), u"HOLVE");
    EXPECT_EQ(IniReadString(nullptr, u"UMPD Module", u"M", u"dflt", buffer, sizeof buffer), 0u);
    EXPECT_EQ(std::u16string(buffer), u"dflt");
    EXPECT_EQ(IniReadString(&file, u"UMPD Module", u"E", u"d", buffer, sizeof buffer), 0u);
    EXPECT_EQ(std::u16string(buffer), u"");

    // A short buffer gets the value cut and terminated, and nothing past it.
    WCHAR small[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(IniReadString(&file, u"UMPD Module", u"M", u"", small, 6), 2u);
    EXPECT_EQ(std::u16string(small), u"AB");
    EXPECT_EQ(small[3], u'x');
    std::u16string longKey(300, u'k');
    EXPECT_EQ(IniReadString(&file, u"UMPD Module", longKey.c_str(), u"HOLVE", buffer, sizeof buffer), 0u);
    EXPECT_EQ(std::u16string(buffer), u"HOLVE");
}

TEST(ZtIni, IntegerReader) {
    const std::string file = "[Overlays]\nOverlayMode=12\nEmpty=\nText=abc\nNeg=-3x\n";
    EXPECT_EQ(IniReadInt(&file, u"Overlays", u"OverlayMode", 5), 12);
    EXPECT_EQ(IniReadInt(&file, u"Overlays", u"Empty", 5), 0);
    EXPECT_EQ(IniReadInt(&file, u"Overlays", u"Missing", 5), 5);
    EXPECT_EQ(IniReadInt(&file, u"Overlays", u"Text", 5), 0);
    EXPECT_EQ(IniReadInt(&file, u"Overlays", u"Neg", 5), -3);
    EXPECT_EQ(IniReadInt(nullptr, u"Overlays", u"OverlayMode", -7), -7);
}
