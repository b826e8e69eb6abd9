// The PCL XL stream decoder of the tests (tests/support/pxltok): what it
// reports about malformed streams, its collectors and decoders, and that no
// input makes it read outside its bytes.
#include <random>

#include "writerfixture.h"

using namespace xltest;

namespace {

const std::string kHead = ") HP-PCL XL;2;0;Comment test" + std::string("\0\n", 2);
const std::string kOpen = H("D1 58 02 58 02 F8 89 C0 00 F8 86 C0 00 F8 8F 41 C0 00 F8 88 C0 01 F8 82 48");
const std::string kClose = H("49 42");
const std::string kPage = H("C0 00 F8 28 43");
const std::string kEndPage = H("44");

// The bitmap font "F:1" with its 24-byte header.
const std::string kBitmapFont = H("C8 C1 03 00 46 3A 31 F8 A8 C0 00 F8 A9 4F C1 18 00 F8 A7 50 FA 18 00 00 00"
                                  "00 00 00 00 FE 00 00 01 42 52 00 00 00 04 02 58 02 58 FF FF 00 00 00 00 51");

// A whole stream around body.
std::string Session(const std::string& body) { return kHead + kOpen + body + kClose; }
std::string OnePage(const std::string& body) { return Session(kPage + body + kEndPage); }

}  // namespace

