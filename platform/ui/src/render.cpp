// The dialog renderer: walks a window tree and draws every control in a
// plain classic look into a 32-bit DIB section of a memory DC, then writes
// the pixels as PNG (libpng).
#include <sys/statvfs.h>
#include "rx/writeerror.h"
#include "rx/uirender.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "dialogfont.h"
#include "rx/commctrl.h"
#include "rx/drawwatch.h"
#include "rx/uiresponder.h"
#include "rx/uiview.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/wstr.h"

namespace rx::ui {

namespace {

// The one palette of the renderer. These are COLORREFs, with red in the low byte, while the
// picture's pixels are kept as 0xRRGGBB; RenderedImage::At turns a pixel back into this form, so a
// test can compare its answer with RGB values directly.
constexpr COLORREF kFace = RGB(212, 208, 200);
constexpr COLORREF kLight = RGB(255, 255, 255);
constexpr COLORREF kShadow = RGB(128, 128, 128);
constexpr COLORREF kDark = RGB(64, 64, 64);
constexpr COLORREF kText = RGB(0, 0, 0);
constexpr COLORREF kGrayText = RGB(128, 128, 128);
constexpr COLORREF kWindow = RGB(255, 255, 255);
constexpr COLORREF kHighlight = RGB(10, 36, 106);
constexpr COLORREF kHighlightText = RGB(255, 255, 255);
constexpr COLORREF kCaption = RGB(10, 36, 106);
// The longest side Render accepts. At four bytes a pixel a square of this size takes 8192 * 8192 *
// 4 bytes, 256 MB, for the DIB section, and as much again for the copy in RenderedImage.
constexpr int kMaxSide = 8192;

// RECTs exclude their right and bottom edge, so the difference is the size itself. An inverted
// rectangle gives a negative number, which the drawing methods treat as empty.
int W(const RECT& r) { return r.right - r.left; }
int H(const RECT& r) { return r.bottom - r.top; }
// No check is made that the room suffices: a rectangle 3 wide inset by 2 comes out with width -1.
// Callers rely on Fill, Frame and Text skipping such rectangles.
RECT Inset(RECT r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right - dx, r.bottom - dy}; }

// A mnemonic "&x" shows as x; "&&" as "&".
std::u16string StripPrefix(const std::u16string& s) {
    // An ampersand makes the loop step on to the next character and copy it unlooked at, which is
    // how the second one of a pair survives: "&Save" gives "Save", "R&&D" gives "R&D". A lone
    // ampersand at the end is dropped.
    std::u16string o;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'&' && i + 1 < s.size()) ++i;
        else if (s[i] == u'&') continue;
        o += s[i];
    }
    return o;
}

// Kana, kanji and the full-width forms: a line may break between any two.
bool IsCjk(char16_t c) { return c >= 0x2E80 && (c < 0xD800 || c > 0xDFFF); }

// Line breaking (kinsoku): closing marks, small kana and the prolonged
// sound mark never begin a line, opening marks never end one.
bool NoBreakBefore(char16_t c) {
    static constexpr std::u16string_view kClosing =
        u"、。，．・：；？！）」』】〕〉》］｝ー～々ゝゞヽヾぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ"
        u"ｧｨｩｪｫｯｬｭｮｰ､｡),.:;!?]}%";
    return kClosing.find(c) != std::u16string_view::npos;
}
bool NoBreakAfter(char16_t c) {
    static constexpr std::u16string_view kOpening = u"（「『【〔〈《［｛｢([{";
    return kOpening.find(c) != std::u16string_view::npos;
}

// Whether a line may end before s[i] (0 < i < size): at a blank (which the
// next line drops), or between two characters of which one is Japanese.
bool LineBreakBefore(const std::u16string& s, size_t i) {
    // The ends are no break: a cut at 0 would give an empty line, and at size there is nothing to
    // carry over. WrapParagraph can ask with i equal to the size when a single character is too
    // wide, and takes the refusal as a sign to cut by width.
    if (i == 0 || i >= s.size()) return false;
    if (s[i] == u' ') return true;
    const char16_t before = s[i - 1], at = s[i];
    // One Japanese neighbour is enough, so a Latin word may be parted from the kanji beside it,
    // but two Latin letters are not parted here.
    if (!IsCjk(before) && !IsCjk(at)) return false;
    // In "日本（語）" a line may end after 日 and after 本, but not after （, which would be left at the
    // end of a line, nor after 語, which would push ） to the start of the next.
    return !NoBreakBefore(at) && !NoBreakAfter(before);
}

// The drawing primitives of the renderer on a DC it does not own. Measuring and text use whatever
// font is selected in that DC at the moment, so a caller selects the font first. Brushes and pens
// made here are deleted in the same call, and Text puts back the DC state it changes, so calls can
// follow each other in any order.
class Painter {
public:
    explicit Painter(HDC dc) : dc_(dc) {}

    void Fill(const RECT& r, COLORREF c) {
        // HLine, VLine and the insets of small controls may hand in empty or inverted rectangles;
        // they end here before a brush is made.
        if (W(r) <= 0 || H(r) <= 0) return;
        HBRUSH b = CreateSolidBrush(c);
        FillRect(dc_, &r, b);
        DeleteObject(b);
    }
    void Frame(const RECT& r, COLORREF c) {
        if (W(r) <= 0 || H(r) <= 0) return;
        HBRUSH b = CreateSolidBrush(c);
        FrameRect(dc_, &r, b);
        DeleteObject(b);
    }
    void HLine(int x1, int x2, int y, COLORREF c) { Fill(RECT{x1, y, x2, y + 1}, c); }
    void VLine(int x, int y1, int y2, COLORREF c) { Fill(RECT{x, y1, x + 1, y2}, c); }
    // Two-pixel 3D edge: raised (light top-left) or sunken.
    void Edge(const RECT& r, bool raised, bool thick = true) {
        // The outer ring comes first, then, for a thick edge, a second ring one pixel further in.
        // The top and left lines stop one pixel short, and the bottom and right lines run their
        // full length, so the two corners where light meets dark belong to the bottom and right
        // colour.
        COLORREF tl1 = raised ? kLight : kShadow, br1 = raised ? kDark : kLight;
        COLORREF tl2 = raised ? kFace : kDark, br2 = raised ? kShadow : kFace;
        HLine(r.left, r.right - 1, r.top, tl1);
        VLine(r.left, r.top, r.bottom - 1, tl1);
        HLine(r.left, r.right, r.bottom - 1, br1);
        VLine(r.right - 1, r.top, r.bottom, br1);
        if (!thick) return;
        RECT i = Inset(r, 1, 1);
        HLine(i.left, i.right - 1, i.top, tl2);
        VLine(i.left, i.top, i.bottom - 1, tl2);
        HLine(i.left, i.right, i.bottom - 1, br2);
        VLine(i.right - 1, i.top, i.bottom, br2);
    }
    void Etched(const RECT& r) {
        // The light frame is shifted one pixel right and down, and the shadow frame is drawn
        // second so that it wins where the two cross. The pair reads as a groove.
        Frame(RECT{r.left + 1, r.top + 1, r.right, r.bottom}, kLight);
        Frame(RECT{r.left, r.top, r.right - 1, r.bottom - 1}, kShadow);
    }
    void Polygon(const POINT* p, int n, COLORREF c) {
        HBRUSH b = CreateSolidBrush(c);
        HPEN pen = CreatePen(PS_SOLID, 1, c);
        // The new brush and pen replace the old ones, which are selected back before the deletes:
        // a GDI object must not be deleted while a DC still has it selected.
        HGDIOBJ ob = SelectObject(dc_, b), op = SelectObject(dc_, pen);
        ::Polygon(dc_, p, n);
        SelectObject(dc_, ob);
        SelectObject(dc_, op);
        DeleteObject(b);
        DeleteObject(pen);
    }
    void Ellipse(const RECT& r, COLORREF fill, COLORREF line) {
        HBRUSH b = CreateSolidBrush(fill);
        HPEN pen = CreatePen(PS_SOLID, 1, line);
        HGDIOBJ ob = SelectObject(dc_, b), op = SelectObject(dc_, pen);
        ::Ellipse(dc_, r.left, r.top, r.right, r.bottom);
        SelectObject(dc_, ob);
        SelectObject(dc_, op);
        DeleteObject(b);
        DeleteObject(pen);
    }
    // A small filled triangle pointing down, up, left or right, centred in r.
    void Arrow(const RECT& r, char dir, COLORREF c) {
        // s is half the base of the triangle, at least 2 so that it stays visible in a tiny
        // button. In a 12 by 12 rectangle s is 3, and a down arrow has its base from cx - 3 to cx
        // + 3 at cy - 1 and its tip at cy + 2. A direction other than u, l or r points down.
        int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2, s = std::max(2, std::min(W(r), H(r)) / 4);
        POINT p[3];
        switch (dir) {
        case 'u': p[0] = {cx - s, cy + s / 2}; p[1] = {cx + s, cy + s / 2}; p[2] = {cx, cy - s / 2 - 1}; break;
        case 'l': p[0] = {cx + s / 2, cy - s}; p[1] = {cx + s / 2, cy + s}; p[2] = {cx - s / 2 - 1, cy}; break;
        case 'r': p[0] = {cx - s / 2, cy - s}; p[1] = {cx - s / 2, cy + s}; p[2] = {cx + s / 2 + 1, cy}; break;
        default: p[0] = {cx - s, cy - s / 2}; p[1] = {cx + s, cy - s / 2}; p[2] = {cx, cy + s / 2 + 1}; break;
        }
        Polygon(p, 3, c);
    }
    void Check(const RECT& box, COLORREF c) {
        // The classic tick: a short stroke down and a long one up, 3 pixels thick.
        int x = box.left + (W(box) - 7) / 2, y = box.top + (H(box) - 7) / 2 + 2;
        // Three columns step down and four step up, which makes a mark 7 wide and 7 high. In a
        // 13-pixel box x is 3 and y is 5 from the box's corner: the short stroke starts at row 5,
        // and the long one ends with its top at row 3.
        for (int i = 0; i < 3; ++i) VLine(x + i, y + i, y + i + 3, c);
        for (int i = 0; i < 4; ++i) VLine(x + 3 + i, y + 1 - i, y + 4 - i, c);
    }
    int TextHeight() {
        TEXTMETRICW tm{};
        // The metrics are those of the selected font; 13 stands in when the DC cannot tell them,
        // so that callers still get a positive line height to lay out by.
        if (GetTextMetricsW(dc_, &tm)) return tm.tmHeight;
        return 13;
    }
    // The height of a line of s: kana and kanji in a face without them
    // come from the face they are linked to, which may be higher.
    int TextHeight(const std::u16string& s) {
        SIZE sz{};
        const int h = TextHeight();
        // An empty text still has the height of a line, which Wrapped needs to advance over blank
        // paragraphs.
        if (s.empty() || !GetTextExtentPoint32W(dc_, s.c_str(), static_cast<int>(s.size()), &sz)) return h;
        return std::max<int>(h, sz.cy);
    }
    int TextWidth(const std::u16string& s) {
        SIZE sz{};
        // A text that cannot be measured counts as 0 wide, so it passes for one that fits.
        if (s.empty() || !GetTextExtentPoint32W(dc_, s.c_str(), static_cast<int>(s.size()), &sz)) return 0;
        return sz.cx;
    }
    // One line in r: align 0 left, 1 centre, 2 right; vertically centred
    // when vcenter, else at the top. Clipped to r.
    void Text(const RECT& r, const std::u16string& s, COLORREF c, int align = 0, bool vcenter = true) {
        if (s.empty() || W(r) <= 0 || H(r) <= 0) return;
        int w = TextWidth(s), h = TextHeight(s);
        // The offset may be negative: centred text 60 wide in 50 pixels of room starts 5 pixels
        // left of r and loses some at both ends, while left-aligned text loses its end and
        // right-aligned text its start.
        int x = align == 1 ? r.left + (W(r) - w) / 2 : align == 2 ? r.right - w : r.left;
        int y = vcenter ? r.top + (H(r) - h) / 2 : r.top;
        // Saving here lets RestoreDC undo the clip, background mode and colour together; without
        // it the narrowed clip would stay for whatever is drawn next.
        int saved = SaveDC(dc_);
        // A glyph may reach a pixel left of its pen (the first letter's
        // bearing): the text's room takes that pixel in.
        IntersectClipRect(dc_, r.left - 1, r.top, r.right, r.bottom);
        SetBkMode(dc_, TRANSPARENT);
        SetTextColor(dc_, c);
        TextOutW(dc_, x, y, s.c_str(), static_cast<int>(s.size()));
        RestoreDC(dc_, saved);
    }
    // Word-wrapped text from the top of r (lines break at "\n", at blanks
    // and between Japanese characters: LineBreakBefore). Answers false when
    // lines were left over below r.
    bool Wrapped(const RECT& r, const std::u16string& s, COLORREF c, int align, bool wrap) {
        // The height is measured once over the whole text, so its lines stand evenly even if just
        // one of them holds characters from a taller linked font.
        const int h = TextHeight(s);
        int y = r.top;
        size_t pos = 0;
        // pos may equal the size: for an empty text, or after a final line feed. The substr below
        // is still valid there and gives an empty paragraph.
        while (pos <= s.size() && y < r.bottom) {
            size_t nl = s.find(u'\n', pos);
            std::u16string para = s.substr(pos, nl == std::u16string::npos ? std::u16string::npos : nl - pos);
            // Texts with CR LF line ends are split at the line feed, which leaves the carriage
            // return at the end of the paragraph, where it would be measured and drawn.
            if (!para.empty() && para.back() == u'\r') para.pop_back();
            // The lines that still fit, and one more to tell whether any are left over.
            const size_t room = static_cast<size_t>((r.bottom - y + h - 1) / std::max(1, h)) + 1;
            // With 30 pixels left and lines of 13, room is (30 + 12) / 13 + 1 = 4: three lines
            // that start above the bottom and one spare. If the spare comes back, the loop below
            // leaves it unshown and the answer is false. The cap also spares a long text from
            // being wrapped to its end. Without wrap a paragraph is one line however wide it is.
            const std::vector<std::u16string> lines =
                wrap ? WrapParagraph(para, W(r), [this](const std::u16string& t) { return TextWidth(t); }, room)
                     : std::vector<std::u16string>{para};
            size_t shown = 0;
            for (; shown < lines.size() && y < r.bottom; ++shown) {
                // The last line may start above the bottom and end below it. It counts as shown,
                // and its rectangle is cut at r.bottom, so ink lost there is a matter for the draw
                // watcher and not for the answer given here.
                Text(RECT{r.left, y, r.right, std::min<LONG>(r.bottom, y + h)}, lines[shown], c, align, false);
                y += h;
            }
            if (shown < lines.size()) return false;
            if (nl == std::u16string::npos) return true;
            // After a final line feed pos lands on the size, which the last return takes as
            // nothing left over.
            pos = nl + 1;
        }
        // Paragraphs left when the bottom was reached (a last empty one does not count).
        return pos >= s.size();
    }
    // An image list entry or a bitmap handle drawn at (x, y).
    bool Bitmap(HANDLE h, int x, int y, int cx, int cy, COLORREF transparent = CLR_NONE) {
        // The type is asked first, so that a null handle, or one that is no bitmap, is turned down
        // and the caller can draw something else in its place.
        if (!h || GetObjectType(h) != OBJ_BITMAP) return false;
        BITMAP bm{};
        if (!GetObjectW(h, sizeof(bm), &bm)) return false;
        // A size of 0 or less asks for the bitmap's own size.
        if (cx <= 0) cx = bm.bmWidth;
        if (cy <= 0) cy = bm.bmHeight;
        HDC src = CreateCompatibleDC(nullptr);
        if (!src) return false;
        HGDIOBJ old = SelectObject(src, h);
        // Without a transparent colour one copy does. With one, the pixels are carried over
        // singly, and those of that colour leave the background as it was; the loops stop at the
        // bitmap's own edges even when a larger size was asked for.
        if (transparent == CLR_NONE) {
            BitBlt(dc_, x, y, cx, cy, src, 0, 0, SRCCOPY);
        } else {
            for (int j = 0; j < std::min<int>(cy, bm.bmHeight); ++j)
                for (int i = 0; i < std::min<int>(cx, bm.bmWidth); ++i) {
                    COLORREF p = GetPixel(src, i, j);
                    if (p != transparent && p != CLR_INVALID) SetPixel(dc_, x + i, y + j, p);
                }
        }
        // The bitmap belongs to the caller; it is taken out of the temporary DC before that goes,
        // so that it can be selected elsewhere.
        SelectObject(src, old);
        DeleteDC(src);
        return true;
    }
    // Answers false when nothing was drawn because the list is unknown or the index lies outside
    // it. Render's image hook passes this answer on. An icon that fails still counts as drawn,
    // since its marker is on the picture.
    bool ImageListEntry(HIMAGELIST himl, int index, int x, int y) {
        ImageListView v;
        if (!himl || index < 0 || !GetImageListView(himl, v) || index >= static_cast<int>(v.images.size()))
            return false;
        const auto& im = v.images[static_cast<size_t>(index)];
        if (im.icon) {
            // An icon that is not known (freed, or not an icon) leaves a plain marker.
            if (DrawIconEx(dc_, x, y, static_cast<HICON>(im.image), v.cx, v.cy, 0, nullptr, DI_NORMAL)) return true;
            Frame(RECT{x + 2, y + 2, x + v.cx - 2, y + v.cy - 2}, kShadow);
            return true;
        }
        return Bitmap(im.image, x, y, v.cx, v.cy, im.maskColor);
    }

