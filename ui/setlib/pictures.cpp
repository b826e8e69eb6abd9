// Shared picture services: blits by id, picture controls, labelled pictures
// and the density rendering of the image quality page.
#include "setlib/pictures.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "rx/winbase.h"
#include "rx/winuser.h"
#include "settings/strcache.h"
#include "settings/toneramp.h"

namespace {

// The module of the string-resource library, as the text cache holds it.
HMODULE PictureModule() {
    // Zero-initialised, so the module stays null if the call leaves it unset; LoadById then
    // returns a null bitmap and the drawing functions do nothing.
    RESOURCECACHEINFO info{};
    vGetResourceCacheInfo(&info);
    return info.hModule;
}

// Id 0 stands for "no picture" and gives null without a load. Whoever receives the bitmap has to
// delete it or store it in a record that does.
HBITMAP LoadById(HMODULE module, UINT id) {
    if (!module || !id) return nullptr;
    return hLoadBitmap(module, MAKEINTRESOURCEW(id));
}

// False for a null handle, a failed query or an empty bitmap. On the first two, w and h are not
// written, so callers may read them after a true result only.
bool SizeOf(HBITMAP bm, int& w, int& h) {
    BITMAP b{};
    if (!bm || GetObjectW(bm, sizeof b, &b) == 0) return false;
    w = b.bmWidth;
    h = b.bmHeight;
    return w > 0 && h > 0;
}

// Blits the part (sx, sy, w, h) of a bitmap to (x, y) through a memory DC.
bool BlitPart(HDC hdc, HDC mem, HBITMAP bm, int x, int y, int w, int h, int sx, int sy, DWORD rop) {
    // SelectObject fails for a null bitmap, which ends the blit here. The old object goes back in
    // afterwards, so that the same memory DC can take the next bitmap and this one can be deleted.
    HGDIOBJ old = SelectObject(mem, bm);
    if (!old) return false;
    BOOL ok = BitBlt(hdc, x, y, w, h, mem, sx, sy, rop);
    SelectObject(mem, old);
    return ok != FALSE;
}

// Makes and deletes its own memory DC for each call; code that draws several bitmaps in a row
// shares one DC through BlitPart instead.
bool BlitWhole(HDC hdc, HBITMAP bm, int x, int y, DWORD rop) {
    int w, h;
    if (!SizeOf(bm, w, h)) return false;
    HDC mem = CreateCompatibleDC(hdc);
    if (!mem) return false;
    bool ok = BlitPart(hdc, mem, bm, x, y, w, h, 0, 0, rop);
    DeleteDC(mem);
    return ok;
}

// The locked record of a handle, unlocked by the guard.
class Locked {
public:
    // A null handle or a failed lock leaves p_ null, and the destructor then skips the unlock, so
    // lock and unlock stay paired on every return path.
    explicit Locked(HGLOBAL h) : h_(h), p_(h ? static_cast<PICTURECTRL*>(GlobalLock(h)) : nullptr) {}
    ~Locked() {
        if (p_) GlobalUnlock(h_);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    // Does not check for null: test the guard as a bool before the first access.
    PICTURECTRL* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    HGLOBAL h_;
    PICTURECTRL* p_;
};

// The dialog's DC for the time of a drawing.
class DialogDc {
public:
    // The window is kept beside the DC because ReleaseDC needs both.
    explicit DialogDc(HWND hwnd) : hwnd_(hwnd), dc_(GetDC(hwnd)) {}
    ~DialogDc() {
        if (dc_) ReleaseDC(hwnd_, dc_);
    }
    DialogDc(const DialogDc&) = delete;
    DialogDc& operator=(const DialogDc&) = delete;
    HDC get() const { return dc_; }

private:
    HWND hwnd_;
    HDC dc_;
};

// ---- halftones ------------------------------------------------------------------

constexpr BYTE kMatrix4[4][4] = {{15, 11, 4, 2}, {5, 9, 8, 12}, {3, 10, 7, 14}, {16, 4, 13, 1}};
// Holds 1 to 9 once each. vOrderedDither compares them with a level of 0 to 9, so level 0 makes no
// cell light, level 5 makes five of the nine light and level 9 all of them.
constexpr BYTE kMatrix3[3][3] = {{8, 5, 2}, {3, 4, 6}, {1, 7, 9}};

// 70 percent of the grey, rounded: 100 gives 705 / 10 = 70, and 0 stays 0.
inline BYTE Dark(int g) { return static_cast<BYTE>((g * 7 + 5) / 10); }
// 130 percent, rounded and capped before the cast so that bright greys don't wrap: 100 gives 130,
// while 200 would give 260 and becomes 255.
inline BYTE Light(int g) { return static_cast<BYTE>(std::min(255, (g * 13 + 5) / 10)); }

// A bitmap read as a 32-bit bottom-up DIB into a work buffer (null on failure).
LPBYTE ReadDib(HBITMAP bm, int& w, int& h) {
    if (!SizeOf(bm, w, h)) return nullptr;
    // Also refuses sizes over 8192 a side, and writes the headers that are copied out below.
    LPBYTE buf = pCreateDibBuffer(w, h);
    if (!buf) return nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) {
        vFreeGlobalPtr(buf);
        return nullptr;
    }
    // The header sits at byte 14 of the block: read into an aligned copy
    // (GetDIBits may also write a colour table after it).
    BITMAPINFO bi{};
    std::memcpy(&bi.bmiHeader, buf + sizeof(BITMAPFILEHEADER), sizeof(BITMAPINFOHEADER));
    // Pixels start at byte 54, after the 14-byte file header and the 40-byte info header. Fewer
    // rows than asked for count as failure, so a half-filled buffer never reaches the caller.
    int rows = GetDIBits(dc, bm, 0, static_cast<UINT>(h), buf + 54, &bi, DIB_RGB_COLORS);
    DeleteDC(dc);
    if (rows != h) {
        vFreeGlobalPtr(buf);
        return nullptr;
    }
    // The caller owns the buffer and releases it with vFreeGlobalPtr.
    return buf;
}

// Draws a work buffer at (x, y), whole.
void DrawDib(HDC hdc, const BYTE* buf, int x, int y, int w, int h) {
    BITMAPINFO bi{};
    // Copied out for the same alignment reason as in ReadDib.
    std::memcpy(&bi.bmiHeader, buf + sizeof(BITMAPFILEHEADER), sizeof(BITMAPINFOHEADER));
    SetDIBitsToDevice(hdc, x, y, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 0, 0, static_cast<UINT>(h), buf + 54,
                      &bi, DIB_RGB_COLORS);
}

// Takes at most cch characters and stops early at the terminator; a null text gives an empty
// string. With split set, the first blank alone becomes a line break ("Top left edge" turns into
// "Top", then "left edge"), and wasSplit tells whether there was a blank to replace.
std::u16string LabelText(UINT id, int cch, bool split, bool& wasSplit) {
    LPCWSTR text = GetResourceString(id);
    std::u16string s;
    for (int i = 0; i < cch && text && text[i]; ++i) s += text[i];
    wasSplit = false;
    if (split) {
        size_t blank = s.find(u' ');
        if (blank != std::u16string::npos) {
            s[blank] = u'\n';
            wasSplit = true;
        }
    }
    return s;
}

}  // namespace

