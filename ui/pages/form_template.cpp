// Template 400, the form page: 454 x 255 dialog units, font 9. The order
// check box 405, the first-page check box 418 and the button 3210 that the
// page serves are not part of it.
#include "pages/form_page.h"
#include "rx/commctrl.h"

namespace rxpi {

namespace {

// Describes the form page's controls as a constant table and hands it out in two ways:
// pFormTemplateItems gives the bare rows with their count, FormTemplate the same rows with the
// page's size, caption and font. The style constants build on one another, so a change to C or TAB
// reaches every style made from it.
constexpr DWORD C = WS_CHILD | WS_VISIBLE;
constexpr DWORD TAB = C | WS_TABSTOP;
constexpr DWORD LABEL = C | SS_LEFT;
constexpr DWORD GROUP = C | BS_GROUPBOX;
constexpr DWORD CHECK = TAB | BS_AUTOCHECKBOX;
constexpr DWORD RADIO = TAB | BS_AUTORADIOBUTTON;
constexpr DWORD PUSH = TAB | BS_PUSHBUTTON;
// Lacks WS_VISIBLE: these statics only mark the places where vCreateFormPictures sets its
// pictures.
constexpr DWORD HIDDEN = WS_CHILD | SS_LEFT;
constexpr DWORD OWNERBTN = C | BS_OWNERDRAW;

// The row order matters. WS_GROUP on 401 opens a radio group that lasts until 404, and a label's
// access key moves to the next control that takes the focus, so each label stands before its
// field.
const rx::ui::DialogItem kItems[] = {
    {u"BUTTON", u"ﾌｫｰﾑ", 414, GROUP, 6, 4, 321, 66},
    {u"BUTTON", u"なし(&N)", 401, RADIO | WS_GROUP, 34, 18, 120, 10},
    {u"BUTTON", u"ﾌｫｰﾑを印刷する(&P)", 403, RADIO, 34, 34, 120, 10},
    {u"BUTTON", u"ﾌｫｰﾑを作成する(&C)", 402, RADIO, 34, 50, 120, 10},
    {u"STATIC", nullptr, 2366, HIDDEN, 14, 16, 12, 12},
    {u"STATIC", nullptr, 2367, HIDDEN, 14, 32, 12, 12},
    {u"STATIC", nullptr, 2368, HIDDEN, 14, 48, 12, 12},
    {u"BUTTON", u"印刷前に確認する(&B)", 404, CHECK | WS_GROUP, 170, 34, 120, 10},
    {u"BUTTON", u"ﾌｫｰﾑの削除(&D)", 406, PUSH, 257, 78, 70, 14},
    {u"STATIC", u"ﾌｫﾙﾀﾞ名(&O)", 407, LABEL, 6, 80, 50, 10},
    {u"EDIT", nullptr, 417, TAB | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL, 60, 78, 191, 12},
    {u"STATIC", u"ﾌｧｲﾙ名(&M)", 409, LABEL, 6, 96, 50, 10},
    {u"EDIT", nullptr, 410, TAB | WS_BORDER | ES_AUTOHSCROLL, 60, 94, 191, 12},
    {u"BUTTON", u"ﾌｧｲﾙ参照(&F)...", 411, PUSH, 257, 94, 70, 14},
    {u"SysListView32", u"List1", 412, TAB | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 6, 112, 321,
     118},
    {u"BUTTON", u"設定の保存/呼出(&V)...", 416, PUSH, 177, 236, 150, 14},
    {u"BUTTON", nullptr, 165, GROUP, 331, 4, 119, 230},
    {u"BUTTON", nullptr, 166, OWNERBTN, 336, 13, 109, 123},
    {u"BUTTON", nullptr, 167, OWNERBTN, 336, 139, 109, 58},
    {u"STATIC", u"ﾋﾞｭｰ (&W):", 168, LABEL, 336, 202, 36, 10},
    {u"BUTTON", u"用紙", 163, RADIO | WS_GROUP, 374, 201, 32, 10},
    {u"BUTTON", u"本体", 164, RADIO, 410, 201, 32, 10},
    {u"BUTTON", nullptr, 415, OWNERBTN, 0, 0, 1, 1},
};

}  // namespace

const rx::ui::DialogItem* pFormTemplateItems(int* pc)
{
    *pc = static_cast<int>(sizeof(kItems) / sizeof(kItems[0]));
    return kItems;
}

// Controls must stay inside 454 x 255; at present they reach 450 across (331 + 119) and 250 down
// (236 + 14).
rx::ui::DialogTemplate FormTemplate()
{
    return {u"ﾌｫｰﾑ", WS_CHILD | WS_CAPTION, 0, 0, 454, 255, u"ＭＳ Ｐゴシック", 9, kItems};
}

}  // namespace rxpi
