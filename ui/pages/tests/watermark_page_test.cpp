// The watermark page hosted alone: the preview by pixel regions of the
// rendered page, the number edits with their filters and corrections, the
// entry list, restore defaults and apply.
#include <cstring>
#include <vector>

#include "page_host.h"
#include "pages/setupdialogs.h"
#include "pages/watermark_page.h"
#include "rx/commctrl.h"
#include "rx/uirender.h"
#include "settings/devmode.h"
#include "settings/papercat.h"
#include "settings/uiblock.h"
#include "settings/usertypes.h"

namespace {

using pagefx::PageHost;

// Template 500 with the stamp edits it leaves out (page numbers with their
// spins) and the button of dialog 3400.
std::vector<rx::ui::DialogItem> g_items;
rx::ui::DialogTemplate StampTemplate()
{
    int n = 0;
    const rx::ui::DialogItem* base = rxpi::pWatermarkTemplateItems(&n);
    g_items.assign(base, base + n);
    constexpr DWORD C = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    g_items.push_back({u"BUTTON", u"Page no", 511, C | BS_AUTOCHECKBOX, 10, 170, 60, 10});
    g_items.push_back({u"EDIT", nullptr, 515, C | WS_BORDER | ES_AUTOHSCROLL, 10, 184, 40, 12});
    g_items.push_back({u"msctls_updown32", nullptr, 516, WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT, 50, 184, 10, 12});
    g_items.push_back({u"EDIT", nullptr, 533, C | WS_BORDER | ES_AUTOHSCROLL, 70, 184, 40, 12});
    g_items.push_back({u"msctls_updown32", nullptr, 534, WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT, 110, 184, 10, 12});
    g_items.push_back({u"BUTTON", u"Jimon", 543, C | BS_PUSHBUTTON, 10, 200, 50, 14});
    rx::ui::DialogTemplate t = rxpi::WatermarkTemplate();
    t.items = g_items;
    return t;
}

class WatermarkPage : public PageHost {
protected:
    void SetUp() override
    {
        PageHost::SetUp();
        ASSERT_NE(pBlock->pUserLists, nullptr);
        list = pBlock->pUserLists->pWatermark;
        ASSERT_NE(list, nullptr);
        ASSERT_NE(list->pEntries, nullptr);
        // Entry 0 empty, entry 1 a short dark text at the page centre.
        list->wCount = 2;
        WATERMARKENTRY& e = list->pEntries[1];
        e = list->pEntries[0];
        std::memcpy(e.szText, u"MMMM", sizeof(u"MMMM"));
        std::memcpy(e.szFont, u"DejaVu Sans", sizeof(u"DejaVu Sans"));
        e.dwStyle = 2;
        e.dwSize = 72;
        e.lAngle = 0;
        e.dwSelectColor = 0;
        e.dwColor = 0;
        e.dwCenterX = 0;
        e.dwCenterY = 0;
        pBlock->bWatermarkCurrent = 1;
        pBlock->Watermark_Use.sCurrent = pBlock->Watermark_Use.sApplied = 1;
    }

    HWND OpenPage() { return Open(rxpi::WatermarkTemplate(), rxpi::WatermarkPageProc); }

    // The rectangle of the preview's page in rendered pixels.
    RECT PageInImage(RECT r) const
    {
        RECT win{};
        GetWindowRect(page, &win);
        POINT o{0, 0};
        ClientToScreen(page, &o);
        OffsetRect(&r, o.x - win.left, o.y - win.top);
        return r;
    }
    rxpi::WATERMARKPREVIEW Preview()
    {
        rxpi::WATERMARKPREVIEW p{};
        rxpi::vWatermarkPreviewGeometry(page, pBlock, &p);
        return p;
    }
    struct Ink {
        int dark = 0, blue = 0;
        double cx = 0, cy = 0;   // centroid of the dark pixels, page client
    };
    Ink Inside()
    {
        rx::ui::RenderedImage img;
        EXPECT_TRUE(rx::ui::RenderWindow(page, img));
        rx::ui::WritePng(img, ::testing::TempDir() + "/page500.png");
        const rxpi::WATERMARKPREVIEW p = Preview();
        const RECT in = PageInImage(p.rcInner);
        Ink k;
        for (int y = in.top; y < in.bottom; ++y)
            for (int x = in.left; x < in.right; ++x) {
                const COLORREF c = img.At(x, y);
                if (c == RGB(0, 0, 255))
                    ++k.blue;
                else if (GetRValue(c) < 128 && GetGValue(c) < 128) {
                    ++k.dark;
                    k.cx += x - in.left + p.rcInner.left;
                    k.cy += y - in.top + p.rcInner.top;
                }
            }
        if (k.dark) {
            k.cx /= k.dark;
            k.cy /= k.dark;
        }
        return k;
    }
    void Type(int id, std::u16string_view s)
    {
        rx::ui::Type(Item(id), s);
        rx::ui::PumpMessages();
    }

