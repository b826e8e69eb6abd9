// The driver DEVMODE (DRVDEVMODE): the platform's 220-byte public DEVMODEW
// followed by the driver's private part, byte-packed, 3,328 bytes in all.
//
// Offsets in the comments are from the start of the DRVDEVMODE. The
// private part (PRIVATEDEVMODE, offsets 220 to 3327) opens with a copy of
// the public part made at each validation; its last 1,901 bytes (offsets
// 1427 to 3327) are the ENVEXTRA, opened by "4321" and closed by "1234".
// A DEVMODE is the driver's own when it carries the mark "ZDRV" at 440 and
// the identity text "UVAJPN6US" at 3293, and its version word agrees with
// 0x8257 in the low 14 bits.
#pragma once

#include <cstddef>

#include "rx/wintypes.h"
#include "settings/buildvariant.h"

struct OPTIONDB;
struct JOBCONTEXT;

// The sizes below have to add up: 220 public bytes and 3108 private ones make 3328, and the
// ENVEXTRA at 1427 with its 1901 bytes ends at 3328 too. A change to one of them needs the others
// changed with it, or the static_asserts after the structs fail.
#define DRVDEVMODE_SIZE 3328
#define DRVDEVMODE_PUBLIC_SIZE 220
#define DRVDEVMODE_EXTRA_SIZE 3108
#define ENVEXTRA_SIZE 1901
#define ENVEXTRA_OFFSET 1427
#define DRV_SPEC_VERSION 0x0401
// Differs between the builds: 0x8257 normally and 0x4257 with RX_BUILD_NT4. Compare it through
// DRV_VERSION_MASK and not directly.
#define DRV_DRIVER_VERSION RV_DRIVER_VERSION_WORD
// Drops the top two bits, in which the two builds differ: 0x8257 & 0x3FFF and 0x4257 & 0x3FFF are
// both 0x0257, so the version word of one build agrees with that of the other.
#define DRV_VERSION_MASK 0x3FFF
#define DRV_DEFAULT_FIELDS 0x00003703

// Offsets of the DEVMODE copy inside a JOBCONTEXT and of the u16 that gives
// the offset of its ENVEXTRA (6468 and 6460 in the NT 4.0 build).
#define JOBCONTEXT_DEVMODE_OFFSET (6472 - RV_FRONT_HEAD_SHORTER)
// Both offsets move by the same RV_FRONT_HEAD_SHORTER, so this word stays 8 bytes ahead of the
// DEVMODE copy. The copy ends at 6472 + 3328 = 9800, one byte short of the 9801 of
// RV_JOBCONTEXT_SIZE; in the NT 4.0 build the same sum gives 9796 of 9797.
#define JOBCONTEXT_ENVEXTRA_OFFSET_FIELD (6464 - RV_FRONT_HEAD_SHORTER)

#pragma pack(push, 1)

// Per-source media settings (6 bytes, ten of them at 3174).
struct SOURCEMEDIA {
    // Record i of aSourceMedia starts at 3174 + 6 x i, so record 3 is at 3192. Records are told
    // apart by this field or by their index; nothing in the layout marks one as unused.
    SHORT sPaperSource;
    BYTE bMediaType;
    BYTE bPaperWeight;
    BYTE bPaperColor;
    BYTE bPunch;
};
// Ten records of 6 bytes fill 3174 to 3233. A larger record would push UserAuth_Check and the
// fields behind it off their offsets.
static_assert(sizeof(SOURCEMEDIA) == 6);

// Colour adjustment of one kind of data (Simple, Text, Photo; 18 bytes).
struct COLORADJUST {
    // Four bytes and seven SHORTs make 18 bytes without padding. In a DRVDEVMODE the three records
    // start at 3237, 3255 and 3273, which are odd, so their SHORTs are unaligned; Bright of the
    // first one lies at 3241.
    BYTE Matching;
    BYTE Screen;
    BYTE Smoothing;
    BYTE PureBlack;
    SHORT Bright;
    SHORT Contrast;
    SHORT Saturation;
    SHORT Cyan;
    SHORT Mgenta;
    SHORT Yellow;
    SHORT Black;
};
// The three records follow one another directly, and 3273 + 18 = 3291 is where GraphColor has to
// be.
static_assert(sizeof(COLORADJUST) == 18);

