// The driver DEVMODE: header, marks, validity, the default DEVMODE built
// from the option database, the stored default "HOLVE NT", the job
// accessors and the DEVMODE glue of the printer-interface core.
#include <cstring>

#include "devmode_util.h"
#include "rx/winspool.h"
#include "settings/country.h"
#include "settings/devmode.h"
#include "settings/optiondb.h"

namespace {

const WCHAR kDevmodeMark[4] = {u'Z', u'D', u'R', u'V'};
const char kDevmodeIdent[] = "UVAJPN6US";  // with its terminator: 10 bytes
const WCHAR kStoredDevmodeName[] = u"HOLVE NT";

// A private field whose default is the option-database default of a
// feature (FeatureIds in no table answer 0).
struct DEFAULTFIELD {
    WORD wOffset;
    BYTE bWidth;
    WORD wFeatureId;
};

const DEFAULTFIELD kDefaultFields[] = {
    {778, 1, 53},  // lpGraphicsMode
    {781, 1, 29},  // Layout_Check
    {782, 1, 12},  // lpLayout
    {783, 1, 31},  // lpOrder
    {878, 1, 32},  // lpBooklet
    {879, 1, 47},  // lpOverlay
    {881, 1, 48},  // OverlayPrompt
    {1406, 1, 51},  // lpWatermarkOrder
    {1407, 1, 49},  // Watermark_Use
    {1409, 1, 50},  // FirstPageOnly
    {1410, 1, 58},  // lpPDLType
    {1411, 1, 59},  // FontUseFlg
    {1416, 1, 403},  // lpBrushPtPit
    {1417, 1, 404},  // lpDLFontFormat
    {1418, 1, 402},  // HairLineAd_Check
    {1431, 1, 30},  // lpLayout_Select
    {1432, 1, 90},  // Sort_Check
    {1433, 1, 36},  // Collate_Check
    {1434, 1, 96},  // Layout_Check2
    {1435, 1, 92},  // Nup_Check
    {1436, 1, 133},  // lpBorder2
    {1437, 1, 95},  // Duplex_Check
    {1438, 1, 7},  // lpDuplex
    {1439, 1, 94},  // Staple_Check
    {1440, 1, 34},  // lpStaple
    {1441, 1, 97},  // Punch_Check
    {1442, 1, 134},  // lpPunch
    {1443, 1, 132},  // lpPunchHoles
    {1444, 1, 93},  // Booklet_Check
    {1445, 1, 184},  // EngBooklet_Check
    {1446, 1, 187},  // lpEngBooklet
    {1447, 1, 186},  // lpBooklet2
    {1448, 1, 98},  // BindMargin_Check
    {1449, 1, 171},  // fMargin
    {1450, 1, 135},  // lpBindMargin
    {1451, 1, 172},  // bMargin
    {1452, 1, 114},  // MarginEqual_Check
    {1453, 1, 130},  // lpMarginMode
    {1454, 1, 125},  // lpWaitMode
    {1455, 1, 126},  // lpErrDiffMode
    {1456, 1, 129},  // lpOhpIntlvType
    {1457, 1, 131},  // (no settings key)
    {1458, 1, 112},  // parameter 87
    {1939, 1, 99},  // PaperLess_Check
    {1940, 1, 203},  // parameter 148
    {1941, 1, 204},  // parameter 149
    {1942, 1, 163},  // lpWidePaperPos
    {1945, 2, 28},  // lpOutputTray
    {1951, 2, 164},  // parameter 155
    {1953, 2, 165},  // parameter 156
    {1955, 1, 88},  // lpUDPaperUnit
    {1956, 2, 164},  // UDMediaWidth
    {1958, 2, 165},  // UDMediaLength
    {1960, 1, 88},  // lpUDMediaUnit
    {1961, 1, 150},  // lpOutputOrder
    {1962, 2, 151},  // lpOIPaperTray
    {1964, 2, 152},  // lpUDPaperType
    {1966, 2, 153},  // lpUDMediaType
    {1968, 1, 189},  // lpOutputMethod
    {1969, 1, 106},  // Set_CenterFinish_Check
    {1970, 1, 231},  // lpBindPosit
    {1972, 1, 232},  // lpPRNType
    {1973, 1, 233},  // Saddle_Check
    {1974, 1, 234},  // FoldStaple_Check
    {1975, 1, 236},  // Trim_Check
    {1976, 1, 237},  // RePrint_Check
    {1977, 1, 235},  // lpFoldStaple
    {1978, 1, 238},  // CenterErase_Check
    {1980, 2, 140},  // lpFrontCoverTray
    {1983, 2, 140},  // lpBackCoverTray
    {1985, 1, 39},  // lpMediaType
    {1986, 2, 140},  // lpCoverSource
    {1988, 1, 1000},  // parameter 27
    {1989, 2, 1001},  // parameter 28
    {1991, 1, 100},  // InterSheet_Check
    {1992, 1, 101},  // FrontCoverSheet_Check
    {1993, 2, 141},  // lpFrontPITray
    {1995, 1, 497},  // FrontMaisu
    {1996, 1, 101},  // BackCoverSheet_Check
    {1997, 2, 141},  // lpBackPITray
    {1999, 1, 498},  // BackMaisu
    {2000, 1, 124},  // Mixplex_Check
    {2001, 1, 145},  // lpCoverSheetTray
    {2490, 1, 136},  // lpInterSheetList
    {2491, 1, 137},  // lpInterSheetListPRNType
    {2492, 2, 139},  // lpInterSheetListTray
    {2494, 1, 138},  // lpInterSheetListBinding
    {2495, 1, 138},  // lpInterSheetListBindPosit
    {2496, 1, 138},  // lpInterSheetListStaple
    {2497, 1, 138},  // InterSheetListStapleStop
    {2498, 1, 138},  // lpInterSheetListPunch
    {2499, 1, 138},  // lpInterSheetListMediaType
    {2500, 1, 138},  // lpInterSheetListPaperWeight
    {2501, 1, 138},  // lpInterSheetListPaperColor
    {2502, 1, 138},  // lpInterSheetListPaperHoles
    {2503, 1, 123},  // PrnTabIndex
    {2505, 1, 216},  // lpTabTextOrient
    {2506, 1, 217},  // lpTabTextAlign
    {2507, 1, 496},  // ISMAISU (after feature 137)
    {2508, 1, 102},  // POD_Check
    {2509, 1, 92},  // POD_Nup_Check
    {2510, 1, 103},  // POD_OnePerSheet_Check
    {2511, 1, 142},  // lpPOD_OnePerSheet
    {2512, 1, 95},  // POD_Duplex_Check
    {2513, 1, 104},  // POD_Booklet_Check
    {2514, 1, 143},  // lpPOD_Booklet
    {2515, 1, 105},  // Chapter_Check
    {2516, 1, 98},  // POD_BindMargin_Check
    {2517, 1, 106},  // Fold_Check
    {2518, 1, 144},  // lpFold
    {2519, 1, 94},  // POD_Staple_Check
    {2520, 1, 97},  // POD_Punch_Check
    {2521, 1, 107},  // WaitMode_Check
    {2522, 1, 1004},  // TandemMode_Check
    {2523, 1, 1003},  // lpTandemMode
    {2524, 1, 109},  // ImageShift_Check
    {2525, 1, 157},  // lpImgShiftMode
    {2526, 1, 158},  // lpImgShiftDirectLRF
    {2527, 1, 159},  // lpImgShiftDirectUDF
    {2528, 2, 173},  // ImgShiftValueLRF
    {2530, 2, 174},  // ImgShiftValueUDF
    {2532, 2, 175},  // ImgShiftPageIntervalF
    {2534, 2, 704},  // ImgShiftOutOffsetF
    {2536, 1, 160},  // lpImgShiftDirectLRB
    {2537, 1, 161},  // lpImgShiftDirectUDB
    {2538, 2, 176},  // ImgShiftValueLRB
    {2540, 2, 177},  // ImgShiftValueUDB
    {2542, 2, 705},  // ImgShiftOutOffsetB
    {2544, 2, 178},  // ImgShiftPageIntervalB
    {2546, 1, 162},  // ImgShiftBackAuto_Check
    {2547, 1, 451},  // JobPartition_Check
    {2548, 2, 454},  // CyclePage
    {2550, 1, 452},  // AdhesiveBind_Check
    {2551, 1, 453},  // PilePermit_Check
    {2552, 1, 486},  // PerfectBind_Check
    {2553, 1, 487},  // lpPbCoverPrintMode
    {2554, 1, 488},  // PbCoverDuplex_Check
    {2555, 1, 489},  // lpPbCoverTray
    {2556, 1, 490},  // PbCoverTrim_Check
    {2557, 2, 491},  // PbBackCoverWidth
    {2559, 1, 492},  // TabIShift_Check
    {2560, 2, 493},  // TabIShiftSize
    {2562, 1, 91},  // OverlayOrder_Check
    {2563, 1, 271},  // Date_Time_Check
    {2564, 1, 272},  // lpPrintPageD
    {2565, 1, 273},  // PageNo_Check
    {2566, 1, 274},  // lpPrintPageP
    {2567, 2, 275},  // PageNo_WM_StartP
    {2569, 2, 280},  // PageNo_WM_PrintStartP
    {2571, 1, 276},  // CopyNo_Check
    {2572, 1, 277},  // lpType
    {2573, 1, 278},  // lpPrintPageC
    {2574, 2, 279},  // CopyNo_WM_StartC
    {2576, 1, 281},  // lpWMarkColor
    {2577, 1, 282},  // lpWMNumDensity
    {2578, 1, 470},  // JimonMode_Check
    {2579, 1, 471},  // JimonStamp_Check
    {2580, 1, 472},  // lpJimonStamp
    {2581, 1, 473},  // lpJimonComStamp
    {2582, 1, 474},  // lpJimonRegStamp
    {2583, 1, 475},  // JimonDateTime_Check
    {2584, 1, 476},  // lpJimonDate
    {2585, 1, 477},  // lpJimonTime
    {2586, 1, 478},  // JimonSrNo_Check
    {2587, 1, 479},  // lpJimonColor
    {2588, 2, 480},  // JimonDensity
    {2590, 1, 481},  // lpJimonPattern
    {2591, 2, 482},  // JimonPtContrast
    {2593, 1, 483},  // lpJimonPtSize
    {2594, 1, 484},  // lpJimonPtOverWrite
    {2595, 2, 485},  // lpJimonAngle
    {2597, 1, 55},  // lpDither
    {2598, 1, 52},  // SaveToner
    {2599, 2, 56},  // Intensity
    {2601, 1, 57},  // lpSmoothing
    {2602, 1, 110},  // EngSaveToner_Check
    {2603, 1, 309},  // DraftPrint
    {2604, 1, 406},  // lpHalftoneType
    {2605, 1, 111},  // PrintCAD_Check
    {2606, 1, 127},  // lpPrintCADMode
    {2607, 1, 115},  // f1Plane1Bit_Check
    {2608, 1, 315},  // Density_Check
    {2609, 2, 170},  // Density
    {2611, 1, 401},  // lpColorMode
    {2612, 1, 411},  // lp2Color
    {2613, 1, 412},  // lpExposureType
    {2614, 1, 413},  // GlossMode_Check
    {2615, 1, 414},  // lpAdjustMode
    {2617, 1, 66},  // lpOutput
    {2618, 2, 67},  // lpQuality
    {2620, 1, 68},  // CoverSheet
    {2621, 1, 71},  // parameter 52
    {2622, 1, 72},  // parameter 53
    {2665, 1, 69},  // EcmTab
    {2666, 1, 70},  // IntlComTab
    {2667, 1, 183},  // FaxV34_CheckTab
    {2668, 1, 211},  // SubAddress
    {2711, 1, 212},  // SenderID
    {2756, 1, 190},  // FaxCover_Subject
    {2757, 1, 191},  // FaxCover_ReceiveName
    {2758, 1, 192},  // FaxCover_ReceiveCompany1
    {2759, 1, 193},  // FaxCover_ReceiveCompany2
    {2760, 1, 210},  // lpFaxCover_ReceiveSetup
    {2761, 1, 195},  // lpFaxCover_ReceivePersonal
    {2762, 1, 194},  // FaxCover_ReceiveFaxnum
    {2763, 1, 196},  // FaxCover_SenderName
    {2764, 1, 197},  // FaxCover_SenderCompany1
    {2765, 1, 198},  // FaxCover_SenderCompany2
    {2766, 1, 199},  // FaxCover_SenderTelnum
    {2767, 1, 200},  // FaxCover_SenderFaxnum
    {2768, 1, 201},  // FaxCover_SenderEmail
    {2769, 1, 206},  // FaxCover_Date
    {2770, 1, 207},  // FaxCover_Pagenum
    {2771, 1, 208},  // FaxCover_Image
    {2772, 1, 209},  // FaxCover_Zoom
    {2773, 1, 202},  // FaxCover_A4PFix
    {2774, 1, 60},  // lpSourceUnit
    {2775, 1, 61},  // lpOutputUnit
    {2776, 1, 62},  // lpHardDisk
    {2777, 1, 63},  // lpFAXUnit
    {2778, 1, 64},  // lpMemory
    {2779, 1, 65},  // lpNetworkCard
    {2780, 1, 148},  // lpCopierHardDisk
    {2781, 1, 181},  // lpFoldUnit
    {2782, 1, 205},  // lpAutoDuplexUnit
    {2783, 1, 214},  // lpSaddleUnit
    {2784, 1, 1002},  // lpTandem
    {2785, 1, 149},  // lpEngine
    {2786, 1, 1005},  // lpFinisher
    {2787, 1, 146},  // lpTrimmer
    {2788, 1, 188},  // lpLargeCapacityTray
    {2789, 1, 180},  // lpPunchKit
    {2790, 1, 147},  // lpPunchZFold
    {2791, 1, 317},  // lpMailBinKit
    {2792, 1, 316},  // lpCopierPrnChg
    {2793, 1, 494},  // lpPerfectBindUnit
    {2826, 1, 450},  // Secur_Check
    {2877, 2, 11},  // RVOutputPaperSize
    {3016, 1, 156},  // parameter 232
    {3017, 2, 5},  // lpResolution
    {3025, 1, 116},  // parameter 177
    {3026, 1, 117},  // parameter 178
    {3027, 1, 118},  // parameter 179
    {3028, 1, 119},  // parameter 180
    {3029, 1, 120},  // parameter 181
    {3030, 1, 121},  // parameter 182
    {3031, 1, 122},  // parameter 183
    {3033, 1, 213},  // parameter 234
    {3034, 1, 58},  // parameter 235
    {3035, 1, 215},  // parameter 238
    {3036, 1, 148},  // parameter 239
    {3037, 1, 293},  // parameter 304
    {3038, 1, 294},  // parameter 305
    {3039, 1, 300},  // lpPIPunchFoldUnit
    {3040, 1, 301},  // lpLCStackerUnit
    {3169, 1, 295},  // OHPInterLeave_Check
    {3234, 1, 313},  // UserAuth_Check
    {3235, 1, 312},  // lpAuthUserMode
    {3236, 1, 311},  // SecMana_Check
    {3237, 1, 415},  // Matching (Simple Data)
    {3238, 1, 418},  // Screen (Simple Data)
    {3239, 1, 421},  // Smoothing (Simple Data)
    {3240, 1, 424},  // PureBlack (Simple Data)
    {3241, 2, 427},  // Bright (Simple Data)
    {3243, 2, 430},  // Contrast (Simple Data)
    {3245, 2, 433},  // Saturation (Simple Data)
    {3247, 2, 436},  // Cyan (Simple Data)
    {3249, 2, 439},  // Mgenta (Simple Data)
    {3251, 2, 442},  // Yellow (Simple Data)
    {3253, 2, 445},  // Black (Simple Data)
    {3255, 1, 416},  // Matching (Text Data)
    {3256, 1, 419},  // Screen (Text Data)
    {3257, 1, 422},  // Smoothing (Text Data)
    {3258, 1, 425},  // PureBlack (Text Data)
    {3259, 2, 428},  // Bright (Text Data)
    {3261, 2, 431},  // Contrast (Text Data)
    {3263, 2, 434},  // Saturation (Text Data)
    {3265, 2, 437},  // Cyan (Text Data)
    {3267, 2, 440},  // Mgenta (Text Data)
    {3269, 2, 443},  // Yellow (Text Data)
    {3271, 2, 446},  // Black (Text Data)
    {3273, 1, 417},  // Matching (Photo Data)
    {3274, 1, 420},  // Screen (Photo Data)
    {3275, 1, 423},  // Smoothing (Photo Data)
    {3276, 1, 426},  // PureBlack (Photo Data)
    {3277, 2, 429},  // Bright (Photo Data)
    {3279, 2, 432},  // Contrast (Photo Data)
    {3281, 2, 435},  // Saturation (Photo Data)
    {3283, 2, 438},  // Cyan (Photo Data)
    {3285, 2, 441},  // Mgenta (Photo Data)
    {3287, 2, 444},  // Yellow (Photo Data)
    {3289, 2, 447},  // Black (Photo Data)
    {3291, 1, 448},  // GraphColor (Graph Data)
    {3292, 1, 449},  // GraphScreen (Graph Data)
};

// The installed-option fields copied by bCopyDeviceOptionSettings: byte
// ranges of the DEVMODE.
struct BYTERANGE {
    WORD wOffset;
    WORD cb;
};
const BYTERANGE kDeviceOptionFields[] = {
    {2774, 6},    // lpSourceUnit .. lpNetworkCard
    {2780, 14},   // lpCopierHardDisk .. lpPerfectBindUnit
    {2001, 1},    // lpCoverSheetTray
    {2794, 32},   // parameter 213
    {1410, 1},    // lpPDLType
    {3039, 1},    // lpPIPunchFoldUnit
    {3040, 1},    // lpLCStackerUnit
    {3041, 128},  // szDevIPAddress
    {2826, 1},    // Secur_Check
};

void vSetDeviceName(DRVDEVMODE* pdm, LPCWSTR pName)
{
    // At most 31 characters, terminated.
    std::memset(pdm->dm.dmDeviceName, 0, sizeof(pdm->dm.dmDeviceName));
    vCopyDrvText(pdm->dm.dmDeviceName, CCHDEVICENAME, pName);
}

}  // namespace

