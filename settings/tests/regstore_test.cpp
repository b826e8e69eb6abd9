// The per-user registry store of the user lists: the walk, hostile stored
// counts and values, the keys of long printer names.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "printer_fixture.h"
#include "lists_fixture.h"
#include "rx/wstr.h"
#include "settings/paramtables.h"
#include "settings/regstore.h"
#include "settings/regpath.h"
#include "settings/userlists.h"

namespace {

using printerfx::KeyExists;
using printerfx::UserKey;

const char16_t kName[] = u"RX Lists Printer";

class RegStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        vBuildRegEntryTable(&table);
        ASSERT_NE(table.all.pRows, nullptr);
        a = pCreateUserLists();
        b = pCreateUserLists();
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
    }
    void TearDown() override
    {
        vFreeUserLists(&a);
        vFreeUserLists(&b);
        vFreeRegEntryTable(&table);
    }
    rxtest::TempRoot root;
    REGENTRYTABLE table = {};
    USERLISTS* a = nullptr;
    USERLISTS* b = nullptr;
};

TEST_F(RegStore, EveryListRoundTrips)
{
    listsfx::FillLists(a);
    ASSERT_TRUE(bSaveAllUserLists(a, &table, kName));
    ASSERT_TRUE(bLoadAllUserLists(b, &table, kName, nullptr));
    listsfx::ExpectSameLists(a, b, {});

    // The layout the walk wrote.
    DWORD dw = 0;
    ASSERT_TRUE(printerfx::RegDword(UserKey(kName, u"WaterMark"), u"WMarkListNum", &dw));
    EXPECT_EQ(dw, 3u);
    EXPECT_TRUE(KeyExists(UserKey(kName, u"WaterMark", u"WMarkListData2")));
    EXPECT_FALSE(KeyExists(UserKey(kName, u"WaterMark", u"WMarkListData3")));
    const std::u16string list10 = UserKey(kName, u"InterSheet", u"InterSheetList10");
    ASSERT_TRUE(printerfx::RegDword(list10, u"ISPageListNum", &dw));
    EXPECT_EQ(dw, 9u);
    DWORD type = 0;
    EXPECT_EQ(printerfx::RegBytes(list10, u"ISPageListData8", &type).size(), 280u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_TRUE(printerfx::RegBytes(list10, u"ISPageListData9").empty());
    std::u16string t;
    ASSERT_TRUE(printerfx::RegText(UserKey(kName, u"Form", u"Overlay File"), u"3", &t));
    EXPECT_EQ(t, u"C:\\forms\\file3.ztf");
    EXPECT_TRUE(printerfx::RegBytes(UserKey(kName, u"Form", u"Overlays"), u"Caption1").empty());
    ASSERT_TRUE(printerfx::RegDword(UserKey(kName, u"Form", u"Overlays"), u"Style3", &dw));
    EXPECT_EQ(dw, 0x42u);
    ASSERT_TRUE(printerfx::RegText(UserKey(kName, u"FontSubTbl", u"DevFont List"), u"DevFaceName4", &t));
    EXPECT_EQ(t, u"Unknown Device");
    // The user papers are printer data: not written here.
    EXPECT_FALSE(KeyExists(UserKey(kName, u"UDPaper1")));

    // An apply that left two watermarks: the obsolete key is gone.
    a->pWatermark->wCount = 2;
    ASSERT_TRUE(bDeleteUserListKeys(&table, kName));
    ASSERT_TRUE(bSaveAllUserLists(a, &table, kName));
    EXPECT_TRUE(KeyExists(UserKey(kName, u"WaterMark", u"WMarkListData1")));
    EXPECT_FALSE(KeyExists(UserKey(kName, u"WaterMark", u"WMarkListData2")));
}

TEST_F(RegStore, EmptyFontListWritesOnlyCountsAndKeys)
{
    ASSERT_TRUE(bSaveFontSubstList(a->pFontSubst, &table.aType[REGLIST_FONTSUBST], kName));
    DWORD dw = 9;
    ASSERT_TRUE(printerfx::RegDword(UserKey(kName, u"FontSubTbl"), u"FontSubTblNum", &dw));
    EXPECT_EQ(dw, 0u);
    ASSERT_TRUE(printerfx::RegDword(UserKey(kName, u"FontSubTbl"), u"Index", &dw));
    EXPECT_TRUE(KeyExists(UserKey(kName, u"FontSubTbl", u"TTFont List")));
    EXPECT_TRUE(KeyExists(UserKey(kName, u"FontSubTbl", u"DevFont List")));
    EXPECT_TRUE(printerfx::RegBytes(UserKey(kName, u"FontSubTbl", u"TTFont List"), u"TTFaceName0").empty());
    // Nothing of the other lists.
    EXPECT_FALSE(KeyExists(UserKey(kName, u"WaterMark")));
}

TEST_F(RegStore, HostileCountsAreClampedToTheLists)
{
    listsfx::FillLists(a);
    ASSERT_TRUE(bSaveAllUserLists(a, &table, kName));
    struct {
        std::u16string key;
        const char16_t* value;
        DWORD count;
    } hostile[] = {
        {UserKey(kName, u"InterSheet", u"InterSheetList2"), u"ISPageListNum", 40},
        {UserKey(kName, u"InterSheet", u"InterSheetList3"), u"ISPageListNum", 0xFFFFFFFFu},
        {UserKey(kName, u"WaterMark"), u"WMarkListNum", 1000},
        {UserKey(kName, u"FontSubTbl"), u"FontSubTblNum", 65535},
        {UserKey(kName, u"Form", u"Overlay File"), u"FormListNum", 70000},
    };
    for (const auto& h : hostile)
        printerfx::RegSetDword(h.key, h.value, h.count);
    // Stored pages beyond the thirty an entry holds.
    BYTE page[280] = {1};
    printerfx::RegSetBytes(UserKey(kName, u"InterSheet", u"InterSheetList2"), u"ISPageListData35", page, sizeof(page));
    ASSERT_TRUE(bLoadAllUserLists(b, &table, kName, nullptr));
    // Each list holds the entries stored (no more than it can hold), not
    // empty ones up to its capacity.
    EXPECT_EQ(b->pInterSheet->pEntries[1].sPageCount, a->pInterSheet->pEntries[1].sPageCount);
    EXPECT_EQ(b->pInterSheet->pEntries[2].sPageCount, 0);
    EXPECT_EQ(b->pWatermark->wCount, a->pWatermark->wCount);
    EXPECT_EQ(b->pFontSubst->wCount, a->pFontSubst->wCount);
    EXPECT_EQ(b->pForm->Files.wCount, a->pForm->Files.wCount);
    // A list whose every entry is stored is held to its capacity.
    for (int k = 0; k < WATERMARK_ENTRIES; ++k)
        listsfx::SetText(a->pWatermark->pEntries[k].szText, 33, u"Mark " + listsfx::Num(k));
    a->pWatermark->wCount = WATERMARK_ENTRIES;
    ASSERT_TRUE(bSaveAllUserLists(a, &table, kName));
    printerfx::RegSetDword(UserKey(kName, u"WaterMark"), u"WMarkListNum", 1000);
    ASSERT_TRUE(bLoadAllUserLists(b, &table, kName, nullptr));
    EXPECT_EQ(b->pWatermark->wCount, WATERMARK_ENTRIES);
    EXPECT_EQ(std::u16string(b->pWatermark->pEntries[WATERMARK_ENTRIES - 1].szText), u"Mark 50");
    // The entries that were stored are read.
    EXPECT_EQ(std::u16string(b->pWatermark->pEntries[2].szText), u"Mark 2");
    EXPECT_EQ(std::u16string(b->pFontSubst->pPairs[4].szTrueType), u"Face 4");
}

// Each stored value out of range is noted with its list, key and value, and
// only that list is marked; a list read whole is not.
TEST_F(RegStore, ValuesOutOfRangeAreNotedWithTheirList)
{
    listsfx::FillLists(a);
    const std::u16string list2 = UserKey(kName, u"InterSheet", u"InterSheetList2");
    const std::u16string list10 = UserKey(kName, u"InterSheet", u"InterSheetList10");
    const std::u16string marks = UserKey(kName, u"WaterMark");
    const std::u16string mark1 = UserKey(kName, u"WaterMark", u"WMarkListData1");
    const std::u16string fonts = UserKey(kName, u"FontSubTbl");
    const std::u16string files = UserKey(kName, u"Form", u"Overlay File");
    BYTE shortPage[100] = {};
    const std::u16string longText(60, u'L');
    struct Case {
        const char* name;
        std::function<void()> damage;
        INT iType;
        WORD wKind;
        const char16_t* key;
        const char16_t* value;
        DWORD dwFound, dwLimit;
    };
    const Case cases[] = {
        {"a watermark count of 1000", [&] { printerfx::RegSetDword(marks, u"WMarkListNum", 1000); },
         REGLIST_WATERMARK, REGLIST_FAULT_COUNT, u"WaterMark", u"WMarkListNum", 1000, 51},
        {"a page count of 40", [&] { printerfx::RegSetDword(list2, u"ISPageListNum", 40); }, REGLIST_INTERSHEET,
         REGLIST_FAULT_COUNT, u"InterSheet\\InterSheetList2", u"ISPageListNum", 40, 30},
        {"a font count of 0xFFFFFFFF", [&] { printerfx::RegSetDword(fonts, u"FontSubTblNum", 0xFFFFFFFFu); },
         REGLIST_FONTSUBST, REGLIST_FAULT_COUNT, u"FontSubTbl", u"FontSubTblNum", 0xFFFFFFFFu, 500},
        {"a form count of 70000", [&] { printerfx::RegSetDword(files, u"FormListNum", 70000); }, REGLIST_FORM,
         REGLIST_FAULT_COUNT, u"Form\\Overlay File", u"FormListNum", 70000, 100},
        {"a short page record",
         [&] { printerfx::RegSetBytes(list10, u"ISPageListData3", shortPage, sizeof(shortPage)); },
         REGLIST_INTERSHEET, REGLIST_FAULT_SIZE, u"InterSheet\\InterSheetList10", u"ISPageListData3", 100, 280},
        {"a count stored as text", [&] { printerfx::RegSetBytes(marks, u"WMarkListNum", u"3", 4, REG_SZ); },
         REGLIST_WATERMARK, REGLIST_FAULT_TYPE, u"WaterMark", u"WMarkListNum", 0, 0},
        {"a name stored as a number", [&] { printerfx::RegSetDword(list2, u"InterSheetListName", 7); },
         REGLIST_INTERSHEET, REGLIST_FAULT_TYPE, u"InterSheet\\InterSheetList2", u"InterSheetListName", 0, 0},
        {"a text longer than its field",
         [&] {
             printerfx::RegSetBytes(mark1, u"Watermark String", longText.c_str(),
                                    static_cast<DWORD>((longText.size() + 1) * 2), REG_SZ);
         },
         REGLIST_WATERMARK, REGLIST_FAULT_SIZE, u"WaterMark\\WMarkListData1", u"Watermark String", 122, 66},
        {"a counted watermark missing",
         [&] {
             HKEY h = nullptr;
             ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, mark1.c_str(), 0, KEY_ALL_ACCESS, &h), ERROR_SUCCESS);
             RegDeleteValueW(h, u"Watermark Font");
             RegCloseKey(h);
         },
         REGLIST_WATERMARK, REGLIST_FAULT_MISSING, u"WaterMark\\WMarkListData1", u"Watermark Font", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(bDeleteUserListKeys(&table, kName));
        ASSERT_TRUE(bSaveAllUserLists(a, &table, kName));
        DWORD dwFaults = 0xFF;
        REGLISTFAULT faults[REGLIST_TYPES] = {};
        ASSERT_TRUE(bLoadAllUserListsChecked(b, &table, kName, nullptr, &dwFaults, faults));
        EXPECT_EQ(dwFaults, 0u);  // as saved: whole
        c.damage();
        ASSERT_TRUE(bLoadAllUserListsChecked(b, &table, kName, nullptr, &dwFaults, faults));
        EXPECT_EQ(dwFaults, 1u << c.iType);
        const REGLISTFAULT& f = faults[c.iType];
        EXPECT_EQ(f.wKind, c.wKind);
        EXPECT_EQ(std::u16string(f.szKey), c.key);
        EXPECT_EQ(std::u16string(f.szValue), c.value);
        EXPECT_EQ(f.dwFound, c.dwFound);
        EXPECT_EQ(f.dwLimit, c.dwLimit);
    }
}

