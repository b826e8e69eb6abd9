// The test printer drivers (see testdriver.h). TESTDRIVER_KIND selects the
// variant: 1 plain, 2 hooking, 3 banding.
#include "testdriver.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "rx/winbase.h"

#ifndef TESTDRIVER_KIND
// A build that sets no kind gets the plain driver.
#define TESTDRIVER_KIND 1
#endif

// Each variant uses only some of the entry points below.
#pragma GCC diagnostic ignored "-Wunused-function"

namespace {

// The hooking variant has a device surface without pixels: drawing reaches the Drv functions
// below, which record their arguments instead of rendering.
constexpr bool kHook = TESTDRIVER_KIND == 2;
constexpr bool kBand = TESTDRIVER_KIND == 3;
// Height of the band bitmap. A page of 1050 rows takes 17 bands: 16 full ones for 1024 rows and a
// last one with 26 rows in use.
constexpr LONG kBandRows = 64;

// RXT_DITHER = "<bpp>x<cx>x<cy>" makes the plain driver offer DrvDitherColor
// with a dither of that format and size (GCAPS_MONO_DITHER); its dither is
// DitherInk's pattern, black on white.
bool DitherSpec(int& bpp, LONG& cx, LONG& cy) {
    // The variable is read again at each call. EnablePDEV announces the size and DitherColor fills
    // it, so the value must not change between the two.
    const char* v = std::getenv("RXT_DITHER");
    long b = 0, x = 0, y = 0;
    if (!v || std::sscanf(v, "%ldx%ldx%ld", &b, &x, &y) != 3) return false;
    // The outputs are written after all three numbers have parsed, so a missing or malformed value
    // leaves the caller's variables untouched.
    bpp = static_cast<int>(b);
    cx = x;
    cy = y;
    return true;
}
ULONG DitherFormat(int bpp) {
    switch (bpp) {
    case 1: return BMF_1BPP;
    case 4: return BMF_4BPP;
    case 8: return BMF_8BPP;
    case 16: return BMF_16BPP;
    case 24: return BMF_24BPP;
    case 32: return BMF_32BPP;
    default: return 0;
    }
}

// Built on first use and shared by the entry points of this module. Tests read it through
// RxTestDriverState.
RxtState& State() {
    static RxtState s;  // goes with the module
    return s;
}

// The driver's data for one device. EnablePDEV creates it and hands it to the engine as an opaque
// DHPDEV, later calls get it back through P or S, and DisablePDEV frees it.
struct PDEV {
    // Set in EnablePDEV and replaced in CompletePDEV; EnableSurface needs it to tie the surface to
    // the device.
    HDEV hdev = nullptr;
    HANDLE hPrinter = nullptr;
    HSURF hsurf = nullptr;
    // Owned here although the engine uses it too through DEVINFO; DisablePDEV deletes it.
    HPALETTE hpal = nullptr;
    // The printable area in pixels, with the margins already taken off, and the resolution in dots
    // per inch.
    LONG cx = 0, cy = 0, dpi = 0;
    ULONG format = BMF_24BPP;
    // Goes into the "RXT PAGE" lines and answers RXT_ESC_PAGECOUNT; ResetPDEV carries it over so
    // that numbering continues.
    int pagesSent = 0;
    std::vector<uint8_t> page;  // banding: the page assembled from the bands
    // Page row at which the current band starts.
    LONG bandY = 0;
};

PDEV* P(DHPDEV d) { return static_cast<PDEV*>(d); }
// Finds the PDEV from the surface the engine passes in; a null surface gives null.
PDEV* S(SURFOBJ* so) { return so ? P(so->dhpdev) : nullptr; }

// EngWritePrinter takes a non-const buffer, hence the cast. The text becomes the job's output,
// where a test can look for the RXT lines.
void Write(PDEV* p, const std::string& s) {
    DWORD n = 0;
    EngWritePrinter(p->hPrinter, const_cast<char*>(s.data()), static_cast<DWORD>(s.size()), &n);
}

// Characters beyond ASCII become '?', so each UTF-16 unit gives one byte, and a null name gives an
// empty string.
std::string Narrow(const WCHAR* w) {
    std::string s;
    for (; w && *w; ++w) s.push_back(*w < 0x80 ? static_cast<char>(*w) : '?');
    return s;
}

int Bpp(ULONG format) { return format == BMF_1BPP ? 1 : 24; }
// Bytes per row, rounded up to whole 32-bit words: 10 pixels take 4 bytes at one bit and 32 bytes
// at 24 bits. The product is formed in size_t so that a wide row cannot overflow a LONG.
LONG Stride(LONG cx, ULONG format) {
    return static_cast<LONG>(((static_cast<size_t>(cx) * Bpp(format) + 31) / 32) * 4);
}

// In the mono format this is a palette index, and it relies on EnablePDEV listing black first and
// white second.
ULONG White(const PDEV* p) { return p->format == BMF_1BPP ? 1 : 0xFFFFFF; }

// Copies the pixels out, because the surface is erased and drawn over for the next page.
RxtPage Snapshot(SURFOBJ* so, LONG rows) {
    RxtPage pg;
    pg.cx = so->sizlBitmap.cx;
    pg.cy = rows;
    pg.format = so->iBitmapFormat;
    pg.stride = Stride(pg.cx, pg.format);
    pg.bits.resize(static_cast<size_t>(pg.stride) * rows);
    for (LONG y = 0; y < rows; ++y)
        std::memcpy(pg.bits.data() + static_cast<size_t>(pg.stride) * y,
                    static_cast<uint8_t*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta, pg.stride);
    return pg;
}

// ---- what a hooking driver receives ----------------------------------------------------------------
RxtPath ReadPath(PATHOBJ* ppo) {
    RxtPath out;
    if (!ppo) return out;
    // Rewinds the enumeration, since the path may have been walked before.
    PATHOBJ_vEnumStart(ppo);
    PATHDATA pd{};
    BOOL more;
    do {
        // The return value tells whether more follows. The batch that arrives with FALSE still
        // holds points, so it is stored before the loop tests the flag.
        more = PATHOBJ_bEnum(ppo, &pd);
        if (!pd.count) break;
        // flags and runs grow together: flags[i] belongs to runs[i].
        out.flags.push_back(pd.flags);
        out.runs.emplace_back(pd.pptfx, pd.pptfx + pd.count);
    } while (more);
    return out;
}

// Turns the engine's clip into plain data that outlives the call. No clip object is recorded as
// DC_TRIVIAL, the same as one that clips nothing.
RxtClip ReadClip(CLIPOBJ* pco) {
    RxtClip c;
    if (!pco) {
        c.complexity = DC_TRIVIAL;
        return c;
    }
    c.complexity = pco->iDComplexity;
    c.bounds = pco->rclBounds;
    if (pco->iDComplexity == DC_TRIVIAL) return c;
    CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
    // Laid out like ENUMRECTS, a count followed by rectangles, with room for 16 per call. A region
    // of 40 rectangles therefore needs at least three rounds.
    struct {
        ULONG c;
        RECTL r[16];
    } e;
    BOOL more;
    do {
        more = CLIPOBJ_bEnum(pco, sizeof e, reinterpret_cast<ULONG*>(&e));
        for (ULONG i = 0; i < e.c; ++i) c.rects.push_back(e.r[i]);
    } while (more);
    return c;
}

// RealizeBrush leaves its arguments here for ReadBrush, because it is called back from inside
// BRUSHOBJ_pvGetRbrush and has no other way to reach the call being recorded.
ULONG g_lastHatch = 0xFFFFFFFF;
SIZEL g_lastPattern{0, 0};

// The colour goes to a reference, so StrokeAndFillPath can use this for both the stroke and the
// fill colour. A null brush gives 0.
void ReadBrush(BRUSHOBJ* pbo, ULONG& color, RxtCall& call) {
    color = pbo ? pbo->iSolidColor : 0;
    // 0xFFFFFFFF marks a brush that is not solid. Asking for its realization makes the engine call
    // RealizeBrush if the brush has none yet; the hatch is reset first so that a value from an
    // earlier brush is not reported.
    if (pbo && pbo->iSolidColor == 0xFFFFFFFF) {
        g_lastHatch = 0xFFFFFFFF;
        if (BRUSHOBJ_pvGetRbrush(pbo)) {
            call.realizedHatch = g_lastHatch;
            call.patternSize = g_lastPattern;
        }
    }
}

// Without line attributes the fields of the call keep their defaults.
void ReadLine(LINEATTRS* pla, RxtCall& call) {
    if (!pla) return;
    call.lineFlags = pla->fl;
    call.width = pla->elWidth;
    for (ULONG i = 0; i < pla->cstyle && pla->pstyle; ++i) call.style.push_back(pla->pstyle[i].l);
}

// Writes the index to the log and keeps the full call in the state, so a test can check both the
// order against other log lines and the arguments.
void Record(RxtCall c) {
    RxtLog("drv %lu", static_cast<unsigned long>(c.index));
    State().calls.push_back(std::move(c));
}

BOOL RealizeBrush(BRUSHOBJ* pbo, SURFOBJ*, SURFOBJ* psoPattern, SURFOBJ*, XLATEOBJ*, ULONG iHatch) {
    g_lastHatch = iHatch;
    g_lastPattern = psoPattern ? psoPattern->sizlBitmap : SIZEL{0, 0};
    // The 16 bytes only give the engine a realization to hold; nothing in this driver reads them.
    // A failed allocation is reported as FALSE.
    return BRUSHOBJ_pvAllocRbrush(pbo, 16) != nullptr;
}

// Like the other hooks, it copies what it needs while the engine's objects are valid and returns
// TRUE, which tells the engine that the drawing is done and needs no fallback.
BOOL StrokePath(SURFOBJ*, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ*, BRUSHOBJ* pbo, POINTL*, LINEATTRS* pla, MIX mix) {
    RxtCall c;
    c.index = INDEX_DrvStrokePath;
    c.path = ReadPath(ppo);
    c.clip = ReadClip(pco);
    ReadBrush(pbo, c.color, c);
    ReadLine(pla, c);
    c.mix = mix;
    Record(std::move(c));
    return TRUE;
}

BOOL FillPath(SURFOBJ*, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL*, MIX mix, FLONG fl) {
    RxtCall c;
    c.index = INDEX_DrvFillPath;
    c.path = ReadPath(ppo);
    c.clip = ReadClip(pco);
    ReadBrush(pbo, c.color, c);
    c.mix = mix;
    // Holds the fill rule flags, alternate or winding, exactly as passed.
    c.fillMode = fl;
    Record(std::move(c));
    return TRUE;
}

BOOL StrokeAndFillPath(SURFOBJ*, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ*, BRUSHOBJ* pboStroke, LINEATTRS* pla,
                       BRUSHOBJ* pboFill, POINTL*, MIX mix, FLONG fl) {
    RxtCall c;
    c.index = INDEX_DrvStrokeAndFillPath;
    c.path = ReadPath(ppo);
    c.clip = ReadClip(pco);
    ReadBrush(pboStroke, c.color, c);
    // Both brushes share one hatch and pattern size in the record. When both are patterns, the
    // values of the fill brush remain, as it is read last.
    ReadBrush(pboFill, c.fillColor, c);
    ReadLine(pla, c);
    c.mix = mix;
    c.fillMode = fl;
    Record(std::move(c));
    return TRUE;
}

BOOL Paint(SURFOBJ*, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL*, MIX mix) {
    RxtCall c;
    c.index = INDEX_DrvPaint;
    // Paint has no rectangle of its own: the clip is the whole shape to be filled.
    c.clip = ReadClip(pco);
    ReadBrush(pbo, c.color, c);
    c.mix = mix;
    Record(std::move(c));
    return TRUE;
}

BOOL LineTo(SURFOBJ*, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL*, MIX mix) {
    RxtCall c;
    c.index = INDEX_DrvLineTo;
    c.clip = ReadClip(pco);
    ReadBrush(pbo, c.color, c);
    c.x1 = x1;
    c.y1 = y1;
    c.x2 = x2;
    c.y2 = y2;
    c.mix = mix;
    Record(std::move(c));
    return TRUE;
}

BOOL TextOut(SURFOBJ*, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL*, RECTL* prclOpaque, BRUSHOBJ* pboFore,
             BRUSHOBJ*, POINTL*, MIX mix) {
    RxtCall c;
    c.index = INDEX_DrvTextOut;
    c.clip = ReadClip(pco);
    ReadBrush(pboFore, c.color, c);
    c.mix = mix;
    // The string is taken by length, not up to a terminator, and may be absent when the text was
    // given as glyphs.
    if (pstro && pstro->pwszOrg) c.text.assign(pstro->pwszOrg, pstro->cGlyphs);
    STROBJ_vEnumStart(pstro);
    ULONG n = 0;
    GLYPHPOS* gp = nullptr;
    BOOL more;
    do {
        // Glyphs arrive in batches; n and gp describe just the current one, so handles and
        // positions are copied before the next call.
        more = STROBJ_bEnum(pstro, &n, &gp);
        for (ULONG i = 0; i < n && gp; ++i) {
            c.glyphs.push_back(gp[i].hg);
            c.positions.push_back(gp[i].ptl);
        }
    } while (more);
    if (IFIMETRICS* ifi = FONTOBJ_pifi(pfo)) {
        // dpwszFamilyName is an offset in bytes from the start of the structure, hence the step
        // through a byte pointer.
        c.family = reinterpret_cast<const WCHAR*>(reinterpret_cast<const uint8_t*>(ifi) + ifi->dpwszFamilyName);
        XFORML m{};
        if (XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(pfo), &m) != DDI_ERROR) {
            // The length of the transformed vertical unit times the units per em, so rotation does
            // not matter: 2048 units at 0.05 give 102 pixels, whether the 0.05 sits in eM22 or,
            // turned by 90 degrees, in eM21.
            c.emHeight = static_cast<LONG>(std::lround(std::hypot(m.eM21, m.eM22) * ifi->fwdUnitsPerEm));
            c.fontXform = m;
        }
    }
    if (pfo) c.fontRes = pfo->sizLogResPpi;
    if (prclOpaque) {
        c.opaque = true;
        c.opaqueRect = *prclOpaque;
    }
    Record(std::move(c));
    return TRUE;
}

