// The spool-record writer, driven with a small context of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/wstr.h"
#include "spoolfixture.h"

using namespace spooltest;

namespace {

// Sees every record on its way to the interpreter.
struct Tap {
    std::vector<std::string> records;
    GSRD* pGsrd = nullptr;
    static BOOL Write(PVOID ctx, PVOID pRecord, DWORD cb, LPDWORD pcbAccepted) {
        Tap* t = static_cast<Tap*>(ctx);
        t->records.emplace_back(static_cast<const char*>(pRecord), cb);
        return HV_DrvSplWritePrinter(t->pGsrd, pRecord, cb, pcbAccepted);
    }
};

class WriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(OpenIntoString(w, DESPOOL_PASSTHROUGH, &sink));
        tap.pGsrd = FinCtrl_GetContext(w.hStream);
        ASSERT_NE(tap.pGsrd, nullptr);
        ASSERT_TRUE(FinCtrl_SetRecordWriter(w.hStream, Tap::Write, &tap));
    }
    void TearDown() override {
        if (w.hStream) w.Close();
    }
    rxtest::TempRoot root;
    std::string sink;
    WriterContext w;
    Tap tap;
};

TEST_F(WriterTest, UnknownTypesWriteNothing) {
    FINCTRL_HANDLE a{w.hStream};
    EXPECT_EQ(Finisher_Control(0, &a), 0);
    EXPECT_EQ(Finisher_Control(20, &a), 0);
    EXPECT_EQ(Finisher_Control(SR_DATA, nullptr), 0);
    EXPECT_TRUE(tap.records.empty());
}

TEST_F(WriterTest, SectionRecordsAndTheirLimits) {
    EXPECT_EQ(w.Section(8), 0);
    EXPECT_EQ(w.Section(0), 0);
    EXPECT_EQ(w.PageSection(SEC_PAGEBODY, 4), 0);
    EXPECT_TRUE(tap.records.empty());
    EXPECT_EQ(w.Section(SEC_JOBTAIL), 1);
    EXPECT_EQ(w.PageSection(SEC_PAGEBODY, SEL_LASTWRITTEN), 1);
    ASSERT_EQ(tap.records.size(), 2u);
    EXPECT_EQ(tap.records[0], std::string("\x02\x06\x00\x00\x07\x00", 6));
    EXPECT_EQ(tap.records[1], std::string("\x03\x08\x00\x00\x03\x00\x03\x00", 8));
}

TEST_F(WriterTest, DataRecordCarriesThePayload) {
    FINCTRL_DATA a{w.hStream, "abc", 3, 0};
    EXPECT_EQ(Finisher_Control(SR_DATA, &a), 1);
    EXPECT_EQ(a.cbAccepted, 7u);
    ASSERT_EQ(tap.records.size(), 1u);
    EXPECT_EQ(tap.records[0], std::string("\x05\x04\x03\x00" "abc", 7));
    // refused: no data, no length
    FINCTRL_DATA none{w.hStream, nullptr, 3, 0};
    EXPECT_EQ(Finisher_Control(SR_DATA, &none), 0);
    FINCTRL_DATA empty{w.hStream, "x", 0, 0};
    EXPECT_EQ(Finisher_Control(SR_DATA, &empty), 0);
    EXPECT_EQ(tap.records.size(), 1u);
}

