// The sample document, drawn with GDI calls only.
#include "sample_document.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace rx::sample {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Shared measurements for the layout and drawing code, in page pixels. GridOf derives them from
// the page size alone, so functions that call it separately for the same page agree on positions.
struct Grid {
    int W, H, m;  // page, margin
    int cw;       // column width
    int x1, x2;   // left and right column
    int rh, gap;  // row height and gap
    int th, bh;   // title and body text heights
};

Grid GridOf(SIZE page) {
    Grid g{};
    // The lower limits of 120 by 160 keep the divisions below from collapsing to zero on a tiny or
    // empty page; at width 120 the margin is still 10. On such a page the grid is larger than the
    // page itself.
    g.W = std::max<int>(page.cx, 120);
    g.H = std::max<int>(page.cy, 160);
    g.m = g.W / 12;
    g.x1 = g.m;
    g.x2 = g.W / 2 + g.m / 2;
    // The columns leave a gutter of about one margin. For width 1200, m is 100, the left column
    // runs from 100 to 550 and the right one from 650 to 1100, which is W - m.
    g.cw = g.W / 2 - g.m / 2 - g.m;
    g.rh = g.H * 9 / 100;
    g.gap = g.H * 3 / 100;
    g.th = std::max(8, g.H / 25);
    g.bh = std::max(6, g.H / 60);
    return g;
}

// Rows start at 24 percent of the height, which leaves the top for the title and body text. For
// height 1600 the first row is at 384 and the next at 384 + 144 + 48 = 576.
int RowTop(const Grid& g, int row) { return g.H * 24 / 100 + row * (g.rh + g.gap); }

RECT Cell(const Grid& g, int col, int row) {
    int x = col == 0 ? g.x1 : g.x2, y = RowTop(g, row);
    return RECT{x, y, x + g.cw, y + g.rh};
}

HFONT Font(const char16_t* face, int height, int weight, int escapement = 0) {
    LOGFONTW lf{};
    // A negative height asks for the character height; a positive one would mean the cell height,
    // including internal leading.
    lf.lfHeight = -height;
    // Both angles are in tenths of a degree, so 450 means 45 degrees. They are kept equal because
    // GDI's compatible graphics mode expects the same value in both.
    lf.lfEscapement = escapement;
    lf.lfOrientation = escapement;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_TT_PRECIS;
    // Copies at most LF_FACESIZE - 1 characters. The zeroed structure supplies the terminator,
    // even for a name that is cut short.
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
    return CreateFontIndirectW(&lf);
}

// Selects an object for the lifetime of the guard and deletes it afterwards.
class Selected {
public:
    // Pass own as false for stock objects and for objects used again after the guard. A null
    // object selects nothing, so the DC keeps what it had.
    Selected(HDC hdc, HGDIOBJ obj, bool own = true) : hdc_(hdc), obj_(obj), own_(own) {
        old_ = obj ? SelectObject(hdc, obj) : nullptr;
    }
    // The old object goes back first because GDI does not delete an object properly while it is
    // still selected. Nested guards unwind in reverse order, so each one puts back what it found.
    ~Selected() {
        if (old_) SelectObject(hdc_, old_);
        if (own_ && obj_) DeleteObject(obj_);
    }
    // A copy would restore and delete the same object twice.
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;
    bool ok() const { return old_ != nullptr; }

private:
    HDC hdc_;
    HGDIOBJ obj_, old_;
    bool own_;
};

bool Text(HDC hdc, int x, int y, const std::u16string& s) {
    return TextOutW(hdc, x, y, s.c_str(), static_cast<int>(s.size())) != FALSE;
}

void Title(HDC hdc, const Grid& g, const char16_t* text) {
    Selected f(hdc, Font(u"Times New Roman", g.th, FW_BOLD));
    // This alignment outlasts the title: the body text on page 1 relies on it and does not set its
    // own.
    SetTextAlign(hdc, TA_LEFT | TA_TOP);
    Text(hdc, g.m, g.m, text);
}

