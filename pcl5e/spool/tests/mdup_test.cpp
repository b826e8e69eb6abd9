// Manual duplex: the two passes into a spooler job, the job paused around
// the prompt, the prompt's texts, the instruction page, and Cancel.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "rx/uiresponder.h"
#include "rx/winbase.h"
#include "rx/winuser.h"
#include "spoolfixture.h"

using namespace spooltest;
namespace fs = std::filesystem;

namespace {

struct Prompt {
    std::u16string title;
    std::u16string text;
    UINT style = 0;
    // Read inside the message box callback, so it holds the job's state while the prompt is up,
    // not after Emit has returned.
    DWORD jobStatus = 0;
};

// Records a numbered job in manual duplex into the spooler job; the person
// answers the prompt with `answer`. Returns the result of SR_EMIT.
BOOL RunManualDuplex(SpoolJob& job, WORD wMode, DWORD nPages, int answer, std::vector<Prompt>* prompts) {
    // The responder has to stay in scope until Emit returns, because the prompt is raised during
    // that call. Requests other than message boxes get the default response and are not recorded.
    rx::ui::ScopedResponder responder([&](const rx::ui::Request& q) {
        rx::ui::Response r;
        if (q.kind != rx::ui::RequestKind::MessageBox) return rx::ui::DefaultResponse(q);
        prompts->push_back(Prompt{q.title, q.text, q.style, job.JobStatus()});
        r.answer = answer;
        return r;
    });
    WriterContext w{nullptr, job.Printer(), job.JobId()};
    EXPECT_TRUE(w.Open(wMode));
    EXPECT_TRUE(RecordNumberedJob(w, nPages));
    // The caller gets this result, not Close's: a cancelled prompt shows up as FALSE here, and the
    // writer is closed either way.
    BOOL ok = w.Emit(1);
    w.Close();
    return ok;
}

struct Case {
    WORD wMode;       // despool mode | option flags << 8
    DWORD nPages;
    const char* expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << "mode word " << c.wMode << ", " << c.nPages << " pages"; }

// kModes is indexed by the low byte of the mode word, so a case with a mode beyond Booklet needs a
// new entry. The suffix keeps the names unique, as gtest requires: five pages in normal order
// occur twice, as Normal5 and NormalSecondReversed5.
std::string CaseName(const ::testing::TestParamInfo<Case>& i) {
    static const char* const kModes[] = {"", "", "Normal", "Reverse", "Booklet"};
    std::string name = kModes[i.param.wMode & 0xFF];
    // The shift binds tighter than &, so this tests the flag in the high byte.
    if (i.param.wMode & SROPT_INSTRUCTION_MID << 8) name += "SecondReversed";
    return name + std::to_string(i.param.nPages);
}

class ManualDuplexOrder : public ::testing::TestWithParam<Case> {
protected:
    // Built before the test body and destroyed after it, so it outlives the SpoolJob local to the
    // test.
    rxtest::TempRoot root;
};

TEST_P(ManualDuplexOrder, PassesAroundThePrompt) {
    const Case& c = GetParam();
    SpoolJob job;
    std::vector<Prompt> prompts;
    ASSERT_TRUE(RunManualDuplex(job, c.wMode, c.nPages, IDOK, &prompts));
    // Checked before End, while the document is still open, so the job must have been resumed by
    // the time Emit returned.
    EXPECT_FALSE(job.JobStatus() & JOB_STATUS_PAUSED) << "resumed after the prompt";
    ASSERT_TRUE(job.End());
    EXPECT_EQ(job.Delivered(), Expect(c.expected));
    // One page leaves nothing for a second pass, so no prompt is due; from two pages on there is
    // exactly one.
    ASSERT_EQ(prompts.size(), c.nPages > 1 ? 1u : 0u);
    if (!prompts.empty()) {
        EXPECT_TRUE(prompts[0].jobStatus & JOB_STATUS_PAUSED) << "the job waits while the user turns the sheets";
        EXPECT_EQ(prompts[0].style & MB_TYPEMASK, static_cast<UINT>(MB_OKCANCEL));
    }
}

// Only the option flag is shifted, since << binds tighter than |; the despool mode stays in the
// low byte.
constexpr WORD kNormal = DESPOOL_NORMAL | SROPT_MANUALDUPLEX << 8;
constexpr WORD kReverse = DESPOOL_REVERSE | SROPT_MANUALDUPLEX << 8;
constexpr WORD kBooklet = DESPOOL_BOOKLET | SROPT_MANUALDUPLEX << 8;
constexpr WORD kSecondReversed = SROPT_INSTRUCTION_MID << 8;

// Five pages in normal order give "e2 4 2" before the prompt and "1 3 5" after it; e2 is page 2's
// head and tail without a body, which makes both passes three sheets long. Booklet pairs add up to
// P + 1, with P the page count rounded up to 4: nine pages give P = 12, so 6+7, 4+9 and 8+5 each
// make 13, while 2, 1 and 3 stand alone because pages 11, 12 and 10 do not exist.
INSTANTIATE_TEST_SUITE_P(
    Table, ManualDuplexOrder,
    ::testing::Values(
        // in order: the even pages downwards (an empty page first for an odd count), then the odd ones
        Case{kNormal, 1, "1"}, Case{kNormal, 2, "2 1"}, Case{kNormal, 3, "e2 2 1 3"}, Case{kNormal, 4, "4 2 1 3"},
        Case{kNormal, 5, "e2 4 2 1 3 5"}, Case{kNormal, 6, "6 4 2 1 3 5"},
        Case{kNormal | kSecondReversed, 5, "e2 4 2 5 3 1"},
        // in reverse: the odd pages upwards, then the even ones
        Case{kReverse, 1, "1"}, Case{kReverse, 4, "1 3 4 2"}, Case{kReverse, 5, "1 3 5 e2 4 2"},
        Case{kReverse | kSecondReversed, 5, "1 3 5 2 4 e2"},
        // booklet: sheet sides framed by page 1 (first pass) and page 2 (second pass)
        Case{kBooklet, 1, "1"}, Case{kBooklet, 2, "s1:2 s2:1"}, Case{kBooklet, 3, "s1:2+3 s2:1"},
        Case{kBooklet, 4, "s1:2+3 s2:4+1"}, Case{kBooklet, 6, "s1:4+5 s1:2 s2:1 s2:6+3"},
        Case{kBooklet, 8, "s1:4+5 s1:2+7 s2:8+1 s2:6+3"},
        Case{kBooklet | kSecondReversed, 8, "s1:4+5 s1:2+7 s2:6+3 s2:8+1"},
        Case{kBooklet, 9, "s1:6+7 s1:4+9 s1:2 s2:1 s2:3 s2:8+5"}),
    CaseName);

TEST(ManualDuplex, CancelCancelsTheJob) {
    rxtest::TempRoot root;
    SpoolJob job;
    std::vector<Prompt> prompts;
    EXPECT_FALSE(RunManualDuplex(job, kNormal, 4, IDCANCEL, &prompts));
    ASSERT_EQ(prompts.size(), 1u);
    // Ending the document gives any data left in the job its chance to reach the port before the
    // check; the result itself is not tested.
    job.End();
    EXPECT_FALSE(job.PortExists()) << "a cancelled job reaches no printer";
}

// No INI file is written here, so the built-in texts apply. The style is compared whole, icon and
// modality included, where the table test masks out all but the buttons.
TEST(ManualDuplex, DefaultPromptTexts) {
    rxtest::TempRoot root;
    SpoolJob job;
    std::vector<Prompt> prompts;
    ASSERT_TRUE(RunManualDuplex(job, kNormal, 2, IDOK, &prompts));
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].text, u"Re-insert the sheets into Multi-purpose tray");
    EXPECT_EQ(prompts[0].title, u"Manual Duplex");
    EXPECT_EQ(prompts[0].style, static_cast<UINT>(MB_SYSTEMMODAL | MB_ICONEXCLAMATION | MB_OKCANCEL));
}