// Probing 0 and 1 shows what the two colours of a one-bit source turn into. An empty xlated list
// means that no translation was passed.
void ReadXlate(XLATEOBJ* pxlo, RxtCall& c) {
    if (!pxlo) return;
    c.xlated.push_back(XLATEOBJ_iXlate(pxlo, 0));
    c.xlated.push_back(XLATEOBJ_iXlate(pxlo, 1));
}

BOOL BitBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL*,
            BRUSHOBJ* pbo, POINTL*, ROP4 rop4) {
    RxtCall c;
    c.index = INDEX_DrvBitBlt;
    c.clip = ReadClip(pco);
    // ReadBrush would store 0 for a null brush; skipping it keeps the default colour of the
    // record.
    if (pbo) ReadBrush(pbo, c.color, c);
    if (prclTrg) c.dst = *prclTrg;
    if (pptlSrc) c.srcPt = *pptlSrc;
    c.rop4 = rop4;
    ReadXlate(pxlo, c);
    Record(std::move(c));
    return TRUE;
}

BOOL CopyBits(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst, POINTL* pptlSrc) {
    // A device source means the engine wants the page's pixels. This returns before a call is set
    // up, so reading back leaves no record.
    if (psoSrc && psoSrc->iType == STYPE_DEVICE) {
        // Read back: the device has no pixels to give, the page is white.
        return EngEraseSurface(psoDst, prclDst, 0xFFFFFF);
    }
    RxtCall c;
    c.index = INDEX_DrvCopyBits;
    c.clip = ReadClip(pco);
    if (prclDst) c.dst = *prclDst;
    if (pptlSrc) c.srcPt = *pptlSrc;
    ReadXlate(pxlo, c);
    (void)psoDst;
    // Pixels are kept just for the test mode in which shades arrive as bitmaps. The format check
    // matters because the arithmetic below assumes 3 bytes per pixel.
    if (std::getenv("RXT_NO_GRADIENT_HOOK") && psoSrc && psoSrc->pvScan0 && psoSrc->iBitmapFormat == BMF_24BPP &&
        prclDst && pptlSrc) {
        const LONG cx = prclDst->right - prclDst->left, cy = prclDst->bottom - prclDst->top;
        for (LONG y = 0; y < cy; ++y) {
            // Byte address of the first copied pixel in the row: source point (2, 1) with an
            // lDelta of 32 gives offset 32 + 6 = 38.
            const auto* row = static_cast<const uint8_t*>(psoSrc->pvScan0) +
                              static_cast<ptrdiff_t>(pptlSrc->y + y) * psoSrc->lDelta + 3 * pptlSrc->x;
            // Rows are joined without padding, so 10 pixels add 30 bytes, and the row length
            // follows from the width of c.dst.
            c.pixels.insert(c.pixels.end(), row, row + 3 * cx);
        }
    }
    Record(std::move(c));
    return TRUE;
}