// Results are gathered with &=, so a failed part does not stop the later ones from being drawn;
// the caller only learns that something failed.
bool DrawPage1(HDC hdc, const Grid& g, const SampleLayout& l) {
    bool ok = true;
    Title(hdc, g, u"Sample Page 1");
    {
        // Body text: two typefaces, two sizes.
        int y = l.body.top;
        Selected sans(hdc, Font(u"Arial", g.bh, FW_NORMAL));
        ok &= Text(hdc, g.m, y, u"The quick brown fox jumps over the lazy dog.");
        y += g.bh * 3 / 2;
        ok &= Text(hdc, g.m, y, u"0123456789  \u00c4\u00d6\u00dc \u00e4\u00f6\u00fc \u00df \u20ac @ & %");
        y += g.bh * 3 / 2;
        Selected mono(hdc, Font(u"Courier New", g.bh * 3 / 4, FW_BOLD));
        ok &= Text(hdc, g.m, y, u"Fixed pitch: ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    }
    {
        // A filled rectangle without a pen and an outline without a brush.
        Selected pen(hdc, GetStockObject(NULL_PEN), false);
        Selected brush(hdc, GetStockObject(BLACK_BRUSH), false);
        const RECT& r = l.filledRect;
        ok &= Rectangle(hdc, r.left, r.top, r.right, r.bottom) != FALSE;
    }
    {
        Selected pen(hdc, CreatePen(PS_SOLID, l.penWidth, RGB(0, 0, 0)));
        Selected brush(hdc, GetStockObject(NULL_BRUSH), false);
        const RECT& r = l.strokedRect;
        ok &= Rectangle(hdc, r.left, r.top, r.right, r.bottom) != FALSE;
    }
    {
        Selected pen(hdc, GetStockObject(NULL_PEN), false);
        Selected brush(hdc, CreateSolidBrush(RGB(0, 0, 255)));
        const RECT& r = l.ellipse;
        ok &= Ellipse(hdc, r.left, r.top, r.right, r.bottom) != FALSE;
    }
    {
        Selected pen(hdc, GetStockObject(BLACK_PEN), false);
        Selected brush(hdc, CreateHatchBrush(HS_DIAGCROSS, RGB(255, 0, 0)));
        // OPAQUE makes GDI paint the gaps between hatch lines in the background colour, here
        // white. The mode stays on for the rest of the page, so the gaps in the dashed lines of
        // the fan are painted too, until DrawSamplePage restores the DC.
        SetBkMode(hdc, OPAQUE);
        SetBkColor(hdc, RGB(255, 255, 255));
        const RECT& r = l.hatched;
        ok &= Rectangle(hdc, r.left, r.top, r.right, r.bottom) != FALSE;
    }
    {
        // A fan of lines: cosmetic solid, dashed, and wide geometric.
        const RECT& r = l.lines;
        // The right and bottom edges of a RECT lie just outside it, hence the - 1 here and in the
        // end points.
        POINT from{r.left, r.bottom - 1};
        HPEN pens[3] = {CreatePen(PS_SOLID, 0, RGB(0, 0, 0)), CreatePen(PS_DASH, 0, RGB(0, 0, 128)),
                        CreatePen(PS_SOLID, std::max(3, l.penWidth), RGB(128, 0, 0))};
        for (int i = 0; i < 12; ++i) {
            // Each pen serves four of the twelve lines, so the guard must not delete it. The pens
            // are deleted after the loop, when none is selected any more.
            Selected pen(hdc, pens[i % 3], false);
            // The end points move down and to the right together: the first line is steep and ends
            // on the top edge, the last is flat and ends at the right edge, 11/12 of the way down.
            int tx = r.left + (r.right - 1 - r.left) * (i + 1) / 12;
            int ty = r.top + (r.bottom - 1 - r.top) * i / 12;
            // LineTo moves the current position to its end point, so every line has to return to
            // the corner first.
            MoveToEx(hdc, from.x, from.y, nullptr);
            ok &= LineTo(hdc, tx, ty) != FALSE;
        }
        for (HPEN p : pens) DeleteObject(p);
    }
    {
        const RECT& r = l.curve;
        Selected pen(hdc, CreatePen(PS_SOLID, l.penWidth, RGB(0, 160, 0)));
        int w = r.right - r.left, h = r.bottom - r.top, inset = l.penWidth;
        // Control points inside the box keep the curve inside it.
        POINT pts[7] = {{r.left + inset, r.bottom - inset},  {r.left + w / 4, r.top + inset},
                        {r.left + w / 3, r.bottom - inset},  {r.left + w / 2, r.top + h / 2},
                        {r.left + w * 2 / 3, r.top + inset}, {r.left + w * 3 / 4, r.bottom - inset},
                        {r.right - inset, r.top + inset}};
        // Seven points make two joined curves: a start point, then three points for each curve.
        // The fourth point is shared, and its neighbours lie symmetrically around it, so the join
        // is smooth apart from rounding.
        ok &= PolyBezier(hdc, pts, 7) != FALSE;
    }
    {
        // A gray ramp: a 256 x 1 DIB of gray levels, halftoned.
        struct {
            BITMAPINFOHEADER h;
            RGBQUAD colors[256];
        } bmi{};
        bmi.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 256, 1, 1, 8, BI_RGB, 0, 0, 0, 256, 0};
        for (int i = 0; i < 256; ++i)
            bmi.colors[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
        uint8_t bits[256];
        for (int i = 0; i < 256; ++i) bits[i] = static_cast<uint8_t>(i);
        const RECT& r = l.grayRamp;
        int old = SetStretchBltMode(hdc, HALFTONE);
        ok &= StretchDIBits(hdc, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0, 256, 1, bits,
                            reinterpret_cast<BITMAPINFO*>(&bmi), DIB_RGB_COLORS, SRCCOPY) > 0;
        // Zero means that setting the mode failed, so there is no earlier mode to put back.
        if (old) SetStretchBltMode(hdc, old);
    }
    {
        const RECT& r = l.image;
        BITMAPINFOHEADER h{};
        // The 2:1 picture matches the box that SamplePageLayout aims for. If the page is too short
        // for that box, the picture is squashed to fit.
        std::vector<uint8_t> bits = SampleImage(200, 100, &h);
        int old = SetStretchBltMode(hdc, HALFTONE);
        ok &= StretchDIBits(hdc, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0, 200, 100, bits.data(),
                            reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS, SRCCOPY) > 0;
        if (old) SetStretchBltMode(hdc, old);
    }
    return ok;
}

bool DrawPage2(HDC hdc, const Grid& g, const SampleLayout& l) {
    bool ok = true;
    Title(hdc, g, u"Sample Page 2");
    {
        const RECT& r = l.rotatedText;
        Selected f(hdc, Font(u"Arial", g.bh * 2, FW_BOLD, 450));
        SetTextAlign(hdc, TA_LEFT | TA_BASELINE);
        SetTextColor(hdc, RGB(0, 0, 0));
        // The text starts near the lower left corner and rises to the right, so its baseline
        // origin is moved in by one body text height.
        ok &= Text(hdc, r.left + g.bh, r.bottom - g.bh, u"Rotated 45\u00b0");
        SetTextAlign(hdc, TA_LEFT | TA_TOP);
    }
    {
        const RECT& r = l.roundRect;
        Selected pen(hdc, GetStockObject(BLACK_PEN), false);
        Selected brush(hdc, GetStockObject(GRAY_BRUSH), false);
        ok &= RoundRect(hdc, r.left, r.top, r.right, r.bottom, (r.right - r.left) / 3, (r.bottom - r.top) / 3) != FALSE;
    }
    {
        const RECT& r = l.pie;
        Selected pen(hdc, GetStockObject(BLACK_PEN), false);
        Selected brush(hdc, CreateSolidBrush(RGB(255, 220, 0)));
        // The quarter from 12 to 9 o'clock of the circle in the box's lower right corner.
        int s = std::min(r.right - r.left, r.bottom - r.top);
        int cx = r.right - s / 2, cy = r.bottom - s / 2;
        // GDI draws the arc counterclockwise from the first radial point to the second. These
        // points only give directions, up and left, and need not lie on the circle. Swapping them
        // would draw the other three quarters.
        ok &= Pie(hdc, cx - s / 2, cy - s / 2, cx + s / 2, cy + s / 2, cx, cy - s, cx - s, cy) != FALSE;
    }
    {
        const RECT& r = l.star;
        Selected pen(hdc, GetStockObject(NULL_PEN), false);
        Selected brush(hdc, GetStockObject(BLACK_BRUSH), false);
        // The star's outline crosses itself and winds twice around the centre. WINDING fills that
        // centre; ALTERNATE would leave a hole.
        int old = SetPolyFillMode(hdc, WINDING);
        double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
        double rad = std::min(r.right - r.left, r.bottom - r.top) / 2.0;
        POINT pts[5];
        for (int i = 0; i < 5; ++i) {
            // Each step turns 144 degrees, which joins every second corner of a pentagon. The
            // first corner is at -90 degrees, the top, because y grows downwards.
            double a = -kPi / 2 + i * 4 * kPi / 5;
            pts[i] = POINT{static_cast<LONG>(std::lround(cx + rad * std::cos(a))),
                           static_cast<LONG>(std::lround(cy + rad * std::sin(a)))};
        }
        ok &= Polygon(hdc, pts, 5) != FALSE;
        if (old) SetPolyFillMode(hdc, old);
    }
    {
        const RECT& r = l.gradient;
        // Vertex colours have 16 bits per channel with the 8-bit level in the high byte, so 0xFF00
        // is level 255. The result runs from red on the left to blue on the right.
        TRIVERTEX v[2] = {{r.left, r.top, 0xFF00, 0, 0, 0}, {r.right, r.bottom, 0, 0, 0xFF00, 0}};
        GRADIENT_RECT gr{0, 1};
        ok &= GradientFill(hdc, v, 2, &gr, 1, GRADIENT_FILL_RECT_H) != FALSE;
    }
    {
        const RECT& r = l.clipped;
        HRGN rgn = CreateEllipticRgn(r.left, r.top, r.right, r.bottom);
        int saved = SaveDC(hdc);
        // RGN_AND narrows the clipping already in force rather than replacing it. GDI keeps its
        // own copy of the region, so the handle can be deleted at once.
        ExtSelectClipRgn(hdc, rgn, RGN_AND);
        DeleteObject(rgn);
        HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(0, 0, 160));
        // The fill reaches 10 pixels past the box on each side, so the visible edge comes from the
        // clip region alone.
        RECT all{r.left - 10, r.top - 10, r.right + 10, r.bottom + 10};
        ok &= FillRect(hdc, &all, hatch) != 0;
        DeleteObject(hatch);
        // Removes the elliptic clip; without this the outline text below would be cut off by it.
        RestoreDC(hdc, saved);
    }
    {
        const RECT& r = l.outlineText;
        Selected f(hdc, Font(u"Times New Roman", (r.bottom - r.top) * 3 / 4, FW_BOLD));
        Selected pen(hdc, GetStockObject(BLACK_PEN), false);
        Selected brush(hdc, CreateSolidBrush(RGB(0, 200, 200)));
        SetTextAlign(hdc, TA_LEFT | TA_TOP);
        BeginPath(hdc);
        // Between BeginPath and EndPath the text is not painted; its glyph outlines are added to
        // the path. StrokeAndFillPath then draws them with the selected pen and brush.
        Text(hdc, r.left, r.top, u"Outline");
        EndPath(hdc);
        ok &= StrokeAndFillPath(hdc) != FALSE;
    }
    return ok;
}

}  // namespace