    HDC dc() const { return dc_; }

private:
    HDC dc_;
};

// One font per dialog, from the dialog's face and size, made as the dialog
// made the font it gave its controls (DialogLogFont).
class FontCache {
public:
    // The fonts must not be selected in a DC any more at this point; Render puts the DC's first
    // font back before the Renderer, and this cache with it, goes.
    ~FontCache() {
        for (auto& f : fonts_) DeleteObject(f.font);
    }
    // Fonts are made on first use and kept for the whole picture, so a dialog with many controls
    // makes its font once. The search is linear because few different fonts are expected in one
    // tree of windows.
    HFONT Get(const std::u16string& face, int points, bool bold) {
        for (auto& f : fonts_)
            if (f.face == face && f.points == points && f.bold == bold) return f.font;
        HFONT f = CreateDialogFont(face, points, bold);
        fonts_.push_back({face, points, bold, f});
        return f;
    }

private:
    struct Entry {
        std::u16string face;
        int points;
        bool bold;
        HFONT font;
    };
    std::vector<Entry> fonts_;
};

// Draws one tree of windows into one shared DC. Window goes down the tree: Draw paints the classic
// look of a control, then WM_PAINT lets the window paint over it, and its BeginPaint or GetDC
// comes back here as Acquire and Release. The drawing_ stack says whose drawing is under way, so
// that a note from the draw watcher can be put down to the right control. Measuring for fit
// happens in the same pass and just adds to the problem list, if there is one.
class Renderer {
public:
    Renderer(HDC dc, const RECT& origin, std::vector<FitProblem>* problems)
        : p_(dc), dc_(dc), origin_(origin), problems_(problems) {
        // The watcher holds a pointer to this object, which is why the class cannot be copied and
        // why the destructor takes the watcher away again. Without a problem list no watcher is
        // set.
        if (problems_) RxSetDrawWatcher(dc_, &Renderer::Drawn, this);
    }
    ~Renderer() {
        if (problems_) RxSetDrawWatcher(nullptr, nullptr, nullptr);
    }
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    void Window(HWND h, const RECT& clip, const std::u16string& face, int points) {
        WindowView v;
        // A hidden window ends the walk here, so its children are neither drawn nor checked,
        // whatever their own visibility.
        if (!GetWindowView(h, v) || !v.visible) return;
        if (problems_) CheckPlacement(v);
        std::u16string f = face;
        int pt = points;
        // A dialog that names a font sets it for itself and, through f and pt, for the windows
        // below it, until a nested dialog names another.
        if (v.kind == ControlKind::Dialog && !v.fontName.empty()) {
            f = v.fontName;
            pt = v.fontPoints;
        }
        // Render starts the walk with 0 points, so a tree without a dialog font comes out at 8.
        if (pt <= 0) pt = 8;
        // The window draws in the font it was given (WM_SETFONT), else in
        // its dialog's.
        fontOf_[h] = FontChoice{f, pt, v.font};
        // Mirrored windows (WS_EX_LAYOUTRTL) already stand where the window
        // model puts them; a mirrored control also reads from the right.
        if ((v.style & WS_CHILD) && (v.exStyle & WS_EX_LAYOUTRTL)) Mirror(v);
        // From here on rectangles are in picture coordinates. The window's own look is clipped to
        // its window rectangle, the children and WM_PAINT to its client area, and both to what the
        // ancestors show.
        RECT wr = Local(v.window), cr = Local(v.client);
        RECT wclip{}, cclip{};
        IntersectRect(&wclip, &wr, &clip);
        IntersectRect(&cclip, &cr, &clip);
        // A window out of view draws nothing and gets no WM_PAINT, but the walk goes on below it,
        // so the placement and overlap checks still cover its children.
        if (!IsRectEmpty(&wclip)) {
            int saved = SaveDC(dc_);
            IntersectClipRect(dc_, wclip.left, wclip.top, wclip.right, wclip.bottom);
            SelectFont(fontOf_[h]);
            // The entry is there while Draw runs and gone before WM_PAINT is sent, because Acquire
            // pushes one of its own with a different room. Inside Draw the room is the visible
            // part of the whole window, border included.
            drawing_.push_back(Drawing{h, v.id, v.kind, wclip, false});
            Draw(v, wr, cr, f, pt);
            drawing_.pop_back();
            RestoreDC(dc_, saved);
            // The window's own painting (owner drawing, custom classes, pages
            // that paint a preview) comes after the classic look.
            clip_ = cclip;
            // clip_ has to be set right before this message: Acquire reads it while the window
            // paints, and the walk over the children overwrites it. The DC has been restored by
            // now, so the window does not inherit the clip or font used for the classic look.
            SendMessageW(h, WM_PAINT, 0, 0);
        }
        if (v.style & WS_MINIMIZE) return;  // a minimised window shows only its own painting
        // Group boxes lie under the controls they frame, whose opaque
        // backgrounds hide the frame's line where a title crosses it.
        std::vector<HWND> kids = ChildWindows(h), framed;
        if (problems_) CheckOverlaps(kids);
        // Children are taken from last to first in two rounds: group boxes are drawn at once, the
        // others are gathered in framed and drawn after. In either round the first child of the
        // list is painted last and ends up on top where siblings cross.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
            WindowView kv;
            if (GetWindowView(*it, kv) && kv.kind == ControlKind::GroupBox) Window(*it, cclip, f, pt);
            else framed.push_back(*it);
        }
        for (HWND k : framed) Window(k, cclip, f, pt);
    }

    // The DC handed to BeginPaint / GetDC of window h: origin at its client
    // area, clipped to it and to its ancestors.
    HDC Acquire(HWND h) {
        // An unknown window gets null with nothing pushed on either stack; Release ignores a DC
        // other than dc_, so the stacks stay level.
        WindowView v;
        if (!GetWindowView(h, v)) return nullptr;
        RECT cr = Local(v.client), c{};
        IntersectRect(&c, &cr, &clip_);
        // The window's room is its client area as its ancestors show it
        // (the picture of this pass is c, the part being painted now). The
        // rows of list views and list boxes are data a person scrolls.
        RECT room = cr;
        // Walking up to the top narrows room by one client area after another. It is what OnDrawn
        // holds a picture against, and it differs from c, which is also limited to the part being
        // painted now.
        for (HWND p = v.parent; p != nullptr;) {
            WindowView pv;
            if (!GetWindowView(p, pv)) break;
            RECT pc = Local(pv.client), both{};
            IntersectRect(&both, &room, &pc);
            room = both;
            p = pv.parent;
        }
        drawing_.push_back(Drawing{h, v.id, v.kind, room,
                                   v.kind == ControlKind::ListView || v.kind == ControlKind::ListBox});
        // Acquires may nest, for instance a GetDC inside a BeginPaint, since they all share dc_.
        // Each pushes one saved level and one Drawing, and Release takes back one of each, the
        // latest first.
        saved_.push_back(SaveDC(dc_));
        // The window's own drawing starts in its dialog's font, as a
        // control's DC has the font the dialog gave it.
        if (auto it = fontOf_.find(h); it != fontOf_.end()) SelectFont(it->second);
        // Point (0, 0) of the window's drawing now falls on the corner of its client area. The
        // clip below is given in these shifted coordinates, so cr's corner is subtracted: with
        // cr.left 20 and c.left 25 the clip begins at 5.
        SetViewportOrgEx(dc_, cr.left, cr.top, nullptr);
        // An empty intersection must still set a clip, an empty one; leaving it out would let a
        // window that is out of view draw over others.
        if (IsRectEmpty(&c)) IntersectClipRect(dc_, 0, 0, 0, 0);
        else IntersectClipRect(dc_, c.left - cr.left, c.top - cr.top, c.right - cr.left, c.bottom - cr.top);
        return dc_;
    }
    void Release(HDC dc) {
        if (dc != dc_ || saved_.empty()) return;
        SetLayout(dc_, 0);  // one window's layout does not outlive its painting
        // This undoes the origin, clip, font and colours the window left behind, back to the state
        // before its Acquire.
        RestoreDC(dc_, saved_.back());
        saved_.pop_back();
        if (!drawing_.empty()) drawing_.pop_back();
    }
    Painter& painter() { return p_; }

