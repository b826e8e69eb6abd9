// The pattern's shared pieces: the template check of every registered
// template, the fillers and the selected-option lookup, the number filter,
// the help table and the sub-dialog rules.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "page_host.h"
#include "pages/pagepattern.h"
#include "pages/form_page.h"
#include "pages/quality_page.h"
#include "pages/setup_page.h"
#include "settings/uiparam.h"

namespace {

using pagefx::PageHost;

// ---- the template check ----

struct REQUIRED {
    // Ties the row to one template. Ids are unique only within a template: 165 to 168 appear under
    // several pages, so a row is found by template and id together.
    WORD wTemplate;
    int id;
    // Compared exactly, including case, so a row must spell the class as the template item does:
    // "BUTTON" in capitals but "msctls_updown32" in small letters.
    const char16_t* cls;
    DWORD type;   // the style's type bits that name the kind (BS_/CBS_ type, or 0)
};
// Marks rows whose type is not compared. Zero could not serve for this, because BS_PUSHBUTTON is
// itself 0 and its rows must be checked; no masked button or combo type can equal all bits set.
constexpr DWORD kAnyStyle = 0xFFFFFFFF;

// Every control the pages' tables list, with its kind.
const REQUIRED kRequired[] = {
    {100, 148, u"BUTTON", BS_GROUPBOX},       {100, 105, u"STATIC", kAnyStyle},
    {100, 106, u"BUTTON", BS_AUTORADIOBUTTON}, {100, 107, u"BUTTON", BS_AUTORADIOBUTTON},
    {100, 108, u"STATIC", kAnyStyle},          {100, 110, u"STATIC", kAnyStyle},
    {100, 111, u"COMBOBOX", CBS_DROPDOWNLIST}, {100, 113, u"STATIC", kAnyStyle},
    {100, 114, u"COMBOBOX", CBS_DROPDOWNLIST}, {100, 115, u"STATIC", kAnyStyle},
    {100, 116, u"EDIT", kAnyStyle},            {100, 117, u"msctls_updown32", kAnyStyle},
    {100, 118, u"STATIC", kAnyStyle},          {100, 119, u"STATIC", kAnyStyle},
    {100, 120, u"COMBOBOX", CBS_DROPDOWNLIST}, {100, 182, u"BUTTON", BS_PUSHBUTTON},
    {100, 149, u"BUTTON", BS_GROUPBOX},        {100, 173, u"STATIC", kAnyStyle},
    {100, 174, u"COMBOBOX", CBS_DROPDOWNLIST}, {100, 175, u"STATIC", kAnyStyle},
    {100, 176, u"COMBOBOX", CBS_DROPDOWNLIST}, {100, 184, u"BUTTON", BS_GROUPBOX},
    {100, 124, u"BUTTON", BS_AUTOCHECKBOX},    {100, 125, u"COMBOBOX", CBS_DROPDOWNLIST},
    {100, 155, u"BUTTON", BS_AUTOCHECKBOX},    {100, 179, u"BUTTON", BS_PUSHBUTTON},
    {100, 130, u"BUTTON", BS_AUTOCHECKBOX},    {100, 131, u"COMBOBOX", CBS_DROPDOWNLIST},
    {100, 136, u"BUTTON", BS_AUTOCHECKBOX},    {100, 186, u"COMBOBOX", CBS_DROPDOWNLIST},
    {100, 177, u"BUTTON", BS_AUTOCHECKBOX},    {100, 150, u"BUTTON", BS_GROUPBOX},
    {100, 171, u"STATIC", kAnyStyle},          {100, 172, u"COMBOBOX", CBS_DROPDOWNLIST},
    {100, 101, u"STATIC", kAnyStyle},          {100, 103, u"EDIT", kAnyStyle},
    {100, 104, u"msctls_updown32", kAnyStyle}, {100, 102, u"STATIC", kAnyStyle},
    {100, 138, u"STATIC", kAnyStyle},          {100, 139, u"COMBOBOX", CBS_DROPDOWNLIST},
    {100, 142, u"BUTTON", BS_AUTOCHECKBOX},    {100, 146, u"STATIC", kAnyStyle},
    {100, 143, u"BUTTON", BS_AUTOCHECKBOX},    {100, 147, u"STATIC", kAnyStyle},
    {100, 157, u"BUTTON", BS_AUTOCHECKBOX},    {100, 181, u"BUTTON", BS_PUSHBUTTON},
    {100, 170, u"BUTTON", BS_PUSHBUTTON},      {100, 165, u"BUTTON", BS_GROUPBOX},
    {100, 166, u"BUTTON", BS_OWNERDRAW},       {100, 167, u"BUTTON", BS_OWNERDRAW},
    {100, 168, u"STATIC", kAnyStyle},          {100, 163, u"BUTTON", BS_AUTORADIOBUTTON},
    {100, 164, u"BUTTON", BS_AUTORADIOBUTTON}, {100, 151, u"BUTTON", BS_PUSHBUTTON},
    {100, 154, u"BUTTON", BS_OWNERDRAW},       {100, 3210, u"BUTTON", BS_PUSHBUTTON},
    {1000, 1006, u"BUTTON", BS_OWNERDRAW},     {1000, 1001, u"STATIC", kAnyStyle},
    {1000, 1002, u"STATIC", kAnyStyle},        {1000, 1003, u"STATIC", kAnyStyle},
    {1000, 1004, u"STATIC", kAnyStyle},        {1000, 1005, u"STATIC", kAnyStyle},
    {1000, 1007, u"BUTTON", BS_OWNERDRAW},
    // per-page settings and covers page (200) and its dialogs
    {200, 201, u"BUTTON", BS_AUTOCHECKBOX},    {200, 202, u"BUTTON", BS_AUTORADIOBUTTON},
    {200, 203, u"BUTTON", BS_AUTORADIOBUTTON}, {200, 205, u"BUTTON", BS_AUTOCHECKBOX},
    {200, 206, u"BUTTON", BS_AUTORADIOBUTTON}, {200, 207, u"BUTTON", BS_AUTORADIOBUTTON},
    {200, 227, u"BUTTON", BS_GROUPBOX},        {200, 209, u"STATIC", kAnyStyle},
    {200, 212, u"COMBOBOX", CBS_DROPDOWNLIST}, {200, 243, u"BUTTON", BS_GROUPBOX},
    {200, 215, u"BUTTON", BS_AUTOCHECKBOX},    {200, 246, u"STATIC", kAnyStyle},
    {200, 247, u"COMBOBOX", CBS_DROPDOWNLIST}, {200, 248, u"BUTTON", BS_PUSHBUTTON},
    {200, 249, u"SysListView32", kAnyStyle},   {200, 250, u"BUTTON", BS_PUSHBUTTON},
    {200, 251, u"BUTTON", BS_PUSHBUTTON},      {200, 252, u"BUTTON", BS_PUSHBUTTON},
    {200, 257, u"BUTTON", BS_GROUPBOX},        {200, 258, u"BUTTON", BS_GROUPBOX},
    {200, 256, u"BUTTON", BS_PUSHBUTTON},      {200, 165, u"BUTTON", BS_GROUPBOX},
    {200, 166, u"BUTTON", BS_OWNERDRAW},       {200, 167, u"BUTTON", BS_OWNERDRAW},
    {200, 168, u"STATIC", kAnyStyle},          {200, 163, u"BUTTON", BS_AUTORADIOBUTTON},
    {200, 164, u"BUTTON", BS_AUTORADIOBUTTON}, {200, 237, u"BUTTON", BS_PUSHBUTTON},
    {200, 239, u"BUTTON", BS_OWNERDRAW},       {200, 259, u"BUTTON", BS_PUSHBUTTON},
    {200, 260, u"BUTTON", BS_PUSHBUTTON},
    {2440, 2442, u"STATIC", kAnyStyle},        {2440, 2443, u"EDIT", kAnyStyle},
    {2440, 1, u"BUTTON", BS_DEFPUSHBUTTON},    {2440, 2, u"BUTTON", BS_PUSHBUTTON},
    {2400, 2401, u"BUTTON", BS_GROUPBOX},      {2400, 2402, u"STATIC", kAnyStyle},
    {2400, 2403, u"EDIT", kAnyStyle},          {2400, 393, u"STATIC", kAnyStyle},
    {2400, 2404, u"STATIC", kAnyStyle},        {2400, 2405, u"COMBOBOX", CBS_DROPDOWNLIST},
    {2400, 2406, u"STATIC", kAnyStyle},        {2400, 2407, u"COMBOBOX", CBS_DROPDOWNLIST},
    {2400, 2432, u"BUTTON", BS_OWNERDRAW},     {2400, 2431, u"BUTTON", BS_OWNERDRAW},
    {2400, 1, u"BUTTON", BS_DEFPUSHBUTTON},    {2400, 2, u"BUTTON", BS_PUSHBUTTON},
    {2400, 2433, u"BUTTON", BS_PUSHBUTTON},    {2400, 2434, u"BUTTON", BS_OWNERDRAW},
    {3354, 3356, u"COMBOBOX", CBS_DROPDOWNLIST}, {3354, 1, u"BUTTON", kAnyStyle},
    {3354, 2, u"BUTTON", kAnyStyle},
    {3360, 3362, u"COMBOBOX", CBS_DROPDOWNLIST}, {3360, 1, u"BUTTON", kAnyStyle},
    {3360, 2, u"BUTTON", kAnyStyle},
    {2720, 2721, u"BUTTON", BS_GROUPBOX},      {2720, 2724, u"COMBOBOX", CBS_DROPDOWNLIST},
    {2720, 2726, u"COMBOBOX", CBS_DROPDOWNLIST}, {2720, 2729, u"EDIT", kAnyStyle},
    {2720, 2730, u"msctls_updown32", kAnyStyle}, {2720, 2732, u"EDIT", kAnyStyle},
    {2720, 2733, u"msctls_updown32", kAnyStyle}, {2720, 2735, u"EDIT", kAnyStyle},
    {2720, 2736, u"msctls_updown32", kAnyStyle}, {2720, 2738, u"EDIT", kAnyStyle},
    {2720, 2739, u"msctls_updown32", kAnyStyle}, {2720, 2741, u"BUTTON", BS_PUSHBUTTON},
    {2720, 2743, u"BUTTON", BS_OWNERDRAW},     {2720, 2752, u"BUTTON", BS_PUSHBUTTON},
    {2720, 2744, u"STATIC", kAnyStyle},        {2720, 2747, u"STATIC", kAnyStyle},
    {2450, 2453, u"COMBOBOX", CBS_DROPDOWNLIST}, {2450, 2455, u"COMBOBOX", CBS_DROPDOWNLIST},
    {2450, 2458, u"COMBOBOX", CBS_DROPDOWNLIST}, {2450, 2460, u"COMBOBOX", CBS_DROPDOWNLIST},
    {2450, 2462, u"EDIT", kAnyStyle},          {2450, 2463, u"msctls_updown32", kAnyStyle},
    {2450, 2464, u"BUTTON", BS_PUSHBUTTON},    {2450, 2466, u"BUTTON", BS_OWNERDRAW},
    {2450, 2465, u"BUTTON", BS_PUSHBUTTON},
    // the Setup page's dialogs
    {2200, 2202, u"STATIC", kAnyStyle},        {2200, 2201, u"COMBOBOX", CBS_DROPDOWNLIST},
    {2200, 2214, u"STATIC", kAnyStyle},        {2200, 2215, u"EDIT", kAnyStyle},
    {2200, 2203, u"BUTTON", BS_GROUPBOX},      {2200, 2206, u"STATIC", kAnyStyle},
    {2200, 2204, u"EDIT", kAnyStyle},          {2200, 2205, u"msctls_updown32", kAnyStyle},
    {2200, 2209, u"STATIC", kAnyStyle},        {2200, 2207, u"EDIT", kAnyStyle},
    {2200, 2208, u"msctls_updown32", kAnyStyle}, {2200, 2217, u"BUTTON", BS_GROUPBOX},
    {2200, 2218, u"BUTTON", BS_AUTORADIOBUTTON}, {2200, 2219, u"BUTTON", BS_AUTORADIOBUTTON},
    {2200, 2211, u"STATIC", kAnyStyle},        {2200, 2210, u"STATIC", kAnyStyle},
    {2200, 2212, u"STATIC", kAnyStyle},        {2200, 2213, u"STATIC", kAnyStyle},
    {2200, 1, u"BUTTON", BS_DEFPUSHBUTTON},    {2200, 2, u"BUTTON", BS_PUSHBUTTON},
    {2300, 2305, u"STATIC", kAnyStyle},        {2300, 2306, u"EDIT", kAnyStyle},
    {2300, 2307, u"msctls_updown32", kAnyStyle}, {2300, 2308, u"STATIC", kAnyStyle},
    {2300, 2309, u"STATIC", kAnyStyle},        {2300, 2310, u"EDIT", kAnyStyle},
    {2300, 2311, u"msctls_updown32", kAnyStyle}, {2300, 2312, u"STATIC", kAnyStyle},
    {2300, 2315, u"BUTTON", BS_AUTOCHECKBOX},  {2300, 2301, u"BUTTON", BS_AUTORADIOBUTTON},
    {2300, 2302, u"BUTTON", BS_AUTORADIOBUTTON}, {2300, 2314, u"STATIC", kAnyStyle},
    {2300, 2316, u"BUTTON", BS_OWNERDRAW},     {2300, 1, u"BUTTON", BS_DEFPUSHBUTTON},
    {2900, 2901, u"STATIC", kAnyStyle},        {2900, 2902, u"COMBOBOX", CBS_DROPDOWNLIST},
    {2900, 2903, u"STATIC", kAnyStyle},        {2900, 2904, u"COMBOBOX", CBS_DROPDOWNLIST},
    {2900, 2905, u"STATIC", kAnyStyle},        {2900, 2906, u"COMBOBOX", CBS_DROPDOWNLIST},
    {2900, 1, u"BUTTON", BS_DEFPUSHBUTTON},    {2900, 2, u"BUTTON", BS_PUSHBUTTON},
    {2910, 2911, u"SysListView32", kAnyStyle}, {2910, 2912, u"BUTTON", BS_PUSHBUTTON},
    {2910, 2913, u"BUTTON", BS_AUTOCHECKBOX},  {2910, 2914, u"BUTTON", BS_PUSHBUTTON},
    {2910, 1, u"BUTTON", BS_DEFPUSHBUTTON},    {2910, 2, u"BUTTON", BS_PUSHBUTTON},
    {2920, 2922, u"STATIC", kAnyStyle},        {2920, 2921, u"COMBOBOX", CBS_DROPDOWNLIST},
    {2920, 1, u"BUTTON", BS_DEFPUSHBUTTON},    {2920, 2, u"BUTTON", BS_PUSHBUTTON},
    {2020, 2021, u"BUTTON", BS_AUTORADIOBUTTON}, {2020, 2022, u"BUTTON", BS_AUTORADIOBUTTON},
    {2020, 2023, u"STATIC", kAnyStyle},        {2020, 2024, u"COMBOBOX", CBS_DROPDOWNLIST},
    {2020, 2025, u"STATIC", kAnyStyle},        {2020, 1, u"BUTTON", BS_DEFPUSHBUTTON},
    {1800, 2930, u"STATIC", kAnyStyle},        {1800, 2931, u"EDIT", kAnyStyle},
    {1800, 1801, u"STATIC", kAnyStyle},        {1800, 1802, u"EDIT", kAnyStyle},
    {1800, 1808, u"EDIT", kAnyStyle},          {1800, 1, u"BUTTON", BS_DEFPUSHBUTTON},
    {2001, 2940, u"STATIC", kAnyStyle},        {2001, 2941, u"EDIT", kAnyStyle},
    {2001, 2002, u"STATIC", kAnyStyle},        {2001, 2003, u"EDIT", kAnyStyle},
    {2001, 1, u"BUTTON", BS_DEFPUSHBUTTON},    {2001, 2, u"BUTTON", BS_PUSHBUTTON},
    {2950, 2951, u"BUTTON", BS_GROUPBOX},      {2950, 2374, u"STATIC", kAnyStyle},
    {2950, 2952, u"BUTTON", BS_AUTOCHECKBOX},  {2950, 2955, u"STATIC", kAnyStyle},
    {2950, 2956, u"EDIT", kAnyStyle},          {2950, 2957, u"STATIC", kAnyStyle},
    {2950, 2958, u"EDIT", kAnyStyle},          {2950, 2959, u"EDIT", kAnyStyle},
    {2950, 2961, u"BUTTON", BS_GROUPBOX},      {2950, 2375, u"STATIC", kAnyStyle},
    {2950, 2962, u"BUTTON", BS_AUTOCHECKBOX},  {2950, 2963, u"STATIC", kAnyStyle},
    {2950, 2964, u"EDIT", kAnyStyle},          {2950, 2965, u"STATIC", kAnyStyle},
    {2950, 2966, u"EDIT", kAnyStyle},          {2950, 2967, u"EDIT", kAnyStyle},
    {2950, 2969, u"BUTTON", BS_OWNERDRAW},     {2950, 2970, u"BUTTON", BS_OWNERDRAW},
    {2950, 1, u"BUTTON", BS_DEFPUSHBUTTON},    {2950, 2, u"BUTTON", BS_PUSHBUTTON},
    {3200, 3201, u"BUTTON", BS_OWNERDRAW},     {3200, 1, u"BUTTON", BS_DEFPUSHBUTTON},
    {3380, 3381, u"STATIC", kAnyStyle},        {3380, 3382, u"COMBOBOX", CBS_DROPDOWNLIST},
    {3380, 3383, u"BUTTON", BS_AUTOCHECKBOX},  {3380, 1, u"BUTTON", BS_DEFPUSHBUTTON},
    {3380, 2, u"BUTTON", BS_PUSHBUTTON},

    {400, 414, u"BUTTON", BS_GROUPBOX},       {400, 401, u"BUTTON", BS_AUTORADIOBUTTON},
    {400, 403, u"BUTTON", BS_AUTORADIOBUTTON}, {400, 402, u"BUTTON", BS_AUTORADIOBUTTON},
    {400, 2366, u"STATIC", kAnyStyle},         {400, 2367, u"STATIC", kAnyStyle},
    {400, 2368, u"STATIC", kAnyStyle},         {400, 404, u"BUTTON", BS_AUTOCHECKBOX},
    {400, 406, u"BUTTON", BS_PUSHBUTTON},      {400, 407, u"STATIC", kAnyStyle},
    {400, 417, u"EDIT", kAnyStyle},            {400, 409, u"STATIC", kAnyStyle},
    {400, 410, u"EDIT", kAnyStyle},            {400, 411, u"BUTTON", BS_PUSHBUTTON},
    {400, 412, u"SysListView32", kAnyStyle},   {400, 416, u"BUTTON", BS_PUSHBUTTON},
    {400, 165, u"BUTTON", BS_GROUPBOX},        {400, 166, u"BUTTON", BS_OWNERDRAW},
    {400, 167, u"BUTTON", BS_OWNERDRAW},       {400, 168, u"STATIC", kAnyStyle},
    {400, 163, u"BUTTON", BS_AUTORADIOBUTTON}, {400, 164, u"BUTTON", BS_AUTORADIOBUTTON},
    {400, 415, u"BUTTON", BS_OWNERDRAW},
    // Jimon settings dialog (3400)
    {3400, 3403, u"BUTTON", BS_AUTOCHECKBOX}, {3400, 3404, u"BUTTON", BS_AUTORADIOBUTTON},
    {3400, 3405, u"BUTTON", BS_AUTORADIOBUTTON}, {3400, 3406, u"COMBOBOX", CBS_DROPDOWNLIST},
    {3400, 3407, u"COMBOBOX", CBS_DROPDOWNLIST}, {3400, 3409, u"BUTTON", BS_AUTOCHECKBOX},
    {3400, 3411, u"COMBOBOX", CBS_DROPDOWNLIST}, {3400, 3413, u"COMBOBOX", CBS_DROPDOWNLIST},
    {3400, 3414, u"BUTTON", BS_AUTOCHECKBOX}, {3400, 3417, u"COMBOBOX", CBS_DROPDOWNLIST},
    {3400, 3419, u"msctls_trackbar32", kAnyStyle}, {3400, 3424, u"COMBOBOX", CBS_DROPDOWNLIST},
    {3400, 3426, u"msctls_trackbar32", kAnyStyle}, {3400, 3431, u"COMBOBOX", CBS_DROPDOWNLIST},
    {3400, 3433, u"COMBOBOX", CBS_DROPDOWNLIST}, {3400, 3435, u"COMBOBOX", CBS_DROPDOWNLIST},
    {3400, 3436, u"BUTTON", BS_PUSHBUTTON}, {3400, 3437, u"BUTTON", BS_PUSHBUTTON},
    {3400, 1, u"BUTTON", BS_DEFPUSHBUTTON}, {3400, 2, u"BUTTON", BS_PUSHBUTTON},
    // watermark edit dialog (1100)
    {1100, 1102, u"BUTTON", BS_GROUPBOX}, {1100, 1103, u"LISTBOX", kAnyStyle},
    {1100, 1104, u"BUTTON", BS_PUSHBUTTON}, {1100, 1105, u"BUTTON", BS_PUSHBUTTON},
    {1100, 1101, u"BUTTON", BS_GROUPBOX}, {1100, 1106, u"EDIT", kAnyStyle},
    {1100, 1138, u"BUTTON", BS_GROUPBOX}, {1100, 1107, u"STATIC", kAnyStyle},
    {1100, 1108, u"COMBOBOX", CBS_DROPDOWNLIST}, {1100, 1109, u"STATIC", kAnyStyle},
    {1100, 1110, u"COMBOBOX", CBS_DROPDOWNLIST}, {1100, 1111, u"STATIC", kAnyStyle},
    {1100, 1114, u"EDIT", kAnyStyle}, {1100, 1116, u"msctls_updown32", kAnyStyle},
    {1100, 1115, u"SCROLLBAR", kAnyStyle}, {1100, 1112, u"STATIC", kAnyStyle},
    {1100, 1113, u"STATIC", kAnyStyle}, {1100, 1119, u"BUTTON", BS_GROUPBOX},
    {1100, 1117, u"EDIT", kAnyStyle}, {1100, 1118, u"msctls_updown32", kAnyStyle},
    {1100, 1124, u"STATIC", kAnyStyle}, {1100, 1120, u"msctls_trackbar32", kAnyStyle},
    {1100, 1121, u"STATIC", kAnyStyle}, {1100, 1122, u"STATIC", kAnyStyle},
    {1100, 1123, u"STATIC", kAnyStyle}, {1100, 1139, u"BUTTON", BS_GROUPBOX},
    {1100, 1125, u"STATIC", kAnyStyle}, {1100, 1130, u"SCROLLBAR", kAnyStyle},
    {1100, 1131, u"SCROLLBAR", kAnyStyle}, {1100, 1126, u"STATIC", kAnyStyle},
    {1100, 1127, u"STATIC", kAnyStyle}, {1100, 1128, u"STATIC", kAnyStyle},
    {1100, 1129, u"STATIC", kAnyStyle}, {1100, 1132, u"BUTTON", BS_PUSHBUTTON},
    {1100, 1137, u"BUTTON", BS_GROUPBOX}, {1100, 1133, u"STATIC", kAnyStyle},
    {1100, 1134, u"msctls_trackbar32", kAnyStyle}, {1100, 1135, u"STATIC", kAnyStyle},
    {1100, 1136, u"STATIC", kAnyStyle}, {1100, 1140, u"BUTTON", BS_PUSHBUTTON},
    {1100, 1, u"BUTTON", BS_DEFPUSHBUTTON}, {1100, 2, u"BUTTON", BS_PUSHBUTTON},
    // watermark page (500)
    {500, 501, u"BUTTON", BS_AUTOCHECKBOX}, {500, 2369, u"STATIC", kAnyStyle},
    {500, 502, u"COMBOBOX", CBS_DROPDOWNLIST}, {500, 503, u"BUTTON", BS_PUSHBUTTON},
    {500, 528, u"BUTTON", BS_GROUPBOX}, {500, 504, u"BUTTON", BS_AUTORADIOBUTTON},
    {500, 505, u"BUTTON", BS_AUTORADIOBUTTON}, {500, 506, u"BUTTON", BS_AUTOCHECKBOX},
    {500, 518, u"BUTTON", BS_AUTOCHECKBOX}, {500, 521, u"STATIC", kAnyStyle},
    {500, 522, u"COMBOBOX", CBS_DROPDOWNLIST}, {500, 523, u"STATIC", kAnyStyle},
    {500, 524, u"EDIT", kAnyStyle}, {500, 525, u"msctls_updown32", kAnyStyle},
    {500, 526, u"STATIC", kAnyStyle}, {500, 539, u"STATIC", kAnyStyle},
    {500, 540, u"COMBOBOX", CBS_DROPDOWNLIST}, {500, 529, u"BUTTON", BS_GROUPBOX},
    {500, 507, u"STATIC", kAnyStyle}, {500, 531, u"BUTTON", BS_PUSHBUTTON},
    {500, 165, u"BUTTON", BS_GROUPBOX}, {500, 166, u"BUTTON", BS_OWNERDRAW},
    {500, 167, u"BUTTON", BS_OWNERDRAW}, {500, 168, u"STATIC", kAnyStyle},
    {500, 163, u"BUTTON", BS_AUTORADIOBUTTON}, {500, 164, u"BUTTON", BS_AUTORADIOBUTTON},
    {500, 536, u"BUTTON", BS_PUSHBUTTON}, {500, 530, u"BUTTON", BS_OWNERDRAW},
    {600, 601, u"STATIC", kAnyStyle},          {600, 637, u"BUTTON", BS_AUTOCHECKBOX},
    {600, 638, u"BUTTON", BS_AUTORADIOBUTTON}, {600, 639, u"BUTTON", BS_AUTORADIOBUTTON},
    {600, 620, u"BUTTON", BS_GROUPBOX},        {600, 671, u"BUTTON", BS_AUTORADIOBUTTON},
    {600, 672, u"BUTTON", BS_AUTORADIOBUTTON}, {600, 613, u"STATIC", kAnyStyle},
    {600, 614, u"COMBOBOX", CBS_DROPDOWNLIST}, {600, 615, u"BUTTON", BS_PUSHBUTTON},
    {600, 648, u"BUTTON", BS_PUSHBUTTON},      {600, 165, u"BUTTON", BS_GROUPBOX},
    {600, 166, u"BUTTON", BS_OWNERDRAW},       {600, 167, u"BUTTON", BS_OWNERDRAW},
    {600, 168, u"STATIC", kAnyStyle},          {600, 163, u"BUTTON", BS_AUTORADIOBUTTON},
    {600, 164, u"BUTTON", BS_AUTORADIOBUTTON}, {600, 636, u"BUTTON", BS_OWNERDRAW},
    {700, 701, u"BUTTON", BS_AUTOCHECKBOX},    {700, 702, u"BUTTON", BS_GROUPBOX},
    {700, 703, u"STATIC", kAnyStyle},          {700, 704, u"STATIC", kAnyStyle},
    {700, 705, u"LISTBOX", kAnyStyle},         {700, 706, u"BUTTON", BS_GROUPBOX},
    {700, 707, u"STATIC", kAnyStyle},          {700, 708, u"STATIC", kAnyStyle},
    {700, 710, u"STATIC", kAnyStyle},          {700, 709, u"COMBOBOX", CBS_DROPDOWNLIST},
    {700, 712, u"STATIC", kAnyStyle},          {700, 713, u"COMBOBOX", CBS_DROPDOWNLIST},
    {700, 711, u"BUTTON", BS_PUSHBUTTON},      {700, 714, u"BUTTON", BS_OWNERDRAW},

    {800, 817, u"BUTTON", BS_GROUPBOX},        {800, 801, u"STATIC", kAnyStyle},
    {800, 802, u"COMBOBOX", CBS_DROPDOWNLIST}, {800, 803, u"STATIC", kAnyStyle},
    {800, 804, u"COMBOBOX", CBS_DROPDOWNLIST}, {800, 885, u"STATIC", kAnyStyle},
    {800, 886, u"COMBOBOX", CBS_DROPDOWNLIST}, {800, 827, u"STATIC", kAnyStyle},
    {800, 828, u"COMBOBOX", CBS_DROPDOWNLIST}, {800, 841, u"STATIC", kAnyStyle},
    {800, 842, u"COMBOBOX", CBS_DROPDOWNLIST}, {800, 837, u"STATIC", kAnyStyle},
    {800, 838, u"COMBOBOX", CBS_DROPDOWNLIST}, {800, 839, u"STATIC", kAnyStyle},
    {800, 840, u"COMBOBOX", CBS_DROPDOWNLIST}, {800, 870, u"BUTTON", BS_GROUPBOX},
    {800, 872, u"STATIC", kAnyStyle},          {800, 873, u"EDIT", kAnyStyle},
    {800, 814, u"BUTTON", BS_PUSHBUTTON},      {800, 816, u"BUTTON", BS_OWNERDRAW},
    {800, 848, u"BUTTON", BS_OWNERDRAW},
    // settings-library dialogs: save (2500), recall (2520), recall details (2540), organize (2560)
    {2500, 2503, u"LISTBOX", kAnyStyle},       {2500, 2513, u"STATIC", kAnyStyle},
    {2500, 2505, u"EDIT", kAnyStyle},          {2500, 2507, u"EDIT", kAnyStyle},
    {2500, 2509, u"EDIT", kAnyStyle},          {2500, 2510, u"BUTTON", BS_PUSHBUTTON},
    {2500, 2700, u"SysTabControl32", kAnyStyle}, {2500, 2703, u"SysListView32", kAnyStyle},
    {2500, 166, u"BUTTON", BS_OWNERDRAW},      {2500, 167, u"BUTTON", BS_OWNERDRAW},
    {2500, 1, u"BUTTON", BS_DEFPUSHBUTTON},    {2500, 2, u"BUTTON", BS_PUSHBUTTON},
    {2500, 2501, u"BUTTON", BS_PUSHBUTTON},
    {2520, 2523, u"LISTBOX", kAnyStyle},       {2520, 2537, u"STATIC", kAnyStyle},
    {2520, 2525, u"EDIT", kAnyStyle},          {2520, 2527, u"EDIT", kAnyStyle},
    {2520, 2529, u"EDIT", kAnyStyle},          {2520, 2535, u"BUTTON", BS_PUSHBUTTON},
    {2520, 2701, u"SysTabControl32", kAnyStyle}, {2520, 2704, u"SysListView32", kAnyStyle},
    {2520, 166, u"BUTTON", BS_OWNERDRAW},      {2520, 167, u"BUTTON", BS_OWNERDRAW},
    {2520, 1, u"BUTTON", BS_DEFPUSHBUTTON},    {2520, 2, u"BUTTON", BS_PUSHBUTTON},
    {2520, 2521, u"BUTTON", BS_PUSHBUTTON},
    {2540, 2541, u"BUTTON", BS_GROUPBOX},      {2540, 2542, u"BUTTON", BS_AUTOCHECKBOX},
    {2540, 2543, u"BUTTON", BS_AUTOCHECKBOX},  {2540, 2544, u"BUTTON", BS_AUTOCHECKBOX},
    {2540, 2545, u"BUTTON", BS_AUTOCHECKBOX},  {2540, 2546, u"BUTTON", BS_AUTOCHECKBOX},
    {2540, 2548, u"BUTTON", BS_AUTOCHECKBOX},  {2540, 2549, u"BUTTON", BS_PUSHBUTTON},
    {2540, 2550, u"BUTTON", BS_PUSHBUTTON},    {2540, 1, u"BUTTON", BS_DEFPUSHBUTTON},
    {2540, 2, u"BUTTON", BS_PUSHBUTTON},
    {2560, 2563, u"LISTBOX", kAnyStyle},       {2560, 2574, u"STATIC", kAnyStyle},
    {2560, 2576, u"BUTTON", BS_GROUPBOX},      {2560, 2577, u"BUTTON", BS_GROUPBOX},
    {2560, 2565, u"EDIT", kAnyStyle},          {2560, 2567, u"EDIT", kAnyStyle},
    {2560, 2571, u"BUTTON", BS_PUSHBUTTON},    {2560, 2572, u"BUTTON", BS_PUSHBUTTON},
    {2560, 2702, u"SysTabControl32", kAnyStyle}, {2560, 2705, u"SysListView32", kAnyStyle},
    {2560, 166, u"BUTTON", BS_OWNERDRAW},      {2560, 167, u"BUTTON", BS_OWNERDRAW},
    {2560, 2575, u"BUTTON", BS_DEFPUSHBUTTON}, {2560, 2561, u"BUTTON", BS_PUSHBUTTON},
};
// Pairs of controls the pages place on one spot.
const std::pair<int, int> kSharedPlaces[] = {{0, 0},
    {1802, 1808}, {2958, 2959}, {2966, 2967},
    {2431, 2432},   // dialog 2400: the entry picture and the tab text picture
};

// The low bits of a button style hold one number, not separate flags, so they are masked and
// compared as a whole. A plain bit test would also accept other kinds that share bits with
// BS_GROUPBOX.
bool IsGroupBox(const rx::ui::DialogItem& i)
{
    return std::u16string(i.className) == u"BUTTON" && (i.style & BS_TYPEMASK) == BS_GROUPBOX;
}
// The place a control takes on the page: a combo's closed field only.
RECT Place(const rx::ui::DialogItem& i)
{
    // A combo box's template height includes its dropped list. An item 60 high therefore counts as
    // 14 here, while one of 12 keeps its 12. Without this, the list area would count as
    // overlapping the controls below it, or as leaving the page.
    const bool combo = std::u16string(i.className) == u"COMBOBOX";
    return RECT{i.x, i.y, i.x + i.cx, i.y + (combo && i.cy > 14 ? 14 : i.cy)};
}

// Walks every page definition that has a template and checks it in three passes: each control
// alone for a unique id and a place inside the client area, then each pair for overlap, then the
// rows of kRequired for presence, class and type. Messages begin with the template number, because
// one test covers all templates.
TEST(Templates, EveryRegisteredTemplateHoldsItsControlsInPlace)
{
    int n = 0;
    const rxpi::PAGEDEF* defs = rxpi::pPageDefs(&n);
    for (int d = 0; d < n; ++d) {
        // A definition may come without a template function. There is nothing to lay out then, and
        // calling through the null pointer would crash.
        if (defs[d].pfnTemplate == nullptr)
            continue;
        const rx::ui::DialogTemplate t = defs[d].pfnTemplate();
        const WORD tid = defs[d].wTemplate;
        // Built anew for each template, since the same ids return on other pages. The pointers
        // refer to the items of t and are used only within this round of the loop.
        std::map<int, const rx::ui::DialogItem*> byId;
        for (const auto& i : t.items) {
            // Labels that no code addresses share the id -1, which reads as 0xFFFF when kept in 16
            // bits. They may occur many times, so they stay out of the map, but the bounds and
            // overlap checks still include them.
            if (i.id != -1 && i.id != 0xFFFF) {
                // emplace keeps the first item and reports false when the id is already there,
                // which is how a repeated id is noticed. Looking up a control by a repeated id
                // would reach only one of the two.
                EXPECT_TRUE(byId.emplace(i.id, &i).second) << tid << ": id " << i.id << " twice";
            }
            const RECT r = Place(i);
            // The right and bottom edges may equal the client size, because a rectangle ends just
            // before them. A control at x 90 that is 10 wide still fits a page 100 wide.
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= t.cx && r.bottom <= t.cy)
                << tid << ": control " << i.id << " outside the client area";
        }
        // The inner index starts one past the outer, so each pair is compared once and no control
        // is compared with itself.
        for (size_t a = 0; a < t.items.size(); ++a)
            for (size_t b = a + 1; b < t.items.size(); ++b) {
                const auto& x = t.items[a];
                const auto& y = t.items[b];
                // Controls that start hidden are left out of the overlap check, so a template may
                // put them on the place of another control. They have still passed the bounds
                // check above and can still be required by kRequired.
                if (!(x.style & WS_VISIBLE) || !(y.style & WS_VISIBLE))
                    continue;
                bool shared = false;
                // A pair is accepted in either order, because the order of the items in the
                // template decides which of the two is x. A row in kSharedPlaces needs to name the
                // pair only once.
                for (auto [p, q] : kSharedPlaces)
                    shared = shared || (p == x.id && q == y.id) || (p == y.id && q == x.id);
                const RECT r1 = Place(x), r2 = Place(y);
                // Strict comparisons let controls touch: one that ends at 18 and another that
                // starts at 18 do not overlap. Both axes must intersect, so neighbours on one line
                // are fine as long as their horizontal spans stay apart.
                const bool overlap = r1.left < r2.right && r2.left < r1.right && r1.top < r2.bottom && r2.top < r1.bottom;
                // A group box frames what lies wholly inside it; frames that
                // cross or a control half in a frame overlap.
                const auto inside = [](const RECT& in, const RECT& out) {
                    return in.left >= out.left && in.top >= out.top && in.right <= out.right && in.bottom <= out.bottom;
                };
                // Either control may be the frame, so both directions are tried. Nested group
                // boxes pass too, as long as the inner one lies wholly inside the outer, edges
                // included.
                const bool framed = (IsGroupBox(x) && inside(r2, r1)) || (IsGroupBox(y) && inside(r1, r2));
                EXPECT_TRUE(!overlap || shared || framed) << tid << ": " << x.id << " overlaps " << y.id;
            }
        // Looks from the table to the template, so a required control that is missing fails while
        // an additional control in the template does not. A row takes part only when a definition
        // with its template number supplies a template; a new page needs both its definition and
        // its rows.
        for (const REQUIRED& r : kRequired) {
            if (r.wTemplate != tid)
                continue;
            auto it = byId.find(r.id);
            // This must be an assertion that stops the test, because the next lines read through
            // the iterator and the end iterator points at no item. The expectations around it let
            // the test go on and collect further failures.
            ASSERT_NE(it, byId.end()) << tid << ": control " << r.id << " missing";
            EXPECT_EQ(std::u16string(it->second->className), std::u16string(r.cls)) << tid << ": " << r.id;
            if (r.type != kAnyStyle) {
                // The kinds of combo box are the numbers 1 to 3 in the low two bits, whereas
                // buttons use the wider BS_TYPEMASK. Masking drops bits such as WS_TABSTOP or
                // CBS_SORT, so a template may change those without touching the table.
                const DWORD mask = std::u16string(r.cls) == u"COMBOBOX" ? 0x3u : BS_TYPEMASK;
                EXPECT_EQ(it->second->style & mask, r.type) << tid << ": " << r.id;
            }
        }
    }
}