// The ENVEXTRA: DEVMODE offsets 1427 to 3327; the graphics library reads it
// through the offset a JOBCONTEXT carries.
struct ENVEXTRA {
    // The four characters fill the array and leave no room for a terminator, so the mark has to be
    // compared by length and not as a C string.
    CHAR achOpenMark[4];            // 1427 "4321"
    // The prefix lp does not mean a pointer in this struct: such fields are plain BYTE or SHORT
    // values stored in place, so the block can be copied byte for byte.
    BYTE lpLayout_Select;           // 1431
    BYTE Sort_Check;                // 1432
    BYTE Collate_Check;             // 1433
    BYTE Layout_Check2;             // 1434
    BYTE Nup_Check;                 // 1435
    BYTE lpBorder2;                 // 1436
    BYTE Duplex_Check;              // 1437
    BYTE lpDuplex;                  // 1438
    BYTE Staple_Check;              // 1439
    BYTE lpStaple;                  // 1440
    BYTE Punch_Check;               // 1441
    BYTE lpPunch;                   // 1442
    BYTE lpPunchHoles;              // 1443
    BYTE Booklet_Check;             // 1444
    BYTE EngBooklet_Check;          // 1445
    BYTE lpEngBooklet;              // 1446
    BYTE lpBooklet2;                // 1447
    BYTE BindMargin_Check;          // 1448
    BYTE fMargin;                   // 1449
    BYTE lpBindMargin;              // 1450 binding side 1, 2 or 3
    BYTE bMargin;                   // 1451
    BYTE MarginEqual_Check;         // 1452
    BYTE lpMarginMode;              // 1453
    BYTE lpWaitMode;                // 1454
    BYTE lpErrDiffMode;             // 1455
    BYTE lpOhpIntlvType;            // 1456
    BYTE bSetting1457;              // 1457 (feature 131)
    BYTE bParam87;                  // 1458
    // The text starts at an odd offset, and so do the ones after it up to szParam303. Their
    // characters are unaligned when the DEVMODE itself starts at an even address, so copy a text
    // out before handing it to code that expects aligned characters.
    WCHAR szParam210[11];           // 1459
    WCHAR szParam211[11];           // 1481
    WCHAR szParam221[11];           // 1503
    // Holds 10 characters where the three texts before it hold 11, so a buffer length taken from
    // those would run 2 bytes into szParam293.
    WCHAR szParam222[10];           // 1525
    WCHAR szParam293[17];           // 1545
    WCHAR szParam294[31];           // 1579
    // This text and the next take 130 + 18 bytes, and the following pair repeats the same sizes:
    // 1641, 1771, 1789 and 1919, ending at 1937.
    WCHAR szParam300[65];           // 1641
    WCHAR szParam301[9];            // 1771
    WCHAR szParam302[65];           // 1789
    WCHAR szParam303[9];            // 1919
    SHORT sZoomPaperSize;           // 1937 paper size the zoom was last fitted for
    BYTE PaperLess_Check;           // 1939
    BYTE bParam148;                 // 1940
    BYTE bParam149;                 // 1941
    BYTE lpWidePaperPos;            // 1942
    SHORT sPaperSource;             // 1943
    SHORT lpOutputTray;             // 1945
    // In 0.1 mm the 210 mm width of A4 is 2100. A SHORT ends at 32767, which limits the paper to
    // 3276.7 mm.
    SHORT sOutputPaperWidth;        // 1947 0.1 mm
    SHORT sOutputPaperLength;       // 1949 0.1 mm
    SHORT sCustomPaperWidth;        // 1951 0.1 mm (parameter 155)
    SHORT sCustomPaperLength;       // 1953 0.1 mm (parameter 156)
    BYTE lpUDPaperUnit;             // 1955
    // Lies at an even offset again because the single byte at 1955 stands before it. The struct is
    // packed, so adding or dropping such a byte shifts everything behind it and is not absorbed by
    // padding.
    SHORT UDMediaWidth;             // 1956 custom output paper, 0.1 mm
    SHORT UDMediaLength;            // 1958
    BYTE lpUDMediaUnit;             // 1960
    BYTE lpOutputOrder;             // 1961
    SHORT lpOIPaperTray;            // 1962
    SHORT lpUDPaperType;            // 1964
    SHORT lpUDMediaType;            // 1966
    BYTE lpOutputMethod;            // 1968
    BYTE Set_CenterFinish_Check;    // 1969
    BYTE lpBindPosit;               // 1970
    BYTE bBindPosition;             // 1971 effective binding position
    BYTE lpPRNType;                 // 1972
    BYTE Saddle_Check;              // 1973
    BYTE FoldStaple_Check;          // 1974
    BYTE Trim_Check;                // 1975
    BYTE RePrint_Check;             // 1976
    BYTE lpFoldStaple;              // 1977
    BYTE CenterErase_Check;         // 1978
    BYTE lpFrontCover;              // 1979
    SHORT lpFrontCoverTray;         // 1980
    BYTE lpBackCover;               // 1982
    SHORT lpBackCoverTray;          // 1983
    BYTE lpMediaType;               // 1985
    SHORT lpCoverSource;            // 1986
    BYTE bParam27;                  // 1988
    SHORT sParam28;                 // 1989
    BYTE InterSheet_Check;          // 1991
    BYTE FrontCoverSheet_Check;     // 1992
    SHORT lpFrontPITray;            // 1993
    BYTE FrontMaisu;                // 1995
    BYTE BackCoverSheet_Check;      // 1996
    SHORT lpBackPITray;             // 1997
    BYTE BackMaisu;                 // 1999
    BYTE Mixplex_Check;             // 2000
    BYTE lpCoverSheetTray;          // 2001
    // Plain bytes as far as this struct is concerned. 2002 + 488 = 2490 is the place of
    // lpInterSheetList, so the list has a fixed capacity and cannot grow without moving the rest
    // of the layout.
    BYTE pagenumStr[488];           // 2002 PAGELIST
    BYTE lpInterSheetList;          // 2490
    BYTE lpInterSheetListPRNType;   // 2491
    SHORT lpInterSheetListTray;     // 2492
    BYTE lpInterSheetListBinding;   // 2494
    BYTE lpInterSheetListBindPosit; // 2495
    BYTE lpInterSheetListStaple;    // 2496
    BYTE InterSheetListStapleStop;  // 2497
    BYTE lpInterSheetListPunch;     // 2498
    BYTE lpInterSheetListMediaType; // 2499
    BYTE lpInterSheetListPaperWeight;  // 2500
    BYTE lpInterSheetListPaperColor;   // 2501
    BYTE lpInterSheetListPaperHoles;   // 2502
    BYTE PrnTabIndex;               // 2503
    BYTE bSetting2504;              // 2504
    BYTE lpTabTextOrient;           // 2505
    BYTE lpTabTextAlign;            // 2506
    BYTE ISMAISU;                   // 2507
    BYTE POD_Check;                 // 2508
    BYTE POD_Nup_Check;             // 2509
    BYTE POD_OnePerSheet_Check;     // 2510
    BYTE lpPOD_OnePerSheet;         // 2511
    BYTE POD_Duplex_Check;          // 2512
    BYTE POD_Booklet_Check;         // 2513
    BYTE lpPOD_Booklet;             // 2514
    BYTE Chapter_Check;             // 2515
    BYTE POD_BindMargin_Check;      // 2516
    BYTE Fold_Check;                // 2517
    BYTE lpFold;                    // 2518
    BYTE POD_Staple_Check;          // 2519
    BYTE POD_Punch_Check;           // 2520
    BYTE WaitMode_Check;            // 2521
    BYTE TandemMode_Check;          // 2522
    BYTE lpTandemMode;              // 2523
    BYTE ImageShift_Check;          // 2524
    BYTE lpImgShiftMode;            // 2525
    BYTE lpImgShiftDirectLRF;       // 2526
    BYTE lpImgShiftDirectUDF;       // 2527
    // The fields ending in F start with the two direction bytes at 2526, and those ending in B
    // start with theirs at 2536, ten bytes later.
    SHORT ImgShiftValueLRF;         // 2528
    SHORT ImgShiftValueUDF;         // 2530
    SHORT ImgShiftPageIntervalF;    // 2532
    SHORT ImgShiftOutOffsetF;       // 2534
    BYTE lpImgShiftDirectLRB;       // 2536
    BYTE lpImgShiftDirectUDB;       // 2537
    SHORT ImgShiftValueLRB;         // 2538
    SHORT ImgShiftValueUDB;         // 2540
    // The order differs from the F fields: there the page interval (2532) comes before the output
    // offset (2534), here the offset (2542) comes before the interval (2544). Copy one set to the
    // other field by field; a block copy of the ten bytes would swap these two values.
    SHORT ImgShiftOutOffsetB;       // 2542
    SHORT ImgShiftPageIntervalB;    // 2544
    BYTE ImgShiftBackAuto_Check;    // 2546
    BYTE JobPartition_Check;        // 2547
    SHORT CyclePage;                // 2548
    BYTE AdhesiveBind_Check;        // 2550
    BYTE PilePermit_Check;          // 2551
    BYTE PerfectBind_Check;         // 2552
    BYTE lpPbCoverPrintMode;        // 2553
    BYTE PbCoverDuplex_Check;       // 2554
    BYTE lpPbCoverTray;             // 2555
    BYTE PbCoverTrim_Check;         // 2556
    SHORT PbBackCoverWidth;         // 2557
    BYTE TabIShift_Check;           // 2559
    SHORT TabIShiftSize;            // 2560
    BYTE OverlayOrder_Check;        // 2562
    BYTE Date_Time_Check;           // 2563
    BYTE lpPrintPageD;              // 2564
    BYTE PageNo_Check;              // 2565
    BYTE lpPrintPageP;              // 2566
    SHORT PageNo_WM_StartP;         // 2567
    SHORT PageNo_WM_PrintStartP;    // 2569
    BYTE CopyNo_Check;              // 2571
    BYTE lpType;                    // 2572
    BYTE lpPrintPageC;              // 2573
    SHORT CopyNo_WM_StartC;         // 2574
    BYTE lpWMarkColor;              // 2576
    BYTE lpWMNumDensity;            // 2577
    BYTE JimonMode_Check;           // 2578
    BYTE JimonStamp_Check;          // 2579
    BYTE lpJimonStamp;              // 2580
    BYTE lpJimonComStamp;           // 2581
    BYTE lpJimonRegStamp;           // 2582
    BYTE JimonDateTime_Check;       // 2583
    BYTE lpJimonDate;               // 2584
    BYTE lpJimonTime;               // 2585
    BYTE JimonSrNo_Check;           // 2586
    BYTE lpJimonColor;              // 2587
    SHORT JimonDensity;             // 2588
    BYTE lpJimonPattern;            // 2590
    SHORT JimonPtContrast;          // 2591
    BYTE lpJimonPtSize;             // 2593
    BYTE lpJimonPtOverWrite;        // 2594
    SHORT lpJimonAngle;             // 2595
    BYTE lpDither;                  // 2597
    BYTE SaveToner;                 // 2598
    SHORT Intensity;                // 2599
    BYTE lpSmoothing;               // 2601
    BYTE EngSaveToner_Check;        // 2602
    BYTE DraftPrint;                // 2603
    BYTE lpHalftoneType;            // 2604
    BYTE PrintCAD_Check;            // 2605
    BYTE lpPrintCADMode;            // 2606
    BYTE f1Plane1Bit_Check;         // 2607
    BYTE Density_Check;             // 2608
    SHORT Density;                  // 2609
    BYTE lpColorMode;               // 2611
    BYTE lp2Color;                  // 2612
    BYTE lpExposureType;            // 2613
    BYTE GlossMode_Check;           // 2614
    BYTE lpAdjustMode;              // 2615
    // One filler byte that keeps lpOutput at 2617. Removing it would move the fields behind it
    // down by one.
    BYTE abUnused2616[1];           // 2616
    BYTE lpOutput;                  // 2617 1 fax, 2 printing
    SHORT lpQuality;                // 2618 fax resolution
    BYTE CoverSheet;                // 2620
    BYTE bParam52;                  // 2621
    BYTE bParam53;                  // 2622
    SHORT sSetting2623;             // 2623
    // 2625 + 34 = 2659 keeps sFaxQualityFlag in its place. If a new field is to go here, take its
    // size off this array so that the sum stays the same.
    BYTE abUnused2625[34];          // 2625
    SHORT sFaxQualityFlag;          // 2659 non-zero: the fax quality is the resolution
    DWORD dwPrintListId;            // 2661 unique number of the fax print-list file
    BYTE EcmTab;                    // 2665
    BYTE IntlComTab;                // 2666
    BYTE FaxV34_CheckTab;           // 2667
    BYTE SubAddress;                // 2668
    // Room for 20 characters and a terminator: 21 x 2 = 42 bytes, from 2669 up to SenderID at
    // 2711. szSenderID has the same size and ends at 2754.
    WCHAR szSubAddress[21];         // 2669
    BYTE SenderID;                  // 2711
    WCHAR szSenderID[21];           // 2712
    BYTE bTimeH;                    // 2754
    BYTE bTimeM;                    // 2755
    BYTE FaxCover_Subject;          // 2756
    BYTE FaxCover_ReceiveName;      // 2757
    BYTE FaxCover_ReceiveCompany1;  // 2758
    BYTE FaxCover_ReceiveCompany2;  // 2759
    BYTE lpFaxCover_ReceiveSetup;   // 2760
    BYTE lpFaxCover_ReceivePersonal;  // 2761
    BYTE FaxCover_ReceiveFaxnum;    // 2762
    BYTE FaxCover_SenderName;       // 2763
    BYTE FaxCover_SenderCompany1;   // 2764
    BYTE FaxCover_SenderCompany2;   // 2765
    BYTE FaxCover_SenderTelnum;     // 2766
    BYTE FaxCover_SenderFaxnum;     // 2767
    BYTE FaxCover_SenderEmail;      // 2768
    BYTE FaxCover_Date;             // 2769
    BYTE FaxCover_Pagenum;          // 2770
    BYTE FaxCover_Image;            // 2771
    BYTE FaxCover_Zoom;             // 2772
    BYTE FaxCover_A4PFix;           // 2773
    BYTE lpSourceUnit;              // 2774
    BYTE lpOutputUnit;              // 2775
    BYTE lpHardDisk;                // 2776
    BYTE lpFAXUnit;                 // 2777
    BYTE lpMemory;                  // 2778
    BYTE lpNetworkCard;             // 2779
    BYTE lpCopierHardDisk;          // 2780
    BYTE lpFoldUnit;                // 2781
    BYTE lpAutoDuplexUnit;          // 2782
    BYTE lpSaddleUnit;              // 2783
    BYTE lpTandem;                  // 2784
    BYTE lpEngine;                  // 2785
    BYTE lpFinisher;                // 2786
    BYTE lpTrimmer;                 // 2787
    BYTE lpLargeCapacityTray;       // 2788
    BYTE lpPunchKit;                // 2789
    BYTE lpPunchZFold;              // 2790
    BYTE lpMailBinKit;              // 2791
    BYTE lpCopierPrnChg;            // 2792
    BYTE lpPerfectBindUnit;         // 2793
    WCHAR szParam213[16];           // 2794
    BYTE Secur_Check;               // 2826
    // Four LONGs at an odd offset. Copy the rectangle into a local RECTL rather than passing on a
    // pointer to it, because a plain RECTL pointer no longer tells the compiler that the data is
    // packed.
    RECTL rcCustomAreaPx;           // 2827 printable area of a custom paper, pixels
    BYTE abUnused2843[18];          // 2843
    // Its unit is ten times finer than that of sOutputPaperWidth: 210 mm is 21000 here and 2100
    // there. At 600 dpi the same width is 21000 x 600 / 2540, about 4960 pixels, so the Mm and Px
    // rectangles cannot stand in for one another.
    RECTL rcOutputAreaMm;           // 2861 printable area of the output paper, 0.01 mm
    SHORT RVOutputPaperSize;        // 2877
    WCHAR szParam229[66];           // 2879
    DWORD dwParam225;               // 3011
    BYTE bParam227;                 // 3015
    BYTE bZoomFitted;               // 3016 1 once the zoom was fitted to a paper change
    // A remembered value, not the setting itself: when it differs from the resolution in the
    // public part, the resolution was changed after the last validation.
    SHORT lpResolution;             // 3017 resolution at the last validation
    BYTE abParam233[6];             // 3019
    BYTE bParam177;                 // 3025
    BYTE bParam178;                 // 3026
    BYTE bParam179;                 // 3027
    BYTE bParam180;                 // 3028
    BYTE bParam181;                 // 3029
    BYTE bParam182;                 // 3030
    BYTE bParam183;                 // 3031
    BYTE LongPaper_Check;           // 3032
    BYTE bParam234;                 // 3033
    BYTE bParam235;                 // 3034
    BYTE bParam238;                 // 3035
    BYTE bParam239;                 // 3036
    BYTE bParam304;                 // 3037
    BYTE bParam305;                 // 3038
    BYTE lpPIPunchFoldUnit;         // 3039
    BYTE lpLCStackerUnit;           // 3040
    // 64 characters take 128 bytes, up to OHPInterLeave_Check at 3169. The size in bytes is twice
    // the count, which matters to calls that take one or the other.
    WCHAR szDevIPAddress[64];       // 3041
    BYTE OHPInterLeave_Check;       // 3169
    BYTE abUnused3170[2];           // 3170
    SHORT sSetting3172;             // 3172
    SOURCEMEDIA aSourceMedia[10];   // 3174
    BYTE UserAuth_Check;            // 3234
    BYTE lpAuthUserMode;            // 3235
    BYTE SecMana_Check;             // 3236
    COLORADJUST caSimple;           // 3237 "Simple Data"
    COLORADJUST caText;             // 3255 "Text Data"
    COLORADJUST caPhoto;            // 3273 "Photo Data"
    BYTE GraphColor;                // 3291 "Graph Data"
    BYTE GraphScreen;               // 3292
    // Narrow characters, unlike the wide szMark at 440. The text takes 9 bytes and its terminator
    // one more, which leaves 18 bytes of the 28 behind it.
    CHAR achIdent[28];              // 3293 "UVAJPN6US"
    BYTE abUnused3321[3];           // 3321
    // The last four bytes of the whole DEVMODE, again without a terminator. Finding both marks,
    // 1897 bytes apart, shows that the offset used to reach the block and the size assumed for it
    // agree with the writer's.
    CHAR achCloseMark[4];           // 3324 "1234"
};