// Uses arithmetic only and needs no DC, so positions can be worked out without drawing. Besides
// the title and pen width it sets only the boxes of the requested page; a page other than 0 or 1
// gets just those two.
SampleLayout SamplePageLayout(int page, SIZE pagePixels) {
    Grid g = GridOf(pagePixels);
    SampleLayout l;
    l.penWidth = std::max(2, g.W / 150);
    l.title = RECT{g.m, g.m, g.W - g.m, g.m + g.th * 3 / 2};
    if (page == 0) {
        l.body = RECT{g.m, l.title.bottom, g.W - g.m, l.title.bottom + g.bh * 5};
        l.filledRect = Cell(g, 0, 0);
        l.strokedRect = Cell(g, 1, 0);
        l.ellipse = Cell(g, 0, 1);
        l.hatched = Cell(g, 1, 1);
        l.lines = Cell(g, 0, 2);
        l.curve = Cell(g, 1, 2);
        int y = RowTop(g, 3);
        l.grayRamp = RECT{g.m, y, g.W - g.m, y + g.H * 5 / 100};
        int iy = l.grayRamp.bottom + g.gap;
        // The image is half as high as it is wide unless the bottom margin comes first. A 1200 by
        // 160 page gives 160 - 100 - 104 = -44, which the next line raises to a height of 1.
        int iw = g.W - 2 * g.m, ih = std::min(iw / 2, g.H - g.m - iy);
        l.image = RECT{g.m, iy, g.m + iw, iy + std::max(ih, 1)};
    } else if (page == 1) {
        RECT a = Cell(g, 0, 0), b = Cell(g, 0, 1);
        // Spans two rows of the left column, to give the slanted text room to rise.
        l.rotatedText = RECT{a.left, a.top, a.right, b.bottom};
        l.roundRect = Cell(g, 1, 0);
        l.star = Cell(g, 1, 1);
        l.pie = Cell(g, 0, 2);
        l.clipped = Cell(g, 1, 2);
        int y = RowTop(g, 3);
        l.gradient = RECT{g.m, y, g.W - g.m, y + g.rh / 2};
        l.outlineText = RECT{g.m, l.gradient.bottom + g.gap, g.W - g.m, l.gradient.bottom + g.gap + g.rh};
    }
    return l;
}

