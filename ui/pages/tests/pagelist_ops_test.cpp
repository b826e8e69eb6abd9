// The per-page list operations without a window: sorting the columns,
// numbering tab positions, the entry page-number check, the list name check
// and the tab spacing bound.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pages/pagelist_ops.h"
#include "settings/uiparam.h"
#include "settings/usertypes.h"

namespace {

using namespace rxpi;

// Builds an entry from its page text, print type and tray. The tray defaults to 7, so tests that
// do not care about it get equal trays.
PAGERECORD Entry(const char16_t* pages, SHORT type, SHORT tray = 7)
{
    PAGERECORD e;
    // Clearing the record first does two jobs: the copy below moves only the characters, so the
    // zeroes behind them end the text, and the tab fields start at 0, which keeps a plain entry
    // out of the tab numbering.
    std::memset(&e, 0, sizeof e);
    std::char_traits<char16_t>::copy(e.szPage, pages, std::char_traits<char16_t>::length(pages));
    e.sType = type;
    e.sTray = tray;
    return e;
}

// Starts from a type 2 entry and marks it as a tab entry through sPrnTabIndex. A nonzero automatic
// flag lets the numbering choose the position, while 0 keeps the given one and continues from it.
PAGERECORD TabEntry(const char16_t* page, SHORT position, LONG automatic)
{
    PAGERECORD e = Entry(page, 2);
    e.sPrnTabIndex = 1;
    e.sPrnTabIndexNo = position;
    e.lTabIndexAutoNo = automatic;
    return e;
}

TEST(PageListSort, ColumnZeroSortsByFirstPageThenByPrintTypeRank)
{
    // "3,5" (type 2, rank 3) and "3-4" (type 6, rank 1): the type-6 entry first.
    std::vector<PAGERECORD> v{Entry(u"3,5", 2), Entry(u"3-4", 6)};
    // The arguments after the count are 1 for ascending and then the column. Both texts start at
    // page 3, so the first page ties and the rank decides.
    vSortPageEntries(v.data(), 2, 1, 0, nullptr, nullptr);
    EXPECT_EQ(v[0].sType, 6);
    EXPECT_EQ(v[1].sType, 2);
}

TEST(PageListSort, AscendingThenDescending)
{
    std::vector<PAGERECORD> v{Entry(u"9", 2), Entry(u"1-2", 2), Entry(u"5", 2)};
    vSortPageEntries(v.data(), 3, 1, 0, nullptr, nullptr);
    EXPECT_EQ(std::u16string(v[0].szPage), u"1-2");
    EXPECT_EQ(std::u16string(v[2].szPage), u"9");
    // Sorts the array the first call left in ascending order, so the descending flag has to
    // reverse it. The order is numeric by first page, with "1-2" counting as page 1.
    vSortPageEntries(v.data(), 3, 0, 0, nullptr, nullptr);
    EXPECT_EQ(std::u16string(v[0].szPage), u"9");
    EXPECT_EQ(std::u16string(v[2].szPage), u"1-2");
}

TEST(PageListSort, TrayColumnPutsPrintType5Apart)
{
    // Without the tray list the option positions are all -1: only type 5 orders.
    std::vector<PAGERECORD> v{Entry(u"1", 5), Entry(u"2", 2)};
    // Column 2 is the tray column. Both entries have tray 7, and the type 5 entry starts in front,
    // so the sort must really move it.
    vSortPageEntries(v.data(), 2, 1, 2, nullptr, nullptr);
    EXPECT_EQ(v[0].sType, 2);
    EXPECT_EQ(v[1].sType, 5);
}

TEST(TabPositions, AutomaticEntriesCountAndWrapAtTheTabCount)
{
    std::vector<PAGERECORD> v{TabEntry(u"9", 0, 1), TabEntry(u"1", 0, 1), TabEntry(u"5", 0, 1)};
    // Positions follow page order, not array order. With two tabs, page 1 gets 1, page 5 gets 2,
    // and page 9 wraps to 1 again, although page 9 is stored first.
    vNumberTabPositions(v.data(), 3, 2);
    EXPECT_EQ(v[1].sPrnTabIndexNo, 1);   // page 1
    EXPECT_EQ(v[2].sPrnTabIndexNo, 2);   // page 5
    EXPECT_EQ(v[0].sPrnTabIndexNo, 1);   // page 9
}

TEST(TabPositions, AFixedPositionSetsTheCounter)
{
    struct Case { int tabs; SHORT expected; };
    // The fixed entry holds position 5. With ten tabs the next automatic entry gets 6; with five
    // tabs 5 is the last position, so it wraps to 1.
    for (Case c : {Case{10, 6}, Case{5, 1}}) {
        std::vector<PAGERECORD> v{TabEntry(u"1", 5, 0), TabEntry(u"2", 0, 1)};
        vNumberTabPositions(v.data(), 2, c.tabs);
        EXPECT_EQ(v[0].sPrnTabIndexNo, 5);
        EXPECT_EQ(v[1].sPrnTabIndexNo, c.expected) << c.tabs << " tabs";
    }
}

TEST(TabPositions, RenumberingMakesEveryTabEntryAutomatic)
{
    std::vector<PAGERECORD> v{TabEntry(u"1", 5, 0), TabEntry(u"2", 3, 0), Entry(u"3", 2)};
    // The fixed positions 5 and 3 are discarded and counted afresh as 1 and 2, unlike
    // vNumberTabPositions, which respects them.
    vRenumberAllTabPositions(v.data(), 3, 3);
    EXPECT_EQ(v[0].sPrnTabIndexNo, 1);
    EXPECT_EQ(v[1].sPrnTabIndexNo, 2);
    EXPECT_EQ(v[0].lTabIndexAutoNo, 1);
    EXPECT_EQ(v[2].sPrnTabIndexNo, 0);   // not on tab paper: untouched
}

TEST(PageEntries, RemovingClosesTheGap)
{
    std::vector<PAGERECORD> v{Entry(u"1", 2), Entry(u"2", 2), Entry(u"3", 2)};
    // Removes index 1 and returns the new count. Page 3 moves down one place and the vacated last
    // slot is cleared, so no stale copy stays behind the list.
    EXPECT_EQ(cRemovePageEntry(v.data(), 3, 1), 2);
    EXPECT_EQ(std::u16string(v[1].szPage), u"3");
    EXPECT_EQ(v[2].szPage[0], 0);
    // With two entries left the valid indexes are 0 and 1, so a swap with index 2 is refused.
    EXPECT_FALSE(bSwapPageEntries(v.data(), 2, 0, 2));
}

// ---- the page-number check ----

struct PageCase {
    const char16_t* text;
    BOOL atOk;
    int result;
    const char16_t* normalized;   // null: not checked
};

TEST(EntryPages, NormalisesOrRefusesTheText)
{
    const PageCase cases[] = {
        {u"6-10,2,4", TRUE, ENTRYPAGES_OK, u"2,4,6-10"},
        {u"10-6", TRUE, ENTRYPAGES_OK, u"6-10"},
        {u"3,1-2", TRUE, ENTRYPAGES_OK, u"1-3"},
        {u"1,1", TRUE, ENTRYPAGES_DUPLICATE, nullptr},
        {u"1-3,2", TRUE, ENTRYPAGES_DUPLICATE, nullptr},
        {u"1,1", FALSE, ENTRYPAGES_OK, u"keep"},
        {u"1-3,2", FALSE, ENTRYPAGES_OK, u"keep"},
        {u"1,", TRUE, ENTRYPAGES_OK, u"1"},
        // A range without its last page is refused, not dropped.
        {u"5-", TRUE, ENTRYPAGES_OPENRANGE, nullptr},
        {u"1,5-", TRUE, ENTRYPAGES_OPENRANGE, nullptr},
        {u"1,5-", FALSE, ENTRYPAGES_OPENRANGE, nullptr},
        {u"1-9999", TRUE, ENTRYPAGES_OK, u"1-9999"},
        {u"1-9999,1", TRUE, ENTRYPAGES_TOOMANY, nullptr},
        {u"", TRUE, ENTRYPAGES_EMPTY, nullptr},
        {u"", FALSE, ENTRYPAGES_OK, u""},
        {u"01", TRUE, ENTRYPAGES_SYNTAX, nullptr},
    };
    for (const PageCase& c : cases) {
        ENTRYPAGECHECK r{};
        // Five characters include the terminator. The preset text shows whether the check wrote a
        // result: with atOk FALSE, "1,1" passes and "keep" must survive.
        std::char_traits<char16_t>::copy(r.szNormalized, u"keep", 5);
        // There is no list to compare with here, so duplicates come from within the text itself.
        // "1-9999,1" names 10000 pages and is reported as too many before its repeated page 1 is.
        EXPECT_EQ(iCheckEntryPages(c.text, c.atOk, FALSE, nullptr, 0, 30, 2, &r), c.result)
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        if (c.normalized != nullptr)
            EXPECT_EQ(std::u16string(r.szNormalized), std::u16string(c.normalized));
    }
}

TEST(EntryPages, DuplicatesNameThePages)
{
    ENTRYPAGECHECK r{};
    ASSERT_EQ(iCheckEntryPages(u"1-3,2", TRUE, FALSE, nullptr, 0, 30, 2, &r), ENTRYPAGES_DUPLICATE);
    ASSERT_EQ(r.cDuplicates, 1);
    EXPECT_EQ(r.asDuplicates[0], 2);
}

TEST(EntryPages, ComparesOnlyWithOtherEntriesOfTheSamePrintTypeGroup)
{
    // An edited index of 30 lies outside this two-entry list, so both entries are compared. Index
    // 0 leaves out the first, which lets "3-5" be confirmed unchanged.
    const PAGERECORD list[] = {Entry(u"3-5", 2), Entry(u"7", 6)};
    struct Case { const char16_t* text; SHORT type; int edited; int result; };
    const Case cases[] = {
        {u"4", 3, 30, ENTRYPAGES_DUPLICATE},   // 2 and 3 share a group
        {u"7", 2, 30, ENTRYPAGES_OK},          // the entry on page 7 is of type 6
        {u"7", 6, 30, ENTRYPAGES_DUPLICATE},
        {u"4", 0, 30, ENTRYPAGES_OK},          // type 0 has its own group
        {u"3-5", 2, 0, ENTRYPAGES_OK},         // the edited entry itself is not compared
    };
    for (const Case& c : cases) {
        ENTRYPAGECHECK r{};
        EXPECT_EQ(iCheckEntryPages(c.text, TRUE, FALSE, list, 2, c.edited, c.type, &r), c.result)
            << "type " << c.type << " edited " << c.edited;
    }
}

TEST(EntryPages, TabPrintingTakesOneSinglePage)
{
    ENTRYPAGECHECK r{};
    EXPECT_EQ(iCheckEntryPages(u"1,2", TRUE, TRUE, nullptr, 0, 30, 2, &r), ENTRYPAGES_TABRULE);
    EXPECT_EQ(iCheckEntryPages(u"1-2", TRUE, TRUE, nullptr, 0, 30, 2, &r), ENTRYPAGES_TABRULE);
    EXPECT_EQ(iCheckEntryPages(u"12", TRUE, TRUE, nullptr, 0, 30, 2, &r), ENTRYPAGES_OK);
}

// ---- list names and the tab spacing ----

struct NameList {
    // The records sit directly behind the head, the layout pOptionRecords expects. The assertion
    // in the test below checks that no padding separates them.
    OPTIONLIST head;
    OPTIONRECORD rec[3];
};

TEST(ListNames, OwnNamePassesAnotherListsNameIsRefused)
{
    NameList l{};
    l.head.sCount = 3;
    const char16_t* names[3] = {u"One", u"Two", u"Three"};
    for (int i = 0; i < 3; ++i) {
        l.rec[i].sValue = static_cast<SHORT>(i + 1);
        std::char_traits<char16_t>::copy(l.rec[i].szName, names[i], std::char_traits<char16_t>::length(names[i]));
    }
    ASSERT_EQ(reinterpret_cast<BYTE*>(pOptionRecords(&l.head)), reinterpret_cast<BYTE*>(&l.rec[0]));
    // The last argument is the index of the list being named, here "Three". Its own name passes
    // with 0; a refusal returns a message id, one for a name in use and another for an empty name.
    EXPECT_EQ(idCheckListName(u"Three", &l.head, 2), 0u);
    EXPECT_EQ(idCheckListName(u"Two", &l.head, 2), 28548u);
    EXPECT_EQ(idCheckListName(u"two", &l.head, 2), 0u);   // case counts
    EXPECT_EQ(idCheckListName(u"", &l.head, 2), 28547u);
}

TEST(TabSpacing, ReducedOnlyWhenTheTabsDoNotFit)
{
    // Five tabs have four gaps. 297 less both 10s leaves 277, about 69 for each gap, so the bound
    // stays 60; 220 leaves 200, and 200 / 4 = 50 lowers it.
    EXPECT_EQ(sFitTabSpacingMax(297, 10, 10, 60, 5), 60);
    EXPECT_EQ(sFitTabSpacingMax(220, 10, 10, 60, 5), 50);
    EXPECT_EQ(sFitTabSpacingMax(50, 10, 10, 60, 1), 60);   // one tab: nothing to divide
    EXPECT_EQ(sFitTabSpacingMax(50, 10, 10, 60, 0), 60);
}

}  // namespace