// ---- blits by id ------------------------------------------------------------------------

void vBlitBitmap(HDC hdc, int x, int y, UINT idBitmap, DWORD rop) {
    HBITMAP bm = LoadById(PictureModule(), idBitmap);
    if (!bm) return;
    BlitWhole(hdc, bm, x, y, rop);
    DeleteObject(bm);
}

// The order matters. The AND pass keeps the background where the mask is white and blackens it
// where the mask is black; the XOR pass then puts the image into the black part. The image has to
// be black wherever the mask is white, or it would alter the background there.
void vBlitMaskedBitmap(HDC hdc, int x, int y, UINT idMask, UINT idImage) {
    vBlitBitmap(hdc, x, y, idMask, SRCAND);
    vBlitBitmap(hdc, x, y, idImage, SRCINVERT);
}

// Mode 0 copies and mode 1 ANDs; other values are used directly as the raster operation. The
// memory DC belongs to the caller and is not deleted here. Half the size is rounded down: a width
// of 15 centred on 100 starts at 93.
void vBlitCentred(HDC hdc, HDC hdcMem, POINT ptCentre, UINT idBitmap, DWORD mode) {
    HBITMAP bm = LoadById(PictureModule(), idBitmap);
    int w, h;
    if (!bm || !hdcMem || !SizeOf(bm, w, h)) {
        if (bm) DeleteObject(bm);
        return;
    }
    DWORD rop = mode == 0 ? SRCCOPY : mode == 1 ? SRCAND : mode;
    BlitPart(hdc, hdcMem, bm, ptCentre.x - w / 2, ptCentre.y - h / 2, w, h, 0, 0, rop);
    DeleteObject(bm);
}