// ---- marks -------------------------------------------------------------------

BOOL bHasDevmodeMark(const DRVDEVMODE* pdm)
{
    if (pdm == nullptr)
        return FALSE;
    return std::memcmp(pdm->priv.szMark, kDevmodeMark, sizeof(kDevmodeMark)) == 0 ? TRUE : FALSE;
}

void vWriteDevmodeMark(DRVDEVMODE* pdm)
{
    if (pdm != nullptr)
        std::memcpy(pdm->priv.szMark, kDevmodeMark, sizeof(kDevmodeMark));
}

BOOL bHasDevmodeIdent(const DRVDEVMODE* pdm)
{
    if (pdm == nullptr)
        return FALSE;
    return std::memcmp(pdm->priv.env.achIdent, kDevmodeIdent, sizeof(kDevmodeIdent)) == 0 ? TRUE : FALSE;
}

void vWriteDevmodeIdent(DRVDEVMODE* pdm)
{
    if (pdm == nullptr)
        return;
    std::memset(pdm->priv.env.achIdent, 0, sizeof(pdm->priv.env.achIdent));
    std::memcpy(pdm->priv.env.achIdent, kDevmodeIdent, sizeof(kDevmodeIdent));
}

BOOL bSameDevmodeIdent(const DRVDEVMODE* a, const DRVDEVMODE* b)
{
    if (a == nullptr || b == nullptr)
        return FALSE;
    // Compared up to the terminator, within the 28-byte field.
    const CHAR* pa = a->priv.env.achIdent;
    const CHAR* pb = b->priv.env.achIdent;
    for (SIZE_T i = 0; i < sizeof(a->priv.env.achIdent); ++i) {
        if (pa[i] != pb[i])
            return FALSE;
        if (pa[i] == 0)
            break;
    }
    return TRUE;
}

