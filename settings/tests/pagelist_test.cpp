/*
 * Tests how page ranges written as text become sorted lists of numbers in a fixed store, and how
 * they become text again. Parsing expands the ranges and puts them into slot 2; formatting reads
 * that slot back and writes it behind the section code /C. Small helpers wrap the calls so that
 * the cases read as plain comparisons. Much of the rest concerns limits: 30 pages to a slot, four
 * characters to a page number, and buffers that must not be overrun.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "settings/pagelist.h"

namespace {

std::vector<SHORT> Expand(const std::u16string& text, int max, int* result) {
    // One element even for a maximum of 0, so that this case is tried with a real array; a null
    // one is refused on its own.
    std::vector<SHORT> out(static_cast<size_t>(max > 0 ? max : 1), -999);
    *result = cExpandPageRanges(text.c_str(), out.data(), max);
    out.resize(static_cast<size_t>(*result > 0 ? *result : 0));
    return out;
}

std::vector<SHORT> Slot(const PAGELIST& list, int slot) {
    SHORT pages[PAGELIST_SLOT_PAGES] = {};
    // Valid for slots 1 to 8: another slot leaves n at -1, and the range below would then end
    // before it begins.
    int n = -1;
    EXPECT_TRUE(bGetPageListSlot(&list, slot, &n, pages));
    return std::vector<SHORT>(pages, pages + n);
}

// Needs the zeroed list, since parsing leaves the other slots alone, and its own copy of the text,
// since vParsePageList cuts the text it is given.
PAGELIST Parse(const std::u16string& text) {
    PAGELIST list;
    std::memset(&list, 0, sizeof(list));
    std::u16string buf = text;
    vParsePageList(&list, buf.data());
    return list;
}

std::u16string Format(const PAGELIST& list, int cch = 158) {
    std::vector<WCHAR> out(static_cast<size_t>(cch) + 1, u'#');
    vFormatPageList(&list, out.data(), cch);
    return std::u16string(out.data());
}

TEST(SettingsPageList, LayoutOfTheStore) {
    // Fixed binary layout: eight bytes, then eight slots of 30 SHORTs, 60 bytes each. Slot n has
    // index n - 1, so slot 2 begins at 8 + 60 = 68.
    EXPECT_EQ(offsetof(PAGELIST, asPages), 8u);
    PAGELIST list;
    auto* base = reinterpret_cast<BYTE*>(&list);
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(reinterpret_cast<BYTE*>(list.asPages[n - 1]) - base, 8 + (n - 1) * 60);
    EXPECT_EQ(cbPageListText(), 316);
    EXPECT_EQ(g_PageListSections[0].bSlot, 2);
    EXPECT_EQ(g_PageListSections[0].bMaxPages, 30);
    EXPECT_EQ(g_PageListSections[1].bSlot, 0);
}

TEST(SettingsPageList, ExpandsEverySyntax) {
    struct Case {
        std::u16string text;
        std::vector<SHORT> pages;
    };
    // Expanding keeps order and repeats as typed, as with 7,2,2; sorting comes later, when pages
    // are stored. A backward range such as 5-3 still runs upwards.
    const Case cases[] = {
        {u"1-3,5", {1, 2, 3, 5}},
        {u"5-3", {3, 4, 5}},
        {u"7,2,2", {7, 2, 2}},
        {u"12345", {1234}},         // a page number is its first four characters
        {u"1,,3", {1, 0, 3}},       // an empty item is page 0
        {u"1-3-5", {1, 2, 3, 5}},   // the token that ends a range is not a new start
        {u"9999", {9999}},
        {u"0", {0}},
        {u"4-4", {4}},
    };
    for (const Case& c : cases) {
        int n = 0;
        EXPECT_EQ(Expand(c.text, 30, &n), c.pages) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(n, static_cast<int>(c.pages.size()));
    }
}

TEST(SettingsPageList, RefusesWithItsCodes) {
    struct Case {
        const char16_t* text;
        int max;
        int result;
    };
    // A result of -1 means more pages than the array holds: 1-31 would take 31 places of 30.
    // Unfinished or empty texts give 0.
    const Case cases[] = {
        {u"", 30, 0},       // empty text
        {u"1-", 30, 0},     // a range left open
        {u"1,2,3-", 30, 0},
        {u"1,", 30, 0},     // nothing after the last separator
        {u"1-31", 30, -1},  // a range larger than the maximum
        {u"1-30", 30, 30},
        {u"31,1-30", 30, -1},  // the array fills while the range is written
        {u"1,2,3", 2, -1},
        {u"1,2", 0, 0},
    };
    for (const Case& c : cases) {
        int n = 0;
        Expand(c.text, c.max, &n);
        EXPECT_EQ(n, c.result) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    }
    SHORT out[4];
    EXPECT_EQ(cExpandPageRanges(nullptr, out, 4), 0);
    EXPECT_EQ(cExpandPageRanges(u"1", nullptr, 4), 0);
}

TEST(SettingsPageList, ParsesNumbersOfFourCharacters) {
    SHORT out[8] = {};
    // No separator is needed after four characters: the 5 starts a number of its own, whereas
    // cExpandPageRanges drops it.
    EXPECT_EQ(cParsePageNumbers(u"12345", out, 8), 2);
    EXPECT_EQ(out[0], 1234);
    EXPECT_EQ(out[1], 5);
    EXPECT_EQ(cParsePageNumbers(u"1,,3", out, 8), 2);  // empty items are skipped here
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 3);
    // A full array ends the parse quietly with its size; cExpandPageRanges answers -1 for the same
    // text.
    EXPECT_EQ(cParsePageNumbers(u"1,2,3", out, 2), 2);
    // Characters are not checked: each counts its code minus that of "0".
    EXPECT_EQ(cParsePageNumbers(u":", out, 1), 1);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(cParsePageNumbers(nullptr, out, 8), 0);
    EXPECT_EQ(cParsePageNumbers(u"1", out, 0), 0);
}

TEST(SettingsPageList, ParsesTextsIntoSlotTwo) {
    struct Case {
        std::u16string text;
        std::vector<SHORT> slot2;
    };
    const Case cases[] = {
        {u"1-3,5", {1, 2, 3, 5}},
        {u"/C1-3,5", {1, 2, 3, 5}},
        {u"7,2,2", {2, 2, 7}},
        {u"1,,3", {0, 1, 3}},
        {u"1-", {}},
        {u"1,2/C3,4", {1, 2}},     // the leading text replaces the section
        {u"/C1,2/C3", {1, 2}},     // of several sections the first wins
        {u"/X5", {}},              // an unknown code and what follows it are dropped
        {u"4/X5", {4}},
        {u"1-31", {}},             // more than 30 pages: stored empty
        {u"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Slot(Parse(c.text), 2), c.slot2) << std::string(c.text.begin(), c.text.end());
}

TEST(SettingsPageList, ParsingCutsTheTextAndLeavesOtherSlots) {
    PAGELIST list;
    std::memset(&list, 0, sizeof(list));
    SHORT five[] = {5, 6};
    bSetPageListSlot(&list, 2, 5, five);
    bSetPageListSlot(&list, 2, 2, five);
    std::u16string text = u"1,2/C3,4";
    vParsePageList(&list, text.data());
    // The text is cut at the slash, so the caller's string is shorter after the call and has to be
    // writable.
    EXPECT_EQ(std::u16string(text.c_str()), u"1,2");
    EXPECT_EQ(Slot(list, 5), (std::vector<SHORT>{5, 6}));
    EXPECT_EQ(Slot(list, 2), (std::vector<SHORT>{1, 2}));
    // A text with no section empties slot 2.
    std::u16string empty;
    vParsePageList(&list, empty.data());
    EXPECT_TRUE(Slot(list, 2).empty());
}

TEST(SettingsPageList, FormatsRangesAndRoundTrips) {
    struct Case {
        std::vector<SHORT> pages;
        std::u16string text;
    };
    const Case cases[] = {
        {{1, 2, 4, 5, 6, 9}, u"1-2,4-6,9"},
        {{5, 6}, u"5-6"},
        {{2, 2, 7}, u"2,2,7"},
        {{0, 1, 3}, u"0-1,3"},
        {{9999}, u"9999"},
    };
    for (const Case& c : cases) {
        WCHAR out[64];
        // The answer counts the terminator: "1-2,4-6,9" has 9 characters and gives 10.
        EXPECT_EQ(cchFormatPageRanges(c.pages.data(), static_cast<int>(c.pages.size()), out, 64),
                  static_cast<int>(c.text.size()) + 1);
        EXPECT_EQ(std::u16string(out), c.text);
        // The text parses back into the same pages.
        PAGELIST list = Parse(c.text);
        // This holds because the cases are in rising order; pages out of order would come back
        // sorted.
        EXPECT_EQ(Slot(list, 2), c.pages);
        EXPECT_EQ(Format(list), u"/C" + c.text);
    }
    PAGELIST list = Parse(u"/C1-3,5");
    EXPECT_EQ(Format(list), u"/C1-3,5");
    EXPECT_EQ(Format(Parse(u"")), u"");
}

TEST(SettingsPageList, FormattingStaysInsideItsBuffer) {
    SHORT pages[] = {1, 3, 5};
    WCHAR out[8] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#'};
    EXPECT_EQ(cchFormatPageRanges(pages, 3, out, 5), 0);  // "1,3,5" needs 6
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[5], u'#');
    EXPECT_EQ(cchFormatPageRanges(pages, 3, out, 6), 6);
    EXPECT_EQ(cchFormatPageRanges(pages, 0, out, 6), 0);
    EXPECT_EQ(cchFormatPageRanges(nullptr, 3, out, 6), 0);
    // A store with numbers whose text is longer than the buffer (negative
    // pages from a foreign DEVMODE, a count beyond 30) is left out.
    PAGELIST list;
    std::memset(&list, 0, sizeof(list));
    list.abCount[1] = 200;
    // Steps of two keep the numbers from joining into ranges: 30 texts of 6 characters and 29
    // commas make 209, more than 158.
    for (int i = 0; i < 30; ++i) list.asPages[1][i] = static_cast<SHORT>(-30000 + 2 * i);
    EXPECT_EQ(Format(list), u"");
    // The count of 200 is cut to the 30 places of a slot, or reading would run on past it.
    EXPECT_EQ(Slot(list, 2).size(), 30u);
    // Too small for the section code.
    EXPECT_EQ(Format(Parse(u"1"), 2), u"");
    EXPECT_EQ(Format(Parse(u"1"), 4), u"/C1");
}

TEST(SettingsPageList, SlotsKeepTheThirtySmallestAndIgnoreBadSlots) {
    PAGELIST list;
    std::memset(&list, 0, sizeof(list));
    std::vector<SHORT> forty;
    for (int i = 40; i >= 1; --i) forty.push_back(static_cast<SHORT>(i));
    // Sorting has to come before the cut: the first 30 of this falling list are 40 to 11, yet 1 to
    // 30 are kept.
    EXPECT_TRUE(bSetPageListSlot(&list, 40, 3, forty.data()));
    std::vector<SHORT> expected;
    for (int i = 1; i <= 30; ++i) expected.push_back(static_cast<SHORT>(i));
    EXPECT_EQ(Slot(list, 3), expected);

    PAGELIST before = list;
    // Slots 0 and 9 do not exist, but the answer is TRUE as well, so the return value does not
    // show that nothing was stored.
    EXPECT_TRUE(bSetPageListSlot(&list, 40, 0, forty.data()));
    EXPECT_TRUE(bSetPageListSlot(&list, 40, 9, forty.data()));
    EXPECT_EQ(std::memcmp(&before, &list, sizeof(list)), 0);
    int n = 77;
    SHORT out[30];
    EXPECT_TRUE(bGetPageListSlot(&list, 9, &n, out));
    EXPECT_EQ(n, 77);
    EXPECT_TRUE(bClearPageListSlot(&list, 3));
    EXPECT_TRUE(Slot(list, 3).empty());
    EXPECT_EQ(list.asPages[2][0], 0);
}

TEST(SettingsPageList, SortsAndCountsDigits) {
    SHORT pages[] = {9, -1, 3, 3, 0};
    vSortPages(pages, 5);
    EXPECT_EQ(std::vector<SHORT>(pages, pages + 5), (std::vector<SHORT>{-1, 0, 3, 3, 9}));
    // The minus sign is not counted. -32768 is the edge case, since its negative does not fit a
    // SHORT.
    const std::pair<SHORT, int> digits[] = {{0, 1}, {9, 1}, {10, 2}, {9999, 4}, {32767, 5}, {-32768, 5}, {-7, 1}};
    for (auto [v, d] : digits) EXPECT_EQ(cDecimalDigits(v), d) << v;
}

}  // namespace
