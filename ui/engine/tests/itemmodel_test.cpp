// The item model on a block built from a default DEVMODE: lookups, the
// display name, combo selections, the control tests, and blocks bound in
// turn and from two threads.
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/itemnames.h"
#include "engine_fixture.h"
#include "rx/winuser.h"
#include "rx/wstr.h"
#include "settings/papercat.h"

namespace {

std::u16string Text(LPCWSTR p) { return p != nullptr ? std::u16string(p) : std::u16string(u"<null>"); }

class ItemModel : public enginefx::EngineFixture {};

TEST_F(ItemModel, UnknownIdsAndSharedLists)
{
    // 308 has no row.
    EXPECT_EQ(ItemCurrentValue(308), -1);
    EXPECT_EQ(ItemDefaultValue(308), -1);
    EXPECT_EQ(GetItemKind(308), -1);
    EXPECT_EQ(GetItemDialogId(308), 0xFFFF);
    EXPECT_EQ(GetItemPageMask(308), -1);
    EXPECT_EQ(GetItemValueClass(308), -1);
    EXPECT_EQ(GetItemRuleFlag(308), 0u);
    EXPECT_EQ(GetItemValuePtr(308), nullptr);
    EXPECT_EQ(GetItemCaption(308), nullptr);
    const SHORT onePerSheet = pBlock->POD_OnePerSheet_Check.sCurrent;
    SetItemCurrentValue(308, 1);
    EXPECT_EQ(pBlock->POD_OnePerSheet_Check.sCurrent, onePerSheet);

    // The two orientation buttons share one list.
    EXPECT_EQ(GetItemValuePtr(106), GetItemValuePtr(107));
    SetItemCurrentValue(106, 2);
    EXPECT_EQ(ItemCurrentValue(107), 2);
    EXPECT_EQ(pBlock->lpOrientation->sCurrent, 2);
    EXPECT_EQ(RadioButtonValue(107), 2);
    EXPECT_EQ(RadioButtonValue(845), 4);
    EXPECT_EQ(RadioButtonValue(108), -1);

    // A combo's current value moves; its current index stays.
    const SHORT index = pBlock->lpMediaSource->sCurrentIndex;
    SetItemCurrentValue(120, 270);
    EXPECT_EQ(pBlock->lpMediaSource->sCurrent, 270);
    EXPECT_EQ(pBlock->lpMediaSource->sCurrentIndex, index);
    EXPECT_EQ(pBlock->lpMediaSource->sApplied, ItemDefaultValue(120));

    // Kinds, dialogs, masks and flags as the table gives them.
    EXPECT_EQ(GetItemKind(151), ITEMKIND_BUTTON);
    EXPECT_EQ(GetItemValuePtr(151), nullptr);
    EXPECT_EQ(GetItemPageMask(151), 12);
    EXPECT_EQ(GetItemValueClass(151), 2);
    EXPECT_EQ(GetItemRuleFlag(886), 1u);
    EXPECT_EQ(GetItemRuleFlag(842), 1u);
    EXPECT_EQ(GetItemRuleFlag(804), 0u);
    EXPECT_EQ(GetItemDialogId(3300), 2910);
    EXPECT_EQ(GetItemValuePtr(3300), pBlock->p500);
    EXPECT_EQ(GetItemValuePtr(3313), &pBlock->p513);
    EXPECT_EQ(GetItemValuePtr(846), &pBlock->p234);
}

TEST_F(ItemModel, TextsAndOwners)
{
    // 114 with 257 names the catalogue's paper, not the caption row.
    EXPECT_EQ(Text(GetItemValueText(114, 257)), Text(GetPaperName(257)));
    EXPECT_EQ(Text(GetItemValueText(120, 270)), Text(GetResourceString(21541)));
    EXPECT_EQ(GetItemValueText(120, 3), nullptr);
    // 605: values 2 and 3 share one caption; the first row wins.
    EXPECT_EQ(ItemValueOfCaption(605, GetResourceString(20511)), 2);
    EXPECT_EQ(ItemValueOfCaption(605, u"no such text"), -1);
    // The tray media items name their tray's current value.
    SetItemCurrentValue(120, 2);
    WCHAR name[256];
    ASSERT_TRUE(ItemDisplayName(3311, name, 256));
    EXPECT_EQ(std::u16string(name), Text(GetResourceString(21675)) + u"(" + Text(GetResourceString(21532)) + u")");
    ASSERT_TRUE(ItemDisplayName(122, name, 256));
    EXPECT_EQ(std::u16string(name), Text(GetResourceString(20010)));
    EXPECT_FALSE(ItemDisplayName(122, nullptr, 256));
    EXPECT_EQ(RefreshItemOnOwnerDialog(nullptr, 701, 1), 700);
}

// Every item has the name of its setting, and the names agree with the
// binding: controls of one name share one value record, controls of two
// names never do.
TEST_F(ItemModel, SettingNamesFollowTheBinding)
{
    const UITABLES* t = pConstantUiTables();
    std::map<std::string, const void*> byName;
    std::map<const void*, std::string> byRecord;
    for (int i = 0; i < t->cItems; ++i) {
        const WORD id = t->pItems[i].wId;
        const char* name = ItemSettingName(id);
        ASSERT_NE(name, nullptr) << id;
        const void* record = GetItemValuePtr(id);
        if (record == nullptr)
            continue;
        auto [n, newName] = byName.emplace(name, record);
        EXPECT_EQ(n->second, record) << id << " " << name;
        auto [r, newRecord] = byRecord.emplace(record, name);
        EXPECT_EQ(r->second, name) << id;
    }
    EXPECT_STREQ(ItemSettingName(176), "lpPRNType");
    EXPECT_STREQ(ItemSettingName(847), "Option215_Check");
    EXPECT_EQ(ItemSettingName(308), nullptr);
    // The radio values the engine reads are the shared rows.
    EXPECT_EQ(t->pRadioValues, kRadioButtonValues);
}

TEST_F(ItemModel, DeviceOptionBinderTakesTheExtraIds)
{
    const struct {
        WORD id;
        const void* record;
    } rows[] = {
        {806, pBlock->lpHardDisk},       {810, pBlock->lpMemory},          {820, pBlock->lpFinisher},
        {867, pBlock->lpPerfectBindUnit}, {847, &pBlock->p238},            {804, pBlock->lpOutputUnit},
        {845, pBlock->lpPDLType},         {111, nullptr},                  {900, nullptr},
    };
    for (const auto& r : rows)
        EXPECT_EQ(pBindDeviceOptionItem(pBlock, r.id), r.record) << r.id;
    // An id the binder knows but the item table does not is still unknown
    // to the lookups.
    EXPECT_EQ(GetItemValuePtr(806), nullptr);
}

TEST_F(ItemModel, ControlTests)
{
    // Forms cannot be made in graphics mode 2 with PDL 1.
    pBlock->lpGraphicsMode->sCurrent = 2;
    pBlock->lpPDLType->sCurrent = 1;
    EXPECT_FALSE(bFormCreateEnabled(nullptr, pBlock, 402, 400));
    pBlock->lpPDLType->sCurrent = 4;
    EXPECT_TRUE(bFormCreateEnabled(nullptr, pBlock, 402, 400));

    // Copies: off while the interleave is on and the tray holds
    // transparencies; off for a paper source the list does not hold.
    SetItemCurrentValue(120, 7);
    EXPECT_TRUE(bCopiesControlsEnabled(nullptr, pBlock, 103, 100));
    SetItemCurrentValue(2913, 1);
    SetItemCurrentValue(3310, 2);
    EXPECT_FALSE(bCopiesControlsEnabled(nullptr, pBlock, 103, 100));
    SetItemCurrentValue(3310, 1);
    EXPECT_TRUE(bCopiesControlsEnabled(nullptr, pBlock, 103, 100));
    SetItemCurrentValue(120, 99);
    EXPECT_FALSE(bCopiesControlsEnabled(nullptr, pBlock, 103, 100));
    EXPECT_FALSE(bOhpInterleaveEnabled(nullptr, pBlock, 2913, 2910));

    // Interleave: some allowed tray holds transparencies and another tray
    // (not the current one) holds something else.
    SetItemCurrentValue(2913, 0);
    SetItemCurrentValue(120, 7);
    vComputeControlEnableStates(nullptr, pBlock);
    MEDIATYPELIST& m = pBlock->MediaTypeList;
    for (auto& row : m.aRow)
        row.MediaType = 2;
    EvaluateAllOptions(pBlock, 3300);
    EXPECT_FALSE(bOhpInterleaveEnabled(nullptr, pBlock, 2913, 2910));  // every tray: transparencies
    for (auto& row : m.aRow)
        row.MediaType = 1;
    EXPECT_FALSE(bOhpInterleaveEnabled(nullptr, pBlock, 2913, 2910));  // none holds them
    m.aRow[2].MediaType = 2;  // tray 2
    EXPECT_TRUE(bOhpInterleaveEnabled(nullptr, pBlock, 2913, 2910));
    // The interleave tray's own flag is put back.
    EXPECT_EQ(IsControlEnabled(2024), 0u);
}

// A user paper may carry the name of a standard paper: the combo's
// position decides between them.
TEST_F(ItemModel, ComboSelectionByPosition)
{
    HWND page = CreateWindowExW(0, u"#32770", u"page", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                                nullptr);
    ASSERT_NE(page, nullptr);
    HWND combo = CreateWindowExW(0, u"COMBOBOX", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 0, 0, 100, 200, page,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(111)), nullptr, nullptr);
    ASSERT_NE(combo, nullptr);
    OPTIONLIST* l = pBlock->lpMediaSize;
    OPTIONRECORD* rec = pOptionRecords(l);
    const int a4 = IndexOf(111, 9), user = IndexOf(111, 513), letter = IndexOf(111, 1);
    ASSERT_GE(a4, 0);
    ASSERT_GE(user, 0);
    std::u16string name(rec[a4].szName);
    ASSERT_FALSE(name.empty());
    rx::WCopy(rec[user].szName, 64, name);
    rec[letter].sState = 4;  // a disallowed option is not in the combo
    int pos = 0, userPos = -1, a4Pos = -1;
    for (SHORT i = 0; i < l->sCount; ++i) {
        rec[i].sState = i == letter ? 4 : 1;
        if (rec[i].sState != 1)
            continue;
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(rec[i].szName));
        if (i == user)
            userPos = pos;
        if (i == a4)
            a4Pos = pos;
        ++pos;
    }
    // The combo does not sort, so its positions are the allowed options'.
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(userPos), 0);
    ReadComboSelection(page, 111, l, pBlock);
    EXPECT_EQ(l->sCurrent, 513);
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(a4Pos), 0);
    ReadComboSelection(page, 111, l, pBlock);
    EXPECT_EQ(l->sCurrent, 9);
    // A text without an option leaves the value alone.
    const LRESULT odd = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"no such paper"));
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(odd), 0);
    ReadComboSelection(page, 111, l, pBlock);
    EXPECT_EQ(l->sCurrent, 9);
    EXPECT_EQ(ComboIndexOfValue(l, 9), a4Pos);
    EXPECT_EQ(ComboIndexOfValue(l, 1), 0xFFFF);
    EXPECT_EQ(OptionIndexOfValue(l, 1), letter);
    DestroyWindow(page);
}

