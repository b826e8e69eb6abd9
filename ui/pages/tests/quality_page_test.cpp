// The image quality page hosted alone (owned by a window that counts the
// sheet's change notices): the picture it chooses, radios that are already
// checked, the smoothing list, the graphics mode's word for the form page
// and the density settings of the picture.
#include <string>

#include "page_host.h"
#include "pages/form_page.h"
#include "pages/quality_page.h"
#include "rx/prsht.h"
#include "settings/uiblock.h"

namespace {

using pagefx::PageHost;

int g_changed = 0;

LRESULT CALLBACK OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == PSM_CHANGED)
        ++g_changed;
    return DefWindowProcW(h, m, w, l);
}

class QualityPage : public PageHost {
protected:
    void SetUp() override
    {
        PageHost::SetUp();
        WNDCLASSW wc{};
        wc.lpfnWndProc = OwnerProc;
        wc.hInstance = pagefx::kModule;
        wc.lpszClassName = u"QualityOwner";
        RegisterClassW(&wc);
        owner = CreateWindowExW(0, u"QualityOwner", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, pagefx::kModule,
                                nullptr);
        g_changed = 0;
    }
    void TearDown() override
    {
        if (page != nullptr)
            DestroyWindow(page);
        page = nullptr;
        if (form != nullptr)
            DestroyWindow(form);
        DestroyWindow(owner);
        PageHost::TearDown();
    }
    HWND OpenOwned(rx::ui::DialogTemplate t, DLGPROC proc)
    {
        t.style = (t.style & ~WS_CHILD) | WS_POPUP | WS_VISIBLE;
        HWND h = rx::ui::CreateDialogTemplate(t, owner, proc, reinterpret_cast<LPARAM>(&psp), pagefx::kModule);
        rx::ui::PumpMessages();
        return h;
    }
    void Click(int id)
    {
        rx::ui::ClickDlgItem(page, id);
        rx::ui::PumpMessages();
    }

    HWND owner = nullptr;
    HWND form = nullptr;
};

TEST_F(QualityPage, PrintingInBlackChoosesThePicture)
{
    ASSERT_NE(pBlock->lpPrintCADMode, nullptr);
    pBlock->PrintCAD_Check.sCurrent = 0;
    pBlock->lpPrintCADMode->sCurrent = 1;
    page = OpenOwned(rxpi::ImageQualityTemplate(), rxpi::ImageQualityPageProc);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(rxpi::uQualityPictureId(pBlock), 11202u);
    Click(637);
    EXPECT_EQ(pBlock->PrintCAD_Check.sCurrent, 1);
    EXPECT_EQ(rxpi::uQualityPictureId(pBlock), 11203u);
    Click(639);   // "全て"
    EXPECT_EQ(pBlock->lpPrintCADMode->sCurrent, 2);
    EXPECT_EQ(rxpi::uQualityPictureId(pBlock), 11204u);
}

TEST_F(QualityPage, AnAlreadyCheckedRadioChangesNothing)
{
    page = OpenOwned(rxpi::ImageQualityTemplate(), rxpi::ImageQualityPageProc);
    ASSERT_NE(pBlock->lpBrushPtPit, nullptr);
    const int id = pBlock->lpBrushPtPit->sCurrent == 2 ? 672 : 671;
    ASSERT_EQ(IsDlgButtonChecked(page, id), BST_CHECKED);
    const SHORT before = pBlock->lpBrushPtPit->sCurrent;
    g_changed = 0;
    Click(id);
    EXPECT_EQ(pBlock->lpBrushPtPit->sCurrent, before);
    EXPECT_EQ(g_changed, 0);
    Click(id == 671 ? 672 : 671);   // the other one is a change
    EXPECT_NE(pBlock->lpBrushPtPit->sCurrent, before);
    EXPECT_GT(g_changed, 0);
}