// The page index counts from 0. The caller's DC state is saved and restored around the drawing,
// and text, mapping and raster settings are set afresh, so layout units are pixels whatever the
// caller had selected.
bool DrawSamplePage(HDC hdc, int page, SIZE pagePixels) {
    if (page < 0 || page >= kSamplePageCount) return false;
    int saved = SaveDC(hdc);
    if (!saved) return false;
    SetMapMode(hdc, MM_TEXT);
    SetWindowOrgEx(hdc, 0, 0, nullptr);
    SetViewportOrgEx(hdc, 0, 0, nullptr);
    SetROP2(hdc, R2_COPYPEN);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, RGB(0, 0, 0));
    Grid g = GridOf(pagePixels);
    SampleLayout l = SamplePageLayout(page, pagePixels);
    bool ok = page == 0 ? DrawPage1(hdc, g, l) : DrawPage2(hdc, g, l);
    RestoreDC(hdc, saved);
    return ok;
}

RECT PageNumberBox(SIZE pagePixels) {
    const Grid g = GridOf(pagePixels);
    // Right of the title and the first page's body text, above the first
    // row of parts: free on both sample pages.
    return RECT{g.W / 2 + g.m, g.m, g.W - g.m, g.m + 2 * g.th};
}

RECT PageMarkSquare(int bit, SIZE pagePixels) {
    const Grid g = GridOf(pagePixels);
    // In the bottom margin, below everything the sample pages draw.
    const int side = std::max(2, g.m / 2), step = side * 3 / 2;
    // Bit 0 is the leftmost square. With a margin of 100 on a page 1600 high, squares are 50 wide,
    // start 75 apart and run from 1525 to 1575.
    const int x = g.m + bit * step, y = g.H - g.m * 3 / 4;
    return RECT{x, y, x + side, y + side};
}

