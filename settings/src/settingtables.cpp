// The settings-item table, the six registry-entry tables of the user lists
// and the two tables that link list fields and parameters to the
// option-database texts holding their defaults.
#include "settings/settingtables.h"

#include "settings/features.h"

#include "setfile_items.inc"

// Constant tables that describe where the user lists are stored and which option-database entry
// holds the default of a field or parameter. Row and Field build the registry rows at compile
// time: a named row is a key or value at one level of the path, and the fields after it split up
// its value. The ids of these rows are the left-hand numbers of g_RegParamLinks. The registry and
// link tables end in a row of zeros, so 0 cannot be the id of an entry.
static_assert(sizeof(g_SetFileItems) / sizeof(g_SetFileItems[0]) == SETFILEITEM_ROWS + 1);

namespace {

#define KEY REGENTRY_TYPE_KEY
#define VAL REGENTRY_TYPE_VALUE

// A named row at one level.
constexpr REGENTRYDEF Row(WORD id, WORD type, int level, const WCHAR* name, SHORT first, SHORT last, SHORT count,
                          WORD feature)
{
    // Starting from zeros leaves the two other names empty and the copied one terminated, even
    // when the loop cuts it at REGENTRY_NAME_CCH - 1 characters.
    REGENTRYDEF r = {};
    r.wId = id;
    r.wType = type;
    WCHAR* dest = level == 1 ? r.szLevel1 : level == 2 ? r.szLevel2 : r.szLevel3;
    for (int i = 0; name[i] != 0 && i < REGENTRY_NAME_CCH - 1; ++i)
        dest[i] = name[i];
    r.sFirst = first;
    r.sLast = last;
    r.sCountId = count;
    r.wFeatureId = feature;
    return r;
}

// A field inside the value of an earlier named row.
constexpr REGENTRYDEF Field(WORD id, WORD feature)
{
    // A field has no name at any level, so its place after a named row is what ties it to a value;
    // keep the two together when moving rows.
    REGENTRYDEF r = {};
    r.wId = id;
    r.wType = VAL;
    r.sFirst = 1;
    r.sLast = 1;
    r.wFeatureId = feature;
    return r;
}

constexpr WORD IS = RV_FEATURE_INTERSHEET;
constexpr WORD FM = RV_FEATURE_FORM;
constexpr WORD WM = RV_FEATURE_WATERMARK;
constexpr WORD FS = RV_FEATURE_FONTSUBST;
constexpr WORD FX = RV_FEATURE_FAXCOVER;
constexpr WORD UP = RV_FEATURE_USERPAPER;

}  // namespace

// The first two numbers after a name bound what goes into its %d, and the third is the id of the
// count row: 40 on ISPageListData%d is ISPageListNum. Ids need not rise: 100 to 107 stand between
// 47 and 48, and g_RegParamLinks follows the same sequence.
const REGENTRYDEF g_InterSheetRegEntries[] = {
    Row(37, KEY, 1, u"InterSheet", 1, 1, 0, IS),
    Row(38, KEY, 2, u"InterSheetList%d", 1, 10, 0, IS),
    Row(39, VAL, 3, u"InterSheetListName", 1, 1, 0, IS),
    Row(40, VAL, 3, u"ISPageListNum", 1, 1, 0, IS),
    Row(41, VAL, 3, u"Mixplex", 1, 1, 0, IS),
    Row(42, VAL, 3, u"ISPageListData%d", 0, 29, 40, IS),
    Field(43, IS), Field(44, IS), Field(45, IS), Field(46, IS), Field(47, IS), Field(100, IS), Field(101, IS),
    Field(107, IS), Field(102, IS), Field(103, IS), Field(104, IS), Field(105, IS), Field(106, IS), Field(48, IS),
    Field(49, IS), Field(50, IS), Field(51, IS), Field(52, IS), Field(53, IS), Field(54, IS), Field(55, IS),
    Field(56, IS),
    Row(57, VAL, 3, u"TabTextDtlDlgLastSetting", 1, 1, 0, IS),
    Field(58, IS), Field(59, IS), Field(60, IS), Field(61, IS), Field(62, IS),
    Row(63, VAL, 3, u"TabSettingData", 1, 1, 0, IS),
    Field(64, IS), Field(65, IS), Field(66, IS), Field(67, IS), Field(68, IS), Field(69, IS),
    {},
};

