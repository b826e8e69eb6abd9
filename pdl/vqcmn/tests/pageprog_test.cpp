// The page program: sheet tables built from items, the table's edge cases,
// the print-time queries, the capture groups and the identity check.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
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

// A binding margin with a page list: after a one-sided range the side
// counter's parity no longer tells the sides, and every page's origin is
// that of the side its sheet puts it on (PCL 5e mirrors a back's origin
// around the printable edge, PCL XL shifts it the other way), fronts alike
// and backs alike, the page program's and the counter's alike.
TEST_F(PageProgramTest, BindingMarginFollowsThePageProgramsSides) {
    TwoSided();
    env().Layout_Check2 = env().BindMargin_Check = 1;
    env().lpBindMargin = 1;
    env().fMargin = 5;
    env().bMargin = 20;
    env().lpMarginMode = 1;
    ASSERT_TRUE(Build({Item(u"3", PPK_ONE_SIDED)}));
    EXPECT_EQ(Sheets(fp()), "1/2| 3*| 4/5");   // page 6 beyond the program: a front
    const bool back[] = {false, true, false, false, true, false};
    for (BYTE pdl : {BYTE{1}, BYTE{2}}) {
        Bind(pdl);
        LONG front = 0, backX = 0;
        for (LONG page = 1; page <= 6; ++page) {
            SCOPED_TRACE("page " + std::to_string(page) + (pdl == 1 ? " PCL 5e" : " PCL XL"));
            job().lCurrentPage = page;
            job().dwSideCount = static_cast<DWORD>(page);   // one side a page
            BINDMARGIN bm;
            vGetPageBindMargin(fp(), &bm);
            const bool b = back[page - 1];
            EXPECT_EQ(bm.iDirection, b ? 2 : 1);
            EXPECT_EQ(bm.lAmount, b ? 2000 : 500);
            const LONG x = ptRendererOrigin(fp(), ptPageOrigin(fp())).x;
            if (page == 1) front = x;
            if (page == 2) backX = x;
            EXPECT_EQ(x, b ? backX : front);
        }
        const LONG pl = env().rcOutputAreaMm.left;
        if (pdl == 1) {
            // PCL 5e: x - 424 from the printable edge, negated on a back.
            EXPECT_EQ(front, (pl + 500 - 424) + pl);
            EXPECT_EQ(backX, -(pl - 2000 - 424) + pl);
        } else {
            EXPECT_EQ(front, pl + 500);
            EXPECT_EQ(backX, pl - 2000);
        }
    }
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

namespace {

// Every field of every sheet, and the page count.
std::string Dump(const SHEETTABLE& t) {
    std::string s = "pages " + std::to_string(t.cPages) + ":";
    for (int i = 1; i <= t.cSheets; ++i) {
        const SHEETENTRY& e = t.p[i];
        s += " " + std::to_string(e.sFront) + "/" + std::to_string(e.sBack) + "s" + std::to_string(e.bSides) + "m" +
             std::to_string(e.bMode) + "t" + std::to_string(e.sTray) + "i" + std::to_string(e.sTabItem) + "f" +
             std::to_string(e.bTabFlag) + (e.bGroupEnd ? "|" : "");
    }
    return s;
}

}  // namespace

TEST_F(PageProgramTest, NewSheetPagesGiveTheTableOfSplittingAtEachPageInTurn) {
    // Random programs: sidedness items with their own trays, then new-sheet
    // items. The build must give the table that splitting at each listed
    // two-sided page in turn gives (the new-sheet items replaced by items
    // of no kind, which keep the page count).
    std::mt19937 rng(4711);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto range = [&](int maxPage) {
        int a = pick(1, maxPage), b = pick(1, maxPage);
        if (a > b) std::swap(a, b);
        std::u16string text;
        for (char c : std::to_string(a) + (a == b ? "" : "-" + std::to_string(b))) text += static_cast<char16_t>(c);
        return text;
    };
    for (int round = 0; round < 1500; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round % 2) TwoSided();
        else {
            env().lpPRNType = 1;
            pd().dmPublic.dmDuplex = 1;
        }
        const int maxPage = pick(2, 30);
        std::vector<std::vector<BYTE>> items, reference;
        std::vector<std::u16string> newSheet;
        const int sided = pick(0, 4);
        for (int i = 0; i < sided; ++i) {
            const SHORT kinds[] = {PPK_ONE_SIDED, PPK_TWO_SIDED, PPK_JOB_SIDED};
            items.push_back(Item(range(maxPage), kinds[pick(0, 2)], static_cast<SHORT>(10 + i), static_cast<SHORT>(pick(0, 3))));
            reference.push_back(items.back());
        }
        const int splits = pick(1, 3);
        for (int i = 0; i < splits; ++i) {
            std::u16string r = range(maxPage);
            if (pick(0, 2) == 0) r += u"," + range(maxPage);
            newSheet.push_back(r);
            items.push_back(Item(r, PPK_NEW_SHEET));
            reference.push_back(Item(r, 7));  // no kind: only the page count
        }
        ASSERT_TRUE(Build(reference));
        SHEETTABLE t;
        ASSERT_TRUE(bGetSheetTable(fp(), &t));
        SHEETATTR a{};
        for (const auto& list : newSheet) {
            std::u16string text = list + u'\0';
            SHORT* pr = nullptr;
            INT cr = 0;
            ASSERT_TRUE(cPageListToRanges(text.c_str(), &pr, &cr));
            for (int r = 0; r < cr; ++r)
                for (int p = pr[2 * r]; p <= pr[2 * r + 1]; ++p)
                    if (cSidesOfPage(&t, p) == 2) iSplitSheets(&t, p, 0, &a);
            vFrontFree(pr);
        }
        const std::string expected = Dump(t);
        ASSERT_TRUE(Build(items));
        ASSERT_TRUE(bGetSheetTable(fp(), &t));
        ASSERT_EQ(Dump(t), expected);
    }
}