bool DrawNumberedPage(HDC hdc, int number, SIZE pagePixels) {
    if (number < 1 || number > kMaxNumberedPage) return false;
    // Numbers count from 1 and cycle through the sample pages, so 1 draws page 0. The number is
    // painted last, on top of the page, and is skipped if the page failed.
    return DrawSamplePage(hdc, (number - 1) % kSamplePageCount, pagePixels) && DrawPageNumber(hdc, number, pagePixels);
}

// Can also be used on a page with other content. It does not reset the mapping mode or origins, so
// the DC must already work in pixels from the page's top left corner.
bool DrawPageNumber(HDC hdc, int number, SIZE pagePixels) {
    if (number < 1 || number > kMaxNumberedPage) return false;
    int saved = SaveDC(hdc);
    if (!saved) return false;
    SetROP2(hdc, R2_COPYPEN);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, RGB(0, 0, 0));
    const Grid g = GridOf(pagePixels);
    bool ok = true;
    {
        const RECT box = PageNumberBox(pagePixels);
        Selected f(hdc, Font(u"Arial", box.bottom - box.top, FW_BOLD));
        // With right alignment x is the end of the text, so longer numbers grow to the left and
        // stay flush with the margin.
        SetTextAlign(hdc, TA_RIGHT | TA_TOP);
        std::u16string digits;
        for (char c : std::to_string(number)) digits += static_cast<char16_t>(c);
        ok &= Text(hdc, box.right, box.top, digits);
    }
    {
        const int pen = std::max(1, g.m / 40);
        // PS_INSIDEFRAME keeps the whole pen width within the square, so the marks do not grow
        // outwards.
        Selected outline(hdc, CreatePen(PS_INSIDEFRAME, pen, RGB(0, 0, 0)));
        for (int bit = 0; bit < kPageMarkBits; ++bit) {
            const RECT r = PageMarkSquare(bit, pagePixels);
            // The highest bit comes first, on the left. Number 1 therefore fills only the
            // rightmost square, and the others stay as empty outlines.
            const bool one = (number >> (kPageMarkBits - 1 - bit)) & 1;
            Selected brush(hdc, GetStockObject(one ? BLACK_BRUSH : NULL_BRUSH), false);
            ok &= Rectangle(hdc, r.left, r.top, r.right, r.bottom) != FALSE;
        }
    }
    RestoreDC(hdc, saved);
    return ok;
}

