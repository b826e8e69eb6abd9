// Bitmap font downloads: the 24-byte header with its "BR" segment and class
// 0 characters keyed by the run's UTF-16 codes. At 1:1 the engine's glyph
// bits go out as they are; on a scaled page the glyph outline is drawn at
// the reduced size.
#include <algorithm>
#include <cstring>

#include "pclxl/xltext.h"
#include "pclxl/xlvector.h"
#include "renderfw/glyphfill.h"
#include "pclxl/xlruntime.h"

namespace {

struct BitmapGlyph {
    USHORT code = 0;
    LONG left = 0, top = 0, cx = 0, cy = 0;
    const BYTE* rows = nullptr;      // (cx + 7) / 8 bytes per row, top first
    std::vector<BYTE> own;           // the rows of a scaled glyph
    bool leftOut = false;            // a scaled glyph that could not be drawn
};

bool GlyphBits(FONTOBJ* pfo, HGLYPH hg, BitmapGlyph* pg) {
    GLYPHDATA* pgd = nullptr;
    if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&pgd)) != 1 || !pgd || !pgd->gdf.pgb)
        return false;
    const GLYPHBITS* pgb = pgd->gdf.pgb;
    pg->left = pgb->ptlOrigin.x;
    pg->top = -pgb->ptlOrigin.y;
    pg->cx = pgb->sizlBitmap.cx;
    pg->cy = pgb->sizlBitmap.cy;
    if (pg->cx < 0 || pg->cy < 0 || pg->cx > 0xFFFF || pg->cy > 0xFFFF) return false;
    // The engine's glyph data last only until its next call: the rows are copied.
    const size_t cb = static_cast<size_t>((pg->cx + 7) / 8) * static_cast<size_t>(pg->cy);
    pg->own.assign(pgb->aj, pgb->aj + cb);
    pg->rows = pg->own.data();
    return true;
}

// Draws the outline at the reduced size into the glyph's rows. The kernel
// build has no memory device context: an engine bitmap and an engine path.
bool DrawScaled(XLPDEV* p, PATHOBJ* ppo, const RECTFX& b, LONG s, BitmapGlyph* pg) {
#if defined(RX_NT4_KERNEL)
    const ULONG w = static_cast<ULONG>((b.xRight >> 4) - (b.xLeft >> 4) + 2);
    const ULONG h = static_cast<ULONG>((b.yBottom >> 4) - (b.yTop >> 4) + 2);
    HBITMAP hbm = CreateScalingSurface(p->hdev, w, h, static_cast<ULONG>(s));
    SURFOBJ* pso = hbm ? RenderScalingChar(p, hbm, ppo, &b, static_cast<ULONG>(s)) : nullptr;
    if (!pso || pso->sizlBitmap.cx != pg->cx || pso->sizlBitmap.cy != pg->cy) {
        DeleteScalingSurface(hbm, pso);
        return false;
    }
    const size_t cbRow = (static_cast<size_t>(pg->cx) + 7) / 8;
    pg->own.assign(cbRow * static_cast<size_t>(pg->cy), 0);
    const auto* pbScan = static_cast<const BYTE*>(pso->pvScan0);
    for (LONG y = 0; y < pg->cy; ++y) std::memcpy(&pg->own[y * cbRow], pbScan + y * pso->lDelta, cbRow);
    DeleteScalingSurface(hbm, pso);
    return true;
#else
    (void)p;
    return FillGlyphOutline(ppo, b.xLeft >> 4, b.yTop >> 4, static_cast<DWORD>(s), pg->cx, pg->cy, &pg->own);
#endif
}

bool ScaledGlyph(XLPDEV* p, FONTOBJ* pfo, HGLYPH hg, LONG s, BitmapGlyph* pg) {
    // The origin of the engine's bitmap gives the offsets at the reduced size.
    if (!GlyphBits(pfo, hg, pg)) return false;
    const LONG ox = pg->left, oy = -pg->top;
    GLYPHDATA* pgd = nullptr;
    if (FONTOBJ_cGetGlyphs(pfo, FO_PATHOBJ, 1, &hg, reinterpret_cast<PVOID*>(&pgd)) != 1 || !pgd || !pgd->gdf.ppo)
        return false;
    RECTFX b{};
    PATHOBJ_vGetBounds(pgd->gdf.ppo, &b);
    const SIZEL sz = XlScaledGlyphSize(b, s);
    pg->left = static_cast<LONG>(static_cast<LONGLONG>(ox) * s / 10000);
    pg->top = static_cast<LONG>(static_cast<LONGLONG>(oy) * s / -10000);
    pg->cx = sz.cx;
    pg->cy = sz.cy;
    if (sz.cx <= 0 || sz.cy <= 0) {
        pg->cx = pg->cy = 0;
        pg->rows = nullptr;
        return true;
    }
    if (sz.cx > 0xFFFF || sz.cy > 0xFFFF) return false;
    if (!DrawScaled(p, pgd->gdf.ppo, b, s, pg)) {
#if defined(RX_NT4_KERNEL)
        // A glyph the engine cannot draw is left out: nothing of it is
        // downloaded and the download goes on with the next glyph.
        pg->cx = pg->cy = 0;
        pg->rows = nullptr;
        pg->leftOut = true;
        return true;
#else
        return false;
#endif
    }
    pg->rows = pg->own.data();
    return true;
}

}  // namespace

