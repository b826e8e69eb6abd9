// The PCL XL renderer's device record (XLPDEV) and the records kept in it:
// the core settings (XLCORESTATE), the page request (XLPAGEREC), the
// graphics-state cache (CGSSTATE with COLORSP and CLIPPATHSAVE), the N-up
// state (NUPSTATE), the tiling state (POSTERSTATE), the overlay record
// (OVERLAYREC) and the downloaded-font record (DLFONTREC) of the job
// buffer's font area.
//
// The XLPDEV lives in this process only, so it is a plain struct with host
// pointer widths. OVERLAYREC is the payload of escape 0x7FFFFFFA and keeps
// its 528-byte wire layout. The settings image is the front end's
// RENDERDEVMODE_PCLXL (vqcmn/frontpdev.h).
//
// Fields are only ever added, never removed or renamed.
#pragma once

#include <cstddef>

#include "raster/kitadapt.h"
#include "raster/scaledpage.h"
#include "rx/winddi.h"
#include "rx/wintypes.h"
#include "vqcmn/frontpdev.h"

// ---- tags, sizes, flags ---------------------------------------------------------------

#define XLPDEV_TAG 0x50584C44u              // "DLXP" in memory
#define XL_POOL_TAG 0x64766844u             // "Dhvd": the kernel build's blocks

// flStatus
#define XLS_DOCSTARTED 0x00000001u          // document started
#define XLS_CARRIED 0x00000004u             // the record continues a job after a reset
#define XLS_PAGESUPPRESSED 0x00000008u      // the current page is suppressed
#define XLS_PAGESTARTED 0x00000010u         // page started
#define XLS_WATERMARK 0x00000020u           // watermark drawing in progress
#define XLS_ESC_F9 0x00000040u              // set by escape 0x7FFFFFF9
#define XLS_OUTPUTOFF 0x00000080u           // job output suppressed by escape 0x7FFFFFF5
#define XLS_RAWBLOCK 0x00000100u            // a raw block of escape 0x7FFFFFF4 is held
#define XLS_NOFORM 0x00000200u              // the form to make cannot be made: no page, nothing output
#define XLS_PAGESTORE 0x40000000u           // page-data store open
#define XLS_BANDSTORE 0x80000000u           // band store open

// The job buffer and its parts.
#define XL_JOBBUFFER_SIZE 0x210400u         // 2,163,712 bytes
#define XLJB_SCRATCH 0                      // 1 MB scratch rows and arrays
#define XLJB_CLIPPATH 1                     // 1 MB copy of the current clip path
#define XLJB_PALETTE 2                      // 1 KB colour palettes
#define XLJB_FONTS 3                        // downloaded-font records
#define XLJB_PARTS 4

// Protocol-version words (RENDERDEVMODE_PCLXL::wProtocolClass).
#define XL_PROTOCOL_1_1 0x010A
#define XL_PROTOCOL_2_0 0x0200
#define XL_PROTOCOL_2_1 0x020A

// Page attribute mask (XLPAGEREC::wFlags, RENDERDEVMODE_PCLXL::sEmitFlags).
#define XLPF_ORIENTATION 0x01
#define XLPF_MEDIASIZE 0x02
#define XLPF_MEDIASOURCE 0x04
#define XLPF_DUPLEX 0x08
#define XLPF_COPIES 0x10

// Colour spaces of COLORSP.
#define CSP_GRAY 2
#define CSP_RGB 3

// Brush and pen kinds of CGSSTATE.
#define CGSK_SOLID 0
#define CGSK_NULL 1
#define CGSK_PATTERN 3
#define CGSK_UNKNOWN 0xFFFF

// Clip kinds of CGSSTATE.
#define CGSC_PAGE 0
#define CGSC_RECT 1
#define CGSC_PATH 3

#define CGS_DASH_MAX 50
#define CGS_PALETTE_MAX 256
#define CGS_FONTNAME_SIZE 32
#define CLIPPATH_BUFFER_SIZE 0x100000u

#define DLFONT_FACE_SIZE 32
#define DLFONT_CODES 4096
#define DLFONT_BITMAP_HEADER_CHARS 1024   // the most characters a bitmap font header declares

#define POSTER_MAX_TILES 255

#define OVERLAYREC_SIZE 528

