// The frame of the stream: the header line, session, pages with their
// media, orientation and duplex rules, font removal and stored streams.
#include <cstring>

#include "writerfixture.h"

using namespace xltest;

namespace {

const std::string kBanners = ", QVM PCL-XL Core Library=1.44.05b, QVM Job Finisher Library=1.15.x5";
const std::string kNotice = "Copyright notice of the PCL XL stream, sixty characters long";

XLPAGEREC Page(USHORT flags) {
    XLPAGEREC p{};
    p.wFlags = flags;
    p.sMediaSize = -1;
    p.sPaper = 9;
    p.sPxlOrientation = -1;
    p.sMediaSource = -1;
    p.sBin = 7;
    p.sDuplex = 1;
    p.sOrientation = 1;
    p.bValid = 1;
    return p;
}

}  // namespace

class Session : public Writer {};

TEST_F(Session, HeaderLineCarriesProtocolNoticeAndBothBanners) {
    ASSERT_EQ(kNotice.size(), 60u);
    struct Case {
        WORD protocol;
        bool notice;
        const char* prefix;
    };
    const Case cases[] = {
        {0x010A, true, ") HP-PCL XL;1;1;Comment "},  {0x0200, true, ") HP-PCL XL;2;0;Comment "},
        {0x020A, true, ") HP-PCL XL;2;1;Comment "},  {0x010A, false, ") HP-PCL XL;1;1;Comment "},
        {0x0200, false, ") HP-PCL XL;2;0;Comment "}, {0x020A, false, ") HP-PCL XL;2;1;Comment "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.prefix) + (c.notice ? " with notice" : ""));
        pdev->rdm.wProtocolClass = c.protocol;
        std::memset(pdev->rdm.achText, 0, sizeof(pdev->rdm.achText));
        if (c.notice) std::memcpy(pdev->rdm.achText, kNotice.data(), kNotice.size());
        EXPECT_EQ(PxlWriteStreamHeader(pdev.get()), TRUE);
        std::string line = Take();
        EXPECT_EQ(line, c.prefix + (c.notice ? kNotice : "") + kBanners + std::string("\0\n", 2));
        pxltok::Result r = pxltok::Tokenize(line);
        EXPECT_TRUE(r.hasHeader);
        EXPECT_EQ(r.protocolClass, c.protocol >> 8);
        EXPECT_EQ(r.protocolRevision, (c.protocol & 0xFF) / 10);
        EXPECT_EQ(r.comment, (c.notice ? kNotice : "") + kBanners);
    }
}

TEST_F(Session, NoticeIsCutToItsField) {
    std::memset(pdev->rdm.achText, 'n', sizeof(pdev->rdm.achText));   // no terminator
    PxlWriteStreamHeader(pdev.get());
    EXPECT_EQ(Take(), ") HP-PCL XL;2;0;Comment " + std::string(60, 'n') + kBanners + std::string("\0\n", 2));
}

TEST_F(Session, BannersAndTheirNullRecord) {
    BANNERINFO bi;
    std::memset(&bi, 0xFF, sizeof(bi));
    ASSERT_TRUE(HV_GetLibInfo_HVXLCORE(&bi));
    EXPECT_EQ(std::u16string(bi.wszName), u"QVM PCL-XL Core Library");
    EXPECT_EQ(std::u16string(bi.wszVersion), u"1.44.05b");
    EXPECT_EQ(bi.wszName[31], 0);
    ASSERT_TRUE(HV_GetLibInfo_HVFINISH(&bi));
    EXPECT_EQ(std::u16string(bi.wszName), u"QVM Job Finisher Library");
    EXPECT_EQ(std::u16string(bi.wszVersion), u"1.15.x5");
    EXPECT_FALSE(HV_GetLibInfo_HVXLCORE(nullptr));
    EXPECT_FALSE(HV_GetLibInfo_HVFINISH(nullptr));
}