BOOL bSameDriverVersion(WORD wVersionA, WORD wVersionB)
{
    return ((wVersionA ^ wVersionB) & DRV_VERSION_MASK) == 0 ? TRUE : FALSE;
}

// ---- header and validity -------------------------------------------------------

void vInitDevmodeHeader(DRVDEVMODE* pdm, LPCWSTR pDeviceName)
{
    if (pdm == nullptr)
        return;
    DEVMODEW& dm = pdm->dm;
    dm.dmSpecVersion = DRV_SPEC_VERSION;
    dm.dmDriverVersion = DRV_DRIVER_VERSION;
    dm.dmSize = DRVDEVMODE_PUBLIC_SIZE;
    dm.dmDriverExtra = DRVDEVMODE_EXTRA_SIZE;
    vWriteDevmodeMark(pdm);
    dm.dmFields = DRV_DEFAULT_FIELDS;
    dm.dmScale = 100;
    dm.dmCollate = 0;
    dm.dmTTOption = 2;
    if (pDeviceName != nullptr) {
        for (SIZE_T i = 0; i < CCHDEVICENAME; ++i) {
            dm.dmDeviceName[i] = pDeviceName[i];
            if (pDeviceName[i] == 0)
                break;
        }
        dm.dmDeviceName[CCHDEVICENAME - 1] = 0;
    }
    dm.dmFormName[0] = 0;
    std::memset(pbDrvBytes(pdm) + 168, 0, 204 - 168);
    vWriteDevmodeIdent(pdm);
}