// The private part: DEVMODE offsets 220 to 3327.
struct PRIVATEDEVMODE {
    // A second public part beside DRVDEVMODE::dm. It is renewed by validation, so between a change
    // to dm and the next validation the two can differ: dmColor, for one, is at 92 in dm and at
    // 312 here.
    DEVMODEW dmPublic;              // 220 copy of the public part
    // Four wide characters fill the 8 bytes, so this mark has no terminator either and must be
    // compared by length.
    WCHAR szMark[4];                // 440 "ZDRV"
    BYTE abUnused448[328];          // 448
    SHORT lpOutputPaper;            // 776
    BYTE lpGraphicsMode;            // 778
    BYTE bSetting779;               // 779
    // Follows from lpGraphicsMode, so code that changes the mode has to bring this value into
    // line: mode 1 gives 3, and modes such as 0 or 2 give 2.
    BYTE bGraphicsClass;            // 780 3 when lpGraphicsMode is 1, else 2
    BYTE Layout_Check;              // 781
    BYTE lpLayout;                  // 782
    BYTE lpOrder;                   // 783
    BYTE bSetting784;               // 784
    BYTE bSetting785;               // 785
    BYTE bCopyOf784;                // 786
    BYTE bSetting787;               // 787
    BYTE bLayoutSheets;             // 788
    SHORT sLayoutFlag;              // 789
    // The three rectangles lie back to back at 791, 807 and 823, but the first is in 0.01 mm and
    // the other two are in pixels. The fourth of the set, rcOutputAreaMm, is in the ENVEXTRA at
    // 2861.
    RECTL rcPaperAreaMm;            // 791 printable area of the paper, 0.01 mm
    RECTL rcPaperAreaPx;            // 807 printable area of the paper, pixels
    RECTL rcOutputAreaPx;           // 823 printable area of the output paper, pixels
    // The four LONGs from here on are whole paper sizes in pixels, while the rectangles before
    // them cover the printable area, so the two must not be mixed when a position on the sheet is
    // worked out.
    LONG lPaperWidthPx;             // 839
    LONG lPaperLengthPx;            // 843
    LONG lOutputWidthPx;            // 847
    LONG lOutputLengthPx;           // 851
    BYTE abUnused855[16];           // 855
    SHORT sMaxCopies;               // 871
    BYTE ZoomCheck;                 // 873
    SHORT Zoom;                     // 874
    SHORT lpBorder;                 // 876
    BYTE lpBooklet;                 // 878
    BYTE lpOverlay;                 // 879
    BYTE bOverlayIndex;             // 880
    BYTE OverlayPrompt;             // 881
    // 260 characters, the Windows MAX_PATH with the terminator counted in. They take 520 bytes,
    // from 882 up to 1402.
    WCHAR szOverlayFile[260];       // 882
    BYTE abUnused1402[4];           // 1402
    BYTE lpWatermarkOrder;          // 1406
    BYTE Watermark_Use;             // 1407
    BYTE bWatermarkIndex;           // 1408
    BYTE FirstPageOnly;             // 1409
    BYTE lpPDLType;                 // 1410
    BYTE FontUseFlg;                // 1411
    BYTE abUnused1412[4];           // 1412
    BYTE lpBrushPtPit;              // 1416
    BYTE lpDLFontFormat;            // 1417
    BYTE HairLineAd_Check;          // 1418
    BYTE bColorDepthMode;           // 1419
    // Fills the seven bytes up to 1427. The ENVEXTRA starts at an odd offset, which works only
    // because the structs are packed to 1.
    BYTE abUnused1420[7];           // 1420
    // Must stay the last member: the ENVEXTRA ends with the DEVMODE, at 1427 + 1901 = 3328.
    ENVEXTRA env;                   // 1427
};