// Ownership passes to the caller, who deletes the bitmap.
HBITMAP hLoadPictureBitmap(UINT idBitmap) { return LoadById(PictureModule(), idBitmap); }

HBITMAP hLoadPictureBitmapWith(UINT idBitmap, UINT fuLoad) {
    HMODULE module = PictureModule();
    // The same guard as in LoadById, repeated because this load goes around it to pass the
    // caller's flags.
    if (!module || !idBitmap) return nullptr;
    return static_cast<HBITMAP>(hLoadImage(module, MAKEINTRESOURCEW(idBitmap), IMAGE_BITMAP, 0, 0, fuLoad));
}

// Either pointer may be null if that side is not wanted. On failure neither target is written.
BOOL bBitmapSize(HBITMAP hbm, int* pWidth, int* pHeight) {
    int w = 0, h = 0;
    if (!SizeOf(hbm, w, h)) return FALSE;
    if (pWidth) *pWidth = w;
    if (pHeight) *pHeight = h;
    return TRUE;
}

// ---- picture controls ---------------------------------------------------------------------

HGLOBAL hCreatePictureCtrl(HMODULE hModule, HWND hDlg, HWND hCtrl, UINT idImage, UINT idMask, UINT idTint,
                           COLORREF crTint, SHORT dx, SHORT dy) {
    // The image is required. Mask and tint ids may be 0; their bitmaps are then null, which
    // PaintPictureCtrl reads as "no mask" and "no tint".
    if (idImage == 0) return nullptr;
    // Zero-filled, so the scroll offsets, which are not set below, start at 0.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(PICTURECTRL));
    if (!h) return nullptr;
    auto* pc = static_cast<PICTURECTRL*>(GlobalLock(h));
    if (!pc) {
        GlobalFree(h);
        return nullptr;
    }
    // Without a control, or if its rectangle can't be read, this stays zero and the picture is
    // placed at (dx, dy) of the dialog.
    RECT r{};
    if (hCtrl && GetWindowRect(hCtrl, &r)) {
        // GetWindowRect reports screen coordinates, but painting uses the dialog's client DC, so
        // both corners are converted.
        POINT tl{r.left, r.top}, br{r.right, r.bottom};
        ScreenToClient(hDlg, &tl);
        ScreenToClient(hDlg, &br);
        r = RECT{tl.x, tl.y, br.x, br.y};
    }
    pc->hModule = hModule;
    pc->hDlg = hDlg;
    pc->hCtrl = hCtrl;
    pc->left = r.left + dx;
    pc->top = r.top + dy;
    pc->right = r.right + dx;
    pc->bottom = r.bottom + dy;
    // The record owns these three bitmaps until FreePictureCtrl. A failed image load does not fail
    // the creation: the handle is returned, and PaintPictureCtrl then draws nothing.
    pc->hbmImage = LoadById(hModule, idImage);
    pc->hbmMask = LoadById(hModule, idMask);
    pc->hbmTint = LoadById(hModule, idTint);
    pc->crTint = crTint;
    pc->dx = dx;
    pc->dy = dy;
    // The caller gets the handle, not the pointer; each function that uses the record locks it
    // again.
    GlobalUnlock(h);
    return h;
}

