// The font page hosted alone: the table list of the installed TrueType
// families, the printer-font choice, restore defaults, graphics mode 1, and
// apply into FontSubTbl in the per-user registry.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "page_host.h"
#include "pages/font_page.h"
#include "rx/prsht.h"
#include "rx/wingdi.h"
#include "settings/regstore.h"
#include "settings/uiblock.h"
#include "settings/usertypes.h"

namespace {

int CALLBACK Collect(const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM l)
{
    auto* out = reinterpret_cast<std::vector<std::u16string>*>(l);
    if (type & TRUETYPE_FONTTYPE)
        out->emplace_back(lf->lfFaceName);
    return 1;
}

class FontPage : public pagefx::PageHost {
protected:
    void SetUp() override
    {
        PageHost::SetUp();
        subst = rxpi::pGetFontSubstList(pBlock);
        ASSERT_NE(subst, nullptr);
        HDC dc = CreateCompatibleDC(nullptr);
        EnumFontFamiliesW(dc, nullptr, Collect, reinterpret_cast<LPARAM>(&families));
        DeleteDC(dc);
    }
    void Store(std::initializer_list<std::pair<std::u16string, std::u16string>> pairs)
    {
        std::memset(subst->pPairs, 0, sizeof(FONTSUBSTPAIR) * rxpi::kFontSubstPairs);
        int i = 0;
        for (const auto& [tt, dev] : pairs) {
            std::copy(tt.begin(), tt.end(), subst->pPairs[i].szTrueType);
            std::copy(dev.begin(), dev.end(), subst->pPairs[i].szDevice);
            ++i;
        }
        subst->wCount = static_cast<WORD>(i);
        subst->wIndex = 0;
    }
    std::vector<std::pair<std::u16string, std::u16string>> Lines() const
    {
        std::vector<std::pair<std::u16string, std::u16string>> v;
        HWND l = Item(705);
        for (int i = 0, n = static_cast<int>(SendMessageW(l, LB_GETCOUNT, 0, 0)); i < n; ++i) {
            WCHAR t[200] = {};
            SendMessageW(l, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
            const std::u16string s(t);
            const size_t tab = s.find(u'\t');
            v.emplace_back(s.substr(0, tab), tab == std::u16string::npos ? u"" : s.substr(tab + 1));
        }
        return v;
    }
    int Row(const std::u16string& face) const
    {
        const auto lines = Lines();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].first == face)
                return static_cast<int>(i);
        return -1;
    }
    std::u16string StoredFor(const std::u16string& face) const
    {
        for (int i = 0; i < subst->wCount; ++i)
            if (std::u16string(subst->pPairs[i].szTrueType) == face)
                return subst->pPairs[i].szDevice;
        return u"";
    }
    void SelectLine(int row)
    {
        rx::ui::SelectListBoxItem(Item(705), row);
        rx::ui::PumpMessages();
    }
    void ChooseFont(int entry)
    {
        rx::ui::SelectComboItem(Item(709), entry);
        rx::ui::PumpMessages();
    }
    void Apply()
    {
        Notify(static_cast<UINT>(PSN_APPLY));
    }

    FONTSUBSTLIST* subst = nullptr;
    std::vector<std::u16string> families;
};

TEST_F(FontPage, EveryTrueTypeFamilyOnceAndNoVerticalOnes)
{
    ASSERT_FALSE(families.empty());
    Store({});
    Open(rxpi::FontTemplate(), rxpi::FontPageProc);
    std::set<std::u16string> expected;
    for (const auto& f : families)
        if (!f.empty() && f[0] != u'@')
            expected.insert(f);
    const auto lines = Lines();
    std::set<std::u16string> shown;
    for (const auto& [face, font] : lines) {
        EXPECT_NE(face[0], u'@');
        EXPECT_TRUE(shown.insert(face).second) << rx::ToUtf8(face) << " twice";
        EXPECT_EQ(font, std::u16string(GetResourceString(31000)));   // nothing stored yet
    }
    EXPECT_EQ(shown, expected);
    // The printer fonts: text 31000 and the 30 of the built-in table.
    EXPECT_EQ(SendMessageW(Item(709), CB_GETCOUNT, 0, 0), 1 + iCountDefaultFontSubst());
}

TEST_F(FontPage, RestoreDefaultsUsesTheBuiltInTable)
{
    Store({});
    Open(rxpi::FontTemplate(), rxpi::FontPageProc);
    rx::ui::ClickDlgItem(page, 711);
    rx::ui::PumpMessages();
    const FONTSUBSTPAIR* table = pGetDefaultFontSubst();
    for (const auto& [face, font] : Lines()) {
        std::u16string want = GetResourceString(31000);
        for (int r = 0; r < iCountDefaultFontSubst(); ++r)
            if (face == std::u16string(table[r].szTrueType))
                want = table[r].szDevice;
        EXPECT_EQ(font, want) << rx::ToUtf8(face);
        if (face == u"Courier New")
            EXPECT_EQ(font, u"Courier");
    }
}

