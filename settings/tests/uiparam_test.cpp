// The parameter table, its accessors, the settings-item and registry-entry
// tables and their run-time copies.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "rxtest.h"
#include "settings/paramtables.h"
#include "settings/paramvalues.h"
#include "settings/devmode.h"
#include "settings/features.h"
#include "settings/settingtables.h"
#include "settings/uiblock.h"
#include "settings/uiparam.h"

namespace {

// Tests the settings parameters on three levels: the constant tables, the accessors that read one
// parameter, and a parameter block built at run time. An accessor gets a PARAMCONTEXT holding a
// DEVMODE, a block or both; from the DEVMODE it reports the value and its field, from the block
// the place where the parameter lives. AccessorRun wraps one such call, and UiParamBlockFixture
// opens the database, fills the DEVMODE and then builds the block, in that order. On that block
// the later tests follow the links between the run-time tables, read and write values by id, look
// up defaults and run the validation. The tables end in a row with id 0, which CountRows leaves
// out of its count.
int CountRows(const REGENTRYDEF* p)
{
    int n = 0;
    while (p[n].wId != 0)
        ++n;
    return n;
}

TEST(UiParamTable, ShapeOfTheConstantTables)
{
    EXPECT_EQ(cCountUiParams(), UIPARAM_ROWS);
    // The end row sits at index UIPARAM_ROWS, one past the counted rows, so the array holds one
    // row more than the constant says.
    const UIPARAM& end = g_UiParams[UIPARAM_ROWS];
    EXPECT_EQ(end.wParamId, 0);
    EXPECT_EQ(end.wFeatureId, 0xFFFF);
    EXPECT_EQ(end.dwClass, PCLASS_LISTFIELD);

    std::map<DWORD, int> byClass;
    std::set<WORD> ids;
    int cAccessors = 0;
    int cListFieldsWithout = 0;
    for (int i = 0; i < UIPARAM_ROWS; ++i) {
        const UIPARAM& r = g_UiParams[i];
        EXPECT_TRUE(ids.insert(r.wParamId).second) << r.wParamId;
        ++byClass[r.dwClass];
        EXPECT_EQ(r.dwFlags, 0u);
        if (r.pfnAccessor != nullptr) {
            ++cAccessors;
        } else {
            // Only list fields may lack an accessor, so code that calls pfnAccessor has to test it
            // for null first, as AccessorRun does.
            EXPECT_EQ(r.dwClass, PCLASS_LISTFIELD) << r.wParamId;
        }
        if (r.dwClass == PCLASS_LISTFIELD && r.pfnAccessor == nullptr)
            ++cListFieldsWithout;
        // Only option parameters name a feature.
        const bool bOption = r.dwClass == PCLASS_OPTIONS || r.dwClass == PCLASS_VALUES || r.dwClass == PCLASS_CHECK ||
                             r.dwClass == PCLASS_RANGE;
        if (!bOption) {
            EXPECT_EQ(r.wFeatureId, PARAM_NO_FEATURE) << r.wParamId;
        }
    }
    // The two counts cover the whole table: a row without an accessor must be a list field, so
    // UIPARAM_ACCESSORS plus 88 makes UIPARAM_ROWS.
    EXPECT_EQ(cAccessors, UIPARAM_ACCESSORS);
    EXPECT_EQ(cListFieldsWithout, 88);
    // The maps are compared whole, so a class that is not listed fails as surely as a wrong count.
    // The loop counts each row once, so the numbers add up to the table size: 126 + 34 + 116 + 59
    // + 14 + 17 + 2 + 1 + 92 = 461. A new parameter changes one of these counts and UIPARAM_ROWS
    // together.
    const std::map<DWORD, int> expected = {{1, 126}, {2, 34},   {4, 116},       {8, 59},       {0x40, 14},
                                           {0x100, 17}, {0x200, 2}, {0x1000000, 1}, {0x2000000, 92}};
    EXPECT_EQ(byClass, expected);

    // Settings items: 436 unique ids; every parameter's item exists.
    std::set<WORD> items;
    int n = 0;
    for (; g_SetFileItems[n].wId != 0; ++n) {
        const SETFILEITEM& it = g_SetFileItems[n];
        EXPECT_TRUE(items.insert(it.wId).second) << it.wId;
        // The two conditions must differ, so a row with neither name fails too.
        EXPECT_NE(it.szSection[0] != 0, it.szKey[0] != 0) << it.wId;  // a section or a key, never both
        EXPECT_GE(it.sGroup, 1);
        EXPECT_LE(it.sGroup, 8);
    }
    EXPECT_EQ(n, SETFILEITEM_ROWS);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(g_SetFileItems[0].szSection)),
              u"IP_SETTING LIBRARY UIPARAM");
    for (int i = 0; i < UIPARAM_ROWS; ++i) {
        // A wSetFileId of 0 means that the parameter has no settings item, so there is nothing to
        // look up.
        if (g_UiParams[i].wSetFileId != 0) {
            EXPECT_TRUE(items.count(g_UiParams[i].wSetFileId)) << g_UiParams[i].wParamId;
        }
    }

    // These lengths leave out the end rows. Five of them, without the 23 of the fax cover table,
    // make up the 76 rows that RunTimeTablesAreLinked expects in the joined table.
    EXPECT_EQ(CountRows(g_InterSheetRegEntries), 41);
    EXPECT_EQ(CountRows(g_FormRegEntries), 10);
    EXPECT_EQ(CountRows(g_WatermarkRegEntries), 12);
    EXPECT_EQ(CountRows(g_FontSubstRegEntries), 7);
    EXPECT_EQ(CountRows(g_FaxCoverRegEntries), 23);
    EXPECT_EQ(CountRows(g_UserPaperRegEntries), 6);
    // A link table leads from one id to another, such as 108 to 654; an id without a link, such as
    // 5, gives 0, so 0 can't be used as a link target.
    EXPECT_EQ(wFindDefaultLink(g_RegParamLinks, 108), 654);
    EXPECT_EQ(wFindDefaultLink(g_RegParamLinks, 80), 630);
    EXPECT_EQ(wFindDefaultLink(g_ParamDefaultLinks, 294), 697);
    EXPECT_EQ(wFindDefaultLink(g_ParamDefaultLinks, 5), 0);

    const UIPARAM* p = pFindUiParam(3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->wFeatureId, 0);
    EXPECT_EQ(p->dwClass, PCLASS_OPTIONS);
    // The end row carries id 0, yet a search for 0 must give null and not that row.
    EXPECT_EQ(pFindUiParam(0), nullptr);
    EXPECT_EQ(pFindUiParam(9999), nullptr);
}

