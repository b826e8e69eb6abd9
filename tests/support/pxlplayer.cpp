/*
 * Plays the operators of a tokenized PCL XL stream onto a one-bit page, so that tests can look at
 * the dots a job makes. Player holds the graphics state and handles one operator at a time in
 * Step: path operators collect commands, and painting builds a path from them for the Eng drawing
 * functions. Patterns and images are gathered row by row and scaled at their end operator; fonts
 * are gathered piece by piece, and their glyphs are drawn dot by dot. What cannot be played is
 * skipped, in several cases with a note, and the notes are returned to the caller.
 */
#include "pxlplayer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "gdiint.h"

namespace pxlplayer {

// ---- page ----------------------------------------------------------------------------------

Page::Page(LONG cx, LONG cy) : cx_(cx), cy_(cy) {
    // Rows are rounded up to whole 32-bit words: 100 dots take ((100 + 31) / 32) * 4 = 16 bytes.
    HBITMAP hbm = EngCreateBitmap(SIZEL{cx, cy}, ((cx + 31) / 32) * 4, BMF_1BPP, BMF_TOPDOWN, nullptr);
    hsurf_ = reinterpret_cast<HSURF>(hbm);
    pso_ = hsurf_ ? EngLockSurface(hsurf_) : nullptr;
    if (pso_) {
        // A set bit is white, so a new page is blank paper. Each row is found through lDelta, and
        // only the bytes that hold dots are filled.
        for (LONG y = 0; y < cy; ++y)
            std::fill_n(static_cast<BYTE*>(pso_->pvScan0) + static_cast<LONGLONG>(y) * pso_->lDelta,
                        (cx + 7) / 8, BYTE{0xFF});
    }
}

// The surface must be unlocked before it is deleted; either step is skipped when the constructor
// did not get that far.
Page::~Page() {
    if (pso_) EngUnlockSurface(pso_);
    if (hsurf_) EngDeleteSurface(hsurf_);
}

// The leftmost dot is the highest bit of its byte, and a clear bit is black: x = 10 is tested in
// byte 1 with mask 0x20. Positions off the page, and a page without a surface, are not black.
bool Page::Black(LONG x, LONG y) const {
    if (!pso_ || x < 0 || y < 0 || x >= cx_ || y >= cy_) return false;
    const BYTE* row = static_cast<const BYTE*>(pso_->pvScan0) + static_cast<LONGLONG>(y) * pso_->lDelta;
    return !(row[x / 8] & (0x80 >> (x % 8)));
}

// Counts black dots with right and bottom exclusive; the rectangle may reach beyond the page,
// since it is clamped first.
long Page::Count(const RECTL& r) const {
    long n = 0;
    for (LONG y = std::max<LONG>(r.top, 0); y < std::min(r.bottom, cy_); ++y)
        for (LONG x = std::max<LONG>(r.left, 0); x < std::min(r.right, cx_); ++x) n += Black(x, y);
    return n;
}

// ---- player --------------------------------------------------------------------------------

namespace {

// One step of the current path, in page dots as 28.4 fixed point: 'M' moves to one point, 'L'
// draws lines through its points, 'B' draws curves through them, and 'C' closes the figure and has
// no points.
struct Cmd {
    char kind;   // 'M', 'L', 'B', 'C'
    std::vector<POINTFIX> pts;
};

// What a brush or pen paints with. `index` counts for Solid only and `pattern`, the key into
// patterns_, for Pattern only; the default is solid black.
struct Source {
    enum Kind { Solid, Null, Pattern } kind = Solid;
    ULONG index = 0;   // 0 black, 1 white
    int pattern = -1;
};

// Owns a surface and its lock and releases them in that order. It is handed around by unique_ptr,
// since a copy would release the same surface twice.
struct PatternSurface {
    HSURF hsurf = nullptr;
    SURFOBJ* pso = nullptr;
    ~PatternSurface() {
        if (pso) EngUnlockSurface(pso);
        if (hsurf) EngDeleteSurface(hsurf);
    }
};

// The cut between black and white: 127 is black, 128 is white.
ULONG IndexOfGray(double g) { return g < 128 ? 0 : 1; }

// The threshold of an 8 x 8 Bayer screen at a page position (0 to 255).
double Screen(long x, long y) {
    static const int kBayer[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
        {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
    // The result runs from (0 + 0.5) * 4 = 2 to (63 + 0.5) * 4 = 254, so gray 0 stays black and
    // 255 stays white at every position. The added 8 keeps the index in range for positions left
    // of or above the page: -1 becomes 7.
    return (kBayer[((y % 8) + 8) % 8][((x % 8) + 8) % 8] + 0.5) * 4;
}

// Brightness of a colour by weights of 30, 59 and 11 percent: full red gives 76.5 and so turns
// black by threshold, full green 150.45 and turns white.
double Gray(double r, double g, double b) { return (30 * r + 59 * g + 11 * b) / 100; }

// Reads n bytes, at most 4, as a number with the high byte first. Bytes past the end count as 0,
// so short data gives a number and no read outside the string.
uint32_t BE(const std::string& d, size_t at, size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v << 8 | (at + i < d.size() ? static_cast<unsigned char>(d[at + i]) : 0u);
    return v;
}

// Writes over n bytes that must already be in the string; it does not grow it.
void PutBE(std::string& d, size_t at, uint32_t v, size_t n) {
    for (size_t i = 0; i < n; ++i) d[at + i] = static_cast<char>(v >> (8 * (n - 1 - i)));
}

// A font downloaded in the stream, as the player plays it: the header's
// data and the characters by code.
struct PlayedFont {
    std::string header;
    std::map<uint32_t, std::string> chars;
    // Set by EndFontHeader; text in a font whose header has not ended is refused with a note.
    bool complete = false;
    // TrueType fonts: the sfnt rebuilt from the "GT" tables and the class 1
    // characters (glyf, loca, hmtx and hhea made from them).
    std::string sfnt;
    // FreeType reads the face out of sfnt without copying it, so the face must be released before
    // sfnt changes or goes away. The destructor does so, as its body runs before the members are
    // destroyed.
    FT_Face face = nullptr;
    // True once FaceOf has tried to make the face, even if that failed; a new character clears it.
    bool built = false;
    ~PlayedFont() {
        if (face) FT_Done_Face(face);
    }
    // Byte 4 of the header tells the kind of font. Any other value, or a header too short to hold
    // it, is handled as TrueType.
    bool Bitmap() const { return header.size() >= 8 && static_cast<unsigned char>(header[4]) == 254; }
    // The data of segment tag in the header, empty when absent.
};

// Made at the first use and shared by all players until the process ends.
FT_Library FreeType() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        FT_Init_FreeType(&l);
        return l;
    }();
    return lib;
}

}  // namespace

// Returns the data of the first segment with the given two-letter tag. Segments follow the first 8
// bytes, each with 2 bytes of tag, 4 of length and then its data: one at 8 with 20 bytes of data
// puts the next at 34. A length that runs past the end gives what data there is.
std::string SegmentOf(const std::string& header, const char* tag) {
    for (size_t at = 8; at + 6 <= header.size();) {
        const uint32_t len = BE(header, at + 2, 4);
        if (header.compare(at, 2, tag, 2) == 0) return header.substr(at + 6, len);
        // The tag 0xFFFF ends the list; what follows it is not taken for segments.
        if (BE(header, at, 2) == 0xFFFF) break;
        at += 6 + static_cast<size_t>(len);
    }
    return {};
}

// Makes a font file FreeType can open out of a header that lacks the glyph tables and characters
// that each carry one glyph. The tables in the "GT" segment are kept, and glyf, loca, hmtx and
// hhea are made anew. An empty string means that the segment, head or maxp is absent or too short.
std::string RebuildTrueType(const std::string& header, const std::map<uint32_t, std::string>& chars) {
    const std::string gt = SegmentOf(header, "GT");
    if (gt.size() < 12) return {};
    const uint32_t n = BE(gt, 4, 2);
    std::map<std::string, std::string> tables;
    // The directory has 16 bytes for each table after its first 12. The loop stops at the
    // announced count or at the last whole entry, whichever comes first.
    for (uint32_t i = 0; i < n && 12 + 16 * (i + 1) <= gt.size(); ++i) {
        const size_t e = 12 + 16 * i;
        const std::string tag = gt.substr(e, 4);
        const uint32_t off = BE(gt, e + 8, 4), len = BE(gt, e + 12, 4);
        // Comparing len with what remains after off avoids a sum that could wrap around in 32
        // bits.
        if (tag == "gdir" || off > gt.size() || len > gt.size() - off) continue;
        tables[tag] = gt.substr(off, len);
    }
    // head is written at byte 50 further down and maxp gives the number of glyphs from byte 4, so
    // both lengths are checked here.
    if (!tables.count("head") || !tables.count("maxp") || tables["head"].size() < 54 || tables["maxp"].size() < 6)
        return {};
    const uint32_t glyphs = BE(tables["maxp"], 4, 2);
    // loca has one entry more than there are glyphs, because the length of a glyph is the distance
    // to the next entry.
    std::string glyf, loca(4 * (glyphs + 1), '\0'), hmtx(4 * glyphs, '\0');
    for (uint32_t g = 0; g < glyphs; ++g) {
        PutBE(loca, 4 * g, static_cast<uint32_t>(glyf.size()), 4);
        for (const auto& [code, d] : chars) {
            // Only class 1 characters, whose byte 1 is 1, with this glyph number in bytes 8 and 9
            // are used. If several codes share the glyph, the lowest supplies it; if none does,
            // its two loca entries are equal and the glyph is empty.
            if (d.size() < 10 || BE(d, 1, 1) != 1 || BE(d, 8, 2) != g) continue;
            glyf += d.substr(10);
            while (glyf.size() % 4) glyf.push_back('\0');
            PutBE(hmtx, 4 * g, BE(d, 6, 2), 2);       // advance width
            PutBE(hmtx, 4 * g + 2, BE(d, 4, 2), 2);   // left side bearing
            break;
        }
    }
    PutBE(loca, 4 * glyphs, static_cast<uint32_t>(glyf.size()), 4);
    std::string head = tables["head"];
    // Must match the 4-byte entries written to loca above; with the short format they would be
    // read as halves.
    PutBE(head, 50, 1, 2);   // long loca offsets
    std::string hhea(36, '\0');
    PutBE(hhea, 0, 0x00010000, 4);
    // The number of entries in hmtx: every glyph has its own advance and bearing there.
    PutBE(hhea, 34, glyphs, 2);
    tables["head"] = head;
    tables["hhea"] = hhea;
    tables["hmtx"] = hmtx;
    tables["loca"] = loca;
    tables["glyf"] = glyf;
    std::string o;
    // Room for the directory comes first, so that the size of the string is the offset of the next
    // table. With no more than the six tables that are sure to be there, the first one starts at
    // 12 + 16 * 6 = 108.
    o.assign(12 + 16 * tables.size(), '\0');
    PutBE(o, 0, 0x00010000, 4);
    PutBE(o, 4, static_cast<uint32_t>(tables.size()), 2);
    size_t i = 0;
    // The map yields the tags in sorted order, as the directory of a font file has them. Checksums
    // stay 0.
    for (const auto& [tag, data] : tables) {
        const size_t e = 12 + 16 * i++;
        o.replace(e, 4, tag);
        PutBE(o, e + 8, static_cast<uint32_t>(o.size()), 4);
        PutBE(o, e + 12, static_cast<uint32_t>(data.size()), 4);
        o += data;
        while (o.size() % 4) o.push_back('\0');
    }
    return o;
}

namespace {

class Player {
public:
    // Before any clip operator, the whole page can be painted. The transform is the identity, so
    // pen widths are in page dots.
    Player(Page& page) : page_(page) {
        pageRect_ = RECTL{0, 0, page.Width(), page.Height()};
        clip_ = rx::gdi::Region(pageRect_);
        xform_ = rx::gdi::CreateXform(XFORML{1, 0, 0, 1, 0, 0});
    }

