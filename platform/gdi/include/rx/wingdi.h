// GDI records and constants shared by the application side and the DDI:
// fonts, colour adjustment, gradient vertices, palettes, transforms, mix and
// raster-operation codes, stretch modes, character sets.
//
// Records that appear in stored data keep the 32-bit Windows layout (checked
// below); records that only live in memory keep the host pointer width.
#pragma once

#include "rx/wintypes.h"

// ---- fonts -------------------------------------------------------------------
#define LF_FACESIZE 32
#define LF_FULLFACESIZE 64

#pragma pack(push, 1)
struct LOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};
#pragma pack(pop)
static_assert(sizeof(LOGFONTW) == 92);
static_assert(offsetof(LOGFONTW, lfFaceName) == 28);
using PLOGFONTW = LOGFONTW*;
using LPLOGFONTW = LOGFONTW*;

#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_HEAVY 900

#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define SHIFTJIS_CHARSET 128
#define HANGEUL_CHARSET 129
#define GB2312_CHARSET 134
#define CHINESEBIG5_CHARSET 136
#define OEM_CHARSET 255
#define JOHAB_CHARSET 130
#define HEBREW_CHARSET 177
#define ARABIC_CHARSET 178
#define GREEK_CHARSET 161
#define TURKISH_CHARSET 162
#define VIETNAMESE_CHARSET 163
#define THAI_CHARSET 222
#define EASTEUROPE_CHARSET 238
#define RUSSIAN_CHARSET 204
#define MAC_CHARSET 77
#define BALTIC_CHARSET 186

#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE (0 << 4)
#define FF_ROMAN (1 << 4)
#define FF_SWISS (2 << 4)
#define FF_MODERN (3 << 4)
#define FF_SCRIPT (4 << 4)
#define FF_DECORATIVE (5 << 4)

#define OUT_DEFAULT_PRECIS 0
#define OUT_TT_PRECIS 4
#define OUT_TT_ONLY_PRECIS 7
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4

// PANOSE classification, 10 bytes.
#pragma pack(push, 1)
struct PANOSE {
    BYTE bFamilyType;
    BYTE bSerifStyle;
    BYTE bWeight;
    BYTE bProportion;
    BYTE bContrast;
    BYTE bStrokeVariation;
    BYTE bArmStyle;
    BYTE bLetterform;
    BYTE bMidline;
    BYTE bXHeight;
};
#pragma pack(pop)
static_assert(sizeof(PANOSE) == 10);

// ---- colour --------------------------------------------------------------------
struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};
static_assert(sizeof(PALETTEENTRY) == 4);
using PPALETTEENTRY = PALETTEENTRY*;
using LPPALETTEENTRY = PALETTEENTRY*;

// A logical palette: the version (0x300) and palNumEntries entries.
struct LOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
};
static_assert(sizeof(LOGPALETTE) == 8);

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

// Colour adjustment handed to the stretch calls (24 bytes).
struct COLORADJUSTMENT {
    WORD caSize;
    WORD caFlags;
    WORD caIlluminantIndex;
    WORD caRedGamma;
    WORD caGreenGamma;
    WORD caBlueGamma;
    WORD caReferenceBlack;
    WORD caReferenceWhite;
    SHORT caContrast;
    SHORT caBrightness;
    SHORT caColorfulness;
    SHORT caRedGreenTint;
};
static_assert(sizeof(COLORADJUSTMENT) == 24);
using PCOLORADJUSTMENT = COLORADJUSTMENT*;

#define CA_NEGATIVE 0x0001
#define CA_LOG_FILTER 0x0002
#define ILLUMINANT_DEVICE_DEFAULT 0
#define RGB_GAMMA_MIN 2500
#define RGB_GAMMA_MAX 65000
#define REFERENCE_WHITE_MIN 6000
#define REFERENCE_WHITE_MAX 10000
#define REFERENCE_BLACK_MIN 0
#define REFERENCE_BLACK_MAX 4000

