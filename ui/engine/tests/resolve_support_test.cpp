// The routines around a resolution: the user check, the paper pseudo items
// and the paper-size shadow, the per-page conflict count, the conflict lines
// and two blocks resolving in turn.
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "engine/engine_state.h"
#include "resolve_fixture.h"
#include "settings/features.h"
#include "settings/papercat.h"
#include "settings/userpaper.h"
#include "settings/usertypes.h"

namespace {

using resolvefx::g_seen;
using rx::ui::RequestKind;

// Calls the helper routines around a resolution directly, mostly without a page, and checks what
// they leave in the block. Items are set through the bound block, a routine runs, and the test
// reads back item values, block fields or the message box that a scripted responder caught.
// Binding, paper shadows and snapshots are state that outlasts a single call, so the order of the
// steps matters in many tests. The user name comes from an environment variable, which the
// teardown removes so that it does not reach the next test.
class Support : public resolvefx::ResolveFixture {
protected:
    void TearDown() override
    {
        unsetenv("RX_USER_NAME");
        resolvefx::ResolveFixture::TearDown();
    }
    // Runs the check under the given name and stores the status in the block, because
    // vResetUserBoundSettings is passed nothing else to decide by.
    WORD CheckAs(const char* name)
    {
        setenv("RX_USER_NAME", name, 1);
        const WORD status = wCheckRecordedUser(pBlock);
        pBlock->dwUserCheckStatus = status;
        return status;
    }
    std::u16string Recorded() const { return std::u16string(pBlock->p229); }
};

TEST_F(Support, UserCheckKeepsOrClearsTheUserBoundData)
{
    // The checks build on each other: the first records the name and returns 3, so the same name
    // then gives 2, another name 5 and an empty one 4.
    EXPECT_EQ(CheckAs("alice"), 3);   // nobody recorded yet
    EXPECT_EQ(CheckAs("alice"), 2);
    // Five characters: the four digits and the terminator.
    std::memcpy(pBlock->p221, u"1234", 5 * sizeof(WCHAR));
    std::memcpy(pBlock->p302, u"account", 8 * sizeof(WCHAR));
    vResetUserBoundSettings(pBlock);
    // With status 2 the user is the same and the data stay; after status 5 below they are cleared
    // and the new name is filled in.
    EXPECT_EQ(std::u16string(pBlock->p221), u"1234");

    EXPECT_EQ(CheckAs("bob"), 5);
    vResetUserBoundSettings(pBlock);
    EXPECT_EQ(pBlock->p221[0], 0);
    EXPECT_EQ(pBlock->p302[0], 0);
    EXPECT_EQ(std::u16string(pBlock->p300), u"bob");

    EXPECT_EQ(CheckAs(""), 4);
}

TEST_F(Support, LongUserNamesCompareByTheirFirst32Characters)
{
    const std::string first32(32, 'x');
    // Both names have 40 characters and differ only after the 32nd, beyond the part that is
    // recorded.
    const std::string a = first32 + "aaaaaaaa", b = first32 + "bbbbbbbb";
    EXPECT_EQ(CheckAs(a.c_str()), 3);
    EXPECT_EQ(Recorded(), std::u16string(32, u'x'));
    // The full length is kept, not the shortened 32.
    EXPECT_EQ(pBlock->p227, 40);
    DWORD sum = 0;
    for (char ch : a)
        sum += static_cast<unsigned char>(ch);
    // The sum covers the whole name: 32 * 120 + 8 * 97 = 4616. The second name gives 32 * 120 + 8
    // * 98 = 4624, which is how it is told apart.
    EXPECT_EQ(pBlock->p225, sum);
    EXPECT_EQ(CheckAs(a.c_str()), 2);
    EXPECT_EQ(CheckAs(b.c_str()), 5);   // same first 32, another checksum
}

TEST_F(Support, FlaggedUserPaperAsOutputSizeSetsTrayFourMedia)
{
    ASSERT_NE(pBlock->pUserLists, nullptr);
    ASSERT_NE(pBlock->pUserLists->pUserPapers, nullptr);
    pBlock->pUserLists->pUserPapers->aEntry[0].sLongPaper = 1;   // paper 513
    const INT row = iTrayMediaRow(pBlock, 4);
    ASSERT_GE(row, 0);
    struct Case {
        BYTE before, after;
    };
    // Media 30, 31, 32 and 45 to 47 are kept and the other tested values become 30. 48 checks the
    // upper edge of the second group.
    for (Case c : {Case{0, 30}, Case{2, 30}, Case{30, 30}, Case{31, 31}, Case{32, 32}, Case{45, 45}, Case{46, 46},
                   Case{47, 47}, Case{48, 30}}) {
        // Set again for each case, since the sync before may have changed the row.
        pBlock->MediaTypeList.aRow[row].MediaType = c.before;
        Set(111, 1);
        Set(114, 513);
        vSyncPaperPseudoItems(pBlock);
        EXPECT_EQ(Cur(3601), 1);
        // Only 114 holds the flagged paper; 111 is 1, so its own pseudo item stays 0.
        EXPECT_EQ(Cur(3600), 0);
        EXPECT_EQ(pBlock->MediaTypeList.aRow[row].MediaType, c.after) << int(c.before);
    }
    // Not flagged: the pseudo items are 0 and the media stay.
    pBlock->pUserLists->pUserPapers->aEntry[0].sLongPaper = 0;
    pBlock->MediaTypeList.aRow[row].MediaType = 2;
    vSyncPaperPseudoItems(pBlock);
    EXPECT_EQ(Cur(3601), 0);
    EXPECT_EQ(pBlock->MediaTypeList.aRow[row].MediaType, 2);
}

TEST_F(Support, PaperShadowReplacesTheCustomEntryAndAsks)
{
    CHANGELIST l{};
    ASSERT_TRUE(bCreateChangeList(&l));
    vSetPaperItemShadow(114, 515);
    vSetPaperItemShadow(120, 7);   // other items are ignored
    EXPECT_EQ(sGetPaperItemShadow(120), 0);
    // The change goes from 1 to 512, the custom entry. The shadow replaces the 512 with 515, both
    // in the list and in the item.
    bAppendChange(&l, 114, 1, 512);
    EXPECT_TRUE(bApplyPaperShadow(pBlock, &l));
    EXPECT_EQ(l.pEntries[0].sAfter, 515);
    EXPECT_EQ(Cur(114), 515);
    // Paper 5 is not the custom entry, so the shadow is not applied and the result is FALSE.
    l.pEntries[0] = {114, 1, 5};
    EXPECT_FALSE(bApplyPaperShadow(pBlock, &l));
    vFreeChangeList(&l);

    // Through the page: the custom-size entry asks the user-paper question.
    Set(114, 1);
    OpenPage();
    // No comes first because it leaves the item at 1, which is also the right start for the Yes
    // round.
    for (int answer : {IDNO, IDYES}) {
        rx::ui::ScriptedResponder r;
        r.AnswerMessageBox(answer);
        rx::ui::ScopedResponder scope(r.AsResponder());
        vSetPaperItemShadow(114, 513);
        ASSERT_TRUE(testpage::Offer(page, 114, 512));
        ASSERT_TRUE(testpage::Choose(page, 114, 512));
        ASSERT_EQ(r.Count(RequestKind::MessageBox), 1u);
        EXPECT_EQ(r.Seen().back().title, Text(21008));
        // The low four bits of the style hold the button set.
        EXPECT_EQ(r.Seen().back().style & 0xF, static_cast<UINT>(MB_YESNO));
        EXPECT_EQ(Cur(114), answer == IDYES ? 513 : 1);
    }
}

TEST_F(Support, PerPageConflictCount)
{
    if (lGetFeatureSwitch(2) == 0 || pBlock->pUserLists->pInterSheet == nullptr)
        GTEST_SKIP() << "no per-page lists in this model";
    Set(802, 1);   // source unit 1: trays 258 and 259 are not there
    pBlock->InterSheet_Check.sCurrent = 1;
    // The count depends on the list view being enabled, so the states must be worked out again
    // after the check box changes, here and at the end of the test.
    vComputeControlEnableStates(nullptr, pBlock);
    pBlock->InterSheetListData_nCurrent = 1;
    // The working list of the block is what the count checks.
    PAGERECORD* pages = pBlock->InterSheetListData_Entries;
    pBlock->InterSheetListData_PageListNum = 2;
    pages[0].sTray = 258;
    pages[1].sTray = 7;
    const SHORT trayBefore = Cur(2407);
    // Tray 258 is missing, which marks the first page 4; tray 7 is there, which marks the second
    // page 1. One conflict is counted.
    EXPECT_EQ(CountConflictingPageEntries(nullptr, pBlock, 1), 1);
    EXPECT_EQ(pages[0].wStat, 4);
    EXPECT_EQ(pages[1].wStat, 1);
    EXPECT_EQ(Cur(2407), trayBefore);   // the working values are put back
    // With 2 only pages that have become conflicting since the last count are reported. The first
    // page is already marked, so the result is 0 until the second page gets tray 259.
    EXPECT_EQ(CountConflictingPageEntries(nullptr, pBlock, 2), 0);   // nothing new
    pages[1].sTray = 259;
    EXPECT_EQ(CountConflictingPageEntries(nullptr, pBlock, 2), 1);
    EXPECT_EQ(CountConflictingPageEntries(nullptr, pBlock, 3), 0);
    pBlock->InterSheet_Check.sCurrent = 0;   // list view 249 disabled
    vComputeControlEnableStates(nullptr, pBlock);
    EXPECT_EQ(CountConflictingPageEntries(nullptr, pBlock, 1), 0);
}

TEST_F(Support, ConflictLinesShowThePaperAliasTheUserChose)
{
    CHANGELIST l{};
    RESOLVECONTEXT c{};
    ASSERT_TRUE(bCreateChangeList(&l));
    ASSERT_TRUE(bCreateResolveContext(&c));
    // The names are loaded before bIsPaperAlias is asked about 333.
    vLoadPaperNames();
    ASSERT_TRUE(bIsPaperAlias(333));
    l.sChangedItem = 114;
    // The user chose alias 333, while the conflict below is recorded with paper 5. The notice has
    // to show the text of 333.
    bAppendChange(&l, 114, 1, 333);
    l.cStarting = 1;
    bAppendConflict(&c, 114, 5);
    rx::ui::ScriptedResponder r;
    rx::ui::ScopedResponder scope(r.AsResponder());
    vShowConflictNotice(nullptr, pBlock, &l, &c);
    // Freed before the checks, because a failing ASSERT leaves the test at once. The responder
    // keeps its own record of the box.
    vFreeChangeList(&l);
    vFreeResolveContext(&c);
    ASSERT_EQ(r.Count(RequestKind::MessageBox), 1u);
    LPCWSTR cap = GetItemCaption(114);
    LPCWSTR alias = GetItemValueText(114, 333);
    LPCWSTR stored = GetItemValueText(114, 5);
    ASSERT_NE(stored, nullptr);
    // If both texts were equal, the comparison below could not tell which paper was shown.
    ASSERT_NE(std::u16string(stored), std::u16string(alias ? alias : u""));
    EXPECT_EQ(r.Seen().back().text,
              Text(22213) + u"   " + (cap ? cap : u"") + u" : " + (alias ? alias : u"") + u"\n");
    EXPECT_EQ(Cur(114), 1);   // reverted
}

TEST_F(Support, TrayMediaCaptionsAndReportability)
{
    RESOLVECONTEXT c{};
    // The main tray, then the trays of the two covers; the last field is the tray value. The -1 in
    // the second makes 3331 not worth a line of its own, while 3310 and 3352 are reported.
    c.aTray[0] = {120, 0, 7};
    c.aTray[1] = {212, 0, -1};   // the same tray as the main one
    c.aTray[2] = {214, 0, 2};
    EXPECT_TRUE(bIsReportableTrayMedia(3310, &c, 1));
    EXPECT_FALSE(bIsReportableTrayMedia(3331, &c, 1));
    EXPECT_TRUE(bIsReportableTrayMedia(3352, &c, 1));
    for (WORD it : {2921, 2923, 2925, 2927})
        EXPECT_FALSE(bIsReportableTrayMedia(it, &c, 1));
    // An item that is not bound to a tray is reported as usual.
    EXPECT_TRUE(bIsReportableTrayMedia(103, &c, 1));
    WCHAR buf[256] = {};
    ASSERT_TRUE(bFormatTrayMediaCaption(3350, buf, 256, &c, 1));
    LPCWSTR cap = GetItemCaption(3350);
    LPCWSTR tray = GetItemValueText(214, 2);
    // The caption is followed by the tray's name in brackets, taken from the third tray entry:
    // item 214, value 2.
    EXPECT_EQ(std::u16string(buf), std::u16string(cap ? cap : u"") + u"(" + (tray ? tray : u"") + u")");
    // The two covers' trays share a caption: each line says its cover.
    for (const auto& [item, cover] : {std::pair<WORD, WORD>{212, 201}, std::pair<WORD, WORD>{214, 205}}) {
        ASSERT_TRUE(bFormatTrayMediaCaption(item, buf, 256, &c, 1));
        LPCWSTR own = GetItemCaption(item), coverCap = GetItemCaption(cover);
        ASSERT_TRUE(own != nullptr && coverCap != nullptr && *coverCap != 0);
        EXPECT_EQ(std::u16string(buf), std::u16string(coverCap) + u": " + own) << item;
    }
}

TEST_F(Support, TwoBlocksKeepTheirOwnSnapshotsAndShadows)
{
    // The second block works on its own copy of the device settings.
    DRVDEVMODE dm2 = dm;
    UIPARAMBLOCK* other = nullptr;
    ASSERT_TRUE(bCreateUiParamBlock(pdb, &other, &dm2, 0, hPrinter));
    // Set, Cur and the paper shadow act on the block bound last, so each switch of sheet needs a
    // new binding.
    BindItemsToState(pBlock);
    Set(142, 1);
    vSetPaperItemShadow(111, 513);
    vSnapshotItemValues(pBlock);
    BindItemsToState(other);
    Set(142, 0);
    vSetPaperItemShadow(111, 514);
    vSnapshotItemValues(other);

    // A Cancel of the first sheet restores the first sheet's values.
    BindItemsToState(pBlock);
    // Moves the value away from the snapshot, so the restore has something to undo. The other
    // block's snapshot, taken later, holds 0 and would give the wrong value.
    Set(142, 0);
    vRestoreItemValues(pBlock);
    EXPECT_EQ(Cur(142), 1);
    EXPECT_EQ(sGetPaperItemShadow(111), 513);
    BindItemsToState(other);
    Set(142, 1);
    vRestoreItemValues(other);
    EXPECT_EQ(Cur(142), 0);
    EXPECT_EQ(sGetPaperItemShadow(111), 514);
    vDestroyUiParamBlock(&other);
    // Binds the fixture's block again, as the other one no longer exists.
    BindItemsToState(pBlock);
}

TEST_F(Support, CollectedChangesSkipButtonsAndPerPageItems)
{
    vSnapshotItemValues(pBlock);
    Set(142, 0);
    // Picks a value sure to differ from the current one: 7, or 1 when it is 7 already.
    Set(2407, static_cast<SHORT>(Cur(2407) == 7 ? 1 : 7));
    vCollectChangedItems(pBlock);
    // Two items changed but one is counted: 2407 belongs to the per-page entries and is left out.
    ASSERT_EQ(pBlock->cChangedSinceSnapshot, 1);
    EXPECT_EQ(static_cast<SETTINGCHANGE*>(pBlock->pChangedSinceSnapshot)[0].wItem, 142);
    vFreeChangedItems(pBlock);
    // Collecting for a dialog also records which dialog the changes came from; clearing resets
    // both that and the list.
    vCollectChangedItemsOfDialog(pBlock, 2400);
    EXPECT_EQ(pBlock->wOriginDialog, 2400);
    EXPECT_EQ(pBlock->cCollectedChanges, 1);
    vClearCollectedChanges(pBlock);
    EXPECT_EQ(pBlock->wOriginDialog, 0);
    EXPECT_EQ(pBlock->pCollectedChanges, nullptr);
}

}  // namespace