    // Plays one page, counted from 0, or with a negative index everything onto the same page. The
    // state is not reset at BeginPage, so with a negative index what one page sets still holds on
    // the next.
    std::vector<std::string> Run(const pxltok::Result& r, int pageIndex) {
        result_ = &r;
        int page = -1;
        bool inPage = false;
        for (const pxltok::Op& op : r.ops) {
            const std::string n = op.Name();
            if (n == "BeginPage") {
                ++page;
                inPage = true;
            }
            // Fonts are kept whatever page they come on; drawing only on the page asked for.
            if (pageIndex < 0 || (inPage && page == pageIndex) || FontOp(n)) Step(op);
            if (n == "EndPage") inPage = false;
        }
        return notes_;
    }

private:
    // The operators that change fonts_. One missing here would be lost when it comes outside the
    // page being played; selecting a font is left out, as that belongs to the page.
    static bool FontOp(const std::string& n) {
        return n == "BeginFontHeader" || n == "ReadFontHeader" || n == "EndFontHeader" || n == "BeginChar" ||
               n == "ReadChar" || n == "EndChar" || n == "RemoveFont";
    }

    static std::string FontName(const pxltok::Op& op) {
        const pxltok::Value* v = op.Get("FontName");
        return v ? v->Bytes() : std::string();
    }

