/*
 * Draws the binding margin diagram into a bitmap in memory and checks single pixels, colour counts
 * and the picture ids chosen for it. The fixture gives the block a plain starting state, and each
 * test changes the settings it is about. DialogCanvas must exist before the drawing call, because
 * it supplies the device context the drawing asks for. The state taken from the block can also be
 * checked without drawing, or edited by hand to reach values outside the normal range.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "engine_fixture.h"
#include "pages/margindiagram.h"
#include "rx/uiview.h"
#include "rx/wingdi.h"
#include "rx/winuser.h"
#include "settings/uiblock.h"

namespace {

constexpr uint32_t kSheetFrame = 0x404040;  // the diagram's sheet image
constexpr uint32_t kMarginMark = 0x2050A0;
// The AND changes the colour to look for: 0xFF8000 over a sheet pixel of 0xF0F0F0 leaves 0xF08000.
constexpr uint32_t kBindingEdge = 0xFF8000 & 0xF0F0F0;  // ANDed onto the sheet

// A 32-bit canvas that GetDC of any window hands out.
class DialogCanvas {
public:
    DialogCanvas(int w, int h) : w_(w), h_(h) {
        BITMAPINFO bi{};
        // The negative height makes the bitmap top-down, so row 0 is the top one and At can index
        // it as y * w + x.
        bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        bm_ = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&px_), nullptr, 0);
        dc_ = CreateCompatibleDC(nullptr);
        old_ = SelectObject(dc_, bm_);
        std::fill(px_, px_ + w * h, 0xFFFFFFu);
        HDC dc = dc_;
        // The release callback does nothing, because the canvas owns the context and goes on using
        // it after each drawing.
        rx::ui::SetDcProvider([dc](HWND) { return dc; }, [](HWND, HDC) {});
    }
    // The provider is withdrawn first, so no window can be given a context that is about to go.
    // The bitmap is deselected before it is deleted, as GDI requires.
    ~DialogCanvas() {
        rx::ui::SetDcProvider(nullptr, nullptr);
        SelectObject(dc_, old_);
        DeleteDC(dc_);
        DeleteObject(bm_);
    }
    // The top byte of a 32-bit pixel is no part of the colour, so it is masked off before
    // comparing.
    uint32_t At(int x, int y) const { return px_[y * w_ + x] & 0xFFFFFF; }
    int Count(uint32_t rgb) const {
        int n = 0;
        for (int i = 0; i < w_ * h_; ++i) n += (px_[i] & 0xFFFFFF) == rgb;
        return n;
    }

private:
    int w_, h_;
    HBITMAP bm_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ old_ = nullptr;
    uint32_t* px_ = nullptr;
};

class MarginDiagram : public enginefx::EngineFixture {
protected:
    // Every setting that could turn the sheet, add a margin or choose the booklet pictures is
    // fixed here, so the printer's defaults do not affect the results.
    void SetUp() override {
        enginefx::EngineFixture::SetUp();
        dlg = CreateWindowExW(0, u"#32770", u"margin", WS_POPUP, 0, 0, 320, 140, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(dlg, nullptr);
        pBlock->lpOrientation->sCurrent = 1;
        pBlock->Nup_Check.sCurrent = 0;
        pBlock->POD_OnePerSheet_Check.sCurrent = 0;
        pBlock->BindMargin_Check.sCurrent = 0;
        pBlock->lpPRNType->sCurrent = 1;
        pBlock->lpBindPosit->sCurrent = 2;
    }
    void TearDown() override {
        DestroyWindow(dlg);
        enginefx::EngineFixture::TearDown();
    }
    MARGINDIAGRAM State() {
        MARGINDIAGRAM s;
        GetMarginDiagramState(&s, pBlock);
        return s;
    }
    HWND dlg = nullptr;
};

TEST_F(MarginDiagram, WithoutAMarginTheSheetStandsAlone) {
    DialogCanvas c(320, 140);
    vDrawBindingMarginDiagram(dlg, pBlock);
    EXPECT_EQ(State().side, 0);
    // The upright sheet starts at (217, 9), and its frame is met 7 pixels right and 4 down from
    // there.
    EXPECT_EQ(c.At(217 + 7, 9 + 4), kSheetFrame);
    EXPECT_EQ(c.Count(kMarginMark), 0);
    EXPECT_EQ(c.Count(kBindingEdge), 0);

    // With the margin on the left in parallel shift: mark moved 4 pixels
    // right of (8, 7), and the left binding edge.
    pBlock->BindMargin_Check.sCurrent = 1;
    pBlock->lpMarginMode->sCurrent = 1;
    pBlock->lpBindMargin->sCurrent = 1;
    // The later canvas takes over as provider while the first still exists, so this drawing lands
    // on m alone.
    DialogCanvas m(320, 140);
    vDrawBindingMarginDiagram(dlg, pBlock);
    EXPECT_EQ(m.At(217 + 7 + 12, 9 + 4 + 7), kMarginMark);
    // The pixel just left of the mark must differ, which fixes the shift at exactly 4: 8 + 4 = 12.
    EXPECT_NE(m.At(217 + 7 + 11, 9 + 4 + 7), kMarginMark);
    EXPECT_EQ(m.At(217 + 7 + 2, 9 + 4 + 40), kBindingEdge);
}

TEST_F(MarginDiagram, TwoTurningConditionsKeepTheSheetUpright) {
    struct Case {
        // Orientation 2, the n-up layouts 5 and 8, and one-per-sheet each turn the sheet, and two
        // turns cancel out. {2, 1, 5, 0} has two and is upright; {2, 1, 5, 1} has three and is
        // landscape.
        int orientation, nup, layout, pod, landscape;
    } cases[] = {{2, 0, 1, 0, 1}, {2, 1, 8, 0, 0}, {2, 1, 5, 0, 0}, {2, 1, 5, 1, 1}, {1, 0, 1, 1, 1}};
    for (const Case& k : cases) {
        pBlock->lpOrientation->sCurrent = SHORT(k.orientation);
        pBlock->Nup_Check.sCurrent = SHORT(k.nup);
        pBlock->lpLayout->sCurrent = SHORT(k.layout);
        pBlock->POD_OnePerSheet_Check.sCurrent = SHORT(k.pod);
        EXPECT_EQ(State().landscape, k.landscape) << k.orientation << k.nup << k.layout << k.pod;
        DialogCanvas c(320, 140);
        vDrawBindingMarginDiagram(dlg, pBlock);
        // A landscape sheet starts at (210, 16), and its frame offset is swapped from (7, 4) to
        // (4, 7).
        if (k.landscape) EXPECT_EQ(c.At(210 + 4, 16 + 7), kSheetFrame);
        else EXPECT_EQ(c.At(217 + 7, 9 + 4), kSheetFrame);
    }
}

TEST_F(MarginDiagram, BookletPicturesFollowTheBindingPosition) {
    pBlock->lpPRNType->sCurrent = 3;
    pBlock->lpBindPosit->sCurrent = 3;
    MARGINDIAGRAM s = State();
    EXPECT_EQ(s.booklet, 1);
    EXPECT_EQ(s.bindPos, 3);
    // The binding position is added to a base for each kind of picture: position 3 gives 15290 + 3
    // here and 15390 + 3 for the mask.
    EXPECT_EQ(wMarginDiagramImageId(&s), 15293);
    EXPECT_EQ(wMarginDiagramMaskId(&s), 15393);
    EXPECT_EQ(wMarginDiagramOverlayId(&s), 15303);
    EXPECT_EQ(wReduceMarkId(&s), 15383);
    // Portrait turns position 4 into 2.
    pBlock->lpBindPosit->sCurrent = 4;
    s = State();
    EXPECT_EQ(wMarginDiagramImageId(&s), 15292);

    // A binding position outside 2 to 4 leaves those pictures out: the canvas alone.
    s.bindPos = 1;
    // The field was set in the state directly, so this tests the id functions' own range check,
    // with 0 meaning no picture.
    EXPECT_EQ(wMarginDiagramImageId(&s), 0);
    EXPECT_EQ(wMarginDiagramMaskId(&s), 0);
    EXPECT_EQ(wMarginDiagramOverlayId(&s), 0);
    EXPECT_EQ(wReduceMarkId(&s), 0);
    // Out-of-range fields count as 0.
    s.shiftMode = 3;
    s.side = 5;
    EXPECT_EQ(wMarginMarkId(&s), 0);
    EXPECT_EQ(wBindingEdgeId(&s), 0);
}

}  // namespace