TEST_F(RegStore, StoredValuesThatDoNotFitAreNotTaken)
{
    listsfx::FillLists(a);
    ASSERT_TRUE(bSaveAllUserLists(a, &table, kName));
    const std::u16string mark0 = UserKey(kName, u"WaterMark", u"WMarkListData0");
    // A text longer than its 33-character field, a page record of another
    // size, a number stored as text.
    std::u16string longText(60, u'L');
    printerfx::RegSetBytes(mark0, u"Watermark String", longText.c_str(), static_cast<DWORD>((longText.size() + 1) * 2),
                    REG_SZ);
    BYTE shortPage[100] = {};
    const std::u16string list2 = UserKey(kName, u"InterSheet", u"InterSheetList2");
    printerfx::RegSetBytes(list2, u"ISPageListData0", shortPage, sizeof(shortPage));
    printerfx::RegSetBytes(mark0, u"Watermark Size", u"99", 6, REG_SZ);
    // An unterminated text that fills its field is read terminated.
    std::u16string full(33, u'F');
    printerfx::RegSetBytes(UserKey(kName, u"WaterMark", u"WMarkListData1"), u"Watermark String", full.data(), 66, REG_SZ);

    std::memcpy(b->pWatermark->pEntries[0].szText, u"kept", 10);
    b->pInterSheet->pEntries[1].pPages[0].sTray = 1234;
    ASSERT_TRUE(bLoadAllUserLists(b, &table, kName, nullptr));
    EXPECT_EQ(std::u16string(b->pWatermark->pEntries[0].szText), u"kept");
    EXPECT_EQ(b->pInterSheet->pEntries[1].pPages[0].sTray, 1234);
    EXPECT_LE(std::u16string(b->pWatermark->pEntries[1].szText).size(), 32u);
}