BOOL StretchBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT*, POINTL*, RECTL* prclDest,
                RECTL* prclSrc, POINTL*, ULONG iMode) {
    RxtCall c;
    c.index = INDEX_DrvStretchBlt;
    c.clip = ReadClip(pco);
    if (prclDest) c.dst = *prclDest;
    if (prclSrc) c.src = *prclSrc;
    c.stretchMode = iMode;
    ReadXlate(pxlo, c);
    Record(std::move(c));
    return TRUE;
}

BOOL StretchBltROP(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT*, POINTL*,
                   RECTL* prclDest, RECTL* prclSrc, POINTL*, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
    RxtCall c;
    c.index = INDEX_DrvStretchBltROP;
    c.clip = ReadClip(pco);
    if (prclDest) c.dst = *prclDest;
    if (prclSrc) c.src = *prclSrc;
    c.stretchMode = iMode;
    c.rop4 = rop4;
    if (pbo) ReadBrush(pbo, c.color, c);
    Record(std::move(c));
    return TRUE;
}

BOOL GradientFill(SURFOBJ*, CLIPOBJ* pco, XLATEOBJ*, TRIVERTEX*, ULONG, PVOID, ULONG, RECTL* prclExtents, POINTL*,
                  ULONG ulMode) {
    RxtCall c;
    c.index = INDEX_DrvGradientFill;
    c.clip = ReadClip(pco);
    if (prclExtents) c.dst = *prclExtents;
    // Shares the field with the path fills; here it holds the gradient mode. The vertices and the
    // mesh are not recorded.
    c.fillMode = ulMode;
    Record(std::move(c));
    return TRUE;
}

