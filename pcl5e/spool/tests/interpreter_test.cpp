// The spool-record interpreter on records given as bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "gsrdint.h"
#include "rx/faults.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/winbase.h"
#include "rx/wstr.h"
#include "settings/formcheck.h"
#include "spoolfixture.h"

using namespace spooltest;
namespace fs = std::filesystem;

namespace {

// Counts the sink's writes and keeps their bytes.
struct Writes {
    std::vector<std::string> calls;
    // While set, each write is refused with a count of 0 and its bytes are not kept; clearing it
    // makes the sink work again within the same test.
    bool fail = false;
    // The handle is no real one: it is the address of the Writes object, given to
    // HV_DrvSplStartDoc in SetUp and handed back here with each write.
    static BOOL Sink(HANDLE h, LPVOID pv, DWORD cb, LPDWORD pcb) {
        auto* w = static_cast<Writes*>(h);
        if (w->fail) {
            *pcb = 0;
            return FALSE;
        }
        // One entry per call, so a test can check how the output was split into writes as well as
        // its bytes.
        w->calls.emplace_back(static_cast<const char*>(pv), cb);
        *pcb = cb;
        return TRUE;
    }
    std::string All() const {
        std::string s;
        for (auto& c : calls) s += c;
        return s;
    }
};

// Counts regular files only. The error_code form of the iterator yields an empty range when the
// folder does not exist, so a job that never made a temporary file counts as 0 instead of
// throwing.
size_t TempFiles() {
    size_t n = 0;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(rx::TempDirectory(), ec)) n += e.is_regular_file() ? 1 : 0;
    return n;
}

// Each test gets its own root folder, sink and started job. TearDown runs before the members are
// destroyed, so the job ends while the sink it writes to and the folder with its files still
// exist.
class InterpreterTest : public ::testing::Test {
protected:
    void SetUp() override { g = HV_DrvSplStartDoc(&out, 0, Writes::Sink); }
    void TearDown() override { HV_DrvSplEndDoc(g); }
    // Runs one record; the accepted count, or -1 when the record failed.
    long Run(std::string rec) {
        // A marker no record here is long enough to produce, so that a failing call which touches
        // the count is noticed.
        DWORD accepted = 0xDEAD;
        if (!HV_DrvSplWritePrinter(g, rec.data(), static_cast<DWORD>(rec.size()), &accepted)) {
            EXPECT_EQ(accepted, 0xDEADu) << "a failed record leaves the count alone";
            return -1;
        }
        // The count covers the whole record with its 4-byte header: a data record with "front"
        // gives 4 + 5 = 9.
        return static_cast<long>(accepted);
    }
    rxtest::TempRoot root;
    Writes out;
    GSRD* g = nullptr;
};

// The records are raw bytes: type, header length, then a 16-bit payload length, low byte first.
// The strings need an explicit size because they hold zero bytes. In the second one the header
// length 9 already covers the five z's, so the payload length is 0.
TEST_F(InterpreterTest, UnknownTypesAreAcceptedAndIgnored) {
    EXPECT_EQ(Run(std::string("\x00\x04\x00\x00", 4)), 4);
    EXPECT_EQ(Run(std::string("\x14\x09\x00\x00zzzzz", 9)), 9);
    EXPECT_EQ(Run(std::string("\xFF\x04\x00\x00", 4)), 4);
    EXPECT_TRUE(out.calls.empty());
    EXPECT_EQ(HV_DrvSplGetFailure(g), 0);
}

// A record sent before any open is refused on its own, with ERROR_INVALID_FUNCTION. It does not
// fail the job, which is why the records after the loop still succeed and the failure code is
// still 0 at the end.
TEST_F(InterpreterTest, RecordsThatNeedAStoreFailWithoutOne) {
    for (std::string rec : {Rec(SR_SECTION, U16(2)), Rec(SR_FLUSH, ""), DataRec(SR_DATA, "x"),
                            Rec(SR_EMIT, U16(1) + U16(0)), Rec(SR_CLOSE, ""), Rec(SR_SUBBEGIN, U32(5))}) {
        EXPECT_EQ(Run(rec), -1);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    }
    // the job blocks and the stamp settings need none
    EXPECT_EQ(Run(DataRec(SR_JOBBLOCK, "front")), 9);
    EXPECT_EQ(Run(DataRec(SR_STAMPPARAMS, std::string(152, 'p'))), 156);
    EXPECT_EQ(HV_DrvSplGetFailure(g), 0);
}