    WATERMARKLIST* list = nullptr;
};

TEST_F(WatermarkPage, PreviewShowsTheEntryOnlyWhenOnAndChosen)
{
    struct Case {
        BYTE entry;
        SHORT use;
        bool text, mark;
    };
    const Case cases[] = {{1, 1, true, true}, {0, 1, false, false}, {1, 0, false, false}};
    for (const Case& k : cases) {
        pBlock->bWatermarkCurrent = k.entry;
        pBlock->Watermark_Use.sCurrent = pBlock->Watermark_Use.sApplied = k.use;
        ASSERT_NE(OpenPage(), nullptr);
        const Ink ink = Inside();
        EXPECT_EQ(ink.dark > 0, k.text) << int(k.entry) << " " << k.use;
        EXPECT_EQ(ink.blue > 0, k.mark) << int(k.entry) << " " << k.use;
        DestroyWindow(page);
        page = nullptr;
    }
}

// Beside the check box a small picture tells whether the watermark prints,
// and if so whether over the page or transparent: three pictures a person
// can tell apart, each drawn where the template keeps its place.
TEST_F(WatermarkPage, TheStatePictureShowsWhetherAndHowTheWatermarkPrints)
{
    ASSERT_NE(pBlock->lpWatermarkOrder, nullptr);
    struct Case {
        SHORT use, order;
    } cases[] = {{0, 1}, {1, 1}, {1, 2}};
    std::vector<std::vector<COLORREF>> shown;
    for (const Case& k : cases) {
        pBlock->Watermark_Use.sCurrent = pBlock->Watermark_Use.sApplied = k.use;
        pBlock->lpWatermarkOrder->sCurrent = k.order;
        ASSERT_NE(OpenPage(), nullptr);
        RECT place{};
        GetWindowRect(Item(2369), &place);
        MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&place), 2);
        const RECT at = PageInImage(RECT{place.left, place.top, place.left + 18, place.top + 18});
        rx::ui::RenderedImage img;
        ASSERT_TRUE(rx::ui::RenderWindow(page, img));
        std::vector<COLORREF> px;
        int ink = 0;
        for (int y = at.top; y < at.bottom; ++y)
            for (int x = at.left; x < at.right; ++x) {
                px.push_back(img.At(x, y));
                ink += img.At(x, y) == img.At(at.left, at.top) ? 0 : 1;
            }
        EXPECT_GT(ink, 40) << "use " << k.use << ", order " << k.order;
        shown.push_back(px);
        DestroyWindow(page);
        page = nullptr;
    }
    EXPECT_NE(shown[0], shown[1]);
    EXPECT_NE(shown[1], shown[2]);
    EXPECT_NE(shown[0], shown[2]);
}

TEST_F(WatermarkPage, TheMiddleOfTheTextLiesOnTheCentrePointAtEveryAngle)
{
    for (LONG angle : {0L, 450L, 900L}) {
        for (LONG cx : {0L, 300L}) {
            list->pEntries[1].lAngle = angle;
            list->pEntries[1].dwCenterX = static_cast<DWORD>(cx);
            list->pEntries[1].dwCenterY = static_cast<DWORD>(-cx / 2);
            ASSERT_NE(OpenPage(), nullptr);
            const rxpi::WATERMARKPREVIEW p = Preview();
            const Ink ink = Inside();
            ASSERT_GT(ink.dark, 0);
            const double wantX = p.ptCentre.x + cx * (p.rcPage.right - p.rcPage.left) * 10.0 / p.lPaperWidth;
            const double wantY = p.ptCentre.y - cx / 2 * (p.rcPage.bottom - p.rcPage.top) * 10.0 / p.lPaperLength;
            EXPECT_NEAR(ink.cx, wantX, 4.0) << angle << " " << cx;
            EXPECT_NEAR(ink.cy, wantY, 4.0) << angle << " " << cx;
            DestroyWindow(page);
            page = nullptr;
        }
    }
}

TEST_F(WatermarkPage, LandscapeExchangesTheSidesAndTheLargestPaperFillsTheSquare)
{
    ASSERT_NE(OpenPage(), nullptr);
    pBlock->lpOrientation->sCurrent = 1;
    const rxpi::WATERMARKPREVIEW portrait = Preview();
    pBlock->lpOrientation->sCurrent = 2;
    const rxpi::WATERMARKPREVIEW landscape = Preview();
    // The square's halves are rounded: a pixel either way.
    EXPECT_NEAR(portrait.rcPage.right - portrait.rcPage.left, landscape.rcPage.bottom - landscape.rcPage.top, 1);
    EXPECT_NEAR(portrait.rcPage.bottom - portrait.rcPage.top, landscape.rcPage.right - landscape.rcPage.left, 1);
    EXPECT_LT(landscape.rcPage.bottom - landscape.rcPage.top, landscape.rcPage.right - landscape.rcPage.left);
    EXPECT_EQ(portrait.lPaperWidth, landscape.lPaperLength);
    // The square is a square, and the page lies inside it.
    EXPECT_NEAR(portrait.rcSquare.right - portrait.rcSquare.left, portrait.rcSquare.bottom - portrait.rcSquare.top, 1);
    EXPECT_GE(portrait.rcPage.left, portrait.rcSquare.left);
    EXPECT_LE(portrait.rcPage.bottom, portrait.rcSquare.bottom);
}

