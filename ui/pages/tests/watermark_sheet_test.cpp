// Page 500 inside the document sheet: a watermark added in the edit dialog,
// chosen and applied, is in the DEVMODE the sheet hands back and in the
// per-user list, and a sheet opened again over that DEVMODE shows it.
#include <string>
#include <vector>

#include "pages/watermark_page.h"
#include "rx/commctrl.h"
#include "settings/devmode.h"
#include "settings/uiblock.h"
#include "settings/usertypes.h"
#include "sheet_fixture.h"

namespace {

using sheetfx::SheetFixture;

constexpr DWORD kPromptCopy = DM_PROMPT | DM_COPY;

class WatermarkSheet : public SheetFixture {
protected:
    static HWND WatermarkPage(HWND sheet)
    {
        for (int i = 0; i < rx::ui::SheetPageCount(sheet); ++i) {
            rx::ui::SelectTab(sheet, i);
            rx::ui::PumpMessages();
            HWND page = rx::ui::SheetCurrentPage(sheet);
            if (GetDlgItem(page, 503) != nullptr && GetDlgItem(page, 507) != nullptr)
                return page;
        }
        return nullptr;
    }
    static std::u16string Selected(HWND combo)
    {
        const LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
        WCHAR text[64] = {};
        if (sel >= 0)
            SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text));
        return text;
    }
};

TEST_F(WatermarkSheet, AnAddedWatermarkIsAppliedAndShownAgain)
{
    std::vector<BYTE> out(DRVDEVMODE_SIZE, 0);
    LRESULT chosen = -1;
    OpenDocumentSheet(reinterpret_cast<DEVMODEW*>(out.data()), DRVDEVMODE_SIZE, kPromptCopy, [&](HWND s) {
        HWND page = WatermarkPage(s);
        if (page == nullptr)
            return false;
        if (IsDlgButtonChecked(page, 501) != BST_CHECKED)
            rx::ui::Click(GetDlgItem(page, 501));
        rx::ui::PumpMessages();
        rx::ui::ScopedResponder person([](const rx::ui::Request& q) {
            if (q.kind == rx::ui::RequestKind::Dialog && !q.propertySheet && q.templateId == 1100) {
                rx::ui::ClickDlgItem(q.window, 1104);
                rx::ui::PumpMessages();
                rx::ui::Type(GetDlgItem(q.window, 1106), u"ZZ");
                rx::ui::PumpMessages();
                rx::ui::Response r;
                r.answer = rx::ui::ClickDlgItem(q.window, IDOK) ? 1 : 0;
                return r;
            }
            return rx::ui::DefaultResponse(q);
        });
        rx::ui::ClickDlgItem(page, 503);
        rx::ui::PumpMessages();
        chosen = SendMessageW(GetDlgItem(page, 502), CB_GETCURSEL, 0, 0);
        return Selected(GetDlgItem(page, 502)) == u"ZZ";
    });
    ASSERT_GT(chosen, 0);
    auto* dm = reinterpret_cast<DRVDEVMODE*>(out.data());
    ASSERT_TRUE(bIsValidDevmode(dm));
    OPTIONDB* pdb = pOpenOptionDB(1);
    ASSERT_NE(pdb, nullptr);
    UIPARAMBLOCK* b = nullptr;
    ASSERT_TRUE(bCreateUiParamBlock(pdb, &b, dm, 0, hPrinter));
    EXPECT_EQ(int(b->bWatermarkCurrent), int(chosen));
    EXPECT_EQ(int(b->Watermark_Use.sCurrent), 1);
    vDestroyUiParamBlock(&b);
    vCloseOptionDB(pdb);

    std::u16string shown;
    bool on = false;
    OpenDocumentSheet(nullptr, 0, DM_PROMPT, [&](HWND s) {
        HWND page = WatermarkPage(s);
        if (page != nullptr) {
            shown = Selected(GetDlgItem(page, 502));
            on = IsDlgButtonChecked(page, 501) == BST_CHECKED;
        }
        return false;
    }, nullptr, reinterpret_cast<DEVMODEW*>(out.data()));
    EXPECT_EQ(shown, u"ZZ");
    EXPECT_TRUE(on);
}

}  // namespace