TEST(Templates, TheSetupPageLeavesOutWhatItsTemplateLacks)
{
    // The call returns the items and stores their number in n, which bounds the inner loops.
    int n = 0;
    const rx::ui::DialogItem* items = rxpi::pSetupTemplateItems(&n);
    // Ids that must not appear among the Setup items. Adding a control under one of them fails
    // here, so the list has to change together with the template.
    for (int id : {122, 123, 127, 129, 132, 133, 134, 135, 137, 141, 159, 160, 161, 162, 178, 180, 187, 188, 190})
        for (int i = 0; i < n; ++i)
            EXPECT_NE(items[i].id, id);
}

TEST(Templates, TheFormPageLeavesOutWhatItsTemplateLacks)
{
    int n = 0;
    const rx::ui::DialogItem* items = rxpi::pFormTemplateItems(&n);
    for (int id : {405, 418, 3210})
        for (int i = 0; i < n; ++i)
            EXPECT_NE(items[i].id, id);
    // The same pointer and count are reused for the image quality items. The call overwrites n
    // before the next loops read it, so the bound belongs to the new array.
    items = rxpi::pImageQualityTemplateItems(&n);
    for (int id : {602, 603, 604, 605, 606, 607, 608, 611, 612, 616, 625, 627, 628, 629, 630, 631, 635, 640, 642,
                   643, 644, 649, 667, 669, 673})
        for (int i = 0; i < n; ++i)
            EXPECT_NE(items[i].id, id);
}

