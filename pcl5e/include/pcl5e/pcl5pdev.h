// The PCL 5e renderer's device record (PCL5PDEV) and the records kept in it:
// the front callbacks and optional-feature flags (DEVEXTEND), the
// optional-feature request (EXTENDINFO), the output and page contexts of
// the command writer, the PCL command caches, the HP-GL/2 state record with
// its downloaded-pattern cache, the N-up layout record, the soft-font
// download table, the work pool, the halftone work states and the raster
// conversion state.
//
// The PCL5PDEV lives in this process only (the front end reads nothing of
// it but its first field, "VRDH"), so it is a plain struct with host
// pointer widths. Records whose byte layout crosses a boundary
// (RENDERDEVMODE, FRONTPDEV) come from vqcmn/frontpdev.h.
//
// Fields are only ever added, never removed or renamed.
#pragma once

#include <cstddef>

#include "raster/halftone.h"
#include "raster/kitadapt.h"
#include "raster/rastercomp.h"
#include "rx/winddi.h"
#include "rx/wingdi.h"
#include "rx/wintypes.h"
#include "vqcmn/frontpdev.h"

// ---- tags, sizes, flags ---------------------------------------------------------------

#define PCL5PDEV_TAG 0x48445256u   // "VRDH" in memory
static_assert(PCL5PDEV_TAG == RENDERER_PCL5_TAG);

// flState
#define PDEVF_CARRIED 0x0002u      // carried over from an older PDEV by pcl_ResetPDEV
#define PDEVF_DOCSTARTED 0x0004u   // a document is started
#define PDEVF_DOCENDED 0x0008u     // the document has ended
#define PDEVF_SURFACE 0x0020u      // the surface is enabled
#define PDEVF_SURFACEGONE 0x0040u  // the surface has been disabled
#define PDEVF_PAGESTARTED 0x0080u  // a page is started
#define PDEVF_PAGEMARKED 0x0100u   // cleared at each page start; set by the drawing calls
#define PDEVF_FORMOPEN 0x0200u     // a form's macro definition is begun and not yet ended
#define PDEVF_NOJOB 0x0001u        // job steps return 1 without writing (PDL_StartDoc / PDL_EndDoc)

// RENDERDEVMODE output mode (offset 228).
#define OUTPUT_RASTER 1
#define OUTPUT_VECTOR 2

// Overlay mode (RENDERDEVMODE offset 539).
#define OVERLAY_NONE 1
#define OVERLAY_CREATE 2
#define OVERLAY_USE 3

#define PCL5_PATH_CCH 260            // INI path and overlay path, in wide characters
#define PCL5_WORKPOOL_SIZE 0x20FFFF  // the PDEV's scratch pool
#define PCL5_DL_BUDGET 0x800000      // soft-font download budget in bytes
#define PCL5_DL_SLOTS 255            // soft-font records
#define PCL5_DL_CHARS 221            // characters per soft-font record
#define PCL5_DL_FONTID_BASE 16000    // printer font id = base + slot number
#define PCL5_DLPATTERN_MAX 256       // user-defined pattern ids 1..256
#define PCL5_NUP_CELLS 16
#define PCL5_RESIDENT_FONTS_MAX 45   // resource ids 1..45
#define PCL5_FONTSUBST_ENTRY 180     // bytes of one entry of escape 0x7FFFFFEA
#define PCL5_SAVEDHT_NONE 0x7FFF     // sSavedHalftone: nothing saved

// DEVEXTEND.flProgress
#define CBPROG_STARTDOC 0x1u   // the start-of-document callback has run
#define CBPROG_HEADER 0x2u     // the job-header callback has run
#define CBPROG_STARTPAGE 0x4u  // the start-of-page callback has run for the current page

// Optional features (EXTENDINFO types / feature ids).
#define EXTINFO_LIST 1
#define EXTINFO_HOSTDUPLEX 10
#define EXTINFO_HOSTCOPIES 11
#define EXTINFO_ERR_UNKNOWN (-1)
#define EXTINFO_ERR_FAILED (-2)

