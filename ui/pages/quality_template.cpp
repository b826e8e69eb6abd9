// Template 600, the image quality page: 454 x 255 dialog units, font 9. The
// controls of toner save, dithering, the sliders, graphics mode,
// resolution, colour mode, error diffusion, halftone and hair lines that the
// procedure serves are not part of it.
#include "pages/quality_page.h"

namespace rxpi {

namespace {

constexpr DWORD C = WS_CHILD | WS_VISIBLE;
constexpr DWORD TAB = C | WS_TABSTOP;
constexpr DWORD LABEL = C | SS_LEFT;
constexpr DWORD GROUP = C | BS_GROUPBOX;
constexpr DWORD CHECK = TAB | BS_AUTOCHECKBOX;
constexpr DWORD RADIO = TAB | BS_AUTORADIOBUTTON;
constexpr DWORD PUSH = TAB | BS_PUSHBUTTON;
constexpr DWORD COMBO = TAB | CBS_DROPDOWNLIST | WS_VSCROLL;
constexpr DWORD OWNERBTN = C | BS_OWNERDRAW;

const rx::ui::DialogItem kItems[] = {
    {u"STATIC", nullptr, 601, WS_CHILD | SS_BLACKFRAME, 10, 10, 79, 86},
    {u"BUTTON", nullptr, -1, GROUP, 128, 4, 199, 60},
    {u"BUTTON", u"黒で印刷(&B)", 637, CHECK | WS_GROUP, 136, 16, 100, 10},
    {u"BUTTON", u"文字と図形(&G)", 638, RADIO | WS_GROUP, 150, 30, 100, 10},
    {u"BUTTON", u"全て(&L)", 639, RADIO, 150, 44, 100, 10},
    {u"BUTTON", u"ﾊﾟﾀｰﾝ", 620, GROUP, 128, 68, 199, 30},
    {u"BUTTON", u"密(&I)", 671, RADIO | WS_GROUP, 136, 80, 60, 10},
    {u"BUTTON", u"粗(&C)", 672, RADIO, 210, 80, 60, 10},
    {u"STATIC", u"ｽﾑｰｼﾞﾝｸﾞ(&M)", 613, LABEL, 128, 110, 56, 10},
    {u"COMBOBOX", nullptr, 614, COMBO | WS_GROUP, 188, 108, 100, 60},
    {u"BUTTON", u"標準に戻す(&R)", 615, PUSH, 253, 214, 74, 14},
    {u"BUTTON", u"設定の保存/呼出(&V)...", 648, PUSH, 177, 236, 150, 14},
    {u"BUTTON", nullptr, 165, GROUP, 331, 4, 119, 230},
    {u"BUTTON", nullptr, 166, OWNERBTN, 336, 13, 109, 123},
    {u"BUTTON", nullptr, 167, OWNERBTN, 336, 139, 109, 58},
    {u"STATIC", u"ﾋﾞｭｰ (&W):", 168, LABEL, 336, 202, 36, 10},
    {u"BUTTON", u"用紙", 163, RADIO | WS_GROUP, 374, 201, 32, 10},
    {u"BUTTON", u"本体", 164, RADIO, 410, 201, 32, 10},
    {u"BUTTON", nullptr, 636, OWNERBTN, 0, 0, 1, 1},
};

}  // namespace

const rx::ui::DialogItem* pImageQualityTemplateItems(int* pc)
{
    *pc = static_cast<int>(sizeof(kItems) / sizeof(kItems[0]));
    return kItems;
}

rx::ui::DialogTemplate ImageQualityTemplate()
{
    return {u"画像品質", WS_CHILD | WS_CAPTION, 0, 0, 454, 255, u"ＭＳ Ｐゴシック", 9, kItems};
}

}  // namespace rxpi