TEST_F(InterpreterTest, PassThroughBuffersUpToTheWriteBuffer) {
    ASSERT_EQ(Run(OpenRec(DESPOOL_PASSTHROUGH, 4096)), 20);
    // 5000 bytes into a 4096-byte buffer: one full buffer reaches the sink while the record runs,
    // and the other 904 wait for the flush.
    std::string data(5000, 'd');
    ASSERT_EQ(Run(DataRec(SR_DATA, data)), 5004);
    ASSERT_EQ(out.calls.size(), 1u);
    EXPECT_EQ(out.calls[0].size(), 4096u);
    ASSERT_EQ(Run(Rec(SR_FLUSH, "")), 4);
    ASSERT_EQ(out.calls.size(), 2u);
    EXPECT_EQ(out.calls[1].size(), 904u);
    // In pass-through mode the data has gone out already, so the emit must succeed without sending
    // anything twice; the comparison at the end shows that.
    EXPECT_EQ(Run(Rec(SR_EMIT, U16(1) + U16(1))), 8);
    EXPECT_EQ(Run(Rec(SR_CLOSE, "")), 4);
    EXPECT_EQ(out.All(), data);
}

TEST_F(InterpreterTest, SinkFailureFailsTheJob) {
    // The 8-byte buffer cannot hold the ten bytes below, so the sink is called, and fails, within
    // that very record.
    ASSERT_EQ(Run(OpenRec(DESPOOL_PASSTHROUGH, 8)), 20);
    out.fail = true;
    EXPECT_EQ(Run(DataRec(SR_DATA, "0123456789")), -1);
    EXPECT_EQ(HV_DrvSplGetFailure(g), FIN_ERR_WRITE);
    // The sink works again, yet the next record is still refused: a failed job stays failed, and
    // it answers with the last error of its first failure.
    out.fail = false;
    EXPECT_EQ(Run(DataRec(SR_DATA, "x")), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
}

// A write of the page store's temporary file that fails: the job fails and
// the store (with its file) is gone, instead of the job going on without it.
TEST_F(InterpreterTest, FailedTemporaryFileWriteFailsTheJob) {
    // With a 16-byte buffer the 40 bytes below cannot stay in memory and have to go to the
    // temporary file.
    ASSERT_EQ(Run(OpenRec(DESPOOL_NORMAL, 16)), 20);
    ASSERT_EQ(TempFiles(), 1u);
    // The store's file can no longer be written.
    PAGESTORE* ps = g->pStore;
    CloseHandle(ps->hTemp);
    // The read-only handle takes the place of the store's own, so the store's writes fail while it
    // can still close the handle and delete the file. The pointer ps must not be used after the
    // failing record, because the store is freed there.
    ps->hTemp = CreateFileW(ps->wszTemp, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(ps->hTemp, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Run(DataRec(SR_DATA, std::string(40, 'x'))), -1);
    EXPECT_EQ(HV_DrvSplGetFailure(g), FIN_ERR_WRITE);
    EXPECT_EQ(g->pStore, nullptr);
    EXPECT_EQ(TempFiles(), 0u);
    EXPECT_EQ(Run(Rec(SR_EMIT, U16(1) + U16(1))), -1);
    EXPECT_TRUE(out.calls.empty());
}

// Records that do not match their format: refused with ERROR_INVALID_DATA,
// nothing read or written past them; the job fails and keeps no store.
TEST_F(InterpreterTest, MalformedRecordsAreRefused) {
    // The path field holds 260 wide characters. Filling all 520 bytes leaves no terminator inside
    // it, so a reader looking for one would run on into the bytes behind.
    std::string path260(520, 'a');   // 260 wide characters, no terminator
    // Each record breaks one rule of the format. For example, 05 04 10 00 announces 16 payload
    // bytes and brings 4, while 05 04 02 00 announces 2 and brings 4; the length must match
    // exactly both ways.
    struct Case {
        const char* what;
        std::string rec;
    } cases[] = {
        {"shorter than a header", std::string("\x05\x04\x01", 3)},
        {"section with a payload", Rec(SR_SECTION, U16(2) + "x")},
        {"section cut short", std::string("\x02\x06\x00\x00\x02", 5)},
        {"section with a wrong header length", std::string("\x02\x05\x00\x00\x02\x00", 6)},
        {"section kind 0", Rec(SR_SECTION, U16(0))},
        {"section kind 8", Rec(SR_SECTION, U16(8))},
        {"page section kind 9", Rec(SR_PAGESECTION, U16(9) + U16(1))},
        {"fixed record with a payload length", std::string("\x04\x04\x02\x00", 4)},
        {"data longer than said", std::string("\x05\x04\x02\x00" "abcd", 8)},
        {"data shorter than said", std::string("\x05\x04\x10\x00" "abcd", 8)},
        {"data of no bytes", std::string("\x05\x04\x00\x00", 4)},
        {"data with a header length of 6", std::string("\x05\x06\x02\x00" "ab", 6)},
        {"stamp parameters of 153 bytes", DataRec(SR_STAMPPARAMS, std::string(153, 'p'))},
        {"stamp settings longer than said", std::string("\x12\x04\x08\x00" "abcdefghij", 14)},
        {"job block shorter than said", std::string("\x08\x04\xFF\xFF" "abc", 7)},
        {"file path without its end", std::string("\x0A\x11\x00\x00\x01", 5) + path260 + U32(0)},
        {"file open cut short", std::string("\x0A\x11\x00\x00\x01", 5) + std::string(100, 'a')},
        {"emit of 6 bytes", Rec(SR_EMIT, U16(1))},
        {"key record of 12 bytes", Rec(SR_SUBBEGIN, U32(1) + U32(2))},
        {"stamp of 37 bytes", Rec(SR_STAMP, std::string(33, 's'))},
        {"open with despool mode 0", OpenRec(0, 4096)},
        {"open with despool mode 7", OpenRec(7, 4096)},
        {"open with a 16 MB write buffer", OpenRec(DESPOOL_NORMAL, 16u << 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A malformed record fails its job for good, so each case needs a new one; otherwise the
        // later cases would be refused for the earlier failure and prove nothing.
        HV_DrvSplEndDoc(g);
        g = HV_DrvSplStartDoc(&out, 0, Writes::Sink);
        ASSERT_EQ(Run(OpenRec(DESPOOL_NORMAL, 4096)), 20);
        // Gives the store some content, so the case also shows that data taken before the bad
        // record is dropped and not printed.
        ASSERT_EQ(Run(DataRec(SR_DATA, "kept?")), 9);
        // Exactly the record's bytes, so that reading past them shows.
        std::vector<char> exact(c.rec.begin(), c.rec.end());
        DWORD accepted = 0xDEAD;
        EXPECT_FALSE(HV_DrvSplWritePrinter(g, exact.data(), static_cast<DWORD>(exact.size()), &accepted));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
        EXPECT_EQ(accepted, 0xDEADu);
        EXPECT_EQ(HV_DrvSplGetFailure(g), FIN_ERR_MALFORMED);
        // This record is well formed; it is refused because the job has failed and its store is
        // gone.
        EXPECT_EQ(Run(DataRec(SR_DATA, "more")), -1);
        EXPECT_EQ(TempFiles(), 0u);
    }
    EXPECT_TRUE(out.calls.empty());
}

TEST_F(InterpreterTest, SecondOpenReplacesTheStore) {
    ASSERT_EQ(Run(OpenRec(DESPOOL_NORMAL, 4096)), 20);
    ASSERT_EQ(Run(DataRec(SR_DATA, "lost")), 8);
    ASSERT_EQ(Run(OpenRec(DESPOOL_PASSTHROUGH, 4096)), 20);
    // The pass-through store has no temporary file of its own, so 0 means that the first store's
    // file was deleted along with its data.
    EXPECT_EQ(TempFiles(), 0u);
    ASSERT_EQ(Run(DataRec(SR_DATA, "kept")), 8);
    ASSERT_EQ(Run(Rec(SR_CLOSE, "")), 4);
    EXPECT_EQ(out.All(), "kept");
}

TEST_F(InterpreterTest, CaptureFileTakesTheOutput) {
    ASSERT_EQ(Run(OpenRec(DESPOOL_PASSTHROUGH, 4096)), 20);
    // Seven bytes do not fill the 4096-byte buffer, so they may still be waiting when the capture
    // starts. They must reach the printer all the same, and not the capture file.
    ASSERT_EQ(Run(DataRec(SR_DATA, "before;")), 11);
    std::string path = rx::StatePath("overlays/ovl16.prn");
    std::u16string wpath = rx::FromUtf8(path);
    // The first field selects the use of the file: 2 captures the output into it, 1 (in the
    // empty-file test below) opens it for inclusion.
    std::string fields = std::string(1, '\x02');
    // The path field has a fixed size; the zero bytes left after the copied path are its
    // terminator.
    std::string p16(520, '\0');
    std::memcpy(p16.data(), wpath.data(), wpath.size() * 2);
    std::string rec = Rec(SR_FILEOPEN, fields + p16 + U32(0));
    // The record is 4 + 1 + 520 + 4 = 529 bytes, more than the one-byte header length can hold, so
    // that byte carries the low eight bits: 529 - 512 = 17.
    rec[1] = 17;   // 529 & 0xFF
    ASSERT_EQ(Run(rec), 529);
    ASSERT_EQ(Run(DataRec(SR_DATA, "macro;")), 10);
    ASSERT_EQ(Run(Rec(SR_CLOSE, "")), 4);
    EXPECT_EQ(out.All(), "before;");
    EXPECT_EQ(rxtest::ReadFile(path), "macro;");
}

// A capture over a form file that is there: when its writes fail (the disk
// full) the job fails and the form file stays as it was; when it goes well
// the new form replaces the old one whole. Nothing is left beside it.
TEST_F(InterpreterTest, ACaptureReplacesTheFormOnlyWhole) {
    const std::string path = rx::StatePath("overlays/kept.prn");
    const std::u16string wpath = rx::FromUtf8(path);
    std::string p16(520, '\0');
    std::memcpy(p16.data(), wpath.data(), wpath.size() * 2);
    std::string capture = Rec(SR_FILEOPEN, std::string(1, '\x02') + p16 + U32(0));
    capture[1] = 17;
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "the disk full" : "the disk with room");
        rxtest::WriteFile(path, "the old form;");
        // The fault switch is set before the open, and the reload makes it take effect. Both are
        // undone before the file is read back, so that the second round and later tests run
        // without the fault.
        if (full) setenv("RX_FAULT_DISK_FULL_AT", "1", 1);
        rx::FaultSwitchReload();
        ASSERT_EQ(Run(OpenRec(DESPOOL_PASSTHROUGH, 4096)), 20);
        ASSERT_EQ(Run(capture), 529);
        // The results of this record and of the close are not checked, because the buffer may
        // delay the failing write from one to the other; what counts is the file afterwards.
        Run(DataRec(SR_DATA, "the new form;"));
        Run(Rec(SR_CLOSE, ""));
        unsetenv("RX_FAULT_DISK_FULL_AT");
        rx::FaultSwitchReload();
        EXPECT_EQ(rxtest::ReadFile(path), full ? "the old form;" : "the new form;");
        // No working copy beside it.
        for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
            EXPECT_EQ(e.path().filename(), "kept.prn");
        // The round with the full disk leaves a failed job, so the next round starts a new one.
        HV_DrvSplEndDoc(g);
        g = HV_DrvSplStartDoc(&out, 0, Writes::Sink);
    }
}

// A form captured whole ends with its maker's digest, in a comment of its
// language; the form reads as whole, and as changed once a byte of it is
// written over. A capture of bytes of no printer language gets none.
TEST_F(InterpreterTest, ACapturedFormEndsWithItsDigest) {
    struct Case {
        const char* what;
        std::string form;
        size_t trailer;   // bytes of the digest's comment
    };
    const std::string xl = std::string(") HP-PCL XL;2;0;Comment form\n") + std::string("\x61\x60", 2);
    const std::string pcl5 = "\x1b&f16Y\x1b&f0X\x1b*p0x0Y\x1b&f1X\x1b&f9X";
    const Case cases[] = {
        {"a PCL XL form", xl, rxform::FormDigestTrailerSize(rxform::FormLanguage::PclXl)},
        {"a PCL 5e form", pcl5, rxform::FormDigestTrailerSize(rxform::FormLanguage::Pcl5)},
        {"no form", "plain bytes;", 0},
    };
    const std::string path = rx::StatePath("overlays/sealed.ztf");
    std::string p16(520, '\0');
    const std::u16string wpath = rx::FromUtf8(path);
    std::memcpy(p16.data(), wpath.data(), wpath.size() * 2);
    std::string capture = Rec(SR_FILEOPEN, std::string(1, '\x02') + p16 + U32(0));
    capture[1] = 17;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Run(OpenRec(DESPOOL_PASSTHROUGH, 4096)), 20);
        ASSERT_EQ(Run(capture), 529);
        Run(DataRec(SR_DATA, c.form));
        ASSERT_EQ(Run(Rec(SR_CLOSE, "")), 4);
        HV_DrvSplEndDoc(g);
        g = HV_DrvSplStartDoc(&out, 0, Writes::Sink);
        const std::string file = rxtest::ReadFile(path);
        // The file is exactly the form plus the digest's comment. With the next check this shows
        // that the form's bytes stay unchanged and in front; for the plain bytes the added size is
        // 0.
        ASSERT_EQ(file.size(), c.form.size() + c.trailer);
        EXPECT_EQ(file.substr(0, c.form.size()), c.form);
        if (c.trailer == 0) continue;
        auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
        EXPECT_NE(file.find("FormDigest="), std::string::npos);
        EXPECT_EQ(rxform::CheckForm(bytes, file.size()), rxform::FormFault::None);
        std::string changed = file;
        // The exclusive or with 0x20 always alters the byte and keeps the file's length, so the
        // change cannot be noticed by size.
        changed[changed.size() / 3] ^= 0x20;
        EXPECT_EQ(rxform::CheckForm(reinterpret_cast<const uint8_t*>(changed.data()), changed.size()),
                  rxform::FormFault::Changed);
    }
}