// Soft-font record flags (DLFONT.flFlags).
#define DLF_FREE 0x1u
#define DLF_INUSE 0x2u
#define DLF_SCALABLE 0x4u
#define DLF_BITMAP 0x8u

// Downloaded-pattern tags (DLPATTERN.bTag).
#define DLPAT_GRAY 1
#define DLPAT_BRUSH 2

// Colour usages given to setsolidcolor / setpcluserpattern.
#define USAGE_TEXT 8
#define USAGE_STROKE 32
#define USAGE_FILL 50

struct PCL5PDEV;
struct SCALEDPAGE;

// ---- optional-feature request ------------------------------------------------------------

// {type, size of the data that follows, data}. Type 1: list of 32-bit
// feature ids; 10 / 11: one byte, the feature's value; -1 / -2: report of
// an unknown feature id / a failed query (data: the 32-bit feature id).
struct EXTENDINFO {
    LONG iType;
    DWORD cbSize;
    BYTE abData[4];   // cbSize bytes (the allocation gives room for them)
};
static_assert(offsetof(EXTENDINFO, abData) == 8);

// ---- DEVEXTEND: front callbacks and optional-feature flags -------------------------------

struct DEVEXTEND {
    // The received callbacks, in this order (FRONTCALLBACKS slots 0x00,
    // 0x08, 0x0C, 0x10, 0x14, 0x04, 0x18, 0x1C, 0x20, 0x24, 0x28, 0x2C).
    PFN_CbDoc pfnStartDoc;          // slot 0  start of document (FRONTPDEV, document name or null)
    PFN_CbVoid pfnStartPage;        // slot 2  start of page
    PFN_CbVoid pfnEndPage;          // slot 3  end of page
    PFN_CbVoid pfnEndDoc;           // slot 4  end of document
    PFN_CbVoid pfnAfterPage;        // slot 5  page eject; absent: the renderer writes its own FF
    PFN_CbDoc pfnWriteJobHeader;    // slot 1  job header (FRONTPDEV, document name)
    PFN_CbWrite pfnWrite;           // slot 6  write; absent: SR_DATA records written directly
    PFN_CbVoid pfnFlush;            // slot 7  flush
    void* pvReserved;               // slot 8  null
    PFN_CbVoid pfnBeginWatermark;   // slot 9  begin watermark drawing
    PFN_CbVoid pfnEndWatermark;     // slot 10 end watermark drawing
    PFN_CbMapColors pfnMapColors;   // slot 11 colour mapping (FRONTPDEV, values, count, ignored)
    BYTE bHostDuplex;               // feature 10: duplex written at every page start
    BYTE bHostCopies;               // feature 11: copies written at every page start
    BYTE bDeferredStart;            // job start postponed to the first page (never set here)
    DWORD flProgress;               // CBPROG_*
    PFN_CbVoid pfnCountPage;        // slot 12 page counter
    PFN_CbQueryPage pfnQueryPage;   // slot 13 page query
};

// ---- output path records (command writer) ------------------------------------------------

// Page context: four 32-bit words in the original; first the printer
// handle, fourth a pointer to the PDEV's state flags.
struct PAGECONTEXT {
    HANDLE hPrinter;
    DWORD dw1;
    DWORD dw2;
    FLONG* pflState;
};

// Output context (SetPDLData): where the command writer and the band
// output find the PDEV's pieces.
#define PDLKIND_RASTER 1
#define PDLKIND_VECTOR 2
struct PDLDATA {
    HANDLE hPrinter;
    BYTE* pbBand;                  // band bits (raster output)
    DWORD cbBand;                  // band size in bytes
    RENDERDEVMODE_PCL5* prdm;
    PAGECONTEXT* pPageCtx;
    LONG* plGL2Mode;               // the HP-GL/2 mode flag
    LONG* plGL2Companion;          // its companion flag
    LONG iKind;                    // PDLKIND_*
    LONG lDelta;                   // band stride in bytes (raster)
    LONG cxBand;                   // band width and height in pixels (raster)
    LONG cyBand;
    POINTL ptlOrigin;              // band origin (0, 0)
};

