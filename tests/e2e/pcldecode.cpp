// The end-to-end tests' PCL 5e / HP-GL/2 page decoder.
#include "pcldecode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

namespace pcldec {

namespace {

// Run looks for this sequence before handing the next byte to either language, so it can end an
// HP-GL/2 block as well as PCL. Pjl then takes the lines that follow it.
constexpr std::string_view kUel = "\x1b%-12345X";

// These two ranges drive the parameter loop in Escape: an upper-case closing letter ends the
// sequence, a lower-case one lets another value follow under the same prefix.
bool IsUpperFinal(char c) { return c >= 0x40 && c <= 0x5e; }
bool IsLowerParam(char c) { return c >= 0x60 && c <= 0x7e; }
// The form of the number is not checked here. The collected run goes to strtod, which reads as
// much of it as makes a number and gives 0 when nothing does.
bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-'; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A bitmap soft-font character (format 4, class 1).
struct Char {
    // left counts dots rightwards from the cursor and top counts dots upwards from it, so Text
    // adds left and subtracts top to find the bitmap's first dot.
    int left = 0, top = 0, width = 0, height = 0;
    double advance = 0;  // dots
    std::string rows;    // (width + 7) / 8 bytes a row
    bool bitmap = false;
};

struct Font {
    bool bitmap = false;
    std::map<int, Char> chars;
};

// A user-defined pattern (ESC*c#W): 1 = ink, row after row, at its own
// resolution.
struct Pattern {
    int width = 0, height = 0;
    int xRes = 0, yRes = 0;  // dots per inch; 0 the device's
    std::vector<uint8_t> dots;
};

// What a fill or a character is painted with: the texture of the printer's
// logical operations. kind 0 solid black, 1 white, 2 a shading of value
// percent, 3 a cross-hatch of type value, 4 user pattern value; origin is the
// page dot where the pattern's first dot lies (the PCL pattern reference
// point or the HP-GL/2 anchor corner).
struct Tone {
    int kind = 0;
    // For kind 4 this is a key into patterns_, looked up as each dot is painted. Redefining or
    // deleting the pattern therefore changes later painting but not the dots already on the page.
    int value = 0;
    PointD origin;
};

// The 8 x 8 ordered-dither thresholds a shading level is approximated with.
constexpr uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

// The remainder is brought into 0 .. m - 1 for negative a too, so tiling continues left of and
// above a pattern's origin: with m = 8, a = -1 gives (-1 + 8) % 8 = 7. m must be positive.
int FloorMod(long a, long m) { return static_cast<int>(((a % m) + m) % m); }

// The PE number coding, 8-bit mode.
bool NextPeNumber(std::string_view s, size_t& i, long& out) {
    // A number is a run of base-64 digits, lowest first. Bytes 63 to 126 are digits with more to
    // come, 191 to 254 the last digit. The lowest bit of the sum is the sign and the rest the
    // magnitude. Bytes 71 and 194 give 8 + 3 * 64 = 200, so the value is 100; a single byte 202
    // gives 11, so the value is -5.
    unsigned long long acc = 0;
    int shift = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c >= 63 && c <= 126) {
            acc |= static_cast<unsigned long long>(c - 63) << shift;
            shift += 6;
            ++i;
        } else if (c >= 191 && c <= 254) {
            acc |= static_cast<unsigned long long>(c - 191) << shift;
            ++i;
            // The sign bit is shifted out before the value is negated. The index already stands
            // behind the last digit, so the caller can read the next number or flag from there.
            long v = static_cast<long>(acc >> 1);
            out = (acc & 1) ? -v : v;
            return true;
        } else {
            // A byte outside both digit ranges breaks the number. The index stays on that byte,
            // behind the digits already taken, and out is left unchanged.
            return false;
        }
        // Eleven digits without a last one bring shift to 66. Stopping here keeps the next shift
        // below the 64 bits of acc, beyond which it would be undefined.
        if (shift > 60) return false;
    }
    // The data ended in the middle of a number.
    return false;
}

// Points of a cubic Bézier, flattened.
void Flatten(PointD a, PointD b, PointD c, PointD d, std::vector<PointD>& out) {
    // The curve becomes 32 chords at equal steps of t. The loop starts at 1 because the caller's
    // path already holds the start point a, and t = 1 gives exactly d.
    const int n = 32;
    for (int i = 1; i <= n; ++i) {
        double t = static_cast<double>(i) / n, u = 1 - t;
        out.push_back({u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * d.x,
                       u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * d.y});
    }
}

// One pass over the job's bytes with a single read position. Run hands the bytes to Pcl or Hpgl by
// the hpgl_ flag, which ESC%#B sets and ESC%#A or a universal exit clears. Both languages share
// the page, the logical page's position and the dot path Ink, Paint, Mark; hpglPainting_ tells Ink
// whose texture applies. Page coordinates are device dots with y downwards, while the PCL cursor
// and the HP-GL/2 pen stay in their own units until ToPage or Dots converts them.
class Decoder {
public:
    Decoder(std::string_view b, int dpi) : b_(b), dpi_(dpi) {}

    Job Run() {
        Reset();
        // Decoding stops once 20 errors are noted, so a job that has lost its place does not fill
        // the list without end. The count is checked between steps, not inside them.
        while (pos_ < b_.size() && job_.errors.size() < 20) {
            // This test comes before the choice of language because the sequence begins with an
            // escape that Escape or Hpgl would otherwise try to read as one of its own.
            if (b_.substr(pos_).starts_with(kUel)) {
                pos_ += kUel.size();
                if (hpgl_) hpgl_ = false;
                Pjl();
                continue;
            }
            if (hpgl_) Hpgl();
            else Pcl();
        }
        // A page the job never fed is kept only when something was put on it, so the reset that
        // usually ends a job adds no blank page.
        if (marked_) FeedPage();
        return std::move(job_);
    }

private:
    // ---- page model --------------------------------------------------------------------------
    void Reset() {
        // Units start out as device dots, so ToPage scales by 1 until the job sends ESC&u#D.
        unit_ = dpi_;
        orientation_ = 0;
        paper_ = 2;
        vmi_ = 8;  // 1/48 inch: 6 lines an inch
        topMarginLines_ = 0;
        // Half an inch, in dots: 300 at 600 dpi. ESC&l#E replaces it, and a change of page size or
        // orientation brings it back.
        topMarginDots_ = dpi_ / 2;
        leftOffsetDp_ = topOffsetDp_ = 0;
        cx_ = cy_ = 0;
        copies_ = 1;
        rop_ = 252;
        srcTransparent_ = true;
        compression_ = 0;
        gridIntersection_ = true;
        // Patterns are temporary: a printer reset deletes them.
        patterns_.clear();
        patternId_ = 0;
        pclTone_ = Tone{};
        patTransparent_ = true;
        pclRefSet_ = false;
        HpglFillDefaults();
        // The page comes last because its size is worked out from the paper and orientation set
        // above.
        NewPage();
    }

    void NewPage() {
        page_ = Page{};
        int w = 0, h = 0;
        PaperDots(paper_, dpi_, &w, &h);
        // Odd orientation codes are the landscape ones, so bit 0 decides whether the sides are
        // exchanged.
        if (orientation_ & 1) std::swap(w, h);
        page_.ink.width = w;
        page_.ink.height = h;
        // The dots are made when the first one is inked (or the page is
        // fed): a page that a reset or a new format replaces costs nothing.
        page_.ink.dots.clear();
        marked_ = false;
    }

    void Mark(int x, int y, bool ink) {
        Bitmap& b = page_.ink;
        if (b.dots.empty()) {
            // A page without dots is already white, so a white dot needs no memory. The first
            // black dot makes the whole bitmap, filled with 0.
            if (!ink) return;
            b.dots.assign(static_cast<size_t>(std::max(0, b.width)) * std::max(0, b.height), 0);
        }
        b.Set(x, y, ink);
    }

    void FeedPage() {
        // A fed page without ink still gets its full bitmap of zeros, so its dots match its width
        // and height like those of an inked page.
        if (page_.ink.dots.empty())
            page_.ink.dots.assign(static_cast<size_t>(std::max(0, page_.ink.width)) * std::max(0, page_.ink.height), 0);
        page_.paperCode = paper_;
        page_.orientation = orientation_;
        page_.copies = copies_;
        // The logical origin is recorded at feed time, so it reflects the margin, registration and
        // orientation in force when the page ends, which may differ from those at its start.
        page_.pcl00 = ToPage(0, 0);
        // The page is moved out, so NewPage has to follow at once to give page_ a usable size
        // again.
        job_.pages.push_back(std::move(page_));
        NewPage();
    }