// The working copy of a capture is named for its process; copies that
// ended processes left in the folder (and those of earlier builds, named
// "<form>.~new") go when the next capture there starts, a live process's
// copy stays.
TEST_F(InterpreterTest, ACaptureRemovesTheCopiesOfKilledJobs) {
    const std::string folder = rx::StatePath("overlays");
    // The live copy carries this process's own prefix, so its owner is running. The file
    // notes.~new has the ending but no .ztf before it, so it does not count as a form's left-over
    // copy and must stay.
    const std::string killed = folder + "/.rxtmp-1.2-7-old.ztf.~new", earlier = folder + "/old.ztf.~new",
                      live = folder + "/" + rx::OwnedTempPrefix() + "99-busy.ztf.~new",
                      other = folder + "/notes.~new";
    for (const std::string& f : {killed, earlier, live, other}) rxtest::WriteFile(f, "left");
    const std::string path = folder + "/new.ztf";
    std::string p16(520, '\0');
    const std::u16string wpath = rx::FromUtf8(path);
    std::memcpy(p16.data(), wpath.data(), wpath.size() * 2);
    std::string capture = Rec(SR_FILEOPEN, std::string(1, '\x02') + p16 + U32(0));
    capture[1] = 17;
    ASSERT_EQ(Run(OpenRec(DESPOOL_PASSTHROUGH, 4096)), 20);
    ASSERT_EQ(Run(capture), 529);
    // Checked before any data is sent: the cleaning belongs to the start of the capture, not to
    // its close.
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_FALSE(fs::exists(earlier));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(other));
    // This job's own copy, named for this process, while it writes.
    int own = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        // The busy copy has the same prefix, so the form's name is compared too; only the working
        // copy of new.ztf counts.
        if (name.rfind(rx::OwnedTempPrefix(), 0) == 0 && name.find("-new.ztf.~new") != std::string::npos) ++own;
    }
    EXPECT_EQ(own, 1);
    Run(DataRec(SR_DATA, "form;"));
    ASSERT_EQ(Run(Rec(SR_CLOSE, "")), 4);
    EXPECT_EQ(rxtest::ReadFile(path), "form;");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // A directory is listed in no fixed order, so both lists are sorted before they are compared.
    std::sort(names.begin(), names.end());
    const std::vector<std::string> left = {"new.ztf", "notes.~new", fs::path(live).filename().string()};
    std::vector<std::string> want = left;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names, want);
}

