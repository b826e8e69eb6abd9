// The fax cover sheet dialog's update on a test window with its controls,
// and the cover image file checks of the commit.
#include <filesystem>
#include <vector>

#include "page_host.h"
#include "pages/faxcover_page.h"
#include "rx/paths.h"
#include "rxtest.h"
#include "settings/feature_data.h"
#include "settings/uiblock.h"
#include "settings/usertypes.h"

namespace {

namespace fs = std::filesystem;

// The tests build a plain dialog that carries the cover sheet's control ids and call the page's
// update function on it directly, then read the controls and the data back. The fixture puts its
// own FAXCOVERDATA into the block's user lists, so a test sets fields in data and the page code
// sees them through pBlock. The dialog procedure ties the block to the window through a
// FAXCOVERCTX, which must exist before the update is called. The file checks use the same data but
// open no dialog.
std::vector<rx::ui::DialogItem> g_items;

// The block arrives as the creation parameter in lParam of WM_INITDIALOG. The context made there
// lives as long as the window and is freed at WM_DESTROY.
INT_PTR CALLBACK TestDialogProc(HWND h, UINT m, WPARAM, LPARAM l)
{
    if (m == WM_INITDIALOG) {
        auto* c = rxpi::pCreateWindowContext<rxpi::FAXCOVERCTX>(h);
        if (c != nullptr) {
            c->page.pBlock = reinterpret_cast<UIPARAMBLOCK*>(l);
            c->dwXScale = c->dwYScale = 10000;
        }
        return TRUE;
    }
    if (m == WM_DESTROY)
        rxpi::vFreeWindowContext(h);
    return FALSE;
}

class FaxCover : public pagefx::PageHost {
protected:
    void SetUp() override
    {
        PageHost::SetUp();
        saved = pBlock->pUserLists->pFaxCover;
        // The block now points into the fixture object, so TearDown must put the saved pointer
        // back before the base fixture takes the block down.
        pBlock->pUserLists->pFaxCover = &data;
    }
    void TearDown() override
    {
        // The dialog is destroyed while pFaxCover still points to data, in case its destruction
        // reads it.
        if (dlg != nullptr)
            DestroyWindow(dlg);
        pBlock->pUserLists->pFaxCover = saved;
        PageHost::TearDown();
    }
    HWND OpenDialog()
    {
        g_items.clear();
        const DWORD C = WS_CHILD | WS_VISIBLE;
        short y = 4;
        // The 17 check boxes are 12 units apart, so the last starts at 4 + 16 * 12 = 196 and still
        // fits the dialog's height of 220.
        for (int id : {1210, 1211, 1212, 1213, 1214, 1216, 1217, 1218, 1219, 1220, 1221, 1222, 1223, 1224, 1225,
                       1287, 1289}) {
            g_items.push_back({u"BUTTON", u"x", id, C | BS_AUTOCHECKBOX, 4, y, 40, 10});
            y = static_cast<short>(y + 12);
        }
        y = 4;
        for (int id : {1200, 1201, 1202, 1203, 1204, 1205, 1206, 1288}) {
            g_items.push_back({u"EDIT", nullptr, id, C | WS_BORDER | ES_AUTOHSCROLL, 60, y, 80, 12});
            y = static_cast<short>(y + 14);
        }
        g_items.push_back({u"COMBOBOX", nullptr, 1226, C | CBS_DROPDOWNLIST, 150, 4, 60, 80});
        g_items.push_back({u"COMBOBOX", nullptr, 1301, C | CBS_DROPDOWNLIST, 150, 24, 60, 80});
        rx::ui::DialogTemplate t{u"1237", WS_POPUP | WS_CAPTION, 0, 0, 240, 220, nullptr, 9, g_items};
        dlg = rx::ui::CreateDialogTemplate(t, nullptr, TestDialogProc, reinterpret_cast<LPARAM>(pBlock),
                                           pagefx::kModule);
        // The update selects entries by index, and a combo box refuses an index it has no entry
        // for; six entries make 0 to 5 selectable.
        for (int id : {1226, 1301})
            for (int i = 0; i < 6; ++i)
                SendDlgItemMessageW(dlg, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"item"));
        return dlg;
    }
    UINT Number(int id) const
    {
        // A text that isn't a number reads as 0, so the values expected through this helper are
        // all non-zero.
        BOOL ok = FALSE;
        return GetDlgItemInt(dlg, id, &ok, FALSE);
    }

    FAXCOVERDATA data{};
    FAXCOVERDATA* saved = nullptr;
    HWND dlg = nullptr;
};