// A kept watermark whose size value cannot be read (stored as text, as
// bytes, as a number cut short): the list read as the sheet reads it (fresh
// lists) gives the entry the size a new watermark has, which the sheet
// shows; stored anew, that size is what is stored, and read again it is
// whole. (Before, the entry read with size 0 and a store anew wrote 0.)
TEST_F(RegStore, AWatermarkSizeThatCannotBeReadIsStoredAnewAsTheSheetShowsIt)
{
    const std::u16string mark1 = UserKey(kName, u"WaterMark", u"WMarkListData1");
    // The size a new watermark has.
    USERLISTS* fresh = pCreateUserLists();
    ASSERT_NE(fresh, nullptr);
    ASSERT_TRUE(bSetDefaultWatermarkList(fresh->pWatermark));
    const DWORD dwDefault = fresh->pWatermark->pEntries[0].dwSize;
    vFreeUserLists(&fresh);
    ASSERT_NE(dwDefault, 0u);
    const BYTE asBytes[4] = {72, 0, 0, 0};
    const BYTE cut[2] = {99, 0};
    const struct {
        const char* what;
        const void* data;
        DWORD cb, type;
    } cases[] = {
        {"stored as text", u"99", 6, REG_SZ},
        {"stored as bytes", asBytes, sizeof asBytes, REG_BINARY},
        {"a number cut short", cut, sizeof cut, REG_DWORD},
    };
    listsfx::FillLists(a);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(bDeleteUserListKeys(&table, kName));
        ASSERT_TRUE(bSaveAllUserLists(a, &table, kName));
        printerfx::RegSetBytes(mark1, u"Watermark Size", c.data, c.cb, c.type);
        USERLISTS* shown = pCreateUserLists();
        ASSERT_NE(shown, nullptr);
        DWORD dwFaults = 0;
        REGLISTFAULT faults[REGLIST_TYPES] = {};
        ASSERT_TRUE(bLoadAllUserListsChecked(shown, &table, kName, nullptr, &dwFaults, faults));
        EXPECT_EQ(dwFaults, 1u << REGLIST_WATERMARK);
        EXPECT_EQ(faults[REGLIST_WATERMARK].wKind, REGLIST_FAULT_TYPE);
        // What the sheet shows of it; the entry's other values as stored.
        EXPECT_EQ(shown->pWatermark->pEntries[1].dwSize, dwDefault);
        EXPECT_EQ(shown->pWatermark->pEntries[1].lAngle, a->pWatermark->pEntries[1].lAngle);
        EXPECT_EQ(std::u16string(shown->pWatermark->pEntries[1].szText),
                  std::u16string(a->pWatermark->pEntries[1].szText));
        // Stored anew: what the sheet showed.
        ASSERT_TRUE(bSaveAllUserLists(shown, &table, kName));
        DWORD dwStored = 0;
        EXPECT_TRUE(printerfx::RegDword(mark1, u"Watermark Size", &dwStored));
        EXPECT_EQ(dwStored, dwDefault);
        USERLISTS* again = pCreateUserLists();
        ASSERT_NE(again, nullptr);
        ASSERT_TRUE(bLoadAllUserListsChecked(again, &table, kName, nullptr, &dwFaults, faults));
        EXPECT_EQ(dwFaults, 0u);
        EXPECT_EQ(again->pWatermark->pEntries[1].dwSize, dwDefault);
        vFreeUserLists(&again);
        vFreeUserLists(&shown);
    }
}