TEST_F(InterpreterTest, IncludeOfAnEmptyFileFails) {
    std::string path = rx::StatePath("overlays/empty.prn");
    rxtest::WriteFile(path, "");
    ASSERT_EQ(Run(OpenRec(DESPOOL_PASSTHROUGH, 4096)), 20);
    std::u16string wpath = rx::FromUtf8(path);
    std::string p16(520, '\0');
    std::memcpy(p16.data(), wpath.data(), wpath.size() * 2);
    std::string rec = Rec(SR_FILEOPEN, std::string(1, '\x01') + p16 + U32(0));
    rec[1] = 17;
    // Opening the empty file succeeds; it is the copy record after it that fails.
    ASSERT_EQ(Run(rec), 529);
    EXPECT_EQ(Run(Rec(SR_FILECOPY, "")), -1);
}

TEST_F(InterpreterTest, NestedStores) {
    ASSERT_EQ(Run(OpenRec(DESPOOL_PASSTHROUGH, 4096)), 20);
    // Refused keys, here 0 and below one in use, fail only their record: the job goes on and ends
    // without a failure code.
    EXPECT_EQ(Run(Rec(SR_SUBBEGIN, U32(0))), -1);   // key 0
    ASSERT_EQ(Run(Rec(SR_SUBBEGIN, U32(7))), 8);
    EXPECT_EQ(Run(Rec(SR_SUBBEGIN, U32(7))), -1);   // key in use
    ASSERT_EQ(Run(DataRec(SR_SUBDATA, "form;")), 9);
    ASSERT_EQ(Run(Rec(SR_SUBBEGIN, U32(8))), 8);    // a child of 7
    ASSERT_EQ(Run(DataRec(SR_SUBDATA, "inner;")), 10);
    ASSERT_EQ(Run(Rec(SR_SUBEND, U32(8))), 8);      // back to 7
    // Ending a store removes the stores below it, so key 8 can no longer be played and one
    // temporary file is left, that of key 7. The pass-through page store has none.
    ASSERT_EQ(Run(Rec(SR_SUBEND, U32(7))), 8);      // 8 went with it; back to the page store
    EXPECT_EQ(Run(Rec(SR_SUBPLAY, U32(8))), -1);
    EXPECT_EQ(TempFiles(), 1u);
    ASSERT_EQ(Run(DataRec(SR_SUBDATA, "page;")), 9); // no nested store current: the page store
    // Playing leaves the nested store in place, so it can be played again until it is deleted.
    ASSERT_EQ(Run(Rec(SR_SUBPLAY, U32(7))), 8);
    ASSERT_EQ(Run(Rec(SR_SUBPLAY, U32(7))), 8);
    ASSERT_EQ(Run(Rec(SR_SUBDELETE, U32(7))), 8);
    EXPECT_EQ(Run(Rec(SR_SUBDELETE, U32(7))), -1);
    EXPECT_EQ(TempFiles(), 0u);
    ASSERT_EQ(Run(Rec(SR_CLOSE, "")), 4);
    // The data of key 8 is missing because that store was removed before anything played it.
    EXPECT_EQ(out.All(), "page;form;form;");
    EXPECT_EQ(HV_DrvSplGetFailure(g), 0);
}

