// Templates 3200 (machine picture) and 3380 (fold-staple), written from the
// controls their procedures serve.
#include "pages/dialogstyles.h"
#include "pages/setupdialogs.h"

namespace rxpi {

using namespace dlgstyle;

namespace {

// The frame of 126 by 133 follows from these places: 7 + 112 + 7 across, and 112 + 14 + 7 down.
const rx::ui::DialogItem k3200[] = {
    {u"BUTTON", nullptr, 3201, OWNERBTN, 7, 7, 112, 100},
    {u"BUTTON", u"OK", IDOK, DEFPUSH, 14, 112, 50, 14},
    {u"BUTTON", u"ｷｬﾝｾﾙ", IDCANCEL, PUSH, 69, 112, 50, 14},
};

// The label has to stand directly before the combo box, as its access key moves the focus to the
// next control that can take it.
const rx::ui::DialogItem k3380[] = {
    {u"STATIC", u"中綴じﾓｰﾄﾞ(&M)", 3381, LABEL, 10, 12, 60, 10},
    {u"COMBOBOX", nullptr, 3382, ODCOMBO | WS_GROUP, 72, 10, 108, 120},
    {u"BUTTON", u"中消し(&E)", 3383, CHECK, 72, 32, 108, 10},
    {u"BUTTON", u"OK", IDOK, DEFPUSH, 76, 56, 50, 14},
    {u"BUTTON", u"ｷｬﾝｾﾙ", IDCANCEL, PUSH, 130, 56, 50, 14},
};

}  // namespace

rx::ui::DialogTemplate Dlg3200Template()
{
    return {u"本体図", FRAME, 0, 0, 126, 133, u"ＭＳ Ｐゴシック", 9, k3200};
}

rx::ui::DialogTemplate Dlg3380Template()
{
    return {u"中綴じ詳細", FRAME, 0, 0, 190, 78, u"ＭＳ Ｐゴシック", 9, k3380};
}

}  // namespace rxpi