TEST_F(WatermarkPage, PapersAreScaledByTheLargestExtentOfTheCatalogue)
{
    ASSERT_NE(OpenPage(), nullptr);
    OPTIONLIST* sizes = pBlock->lpMediaSize;
    ASSERT_NE(sizes, nullptr);
    DWORD ew = 0, el = 0;
    vGetLargestPaperExtent(pBlock->pUserLists->pUserPapers, &ew, &el);
    const double extent = ew > el ? ew : el;
    ASSERT_GT(extent, 0);
    pBlock->lpOrientation->sCurrent = 1;
    int checked = 0;
    for (SHORT i = 0; i < sizes->sCount; ++i) {
        const SHORT code = pOptionRecords(sizes)[i].sValue;
        if (iUserPaperIndex(code) != 0)
            continue;
        LONG w = 0, l = 0;
        GetPaperSizeHundredthMm(code, &w, &l);
        if (w <= 0 || l <= 0)
            continue;
        sizes->sCurrent = code;
        const rxpi::WATERMARKPREVIEW p = Preview();
        const double side = p.rcSquare.bottom - p.rcSquare.top;
        // A paper of the largest extent would span the square; the others
        // keep their share of it (each half rounded, an odd square: two pixels).
        EXPECT_NEAR(p.rcPage.bottom - p.rcPage.top, side * l / extent, 2.5) << code;
        EXPECT_NEAR(p.rcPage.right - p.rcPage.left, side * w / extent, 2.5) << code;
        EXPECT_LE(p.rcPage.bottom - p.rcPage.top, side) << code;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST_F(WatermarkPage, ALongUserPaperFillsTheSquareByItsOwnExtent)
{
    ASSERT_NE(OpenPage(), nullptr);
    ASSERT_NE(pBlock->lpMediaSize, nullptr);
    pBlock->lpMediaSize->sCurrent = 513;   // user paper 1
    pBlock->lpOrientation->sCurrent = 1;
    LONG w = 0, l = 0;
    GetPaperSizeHundredthMm(513, &w, &l);
    if (w <= 0 || l <= 0)
        GTEST_SKIP() << "the printer has no size for user paper 1";
    const rxpi::WATERMARKPREVIEW plain = Preview();
    pBlock->UDWorkLongPaper = 1;
    ASSERT_TRUE(rxpi::bSetUserPaperFlag(pBlock, 0));
    const rxpi::WATERMARKPREVIEW longPaper = Preview();
    const LONG side = longPaper.rcSquare.bottom - longPaper.rcSquare.top;
    const LONG longSide = w > l ? longPaper.rcPage.right - longPaper.rcPage.left
                                : longPaper.rcPage.bottom - longPaper.rcPage.top;
    EXPECT_EQ(longSide, side);
    EXPECT_GE(longPaper.rcPage.bottom - longPaper.rcPage.top, plain.rcPage.bottom - plain.rcPage.top);
}

TEST_F(WatermarkPage, AnEntryBeyondTheListShowsEntryZero)
{
    list->wCount = 3;
    list->pEntries[2] = list->pEntries[1];
    pBlock->bWatermarkCurrent = 7;
    ASSERT_NE(OpenPage(), nullptr);
    EXPECT_EQ(SendMessageW(Item(502), CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(Item(502), CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(rxpi::pSelectedWatermark(pBlock), &list->pEntries[0]);
    EXPECT_EQ(Inside().dark, 0);
}

TEST_F(WatermarkPage, CopyNumberEditStoresWhatIsTypedUpToTheMaximum)
{
    pBlock->CopyNo_Check.sCurrent = pBlock->CopyNo_Check.sApplied = 1;
    ASSERT_NE(OpenPage(), nullptr);
    RANGEITEM& start = pBlock->CopyNo_WM_StartC;
    ASSERT_EQ(int(start.sMax), 999);
    rx::ui::ReplaceText(Item(524), u"");
    rx::ui::PumpMessages();
    EXPECT_EQ(int(start.sCurrent), 0);
    EXPECT_EQ(Text(524), u"");
    std::vector<SHORT> seen;
    for (char16_t ch : std::u16string(u"1000")) {
        Type(524, std::u16string(1, ch));
        seen.push_back(start.sCurrent);
    }
    EXPECT_EQ(seen, (std::vector<SHORT>{1, 10, 100, 999}));
    EXPECT_EQ(Text(524), u"999");
    DWORD from = 0, to = 0;
    SendMessageW(Item(524), EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 3u);
}

TEST_F(WatermarkPage, CopyNumberEditRefusesALeadingZeroBeforeANumber)
{
    pBlock->CopyNo_Check.sCurrent = pBlock->CopyNo_Check.sApplied = 1;
    ASSERT_NE(OpenPage(), nullptr);
    rx::ui::ReplaceText(Item(524), u"5");
    rx::ui::PumpMessages();
    SendMessageW(Item(524), EM_SETSEL, 0, 0);
    const size_t beeps = Count(rx::ui::RequestKind::Beep);
    SendMessageW(Item(524), WM_CHAR, u'0', 0);
    EXPECT_EQ(Text(524), u"5");
    EXPECT_EQ(Count(rx::ui::RequestKind::Beep), beeps + 1);
    SendMessageW(Item(524), WM_CHAR, u'x', 0);
    EXPECT_EQ(Text(524), u"5");
    rx::ui::ReplaceText(Item(524), u"");
    SendMessageW(Item(524), WM_CHAR, u'0', 0);
    rx::ui::PumpMessages();
    EXPECT_EQ(Text(524), u"0");
    EXPECT_EQ(int(pBlock->CopyNo_WM_StartC.sCurrent), 0);
}

TEST_F(WatermarkPage, EmptiedPageNumberEditsBecomeOneShownSelected)
{
    pBlock->PageNo_Check.sCurrent = pBlock->PageNo_Check.sApplied = 1;
    for (RANGEITEM* r : {&pBlock->PageNo_WM_StartP, &pBlock->PageNo_WM_PrintStartP}) {
        r->sMin = 1;
        r->sMax = 999;
        r->sCurrent = 5;
    }
    ASSERT_NE(Open(StampTemplate(), rxpi::WatermarkPageProc), nullptr);
    for (int id : {515, 533}) {
        EnableWindow(Item(id), TRUE);
        rx::ui::ReplaceText(Item(id), u"");
        rx::ui::PumpMessages();
        const RANGEITEM& item = id == 515 ? pBlock->PageNo_WM_StartP : pBlock->PageNo_WM_PrintStartP;
        EXPECT_EQ(int(item.sCurrent), 1) << id;
        EXPECT_EQ(Text(id), u"1") << id;
        DWORD from = 0, to = 0;
        SendMessageW(Item(id), EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        EXPECT_EQ(to, 1u) << id;
    }
}

TEST_F(WatermarkPage, RestoreDefaultsChoosesTheEmptyEntry)
{
    ASSERT_NE(OpenPage(), nullptr);
    pBlock->FirstPageOnly.sCurrent = pBlock->FirstPageOnly.sDefault == 1 ? 0 : 1;
    rx::ui::ClickDlgItem(page, 536);
    rx::ui::PumpMessages();
    EXPECT_EQ(pBlock->bWatermarkCurrent, 0);
    EXPECT_EQ(SendMessageW(Item(502), CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(int(pBlock->FirstPageOnly.sCurrent), int(pBlock->FirstPageOnly.sDefault));
    EXPECT_EQ(int(pBlock->Watermark_Use.sCurrent), int(pBlock->Watermark_Use.sDefault));
}

TEST_F(WatermarkPage, ChoosingAnEntryAndApplyingKeepsTheSelection)
{
    pBlock->bWatermarkCurrent = 0;
    ASSERT_NE(OpenPage(), nullptr);
    ASSERT_TRUE(rx::ui::SelectComboItem(Item(502), 1));
    rx::ui::PumpMessages();
    EXPECT_EQ(pBlock->bWatermarkCurrent, 1);
    Notify(static_cast<UINT>(PSN_APPLY));
    EXPECT_EQ(pBlock->bWatermarkFixed, 1);
    EXPECT_EQ(int(pBlock->Watermark_Use.sApplied), 1);
}

TEST(WatermarkColour, KindAndDensityGiveTheColour)
{
    WATERMARKENTRY e{};
    e.dwColor = 0x1F40;   // only the low byte counts
    const COLORREF want[] = {RGB(0x40, 0x40, 0x40), RGB(255, 0x40, 0x40), RGB(0x40, 255, 0x40), RGB(0x40, 0x40, 255),
                             RGB(255, 255, 0x40),   RGB(255, 0x40, 255),  RGB(0x40, 255, 255)};
    for (DWORD k = 0; k < 7; ++k) {
        e.dwSelectColor = k;
        EXPECT_EQ(rxpi::crWatermarkColor(&e), want[k]) << k;
    }
}

}  // namespace