const REGENTRYDEF g_FormRegEntries[] = {
    Row(1, KEY, 1, u"Form", 1, 1, 0, FM),
    Row(2, KEY, 2, u"Overlays", 1, 1, 0, FM),
    Row(3, VAL, 3, u"CreateFileName", 1, 1, 0, FM),
    Row(4, VAL, 3, u"PrintFileName", 1, 1, 0, FM),
    Row(5, VAL, 3, u"Caption%d", 2, 3, 0, FM),
    Row(6, VAL, 3, u"Message%d", 1, 3, 0, FM),
    Row(7, VAL, 3, u"Style%d", 1, 3, 0, FM),
    Row(8, KEY, 2, u"Overlay File", 1, 1, 0, FM),
    Row(9, VAL, 3, u"FormListNum", 1, 1, 0, FM),
    Row(10, VAL, 3, u"%d", 0, 99, 9, FM),
    {},
};

// Row 13 is a numbered key, 0 to 50 with row 12 as its count, and the rows after it are values at
// the level below that key.
const REGENTRYDEF g_WatermarkRegEntries[] = {
    Row(11, KEY, 1, u"WaterMark", 1, 1, 0, WM),
    Row(12, VAL, 2, u"WMarkListNum", 1, 1, 0, WM),
    Row(13, KEY, 2, u"WMarkListData%d", 0, 50, 12, WM),
    Row(15, VAL, 3, u"Watermark String", 1, 1, 0, WM),
    Row(17, VAL, 3, u"Watermark Font", 1, 1, 0, WM),
    Row(19, VAL, 3, u"Watermark Style", 1, 1, 0, WM),
    Row(21, VAL, 3, u"Watermark Size", 1, 1, 0, WM),
    Row(23, VAL, 3, u"Watermark Angle", 1, 1, 0, WM),
    Row(99, VAL, 3, u"Watermark SelectColor", 1, 1, 0, WM),
    Row(25, VAL, 3, u"Watermark Color(Thickness)", 1, 1, 0, WM),
    Row(27, VAL, 3, u"Watermark Center(X)", 1, 1, 0, WM),
    Row(29, VAL, 3, u"Watermark Center(Y)", 1, 1, 0, WM),
    {},
};

// The two name lists have no counts of their own: both refer to row 31, FontSubTblNum.
const REGENTRYDEF g_FontSubstRegEntries[] = {
    Row(30, KEY, 1, u"FontSubTbl", 1, 1, 0, FS),
    Row(31, VAL, 2, u"FontSubTblNum", 1, 1, 0, FS),
    Row(32, VAL, 2, u"Index", 1, 1, 0, FS),
    Row(33, KEY, 2, u"TTFont List", 1, 1, 0, FS),
    Row(34, VAL, 3, u"TTFaceName%d", 0, 499, 31, FS),
    Row(35, KEY, 2, u"DevFont List", 1, 1, 0, FS),
    Row(36, VAL, 3, u"DevFaceName%d", 0, 499, 31, FS),
    {},
};

const REGENTRYDEF g_FaxCoverRegEntries[] = {
    Row(70, KEY, 1, u"Fax Cover Sheet", 1, 1, 0, FX),
    Row(71, VAL, 2, u"Subject", 1, 1, 0, FX),
    Row(72, VAL, 2, u"Fixedform", 1, 1, 0, FX),
    Row(73, VAL, 2, u"Receipt Company1", 1, 1, 0, FX),
    Row(74, VAL, 2, u"Receipt Company2", 1, 1, 0, FX),
    Row(75, VAL, 2, u"Receipt Name", 1, 1, 0, FX),
    Row(76, VAL, 2, u"Receipt Faxnum", 1, 1, 0, FX),
    Row(77, VAL, 2, u"Sender Company1", 1, 1, 0, FX),
    Row(78, VAL, 2, u"Sender Company2", 1, 1, 0, FX),
    Row(79, VAL, 2, u"Sender Name", 1, 1, 0, FX),
    Row(81, VAL, 2, u"Sender Telnum", 1, 1, 0, FX),
    Row(80, VAL, 2, u"Sender Faxnum", 1, 1, 0, FX),
    Row(82, VAL, 2, u"Sender Email", 1, 1, 0, FX),
    Row(83, VAL, 2, u"Pagenum", 1, 1, 0, FX),
    Row(84, VAL, 2, u"Style", 1, 1, 0, FX),
    Row(85, VAL, 2, u"FCSPaper", 1, 1, 0, FX),
    Row(86, VAL, 2, u"Filename", 1, 1, 0, FX),
    Row(87, VAL, 2, u"Zoom", 1, 1, 0, FX),
    Row(88, VAL, 2, u"X position", 1, 1, 0, FX),
    Row(89, VAL, 2, u"Y position", 1, 1, 0, FX),
    Row(90, KEY, 2, u"Comment", 1, 1, 0, FX),
    Row(91, VAL, 3, u"LineNum", 1, 1, 0, FX),
    Row(92, VAL, 3, u"Text", 1, 1, 0, FX),
    {},
};

