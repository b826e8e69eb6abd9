// Text of the device context: the font realised for the DC's LOGFONTW at the
// device's resolution and mapping, TextOutW / ExtTextOutW (alignment, lpDx,
// opaque and clipping rectangles, underline and strike-out, glyph outlines
// inside a path bracket), text extents and metrics, and the enumeration of
// the installed families.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dcint.h"
#include "rx/winbase.h"
#include "rx/wstr.h"

namespace rx::gdi::dc {

namespace {

// Counted in UTF-16 units. ExtTextOutW and GetTextExtentPoint32W refuse longer strings, which also
// keeps the 2 * c entries of an ETO_PDY array far below the range of UINT.
constexpr UINT kMaxText = 1u << 20;

// Stops at the array's end as well as at a null, so a name filling all LF_FACESIZE units without a
// terminator is not read past.
std::u16string FaceName(const LOGFONTW& lf) {
    std::u16string s;
    for (int i = 0; i < LF_FACESIZE && lf.lfFaceName[i]; ++i) s.push_back(lf.lfFaceName[i]);
    return s;
}

// Design units to device pixels along the up vector and the baseline.
void Scales(FONTOBJ* pfo, double& vs, double& hs) {
    // The length of each matrix row drops sign and rotation, so a turned or mirrored font still
    // gives positive scales: a row of (0, -0.5) yields 0.5.
    XFORML m = FontTransform(pfo);
    vs = std::hypot(m.eM21, m.eM22);
    hs = std::hypot(m.eM11, m.eM12);
}

// Font measures arrive in device pixels, or in design units that Scales brings to pixels, and are
// divided by the mapping's scale to give logical units. Without an IFIMETRICS only height,
// decoration, aspect and character set are filled; the rest stays zero.
void FillMetrics(const FontHolder& f, const Mapping& m, TEXTMETRICW& tm) {
    FONTOBJ* pfo = f.pfo.get();
    IFIMETRICS* ifi = FONTOBJ_pifi(pfo);
    double vs, hs;
    Scales(pfo, vs, hs);
    // Absolute values keep the metrics positive under a flipped axis, and a scale of zero becomes
    // 1 so that the divisions below stay defined.
    double ay = std::abs(m.sy) > 0 ? std::abs(m.sy) : 1, ax = std::abs(m.sx) > 0 ? std::abs(m.sx) : 1;
    auto ly = [&](double v) { return static_cast<LONG>(std::lround(v / ay)); };
    auto lx = [&](double v) { return static_cast<LONG>(std::lround(v / ax)); };
    tm = TEXTMETRICW{};
    tm.tmAscent = ly(f.ascent);
    tm.tmDescent = ly(f.descent);
    // Added from the rounded parts, so that height equals ascent plus descent exactly for the
    // caller.
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    if (ifi) {
        // What the cell has beyond the em square. A font whose em is higher than its cell would
        // give a negative value, hence the floor at 0.
        tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - ly(ifi->fwdUnitsPerEm * vs));
        tm.tmExternalLeading = std::max<LONG>(0, ly(ifi->fwdMacLineGap * vs));
        tm.tmAveCharWidth = lx(ifi->fwdAveCharWidth * hs);
        tm.tmMaxCharWidth = lx(ifi->fwdMaxCharInc * hs);
        tm.tmFirstChar = ifi->wcFirstChar;
        tm.tmLastChar = ifi->wcLastChar;
        tm.tmDefaultChar = ifi->wcDefaultChar;
        tm.tmBreakChar = ifi->wcBreakChar;
        // Either source may mark the font as fixed. The bit named TMPF_FIXED_PITCH has the reverse
        // sense in Win32: it is set for variable pitch, so a fixed font leaves it out.
        bool fixed = (ifi->flInfo & FM_INFO_CONSTANT_WIDTH) || (ifi->jWinPitchAndFamily & 3) == FIXED_PITCH;
        tm.tmPitchAndFamily = static_cast<BYTE>((ifi->jWinPitchAndFamily & 0xF0) | TMPF_VECTOR | TMPF_TRUETYPE |
                                                (fixed ? 0 : TMPF_FIXED_PITCH));
        // Emboldening is synthesised on a lighter face, so the face's own weight would
        // under-report what is drawn.
        tm.tmWeight = (pfo->flFontType & FO_SIM_BOLD) ? FW_BOLD : ifi->usWinWeight;
        tm.tmItalic = (f.lf.lfItalic || (ifi->fsSelection & FM_SEL_ITALIC)) ? 1 : 0;
    }
    tm.tmUnderlined = f.lf.lfUnderline ? 1 : 0;
    tm.tmStruckOut = f.lf.lfStrikeOut ? 1 : 0;
    tm.tmDigitizedAspectX = f.dpi.cx;
    tm.tmDigitizedAspectY = f.dpi.cy;
    tm.tmCharSet = FontCharSet(pfo);
}

// Appends a glyph outline (28.4, relative to the glyph origin) to a path.
void AppendOutline(DevPath& out, PATHOBJ* ppo, POINTFIX at) {
    // Rewinds the enumeration first. The record delivered together with a FALSE return is still
    // handled, which is why the loop tests at its end; the continue for an empty record also goes
    // through that test.
    PATHOBJ_vEnumStart(ppo);
    PATHDATA pd{};
    BOOL more;
    do {
        more = PATHOBJ_bEnum(ppo, &pd);
        if (!pd.count || !pd.pptfx) continue;
        auto q = [&](ULONG i) { return POINTFIX{pd.pptfx[i].x + at.x, pd.pptfx[i].y + at.y}; };
        ULONG i = 0;
        // The first point of a new subpath is consumed as the move, and the rest are segments. A
        // Bézier record of 7 points gives one move and two curves, from points 1-3 and 4-6. A
        // record without the flag carries on from the current point.
        if (pd.flags & PD_BEGINSUBPATH) out.moveTo(q(i++));
        if (pd.flags & PD_BEZIERS) {
            for (; i + 2 < pd.count; i += 3) out.bezierTo(q(i), q(i + 1), q(i + 2));
        } else {
            for (; i < pd.count; ++i) out.lineTo(q(i));
        }
        if ((pd.flags & PD_ENDSUBPATH) && (pd.flags & PD_CLOSEFIGURE)) out.close();
    } while (more);
}

// The result of Place, shared by drawing, path building and NoteInk so that all three put the
// glyphs at the same pixels. An empty dx means that the caller gave no lpDx.
struct Placed {
    POINTL origin{0, 0};   // first glyph origin, page pixels
    std::vector<LONG> dx;  // device advances
    double advance = 0;    // along the baseline, pixels
    // In logical units, unlike the other members. It is computed for every string, but ExtTextOutW
    // stores it only when updateCp is set.
    POINT newCur{0, 0};
    bool updateCp = false;
};

// Where the string starts for the DC's alignment.
Placed Place(DcObj& dc, const FontHolder& f, int x, int y, const WCHAR* text, UINT c, const INT* lpDx, bool pdy,
             bool glyphIndices) {
    // The reference point is mapped to pixels, then shifted along the font's up vector for
    // vertical alignment and along its baseline for horizontal alignment. Working with the two
    // vectors makes the same steps serve rotated text.
    Placed p;
    Mapping m(dc.st);
    UINT align = dc.st.textAlign;
    p.updateCp = (align & TA_UPDATECP) != 0;
    // With TA_UPDATECP the x and y arguments are ignored and the string starts at the current
    // position.
    double rx = p.updateCp ? dc.st.cur.x : x, ry = p.updateCp ? dc.st.cur.y : y;
    double ox = m.x(rx), oy = m.y(ry);
    double bx, by, ux, uy;
    FontBaseline(f.pfo.get(), &bx, &by, &ux, &uy);
    if (lpDx) {
        double sum = 0;
        for (UINT i = 0; i < c; ++i) {
            // Each advance is rounded on its own and the rounded values are summed, so the total
            // agrees with the glyph positions: two advances of 5 at scale 1.5 become 8 + 8 = 16,
            // not 15. With pairs, the x advance sits at the even index.
            LONG d = static_cast<LONG>(std::lround(lpDx[pdy ? 2 * i : i] * std::abs(m.sx)));
            p.dx.push_back(d);
            sum += d;
        }
        p.advance = sum;
    } else {
        POINTFIX vec{0, 0};
        StringAdvance(f.pfo.get(), text, c, glyphIndices, &vec);
        // The advance vector is in 28.4 fixed point, hence the 16. Its length is the advance
        // whatever direction the baseline takes.
        p.advance = std::hypot(vec.x / 16.0, vec.y / 16.0);
    }
    double advx = p.advance * bx, advy = p.advance * by;
    // TA_BASELINE contains the TA_BOTTOM bit, so the full mask has to be compared first. On the
    // baseline the mapped point is already the glyph origin; for bottom it moves up by the
    // descent, for top down by the ascent.
    if ((align & TA_BASELINE) == TA_BASELINE) {
    } else if (align & TA_BOTTOM) {
        ox += ux * f.descent;
        oy += uy * f.descent;
    } else {
        ox -= ux * f.ascent;
        oy -= uy * f.ascent;
    }
    double endx = rx, endy = ry;
    // TA_CENTER contains the TA_RIGHT bit, so it too is tested first. Centred text leaves the end
    // at the reference point; right and left alignment move it back or forward. Dividing by the
    // signed scale returns to logical units: 100 pixels at scale 2 from x = 10 end at 60 for left,
    // at -40 for right.
    if ((align & TA_CENTER) == TA_CENTER) {
        ox -= advx / 2;
        oy -= advy / 2;
    } else if (align & TA_RIGHT) {
        ox -= advx;
        oy -= advy;
        endx = rx - advx / m.sx;
        endy = ry - advy / m.sy;
    } else {
        endx = rx + advx / m.sx;
        endy = ry + advy / m.sy;
    }
    // Halves round towards positive infinity on both sides of zero, so -2.5 becomes -2 where
    // lround would give -3. The pixel grid thus has no change of rounding at the origin.
    p.origin = POINTL{static_cast<LONG>(std::floor(ox + 0.5)), static_cast<LONG>(std::floor(oy + 0.5))};
    p.newCur = POINT{static_cast<LONG>(std::lround(endx)), static_cast<LONG>(std::lround(endy))};
    return p;
}

}  // namespace

