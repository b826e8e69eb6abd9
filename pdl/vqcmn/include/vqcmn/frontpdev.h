// The graphics library's per-device record (FRONTPDEV), its leading part
// that the printer-interface library reads by offset (JOBCONTEXT), the
// per-job block inside it (JOBDATA), the settings images handed to the
// renderers (RENDERDEVMODE) and the two tables exchanged with a renderer
// (RENDERSERVICES out of the renderer, FRONTCALLBACKS into it).
//
// FRONTPDEV, JOBCONTEXT, JOBDATA and RENDERDEVMODE keep the byte layout of
// the 32-bit original: byte-packed, little-endian, WCHAR = char16_t. Where
// the original holds a pointer, the record holds a 32-bit handle of
// rx/handles.h (fields named h...); use pvFromHandle / dwToHandle. Offsets in
// the comments are from the start of the record named in the section.
// Every named offset is checked with a static_assert below; new fields may
// only be carved out of the reserved byte ranges (ab<offset>).
#pragma once

#include <cstddef>

#include "rx/handles.h"
#include "rx/winddi.h"
#include "rx/wintypes.h"
#include "settings/devmode.h"

// ---- sizes, tags and constants -------------------------------------------------------

#define FRONTPDEV_TAG 0x50584C44u          // "DLXP"
#define RENDERER_PCL5_TAG 0x48445256u      // "VRDH": first field of a PCL 5e renderer PDEV
// The NT 4.0 build's record is 4 bytes shorter (settings/buildvariant.h):
// 38,133 bytes, JOBCONTEXT 9,797, JOBDATA at 9796.
#define FRONTPDEV_SIZE (38137 - RV_FRONT_HEAD_SHORTER)
#define JOBCONTEXT_SIZE RV_JOBCONTEXT_SIZE
#define JOBDATA_OFFSET (9800 - RV_FRONT_HEAD_SHORTER)
#define JOBDATA_SIZE 28332
#define FRONT_ENVEXTRA_OFFSET (7899 - RV_FRONT_HEAD_SHORTER)        // ENVEXTRA of the DEVMODE copy (6472 + 1427)
#define FRONT_RENDERER_PDEV_OFFSET (38132 - RV_FRONT_HEAD_SHORTER)  // 7899 + 1901 + 28332
#define STREAM_CAPACITY 4092
#define CAPTURE_BUFFER_SIZE 1024000
#define CAPTURE_SEND_PIECE 16384
#define PAGE_PROGRAM_ITEMS_SIZE 8400
#define RENDERDEVMODE_PCL5_SIZE 556
#define RENDERDEVMODE_PCLXL_SIZE 488

// FRONTPDEV flags (offset 4).
#define FPF_DOC_STARTED 0x1u      // DrvStartDoc forwarded, until DrvEndDoc
#define FPF_NO_BLANK_TEST 0x2u    // set only from the page-state record
#define FPF_DOC_CARRIED 0x4u      // document carried over at DrvResetPDEV

// Private DDI indices of the renderers (63 and 64 in the NT 4.0 kernel
// renderers, whose engine knows fewer entries).
#if defined(RX_BUILD_NT4)
#define INDEX_RendererFrontPdev 63L
#define INDEX_RendererExchange 64L
#else
#define INDEX_RendererFrontPdev 89L   // (renderer PDEV) -> its FRONTPDEV copy
#define INDEX_RendererExchange 90L    // (renderer PDEV, RENDERSERVICES*, FRONTCALLBACKS*)
#endif

// Marking kinds (JOBDATA 2074).
#define MARK_NONE 0
#define MARK_PAGE_START 1
#define MARK_IMAGE 2
#define MARK_PATH 3
#define MARK_TEXT 4

// Pointer <-> 32-bit handle of the fields named h...
inline void* pvFromHandle(DWORD h) { return RxPointerFromHandle(h); }
inline DWORD dwToHandle(const void* p) { return RxHandleFromPointer(const_cast<void*>(p)); }

#pragma pack(push, 1)

