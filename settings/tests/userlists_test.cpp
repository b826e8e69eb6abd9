// The default user lists in the registry and the deletion of obsolete list
// keys.
#include <gtest/gtest.h>

#include <string>

#include "rx/wstr.h"
#include "settings/strcache.h"
#include "settings/userlists.h"
#include "printer_fixture.h"

namespace {

using printerfx::KeyExists;
using printerfx::kPrinter;
using printerfx::UserKey;

// Checks which default lists bWriteDefaultUserLists stores in the registry for a printer, and
// which keys the delete functions then remove or keep. The fixture writes the defaults before each
// of its tests, whose bodies only read them back and compare them with resource strings and fixed
// numbers. The tests of arguments and deletion work without the fixture: they hold a TempRoot of
// their own and create the keys they need.
class DrvDefaultLists : public printerfx::PrinterFixture {
protected:
    void SetUp() override
    {
        printerfx::PrinterFixture::SetUp();
        // The library has to be loaded before the lists are written, because the names and
        // captions expected in them are resource strings. It stays loaded until TearDown, since
        // Res reads the same strings.
        LoadResourceLibrary();
        // A zeroed table is enough to write the defaults; only a null pointer is refused, as
        // NullTableOrName shows.
        REGENTRYTABLE table = {};
        ASSERT_TRUE(bWriteDefaultUserLists(&table, kPrinter));
    }
    void TearDown() override
    {
        FreeResourceLibrary();
        printerfx::PrinterFixture::TearDown();
    }
    // Cuts the resource string to the length the list is expected to hold, 16 characters for an
    // inter-sheet name and 32 for a watermark, so a longer translation is compared in its cut
    // form.
    static std::u16string Res(UINT id, size_t cch)
    {
        return std::u16string(reinterpret_cast<const char16_t*>(GetResourceString(id))).substr(0, cch);
    }
};

TEST_F(DrvDefaultLists, InterSheet)
{
    for (int j = 1; j <= 10; ++j) {
        // These keys are numbered from 1, unlike the watermark keys, which start at 0. List 1
        // takes its name from resource 28587 and list 10 from 28596.
        const std::u16string key = UserKey(kPrinter, u"InterSheet", (u"InterSheetList" + rx::FromUtf8(std::to_string(j))).c_str());
        SCOPED_TRACE(j);
        std::u16string name;
        ASSERT_TRUE(printerfx::RegText(key, u"InterSheetListName", &name));
        EXPECT_EQ(name, Res(28586 + j, 16));
        // Starts at 99 so that a stored 0 can be told from a variable that was not filled.
        DWORD dw = 99;
        ASSERT_TRUE(printerfx::RegDword(key, u"ISPageListNum", &dw));
        EXPECT_EQ(dw, 0u);
        ASSERT_TRUE(printerfx::RegDword(key, u"Mixplex", &dw));
        EXPECT_EQ(dw, 0u);
        DWORD type = 0;
        EXPECT_EQ(printerfx::RegBytes(key, u"TabSettingData", &type).size(), 8u);
        EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
        EXPECT_EQ(printerfx::RegBytes(key, u"TabTextDtlDlgLastSetting", &type).size(), 72u);
        // With a page list count of 0, no page data is expected.
        EXPECT_TRUE(printerfx::RegBytes(key, u"ISPageListData0").empty());
    }
    // Both neighbours of the range 1 to 10 are tested, so a loop that starts at 0 or runs one too
    // far is noticed.
    EXPECT_FALSE(KeyExists(UserKey(kPrinter, u"InterSheet", u"InterSheetList11")));
    EXPECT_FALSE(KeyExists(UserKey(kPrinter, u"InterSheet", u"InterSheetList0")));
}

TEST_F(DrvDefaultLists, Form)
{
    const std::u16string overlays = UserKey(kPrinter, u"Form", u"Overlays");
    std::u16string t;
    ASSERT_TRUE(printerfx::RegText(overlays, u"CreateFileName", &t));
    EXPECT_EQ(t, u"");
    ASSERT_TRUE(printerfx::RegText(overlays, u"PrintFileName", &t));
    EXPECT_EQ(t, u"");
    // There is a difference between empty and absent: the two file names exist with an empty text,
    // so RegText succeeds, while Caption1 must yield no bytes at all.
    EXPECT_TRUE(printerfx::RegBytes(overlays, u"Caption1").empty());
    ASSERT_TRUE(printerfx::RegText(overlays, u"Caption2", &t));
    EXPECT_EQ(t, Res(29541, 299));
    ASSERT_TRUE(printerfx::RegText(overlays, u"Caption3", &t));
    EXPECT_EQ(t, Res(29542, 299));
    const char16_t* messages[] = {u"Message1", u"Message2", u"Message3"};
    const char16_t* styles[] = {u"Style1", u"Style2", u"Style3"};
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(printerfx::RegText(overlays, messages[k], &t));
        // The message texts follow the captions in the resources: 29543 for Message1 up to 29545
        // for Message3.
        EXPECT_EQ(t, Res(29543 + k, 299));
        DWORD dw = 0;
        ASSERT_TRUE(printerfx::RegDword(overlays, styles[k], &dw));
        EXPECT_EQ(dw, 0x1024u);
    }
    DWORD dw = 99;
    ASSERT_TRUE(printerfx::RegDword(UserKey(kPrinter, u"Form", u"Overlay File"), u"FormListNum", &dw));
    EXPECT_EQ(dw, 0u);
}