namespace {

constexpr char16_t kCjkFace[] = u"WenQuanYi Micro Hei", kCjkFixedFace[] = u"WenQuanYi Micro Hei Mono";

bool IsCjkFamily(const std::u16string& family) { return family == kCjkFace || family == kCjkFixedFace; }

// The DC's font, or with another face (the CJK face it links to); each kept
// in its own cache slot of the DC.
FontRef RealizeDcFont(DcObj& dc, const char16_t* linkedFace) {
    // Builds the wanted LOGFONTW, returns the cached font if its key still fits, and otherwise
    // matches a file, realises it and replaces the slot. With no font selected, a zeroed LOGFONTW
    // goes to the matcher.
    Mapping m(dc.st);
    LOGFONTW lf = dc.st.font ? dc.st.font->lf : LOGFONTW{};
    if (linkedFace) {
        // The whole array is cleared because the cache compares LOGFONTW bytewise: leftovers of a
        // longer name would count as a difference. The clearing also supplies the terminator.
        std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
        std::memcpy(lf.lfFaceName, linkedFace, std::char_traits<char16_t>::length(linkedFace) * sizeof(char16_t));
        // The face Windows links its interface fonts to (MS UI Gothic) has a
        // character cell as high as its em: a cell height asks the linked
        // face for that em, so that kana and kanji take the size of the
        // interface font they stand beside.
        if (lf.lfHeight > 0) lf.lfHeight = -lf.lfHeight;
    }
    FontRef& cached = linkedFace ? dc.linkedFont : dc.font;
    SIZE dpi{static_cast<LONG>(dc.caps.ulLogPixelsX ? dc.caps.ulLogPixelsX : 96),
             static_cast<LONG>(dc.caps.ulLogPixelsY ? dc.caps.ulLogPixelsY : 96)};
    // In the advanced graphics mode the glyphs follow the mapping: an axis
    // it turns over mirrors the font, and the driver is given the mirrored
    // transform. The compatible mode keeps text upright and left to right.
    const bool advanced = dc.st.graphicsMode == GM_ADVANCED;
    const bool mirrorX = advanced && m.sx < 0, mirrorY = advanced && m.sy < 0;
    // This is the whole cache key. The mapping enters through its scales and mirroring only, so
    // moving an origin keeps the font. Anything further that comes to influence the request below
    // must be compared here too.
    if (cached && std::memcmp(&cached->lf, &lf, sizeof lf) == 0 && cached->sx == m.sx && cached->sy == m.sy &&
        cached->mirrorX == mirrorX && cached->mirrorY == mirrorY && cached->dpi.cx == dpi.cx &&
        cached->dpi.cy == dpi.cy)
        return cached;
    LONG weight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
    std::optional<FontMatch> match =
        MatchFont(FaceName(lf), weight, lf.lfItalic != 0, lf.lfCharSet, lf.lfPitchAndFamily);
    if (!match) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    FontSpec req;
    req.path = match->file.path;
    req.faceIndex = match->file.faceIndex;
    // The lower bound keeps a tiny font from rounding to 0: height 3 at scale 0.1 is 0.3 pixels
    // and becomes 1.
    auto clampPx = [](double v) { return static_cast<LONG>(std::clamp(std::lround(v), 1L, 16000L)); };
    if (lf.lfHeight) {
        LONG h = clampPx(std::abs(static_cast<double>(lf.lfHeight)) * std::abs(m.sy));
        // The sign says what the height measures, em when negative and cell when positive, so it
        // is carried over from the LOGFONTW and not from the mapping: -12 at scale 1.5 asks for
        // -18.
        req.height = lf.lfHeight < 0 ? -h : h;
    }
    if (lf.lfWidth) req.width = clampPx(std::abs(static_cast<double>(lf.lfWidth)) * std::abs(m.sx));
    req.escapement = lf.lfEscapement % 3600;
    req.simBold = match->simBold;
    req.simItalic = match->simItalic;
    req.charSet = lf.lfCharSet;
    req.logResPpi = dpi;
    req.mirrorX = mirrorX;
    req.mirrorY = mirrorY;
    FontPtr pfo = RealizeFont(req);
    if (!pfo) return nullptr;
    auto f = std::make_shared<FontHolder>();
    f->lf = lf;
    f->sx = m.sx;
    f->sy = m.sy;
    f->mirrorX = mirrorX;
    f->mirrorY = mirrorY;
    f->dpi = dpi;
    // Has to come before pfo is moved into the holder, after which the local pointer is null.
    FontVerticalMetrics(pfo.get(), &f->ascent, &f->descent);
    f->cjkFace = IsCjkFamily(match->file.family);
    f->pfo = std::move(pfo);
    // Stored only once the font is complete, so a failed match or realisation leaves the slot's
    // previous font in place.
    cached = f;
    return f;
}

}  // namespace

