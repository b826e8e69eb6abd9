// A block with the test page, a scripted responder and a record of the last
// resolution (its net change list, adjustments, conflicts, iterations).
#pragma once

#include <string>
#include <vector>

#include "engine/resolve.h"
#include "engine_fixture.h"
#include "rx/uiresponder.h"
#include "test_page.h"

namespace resolvefx {

// Lets a test look at a resolution after it has ended. The fixture installs an observer that
// copies the change list, adjustments and conflicts into one global record, which each test starts
// empty. The lists describe the last resolution only, while the resolution count adds up over the
// test.
struct Seen {
    std::vector<SETTINGCHANGE> changes;
    std::vector<ADJUSTMENT> adjustments;
    std::vector<CONFLICTENTRY> conflicts;
    WORD outcome = 0;
    int iterations = 0;
    int resolutions = 0;
};

inline Seen g_seen;

// Copies the entries instead of keeping pointers, as the lists belong to the resolution and may be
// gone when the test looks.
inline void Record(UIPARAMBLOCK*, const CHANGELIST* l, const RESOLVECONTEXT* c, INT n)
{
    g_seen.changes.assign(l->pEntries, l->pEntries + l->cEntries);
    g_seen.adjustments.assign(c->pAdjustments, c->pAdjustments + c->cAdjustments);
    g_seen.conflicts.assign(c->pConflicts, c->pConflicts + c->cConflicts);
    g_seen.outcome = c->wOutcome;
    g_seen.iterations = n;
    ++g_seen.resolutions;
}

class ResolveFixture : public enginefx::EngineFixture {
protected:
    void SetUp() override
    {
        enginefx::EngineFixture::SetUp();
        g_seen = {};
        vSetResolveObserver(Record);
    }
    void TearDown() override
    {
        // The observer is removed first, so nothing is recorded while the page and the block are
        // taken down.
        vSetResolveObserver(nullptr);
        // Tests that never call OpenPage leave the page null.
        if (page != nullptr)
            DestroyWindow(page);
        enginefx::EngineFixture::TearDown();
    }
    void OpenPage(WORD dialog = 100)
    {
        page = testpage::Create(pBlock, dialog);
        ASSERT_NE(page, nullptr);
    }
    SHORT Cur(WORD item) { return ItemCurrentValue(static_cast<SHORT>(item)); }
    // (item, target) of the adjustments in their order.
    std::vector<std::pair<WORD, SHORT>> Adjusted() const
    {
        std::vector<std::pair<WORD, SHORT>> v;
        for (const ADJUSTMENT& a : g_seen.adjustments)
            v.emplace_back(a.wItem, a.sTarget);
        return v;
    }
    std::vector<std::pair<WORD, SHORT>> Conflicts() const
    {
        std::vector<std::pair<WORD, SHORT>> v;
        for (const CONFLICTENTRY& e : g_seen.conflicts)
            v.emplace_back(e.wItem, e.sValue);
        return v;
    }
    static std::u16string Text(UINT id)
    {
        LPCWSTR p = GetResourceString(id);
        return p != nullptr ? std::u16string(p) : std::u16string();
    }

    HWND page = nullptr;
};

}  // namespace resolvefx
