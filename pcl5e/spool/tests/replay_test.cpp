// Replay of the page store: the orders of the despool modes for a table of
// page counts, and the replayed stream against the recorded one.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "spoolfixture.h"

using namespace spooltest;

namespace {

std::string Replay(WORD wMode, DWORD nPages, WORD wCount = 1) {
    std::string out;
    WriterContext w;
    EXPECT_TRUE(OpenIntoString(w, wMode, &out));
    EXPECT_TRUE(RecordNumberedJob(w, nPages));
    EXPECT_TRUE(w.Emit(wCount));
    EXPECT_TRUE(w.Close());
    return out;
}

struct Order {
    WORD wMode;
    DWORD nPages;
    const char* expected;
};

void PrintTo(const Order& o, std::ostream* os) { *os << "mode " << o.wMode << ", " << o.nPages << " pages"; }

std::string OrderName(const ::testing::TestParamInfo<Order>& i) {
    static const char* const kModes[] = {"", "PassThrough", "Normal", "Reverse", "Booklet", "Odd", "Even"};
    return std::string(kModes[i.param.wMode]) + std::to_string(i.param.nPages);
}

class ReplayOrder : public ::testing::TestWithParam<Order> {
protected:
    rxtest::TempRoot root;
};

TEST_P(ReplayOrder, PagesComeInTheModesOrder) {
    const Order& o = GetParam();
    EXPECT_EQ(Replay(o.wMode, o.nPages), Expect(o.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplayOrder,
    ::testing::Values(
        Order{DESPOOL_NORMAL, 0, ""}, Order{DESPOOL_NORMAL, 1, "1"}, Order{DESPOOL_NORMAL, 4, "1 2 3 4"},
        Order{DESPOOL_REVERSE, 1, "1"}, Order{DESPOOL_REVERSE, 5, "5 4 3 2 1"},
        // booklet: page k with page P + 1 - k on one side (P = pages rounded up to 4)
        Order{DESPOOL_BOOKLET, 1, "1"}, Order{DESPOOL_BOOKLET, 2, "1 2"}, Order{DESPOOL_BOOKLET, 3, "1 2-3"},
        Order{DESPOOL_BOOKLET, 4, "1-4 2-3"}, Order{DESPOOL_BOOKLET, 5, "1 2 3 4-5"},
        Order{DESPOOL_BOOKLET, 6, "1 2 3-6 4-5"}, Order{DESPOOL_BOOKLET, 7, "1 2-7 3-6 4-5"},
        Order{DESPOOL_BOOKLET, 8, "1-8 2-7 3-6 4-5"}, Order{DESPOOL_BOOKLET, 9, "1 2 3 4-9 5-8 6-7"},
        Order{DESPOOL_ODD, 5, "1 3 5"}, Order{DESPOOL_EVEN, 5, "2 4"}, Order{DESPOOL_EVEN, 1, ""}),
    OrderName);

TEST(ReplayCopies, EachCopyIsACollatedPass) {
    rxtest::TempRoot root;
    std::string pass = "DH;" + Expect("1 2", false) + "DT;";
    EXPECT_EQ(Replay(DESPOOL_NORMAL, 2, 3), "JH;" + pass + pass + pass + "JT;");
}

// The stored, replayed stream is the stream that pass-through writes,
// page by page.
TEST(ReplayEquality, StoredInOrderEqualsPassThrough) {
    rxtest::TempRoot root;
    for (DWORD n : {1u, 2u, 7u, 40u}) {
        std::string direct, stored;
        for (auto [mode, out] : {std::pair{WORD(DESPOOL_PASSTHROUGH), &direct}, std::pair{WORD(DESPOOL_NORMAL), &stored}}) {
            WriterContext w;
            ASSERT_TRUE(OpenIntoString(w, mode, out, 64));
            // pages of different sizes, some beyond the write buffer and the replay piece
            ASSERT_TRUE(w.Section(SEC_JOBHEAD) && w.Data("@PJL ENTER LANGUAGE = PCL\n"));
            for (DWORD p = 1; p <= n; ++p) {
                std::string body(static_cast<size_t>(p * p * 37 % 70001), static_cast<char>('a' + p % 26));
                ASSERT_TRUE(w.Section(SEC_PAGEHEAD) && w.Data("\x1b&l0o2a4d0.08c100E" + std::to_string(p)));
                ASSERT_TRUE(w.Section(SEC_PAGEBODY) && (body.empty() || w.Data(body)));
                ASSERT_TRUE(w.Section(SEC_PAGETAIL) && w.Data("\x0c") && w.Flush() && w.Data("\x1b%1A"));
            }
            ASSERT_TRUE(w.Section(SEC_JOBTAIL) && w.Data("\x1b%-12345X"));
            ASSERT_TRUE(w.Emit(1));
            ASSERT_TRUE(w.Close());
        }
        EXPECT_EQ(stored.size(), direct.size()) << n << " pages";
        EXPECT_TRUE(stored == direct) << n << " pages";
    }
}

// The renderer never writes a document tail: the empty entry after the last
// page stays, and the replay still has every page, in both directions.
TEST(ReplayEquality, WithoutDocumentTail) {
    rxtest::TempRoot root;
    for (WORD mode : {WORD(DESPOOL_NORMAL), WORD(DESPOOL_REVERSE)}) {
        std::string out;
        WriterContext w;
        ASSERT_TRUE(OpenIntoString(w, mode, &out));
        for (int p = 1; p <= 3; ++p) {
            std::string s = std::to_string(p);
            ASSERT_TRUE(w.Section(SEC_PAGEHEAD) && w.Data("H" + s + ";") && w.Section(SEC_PAGEBODY) &&
                        w.Data("B" + s + ";") && w.Section(SEC_PAGETAIL) && w.Data("T" + s + ";") && w.Flush());
        }
        ASSERT_TRUE(w.Section(SEC_JOBTAIL) && w.Data("JT;") && w.Emit(1) && w.Close());
        EXPECT_EQ(out, mode == DESPOOL_NORMAL ? "H1;B1;T1;H2;B2;T2;H3;B3;T3;JT;" : "H3;B3;T3;H2;B2;T2;H1;B1;T1;JT;");
    }
}

// SR_PAGESECTION: selector 3 goes back to the page last written when the
// current entry is still empty, and the next SR_SECTION returns to it.
TEST(ReplaySections, ResetTheLastPagesTail) {
    rxtest::TempRoot root;
    std::string out;
    WriterContext w;
    ASSERT_TRUE(OpenIntoString(w, DESPOOL_NORMAL, &out));
    ASSERT_TRUE(w.Section(SEC_PAGEHEAD) && w.Data("H1;") && w.Section(SEC_PAGEBODY) && w.Data("B1;") &&
                w.Section(SEC_PAGETAIL) && w.Data("old;") && w.Flush());
    ASSERT_TRUE(w.PageSection(SEC_PAGETAIL, SEL_LASTWRITTEN) && w.Data("T1;"));
    ASSERT_TRUE(w.Section(SEC_PAGEHEAD) && w.Data("H2;") && w.Section(SEC_PAGEBODY) && w.Data("B2;") &&
                w.Section(SEC_PAGETAIL) && w.Data("T2;") && w.Flush());
    ASSERT_TRUE(w.Emit(1) && w.Close());
    EXPECT_EQ(out, "H1;B1;T1;H2;B2;T2;");
}

// A page store whose temporary file lost bytes under a section: the replay
// stops with an error instead of sending what is not there.
TEST(ReplayErrors, MissingDataFailsTheReplay) {
    rxtest::TempRoot root;
    std::string out;
    WriterContext w;
    ASSERT_TRUE(OpenIntoString(w, DESPOOL_NORMAL, &out));
    ASSERT_TRUE(RecordNumberedJob(w, 2));
    GSRD* g = FinCtrl_GetContext(w.hStream);
    g->pStore->pFirst->secBody.cb += 100000;   // claims more than the file holds
    EXPECT_FALSE(w.Emit(1));
    EXPECT_EQ(HV_DrvSplGetFailure(g), FIN_ERR_PAGE);
    EXPECT_FALSE(w.Close());
}

}  // namespace
