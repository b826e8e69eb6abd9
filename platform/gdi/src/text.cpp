// String objects (STROBJ) and EngTextOut: glyph positions along the font's
// baseline, enumeration in batches, the string's code page, and text
// drawn from glyph bitmaps with the foreground brush over an optional
// opaque rectangle.
#include <algorithm>
#include <limits>
#include <cmath>

#include "objects.h"
#include "rx/winbase.h"

namespace rx::gdi {

namespace {
// Owns the live strings, keyed by their STROBJ address. StrDeleter removes an entry through the
// same key.
Registry<STROBJ, Str>& Strs() {
    static Registry<STROBJ, Str> r;
    return r;
}

// Batch size of STROBJ_bEnum when the string has no pgp: 70 glyphs arrive as 32, 32 and 6.
constexpr ULONG kEnumBatch = 32;

// Code points of a UTF-16 string (one glyph each), or the glyph indices.
std::vector<char32_t> Units(const WCHAR* text, ULONG count, bool glyphIndices) {
    std::vector<char32_t> out;
    out.reserve(count);
    for (ULONG i = 0; i < count; ++i) {
        char32_t c = text[i];
        // Glyph indices are exempt because an index may happen to fall in the surrogate range. An
        // unpaired surrogate is passed on as a unit of its own.
        if (!glyphIndices && c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back(c);
    }
    return out;
}

// Character sets without an entry give 0, the same value STROBJ_dwGetCodePage returns for an
// unknown string.
DWORD CodePageOfCharSet(BYTE cs) {
    switch (cs) {
    case ANSI_CHARSET: return 1252;
    case SYMBOL_CHARSET: return 42;
    case SHIFTJIS_CHARSET: return 932;
    case HANGEUL_CHARSET: return 949;
    case GB2312_CHARSET: return 936;
    case CHINESEBIG5_CHARSET: return 950;
    case JOHAB_CHARSET: return 1361;
    case HEBREW_CHARSET: return 1255;
    case ARABIC_CHARSET: return 1256;
    case GREEK_CHARSET: return 1253;
    case TURKISH_CHARSET: return 1254;
    case VIETNAMESE_CHARSET: return 1258;
    case THAI_CHARSET: return 874;
    case EASTEUROPE_CHARSET: return 1250;
    case RUSSIAN_CHARSET: return 1251;
    case BALTIC_CHARSET: return 1257;
    case MAC_CHARSET: return 10000;
    case OEM_CHARSET: return 437;
    default: return 0;
    }
}

// Collects the pixels of glyph bitmaps.
void AddGlyph(SpanCollector& col, const GLYPHBITS* gb, bool gray, LONG ox, LONG oy, RECTL& box) {
    LONG cx = gb->sizlBitmap.cx, cy = gb->sizlBitmap.cy;
    LONG left = ox + gb->ptlOrigin.x, top = oy + gb->ptlOrigin.y;
    // Rows are padded only to whole bytes: a glyph 10 pixels wide takes 10 bytes per row in gray
    // and 2 in monochrome.
    size_t rowBytes = gray ? static_cast<size_t>(cx) : (static_cast<size_t>(cx) + 7) / 8;
    const BYTE* bits = gb->aj;
    bool any = false;
    for (LONG y = 0; y < cy && !gray; ++y) {
        // One bit per pixel: empty and full bytes are passed whole.
        const BYTE* row = bits + rowBytes * y;
        // The leftmost pixel is the highest bit, so pixel 9 is bit 6 of the second byte.
        auto on = [&](LONG i) { return ((row[i >> 3] >> (7 - (i & 7))) & 1) != 0; };
        LONG x = 0;
        while (x < cx) {
            // The shortcut needs all eight pixels inside the row; a partial last byte is tested
            // pixel by pixel, so its padding bits have no influence.
            if ((x & 7) == 0 && x + 8 <= cx && row[x >> 3] == 0) {
                x += 8;
                continue;
            }
            if (!on(x)) {
                ++x;
                continue;
            }
            // Spans are half-open: a row byte of 0x3C starts a run at 2 and ends it at 6.
            LONG start = x++;
            while (x < cx) {
                if ((x & 7) == 0 && x + 8 <= cx && row[x >> 3] == 0xFF) {
                    x += 8;
                    continue;
                }
                if (!on(x)) break;
                ++x;
            }
            col.add(top + y, left + start, left + x);
            any = true;
        }
    }
    for (LONG y = 0; y < cy && gray; ++y) {   // 8-bit coverage: covered from half on
        const BYTE* row = bits + rowBytes * y;
        LONG x = 0;
        while (x < cx) {
            if (row[x] < 128) {
                ++x;
                continue;
            }
            LONG start = x;
            while (x < cx && row[x] >= 128) ++x;
            col.add(top + y, left + start, left + x);
            any = true;
        }
    }
    // The box grows by the glyph's whole rectangle, not just its set pixels. A blank glyph such as
    // a space leaves it alone, so it stays inverted when nothing is drawn.
    if (any) {
        box.left = std::min(box.left, left);
        box.top = std::min(box.top, top);
        box.right = std::max(box.right, left + cx);
        box.bottom = std::max(box.bottom, top + cy);
    }
}

}  // namespace

Str* FindStr(const STROBJ* pstro) { return Strs().find(pstro); }

void StrDeleter::operator()(STROBJ* p) const { Strs().remove(p); }

// Sums the advances in floating point and rounds once at the end, so rounding errors do not add
// up. Glyphs without data add nothing. The result is the length along the baseline, so advances of
// 30 across and 40 down give 50.
LONG StringAdvance(FONTOBJ* pfo, const WCHAR* text, ULONG count, bool glyphIndices, POINTFIX* vec) {
    if (!FindFont(pfo) || (count && !text)) return 0;
    double x = 0, y = 0;
    for (char32_t c : Units(text, count, glyphIndices)) {
        const GLYPHDATA* gd = GlyphDataOf(pfo, glyphIndices ? static_cast<HGLYPH>(c) : GlyphOfChar(pfo, c));
        if (!gd) continue;
        // ptqD has 32 fraction bits; dividing by 2^32 gives pixels.
        x += gd->ptqD.x / 4294967296.0;
        y += gd->ptqD.y / 4294967296.0;
    }
    // FIX has 4 fraction bits, so 10.5 pixels become 168.
    if (vec) *vec = POINTFIX{static_cast<FIX>(std::lround(x * 16)), static_cast<FIX>(std::lround(y * 16))};
    return static_cast<LONG>(std::lround(std::hypot(x, y)));
}

StrPtr CreateString(const StringSpec& req) {
    // Positions stay far inside the 32-bit range, glyph extents included.
    constexpr LONG kLimit = 1 << 30;
    if (!FindFont(req.font) || (req.count && !req.text) || req.count > (1u << 24) || std::abs(req.origin.x) > kLimit ||
        std::abs(req.origin.y) > kLimit) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Comes before the loop below, which fetches glyph data and keeps its pgb pointers in s->defs.
    TrimGlyphCache(req.font);
    auto s = std::make_unique<Str>();
    s->font = req.font;
    // The string keeps its own copy because pwszOrg points into it. The empty literal stands in
    // for a null text, which is accepted when count is 0.
    s->text.assign(req.text ? req.text : u"", req.count);
    s->givePositions = req.positions;
    std::vector<char32_t> units = Units(req.text, req.count, req.glyphIndices);
    double bx, by, ux, uy;
    FontBaseline(req.font, &bx, &by, &ux, &uy);
    double px = 0, py = 0;   // offset from the origin, pixels
    bool fixedInc = true;
    FIX inc = -1;
    // Both vectors get their final size here. Each pgdf points into defs and pgp points into
    // glyphs, so growing either one later would leave those pointers dangling.
    s->glyphs.resize(units.size());
    s->defs.resize(units.size());
    // dx entries follow the characters of the string (surrogate pairs take two).
    size_t ci = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        HGLYPH hg = req.glyphIndices ? static_cast<HGLYPH>(units[i]) : GlyphOfChar(req.font, units[i]);
        const GLYPHDATA* gd = GlyphDataOf(req.font, hg);
        GLYPHPOS& gp = s->glyphs[i];
        gp.hg = hg;
        // Each position is rounded from the exact running sum: advances of 10.4 place glyphs at 0,
        // 10, 21 and 31 instead of drifting.
        gp.ptl = POINTL{req.origin.x + static_cast<LONG>(std::lround(px)), req.origin.y + static_cast<LONG>(std::lround(py))};
        s->defs[i].pgb = gd ? gd->gdf.pgb : nullptr;
        gp.pgdf = &s->defs[i];
        double ax, ay;
        // A caller's dx replaces the glyph's own advance and is laid along the baseline direction,
        // so it also works for rotated text.
        if (req.dx) {
            ax = req.dx[ci] * bx;
            ay = req.dx[ci] * by;
        } else if (gd) {
            ax = gd->ptqD.x / 4294967296.0;
            ay = gd->ptqD.y / 4294967296.0;
        } else {
            ax = ay = 0;
        }
        // When a surrogate pair opens a string of three WCHARs, glyph 0 uses dx[0] and glyph 1
        // uses dx[2].
        ci += (!req.glyphIndices && units[i] >= 0x10000) ? 2 : 1;
        // Failing here leaves nothing behind, since the string joins the registry only in the last
        // step.
        if (std::abs(px + ax) > kLimit || std::abs(py + ay) > kLimit) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        FIX d = gd ? gd->fxD : 0;
        // A negative inc means no glyph has been seen yet. The advance counts as fixed only if the
        // glyphs agree and it is a whole pixel: 160 passes, 168 (10.5 pixels) does not.
        if (inc < 0) inc = d;
        if (d != inc || (d & 15)) fixedInc = false;
        px += ax;
        py += ay;
    }
    FLONG fl = 0;
    if (!req.dx) fl |= SO_FLAG_DEFAULT_PLACEMENT;
    if (req.glyphIndices) fl |= SO_GLYPHINDEX_TEXTOUT;
    // The baseline components are doubles, hence the tolerance. A slanted baseline gets neither
    // the horizontal nor the vertical flag.
    if (std::abs(by) < 1e-9) {
        fl |= SO_HORIZONTAL;
        if (bx < 0) fl |= SO_REVERSED;
    } else if (std::abs(bx) < 1e-9) {
        fl |= SO_VERTICAL;
        if (by < 0) fl |= SO_REVERSED;
    }
    s->cGlyphs = static_cast<ULONG>(units.size());
    s->flAccel = fl;
    // A non-zero value promises one constant whole-pixel advance along an axis, here 160 >> 4 =
    // 10. Otherwise 0 is stored and the positions have to be used.
    s->ulCharInc = (fixedInc && !req.dx && (fl & (SO_HORIZONTAL | SO_VERTICAL)) && inc > 0) ? static_cast<ULONG>(inc >> 4) : 0;
    // Background: from the origin to the end of the string, ascender to descender.
    LONG asc, desc;
    FontVerticalMetrics(req.font, &asc, &desc);
    // The four corners, relative to the origin. With an up vector of (0, -1), ascender 12,
    // descender 4 and px = 50 they span 0 to 50 across and -12 to 4 down. Taking minimum and
    // maximum also covers rotated text.
    double cx[4] = {ux * asc, ux * asc + px, -ux * desc, -ux * desc + px};
    double cy[4] = {uy * asc, uy * asc + py, -uy * desc, -uy * desc + py};
    s->rclBkGround = RECTL{req.origin.x + static_cast<LONG>(std::floor(*std::min_element(cx, cx + 4))),
                           req.origin.y + static_cast<LONG>(std::floor(*std::min_element(cy, cy + 4))),
                           req.origin.x + static_cast<LONG>(std::ceil(*std::max_element(cx, cx + 4))),
                           req.origin.y + static_cast<LONG>(std::ceil(*std::max_element(cy, cy + 4)))};
    // A null pgp is what switches STROBJ_bEnum to batches.
    s->pgp = req.positions ? s->glyphs.data() : nullptr;
    s->pwszOrg = s->text.data();
    return StrPtr(Strs().add(std::move(s)));
}

}  // namespace rx::gdi

