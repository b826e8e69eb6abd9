/*
 * Checks the preview pictures by drawing them into an in-memory canvas and sampling pixels, colour
 * counts or text-dark pixels there. The picture tests set fields of the shared block pBlock, wrap
 * a fresh canvas in a DRAWITEMSTRUCT, call the drawing function and then inspect the canvas.
 * Values set in pBlock stay from one case to the next within a test, so a case has to set whatever
 * varies. The last test needs no picture and checks the TrueType font lookup against the canvas's
 * DC.
 */
#include <gtest/gtest.h>

#include "previews_fixture.h"
#include "rx/wstr.h"
#include "setlib/previews.h"
#include "settings/uiblock.h"

namespace {

using previewsfx::Canvas;

// Colours are 0xRRGGBB, the order Canvas compares in, and not the 0x00BBGGRR of a COLORREF.
constexpr uint32_t kTabMark = 0x4040C0;
constexpr uint32_t kExtraMark = 0xC04040;
constexpr uint32_t kTabPattern = 0xFFE080;

class TabPictures : public previewsfx::Previews {
protected:
    // Nearly black pixels (text) in a band of the picture.
    static int Ink(const Canvas& c, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                uint32_t p = c.At(x, y);
                // The three channels must all be dark, so a coloured mark such as 0x4040C0 adds
                // nothing. The right and bottom bounds are exclusive.
                n += ((p >> 16) & 0xFF) < 0x30 && ((p >> 8) & 0xFF) < 0x30 && (p & 0xFF) < 0x30;
            }
        return n;
    }
};

TEST_F(TabPictures, TabSheetStackNumbersAndMarksByTabsPerSet) {
    struct Case {
        int n;
        int markY;
        std::vector<int> rows;   // y of the rows with a number
        std::vector<int> empty;  // y of rows left empty
        bool extra;
    } cases[] = {
        {3, 61, {53, 80, 107}, {134}, false},
        {7, 50, {45, 63, 99, 117}, {81}, true},
    };
    for (const Case& k : cases) {
        SetList(pBlock->lpTabIndexNum, k.n);
        Canvas c(200, 190);
        DRAWITEMSTRUCT di = Item(c, 200, 190, IDC_TAB_SETTING_PICTURE);
        vDrawTabSettingPicture(&di, pBlock);
        // The two samples pin the mark's top edge: a shift by one pixel, up or down, fails one of
        // them.
        EXPECT_EQ(c.At(101, k.markY + 1), kTabMark) << k.n;
        EXPECT_NE(c.At(101, k.markY), kTabMark) << k.n;
        EXPECT_EQ(c.At(85, 85) == kExtraMark, k.extra) << k.n;
        for (int y : k.rows) EXPECT_GT(Ink(c, 54, y, 100, y + 12), 0) << k.n << " row " << y;
        for (int y : k.empty) EXPECT_EQ(Ink(c, 54, y, 100, y + 12), 0) << k.n << " row " << y;
    }
}

