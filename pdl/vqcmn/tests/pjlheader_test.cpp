// The PJL job header: byte-exact headers for a table of job settings, the
// 35 rows of this build, hostile texts, the enciphered keys and the writers'
// value mappings.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fakerenderer_fixture.h"
#include "rx/winreg.h"
#include "settings/pagelist.h"
#include "vqcmn/cipher.h"
#include "vqcmn/pageprog.h"
#include "vqcmn/pjlheader.h"

namespace {

// The Universal Exit Language sequence that puts a printer into PJL. It is nine characters long,
// so code below uses sizeof(kUel) - 1 to leave out the terminating null.
const char kUel[] = "\x1B%-12345X";

// Copies the code units and then one null. No length is checked, so the field must have room for
// s.size() + 1 units, and anything beyond the null keeps its old content.
void PutText(void* field, const std::u16string& s) {
    std::memcpy(field, s.data(), s.size() * sizeof(char16_t));
    std::memset(static_cast<char16_t*>(field) + s.size(), 0, sizeof(char16_t));
}

// Inverts the bits of each code unit, the form in which the tests store secrets in the settings.
// For example '1', 0x0031, becomes 0xFFCE, and a second pass would restore it.
std::u16string Complemented(const std::u16string& s) {
    std::u16string out;
    for (char16_t c : s) out += static_cast<char16_t>(c ^ 0xFFFF);
    return out;
}

// The header split into lines; a key line of an enciphered value is taken
// whole (72 raw bytes between its quotes). Fails on anything not PJL.
struct ParsedHeader {
    std::vector<std::string> lines;
    std::vector<std::string> cipher;  // the 72 bytes of each key line
    // Empty when the whole header was parsed. Otherwise it names the first problem, and the lines
    // collected so far are incomplete.
    std::string error;
};

// Walks the header from the UEL to its end, taking one line a turn. Key lines are tried before the
// newline search, because enciphered bytes can contain a newline or a quote and would otherwise
// break the line apart.
ParsedHeader Parse(const std::string& s) {
    ParsedHeader h;
    size_t pos = 0;
    if (s.compare(0, sizeof(kUel) - 1, kUel) != 0) {
        h.error = "no UEL at the start";
        return h;
    }
    pos = sizeof(kUel) - 1;
    while (pos < s.size()) {
        bool keyLine = false;
        for (const char* key : {"HOLDKEY", "ZTUSERKEY", "ZTSECTIONKEY"}) {
            std::string prefix = std::string("@PJL SET ") + key + " = \"";
            if (s.compare(pos, prefix.size(), prefix) == 0) {
                // After the prefix come 72 bytes, a quote and a newline, 74 in all. The length
                // test has to run first, because compare throws when its start lies beyond the end
                // of the string.
                if (pos + prefix.size() + 74 > s.size() || s.compare(pos + prefix.size() + 72, 2, "\"\n") != 0) {
                    h.error = std::string("bad key line ") + key;
                    return h;
                }
                // A printable marker stands in the line for the raw bytes, so the checks on
                // control characters and quotes can run over key lines too. The bytes themselves
                // go to the cipher list, in header order.
                h.lines.push_back(prefix + "<72>\"");
                h.cipher.push_back(s.substr(pos + prefix.size(), 72));
                pos += prefix.size() + 74;
                keyLine = true;
                break;
            }
        }
        if (keyLine) continue;
        size_t nl = s.find('\n', pos);
        // A last line without its newline counts as an error, so a header cut off in the middle
        // cannot pass.
        if (nl == std::string::npos) {
            h.error = "unterminated line";
            return h;
        }
        h.lines.push_back(s.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return h;
}

// Every line a PJL line: "@PJL" first, no control byte, quotes in pairs
// around one value at its end.
void ExpectWellFormed(const ParsedHeader& h) {
    // A fatal failure here leaves this helper but not the test that called it, which goes on with
    // its own checks.
    ASSERT_TRUE(h.error.empty()) << h.error;
    for (const std::string& line : h.lines) {
        EXPECT_EQ(line.compare(0, 4, "@PJL"), 0) << line;
        size_t quotes = 0;
        // Read as unsigned, so the bytes of UTF-8 text above 0x7F compare as large values instead
        // of negative ones and pass the 0x20 limit.
        for (unsigned char c : line) {
            EXPECT_GE(c, 0x20) << line;
            EXPECT_NE(c, 0x7F) << line;
            quotes += c == '"';
        }
        EXPECT_TRUE(quotes == 0 || quotes == 2) << line;
        if (quotes == 2) {
            EXPECT_EQ(line.back(), '"') << line;
        }
    }
}

class PjlHeaderTest : public FakeRendererFixture {
protected:
    // The settings every row of this build reads, with plain values.
    void PlainPrintJob() {
        // Sets a complete starting point, and the loops below call it again to undo a case's
        // changes. It does not touch the identity flags, the header-written flag or the output
        // fault, so a test that changes those has to reset them itself.
        PRIVATEDEVMODE& p = pd();
        ENVEXTRA& e = env();
        p.dmPublic.dmCopies = 2;
        e.Sort_Check = 1;
        p.dmPublic.dmYResolution = 600;
        p.lpOutputPaper = 9;
        p.dmPublic.dmOrientation = 1;
        // A custom size of 215.9 by 279.4 mm. It shows up in a header when the paper is 256 and is
        // ignored for paper 9.
        p.dmPublic.dmPaperWidth = 2159;
        p.dmPublic.dmPaperLength = 2794;
        e.sPaperSource = 1;
        e.Collate_Check = 1;
        e.lpOutputTray = 1;
        e.lpFrontCover = 1;
        e.lpBackCover = 2;
        e.lpFrontCoverTray = 1;
        e.lpBackCoverTray = 259;
        // This index selects the source media entry that the media writers read, so the entry
        // filled in just below is the one in use.
        e.sSetting3172 = 0;
        SOURCEMEDIA m{1, 1, 0, 0, 0};
        std::memcpy(&e.aSourceMedia[0], &m, sizeof(m));
        e.lpSmoothing = 2;
        e.CopyNo_Check = 0;
        e.lpOutputMethod = 1;
        e.UserAuth_Check = 0;
        e.bBindPosition = 2;
        e.lpPRNType = 1;
        e.POD_OnePerSheet_Check = 0;
        e.AdhesiveBind_Check = 0;
        e.Staple_Check = e.Saddle_Check = e.FoldStaple_Check = 0;
        e.Punch_Check = 0;
        e.Fold_Check = 0;
        e.Nup_Check = 0;
        e.InterSheet_Check = 0;
        e.SecMana_Check = 0;
        e.Secur_Check = 0;
        e.JimonMode_Check = 0;
        e.lpOutput = 2;
        // The fax resolution, kept different from the 600 dpi of the print resolution so that a
        // header shows which of the two was used.
        e.lpQuality = 400;
        PutText(job().szUserName, u"alice");
        // Ten paper slots of 12 bytes: width, length, then a unit at offset 8. Unit 1 is written
        // as M and unit 2 as I, so slot 0 reads "M,2100,2970" and slot 1 "I,850,1100". The zeroed
        // slots read "I,0,0".
        BYTE papers[120] = {};
        LONG w0 = 2100, l0 = 2970, w1 = 850, l1 = 1100;
        SHORT u0 = 1, u1 = 2;
        std::memcpy(papers, &w0, 4);
        std::memcpy(papers + 4, &l0, 4);
        std::memcpy(papers + 8, &u0, 2);
        std::memcpy(papers + 12, &w1, 4);
        std::memcpy(papers + 16, &l1, 4);
        std::memcpy(papers + 20, &u1, 2);
        std::memcpy(job().abUserPapers, papers, sizeof(papers));
    }

    std::string Header(const char16_t* docName) {
        // Draining the output after the call means each result holds one header and nothing from
        // the call before.
        WriteJobHeader(fp(), docName);
        return TakeOutput();
    }
};

TEST_F(PjlHeaderTest, FixtureTableIsByteExact) {
    // Runs 2 * 2 * 6 * 2 * 2 = 96 combinations and builds the whole expected header for each. The
    // jimon value does not enter the expected text, which pins down that it leaves the header
    // unchanged.
    for (BYTE output : {2, 1}) {
        for (BYTE jimon : {0, 1}) {
            for (BYTE pdl = 0; pdl <= 5; ++pdl) {
                for (SHORT paper : {9, 256}) {
                    for (bool named : {true, false}) {
                        PlainPrintJob();
                        Bind(pdl);
                        env().lpOutput = output;
                        job().dwRecipientCount = 1;  // a fax job without recipients sends nothing
                        env().JimonMode_Check = jimon;
                        pd().lpOutputPaper = paper;
                        // Without this reset the second combination would get an empty header,
                        // since a job writes its header once.
                        job().dwHeaderWritten = 0;
                        const bool fax = output == 1;
                        // A null document name is written as this fixed text, in the title comment
                        // as well as in JOBNAME.
                        const std::string title = named ? "Report" : "DocName: NULL";
                        std::string want = std::string(kUel) + "@PJL\n" +
                                           "@PJL COMMENT \"HEADER VARSEL TORDANE RXA/RXB/RXC PCL\"\n" +
                                           "@PJL COMMENT \"Title : " + title + " ;\"\n" +
                                           "@PJL COMMENT \"Driver version : 02.57\"\n";
                        want += "@PJL SET STRINGCODESET = UTF8\n@PJL SET JOBNAME = \"" + title + "\"\n";
                        want += "@PJL SET USERNAME = \"alice\"\n@PJL SET ZTCOE = 72\n";
                        // A fax takes its resolution from lpQuality and always asks for one copy,
                        // although the settings say 2. A print job uses the DEVMODE resolution and
                        // copy count.
                        want += fax ? "@PJL SET RESOLUTION = 400\n@PJL SET QTY = 1\n"
                                    : "@PJL SET RESOLUTION = 600\n@PJL SET QTY = 2\n";
                        // A custom size refers to slot 9, which the CUSTOMPAPER9 line further down
                        // then defines from the DEVMODE size.
                        want += paper == 9 ? "@PJL SET PAPER = A4\n" : "@PJL SET PAPER = CUSTOMPAPER9\n";
                        want += "@PJL SET ORIENTATION = PORTRAIT\n@PJL SET MEDIASOURCE = TRAY1\n";
                        want += "@PJL SET JOBOFFSET = ON\n@PJL SET OUTBIN = DEFAULT\n";
                        // These rows belong to print jobs alone, so the fax header goes from
                        // OUTBIN straight to SMOOTHING.
                        if (!fax) {
                            want += "@PJL SET FRONTCOVERMODE = NONE\n@PJL SET BACKCOVERMODE = BLANK\n";
                            want += "@PJL SET FRONTCOVERTRAY = TRAY1\n@PJL SET BACKCOVERTRAY = TRAY4\n";
                            want += "@PJL SET MEDIATYPE = PAPER\n";
                        }
                        want += "@PJL SET SMOOTHING = TYPE1\n";
                        if (!fax) {
                            want += "@PJL SET MEDIAWEIGHT = NORMAL\n@PJL SET MEDIACOLOR = NONE\n";
                            want += "@PJL SET HOLD = OFF\n@PJL SET BINDING = LEFT\n@PJL SET DUPLEX = OFF\n";
                            want += "@PJL SET LAYOUT = NORMAL\n@PJL SET FINISH = NONE\n@PJL SET PUNCH = OFF\n";
                            want += "@PJL SET FOLDING = OFF\n@PJL SET FEEDDIRECTION = AUTO\n";
                            want += "@PJL SET INFONIN1 = NONE\n";
                        }
                        // PDL 0 gets no custom paper lines, even when its paper is custom.
                        if (pdl != 0) {
                            want += "@PJL SET CUSTOMPAPER0 = \"M,2100,2970\"\n";
                            want += "@PJL SET CUSTOMPAPER1 = \"I,850,1100\"\n";
                            for (int slot = 2; slot <= 8; ++slot)
                                want += "@PJL SET CUSTOMPAPER" + std::to_string(slot) + " = \"I,0,0\"\n";
                            want += paper == 256 ? "@PJL SET CUSTOMPAPER9 = \"M,2159,2794\"\n"
                                                 : "@PJL SET CUSTOMPAPER9 = \"I,0,0\"\n";
                        }
                        // Indexed by the PDL number: 2, 3 and 4 share PCLXL, and 5, which has no
                        // language of its own, writes the word error.
                        const char* lang[] = {"RVPDL", "PCL", "PCLXL", "PCLXL", "PCLXL", "error"};
                        want += std::string("@PJL ENTER LANGUAGE = ") + lang[pdl] + "\n";

                        std::string got = Header(named ? u"Report" : nullptr);
                        SCOPED_TRACE(testing::Message() << "output " << int(output) << " jimon " << int(jimon)
                                                        << " pdl " << int(pdl) << " paper " << paper << " named "
                                                        << named);
                        EXPECT_EQ(got, want);
                        EXPECT_EQ(got.find('\r'), std::string::npos);
                        EXPECT_EQ(job().dwHeaderWritten, 1u);
                        EXPECT_EQ(pd().dmPublic.dmCopies, 2);  // a fax walk restores the copy count
                        // The renderer's prologue has to be the last thing logged, because it
                        // belongs to the language that the header's final line enters.
                        EXPECT_EQ(renderer().log.back(), "prologue");
                        renderer().log.clear();
                    }
                }
            }
        }
    }
}

TEST_F(PjlHeaderTest, TheThirtyFiveRowsOfThisBuild) {
    // Collects the selected row numbers instead of just counting them, so a failure shows which
    // row appeared or disappeared.
    std::vector<int> rows;
    for (int i = 0; i < PJL_ROWS; ++i)
        if (bPjlRowSelected(fp(), i, PJL_KIND_PRINT)) rows.push_back(i);
    std::vector<int> want = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 12, 13, 14, 15, 16, 20, 25,
                             26, 36, 39, 40, 41, 42, 43, 44, 45, 46, 47, 50, 52, 55, 58, 59, 100};
    EXPECT_EQ(rows, want);
    // A row with writer 0 closes the table, one past the last real row.
    EXPECT_EQ(PjlOptionTable[PJL_ROWS].dwWriter, 0u);
    // Writer numbers are the row index plus one, which leaves 0 free for the end mark. The Row
    // helper further down relies on this when it turns a row into its writer.
    for (int i = 0; i < PJL_ROWS; ++i) EXPECT_EQ(PjlOptionTable[i].dwWriter, static_cast<DWORD>(i + 1));
    // The 17 fax rows are all among the print rows as well. The cover, media, finishing and
    // per-page rows drop out.
    std::vector<int> fax;
    for (int i = 0; i < PJL_ROWS; ++i)
        if (bPjlRowSelected(fp(), i, PJL_KIND_FAX)) fax.push_back(i);
    EXPECT_EQ(fax, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 36, 40, 58, 59, 100}));
    env().JimonMode_Check = 1;  // no row of this column has the skip bit
    int n = 0;
    for (int i = 0; i < PJL_ROWS; ++i) n += bPjlRowSelected(fp(), i, PJL_KIND_PRINT);
    EXPECT_EQ(n, 35);
}