// ---- gradients ---------------------------------------------------------------------
using COLOR16 = USHORT;
struct TRIVERTEX {
    LONG x;
    LONG y;
    COLOR16 Red;
    COLOR16 Green;
    COLOR16 Blue;
    COLOR16 Alpha;
};
static_assert(sizeof(TRIVERTEX) == 16);
using PTRIVERTEX = TRIVERTEX*;
struct GRADIENT_TRIANGLE {
    ULONG Vertex1;
    ULONG Vertex2;
    ULONG Vertex3;
};
struct GRADIENT_RECT {
    ULONG UpperLeft;
    ULONG LowerRight;
};
#define GRADIENT_FILL_RECT_H 0x00000000
#define GRADIENT_FILL_RECT_V 0x00000001
#define GRADIENT_FILL_TRIANGLE 0x00000002
#define GRADIENT_FILL_OP_FLAG 0x000000ff

// ---- world transform -----------------------------------------------------------------
struct XFORM {
    float eM11;
    float eM12;
    float eM21;
    float eM22;
    float eDx;
    float eDy;
};

// ---- mixes, raster operations, stretch modes, hatches ---------------------------------
#define R2_BLACK 1
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

// Ternary raster operations in their 32-bit form (ROP3 in bits 16-23).
#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define SRCERASE 0x00440328u
#define NOTSRCCOPY 0x00330008u
#define NOTSRCERASE 0x001100A6u
#define MERGECOPY 0x00C000CAu
#define MERGEPAINT 0x00BB0226u
#define PATCOPY 0x00F00021u
#define PATPAINT 0x00FB0A09u
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

#define TRANSPARENT 1
#define OPAQUE 2

#define ALTERNATE 1
#define WINDING 2

// ======================================================================================
// The application side: device contexts, GDI objects and the drawing calls an
// application prints with. A printer DC ("WINSPOOL" or no driver name, and a
// printer of the spooler store) loads the printer's graphics library from the
// driver directory and turns each call into the DDI call the library hooks,
// or into the engine's own rendering into its surface. Memory DCs draw into
// bitmaps with the engine.
//
// Coordinates are logical units, mapped to device pixels by the DC's mapping
// mode (MM_TEXT by default: one unit is one pixel of the driver's resolution).
// ======================================================================================

// ---- results, object types, stock objects ---------------------------------------------
#define GDI_ERROR 0xFFFFFFFFu
#define HGDI_ERROR (reinterpret_cast<HGDIOBJ>(static_cast<LONG_PTR>(-1)))
#define CLR_INVALID 0xFFFFFFFFu
#ifndef ERROR
#define ERROR 0
#endif
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_ERROR 0
#ifndef ERROR_CAN_NOT_COMPLETE
#define ERROR_CAN_NOT_COMPLETE 1003L
#endif

#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_METADC 4
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_METAFILE 9
#define OBJ_MEMDC 10
#define OBJ_EXTPEN 11
#define OBJ_ENHMETADC 12
#define OBJ_ENHMETAFILE 13

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
#define DC_BRUSH 18
#define DC_PEN 19

// ---- pens ----------------------------------------------------------------------------
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define PS_USERSTYLE 7
#define PS_ALTERNATE 8
#define PS_STYLE_MASK 0x0000000F
#define PS_ENDCAP_ROUND 0x00000000
#define PS_ENDCAP_SQUARE 0x00000100
#define PS_ENDCAP_FLAT 0x00000200
#define PS_ENDCAP_MASK 0x00000F00
#define PS_JOIN_ROUND 0x00000000
#define PS_JOIN_BEVEL 0x00001000
#define PS_JOIN_MITER 0x00002000
#define PS_JOIN_MASK 0x0000F000
#define PS_COSMETIC 0x00000000
#define PS_GEOMETRIC 0x00010000
#define PS_TYPE_MASK 0x000F0000

struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;   // x is the width
    COLORREF lopnColor;
};
struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;   // hatch style, or the HBITMAP / packed DIB of a pattern
};
struct EXTLOGPEN {
    DWORD elpPenStyle;
    DWORD elpWidth;
    UINT elpBrushStyle;
    COLORREF elpColor;
    ULONG_PTR elpHatch;
    DWORD elpNumEntries;
    DWORD elpStyleEntry[1];
};
using PLOGPEN = LOGPEN*;
using PLOGBRUSH = LOGBRUSH*;

// ---- brushes --------------------------------------------------------------------------
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define BS_INDEXED 4
#define BS_DIBPATTERN 5
#define BS_DIBPATTERNPT 6
#define BS_PATTERN8X8 7
#define BS_DIBPATTERN8X8 8