TEST_F(Session, BeginSessionUnitsAndErrorReport) {
    const std::pair<BYTE, const char*> cases[] = {
        {0, "00"}, {1, "00"}, {2, "01"}, {3, "02"}, {4, "03"}, {5, "00"},
    };
    pdev->usResX = 600;
    pdev->usResY = 1200;
    for (const auto& [setting, value] : cases) {
        SCOPED_TRACE(setting);
        pdev->rdm.b480 = setting;
        pdev->bSessionOpen = 0;
        EXPECT_TRUE(xl_BeginSession(pdev.get()));
        EXPECT_EQ(pdev->bSessionOpen, 1);
        std::string s = Take();
        size_t end = s.find('\n');
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(Hex(s.substr(end + 1)), Hex(H(std::string("D1 58 02 B0 04 F8 89 C0 00 F8 86 C0 ") + value +
                                                " F8 8F 41 C0 00 F8 88 C0 01 F8 82 48")));
    }
}

// BeginPage attributes for a table of page records.
TEST_F(Session, BeginPageAttributes) {
    struct Case {
        const char* name;
        XLPAGEREC page;
        const char* bytes;
    };
    auto with = [](USHORT flags, auto set) {
        XLPAGEREC p = Page(flags);
        set(p);
        return p;
    };
    std::vector<Case> cases = {
        {"flags 27, A4 portrait simplex", Page(27), "C0 00 F8 28 C0 02 F8 25 C0 00 F8 34 43"},
        {"flags 31, A4, automatic bin, duplex 2", with(31, [](XLPAGEREC& p) { p.sDuplex = 2; }),
         "C0 00 F8 28 C0 02 F8 25 C0 01 F8 26 C0 01 F8 35 43"},
        {"no flags", Page(0), "43"},
        {"portrait", Page(1), "C0 00 F8 28 43"},
        {"landscape", with(1, [](XLPAGEREC& p) { p.sOrientation = 2; }), "C0 01 F8 28 43"},
        {"reverse portrait", with(1, [](XLPAGEREC& p) { p.bReverse = 1; }), "C0 02 F8 28 43"},
        {"reverse landscape", with(1, [](XLPAGEREC& p) { p.sOrientation = 2; p.bReverse = 1; }), "C0 03 F8 28 43"},
        {"custom paper", with(2, [](XLPAGEREC& p) { p.sPaper = 256; p.usCustomWidth = 2100; p.usCustomLength = 2970; }),
         "C0 02 F8 30 D1 34 08 9A 0B F8 2F 43"},
        {"given media size", with(2, [](XLPAGEREC& p) { p.sMediaSize = 7; p.sPaper = 256; }), "C0 07 F8 25 43"},
        {"given media source", with(4, [](XLPAGEREC& p) { p.sMediaSource = 6; }), "C0 06 F8 26 43"},
        {"duplex 1", with(8, [](XLPAGEREC& p) { p.sDuplex = 1; }), "C0 00 F8 34 43"},
        {"duplex 2", with(8, [](XLPAGEREC& p) { p.sDuplex = 2; }), "C0 01 F8 35 43"},
        {"duplex 3", with(8, [](XLPAGEREC& p) { p.sDuplex = 3; }), "C0 00 F8 35 43"},
    };
    // DEVMODE paper -> MediaSize (eLetterPaper 0 ... eJB6Paper 18).
    const std::pair<SHORT, int> papers[] = {{1, 0},   {5, 1},   {7, 3},   {8, 5},   {9, 2},   {11, 16},
                                            {12, 10}, {13, 11}, {17, 4},  {20, 6},  {27, 9},  {28, 8},
                                            {34, 12}, {37, 7},  {43, 14}, {69, 15}, {70, 17}, {88, 18}};
    static std::vector<std::string> texts;
    texts.clear();
    texts.reserve(64);
    for (const auto& [paperValue, size] : papers) {
        const auto paper = paperValue;
        char ach[32];
        std::snprintf(ach, sizeof ach, "C0 %02X F8 25 43", size);
        texts.push_back(ach);
        cases.push_back({"paper", with(2, [paper](XLPAGEREC& p) { p.sPaper = paper; }), texts.back().c_str()});
    }
    // DEVMODE bin -> MediaSource (eDefaultSource 0, eAutoSelect 1, eManualFeed 2,
    // eMultiPurposeTray 3, eUpperCassette 4, eLowerCassette 5, eEnvelopeTray 6, eThirdCassette 7).
    const std::pair<SHORT, int> bins[] = {{1, 4}, {2, 5}, {4, 2}, {5, 6}, {7, 1}, {257, 3}, {258, 7}, {3, 0}, {99, 0}};
    for (const auto& [binValue, source] : bins) {
        const auto bin = binValue;
        char ach[32];
        std::snprintf(ach, sizeof ach, "C0 %02X F8 26 43", source);
        texts.push_back(ach);
        cases.push_back({"bin", with(4, [bin](XLPAGEREC& p) { p.sBin = bin; }), texts.back().c_str()});
    }
    // Given PCL XL orientations win over the DEVMODE orientation and the reverse flag.
    for (SHORT o = 0; o < 4; ++o) {
        char ach[32];
        std::snprintf(ach, sizeof ach, "C0 %02X F8 28 43", o);
        texts.push_back(ach);
        cases.push_back({"given orientation",
                         with(1, [o](XLPAGEREC& p) { p.sPxlOrientation = o; p.sOrientation = 2; p.bReverse = 1; }),
                         texts.back().c_str()});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.bytes);
        EXPECT_TRUE(BeginPage(pdev.get(), &c.page));
        EXPECT_EQ(Hex(Take()), Hex(H(c.bytes)));
    }
}