void DestroyFont(FONTOBJ*) { RxtLog("drv DestroyFont"); }

// ---- the device ------------------------------------------------------------------------------------
DHPDEV EnablePDEV(DEVMODEW* pdm, LPWSTR, ULONG cPat, HSURF*, ULONG cjCaps, ULONG* pdevcaps, ULONG cjDevInfo,
                  DEVINFO* pdi, HDEV hdev, LPWSTR, HANDLE hDriver) {
    RxtLog("drv EnablePDEV");
    // RXT_FAIL_ENABLE lets a test see how the engine copes with a driver that refuses. The size
    // checks make sure both output structures fit in full.
    if (std::getenv("RXT_FAIL_ENABLE") || cjCaps < sizeof(GDIINFO) || cjDevInfo < sizeof(DEVINFO) || !pdevcaps ||
        !pdi) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Held by a unique_ptr until the release at the end, when the engine's handle becomes the sole
    // owner.
    auto p = std::make_unique<PDEV>();
    p->hdev = hdev;
    p->hPrinter = hDriver;
    // The fields read below all lie before dmFormName, so a shorter DEVMODE that ends there is
    // still usable; a smaller one is ignored as a whole.
    bool useDm = pdm && pdm->dmSize >= offsetof(DEVMODEW, dmFormName);
    // Negative print qualities are the symbolic DMRES values rather than dots per inch, so they
    // fall back to 100.
    p->dpi = useDm && (pdm->dmFields & DM_PRINTQUALITY) && pdm->dmPrintQuality > 0 ? pdm->dmPrintQuality : 100;
    // The hooking variant stays in colour whatever the DEVMODE says, matching its 24-bit device
    // surface.
    bool mono = !kHook && useDm && (pdm->dmFields & DM_COLOR) && pdm->dmColor == DMCOLOR_MONOCHROME;
    p->format = mono ? BMF_1BPP : BMF_24BPP;
    // Sizes are in tenths of a millimetre; the defaults are 8.5 by 11 inches.
    LONG widthMm10 = useDm && (pdm->dmFields & DM_PAPERWIDTH) && pdm->dmPaperWidth > 0 ? pdm->dmPaperWidth : 2159;
    LONG lengthMm10 = useDm && (pdm->dmFields & DM_PAPERLENGTH) && pdm->dmPaperLength > 0 ? pdm->dmPaperLength : 2794;
    // 254 tenths of a millimetre make an inch. At 100 dpi the default sheet is 850 by 1100 pixels
    // with a margin of 25, which leaves 800 by 1050 printable.
    LONG physX = widthMm10 * p->dpi / 254, physY = lengthMm10 * p->dpi / 254, off = p->dpi / 4;
    p->cx = physX - 2 * off;
    p->cy = physY - 2 * off;
    GDIINFO gi{};
    gi.ulVersion = GDI_VERSION_NT5;
    gi.ulTechnology = DT_RASPRINTER;
    // Back from pixels to whole millimetres: 800 pixels at 100 dpi are 2032 tenths, reported as
    // 203.
    gi.ulHorzSize = static_cast<ULONG>(p->cx * 254 / p->dpi / 10);
    gi.ulVertSize = static_cast<ULONG>(p->cy * 254 / p->dpi / 10);
    gi.ulHorzRes = static_cast<ULONG>(p->cx);
    gi.ulVertRes = static_cast<ULONG>(p->cy);
    gi.cBitsPixel = mono ? 1 : 24;
    gi.cPlanes = 1;
    gi.ulNumColors = mono ? 2 : 0xFFFFFFFFu;
    gi.flRaster = RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT |
                  RC_STRETCHDIB | (kBand ? RC_BANDING : 0);
    gi.ulLogPixelsX = gi.ulLogPixelsY = static_cast<ULONG>(p->dpi);
    gi.ulAspectX = gi.ulAspectY = static_cast<ULONG>(p->dpi);
    // The diagonal is the square root of two times the side, as both axes have the same
    // resolution: 141 at 100 dpi.
    gi.ulAspectXY = static_cast<ULONG>(std::lround(p->dpi * 1.41421356));
    gi.xStyleStep = gi.yStyleStep = 1;
    // 2 at 100 dpi. The lower limit of 1 keeps the denominator from becoming zero below 50 dpi.
    gi.denStyleStep = static_cast<LONG>(std::max(1, static_cast<int>(p->dpi / 50)));
    gi.ptlPhysOffset = POINTL{off, off};
    gi.szlPhysSize = SIZEL{physX, physY};
    gi.ulDevicePelsDPI = static_cast<ULONG>(p->dpi);
    std::memcpy(pdevcaps, &gi, std::min<size_t>(cjCaps, sizeof gi));
    DEVINFO di{};
    di.flGraphicsCaps = GCAPS_BEZIERS | GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL | GCAPS_HALFTONE | GCAPS_GEOMETRICWIDE;
    di.iDitherFormat = p->format;
    int ditherBpp = 0;
    LONG ditherCx = 0, ditherCy = 0;
    // Limited to kind 1 because DrvDitherColor is in the function table of that variant alone.
    if (TESTDRIVER_KIND == 1 && DitherSpec(ditherBpp, ditherCx, ditherCy)) {
        di.flGraphicsCaps |= GCAPS_MONO_DITHER;
        // Replaces the page format with the format of the dither, which DitherColor writes in the
        // same depth and size.
        di.iDitherFormat = DitherFormat(ditherBpp);
        di.cxDither = static_cast<USHORT>(ditherCx);
        di.cyDither = static_cast<USHORT>(ditherCy);
    }
    if (mono) {
        // The order matters: White and the mono page fill rely on index 1 being white.
        ULONG colors[2] = {0x000000, 0xFFFFFF};
        p->hpal = EngCreatePalette(PAL_INDEXED, 2, colors, 0, 0, 0);
    } else {
        p->hpal = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    }
    di.hpalDefault = p->hpal;
    std::memcpy(pdi, &di, std::min<size_t>(cjDevInfo, sizeof di));
    (void)cPat;
    State().enabledPdevs++;
    State().dpi = p->dpi;
    return p.release();
}

