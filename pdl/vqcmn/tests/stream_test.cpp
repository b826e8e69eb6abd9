// The output stream, the formatter, the router and the capture buffers and files.
#include <cstring>
#include <filesystem>
#include <string>

#include "frontfixture.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/wstr.h"
#include "settings/driver_info.h"

namespace {

// Drives the printer front end's output path and compares the bytes that arrive at its end. Tests
// write through the stream, whose record holds bytes until it is full or flushed, or hand bytes
// straight to the router and the capture functions. What the renderer receives collects in out(),
// with an entry for each write in log(); bytes kept back are checked through the counters in the
// job record. The job's state picks the route, so a test sets those fields first, then writes,
// flushes and compares. The plain tests further down need no job and check the formatter, the
// driver-info comment and the text conversions by their results.
std::string g_debug;
// Appends, so a message that arrives in several pieces is still found whole; a test clears g_debug
// before installing the sink.
void DebugSink(const char* s, void*) { g_debug += s; }

// Runs a format through cchFormatV with a 64-byte buffer, so a result is cut at 63 characters;
// returning a std::string copies the text before the buffer goes out of scope.
std::string Format(const char* fmt, ...) {
    char ach[64];
    va_list ap;
    va_start(ap, fmt);
    cchFormatV(ach, sizeof(ach), fmt, ap);
    va_end(ap);
    return ach;
}

// Fills a fixed WCHAR field the way the job record holds text: zeroed to its end, then at most cch
// - 1 characters, so a terminator always remains. cch must be at least 1, as cch - 1 would wrap
// round at 0.
void SetWide(WCHAR* pField, size_t cch, const std::u16string& s) {
    std::memset(pField, 0, cch * sizeof(WCHAR));
    std::memcpy(pField, s.data(), std::min(s.size(), cch - 1) * sizeof(WCHAR));
}

}  // namespace

using StreamTest = FrontFixture;

TEST_F(StreamTest, BuffersUpToCapacityAndFlushesWholeBlocks) {
    // Three whole blocks and 5 bytes, 12,281 in all, so that the long write below leaves a
    // remainder that can be told from a full block.
    std::string big(3 * STREAM_CAPACITY + 5, 'a');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);

    StreamWrite(fp(), big.data(), STREAM_CAPACITY);
    // The unary plus passes the macro a promoted copy instead of a reference to the record's
    // field, and makes a BYTE compare and print as a number. A buffer filled exactly to capacity
    // is still held; only the next byte or a flush sends it.
    EXPECT_EQ(+fp()->hd.cbStream, static_cast<DWORD>(STREAM_CAPACITY));
    EXPECT_TRUE(out().empty());
    vStreamFlush(fp());
    EXPECT_EQ(out().size(), static_cast<size_t>(STREAM_CAPACITY));
    out().clear();
    log().clear();

    // 4,093 bytes into an empty buffer: one block of 4,092 goes out, 1 stays.
    StreamWrite(fp(), big.data(), STREAM_CAPACITY + 1);
    EXPECT_EQ(out(), big.substr(0, STREAM_CAPACITY));
    EXPECT_EQ(+fp()->hd.cbStream, 1u);
    EXPECT_EQ(+fp()->hd.abStream[0], static_cast<BYTE>(big[STREAM_CAPACITY]));

    // A small write that does not fit flushes the held bytes first.
    out().clear();
    StreamWrite(fp(), big.data(), STREAM_CAPACITY);
    // The 1 byte left from the write before goes out alone, because 1 + 4,092 exceeds the
    // capacity; the new block then fills the emptied buffer.
    EXPECT_EQ(out().size(), 1u);
    EXPECT_EQ(+fp()->hd.cbStream, static_cast<DWORD>(STREAM_CAPACITY));

    // A long write: held bytes first, then whole blocks, the rest (5) stays.
    out().clear();
    // Emptied so that the earlier one-byte write is not among the entries, which must all be full
    // blocks: 1 held and 3 from the new data.
    log().clear();
    StreamWrite(fp(), big.data(), static_cast<LONG>(big.size()));
    EXPECT_EQ(out().size(), static_cast<size_t>(4 * STREAM_CAPACITY));
    EXPECT_EQ(out().substr(STREAM_CAPACITY), big.substr(0, 3 * STREAM_CAPACITY));
    EXPECT_EQ(+fp()->hd.cbStream, 5u);
    for (const auto& l : log()) EXPECT_EQ(l, "write 4092");

    // Nothing for no bytes or no record.
    StreamWrite(fp(), nullptr, 10);
    StreamWrite(fp(), big.data(), 0);
    StreamWrite(nullptr, big.data(), 10);
    EXPECT_EQ(+fp()->hd.cbStream, 5u);
}