TEST_F(Session, PageStartWritesOriginScaleAndTheGraphicsStateReset) {
    XLPAGEREC page = Page(27);
    page.lOriginX = 100;
    page.lOriginY = 0x20000 + 50;   // low 16 bits
    pdev->usNextPatternId = 7;
    pdev->cgs.bRop3 = 0;
    pdev->cgs.usPenWidth = 9;
    EXPECT_TRUE(xl_BeginPage(pdev.get(), &page));
    EXPECT_EQ(Hex(Take()), Hex(H("C0 00 F8 28 C0 02 F8 25 C0 00 F8 34 43"
                                 "D3 64 00 32 00 F8 2A 75"
                                 "D5 00 00 80 3F 00 00 80 3F F8 2B 77"
                                 "C0 02 F8 03 6A C0 01 F8 54 7F")));
    EXPECT_EQ(pdev->usNextPatternId, 0);
    EXPECT_EQ(pdev->cgs.bRop3, 252);
    EXPECT_EQ(pdev->cgs.usPenWidth, 1);
    EXPECT_EQ(pdev->cgs.dwSpace, static_cast<DWORD>(CSP_RGB));
    EXPECT_EQ(pdev->cgs.usSymbolSet, 0xFFFF);
    EXPECT_EQ(pdev->cgs.fScaleX, 1.0f);

    // Not a valid record: only the reset; a monochrome device resets to gray.
    page.bValid = 0;
    pdev->rdm.dmPublic.dmColor = 1;
    EXPECT_TRUE(xl_BeginPage(pdev.get(), &page));
    EXPECT_EQ(Hex(Take()), Hex(H("C0 01 F8 03 6A C0 01 F8 54 7F")));
    EXPECT_EQ(pdev->cgs.dwSpace, static_cast<DWORD>(CSP_GRAY));
}

TEST_F(Session, EndPageCopiesOnlyWithTheirFlag) {
    pdev->rdm.dmPublic.dmCopies = 3;
    EXPECT_TRUE(xl_FormFeed(pdev.get()));
    EXPECT_EQ(Hex(Take()), "C1 03 00 F8 31 44");
    pdev->rdm.sEmitFlags = 0x0F;
    EXPECT_TRUE(xl_FormFeed(pdev.get()));
    EXPECT_EQ(Hex(Take()), "44");
}

// Two pages and a session without pages, written through the sink, pass the decoder.
TEST_F(Session, SessionsWithAndWithoutPagesAreClosed) {
    for (int pages : {2, 0}) {
        SCOPED_TRACE(pages);
        ASSERT_TRUE(xl_BeginSession(pdev.get()));
        for (int i = 0; i < pages; ++i) {
            XLPAGEREC page = Page(27);
            ASSERT_TRUE(xl_BeginPage(pdev.get(), &page));
            ++pdev->ulPageCount;
            ASSERT_TRUE(SetBrushSource_RGB(pdev.get(), 0, 0, 255));
            ASSERT_TRUE(Rectangle(pdev.get(), 10, 10, 100, 100));
            ASSERT_TRUE(xl_FormFeed(pdev.get()));
        }
        ASSERT_TRUE(xl_EndSession(pdev.get()));
        EXPECT_EQ(pdev->ulPageCount, 0u);
        EXPECT_EQ(pdev->bSessionOpen, 0);
        pxltok::Result r = pxltok::Tokenize(Take());
        EXPECT_TRUE(r.ok()) << r.Errors();
        EXPECT_EQ(r.pages, pages);
        std::vector<std::string> expect = {"BeginSession", "OpenDataSource"};
        for (int i = 0; i < pages; ++i)
            expect.insert(expect.end(), {"BeginPage", "SetPageOrigin", "SetPageScale", "SetColorSpace", "SetClipMode",
                                         "SetBrushSource", "Rectangle", "EndPage"});
        expect.insert(expect.end(), {"CloseDataSource", "EndSession"});
        EXPECT_EQ(r.Names(), expect);
        // Nothing more to close.
        EXPECT_TRUE(xl_EndSession(pdev.get()));
        EXPECT_EQ(Take(), "");
    }
}

