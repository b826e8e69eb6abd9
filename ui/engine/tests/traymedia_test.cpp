// Tray media mirrors on a block whose paper-type rows hold source values
// that differ from their attributes, so reading a row at the wrong offsets
// shows.
#include "engine_fixture.h"

namespace {

class TrayMedia : public enginefx::EngineFixture {
protected:
    void SetUp() override
    {
        enginefx::EngineFixture::SetUp();
        for (int i = 0; i < MEDIATYPELIST_ROWS; ++i) {
            MEDIATYPEROW& r = pBlock->MediaTypeList.aRow[i];
            r.MediaSource = 0x5A5A;
            r.MediaType = static_cast<BYTE>(30 + i);
            r.Weight = static_cast<BYTE>(40 + i);
            r.PaperColor = static_cast<BYTE>(50 + i);
            r.PaperPunch_Check = static_cast<BYTE>(i % 2);
        }
    }
    // The four mirror items of a tray (ids step by 1, or by 2 for the
    // per-page entry's).
    void ExpectMirror(WORD first, int row)
    {
        const int step = first == 2417 ? 2 : 1;
        EXPECT_EQ(ItemCurrentValue(first), 30 + row) << first;
        EXPECT_EQ(ItemCurrentValue(first + step), 40 + row) << first;
        EXPECT_EQ(ItemCurrentValue(first + 2 * step), 50 + row) << first;
        EXPECT_EQ(ItemCurrentValue(first + 3 * step), row % 2) << first;
    }
};

TEST_F(TrayMedia, LoadsByTheTraysPosition)
{
    // lpMediaSource: 7 1 2 258 259 270 4.
    vLoadTrayMediaMain(pBlock, 258);
    ExpectMirror(3310, 3);
    vLoadTrayMediaFrontCover(pBlock, 4);
    ExpectMirror(3330, 6);
    vLoadTrayMediaBackCover(pBlock, 7);
    ExpectMirror(3350, 0);
    // A value the list does not hold changes nothing.
    vLoadTrayMediaMain(pBlock, 99);
    ExpectMirror(3310, 3);

    // The per-page entry: 4096 is the current paper source, 301 and 302
    // change nothing.
    Set(120, 2);
    vLoadTrayMediaPageEntry(pBlock, 4096);
    ExpectMirror(2417, 2);
    vLoadTrayMediaPageEntry(pBlock, 301);
    ExpectMirror(2417, 2);
    vLoadTrayMediaPageEntry(pBlock, 302);
    ExpectMirror(2417, 2);
    vLoadTrayMediaPageEntry(pBlock, 270);
    ExpectMirror(2417, 5);
}

TEST_F(TrayMedia, PositionsBeyondTheTableHaveNoRow)
{
    // A source list longer than the ten rows of the table.
    struct {
        OPTIONLIST head;
        OPTIONRECORD rec[12];
    } list = {};
    list.head.sCount = 12;
    for (int i = 0; i < 12; ++i)
        list.rec[i].sValue = static_cast<SHORT>(600 + i);
    OPTIONLIST* saved = pBlock->lpMediaSource;
    pBlock->lpMediaSource = &list.head;
    vLoadTrayMediaMain(pBlock, 609);
    ExpectMirror(3310, 9);
    EXPECT_EQ(iTrayMediaRow(pBlock, 610), -1);
    EXPECT_EQ(iTrayMediaRow(pBlock, 611), -1);
    vLoadTrayMediaMain(pBlock, 611);
    ExpectMirror(3310, 9);
    vResetTrayMediaTable(pBlock);  // resets the ten rows only
    EXPECT_EQ(pBlock->MediaTypeList.aRow[9].MediaType, ItemDefaultValue(2921));
    EXPECT_EQ(pBlock->MediaTypeList.aRow[9].MediaSource, 0x5A5A);
    pBlock->lpMediaSource = saved;
    BindItemsToState(pBlock);
}

TEST_F(TrayMedia, ResetsToThePaperTypeDefaults)
{
    vResetTrayMediaTable(pBlock);
    for (int i = 0; i < 7; ++i) {
        const MEDIATYPEROW& r = pBlock->MediaTypeList.aRow[i];
        EXPECT_EQ(r.MediaType, ItemDefaultValue(2921));
        EXPECT_EQ(r.Weight, ItemDefaultValue(2923));
        EXPECT_EQ(r.PaperPunch_Check, ItemDefaultValue(2927));
    }
    EXPECT_EQ(pBlock->MediaTypeList.aRow[7].MediaType, 37);  // no option 7: untouched
    Set(3300, 4);
    Set(2921, 8);
    vResetMediaItemsToDefault(pBlock);
    EXPECT_EQ(ItemCurrentValue(3300), ItemDefaultValue(3300));
    EXPECT_EQ(ItemCurrentValue(2921), ItemDefaultValue(2921));
}

TEST_F(TrayMedia, MergeAndUpdateSteps)
{
    CHANGELIST work;
    ASSERT_TRUE(bCreateChangeList(&work));
    EXPECT_EQ(work.cCapacity, 138);
    RESOLVECONTEXT ctx;
    ASSERT_TRUE(bCreateResolveContext(&ctx));

    // A change of the front cover tray adds exactly its four media items.
    Set(212, 259);
    ASSERT_TRUE(bAppendChange(&work, 212, 1, 259));
    vAddTrayMediaChanges(pBlock, &ctx, &work, 0);
    ASSERT_EQ(work.cEntries, 5);
    for (int m = 0; m < 4; ++m) {
        EXPECT_EQ(work.pEntries[1 + m].wItem, 3330 + m);
        EXPECT_EQ(work.pEntries[1 + m].sAfter, ItemCurrentValue(static_cast<SHORT>(3330 + m)));
    }
    ExpectMirror(3330, 4);

    // An adjustment of the paper source from the first new one on: main
    // tray first, then the front cover's.
    work.cEntries = 1;
    ASSERT_TRUE(bAppendAdjustment(&ctx, 139, 1, 2));   // before the first new one
    ASSERT_TRUE(bAppendAdjustment(&ctx, 120, 270, 2));
    Set(120, 270);
    vAddTrayMediaChanges(pBlock, &ctx, &work, 1);
    ASSERT_EQ(work.cEntries, 9);
    EXPECT_EQ(work.pEntries[1].wItem, 3310);
    EXPECT_EQ(work.pEntries[5].wItem, 3330);
    EXPECT_EQ(ctx.pAdjustments[1].pValue, pBlock->lpMediaSource);

    // The update step sets only the first entry naming one of the tray's
    // media items.
    CHANGELIST list;
    ASSERT_TRUE(bCreateChangeList(&list));
    bAppendChange(&list, 3311, 0, 0);
    bAppendChange(&list, 3310, 0, 0);
    bAppendChange(&list, 3311, 0, 0);
    vUpdateTrayMediaChanges(pBlock, &ctx, &list, 1);
    EXPECT_EQ(list.pEntries[0].sAfter, 45);
    EXPECT_EQ(list.pEntries[1].sAfter, 0);
    EXPECT_EQ(list.pEntries[2].sAfter, 0);
    vFreeChangeList(&list);
    vFreeChangeList(&work);
    vFreeResolveContext(&ctx);
}

TEST_F(TrayMedia, AppendsStopAtTheEnd)
{
    CHANGELIST l;
    ASSERT_TRUE(bCreateChangeList(&l));
    for (int i = 0; i < 138; ++i)
        ASSERT_TRUE(bAppendChange(&l, 120, 0, static_cast<SHORT>(i)));
    EXPECT_FALSE(bAppendChange(&l, 120, 0, 0));
    EXPECT_EQ(l.cEntries, 138);
    vFreeChangeList(&l);
    EXPECT_FALSE(bAppendChange(&l, 120, 0, 0));
    RESOLVECONTEXT c;
    ASSERT_TRUE(bCreateResolveContext(&c));
    for (int i = 0; i < RESOLVE_ADJUSTMENTS; ++i) {
        ASSERT_TRUE(bAppendAdjustment(&c, 131, 1, 0));
        ASSERT_TRUE(bAppendConflict(&c, 111, 9));
    }
    EXPECT_FALSE(bAppendAdjustment(&c, 131, 1, 0));
    EXPECT_FALSE(bAppendConflict(&c, 111, 9));
    EXPECT_EQ(c.cAdjustments, 100);
    EXPECT_EQ(c.cConflicts, 100);
    vFreeResolveContext(&c);
    EXPECT_FALSE(bAppendConflict(&c, 111, 9));
}

}  // namespace