private:
    // The window whose drawing is under way: its rectangle on the picture
    // (clipped to its ancestors), and whether its texts are data.
    struct Drawing {
        HWND hwnd;
        int id;
        ControlKind kind;
        RECT room;
        bool data;
    };

    // One finding is kept once per window, text and wording, since a control may draw the same
    // text repeatedly in a pass. Without a list it does nothing, so the drawing methods can call
    // it without asking whether a check is wanted.
    void Problem(HWND h, int id, const std::u16string& text, const std::string& what) {
        if (!problems_) return;
        for (const FitProblem& p : *problems_)
            if (p.window == h && p.text == text && p.what == what) return;
        problems_->push_back(FitProblem{h, id, text, what});
    }
    static std::string Box(const RECT& r) {
        char b[96];
        // The casts make the arguments match %ld whatever integer type LONG is. Four numbers of up
        // to 20 characters and the marks between them fit in the 96.
        std::snprintf(b, sizeof(b), "(%ld,%ld)-(%ld,%ld)", static_cast<long>(r.left), static_cast<long>(r.top),
                      static_cast<long>(r.right), static_cast<long>(r.bottom));
        return b;
    }

    // A child that leaves its parent's client area.
    void CheckPlacement(const WindowView& v) {
        if (!(v.style & WS_CHILD) || v.parent == nullptr) return;
        WindowView pv;
        if (!GetWindowView(v.parent, pv)) return;
        // Both rectangles are compared in the window model's coordinates and turned into picture
        // coordinates just for the message. A child that ends exactly on its parent's edge fits.
        const RECT pc = pv.client, w = v.window;
        if (w.left < pc.left || w.top < pc.top || w.right > pc.right || w.bottom > pc.bottom)
            Problem(v.hwnd, v.id, v.text,
                    "lies outside its parent's client area: " + Box(Local(w)) + " in " + Box(Local(pc)));
    }

    // Controls of one window that lie on each other. A control wholly inside
    // a group box is framed by it; any other overlap (two group boxes that
    // cross, a control half inside a frame, two controls on one spot) hides
    // a part of one of them. Windows of their own (pages, dialogs) and
    // hidden controls are not looked at.
    void CheckOverlaps(const std::vector<HWND>& kids) {
        // The views are fetched once and kept, so that the comparison of pairs below does not ask
        // for them again. Empty windows are left out, as they cover nothing.
        std::vector<WindowView> shown;
        for (HWND k : kids) {
            WindowView v;
            if (GetWindowView(k, v) && v.visible && (v.style & WS_CHILD) && v.kind != ControlKind::Dialog &&
                !IsRectEmpty(&v.window))
                shown.push_back(std::move(v));
        }
        // Shared edges count as inside: a control exactly as large as its group box is framed by
        // it, not overlapping it.
        const auto inside = [](const RECT& in, const RECT& out) {
            return in.left >= out.left && in.top >= out.top && in.right <= out.right && in.bottom <= out.bottom;
        };
        // b starts after a, so a pair is looked at once and a control is not held against itself.
        // Controls that merely touch have no common area and pass.
        for (size_t a = 0; a < shown.size(); ++a)
            for (size_t b = a + 1; b < shown.size(); ++b) {
                const WindowView *px = &shown[a], *py = &shown[b];
                RECT both{};
                if (!IntersectRect(&both, &px->window, &py->window)) continue;
                if ((px->kind == ControlKind::GroupBox && inside(py->window, px->window)) ||
                    (py->kind == ControlKind::GroupBox && inside(px->window, py->window)))
                    continue;
                // A control half in a frame is named, not the frame.
                if (px->kind == ControlKind::GroupBox && py->kind != ControlKind::GroupBox) std::swap(px, py);
                const WindowView &x = *px, &y = *py;
                Problem(x.hwnd, x.id, x.text,
                        "overlaps control " + std::to_string(y.id) + ": " + Box(Local(x.window)) + " and " +
                            Box(Local(y.window)));
            }
    }

    // What the GDI stand-in reports of the renderer's DC: a text whose ink
    // the clip cuts, or a picture copied beyond its window.
    static void Drawn(void* ctx, const RXDRAWNOTE* note) { static_cast<Renderer*>(ctx)->OnDrawn(*note); }
    // A note is charged to the top of drawing_, the window drawn innermost. Texts and pictures are
    // judged by different measures: a text by the clip that the note carries, a picture by the
    // room of its window.
    void OnDrawn(const RXDRAWNOTE& n) {
        if (drawing_.empty()) return;
        const Drawing& d = drawing_.back();
        if (n.bText) {
            // Nothing is reported for ink wholly inside the clip, for the contents of list views
            // and list boxes that paint themselves, or while skipText_ is set around text that
            // scrolls.
            if (n.bInside || d.data || skipText_) return;
            // A first glyph that reaches one pixel left of its pen (its
            // bearing) at the left edge of its room is no text cut short.
            const RECT e = n.rcExtent, c = n.rcClip;
            if (e.left >= c.left - 1 && e.top >= c.top && e.right <= c.right && e.bottom <= c.bottom) return;
            const std::u16string text(n.pszText, n.cchText);
            Problem(d.hwnd, d.id, text, "text does not fit: its ink " + Box(n.rcExtent) + " is cut to " +
                                            Box(n.rcClip));
            return;
        }
        // skipText_ and data do not count here: a picture copied beyond its window is reported
        // even from a list.
        const RECT e = n.rcExtent;
        if (e.left < d.room.left || e.top < d.room.top || e.right > d.room.right || e.bottom > d.room.bottom)
            Problem(d.hwnd, d.id, {}, "picture drawn outside its window: " + Box(e) + " beyond " + Box(d.room));
    }
    // A wrapped text that left lines below its control.
    void Overflow(const WindowView& v, const std::u16string& s) {
        Problem(v.hwnd, v.id, s, "text does not fit: lines left over below " + Box(Local(v.window)));
    }

    // A mirrored control reads from the right: left-aligned text goes
    // right, a check box's box to the right of its text.
    static void Mirror(WindowView& v) {
        // This changes the caller's copy of the view, not the window, so the drawing methods need
        // not know about mirroring.
        if (v.kind == ControlKind::Static) {
            const DWORD type = v.style & SS_TYPEMASK;
            // Centred text reads the same from both sides and is left as it is, as are the static
            // types that show no text.
            if (type == SS_LEFT || type == SS_LEFTNOWORDWRAP) v.style = (v.style & ~SS_TYPEMASK) | SS_RIGHT;
            else if (type == SS_RIGHT) v.style = (v.style & ~SS_TYPEMASK) | SS_LEFT;
        } else if (v.kind == ControlKind::CheckBox || v.kind == ControlKind::RadioButton) {
            // Flipping the bit, instead of setting it, brings the box of a button that already had
            // it on the right back to the left.
            v.style ^= BS_LEFTTEXT;
        }
    }

    // origin_ is the rectangle of the window that is being pictured: with its corner at (100, 50)
    // a control at (110, 80) is drawn at (10, 30).
    RECT Local(const RECT& r) const {
        return RECT{r.left - origin_.left, r.top - origin_.top, r.right - origin_.left, r.bottom - origin_.top};
    }

    // Chooses the drawing by the control's kind. wr and cr are the window and client rectangles in
    // picture coordinates; the clip and the font have been set by Window. A disabled control gets
    // gray text, and kinds that work out their own colours look at v.enabled themselves.
    void Draw(const WindowView& v, const RECT& wr, const RECT& cr, const std::u16string& face, int pt) {
        const bool enabled = v.enabled;
        const COLORREF text = enabled ? kText : kGrayText;
        switch (v.kind) {
        case ControlKind::Dialog: DrawDialog(v, wr, cr, face, pt); break;
        case ControlKind::Window:
            if (v.style & WS_BORDER) p_.Frame(wr, kText);
            break;
        case ControlKind::PushButton: DrawPushButton(v, wr, text); break;
        case ControlKind::CheckBox:
        case ControlKind::RadioButton: DrawCheck(v, wr, text); break;
        case ControlKind::GroupBox: {
            // The frame's top line runs through the middle of the title: with text 13 high it lies
            // 6 pixels below the top of the control.
            int th = p_.TextHeight();
            p_.Etched(RECT{wr.left, wr.top + th / 2, wr.right, wr.bottom});
            std::u16string s = StripPrefix(v.text);
            if (!s.empty()) {
                int tw = p_.TextWidth(s);
                // The title's patch starts 8 pixels in and is 4 wider than the text, which leaves
                // 2 pixels of face colour at either side. Filling it wipes out the frame's line
                // behind the title, so it has to come after Etched and before Text.
                RECT t{wr.left + 8, wr.top, std::min<LONG>(wr.right - 4, wr.left + 12 + tw), wr.top + th};
                p_.Fill(t, kFace);
                p_.Text(RECT{t.left + 2, t.top, t.right, t.bottom}, s, text, 0, false);
            }
            break;
        }
        case ControlKind::OwnerDrawButton: break;  // its WM_DRAWITEM paints it
        case ControlKind::Static: DrawStatic(v, wr, text); break;
        case ControlKind::Edit: DrawEdit(v, wr, cr); break;
        case ControlKind::ComboBox: DrawCombo(v, wr); break;
        case ControlKind::ListBox: DrawListBox(v, wr, cr); break;
        case ControlKind::ListView: DrawListView(v, wr, cr); break;
        case ControlKind::UpDown: {
            bool horz = (v.style & UDS_HORZ) != 0;
            RECT a = wr, b = wr;
            // The two halves share the middle line as edge; an odd pixel goes to the right or
            // lower half.
            if (horz) a.right = b.left = wr.left + W(wr) / 2;
            else a.bottom = b.top = wr.top + H(wr) / 2;
            p_.Fill(wr, kFace);
            p_.Edge(a, true);
            p_.Edge(b, true);
            p_.Arrow(Inset(a, 2, 1), horz ? 'l' : 'u', text);
            p_.Arrow(Inset(b, 2, 1), horz ? 'r' : 'd', text);
            break;
        }
        case ControlKind::Trackbar: DrawTrackbar(v, wr); break;
        case ControlKind::ScrollBar: DrawScrollBar(v, wr); break;
        case ControlKind::ProgressBar: {
            p_.Fill(wr, kFace);
            p_.Edge(wr, false, false);
            RECT in = Inset(wr, 2, 2);
            long range = static_cast<long>(v.rangeMax) - v.rangeMin;
            // The upper bound is kept at 0 or more because std::clamp needs ordered bounds, and a
            // control may have its maximum below its minimum. A position of 50 in a range of 0 to
            // 200 fills a quarter of the bar: 25 of 100 pixels.
            long pos = std::clamp<long>(static_cast<long>(v.pos) - v.rangeMin, 0, std::max<long>(range, 0));
            if (range > 0 && W(in) > 0 && H(in) > 0) {
                if (v.style & PBS_VERTICAL) {
                    // A vertical bar grows from the bottom, so its top edge is moved; a horizontal
                    // one grows from the left.
                    in.top = in.bottom - static_cast<LONG>(H(in) * pos / range);
                } else {
                    in.right = in.left + static_cast<LONG>(W(in) * pos / range);
                }
                p_.Fill(in, kHighlight);
            }
            break;
        }
        case ControlKind::Tab: DrawTab(v, wr); break;
        }
    }

    void DrawDialog(const WindowView& v, const RECT& wr, const RECT& cr, const std::u16string& face, int pt) {
        p_.Fill(wr, kFace);
        // A dialog that is a child is a page inside another window: it gets no raised edge and no
        // title bar, at most a thin frame.
        if (!(v.style & WS_CHILD)) {
            p_.Edge(wr, true);
            // The space between the window's top and its client area must hold the 3 pixels above
            // the bar and the 1 below it; from 5 pixels on the bar has a row of its own.
            if (v.style & WS_CAPTION && cr.top - wr.top > 4) {
                RECT cap{wr.left + 3, wr.top + 3, wr.right - 3, cr.top - 1};
                p_.Fill(cap, kCaption);
                int saved = SaveDC(dc_);
                // The title is measured and drawn in the bold font, so the measuring below must
                // stay between this line and RestoreDC, which brings the dialog's normal font
                // back.
                SelectObject(dc_, fonts_.Get(face, pt, true));
                // The title's room (kTitleBarChrome less than the window):
                // a caption longer than that ends in "...", as the system
                // draws it.
                const RECT room{cap.left + 4, cap.top, cap.right - 20, cap.bottom};
                const bool fits = p_.TextWidth(v.text) <= W(room);
                p_.Text(room, fits ? v.text : Ellipsis(v.text, W(room)), kHighlightText);
                // This has to be said here: the shortened title fits its room, so the draw watcher
                // would see no cut text.
                if (!fits)
                    Problem(v.hwnd, 0, v.text,
                            "title does not fit: cut to " + std::to_string(W(room)) + " pixels of its title bar");
                RestoreDC(dc_, saved);
                if (v.style & WS_SYSMENU) {
                    // The close box lies in the 20 pixels that room leaves free at the right end
                    // of the bar.
                    RECT x{cap.right - 16, cap.top + 2, cap.right - 2, cap.bottom - 2};
                    p_.Fill(x, kFace);
                    p_.Edge(x, true, false);
                    p_.Text(x, u"x", kText, 1);
                }
            }
        } else if (v.style & WS_BORDER) {
            p_.Frame(wr, kText);
        }
    }

    void DrawPushButton(const WindowView& v, const RECT& wr, COLORREF text) {
        p_.Fill(wr, kFace);
        RECT r = wr;
        // A check box or radio button with the push-button look comes here through DrawCheck and
        // stays down while it is checked.
        bool down = v.pushed || ((v.style & BS_PUSHLIKE) && v.check == BST_CHECKED);
        // The default and the focused button get a black outline, and the 3D edge moves one pixel
        // inwards to make room for it.
        if (v.isDefault || v.focused) {
            p_.Frame(r, kText);
            r = Inset(r, 1, 1);
        }
        p_.Edge(r, !down);
        RECT in = Inset(r, 3, 2);
        // The face of a pressed button moves one pixel right and down, picture or text alike.
        if (down) OffsetRect(&in, 1, 1);
        if (v.image && v.imageType == IMAGE_BITMAP) {
            BITMAP bm{};
            // The picture replaces the text and the focus mark. A handle that is not a bitmap
            // falls through, so the button still shows its text.
            if (GetObjectType(v.image) == OBJ_BITMAP && GetObjectW(v.image, sizeof(bm), &bm)) {
                p_.Bitmap(v.image, in.left + (W(in) - bm.bmWidth) / 2, in.top + (H(in) - bm.bmHeight) / 2, 0, 0);
                return;
            }
        }
        std::u16string s = StripPrefix(v.text);
        if (v.style & BS_MULTILINE) {
            if (!p_.Wrapped(in, s, text, 1, true)) Overflow(v, s);
        } else {
            p_.Text(in, s, text, 1);
        }
        if (v.focused) FocusRect(Inset(r, 3, 3));
    }

    void FocusRect(const RECT& r) {
        // Setting every second pixel gives the dotted line. Right and bottom are excluded edges,
        // hence the - 1 for the far sides.
        for (int x = r.left; x < r.right; x += 2) {
            SetPixel(dc_, x, r.top, kText);
            SetPixel(dc_, x, r.bottom - 1, kText);
        }
        for (int y = r.top; y < r.bottom; y += 2) {
            SetPixel(dc_, r.left, y, kText);
            SetPixel(dc_, r.right - 1, y, kText);
        }
    }

    void DrawCheck(const WindowView& v, const RECT& wr, COLORREF text) {
        // Such a button looks like a push button, with no box or circle; DrawPushButton shows its
        // checked state.
        if ((v.style & BS_PUSHLIKE)) {
            DrawPushButton(v, wr, text);
            return;
        }
        // A check box or radio button paints its whole rectangle.
        p_.Fill(wr, kFace);
        const int box = 13;
        bool right = (v.style & BS_LEFTTEXT) != 0;
        int top = wr.top + (H(wr) - box) / 2;
        RECT b = right ? RECT{wr.right - box, top, wr.right, top + box} : RECT{wr.left, top, wr.left + box, top + box};
        if (v.kind == ControlKind::CheckBox) {
            // The third state is a gray tick on the face colour, so it differs from a checked box
            // in both the mark and the background.
            p_.Fill(b, v.enabled && v.check != BST_INDETERMINATE ? kWindow : kFace);
            p_.Edge(b, false);
            if (v.check == BST_CHECKED) p_.Check(b, text);
            else if (v.check == BST_INDETERMINATE) p_.Check(b, kShadow);
        } else {
            p_.Ellipse(b, v.enabled ? kWindow : kFace, kShadow);
            // An inset of 4 leaves a dot 5 pixels wide in the middle of the 13-pixel circle.
            if (v.check == BST_CHECKED) p_.Ellipse(Inset(b, 4, 4), text, text);
        }
        // The text gets what is left beside the box after a gap of 4 pixels, and the focus mark
        // below is laid around the text alone.
        RECT t = right ? RECT{wr.left, wr.top, b.left - 4, wr.bottom} : RECT{b.right + 4, wr.top, wr.right, wr.bottom};
        std::u16string s = StripPrefix(v.text);
        if (v.style & BS_MULTILINE) {
            if (!p_.Wrapped(t, s, text, 0, true)) Overflow(v, s);
        } else {
            p_.Text(t, s, text);
        }
        if (v.focused && !s.empty())
            FocusRect(RECT{t.left - 1, t.top + (H(t) - p_.TextHeight()) / 2 - 1,
                           std::min<LONG>(t.right, t.left + p_.TextWidth(s) + 1),
                           t.top + (H(t) + p_.TextHeight()) / 2 + 1});
    }

    void DrawStatic(const WindowView& v, const RECT& wr, COLORREF text) {
        DWORD type = v.style & SS_TYPEMASK;
        RECT r = wr;
        // Borders are drawn first and r shrinks by them, so that the contents chosen by type below
        // stay inside the frame.
        if (v.style & SS_SUNKEN) {
            p_.Edge(r, false, false);
            r = Inset(r, 1, 1);
        }
        if (v.exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)) {
            p_.Edge(r, false, (v.exStyle & WS_EX_CLIENTEDGE) != 0);
            r = Inset(r, 2, 2);
        }
        // Types without text return from the switch; those that break out of it go on to the
        // background and text below.
        switch (type) {
        case SS_BLACKRECT: p_.Fill(r, kText); return;
        case SS_GRAYRECT: p_.Fill(r, kShadow); return;
        case SS_WHITERECT: p_.Fill(r, kLight); return;
        case SS_BLACKFRAME: p_.Frame(r, kText); return;
        case SS_GRAYFRAME: p_.Frame(r, kShadow); return;
        case SS_WHITEFRAME: p_.Frame(r, kLight); return;
        case SS_ETCHEDHORZ:
            p_.HLine(r.left, r.right, r.top, kShadow);
            p_.HLine(r.left, r.right, r.top + 1, kLight);
            return;
        case SS_ETCHEDVERT:
            p_.VLine(r.left, r.top, r.bottom, kShadow);
            p_.VLine(r.left + 1, r.top, r.bottom, kLight);
            return;
        case SS_ETCHEDFRAME: p_.Etched(r); return;
        case SS_OWNERDRAW: return;
        case SS_ICON:
        case SS_BITMAP:
            if (v.image && v.imageType == IMAGE_ICON) {  // STM_SETICON: drawn at its own size
                if (!DrawIconEx(dc_, r.left, r.top, static_cast<HICON>(v.image), 0, 0, 0, nullptr, DI_NORMAL))
                    p_.Frame(r, kShadow);
            } else if (v.image && !p_.Bitmap(v.image, r.left, r.top, 0, 0)) {
                p_.Frame(r, kShadow);
            }
            return;
        default: break;
        }
        // A text static paints its rectangle before its text.
        if (!(v.exStyle & WS_EX_TRANSPARENT)) p_.Fill(r, kFace);
        std::u16string s = (v.style & SS_NOPREFIX) ? v.text : StripPrefix(v.text);
        int align = type == SS_CENTER ? 1 : type == SS_RIGHT ? 2 : 0;
        // Other text types, such as SS_LEFTNOWORDWRAP, go through Wrapped as well, but break at
        // line feeds and nowhere else; a line too wide for them is cut by the clip.
        bool wrap = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT;
        // This style means one line in the middle of the height, so the text does not go through
        // the wrapping and no lines can be left over.
        if (v.style & SS_CENTERIMAGE) p_.Text(r, s, text, align, true);
        else if (!p_.Wrapped(r, s, text, align, wrap)) Overflow(v, s);
    }

    // The colour an edit paints its background in: what its parent's brush
    // for it says (WM_CTLCOLORSTATIC for a read-only or disabled edit,
    // WM_CTLCOLOREDIT otherwise, as Windows asks), else the system colour.
    COLORREF EditBackground(const WindowView& v, bool gray) {
        COLORREF c = gray ? kFace : kWindow;
        if (!v.parent) return c;
        // The parent may set colours or a font on the DC while it answers; the saved state keeps
        // that from reaching the drawing that follows.
        const int saved = SaveDC(dc_);
        auto brush = reinterpret_cast<HBRUSH>(SendMessageW(v.parent, gray ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                                                           reinterpret_cast<WPARAM>(dc_), reinterpret_cast<LPARAM>(v.hwnd)));
        RestoreDC(dc_, saved);
        LOGBRUSH lb{};
        // Just the colour of a solid brush is taken. No answer, a handle that is no brush, or a
        // patterned brush leaves the system colour. The brush stays the parent's and is not
        // deleted.
        if (brush && GetObjectType(brush) == OBJ_BRUSH && GetObjectW(brush, sizeof lb, &lb) && lb.lbStyle == BS_SOLID)
            c = lb.lbColor;
        return c;
    }

    void DrawEdit(const WindowView& v, const RECT& wr, const RECT& cr) {
        bool gray = !v.enabled || v.readOnly;
        p_.Fill(wr, EditBackground(v, gray));
        if (v.exStyle & WS_EX_CLIENTEDGE) p_.Edge(wr, false);
        else if (v.style & WS_BORDER) p_.Edge(wr, false);
        // With a client edge the window model's client area is already inside the edge. A plain
        // border is drawn here two pixels thick, so the text moves in by 2; without either the
        // client area is used as it is.
        RECT in = (v.exStyle & WS_EX_CLIENTEDGE) ? cr : Inset(wr, 2, 2);
        if (!(v.exStyle & WS_EX_CLIENTEDGE) && !(v.style & WS_BORDER)) in = cr;
        // A multi-line edit with a vertical scroll bar shows it at its right
        // side, its thumb at the top and as long as the share of the text
        // that the edit shows.
        if ((v.style & ES_MULTILINE) && (v.style & WS_VSCROLL) && W(in) > 40) {
            // The strip is taken off the text's room before the lines are counted, because the
            // width that remains decides how many there are.
            const int sb = std::max(8, GetSystemMetrics(SM_CXVSCROLL));
            RECT bar{in.right - sb, in.top, in.right, in.bottom};
            in.right = bar.left;
            const int lineHeight = std::max(1, p_.TextHeight()), width = std::max(1, W(Inset(in, 1, 0)));
            // The count is an estimate from widths and not a real wrap: a paragraph 250 wide in
            // 100 pixels counts (250 + 99) / 100 = 3 lines, and an empty one counts 1. It serves
            // the length of the thumb and nothing else.
            long lines = 0;
            for (size_t pos = 0; pos <= v.text.size();) {
                size_t nl = v.text.find(u'\n', pos);
                std::u16string para = v.text.substr(pos, nl == std::u16string::npos ? std::u16string::npos : nl - pos);
                lines += std::max<long>(1, (p_.TextWidth(para) + width - 1) / width);
                if (nl == std::u16string::npos) break;
                pos = nl + 1;
            }
            // A copy of the edit's view is dressed up as a scroll bar, so that DrawScrollBar can
            // draw it like a control of its own.
            WindowView sv = v;
            sv.style = SBS_VERT;
            sv.rangeMin = 0;
            // Positions run from 0 to the last line. With 30 lines of which 10 show, the range is
            // 29 and the page 10, and DrawScrollBar makes the thumb 10 / 30 of the track.
            sv.rangeMax = static_cast<int>(std::max(0L, lines - 1));
            sv.pageSize = std::max(1, H(in) / lineHeight);
            sv.pos = 0;
            // When the whole text shows, the bar is disabled, and DrawScrollBar then leaves out
            // the thumb and grays the arrows.
            sv.enabled = v.enabled && lines > sv.pageSize;
            DrawScrollBar(sv, bar);
        }
        in = Inset(in, 1, 0);
        std::u16string s = v.text;
        // The text is replaced before it is measured, drawn or reported, so the picture and the
        // fit problems show the mask character, one for each UTF-16 unit of the text.
        if (v.passwordChar) s.assign(v.text.size(), v.passwordChar);
        COLORREF c = v.enabled ? kText : kGrayText;
        int align = (v.style & ES_RIGHT) ? 2 : (v.style & ES_CENTER) ? 1 : 0;
        // A text a person scrolls through (a free text of more than ten
        // characters, or lines under a scroll bar) may be longer than the edit.
        const bool scrolls = (v.style & ES_MULTILINE) ? (v.style & (WS_VSCROLL | ES_AUTOVSCROLL)) != 0
                                                      : (v.style & ES_AUTOHSCROLL) && v.limit > 10;
        // Puts the flag back on either way out of the method. It keeps the former value instead of
        // clearing it, so a flag already set around this call stays set.
        struct Skip {
            bool& flag;
            bool old;
            ~Skip() { flag = old; }
        } skip{skipText_, skipText_};
        skipText_ = skipText_ || scrolls;
        if (v.style & ES_MULTILINE) {
            // Lines wrap at the edit's width unless it scrolls sideways by itself; a vertical
            // scroll bar makes them wrap all the same. Text that scrolls may run past the bottom
            // without being reported.
            if (!p_.Wrapped(in, s, c, align, !(v.style & ES_AUTOHSCROLL) || (v.style & WS_VSCROLL)) && !scrolls)
                Overflow(v, s);
            return;
        }
        // An edit with room for two lines or more shows its single line at the top, a lower one in
        // the middle of its height.
        p_.Text(in, s, c, align, H(in) < 2 * p_.TextHeight());
        // The selection of the focused edit, highlighted.
        DWORD a = std::min(v.selStart, v.selEnd), b = std::min<DWORD>(std::max(v.selStart, v.selEnd), s.size());
        // The ends were put in order above and the upper one limited to the text, so the substr
        // calls below stay within it. Text that is centred or right-aligned gets no highlight, as
        // the positions are worked out from the left edge.
        if (v.focused && a < b && align == 0) {
            int x1 = in.left + p_.TextWidth(s.substr(0, a)), x2 = in.left + p_.TextWidth(s.substr(0, b));
            int h = p_.TextHeight(), y = in.top + (H(in) - h) / 2;
            RECT sel{x1, std::max<LONG>(in.top, y), std::min<LONG>(in.right, x2), std::min<LONG>(in.bottom, y + h)};
            p_.Fill(sel, kHighlight);
            int saved = SaveDC(dc_);
            // The whole text is drawn again in the highlight colour and clipped to the selection.
            // Drawing just the selected part could shift its letters against those underneath.
            IntersectClipRect(dc_, sel.left, sel.top, sel.right, sel.bottom);
            p_.Text(in, s, kHighlightText, 0, H(in) < 2 * p_.TextHeight());
            RestoreDC(dc_, saved);
        }
    }

    void DrawCombo(const WindowView& v, const RECT& wr) {
        int fh = v.selectionFieldHeight > 0 ? v.selectionFieldHeight + 6 : p_.TextHeight() + 8;
        // The window of a combo box may reach further down than its field, so the height comes
        // from the field itself; a CBS_SIMPLE box is drawn as one field over its whole rectangle,
        // without the arrow button.
        RECT field{wr.left, wr.top, wr.right, std::min<LONG>(wr.bottom, wr.top + fh)};
        DWORD type = v.style & 3;
        if (type == CBS_SIMPLE) field = wr;
        p_.Fill(field, v.enabled ? kWindow : kFace);
        p_.Edge(field, false);
        RECT in = Inset(field, 2, 2);
        if (type != CBS_SIMPLE) {
            RECT btn{in.right - 16, in.top, in.right, in.bottom};
            p_.Fill(btn, kFace);
            p_.Edge(btn, true);
            p_.Arrow(Inset(btn, 2, 2), 'd', v.enabled ? kText : kGrayText);
            in.right = btn.left;
        }
        if (v.style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) return;  // WM_DRAWITEM paints the field
        std::u16string s;
        if (type == CBS_DROPDOWNLIST) {
            // With nothing selected curSel is out of range and the field stays empty. The other
            // types show the text of their edit part.
            if (v.curSel >= 0 && v.curSel < static_cast<int>(v.items.size())) s = v.items[v.curSel].text;
        } else {
            s = v.text;
        }
        RECT t = Inset(in, 1, 1);
        // The highlight marks the focused drop-down list, which has no edit part that could show a
        // caret.
        bool hl = v.focused && type == CBS_DROPDOWNLIST;
        if (hl) p_.Fill(t, kHighlight);
        p_.Text(RECT{t.left + 2, t.top, t.right, t.bottom}, s, hl ? kHighlightText : v.enabled ? kText : kGrayText);
    }

    void DrawListBox(const WindowView& v, const RECT& wr, const RECT& cr) {
        p_.Fill(wr, v.enabled ? kWindow : kFace);
        if (v.style & WS_BORDER || v.exStyle & WS_EX_CLIENTEDGE) p_.Edge(wr, false);
        if (v.style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) return;
        // The rows are data a person scrolls.
        struct Skip {
            bool& flag;
            ~Skip() { flag = false; }
        } skip{skipText_};
        skipText_ = true;
        int rh = v.itemHeight > 0 ? v.itemHeight : p_.TextHeight() + 2;
        int y = cr.top;
        // Drawing starts at the first row scrolled into view, with a negative index taken as 0,
        // and ends with the row that crosses the bottom, which the clip cuts.
        for (size_t i = static_cast<size_t>(std::max(0, v.topIndex)); i < v.items.size() && y < cr.bottom; ++i) {
            RECT row{cr.left, y, cr.right, y + rh};
            // Both ways of marking a row are honoured: the item's own flag, as with multiple
            // selection, and the current row.
            bool sel = v.items[i].selected || static_cast<int>(i) == v.curSel;
            if (sel) p_.Fill(row, kHighlight);
            const COLORREF colour = sel ? kHighlightText : v.enabled ? kText : kGrayText;
            const std::u16string& text = v.items[i].text;
            if ((v.style & LBS_USETABSTOPS) && text.find(u'\t') != std::u16string::npos) {
                // Tab stops in dialog template units: four to an average character.
                const int avg = std::max(1, p_.TextWidth(u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") / 52);
                size_t from = 0;
                for (int k = 0;; ++k) {
                    const size_t tab = text.find(u'\t', from);
                    // Piece 0 starts at the left, piece k at the k-th tab stop that was set, or at
                    // 32 * k units where none was. With letters 6 wide on average the second
                    // column then lies 32 * 6 / 4 = 48 pixels in.
                    const int stop = k == 0 ? 0
                                     : k - 1 < static_cast<int>(v.tics.size()) ? v.tics[static_cast<size_t>(k - 1)]
                                                                                : 32 * k;
                    p_.Text(RECT{row.left + 2 + stop * avg / 4, row.top, row.right, row.bottom},
                            text.substr(from, tab == std::u16string::npos ? std::u16string::npos : tab - from), colour);
                    if (tab == std::u16string::npos) break;
                    from = tab + 1;
                }
            } else {
                p_.Text(RECT{row.left + 2, row.top, row.right, row.bottom}, text, colour);
            }
            y += rh;
        }
    }

    // The longest start of s that fits width with "..." after it.
    std::u16string Ellipsis(const std::u16string& s, int width) {
        // Characters are dropped from the end one by one, and the result is measured together with
        // the dots. If even the dots are too wide, they are returned alone.
        std::u16string out = s;
        while (!out.empty() && p_.TextWidth(out + u"...") > width) out.pop_back();
        return out + u"...";
    }

    // LVCFMT_RIGHT (1) and LVCFMT_CENTER (2) as the Text alignment.
    static int ColumnAlign(int format) { return (format & 3) == 1 ? 2 : (format & 3) == 2 ? 1 : 0; }

    // Paints from the outside in: background and edge, the scroll bar at the bottom, the header,
    // then the rows. The header and the rows share one horizontal shift, so the columns stay under
    // their headings, and both are clipped to content, which leaves out the scroll bar.
    void DrawListView(const WindowView& v, const RECT& wr, const RECT& cr) {
        COLORREF bk = v.bkColor == CLR_NONE ? kWindow : v.bkColor;
        p_.Fill(wr, bk);
        if (v.style & WS_BORDER || v.exStyle & WS_EX_CLIENTEDGE) p_.Edge(wr, false);
        int y = cr.top;
        std::vector<int> widths;
        for (const auto& c : v.columns) widths.push_back(std::max(0, c.width));
        // A list without columns is treated as having one as wide as itself, so that its rows
        // still have a cell to be drawn in.
        if (widths.empty()) widths.push_back(W(cr));
        bool report = (v.style & LVS_TYPEMASK) == LVS_REPORT;
        // Columns wider than the list: a horizontal scroll bar at its bottom
        // (as the report view shows one), the columns moved by its position.
        int total = 0;
        for (int w : widths) total += w;
        const int hh = report && !(v.style & LVS_NOCOLUMNHEADER)
                           ? (v.headerHeight > 0 ? v.headerHeight : p_.TextHeight() + 6)
                           : 0;
        const int sb = std::max(8, GetSystemMetrics(SM_CYHSCROLL));
        const bool wide = report && total > W(cr);
        // The bar is shown just when there is height for it below the header. Columns that are too
        // wide and cannot be reached by scrolling are reported instead.
        const bool hbar = wide && !(v.style & LVS_NOSCROLL) && H(cr) >= hh + sb;
        if (wide && !hbar)
            Problem(v.hwnd, v.id, {},
                    "columns do not fit: " + std::to_string(total) + " pixels wide in a list of " +
                        std::to_string(W(cr)) + " that cannot scroll sideways");
        // With columns 500 wide in a list of 300 the shift lies between 0 and 200. hbar implies
        // that total exceeds the width, so the bounds are in order.
        const int shift = hbar ? std::clamp(v.scrollX, 0, total - W(cr)) : 0;
        RECT content = cr;
        if (hbar) {
            content.bottom -= sb;
            WindowView bar;
            // The bar's numbers match the shift: for 500 in 300 the range is 499 and the page 300,
            // which DrawScrollBar turns into a greatest position of 499 - 300 + 1 = 200, the
            // greatest shift.
            bar.style = SBS_HORZ;
            bar.enabled = v.enabled;
            bar.rangeMin = 0;
            bar.rangeMax = total - 1;
            bar.pageSize = W(cr);
            bar.pos = shift;
            DrawScrollBar(bar, RECT{cr.left, content.bottom, cr.right, cr.bottom});
        }
        const int saved = SaveDC(dc_);
        IntersectClipRect(dc_, content.left, content.top, content.right, content.bottom);
        // Takes the clip off again at the end of the method and at the early return for
        // owner-drawn rows.
        struct Restore {
            HDC dc;
            int saved;
            ~Restore() { RestoreDC(dc, saved); }
        } restore{dc_, saved};
        if (hh > 0) {
            int x = cr.left - shift;
            // Columns out of view show nothing; a heading shows as much of
            // itself as the list's edges leave (a person scrolls to it), and
            // one wider than its column ends in "..." as the header control
            // draws it.
            for (size_t i = 0; i < v.columns.size(); ++i) {
                RECT h{x, y, x + widths[i], y + hh};
                x += widths[i];
                RECT room = Inset(h, 4, 0);
                std::u16string text = v.columns[i].text;
                int align = ColumnAlign(v.columns[i].format);
                const bool fits = p_.TextWidth(text) <= W(room);
                // Reported before the test for being in view, so a heading that is too long is
                // found even when its column is scrolled out.
                if (!fits)
                    Problem(v.hwnd, v.id, text,
                            "heading does not fit its column of " + std::to_string(widths[i]) + " pixels");
                if (h.right <= content.left || h.left >= content.right) continue;
                p_.Fill(h, kFace);
                p_.Edge(h, true, false);
                if (!fits) {
                    text = Ellipsis(text, W(room));
                    align = 0;
                }
                struct Skip {
                    bool& flag;
                    bool old;
                    ~Skip() { flag = old; }
                } skip{skipText_, skipText_};
                // A heading cut by the list's edge can be scrolled to, so its cut ink is not
                // reported; one too long for its column has been reported above.
                skipText_ = skipText_ || h.left < content.left || h.right > content.right;
                p_.Text(room, text, kText, align);
            }
            // The header strip goes on to the right edge as one blank heading.
            if (x < content.right) {
                RECT rest{x, y, content.right, y + hh};
                p_.Fill(rest, kFace);
                p_.Edge(rest, true, false);
            }
            y += hh;
        }
        if (v.style & LVS_OWNERDRAWFIXED) return;
        // The rows are data a person scrolls.
        struct Skip {
            bool& flag;
            ~Skip() { flag = false; }
        } skip{skipText_};
        skipText_ = true;
        int rh = v.rowHeight > 0 ? v.rowHeight : p_.TextHeight() + 4;
        bool checks = (v.listViewExStyle & LVS_EX_CHECKBOXES) != 0;
        ImageListView small;
        bool haveSmall = v.smallImages && GetImageListView(v.smallImages, small);
        for (size_t r = 0; r < v.rows.size() && y < content.bottom; ++r) {
            const RowView& row = v.rows[r];
            bool sel = (row.state & LVIS_SELECTED) != 0;
            int x = cr.left - shift;
            // The loop ends at the last cell the row has, but column 0 is visited even for a row
            // without cells, so its check box and picture still appear.
            for (size_t c = 0; c < widths.size() && c < std::max<size_t>(1, row.cells.size()); ++c) {
                RECT cell{x, y, x + widths[c], y + rh};
                // Outside the report view the first cell takes the whole width, and the break at
                // the end of the loop leaves out the others.
                if (!report) cell.right = cr.right;
                int tx = cell.left + 2;
                if (c == 0) {
                    if (checks) {
                        RECT b{tx, y + (rh - 13) / 2, tx + 13, y + (rh - 13) / 2 + 13};
                        p_.Fill(b, kWindow);
                        p_.Frame(b, kShadow);
                        // The state image's number sits in bits 12 to 15 of the state; number 1 is
                        // the empty box and 2 the checked one.
                        if (((row.state & LVIS_STATEIMAGEMASK) >> 12) == 2) p_.Check(b, kText);
                        tx += 16;
                    }
                    if (haveSmall && row.image >= 0) {
                        p_.ImageListEntry(v.smallImages, row.image, tx, y + (rh - small.cy) / 2);
                        tx += small.cx + 2;
                    }
                }
                // Without full-row selection the highlight covers the first cell alone, and there
                // just the text with 4 pixels added, up to the cell's edge.
                bool hl = sel && (c == 0 || (v.listViewExStyle & LVS_EX_FULLROWSELECT));
                RECT tr{tx, y, cell.right, y + rh};
                std::u16string s = c < row.cells.size() ? row.cells[c] : std::u16string();
                if (hl) {
                    RECT h = tr;
                    if (c == 0 && !(v.listViewExStyle & LVS_EX_FULLROWSELECT))
                        h.right = std::min<LONG>(tr.right, tr.left + p_.TextWidth(s) + 4);
                    p_.Fill(h, kHighlight);
                }
                // A highlighted cell takes the highlight colour even in a disabled list; gray
                // comes next, and the list's own text colour counts after that.
                COLORREF tc = hl               ? kHighlightText
                              : !v.enabled     ? kGrayText
                              : v.textColor == CLR_NONE ? kText
                                                        : v.textColor;
                int align = c < v.columns.size() ? ColumnAlign(v.columns[c].format) : 0;
                const RECT room{tr.left + 2, tr.top, tr.right - 2, tr.bottom};
                // A text wider than its cell ends in "...", as the list view draws it.
                if (report && !s.empty() && p_.TextWidth(s) > W(room)) {
                    s = Ellipsis(s, W(room));
                    // The shortened text starts at the left whatever the column's format, so that
                    // its beginning is what shows.
                    align = 0;
                }
                p_.Text(room, s, tc, align);
                if (v.listViewExStyle & LVS_EX_GRIDLINES) p_.Frame(cell, kFace);
                x += widths[c];
                if (!report) break;
            }
            y += rh;
        }
    }

    void DrawTrackbar(const WindowView& v, const RECT& wr) {
        bool vert = (v.style & TBS_VERT) != 0;
        long range = static_cast<long>(v.rangeMax) - v.rangeMin;
        // Turns a value into a pixel along the groove: 5 in a range of 0 to 10 over 200 pixels
        // lies 100 from the start. Values outside the range stop at its ends, and an empty range
        // puts everything at the start instead of dividing by 0.
        auto at = [&](long value, int from, int len) {
            if (range <= 0) return from;
            long off = std::clamp<long>(value - v.rangeMin, 0, range);
            return from + static_cast<int>(len * off / range);
        };
        const int thumbLen = 10, thumbW = 18;
        if (!vert) {
            // The groove stays in the upper 26 pixels of a high control, which leaves the space
            // below it for the tick marks.
            int cy = wr.top + std::min<int>(H(wr), 26) / 2;
            // The 8 pixels kept free at both ends hold half the thumb, so it stays inside the
            // control at the ends of its range.
            int from = wr.left + 8, len = std::max(0, W(wr) - 16);
            p_.Edge(RECT{from - 2, cy - 2, from + len + 2, cy + 2}, false);
            if (!(v.style & TBS_NOTICKS)) {
                std::vector<long> tics(v.tics.begin(), v.tics.end());
                // The two ends of the range get a tick even if the control set none.
                tics.push_back(v.rangeMin);
                tics.push_back(v.rangeMax);
                for (long t : tics) p_.VLine(at(t, from, len), cy + thumbW / 2 + 2, cy + thumbW / 2 + 6, kText);
            }
            if (!(v.style & TBS_NOTHUMB)) {
                int x = at(v.pos, from, len);
                RECT th{x - thumbLen / 2, cy - thumbW / 2, x + thumbLen / 2 + 1, cy + thumbW / 2};
                p_.Fill(th, kFace);
                p_.Edge(th, true);
            }
        } else {
            int cx = wr.left + std::min<int>(W(wr), 26) / 2;
            int from = wr.top + 8, len = std::max(0, H(wr) - 16);
            p_.Edge(RECT{cx - 2, from - 2, cx + 2, from + len + 2}, false);
            if (!(v.style & TBS_NOTHUMB)) {
                int y = at(v.pos, from, len);
                RECT th{cx - thumbW / 2, y - thumbLen / 2, cx + thumbW / 2, y + thumbLen / 2 + 1};
                p_.Fill(th, kFace);
                p_.Edge(th, true);
            }
        }
    }

    void DrawScrollBar(const WindowView& v, const RECT& wr) {
        bool vert = (v.style & SBS_VERT) != 0;
        p_.Fill(wr, RGB(236, 233, 216));
        // The arrow buttons are squares as wide as the bar is thick, but a short bar splits its
        // length between them so that they do not cross.
        int s = vert ? std::min(W(wr), H(wr) / 2) : std::min(H(wr), W(wr) / 2);
        RECT a = wr, b = wr;
        if (vert) {
            a.bottom = wr.top + s;
            b.top = wr.bottom - s;
        } else {
            a.right = wr.left + s;
            b.left = wr.right - s;
        }
        for (RECT* r : {&a, &b}) {
            p_.Fill(*r, kFace);
            p_.Edge(*r, true);
        }
        COLORREF c = v.enabled ? kText : kGrayText;
        p_.Arrow(Inset(a, 2, 2), vert ? 'u' : 'l', c);
        p_.Arrow(Inset(b, 2, 2), vert ? 'd' : 'r', c);
        long range = static_cast<long>(v.rangeMax) - v.rangeMin;
        int track = vert ? b.top - a.bottom : b.left - a.right;
        // A disabled bar, one with nothing to scroll, or one with hardly any track shows its
        // arrows without a thumb.
        if (range <= 0 || track <= 8 || !v.enabled) return;
        long page = std::max(0, v.pageSize);
        // With a page the thumb shows its share: 100 pixels of track, a range of 0 to 29 and a
        // page of 10 give 100 * 10 / 30 = 33, but no less than 8. Without a page it is as long as
        // an arrow button. The next line keeps it within the track.
        int thumb = page > 0 ? std::max(8, static_cast<int>(track * page / (range + 1))) : std::min(s, track);
        thumb = std::min(thumb, track);
        // The last position is the one that brings the last page into view. In the example that is
        // 29 - 10 + 1 = 20, and position 20 starts the thumb at 67, so that it ends exactly at the
        // track's end.
        long maxPos = page > 0 ? std::max<long>(0, range - page + 1) : range;
        long off = std::clamp<long>(static_cast<long>(v.pos) - v.rangeMin, 0, std::max<long>(maxPos, 0));
        int start = maxPos > 0 ? static_cast<int>((track - thumb) * off / maxPos) : 0;
        RECT t = vert ? RECT{wr.left, a.bottom + start, wr.right, a.bottom + start + thumb}
                      : RECT{a.right + start, wr.top, a.right + start + thumb, wr.bottom};
        p_.Fill(t, kFace);
        p_.Edge(t, true);
    }

    void DrawTab(const WindowView& v, const RECT& wr) {
        int th = p_.TextHeight() + 8;
        RECT body{wr.left, wr.top + th, wr.right, wr.bottom};
        p_.Fill(wr, kFace);
        p_.Edge(body, true);
        int x = wr.left + 2;
        for (size_t i = 0; i < v.items.size(); ++i) {
            std::u16string s = StripPrefix(v.items[i].text);
            int w = p_.TextWidth(s) + 14;
            bool active = static_cast<int>(i) == v.curSel;
            // The active tab starts 2 pixels higher and reaches 1 pixel below the strip. Its fill
            // covers the body's top edge there, so the tab and its page look like one piece; this
            // is why the body is drawn first.
            RECT t{x, wr.top + (active ? 0 : 2), x + w, wr.top + th + (active ? 1 : 0)};
            if (active) t = RECT{t.left - 2, t.top, t.right + 2, t.bottom};
            p_.Fill(t, kFace);
            p_.HLine(t.left + 1, t.right - 1, t.top, kLight);
            p_.VLine(t.left, t.top + 1, t.bottom, kLight);
            p_.VLine(t.right - 1, t.top + 1, t.bottom, kDark);
            p_.VLine(t.right - 2, t.top + 1, t.bottom, kShadow);
            p_.Text(RECT{t.left, t.top + 1, t.right, wr.top + th}, s, v.enabled ? kText : kGrayText, 1);
            if (active && v.focused) FocusRect(Inset(RECT{t.left, t.top, t.right, wr.top + th}, 3, 3));
            x += w;
        }
    }

    Painter p_;
    HDC dc_;
    RECT origin_;
    // The visible client area of the window whose WM_PAINT is under way, in picture coordinates;
    // Window sets it and Acquire reads it.
    RECT clip_{};
    // The SaveDC levels of the Acquires not yet released, the latest at the back.
    std::vector<int> saved_;
    FontCache fonts_;
    std::vector<FitProblem>* problems_;
    std::vector<Drawing> drawing_;
    struct FontChoice {
        std::u16string face;
        int points;
        HFONT given;  // WM_SETFONT's, or null
    };
    // The dialog's font, then the window's own over it (a font that is no
    // longer there leaves the dialog's).
    void SelectFont(const FontChoice& c) {
        // The dialog's font goes in first, so that there is a valid font for this picture even if
        // the window's own has been deleted in the meantime. Window and Acquire both come through
        // here, which keeps measuring and painting in the same font.
        SelectObject(dc_, fonts_.Get(c.face, c.points, false));
        if (c.given && GetObjectType(c.given) == OBJ_FONT) SelectObject(dc_, c.given);
    }
    std::map<HWND, FontChoice> fontOf_;  // each window's fonts
    bool skipText_ = false;  // a scrolling edit's text or a list's rows
};

// The renderer's hooks are process-wide; one render at a time. A window
// that asks for a picture of itself while being drawn gets a refusal.
std::mutex& RenderMutex() {
    static std::mutex m;
    return m;
}
// Says whether this thread is inside Render. It is per thread because it guards against a second
// lock of the mutex by its holder; other threads simply wait for the mutex.
thread_local bool tRendering = false;

}  // namespace