    // Carries out one operator; names it does not know change nothing. Streams run by ExecStream
    // come through here too and so share all the state. fontName_ is the font being downloaded and
    // font_ the one text is set in, so a download does not change the selection.
    void Step(const pxltok::Op& op) {
        const std::string n = op.Name();
        if (n == "BeginFontHeader") {
            fontName_ = FontName(op);
            // A font of the same name is dropped together with its characters.
            fonts_[fontName_] = std::make_unique<PlayedFont>();
        } else if (n == "ReadFontHeader") {
            // The header may come in several pieces, which are joined in order.
            if (auto it = fonts_.find(fontName_); it != fonts_.end()) it->second->header += op.data;
        } else if (n == "EndFontHeader") {
            if (auto it = fonts_.find(fontName_); it != fonts_.end()) it->second->complete = true;
        } else if (n == "BeginChar") {
            fontName_ = FontName(op);
        } else if (n == "ReadChar") {
            auto it = fonts_.find(fontName_);
            if (it != fonts_.end()) {
                it->second->chars[static_cast<uint32_t>(op.Num("CharCode"))] = op.data;
                // The face was made without this character, so the next use has to build it again.
                it->second->built = false;
            }
        } else if (n == "RemoveFont") {
            fonts_.erase(FontName(op));
        } else if (n == "SetFont") {
            font_ = FontName(op);
            charSize_ = op.Num("CharSize");
        } else if (n == "SetCharAngle") {
            charAngle_ = op.Num("CharAngle");
        } else if (n == "SetCharScale") {
            charScaleX_ = op.Num("CharScale", 0);
            charScaleY_ = op.Num("CharScale", 1);
        } else if (n == "SetCharShear") {
            shearX_ = op.Num("CharShear", 0);
        } else if (n == "SetCharBoldValue") {
            bold_ = op.Num("CharBoldValue");
        } else if (n == "Text") {
            PlayText(op);
        } else if (n == "ExecStream") {
            PlayStream(op);
        } else if (n == "NewPath") {
            path_.clear();
        } else if (n == "SetCursor") {
            MoveTo(op.Num("Point", 0), op.Num("Point", 1));
        } else if (n == "LineRelPath" || n == "BezierRelPath") {
            // The points are taken as positions on the page as they stand, and the last one
            // becomes the cursor.
            if (op.points.empty()) return;
            Cmd c{n == "LineRelPath" ? 'L' : 'B', {}};
            for (const auto& p : op.points) c.pts.push_back(Fix(p.x, p.y));
            path_.push_back(c);
            cur_ = op.points.back();
        } else if (n == "CloseSubPath") {
            path_.push_back({'C', {}});
        } else if (n == "RectanglePath") {
            AddBox(op);
        } else if (n == "Rectangle") {
            // Rectangle replaces the current path and leaves its box there. Painting does not
            // clear a path, so PaintPath may paint the same one again until NewPath.
            path_.clear();
            AddBox(op);
            Paint();
        } else if (n == "PaintPath") {
            Paint();
        } else if (n == "SetFillMode") {
            evenOdd_ = op.Num("FillMode") == 1;
        } else if (n == "SetClipMode") {
            clipEvenOdd_ = op.Num("ClipMode") == 1;
        } else if (n == "SetClipToPage") {
            clip_ = rx::gdi::Region(pageRect_);
        } else if (n == "SetClipRectangle") {
            const pxltok::Value* b = op.Get("BoundingBox");
            if (!b) return;
            RECTL r{static_cast<LONG>(b->Num(0)), static_cast<LONG>(b->Num(1)), static_cast<LONG>(b->Num(2)),
                    static_cast<LONG>(b->Num(3))};
            // The new rectangle replaces the clip and is not cut with the earlier one; only the
            // page limits it.
            SetClip(rx::gdi::Region(pageRect_).intersect(r), op.Num("ClipRegion") == 1);
        } else if (n == "SetClipReplace") {
            auto ppo = Build();
            SetClip(rx::gdi::RegionFromPath(ppo.get(), clipEvenOdd_ ? FP_ALTERNATEMODE : FP_WINDINGMODE, pageRect_),
                    op.Num("ClipRegion") == 1);
        } else if (n == "SetColorSpace") {
            rgb_ = op.Num("ColorSpace") == 2;
            // The palette goes with the colour space: setting one without PaletteData leaves none.
            palette_.clear();
            if (const pxltok::Value* p = op.Get("PaletteData")) {
                std::string bytes = p->Bytes();
                size_t step = rgb_ ? 3 : 1;
                // Entries are stored as grays, from three bytes each in RGB and from one
                // otherwise; an incomplete entry at the end is left out.
                for (size_t i = 0; i + step <= bytes.size(); i += step) {
                    auto b = [&](size_t k) { return static_cast<double>(static_cast<unsigned char>(bytes[i + k])); };
                    palette_.push_back(rgb_ ? Gray(b(0), b(1), b(2)) : b(0));
                }
            }
        } else if (n == "SetBrushSource" || n == "SetPenSource") {
            (n == "SetBrushSource" ? brush_ : pen_) = SourceOf(op);
        } else if (n == "SetPenWidth") {
            penWidth_ = op.Num("PenWidth");
        } else if (n == "SetLineCap") {
            int c = static_cast<int>(op.Num("LineCapStyle"));
            // Styles other than round and square are drawn as butt caps.
            cap_ = c == 1 ? ENDCAP_ROUND : c == 2 ? ENDCAP_SQUARE : ENDCAP_BUTT;
        } else if (n == "SetLineJoin") {
            int j = static_cast<int>(op.Num("LineJoinStyle"));
            join_ = j == 1 ? JOIN_ROUND : j == 2 ? JOIN_BEVEL : JOIN_MITER;
        } else if (n == "SetMiterLimit") {
            miter_ = static_cast<float>(op.Num("MiterLength"));
        } else if (n == "SetLineDash") {
            // Without a LineDashStyle the list stays empty, which Paint takes as a solid line.
            dashes_.clear();
            dashOffset_ = 0;
            if (const pxltok::Value* d = op.Get("LineDashStyle")) {
                for (double v : d->v) dashes_.push_back(FLOAT_LONG{.e = static_cast<float>(v)});
                dashOffset_ = static_cast<float>(op.Num("DashOffset"));
            }
        } else if (n == "BeginRastPattern") {
            // A fresh Raster drops the rows of the one before it; the rows then add up over any
            // number of read operators until the end operator uses them.
            raster_ = Raster{};
            raster_.id = static_cast<int>(op.Num("PatternDefineID"));
            raster_.depth = static_cast<int>(op.Num("ColorDepth"));
            raster_.indexed = op.Num("ColorMapping") == 1;
            raster_.sw = static_cast<LONG>(op.Num("SourceWidth"));
            raster_.sh = static_cast<LONG>(op.Num("SourceHeight"));
            raster_.dw = static_cast<LONG>(op.Num("DestinationSize", 0));
            raster_.dh = static_cast<LONG>(op.Num("DestinationSize", 1));
        } else if (n == "ReadRastPattern") {
            for (const std::string& row : op.rows) raster_.rows.push_back(row);
        } else if (n == "EndRastPattern") {
            MakePattern();
        } else if (n == "BeginImage") {
            raster_ = Raster{};
            raster_.image = true;
            raster_.depth = static_cast<int>(op.Num("ColorDepth"));
            raster_.indexed = op.Num("ColorMapping") == 1;
            raster_.sw = static_cast<LONG>(op.Num("SourceWidth"));
            raster_.sh = static_cast<LONG>(op.Num("SourceHeight"));
            raster_.dw = static_cast<LONG>(op.Num("DestinationSize", 0));
            raster_.dh = static_cast<LONG>(op.Num("DestinationSize", 1));
            // The cursor is noted now, because the image is placed only at EndImage.
            raster_.x = cur_.x;
            raster_.y = cur_.y;
        } else if (n == "ReadImage") {
            for (const std::string& row : op.rows) raster_.rows.push_back(row);
        } else if (n == "EndImage") {
            PlaceImage();
        }
    }