// Draws mask, image and tint at the control's scrolled position, limited to prcClip in the
// dialog's client coordinates, or whole if it is null. The image's size governs all three blits.
void PaintPictureCtrl(HGLOBAL hPicture, const RECT* prcClip) {
    Locked pc(hPicture);
    int w, h;
    if (!pc || !SizeOf(pc->hbmImage, w, h)) return;
    int x = pc->xScroll + pc->left, y = pc->yScroll + pc->top;
    int sx = 0, sy = 0;
    if (prcClip) {
        // The part of the image inside the clip rectangle.
        int x0 = std::max<int>(x, prcClip->left), y0 = std::max<int>(y, prcClip->top);
        int x1 = std::min<int>(x + w, prcClip->right), y1 = std::min<int>(y + h, prcClip->bottom);
        if (x1 <= x0 || y1 <= y0) return;
        // The source offset moves by as much as the target corner. With x = 10, w = 50 and a clip
        // from 30 to 45, x0 is 30, sx is 20 and w becomes 15.
        sx = x0 - x;
        sy = y0 - y;
        x = x0;
        y = y0;
        w = x1 - x0;
        h = y1 - y0;
    }
    DialogDc dc(pc->hDlg);
    if (!dc.get()) return;
    HDC mem = CreateCompatibleDC(dc.get());
    if (!mem) return;
    // With a mask, the same AND then XOR pair as in vBlitMaskedBitmap; without one, the image
    // replaces the background.
    if (pc->hbmMask) {
        BlitPart(dc.get(), mem, pc->hbmMask, x, y, w, h, sx, sy, SRCAND);
        BlitPart(dc.get(), mem, pc->hbmImage, x, y, w, h, sx, sy, SRCINVERT);
    } else {
        BlitPart(dc.get(), mem, pc->hbmImage, x, y, w, h, sx, sy, SRCCOPY);
    }
    if (pc->hbmTint) {
        HBRUSH brush = CreateSolidBrush(pc->crTint);
        if (brush) {
            // BitBlt takes the brush of a raster operation from the target DC, so it is selected
            // there and not into mem. It must be out of the DC again before it is deleted.
            HGDIOBJ old = SelectObject(dc.get(), brush);
            BlitPart(dc.get(), mem, pc->hbmTint, x, y, w, h, sx, sy, ROP_TINT);
            SelectObject(dc.get(), old);
            DeleteObject(brush);
        }
    }
    DeleteDC(mem);
}

// Draws the image alone, unclipped and without mask or tint. The offset applies to this call and
// is not stored in the record.
void PaintPictureCtrlAt(HGLOBAL hPicture, int dx, int dy, DWORD rop) {
    Locked pc(hPicture);
    if (!pc || !pc->hbmImage) return;
    DialogDc dc(pc->hDlg);
    if (!dc.get()) return;
    BlitWhole(dc.get(), pc->hbmImage, pc->xScroll + pc->left + dx, pc->yScroll + pc->top + dy, rop);
}

void FreePictureCtrl(HGLOBAL hPicture) {
    if (!hPicture) return;
    // The bitmaps go first, as the record holds their handles. If the lock fails, the block itself
    // is still freed. The handle must not be used afterwards.
    if (auto* pc = static_cast<PICTURECTRL*>(GlobalLock(hPicture))) {
        for (HBITMAP bm : {pc->hbmImage, pc->hbmMask, pc->hbmTint})
            if (bm) DeleteObject(bm);
        GlobalUnlock(hPicture);
    }
    GlobalFree(hPicture);
}

// ---- pictures with labels -------------------------------------------------------------------