COLORREF RenderedImage::At(int x, int y) const {
    // Points outside the picture answer CLR_INVALID, which is no colour RGB can make. Pixels lie
    // row by row: (3, 2) in a picture 100 wide is number 203.
    if (x < 0 || y < 0 || x >= width || y >= height) return CLR_INVALID;
    uint32_t p = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

namespace {

// Makes a picture in stages: check the window, take the lock, set up the DC with its DIB section,
// let a Renderer walk the windows, then copy the pixels out. out is cleared first and filled at
// the very end, so a failure leaves it empty, with the cause in GetLastError. The renderer works
// through process-wide hooks, hence the lock.
bool Render(HWND hwnd, RenderedImage& out, std::vector<FitProblem>* problems) {
    out = RenderedImage{};
    WindowView v;
    if (!hwnd || !GetWindowView(hwnd, v)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    const int w = W(v.window), h = H(v.window);
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
        SetLastError(w <= 0 || h <= 0 ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    // This must be asked before the lock: WM_PAINT runs window code inside this function, and a
    // second lock by the same thread would wait for itself.
    if (tRendering) {
        SetLastError(170);  // ERROR_BUSY
        return false;
    }
    std::lock_guard lock(RenderMutex());
    tRendering = true;
    // Clears the flag on every way out. It is declared after the lock and so goes before it, which
    // means the flag is down by the time the mutex is free.
    struct Done {
        ~Done() { tRendering = false; }
    } done;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = w;
    // A negative height makes the rows run from the top down, so that the bytes can be copied in
    // the order RenderedImage keeps them.
    bmi.bmiHeader.biHeight = -h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bm || !bits) {
        if (bm) DeleteObject(bm);
        DeleteDC(dc);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    HGDIOBJ oldBm = SelectObject(dc, bm);
    // Kept to be put back before the Renderer goes, whose fonts would otherwise still be selected
    // when they are deleted.
    HGDIOBJ oldFont = GetCurrentObject(dc, OBJ_FONT);
    // Sets the picture to white, which stays wherever no window paints.
    std::memset(bits, 0xFF, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    {
        Renderer r(dc, v.window, problems);
        // The hooks refer to r, so they have to be taken away below while r still exists. Between
        // these lines a BeginPaint or GetDC of a window lands in the picture.
        SetDcProvider([&r](HWND hw) { return r.Acquire(hw); }, [&r](HWND, HDC d) { r.Release(d); });
        SetImageDrawHook([&r](HIMAGELIST himl, int i, HDC d, int x, int y, UINT) {
            // An image list drawn into some other DC, such as a window's own memory DC, is left to
            // its normal course.
            if (d != r.painter().dc()) return false;
            return r.painter().ImageListEntry(himl, i, x, y);
        });
        // The clip is the whole picture and the size 0, which Window replaces by a dialog's font
        // size or by 8.
        r.Window(hwnd, RECT{0, 0, w, h}, u"", 0);
        SetDcProvider(nullptr, nullptr);
        SetImageDrawHook(nullptr);
        SelectObject(dc, oldFont);  // the renderer's fonts go with it
    }
    out.width = w;
    out.height = h;
    out.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    // The bytes of a 32-bit DIB pixel are blue, green, red and one unused. They are put together
    // as 0xRRGGBB, so the unused byte does not show in the result. The copy must be made before
    // DeleteObject frees the bits.
    const auto* src = static_cast<const uint8_t*>(bits);
    for (size_t i = 0; i < out.pixels.size(); ++i)
        out.pixels[i] = (uint32_t{src[i * 4 + 2]} << 16) | (uint32_t{src[i * 4 + 1]} << 8) | src[i * 4];
    SelectObject(dc, oldBm);
    DeleteObject(bm);
    DeleteDC(dc);
    return true;
}

}  // namespace

// Splits one paragraph into lines greedily: it takes the longest start that fits, goes back to the
// nearest permitted break, and repeats with the rest. The measure comes from the caller, so the
// result belongs to the font that the caller measures with. An empty paragraph gives one empty
// line.
std::vector<std::u16string> WrapParagraph(const std::u16string& paragraph, int width,
                                          const std::function<int(const std::u16string&)>& measure,
                                          size_t maxLines) {
    std::vector<std::u16string> lines;
    std::u16string para = paragraph;
    do {
        // The rest of the text is dropped once the limit is reached; Wrapped asks for one line
        // more than it can show in order to notice this.
        if (lines.size() >= maxLines) break;
        if (measure(para) <= width) {
            lines.push_back(std::move(para));
            break;
        }
        // The longest start that fits, ended where a line may break.
        size_t fit = 1;
        while (fit < para.size() && measure(para.substr(0, fit + 1)) <= width) ++fit;
        // Take "hello big world" with room for 10 characters: fit is 10, but a break before "w" is
        // not allowed; one step back, at 9, stands a blank. The line is "hello big", and the rest
        // begins with "world" once its blank is dropped.
        size_t cut = fit;
        while (cut > 0 && !LineBreakBefore(para, cut)) --cut;
        // A word longer than the line has no permitted break and is cut where the room ends. As
        // fit is at least 1, the text gets shorter in each round, and the loop ends even with a
        // width of 0.
        if (cut == 0) cut = fit;
        std::u16string line = para.substr(0, cut);
        while (line.size() > 1 && line.back() == u' ') line.pop_back();
        lines.push_back(std::move(line));
        para.erase(0, cut);
        while (!para.empty() && para.front() == u' ') para.erase(0, 1);
    } while (!para.empty());
    return lines;
}

bool RenderWindow(HWND hwnd, RenderedImage& out) { return Render(hwnd, out, nullptr); }

bool RenderWindow(HWND hwnd, RenderedImage& out, std::vector<FitProblem>& problems) {
    // Findings of an earlier call are dropped first, so the list speaks of this picture alone,
    // also when it cannot be made.
    problems.clear();
    return Render(hwnd, out, &problems);
}

std::vector<FitProblem> CheckWindowFit(HWND hwnd) {
    RenderedImage image;
    std::vector<FitProblem> problems;
    // A window that cannot be drawn must not pass for one that fits, so the failure itself becomes
    // an entry, with the id 0. An empty list therefore means that the window was drawn and nothing
    // was found.
    if (!Render(hwnd, image, &problems))
        problems.push_back(FitProblem{hwnd, 0, {}, "cannot be drawn (error " + std::to_string(GetLastError()) + ")"});
    return problems;
}

// One line per finding, such as: control 12 "Save": text does not fit, and so on. The text is left
// out where there is none, as for pictures. No findings give an empty string.
std::string DescribeFitProblems(const std::vector<FitProblem>& problems) {
    std::string out;
    for (const FitProblem& p : problems) {
        out += "control " + std::to_string(p.id);
        if (!p.text.empty()) out += " \"" + rx::ToUtf8(p.text) + "\"";
        out += ": " + p.what + "\n";
    }
    return out;
}

namespace {

// The cause of a file that could not be written, as GetLastError gives it.
DWORD WriteErrorOf(int e) { return rx::WriteErrorFromErrno(e); }

// libpng writes through these: a write that fails keeps the system's cause
// and ends the picture (no text of libpng's own goes to the terminal).
struct PngOut {
    FILE* file = nullptr;
    // The errno of the write that failed, or 0 when libpng itself stopped; WritePng picks its
    // error code by this.
    int error = 0;
};

// libpng requires that its error function does not return; the jump goes to the setjmp in
// WritePng, which cleans up.
void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarn(png_structp, png_const_charp) {}
void PngWrite(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<PngOut*>(png_get_io_ptr(png));
    // Cleared first, because a short write need not set errno and an old value would name the
    // wrong cause; EIO stands in when there is none. png_error does not come back.
    errno = 0;
    if (std::fwrite(data, 1, length, out->file) != length) {
        out->error = errno ? errno : EIO;
        png_error(png, "write");
    }
}
void PngFlush(png_structp png) {
    auto* out = static_cast<PngOut*>(png_get_io_ptr(png));
    errno = 0;
    if (std::fflush(out->file) != 0) {
        out->error = errno ? errno : EIO;
        png_error(png, "flush");
    }
}

}  // namespace

// The picture is written beside its place and put there by a rename once
// whole: a picture that cannot be written whole (the disk full) leaves no
// part of itself, and a picture of that name written before stays.
bool WritePng(const RenderedImage& image, const std::string& path) {
    // The pixel count must match the size exactly, as the loop below takes whole rows by pointer
    // without checking again.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // The same folder as the target, so that the rename at the end stays within one file system,
    // where it replaces an older picture in one step.
    const std::string partial = path + ".writing";
    PngOut out;
    out.file = std::fopen(partial.c_str(), "wb");
    if (!out.file) {
        SetLastError(WriteErrorOf(errno));
        return false;
    }
    // The way out for failures once the file is open: it closes the file if it still is, removes
    // the partial picture, and sets the error last, so that the clean-up cannot overwrite it.
    auto fail = [&](DWORD error) {
        if (out.file) std::fclose(out.file);
        std::remove(partial.c_str());
        SetLastError(error);
        return false;
    };
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &PngFail, &PngWarn);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    std::vector<png_byte> row(static_cast<size_t>(image.width) * 3);
    // libpng reports errors by longjmp; nothing with a destructor lives
    // between here and the calls below except what was made above.
    if (setjmp(png_jmpbuf(png))) {
        // Control arrives here from PngFail. If PngWrite or PngFlush noted a cause it decides the
        // error; otherwise libpng gave up for a reason of its own, and a general write fault is
        // reported.
        png_destroy_write_struct(&png, &info);
        return fail(out.error ? WriteErrorOf(out.error) : ERROR_WRITE_FAULT);
    }
    png_set_write_fn(png, &out, &PngWrite, &PngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        const uint32_t* p = &image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width)];
        for (int x = 0; x < image.width; ++x) {
            // The picture is written without an alpha channel: 0xRRGGBB becomes the three bytes
            // red, green, blue that PNG_COLOR_TYPE_RGB expects.
            row[static_cast<size_t>(x) * 3] = static_cast<png_byte>(p[x] >> 16);
            row[static_cast<size_t>(x) * 3 + 1] = static_cast<png_byte>(p[x] >> 8);
            row[static_cast<size_t>(x) * 3 + 2] = static_cast<png_byte>(p[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    errno = 0;
    // Data may still lie in the stream's buffer, so a full disk may show itself only here or at
    // the close. Both are checked before the rename puts the picture in place.
    if (std::fflush(out.file) != 0) return fail(WriteErrorOf(errno ? errno : EIO));
    FILE* file = out.file;
    // fclose ends the stream even when it fails, so the pointer is taken away first; otherwise
    // fail would close it a second time.
    out.file = nullptr;
    errno = 0;
    if (std::fclose(file) != 0) return fail(WriteErrorOf(errno ? errno : EIO));
    if (std::rename(partial.c_str(), path.c_str()) != 0) return fail(WriteErrorOf(errno));
    return true;
}

bool RenderWindowToPng(HWND hwnd, const std::string& path) {
    RenderedImage image;
    // The file is not touched unless the drawing succeeded, and GetLastError tells the cause of
    // whichever step failed.
    return RenderWindow(hwnd, image) && WritePng(image, path);
}

ScreenPictures::ScreenPictures(std::string dir) : dir_(std::move(dir)) {
    // No folder means that no pictures are wanted: Keep then does nothing, and nothing is counted
    // as a failure.
    if (dir_.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    // The folder itself is asked, not the result of creating it, since one that exists already is
    // just as good. ready_ stays false when it is missing, and Keep then makes no attempt to
    // write.
    if (!std::filesystem::is_directory(dir_, ec)) {
        Tell(ec ? ec.message() : "it is no folder");
        return;
    }
    ready_ = true;
}

void ScreenPictures::Tell(const std::string& why) {
    // The first failure alone is told, so that a run with many dialogs does not repeat itself on
    // the terminal; later ones are still counted.
    if (failures_++ > 0) return;
    std::fprintf(stderr, "the pictures of the screens cannot be kept in %s (RX_UI_PNG_DIR): %s\n", dir_.c_str(),
                 why.c_str());
    std::fflush(stderr);
}

void ScreenPictures::Keep(const Request& q) {
    if (dir_.empty() || !q.window || (q.kind != RequestKind::Dialog && q.kind != RequestKind::MessageBox)) return;
    // The constructor has already said why the folder cannot be used, so the lost picture is just
    // counted.
    if (!ready_) {
        ++failures_;
        return;
    }
    char name[64];
    // The number rises for each picture tried, written or not, so the names follow the order of
    // the questions: 001-dialog.png, 002-messagebox.png. The slash in front joins the name to the
    // folder, and the messages below skip it with name + 1.
    std::snprintf(name, sizeof name, "/%03d-%s.png", ++count_, q.kind == RequestKind::Dialog ? "dialog" : "messagebox");
    // Cleared so that an error left over from earlier calls is not taken for the cause of this
    // one.
    SetLastError(ERROR_SUCCESS);
    if (!RenderWindowToPng(q.window, dir_ + name)) {
        // The picture leaves no part of itself (WritePng); why it failed is
        // said in words, a full disk with the room left on it.
        const DWORD err = GetLastError();
        std::string why;
        if (err == ERROR_DISK_FULL) {
            struct statvfs st {};
            why = "the disk of that folder is full";
            if (::statvfs(dir_.c_str(), &st) == 0)
                why += " (" + std::to_string(static_cast<unsigned long long>(st.f_bavail) * st.f_frsize / 1024) +
                       " KB free)";
            why += ", so ";
            why += (name + 1);
            why += " and the pictures after it were not written: make room there, or name a folder on another disk";
        } else {
            why = std::string(name + 1) + " could not be written (" +
                  (err == ERROR_ACCESS_DENIED    ? "access is denied"
                   : err == ERROR_PATH_NOT_FOUND ? "the folder is not there"
                                                 : "the write failed") +
                  ")";
        }
        Tell(why);
    }
}

// Sets the process's responder from two environment variables that work independently: one chooses
// who answers the questions, the other names a folder for pictures of them. A kind other than
// "terminal" leaves inner empty.
void UseEnvironmentResponder() {
    const char* kind = std::getenv("RX_UI_RESPONDER");
    const char* dir = std::getenv("RX_UI_PNG_DIR");
    Responder inner;
    if (kind && std::string(kind) == "terminal") inner = MakeTerminalResponder(std::cin, std::cout);
    // With neither wanted, the responder in place is left alone.
    if (!inner && !(dir && *dir)) return;
    // Shared, so that copies of the responder function use one object and with it one running
    // number and one failure count.
    auto pictures = std::make_shared<ScreenPictures>(dir ? dir : "");
    SetResponder([inner, pictures](const Request& q) {
        // The picture is taken before the question is passed on, so it shows the window as it was
        // asked, without the effects of the answer. With no responder chosen the default answer is
        // given, so keeping pictures does not change how questions are answered.
        pictures->Keep(q);
        return inner ? inner(q) : DefaultResponse(q);
    });
}

}  // namespace rx::ui
