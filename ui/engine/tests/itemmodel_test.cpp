#include "engine_fixture.h"
#include <cstdio>
namespace {
class Dump : public enginefx::EngineFixture {};
TEST_F(Dump, Values)
{
    const UITABLES* t = pUiTablesOf(pBlock);
    for (int r = 0; r < t->cItems; ++r) {
        const WORD id = t->pItems[r].wId;
        std::printf("%d kind %d cur %d def %d ptr %p opts:", id, GetItemKind(id), ItemCurrentValue(id), ItemDefaultValue(id), GetItemValuePtr(id));
        for (SHORT i = 0; i < OptionCount(id) && i < 40; ++i)
            std::printf(" %d", OptionValue(id, i));
        std::printf("\n");
    }
    for (int i = 0; i < 10; ++i) {
        auto& r = pBlock->MediaTypeList.aRow[i];
        std::printf("media %d: %d %d %d %d %d\n", i, r.MediaSource, r.MediaType, r.Weight, r.PaperColor, r.PaperPunch_Check);
    }
}
}