BOOL bIsValidDevmode(const DRVDEVMODE* pdm)
{
    if (pdm == nullptr)
        return FALSE;
    const DEVMODEW& dm = pdm->dm;
    if (dm.dmSpecVersion != DRV_SPEC_VERSION || dm.dmSize != DRVDEVMODE_PUBLIC_SIZE ||
        dm.dmDriverExtra != DRVDEVMODE_EXTRA_SIZE)
        return FALSE;
    if (!bSameDriverVersion(dm.dmDriverVersion, DRV_DRIVER_VERSION))
        return FALSE;
    return bHasDevmodeMark(pdm) && bHasDevmodeIdent(pdm) ? TRUE : FALSE;
}

BOOL bIsSameDevmodeKind(const DRVDEVMODE* a, const DRVDEVMODE* b)
{
    if (a == nullptr || b == nullptr)
        return FALSE;
    if (a->dm.dmSpecVersion != b->dm.dmSpecVersion || a->dm.dmSize != b->dm.dmSize ||
        a->dm.dmDriverExtra != b->dm.dmDriverExtra)
        return FALSE;
    if (!bSameDriverVersion(a->dm.dmDriverVersion, b->dm.dmDriverVersion))
        return FALSE;
    return bHasDevmodeMark(a) && bSameDevmodeIdent(a, b) ? TRUE : FALSE;
}