#pragma pack(push, 1)
// The overlay request (escape 0x7FFFFFFA), 528 bytes.
struct OVERLAYREC {
    BYTE bMode;                      // 0 1 none, 2 create, 3 every page, 4 first page only
    BYTE abZero[3];                  // 1
    WCHAR wszPath[260];              // 4 zero-terminated
    DWORD cbFile;                    // 524
};
#pragma pack(pop)
static_assert(sizeof(OVERLAYREC) == OVERLAYREC_SIZE);
static_assert(offsetof(OVERLAYREC, wszPath) == 4);
static_assert(offsetof(OVERLAYREC, cbFile) == 524);

// A colour description (images, patterns, the current colour space).
struct COLORSP {
    DWORD dwSpace;                   // CSP_GRAY or CSP_RGB
    DWORD dwBits;                    // 1, 4, 8 or 24
    DWORD cEntries;                  // palette entries, 0 for direct colour
    ULONG* pulPalette;               // 0x00BBGGRR entries; not owned
};

// The copy of the last clip path (filled by the path conversion).
struct CLIPPATHSAVE {
    BYTE* pbData;                    // the saved records, or null
    ULONG cCurves;
    ULONG cPoints;
    ULONG cb;
    BYTE* pbBuffer;                  // the job buffer's clip-path part
};

// A realised pattern brush (the driver's part of a pattern BRUSHOBJ). The
// palette, the translation entries and the pattern bits follow the record
// in the same allocation; the pointers point there.
struct XLRBRUSH {
    ULONG ulPageCount;               // page counter at download
    ULONG ulPageSerial;              // page serial at download
    ULONG ulPatternId;
    COLORSP cs;
    ULONG* pulXlate;                 // copy of the translation vector, or null
    SURFOBJ so;                      // copy of the pattern surface, bits in the record
    ULONG ulPixelOrder;              // PAL_RGB or PAL_BGR (direct colour)
    ULONG ulShift;                   // the pattern is enlarged 2^shift times
    ULONG flBitmap;                  // image-writer flags (raster pattern, compression, ...)
};

// A brush realised for the raster page the engine draws (nothing is
// downloaded there): the level of the renderer's dither cell it holds (a
// colour the engine dithered for a one-bit page), else -1.
struct XLRASTERBRUSH {
    DWORD dwTag;                     // XLRASTERBRUSH_TAG
    LONG lDitherLevel;
};
#define XLRASTERBRUSH_TAG 0x42525852u   // "RXRB"

// The graphics-state cache: the last value of every state operator sent.
struct CGSSTATE {
    BYTE bRop3;                      // 252
    BYTE bFillMode;                  // selector, 0
    USHORT usPenWidth;               // 1
    BYTE bLineCap;                   // selector, 1
    BYTE bLineJoin;                  // selector, 1
    USHORT usMiterLimit;             // 10
    ULONG cDash;                     // 0 solid
    ULONG ulDashOffset;
    USHORT ausDash[CGS_DASH_MAX];
    DWORD dwSpace;                   // the current COLORSP without its palette pointer
    DWORD dwBits;
    DWORD cEntries;
    ULONG aulPalette[CGS_PALETTE_MAX];
    ULONG ulBrushKind;               // CGSK_*
    ULONG ulBrushColor;
    ULONG ulBrushPattern;
    ULONG ulPenKind;
    ULONG ulPenColor;
    ULONG ulPenPattern;
    USHORT usSourceTx;               // selector, 1
    USHORT usPaintTx;                // selector, 1
    ULONG ulClipKind;                // CGSC_*
    ULONG ulClipUniq;
    LONG alClipRect[4];
    CLIPPATHSAVE clipPath;
    CHAR szFontName[CGS_FONTNAME_SIZE];
    double dCharSize;
    USHORT usSymbolSet;              // 0xFFFF: no font
    SHORT sFontSuffix;               // 0xFFFF: no font
    float fShearX;
    float fShearY;
    float fBold;
    float fScaleX;                   // 1.0
    SHORT sCharAngle;
    BYTE bCharSubMode;
    BYTE bWritingMode;
    BYTE bTransformMark;             // a shear or scale was sent
};

// The attributes of the next BeginPage.
struct XLPAGEREC {
    USHORT wFlags;                   // XLPF_*
    SHORT sMediaSize;                // PCL XL code, -1: map the paper code
    SHORT sPaper;                    // DEVMODE paper code
    USHORT usCustomWidth;            // tenths of a millimetre
    USHORT usCustomLength;
    SHORT sPxlOrientation;           // PCL XL code, -1: derive
    SHORT sMediaSource;              // PCL XL code, -1: map the bin
    SHORT sBin;                      // DEVMODE bin
    SHORT sDuplex;                   // DEVMODE duplex
    SHORT sOrientation;              // 1 portrait, 2 landscape
    BYTE bReverse;
    BYTE bValid;                     // 0: no BeginPage
    LONG lOriginX;                   // written as their low 16 bits
    LONG lOriginY;
    USHORT usColor;                  // dmColor
};

