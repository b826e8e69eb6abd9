// Page 200 inside the document sheet: an entry added as a person adds it is
// written to the per-user lists at apply, and a sheet opened again shows it.
#include <string>

#include "pages/cover_page.h"
#include "rx/commctrl.h"
#include "settings/features.h"
#include "sheet_fixture.h"

namespace {

using sheetfx::SheetFixture;

class CoverSheet : public SheetFixture {
protected:
    // Brings page 200 to the front; null when the sheet has none.
    static HWND CoverPage(HWND sheet)
    {
        for (int i = 0; i < rx::ui::SheetPageCount(sheet); ++i) {
            rx::ui::SelectTab(sheet, i);
            rx::ui::PumpMessages();
            HWND page = rx::ui::SheetCurrentPage(sheet);
            if (GetDlgItem(page, 249) != nullptr && GetDlgItem(page, 215) != nullptr)
                return page;
        }
        return nullptr;
    }
    static std::u16string RowText(HWND lv, int row)
    {
        WCHAR text[64] = {};
        LVITEMW it{};
        it.pszText = text;
        it.cchTextMax = 64;
        SendMessageW(lv, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&it));
        return text;
    }
};

TEST_F(CoverSheet, AnEntryAddedAndAppliedIsThereWhenTheSheetOpensAgain)
{
    if (lGetFeatureSwitch(2) == 0)
        GTEST_SKIP() << "no per-page lists in this build";
    bool added = false;
    OpenDocumentSheet(nullptr, 0, DM_PROMPT, [&](HWND s) {
        HWND page = CoverPage(s);
        if (page == nullptr)
            return false;
        if (IsDlgButtonChecked(page, 215) != BST_CHECKED)
            rx::ui::Click(GetDlgItem(page, 215));
        rx::ui::PumpMessages();
        // The entry dialog: the pages typed, then OK.
        rx::ui::ScopedResponder person([](const rx::ui::Request& q) {
            if (q.kind == rx::ui::RequestKind::Dialog && !q.propertySheet && q.templateId == 2400) {
                rx::ui::ReplaceText(GetDlgItem(q.window, 2403), u"5-3");
                rx::ui::Response r;
                r.answer = rx::ui::ClickDlgItem(q.window, q.round == 0 ? IDOK : IDCANCEL) ? 1 : 0;
                return r;
            }
            return rx::ui::DefaultResponse(q);
        });
        rx::ui::ClickDlgItem(page, 250);
        rx::ui::PumpMessages();
        added = SendMessageW(GetDlgItem(page, 249), LVM_GETITEMCOUNT, 0, 0) == 2;
        return true;
    });
    ASSERT_TRUE(added);
    std::u16string shown;
    OpenDocumentSheet(nullptr, 0, DM_PROMPT, [&](HWND s) {
        HWND page = CoverPage(s);
        if (page != nullptr && SendMessageW(GetDlgItem(page, 249), LVM_GETITEMCOUNT, 0, 0) == 2)
            shown = RowText(GetDlgItem(page, 249), 1);
        return false;
    });
    EXPECT_EQ(shown, u"3-5");
}

}  // namespace
