// The driver DEVMODE: layout, the default DEVMODE per country, marks and
// validity, the stored default "HOLVE NT", the job accessors and the glue.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "settings/country.h"
#include "settings/devmode.h"
#include "printer_fixture.h"

namespace {

struct EXPECTED {
    size_t off;
    size_t cb;
    LONG value;
};

// The private fields of a default DEVMODE and their values (equal for the
// letter and the metric region).
const EXPECTED kPrivateDefaults[] = {
    {778, 1, 2},  // lpGraphicsMode
    {779, 1, 5},  // (no settings key)
    {781, 1, 0},  // Layout_Check
    {782, 1, 8},  // lpLayout
    {783, 1, 1},  // lpOrder
    {788, 1, 1},  // layout sheet count
    {789, 2, 0},  // layout flag
    {871, 2, 999},  // largest copy count
    {873, 1, 0},  // ZoomCheck
    {874, 2, 100},  // Zoom
    {876, 2, 0},  // lpBorder
    {878, 1, 1},  // lpBooklet
    {879, 1, 1},  // lpOverlay
    {880, 1, 0},  // bOverlayIndex
    {881, 1, 0},  // OverlayPrompt
    {1406, 1, 1},  // lpWatermarkOrder
    {1407, 1, 0},  // Watermark_Use
    {1408, 1, 0},  // watermark entry index
    {1409, 1, 0},  // FirstPageOnly
    {1410, 1, 4},  // lpPDLType
    {1411, 1, 1},  // FontUseFlg
    {1416, 1, 2},  // lpBrushPtPit
    {1417, 1, 2},  // lpDLFontFormat
    {1418, 1, 0},  // HairLineAd_Check
    {1419, 1, 1},  // colour-depth mode
    {1431, 1, 1},  // lpLayout_Select
    {1432, 1, 1},  // Sort_Check
    {1433, 1, 0},  // Collate_Check
    {1434, 1, 1},  // Layout_Check2
    {1435, 1, 0},  // Nup_Check
    {1436, 1, 0},  // lpBorder2
    {1437, 1, 0},  // Duplex_Check
    {1438, 1, 0},  // lpDuplex
    {1439, 1, 0},  // Staple_Check
    {1440, 1, 1},  // lpStaple
    {1441, 1, 0},  // Punch_Check
    {1442, 1, 1},  // lpPunch
    {1443, 1, 2},  // lpPunchHoles
    {1444, 1, 0},  // Booklet_Check
    {1445, 1, 0},  // EngBooklet_Check
    {1446, 1, 0},  // lpEngBooklet
    {1447, 1, 3},  // lpBooklet2
    {1448, 1, 0},  // BindMargin_Check
    {1449, 1, 10},  // fMargin
    {1450, 1, 0},  // lpBindMargin
    {1451, 1, 10},  // bMargin
    {1452, 1, 1},  // MarginEqual_Check
    {1453, 1, 1},  // lpMarginMode
    {1454, 1, 0},  // lpWaitMode
    {1455, 1, 0},  // lpErrDiffMode
    {1456, 1, 0},  // lpOhpIntlvType
    {1457, 1, 1},  // (no settings key)
    {1458, 1, 1},  // parameter 87
    {1939, 1, 0},  // PaperLess_Check
    {1940, 1, 0},  // parameter 148
    {1941, 1, 0},  // parameter 149
    {1942, 1, 0},  // lpWidePaperPos
    {1943, 2, 7},  // paper source
    {1945, 2, 1},  // lpOutputTray
    {1951, 2, 2100},  // parameter 155
    {1953, 2, 2100},  // parameter 156
    {1955, 1, 1},  // lpUDPaperUnit
    {1956, 2, 2100},  // UDMediaWidth
    {1958, 2, 2100},  // UDMediaLength
    {1960, 1, 1},  // lpUDMediaUnit
    {1961, 1, 0},  // lpOutputOrder
    {1962, 2, 1},  // lpOIPaperTray
    {1964, 2, 1},  // lpUDPaperType
    {1966, 2, 1},  // lpUDMediaType
    {1968, 1, 1},  // lpOutputMethod
    {1969, 1, 0},  // Set_CenterFinish_Check
    {1970, 1, 1},  // lpBindPosit
    {1972, 1, 1},  // lpPRNType
    {1973, 1, 0},  // Saddle_Check
    {1974, 1, 0},  // FoldStaple_Check
    {1975, 1, 0},  // Trim_Check
    {1976, 1, 0},  // RePrint_Check
    {1977, 1, 0},  // lpFoldStaple
    {1978, 1, 0},  // CenterErase_Check
    {1979, 1, 1},  // lpFrontCover
    {1980, 2, 1},  // lpFrontCoverTray
    {1982, 1, 1},  // lpBackCover
    {1983, 2, 1},  // lpBackCoverTray
    {1985, 1, 1},  // lpMediaType
    {1986, 2, 1},  // lpCoverSource
    {1988, 1, 0},  // parameter 27
    {1989, 2, 0},  // parameter 28
    {1991, 1, 0},  // InterSheet_Check
    {1992, 1, 0},  // FrontCoverSheet_Check
    {1993, 2, 0},  // lpFrontPITray
    {1995, 1, 0},  // FrontMaisu
    {1996, 1, 0},  // BackCoverSheet_Check
    {1997, 2, 0},  // lpBackPITray
    {1999, 1, 0},  // BackMaisu
    {2000, 1, 0},  // Mixplex_Check
    {2001, 1, 0},  // lpCoverSheetTray
    {2490, 1, 1},  // lpInterSheetList
    {2491, 1, 0},  // lpInterSheetListPRNType
    {2492, 2, 4096},  // lpInterSheetListTray
    {2494, 1, 0},  // lpInterSheetListBinding
    {2495, 1, 0},  // lpInterSheetListBindPosit
    {2496, 1, 0},  // lpInterSheetListStaple
    {2497, 1, 0},  // InterSheetListStapleStop
    {2498, 1, 0},  // lpInterSheetListPunch
    {2499, 1, 0},  // lpInterSheetListMediaType
    {2500, 1, 0},  // lpInterSheetListPaperWeight
    {2501, 1, 0},  // lpInterSheetListPaperColor
    {2502, 1, 0},  // lpInterSheetListPaperHoles
    {2503, 1, 0},  // PrnTabIndex
    {2504, 1, 0},  // (no settings key)
    {2505, 1, 0},  // lpTabTextOrient
    {2506, 1, 0},  // lpTabTextAlign
    {2507, 1, 0},  // ISMAISU
    {2508, 1, 0},  // POD_Check
    {2509, 1, 0},  // POD_Nup_Check
    {2510, 1, 0},  // POD_OnePerSheet_Check
    {2511, 1, 0},  // lpPOD_OnePerSheet
    {2512, 1, 0},  // POD_Duplex_Check
    {2513, 1, 0},  // POD_Booklet_Check
    {2514, 1, 0},  // lpPOD_Booklet
    {2515, 1, 0},  // Chapter_Check
    {2516, 1, 0},  // POD_BindMargin_Check
    {2517, 1, 0},  // Fold_Check
    {2518, 1, 0},  // lpFold
    {2519, 1, 0},  // POD_Staple_Check
    {2520, 1, 0},  // POD_Punch_Check
    {2521, 1, 0},  // WaitMode_Check
    {2522, 1, 0},  // TandemMode_Check
    {2523, 1, 0},  // lpTandemMode
    {2524, 1, 0},  // ImageShift_Check
    {2525, 1, 0},  // lpImgShiftMode
    {2526, 1, 0},  // lpImgShiftDirectLRF
    {2527, 1, 0},  // lpImgShiftDirectUDF
    {2528, 2, 0},  // ImgShiftValueLRF
    {2530, 2, 0},  // ImgShiftValueUDF
    {2532, 2, 0},  // ImgShiftPageIntervalF
    {2534, 2, 0},  // ImgShiftOutOffsetF
    {2536, 1, 0},  // lpImgShiftDirectLRB
    {2537, 1, 0},  // lpImgShiftDirectUDB
    {2538, 2, 0},  // ImgShiftValueLRB
    {2540, 2, 0},  // ImgShiftValueUDB
    {2542, 2, 0},  // ImgShiftOutOffsetB
    {2544, 2, 0},  // ImgShiftPageIntervalB
    {2546, 1, 0},  // ImgShiftBackAuto_Check
    {2547, 1, 0},  // JobPartition_Check
    {2548, 2, 0},  // CyclePage
    {2550, 1, 0},  // AdhesiveBind_Check
    {2551, 1, 0},  // PilePermit_Check
    {2552, 1, 0},  // PerfectBind_Check
    {2553, 1, 0},  // lpPbCoverPrintMode
    {2554, 1, 0},  // PbCoverDuplex_Check
    {2555, 1, 0},  // lpPbCoverTray
    {2556, 1, 0},  // PbCoverTrim_Check
    {2557, 2, 0},  // PbBackCoverWidth
    {2559, 1, 0},  // TabIShift_Check
    {2560, 2, 0},  // TabIShiftSize
    {2562, 1, 0},  // OverlayOrder_Check
    {2563, 1, 0},  // Date_Time_Check
    {2564, 1, 0},  // lpPrintPageD
    {2565, 1, 0},  // PageNo_Check
    {2566, 1, 0},  // lpPrintPageP
    {2567, 2, 0},  // PageNo_WM_StartP
    {2569, 2, 0},  // PageNo_WM_PrintStartP
    {2571, 1, 0},  // CopyNo_Check
    {2572, 1, 1},  // lpType
    {2573, 1, 1},  // lpPrintPageC
    {2574, 2, 1},  // CopyNo_WM_StartC
    {2576, 1, 1},  // lpWMarkColor
    {2577, 1, 1},  // lpWMNumDensity
    {2578, 1, 0},  // JimonMode_Check
    {2579, 1, 0},  // JimonStamp_Check
    {2580, 1, 0},  // lpJimonStamp
    {2581, 1, 0},  // lpJimonComStamp
    {2582, 1, 0},  // lpJimonRegStamp
    {2583, 1, 0},  // JimonDateTime_Check
    {2584, 1, 0},  // lpJimonDate
    {2585, 1, 0},  // lpJimonTime
    {2586, 1, 0},  // JimonSrNo_Check
    {2587, 1, 0},  // lpJimonColor
    {2588, 2, 0},  // JimonDensity
    {2590, 1, 0},  // lpJimonPattern
    {2591, 2, 0},  // JimonPtContrast
    {2593, 1, 0},  // lpJimonPtSize
    {2594, 1, 0},  // lpJimonPtOverWrite
    {2595, 2, 0},  // lpJimonAngle
    {2597, 1, 3},  // lpDither
    {2598, 1, 0},  // SaveToner
    {2599, 2, 0},  // Intensity
    {2601, 1, 1},  // lpSmoothing
    {2602, 1, 0},  // EngSaveToner_Check
    {2603, 1, 0},  // DraftPrint
    {2604, 1, 2},  // lpHalftoneType
    {2605, 1, 0},  // PrintCAD_Check
    {2606, 1, 1},  // lpPrintCADMode
    {2607, 1, 0},  // f1Plane1Bit_Check
    {2608, 1, 0},  // Density_Check
    {2609, 2, 0},  // Density
    {2611, 1, 0},  // lpColorMode
    {2612, 1, 0},  // lp2Color
    {2613, 1, 0},  // lpExposureType
    {2614, 1, 0},  // GlossMode_Check
    {2615, 1, 0},  // lpAdjustMode
    {2617, 1, 2},  // lpOutput
    {2618, 2, 200},  // lpQuality
    {2620, 1, 0},  // CoverSheet
    {2621, 1, 0},  // parameter 52
    {2622, 1, 0},  // parameter 53
    {2623, 2, 0},  // (no settings key)
    {2665, 1, 1},  // EcmTab
    {2666, 1, 0},  // IntlComTab
    {2667, 1, 1},  // FaxV34_CheckTab
    {2668, 1, 0},  // SubAddress
    {2711, 1, 0},  // SenderID
    {2754, 1, 0},  // bTimeH
    {2755, 1, 0},  // bTimeM
    {2756, 1, 1},  // FaxCover_Subject
    {2757, 1, 1},  // FaxCover_ReceiveName
    {2758, 1, 1},  // FaxCover_ReceiveCompany1
    {2759, 1, 1},  // FaxCover_ReceiveCompany2
    {2760, 1, 0},  // lpFaxCover_ReceiveSetup
    {2761, 1, 0},  // lpFaxCover_ReceivePersonal
    {2762, 1, 1},  // FaxCover_ReceiveFaxnum
    {2763, 1, 1},  // FaxCover_SenderName
    {2764, 1, 1},  // FaxCover_SenderCompany1
    {2765, 1, 1},  // FaxCover_SenderCompany2
    {2766, 1, 1},  // FaxCover_SenderTelnum
    {2767, 1, 1},  // FaxCover_SenderFaxnum
    {2768, 1, 1},  // FaxCover_SenderEmail
    {2769, 1, 0},  // FaxCover_Date
    {2770, 1, 0},  // FaxCover_Pagenum
    {2771, 1, 0},  // FaxCover_Image
    {2772, 1, 0},  // FaxCover_Zoom
    {2773, 1, 0},  // FaxCover_A4PFix
    {2774, 1, 1},  // lpSourceUnit
    {2775, 1, 1},  // lpOutputUnit
    {2776, 1, 0},  // lpHardDisk
    {2777, 1, 1},  // lpFAXUnit
    {2778, 1, 0},  // lpMemory
    {2779, 1, 0},  // lpNetworkCard
    {2780, 1, 1},  // lpCopierHardDisk
    {2781, 1, 0},  // lpFoldUnit
    {2782, 1, 2},  // lpAutoDuplexUnit
    {2783, 1, 1},  // lpSaddleUnit
    {2784, 1, 0},  // lpTandem
    {2785, 1, 0},  // lpEngine
    {2786, 1, 0},  // lpFinisher
    {2787, 1, 0},  // lpTrimmer
    {2788, 1, 0},  // lpLargeCapacityTray
    {2789, 1, 1},  // lpPunchKit
    {2790, 1, 0},  // lpPunchZFold
    {2791, 1, 1},  // lpMailBinKit
    {2792, 1, 0},  // lpCopierPrnChg
    {2793, 1, 0},  // lpPerfectBindUnit
    {2826, 1, 0},  // Secur_Check
    {2877, 2, 257},  // RVOutputPaperSize
    {3011, 4, 0},  // parameter 225, 226
    {3015, 1, 0},  // parameter 227, 228
    {3016, 1, 0},  // parameter 232
    {3017, 2, 600},  // lpResolution
    {3025, 1, 0},  // parameter 177
    {3026, 1, 1},  // parameter 178
    {3027, 1, 1},  // parameter 179
    {3028, 1, 1},  // parameter 180
    {3029, 1, 1},  // parameter 181
    {3030, 1, 0},  // parameter 182
    {3031, 1, 0},  // parameter 183
    {3032, 1, 0},  // LongPaper_Check
    {3033, 1, 0},  // parameter 234
    {3034, 1, 4},  // parameter 235
    {3035, 1, 0},  // parameter 238
    {3036, 1, 1},  // parameter 239
    {3037, 1, 1},  // parameter 304
    {3038, 1, 1},  // parameter 305
    {3039, 1, 0},  // lpPIPunchFoldUnit
    {3040, 1, 0},  // lpLCStackerUnit
    {3169, 1, 0},  // OHPInterLeave_Check
    {3172, 2, 0},  // (no settings key)
    {3234, 1, 0},  // UserAuth_Check
    {3235, 1, 2},  // lpAuthUserMode
    {3236, 1, 0},  // SecMana_Check
    {3237, 1, 0},  // Matching (Simple Data)
    {3238, 1, 0},  // Screen (Simple Data)
    {3239, 1, 0},  // Smoothing (Simple Data)
    {3240, 1, 0},  // PureBlack (Simple Data)
    {3241, 2, 0},  // Bright (Simple Data)
    {3243, 2, 0},  // Contrast (Simple Data)
    {3245, 2, 0},  // Saturation (Simple Data)
    {3247, 2, 0},  // Cyan (Simple Data)
    {3249, 2, 0},  // Mgenta (Simple Data)
    {3251, 2, 0},  // Yellow (Simple Data)
    {3253, 2, 0},  // Black (Simple Data)
    {3255, 1, 0},  // Matching (Text Data)
    {3256, 1, 0},  // Screen (Text Data)
    {3257, 1, 0},  // Smoothing (Text Data)
    {3258, 1, 0},  // PureBlack (Text Data)
    {3259, 2, 0},  // Bright (Text Data)
    {3261, 2, 0},  // Contrast (Text Data)
    {3263, 2, 0},  // Saturation (Text Data)
    {3265, 2, 0},  // Cyan (Text Data)
    {3267, 2, 0},  // Mgenta (Text Data)
    {3269, 2, 0},  // Yellow (Text Data)
    {3271, 2, 0},  // Black (Text Data)
    {3273, 1, 0},  // Matching (Photo Data)
    {3274, 1, 0},  // Screen (Photo Data)
    {3275, 1, 0},  // Smoothing (Photo Data)
    {3276, 1, 0},  // PureBlack (Photo Data)
    {3277, 2, 0},  // Bright (Photo Data)
    {3279, 2, 0},  // Contrast (Photo Data)
    {3281, 2, 0},  // Saturation (Photo Data)
    {3283, 2, 0},  // Cyan (Photo Data)
    {3285, 2, 0},  // Mgenta (Photo Data)
    {3287, 2, 0},  // Yellow (Photo Data)
    {3289, 2, 0},  // Black (Photo Data)
    {3291, 1, 0},  // GraphColor (Graph Data)
    {3292, 1, 0},  // GraphScreen (Graph Data)
};

// Every other byte range a default DEVMODE may hold: the texts, the marks,
// the per-source table, the output paper, the zoom paper and the effective
// binding position.
const std::pair<size_t, size_t> kOtherFields[] = {
    {440, 8}, {776, 2}, {1427, 4}, {1937, 2}, {1971, 1}, {3174, 60}, {3293, 28}, {3324, 4},
};

class DrvDefaultDevmode : public ::testing::TestWithParam<DWORD> {};

TEST_P(DrvDefaultDevmode, MatchesTheTableAtEveryOffset)
{
    const DWORD country = GetParam();
    const bool metric = country == 49;
    DRVDEVMODE dm = printerfx::DefaultDevmode(country, u"Office");

    // Public part.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(dm.dm.dmDeviceName)), u"Office");
    EXPECT_EQ(+dm.dm.dmSpecVersion, 0x0401);
    EXPECT_EQ(+dm.dm.dmDriverVersion, 0x8257);
    EXPECT_EQ(+dm.dm.dmSize, 220);
    EXPECT_EQ(+dm.dm.dmDriverExtra, 3108);
    EXPECT_EQ(+dm.dm.dmFields, 0x00003703u);
    EXPECT_EQ(+dm.dm.dmOrientation, 1);
    EXPECT_EQ(+dm.dm.dmPaperSize, metric ? 9 : 1);
    EXPECT_EQ(+dm.dm.dmPaperLength, metric ? 2970 : 2794);
    EXPECT_EQ(+dm.dm.dmPaperWidth, metric ? 2100 : 2159);
    EXPECT_EQ(+dm.dm.dmScale, 100);
    EXPECT_EQ(+dm.dm.dmCopies, 1);
    EXPECT_EQ(+dm.dm.dmDefaultSource, 7);
    EXPECT_EQ(+dm.dm.dmPrintQuality, 600);
    EXPECT_EQ(+dm.dm.dmColor, 1);
    EXPECT_EQ(+dm.dm.dmDuplex, 1);
    EXPECT_EQ(+dm.dm.dmYResolution, 600);
    EXPECT_EQ(+dm.dm.dmTTOption, 2);
    EXPECT_EQ(+dm.dm.dmCollate, 0);
    EXPECT_EQ(+dm.dm.dmFormName[0], 0);
    const BYTE* pb = reinterpret_cast<const BYTE*>(&dm);
    for (size_t i = 166; i < 220; ++i)
        EXPECT_EQ(pb[i], 0) << "public byte " << i;

    // Private part, field by field.
    std::set<size_t> listed;
    for (const EXPECTED& e : kPrivateDefaults) {
        EXPECT_EQ(printerfx::Field(dm, e.off, e.cb), e.value) << "offset " << e.off;
        for (size_t i = 0; i < e.cb; ++i)
            listed.insert(e.off + i);
    }
    EXPECT_EQ(std::memcmp(pb + 440, u"ZDRV", 8), 0);
    EXPECT_EQ(printerfx::Field(dm, 776, 2), dm.dm.dmPaperSize);
    EXPECT_EQ(std::memcmp(pb + 1427, "4321", 4), 0);
    EXPECT_EQ(printerfx::Field(dm, 1937, 2), dm.dm.dmPaperSize);
    EXPECT_EQ(printerfx::Field(dm, 1971, 1), 2);  // class 1 paper in portrait
    EXPECT_EQ(std::memcmp(pb + 3293, "UVAJPN6US\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 28), 0);
    EXPECT_EQ(std::memcmp(pb + 3324, "1234", 4), 0);
    const SHORT kSources[10] = {7, 1, 2, 258, 259, 270, 4, 7, 7, 7};
    for (int i = 0; i < 10; ++i) {
        const SOURCEMEDIA& r = dm.priv.env.aSourceMedia[i];
        EXPECT_EQ(+r.sPaperSource, kSources[i]) << "record " << i;
        EXPECT_EQ(+r.bMediaType, 1);
        EXPECT_EQ(+r.bPaperWeight, 0);
        EXPECT_EQ(+r.bPaperColor, 0);
        EXPECT_EQ(+r.bPunch, 0);
    }
    for (const auto& [off, cb] : kOtherFields)
        for (size_t i = 0; i < cb; ++i)
            listed.insert(off + i);
    // Texts of the table are empty, and every byte not listed is 0.
    for (size_t i = 220; i < sizeof(dm); ++i) {
        if (!listed.count(i)) {
            EXPECT_EQ(pb[i], 0) << "unlisted byte " << i;
        }
    }
    EXPECT_TRUE(bIsValidDevmode(&dm));
}

INSTANTIATE_TEST_SUITE_P(DrvCountries, DrvDefaultDevmode, ::testing::Values(1u, 49u));

TEST(DrvDevmode, LayoutSizes)
{
    EXPECT_EQ(sizeof(DRVDEVMODE), 3328u);
    EXPECT_EQ(RV_GetEnvExtraSize(), 1901);
    EXPECT_EQ(RV_GetEnvExtraSize() + 1207, DRVDEVMODE_EXTRA_SIZE);
    EXPECT_EQ(offsetof(DRVDEVMODE, priv) + offsetof(PRIVATEDEVMODE, env), 1427u);
}

TEST(DrvDevmode, LongDeviceNameIsCutTo31Characters)
{
    const char16_t* name = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";  // 40 characters
    DRVDEVMODE dm = printerfx::DefaultDevmode(1, name);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(dm.dm.dmDeviceName)),
              std::u16string(name).substr(0, 31));
}

TEST(DrvDevmode, NullDatabaseGivesZeroOptionFields)
{
    DRVDEVMODE dm;
    ASSERT_TRUE(bInitDefaultDevmode(nullptr, &dm, u"P", nullptr));
    EXPECT_TRUE(bIsValidDevmode(&dm));
    EXPECT_EQ(+dm.dm.dmPaperSize, 0);
    EXPECT_EQ(+dm.priv.lpPDLType, 0);
    EXPECT_EQ(+dm.dm.dmColor, 1);
}

TEST(DrvDevmode, Validity)
{
    DRVDEVMODE base = printerfx::DefaultDevmode(1);
    struct CASE {
        const char* what;
        void (*change)(DRVDEVMODE&);
        bool valid;
        bool sameKind;
    } cases[] = {
        {"unchanged", [](DRVDEVMODE&) {}, true, true},
        {"version 0x4257 (NT 4.0 build)", [](DRVDEVMODE& d) { d.dm.dmDriverVersion = 0x4257; }, true, true},
        {"version 0x8258", [](DRVDEVMODE& d) { d.dm.dmDriverVersion = 0x8258; }, false, false},
        {"identity differs in its last character", [](DRVDEVMODE& d) { d.priv.env.achIdent[8] = 'X'; }, false, false},
        {"identity longer", [](DRVDEVMODE& d) { d.priv.env.achIdent[9] = 'X'; }, false, false},
        {"mark missing", [](DRVDEVMODE& d) { d.priv.szMark[3] = u'X'; }, false, true},
        {"public version", [](DRVDEVMODE& d) { d.dm.dmSpecVersion = 0x0400; }, false, false},
        {"dmSize", [](DRVDEVMODE& d) { d.dm.dmSize = 156; }, false, false},
        {"dmDriverExtra", [](DRVDEVMODE& d) { d.dm.dmDriverExtra = 100; }, false, false},
        {"ENVEXTRA marks are not checked", [](DRVDEVMODE& d) { std::memset(d.priv.env.achOpenMark, 0, 4); }, true, true},
    };
    for (const CASE& c : cases) {
        DRVDEVMODE dm = base;
        c.change(dm);
        EXPECT_EQ(bIsValidDevmode(&dm) != FALSE, c.valid) << c.what;
        // b of the same kind as a: a carries the mark, b's identity equals a's.
        EXPECT_EQ(bIsSameDevmodeKind(&base, &dm) != FALSE, c.sameKind) << c.what;
    }
    EXPECT_FALSE(bIsValidDevmode(nullptr));
    EXPECT_FALSE(bIsSameDevmodeKind(nullptr, &base));
    EXPECT_FALSE(bIsSameDevmodeKind(&base, nullptr));
    EXPECT_TRUE(bSameDriverVersion(0x8257, 0x4257));
    EXPECT_TRUE(bSameDriverVersion(0x0257, 0xC257));
    EXPECT_FALSE(bSameDriverVersion(0x8257, 0x8256));
}

TEST(DrvDevmode, HeaderRewriteKeepsSettings)
{
    DRVDEVMODE dm = printerfx::DefaultDevmode(49);
    dm.dm.dmDriverVersion = 0x1234;
    dm.dm.dmFields = 0;
    std::memset(dm.priv.env.achIdent, 'Q', sizeof(dm.priv.env.achIdent));
    dm.dm.dmBitsPerPel = 32;
    dm.dm.dmLogPixels = 7;
    vInitDevmodeHeader(&dm, nullptr);
    EXPECT_TRUE(bIsValidDevmode(&dm));
    EXPECT_EQ(+dm.dm.dmFields, 0x3703u);
    EXPECT_EQ(+dm.dm.dmBitsPerPel, 0u);
    EXPECT_EQ(+dm.dm.dmLogPixels, 7);  // 166 is not part of the cleared range
    EXPECT_EQ(+dm.dm.dmPaperSize, 9);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(dm.dm.dmDeviceName)), u"Printer");
}