struct DRVDEVMODE {
    // Being first, it shares its address with the whole struct, so a DRVDEVMODE pointer can be
    // cast to DEVMODEW for calls that know the public part alone.
    DEVMODEW dm;                    // 0
    PRIVATEDEVMODE priv;            // 220
};

#pragma pack(pop)

using PDRVDEVMODE = DRVDEVMODE*;
using PPRIVATEDEVMODE = PRIVATEDEVMODE*;
using PENVEXTRA = ENVEXTRA*;

// Catches a wrong size of the last field as well, which the offset checks below cannot see because
// no field follows it.
static_assert(sizeof(ENVEXTRA) == ENVEXTRA_SIZE);
static_assert(sizeof(PRIVATEDEVMODE) == DRVDEVMODE_EXTRA_SIZE);
static_assert(sizeof(DRVDEVMODE) == DRVDEVMODE_SIZE);
// An alignment of 1 lets the struct be laid over a byte buffer at an arbitrary address. The
// compiler then reads the fields in a way that suits unaligned data, as long as they are reached
// through the struct.
static_assert(alignof(DRVDEVMODE) == 1);

// Every offset of the layout, checked against the byte positions the
// spooler, the graphics library and the stored default rely on.
#define RX_PRIV_AT(f, off) static_assert(offsetof(PRIVATEDEVMODE, f) + DRVDEVMODE_PUBLIC_SIZE == (off), #f)
// Adds the start of the ENVEXTRA, so that the numbers given are offsets in the whole DEVMODE, as
// in the field comments: lpDuplex is 11 bytes into the struct, and 11 + 1427 = 1438. The text #f
// makes a failing assertion name its field.
#define RX_ENV_AT(f, off) static_assert(offsetof(ENVEXTRA, f) + ENVEXTRA_OFFSET == (off), #f)
static_assert(offsetof(DRVDEVMODE, priv) == 220);
// The ENVEXTRA checks add the constant and not the real position, so they hold for a DRVDEVMODE
// only together with this line: 1207 + 220 = 1427.
static_assert(offsetof(PRIVATEDEVMODE, env) + DRVDEVMODE_PUBLIC_SIZE == ENVEXTRA_OFFSET);
// 64 is the size of the 32-character device name with 2-byte characters. A build with 4-byte
// characters would have the version at 128 and stop here.
static_assert(offsetof(DEVMODEW, dmSpecVersion) == 64 && offsetof(DEVMODEW, dmDriverVersion) == 66);
static_assert(offsetof(DEVMODEW, dmSize) == 68 && offsetof(DEVMODEW, dmDriverExtra) == 70);
static_assert(offsetof(DEVMODEW, dmOrientation) == 76 && offsetof(DEVMODEW, dmPaperSize) == 78);
static_assert(offsetof(DEVMODEW, dmPaperLength) == 80 && offsetof(DEVMODEW, dmPaperWidth) == 82);
static_assert(offsetof(DEVMODEW, dmScale) == 84 && offsetof(DEVMODEW, dmCopies) == 86);
static_assert(offsetof(DEVMODEW, dmDefaultSource) == 88 && offsetof(DEVMODEW, dmPrintQuality) == 90);
static_assert(offsetof(DEVMODEW, dmColor) == 92 && offsetof(DEVMODEW, dmDuplex) == 94);
static_assert(offsetof(DEVMODEW, dmYResolution) == 96 && offsetof(DEVMODEW, dmTTOption) == 98);
static_assert(offsetof(DEVMODEW, dmCollate) == 100 && offsetof(DEVMODEW, dmFormName) == 102);
// The last public field is 4 bytes long, so 216 + 4 gives the 220 bytes of the public part.
static_assert(offsetof(DEVMODEW, dmBitsPerPel) == 168 && offsetof(DEVMODEW, dmPanningHeight) == 216);
// Follows dmColor into the copy inside the private part: 0 + 220 + 92 = 312.
static_assert(offsetof(PRIVATEDEVMODE, dmPublic) + DRVDEVMODE_PUBLIC_SIZE + offsetof(DEVMODEW, dmColor) == 312);
// A new field needs its line here as well as its place in the struct. Because the struct has no
// padding, a field of the wrong size shows up at its successor: if szParam210 had 12 characters,
// the failing names would start with szParam211.
RX_ENV_AT(achOpenMark, 1427); RX_ENV_AT(lpLayout_Select, 1431); RX_ENV_AT(Sort_Check, 1432);
RX_ENV_AT(Collate_Check, 1433); RX_ENV_AT(Layout_Check2, 1434); RX_ENV_AT(Nup_Check, 1435);
RX_ENV_AT(lpBorder2, 1436); RX_ENV_AT(Duplex_Check, 1437); RX_ENV_AT(lpDuplex, 1438);
RX_ENV_AT(Staple_Check, 1439); RX_ENV_AT(lpStaple, 1440); RX_ENV_AT(Punch_Check, 1441);
RX_ENV_AT(lpPunch, 1442); RX_ENV_AT(lpPunchHoles, 1443); RX_ENV_AT(Booklet_Check, 1444);
RX_ENV_AT(EngBooklet_Check, 1445); RX_ENV_AT(lpEngBooklet, 1446); RX_ENV_AT(lpBooklet2, 1447);
RX_ENV_AT(BindMargin_Check, 1448); RX_ENV_AT(fMargin, 1449); RX_ENV_AT(lpBindMargin, 1450);
RX_ENV_AT(bMargin, 1451); RX_ENV_AT(MarginEqual_Check, 1452); RX_ENV_AT(lpMarginMode, 1453);
RX_ENV_AT(lpWaitMode, 1454); RX_ENV_AT(lpErrDiffMode, 1455); RX_ENV_AT(lpOhpIntlvType, 1456);
RX_ENV_AT(bSetting1457, 1457); RX_ENV_AT(bParam87, 1458); RX_ENV_AT(szParam210, 1459);
RX_ENV_AT(szParam211, 1481); RX_ENV_AT(szParam221, 1503); RX_ENV_AT(szParam222, 1525);
RX_ENV_AT(szParam293, 1545); RX_ENV_AT(szParam294, 1579); RX_ENV_AT(szParam300, 1641);
RX_ENV_AT(szParam301, 1771); RX_ENV_AT(szParam302, 1789); RX_ENV_AT(szParam303, 1919);
RX_ENV_AT(sZoomPaperSize, 1937); RX_ENV_AT(PaperLess_Check, 1939); RX_ENV_AT(bParam148, 1940);
RX_ENV_AT(bParam149, 1941); RX_ENV_AT(lpWidePaperPos, 1942); RX_ENV_AT(sPaperSource, 1943);
RX_ENV_AT(lpOutputTray, 1945); RX_ENV_AT(sOutputPaperWidth, 1947); RX_ENV_AT(sOutputPaperLength, 1949);
RX_ENV_AT(sCustomPaperWidth, 1951); RX_ENV_AT(sCustomPaperLength, 1953); RX_ENV_AT(lpUDPaperUnit, 1955);
RX_ENV_AT(UDMediaWidth, 1956); RX_ENV_AT(UDMediaLength, 1958); RX_ENV_AT(lpUDMediaUnit, 1960);
RX_ENV_AT(lpOutputOrder, 1961); RX_ENV_AT(lpOIPaperTray, 1962); RX_ENV_AT(lpUDPaperType, 1964);
RX_ENV_AT(lpUDMediaType, 1966); RX_ENV_AT(lpOutputMethod, 1968); RX_ENV_AT(Set_CenterFinish_Check, 1969);
RX_ENV_AT(lpBindPosit, 1970); RX_ENV_AT(bBindPosition, 1971); RX_ENV_AT(lpPRNType, 1972);
RX_ENV_AT(Saddle_Check, 1973); RX_ENV_AT(FoldStaple_Check, 1974); RX_ENV_AT(Trim_Check, 1975);
RX_ENV_AT(RePrint_Check, 1976); RX_ENV_AT(lpFoldStaple, 1977); RX_ENV_AT(CenterErase_Check, 1978);
RX_ENV_AT(lpFrontCover, 1979); RX_ENV_AT(lpFrontCoverTray, 1980); RX_ENV_AT(lpBackCover, 1982);
RX_ENV_AT(lpBackCoverTray, 1983); RX_ENV_AT(lpMediaType, 1985); RX_ENV_AT(lpCoverSource, 1986);
RX_ENV_AT(bParam27, 1988); RX_ENV_AT(sParam28, 1989); RX_ENV_AT(InterSheet_Check, 1991);
RX_ENV_AT(FrontCoverSheet_Check, 1992); RX_ENV_AT(lpFrontPITray, 1993); RX_ENV_AT(FrontMaisu, 1995);
RX_ENV_AT(BackCoverSheet_Check, 1996); RX_ENV_AT(lpBackPITray, 1997); RX_ENV_AT(BackMaisu, 1999);
// pagenumStr and the line after it fix the size of the page list as well: 2490 - 2002 leaves
// exactly 488 bytes.
RX_ENV_AT(Mixplex_Check, 2000); RX_ENV_AT(lpCoverSheetTray, 2001); RX_ENV_AT(pagenumStr, 2002);
RX_ENV_AT(lpInterSheetList, 2490); RX_ENV_AT(lpInterSheetListPRNType, 2491);
RX_ENV_AT(lpInterSheetListTray, 2492); RX_ENV_AT(lpInterSheetListBinding, 2494);
RX_ENV_AT(lpInterSheetListBindPosit, 2495); RX_ENV_AT(lpInterSheetListStaple, 2496);
RX_ENV_AT(InterSheetListStapleStop, 2497); RX_ENV_AT(lpInterSheetListPunch, 2498);
RX_ENV_AT(lpInterSheetListMediaType, 2499); RX_ENV_AT(lpInterSheetListPaperWeight, 2500);
RX_ENV_AT(lpInterSheetListPaperColor, 2501); RX_ENV_AT(lpInterSheetListPaperHoles, 2502);
RX_ENV_AT(PrnTabIndex, 2503); RX_ENV_AT(bSetting2504, 2504); RX_ENV_AT(lpTabTextOrient, 2505);
RX_ENV_AT(lpTabTextAlign, 2506); RX_ENV_AT(ISMAISU, 2507); RX_ENV_AT(POD_Check, 2508);
RX_ENV_AT(POD_Nup_Check, 2509); RX_ENV_AT(POD_OnePerSheet_Check, 2510); RX_ENV_AT(lpPOD_OnePerSheet, 2511);
RX_ENV_AT(POD_Duplex_Check, 2512); RX_ENV_AT(POD_Booklet_Check, 2513); RX_ENV_AT(lpPOD_Booklet, 2514);
RX_ENV_AT(Chapter_Check, 2515); RX_ENV_AT(POD_BindMargin_Check, 2516); RX_ENV_AT(Fold_Check, 2517);
RX_ENV_AT(lpFold, 2518); RX_ENV_AT(POD_Staple_Check, 2519); RX_ENV_AT(POD_Punch_Check, 2520);
RX_ENV_AT(WaitMode_Check, 2521); RX_ENV_AT(TandemMode_Check, 2522); RX_ENV_AT(lpTandemMode, 2523);
RX_ENV_AT(ImageShift_Check, 2524); RX_ENV_AT(lpImgShiftMode, 2525); RX_ENV_AT(lpImgShiftDirectLRF, 2526);
RX_ENV_AT(lpImgShiftDirectUDF, 2527); RX_ENV_AT(ImgShiftValueLRF, 2528); RX_ENV_AT(ImgShiftValueUDF, 2530);
// These lines pin the differing order of the F and B fields, so tidying up the struct to make both
// sets alike would fail to compile.
RX_ENV_AT(ImgShiftPageIntervalF, 2532); RX_ENV_AT(ImgShiftOutOffsetF, 2534);
RX_ENV_AT(lpImgShiftDirectLRB, 2536); RX_ENV_AT(lpImgShiftDirectUDB, 2537);
RX_ENV_AT(ImgShiftValueLRB, 2538); RX_ENV_AT(ImgShiftValueUDB, 2540); RX_ENV_AT(ImgShiftOutOffsetB, 2542);
RX_ENV_AT(ImgShiftPageIntervalB, 2544); RX_ENV_AT(ImgShiftBackAuto_Check, 2546);
RX_ENV_AT(JobPartition_Check, 2547); RX_ENV_AT(CyclePage, 2548); RX_ENV_AT(AdhesiveBind_Check, 2550);
RX_ENV_AT(PilePermit_Check, 2551); RX_ENV_AT(PerfectBind_Check, 2552); RX_ENV_AT(lpPbCoverPrintMode, 2553);
RX_ENV_AT(PbCoverDuplex_Check, 2554); RX_ENV_AT(lpPbCoverTray, 2555); RX_ENV_AT(PbCoverTrim_Check, 2556);
RX_ENV_AT(PbBackCoverWidth, 2557); RX_ENV_AT(TabIShift_Check, 2559); RX_ENV_AT(TabIShiftSize, 2560);
RX_ENV_AT(OverlayOrder_Check, 2562); RX_ENV_AT(Date_Time_Check, 2563); RX_ENV_AT(lpPrintPageD, 2564);
RX_ENV_AT(PageNo_Check, 2565); RX_ENV_AT(lpPrintPageP, 2566); RX_ENV_AT(PageNo_WM_StartP, 2567);
RX_ENV_AT(PageNo_WM_PrintStartP, 2569); RX_ENV_AT(CopyNo_Check, 2571); RX_ENV_AT(lpType, 2572);
RX_ENV_AT(lpPrintPageC, 2573); RX_ENV_AT(CopyNo_WM_StartC, 2574); RX_ENV_AT(lpWMarkColor, 2576);
RX_ENV_AT(lpWMNumDensity, 2577); RX_ENV_AT(JimonMode_Check, 2578); RX_ENV_AT(JimonStamp_Check, 2579);
RX_ENV_AT(lpJimonStamp, 2580); RX_ENV_AT(lpJimonComStamp, 2581); RX_ENV_AT(lpJimonRegStamp, 2582);
RX_ENV_AT(JimonDateTime_Check, 2583); RX_ENV_AT(lpJimonDate, 2584); RX_ENV_AT(lpJimonTime, 2585);
RX_ENV_AT(JimonSrNo_Check, 2586); RX_ENV_AT(lpJimonColor, 2587); RX_ENV_AT(JimonDensity, 2588);
RX_ENV_AT(lpJimonPattern, 2590); RX_ENV_AT(JimonPtContrast, 2591); RX_ENV_AT(lpJimonPtSize, 2593);
RX_ENV_AT(lpJimonPtOverWrite, 2594); RX_ENV_AT(lpJimonAngle, 2595); RX_ENV_AT(lpDither, 2597);
RX_ENV_AT(SaveToner, 2598); RX_ENV_AT(Intensity, 2599); RX_ENV_AT(lpSmoothing, 2601);
RX_ENV_AT(EngSaveToner_Check, 2602); RX_ENV_AT(DraftPrint, 2603); RX_ENV_AT(lpHalftoneType, 2604);
RX_ENV_AT(PrintCAD_Check, 2605); RX_ENV_AT(lpPrintCADMode, 2606); RX_ENV_AT(f1Plane1Bit_Check, 2607);
RX_ENV_AT(Density_Check, 2608); RX_ENV_AT(Density, 2609); RX_ENV_AT(lpColorMode, 2611);
RX_ENV_AT(lp2Color, 2612); RX_ENV_AT(lpExposureType, 2613); RX_ENV_AT(GlossMode_Check, 2614);
RX_ENV_AT(lpAdjustMode, 2615); RX_ENV_AT(abUnused2616, 2616); RX_ENV_AT(lpOutput, 2617);
RX_ENV_AT(lpQuality, 2618); RX_ENV_AT(CoverSheet, 2620); RX_ENV_AT(bParam52, 2621);
// The unused ranges are checked like the real fields, which keeps a change in their size from
// going unnoticed.
RX_ENV_AT(bParam53, 2622); RX_ENV_AT(sSetting2623, 2623); RX_ENV_AT(abUnused2625, 2625);
RX_ENV_AT(sFaxQualityFlag, 2659); RX_ENV_AT(dwPrintListId, 2661); RX_ENV_AT(EcmTab, 2665);
RX_ENV_AT(IntlComTab, 2666); RX_ENV_AT(FaxV34_CheckTab, 2667); RX_ENV_AT(SubAddress, 2668);
RX_ENV_AT(szSubAddress, 2669); RX_ENV_AT(SenderID, 2711); RX_ENV_AT(szSenderID, 2712);
RX_ENV_AT(bTimeH, 2754); RX_ENV_AT(bTimeM, 2755); RX_ENV_AT(FaxCover_Subject, 2756);
RX_ENV_AT(FaxCover_ReceiveName, 2757); RX_ENV_AT(FaxCover_ReceiveCompany1, 2758);
RX_ENV_AT(FaxCover_ReceiveCompany2, 2759); RX_ENV_AT(lpFaxCover_ReceiveSetup, 2760);
RX_ENV_AT(lpFaxCover_ReceivePersonal, 2761); RX_ENV_AT(FaxCover_ReceiveFaxnum, 2762);
RX_ENV_AT(FaxCover_SenderName, 2763); RX_ENV_AT(FaxCover_SenderCompany1, 2764);
RX_ENV_AT(FaxCover_SenderCompany2, 2765); RX_ENV_AT(FaxCover_SenderTelnum, 2766);
RX_ENV_AT(FaxCover_SenderFaxnum, 2767); RX_ENV_AT(FaxCover_SenderEmail, 2768);
RX_ENV_AT(FaxCover_Date, 2769); RX_ENV_AT(FaxCover_Pagenum, 2770); RX_ENV_AT(FaxCover_Image, 2771);
RX_ENV_AT(FaxCover_Zoom, 2772); RX_ENV_AT(FaxCover_A4PFix, 2773); RX_ENV_AT(lpSourceUnit, 2774);
RX_ENV_AT(lpOutputUnit, 2775); RX_ENV_AT(lpHardDisk, 2776); RX_ENV_AT(lpFAXUnit, 2777);
RX_ENV_AT(lpMemory, 2778); RX_ENV_AT(lpNetworkCard, 2779); RX_ENV_AT(lpCopierHardDisk, 2780);
RX_ENV_AT(lpFoldUnit, 2781); RX_ENV_AT(lpAutoDuplexUnit, 2782); RX_ENV_AT(lpSaddleUnit, 2783);
RX_ENV_AT(lpTandem, 2784); RX_ENV_AT(lpEngine, 2785); RX_ENV_AT(lpFinisher, 2786);
RX_ENV_AT(lpTrimmer, 2787); RX_ENV_AT(lpLargeCapacityTray, 2788); RX_ENV_AT(lpPunchKit, 2789);
RX_ENV_AT(lpPunchZFold, 2790); RX_ENV_AT(lpMailBinKit, 2791); RX_ENV_AT(lpCopierPrnChg, 2792);
RX_ENV_AT(lpPerfectBindUnit, 2793); RX_ENV_AT(szParam213, 2794); RX_ENV_AT(Secur_Check, 2826);
RX_ENV_AT(rcCustomAreaPx, 2827); RX_ENV_AT(abUnused2843, 2843); RX_ENV_AT(rcOutputAreaMm, 2861);
RX_ENV_AT(RVOutputPaperSize, 2877); RX_ENV_AT(szParam229, 2879); RX_ENV_AT(dwParam225, 3011);
RX_ENV_AT(bParam227, 3015); RX_ENV_AT(bZoomFitted, 3016); RX_ENV_AT(lpResolution, 3017);
RX_ENV_AT(abParam233, 3019); RX_ENV_AT(bParam177, 3025); RX_ENV_AT(bParam178, 3026);
RX_ENV_AT(bParam179, 3027); RX_ENV_AT(bParam180, 3028); RX_ENV_AT(bParam181, 3029);
RX_ENV_AT(bParam182, 3030); RX_ENV_AT(bParam183, 3031); RX_ENV_AT(LongPaper_Check, 3032);
RX_ENV_AT(bParam234, 3033); RX_ENV_AT(bParam235, 3034); RX_ENV_AT(bParam238, 3035);
RX_ENV_AT(bParam239, 3036); RX_ENV_AT(bParam304, 3037); RX_ENV_AT(bParam305, 3038);
RX_ENV_AT(lpPIPunchFoldUnit, 3039); RX_ENV_AT(lpLCStackerUnit, 3040); RX_ENV_AT(szDevIPAddress, 3041);
RX_ENV_AT(OHPInterLeave_Check, 3169); RX_ENV_AT(abUnused3170, 3170); RX_ENV_AT(sSetting3172, 3172);
// The distance from 3174 to 3234 is ten records of 6 bytes, so this line guards the number of
// records together with their size.
RX_ENV_AT(aSourceMedia, 3174); RX_ENV_AT(UserAuth_Check, 3234); RX_ENV_AT(lpAuthUserMode, 3235);
RX_ENV_AT(SecMana_Check, 3236); RX_ENV_AT(caSimple, 3237); RX_ENV_AT(caText, 3255);
RX_ENV_AT(caPhoto, 3273); RX_ENV_AT(GraphColor, 3291); RX_ENV_AT(GraphScreen, 3292);
RX_ENV_AT(achIdent, 3293); RX_ENV_AT(abUnused3321, 3321); RX_ENV_AT(achCloseMark, 3324);
// Here the offset in PRIVATEDEVMODE is raised by the 220 public bytes: szMark lies 220 bytes into
// the private part and so at 440 in the DEVMODE.
RX_PRIV_AT(dmPublic, 220); RX_PRIV_AT(szMark, 440); RX_PRIV_AT(abUnused448, 448);
RX_PRIV_AT(lpOutputPaper, 776); RX_PRIV_AT(lpGraphicsMode, 778); RX_PRIV_AT(bSetting779, 779);
RX_PRIV_AT(bGraphicsClass, 780); RX_PRIV_AT(Layout_Check, 781); RX_PRIV_AT(lpLayout, 782);
RX_PRIV_AT(lpOrder, 783); RX_PRIV_AT(bSetting784, 784); RX_PRIV_AT(bSetting785, 785);
RX_PRIV_AT(bCopyOf784, 786); RX_PRIV_AT(bSetting787, 787); RX_PRIV_AT(bLayoutSheets, 788);
RX_PRIV_AT(sLayoutFlag, 789); RX_PRIV_AT(rcPaperAreaMm, 791); RX_PRIV_AT(rcPaperAreaPx, 807);
RX_PRIV_AT(rcOutputAreaPx, 823); RX_PRIV_AT(lPaperWidthPx, 839); RX_PRIV_AT(lPaperLengthPx, 843);
RX_PRIV_AT(lOutputWidthPx, 847); RX_PRIV_AT(lOutputLengthPx, 851); RX_PRIV_AT(abUnused855, 855);
RX_PRIV_AT(sMaxCopies, 871); RX_PRIV_AT(ZoomCheck, 873); RX_PRIV_AT(Zoom, 874); RX_PRIV_AT(lpBorder, 876);
RX_PRIV_AT(lpBooklet, 878); RX_PRIV_AT(lpOverlay, 879); RX_PRIV_AT(bOverlayIndex, 880);
RX_PRIV_AT(OverlayPrompt, 881); RX_PRIV_AT(szOverlayFile, 882); RX_PRIV_AT(abUnused1402, 1402);
RX_PRIV_AT(lpWatermarkOrder, 1406); RX_PRIV_AT(Watermark_Use, 1407); RX_PRIV_AT(bWatermarkIndex, 1408);
RX_PRIV_AT(FirstPageOnly, 1409); RX_PRIV_AT(lpPDLType, 1410); RX_PRIV_AT(FontUseFlg, 1411);
RX_PRIV_AT(abUnused1412, 1412); RX_PRIV_AT(lpBrushPtPit, 1416); RX_PRIV_AT(lpDLFontFormat, 1417);
RX_PRIV_AT(HairLineAd_Check, 1418); RX_PRIV_AT(bColorDepthMode, 1419); RX_PRIV_AT(abUnused1420, 1420);
// The macros are dropped right after this line, so they do not reach the files that include this
// header.
RX_PRIV_AT(env, 1427);
#undef RX_PRIV_AT
#undef RX_ENV_AT