TEST(PxlTok, MalformedStreamsGiveTheirErrors) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;
    };
    const Case cases[] = {
        {"no header", kOpen + kClose, "no stream header"},
        {"header without line feed", ") HP-PCL XL;2;0;Comment", "without its line feed"},
        {"truncated embedded data", OnePage(H("C1 00 00 F8 6D C1 01 00 F8 63 C0 00 F8 65 B1 FA 10 00 00 00 01 02")),
         "truncated embedded data"},
        {"truncated embedded length", kHead + kOpen + kPage + H("C2 05 00 00 00 F8 8C 5C FA 05 00"),
         "truncated embedded data length"},
        {"attribute id without a value", OnePage(H("F8 2C 7B")), "without a value"},
        {"value without attribute id", OnePage(H("C0 CC 7B")), "value without attribute id"},
        {"unknown tag", OnePage(H("C0 CC F8 2C 7B 3F")), "unknown tag 0x3F"},
        {"unknown data type in an array length", OnePage(H("C8 C5 01 00")), "array length of type"},
        {"truncated array", Session(kPage + H("C9 C1 05 00 01 00")), "truncated uint16_array value"},
        {"embedded data not after an operator", OnePage(H("C0 CC F8 2C FB 01 00 7B")), "not after an operator"},
        {"BeginPage outside a session", kHead + kPage + kEndPage, "BeginPage outside a session"},
        {"BeginPage before OpenDataSource", kHead + H("D1 58 02 58 02 F8 89 C0 00 F8 86 41") + kPage,
         "BeginPage outside a session"},
        {"nested pages", Session(kPage + kPage + kEndPage + kEndPage), "BeginPage inside a page"},
        {"EndSession with a page open", kHead + kOpen + kPage + H("42"), "EndSession with a page open"},
        {"session not ended", kHead + kOpen, "session not ended"},
        {"EndPage without BeginPage", Session(kEndPage), "EndPage without BeginPage"},
        {"image rows that do not add up",
         OnePage(H("C0 01 F8 64 C0 02 F8 62 C1 04 00 F8 6C C1 02 00 F8 6B D1 04 00 02 00 F8 67 B0"
                   "C1 00 00 F8 6D C1 02 00 F8 63 C0 00 F8 65 B1 FA 04 00 00 00 01 02 03 04 B2")),
         "image rows do not add up"},
        {"image ended early",
         OnePage(H("C0 01 F8 64 C0 02 F8 62 C1 04 00 F8 6C C1 02 00 F8 6B D1 04 00 02 00 F8 67 B0"
                   "C1 00 00 F8 6D C1 01 00 F8 63 C0 00 F8 65 B1 FA 04 00 00 00 01 02 03 04 B2")),
         "1 of 2 rows"},
        {"image block past the image",
         OnePage(H("C0 01 F8 64 C0 02 F8 62 C1 04 00 F8 6C C1 01 00 F8 6B D1 04 00 01 00 F8 67 B0"
                   "C1 01 00 F8 6D C1 01 00 F8 63 C0 00 F8 65 B1 FA 04 00 00 00 01 02 03 04 B2")),
         "image rows do not add up"},
        {"character size", Session(H("C8 C1 03 00 46 3A 31 F8 A8 C0 00 F8 A9 4F C1 08 00 F8 A7 50 FA 08 00 00 00"
                                     "00 00 00 00 01 00 00 01 51")),
         "without its null segment"},
        {"font header length", Session(H("C8 C1 03 00 46 3A 31 F8 A8 C0 00 F8 A9 4F C1 09 00 F8 A7 50 FA 08 00 00 00"
                                         "00 00 00 00 01 00 00 01 51")),
         "FontHeaderLength says 9"},
        {"ReadChar against CharDataSize",
         Session(H("C1 41 00 F8 A2 C1 09 00 F8 A3 53 FB 08 01 00 00 06 00 41 AA BB")), "CharDataSize says 9"},
        {"stream length", Session(H("C8 C1 01 00 53 F8 8B 5B C2 03 00 00 00 F8 8C 5C FA 02 00 00 00 61 60 5D")),
         "StreamDataLength says 3"},
        {"path points", OnePage(H("C1 03 00 F8 4D C0 01 F8 50 9D FA 04 00 00 00 01 01 01 01")),
         "NumberOfPoints says 6"},
        {"downloaded font without header", OnePage(H("C8 C1 03 00 46 3A 31 F8 A8 C5 00 00 40 41 F8 A6 C1 15 01 F8 AA 6F")),
         "whose header is missing or incomplete"},
        {"undefined pattern", OnePage(H("C3 0A 00 F8 08 63")), "undefined pattern 10"},
        {"undefined stream", OnePage(H("C8 C1 01 00 53 F8 8B 5E")), "ExecStream of undefined stream S"},
        {"font used after RemoveFont",
         Session(kBitmapFont + H("C8 C1 03 00 46 3A 31 F8 A8 55") + kPage +
                 H("C8 C1 03 00 46 3A 31 F8 A8 C5 00 00 40 41 F8 A6 C1 15 01 F8 AA 6F") + kEndPage),
         "SetFont of downloaded font F:1 whose header is missing"},
        {"stream used after RemoveStream",
         Session(H("C8 C1 01 00 53 F8 8B 5B C2 01 00 00 00 F8 8C 5C FA 01 00 00 00 61 5D C8 C1 01 00 53 F8 8B 5F") +
                 kPage + H("C8 C1 01 00 53 F8 8B 5E") + kEndPage),
         "ExecStream of undefined stream S"},
        {"data on an operator without data", OnePage(H("C0 CC F8 2C 7B FB 01 00")), "SetROP carries embedded data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pxltok::Result r = pxltok::Tokenize(c.bytes);
        EXPECT_NE(r.Errors().find(c.error), std::string::npos) << r.Errors();
    }
}