TEST(DrvDevmode, JobAccessors)
{
    std::vector<BYTE> job(9801, 0);
    job[6464] = 7899 & 0xFF;
    job[6465] = 7899 >> 8;
    JOBCONTEXT* pJob = reinterpret_cast<JOBCONTEXT*>(job.data());
    EXPECT_EQ(reinterpret_cast<BYTE*>(pGetJobEnvExtra(pJob)), job.data() + 7899);
    EXPECT_EQ(reinterpret_cast<BYTE*>(pGetJobPrivateDevmode(pJob)), job.data() + 6692);
    EXPECT_EQ(pGetJobEnvExtra(nullptr), nullptr);
    EXPECT_EQ(pGetJobPrivateDevmode(nullptr), nullptr);
}

TEST(DrvDevmode, DeviceOptionSettingsCopyOnlyTheInstalledHardware)
{
    DRVDEVMODE src;
    DRVDEVMODE dst;
    std::memset(&src, 0xAB, sizeof(src));
    std::memset(&dst, 0x11, sizeof(dst));
    ASSERT_TRUE(bCopyDeviceOptionSettings(&src, &dst));
    std::set<size_t> copied;
    const std::pair<size_t, size_t> ranges[] = {{2774, 6}, {2780, 14}, {2001, 1}, {2794, 32}, {1410, 1},
                                                {3039, 1}, {3040, 1},  {3041, 128}, {2826, 1}};
    for (const auto& [off, cb] : ranges)
        for (size_t i = 0; i < cb; ++i)
            copied.insert(off + i);
    const BYTE* pb = reinterpret_cast<const BYTE*>(&dst);
    for (size_t i = 0; i < sizeof(dst); ++i) {
        EXPECT_EQ(pb[i], copied.count(i) ? 0xAB : 0x11) << "byte " << i;
    }
    EXPECT_FALSE(bCopyDeviceOptionSettings(nullptr, &dst));
    EXPECT_FALSE(bCopyDeviceOptionSettings(&src, nullptr));
}