// Remembered and cached values of the PCL emitters.
struct PCLCMDCACHE {
    SHORT sCopies;             // last Pcl_Copies
    SHORT sDuplex;             // last Pcl_DuplexModeCmd
    LONG lLeftOffset;          // last Pcl_LOffsetRegistCmd
    LONG lTopOffset;           // last Pcl_TOffsetRegistCmd
    SHORT sUnitMeasure;        // last Pcl_UnitMeasureCmd
    SHORT sPaperSource;        // last Pcl_PaperSourceCmd
    SHORT sTextParsing;        // last Pcl_TextParsingCmd
    SHORT sRasterRes;          // ESC*t#R cache (a request for the same value writes nothing)
    SHORT sRasterPres;         // ESC*r#F cache
    SHORT sRasterHeight;       // source raster height of the last start-raster command
    SHORT sRasterWidth;        // source raster width of the last start-raster command
    SHORT sCompression;        // last ESC*b#M
};

// ---- work pool ---------------------------------------------------------------------------

struct WORKPOOL {
    BYTE* pbBlock;    // the 0x20FFFF-byte block (allocation chain)
    BYTE* pbBase;     // start of the scratch part (after the halftone states)
    DWORD cbSize;     // bytes from pbBase
    DWORD cbUsed;     // bytes handed out from pbBase
};

// What myMemAlloc handed out: pool space or a movable global block.
struct MEMREC {
    PVOID pv;
    DWORD cb;
    BOOL bGlobal;
    HGLOBAL hGlobal;
};

// A halftone work state {pointer, size, halftone mode}.
struct HTWORKSTATE {
    VHSTATE* pState;
    DWORD cbState;
    SHORT sMode;
};

// ---- downloaded-pattern cache (inside the HP-GL/2 state) --------------------------------

struct DLPATTERN {
    LONG cx;          // pattern width in pixels; 0 ends a search
    LONG cy;
    BYTE bTag;        // DLPAT_*
    BYTE* pbBits;     // owned copy, ((cx + 7) / 8) x cy bytes (fixed global block: GlobalAlloc GPTR / GlobalFree)
};

// ---- HP-GL/2 state record ------------------------------------------------------------------

struct PCLINFO {
    LONG bRasterOutput;            // RENDERDEVMODE 228 is 1
    SHORT sActive;                 // 1 from SetPclinfo until EndPclinfo (initialised for the page)
    LONG bNup;                     // pages per sheet is not 1
    LONG bOption;                  // stamp use word (RENDERDEVMODE 410) nonzero
    const BYTE* pbHTTableA;        // 64 gray patterns of 8 bytes, index (255 - gray) / 4
    const BYTE* pbHTTableB;        // the mode's 8 x 8 threshold matrix
    // pattern and object tables (downloaded-pattern cache)
    SHORT sNextPatternId;          // 1 after a reset
    SHORT sMaxPatternId;           // 256
    DLPATTERN aPattern[PCL5_DLPATTERN_MAX];   // index = id - 1
    LONG xPen;                     // current pen position, device dots (32 bits: paths
    LONG yPen;                     // reach far beyond the page)
    SHORT sTR;                     // caches: -1 = nothing written yet
    SHORT sPW;
    DWORD flLine;                  // line-attribute flags of the last line set
    LONG lLAJoin;
    LONG lLAEndCap;
    FLOATL eLAMiter;               // -1.0 = nothing written yet
    LONG* plStyle;                 // device lengths of the last user line style (owned, fixed global block)
    LONG cStyle;
    LONG lStyleState;              // style state (32-bit value, or the bits of an f32)
    SHORT sLTType;
    LONG lLTLength;
    SHORT sFTType;
    SHORT sFTOption;
    SHORT sSVType;
    SHORT sSVOption;
    LONG xAC;
    LONG yAC;
    SHORT sMCMode;
    SHORT sMCRop;
    RECTL rclIW;                   // {0, 0, 1, 1} after initialisation; all zero = no window
    SHORT sSrcTransparency;        // ESC*v#N
    SHORT sPatTransparency;        // ESC*v#O
    SHORT sLogicalOp;              // ESC*l#O
    COLORADJUSTMENT caDefault;
    SHORT sFontSel0;               // font selection cache: 0 and -1 after initialisation
    SHORT sFontSel1;
    SHORT cxRender;                // RENDERDEVMODE 500, 502 at initialisation
    SHORT cyRender;                // HP-GL/2 y = cyRender - device y
    SHORT sResolution;             // dmPrintQuality
    SHORT sPaperSize;              // RENDERDEVMODE 78 (InitPclinfo)
    SHORT sOrientation;            // RENDERDEVMODE 76 (InitPclinfo)
    WORD awReserved[2];            // two reserved words, 0
    // back references
    PCL5PDEV* pdev;
    RENDERDEVMODE_PCL5* prdm;
    PAGECONTEXT* pPageCtx;
    LONG* plGL2Mode;
    WORKPOOL* pPool;
    // work and cache areas
    BYTE abCache[1024];            // zeroed by InitPclinfo
    BYTE* pbWork;                  // work buffer (fixed global block; FreePclinfo frees it)
    DWORD cbWork;
    DWORD adwBookkeeping[4];       // remaining bookkeeping words, 0 at SetPclinfo
};

