// Template 2200, the custom paper size dialog (200 x 255). The spins have no
// buddy: the dialog writes the edits' texts with their unit itself.
#include "pages/dialogstyles.h"
#include "pages/setupdialogs.h"

namespace rxpi {

using namespace dlgstyle;

namespace {

// Describes a dialog as data: each row of k2200 gives a control's class, caption, id, style,
// position and size, and CustomSizeTemplate joins the table to the frame's title, size and font.
constexpr DWORD kSpin = C | UDS_ARROWKEYS;

// Row order is tab order, and a label's mnemonic moves to the next control that takes the focus,
// so each label stands just before its field. WS_GROUP on 2218 opens the radio group and WS_GROUP
// on OK ends it. Each spin starts where its edit stops: 50 + 70 = 120.
const rx::ui::DialogItem k2200[] = {
    {u"STATIC", u"不定形ｻｲｽﾞ一覧(&L)", 2202, LABEL, 10, 8, 180, 10},
    {u"COMBOBOX", nullptr, 2201, COMBO | WS_GROUP, 10, 20, 180, 120},
    {u"STATIC", u"不定形名称(&N)", 2214, LABEL, 10, 40, 180, 10},
    {u"EDIT", nullptr, 2215, EDIT, 10, 52, 180, 13},
    {u"BUTTON", u"ｻｲｽﾞ", 2203, GROUP, 10, 72, 180, 70},
    {u"STATIC", u"幅(&W)", 2206, LABEL, 18, 88, 30, 10},
    {u"EDIT", nullptr, 2204, EDIT, 50, 86, 70, 13},
    {u"msctls_updown32", nullptr, 2205, kSpin, 120, 86, 10, 13},
    {u"STATIC", nullptr, 2211, HIDDEN, 50, 101, 136, 10},
    {u"STATIC", u"長さ(&T)", 2209, LABEL, 18, 116, 30, 10},
    {u"EDIT", nullptr, 2207, EDIT, 50, 114, 70, 13},
    {u"msctls_updown32", nullptr, 2208, kSpin, 120, 114, 10, 13},
    {u"STATIC", nullptr, 2210, HIDDEN, 50, 129, 136, 10},
    {u"BUTTON", u"単位", 2217, GROUP, 10, 148, 90, 44},
    {u"BUTTON", u"ﾐﾘﾒｰﾄﾙ(&M)", 2218, RADIO | WS_GROUP, 18, 160, 76, 10},
    {u"BUTTON", u"ｲﾝﾁ(&I)", 2219, RADIO, 18, 176, 76, 10},
    {u"STATIC", nullptr, 2213, HIDDEN, 120, 148, 60, 60},
    {u"STATIC", nullptr, 2212, HIDDEN, 10, 212, 180, 12},
    {u"BUTTON", u"OK", IDOK, DEFPUSH | WS_GROUP, 86, 234, 50, 14},
    {u"BUTTON", u"ｷｬﾝｾﾙ", IDCANCEL, PUSH, 140, 234, 50, 14},
};

}  // namespace

rx::ui::DialogTemplate CustomSizeTemplate()
{
    return {u"不定形ｻｲｽﾞ設定", FRAME, 0, 0, 200, 255, u"ＭＳ Ｐゴシック", 9, k2200};
}

}  // namespace rxpi