    // Page dots to 28.4 fixed point, sixteenths of a dot: 2.5 becomes 40. Finer fractions are cut
    // off.
    static POINTFIX Fix(double x, double y) { return POINTFIX{static_cast<FIX>(x * 16), static_cast<FIX>(y * 16)}; }

    void MoveTo(double x, double y) {
        path_.push_back({'M', {Fix(x, y)}});
        cur_ = {static_cast<long>(x), static_cast<long>(y)};
    }

    // Adds the four corners as a closed figure, so that a pen joins the last side to the first and
    // does not cap both ends.
    void AddBox(const pxltok::Op& op) {
        const pxltok::Value* b = op.Get("BoundingBox");
        if (!b) return;
        double l = b->Num(0), t = b->Num(1), r = b->Num(2), bo = b->Num(3);
        path_.push_back({'M', {Fix(l, t)}});
        path_.push_back({'L', {Fix(r, t), Fix(r, bo), Fix(l, bo)}});
        path_.push_back({'C', {}});
    }

    // Makes a new path object from the collected commands at each use and leaves path_ as it is,
    // so one path can serve for clipping and for painting.
    rx::gdi::PathPtr Build() {
        auto p = rx::gdi::CreatePath();
        for (Cmd& c : path_) {
            switch (c.kind) {
            case 'M': PATHOBJ_bMoveTo(p.get(), c.pts[0]); break;
            case 'L': PATHOBJ_bPolyLineTo(p.get(), c.pts.data(), static_cast<ULONG>(c.pts.size())); break;
            case 'B': PATHOBJ_bPolyBezierTo(p.get(), c.pts.data(), static_cast<ULONG>(c.pts.size())); break;
            case 'C': PATHOBJ_bCloseFigure(p.get()); break;
            }
        }
        return p;
    }

