// Template 500, the watermark page: 454 x 255 dialog units, font 9. The
// stamp controls the procedure also serves (date and time, page numbers,
// type, colour, Jimon mode and its dialog button, 3210) are not part of it.
#include "pages/watermark_page.h"
#include "rx/commctrl.h"

namespace rxpi {

namespace {

// Describes the watermark page as a constant table of controls, with styles built from a few
// shared combinations. WatermarkTemplate wraps the table with the page's size, title and font,
// while pWatermarkTemplateItems hands out the bare rows and their count. Both read the same table,
// so a control changed there changes for both.
constexpr DWORD C = WS_CHILD | WS_VISIBLE;
constexpr DWORD TAB = C | WS_TABSTOP;
constexpr DWORD LABEL = C | SS_LEFT;
constexpr DWORD GROUP = C | BS_GROUPBOX;
constexpr DWORD CHECK = TAB | BS_AUTOCHECKBOX;
constexpr DWORD RADIO = TAB | BS_AUTORADIOBUTTON;
constexpr DWORD PUSH = TAB | BS_PUSHBUTTON;
// There is no CBS_SORT: the update code relies on strings keeping the order in which they are
// added.
constexpr DWORD COMBO = TAB | CBS_DROPDOWNLIST | WS_VSCROLL;
constexpr DWORD EDIT = TAB | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER;
// UDS_AUTOBUDDY is not set, so the spin control has to be given its edit by message. Without
// thousands separators the edit's text stays plain digits.
constexpr DWORD SPIN = C | UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS;
constexpr DWORD OWNERBTN = C | BS_OWNERDRAW;

// Row order is also tab order. WS_GROUP on 504 and 163 starts a radio pair, and on 506 it ends the
// first one. Static 507 is not visible and serves as a frame to measure for the preview. A combo's
// height includes its dropped list.
const rx::ui::DialogItem kItems[] = {
    {u"BUTTON", u"ｳｫｰﾀｰﾏｰｸ(&K)", 501, CHECK | WS_GROUP, 10, 8, 90, 10},
    {u"STATIC", nullptr, 2369, WS_CHILD | SS_LEFT, 104, 4, 18, 18},
    {u"COMBOBOX", nullptr, 502, COMBO | WS_GROUP, 10, 24, 144, 120},
    {u"BUTTON", u"編集(&E)...", 503, PUSH, 158, 23, 58, 14},
    {u"BUTTON", u"ﾀｲﾌﾟ", 528, GROUP, 10, 42, 206, 26},
    {u"BUTTON", u"上書き(&O)", 504, RADIO | WS_GROUP, 18, 53, 80, 10},
    {u"BUTTON", u"透過(&T)", 505, RADIO, 110, 53, 80, 10},
    {u"BUTTON", u"1ﾍﾟｰｼﾞ目のみ(&1)", 506, CHECK | WS_GROUP, 10, 74, 120, 10},
    {u"BUTTON", u"ﾅﾝﾊﾞﾘﾝｸﾞ(&B)", 518, CHECK | WS_GROUP, 10, 92, 120, 10},
    {u"STATIC", u"印刷対象ﾍﾟｰｼﾞ(&G)", 521, LABEL, 22, 108, 70, 10},
    {u"COMBOBOX", nullptr, 522, COMBO | WS_GROUP, 96, 106, 100, 80},
    {u"STATIC", u"印刷開始番号(&U)", 523, LABEL, 22, 126, 70, 10},
    {u"EDIT", nullptr, 524, EDIT | WS_GROUP, 96, 124, 40, 12},
    {u"msctls_updown32", nullptr, 525, SPIN, 136, 124, 10, 12},
    {u"STATIC", u"(0-999)", 526, LABEL, 150, 126, 40, 10},
    {u"STATIC", u"濃さ(&D)", 539, LABEL, 22, 144, 70, 10},
    {u"COMBOBOX", nullptr, 540, COMBO | WS_GROUP, 96, 142, 100, 80},
    {u"BUTTON", u"ｲﾒｰｼﾞ", 529, GROUP, 221, 4, 106, 106},
    {u"STATIC", nullptr, 507, WS_CHILD | SS_LEFT, 227, 14, 94, 92},
    {u"BUTTON", u"標準に戻す(&R)", 536, PUSH, 253, 214, 74, 14},
    {u"BUTTON", u"設定の保存/呼出(&V)...", 531, PUSH, 177, 236, 150, 14},
    {u"BUTTON", nullptr, 165, GROUP, 331, 4, 119, 230},
    {u"BUTTON", nullptr, 166, OWNERBTN, 336, 13, 109, 123},
    {u"BUTTON", nullptr, 167, OWNERBTN, 336, 139, 109, 58},
    {u"STATIC", u"ﾋﾞｭｰ (&W):", 168, LABEL, 336, 202, 36, 10},
    {u"BUTTON", u"用紙", 163, RADIO | WS_GROUP, 374, 201, 32, 10},
    {u"BUTTON", u"本体", 164, RADIO, 410, 201, 32, 10},
    {u"BUTTON", nullptr, 530, OWNERBTN, 0, 0, 1, 1},
};

}  // namespace

// The rows are static and must not be freed; pc must not be null.
const rx::ui::DialogItem* pWatermarkTemplateItems(int* pc)
{
    *pc = static_cast<int>(sizeof(kItems) / sizeof(kItems[0]));
    return kItems;
}

rx::ui::DialogTemplate WatermarkTemplate()
{
    return {u"ｳｫｰﾀｰﾏｰｸ", WS_CHILD | WS_CAPTION, 0, 0, 454, 255, u"ＭＳ Ｐゴシック", 9, kItems};
}

}  // namespace rxpi