TEST(UiParamTable, ListParameters)
{
    for (WORD id : {100, 138, 184, 185, 186, 204, 205, 206, 207, 208, 209, 214, 215, 216, 233})
        EXPECT_TRUE(bIsListParam(&id)) << id;
    // Several of these lie right beside a list id: 210 follows 209, 217 follows 216, and 232 and
    // 234 enclose 233, so a range taken one too wide is noticed.
    for (WORD id : {0, 1, 3, 210, 217, 232, 234, 10000})
        EXPECT_FALSE(bIsListParam(&id)) << id;
    EXPECT_FALSE(bIsListParam(nullptr));
}

// Runs the accessor of a parameter with the given context fields.
struct AccessorRun {
    // The outputs start at values that differ from a normal result where it matters: -99 left in
    // sValue, or the address 1 left in pPlace, shows that the accessor did not write that output,
    // whereas 0 or null would look like an answer.
    SHORT sValue = -99;
    void* pField = nullptr;
    LONG cbField = -1;
    SHORT sFieldKind = -1;
    void* pPlace = reinterpret_cast<void*>(1);
    LONG cbPlace = -1;
    SHORT sPlaceKind = -1;
    BOOL result = FALSE;

    // The call is made during construction, so a test can write AccessorRun(...).sValue in one
    // expression. The context itself is local, but its output pointers lead into this object,
    // which keeps the results afterwards. If the parameter has no accessor, result stays FALSE and
    // the start values remain.
    AccessorRun(WORD wParamId, UIPARAMBLOCK* pBlock, DRVDEVMODE* pdm, DWORD dwBind = 0, WORD wIndex = 0)
    {
        const UIPARAM* p = pFindUiParam(wParamId);
        // EXPECT is used and followed by a return of its own, because the ASSERT macros return a
        // value-less statement that a constructor does not allow.
        EXPECT_NE(p, nullptr);
        if (p == nullptr || p->pfnAccessor == nullptr)
            return;
        PARAMCONTEXT ctx = {};
        ctx.wParamId = wParamId;
        // wIndex is the parameter's row in the block, not its id; tests that pass a block get it
        // from Row().
        ctx.wIndex = wIndex;
        ctx.pBlock = pBlock;
        ctx.pdm = pdm;
        // Both DEVMODE pointers name the same structure, so a fix-up made through either one shows
        // up in the caller's dm.
        ctx.pdm2 = pdm;
        ctx.psValue = &sValue;
        ctx.ppField = &pField;
        ctx.pcbField = &cbField;
        ctx.psFieldKind = &sFieldKind;
        ctx.ppPlace = &pPlace;
        ctx.pcbPlace = &cbPlace;
        ctx.psPlaceKind = &sPlaceKind;
        ctx.dwBind = dwBind;
        result = p->pfnAccessor(&ctx);
    }
};