// Metrics, face name and character widths come through here and so describe the DC's own font,
// even where strings are drawn with the linked face.
FontRef DcFont(DcObj& dc) { return RealizeDcFont(dc, nullptr); }

// Chooses one font for the whole string: a single unit from 0x2E80 up sends its Latin letters to
// the linked face as well. Drawing and GetTextExtentPoint32W both ask here, so measured and drawn
// widths use the same font. Glyph indices stay with the DC's font, since they have meaning only
// within it. If the linked face cannot be realised, the DC's font serves.
FontRef TextFont(DcObj& dc, const WCHAR* text, UINT count, bool glyphIndices) {
    FontRef font = DcFont(dc);
    if (!font || font->cjkFace || dc.isPrinter || glyphIndices || !text) return font;
    bool cjk = false;
    for (UINT i = 0; i < count && !cjk; ++i) cjk = text[i] >= 0x2E80;  // kana, kanji, full-width forms
    if (!cjk) return font;
    const bool fixed = (font->lf.lfPitchAndFamily & 3) == FIXED_PITCH;
    FontRef linked = RealizeDcFont(dc, fixed ? kCjkFixedFace : kCjkFace);
    return linked ? linked : font;
}

// Tells the draw watcher where the string's ink lands: the union of its
// glyphs' bitmaps, device pixels.
static void NoteInk(HDC hdc, const FontHolder& font, const Placed& pl, const WCHAR* text, UINT c, bool glyphs,
             const Region& clip) {
    StringSpec ss;
    ss.font = font.pfo.get();
    ss.text = text;
    ss.count = c;
    ss.glyphIndices = glyphs;
    ss.origin = pl.origin;
    ss.dx = pl.dx.empty() ? nullptr : pl.dx.data();
    StrPtr str = CreateString(ss);
    if (!str || !str->pgp) return;
    RECTL ink{0, 0, 0, 0};
    bool any = false;
    // The flag any lets the first glyph set the rectangle; a union with the initial zero rectangle
    // would stretch the ink to the device origin. Glyphs without a bitmap, or with an empty one,
    // add nothing.
    for (ULONG i = 0; i < str->cGlyphs; ++i) {
        HGLYPH hg = str->pgp[i].hg;
        PVOID pv = nullptr;
        if (FONTOBJ_cGetGlyphs(font.pfo.get(), FO_GLYPHBITS, 1, &hg, &pv) != 1 || !pv) continue;
        const GLYPHBITS* gb = static_cast<GLYPHDATA*>(pv)->gdf.pgb;
        if (!gb || gb->sizlBitmap.cx <= 0 || gb->sizlBitmap.cy <= 0) continue;
        const LONG left = str->pgp[i].ptl.x + gb->ptlOrigin.x, top = str->pgp[i].ptl.y + gb->ptlOrigin.y;
        const RECTL g{left, top, left + gb->sizlBitmap.cx, top + gb->sizlBitmap.cy};
        ink = any ? RECTL{MinL(ink.left, g.left), MinL(ink.top, g.top), MaxL(ink.right, g.right),
                          MaxL(ink.bottom, g.bottom)}
                  : g;
        any = true;
    }
    if (any) NoteDrawn(hdc, text, c, ink, clip);
}

}  // namespace rx::gdi::dc