using namespace rx::gdi;

void STROBJ_vEnumStart(STROBJ* pstro) {
    // A finished enumeration leaves enumPos at the end, so call this before going through the
    // string again.
    if (Str* s = FindStr(pstro)) s->enumPos = 0;
}

BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos) {
    Str* s = FindStr(pstro);
    if (!s || !pc || !ppgpos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        if (pc) *pc = 0;
        return FALSE;
    }
    if (s->pgp) {
        // Positions given: the whole string is one batch.
        *pc = s->cGlyphs;
        *ppgpos = s->glyphs.data();
        s->enumPos = s->glyphs.size();
        return FALSE;
    }
    // Once the glyphs are used up, a further call yields a count of 0 and FALSE.
    size_t start = std::min(s->enumPos, s->glyphs.size());
    size_t n = std::min<size_t>(kEnumBatch, s->glyphs.size() - start);
    *pc = static_cast<ULONG>(n);
    *ppgpos = s->glyphs.data() + start;
    s->enumPos = start + n;
    // TRUE means more glyphs follow. The last batch comes with FALSE, so a caller must use the
    // batch before testing the result.
    return s->enumPos < s->glyphs.size();
}

DWORD STROBJ_dwGetCodePage(STROBJ* pstro) {
    Str* s = FindStr(pstro);
    if (!s) return 0;
    return CodePageOfCharSet(FontCharSet(s->font));
}