TEST(DrvDevmode, CompanionFileNames)
{
    struct CASE {
        INT type;
        INT flag;
        const char16_t* result;
    } cases[] = {
        {5, 1, u"RUVA6F1.DLL"},      {5, 0, u"C:\\drv\\RUVA6F1.DLL"}, {6, 0, u"RUVA6F1.DLL"},
        {9, 1, u"RUVA6HZ.hlp"},      {9, 2, u"C:\\drv\\RUVA6HZ.hlp"}, {7, 1, u""},
        {8, 0, u"C:\\drv\\"},        {3, 1, u"C:\\drv\\"},             {42, 1, u"C:\\drv\\"},
    };
    for (const CASE& c : cases) {
        WCHAR out[MAX_PATH] = u"C:\\drv\\";
        vGetCompanionFileName(out, c.type, c.flag);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out)), c.result) << c.type << "/" << c.flag;
    }
    // Appending never runs past the 260-character output.
    WCHAR full[MAX_PATH];
    for (int i = 0; i < MAX_PATH - 1; ++i)
        full[i] = u'x';
    full[MAX_PATH - 1] = 0;
    vGetCompanionFileName(full, 5, 0);
    EXPECT_EQ(full[MAX_PATH - 1], 0);
}

TEST(DrvDevmode, ParseSignedDecimalTextKeepsItsRule)
{
    struct CASE {
        const char16_t* text;
        SHORT value;
    } cases[] = {
        {u"", 0},       {u"7", 7},       {u"-12", -12},  {u"12-", -120}, {u"1.5", 105},
        {u"1.10", 1010}, {u"+-3", -3},   {u"-+3", 3},    {u"a1", 1},     {u"1a", 10},
        {u"70000", 4464},  // kept in 16 bits
    };
    for (const CASE& c : cases)
        EXPECT_EQ(ParseSignedDecimalText(reinterpret_cast<LPCWSTR>(c.text)), c.value)
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    EXPECT_EQ(ParseSignedDecimalText(nullptr), 0);
}