// ---- the DEVMODE (header, marks, defaults, stored default) -----------------

void vInitDevmodeHeader(DRVDEVMODE* pdm, LPCWSTR pDeviceName);
BOOL bInitDefaultDevmode(OPTIONDB* pdb, DRVDEVMODE* pdm, LPCWSTR pDeviceName, HANDLE hPrinter);
BOOL bReadStoredDevmode(HANDLE hPrinter, DRVDEVMODE* pdm, DWORD dwReserved1, LPCWSTR pPrinterName,
                        DWORD dwReserved2, OPTIONDB* pdb);
// pdm is const here, so a DEVMODE that fails the check is not repaired by it; bringing values into
// line is the work of bValidateDevmode, which takes a pointer it can write through.
BOOL bIsValidDevmode(const DRVDEVMODE* pdm);
BOOL bIsSameDevmodeKind(const DRVDEVMODE* a, const DRVDEVMODE* b);
BOOL bSameDriverVersion(WORD wVersionA, WORD wVersionB);
// The mark at 440 and the identity text at 3293 have a test and a writer each. A DEVMODE counts as
// the driver's own when both are there and the version word agrees, so code that builds one has to
// write both and set the version.
BOOL bHasDevmodeMark(const DRVDEVMODE* pdm);
void vWriteDevmodeMark(DRVDEVMODE* pdm);
BOOL bHasDevmodeIdent(const DRVDEVMODE* pdm);
void vWriteDevmodeIdent(DRVDEVMODE* pdm);
BOOL bSameDevmodeIdent(const DRVDEVMODE* a, const DRVDEVMODE* b);
// pSource is const, so the settings go one way, into pDest. Its trays were chosen for the units it
// had before, so the copy belongs together with vFitTraysToDeviceOptions, which puts right a tray
// that the new units do not have.
BOOL bCopyDeviceOptionSettings(const DRVDEVMODE* pSource, DRVDEVMODE* pDest);
// Whether two DEVMODEs carry the same installed units (the unit bytes of the
// installed options, without the printer language and the printer's texts):
// settings kept with other units may need what a unit no longer there gives.
BOOL bSameInstalledUnits(const DRVDEVMODE* a, const DRVDEVMODE* b);
// The trays a DEVMODE prints from, as the document sheet shows them with
// the installed options it carries: a paper source, interleave tray or cover
// tray that the paper-source unit does not have becomes its setting's
// default (the paper source Auto Select), and the back cover comes from the
// cover tray, since the sheet has one tray list for both covers. Run where
// the installed options are copied into a DEVMODE, so that a job prints
// what the sheet shows.
void vFitTraysToDeviceOptions(OPTIONDB* pdb, DRVDEVMODE* pdm);
// The DEVMODE copy of a job starts at 6472, which puts its private part at 6472 + 220 = 6692, or
// at 6688 in the NT 4.0 build.
PRIVATEDEVMODE* pGetJobPrivateDevmode(JOBCONTEXT* pJob);
ENVEXTRA* pGetJobEnvExtra(JOBCONTEXT* pJob);
BOOL bGetPrinterNameOfHandle(HANDLE hPrinter, LPWSTR pName, DWORD cchName);
// The output holds MAX_PATH characters.
void vGetCompanionFileName(LPWSTR pOut, INT iType, INT iCopyFlag);