TEST_F(RegStore, WalkArgumentsAndPaths)
{
    EXPECT_FALSE(TransferListsWithRegistry(nullptr, &table.all, 0, kName, REGXFER_READ));
    EXPECT_FALSE(TransferListsWithRegistry(a, nullptr, 0, kName, REGXFER_READ));
    REGENTRYLIST none = {};
    EXPECT_FALSE(TransferListsWithRegistry(a, &none, 0, kName, REGXFER_READ));
    EXPECT_TRUE(TransferListsWithRegistry(a, &table.all, 0, kName, REGXFER_READ));
    // Per-list operations need their arguments; a feature that is off
    // succeeds without them.
    EXPECT_FALSE(bLoadWatermarkList(nullptr, &table.aType[REGLIST_WATERMARK], kName));
    EXPECT_FALSE(bSaveWatermarkList(a->pWatermark, &table.aType[REGLIST_WATERMARK], nullptr));
    EXPECT_FALSE(bLoadAllUserLists(nullptr, &table, kName, nullptr));

    REGENTRYPATH path = {};
    // "UDPaper%d" has no level-1 key (the user papers are printer data), a
    // field row has no name: neither has a path.
    EXPECT_FALSE(bFindRegEntryPath(93, &path, a, &table.all));
    EXPECT_FALSE(bFindRegEntryPath(44, &path, a, &table.all));
    ASSERT_TRUE(bFindRegEntryPath(42, &path, a, &table.all));
    EXPECT_EQ(path.sDepth, 3);
    EXPECT_EQ(table.all.pRows[path.sLevel1].wId, 37);
    EXPECT_EQ(table.all.pRows[path.sLevel2].wId, 38);
    ASSERT_TRUE(bFindRegEntryPath(12, &path, a, &table.all));
    EXPECT_EQ(path.sDepth, 2);
    EXPECT_EQ(table.all.pRows[path.sLevel1].wId, 11);
    // The counted range of the page records of entry 1 (j = 2).
    a->pInterSheet->pEntries[1].sPageCount = 4;
    path.j = 2;
    EXPECT_EQ(lGetRegListCount(42, 40, &path, a, &table.all), 3);
    a->pInterSheet->pEntries[1].sPageCount = 0;
    EXPECT_EQ(lGetRegListCount(42, 40, &path, a, &table.all), -1);
}