// ---- N-up layout record --------------------------------------------------------------------

struct NUPLAYOUT {
    LONG bValid;                         // computed while a page was open
    RECTL rclPage;                       // copy of RENDERDEVMODE 444..456
    DWORD dwScale;                       // x 10000
    RECTL arclPlace[PCL5_NUP_CELLS];     // placement cells (after the page-order permutation)
    RECTL arclSource[PCL5_NUP_CELLS];    // unscaled grid cells
    // saved parameters
    SHORT sPagesPerSheet;
    SHORT cxRender;                      // RENDERDEVMODE 500
    SHORT cyRender;                      // RENDERDEVMODE 502
    SHORT sOrientation;
    SHORT cxLayout;
    SHORT cyLayout;
    SHORT s226;                          // RENDERDEVMODE 226
    SHORT sPaperWidth;                   // dmPaperWidth
    SHORT sPaperLength;                  // dmPaperLength
    RECTL rclPrintable;                  // RENDERDEVMODE 412..424
    SHORT cyGL2Render;                   // rendering height of the HP-GL/2 state
    SHORT sSheetPaperSize;               // paper code for later sheets (tmn_StartPage)
    LONG alSaved[4];                     // further saved words
};

// Text-position record (InitDEVSTATE: first field 0, the two others -1):
// current soft-font id, current primary height, current pitch.
struct DEVSTATE {
    LONG lFontId;
    LONG lHeight;
    LONG lPitch;
};

// ---- soft-font download table -------------------------------------------------------------

struct DLFONT {
    DWORD flFlags;                  // DLF_*
    ULONG iUniq;                    // FONTOBJ iUniq at download time
    ULONG iTTUniq;                  // FONTOBJ iTTUniq
    PVOID pvFontFile;               // TrueType file image
    ULONG flSim;                    // flFontType & 0x6000
    ULONG cGlyphs;                  // FONTOBJ_cGetAllGlyphHandles
    WORD awCode[PCL5_DL_CHARS];     // PCL character code of each downloaded character
    WORD wCodeCounter;              // last number used to form a code
    LONG lHeight;                   // point size x 100
    ULONG cNumGlyphs;               // maxp numGlyphs (scalable)
    WORD wLocFormat;                // head indexToLocFormat (scalable)
    LONG alDirection[2];            // text direction of the bitmaps; 0, 0 for scalable
    WORD awUnicode[PCL5_DL_CHARS];  // Unicode of each downloaded character; 0 ends
    ULONG ulFontNumber;             // slot number; id = 16000 + number
    ULONG cChars;                   // characters downloaded
    ULONG cbCharged;                // bytes charged to the budget
};

// One loaded resident-font resource {data, size}.
// One TrueType-to-device name mapping: an engine font's face name and the
// 0-based index of the resident device font that prints it.
struct TTDEVMAPENTRY {
    WCHAR szName[80];
    WCHAR wResidentIndex;
};
static_assert(sizeof(TTDEVMAPENTRY) == 162, "80 wide characters of name and one of index");