// ---- bitmaps and DIBs ------------------------------------------------------------------
#define BI_RGB 0
#define BI_RLE8 1
#define BI_RLE4 2
#define BI_BITFIELDS 3
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1
#define CBM_INIT 0x04

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};
using PBITMAP = BITMAP*;

// DIB headers keep their file layout (they are read from BMP files).
#pragma pack(push, 2)
struct BITMAPFILEHEADER {
    WORD bfType;   // "BM"
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

struct BITMAPCOREHEADER {
    DWORD bcSize;   // 12
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
};
static_assert(sizeof(BITMAPCOREHEADER) == 12);

struct BITMAPINFOHEADER {
    DWORD biSize;   // 40 (or larger for the V4 and V5 headers)
    LONG biWidth;
    LONG biHeight;  // > 0 bottom-up, < 0 top-down
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);
using PBITMAPINFOHEADER = BITMAPINFOHEADER*;
using LPBITMAPINFOHEADER = BITMAPINFOHEADER*;

struct RGBTRIPLE {
    BYTE rgbtBlue;
    BYTE rgbtGreen;
    BYTE rgbtRed;
};
static_assert(sizeof(RGBTRIPLE) == 3);

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];   // colour table, or three DWORD masks for BI_BITFIELDS
};
using PBITMAPINFO = BITMAPINFO*;
using LPBITMAPINFO = BITMAPINFO*;
struct BITMAPCOREINFO {
    BITMAPCOREHEADER bmciHeader;
    RGBTRIPLE bmciColors[1];
};

struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};

// ---- regions and clipping ------------------------------------------------------------------
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5

// ---- mapping modes ---------------------------------------------------------------------------
#define MM_TEXT 1
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8

// ---- text ---------------------------------------------------------------------------------------
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
#define TA_RTLREADING 256
#define TA_MASK (TA_BASELINE | TA_CENTER | TA_UPDATECP | TA_RTLREADING)

#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
#define ETO_GLYPH_INDEX 0x0010
#define ETO_RTLREADING 0x0080
#define ETO_IGNORELANGUAGE 0x1000
#define ETO_PDY 0x2000

struct TEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
static_assert(sizeof(TEXTMETRICW) == 60);
using PTEXTMETRICW = TEXTMETRICW*;
using LPTEXTMETRICW = TEXTMETRICW*;
struct NEWTEXTMETRICW : TEXTMETRICW {
    DWORD ntmFlags;
    UINT ntmSizeEM;
    UINT ntmCellHeight;
    UINT ntmAvgWidth;
};
struct ENUMLOGFONTW {
    LOGFONTW elfLogFont;
    WCHAR elfFullName[LF_FULLFACESIZE];
    WCHAR elfStyle[LF_FACESIZE];
};

// tmPitchAndFamily bits (TMPF_FIXED_PITCH is set for variable-pitch fonts).
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04
#define TMPF_DEVICE 0x08
#define NTM_REGULAR 0x00000040
#define NTM_BOLD 0x00000020
#define NTM_ITALIC 0x00000001
#define RASTER_FONTTYPE 0x0001
#define DEVICE_FONTTYPE 0x0002
#define TRUETYPE_FONTTYPE 0x0004

// Enumeration callback: the font's ENUMLOGFONTW and NEWTEXTMETRICW (passed as
// their first members), its type, and the caller's value; 0 stops.
using FONTENUMPROCW = int (*)(const LOGFONTW* lpelf, const TEXTMETRICW* lpntm, DWORD FontType, LPARAM lParam);

// ---- device capabilities (GetDeviceCaps) --------------------------------------------------------
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMMARKERS 20
#define NUMFONTS 22
#define NUMCOLORS 24
#define PDEVICESIZE 26
#define CURVECAPS 28
#define LINECAPS 30
#define POLYGONALCAPS 32
#define TEXTCAPS 34
#define CLIPCAPS 36
#define RASTERCAPS 38
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define SCALINGFACTORX 114
#define SCALINGFACTORY 115
#define SHADEBLENDCAPS 120
#define COLORMGMTCAPS 121

