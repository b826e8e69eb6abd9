// The companion front of RUVA5F1 and RUVAXF1, loaded as the spooler loads it:
// traces, the job context's life, one whole record per call.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pcl5e/gsrd.h"
#include "pcl5e/spoolrec.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rxtest.h"

namespace {

using StartDocFn = PVOID (*)(HANDLE, DWORD, PFNSPLSINK);
using WriteFn = BOOL (*)(PVOID, PVOID, DWORD, LPDWORD);
using ContextFn = BOOL (*)(PVOID);
using CloseFn = PVOID (*)(PVOID);

// The sink's context pointer is the Traces object itself, so it has to outlive its registration
// with RxSetDebugSink.
struct Traces {
    std::vector<std::string> lines;
    static void Sink(const char* utf8, void* ctx) { static_cast<Traces*>(ctx)->lines.emplace_back(utf8); }
};

// Stands in for the printer: the tests pass an Output's address as the printer handle, and Write
// casts it back to collect the job's bytes.
struct Output {
    std::string bytes;
    static BOOL Write(HANDLE h, LPVOID pv, DWORD cb, LPDWORD written) {
        static_cast<Output*>(h)->bytes.append(static_cast<const char*>(pv), cb);
        *written = cb;
        return TRUE;
    }
};

// The payload length goes into bytes 2 and 3 as a WORD, so a payload must stay below 65536 bytes.
// A false cbHeader builds a malformed record on purpose.
std::string Record(BYTE type, const std::string& payload, BYTE cbHeader = SR_HEADER_SIZE) {
    std::string r(4, '\0');
    r[0] = static_cast<char>(type);
    r[1] = static_cast<char>(cbHeader);
    WORD cb = static_cast<WORD>(payload.size());
    std::memcpy(&r[2], &cb, 2);
    return r + payload;
}

// The open's fields count as header, not payload: cbData is 0 and cbHeader is the size of the
// whole structure, 20 bytes.
std::string OpenRecord() {
    SPOOLREC_OPEN open{};
    open.hdr = {SR_OPEN, sizeof(SPOOLREC_OPEN), 0};
    open.wMode = DESPOOL_PASSTHROUGH;
    open.cbBuffer = 4096;
    return std::string(reinterpret_cast<const char*>(&open), sizeof open);
}

class CompanionTest : public ::testing::TestWithParam<const char16_t*> {
protected:
    void SetUp() override {
        // Registered before the load, because the library already traces from its entry point.
        RxSetDebugSink(Traces::Sink, &traces);
        lib = LoadLibraryW(GetParam());
        ASSERT_NE(lib, nullptr);
        startDoc = reinterpret_cast<StartDocFn>(GetProcAddress(lib, "_DrvSplStartDoc"));
        write = reinterpret_cast<WriteFn>(GetProcAddress(lib, "_DrvSplWritePrinter"));
        startPage = reinterpret_cast<ContextFn>(GetProcAddress(lib, "_DrvSplStartPage"));
        endPage = reinterpret_cast<ContextFn>(GetProcAddress(lib, "_DrvSplEndPage"));
        endDoc = reinterpret_cast<ContextFn>(GetProcAddress(lib, "_DrvSplEndDoc"));
        abort = reinterpret_cast<ContextFn>(GetProcAddress(lib, "_DrvSplAbort"));
        close = reinterpret_cast<CloseFn>(GetProcAddress(lib, "_DrvSplClose"));
        // A missing export fails the set-up, which keeps the test body from calling through a null
        // pointer.
        ASSERT_TRUE(startDoc && write && startPage && endPage && endDoc && abort && close);
    }
    // The library goes first, since its unloading traces too; the sink is then removed before the
    // traces member is destroyed.
    void TearDown() override {
        if (lib) FreeLibrary(lib);
        RxSetDebugSink(nullptr, nullptr);
    }
    // Gives the count written, or -1 when the call fails. The record is taken by value because the
    // entry wants a writable buffer, and 0xDEAD shows up as 57005 if a successful call leaves the
    // count unset.
    long Run(PVOID context, std::string rec) {
        DWORD written = 0xDEAD;
        if (!write(context, rec.data(), static_cast<DWORD>(rec.size()), &written)) return -1;
        return static_cast<long>(written);
    }

