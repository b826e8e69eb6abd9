// Finishing checks: verdicts on records, the saddle and fold evaluators on
// a block, and the resolvers.
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace {

class Finishing : public enginefx::EngineFixture {
protected:
    void Pass() { vComputeControlEnableStates(nullptr, pBlock); }
    // Staple classes of the test's own: papers 100 to 104 have classes 1
    // to 5; every other paper class 0.
    void UseClassFixture()
    {
        static const STAPLECLASSROW staples[] = {{100, 1}, {101, 2}, {102, 3}, {103, 4}, {104, 5}, {-1}};
        static UITABLES t = *pConstantUiTables();
        t.pStapleClasses = staples;
        vCountUiTables(&t);
        ASSERT_TRUE(bAttachUiTables(pBlock, &t));
        BindItemsToState(pBlock);
    }
    SHORT Evaluate(void (*fn)(UIPARAMBLOCK*, WORD, WORD), WORD item, SHORT value)
    {
        const int i = IndexOf(item, value);
        if (i < 0)
            return 0;
        SetOptionState(item, static_cast<WORD>(i), 1);
        fn(pBlock, item, static_cast<WORD>(i));
        return OptionState(item, static_cast<WORD>(i));
    }
};

TEST_F(Finishing, StapleVerdicts)
{
    UseClassFixture();
    struct Case {
        SHORT paper, bind, staple;
        LONG feedForced;
        SHORT media;
        SHORT verdict, side;
    } cases[] = {
        {100, 2, 4, 0, 1, 1, 0},  // class 1, binding 2
        {100, 3, 4, 0, 1, 1, 0},
        {100, 4, 4, 0, 1, 2, 0},  // class 1, binding 4
        {100, 4, 1, 0, 1, 0, 0},
        {101, 1, 4, 0, 1, 3, 0},  // class 2, staple 4
        {101, 1, 1, 0, 1, 0, 0},
        {102, 1, 1, 0, 1, 4, 0},  // class 3: no stapling
        {103, 2, 4, 0, 1, 0, 1},  // class 4: sides
        {103, 4, 3, 0, 1, 0, 2},
        {103, 3, 1, 0, 1, 0, 3},
        {104, 1, 2, 0, 1, 6, 0},  // class 5
        {104, 2, 4, 0, 1, 7, 0},
        {104, 4, 4, 0, 1, 8, 0},
        {9, 2, 4, 1, 1, 1, 0},    // class 0 with a forced feed
        {9, 2, 4, 0, 1, 0, 0},
        {100, 2, 4, 0, 6, 1, 1},  // a side-fed medium adds the side verdict
        {101, 2, 4, 0, 6, 3, 0},  // but not over verdict 3
    };
    for (const Case& c : cases) {
        FINISHCHECK f = {};
        f.sPaper = c.paper;
        f.sBind = c.bind;
        f.sStaple = c.staple;
        f.lFeedForced = c.feedForced;
        f.asMedia[2] = c.media;
        vJudgeStaplePosition(&f);
        EXPECT_EQ(f.sStapleVerdict, c.verdict) << c.paper << " " << c.bind << " " << c.staple;
        EXPECT_EQ(f.sStapleSideVerdict, c.side) << c.paper << " " << c.bind << " " << c.staple;
    }
    // The staple value must suit the binding position: verdict 5.
    FINISHCHECK f = {};
    f.sBind = 4;
    f.sStaple = 1;
    vNormalizeStapleForBinding(&f);
    EXPECT_EQ(f.sStapleVerdict, 5);
    EXPECT_EQ(f.sCorrectedStaple, 2);
    f = {};
    f.sBind = 2;
    f.sStaple = 3;
    vNormalizeStapleForBinding(&f);
    EXPECT_EQ(f.sCorrectedStaple, 1);
    // Conflicts by orientation and feed.
    f = {};
    f.sStapleVerdict = 1;
    f.sOrientation = 1;
    f.lShortEdge = 1;
    EXPECT_TRUE(bStapleConflict(&f));
    f.sOrientation = 2;
    EXPECT_FALSE(bStapleConflict(&f));
    f.lShortEdge = 0;
    EXPECT_TRUE(bStapleConflict(&f));
}

TEST_F(Finishing, PunchComesFromTheForcedFeedAndTheMedia)
{
    // The punch table is empty: class 0 everywhere.
    struct Case {
        SHORT bind;
        LONG feedForced;
        SHORT media;
        SHORT verdict, side;
    } cases[] = {
        {2, 1, 1, 1, 0}, {3, 1, 1, 1, 0}, {4, 1, 1, 2, 0}, {2, 0, 1, 0, 0}, {3, 0, 6, 0, 3}, {4, 0, 6, 0, 2},
    };
    for (const Case& c : cases) {
        FINISHCHECK f = {};
        f.sPaper = 9;
        f.sBind = c.bind;
        f.lFeedForced = c.feedForced;
        f.asMedia[0] = c.media;
        vJudgePunchPosition(&f);
        EXPECT_EQ(f.sPunchVerdict, c.verdict) << c.bind << " " << c.feedForced;
        EXPECT_EQ(f.sPunchSideVerdict, c.side) << c.bind << " " << c.feedForced;
    }
    FINISHCHECK f = {};
    f.sPunchVerdict = 2;
    f.sOrientation = 1;
    EXPECT_TRUE(bPunchConflict(&f));
    f.lShortEdge = 1;
    EXPECT_FALSE(bPunchConflict(&f));
}

TEST_F(Finishing, SaddleClassesMarkPapers)
{
    Set(123, 1);
    Set(804, 2);
    Set(842, 2);
    Set(177, 1);
    Set(114, 257);
    const struct {
        SHORT prnType;
        SHORT paper;  // saddle class: 8 -> 1, 11 -> 2, 70 -> 3, 9 -> 0
        SHORT state;
    } cases[] = {
        {3, 8, 4}, {1, 8, 1}, {1, 11, 4}, {3, 11, 1}, {1, 70, 4}, {3, 70, 4}, {1, 9, 1}, {3, 9, 1},
    };
    for (const auto& c : cases) {
        Set(176, c.prnType);
        Pass();
        EXPECT_EQ(Evaluate(EvaluateSaddleOption, 111, c.paper), c.state) << c.prnType << " " << c.paper;
    }
    // Without saddle stitching nothing is judged.
    Set(177, 0);
    Pass();
    EXPECT_EQ(Evaluate(EvaluateSaddleOption, 111, 70), 1);
}

TEST_F(Finishing, StapleEvaluatorOnTheBlock)
{
    Set(123, 1);
    Set(130, 1);
    Set(804, 2);
    Set(176, 1);
    Set(174, 4);
    Pass();
    // Binding 4 does not take staple 1 (verdict 5), and paper 70 cannot be
    // stapled at all (class 3).
    EXPECT_EQ(Evaluate(EvaluateStapleOption, 131, 1), 4);
    EXPECT_EQ(Evaluate(EvaluateStapleOption, 131, 2), 1);
    Set(114, 257);
    EXPECT_EQ(Evaluate(EvaluateStapleOption, 111, 70), 4);
    EXPECT_EQ(Evaluate(EvaluateStapleOption, 111, 9), 1);
}

// The staple dialog's list (3362) is the staple position's own: for every
// binding position it allows what the Setup page's list 131 allows, and
// its verdicts land in that list.
TEST_F(Finishing, TheStapleDialogAllowsWhatThePageAllows)
{
    Set(123, 1);
    Set(130, 1);
    Set(804, 2);
    Set(176, 1);
    for (SHORT binding : {1, 2, 3, 4}) {
        Set(174, binding);
        Pass();
        OPTIONLIST* l = pBlock->lpStaple;
        ASSERT_NE(l, nullptr);
        for (WORD i = 0; i < static_cast<WORD>(l->sCount); ++i) {
            SCOPED_TRACE("binding " + std::to_string(binding) + ", staple " +
                         std::to_string(pOptionRecords(l)[i].sValue));
            SetOptionState(131, i, 1);
            EvaluateOption(pBlock, 131, i);
            const SHORT page = OptionState(131, i);
            SetOptionState(131, i, 1);
            EvaluateOption(pBlock, 3362, i);
            EXPECT_EQ(OptionState(131, i), page);
        }
    }
    // Binding 4 with staple 1 and binding 2 with staple 2 are refused.
    Set(174, 4);
    Pass();
    const int one = IndexOf(131, 1), two = IndexOf(131, 2);
    ASSERT_GE(one, 0);
    ASSERT_GE(two, 0);
    SetOptionState(131, static_cast<WORD>(one), 1);
    EvaluateDialogStapleOption(pBlock, 3362, static_cast<WORD>(one));
    EXPECT_EQ(OptionState(131, static_cast<WORD>(one)), 4);
    Set(174, 2);
    Pass();
    SetOptionState(131, static_cast<WORD>(two), 1);
    EvaluateDialogStapleOption(pBlock, 3362, static_cast<WORD>(two));
    EXPECT_EQ(OptionState(131, static_cast<WORD>(two)), 4);
}

// Fold type 21 feeds a fed-rotated paper long edge first as its base code;
// 22 turns a base code. The fold controls are not items of this model, so
// the test adds them.
TEST_F(Finishing, FoldTypesTurnThePaper)
{
    FINISHCHECK f = {};
    f.sPaper = 2057;
    f.sFold = 21;
    vAdjustFinishFeed(&f);
    EXPECT_EQ(f.sPaper, 2057);  // no fold controls: nothing forced
    EXPECT_EQ(f.lFeedForced, 0);
    EXPECT_EQ(f.lShortEdge, 1);

    static std::vector<UIITEM> items;
    const UITABLES* c = pConstantUiTables();
    items.assign(c->pItems, c->pItems + c->cItems);
    items.push_back({317, 21200, ITEMKIND_CHECK, 100, 0, 8, 1});
    items.push_back({318, 21200, ITEMKIND_COMBO, 100, 0, 8, 1});
    items.push_back({});
    static UITABLES t = *c;
    t.pItems = items.data();
    vCountUiTables(&t);
    ASSERT_EQ(t.cItems, 140);
    ASSERT_TRUE(bAttachUiTables(pBlock, &t));
    BindItemsToState(pBlock);
    f = {};
    f.sPaper = 2057;
    f.sFold = 21;
    vAdjustFinishFeed(&f);
    EXPECT_EQ(f.sPaper, 9);
    EXPECT_EQ(f.lShortEdge, 0);
    EXPECT_EQ(f.lFeedForced, 1);
    f = {};
    f.sPaper = 9;
    f.sFold = 22;
    vAdjustFinishFeed(&f);
    EXPECT_EQ(f.sPaper, 2057);
    EXPECT_EQ(f.lShortEdge, 1);
    f = {};
    f.sPaper = 9;
    f.sFold = 20;
    vAdjustFinishFeed(&f);
    EXPECT_EQ(f.sPaper, 9);
    EXPECT_EQ(f.lFeedForced, 0);
}

TEST_F(Finishing, Resolvers)
{
    CHANGELIST l;
    RESOLVECONTEXT ctx;
    ASSERT_TRUE(bCreateChangeList(&l));
    ASSERT_TRUE(bCreateResolveContext(&ctx));

    // Staple 1 with binding 4 becomes staple 2.
    Set(131, 1);
    Set(174, 4);
    Set(176, 1);
    Pass();
    ResolveStaple(pBlock, &l, &ctx);
    ASSERT_EQ(ctx.cAdjustments, 1);
    EXPECT_EQ(ctx.pAdjustments[0].wItem, 131);
    EXPECT_EQ(ctx.pAdjustments[0].sTarget, 2);
    EXPECT_EQ(ctx.pAdjustments[0].pValue, pBlock->lpStaple);
    ctx.cAdjustments = 0;

    // Saddle stitching on a class 1 paper with print type 3: the print
    // type goes, unless the user just chose it.
    Set(123, 1);
    Set(804, 2);
    Set(842, 2);
    Set(177, 1);
    Set(114, 8);
    Set(176, 3);
    Pass();
    bAppendChange(&l, 111, 9, 8);
    l.cStarting = 1;
    ResolveSaddle(pBlock, &l, &ctx);
    ASSERT_EQ(ctx.cAdjustments, 1);
    EXPECT_EQ(ctx.pAdjustments[0].wItem, 176);
    EXPECT_EQ(ctx.pAdjustments[0].sTarget, 1);
    ctx.cAdjustments = 0;
    l.pEntries[0] = {176, 1, 3};
    ResolveSaddle(pBlock, &l, &ctx);
    ASSERT_EQ(ctx.cAdjustments, 1);
    EXPECT_EQ(ctx.pAdjustments[0].wItem, 177);
    EXPECT_EQ(ctx.pAdjustments[0].sTarget, 0);
    EXPECT_EQ(ctx.cConflicts, 0);
    ctx.cAdjustments = 0;

    // The user switched saddle stitching on with a paper it cannot take:
    // it goes off again and the paper is reported.
    Set(114, 70);
    Set(176, 1);
    Pass();
    l.pEntries[0] = {177, 0, 1};
    ResolveSaddle(pBlock, &l, &ctx);
    ASSERT_EQ(ctx.cAdjustments, 1);
    EXPECT_EQ(ctx.pAdjustments[0].wItem, 177);
    ASSERT_EQ(ctx.cConflicts, 1);
    EXPECT_EQ(ctx.pConflicts[0].wItem, 114);
    EXPECT_EQ(ctx.pConflicts[0].sValue, 70);
    vFreeChangeList(&l);
    vFreeResolveContext(&ctx);
}

}  // namespace
