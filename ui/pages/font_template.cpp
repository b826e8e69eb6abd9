// Template 700, the font page: 454 x 255 dialog units, font 9.
#include "pages/font_page.h"

namespace rxpi {

namespace {

// Describes the page as constant data: the style sets below are combined into the rows of one
// control table. FontTemplate hands that table out inside the finished dialog, and
// pFontTemplateItems hands out the same table with its length, so both callers see the same
// controls.
constexpr DWORD C = WS_CHILD | WS_VISIBLE;
constexpr DWORD TAB = C | WS_TABSTOP;
constexpr DWORD LABEL = C | SS_LEFT;
constexpr DWORD GROUP = C | BS_GROUPBOX;
constexpr DWORD COMBO = TAB | CBS_DROPDOWNLIST | WS_VSCROLL;

// Each row gives class, text, id, style, then x, y, width and height in dialog units. The height
// of a drop-down box covers its opened list, hence 120 for 709.
const rx::ui::DialogItem kItems[] = {
    {u"BUTTON", u"ﾌﾟﾘﾝﾀﾌｫﾝﾄを使用する(&F)", 701, TAB | BS_AUTOCHECKBOX, 10, 8, 160, 10},
    {u"BUTTON", u"TrueTypeﾌｫﾝﾄ置き換えﾃｰﾌﾞﾙ(&T)", 702, GROUP, 6, 22, 300, 140},
    {u"STATIC", u"TrueTypeﾌｫﾝﾄ", 703, LABEL, 14, 34, 130, 10},
    {u"STATIC", u"使用するﾌﾟﾘﾝﾀﾌｫﾝﾄ", 704, LABEL, 150, 34, 130, 10},
    {u"LISTBOX", nullptr, 705, TAB | WS_BORDER | WS_VSCROLL | LBS_SORT | LBS_NOTIFY | LBS_USETABSTOPS, 14, 46, 284,
     110},
    {u"BUTTON", u"ﾌｫﾝﾄの置き換え設定(&S)", 706, GROUP, 6, 166, 300, 46},
    {u"STATIC", u"TrueTypeﾌｫﾝﾄ", 707, LABEL, 14, 178, 130, 10},
    {u"STATIC", u"使用するﾌﾟﾘﾝﾀﾌｫﾝﾄ", 708, LABEL, 150, 178, 130, 10},
    {u"STATIC", nullptr, 710, LABEL, 14, 194, 130, 10},
    {u"COMBOBOX", nullptr, 709, COMBO, 150, 192, 148, 120},
    {u"STATIC", u"ﾀﾞｳﾝﾛｰﾄﾞﾌｫﾝﾄ(&D)", 712, LABEL, 6, 222, 70, 10},
    {u"COMBOBOX", nullptr, 713, COMBO, 80, 220, 100, 60},
    {u"BUTTON", u"標準に戻す(&R)", 711, TAB | BS_PUSHBUTTON, 370, 236, 74, 14},
    {u"BUTTON", nullptr, 714, C | BS_OWNERDRAW, 0, 0, 1, 1},
};

}  // namespace

const rx::ui::DialogItem* pFontTemplateItems(int* pc)
{
    *pc = static_cast<int>(sizeof(kItems) / sizeof(kItems[0]));
    return kItems;
}

rx::ui::DialogTemplate FontTemplate()
{
    return {u"ﾌｫﾝﾄ", WS_CHILD | WS_CAPTION, 0, 0, 454, 255, u"ＭＳ Ｐゴシック", 9, kItems};
}

}  // namespace rxpi