// Every data type of the protocol, each followed by an attribute id and an operator.
TEST(PxlTok, EveryDataTypeDecodes) {
    const std::pair<const char*, const char*> cases[] = {
        {"C0 FF", "ubyte 255"},
        {"C1 34 12", "uint16 4660"},
        {"C2 78 56 34 12", "uint32 305419896"},
        {"C3 FE FF", "sint16 -2"},
        {"C4 FE FF FF FF", "sint32 -2"},
        {"C5 00 00 C0 3F", "real32 1.5"},
        {"C8 C0 02 41 42", "ubyte_array \"AB\""},
        {"C8 C1 02 00 01 02", "ubyte_array [1,2]"},
        {"C9 C1 02 00 01 00 FF FF", "uint16_array [1,65535]"},
        {"CA C0 01 01 00 00 80", "uint32_array [2147483649]"},
        {"CB C1 01 00 00 80", "sint16_array [-32768]"},
        {"CC C1 01 00 FF FF FF FF", "sint32_array [-1]"},
        {"CD C1 01 00 00 00 00 BF", "real32_array [-0.5]"},
        {"D0 01 02", "ubyte_xy (1,2)"},
        {"D1 01 00 02 00", "uint16_xy (1,2)"},
        {"D2 01 00 00 00 02 00 00 00", "uint32_xy (1,2)"},
        {"D3 FF FF 02 00", "sint16_xy (-1,2)"},
        {"D4 FF FF FF FF 02 00 00 00", "sint32_xy (-1,2)"},
        {"D5 00 00 80 3F 00 00 00 40", "real32_xy (1,2)"},
        {"E0 01 02 03 04", "ubyte_box (1,2,3,4)"},
        {"E1 01 00 02 00 03 00 04 00", "uint16_box (1,2,3,4)"},
        {"E2 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00", "uint32_box (1,2,3,4)"},
        {"E3 FF FF 02 00 03 00 04 00", "sint16_box (-1,2,3,4)"},
        {"E4 FF FF FF FF 02 00 00 00 03 00 00 00 04 00 00 00", "sint32_box (-1,2,3,4)"},
        {"E5 00 00 80 3F 00 00 00 40 00 00 40 40 00 00 80 40", "real32_box (1,2,3,4)"},
    };
    for (const auto& [hex, text] : cases) {
        SCOPED_TRACE(hex);
        for (const char* id : {"F8 42", "F9 42 00"}) {
            pxltok::Result r = pxltok::Tokenize(H(hex) + H(id) + H("A0"), {.fragment = true});
            ASSERT_TRUE(r.ok()) << r.Errors();
            ASSERT_EQ(r.ops.size(), 1u);
            EXPECT_EQ(r.ops[0].Text(), std::string("Rectangle BoundingBox=") + text);
        }
    }
}

TEST(PxlTok, StreamInsideAPrintJob) {
    const std::string uel = "\x1B%-12345X";
    const std::string job = uel + "@PJL ENTER LANGUAGE = PCLXL\r\n" + OnePage(H("C0 CC F8 2C 7B")) + uel;
    pxltok::Result r = pxltok::Tokenize(job, {.inJob = true});
    EXPECT_TRUE(r.ok()) << r.Errors();
    EXPECT_EQ(r.pages, 1);
    EXPECT_FALSE(pxltok::Tokenize(job).ok());
    EXPECT_FALSE(pxltok::Tokenize(uel + "@PJL\r\n" + uel, {.inJob = true}).ok());
}

TEST(PxlTok, PagePatternsEndWithTheirPageSessionPatternsStay) {
    auto pattern = [](int id, int persistence) {
        char ach[200];
        std::snprintf(ach, sizeof ach,
                      "C0 01 F8 64 C0 00 F8 62 C1 08 00 F8 6C C1 01 00 F8 6B D1 08 00 01 00 F8 67 C3 %02X 00 F8 69"
                      " C0 %02X F8 68 B3 C1 00 00 F8 6D C1 01 00 F8 63 C0 00 F8 65 B4 FB 04 FF 00 00 00 B5",
                      id, persistence);
        return H(ach);
    };
    const std::string use10 = H("C3 0A 00 F8 08 63"), use11 = H("C3 0B 00 F8 08 79");
    pxltok::Result r = pxltok::Tokenize(Session(kPage + pattern(10, 1) + pattern(11, 2) + use10 + use11 + kEndPage +
                                                kPage + use11 + kEndPage));
    EXPECT_TRUE(r.ok()) << r.Errors();
    r = pxltok::Tokenize(Session(kPage + pattern(10, 1) + kEndPage + kPage + use10 + kEndPage));
    EXPECT_NE(r.Errors().find("undefined pattern 10"), std::string::npos) << r.Errors();
}