    void PageFormatChanged() {
        // A new page size or orientation starts a fresh page with the
        // default margins (the current one is kept when it carries ink).
        if (marked_) FeedPage();
        else NewPage();
        topMarginDots_ = dpi_ / 2;
        cx_ = cy_ = 0;
    }

    double LogicalLeft() const { return LogicalPageLeft(paper_, (orientation_ & 1) != 0, dpi_); }
    // Where the offset registrations move the logical page, in the page's
    // frame. They move it along the physical page whatever the orientation:
    // the left offset across its width (down the landscape page), the top
    // offset along its length (to the left on the landscape page).
    PointD Registration() const {
        // Offsets are in decipoints, 720 to the inch: 72 at 600 dpi is 60 dots. That moves a
        // portrait page 60 dots right for the left offset, and a landscape page 60 dots down.
        const double u = leftOffsetDp_ * dpi_ / 720.0, z = topOffsetDp_ * dpi_ / 720.0;
        return (orientation_ & 1) ? PointD{-z, u} : PointD{u, z};
    }
    // PCL units to page dots.
    PointD ToPage(double x, double y) const {
        // Dots per PCL unit. At 600 dpi with 300 units an inch it is 2, so on portrait paper 2
        // without offsets x = 100 lands at 150 + 100 * 2 = 350.
        const double k = static_cast<double>(dpi_) / unit_;
        const PointD r = Registration();
        return {LogicalLeft() + r.x + x * k, r.y + topMarginDots_ + y * k};
    }

    // A source dot (src: black) painted with the current texture: PCL's
    // pattern for characters, raster rows and rectangles, the fill type or
    // screened vectors while HP-GL/2 paints.
    void Ink(int x, int y, bool src) {
        // The two languages keep separate textures, pattern transparency and logical operations,
        // but Paint uses the one srcTransparent_ flag for both.
        if (hpglPainting_) Paint(x, y, src, hpglPaint_, trTransparent_, hpglRop_);
        else Paint(x, y, src, PclTone(), patTransparent_, rop_);
    }

    // The printer's logical operation on one dot. 1 = white as the
    // operations count, so ink is 0. A white source dot is left out in
    // source transparency, a black source dot under a white pattern dot in
    // pattern transparency.
    void Paint(int x, int y, bool src, const Tone& tone, bool patTransparent, int rop) {
        // The transparency tests come before the logical operation. A dot they leave out is not
        // touched at all and does not mark the page, whereas a dot the operation turns white is
        // written and does mark it.
        if (!src && srcTransparent_) return;
        const bool pat = ToneInk(tone, x, y);
        if (src && !pat && patTransparent) return;
        const int S = src ? 0 : 1, P = pat ? 0 : 1, D = page_.ink.Ink(x, y) ? 0 : 1;
        // The operation is an 8-entry truth table held in one byte, with the pattern as bit 2 of
        // the index, the source as bit 1 and the dot on the page as bit 0. The default 252 is
        // binary 11111100: only entries 0 and 1 are zero, so ink results where source and pattern
        // are both black, whatever was there before.
        const int r = (rop >> (P * 4 + S * 2 + D)) & 1;
        Mark(x, y, r == 0);
        marked_ = true;
    }

