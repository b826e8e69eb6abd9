// The page program: sheet tables built from items, the table's edge cases,
// the print-time queries, the capture groups and the identity check.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fakerenderer_fixture.h"
#include "vqcmn/escapes.h"
#include "vqcmn/pageprog.h"
#include "vqcmn/pagesetup.h"

namespace {

// A sheet in short: "front/back" with a trailing "|" for a group end and
// "*" for a one-sided sheet.
std::string Sheets(FRONTPDEV* pfp) {
    SHEETTABLE t;
    if (!bGetSheetTable(pfp, &t)) return "none";
    std::string s;
    for (int i = 1; i <= t.cSheets; ++i) {
        const SHEETENTRY& e = t.p[i];
        if (!s.empty()) s += " ";
        s += std::to_string(e.sFront);
        if (e.bSides == 2) s += "/" + std::to_string(e.sBack);
        else s += "*";
        if (e.bGroupEnd) s += "|";
    }
    return s;
}

class PageProgramTest : public FakeRendererFixture {
protected:
    void SetUp() override {
        FakeRendererFixture::SetUp();
        env().InterSheet_Check = 1;
        env().lpPRNType = 1;
        pd().dmPublic.dmDuplex = 1;
        env().sPaperSource = 1;
    }
    void TwoSided() {
        env().lpPRNType = 2;
        pd().dmPublic.dmDuplex = 2;
    }
    bool Build(const std::vector<std::vector<BYTE>>& items) {
        SetItems(items);
        return bBuildPageProgram(fp()) != 0;
    }
    int Pages() { return job().sProgramPageCount; }
};

TEST_F(PageProgramTest, BaseSheets) {
    ASSERT_TRUE(Build({Item(u"4", PPK_ONE_SIDED)}));
    EXPECT_EQ(Sheets(fp()), "1* 2* 3* 4* 5*");
    EXPECT_EQ(Pages(), 5);
    TwoSided();
    // Page 4 alone on a two-sided sheet: its sheet is split off before and after.
    ASSERT_TRUE(Build({Item(u"4", PPK_TWO_SIDED)}));
    EXPECT_EQ(Sheets(fp()), "1/2 3/-1| 4/-1| 5/6");
    EXPECT_EQ(Pages(), 6);
}

TEST_F(PageProgramTest, NewSheetOnAnEvenAndAnOddPage) {
    TwoSided();
    ASSERT_TRUE(Build({Item(u"4", PPK_NEW_SHEET)}));
    // Page 4 leaves the back of its sheet for the front of the next one.
    EXPECT_EQ(Sheets(fp()), "1/2 3/-1| 4/5 6/-1");
    ASSERT_TRUE(Build({Item(u"3", PPK_NEW_SHEET)}));
    // Page 3 is on a front already: only the sheet before it ends a group.
    EXPECT_EQ(Sheets(fp()), "1/2| 3/4");
}

TEST_F(PageProgramTest, InsertAfterAPageOfAOneSidedJob) {
    ASSERT_TRUE(Build({Item(u"2", PPK_INSERT_AFTER)}));
    EXPECT_EQ(Sheets(fp()), "1* 2*| -1*| 3*");
    EXPECT_EQ(sInsertedSheetsAfter(fp(), 2, nullptr), 2);
    EXPECT_EQ(sInsertedSheetsAfter(fp(), 1, nullptr), 1);
    EXPECT_EQ(sInsertedSheetsAfter(fp(), 0, nullptr), 0);
    ASSERT_TRUE(Build({Item(u"1", PPK_INSERT_BEFORE)}));
    EXPECT_EQ(Sheets(fp()), "-1*| 1* 2*");
    EXPECT_EQ(sInsertedSheetsAfter(fp(), 0, nullptr), 1);
}

TEST_F(PageProgramTest, InsertedSheetsOfATwoSidedJob) {
    TwoSided();
    ASSERT_TRUE(Build({Item(u"2", PPK_INSERT_AFTER)}));
    EXPECT_EQ(Sheets(fp()), "1/2| -1/-1| 3/4");  // value 0 of escape 0x6FFFFD03
    INSERTEDSHEET rec[3];
    ASSERT_EQ(sInsertedSheetsAfter(fp(), 2, nullptr), 3);
    ASSERT_EQ(sInsertedSheetsAfter(fp(), 2, rec), 3);
    EXPECT_EQ(rec[1].bSides, 2);
    EXPECT_EQ(rec[2].bSides, 2);
    job().dwInsertFlag = 1;
    ASSERT_TRUE(Build({Item(u"2", PPK_INSERT_AFTER)}));
    EXPECT_EQ(Sheets(fp()), "1/2| -1*| 3/4");
    EXPECT_EQ(sInsertedSheetsAfter(fp(), 2, nullptr), 2);
}

TEST_F(PageProgramTest, SidednessOfRanges) {
    TwoSided();
    ASSERT_TRUE(Build({Item(u"3-4", PPK_ONE_SIDED)}));
    EXPECT_EQ(Sheets(fp()), "1/2| 3* 4*| 5/6");
    EXPECT_EQ(Pages(), 6);  // the last sheet takes the next page on its back
    env().lpPRNType = 1;
    pd().dmPublic.dmDuplex = 1;
    ASSERT_TRUE(Build({Item(u"2-4", PPK_TWO_SIDED)}));
    EXPECT_EQ(Sheets(fp()), "1*| 2/3 4/-1| 5*");
    ASSERT_TRUE(Build({Item(u"2-3", PPK_JOB_SIDED, 2, 0)}));
    EXPECT_EQ(Sheets(fp()), "1* 2* 3* 4*");
    SHEETTABLE t;
    ASSERT_TRUE(bGetSheetTable(fp(), &t));
    EXPECT_EQ(t.p[2].sTray, 2);
    EXPECT_EQ(t.p[1].sTray, 1);
    // A range over two groups is edited group by group.
    TwoSided();
    ASSERT_TRUE(Build({Item(u"3", PPK_ONE_SIDED), Item(u"2-5", PPK_ONE_SIDED)}));
    EXPECT_EQ(Sheets(fp()), "1/-1| 2*| 3*| 4* 5*| 6/7");
}

TEST_F(PageProgramTest, BuildRefusals) {
    SetItems({Item(u"2", PPK_ONE_SIDED)});
    env().InterSheet_Check = 0;
    EXPECT_FALSE(bBuildPageProgram(fp()));
    env().InterSheet_Check = 1;
    job().dwItemCount = 0;
    EXPECT_FALSE(bBuildPageProgram(fp()));
    job().dwItemCount = 31;
    EXPECT_FALSE(bBuildPageProgram(fp()));
    EXPECT_EQ(Sheets(fp()), "none");
    // The largest page number a list can name builds the largest program.
    ASSERT_TRUE(Build({Item(u"9999", PPK_ONE_SIDED)}));
    EXPECT_EQ(Pages(), PP_MAX_PAGES);
}

TEST_F(PageProgramTest, TheTableRefusesOverflow) {
    // 10,000 base sheets, then 30 items that each ask for 9,999 more.
    std::vector<std::vector<BYTE>> items(30, Item(u"1-9999", PPK_INSERT_AFTER));
    ASSERT_TRUE(Build(items));
    SHEETTABLE t;
    ASSERT_TRUE(bGetSheetTable(fp(), &t));
    EXPECT_EQ(t.cSheets, PP_SHEET_ROOM - 1);
    int inserted = 0, pages = 0;
    for (int i = 1; i <= t.cSheets; ++i) (t.p[i].sFront == -1 ? inserted : pages)++;
    EXPECT_EQ(pages, 10000);
    EXPECT_EQ(inserted, 9999);
    EXPECT_EQ(sFindSheetOfPage(&t, 10000), t.cSheets);
    // Another edit that needs room is refused and changes nothing.
    SHEETATTR a{};
    EXPECT_EQ(iInsertSheet(&t, 5, &a), 0);
    EXPECT_EQ(t.cSheets, PP_SHEET_ROOM - 1);
}

TEST_F(PageProgramTest, PageSideAndTabQueries) {
    TwoSided();
    auto tab = Item(u"2", PPK_INSERT_AFTER);
    SHORT one = 1;
    std::memcpy(tab.data() + PPI_HASTAB, &one, 2);
    std::memcpy(tab.data() + PPI_TABTEXT, u"T", 4);
    ASSERT_TRUE(Build({Item(u"4", PPK_NEW_SHEET), tab}));
    EXPECT_EQ(Sheets(fp()), "1/2| -1/-1| 3/-1| 4/5 6/-1");
    BYTE side = 9, mode = 9;
    job().lCurrentPage = 3;
    ASSERT_TRUE(bGetPageSide(fp(), &side, &mode));
    EXPECT_EQ(side, 0);
    EXPECT_EQ(mode, 2);
    job().lCurrentPage = 5;
    ASSERT_TRUE(bGetPageSide(fp(), &side, &mode));
    EXPECT_EQ(side, 1);
    // Beyond the program the sides alternate.
    job().lCurrentPage = Pages() + 1;
    ASSERT_TRUE(bGetPageSide(fp(), &side, &mode));
    EXPECT_EQ(side, 0);
    job().lCurrentPage = Pages() + 2;
    ASSERT_TRUE(bGetPageSide(fp(), &side, &mode));
    EXPECT_EQ(side, 1);
    EXPECT_EQ(sTabSheetsBefore(fp(), 2), 0);
    EXPECT_EQ(sTabSheetsBefore(fp(), 3), 1);
    EXPECT_EQ(sTabSheetsBefore(fp(), 9999), 1);
    EXPECT_EQ(sTabOrdinal(fp(), 2), 0);
    SHORT value = 0;
    BYTE tabs[8] = {0x09, 0x04, 5};
    std::memcpy(job().abTabSettings, tabs, 8);
    job().lCurrentPage = 3;
    EXPECT_FALSE(bGetTabValue(fp(), &value));
}

TEST_F(PageProgramTest, CaptureGroups) {
    EXPECT_FALSE(bAppendCapture(fp(), reinterpret_cast<const BYTE*>("x"), 1));  // no groups yet
    DWORD two = 2;
    ASSERT_EQ(ulFrontEscape(fp(), 0x6FFFFD08, 4, &two, 0, nullptr), 1u);
    std::vector<BYTE> big(PP_CAPTURE_SIZE, 'a');
    EXPECT_TRUE(bAppendCapture(fp(), big.data(), PP_CAPTURE_SIZE));
    EXPECT_FALSE(bAppendCapture(fp(), big.data(), 1));
    EXPECT_TRUE(bCloseCaptureBlock(fp(), 1));
    EXPECT_TRUE(bAppendCapture(fp(), reinterpret_cast<const BYTE*>("land"), 4));
    EXPECT_TRUE(bCloseCaptureBlock(fp(), 2));
    DWORD key = 7;
    ASSERT_EQ(ulFrontEscape(fp(), 0x6FFFFD11, 4, &key, 0, nullptr), 1u);
    EXPECT_TRUE(bHasCaptureGroup(fp(), 7));
    EXPECT_FALSE(bHasCaptureGroup(fp(), 8));
    TakeOutput();
    EXPECT_TRUE(bWriteCaptureBlock(fp(), 2, 7));
    EXPECT_EQ(TakeOutput(), "land");
    EXPECT_TRUE(bWriteCaptureBlock(fp(), 1, 7));
    EXPECT_EQ(TakeOutput().size(), static_cast<size_t>(PP_CAPTURE_SIZE));
    EXPECT_TRUE(bWriteCaptureBlock(fp(), 1, 99));  // no such group: nothing, still 1
    EXPECT_EQ(TakeOutput(), "");
    // The index moves on to the last group and no further.
    EXPECT_EQ(ulFrontEscape(fp(), 0x6FFFFD12, 0, nullptr, 0, nullptr), 1u);
    EXPECT_EQ(ulFrontEscape(fp(), 0x6FFFFD12, 0, nullptr, 0, nullptr), 0u);
    job().dwCaptureGroupIndex = 5;  // beyond the count
    EXPECT_FALSE(bCloseCaptureBlock(fp(), 1));
    EXPECT_TRUE(bFreeCaptureGroups(fp()));
    EXPECT_EQ(job().hCaptureGroupEntries, 0u);
}

TEST_F(PageProgramTest, IdentityCheck) {
    struct Case {
        std::u16string settings, job;
        DWORD sum;
        SHORT state;
    } cases[] = {
        {u"", u"", 0, 1},
        {u"ann", u"ann", 'a' + 'n' + 'n', 2},
        {u"", u"ann", 0, 3},
        {u"ann", u"", 0, 4},
        {u"ann", u"bob", 'a' + 'n' + 'n', 5},
    };
    for (const Case& c : cases) {
        ENVEXTRA& e = env();
        std::memset(e.szParam229, 0, sizeof(e.szParam229));
        std::memcpy(e.szParam229, c.settings.data(), c.settings.size() * 2);
        e.dwParam225 = c.sum;
        e.bParam227 = static_cast<BYTE>(c.settings.size());
        std::vector<char16_t> name(255, 0);
        std::memcpy(name.data(), c.job.data(), c.job.size() * 2);
        ASSERT_EQ(ulFrontEscape(fp(), 0x6FFFFF02, 510, name.data(), 0, nullptr), 1u);
        e.UserAuth_Check = 1;
        e.lpAuthUserMode = 2;
        ASSERT_EQ(ulFrontEscape(fp(), 0x6FFFFC00, 0, nullptr, 0, nullptr), 1u);
        EXPECT_EQ(job().sIdentityState, c.state);
        const DWORD flag = c.state <= 2 ? 1 : 0;
        for (int i = 0; i < 5; ++i) EXPECT_EQ(job().adwIdentityFlags[i], flag);
        EXPECT_EQ(e.UserAuth_Check, c.state <= 2 ? 1 : 0);
        if (c.state > 2) {
            EXPECT_EQ(e.lpAuthUserMode, 1);
            EXPECT_EQ(0, std::memcmp(e.szParam300, c.settings.c_str(), (c.settings.size() + 1) * 2));
        }
    }
}

}  // namespace