TEST(UiParamAccessors, DevmodeSideAndItsFixUps)
{
    DRVDEVMODE dm = {};
    BYTE* pb = reinterpret_cast<BYTE*>(&dm);
    EXPECT_FALSE(pFindUiParam(11)->pfnAccessor(nullptr));

    // Layout: a stored 1 or 2 reads back as 8 and stays 8.
    for (BYTE stored : {1, 2, 5}) {
        dm.priv.lpLayout = stored;
        AccessorRun r(11, nullptr, &dm);
        EXPECT_TRUE(r.result);
        EXPECT_EQ(r.sValue, stored == 5 ? 5 : 8);
        // The accessor corrects the stored byte as well as the value it returns. The fixed offset
        // also ties lpLayout to byte 782, so moving a member in front of it breaks this line.
        EXPECT_EQ(pb[782], stored == 5 ? 5 : 8);
        EXPECT_EQ(r.pPlace, reinterpret_cast<void*>(1));  // no block: nothing about it
    }
    // Front cover: mode 1 gives check 0 and mode 2; mode 0 gives check 1 and mode 0.
    dm.priv.env.lpFrontCover = 1;
    // Parameters 20 and 21 are two views of one stored mode, the first as an inverted check, the
    // second as the mode itself. After both have run, the stored 1 has become 2, so the field must
    // be set again before the next case.
    EXPECT_EQ(AccessorRun(20, nullptr, &dm).sValue, 0);
    EXPECT_EQ(AccessorRun(21, nullptr, &dm).sValue, 2);
    EXPECT_EQ(pb[1979], 2);
    dm.priv.env.lpFrontCover = 0;
    EXPECT_EQ(AccessorRun(20, nullptr, &dm).sValue, 1);
    EXPECT_EQ(AccessorRun(21, nullptr, &dm).sValue, 0);
    dm.priv.env.lpBackCover = 1;
    EXPECT_EQ(AccessorRun(22, nullptr, &dm).sValue, 0);
    EXPECT_EQ(AccessorRun(23, nullptr, &dm).sValue, 2);

    // User paper width: the public width of a custom or user paper, else 1951.
    dm.dm.dmPaperWidth = 1234;
    dm.dm.dmPaperLength = 2345;
    dm.priv.env.sCustomPaperWidth = 777;
    dm.priv.env.sCustomPaperLength = 888;
    // Size 513 counts as custom or user paper and picks the public pair 1234 by 2345, while size 9
    // picks the private pair 777 by 888. Four different numbers make a swapped width and length
    // visible.
    dm.dm.dmPaperSize = 513;
    EXPECT_EQ(AccessorRun(151, nullptr, &dm).sValue, 1234);
    EXPECT_EQ(AccessorRun(152, nullptr, &dm).sValue, 2345);
    dm.dm.dmPaperSize = 9;
    EXPECT_EQ(AccessorRun(151, nullptr, &dm).sValue, 777);
    EXPECT_EQ(AccessorRun(152, nullptr, &dm).sValue, 888);

    // Colour-depth check; fields read by width and sign.
    dm.priv.bColorDepthMode = 2;
    EXPECT_EQ(AccessorRun(560, nullptr, &dm).sValue, 1);
    dm.priv.bColorDepthMode = 1;
    EXPECT_EQ(AccessorRun(560, nullptr, &dm).sValue, 0);
    // The negative values and the 200 check the sign handling: -7 taken as an unsigned byte would
    // come back as 249, and 200 taken as a signed byte as -56.
    dm.priv.env.Intensity = -2;
    EXPECT_EQ(AccessorRun(32, nullptr, &dm).sValue, -2);
    dm.priv.env.caPhoto.Black = -7;
    EXPECT_EQ(AccessorRun(397, nullptr, &dm).sValue, -7);
    dm.priv.env.lpSourceUnit = 200;
    EXPECT_EQ(AccessorRun(40, nullptr, &dm).sValue, 200);
    // Rows without a field report 0, or nothing.
    EXPECT_EQ(AccessorRun(291, nullptr, &dm).sValue, 0);
    // Here -99 is AccessorRun's start value, so nothing was written for 500, while 291 did deliver
    // a 0.
    EXPECT_EQ(AccessorRun(500, nullptr, &dm).sValue, -99);

    // A copied row reports its field: 235 is a byte in the DEVMODE.
    AccessorRun c(235, nullptr, &dm);
    // The reported field is an address inside the caller's DEVMODE and not a copy, so it is valid
    // only as long as dm is. The size is in bytes: the 128 of parameter 312 are 64 characters.
    EXPECT_EQ(c.pField, pb + 3034);
    EXPECT_EQ(c.cbField, 1);
    EXPECT_EQ(c.sFieldKind, PKIND_U8);
    AccessorRun t(312, nullptr, &dm);
    EXPECT_EQ(t.pField, pb + 3041);
    EXPECT_EQ(t.cbField, 128);
    EXPECT_EQ(t.sFieldKind, PKIND_TEXT);
    // Rows without a DEVMODE field report none.
    EXPECT_EQ(AccessorRun(207, nullptr, &dm).pField, nullptr);
}

