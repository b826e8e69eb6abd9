// Halftoning of the PCL 5e renderer: 8-bit values to 1-bit rows by ordered
// dithering with an 8 x 8 threshold matrix, a plain threshold of 128, or
// error diffusion with a 12-neighbour filter in serpentine order, for 1, 3
// or 4 planes; the threshold matrices and 64-level gray patterns of the
// device's halftone mode; and the halftone object that keeps a state and
// its output plane across the strips of one image.
#pragma once

#include "rx/wintypes.h"

// Halftone mode byte: bits 0-2 the planes (1, 3 or 4), bit 3 a variant
// flag (kept, no effect), bits 4-7 the method.
#define VH_PLANES_MASK 0x07
#define VH_VARIANT 0x08
#define VH_METHOD_MASK 0xF0
#define VH_THRESHOLD 0    // a dot from 128 on
#define VH_MATRIX1 16     // ordered dither, matrix 1
#define VH_MATRIX2 32     // ordered dither, matrix 2
#define VH_DIFFUSION 48   // error diffusion
#define VH_DIFFUSION2 64  // error diffusion (the same)

// Error-diffusion constants.
#define VH_ED_THRESHOLD 128
#define VH_ED_DOT 256
#define VH_ED_EMPTY 64   // stored for a pixel of value 0, and the initial value
#define VH_ED_MARGIN 8   // extra entries per error row; pixel i sits at entry i + 3

// The halftone state: one block whose size VHInitialize tells. Its header
// is 8 bytes (threshold), 16 (ordered dither) or 64 (error diffusion);
// the error rows (3 per plane, width + 8 signed 16-bit entries each) follow
// the 64-byte header. Row slots are byte offsets from the start of the
// state, in the order cyan, magenta, yellow, black (3 each); a single plane
// uses the black slots.
struct VHSTATE {
    WORD wPlanes;
    WORD wMethod;
    DWORD dwVariant;
    union {
        struct {
            WORD wMatrix;  // 1 or 2
            WORD cxMatrix;
            WORD cyMatrix;
            WORD wReserved;
        } dither;
        struct {
            WORD wDirection;  // 0: this row runs left to right, 1: right to left
            WORD wRotation;   // which of a plane's three rows is the current one
            WORD cxRow;       // entries of one error row (width + 8)
            WORD wReserved;
        } ed;
    } u;
    DWORD adwRow[12];
};
static_assert(sizeof(VHSTATE) == 64, "the error rows follow a 64-byte header");

// Threshold matrices, rows top to bottom, 8 x 8.
extern const BYTE g_abHTMatrix1[64];
extern const BYTE g_abHTMatrix2[64];
extern const BYTE g_abHTMatrix128[64];

// The 8 x 8 matrix of the device's halftone mode (0 to 3): all 128,
// matrix 1, matrix 2, matrix 1 (halftone table B).
const BYTE* HTMatrixForMode(INT iHalftoneMode);
// Mode byte of the halftone state used for stretched raster in that mode.
BYTE HTStretchModeByte(INT iHalftoneMode);
// The 64 gray patterns of the mode (halftone table A): entry i, row r in
// byte r, column c in bit 0x80 >> c, black where the matrix value is at
// most 4 x i; entry 63 all black.
void HTGrayPatterns(INT iHalftoneMode, BYTE abPatterns[64][8]);

// Without a state: the size the state needs for cx pixels (0 for an
// unsupported mode). With one: fills it; 1, or 0 for an unsupported mode.
DWORD VHInitialize(VHSTATE* ps, DWORD cx, BYTE bMode);

// One row of cPixels values (0 no ink .. 255 full ink; 3 or 4 bytes per
// pixel for 3 and 4 planes) into the plane rows; x and y are the device
// position of the first pixel.
void VHHalftone(VHSTATE* ps, const BYTE* pbSrc, BYTE* pbC, BYTE* pbM, BYTE* pbY, BYTE* pbK, DWORD cPixels, LONG x,
                LONG y, DWORD dwUnused);
// One-plane state, gray row (255 white) into a row with 1 for black.
void VHHalftone2(VHSTATE* ps, const BYTE* pbGray, BYTE* pbOut, DWORD cPixels, LONG x, LONG y);

void VHNoDitherK(VHSTATE* ps, const BYTE* pbSrc, BYTE* pbK, DWORD cPixels, LONG x, LONG y);
void VHNoDitherCMY(VHSTATE* ps, const BYTE* pbSrc, BYTE* pbC, BYTE* pbM, BYTE* pbY, DWORD cPixels, LONG x, LONG y);
void VHNoDitherCMYK(VHSTATE* ps, const BYTE* pbSrc, BYTE* pbC, BYTE* pbM, BYTE* pbY, BYTE* pbK, DWORD cPixels,
                    LONG x, LONG y);