TEST_F(RegStore, DefaultListsForANewPrinter)
{
    LoadResourceLibrary();
    ASSERT_TRUE(bWriteDefaultUserLists(&table, kName));
    FreeResourceLibrary();
    ASSERT_TRUE(bLoadAllUserLists(b, &table, kName, nullptr));
    EXPECT_EQ(b->pWatermark->wCount, WATERMARK_DEFAULTS);
    EXPECT_EQ(b->pWatermark->pEntries[0].szText[0], 0);
    EXPECT_EQ(b->pWatermark->pEntries[5].dwColor, 126u);
    EXPECT_EQ(b->pFontSubst->wCount, 30);
    EXPECT_EQ(std::u16string(b->pFontSubst->pPairs[11].szDevice), u"Courier");
    EXPECT_EQ(b->pForm->pMessages[0].dwStyle, 0x1024u);
    EXPECT_EQ(b->pInterSheet->pEntries[9].sPageCount, 0);
}

// ---- printer keys of long names ---------------------------------------------------------

TEST(RegStoreKeys, PrintersSharingThirtyCharactersKeepTheirOwnLists)
{
    rxtest::TempRoot root;
    const std::u16string first = u"Accounting Floor 3 East Wing P1 (duplex)";
    const std::u16string second = u"Accounting Floor 3 East Wing P2 (colour)";
    ASSERT_EQ(first.substr(0, 30), second.substr(0, 30));
    ASSERT_NE(first.substr(0, 31), second.substr(0, 31));
    const std::u16string k1 = UserKey(first.c_str());
    const std::u16string k2 = UserKey(second.c_str());
    WCHAR base[RV_REGISTRY_PATH_CCH];
    vBuildUserBaseKey(base, RV_REGISTRY_PATH_CCH);
    // The first keeps the stored form; the second gets a key of its own.
    EXPECT_EQ(k1, std::u16string(base) + first.substr(0, 30));
    EXPECT_NE(k1, k2);
    EXPECT_EQ(k2, std::u16string(base) + first.substr(0, 28) + u"~1");
    // Both resolve the same way again; the DEVMODE's 31-character form of a
    // name finds the key of its full name.
    EXPECT_EQ(UserKey(second.c_str()), k2);
    EXPECT_EQ(UserKey(first.c_str()), k1);
    EXPECT_EQ(UserKey(second.substr(0, 31).c_str()), k2);
    // A resolved key name passed on again names the same key.
    WCHAR keyName[RV_PRINTER_KEY_NAME_CCH];
    vResolvePrinterKeyName(second.c_str(), keyName);
    EXPECT_EQ(UserKey(keyName), k2);

    // Their lists stay apart.
    REGENTRYTABLE table = {};
    vBuildRegEntryTable(&table);
    USERLISTS* a = pCreateUserLists();
    USERLISTS* b = pCreateUserLists();
    listsfx::FillLists(a);
    a->pWatermark->wCount = 1;
    ASSERT_TRUE(bSaveAllUserLists(a, &table, first.c_str()));
    LoadResourceLibrary();
    ASSERT_TRUE(bWriteDefaultUserLists(&table, second.c_str()));
    FreeResourceLibrary();
    ASSERT_TRUE(bLoadAllUserLists(b, &table, second.c_str(), nullptr));
    EXPECT_EQ(b->pWatermark->wCount, WATERMARK_DEFAULTS);
    ASSERT_TRUE(bLoadAllUserLists(b, &table, first.c_str(), nullptr));
    EXPECT_EQ(b->pWatermark->wCount, 1);
    vFreeUserLists(&a);
    vFreeUserLists(&b);
    vFreeRegEntryTable(&table);
}