    rxtest::TempRoot root;
    Traces traces;
    HMODULE lib = nullptr;
    StartDocFn startDoc = nullptr;
    WriteFn write = nullptr;
    ContextFn startPage = nullptr, endPage = nullptr, endDoc = nullptr, abort = nullptr;
    CloseFn close = nullptr;
};

TEST_P(CompanionTest, LoadingTracesTheEntry) {
    FreeLibrary(lib);
    // Keeps TearDown from freeing the library a second time.
    lib = nullptr;
    std::vector<std::string> entry;
    for (auto& l : traces.lines)
        if (l == "Entering umpd: DllEntryPoint...\n") entry.push_back(l);
    // One trace comes from the attach and one from the detach, as the entry point traces before it
    // looks at the reason.
    EXPECT_EQ(entry.size(), 2u);
}

TEST_P(CompanionTest, PageCallsAnswerOneAndTrace) {
    traces.lines.clear();
    EXPECT_EQ(startPage(nullptr), TRUE);
    EXPECT_EQ(endPage(nullptr), TRUE);
    ASSERT_EQ(traces.lines.size(), 2u);
    EXPECT_EQ(traces.lines[0], "Entering umpd: _DrvSplStartPage...\n");
    EXPECT_EQ(traces.lines[1], "Entering umpd: _DrvSplEndPage...\n");
}

TEST_P(CompanionTest, CloseReleasesOnlyLiveContexts) {
    EXPECT_EQ(close(nullptr), nullptr);
    // An address that startDoc did not hand out: close gives it back unchanged as its refusal,
    // where a released context gives null.
    DWORD foreign[4] = {1, 2, 3, 4};
    EXPECT_EQ(close(foreign), foreign);
    EXPECT_EQ(foreign[0], 1u);
    Output out;
    PVOID job = startDoc(&out, 7, Output::Write);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(close(job), nullptr);
    EXPECT_EQ(close(job), job);  // a second close is refused, nothing read
    // The record itself is well formed, and the context is checked before the record, so the error
    // is the handle's and not the data's.
    EXPECT_EQ(Run(job, Record(0, "")), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_P(CompanionTest, WriteRoutineReceivesTheJob) {
    Output out;
    PVOID job = startDoc(&out, 7, Output::Write);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(Run(job, OpenRecord()), 20);
    // The count covers header and payload, 4 + 7 = 11. The literal is split because the E would
    // otherwise be read as another hex digit of the escape.
    EXPECT_EQ(Run(job, Record(SR_DATA, "\x1B" "E page")), 11);
    EXPECT_EQ(Run(job, Record(SR_FLUSH, "")), 4);
    EXPECT_EQ(Run(job, Record(0xF0, "unknown")), 11);  // accepted without effect
    EXPECT_EQ(Run(job, Record(SR_CLOSE, "")), 4);
    EXPECT_EQ(endDoc(job), TRUE);
    EXPECT_EQ(close(job), nullptr);
    // Just the SR_DATA payload arrives: no headers, and nothing of the unknown record.
    EXPECT_EQ(out.bytes, "\x1B" "E page");
}

TEST_P(CompanionTest, OneWholeRecordPerCall) {
    Output out;
    PVOID job = startDoc(&out, 7, Output::Write);
    ASSERT_NE(job, nullptr);
    ASSERT_EQ(Run(job, OpenRecord()), 20);
    // 9 + 10 = 19 bytes. The first header claims 5 of payload, which leaves 14 for a header that
    // says 4, so the pair is refused.
    const std::string two = Record(SR_DATA, "first") + Record(SR_DATA, "second");
    // The others fail in turn: 7 bytes where 4 + 5 = 9 are needed, 2 bytes that cannot hold a
    // header, and a header length of 3 where 5 - 1 = 4 remain.
    const std::string cases[] = {two, Record(SR_DATA, "short").substr(0, 7), std::string("\x05\x04", 2),
                                 Record(SR_DATA, "x", 3)};
    for (const std::string& bad : cases) {
        // Cleared so that the code left by the previous case cannot satisfy the check.
        SetLastError(0);
        EXPECT_EQ(Run(job, bad), -1);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    }
    // Nothing ran and the job did not fail: a whole record still goes through.
    EXPECT_EQ(Run(job, Record(SR_DATA, "ok")), 6);
    EXPECT_EQ(Run(job, Record(SR_CLOSE, "")), 4);
    EXPECT_EQ(close(job), nullptr);
    EXPECT_EQ(out.bytes, "ok");
}

// The PCL XL generation (a 16-byte open): record 18 is the overlay check,
// answered through the count written.
TEST_P(CompanionTest, OverlayCheckOfThePclXlGeneration) {
    std::filesystem::create_directories(rx::TempDirectory());
    Output out;
    PVOID job = startDoc(&out, 7, Output::Write);
    ASSERT_NE(job, nullptr);
    SPOOLREC_OPEN_XL open{};
    open.hdr = {SR_OPEN, sizeof(SPOOLREC_OPEN_XL), 0};
    open.wMode = DESPOOL_PASSTHROUGH;
    open.w8 = 1;
    open.w10 = 1;
    open.cbBuffer = 4096;
    ASSERT_EQ(Run(job, std::string(reinterpret_cast<const char*>(&open), sizeof open)), 16);
    SPOOLREC_OVLCHECK check{};
    // The header length is a single byte, so this longer record carries the low byte of its size:
    // 524 & 0xFF = 12.
    check.hdr = {SR_STAMPSETTINGS, SR_OVLCHECK_HEADER, 0};
    std::u16string path = u"C:\\WINDOWS\\Temp\\ovl.dat";
    // The copy writes no terminator; the zeroed structure supplies it.
    path.copy(check.wszPath, path.size());
    std::string rec(reinterpret_cast<const char*>(&check), sizeof check);
    const std::filesystem::path made = std::filesystem::path(rx::TempDirectory()) / "ovl.dat";
    // A file left by an earlier run would turn the first probe into the second case.
    std::filesystem::remove(made);
    // A form that can be made: yes, and the probe leaves no empty file behind.
    EXPECT_EQ(Run(job, rec), 524);
    EXPECT_FALSE(std::filesystem::exists(made));
    // A form that is there already: yes, and it is kept as it is until a
    // capture replaces it whole.
    {
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before the probe runs.
        std::ofstream(made, std::ios::binary) << "the form";
    }
    EXPECT_EQ(Run(job, rec), 524);
    std::ifstream kept(made, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the form");
    std::filesystem::remove(made);
    EXPECT_EQ(Run(job, Record(SR_CLOSE, "")), 4);
    EXPECT_EQ(close(job), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Companions, CompanionTest, ::testing::Values(u"RUVA5F1.DLL", u"RUVAXF1.DLL"));

}  // namespace
