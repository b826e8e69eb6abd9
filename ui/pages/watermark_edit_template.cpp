// Template 1100, the watermark edit dialog. The colour-kind combo (1142)
// and the help button (2465) that the procedure serves are not part of it.
#include "pages/watermark_page.h"
#include "rx/commctrl.h"

namespace rxpi {

namespace {

// The edit dialog is described here as data: a fixed table of controls and a function that wraps
// it with the frame, caption and font. The style constants build on one another, so a change to
// the plain child style reaches each control except the hidden static 1125, which spells out its
// own. Positions and sizes are in dialog units, which scale with the font named in the template.
// Both accessors hand out the same static table, so the item list and the dialog cannot drift
// apart.
constexpr DWORD C = WS_CHILD | WS_VISIBLE;
constexpr DWORD TAB = C | WS_TABSTOP;
constexpr DWORD LABEL = C | SS_LEFT;
constexpr DWORD GROUP = C | BS_GROUPBOX;
constexpr DWORD PUSH = TAB | BS_PUSHBUTTON;
constexpr DWORD COMBO = TAB | CBS_DROPDOWNLIST | WS_VSCROLL;
constexpr DWORD EDIT = TAB | WS_BORDER | ES_AUTOHSCROLL;
// Without UDS_SETBUDDYINT an up-down control does not write its position into the edit beside it,
// so code has to carry the number across.
constexpr DWORD SPIN = C | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS;
constexpr DWORD TRACK = TAB | TBS_HORZ | TBS_AUTOTICKS;

// Array order is tab order, and it also decides where mnemonics lead: a label or group box passes
// its key to the next tab stop, so 1107 must stay directly before 1108. Edit 1117 has no ES_NUMBER
// because its scale runs from -90 to +90 and that style would refuse the minus sign.
const rx::ui::DialogItem kItems[] = {
    {u"BUTTON", u"現在のｳｫｰﾀｰﾏｰｸ(&K)", 1102, GROUP, 6, 4, 130, 150},
    {u"LISTBOX", nullptr, 1103, TAB | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 12, 16, 118, 112},
    {u"BUTTON", u"新規(&D)", 1104, PUSH, 12, 134, 54, 14},
    {u"BUTTON", u"削除(&L)", 1105, PUSH, 76, 134, 54, 14},
    {u"BUTTON", u"ｳｫｰﾀｰﾏｰｸﾃｷｽﾄ(&T)", 1101, GROUP, 142, 4, 180, 30},
    {u"EDIT", nullptr, 1106, EDIT, 148, 16, 168, 12},
    {u"BUTTON", u"ﾌｫﾝﾄ設定", 1138, GROUP, 142, 38, 180, 76},
    {u"STATIC", u"ﾌｫﾝﾄ名(&N)", 1107, LABEL, 148, 52, 40, 10},
    {u"COMBOBOX", nullptr, 1108, COMBO | CBS_SORT, 190, 50, 126, 120},
    {u"STATIC", u"ｽﾀｲﾙ(&Y)", 1109, LABEL, 148, 68, 40, 10},
    {u"COMBOBOX", nullptr, 1110, COMBO, 190, 66, 126, 80},
    {u"STATIC", u"ｻｲｽﾞ(&Z)", 1111, LABEL, 148, 84, 40, 10},
    {u"EDIT", nullptr, 1114, EDIT | ES_NUMBER, 190, 82, 30, 12},
    {u"msctls_updown32", nullptr, 1116, SPIN, 220, 82, 10, 12},
    {u"SCROLLBAR", nullptr, 1115, TAB | SBS_HORZ, 236, 83, 80, 10},
    {u"STATIC", u"8", 1112, LABEL, 236, 96, 14, 10},
    {u"STATIC", u"400", 1113, C | SS_RIGHT, 298, 96, 18, 10},
    {u"BUTTON", u"文字の角度(&G)", 1119, GROUP, 142, 118, 180, 48},
    {u"EDIT", nullptr, 1117, EDIT, 148, 132, 26, 12},
    {u"msctls_updown32", nullptr, 1118, SPIN, 174, 132, 10, 12},
    {u"STATIC", u"度", 1124, LABEL, 186, 134, 12, 10},
    {u"msctls_trackbar32", nullptr, 1120, TRACK, 202, 128, 114, 18},
    {u"STATIC", u"-90", 1121, LABEL, 204, 150, 18, 10},
    {u"STATIC", u"0", 1122, C | SS_CENTER, 252, 150, 14, 10},
    {u"STATIC", u"+90", 1123, C | SS_RIGHT, 296, 150, 18, 10},
    {u"BUTTON", u"位置(&P)", 1139, GROUP, 328, 4, 130, 162},
    {u"STATIC", nullptr, 1125, WS_CHILD | SS_LEFT, 334, 16, 104, 104},
    {u"SCROLLBAR", nullptr, 1130, TAB | SBS_VERT, 440, 16, 10, 104},
    {u"SCROLLBAR", nullptr, 1131, TAB | SBS_HORZ, 334, 122, 104, 10},
    {u"STATIC", u"x:", 1126, LABEL, 334, 136, 10, 10},
    {u"STATIC", u"0", 1127, LABEL, 346, 136, 36, 10},
    {u"STATIC", u"y:", 1128, LABEL, 388, 136, 10, 10},
    {u"STATIC", u"0", 1129, LABEL, 400, 136, 36, 10},
    {u"BUTTON", u"中央に戻す(&C)", 1132, PUSH, 334, 148, 70, 14},
    {u"BUTTON", u"文字の濃さ(&E)", 1137, GROUP, 6, 170, 316, 38},
    {u"STATIC", nullptr, 1133, C | SS_BLACKFRAME, 12, 184, 30, 16},
    {u"STATIC", u"淡", 1135, LABEL, 50, 188, 12, 10},
    {u"msctls_trackbar32", nullptr, 1134, TRACK, 64, 182, 220, 18},
    {u"STATIC", u"濃", 1136, LABEL, 288, 188, 12, 10},
    {u"BUTTON", u"標準に戻す(&R)", 1140, PUSH, 328, 186, 74, 14},
    {u"BUTTON", u"OK", IDOK, TAB | BS_DEFPUSHBUTTON, 290, 216, 80, 14},
    {u"BUTTON", u"ｷｬﾝｾﾙ", IDCANCEL, PUSH, 376, 216, 80, 14},
};

}  // namespace

// The count is taken from the array, so added rows are included without further change. pc must
// not be null, and the returned table is static and must not be freed.
const rx::ui::DialogItem* pWatermarkEditTemplateItems(int* pc)
{
    *pc = static_cast<int>(sizeof(kItems) / sizeof(kItems[0]));
    return kItems;
}

rx::ui::DialogTemplate WatermarkEditTemplate()
{
    return {u"ｳｫｰﾀｰﾏｰｸ編集", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 464, 236, u"ＭＳ Ｐゴシック", 9,
            kItems};
}

}  // namespace rxpi
