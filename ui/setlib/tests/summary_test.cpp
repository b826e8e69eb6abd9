// The settings summary over a block built from a printer's default DEVMODE:
// rows as the tables and formatters make them, read back from a report list
// view, and the enable states of the page behind the list.
#include <array>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "rx/commctrl.h"
#include "rx/winuser.h"
#include "rx/wstr.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"
#include "settings/usertypes.h"
#include "setlib/summary.h"

namespace {

using Row = std::array<std::u16string, 4>;

// A missing string gives an empty one, so a test can compare or join it without checking for null.
std::u16string T(UINT id) {
    LPCWSTR p = GetResourceString(id);
    return p ? std::u16string(p) : std::u16string();
}

// Shows a summary tab in a real list view and reads the cells back as text, so the tests see what
// the user would. The windows are never made visible.
class Summary : public enginefx::EngineFixture {
protected:
    void SetUp() override {
        enginefx::EngineFixture::SetUp();
        host = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(host, nullptr);
        // For a child window the menu argument carries the control id. The list is created before
        // the columns are set up, because that call gets the host and an id, not the list's
        // handle.
        list = CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | LVS_REPORT | LVS_SINGLESEL, 0, 0, 500, 300, host,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(2703)), nullptr, nullptr);
        ASSERT_NE(list, nullptr);
        InitSummaryColumns(host, 2700);
        // Lists that the block already has are left alone; own is set only when they are made
        // here, and it tells TearDown what to free.
        if (!pBlock->pUserLists) {
            own = pCreateUserLists();
            pBlock->pUserLists = own;
        }
    }
    void TearDown() override {
        if (own) {
            // Detached before freeing, so that the block does not point at freed lists while the
            // engine fixture takes itself down.
            pBlock->pUserLists = nullptr;
            vFreeUserLists(&own);
        }
        // Destroying the host destroys its child list view too.
        DestroyWindow(host);
        enginefx::EngineFixture::TearDown();
    }
    // Fills the list with the given tab and returns its rows, four columns each. Call it again
    // after changing a setting, as the result is a copy.
    std::vector<Row> Rows(int tab) {
        EXPECT_TRUE(ShowSummaryTab(tab, pBlock, list));
        std::vector<Row> rows;
        const int n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int r = 0; r < n; ++r) {
            Row row;
            for (int c = 0; c < 4; ++c) {
                WCHAR t[400] = {};
                LVITEMW it{};
                it.iSubItem = c;
                it.pszText = t;
                it.cchTextMax = 400;
                // The row goes in wParam and the column in iSubItem. Text longer than the buffer
                // is cut to 399 characters and a terminator.
                SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&it));
                row[c] = t;
            }
            rows.push_back(row);
        }
        return rows;
    }
    // Finds the first row with exactly this caption, or gives -1. Leading spaces count: dependent
    // rows are indented with them, so the tests put them before the caption.
    static int Find(const std::vector<Row>& rows, const std::u16string& caption) {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i][0] == caption) return static_cast<int>(i);
        return -1;
    }
    HWND host = nullptr, list = nullptr;
    USERLISTS* own = nullptr;
};

TEST_F(Summary, NupOffShowsOnlyTheNupRow) {
    pBlock->Nup_Check.sCurrent = 0;
    const std::vector<Row> rows = Rows(0);
    LPCWSTR nup = GetItemCaption(124);
    ASSERT_TRUE(nup && *nup);
    const int at = Find(rows, nup);
    ASSERT_GE(at, 0);
    // 21111 is the text for a setting that is off.
    EXPECT_EQ(rows[at][1], T(21111));
    EXPECT_EQ(Find(rows, u" " + T(21426)), -1);
    // The caption may be null, and then there is no row name to look for.
    if (LPCWSTR border = GetItemCaption(129)) {
        EXPECT_EQ(Find(rows, std::u16string(u" ") + border), -1);
    }
}