// Two printers whose names share their first 40 characters share the
// DEVMODE's 31-character form of their names too: that form resolves as the
// whole name of the printer the thread works for (its caller scope), never
// to the key of the other printer; without a scope the whole names alone
// keep their keys apart.
TEST(RegStoreKeys, PrintersSharingFortyCharactersResolveTheDevmodeNameByTheirCaller)
{
    rxtest::TempRoot root;
    const std::u16string stem = u"Accounting Floor 3 East Wing Printer Room";
    ASSERT_GE(stem.size(), 40u);
    const std::u16string first = stem + u" One", second = stem + u" Two";
    const std::u16string cut = first.substr(0, 31);
    ASSERT_EQ(cut, second.substr(0, 31));
    const std::u16string k1 = UserKey(first.c_str()), k2 = UserKey(second.c_str());
    EXPECT_NE(k1, k2);
    EXPECT_EQ(k2.substr(k2.size() - 2), u"~1");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        {
            const CallerPrinterScope caller(second.c_str());
            EXPECT_EQ(std::u16string(pCallerPrinterName()), second);
            EXPECT_EQ(UserKey(cut.c_str()), k2);
            EXPECT_EQ(UserKey(first.c_str()), k1);  // a whole name stays itself
            {
                // Scopes nest: the inner printer, then the outer one again.
                const CallerPrinterScope inner(first.c_str());
                EXPECT_EQ(UserKey(cut.c_str()), k1);
            }
            EXPECT_EQ(UserKey(cut.c_str()), k2);
        }
        {
            const CallerPrinterScope caller(first.c_str());
            EXPECT_EQ(UserKey(cut.c_str()), k1);
        }
        EXPECT_EQ(pCallerPrinterName(), nullptr);
    }
    // A scope of another printer, or of none, leaves the name as it is.
    const CallerPrinterScope other(u"RX Elsewhere");
    EXPECT_EQ(UserKey(cut.c_str()), k1);
    const CallerPrinterScope none(nullptr);
    EXPECT_EQ(pCallerPrinterName(), nullptr);
    // Their lists stay apart through the DEVMODE's form.
    REGENTRYTABLE table = {};
    vBuildRegEntryTable(&table);
    USERLISTS* a = pCreateUserLists();
    USERLISTS* b = pCreateUserLists();
    listsfx::FillLists(a);
    a->pWatermark->wCount = 1;
    ASSERT_TRUE(bSaveAllUserLists(a, &table, first.c_str()));
    a->pWatermark->wCount = 3;
    ASSERT_TRUE(bSaveAllUserLists(a, &table, second.c_str()));
    for (const auto& [name, count] : {std::pair{&first, 1}, std::pair{&second, 3}}) {
        const CallerPrinterScope caller(name->c_str());
        ASSERT_TRUE(bLoadAllUserLists(b, &table, cut.c_str(), nullptr));
        EXPECT_EQ(b->pWatermark->wCount, count);
    }
    vFreeUserLists(&a);
    vFreeUserLists(&b);
    vFreeRegEntryTable(&table);
}

