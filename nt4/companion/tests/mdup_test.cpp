// Manual duplex through the companion front, as an NT 4.0 kernel renderer
// drives it: the records of a numbered job reach _DrvSplWritePrinter, the
// question between the two passes goes to the responder, OK delivers both
// sides and Cancel leaves the port without a job.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pcl5e/spoolrec.h"
#include "rx/uiresponder.h"
#include "rx/winbase.h"
#include "rx/winspool.h"
#include "rx/winuser.h"
#include "spoolfixture.h"

namespace {

using StartDocFn = PVOID (*)(HANDLE, DWORD, PFNSPLSINK);
using WriteFn = BOOL (*)(PVOID, PVOID, DWORD, LPDWORD);
using CloseFn = PVOID (*)(PVOID);

template <class T>
std::string Bytes(const T& rec) {
    return std::string(reinterpret_cast<const char*>(&rec), sizeof rec);
}

std::string Section(WORD kind) {
    SPOOLREC_SECTION s{};
    s.hdr = {SR_SECTION, sizeof(SPOOLREC_SECTION), 0};
    s.wKind = kind;
    return Bytes(s);
}

std::string Data(const std::string& payload, BYTE type = SR_DATA) {
    std::string r(4, '\0');
    r[0] = static_cast<char>(type);
    r[1] = static_cast<char>(SR_HEADER_SIZE);
    WORD cb = static_cast<WORD>(payload.size());
    std::memcpy(&r[2], &cb, 2);
    return r + payload;
}

// The records of a numbered job of n pages in manual duplex, in the order
// the renderer writes them, up to and with SR_EMIT.
std::vector<std::string> ManualDuplexRecords(DWORD nPages) {
    SPOOLREC_OPEN open{};
    open.hdr = {SR_OPEN, sizeof(SPOOLREC_OPEN), 0};
    open.wMode = DESPOOL_NORMAL | SROPT_MANUALDUPLEX << 8;
    open.cbBuffer = 4096;
    std::vector<std::string> r = {Bytes(open), Section(SEC_JOBHEAD), Data("JH;"), Section(SEC_DOCHEAD), Data("DH;")};
    for (DWORD n = 1; n <= nPages; ++n) {
        const std::string s = std::to_string(n);
        for (const std::string& rec : {Section(SEC_PAGEHEAD), Data("H" + s + ";"), Section(SEC_PAGEBODY),
                                       Data("B" + s + ";"), Section(SEC_PAGETAIL), Data("T" + s + ";"),
                                       Data("", SR_FLUSH), Data("t" + s + ";")})
            r.push_back(rec);
    }
    for (const std::string& rec : {Section(SEC_DOCTAIL), Data("DT;"), Section(SEC_JOBTAIL), Data("JT;")}) r.push_back(rec);
    SPOOLREC_EMIT emit{};
    emit.hdr = {SR_EMIT, sizeof(SPOOLREC_EMIT), 0};
    emit.wCount = 1;
    r.push_back(Bytes(emit));
    return r;
}

struct Asked {
    std::u16string title;
    UINT style = 0;
    DWORD jobStatus = 0;
};

class CompanionManualDuplex : public ::testing::TestWithParam<const char16_t*> {
protected:
    // Runs the job through the companion; the prompt is answered with
    // `answer`. Returns whether every record was taken.
    bool Run(spooltest::SpoolJob& job, DWORD nPages, int answer, std::vector<Asked>& asked) {
        HMODULE lib = LoadLibraryW(GetParam());
        EXPECT_NE(lib, nullptr);
        if (!lib) return false;
        auto startDoc = reinterpret_cast<StartDocFn>(GetProcAddress(lib, "_DrvSplStartDoc"));
        auto write = reinterpret_cast<WriteFn>(GetProcAddress(lib, "_DrvSplWritePrinter"));
        auto close = reinterpret_cast<CloseFn>(GetProcAddress(lib, "_DrvSplClose"));
        rx::ui::ScopedResponder responder([&](const rx::ui::Request& q) {
            if (q.kind != rx::ui::RequestKind::MessageBox) return rx::ui::DefaultResponse(q);
            asked.push_back(Asked{q.title, q.style, job.JobStatus()});
            rx::ui::Response r;
            r.answer = answer;
            return r;
        });
        bool ok = false;
        if (startDoc && write && close) {
            PVOID context = startDoc(job.Printer(), job.JobId(), WritePrinter);
            ok = context != nullptr;
            for (std::string& rec : ManualDuplexRecords(nPages)) {
                if (!ok) break;
                DWORD written = 0;
                ok = write(context, rec.data(), static_cast<DWORD>(rec.size()), &written) && written == rec.size();
            }
            if (context) {
                EXPECT_EQ(close(context), nullptr);
            }
        }
        FreeLibrary(lib);
        return ok;
    }

    rxtest::TempRoot root;
};

TEST_P(CompanionManualDuplex, OkDeliversTheSecondSide) {
    spooltest::SpoolJob job;
    std::vector<Asked> asked;
    ASSERT_TRUE(Run(job, 4, IDOK, asked));
    ASSERT_EQ(asked.size(), 1u) << "one question between the two sides";
    EXPECT_EQ(asked[0].title, u"Manual Duplex");
    EXPECT_EQ(asked[0].style & MB_TYPEMASK, static_cast<UINT>(MB_OKCANCEL));
    EXPECT_TRUE(asked[0].jobStatus & JOB_STATUS_PAUSED) << "the job waits while the sheets are turned";
    ASSERT_TRUE(job.End());
    // The even pages downwards, then the odd ones: both sides reach the port.
    EXPECT_EQ(job.Delivered(), spooltest::Expect("4 2 1 3"));
}

TEST_P(CompanionManualDuplex, CancelDeliversNothing) {
    spooltest::SpoolJob job;
    std::vector<Asked> asked;
    EXPECT_FALSE(Run(job, 4, IDCANCEL, asked)) << "the emit record fails: the job is cancelled";
    ASSERT_EQ(asked.size(), 1u);
    job.End();
    EXPECT_FALSE(job.PortExists()) << "a cancelled job reaches no printer";
}

TEST_P(CompanionManualDuplex, OnePageAsksNothing) {
    spooltest::SpoolJob job;
    std::vector<Asked> asked;
    ASSERT_TRUE(Run(job, 1, IDCANCEL, asked));
    EXPECT_TRUE(asked.empty());
    ASSERT_TRUE(job.End());
    EXPECT_EQ(job.Delivered(), spooltest::Expect("1"));
}

INSTANTIATE_TEST_SUITE_P(Companions, CompanionManualDuplex, ::testing::Values(u"RUVA5F1.DLL", u"RUVAXF1.DLL"));

}  // namespace