#define RC_BITBLT 0x0001
#define RC_BANDING 0x0002
#define RC_SCALING 0x0004
#define RC_BITMAP64 0x0008
#define RC_GDI20_OUTPUT 0x0010
#define RC_DI_BITMAP 0x0080
#define RC_PALETTE 0x0100
#define RC_DIBTODEV 0x0200
#define RC_BIGFONT 0x0400
#define RC_STRETCHBLT 0x0800
#define RC_FLOODFILL 0x1000
#define RC_STRETCHDIB 0x2000
#define RC_OP_DX_OUTPUT 0x4000
#define RC_DEVBITS 0x8000
#define CC_NONE 0
#define CC_CIRCLES 1
#define CC_PIE 2
#define CC_CHORD 4
#define CC_ELLIPSES 8
#define CC_WIDE 16
#define CC_STYLED 32
#define CC_WIDESTYLED 64
#define CC_INTERIORS 128
#define CC_ROUNDRECT 256
#define LC_NONE 0
#define LC_POLYLINE 2
#define LC_MARKER 4
#define LC_POLYMARKER 8
#define LC_WIDE 16
#define LC_STYLED 32
#define LC_WIDESTYLED 64
#define LC_INTERIORS 128
#define PC_NONE 0
#define PC_POLYGON 1
#define PC_RECTANGLE 2
#define PC_WINDPOLYGON 4
#define PC_SCANLINE 8
#define PC_WIDE 16
#define PC_STYLED 32
#define PC_WIDESTYLED 64
#define PC_INTERIORS 128
#define CP_NONE 0
#define CP_RECTANGLE 1
#define CP_REGION 2

// ---- printing -----------------------------------------------------------------------------------
struct DOCINFOW {
    int cbSize;
    LPCWSTR lpszDocName;
    LPCWSTR lpszOutput;     // a file or port that replaces the printer's port, or null
    LPCWSTR lpszDatatype;
    DWORD fwType;
};
using LPDOCINFOW = DOCINFOW*;

#define SP_NOTREPORTED 0x4000
#define SP_ERROR (-1)
#define SP_APPABORT (-2)
#define SP_USERABORT (-3)
#define SP_OUTOFDISK (-4)
#define SP_OUTOFMEMORY (-5)
#define ED_ABORTDOC 1   // DrvEndDoc: the document was aborted

// Escape codes handled by GDI itself (the rest go to the driver's DrvEscape).
#define NEWFRAME 1
#define ABORTDOC 2
#define SETABORTPROC 9
#define STARTDOC 10
#define ENDDOC 11
#define QUERYESCSUPPORT 8
#define GETPHYSPAGESIZE 12
#define GETPRINTINGOFFSET 13
#define PASSTHROUGH 19
#define GETTECHNOLOGY 20
#define SETCOPYCOUNT 17
using ABORTPROC = BOOL (*)(HDC hdc, int iError);

// Document events: the printer-interface library's DrvDocumentEvent is
// called with these codes and argument shapes.
//   CREATEDCPRE   hdc null; pvIn DOCEVENT_CREATEDCPRE; pvOut a PDEVMODEW the
//                 library may set to a DEVMODE of its own (kept until CREATEDCPOST)
//   CREATEDCPOST  pvIn the address of that PDEVMODEW (null when none was set)
//   RESETDCPRE    pvIn the address of the new PDEVMODEW; pvOut as CREATEDCPRE
//   RESETDCPOST   pvIn the address of the PDEVMODEW given out at RESETDCPRE
//   STARTDOC      pvIn the address of the application's DOCINFOW pointer
//   STARTDOCPOST  pvIn a ULONG with the job id
//   ESCAPE        pvIn DOCEVENT_ESCAPE; pvOut/cbOut the application's output
//   the others    no arguments
// Sizes of pointer arguments are sizeof(void*). Results: DOCUMENTEVENT_SUCCESS,
// DOCUMENTEVENT_UNSUPPORTED, DOCUMENTEVENT_FAILURE (the call fails).
#define DOCUMENTEVENT_FIRST 1
#define DOCUMENTEVENT_CREATEDCPRE 1
#define DOCUMENTEVENT_CREATEDCPOST 2
#define DOCUMENTEVENT_RESETDCPRE 3
#define DOCUMENTEVENT_RESETDCPOST 4
#define DOCUMENTEVENT_STARTDOC 5
#define DOCUMENTEVENT_STARTDOCPRE 5
#define DOCUMENTEVENT_STARTPAGE 6
#define DOCUMENTEVENT_ENDPAGE 7
#define DOCUMENTEVENT_ENDDOC 8
#define DOCUMENTEVENT_ENDDOCPRE 8
#define DOCUMENTEVENT_ABORTDOC 9
#define DOCUMENTEVENT_DELETEDC 10
#define DOCUMENTEVENT_ESCAPE 11
#define DOCUMENTEVENT_ENDDOCPOST 12
#define DOCUMENTEVENT_STARTDOCPOST 13
#define DOCUMENTEVENT_LAST 14
#define DOCUMENTEVENT_SUCCESS 1
#define DOCUMENTEVENT_UNSUPPORTED 0
#define DOCUMENTEVENT_FAILURE (-1)