using namespace rx::gdi;
using namespace rx::gdi::dc;

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c, const INT* lpDx) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return FALSE;
    if ((c && !lpString) || c > kMaxText || !SaneCoord(x) || !SaneCoord(y) ||
        (lprect && (!SaneCoord(lprect->left) || !SaneCoord(lprect->top) || !SaneCoord(lprect->right) ||
                    !SaneCoord(lprect->bottom)))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // An ETO_PDY array holds two entries per character. The length was checked above, before this
    // loop relies on it.
    if (lpDx) {
        for (UINT i = 0; i < ((options & ETO_PDY) ? 2 * c : c); ++i)
            if (!SaneCoord(lpDx[i])) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
    }
    Mapping m(dc->st);
    std::optional<RECTL> rect;
    if (lprect && (options & (ETO_OPAQUE | ETO_CLIPPED)))
        rect = m.rect(lprect->left, lprect->top, lprect->right, lprect->bottom);
    Region clip = DcClip(*dc);
    if (rect && (options & ETO_CLIPPED)) clip = clip.intersect(*rect);
    // Handled before a font is sought, so filling a rectangle works without one and leaves the
    // current position alone.
    if (c == 0) {
        // Nothing but the opaque rectangle.
        if (!rect || !(options & ETO_OPAQUE) || dc->inPath) return TRUE;
        BrushSpec bk;
        bk.kind = BrushSpec::Solid;
        bk.color = dc->st.bkColor;
        bk.dither = false;
        RECTL rc = *rect;
        POINTL org{dc->st.brushOrg.x, dc->st.brushOrg.y};
        return Submit(*dc, [=](const Target& t) { return OpPatBlt(t, rc, clip, bk, org, 0xF0F0); });
    }
    bool glyphs = (options & ETO_GLYPH_INDEX) != 0;
    FontRef font = TextFont(*dc, lpString, c, glyphs);
    if (!font) return FALSE;
    Placed pl = Place(*dc, *font, x, y, lpString, c, lpDx, (options & ETO_PDY) != 0, glyphs);
    if (pl.updateCp) dc->st.cur = pl.newCur;
    // Inside a path no ink reaches the surface, so the watcher is not told.
    if (!dc->inPath && DrawWatched(hdc)) NoteInk(hdc, *font, pl, lpString, c, glyphs, clip);
    if (dc->inPath) {
        // Glyph outlines join the path.
        StringSpec ss;
        ss.font = font->pfo.get();
        ss.text = lpString;
        ss.count = c;
        ss.glyphIndices = glyphs;
        ss.origin = pl.origin;
        ss.dx = pl.dx.empty() ? nullptr : pl.dx.data();
        StrPtr str = CreateString(ss);
        if (!str) return FALSE;
        for (ULONG i = 0; i < str->cGlyphs; ++i) {
            const GLYPHPOS& gp = str->pgp[i];
            HGLYPH hg = gp.hg;
            PVOID pv = nullptr;
            if (FONTOBJ_cGetGlyphs(font->pfo.get(), FO_PATHOBJ, 1, &hg, &pv) != 1 || !pv) continue;
            auto* gd = static_cast<GLYPHDATA*>(pv);
            // Glyph positions are whole pixels and outlines are 28.4, so pixel 10 becomes 160
            // before the two are added.
            if (gd->gdf.ppo) AppendOutline(dc->path, gd->gdf.ppo, POINTFIX{gp.ptl.x * 16, gp.ptl.y * 16});
        }
        return TRUE;
    }
    TextSpec req;
    req.font = font;
    req.text.assign(lpString, c);
    req.glyphIndices = glyphs;
    req.dx = pl.dx;
    req.origin = pl.origin;
    req.color = dc->st.textColor;
    req.bkColor = dc->st.bkColor;
    // An opaque rectangle takes the place of the background mode, which is consulted only when no
    // such rectangle was given.
    if (rect && (options & ETO_OPAQUE))
        req.opaque = *rect;
    else
        req.opaqueBackground = dc->st.bkMode == OPAQUE;
    req.brushOrg = POINTL{dc->st.brushOrg.x, dc->st.brushOrg.y};
    // Underline and strike-out along a horizontal baseline.
    double bx, by, ux, uy;
    FontBaseline(font->pfo.get(), &bx, &by, &ux, &uy);
    IFIMETRICS* ifi = FONTOBJ_pifi(font->pfo.get());
    // The tolerance absorbs rounding in the baseline vector. Text turned by 180 degrees passes as
    // well, with bx negative.
    if (ifi && (font->lf.lfUnderline || font->lf.lfStrikeOut) && std::abs(by) < 1e-9) {
        double vs, hs;
        Scales(font->pfo.get(), vs, hs);
        // Reversed text runs leftwards from its origin: origin 200 with an advance of 50 covers
        // 150 to 200. The bars need left below right in both cases.
        LONG left = bx > 0 ? pl.origin.x : pl.origin.x - static_cast<LONG>(std::lround(pl.advance));
        LONG right = left + static_cast<LONG>(std::lround(pl.advance));
        auto bar = [&](FWORD pos, FWORD size) {
            // At least one pixel, or thin bars would vanish at small sizes. Positions count
            // upwards from the baseline while device y grows downwards, hence the subtraction:
            // -100 units at scale 0.02 put the bar 2 pixels below the baseline.
            LONG h = std::max<LONG>(1, static_cast<LONG>(std::lround(size * vs)));
            LONG top = pl.origin.y - static_cast<LONG>(std::lround(pos * vs));
            req.extra.push_back(RECTL{left, top, right, top + h});
        };
        if (font->lf.lfUnderline) bar(ifi->fwdUnderscorePosition, ifi->fwdUnderscoreSize);
        if (font->lf.lfStrikeOut) bar(ifi->fwdStrikeoutPosition, ifi->fwdStrikeoutSize);
    }
    // Font, text and advances are held by value in the request, so the operation refers neither to
    // the caller's buffers nor to this frame.
    return Submit(*dc, [req, clip](const Target& t) { return OpTextOut(t, req, clip); });
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c) {
    if (c < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return ExtTextOutW(hdc, x, y, 0, nullptr, lpString, static_cast<UINT>(c), nullptr);
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, SIZE* psizl) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return FALSE;
    if (!psizl || c < 0 || (c && !lpString) || static_cast<UINT>(c) > kMaxText) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FontRef font = TextFont(*dc, lpString, static_cast<UINT>(c), false);
    if (!font) return FALSE;
    Mapping m(dc->st);
    POINTFIX vec{0, 0};
    StringAdvance(font->pfo.get(), lpString, static_cast<ULONG>(c), false, &vec);
    double adv = std::hypot(vec.x / 16.0, vec.y / 16.0);
    psizl->cx = static_cast<LONG>(std::lround(adv / std::abs(m.sx)));
    // Rounded once from the sum, while tmHeight adds two rounded parts. Ascent 21 and descent 7 at
    // scale 2 give 14 here and 11 + 4 = 15 there.
    psizl->cy = static_cast<LONG>(std::lround((font->ascent + font->descent) / std::abs(m.sy)));
    return TRUE;
}

