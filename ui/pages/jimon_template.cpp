// Template 3400, the Jimon settings dialog, written from the controls its
// procedure requires.
#include "pages/dialogstyles.h"
#include "pages/watermark_page.h"

namespace rxpi {

using namespace dlgstyle;

namespace {

// Lays out the Jimon settings dialog as a constant table, which Dlg3400Template returns with the
// title, size and font. The ids are those that the dialog's command, scroll and redraw code looks
// up, so both sides must change together. TBS_AUTOTICKS is needed for the tick spacing the dialog
// sets on its sliders.
constexpr DWORD TRACK = TAB | TBS_HORZ | TBS_AUTOTICKS;

// Combo 3406 opens a new group between the radios 3404 and 3405, so Windows does not pair them;
// vUpdateDlg3400 sets both itself. Labels have the id -1, as nothing looks them up. A combo's
// height of 80 includes its dropped list.
const rx::ui::DialogItem k3400[] = {
    {u"BUTTON", u"ｽﾀﾝﾌﾟ(&S)", 3403, CHECK | WS_GROUP, 10, 10, 80, 10},
    {u"BUTTON", u"共通(&C)", 3404, RADIO | WS_GROUP, 22, 26, 50, 10},
    {u"COMBOBOX", nullptr, 3406, COMBO | WS_GROUP, 76, 24, 110, 80},
    {u"BUTTON", u"登録(&G)", 3405, RADIO, 22, 42, 50, 10},
    {u"COMBOBOX", nullptr, 3407, COMBO | WS_GROUP, 76, 40, 110, 80},
    {u"BUTTON", u"日付/時刻(&D)", 3409, CHECK | WS_GROUP, 10, 62, 80, 10},
    {u"COMBOBOX", nullptr, 3411, COMBO | WS_GROUP, 22, 76, 80, 80},
    {u"COMBOBOX", nullptr, 3413, COMBO | WS_GROUP, 106, 76, 80, 80},
    {u"BUTTON", u"通し番号(&N)", 3414, CHECK | WS_GROUP, 10, 98, 80, 10},
    {u"STATIC", u"色(&O)", -1, LABEL, 10, 116, 40, 10},
    {u"COMBOBOX", nullptr, 3417, COMBO | WS_GROUP, 56, 114, 130, 80},
    {u"STATIC", u"濃度(&E)", -1, LABEL, 10, 136, 40, 10},
    {u"msctls_trackbar32", nullptr, 3419, TRACK, 56, 132, 130, 18},
    {u"STATIC", u"ﾊﾟﾀｰﾝ(&P)", -1, LABEL, 200, 12, 50, 10},
    {u"COMBOBOX", nullptr, 3424, COMBO | WS_GROUP, 252, 10, 110, 80},
    {u"STATIC", u"ｺﾝﾄﾗｽﾄ(&T)", -1, LABEL, 200, 32, 50, 10},
    {u"msctls_trackbar32", nullptr, 3426, TRACK, 252, 28, 110, 18},
    {u"STATIC", u"ｻｲｽﾞ(&Z)", -1, LABEL, 200, 56, 50, 10},
    {u"COMBOBOX", nullptr, 3431, COMBO | WS_GROUP, 252, 54, 110, 80},
    {u"STATIC", u"上書き(&W)", -1, LABEL, 200, 76, 50, 10},
    {u"COMBOBOX", nullptr, 3433, COMBO | WS_GROUP, 252, 74, 110, 80},
    {u"STATIC", u"角度(&A)", -1, LABEL, 200, 96, 50, 10},
    {u"COMBOBOX", nullptr, 3435, COMBO | WS_GROUP, 252, 94, 110, 80},
    {u"BUTTON", u"標準に戻す(&R)", 3436, PUSH, 288, 132, 74, 14},
    {u"BUTTON", u"OK", IDOK, DEFPUSH, 184, 160, 56, 14},
    {u"BUTTON", u"ｷｬﾝｾﾙ", IDCANCEL, PUSH, 246, 160, 56, 14},
    {u"BUTTON", u"ﾍﾙﾌﾟ(&H)", 3437, PUSH, 308, 160, 56, 14},
};

}  // namespace

// The controls reach 364 across and 174 down, inside the 372 x 182 given here.
rx::ui::DialogTemplate Dlg3400Template()
{
    return {u"地紋設定", FRAME, 0, 0, 372, 182, u"ＭＳ Ｐゴシック", 9, k3400};
}

}  // namespace rxpi