TEST_F(WriterTest, LongDataGoesOutInSeveralRecords) {
    std::string big(70000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
    FINCTRL_DATA a{w.hStream, big.data(), static_cast<DWORD>(big.size()), 0};
    ASSERT_EQ(Finisher_Control(SR_DATA, &a), 1);
    ASSERT_EQ(tap.records.size(), 3u);
    EXPECT_EQ(tap.records[0].size(), 4u + SR_MAX_PAYLOAD);
    EXPECT_EQ(tap.records[1].size(), 4u + SR_MAX_PAYLOAD);
    EXPECT_EQ(tap.records[2].size(), 4u + 70000 - 2 * SR_MAX_PAYLOAD);
    EXPECT_EQ(a.cbAccepted, 70000u + 12);
    ASSERT_TRUE(w.Close());
    EXPECT_EQ(sink, big);
}

TEST_F(WriterTest, FrontRecordOfJobBlocksIsSplitNotOverrun) {
    // The front end's record and the 4 bytes after it: 38,141 bytes.
    std::string front(38141, 'F');
    front.replace(0, 4, "DLXP");
    for (BYTE type : {BYTE(SR_JOBBLOCK), BYTE(SR_JOBBLOCK_END)}) {
        tap.records.clear();
        FINCTRL_JOBBLOCK a{w.hStream, front.data(), static_cast<DWORD>(front.size())};
        ASSERT_EQ(Finisher_Control(type, &a), 1);
        ASSERT_EQ(tap.records.size(), 2u);
        std::string joined;
        for (auto& r : tap.records) {
            ASSERT_EQ(static_cast<BYTE>(r[0]), type);
            ASSERT_EQ(r[1], 4);
            ASSERT_EQ(static_cast<size_t>(static_cast<BYTE>(r[2]) | static_cast<BYTE>(r[3]) << 8), r.size() - 4);
            joined += r.substr(4);
        }
        EXPECT_EQ(joined, front);
    }
    // accepted and ignored: nothing reaches the output
    EXPECT_TRUE(sink.empty());
}

TEST_F(WriterTest, StampRecords) {
    std::string settings(600, '\0');
    std::u16string name = u"Spool Printer";
    std::memcpy(settings.data(), name.data(), name.size() * 2);
    std::string params(152, '\0');
    params[140] = static_cast<char>(255);   // tone 255: no stamp
    FINCTRL_DATA dm{w.hStream, settings.data(), 600, 0};
    FINCTRL_DATA info{w.hStream, params.data(), 152, 0};
    EXPECT_EQ(Finisher_Control(SR_STAMPSETTINGS, &dm), 1);
    EXPECT_EQ(Finisher_Control(SR_STAMPPARAMS, &info), 1);
    FINCTRL_STAMP st{w.hStream, {1, 4800, 6600, 600, 1}, {0, 0}, {0, 0, 4800, 6600}, {0, 10000}};
    EXPECT_EQ(Finisher_Control(SR_STAMP, &st), 1);
    ASSERT_EQ(tap.records.size(), 3u);
    EXPECT_EQ(tap.records[2].size(), 38u);
    EXPECT_EQ(tap.records[2].substr(0, 4), std::string("\x11\x26\x00\x00", 4));
    EXPECT_EQ(tap.records[2].substr(10, 4), std::string("\x58\x02\x01\x00", 4));   // 600, 1
    // a later, larger settings block takes the place of the first
    std::string bigger(3328, 'x');
    FINCTRL_DATA dm2{w.hStream, bigger.data(), 3328, 0};
    EXPECT_EQ(Finisher_Control(SR_STAMPSETTINGS, &dm2), 1);
    EXPECT_EQ(FinCtrl_GetContext(w.hStream)->cbStampSettings, 3328u);
    // a parameter block beyond its 152 bytes is refused by the interpreter
    std::string tooMany(153, '\0');
    FINCTRL_DATA info2{w.hStream, tooMany.data(), 153, 0};
    EXPECT_EQ(Finisher_Control(SR_STAMPPARAMS, &info2), 0);
    EXPECT_TRUE(sink.empty());
}

// A form of 1000 bytes: a macro whose drawing is a raster block.
std::string ThousandByteForm() {
    const std::string open = "\x1b&f16Y\x1b&f0X\x1b*r1A\x1b*b963W", close = "\x1b*rB\x1b&f1X\x1b&f9X";
    return open + std::string(1000 - open.size() - close.size(), 'o') + close;
}

TEST_F(WriterTest, FileOpenGivesTheSizeBack) {
    std::string path = rx::StatePath("files/overlay.bin");
    rxtest::WriteFile(path, ThousandByteForm());
    std::u16string wpath = rx::FromUtf8(path);
    FINCTRL_FILEOPEN a{w.hStream, 1, wpath.c_str(), 0};
    ASSERT_EQ(Finisher_Control(SR_FILEOPEN, &a), 1);
    EXPECT_EQ(a.cbFile, 1000u);
    EXPECT_EQ(tap.records.back().size(), 529u);
    FINCTRL_HANDLE copy{w.hStream};
    ASSERT_EQ(Finisher_Control(SR_FILECOPY, &copy), 1);
    ASSERT_TRUE(w.Close());
    EXPECT_EQ(sink, ThousandByteForm());
}

// A file that is no form of the driver's making (a job break with PJL in
// the macro) is not copied into the job.
TEST_F(WriterTest, AFileThatIsNoFormIsNotCopied) {
    std::string path = rx::StatePath("files/overlay.bin");
    std::string form = ThousandByteForm();
    form.insert(11, "\x1b%-12345X@PJL SET QTY = 99\r\n");
    rxtest::WriteFile(path, form);
    std::u16string wpath = rx::FromUtf8(path);
    FINCTRL_FILEOPEN a{w.hStream, 1, wpath.c_str(), 0};
    ASSERT_EQ(Finisher_Control(SR_FILEOPEN, &a), 1);
    FINCTRL_HANDLE copy{w.hStream};
    EXPECT_EQ(Finisher_Control(SR_FILECOPY, &copy), 0);
    w.Close();
    EXPECT_EQ(sink.find("@PJL SET QTY"), std::string::npos);
}

TEST_F(WriterTest, FileOpenOfAMissingFileFails) {
    std::u16string wpath = rx::FromUtf8(rx::StatePath("files/none.bin"));
    FINCTRL_FILEOPEN a{w.hStream, 1, wpath.c_str(), 77};
    EXPECT_EQ(Finisher_Control(SR_FILEOPEN, &a), 0);
    EXPECT_EQ(a.cbFile, 77u);
    std::u16string tooLong(300, u'a');
    FINCTRL_FILEOPEN b{w.hStream, 1, tooLong.c_str(), 0};
    EXPECT_EQ(Finisher_Control(SR_FILEOPEN, &b), 0);
}

TEST_F(WriterTest, CloseFreesTheHandle) {
    PVOID stale = w.hStream;
    ASSERT_TRUE(w.Close());
    FINCTRL_DATA a{stale, "abc", 3, 0};
    EXPECT_EQ(Finisher_Control(SR_DATA, &a), 0);
    FINCTRL_HANDLE c{stale};
    EXPECT_EQ(Finisher_Control(SR_CLOSE, &c), 0);
}

// Without a page store the interpreter refuses the records; the writer
// reports it and SR_CLOSE still frees the handle.
TEST(WriterOpen, RefusedOpenLeavesNoHandle) {
    rxtest::TempRoot root;
    WriterContext w;
    EXPECT_EQ(w.Open(DESPOOL_NORMAL, 0), 0);          // no write buffer
    EXPECT_EQ(w.hStream, nullptr);
    EXPECT_EQ(w.Open(0x0007, 4096), 0);               // no such despool mode
    EXPECT_EQ(w.hStream, nullptr);
}

// The writer into a spooler job on a printer with a file port, the way the
// renderer writes a job in pass-through mode.
TEST(WriterJob, PassThroughJobReachesThePort) {
    rxtest::TempRoot root;
    SpoolJob job;
    WriterContext w{nullptr, job.Printer(), job.JobId()};
    ASSERT_TRUE(w.Open(DESPOOL_PASSTHROUGH));
    ASSERT_TRUE(RecordNumberedJob(w, 3));
    ASSERT_TRUE(w.Emit(1));
    ASSERT_TRUE(w.Close());
    ASSERT_TRUE(job.End());
    EXPECT_EQ(job.Delivered(), Expect("1 2 3"));
}

TEST(WriterJob, CancelledSpoolerJobFailsTheWrites) {
    rxtest::TempRoot root;
    SpoolJob job;
    WriterContext w{nullptr, job.Printer(), job.JobId()};
    ASSERT_TRUE(w.Open(DESPOOL_PASSTHROUGH, 16));
    ASSERT_TRUE(w.Data("0123456789"));
    ASSERT_TRUE(SetJobW(job.Printer(), job.JobId(), 0, nullptr, JOB_CONTROL_CANCEL));
    // the buffered bytes cannot go out: the record fails, and so does every later one
    EXPECT_FALSE(w.Data("abcdefghijk"));
    EXPECT_FALSE(w.Section(SEC_PAGEHEAD));
    EXPECT_FALSE(w.Close());
    job.End();
    EXPECT_FALSE(job.PortExists());
}

}  // namespace