// Gives each test a fresh block for one printer. The block is built from the DEVMODE, which in
// turn takes its defaults from the database, so the three steps of SetUp can't be reordered.
class UiParamBlockFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        pdb = pOpenOptionDB(1);
        ASSERT_NE(pdb, nullptr);
        ASSERT_TRUE(bInitDefaultDevmode(pdb, &dm, u"Fixture Printer", nullptr));
        ASSERT_TRUE(bCreateUiParamBlock(pdb, &pBlock, &dm, 0, nullptr));
        ASSERT_NE(pBlock, nullptr);
    }
    void TearDown() override
    {
        // Released in the reverse order of SetUp, the block before the database it was built from.
        // GoogleTest runs TearDown even when an ASSERT in SetUp has failed, so either pointer can
        // still be null here.
        vDestroyUiParamBlock(&pBlock);
        vCloseOptionDB(pdb);
    }
    // Turns an id into the row index that pParams, wIndex and the default lookups expect.
    SHORT Row(WORD id) { return sFindParamRow(pBlock, id); }

    rxtest::TempRoot root;
    OPTIONDB* pdb = nullptr;
    DRVDEVMODE dm = {};
    UIPARAMBLOCK* pBlock = nullptr;
};

TEST_F(UiParamBlockFixture, BlockSideAndBinding)
{
    // Only the block: the place, no value.
    AccessorRun a(3, pBlock, nullptr, 0, static_cast<WORD>(Row(3)));
    EXPECT_EQ(a.sValue, -99);
    EXPECT_EQ(a.pPlace, pBlock->lpMediaSize);
    BYTE* pBase = reinterpret_cast<BYTE*>(pBlock);
    // The option list lies behind the fixed UIPARAMBLOCK part but within the block's cbBlock
    // bytes, so lpMediaSize points into the block and must not be freed on its own.
    EXPECT_GE(reinterpret_cast<BYTE*>(pBlock->lpMediaSize), pBase + sizeof(UIPARAMBLOCK));
    EXPECT_LT(reinterpret_cast<BYTE*>(pBlock->lpMediaSize), pBase + pBlock->cbBlock);
    // Records and copied members are reported where they live.
    EXPECT_EQ(AccessorRun(1, pBlock, nullptr, 0, static_cast<WORD>(Row(1))).pPlace, &pBlock->Copies);
    AccessorRun t(312, pBlock, nullptr, 0, static_cast<WORD>(Row(312)));
    EXPECT_EQ(t.pPlace, pBlock->szDevIPAddress);
    EXPECT_EQ(t.cbPlace, 128);
    EXPECT_EQ(t.sPlaceKind, PKIND_TEXT);
    AccessorRun d(205, pBlock, nullptr, 0, static_cast<WORD>(Row(205)));
    EXPECT_EQ(d.pPlace, pBlock->p205);
    EXPECT_EQ(d.cbPlace, 8400);
    EXPECT_GE(reinterpret_cast<BYTE*>(pBlock->p205), pBlock->pListArea);
    // The end may touch the end of the list area, hence LE, while the start must not lie before
    // it.
    EXPECT_LE(reinterpret_cast<BYTE*>(pBlock->p205) + 8400, pBlock->pListArea + pBlock->cbListArea);

    // With bind clear the pointer member is reported as it is; bind sets it.
    OPTIONLIST* pList = pBlock->lpMediaSize;
    // The order counts: the call with bind clear has to see the null, because the call with bind
    // set works out the place again and stores it in the member. That also leaves the block intact
    // for the rest of the test.
    pBlock->lpMediaSize = nullptr;
    EXPECT_EQ(AccessorRun(3, pBlock, nullptr, 0, static_cast<WORD>(Row(3))).pPlace, nullptr);
    EXPECT_EQ(AccessorRun(3, pBlock, nullptr, 1, static_cast<WORD>(Row(3))).pPlace, pList);
    EXPECT_EQ(pBlock->lpMediaSize, pList);
}