TEST_F(PageProgramTest, InsertedSheetsGiveTheTableOfInsertingAtEachPageInTurn) {
    // As above for the items that insert sheets before or after pages, on
    // top of sidedness and new-sheet items; some programs fill the table.
    std::mt19937 rng(815);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto text = [](const std::string& s) { return std::u16string(s.begin(), s.end()); };
    auto range = [&](int maxPage) {
        int a = pick(1, maxPage), b = pick(1, maxPage);
        if (a > b) std::swap(a, b);
        return text(std::to_string(a) + (a == b ? "" : "-" + std::to_string(b)));
    };
    for (int round = 0; round < 1500; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool two = round % 2;
        if (two) TwoSided();
        else {
            env().lpPRNType = 1;
            pd().dmPublic.dmDuplex = 1;
        }
        job().dwInsertFlag = static_cast<DWORD>(pick(0, 1));
        const bool big = round % 250 == 0;
        const int maxPage = big ? 9999 : pick(2, 30);
        std::vector<std::vector<BYTE>> items, reference;
        const int sided = pick(0, 3);
        for (int i = 0; i < sided; ++i) {
            const SHORT kinds[] = {PPK_ONE_SIDED, PPK_TWO_SIDED, PPK_JOB_SIDED, PPK_NEW_SHEET};
            items.push_back(Item(range(maxPage), kinds[pick(0, 3)], static_cast<SHORT>(10 + i), static_cast<SHORT>(pick(0, 3))));
            reference.push_back(items.back());
        }
        struct Insert {
            std::u16string list;
            SHORT kind;
            int index;
        };
        std::vector<Insert> inserts;
        const int count = big ? 3 : pick(1, 3);
        for (int i = 0; i < count; ++i) {
            std::u16string r = big ? text("1-9999") : range(maxPage);
            if (!big && pick(0, 2) == 0) r += u"," + range(maxPage);
            const SHORT kind = pick(0, 1) ? PPK_INSERT_AFTER : PPK_INSERT_BEFORE;
            auto item = Item(r, kind, static_cast<SHORT>(20 + i), static_cast<SHORT>(pick(0, 3)));
            if (pick(0, 1)) {
                SHORT one = 1;
                std::memcpy(item.data() + PPI_HASTAB, &one, 2);
                std::memcpy(item.data() + PPI_TABTEXT, u"T", 4);
            }
            inserts.push_back({r, kind, static_cast<int>(items.size())});
            items.push_back(item);
            auto none = item;
            const SHORT noKind = 7;
            std::memcpy(none.data() + PPI_KIND, &noKind, 2);
            reference.push_back(none);
        }
        ASSERT_TRUE(Build(reference));
        SHEETTABLE t;
        ASSERT_TRUE(bGetSheetTable(fp(), &t));
        for (const auto& ins : inserts) {
            // The attributes the build gives the item's sheets.
            SHEETATTR a{};
            const auto& item = items[static_cast<size_t>(ins.index)];
            SHORT mode, tray, hasTab;
            std::memcpy(&mode, item.data() + PPI_MODE, 2);
            std::memcpy(&tray, item.data() + PPI_TRAY, 2);
            std::memcpy(&hasTab, item.data() + PPI_HASTAB, 2);
            a.bMode = mode == 1 ? bJobPrintMode(&fp()->hd.dm) : static_cast<BYTE>(mode & 0xFF);
            a.sTray = tray;
            a.sTabItem = static_cast<SHORT>(hasTab ? ins.index + 1 : 0);
            a.bTabFlag = item[PPI_TABTEXT] != 0;
            std::u16string list = ins.list + u'\0';
            SHORT* pr = nullptr;
            INT cr = 0;
            ASSERT_TRUE(cPageListToRanges(list.c_str(), &pr, &cr));
            for (int r = 0; r < cr && t.cSheets < PP_SHEET_ROOM - 1; ++r)
                for (int p = pr[2 * r]; p <= pr[2 * r + 1] && t.cSheets < PP_SHEET_ROOM - 1; ++p) {
                    const int at = ins.kind == PPK_INSERT_AFTER ? p + 1 : p;
                    if (cSidesOfPage(&t, at) == 2) iSplitSheets(&t, at, 0, &a);
                    iInsertSheet(&t, at, &a);
                }
            vFrontFree(pr);
        }
        if (job().dwInsertFlag == 0 && two)
            for (int i = 1; i <= t.cSheets; ++i)
                if (t.p[i].sFront == -1) {
                    t.p[i].sBack = -1;
                    t.p[i].bSides = 2;
                }
        const std::string expected = Dump(t);
        ASSERT_TRUE(Build(items));
        ASSERT_TRUE(bGetSheetTable(fp(), &t));
        ASSERT_EQ(Dump(t), expected);
    }
}

