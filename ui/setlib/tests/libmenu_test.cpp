#include <gtest/gtest.h>

#include <string>

#include "previews_fixture.h"
#include "rx/uiresponder.h"
#include "setlib/libmenu.h"

namespace {

uint32_t Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

TEST(LibraryMenuItems, Measure) {
    MEASUREITEMSTRUCT m{ODT_MENU, 0, 2600, 0, 0, reinterpret_cast<ULONG_PTR>(u"")};
    ASSERT_TRUE(MeasureLibraryMenuItem(nullptr, &m));
    EXPECT_EQ(m.itemWidth, 24u);
    EXPECT_EQ(m.itemHeight, 20u);
    m.itemID = 2590;  // not the library's
    EXPECT_FALSE(MeasureLibraryMenuItem(nullptr, &m));
}

TEST(LibraryMenuItems, HighlightOnlyForSelectedCommandAndEntryItems) {
    const struct {
        UINT id;
        UINT state;
        bool highlight;
    } cases[] = {{2600, ODS_SELECTED, true}, {2582, ODS_SELECTED, true}, {2580, ODS_SELECTED, false},
                 {2581, ODS_SELECTED, false}, {2600, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        previewsfx::Canvas canvas(120, 20);
        DRAWITEMSTRUCT d{ODT_MENU, 0, c.id, ODA_DRAWENTIRE, c.state, nullptr, canvas.dc(), RECT{0, 0, 120, 20},
                         reinterpret_cast<ULONG_PTR>(u"")};
        ASSERT_TRUE(DrawLibraryMenuItem(&d));
        const int highlight = canvas.Count(Rgb(GetSysColor(COLOR_HIGHLIGHT)), 30, 0, 120, 20);
        if (c.highlight) EXPECT_EQ(highlight, 90 * 20);
        else EXPECT_EQ(highlight, 0);
    }
}

TEST(LibraryMenuItems, FullMessageNamesTwentyFive) {
    rx::ui::ScriptedResponder r;
    rx::ui::ScopedResponder scope(r.AsResponder());
    ShowLibraryFullMessage(nullptr);
    ASSERT_EQ(r.Count(rx::ui::RequestKind::MessageBox), 1u);
    EXPECT_NE(r.Seen().back().text.find(u"25"), std::u16string::npos);
}

}  // namespace