void CompletePDEV(DHPDEV d, HDEV hdev) {
    RxtLog("drv CompletePDEV");
    P(d)->hdev = hdev;
}

void DisablePDEV(DHPDEV d) {
    RxtLog("drv DisablePDEV");
    // Takes back the ownership released in EnablePDEV. The surface is not deleted here, so
    // DisableSurface has to come first.
    std::unique_ptr<PDEV> p(P(d));
    if (p->hpal) EngDeletePalette(p->hpal);
}

HSURF EnableSurface(DHPDEV d) {
    RxtLog("drv EnableSurface");
    PDEV* p = P(d);
    if (kHook) {
        // A surface without pixels: the engine cannot draw into it directly, so the hooks below
        // must carry the output.
        p->hsurf = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(p), SIZEL{p->cx, p->cy}, BMF_24BPP);
        FLONG hooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_PAINT | HOOK_STROKEPATH | HOOK_FILLPATH |
                      HOOK_STROKEANDFILLPATH | HOOK_LINETO | HOOK_COPYBITS | HOOK_STRETCHBLTROP | HOOK_GRADIENTFILL;
        // RXT_NO_GRADIENT_HOOK: the engine draws shades on its own (through
        // temporaries handed over by DrvCopyBits).
        if (std::getenv("RXT_NO_GRADIENT_HOOK")) hooks &= ~static_cast<FLONG>(HOOK_GRADIENTFILL);
        if (!p->hsurf || !EngAssociateSurface(p->hsurf, p->hdev, hooks)) return nullptr;
        return p->hsurf;
    }
    // The banding variant gets a bitmap of 64 rows that is reused down the page; the plain one
    // holds the whole page.
    LONG rows = kBand ? kBandRows : p->cy;
    HBITMAP hbm = EngCreateBitmap(SIZEL{p->cx, rows}, 0, p->format, BMF_TOPDOWN, nullptr);
    if (!hbm) return nullptr;
    p->hsurf = reinterpret_cast<HSURF>(hbm);
    // No hooks are set, so the engine renders into the bitmap itself.
    if (!EngAssociateSurface(p->hsurf, p->hdev, 0)) return nullptr;
    if (kBand) EngMarkBandingSurface(p->hsurf);
    return p->hsurf;
}