TEST_F(InterpreterTest, CloseDeletesTheTemporaryFiles) {
    ASSERT_EQ(Run(OpenRec(DESPOOL_BOOKLET, 4096)), 20);
    ASSERT_EQ(Run(Rec(SR_SUBBEGIN, U32(3))), 8);
    ASSERT_EQ(Run(DataRec(SR_SUBDATA, "x")), 5);
    // One file for the booklet's page store and one for nested store 3. That store is never ended,
    // so the close has to remove an open one too.
    EXPECT_EQ(TempFiles(), 2u);
    ASSERT_EQ(Run(Rec(SR_CLOSE, "")), 4);
    EXPECT_EQ(TempFiles(), 0u);
    EXPECT_EQ(g->pStore, nullptr);
}

TEST(PromptText, BackslashesAndLength) {
    WCHAR out[500];
    vUnescapePromptText(u"Turn the sheets\\nand press OK", out);
    EXPECT_EQ(std::u16string(out), u"Turn the sheets\nand press OK");
    vUnescapePromptText(u"a\\tb\\\\c\\", out);
    EXPECT_EQ(std::u16string(out), u"atb\\c");
    std::u16string longText(600, u'x');
    // 499 characters are the most that fit with the terminator, and none may be lost.
    vUnescapePromptText(longText.substr(0, 499).c_str(), out);
    EXPECT_EQ(std::u16string(out).size(), 499u);
    // The limit counts characters written, not read: 498 y's and the two-character escape are 500
    // in but 499 out, so the line feed still fits.
    std::u16string tail(498, u'y');
    tail += u"\\n";
    vUnescapePromptText(tail.c_str(), out);
    EXPECT_EQ(std::u16string(out), std::u16string(498, u'y') + u"\n");
}

}  // namespace
