// Template 800, the installed-options page: 454 x 255 dialog units, font 9.
// The controls the page serves without a window here (the option combos of
// units this family has no control for, the FAX unit among them, the PDL
// radios, the secure-print check and the list 815) are not in it.
#include "pages/devoptions_page.h"

namespace rxpi {

namespace {

constexpr DWORD C = WS_CHILD | WS_VISIBLE;
constexpr DWORD TAB = C | WS_TABSTOP;
constexpr DWORD LABEL = C | SS_LEFT;
constexpr DWORD GROUP = C | BS_GROUPBOX;
constexpr DWORD COMBO = TAB | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL;
constexpr DWORD PUSH = TAB | BS_PUSHBUTTON;
constexpr DWORD EDIT = TAB | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD OWNERBTN = C | BS_OWNERDRAW;

const rx::ui::DialogItem kItems[] = {
    {u"BUTTON", u"ｵﾌﾟｼｮﾝ", 817, GROUP, 6, 4, 240, 136},
    {u"STATIC", u"給紙ﾕﾆｯﾄ(&P)", 801, LABEL, 14, 18, 80, 10},
    {u"COMBOBOX", nullptr, 802, COMBO | WS_GROUP, 98, 16, 140, 100},
    {u"STATIC", u"排紙ﾕﾆｯﾄ(&F)", 803, LABEL, 14, 35, 80, 10},
    {u"COMBOBOX", nullptr, 804, COMBO, 98, 33, 140, 100},
    {u"STATIC", u"ﾒｰﾙﾋﾞﾝｷｯﾄ(&M)", 885, LABEL, 14, 52, 80, 10},
    {u"COMBOBOX", nullptr, 886, COMBO, 98, 50, 140, 100},
    {u"STATIC", u"ﾊﾟﾝﾁｷｯﾄ(&K)", 827, LABEL, 14, 69, 80, 10},
    {u"COMBOBOX", nullptr, 828, COMBO, 98, 67, 140, 100},
    {u"STATIC", u"ｻﾄﾞﾙｷｯﾄ(&S)", 841, LABEL, 14, 86, 80, 10},
    {u"COMBOBOX", nullptr, 842, COMBO, 98, 84, 140, 100},
    {u"STATIC", u"ﾊｰﾄﾞﾃﾞｨｽｸ(&H)", 837, LABEL, 14, 103, 80, 10},
    {u"COMBOBOX", nullptr, 838, COMBO, 98, 101, 140, 100},
    {u"STATIC", u"両面ﾕﾆｯﾄ(&D)", 839, LABEL, 14, 120, 80, 10},
    {u"COMBOBOX", nullptr, 840, COMBO, 98, 118, 140, 100},
    {u"BUTTON", u"ｵﾌﾟｼｮﾝ情報", 870, GROUP, 6, 146, 240, 60},
    {u"STATIC", u"ﾌﾟﾘﾝﾀ名またはIPｱﾄﾞﾚｽ (&N):", 872, LABEL, 14, 160, 130, 10},
    {u"EDIT", nullptr, 873, EDIT, 14, 172, 150, 13},
    {u"BUTTON", u"ｵﾌﾟｼｮﾝ情報取得(&G)", 814, PUSH, 170, 171, 70, 14},
    {u"BUTTON", nullptr, 816, OWNERBTN, 260, 16, 175, 80},
    {u"BUTTON", nullptr, 848, OWNERBTN, 0, 0, 1, 1},
};

}  // namespace

const rx::ui::DialogItem* pDeviceOptionsTemplateItems(int* pc)
{
    *pc = static_cast<int>(sizeof(kItems) / sizeof(kItems[0]));
    return kItems;
}

rx::ui::DialogTemplate DeviceOptionsTemplate()
{
    return {u"ｵﾌﾟｼｮﾝ", WS_CHILD | WS_CAPTION, 0, 0, 454, 255, u"ＭＳ Ｐゴシック", 9, kItems};
}

}  // namespace rxpi