    // ---- patterns ----------------------------------------------------------------------------
    // Shadings are device-dependent; they are approximated by an 8 x 8
    // ordered dither of the level's share of ink. Cross-hatches are 1-dot
    // lines (at 300 dpi; wider at higher resolutions) every 16 dots at 300
    // dpi: 1 horizontal, 2 vertical, 3 and 4 the diagonals, 5 and 6 their
    // crossings.
    bool ToneInk(const Tone& t, int x, int y) {
        // Everything below works on the distance from the pattern's origin, rounded to a whole
        // dot, so that two areas painted with the same origin join without a seam.
        const long dx = x - std::lround(t.origin.x), dy = y - std::lround(t.origin.y);
        switch (t.kind) {
        case 0: return true;
        case 1: return false;
        // The table holds 0 to 63 once each, so the number of cells below the limit is the share
        // of ink: 50 percent gives a limit of 32 and 32 of 64 dots, 10 percent gives 6.4 and 7
        // dots, 0 gives none and 100 the whole cell.
        case 2: return kBayer[FloorMod(dy, 8)][FloorMod(dx, 8)] < std::clamp(t.value, 0, 100) * 64 / 100.0;
        case 3: {
            const long period = std::max(4, dpi_ * 16 / 300), width = std::max(1, dpi_ / 300);
            const bool h = FloorMod(dy, period) < width, v = FloorMod(dx, period) < width;
            // y grows downwards, so a constant dx + dy is a line rising to the right and a
            // constant dx - dy one falling to the right.
            const bool up = FloorMod(dx + dy, period) < width, down = FloorMod(dx - dy, period) < width;
            switch (t.value) {
            case 1: return h;
            case 2: return v;
            case 3: return up;
            case 4: return down;
            case 5: return h || v;
            case 6: return up || down;
            default: return false;
            }
        }
        case 4: {
            auto p = patterns_.find(t.value);
            if (p == patterns_.end() || p->second.width <= 0 || p->second.height <= 0) {
                // insert tells whether the id is new to the set, so a missing pattern gives one
                // error instead of one for each painted dot. The area is then painted solid, which
                // keeps it visible on the page.
                if (missingPatterns_.insert(t.value).second)
                    job_.errors.push_back("pattern " + std::to_string(t.value) + " is not defined");
                return true;
            }
            const Pattern& q = p->second;
            // A pattern without a resolution of its own is taken at the device's, one pattern dot
            // to one page dot.
            const long xr = q.xRes > 0 ? q.xRes : dpi_, yr = q.yRes > 0 ? q.yRes : dpi_;
            // Floor division: the pattern's dots are dpi / resolution device dots wide.
            auto down = [](long a, long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
            // For a 300 dpi pattern on a 600 dpi page, dx = 0 and 1 both give column 0 and dx = 2
            // gives column 1. dx = -1 floors to -1 and wraps to the last column, where truncation
            // would have repeated column 0.
            const int px = FloorMod(down(dx * xr, dpi_), q.width), py = FloorMod(down(dy * yr, dpi_), q.height);
            return q.dots[static_cast<size_t>(py) * q.width + px] != 0;
        }
        default: return true;
        }
    }

    // ESC*c#W: a user-defined pattern under the current pattern id, an 8-byte
    // header (format 0) or a 12-byte one (format 20, with the resolution).
    void DefinePattern(std::string_view d) {
        auto u8 = [&](size_t at) { return static_cast<unsigned char>(d[at]); };
        auto be16 = [&](size_t at) { return u8(at) << 8 | u8(at + 1); };
        // The order of the tests matters: the size is checked before the format byte is read, and
        // a format 20 header must have its 12 bytes before the resolution fields are used. The
        // later subtraction of the header's length relies on this too, being unsigned.
        if (d.size() < 8 || (u8(0) != 0 && u8(0) != 20) || (u8(0) == 20 && d.size() < 12)) {
            job_.errors.push_back("bad pattern header for pattern " + std::to_string(patternId_));
            return;
        }
        if (u8(2) != 1) {
            job_.errors.push_back("pattern " + std::to_string(patternId_) + " is not 1 bit a dot");
            return;
        }
        Pattern q;
        q.height = be16(4);
        q.width = be16(6);
        const size_t head = u8(0) == 20 ? 12 : 8;
        if (head == 12) {
            q.xRes = be16(8);
            q.yRes = be16(10);
        }
        // Rows are padded to whole bytes: a width of 10 takes 2 bytes. Data beyond height rows is
        // ignored, while data short of them rejects the pattern and leaves an earlier one with
        // this id in place.
        const size_t stride = (static_cast<size_t>(q.width) + 7) / 8;
        if (q.width == 0 || q.height == 0 || d.size() - head < stride * q.height) {
            job_.errors.push_back("pattern " + std::to_string(patternId_) + " is short of data");
            return;
        }
        // The bits are unpacked to one byte a dot, highest bit first, so ToneInk can index them
        // directly: dot 9 of a row is bit 6 of the row's second byte.
        q.dots.resize(static_cast<size_t>(q.width) * q.height);
        for (int y = 0; y < q.height; ++y)
            for (int x = 0; x < q.width; ++x)
                q.dots[static_cast<size_t>(y) * q.width + x] = (u8(head + y * stride + x / 8) >> (7 - x % 8)) & 1;
        patterns_[patternId_] = std::move(q);
        // The id may be reported again if the pattern is deleted and then used once more.
        missingPatterns_.erase(patternId_);
    }

    // The pattern reference point: where ESC*p0R put it, else the logical
    // page's top-left corner.
    PointD PclRef() const {
        if (pclRefSet_) return pclRef_;
        const PointD r = Registration();
        // The top margin is left out on purpose: this is the corner of the logical page, not the
        // cursor origin that ToPage(0, 0) would give.
        return {LogicalLeft() + r.x, r.y};
    }

    Tone PclTone() const {
        Tone t = pclTone_;
        // The origin is filled in at painting time, not when the pattern is selected, so a
        // reference point or registration set in between takes effect.
        t.origin = PclRef();
        return t;
    }

    // A PCL pattern by its kind (ESC*v#T, ESC*c#P) and the current pattern id.
    Tone PclPattern(int kind) const {
        Tone t;
        // Pattern kinds 0 to 4 of the commands carry the same numbers as the kinds of Tone, so
        // they pass through unchanged. The callers check the range first and set the origin
        // afterwards.
        t.kind = kind;
        t.value = patternId_;
        return t;
    }

    // ---- PJL ---------------------------------------------------------------------------------
    void Pjl() {
        // Lines are taken as long as they begin with @PJL. The first that does not is left for
        // Run, which reads it as PCL since the universal exit has cleared hpgl_.
        while (pos_ < b_.size() && b_.substr(pos_).starts_with("@PJL")) {
            size_t end = b_.find('\n', pos_);
            if (end == std::string_view::npos) end = b_.size();
            std::string line(b_.substr(pos_, end - pos_));
            if (!line.empty() && line.back() == '\r') line.pop_back();
            job_.pjl.push_back(line);
            // A last line without a newline has end at the size of the data; without the limit the
            // position would go one past it, and substr would throw.
            pos_ = std::min(b_.size(), end + 1);
        }
    }

    // ---- PCL ---------------------------------------------------------------------------------
    void Pcl() {
        const char c = b_[pos_];
        if (c == 0x1b) {
            Escape();
            return;
        }
        ++pos_;
        if (c == '\f') {
            // Unlike a reset or a change of format, a form feed gives a page even when nothing was
            // put on it, so deliberately blank pages are counted.
            FeedPage();
            cx_ = cy_ = 0;
            return;
        }
        if (c == '\r') {
            cx_ = 0;
            return;
        }
        if (c == '\n') return;
        Text(static_cast<unsigned char>(c));
    }

    void Text(int code) {
        // The glyph is recorded before the font is looked up, so the text of a resident or unknown
        // font still shows in the results. Without a downloaded character nothing is drawn and the
        // cursor stays where it is.
        Glyph g;
        g.font = font_;
        g.code = code;
        g.at = ToPage(cx_, cy_);
        page_.glyphs.push_back(g);
        marked_ = true;
        auto f = fonts_.find(font_);
        if (f == fonts_.end()) return;
        auto ch = f->second.chars.find(code);
        if (ch == f->second.chars.end()) return;
        const Char& k = ch->second;
        if (k.bitmap) {
            const int stride = (k.width + 7) / 8;
            // The cursor is rounded to a dot first and the whole-dot offsets added afterwards, so
            // a character keeps the same shape wherever the cursor falls between dots.
            const int x0 = static_cast<int>(std::lround(g.at.x)) + k.left;
            const int y0 = static_cast<int>(std::lround(g.at.y)) - k.top;
            const bool saved = srcTransparent_;
            srcTransparent_ = true;
            for (int y = 0; y < k.height; ++y)
                for (int x = 0; x < k.width; ++x) {
                    // The size test lets a character whose data is shorter than its header
                    // promises be drawn as far as the data goes.
                    size_t at = static_cast<size_t>(y) * stride + x / 8;
                    if (at < k.rows.size() && (static_cast<unsigned char>(k.rows[at]) & (0x80 >> (x % 8))))
                        Ink(x0 + x, y0 + y, true);
                }
            srcTransparent_ = saved;
        }
        // The advance is in dots and the cursor in PCL units: 50 dots at 600 dpi with 300 units an
        // inch move it by 25.
        cx_ += k.advance * unit_ / dpi_;
    }

    void Escape() {
        const size_t start = pos_;
        ++pos_;
        if (pos_ >= b_.size()) return;
        const char p = b_[pos_++];
        if (p == 'E') {
            if (marked_) FeedPage();
            // Reset puts back paper 2 and portrait. The values in force are saved around it, and
            // the page is made a second time so that its size matches them. A marked page is fed
            // first, because Reset would drop it.
            const int paper = paper_, orient = orientation_;
            Reset();
            paper_ = paper;
            orientation_ = orient;
            NewPage();
            return;
        }
        if (p < 0x21 || p > 0x2f) return;  // two-byte escapes: nothing to do
        char group = 0;
        // ESC% takes no group letter, so its number follows at once. In ESC*p300x400Y the group is
        // p, and it stays in force for both values below.
        if (pos_ < b_.size() && IsLowerParam(b_[pos_]) && p != '%') group = b_[pos_++];
        // Parameters: value, then a letter; a lower-case letter goes on.
        for (;;) {
            // For ESC*p300x400Y the first pass runs Command with 300 and X, and since x is lower
            // case the second goes on with 400 and Y, which ends the sequence. A missing number
            // gives an empty value, which Command takes as 0.
            size_t v0 = pos_;
            while (pos_ < b_.size() && IsNumberChar(b_[pos_])) ++pos_;
            if (pos_ >= b_.size()) return;
            const std::string value(b_.substr(v0, pos_ - v0));
            const char letter = b_[pos_++];
            const bool last = !IsLowerParam(letter);
            if (last && !IsUpperFinal(letter)) {
                job_.errors.push_back("bad escape at byte " + std::to_string(start));
                return;
            }
            Command(p, group, Upper(letter), value);
            // ESC%#B sets hpgl_ inside Command, and from there on the bytes are plotter
            // instructions, not further parameters.
            if (last || hpgl_) return;
        }
    }

    std::string_view Data(double n) {
        // Negative counts become 0 and counts beyond the end are cut to what is left, so the
        // position cannot pass the end of the job. The view points into the job's bytes and
        // nothing is copied.
        size_t cb = n > 0 ? static_cast<size_t>(n) : 0;
        cb = std::min(cb, b_.size() - pos_);
        std::string_view d = b_.substr(pos_, cb);
        pos_ += cb;
        return d;
    }

    void Command(char p, char g, char t, const std::string& value) {
        const double v = value.empty() ? 0 : std::strtod(value.c_str(), nullptr);
        // The sign makes a move relative, so +0 keeps the cursor where it is while 0 sends it to
        // the origin. That is why the text of the value is passed along with its number.
        const bool rel = !value.empty() && (value[0] == '+' || value[0] == '-');
        if (p == '%' && (t == 'B')) {
            hpgl_ = true;
            return;
        }
        if (p == '%') return;
        if (p == '&' && g == 'u' && t == 'D') unit_ = v > 0 ? static_cast<int>(v) : dpi_;
        if (p == '&' && g == 'l') {
            switch (t) {
            case 'O': orientation_ = static_cast<int>(v); PageFormatChanged(); break;
            case 'A': paper_ = static_cast<int>(v); PageFormatChanged(); break;
            // Lines an inch become 48ths of an inch: 6 lines give 8. Zero is skipped, since it
            // would divide by zero.
            case 'D': if (v > 0) vmi_ = 48.0 / v; break;
            case 'C': vmi_ = v; break;
            // The margin is turned into dots with the line spacing of this moment: 6 lines at a
            // spacing of 8 are 48/48 inch, 600 dots at 600 dpi. A later change of spacing does not
            // move it.
            case 'E': topMarginLines_ = v; topMarginDots_ = v * vmi_ / 48.0 * dpi_; break;
            case 'X': copies_ = static_cast<int>(v); break;
            case 'U': leftOffsetDp_ = v; break;
            case 'Z': topOffsetDp_ = v; break;
            default: break;
            }
            return;
        }
        if (p == '*' && g == 'p') {
            if (t == 'X') cx_ = rel ? cx_ + v : v;
            if (t == 'Y') cy_ = rel ? cy_ + v : v;
            if (t == 'R') {
                pclRefSet_ = v == 0;
                // The point is kept in page dots, so later changes of unit, margin or registration
                // leave it in place, unlike the default point that PclRef works out afresh.
                pclRef_ = ToPage(cx_, cy_);
            }
            return;
        }
        if (p == '*' && g == 'c') {
            switch (t) {
            case 'X': pfWidthDp_ = v; return;
            case 'Y': pfHeightDp_ = v; return;
            // The anchor stays in PCL units and is converted at each use. HpglDefaults derives P2
            // from the picture frame, so the frame's size has to be set before this command.
            case 'T': anchor_ = {cx_, cy_}; HpglDefaults(); return;
            case 'A': rectW_ = v; return;
            case 'B': rectH_ = v; return;
            case 'P': FillRect(static_cast<int>(v)); return;
            case 'G': patternId_ = static_cast<int>(v); return;
            case 'Q':
                if (v == 0 || v == 1) patterns_.clear();
                if (v == 2) patterns_.erase(patternId_);
                return;
            case 'D': fontId_ = static_cast<int>(v); return;
            case 'E': charCode_ = static_cast<int>(v); return;
            case 'W': DefinePattern(Data(v)); return;
            default: return;
            }
        }
        if (p == '*' && g == 'r') {
            if (t == 'S') rasterWidth_ = static_cast<long>(v);
            if (t == 'T') rasterHeight_ = static_cast<long>(v);
            if (t == 'A') StartRaster(static_cast<int>(v));
            if (t == 'B' || t == 'C') raster_ = false;
            return;
        }
        if (p == '*' && g == 'b') {
            if (t == 'M') compression_ = static_cast<int>(v);
            if (t == 'W') RasterData(Data(v));
            if (t == 'Y') {
                // The skipped rows count as white, so the seed row is cleared; otherwise the next
                // delta row would build on the row above the gap.
                seed_.assign(seed_.size(), 0);
                rasterY_ += static_cast<long>(v);
            }
            return;
        }
        if (p == '*' && g == 'v') {
            if (t == 'N') srcTransparent_ = v == 0;
            if (t == 'O') patTransparent_ = v == 0;
            if (t == 'T') {
                const int kind = static_cast<int>(v);
                if (kind >= 0 && kind <= 4) pclTone_ = PclPattern(kind);
                else job_.errors.push_back("pattern kind " + std::to_string(kind));
            }
            if (t == 'W') Data(v);
            return;
        }
        if (p == '*' && g == 'l' && t == 'O') {
            rop_ = static_cast<int>(v) & 0xFF;
            return;
        }
        if (p == ')' && g == 's' && t == 'W') {
            FontHeader(Data(v));
            return;
        }
        if (p == '(' && g == 's' && t == 'W') {
            CharData(Data(v));
            return;
        }
        if (p == '(' && g == 0 && t == 'X') {
            font_ = static_cast<int>(v);
            return;
        }
        if (p == '(' && g == 's' && (t == 'V' || t == 'H')) {
            font_ = -1;  // a resident font by its selection string
            return;
        }
        if (p == '&' && g == 'p' && t == 'X') {
            // Transparent data goes straight to Text, so bytes such as escape or form feed are
            // printed as characters instead of being carried out.
            for (char c : Data(v)) Text(static_cast<unsigned char>(c));
            return;
        }
        // Commands not handled above that end in W are taken to carry binary data. Skipping it
        // keeps those bytes from being read as commands and text.
        if (t == 'W') Data(v);
    }

    // ESC*c#P: 0 a black rule, 1 white; 2 a shading, 3 a cross-hatch and 4 a
    // user pattern by the current pattern id, 5 the current pattern. The
    // patterned fills are painted through the logical operation.
    void FillRect(int kind) {
        const PointD a = ToPage(cx_, cy_);
        const double k = static_cast<double>(dpi_) / unit_;
        const int x0 = static_cast<int>(std::lround(a.x)), y0 = static_cast<int>(std::lround(a.y));
        // The size is converted and rounded apart from the position, so equal rectangles cover the
        // same number of dots wherever they lie. The cursor is not moved.
        const int w = static_cast<int>(std::lround(rectW_ * k)), h = static_cast<int>(std::lround(rectH_ * k));
        if (kind < 0 || kind > 5) {
            job_.errors.push_back("rectangle fill " + std::to_string(kind));
            return;
        }
        Tone tone = kind == 5 ? pclTone_ : PclPattern(kind);
        tone.origin = PclRef();
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                // Plain black and white rules set the dots directly, so a white rule erases what
                // lies under it whatever the transparency and the logical operation are.
                if (kind <= 1) Mark(x, y, kind == 0);
                else Paint(x, y, true, tone, patTransparent_, rop_);
                marked_ = true;
            }
    }