TEST(ManualDuplex, PromptTextsFromTheIniFile) {
    rxtest::TempRoot root;
    SpoolJob job;
    // Must be in place before the writer runs. The doubled backslash puts a backslash and an n
    // into the file, which the prompt has to show as a real line break.
    rxtest::WriteFile(job.IniPath(),
                      "[Finisher]\r\nMDupMsg1=Turn the sheets\\nand press OK\r\nMDupTtl=Duplex\r\nMDupStyle=4129\r\n");
    std::vector<Prompt> prompts;
    ASSERT_TRUE(RunManualDuplex(job, kNormal, 3, IDOK, &prompts));
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].text, u"Turn the sheets\nand press OK");
    EXPECT_EQ(prompts[0].title, u"Duplex");
    EXPECT_EQ(prompts[0].style, 4129u);   // has its own Cancel button: kept as it is
}

// Each block has its own SpoolJob, so one job is closed before the next starts. The file is
// written anew each time because sending it removes it.
TEST(ManualDuplex, InstructionPageIsSentOnce) {
    rxtest::TempRoot root;
    {
        SpoolJob job;
        rxtest::WriteFile(job.InstructionPath(), "INSTRUCTIONS;");
        std::vector<Prompt> prompts;
        ASSERT_TRUE(RunManualDuplex(job, kNormal | SROPT_INSTRUCTION << 8, 3, IDOK, &prompts));
        ASSERT_TRUE(job.End());
        // Unframed, because the instruction page goes between JH; and DH;, which the framed form
        // writes in one piece.
        EXPECT_EQ(job.Delivered(), "JH;INSTRUCTIONS;" + Expect("DH e2 2 1 3 DT", false) + "JT;");
        EXPECT_FALSE(fs::exists(job.InstructionPath()));
    }
    {
        SpoolJob job;
        rxtest::WriteFile(job.InstructionPath(), "INSTRUCTIONS;");
        std::vector<Prompt> prompts;
        ASSERT_TRUE(RunManualDuplex(job, kNormal | (SROPT_INSTRUCTION | SROPT_INSTRUCTION_MID) << 8, 3, IDOK,
                                    &prompts));
        ASSERT_TRUE(job.End());
        // With both flags the page moves between the passes: DT closes the first document and DH
        // opens a second, so the page lies outside both. The second pass also comes out reversed,
        // as 3 1.
        EXPECT_EQ(job.Delivered(), Expect("e2 2 DT I DH 3 1", true, "INSTRUCTIONS;"));
    }
    {
        // one page: no prompt, no instruction page; the file stays
        SpoolJob job;
        rxtest::WriteFile(job.InstructionPath(), "INSTRUCTIONS;");
        std::vector<Prompt> prompts;
        ASSERT_TRUE(RunManualDuplex(job, kNormal | SROPT_INSTRUCTION << 8, 1, IDOK, &prompts));
        ASSERT_TRUE(job.End());
        EXPECT_EQ(job.Delivered(), Expect("1"));
        EXPECT_TRUE(prompts.empty());
        EXPECT_TRUE(fs::exists(job.InstructionPath()));
    }
}

}  // namespace
