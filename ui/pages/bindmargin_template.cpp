// Template 2300, the binding margin dialog (196 x 162): its diagram is copied
// to (217, 9) with a portrait sheet and to (210, 16) with a landscape one,
// whose binding edge lies 72 pixels into the sheet; the dialog is wide enough
// for both (294 pixels), and the controls beside the diagram end before 210
// pixels (140 dialog units), left of either sheet.
#include "pages/dialogstyles.h"
#include "pages/setupdialogs.h"

namespace rxpi {

using namespace dlgstyle;

namespace {

const rx::ui::DialogItem k2300[] = {
    {u"STATIC", u"ｵﾓﾃ面(&F)", 2305, LABEL, 10, 12, 40, 10},
    {u"EDIT", nullptr, 2306, EDIT | ES_NUMBER | WS_GROUP, 52, 10, 28, 13},
    {u"msctls_updown32", nullptr, 2307, SPIN, 80, 10, 10, 13},
    {u"STATIC", nullptr, 2308, LABEL, 94, 12, 44, 10},
    {u"STATIC", u"ｳﾗ面(&B)", 2309, LABEL, 10, 32, 40, 10},
    {u"EDIT", nullptr, 2310, EDIT | ES_NUMBER, 52, 30, 28, 13},
    {u"msctls_updown32", nullptr, 2311, SPIN, 80, 30, 10, 13},
    {u"STATIC", nullptr, 2312, LABEL, 94, 32, 44, 10},
    {u"BUTTON", u"ｵﾓﾃ面とｳﾗ面を同じ値にする(&S)", 2315, CHECK, 10, 52, 130, 10},
    {u"BUTTON", u"ｼﾌﾄﾓｰﾄﾞ", static_cast<WORD>(-1), GROUP, 10, 68, 94, 44},
    {u"BUTTON", u"平行移動(&P)", 2301, RADIO | WS_GROUP, 18, 80, 80, 10},
    {u"BUTTON", u"自動縮小(&R)", 2302, RADIO, 18, 96, 80, 10},
    {u"STATIC", nullptr, 2314, HIDDEN, 130, 4, 64, 72},
    {u"BUTTON", u"OK", IDOK, DEFPUSH | WS_GROUP, 82, 142, 50, 14},
    {u"BUTTON", u"ｷｬﾝｾﾙ", IDCANCEL, PUSH, 136, 142, 50, 14},
    {u"BUTTON", nullptr, 2316, OWNERBTN, 1, 1, 1, 1},
};

}  // namespace

rx::ui::DialogTemplate BindingMarginTemplate()
{
    return {u"とじしろ詳細", FRAME, 0, 0, 196, 162, u"ＭＳ Ｐゴシック", 9, k2300};
}

}  // namespace rxpi