void DisableSurface(DHPDEV d) {
    RxtLog("drv DisableSurface");
    PDEV* p = P(d);
    if (p->hsurf) EngDeleteSurface(p->hsurf);
    // Cleared so that a second call does not delete the surface again.
    p->hsurf = nullptr;
}

BOOL ResetPDEV(DHPDEV oldPdev, DHPDEV newPdev) {
    RxtLog("drv ResetPDEV %ld %ld", static_cast<long>(P(oldPdev)->dpi), static_cast<long>(P(newPdev)->dpi));
    // The page count moves to the new PDEV, so pages sent after a mid-document reset are numbered
    // on from the old ones.
    P(newPdev)->pagesSent = P(oldPdev)->pagesSent;
    State().resetPdevs++;
    // The failure is reported after the counters are updated, so resetPdevs counts refused resets
    // too.
    return std::getenv("RXT_FAIL_RESET") ? FALSE : TRUE;
}

BOOL StartDoc(SURFOBJ* so, LPWSTR name, DWORD job) {
    RxtLog("drv StartDoc");
    PDEV* p = S(so);
    State().docNames.push_back(Narrow(name));
    State().jobIds.push_back(job);
    Write(p, "RXT START " + Narrow(name) + "\n");
    return TRUE;
}

BOOL EndDoc(SURFOBJ* so, FLONG fl) {
    RxtLog("drv EndDoc %lu", static_cast<unsigned long>(fl));
    Write(S(so), "RXT END " + std::to_string(fl) + "\n");
    return TRUE;
}

BOOL StartPage(SURFOBJ* so) {
    RxtLog("drv StartPage");
    PDEV* p = S(so);
    // The same bitmap serves page after page, so it is wiped to white first. The hooking variant
    // has no pixels to wipe.
    if (!kHook) EngEraseSurface(so, nullptr, White(p));
    return TRUE;
}

BOOL SendPage(SURFOBJ* so) {
    RxtLog("drv SendPage");
    PDEV* p = S(so);
    // The hooking variant has no image to keep; its pages exist as recorded calls.
    if (!kHook) State().pages.push_back(Snapshot(so, so->sizlBitmap.cy));
    ++p->pagesSent;
    Write(p, "RXT PAGE " + std::to_string(p->pagesSent) + "\n");
    return TRUE;
}