TEST_F(Summary, TenUserPaperRowsAlways) {
    const std::vector<Row> rows = Rows(0);
    const int at = Find(rows, T(26404));
    ASSERT_GE(at, 0);
    // The heading and its ten rows are the last of the list, so the size is at + 1 + 10. As an
    // assertion it also keeps the loop below inside the vector.
    ASSERT_EQ(rows.size(), static_cast<size_t>(at + 11));  // the block closes the tab
    for (int i = 1; i <= 10; ++i) {
        const std::u16string& size = rows[at + i][1];
        EXPECT_TRUE(size.find(u"mm)") != std::u16string::npos || size.find(u"inch)") != std::u16string::npos)
            << i;
    }
    // A separator carries the same text in its first two columns.
    EXPECT_EQ(rows[at - 1][0], rows[at - 1][1]);  // the separator
}

TEST_F(Summary, AValueWithoutCaptionLeavesItsRowOut) {
    const SUMMARYROW table[] = {{2, 120, nullptr, nullptr, 0, nullptr}, {1, 142, nullptr, nullptr, 0, nullptr},
                                {0, 0, nullptr, nullptr, 0, nullptr}};
    const SHORT source = pBlock->lpMediaSource->sCurrent;
    pBlock->lpMediaSource->sCurrent = 31999;  // a value the captions do not know
    // AddSummaryRow is called directly here, not through ShowSummaryTab, so the items are bound to
    // the block by hand and after the value has been changed.
    BindItemsToState(pBlock);
    // The result is the number of rows added: none for the unknown value, one for the setting that
    // has a caption.
    EXPECT_EQ(AddSummaryRow(0, table, list, 0), 0);
    EXPECT_EQ(AddSummaryRow(1, table, list, 0), 1);
    pBlock->lpMediaSource->sCurrent = source;
    // A null block is refused, and a tab number without a table gives null.
    EXPECT_FALSE(FillSummaryList(nullptr, table, list));
    EXPECT_EQ(pSummaryTable(6), nullptr);
}

TEST_F(Summary, TheDensityRowHidesAtZero) {
    ASSERT_NE(pBlock->lpWMNumDensity, nullptr);
    LPCWSTR caption = GetItemCaption(540);
    ASSERT_TRUE(caption && *caption);
    const std::u16string row = std::u16string(u" ") + caption;
    pBlock->CopyNo_Check.sCurrent = 1;
    const OPTIONRECORD* r = pOptionRecords(pBlock->lpWMNumDensity);
    SHORT nonZero = 0;
    // Takes the first non-zero density the model offers, so the test does not rely on a fixed
    // value.
    for (SHORT i = 0; i < pBlock->lpWMNumDensity->sCount && nonZero == 0; ++i) nonZero = r[i].sValue;
    ASSERT_NE(nonZero, 0);
    pBlock->lpWMNumDensity->sCurrent = nonZero;
    // Only remembered here, so that the check at zero runs in any case. If the row was missing
    // with a density set too, its absence at zero shows nothing and the test is skipped.
    const bool shownWhenSet = Find(Rows(3), row) >= 0;
    pBlock->lpWMNumDensity->sCurrent = 0;
    EXPECT_EQ(Find(Rows(3), row), -1);
    if (!shownWhenSet) GTEST_SKIP() << "the density is not offered with these settings";
}