// ---- merge, validation and paper geometry ----------------------------------

// The binding inputs: ten values taken from a DEVMODE or from the current
// values of a UI parameter block.
struct BINDINPUTS {
    // The value 257 is never meant as a size of its own: with paper size 9 (A4) and an output
    // paper of 257 this field is 9.
    SHORT sPaper;              // output paper (paper size when the output paper is 257)
    SHORT sOrientation;
    // The values from here on are BYTE fields in the DEVMODE and are widened to SHORT, so from
    // that source they lie between 0 and 255. The struct is declared after the packing ends and is
    // not part of the stored layout, so its order is free to change.
    SHORT sPrnType;            // lpPRNType
    SHORT sBindPosit;          // lpBindPosit
    SHORT sNupCheck;           // Nup_Check
    // The one field of this group that comes from PRIVATEDEVMODE itself (782); the others around
    // it are in the ENVEXTRA.
    SHORT sLayout;             // lpLayout
    SHORT sOnePerSheetCheck;   // POD_OnePerSheet_Check
    SHORT sFoldCheck;          // Fold_Check
    SHORT sFold;               // lpFold
    SHORT sAdhesiveBindCheck;  // AdhesiveBind_Check
};

void vMergePublicDevmode(OPTIONDB* pdb, const DEVMODEW* pIn, DRVDEVMODE* pdm);
// pIn is typed as a public DEVMODEW, so what lies behind it is known only from its dmSize and
// dmDriverExtra. It must not be read as a DRVDEVMODE before its size and marks have been checked.
BOOL bMergeDevmode(OPTIONDB* pdb, const DEVMODEW* pIn, DRVDEVMODE* pdm);
// Works on pdm in place and renews what the layout keeps from the last validation, such as the
// public copy at 220 and lpResolution. Code that changes dm afterwards has to validate again, or
// those fields describe the older settings.
BOOL bValidateDevmode(OPTIONDB* pdb, DRVDEVMODE* pdm, LPCWSTR pPrinterName);
// The same for a printer the caller holds open: its user papers are read
// through hPrinter (null: opened by pPrinterName, as bValidateDevmode does).
// The graphics library validates the job DEVMODE so, with the printer
// handle of its DrvEnablePDEV (the only way the NT 4.0 kernel image, which
// cannot open a printer, reaches the printer's user papers).
BOOL bValidatePrinterDevmode(OPTIONDB* pdb, DRVDEVMODE* pdm, LPCWSTR pPrinterName, HANDLE hPrinter);
// First step of the binding path: the ten inputs are gathered here, wBindPositionOfInputs turns
// them into a position, and wBindSideOfPosition turns that into a side. The split lets the UI fill
// a BINDINPUTS from its own values and get its answer by the same rule as a DEVMODE.
void vGetBindInputs(const DRVDEVMODE* pdm, BINDINPUTS* pIn);
WORD wBindPositionOfInputs(const BINDINPUTS* pIn);
WORD wBindSideOfPosition(WORD wPosition);
WORD wGetBindPosition(const DRVDEVMODE* pdm);
WORD wGetBindSide(const DRVDEVMODE* pdm);
BOOL bIsPaperAlias(SHORT sPaper);
void vGetPaperAliasBase(SHORT sPaper, BOOL* pbAlias, SHORT* psBase);
BOOL bIsUserPaperCode(SHORT sPaper);
INT iUserPaperIndex(SHORT sPaper);
// Returns a SHORT in spite of its prefix, the type of dmPaperSize and of the paper parameters of
// the functions here. A code kept in a WORD would compare unequal if it were negative.
SHORT wUserPaperCode(INT iEntry);
void vGetUserPaperSize(SHORT sPaper, LONG* plWidth, LONG* plLength, LPCWSTR pPrinterName);
// SHORT values in 0.1 mm, like sCustomPaperWidth and sCustomPaperLength, where vGetUserPaperSize
// answers through LONGs. The pointers of the two functions are therefore not interchangeable.
void vGetUserPaperSizeTenthMm(SHORT sPaper, SHORT* psWidth, SHORT* psLength, LPCWSTR pPrinterName,
                              SHORT* psUnit);
