// The job and page flow as spool records: the tap sees every record the
// renderer's job writes, and the data records decode as a PCL XL stream.
#include <algorithm>
#include <cstring>
#include <string>

#include "device_fixture.h"
#include "gdiint.h"
#include "pcl5e/gsrd.h"
#include "pcl5e/spoolrec.h"
#include "printedpages.h"
#include "pxltok.h"
#include "rx/winbase.h"
#include "rx/wstr.h"

namespace {

WORD Word(const std::string& s, size_t at) {
    WORD w;
    std::memcpy(&w, s.data() + at, sizeof(w));
    return w;
}

class XlFlow : public XlDevice {
protected:
    // A job of empty pages on a device of the image; FALSE when a step failed.
    bool Job(std::vector<BYTE>& image, int pages) {
        Device d = Enable(image);
        if (!d.pdev) return false;
        pdev_ = d.pdev;
        bool ok = HV_StartDoc(d.pso, const_cast<LPWSTR>(u"doc"), 7) != FALSE;
        for (int i = 0; ok && i < pages; ++i) ok = HV_StartPage(d.pso) && HV_SendPage(d.pso);
        if (ok) {
            front_.assign(reinterpret_cast<const char*>(d.pdev->pFrontPdev), FRONTPDEV_SIZE + 4);
            ok = HV_EndDoc(d.pso, 0) != FALSE;
        }
        Disable(d);
        return ok;
    }
    // The record types in order, with the section kind after each select.
    std::string Trace() const {
        std::string s;
        for (const TappedRecord& r : records_) {
            if (!s.empty()) s += ' ';
            s += std::to_string(r.bType);
            if (r.bType == SR_SECTION) s += ":" + std::to_string(Word(r.bytes, 4));
        }
        return s;
    }
    // The trace with runs of data records (5) folded into one "d".
    std::string Outline() const {
        std::string s;
        BYTE last = 0;
        for (const TappedRecord& r : records_) {
            if (r.bType == SR_DATA && last == SR_DATA) continue;
            if (!s.empty()) s += ' ';
            if (r.bType == SR_DATA) s += "d";
            else s += std::to_string(r.bType);
            if (r.bType == SR_SECTION) s += ":" + std::to_string(Word(r.bytes, 4));
            last = r.bType;
        }
        return s;
    }