TEST(FrontFormat, Conversions) {
    // Hex is padded to two digits but not cut to them: 5 gives "05", while 0x1AB keeps its three.
    EXPECT_EQ(Format("%x", 5), "05");
    EXPECT_EQ(Format("%X", 0x1ABu), "1AB");
    EXPECT_EQ(Format("%x", 0), "00");
    EXPECT_EQ(Format("%b %b", 0, 7), "false true");
    // The value is fixed point with 8 fraction bits: 0x180 is 384 / 256 = 1.5. The fraction is
    // rounded to three places and loses its trailing zeros, so 0x101 = 1.00390625 prints as 1.004
    // and 0x100 as 1.
    EXPECT_EQ(Format("%f", 0x180), "1.5");
    EXPECT_EQ(Format("%f", 0x100), "1");
    EXPECT_EQ(Format("%f", 0x101), "1.004");
    EXPECT_EQ(Format("%f", -0x180), "-1.5");
    EXPECT_EQ(Format("%d %l %u", -12, 34, 4000000000u), "-12 34 4000000000");
    // Only the low byte of a %c argument counts: 0x141 becomes 0x41, 'A'.
    EXPECT_EQ(Format("%s=%c", "KEY", 0x141), "KEY=A");
    // An unknown conversion loses its percent sign and keeps its letter; a percent sign at the
    // very end is dropped.
    EXPECT_EQ(Format("100%% %q"), "100% q");
    EXPECT_EQ(Format("end%"), "end");
    // The lowest int has no positive counterpart, so a conversion that simply negates its argument
    // would overflow on it.
    EXPECT_EQ(Format("%d", static_cast<int>(0x80000000u)), "-2147483648");
    // Bounded: the buffer holds 63 characters and the terminator.
    std::string longText(100, 'x');
    EXPECT_EQ(Format("%s", longText.c_str()), std::string(63, 'x'));
    char ach[8];
    // The result is the length of the whole text, 10, although only 7 characters and the
    // terminator fit; a caller can thus tell that the text was cut.
    EXPECT_EQ(cchFormat(ach, sizeof(ach), "%s", "0123456789"), 10);
    EXPECT_STREQ(ach, "0123456");
}

TEST_F(StreamTest, PrintfPieceIsCutAt255Bytes) {
    g_debug.clear();
    RxSetDebugSink(&DebugSink, nullptr);
    std::string text(300, 'p');
    // The full line would be 13 + 300 + 1 = 314 bytes. The cut at 255 keeps the 13 of the prefix
    // and 242 of the text, and loses the line feed.
    INT n = vStreamPrintf(fp(), "@PJL COMMENT %s\n", text.c_str());
    // Removed before the checks, so that nothing later in the run still writes to g_debug.
    RxSetDebugSink(nullptr, nullptr);
    EXPECT_EQ(n, 255);
    EXPECT_EQ(+fp()->hd.cbStream, 255u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(fp()->hd.abStream), 13), "@PJL COMMENT ");
    EXPECT_NE(g_debug.find("Assertion failed: streamnt (213)"), std::string::npos);

    EXPECT_EQ(vStreamPrintf(fp(), "%s", ""), 0);
    EXPECT_EQ(+fp()->hd.cbStream, 255u);
}

TEST_F(StreamTest, UelAndDriverJobIdAndUtf8) {
    bWriteUel(fp());
    SetWide(job()->szJobId, 32, u"J-42");
    bWriteDriverJobId(fp());
    // The last argument is a count or switch that 0 turns off: the next call, with 0, adds nothing
    // to the output.
    vWriteUtf8Text(fp(), u"\u00e9t\u00e9", 1);
    vWriteUtf8Text(fp(), u"skipped", 0);
    vStreamFlush(fp());
    EXPECT_EQ(out(), "\x1b%-12345X@PJL SET DRIVERJOBID = \"J-42\"\n\xc3\xa9t\xc3\xa9");

    // A hostile id cannot end the quoted value or start a new PJL line.
    out().clear();
    // The double quote comes out as an apostrophe, and the line feed and the escape each as a
    // space, so the value keeps its length and stays on one line.
    SetWide(job()->szJobId, 32, u"A\"\n@PJL X\x1b");
    bWriteDriverJobId(fp());
    vStreamFlush(fp());
    EXPECT_EQ(out(), "@PJL SET DRIVERJOBID = \"A' @PJL X \"\n");

    out().clear();
    std::memset(job()->szJobId, 0, sizeof(job()->szJobId));
    bWriteDriverJobId(fp());
    vStreamFlush(fp());
    EXPECT_TRUE(out().empty());
}