// ---- JOBDATA: per-job state, 28,332 bytes at FRONTPDEV offset 9800 --------------------
// The printer-interface library receives the whole block (escape 0x6FFFFF01)
// and reads it by offset.
struct JOBDATA {
    DWORD dw0;                       // 0
    DWORD dwSelfOffset;              // 4 offset of this block in the FRONTPDEV (9800)
    DWORD dwHeaderWritten;           // 8 1 once the PJL job header was written
    DWORD dwPageStarted;             // 12 1 from the first page-start work of a page to its end
    BYTE bDocActive;                 // 16
    BYTE bDropOutput;                // 17 escape 0x6FFFFF03
    BYTE ab18[2];                    // 18
    DWORD dwSideCount;               // 20 physical side counter
    DWORD dwBandObjectsCleared;      // 24
    DWORD dwOverlayJob;              // 28 1: overlay-creation job (no header, no page program, no UEL)
    BYTE bJobOutputState;            // 32
    BYTE bEndAnnounced;              // 33 escape 0x6FFFFE15
    BYTE ab34[2];                    // 34
    BYTE abLastPageSetup[48];        // 36 last PAGESETUP sent to the renderer
    BYTE bPageCapture;               // 84 page capture on
    BYTE bPageBlank;                 // 85 page still blank
    BYTE bCaptureToFile;             // 86 capture flush goes into the capture file
    BYTE ab87;                       // 87
    WCHAR szCapturePath[260];        // 88 capture or include file (escapes 0x6FFFFB00 / 0x6FFFFB01)
    DWORD cbCaptureFile;             // 608 bytes written into the capture file
    DWORD hCaptureBuffer;            // 612 first capture buffer (1,024,000 bytes)
    DWORD cbCaptureBuffer;           // 616 bytes in the first capture buffer
    BYTE abSavedPageSetup[48];       // 620 copy of 36..83 at the start of a captured page
    DWORD dwSavedSideCount;          // 668 copy of 20 at the start of a captured page
    BYTE ab672[4];                   // 672
    WCHAR szDocName[256];            // 676 stored by the PJL header writer
    SHORT sPageWidth;                // 1188 page width in the renderer's page order
    SHORT sPageHeight;               // 1190
    WCHAR szUserName[256];           // 1192 escape 0x6FFFFF02
    DWORD dwUserNameSum;             // 1704
    BYTE cchUserName;                // 1708
    BYTE ab1709;                     // 1709
    SHORT sIdentityState;            // 1710 escape 0x6FFFFC00
    WCHAR szJobId[32];               // 1712 escape 0x6FFFFA00
    DWORD adwIdentityFlags[5];       // 1776
    BYTE bOverlayOverridden;         // 1796 escapes 0x6FFFFF04 / 0x6FFFFF07
    BYTE bSavedOverlay;              // 1797
    BYTE bSavedOverlayPrompt;        // 1798
    BYTE ab1799;                     // 1799
    DWORD dwWatermark;               // 1800 watermark drawing in progress
    DWORD dwWatermarkOrder;          // 1804
    SHORT asEsc6FFFFE18[5];          // 1808
    BYTE abIntensity[256];           // 1818 colour-intensity table
    BYTE bMarkingKind;               // 2074 MARK_*
    BYTE ab2075;                     // 2075
    DWORD cbFaxFile;                 // 2076 bytes written into the current fax file
    WCHAR szPath2080[260];           // 2080 escapes 0x6FFFFE0F / 0x6FFFFE0E
    DWORD dwFax2600;                 // 2600 escape 0x6FFFFE07
    DWORD dwFaxFileCount;            // 2604 escape 0x6FFFFE08
    DWORD dwFaxFileIndex;            // 2608 escape 0x6FFFFE09
    SHORT asFax2612[100];            // 2612
    DWORD dwFax2812;                 // 2812 escape 0x6FFFFE05
    DWORD dwFax2816;                 // 2816 escape 0x6FFFFE06
    BYTE bFaxCaptureMode;            // 2820 1 per-recipient file, 2 common file, else discard
    BYTE ab2821;                     // 2821
    SHORT asFaxDate[5];              // 2822 escape 0x6FFFFE11
    DWORD hFaxBuffer;                // 2832 second (fax) capture buffer
    DWORD cbFaxBuffer;               // 2836
    DWORD dwRecipientCount;          // 2840
    BYTE abRecipients[100][180];     // 2844 escape 0x6FFFFE04 writes 2840..20843
    WCHAR szFaxTempDir[260];         // 20844 escape 0x6FFFFE19
    WCHAR szFaxCommonName[30];       // 21364 escape 0x6FFFFE1B
    WCHAR aszFaxFileNames[100][30];  // 21424 escape 0x6FFFFE1A
    SHORT sProgramPageCount;         // 27424 page program
    SHORT sSheetCount;               // 27426
    SHORT sMovedPages;               // 27428
    SHORT sMovedSheets;              // 27430
    DWORD hSheetTable;               // 27432
    LONG lCurrentPage;               // 27436
    DWORD hProgramItems;             // 27440 8,400-byte item buffer
    DWORD dwItemCount;               // 27444
    BYTE abTabSettings[8];           // 27448
    DWORD dwInsertFlag;              // 27456
    DWORD dw27460;                   // 27460 escapes 0x6FFFFD0E / 0x6FFFFD0F
    DWORD dwDivert;                  // 27464 1: output diverted into the page program's capture buffer
    DWORD dwCaptureGroups;           // 27468
    DWORD dwCaptureGroupIndex;       // 27472
    DWORD hCaptureGroupBuffer;       // 27476 307,200 bytes
    DWORD cbCaptureGroupBuffer;      // 27480
    DWORD hCaptureGroupEntries;      // 27484
    BYTE abUserPapers[120];          // 27488 ten entries of 12 bytes (escape 0x6FFFFF05)
    BYTE ab27608[100];               // 27608
    BYTE abEsc6FFFFE0D[32][16];      // 27708 zeroed by escape 0x6FFFFE0D
    BYTE ab28220[80];                // 28220
    DWORD dw28300;                   // 28300 zeroed by escape 0x6FFFFE0D
    DWORD dwOutputFault;             // 28304 OUTPUT_FAULT_*: 1 once output of this job was lost (write or
                                     // capture failure), 2 once the job was refused (frontend.h)
    DWORD dwOutputError;             // 28308 the system's reason for the first lost output (0: none given)
    BYTE ab28312[20];                // 28312
};

// ---- page geometry state: 1,740 bytes at FRONTPDEV offset 4188 ------------------------
struct PAGEGEOMETRY {
    LONG lComputed;                  // 4188
    DWORD dwScale;                   // 4192 1/10000 (10000 = 100 %)
    BYTE bLayout;                    // 4196
    BYTE ab4197;                     // 4197
    SHORT sOrientation;              // 4198
    BYTE b784;                       // 4200 copy of DRVDEVMODE byte 784
    BYTE b786;                       // 4201 copy of DRVDEVMODE byte 786
    SHORT sPageWidth;                // 4202
    SHORT sPageHeight;               // 4204
    BYTE ab4206[2];                  // 4206
    RECTL arcCell[16];               // 4208
    RECTL arcImage[16];              // 4464
    BYTE abPrivate[1207];            // 4720 first 1,207 bytes of the PRIVATEDEVMODE
    BYTE ab5927;                     // 5927
};