TEST_F(FaxCover, TheUpdateFillsTheControlsFromTheCoverData)
{
    const char16_t text[] = u"one\r\ntwo\r\nthree";
    std::copy(std::begin(text), std::end(text), data.szText);
    const char16_t subject[] = u"Quarterly figures";
    std::copy(std::begin(subject), std::end(subject), data.szSubject);
    data.dwXPosition = 1234;
    data.dwYPosition = 1250;
    data.dwZoom = 80;
    data.dwPagenum = 3;
    data.dwStyle = 2;
    data.dwFCSPaper = 5;
    pBlock->FaxCover_Subject.sCurrent = 1;
    pBlock->FaxCover_Image.sCurrent = 0;
    // Starts at 1 so that the update's reset to 0 for paper 5 can be seen.
    pBlock->FaxCover_A4PFix.sCurrent = 1;
    OpenDialog();
    ASSERT_NE(dlg, nullptr);
    // Id 1140 updates the whole dialog in one call, and 1 reports that the id was handled.
    EXPECT_EQ(rxpi::Dlg1237RefreshItem(dlg, 1140, 0), 1);
    // Positions are shown in whole millimetres, rounded to the nearest: 12.34 gives 12 and 12.50
    // gives 13.
    EXPECT_EQ(Number(1205), 12u);   // 1234 hundredths of a millimetre
    EXPECT_EQ(Number(1206), 13u);   // 1250
    EXPECT_EQ(Number(1204), 80u);
    EXPECT_EQ(Number(1201), 3u);
    // The count is of line breaks, not lines: three lines hold two breaks.
    EXPECT_EQ(data.dwLineNum, 2u);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 1210), BST_CHECKED);
    WCHAR shown[80] = {};
    GetDlgItemTextW(dlg, 1200, shown, 80);
    EXPECT_EQ(std::u16string(shown), subject);
    // The list index is one less than dwStyle, so style 2 selects entry 1.
    EXPECT_EQ(SendDlgItemMessageW(dlg, 1226, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(pBlock->FaxCover_A4PFix.sCurrent, 0);   // paper 5
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 1203)));   // no image: its controls are off
    // The update must clear the redraw bits it has served; the mask picks the ones checked here.
    EXPECT_EQ(*rxpi::pRedrawWord(pBlock, REDRAW_DLG1237) & 0x037FFFFFu, 0u);

    // An id outside the table changes nothing; an empty text counts no lines.
    data.szText[0] = 0;
    EXPECT_EQ(rxpi::Dlg1237RefreshItem(dlg, 1199, 0), 0);
    // The text is already empty, but the count stays at 2 until the counting function runs.
    EXPECT_EQ(data.dwLineNum, 2u);
    EXPECT_EQ(rxpi::Dlg1237RefreshItem(dlg, 1202, 0), 0);
    rxpi::vCountFaxCoverTextLines(&data);
    EXPECT_EQ(data.dwLineNum, 0u);
}

TEST_F(FaxCover, TheCoverImageFileChecks)
{
    // Both paths name one file: the first is for creating it on the host, the second is the
    // Windows form the page code gets.
    const std::string linux_ = rx::DriverDirectory() + "/cover.bmp";
    rxtest::WriteFile(linux_, "BM");
    const std::u16string present = rx::DriverDirectoryW() + u"\\cover.bmp";
    auto name = [&](const std::u16string& s) {
        // The copy brings no terminator, so the buffer is cleared first; this also removes the
        // tail of a longer earlier name.
        std::fill(std::begin(data.szFilename), std::end(data.szFilename), 0);
        std::copy(s.begin(), s.end(), data.szFilename);
    };
    // An empty name passes the check, so a cover without an image isn't reported as a missing
    // file.
    name(u"");
    EXPECT_TRUE(rxpi::bFaxCoverFileExists(pBlock));
    name(present);
    EXPECT_TRUE(rxpi::bFaxCoverFileExists(pBlock));
    // Held open by another handle without sharing: in use, so it exists.
    HANDLE h = CreateFileW(present.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(rxpi::bFaxCoverFileExists(pBlock));
    CloseHandle(h);
    name(u"C:\\covers\\gone.bmp");
    EXPECT_FALSE(rxpi::bFaxCoverFileExists(pBlock));
    // The question marks show how far the function writes. With a count of 4 it copies four
    // characters and no terminator, and out[4] must stay as it was.
    WCHAR out[8] = {u'?', u'?', u'?', u'?', u'?', u'?', u'?', u'?'};
    EXPECT_TRUE(rxpi::bGetFaxCoverFileName(out, pBlock, 4));
    EXPECT_EQ(std::u16string(out, 4), u"C:\\c");
    EXPECT_EQ(out[4], u'?');
    // Without cover data (the feature is off) there is nothing to check.
    pBlock->pUserLists->pFaxCover = nullptr;
    // With no cover data the existence check still passes, but there is no name to fetch, so the
    // second function returns false.
    EXPECT_TRUE(rxpi::bFaxCoverFileExists(pBlock));
    EXPECT_FALSE(rxpi::bGetFaxCoverFileName(out, pBlock, 4));
    fs::remove(linux_);
}

}  // namespace
