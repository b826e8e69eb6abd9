// Template 2950, the authentication and account track dialog (163 x 196).
// The user-mode radios 2953 and 2954 and the mask switches 2960 and 2968 are
// not part of it.
#include "pages/dialogstyles.h"
#include "pages/setupdialogs.h"

namespace rxpi {

using namespace dlgstyle;

namespace {

const rx::ui::DialogItem k2950[] = {
    {u"BUTTON", nullptr, 2951, GROUP, 7, 4, 149, 80},
    {u"STATIC", nullptr, 2374, HIDDEN, 14, 14, 18, 18},
    {u"BUTTON", nullptr, 2969, OWNERBTN, 14, 14, 18, 18},
    {u"BUTTON", u"認証(&A)", 2952, CHECK | WS_GROUP, 38, 18, 100, 10},
    {u"STATIC", u"ﾕｰｻﾞ名(&N)", 2955, LABEL, 14, 40, 44, 10},
    {u"EDIT", nullptr, 2956, EDIT, 60, 38, 88, 13},
    {u"STATIC", u"ﾊﾟｽﾜｰﾄﾞ(&P)", 2957, LABEL, 14, 60, 44, 10},
    {u"EDIT", nullptr, 2958, EDIT | ES_PASSWORD, 60, 58, 88, 13},
    {u"EDIT", nullptr, 2959, EDIT, 60, 58, 88, 13},
    {u"BUTTON", nullptr, 2961, GROUP, 7, 90, 149, 80},
    {u"STATIC", nullptr, 2375, HIDDEN, 14, 100, 18, 18},
    {u"BUTTON", nullptr, 2970, OWNERBTN, 14, 100, 18, 18},
    {u"BUTTON", u"部門管理(&T)", 2962, CHECK | WS_GROUP, 38, 104, 100, 10},
    {u"STATIC", u"部門名(&D)", 2963, LABEL, 14, 126, 44, 10},
    {u"EDIT", nullptr, 2964, EDIT, 60, 124, 88, 13},
    {u"STATIC", u"ﾊﾟｽﾜｰﾄﾞ(&S)", 2965, LABEL, 14, 146, 44, 10},
    {u"EDIT", nullptr, 2966, EDIT | ES_PASSWORD, 60, 144, 88, 13},
    {u"EDIT", nullptr, 2967, EDIT, 60, 144, 88, 13},
    {u"BUTTON", u"OK", IDOK, DEFPUSH | WS_GROUP, 52, 176, 50, 14},
    {u"BUTTON", u"ｷｬﾝｾﾙ", IDCANCEL, PUSH, 106, 176, 50, 14},
};

}  // namespace

rx::ui::DialogTemplate AuthenticationTemplate()
{
    return {u"認証/部門管理", FRAME, 0, 0, 163, 196, u"ＭＳ Ｐゴシック", 9, k2950};
}

}  // namespace rxpi