// The stored density runs against the shown percentage: 0 reads as 100 and 255 as 0. The vertical
// position changes sign and is divided by ten with the rest dropped, so -125 shows as 12 and 40 as
// -4.
TEST_F(Summary, WatermarkRowsOfTheCurrentEntry) {
    WATERMARKLIST* l = pBlock->pUserLists->pWatermark;
    ASSERT_NE(l, nullptr);
    ASSERT_NE(l->pEntries, nullptr);
    pBlock->Watermark_Use.sCurrent = 1;
    l->wCount = 3;
    struct Case {
        BYTE current;
        DWORD density;
        LONG y;
        const char16_t* name;
        std::u16string density_text;
        const char16_t* position;
    };
    std::u16string w0 = u"FIRST", w2 = u"THIRD";
    for (int i = 0; i < 3; ++i) rx::WCopy(l->pEntries[i].szText, 33, i == 0 ? w0 : i == 1 ? u"SECOND" : w2);
    const Case cases[] = {
        {2, 0, -125, u"THIRD", u"100 " + T(26422), u"(0, 12)"},
        {2, 255, 40, u"THIRD", u"0 " + T(26422), u"(0, -4)"},
        {7, 0, 0, u"FIRST", u"100 " + T(26422), u"(0, 0)"},  // beyond the list: its first entry
    };
    for (const Case& c : cases) {
        pBlock->bWatermarkCurrent = c.current;
        // The same fallback the summary is expected to use: index 7 in a list of 3 stands for
        // entry 0.
        const BYTE shown = c.current < l->wCount ? c.current : 0;
        l->pEntries[shown].dwColor = c.density;
        l->pEntries[shown].dwCenterX = 0;
        // The field is unsigned but holds a signed offset: -125 is stored as 0xFFFFFF83 and must
        // be read back as negative.
        l->pEntries[shown].dwCenterY = static_cast<DWORD>(c.y);
        const std::vector<Row> rows = Rows(3);
        const int head = Find(rows, T(20400));
        if (head < 0) GTEST_SKIP() << "the watermark switch is not enabled for this model";
        EXPECT_EQ(rows[head + 1][1], c.name);
        EXPECT_EQ(rows[Find(rows, u"  " + T(26421))][1], c.density_text);
        EXPECT_EQ(rows[Find(rows, u"  " + T(20152))][1], c.position);
        // The list names the entries from the second on.
        const int list = Find(rows, T(26423));
        ASSERT_GE(list, 0);
        // The first entry, FIRST, is not repeated here, so the row after the heading is already
        // SECOND.
        EXPECT_EQ(rows[list + 1][0], u"  SECOND");
        EXPECT_EQ(rows[list + 2][0], u"  THIRD");
    }
}

TEST_F(Summary, ALongPerPageListShowsTwentyEntriesAndAMoreRow) {
    INTERSHEETLIST* lists = pBlock->pUserLists->pInterSheet;
    ASSERT_NE(lists, nullptr);
    INTERSHEETENTRY& e = lists->pEntries[0];
    ASSERT_NE(e.pPages, nullptr);
    // Five more than the summary lists, so the limit of twenty and the row for the rest both come
    // into play.
    e.sPageCount = 25;
    rx::WCopy(e.szName, INTERSHEET_NAME_CCH, u"Chapters");
    pBlock->InterSheet_Check.sCurrent = 1;
    if (pBlock->lpInterSheetList) pBlock->lpInterSheetList->sCurrent = 1;
    const std::vector<Row> rows = Rows(1);
    const int head = Find(rows, T(26428));
    if (head < 0) GTEST_SKIP() << "per-page settings are not offered for this model";
    int pages = 0;
    // Counts from the heading on, so rows above it with the same caption do not add to the number.
    for (size_t i = head; i < rows.size(); ++i) pages += rows[i][0] == u"  " + T(21002);
    EXPECT_EQ(pages, 20);
    const int more = Find(rows, u"      " + T(26531));
    ASSERT_GE(more, 0);
    ASSERT_LT(static_cast<size_t>(more + 1), rows.size());
    // A row with an empty caption follows the one that stands for the remaining pages.
    EXPECT_EQ(rows[more + 1][0], u"");
    // Ten slots, the first in use.
    const int slots = Find(rows, T(26425));
    ASSERT_GE(slots, 0);
    EXPECT_EQ(rows[slots + 1][0], u"  Chapters");
    EXPECT_EQ(rows[slots + 1][1], T(26427));
}