bool PrintSampleDocument(HDC hdc, LPCWSTR docName) {
    SIZE page{GetDeviceCaps(hdc, HORZRES), GetDeviceCaps(hdc, VERTRES)};
    if (page.cx <= 0 || page.cy <= 0) return false;
    DOCINFOW di{sizeof(DOCINFOW), docName ? docName : u"RX sample document", nullptr, nullptr, 0};
    if (StartDocW(hdc, &di) <= 0) return false;
    for (int p = 0; p < kSamplePageCount; ++p) {
        // The checks run in order and stop at the first failure, which cancels the whole job. When
        // StartDocW itself fails there is no job yet, so that path does not call AbortDoc.
        if (StartPage(hdc) <= 0 || !DrawSamplePage(hdc, p, page) || EndPage(hdc) <= 0) {
            AbortDoc(hdc);
            return false;
        }
    }
    return EndDoc(hdc) > 0;
}

bool DrawFramePage(HDC hdc, SIZE pagePixels) {
    if (pagePixels.cx <= 0 || pagePixels.cy <= 0) return false;
    const int saved = SaveDC(hdc);
    SetMapMode(hdc, MM_TEXT);
    SetWindowOrgEx(hdc, 0, 0, nullptr);
    SetViewportOrgEx(hdc, 0, 0, nullptr);
    SetROP2(hdc, R2_COPYPEN);
    // Width 0 gives a line one pixel wide. Rectangle leaves out its right and bottom coordinates,
    // so the frame lies on the outermost pixels, 0 and cx - 1 across.
    HPEN pen = CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(hdc, pen);
    HGDIOBJ oldBrush = SelectObject(hdc, GetStockObject(NULL_BRUSH));
    const bool ok = Rectangle(hdc, 0, 0, pagePixels.cx, pagePixels.cy) != FALSE;
    SelectObject(hdc, oldBrush);
    SelectObject(hdc, oldPen);
    DeleteObject(pen);
    RestoreDC(hdc, saved);
    return ok;
}