// ---- the leading 9,800 bytes shared by FRONTPDEV and JOBCONTEXT -----------------------
struct FRONTHEAD {
    DWORD dwTag;                     // 0 "DLXP"
    DWORD flFlags;                   // 4 FPF_*
    BYTE ab8[8];                     // 8
    DWORD dwRenderContext;           // 16 first field of RENDERSERVICES (the renderer's printer handle)
    LONG cbStreamCapacity;           // 20 4092
    DWORD dw24;                      // 24
    DWORD cbStream;                  // 28 bytes held in the stream buffer
    BYTE abStream[STREAM_CAPACITY];  // 32
    BYTE ab4124[12];                 // 4124
    DWORD hDocName;                  // 4136 document name (UTF-16) of the last start-of-document / header callback
    LONG lCopies;                    // 4140
    DWORD hDev;                      // 4144 engine device handle (HDEV) from DrvCompletePDEV
    DWORD hSurf;                     // 4148 the front's own device surface (HSURF)
    BYTE ab4152[4];                  // 4152
    DWORD dwPageCount;               // 4156 page counter of the document
    BYTE bPageState4160;             // 4160
    BYTE bColorMapping;              // 4161 colour mapping active for the current drawing call
    SHORT sPageState4162;            // 4162
    SHORT sPageState4164;            // 4164
    SHORT sPageState4166;            // 4166
    BYTE ab4168[8];                  // 4168
    DWORD dwPageState4176;           // 4176 10000 after initialisation
    DWORD dwPageState4180;           // 4180
    DWORD dwPageState4184;           // 4184
    PAGEGEOMETRY geom;               // 4188
    SHORT sGeomOrientation;          // 5928 1 portrait, 2 landscape
    BYTE bPageState5930;             // 5930
    BYTE bWatermark;                 // 5931 watermark drawing in progress
    BYTE ab5932[520];                // 5932
    DWORD hRawWrite;                 // 6452 raw-write callback of the stream (bCbRawWrite)
#if RV_FRONT_HEAD_SHORTER == 0
    BYTE ab6456[8];                  // 6456
#else
    BYTE ab6456[8 - RV_FRONT_HEAD_SHORTER];  // 6456 (NT 4.0: the first four of the eight zero bytes)
#endif
    WORD wEnvExtraOffset;            // 6464 7899 (NT 4.0: 6460 7895)
    WORD wRendererPdevOffset;        // 6466 38132
    DWORD dwTag2;                    // 6468 "DLXP"
    DRVDEVMODE dm;                   // 6472 the job's DRVDEVMODE (PRIVATEDEVMODE at 6692, ENVEXTRA at 7899)
};

// JOBCONTEXT: the first 9,801 bytes of a FRONTPDEV (escape 0x6FFFFF00).
struct JOBCONTEXT {
    FRONTHEAD hd;                    // 0
    BYTE bJobData0;                  // 9800 first byte of the JOBDATA
};

// FRONTPDEV: 38,137 bytes. The renderer owns the memory (its copy follows
// the settings image handed to its DrvEnablePDEV); the front owns the content.
struct FRONTPDEV {
    FRONTHEAD hd;                    // 0
    JOBDATA job;                     // 9800
    DWORD hRendererPdev;             // 38132 the renderer PDEV that holds this record
    BYTE bEnd;                       // 38136
};

// ---- RENDERDEVMODE: the settings image handed to the renderer's DrvEnablePDEV ----------

// PCL 5e image, 556 bytes.
struct RENDERDEVMODE_PCL5 {
    DEVMODEW dmPublic;               // 0 copy of DRVDEVMODE 220..439; dmDriverExtra = 556
    SHORT sNupBorder;                // 220
    SHORT sNupBorderKind;            // 222
    SHORT s224;                      // 224
    SHORT s226;                      // 226
    SHORT sGraphicsMode;             // 228 1 raster, 2 vector
    SHORT sHalftoneMode;             // 230
    SHORT sSoftFontForm;             // 232
    BYTE ab234[2];                   // 234
    DWORD dw236;                     // 236
    DWORD dwFontUseFlg;              // 240
    DWORD dwRasterTextByEngine;      // 244
    DWORD dw248;                     // 248
    DWORD dwFirstPageOnly;           // 252
    SHORT sPagesPerSheet;            // 256
    DWORD dwFirstPageOnly2;          // 258
    SHORT s262;                      // 262
    BYTE ab264[64];                  // 264
    SHORT s328;                      // 328
    SHORT s330;                      // 330
    BYTE ab332[64];                  // 332
    SHORT s396;                      // 396
    SHORT s398;                      // 398
    SHORT s400;                      // 400
    BYTE ab402[8];                   // 402
    SHORT sWatermark;                // 410
    RECTL rcR1;                      // 412
    RECTL rcR1Zoomed;                // 428
    RECTL rcR1Zoomed2;               // 444
    RECTL rcR2;                      // 460
    RECTL rcR3;                      // 476
    LONG lPaperWidthPx;              // 492
    LONG lPaperLengthPx;             // 496
    SHORT s500;                      // 500
    SHORT s502;                      // 502
    SHORT s504;                      // 504
    BYTE ab506[2];                   // 506
    DWORD dw508;                     // 508
    SHORT sNupOrder;                 // 512
    BYTE ab514[2];                   // 514
    DWORD dwNoZoom;                  // 516 0 when the zoom applies, else 2
    SHORT sZoom;                     // 520
    SHORT s522;                      // 522
    SHORT s524;                      // 524
    SHORT s526;                      // 526
    DWORD dwLayoutSheets4;           // 528
    DWORD dwBookletOff;              // 532
    SHORT s536;                      // 536 2
    BYTE bWatermarkOrder;            // 538
    BYTE bOverlayMode;               // 539
    BYTE bOverlayIndex;              // 540
    BYTE bOverlayPrompt;             // 541
    SHORT sEmitFlags;                // 542 page set-up flags (15)
    SHORT sPaperId;                  // 544
    SHORT sTrayId;                   // 546
    SHORT sDuplex;                   // 548
    SHORT sOrientation;              // 550
    BYTE ab552[2];                   // 552
    WORD wFrontPdevSize;             // 554 38137
};