TEST_F(DrvDefaultLists, WaterMark)
{
    DWORD dw = 0;
    ASSERT_TRUE(printerfx::RegDword(UserKey(kPrinter, u"WaterMark"), u"WMarkListNum", &dw));
    // The stored count has to match the number of WMarkListData keys, which run from 0 to 11; key
    // 12 must not exist.
    EXPECT_EQ(dw, 12u);
    for (int j = 0; j < 12; ++j) {
        SCOPED_TRACE(j);
        const std::u16string key =
            UserKey(kPrinter, u"WaterMark", (u"WMarkListData" + rx::FromUtf8(std::to_string(j))).c_str());
        std::u16string t;
        ASSERT_TRUE(printerfx::RegText(key, u"Watermark String", &t));
        // Entry 0 is empty and takes no resource string, so the first one in use is 30002 for
        // entry 1 and the last 30012 for entry 11.
        EXPECT_EQ(t, j == 0 ? std::u16string() : Res(30001 + j, 32));
        // Every default but the first has a text to print.
        EXPECT_EQ(t.empty(), j == 0);
        ASSERT_TRUE(printerfx::RegText(key, u"Watermark Font", &t));
        EXPECT_EQ(t, u"ＭＳ Ｐゴシック");
        const struct {
            const char16_t* name;
            DWORD value;
        } numbers[] = {{u"Watermark Style", 1},       {u"Watermark Size", 72},
                       {u"Watermark Angle", 0},       {u"Watermark SelectColor", 0},
                       {u"Watermark Color(Thickness)", 126}, {u"Watermark Center(X)", 0},
                       {u"Watermark Center(Y)", 0}};
        for (const auto& n : numbers) {
            ASSERT_TRUE(printerfx::RegDword(key, n.name, &dw)) << rx::ToUtf8(n.name);
            EXPECT_EQ(dw, n.value) << rx::ToUtf8(n.name);
        }
    }
    EXPECT_FALSE(KeyExists(UserKey(kPrinter, u"WaterMark", u"WMarkListData12")));
}