// The pattern pitch is a choice of PCL XL vector output only, the one
// output that downloads the patterns itself at the pitch chosen: raster
// output has the engine fill them at the device's pitch, PCL 5e enlarges
// every pattern four times.
TEST_F(QualityPage, ThePatternPitchIsAChoiceOfPclXlVectorOutputOnly)
{
    ASSERT_NE(pBlock->lpGraphicsMode, nullptr);
    ASSERT_NE(pBlock->lpPDLType, nullptr);
    struct Case {
        SHORT language;   // lpPDLType: 1 PCL 5e, 3 PCL XL
        SHORT mode;       // lpGraphicsMode: 1 raster, 2 vector
        bool choice;
    } const cases[] = {{1, 1, false}, {1, 2, false}, {3, 1, false}, {3, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("language " + std::to_string(c.language) + ", mode " + std::to_string(c.mode));
        pBlock->lpPDLType->sCurrent = c.language;
        pBlock->lpGraphicsMode->sCurrent = c.mode;
        page = OpenOwned(rxpi::ImageQualityTemplate(), rxpi::ImageQualityPageProc);
        ASSERT_NE(page, nullptr);
        for (int id : {671, 672}) EXPECT_EQ(IsWindowEnabled(GetDlgItem(page, id)) != FALSE, c.choice) << id;
        // Print in black is a choice of every output.
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 637)));
        DestroyWindow(page);
        page = nullptr;
    }
}

TEST_F(QualityPage, TheSmoothingListShowsEveryOption)
{
    ASSERT_NE(pBlock->lpSmoothing, nullptr);
    ASSERT_EQ(pBlock->lpSmoothing->sCount, 2);
    page = OpenOwned(rxpi::ImageQualityTemplate(), rxpi::ImageQualityPageProc);
    // The engine's verdict on an option does not hide it here.
    pOptionRecords(pBlock->lpSmoothing)[1].sState = 4;
    pBlock->lpSmoothing->sCurrent = pOptionRecords(pBlock->lpSmoothing)[1].sValue;
    EXPECT_EQ(rxpi::ImageQualityPageRefreshItem(page, 614, 0), 1);
    HWND combo = GetDlgItem(page, 614);
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(pBlock->lpSmoothing->sCurrent, pOptionRecords(pBlock->lpSmoothing)[1].sValue);
}

// A graphics-mode change makes the form page redraw its mode buttons when it
// is next shown; without it, an activation leaves them alone.
TEST_F(QualityPage, AGraphicsModeChangeReachesTheFormPage)
{
    if (rxpi::pGetFormList(pBlock) == nullptr)
        GTEST_SKIP() << "no form list in this build";
    pBlock->lpOverlay->sCurrent = 1;
    form = OpenOwned(rxpi::FormTemplate(), rxpi::FormPageProc);
    page = OpenOwned(rxpi::ImageQualityTemplate(), rxpi::ImageQualityPageProc);
    for (bool changed : {false, true}) {
        SCOPED_TRACE(changed);
        CheckDlgButton(form, 401, BST_UNCHECKED);
        *rxpi::pRedrawWord(pBlock, REDRAW_FORM) = 0;
        if (changed)
            rxpi::ImageQualityPageRefreshItem(page, 612, 0);
        NMHDR nm{form, 0, static_cast<UINT>(PSN_SETACTIVE)};
        SendMessageW(form, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
        EXPECT_EQ(IsDlgButtonChecked(form, 401) == BST_CHECKED, changed);
    }
}

TEST(QualityPicture, DensitySettingsFromTheBlock)
{
    std::vector<BYTE> raw(sizeof(UIPARAMBLOCK));
    auto* b = reinterpret_cast<UIPARAMBLOCK*>(raw.data());
    struct Case {
        SHORT engSave, draft, density, toner;
        INT expectDensity;
        bool expectToner;
    };
    for (const Case& c : {Case{0, 0, -3, 0, -3, false}, Case{1, 0, -3, 1, 0, true}, Case{0, 1, 1, 0, 0, false}}) {
        b->EngSaveToner_Check.sCurrent = c.engSave;
        b->DraftPrint.sCurrent = c.draft;
        b->Density.sCurrent = c.density;
        b->SaveToner.sCurrent = c.toner;
        DENSITYSETTINGS s{};
        rxpi::vQualityDensitySettings(b, &s);
        EXPECT_EQ(s.iDensity, c.expectDensity);
        EXPECT_EQ(s.fTonerSave, c.expectToner);
    }
}

}  // namespace