BOOL GetTextExtentPointW(HDC hdc, LPCWSTR lpString, int c, SIZE* lpsz) {
    return GetTextExtentPoint32W(hdc, lpString, c, lpsz);
}

BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* lptm) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return FALSE;
    if (!lptm) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FontRef font = DcFont(*dc);
    if (!font) return FALSE;
    FillMetrics(*font, Mapping(dc->st), *lptm);
    return TRUE;
}

int GetTextFaceW(HDC hdc, int c, LPWSTR lpName) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return 0;
    FontRef font = DcFont(*dc);
    IFIMETRICS* ifi = font ? FONTOBJ_pifi(font->pfo.get()) : nullptr;
    if (!ifi) return 0;
    // dpwszFamilyName is a byte offset from the start of the structure, hence the step through a
    // byte pointer. The name is that of the realised font, which can differ from the one
    // requested.
    const auto* name = reinterpret_cast<const WCHAR*>(reinterpret_cast<const uint8_t*>(ifi) + ifi->dpwszFamilyName);
    std::u16string face(name);
    // Asking for the size comes before the check of c, so a null buffer may go with a count of 0.
    // The terminator is included here and in the result below: a 5-letter name gives 6, or 4 when
    // c is 4.
    if (!lpName) return static_cast<int>(face.size() + 1);
    if (c <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    rx::WCopy(lpName, static_cast<size_t>(c), face);
    return static_cast<int>(std::min(face.size(), static_cast<size_t>(c - 1)) + 1);
}