// A TrueType download written by the emitters: the GT segment and the
// characters are collected; codes without a character are notes.
class PxlTokFonts : public Writer {};

TEST_F(PxlTokFonts, DownloadedFontIsCollectedAndTextCheckedAgainstIt) {
    XLPDEV* p = pdev.get();
    const std::string tables = "TABLEDIRECTORY-AND-TABLES";
    const std::string nullSegment = H("FF FF 00 00 00 00");
    ULONG size = static_cast<ULONG>(14 + tables.size() + nullSegment.size());
    const std::string glyphA(20, 'a'), glyphB(300, 'b');
    const BYTE metrics[4] = {0x02, 0x00, 0x00, 0x10};
    ASSERT_TRUE(xl_BeginSession(p));
    XLPAGEREC page{};
    page.wFlags = 0;
    page.bValid = 1;
    ASSERT_TRUE(xl_BeginPage(p, &page));
    ASSERT_TRUE(BeginFontHeader(p, "Face", 4));
    ASSERT_TRUE(ReadFontHeader(p, 2, size));
    ASSERT_TRUE(WriteSpool(p, tables.data(), static_cast<ULONG>(tables.size())));
    ASSERT_TRUE(WriteSpool(p, nullSegment.data(), 6));
    ASSERT_TRUE(EndFontHeader(p));
    ASSERT_TRUE(BeginChar(p, "Face", 4));
    ASSERT_TRUE(ReadOutlinedChar(p, 'A', reinterpret_cast<const BYTE*>(glyphA.data()), metrics, 1, 20));
    ASSERT_TRUE(ReadOutlinedChar(p, 'B', reinterpret_cast<const BYTE*>(glyphB.data()), nullptr, 0, 300));
    ASSERT_TRUE(EndChar(p));
    ASSERT_TRUE(SetFont(p, "Face", 4, 12.0f, 590));
    ASSERT_TRUE(SinglebyteText(p, reinterpret_cast<const BYTE*>("AB C"), 4, nullptr, nullptr));
    ASSERT_TRUE(SetFont(p, "Courier", -1, 12.0f, 277));
    ASSERT_TRUE(SinglebyteText(p, reinterpret_cast<const BYTE*>("xyz"), 3, nullptr, nullptr));
    ASSERT_TRUE(xl_FormFeed(p));
    ASSERT_TRUE(RemoveFont(p, "Face", 4));
    ASSERT_TRUE(xl_EndSession(p));

    pxltok::Result r = pxltok::Tokenize(Take());
    EXPECT_TRUE(r.ok()) << r.Errors();
    EXPECT_EQ(r.residentFonts, std::set<std::string>{"Courier"});
    EXPECT_EQ(r.notes, (std::vector<std::string>{"font Face:4: code 32 has no character",
                                                  "font Face:4: code 67 has no character"}));
    const pxltok::Op* readChar = r.All("ReadChar")[0];
    EXPECT_EQ(readChar->dataForm, pxltok::T_EMBEDDED_BYTE);
    EXPECT_EQ(readChar->data.substr(0, 10), H("01 01 00 1C 00 10 02 00 00 41"));
    EXPECT_EQ(r.All("ReadChar")[1]->dataForm, pxltok::T_EMBEDDED);
    // Removed at the end, but still collected.
    ASSERT_EQ(r.fonts.count("Face:4"), 1u);
    EXPECT_TRUE(r.fonts["Face:4"].removed);
    EXPECT_EQ(r.fonts["Face:4"].gt, tables);
    EXPECT_EQ(r.fonts["Face:4"].glyphs.size(), 2u);
    EXPECT_EQ(r.fonts["Face:4"].glyphs['B'].size(), 306u);
}

