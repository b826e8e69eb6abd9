// Fax jobs: the recipient list of the job's settings, the transmission
// confirmation, the fax jobs with their files and record, the send date.
#include <filesystem>

#include "docevents_fixture.h"
#include "fax_int.h"
#include "rx/paths.h"
#include "settings/driver_info.h"

namespace fs = std::filesystem;

namespace {

using namespace rxpi;

class Fax : public ChainFixture {
protected:
    // A fax job with cover sheets, one recipient per fax job, and a
    // recipient list of n entries in the temporary file the settings name.
    void FaxJob(int n) {
        BYTE* b = dm_.data();
        b[2617] = 1;  // lpOutput: fax
        b[2620] = 1;  // CoverSheet
        SHORT quality = 600, flag = 1;
        std::memcpy(b + 2618, &quality, 2);  // lpQuality: the fax resolution
        std::memcpy(b + 2659, &flag, 2);     // sFaxQualityFlag
        b[2760] = 1;  // lpFaxCover_ReceiveSetup
        b[2761] = 1;  // one recipient per fax job
        DWORD number = 0x2A;
        std::memcpy(b + 2661, &number, 4);
        std::vector<BYTE> list(18004, 0);
        DWORD count = static_cast<DWORD>(n);
        std::memcpy(list.data(), &count, 4);
        for (int i = 0; i < n; ++i) {
            BYTE* e = list.data() + 4 + 180 * i;
            std::string name = "Recipient " + std::to_string(i + 1);
            std::memcpy(e, name.c_str(), name.size());
            std::memset(e + 44, '5', 44);  // a fax number that fills its field, unterminated
        }
        WCHAR dir[MAX_PATH], path[MAX_PATH];
        GetTempPathW(MAX_PATH, dir);
        GetTempFileNameW(dir, u"kpb", number, path);
        rxtest::WriteFile(rx::MapPath(std::u16string_view(path)),
                          std::string(reinterpret_cast<char*>(list.data()), list.size()));
    }
    long Count(unsigned code) const {
        return std::count_if(sent_.begin(), sent_.end(), [&](const Sent& s) { return s.code == code; });
    }
    std::vector<std::string> TempFiles(const char* prefix) {
        std::vector<std::string> r;
        for (const auto& e : fs::directory_iterator(rx::TempDirectory()))
            if (e.path().filename().string().rfind(prefix, 0) == 0) r.push_back(e.path().string());
        return r;
    }
};

TEST_F(Fax, SevenRecipientsSevenFaxJobs) {
    FaxJob(7);
    // Watch the files and their record at the first page.
    HDC hdc = CreateDCW(u"WINSPOOL", kTestPrinter, nullptr, Devmode());
    ASSERT_NE(hdc, nullptr);
    sent_.clear();
    DOCINFOW di{sizeof di, u"Fax", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(hdc, &di), 0);
    ASSERT_GT(StartPage(hdc), 0);
    EXPECT_EQ(boxes_, 1) << "the transmission is confirmed once";
    EXPECT_EQ(TempFiles("kfc").size(), 7u);
    EXPECT_EQ(TempFiles("kfj").size(), 1u);
    EXPECT_TRUE(TempFiles("kpb").empty()) << "the recipient list is taken";
    std::u16string name(kTestPrinter);
    EXPECT_EQ(dwGetFaxTempFileCount(name.c_str(), 0), 8u);
    for (int i = 0; i < 8; ++i) {
        WCHAR path[MAX_PATH] = {};
        vGetFaxTempFileName(name.c_str(), i, path);
        EXPECT_TRUE(fs::exists(rx::MapPath(std::u16string_view(path)))) << i;
    }
    EXPECT_EQ(Count(0x6FFFFE07), 1);
    EXPECT_EQ(Count(0x6FFFFE1A), 7);
    EXPECT_EQ(Count(0x6FFFFE05), 7);
    EXPECT_EQ(Count(0x6FFFFE0A), 7);
    // With the fax cover data feature off: the cover settings and the job's
    // settings back, nothing drawn.
    EXPECT_EQ(Count(0x6FFFFE00), 14);
    SIZE page{GetDeviceCaps(hdc, HORZRES), GetDeviceCaps(hdc, VERTRES)};
    rx::sample::DrawSamplePage(hdc, 0, page);
    ASSERT_GT(EndPage(hdc), 0);
    ASSERT_GT(EndDoc(hdc), 0);
    DeleteDC(hdc);
    // The files and their record are gone.
    EXPECT_TRUE(TempFiles("kfc").empty());
    EXPECT_TRUE(TempFiles("kfj").empty());
    EXPECT_EQ(dwGetFaxTempFileCount(name.c_str(), 0), 0u);
    // Seven job headers, each followed by the body.
    std::string job = rxtest::ReadFile(PortPath());
    pcltok::Scan s = pcltok::ScanJob(job);
    EXPECT_TRUE(s.errors.empty()) << pcltok::Summary(s);
    EXPECT_EQ(s.uels, 14) << pcltok::Summary(s);  // each fax job opens and closes its own
    EXPECT_EQ(s.resets, 7) << pcltok::Summary(s);
    EXPECT_EQ(s.formFeeds, 7) << pcltok::Summary(s);  // the one-page body after each
}

TEST_F(Fax, RangesOfTheFaxJobs) {
    FaxJobPlan one = PlanFaxJobs(7, 1, 1);
    ASSERT_EQ(one.jobs, 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(FaxJobRange(one, i), std::make_pair(i, i + 1));
    FaxJobPlan hundred = PlanFaxJobs(100, 1, 0);
    EXPECT_EQ(hundred.jobs, 1);
    EXPECT_EQ(FaxJobRange(hundred, 0), std::make_pair(0, 100));
    FaxJobPlan many = PlanFaxJobs(100, 1, 0);
    (void)many;
    FaxJobPlan all = PlanFaxJobs(5, 0, 1);
    EXPECT_EQ(all.jobs, 1);
    EXPECT_EQ(FaxJobRange(all, 0), std::make_pair(0, 5));
    EXPECT_EQ(PlanFaxJobs(5, 1, 7).jobs, 1);
}

TEST_F(Fax, CancelStartsNoFaxJob) {
    FaxJob(3);
    answer_ = IDCANCEL;
    Print();
    EXPECT_EQ(boxes_, 1);
    EXPECT_EQ(Count(0x6FFFFE12), 1);
    EXPECT_EQ(Count(0x6FFFFE07), 0);
    EXPECT_EQ(Count(0x6FFFFE05), 0);
}

TEST_F(Fax, NoRecipientsShowsOneInformationBox) {
    FaxJob(0);
    Print();
    EXPECT_EQ(boxes_, 1);
    EXPECT_EQ(Count(0x6FFFFE12), 1);
    EXPECT_EQ(Count(0x6FFFFE07), 0);
}

TEST_F(Fax, LeftoversGoAtAbortAndAtTheNextStartDoc) {
    FaxJob(2);
    HDC hdc = CreateDCW(u"WINSPOOL", kTestPrinter, nullptr, Devmode());
    ASSERT_NE(hdc, nullptr);
    DOCINFOW di{sizeof di, u"Fax", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(hdc, &di), 0);
    ASSERT_GT(StartPage(hdc), 0);
    EXPECT_EQ(TempFiles("kfc").size(), 2u);
    EXPECT_EQ(AbortDoc(hdc), 1);
    DeleteDC(hdc);
    EXPECT_TRUE(TempFiles("kfc").empty());
    EXPECT_TRUE(TempFiles("kfj").empty());
    // Files a job that ended without its events left behind, as recorded.
    std::u16string name(kTestPrinter);
    WCHAR dir[MAX_PATH], path[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    vSetFaxTempFileCount(name.c_str(), 2);
    for (int i = 0; i < 2; ++i) {
        GetTempFileNameW(dir, u"kfc", 0, path);
        vSetFaxTempFileName(name.c_str(), i, path);
    }
    EXPECT_EQ(TempFiles("kfc").size(), 2u);
    dm_[2617] = 2;  // the next job prints
    Print();
    EXPECT_TRUE(TempFiles("kfc").empty());
    EXPECT_EQ(dwGetFaxTempFileCount(name.c_str(), 0), 0u);
}

TEST(FaxDates, NextSendDate) {
    struct Case {
        WORD y, m, d;
        int hour, minute;
        WORD ey, em, ed;
    };
    const Case cases[] = {
        {2007, 2, 28, 8, 0, 2007, 3, 1},   {2008, 2, 28, 8, 0, 2008, 2, 29}, {2007, 12, 31, 8, 0, 2008, 1, 1},
        {2007, 4, 30, 9, 29, 2007, 5, 1},  {2007, 4, 30, 9, 30, 2007, 4, 30}, {2007, 4, 30, 10, 0, 2007, 4, 30},
        {2000, 2, 28, 0, 0, 2000, 2, 29},  {1900, 2, 28, 0, 0, 1900, 3, 1},
    };
    for (const Case& c : cases) {
        SYSTEMTIME now{};
        now.wYear = c.y;
        now.wMonth = c.m;
        now.wDay = c.d;
        now.wHour = 9;
        now.wMinute = 30;
        SYSTEMTIME out{};
        vNextSendDate(c.hour, c.minute, now, &out);
        EXPECT_EQ(out.wYear, c.ey) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(out.wMonth, c.em);
        EXPECT_EQ(out.wDay, c.ed);
        EXPECT_EQ(out.wHour, c.hour);
        EXPECT_EQ(out.wMinute, c.minute);
    }
    EXPECT_TRUE(bIsLeapYear(2000));
    EXPECT_FALSE(bIsLeapYear(1900));
    EXPECT_FALSE(bIsLeapYear(2100));
}

TEST(FaxCover, PaperRowsAndMargins) {
    // "FCSPaper" 5 (its default) and anything beyond the table is A4.
    EXPECT_EQ(iCoverPaperRow(1), 1);
    EXPECT_EQ(iCoverPaperRow(5), 0);
    EXPECT_EQ(iCoverPaperRow(0xFFFFFFFF), 0);
    LONG r[4];
    ASSERT_TRUE(bGetCoverPaperMargins(11, r, 1));
    EXPECT_EQ(std::vector<LONG>(r, r + 4), (std::vector<LONG>{424, 424, 14376, 20576}));
    EXPECT_FALSE(bGetCoverPaperMargins(5, r, 0));
    EXPECT_FALSE(bCoverMarginsInDots(300, 9, r, 0));
    ASSERT_TRUE(bCoverMarginsInDots(600, 9, r, 0));
    EXPECT_EQ(r[0], 2 * ((424 * 30 + 127) / 254));
}

TEST(FaxCover, SnapshotAppliesBack) {
    std::vector<BYTE> ctx(9801), rec(kPageSettingsSize), back(9801);
    for (size_t i = 0; i < ctx.size(); ++i) ctx[i] = static_cast<BYTE>(i * 7 + 3);
    vSnapshotPageSettings(ctx.data(), rec.data());
    back = ctx;
    std::vector<BYTE> zero(kPageSettingsSize, 0);
    vApplyPageSettings(back.data(), zero.data());
    vApplyPageSettings(back.data(), rec.data());
    // Everything the record carries comes back, except the field at 124
    // that neither side applies (its source stays as cleared).
    std::vector<BYTE> again(kPageSettingsSize);
    vSnapshotPageSettings(back.data(), again.data());
    for (int i = 0; i < kPageSettingsSize; ++i)
        if (i < 124 || i >= 128) EXPECT_EQ(again[i], rec[i]) << i;
}

}  // namespace

#include "cover_image.h"

namespace {

std::vector<BYTE> CoreBmp8(int w, int h) {
    std::vector<BYTE> f(14 + 12 + 256 * 3 + static_cast<size_t>(((w * 8 + 31) / 32) * 4 * h), 0x11);
    f[0] = 'B';
    f[1] = 'M';
    std::memset(&f[2], 0, 12);  // size, reserved, bits offset 0
    uint32_t hs = 12;
    uint16_t v[4] = {static_cast<uint16_t>(w), static_cast<uint16_t>(h), 1, 8};
    std::memcpy(&f[14], &hs, 4);
    std::memcpy(&f[18], v, 8);
    return f;
}

std::vector<BYTE> InfoBmp(int w, int h, int bpp, uint32_t used, uint32_t offset, size_t extraBits = 0) {
    size_t colors = used ? used : (bpp <= 8 ? (1u << bpp) : 0);
    size_t stride = static_cast<size_t>(((w * bpp + 31) / 32) * 4);
    std::vector<BYTE> f(14 + 40 + colors * 4 + stride * static_cast<size_t>(h < 0 ? -h : h) + extraBits, 0);
    f[0] = 'B';
    f[1] = 'M';
    std::memcpy(&f[10], &offset, 4);
    uint32_t hs = 40;
    int32_t ww = w, hh = h;
    uint16_t planes = 1, bits = static_cast<uint16_t>(bpp);
    std::memcpy(&f[14], &hs, 4);
    std::memcpy(&f[18], &ww, 4);
    std::memcpy(&f[22], &hh, 4);
    std::memcpy(&f[26], &planes, 2);
    std::memcpy(&f[28], &bits, 2);
    std::memcpy(&f[46], &used, 4);
    return f;
}

TEST(FaxCover, ImageReaderChecksEveryPartAgainstTheFile) {
    rxpi::COVERIMAGE img;
    // A 12-byte core header, 8 bits, bits offset 0: the bits follow the
    // header and 256 three-byte colours.
    std::vector<BYTE> core = CoreBmp8(3, 2);
    ASSERT_TRUE(rxpi::bParseCoverImage(core.data(), core.size(), &img));
    EXPECT_EQ(img.cbBitsOffset, 14u + 12 + 256 * 3);
    EXPECT_EQ(img.lWidth, 3);
    EXPECT_EQ(img.info.size(), 40u + 256 * 4);
    struct Case {
        const char* what;
        std::vector<BYTE> file;
        bool ok;
    };
    std::vector<Case> cases = {
        {"24 bits", InfoBmp(3, 2, 24, 0, 0), true},
        {"top-down 1 bit", InfoBmp(9, -4, 1, 0, 0), true},
        {"bits cut short", [] { auto f = InfoBmp(3, 2, 24, 0, 0); f.pop_back(); return f; }(), false},
        {"bits offset past the end", InfoBmp(3, 2, 24, 0, 0x7FFFFFF0), false},
        {"bits offset inside the colour table", InfoBmp(2, 2, 8, 0, 60), false},
        {"more colours than 8 bits hold", InfoBmp(2, 2, 8, 5000, 0), false},
        {"colour count of 4 bits beyond 16", InfoBmp(2, 2, 4, 17, 0), false},
        {"header larger than the file", [] { auto f = InfoBmp(2, 2, 24, 0, 0); uint32_t hs = 0x10000; std::memcpy(&f[14], &hs, 4); return f; }(), false},
        {"zero width", InfoBmp(0, 2, 24, 0, 0), false},
        {"not a BMP", [] { auto f = InfoBmp(2, 2, 24, 0, 0); f[0] = 'X'; return f; }(), false},
        {"core header cut", std::vector<BYTE>(core.begin(), core.begin() + 20), false},
        {"core table cut", std::vector<BYTE>(core.begin(), core.begin() + 300), false},
    };
    for (const Case& c : cases) {
        // Exactly the file's bytes on the heap: any read past them is caught.
        std::unique_ptr<BYTE[]> exact(new BYTE[c.file.size()]);
        std::memcpy(exact.get(), c.file.data(), c.file.size());
        rxpi::COVERIMAGE out;
        EXPECT_EQ(rxpi::bParseCoverImage(exact.get(), c.file.size(), &out), c.ok) << c.what;
    }
}

}  // namespace

namespace {

// The test build of the library with the fax cover sheet data on.
class FaxCoverFeature : public Fax {
protected:
    // Installed before the printer is added, so that the library loaded in
    // this root is this one from the start.
    void BeforePrinterAdded() override {
        std::filesystem::copy_file(std::string(RX_TESTDRIVER_DIR) + "/RUVA6U2.DLL",
                                   rx::DriverDirectory() + "/RUVA6U2.DLL",
                                   std::filesystem::copy_options::overwrite_existing);
    }
};

TEST_F(FaxCoverFeature, EachFaxJobCarriesItsCoverPage) {
    FaxJob(3);
    std::string job = Print();
    EXPECT_EQ(boxes_, 1);
    // Cover settings, then the job's settings back, around each cover page.
    EXPECT_EQ(Count(0x6FFFFE00), 6);
    pcltok::Scan s = pcltok::ScanJob(job);
    EXPECT_TRUE(s.errors.empty()) << pcltok::Summary(s);
    EXPECT_EQ(s.uels, 6) << pcltok::Summary(s);
    // Each fax job: its cover page, then the body's two pages.
    EXPECT_EQ(s.formFeeds, 3 * 3) << pcltok::Summary(s);
}

}  // namespace