TEST_F(Session, DownloadedFontsAreRemovedOncePerRecordInUse) {
    std::vector<DLFONTREC> records(3);
    const char* faces[] = {"Arial", "Times", "Gone"};
    for (USHORT i = 0; i < 3; ++i) {
        records[i].usIndex = i;
        records[i].lInUse = i != 2;
        std::snprintf(records[i].szFace, sizeof(records[i].szFace), "%s", faces[i]);
    }
    std::memset(records[1].szFace, 'T', sizeof(records[1].szFace));   // no terminator: cut to 31
    pdev->aJob[XLJB_FONTS] = {reinterpret_cast<BYTE*>(records.data()),
                              static_cast<ULONG>(records.size() * sizeof(DLFONTREC))};
    pdev->usFontRecords = 5;   // beyond the font area: only what it holds
    EXPECT_TRUE(xl_RemoveFont(pdev.get()));
    EXPECT_EQ(pdev->usFontRecords, 0);
    pxltok::Result r = pxltok::Tokenize(Take(), {.fragment = true});
    ASSERT_EQ(r.ops.size(), 2u) << r.Errors();
    EXPECT_EQ(r.ops[0].Text(), "RemoveFont FontName=ubyte_array \"Arial:0\"");
    EXPECT_EQ(r.ops[1].Get("FontName")->Bytes(), std::string(31, 'T') + ":1");
    // Nothing left.
    EXPECT_TRUE(xl_RemoveFont(pdev.get()));
    EXPECT_EQ(Take(), "");
}

TEST_F(Session, StoredStreams) {
    const std::string body = H("C0 01 F8 09 63");
    ASSERT_TRUE(xl_BeginSession(pdev.get()));
    ASSERT_TRUE(xl_BeginStream(pdev.get(), "Overlay", 7));
    ASSERT_TRUE(xl_ReadStream(pdev.get(), static_cast<ULONG>(body.size())));
    ASSERT_TRUE(WriteSpool(pdev.get(), body.data(), static_cast<ULONG>(body.size())));
    ASSERT_TRUE(xl_EndStream(pdev.get()));
    XLPAGEREC page = Page(27);
    ASSERT_TRUE(xl_BeginPage(pdev.get(), &page));
    ASSERT_TRUE(xl_ExecStream(pdev.get(), "Overlay", 7));
    ASSERT_TRUE(xl_FormFeed(pdev.get()));
    ASSERT_TRUE(xl_RemoveStream(pdev.get(), "Overlay", 7));
    ASSERT_TRUE(xl_EndSession(pdev.get()));
    pxltok::Result r = pxltok::Tokenize(Take());
    EXPECT_TRUE(r.ok()) << r.Errors();
    EXPECT_EQ(r.All("PushGS").size(), 1u);
    auto names = r.Names();
    auto exec = std::find(names.begin(), names.end(), "ExecStream");
    ASSERT_NE(exec, names.end());
    EXPECT_EQ(*(exec - 1), "PushGS");
    EXPECT_EQ(*(exec + 1), "PopGS");
    EXPECT_EQ(r.All("RemoveStream").size(), 1u);
    EXPECT_EQ(r.streams["Overlay"], body);

    // Class 1.1 streams have no RemoveStream.
    pdev->rdm.wProtocolClass = XL_PROTOCOL_1_1;
    EXPECT_TRUE(xl_RemoveStream(pdev.get(), "Overlay", 7));
    EXPECT_EQ(Take(), "");
}
