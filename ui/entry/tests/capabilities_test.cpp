// Device capabilities through the spooler's DeviceCapabilitiesW, for the
// countries 1 and 49: every index from 0 to 35, answers and outputs.
#include <algorithm>
#include <cstring>
#include <vector>

#include "printer_fixture.h"
#include "settings/optiondb.h"
#include "settings/papercat.h"
#include "settings/userpaper.h"

namespace {

// Runs every test below once per country: the parameter becomes the text handed to AddPrinter, so
// each case queries a freshly added printer. The tests compare the answers with fixed values, with
// each other, or with settings they write through the printer's data.
class Capabilities : public PrinterFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        PrinterFixture::SetUp();
        AddPrinter(std::to_string(GetParam()).c_str());
    }
    // The output is untyped because the index decides its element type: WORD, DWORD, POINT, LONG
    // or characters. No buffer length is passed on, so a caller must size the buffer first, mostly
    // from the count that the same index answers with a null output.
    int Cap(WORD index, void* out = nullptr, const DEVMODEW* dm = nullptr) {
        return DeviceCapabilitiesW(kTestPrinter, nullptr, index, static_cast<LPWSTR>(out), dm);
    }
};

TEST_P(Capabilities, ConstantAnswers) {
    struct Case {
        WORD index;
        int answer;
    };
    // An answer of -1 is how DeviceCapabilitiesW reports an index that is unsupported or has
    // failed.
    const Case cases[] = {
        {0, -1},           {DC_SIZE, 220},          {DC_EXTRA, 3108},         {DC_VERSION, 0x0401},
        {DC_DRIVER, 0x8257}, {DC_FILEDEPENDENCIES, 0}, {DC_ORIENTATION, 90},  {DC_BINADJUST, -1},
        {DC_EMF_COMPLIANT, 1}, {DC_DATATYPE_PRODUCED, -1}, {DC_COLLATE, -1}, {DC_MANUFACTURER, -1},
        {DC_MODEL, -1},    {DC_PRINTRATE, -1},     {DC_PRINTRATEUNIT, 1},    {DC_PRINTERMEM, -1},
        {DC_MEDIAREADY, -1}, {DC_PRINTRATEPPM, -1}, {DC_COLORDEVICE, 0},     {DC_MEDIATYPENAMES, -1},
        {DC_MEDIATYPES, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(Cap(c.index), c.answer) << c.index;
    WCHAR personality[32] = {};
    EXPECT_EQ(Cap(DC_PERSONALITY, personality), 1);
    EXPECT_EQ(std::u16string(personality), u"PCL");
    // Two more slots than the six values, zeroed: comparing seven entries also checks that the one
    // after the last value stays 0.
    DWORD nup[8] = {};
    EXPECT_EQ(Cap(DC_NUP), 6);
    EXPECT_EQ(Cap(DC_NUP, nup), 6);
    EXPECT_EQ(std::vector<DWORD>(nup, nup + 7), (std::vector<DWORD>{1, 2, 4, 6, 9, 16, 0}));
}

TEST_P(Capabilities, ListedPapers) {
    int n = Cap(DC_PAPERS);
    ASSERT_GT(n, 0);
    ASSERT_LE(n, 256);
    // The extra slot keeps 0xFFFF unless the call writes past its count. It is popped before the
    // loop so that it isn't checked as a paper code.
    std::vector<WORD> codes(static_cast<size_t>(n) + 1, 0xFFFF);
    EXPECT_EQ(Cap(DC_PAPERS, codes.data()), n);
    EXPECT_EQ(codes[static_cast<size_t>(n)], 0xFFFF) << "nothing past the count";
    codes.pop_back();
    for (WORD c : codes) {
        SHORT s = static_cast<SHORT>(c);
        EXPECT_FALSE(bIsRotatedPaperCode(s)) << c;
        EXPECT_NE(c, 511);
        EXPECT_NE(c, 512);
        EXPECT_EQ(c & 0x400, 0) << c;
        EXPECT_FALSE(bIsPaperAlias(s)) << c;
    }
    // Needs its own check: 2049 is 0x801, so the 0x400 mask above lets it through.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 2049), 0);
    // Sizes and names run parallel to the codes: entry i of each describes codes[i], and a name
    // takes 64 characters.
    std::vector<POINT> sizes(static_cast<size_t>(n));
    EXPECT_EQ(Cap(DC_PAPERSIZE, sizes.data()), n);
    std::vector<WCHAR> names(static_cast<size_t>(n) * 64);
    EXPECT_EQ(Cap(DC_PAPERNAMES, names.data()), n);
    // A user paper reports the stored size, an unset one its default.
    auto user = std::find(codes.begin(), codes.end(), 514);
    auto unset = std::find(codes.begin(), codes.end(), 515);
    // Asserted, not expected, because the iterators become indexes below, and end() would index
    // past the arrays.
    ASSERT_NE(user, codes.end()) << "user paper 2 is listed";
    ASSERT_NE(unset, codes.end()) << "user paper 3 is listed";
    {
        USERPAPER up{};
        up.lWidth = 5000;
        up.lLength = 7000;
        up.sUnit = 2;
        // 18 bytes are the eight letters and the terminator, two bytes each.
        std::memcpy(up.szName, u"Postcard", 18);
        HANDLE h = Open();
        ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"UDPaper2"), REG_BINARY, reinterpret_cast<LPBYTE>(&up),
                                  sizeof up),
                  ERROR_SUCCESS);
        EXPECT_EQ(Cap(DC_PAPERSIZE, sizes.data()), n);
        size_t i = static_cast<size_t>(user - codes.begin());
        // Stored in 1/1000 inch, reported in tenths of a millimetre: 5000 * 254 / 1000 = 1270, and
        // 7000 gives 1778.
        EXPECT_EQ(sizes[i].x, 1270);
        EXPECT_EQ(sizes[i].y, 1778);
        Cap(DC_PAPERNAMES, names.data());
        EXPECT_EQ(std::u16string(&names[i * 64]), u"Postcard");
        LONG w = 0, l = 0;
        vGetUserPaperSize(515, &w, &l, kTestPrinter);
        size_t j = static_cast<size_t>(unset - codes.begin());
        // Adding 500 rounds to the nearest tenth: a width of 4133 gives 1049782, then 1050282, so
        // 1050 instead of 1049.
        EXPECT_EQ(sizes[j].x, (w * 254 + 500) / 1000);
        EXPECT_EQ(sizes[j].y, (l * 254 + 500) / 1000);
    }
}