TEST_F(PjlHeaderTest, EveryRowWritesItsLinesInTableOrder) {
    // Switches on as many options as one header can carry, then checks the order of the keys,
    // selected lines in full, and last the enciphered values.
    PlainPrintJob();
    InstallCipherKeys();
    ENVEXTRA& e = env();
    e.CopyNo_Check = 1;
    e.lpWMNumDensity = 1;
    e.lpType = 1;
    e.lpPrintPageC = 1;
    e.CopyNo_WM_StartC = 5;
    // Output method 2 yields hold lines only together with identity flag 0. The secret in
    // szParam211 is stored complemented and has to come out as the plain text 1234 before it is
    // enciphered.
    e.lpOutputMethod = 2;
    job().adwIdentityFlags[0] = 1;
    PutText(e.szParam221, u"u01");
    PutText(e.szParam293, u"J1");
    PutText(e.szParam211, Complemented(u"1234"));
    e.UserAuth_Check = 1;
    // Mode 2 takes the user name from szParam300. Identity flag 4 goes with the key in szParam302,
    // which is stored complemented like the first.
    e.lpAuthUserMode = 2;
    PutText(e.szParam300, u"bob");
    job().adwIdentityFlags[4] = 1;
    PutText(e.szParam302, Complemented(u"pw"));
    e.Punch_Check = 1;
    e.lpPunchHoles = 3;
    e.InterSheet_Check = 1;
    // Pages 2-3 printed on both sides give ON as the third value of PERPAGESET1, and the set-end
    // mark gives END where an unmarked item would have CONT.
    auto item = Item(u"2-3", PPK_TWO_SIDED);
    SHORT one = 1;
    std::memcpy(item.data() + PPI_SETEND, &one, 2);
    SetItems({item});
    e.SecMana_Check = 1;
    PutText(e.szParam301, u"S1");
    PutText(e.szParam303, Complemented(u"77"));
    PutText(job().szJobId, u"JOB-42");

    ParsedHeader h = Parse(Header(u"Report"));
    ExpectWellFormed(h);
    std::vector<std::string> keys;
    for (const std::string& line : h.lines) {
        if (line.compare(0, 9, "@PJL SET ") != 0) continue;
        // The prefix "@PJL SET " is nine characters, so the key runs from offset 9 to the next
        // space. Comments, the bare @PJL line and ENTER LANGUAGE are skipped above.
        keys.push_back(line.substr(9, line.find(' ', 9) - 9));
    }
    std::vector<std::string> want = {
        "STRINGCODESET", "JOBNAME",       "USERNAME",       "ZTCOE",         "RESOLUTION",   "QTY",
        "PAPER",         "ORIENTATION",   "MEDIASOURCE",    "JOBOFFSET",     "OUTBIN",       "FRONTCOVERMODE",
        "BACKCOVERMODE", "FRONTCOVERTRAY", "BACKCOVERTRAY", "MEDIATYPE",     "SMOOTHING",    "MEDIAWEIGHT",
        "MEDIACOLOR",    "NUMBERING",     "USERID",         "HOLD",          "HOLDTYPE",     "ZTJOBID",
        "HOLDKEY",       "BOXHOLDTYPE",   "ZTUSERNAME",     "ZTUSERKEY",     "BINDING",      "DUPLEX",
        "LAYOUT",        "FINISH",        "PUNCH",          "PUNCHNUM",      "FOLDING",      "FEEDDIRECTION",
        "INFONIN1",      "PERPAGESET1",   "ZTSECTIONNAME",  "ZTSECTIONKEY",  "DRIVERJOBID",  "CUSTOMPAPER0",
        "CUSTOMPAPER1",  "CUSTOMPAPER2",  "CUSTOMPAPER3",   "CUSTOMPAPER4",  "CUSTOMPAPER5", "CUSTOMPAPER6",
        "CUSTOMPAPER7",  "CUSTOMPAPER8",  "CUSTOMPAPER9"};
    EXPECT_EQ(keys, want);
    // Compares whole lines, so a value with anything added before or after it does not match.
    auto has = [&](const std::string& l) {
        for (const std::string& x : h.lines)
            if (x == l) return true;
        return false;
    };
    EXPECT_TRUE(has("@PJL SET NUMBERING = \"2,BLACK,ALLPAGES,5\""));
    EXPECT_TRUE(has("@PJL SET USERID = u01"));
    EXPECT_TRUE(has("@PJL SET ZTJOBID = \"J1\""));
    EXPECT_TRUE(has("@PJL SET BOXHOLDTYPE = PRIVATE"));
    EXPECT_TRUE(has("@PJL SET ZTUSERNAME = \"bob\""));
    EXPECT_TRUE(has("@PJL SET PUNCHNUM = 3"));
    EXPECT_TRUE(has("@PJL SET PERPAGESET1 = \"PRINT,LEFT,ON,TRAY1,PAPER,NORMAL,NONE,OFF,NONE,OFF,3,END,2-3\""));
    EXPECT_TRUE(has("@PJL SET ZTSECTIONNAME = \"S1\""));
    EXPECT_TRUE(has("@PJL SET DRIVERJOBID = \"JOB-42\""));

    // The keys: the ANSI text filled with '+' to 64 bytes, DES-ECB, padded to 72.
    ASSERT_EQ(h.cipher.size(), 3u);
    // In the order in which the header writes them: HOLDKEY, ZTUSERKEY, ZTSECTIONKEY.
    const char* plain[] = {"1234", "pw", "77"};
    for (int i = 0; i < 3; ++i) {
        // The buffer is larger than the 64 bytes put in because the result is written over it. 64
        // is already a multiple of the 8-byte DES block, so padding adds one whole block and the
        // result is 72 bytes.
        BYTE buf[73];
        std::memset(buf, '+', sizeof(buf));
        std::memcpy(buf, plain[i], std::strlen(plain[i]));
        DWORD cb = 0;
        ASSERT_TRUE(EncipherSecret(buf, 64, 1, &cb, 3, e.lpEngine));
        EXPECT_EQ(h.cipher[i], std::string(reinterpret_cast<char*>(buf), 72)) << i;
        // The clear text must not show up in the enciphered bytes.
        EXPECT_EQ(h.cipher[i].find("1234"), std::string::npos);
    }
}

