/*
 * Puts fixed queries to the option database and compares the answers with known numbers and texts.
 * A database is opened for a country, which settles its region and so its defaults; lQueryOption
 * then takes a feature, an operation, an output, an index and a size whose meaning depends on the
 * operation. Numbers come from static tables, option names from a resource library in the
 * directory held by one shared buffer. That buffer is filled before a database is opened and
 * emptied after the test. The last tests walk the tables themselves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "rx/paths.h"
#include "rx/userres.h"
#include "rx/winbase.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "settings/optiondb.h"
#include "settings/papercat.h"
#include "settings/strcache.h"

namespace {

// The driver directory with the string-resource library in it, as the
// printer's driver directory of the settings core.
void UseDriverDirectory() {
    std::u16string dir = rx::DriverDirectoryW() + u"\\";
    rx::WCopy(pGetDriverDirectory(), MAX_PATH, dir);
}

// Countries 49 and 1 have different default papers (9 and 1), so a test can set two regions side
// by side. The fixture owns both handles; tests for other countries close their own.
class SettingsOptionDb : public ::testing::Test {
protected:
    void SetUp() override {
        // Library and directory must be in place before the first open, because hModule is set by
        // then: without the installed library it stays null and names come back empty.
        rxtest::InstallDeliverable("RUVA6T2.DLL");
        UseDriverDirectory();
        metric_ = pOpenOptionDB(49);
        letter_ = pOpenOptionDB(1);
        ASSERT_NE(metric_, nullptr);
        ASSERT_NE(letter_, nullptr);
        ASSERT_NE(metric_->hModule, nullptr);
    }
    void TearDown() override {
        // TearDown also runs when an ASSERT ended SetUp early, so a handle may still be null here;
        // vCloseOptionDB accepts that.
        vCloseOptionDB(metric_);
        vCloseOptionDB(letter_);
        // The buffer outlives the test, so it is emptied lest the next one start with this test's
        // directory.
        pGetDriverDirectory()[0] = 0;
    }
    rxtest::TempRoot root_;
    OPTIONDB* metric_ = nullptr;
    OPTIONDB* letter_ = nullptr;
};

TEST_F(SettingsOptionDb, RegionDecidesThePaperDefault) {
    // Pairs of country and expected paper. Countries 0 and 0xFFFFFFFF are not refused: they open a
    // database with paper 1, just as country 1 does.
    const std::pair<DWORD, LONG> cases[] = {{49, 9}, {1, 1}, {81, 9}, {2, 1}, {52, 1}, {673, 1}, {44, 9},
                                            {995, 9}, {420, 1}, {0, 1}, {0xFFFFFFFFu, 1}};
    for (auto [country, paper] : cases) {
        OPTIONDB* db = pOpenOptionDB(country);
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(lGetOptionDefault(db, 0), paper) << "country " << country;
        vCloseOptionDB(db);
    }
    EXPECT_EQ(dwRegionOfCountry(81), OPTDB_REGION_JAPAN);
    EXPECT_EQ(dwRegionOfCountry(49), OPTDB_REGION_METRIC);
    EXPECT_EQ(dwRegionOfCountry(1), OPTDB_REGION_LETTER);
}

// Operations 1, 6, 7, 8, 9 and 10 over the four kinds of feature.
TEST_F(SettingsOptionDb, CountsValuesDefaultsAndLimits) {
    struct Case {
        WORD feature;
        LONG op;
        LONG arg5;
        LONG result;
        bool writes;  // the output is written (else left as it was)
    };
    // The return value alone cannot tell a real 0 from a refusal: feature 530 answers value 0 and
    // writes it, while feature 7 has no default and writes nothing. Feature 0 has 39 options, so
    // index 38 is the last, and 39 and -1 are refused.
    const Case cases[] = {
        {0, OPTDB_COUNT, 0, 39, false},     {11, OPTDB_COUNT, 0, 40, false},   {697, OPTDB_COUNT, 0, 3, false},
        {2, OPTDB_COUNT, 0, 1, false},      {530, OPTDB_COUNT, 0, 2, false},   {7, OPTDB_COUNT, 0, 0, false},
        {0xFFFF, OPTDB_COUNT, 0, 0, false},
        {0, OPTDB_VALUE, 1, 9, true},       {0, OPTDB_VALUE, 38, 512, true},   {0, OPTDB_VALUE, 39, 0, false},
        {0, OPTDB_VALUE, -1, 0, false},     {2, OPTDB_VALUE, 0, 1, true},      {2, OPTDB_VALUE, 1, 0, false},
        {530, OPTDB_VALUE, 0, 0, true},     {140, OPTDB_DEFVALUE, 0, 1, true}, {26, OPTDB_DEFVALUE, 0, 100, true},
        {55, OPTDB_DEFVALUE, 0, 3, true},   {91, OPTDB_DEFVALUE, 0, 0, true},  {42, OPTDB_DEFVALUE, 0, 2, true},
        {205, OPTDB_DEFVALUE, 0, 2, true},  {7, OPTDB_DEFVALUE, 0, 0, false},
        {2, OPTDB_MIN, 0, 1, true},         {2, OPTDB_MAX, 0, 999, true},      {2, OPTDB_STEP, 0, 1, true},
        {56, OPTDB_MIN, 0, -2, true},       {170, OPTDB_MIN, 0, -5, true},     {170, OPTDB_MAX, 0, 1, true},
        {671, OPTDB_MIN, 0, 0, true},       {671, OPTDB_MAX, 0, 12, true},     {671, OPTDB_STEP, 0, 0, true},
        {670, OPTDB_MAX, 0, -1, true},      {693, OPTDB_MIN, 0, 1, true},
        {0, OPTDB_MIN, 0, 0, false},        {500, OPTDB_MAX, 0, 0, false},     {500, OPTDB_STEP, 0, 0, false},
    };
    for (const Case& c : cases) {
        // No case expects this pattern, so finding it afterwards proves that the output was not
        // touched.
        LONG out = 0x5A5A5A5A;
        EXPECT_EQ(lQueryOption(metric_, c.feature, c.op, &out, c.arg5, 0), c.result)
            << "feature " << c.feature << " op " << c.op;
        if (c.writes)
            EXPECT_EQ(out, c.result) << "feature " << c.feature << " op " << c.op;
        else
            EXPECT_EQ(out, 0x5A5A5A5A) << "feature " << c.feature << " op " << c.op;
        // These operations also answer without an output buffer.
        EXPECT_EQ(lQueryOption(metric_, c.feature, c.op, nullptr, c.arg5, 0), c.result);
    }
    EXPECT_EQ(lGetOptionDefault(metric_, 7), 0);
}

TEST_F(SettingsOptionDb, NamesOfOptionsComeFromTheResourceLibrary) {
    WCHAR name[32];
    // For option names the size is in characters, and the answer is the text length without the
    // terminator.
    EXPECT_EQ(lQueryOption(metric_, 0, OPTDB_NAME, name, 0, 32), 2);
    EXPECT_EQ(std::u16string(name), u"A3");
    EXPECT_EQ(lQueryOption(metric_, 0, OPTDB_DEFNAME, name, 0, 32), 2);
    EXPECT_EQ(std::u16string(name), u"A4");
    EXPECT_EQ(lQueryOption(letter_, 0, OPTDB_DEFNAME, name, 0, 32), 6);
    EXPECT_EQ(std::u16string(name), u"Letter");
    // Cut to n - 1 characters.
    EXPECT_EQ(lQueryOption(letter_, 0, OPTDB_DEFNAME, name, 0, 4), 3);
    EXPECT_EQ(std::u16string(name), u"Let");
    // No name id, a name id without a text (21200), an index out of range.
    name[0] = u'x';
    EXPECT_EQ(lQueryOption(metric_, 33, OPTDB_NAME, name, 0, 32), 0);
    // The option exists but has no text, so the buffer is emptied: the x set above is gone.
    EXPECT_EQ(name[0], 0);
    EXPECT_EQ(lQueryOption(metric_, 406, OPTDB_NAME, name, 1, 32), 0);
    name[0] = u'x';
    // An index past the last option leaves the buffer alone, so after a 0 the old text may still
    // stand in it.
    EXPECT_EQ(lQueryOption(metric_, 0, OPTDB_NAME, name, 39, 32), 0);
    EXPECT_EQ(name[0], u'x');
    EXPECT_EQ(lQueryOption(metric_, 0, OPTDB_NAME, nullptr, 0, 32), 0);
    EXPECT_EQ(lQueryOption(metric_, 2, OPTDB_NAME, name, 0, 32), 0);  // a range has no name
    // All names, one slot of n characters per option.
    std::vector<WCHAR> all(5 * 20, u'#');
    // The answer is the room covered, 5 options times 20 characters, not the length of the texts.
    // "Default Output Tray" has 19 characters and just fits its slot with the terminator.
    EXPECT_EQ(lQueryOption(metric_, 28, OPTDB_NAMES, all.data(), 0, 20), 100);
    EXPECT_EQ(std::u16string(&all[0]), u"Default Output Tray");
    EXPECT_EQ(std::u16string(&all[20]), u"Output Bin 1");
    EXPECT_EQ(std::u16string(&all[80]), u"Output Bin 4");
    // The custom paper and media types are named each after its own number.
    for (WORD feature : {WORD{152}, WORD{153}}) {
        std::vector<WCHAR> types(10 * 20, u'#');
        EXPECT_EQ(lQueryOption(metric_, feature, OPTDB_NAMES, types.data(), 0, 20), 200);
        for (int i = 0; i < 10; ++i) {
            std::string expected = "Paper Type " + std::to_string(i + 1);
            EXPECT_EQ(std::u16string(&types[i * 20]), std::u16string(expected.begin(), expected.end()))
                << "feature " << feature << " option " << i;
        }
    }
    EXPECT_EQ(lQueryOption(metric_, 28, OPTDB_NAMES, nullptr, 0, 20), 0);
    EXPECT_EQ(lQueryOption(metric_, 2, OPTDB_NAMES, all.data(), 0, 20), 0);
}

TEST_F(SettingsOptionDb, DefaultTextsByRegionAndBufferSize) {
    // For text features the size is in bytes, not in characters as for option names: 256 WCHARs
    // are passed as 512.
    WCHAR text[256];
    EXPECT_EQ(lQueryOption(metric_, 530, OPTDB_DEFNAME, text, 0, 512), 4);
    EXPECT_EQ(std::u16string(text), u"1033");
    EXPECT_EQ(lQueryOption(letter_, 530, OPTDB_DEFNAME, text, 0, 512), 4);
    EXPECT_EQ(std::u16string(text), u"1025");
    // A buffer of exactly the text's size (10 bytes) receives the empty text.
    text[0] = u'x';
    EXPECT_EQ(lQueryOption(metric_, 530, OPTDB_DEFNAME, text, 0, 10), 0);
    EXPECT_EQ(text[0], 0);
    // "1033" with its terminator takes (4 + 1) * 2 = 10 bytes; the buffer has to be larger than
    // that, and 12 is.
    EXPECT_EQ(lQueryOption(metric_, 530, OPTDB_DEFNAME, text, 0, 12), 4);
    EXPECT_EQ(std::u16string(text), u"1033");
    EXPECT_EQ(lQueryOption(metric_, 522, OPTDB_NAME, text, 0, 512), 8);
    EXPECT_EQ(std::u16string(text), u"ＭＳ Ｐゴシック");
    EXPECT_EQ(lQueryOption(metric_, 564, OPTDB_NAME, text, 0, 512), 4);
    EXPECT_EQ(std::u16string(text), u"4132");
    EXPECT_EQ(lQueryOption(metric_, 693, OPTDB_DEFNAME, text, 0, 512), 1);
    EXPECT_EQ(std::u16string(text), u"1");
    EXPECT_EQ(lQueryOption(metric_, 697, OPTDB_NAME, text, 2, 512), 0);
    // A buffer larger than the 514-byte text field is cleared and filled
    // from the field only.
    std::vector<WCHAR> big(600, u'#');
    EXPECT_EQ(lQueryOption(metric_, 690, OPTDB_NAME, big.data(), 0, 1200), 3);
    EXPECT_EQ(std::u16string(big.data()), u"257");
    // 514 bytes end at character 257, so a zero at 599 shows that clearing covers the 1200 bytes
    // passed.
    EXPECT_EQ(big[599], 0);
}

TEST_F(SettingsOptionDb, ValuesOfAllOptions) {
    SHORT v16[8] = {};
    // The size argument is the width of one element here: 2 fills SHORTs, 4 fills LONGs. The
    // answer is 0 on success too, so the array has to be checked.
    EXPECT_EQ(lQueryOption(metric_, 31, OPTDB_VALUES, v16, 0, 2), 0);
    EXPECT_EQ(std::vector<SHORT>(v16, v16 + 8), (std::vector<SHORT>{1, 2, 1, 2, 3, 4, 5, 6}));
    LONG v32[7] = {};
    EXPECT_EQ(lQueryOption(metric_, 27, OPTDB_VALUES, v32, 0, 4), 0);
    EXPECT_EQ(std::vector<LONG>(v32, v32 + 7), (std::vector<LONG>{7, 1, 2, 258, 259, 270, 4}));
    EXPECT_EQ(lQueryOption(metric_, 27, OPTDB_VALUES, nullptr, 0, 4), 0);
    EXPECT_EQ(lQueryOption(metric_, 2, OPTDB_VALUES, v32, 0, 4), 0);
}

// Operations 30 to 41: sizes and printable areas in 0.01 mm and 1/300 inch.
TEST_F(SettingsOptionDb, PaperRecords) {
    std::vector<LONG> sizes(2 * 40, -1);
    // Returns the number of options, though the first wrote no record. Option i stands at 2 * i:
    // A4 is option 2 and has its length at 5, and option 39 has its width at 78.
    EXPECT_EQ(lQueryOption(metric_, 11, OPTDB_PAPERSIZES, sizes.data(), 0, 0), 40);
    EXPECT_EQ(sizes[0], -1);  // option 257 has no size: its slot is left as it was
    EXPECT_EQ(sizes[1], -1);
    EXPECT_EQ(sizes[2], 29700);  // A3
    EXPECT_EQ(sizes[5], 29700);  // A4 length
    EXPECT_EQ(sizes[78], 21000); // 512

    struct Case {
        LONG op;
        LONG arg5;
        OPTIONDB* db;
        // Index of the option that was used, so index 0 answers 0 even though its record was
        // written.
        LONG result;
        std::vector<LONG> record;
    };
    // Areas are left, top, right and bottom, inset by 424 hundredths of a millimetre: for A4,
    // 21000 - 424 = 20576 and 29700 - 424 = 29276. In 1/300 inch the fraction is dropped: 29700 *
    // 300 / 2540 = 3507.9 gives 3507.
    const Case cases[] = {
        {OPTDB_PAPERSIZE, 1, metric_, 1, {21000, 29700}},
        {OPTDB_DEFPAPERSIZE, 0, metric_, 1, {21000, 29700}},
        {OPTDB_DEFPAPERSIZE, 0, letter_, 11, {21590, 27940}},
        {OPTDB_PAPERAREA, 1, metric_, 1, {424, 424, 20576, 29276}},
        {OPTDB_DEFPAPERAREA, 0, letter_, 11, {424, 424, 21166, 27516}},
        {OPTDB_PAPERSIZE300, 1, metric_, 1, {2480, 3507}},
        {OPTDB_DEFPAPERSIZE300, 0, letter_, 11, {2550, 3300}},
        {OPTDB_PAPERAREA300, 0, metric_, 0, {50, 50, 3457, 4910}},
        {OPTDB_DEFPAPERAREA300, 0, letter_, 11, {50, 50, 2500, 3250}},
        {OPTDB_PAPERSIZE, 37, metric_, 37, {21000, 21000}},
    };
    for (const Case& c : cases) {
        LONG rec[4] = {-1, -1, -1, -1};
        EXPECT_EQ(lQueryOption(c.db, 0, c.op, rec, c.arg5, 0), c.result) << "op " << c.op;
        EXPECT_EQ(std::vector<LONG>(rec, rec + c.record.size()), c.record) << "op " << c.op;
    }
    std::vector<LONG> areas(4 * 39, 0);
    EXPECT_EQ(lQueryOption(metric_, 0, OPTDB_PAPERAREAS300, areas.data(), 0, 0), 39);
    EXPECT_EQ(areas[4 * 11 + 2], 2500);
    std::vector<LONG> sizes300(2 * 39, 0);
    EXPECT_EQ(lQueryOption(metric_, 0, OPTDB_PAPERSIZES300, sizes300.data(), 0, 0), 39);
    EXPECT_EQ(sizes300[2], 2480);
    std::vector<LONG> areas100(4 * 39, 0);
    EXPECT_EQ(lQueryOption(metric_, 0, OPTDB_PAPERAREAS, areas100.data(), 0, 0), 39);
    EXPECT_EQ(areas100[3], 42000 - 424);

    // The first option of feature 11 (257) is an option without a record.
    LONG rec[2] = {-1, -1};
    EXPECT_EQ(lQueryOption(metric_, 11, OPTDB_DEFPAPERSIZE, rec, 0, 0), 0);
    EXPECT_EQ(rec[0], -1);
    // Out of range, not an option feature, no buffer.
    EXPECT_EQ(lQueryOption(metric_, 0, OPTDB_PAPERSIZE, rec, 39, 0), 0);
    EXPECT_EQ(lQueryOption(metric_, 2, OPTDB_PAPERSIZES, rec, 0, 0), 0);
    EXPECT_EQ(lQueryOption(metric_, 0, OPTDB_PAPERSIZES, nullptr, 0, 0), 0);
}

TEST_F(SettingsOptionDb, RefusalsAnswerZero) {
    LONG out = 0;
    const LONG ops[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41};
    // The null database has to be refused before any write: the size of 32 promises more room than
    // one LONG has.
    for (LONG op : ops) EXPECT_EQ(lQueryOption(nullptr, 0, op, &out, 0, 32), 0) << op;
    for (LONG op : {0L, 11L, 29L, 42L, -1L}) EXPECT_EQ(lQueryOption(metric_, 0, op, &out, 0, 32), 0) << op;
    WCHAR w[8];
    EXPECT_EQ(lQueryOption(metric_, 0, OPTDB_NAME, w, 0, 0), 0);
    EXPECT_EQ(lQueryOption(metric_, 0, OPTDB_NAMES, w, 0, -3), 0);
    EXPECT_EQ(lQueryOptionExcluding(nullptr, 27, OPTDB_COUNT, nullptr, 0, 0, 1), 0);
    vCloseOptionDB(nullptr);
}

TEST_F(SettingsOptionDb, ExcludingPaperSourcesOfTheInstalledUnit) {
    const std::pair<SHORT, LONG> counts[] = {{0, 7}, {1, 4}, {2, 5}, {3, 6}, {4, 5}};
    for (auto [key, count] : counts)
        EXPECT_EQ(lQueryOptionExcluding(metric_, 27, OPTDB_COUNT, nullptr, 0, 0, key), count) << key;
    SHORT values[7] = {};
    // Key 4 leaves out 258 and 259 and closes the gap. SHORTs are written although the size passed
    // is 0, unlike with lQueryOption.
    EXPECT_EQ(lQueryOptionExcluding(metric_, 27, OPTDB_VALUES, values, 0, 0, 4), 0);
    EXPECT_EQ(std::vector<SHORT>(values, values + 5), (std::vector<SHORT>{7, 1, 2, 270, 4}));
    std::vector<WCHAR> names(4 * 24, u'#');
    EXPECT_EQ(lQueryOptionExcluding(metric_, 27, OPTDB_NAMES, names.data(), 0, 24, 1), 4 * 24);
    EXPECT_EQ(std::u16string(&names[0]), u"Auto Select");
    EXPECT_EQ(std::u16string(&names[24]), u"Tray 1");
    EXPECT_EQ(std::u16string(&names[48]), u"Tray 2");
    EXPECT_EQ(std::u16string(&names[72]), u"Bypass Tray");
    // The first value is 7, so the 0 shows that this operation is not served here.
    EXPECT_EQ(lQueryOptionExcluding(metric_, 27, OPTDB_VALUE, values, 0, 0, 1), 0);
    EXPECT_EQ(lQueryOptionExcluding(metric_, 27, OPTDB_VALUES, nullptr, 0, 0, 1), 0);
}

TEST_F(SettingsOptionDb, CustomSizeLimits) {
    USERSIZELIMIT row;
    // Source 99 has no row of its own, and the row of source 7 is given instead.
    ASSERT_EQ(pGetUserSizeLimit(&row, 99, 0, 1), &row);
    EXPECT_EQ(+row.sPaperSource, 7);
    EXPECT_EQ(+row.sUnit, 1);
    EXPECT_EQ(+row.lMinWidth, 900);
    EXPECT_EQ(+row.lMaxWidth, 2970);
    EXPECT_EQ(+row.lMinLength, 1400);
    EXPECT_EQ(+row.lMaxLength, 4320);
    pGetUserSizeLimit(&row, 258, 5, 2);
    EXPECT_EQ(+row.sPaperSource, 258);
    EXPECT_EQ(+row.lNameId, 21533);
    // Cut, not rounded: 297 mm / 25.4 = 11.6929 inches gives 11692, and 432 mm gives 17007.
    EXPECT_EQ(+row.lMaxWidth, 11692);
    EXPECT_EQ(+row.lMaxLength, 17007);
    LONG margins[4] = {};
    ASSERT_EQ(pGetUserSizeMargins(margins, 4, 0), margins);
    EXPECT_EQ(std::vector<LONG>(margins, margins + 4), (std::vector<LONG>{424, 424, 424, 424}));
    EXPECT_EQ(pGetUserSizeLimit(nullptr, 7, 0, 1), nullptr);
}

TEST(SettingsOptionDbTables, RowCountsOfTheFourKinds) {
    int rows = 0;
    std::set<WORD> features;
    // The loops stop at a row with OPTDB_END_FEATURE, so the tables must end in one. A feature id
    // can stand in several rows, hence 433 rows for 139 features; a new row means changing these
    // counts.
    for (const OPTIONITEM* p = g_OptionItems; p->wFeatureId != OPTDB_END_FEATURE; ++p, ++rows)
        features.insert(p->wFeatureId);
    EXPECT_EQ(rows, 433);
    EXPECT_EQ(features.size(), 139u);
    int ranges = 0, texts = 0, textsEx = 0;
    for (const OPTIONRANGE* p = g_OptionRanges; p->wFeatureId != OPTDB_END_FEATURE; ++p) ++ranges;
    for (const OPTIONTEXT* p = g_OptionTexts; p->wFeatureId != OPTDB_END_FEATURE; ++p) ++texts;
    for (const OPTIONTEXTEX* p = g_OptionTextsEx; p->wFeatureId != OPTDB_END_FEATURE; ++p) ++textsEx;
    EXPECT_EQ(ranges, 15);
    EXPECT_EQ(texts, 88);
    EXPECT_EQ(textsEx, 34);
}

// Stands outside the fixture, which would install the library. Opening still succeeds with a null
// module: names are empty, but defaults and limits do not need it.
TEST(SettingsOptionDbTables, WithoutTheResourceLibraryNamesAreEmpty) {
    rxtest::TempRoot root;
    UseDriverDirectory();  // the library is not installed
    OPTIONDB* db = pOpenOptionDB(49);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->hModule, nullptr);
    WCHAR name[16] = {u'x'};
    EXPECT_EQ(lQueryOption(db, 0, OPTDB_NAME, name, 0, 16), 0);
    EXPECT_EQ(name[0], 0);
    EXPECT_EQ(lGetOptionDefault(db, 0), 9);
    EXPECT_EQ(lQueryOption(db, 2, OPTDB_MAX, nullptr, 0, 0), 999);
    vCloseOptionDB(db);
    // No TearDown does this here, so the shared buffer is emptied by hand.
    pGetDriverDirectory()[0] = 0;
}

// Every display name id of the option database and of the paper catalogue
// has a text in the string-resource library (21200 stands for no name).
TEST(SettingsOptionDbTables, EveryNameIdHasAText) {
    rxtest::TempRoot root;
    rxtest::InstallDeliverable("RUVA6T2.DLL");
    std::u16string path = rx::DriverDirectoryW() + u"\\RUVA6T2.DLL";
    HMODULE h = LoadLibraryW(path.c_str());
    ASSERT_NE(h, nullptr);
    WCHAR text[64];
    std::set<LONG> ids;
    for (const OPTIONITEM* p = g_OptionItems; p->wFeatureId != OPTDB_END_FEATURE; ++p)
        if (p->wNameId) ids.insert(+p->wNameId);
    for (const USERSIZELIMIT& r : g_UserSizeLimits) ids.insert(+r.lNameId);
    const PAPERENTRY* t = pGetPaperCatalogue();
    for (int r = 0; r < PAPERCAT_ROWS; ++r)
        if (t[r].lNameId) ids.insert(+t[r].lNameId);
    // Removed after collecting, since this id has no text and the check below would fail on it.
    ids.erase(RV_RESOURCE_NO_TEXT_ID);
    // LoadStringW returns the number of characters copied and 0 for a missing id; a text cut at 63
    // characters would still pass.
    for (LONG id : ids) EXPECT_GT(LoadStringW(h, static_cast<UINT>(id), text, 64), 0) << "id " << id;
    FreeLibrary(h);
}

}  // namespace