TEST(DrvDevmode, CopyWholeDevmode)
{
    DRVDEVMODE dm = printerfx::DefaultDevmode(1);
    std::vector<BYTE> out(3328, 0);
    EXPECT_EQ(CopyWholeDevmode(out.data(), &dm.dm), 3108);
    EXPECT_EQ(std::memcmp(out.data(), &dm, sizeof(dm)), 0);
    // A plain public DEVMODE copies its own size only.
    DEVMODEW pub = dm.dm;
    pub.dmDriverExtra = 0;
    std::vector<BYTE> small(300, 0xEE);
    EXPECT_EQ(CopyWholeDevmode(small.data(), &pub), 0);
    EXPECT_EQ(small[219], reinterpret_cast<const BYTE*>(&pub)[219]);
    EXPECT_EQ(small[220], 0xEE);
}

// ---- the stored default ---------------------------------------------------------------------------

class DrvStoredDevmode : public printerfx::PrinterFixture {
protected:
    std::vector<BYTE> Stored()
    {
        std::vector<BYTE> b(4000);
        DWORD type = 0;
        DWORD needed = 0;
        if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"HOLVE NT"), &type, b.data(), 4000, &needed) !=
            ERROR_SUCCESS)
            return {};
        EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
        b.resize(needed);
        return b;
    }
    void Store(const void* p, DWORD cb)
    {
        ASSERT_EQ(SetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"HOLVE NT"), REG_BINARY,
                                  static_cast<LPBYTE>(const_cast<void*>(p)), cb),
                  static_cast<DWORD>(ERROR_SUCCESS));
    }
    DRVDEVMODE Read()
    {
        DRVDEVMODE dm;
        std::memset(&dm, 0x5A, sizeof(dm));
        OPTIONDB* pdb = pOpenOptionDB(49);
        EXPECT_TRUE(bReadStoredDevmode(hPrinter, &dm, 0, nullptr, 0, pdb));
        vCloseOptionDB(pdb);
        return dm;
    }
};