TEST(RegStoreKeys, ALongNameDoesNotTakeTheKeyOfAShortOne)
{
    rxtest::TempRoot root;
    const std::u16string shortName = u"Accounting Floor 3 East Wing P";  // 30 characters
    const std::u16string longName = shortName + u"rinter Z";
    ASSERT_EQ(shortName.size(), 30u);
    printerfx::CreateKey(UserKey(shortName.c_str(), u"WaterMark"));
    const std::u16string kLong = UserKey(longName.c_str());
    EXPECT_NE(kLong, UserKey(shortName.c_str()));
    EXPECT_EQ(kLong.substr(kLong.size() - 2), u"~1");
}


// A printer of 30 characters (its whole name is the key name) or of 31 (the
// DEVMODE's whole form of its name, and the 31 characters a longer name
// begins with) beside one whose name goes on after them: two printers, two
// keys, whichever is installed and used first.
TEST(RegStoreKeys, AThirtyOrThirtyOneCharacterNameAndALongerOneNeverShareAKeyWhicheverComesFirst)
{
    const std::u16string thirty = u"Accounting Floor 3 East Wing P";  // 30 characters
    ASSERT_EQ(thirty.size(), 30u);
    const std::pair<std::u16string, std::u16string> cases[] = {
        {thirty, thirty + u"rinter Z"},
        {thirty + u"r", thirty + u"r(1)"},  // as the installer names a second device of that name
    };
    for (const auto& [shortName, longName] : cases)
    for (bool shortFirst : {true, false}) {
        SCOPED_TRACE(rx::ToUtf8(shortName));
        SCOPED_TRACE(shortFirst ? "the short name first" : "the long name first");
        rxtest::TempRoot root;
        WCHAR base[RV_REGISTRY_PATH_CCH];
        vBuildUserBaseKey(base, RV_REGISTRY_PATH_CCH);
        ASSERT_TRUE(RxAddPrinterDriver(printerfx::kDriver, u"RUVA6G2.DLL", u"RUVA6G2.DLL", u"RUVA6U2.DLL"));
        // The printers are installed in this order, each using its lists
        // before the next one is added.
        auto add = [](const std::u16string& name) {
            return RxAddPrinter(name.c_str(), printerfx::kDriver, u"C:\\out\\job.prn", nullptr);
        };
        std::u16string kShort, kLong;
        if (shortFirst) {
            ASSERT_TRUE(add(shortName));
            kShort = UserKey(shortName.c_str());
            ASSERT_TRUE(add(longName));
            kLong = UserKey(longName.c_str());
        } else {
            ASSERT_TRUE(add(longName));
            kLong = UserKey(longName.c_str());
            ASSERT_TRUE(add(shortName));
            kShort = UserKey(shortName.c_str());
        }
        EXPECT_NE(kShort, kLong);
        // Whoever came first keeps the plain key; again they resolve alike.
        EXPECT_EQ(shortFirst ? kShort : kLong, std::u16string(base) + thirty);
        EXPECT_EQ(UserKey(shortName.c_str()), kShort);
        EXPECT_EQ(UserKey(longName.c_str()), kLong);

        // Their lists stay apart.
        REGENTRYTABLE table = {};
        vBuildRegEntryTable(&table);
        USERLISTS* a = pCreateUserLists();
        USERLISTS* b = pCreateUserLists();
        listsfx::FillLists(a);
        a->pWatermark->wCount = 1;
        ASSERT_TRUE(bSaveAllUserLists(a, &table, longName.c_str()));
        LoadResourceLibrary();
        ASSERT_TRUE(bWriteDefaultUserLists(&table, shortName.c_str()));
        FreeResourceLibrary();
        ASSERT_TRUE(bLoadAllUserLists(b, &table, shortName.c_str(), nullptr));
        EXPECT_EQ(b->pWatermark->wCount, WATERMARK_DEFAULTS);
        ASSERT_TRUE(bLoadAllUserLists(b, &table, longName.c_str(), nullptr));
        EXPECT_EQ(b->pWatermark->wCount, 1);
        vFreeUserLists(&a);
        vFreeUserLists(&b);
        vFreeRegEntryTable(&table);
    }
}