// ---- the default DEVMODE -------------------------------------------------------

BOOL bInitDefaultDevmode(OPTIONDB* pdb, DRVDEVMODE* pdm, LPCWSTR pDeviceName, HANDLE hPrinter)
{
    if (pdm == nullptr)
        return FALSE;
    WCHAR szName[CCHDEVICENAME] = {};
    if (pDeviceName == nullptr) {
        if (bGetPrinterNameOfHandle(hPrinter, szName, CCHDEVICENAME))
            pDeviceName = szName;
    }

    std::memset(pdm, 0, sizeof(*pdm));
    std::memcpy(pdm->priv.env.achOpenMark, "4321", 4);
    std::memcpy(pdm->priv.env.achCloseMark, "1234", 4);
    vInitDevmodeHeader(pdm, pDeviceName);

    DEVMODEW& dm = pdm->dm;
    PRIVATEDEVMODE& pv = pdm->priv;
    ENVEXTRA& env = pv.env;

    dm.dmCopies = static_cast<SHORT>(lGetOptionDefault(pdb, 2));
    dm.dmOrientation = static_cast<SHORT>(lGetOptionDefault(pdb, 3));
    dm.dmPaperSize = static_cast<SHORT>(lGetOptionDefault(pdb, 0));
    env.sZoomPaperSize = dm.dmPaperSize;
    LONG aSize[2] = {0, 0};
    lQueryOption(pdb, 0, OPTDB_DEFPAPERSIZE, aSize, 0, 0);
    dm.dmPaperWidth = static_cast<SHORT>(aSize[0] / 10);
    dm.dmPaperLength = static_cast<SHORT>(aSize[1] / 10);

    LONG lOutput = lGetOptionDefault(pdb, 11);
    if (lOutput == 257) {
        pv.lpOutputPaper = dm.dmPaperSize;
        pv.ZoomCheck = 0;
        pv.Zoom = 100;
    } else {
        pv.lpOutputPaper = static_cast<SHORT>(lOutput);
        pv.ZoomCheck = static_cast<BYTE>(lGetOptionDefault(pdb, 25));
        pv.Zoom = static_cast<SHORT>(lGetOptionDefault(pdb, 26));
    }

    env.sPaperSource = static_cast<SHORT>(lGetOptionDefault(pdb, 27));
    dm.dmDefaultSource = env.sPaperSource;

    for (const DEFAULTFIELD& f : kDefaultFields)
        vPutDrvField(pdm, f.wOffset, f.bWidth, lGetOptionDefault(pdb, f.wFeatureId));

    // Fields with their own rules.
    env.lpFrontCover = lGetOptionDefault(pdb, 41) == 1 ? static_cast<BYTE>(lGetOptionDefault(pdb, 42)) : 1;
    env.lpBackCover = lGetOptionDefault(pdb, 43) == 1 ? static_cast<BYTE>(lGetOptionDefault(pdb, 44)) : 1;
    pv.bColorDepthMode = lGetOptionDefault(pdb, 405) == 1 ? 2 : 1;
    pv.sMaxCopies = static_cast<SHORT>(lQueryOption(pdb, 2, OPTDB_MAX, nullptr, 0, 0));
    pv.bSetting779 = 5;
    pv.bLayoutSheets = 1;
    pv.sLayoutFlag = 0;
    pv.bOverlayIndex = 0;
    pv.bWatermarkIndex = 0;
    env.bSetting2504 = 0;
    env.sSetting2623 = 0;
    env.bTimeH = 0;
    env.bTimeM = 0;
    dm.dmPrintQuality = static_cast<SHORT>(lGetOptionDefault(pdb, 5));
    dm.dmYResolution = dm.dmPrintQuality;
    dm.dmColor = 1;

    env.bBindPosition = static_cast<BYTE>(wGetBindPosition(pdm));

    if (env.lpPRNType == 1) {
        dm.dmDuplex = 1;
    } else if (dm.dmOrientation == 2) {
        dm.dmDuplex = (env.bBindPosition == 2 || env.bBindPosition == 3) ? 3 : 2;
    } else {
        dm.dmDuplex = env.bBindPosition == 4 ? 3 : 2;
    }

    BYTE bMedia = static_cast<BYTE>(lGetOptionDefault(pdb, 39));
    BYTE bWeight = static_cast<BYTE>(lGetOptionDefault(pdb, 291));
    BYTE bColor = static_cast<BYTE>(lGetOptionDefault(pdb, 292));
    BYTE bPunch = static_cast<BYTE>(lGetOptionDefault(pdb, 290));
    SHORT sSource = static_cast<SHORT>(lGetOptionDefault(pdb, 27));
    for (SOURCEMEDIA& r : env.aSourceMedia) {
        r.sPaperSource = sSource;
        r.bMediaType = bMedia;
        r.bPaperWeight = bWeight;
        r.bPaperColor = bColor;
        r.bPunch = bPunch;
    }
    env.sSetting3172 = 0;
    LONG cSources = lQueryOption(pdb, 27, OPTDB_COUNT, nullptr, 0, 0);
    for (LONG i = 0; i < cSources && i < 10; ++i)
        env.aSourceMedia[i].sPaperSource = static_cast<SHORT>(lQueryOption(pdb, 27, OPTDB_VALUE, nullptr, i, 0));
    return TRUE;
}