TEST_P(Capabilities, ExtentsAnswerThePoint) {
    POINT minPt{}, maxPt{};
    int minAnswer = Cap(DC_MINEXTENT, &minPt), maxAnswer = Cap(DC_MAXEXTENT, &maxPt);
    EXPECT_GT(minPt.x, 0);
    EXPECT_LE(minPt.x, maxPt.x);
    EXPECT_LE(minPt.y, maxPt.y);
    // The answer packs y into the high word and x into the low one: x 1000 and y 1480 give 1480 *
    // 65536 + 1000 = 96994280.
    EXPECT_EQ(minAnswer, static_cast<int>((static_cast<DWORD>(minPt.y) << 16) | static_cast<WORD>(minPt.x)));
    EXPECT_EQ(maxAnswer, static_cast<int>((static_cast<DWORD>(maxPt.y) << 16) | static_cast<WORD>(maxPt.x)));
    EXPECT_EQ(Cap(DC_MAXEXTENT), maxAnswer);
}

TEST_P(Capabilities, BinsResolutionsAndDevmodeAnswers) {
    int bins = Cap(DC_BINS);
    ASSERT_GT(bins, 0);
    std::vector<WORD> values(static_cast<size_t>(bins));
    EXPECT_EQ(Cap(DC_BINS, values.data()), bins);
    std::vector<WCHAR> binNames(static_cast<size_t>(bins) * 24);
    EXPECT_EQ(Cap(DC_BINNAMES, binNames.data()), bins);
    EXPECT_NE(binNames[0], 0);
    int res = Cap(DC_ENUMRESOLUTIONS);
    ASSERT_GT(res, 0);
    // Each resolution takes two LONGs, horizontal then vertical, hence twice the count.
    std::vector<LONG> pairs(static_cast<size_t>(res) * 2);
    EXPECT_EQ(Cap(DC_ENUMRESOLUTIONS, pairs.data()), res);
    for (int i = 0; i < res; ++i) EXPECT_EQ(pairs[2 * i], pairs[2 * i + 1]);
    EXPECT_NE(Cap(DC_FIELDS), -1);
    EXPECT_GT(Cap(DC_COPIES), 0);
    EXPECT_NE(Cap(DC_TRUETYPE), -1);
}

TEST_P(Capabilities, DuplexAndStapleFollowTheStoredDefault) {
    std::vector<BYTE> stored = StoredDefault();
    ASSERT_EQ(stored.size(), size_t{DRVDEVMODE_SIZE});
    // Points into the stored bytes, so setting a field changes what SetPrinterDataW writes. The
    // vector must not be resized while this is in use.
    auto* dm = reinterpret_cast<DRVDEVMODE*>(stored.data());
    HANDLE h = Open();
    for (BYTE duplexUnit : {BYTE{1}, BYTE{2}}) {
        for (BYTE outputUnit : {BYTE{1}, BYTE{2}}) {
            dm->priv.env.lpAutoDuplexUnit = duplexUnit;
            dm->priv.env.lpOutputUnit = outputUnit;
            ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"HOLVE NT"), REG_BINARY, stored.data(),
                                      DRVDEVMODE_SIZE),
                      ERROR_SUCCESS);
            // A caller's DEVMODE of another driver changes neither.
            std::vector<BYTE> foreign(220 + 64, 0xFF);
            // This DEVMODE asks for vertical duplex, yet the answer must still be 0 when the
            // stored duplex unit is 1.
            auto* f = reinterpret_cast<DEVMODEW*>(foreign.data());
            f->dmSpecVersion = 0x0401;
            f->dmSize = 220;
            f->dmDriverExtra = 64;
            f->dmFields = DM_DUPLEX;
            f->dmDuplex = DMDUP_VERTICAL;
            EXPECT_EQ(Cap(DC_DUPLEX, nullptr, f), duplexUnit == 2 ? 1 : 0);
            EXPECT_EQ(Cap(DC_STAPLE, nullptr, f), outputUnit == 1 ? 0 : 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Countries, Capabilities, ::testing::Values(1, 49));

}  // namespace