TEST_F(UiParamBlockFixture, RunTimeTablesAreLinked)
{
    // Fax cover data is off: 41 + 10 + 12 + 7 + 6 rows, then the zero row.
    const REGENTRYTABLE& t = pBlock->RegEntries;
    EXPECT_EQ(t.all.cRows, 76);
    EXPECT_EQ(t.aType[REGLIST_FAXCOVER].pRows, nullptr);
    EXPECT_EQ(t.aType[REGLIST_FAXCOVER].cRows, 0);
    EXPECT_EQ(t.aType[REGLIST_USERPAPER].cRows, 6);
    // The table of one type is a slice of the joined array and not a copy. User paper is the last
    // slice: it starts at row 70, and its 6 rows end at row 76, where the zero row stands.
    EXPECT_EQ(t.aType[REGLIST_USERPAPER].pRows + 6, t.all.pRows + 76);
    EXPECT_EQ(t.all.pRows[76].wId, 0);
    std::set<WORD> providers;
    for (SHORT r = 0; r < t.all.cRows; ++r)
        if (t.all.pRows[r].dwCountProvider)
            providers.insert(t.all.pRows[r].wId);
    // Comparing whole sets catches an extra flagged row as well as a missing one. Four registry
    // entries are flagged but only three settings items below, so the two tables can't be matched
    // flag for flag.
    EXPECT_EQ(providers, (std::set<WORD>{40, 9, 12, 31}));

    std::set<std::u16string> itemProviders;
    for (SHORT r = 0; r < pBlock->cSetFileEntries; ++r)
        if (pBlock->pSetFileEntries[r].dwCountProvider)
            itemProviders.insert(reinterpret_cast<const char16_t*>(pBlock->pSetFileEntries[r].szKey));
    EXPECT_EQ(itemProviders, (std::set<std::u16string>{u"ISListNum", u"FormListNum", u"WMarkListNum"}));
    EXPECT_EQ(pBlock->pSetFileEntries[0].sCountId, 0);

    // A parameter without a registry entry is linked to none.
    const UIPARAMENTRY& copies = pBlock->pParams[Row(1)];
    // Links are row indexes and not ids. Since 0 is a valid row, "no link" has to be -1, and a
    // link must be tested for >= 0 before it is used as an index.
    EXPECT_EQ(copies.sRegEntry, -1);
    ASSERT_GE(copies.sSetFileEntry, 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(pBlock->pSetFileEntries[copies.sSetFileEntry].szKey)),
              u"Copies");
    // WMarkListNum: parameter 10040, registry entry 12, settings item 294, both ways.
    const UIPARAMENTRY& wm = pBlock->pParams[Row(10040)];
    ASSERT_GE(wm.sRegEntry, 0);
    ASSERT_GE(wm.sSetFileEntry, 0);
    EXPECT_EQ(t.all.pRows[wm.sRegEntry].wId, 12);
    // Follows the triangle all the way round: parameter to registry entry and back, then both of
    // them to the same settings item. Moving rows in one table means renewing the indexes held in
    // the other two.
    EXPECT_EQ(t.all.pRows[wm.sRegEntry].sParamIndex, Row(10040));
    EXPECT_EQ(t.all.pRows[wm.sRegEntry].sSetFileEntry, wm.sSetFileEntry);
    EXPECT_EQ(pBlock->pSetFileEntries[wm.sSetFileEntry].wId, 294);
    EXPECT_EQ(pBlock->pSetFileEntries[wm.sSetFileEntry].sRegEntry, wm.sRegEntry);
}