BOOL EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
    Str* s = FindStr(pstro);
    if (!pso || !s || !pfo) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The opaque rectangle is painted first so that the glyphs land on top of it. It uses
    // R2_COPYPEN whatever mix says.
    if (prclOpaque && pboOpaque) {
        RECTL rc = Ordered(*prclOpaque);
        BOOL ok = PaintShape(pso, pco, pboOpaque, pptlOrg, R2_COPYPEN | (R2_COPYPEN << 8), rc,
                             [&](SpanSink& sink, const RECTL& limit) {
                                 RECTL v;
                                 if (!Intersect(rc, limit, v)) return;
                                 // The rows of the rectangle are identical, so one clipped span is
                                 // reused for each.
                                 std::vector<Span> row{Span{v.left, v.right}};
                                 for (LONG y = v.top; y < v.bottom; ++y) sink.row(y, row);
                             });
        if (!ok) return FALSE;
    }
    // Without a foreground brush the call ends successfully after the background.
    if (!pboFore) return TRUE;
    SpanCollector col;
    constexpr LONG kMax = std::numeric_limits<LONG>::max(), kMin = std::numeric_limits<LONG>::min();
    // Starts inverted so that the first min and max take over the real edges; left >= right later
    // shows that nothing was added.
    RECTL box{kMax, kMax, kMin, kMin};
    for (const GLYPHPOS& gp : s->glyphs) {
        bool gray = false;
        // The bitmaps come from pfo, while the glyph handles and positions come from the string.
        const GLYPHBITS* gb = GlyphBitsOf(pfo, gp.hg, &gray);
        if (gb) AddGlyph(col, gb, gray, gp.ptl.x, gp.ptl.y, box);
    }
    // Extra rectangles (underlines, strike-outs) count only on the surface.
    RECTL surface{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy};
    if (prclExtra) {
        // The list ends at an all-zero rectangle, and at most 64 entries are read. Clipping to the
        // surface bounds the number of rows collected for a huge rectangle.
        for (int i = 0; i < 64; ++i) {
            const RECTL& r = prclExtra[i];
            if (!r.left && !r.top && !r.right && !r.bottom) break;
            RECTL o;
            if (!Intersect(Ordered(r), surface, o)) continue;
            for (LONG y = o.top; y < o.bottom; ++y) col.add(y, o.left, o.right);
            box.left = std::min(box.left, o.left);
            box.top = std::min(box.top, o.top);
            box.right = std::max(box.right, o.right);
            box.bottom = std::max(box.bottom, o.bottom);
        }
    }
    if (col.empty() || box.left >= box.right) return TRUE;
    // The low byte of mix serves as both foreground and background mix, so 0x0D07 becomes 0x0707.
    // A low byte of 0 selects R2_COPYPEN.
    return PaintShape(pso, pco, pboFore, pptlOrg, mix & 0xFF ? (mix & 0xFF) | ((mix & 0xFF) << 8) : R2_COPYPEN, box,
                      [&](SpanSink& sink, const RECTL&) { col.emit(sink); });
}