BOOL StartBanding(SURFOBJ* so, POINTL* pptl) {
    RxtLog("drv StartBanding");
    PDEV* p = S(so);
    LONG stride = Stride(p->cx, p->format);
    // All bits set is white in both formats, so one byte value fills the page.
    p->page.assign(static_cast<size_t>(stride) * p->cy, p->format == BMF_1BPP ? 0xFF : 0xFF);
    p->bandY = 0;
    EngEraseSurface(so, nullptr, White(p));
    *pptl = POINTL{0, 0};
    return TRUE;
}

// Offers banding entries that log their use. The position (-1, -1) means that no band follows.
BOOL UnmarkedStartBanding(SURFOBJ*, POINTL* pptl) {
    RxtLog("drv StartBanding");
    *pptl = POINTL{-1, -1};
    return TRUE;
}

BOOL UnmarkedNextBand(SURFOBJ*, POINTL* pptl) {
    RxtLog("drv NextBand");
    *pptl = POINTL{-1, -1};
    return TRUE;
}

BOOL NextBand(SURFOBJ* so, POINTL* pptl) {
    PDEV* p = S(so);
    State().bands++;
    LONG stride = Stride(p->cx, p->format);
    // The last band may be shorter: with 1050 rows and bandY at 1024, 26 rows are copied, which
    // keeps the copy inside the page.
    LONG rows = std::min(kBandRows, p->cy - p->bandY);
    for (LONG y = 0; y < rows; ++y)
        std::memcpy(p->page.data() + static_cast<size_t>(stride) * (p->bandY + y),
                    static_cast<uint8_t*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta, stride);
    // Advances by a full band even after a short one, so 1024 becomes 1088, which passes 1050 and
    // ends the page.
    p->bandY += kBandRows;
    if (p->bandY >= p->cy) {
        RxtLog("drv NextBand last");
        RxtPage pg;
        pg.cx = p->cx;
        pg.cy = p->cy;
        pg.format = p->format;
        pg.stride = stride;
        // Moving leaves page empty; StartBanding sizes and fills it again before the next page.
        pg.bits = std::move(p->page);
        State().pages.push_back(std::move(pg));
        ++p->pagesSent;
        Write(p, "RXT PAGE " + std::to_string(p->pagesSent) + "\n");
        *pptl = POINTL{-1, -1};
        return TRUE;
    }
    // Removes the pixels of the band just saved, before the engine draws the next one into the
    // same bitmap. The point returned afterwards is that band's origin on the page.
    EngEraseSurface(so, nullptr, White(p));
    *pptl = POINTL{0, p->bandY};
    return TRUE;
}

ULONG Escape(SURFOBJ* so, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    char buf[64];
    // Code in hexadecimal, input size in decimal: code 8 with 4 bytes is logged as "8:4".
    std::snprintf(buf, sizeof buf, "%lx:%lu", static_cast<unsigned long>(iEsc), static_cast<unsigned long>(cjIn));
    State().escapes.push_back(buf);
    RxtLog("drv Escape %s", buf);
    switch (iEsc) {
    case QUERYESCSUPPORT: {
        if (cjIn < sizeof(DWORD) || !pvIn) return 0;
        DWORD code;
        // Copied out rather than read through a cast pointer, as the input buffer need not be
        // aligned.
        std::memcpy(&code, pvIn, sizeof code);
        return code == RXT_ESC_ECHO || code == RXT_ESC_PAGECOUNT;
    }
    case RXT_ESC_ECHO:
        // Bounded by the smaller of the two sizes, so neither buffer is overrun.
        if (pvOut && pvIn) std::memcpy(pvOut, pvIn, std::min(cjIn, cjOut));
        // One more than the input size, so that even an empty echo differs from the 0 that means
        // unsupported.
        return cjIn + 1;
    case RXT_ESC_PAGECOUNT: return static_cast<ULONG>(S(so)->pagesSent);
    default: return 0;
    }
}

void DisableDriver() { RxtLog("drv DisableDriver"); }

