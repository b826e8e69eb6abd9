// The setting each item control of the property sheets stands for, and the
// value each radio button stands for. The names are the setting-file keys of
// the items' parameters; items that share a name are controls of the same
// setting. The library's item model and programs that drive the sheets from
// outside (the print command) read the same rows.
#pragma once

#include "engine/tables.h"

struct ITEMSETTINGNAME {
    WORD wId;
    const char* pszName;
};

// The rows of the item table, then the installed options that page 800 binds
// without a row; ends with a zero row.
inline constexpr ITEMSETTINGNAME kItemSettingNames[] = {
    {125, "lpLayout"}, {127, "lpOrder"}, {129, "lpBorder2"}, {2902, "lpLayout"}, {2904, "lpOrder"},
    {2906, "lpBorder2"}, {106, "lpOrientation"}, {107, "lpOrientation"}, {111, "lpMediaSize"},
    {114, "lpOutputPaper"}, {116, "Zoom"}, {120, "lpMediaSource"}, {122, "lpMediaType"},
    {123, "Layout_Check2"}, {174, "lpBindPosit"}, {176, "lpPRNType"}, {124, "Nup_Check"},
    {155, "BindMargin_Check"}, {103, "Copies"}, {139, "lpOutputTray"}, {172, "lpOutputMethod"},
    {141, "lpOutputOrder"}, {142, "Sort_Check"}, {143, "Collate_Check"}, {157, "PaperLess_Check"},
    {2306, "fMargin"}, {2310, "bMargin"}, {2301, "lpMarginMode"}, {2302, "lpMarginMode"},
    {2315, "MarginEqual_Check"}, {151, "RestoreDefaults"}, {163, "PreviewView"}, {164, "PreviewView"},
    {201, "Front_Check"}, {202, "lpFrontCover"}, {203, "lpFrontCover"}, {212, "lpFrontCoverTray"},
    {205, "Back_Check"}, {206, "lpBackCover"}, {207, "lpBackCover"}, {214, "lpBackCoverTray"},
    {237, "RestoreDefaults"}, {401, "lpOverlay"}, {402, "lpOverlay"}, {403, "lpOverlay"},
    {404, "OverlayPrompt"}, {501, "Watermark_Use"}, {504, "lpWatermarkOrder"}, {505, "lpWatermarkOrder"},
    {506, "FirstPageOnly"}, {536, "RestoreDefaults"}, {701, "FontUseFlg"}, {713, "lpDLFontFormat"},
    {711, "RestoreDefaults"}, {844, "lpPDLType"}, {845, "lpPDLType"}, {846, "Option213_Check"},
    {815, "RestoreDefaults"}, {130, "Staple_Check"}, {131, "lpStaple"}, {136, "Punch_Check"},
    {186, "lpPunchHoles"}, {177, "Saddle_Check"}, {2921, "lpMediaType"}, {2923, "lpWeight"},
    {2925, "lpPaperColor"}, {2927, "PaperPunch_Check"}, {2913, "OHPInterLeave_Check"},
    {3300, "lpPaperTypeTray"}, {3310, "lpTrayMediaType"}, {3311, "lpTrayWeight"}, {3312, "lpTrayPaperColor"},
    {3313, "TrayPaperPunch_Check"}, {3600, "lpMediaSizeRule"}, {3601, "lpOutputPaperRule"},
    {2021, "lpOhpIntlvType"}, {2022, "lpOhpIntlvType"}, {2024, "lpOIPaperTray"}, {2357, "lpWidePaperPos"},
    {2358, "lpWidePaperPos"}, {2359, "lpWidePaperPos"}, {2952, "UserAuth_Check"}, {2953, "lpAuthUserMode"},
    {2954, "lpAuthUserMode"}, {2962, "SecMana_Check"}, {314, "Chapter_Check"}, {215, "InterSheet_Check"},
    {247, "lpInterSheetList"}, {2405, "lpInterSheetListPRNType"}, {2407, "lpInterSheetListTray"},
    {2413, "lpInterSheetListStaple"}, {2435, "InterSheetListStapleStop"}, {2415, "lpInterSheetListPunch"},
    {2417, "lpInterSheetListMediaType"}, {2419, "lpInterSheetListPaperWeight"},
    {2421, "lpInterSheetListPaperColor"}, {2423, "lpInterSheetListPaperHoles"}, {2425, "PrnTabIndex"},
    {2429, "lpPrnTabIndexNo"}, {2453, "lpTabTextOrient"}, {2455, "lpTabTextAlign"},
    {3330, "lpFrontCoverTrayMediaType"}, {3331, "lpFrontCoverTrayWeight"},
    {3332, "lpFrontCoverTrayPaperColor"}, {3333, "FrontCoverTrayPaperPunch_Check"},
    {3350, "lpBackCoverTrayMediaType"}, {3351, "lpBackCoverTrayWeight"}, {3352, "lpBackCoverTrayPaperColor"},
    {3353, "BackCoverTrayPaperPunch_Check"}, {522, "lpPrintPageC"}, {518, "CopyNo_Check"},
    {524, "CopyNo_WM_StartC"}, {540, "lpWMNumDensity"}, {605, "lpDither"}, {606, "lpDither"},
    {607, "lpDither"}, {635, "EngSaveToner_Check"}, {649, "DraftPrint"}, {637, "PrintCAD_Check"},
    {638, "lpPrintCADMode"}, {639, "lpPrintCADMode"}, {614, "lpSmoothing"}, {671, "lpBrushPtPit"},
    {672, "lpBrushPtPit"}, {615, "RestoreDefaults"}, {902, "lpOutput"}, {903, "lpOutput"},
    {804, "lpOutputUnit"}, {802, "lpSourceUnit"}, {886, "lpMailBinKit"}, {828, "lpPunchKit"},
    {842, "lpSaddleUnit"}, {808, "lpFAXUnit"}, {838, "lpCopierHardDisk"}, {840, "lpAutoDuplexUnit"},
    {883, "lpCopierPrnChg"}, {834, "lpEngine"}, {874, "Secur_Check"}, {806, "lpHardDisk"}, {810, "lpMemory"},
    {812, "lpNetworkCard"}, {820, "lpFinisher"}, {822, "lpLargeCapacityTray"}, {824, "lpCoverSheetTray"},
    {826, "lpTrimmer"}, {830, "lpPunchZFold"}, {832, "lpFoldUnit"}, {836, "lpTandem"},
    {863, "lpLCStackerUnit"}, {865, "lpPIPunchFoldUnit"}, {867, "lpPerfectBindUnit"},
    {847, "Option215_Check"},
    {0, nullptr},
};

// The radio value table: control id, the value the button stands for; ends
// with a zero row.
inline constexpr RADIOVALUE kRadioButtonValues[] = {
    {106, 1}, {107, 2}, {202, 2}, {203, 3}, {206, 2}, {207, 3}, {603, 0}, {604, 1},
    {605, 2}, {606, 3}, {607, 4}, {611, 2}, {612, 1}, {401, 1}, {402, 2}, {403, 3},
    {504, 1}, {505, 2}, {638, 1}, {639, 2}, {671, 1}, {672, 2}, {2301, 1}, {2302, 2},
    {2021, 1}, {2022, 2}, {844, 1}, {845, 4}, {163, 1}, {164, 2},
    {},  // end
};

// The setting name of a control id; nullptr when the id stands for no setting.
constexpr const char* ItemSettingName(WORD wId)
{
    for (const ITEMSETTINGNAME* p = kItemSettingNames; p->wId != 0; ++p)
        if (p->wId == wId)
            return p->pszName;
    return nullptr;
}
