// The resolution drivers through the test page: what a change moves, the
// notices it shows and their answers, the fixed point, and the ends of a
// resolution that cannot come to rest.
#include <cstring>
#include <vector>

#include "engine/engine_state.h"
#include "resolve_fixture.h"
#include "rx/wstr.h"

namespace {

using resolvefx::g_seen;
using rx::ui::RequestKind;
using Pairs = std::vector<std::pair<WORD, SHORT>>;

// Drives setting changes through a test page or straight into the drivers, then reads what the
// resolution did from g_seen: changes, adjustments, iterations and outcome. Message boxes are
// answered and counted by a ScriptedResponder for as long as its ScopedResponder lives, so a test
// installs one before the change it wants to observe. Values reach the block in three ways: set
// before the page opens as a starting state, clicked on the page, or written between a snapshot
// and the collection of changes. The derived table fixture swaps rule tables to force endings that
// the real ones are not used for here.
class Resolve : public resolvefx::ResolveFixture {
protected:
    // Installs transparencies in the main tray (row 0) and plain paper in
    // the others, so that OHP interleaving is possible.
    void WithTransparencies()
    {
        // Row 0 gets media type 2, the value that later shows up as item 3310 in a conflict list.
        for (int i = 0; i < MEDIATYPELIST_ROWS; ++i)
            pBlock->MediaTypeList.aRow[i].MediaType = i == 0 ? 2 : 0;
        // Editing the table is not enough. This loads the media of the tray selected by item 120,
        // so it has to follow the loop.
        vLoadTrayMediaMain(pBlock, Cur(120));
        pBlock->OHPInterLeave_Check.sCurrent = 1;
    }
    // Nothing is moved by resolving the state again: neither the same
    // change nor a whole-state resolution with no change since the snapshot.
    void ExpectFixedPoint(WORD repeatItem)
    {
        // A responder of its own keeps the count at zero to begin with, whatever boxes the calling
        // test has already seen.
        rx::ui::ScriptedResponder quiet;
        rx::ui::ScopedResponder scope(quiet.AsResponder());
        // The driver is called directly because a click would toggle a check box and so make a new
        // change instead of repeating the old one.
        OnSettingChanged(page, pBlock, static_cast<SHORT>(repeatItem));
        EXPECT_TRUE(g_seen.adjustments.empty()) << "repeating " << repeatItem;
        // Collecting straight after the snapshot leaves no difference to find, so the next call
        // judges the whole state without a changed item to favour.
        vSnapshotItemValues(pBlock);
        vCollectChangedItems(pBlock);
        ResolveAllSettings(page, pBlock);
        EXPECT_TRUE(g_seen.adjustments.empty()) << "resolving all after " << repeatItem;
        EXPECT_EQ(quiet.Count(RequestKind::MessageBox), 0u);
    }
};

// Item 142 starts at its default of 1, so one click takes it to 0. No rule answers, which leaves a
// single recorded change and no adjustment.
TEST_F(Resolve, ChangeWithoutRuleRunsTwoIterationsSilently)
{
    OpenPage();
    rx::ui::ScriptedResponder r;
    rx::ui::ScopedResponder scope(r.AsResponder());
    ASSERT_TRUE(testpage::ClickItem(page, 142));
    EXPECT_EQ(g_seen.iterations, 2);
    EXPECT_EQ(g_seen.changes.size(), 1u);
    EXPECT_TRUE(g_seen.adjustments.empty());
    EXPECT_EQ(r.Count(RequestKind::MessageBox), 0u);
    EXPECT_EQ(Cur(142), 0);
    ExpectFixedPoint(142);
}

// The page order is a consequence of the new page count and not a rule's correction: it is
// recorded as a second change, after the item that caused it.
TEST_F(Resolve, NupMovesPageOrderInTheSameChangeList)
{
    OpenPage();
    rx::ui::ScriptedResponder r;
    rx::ui::ScopedResponder scope(r.AsResponder());
    // Switching 124 on gives order 1 as the starting point, so that the later move from 1 to 3 is
    // visible.
    ASSERT_TRUE(testpage::ClickItem(page, 124));
    ASSERT_EQ(Cur(127), 1);
    ASSERT_TRUE(testpage::Choose(page, 125, 5));
    // An ASSERT, since the lines below index the first two records.
    ASSERT_GE(g_seen.changes.size(), 2u);
    EXPECT_EQ(g_seen.changes[0].wItem, 125);
    EXPECT_EQ(g_seen.changes[1].wItem, 127);
    EXPECT_EQ(g_seen.changes[1].sBefore, 1);
    EXPECT_EQ(g_seen.changes[1].sAfter, 3);
    EXPECT_EQ(Cur(125), 5);
    EXPECT_EQ(Cur(127), 3);
    // Back to a single page per sheet: the order returns to 1.
    ASSERT_TRUE(testpage::Choose(page, 125, 8));
    EXPECT_EQ(Cur(127), 1);
    ExpectFixedPoint(125);
}

// The parameter is the answer to the Yes/No box. The same change runs once with each answer: Yes
// keeps the change with its adjustments, No has to undo both.
class PrintTypeAnswer : public Resolve, public ::testing::WithParamInterface<int> {};

TEST_P(PrintTypeAnswer, FinishingMovesWithPrintTypeOrNothingMoves)
{
    Set(804, 2);
    Set(828, 2);
    OpenPage();
    {
        // The three setup clicks have their own responder, so their notices cannot disturb the
        // count of exactly one box further down.
        rx::ui::ScriptedResponder setup;
        rx::ui::ScopedResponder scope(setup.AsResponder());
        ASSERT_TRUE(testpage::ClickItem(page, 130));
        ASSERT_TRUE(testpage::ClickItem(page, 136));
        ASSERT_TRUE(testpage::ClickItem(page, 201));
    }
    // Different media in the three trays, to see them kept or restored.
    pBlock->MediaTypeList.aRow[0].MediaType = 3;
    // All three trays are reloaded after the table edit, and only then are the table and items
    // 3310, 3330 and 3350 saved. Saving earlier would compare the refused change with outdated
    // media.
    vLoadTrayMediaMain(pBlock, Cur(120));
    vLoadTrayMediaFrontCover(pBlock, Cur(212));
    vLoadTrayMediaBackCover(pBlock, Cur(214));
    const MEDIATYPELIST tableBefore = pBlock->MediaTypeList;
    const SHORT media[3] = {Cur(3310), Cur(3330), Cur(3350)};

    rx::ui::ScriptedResponder r;
    r.AnswerMessageBox(GetParam());
    rx::ui::ScopedResponder scope(r.AsResponder());
    ASSERT_TRUE(testpage::Offer(page, 176, 3));
    ASSERT_TRUE(testpage::Choose(page, 176, 3));

    // With 176 at 3 the three finishing items, all switched on by the setup, go to 0. They are
    // listed in the order in which the notice must name them.
    EXPECT_EQ(Adjusted(), (Pairs{{130, 0}, {136, 0}, {201, 0}}));
    EXPECT_TRUE(Conflicts().empty());
    ASSERT_EQ(r.Count(RequestKind::MessageBox), 1u);
    const auto& box = r.Seen().back();
    // The low four bits of a message box style select its buttons. Masking them out leaves icon
    // and default-button flags free to vary.
    EXPECT_EQ(box.style & 0xF, static_cast<UINT>(MB_YESNO));
    std::u16string expected = Text(22212);
    // One line per adjustment, in the order of the list above: caption, arrow, new value text, a
    // space and a line break. A null caption or text counts as empty, because a string cannot be
    // built from a null pointer.
    for (WORD it : {130, 136, 201}) {
        LPCWSTR cap = GetItemCaption(it);
        LPCWSTR val = GetItemValueText(static_cast<SHORT>(it), 0);
        expected += std::u16string(cap ? cap : u"") + u" => " + (val ? val : u"") + u" \n";
    }
    expected += Text(22214);
    EXPECT_EQ(box.text, expected);
    WCHAR name[256] = {};
    ItemDisplayName(176, name, 256);
    EXPECT_EQ(box.title, std::u16string(name));

    if (GetParam() == IDYES) {
        EXPECT_EQ(Cur(176), 3);
        EXPECT_EQ(Cur(130), 0);
        EXPECT_EQ(Cur(136), 0);
        EXPECT_EQ(Cur(201), 0);
        ExpectFixedPoint(176);
    } else {
        // After No, the print type is back at 1 and the three finishing items are on again,
        // although the resolution had already proposed 0 for each.
        EXPECT_EQ(Cur(176), 1);
        EXPECT_EQ(Cur(130), 1);
        EXPECT_EQ(Cur(136), 1);
        EXPECT_EQ(Cur(201), 1);
        // Item values are not the whole state: a refused change must also leave the media table
        // byte for byte as it was.
        EXPECT_EQ(std::memcmp(&pBlock->MediaTypeList, &tableBefore, sizeof tableBefore), 0);
        EXPECT_EQ(Cur(3310), media[0]);
        EXPECT_EQ(Cur(3330), media[1]);
        EXPECT_EQ(Cur(3350), media[2]);
    }
}

INSTANTIATE_TEST_SUITE_P(YesNo, PrintTypeAnswer, ::testing::Values(IDYES, IDNO));

TEST_F(Resolve, CopiesAgainstInterleavedTransparenciesConflict)
{
    WithTransparencies();
    OpenPage();
    // Checks the premise: the interleaving control is enabled, and its setting is the one expected
    // to block the copies.
    ASSERT_TRUE(IsControlEnabled(2913));
    rx::ui::ScriptedResponder r;
    rx::ui::ScopedResponder scope(r.AsResponder());
    // The copies edit is disabled while interleaving; the program writes it.
    SetDlgItemInt(page, 103, 2, FALSE);
    // The program's write to the edit must arrive as exactly one change, or the single box below
    // would prove little.
    EXPECT_EQ(testpage::ChangeCount(), 1);
    // A conflict entry names the setting that stands in the way with its present value, not the
    // item that was changed.
    EXPECT_EQ(Conflicts(), (Pairs{{2913, 1}}));
    ASSERT_EQ(r.Count(RequestKind::MessageBox), 1u);
    const auto& box = r.Seen().back();
    LPCWSTR cap = GetItemCaption(2913);
    LPCWSTR val = GetItemValueText(2913, 1);
    // Conflict lines are indented and use a colon, unlike the arrow lines of an adjustment notice,
    // because they state what is set and not what will move.
    EXPECT_EQ(box.text, Text(22213) + u"   " + (cap ? cap : u"") + u" : " + (val ? val : u"") + u"\n");
    // The requested 2 is dropped and the copies return to 1, while the blocking setting stays on.
    EXPECT_EQ(Cur(103), 1);
    EXPECT_EQ(Cur(2913), 1);
}

TEST_F(Resolve, RuleAgainstTheChangedItemNamesTheBlockingSetting)
{
    WithTransparencies();
    OpenPage();
    rx::ui::ScriptedResponder r;
    rx::ui::ScopedResponder scope(r.AsResponder());
    ASSERT_TRUE(testpage::Offer(page, 176, 3));
    ASSERT_TRUE(testpage::Choose(page, 176, 3));
    // Print type 3 forces 1 while transparencies are interleaved (a setting
    // of another dialog) and while the main tray holds them: those settings
    // block the change.
    EXPECT_EQ(Conflicts(), (Pairs{{2913, 1}, {3310, 2}}));
    EXPECT_EQ(Cur(176), 1);
    ASSERT_EQ(r.Count(RequestKind::MessageBox), 1u);
    WCHAR name[256] = {};
    ItemDisplayName(176, name, 256);
    EXPECT_EQ(r.Seen().back().title, std::u16string(name));
    // rfind with position 0 can match only at the very start, so this reads as "the text begins
    // with 22213". The lines that follow the heading are left open.
    EXPECT_EQ(r.Seen().back().text.rfind(Text(22213), 0), 0u);
}

TEST_F(Resolve, DeviceOptionBlocksNothingAndTheAdjustmentStands)
{
    Set(802, 1);   // source unit 1 has no tray 258
    OpenPage();
    rx::ui::ScriptedResponder r;
    r.AnswerMessageBox(IDYES);
    rx::ui::ScopedResponder scope(r.AsResponder());
    ASSERT_TRUE(testpage::Offer(page, 120, 258));
    ASSERT_TRUE(testpage::Choose(page, 120, 258));
    // The rule moves the tray back to 7; the device option is no conflict,
    // so the adjustment is offered and, with Yes, stands.
    EXPECT_TRUE(Conflicts().empty());
    // Only the user's step to 258 is a change. The step back to 7 is recorded as an adjustment of
    // the same item, which is why 120 appears in both lists.
    ASSERT_EQ(g_seen.changes.size(), 1u);
    EXPECT_EQ(g_seen.changes[0].sAfter, 258);
    EXPECT_EQ(Adjusted(), (Pairs{{120, 7}}));
    ASSERT_EQ(r.Count(RequestKind::MessageBox), 1u);
    EXPECT_EQ(r.Seen().back().style & 0xF, static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(Cur(120), 7);
    ExpectFixedPoint(120);
}

// The expected list is worked out from the item table before the button is pressed, since
// afterwards the differences from the defaults are gone.
TEST_F(Resolve, RestoreDefaultsRecordsOnlyChangedItems)
{
    OpenPage();
    rx::ui::ScriptedResponder r;
    r.AnswerMessageBox(IDYES);
    rx::ui::ScopedResponder scope(r.AsResponder());
    ASSERT_TRUE(testpage::ClickItem(page, 142));   // Sort_Check away from its default
    ASSERT_TRUE(testpage::ClickItem(page, 143));   // Collate_Check away from its default
    // The items of the button's pages that differ from their defaults.
    Pairs expected;
    const UITABLES* t = pConstantUiTables();
    for (int i = 0; i < t->cItems; ++i) {
        const UIITEM& it = t->pItems[i];
        // Mask 12 accepts an item that has either of two page bits, 4 or 8. Buttons are left out
        // because they hold no setting to restore.
        if ((it.dwPageMask & 12) == 0 || it.wKind == ITEMKIND_BUTTON)
            continue;
        const SHORT def = ItemDefaultValue(static_cast<SHORT>(it.wId));
        bool seen = false;
        // Buttons of one radio group stand for one setting, so just the first of them in table
        // order is expected.
        for (const auto& e : expected)
            seen = seen || engine::bSameRadioGroup(e.first, it.wId);
        if (!seen && Cur(it.wId) != def)
            expected.emplace_back(it.wId, def);
    }
    // Makes sure the two clicks above really produced differences; an empty list would make the
    // comparison pass without testing anything.
    ASSERT_GE(expected.size(), 2u);
    ASSERT_TRUE(testpage::ClickItem(page, 151));
    Pairs changed;
    // Compares the leading records only, so changes that follow from the restored ones may come
    // after them. If too few were recorded, the shorter list fails the comparison.
    for (WORD k = 0; k < expected.size() && k < g_seen.changes.size(); ++k)
        changed.emplace_back(g_seen.changes[k].wItem, g_seen.changes[k].sAfter);
    EXPECT_EQ(changed, expected);
    // The button starts the restore but must not appear as a changed setting itself.
    for (const auto& c : g_seen.changes)
        EXPECT_NE(c.wItem, 151);
    EXPECT_EQ(Cur(142), ItemDefaultValue(142));
    EXPECT_EQ(Cur(143), ItemDefaultValue(143));
}

TEST_F(Resolve, ProtectedValuesStayExceptForTheirOwnChange)
{
    OpenPage();
    rx::ui::ScriptedResponder r;
    r.AnswerMessageBox(IDYES);
    rx::ui::ScopedResponder scope(r.AsResponder());
    // Each protected value is moved off its default first; otherwise a wrongly applied restore
    // would go unnoticed.
    pBlock->Intensity.sCurrent = static_cast<SHORT>(pBlock->Intensity.sDefault + 1);
    pBlock->FontUseFlg.sCurrent = static_cast<SHORT>(!pBlock->FontUseFlg.sDefault);
    ASSERT_NE(pBlock->lpDither, nullptr);
    const SHORT ditherDefault = pBlock->lpDither->sDefault;
    // Picks a value different from the default: a default of 1 gives 2, anything else gives 1.
    const SHORT other = ditherDefault == 1 ? 2 : 1;
    pBlock->lpDither->sCurrent = other;
    const SHORT intensity = pBlock->Intensity.sCurrent, font = pBlock->FontUseFlg.sCurrent;
    ASSERT_TRUE(testpage::ClickItem(page, 151));
    EXPECT_EQ(pBlock->Intensity.sCurrent, intensity);
    EXPECT_EQ(pBlock->FontUseFlg.sCurrent, font);
    EXPECT_EQ(pBlock->lpDither->sCurrent, other);
    // The restore-defaults button of the image-quality page is their own.
    pBlock->wCurrentDialog = 600;
    // There is no window here, so the block's current dialog, set just above, has to be in place
    // before the call.
    OnSettingChanged(nullptr, pBlock, 615);
    EXPECT_EQ(pBlock->lpDither->sCurrent, ditherDefault);
}

// ---- fixture tables --------------------------------------------------------------------------

class ResolveFixtureTables : public Resolve {
protected:
    // Replaces the pair rules and leaves the other tables as they are. The array is referenced and
    // not copied into the tables, so it must outlive them; n does not count the empty closing row.
    // Items are bound again after attaching, and tests call this before opening the page.
    void Attach(const PAIRRULE* rules, SHORT n)
    {
        tables = *pConstantUiTables();
        tables.pPairRules = rules;
        tables.cPairRules = n;
        ASSERT_TRUE(bAttachUiTables(pBlock, &tables));
        BindItemsToState(pBlock);
    }
    // A member, so the altered copy lasts for the whole test and not just for the call to Attach.
    UITABLES tables{};
};

// The rule's result, 141, is not among its conditions. Setting it to 2 leaves 142 and 143 at 0, so
// the rule holds again in the next round and the resolution never settles.
TEST_F(ResolveFixtureTables, RuleCycleEndsAtTheIterationLimitAndRevertsEverything)
{
    // Sort off while collate is off keeps asking for output order 2.
    static const PAIRRULE kCycle[] = {{{{142, 0}, {143, 0}, {141, 2}}}, {}};
    Attach(kCycle, 1);
    OpenPage();
    const SHORT order = Cur(141);
    // An order already at 2 would hide whether the forced value was reverted.
    ASSERT_NE(order, 2);
    rx::ui::ScriptedResponder r;
    rx::ui::ScopedResponder scope(r.AsResponder());
    ASSERT_TRUE(testpage::ClickItem(page, 142));
    // The run is cut off in its 21st iteration, and one notice tells the user in place of a
    // question.
    EXPECT_EQ(g_seen.iterations, 21);
    EXPECT_EQ(g_seen.outcome, OUTCOME_LIMIT_CHANGE);
    ASSERT_EQ(r.Count(RequestKind::MessageBox), 1u);
    EXPECT_EQ(r.Seen().back().text, Text(22201));
    EXPECT_EQ(Cur(142), 1);
    EXPECT_EQ(Cur(141), order);
    // The revert has to reach the window too: the check box the user cleared must be shown as
    // checked again.
    EXPECT_EQ(SendDlgItemMessageW(page, 142, BM_GETCHECK, 0, 0), BST_CHECKED);

    // The other drivers say so with their own text.
    vSnapshotItemValues(pBlock);
    // Set after the snapshot, so that the step from 1 to 0 is collected as a change. The same
    // endless rule now ends in the whole-state driver, which has a separate outcome and text.
    Set(142, 0);
    vCollectChangedItems(pBlock);
    ResolveAllSettings(page, pBlock);
    EXPECT_EQ(g_seen.outcome, OUTCOME_LIMIT_OTHER);
    EXPECT_EQ(r.Seen().back().text, Text(22202));
}

// Restoring sets 142 to 1 and the rule forces it back to 0. For a single changed item such a
// blocked value is refused as a conflict; here it is offered as an adjustment, so that one blocked
// default does not cancel the whole restore.
TEST_F(ResolveFixtureTables, RestoreDefaultsAgainstARuleIsNoConflict)
{
    // Sort on (its default) is forced off while paperless printing is off.
    ASSERT_EQ(ItemDefaultValue(142), 1);
    static const PAIRRULE kRule[] = {{{{142, 1}, {157, 0}, {142, 0}}}, {}};
    Attach(kRule, 1);
    // Starts away from the default, so that the restore has a change to make for this item.
    Set(142, 0);
    Set(157, 0);
    OpenPage();
    rx::ui::ScriptedResponder r;
    r.AnswerMessageBox(IDYES);
    rx::ui::ScopedResponder scope(r.AsResponder());
    ASSERT_TRUE(testpage::ClickItem(page, 151));
    EXPECT_EQ(Conflicts(), (Pairs{{157, 0}}));   // recorded ...
    ASSERT_EQ(r.Count(RequestKind::MessageBox), 1u);
    const auto& box = r.Seen().back();           // ... but not reported as a conflict
    // The heading is 22212, that of adjustments, and not the conflict heading 22213.
    EXPECT_EQ(box.text.rfind(Text(22212), 0), 0u);
    EXPECT_EQ(box.style & 0xF, static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(Cur(142), 0);
}

// The other way to fail to settle: the adjustment list fills up before the iteration limit is
// reached. The ending must look the same to the user, with everything reverted.
TEST_F(ResolveFixtureTables, ResolutionOutgrowingItsArraysEndsAsAtTheLimit)
{
    // Sixty rules fire on one change; the second round has no room left.
    static std::vector<PAIRRULE> rules;
    rules.clear();
    const UITABLES* c = pConstantUiTables();
    for (int i = 0; i < c->cItems && rules.size() < 60; ++i) {
        const UIITEM& it = c->pItems[i];
        // Items 142 and 143 are the conditions of every rule built here. Forcing either to 1 would
        // switch the rules off after the first round.
        if (it.wKind == ITEMKIND_BUTTON || it.wId == 142 || it.wId == 143)
            continue;
        rules.push_back({{{142, 0}, {143, 0}, {it.wId, 1}}});
    }
    rules.push_back({});
    // The pointer is taken after the last push_back, since growing the vector would move the rows.
    // With sixty rules and the closing row the size is 61 and the count passed is 60.
    Attach(rules.data(), static_cast<SHORT>(rules.size() - 1));
    OpenPage();
    const SHORT order = Cur(141);
    rx::ui::ScriptedResponder r;
    rx::ui::ScopedResponder scope(r.AsResponder());
    ASSERT_TRUE(testpage::ClickItem(page, 142));
    EXPECT_EQ(g_seen.outcome, OUTCOME_LIMIT_CHANGE);
    // Running out of room must stop the collection at the capacity, never write past it.
    EXPECT_LE(g_seen.adjustments.size(), static_cast<size_t>(RESOLVE_ADJUSTMENTS));
    ASSERT_EQ(r.Count(RequestKind::MessageBox), 1u);
    EXPECT_EQ(r.Seen().back().text, Text(22201));
    EXPECT_EQ(Cur(142), 1);
    EXPECT_EQ(Cur(141), order);
}

TEST_F(ResolveFixtureTables, NoAllowedTrayValue)
{
    // A tray whose every value demands a paper that is never printed: the
    // front cover tray (enabled by 201), or the main paper source.
    struct Case {
        WORD tray, click;
        // Clicking 201 switches it on and it ends cleared at 0. Clicking 142 switches it off and
        // it ends back at 1. In both cases that is the value before the click.
        SHORT after;   // the clicked check box afterwards
    };
    for (Case k : {Case{212, 201, 0}, Case{120, 142, 1}}) {
        SCOPED_TRACE(k.tray);
        static std::vector<PAPERRULE> paper;
        paper.clear();
        const UITABLES* c = pConstantUiTables();
        // The real paper rules are kept and the impossible ones added behind them, so only the
        // tray under test loses all its values.
        for (int i = 0; i < c->cPaperRules; ++i)
            paper.push_back(c->pPaperRules[i]);
        BindItemsToState(pBlock);
        // One row for each option the tray has, because a single value left without a row could
        // still be chosen.
        for (SHORT i = 0; i < OptionCount(k.tray); ++i) {
            PAPERRULE row{};
            row.sRule = 900;
            row.sGroup = 1;
            row.sValue = OptionValue(k.tray, static_cast<WORD>(i));
            row.asPaper[0] = 9999;
            row.asPaper[1] = -1;
            paper.push_back(row);
        }
        paper.push_back({});
        tables = *c;
        tables.pPaperRules = paper.data();
        // The empty closing row is not part of the count.
        tables.cPaperRules = static_cast<SHORT>(paper.size() - 1);
        ASSERT_TRUE(bAttachUiTables(pBlock, &tables));
        BindItemsToState(pBlock);
        // The page is opened once, with the first case's tables attached. The second case reuses
        // it, and the refill below brings it in line with the new tables.
        if (page == nullptr)
            OpenPage();
        testpage::Fill(page);
        const SHORT tray = Cur(k.tray);

        rx::ui::ScriptedResponder r;
        rx::ui::ScopedResponder scope(r.AsResponder());
        ASSERT_TRUE(testpage::ClickItem(page, k.click));
        EXPECT_EQ(g_seen.outcome, OUTCOME_NO_VALUE);
        ASSERT_EQ(r.Count(RequestKind::MessageBox), 1u);
        EXPECT_EQ(r.Seen().back().title, Text(22211));
        EXPECT_EQ(r.Seen().back().text, Text(22210));
        EXPECT_EQ(Cur(k.click), k.after);   // check box cleared, or the change reverted
        EXPECT_EQ(Cur(k.tray), tray);
        // Puts the constant tables back before the next pass clears the row vector, which the
        // block's tables would otherwise still refer to.
        ASSERT_TRUE(bAttachUiTables(pBlock, pConstantUiTables()));
        BindItemsToState(pBlock);
    }
}

// ---- the whole-state and initial drivers ----------------------------------------------------------

TEST_F(Resolve, ResolveAllInformsAndApplies)
{
    Set(804, 2);
    Set(130, 1);
    OpenPage();
    vSnapshotItemValues(pBlock);
    // Written after the snapshot, while 130 was set before it. So 176 is the only collected change
    // and 130 is the one that gives way.
    Set(176, 3);
    vCollectChangedItems(pBlock);
    rx::ui::ScriptedResponder r;
    rx::ui::ScopedResponder scope(r.AsResponder());
    ResolveAllSettings(page, pBlock);
    ASSERT_EQ(r.Count(RequestKind::MessageBox), 1u);
    const auto& box = r.Seen().back();
    EXPECT_EQ(box.title, Text(22101));
    // The whole-state driver informs with a plain OK and applies the result; there is no answer
    // that could take it back.
    EXPECT_EQ(box.style & 0xF, static_cast<UINT>(MB_OK));
    EXPECT_EQ(box.text.rfind(Text(22102), 0), 0u);
    for (WORD it : {2921, 2923, 2925, 2927}) {
        LPCWSTR cap = GetItemCaption(it);
        // An empty caption is skipped, because the search text would shrink to the bare arrow,
        // which occurs in every adjustment line.
        if (cap != nullptr && cap[0] != 0)
            EXPECT_EQ(box.text.find(std::u16string(cap) + u" =>"), std::u16string::npos);
    }
    EXPECT_EQ(Cur(130), 0);
    EXPECT_EQ(Cur(176), 3);
    ExpectFixedPoint(176);
}

TEST_F(Resolve, PrintTypeAdjustmentTakesPrecedenceInItsRound)
{
    // Recalled together: print type 3 with stapling and punching. The first
    // round proposes both directions; only the print type's change survives
    // it, and the finishing settings are judged again against print type 1.
    Set(804, 2);
    Set(828, 2);
    OpenPage();
    vSnapshotItemValues(pBlock);
    Set(130, 1);
    Set(136, 1);
    Set(176, 3);
    vCollectChangedItems(pBlock);
    rx::ui::ScriptedResponder r;
    rx::ui::ScopedResponder scope(r.AsResponder());
    ResolveAllSettings(page, pBlock);
    // Unlike the test before, 130 and 136 are set after the snapshot and count as changes too. The
    // print type falls back to 1, and with that the finishing settings no longer have to move.
    EXPECT_EQ(Adjusted(), (Pairs{{176, 1}}));
    EXPECT_EQ(Cur(176), 1);
    EXPECT_EQ(Cur(130), 1);
    EXPECT_EQ(Cur(136), 1);
    ExpectFixedPoint(176);
}

TEST_F(Resolve, ResolveAllListsCopiesAsANumber)
{
    WithTransparencies();
    OpenPage();
    vSnapshotItemValues(pBlock);
    // Written after the snapshot so that it is collected. Interleaving then forces the 4 copies
    // down to 1.
    pBlock->Copies.sCurrent = 4;
    vCollectChangedItems(pBlock);
    rx::ui::ScriptedResponder r;
    rx::ui::ScopedResponder scope(r.AsResponder());
    ResolveAllSettings(page, pBlock);
    EXPECT_EQ(Adjusted(), (Pairs{{103, 1}}));
    ASSERT_EQ(r.Count(RequestKind::MessageBox), 1u);
    LPCWSTR cap = GetItemCaption(103);
    // The value of an edit is printed as digits, in the same caption and arrow form as the other
    // adjustments.
    const std::u16string line = std::u16string(cap ? cap : u"") + u" => 1 \n";
    EXPECT_NE(r.Seen().back().text.find(line), std::u16string::npos) << rx::ToUtf8(r.Seen().back().text);
    EXPECT_EQ(Cur(103), 1);
}

TEST_F(Resolve, InitialResolutionDefersItsNoticeOnce)
{
    Set(804, 2);
    Set(130, 1);
    Set(176, 3);
    // Runs without a window: the values are corrected at once, but the notice is stored in the
    // block until a page can show it.
    ResolveInitialSettings(nullptr, pBlock);
    ASSERT_NE(pBlock->pDeferredOutcome, nullptr);
    // Both rules of the pair fire; the print type takes precedence.
    EXPECT_EQ(Cur(176), 1);
    EXPECT_EQ(Cur(130), 1);
    // Points into the stored outcome, so it is read before the notice is shown; after that the
    // block no longer holds the record.
    const auto* d = static_cast<const DEFERREDOUTCOME*>(pBlock->pDeferredOutcome);
    EXPECT_EQ(d->Context.cAdjustments, g_seen.adjustments.size());
    EXPECT_EQ(Adjusted(), (Pairs{{176, 1}}));
    // The stored outcome and this flag are separate, and the test raises the flag by hand. Showing
    // the notice has to clear both, which is why the second call stays silent.
    pBlock->bDeferredOutcomePending = TRUE;
    rx::ui::ScriptedResponder r;
    rx::ui::ScopedResponder scope(r.AsResponder());
    vShowPendingConflictNotice(nullptr, pBlock);
    EXPECT_EQ(pBlock->pDeferredOutcome, nullptr);
    EXPECT_FALSE(pBlock->bDeferredOutcomePending);
    const size_t shown = r.Count(RequestKind::MessageBox);
    ASSERT_EQ(shown, 1u);
    EXPECT_EQ(r.Seen().back().text.rfind(Text(22221), 0), 0u);
    vShowPendingConflictNotice(nullptr, pBlock);
    EXPECT_EQ(r.Count(RequestKind::MessageBox), shown);
}

TEST_F(Resolve, PageEntryResolution)
{
    Set(804, 2);
    Set(828, 2);
    Set(130, 1);
    Set(176, 3);
    OpenPage(200);
    for (SHORT origin : {3360, 3354}) {
        SCOPED_TRACE(origin);
        // The previous pass left 176 at 1, so the clash is set up anew for each origin.
        Set(130, 1);
        Set(176, 3);
        rx::ui::ScriptedResponder r;
        rx::ui::ScopedResponder scope(r.AsResponder());
        ResolveSettingsForPageEntry(page, pBlock, origin);
        // Origin and mode apply to this one resolution and must be back at 0, or later changes
        // would run as page entries.
        EXPECT_EQ(pBlock->wOriginDialog, 0);
        EXPECT_EQ(pBlock->wResolveMode, 0);
        EXPECT_FALSE(g_seen.adjustments.empty());
        // The stub of 3360 says nothing; 3354 tells what moved.
        EXPECT_EQ(r.Count(RequestKind::MessageBox), origin == 3354 ? 1u : 0u);
        // The count is checked again because back() on an empty list is undefined, and the EXPECT
        // above does not stop the test.
        if (origin == 3354 && r.Count(RequestKind::MessageBox) == 1)
            EXPECT_EQ(r.Seen().back().title, Text(21021));
        EXPECT_EQ(Cur(176), 1);
    }
}

TEST_F(Resolve, UnknownItemChangesNothing)
{
    OpenPage();
    // A marker value: if the unknown item led to any reset of the block, the 9 would be lost.
    pBlock->Intensity.sCurrent = 9;
    rx::ui::ScriptedResponder r;
    rx::ui::ScopedResponder scope(r.AsResponder());
    OnSettingChanged(page, pBlock, 9999);
    // The item is turned away before a resolution starts, so not even an empty one is recorded.
    EXPECT_EQ(g_seen.resolutions, 0);
    EXPECT_EQ(r.Count(RequestKind::MessageBox), 0u);
    EXPECT_EQ(pBlock->Intensity.sCurrent, 9);
    EXPECT_EQ(pBlock->wResolveMode, 0);
}

// Works on a bare context to check the index argument: entries before it belong to earlier rounds
// and stay. From index 1, items 136 and 201 go and 176 moves up from index 2 to 1, leaving 130 and
// 176.
TEST_F(Resolve, KeepPrecedenceDropsTheOthersOfTheRound)
{
    RESOLVECONTEXT c{};
    ASSERT_TRUE(bCreateResolveContext(&c));
    bAppendAdjustment(&c, 130, 0, 2);   // an earlier round
    // This round (from 1 on): punch, the print type and the front cover.
    bAppendAdjustment(&c, 136, 0, 2);
    bAppendAdjustment(&c, 176, 1, 2);
    bAppendAdjustment(&c, 201, 0, 2);
    KeepPrecedenceAdjustments(&c, 1);
    ASSERT_EQ(c.cAdjustments, 2);
    EXPECT_EQ(c.pAdjustments[0].wItem, 130);
    EXPECT_EQ(c.pAdjustments[1].wItem, 176);
    KeepPrecedenceAdjustments(&c, 0);   // a round from the start: only 176 stays
    // Starting at 0 puts 130 in the same round as the print type, so it is dropped as well.
    EXPECT_EQ(c.cAdjustments, 1);
    vFreeResolveContext(&c);
}

}  // namespace
