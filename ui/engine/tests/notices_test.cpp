// The notice shown after the per-page entry dialog closed with OK: what
// preparing an edited entry replaced, in the order print type, tray,
// staple, staple stop, punch, tab printing, each with the value the entry
// holds now.
#include <string>

#include "engine/resolve.h"
#include "engine_fixture.h"
#include "rx/uiresponder.h"
#include "settings/strcache.h"

namespace {

using rx::ui::RequestKind;

class PageEntryNotice : public enginefx::EngineFixture {
protected:
    static std::u16string Text(UINT id)
    {
        LPCWSTR p = GetResourceString(id);
        return p != nullptr ? std::u16string(p) : std::u16string();
    }
    static std::u16string Name(WORD item)
    {
        WCHAR buf[256] = {};
        ItemDisplayName(item, buf, 256);
        return buf;
    }
    // The entry as the dialog leaves it: edited (mode 2) or added (mode 1),
    // with the preparation's results (tray, print type, ...) and the notice
    // due.
    void Prepared(BYTE mode, bool tray, bool printType)
    {
        pBlock->PageEntryEdit.bMode = mode;
        for (LONG& f : pBlock->PageEntryEdit.alPrepareResults)
            f = 0;
        pBlock->PageEntryEdit.alPrepareResults[0] = tray ? 1 : 0;
        pBlock->PageEntryEdit.alPrepareResults[1] = printType ? 1 : 0;
        pBlock->bSubDialogNoticePending = TRUE;
    }
};

TEST_F(PageEntryNotice, NamesThePrintTypeBeforeTheTrayWithTheirValuesNow)
{
    ASSERT_NE(pBlock->pUserLists, nullptr);
    ASSERT_NE(pBlock->pUserLists->pInterSheet, nullptr);
    Set(2405, 2);
    Set(2407, 1);
    rx::ui::ScriptedResponder r;
    rx::ui::ScopedResponder scope(r.AsResponder());

    Prepared(2, true, true);
    vShowPageEntryChangeNotice(nullptr, pBlock);
    ASSERT_EQ(r.Count(RequestKind::MessageBox), 1u);
    const rx::ui::Request& box = r.Seen().back();
    EXPECT_EQ(box.title, Text(20157));
    EXPECT_EQ(box.text,
              Text(22226) + Name(2405) + u" => Print 1-Sided \n" + Name(2407) + u" => Tray 1 \n");
    EXPECT_TRUE(box.style & MB_ICONINFORMATION);
    EXPECT_FALSE(pBlock->bSubDialogNoticePending);
    // Once: the flag was cleared.
    vShowPageEntryChangeNotice(nullptr, pBlock);
    EXPECT_EQ(r.Count(RequestKind::MessageBox), 1u);

    // Only the tray replaced: one line.
    Prepared(2, true, false);
    vShowPageEntryChangeNotice(nullptr, pBlock);
    ASSERT_EQ(r.Count(RequestKind::MessageBox), 2u);
    EXPECT_EQ(r.Seen().back().text, Text(22226) + Name(2407) + u" => Tray 1 \n");

    // An entry just added, or nothing replaced: no notice, and none due.
    for (auto [mode, tray] : {std::pair<BYTE, bool>{1, true}, std::pair<BYTE, bool>{2, false}}) {
        Prepared(mode, tray, false);
        vShowPageEntryChangeNotice(nullptr, pBlock);
        EXPECT_EQ(r.Count(RequestKind::MessageBox), 2u) << int(mode);
        EXPECT_FALSE(pBlock->bSubDialogNoticePending);
    }
}

}  // namespace