// PCL XL image, 488 bytes.
struct RENDERDEVMODE_PCLXL {
    BYTE bPageMode;                  // 0 7 plain, 3 zoom, 4 N-up, 5 booklet sheets
    BYTE bPageModeSub;               // 1
    BYTE bNupColumns;                // 2
    BYTE bNupRows;                   // 3
    BYTE bNupFlag;                   // 4
    BYTE bNupOrder;                  // 5
    BYTE bNupBorder;                 // 6
    BYTE b7;                         // 7
    SHORT s8;                        // 8
    BYTE bNupBorder10;               // 10
    BYTE bNupBorder11;               // 11
    SHORT sNup12;                    // 12
    SHORT sNup14;                    // 14
    SHORT sZoom;                     // 16
    SHORT s18;                       // 18
    BYTE b20;                        // 20 1
    BYTE b21;                        // 21 5
    SHORT s22;                       // 22 1
    BYTE bBookletOn;                 // 24
    BYTE ab25[5];                    // 25
    BYTE b30;                        // 30 1
    BYTE b31;                        // 31
    SHORT s32;                       // 32 1
    BYTE b34;                        // 34 1
    BYTE b35;                        // 35 1
    SHORT s36;                       // 36
    BYTE b38;                        // 38
    BYTE bOverlayMode;               // 39
    BYTE bOverlayIndex;              // 40
    BYTE bOverlayPrompt;             // 41
    BYTE b42;                        // 42 0xFF
    BYTE bWatermarkOrder;            // 43
    BYTE bFirstPageOnly;             // 44
    BYTE bGraphicsMode;              // 45
    BYTE bColorMode;                 // 46
    BYTE b47;                        // 47 1
    SHORT sBrushPitch;               // 48
    BYTE bFontForm;                  // 50
    BYTE ab51;                       // 51
    BYTE bFontUseFlg;                // 52
    BYTE ab53[7];                    // 53
    SHORT sDefaultSource;            // 60
    SHORT sDefaultSource2;           // 62
    BYTE b64;                        // 64 1
    BYTE b65;                        // 65 1
    BYTE ab66[2];                    // 66
    SHORT s68;                       // 68 1
    BYTE b70;                        // 70 1
    BYTE ab71;                       // 71
    LONG al72[4];                    // 72 DRVDEVMODE 855, 859, 863, 867
    SHORT sMaxCopies;                // 88 DRVDEVMODE 871
    SHORT sOutputPaper;              // 90
    SHORT sPaperWidth;               // 92
    SHORT sPaperLength;              // 94
    RECTL rcR1;                      // 96
    RECTL rcR1b;                     // 112
    RECTL rcR2;                      // 128
    RECTL rcR3;                      // 144
    LONG lPaperWidthPx;              // 160
    LONG lPaperLengthPx;             // 164
    LONG lOutputWidthPx;             // 168
    LONG lOutputLengthPx;            // 172
    BYTE bHairLine;                  // 176
    BYTE bColorDepth;                // 177
    BYTE ab178[2];                   // 178
    DEVMODEW dmPublic;               // 180 copy of DRVDEVMODE 220..439; dmDriverExtra = 180
    SHORT sEmitFlags;                // 400 page set-up flags (27)
    WORD wProtocolClass;             // 402
    SHORT sPaperId;                  // 404
    SHORT sOrientation;              // 406
    SHORT sTrayId;                   // 408
    SHORT sTrayId2;                  // 410
    SHORT s412;                      // 412
    CHAR achText[61];                // 414
    BYTE ab475[3];                   // 475
    SHORT s478;                      // 478 8
    BYTE b480;                       // 480 1
    BYTE ab481[3];                   // 481
    SHORT s484;                      // 484
    WORD wFrontPdevSize;             // 486 38137
};

union RENDERDEVMODE {
    RENDERDEVMODE_PCL5 pcl5;
    RENDERDEVMODE_PCLXL xl;
    BYTE ab[RENDERDEVMODE_PCL5_SIZE];
};

#pragma pack(pop)

static_assert(sizeof(JOBDATA) == JOBDATA_SIZE);
static_assert(sizeof(PAGEGEOMETRY) == 1740);
static_assert(sizeof(FRONTHEAD) == JOBDATA_OFFSET);
static_assert(sizeof(JOBCONTEXT) == JOBCONTEXT_SIZE);
static_assert(sizeof(FRONTPDEV) == FRONTPDEV_SIZE);
static_assert(sizeof(RENDERDEVMODE_PCL5) == RENDERDEVMODE_PCL5_SIZE);
static_assert(sizeof(RENDERDEVMODE_PCLXL) == RENDERDEVMODE_PCLXL_SIZE);
static_assert(sizeof(RENDERDEVMODE) == RENDERDEVMODE_PCL5_SIZE);
static_assert(alignof(FRONTPDEV) == 1 && alignof(RENDERDEVMODE) == 1);