    XLPDEV* pdev_ = nullptr;
    std::string front_;
};

TEST_F(XlFlow, ThreePageVectorJob) {
    std::vector<BYTE> image = Image();
    Rdm(image).s32 = 2;   // collated copies made by the spool-record library
    ASSERT_TRUE(Job(image, 3));
    ASSERT_FALSE(records_.empty());
    // Record 1 of the PCL XL generation: 16 bytes, despool mode 1.
    const TappedRecord& open = records_.front();
    ASSERT_EQ(open.bType, SR_OPEN);
    ASSERT_EQ(open.bytes.size(), 16u);
    EXPECT_EQ(open.bytes[1], 16);
    EXPECT_EQ(Word(open.bytes, 4), 1);
    EXPECT_EQ(Word(open.bytes, 8), 1);
    EXPECT_EQ(Word(open.bytes, 10), 1);
    // Job head with the front record (38,141 bytes in two records) and the
    // session; each page in head, body and tail with its end of page block;
    // the job tail with the session end and the front record; finish; close.
    const std::string page = " 2:2 d 2:3 2:4 d 4";
    EXPECT_EQ(Outline(), "1 2:6 8 8 d" + page + page + page + " 2:7 d 9 9 6 7");
    size_t cbFront = 0;
    for (const TappedRecord& r : records_)
        if (r.bType == SR_JOBBLOCK) cbFront += r.bytes.size() - 4;
    EXPECT_EQ(cbFront, size_t{FRONTPDEV_SIZE} + 4);
    const TappedRecord& finish = records_[records_.size() - 2];
    EXPECT_EQ(Word(finish.bytes, 4), 2);
    const pxltok::Result r = pxltok::Tokenize(DataStream());
    EXPECT_TRUE(r.ok()) << r.Errors();
    EXPECT_EQ(r.pages, 3);
}

TEST_F(XlFlow, JobOpeningAtTheEndCarriesThePageCount) {
    std::vector<BYTE> image = Image();
    Rdm(image).b30 = 2;   // reverse order: the job opening is written last
    ASSERT_TRUE(Job(image, 2));
    const std::string page = " 2:2 d 2:3 2:4 d 4";
    EXPECT_EQ(Outline(), "1" + page + page + " 2:6 8 8 d 2:7 d 9 9 6 7");
    // The count in the front record of the job opening.
    DWORD n = 0;
    std::string block;
    for (const TappedRecord& rec : records_)
        if (rec.bType == SR_JOBBLOCK) block += rec.bytes.substr(4);
    ASSERT_EQ(block.size(), size_t{FRONTPDEV_SIZE} + 4);
    std::memcpy(&n, block.data() + FRONTPDEV_SIZE, 4);
    EXPECT_EQ(n, 2u);
}

// A one-page job in a page-order mode other than 1 (stored, replayed by the
// spool-record library): the trailing page the job end begins re-selects
// the page head after the session end, which must not take the head of the
// page already written. The job as the spooler receives it is the one page
// on its own tray, and a printer reads it.
TEST_F(XlFlow, TrailingPageLeavesTheWrittenPageAlone) {
    std::vector<BYTE> image = Image();
    Rdm(image).b30 = 2;
    Rdm(image).sTrayId = 1;    // the first page's tray
    Rdm(image).sTrayId2 = 3;   // the other pages' tray, the trailing page's
    Rdm(image).sEmitFlags = 31;
    Rdm(image).sOutputPaper = 1;   // letter, a page the printer knows
    ASSERT_TRUE(Job(image, 1));
    EXPECT_NE(Outline().find(" 3 d 6 7"), std::string::npos) << Outline();   // the trailing page's head
    // The records through the spool-record library into the job's bytes.
    static std::string despooled;
    despooled.clear();
    auto sink = [](HANDLE, LPVOID pv, DWORD cb, LPDWORD pcb) -> BOOL {
        despooled.append(static_cast<const char*>(pv), cb);
        *pcb = cb;
        return TRUE;
    };
    GSRD* g = HV_DrvSplStartDoc(hPrinter_, 7, sink);
    ASSERT_NE(g, nullptr);
    for (TappedRecord& rec : records_) {
        DWORD n = 0;
        EXPECT_TRUE(HV_DrvSplWritePrinter(g, rec.bytes.data(), static_cast<DWORD>(rec.bytes.size()), &n))
            << int(rec.bType);
    }
    HV_DrvSplEndDoc(g);
    const pxltok::Result r = pxltok::Tokenize(despooled);
    ASSERT_TRUE(r.ok()) << r.Errors();
    EXPECT_EQ(r.pages, 1);
    const auto begins = r.All("BeginPage");
    ASSERT_EQ(begins.size(), 1u);
    EXPECT_EQ(begins[0]->Num("MediaSource"), 1) << "the page keeps its own head";
    RX_NEED_INTERPRETER();
    const std::string file = root_.path() + "/trailing.pxl";
    rxtest::WriteFile(file, despooled);
    const rxtest::PrintedJob printed = rxtest::PrintJob(file);
    EXPECT_TRUE(printed.accepted) << printed.report;
    EXPECT_EQ(printed.pages.size(), 1u) << printed.report;
}

// Settings byte 67: an inserted page after each page; bit 1 gives it the
// inserted-page tray, bit 2 replays the page's body (store 2) into it.
TEST_F(XlFlow, InsertedPages) {
    struct Case {
        BYTE b67;
        const char* outline;
        double sources[2];   // MediaSource of the page and of the inserted page
    };
    const Case cases[] = {
        {0x03, "1 2:6 8 8 d 2:2 d 2:3 2:4 d 4 2:2 d 2:3 2:4 d 4 16 2:7 d 9 9 6 7", {1, 3}},
        {0x05, "1 2:6 8 8 d 2:2 d 2:3 12 14 15 2:4 d 4 2:2 d 2:3 15 2:4 d 4 16 2:7 d 9 9 6 7", {3, 1}},
    };
    for (const Case& c : cases) {
        records_.clear();
        std::vector<BYTE> image = Image();
        Rdm(image).ab66[1] = c.b67;
        Rdm(image).sTrayId = Rdm(image).sTrayId2 = 1;
        Rdm(image).s412 = 3;
        Rdm(image).sEmitFlags = 31;   // MediaSource written
        ASSERT_TRUE(Job(image, 1));
        EXPECT_EQ(Outline(), c.outline) << int(c.b67);
        const pxltok::Result r = pxltok::Tokenize(DataStream());
        EXPECT_TRUE(r.ok()) << r.Errors();
        const auto begins = r.All("BeginPage");
        ASSERT_EQ(begins.size(), 2u);
        EXPECT_EQ(begins[0]->Num("MediaSource"), c.sources[0]) << int(c.b67);
        EXPECT_EQ(begins[1]->Num("MediaSource"), c.sources[1]) << int(c.b67);
    }
}

TEST_F(XlFlow, WriterThatDoesNotOpenFailsTheDocument) {
    failOpen_ = true;
    std::vector<BYTE> image = Image();
    Device d = Enable(image);
    ASSERT_NE(d.pdev, nullptr);
    SetLastError(0);
    EXPECT_FALSE(HV_StartDoc(d.pso, const_cast<LPWSTR>(u"doc"), 7));
    EXPECT_NE(GetLastError(), 0u);
    EXPECT_EQ(d.pdev->flStatus & XLS_DOCSTARTED, 0u);
    EXPECT_EQ(d.pdev->hJobBuffer, nullptr);
    Disable(d);
}

// A reset between pages moves the job to the new record; the raw block of
// escape 0x7FFFFFF4 stays with the old one and ends with it.
TEST_F(XlFlow, ResetBetweenPagesCarriesTheJob) {
    std::vector<BYTE> imageOld = Image();
    std::vector<BYTE> imageNew = Image();
    Rdm(imageOld).ab66[0] = 1;   // trays carried
    Rdm(imageOld).sDefaultSource = 3;
    Rdm(imageOld).sDefaultSource2 = 4;
    Rdm(imageOld).b30 = 1;
    Device o = Enable(imageOld);
    ASSERT_NE(o.pdev, nullptr);
    ASSERT_TRUE(HV_StartDoc(o.pso, const_cast<LPWSTR>(u"doc"), 7));
    const char raw[] = "raw block";
    EXPECT_EQ(HV_Escape(o.pso, 0x7FFFFFF4, sizeof(raw), const_cast<char*>(raw), 0, nullptr), 1u);
    EXPECT_NE(o.pdev->pvRawBlock, nullptr);
    ASSERT_TRUE(HV_StartPage(o.pso));
    ASSERT_TRUE(HV_SendPage(o.pso));
    Device n = Enable(imageNew);
    ASSERT_NE(n.pdev, nullptr);
    ASSERT_TRUE(HV_ResetPDEV(o.pdev, n.pdev));
    EXPECT_EQ(n.pdev->flStatus & (XLS_CARRIED | XLS_DOCSTARTED), XLS_CARRIED | XLS_DOCSTARTED);
    EXPECT_EQ(n.pdev->pvRawBlock, nullptr);
    EXPECT_EQ(n.pdev->cbRawBlock, 0u);
    EXPECT_EQ(o.pdev->pvRawBlock, nullptr);
    EXPECT_EQ(n.pdev->ulPageCount, 1u);
    EXPECT_EQ(n.pdev->rdm.sDefaultSource, 3);
    EXPECT_EQ(n.pdev->rdm.sDefaultSource2, 4);
    EXPECT_NE(n.pdev->hSpool, nullptr);
    EXPECT_EQ(o.pdev->hSpool, nullptr);
    Disable(o);
    // The new record goes on with the job without opening another stream.
    const size_t opened = records_.size();
    ASSERT_TRUE(HV_StartDoc(n.pso, const_cast<LPWSTR>(u"doc"), 7));
    EXPECT_NE(records_[opened].bType, SR_OPEN);
    ASSERT_TRUE(HV_StartPage(n.pso));
    ASSERT_TRUE(HV_SendPage(n.pso));
    ASSERT_TRUE(HV_EndDoc(n.pso, 0));
    Disable(n);
    const pxltok::Result r = pxltok::Tokenize(DataStream());
    EXPECT_TRUE(r.ok()) << r.Errors();
    EXPECT_EQ(r.pages, 2);
}

TEST_F(XlFlow, RasterPagesBand) {
    std::vector<BYTE> image = Image();
    Rdm(image).bGraphicsMode = XLOUT_RASTER;
    Rdm(image).dmPublic.dmColor = DMCOLOR_COLOR;   // 592 rows a band
    Device d = Enable(image);
    ASSERT_NE(d.pdev, nullptr);
    ASSERT_TRUE(HV_StartDoc(d.pso, const_cast<LPWSTR>(u"doc"), 7));
    POINTL org{};
    ASSERT_TRUE(HV_StartBanding(d.pso, &org));
    int bands = 1;
    while (HV_NextBand(d.pso, &org) && org.y != -1) {
        EXPECT_EQ(org.y, 592 * bands);
        ++bands;
        ASSERT_LT(bands, 100);
    }
    EXPECT_EQ(bands, (6400 + 591) / 592);
    EXPECT_EQ(org.x, -1);
    ASSERT_TRUE(HV_EndDoc(d.pso, 0));
    Disable(d);
    // Each band's store 1 is replayed and deleted.
    int plays = 0;
    for (const TappedRecord& r : records_) plays += r.bType == SR_SUBPLAY;
    EXPECT_EQ(plays, bands);
    const pxltok::Result r = pxltok::Tokenize(DataStream());
    EXPECT_TRUE(r.ok()) << r.Errors();
    EXPECT_EQ(r.pages, 1);
}

// Raster mode with text as operators: the text and its font go into the
// band store and are played after the band image, so they land on it; the
// monochrome colour rule maps index 0 to black, index 1 and pattern
// foregrounds to white; fonts are removed at the page end.
TEST_F(XlFlow, RasterTextLandsOnTheBandImage) {
    struct Case {
        ULONG color;       // the foreground's colour word
        double gray;       // the brush the text gets
    };
    for (const Case c : {Case{0, 0}, Case{1, 255}, Case{0xFFFFFFFFu, 255}}) {
        SCOPED_TRACE(c.color);
        records_.clear();
        std::vector<BYTE> image = Image();
        Rdm(image).bGraphicsMode = XLOUT_RASTER;
        Rdm(image).bFontForm = 1;
        Device d = Enable(image);
        ASSERT_NE(d.pdev, nullptr);
        ASSERT_TRUE(HV_StartDoc(d.pso, const_cast<LPWSTR>(u"doc"), 7));
        ASSERT_TRUE(HV_StartPage(d.pso));
        rx::gdi::FontSpec fs;
        fs.path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        fs.height = -100;
        auto font = rx::gdi::RealizeFont(fs);
        const std::u16string text = u"Band";
        rx::gdi::StringSpec ss;
        ss.font = font.get();
        ss.text = reinterpret_cast<const WCHAR*>(text.data());
        ss.count = static_cast<ULONG>(text.size());
        ss.origin = {300, 500};
        auto str = rx::gdi::CreateString(ss);
        BRUSHOBJ fore{};
        fore.iSolidColor = c.color;
        ASSERT_TRUE(HV_TextOut(d.pso, str.get(), font.get(), nullptr, nullptr, nullptr, &fore, nullptr, nullptr,
                               0x0D0D));
        ASSERT_TRUE(HV_SendPage(d.pso));
        ASSERT_TRUE(HV_EndDoc(d.pso, 0));
        Disable(d);
        // The store: its records between begin and end, then the image in
        // data records, then the store played.
        std::string store;
        size_t begin = records_.size(), end = 0, play = 0, imageAfterEnd = 0;
        for (size_t i = 0; i < records_.size(); ++i) {
            const BYTE t = records_[i].bType;
            if (t == SR_SUBBEGIN && begin == records_.size()) begin = i;
            if (t == SR_SUBDATA && begin < records_.size() && !end) store += records_[i].Payload();
            if (t == SR_SUBEND && !end) end = i;
            if (t == SR_DATA && end && !play) ++imageAfterEnd;
            if (t == SR_SUBPLAY && end && !play) play = i;
        }
        ASSERT_LT(begin, end);
        ASSERT_LT(end, play);
        EXPECT_GT(imageAfterEnd, 0u);
        pxltok::Options o;
        o.fragment = true;
        const pxltok::Result s = pxltok::Tokenize(store, o);
        ASSERT_TRUE(s.ok()) << s.Errors();
        ASSERT_EQ(s.All("Text").size(), 1u);
        ASSERT_EQ(s.fonts.size(), 1u);
        EXPECT_TRUE(s.fonts.begin()->second.headerComplete);
        // The brush in force at the Text: the page's black unless the text sets another.
        double gray = 0;
        for (const pxltok::Op& op : s.ops) {
            if (op.Name() == "Text") break;
            if (op.Name() != "SetBrushSource") continue;
            const pxltok::Value* v = op.Get("RGBColor") ? op.Get("RGBColor") : op.Get("GrayLevel");
            ASSERT_NE(v, nullptr) << op.Text();
            gray = v->Num(0);
        }
        EXPECT_EQ(gray, c.gray);
        // The job as the stored job is replayed: the image, then the text
        // over it; the page's fonts removed at its end (raster pages keep none).
        std::string replayed, held;
        for (const TappedRecord& rec : records_) {
            if (rec.bType == SR_DATA) replayed += rec.Payload();
            if (rec.bType == SR_SUBDATA) held += rec.Payload();
            if (rec.bType == SR_SUBPLAY) replayed += held;
            if (rec.bType == SR_SUBDELETE) held.clear();
        }
        const pxltok::Result job = pxltok::Tokenize(replayed);
        EXPECT_TRUE(job.ok()) << job.Errors();
        const std::vector<std::string> names = job.Names();
        const auto at = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
        EXPECT_LT(at("BeginImage"), at("Text"));
        EXPECT_LT(at("Text"), at("RemoveFont"));
        EXPECT_LT(at("RemoveFont"), at("EndPage"));
        EXPECT_EQ(job.All("RemoveFont").size(), 1u);
    }
}

}  // namespace

