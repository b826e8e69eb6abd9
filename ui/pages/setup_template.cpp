// Template 100, the Setup page: 454 x 255 dialog units, font 9.
#include "pages/setup_page.h"
#include "rx/commctrl.h"

namespace rxpi {

namespace {

// Lays out the Setup page as constant data. Short style constants combine into a table with one
// row per control: window class, text, id, style, then x, y, width and height in dialog units. The
// table is handed out twice, as a bare array with its row count and as part of a complete dialog
// template, so both users see the same rows. Row order matters, because Windows derives tab order,
// radio groups and the targets of & mnemonics from it.
constexpr DWORD C = WS_CHILD | WS_VISIBLE;
constexpr DWORD TAB = C | WS_TABSTOP;
constexpr DWORD LABEL = C | SS_LEFT;
constexpr DWORD GROUP = C | BS_GROUPBOX;
// A drop-down combo's height in the table includes the opened list: the 150 of combo 111 is mostly
// list, not the closed box.
constexpr DWORD COMBO = TAB | CBS_DROPDOWNLIST | WS_VSCROLL;
// CBS_HASSTRINGS keeps the item text in the control, so it can still be read back although the
// parent paints the items.
constexpr DWORD ODCOMBO = COMBO | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
constexpr DWORD CHECK = TAB | BS_AUTOCHECKBOX;
constexpr DWORD RADIO = TAB | BS_AUTORADIOBUTTON;
constexpr DWORD PUSH = TAB | BS_PUSHBUTTON;
constexpr DWORD NUMEDIT = TAB | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER;
// The spins take their buddies at initialisation (UDM_SETBUDDY), which
// narrows each edit by the spin's width once.
constexpr DWORD SPIN = C | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS;
// Leaves out WS_VISIBLE, so these statics are created with their rectangle but do not appear until
// something shows them.
constexpr DWORD HIDDEN = WS_CHILD | SS_LEFT;
// Painted by the parent through WM_DRAWITEM; without WS_TABSTOP the Tab key passes over it.
constexpr DWORD OWNERBTN = C | BS_OWNERDRAW;

// Keep a label directly before its control: Alt+P on label 101 moves on to edit 103. WS_GROUP on
// 106 starts the radio pair 106 and 107, and the one on 111 ends it; a radio button placed outside
// its pair would no longer exclude the other.
const rx::ui::DialogItem kItems[] = {
    // paper
    {u"BUTTON", u"用紙", 148, GROUP, 6, 4, 180, 118},
    {u"STATIC", u"原稿の向き(&O)", 105, LABEL, 12, 16, 58, 10},
    {u"BUTTON", u"縦", 106, RADIO | WS_GROUP, 72, 15, 28, 10},
    {u"BUTTON", u"横", 107, RADIO, 104, 15, 28, 10},
    {u"STATIC", nullptr, 108, HIDDEN, 150, 10, 28, 22},
    {u"STATIC", u"原稿ｻｲｽﾞ(&G)", 110, LABEL, 12, 36, 58, 10},
    {u"COMBOBOX", nullptr, 111, COMBO | WS_GROUP, 72, 34, 108, 150},
    {u"STATIC", u"出力ｻｲｽﾞ(&S)", 113, LABEL, 12, 52, 58, 10},
    {u"COMBOBOX", nullptr, 114, COMBO, 72, 50, 108, 150},
    {u"STATIC", u"ｽﾞｰﾑ(&Z)", 115, LABEL, 12, 68, 58, 10},
    {u"EDIT", nullptr, 116, NUMEDIT, 72, 66, 32, 12},
    {u"msctls_updown32", u"SpinControl", 117, SPIN, 104, 66, 10, 12},
    {u"STATIC", u"%", 118, LABEL, 117, 68, 10, 10},
    {u"STATIC", u"給紙ﾄﾚｲ(&E)", 119, LABEL, 12, 84, 58, 10},
    {u"COMBOBOX", nullptr, 120, COMBO, 72, 82, 108, 120},
    {u"BUTTON", u"用紙種類設定(&I)...", 182, PUSH, 72, 100, 108, 14},
    // binding
    {u"BUTTON", u"製本(&B)", 149, GROUP, 6, 126, 180, 126},
    {u"STATIC", u"とじ位置", 173, LABEL, 12, 139, 58, 10},
    {u"COMBOBOX", nullptr, 174, COMBO, 72, 137, 108, 100},
    {u"STATIC", u"印刷種類", 175, LABEL, 12, 155, 58, 10},
    {u"COMBOBOX", nullptr, 176, COMBO, 72, 153, 108, 100},
    {u"BUTTON", nullptr, 184, WS_CHILD | BS_GROUPBOX, 12, 169, 168, 1},
    {u"BUTTON", u"ﾍﾟｰｼﾞ割付(&T)", 124, CHECK, 12, 175, 58, 10},
    {u"COMBOBOX", nullptr, 125, ODCOMBO, 72, 173, 108, 150},
    {u"BUTTON", u"とじしろ(&M)", 155, CHECK, 12, 192, 58, 10},
    {u"BUTTON", u"詳細...", 179, PUSH, 72, 190, 50, 14},
    {u"BUTTON", u"ｽﾃｰﾌﾟﾙ(&L)", 130, CHECK, 12, 209, 58, 10},
    {u"COMBOBOX", nullptr, 131, COMBO, 72, 207, 108, 100},
    {u"BUTTON", u"ﾊﾟﾝﾁ穴(&N)", 136, CHECK, 12, 225, 58, 10},
    {u"COMBOBOX", nullptr, 186, COMBO, 72, 223, 108, 100},
    {u"BUTTON", u"中とじ(&D)", 177, CHECK, 12, 239, 80, 10},
    // output
    {u"BUTTON", u"出力", 150, GROUP, 190, 4, 137, 160},
    {u"STATIC", u"出力方法(&H)", 171, LABEL, 196, 16, 60, 10},
    {u"COMBOBOX", nullptr, 172, ODCOMBO, 196, 27, 125, 150},
    {u"STATIC", u"部数(&P)", 101, LABEL, 196, 50, 40, 10},
    {u"EDIT", nullptr, 103, NUMEDIT, 240, 48, 32, 12},
    {u"msctls_updown32", u"SpinControl", 104, SPIN, 272, 48, 10, 12},
    {u"STATIC", u"(1-999)", 102, LABEL, 284, 50, 37, 10},
    {u"STATIC", u"排紙ﾄﾚｲ(&Y)", 138, LABEL, 196, 66, 40, 10},
    {u"COMBOBOX", nullptr, 139, COMBO, 240, 64, 81, 100},
    {u"BUTTON", nullptr, -1, GROUP, 196, 80, 60, 42},
    {u"BUTTON", u"ｿｰﾄ(&C)", 142, CHECK, 200, 94, 42, 10},
    {u"STATIC", nullptr, 146, HIDDEN, 238, 88, 16, 28},
    {u"BUTTON", nullptr, -1, GROUP, 261, 80, 60, 42},
    {u"BUTTON", u"仕分け(&F)", 143, CHECK, 264, 94, 40, 10},
    {u"STATIC", nullptr, 147, HIDDEN, 304, 88, 16, 28},
    {u"BUTTON", u"白紙抑制(&K)", 157, CHECK, 196, 128, 80, 10},
    {u"BUTTON", u"認証/部門管理(&U)...", 181, PUSH, 196, 144, 125, 14},
    {u"BUTTON", u"設定の保存/呼出(&V)...", 170, PUSH, 190, 170, 137, 14},
    // previews
    {u"BUTTON", nullptr, 165, GROUP, 331, 4, 119, 230},
    {u"BUTTON", nullptr, 166, OWNERBTN, 336, 13, 109, 123},
    {u"BUTTON", nullptr, 167, OWNERBTN, 336, 139, 109, 58},
    {u"STATIC", u"ﾋﾞｭｰ (&W):", 168, LABEL, 336, 202, 36, 10},
    {u"BUTTON", u"用紙", 163, RADIO | WS_GROUP, 374, 201, 32, 10},
    {u"BUTTON", u"本体", 164, RADIO, 410, 201, 32, 10},
    {u"BUTTON", u"本体図(&J)...", 3210, PUSH, 336, 216, 109, 14},
    {u"BUTTON", u"標準に戻す(&R)", 151, PUSH, 380, 236, 70, 14},
    {u"BUTTON", nullptr, 154, OWNERBTN, 0, 0, 1, 1},
};

}  // namespace

// Returns the static table itself, so the caller must not free it; the count follows the array
// when rows are added.
const rx::ui::DialogItem* pSetupTemplateItems(int* pc)
{
    *pc = static_cast<int>(sizeof(kItems) / sizeof(kItems[0]));
    return kItems;
}

// The size must enclose the rows: the preview frame ends at 331 + 119 = 450 of 454, the binding
// frame at 126 + 126 = 252 of 255.
rx::ui::DialogTemplate SetupTemplate()
{
    return {u"ｾｯﾄｱｯﾌﾟ", WS_CHILD | WS_CAPTION, 0, 0, 454, 255, u"ＭＳ Ｐゴシック", 9, kItems};
}

}  // namespace rxpi