// There is no level 1 row here. bLoadUserPapers reads a UDPaper value whole, as one USERPAPER,
// which is why its parts are fields and not named rows.
const REGENTRYDEF g_UserPaperRegEntries[] = {
    Row(93, VAL, 2, u"UDPaper%d", 1, 10, 0, UP),
    Field(94, UP), Field(95, UP), Field(96, UP), Field(97, UP), Field(108, UP),
    {},
};

// Left is a registry row id, right the option-database entry. Rows 42, 57, 63 and 93 have no link
// because their fields have their own: 42 is covered by 43 to 56 and 100 to 107.
const REGPARAMLINK g_RegParamLinks[] = {
    {39, 500}, {40, 501}, {41, 502}, {43, 503}, {44, 504}, {45, 505}, {46, 506}, {47, 507}, {100, 508},
    {101, 509}, {107, 510}, {102, 511}, {103, 512}, {104, 513}, {105, 514}, {106, 515}, {48, 516}, {49, 517},
    {50, 518}, {51, 519}, {52, 520}, {53, 521}, {54, 522}, {55, 523}, {56, 524}, {58, 525}, {59, 526},
    {60, 527}, {61, 528}, {62, 529}, {64, 530}, {65, 531}, {66, 532}, {67, 533}, {68, 534}, {69, 535},
    {3, 560}, {4, 561}, {5, 562}, {6, 563}, {7, 564}, {9, 565}, {10, 566}, {12, 580}, {15, 581},
    {17, 582}, {19, 583}, {21, 584}, {23, 585}, {99, 586}, {25, 587}, {27, 588}, {29, 589}, {31, 600},
    {32, 601}, {34, 602}, {36, 603}, {71, 620}, {72, 621}, {73, 622}, {74, 623}, {75, 624}, {76, 625},
    {77, 626}, {78, 627}, {79, 628}, {81, 629}, {80, 630}, {82, 631}, {83, 632}, {84, 633}, {85, 634},
    {86, 635}, {87, 636}, {88, 637}, {89, 638}, {90, 639}, {91, 640}, {92, 641}, {94, 650}, {95, 651},
    {96, 652}, {97, 653}, {108, 654}, {0, 0},
};

// Left is a parameter id. Parameters 312, 293 and 294 share entry 697, and the ids are not sorted,
// so this table cannot be searched by halving.
const PARAMDEFAULTLINK g_ParamDefaultLinks[] = {
    {204, 670}, {186, 671}, {210, 672}, {211, 673}, {212, 674}, {213, 675}, {214, 676}, {215, 677},
    {216, 678}, {217, 679}, {218, 680}, {219, 681}, {220, 682}, {221, 683}, {222, 684}, {225, 685},
    {226, 686}, {227, 687}, {228, 688}, {229, 689}, {230, 690}, {232, 691}, {235, 692}, {207, 693},
    {208, 694}, {209, 695}, {138, 696}, {312, 697}, {293, 697}, {294, 697}, {300, 700}, {301, 701},
    {302, 702}, {303, 703}, {0, 0},
};

// The sizes count the closing zero row: 41 entries and the end make 42. Adding or removing a row
// means changing its number here too.
static_assert(sizeof(g_InterSheetRegEntries) / sizeof(REGENTRYDEF) == 42);
static_assert(sizeof(g_FormRegEntries) / sizeof(REGENTRYDEF) == 11);
static_assert(sizeof(g_WatermarkRegEntries) / sizeof(REGENTRYDEF) == 13);
static_assert(sizeof(g_FontSubstRegEntries) / sizeof(REGENTRYDEF) == 8);
static_assert(sizeof(g_FaxCoverRegEntries) / sizeof(REGENTRYDEF) == 24);
static_assert(sizeof(g_UserPaperRegEntries) / sizeof(REGENTRYDEF) == 7);
static_assert(sizeof(g_RegParamLinks) / sizeof(REGPARAMLINK) == 85);
static_assert(sizeof(g_ParamDefaultLinks) / sizeof(PARAMDEFAULTLINK) == 35);

WORD wFindDefaultLink(const FIELDDEFAULTLINK* pTable, WORD wId)
{
    // 0 ends the table, so it is refused as an id, and it is also the not-found answer. With {39,
    // 500}, {40, 501}, {0, 0}, id 40 gives 501 and id 41 gives 0.
    if (pTable == nullptr || wId == 0)
        return 0;
    for (const FIELDDEFAULTLINK* p = pTable; p->wId != 0; ++p)
        if (p->wId == wId)
            return p->wFeatureId;
    return 0;
}