    // ---- raster graphics ---------------------------------------------------------------------
    void StartRaster(int mode) {
        raster_ = true;
        // Mode 0 starts at the left edge of the logical page, other modes at the cursor; the top
        // row is at the cursor's height in both cases.
        const PointD at = ToPage(mode == 0 ? 0 : cx_, cy_);
        rasterX_ = static_cast<long>(std::lround(at.x));
        rasterTop_ = static_cast<long>(std::lround(at.y));
        rasterY_ = 0;
        // The seed is one row of zeros, sized by the raster width, so the width has to be set
        // before the start. 2396 dots take (2396 + 7) / 8 = 300 bytes. Without a width the seed
        // stays empty and takes its length from the first row.
        seed_.assign(rasterWidth_ > 0 ? static_cast<size_t>((rasterWidth_ + 7) / 8) : 0, 0);
    }

    void Row(const std::string& bytes) {
        // Without a raster width the data itself gives the row's width. With one, the unused bits
        // that pad the last byte are not painted.
        const long width = rasterWidth_ > 0 ? rasterWidth_ : static_cast<long>(bytes.size()) * 8;
        for (long x = 0; x < width && x / 8 < static_cast<long>(bytes.size()); ++x) {
            const bool bit = (static_cast<unsigned char>(bytes[static_cast<size_t>(x / 8)]) & (0x80 >> (x % 8))) != 0;
            // White bits are passed on as well, because with source transparency off they have to
            // clear what is under them.
            Ink(static_cast<int>(rasterX_ + x), static_cast<int>(rasterTop_ + rasterY_), bit);
        }
        // The row counts even when its data is empty, which keeps the rows after it at their
        // places.
        ++rasterY_;
        ++page_.rasterRows;
    }

    std::string DecodeRow(int mode, std::string_view d) {
        std::string out;
        size_t i = 0;
        switch (mode) {
        case 0: out.assign(d); break;
        case 1:
            // Run-length pairs of a repeat count less one and the byte: 02 FF gives three bytes
            // FF. A single byte left at the end is ignored.
            for (; i + 1 < d.size(); i += 2) out.append(static_cast<size_t>(static_cast<unsigned char>(d[i])) + 1, d[i + 1]);
            break;
        case 2:
            while (i < d.size()) {
                // The control byte is signed: 0 to 127 copies that many bytes plus one, -1 to -127
                // repeats the next byte 1 - c times, and -128 does nothing. FE AA is -2, so AA
                // comes three times. Literal runs are cut at the end of the data.
                auto c = static_cast<signed char>(d[i++]);
                if (c >= 0) {
                    size_t n = std::min(static_cast<size_t>(c) + 1, d.size() - i);
                    out.append(d.substr(i, n));
                    i += n;
                } else if (c != -128 && i < d.size()) {
                    out.append(static_cast<size_t>(1 - c), d[i++]);
                }
            }
            break;
        case 3: {
            // A delta row starts as a copy of the row before it, and the data lists just the bytes
            // that differ.
            out.assign(seed_.begin(), seed_.end());
            size_t at = 0;
            while (i < d.size()) {
                auto cmd = static_cast<unsigned char>(d[i++]);
                // The top three bits are the number of bytes less one, the low five the offset
                // from the byte after the last one replaced. 22 hex at the start of a row is count
                // 2 and offset 2, so bytes 2 and 3 are replaced.
                size_t count = (cmd >> 5) + 1, off = cmd & 31;
                if (off == 31) {
                    // An offset of 31 is continued by further bytes, which are added up to and
                    // including the first that is not 255: 31, 255 and 4 give 290.
                    while (i < d.size()) {
                        auto b = static_cast<unsigned char>(d[i++]);
                        off += b;
                        if (b != 255) break;
                    }
                }
                at += off;
                for (size_t k = 0; k < count && i < d.size(); ++k, ++at) {
                    if (at >= out.size()) out.resize(at + 1, 0);
                    out[at] = d[i++];
                }
            }
            break;
        }
        default: job_.errors.push_back("raster compression " + std::to_string(mode)); break;
        }
        // With a raster width set, the seed has the length of a full row, so short data is filled
        // up with white and surplus data is cut. An unknown compression mode ends up here as a
        // white row.
        if (!seed_.empty()) out.resize(seed_.size(), 0);
        // The row is stored as the seed whatever its mode, because the next row may be a delta row
        // or, in mode 5, a repeat of this one.
        seed_.assign(out.begin(), out.end());
        return out;
    }