ULONG DitherColor(DHPDEV, ULONG, ULONG, ULONG* pul) {
    int bpp = 0;
    LONG cx = 0, cy = 0;
    // Without a specification the choice goes back to the engine's own halftoning.
    if (!DitherSpec(bpp, cx, cy)) return DCR_HALFTONE;
    // Rows are padded to 32 bits: 10 pixels at 8 bits take 12 bytes.
    const size_t stride = ((static_cast<size_t>(cx) * bpp + 31) / 32) * 4;
    auto* bytes = reinterpret_cast<uint8_t*>(pul);
    for (LONG y = 0; y < cy; ++y)
        for (LONG x = 0; x < cx; ++x) {
            const bool white = !RxtDitherInk(x, y);
            uint8_t* row = bytes + stride * static_cast<size_t>(y);
            switch (bpp) {
            case 1:
                // The leftmost pixel is the top bit, so x = 0 uses 0x80. Bits are set or cleared
                // one by one, so the result does not depend on what the buffer held.
                if (white) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                else row[x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
                break;
            case 4:
                // Even pixels use the high half of the byte and odd ones the low half, and each
                // write keeps the other half. Index 1 stands for white.
                row[x / 2] = static_cast<uint8_t>(x % 2 ? (row[x / 2] & 0xF0) | (white ? 1 : 0)
                                                        : (row[x / 2] & 0x0F) | (white ? 0x10 : 0));
                break;
            case 8: row[x] = white ? 1 : 0; break;
            // White is 0x7FFF, five bits per colour, stored low byte first.
            case 16: row[2 * x] = white ? 0xFF : 0, row[2 * x + 1] = white ? 0x7F : 0; break;
            case 24: std::memset(row + 3 * x, white ? 0xFF : 0, 3); break;
            case 32:
                std::memset(row + 4 * x, white ? 0xFF : 0, 3);
                row[4 * x + 3] = 0;
                break;
            }
        }
    return DCR_DRIVER;
}

// The engine finds the functions by index, so the order is free. The casts hide the signatures
// from the compiler, so each function must match its Drv prototype by hand.
DRVFN kFunctions[] = {
    {INDEX_DrvDisableDriver, reinterpret_cast<PFN>(DisableDriver)},
    {INDEX_DrvEnablePDEV, reinterpret_cast<PFN>(EnablePDEV)},
    {INDEX_DrvCompletePDEV, reinterpret_cast<PFN>(CompletePDEV)},
    {INDEX_DrvDisablePDEV, reinterpret_cast<PFN>(DisablePDEV)},
    {INDEX_DrvEnableSurface, reinterpret_cast<PFN>(EnableSurface)},
    {INDEX_DrvDisableSurface, reinterpret_cast<PFN>(DisableSurface)},
    {INDEX_DrvResetPDEV, reinterpret_cast<PFN>(ResetPDEV)},
    {INDEX_DrvStartDoc, reinterpret_cast<PFN>(StartDoc)},
    {INDEX_DrvEndDoc, reinterpret_cast<PFN>(EndDoc)},
    {INDEX_DrvStartPage, reinterpret_cast<PFN>(StartPage)},
    {INDEX_DrvSendPage, reinterpret_cast<PFN>(SendPage)},
    {INDEX_DrvEscape, reinterpret_cast<PFN>(Escape)},
#if TESTDRIVER_KIND == 2
    {INDEX_DrvRealizeBrush, reinterpret_cast<PFN>(RealizeBrush)},
    {INDEX_DrvStrokePath, reinterpret_cast<PFN>(StrokePath)},
    {INDEX_DrvFillPath, reinterpret_cast<PFN>(FillPath)},
    {INDEX_DrvStrokeAndFillPath, reinterpret_cast<PFN>(StrokeAndFillPath)},
    {INDEX_DrvPaint, reinterpret_cast<PFN>(Paint)},
    {INDEX_DrvLineTo, reinterpret_cast<PFN>(LineTo)},
    {INDEX_DrvTextOut, reinterpret_cast<PFN>(TextOut)},
    {INDEX_DrvBitBlt, reinterpret_cast<PFN>(BitBlt)},
    {INDEX_DrvCopyBits, reinterpret_cast<PFN>(CopyBits)},
    {INDEX_DrvStretchBlt, reinterpret_cast<PFN>(StretchBlt)},
    {INDEX_DrvStretchBltROP, reinterpret_cast<PFN>(StretchBltROP)},
    {INDEX_DrvGradientFill, reinterpret_cast<PFN>(GradientFill)},
    {INDEX_DrvDestroyFont, reinterpret_cast<PFN>(DestroyFont)},
#endif
#if TESTDRIVER_KIND == 1
    {INDEX_DrvDitherColor, reinterpret_cast<PFN>(DitherColor)},
#endif
#if TESTDRIVER_KIND == 3
    {INDEX_DrvStartBanding, reinterpret_cast<PFN>(StartBanding)},
    {INDEX_DrvNextBand, reinterpret_cast<PFN>(NextBand)},
#endif
#if TESTDRIVER_KIND == 2
    // Banding entries on a surface never marked for banding: the engine
    // must not call them.
    {INDEX_DrvStartBanding, reinterpret_cast<PFN>(UnmarkedStartBanding)},
    {INDEX_DrvNextBand, reinterpret_cast<PFN>(UnmarkedNextBand)},
#endif
};

}  // namespace

RX_EXPORT BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
    RxtLog("drv EnableDriver %lx", static_cast<unsigned long>(iEngineVersion));
    // Refuses a structure too small for the three fields filled in below.
    if (!pded || cj < sizeof(DRVENABLEDATA)) return FALSE;
    pded->iDriverVersion = DDI_DRIVER_VERSION_NT4;
    // Counted from the table, so entries added or dropped by the variant need no change here.
    pded->c = sizeof kFunctions / sizeof kFunctions[0];
    pded->pdrvfn = kFunctions;
    return TRUE;
}

RX_EXPORT void DrvDisableDriver() { DisableDriver(); }

// Points into this module's static data, so a test must finish reading it before the driver is
// unloaded.
RX_EXPORT RxtState* RxTestDriverState() { return &State(); }