// Whatever the owner value of a cut key holds (the 31-character form of
// either name, either whole name, a shorter text, bytes of another type, a
// text without its end), two printers whose names share their first 37
// characters never resolve to one key, in either order, and each keeps its
// key when it comes again.
TEST(RegStoreKeys, AStoredOwnerNeverMakesTwoPrintersShareAKey)
{
    const std::u16string a = u"Accounting Floor 3 East Wing Printer One";
    const std::u16string b = u"Accounting Floor 3 East Wing Printer Two";
    ASSERT_EQ(a.substr(0, 37), b.substr(0, 37));
    auto text = [](const std::u16string& s, bool terminated = true) {
        std::string bytes(reinterpret_cast<const char*>(s.c_str()), s.size() * 2);
        if (terminated)
            bytes.append(2, '\0');
        return bytes;
    };
    struct Case {
        const char* name;
        DWORD type;
        std::string bytes;
    };
    const Case cases[] = {
        {"the 31-character form", REG_SZ, text(a.substr(0, 31))},
        {"the 31-character form without its end", REG_SZ, text(a.substr(0, 31), false)},
        {"the 31-character form as bytes", REG_BINARY, text(a.substr(0, 31))},
        {"the first name", REG_SZ, text(a)},
        {"the second name", REG_SZ, text(b)},
        {"the key name", REG_SZ, text(a.substr(0, 30))},
        {"a number", REG_DWORD, std::string("\x07\0\0\0", 4)},
        {"nothing", REG_SZ, std::string()},
    };
    for (const Case& c : cases)
    for (bool aFirst : {true, false}) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(aFirst ? "the first printer first" : "the second printer first");
        rxtest::TempRoot root;
        WCHAR cutKey[RV_PRINTER_KEY_NAME_CCH];
        vGetPrinterKeyName(a.c_str(), cutKey);
        WCHAR base[RV_REGISTRY_PATH_CCH];
        vBuildUserBaseKey(base, RV_REGISTRY_PATH_CCH);
        printerfx::RegSetBytes(std::u16string(base) + cutKey, RV_KEY_OWNER_VALUE, c.bytes.data(),
                               static_cast<DWORD>(c.bytes.size()), c.type);
        const std::u16string& first = aFirst ? a : b;
        const std::u16string& second = aFirst ? b : a;
        const std::u16string k1 = UserKey(first.c_str()), k2 = UserKey(second.c_str());
        EXPECT_NE(k1, k2);
        EXPECT_EQ(UserKey(first.c_str()), k1);
        EXPECT_EQ(UserKey(second.c_str()), k2);
    }
}

}  // namespace