TEST_F(DrvDefaultLists, FontSubstitution)
{
    const std::u16string key = UserKey(kPrinter, u"FontSubTbl");
    DWORD dw = 0;
    ASSERT_TRUE(printerfx::RegDword(key, u"FontSubTblNum", &dw));
    EXPECT_EQ(dw, 30u);
    ASSERT_TRUE(printerfx::RegDword(key, u"Index", &dw));
    EXPECT_EQ(dw, 0u);
    const std::u16string tt = UserKey(kPrinter, u"FontSubTbl", u"TTFont List");
    const std::u16string dev = UserKey(kPrinter, u"FontSubTbl", u"DevFont List");
    std::u16string t;
    // The two lists are paired by the number at the end of the value name: TTFaceName11 is
    // replaced by DevFaceName11, here Courier New by Courier. An entry added to one list alone
    // would shift the pairs behind it.
    ASSERT_TRUE(printerfx::RegText(tt, u"TTFaceName0", &t));
    EXPECT_EQ(t, u"ＭＳ Ｐ明朝");
    ASSERT_TRUE(printerfx::RegText(dev, u"DevFaceName0", &t));
    EXPECT_EQ(t, u"HGPMincho-Light");
    ASSERT_TRUE(printerfx::RegText(tt, u"TTFaceName11", &t));
    EXPECT_EQ(t, u"Courier New");
    ASSERT_TRUE(printerfx::RegText(dev, u"DevFaceName11", &t));
    EXPECT_EQ(t, u"Courier");
    ASSERT_TRUE(printerfx::RegText(tt, u"TTFaceName29", &t));
    EXPECT_EQ(t, u"Wingdings");
    EXPECT_TRUE(printerfx::RegBytes(tt, u"TTFaceName30").empty());
    // The count leaves out the end row, which stands at index 30 and is known by its empty
    // TrueType name.
    EXPECT_EQ(iCountDefaultFontSubst(), 30);
    EXPECT_EQ(pGetDefaultFontSubst()[30].szTrueType[0], 0);
}

TEST_F(DrvDefaultLists, FaxCoverSheetIsSwitchedOff)
{
    // SetUp has already asserted that the defaults were written, so a missing key means that this
    // list was left out and not that nothing ran.
    EXPECT_FALSE(KeyExists(UserKey(kPrinter, u"Fax Cover Sheet")));
}

TEST(DrvDefaultListsArguments, NullTableOrName)
{
    rxtest::TempRoot root;
    REGENTRYTABLE table = {};
    EXPECT_FALSE(bWriteDefaultUserLists(nullptr, kPrinter));
    EXPECT_FALSE(bWriteDefaultUserLists(&table, nullptr));
    EXPECT_FALSE(bWriteDefaultWatermarkList(nullptr, kPrinter));
    // Not even the printer's key may exist now, so the arguments have to be tested before the
    // first key is created.
    EXPECT_FALSE(KeyExists(UserKey(kPrinter)));
}

TEST(DrvDefaultListsArguments, ServerPrinterLivesTwoLevelsDown)
{
    rxtest::TempRoot root;
    REGENTRYTABLE table = {};
    ASSERT_TRUE(bWriteDefaultUserLists(&table, u"\\\\server\\queue"));
    WCHAR base[RV_REGISTRY_PATH_CCH];
    vBuildUserBaseKey(base, RV_REGISTRY_PATH_CCH);
    // The leading backslashes are dropped and the one in the middle separates two key levels,
    // "server" and below it "queue". The base path already ends in a separator, as the name is
    // appended directly.
    std::u16string key = std::u16string(reinterpret_cast<const char16_t*>(base)) + u"server\\queue\\WaterMark";
    EXPECT_TRUE(KeyExists(key));
}

// ---- deleting list keys ------------------------------------------------------------------------