// The N-up state.
struct NUPSTATE {
    DWORD dwInitialised;
    DWORD dwScale;                   // 1/10000
    BYTE bCells;
    USHORT usOrientation;
    BYTE bGridStyle;
    BYTE bFrameStyle;
    USHORT usGridWidth;
    USHORT usFrameWidth;
    USHORT usPrintableWidth;
    USHORT usPrintableHeight;
    RECTL* prclCells;
    RECTL* prclPages;
    RECTL* prclImages;
    POINTL* pptlOrigins;
    ULONG* pulCellSize;              // width, height
    ULONG* pulUsableSize;            // width, height
    HGLOBAL hBlock;                  // n x 56 + 16 bytes holding the six arrays
    ULONG ulCells;                   // cells per sheet (bCells wraps at 256)
};

// The tiling (poster) state.
struct POSTERSTATE {
    POINTL aptlTiles[POSTER_MAX_TILES];
    LONG lStepX;
    LONG lStepY;
    BYTE bTiles;
    signed char cResShift;
    RECTL rclPrintable;
    LONG alSize[2];
    LONG lScale;                     // 1/10000
    BYTE bTileIndex;
};

// The core settings.
struct XLCORESTATE {
    HGLOBAL hOptionTable;            // 24-byte option records
    BYTE abOptions[148];
    BYTE abOverlay[1568];
    BYTE abTonerSave[8];             // EE 55 BB 55 EE 55 BB 55
    LONG lItalicShear;               // 309017 (10^-6)
    LONG lBoldValue;                 // 10000 (10^-6)
    ULONG ulDownloadLimit;           // 8388608
    SHORT sSecondPassPaper;          // -1
    SHORT sSecondPassTray;           // 4
    SHORT sTrailingPaper;            // 0
    SHORT sTrailingTray;             // 0
    USHORT usEscapeValue;
    USHORT usWorkBufferSize;         // 0: 64 KB
    BYTE bKeepFonts;                 // 1
    BYTE bTrailingPage;              // 0
    BYTE bHalftoneCaps;              // 0
    BYTE bJobTail;                   // 2
    BYTE bTrueTypeForm;              // 1
    BYTE bSubstMode;                 // 1
    BYTE bNupSetup;                  // 1
    BYTE bJobHeaderTiming;           // 0
    BYTE bSessionPatterns;           // 0
    BYTE bCharsetCheck;              // 1
    BYTE bTextOptions;               // 0x99
    BYTE bFeatures;                  // 0xFF
    BYTE bBoldDivisor;               // 40
    BYTE bTextFlags;                 // 0x35
    FRONTCALLBACKSXL cb;             // slots 0 to 8 and 10 to 14 (9 is not kept)
    DWORD dwCallbackState;           // bit 0 start of document, bit 1 job header, bit 2 page begun
};

// One downloaded font (an array of them fills the job buffer's font part).
struct DLFONTREC {
    ULONG ulKey;                     // iTTUniq (outline) or iUniq (bitmap)
    USHORT usIndex;                  // own array index: the ":" suffix of the font name
    LONG lInUse;                     // 1 once the header was sent
    CHAR szFace[DLFONT_FACE_SIZE];
    BYTE abDownloaded[DLFONT_CODES / 8];
    USHORT ausCodes[DLFONT_CODES];   // 0xFFFF: first free entry
    USHORT usGlyphs;
    SHORT sLocaFormat;
    PVOID pvFontFile;
    PVOID pifi;
    ULONG ulMemberOffset;
    ULONG ulUsage;
    ULONG ulBytes;
    ULONG ulFileSize;
    ULONG ulKind;                    // what the key is of: 3 outline (iTTUniq), 4 bitmap (iUniq)
};

struct XLJOBPART {
    BYTE* pb;
    ULONG cb;
};

