// Restart.dat: the writer's lines against golden files, the escaping round
// trip under two code pages, the reader's edge cases and the file
// replacement.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "restartdat.h"
#include "rx/paths.h"
#include "rx/wstr.h"
#include "rxtest.h"

namespace {

std::string Golden(const char* name) { return rxtest::ReadFile(std::string(RX_RESTART_GOLDEN) + "/" + name); }

RestartDriver Driver() {
    RestartDriver d;
    d.name = u"RXA PCL Driver";
    d.loaded = d.selected = d.installed = true;
    d.code = 0x0409;
    return d;
}

class RestartDatTest : public ::testing::Test {
protected:
    void CodePage(int cp) {
        rxtest::WriteFile(root_.path() + "/locale.ini", "[Locale]\nCodePage=" + std::to_string(cp) + "\n");
    }
    rxtest::TempRoot root_;
};

TEST_F(RestartDatTest, WriterMatchesTheGoldenFiles) {
    {
        SCOPED_TRACE("a driver without printers");
        EXPECT_EQ(ComposeRestartLines({Driver()}, 0x1100, u"", nullptr), Golden("driver_without_printers.dat"));
    }
    {
        SCOPED_TRACE("client drivers first, in the order 13, 1280, 2304");
        RestartDriver d = Driver();
        d.clients = {{2304, true, true, 0x0409}, {1280, true, true, 0x0409}, {13, true, true, 0x0409}};
        d.printers = {{u"Lab A", u"IP_10.0.0.1", u""}};
        EXPECT_EQ(ComposeRestartLines({d}, 0x802100, u"", nullptr), Golden("order_2003_x64.dat"));
        // On XP only the 9x and NT 4.0 clients are kept, and only selected
        // ones the media has.
        d.clients[1].selected = false;
        EXPECT_EQ(ComposeRestartLines({d}, 0x1100, u"", nullptr),
                  "DRV:RXA PCL Driver!0409!13\r\nPRT:RXA PCL Driver!0409!Lab A!IP_10.0.0.1\r\n");
        d.clients[2].mediaHas = false;
        d.selected = false;
        EXPECT_EQ(ComposeRestartLines({d}, 0x1100, u"", nullptr), "");
    }
    {
        SCOPED_TRACE("the default printer before its location");
        RestartDriver d = Driver();
        d.printers = {{u"Lab A", u"IP_10.0.0.1", u"Room 1"}, {u"Lab B", u"USB001", u""}};
        EXPECT_EQ(ComposeRestartLines({d}, 0x1100, u"Lab A", nullptr), Golden("default_before_location.dat"));
        // The default printer's name compares with case.
        EXPECT_EQ(ComposeRestartLines({d}, 0x1100, u"lab a", nullptr).find("DEFAULT"), std::string::npos);
    }
    {
        SCOPED_TRACE("a driver code with a high half");
        RestartDriver d = Driver();
        d.code = 0x10409;
        EXPECT_EQ(ComposeRestartLines({d}, 0x1100, u"", nullptr), Golden("high_driver_code.dat"));
    }
    // The golden lines read back as they were written.
    RestartFile f = SplitRestartFile(Golden("default_before_location.dat"));
    ASSERT_EQ(f.lines.size(), 2u);
    RestartLine a = ParseRestartLine(f.lines[0]);
    EXPECT_EQ(a.kind, RestartLine::Printer);
    EXPECT_EQ(a.driver, u"RXA PCL Driver");
    EXPECT_EQ(a.code, 0x0409u);
    EXPECT_EQ(a.printer, u"Lab A");
    EXPECT_EQ(a.port, u"IP_10.0.0.1");
    EXPECT_TRUE(a.isDefault);
    EXPECT_EQ(a.location, u"Room 1");
    RestartLine d = ParseRestartLine("DRV:RXA PCL Driver!10409!1280");
    EXPECT_EQ(d.kind, RestartLine::Driver);
    EXPECT_EQ(d.code, 0x10409u);
    EXPECT_EQ(d.oscode, 1280);
}

TEST_F(RestartDatTest, FieldsSurviveTheRoundTrip) {
    const std::u16string big(5000, u'x');
    const std::u16string fields[] = {
        u"Lab!A", u"50% off", u"%41", u"%~", u"two\r\nlines", u"tab\there", u"Caf\u00e9", u"\u30d7\u30ea\u30f3\u30bf",
        u"\u0416\u20ac\u00e9", big, big + u"!" + big, u"",
    };
    for (int cp : {1252, 932}) {
        CodePage(cp);
        for (const std::u16string& f : fields) {
            SCOPED_TRACE(std::to_string(cp) + " " + rx::ToUtf8(f.substr(0, 20)));
            RestartLine l;
            l.kind = RestartLine::Printer;
            l.driver = f.empty() ? u"D" : f;
            l.code = 0x0411;
            l.printer = f;
            l.port = f + u"!port";
            l.location = f;
            l.isDefault = true;
            std::string line = FormatRestartLine(l);
            ASSERT_FALSE(line.empty());
            ASSERT_EQ(line.substr(line.size() - 2), "\r\n");
            const std::string body = line.substr(0, line.size() - 2);
            // One line: no CR or LF inside, and only the separators as "!".
            EXPECT_EQ(body.find_first_of("\r\n"), std::string::npos);
            RestartFile file = SplitRestartFile(line);
            ASSERT_EQ(file.lines.size(), 1u);
            RestartLine back = ParseRestartLine(file.lines[0]);
            EXPECT_EQ(back.kind, RestartLine::Printer);
            EXPECT_EQ(back.driver, l.driver);
            EXPECT_EQ(back.printer, l.printer);
            EXPECT_EQ(back.port, l.port);
            EXPECT_EQ(back.location, l.location);
            EXPECT_TRUE(back.isDefault);
            EXPECT_EQ(back.code, 0x0411u);
        }
    }
    // Plain text stays byte for byte; under 932 a Japanese name is ANSI.
    CodePage(932);
    EXPECT_EQ(EncodeRestartField(u"\u30d7\u30ea"), "\x83\x76\x83\x8A");
    EXPECT_EQ(EncodeRestartField(u"Lab A"), "Lab A");
    CodePage(1252);
    EXPECT_EQ(EncodeRestartField(u"\u30d7"), "%~%E3%83%97");
    EXPECT_EQ(EncodeRestartField(u"a!b%c\r"), "a%21b%25c%0D");
    // A "%" that starts no escape stays.
    EXPECT_EQ(DecodeRestartField("100%"), u"100%");
    EXPECT_EQ(DecodeRestartField("%zz"), u"%zz");
}

TEST_F(RestartDatTest, InvalidUtf8ReadsAsReplacementsThatWriteBackTheSame) {
    CodePage(1252);
    // Past U+10FFFF, an encoded surrogate, an overlong "/", a cut sequence:
    // each invalid byte reads as U+FFFD (never as a lone surrogate), and the
    // field read back from what the writer makes of it is the same.
    const struct {
        const char* field;
        std::u16string text;
    } cases[] = {
        {"%~%F5%AD%82%82", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"%~a%ED%A0%80b", u"a\uFFFD\uFFFD\uFFFDb"},
        {"%~%C0%AF", u"\uFFFD\uFFFD"},
        {"%~%E3%83", u"\uFFFD\uFFFD"},
        {"%~%F0%9F%96%A8", u"\U0001F5A8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        RestartLine l = ParseRestartLine(std::string("PRT:d!0409!") + c.field + "!p");
        ASSERT_EQ(l.kind, RestartLine::Printer);
        EXPECT_EQ(l.printer, c.text);
        std::string line = FormatRestartLine(l);
        RestartLine back = ParseRestartLine(std::string_view(line).substr(0, line.size() - 2));
        EXPECT_EQ(back.printer, l.printer);
    }
}

TEST_F(RestartDatTest, TheWriterRefusesALineOverTheCap) {
    RestartDriver d = Driver();
    d.printers = {{u"Lab A", u"IP_10.0.0.1", std::u16string(kRestartLineCap, u'x')}, {u"Lab B", u"USB001", u""}};
    std::vector<std::u16string> refused;
    std::string lines = ComposeRestartLines({d}, 0x1100, u"", &refused);
    EXPECT_EQ(refused, (std::vector<std::u16string>{u"Lab A"}));
    EXPECT_EQ(lines, "PRT:RXA PCL Driver!0409!Lab B!USB001\r\n");
    // The reader takes long lines whole below the cap.
    RestartLine l;
    l.kind = RestartLine::Printer;
    l.driver = u"D";
    l.printer = u"P";
    l.location = std::u16string(kRestartLineCap - 100, u'y');
    std::string line = FormatRestartLine(l);
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(ParseRestartLine(line.substr(0, line.size() - 2)).location.size(), kRestartLineCap - 100);
}

TEST_F(RestartDatTest, ReaderEdgeCases) {
    struct Case {
        const char* name;
        std::string contents;
        std::vector<std::string> lines;
        std::string rest;
    } cases[] = {
        {"empty", "", {}, ""},
        {"begins with CR LF", "\r\nDRV:A!0409!13\r\n", {}, ""},
        {"last line without CR LF", "DRV:A!0409!13\r\nPRT:A!0409!P!", {"DRV:A!0409!13"}, "PRT:A!0409!P!"},
        {"a lone LF is no line end", "DRV:A!0409!13\nDRV:B!0409!13\r\n", {"DRV:A!0409!13\nDRV:B!0409!13"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestartFile f = SplitRestartFile(c.contents);
        EXPECT_EQ(f.lines, c.lines);
        EXPECT_EQ(f.unterminated, c.rest);
    }
    for (const char* unknown : {"XYZ:A!0409!13", "PRT:A!0409!P", "DRV:A!0409", "", "prt:A!1!P!Q"})
        EXPECT_EQ(ParseRestartLine(unknown).kind, RestartLine::Unknown) << unknown;
    // A location holding "!" (written by an older writer) is taken whole.
    RestartLine l = ParseRestartLine("PRT:A!0409!P!Port!LOCATION:Room!1");
    EXPECT_EQ(l.location, u"Room!1");
    EXPECT_FALSE(l.isDefault);
}

// The record as a whole: its seal, the lines that can be trusted, and what
// cannot be read of a record damaged or cut short, whatever the place; one
// an earlier version wrote (no seal) is read as it stands.
TEST_F(RestartDatTest, RecordsAreReadOnlyWhereTheyCanBeTrusted) {
    const std::string a = "DRV:RXA PCL Driver!0409!13", b = "PRT:RXA PCL Driver!0409!Lab A!IP_10.0.0.1!DEFAULT",
                      c = "PRT:RXA PCL Driver!0409!Lab B!LPT1:";
    const std::string lines = a + "\r\n" + b + "\r\n" + c + "\r\n";
    const std::string sealed = SealRestartLines(lines);
    ASSERT_EQ(sealed.rfind(lines, 0), 0u);
    EXPECT_EQ(sealed.substr(lines.size(), 6), "END:3!");
    EXPECT_EQ(ParseRestartLine(sealed.substr(lines.size(), sealed.size() - lines.size() - 2)).kind,
              RestartLine::Unknown);
    EXPECT_EQ(SealRestartLines(""), "END:0!\r\n");
    auto changed = [&](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        const char* what;
        std::string contents;
        std::vector<std::string> lines;
        std::vector<int> unreadableAt;
        int missing;
        bool cut;
    } const cases[] = {
        {"whole", sealed, {a, b, c}, {}, 0, false},
        {"empty", SealRestartLines(""), {}, {}, 0, false},
        {"an earlier version's, without a seal", lines, {a, b, c}, {}, 0, false},
        {"a name changed in place", changed(sealed, "Lab A", "Lab X"), {a, c}, {2}, 0, false},
        {"16 bytes overwritten at the start", changed(sealed, sealed.substr(0, 16), std::string(16, '\0')), {b, c},
         {1}, 0, false},
        {"the seal overwritten", changed(sealed, "END:3!", "xxxxxx"), {a, b, c}, {4}, 0, false},
        {"cut in the last line", sealed.substr(0, lines.size() - 10), {a, b}, {3}, 0, true},
        {"a line gone", changed(sealed, c + "\r\n", ""), {a, b}, {}, 1, false},
        {"a line after the seal", sealed + c + "\r\n", {a, b, c}, {5}, 0, false},
        {"an earlier version's with a line of no known kind", "XYZ:1\r\n" + lines, {a, b, c}, {1}, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const RestartRecord r = ReadRestartRecord(k.contents);
        EXPECT_EQ(r.lines, k.lines);
        EXPECT_EQ(r.unreadableAt, k.unreadableAt);
        EXPECT_EQ(r.missing, k.missing);
        EXPECT_EQ(r.cut, k.cut);
        EXPECT_EQ(r.damaged(), !k.unreadableAt.empty() || k.missing > 0);
        EXPECT_EQ(DescribeRestartDamage(r).empty(), !r.damaged());
    }
    // What could be read is shown with the bytes that are no text escaped.
    const RestartRecord r = ReadRestartRecord(changed(sealed, "Lab A", std::string("L\0b\x01\"", 5)));
    EXPECT_EQ(DescribeRestartDamage(r),
              "line 2 cannot be read: \"PRT:RXA PCL Driver!0409!L\\x00b\\x01\\x22!IP_10.0.0.1!DEFAULT\" (it reads as "
              "the printer L\\x00b\\x01\\x22 on IP_10.0.0.1, which cannot be trusted)");
    EXPECT_EQ(DescribeRestartDamage(ReadRestartRecord(changed(sealed, c + "\r\n", ""))),
              "1 line is missing (the record was cut short)");
}

// A record cut at the end of a line before its seal reads as whole lines
// without one, as an earlier version's record: it is told from one by the
// printers whose settings the update saved that are not back and that it
// does not name. (Before, such a record was done as it stood, and the
// printers of its lost lines were gone without a word.)
TEST_F(RestartDatTest, AnUnsealedRecordThatLacksASavedPrinterWasCutShort) {
    const std::string a = "DRV:RXA PCL Driver!0409!13", b = "PRT:RXA PCL Driver!0409!Lab A!IP_10.0.0.1!DEFAULT",
                      c = "PRT:RXA PCL Driver!0409!%~%C5%81ucja!LPT1:";
    const std::string lines = a + "\r\n" + b + "\r\n" + c + "\r\n";
    const std::string sealed = SealRestartLines(lines);
    struct Case {
        const char* what;
        std::string contents;
        std::vector<std::u16string> lost;
        std::vector<std::u16string> notNamed;
    } const cases[] = {
        {"an earlier version's that names every printer not back", lines, {u"lab a", u"\u0141ucja"}, {}},
        {"cut before its seal, naming every printer not back", lines.substr(0, lines.size()), {u"Lab A"}, {}},
        {"cut at the end of a line before its seal", a + "\r\n" + b + "\r\n", {u"Lab A", u"\u0141ucja"},
         {u"\u0141ucja"}},
        {"cut to its first line", a + "\r\n", {u"Lab A", u"\u0141ucja"}, {u"Lab A", u"\u0141ucja"}},
        {"sealed, with a line gone (its seal counts it)", sealed.substr(0, a.size() + 2) + sealed.substr(lines.size()),
         {u"Lab A"}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        RestartRecord r = ReadRestartRecord(k.contents);
        const bool before = r.damaged();
        NoteUnsealedRecordLacks(r, k.lost);
        EXPECT_EQ(r.notNamed, k.notNamed);
        EXPECT_EQ(r.damaged(), before || !k.notNamed.empty());
    }
    RestartRecord cut = ReadRestartRecord(a + "\r\n");
    NoteUnsealedRecordLacks(cut, {u"Lab A", u"\u0141ucja"});
    EXPECT_EQ(DescribeRestartDamage(cut),
              "it has no seal and does not name the printers Lab A, \xC5\x81ucja, whose settings the update saved "
              "(the record was cut short)");
}

// A record whose seal was changed in place reads as one without a seal: a
// printer line of it that names no printer whose settings the update saved
// was changed as well, and is not walked (its garbled name and port would be
// added at every logon, each time failing). Lines naming a saved printer,
// and a sealed record, are read as before.
TEST_F(RestartDatTest, AnUnsealedPrinterLineNamingNoSavedPrinterCannotBeTrusted) {
    const std::string a = "DRV:RXA PCL Driver!0409!13", b = "PRT:RXA PCL Driver!0409!Lab A!IP_10.0.0.1!DEFAULT",
                      c = "PRT:RXA PCL Driver!0409!%~%C5%81ucja!LPT1:";
    const std::string garbled = std::string("PRT:RXA PCL Driver!0409!\x0c" "ab A!IP_10.0.0.1!DEFAULT");
    const std::string lines = a + "\r\n" + b + "\r\n" + c + "\r\n";
    const std::string sealed = SealRestartLines(lines);
    std::string brokenSeal = SealRestartLines(a + "\r\n" + garbled + "\r\n" + c + "\r\n");
    brokenSeal[brokenSeal.find("END:3!") + 6] = '>';
    struct Case {
        const char* what;
        std::string contents;
        std::vector<std::u16string> saved;
        std::vector<std::string> lines;
        std::vector<int> unreadableAt;
    } const cases[] = {
        {"an earlier version's naming saved printers", lines, {u"lab a", u"\u0141ucja"}, {a, b, c}, {}},
        {"an earlier version's, nothing saved", lines, {}, {a, b, c}, {}},
        {"a name and the seal changed in place", brokenSeal, {u"Lab A", u"\u0141ucja"}, {a, c}, {2, 4}},
        {"sealed, naming a printer not saved", sealed, {u"\u0141ucja"}, {a, b, c}, {}},
        {"cut in its last line, the first printer not saved", lines.substr(0, lines.size() - 4), {u"\u0141ucja"},
         {a}, {2, 3}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        RestartRecord r = ReadRestartRecord(k.contents);
        DistrustUnsealedUnsavedPrinters(r, k.saved);
        EXPECT_EQ(r.lines, k.lines);
        EXPECT_EQ(r.unreadableAt, k.unreadableAt);
        ASSERT_EQ(r.unreadable.size(), r.unreadableAt.size());
        // What a rewrite keeps after its seal: the unreadable lines in their
        // order, the cut one last and without its end.
        std::string bytes;
        for (size_t n = 0; n < r.unreadable.size(); ++n)
            bytes += r.unreadable[n] + (r.cut && n + 1 == r.unreadable.size() ? "" : "\r\n");
        EXPECT_EQ(r.unreadableBytes, bytes);
    }
    RestartRecord r = ReadRestartRecord(brokenSeal);
    DistrustUnsealedUnsavedPrinters(r, {u"Lab A", u"\u0141ucja"});
    EXPECT_EQ(DescribeRestartDamage(r).rfind("line 2 cannot be read: \"PRT:RXA PCL Driver!0409!\\x0Cab A!IP_10.0.0.1!"
                                             "DEFAULT\" (it reads as the printer \\x0Cab A on IP_10.0.0.1, which cannot "
                                             "be trusted); line 4 cannot be read: \"END:3!>",
                                             0),
              0u)
        << DescribeRestartDamage(r);
}

TEST_F(RestartDatTest, ReplacementIsWholeOrNothing) {
    const std::u16string path = u"C:\\Work\\Restart.dat";
    std::filesystem::create_directories(rx::MapPath(std::u16string_view(u"C:\\Work")));
    ASSERT_TRUE(ReplaceRestartFile(path, "DRV:A!0409!13\r\n"));
    std::string bytes;
    ASSERT_TRUE(ReadRestartBytes(path, bytes));
    EXPECT_EQ(bytes, "DRV:A!0409!13\r\n");
    ASSERT_TRUE(ReplaceRestartFile(path, "DRV:B!0409!13\r\n"));
    ASSERT_TRUE(ReadRestartBytes(path, bytes));
    EXPECT_EQ(bytes, "DRV:B!0409!13\r\n");
    EXPECT_FALSE(std::filesystem::exists(rx::MapPath(std::u16string_view(path)) + ".new"));
    EXPECT_FALSE(ReadRestartBytes(u"C:\\Work\\none.dat", bytes));
    EXPECT_FALSE(ReplaceRestartFile(u"C:\\Missing\\Restart.dat", "x"));
}

}  // namespace