TEST_F(PxlTokFonts, FontCollectorKeepsSegmentsAndCharacters) {
    XLPDEV* p = pdev.get();
    const std::string tables = "GTDATA";
    ULONG size = static_cast<ULONG>(14 + tables.size() + 6);
    ASSERT_TRUE(BeginFontHeader(p, "Face", 1));
    ASSERT_TRUE(ReadFontHeader(p, 1, size));
    ASSERT_TRUE(WriteSpool(p, tables.data(), static_cast<ULONG>(tables.size())));
    ASSERT_TRUE(WriteSpool(p, H("FF FF 00 00 00 00").data(), 6));
    ASSERT_TRUE(EndFontHeader(p));
    ASSERT_TRUE(BeginFontHeader(p, "Bits", 2));
    ASSERT_TRUE(ReadFontHeader(p, 1, 0));
    ASSERT_TRUE(EndFontHeader(p));
    ASSERT_TRUE(BeginChar(p, "Bits", 2));
    ASSERT_TRUE(ReadBitmapChar(p, 'x', 2, 0, 2, 8, 2));
    ASSERT_TRUE(WriteSpool(p, "\xF0\x0F", 2));
    ASSERT_TRUE(EndChar(p));
    pxltok::Result r = pxltok::Tokenize(Take(), {.fragment = true});
    EXPECT_TRUE(r.ok()) << r.Errors();
    ASSERT_EQ(r.fonts.count("Face:1"), 1u);
    EXPECT_TRUE(r.fonts["Face:1"].headerComplete);
    EXPECT_EQ(r.fonts["Face:1"].scaling, 1);
    EXPECT_EQ(r.fonts["Face:1"].gt, tables);
    ASSERT_EQ(r.fonts.count("Bits:2"), 1u);
    EXPECT_EQ(r.fonts["Bits:2"].scaling, 254);
    EXPECT_EQ(r.fonts["Bits:2"].br, H("02 58 02 58"));
    EXPECT_EQ(r.fonts["Bits:2"].glyphs['x'], H("00 00 00 00 00 02 00 08 00 02 F0 0F"));
}

TEST(PxlTok, ImageRowsAreDecoded) {
    // 5 gray pixels per row: rows of 5 bytes, padded to 8 for RLE.
    const std::string begin = H("C0 01 F8 64 C0 02 F8 62 C1 05 00 F8 6C C1 02 00 F8 6B D1 05 00 02 00 F8 67 B0");
    const std::string rle = H("C1 00 00 F8 6D C1 02 00 F8 63 C0 01 F8 65 B1 FA 0C 00 00 00"
                              "FC 11 FE 00"      // 5 x 11, 3 x 00
                              "04 01 02 03 04 05 FE 00");   // literal 1..5, 3 x 00
    pxltok::Result r = pxltok::Tokenize(OnePage(begin + rle + H("B2")));
    ASSERT_TRUE(r.ok()) << r.Errors();
    const pxltok::Op* read = r.All("ReadImage")[0];
    EXPECT_EQ(read->rows, (std::vector<std::string>{std::string(5, '\x11'), H("01 02 03 04 05")}));

    // Delta row: 16-bit length before each row, zero seed, unpadded rows.
    const std::string delta = H("C1 00 00 F8 6D C1 02 00 F8 63 C0 03 F8 65 B1 FA 09 00 00 00"
                                "03 00 21 AA BB"   // 2 bytes at offset 1
                                "02 00 03 CC");    // 1 byte at offset 3, against the first row
    r = pxltok::Tokenize(OnePage(begin + delta + H("B2")));
    ASSERT_TRUE(r.ok()) << r.Errors();
    read = r.All("ReadImage")[0];
    ASSERT_EQ(read->rows.size(), 2u);
    EXPECT_EQ(read->rows[0], H("00 AA BB 00 00"));
    EXPECT_EQ(read->rows[1], H("00 AA BB CC 00"));
}