void vDrawPictureLabels(HBITMAP hbm, HDC hdc, int count, const PICTURELABEL* labels, const LOGFONTW* plf, int left,
                        int top, int right, int bottom) {
    int w, h;
    if (!hdc || !SizeOf(hbm, w, h)) return;
    // The picture is cut at the right and bottom to fit the rectangle, not scaled.
    w = std::min(w, right - left);
    h = std::min(h, bottom - top);
    if (w <= 0 || h <= 0) return;
    HDC mem = CreateCompatibleDC(hdc);
    if (!mem) return;
    // ANDed onto the target, so white parts of the picture leave the background as it is.
    BlitPart(hdc, mem, hbm, left, top, w, h, 0, 0, SRCAND);
    HFONT font = plf ? CreateFontIndirectW(plf) : nullptr;
    HGDIOBJ oldFont = font ? SelectObject(hdc, font) : nullptr;
    int oldMode = SetBkMode(hdc, TRANSPARENT);
    // lfHeight is negative when it gives the character height, so the sign is dropped before it is
    // used as a distance.
    int fontHeight = plf ? std::abs(static_cast<int>(plf->lfHeight)) : 0;
    // With null labels the loop is skipped and the picture is still drawn.
    for (int i = 0; labels && i < count; ++i) {
        const PICTURELABEL& l = labels[i];
        bool split = false;
        std::u16string text = LabelText(l.idText, l.cch, l.fSplit != FALSE, split);
        RECT r = l.rc;
        // A one-line label moves down to sit about midway in the space of two lines: a font height
        // of 16 gives 16 / 2 + 5 = 13. This also applies where a split was asked for but the text
        // has no blank.
        if (!split) OffsetRect(&r, 0, fontHeight / 2 + 5);
        DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &r, l.uFormat);
    }
    SetBkMode(hdc, oldMode);
    if (font) {
        SelectObject(hdc, oldFont);
        DeleteObject(font);
    }
    // The second AND puts the dark parts of the picture over the text. Pixels the text did not
    // touch don't change, since ANDing the same value twice gives the same result.
    BlitPart(hdc, mem, hbm, left, top, w, h, 0, 0, SRCAND);
    DeleteDC(mem);
}

// Draws one label between two AND passes of the picture, as vDrawPictureLabels does. It asks for a
// split every time but makes no shift for one-line text; the text area runs from the offset to the
// picture's lower right corner.
void vDrawPictureLabel(HBITMAP hbm, HBITMAP hbmOverlay, HDC hdc, UINT idText, int cch, int x, int y, int dxText,
                       int dyText, const LOGFONTW* plf, UINT uFormat) {
    int w, h;
    if (!hdc || !SizeOf(hbm, w, h)) return;
    BlitWhole(hdc, hbm, x, y, SRCAND);
    HFONT font = plf ? CreateFontIndirectW(plf) : nullptr;
    HGDIOBJ oldFont = font ? SelectObject(hdc, font) : nullptr;
    int oldMode = SetBkMode(hdc, TRANSPARENT);
    bool split = false;
    std::u16string text = LabelText(idText, cch, true, split);
    RECT r{x + dxText, y + dyText, x + w, y + h};
    DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &r, uFormat);
    SetBkMode(hdc, oldMode);
    if (font) {
        SelectObject(hdc, oldFont);
        DeleteObject(font);
    }
    BlitWhole(hdc, hbm, x, y, SRCAND);
    // Last, so that it lies over picture and text. Black overlay pixels change nothing under XOR;
    // others show in their own colours where the picture is black.
    if (hbmOverlay) BlitWhole(hdc, hbmOverlay, x, y, SRCINVERT);
}

// ---- work buffers and grey planes --------------------------------------------------------------

LPBYTE pCreateDibBuffer(int width, int height) {
    // The limit keeps the size within the DWORD of bfSize: 8192 x 8192 x 4 + 54 is 268,435,510
    // bytes.
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return nullptr;
    SIZE_T bytes = static_cast<SIZE_T>(width) * static_cast<SIZE_T>(height) * 4 + 54;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (!h) return nullptr;
    // The block stays locked while in use. The caller keeps just the pointer, from which
    // vFreeGlobalPtr finds the handle again.
    auto* p = static_cast<LPBYTE>(GlobalLock(h));
    if (!p) {
        GlobalFree(h);
        return nullptr;
    }
    BITMAPFILEHEADER fh{};
    fh.bfType = 0x4D42;  // "BM"
    fh.bfSize = static_cast<DWORD>(bytes);
    fh.bfOffBits = 54;
    std::memcpy(p, &fh, sizeof fh);
    BITMAPINFOHEADER ih{};
    ih.biSize = sizeof(BITMAPINFOHEADER);
    ih.biWidth = width;
    // A positive height means bottom-up rows. At 32 bits a pixel the rows need no padding, so
    // pixel i lies at 54 + 4 * i, which the grey conversions rely on.
    ih.biHeight = height;
    ih.biPlanes = 1;
    ih.biBitCount = 32;
    std::memcpy(p + sizeof fh, &ih, sizeof ih);
    return p;
}