// ---- the stored default ----------------------------------------------------------

BOOL bReadStoredDevmode(HANDLE hPrinter, DRVDEVMODE* pdm, DWORD dwReserved1, LPCWSTR pPrinterName,
                        DWORD dwReserved2, OPTIONDB* pdb)
{
    (void)dwReserved1;
    (void)dwReserved2;
    if (pdm == nullptr)
        return FALSE;
    WCHAR szName[CCHDEVICENAME] = {};
    if (pPrinterName == nullptr) {
        if (bGetPrinterNameOfHandle(hPrinter, szName, CCHDEVICENAME))
            pPrinterName = szName;
    }
    DWORD cbStored = 0;
    LONG lErr = ReadPrinterDataValue(hPrinter, 0, kStoredDevmodeName, pdm, sizeof(*pdm), &cbStored);
    vSetDeviceName(pdm, pPrinterName);
    if (lErr != 0 || cbStored != sizeof(*pdm) || !bIsValidDevmode(pdm)) {
        bInitDefaultDevmode(pdb, pdm, pPrinterName, hPrinter);
        bWritePrinterDataValue(hPrinter, 0, kStoredDevmodeName, pdm, sizeof(*pdm), REG_BINARY);
    }
    return TRUE;
}

// ---- installed options, job accessors, names -------------------------------------