TEST_F(PjlHeaderTest, HostileTextsStayInsideTheirValues) {
    PlainPrintJob();
    InstallCipherKeys();
    // Holds what could end a value or the PJL section early: a quote, a newline followed by a
    // command, a carriage return, a second UEL and three more control characters, one of them,
    // 0x85, above the ASCII range.
    const std::u16string evil = u"x\"\n@PJL SET QTY = 999\r\x1B%-12345X\x01\x7F\x85y";
    PutText(job().szUserName, evil);
    // The first 31 units end just after the X of the embedded UEL, so the shortened text still
    // holds the quote, the newline and the whole sequence.
    PutText(job().szJobId, evil.substr(0, 31));
    ENVEXTRA& e = env();
    e.lpOutputMethod = 3;  // box storage: number and file name
    job().adwIdentityFlags[2] = 1;
    PutText(e.szParam222, u"9\"\n@PJL");
    PutText(e.szParam294, evil.substr(0, 30));
    e.UserAuth_Check = 1;
    e.lpAuthUserMode = 2;
    PutText(e.szParam300, evil);
    e.SecMana_Check = 1;
    // The literal is split because \x1B followed directly by ab would be read as one longer
    // hexadecimal escape.
    PutText(e.szParam301, u"\"\n\x1B" u"ab");
    e.InterSheet_Check = 1;
    SetItems({Item(u"1,\"\n@PJL", PPK_TWO_SIDED), Item(u"2-3", PPK_ONE_SIDED)});
    e.Secur_Check = 1;  // no enciphered bytes in this header

    std::string out = Header(evil.c_str());
    ParsedHeader h = Parse(out);
    ExpectWellFormed(h);
    // Searching the raw bytes works because no key line is present: enciphered data could contain
    // a carriage return or an escape by chance.
    EXPECT_EQ(out.find('\r'), std::string::npos);
    EXPECT_EQ(out.find('\x1B', 1), std::string::npos);  // only the UEL that opens the header
    int qty = 0;
    for (const std::string& line : h.lines) qty += line.compare(0, 12, "@PJL SET QTY") == 0;
    // The job's own QTY line has to be the only one. A newline let through from one of the texts
    // would start a second.
    EXPECT_EQ(qty, 1);
    // The values keep their text, with the unsafe characters replaced.
    bool sawUser = false;
    for (const std::string& line : h.lines)
        if (line.compare(0, 19, "@PJL SET USERNAME =") == 0) {
            sawUser = true;
            // Each replaced character leaves exactly one in its place: the quote becomes an
            // apostrophe, the newline one space, the carriage return and escape two, and the three
            // control characters before the y three.
            EXPECT_EQ(line, "@PJL SET USERNAME = \"x' @PJL SET QTY = 999  %-12345X   y\"");
        }
    // Without this check the loop would also pass if the USERNAME line were missing.
    EXPECT_TRUE(sawUser);
}

TEST_F(PjlHeaderTest, SecondRequestAndOverlayJobWriteNothing) {
    PlainPrintJob();
    EXPECT_FALSE(Header(u"a").empty());
    EXPECT_TRUE(Header(u"a").empty());
    // The written flag is cleared so that the empty result below can only come from the overlay
    // flag.
    job().dwHeaderWritten = 0;
    job().dwOverlayJob = 1;
    EXPECT_TRUE(Header(u"a").empty());
}

TEST_F(PjlHeaderTest, IllegalOutputKindWritesOnlyTheComment) {
    PlainPrintJob();
    // Kind 1 is fax and kind 2 is print. With 3 neither set of rows is written, but the custom
    // paper lines still follow the error comment.
    env().lpOutput = 3;
    ParsedHeader h = Parse(Header(u"a"));
    ASSERT_TRUE(h.error.empty());
    ASSERT_GE(h.lines.size(), 5u);
    // Index 4, because the bare @PJL line and the header, title and version comments come first.
    EXPECT_EQ(h.lines[4], "@PJL COMMENT \"Error (SetOptionPJL):Recieved illegal value. PJL is not executed.\"");
    EXPECT_EQ(h.lines[5], "@PJL SET CUSTOMPAPER0 = \"M,2100,2970\"");
}