USHORT XlBitmapHeaderCount(ULONG cGlyphs) {
    return static_cast<USHORT>(std::min<ULONG>(cGlyphs, DLFONT_BITMAP_HEADER_CHARS));
}

SIZEL XlScaledGlyphSize(const RECTFX& b, LONG s) {
    const LONGLONG w = (static_cast<LONGLONG>(b.xRight >> 4) - (b.xLeft >> 4) + 2) * s / 10000;
    const LONGLONG h = (static_cast<LONGLONG>(b.yBottom >> 4) - (b.yTop >> 4) + 2) * s / 10000;
    return SIZEL{static_cast<LONG>(std::clamp<LONGLONG>(w, -1, 0x10000)),
                 static_cast<LONG>(std::clamp<LONGLONG>(h, -1, 0x10000))};
}

BOOL SelectBitmapFont(XLPDEV* p, FONTOBJ* pfo, STROBJ* pstro, const std::vector<GLYPHPOS>& gp, USHORT usIndex,
                      std::vector<USHORT>* pLeftOut) {
    ULONG cap = 0;
    DLFONTREC* recs = XlFontRecords(p, &cap);
    if (!recs || usIndex >= cap) return FALSE;
    DLFONTREC* r = &recs[usIndex];
    const ULONG g = FONTOBJ_cGetAllGlyphHandles(pfo, nullptr);
    if (g == 0) return FALSE;
    char face[DLFONT_FACE_SIZE];
    std::memcpy(face, r->szFace, sizeof(face));
    face[sizeof(face) - 1] = 0;
    const LONG s = p->lPageScale > 0 ? p->lPageScale : 10000;
    // Every glyph of the run is obtained before anything is written.
    std::vector<BitmapGlyph> send;
    for (size_t i = 0; i < gp.size(); ++i) {
        const USHORT code = static_cast<USHORT>(pstro->pwszOrg ? pstro->pwszOrg[i] : gp[i].hg);
        if (code == 0xFFFF) return FALSE;
        if (IsCharacterDownloaded(r, code)) continue;
        if (std::any_of(send.begin(), send.end(), [&](const BitmapGlyph& b) { return b.code == code; })) continue;
        if (pLeftOut && std::find(pLeftOut->begin(), pLeftOut->end(), code) != pLeftOut->end()) continue;
        BitmapGlyph bg;
        bg.code = code;
        if (!(s == 10000 ? GlyphBits(pfo, gp[i].hg, &bg) : ScaledGlyph(p, pfo, gp[i].hg, s, &bg))) return FALSE;
        if (bg.leftOut) {
            if (pLeftOut) pLeftOut->push_back(code);
            continue;
        }
        if (bg.cx == 0 || bg.cy == 0) continue;   // nothing to draw: never downloaded
        send.push_back(std::move(bg));
        send.back().rows = send.back().own.data();
    }
    const ULONG before = p->ulByteTotal;
    BOOL ok = TRUE;
    if (!r->lInUse) {
        ok = BeginFontHeader(p, face, static_cast<SHORT>(usIndex)) && ReadFontHeader(p, XlBitmapHeaderCount(g), 0) &&
             EndFontHeader(p);
        if (!ok) return FALSE;
        r->lInUse = 1;
        r->pifi = FONTOBJ_pifi(pfo);
    }
    if (!send.empty()) {
        ok = BeginChar(p, face, static_cast<SHORT>(usIndex));
        for (size_t i = 0; ok && i < send.size(); ++i) {
            const BitmapGlyph& bg = send[i];
            const ULONG cbRow = (static_cast<ULONG>(bg.cx) + 7) / 8;
            ok = ReadBitmapChar(p, bg.code, cbRow * static_cast<ULONG>(bg.cy), static_cast<SHORT>(bg.left),
                                static_cast<SHORT>(bg.top), static_cast<USHORT>(bg.cx), static_cast<USHORT>(bg.cy)) &&
                 WriteSpool(p, bg.rows, cbRow * static_cast<ULONG>(bg.cy));
            if (ok) SetCharacterDownloaded(r, bg.code);
        }
        ok = EndChar(p) && ok;
    }
    r->ulBytes += p->ulByteTotal - before;
    return ok;
}