    void RasterData(std::string_view d) {
        // Raster data without a start command begins at the left edge and the cursor's height, and
        // the raster stays open for the rows that follow.
        if (!raster_) StartRaster(0);
        marked_ = true;
        if (compression_ != 5) {
            Row(DecodeRow(compression_, d));
            return;
        }
        // Mode 5 data is a series of blocks: a command byte and a 16-bit count, high byte first.
        // The count is a number of rows for commands 4 and 5, and a number of data bytes
        // otherwise, when the command is the compression mode of one row.
        for (size_t i = 0; i + 3 <= d.size();) {
            const int cmd = static_cast<unsigned char>(d[i]);
            const size_t count = static_cast<size_t>(static_cast<unsigned char>(d[i + 1])) << 8 |
                                 static_cast<unsigned char>(d[i + 2]);
            i += 3;
            if (cmd == 4) {  // empty rows
                seed_.assign(seed_.size(), 0);
                rasterY_ += static_cast<long>(count);
                page_.rasterRows += static_cast<long>(count);
                continue;
            }
            if (cmd == 5) {  // the last row again
                // The seed is the last decoded row, so it can be painted again without decoding.
                // After empty rows it is all zero, and the repeats are white.
                std::string last(seed_.begin(), seed_.end());
                for (size_t k = 0; k < count; ++k) Row(last);
                continue;
            }
            const size_t n = std::min(count, d.size() - i);
            Row(DecodeRow(cmd, d.substr(i, n)));
            i += n;
        }
    }

    // ---- soft fonts --------------------------------------------------------------------------
    void FontHeader(std::string_view d) {
        Font& f = fonts_[fontId_];
        // A new header under the same id discards the characters the old font had.
        f = Font{};
        const int format = d.size() > 2 ? static_cast<unsigned char>(d[2]) : -1;
        f.bitmap = format == 0 || format == 20;
        // The device's resolution is assumed unless a format 20 header of at least 68 bytes states
        // its own. CharData needs it to scale the advance, so the header has to come before the
        // characters.
        fontRes_[fontId_] = dpi_;
        if (format == 20 && d.size() >= 68)
            fontRes_[fontId_] = static_cast<unsigned char>(d[64]) << 8 | static_cast<unsigned char>(d[65]);
    }

    void CharData(std::string_view d) {
        Font& f = fonts_[fontId_];
        if (d.size() < 2) return;
        // Long characters arrive in several blocks under the same code. The later ones add their
        // bytes, less the two leading ones, to the rows of the first; without a first block they
        // are dropped.
        if (d[1] != 0) {  // a continuation
            auto ch = f.chars.find(charCode_);
            if (ch != f.chars.end()) ch->second.rows.append(d.substr(2));
            return;
        }
        Char c;
        // Only this kind of header is read into a bitmap. Other characters are stored without one,
        // so Text finds them but draws nothing and their advance is 0.
        if (d.size() >= 16 && d[0] == 4 && d[2] == 14 && d[3] == 1) {
            auto s16 = [&](size_t at) {
                return static_cast<int16_t>(static_cast<unsigned char>(d[at]) << 8 | static_cast<unsigned char>(d[at + 1]));
            };
            c.bitmap = true;
            c.left = s16(6);
            c.top = s16(8);
            c.width = s16(10);
            c.height = s16(12);
            const int res = fontRes_.count(fontId_) ? fontRes_[fontId_] : dpi_;
            // The field is in quarter dots of the font's resolution: 100 is 25 dots, which makes
            // 50 page dots for a 300 dpi font at 600 dpi. The bitmap itself is not scaled.
            c.advance = s16(14) / 4.0 * dpi_ / std::max(1, res);
            c.rows.assign(d.substr(16));
        }
        f.chars[charCode_] = c;
    }

    // ---- HP-GL/2 -----------------------------------------------------------------------------
    void HpglDefaults() {
        // IN: P1 at the picture frame's lower left, P2 at its upper right, no scaling.
        const double w = pfWidthDp_ / 720.0 * 1016, h = pfHeightDp_ / 720.0 * 1016;
        p1_ = {0, 0};
        p2_ = {w, h};
        scaled_ = false;
        pen_ = {0, 0};
        penDown_ = false;
        polygon_ = false;
    }

    // What IN sets of the fills: solid fills and vectors, transparency on,
    // the default logical operation and the anchor corner at plotter (0, 0).
    void HpglFillDefaults() {
        ftTone_ = Tone{};
        svTone_ = Tone{};
        trTransparent_ = true;
        hpglRop_ = 252;
        acDefault_ = true;
    }

    // User units to plotter units to page dots.
    PointD Dots(PointD u) const {
        PointD plu = u;
        // Scaling maps the SC ranges linearly onto P1 and P2: with x from 0 to 100 and P1.x to
        // P2.x from 0 to 1000, x = 25 gives 250. An empty range turns it off for both axes, as it
        // would divide by zero.
        if (scaled_ && sc_[1] != sc_[0] && sc_[3] != sc_[2]) {
            plu.x = p1_.x + (u.x - sc_[0]) * (p2_.x - p1_.x) / (sc_[1] - sc_[0]);
            plu.y = p1_.y + (u.y - sc_[2]) * (p2_.y - p1_.y) / (sc_[3] - sc_[2]);
        }
        return PluDots(plu);
    }

    PointD PluDots(PointD plu) const {
        // The picture frame moves with the logical page (offset registration).
        const double pfh = pfHeightDp_ * dpi_ / 720.0;
        const PointD a = ToPage(anchor_.x, anchor_.y);
        return {a.x + plu.x * dpi_ / 1016.0, a.y + pfh - plu.y * dpi_ / 1016.0};
    }

    // The anchor corner patterns and shadings are tiled from.
    PointD AnchorCorner() const { return acDefault_ ? PluDots({0, 0}) : acDots_; }

    // FT and SV: the fill type and the screen of vectors as the texture.
    Tone HpglTone(const std::vector<double>& n, bool vectors) {
        Tone t;
        const int type = n.empty() ? (vectors ? 0 : 1) : static_cast<int>(n[0]);
        const int option = n.size() > 1 ? static_cast<int>(n[1]) : 0;
        // FT and SV number their types differently: solid is 1 or 2 for fills but 0 for vectors,
        // and shading is 10 against 1. Hatching is 21 for both, with 2 as well for vectors, and a
        // user pattern is 22 for both.
        if (vectors ? type == 0 : (type == 1 || type == 2)) return t;
        if (vectors ? type == 1 : type == 10) {
            t.kind = 2;
            // A shading without a level is taken as 50 percent.
            t.value = n.size() > 1 ? option : 50;
        } else if (vectors ? (type == 2 || type == 21) : type == 21) {
            t.kind = 3;
            t.value = option;
        } else if (type == 22) {
            t.kind = 4;
            t.value = option;
        } else {
            // An unknown type is reported and painted solid, so the figure still shows on the
            // page.
            job_.errors.push_back(std::string(vectors ? "screened vectors " : "fill type ") + std::to_string(type) +
                                  " is not decoded");
        }
        return t;
    }

    // Paints what body draws with tone (an HP-GL/2 fill or stroke).
    template <typename Body>
    void PaintHpgl(const Tone& tone, Body body) {
        hpglPaint_ = tone;
        // The origin is taken when painting starts, so an AC that comes after FT or SV still moves
        // the pattern.
        hpglPaint_.origin = AnchorCorner();
        // While this flag is set, Ink uses the HP-GL/2 texture. It is cleared as soon as body
        // returns, otherwise PCL text and raster would be painted with it. The calls are not
        // nested.
        hpglPainting_ = true;
        body();
        hpglPainting_ = false;
    }