TEST_F(DrvStoredDevmode, MissingValueIsBuiltAndStored)
{
    DRVDEVMODE dm = Read();
    EXPECT_TRUE(bIsValidDevmode(&dm));
    EXPECT_EQ(+dm.dm.dmPaperSize, 9);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(dm.dm.dmDeviceName)), printerfx::kPrinter);
    std::vector<BYTE> stored = Stored();
    ASSERT_EQ(stored.size(), 3328u);
    EXPECT_EQ(std::memcmp(stored.data(), &dm, 3328), 0);
}

TEST_F(DrvStoredDevmode, ShortValueIsReplacedByAFreshDefault)
{
    DRVDEVMODE mine = printerfx::DefaultDevmode(1, u"Elsewhere");
    mine.dm.dmCopies = 42;
    Store(&mine, 3327);
    DRVDEVMODE dm = Read();
    EXPECT_TRUE(bIsValidDevmode(&dm));
    EXPECT_EQ(+dm.dm.dmCopies, 1);
    EXPECT_EQ(+dm.dm.dmPaperSize, 9);
    std::vector<BYTE> stored = Stored();
    ASSERT_EQ(stored.size(), 3328u);
    EXPECT_EQ(std::memcmp(stored.data(), &dm, 3328), 0);
}

TEST_F(DrvStoredDevmode, ValidValueIsKeptWithThePrinterName)
{
    DRVDEVMODE mine = printerfx::DefaultDevmode(1, u"Elsewhere");
    mine.dm.dmCopies = 42;
    mine.dm.dmDriverVersion = 0x4257;
    Store(&mine, 3328);
    DRVDEVMODE dm = Read();
    EXPECT_EQ(+dm.dm.dmCopies, 42);
    EXPECT_EQ(+dm.dm.dmPaperSize, 1);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(dm.dm.dmDeviceName)), printerfx::kPrinter);
    // Nothing is written back for a valid value.
    std::vector<BYTE> stored = Stored();
    ASSERT_EQ(stored.size(), 3328u);
    EXPECT_EQ(std::memcmp(stored.data(), &mine, 3328), 0);
}