// Each block keeps its own bound records; destroying one unbinds it.
// Threads bound to one block end in an order that takes their slots from
// the front, the middle and the end of the registry; destroying the block
// still unbinds every thread that remains, and leaves this thread's own.
TEST_F(ItemModel, ThreadsEndingInAnyOrderLeaveTheOthersUnbindable)
{
    DRVDEVMODE copy = dm;
    UIPARAMBLOCK* shared = nullptr;
    ASSERT_TRUE(bCreateUiParamBlock(pdb, &shared, &copy, 0, hPrinter));
    BindItemsToState(pBlock);
    constexpr int kThreads = 5;
    const bool ends[kThreads] = {true, false, true, false, true};
    std::promise<void> bound[kThreads], leave[kThreads], destroyed;
    std::promise<UIPARAMBLOCK*> after[kThreads];
    std::shared_future<void> gone = destroyed.get_future().share();
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i, go = leave[i].get_future()] {
            BindItemsToState(shared);
            bound[i].set_value();
            if (ends[i]) {
                go.wait();
                return;
            }
            gone.wait();
            after[i].set_value(pBoundUiBlock());
        });
        bound[i].get_future().wait();  // the slots join in this order
    }
    for (int i : {4, 2, 0}) {
        leave[i].set_value();
        threads[static_cast<size_t>(i)].join();
    }
    vDestroyUiParamBlock(&shared);
    destroyed.set_value();
    for (int i : {1, 3}) {
        EXPECT_EQ(after[i].get_future().get(), nullptr) << i;
        threads[static_cast<size_t>(i)].join();
    }
    EXPECT_EQ(pBoundUiBlock(), pBlock);
}