#define RX_FP_AT(f, off) static_assert(offsetof(FRONTHEAD, f) == (off), #f)
RX_FP_AT(dwTag, 0); RX_FP_AT(flFlags, 4); RX_FP_AT(dwRenderContext, 16); RX_FP_AT(cbStreamCapacity, 20);
RX_FP_AT(cbStream, 28); RX_FP_AT(abStream, 32); RX_FP_AT(ab4124, 4124); RX_FP_AT(hDocName, 4136);
RX_FP_AT(lCopies, 4140); RX_FP_AT(hDev, 4144); RX_FP_AT(hSurf, 4148); RX_FP_AT(dwPageCount, 4156);
RX_FP_AT(bPageState4160, 4160); RX_FP_AT(bColorMapping, 4161); RX_FP_AT(sPageState4162, 4162);
RX_FP_AT(sPageState4164, 4164); RX_FP_AT(sPageState4166, 4166); RX_FP_AT(dwPageState4176, 4176);
RX_FP_AT(dwPageState4180, 4180); RX_FP_AT(dwPageState4184, 4184); RX_FP_AT(geom, 4188);
RX_FP_AT(sGeomOrientation, 5928); RX_FP_AT(bPageState5930, 5930); RX_FP_AT(bWatermark, 5931);
RX_FP_AT(ab5932, 5932); RX_FP_AT(hRawWrite, 6452); RX_FP_AT(wEnvExtraOffset, JOBCONTEXT_ENVEXTRA_OFFSET_FIELD);
RX_FP_AT(wRendererPdevOffset, 6466 - RV_FRONT_HEAD_SHORTER); RX_FP_AT(dwTag2, 6468 - RV_FRONT_HEAD_SHORTER);
RX_FP_AT(dm, JOBCONTEXT_DEVMODE_OFFSET);
#undef RX_FP_AT
static_assert(JOBCONTEXT_DEVMODE_OFFSET + 220 == 6692 - RV_FRONT_HEAD_SHORTER);
static_assert(JOBCONTEXT_DEVMODE_OFFSET + ENVEXTRA_OFFSET == FRONT_ENVEXTRA_OFFSET);
static_assert(FRONT_ENVEXTRA_OFFSET + ENVEXTRA_SIZE == JOBDATA_OFFSET);
static_assert(offsetof(FRONTPDEV, job) == JOBDATA_OFFSET);
static_assert(offsetof(FRONTPDEV, hRendererPdev) == FRONT_RENDERER_PDEV_OFFSET);
static_assert(offsetof(FRONTPDEV, bEnd) == FRONTPDEV_SIZE - 1);
static_assert(offsetof(JOBCONTEXT, bJobData0) == JOBDATA_OFFSET);
#if defined(RX_BUILD_NT4)
// The NT 4.0 graphics image's record.
static_assert(sizeof(FRONTPDEV) == 38133 && sizeof(JOBCONTEXT) == 9797);
static_assert(offsetof(FRONTHEAD, wEnvExtraOffset) == 6460 && offsetof(FRONTHEAD, dm) == 6468);
static_assert(offsetof(FRONTHEAD, dm) + 220 == 6688 && offsetof(FRONTPDEV, job) == 9796);
#else
static_assert(sizeof(FRONTPDEV) == 38137 && sizeof(JOBCONTEXT) == 9801);
static_assert(offsetof(FRONTHEAD, wEnvExtraOffset) == 6464 && offsetof(FRONTHEAD, dm) == 6472);
#endif

#define RX_GEO_AT(f, off) static_assert(offsetof(PAGEGEOMETRY, f) + 4188 == (off), #f)
RX_GEO_AT(lComputed, 4188); RX_GEO_AT(dwScale, 4192); RX_GEO_AT(bLayout, 4196); RX_GEO_AT(sOrientation, 4198);
RX_GEO_AT(b784, 4200); RX_GEO_AT(b786, 4201); RX_GEO_AT(sPageWidth, 4202); RX_GEO_AT(sPageHeight, 4204);
RX_GEO_AT(arcCell, 4208); RX_GEO_AT(arcImage, 4464); RX_GEO_AT(abPrivate, 4720);
#undef RX_GEO_AT