void VHPatternDitherK(VHSTATE* ps, const BYTE* pbSrc, BYTE* pbK, DWORD cPixels, LONG x, LONG y);
void VHPatternDitherCMY(VHSTATE* ps, const BYTE* pbSrc, BYTE* pbC, BYTE* pbM, BYTE* pbY, DWORD cPixels, LONG x,
                        LONG y);
void VHPatternDitherCMYK(VHSTATE* ps, const BYTE* pbSrc, BYTE* pbC, BYTE* pbM, BYTE* pbY, BYTE* pbK, DWORD cPixels,
                         LONG x, LONG y);
WORD VHErrorDiffusionK(VHSTATE* ps, const BYTE* pbSrc, BYTE* pbK, DWORD cPixels, LONG x, LONG y);
WORD VHErrorDiffusionCMY(VHSTATE* ps, const BYTE* pbSrc, BYTE* pbC, BYTE* pbM, BYTE* pbY, DWORD cPixels, LONG x,
                         LONG y);
WORD VHErrorDiffusionCMYK(VHSTATE* ps, const BYTE* pbSrc, BYTE* pbC, BYTE* pbM, BYTE* pbY, BYTE* pbK, DWORD cPixels,
                          LONG x, LONG y);
// As the plain one-plane forms, every output byte complemented.
WORD VHErrorDiffusionK_Invert(VHSTATE* ps, const BYTE* pbSrc, BYTE* pbK, DWORD cPixels, LONG x, LONG y);
void VHPatternDitherK_Invert(VHSTATE* ps, const BYTE* pbSrc, BYTE* pbK, DWORD cPixels, LONG x, LONG y);

// ---- halftone object ---------------------------------------------------------------
// Plane codes and kinds of HVHT_Enable.
#define HVHT_PLANES1 1
#define HVHT_PLANES3 2
#define HVHT_PLANES4 3
#define HVHT_KIND_MATRIX1 1
#define HVHT_KIND_MATRIX2 2
#define HVHT_KIND_THRESHOLD 3
#define HVHT_KIND_DIFFUSION 4
#define HVHT_KIND_DIFFUSION2 5

// What HVHT_GetPlaneInfo gives of a halftone object. A caller may point
// the black plane at its own output row before HVHT_Execute; that row
// needs cbPlaneRow bytes.
struct HTPLANEINFO {
    WORD wPlanesCode;
    WORD wKind;
    WORD wVariant;
    WORD wReserved;
    WORD cx;
    WORD cbPlaneRow;
    BYTE* apbPlane[4];  // cyan, magenta, yellow, black
};

// One zeroed allocation: this head, the halftone state, the plane rows.
struct HTOBJ {
    VHSTATE* pState;
    HTPLANEINFO info;
};

HTOBJ* HVHT_Enable(WORD wReserved, WORD cx, WORD cbPlaneRow, WORD wPlanesCode, WORD wKind, WORD wVariant);
void vFreeHalftone(HTOBJ* pht);
// The part after the first pointer: a halftone object's HTPLANEINFO, a kit
// image's SURFOBJ.
PVOID HVHT_GetPlaneInfo(PVOID pv);
// Halftones one row of the object's width into its black plane; none for
// objects of more than one plane or of kind 5.
HTPLANEINFO* HVHT_Execute(HTOBJ* pht, const BYTE* pbSrc, LONG x, LONG y, DWORD dwUnused);

// ---- the PCL XL generation ----------------------------------------------------------
// The generations of the halftoning and the raster-kit adapters: the PCL 5e
// renderer's (ink values in, 1 for ink out) and the PCL XL renderer's
// (gray values in, 0 black and 255 white; every output byte inverted, so
// that ink reads 0 and paper 1).
enum HVRASGEN : BYTE { HVRAS_GEN_PCL5E = 0, HVRAS_GEN_PCLXL = 1 };

// Ordered dither of the PCL XL generation: pixel i is inked when
// matrix[((x + i) & (w - 1)) + (y & (h - 1)) x w] < 255 - value; bits most
// significant first, every output byte (the last partial one too) inverted.
void DAVazadarIdezadA2(VHSTATE* ps, const BYTE* pbValues, BYTE* pbOut, DWORD cPixels, LONG x, LONG y);
// HVHT_Execute of a generation: the PCL XL one halftones a gray row (255
// white) into a row with 0 for black, by threshold, DAVazadarIdezadA2 or
// error diffusion.
HTPLANEINFO* HVHT_Execute(HTOBJ* pht, const BYTE* pbSrc, LONG x, LONG y, HVRASGEN gen);