    void SetClip(rx::gdi::Region r, bool exterior) {
        // An exterior clip is what the page has outside the region.
        if (exterior) r = rx::gdi::Region::Combine(rx::gdi::Region(pageRect_), r, rx::gdi::Region::Op::Diff);
        clip_ = std::move(r);
    }

    // The first attribute found decides, with the null brush or pen ahead of all others; with none
    // of them the source is solid black. An undefined pattern is noted here but still selected.
    Source SourceOf(const pxltok::Op& op) {
        Source s;
        if (op.Has("NullBrush") || op.Has("NullPen")) {
            s.kind = Source::Null;
        } else if (op.Has("PatternSelectID")) {
            s.kind = Source::Pattern;
            s.pattern = static_cast<int>(op.Num("PatternSelectID"));
            if (!patterns_.count(s.pattern)) notes_.push_back("pattern " + std::to_string(s.pattern) + " not defined");
        } else if (const pxltok::Value* g = op.Get("GrayLevel")) {
            s.index = IndexOfGray(g->Num());
        } else if (const pxltok::Value* c = op.Get("RGBColor")) {
            s.index = IndexOfGray(Gray(c->Num(0), c->Num(1), c->Num(2)));
        } else if (const pxltok::Value* i = op.Get("PrimaryValue")) {
            // Three or more values are a colour, fewer are a gray.
            s.index = IndexOfGray(i->v.size() >= 3 ? Gray(i->Num(0), i->Num(1), i->Num(2)) : i->Num(0));
        }
        return s;
    }

    // Null when the pattern is not defined; Paint then leaves out that fill or stroke.
    rx::gdi::BrushPtr BrushOf(const Source& s) {
        if (s.kind == Source::Pattern) {
            auto it = patterns_.find(s.pattern);
            if (it == patterns_.end() || !it->second->pso) return nullptr;
            return rx::gdi::CreatePatternBrush(page_.Surface(), it->second->pso, nullptr,
                                               rx::gdi::DefaultPalette(BMF_1BPP), HS_DDI_MAX);
        }
        return rx::gdi::CreateSolidBrush(s.index);
    }

    // Fills first and strokes second, so the line lies over the edge of the filled area. The brush
    // origin stays at the page corner, so neighbouring shapes painted with one pattern fit
    // together.
    void Paint() {
        auto ppo = Build();
        auto pco = rx::gdi::CreateClip(clip_, &pageRect_);
        POINTL org{0, 0};
        if (brush_.kind != Source::Null) {
            auto b = BrushOf(brush_);
            if (b) EngFillPath(page_.Surface(), ppo.get(), pco.get(), b.get(), &org, 0x0D0D,
                               evenOdd_ ? FP_ALTERNATEMODE : FP_WINDINGMODE);
        }
        if (pen_.kind != Source::Null) {
            auto b = BrushOf(pen_);
            LINEATTRS la{};
            la.fl = LA_GEOMETRIC;
            la.iJoin = join_;
            la.iEndCap = cap_;
            la.elWidth.e = static_cast<float>(penWidth_);
            la.eMiterLimit = miter_;
            la.cstyle = static_cast<ULONG>(dashes_.size());
            // Points into dashes_, which must not change until the stroke is done.
            la.pstyle = dashes_.empty() ? nullptr : dashes_.data();
            la.elStyleState.e = dashOffset_;
            if (b) EngStrokePath(page_.Surface(), ppo.get(), pco.get(), xform_.get(), b.get(), &org, &la, 0x0D0D);
        }
    }

