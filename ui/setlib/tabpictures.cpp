// The pictures of the tab paper dialog (the tab sheet stack), the per-page
// settings dialog (the page with its finishing) and the tab text picture,
// and the TrueType face lookup of the tab text.
#include <cstdio>
#include <cstring>

#include "rx/userres.h"
#include "rx/wstr.h"
#include "setlib/blockvalues.h"
#include "setlib/pictures.h"
#include "setlib/previews.h"
#include "settings/driver_info.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"

using setlib::Cur;
using setlib::On;

namespace {

const char16_t kGothic[] = u"ＭＳ Ｐゴシック";

// A positive height is the font's cell height, as in the sheet stack's 12; a negative one is its
// character height, as the paper name of the tab text picture passes.
LOGFONTW GothicFont(LONG height) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    lf.lfPitchAndFamily = VARIABLE_PITCH;
    rx::WCopy(lf.lfFaceName, LF_FACESIZE, kGothic);
    return lf;
}

// The draw functions keep the item rectangle in the block because the invalidate functions get no
// DRAWITEMSTRUCT; those repaint whatever area was drawn last.
void StoreRect(RECT& to, const DRAWITEMSTRUCT* pdis) { to = pdis->rcItem; }

// FALSE leaves the background unerased, since the next draw paints its own frame. A dialog without
// the control is passed over.
void InvalidateIn(HWND hDlg, int idCtrl, const RECT& rc) {
    if (HWND ctrl = GetDlgItem(hDlg, idCtrl)) InvalidateRect(ctrl, &rc, FALSE);
}

std::u16string Utf16(const char* s) { return rx::FromUtf8(s); }

}  // namespace

// ---- tab sheet stack ---------------------------------------------------------------

void vDrawTabSettingPicture(const DRAWITEMSTRUCT* pdis, UIPARAMBLOCK* b) {
    if (!pdis || !b) return;
    StoreRect(b->Pictures.rcTabSettingItem, pdis);
    HDC hdc = pdis->hDC;
    const RECT& rc = pdis->rcItem;
    vDrawEmptyPictureFrame(hdc, &rc);
    const int n = Cur(b->lpTabIndexNum);
    const int x0 = rc.left, y0 = rc.top;
    // Two, three and four tabs have a stack of their own; 5 and every other count share 15883.
    const UINT stack = n == 2 ? 15880 : n == 3 ? 15881 : n == 4 ? 15882 : 15883;
    const LOGFONTW lf = GothicFont(12);
    if (HBITMAP bm = hLoadPictureBitmap(stack)) {
        const PICTURELABEL labels[3] = {
            {28571, 64, {x0 + 115, y0 + 20, rc.right, rc.bottom}, DT_NOCLIP, TRUE},
            {28572, 64, {x0 + 115, y0 + 115, rc.right, rc.bottom}, DT_NOCLIP, TRUE},
            {28574, 64, {x0 + 80, y0 + 150, rc.right, rc.bottom}, DT_NOCLIP, FALSE},
        };
        vDrawPictureLabels(bm, hdc, 3, labels, &lf, x0, y0, rc.right, rc.bottom);
        DeleteObject(bm);
    }
    // The tab mark.
    static const int kTabs[4][2] = {{2, 30}, {3, 24}, {4, 21}, {5, 18}};
    // Counts outside 2 to 5 borrow the five-tab row, so 8 tabs are laid out with the figures for
    // 5.
    const int row = (n >= 2 && n <= 5) ? n - 2 : 3;
    // These two set the height of the mark: with 2 tabs it lies at 124 / 2 - 30 + 44 = 76 below
    // the top, with 5 tabs at 24 - 18 + 44 = 50.
    const int a = kTabs[row][0], step = kTabs[row][1];
    HBITMAP mask = hLoadPictureBitmap(15885), image = hLoadPictureBitmap(15884);
    if (mask && image)
        vDrawPictureLabel(mask, image, hdc, 28573, 64, x0 + 100, y0 + 124 / a - step + 44, 15, 3, &lf, DT_NOCLIP);
    if (mask) DeleteObject(mask);
    if (image) DeleteObject(image);
    // For these counts only the first two and the last two tabs are numbered, and a masked picture
    // is put on the stack.
    const bool other = n < 2 || n > 5;
    if (other) vBlitMaskedBitmap(hdc, x0 + 80, y0 + 80, 15887, 15886);

    // The tab numbers.
    static const int kRows[4][3] = {{2, 44, 27}, {3, 27, 33}, {4, 22, 33}, {5, 18, 33}};
    const int rows = kRows[row][0], rowStep = kRows[row][1], firstY = kRows[row][2];
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ oldFont = font ? SelectObject(hdc, font) : nullptr;
    const int oldMode = SetBkMode(hdc, TRANSPARENT);
    // Starts half a tab below the first row: with 5 tabs at 33 + 24 / 2 = 45, then every 18 pixels
    // down to 117.
    int y = y0 + firstY + (124 / rows) / 2;
    int k = 1;
    for (int i = 0; i < rows; ++i, y += rowStep) {
        // The third row stays empty and the count jumps to the last two tabs. With n = 8 the rows
        // read 1/8, 2/8, a gap, 7/8 and 8/8; the continue still runs the loop's step, so y moves
        // past the gap.
        if (other && i == 2) {
            k = n - 1;
            continue;
        }
        char text[32];
        std::snprintf(text, sizeof text, "%2d/%2d", k++, n);
        std::u16string t = Utf16(text);
        ExtTextOutW(hdc, x0 + 54, y, ETO_CLIPPED, &rc, t.c_str(), static_cast<UINT>(t.size()), nullptr);
    }
    SetBkMode(hdc, oldMode);
    // The font has to leave the device context before it can be deleted; if it could not be
    // created, the numbers were drawn in the font already selected.
    if (oldFont) SelectObject(hdc, oldFont);
    if (font) DeleteObject(font);
}