TEST_F(ItemModel, TwoBlocksInTurnAndOnTwoThreads)
{
    DRVDEVMODE copy = dm;
    UIPARAMBLOCK* other = nullptr;
    ASSERT_TRUE(bCreateUiParamBlock(pdb, &other, &copy, 0, hPrinter));
    BindItemsToState(pBlock);
    SetItemCurrentValue(120, 258);
    BindItemsToState(other);
    SetItemCurrentValue(120, 2);
    EXPECT_EQ(ItemCurrentValue(120), 2);
    BindItemsToState(pBlock);
    EXPECT_EQ(ItemCurrentValue(120), 258);

    // Another thread bound to the other block reads its values meanwhile.
    std::promise<void> bound, destroyed;
    std::promise<SHORT> before, after;
    std::thread t([&] {
        BindItemsToState(other);
        before.set_value(ItemCurrentValue(120));
        bound.set_value();
        destroyed.get_future().wait();
        after.set_value(ItemCurrentValue(120));  // its block is gone: unknown
    });
    bound.get_future().wait();
    EXPECT_EQ(before.get_future().get(), 2);
    EXPECT_EQ(ItemCurrentValue(120), 258);
    vDestroyUiParamBlock(&other);
    destroyed.set_value();
    EXPECT_EQ(after.get_future().get(), -1);
    t.join();
    EXPECT_EQ(ItemCurrentValue(120), 258);
    EXPECT_EQ(pBoundUiBlock(), pBlock);
    // Destroying the bound block unbinds this thread too.
    DRVDEVMODE third = dm;
    ASSERT_TRUE(bCreateUiParamBlock(pdb, &other, &third, 0, hPrinter));
    BindItemsToState(other);
    vDestroyUiParamBlock(&other);
    EXPECT_EQ(pBoundUiBlock(), nullptr);
    EXPECT_EQ(ItemCurrentValue(120), -1);
    EXPECT_EQ(GetItemKind(120), -1);
    BindItemsToState(pBlock);
}

}  // namespace