    // The raster (pattern or image) at its destination size as a one-bit
    // surface; null when it is incomplete.
    std::unique_ptr<PatternSurface> Rasterize() {
        Raster& r = raster_;
        // A raster needs positive sizes and at least as many rows as announced, or the row lookup
        // below would run past the list. Spare rows do no harm.
        if (r.dw <= 0 || r.dh <= 0 || r.sw <= 0 || r.sh <= 0 || static_cast<LONG>(r.rows.size()) < r.sh) {
            notes_.push_back(std::string(r.image ? "image" : "raster pattern ") +
                             (r.image ? "" : std::to_string(r.id)) + " incomplete");
            return nullptr;
        }
        auto ps = std::make_unique<PatternSurface>();
        HBITMAP hbm = EngCreateBitmap(SIZEL{r.dw, r.dh}, ((r.dw + 31) / 32) * 4, BMF_1BPP, BMF_TOPDOWN, nullptr);
        ps->hsurf = reinterpret_cast<HSURF>(hbm);
        ps->pso = ps->hsurf ? EngLockSurface(ps->hsurf) : nullptr;
        if (!ps->pso) return nullptr;
        // Depth codes 0 and 1 stand for 1 and 4 bits a sample; other codes are read as 8.
        int bits = r.depth == 0 ? 1 : r.depth == 1 ? 4 : 8;
        int comps = (!r.indexed && rgb_) ? 3 : 1;
        for (LONG y = 0; y < r.dh; ++y) {
            BYTE* dst = static_cast<BYTE*>(ps->pso->pvScan0) + static_cast<LONGLONG>(y) * ps->pso->lDelta;
            // All dots start black, and the loop sets the white ones only.
            std::fill_n(dst, (r.dw + 7) / 8, BYTE{0});
            // Takes the source row that falls on this line, without blending: 2 rows on 4 lines
            // give 0, 0, 1, 1. Columns go the same way.
            const std::string& row = r.rows[static_cast<size_t>(y * r.sh / r.dh)];
            for (LONG x = 0; x < r.dw; ++x) {
                LONG sx = x * r.sw / r.dw;
                double gray;
                if (bits == 8 && comps == 3) {
                    auto c = [&](int k) { return static_cast<double>(static_cast<unsigned char>(row[3 * sx + k])); };
                    gray = Gray(c(0), c(1), c(2));
                } else {
                    size_t bit = static_cast<size_t>(sx) * bits;
                    unsigned v = static_cast<unsigned char>(row[bit / 8]);
                    // Samples are packed from the high bits down. With 4 bits, sample 3 starts at
                    // bit 12, which is byte 1 shifted by 8 - 4 - 4 = 0, its low half.
                    v = (v >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                    // A palette index past the end is black. Direct samples are stretched to 0 to
                    // 255: of 4 bits, 15 gives 255 and 8 gives 136.
                    gray = r.indexed ? (v < palette_.size() ? palette_[v] : 0) : (bits == 8 ? v : v * 255.0 / ((1 << bits) - 1));
                }
                // Images of more than one bit are screened as a printer
                // does (8 x 8 ordered dither at the page position), so that
                // their tone shows; patterns and one-bit images by threshold.
                const bool white = r.image && bits == 8 ? gray >= Screen(r.x + x, r.y + y) : IndexOfGray(gray) != 0;
                if (white) dst[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
            }
        }
        return ps;
    }

    void MakePattern() {
        // A new pattern replaces the one with the same number and frees its surface; if the raster
        // is incomplete, the earlier one stays.
        if (auto ps = Rasterize()) patterns_[raster_.id] = std::move(ps);
    }

    // An image: its rows scaled to the destination size at the cursor of
    // BeginImage, inside the clip.
    void PlaceImage() {
        auto ps = Rasterize();
        if (!ps) return;
        RECTL dst{static_cast<LONG>(raster_.x), static_cast<LONG>(raster_.y),
                  static_cast<LONG>(raster_.x) + raster_.dw, static_cast<LONG>(raster_.y) + raster_.dh};
        // The target is cut to the page, and the source origin below moves by the same amount: an
        // image at x = -5 is copied from its column 5 to column 0.
        RECTL visible{std::max<LONG>(dst.left, 0), std::max<LONG>(dst.top, 0), std::min(dst.right, page_.Width()),
                      std::min(dst.bottom, page_.Height())};
        if (visible.left >= visible.right || visible.top >= visible.bottom) return;
        auto pco = rx::gdi::CreateClip(clip_, &pageRect_);
        POINTL org{visible.left - dst.left, visible.top - dst.top};
        EngCopyBits(page_.Surface(), ps->pso, pco.get(), nullptr, &visible, &org);
    }

    // Ink of a glyph bitmap (rows top first, 1 = ink) painted with the brush
    // at (x, y) of the page, inside the clip.
    void Ink(LONG x, LONG y, LONG w, LONG h, const std::function<bool(LONG, LONG)>& ink) {
        if (brush_.kind == Source::Null) return;
        SURFOBJ* pso = page_.Surface();
        // A solid white brush sets bits and so erases what lies beneath; a pattern brush is drawn
        // as solid black.
        const bool black = brush_.kind == Source::Solid ? brush_.index == 0 : true;
        for (LONG r = 0; r < h; ++r) {
            const LONG py = y + r;
            if (py < 0 || py >= page_.Height()) continue;
            BYTE* row = static_cast<BYTE*>(pso->pvScan0) + static_cast<LONGLONG>(py) * pso->lDelta;
            for (LONG c = 0; c < w; ++c) {
                const LONG px = x + c;
                // The page limits are tested first, so ink and the clip are asked only about dots
                // on the page.
                if (px < 0 || px >= page_.Width() || !ink(c, r) || !clip_.contains(px, py)) continue;
                if (black) row[px / 8] &= static_cast<BYTE>(~(0x80 >> (px % 8)));
                else row[px / 8] |= static_cast<BYTE>(0x80 >> (px % 8));
            }
        }
    }

    // The sfnt of a downloaded TrueType font, loaded with FreeType.
    FT_Face FaceOf(PlayedFont& f) {
        if (f.built) return f.face;
        // Set before the attempt, so a font that cannot be built is not tried again for each
        // glyph.
        f.built = true;
        // The old face still reads the old sfnt, so it goes before the string is replaced.
        if (f.face) FT_Done_Face(f.face);
        f.face = nullptr;
        f.sfnt = RebuildTrueType(f.header, f.chars);
        if (f.sfnt.empty()) return nullptr;
        const std::string& o = f.sfnt;
        if (FT_New_Memory_Face(FreeType(), reinterpret_cast<const FT_Byte*>(o.data()), static_cast<FT_Long>(o.size()),
                               0, &f.face))
            f.face = nullptr;
        return f.face;
    }

    void DrawOutlineGlyph(PlayedFont& f, uint32_t code, double x, double y) {
        auto it = f.chars.find(code);
        FT_Face face = FaceOf(f);
        if (it == f.chars.end() || !face) return;
        // The glyph number comes from the character's own data, so the font needs no table from
        // codes to glyphs.
        const uint32_t gid = BE(it->second, 8, 2);
        const double px = charSize_ > 0 ? charSize_ : 1;
        // At 72 dpi a point is one pixel, so the size, given in 1/64, is in page dots.
        if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(px * 64)), 72, 72)) return;
        const double a = charAngle_ * 3.14159265358979323846 / 180;
        const double c = std::cos(a), s = std::sin(a);
        // Rotation (counterclockwise on the page) after the scale and shear.
        const double sx = charScaleX_, sh = shearX_;
        // The rotation matrix times the one for scale and shear. At 90 degrees with scale 1 and no
        // shear it is 0, -1, 1, 0, which turns a step to the right into a step up, since y points
        // up in glyph space.
        const double xx = c * sx, xy = c * sh - s, yx = s * sx, yy = s * sh + c;
        FT_Matrix m{static_cast<FT_Fixed>(xx * 65536), static_cast<FT_Fixed>(xy * 65536),
                    static_cast<FT_Fixed>(yx * 65536), static_cast<FT_Fixed>(yy * 65536)};
        FT_Set_Transform(face, &m, nullptr);
        // Without bitmaps and hinting the glyph comes as its plain outline, which the transform
        // can turn and shear.
        if (FT_Load_Glyph(face, gid, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING)) return;
        // The strength is in 1/64 dot and grows with the size: a bold value of 0.01 at 100 dots
        // gives 128, or 2 dots.
        if (bold_ > 0 && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
            FT_Outline_Embolden(&face->glyph->outline, static_cast<FT_Pos>(bold_ * px * 64 * 2));
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) return;
        const FT_Bitmap& b = face->glyph->bitmap;
        const LONG gx = static_cast<LONG>(std::lround(x)) + face->glyph->bitmap_left;
        // bitmap_top counts upwards from the baseline while page rows count downwards, hence the
        // minus.
        const LONG gy = static_cast<LONG>(std::lround(y)) - face->glyph->bitmap_top;
        Ink(gx, gy, static_cast<LONG>(b.width), static_cast<LONG>(b.rows),
            [&](LONG col, LONG row) { return b.buffer[row * b.pitch + col] >= 128; });
    }