namespace {

// Names taken from escapes are terminated inside their fields; the first
// substitution table stays in force.
TEST_F(XlFlow, EscapeTablesAndNames) {
    std::vector<BYTE> image = Image();
    Device d = Enable(image);
    ASSERT_NE(d.pdev, nullptr);
    // Two entries, every byte of every name field 'A' (no terminator).
    std::vector<BYTE> table(2 * 184, 'A');
    table[20] = 7;   // entry 0's value
    ASSERT_EQ(HV_Escape(d.pso, 0x7FFFFFEA, static_cast<ULONG>(table.size()), table.data(), 0, nullptr), 1u);
    ASSERT_EQ(d.pdev->cSubst, 2);
    struct Head {
        BYTE* apName[5];
        WORD wValue;
        BYTE abFlags[2];
    };
    const auto* heads = static_cast<const Head*>(d.pdev->pSubst);
    EXPECT_EQ(heads[0].wValue, ('A' << 8) | 7);
    for (int e = 0; e < 2; ++e)
        for (int k = 0; k < 5; ++k) EXPECT_EQ(std::strlen(reinterpret_cast<char*>(heads[e].apName[k])), 31u);
    std::vector<BYTE> second(184, 'B');
    EXPECT_EQ(HV_Escape(d.pso, 0x7FFFFFEA, 184, second.data(), 0, nullptr), 1u);
    EXPECT_EQ(d.pdev->cSubst, 2);
    EXPECT_EQ(d.pdev->pSubst, heads);
    // The overlay record's path.
    std::vector<BYTE> overlay(528, 0x41);
    ASSERT_EQ(HV_Escape(d.pso, 0x7FFFFFFA, 528, overlay.data(), 0, nullptr), 1u);
    EXPECT_EQ(std::char_traits<char16_t>::length(d.pdev->overlay.wszPath), 259u);
    Disable(d);
}

}  // namespace

