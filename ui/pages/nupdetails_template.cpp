// Template 2900, the N-up details dialog (160 x 123).
#include "pages/dialogstyles.h"
#include "pages/setupdialogs.h"

namespace rxpi {

using namespace dlgstyle;

namespace {

// Lays out a fixed dialog of three label and combo box rows above OK and Cancel, and hands it out
// with its frame and font.
const rx::ui::DialogItem k2900[] = {
    {u"STATIC", u"ﾍﾟｰｼﾞ割付(&N)", 2901, LABEL, 6, 12, 40, 10},
    {u"COMBOBOX", nullptr, 2902, ODCOMBO | WS_GROUP, 48, 10, 106, 120},
    {u"STATIC", u"順序(&O)", 2903, LABEL, 6, 36, 40, 10},
    {u"COMBOBOX", nullptr, 2904, ODCOMBO, 48, 34, 106, 120},
    {u"STATIC", u"境界(&B)", 2905, LABEL, 6, 60, 40, 10},
    {u"COMBOBOX", nullptr, 2906, ODCOMBO, 48, 58, 106, 80},
    {u"BUTTON", u"OK", IDOK, DEFPUSH, 50, 100, 50, 14},
    {u"BUTTON", u"ｷｬﾝｾﾙ", IDCANCEL, PUSH, 104, 100, 50, 14},
};

}  // namespace

rx::ui::DialogTemplate NupDetailsTemplate()
{
    // The combo heights in k2900 include the dropped list, so 10 + 120 may exceed the dialog's
    // 123.
    return {u"ﾍﾟｰｼﾞ割付詳細", FRAME, 0, 0, 160, 123, u"ＭＳ Ｐゴシック", 9, k2900};
}

}  // namespace rxpi