    void DrawBitmapGlyph(PlayedFont& f, uint32_t code, double x, double y) {
        auto it = f.chars.find(code);
        if (it == f.chars.end() || it->second.size() < 10) return;
        const std::string& d = it->second;
        // The offsets are signed 16-bit numbers, since a glyph may begin left of its origin or lie
        // below the baseline; read unsigned, -1 would become 65535.
        const LONG left = static_cast<int16_t>(BE(d, 2, 2)), top = static_cast<int16_t>(BE(d, 4, 2));
        const LONG w = static_cast<LONG>(BE(d, 6, 2)), h = static_cast<LONG>(BE(d, 8, 2));
        // Rows are padded to whole bytes: 13 dots take 2.
        const size_t stride = (static_cast<size_t>(w) + 7) / 8;
        // Checked once for the whole glyph, so the reads for single dots below stay inside the
        // data.
        if (d.size() < 10 + stride * static_cast<size_t>(h)) return;
        Ink(static_cast<LONG>(std::lround(x)) + left, static_cast<LONG>(std::lround(y)) - top, w, h,
            [&](LONG col, LONG row) {
                return (static_cast<unsigned char>(d[10 + row * stride + col / 8]) >> (7 - col % 8)) & 1;
            });
    }

    // A user stream stored earlier (BeginStream, ReadStream, EndStream):
    // its operators played where ExecStream runs it. A stream header line
    // at its start is skipped. PushGS and PopGS around it are not played.
    void PlayStream(const pxltok::Op& op) {
        const pxltok::Value* v = op.Get("StreamName");
        const std::string name = v ? v->Bytes() : std::string();
        auto it = result_ ? result_->streams.find(name) : decltype(result_->streams.end()){};
        // result_ is tested first, because without it the iterator belongs to no map and must not
        // be compared.
        if (!result_ || it == result_->streams.end()) {
            notes_.push_back("ExecStream of an unknown stream \"" + name + "\"");
            return;
        }
        // Ends a stream that runs itself, directly or through others: the fifth level is noted and
        // not played.
        if (depth_ >= 4) {
            notes_.push_back("ExecStream nested too deep");
            return;
        }
        std::string bytes = it->second;
        if (!bytes.empty() && bytes[0] == ')') {
            // The header line ends at the first newline; without one, nothing is left to play.
            const size_t eol = bytes.find('\n');
            bytes = eol == std::string::npos ? std::string() : bytes.substr(eol + 1);
        }
        pxltok::Options o;
        o.fragment = true;
        const pxltok::Result stream = pxltok::Tokenize(bytes, o);
        for (const std::string& e : stream.errors) notes_.push_back("stream \"" + name + "\": " + e);
        ++depth_;
        // The operators act on the same state, so what a stream sets is still set after it.
        for (const pxltok::Op& inner : stream.ops) Step(inner);
        --depth_;
    }