    void Hpgl() {
        const char c = b_[pos_];
        if (c == 0x1b) {
            // Only the return to PCL ends a block.
            if (b_.substr(pos_).starts_with("\x1b%") ) {
                size_t q = pos_ + 2;
                while (q < b_.size() && IsNumberChar(b_[q])) ++q;
                if (q < b_.size() && b_[q] == 'A') {
                    // The open stroke is drawn before the mode changes, since later PCL commands
                    // may move the logical page or feed it.
                    FinishStroke();
                    hpgl_ = false;
                    pos_ = q + 1;
                    return;
                }
            }
            ++pos_;
            return;
        }
        if (!(c >= 'A' && c <= 'Z') || pos_ + 1 >= b_.size()) {
            ++pos_;
            return;
        }
        // The first letter has to be a capital, while the second may be in lower case and is
        // raised here. Anything else between instructions is skipped one byte at a time.
        const std::string op{c, Upper(b_[pos_ + 1])};
        pos_ += 2;
        // PE and LB are read apart because their data is not a list of decimal numbers and may
        // contain letters and semicolons.
        if (op == "PE") {
            PolylineEncoded();
            return;
        }
        if (op == "LB") {
            Label();
            return;
        }
        // Parameters: numbers up to the next mnemonic, ';' or escape.
        std::vector<double> n;
        while (pos_ < b_.size()) {
            const char d = b_[pos_];
            if (d == ';') {
                ++pos_;
                break;
            }
            // The next letter or escape is left unread, since the semicolon between instructions
            // may be missing. Commas, spaces and other bytes fall through to the skip at the end
            // of the loop, so PA100,200; gives 100 and 200.
            if ((d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z') || d == 0x1b) break;
            if (IsNumberChar(d)) {
                size_t q = pos_;
                while (q < b_.size() && IsNumberChar(b_[q])) ++q;
                n.push_back(std::strtod(std::string(b_.substr(pos_, q - pos_)).c_str(), nullptr));
                pos_ = q;
                continue;
            }
            ++pos_;
        }
        Instruction(op, n);
    }

    void Instruction(const std::string& op, const std::vector<double>& n) {
        if (op == "IN") {
            FinishStroke();
            HpglDefaults();
            HpglFillDefaults();
        } else if (op == "FT") {
            ftTone_ = HpglTone(n, false);
        } else if (op == "SV") {
            // The stroke collected so far belongs to the old screen, so it is painted before the
            // new one is set.
            FinishStroke();
            svTone_ = HpglTone(n, true);
        } else if (op == "TR") {
            trTransparent_ = n.empty() || n[0] != 0;
        } else if (op == "MC") {
            // The operation changes only for mode 1 with a second number; every other form goes
            // back to 252.
            hpglRop_ = !n.empty() && n[0] == 1 && n.size() > 1 ? static_cast<int>(n[1]) & 0xFF : 252;
        } else if (op == "AC") {
            acDefault_ = n.size() < 2;
            // The corner is converted with the scaling in force now and kept in page dots, so a
            // later SC or IP does not move it.
            if (!acDefault_) acDots_ = Dots({n[0], n[1]});
        } else if (op == "RF") {
            job_.errors.push_back("raster fill definitions (RF) are not decoded");
        } else if (op == "IP") {
            if (n.size() >= 4) {
                p1_ = {n[0], n[1]};
                p2_ = {n[2], n[3]};
            }
        } else if (op == "SC") {
            if (n.size() >= 4) {
                // The order is x minimum, x maximum, y minimum, y maximum, as Dots reads it. Fewer
                // than four numbers turn scaling off.
                for (int i = 0; i < 4; ++i) sc_[i] = n[static_cast<size_t>(i)];
                scaled_ = true;
            } else {
                scaled_ = false;
            }
        } else if (op == "PU" || op == "PD" || op == "PA" || op == "PR") {
            if (op == "PU") {
                FinishStroke();
                penDown_ = false;
            }
            if (op == "PD") penDown_ = true;
            if (op == "PA") absolute_ = true;
            if (op == "PR") absolute_ = false;
            // The coordinates come in pairs, and an odd number at the end is ignored. Without a
            // pair the instruction just changes the pen or the coordinate mode.
            for (size_t i = 0; i + 1 < n.size(); i += 2) MovePen({n[i], n[i + 1]}, absolute_);
        } else if (op == "PM") {
            const int m = n.empty() ? 0 : static_cast<int>(n[0]);
            if (m == 0) {
                FinishStroke();
                polygon_ = true;
                polyPaths_.clear();
                // The pen's position on entering polygon mode is the polygon's first point. The
                // stroke is finished before that, since points go to polyPaths_ from here on.
                polyPaths_.push_back({Dots(pen_)});
            } else {
                // Closing a subpath opens an empty one for the points to come. Leaving polygon
                // mode then drops trailing paths with fewer than two points, so the fill does not
                // meet that empty one.
                if (!polyPaths_.empty() && polyPaths_.back().size() > 1) polyPaths_.push_back({});
                if (m == 2) {
                    polygon_ = false;
                    while (!polyPaths_.empty() && polyPaths_.back().size() < 2) polyPaths_.pop_back();
                }
            }
        } else if (op == "FP" || op == "EP") {
            Figure f;
            f.kind = op == "FP" ? 'F' : 'E';
            // The paths are copied and the buffer kept, so FP can be followed by EP to fill and
            // then outline the same polygon.
            f.paths = polyPaths_;
            f.penWidth = penWidth_;
            f.gridIntersection = gridIntersection_;
            if (!f.paths.empty()) page_.figures.push_back(f);
            if (op == "FP") FillPaths(f.paths, !n.empty() && n[0] == 1);
            else StrokePaths(f.paths, true);
            marked_ = true;
        } else if (op == "RR" || op == "RA" || op == "ER" || op == "EA") {
            if (n.size() < 2) return;
            // The second letter tells relative from absolute corners (RR and ER against RA and
            // EA), the first a fill from an outline. The pen is not moved, so several rectangles
            // can share one start.
            PointD a = pen_, b = (op[1] == 'R') ? PointD{pen_.x + n[0], pen_.y + n[1]} : PointD{n[0], n[1]};
            std::vector<PointD> r = {Dots(a), Dots({b.x, a.y}), Dots(b), Dots({a.x, b.y}), Dots(a)};
            Figure f;
            f.kind = op[0] == 'R' ? 'F' : 'E';
            f.paths = {r};
            f.penWidth = penWidth_;
            f.gridIntersection = gridIntersection_;
            page_.figures.push_back(f);
            if (f.kind == 'F') FillPaths(f.paths, false);
            else StrokePaths(f.paths, true);
            marked_ = true;
        } else if (op == "BR" || op == "BZ") {
            for (size_t i = 0; i + 5 < n.size(); i += 6) {
                PointD a = pen_;
                PointD b{n[i], n[i + 1]}, c{n[i + 2], n[i + 3]}, d{n[i + 4], n[i + 5]};
                if (op == "BR") {
                    // The three points of BR are all relative to the curve's start, not to each
                    // other.
                    b = {a.x + b.x, a.y + b.y};
                    c = {a.x + c.x, a.y + c.y};
                    d = {a.x + d.x, a.y + d.y};
                }
                std::vector<PointD> pts;
                // The control points are converted to dots before flattening, so the number of
                // chords does not depend on the user scale. pen_ is moved only after the points
                // are added, and the next curve starts from there.
                Flatten(Dots(a), Dots(b), Dots(c), Dots(d), pts);
                for (const PointD& q : pts) AddPoint(q, true);
                pen_ = d;
            }
        } else if (op == "PP") {
            gridIntersection_ = !n.empty() && n[0] == 0;
        } else if (op == "LM") {
            labelTwoByte_ = !n.empty() && (n[0] == 1 || n[0] == 3);
        } else if (op == "PW") {
            // Millimetres to dots: 0.254 at 600 dpi is 6 dots. The width is not affected by SC
            // scaling.
            if (!n.empty()) penWidth_ = n[0] * dpi_ / 25.4;  // metric widths, millimetres
        }
    }

    // A pen move in user units; a pen-down move draws (or adds to the polygon).
    void MovePen(PointD to, bool abs) {
        // The pen is kept in user units, so relative moves add up exactly and the conversion to
        // dots starts from the full sum each time.
        PointD target = abs ? to : PointD{pen_.x + to.x, pen_.y + to.y};
        pen_ = target;
        AddPoint(Dots(target), penDown_);
    }

    void AddPoint(PointD d, bool down) {
        if (polygon_) {
            // A pen-up move inside a polygon starts a new subpath at its target. A current path of
            // at most one point has no edge yet, so it is emptied and used again instead of being
            // left behind.
            if (!down || polyPaths_.empty()) {
                if (!polyPaths_.empty() && polyPaths_.back().size() < 2) polyPaths_.back().clear();
                else polyPaths_.push_back({});
            }
            polyPaths_.back().push_back(d);
            return;
        }
        if (!down) {
            FinishStroke();
            // A pen-up move ends the stroke and becomes the first point of the next. A lone point
            // is dropped by FinishStroke.
            stroke_ = {d};
            return;
        }
        if (stroke_.empty()) stroke_.push_back(Dots(pen_));
        stroke_.push_back(d);
    }

    void FinishStroke() {
        // The pen-down moves are gathered into one figure and painted in one go. Instructions that
        // change how strokes look or where they go call this first, and calling it with nothing
        // collected does no harm.
        if (stroke_.size() > 1) {
            Figure f;
            f.kind = 'L';
            f.paths = {stroke_};
            f.penWidth = penWidth_;
            page_.figures.push_back(f);
            StrokePaths(f.paths, false);
            marked_ = true;
        }
        stroke_.clear();
    }

    void PolylineEncoded() {
        // PE moves are relative and pen-down unless flagged. The flags = and < hold for the next
        // coordinate pair alone and are cleared with it, and PA or PR does not matter here.
        bool abs = false, up = false;
        std::vector<long> nums;
        while (pos_ < b_.size()) {
            const auto c = static_cast<unsigned char>(b_[pos_]);
            if (c == ';') {
                ++pos_;
                break;
            }
            if (c == '=') {
                abs = true;
                ++pos_;
                continue;
            }
            if (c == '<') {
                up = true;
                ++pos_;
                continue;
            }
            if (c == '>' || c == '7' || c == ':') {
                ++pos_;
                continue;  // fractional bits, 7-bit mode and pen select are not used by the renderer
            }
            long v = 0;
            if (!NextPeNumber(b_, pos_, v)) {
                // The position named is that of the byte that broke the number, as the digits
                // before it are already consumed. Skipping that byte makes sure the loop moves on.
                job_.errors.push_back("bad PE data at byte " + std::to_string(pos_));
                ++pos_;
                continue;
            }
            nums.push_back(v);
            if (nums.size() == 2) {
                // MovePen reads the pen state from penDown_, so it is set for this one move and
                // put back afterwards.
                const bool saved = penDown_;
                penDown_ = !up;
                if (up) FinishStroke();
                MovePen({static_cast<double>(nums[0]), static_cast<double>(nums[1])}, abs);
                penDown_ = saved;
                nums.clear();
                abs = up = false;
            }
        }
        if (!polygon_) {
            // PE leaves the pen up.
            penDown_ = false;
        }
    }

    void Label() {
        // The stroke before the label is completed first. The label is recorded as glyphs at the
        // pen's position with font -1, and no dots are painted for it.
        FinishStroke();
        while (pos_ < b_.size()) {
            const auto c = static_cast<unsigned char>(b_[pos_++]);
            if (c == 3) break;
            if (labelTwoByte_) {
                if (pos_ >= b_.size()) break;
                const auto c2 = static_cast<unsigned char>(b_[pos_++]);
                // In two-byte mode the end mark is itself two bytes, 00 03. The pair is tested
                // whole before it is joined, high byte first, into a code.
                if (c == 0 && c2 == 3) break;
                Glyph g{-1, c << 8 | c2, Dots(pen_), true};
                page_.glyphs.push_back(g);
            } else {
                Glyph g{-1, c, Dots(pen_), true};
                page_.glyphs.push_back(g);
            }
            marked_ = true;
        }
    }

    // ---- HP-GL/2 rasterising (1-dot strokes, fills by dot centres) ------------------------------
    void Line(PointD a, PointD b) {
        const double dx = b.x - a.x, dy = b.y - a.y;
        // One step for each dot along the longer axis, rounded up, so that neighbouring points are
        // at most one dot apart and the line has no gaps. A segment of length 0 has no steps and
        // paints a single dot.
        const int steps = static_cast<int>(std::ceil(std::max(std::fabs(dx), std::fabs(dy))));
        for (int i = 0; i <= steps; ++i) {
            const double t = steps ? static_cast<double>(i) / steps : 0;
            Ink(static_cast<int>(std::lround(a.x + dx * t)), static_cast<int>(std::lround(a.y + dy * t)), true);
        }
    }

    void StrokePaths(const std::vector<std::vector<PointD>>& paths, bool closed) {
        PaintHpgl(svTone_, [&] {
            for (const auto& p : paths) {
                for (size_t i = 1; i < p.size(); ++i) Segment(p[i - 1], p[i]);
                // The closing edge is drawn for polygons and rectangles but not for plain strokes.
                // A path of two points is a line already, and closing it would paint it again.
                if (closed && p.size() > 2) Segment(p.back(), p.front());
            }
        });
    }

    // A stroke of the pen's width: a line of one dot for the thinnest pens,
    // else the band around the segment with round ends (each end a disc of
    // the pen's width, which also rounds the joins).
    void Segment(PointD a, PointD b) {
        const double w = penWidth_;
        if (w <= 1.5) {
            Line(a, b);
            return;
        }
        const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
        if (len > 0) {
            // This is the normal of the segment, half the pen's width long. A horizontal segment
            // with w = 6 gives (0, 3), so the band reaches 3 dots to either side. The length is
            // tested first because it is a divisor.
            const double nx = -dy / len * w / 2, ny = dx / len * w / 2;
            FillCentres({{{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}}},
                        true);
        }
        // The discs are polygons of 24 corners, 15 degrees apart. For a segment of length 0 they
        // are all that is drawn, so it gives a round dot.
        for (const PointD& c : {a, b}) {
            std::vector<PointD> disc;
            for (int k = 0; k < 24; ++k)
                disc.push_back({c.x + w / 2 * std::cos(k * M_PI / 12), c.y + w / 2 * std::sin(k * M_PI / 12)});
            FillCentres({disc}, true);
        }
    }

    // Pixel placement: grid-centred (PP1) fills the dots whose square's
    // centre lies inside; grid intersection (PP0) the dots whose corner point
    // lies inside or on the boundary, so a figure from x = l to x = r covers
    // l .. r. Lines lie on the intersections (dot round(x)).
    void FillPaths(const std::vector<std::vector<PointD>>& paths, bool winding) {
        PaintHpgl(ftTone_, [&] {
            if (gridIntersection_) FillIntersections(paths, winding);
            else FillCentres(paths, winding);
        });
    }

    void FillCentres(const std::vector<std::vector<PointD>>& paths, bool winding) {
        double top = 1e18, bottom = -1e18;
        for (const auto& p : paths)
            for (const PointD& q : p) {
                top = std::min(top, q.y);
                bottom = std::max(bottom, q.y);
            }
        // Without points the limits keep their starting values, and there is nothing to fill.
        if (top > bottom) return;
        for (int y = static_cast<int>(std::floor(top)); y <= static_cast<int>(std::ceil(bottom)); ++y) {
            const double cyy = y + 0.5;
            std::vector<std::pair<double, int>> xs;
            for (const auto& p : paths) {
                for (size_t i = 0; i < p.size(); ++i) {
                    const PointD a = p[i], b = p[(i + 1) % p.size()];
                    // An edge counts when exactly one of its ends is at or above the scan line. A
                    // corner on the line is thus not counted twice, and horizontal edges drop out
                    // before the division below.
                    if ((a.y <= cyy) == (b.y <= cyy)) continue;
                    xs.push_back({a.x + (cyy - a.y) * (b.x - a.x) / (b.y - a.y), a.y < b.y ? 1 : -1});
                }
            }
            std::sort(xs.begin(), xs.end());
            int wind = 0;
            for (size_t i = 0; i + 1 < xs.size(); ++i) {
                wind += xs[i].second;
                // Winding fill paints where the edges passed so far do not cancel out; otherwise
                // every second gap is painted. Two nested squares drawn in the same direction come
                // out solid with winding and with a hole without it.
                const bool inside = winding ? wind != 0 : (i % 2) == 0;
                if (!inside) continue;
                // The dots with xs[i] <= x + 0.5 < xs[i + 1] are painted. From 2 to 5 these are 2,
                // 3 and 4; since the right end is left out, a neighbour that starts at 5 shares no
                // dot.
                for (int x = static_cast<int>(std::ceil(xs[i].first - 0.5)); x + 0.5 < xs[i + 1].first; ++x) Ink(x, y, true);
            }
        }
    }

    void FillIntersections(const std::vector<std::vector<PointD>>& paths, bool winding) {
        // Rounding in the unit conversion can leave an edge a hair off a whole dot. The tolerance
        // counts it as on the dot, so that the boundary row or column is not lost.
        constexpr double kEps = 1e-6;
        double top = 1e18, bottom = -1e18;
        for (const auto& p : paths)
            for (const PointD& q : p) {
                top = std::min(top, q.y);
                bottom = std::max(bottom, q.y);
            }
        if (top > bottom) return;
        for (int y = static_cast<int>(std::ceil(top - kEps)); y <= static_cast<int>(std::floor(bottom + kEps)); ++y) {
            std::vector<std::pair<double, int>> xs;
            std::vector<std::pair<double, double>> spans;  // the boundary on this row
            for (const auto& p : paths) {
                for (size_t i = 0; i < p.size(); ++i) {
                    const PointD a = p[i], b = p[(i + 1) % p.size()];
                    // Horizontal edges are taken as boundary spans on their own row and go no
                    // further, because the formula for x below divides by the difference in y.
                    if (std::fabs(a.y - b.y) < kEps) {
                        if (std::fabs(a.y - y) < kEps) spans.push_back({std::min(a.x, b.x), std::max(a.x, b.x)});
                        continue;
                    }
                    if (y < std::min(a.y, b.y) - kEps || y > std::max(a.y, b.y) + kEps) continue;
                    const double x = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
                    // The point where an edge meets the row is painted even if no interior lies
                    // beside it, so shapes thinner than a dot are not lost where they touch an
                    // intersection.
                    spans.push_back({x, x});
                    // Only edges with exactly one end at or above the row count as crossings,
                    // which keeps them in pairs at the corners. The spans above take in the edges
                    // that merely touch the row.
                    if ((a.y <= y) != (b.y <= y)) xs.push_back({x, a.y < b.y ? 1 : -1});
                }
            }
            std::sort(xs.begin(), xs.end());
            int wind = 0;
            for (size_t i = 0; i + 1 < xs.size(); ++i) {
                wind += xs[i].second;
                const bool inside = winding ? wind != 0 : (i % 2) == 0;
                if (inside) spans.push_back({xs[i].first, xs[i + 1].first});
            }
            for (const auto& sp : spans)
                for (int x = static_cast<int>(std::ceil(sp.first - kEps)); x <= static_cast<int>(std::floor(sp.second + kEps)); ++x)
                    Ink(x, y, true);
        }
    }

    // A view of the caller's bytes, which have to outlive the decoder. pos_ is the single read
    // position for all the languages and stays within the size.
    std::string_view b_;
    int dpi_;
    size_t pos_ = 0;
    Job job_;
    Page page_;
    // Set once something was put on the page, even if it came out white or was just a recorded
    // glyph. It decides whether a reset, a new format or the end of the job feeds the page or
    // drops it.
    bool marked_ = false;
    bool hpgl_ = false;
    // PCL state
    int unit_ = 600, orientation_ = 0, paper_ = 2, copies_ = 1, rop_ = 252, compression_ = 0;
    double vmi_ = 8, topMarginLines_ = 0, topMarginDots_ = 0, leftOffsetDp_ = 0, topOffsetDp_ = 0;
    // The cursor and the rectangle are in PCL units, the picture frame in decipoints. A change of
    // ESC&u#D therefore changes what the stored cursor stands for but not the frame.
    double cx_ = 0, cy_ = 0, rectW_ = 0, rectH_ = 0, pfWidthDp_ = 0, pfHeightDp_ = 0;
    bool srcTransparent_ = true;
    PointD anchor_;   // PCL units of the logical page
    // patterns
    std::map<int, Pattern> patterns_;
    std::set<int> missingPatterns_;  // reported once each
    int patternId_ = 0;
    Tone pclTone_;                   // ESC*v#T
    bool patTransparent_ = true;     // ESC*v#O
    bool pclRefSet_ = false;         // ESC*p0R
    PointD pclRef_;                  // page dots
    Tone ftTone_, svTone_, hpglPaint_;
    bool trTransparent_ = true, hpglPainting_ = false, acDefault_ = true;
    int hpglRop_ = 252;
    PointD acDots_;
    // raster
    bool raster_ = false;
    long rasterWidth_ = 0, rasterHeight_ = 0, rasterX_ = 0, rasterTop_ = 0, rasterY_ = 0;
    // The last decoded row, packed eight dots to a byte, the base of delta rows and of repeated
    // rows.
    std::vector<char> seed_;
    // fonts
    std::map<int, Font> fonts_;
    // Dots per inch of each downloaded font, under the same id as in fonts_.
    std::map<int, int> fontRes_;
    int fontId_ = 0, charCode_ = 0, font_ = -1;
    // HP-GL/2
    PointD p1_, p2_, pen_;
    double sc_[4] = {0, 1, 0, 1};
    bool scaled_ = false, penDown_ = false, absolute_ = true, polygon_ = false, labelTwoByte_ = false;
    bool gridIntersection_ = true;   // PP0, the printer's default
    double penWidth_ = 0;
    std::vector<std::vector<PointD>> polyPaths_;
    std::vector<PointD> stroke_;
};

}  // namespace

long Bitmap::Count(int x0, int y0, int x1, int y1) const {
    long n = 0;
    if (dots.empty()) return 0;
    // The rectangle is cut to the bitmap and its right and lower ends are exclusive. If nothing is
    // left, the loops do not run and the count is 0.
    x0 = std::max(0, x0), y0 = std::max(0, y0), x1 = std::min(width, x1), y1 = std::min(height, y1);
    for (int y = y0; y < y1; ++y) {
        const uint8_t* row = dots.data() + static_cast<size_t>(y) * width;
        int x = x0;
        // Eight dots (each 0 or 1) at a time: their sum is the sum of the
        // word's bytes.
        for (; x + 8 <= x1; x += 8) {
            uint64_t w;
            std::memcpy(&w, row + x, 8);
            // The multiplication adds all eight bytes into the top one, which the shift brings
            // down. With dots of 0 or 1 the sum is at most 8, so no carry spoils it; larger values
            // could overflow the byte. The order of the bytes in the word does not matter.
            if (w) n += static_cast<long>((w * 0x0101010101010101ull) >> 56);
        }
        for (; x < x1; ++x) n += row[x];
    }
    return n;
}

void PaperDots(int code, int dpi, int* width, int* height) {
    struct Size {
        int code;
        double w, h;  // millimetres
    };
    // Portrait sizes; NewPage exchanges the sides for landscape. Code 2 at 600 dpi gives 5100 by
    // 6600 dots. A code that is not listed leaves both at 0, which makes a page without dots.
    static const Size kSizes[] = {{1, 184.15, 266.7}, {2, 215.9, 279.4}, {3, 215.9, 355.6}, {6, 279.4, 431.8},
                                  {25, 148, 210},     {26, 210, 297},    {27, 297, 420},    {45, 182, 257},
                                  {46, 257, 364}};
    *width = *height = 0;
    for (const Size& s : kSizes)
        if (s.code == code) {
            *width = static_cast<int>(std::lround(s.w / 25.4 * dpi));
            *height = static_cast<int>(std::lround(s.h / 25.4 * dpi));
        }
}

int LogicalPageLeft(int code, bool landscape, int dpi) {
    const bool us = code == 1 || code == 2 || code == 3 || code == 6 || code == 80 || code == 81;
    // The margin in dots at 300 dpi, scaled to the device: 75 becomes 150 at 600 dpi and 71
    // becomes 142. The multiplication comes first so that the integer division loses at most a
    // fraction of a dot.
    const int at300 = landscape ? (us ? 60 : 59) : (us ? 75 : 71);
    return at300 * dpi / 300;
}

// Each call has a decoder of its own, so no fonts, patterns or settings pass from one job to the
// next.
Job Decode(std::string_view job, int dpi) { return Decoder(job, dpi).Run(); }

}  // namespace pcldec