BOOL bCopyDeviceOptionSettings(const DRVDEVMODE* pSource, DRVDEVMODE* pDest)
{
    if (pSource == nullptr || pDest == nullptr)
        return FALSE;
    for (const BYTERANGE& r : kDeviceOptionFields)
        std::memmove(pbDrvBytes(pDest) + r.wOffset, pbDrvBytes(pSource) + r.wOffset, r.cb);
    return TRUE;
}

BOOL bSameInstalledUnits(const DRVDEVMODE* a, const DRVDEVMODE* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    static constexpr BYTERANGE kUnits[] = {
        {2774, 6},   // lpSourceUnit .. lpNetworkCard
        {2780, 14},  // lpCopierHardDisk .. lpPerfectBindUnit
        {2001, 1},   // lpCoverSheetTray
        {3039, 1},   // lpPIPunchFoldUnit
        {3040, 1},   // lpLCStackerUnit
        {2826, 1},   // Secur_Check
    };
    for (const BYTERANGE& r : kUnits)
        if (std::memcmp(pbDrvBytes(a) + r.wOffset, pbDrvBytes(b) + r.wOffset, r.cb) != 0)
            return FALSE;
    return TRUE;
}

void vFitTraysToDeviceOptions(OPTIONDB* pdb, DRVDEVMODE* pdm)
{
    if (pdb == nullptr || pdm == nullptr)
        return;
    ENVEXTRA& env = pdm->priv.env;
    const SHORT sUnit = env.lpSourceUnit;
    // A tray the unit lacks: the default of its setting's feature.
    auto fit = [&](SHORT sTray, WORD wFeatureId) {
        return bIsOptionExcluded(sTray, sUnit) ? static_cast<SHORT>(lGetOptionDefault(pdb, wFeatureId)) : sTray;
    };
    const SHORT sSource = fit(pdm->dm.dmDefaultSource, 27);
    pdm->dm.dmDefaultSource = sSource;
    env.sPaperSource = sSource;
    env.lpOIPaperTray = fit(env.lpOIPaperTray, 151);
    env.lpFrontCoverTray = fit(env.lpFrontCoverTray, 140);
    env.lpBackCoverTray = env.lpFrontCoverTray;
}

