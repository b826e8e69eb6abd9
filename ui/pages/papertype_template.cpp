// Templates 2910 (paper type settings, 251 x 181), 2920 (paper type edit,
// 167 x 72) and 2020 (OHP interleave, 144 x 108). Template 2920 has no
// weight, colour or punch controls; the dialog serves them all the same.
#include "pages/dialogstyles.h"
#include "pages/setupdialogs.h"

namespace rxpi {

using namespace dlgstyle;

namespace {

// Items are listed in tab order with positions in dialog units, which scale with the font named in
// the template. LVS_OWNERDRAWFIXED means the list paints no rows itself: the dialog has to answer
// WM_DRAWITEM for 2911.
const rx::ui::DialogItem k2910[] = {
    {u"SysListView32", u"List1", 2911,
     TAB | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_OWNERDRAWFIXED | LVS_SHOWSELALWAYS, 8, 10, 234, 110},
    {u"BUTTON", u"用紙種類編集(&E)...", 2912, PUSH, 8, 131, 63, 14},
    {u"BUTTON", u"OHP合紙(&I)", 2913, CHECK, 130, 133, 52, 10},
    {u"BUTTON", u"設定(&S)...", 2914, PUSH, 193, 131, 50, 14},
    {u"BUTTON", u"OK", IDOK, DEFPUSH, 128, 164, 55, 14},
    {u"BUTTON", u"ｷｬﾝｾﾙ", IDCANCEL, PUSH, 193, 164, 55, 14},
};

// The label stands just before the combo so that its mnemonic moves the focus there. The combo
// height of 100 exceeds the 72 of the dialog because it includes the dropped list.
const rx::ui::DialogItem k2920[] = {
    {u"STATIC", u"用紙種類(&T)", 2922, LABEL, 22, 17, 37, 8},
    {u"COMBOBOX", nullptr, 2921, COMBO | CBS_SORT, 71, 15, 76, 100},
    {u"BUTTON", u"OK", IDOK, DEFPUSH, 36, 47, 50, 14},
    {u"BUTTON", u"ｷｬﾝｾﾙ", IDCANCEL, PUSH, 90, 47, 50, 14},
};

// WS_GROUP on 2021 starts the radio group and the next WS_GROUP, on 2024, ends it, so the arrow
// keys move between 2021 and 2022 only.
const rx::ui::DialogItem k2020[] = {
    {u"BUTTON", u"白紙(&B)", 2021, RADIO | WS_GROUP, 16, 16, 74, 10},
    {u"BUTTON", u"印刷(&P)", 2022, RADIO, 16, 34, 74, 10},
    {u"STATIC", u"給紙ﾄﾚｲ(&S)", 2023, LABEL, 16, 60, 37, 8},
    {u"COMBOBOX", nullptr, 2024, COMBO | CBS_SORT | WS_GROUP, 57, 58, 67, 80},
    {u"STATIC", nullptr, 2025, HIDDEN, 98, 8, 30, 40},
    {u"BUTTON", u"OK", IDOK, DEFPUSH, 20, 86, 50, 14},
    {u"BUTTON", u"ｷｬﾝｾﾙ", IDCANCEL, PUSH, 74, 86, 50, 14},
};

}  // namespace

rx::ui::DialogTemplate PaperTypeTemplate()
{
    return {u"用紙種類設定", FRAME, 0, 0, 251, 181, u"ＭＳ Ｐゴシック", 9, k2910};
}

rx::ui::DialogTemplate PaperTypeEditTemplate()
{
    return {u"用紙種類編集", FRAME, 0, 0, 167, 72, u"ＭＳ Ｐゴシック", 9, k2920};
}

rx::ui::DialogTemplate OhpInterleaveTemplate()
{
    return {u"OHP合紙設定", FRAME, 0, 0, 144, 108, u"ＭＳ Ｐゴシック", 9, k2020};
}

}  // namespace rxpi