TEST_F(TabPictures, PagePictureTurnsByAnOddCountOfConditions) {
    struct Case {
        // Orientation 2, a turning layout with nup on, and pod with prn 1 count one each. {2, 1,
        // 8, 1, 1} has three and is landscape; {2, 1, 5, 0, 1} has two and stays portrait; pod
        // with prn 3 does not count.
        int orientation, nup, layout, pod, prn;
        bool landscape;
    } cases[] = {
        {1, 0, 1, 0, 1, false}, {2, 0, 1, 0, 1, true},  {2, 1, 5, 0, 1, false},
        {2, 1, 8, 1, 1, true},  {1, 0, 1, 1, 1, true},  {1, 0, 1, 1, 3, false},
    };
    // Held fixed, so that the varied fields alone decide the page's turn.
    SetCheck(pBlock->PrnTabIndex, 0);
    SetList(pBlock->lpInterSheetListPRNType, 0);
    for (const Case& k : cases) {
        SetList(pBlock->lpOrientation, k.orientation);
        SetCheck(pBlock->Nup_Check, k.nup);
        SetList(pBlock->lpLayout, k.layout);
        SetCheck(pBlock->POD_OnePerSheet_Check, k.pod);
        SetList(pBlock->lpPRNType, k.prn);
        EXPECT_EQ(bPageSettingLandscape(pBlock) != FALSE, k.landscape) << k.orientation << k.nup << k.layout << k.pod;
        Canvas c(200, 160);
        DRAWITEMSTRUCT di = Item(c, 200, 160, IDC_PAGE_SETTING_PICTURE);
        vDrawPageSettingPicture(&di, pBlock);
        // Landscape page 15893 (its frame's top at y 4) at (10, -2); portrait
        // 15890 (its frame's left at x 6) at (25, 10).
        if (k.landscape) EXPECT_EQ(c.At(40, 2), 0x404040u);
        else EXPECT_EQ(c.At(31, 40), 0x404040u);
    }
    // With tab printing on the page picture draws nothing.
    SetCheck(pBlock->PrnTabIndex, 1);
    Canvas c(200, 160);
    DRAWITEMSTRUCT di = Item(c, 200, 160, IDC_PAGE_SETTING_PICTURE);
    vDrawPageSettingPicture(&di, pBlock);
    EXPECT_EQ(c.NotWhite(0, 0, 200, 160), 0);
    EXPECT_EQ(pBlock->Pictures.rcPageSettingItem.right, 200);
}

TEST_F(TabPictures, TabTextPictureWithoutTabsPerSetIsAFrameOnly) {
    rx::WCopy(pBlock->Pictures.szTabText, 65, u"Chapter 1");
    rx::WCopy(pBlock->TabTextFontName, 32, u"DejaVu Sans");
    SetRange(pBlock->TabTextFontSize, 12);
    pBlock->TabTextFontSize.sMin = 6;
    pBlock->TabTextFontSize.sMax = 72;
    struct Case {
        int prnTab, n;
        bool tab;
    } cases[] = {{1, 5, true}, {1, 0, false}, {1, -3, false}, {0, 5, false}};
    for (const Case& k : cases) {
        SetCheck(pBlock->PrnTabIndex, k.prnTab);
        SetList(pBlock->lpTabIndexNum, k.n);
        Canvas c(180, 200);
        DRAWITEMSTRUCT di = Item(c, 180, 200, IDC_TAB_TEXT_PICTURE);
        vDrawTabTextPicture(nullptr, &di, pBlock, IDC_TAB_TEXT_PICTURE);
        // The tab pattern needs both tab printing and a count above 0; counts of 0 and -3 must
        // show none of it.
        EXPECT_EQ(c.Count(kTabPattern) > 0, k.tab) << k.prnTab << "/" << k.n;
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        // Red and blue change places here, since GetSysColor returns a COLORREF.
        const uint32_t rgb = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
        EXPECT_EQ(c.Count(rgb) == 180 * 200, k.prnTab == 0) << k.prnTab << "/" << k.n;
    }
}

TEST_F(TabPictures, TrueTypeFaceLookup) {
    Canvas c(10, 10);
    TRUETYPEFACE face{u"DejaVu Sans", FALSE, 0, 0};
    EnumFontFamiliesW(c.dc(), u"DejaVu Sans", FindTrueTypeFaceProc, reinterpret_cast<LPARAM>(&face));
    EXPECT_TRUE(face.fFound);
    BYTE charset = 0, pitch = 0;
    // Both outputs start at 0, so the expected values must have been written by the call for a
    // face that is not found.
    vGetTrueTypeFace(c.dc(), u"No Such Face Anywhere", &charset, &pitch);
    EXPECT_EQ(charset, SHIFTJIS_CHARSET);
    EXPECT_EQ(pitch, 50);
}

}  // namespace