TEST_F(PageProgramTest, BuildingIsBoundedByNLogNWork) {
    // New sheets at every page of the largest two-sided program, and a
    // sidedness change over all of it: the work done on the table grows as
    // n log n, not as n squared (5,000 sheets: 25 million steps).
    TwoSided();
    struct Case {
        const char* what;
        std::vector<std::vector<BYTE>> items;
    } cases[] = {
        {"new sheet at every page", {Item(u"1-9999", PPK_NEW_SHEET)}},
        {"new sheet from page 2 on", {Item(u"2-9999", PPK_NEW_SHEET)}},
        {"one-sided then new sheets", {Item(u"1-9999", PPK_ONE_SIDED), Item(u"1-9999", PPK_NEW_SHEET)}},
        {"sheets inserted before every page", {Item(u"1-9999", PPK_INSERT_BEFORE)}},
        {"sheets inserted after every page of one-sided sheets",
         {Item(u"1-9999", PPK_ONE_SIDED), Item(u"1-9999", PPK_INSERT_AFTER)}},
    };
    const double n = PP_MAX_PAGES;
    for (auto& c : cases) {
        const ULONGLONG before = ullPageProgramSteps();
        ASSERT_TRUE(Build(c.items)) << c.what;
        const ULONGLONG steps = ullPageProgramSteps() - before;
        EXPECT_LT(static_cast<double>(steps), 8 * n * std::log2(n)) << c.what << ": " << steps << " steps";
    }
}