TEST(UiParamTables, LayoutWithoutDatabaseGivesNoOptionLists)
{
    UIPARAMENTRY* pParams = nullptr;
    SHORT c = 0;
    bBuildParamTables(&pParams, &c, nullptr, nullptr, nullptr);
    ASSERT_NE(pParams, nullptr);
    SHORT cRows = 0;
    // Without a database no option takes up space, so the layout ends exactly where the fixed
    // structure ends, though the parameter rows are still counted.
    EXPECT_EQ(LayoutOptionListArea(nullptr, nullptr, pParams, c, &cRows), sizeof(UIPARAMBLOCK));
    EXPECT_EQ(cRows, UIPARAM_ROWS);
    // The list area still holds every list parameter (lists of no options).
    EXPECT_EQ(LayoutListParamArea(nullptr, nullptr, pParams, c), 12u + 12u + 12u + 146u + 64u + 8400u + 332u);
    // The caller's pointer is cleared along with the table; the two tables that were not built are
    // passed as null.
    vFreeParamTables(&pParams, nullptr, nullptr);
    EXPECT_EQ(pParams, nullptr);
}

// ---- values by id ------------------------------------------------------------------------

TEST(UiParamValues, ConversionByKind)
{
    SHORT s = -2;
    LONG l = 0;
    DWORD cb = 4;
    EXPECT_EQ(lConvertFieldValue(&s, 2, &l, &cb, PKIND_I16, PKIND_I32, FIELDXFER_READ), 0);
    EXPECT_EQ(l, -2);
    DWORD u = 0;
    // The sign is extended before the value is taken as unsigned, so -2 becomes 0xFFFFFFFE and not
    // 0x0000FFFE.
    EXPECT_EQ(lConvertFieldValue(&s, 2, &u, &cb, PKIND_I16, PKIND_U32, FIELDXFER_READ), 0);
    EXPECT_EQ(u, 0xFFFFFFFEu);
    LONG k32 = 5;
    WORD w = 0;
    cb = 2;
    // The kinds decide and not the value: 5 would fit into 16 bits, yet this pair is refused with
    // -2. The next call changes only the sign of a 32-bit kind and is allowed.
    EXPECT_EQ(lConvertFieldValue(&k32, 4, &w, &cb, PKIND_S32, PKIND_U16, FIELDXFER_READ), -2);
    DWORD k16 = 7;
    cb = 4;
    EXPECT_EQ(lConvertFieldValue(&k16, 4, &l, &cb, PKIND_U32, PKIND_S32, FIELDXFER_READ), 0);
    EXPECT_EQ(l, 7);
    // A 64-byte text into 32 bytes: cut, 234.
    WCHAR text[32];
    for (int i = 0; i < 32; ++i)
        text[i] = static_cast<WCHAR>(u'a' + i % 26);
    WCHAR half[16] = {};
    cb = 32;
    // 234 is ERROR_MORE_DATA. Of the 32 characters, 16 fit, and the last one copied is the "p" at
    // index 15, so a cut text has no terminating zero.
    EXPECT_EQ(lConvertFieldValue(text, 64, half, &cb, PKIND_TEXT, PKIND_TEXT, FIELDXFER_READ), 234);
    EXPECT_EQ(half[15], text[15]);
    // A null buffer reports the size.
    cb = 0;
    EXPECT_EQ(lConvertFieldValue(text, 64, nullptr, &cb, PKIND_TEXT, PKIND_TEXT, FIELDXFER_READ), 0);
    EXPECT_EQ(cb, 64u);
    // Writing 10 bytes into an 8-byte field is refused and changes nothing.
    BYTE field[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    BYTE ten[10] = {};
    cb = 10;
    // With FIELDXFER_WRITE the data runs the other way, from the buffer into the field, and cb is
    // the length of the source. Had the write been cut instead of refused, field[7] would now be
    // 0.
    EXPECT_EQ(lConvertFieldValue(field, 8, ten, &cb, PKIND_BLOCK, PKIND_BLOCK, FIELDXFER_WRITE), -1);
    EXPECT_EQ(field[7], 8);
}

TEST_F(UiParamBlockFixture, ValuesByIdAndDefaults)
{
    SHORT s = 0;
    DWORD cb = sizeof(s);
    EXPECT_EQ(lGetParamValue(3, &s, &cb, PKIND_I16, nullptr, nullptr, nullptr, pBlock, PSLOT_CURRENT), 0);
    EXPECT_EQ(s, dm.dm.dmPaperSize);
    EXPECT_EQ(lGetParamValue(3, &s, &cb, PKIND_I16, nullptr, nullptr, nullptr, pBlock, PSLOT_DEFAULT), 0);
    EXPECT_EQ(s, 1);  // letter region
    SHORT nine = 9;
    EXPECT_EQ(lSetParamValue(3, &nine, 2, PKIND_I16, pBlock, PSLOT_CURRENT), 0);
    // Looks into the option list itself rather than reading back by id, so an error shared by the
    // setter and the getter can't hide.
    EXPECT_EQ(pBlock->lpMediaSize->sCurrent, 9);
    LONG l = 0;
    cb = sizeof(l);
    EXPECT_EQ(lGetParamValue(9999, &l, &cb, PKIND_I32, nullptr, nullptr, nullptr, pBlock, PSLOT_CURRENT), -1);
    EXPECT_EQ(l, 0);
    // A text parameter is read through its own field.
    WCHAR ip[64] = {};
    // 64 characters are 128 bytes, the full size of the field, so the text can't be cut.
    cb = sizeof(ip);
    void* pField = nullptr;
    EXPECT_EQ(lGetParamValue(312, ip, &cb, PKIND_TEXT, &pField, nullptr, nullptr, pBlock, PSLOT_CURRENT), 0);
    EXPECT_EQ(pField, pBlock->szDevIPAddress);

    // The default value block holds the region defaults.
    ASSERT_NE(pBlock->pDefaultValues, nullptr);
    DEFAULTENTRY e = {};
    // The return value only says that the lookup worked; whether a default exists is told by
    // dwExists, which has to be tested before pEntry is read. Parameter 10040 below is the case of
    // a successful lookup without a default.
    ASSERT_TRUE(bGetParamDefaultEntry(pBlock->pParams, static_cast<WORD>(Row(2)), &e, pBlock->pDefaultValues));
    ASSERT_TRUE(e.dwExists);
    SHORT sDefault = 0;
    std::memcpy(&sDefault, e.pEntry, 2);
    EXPECT_EQ(sDefault, 1);  // portrait
    // Parameter 208 (page list number) has a text default "0" of feature 694.
    ASSERT_TRUE(bGetParamDefaultEntry(pBlock->pParams, static_cast<WORD>(Row(208)), &e, pBlock->pDefaultValues));
    EXPECT_TRUE(e.dwExists);
    ASSERT_TRUE(bGetParamDefaultEntry(pBlock->pParams, static_cast<WORD>(Row(10040)), &e, pBlock->pDefaultValues));
    EXPECT_FALSE(e.dwExists);
    // The list default block: "Watermark Size" 72, "Watermark Font" the default face.
    ASSERT_NE(pBlock->pListDefaults, nullptr);
    const REGENTRYTABLE& t = pBlock->RegEntries;
    for (SHORT r = 0; r < t.all.cRows; ++r) {
        if (t.all.pRows[r].wId != 21 && t.all.pRows[r].wId != 17)
            continue;
        // The entry is chosen by row index r, not by wId; the ids only serve to pick out the size
        // (21) and the font (17).
        ASSERT_TRUE(bGetListDefaultEntry(t.all.pRows, static_cast<WORD>(r), &e, pBlock->pListDefaults));
        ASSERT_TRUE(e.dwExists);
        if (t.all.pRows[r].wId == 21) {
            DWORD dw = 0;
            std::memcpy(&dw, e.pEntry, 4);
            EXPECT_EQ(dw, 72u);
        } else {
            EXPECT_EQ(std::u16string(static_cast<const char16_t*>(e.pEntry)), u"ＭＳ Ｐゴシック");
        }
    }
}

TEST_F(UiParamBlockFixture, ValidationPutsBackValuesTheDatabaseDoesNotAllow)
{
    // The values go straight into the block, past lSetParamValue, and cover three kinds of
    // storage: an option list, a range and a plain list field.
    pBlock->lpMediaSize->sCurrent = 4242;   // no such paper
    pBlock->lpOrientation->sCurrent = 2;    // allowed
    pBlock->Zoom.sCurrent = 1000;           // outside 25 to 400
    pBlock->InterSheetListData_PageListNum = 77;                     // outside 0 to 29 (feature 694)
    EXPECT_TRUE(bValidateRecalledValues(pBlock, 0));
    EXPECT_EQ(pBlock->lpMediaSize->sCurrent, 1);
    // Orientation keeps its 2 although its default is 1, so only values that are not allowed are
    // replaced.
    EXPECT_EQ(pBlock->lpOrientation->sCurrent, 2);
    EXPECT_EQ(pBlock->Zoom.sCurrent, 100);
    EXPECT_EQ(pBlock->InterSheetListData_PageListNum, 0);
    // A recall group limits the check.
    pBlock->lpMediaSize->sCurrent = 4242;
    // Group 4 does not take in the paper size, so the bad value stays and the call still returns
    // TRUE. TRUE therefore doesn't mean that the whole block is valid; group 0 did check these
    // parameters.
    EXPECT_TRUE(bValidateRecalledValues(pBlock, 4));
    EXPECT_EQ(pBlock->lpMediaSize->sCurrent, 4242);
    EXPECT_FALSE(bValidateRecalledValues(nullptr, 0));
}

}  // namespace
