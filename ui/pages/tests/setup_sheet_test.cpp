// The Setup page inside the document sheet: changes made as a person makes
// them reach the DEVMODE the session hands back; Cancel leaves it alone;
// leaving the page with a zoom out of range keeps the sheet on the page.
#include <cstring>
#include <vector>

#include "pages/setup_page.h"
#include "rx/uirender.h"
#include "settings/devmode.h"
#include "settings/uiblock.h"
#include "sheet_fixture.h"

namespace {

using sheetfx::SheetFixture;
// One call both shows the sheet and writes the result to the caller's buffer; the tests that check
// no output pass DM_PROMPT without the copy flag.
constexpr DWORD kPromptCopy = DM_PROMPT | DM_COPY;

enum class Kind { Combo, Check, Radio, Edit };
// One control to operate. A nonzero first names a check box that has to be on beforehand: {125,
// Kind::Combo, 124} ticks 124, then changes 125.
struct Change {
    WORD id;
    Kind kind;
    WORD first = 0;   // a check box that switches the control on
};

// What a control shows as a value: the combo's item data, the check state,
// the radio's own value when checked, the edit's number.
SHORT ShownValue(HWND page, const Change& c)
{
    HWND h = GetDlgItem(page, c.id);
    switch (c.kind) {
    case Kind::Combo: {
        const LRESULT sel = SendMessageW(h, CB_GETCURSEL, 0, 0);
        // The item data is compared, not the list index, because the decoded setting is a value
        // and not a position. With nothing selected the result is -1.
        return sel < 0 ? SHORT(-1) : static_cast<SHORT>(SendMessageW(h, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0));
    }
    case Kind::Check: return IsDlgButtonChecked(page, c.id) == BST_CHECKED ? 1 : 0;
    // The state is read from button 106 whatever id the change carries: 106 checked gives 1,
    // otherwise 2. Clicking 107 therefore shows as a step from 1 to 2.
    case Kind::Radio: return IsDlgButtonChecked(page, 106) == BST_CHECKED ? 1 : 2;
    case Kind::Edit: {
        BOOL ok = FALSE;
        // The ok flag is not consulted; text that is no number reads as 0.
        return static_cast<SHORT>(GetDlgItemInt(page, c.id, &ok, FALSE));
    }
    }
    return -1;
}

// Makes a change a person could make; false when the control offers none.
bool MakeChange(HWND page, const Change& c)
{
    HWND h = GetDlgItem(page, c.id);
    if (h == nullptr || !rx::ui::CanUserReach(h))
        return false;
    switch (c.kind) {
    case Kind::Combo: {
        const int n = static_cast<int>(SendMessageW(h, CB_GETCOUNT, 0, 0));
        const LRESULT sel = SendMessageW(h, CB_GETCURSEL, 0, 0);
        // Walks from the last entry down and takes the first one that is neither current nor
        // excluded. With four entries and index 3 selected, index 2 is tried next.
        for (int i = n - 1; i >= 0; --i) {
            const SHORT v = static_cast<SHORT>(SendMessageW(h, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
            // Entries that open dialogs are left to their own tests.
            if (i == sel || (c.id == 111 && v == 512) || (c.id == 114 && v == 512) || (c.id == 125 && v == 20) ||
                (c.id == 172 && v >= 2 && v <= 4))
                continue;
            return rx::ui::SelectComboItem(h, i);
        }
        return false;
    }
    case Kind::Check:
    case Kind::Radio: return rx::ui::Click(h);
    // The zoom gets 90 and any other edit gets 3. If the field already held that number, the
    // caller sees no difference and counts the control as unchanged.
    case Kind::Edit: return rx::ui::ReplaceText(h, c.id == 116 ? u"90" : u"3");
    }
    return false;
}

SHORT DecodedValue(UIPARAMBLOCK* b, const Change& c)
{
    // ItemCurrentValue takes only an id, so the block has to be bound before the lookup. Copies
    // and zoom are read straight from the block instead.
    BindItemsToState(b);
    switch (c.id) {
    case 103: return b->Copies.sApplied;
    case 116: return b->Zoom.sApplied;
    default: return ItemCurrentValue(static_cast<SHORT>(c.id));
    }
}

class SetupSheet : public SheetFixture {};

TEST_F(SetupSheet, EachChangeOnTheSetupPageReachesTheDevmode)
{
    // Each entry is run in its own document sheet with its own buffer, which is why a prerequisite
    // box is named in the entry and not left to an earlier one.
    const Change changes[] = {
        {107, Kind::Radio}, {111, Kind::Combo}, {114, Kind::Combo}, {116, Kind::Edit},  {120, Kind::Combo},
        {124, Kind::Check}, {125, Kind::Combo, 124}, {174, Kind::Combo}, {176, Kind::Combo}, {130, Kind::Check},
        {131, Kind::Combo, 130}, {136, Kind::Check}, {186, Kind::Combo, 136}, {177, Kind::Check},
        {172, Kind::Combo},
        {103, Kind::Edit},  {139, Kind::Combo}, {142, Kind::Check}, {143, Kind::Check}, {157, Kind::Check},
    };
    // The finisher is installed first, so that stapling and punching can be chosen.
    OpenDeviceSheet(0, [&](HWND s) {
        HWND combo = GetDlgItem(rx::ui::SheetCurrentPage(s), 804);
        const int n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            WCHAR text[64] = {};
            SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            if (std::u16string(text) == u"Installed")
                rx::ui::SelectComboItem(combo, i);
        }
        return true;
    });
    OPTIONDB* pdb = pOpenOptionDB(1);
    ASSERT_NE(pdb, nullptr);
    int made = 0;
    std::string unchanged;
    for (const Change& c : changes) {
        // Zeroed anew for each control, so a valid DEVMODE found here afterwards was written by
        // this sheet and not left by the previous pass.
        std::vector<BYTE> out(DRVDEVMODE_SIZE, 0);
        SHORT shown = -1;
        bool changed = false;
        OpenDocumentSheet(reinterpret_cast<DEVMODEW*>(out.data()), DRVDEVMODE_SIZE, kPromptCopy, [&](HWND s) {
            HWND page = rx::ui::SheetCurrentPage(s);
            if (c.id == 116) {   // the zoom is in force only for another output paper
                HWND h = GetDlgItem(page, 114);
                // Index 1 exists only when the list has at least two entries; otherwise the output
                // paper stays as it is.
                if (SendMessageW(h, CB_GETCOUNT, 0, 0) > 1)
                    rx::ui::SelectComboItem(h, 1);
            }
            // A click toggles the box, so one that is already checked must be left alone or the
            // dependent control would be switched off.
            if (c.first != 0 && IsDlgButtonChecked(page, c.first) != BST_CHECKED)
                rx::ui::Click(GetDlgItem(page, c.first));
            // Lets the page finish reacting to the preparation, so that the value read next is a
            // settled baseline.
            rx::ui::PumpMessages();
            const SHORT before = ShownValue(page, c);
            changed = MakeChange(page, c);
            rx::ui::PumpMessages();
            shown = ShownValue(page, c);
            // A successful action is not enough: the displayed value must differ too, or the
            // comparison with the DEVMODE would prove nothing.
            changed = changed && shown != before;
            return true;
        });
        if (!changed) {
            unchanged += " " + std::to_string(c.id);
            continue;   // the printer's rules offer no other value now
        }
        ++made;
        auto* dm = reinterpret_cast<DRVDEVMODE*>(out.data());
        ASSERT_TRUE(bIsValidDevmode(dm)) << c.id;
        UIPARAMBLOCK* b = nullptr;
        ASSERT_TRUE(bCreateUiParamBlock(pdb, &b, dm, 0, hPrinter)) << c.id;
        // The expected value is what the control showed after the change, not what was requested,
        // so an adjustment made by the page is compared correctly.
        EXPECT_EQ(DecodedValue(b, c), shown) << "control " << c.id;
        vDestroyUiParamBlock(&b);
    }
    vCloseOptionDB(pdb);
    // Most of the page's settings can be changed on the default printer.
    EXPECT_GE(made, 15) << "unchanged:" << unchanged;
}

TEST_F(SetupSheet, CancelAfterManyChangesLeavesTheCallersDevmode)
{
    // A recognisable fill byte instead of zeros: comparing the whole vector later reveals even one
    // byte written on Cancel.
    std::vector<BYTE> out(DRVDEVMODE_SIZE, 0x5C);
    OpenDocumentSheet(reinterpret_cast<DEVMODEW*>(out.data()), DRVDEVMODE_SIZE, kPromptCopy, [&](HWND s) {
        HWND page = rx::ui::SheetCurrentPage(s);
        for (const Change& c : {Change{107, Kind::Radio}, Change{111, Kind::Combo}, Change{103, Kind::Edit},
                                Change{142, Kind::Check}, Change{172, Kind::Combo}})
            MakeChange(page, c);
        return false;
    });
    EXPECT_EQ(out, std::vector<BYTE>(DRVDEVMODE_SIZE, 0x5C));
}

TEST_F(SetupSheet, LeavingWithAZoomOutOfRangeStaysOnThePageWithOneWarning)
{
    // Stays -1 when the callback returns before the tab switch, which the check after the sheet
    // turns into a skipped test.
    int warnings = -1;
    int pageAfter = -1;
    OpenDocumentSheet(nullptr, 0, DM_PROMPT, [&](HWND s) {
        HWND page = rx::ui::SheetCurrentPage(s);
        HWND out = GetDlgItem(page, 114);
        if (SendMessageW(out, CB_GETCOUNT, 0, 0) > 1)
            rx::ui::SelectComboItem(out, 1);
        rx::ui::PumpMessages();
        HWND zoom = GetDlgItem(page, 116);
        if (!IsWindowEnabled(zoom))
            return false;
        rx::ui::ReplaceText(zoom, u"10");
        // Cleared after typing and just before the switch, so only boxes raised by leaving the
        // page are counted.
        boxes.clear();
        rx::ui::SelectTab(s, 1);
        rx::ui::PumpMessages();
        warnings = static_cast<int>(boxes.size());
        // The same window handle means the sheet did not move; 0 stands for staying, 1 for another
        // page.
        pageAfter = rx::ui::SheetCurrentPage(s) == page ? 0 : 1;
        return false;
    });
    if (warnings < 0)
        GTEST_SKIP() << "the zoom is not editable on this printer";
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(pageAfter, 0);
}

TEST_F(SetupSheet, WithoutPermissionTheSetupPageIsReadOnly)
{
    bool allDisabled = false;
    int checked = 0;
    OpenDocumentSheet(nullptr, 0, DM_PROMPT | DM_NOPERMISSION, [&](HWND s) {
        HWND page = rx::ui::SheetCurrentPage(s);
        // Set inside the callback, so the test fails if the sheet never runs it.
        allDisabled = true;
        for (HWND h = GetWindow(page, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
            const int id = GetDlgCtrlID(h);
            // Controls 154 and 184 are exempt. Unnamed statics carry id -1, which may also come
            // back as 0xFFFF, and hidden controls are not judged.
            if (id == 154 || id == 184 || id == -1 || id == 0xFFFF || !IsWindowVisible(h))
                continue;
            ++checked;
            allDisabled = allDisabled && !IsWindowEnabled(h);
        }
        // Another tab and back: nothing is refreshed or enabled again.
        rx::ui::SelectTab(s, 6);
        rx::ui::SelectTab(s, 0);
        rx::ui::PumpMessages();
        for (HWND h = GetWindow(page, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT))
            if (GetDlgCtrlID(h) == 111)
                allDisabled = allDisabled && !IsWindowEnabled(h);
        return false;
    });
    // Guards against an empty pass: without enough visible controls examined, allDisabled would be
    // true for no reason.
    EXPECT_GT(checked, 40);
    EXPECT_TRUE(allDisabled);
}

// Pages 100 and 1000 drawn as a person sees them: every control at its place.
TEST_F(SetupSheet, ThePagesRenderWithTheirControlsInPlace)
{
    // Findings are gathered across both tabs and checked after the sheet closes; front() is
    // evaluated only on failure, when the list has an entry.
    std::vector<std::string> problems;
    OpenDocumentSheet(nullptr, 0, DM_PROMPT, [&](HWND s) {
        for (int tab : {0, 6}) {
            rx::ui::SelectTab(s, tab);
            rx::ui::PumpMessages();
            HWND page = rx::ui::SheetCurrentPage(s);
            const char* name = tab == 0 ? "page_100.png" : "page_1000.png";
            // The PNG shows the whole sheet, while the pixel check below uses a separate image of
            // the page alone.
            if (!rx::ui::RenderWindowToPng(s, std::string("page_") + (tab == 0 ? "100" : "1000") + ".png"))
                problems.push_back(std::string("render ") + name);
            rx::ui::RenderedImage img;
            if (!rx::ui::RenderWindow(page, img)) {
                problems.push_back(std::string("image ") + name);
                continue;
            }
            RECT pr{};
            GetWindowRect(page, &pr);
            // Each visible control's region differs from the plain page face
            // somewhere (a caption, a frame, a picture).
            for (HWND h = GetWindow(page, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
                RECT r{};
                GetWindowRect(h, &r);
                if (!IsWindowVisible(h) || r.right - r.left < 4 || r.bottom - r.top < 4)
                    continue;
                // The pixel near the page's corner serves as the plain background colour for the
                // comparison.
                const COLORREF face = img.At(2, 2);
                bool drawn = false;
                // Window rectangles are in screen coordinates, so the page's origin is subtracted
                // to index the image: a page at left 100 and a control from 130 to 180 scan x from
                // 30 to 79. Both loops end at the first differing pixel.
                for (int y = r.top - pr.top; y < r.bottom - pr.top && !drawn; ++y)
                    for (int x = r.left - pr.left; x < r.right - pr.left && !drawn; ++x)
                        drawn = img.At(x, y) != face;
                if (!drawn)
                    problems.push_back(std::string(name) + ": control " + std::to_string(GetDlgCtrlID(h)) +
                                       " not drawn");
            }
        }
        return false;
    });
    EXPECT_TRUE(problems.empty()) << problems.front();
}

}  // namespace