void vInvalidateTabSettingPicture(HWND hDlg, int idCtrl, UIPARAMBLOCK* b) {
    if (b) InvalidateIn(hDlg, idCtrl, b->Pictures.rcTabSettingItem);
}

// ---- per-page picture ------------------------------------------------------------------

BOOL bPageSettingLandscape(UIPARAMBLOCK* b) {
    // Each of the three conditions turns the page by a quarter, so only an odd count is landscape:
    // orientation 2 alone gives TRUE, orientation 2 with N-up layout 5 gives 2 turns and FALSE.
    // The one-per-sheet check does not count for print type 3.
    int count = 0;
    if (Cur(b->lpOrientation) == 2) ++count;
    if (On(b->Nup_Check) && (Cur(b->lpLayout) == 5 || Cur(b->lpLayout) == 8)) ++count;
    if (Cur(b->lpPRNType) != 3 && On(b->POD_OnePerSheet_Check)) ++count;
    return (count & 1) != 0;
}

// The page bitmap is finished in a memory device context, with staples and holes drawn into it,
// and only then merged into the frame. The rectangle is stored before the tab check, so it is
// current even when another tab is selected and nothing is drawn.
void vDrawPageSettingPicture(const DRAWITEMSTRUCT* pdis, UIPARAMBLOCK* b) {
    if (!pdis || !b) return;
    StoreRect(b->Pictures.rcPageSettingItem, pdis);
    if (Cur(b->PrnTabIndex) != 0) return;
    HDC hdc = pdis->hDC;
    vDrawEmptyPictureFrame(hdc, &pdis->rcItem);

    PAPERVIEWDESC d;
    // Staple, punch and orientation are assigned after this call, so the per-page list's values
    // are the ones drawn, whatever it put there.
    BuildPaperViewDesc(b, &d);
    const int p = wGetBindPositionUi(b);
    const int s = Cur(b->lpInterSheetListStaple);
    BYTE staple = 0;
    // Turns the list's staple value into a staple code for the binding position p; a pair that
    // does not fit gives 0, no staple. Value 4 with p = 3 gives code 4, value 2 counts only with p
    // = 4. Value 12 takes the sheet's own code outright, 100 only while the sheet's staple check
    // is on.
    switch (s) {
    case 1: staple = p == 2 ? 1 : p == 3 ? 2 : (p == 4 && Cur(b->lpBindPosit) == 1) ? 1 : 0; break;
    case 2: staple = p == 4 ? 1 : 0; break;
    case 3: staple = p == 4 ? 2 : 0; break;
    case 4: staple = (p >= 2 && p <= 4) ? BYTE(p + 1) : 0; break;
    case 12: staple = GetStapleCode(b); break;
    case 100: staple = On(b->Staple_Check) ? GetStapleCode(b) : 0; break;
    default: break;
    }
    d.staple = staple;
    const int punch = Cur(b->lpInterSheetListPunch);
    // Positions 2 to 4 become sides 1 to 3. As with the staples, 12 punches regardless of the
    // sheet's check and 100 follows it; side 0 means no holes.
    d.punchSide = (punch == 12 || (punch == 100 && On(b->Punch_Check))) && p >= 2 && p <= 4 ? BYTE(p - 1) : 0;
    const int holes = Cur(b->lpPunchHoles);
    // Any count but 3 and 4 is drawn as two holes.
    d.punchHoles = holes == 3 ? 3 : holes == 4 ? 4 : 2;
    const bool land = bPageSettingLandscape(b) != FALSE;
    d.landscape = land;

    const int t = Cur(b->lpInterSheetListPRNType);
    // The picture depends on the binding edge as well as the orientation; a position outside 2 to
    // 4 falls back to the plain page 15890.
    auto twoSided = [&]() -> UINT {
        if (p == 2) return land ? 15903 : 15900;
        if (p == 3) return land ? 15914 : 15913;
        if (p == 4) return land ? 15901 : 15902;
        return 15890;
    };
    // Stays for list print types the chain below does not name. Type 4 follows the sheet's print
    // type: 2 gives the two-sided pictures, anything else the same ones as type 2.
    UINT id = 15890;
    if (t == 0) id = land ? 15893 : 15890;
    else if (t == 2 || (t == 4 && Cur(b->lpPRNType) != 2)) id = land ? 15899 : 15898;
    else if (t == 3 || t == 4) id = twoSided();

    HBITMAP bm = hLoadPictureBitmap(id);
    if (!bm) return;
    int W = 0, H = 0;
    bBitmapSize(bm, &W, &H);
    HDC mem = CreateCompatibleDC(hdc);
    if (mem) {
        HGDIOBJ old = SelectObject(mem, bm);
        // The order layers the marks: shadow lowest, then the holes, the staples on top.
        if (d.staple) vDrawStapleShadow(mem, &d, W, H, 1);
        if (d.punchSide) vDrawPunchHoles(mem, &d, W, H, 1);
        if (d.staple) vDrawStaples(mem, &d, W, H, 1);
        const RECT& r = b->Pictures.rcPageSettingItem;
        // SRCAND leaves the frame as it is wherever the page bitmap is white. The offsets differ
        // because the two orientations sit at different places in the frame.
        if (land) BitBlt(hdc, r.left + 10, r.top - 2, W, H, mem, 0, 0, SRCAND);
        else BitBlt(hdc, r.left + 25, r.top + 10, W, H, mem, 0, 0, SRCAND);
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    DeleteObject(bm);
}

void vInvalidatePageSettingPicture(HWND hDlg, int idCtrl, UIPARAMBLOCK* b) {
    if (b) InvalidateIn(hDlg, idCtrl, b->Pictures.rcPageSettingItem);
}

// ---- tab text picture --------------------------------------------------------------------

int FindTrueTypeFaceProc(const LOGFONTW* plf, const TEXTMETRICW*, DWORD fontType, LPARAM lParam) {
    // Returning 1 goes on with the enumeration and 0 ends it, so the first TrueType font found
    // decides and other font types are skipped.
    auto* face = reinterpret_cast<TRUETYPEFACE*>(lParam);
    if (!face || !plf) return 0;
    if (!(fontType & TRUETYPE_FONTTYPE)) return 1;
    face->fFound = TRUE;
    face->lfCharSet = plf->lfCharSet;
    face->lfPitchAndFamily = plf->lfPitchAndFamily;
    return 0;
}

void vGetTrueTypeFace(HDC hdc, LPCWSTR pszFace, BYTE* pCharSet, BYTE* pPitch) {
    TRUETYPEFACE face{pszFace, FALSE, SHIFTJIS_CHARSET, 50};
    // With a null name EnumFontFamiliesW would list a font of every family and the first TrueType
    // one would pass for the face, so a null or empty name goes straight to the defaults.
    if (hdc && pszFace && *pszFace)
        EnumFontFamiliesW(hdc, pszFace, FindTrueTypeFaceProc, reinterpret_cast<LPARAM>(&face));
    // Both outputs are written whether or not the face is found, so callers may pass uninitialised
    // bytes, but the pointers must not be null.
    if (!face.fFound) {
        face.lfCharSet = SHIFTJIS_CHARSET;
        face.lfPitchAndFamily = 50;
    }
    *pCharSet = face.lfCharSet;
    *pPitch = face.lfPitchAndFamily;
}

namespace {

// Working data of one drawing: vDrawTabTextPicture sets the handles, control rectangles and dpi,
// bLayoutTabText derives the rest, DrawTabText reads it. The tab, the sheet and the centre are
// relative to the control's top left corner, so drawing adds rcCtrl's origin.
struct TABTEXTLAYOUT {
    HWND hDlg;
    UIPARAMBLOCK* pBlock;
    HWND hCtrl;
    RECT rcCtrlInDialog;
    RECT rcTab;
    RECT rcSheet;
    RECT rcTabCopy;
    RECT rcCtrl;
    int paper;
    int availHeight;
    POINT centre;
    // In hundredths of a millimetre, unlike tabLength, which is in pixels.
    unsigned tabLength100;
    int dpi;
    int tabWidth;
    int tabLength;
    // Pixel heights beyond each end of the tab: e1 of the slanted shoulder, e2 of the straight
    // sheet edge after it.
    int e1, e2;
    int textOffset;
    // In ten-thousandths: 10000 is full size.
    int scale;
    int orient, align;
    WCHAR face[32];
    int style;
    int size;
    WCHAR text[65];
    HDC hdc;
};

// Hundredths of an inch to pixels at d dots per inch, rounded: 218 at 96 dpi gives 209.
int Px(int d, long hundredths) { return static_cast<int>((d * hundredths + 50) / 100); }
// The product is formed in 64 bits so that it cannot overflow before the division.
int Scaled(int v, int scale) { return static_cast<int>((static_cast<long long>(v) * scale + 5000) / 10000); }

// FALSE when the layout cannot be made (no tabs per set).
BOOL bLayoutTabText(TABTEXTLAYOUT& t) {
    UIPARAMBLOCK* b = t.pBlock;
    const int n = Cur(b->lpTabIndexNum);
    // n divides the sheet length below, so zero must not get past here.
    if (n < 1) return FALSE;
    const int width = t.rcCtrl.right - t.rcCtrl.left, height = t.rcCtrl.bottom - t.rcCtrl.top;
    t.centre = {width / 2 + 28, height / 2 + 5};
    const int d = t.dpi;
    // This is half the tab's width, since rcTab extends by it to both sides of the centre: 23
    // pixels at 96 dpi before scaling.
    t.tabWidth = (d * 24 + 50) / 100;
    t.paper = Cur(b->lpTabPaperSize) == 1025 ? 1025 : 1033;
    const long length = t.paper == 1025 ? 27940 : 29700;
    // Margins and spaces are whole millimetres, brought to the hundredths of the sheet length; n
    // tabs have n - 1 spaces between them.
    const long used = (long(Cur(b->TabTopMargin)) + Cur(b->TabBottomMargin) + long(n - 1) * Cur(b->TabIndexSpace)) * 100;
    // With a length of 29700, margins of 10 and 10, no space and 5 tabs this is 27700 / 5 = 5540,
    // or 55.4 mm; the next line makes it 218 hundredths of an inch and 209 pixels at 96 dpi.
    t.tabLength100 = static_cast<unsigned>(length - used) / static_cast<unsigned>(n);
    t.tabLength = Px(d, (long(t.tabLength100) * 10 + 127) / 254);
    t.textOffset = Px(d, (long(Cur(b->TabTextPosition)) * 1000 + 127) / 254);
    t.e1 = (d * 16 + 50) / 100;
    t.e2 = (d * 8 + 50) / 100;
    const int f = (d * 47 + 50) / 100;
    int g = (d * 104 + 50) / 100 + f;
    // A tab too long for the room is shrunk to fit: at 96 dpi f is 45 and g 145, so a 209-pixel
    // tab gets 1450000 / 254 = 5708.
    if (f + t.tabLength > g) {
        if (n == 6) g = 124;
        t.scale = f + t.tabLength ? g * 10000 / (f + t.tabLength) : 10000;
    } else {
        // Shorter tabs all get one fixed scale, 1450000 / 188 = 7712 at 96 dpi, so their
        // differences in length stay visible.
        t.scale = g * 10000 / (f + (d * 149 + 50) / 100);
    }
    t.availHeight = g;
    // The scale has to be final here: every pixel measure is reduced by it before the rectangles
    // are built, and the font height again uses the same scale when the text is drawn.
    t.tabWidth = Scaled(t.tabWidth, t.scale);
    t.tabLength = Scaled(t.tabLength, t.scale);
    t.textOffset = Scaled(t.textOffset, t.scale);
    t.e1 = Scaled(t.e1, t.scale);
    t.e2 = Scaled(t.e2, t.scale);
    const int x = t.centre.x, y = t.centre.y, w = t.tabWidth, L = t.tabLength;
    t.rcTab = {x - w, y - L / 2, x + w, y + L / 2};
    t.rcTabCopy = t.rcTab;
    // Reaches from the control's left edge to the tab's outer edge, and serves as the clipping
    // area of the text.
    t.rcSheet = {0, t.rcTab.top - t.e1 - t.e2, x + w, t.rcTab.bottom + t.e1 + t.e2};
    t.orient = Cur(b->lpTabTextOrient);
    t.align = Cur(b->lpTabTextAlign);
    rx::WCopy(t.face, 32, std::u16string_view(b->TabTextFontName, rx::WLen(b->TabTextFontName) > 31 ? 31 : rx::WLen(b->TabTextFontName)));
    t.style = Cur(b->lpTabTextFontStyle);
    int size = Cur(b->TabTextFontSize);
    if (size < b->TabTextFontSize.sMin) size = b->TabTextFontSize.sMin;
    // The upper limit counts only when it is not below the lower one; a range of 6 to 0 would
    // otherwise force every size to 0.
    if (size > b->TabTextFontSize.sMax && b->TabTextFontSize.sMax >= b->TabTextFontSize.sMin) size = b->TabTextFontSize.sMax;
    t.size = size;
    rx::WCopy(t.text, 65, std::u16string_view(b->Pictures.szTabText, rx::WLen(b->Pictures.szTabText) > 64 ? 64 : rx::WLen(b->Pictures.szTabText)));
    return TRUE;
}

// Puts the former pen and brush back, so the caller may delete its own right after the call.
void Poly(HDC hdc, const POINT* pts, int n, HPEN pen, HBRUSH brush) {
    HGDIOBJ op = SelectObject(hdc, pen), ob = SelectObject(hdc, brush);
    Polygon(hdc, pts, n);
    SelectObject(hdc, op);
    SelectObject(hdc, ob);
}

// The order matters: the text goes over the body, the white clearing then covers what runs past
// the slanted ends, and the grey edges come last because the clearing would paint over them.
void DrawTabText(TABTEXTLAYOUT& t) {
    HDC hdc = t.hdc;
    const int dx = t.rcCtrl.left, dy = t.rcCtrl.top;
    const int l = t.rcTab.left + dx, top = t.rcTab.top + dy, r = t.rcTab.right + dx, bot = t.rcTab.bottom + dy;
    const int e1 = t.e1, e2 = t.e2;

    // The tab body.
    HPEN yellow = CreatePen(PS_SOLID, 1, RGB(255, 255, 0));
    HBITMAP pattern = hLoadPictureBitmap(15912);
    HBRUSH body = pattern ? CreatePatternBrush(pattern) : CreateSolidBrush(RGB(255, 255, 0));
    // One outline for the strip of sheet left of l and the tab itself, which narrows from l to r
    // by e1 at each end.
    const POINT bodyPts[8] = {{l - e1, top - e1 - e2}, {l, top - e1 - e2}, {l, top - e1}, {r, top},
                              {r, bot},                {l, bot + e1},      {l, bot + e1 + e2}, {l - e1, bot + e1 + e2}};
    Poly(hdc, bodyPts, 8, yellow, body);
    DeleteObject(body);
    if (pattern) DeleteObject(pattern);
    DeleteObject(yellow);

    // The text.
    if (t.text[0]) {
        BYTE charset, pitch;
        vGetTrueTypeFace(hdc, t.face, &charset, &pitch);
        LOGFONTW lf{};
        // Points to pixels, rounded, then scaled like the tab: 12 points at 96 dpi are 16 pixels,
        // and 9 at a scale of 5708.
        lf.lfHeight = Scaled((t.size * t.dpi * 100 + 3600) / 7200, t.scale);
        lf.lfWeight = (t.style == 2 || t.style == 4) ? FW_BOLD : FW_NORMAL;
        lf.lfItalic = (t.style == 3 || t.style == 4) ? 1 : 0;
        // Angles are in tenths of a degree: 900 runs the text upwards, 2700 downwards.
        lf.lfEscapement = lf.lfOrientation = t.orient == 1 ? 900 : (t.orient == 2 || t.orient == 3) ? 2700 : 0;
        lf.lfCharSet = charset;
        lf.lfPitchAndFamily = pitch;
        std::u16string face = t.face;
        // The vertical form of a Japanese face; the drawing layer falls back to
        // the plain face, turned by the escapement.
        if (t.orient == 3 && charset == SHIFTJIS_CHARSET) face = u"@" + face;
        rx::WCopy(lf.lfFaceName, LF_FACESIZE, face);
        HFONT font = CreateFontIndirectW(&lf);
        HGDIOBJ oldFont = font ? SelectObject(hdc, font) : nullptr;
        const int h = lf.lfHeight;
        const int cx = t.centre.x + dx, cy = t.centre.y + dy;
        int x, y;
        UINT align;
        if (t.orient == 1) {
            // Text running upwards has its glyph tops to the left, so the reference line lies half
            // a height left of the centre. It ends at the top, which is why alignment 1 pairs the
            // top with TA_RIGHT.
            x = cx + t.textOffset - h / 2;
            if (t.align == 1) y = top, align = TA_RIGHT;
            else if (t.align == 3) y = bot, align = TA_LEFT;
            else y = cy, align = TA_CENTER;
        } else {
            // Turned the other way, the glyph tops face right and the text starts at the top, so
            // the half height and the alignments are mirrored.
            x = cx + h / 2 + t.textOffset;
            if (t.align == 1) y = top, align = TA_LEFT;
            else if (t.align == 3) y = bot, align = TA_RIGHT;
            else y = cy, align = TA_CENTER;
        }
        const UINT oldAlign = SetTextAlign(hdc, align);
        const COLORREF oldColor = SetTextColor(hdc, RGB(0, 0, 0));
        const int oldMode = SetBkMode(hdc, TRANSPARENT);
        RECT clip = t.rcSheet;
        OffsetRect(&clip, dx, dy);
        ExtTextOutW(hdc, x, y, ETO_CLIPPED, &clip, t.text, static_cast<UINT>(rx::WLen(t.text)), nullptr);
        SetBkMode(hdc, oldMode);
        SetTextColor(hdc, oldColor);
        SetTextAlign(hdc, oldAlign);
        if (oldFont) SelectObject(hdc, oldFont);
        if (font) DeleteObject(font);
    }

    // Clearing around the tab.
    HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    // The lower half starts one pixel below the body, so the tab keeps its last row and the grey
    // edge at bot + 1 falls on the white.
    const POINT clearPts[8] = {{r + e2, top - e1 - e2}, {l, top - e1 - e2}, {l, top - e1},         {r, top},
                               {r, bot + 1},            {l, bot + e1 + 1},  {l, bot + e1 + 1 + e2}, {r + e2, bot + e1 + 1 + e2}};
    Poly(hdc, clearPts, 8, white, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DeleteObject(white);

    // The edges.
    HPEN grey = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
    HGDIOBJ op = SelectObject(hdc, grey);
    MoveToEx(hdc, r, top, nullptr);
    LineTo(hdc, l, top - e1);
    // LineTo leaves out its end point, so the extra pixel makes the edge reach the last row of the
    // shoulder strip.
    LineTo(hdc, l, top - e1 - e2 - 1);
    MoveToEx(hdc, r, top, nullptr);
    LineTo(hdc, r, bot + 1);
    LineTo(hdc, l, bot + e1 + 1);
    LineTo(hdc, l, bot + e1 + 1 + e2);
    SelectObject(hdc, op);
    DeleteObject(grey);

    // The paper name.
    const LONG ninePoints = -((9 * t.dpi + 36) / 72);
    const LOGFONTW lf = GothicFont(ninePoints);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ oldFont = font ? SelectObject(hdc, font) : nullptr;
    const int oldMode = SetBkMode(hdc, TRANSPARENT);
    if (LPCWSTR name = GetResourceString(t.paper == 1025 ? 28561 : 28560)) {
        RECT clip = t.rcCtrl;
        ExtTextOutW(hdc, dx + 4, dy + 4, ETO_CLIPPED, &clip, name, static_cast<UINT>(rx::WLen(name)), nullptr);
    }
    SetBkMode(hdc, oldMode);
    if (oldFont) SelectObject(hdc, oldFont);
    if (font) DeleteObject(font);

    // The print type mark.
    vBlitBitmap(hdc, dx + 8, dy + 24, Cur(t.pBlock->lpInterSheetListPRNType) == 2 ? 15911 : 15908, SRCAND);
}

}  // namespace

void vDrawTabTextPicture(HWND hDlg, const DRAWITEMSTRUCT* pdis, UIPARAMBLOCK* b, int idCtrl) {
    if (!pdis || !b) return;
    StoreRect(b->Pictures.rcTabTextItem, pdis);
    HDC hdc = pdis->hDC;
    // On another tab the area is filled with the dialog's face colour, so no earlier picture
    // remains.
    if (Cur(b->PrnTabIndex) != 1) {
        HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
        FillRect(hdc, &pdis->rcItem, face);
        DeleteObject(face);
        return;
    }
    vDrawEmptyPictureFrame(hdc, &pdis->rcItem);
    TABTEXTLAYOUT t{};
    t.hDlg = hDlg;
    t.pBlock = b;
    t.hCtrl = pdis->hwndItem ? pdis->hwndItem : GetDlgItem(hDlg, idCtrl);
    t.rcCtrl = pdis->rcItem;
    if (t.hCtrl && hDlg) {
        GetWindowRect(t.hCtrl, &t.rcCtrlInDialog);
        MapWindowPoints(nullptr, hDlg, reinterpret_cast<LPPOINT>(&t.rcCtrlInDialog), 2);
    }
    t.hdc = hdc;
    t.dpi = GetDeviceCaps(hdc, LOGPIXELSX);
    // Without a usable resolution every length would come out as zero or negative, so the usual
    // screen value is taken.
    if (t.dpi <= 0) t.dpi = 96;
    // A per-page list stored with no tabs per set: the frame alone.
    if (!bLayoutTabText(t)) return;
    DrawTabText(t);
}

void vInvalidateTabTextPicture(HWND hDlg, int idCtrl, UIPARAMBLOCK* b) {
    if (b) InvalidateIn(hDlg, idCtrl, b->Pictures.rcTabTextItem);
}
