// Templates of the library dialogs: save 2500, recall 2520, recall details
// 2540 and organize 2560 (the summary's tab control and list view, and the
// pictures 166 and 167, in each main dialog).
#include "pages/dialogstyles.h"
#include "setlib/libdialogs.h"

using namespace rxpi::dlgstyle;

namespace {

// Describes the four library dialogs as tables of controls, and wraps each table in a template
// that adds the caption, the frame, the size and the font. A row gives the window class, the text,
// the control id, the style, then x, y, width and height. The three main dialogs share one layout:
// list on the left, fields in the middle, pictures on the right and the summary across the bottom.
// The dialog procedures in libdialogs.cpp find the controls by these ids, so an id changed here
// must change there too.
constexpr DWORD LIST = TAB | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
// With ES_WANTRETURN the Enter key starts a new line in the comment instead of pressing the
// default button.
constexpr DWORD MEMO = TAB | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL;
constexpr DWORD READONLY = EDIT | ES_READONLY;
// The tab control is 14 units high, just the strip of tabs. Its page is the list view placed 2
// units below it: 180 + 14 = 194, and the list starts at 196.
constexpr DWORD SUMMARYTABS = TAB;
constexpr DWORD SUMMARYLIST = TAB | WS_BORDER | LVS_REPORT | LVS_SINGLESEL;
// Without WS_VISIBLE the group box does not show; it holds a place and a size for a button that is
// created at run time.
constexpr DWORD HIDDENGROUP = WS_CHILD | BS_GROUPBOX;

// The list view's id is the tab control's plus 3 (2700 and 2703, likewise 2701 and 2704, 2702 and
// 2705). The notification handler computes it that way, so the pairs must keep this distance.
// Control 2513 starts empty and receives the entry count.
const rx::ui::DialogItem k2500[] = {
    {u"STATIC", u"ﾗｲﾌﾞﾗﾘ(&L)", 2502, LABEL, 7, 7, 120, 10},
    {u"LISTBOX", nullptr, 2503, LIST, 7, 18, 120, 108},
    {u"STATIC", u"[登録数]", 2512, LABEL, 7, 130, 40, 10},
    {u"STATIC", u"", 2513, LABEL, 50, 130, 77, 10},
    {u"STATIC", u"名前(&N)", 2504, LABEL, 134, 7, 120, 10},
    {u"EDIT", nullptr, 2505, EDIT, 134, 18, 120, 13},
    {u"STATIC", u"ｺﾒﾝﾄ(&C)", 2506, LABEL, 134, 35, 120, 10},
    {u"EDIT", nullptr, 2507, MEMO, 134, 46, 120, 50},
    {u"STATIC", u"保存先(&D)", 2508, LABEL, 134, 100, 120, 10},
    {u"EDIT", nullptr, 2509, READONLY, 134, 111, 120, 13},
    {u"BUTTON", u"参照(&B)...", 2510, PUSH, 194, 128, 60, 14},
    {u"BUTTON", u"", 166, OWNERBTN, 262, 7, 113, 116},
    {u"BUTTON", u"", 167, OWNERBTN, 262, 126, 113, 38},
    {u"STATIC", u"設定内容", 2511, LABEL, 7, 168, 120, 10},
    {WC_TABCONTROLW, nullptr, 2700, SUMMARYTABS, 7, 180, 368, 14},
    {WC_LISTVIEWW, nullptr, 2703, SUMMARYLIST, 7, 196, 368, 68},
    {u"BUTTON", u"OK", IDOK, DEFPUSH, 193, 270, 56, 14},
    {u"BUTTON", u"ｷｬﾝｾﾙ", IDCANCEL, PUSH, 255, 270, 56, 14},
    {u"BUTTON", u"ﾍﾙﾌﾟ(&H)", 2501, PUSH, 319, 270, 56, 14},
};

// The name, comment and place are read-only here, because recalling shows an entry without
// changing it. MEMO is combined with ES_READONLY so that a long comment can still be scrolled.
const rx::ui::DialogItem k2520[] = {
    {u"STATIC", u"ﾗｲﾌﾞﾗﾘ(&L)", 2522, LABEL, 7, 7, 120, 10},
    {u"LISTBOX", nullptr, 2523, LIST, 7, 18, 120, 108},
    {u"STATIC", u"[登録数]", 2536, LABEL, 7, 130, 40, 10},
    {u"STATIC", u"", 2537, LABEL, 50, 130, 77, 10},
    {u"STATIC", u"名前", 2524, LABEL, 134, 7, 120, 10},
    {u"EDIT", nullptr, 2525, READONLY, 134, 18, 120, 13},
    {u"STATIC", u"ｺﾒﾝﾄ", 2526, LABEL, 134, 35, 120, 10},
    {u"EDIT", nullptr, 2527, MEMO | ES_READONLY, 134, 46, 120, 50},
    {u"STATIC", u"場所", 2528, LABEL, 134, 100, 120, 10},
    {u"EDIT", nullptr, 2529, READONLY, 134, 111, 120, 13},
    {u"BUTTON", u"呼出の詳細設定(&R)...", 2535, PUSH, 134, 128, 120, 14},
    {u"BUTTON", u"", 166, OWNERBTN, 262, 7, 113, 116},
    {u"BUTTON", u"", 167, OWNERBTN, 262, 126, 113, 38},
    {u"STATIC", u"設定内容", 2531, LABEL, 7, 168, 120, 10},
    {WC_TABCONTROLW, nullptr, 2701, SUMMARYTABS, 7, 180, 368, 14},
    {WC_LISTVIEWW, nullptr, 2704, SUMMARYLIST, 7, 196, 368, 68},
    {u"BUTTON", u"OK", IDOK, DEFPUSH, 193, 270, 56, 14},
    {u"BUTTON", u"ｷｬﾝｾﾙ", IDCANCEL, PUSH, 255, 270, 56, 14},
    {u"BUTTON", u"ﾍﾙﾌﾟ(&H)", 2521, PUSH, 319, 270, 56, 14},
};

// The WS_GROUP on 2542 and on 2549 starts a new group, so the arrow keys move among the check
// boxes or between the two buttons without crossing over.
const rx::ui::DialogItem k2540[] = {
    {u"BUTTON", u"呼出す設定", 2541, GROUP, 7, 7, 208, 138},
    {u"BUTTON", u"原稿ｻｲｽﾞ/印刷の向き/部数(&O)", 2542, CHECK | WS_GROUP, 15, 20, 190, 10},
    {u"BUTTON", u"ﾕｰｻﾞｰ定義用紙(&U)", 2543, CHECK, 15, 36, 190, 10},
    {u"BUTTON", u"用紙種類一覧(&T)", 2548, CHECK, 15, 52, 190, 10},
    {u"BUTTON", u"ﾌｫｰﾑﾌｧｲﾙ一覧(&F)", 2544, CHECK, 15, 68, 190, 10},
    {u"BUTTON", u"ﾍﾟｰｼﾞ毎設定一覧(&P)", 2545, CHECK, 15, 84, 190, 10},
    {u"BUTTON", u"ｳｫｰﾀｰﾏｰｸ文字列一覧(&W)", 2546, CHECK, 15, 100, 190, 10},
    {u"BUTTON", u"すべて選択(&A)", 2549, PUSH | WS_GROUP, 15, 122, 90, 14},
    {u"BUTTON", u"標準に戻す(&R)", 2550, PUSH, 115, 122, 90, 14},
    {u"BUTTON", u"OK", IDOK, DEFPUSH, 97, 162, 56, 14},
    {u"BUTTON", u"ｷｬﾝｾﾙ", IDCANCEL, PUSH, 159, 162, 56, 14},
};

// The hidden boxes 2576 and 2577 mark where vOrganizeInit puts the arrow buttons 2569 and 2570,
// which are therefore not in this table. The default button is 2575, not IDOK.
const rx::ui::DialogItem k2560[] = {
    {u"STATIC", u"ﾗｲﾌﾞﾗﾘ(&L)", 2562, LABEL, 7, 7, 100, 10},
    {u"LISTBOX", nullptr, 2563, LIST, 7, 18, 100, 108},
    {u"BUTTON", u"", 2576, HIDDENGROUP, 111, 40, 18, 16},
    {u"BUTTON", u"", 2577, HIDDENGROUP, 111, 70, 18, 16},
    {u"STATIC", u"[登録数]", 2573, LABEL, 7, 130, 40, 10},
    {u"STATIC", u"", 2574, LABEL, 50, 130, 57, 10},
    {u"STATIC", u"名前(&N)", 2564, LABEL, 134, 7, 120, 10},
    {u"EDIT", nullptr, 2565, EDIT, 134, 18, 120, 13},
    {u"STATIC", u"ｺﾒﾝﾄ(&C)", 2566, LABEL, 134, 35, 120, 10},
    {u"EDIT", nullptr, 2567, MEMO, 134, 46, 120, 50},
    {u"BUTTON", u"削除(&D)", 2571, PUSH, 134, 100, 60, 14},
    {u"BUTTON", u"設定ﾌｧｲﾙをﾗｲﾌﾞﾗﾘに登録する(&V)...", 2572, PUSH, 134, 120, 120, 14},
    {u"BUTTON", u"", 166, OWNERBTN, 262, 7, 113, 116},
    {u"BUTTON", u"", 167, OWNERBTN, 262, 126, 113, 38},
    {u"STATIC", u"設定内容", 2568, LABEL, 7, 168, 120, 10},
    {WC_TABCONTROLW, nullptr, 2702, SUMMARYTABS, 7, 180, 368, 14},
    {WC_LISTVIEWW, nullptr, 2705, SUMMARYLIST, 7, 196, 368, 68},
    {u"BUTTON", u"閉じる", 2575, DEFPUSH, 255, 270, 56, 14},
    {u"BUTTON", u"ﾍﾙﾌﾟ(&H)", 2561, PUSH, 319, 270, 56, 14},
};

}  // namespace

// The size leaves a margin of 7 units: the pictures end at 262 + 113 = 375 of 382, and the buttons
// at 270 + 14 = 284 of 291.
rx::ui::DialogTemplate LibrarySaveTemplate() {
    return {u"設定の保存", FRAME, 0, 0, 382, 291, u"ＭＳ Ｐゴシック", 9, k2500};
}
rx::ui::DialogTemplate LibraryRecallTemplate() {
    return {u"設定の呼出", FRAME, 0, 0, 382, 291, u"ＭＳ Ｐゴシック", 9, k2520};
}
rx::ui::DialogTemplate RecallDetailsTemplate() {
    return {u"呼出の詳細設定", FRAME, 0, 0, 222, 184, u"ＭＳ Ｐゴシック", 9, k2540};
}
rx::ui::DialogTemplate LibraryOrganizeTemplate() {
    return {u"ﾗｲﾌﾞﾗﾘの整理", FRAME, 0, 0, 382, 291, u"ＭＳ Ｐゴシック", 9, k2560};
}