TEST_F(Summary, ShowingATabLeavesThePagesEnableStatesAsTheyWere) {
    vComputeControlEnableStates(nullptr, pBlock);
    // Takes the states of ids 100 to 899 as the page left them, to compare after the tabs have
    // been shown.
    std::vector<DWORD> before;
    for (WORD id = 100; id < 900; ++id) before.push_back(IsControlEnabled(id));
    // Another block whose settings enable other controls.
    UIPARAMBLOCK* other = nullptr;
    ASSERT_TRUE(bCreateUiParamBlock(pdb, &other, &dm, 0, hPrinter));
    // Both switches are the opposite of the page's, so states left over from this block would show
    // up as a difference.
    other->Nup_Check.sCurrent = pBlock->Nup_Check.sCurrent ? 0 : 1;
    other->Watermark_Use.sCurrent = pBlock->Watermark_Use.sCurrent ? 0 : 1;
    // Makes pBlock the bound block again, whatever creating the other one did, so the binding
    // checked at the end has a known start.
    BindItemsToState(pBlock);
    for (int tab = 0; tab < SUMMARY_TABS; ++tab) EXPECT_TRUE(ShowSummaryTab(tab, other, list));
    std::vector<DWORD> after;
    for (WORD id = 100; id < 900; ++id) after.push_back(IsControlEnabled(id));
    EXPECT_EQ(before, after);
    // Equal states are not enough: the items must also be bound to the page's block again, or
    // later reads would use the other one, which is destroyed next.
    EXPECT_EQ(pBoundUiBlock(), pBlock);
    vDestroyUiParamBlock(&other);
}

// The rows of the settings that the fonts and image-quality pages grey out
// for the job's output show what the job does: raster output uses no printer
// fonts (off, whatever the setting keeps), and the download format and the
// brush pattern pitch reach PCL XL vector output only (no row elsewhere).
TEST_F(Summary, RowsTheOutputGreysOutShowWhatTheJobDoes) {
    ASSERT_NE(pBlock->lpGraphicsMode, nullptr);
    ASSERT_NE(pBlock->lpPDLType, nullptr);
    LPCWSTR fonts = GetItemCaption(701), format = GetItemCaption(713), brush = GetItemCaption(671);
    ASSERT_TRUE(fonts && *fonts && format && *format && brush && *brush);
    const SHORT mode = pBlock->lpGraphicsMode->sCurrent, pdl = pBlock->lpPDLType->sCurrent;
    const SHORT use = pBlock->FontUseFlg.sCurrent;
    // The setting is on throughout, so an off in the printer fonts row can only come from the
    // output mode.
    pBlock->FontUseFlg.sCurrent = 1;
    struct Case {
        SHORT pdl, mode;
        bool xlVector;
    };
    // All four pairs of language and output are tried. Only language 3 with output 2 is PCL XL
    // vector, so the format and brush rows must appear in that case alone.
    for (const Case c : {Case{1, 1, false}, Case{1, 2, false}, Case{3, 1, false}, Case{3, 2, true}}) {
        SCOPED_TRACE("language " + std::to_string(c.pdl) + ", output " + std::to_string(c.mode));
        pBlock->lpPDLType->sCurrent = c.pdl;
        pBlock->lpGraphicsMode->sCurrent = c.mode;
        const std::vector<Row> font = Rows(5), quality = Rows(4);
        const int printerFonts = Find(font, fonts);
        ASSERT_GE(printerFonts, 0);
        // The fonts row depends on the output mode only: mode 1 is raster and reads off, mode 2
        // reads on for both languages.
        EXPECT_EQ(font[printerFonts][1], T(c.mode == 1 ? 21111 : 21110));
        EXPECT_EQ(Find(font, format) >= 0, c.xlVector);
        EXPECT_EQ(Find(quality, brush) >= 0, c.xlVector);
    }
    pBlock->lpGraphicsMode->sCurrent = mode;
    pBlock->lpPDLType->sCurrent = pdl;
    pBlock->FontUseFlg.sCurrent = use;
}

}  // namespace
