// The constraint engine on the block built from a default DEVMODE: a full
// evaluation of every combo item (each option judged with its re-binding),
// and 10,000 rule lookups through the rule index beside a linear scan of
// the pair-rule table for the same keys.
#include <benchmark/benchmark.h>

#include <vector>

#include "default_block.h"
#include "engine/engine.h"
#include "settings/optiondb.h"
#include "settings/ruleindex.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"

namespace {

// 10,000 keys: every pair rule's own key and keys between them, in turn.
std::vector<std::pair<WORD, SHORT>> Keys(const UITABLES* t)
{
    std::vector<std::pair<WORD, SHORT>> keys;
    for (int i = 0; keys.size() < 10000; ++i) {
        const RULEPAIR& s = t->pPairRules[i % t->cPairRules].aPair[0];
        keys.emplace_back(s.wItem, static_cast<SHORT>(i % 2 == 0 ? s.sValue : s.sValue + 1000));
    }
    return keys;
}

void BM_EvaluateAllComboItems(benchmark::State& state)
{
    DefaultBlock b;
    if (b.p == nullptr) {
        state.SkipWithError("no block");
        return;
    }
    for (auto _ : state)
        EvaluateAllComboItems(b.p);
}
BENCHMARK(BM_EvaluateAllComboItems)->Unit(benchmark::kMillisecond);

void BM_FindRuleRun10000(benchmark::State& state)
{
    DefaultBlock b;
    if (b.p == nullptr) {
        state.SkipWithError("no block");
        return;
    }
    const RULEINDEX* x = b.p->pRuleIndex;
    const auto keys = Keys(pUiTablesOf(b.p));
    for (auto _ : state) {
        int hits = 0;
        for (const auto& k : keys) {
            SHORT f = 0, l = 0;
            hits += FindRuleRun(k.first, k.second, 2, x->apRuns[0], x->acRuns[0], &f, &l);
        }
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_FindRuleRun10000)->Unit(benchmark::kMicrosecond);

void BM_LinearScan10000(benchmark::State& state)
{
    const UITABLES* t = pConstantUiTables();
    const auto keys = Keys(t);
    for (auto _ : state) {
        int hits = 0;
        for (const auto& k : keys) {
            // First and last row of the key, as a scan without the index finds them.
            int first = -1, last = -1;
            for (int r = 0; r < t->cPairRules; ++r)
                if (t->pPairRules[r].aPair[0].wItem == k.first && t->pPairRules[r].aPair[0].sValue == k.second) {
                    if (first < 0)
                        first = r;
                    last = r;
                }
            hits += first >= 0 ? last - first + 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_LinearScan10000)->Unit(benchmark::kMicrosecond);

}  // namespace