// A pair whose printer font becomes text 31000 is gone after the next apply;
// the stored table reaches the per-user registry and comes back from it.
TEST_F(FontPage, ApplyStoresOnlyLinesWithAPrinterFont)
{
    ASSERT_GE(families.size(), 2u);
    std::set<std::u16string> faces;
    for (const auto& f : families)
        if (f[0] != u'@')
            faces.insert(f);
    auto it = faces.begin();
    const std::u16string first = *it++, second = *it;
    Store({{first, u"Courier"}, {second, u"Arial"}});
    pBlock->FontUseFlg.sCurrent = pBlock->FontUseFlg.sApplied = 1;
    Open(rxpi::FontTemplate(), rxpi::FontPageProc);
    ASSERT_EQ(Lines()[Row(first)].second, u"Courier");
    SelectLine(Row(first));
    WCHAR shown[40] = {};
    GetDlgItemTextW(page, 710, shown, 40);
    EXPECT_EQ(std::u16string(shown), first);
    ChooseFont(0);   // text 31000
    EXPECT_EQ(Lines()[Row(first)].second, std::u16string(GetResourceString(31000)));
    Apply();
    EXPECT_EQ(subst->wCount, 1);
    EXPECT_EQ(StoredFor(first), u"");
    EXPECT_EQ(StoredFor(second), u"Arial");
    // Read back as a sheet opened again reads it.
    Store({});
    ASSERT_TRUE(bLoadUserLists(pBlock));
    subst = rxpi::pGetFontSubstList(pBlock);
    ASSERT_NE(subst, nullptr);
    EXPECT_EQ(subst->wCount, 1);
    EXPECT_EQ(StoredFor(second), u"Arial");
}

TEST_F(FontPage, GraphicsModeOneTurnsTheTableOffAndKeepsTheFlag)
{
    ASSERT_NE(pBlock->lpGraphicsMode, nullptr);
    Store({});
    pBlock->FontUseFlg.sCurrent = pBlock->FontUseFlg.sApplied = 1;
    pBlock->lpGraphicsMode->sCurrent = 1;
    Open(rxpi::FontTemplate(), rxpi::FontPageProc);
    EXPECT_EQ(IsDlgButtonChecked(page, 701), BST_UNCHECKED);
    for (int id : {701, 705, 709})
        EXPECT_FALSE(IsWindowEnabled(Item(id))) << id;
    EXPECT_EQ(pBlock->FontUseFlg.sCurrent, 1);
    // The download format shows its value, the second format as well as
    // the default, but is no choice: raster output draws text as graphics.
    ASSERT_NE(pBlock->lpDLFontFormat, nullptr);
    ASSERT_GE(pBlock->lpDLFontFormat->sCount, 2);
    EXPECT_FALSE(IsWindowEnabled(Item(713)));
    for (int i : {1, 0}) {
        pBlock->lpDLFontFormat->sCurrent = pOptionRecords(pBlock->lpDLFontFormat)[i].sValue;
        rxpi::vUpdateFontPage(page, pBlock);
        EXPECT_EQ(SendMessageW(Item(713), CB_GETCURSEL, 0, 0), i);
    }
}

// The download format is a choice of PCL XL vector output only, the one
// output that downloads TrueType fonts as outlines or as bitmaps: PCL 5e
// downloads bitmaps, raster output draws text as graphics.
TEST_F(FontPage, TheDownloadFormatIsAChoiceOfPclXlVectorOutputOnly)
{
    ASSERT_NE(pBlock->lpGraphicsMode, nullptr);
    ASSERT_NE(pBlock->lpPDLType, nullptr);
    struct Case {
        SHORT language;   // lpPDLType: 1 PCL 5e, 3 PCL XL
        SHORT mode;       // lpGraphicsMode: 1 raster, 2 vector
        bool choice;
    } const cases[] = {{1, 1, false}, {1, 2, false}, {3, 1, false}, {3, 2, true}};
    Store({});
    for (const Case& c : cases) {
        SCOPED_TRACE("language " + std::to_string(c.language) + ", mode " + std::to_string(c.mode));
        pBlock->lpPDLType->sCurrent = c.language;
        pBlock->lpGraphicsMode->sCurrent = c.mode;
        Open(rxpi::FontTemplate(), rxpi::FontPageProc);
        EXPECT_EQ(IsWindowEnabled(Item(713)) != FALSE, c.choice);
        EXPECT_EQ(IsWindowEnabled(Item(712)) != FALSE, c.choice);
        DestroyWindow(page);
        page = nullptr;
    }
}

TEST_F(FontPage, TheStoreKeepsToFiveHundredPairs)
{
    // More lines with a printer font than the table holds: the first 500
    // are stored and the rest are counted as left out.
    Store({});
    Open(rxpi::FontTemplate(), rxpi::FontPageProc);
    HWND l = Item(705);
    SendMessageW(l, LB_RESETCONTENT, 0, 0);
    for (int i = 0; i < rxpi::kFontSubstPairs + 7; ++i) {
        const std::u16string line = u"Face " + pagefx::U16(1000 + i) + u"\tCourier";
        SendMessageW(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    }
    EXPECT_EQ(rxpi::iStoreFontTable(page, pBlock), 7);
    EXPECT_EQ(subst->wCount, rxpi::kFontSubstPairs);
}

}  // namespace
