// The rule index of a block: the sort order, the runs, the lookups and
// allocation failures.
#include <algorithm>
#include <vector>

#include "engine_fixture.h"
#include "rx/winbase.h"
#include "settings/ruleindex.h"

namespace {

std::vector<WORD> Sorted(const std::vector<SHORT>& keys)
{
    const RULETABLEVIEW t = {keys.data(), 2, static_cast<SHORT>(keys.size() / 2)};
    WORD* a = SortRuleRows(&t, t.cRows);
    std::vector<WORD> out(a, a + t.cRows);
    GlobalFree(a);
    return out;
}

TEST(RuleIndex, GapSequenceOrderAmongEqualKeys)
{
    // Rows 1 and 4 share a key. The first gap (4) moves row 4 in front of
    // row 1, and no later pass exchanges equal keys: a stable sort would
    // keep row 1 first.
    const std::vector<SHORT> keys = {9, 0, 5, 1, 7, 0, 8, 0, 5, 1, 6, 0};
    EXPECT_EQ(Sorted(keys), (std::vector<WORD>{4, 1, 5, 2, 3, 0}));
    std::vector<WORD> stable = {0, 1, 2, 3, 4, 5};
    std::stable_sort(stable.begin(), stable.end(), [&](WORD a, WORD b) { return keys[a * 2] < keys[b * 2]; });
    EXPECT_NE(stable, Sorted(keys));
}

TEST(RuleIndex, ItemsUnsignedValuesSigned)
{
    // (40000, 1), (100, 5), (100, -3), (7, 2), (100, 5): items compare
    // unsigned, values signed.
    const std::vector<SHORT> keys = {static_cast<SHORT>(40000), 1, 100, 5, 100, -3, 7, 2, 100, 5};
    const RULETABLEVIEW t = {keys.data(), 2, 5};
    WORD* a = SortRuleRows(&t, 5);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::vector<WORD>(a, a + 5), (std::vector<WORD>{3, 2, 1, 4, 0}));
    RULERUN* runs = nullptr;
    const SHORT c = BuildRuleRuns(&t, 5, 2, a, &runs);
    ASSERT_EQ(c, 4);
    struct {
        WORD item;
        SHORT value;
        BOOL hit;
        SHORT first, last;
    } cases[] = {
        {7, 2, TRUE, 0, 0},       {100, -3, TRUE, 1, 1},   {100, 5, TRUE, 2, 3},
        {40000, 1, TRUE, 4, 4},   // the last row alone
        {100, 0, FALSE, 0, 0},    // between two indexed keys
        {50, 2, FALSE, 0, 0},     {40001, 1, FALSE, 0, 0}, {6, 2, FALSE, 0, 0},
    };
    for (const auto& k : cases) {
        SHORT f = 99, l = 99;
        EXPECT_EQ(FindRuleRun(k.item, k.value, 2, runs, c, &f, &l), k.hit) << k.item << "," << k.value;
        EXPECT_EQ(f, k.first);
        EXPECT_EQ(l, k.last);
    }
    SHORT f = 9, l = 9;
    EXPECT_FALSE(FindRuleRun(7, 2, 2, nullptr, c, &f, &l));
    EXPECT_EQ(f + l, 0);
    EXPECT_FALSE(FindRuleRun(7, 2, 2, runs, 0, &f, &l));
    // One key for every row: one run over them all.
    const std::vector<SHORT> same = {3, 3, 3, 3, 3, 3};
    const RULETABLEVIEW s = {same.data(), 2, 3};
    WORD* b = SortRuleRows(&s, 3);
    RULERUN* one = nullptr;
    ASSERT_EQ(BuildRuleRuns(&s, 3, 3, b, &one), 1);
    EXPECT_EQ(one[0].sFirst, 0);
    EXPECT_EQ(one[0].sLast, 2);
    // No runs for other kinds.
    RULERUN* none = nullptr;
    EXPECT_EQ(BuildRuleRuns(&s, 3, 6, b, &none), 0);
    EXPECT_EQ(none, nullptr);
    GlobalFree(one);
    GlobalFree(b);
    GlobalFree(runs);
    GlobalFree(a);
}

class BlockIndex : public enginefx::EngineFixture {};

TEST_F(BlockIndex, IndexesEveryRuleOfTheBlock)
{
    const RULEINDEX* x = pBlock->pRuleIndex;
    ASSERT_NE(x, nullptr);
    const UITABLES* t = pUiTablesOf(pBlock);
    // Quad and quint tables: nothing.
    for (int k = 2; k < 4; ++k) {
        EXPECT_EQ(x->apSorted[k], nullptr);
        EXPECT_EQ(x->apRuns[k], nullptr);
        EXPECT_EQ(x->acRuns[k], 0);
    }
    // Every pair and triple rule is found through its run, in key order.
    for (int k = 0; k < 2; ++k) {
        const RULETABLEVIEW& v = pBlock->aRuleTables[k];
        ASSERT_EQ(v.cRows, k == 0 ? t->cPairRules : t->cTripleRules);
        std::vector<int> seen(static_cast<size_t>(v.cRows));
        for (int r = 0; r < v.cRows; ++r) {
            const WORD item = static_cast<WORD>(v.pRows[r * v.cShortsPerRow]);
            const SHORT value = v.pRows[r * v.cShortsPerRow + 1];
            SHORT f = 0, l = 0;
            ASSERT_TRUE(FindRuleRun(item, value, k + 2, x->apRuns[k], x->acRuns[k], &f, &l));
            bool found = false;
            for (int p = f; p <= l; ++p)
                found = found || x->apSorted[k][p] == r;
            EXPECT_TRUE(found) << r;
            ++seen[x->apSorted[k][r]];
        }
        for (int n : seen)
            EXPECT_EQ(n, 1);
    }
    // (802, 1): three tray values against each of 120, 2024, 212 and 214.
    SHORT f = 0, l = 0;
    ASSERT_TRUE(FindRuleRun(802, 1, 2, x->apRuns[0], x->acRuns[0], &f, &l));
    EXPECT_EQ(l - f + 1, 12);
}

TEST_F(BlockIndex, AllocationFailureFailsTheIndexAndTheBlock)
{
    // Every allocation of the index, in turn.
    for (unsigned long n = 1; n <= 7; ++n) {
        FreeRuleIndexes(pBlock);
        rx::FailNthGlobalAlloc(n);
        EXPECT_FALSE(BuildRuleIndexes(pBlock)) << n;
        rx::FailNthGlobalAlloc(0);
        EXPECT_EQ(pBlock->pRuleIndex, nullptr);
    }
    ASSERT_TRUE(BuildRuleIndexes(pBlock));

    // Block creation: its last allocations are the index's.
    DRVDEVMODE copy = dm;
    UIPARAMBLOCK* p = nullptr;
    const unsigned long before = rx::GlobalAllocCalls();
    ASSERT_TRUE(bCreateUiParamBlock(pdb, &p, &copy, 0, hPrinter));
    const unsigned long calls = rx::GlobalAllocCalls() - before;
    vDestroyUiParamBlock(&p);
    for (unsigned long back = 0; back < 7; ++back) {
        copy = dm;
        rx::FailNthGlobalAlloc(calls - back);
        EXPECT_FALSE(bCreateUiParamBlock(pdb, &p, &copy, 0, hPrinter)) << back;
        rx::FailNthGlobalAlloc(0);
        EXPECT_EQ(p, nullptr);
    }
}

}  // namespace
