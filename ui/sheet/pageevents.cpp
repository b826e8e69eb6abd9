// What the library draws into every page of a job, at the end of the
// document-event chain: the form overlay and the font substitution table at
// the start of a page, the watermark at its end. Every step reads the job's
// DEVMODE and the renderer's settings image through the DC's escapes and
// does nothing (and writes nothing back) when a read fails.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "rx/wingdi.h"
#include "rx/winbase.h"
#include "rx/winuser.h"
#include "settings/fontsubst.h"
#include "sheet.h"

namespace rxpi {

namespace {

// Escape codes sent through Esc. The reading ones fill the output buffer and count as failed at a
// result of 0 or less; ESC_PAGE_COUNT and ESC_ORIENTATION answer in the return value itself.
enum : int {
    ESC_IS_PCL5 = 0x7FFF0001,
    ESC_DEVMODE_SIZE = 0x7FFF0002,
    ESC_DEVMODE_COPY = 0x7FFF0003,
    ESC_READ_IMAGE = 0x7FFFFFF7,
    ESC_WRITE_IMAGE = 0x7FFFFFF6,
    ESC_PAGE_COUNT = 0x7FFFFFFD,
    ESC_ORIENTATION = 0x7FFFFFFE,
    ESC_OVERLAY_RECORD = 0x7FFFFFFA,
    ESC_OVERLAY_PATH = 0x7FFFFFF4,
    ESC_FONT_TABLE = 0x7FFFFFEA,
    ESC_WM_DENSITY = 0x7FFFFFE8,
    ESC_FLUSH_BAND = 0x7FFFFFE9,
    ESC_WM_BEGIN = 0x7FFFFFFC,
    ESC_WM_END = 0x7FFFFFFB,
};

// Bytes of the settings image for each renderer. The image is read and written back whole, so an
// offset used on it must stay below its size.
constexpr int kPcl5Image = 556;
constexpr int kXlImage = 488;
constexpr int kMaxJobDevmode = 65536;

// Job DEVMODE offsets.
constexpr size_t kOffXRes = 310, kOffYRes = 316, kOffLayoutCheck = 781, kOffLayout = 782, kOffPrintable = 807,
                 kOffZoom = 874, kOffOverlay = 879, kOffWatermarkUse = 1407, kOffFirstPageOnly = 1409,
                 kOffFontUse = 1411;

// Copies the bytes because many offsets are odd, such as the LONG at 807, and a cast pointer would
// be misaligned. Nothing is checked here: the caller keeps at + sizeof(T) inside the buffer.
template <class T>
T Get(const BYTE* p, size_t at)
{
    T v;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}
template <class T>
void Put(BYTE* p, size_t at, T v)
{
    std::memcpy(p + at, &v, sizeof v);
}

// Shared by all drawing in the process; null means that ExtEscape is called directly.
PFNPAGEESCAPE g_pfnEscape = nullptr;

int Esc(HDC hdc, int code, int cbIn = 0, const void* pIn = nullptr, int cbOut = 0, void* pOut = nullptr)
{
    PFNPAGEESCAPE pfn = g_pfnEscape != nullptr ? g_pfnEscape : ExtEscape;
    return pfn(hdc, code, cbIn, static_cast<LPCSTR>(pIn), cbOut, static_cast<LPSTR>(pOut));
}

// What every step reads first: which renderer is bound and the job DEVMODE.
struct JOBSETTINGS {
    // The accessors index dm unchecked, so they may be used only after bReadJobSettings has
    // returned true. The pointer from Drv() lives no longer than dm.
    bool bPcl5 = false;
    std::vector<BYTE> dm;
    const DRVDEVMODE* Drv() const { return reinterpret_cast<const DRVDEVMODE*>(dm.data()); }
    BYTE U8(size_t at) const { return dm[at]; }
    SHORT I16(size_t at) const { return Get<SHORT>(dm.data(), at); }
    LONG I32(size_t at) const { return Get<LONG>(dm.data(), at); }
};

bool bReadJobSettings(HDC hdc, JOBSETTINGS* p)
{
    DWORD isPcl5 = 0, size = 0;
    if (Esc(hdc, ESC_IS_PCL5, 0, nullptr, 4, &isPcl5) <= 0 || Esc(hdc, ESC_DEVMODE_SIZE, 0, nullptr, 4, &size) <= 0)
        return false;
    // A copy too small for the settings read here (or absurdly large) is not used.
    if (size < DRVDEVMODE_SIZE || size > kMaxJobDevmode)
        return false;
    // Zero-filled first, so bytes the escape does not write read as 0.
    p->dm.assign(size, 0);
    if (Esc(hdc, ESC_DEVMODE_COPY, 0, nullptr, static_cast<int>(size), p->dm.data()) <= 0)
        return false;
    p->bPcl5 = isPcl5 == 1;
    return true;
}

bool bReadImage(HDC hdc, std::vector<BYTE>* pImage, int cb)
{
    // The caller must stop on false: the buffer then holds no settings and must not be written
    // back.
    pImage->assign(static_cast<size_t>(cb), 0);
    return Esc(hdc, ESC_READ_IMAGE, 0, nullptr, cb, pImage->data()) > 0;
}
void vWriteImage(HDC hdc, std::vector<BYTE>& image)
{
    Esc(hdc, ESC_WRITE_IMAGE, static_cast<int>(image.size()), image.data());
}
// The result is the count itself. The callers take 0 at a page's start, and 1 at a page's end, to
// mean the first page.
int iPageCount(HDC hdc) { return Esc(hdc, ESC_PAGE_COUNT); }

// ---- the watermark geometry ----

struct WMGEOMETRY {
    LONG w0, h0;     // logical page
    LONG w, h;       // clip area
    bool scaled;     // offsets scaled by the zoom
    LONG zoom;       // for the scaled case, never 0 or less
    LONG xres, yres; // for the offsets
    LONG fontYRes;   // for the font height
};

// A zoom of 0 or less counts as 100, which leaves sizes unchanged and keeps the divisions by it
// defined.
LONG SafeZoom(LONG z) { return z <= 0 ? 100 : z; }

void vDrawWatermarkText(HDC hdc, const WATERMARKINFO& wm, const WMGEOMETRY& g, LONG lStyle, COLORREF cr,
                        bool bOutlineThenBlack, bool bOutlineOnly, bool bSetColor, int iPenWidth)
{
    // The saved state brings back mapping, clipping, colours and alignment at the end. In between,
    // MM_TEXT with both origins at 0 makes one unit one device pixel, so text and clip region
    // share coordinates.
    const int saved = SaveDC(hdc);
    SetMapMode(hdc, MM_TEXT);
    SetWindowOrgEx(hdc, 0, 0, nullptr);
    SetViewportOrgEx(hdc, 0, 0, nullptr);
    SetWindowExtEx(hdc, 1, 1, nullptr);
    SetViewportExtEx(hdc, 1, 1, nullptr);
    HRGN rgn = CreateRectRgn(0, 0, g.w, g.h);
    SelectClipRgn(hdc, rgn);
    // SelectClipRgn works on a copy of the region, so the handle can go at once.
    DeleteObject(rgn);

    LOGFONTW lf{};
    // A negative height asks for the character height without internal leading. 48 points at 600
    // dpi give 48 * 600 / 72 = 400, so -400.
    lf.lfHeight = static_cast<SHORT>(-(wm.lSize * g.fontYRes / 72));
    const SHORT a = static_cast<SHORT>(wm.lAngle);
    lf.lfEscapement = a;
    lf.lfWeight = (lStyle == 2 || lStyle == 4) ? 700 : 400;
    lf.lfItalic = (lStyle == 3 || lStyle == 4) ? 1 : 0;
    lf.lfCharSet = 1;
    lf.lfOutPrecision = 4;
    lstrcpynW(lf.lfFaceName, wm.szFace, 32);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ oldFont = SelectObject(hdc, font);
    // The reference point is the middle of the text's bottom edge, while the watermark is placed
    // by its centre; dx and dy below make up the difference.
    SetTextAlign(hdc, TA_BOTTOM | TA_CENTER);
    SetBkColor(hdc, RGB(255, 255, 255));
    SetBkMode(hdc, TRANSPARENT);
    if (bSetColor)
        SetTextColor(hdc, cr);

    const int len = lstrlenW(wm.szText);
    SIZE ext{};
    GetTextExtentPointW(hdc, wm.szText, len, &ext);
    const LONG hh = ext.cy / 2;
    // Moves from the text's centre to its bottom edge, half a text height along the turned axis.
    // With a height of 100 and an angle of 900 (90 degrees), hh is 50, dx 50 and dy 0: the text
    // runs upwards and its bottom lies to the right. At angle 0 it is dx 0, dy 50.
    const LONG dx = (SinTenthDegree(a) * 10000 / 16384) * hh / 10000;
    const LONG dy = (CosTenthDegree(a) * 10000 / 16384) * hh / 10000;
    // Offsets count 254 to the inch, that is, tenths of a millimetre: 254 at 600 dpi is 600
    // pixels.
    LONG ox = g.xres * wm.lOffsetX / 254, oy = g.yres * wm.lOffsetY / 254;
    if (g.scaled) {
        // Divides by the zoom, so at 50 percent an offset of 600 becomes 1200. g.zoom has been
        // through SafeZoom whenever g.scaled is set.
        ox = static_cast<SHORT>(ox) * 100 / g.zoom;
        oy = static_cast<SHORT>(oy) * 100 / g.zoom;
    }
    const SHORT cx = static_cast<SHORT>(g.w0 / 2 + ox), cy = static_cast<SHORT>(g.h0 / 2 + oy);
    LONG x = cx + dx, y = cy + dy;
    // A centre outside the clip area is pulled to its nearest edge, and the shift is then added
    // again. With g.w 4000, cx 4500 and dx 50, x becomes 4050 and the centre sits on the edge. The
    // limit is the clip area, not the logical page.
    if (cx < 0)
        x = dx;
    else if (cx > g.w)
        x = g.w + dx;
    if (cy < 0)
        y = dy;
    else if (cy > g.h)
        y = g.h + dy;
    const int X = static_cast<SHORT>(x), Y = static_cast<SHORT>(y);
    // This second limit, the logical page, applies to ExtTextOutW; DrawTextOutline ignores the
    // rectangle and is bounded by the clip region alone.
    RECT clip{0, 0, g.w0, g.h0};
    if (bOutlineOnly) {
        DrawTextOutline(hdc, X, Y, &clip, wm.szText, iPenWidth, cr);
    } else if (bOutlineThenBlack) {
        DrawTextOutline(hdc, X, Y, &clip, wm.szText, 1, cr);
        // The flush must stand between the two draws, so that the outline is taken before the
        // black text goes on top.
        Esc(hdc, ESC_FLUSH_BAND);
        SetTextColor(hdc, RGB(0, 0, 0));
        ExtTextOutW(hdc, X, Y, ETO_CLIPPED, &clip, wm.szText, static_cast<UINT>(len), nullptr);
    } else {
        ExtTextOutW(hdc, X, Y, ETO_CLIPPED, &clip, wm.szText, static_cast<UINT>(len), nullptr);
    }
    // The old font goes back first, since a font still selected into a DC must not be deleted.
    SelectObject(hdc, oldFont);
    DeleteObject(font);
    RestoreDC(hdc, saved);
}

// Clip area from the image's printable areas (PCL 5e offsets given). The
// area is scaled by clipZoom; offsetZoom is the zoom the centre offsets are
// scaled by (the PCL 5e raster variant takes them from different places).
void vClipArea(const BYTE* img, bool nup, size_t docArea, size_t sheetArea, SHORT orient, bool twoOrSix, bool exempt,
               LONG clipZoom, LONG offsetZoom, WMGEOMETRY* g)
{
    // The image holds a rectangle as left, top, right, bottom; only its extent is used.
    auto wh = [&](size_t at, LONG* w, LONG* h) {
        *w = Get<LONG>(img, at + 8) - Get<LONG>(img, at);
        *h = Get<LONG>(img, at + 12) - Get<LONG>(img, at + 4);
    };
    if (nup) {
        wh(docArea, &g->w, &g->h);
        if (orient != 1)
            std::swap(g->w, g->h);
        // This can undo the swap before it: two or six pages on an orientation other than 1 end
        // with width and height as stored.
        if (twoOrSix)
            std::swap(g->w, g->h);
        // With scaled false, vDrawWatermarkText does not read zoom, so it may stay unset.
        g->scaled = false;
        return;
    }
    wh(sheetArea, &g->w, &g->h);
    if (orient != 1)
        std::swap(g->w, g->h);
    g->scaled = !exempt;
    g->zoom = SafeZoom(offsetZoom);
    if (g->scaled) {
        // A zoom of 50 turns a width of 4000 into 8000. An exempt job keeps both its area and its
        // offsets unscaled.
        g->w = g->w * 100 / SafeZoom(clipZoom);
        g->h = g->h * 100 / SafeZoom(clipZoom);
    }
}

bool bSameAreas(const BYTE* img, size_t a, size_t b)
{
    // Compares width and height only; areas of equal extent at different positions count as the
    // same.
    return Get<LONG>(img, a + 8) - Get<LONG>(img, a) == Get<LONG>(img, b + 8) - Get<LONG>(img, b) &&
           Get<LONG>(img, a + 12) - Get<LONG>(img, a + 4) == Get<LONG>(img, b + 12) - Get<LONG>(img, b + 4);
}

void vWriteStampParams(std::vector<BYTE>& img, const JOBSETTINGS& job, const WATERMARKINFO& wm, bool wholeDegrees)
{
    // The block at 258 is packed: 33 characters of text fill 4 to 69, the style sits at 70, the
    // face fills 72 to 137, and the numbers follow. A changed length would overwrite its
    // neighbour.
    BYTE* p = img.data();
    const LONG first = job.U8(kOffFirstPageOnly);
    Put<LONG>(p, 252, first);
    Put<LONG>(p, 258, first);
    std::memcpy(p + 258 + 4, wm.szText, 33 * sizeof(WCHAR));
    // A style outside 1 to 4 leaves the value already in the image.
    if (wm.lStyle >= 1 && wm.lStyle <= 4)
        Put<WORD>(p, 258 + 70, static_cast<WORD>(wm.lStyle));
    WCHAR face[33] = {};
    lstrcpynW(face, wm.szFace, 33);
    std::memcpy(p + 258 + 72, face, sizeof face);
    Put<WORD>(p, 258 + 138, static_cast<WORD>(wm.lSize));
    // Only the low byte of the colour is stored, the same byte vWatermarkXl sends as the density.
    Put<WORD>(p, 258 + 140, static_cast<WORD>(wm.crColor & 0xFF));
    // An angle of 450 is stored as 45 when the renderer prints the text itself, and as 450 for
    // raster drawing.
    Put<WORD>(p, 258 + 142, static_cast<WORD>(wholeDegrees ? wm.lAngle / 10 : wm.lAngle));
    Put<LONG>(p, 258 + 144, wm.lOffsetX);
    Put<LONG>(p, 258 + 148, wm.lOffsetY);
}

void vPageSize(const JOBSETTINGS& job, HDC hdc, bool nupSwap, WMGEOMETRY* g)
{
    const LONG l = job.I32(kOffPrintable), t = job.I32(kOffPrintable + 4), r = job.I32(kOffPrintable + 8),
               b = job.I32(kOffPrintable + 12);
    g->w0 = static_cast<SHORT>(r - l);
    g->h0 = static_cast<SHORT>(b - t);
    // The two swaps are independent: orientation 2 together with layout 3, 5, 8 or 9 cancels out.
    if (Esc(hdc, ESC_ORIENTATION) == 2)
        std::swap(g->w0, g->h0);
    if (nupSwap && job.U8(kOffLayoutCheck) == 1) {
        const BYTE n = job.U8(kOffLayout);
        if (n == 3 || n == 5 || n == 8 || n == 9)
            std::swap(g->w0, g->h0);
    }
}

void vWatermarkPcl5(HDC hdc, const JOBSETTINGS& job, const WATERMARKINFO& wm)
{
    std::vector<BYTE> img;
    if (!bReadImage(hdc, &img, kPcl5Image))
        return;
    const BYTE* p = img.data();
    // Mode and order pick the path: mode 1 is V1 whatever the order; another mode is V2 with order
    // 2 and V3 otherwise. Mode 2 with order 1 is therefore V3.
    const WORD mode = Get<WORD>(p, 228);
    const BYTE order = p[538];
    if (mode != 1 && order != 2) {
        // V3: the renderer prints the text itself.
        vWriteStampParams(img, job, wm, true);
        vWriteImage(hdc, img);
        return;
    }
    const WORD pages = Get<WORD>(p, 256);
    const bool nup = pages != 1 && Get<WORD>(p, 512) != 0;
    const bool exemptBase = Get<LONG>(p, 516) == 0 && Get<WORD>(p, 520) < 100 && bSameAreas(p, 460, 476);
    WMGEOMETRY g{};
    if (mode == 1) {
        // V1: raster.
        const int count = iPageCount(hdc);
        // Must come before vWriteStampParams, which overwrites the value at 252 with the job's
        // flag.
        if (Get<LONG>(p, 252) != 0 && count != 1)
            return;
        // Pages per sheet turn the renderer's sheet as in vector output.
        vPageSize(job, hdc, true, &g);
        vWriteStampParams(img, job, wm, false);
        vWriteImage(hdc, img);
        // The image has been written by now, so a size of 0 still passes on the parameters but
        // draws nothing.
        if (wm.lSize == 0)
            return;
        // Order 1 draws black text after the page so far is taken, order 2 a white outline
        // followed by black text, and other orders plain white text.
        COLORREF cr = RGB(255, 255, 255);
        if (order == 1) {
            Esc(hdc, ESC_FLUSH_BAND);
            cr = RGB(0, 0, 0);
        }
        // The area follows the job's zoom, the offsets the renderer's.
        vClipArea(p, nup, 460, 476, Get<SHORT>(p, 76), pages == 2 || pages == 6, exemptBase, job.I16(kOffZoom),
                  Get<WORD>(p, 520), &g);
        // The offsets use the job's resolution when scaled and the renderer's otherwise; the font
        // height takes the renderer's in both cases.
        if (g.scaled) {
            g.xres = job.I16(kOffXRes);
            g.yres = job.I16(kOffYRes);
        } else {
            g.xres = Get<SHORT>(p, 90);
            g.yres = Get<SHORT>(p, 96);
        }
        g.fontYRes = Get<SHORT>(p, 96);
        vDrawWatermarkText(hdc, wm, g, wm.lStyle, cr, order == 2, false, true, 1);
        return;
    }
    // V2: vector, drawn in colour.
    const int count = iPageCount(hdc);
    if (job.U8(kOffFirstPageOnly) != 0 && count != 1)
        return;
    vPageSize(job, hdc, true, &g);
    // The begin and end escapes form a pair, so no return may be added between them.
    if (mode == 2)
        Esc(hdc, ESC_WM_BEGIN);
    vClipArea(p, nup, 460, 476, Get<SHORT>(p, 76), pages == 2 || pages == 6, exemptBase, job.I16(kOffZoom),
              job.I16(kOffZoom), &g);
    g.xres = job.I16(kOffXRes);
    g.yres = job.I16(kOffYRes);
    g.fontYRes = job.I16(kOffYRes);
    // Mode 2 draws ordinary text. Other modes draw through DrawTextOutline, where pen width 0
    // means a white edge around a fill in the watermark's colour.
    vDrawWatermarkText(hdc, wm, g, wm.lStyle, wm.crColor, false, mode != 2, true, 0);
    if (mode == 2)
        Esc(hdc, ESC_WM_END);
}

void vWatermarkXl(HDC hdc, const JOBSETTINGS& job, const WATERMARKINFO& wm)
{
    std::vector<BYTE> img;
    if (!bReadImage(hdc, &img, kXlImage))
        return;
    BYTE* p = img.data();
    const int count = iPageCount(hdc);
    // Bytes 50 to 52 are changed just for the drawing and put back by the second write below. No
    // path may leave the function between the two writes.
    const BYTE keep50 = p[50], keep51 = p[51], keep52 = p[52];
    p[51] = 0;
    p[52] = 0;
    if (p[43] == 3)
        p[50] = 1;
    vWriteImage(hdc, img);
    // A page without a watermark skips the drawing but still reaches the restore. Byte 44 limits
    // the watermark to the first page.
    if (!(p[44] != 0 && count != 1) && wm.lSize != 0) {
        WMGEOMETRY g{};
        g.w0 = Get<LONG>(p, 136) - Get<LONG>(p, 128);
        g.h0 = Get<LONG>(p, 140) - Get<LONG>(p, 132);
        if (Esc(hdc, ESC_ORIENTATION) == 2)
            std::swap(g.w0, g.h0);
        const bool nup = p[0] == 4;
        const bool twoOrSix = (p[2] == 1 && p[3] == 2) || (p[2] == 2 && p[3] == 3);
        const bool exempt = p[0] == 3 && Get<WORD>(p, 16) < 100 && bSameAreas(p, 128, 144);
        vClipArea(p, nup, 128, 144, Get<SHORT>(p, 256), twoOrSix, exempt, Get<WORD>(p, 16), Get<WORD>(p, 16),
                  &g);
        if (g.scaled) {
            g.xres = job.I16(kOffXRes);
            g.yres = job.I16(kOffYRes);
        } else {
            g.xres = Get<SHORT>(p, 270);
            g.yres = Get<SHORT>(p, 276);
        }
        g.fontYRes = Get<SHORT>(p, 276);
        // Works on a copy, as wm is const. The cast keeps the low 16 bits with their sign, so
        // 65436 becomes -100.
        WATERMARKINFO w = wm;
        w.lOffsetX = static_cast<SHORT>(w.lOffsetX);
        w.lOffsetY = static_cast<SHORT>(w.lOffsetY);
        const LONG style = (wm.lStyle >= 1 && wm.lStyle <= 4) ? wm.lStyle : 1;
        COLORREF cr = wm.crColor;
        if (p[45] == 2) {
            Esc(hdc, ESC_WM_BEGIN);
        } else {
            // Raster output, as PCL 5e draws it: through the page (1) the
            // page drawn so far is taken first and the text drawn black,
            // which the renderer prints lightened to the density; over the
            // page (2) the text's outline is first cut white out of the
            // page, and the band is taken after it (below).
            const BYTE density = static_cast<BYTE>(wm.crColor & 0xFF);
            Esc(hdc, ESC_WM_DENSITY, 1, &density);
            if (p[43] == 1) {
                Esc(hdc, ESC_FLUSH_BAND);
                cr = RGB(0, 0, 0);
            } else {
                cr = RGB(255, 255, 255);
            }
        }
        // The outline is used only in raster output with p[43] at 2. With p[43] at 3 the text
        // colour is not set, and the DC's current one applies.
        vDrawWatermarkText(hdc, w, g, style, cr, p[45] == 1 && p[43] == 2, false, p[43] != 3, 1);
        if (p[45] == 2)
            Esc(hdc, ESC_WM_END);
    }
    p[50] = keep50;
    p[52] = keep52;
    // Comes back as 0 or 1, not as the exact byte that was read.
    p[51] = keep51 != 0 ? 1 : 0;
    vWriteImage(hdc, img);
}

}  // namespace

// Passing null returns to ExtEscape.
void vSetPageEventEscape(PFNPAGEESCAPE pfn) { g_pfnEscape = pfn; }

BOOL bPrepareOverlayRecord(OVERLAYREC* pOut, const FORMCONFIRMREQUEST* pIn)
{
    if (pIn == nullptr || pOut == nullptr)
        return FALSE;
    // Mode 1 stands for no overlay, both in the request and in the record that reports a refusal.
    bool declined = pIn->bMode == 1;
    DWORD size = 0;
    // Modes 3 and 4 need a file that opens and is not empty. Other modes skip the check and keep
    // size 0.
    if (!declined && (pIn->bMode == 3 || pIn->bMode == 4)) {
        HANDLE h = CreateFileW(pIn->szPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            declined = true;
        } else {
            size = GetFileSize(h, nullptr);
            CloseHandle(h);
            declined = size == 0 || size == INVALID_FILE_SIZE;
        }
    }
    // No question is put once the overlay is already declined, for instance because its file is
    // missing.
    if (!declined && pIn->bConfirm) {
        const int answer = MessageBoxW(GetActiveWindow(), pIn->szText, pIn->szCaption, pIn->dwStyle);
        declined = answer == IDNO || answer == IDCANCEL;
    }
    // Clearing the record first means that a declined one carries nothing but its mode.
    std::memset(pOut, 0, sizeof *pOut);
    if (declined) {
        pOut->bMode = 1;
        return TRUE;
    }
    pOut->bMode = pIn->bMode;
    lstrcpynW(pOut->szPath, pIn->szPath, MAX_PATH);
    pOut->dwSize = size;
    return TRUE;
}

int ConfirmFormOverlay(HANDLE, HDC hdc, int, ULONG, PVOID, ULONG, PVOID)
{
    JOBSETTINGS job;
    if (!bReadJobSettings(hdc, &job))
        return 1;
    const BYTE overlay = job.U8(kOffOverlay);
    if (overlay == 1)
        return 1;
    FORMCAPTIONINFO cap{};
    GetFormCaptionForJob(&job.Drv()->priv, &cap);
    // Goes on only before the first page, so the question comes up once per job and not at each
    // page.
    if (iPageCount(hdc) != 0)
        return 1;
    if (job.bPcl5) {
        std::vector<BYTE> img;
        if (!bReadImage(hdc, &img, kPcl5Image))
            return 1;
        int answer = IDOK;
        if (img[541] != 0)
            answer = MessageBoxW(GetActiveWindow(), cap.szText, cap.szPath, cap.dwStyle);
        if (answer == IDNO || answer == IDCANCEL) {
            // A refusal is marked in the image and no path is sent. The image is written back
            // after either answer.
            img[539] = 1;
        } else {
            WCHAR path[MAX_PATH] = {};
            lstrcpynW(path, cap.szPath, MAX_PATH);
            Esc(hdc, ESC_OVERLAY_PATH, sizeof path, path);
        }
        vWriteImage(hdc, img);
        return 1;
    }
    std::vector<BYTE> img;
    if (!bReadImage(hdc, &img, kXlImage))
        return 1;
    FORMCONFIRMREQUEST req{};
    // A mode outside 2 to 4 becomes 0, for which bPrepareOverlayRecord does not look at the file.
    req.bMode = (overlay >= 2 && overlay <= 4) ? overlay : 0;
    req.bConfirm = img[41];
    lstrcpynW(req.szPath, cap.szPath, MAX_PATH);
    lstrcpynW(req.szText, cap.szText, 260);
    lstrcpynW(req.szCaption, cap.szPath, MAX_PATH);
    req.dwStyle = cap.dwStyle;
    OVERLAYREC rec{};
    bPrepareOverlayRecord(&rec, &req);
    // Sent after a refusal too, so that the renderer learns of it through mode 1.
    Esc(hdc, ESC_OVERLAY_RECORD, sizeof rec, &rec);
    return 1;
}

void vSendFontSubstitutionTable(HANDLE, HDC hdc, int, ULONG, PVOID, ULONG, PVOID)
{
    JOBSETTINGS job;
    if (!bReadJobSettings(hdc, &job) || job.U8(kOffFontUse) == 0 || iPageCount(hdc) != 0)
        return;
    BYTE* pList = nullptr;
    const SHORT n = sBuildFontSubstitution(const_cast<PRIVATEDEVMODE*>(&job.Drv()->priv), &pList);
    // A list may have been allocated even when the count is not positive, so it is freed on this
    // path as well.
    if (n <= 0 || pList == nullptr) {
        if (pList != nullptr)
            vFreeFontSubstitution(&pList, n);
        return;
    }
    const size_t head = job.bPcl5 ? 20 : 24;
    // All heads come first, then five runs of n texts. For PCL 5e and n = 2 the texts start at 40,
    // and text 2 of entry 1 lies at 40 + (2 * 2 + 1) * FONTSUBST_TEXT_SIZE.
    const size_t each = head + 5 * FONTSUBST_TEXT_SIZE;
    std::vector<BYTE> table(each * static_cast<size_t>(n), 0);
    for (SHORT i = 0; i < n; ++i) {
        // The five words that held addresses stay 0.
        if (!job.bPcl5) {
            const auto* e = reinterpret_cast<const FONTSUBSTENTRY*>(pList + i * sizeof(FONTSUBSTENTRY));
            Put<WORD>(table.data(), i * head + 20, static_cast<WORD>(Get<SHORT>(reinterpret_cast<const BYTE*>(e), 20)));
            table[i * head + 22] = static_cast<BYTE>(Get<SHORT>(reinterpret_cast<const BYTE*>(e), 22) & 0xFF);
        }
        for (int j = 0; j < 5; ++j) {
            const char* s = pFontSubstText(pList, n, i, j);
            char* slot = reinterpret_cast<char*>(table.data() + head * n +
                                                 (static_cast<size_t>(j) * n + i) * FONTSUBST_TEXT_SIZE);
            // The table starts as zeros and one byte less than the slot is copied, so a long text
            // is cut but still terminated. A null text leaves an empty slot.
            if (s != nullptr)
                std::strncpy(slot, s, FONTSUBST_TEXT_SIZE - 1);
        }
    }
    vFreeFontSubstitution(&pList, n);
    Esc(hdc, ESC_FONT_TABLE, static_cast<int>(table.size()), table.data());
}

int PrintWatermarkOnPage(HANDLE, HDC hdc, int, ULONG, PVOID, ULONG, PVOID)
{
    JOBSETTINGS job;
    if (!bReadJobSettings(hdc, &job) || job.U8(kOffWatermarkUse) == 0)
        return 1;
    WATERMARKINFO wm{};
    // A watermark that cannot be looked up is not drawn.
    if (!GetWatermarkForJob(&job.Drv()->priv, &wm))
        return 1;
    if (job.bPcl5)
        vWatermarkPcl5(hdc, job, wm);
    else
        vWatermarkXl(hdc, job, wm);
    return 1;
}

BOOL DrawTextOutline(HDC hdc, int x, int y, const RECT*, LPCWSTR pszText, int iPenWidth, COLORREF cr)
{
    // Width 0 does not mean a hairline in cr here: it selects a white pen one pixel wide.
    HPEN pen = iPenWidth != 0 ? CreatePen(PS_SOLID, iPenWidth, cr) : CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HBRUSH brush = CreateSolidBrush(cr);
    HGDIOBJ oldPen = SelectObject(hdc, pen);
    HGDIOBJ oldBrush = SelectObject(hdc, brush);
    // Between BeginPath and EndPath the text is recorded as glyph outlines and not painted;
    // StrokeAndFillPath then paints edge and inside in one go, using the font, alignment and angle
    // already set in the DC.
    BeginPath(hdc);
    TextOutW(hdc, x, y, pszText, lstrlenW(pszText));
    EndPath(hdc);
    StrokeAndFillPath(hdc);
    SelectObject(hdc, oldPen);
    SelectObject(hdc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
    return TRUE;
}

int OnPageEventDraw(HANDLE hPrinter, HDC hdc, int ev, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut)
{
    // Events other than page start and page end pass untouched. The result is 1 in every case, so
    // a step that could not read its settings does not show in it.
    if (ev == DOCUMENTEVENT_STARTPAGE) {
        ConfirmFormOverlay(hPrinter, hdc, ev, cbIn, pvIn, cbOut, pvOut);
        vSendFontSubstitutionTable(hPrinter, hdc, ev, cbIn, pvIn, cbOut, pvOut);
    } else if (ev == DOCUMENTEVENT_ENDPAGE) {
        PrintWatermarkOnPage(hPrinter, hdc, ev, cbIn, pvIn, cbOut, pvOut);
    }
    return 1;
}

}  // namespace rxpi
