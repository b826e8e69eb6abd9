/*
 * Drives the output strip preview through its settings and checks the result as painted pixels, as
 * an OUTPUTVIEWDESC and as the six-byte icon order in p233. The OutputStrip tests change settings
 * in pBlock, call Draw and then read the canvas or the block. Drawing also updates p233, so the
 * order remembered from one draw feeds the next, and how many draws lie between two changes
 * matters. Other tests carry that order from a DEVMODE into the block and back. The Invalidation
 * tests use real windows: they draw first, then compare the windows' update regions with the
 * rectangles held in pBlock->Pictures.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "previews_fixture.h"
#include "setlib/previews.h"
#include "settings/uiblock.h"

namespace {

using previewsfx::Canvas;

// Divisions round down: kW / 5 is 32 and kW / 6 is 27. Expected positions divide before they
// multiply, so kW / 6 * 5 is 135, while kW * 5 / 6 would be 136.
constexpr int kW = 164, kH = 94;  // 109 x 58 dialog units
constexpr uint32_t kMark = 0x202020;

class OutputStrip : public previewsfx::Previews {
protected:
    void SetUp() override {
        // The base set-up has to run first, because Plain writes through pBlock.
        previewsfx::Previews::SetUp();
        Plain();
    }
    // Nothing of the strip switched on.
    void Plain() {
        UIPARAMBLOCK* b = pBlock;
        for (SCALARITEM* s : {&b->Watermark_Use, &b->Date_Time_Check, &b->PageNo_Check, &b->CopyNo_Check,
                              &b->OverlayOrder_Check, &b->BackCoverSheet_Check, &b->Back_Check, &b->InterSheet_Check,
                              &b->Front_Check, &b->FrontCoverSheet_Check, &b->POD_Check, &b->TandemMode_Check,
                              &b->ImageShift_Check, &b->Chapter_Check, &b->Fold_Check, &b->UserAuth_Check,
                              &b->SecMana_Check, &b->PilePermit_Check, &b->JobPartition_Check, &b->FoldStaple_Check,
                              &b->Saddle_Check, &b->Trim_Check, &b->JimonMode_Check, &b->PerfectBind_Check,
                              &b->OHPInterLeave_Check})
            SetCheck(*s, 0);
        SetList(b->lpOverlay, 1);
        SetList(b->lpOutputMethod, 1);
        SetList(b->lpExposureType, 0);
        SetList(b->lpPRNType, 1);
        b->MediaTypeList.Max_Cnt = 0;  // no media type 2: no interleave
        // Draws leave their icon order here. Without the clearing, slots taken under earlier
        // settings would shape the next picture.
        std::memset(b->p233, 0, sizeof b->p233);
    }
    void Draw(Canvas& c) {
        DRAWITEMSTRUCT di = Item(c, kW, kH, IDC_OUTPUT_PICTURE);
        vDrawOutputPicture(nullptr, &di, pBlock, 1);
    }
    OUTPUTVIEWDESC Desc() {
        OUTPUTVIEWDESC d;
        BuildOutputViewDesc(pBlock, &d);
        return d;
    }
    // The mark of output layer k, drawn at (3, 2).
    static bool OutputLayer(const Canvas& c, int k) {
        // Marks of layers 0 to 8 lie two pixels apart on row 31; from layer 9 on they start again
        // at x = 7 on row 24. Layer 7 is probed at (21, 31) and layer 11 at (11, 24).
        if (k <= 8) return c.At(3 + 4 + 2 * k, 2 + 29) == kMark;
        return c.At(3 + 4 + 2 * (k - 9), 2 + 22) == kMark;
    }
    // The mark of cover layer k (1 to 9), drawn at (w / 5 + 2, 3).
    static bool CoverLayer(const Canvas& c, int k) { return c.At(kW / 5 + 2 + 10, 3 + 4 + 3 * k) == kMark; }
    // x of the left edge of the icon of the colour in the icon row.
    static int IconX(const Canvas& c, uint32_t rgb) {
        // Scans a single row, 44, from the left, so it gives the leftmost pixel of that colour.
        // Since 0 is a real position, a missing icon is reported as -1.
        for (int x = 0; x < kW; ++x)
            if (c.At(x, 44) == rgb) return x;
        return -1;
    }
};

TEST_F(OutputStrip, DefaultStripAndOutputMethodLayers) {
    Canvas c(kW, kH);
    Draw(c);
    EXPECT_EQ(c.At(kW / 5 * 3 + 2, 4), 0xC0C0C0u);      // stamp picture 0
    EXPECT_EQ(c.At(kW / 5 * 2 + 1 + 2, 4), 0x808080u);  // form picture 1
    EXPECT_EQ(c.At(kW / 5 + 2 + 2, 5), 0x909090u);      // cover layer 0 over layer 4
    EXPECT_TRUE(CoverLayer(c, 4));
    EXPECT_TRUE(OutputLayer(c, 7));
    EXPECT_FALSE(OutputLayer(c, 2));
    EXPECT_EQ(c.NotWhite(3, 44, kW - 3, kH - 3), 0);  // no icon

    struct Case {
        int overlay, method;
        // Overlay 2 takes the place of the method's layers: method 3 shows 2 and 6 under overlay
        // 1, but under overlay 2 those are hidden and 8 appears.
        std::vector<int> shown, hidden;
    } cases[] = {
        {1, 3, {2, 6}, {7}},
        {1, 2, {7, 4}, {2}},
        {1, 7, {7, 11}, {2}},
        {2, 3, {8}, {2, 6, 7}},
        {2, 1, {8}, {7}},
    };
    for (const Case& k : cases) {
        SetList(pBlock->lpOverlay, k.overlay);
        SetList(pBlock->lpOutputMethod, k.method);
        // A fresh canvas for each case, so a mark left by the case before cannot pass for a shown
        // layer.
        Canvas s(kW, kH);
        Draw(s);
        for (int layer : k.shown) EXPECT_TRUE(OutputLayer(s, layer)) << k.overlay << "/" << k.method << " " << layer;
        for (int layer : k.hidden) EXPECT_FALSE(OutputLayer(s, layer)) << k.overlay << "/" << k.method << " " << layer;
    }
}

TEST_F(OutputStrip, SixSlotsKeepTheOrderOfSwitchingOnAndTheSeventhWaits) {
    SetList(pBlock->lpPRNType, 2);
    // Switched on one draw at a time: 11, 10, 7, 6, 5, 3, then 2.
    SCALARITEM* order[] = {&pBlock->PerfectBind_Check, &pBlock->JimonMode_Check, &pBlock->JobPartition_Check,
                           &pBlock->PilePermit_Check, &pBlock->UserAuth_Check, &pBlock->Chapter_Check,
                           &pBlock->ImageShift_Check};
    // The draw inside the loop makes the order. Switches set together before a single draw would
    // get their slots in ascending code order, as the test with bad slots shows with 2, 5, 6, 7,
    // 10, 11.
    for (SCALARITEM* s : order) {
        SetCheck(*s, 1);
        Canvas c(kW, kH);
        Draw(c);
    }
    const BYTE full[6] = {11, 10, 7, 6, 5, 3};
    EXPECT_EQ(std::memcmp(pBlock->p233, full, 6), 0);
    Canvas c(kW, kH);
    Draw(c);
    OUTPUTVIEWDESC d = Desc();
    // A feature without a slot gets x = 0, which differs from the first slot's 3. With six icons
    // the slots are about 27 apart: the second starts at 29, the third at 55 and the last at 135.
    EXPECT_EQ(OutputIconX(2, &d), 0);
    EXPECT_EQ(OutputIconX(11, &d), 3);
    EXPECT_EQ(OutputIconX(10, &d), kW / 6 + 2);
    EXPECT_EQ(OutputIconX(7, &d), kW / 6 * 2 + 1);
    EXPECT_EQ(OutputIconX(3, &d), kW / 6 * 5);
    EXPECT_EQ(IconX(c, 0x6000C0), 0);  // image shift, in no slot
    EXPECT_EQ(IconX(c, 0x600000), kW / 6 + 2);  // jimon

    // Jimon (10) off: 2 is lower, so it takes the freed slot one draw later.
    SetCheck(pBlock->JimonMode_Check, 0);
    Draw(c);
    // When 2 is looked at, 10 still holds its slot, so 2 finds no room. Then 10 is removed, the
    // codes behind it move up and the last byte becomes 0.
    const BYTE after[6] = {11, 7, 6, 5, 3, 0};
    EXPECT_EQ(std::memcmp(pBlock->p233, after, 6), 0);
    Draw(c);
    const BYTE later[6] = {11, 7, 6, 5, 3, 2};
    EXPECT_EQ(std::memcmp(pBlock->p233, later, 6), 0);
    // Jimon (10) on again waits; chapter (3) off frees a slot before 10 is
    // looked at, so 10 gets it in the same draw.
    SetCheck(pBlock->JimonMode_Check, 1);
    Draw(c);
    SetCheck(pBlock->Chapter_Check, 0);
    Draw(c);
    // Removing 3 moves 2 up to the fifth byte, and 10 is appended as the sixth.
    const BYTE same[6] = {11, 7, 6, 5, 2, 10};
    EXPECT_EQ(std::memcmp(pBlock->p233, same, 6), 0);
}

TEST_F(OutputStrip, TablesOfSettingsLeavePictures) {
    struct Row {
        const char* name;
        std::function<void()> apply;
    } rows[] = {
        {"strip-default", [] {}},
        {"strip-covers-stamp-form", [&] {
             SetCheck(pBlock->Watermark_Use, 1);
             SetList(pBlock->lpOverlay, 3);
             SetCheck(pBlock->Front_Check, 1);
             SetList(pBlock->lpFrontCover, 2);
             SetCheck(pBlock->Back_Check, 1);
             SetList(pBlock->lpBackCover, 3);
         }},
        {"strip-six-icons", [&] {
             SetList(pBlock->lpPRNType, 2);
             for (SCALARITEM* s : {&pBlock->ImageShift_Check, &pBlock->Chapter_Check, &pBlock->UserAuth_Check,
                                   &pBlock->PilePermit_Check, &pBlock->JobPartition_Check, &pBlock->JimonMode_Check})
                 SetCheck(*s, 1);
         }},
        {"strip-form-creation", [&] { SetList(pBlock->lpOverlay, 2); }},
        {"strip-saddle-trim-security", [&] {
             SetCheck(pBlock->Saddle_Check, 1);
             SetCheck(pBlock->Trim_Check, 1);
             SetCheck(pBlock->SecMana_Check, 1);
             SetList(pBlock->lpOutputMethod, 5);
         }},
    };
    for (const Row& r : rows) {
        // Clears the switches and the icon order that the row before left behind.
        Plain();
        r.apply();
        Canvas c(kW, kH);
        Draw(c);
        // A weak check on purpose of any paint inside the border; the saved picture carries the
        // detail.
        EXPECT_GT(c.NotWhite(3, 3, kW - 3, kH - 3), 0) << r.name;
        c.SavePng(r.name);
    }
}

TEST_F(OutputStrip, FewerThanSixIconsAreSpacedByAFifth) {
    SetCheck(pBlock->ImageShift_Check, 1);
    SetCheck(pBlock->UserAuth_Check, 1);
    Canvas c(kW, kH);
    Draw(c);
    EXPECT_EQ(IconX(c, 0x6000C0), 3);
    // This is 34; the spacing for six icons would put the second one at 29.
    EXPECT_EQ(IconX(c, 0xC000C0), kW / 5 + 2);
}

TEST_F(OutputStrip, SaddleWithTrimmingShowsFoldStapleIconFour) {
    struct Case {
        // Saddle overrides the fold-staple list: value 2 gives 2 alone, 1 with saddle, and 4 with
        // saddle and trimming, the last even when the fold-staple check is off. Trimming without
        // saddle adds nothing.
        int foldStapleCheck, foldStaple, saddle, trim, expected;
    } cases[] = {
        {1, 2, 0, 0, 2}, {1, 7, 0, 0, 0}, {1, 2, 1, 1, 4}, {1, 2, 1, 0, 1}, {0, 2, 1, 1, 4}, {0, 2, 0, 1, 0},
    };
    for (const Case& k : cases) {
        SetCheck(pBlock->FoldStaple_Check, k.foldStapleCheck);
        SetList(pBlock->lpFoldStaple, k.foldStaple);
        SetCheck(pBlock->Saddle_Check, k.saddle);
        SetCheck(pBlock->Trim_Check, k.trim);
        EXPECT_EQ(Desc().foldStaple, k.expected) << k.foldStapleCheck << k.foldStaple << k.saddle << k.trim;
    }
    SetCheck(pBlock->Saddle_Check, 1);
    SetCheck(pBlock->Trim_Check, 1);
    Canvas c(kW, kH);
    Draw(c);
    EXPECT_EQ(IconX(c, 0xA02060), 3);
    // Icon 4 is drawn with a three-pixel bar.
    EXPECT_EQ(c.Count(0xA02060, 3 + 11, 44 + 10, 3 + 14, 44 + 11), 3);
}

TEST_F(OutputStrip, IconOrderOfADocumentWithBadSlotsHoldsNothingForGood) {
    // 0, 12, 3, 3, 255, 1 as a document brought it: 12 and 255 are no
    // features and the second 3 repeats the first.
    vDestroyUiParamBlock(&pBlock);
    const BYTE brought[6] = {0, 12, 3, 3, 255, 1};
    // The bytes must be in the DEVMODE before the block is created from it, which is why the block
    // made by the set-up is destroyed first.
    std::memcpy(dm.priv.env.abParam233, brought, 6);
    ASSERT_TRUE(bCreateUiParamBlock(pdb, &pBlock, &dm, 0, hPrinter));
    // Creating the block copies the bytes unfiltered; bad codes are dropped later, while drawing.
    EXPECT_EQ(std::memcmp(pBlock->p233, brought, 6), 0);
    Plain();
    // Plain has just zeroed p233, so the bad order is put back for the draw.
    std::memcpy(pBlock->p233, brought, 6);
    SCALARITEM* six[] = {&pBlock->ImageShift_Check, &pBlock->UserAuth_Check, &pBlock->PilePermit_Check,
                         &pBlock->JobPartition_Check, &pBlock->JimonMode_Check, &pBlock->PerfectBind_Check};
    for (SCALARITEM* s : six) SetCheck(*s, 1);
    Canvas c(kW, kH);
    Draw(c);
    // None of the brought codes stays: 12 and 255 are invalid, and 3 and 1 are not switched on.
    // That frees all six slots for the features that are.
    const BYTE expected[6] = {2, 5, 6, 7, 10, 11};
    EXPECT_EQ(std::memcmp(pBlock->p233, expected, 6), 0);
    OUTPUTVIEWDESC d = Desc();
    // No slot would give 0 and the first slot gives 3, so a larger x proves a later slot.
    for (int code : {5, 6, 7, 10, 11}) EXPECT_GT(OutputIconX(code, &d), 3) << code;
    EXPECT_EQ(OutputIconX(2, &d), 3);

    // And the order goes back into the DEVMODE at offset 3019.
    DRVDEVMODE out = dm;
    std::memset(out.priv.env.abParam233, 0, 6);
    ASSERT_TRUE(bDevmodeFromUiParamBlock(pBlock, &out, pdb));
    // Reading by raw offset also pins the place of the field in the structure.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const BYTE*>(&out) + 3019, expected, 6), 0);
}

TEST_F(OutputStrip, TheIconOrderSurvivesDevmodeBlockDevmode) {
    vDestroyUiParamBlock(&pBlock);
    const BYTE order[6] = {4, 9, 1, 0, 0, 0};
    std::memcpy(reinterpret_cast<BYTE*>(&dm) + 3019, order, 6);
    ASSERT_TRUE(bCreateUiParamBlock(pdb, &pBlock, &dm, 0, hPrinter));
    EXPECT_EQ(std::memcmp(pBlock->p233, order, 6), 0);
    DRVDEVMODE out = dm;
    // The copy already holds the expected order. Overwriting it makes the comparison fail unless
    // the conversion really writes these bytes.
    std::memset(reinterpret_cast<BYTE*>(&out) + 3019, 0xEE, 6);
    ASSERT_TRUE(bDevmodeFromUiParamBlock(pBlock, &out, pdb));
    EXPECT_EQ(std::memcmp(reinterpret_cast<const BYTE*>(&out) + 3019, order, 6), 0);
}

// The dialog layer's update regions after the invalidations.
class Invalidation : public previewsfx::Previews {
protected:
    void SetUp() override {
        previewsfx::Previews::SetUp();
        // The windows are visible because a hidden window collects no update region.
        dlg = CreateWindowExW(0, u"#32770", u"page", WS_POPUP | WS_VISIBLE, 0, 0, 400, 400, nullptr, nullptr, nullptr,
                              nullptr);
        ASSERT_NE(dlg, nullptr);
        paper = Child(IDC_PAPER_PICTURE, 10, 10, 164, 200);
        strip = Child(IDC_OUTPUT_PICTURE, 10, 220, 164, 94);
    }
    void TearDown() override {
        // Destroying the dialog destroys its children too. The handle can be null, as TearDown
        // also runs after a failed assertion in SetUp.
        if (dlg) DestroyWindow(dlg);
        previewsfx::Previews::TearDown();
    }
    HWND Child(int id, int x, int y, int w, int h) {
        return CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, x, y, w, h, dlg,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    }
    static RECT Update(HWND h) {
        RECT r{};
        // FALSE leaves the background alone, and the region stays pending. The result is the
        // region's bounding box, or an empty rectangle if nothing is invalid.
        GetUpdateRect(h, &r, FALSE);
        return r;
    }
    static RECT Union(std::initializer_list<RECT> rs) {
        RECT u{};
        for (const RECT& r : rs) {
            // The copy keeps source and destination apart. UnionRect ignores empty rectangles, so
            // the empty start value does not pull the result towards (0, 0).
            RECT t = u;
            UnionRect(&u, &t, &r);
        }
        return u;
    }
    void Clean() {
        // Update regions add up, so both children are validated before each step; otherwise an
        // earlier rectangle would widen the next result.
        ValidateRect(paper, nullptr);
        ValidateRect(strip, nullptr);
    }
    HWND dlg = nullptr, paper = nullptr, strip = nullptr;
};

bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(Invalidation, PreviewsInvalidateThePaperViewPartsOrTheMachineThenTheStrip) {
    Canvas pc(164, 200), sc(164, 94);
    DRAWITEMSTRUCT pd = Item(pc, 164, 200, IDC_PAPER_PICTURE), sd = Item(sc, 164, 94, IDC_OUTPUT_PICTURE);
    vDrawMachinePicture(dlg, &pd, pBlock);
    vDrawPaperView(dlg, &pd, pBlock, 1);
    vDrawOutputPicture(dlg, &sd, pBlock, 1);
    const PICTURESTATE& s = pBlock->Pictures;

    Clean();
    vInvalidatePaperViewParts(dlg, IDC_PAPER_PICTURE, pBlock);
    // Several parts are invalidated, but Update returns one bounding box, hence the comparison
    // with their union.
    EXPECT_TRUE(Same(Update(paper), Union({s.rcSheetArea, s.rcLowerArea, s.rcUpperText, s.rcZoomBox, s.rcCopiesBox})));
    EXPECT_FALSE(GetUpdateRect(strip, nullptr, FALSE));

    Clean();
    vInvalidateMachinePicture(dlg, IDC_PAPER_PICTURE, pBlock);
    EXPECT_TRUE(Same(Update(paper), s.rcMachine));

    ASSERT_NE(pBlock->p100, nullptr);
    // The expected result is the same for both list values: the whole paper frame and the whole
    // strip item.
    for (int view : {1, 2}) {
        SetList(pBlock->p100, view);
        Clean();
        vInvalidatePreviews(dlg, pBlock);
        EXPECT_TRUE(Same(Update(paper), s.rcFrame)) << view;
        EXPECT_TRUE(Same(Update(strip), s.rcOutputItem)) << view;
    }
}

}  // namespace