struct FONTRES {
    PVOID pvData;
    ULONG cbData;
};

// ---- raster conversion state and stretch information ---------------------------------------

struct RASCONV {
    WORD cxMatrix;                 // 8
    WORD cyMatrix;                 // 8
    const BYTE* pbMatrix;          // threshold matrix of the current halftone mode
    LONG bMirror;                  // horizontal mirror (set by _pcl_StretchBlt)
    BYTE* pbGrayRow;               // 65,536-byte gray row buffer
    BYTE* apbBuffer[5];            // five 64 KB buffers of the 0x50000-byte block
    BYTE abGrayR[256];             // i x 30 / 100
    BYTE abGrayG[256];             // i x 59 / 100
    BYTE abGrayB[256];             // i x 11 / 100 (255 raised by 1)
};

#define STRETCH_TABLE_SIZE 65536
struct STRETCHINFO {
    LONG cxDst;                    // whole (scaled) destination; 1 when empty
    LONG cyDst;
    LONG cxSrc;
    LONG cySrc;
    LONG xOffset;                  // visible part from the destination's top-left
    LONG yOffset;
    LONG cxVisible;                // at least 1
    LONG cyVisible;
    LONG alReserved[2];
    BYTE abXSteps[STRETCH_TABLE_SIZE];
    BYTE abYSteps[STRETCH_TABLE_SIZE];
};

// Font substitution entry as rebuilt from escape 0x7FFFFFEA: five pointers
// to the 32-byte fields (engine family name, regular, bold, italic,
// bold-italic selection strings).
struct FONTSUBST {
    const char* apsz[5];
};

// ---- the device record ---------------------------------------------------------------------