TEST(PxlTok, DecodersRefuseWhatDoesNotFit) {
    std::string out, err;
    EXPECT_FALSE(pxltok::DecodePackBits(H("05 01 02"), out, &err));
    EXPECT_FALSE(pxltok::DecodePackBits(H("FE"), out, &err));
    EXPECT_TRUE(pxltok::DecodePackBits(H("80 FF 07"), out, &err));   // -128 is a no-op
    EXPECT_EQ(out, std::string(2, '\x07'));
    std::vector<std::string> rows;
    std::string seed;
    EXPECT_FALSE(pxltok::DecodeDeltaRows(H("02 00 E4 01"), 4, 1, seed, rows, &err));   // 8 bytes at offset 4
    EXPECT_FALSE(pxltok::DecodeDeltaRows(H("01 00"), 4, 1, seed, rows, &err));
    EXPECT_FALSE(pxltok::DecodeDeltaRows(H("00 00 00 00"), 4, 1, seed, rows, &err));   // bytes left over
    rows.clear();
    // Offset 31 + 255 + 2 = 288 in a row of 290.
    EXPECT_TRUE(pxltok::DecodeDeltaRows(H("05 00 3F FF 02 AB CD"), 290, 1, seed, rows, &err)) << err;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].substr(288), H("AB CD"));
}

TEST(PxlTok, PathPointsAreMadeAbsoluteFromTheCursor) {
    const std::string body = H("D3 64 00 64 00 F8 4C 6B"                                  // SetCursor 100,100
                               "C1 02 00 F8 4D C0 01 F8 50 9D FB 04 0A 00 00 FB"          // +10,0 then 0,-5
                               "C1 03 00 F8 4D C0 03 F8 50 95 FB 0C"                       // one curve
                               "0A 00 0A 00 14 00 00 00 1E 00 F6 FF");
    pxltok::Result r = pxltok::Tokenize(OnePage(body));
    ASSERT_TRUE(r.ok()) << r.Errors();
    EXPECT_EQ(r.All("LineRelPath")[0]->points, (std::vector<pxltok::Point>{{110, 100}, {110, 95}}));
    EXPECT_EQ(r.All("BezierRelPath")[0]->points,
              (std::vector<pxltok::Point>{{120, 105}, {130, 95}, {140, 85}}));
}

// Every truncation and random damage of a real stream: the decoder reports
// and never reads outside its bytes (the sanitizers watch).
class PxlTokRobust : public Writer {};

TEST_F(PxlTokRobust, DamagedStreamsAreDecodedSafely) {
    XLPDEV* p = pdev.get();
    XLPAGEREC page{};
    page.wFlags = 27;
    page.sMediaSize = page.sPxlOrientation = page.sMediaSource = -1;
    page.sPaper = 9;
    page.bValid = 1;
    const SHORT dx[3] = {10, 300, 5};
    ASSERT_TRUE(xl_BeginSession(p));
    ASSERT_TRUE(xl_BeginPage(p, &page));
    ASSERT_TRUE(BeginImage(p, 8, 4, 1, 4, 1) && ReadImage(p, 0, 1, 1, "abcd", 4) && EndImage(p));
    ASSERT_TRUE(SetCursor(p, 5, 5) && LineRelPath(p, 1, 2) && WriteSpoolData(p, "\x01\x02", 2));
    ASSERT_TRUE(SetFont(p, "Arial", -1, 10.0f, 277) && SinglebyteText(p, reinterpret_cast<const BYTE*>("abc"), 3, dx, dx));
    ASSERT_TRUE(xl_FormFeed(p) && xl_EndSession(p));
    const std::string good = Take();
    ASSERT_TRUE(pxltok::Tokenize(good).ok());
    for (size_t n = 0; n < good.size(); ++n) {
        pxltok::Result r = pxltok::Tokenize(good.substr(0, n));
        EXPECT_FALSE(r.ok()) << n;
    }
    std::mt19937 rng(12345);
    for (int i = 0; i < 2000; ++i) {
        std::string bad = good;
        for (int k = 0; k < 3; ++k) bad[rng() % bad.size()] = static_cast<char>(rng());
        pxltok::Tokenize(bad);
    }
}