// A job whose secret cannot be enciphered, no key table being set, is
// refused: the printer would take it without the secret that guards it.
// Nothing of it goes out, and its pages fail with the reason; a job that
// sends no secret prints as before.
TEST_F(PjlHeaderTest, ASecretWithoutItsKeyTableRefusesTheJob) {
    // Each case changes the plain job through a function and states whether the job must be
    // refused. The test never installs the cipher keys, and all its refusals depend on that.
    struct Case {
        const char* what;
        std::function<void(ENVEXTRA&, JOBDATA&)> set;
        bool refused;
    } cases[] = {
        {"secure print", [](ENVEXTRA& e, JOBDATA& j) {
             e.lpOutputMethod = 2;
             j.adwIdentityFlags[0] = 1;
             PutText(e.szParam211, Complemented(u"1234"));
         }, true},
        {"section key", [](ENVEXTRA& e, JOBDATA&) { e.SecMana_Check = 1; }, true},
        {"private box key", [](ENVEXTRA& e, JOBDATA& j) {
             e.lpOutputMethod = 3;
             j.adwIdentityFlags[2] = 1;
             e.UserAuth_Check = 1;
             e.lpAuthUserMode = 2;
             j.adwIdentityFlags[4] = 1;
             PutText(e.szParam302, Complemented(u"boxkey"));
         }, true},
        {"secure print sending no secret", [](ENVEXTRA& e, JOBDATA& j) {
             e.lpOutputMethod = 2;
             j.adwIdentityFlags[0] = 1;
             e.Secur_Check = 1;
         }, false},
        {"no secret", [](ENVEXTRA&, JOBDATA&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlainPrintJob();
        // The written flag, the output fault and the identity flags outlive PlainPrintJob, so they
        // are cleared here. Otherwise one refused case would make the cases after it fail too.
        job().dwHeaderWritten = 0;
        job().dwOutputFault = 0;
        for (DWORD& flag : job().adwIdentityFlags) flag = 0;
        c.set(env(), job());
        const std::string out = Header(u"a");
        EXPECT_EQ(bJobRefused(fp()), c.refused ? TRUE : FALSE);
        if (c.refused) {
            // The header is withheld as a whole: even the UEL and the lines that come before the
            // key line do not reach the output.
            EXPECT_EQ(out, "");
            EXPECT_EQ(dwRefusalError(fp()), static_cast<DWORD>(ERROR_CANTREAD));
            // A write failing later leaves it refused: that is why.
            vSetOutputFault(fp());
            EXPECT_TRUE(bJobRefused(fp()));
        } else {
            // A search limited to position 0 is a prefix test, so the header has to begin with the
            // UEL.
            EXPECT_EQ(out.rfind(kUel, 0), 0u);
            EXPECT_NE(out.find("@PJL ENTER LANGUAGE"), std::string::npos) << out;
            EXPECT_EQ(dwRefusalError(fp()), 0u);
        }
    }
}

// One writer, its output for a setting.
class PjlWriterTest : public PjlHeaderTest {
protected:
    // Calls the writer directly and so bypasses the row selection, which lets the tests reach rows
    // that no job uses. Output left from earlier steps is drained first, so the result is this
    // row's text alone.
    std::string Row(int row) {
        TakeOutput();
        pfnPjlWriter(static_cast<DWORD>(row + 1))(fp());
        return TakeOutput();
    }
};

// The settings build up from step to step: a value set for one check stays in force for the
// following ones unless it is changed, so moving a block changes what it tests.
TEST_F(PjlWriterTest, ValueMappings) {
    PlainPrintJob();
    ENVEXTRA& e = env();
    // Fax resolution: only 200, 400, 600.
    e.lpOutput = 1;
    job().dwRecipientCount = 1;
    // 300 is not among the fax resolutions, so the row writes its error comment. The same value
    // has no effect once the output is print, where the 600 of the DEVMODE counts.
    e.lpQuality = 300;
    EXPECT_EQ(Row(4), "@PJL COMMENT \"Error (RESOLUTION):Recieved illegal value. RESOLUTION was not set.\"\n");
    e.lpOutput = 2;
    EXPECT_EQ(Row(4), "@PJL SET RESOLUTION = 600\n");
    // Transparency without interleave.
    SOURCEMEDIA ohp{1, 2, 0, 0, 0};
    std::memcpy(&e.aSourceMedia[0], &ohp, sizeof(ohp));
    e.OHPInterLeave_Check = 0;
    EXPECT_EQ(Row(16), "@PJL SET MEDIATYPE = TRANSPARENCY\n@PJL SET OHPINTERLEAVE = NONE\n");
    e.OHPInterLeave_Check = 1;
    e.lpOhpIntlvType = 1;
    e.lpOIPaperTray = 270;
    EXPECT_EQ(Row(16), "@PJL SET MEDIATYPE = TRANSPARENCY\n@PJL SET OHPINTERLEAVE = PRINT\n@PJL SET OHPOPTRAY = TRAY3\n");
    SOURCEMEDIA odd{1, 99, 0, 0, 0};
    std::memcpy(&e.aSourceMedia[0], &odd, sizeof(odd));
    // An unknown media type leaves the value empty instead of producing an error comment, while
    // weight and colour fall back to NORMAL and NONE.
    EXPECT_EQ(Row(16), "@PJL SET MEDIATYPE = \n");
    EXPECT_EQ(Row(25), "@PJL SET MEDIAWEIGHT = NORMAL\n");
    EXPECT_EQ(Row(26), "@PJL SET MEDIACOLOR = NONE\n");
    e.sSetting3172 = 42;  // an index outside the ten entries reads entry 0
    // Entry 0 still holds type 99 from above, so the same empty value shows that the bad index was
    // led back to it.
    EXPECT_EQ(Row(16), "@PJL SET MEDIATYPE = \n");
    // Cover trays.
    e.lpFrontCoverTray = 1;
    e.lpBackCoverTray = 259;
    EXPECT_EQ(Row(15), "@PJL SET BACKCOVERTRAY = TRAY4\n");
    e.lpBackCoverTray = 7;
    EXPECT_EQ(Row(15), "@PJL COMMENT \"Error (BACKCOVERTRAY):Recieved illegal value. BACKCOVERTRAY was not set.\"\n");
    // N-up.
    e.Nup_Check = 1;
    // Layout 9 has no N-up value and gives the error comment, while 10 gives N4.
    pd().lpLayout = 9;
    EXPECT_EQ(Row(52), "@PJL COMMENT \"Error (INFONIN1):Recieved illegal value. INFONIN1 was not set.\"\n");
    pd().lpLayout = 10;
    EXPECT_EQ(Row(52), "@PJL SET INFONIN1 = N4\n");
    // Layout.
    e.lpPRNType = 3;
    // One page per sheet does not go with print type 3 and is reported as an error. With it off,
    // the 4-up layout left from the step above makes the booklet BOOKLET4IN1.
    e.POD_OnePerSheet_Check = 1;
    EXPECT_EQ(Row(43), "@PJL COMMENT \"Error (Layout):Recieved illegal value. LAYOUT was not set.\"\n");
    e.POD_OnePerSheet_Check = 0;
    EXPECT_EQ(Row(43), "@PJL SET LAYOUT = BOOKLET4IN1\n");
    // Staple positions.
    e.Staple_Check = 1;
    e.bBindPosition = 4;
    // Staple kind 3 takes its side from the binding position, where 4 is the right. Kind 4 yields
    // ANY2POINT, which names no side.
    e.lpStaple = 3;
    EXPECT_EQ(Row(44), "@PJL SET FINISH = RIGHT1POINT\n");
    e.lpStaple = 4;
    EXPECT_EQ(Row(44), "@PJL SET FINISH = ANY2POINT\n");
    e.Staple_Check = 0;
    e.FoldStaple_Check = 1;
    e.lpFoldStaple = 2;
    EXPECT_EQ(Row(44), "@PJL SET FINISH = CENTER\n");
    // Centre stapling is reported under FINISH alone, and FOLDING stays OFF as long as Fold_Check
    // is 0.
    EXPECT_EQ(Row(47), "@PJL SET FOLDING = OFF\n");
    e.FoldStaple_Check = 0;
    e.Fold_Check = 1;
    e.lpFold = 21;
    EXPECT_EQ(Row(47), "@PJL SET FOLDING = ZFOLD\n");
    // Fold 21 also settles the feed direction as LEF. Once folding is off, the paper decides it
    // below.
    EXPECT_EQ(Row(50), "@PJL SET FEEDDIRECTION = LEF\n");
    e.lpFold = 13;
    EXPECT_EQ(Row(47), "@PJL COMMENT \"Error (FOLDING):Recieved illegal value. FOLDING was not set.\"\n");
    e.Fold_Check = 0;
    pd().lpOutputPaper = 2049;  // fed rotated
    EXPECT_EQ(Row(50), "@PJL SET FEEDDIRECTION = SEF\n");
    Bind(0);
    // PDL 0 writes AUTO even though the rotated paper from the step above is still set.
    EXPECT_EQ(Row(50), "@PJL SET FEEDDIRECTION = AUTO\n");
    // Numbering by watermark.
    e.CopyNo_Check = 1;
    e.lpWMNumDensity = 3;
    e.lpType = 2;
    e.CopyNo_WM_StartC = 12;
    EXPECT_EQ(Row(36), "@PJL SET WATERMARKNUMBER = 12\n");
    e.lpType = 7;
    // The failure is reported twice, first by the watermark part and then by the numbering row
    // around it.
    EXPECT_EQ(Row(36),
              "@PJL COMMENT \"Error (WATERMARKNUMBER):Recieved illegal value. WATERMARKNUMBER was not set.\"\n"
              "@PJL COMMENT \"Error (NUMBERING):Recieved illegal value. NUMBERING was not set.\"\n");
    e.lpWMNumDensity = 9;
    // The density is checked before the type: the type is still the bad 7, yet only the density is
    // reported.
    EXPECT_EQ(Row(36), "@PJL COMMENT \"Error (PJL_DENSITY):Recieved illegal value. PJL_DENSITY was not set.\"\n");
}

TEST_F(PjlWriterTest, HoldGroup) {
    PlainPrintJob();
    InstallCipherKeys();
    ENVEXTRA& e = env();
    e.lpOutputMethod = 2;  // secure print without the identity flag
    EXPECT_EQ(Row(39), "@PJL SET HOLD = OFF\n");
    // Method 2 needs its own identity flag before it holds the job. The same settings without it
    // gave HOLD = OFF.
    job().adwIdentityFlags[0] = 1;
    e.Secur_Check = 1;  // no key line, the rest unchanged
    PutText(e.szParam293, u"7");
    EXPECT_EQ(Row(39), "@PJL SET HOLD = ON\n@PJL SET HOLDTYPE = PRIVATE\n@PJL SET ZTJOBID = \"7\"\n");
    e.lpOutputMethod = 4;
    PutText(job().szDocName, u"Report");
    // The box methods look at identity flag 2 instead of flag 0. The file name here comes from the
    // document name, and without user authentication the box type is PUBLIC.
    job().adwIdentityFlags[2] = 1;
    PutText(e.szParam222, u"12");
    EXPECT_EQ(Row(39), "@PJL SET BOXHOLD = STOREANDPRINT\n@PJL SET BOXNUM = 12\n"
                       "@PJL SET BOXFILENAME = \"Report\"\n@PJL SET BOXHOLDTYPE = PUBLIC\n");
    e.lpOutputMethod = 5;
    // Year, month, day, hour and minute. Single digits are padded, so 3, 9, 7 and 5 come out as
    // 03/09 07:05.
    SHORT when[5] = {2024, 3, 9, 7, 5};
    std::memcpy(job().asEsc6FFFFE18, when, sizeof(when));
    job().adwIdentityFlags[3] = 1;
    EXPECT_EQ(Row(39), "@PJL SET HOLD = OFF\n@PJL SET TIMERPRINT = ON\n@PJL SET RESERVATIONTIME = \"2024/03/09 07:05\"\n");
    e.lpOutputMethod = 7;
    EXPECT_EQ(Row(39), "@PJL SET HOLD = ZTPROOF\n@PJL SET HOLDTYPE = PUBLIC\n");
    e.lpOutputMethod = 9;
    EXPECT_EQ(Row(39), "@PJL COMMENT \"Error (OutputMethod):Recieved illegal value. OUTPUTMETHOD was not set.\"\n");
    // The public box user.
    e.UserAuth_Check = 1;
    // Mode 1 is the public user, whose name the driver supplies. Secur_Check keeps the key line
    // out, so this test needs no public key text.
    e.lpAuthUserMode = 1;
    e.Secur_Check = 1;
    EXPECT_EQ(Row(40), "@PJL SET BOXHOLDTYPE = PUBLIC\n@PJL SET ZTUSERNAME = \"Zeduda\"\n");
}

TEST_F(PjlWriterTest, ThePublicBoxKeyIsASetting) {
    InstallCipherKeys();
    PlainPrintJob();
    ENVEXTRA& e = env();
    e.UserAuth_Check = 1;
    e.lpAuthUserMode = 1;
    e.Secur_Check = 0;
    // Identity flag 4 together with Secur_Check 0 is what makes this row write a key line at all.
    job().adwIdentityFlags[4] = 1;
    // The key line of a text: padded with '+' to 64 bytes and enciphered.
    auto keyLine = [&](const std::string& text) {
        BYTE buf[73];
        std::memset(buf, '+', sizeof(buf));
        std::memcpy(buf, text.data(), text.size());
        DWORD cb = 0;
        EXPECT_TRUE(EncipherSecret(buf, 64, 1, &cb, 3, e.lpEngine));
        // The length reported by the cipher call decides how many bytes go into the line, so
        // padding added by the call is included.
        return "@PJL SET ZTUSERKEY = \"" + std::string(reinterpret_cast<char*>(buf), cb) + "\"\n";
    };
    const std::string head = "@PJL SET BOXHOLDTYPE = PUBLIC\n@PJL SET ZTUSERNAME = \"Zeduda\"\n";
    // As installed: the same text as before it was a setting.
    EXPECT_EQ(Row(40), head + keyLine("Zeduda"));
    // Changed by the administrator.
    ASSERT_TRUE(bStorePublicBoxKey(u"N3w-Box-Key"));
    EXPECT_EQ(Row(40), head + keyLine("N3w-Box-Key"));
    EXPECT_FALSE(bJobRefused(fp()));
    // Not set: the key line cannot be written, and the job is refused.
    HKEY key = nullptr;
    // The key text is removed directly from the registry, which leaves the cipher key table in
    // place. What follows is therefore caused by the missing text and not by missing keys.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, CIPHER_KEY_SUBKEY, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueW(key, PUBLIC_BOX_KEY_VALUE), ERROR_SUCCESS);
    RegCloseKey(key);
    // The box type and user name lines are dropped along with the key line, not left behind as
    // half a group.
    EXPECT_EQ(Row(40), "");
    EXPECT_TRUE(bJobRefused(fp()));
}

// The writers of the rows no model of the family selects (model column 7
// is 2 for each): what each writes for its settings, its error comment for
// a value outside its mapping. No job reaches them; they are met here only.
TEST_F(PjlWriterTest, RowsNoModelSelects) {
    // The tag and the variable are passed separately because they can differ, as in the MLT2COLOR
    // case below. The wording has to match the writer's output byte for byte, spelling included.
    auto err = [](const char* tag, const char* var) {
        return std::string("@PJL COMMENT \"Error (") + tag + "):Recieved illegal value. " + var + " was not set.\"\n";
    };
    struct Case {
        int row;
        std::function<void(ENVEXTRA&, JOBDATA&)> set;
        std::string out;
    };
    // Most rows are met with a working value and again with one outside the mapping. An empty
    // expected text means that the writer stays silent for those settings.
    const Case cases[] = {
        // Covers as per-page sets: the front cover printed from tray 2, the back blank from tray 4.
        {11, [](ENVEXTRA& e, JOBDATA&) { e.lpFrontCover = 1; e.lpBackCover = 1; }, ""},
        {11,
         [](ENVEXTRA& e, JOBDATA&) {
             e.lpFrontCover = 3;
             e.lpFrontCoverTray = 2;
             e.lpBackCover = 2;
             e.lpBackCoverTray = 259;
             // The entry of tray 2 describes the front cover's paper: media 30 is written as PAPER
             // and THICK, and the last member as ON. The back cover, fed from tray 259, gets
             // NORMAL and OFF.
             e.aSourceMedia[1] = SOURCEMEDIA{2, 30, 0, 0, 1};
             e.Punch_Check = 1;
             e.lpPunchHoles = 3;
         },
         "@PJL SET PERPAGESET1 = \"PRINT,LEFT,OFF,TRAY2,PAPER,THICK,NONE,ON,NONE,OFF,3,CONT,FRONTCOVER\"\n"
         "@PJL SET PERPAGESET2 = \"BLANK,LEFT,OFF,TRAY4,PAPER,NORMAL,NONE,OFF,NONE,OFF,3,CONT,BACKCOVER\"\n"},
        {11, [](ENVEXTRA& e, JOBDATA&) { e.lpBackCover = 9; }, err("PERPAGESET", "PERPAGESET")},
        {17, [](ENVEXTRA& e, JOBDATA&) { e.lpOutputOrder = 1; },
         "@PJL SET OUTPUTMODE = FACEDOWN\n@PJL SET NTO1 = OFF\n"},
        {17, [](ENVEXTRA& e, JOBDATA&) { e.lpOutputOrder = 2; }, "@PJL SET OUTPUTMODE = FACEUP\n@PJL SET NTO1 = ON\n"},
        {17, [](ENVEXTRA& e, JOBDATA&) { e.lpOutputOrder = 0; }, err("OUTPUTMODE", "OUTPUTMODE")},
        {18, [](ENVEXTRA& e, JOBDATA&) { e.Density_Check = 0; }, ""},
        {18, [](ENVEXTRA& e, JOBDATA&) { e.Density_Check = 1; e.Density = 7; }, "@PJL SET LOWDENSITY = LEVEL7\n"},
        {18, [](ENVEXTRA& e, JOBDATA&) { e.Density_Check = 1; e.Density = 8; }, err("LOWDENSITY", "LOWDENSITY")},
        {19, [](ENVEXTRA& e, JOBDATA&) { e.EngSaveToner_Check = 1; }, "@PJL SET TONERSAVE = ON\n"},
        {19, [](ENVEXTRA& e, JOBDATA&) { e.EngSaveToner_Check = 2; }, err("TONERSAVE", "TONERSAVE")},
        {21,
         [](ENVEXTRA& e, JOBDATA&) {
             e.FrontCoverSheet_Check = 1;
             // Tray 302 is the insertion tray PITRAY2 and the sheet count follows on its own line.
             // A side that is switched off writes a single OFF and no pages.
             e.lpFrontPITray = 302;
             e.FrontMaisu = 2;
             e.BackCoverSheet_Check = 0;
         },
         "@PJL SET PIFRONT = PITRAY2\n@PJL SET PIFRONTPAGES = 2\n@PJL SET PIBACK = OFF\n"},
        {21,
         [](ENVEXTRA& e, JOBDATA&) {
             e.FrontCoverSheet_Check = 0;
             e.BackCoverSheet_Check = 1;
             // Tray 1 is not an insertion tray. The PIFRONT line has been written by then and
             // stays in front of the error comment.
             e.lpBackPITray = 1;
         },
         "@PJL SET PIFRONT = OFF\n" + err("PIBACK", "PIBACK")},
        {22, [](ENVEXTRA& e, JOBDATA&) { e.ImageShift_Check = 0; }, "@PJL SET IMAGESHIFT = OFF\n"},
        {22, [](ENVEXTRA& e, JOBDATA&) { e.ImageShift_Check = 1; e.lpImgShiftMode = 1; }, "@PJL SET IMAGESHIFT = ENGINE\n"},
        {22, [](ENVEXTRA& e, JOBDATA&) { e.ImageShift_Check = 1; e.lpImgShiftMode = 2; }, err("IMAGESHIFT", "IMAGESHIFT")},
        {23, [](ENVEXTRA& e, JOBDATA&) { e.ImageShift_Check = 1; e.lpImgShiftMode = 1; }, ""},
        {23,
         [](ENVEXTRA& e, JOBDATA&) {
             e.ImageShift_Check = 1;
             // Mode 0 is the one that writes this row, while mode 1 leaves it silent. The values
             // run left/right, up/down, interval and offset, giving RIGHT,5,UP,3,1,0, and AUTO
             // replaces the back's own values.
             e.lpImgShiftMode = 0;
             e.lpImgShiftDirectLRF = 1;
             e.ImgShiftValueLRF = 5;
             e.lpImgShiftDirectUDF = 0;
             e.ImgShiftValueUDF = 3;
             e.ImgShiftPageIntervalF = 1;
             e.ImgShiftOutOffsetF = 0;
             e.ImgShiftBackAuto_Check = 1;
         },
         "@PJL SET IMAGESHIFTINFO = \"RIGHT,5,UP,3,1,0,AUTO\"\n"},
        {23,
         [](ENVEXTRA& e, JOBDATA&) {
             e.ImageShift_Check = 1;
             e.lpImgShiftMode = 0;
             // With the automatic back off, six more values follow for the back. The front members
             // are not set here and appear as LEFT,0,UP,0,0,0.
             e.ImgShiftBackAuto_Check = 0;
             e.lpImgShiftDirectLRB = 0;
             e.ImgShiftValueLRB = 2;
             e.lpImgShiftDirectUDB = 1;
             e.ImgShiftValueUDB = 4;
             e.ImgShiftPageIntervalB = 2;
             e.ImgShiftOutOffsetB = 6;
         },
         "@PJL SET IMAGESHIFTINFO = \"LEFT,0,UP,0,0,0,LEFT,2,DOWN,4,2,6\"\n"},
        {23, [](ENVEXTRA& e, JOBDATA&) { e.ImageShift_Check = 1; e.lpImgShiftDirectUDF = 5; },
         err("IMAGESHIFTINFO", "IMAGESHIFTINFO")},
        {24, [](ENVEXTRA& e, JOBDATA&) { e.lpWidePaperPos = 1; }, "@PJL SET PRINTPOSITION = MIDDLE\n"},
        {24, [](ENVEXTRA& e, JOBDATA&) { e.lpWidePaperPos = 3; }, err("PRINTPOSITION", "PRINTPOSITION")},
        {27, [](ENVEXTRA& e, JOBDATA&) { e.aSourceMedia[0].bPunch = 1; }, "@PJL SET MEDIAPREPUNCHED = ON\n"},
        {27, [](ENVEXTRA&, JOBDATA&) {}, "@PJL SET MEDIAPREPUNCHED = OFF\n"},
        {28, [](ENVEXTRA& e, JOBDATA&) { e.aSourceMedia[0].bMediaType = 9; }, "@PJL SET MEDIAPREPRINTED = ON\n"},
        {28, [](ENVEXTRA&, JOBDATA&) {}, "@PJL SET MEDIAPREPRINTED = OFF\n"},
        {29, [](ENVEXTRA&, JOBDATA&) {}, "@PJL SET PCFAXMODE = OFF\n@PJL SET PCFAXPAS = OFF\n@PJL SET PCFAXDLY = OFF\n"},
        {30, [](ENVEXTRA&, JOBDATA&) {}, "@PJL SET PCFAXMODE = ON\n"},
        {31, [](ENVEXTRA& e, JOBDATA&) { e.SubAddress = 0; e.SenderID = 1; }, "@PJL SET PCFAXPAS = ON\n"},
        {31, [](ENVEXTRA& e, JOBDATA&) { e.SubAddress = 0; e.SenderID = 0; }, "@PJL SET PCFAXPAS = OFF\n"},
        {32,
         [](ENVEXTRA& e, JOBDATA&) {
             // A time other than 00:00 turns delayed sending on and is padded to two digits, so 21
             // and 5 give 21:05. Midnight means no delay, and an hour of 24 is rejected by a case
             // below.
             e.bTimeH = 21;
             e.bTimeM = 5;
             e.SubAddress = 1;
             PutText(e.szSubAddress, u"0042");
             e.SenderID = 1;
             PutText(e.szSenderID, u"77#1");
         },
         "@PJL SET PCFAXDLY = ON\n@PJL SET PCFAXTIM = \"21:05\"\n@PJL SET PCFAXSA = \"0042\"\n"
         "@PJL SET PCFAXSID = \"77#1\"\n"},
        {32, [](ENVEXTRA& e, JOBDATA&) { e.bTimeH = 0; e.bTimeM = 0; e.SubAddress = e.SenderID = 0; },
         "@PJL SET PCFAXDLY = OFF\n"},
        {32, [](ENVEXTRA& e, JOBDATA&) { e.bTimeH = 24; e.SubAddress = e.SenderID = 0; }, err("PCFAXTIM", "PCFAXTIM")},
        {33,
         [](ENVEXTRA&, JOBDATA& j) {
             j.dwRecipientCount = 2;
             // The number starts 44 bytes into a recipient's record, and the copied length
             // includes the null. Quotes inside a number become apostrophes, as they do in the
             // other texts.
             std::memcpy(j.abRecipients[0] + 44, "03-1234-5678", 13);
             std::memcpy(j.abRecipients[1] + 44, "0120\"99\"", 9);
         },
         "@PJL SET PCFAXNUM1 = \"03-1234-5678\"\n@PJL SET PCFAXNUM2 = \"0120'99'\"\n"},
        {34, [](ENVEXTRA& e, JOBDATA&) { e.Date_Time_Check = 1; e.lpPrintPageD = 2; }, "@PJL SET DATESTAMP = FIRSTPAGE\n"},
        {34, [](ENVEXTRA& e, JOBDATA&) { e.Date_Time_Check = 0; }, "@PJL SET DATESTAMP = OFF\n"},
        {34, [](ENVEXTRA& e, JOBDATA&) { e.Date_Time_Check = 1; e.lpPrintPageD = 0; }, err("DATESTAMP", "DATESTAMP")},
        {35,
         [](ENVEXTRA& e, JOBDATA&) {
             e.PageNo_Check = 1;
             e.lpPrintPageP = 1;
             // The first number printed comes before the page where printing starts, so 3 and 2
             // give "ALLPAGES,3,2".
             e.PageNo_WM_StartP = 3;
             e.PageNo_WM_PrintStartP = 2;
         },
         "@PJL SET PAGESTAMP = \"ALLPAGES,3,2\"\n"},
        {35, [](ENVEXTRA& e, JOBDATA&) { e.PageNo_Check = 1; e.lpPrintPageP = 5; }, err("PAGESTAMP", "PAGESTAMP")},
        {37, [](ENVEXTRA& e, JOBDATA&) { e.JimonMode_Check = 0; }, "@PJL SET JIMONMODE = OFF\n"},
        {37,
         [](ENVEXTRA& e, JOBDATA&) {
             e.JimonMode_Check = 1;
             // A pattern other than 0 is written as ON plus an index line. In the next case
             // pattern 0 gives OFF and the index line is left out.
             e.lpJimonPattern = 4;
             e.JimonDateTime_Check = 1;
             e.JimonStamp_Check = 1;
             e.lpJimonStamp = 1;
             // The stamp kind selects a registered stamp and this member its number, which
             // together make REGISTERED2.
             e.lpJimonRegStamp = 2;
         },
         "@PJL SET JIMONMODE = ON\n@PJL SET JIMONPATTERN = ON\n@PJL SET JIMONPATTERNINDEX = 4\n"
         "@PJL SET JIMONDATETIME = ON\n@PJL SET JIMONCHARACTER = REGISTERED2\n"},
        {37,
         [](ENVEXTRA& e, JOBDATA&) {
             e.JimonMode_Check = 1;
             e.lpJimonPattern = 0;
             e.JimonDateTime_Check = 0;
             e.JimonStamp_Check = 0;
         },
         "@PJL SET JIMONMODE = ON\n@PJL SET JIMONPATTERN = OFF\n@PJL SET JIMONDATETIME = OFF\n"
         "@PJL SET JIMONCHARACTER = OFF\n"},
        {37, [](ENVEXTRA& e, JOBDATA&) { e.JimonMode_Check = 1; e.JimonDateTime_Check = 3; }, err("JIMONMODE", "JIMONMODE")},
        {38, [](ENVEXTRA& e, JOBDATA&) { e.WaitMode_Check = 1; e.lpWaitMode = 2; }, "@PJL SET WAIT = TYPE2\n"},
        {38, [](ENVEXTRA& e, JOBDATA&) { e.WaitMode_Check = 0; }, "@PJL SET WAIT = OFF\n"},
        {38, [](ENVEXTRA& e, JOBDATA&) { e.WaitMode_Check = 1; e.lpWaitMode = 0; }, err("WAIT", "WAIT")},
        {48, [](ENVEXTRA& e, JOBDATA&) { e.CenterErase_Check = 1; }, "@PJL SET CENTERERASE = ON\n"},
        {49, [](ENVEXTRA& e, JOBDATA&) { e.Trim_Check = 0; }, "@PJL SET TRIM = OFF\n"},
        {51, [](ENVEXTRA& e, JOBDATA&) { e.RePrint_Check = 1; }, "@PJL SET REPRINTABLE = ON\n"},
        {51, [](ENVEXTRA& e, JOBDATA&) { e.RePrint_Check = 5; }, err("REPRINTABLE", "REPRINTABLE")},
        {53, [](ENVEXTRA& e, JOBDATA&) { e.Chapter_Check = 0; }, "@PJL SET CHAPTERMODE = OFF\n"},
        {53,
         [](ENVEXTRA& e, JOBDATA&) {
             e.Chapter_Check = 1;
             PAGELIST l{};
             // Given out of order on purpose: the CHAPTER line has to list the pages in ascending
             // order, as 1,5,12.
             SHORT pages[] = {12, 1, 5};
             bSetPageListSlot(&l, 3, 2, pages);
             // The settings hold the list as raw bytes, so it is built in a PAGELIST and then
             // copied in.
             std::memcpy(e.pagenumStr, &l, sizeof l);
         },
         "@PJL SET CHAPTERMODE = ON\n@PJL SET CHAPTER = \"1,5,12\"\n"},
        {53,
         [](ENVEXTRA& e, JOBDATA&) {
             e.Chapter_Check = 1;
             // A cleared list contains no pages. Chapter mode with nothing to list gives the error
             // comment and no CHAPTERMODE line.
             std::memset(e.pagenumStr, 0, sizeof e.pagenumStr);
         },
         err("CHAPTER", "CHAPTER")},
        {54, [](ENVEXTRA& e, JOBDATA&) { e.TandemMode_Check = 1; e.lpTandemMode = 1; }, "@PJL SET TANDEM = PAGESPLIT\n"},
        {54, [](ENVEXTRA& e, JOBDATA&) { e.TandemMode_Check = 0; }, "@PJL SET TANDEM = OFF\n"},
        {56, [](ENVEXTRA& e, JOBDATA&) { e.JobPartition_Check = 1; e.CyclePage = 250; }, "@PJL SET PAGELOOP = 250\n"},
        {56, [](ENVEXTRA& e, JOBDATA&) { e.JobPartition_Check = 1; e.CyclePage = 0; }, err("PAGELOOP", "PAGELOOP")},
        {57, [](ENVEXTRA& e, JOBDATA&) { e.PilePermit_Check = 1; }, "@PJL SET PILEMODE = ON\n"},
        {60, [](ENVEXTRA& e, JOBDATA&) { e.GlossMode_Check = 0; }, "@PJL SET GLOSSYMODE = OFF\n"},
        {61, [](ENVEXTRA& e, JOBDATA&) { e.lpExposureType = 2; }, "@PJL SET EXPOSURE = PHOTO\n"},
        {61, [](ENVEXTRA& e, JOBDATA&) { e.lpExposureType = 3; }, err("EXPOSURE", "EXPOSURE")},
        {62, [](ENVEXTRA& e, JOBDATA&) { e.lpColorMode = 3; e.lp2Color = 2; },
         "@PJL SET MLT2COLOR = ON\n@PJL SET MLT2COLORCOLOR = BLUE\n"},
        {62, [](ENVEXTRA& e, JOBDATA&) { e.lpColorMode = 1; }, "@PJL SET MLT2COLOR = OFF\n"},
        {62, [](ENVEXTRA& e, JOBDATA&) { e.lpColorMode = 3; e.lp2Color = 6; }, err("MLT2COLOR", "MLT2COLORCOLOR")},
        {63, [](ENVEXTRA& e, JOBDATA&) { e.lpAdjustMode = 1; }, "@PJL SET QUALITYADJUSTMODE = MANUAL\n"},
        {64, [](ENVEXTRA& e, JOBDATA&) { e.GraphColor = 1; }, "@PJL SET COGRP = VIVID\n"},
        {65, [](ENVEXTRA& e, JOBDATA&) { e.GraphScreen = 4; }, err("SSGRP", "SSGRP")},
        {66, [](ENVEXTRA& e, JOBDATA&) { e.caSimple.Matching = 2; }, "@PJL SET COLORMATCHING = NATURAL\n"},
        {67, [](ENVEXTRA& e, JOBDATA&) { e.caText.Matching = 3; }, "@PJL SET COLORMATCHING1 = OFF\n"},
        {68, [](ENVEXTRA& e, JOBDATA&) { e.caPhoto.Matching = 0; }, "@PJL SET COLORMATCHING2 = AUTO\n"},
        {69, [](ENVEXTRA& e, JOBDATA&) { e.caSimple.Bright = -20; }, "@PJL SET BRIGHTNESS = -20\n"},
        {73, [](ENVEXTRA& e, JOBDATA&) { e.caText.Contrast = 15; }, "@PJL SET CONTRAST1 = 15\n"},
        {77, [](ENVEXTRA& e, JOBDATA&) { e.caPhoto.Saturation = 101; }, err("CHROMA2", "CHROMA2")},
        {78, [](ENVEXTRA& e, JOBDATA&) { e.caSimple.Cyan = 3; }, "@PJL SET ADJUSTCYAN = 3\n"},
        {83, [](ENVEXTRA& e, JOBDATA&) { e.caPhoto.Mgenta = -100; }, "@PJL SET ADJUSTMAGENTA2 = -100\n"},
        {85, [](ENVEXTRA& e, JOBDATA&) { e.caText.Yellow = 0; }, "@PJL SET ADJUSTYELLOW1 = 0\n"},
        {89, [](ENVEXTRA& e, JOBDATA&) { e.caPhoto.Black = 7; }, "@PJL SET ADJUSTBLACK2 = 7\n"},
        {91, [](ENVEXTRA& e, JOBDATA&) { e.caText.PureBlack = 1; }, "@PJL SET NEUGRAY1 = ON\n"},
        {94, [](ENVEXTRA& e, JOBDATA&) { e.caText.Screen = 1; }, "@PJL SET SCREEN1 = DETAIL\n"},
        {96, [](ENVEXTRA& e, JOBDATA&) { e.caSimple.Smoothing = 1; }, "@PJL SET SMOOTHING = ON\n"},
        {97, [](ENVEXTRA& e, JOBDATA&) { e.caPhoto.Smoothing = 0; }, "@PJL SET SMOOTHING2 = OFF\n"},
        {98, [](ENVEXTRA& e, JOBDATA&) { e.TabIShift_Check = 1; e.TabIShiftSize = 13; },
         "@PJL SET TABIMAGESHIFT = ON\n@PJL SET TABIMAGESHIFTINFO = 13\n"},
        {98, [](ENVEXTRA& e, JOBDATA&) { e.TabIShift_Check = 0; }, "@PJL SET TABIMAGESHIFT = OFF\n"},
        {99,
         [](ENVEXTRA& e, JOBDATA&) {
             e.PerfectBind_Check = 1;
             // Cover printing, duplex, tray, trimming and spine width each get a line after the ON
             // line. A bad cover tray, as in the next case, replaces the whole group with one
             // error comment.
             e.lpPbCoverPrintMode = 1;
             e.PbCoverDuplex_Check = 0;
             e.lpPbCoverTray = 2;
             e.PbCoverTrim_Check = 1;
             e.PbBackCoverWidth = 120;
         },
         "@PJL SET PERFECTBINDMODE = ON\n@PJL SET PERFECTBINDCOVER = PRINT\n@PJL SET PERFECTBINDCOVERDUPLEX = OFF\n"
         "@PJL SET PERFECTBINDCOVERTRAY = TRAY2\n@PJL SET PERFECTBINDCOVERTRIM = ON\n"
         "@PJL SET PERFECTBINDBACKWIDTH = 120\n"},
        {99, [](ENVEXTRA& e, JOBDATA&) { e.PerfectBind_Check = 1; e.lpPbCoverTray = 9; },
         err("PERFECTBINDMODE", "PERFECTBINDMODE")},
        {99, [](ENVEXTRA& e, JOBDATA&) { e.PerfectBind_Check = 0; }, "@PJL SET PERFECTBINDMODE = OFF\n"},
    };
    std::vector<bool> met(PJL_ROWS, false);
    PlainPrintJob();
    // Both structures are saved after the plain settings are in place and copied back before each
    // case, so no case sees the changes of another and their order does not matter.
    const ENVEXTRA plainEnv = env();
    std::vector<BYTE> plainJob(sizeof(JOBDATA));
    std::memcpy(plainJob.data(), &job(), sizeof(JOBDATA));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        env() = plainEnv;
        std::memcpy(&job(), plainJob.data(), sizeof(JOBDATA));
        c.set(env(), job());
        // Guards the premise of the table: if a row becomes selected for print or fax, it fails
        // here and belongs in the header tests instead.
        EXPECT_FALSE(bPjlRowSelected(fp(), c.row, PJL_KIND_PRINT) || bPjlRowSelected(fp(), c.row, PJL_KIND_FAX));
        EXPECT_EQ(Row(c.row), c.out);
        met[static_cast<size_t>(c.row)] = true;
    }
    // Every row this build does not select has its writer met above, or is
    // one of the colour rows the table samples.
    for (int row = 0; row < PJL_ROWS; ++row)
        if (!bPjlRowSelected(fp(), row, PJL_KIND_PRINT) && !bPjlRowSelected(fp(), row, PJL_KIND_FAX) &&
            (row < 66 || row > 95))
            EXPECT_TRUE(met[static_cast<size_t>(row)]) << row;
}

TEST_F(PjlWriterTest, PerPageSetPageLists) {
    PlainPrintJob();
    ENVEXTRA& e = env();
    e.InterSheet_Check = 1;
    // An item inserted after a page is listed by the page that follows it, so 1 is written as 2.
    // The open range 4-9999 is written unchanged.
    auto tabbed = Item(u"1,4-9999", PPK_INSERT_AFTER);
    SHORT one = 1;
    std::memcpy(tabbed.data() + PPI_HASTAB, &one, 2);
    std::memcpy(tabbed.data() + PPI_TABTEXT, u"A", 4);
    auto disabled = Item(u"5", PPK_ONE_SIDED);
    // A disabled item writes no line but keeps its number, which is why the output goes from
    // PERPAGESET1 to PERPAGESET3.
    disabled[PPI_ENABLED] = 0;
    auto blank = Item(u"3", PPK_INSERT_BEFORE);
    SHORT eleven = 11;
    // 11 stands for no finishing and no punching here: both values come out as OFF, the same as
    // for the tab item, where they were not set.
    std::memcpy(blank.data() + PPI_FINISH, &eleven, 2);
    std::memcpy(blank.data() + PPI_PUNCH, &eleven, 2);
    BYTE tabs[8] = {0x09, 0x04, 7, 0, 0, 0, 0, 0};  // tab paper 1033, 7 tabs a set
    std::memcpy(job().abTabSettings, tabs, 8);
    SetItems({tabbed, disabled, blank});
    std::string out = Row(55);
    EXPECT_EQ(out,
              "@PJL SET PERPAGESET1 = \"PRINT,LEFT,OFF,TRAY1,PAPER,NORMAL,NONE,OFF,TAB7,OFF,OFF,CONT,2,4-9999\"\n"
              "@PJL SET PERPAGESET3 = \"BLANK,LEFT,OFF,TRAY1,PAPER,NORMAL,NONE,OFF,NONE,OFF,OFF,CONT,3\"\n");
    e.InterSheet_Check = 0;
    // With the option off, the items are still stored but none of them is written.
    EXPECT_EQ(Row(55), "");
}

TEST(PjlFilterTest, TextFilter) {
    // The limit passed to the filter leaves out the terminating null, so the buffer is one unit
    // larger than the 15 given below.
    WCHAR out[16];
    // Eight units go in and eight come out, because characters are replaced and not removed. The
    // newline, the escape and 0x9F each become a space.
    EXPECT_EQ(cchPjlSafeTextW(u"a\"b\nc\x1B" u"d\x9F", out, 15), 8);
    EXPECT_EQ(std::u16string(out), u"a'b c d ");
    EXPECT_EQ(cchPjlSafeTextW(nullptr, out, 15), 0);
    // Text beyond the limit is cut off, and the result is still terminated, as the next line
    // shows. A null source counts as empty text.
    EXPECT_EQ(cchPjlSafeTextW(u"abcdef", out, 3), 3);
    EXPECT_EQ(std::u16string(out), u"abc");
    char ansi[8];
    // The limit of 7 falls after the e, so "ab' cde" and its null fill the eight bytes exactly.
    EXPECT_EQ(cbPjlSafeAnsi(u"ab\"\tcdefgh", ansi, 7), 7);
    EXPECT_STREQ(ansi, "ab' cde");
}

}  // namespace
