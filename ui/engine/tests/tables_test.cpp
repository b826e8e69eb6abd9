// The constant tables: counts from their terminators, the fix of every
// forcing rule, item groups and conditions.
#include <vector>

#include "engine/engine_state.h"
#include "engine_fixture.h"

namespace {

TEST(UiTables, CountsFromTerminators)
{
    UITABLES t = *pConstantUiTables();
    // Counting again from the pointers gives the same counts.
    vCountUiTables(&t);
    const struct {
        const char* name;
        SHORT count;
        SHORT expected;
    } rows[] = {
        {"PAIRRULE", t.cPairRules, 366},        {"TRIPLERULE", t.cTripleRules, 31},
        {"QUADRULE", t.cQuadRules, 0},          {"QUINTRULE", t.cQuintRules, 0},
        {"ITEMGROUP", t.cGroups, 15},           {"PAPERRULE", t.cPaperRules, 27},
        {"SHEETSIZEMAP", t.cSheetSizes, 60},    {"SHORTEDGEFEEDLIST", t.cShortEdgeFeed, 121},
        {"STAPLECLASS", t.cStapleClasses, 36},  {"PUNCHCLASS", t.cPunchClasses, 0},
        {"FOLDCLASS", t.cFoldClasses, 40},      {"UIITEM", t.cItems, 138},
        {"ITEMVALUECAPTION", t.cCaptions, 335}, {"RADIOVALUE", t.cRadioValues, 30},
        {"UICONTROL", t.cControls, 129},        {"CONTROLGATE", t.cGates, 3},
        {"CONTROLGATE2", t.cGates2, 0},         {"TRAYFALLBACK", t.cTrayFallback, 4},
        {"OUTPUTTRAYRULE", t.cOutputTrayRules, 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.count, r.expected) << r.name;
    // Rule 221 is there twice, under conditions 20 and 21.
    std::vector<SHORT> conds;
    for (int i = 0; i < t.cPaperRules; ++i)
        if (t.pPaperRules[i].sRule == 221)
            conds.push_back(t.pPaperRules[i].sCondition);
    EXPECT_EQ(conds, (std::vector<SHORT>{20, 21}));
}

class RuleFix : public enginefx::EngineFixture {};

// Every forcing rule repairs its conflict through its subject or one of its
// condition items (another button of a radio group is the same item); only
// the rows of subject 3300 move the paper source 120. This catches
// transcription slips that a count does not.
TEST_F(RuleFix, FixItemIsSubjectOrCondition)
{
    const UITABLES* t = pUiTablesOf(pBlock);
    int exceptions = 0;
    auto check = [&](const RULEPAIR* p, int pairs) {
        const WORD fix = p[pairs - 1].wItem;
        bool ok = false;
        for (int i = 0; i < pairs - 1; ++i)
            ok = ok || engine::bSameRadioGroup(fix, p[i].wItem);
        if (!ok && p[0].wItem == 3300 && fix == 120) {
            ++exceptions;
            return;
        }
        EXPECT_TRUE(ok) << "rule of subject " << p[0].wItem << "=" << p[0].sValue << " fixes " << fix;
    };
    for (int i = 0; i < t->cPairRules; ++i)
        check(t->pPairRules[i].aPair, 3);
    for (int i = 0; i < t->cTripleRules; ++i)
        check(t->pTripleRules[i].aPair, 4);
    EXPECT_EQ(exceptions, 8);
}

TEST_F(RuleFix, ItemGroupsAndConditions)
{
    GROUPCHECK g{};
    ExpandItemGroup(1, &g);
    ASSERT_EQ(g.cItems, 3);
    EXPECT_EQ(g.awItem[0], 120);
    EXPECT_EQ(g.awItem[1], 212);
    EXPECT_EQ(g.awItem[2], 2024);
    for (SHORT missing : {4, 5, 6, 9, 18, 21, 22}) {
        ExpandItemGroup(missing, &g);
        EXPECT_EQ(g.cItems, 0) << missing;
        EXPECT_EQ(g.wGroup, missing);
    }
    // Condition 120: print type 2, only while the print-type control is on.
    Set(176, 2);
    Set(123, 1);
    vComputeControlEnableStates(nullptr, pBlock);
    CONDITIONCHECK c{};
    EXPECT_TRUE(bConditionHolds(120, &c));
    ASSERT_EQ(c.cClauses, 1);
    EXPECT_EQ(c.asItem[0], 176);
    EXPECT_EQ(c.asValue[0], 2);
    Set(123, 0);  // the print-type control goes off with the layout check
    vComputeControlEnableStates(nullptr, pBlock);
    EXPECT_FALSE(bConditionHolds(120, &c));
    EXPECT_EQ(c.lHolds, 0);
    EXPECT_TRUE(bConditionHolds(999, &c));  // unknown: nothing collected, holds
    EXPECT_EQ(c.cClauses, 0);
}

TEST(UiTables, PaperMappings)
{
    EXPECT_EQ(PaperRuleCode(513), 256);
    EXPECT_EQ(PaperRuleCode(521), 256);
    EXPECT_EQ(PaperRuleCode(9), 9);
    EXPECT_EQ(SheetOfPaper(9), 8);
    EXPECT_EQ(SheetOfPaper(9 + 0x2000), 8 + 0x2000);
    EXPECT_EQ(SheetOfPaper(8), 8);  // no row: unchanged
}

}  // namespace