struct DOCEVENT_CREATEDCPRE {
    PWSTR pszDriver;
    PWSTR pszDevice;
    DEVMODEW* pdm;
    BOOL bIC;
};
struct DOCEVENT_ESCAPE {
    int iEscape;
    int cjInput;
    PVOID pvInData;
};
using PFN_DrvDocumentEvent = int (*)(HANDLE hPrinter, HDC hdc, int iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                                     PVOID pvOut);

// ---- platform call (not Windows): watching a library's escapes -----------
// Tests: every ExtEscape that the printer-interface library sends from
// inside a document event is reported with the event, the code, the sizes
// and the result. A null recorder stops the reports.
using RXEVENTESCAPEPROC = void (*)(void* ctx, int event, int iEscape, int cjInput, int cjOutput, int result);
RXAPI void RxSetEventEscapeRecorder(RXEVENTESCAPEPROC proc, void* ctx);

// ---- device contexts ----------------------------------------------------------------------------
// pwszDriver "WINSPOOL" (any case) or null, pwszDevice a printer of the
// spooler store, pszPort null (as on Windows it does not redirect the
// output; when given it is the driver's logical address), pdm the DEVMODE
// (null: the printer's). Fails with the cause in GetLastError (unknown
// printer, graphics library missing, driver refusal).
RXAPI HDC CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm);
// A DC for queries only: the same as CreateDCW (drawing is allowed).
RXAPI HDC CreateICW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm);
// A memory DC compatible with hdc (null: a 24-bit, 96-dpi display). It
// starts with a 1 x 1 monochrome bitmap selected.
RXAPI HDC CreateCompatibleDC(HDC hdc);
RXAPI BOOL DeleteDC(HDC hdc);
RXAPI HDC ResetDCW(HDC hdc, const DEVMODEW* lpdm);
RXAPI int GetDeviceCaps(HDC hdc, int index);
RXAPI int SaveDC(HDC hdc);
RXAPI BOOL RestoreDC(HDC hdc, int nSavedDC);

// ---- printing -----------------------------------------------------------------------------------
RXAPI int StartDocW(HDC hdc, const DOCINFOW* lpdi);
RXAPI int StartPage(HDC hdc);
RXAPI int EndPage(HDC hdc);
RXAPI int EndDoc(HDC hdc);
RXAPI int AbortDoc(HDC hdc);
RXAPI int SetAbortProc(HDC hdc, ABORTPROC proc);
RXAPI int ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData);
RXAPI int Escape(HDC hdc, int iEscape, int cjIn, LPCSTR pvIn, LPVOID pvOut);

// ---- objects ------------------------------------------------------------------------------------
RXAPI HGDIOBJ GetStockObject(int i);
RXAPI HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
RXAPI BOOL DeleteObject(HGDIOBJ ho);
// Logical palettes. The screen is a true-colour device: a realised palette
// maps no entry into a system palette (RealizePalette answers 0) and colours
// are drawn as they are given. GetObjectW of a palette gives its entry count
// (a WORD); DEFAULT_PALETTE is the stock palette of the 20 static colours.
RXAPI HPALETTE CreatePalette(const LOGPALETTE* plpal);
RXAPI HPALETTE SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd);
RXAPI UINT RealizePalette(HDC hdc);
// The entries from iStart on (at most nEntries), or with a null pPalEntries
// the number of entries of the palette; 0 on failure.
RXAPI UINT GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT nEntries, LPPALETTEENTRY pPalEntries);
RXAPI DWORD GetObjectType(HGDIOBJ h);
RXAPI int GetObjectW(HANDLE h, int c, LPVOID pv);
RXAPI HGDIOBJ GetCurrentObject(HDC hdc, UINT type);