TEST(DrvDeleteListKeys, KeepsTheFiveKeysAndTheValues)
{
    rxtest::TempRoot root;
    REGENTRYTABLE table = {};
    ASSERT_TRUE(bWriteDefaultUserLists(&table, kPrinter));
    // A value directly on the printer's key; the deletion removes subkeys and must leave such
    // values alone.
    printerfx::RegSetDword(UserKey(kPrinter), u"DriverVersion", 0x8257);
    const char16_t* kept[] = {u"IP_UIPROFILE", u"BookMode", u"TempPlistID", u"Tempfile Count", u"Tempfile Name"};
    // Each kept key gets a child, which shows that the whole tree below it survives and not just
    // the key.
    for (const char16_t* k : kept)
        printerfx::CreateKey(UserKey(kPrinter, k, u"Child"));
    // This name and "Tempfile Countx" only begin like kept names, so both must go: the names have
    // to be compared in full.
    printerfx::CreateKey(UserKey(kPrinter, u"bookmode2"));
    // A fax job's record of its temporary files lies below the fax cover
    // sheet's key: it stays, the cover sheet's other keys go.
    printerfx::RegSetDword(UserKey(kPrinter, u"Fax Cover Sheet", u"Tempfile Count"), u"0", 2);
    printerfx::CreateKey(UserKey(kPrinter, u"Fax Cover Sheet", u"Comment"));
    printerfx::CreateKey(UserKey(kPrinter, u"Form", u"Tempfile Countx"));
    // Another printer whose key begins with the same characters.
    const char16_t* neighbour = u"RX Office Printer 2";
    printerfx::CreateKey(UserKey(neighbour, u"WaterMark"));

    ASSERT_TRUE(bDeleteUserListKeys(&table, kPrinter));
    for (const char16_t* k : {u"InterSheet", u"Form", u"WaterMark", u"FontSubTbl", u"bookmode2"})
        EXPECT_FALSE(KeyExists(UserKey(kPrinter, k))) << rx::ToUtf8(k);
    for (const char16_t* k : kept)
        EXPECT_TRUE(KeyExists(UserKey(kPrinter, k, u"Child"))) << rx::ToUtf8(k);
    DWORD count = 0;
    EXPECT_TRUE(printerfx::RegDword(UserKey(kPrinter, u"Fax Cover Sheet", u"Tempfile Count"), u"0", &count));
    EXPECT_EQ(count, 2u);
    EXPECT_FALSE(KeyExists(UserKey(kPrinter, u"Fax Cover Sheet", u"Comment")));
    DWORD dw = 0;
    EXPECT_TRUE(printerfx::RegDword(UserKey(kPrinter), u"DriverVersion", &dw));
    EXPECT_TRUE(KeyExists(UserKey(neighbour, u"WaterMark")));
}

TEST(DrvDeleteListKeys, ArgumentsAndMissingKey)
{
    rxtest::TempRoot root;
    REGENTRYTABLE table = {};
    // A printer without a key counts as success, since nothing is left to delete. An empty name is
    // refused: it would stand for the base key above the printers.
    EXPECT_TRUE(bDeleteUserListKeys(&table, u"Never Used"));
    EXPECT_FALSE(bDeleteUserListKeys(nullptr, kPrinter));
    EXPECT_FALSE(bDeleteUserListKeys(&table, nullptr));
    EXPECT_FALSE(bDeleteUserListKeys(&table, u""));
}

TEST(DrvDeleteListKeys, TreeDeletionStaysBelowThePrinterKey)
{
    rxtest::TempRoot root;
    printerfx::CreateKey(UserKey(u"Printer10", u"Form", u"Overlays"));
    printerfx::CreateKey(UserKey(u"Printer1", u"Form", u"Overlays"));
    // "Printer10" begins with the characters of "Printer1" but is not below it.
    EXPECT_FALSE(bDeleteUserKeyTree(HKEY_CURRENT_USER, u"Printer1", UserKey(u"Printer10", u"Form").c_str()));
    EXPECT_TRUE(KeyExists(UserKey(u"Printer10", u"Form", u"Overlays")));
    EXPECT_FALSE(bDeleteUserKeyTree(HKEY_CURRENT_USER, u"Printer1", u"Software"));
    EXPECT_TRUE(bDeleteUserKeyTree(HKEY_CURRENT_USER, u"Printer1", UserKey(u"Printer1", u"Form").c_str()));
    EXPECT_FALSE(KeyExists(UserKey(u"Printer1", u"Form")));
    // The tree named in the call is gone, but the printer's own key above it remains.
    EXPECT_TRUE(KeyExists(UserKey(u"Printer1")));
    // Here a missing key is a failure, unlike in bDeleteUserListKeys, which returns TRUE when the
    // printer has no key.
    EXPECT_FALSE(bDeleteRegKeyTree(HKEY_CURRENT_USER, UserKey(u"Printer1", u"Form").c_str()));
}

}  // namespace
