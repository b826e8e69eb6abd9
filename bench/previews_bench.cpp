// Full paints of the previews beside the settings: the paper view of
// control 166 and the output strip of control 167, on a block whose settings
// make them busy (N-up with order and borders, staples, four punch holes,
// zoom, copies; six feature icons, covers and an output method).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include <unistd.h>

#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/winuser.h"
#include "settings/papercat.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"
#include "setlib/previews.h"

namespace {

// Times two owner-draw painters over one shared scene. The constructor loads the resource module
// and the paper names, selects a bitmap into a memory DC and fills a zeroed settings block, whose
// option pointers lead into two deques held beside it. S() builds the scene on first use, before a
// timed loop starts. Each benchmark then wraps the DC in a draw item and paints the same block
// over the previous picture.
struct Setup {
    Setup() {
        // A root already set by the caller is kept. mkdtemp writes the final name into dir, so it
        // has to be a writable array.
        if (!std::getenv("RX_ROOT")) {
            char dir[] = "/tmp/rxbench-previews-XXXXXX";
            if (mkdtemp(dir)) setenv("RX_ROOT", dir, 1);
        }
        module = LoadResourceLibrary();
        vLoadPaperNames();
        BITMAPINFO bi{};
        // The negative height makes the bitmap top-down. 200 x 220 pixels hold the larger of the
        // two paints, 164 x 200.
        bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 200, -220, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        canvas = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, canvas);
        // Zeroed memory leaves every option pointer that is not given a List() below null.
        block = static_cast<UIPARAMBLOCK*>(std::calloc(1, sizeof(UIPARAMBLOCK)));
        UIPARAMBLOCK* b = block;
        List(b->lpMediaSize, 9);
        List(b->lpOutputPaper, 9);
        List(b->lpOrientation, 1);
        List(b->lpLayout, 6);
        List(b->lpOrder, 3);
        List(b->lpBorder, 1);
        List(b->lpBindPosit, 2);
        List(b->lpStaple, 4);
        List(b->lpPunchHoles, 4);
        List(b->lpPRNType, 1);
        List(b->lpOutputMethod, 2);
        List(b->lpOverlay, 3);
        List(b->lpFold, 31);
        b->Zoom.sCurrent = 90;
        b->Copies.sCurrent = 3;
        for (SCALARITEM* s : {&b->Nup_Check, &b->Staple_Check, &b->Punch_Check, &b->Watermark_Use,
                              &b->InterSheet_Check, &b->Front_Check, &b->FrontCoverSheet_Check, &b->ImageShift_Check,
                              &b->Fold_Check, &b->UserAuth_Check, &b->PilePermit_Check, &b->JobPartition_Check,
                              &b->JimonMode_Check, &b->SecMana_Check})
            s->sCurrent = 1;
    }
    // The block keeps a raw pointer to the new element. A deque does not move its elements when it
    // grows at the end; a vector would, and the pointers set earlier would dangle.
    void List(OPTIONLIST*& l, int v) {
        lists.emplace_back();
        l = &lists.back();
        l->sCurrent = static_cast<SHORT>(v);
    }
    void List(VALUELIST*& l, int v) {
        values.emplace_back();
        l = &values.back();
        l->sCurrent = static_cast<SHORT>(v);
    }
    HMODULE module = nullptr;
    HBITMAP canvas = nullptr;
    HDC dc = nullptr;
    UIPARAMBLOCK* block = nullptr;
    std::deque<OPTIONLIST> lists;
    std::deque<VALUELIST> values;
};

Setup& S() {
    static Setup s;
    return s;
}

DRAWITEMSTRUCT Item(HDC dc, int w, int h) {
    DRAWITEMSTRUCT d{};
    d.hDC = dc;
    d.rcItem = RECT{0, 0, w, h};
    return d;
}

// Control 166 in paper view, 109 x 123 dialog units.
void BM_PaperViewFullPaint(benchmark::State& state) {
    Setup& s = S();
    if (!s.module) {
        state.SkipWithError("RUVA6T2.DLL not found");
        return;
    }
    // Pixels at 6 x 13 base units: 109 * 6 / 4 = 163.5, taken as 164, and 123 * 13 / 8 = 199.9,
    // taken as 200.
    DRAWITEMSTRUCT di = Item(s.dc, 164, 200);
    for (auto _ : state) vDrawPaperView(nullptr, &di, s.block, 1);
}
BENCHMARK(BM_PaperViewFullPaint)->Unit(benchmark::kMillisecond);

// Control 167, 109 x 58 dialog units.
void BM_OutputStripFullPaint(benchmark::State& state) {
    Setup& s = S();
    if (!s.module) {
        state.SkipWithError("RUVA6T2.DLL not found");
        return;
    }
    // The same scale gives 58 * 13 / 8 = 94.25, taken as 94.
    DRAWITEMSTRUCT di = Item(s.dc, 164, 94);
    for (auto _ : state) vDrawOutputPicture(nullptr, &di, s.block, 1);
}
BENCHMARK(BM_OutputStripFullPaint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