RXAPI HPEN CreatePen(int iStyle, int cWidth, COLORREF color);
RXAPI HPEN CreatePenIndirect(const LOGPEN* plpen);
RXAPI HPEN ExtCreatePen(DWORD iPenStyle, DWORD cWidth, const LOGBRUSH* plbrush, DWORD cStyle,
                        const DWORD* pstyle);
RXAPI HBRUSH CreateSolidBrush(COLORREF color);
RXAPI HBRUSH CreateHatchBrush(int iHatch, COLORREF color);
RXAPI HBRUSH CreatePatternBrush(HBITMAP hbm);
RXAPI HBRUSH CreateBrushIndirect(const LOGBRUSH* plbrush);
// A packed DIB: BITMAPINFO with its colour table, then the bits.
RXAPI HBRUSH CreateDIBPatternBrushPt(const void* lpPackedDIB, UINT iUsage);
RXAPI HFONT CreateFontIndirectW(const LOGFONTW* lplf);
RXAPI HFONT CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                        DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision,
                        DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily, LPCWSTR pszFaceName);

// ---- bitmaps and DIBs ---------------------------------------------------------------------------
// Rows of lpBits are 16-bit aligned, top row first.
RXAPI HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits);
RXAPI HBITMAP CreateBitmapIndirect(const BITMAP* pbm);
RXAPI HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy);
RXAPI HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                               DWORD offset);
RXAPI HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit, const void* pjBits,
                             const BITMAPINFO* pbmi, UINT iUsage);
RXAPI int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, BITMAPINFO* lpbmi, UINT usage);
RXAPI int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits, const BITMAPINFO* lpbmi,
                    UINT ColorUse);
RXAPI int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT StartScan,
                            UINT cLines, const void* lpvBits, const BITMAPINFO* lpbmi, UINT ColorUse);
RXAPI int StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                        int SrcWidth, int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage,
                        DWORD rop);
RXAPI BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
RXAPI BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                      int wSrc, int hSrc, DWORD rop);
RXAPI BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
RXAPI COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
RXAPI COLORREF GetPixel(HDC hdc, int x, int y);
RXAPI BOOL GradientFill(HDC hdc, PTRIVERTEX pVertex, ULONG nVertex, PVOID pMesh, ULONG nMesh, ULONG ulMode);

// ---- attributes ---------------------------------------------------------------------------------
RXAPI int SetROP2(HDC hdc, int rop2);
RXAPI int GetROP2(HDC hdc);
RXAPI int SetBkMode(HDC hdc, int mode);
RXAPI int GetBkMode(HDC hdc);
RXAPI COLORREF SetBkColor(HDC hdc, COLORREF color);
RXAPI COLORREF GetBkColor(HDC hdc);
RXAPI COLORREF SetTextColor(HDC hdc, COLORREF color);
RXAPI COLORREF GetTextColor(HDC hdc);
RXAPI UINT SetTextAlign(HDC hdc, UINT align);
RXAPI UINT GetTextAlign(HDC hdc);
RXAPI int SetStretchBltMode(HDC hdc, int mode);
RXAPI int GetStretchBltMode(HDC hdc);
RXAPI int SetPolyFillMode(HDC hdc, int mode);
RXAPI int GetPolyFillMode(HDC hdc);
RXAPI BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* lppt);
RXAPI BOOL SetMiterLimit(HDC hdc, FLOATL limit, FLOATL* old);

// ---- coordinates --------------------------------------------------------------------------------
RXAPI int SetMapMode(HDC hdc, int iMode);
RXAPI int GetMapMode(HDC hdc);
RXAPI BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* lppt);
RXAPI BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* lppt);
RXAPI BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* lpsz);
RXAPI BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* lpsz);
RXAPI BOOL GetWindowOrgEx(HDC hdc, POINT* lppoint);
RXAPI BOOL GetViewportOrgEx(HDC hdc, POINT* lppoint);
RXAPI BOOL GetWindowExtEx(HDC hdc, SIZE* lpsize);
RXAPI BOOL GetViewportExtEx(HDC hdc, SIZE* lpsize);
RXAPI BOOL OffsetViewportOrgEx(HDC hdc, int x, int y, POINT* lppt);
RXAPI BOOL OffsetWindowOrgEx(HDC hdc, int x, int y, POINT* lppt);
RXAPI BOOL LPtoDP(HDC hdc, POINT* lppt, int c);
RXAPI BOOL DPtoLP(HDC hdc, POINT* lppt, int c);