// ---- fillers and the selected option ----

// An option list in memory: a head and its records.
struct ListImage {
    // Owns the memory of the whole list, head and records in one block as the option functions
    // expect. Pointers from list() are valid while this object lives and its vector is not
    // resized.
    std::vector<BYTE> bytes;
    OPTIONLIST* list() { return reinterpret_cast<OPTIONLIST*>(bytes.data()); }
    // Takes value and name pairs in display order, and the value that is current at the start. At
    // least one pair is needed, because the default is read from the first one.
    ListImage(std::initializer_list<std::pair<SHORT, const char16_t*>> options, SHORT current)
    {
        // One head plus one record for each option, all zero. The zeroes matter later: the names
        // are copied without a terminator and rely on the cleared bytes behind them.
        bytes.assign(sizeof(OPTIONLIST) + options.size() * sizeof(OPTIONRECORD), 0);
        OPTIONLIST* l = list();
        l->sCount = static_cast<SHORT>(options.size());
        l->sCurrent = current;
        // The first option becomes the default, the value a fill falls back to. In a list of 1, 2
        // and 3 a disallowed current value of 2 is therefore corrected to 1.
        l->sDefault = options.begin()->first;
        OPTIONRECORD* r = pOptionRecords(l);
        int i = 0;
        for (auto [v, name] : options) {
            r[i].sValue = v;
            // Starts as the position in the list. A fill gives an option it leaves out -1 here, so
            // after a fill the field tells where an option stands in the combo box.
            r[i].sIndex = static_cast<SHORT>(i);
            // State 1 marks the option as one that may be shown. DisallowTwo changes it to 4 to
            // have its option left out.
            r[i].sState = 1;
            // The length counts characters and memcpy counts bytes, hence the factor 2 for
            // char16_t. The name must be shorter than szName so that a zero remains behind it.
            std::memcpy(r[i].szName, name, std::char_traits<char16_t>::length(name) * 2);
            ++i;
        }
    }
};

