// The control enable pass over a table of settings.
#include <vector>

#include "engine_fixture.h"

namespace {

// Runs the enable pass on a block with chosen setting values and checks the flags it stores for
// each control. Apply writes the values and runs the pass; the tests then read the flags back
// through the lookup functions. The first test walks a table of setting combinations, the second
// covers the rules' own view, ids without a row, gate results, and saving and restoring. Within a
// test all calls share one block, so a new Apply builds on what earlier ones set.
class EnablePass : public enginefx::EngineFixture {
protected:
    void Apply(const std::vector<std::pair<WORD, SHORT>>& values)
    {
        // All values are written before the single pass below, so it judges the whole combination
        // and not a half-set one.
        for (const auto& v : values)
            Set(v.first, v.second);
        vComputeControlEnableStates(nullptr, pBlock);
    }
};

TEST_F(EnablePass, ControlStatesForSettings)
{
    struct Case {
        const char* what;
        std::vector<std::pair<WORD, SHORT>> values;
        // The same id can stand in both lists with different meanings: 130 is set to 1 as a value,
        // yet its control flag is expected to be 0 when 804 is 1.
        std::vector<std::pair<WORD, DWORD>> states;
    };
    // Rows run in order and list only the settings they change. The three user auth rows show a
    // combined gate: 2955 is on for 2952 = 1 with 2954 = 2, but off once either differs, while
    // 2953 follows 2952 alone.
    const Case cases[] = {
        {"layout off disables everything below it",
         {{123, 0}, {124, 1}, {155, 1}, {130, 1}, {136, 1}, {804, 2}, {828, 2}},
         {{173, 0}, {174, 0}, {176, 0}, {124, 0}, {155, 0}, {130, 0}, {136, 0}, {177, 0},
          {125, 0}, {179, 0}, {131, 0}, {137, 0}, {186, 0}, {120, 1}, {139, 1}}},
        {"layout on with the units installed",
         {{123, 1}, {124, 1}, {155, 1}, {130, 1}, {136, 1}, {804, 2}, {828, 2}},
         {{174, 1}, {124, 1}, {125, 1}, {179, 1}, {130, 1}, {131, 1}, {136, 1}, {137, 1}, {186, 1}}},
        {"staple without the output unit: the check box goes, the combo keeps its flag",
         {{123, 1}, {130, 1}, {804, 1}},
         {{130, 0}, {131, 1}}},
        {"punch without the punch kit",
         {{123, 1}, {136, 1}, {828, 1}},
         {{136, 0}, {137, 1}, {186, 1}}},
        {"no cover", {{201, 0}, {205, 0}}, {{202, 0}, {206, 0}, {211, 0}, {212, 0}, {3330, 0}, {3333, 0}}},
        {"front cover only", {{201, 1}, {205, 0}}, {{202, 1}, {206, 0}, {211, 1}, {212, 1}, {3330, 1}, {3333, 1}}},
        {"back cover only", {{201, 0}, {205, 1}}, {{202, 0}, {206, 1}, {211, 1}, {212, 1}, {3331, 1}}},
        // 405 needs 403 = 3 and 611 = 2; 611 is no item, so never.
        {"overlay 3", {{403, 3}}, {{404, 1}, {405, 0}, {406, 1}, {407, 1}, {402, 1}}},
        {"overlay 1", {{403, 1}}, {{404, 0}, {405, 0}, {406, 0}, {407, 0}}},
        {"watermark", {{501, 1}, {518, 0}}, {{502, 1}, {528, 1}, {523, 0}, {540, 0}, {501, 1}, {518, 1}}},
        {"CAD off", {{637, 0}}, {{638, 0}, {639, 0}}},
        {"CAD on", {{637, 1}}, {{638, 1}, {639, 1}}},
        {"output unit 2", {{804, 2}}, {{827, 1}, {828, 1}, {842, 1}, {886, 1}}},
        {"output unit 1", {{804, 1}}, {{827, 0}, {828, 0}, {842, 0}, {886, 0}}},
        {"user auth", {{2952, 1}, {2954, 2}, {2962, 0}}, {{2953, 1}, {2955, 1}, {2959, 1}, {2963, 0}}},
        {"user auth mode 1", {{2952, 1}, {2954, 1}}, {{2953, 1}, {2955, 0}}},
        {"user auth off, mode 2", {{2952, 0}, {2954, 2}}, {{2953, 0}, {2955, 0}}},
        {"page list off", {{215, 0}}, {{246, 0}, {251, 0}, {2444, 0}}},
        {"page list on", {{215, 1}}, {{246, 1}, {250, 1}, {251, 0}, {2444, 1}}},
    };
    for (const Case& c : cases) {
        Apply(c.values);
        for (const auto& s : c.states)
            EXPECT_EQ(IsControlEnabled(s.first), s.second) << c.what << ": control " << s.first;
    }
}

TEST_F(EnablePass, RulesViewGatesAndUnknownIds)
{
    Apply({{637, 0}, {804, 1}, {123, 1}});
    // 638 and 639 count for the rules while the pass switches them off.
    EXPECT_EQ(IsControlEnabled(638), 0u);
    EXPECT_EQ(bIsControlEnabledForRules(638), 1u);
    EXPECT_EQ(bIsControlEnabledForRules(639), 1u);
    EXPECT_EQ(bIsControlEnabledForRules(828), 0u);
    // Ids without a control row: enabled when the item table knows them.
    EXPECT_EQ(IsControlEnabled(111), 1u);
    EXPECT_EQ(bIsControlEnabledForRules(111), 1u);
    EXPECT_EQ(IsControlEnabled(308), 0u);
    EXPECT_EQ(bIsControlEnabledForRules(308), 0u);
    // Id 0 marks continuation rows in the control table, so looking it up must not find one of
    // them.
    EXPECT_EQ(IsControlEnabled(0), 0u);
    // Gates.
    EXPECT_EQ(iGateResult(130), 0);
    EXPECT_EQ(iGateResult(111), 1);
    EXPECT_EQ(wGateItemOf(131), 130);
    // 0xFFFF is -1 read as a WORD, the answer when there is no gate item.
    EXPECT_EQ(wGateItemOf(120), 0xFFFF);
    EXPECT_EQ(wGateItemOf(111), 0xFFFF);
    // 123 is still 1 from the first Apply, so changing 804 from 1 to 2 is enough to turn the gate
    // result of 130 from 0 to 1.
    Apply({{804, 2}});
    EXPECT_EQ(iGateResult(130), 1);

    // Saving and restoring round-trips the flags.
    CONTROLSTATE *c = nullptr, *g = nullptr, *g2 = nullptr;
    SaveControlEnableStates(&c, &g, &g2);
    // Stops the test here on null, because the next lines index the array.
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c[0].wId, 129);
    EXPECT_EQ(g[0].wId, 3);
    EXPECT_EQ(g2[0].wId, 0);
    Apply({{804, 1}, {123, 0}});
    EXPECT_EQ(IsControlEnabled(130), 0u);
    // No pass runs after this, so the flags read next come from the saved arrays although 804 and
    // 123 still hold the values that switched 130 off.
    RestoreControlEnableStates(c, g, g2);
    EXPECT_EQ(IsControlEnabled(130), 1u);
    EXPECT_EQ(iGateResult(130), 1);
    FreeControlEnableStates(c, g, g2);
    // SetControlEnabled writes every row of the id (130 has two).
    SetControlEnabled(130, 0);
    EXPECT_EQ(IsControlEnabled(130), 0u);
}

}  // namespace