    void PlayText(const pxltok::Op& op) {
        const pxltok::Value* text = op.Get("TextData");
        if (!text) return;
        auto it = fonts_.find(font_);
        // Without a complete font the text is noted and the cursor stays where it is.
        if (it == fonts_.end() || !it->second->complete) {
            notes_.push_back("text in font " + font_ + ", which is not downloaded");
            return;
        }
        PlayedFont& f = *it->second;
        const pxltok::Value* xs = op.Get("XSpacingData");
        const pxltok::Value* ys = op.Get("YSpacingData");
        double x = cur_.x, y = cur_.y;
        // Each glyph is drawn at the current point, which then moves by the spacing given for it;
        // the advance widths of the font are not used. Fractions add up in x and y, and only the
        // final cursor is cut to whole dots.
        for (size_t i = 0; i < text->v.size(); ++i) {
            const auto code = static_cast<uint32_t>(text->v[i]);
            if (f.Bitmap()) DrawBitmapGlyph(f, code, x, y);
            else DrawOutlineGlyph(f, code, x, y);
            x += xs ? xs->Num(i) : 0;
            y += ys ? ys->Num(i) : 0;
        }
        cur_ = {static_cast<long>(x), static_cast<long>(y)};
    }

    // The one pattern or image being read: sw and sh are its size in samples, dw and dh the size
    // in page dots it is scaled to.
    struct Raster {
        bool image = false;
        long x = 0, y = 0;   // images: the cursor of BeginImage
        int id = 0, depth = 0;
        bool indexed = false;
        LONG sw = 0, sh = 0, dw = 0, dh = 0;
        std::vector<std::string> rows;
    };

    // Borrowed, like result_; both must outlive the player.
    Page& page_;
    RECTL pageRect_;
    rx::gdi::Region clip_;
    rx::gdi::XformPtr xform_;
    std::vector<Cmd> path_;
    pxltok::Point cur_;
    bool evenOdd_ = false;
    bool clipEvenOdd_ = false;
    bool rgb_ = false;
    // Grays from 0 to 255, whatever the colour space.
    std::vector<double> palette_;
    Source brush_, pen_;
    double penWidth_ = 1;
    ULONG cap_ = ENDCAP_BUTT, join_ = JOIN_MITER;
    float miter_ = 10;
    std::vector<FLOAT_LONG> dashes_;
    float dashOffset_ = 0;
    Raster raster_;
    // The surfaces stay here until they are redefined or the player ends, so a brush can be made
    // from them at any later painting.
    std::map<int, std::unique_ptr<PatternSurface>> patterns_;
    std::map<std::string, std::unique_ptr<PlayedFont>> fonts_;
    std::string fontName_, font_;
    double charSize_ = 0, charAngle_ = 0, charScaleX_ = 1, charScaleY_ = 1, shearX_ = 0, bold_ = 0;
    std::vector<std::string> notes_;
    const pxltok::Result* result_ = nullptr;
    int depth_ = 0;
};

}  // namespace

// Plays all pages over one another. Each call starts with a fresh state and no fonts, but the page
// is not cleared, so it adds to what was drawn before.
std::vector<std::string> Play(const pxltok::Result& r, Page& page) {
    if (!page.Surface()) return {"no page surface"};
    return Player(page).Run(r, -1);
}

// An index past the last page draws nothing and still gathers the fonts.
std::vector<std::string> PlayPage(const pxltok::Result& r, int pageIndex, Page& page) {
    if (!page.Surface()) return {"no page surface"};
    return Player(page).Run(r, pageIndex);
}

}  // namespace pxlplayer
