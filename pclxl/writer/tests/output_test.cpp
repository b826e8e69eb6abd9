// Lost output: a failing write callback stops all later output and is
// reported; the raw-write service passes the spool-record writer's answer on.
#include <cstring>

#include "pcl5e/finctrl.h"
#include "pcl5e/spoolrec.h"
#include "writerfixture.h"

using namespace xltest;

namespace {

const std::string kImage = "IMAGEDATA-0123456789-IMAGEDATA-0123456789";

// A one-page job with an image and a downloaded-font name.
BOOL WriteJob(XLPDEV* pdev) {
    XLPAGEREC page{};
    page.wFlags = 27;
    page.sMediaSize = page.sPxlOrientation = page.sMediaSource = -1;
    page.sPaper = 9;
    page.sOrientation = 1;
    page.bValid = 1;
    BOOL ok = xl_BeginSession(pdev);
    ok = xl_BeginPage(pdev, &page) && ok;
    ok = BeginImage(pdev, 8, 41, 1, 41, 1) && ok;
    ok = ReadImage(pdev, 0, 1, 1, kImage.data(), static_cast<ULONG>(kImage.size())) && ok;
    ok = EndImage(pdev) && ok;
    ok = SetFont(pdev, "Font", 3, 10.0f, 277) && ok;
    ok = xl_FormFeed(pdev) && ok;
    ok = xl_EndSession(pdev) && ok;
    return ok;
}

}  // namespace

class Output : public Writer {};

TEST_F(Output, FailedCallbackStopsAllLaterOutput) {
    ASSERT_TRUE(WriteJob(pdev.get()));
    const std::string full = Take();
    const size_t header = full.find('\n') + 1;
    const size_t image = full.find(kImage);
    ASSERT_NE(image, std::string::npos);
    struct Case {
        const char* where;
        long n;
    };
    const Case cases[] = {
        {"first byte", 0},
        {"inside the header line", 10},
        {"inside BeginSession", static_cast<long>(header + 5)},
        {"inside the image data", static_cast<long>(image + 10)},
        {"last byte", static_cast<long>(full.size() - 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        Restart();
        FailAt(c.n);
        EXPECT_FALSE(WriteJob(pdev.get()));
        EXPECT_EQ(Hex(out), Hex(full.substr(0, static_cast<size_t>(c.n))));
        EXPECT_EQ(callsAfterFailure, 0);
        EXPECT_TRUE(bXlOutputFailed(pdev.get()));
        EXPECT_EQ(pdev->ulOutputFault, static_cast<ULONG>(XLF_CALLBACK));
        // Later writes are refused without reaching the callback; the
        // total still counts what was asked for.
        ULONG before = pdev->ulByteTotal;
        EXPECT_FALSE(SetROP(pdev.get(), 0xCC));
        EXPECT_EQ(callsAfterFailure, 0);
        EXPECT_EQ(pdev->ulByteTotal - before, 5u);
    }
}

namespace {

// Records handed to the spool-record interpreter, accepted or refused.
struct RecordTap {
    std::vector<std::string> records;
    BOOL accept = TRUE;
    static BOOL Write(PVOID ctx, PVOID pRecord, DWORD cb, LPDWORD pcbAccepted) {
        auto* t = static_cast<RecordTap*>(ctx);
        t->records.emplace_back(static_cast<const char*>(pRecord), cb);
        *pcbAccepted = t->accept ? cb : 0;
        return t->accept;
    }
};

}  // namespace

TEST_F(Output, RawWritesBecomeDataRecords) {
    FINCTRL_OPEN open{};
    open.wMode = DESPOOL_PASSTHROUGH;
    open.w8 = open.w10 = 1;
    open.cbBuffer = SPOOL_WRITEBUF_SIZE;
    ASSERT_TRUE(Finisher_Control(SR_OPEN, &open));
    RecordTap tap;
    ASSERT_TRUE(FinCtrl_SetRecordWriter(open.hStream, RecordTap::Write, &tap));
    pdev->hSpool = open.hStream;

    pdev->bPageStoreState = 31;
    EXPECT_TRUE(XL__WritePrinter(pdev.get(), "abc", 3));
    pdev->bPageStoreState = 32;
    EXPECT_TRUE(XL__WritePrinter(pdev.get(), "de", 2));
    EXPECT_TRUE(XL__WritePrinter(pdev.get(), "x", 0));   // nothing to write
    ASSERT_EQ(tap.records.size(), 2u);
    EXPECT_EQ(tap.records[0], std::string("\x05\x04\x03\x00" "abc", 7));
    EXPECT_EQ(tap.records[1], std::string("\x0D\x04\x02\x00" "de", 6));
    EXPECT_FALSE(bXlOutputFailed(pdev.get()));

    // Refused by the spool writer: reported, and the writer stops.
    tap.accept = FALSE;
    EXPECT_FALSE(XL__WritePrinter(pdev.get(), "fg", 2));
    EXPECT_EQ(pdev->ulOutputFault, static_cast<ULONG>(XLF_RAWWRITE));
    EXPECT_FALSE(SetROP(pdev.get(), 0xCC));
    EXPECT_EQ(out, "");

    // Not a renderer record.
    XLPDEV other{};
    EXPECT_FALSE(XL__WritePrinter(&other, "abc", 3));
    EXPECT_FALSE(XL__WritePrinter(nullptr, "abc", 3));

    ASSERT_TRUE(FinCtrl_SetRecordWriter(open.hStream, nullptr, nullptr));
    FINCTRL_HANDLE close{open.hStream};
    EXPECT_TRUE(Finisher_Control(SR_CLOSE, &close));
}