// The renderer's device record.
// The NT 4.0 kernel build (RUVAXG1) keeps no job identifier (nothing in
// kernel mode speaks to the spooler about the job), so its tag stands first;
// it keeps the path of the driver's INI file, which the overlay step reads.
struct XLPDEV {
#if !defined(RX_NT4_KERNEL)
    DWORD dwJobId;
#endif
    DWORD dwTag;                     // XLPDEV_TAG
    DWORD flStatus;                  // XLS_*
    RENDERDEVMODE_PCLXL rdm;         // the settings image
    FRONTPDEV* pFrontPdev;           // the front's record (callback argument)
    HANDLE hDriverModule;
    PVOID pHeap;                     // the private allocation chain
    HANDLE hPrinter;
    HDEV hdev;
    HSURF hsurf;
    HPALETTE hpal;
    PVOID pDevFonts;                 // device-font table, or null
    HGLOBAL hJobBuffer;
    XLJOBPART aJob[XLJB_PARTS];      // XLJB_*
    LPWSTR pwszDocName;
    PVOID pGlyphSet;
    CGSSTATE cgs;
    XLPAGEREC page;
    USHORT usPageSerial;             // physical pages begun
    ULONG ulPageCount;               // logical pages started in the session
    PVOID hSpool;                    // the spool-record writer's stream handle
    USHORT usNextPatternId;
    USHORT usFontRecords;            // DLFONTREC slots used (high-water mark)
    ULONG ulByteTotal;               // bytes asked of the sink, modulo 2^32
    PVOID pSubst;                    // font substitution records
    USHORT cSubst;
    USHORT usOrientation;            // 1 portrait, 2 landscape
    USHORT usResX;                   // dots per inch: the UnitsPerMeasure of the session
    USHORT usResY;
    ULONG ulCopies;
    ULONG ulTonerWidth;
    ULONG ulTonerHeight;
    BYTE* pbTonerPattern;
    NUPSTATE nup;
    ULONG ulPageRows;
    ULONG ulBand;
    POSTERSTATE poster;
    OVERLAYREC overlay;
    ULONG cbRawBlock;
    PVOID pvRawBlock;
    BYTE bTint;
    BYTE bTintGiven;
    LONG lPageScale;                 // 1/10000
    LONG lOriginX;
    LONG lOriginY;
    // Raster output of a one-bit device laid out smaller than the page
    // (pages per sheet, a zoom below 100 %): the engine draws the page in
    // colour, the band output scales it into its place on the sheet and
    // halftones it once (raster/scaledpage.h).
    LONG bColourPage;
    SCALEDPAGE* pScaledPage;         // the pass under way
    ULONG ulScaledRop;               // ROP4 of its blocks
    LONG bScaledOnSheet;             // its blocks lie on the sheet (else on the page, under the device transform)
    XLCORESTATE core;
    ULONG ulRopUsesDest;
    PVOID pHalftone;
    HVRASHOST rashost;               // the raster kit adapters' part (PCL XL generation)
    ULONG ulColorMapping;
    PVOID pNupSurfaces;
    ULONG cNupSurfaces;
    PVOID pNupSurfaceArrays;
    // Writer state.
    BYTE bPageStoreState;            // 32 or more: raw writes go into the nested store (record 13)
    BYTE bSessionOpen;               // BeginSession written, EndSession not yet
    ULONG ulOutputFault;             // non-zero once a write failed: later writes are dropped
    DWORD dwOutputError;             // the system's reason for that first failure (0: none given)
    // Hatch surfaces handed to GDI (vector output).
    ULONG cHatch;                    // entries of the two arrays
    HSURF* phsurfHatch;              // owned handles (0: not made)
    SURFOBJ** ppsoHatch;             // their locked surfaces
    // Overlay state of the job.
    BYTE bOverlayReady;              // 1: set up (file opened or capturing)
    BYTE bOverlayLoaded;             // 1: the stream was downloaded
    BYTE bOverlayGSOpen;             // 1: a form being made holds its PushGS (PopGS at its end)
    BYTE bJobOpened;                 // 1: the job opening was written
    BYTE bSessionPending;            // 1: the session waits for the first page's overlay record
    // The form's page read back from the form file for pages laid out
    // smaller than themselves (formpage.cpp), once per job.
    LONG iFormPage;                  // 0 not read, 1 read, -1 none: the form's stream is run
    BYTE* pbFormPage;                // one bit a dot, 0 ink (from the private heap)
    LONG lFormDelta;
    SIZEL sizlFormPage;
#if defined(RX_NT4_KERNEL)
    WCHAR wszIniPath[260];           // the driver's INI file (empty: the query failed)
#endif
    DWORD dwTagEnd;                  // XLPDEV_TAG
};

// TRUE when the record is not null and both tags hold.
inline BOOL bValidateXlPDEV(const XLPDEV* p) {
    return p && p->dwTag == XLPDEV_TAG && p->dwTagEnd == XLPDEV_TAG;
}