// Fixture for the tests that need real controls. It adds to PageHost one small dialog, with a
// combo box for the fill and selection tests and an edit field for the number filter.
class Pattern : public PageHost {
protected:
    // Opens the dialog and returns its window, or null on failure. Each test that uses it asserts
    // the result first, because the messages it sends afterwards would otherwise reach no control.
    HWND OpenCombo()
    {
        // Static, so the items remain valid after this function returns and the dialog stays open.
        // Control 500 is the combo box, whose height of 60 makes room for the dropped list, and
        // 501 is the edit field.
        static const rx::ui::DialogItem kItems[] = {
            {u"COMBOBOX", nullptr, 500, WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 4, 4, 80,
             60},
            {u"EDIT", nullptr, 501, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, 4, 24, 40, 12},
        };
        // The procedure only answers WM_INITDIALOG with TRUE, which lets Windows set the initial
        // focus, and leaves all else to the default handling. The lambda captures nothing, so it
        // can convert to a plain function pointer.
        return Open({u"t", WS_POPUP | WS_CAPTION, 0, 0, 100, 50, nullptr, 9, kItems},
                    [](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR { return m == WM_INITDIALOG; });
    }
};

// Disallows the option of value 2.
void DisallowTwo(UIPARAMBLOCK*, WORD, OPTIONLIST* l, WORD i)
{
    // Compares the option's value, not its index i. In the list of 1, 2 and 3 the value 2 stands
    // at index 1.
    if (pOptionRecords(l)[i].sValue == 2)
        pOptionRecords(l)[i].sState = 4;
}

TEST_F(Pattern, AFillShowsTheAllowedOptionsAndCorrectsTheCurrentValue)
{
    ASSERT_NE(OpenCombo(), nullptr);
    ListImage img({{1, u"One"}, {2, u"Two"}, {3, u"Three"}}, 2);
    // Names the target combo box and the function that judges each option. The same description
    // serves both fills below, with a window and without one.
    rxpi::FILLSPEC fill{500, false, DisallowTwo, nullptr, nullptr, nullptr};
    // The current value starts as 2, which DisallowTwo rules out. The combo box is left with "One"
    // and "Three", the current value becomes the default 1, and the result is 0, the position of
    // "One".
    const WORD pos = rxpi::wFillOptionCombo(page, pBlock, img.list(), fill);
    EXPECT_EQ(SendMessageW(Item(500), CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(img.list()->sCurrent, 1);   // the default
    EXPECT_EQ(pos, 0);
    // The option that was left out loses its position. Without this, its old index 1 could be
    // mistaken for the entry that now stands there, "Three".
    EXPECT_EQ(pOptionRecords(img.list())[1].sIndex, -1);
    // Without a window the value is corrected all the same.
    img.list()->sCurrent = 2;
    // The current value was set back to 2 just before, so the 1 expected next can only come from
    // this call. Settings are thus corrected even when no page is open to show them.
    rxpi::wFillOptionCombo(nullptr, pBlock, img.list(), fill);
    EXPECT_EQ(img.list()->sCurrent, 1);
}

TEST_F(Pattern, TheSelectedEntryPicksItsOwnOptionAmongEqualNames)
{
    ASSERT_NE(OpenCombo(), nullptr);
    // A user paper named like a standard paper.
    ListImage img({{9, u"A4"}, {8, u"A3"}, {513, u"A4"}}, 9);
    // No function judges the options, so all three appear and each keeps its list position in the
    // combo box.
    rxpi::FILLSPEC fill{500, false, nullptr, nullptr, nullptr, nullptr};
    rxpi::wFillOptionCombo(page, pBlock, img.list(), fill);
    // Position 2 is the user paper with value 513. A lookup by its text "A4" would stop at the
    // standard paper at position 0 and select value 9 instead.
    SendMessageW(Item(500), CB_SETCURSEL, 2, 0);
    // The result is the option's index in the list, not its value: 2 here, with 513 to be read
    // from that record.
    EXPECT_EQ(rxpi::wSelectedComboOption(Item(500), img.list()), 2);
    SendMessageW(Item(500), CB_SETCURSEL, 0, 0);
    EXPECT_EQ(rxpi::wSelectedComboOption(Item(500), img.list()), 0);
    // A position no option stands for, or no selection: none.
    SendMessageW(Item(500), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"stray"));
    // The added entry stands at position 3, but the three options hold positions 0 to 2. The
    // lookup therefore finds no match and answers 0xFFFF, which callers must test before using the
    // result as an index.
    SendMessageW(Item(500), CB_SETCURSEL, 3, 0);
    EXPECT_EQ(rxpi::wSelectedComboOption(Item(500), img.list()), 0xFFFF);
    // Passing -1 clears the selection. The message returns CB_ERR even when this works, so its
    // result is not checked.
    SendMessageW(Item(500), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ(rxpi::wSelectedComboOption(Item(500), img.list()), 0xFFFF);
}

TEST_F(Pattern, TheNumberFilterRefusesLeadingZerosAndLetters)
{
    ASSERT_NE(OpenCombo(), nullptr);
    HWND e = Item(501);
    struct Case {
        const char16_t* text;
        // Where the character would go, counted in characters from the start of the text. The same
        // digit can be allowed at one place and refused at another.
        DWORD caret;
        WCHAR ch;
        BOOL allowed;
    };
    // A zero is refused where it would lead the number: in an empty field, or before "12", giving
    // "012". After "5" it makes "50" and passes, but after "0" it would make "00". The codes 8 and
    // 22 are Backspace and Ctrl+V, which arrive as characters and must pass for editing to work.
    const Case cases[] = {
        {u"", 0, u'0', FALSE},  {u"", 0, u'5', TRUE},    {u"5", 1, u'0', TRUE},  {u"0", 1, u'0', FALSE},
        {u"12", 0, u'0', FALSE}, {u"1", 1, u'a', FALSE}, {u"1", 1, 8, TRUE},     {u"1", 1, 22, TRUE},
    };
    for (const Case& c : cases) {
        SetWindowTextW(e, c.text);
        // Equal start and end set a bare caret with nothing selected, so the character would be
        // inserted and replace nothing.
        SendMessageW(e, EM_SETSEL, c.caret, c.caret);
        // The filter reads the text and caret from the edit field itself and only judges the
        // character; nothing is typed. The message prints the character as a number, since 8 and
        // 22 have no visible form.
        EXPECT_EQ(rxpi::bNumberCharAllowed(e, c.ch), c.allowed) << rx::ToUtf8(c.text) << " + " << int(c.ch);
    }
}

TEST(HelpTable, TheFirstPairOfAnIdCountsAndTheTableEnds)
{
    // Looks up the help context by control id alone, without the page. Ids shared by several
    // pages, such as 166, therefore have one context everywhere, and an unknown id such as 4242
    // gives 0.
    EXPECT_EQ(rxpi::dwHelpContextOf(111), 2u);
    EXPECT_EQ(rxpi::dwHelpContextOf(166), 901u);
    EXPECT_EQ(rxpi::dwHelpContextOf(3210), 902u);
    EXPECT_EQ(rxpi::dwHelpContextOf(4242), 0u);
    std::map<DWORD, int> seen;
    const DWORD* p = rxpi::HELPIDTABLE;
    // The table is a flat run of id and context pairs, so the pointer moves by two. Only a pair
    // with both values 0 ends it; a pair with a single 0 is an ordinary entry, and without the
    // closing pair the walk would run past the array.
    for (; p[0] != 0 || p[1] != 0; p += 2)
        ++seen[p[0]];
    EXPECT_EQ(p[1], 0u);
}

// Acts as a dialog whose setup failed: it opens but has no data to work with. Every message after
// the first goes to bEndDialogWithoutContext, which has to close the dialog by itself.
INT_PTR CALLBACK NoContextDialog(HWND h, UINT m, WPARAM w, LPARAM)
{
    // The message is answered as handled and the dialog is not ended here. Closing is left to a
    // later message, which is the path this test is about.
    if (m == WM_INITDIALOG)
        return TRUE;   // the context could not be made
    return rxpi::bEndDialogWithoutContext(h, m, w);
}

TEST_F(Pattern, ADialogWithoutContextClosesAsCancelledAndAMissingTemplateIsCancel)
{
    StandIn(3000, NoContextDialog, IDOK);
    // The run is modal, so the test returns at all only if the dialog ends without any input. The
    // caller must then see a cancel and keep its settings as they were.
    EXPECT_EQ(rxpi::iRunSubDialog(nullptr, 3000, 0), IDCANCEL);
    // A procedure without a template: the dialog layer answers -1.
    rxpi::vSetDialogProc(3001, NoContextDialog);
    // The number is entered in the fixture's list by hand, because the procedure was set directly
    // here and not through StandIn.
    standIns.push_back(3001);
    // The -1 of the dialog layer must not reach the caller. Turning it into IDCANCEL means a page
    // has one result to test for, whether the user cancelled or the dialog could not open.
    EXPECT_EQ(rxpi::iRunSubDialog(nullptr, 3001, 0), IDCANCEL);
    // No procedure at all.
    EXPECT_EQ(rxpi::iRunSubDialog(nullptr, 2500, 0), IDCANCEL);
}

}  // namespace