// ---- lines, shapes and paths --------------------------------------------------------------------
RXAPI BOOL MoveToEx(HDC hdc, int x, int y, POINT* lppt);
RXAPI BOOL GetCurrentPositionEx(HDC hdc, POINT* lppt);
RXAPI BOOL LineTo(HDC hdc, int x, int y);
RXAPI BOOL Polyline(HDC hdc, const POINT* apt, int cpt);
RXAPI BOOL PolylineTo(HDC hdc, const POINT* apt, DWORD cpt);
RXAPI BOOL PolyPolyline(HDC hdc, const POINT* apt, const DWORD* asz, DWORD csz);
RXAPI BOOL Polygon(HDC hdc, const POINT* apt, int cpt);
RXAPI BOOL PolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz);
RXAPI BOOL PolyBezier(HDC hdc, const POINT* apt, DWORD cpt);
RXAPI BOOL PolyBezierTo(HDC hdc, const POINT* apt, DWORD cpt);
RXAPI BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
RXAPI BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
RXAPI BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height);
// Arcs run counter-clockwise (as seen on the page) from the radial through
// (xr1, yr1) to the radial through (xr2, yr2).
RXAPI BOOL Arc(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
RXAPI BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int xr1, int yr1, int xr2, int yr2);
RXAPI BOOL Chord(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
RXAPI int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
RXAPI int FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr);

RXAPI BOOL BeginPath(HDC hdc);
RXAPI BOOL EndPath(HDC hdc);
RXAPI BOOL AbortPath(HDC hdc);
RXAPI BOOL CloseFigure(HDC hdc);
RXAPI BOOL FillPath(HDC hdc);
RXAPI BOOL StrokePath(HDC hdc);
RXAPI BOOL StrokeAndFillPath(HDC hdc);
RXAPI BOOL FlattenPath(HDC hdc);
RXAPI BOOL SelectClipPath(HDC hdc, int mode);
RXAPI HRGN PathToRegion(HDC hdc);

// ---- regions and clipping -----------------------------------------------------------------------
RXAPI HRGN CreateRectRgn(int x1, int y1, int x2, int y2);
RXAPI HRGN CreateRectRgnIndirect(const RECT* lprect);
RXAPI HRGN CreateEllipticRgn(int x1, int y1, int x2, int y2);
RXAPI HRGN CreateRoundRectRgn(int x1, int y1, int x2, int y2, int w, int h);
RXAPI HRGN CreatePolygonRgn(const POINT* pptl, int cPoint, int iMode);
RXAPI int CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode);
RXAPI int OffsetRgn(HRGN hrgn, int x, int y);
RXAPI BOOL SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom);
RXAPI int GetRgnBox(HRGN hrgn, RECT* lprc);
RXAPI BOOL PtInRegion(HRGN hrgn, int x, int y);
RXAPI BOOL EqualRgn(HRGN hrgn1, HRGN hrgn2);
RXAPI BOOL FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr);
RXAPI BOOL PaintRgn(HDC hdc, HRGN hrgn);
// Region coordinates of the clip calls are device pixels, as on Windows.
RXAPI int SelectClipRgn(HDC hdc, HRGN hrgn);
RXAPI int ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode);
RXAPI int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
RXAPI int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
RXAPI int OffsetClipRgn(HDC hdc, int x, int y);
RXAPI int GetClipBox(HDC hdc, RECT* lprect);
// 1 and a copy of the clip region in hrgn, 0 when the DC has none, -1 on error.
RXAPI int GetClipRgn(HDC hdc, HRGN hrgn);

// ---- text ---------------------------------------------------------------------------------------
RXAPI BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);
RXAPI BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                       const INT* lpDx);
RXAPI BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, SIZE* psizl);
RXAPI BOOL GetTextExtentPointW(HDC hdc, LPCWSTR lpString, int c, SIZE* lpsz);
RXAPI BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* lptm);
RXAPI int GetTextFaceW(HDC hdc, int c, LPWSTR lpName);
RXAPI BOOL GetCharWidth32W(HDC hdc, UINT iFirst, UINT iLast, INT* lpBuffer);
RXAPI int EnumFontFamiliesW(HDC hdc, LPCWSTR lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam);