namespace {

// Settings byte 58: the toner-save pattern ORed over the printable area at
// each page end; byte 56: the page inverted.
TEST_F(XlFlow, TonerSaveAndInvertedPage) {
    std::vector<BYTE> image = Image();
    Rdm(image).ab53[5] = 1;
    Rdm(image).ab53[3] = 1;
    ASSERT_TRUE(Job(image, 2));
    const pxltok::Result r = pxltok::Tokenize(DataStream());
    ASSERT_TRUE(r.ok()) << r.Errors();
    EXPECT_EQ(r.pages, 2);
    const auto patterns = r.All("ReadRastPattern");
    ASSERT_EQ(patterns.size(), 2u);
    ASSERT_EQ(patterns[0]->rows.size(), 8u);
    const BYTE kRows[8] = {0xEE, 0x55, 0xBB, 0x55, 0xEE, 0x55, 0xBB, 0x55};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(static_cast<BYTE>(patterns[0]->rows[i][0]), kRows[i]) << i;
    std::vector<double> rops;
    for (const pxltok::Op* op : r.All("SetROP")) rops.push_back(op->Num("ROP3"));
    EXPECT_NE(std::find(rops.begin(), rops.end(), 0x55), rops.end());
    EXPECT_NE(std::find(rops.begin(), rops.end(), 0xFA), rops.end());
    // The screen covers the printable area.
    const auto rects = r.All("Rectangle");
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_EQ(rects[1]->Num("BoundingBox", 0), 100);
    EXPECT_EQ(rects[1]->Num("BoundingBox", 2), 5000);
}

}  // namespace