struct PCL5PDEV {
    DWORD dwTag;                         // "VRDH"
    FLONG flState;                       // PDEVF_*
    HANDLE hModule;                      // the driver file (EngLoadModule)
    HANDLE hPrinter;
    HDEV hdev;                           // from pcl_CompletePDEV
    PVOID pHeap;                         // allocation chain owning every block, the PDEV included
    HSURF hsurf;
    HPALETTE hpal;
    LONG cxDevice;                       // from GDIINFO after the landscape swap
    LONG cyDevice;
    LPWSTR pwszDocName;                  // heap copy of the document name
    LONG cPages;                         // page counter of the document
    LONG iBand;
    SIZEL sizlSurface;
    RENDERDEVMODE_PCL5 rdm;              // the 556-byte settings image copy
    // output context and page context of the command writer
    PDLDATA pdl;
    PAGECONTEXT pagectx;
    PCLCMDCACHE cmd;
    // HP-GL/2 state record and mode flags
    PCLINFO gl2;
    LONG lGL2Mode;                       // 1 while the printer is in HP-GL/2 mode
    LONG lGL2Companion;
    LONG lJobOpen;                       // job-open word (spool_start)
    // resident fonts
    SHORT cResidentFonts;                // RENDERDEVMODE 504
    SHORT cFontResources;                // always 0 in this build
    WORD awFontResId[PCL5_RESIDENT_FONTS_MAX];   // 1 .. 45
    FONTRES aFontRes[PCL5_RESIDENT_FONTS_MAX];
    // soft-font download table (255 records, then one slot per resident font)
    DLFONT* pDLFont;
    ULONG cDLFontSlots;                  // 255
    ULONG cDLFontsUsed;
    ULONG cbDLBudget;                    // 0x800000
    ULONG cbDLFree;
    ULONG cDLObjects;                    // object counters
    ULONG cDLChars;
    DEVSTATE devstate;                   // cached text selection
    LONG fPageEndDone;                   // the physical page end has been emitted
    // halftone tables and work states
    const BYTE* pbHTTableA;              // gray patterns of the halftone mode (abGrayPatterns)
    const BYTE* pbHTTableB;              // threshold matrix of the halftone mode
    BYTE abGrayPatterns[64][8];
    HTWORKSTATE htwork[2];
    WORKPOOL pool;
    // scaling and N-up
    LONG bScalingActive;                 // zoom-active flag
    LONG lScale;                         // 1/100 %, 10000 = 100 %
    LONG lOffsetX;                       // layout offsets in device pixels
    LONG lOffsetY;
    LONG lStripScale;                    // strip scale (10000-based, 0 = none)
    NUPLAYOUT nup;
    // raster conversion and compression
    RASCONV* pRasConv;
    BYTE* pbRasBuffers;                  // the 0x50000-byte block
    STRETCHINFO* pStretch;               // the 131,112-byte block
    RASTERSTATE* pRasterState;           // adaptive compression state
    LONG bRopUsesDest;                   // written by _pcl_BitBlt
    HVRASHOST rashost;                   // what the raster-kit adapters need
    // files
    WCHAR wszIniPath[PCL5_PATH_CCH];     // the renderer INI file (query type 5)
    WCHAR wszOverlayPath[PCL5_PATH_CCH];
    LONG bEscPath;                       // overlay path received by escape 0x7FFFFFF4
    PVOID pGSRD;                         // stream handle of the spool-record writer
    FRONTPDEV* pFrontPdev;               // first argument of every front callback
    BYTE bBandSent;                      // escape 0x7FFFFFE9
    DWORD dwJobId;
    DEVEXTEND devext;
    FONTSUBST* pFontSubst;               // escape 0x7FFFFFEA
    HGLOBAL hFontSubst;
    SHORT cFontSubst;
    SHORT sSavedHalftone;                // PCL5_SAVEDHT_NONE: nothing saved
    KITIMAGE* pKitImage;                 // raster-kit image session (SetHVHTObj)
    RECTL rclKitImage;                   // its rectangle (SetHVHTRect)
    LONG lDensity;                       // colour mapping of colours (SetDensityFlag), initial 1
    SHORT sOrientation;                  // dmOrientation at enable time
    // text output state
    FLOATOBJ_XFORM xformText;            // font transform of the current call
    LONG iCurChar;                       // current character index within the string
    LONG bSubstActive;
    LONG bSubstFixedPitch;
    char achSubstSelect[44];             // selection string of the substitution
    ULONG iCurDevFont;                   // current device-font identity
    LONG bCurDevLabel;
    LONG lLabelRun;                      // current label direction
    LONG lLabelRise;
    PVOID pTTDevMap;                     // list of TrueType-to-device name mappings (TTDEVMAPENTRY)
    DWORD hFrontHandle;                  // 32-bit handle of pFrontPdev (escape 0x7FFFFFF5)
    ULONG cTTDevMap;                     // entries of pTTDevMap
    // raster pages laid out at a scale (pages per sheet, zoom)
    LONG bGrayPage;                      // the engine draws the page in colour, the band output scales and halftones it
    SCALEDPAGE* pRasterLayout;           // the scaling pass under way (SendScaledRows)
    // the form's page on pages laid out at a scale (formlayout.cpp)
    LONG iFormPage;                      // 0 not read yet, 1 read (pbFormPage), -1 none to place
    BYTE* pbFormPage;                    // one bit a dot (1 white), cxDevice x cyDevice, from the chain
    LONG lFormDelta;                     // its bytes a row
    // reserved for later fields
    BYTE abReserved[60];
    DWORD dwTag2;                        // "VRDH"
};

static_assert(offsetof(PCL5PDEV, dwTag) == 0, "the front end reads the tag at offset 0");
static_assert(sizeof(RENDERDEVMODE_PCL5) == RENDERDEVMODE_PCL5_SIZE);

// ---- access --------------------------------------------------------------------------------

// TRUE when pdev is not null and both tags hold "VRDH".
BOOL bValidatePDEV(const PCL5PDEV* pdev);
inline PCL5PDEV* PdevOf(DHPDEV dhpdev) { return static_cast<PCL5PDEV*>(dhpdev); }
inline PCL5PDEV* PdevOf(SURFOBJ* pso) { return pso ? static_cast<PCL5PDEV*>(pso->dhpdev) : nullptr; }
// The settings image as bytes, for offset-named fields.
inline BYTE* RdmBytes(PCL5PDEV* pdev) { return reinterpret_cast<BYTE*>(&pdev->rdm); }