TEST_F(DrvStoredDevmode, OtherVersionOrLongerValueIsReplaced)
{
    DRVDEVMODE mine = printerfx::DefaultDevmode(1, u"Elsewhere");
    mine.dm.dmCopies = 42;
    mine.dm.dmDriverVersion = 0x8258;
    Store(&mine, 3328);
    DRVDEVMODE dm = Read();
    EXPECT_EQ(+dm.dm.dmCopies, 1);
    EXPECT_EQ(+dm.dm.dmDriverVersion, 0x8257);

    std::vector<BYTE> longer(4000, 0);
    DRVDEVMODE valid = printerfx::DefaultDevmode(1);
    valid.dm.dmCopies = 9;
    std::memcpy(longer.data(), &valid, sizeof(valid));
    Store(longer.data(), 4000);
    dm = Read();
    EXPECT_EQ(+dm.dm.dmCopies, 1);
    EXPECT_EQ(Stored().size(), 3328u);
}

TEST_F(DrvStoredDevmode, NullDevmodeFails)
{
    EXPECT_FALSE(bReadStoredDevmode(hPrinter, nullptr, 0, nullptr, 0, nullptr));
}

TEST_F(DrvStoredDevmode, PrinterNameOfHandle)
{
    WCHAR name[64];
    ASSERT_TRUE(bGetPrinterNameOfHandle(hPrinter, name, 64));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(name)), printerfx::kPrinter);
    WCHAR shortName[5];
    ASSERT_TRUE(bGetPrinterNameOfHandle(hPrinter, shortName, 5));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(shortName)), u"RX O");
    EXPECT_FALSE(bGetPrinterNameOfHandle(nullptr, name, 64));
    EXPECT_FALSE(bGetPrinterNameOfHandle(hPrinter, nullptr, 64));
    EXPECT_FALSE(bGetPrinterNameOfHandle(hPrinter, name, 0));
}

}  // namespace