namespace {

// Output that is not taken fails the step that wrote it and every later one.
TEST_F(XlFlow, LostOutputFailsThePage) {
    std::vector<BYTE> image = Image();
    // The limit: the job opening and the first page fit, the second page does not.
    ASSERT_TRUE(Job(image, 1));
    long cbFirst = 0;
    int pageEnds = 0;
    for (const TappedRecord& rec : records_) {
        if (rec.bType == SR_FLUSH) ++pageEnds;
        if (rec.bType == SR_DATA && pageEnds == 0) cbFirst += static_cast<long>(rec.bytes.size() - 4);
    }
    records_.clear();
    dataLimit_ = cbFirst + 10;
    Device d = Enable(image);
    ASSERT_NE(d.pdev, nullptr);
    ASSERT_TRUE(HV_StartDoc(d.pso, const_cast<LPWSTR>(u"doc"), 7));
    ASSERT_TRUE(HV_StartPage(d.pso));
    EXPECT_TRUE(HV_SendPage(d.pso));
    HV_StartPage(d.pso);
    EXPECT_FALSE(HV_SendPage(d.pso));
    EXPECT_NE(d.pdev->ulOutputFault, 0u);
    EXPECT_FALSE(HV_EndDoc(d.pso, 0));
    EXPECT_EQ(d.pdev->hSpool, nullptr);
    Disable(d);
}

// A record the spooler refuses for a full disk (the page's end, the
// document's replay) fails the page or the document with the disk's
// reason, though the records after it (the stream's close) succeed.
TEST_F(XlFlow, ARefusedRecordFailsWithItsReason) {
    const struct {
        const char* what;
        BYTE refused;
        bool pageFails;
    } cases[] = {
        {"the page's end", SR_FLUSH, true},
        {"the document's replay", SR_EMIT, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> image = Image();
        Device d = Enable(image);
        ASSERT_NE(d.pdev, nullptr);
        refuseType_ = c.refused;
        refuseError_ = ERROR_DISK_FULL;
        ASSERT_TRUE(HV_StartDoc(d.pso, const_cast<LPWSTR>(u"doc"), 7));
        ASSERT_TRUE(HV_StartPage(d.pso));
        SetLastError(ERROR_SUCCESS);
        const BOOL sent = HV_SendPage(d.pso);
        EXPECT_EQ(sent, !c.pageFails);
        if (!sent) EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(HV_EndDoc(d.pso, 0));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
        EXPECT_EQ(d.pdev->hSpool, nullptr);
        refuseType_ = 0;
        Disable(d);
        records_.clear();
    }
}

}  // namespace

namespace {

// Service slot 8: the front's 8 x 8 pattern fill, cut to the clip
// rectangle; a mix PCL XL cannot express fails without output.
TEST_F(XlFlow, PatternFillService) {
    std::vector<BYTE> image = Image();
    Device d = Enable(image);
    ASSERT_NE(d.pdev, nullptr);
    RENDERSERVICESXL s{};
    ASSERT_TRUE(XL_GetInfo(reinterpret_cast<DHPDEV>(d.pdev), &s, nullptr));
    ASSERT_NE(s.pfnFillRect, nullptr);
    ASSERT_TRUE(HV_StartDoc(d.pso, const_cast<LPWSTR>(u"doc"), 7));
    ASSERT_TRUE(HV_StartPage(d.pso));
    const BYTE pattern[8] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};
    const RECTL rc = {100, 200, 900, 700};
    const RECTL clip = {300, 0, 5000, 500};
    const auto dh = reinterpret_cast<DHPDEV>(d.pdev);
    const auto U = [](const void* pv) { return reinterpret_cast<ULONG_PTR>(pv); };
    EXPECT_TRUE(s.pfnFillRect(dh, U(&rc), R2_COPYPEN | R2_COPYPEN << 8, U(pattern), U(&clip)));
    EXPECT_TRUE(s.pfnFillRect(dh, U(&rc), R2_COPYPEN | R2_COPYPEN << 8, U(pattern), 0));
    EXPECT_FALSE(s.pfnFillRect(dh, U(&rc), R2_COPYPEN, 0, 0));
    EXPECT_FALSE(s.pfnFillRect(dh, 0, R2_COPYPEN, U(pattern), 0));
    ASSERT_TRUE(HV_SendPage(d.pso));
    ASSERT_TRUE(HV_EndDoc(d.pso, 0));
    Disable(d);
    const pxltok::Result r = pxltok::Tokenize(DataStream());
    ASSERT_TRUE(r.ok()) << r.Errors();
    const auto patterns = r.All("ReadRastPattern");
    ASSERT_EQ(patterns.size(), 2u);
    ASSERT_EQ(patterns[0]->rows.size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(static_cast<BYTE>(patterns[0]->rows[i][0]), pattern[i]) << i;
    const auto rects = r.All("Rectangle");
    ASSERT_EQ(rects.size(), 2u);
    const double cut[4] = {300, 200, 900, 500};
    const double whole[4] = {100, 200, 900, 700};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rects[0]->Num("BoundingBox", i), cut[i]) << i;
        EXPECT_EQ(rects[1]->Num("BoundingBox", i), whole[i]) << i;
    }
    // Both rectangles copy the pattern.
    double rop = -1;
    int drawn = 0;
    for (const pxltok::Op& op : r.ops) {
        if (op.Name() == "SetROP") rop = op.Num("ROP3");
        if (op.Name() == "Rectangle") {
            EXPECT_EQ(rop, 0xF0);
            ++drawn;
        }
    }
    EXPECT_EQ(drawn, 2);
}

}  // namespace