// One byte per pixel, without header or row padding, zero-filled. Released with vFreeGlobalPtr,
// like the DIB buffer.
LPBYTE pCreateGreyPlane(int width, int height) {
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return nullptr;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(width) * static_cast<SIZE_T>(height));
    if (!h) return nullptr;
    auto* p = static_cast<LPBYTE>(GlobalLock(h));
    if (!p) GlobalFree(h);
    return p;
}

// Takes null, so cleanup code can pass every pointer it may have got. The unlock balances the lock
// taken at creation.
void vFreeGlobalPtr(LPVOID p) {
    if (!p) return;
    HGLOBAL h = GlobalHandle(p);
    if (!h) return;
    GlobalUnlock(h);
    GlobalFree(h);
}

// Expects pDib at the pixels, past the headers. Bytes lie in the order blue, green, red; the
// weights add up to 100, so white stays 255. Red 100, green 150, blue 200 gives 14050 / 100 = 140.
// Row order is kept.
void GreyFromDib(const BYTE* pDib, BYTE* pGrey, int width, int height) {
    size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < n; ++i) {
        const BYTE* px = pDib + 4 * i;
        pGrey[i] = static_cast<BYTE>((px[2] * 30 + px[1] * 59 + px[0] * 11) / 100);
    }
}

void DibFromGrey(const BYTE* pGrey, BYTE* pDib, int width, int height) {
    size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    // The fourth byte of each pixel is left as it was.
    for (size_t i = 0; i < n; ++i) pDib[4 * i] = pDib[4 * i + 1] = pDib[4 * i + 2] = pGrey[i];
}

// ---- density ------------------------------------------------------------------------------------

void vOrderedDither(BYTE* pGrey, int width, int height, int dither) {
    // Works in place. The result is not black and white: each pixel becomes a lighter or darker
    // form of its own grey, chosen by the threshold at its position in the repeating matrix.
    for (int y = 0; y < height; ++y) {
        BYTE* row = pGrey + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x) {
            int g = row[x];
            int t, threshold;
            if (dither == DENSITY_DITHER_4X4) {
                // Scales 0..255 to a level of 0..16. Grey 100 gives 6: at (0, 0) the threshold 15
                // makes it dark, 70; at x = 2 the threshold 4 makes it light, 130.
                t = g * 16 / 255;
                threshold = kMatrix4[y % 4][x % 4];
            } else {
                // Used for any other dither value. Adding 128 rounds to the nearest level: grey
                // 128 gives 1280 / 255 = 5.
                t = (g * 9 + 128) / 255;
                threshold = kMatrix3[y % 3][x % 3];
            }
            row[x] = t >= threshold ? Light(g) : Dark(g);
        }
    }
}

void vErrorDiffusion(BYTE* pGrey, int width, int height) {
    if (width <= 0 || height <= 0) return;
    // Errors carried into the current row and the one after it; two rows are enough because no
    // error goes further down.
    std::vector<int> cur(static_cast<size_t>(width), 0), next(static_cast<size_t>(width), 0);
    auto add = [width](std::vector<int>& row, int x, int weight, int e) {
        // Shares that fall outside the row are dropped.
        if (x >= 0 && x < width) row[static_cast<size_t>(x)] += (weight * e + 8) / 16;
    };
    for (int y = 0; y < height; ++y) {
        BYTE* row = pGrey + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x) {
            int g = row[x];
            int v = g + cur[static_cast<size_t>(x)];
            // The carried error decides between light and dark, but the output is computed from
            // the pixel's own grey.
            int out = v > 128 ? Light(g) : Dark(g);
            row[x] = static_cast<BYTE>(out);
            // The weights below add up to 16 sixteenths. A grey of 100 with nothing carried gives
            // 70, so e is 30: the right neighbour gets (4 * 30 + 8) / 16 = 7 after truncation of
            // 128 / 16 = 8, that is 8, and the one after it 4.
            int e = v - out;
            add(cur, x + 1, 4, e);
            add(cur, x + 2, 2, e);
            add(next, x - 2, 2, e);
            add(next, x - 1, 2, e);
            add(next, x, 4, e);
            add(next, x + 1, 2, e);
        }
        // The errors for the next row become current. The old row is cleared before reuse, or its
        // errors would be counted again two rows down.
        cur.swap(next);
        std::fill(next.begin(), next.end(), 0);
    }
}

