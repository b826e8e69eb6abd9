/*
 * Tests the paper catalogue, one writable table whose rows give sizes, captions, names, zoom
 * limits and printer-language ids for a paper code. User papers are the changing part:
 * vRefreshUserPapers brings their sizes from a list into the table, vFormatUserPaperTexts writes
 * their captions and names, and the getters then answer from the table. As that table is shared,
 * the fixture restores it after a test. Unknown codes are tried in several tests, since the
 * functions answer them in different ways.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "settings/papercat.h"

namespace {

// Null becomes a visible text, so a missing string fails the comparison rather than crashing the
// test.
std::u16string S(const WCHAR* p) { return p ? std::u16string(p) : u"<null>"; }

// Restores the writable rows that a test changes.
class SettingsPaperCatalogue : public ::testing::Test {
protected:
    // Without this snapshot, user papers refreshed in one test would upset another, for instance
    // the one that expects 10000 x 10000 for code 513.
    void SetUp() override { std::memcpy(saved_, pGetPaperCatalogue(), sizeof(saved_)); }
    void TearDown() override { std::memcpy(pGetPaperCatalogue(), saved_, sizeof(saved_)); }
    PAPERENTRY saved_[PAPERCAT_ROWS];
};

// Width and length are thousandths of an inch whatever the unit is: 8500 is captioned 215.9 mm
// with unit 1 and 8.500 inch with unit 2.
USERPAPERLIST UserPapers(LONG w, LONG l, SHORT unit) {
    USERPAPERLIST list;
    std::memset(&list, 0, sizeof(list));
    for (USERPAPER& u : list.aEntry) {
        u.lWidth = w;
        u.lLength = l;
        u.sUnit = unit;
    }
    return list;
}

TEST_F(SettingsPaperCatalogue, RowsInTableOrder) {
    const PAPERENTRY* t = pGetPaperCatalogue();
    // Rows are not in order of code, and code 0 stands in empty ones, so a code says nothing about
    // its row.
    const std::pair<int, SHORT> rows[] = {
        {0, 257},     {1, 512},     {2, 513},    {10, 521},   {11, 256},   {12, 8},     {14, 2057},
        {33, 14},     {51, 1025},   {52, 4104},  {91, 5121},  {92, 8200},  {129, 8582}, {130, 12296},
        {167, 12678}, {168, 42},    {169, 4138}, {170, 8234}, {171, 12330}, {172, 331}, {174, 2381},
        {176, 2382},  {177, 0},     {179, 0},
    };
    for (auto [row, code] : rows) EXPECT_EQ(+t[row].sCode, code) << "row " << row;
    // Code 14 stands twice in each family; the first row wins.
    EXPECT_EQ(+t[30].sCode, 14);
    EXPECT_EQ(+t[33].sCode, 14);
}

TEST_F(SettingsPaperCatalogue, SizesInThreeUnits) {
    struct Case {
        SHORT code;
        LONG mmW, mmL, exactW, exactL, inW, inL;
    };
    // Inches are cut, not rounded: 21000 / 2540 = 8.2677 gives 8267. Code 2057, the rotated form
    // of 9, has the same width and length as 9; they are not swapped.
    const Case cases[] = {
        {9, 21000, 29700, 21000, 29700, 8267, 11692},
        {2057, 21000, 29700, 21000, 29700, 8267, 11692},
        {330, 30480, 45720, 30480, 45720, 12000, 18000},
        {1, 21590, 27940, 21590, 27940, 8500, 11000},
        {12296, 29700, 42000, 29700, 42000, 11692, 16535},
        {257, 10000, 10000, 10000, 10000, 100, 100},   // no size: the defaults
        {513, 10000, 10000, 10000, 10000, 100, 100},   // user paper never refreshed
        {256, 10000, 10000, 10000, 10000, 100, 100},
    };
    for (const Case& c : cases) {
        LONG w = -1, l = -1;
        GetPaperSizeHundredthMm(c.code, &w, &l);
        EXPECT_EQ(w, c.mmW) << c.code;
        EXPECT_EQ(l, c.mmL) << c.code;
        GetPaperSizeHundredthMmExact(c.code, &w, &l);
        EXPECT_EQ(w, c.exactW) << c.code;
        EXPECT_EQ(l, c.exactL) << c.code;
        GetPaperSizeThousandthInch(c.code, &w, &l);
        EXPECT_EQ(w, c.inW) << c.code;
        EXPECT_EQ(l, c.inL) << c.code;
    }
    // Two different marks, so that an unknown code is seen to leave both outputs alone. Callers
    // have to set their own defaults first.
    LONG w = -7, l = -8;
    GetPaperSizeHundredthMm(999, &w, &l);
    GetPaperSizeThousandthInch(999, &w, &l);
    GetPaperSizeHundredthMmExact(999, &w, &l);
    EXPECT_EQ(w, -7);
    EXPECT_EQ(l, -8);
    GetPaperSizeHundredthMm(9, nullptr, nullptr);
}

TEST_F(SettingsPaperCatalogue, NamesCaptionsAndEmptyRows) {
    EXPECT_EQ(S(GetPaperSizeText(8)), u"(297x420mm)");
    EXPECT_EQ(S(GetPaperSizeText(4104)), u"(297x420mm)");
    EXPECT_EQ(S(GetPaperSizeText(8200)), u"");  // no caption from 0x2000 on
    EXPECT_EQ(S(GetPaperSizeText(257)), u"             ");
    EXPECT_EQ(S(GetPaperSizeText(390)), u"(  4x 6inch)");
    // An unknown code gives null, while a known row without a caption gives an empty text, as 8200
    // does; callers have to allow for both.
    EXPECT_EQ(GetPaperSizeText(999), nullptr);
    EXPECT_EQ(GetPaperName(999), nullptr);
    // Code 0 names the first empty row.
    EXPECT_EQ(GetPaperName(0), pGetPaperCatalogue()[177].szName);
    // Names are empty until loaded; the name ids are in the rows.
    EXPECT_EQ(S(GetPaperName(8)), u"");
    const PAPERENTRY* t = pGetPaperCatalogue();
    EXPECT_EQ(+t[12].lNameId, 21210);
    EXPECT_EQ(+t[0].lNameId, 21316);
    EXPECT_EQ(+t[11].lNameId, 21559);
}

TEST_F(SettingsPaperCatalogue, FedRotatedPairs) {
    EXPECT_EQ(+g_RotatedPaperPairs[0].sRotated, 2057);
    EXPECT_EQ(+g_RotatedPaperPairs[0].sBase, 9);
    EXPECT_EQ(+g_RotatedPaperPairs[12].sRotated, 6153);
    EXPECT_EQ(+g_RotatedPaperPairs[12].sBase, 4105);
    EXPECT_EQ(+g_RotatedPaperPairs[47].sBase, 334 + 0x3000);
    // A rotated code is its base plus 0x800, for example 9 + 2048 = 2057.
    for (const ROTATEDPAPERPAIR& p : g_RotatedPaperPairs) EXPECT_EQ(+p.sRotated, p.sBase + 0x800);
    EXPECT_EQ(wBaseOfRotatedCode(2057), 9);
    EXPECT_EQ(wBaseOfRotatedCode(9), -1);
    EXPECT_EQ(wRotatedOfBaseCode(9), 2057);
    // 14 has no rotated form, so 0x800 must not simply be added to a code.
    EXPECT_EQ(wRotatedOfBaseCode(14), -1);
    EXPECT_EQ(wRotatedOfBaseCode(332), 2380);
    EXPECT_TRUE(bIsRotatedPaperCode(14370));
    EXPECT_FALSE(bIsRotatedPaperCode(9));
    EXPECT_TRUE(bHasRotatedVariant(12289));
    EXPECT_FALSE(bHasRotatedVariant(8));
}

TEST_F(SettingsPaperCatalogue, LargestZoom) {
    const std::pair<SHORT, LONG> cases[] = {{9, 400}, {330, 300}, {8, 300}, {1, 400}, {3, 300}, {999, 400}};
    for (auto [code, zoom] : cases) EXPECT_EQ(LargestZoomForPaper(code), zoom) << code;
    // A user paper of 40 x 60 inches does not fit even at 100 %.
    USERPAPERLIST big = UserPapers(40000, 60000, 2);
    // The zoom is worked out from the table, so the sizes must be put there first.
    vRefreshUserPapers(&big);
    EXPECT_EQ(LargestZoomForPaper(256), 100);
}

TEST_F(SettingsPaperCatalogue, UserPapersRefreshAndCaptions) {
    USERPAPERLIST list = UserPapers(8500, 11000, 1);
    std::u16string name = u"My paper with a name longer than thirty-one";
    std::memcpy(list.aEntry[2].szName, name.c_str(), 31 * sizeof(WCHAR));
    list.aEntry[2].szName[31] = u'!';  // not terminated within the field
    // Entry 9 belongs to code 256 and not to 522, hence the caption in inches for 256 below.
    list.aEntry[9].sUnit = 2;
    vRefreshUserPapers(&list);
    vFormatUserPaperTexts(&list);
    EXPECT_EQ(S(GetPaperSizeText(513)), u"215.9x279.4mm");
    EXPECT_EQ(S(GetPaperSizeText(256)), u"8.500x11.000inch");
    // Entry 2 belongs to code 515, that is 513 + 2. The name is cut at 31 characters to leave room
    // for a terminator, so the exclamation mark is gone.
    EXPECT_EQ(S(GetPaperName(515)), name.substr(0, 31));
    LONG w = 0, l = 0;
    GetPaperSizeHundredthMm(513, &w, &l);
    EXPECT_EQ(w, 21590);
    EXPECT_EQ(l, 27940);
    GetPaperSizeHundredthMmExact(513, &w, &l);
    EXPECT_EQ(w, 21590);
    EXPECT_EQ(l, 27940);
    GetPaperSizeThousandthInch(513, &w, &l);
    EXPECT_EQ(w, 8500);
    EXPECT_EQ(l, 11000);
    // Other rows are untouched; a null list changes nothing.
    vRefreshUserPapers(nullptr);
    vFormatUserPaperTexts(nullptr);
    EXPECT_EQ(S(GetPaperSizeText(9)), u"(210x297mm)");
    EXPECT_EQ(S(GetPaperSizeText(513)), u"215.9x279.4mm");
}

TEST_F(SettingsPaperCatalogue, LargestExtent) {
    DWORD w = 0, l = 0;
    vGetLargestPaperExtent(nullptr, &w, &l);
    EXPECT_EQ(w, 30480u);  // 12 x 18 inch
    EXPECT_EQ(l, 45720u);
    USERPAPERLIST list = UserPapers(14000, 19000, 1);  // 355.6 x 482.6 mm
    vRefreshUserPapers(&list);
    vGetLargestPaperExtent(&list, &w, &l);
    EXPECT_EQ(w, 35560u);
    EXPECT_EQ(l, 48260u);
    // A long paper counts as 0 x 0.
    for (USERPAPER& u : list.aEntry) u.sLongPaper = 1;
    // The table still holds 14000 x 19000 from the refresh, so the smaller answer shows that user
    // sizes are taken from the list and not from the rows.
    vGetLargestPaperExtent(&list, &w, &l);
    EXPECT_EQ(w, 30480u);
    EXPECT_EQ(l, 45720u);
}

// What the graphics library reads: the ids at 172, 174 and 176 and the PJL
// name at 178 of the same rows.
TEST_F(SettingsPaperCatalogue, RendererIdsAndPjlNamesFromTheSameTable) {
    struct Case {
        SHORT code;
        SHORT pcl5;
        SHORT xl;
        std::u16string pjl;
    };
    // A -1 stands for no id. Papers without an XL id may still have a PCL5 id, such as 101, so the
    // two have to be tested separately; 257 and 999 have neither id nor name.
    const Case cases[] = {
        {9, 26, 2, u"A4"},           {1, 2, 0, u"LETTER"},          {4105, 176, 122, u"FBA4"},
        {2057, 26, 2, u"A4"},        {8201, 126, 162, u"WFBA4"},    {12297, 226, 202, u"WFBA4"},
        {8, 27, 5, u"A3"},           {4097, 152, 120, u"FBP8HALFX11"}, {513, 101, -1, u"CUSTOMPAPER0"},
        {256, 101, -1, u"CUSTOMPAPER9"}, {257, -1, -1, u""},         {1033, 101, -1, u"FBA4TAB"},
        {4456, 251, -1, u"FB8KC"},   {8234, 201, -1, u"WFBISOB4"},  {999, -1, -1, u""},
        {14, 101, -1, u"P8HALFX13"}, {20, 81, 6, u"COM10"},
    };
    const BYTE* raw = reinterpret_cast<const BYTE*>(pGetPaperCatalogue());
    for (const Case& c : cases) {
        EXPECT_EQ(sGetPcl5PaperId(c.code), c.pcl5) << c.code;
        EXPECT_EQ(sGetPclXlPaperId(c.code), c.xl) << c.code;
        WCHAR name[32];
        EXPECT_EQ(cchGetPjlPaperName(c.code, name, 32), static_cast<int>(c.pjl.size())) << c.code;
        EXPECT_EQ(std::u16string(name), c.pjl) << c.code;
    }
    // Read by offset, as the front end does, for A4 (row 13).
    const BYTE* a4 = raw + 13 * 232;
    // Row 13 begins at byte 13 * 232 = 3016. Row size and offsets are fixed for such readers: a
    // field put in before 178 would shift what they read.
    SHORT code, pcl5, xl;
    std::memcpy(&code, a4 + 0, 2);
    std::memcpy(&pcl5, a4 + 172, 2);
    std::memcpy(&xl, a4 + 174, 2);
    EXPECT_EQ(code, 9);
    EXPECT_EQ(pcl5, 26);
    EXPECT_EQ(xl, 2);
    EXPECT_EQ(a4[176], 0);
    WCHAR pjl[3];
    std::memcpy(pjl, a4 + 178, sizeof(pjl));
    EXPECT_EQ(pjl[0], u'A');
    EXPECT_EQ(pjl[1], u'4');
    EXPECT_EQ(pjl[2], 0);
    // The class-1 row of 4105.
    const PAPERENTRY* t = pGetPaperCatalogue();
    const PAPERENTRY* fb = nullptr;
    for (int r = 0; r < PAPERCAT_ROWS && !fb; ++r)
        if (t[r].sCode == 4105) fb = &t[r];
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(raw[(reinterpret_cast<const BYTE*>(fb) - raw) + 176], 1);
    // A short buffer cuts the name.
    WCHAR small[4];
    // A size of 4 leaves 3 characters and the terminator, and the answer is the length after the
    // cut.
    EXPECT_EQ(cchGetPjlPaperName(4097, small, 4), 3);
    EXPECT_EQ(std::u16string(small), u"FBP");
    EXPECT_EQ(cchGetPjlPaperName(9, nullptr, 4), 0);
}

TEST_F(SettingsPaperCatalogue, EveryPaperRowHasAPjlName) {
    const PAPERENTRY* t = pGetPaperCatalogue();
    for (int r = 0; r < PAPERCAT_ROWS; ++r) {
        WCHAR name[PAPERCAT_PJL_CCH + 1];
        int n = cchGetPjlPaperName(t[r].sCode, name, PAPERCAT_PJL_CCH + 1);
        // These codes have no PJL name; a new row without one has to be added to this condition.
        if (t[r].sCode == 257 || t[r].sCode == 512 || t[r].sCode == 0)
            EXPECT_EQ(n, 0) << "row " << r;
        else
            EXPECT_GT(n, 0) << "row " << r;
    }
}

}  // namespace
