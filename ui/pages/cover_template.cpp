// Templates of the per-page settings and covers page (200, 454 x 255) and of
// its dialogs: the list name dialog (2440, 176 x 65), the per-page setting
// dialog (2400, 224 x 208), and the punch-hole (3354), staple (3360), tab
// paper (2720) and tab text font (2450) dialogs, which hold what their
// procedures require. The page carries the buttons of the staple and
// punch-hole dialogs (260, 259) in a finishing frame beside the cover tray.
#include "pages/cover_page.h"

namespace rxpi {

namespace {

// Describes the page and its dialogs as constant data, without a resource script. Shared styles
// are built up from C, each table lists its controls as class, text, id, style, position and size
// in dialog units, and a small function joins a table with title, window style, size and font. The
// order within a table matters: it is the tab order, it bounds the radio groups, and it decides
// which control a label's access key reaches. The ids must match those the page and dialog code
// uses. The last two functions hand out bare tables with their lengths.
constexpr DWORD C = WS_CHILD | WS_VISIBLE;
constexpr DWORD TAB = C | WS_TABSTOP;
constexpr DWORD LABEL = C | SS_LEFT;
constexpr DWORD GROUP = C | BS_GROUPBOX;
// The height given in a table for a combo includes its dropped list, which is why rows only 16
// units apart can hold combos 100 high.
constexpr DWORD COMBO = TAB | CBS_DROPDOWNLIST | WS_VSCROLL;
constexpr DWORD CHECK = TAB | BS_AUTOCHECKBOX;
// Windows unchecks the other automatic radio buttons of the same group, so the tables must mark
// where each group starts with WS_GROUP.
constexpr DWORD RADIO = TAB | BS_AUTORADIOBUTTON;
constexpr DWORD PUSH = TAB | BS_PUSHBUTTON;
constexpr DWORD DEFPUSH = TAB | BS_DEFPUSHBUTTON;
constexpr DWORD EDIT = TAB | WS_BORDER | ES_AUTOHSCROLL;
// Takes digits only, so it does not suit a field that may need a sign or a decimal point.
constexpr DWORD NUMEDIT = EDIT | ES_NUMBER;
// There is no UDS_AUTOBUDDY, so a spin control works on its edit only after the dialog code joins
// them with UDM_SETBUDDY. It is no tab stop; the arrow keys work from the edit.
constexpr DWORD SPIN = C | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS;
// Windows draws nothing for these; the parent paints them on WM_DRAWITEM. They are no tab stops,
// as they serve as picture areas.
constexpr DWORD OWNERBTN = C | BS_OWNERDRAW;
constexpr DWORD DIALOG = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
// LVS_OWNERDRAWFIXED sends each row to the parent as WM_DRAWITEM, which is what vDrawPageListRow
// needs. LVS_SINGLESEL matters to iGetSelectedPageEntry, which asks for one selected row, and the
// selection stays visible while a button has the focus.
constexpr DWORD LISTVIEW = TAB | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDRAWFIXED;

// WS_GROUP on 202, 206 and 163 keeps the three radio pairs apart; without it, choosing a back
// cover button could clear the front one. A label must stand directly before its control, as 209
// does before 212, so that its access key moves the focus there. Items 257 and 258 lack WS_VISIBLE
// and so do not show.
const rx::ui::DialogItem kCoverItems[] = {
    {u"BUTTON", nullptr, -1, GROUP, 6, 4, 88, 48},
    {u"BUTTON", u"ｵﾓﾃ表紙(&F)", 201, CHECK | WS_GROUP, 12, 4, 64, 10},
    {u"BUTTON", u"白紙(&L)", 202, RADIO | WS_GROUP, 18, 20, 60, 10},
    {u"BUTTON", u"印刷", 203, RADIO, 18, 34, 60, 10},
    {u"BUTTON", nullptr, -1, GROUP, 98, 4, 88, 48},
    {u"BUTTON", u"ｳﾗ表紙(&B)", 205, CHECK | WS_GROUP, 104, 4, 64, 10},
    {u"BUTTON", u"白紙(&K)", 206, RADIO | WS_GROUP, 110, 20, 60, 10},
    {u"BUTTON", u"印刷", 207, RADIO, 110, 34, 60, 10},
    {u"BUTTON", u"ｵﾓﾃ表紙/ｳﾗ表紙", 227, GROUP, 6, 56, 180, 32},
    {u"STATIC", u"給紙ﾄﾚｲ(&P)", 209, LABEL, 12, 70, 50, 10},
    {u"COMBOBOX", nullptr, 212, COMBO | WS_GROUP, 64, 68, 116, 120},
    {u"BUTTON", u"仕上げ", -1, GROUP, 190, 56, 137, 32},
    {u"BUTTON", u"ｽﾃｰﾌﾟﾙ(&A)...", 260, PUSH | WS_GROUP, 196, 68, 62, 14},
    {u"BUTTON", u"ﾊﾟﾝﾁ穴(&H)...", 259, PUSH, 262, 68, 60, 14},
    {u"BUTTON", nullptr, 243, GROUP, 6, 92, 321, 158},
    {u"BUTTON", u"ﾍﾟｰｼﾞ単位設定(&S)", 215, CHECK | WS_GROUP, 12, 92, 84, 10},
    {u"STATIC", u"ﾘｽﾄ名(&N)", 246, LABEL, 12, 108, 40, 10},
    {u"COMBOBOX", nullptr, 247, COMBO | WS_GROUP, 54, 106, 120, 120},
    {u"BUTTON", u"ﾘｽﾄ名編集(&E)...", 248, PUSH, 180, 105, 70, 14},
    {u"SysListView32", u"List1", 249, LISTVIEW, 12, 124, 288, 104},
    {u"BUTTON", u"追加(&D)...", 250, PUSH, 12, 232, 56, 14},
    {u"BUTTON", u"編集(&I)...", 251, PUSH, 72, 232, 56, 14},
    {u"BUTTON", u"削除(&T)", 252, PUSH, 132, 232, 56, 14},
    {u"BUTTON", u"UP", 257, WS_CHILD | BS_GROUPBOX, 304, 150, 18, 18},
    {u"BUTTON", u"DOWN", 258, WS_CHILD | BS_GROUPBOX, 304, 176, 18, 18},
    {u"BUTTON", u"設定の保存/呼出(&V)...", 256, PUSH, 196, 8, 100, 14},
    {u"BUTTON", nullptr, 165, GROUP, 331, 4, 119, 230},
    {u"BUTTON", nullptr, 166, OWNERBTN, 336, 13, 109, 123},
    {u"BUTTON", nullptr, 167, OWNERBTN, 336, 139, 109, 58},
    {u"STATIC", u"ﾋﾞｭｰ (&W):", 168, LABEL, 336, 202, 36, 10},
    {u"BUTTON", u"用紙", 163, RADIO | WS_GROUP, 374, 201, 32, 10},
    {u"BUTTON", u"本体", 164, RADIO, 410, 201, 32, 10},
    {u"BUTTON", u"標準に戻す(&R)", 237, PUSH, 378, 236, 70, 14},
    {u"BUTTON", nullptr, 239, OWNERBTN, 0, 0, 1, 1},
};

// With the ids IDOK and IDCANCEL, Enter and Esc reach the dialog procedure as ordinary WM_COMMAND
// messages.
const rx::ui::DialogItem kListNameItems[] = {
    {u"STATIC", u"ﾘｽﾄ名(&N)", 2442, LABEL, 8, 12, 40, 10},
    {u"EDIT", nullptr, 2443, EDIT, 50, 10, 118, 13},
    {u"BUTTON", u"OK", IDOK, DEFPUSH, 64, 44, 50, 14},
    {u"BUTTON", u"ｷｬﾝｾﾙ", IDCANCEL, PUSH, 118, 44, 50, 14},
};

// Pictures 2432 and 2431 share the same corner and width, with heights of 123 and 82, so they
// overlap and only one can be seen in full at a time.
const rx::ui::DialogItem kPageSettingsItems[] = {
    {u"BUTTON", nullptr, 2401, GROUP, 8, 8, 208, 163},
    {u"STATIC", u"ﾍﾟｰｼﾞ番号(&N)", 2402, LABEL, 16, 24, 44, 8},
    {u"EDIT", nullptr, 2403, TAB | WS_BORDER | 0x80, 24, 34, 88, 13},
    {u"STATIC", u"入力例 2,4,6-10 (ｶﾝﾏ,ﾊｲﾌﾝ)", 393, LABEL, 24, 55, 91, 10},
    {u"STATIC", u"印刷種類(&T)", 2404, LABEL, 16, 81, 46, 8},
    {u"COMBOBOX", nullptr, 2405, C | WS_TABSTOP | WS_VSCROLL | 0x103, 24, 91, 88, 100},
    {u"STATIC", u"給紙ﾄﾚｲ(&R)", 2406, LABEL, 17, 132, 44, 8},
    {u"COMBOBOX", nullptr, 2407, C | WS_TABSTOP | WS_VSCROLL | 0x103, 25, 142, 88, 100},
    {u"BUTTON", nullptr, 2432, OWNERBTN, 128, 34, 72, 123},
    {u"BUTTON", nullptr, 2431, OWNERBTN, 128, 34, 72, 82},
    {u"BUTTON", u"OK", IDOK, DEFPUSH, 54, 187, 50, 14},
    {u"BUTTON", u"ｷｬﾝｾﾙ", IDCANCEL, PUSH, 108, 187, 50, 14},
    {u"BUTTON", u"ﾍﾙﾌﾟ", 2433, PUSH, 162, 187, 50, 14},
    {u"BUTTON", nullptr, 2434, OWNERBTN, 1, 1, 1, 1},
};

// Has the same layout as the staple dialog below; only the texts and the ids of label and combo
// differ.
const rx::ui::DialogItem kPunchItems[] = {
    {u"STATIC", u"ﾊﾟﾝﾁ穴(&N)", 3355, LABEL, 8, 12, 44, 10},
    {u"COMBOBOX", nullptr, 3356, COMBO, 54, 10, 100, 100},
    {u"BUTTON", u"OK", IDOK, DEFPUSH, 50, 36, 50, 14},
    {u"BUTTON", u"ｷｬﾝｾﾙ", IDCANCEL, PUSH, 104, 36, 50, 14},
};

// The combo starts empty, like every combo here, since a template carries no entries; the dialog
// code must fill it.
const rx::ui::DialogItem kStapleItems[] = {
    {u"STATIC", u"ｽﾃｰﾌﾟﾙ(&L)", 3361, LABEL, 8, 12, 44, 10},
    {u"COMBOBOX", nullptr, 3362, COMBO, 54, 10, 100, 100},
    {u"BUTTON", u"OK", IDOK, DEFPUSH, 50, 36, 50, 14},
    {u"BUTTON", u"ｷｬﾝｾﾙ", IDCANCEL, PUSH, 104, 36, 50, 14},
};

// Each of the four measures is a run of label, edit, spin control, unit and an empty text. The
// spin's id is the edit's plus one, as with 2729 and 2730. Edit 2738 is the only one that is not
// limited to digits, so its text needs checking when read. The texts 2744 to 2747 stay blank until
// the dialog code sets them.
const rx::ui::DialogItem kTabSettingItems[] = {
    {u"BUTTON", nullptr, 2721, GROUP, 6, 4, 236, 150},
    {u"STATIC", u"ｲﾝﾃﾞｯｸｽ紙ｻｲｽﾞ(&S)", 2723, LABEL, 12, 18, 70, 10},
    {u"COMBOBOX", nullptr, 2724, COMBO, 84, 16, 80, 100},
    {u"STATIC", u"ｲﾝﾃﾞｯｸｽ数(&N)", 2725, LABEL, 12, 34, 70, 10},
    {u"COMBOBOX", nullptr, 2726, COMBO, 84, 32, 80, 100},
    {u"STATIC", u"上余白(&T)", 2728, LABEL, 12, 52, 70, 10},
    {u"EDIT", nullptr, 2729, NUMEDIT, 84, 50, 30, 12},
    {u"msctls_updown32", nullptr, 2730, SPIN, 114, 50, 10, 12},
    {u"STATIC", u"mm", 2748, LABEL, 126, 52, 17, 10},
    {u"STATIC", nullptr, 2744, LABEL, 145, 52, 58, 10},
    {u"STATIC", u"下余白(&B)", 2731, LABEL, 12, 70, 70, 10},
    {u"EDIT", nullptr, 2732, NUMEDIT, 84, 68, 30, 12},
    {u"msctls_updown32", nullptr, 2733, SPIN, 114, 68, 10, 12},
    {u"STATIC", u"mm", 2749, LABEL, 126, 70, 17, 10},
    {u"STATIC", nullptr, 2745, LABEL, 145, 70, 58, 10},
    {u"STATIC", u"ｲﾝﾃﾞｯｸｽ間隔(&I)", 2734, LABEL, 12, 88, 70, 10},
    {u"EDIT", nullptr, 2735, NUMEDIT, 84, 86, 30, 12},
    {u"msctls_updown32", nullptr, 2736, SPIN, 114, 86, 10, 12},
    {u"STATIC", u"mm", 2750, LABEL, 126, 88, 17, 10},
    {u"STATIC", nullptr, 2746, LABEL, 145, 88, 58, 10},
    {u"STATIC", u"文字位置(&P)", 2737, LABEL, 12, 106, 70, 10},
    {u"EDIT", nullptr, 2738, EDIT, 84, 104, 30, 12},
    {u"msctls_updown32", nullptr, 2739, SPIN, 114, 104, 10, 12},
    {u"STATIC", u"mm", 2751, LABEL, 126, 106, 17, 10},
    {u"STATIC", nullptr, 2747, LABEL, 145, 106, 58, 10},
    {u"BUTTON", u"標準に戻す(&R)", 2741, PUSH, 12, 130, 70, 14},
    {u"BUTTON", nullptr, 2743, OWNERBTN, 206, 16, 32, 110},
    {u"BUTTON", u"OK", IDOK, DEFPUSH, 82, 160, 50, 14},
    {u"BUTTON", u"ｷｬﾝｾﾙ", IDCANCEL, PUSH, 136, 160, 50, 14},
    {u"BUTTON", u"ﾍﾙﾌﾟ", 2752, PUSH, 190, 160, 50, 14},
};

// Combo 2458 is sorted, so the order in which fonts are added does not matter, but a position in
// it says nothing about that order. The other combos keep the order in which they are filled.
const rx::ui::DialogItem kTabFontItems[] = {
    {u"STATIC", u"文字方向(&O)", 2452, LABEL, 8, 10, 56, 10},
    {u"COMBOBOX", nullptr, 2453, COMBO, 66, 8, 100, 100},
    {u"STATIC", u"文字位置(&A)", 2454, LABEL, 8, 28, 56, 10},
    {u"COMBOBOX", nullptr, 2455, COMBO, 66, 26, 100, 100},
    {u"STATIC", u"ﾌｫﾝﾄ名(&F)", 2457, LABEL, 8, 46, 56, 10},
    {u"COMBOBOX", nullptr, 2458, COMBO | CBS_SORT | CBS_HASSTRINGS, 66, 44, 100, 120},
    {u"STATIC", u"ｽﾀｲﾙ(&Y)", 2459, LABEL, 8, 64, 56, 10},
    {u"COMBOBOX", nullptr, 2460, COMBO, 66, 62, 100, 100},
    {u"STATIC", u"ｻｲｽﾞ(&S)", 2461, LABEL, 8, 82, 56, 10},
    {u"EDIT", nullptr, 2462, NUMEDIT, 66, 80, 26, 12},
    {u"msctls_updown32", nullptr, 2463, SPIN, 92, 80, 10, 12},
    {u"BUTTON", u"標準に戻す(&R)", 2464, PUSH, 8, 104, 70, 14},
    {u"BUTTON", nullptr, 2466, OWNERBTN, 174, 8, 60, 110},
    {u"BUTTON", u"OK", IDOK, DEFPUSH, 76, 128, 50, 14},
    {u"BUTTON", u"ｷｬﾝｾﾙ", IDCANCEL, PUSH, 130, 128, 50, 14},
    {u"BUTTON", u"ﾍﾙﾌﾟ", 2465, PUSH, 184, 128, 50, 14},
};

}  // namespace

// WS_CHILD makes this a page to be placed inside a parent window rather than a dialog of its own.
// The size must hold every item: the widest group ends at 331 + 119 = 450 of 454, the lowest at 92
// + 158 = 250 of 255.
rx::ui::DialogTemplate CoverTemplate()
{
    return {u"ﾍﾟｰｼﾞ単位設定", WS_CHILD | WS_CAPTION, 0, 0, 454, 255, u"ＭＳ Ｐゴシック", 9, kCoverItems};
}
// The item tables are constants that last as long as the program, so a returned template cannot
// outlive its items.
rx::ui::DialogTemplate ListNameTemplate()
{
    return {u"ﾘｽﾄ名編集", DIALOG, 0, 0, 176, 65, u"ＭＳ Ｐゴシック", 9, kListNameItems};
}
// Carries its window style as a number of its own, so a change to DIALOG does not reach this
// dialog.
rx::ui::DialogTemplate PageSettingsTemplate()
{
    return {u"ﾍﾟｰｼﾞ単位設定", 0x90C800C0, 0, 0, 224, 208, u"ＭＳ Ｐゴシック", 9, kPageSettingsItems};
}
rx::ui::DialogTemplate PunchHoleTemplate()
{
    return {u"ﾊﾟﾝﾁ穴", DIALOG, 0, 0, 162, 58, u"ＭＳ Ｐゴシック", 9, kPunchItems};
}
rx::ui::DialogTemplate StapleTemplate()
{
    return {u"ｽﾃｰﾌﾟﾙ", DIALOG, 0, 0, 162, 58, u"ＭＳ Ｐゴシック", 9, kStapleItems};
}
// The lowest row of buttons ends at 160 + 14 = 174 of 180, so another row of fields needs a taller
// dialog and moved buttons.
rx::ui::DialogTemplate TabSettingTemplate()
{
    return {u"ｲﾝﾃﾞｯｸｽ紙設定", DIALOG, 0, 0, 248, 180, u"ＭＳ Ｐゴシック", 9, kTabSettingItems};
}
// The preview 2466 ends at 174 + 60 = 234 of 240, in line with the help button below it.
rx::ui::DialogTemplate TabFontTemplate()
{
    return {u"ｲﾝﾃﾞｯｸｽ文字設定", DIALOG, 0, 0, 240, 148, u"ＭＳ Ｐゴシック", 9, kTabFontItems};
}

// The count comes from the table itself, so adding an item needs no change here. pc is written
// without a test and must not be null. The table stays owned by this file.
const rx::ui::DialogItem* pCoverTemplateItems(int* pc)
{
    *pc = static_cast<int>(sizeof(kCoverItems) / sizeof(kCoverItems[0]));
    return kCoverItems;
}

// Works like pCoverTemplateItems, for the table of dialog 2400: 14 items at present.
const rx::ui::DialogItem* pPageSettingsTemplateItems(int* pc)
{
    *pc = static_cast<int>(sizeof(kPageSettingsItems) / sizeof(kPageSettingsItems[0]));
    return kPageSettingsItems;
}

}  // namespace rxpi