LONG lClampToRange(OPTIONDB* pdb, WORD wFeatureId, LONG lValue);
// pWork holds the option values (one LONG per option) or is null (the
// function then uses its own buffer).
WORD wFindOptionIndex(OPTIONDB* pdb, LONG* pWork, WORD wFeatureId, SHORT sValue, SHORT* psOut, INT iFlag);
INT iPaperOptionIndex(OPTIONDB* pdb, SHORT sPaper);
void vGetUserSizeMarginsFor(SHORT sSource, SHORT sSourceUnit, LONG lWidth, LONG lLength, LONG* plLeft,
                            LONG* plTop, LONG* plRight, LONG* plBottom);

// ---- DEVMODE glue of the printer-interface core -----------------------------

// Size of the ENVEXTRA (1901); exported by the printer-interface library.
RX_EXTERN_C __attribute__((visibility("default"))) LONG RV_GetEnvExtraSize(void);
// Copies dmSize + dmDriverExtra bytes; returns dmDriverExtra.
WORD CopyWholeDevmode(void* pDest, const DEVMODEW* pSource);
// lParseDecimal cannot serve for signed text, because it takes the minus sign for a digit: "-5"
// gives (45 - 48) x 10 + 5 = -25. The result type here limits values to -32768 to 32767.
SHORT ParseSignedDecimalText(LPCWSTR pText);