std::vector<uint8_t> SampleImage(int width, int height, BITMAPINFOHEADER* header) {
    // Sizes outside 1 to 4096 are adjusted without an error, so callers should take the real size
    // from the header.
    width = std::clamp(width, 1, 4096);
    height = std::clamp(height, 1, 4096);
    // DIB rows are padded to a multiple of four bytes: width 3 needs 9 bytes and gets 12, while
    // width 200 needs exactly 600.
    size_t stride = ((static_cast<size_t>(width) * 24 + 31) / 32) * 4;
    std::vector<uint8_t> bits(stride * static_cast<size_t>(height));
    auto hill = [&](double x, double base, double amp, double freq, double phase) {
        return base + amp * std::sin(x * freq + phase);
    };
    for (int y = 0; y < height; ++y) {
        // Bottom-up rows: row 0 of the buffer is the bottom of the picture.
        uint8_t* row = bits.data() + stride * static_cast<size_t>(height - 1 - y);
        double fy = static_cast<double>(y) / height;
        for (int x = 0; x < width; ++x) {
            double fx = static_cast<double>(x) / width;
            // Sky: deep blue at the top to pale near the horizon.
            double r = 90 + 140 * fy, gg = 150 + 90 * fy, b = 255 - 20 * fy;
            // Sun with a soft rim.
            double dx = (fx - 0.78) * width, dy = (fy - 0.25) * height, d = std::hypot(dx, dy) / height;
            if (d < 0.13) {
                r = 255, gg = 210 + 40 * (0.13 - d) / 0.13, b = 60;
            } else if (d < 0.2) {
                // t runs from 0 at the edge of the disc to 1 at the outer rim, blending from a
                // warm glow into the sky colour.
                double t = (d - 0.13) / 0.07;
                r = r * t + 255 * (1 - t), gg = gg * t + 200 * (1 - t), b = b * t + 120 * (1 - t);
            }
            // Far hills, near hills with shading.
            double far = hill(fx, 0.55, 0.06, 9.0, 0.5), nearLine = hill(fx, 0.7, 0.08, 5.0, 2.0);
            if (fy > far) {
                r = 70, gg = 120 + 30 * (fy - far) * 4, b = 90;
            }
            if (fy > nearLine) {
                double shade = 0.6 + 0.4 * std::sin(fx * 30 + fy * 10) * 0.5 + 0.2 * (1 - fy);
                r = 40 * shade, gg = 170 * shade, b = 40 * shade;
            }
            // A tree: crown and trunk.
            double tx = (fx - 0.25) * width, ty = (fy - 0.55) * height;
            // The factor 1.2 flattens the crown: it reaches 0.12 of the height sideways but only
            // 0.1 up and down.
            if (std::hypot(tx, ty * 1.2) < 0.12 * height) r = 20, gg = 100, b = 30;
            if (std::abs(tx) < 0.02 * width && fy > 0.62 && fy < 0.8) r = 110, gg = 70, b = 30;
            auto c = [](double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); };
            // 24-bit DIB pixels are stored as blue, green, red.
            row[x * 3] = c(b);
            row[x * 3 + 1] = c(gg);
            row[x * 3 + 2] = c(r);
        }
    }
    // The positive height marks the image as bottom-up, matching the row order used above. A null
    // header is allowed and only skips this step.
    if (header) {
        *header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER),        width, height, 1, 24, BI_RGB,
                                   static_cast<DWORD>(bits.size()), 0,     0,      0, 0};
    }
    return bits;
}

}  // namespace rx::sample