// Changes the plane in place, in a fixed order: tone ramp, halftone, toner saving. Each step works
// on the result of the one before, so reordering them changes the picture.
void vApplyDensity(BYTE* pGrey, int width, int height, const DENSITYSETTINGS* s) {
    if (!pGrey || !s || width <= 0 || height <= 0) return;
    size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    // The Density preview's tone ramp of the level (the identity for 0).
    vApplyDensityRamp(s->iDensity, pGrey, n);
    // Any other halftone value leaves the plane with the ramp alone.
    if (s->iHalftone == DENSITY_HALFTONE_ORDERED) vOrderedDither(pGrey, width, height, s->iDither);
    else if (s->iHalftone == DENSITY_HALFTONE_DIFFUSION) vErrorDiffusion(pGrey, width, height);
    if (s->fTonerSave)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Cells with an even x + y are lightened, half of the plane: (0, 0) and (1, 1)
                // are, (1, 0) is not.
                if (((y % 4) + (x % 4)) % 2 != 0) continue;  // marked cells of the checkerboard
                BYTE& g = pGrey[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
                // The test stops the byte from wrapping: 155 becomes 255, and from 156 on the
                // result is held at 255.
                g = g < 156 ? static_cast<BYTE>(g + 100) : 255;
            }
}

// Loads a new picture and the overlay into the record, splits the picture into two grey planes by
// the overlay's black pixels, renders each plane with its own halftone, merges them and draws the
// result in the dialog.
void vDrawDensityPicture(HGLOBAL hPicture, const DENSITYSETTINGS* pSettings, UINT idBitmap) {
    Locked pc(hPicture);
    if (!pc || !pSettings) return;
    HBITMAP image = LoadById(pc->hModule, idBitmap);
    HBITMAP overlay = LoadById(pc->hModule, DENSITY_OVERLAY_ID);
    // The old bitmaps are replaced even if a load failed, so the record never keeps a deleted
    // handle; it may hold null instead.
    if (pc->hbmImage) DeleteObject(pc->hbmImage);
    if (pc->hbmMask) DeleteObject(pc->hbmMask);
    pc->hbmImage = image;
    pc->hbmMask = overlay;
    if (!image || !overlay) return;

    int w = 0, h = 0, ow = 0, oh = 0;
    // Each step runs only if the one before succeeded, so a non-null ogrey means that all four
    // buffers exist.
    LPBYTE dib = ReadDib(image, w, h);
    LPBYTE odib = dib ? ReadDib(overlay, ow, oh) : nullptr;
    LPBYTE grey = odib ? pCreateGreyPlane(w, h) : nullptr;
    LPBYTE ogrey = grey ? pCreateGreyPlane(ow, oh) : nullptr;
    if (ogrey) {
        GreyFromDib(dib + 54, grey, w, h);
        GreyFromDib(odib + 54, ogrey, ow, oh);
        // Only the area both bitmaps cover, each plane indexed with its own
        // width. Rows of both run bottom-up: the common area is aligned at
        // the pictures' top-left corners.
        int cw = std::min(w, ow), ch = std::min(h, oh);
        // Turns a row counted from the top into an index in a bottom-up plane: height 10, width 4,
        // x = 2, yTop = 0 gives 9 * 4 + 2 = 38.
        auto at = [](int width, int height, int x, int yTop) {
            return static_cast<size_t>(height - 1 - yTop) * static_cast<size_t>(width) + static_cast<size_t>(x);
        };
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) {
                size_t p = at(w, h, x, y), o = at(ow, oh, x, y);
                // Where the overlay is black, the picture's grey moves to the overlay plane and
                // leaves white behind, so that each plane is rendered without the other's content.
                if (ogrey[o] == 0) {
                    ogrey[o] = grey[p];
                    grey[p] = 255;
                }
            }
        // A copy, as the caller's settings are const. This plane is given the ordered halftone
        // whatever the caller chose; the overlay plane below follows the settings unchanged.
        DENSITYSETTINGS photo = *pSettings;
        photo.iHalftone = DENSITY_HALFTONE_ORDERED;
        vApplyDensity(grey, w, h, &photo);
        vApplyDensity(ogrey, ow, oh, pSettings);
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) {
                size_t p = at(w, h, x, y), o = at(ow, oh, x, y);
                // White in the overlay plane counts as empty, and the picture's own pixel stays.
                if (ogrey[o] != 255) grey[p] = ogrey[o];
            }
        // The rendered greys go into the work buffer and to the screen; the bitmap in the record
        // keeps its loaded pixels.
        DibFromGrey(grey, dib + 54, w, h);
        DialogDc dc(pc->hDlg);
        if (dc.get()) DrawDib(dc.get(), dib, pc->xScroll + pc->left, pc->yScroll + pc->top, w, h);
    }
    vFreeGlobalPtr(ogrey);
    vFreeGlobalPtr(grey);
    vFreeGlobalPtr(odib);
    vFreeGlobalPtr(dib);
}