PRIVATEDEVMODE* pGetJobPrivateDevmode(JOBCONTEXT* pJob)
{
    if (pJob == nullptr)
        return nullptr;
    return reinterpret_cast<PRIVATEDEVMODE*>(reinterpret_cast<BYTE*>(pJob) + JOBCONTEXT_DEVMODE_OFFSET +
                                             DRVDEVMODE_PUBLIC_SIZE);
}

ENVEXTRA* pGetJobEnvExtra(JOBCONTEXT* pJob)
{
    if (pJob == nullptr)
        return nullptr;
    BYTE* pb = reinterpret_cast<BYTE*>(pJob);
    WORD wOffset = static_cast<WORD>(pb[JOBCONTEXT_ENVEXTRA_OFFSET_FIELD] |
                                     (pb[JOBCONTEXT_ENVEXTRA_OFFSET_FIELD + 1] << 8));
    return reinterpret_cast<ENVEXTRA*>(pb + wOffset);
}

BOOL bGetPrinterNameOfHandle(HANDLE hPrinter, LPWSTR pName, DWORD cchName)
{
    if (hPrinter == nullptr || pName == nullptr || cchName == 0)
        return FALSE;
    DWORD cbNeeded = 0;
    GetPrinterW(hPrinter, 1, nullptr, 0, &cbNeeded);
    if (cbNeeded < sizeof(PRINTER_INFO_1W))
        return FALSE;
    BYTE* pBuf = static_cast<BYTE*>(pAllocDrvBlock(cbNeeded));
    if (pBuf == nullptr)
        return FALSE;
    BOOL bOk = FALSE;
    if (GetPrinterW(hPrinter, 1, pBuf, cbNeeded, &cbNeeded)) {
        const PRINTER_INFO_1W* pInfo = reinterpret_cast<const PRINTER_INFO_1W*>(pBuf);
        if (pInfo->pName != nullptr) {
            vCopyDrvText(pName, cchName, pInfo->pName);
            bOk = TRUE;
        }
    }
    vFreeDrvBlock(pBuf);
    return bOk;
}

void vGetCompanionFileName(LPWSTR pOut, INT iType, INT iCopyFlag)
{
    if (pOut == nullptr)
        return;
    LPCWSTR pName = nullptr;
    switch (iType) {
    case 5:
    case 6:
        pName = u"RUVA6F1.DLL";
        break;
    case 9:
        pName = u"RUVA6HZ.hlp";
        break;
    case 7:
    case 8:
        pName = u"";
        break;
    default:
        return;
    }
    if (iCopyFlag == 1 || iType == 6)
        vCopyDrvText(pOut, MAX_PATH, pName);
    else
        vAppendDrvText(pOut, MAX_PATH, pName);
}

// ---- DEVMODE glue ----------------------------------------------------------------

WORD CopyWholeDevmode(void* pDest, const DEVMODEW* pSource)
{
    if (pDest == nullptr || pSource == nullptr)
        return 0;
    std::memmove(pDest, pSource, static_cast<SIZE_T>(pSource->dmSize) + pSource->dmDriverExtra);
    return pSource->dmDriverExtra;
}

SHORT ParseSignedDecimalText(LPCWSTR pText)
{
    if (pText == nullptr)
        return 0;
    SIZE_T n = 0;
    while (pText[n] != 0)
        ++n;
    // Digits weigh by their distance from the end of the whole text; the
    // sum is kept in 16 bits. The last sign counts, wherever it stands.
    bool bNegative = false;
    bool bSignSeen = false;
    std::uint16_t uSum = 0;
    std::uint16_t uWeight = 1;
    for (SIZE_T i = n; i-- > 0;) {
        WCHAR c = pText[i];
        if ((c == u'-' || c == u'+') && !bSignSeen) {
            bNegative = c == u'-';
            bSignSeen = true;
        } else if (c >= u'0' && c <= u'9') {
            uSum = static_cast<std::uint16_t>(uSum + static_cast<std::uint16_t>(c - u'0') * uWeight);
        }
        uWeight = static_cast<std::uint16_t>(uWeight * 10u);
    }
    std::uint16_t uResult = bNegative ? static_cast<std::uint16_t>(0u - uSum) : uSum;
    return static_cast<SHORT>(uResult);
}
