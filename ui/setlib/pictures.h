// The drawing services every picture of the printer-interface library
// shares: blits of bitmaps by id from the string-resource library, picture
// controls (image, optional mask, optional tint), pictures with labels, the
// 32-bit DIB work buffers with their grey planes, and the density rendering
// of the image quality page (tone curves, ordered dither, error diffusion,
// toner save).
//
// Bitmaps by id come from the module of the string-resource library that the
// text cache holds (LoadResourceLibrary); every blit by id loads its bitmap
// and deletes it again. A bitmap that cannot be loaded draws nothing.
// User-interface thread only.
#pragma once

#include "rx/wingdi.h"
#include "rx/wintypes.h"

// ---- blits by id ------------------------------------------------------------------
// The whole bitmap at (x, y) with the raster operation.
void vBlitBitmap(HDC hdc, int x, int y, UINT idBitmap, DWORD rop);
// The first bitmap with SRCAND, then the second with SRCINVERT, each at
// (x, y) and at its own size.
void vBlitMaskedBitmap(HDC hdc, int x, int y, UINT idMask, UINT idImage);
// The bitmap centred on the point, through the given memory DC: SRCCOPY for
// mode 0, SRCAND for mode 1, any other mode is the raster operation.
void vBlitCentred(HDC hdc, HDC hdcMem, POINT ptCentre, UINT idBitmap, DWORD mode);

// The bitmap of the id from the string-resource library (delete it after
// use); null for id 0 or a bitmap that cannot be loaded.
HBITMAP hLoadPictureBitmap(UINT idBitmap);
// The same loaded with the picture loader's flags (LR_LOADMAP3DCOLORS,
// LR_LOADTRANSPARENT): the system's 3D colours and window colour in place
// of the bitmap's greys and top-left colour.
HBITMAP hLoadPictureBitmapWith(UINT idBitmap, UINT fuLoad);
// Width and height of a bitmap; FALSE for null.
BOOL bBitmapSize(HBITMAP hbm, int* pWidth, int* pHeight);

// ---- picture controls ---------------------------------------------------------------
// A movable global block. The destination is the control's window rectangle
// in the dialog's client coordinates, moved by (dx, dy).
struct PICTURECTRL {
    HMODULE hModule;
    HWND hDlg;
    HWND hCtrl;
    LONG left, top;
    LONG right, bottom;
    LONG xScroll, yScroll;
    HBITMAP hbmImage;
    HBITMAP hbmMask;  // or null
    HBITMAP hbmTint;  // or null
    COLORREF crTint;
    SHORT dx, dy;
};

// Null for image id 0, a bitmap that cannot be loaded or a block that cannot
// be allocated or locked. The bitmaps live as long as the record.
HGLOBAL hCreatePictureCtrl(HMODULE hModule, HWND hDlg, HWND hCtrl, UINT idImage, UINT idMask, UINT idTint,
                           COLORREF crTint, SHORT dx, SHORT dy);
// Draws into the dialog at (xScroll + left, yScroll + top); a clip rectangle
// limits the drawing to the part of the image inside it. With a mask: mask
// SRCAND, then image SRCINVERT; without: image SRCCOPY. A tint bitmap then
// paints the tint colour where it is white (raster operation 0xE20746).
void PaintPictureCtrl(HGLOBAL hPicture, const RECT* prcClip);
// The image at its place moved by (dx, dy), with the raster operation.
void PaintPictureCtrlAt(HGLOBAL hPicture, int dx, int dy, DWORD rop);
void FreePictureCtrl(HGLOBAL hPicture);

// ---- pictures with labels -------------------------------------------------------------
#define ROP_TINT 0x00E20746u

struct PICTURELABEL {
    UINT idText;    // a text of the string cache
    int cch;        // characters copied at most
    RECT rc;        // where the text goes
    UINT uFormat;   // DrawTextW format
    BOOL fSplit;    // the first blank becomes a line break
};

// The bitmap at (left, top) (cut to right and bottom) with SRCAND, the
// labels in the font over it, and the bitmap again with SRCAND.
void vDrawPictureLabels(HBITMAP hbm, HDC hdc, int count, const PICTURELABEL* labels, const LOGFONTW* plf, int left,
                        int top, int right, int bottom);
// The bitmap at (x, y) with SRCAND, the text (first blank broken) in a
// rectangle from (x + dxText, y + dyText), the bitmap again with SRCAND and
// the overlay with SRCINVERT.
void vDrawPictureLabel(HBITMAP hbm, HBITMAP hbmOverlay, HDC hdc, UINT idText, int cch, int x, int y, int dxText,
                       int dyText, const LOGFONTW* plf, UINT uFormat);

// ---- density rendering -----------------------------------------------------------------
#define DENSITY_HALFTONE_ORDERED 1
#define DENSITY_HALFTONE_DIFFUSION 2
#define DENSITY_DITHER_4X4 3
#define DENSITY_OVERLAY_ID 11205u

struct DENSITYSETTINGS {
    INT iDensity;    // the Density level: its tone ramp (settings/toneramp.h) for 1 and -1 to -5; none else
    INT iHalftone;   // 1 ordered dither, 2 error diffusion, other none
    INT iDither;     // 3 the 4 x 4 matrix, any other the 3 x 3 matrix
    bool fTonerSave;
};

// The control's image becomes the bitmap of the id, its second bitmap the
// overlay 11205; both are rendered as the printer would and the result is
// drawn at the control's place.
void vDrawDensityPicture(HGLOBAL hPicture, const DENSITYSETTINGS* pSettings, UINT idBitmap);
// The control's image merged with the bitmap (the authentication picture):
// button face where the bitmap is not black, greys where it is.
void vDrawMergedPicture(HGLOBAL hPicture, UINT idBitmap);

// A locked movable block of width x height x 4 + 54 bytes: file header
// ("BM"), info header (bottom-up, 32 bits) and the zeroed pixels. Free with
// vFreeGlobalPtr. Null when memory is short or the size is not positive.
LPBYTE pCreateDibBuffer(int width, int height);
// A locked block of width x height grey values.
LPBYTE pCreateGreyPlane(int width, int height);
// Unlocks and frees a locked global block; null is allowed.
void vFreeGlobalPtr(LPVOID p);
// grey = (red x 30 + green x 59 + blue x 11) / 100, and back (the fourth
// byte of a pixel is left as it is).
void GreyFromDib(const BYTE* pDib, BYTE* pGrey, int width, int height);
void DibFromGrey(const BYTE* pGrey, BYTE* pDib, int width, int height);
// The level's tone ramp, then the halftone, then toner save.
void vApplyDensity(BYTE* pGrey, int width, int height, const DENSITYSETTINGS* pSettings);
void vOrderedDither(BYTE* pGrey, int width, int height, int dither);
void vErrorDiffusion(BYTE* pGrey, int width, int height);
