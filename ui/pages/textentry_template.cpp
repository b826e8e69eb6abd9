// Templates 1800 (secure print, 180 x 90) and 2001 (box save, 142 x 104).
// The mask check box 1807 is not part of template 1800.
#include "pages/dialogstyles.h"
#include "pages/setupdialogs.h"

namespace rxpi {

using namespace dlgstyle;

namespace {

// Edits 1802 and 1808 share one rectangle, one masked by ES_PASSWORD and one plain. Nothing in the
// table hides either, so whoever uses the template must keep just one visible. Each label stands
// directly before its field because an Alt shortcut on a static moves the focus to the next
// control.
const rx::ui::DialogItem k1800[] = {
    {u"STATIC", u"機密ﾌﾟﾘﾝﾄID(&I)", 2930, LABEL, 10, 14, 62, 10},
    {u"EDIT", nullptr, 2931, EDIT, 76, 12, 94, 13},
    {u"STATIC", u"ﾊﾟｽﾜｰﾄﾞ(&P)", 1801, LABEL, 10, 36, 62, 10},
    {u"EDIT", nullptr, 1802, EDIT | ES_PASSWORD, 76, 34, 94, 13},
    {u"EDIT", nullptr, 1808, EDIT, 76, 34, 94, 13},
    {u"BUTTON", u"OK", IDOK, DEFPUSH, 66, 68, 50, 14},
    {u"BUTTON", u"ｷｬﾝｾﾙ", IDCANCEL, PUSH, 120, 68, 50, 14},
};

// The button row ends at 82 + 50 = 132, the right edge of the name field, leaving a margin of 10.
const rx::ui::DialogItem k2001[] = {
    {u"STATIC", u"ﾌｧｲﾙ名(&F)", 2940, LABEL, 10, 10, 122, 10},
    {u"EDIT", nullptr, 2941, EDIT, 10, 22, 122, 13},
    {u"STATIC", u"ﾎﾞｯｸｽﾅﾝﾊﾞ(&B)", 2002, LABEL, 10, 44, 122, 10},
    {u"EDIT", nullptr, 2003, EDIT, 10, 56, 70, 13},
    {u"BUTTON", u"OK", IDOK, DEFPUSH, 28, 82, 50, 14},
    {u"BUTTON", u"ｷｬﾝｾﾙ", IDCANCEL, PUSH, 82, 82, 50, 14},
};

}  // namespace

rx::ui::DialogTemplate SecurePrintTemplate()
{
    return {u"機密ﾌﾟﾘﾝﾄ設定", FRAME, 0, 0, 180, 90, u"ＭＳ Ｐゴシック", 9, k1800};
}

rx::ui::DialogTemplate BoxSaveTemplate()
{
    return {u"ﾎﾞｯｸｽ保存設定", FRAME, 0, 0, 142, 104, u"ＭＳ Ｐゴシック", 9, k2001};
}

}  // namespace rxpi
