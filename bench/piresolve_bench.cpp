// Setting-change resolution on the block built from the default DEVMODE of
// country 1: ResolveInitialSettings with every item in the change list, one
// user change that cascades (print type 3 while stapling, punching and a
// front cover are on, answered Yes), and EvaluateAllComboItems on the same
// block for comparison. Notices go to a responder that answers at once.
#include <benchmark/benchmark.h>

#include "default_block.h"
#include "engine/engine.h"
#include "engine/resolve.h"
#include "rx/uiresponder.h"
#include "settings/optiondb.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"

namespace {

rx::ui::Response AnswerYes(const rx::ui::Request&)
{
    rx::ui::Response r;
    r.answer = IDYES;
    return r;
}

void BM_ResolveInitialSettings(benchmark::State& state)
{
    DefaultBlock b;
    if (b.p == nullptr) {
        state.SkipWithError("no block");
        return;
    }
    rx::ui::ScopedResponder scope(AnswerYes);
    for (auto _ : state) {
        ResolveInitialSettings(nullptr, b.p);
        vFreeDeferredOutcome(b.p);
    }
}
BENCHMARK(BM_ResolveInitialSettings)->Unit(benchmark::kMillisecond);

void BM_CascadingChange(benchmark::State& state)
{
    DefaultBlock b;
    if (b.p == nullptr) {
        state.SkipWithError("no block");
        return;
    }
    rx::ui::ScopedResponder scope(AnswerYes);
    SetItemCurrentValue(804, 2);
    SetItemCurrentValue(828, 2);
    for (auto _ : state) {
        state.PauseTiming();
        BindItemsToState(b.p);
        SetItemCurrentValue(176, 1);
        for (WORD it : {130, 136, 201})
            SetItemCurrentValue(it, 1);
        // The changed control's value is written first, as the page's combo
        // would hold it; without a window the driver takes the state's value.
        SetItemCurrentValue(176, 3);
        state.ResumeTiming();
        OnSettingChanged(nullptr, b.p, 176);
    }
}
BENCHMARK(BM_CascadingChange)->Unit(benchmark::kMillisecond);

void BM_EvaluateAllComboItemsBeside(benchmark::State& state)
{
    DefaultBlock b;
    if (b.p == nullptr) {
        state.SkipWithError("no block");
        return;
    }
    for (auto _ : state)
        EvaluateAllComboItems(b.p);
}
BENCHMARK(BM_EvaluateAllComboItemsBeside)->Unit(benchmark::kMillisecond);

}  // namespace