// Combines the record's image with a second bitmap, used as a stencil, and draws the result
// without storing it.
void vDrawMergedPicture(HGLOBAL hPicture, UINT idBitmap) {
    Locked pc(hPicture);
    if (!pc || !pc->hbmImage) return;
    HBITMAP given = LoadById(pc->hModule, idBitmap);
    if (!given) return;
    int w = 0, h = 0, gw = 0, gh = 0;
    LPBYTE dib = ReadDib(pc->hbmImage, w, h);
    LPBYTE gdib = dib ? ReadDib(given, gw, gh) : nullptr;
    // Its pixels are in gdib by now, or the read failed; either way the bitmap is no longer
    // needed.
    DeleteObject(given);
    if (gdib) {
        COLORREF face = GetSysColor(COLOR_BTNFACE);
        // One step darker, with 0 kept at 0 so that the byte does not wrap to 255.
        auto lower = [](BYTE c) { return static_cast<BYTE>(c ? c - 1 : 0); };
        BYTE faceB = lower(GetBValue(face)), faceG = lower(GetGValue(face)), faceR = lower(GetRValue(face));
        // Only the area both bitmaps cover, aligned at their top-left corners.
        int cw = std::min(w, gw), ch = std::min(h, gh);
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) {
                BYTE* p = dib + 54 + 4 * (static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w) + static_cast<size_t>(x));
                const BYTE* g =
                    gdib + 54 + 4 * (static_cast<size_t>(gh - 1 - y) * static_cast<size_t>(gw) + static_cast<size_t>(x));
                // Any colour in the stencil gives the lowered button face. The fourth byte is not
                // tested, as it holds no colour.
                if (g[0] || g[1] || g[2]) {
                    p[0] = faceB;
                    p[1] = faceG;
                    p[2] = faceR;
                } else {
                    // Under black stencil pixels the image is reduced to two greys: pure white
                    // becomes 200, everything else 150.
                    BYTE v = (p[0] == 255 && p[1] == 255 && p[2] == 255) ? 200 : 150;
                    p[0] = p[1] = p[2] = v;
                }
            }
        DialogDc dc(pc->hDlg);
        if (dc.get()) DrawDib(dc.get(), dib, pc->xScroll + pc->left, pc->yScroll + pc->top, w, h);
    }
    vFreeGlobalPtr(gdib);
    vFreeGlobalPtr(dib);
}