#define RX_JD_AT(f, off) static_assert(offsetof(JOBDATA, f) == (off), #f)
RX_JD_AT(dwSelfOffset, 4); RX_JD_AT(dwHeaderWritten, 8); RX_JD_AT(dwPageStarted, 12); RX_JD_AT(bDocActive, 16);
RX_JD_AT(bDropOutput, 17); RX_JD_AT(dwSideCount, 20); RX_JD_AT(dwBandObjectsCleared, 24);
RX_JD_AT(dwOverlayJob, 28); RX_JD_AT(bJobOutputState, 32); RX_JD_AT(bEndAnnounced, 33);
RX_JD_AT(abLastPageSetup, 36); RX_JD_AT(bPageCapture, 84); RX_JD_AT(bPageBlank, 85);
RX_JD_AT(bCaptureToFile, 86); RX_JD_AT(szCapturePath, 88); RX_JD_AT(cbCaptureFile, 608);
RX_JD_AT(hCaptureBuffer, 612); RX_JD_AT(cbCaptureBuffer, 616); RX_JD_AT(abSavedPageSetup, 620);
RX_JD_AT(dwSavedSideCount, 668); RX_JD_AT(szDocName, 676); RX_JD_AT(sPageWidth, 1188);
RX_JD_AT(sPageHeight, 1190); RX_JD_AT(szUserName, 1192); RX_JD_AT(dwUserNameSum, 1704);
RX_JD_AT(cchUserName, 1708); RX_JD_AT(sIdentityState, 1710); RX_JD_AT(szJobId, 1712);
RX_JD_AT(adwIdentityFlags, 1776); RX_JD_AT(bOverlayOverridden, 1796); RX_JD_AT(bSavedOverlay, 1797);
RX_JD_AT(bSavedOverlayPrompt, 1798); RX_JD_AT(dwWatermark, 1800); RX_JD_AT(dwWatermarkOrder, 1804);
RX_JD_AT(asEsc6FFFFE18, 1808); RX_JD_AT(abIntensity, 1818); RX_JD_AT(bMarkingKind, 2074);
RX_JD_AT(cbFaxFile, 2076); RX_JD_AT(szPath2080, 2080); RX_JD_AT(dwFax2600, 2600);
RX_JD_AT(dwFaxFileCount, 2604); RX_JD_AT(dwFaxFileIndex, 2608); RX_JD_AT(asFax2612, 2612);
RX_JD_AT(dwFax2812, 2812); RX_JD_AT(dwFax2816, 2816); RX_JD_AT(bFaxCaptureMode, 2820);
RX_JD_AT(asFaxDate, 2822); RX_JD_AT(hFaxBuffer, 2832); RX_JD_AT(cbFaxBuffer, 2836);
RX_JD_AT(dwRecipientCount, 2840); RX_JD_AT(abRecipients, 2844); RX_JD_AT(szFaxTempDir, 20844);
RX_JD_AT(szFaxCommonName, 21364); RX_JD_AT(aszFaxFileNames, 21424); RX_JD_AT(sProgramPageCount, 27424);
RX_JD_AT(sSheetCount, 27426); RX_JD_AT(sMovedPages, 27428); RX_JD_AT(sMovedSheets, 27430);
RX_JD_AT(hSheetTable, 27432); RX_JD_AT(lCurrentPage, 27436); RX_JD_AT(hProgramItems, 27440);
RX_JD_AT(dwItemCount, 27444); RX_JD_AT(abTabSettings, 27448); RX_JD_AT(dwInsertFlag, 27456);
RX_JD_AT(dw27460, 27460); RX_JD_AT(dwDivert, 27464); RX_JD_AT(dwCaptureGroups, 27468);
RX_JD_AT(dwCaptureGroupIndex, 27472); RX_JD_AT(hCaptureGroupBuffer, 27476);
RX_JD_AT(cbCaptureGroupBuffer, 27480); RX_JD_AT(hCaptureGroupEntries, 27484); RX_JD_AT(abUserPapers, 27488);
RX_JD_AT(abEsc6FFFFE0D, 27708); RX_JD_AT(dw28300, 28300); RX_JD_AT(dwOutputFault, 28304);
RX_JD_AT(dwOutputError, 28308);
#undef RX_JD_AT

#define RX_R5_AT(f, off) static_assert(offsetof(RENDERDEVMODE_PCL5, f) == (off), #f)
RX_R5_AT(sNupBorder, 220); RX_R5_AT(sNupBorderKind, 222); RX_R5_AT(sGraphicsMode, 228);
RX_R5_AT(sHalftoneMode, 230); RX_R5_AT(sSoftFontForm, 232); RX_R5_AT(dw236, 236); RX_R5_AT(dwFontUseFlg, 240);
RX_R5_AT(dwRasterTextByEngine, 244); RX_R5_AT(dw248, 248); RX_R5_AT(dwFirstPageOnly, 252);
RX_R5_AT(sPagesPerSheet, 256); RX_R5_AT(dwFirstPageOnly2, 258); RX_R5_AT(s262, 262); RX_R5_AT(s328, 328);
RX_R5_AT(s330, 330); RX_R5_AT(s396, 396); RX_R5_AT(s398, 398); RX_R5_AT(s400, 400); RX_R5_AT(sWatermark, 410);
RX_R5_AT(rcR1, 412); RX_R5_AT(rcR1Zoomed, 428); RX_R5_AT(rcR1Zoomed2, 444); RX_R5_AT(rcR2, 460);
RX_R5_AT(rcR3, 476); RX_R5_AT(lPaperWidthPx, 492); RX_R5_AT(lPaperLengthPx, 496); RX_R5_AT(s500, 500);
RX_R5_AT(dw508, 508); RX_R5_AT(sNupOrder, 512); RX_R5_AT(dwNoZoom, 516); RX_R5_AT(sZoom, 520);
RX_R5_AT(dwLayoutSheets4, 528); RX_R5_AT(dwBookletOff, 532); RX_R5_AT(s536, 536);
RX_R5_AT(bWatermarkOrder, 538); RX_R5_AT(bOverlayMode, 539); RX_R5_AT(bOverlayIndex, 540);
RX_R5_AT(bOverlayPrompt, 541); RX_R5_AT(sEmitFlags, 542); RX_R5_AT(sPaperId, 544); RX_R5_AT(sTrayId, 546);
RX_R5_AT(sDuplex, 548); RX_R5_AT(sOrientation, 550); RX_R5_AT(wFrontPdevSize, 554);
#undef RX_R5_AT
static_assert(offsetof(RENDERDEVMODE_PCL5, dmPublic) + offsetof(DEVMODEW, dmCopies) == 86);