namespace {

// The renderer's own BeginPage (no front start-page callback) derives the
// orientation from the page: a landscape page is written landscape.
TEST_F(XlFlow, OwnBeginPageDerivesTheOrientation) {
    for (SHORT o : {DMORIENT_PORTRAIT, DMORIENT_LANDSCAPE}) {
        records_.clear();
        std::vector<BYTE> image = Image();
        Rdm(image).dmPublic.dmOrientation = o;
        ASSERT_TRUE(Job(image, 2));
        const pxltok::Result r = pxltok::Tokenize(DataStream());
        ASSERT_TRUE(r.ok()) << r.Errors();
        const auto begins = r.All("BeginPage");
        ASSERT_EQ(begins.size(), 2u);
        for (const pxltok::Op* b : begins) EXPECT_EQ(b->Num("Orientation"), o == DMORIENT_LANDSCAPE ? 1 : 0) << o;
    }
}

}  // namespace

namespace {

// A stored form the job's record names (escape 0x7FFFFFFA, use on every
// page) is sent as the user stream when it is whole; one cut short is not
// sent at all (record 10 opens no file, record 11 copies none) and no page
// runs it: the job prints its pages without the form.
TEST_F(XlFlow, AFormCutShortIsNotSent) {
    std::string form = ") HP-PCL XL;2;0;\n";
    form += std::string("\x61", 1);                                              // PushGS
    form += std::string("\xC0\x01\xF8\x03\xC0\x02\xF8\x02\xC8\xC0\x02\x00\xFF\xF8\x06\x6A", 16);  // gray, a palette of 2
    form += std::string("\xD3\x00\x00\x00\x00\xF8\x4C\x6B", 8);                  // SetCursor
    form += std::string("\xC0\x01\xF8\x64\xC0\x00\xF8\x62", 8);                  // indexed, one bit
    form += std::string("\xC1\x08\x00\xF8\x6C\xC1\x10\x00\xF8\x6B", 10);          // 8 x 16
    form += std::string("\xD1\x08\x00\x10\x00\xF8\x67\xB0", 8);                  // drawn 8 x 16, BeginImage
    form += std::string("\xC1\x00\x00\xF8\x6D\xC1\x10\x00\xF8\x63", 10);         // from row 0, 16 rows
    form += std::string("\xC0\x00\xF8\x65\xB1", 5);                             // uncompressed, ReadImage
    form += std::string("\xFB\x40", 2) + std::string(64, '\x55');                 // 16 rows of 4 bytes
    form += std::string("\xB2\x60", 2);                                            // EndImage, PopGS
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "whole" : "cut short");
        const std::string path = root_.path() + "/form.ztf";
        const std::string bytes = whole ? form : form.substr(0, form.size() * 6 / 10);
        rxtest::WriteFile(path, bytes);
        std::vector<BYTE> image = Image();
        Rdm(image).bOverlayMode = 0xFF;   // the record comes from the escape
        records_.clear();
        Device d = Enable(image);
        ASSERT_NE(d.pdev, nullptr);
        std::vector<BYTE> record(528, 0);
        record[0] = 3;
        const std::u16string wide = rx::FromUtf8(path);
        std::memcpy(record.data() + 4, wide.c_str(), (wide.size() + 1) * 2);
        const DWORD size = static_cast<DWORD>(bytes.size());
        std::memcpy(record.data() + 524, &size, 4);
        // The record comes after the document's start (which clears it).
        ASSERT_TRUE(HV_StartDoc(d.pso, const_cast<LPWSTR>(u"doc"), 7));
        ASSERT_EQ(HV_Escape(d.pso, 0x7FFFFFFA, 528, record.data(), 0, nullptr), 1u);
        ASSERT_TRUE(HV_StartPage(d.pso) && HV_SendPage(d.pso));
        ASSERT_TRUE(HV_EndDoc(d.pso, 0));
        Disable(d);
        const std::vector<BYTE> types = Types();
        EXPECT_EQ(std::count(types.begin(), types.end(), BYTE{SR_FILEOPEN}) == 1, whole);
        EXPECT_EQ(std::count(types.begin(), types.end(), BYTE{SR_FILECOPY}) == 1, whole);
        // (The tap copies no file: the stream of the whole form's job lacks
        // the form's bytes, which record 11 copies.)
        if (!whole) {
            const pxltok::Result r = pxltok::Tokenize(DataStream());
            EXPECT_TRUE(r.ok()) << r.Errors();
            EXPECT_TRUE(r.All("ExecStream").empty());
            EXPECT_TRUE(r.All("BeginStream").empty());
            EXPECT_EQ(r.pages, 1);
        }
    }
}

}  // namespace
