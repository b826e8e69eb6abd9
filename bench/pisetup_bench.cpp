// The Setup page hosted alone over the block built from the default DEVMODE
// of country 1: a full activation (PSN_SETACTIVE: every filler evaluates
// every option through the constraint engine; the counters give the length
// of the paper list) and one combo change (the paper source) through
// OnSettingChanged with the page's refresh. Notices go to a responder that
// answers at once.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include <unistd.h>

#include "default_block.h"
#include "entry/entry.h"
#include "pages/setup_page.h"
#include "rx/prsht.h"
#include "rx/uiactions.h"
#include "rx/uiresponder.h"
#include "sheet/sheet.h"

namespace {

rx::ui::Response AnswerDefault(const rx::ui::Request& q) { return rx::ui::DefaultResponse(q); }

// A state root of its own, made before anything reads one.
struct OwnRoot {
    OwnRoot()
    {
        if (!std::getenv("RX_ROOT")) {
            char dir[] = "/tmp/rxbench-setup-XXXXXX";
            if (mkdtemp(dir))
                setenv("RX_ROOT", dir, 1);
        }
    }
};

struct HostedPage {
    OwnRoot root;
    DefaultBlock b;
    rxpi::SHEETSESSION session{};
    PROPSHEETPAGEW psp{};
    HWND page = nullptr;
    HostedPage()
    {
        rxpi::vSetModuleOfLibrary(reinterpret_cast<HINSTANCE>(static_cast<UINT_PTR>(0x5C000)));
        if (b.p == nullptr)
            return;
        b.p->dwChangePermission = 1;
        session.pBlock = b.p;
        psp.dwSize = sizeof(psp);
        psp.lParam = reinterpret_cast<LPARAM>(&session.pBlock);
        rx::ui::DialogTemplate t = rxpi::SetupTemplate();
        t.style = (t.style & ~WS_CHILD) | WS_POPUP | WS_VISIBLE;
        page = rx::ui::CreateDialogTemplate(t, nullptr, rxpi::SetupPageProc, reinterpret_cast<LPARAM>(&psp));
        rx::ui::PumpMessages();
    }
    ~HostedPage()
    {
        if (page != nullptr)
            DestroyWindow(page);
    }
};

void BM_SetupPageActivation(benchmark::State& state)
{
    rx::ui::ScopedResponder scope(AnswerDefault);
    HostedPage h;
    if (h.page == nullptr) {
        state.SkipWithError("no page");
        return;
    }
    NMHDR nm{h.page, 0, static_cast<UINT>(PSN_SETACTIVE)};
    for (auto _ : state)
        SendMessageW(h.page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
    state.counters["paper_options"] = h.b.p->lpMediaSize != nullptr ? h.b.p->lpMediaSize->sCount : 0;
    state.counters["shown"] = static_cast<double>(SendMessageW(GetDlgItem(h.page, 111), CB_GETCOUNT, 0, 0));
}
BENCHMARK(BM_SetupPageActivation)->Unit(benchmark::kMillisecond);

void BM_SetupPageComboChange(benchmark::State& state)
{
    rx::ui::ScopedResponder scope(AnswerDefault);
    HostedPage h;
    HWND combo = h.page != nullptr ? GetDlgItem(h.page, 120) : nullptr;
    if (combo == nullptr || SendMessageW(combo, CB_GETCOUNT, 0, 0) < 2) {
        state.SkipWithError("no paper source to change");
        return;
    }
    int pick = 1;
    for (auto _ : state) {
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(pick), 0);
        SendMessageW(h.page, WM_COMMAND, MAKEWPARAM(120, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
        pick = pick == 1 ? 0 : 1;
    }
}
BENCHMARK(BM_SetupPageComboChange)->Unit(benchmark::kMillisecond);

}  // namespace