#define RX_RX_AT(f, off) static_assert(offsetof(RENDERDEVMODE_PCLXL, f) == (off), #f)
RX_RX_AT(bPageMode, 0); RX_RX_AT(bNupColumns, 2); RX_RX_AT(bNupOrder, 5); RX_RX_AT(bNupBorder10, 10);
RX_RX_AT(sNup12, 12); RX_RX_AT(sZoom, 16); RX_RX_AT(b20, 20); RX_RX_AT(s22, 22); RX_RX_AT(bBookletOn, 24);
RX_RX_AT(b30, 30); RX_RX_AT(s32, 32); RX_RX_AT(b34, 34); RX_RX_AT(s36, 36); RX_RX_AT(b38, 38);
RX_RX_AT(bOverlayMode, 39); RX_RX_AT(bOverlayPrompt, 41); RX_RX_AT(b42, 42); RX_RX_AT(bWatermarkOrder, 43);
RX_RX_AT(bFirstPageOnly, 44); RX_RX_AT(bGraphicsMode, 45); RX_RX_AT(bColorMode, 46); RX_RX_AT(b47, 47);
RX_RX_AT(sBrushPitch, 48); RX_RX_AT(bFontForm, 50); RX_RX_AT(bFontUseFlg, 52); RX_RX_AT(sDefaultSource, 60);
RX_RX_AT(sDefaultSource2, 62); RX_RX_AT(b64, 64); RX_RX_AT(s68, 68); RX_RX_AT(b70, 70); RX_RX_AT(al72, 72);
RX_RX_AT(sMaxCopies, 88); RX_RX_AT(sOutputPaper, 90); RX_RX_AT(sPaperWidth, 92); RX_RX_AT(sPaperLength, 94);
RX_RX_AT(rcR1, 96); RX_RX_AT(rcR1b, 112); RX_RX_AT(rcR2, 128); RX_RX_AT(rcR3, 144);
RX_RX_AT(lPaperWidthPx, 160); RX_RX_AT(lOutputLengthPx, 172); RX_RX_AT(bHairLine, 176);
RX_RX_AT(bColorDepth, 177); RX_RX_AT(dmPublic, 180); RX_RX_AT(sEmitFlags, 400); RX_RX_AT(wProtocolClass, 402);
RX_RX_AT(sPaperId, 404); RX_RX_AT(sOrientation, 406); RX_RX_AT(sTrayId, 408); RX_RX_AT(sTrayId2, 410);
RX_RX_AT(s412, 412); RX_RX_AT(achText, 414); RX_RX_AT(s478, 478); RX_RX_AT(b480, 480); RX_RX_AT(s484, 484);
RX_RX_AT(wFrontPdevSize, 486);
#undef RX_RX_AT
static_assert(offsetof(RENDERDEVMODE_PCLXL, dmPublic) + offsetof(DEVMODEW, dmCopies) == 266);
static_assert(offsetof(RENDERDEVMODE_PCLXL, dmPublic) + offsetof(DEVMODEW, dmPrintQuality) == 270);
static_assert(offsetof(RENDERDEVMODE_PCLXL, dmPublic) + offsetof(DEVMODEW, dmDuplex) == 274);

// ---- tables exchanged through private entry 90 (in-memory, host pointer width) --------

struct PAGESETUP;

// The PCL 5e renderer's services (18 slots; every function takes the renderer PDEV first).
struct RENDERSERVICES {
    HANDLE hPrinter;                                                   // 0x00 a value
    BOOL (*pfnWritePrinter)(DHPDEV, const void* pv, USHORT cb);        // 0x04 ExpWritePrinter
    BOOL (*pfnStartDoc)(DHPDEV);                                       // 0x08 PCLStartDoc
    BOOL (*pfnStartPage)(DHPDEV, LONG* plOffsets);                     // 0x0C PCLStartPage (left, top)
    void* pvReserved10;                                                // 0x10
    void* pvReserved14;                                                // 0x14
    BOOL (*pfnFormFeed)(DHPDEV, ULONG_PTR);                            // 0x18 _pcl_FormFeedCmd
    RENDERDEVMODE* (*pfnGetSettingsImage)(DHPDEV);                     // 0x1C GetCoreEnvFromPDEV
    BOOL (*pfnFillRect)(DHPDEV, ULONG_PTR, ULONG_PTR, ULONG_PTR, ULONG_PTR);   // 0x20
    BOOL (*pfnFillRect2)(DHPDEV, ULONG_PTR, ULONG_PTR, ULONG_PTR, ULONG_PTR);  // 0x24
    BOOL (*pfnInitClip)(DHPDEV);                                       // 0x28 InitClipCommand
    BOOL (*pfnInitPenBrush)(DHPDEV);                                   // 0x2C InitPenBrushCommand
    BOOL (*pfnHalftone)(DHPDEV);                                       // 0x30 HalftoneCommand
    BOOL (*pfnClearCache)(DHPDEV);                                     // 0x34 ClearCache
    BOOL (*pfnRemoveFont)(DHPDEV);                                     // 0x38 RemoveFont
    BOOL (*pfnSetScale)(DHPDEV, void* pRecord, ULONG_PTR fl);          // 0x3C SetScale
    BOOL (*pfnOrigin)(DHPDEV, LONG* plOffsets);                        // 0x40 _pcl_OriginCmd (left, top)
    BOOL (*pfnSetDensityFlag)(DHPDEV, ULONG_PTR);                      // 0x44 SetDensityFlag
};

// The PCL XL renderer's services (slots by the original byte offset).
struct RENDERSERVICESXL {
    HANDLE hContext;                                                   // 0x00 a value
    BOOL (*pfnRawWrite)(DHPDEV, const void* pv, USHORT cb);            // 0x04
    BOOL (*pfnSessionStart)(DHPDEV);                                   // 0x08
    BOOL (*pfnPageStart)(DHPDEV, LONG* plPos);                         // 0x0C x, y in device dots
    void* pvReserved10;                                                // 0x10
    void* pvReserved14;                                                // 0x14
    BOOL (*pfnEndPage)(DHPDEV, ULONG_PTR);                             // 0x18
    RENDERDEVMODE* (*pfnGetSettingsImage)(DHPDEV);                     // 0x1C
    BOOL (*pfnFillRect)(DHPDEV, ULONG_PTR, ULONG_PTR, ULONG_PTR, ULONG_PTR);   // 0x20 8-byte pattern fill
    BOOL (*pfnClipReset)(DHPDEV);                                      // 0x24
    BOOL (*pfnPenBrushReset)(DHPDEV);                                  // 0x28
    BOOL (*pfnClearCache)(DHPDEV);                                     // 0x2C
    BOOL (*pfnRemoveFonts)(DHPDEV);                                    // 0x30
    BOOL (*pfnSetScale)(DHPDEV, void* pRecord, ULONG_PTR fl);          // 0x34 SetScale
    BOOL (*pfnOrigin)(DHPDEV, LONG* plPos);                            // 0x38 x, y, dpi in device dots
    BOOL (*pfnSetDensityFlag)(DHPDEV, ULONG_PTR);                      // 0x3C SetDensityFlag
    void* pvReserved40;                                                // 0x40
    void* pvReserved44;                                                // 0x44
};