BOOL GetCharWidth32W(HDC hdc, UINT iFirst, UINT iLast, INT* lpBuffer) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return FALSE;
    // The order is tested before the unsigned subtraction, which would wrap for a reversed range.
    // Both ends are inclusive, so lpBuffer needs iLast - iFirst + 1 entries.
    if (!lpBuffer || iLast < iFirst || iLast - iFirst > 0x10FFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FontRef font = DcFont(*dc);
    if (!font) return FALSE;
    Mapping m(dc->st);
    for (UINT ch = iFirst; ch <= iLast; ++ch) {
        FIX adv = GlyphAdvance(font->pfo.get(), GlyphOfChar(font->pfo.get(), ch));
        lpBuffer[ch - iFirst] = static_cast<INT>(std::lround(adv / 16.0 / std::abs(m.sx)));
    }
    return TRUE;
}

int EnumFontFamiliesW(HDC hdc, LPCWSTR lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return 0;
    if (!lpProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::vector<FontFile> fonts = InstalledFonts();
    // Points into fonts, which must therefore stay unchanged until the callbacks are done.
    std::vector<const FontFile*> chosen;
    if (lpLogfont && *lpLogfont) {
        for (const FontFile& f : fonts)
            if (rx::WIEquals(f.family, lpLogfont)) chosen.push_back(&f);
    } else {
        // One face per family: the regular one when there is one.
        for (const FontFile& f : fonts) {
            auto it = std::find_if(chosen.begin(), chosen.end(),
                                   [&](const FontFile* c) { return rx::WIEquals(c->family, f.family); });
            // The first face found stands for its family until an upright one of normal weight
            // replaces it in place, which keeps the order of families. Bold, Regular, Italic ends
            // as Regular.
            if (it == chosen.end())
                chosen.push_back(&f);
            else if ((*it)->weight != FW_NORMAL || (*it)->italic) {
                if (f.weight == FW_NORMAL && !f.italic) *it = &f;
            }
        }
    }
    // Stays 1 when no face matches or none can be realised; otherwise the last callback's value is
    // returned.
    int result = 1;
    Mapping m(dc->st);
    // A 12-point em in pixels, 16 at 96 dpi. It is passed on as a negative height, to mean the em
    // and not the cell.
    LONG em = static_cast<LONG>(std::lround(12.0 * (dc->caps.ulLogPixelsY ? dc->caps.ulLogPixelsY : 96) / 72.0));
    for (const FontFile* f : chosen) {
        FontSpec req;
        req.path = f->path;
        req.faceIndex = f->faceIndex;
        req.height = -em;
        req.logResPpi = SIZE{static_cast<LONG>(dc->caps.ulLogPixelsX), static_cast<LONG>(dc->caps.ulLogPixelsY)};
        FontPtr pfo = RealizeFont(req);
        if (!pfo) continue;
        FontHolder h;
        h.pfo = std::move(pfo);
        h.dpi = req.logResPpi;
        FontVerticalMetrics(h.pfo.get(), &h.ascent, &h.descent);
        ENUMLOGFONTW elf{};
        NEWTEXTMETRICW ntm{};
        FillMetrics(h, m, ntm);
        IFIMETRICS* ifi = FONTOBJ_pifi(h.pfo.get());
        elf.elfLogFont.lfHeight = ntm.tmHeight;
        elf.elfLogFont.lfWidth = ntm.tmAveCharWidth;
        elf.elfLogFont.lfWeight = f->weight;
        elf.elfLogFont.lfItalic = f->italic ? 1 : 0;
        elf.elfLogFont.lfCharSet = ntm.tmCharSet;
        elf.elfLogFont.lfOutPrecision = OUT_TT_PRECIS;
        // The pitch is built from the file's own flag, since the pitch bit in tmPitchAndFamily has
        // the opposite sense and cannot be copied.
        elf.elfLogFont.lfPitchAndFamily = static_cast<BYTE>((ifi ? ifi->jWinPitchAndFamily & 0xF0 : 0) |
                                                            (f->fixedPitch ? FIXED_PITCH : VARIABLE_PITCH));
        rx::WCopy(elf.elfLogFont.lfFaceName, LF_FACESIZE, f->family);
        const char16_t* style =
            f->weight >= FW_SEMIBOLD ? (f->italic ? u"Bold Italic" : u"Bold") : (f->italic ? u"Italic" : u"Regular");
        rx::WCopy(elf.elfStyle, LF_FACESIZE, style);
        rx::WCopy(elf.elfFullName, LF_FULLFACESIZE, f->family + u" " + style);
        ntm.ntmFlags = (f->italic ? NTM_ITALIC : 0) | (f->weight >= FW_SEMIBOLD ? NTM_BOLD : 0) |
                       (!f->italic && f->weight < FW_SEMIBOLD ? NTM_REGULAR : 0);
        // These three are in the font's design units and do not depend on the size realised or on
        // the DC's mapping.
        ntm.ntmSizeEM = ifi ? static_cast<UINT>(ifi->fwdUnitsPerEm) : 2048;
        ntm.ntmCellHeight = ifi ? static_cast<UINT>(ifi->fwdWinAscender + ifi->fwdWinDescender) : 0;
        ntm.ntmAvgWidth = ifi ? static_cast<UINT>(ifi->fwdAveCharWidth) : 0;
        // Both structures live only for this round of the loop, so the callback must copy what it
        // wants to keep. A return of 0 ends the enumeration and becomes the result.
        result = lpProc(&elf.elfLogFont, &ntm, TRUETYPE_FONTTYPE, lParam);
        if (!result) break;
    }
    return result;
}
