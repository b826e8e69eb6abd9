/*
 * Renders the paper view and machine pictures onto in-memory canvases and checks them by looking
 * for exact colours at computed pixels. The Overlays tests hand a filled PAPERVIEWDESC straight to
 * single painters, while the PaperView tests set options in pBlock, paint through a DRAWITEMSTRUCT
 * and then read the positions kept in pBlock->Pictures. Those positions are read after drawing,
 * since they belong to the last picture. The block keeps its settings for the length of a test, so
 * a loop must set again whatever an earlier pass changed. The last test also saves its pictures as
 * PNG files for viewing.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "previews_fixture.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "setlib/pictures.h"
#include "setlib/previews.h"
#include "settings/uiblock.h"

namespace previewsfx {

// Copies the pixels into a cairo surface of the same size and lets cairo encode them, so the
// canvas itself is not changed.
void Canvas::SavePng(const std::string& name) const {
    // RGB24 keeps each pixel in 32 bits with the top byte unused, which matches the canvas's
    // 0x00RRGGBB, so rows can be copied without conversion.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w_, h_);
    // Cairo wants a flush before its pixel memory is touched directly and a mark_dirty afterwards;
    // without the pair it may work from stale contents.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // Goes row by row because cairo picks its own stride in bytes, which may be wider than w_ * 4,
    // while the canvas rows are packed and px_ advances in pixels.
    for (int y = 0; y < h_; ++y) std::memcpy(data + y * stride, px_ + y * w_, static_cast<size_t>(w_) * 4);
    cairo_surface_mark_dirty(s);
    const std::string dir = rxtest::BinDir() + "/previews";
    const std::string mkdir = "mkdir -p '" + dir + "'";
    // With -p an existing folder counts as success. A failure is recorded but does not stop the
    // function, so the surface is still destroyed below.
    if (std::system(mkdir.c_str()) != 0) ADD_FAILURE() << "cannot make " << dir;
    std::string path = dir + "/" + name + ".png";
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
}

}  // namespace previewsfx

namespace {

using previewsfx::Canvas;

// Colours the generated pictures draw with (outside/ruva6t/pictures.txt).
constexpr uint32_t kHole = 0x1020E0;
constexpr uint32_t kCellFrame = 0x303030;
constexpr uint32_t kStapleShadow = 0xD8D8D8;
constexpr uint32_t kZoom = 0xE07000;
constexpr uint32_t kBookletPage = 0xB0B0B0;
constexpr uint32_t kBindSide = 0xFF8000;

// The paper view's control: 109 x 123 dialog units.
constexpr int kPaperW = 164, kPaperH = 200;
// The strip: 109 x 58 dialog units.
constexpr int kStripW = 164, kStripH = 94;

// Base descriptor for the overlay tests: everything not set here is zero, so a test fills in only
// the fields it varies.
PAPERVIEWDESC Desc() {
    PAPERVIEWDESC d{};
    d.punchHoles = 2;
    d.marginMode = 1;
    d.bookletSide = 1;
    d.adhesiveSide = 1;
    return d;
}

// ---- overlays on a page of their own size -------------------------------------------------

class Overlays : public previewsfx::Previews {};

// Sides 1, 2 and 3 are left, right and top. On the 60-pixel-wide page a left hole starts at x 1
// and a right one at 60 - 6 - 1 = 53, so both keep one pixel from their edge.
TEST_F(Overlays, PunchHolesAndStaplesLandWhereThePageSizeSaysWithBothPlacements) {
    struct Case {
        const char* what;
        int W, H, side, holes, landscape, placement;
        std::vector<POINT> at;  // top-left of each 6 x 6 hole
    } cases[] = {
        {"two on the left", 60, 80, 1, 2, 0, 0, {{1, 28}, {1, 46}}},
        {"two on the right", 60, 80, 2, 2, 0, 0, {{53, 28}, {53, 46}}},
        {"four along the top", 60, 80, 3, 4, 0, 0, {{4, 2}, {19, 2}, {34, 2}, {49, 2}}},
        {"three on the left, landscape", 96, 68, 1, 3, 1, 0, {{1, 6}, {1, 31}, {1, 56}}},
        {"two on the left, per-page picture", 100, 100, 1, 2, 0, 1, {{10, 33}, {10, 51}}},
        {"four along the top, per-page landscape", 120, 90, 3, 4, 1, 1, {{21, 29}, {48, 29}, {75, 29}, {105, 29}}},
    };
    for (const Case& c : cases) {
        // The canvas is 40 pixels larger than the page each way, so a hole that ran over the right
        // or bottom edge would still be drawn and counted.
        Canvas page(c.W + 40, c.H + 40);
        PAPERVIEWDESC d = Desc();
        d.punchSide = BYTE(c.side);
        d.punchHoles = BYTE(c.holes);
        d.landscape = BYTE(c.landscape);
        vDrawPunchHoles(page.dc(), &d, c.W, c.H, c.placement);
        // Each hole has 20 pixels of this colour, as many as the one-pixel outline of a 6 x 6
        // square: 4 * 6 - 4. The total also rules out extra holes.
        EXPECT_EQ(page.Count(kHole), int(c.at.size()) * 20) << c.what;
        for (POINT p : c.at) {
            // Both opposite corners must be coloured and the pixel to the left must not, which
            // fixes the hole's place exactly.
            EXPECT_EQ(page.At(p.x, p.y), kHole) << c.what << " at " << p.x << "," << p.y;
            EXPECT_EQ(page.At(p.x + 5, p.y + 5), kHole) << c.what << " at " << p.x << "," << p.y;
            EXPECT_NE(page.At(p.x - 1, p.y), kHole) << c.what << " at " << p.x << "," << p.y;
        }
    }

    // Staple position 2 of a 60-pixel-wide page with a 10-pixel staple: at (50, 0).
    Canvas page(60, 80);
    PAPERVIEWDESC d = Desc();
    d.staple = 2;
    // The shadow is drawn first so that the staple lies on top of it.
    vDrawStapleShadow(page.dc(), &d, 60, 80, 0);
    vDrawStaples(page.dc(), &d, 60, 80, 0);
    EXPECT_EQ(page.NotWhite(0, 0, 50, 80), 0);
    EXPECT_GT(page.NotWhite(50, 0, 60, 10), 0);
    // The last pixel of the 10 x 10 square at (50, 0) shows the shadow, not the staple.
    EXPECT_EQ(page.At(59, 9), kStapleShadow);
}

// A margin moves the cells by 4 pixels away from its side: the single cell at (8, 9) goes to x 12
// for side 1, x 4 for side 2 and y 13 for side 3. With two corners given, both move alike, as 8
// and 53 become 4 and 49 for side 2.
TEST_F(Overlays, TheBindingMarginMovesTheCellsAwayFromTheBindingEdge) {
    struct Case {
        int nupCode, landscape, podLayout, margin, marginSide;
        POINT first, second;  // second.x < 0: one cell
    } cases[] = {
        {1, 0, 0, 0, 0, {8, 9}, {-1, 0}},
        {1, 0, 0, 1, 2, {4, 9}, {-1, 0}},
        {1, 0, 0, 1, 1, {12, 9}, {-1, 0}},
        {1, 0, 0, 1, 3, {8, 13}, {-1, 0}},
        {9, 0, 0, 0, 0, {8, 8}, {8, 53}},
        {9, 1, 1, 0, 0, {8, 8}, {53, 8}},
        {9, 1, 1, 1, 2, {4, 8}, {49, 8}},
    };
    for (const Case& c : cases) {
        Canvas page(120, 120);
        PAPERVIEWDESC d = Desc();
        d.nupCode = BYTE(c.nupCode);
        d.landscape = BYTE(c.landscape);
        d.podLayout = BYTE(c.podLayout);
        d.margin = BYTE(c.margin);
        d.marginSide = BYTE(c.marginSide);
        vDrawPageCells(page.dc(), &d);
        // The box spans the frames of all cells. Its left and top are still the first cell's
        // corner, because the second cell lies below it or to its right.
        RECT box = page.Find(kCellFrame);
        EXPECT_EQ(box.left, c.first.x) << c.nupCode << " side " << c.marginSide;
        EXPECT_EQ(box.top, c.first.y) << c.nupCode << " side " << c.marginSide;
        if (c.second.x >= 0) {
            EXPECT_EQ(page.At(c.second.x, c.second.y), kCellFrame) << c.nupCode;
            // The pixel diagonally before the corner must be free of frame colour, so the second
            // cell starts here and not earlier.
            EXPECT_NE(page.At(c.second.x - 1, c.second.y - 1), kCellFrame) << c.nupCode;
        }
    }
}

// ---- the paper view -------------------------------------------------------------------------

class PaperView : public previewsfx::Previews {
protected:
    void SetUp() override {
        previewsfx::Previews::SetUp();
        SetUpDefaults();
    }
    // Kept apart from SetUp so that a test can return to this state between pictures. The layout,
    // staple and hole-count lists are not reset, only the checks that go with them.
    void SetUpDefaults() {
        SetList(pBlock->lpMediaSize, 9);
        SetList(pBlock->lpOutputPaper, 9);
        SetList(pBlock->lpOrientation, 1);
        SetRange(pBlock->Zoom, 100);
        SetRange(pBlock->Copies, 1);
        SetCheck(pBlock->Nup_Check, 0);
        SetCheck(pBlock->Staple_Check, 0);
        SetCheck(pBlock->Punch_Check, 0);
        SetCheck(pBlock->BindMargin_Check, 0);
        SetCheck(pBlock->POD_OnePerSheet_Check, 0);
        SetList(pBlock->lpPRNType, 1);
        SetList(pBlock->lpBindPosit, 2);
        SetList(pBlock->lpMarginMode, 1);
    }
    // Paints with a null window and a hand-made draw item, so no dialog has to exist.
    void Draw(Canvas& c) {
        DRAWITEMSTRUCT di = Item(c, kPaperW, kPaperH, IDC_PAPER_PICTURE);
        vDrawPaperView(nullptr, &di, pBlock, 1);
    }
    // Top-left of the sheet bitmap in the control.
    POINT SheetAt(int w, int h) const {
        // The bitmap is centred on the kept point and then raised by 2 pixels: a 74 x 102 sheet
        // starts at (c.x - 37, c.y - 53).
        const POINT c = pBlock->Pictures.ptSheetCentre;
        return {c.x - w / 2, c.y - h / 2 - 2};
    }
};

TEST_F(PaperView, ZoomMarksAndTextsFollowZoomOutputPaperNupAndCopies) {
    struct Case {
        const char* what;
        int zoom, outputPaper, nup, copies;
        int mark;  // 0 none, 1 enlarge, 2 shrink
        bool zoomText, copiesText, outputText;
    } cases[] = {
        {"zoom 100", 100, 9, 0, 1, 0, true, false, true},
        {"zoom 101", 101, 9, 0, 1, 1, true, false, true},
        {"zoom 99", 99, 9, 0, 1, 2, true, false, true},
        {"no output paper", 99, 257, 0, 1, 0, false, false, false},
        {"N-up", 100, 9, 1, 1, 0, false, false, true},
        {"two copies", 100, 9, 0, 2, 0, true, true, true},
    };
    // Each pass sets all the settings it depends on, because the block still holds those of the
    // case before.
    for (const Case& c : cases) {
        SetRange(pBlock->Zoom, c.zoom);
        SetList(pBlock->lpOutputPaper, c.outputPaper);
        SetCheck(pBlock->Nup_Check, c.nup);
        SetList(pBlock->lpLayout, 6);
        SetRange(pBlock->Copies, c.copies);
        Canvas canvas(kPaperW, kPaperH);
        Draw(canvas);
        const PICTURESTATE& s = pBlock->Pictures;
        // 74 x 102 is the size of the sheet bitmap for the default paper, and the mark's 22-pixel
        // square sits in its lower right corner, at (52, 80) from the sheet's top left.
        const POINT at = SheetAt(74, 102);
        const int mx = at.x + 74 - 22, my = at.y + 102 - 22;  // the mark's square
        if (c.mark == 0) {
            EXPECT_EQ(canvas.Count(kZoom), 0) << c.what;
        } else {
            // A point near the left side of the square, which has the mark's colour in both kinds.
            EXPECT_EQ(canvas.At(mx + 3, my + 10), kZoom) << c.what;
            // The enlarge mark has an upright bar, the shrink mark none.
            EXPECT_EQ(canvas.At(mx + 10, my + 6) == 0xFFFFFF, c.mark == 1) << c.what;
        }
        // Below the output paper's size line, the zoom box holds the zoom text alone.
        // (The boxes reach into the frame's inner right column, x 161.)
        const int inner = kPaperW - 3;
        const RECT& z = s.rcZoomBox;
        // Comparing the result of > 0 with the flag checks both ways: text must be there when
        // expected and the area must be blank when not.
        EXPECT_EQ(canvas.NotWhite(z.left, s.rcOutSizeBox.bottom, inner, z.bottom) > 0, c.zoomText) << c.what;
        const RECT& o = s.rcOutNameBox;
        EXPECT_EQ(canvas.NotWhite(o.left, o.top, inner, o.bottom) > 0, c.outputText) << c.what;

        // The copies text is exactly " X2" at the copies box's place.
        const RECT& k = s.rcCopiesBox;
        if (!c.copiesText) {
            EXPECT_EQ(canvas.NotWhite(k.left, k.top, inner, k.bottom), 0) << c.what;
        } else {
            // The reference is drawn with the same text calls on a fresh canvas, 2 pixels in from
            // the left and centred in height, so that the comparison does not depend on the font's
            // shapes.
            Canvas expected(kPaperW, kPaperH);
            SetBkMode(expected.dc(), TRANSPARENT);
            TEXTMETRICW tm{};
            GetTextMetricsW(expected.dc(), &tm);
            ExtTextOutW(expected.dc(), k.left + 2, k.top + ((k.bottom - k.top) - tm.tmHeight) / 2, ETO_CLIPPED, &k, u" X2",
                        3, nullptr);
            int differ = 0;
            for (int y = k.top; y < k.bottom; ++y)
                for (int x = k.left; x < inner; ++x) differ += canvas.At(x, y) != expected.At(x, y);
            EXPECT_EQ(differ, 0) << c.what;
            // Guards against a blank reference, which would match a blank copies box and let the
            // comparison pass without any text.
            EXPECT_GT(expected.NotWhite(k.left, k.top, k.right, k.bottom), 0);
        }
    }
}

// Staple and punch are switched on deliberately: only then does the absence of their colours show
// that booklet mode leaves them out.
TEST_F(PaperView, BookletUsesItsOwnBitmapsAndLeavesOutFinishingMarks) {
    SetList(pBlock->lpPRNType, 3);
    SetCheck(pBlock->Staple_Check, 1);
    SetList(pBlock->lpStaple, 4);
    SetCheck(pBlock->Punch_Check, 1);
    struct Case {
        int bindPosit;
        int lineX;  // the booklet page's fold line, under the binding-side mark
        int markX;  // the mark beside it
    } cases[] = {{2, 1, 3}, {3, 66, 64}};
    for (const Case& c : cases) {
        SetList(pBlock->lpBindPosit, c.bindPosit);
        Canvas canvas(kPaperW, kPaperH);
        Draw(canvas);
        const POINT at = SheetAt(74, 102);
        // The mark is combined with the page by AND, so the fold line shows through it: 0xB0B0B0 &
        // 0xFF8000 = 0xB08000. Over white the AND gives the mark's own colour, as the next check
        // expects.
        EXPECT_EQ(canvas.At(at.x + c.lineX, at.y + 50), kBookletPage & kBindSide) << c.bindPosit;
        EXPECT_EQ(canvas.At(at.x + c.markX, at.y + 50), kBindSide) << c.bindPosit;
        EXPECT_EQ(canvas.Count(kHole), 0);
        EXPECT_EQ(canvas.Count(kStapleShadow), 0);
        EXPECT_EQ(canvas.Count(0xC00000), 0);
    }
    // The binding margin mark is still drawn in booklet mode.
    SetCheck(pBlock->BindMargin_Check, 1);
    // Staple, punch and bind position 3 are still set from the loop above.
    SetList(pBlock->lpMarginMode, 1);
    Canvas canvas(kPaperW, kPaperH);
    Draw(canvas);
    EXPECT_GT(canvas.Count(0x20A020), 0);
}

// The text is shortened in place. A name that fits stays as it is, and one that does not loses its
// tail to two dots.
TEST_F(PaperView, FitTextToBoxEndsInTwoDotsAndFits) {
    Canvas canvas(200, 40);
    RECT box{0, 0, 60, 20};
    WCHAR text[64];
    rx::WCopy(text, 64, u"A very long paper name that cannot fit");
    FitTextToBox(canvas.dc(), text, &box);
    const size_t n = rx::WLen(text);
    // Makes the two index reads below valid and asks for at least two characters of the name
    // before the dots.
    ASSERT_GT(n, 3u);
    EXPECT_EQ(text[n - 1], u'.');
    EXPECT_EQ(text[n - 2], u'.');
    SIZE size{};
    GetTextExtentPoint32W(canvas.dc(), text, static_cast<int>(n), &size);
    // Five pixels of the box's width are kept free, so the text must stay under 55.
    EXPECT_LT(size.cx, 60 - 5);

    rx::WCopy(text, 64, u"A4");
    FitTextToBox(canvas.dc(), text, &box);
    EXPECT_EQ(std::u16string(text), u"A4");
    // This box is 4 pixels wide, less than the margin alone, so nothing could fit and the text
    // must come back unchanged.
    RECT none{10, 0, 14, 20};
    rx::WCopy(text, 64, u"Letter");
    FitTextToBox(canvas.dc(), text, &none);
    EXPECT_EQ(std::u16string(text), u"Letter");
}

TEST_F(PaperView, MachineSitsEightPixelsLowerInATallControl) {
    SetList(pBlock->lpSourceUnit, 1);
    SetList(pBlock->lpOutputUnit, 1);
    // 120 is the last height without the shift. The centre is at y 2 + 116 / 2 = 60 there, and at
    // 2 + 117 / 2 + 8 = 68 for 121, as the halves round down.
    for (int h : {120, 121}) {
        Canvas canvas(262, 130);
        DRAWITEMSTRUCT di = Item(canvas, 262, h, IDC_PAPER_PICTURE);
        // The canvas stays 130 high in both passes; only the item's rectangle changes, and the
        // placement must follow that.
        vDrawMachinePicture(nullptr, &di, pBlock);
        const POINT c = pBlock->Pictures.ptMachineCentre;
        EXPECT_EQ(c.x, 2 + (262 - 4) / 2 - 3);
        EXPECT_EQ(c.y, 2 + (h - 2 - 2) / 2 + (h > 120 ? 8 : 0)) << h;
        // 19006 (no finisher): the inner output tray at (38, 25) of the 150 x 110 picture.
        EXPECT_EQ(canvas.At(c.x - 75 + 38, c.y - 55 + 25), 0x8C8C8Cu) << h;
    }
}

TEST_F(PaperView, TablesOfSettingsLeavePictures) {
    auto nup = [&](int layout) {
        SetCheck(pBlock->Nup_Check, 1);
        SetList(pBlock->lpLayout, layout);
        SetList(pBlock->lpOrder, 3);
        SetList(pBlock->lpBorder, 1);
    };
    struct Row {
        std::string name;
        std::function<void()> apply;
    };
    // Each row's settings are applied later, in the drawing loop, not while the list is built.
    std::vector<Row> rows;
    rows.push_back({"paper-nup2", [&] { nup(5); }});
    rows.push_back({"paper-nup4", [&] { nup(6); }});
    rows.push_back({"paper-booklet", [&] { SetList(pBlock->lpPRNType, 3); }});
    for (int pos : {2, 3, 4}) {
        // pos is captured by value because the loop variable is gone by the time the row is
        // applied.
        rows.push_back({"paper-staple-punch-" + std::to_string(pos), [&, pos] {
                            SetList(pBlock->lpBindPosit, pos);
                            SetCheck(pBlock->Staple_Check, 1);
                            SetList(pBlock->lpStaple, 4);
                            SetCheck(pBlock->Punch_Check, 1);
                            SetList(pBlock->lpPunchHoles, 4);
                        }});
    }
    for (int mode : {1, 2}) {
        rows.push_back({"paper-margin-mode" + std::to_string(mode), [&, mode] {
                            SetCheck(pBlock->BindMargin_Check, 1);
                            SetList(pBlock->lpMarginMode, mode);
                            SetList(pBlock->lpBindPosit, 2);
                        }});
    }
    for (const Row& r : rows) {
        // Without this reset a row would inherit from those before it; the booklet row's print
        // type 3, for one, would carry into the staple and punch rows.
        SetUpDefaults();
        r.apply();
        Canvas canvas(kPaperW, kPaperH);
        Draw(canvas);
        EXPECT_GT(canvas.NotWhite(0, 0, kPaperW, kPaperH), 0) << r.name;
        canvas.SavePng(r.name);
    }
    // Draws 4 * 2 * 3 * 2 = 48 machines. Each pass sets all five unit lists, so no reset is needed
    // between them.
    for (int source = 1; source <= 4; ++source)
        for (int output = 1; output <= 2; ++output)
            for (int kit = 0; kit < 3; ++kit)
                for (int duplex = 1; duplex <= 2; ++duplex) {
                    SetList(pBlock->lpSourceUnit, source);
                    SetList(pBlock->lpOutputUnit, output);
                    // kit 0 fits neither unit, 1 the mail bin kit and 2 the saddle unit, so the
                    // two are never set together.
                    SetList(pBlock->lpMailBinKit, kit == 1 ? 2 : 1);
                    SetList(pBlock->lpSaddleUnit, kit == 2 ? 2 : 1);
                    SetList(pBlock->lpAutoDuplexUnit, duplex);
                    Canvas canvas(262, 130);
                    DRAWITEMSTRUCT di = Item(canvas, 262, 130, IDC_PAPER_PICTURE);
                    vDrawMachinePicture(nullptr, &di, pBlock);
                    // The marks go over the finished machine picture, on the same canvas.
                    vDrawTrayMarks(nullptr, &di, pBlock);
                    char name[64];
                    std::snprintf(name, sizeof name, "machine-unit%d-out%d-kit%d-duplex%d", source, output, kit, duplex);
                    canvas.SavePng(name);
                }
}

}  // namespace