// Callback signatures; the renderer passes its FRONTPDEV copy first.
using PFN_CbDoc = BOOL (*)(FRONTPDEV*, LPCWSTR pDocName);
using PFN_CbVoid = BOOL (*)(FRONTPDEV*);
using PFN_CbXLInfo = void (*)(FRONTPDEV*);
using PFN_CbWrite = BOOL (*)(FRONTPDEV*, const void* pv, LONG cb);
using PFN_CbMapColors = BOOL (*)(FRONTPDEV*, ULONG* pulColors, ULONG cColors, ULONG_PTR ulIgnored);
using PFN_CbQueryPage = BOOL (*)(FRONTPDEV*, DWORD* pdwPage, LONG* plZoom, SHORT* psOrientation,
                                 SHORT* psPaperSize, SHORT* psOutputPaper, RECTL* prcArea);

// The front's callbacks for the PCL 5e renderer (14 slots).
struct FRONTCALLBACKS {
    PFN_CbDoc pfnStartDoc;           // 0 bCbStartDoc
    PFN_CbDoc pfnWriteJobHeader;     // 1 bCbWriteJobHeader
    PFN_CbVoid pfnStartPage;         // 2 bCbStartPage
    PFN_CbVoid pfnEndPage;           // 3 bCbEndPage
    PFN_CbVoid pfnEndDoc;            // 4 bCbEndDoc
    PFN_CbVoid pfnAfterPage;         // 5 bCbAfterPage (page eject)
    PFN_CbWrite pfnWrite;            // 6 bCbWrite
    PFN_CbVoid pfnFlush;             // 7 bCbFlush
    void* pvReserved;                // 8 null
    PFN_CbVoid pfnBeginWatermark;    // 9 bCbBeginWatermark
    PFN_CbVoid pfnEndWatermark;      // 10 bCbEndWatermark
    PFN_CbMapColors pfnMapColors;    // 11 bCbMapColors
    PFN_CbVoid pfnCountPage;         // 12 bCbCountPage
    PFN_CbQueryPage pfnQueryPage;    // 13 bCbQueryPage
};

// The front's callbacks for the PCL XL renderer (15 slots: slot 6 added).
struct FRONTCALLBACKSXL {
    PFN_CbDoc pfnStartDoc;           // 0
    PFN_CbDoc pfnWriteJobHeader;     // 1
    PFN_CbVoid pfnStartPage;         // 2
    PFN_CbVoid pfnEndPage;           // 3
    PFN_CbVoid pfnEndDoc;            // 4
    PFN_CbVoid pfnAfterPage;         // 5
    PFN_CbXLInfo pfnWriteXLInfo;     // 6 vCbWriteXLInfo
    PFN_CbWrite pfnWrite;            // 7
    PFN_CbVoid pfnFlush;             // 8
    void* pvReserved;                // 9 null
    PFN_CbVoid pfnBeginWatermark;    // 10
    PFN_CbVoid pfnEndWatermark;      // 11
    PFN_CbMapColors pfnMapColors;    // 12
    PFN_CbVoid pfnCountPage;         // 13
    PFN_CbQueryPage pfnQueryPage;    // 14
};

// Private entries of a renderer.
using PFN_RendererFrontPdev = FRONTPDEV* (*)(DHPDEV);
using PFN_RendererExchange = BOOL (*)(DHPDEV, void* pServices, void* pCallbacks);

// ---- record access -------------------------------------------------------------------

// TRUE when the record is not null and both tags (0 and 6468) are "DLXP".
BOOL _bValidatePDEV(const FRONTPDEV* pfp);
// The JOBDATA (writes its own offset into its field at 4).
JOBDATA* pGetJobData(FRONTPDEV* pfp);
// The renderer PDEV stored at the slot the u16 at 6466 names.
DHPDEV pGetRendererPdev(const FRONTPDEV* pfp);
// The job's DRVDEVMODE copy (offset 6472).
inline DRVDEVMODE* pFrontDevmode(FRONTPDEV* pfp) { return pfp ? &pfp->hd.dm : nullptr; }
inline JOBCONTEXT* pFrontJobContext(FRONTPDEV* pfp) { return reinterpret_cast<JOBCONTEXT*>(pfp); }
// TRUE when lpPDLType of the DEVMODE copy is 1 (PCL 5e).
inline BOOL bFrontIsPcl5(const FRONTPDEV* pfp) { return pfp && pfp->hd.dm.priv.lpPDLType == 1; }
// TRUE when the job header of a printed job asks the printer for collated
// copies of the whole job ("@PJL SET QTY": the job sorts its copies), so
// that each page of the stream asks for one copy.
inline BOOL bFrontHeaderCollates(const FRONTPDEV* pfp) {
    return pfp && pfp->hd.dm.priv.env.lpOutput == 2 && pfp->hd.dm.priv.env.Sort_Check == 1;
}
