// The test page of the resolution tests (test_page.h).
#include "test_page.h"

#include <vector>

#include "engine/engine.h"
#include "settings/uiparam.h"

namespace testpage {

namespace {

// The block being edited is shared by the whole page code, so one page works at a time: a second
// Create replaces the pointer. While it is null, PageProc ignores commands.
UIPARAMBLOCK* g_block = nullptr;
// True while Fill writes the controls. Setting an edit's text sends EN_CHANGE to the dialog, which
// would otherwise reach OnSettingChanged as if it were a change.
bool g_filling = false;
bool g_busy = false;
int g_changes = 0;

constexpr DWORD kCombo = WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL;
constexpr DWORD kCheck = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kRadio = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON;
constexpr DWORD kEdit = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_NUMBER;
constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// The item controls of pages 100 and 200.
constexpr WORD kCombos[] = {125, 127, 129, 111, 114, 120, 122, 174, 176, 139, 172, 141, 131, 186, 3310, 3311, 3312,
                            212, 214, 247, 3330, 3331, 3332, 3350, 3351, 3352};
constexpr WORD kChecks[] = {123, 124, 155, 142, 143, 157, 130, 136, 177, 3313, 201, 205, 314, 215, 3333, 3353};
constexpr WORD kRadios[] = {106, 107, 163, 164, 202, 203, 206, 207};
constexpr WORD kEdits[] = {103, 116};
constexpr WORD kButtons[] = {151, 237};

// Lays the controls out in one column, 14 units apart. The 54 items start at y = 4 and the last at
// 4 + 53 * 14 = 746, which fits the 900-unit dialog of Create; longer id lists need a taller one.
std::vector<rx::ui::DialogItem> Items()
{
    std::vector<rx::ui::DialogItem> v;
    short y = 4;
    auto add = [&](const WCHAR* cls, int id, DWORD style, short cx, short cy) {
        v.push_back({cls, nullptr, id, style, 4, y, cx, cy});
        y = static_cast<short>(y + 14);
    };
    // The height of 100 given to a combo is that of its dropped-down list, so the 14-unit step
    // does not make the closed boxes overlap.
    for (WORD id : kCombos)
        add(u"COMBOBOX", id, kCombo, 120, 100);
    for (WORD id : kChecks)
        add(u"BUTTON", id, kCheck, 120, 12);
    bool first = true;
    for (WORD id : kRadios) {
        // WS_GROUP opens a new radio group, and a click on an auto radio button clears the others
        // of its group. The pairs are 106/107, 163/164, 202/203 and 206/207; without the flag on
        // 163, a click there would clear 106 or 107.
        add(u"BUTTON", id, kRadio | (first || id == 163 || id == 202 || id == 206 ? WS_GROUP : 0), 120, 12);
        first = false;
    }
    for (WORD id : kEdits)
        add(u"EDIT", id, kEdit, 40, 12);
    for (WORD id : kButtons)
        add(u"BUTTON", id, kButton, 60, 14);
    return v;
}

void FillCombo(HWND hPage, WORD item)
{
    HWND h = GetDlgItem(hPage, item);
    SendMessageW(h, CB_RESETCONTENT, 0, 0);
    OPTIONLIST* l = static_cast<OPTIONLIST*>(GetItemValuePtr(item));
    // An item without an option list leaves its combo empty.
    if (l == nullptr)
        return;
    // The option states have to be evaluated before the loop, which reads sState to decide what is
    // listed.
    EvaluateAllOptions(g_block, item);
    const OPTIONRECORD* rec = pOptionRecords(l);
    int sel = -1, pos = 0;
    for (SHORT i = 0; i < l->sCount; ++i) {
        // Skipped options make pos fall behind i: states 1, 0, 1 put options 0 and 2 at combo
        // positions 0 and 1. The combo has no CBS_SORT, so CB_ADDSTRING appends and pos is the
        // index of the new row.
        if (rec[i].sState != 1)
            continue;
        SendMessageW(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(rec[i].szName));
        SendMessageW(h, CB_SETITEMDATA, static_cast<WPARAM>(pos), rec[i].sValue);
        if (rec[i].sValue == l->sCurrent)
            sel = pos;
        ++pos;
    }
    // When the current value is not among the allowed options, sel is still -1 and the combo shows
    // no selection.
    SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(sel), 0);
}

INT_PTR CALLBACK PageProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM)
{
    if (msg == WM_INITDIALOG)
        return TRUE;
    // A page ignores the notifications its own updates cause while a change
    // is being resolved or the controls are being filled.
    if (msg != WM_COMMAND || g_filling || g_busy || g_block == nullptr)
        return FALSE;
    const WORD id = LOWORD(wParam), code = HIWORD(wParam);
    // The code is tested without looking at the control's class, which works because the three
    // values differ: BN_CLICKED is 0, CBN_SELCHANGE 1 and EN_CHANGE 0x300.
    if (code == CBN_SELCHANGE || code == BN_CLICKED || code == EN_CHANGE) {
        ++g_changes;
        // The flag covers only the resolution; the refill afterwards is guarded by g_filling. The
        // refill is needed because resolving one item may change the values and allowed options of
        // others.
        g_busy = true;
        OnSettingChanged(hDlg, g_block, static_cast<SHORT>(id));
        g_busy = false;
        Fill(hDlg);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

HWND Create(UIPARAMBLOCK* pBlock, WORD wDialog)
{
    static const std::vector<rx::ui::DialogItem> items = Items();
    rx::ui::RegisterDialogTemplate(kModule, kTemplate,
                                   {u"Test page", WS_POPUP | WS_CAPTION, 0, 0, 140, 900, nullptr, 9, items});
    g_block = pBlock;
    g_changes = 0;
    // The dialog id has to be in the block before Fill runs, since the enable states are computed
    // from the block.
    pBlock->wCurrentDialog = wDialog;
    HWND h = CreateDialogParamW(kModule, MAKEINTRESOURCEW(kTemplate), nullptr, PageProc, 0);
    if (h != nullptr) {
        ShowWindow(h, SW_SHOW);
        Fill(h);
    }
    return h;
}

void Fill(HWND hPage)
{
    g_filling = true;
    // Binding comes first because the item reads below go by item id alone and need the ids to
    // refer to this block.
    BindItemsToState(g_block);
    vComputeControlEnableStates(hPage, g_block);
    for (WORD id : kCombos)
        FillCombo(hPage, id);
    for (WORD id : kChecks)
        SendDlgItemMessageW(hPage, id, BM_SETCHECK, ItemCurrentValue(static_cast<SHORT>(id)) == 1 ? BST_CHECKED : 0, 0);
    for (WORD id : kRadios)
        SendDlgItemMessageW(hPage, id, BM_SETCHECK,
                            RadioButtonValue(static_cast<SHORT>(id)) == ItemCurrentValue(static_cast<SHORT>(id))
                                ? BST_CHECKED
                                : 0,
                            0);
    // The cast to WORD keeps a negative SHORT from being widened: -1 is shown as 65535, not
    // 4294967295.
    for (WORD id : kEdits)
        SetDlgItemInt(hPage, id, static_cast<WORD>(ItemCurrentValue(static_cast<SHORT>(id))), FALSE);
    vApplyControlEnableStates(hPage, g_block);
    g_filling = false;
}

int ComboPosition(HWND hPage, WORD wItem, SHORT sValue)
{
    HWND h = GetDlgItem(hPage, wItem);
    const int n = static_cast<int>(SendMessageW(h, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i)
        if (static_cast<SHORT>(SendMessageW(h, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == sValue)
            return i;
    return -1;
}

// Looks through the whole option list without testing sState. The added row lasts until the next
// Fill, which rebuilds the combo from the allowed options.
bool Offer(HWND hPage, WORD wItem, SHORT sValue)
{
    if (ComboPosition(hPage, wItem, sValue) >= 0)
        return true;
    OPTIONLIST* l = static_cast<OPTIONLIST*>(GetItemValuePtr(wItem));
    if (l == nullptr)
        return false;
    const OPTIONRECORD* rec = pOptionRecords(l);
    for (SHORT i = 0; i < l->sCount; ++i)
        if (rec[i].sValue == sValue) {
            HWND h = GetDlgItem(hPage, wItem);
            const LRESULT pos = SendMessageW(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(rec[i].szName));
            SendMessageW(h, CB_SETITEMDATA, static_cast<WPARAM>(pos), sValue);
            return true;
        }
    return false;
}

bool Choose(HWND hPage, WORD wItem, SHORT sValue)
{
    const int pos = ComboPosition(hPage, wItem, sValue);
    return pos >= 0 && rx::ui::SelectComboItem(GetDlgItem(hPage, wItem), pos);
}

bool ClickItem(HWND hPage, WORD wItem) { return rx::ui::Click(GetDlgItem(hPage, wItem)); }

bool TypeNumber(HWND hPage, WORD wItem, const std::u16string& text)
{
    return rx::ui::ReplaceText(GetDlgItem(hPage, wItem), text);
}

int ChangeCount() { return g_changes; }

}  // namespace testpage