// Where the router sends bytes, by the job's state.
TEST_F(StreamTest, RoutingByJobState) {
    struct Case {
        const char* name;
        BYTE bDrop;
        BYTE bOutput;      // lpOutput: 1 fax
        BYTE bCover;
        DWORD dwRecipients;
        BYTE bCapture;
        DWORD dwDivert;
        const char* where;  // "renderer", "dropped", "capture", "fax", "divert"
    };
    // The rows also fix the order of precedence. Dropping wins over page capture, a fax without
    // recipients is dropped even with capture on, and page capture wins over divert.
    const Case cases[] = {
        {"plain", 0, 2, 0, 0, 0, 0, "renderer"},
        {"drop", 1, 2, 0, 0, 1, 0, "dropped"},
        {"fax without recipients", 0, 1, 0, 0, 1, 0, "dropped"},
        {"fax with recipients", 0, 1, 0, 3, 0, 0, "renderer"},
        {"page capture", 0, 2, 0, 0, 1, 1, "capture"},
        {"fax cover", 0, 1, 1, 2, 0, 0, "fax"},
        {"divert", 0, 2, 0, 0, 0, 1, "divert"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        out().clear();
        // Wipes the handles along with the rest of the job, which is why each round must free its
        // buffers at the end.
        std::memset(job(), 0, sizeof(JOBDATA));
        job()->bDropOutput = c.bDrop;
        pd().env.lpOutput = c.bOutput;
        pd().env.CoverSheet = c.bCover;
        job()->dwRecipientCount = c.dwRecipients;
        job()->bPageCapture = c.bCapture;
        job()->dwDivert = c.dwDivert;
        if (c.bCapture) vAllocCaptureBuffer(fp());
        void* pFax = nullptr;
        if (std::string(c.where) == "fax") {
            pFax = pvFrontAlloc(CAPTURE_BUFFER_SIZE);
            job()->hFaxBuffer = dwToHandle(pFax);
        }
        // No flush follows: the router passes bytes on at once and does not hold them in the
        // stream buffer.
        RouteOutput(fp(), reinterpret_cast<const BYTE*>("xyz"), 3);
        const std::string where = c.where;
        EXPECT_EQ(out(), where == "renderer" ? "xyz" : "");
        // A dropped case has no check of its own; it shows as nothing in the renderer, the capture
        // buffer and the fax buffer alike.
        EXPECT_EQ(+job()->cbCaptureBuffer, where == "capture" ? 3u : 0u);
        EXPECT_EQ(+job()->cbFaxBuffer, where == "fax" ? 3u : 0u);
        if (where == "divert") {
            // The page program's capture store takes (or refuses) the bytes; they never reach the renderer.
            EXPECT_TRUE(out().empty());
        }
        vFreeCaptureBuffer(fp());
        vFreeFaxCapture(fp());
    }
}

TEST_F(StreamTest, CaptureBufferFlushesWhenFull) {
    job()->bPageCapture = 1;
    vAllocCaptureBuffer(fp());
    std::string chunk(CAPTURE_BUFFER_SIZE, 'c');
    vCaptureBytes(fp(), reinterpret_cast<const BYTE*>(chunk.data()), CAPTURE_BUFFER_SIZE);
    EXPECT_TRUE(out().empty());
    EXPECT_EQ(+job()->cbCaptureBuffer, static_cast<DWORD>(CAPTURE_BUFFER_SIZE));
    vCaptureBytes(fp(), reinterpret_cast<const BYTE*>("d"), 1);
    // The 1,024,001st byte sends the full buffer (in 16,384-byte pieces) and stays.
    EXPECT_EQ(out().size(), static_cast<size_t>(CAPTURE_BUFFER_SIZE));
    EXPECT_EQ(+job()->cbCaptureBuffer, 1u);
    EXPECT_EQ(log().front(), "write 16384");
    // 1,024,000 bytes make 62 pieces of 16,384 and a last one of 8,192. The modulo names that last
    // piece only while the buffer size is no multiple of the piece size.
    EXPECT_EQ(log().back(), "write " + std::to_string(CAPTURE_BUFFER_SIZE % CAPTURE_SEND_PIECE));
    EXPECT_FALSE(bOutputFault(fp()));
}

TEST_F(StreamTest, CaptureIntoFileThenSendIncludeFile) {
    const std::u16string path = u"C:\\WINDOWS\\Temp\\cap1.prn";
    // The folder has to exist beforehand: a capture into a missing folder marks the job as faulty,
    // as the test of lost captures shows.
    std::filesystem::create_directories(rx::MapPath(std::u16string_view(u"C:\\WINDOWS\\Temp")));
    job()->bPageCapture = 1;
    job()->bCaptureToFile = 1;
    SetWide(job()->szCapturePath, 260, path);
    vAllocCaptureBuffer(fp());
    vCaptureBytes(fp(), reinterpret_cast<const BYTE*>("first,"), 6);
    vFlushCaptureBuffer(fp());
    vCaptureBytes(fp(), reinterpret_cast<const BYTE*>("second"), 6);
    vFlushCaptureBuffer(fp());
    // The count runs across flushes, 6 + 6, and the second flush adds to the file instead of
    // replacing it.
    EXPECT_EQ(+job()->cbCaptureFile, 12u);
    EXPECT_EQ(rxtest::ReadFile(rx::MapPath(std::u16string_view(path))), "first,second");
    EXPECT_TRUE(out().empty());

    EXPECT_TRUE(bSendIncludeFile(fp()));
    EXPECT_EQ(out(), "first,second");
    EXPECT_EQ(+job()->cbCaptureFile, 0u);

    // A new capture starts the file again.
    out().clear();
    // With the count back at 0 the next flush starts the file anew; appending would leave
    // "first,secondthird".
    vCaptureBytes(fp(), reinterpret_cast<const BYTE*>("third"), 5);
    vFlushCaptureBuffer(fp());
    EXPECT_EQ(rxtest::ReadFile(rx::MapPath(std::u16string_view(path))), "third");
    EXPECT_FALSE(bOutputFault(fp()));

    // An empty include path sends nothing and resets the count.
    std::memset(job()->szCapturePath, 0, sizeof(job()->szCapturePath));
    job()->cbCaptureFile = 99;
    EXPECT_TRUE(bSendIncludeFile(fp()));
    EXPECT_TRUE(out().empty());
    EXPECT_EQ(+job()->cbCaptureFile, 0u);
}

TEST_F(StreamTest, LostCaptureAndFailedWritesMarkTheJob) {
    // A capture file that cannot be written.
    job()->bPageCapture = 1;
    job()->bCaptureToFile = 1;
    SetWide(job()->szCapturePath, 260, u"C:\\no\\such\\folder\\cap.prn");
    vAllocCaptureBuffer(fp());
    vCaptureBytes(fp(), reinterpret_cast<const BYTE*>("x"), 1);
    vFlushCaptureBuffer(fp());
    EXPECT_TRUE(bOutputFault(fp()));

    // Captured bytes without a buffer are counted and lost.
    job()->dwOutputFault = 0;
    vFreeCaptureBuffer(fp());
    vCaptureBytes(fp(), reinterpret_cast<const BYTE*>("abc"), 3);
    EXPECT_EQ(+job()->cbCaptureBuffer, 3u);
    vFlushCaptureBuffer(fp());
    EXPECT_EQ(+job()->cbCaptureBuffer, 0u);
    EXPECT_TRUE(bOutputFault(fp()));

    // The renderer refuses a write.
    job()->dwOutputFault = 0;
    job()->bPageCapture = 0;
    pdev_.bFailWrites = TRUE;
    StreamWrite(fp(), "abc", 3);
    // The three bytes are only held so far, so the refusal cannot show before the flush.
    EXPECT_FALSE(bOutputFault(fp()));
    vStreamFlush(fp());
    EXPECT_TRUE(bOutputFault(fp()));
}

TEST_F(StreamTest, FaxCaptureGoesToItsFiles) {
    std::filesystem::create_directories(rx::MapPath(std::u16string_view(u"C:\\WINDOWS\\Temp\\fax")));
    pd().env.lpOutput = 1;
    pd().env.CoverSheet = 1;
    job()->dwRecipientCount = 2;
    SetWide(job()->szFaxTempDir, 260, u"C:\\WINDOWS\\Temp\\fax\\");
    SetWide(job()->szFaxCommonName, 30, u"common.prn");
    SetWide(job()->aszFaxFileNames[0], 30, u"r0.prn");
    SetWide(job()->aszFaxFileNames[1], 30, u"r1.prn");
    void* pv = pvFrontAlloc(CAPTURE_BUFFER_SIZE);
    job()->hFaxBuffer = dwToHandle(pv);

    job()->bFaxCaptureMode = 2;
    RouteOutput(fp(), reinterpret_cast<const BYTE*>("COVER"), 5);
    // Flushed while mode 2 is still set, before the mode and file index change for the next bytes.
    vFlushFaxCapture(fp());
    job()->bFaxCaptureMode = 1;
    job()->dwFaxFileIndex = 1;
    job()->cbFaxFile = 0;
    RouteOutput(fp(), reinterpret_cast<const BYTE*>("R1"), 2);
    vFlushFaxCapture(fp());
    EXPECT_TRUE(out().empty());
    EXPECT_FALSE(bOutputFault(fp()));

    // At the end of the job the files go to the renderer: per recipient, then the common file.
    job()->dwFax2600 = 1;
    job()->dwFaxFileCount = 2;
    EXPECT_TRUE(bSendFaxFiles(fp()));
    // "COVER" was captured once but is sent twice, around the bytes captured for index 1.
    EXPECT_EQ(out(), "COVER" "R1" "COVER");
    EXPECT_EQ(+job()->bFaxCaptureMode, 0);
    vFreeFaxCapture(fp());

    job()->dwFaxFileCount = 0;
    // With no files to send the answer is FALSE, which here means nothing was sent and not that a
    // write failed.
    EXPECT_FALSE(bSendFaxFiles(fp()));
}

TEST_F(StreamTest, XLInfoCommentFraming) {
    pd().lpPDLType = 2;
    vCbWriteXLInfo(fp());
    vStreamFlush(fp());
    ASSERT_GE(out().size(), 7u);
    EXPECT_EQ(static_cast<BYTE>(out()[0]), 0xC8);
    EXPECT_EQ(static_cast<BYTE>(out()[1]), 0xC1);
    // The length is stored low byte first, and the shift binds tighter than the or: bytes 0x22
    // 0x00 give 34.
    const size_t n = static_cast<BYTE>(out()[2]) | static_cast<BYTE>(out()[3]) << 8;
    EXPECT_LE(n, 255u);
    // Four bytes of head, the text and three bytes of tail; even an empty text therefore takes 7
    // bytes.
    ASSERT_EQ(out().size(), 4 + n + 3);
    EXPECT_EQ(out().substr(4 + n), "\xF8\x81\x47");
    if (n) {
        EXPECT_EQ(out()[4 + n - 1], ';');
    }
}

// A PCL 5e form carries the same comment inside an HP-GL/2 comment, a
// string in '"': nothing between the quotes may be a '"'.
TEST_F(StreamTest, FormInfoOfPcl5IsTheXLCommentInAnHpgl2Comment) {
    pd().lpPDLType = 2;   // the fixture's output route
    vCbWriteXLInfo(fp());
    vStreamFlush(fp());
    const std::string xl = out();
    out().clear();
    vWriteFormInfoPcl5(fp());
    vStreamFlush(fp());
    const std::string open = "\x1b%0BCO\"", close = "\";\x1b%0A";
    // The two outputs can be equal only while the text needs no change for quoting, that is, it
    // holds no '"' and is not 34 characters long. Driver data that breaks either condition would
    // make this comparison fail.
    ASSERT_EQ(out(), open + xl + close);
    EXPECT_NE(xl.find("Model="), std::string::npos) << xl;
    // Searches the whole comment, so the length bytes are covered as well as the text.
    EXPECT_EQ(xl.find('"'), std::string::npos) << xl;
}

// The quoted form of the comment: a '"' of a value, and a length whose
// byte would be '"' (a text of 34 characters), cannot end the string.
TEST(FrontText, DriverInfoCommentHoldsNoQuoteWhenQuoted) {
    struct Case {
        const char16_t* key;
        const char16_t* value;
        std::string plain;    // the text as the PCL XL comment holds it
        std::string quoted;   // the text inside an HP-GL/2 comment
    };
    const std::u16string thirty(30, u'v');
    // "Ke=" + 30 + ";" is 34 characters, and 34 is the code of '"', so the quoted form adds a
    // second ';' to reach 35. "Key=" gives 35 by itself and stays as it is. A quote inside a value
    // becomes an apostrophe, which leaves the length alone.
    const Case cases[] = {
        {u"Model", u"RX\"A\"", "Model=RX\"A\";", "Model=RX'A';"},
        {u"Ke", thirty.c_str(), "Ke=" + std::string(30, 'v') + ";", "Ke=" + std::string(30, 'v') + ";;"},
        {u"Key", thirty.c_str(), "Key=" + std::string(30, 'v') + ";", "Key=" + std::string(30, 'v') + ";"},
    };
    for (const Case& c : cases) {
        // The function gets no row count; the second row stays zeroed to end the table.
        DRIVERINFO rows[2] = {};
        SetWide(rows[0].szKey, 16, c.key);
        SetWide(rows[0].szOwn, 32, c.value);
        for (BOOL quoted : {FALSE, TRUE}) {
            BYTE ab[DRIVERINFO_COMMENT_MAX];
            const INT cb = cbDriverInfoComment(rows, quoted, ab);
            const std::string text = quoted ? c.quoted : c.plain;
            ASSERT_EQ(cb, static_cast<INT>(text.size()) + 7) << text;
            const std::string got(reinterpret_cast<const char*>(ab), static_cast<size_t>(cb));
            EXPECT_EQ(got.substr(0, 2), "\xC8\xC1");
            EXPECT_EQ(static_cast<size_t>(ab[2] | ab[3] << 8), text.size());
            EXPECT_EQ(got.substr(4, text.size()), text);
            EXPECT_EQ(got.substr(4 + text.size()), "\xF8\x81\x47");
            if (quoted) {
                EXPECT_EQ(got.find('"'), std::string::npos) << text;
            }
        }
    }
    // At most 255 characters of text, whatever the table holds.
    DRIVERINFO many[12] = {};
    // Each row gives "KeyA=" + 31 + ";" = 37 characters, so 11 rows would need 407 and must be cut
    // at 255. The twelfth row stays zeroed as the end.
    for (int i = 0; i < 11; ++i) {
        SetWide(many[i].szKey, 16, u"Key" + std::u16string(1, static_cast<char16_t>(u'A' + i)));
        SetWide(many[i].szOwn, 32, std::u16string(31, u'x'));
    }
    BYTE ab[DRIVERINFO_COMMENT_MAX];
    EXPECT_EQ(cbDriverInfoComment(many, TRUE, ab), DRIVERINFO_COMMENT_MAX);
    EXPECT_EQ(ab[2], 255);
    EXPECT_EQ(ab[3], 0);
}

TEST(FrontText, BaseNameAndConversions) {
    EXPECT_EQ(std::u16string(pszBaseName(u"C:\\a\\b\\file.prn")), u"file.prn");
    EXPECT_EQ(std::u16string(pszBaseName(u"plain")), u"plain");
    WCHAR w[8];
    // Only the low 16 bits are used, read as signed: 0x18000 becomes 0x8000, -32768, which is 6
    // characters.
    EXPECT_EQ(iFormatShort(0x18000, w), 6);
    EXPECT_EQ(std::u16string(w), u"-32768");
    char a[4];
    // The size includes the terminator, so 4 leaves room for three characters; pszAnsiToWide below
    // counts the same way in WCHARs.
    pszWideToAnsi(a, u"abcdef", sizeof(a));
    EXPECT_STREQ(a, "abc");
    WCHAR ww[4];
    pszAnsiToWide(ww, "abcdef", 4);
    EXPECT_EQ(std::u16string(ww), u"abc");
    EXPECT_EQ(cbWideToUtf8(u"x", 0, nullptr, 0), 0);
    // Without a buffer the answer is the room to provide, not the encoded length: this character
    // takes only the two bytes C3 A9, and 3 is returned.
    EXPECT_EQ(cbWideToUtf8(u"\u00e9", 1, nullptr, 0), 3);
}
