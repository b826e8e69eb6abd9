// Text stamp: drawing the stamp when the interpreter replays record 17 —
// the text is rasterised into a 1-bit bitmap, halftoned with the stamp's
// tone, compressed with PCL method 5 (adaptive) and written as PCL raster
// (the records are made by stamprecord.cpp). The interpreter's weak
// wtm_main stands in where this file is not built (the NT 4.0 kernel
// renderer, which hands its records to the spooler-side companion).
//
// The glyphs come from the graphics engine's font machinery directly (the
// face the family, weight and slant of the stamp's LOGFONTW match, at the
// LOGFONTW's pixel height and escapement): the same 1-bit glyph images a
// memory device context compatible with the printer's would draw, without
// opening a second printer device context from inside the job's own
// output path.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "gdiint.h"
#include "pcl5e/gsrd.h"
#include "raster/halftone.h"
#include "raster/rastercomp.h"
#include "rx/winbase.h"
#include "stampint.h"
#include "textint.h"

namespace {

constexpr DWORD kBlock = 16384;   // compressed rows gathered per ESC*b#W
constexpr LONG kBand = 100;       // scan lines per band
// Largest width and height that make_wtmbitmap accepts. A width of 32767 is padded to 32768, which
// still fits the WORD cast in wtm_init_comp_command.
constexpr LONG kMaxStampSide = 32767;

// The parameter block is addressed by byte offset, so its fields are copied out with memcpy;
// reading them through a cast pointer could be misaligned.
LONG I32(const BYTE* p) {
    LONG v;
    std::memcpy(&v, p, 4);
    return v;
}
SHORT I16(const BYTE* p) {
    SHORT v;
    std::memcpy(&v, p, 2);
    return v;
}

}  // namespace

// ---- sine table --------------------------------------------------------------------------

LONG sin_angle(LONG a) {
    // Sines of the whole degrees 0 to 90, scaled by 16384: T[30] is 8192. The argument is in
    // tenths of a degree, and the other quadrants are folded onto this one.
    static const LONG T[91] = {
        0,     286,   572,   857,   1143,  1428,  1713,  1997,  2280,  2563,  2845,  3126,  3406,  3686,
        3964,  4240,  4516,  4790,  5063,  5334,  5604,  5872,  6138,  6402,  6664,  6924,  7182,  7438,
        7692,  7943,  8192,  8438,  8682,  8923,  9162,  9397,  9630,  9860,  10087, 10311, 10531, 10749,
        10963, 11174, 11381, 11585, 11786, 11982, 12176, 12365, 12551, 12733, 12911, 13085, 13255, 13421,
        13583, 13741, 13894, 14044, 14189, 14330, 14466, 14598, 14726, 14849, 14968, 15082, 15191, 15296,
        15396, 15491, 15582, 15668, 15749, 15826, 15897, 15964, 16026, 16083, 16135, 16182, 16225, 16262,
        16294, 16322, 16344, 16362, 16374, 16382, 16384};
    // The C++ remainder keeps the sign of the dividend, so a negative angle needs one more turn.
    // For a = -450, r becomes 3150, then 1350 with sign -1; mirroring gives b = 450 and the result
    // is -T[45], or -11585.
    long long r = (long long)a % 3600;
    if (r < 0) r += 3600;
    LONG sign = 1;
    if (r >= 1800) {
        sign = -1;
        r -= 1800;
    }
    LONG b = LONG(r <= 900 ? r : 1800 - r);
    LONG i = b / 10;
    // Linear interpolation between whole degrees: b = 455 gives 11585 + 201 * 5 / 10 = 11685. At b
    // = 900 there is no T[91] to read, so the last entry is taken directly.
    LONG v = i >= 90 ? T[90] : T[i] + (T[i + 1] - T[i]) * (b % 10) / 10;
    return sign * v;
}

// The cosine is the sine a quarter turn ahead. Near LONG_MAX the sum would overflow, so 2700 is
// subtracted instead, which lands on the same angle one full turn earlier.
LONG cos_angle(LONG a) { return sin_angle(LONG((long long)a + 900 > LONG_MAX ? a - 2700 : a + 900)); }

// ---- output -------------------------------------------------------------------------------

BOOL WtmWritePrinter(GSRD* pGsrd, const void* pv, DWORD cb) {
    // An empty write counts as success without calling the spooler; otherwise a short write counts
    // as failure.
    if (cb == 0) return TRUE;
    return fni_WriteSpool(pGsrd, static_cast<const BYTE*>(pv), cb) == LONG(cb);
}

BOOL uni_write_command(GSRD* pGsrd, LPCWSTR pwsz) {
    char buf[257];
    // With length -1 the terminator is converted too, and strnlen below leaves it out of what is
    // written. Text that does not fit 256 bytes with its terminator makes the call return 0, and
    // nothing is sent.
    int n = WideCharToMultiByte(CP_ACP, 0, pwsz, -1, buf, 256, nullptr, nullptr);
    if (n <= 0) return FALSE;
    buf[256] = 0;
    return WtmWritePrinter(pGsrd, buf, DWORD(strnlen(buf, 256)));
}

namespace {

BOOL WideCmd(GSRD* pGsrd, const char* fmt, LONG a, LONG b = 0) {
    char n[64];
    snprintf(n, sizeof n, fmt, int(a), int(b));
    WCHAR w[64];
    size_t i = 0;
    // Going through BYTE keeps a character above 127 from being sign-extended into a different
    // WCHAR.
    for (; n[i] && i < 63; ++i) w[i] = WCHAR(BYTE(n[i]));
    w[i] = 0;
    return uni_write_command(pGsrd, w);
}

}  // namespace

// ESC%1A enters PCL. Width and height must be set before ESC*r1A starts the raster at the cursor
// that ESC*p has placed; ESC*b5M then selects the adaptive method in which image_compress2 codes
// its rows.
BOOL wtm_init_comp_command(GSRD* pGsrd, const RECTL* prcl) {
    if (!WtmWritePrinter(pGsrd, "\033%1A", 4)) return FALSE;
    if (!WideCmd(pGsrd, "\033*r%dS", WORD(prcl->right - prcl->left))) return FALSE;
    if (!WideCmd(pGsrd, "\033*r%dT", prcl->bottom - prcl->top)) return FALSE;
    if (!WideCmd(pGsrd, "\033*p%dx%dY", prcl->left, prcl->top)) return FALSE;
    return WtmWritePrinter(pGsrd, "\033*r0F\033*r1A\033*b5M", 15);
}

// Restores uncompressed raster, ends the raster and goes back to HP-GL/2. The recording side,
// init_watermark, follows the stamp with a switch to PCL to match this.
BOOL wtm_finish_comp_command(GSRD* pGsrd) { return WtmWritePrinter(pGsrd, "\033*b0M\033*rC\033%1B", 13); }

// ---- method 5 blocks -------------------------------------------------------------------------

BOOL init_compinfo2(COMPINFO2* pci, DWORD cbRow) {
    *pci = COMPINFO2{};
    pci->cbRow = cbRow;
    // Room for a block and the worst case of one more coded row.
    pci->buf.assign(kBlock + PACKBITS_MAXOUT(cbRow) + DELTAROW_MAXOUT(cbRow) + 16, 0);
    // The seed has to be a full row long, since image_compress2 copies cbRow bytes into it after
    // coding a row.
    pci->seed.assign(cbRow, 0);
    pci->bFirst = TRUE;
    return TRUE;
}

namespace {

// Sends the gathered rows behind their byte count and starts a new block. Setting bFirst makes the
// next row a method 2 row, which is coded without reference to the row above, so the new block
// does not build on rows of the old one. The pending count is cleared even when the write fails.
BOOL FlushBlock(GSRD* pGsrd, COMPINFO2* pci) {
    char cmd[32];
    int n = snprintf(cmd, sizeof cmd, "\033*b%uW", unsigned(pci->cbPending));
    BOOL ok = WtmWritePrinter(pGsrd, cmd, DWORD(n)) && WtmWritePrinter(pGsrd, pci->buf.data(), pci->cbPending);
    pci->cbPending = 0;
    std::fill(pci->seed.begin(), pci->seed.end(), 0);
    pci->bFirst = TRUE;
    return ok;
}

}  // namespace

BOOL image_compress2(GSRD* pGsrd, COMPINFO2* pci, const BYTE* pbRow, DWORD cbRow) {
    if (cbRow != pci->cbRow) return FALSE;
    // Rows are coded straight into the block behind those already pending; they count as part of
    // it once cbPending is advanced below.
    BYTE* out = pci->buf.data() + pci->cbPending;
    DWORD n;
    if (pci->bFirst) {
        n = wtm_mode2out2(pbRow, cbRow, pci->seed.data(), out, FALSE);
        pci->bFirst = FALSE;
    } else {
        n = wtm_compressadaptive2(pbRow, cbRow, pci->seed.data(), out, FALSE);
    }
    // Zero means that the coded row was too long for its two-byte length field. The pending bytes
    // and the seed are left as they were.
    if (n == 0) return FALSE;
    pci->cbPending += n;
    std::memcpy(pci->seed.data(), pbRow, cbRow);
    ++pci->iParity;
    // An uncoded row takes cbRow + 3 bytes, so the block is sent while the next one might not fit
    // any more. With cbRow = 608 that happens once more than 15770 bytes are pending.
    if (pci->cbPending + cbRow + 6 > kBlock) return FlushBlock(pGsrd, pci);
    return TRUE;
}

BOOL finish_compinfo2(GSRD* pGsrd, COMPINFO2* pci) {
    BOOL ok = TRUE;
    // Three bytes are no more than one row header, so a block that small has no row data to send.
    // The buffer is released afterwards, and the context needs init_compinfo2 before it can take
    // rows again.
    if (pci->cbPending > 3) ok = FlushBlock(pGsrd, pci);
    pci->buf.clear();
    pci->buf.shrink_to_fit();
    return ok;
}

// ---- halftoning ------------------------------------------------------------------------------

BOOL init_wtm_halftone(WTMHALFTONE* pht, BYTE bTone, SHORT sFlag, DWORD cx) {
    *pht = WTMHALFTONE{};
    // Tone 0 gives the full value 255 and higher tones give less. Tone 255 would make text equal
    // to the background value 0, which is why wtm_main returns early for it.
    pht->bInk = BYTE(255 - bTone);
    BYTE mode = sFlag == 0 ? 1 : (sFlag == 2 ? 33 : 17);
    // The first call, without a state, returns the bytes needed for this width and mode. The size
    // is rounded up to whole VHSTATE elements, and the second call sets the state up; both calls
    // must use the same width and mode.
    DWORD cb = VHInitialize(nullptr, cx, mode);
    if (cb == 0) return FALSE;
    pht->state.assign((cb + sizeof(VHSTATE) - 1) / sizeof(VHSTATE), VHSTATE{});
    if (!VHInitialize(pht->state.data(), cx, mode)) return FALSE;
    pht->gray.assign(cx, 0);
    pht->rows[0].assign((cx + 7) / 8 + 32, 0);
    pht->rows[1].assign((cx + 7) / 8 + 32, 0);
    pht->cx = cx;
    return TRUE;
}

void free_wtm_halftone(WTMHALFTONE* pht) { *pht = WTMHALFTONE{}; }

BOOL wtm_dump(GSRD* pGsrd, WTMHALFTONE* pht, COMPINFO2* pci, DWORD cx, LONG cRows, const BYTE* pbBits,
              DWORD cbStride) {
    DWORD cbRow = (cx + 7) / 8;
    for (LONG r = 0; r < cRows; ++r) {
        // The halftone is given the row number within the whole bitmap, not within the band, so
        // its pattern runs on across band borders. The parity picks one of two output rows, which
        // leaves the previous row intact while this one is made.
        LONG y = pht->cRowsDone + r;
        BYTE* out = pht->rows[y & 1].data();
        const BYTE* src = pbBits + size_t(r) * cbStride;
        // Expands the 1-bit row to one byte per pixel, leftmost pixel in the top bit: text gets
        // bInk, background 0.
        for (DWORD x = 0; x < cx; ++x) pht->gray[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? pht->bInk : 0;
        std::memset(out, 0, cbRow);
        VHHalftone(pht->state.data(), pht->gray.data(), nullptr, nullptr, nullptr, out, cx, 0, y, 0);
        if (!image_compress2(pGsrd, pci, out, cbRow)) return FALSE;
    }
    return TRUE;
}

BOOL wtm_dump_main(GSRD* pGsrd, const WTMBITMAP* pbm, LONG x, LONG y, BYTE bTone, SHORT sFlag) {
    DWORD w = DWORD(pbm->cx);
    LONG H = pbm->cy;
    DWORD cbRow = (w + 7) / 8;
    WTMHALFTONE ht;
    COMPINFO2 ci;
    bool ready = init_wtm_halftone(&ht, bTone, sFlag, w) && init_compinfo2(&ci, cbRow);
    if (ready) {
        RECTL rc{x, y, x + LONG(w), y + H};
        if (wtm_init_comp_command(pGsrd, &rc)) {
            // Bands of 100 scan lines, numbered from the bottom: the first band
            // is the top of the bitmap.
            LONG start = H - kBand;
            // For H = 250 the bands are start 150, count 100, top 0; then start 50, count 100, top
            // 100; then start 0, count 50, top 200. Only the last band can be short, and a bitmap
            // of fewer than 100 rows is a single band.
            LONG count = H < kBand ? H : kBand;
            if (H < kBand) start = 0;
            for (;;) {
                if (count <= 0) break;
                LONG top = H - start - count;   // first row of the band, top-down
                if (!wtm_dump(pGsrd, &ht, &ci, w, count, pbm->bits.data() + size_t(top) * pbm->cbRow, pbm->cbRow))
                    break;
                // wtm_dump reads cRowsDone but does not change it, so it has to be advanced here
                // before the next band.
                ht.cRowsDone += count;
                if (start <= 0) break;
                LONG next = start - kBand;
                if (next <= 0) {
                    count = start;
                    start = 0;
                } else {
                    start = next;
                    count = kBand;
                }
            }
            // Sends the rows still pending; this must come before the closing command, which ends
            // the raster.
            finish_compinfo2(pGsrd, &ci);
        }
    }
    BOOL ok = wtm_finish_comp_command(pGsrd);
    free_wtm_halftone(&ht);
    return ok;
}

// ---- drawing the text --------------------------------------------------------------------------

void make_logfont(const BYTE* pParams, PVOID, SHORT sResolution, LONG lScale, LOGFONTW* plf) {
    std::memset(plf, 0, sizeof *plf);
    SHORT size = I16(pParams + 138);
    // Points to pixels: 48 points at 600 dpi give 400. Dividing by -10000 then applies the scale,
    // where 10000 is full size, and makes the height negative, which in a LOGFONTW means character
    // height instead of cell height. At scale 5000 the example gives -200.
    SHORT px = SHORT(LONG(size) * sResolution / 72);
    plf->lfHeight = LONG((long long)lScale * px / -10000);
    // The block holds whole degrees, while a LOGFONTW wants tenths.
    plf->lfEscapement = LONG(I16(pParams + 142)) * 10;
    SHORT style = I16(pParams + 70);
    // Style 2 is bold, 3 italic and 4 both; other values give the regular face.
    plf->lfWeight = (style == 2 || style == 4) ? FW_BOLD : FW_NORMAL;
    plf->lfItalic = (style == 3 || style == 4) ? 1 : 0;
    plf->lfCharSet = DEFAULT_CHARSET;
    std::memcpy(plf->lfFaceName, pParams + 72, 32 * sizeof(WCHAR));
    // A name that fills the whole field has no terminator of its own.
    plf->lfFaceName[31] = 0;
}

namespace {

// The stamp text of the parameter block (at most 32 characters).
std::u16string StampText(const BYTE* pParams) {
    std::u16string s;
    // The text starts at offset 4. A field with no terminator gives all 32 characters and ends at
    // offset 68, ahead of the style at 70.
    for (int i = 0; i < 32; ++i) {
        WCHAR c;
        std::memcpy(&c, pParams + 4 + 2 * i, 2);
        if (!c) break;
        s += char16_t(c);
    }
    return s;
}

// Holds the realised font for as long as the stamp is drawn, with the vertical metrics that
// draw_stamp uses to centre the text and find its baseline.
struct StampFont {
    rx::gdi::FontPtr font;
    LONG ascent = 0, descent = 0;
};

// Matches a face first and then realises its file at the height and escapement of the LOGFONTW,
// passing on the simulation flags of the match. Returns false when no face matches or the font
// cannot be realised, and the stamp is then not drawn.
bool RealizeStampFont(const LOGFONTW& lf, SHORT sResolution, StampFont* psf) {
    std::u16string face;
    for (int i = 0; i < 32 && lf.lfFaceName[i]; ++i) face += char16_t(lf.lfFaceName[i]);
    auto match = rx::gdi::MatchFont(face, lf.lfWeight, lf.lfItalic != 0, lf.lfCharSet, lf.lfPitchAndFamily);
    if (!match) return false;
    rx::gdi::FontSpec req;
    req.path = match->file.path;
    req.faceIndex = match->file.faceIndex;
    req.height = lf.lfHeight;
    req.escapement = lf.lfEscapement;
    req.simBold = match->simBold;
    req.simItalic = match->simItalic;
    req.logResPpi = {sResolution, sResolution};
    psf->font = rx::gdi::RealizeFont(req);
    if (!psf->font) return false;
    rx::gdi::FontVerticalMetrics(psf->font.get(), &psf->ascent, &psf->descent);
    return true;
}

// ORs the glyph images of the text into the bitmap, clipped to clip.
bool DrawGlyphRun(WTMBITMAP* pbm, const StampFont& sf, const std::u16string& text, double ox, double oy,
                  const RECTL& clip) {
    rx::gdi::StringSpec ss;
    ss.font = sf.font.get();
    // The string is passed by pointer and length, so text must stay unchanged while it is in use.
    ss.text = reinterpret_cast<const WCHAR*>(text.data());
    ss.count = ULONG(text.size());
    ss.origin = {LONG(std::lround(ox)), LONG(std::lround(oy))};
    rx::gdi::StrPtr str = rx::gdi::CreateString(ss);
    if (!str) return false;
    // Narrowing the clip to the bitmap is what keeps the writes below inside bits; a glyph may lie
    // partly or wholly outside.
    LONG cl = std::max<LONG>(0, clip.left), ct = std::max<LONG>(0, clip.top);
    LONG cr = std::min<LONG>(pbm->cx, clip.right), cbm = std::min<LONG>(pbm->cy, clip.bottom);
    for (ULONG i = 0; i < str->cGlyphs; ++i) {
        GLYPHPOS gp{};
        if (!GetGlyphAt(str.get(), i, &gp)) return false;
        HGLYPH hg = gp.hg;
        GLYPHDATA* pgd = nullptr;
        // A glyph without an image is skipped, and the rest of the text is still drawn.
        if (FONTOBJ_cGetGlyphs(sf.font.get(), FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&pgd)) != 1 || !pgd ||
            !pgd->gdf.pgb)
            continue;
        const GLYPHBITS* gb = pgd->gdf.pgb;
        LONG gx = gp.ptl.x + gb->ptlOrigin.x, gy = gp.ptl.y + gb->ptlOrigin.y;
        LONG gw = gb->sizlBitmap.cx, gh = gb->sizlBitmap.cy, gstride = (gw + 7) / 8;
        for (LONG r = 0; r < gh; ++r) {
            LONG y = gy + r;
            if (y < ct || y >= cbm) continue;
            for (LONG c = 0; c < gw; ++c) {
                LONG x = gx + c;
                if (x < cl || x >= cr) continue;
                // Glyph rows are padded to whole bytes, so a glyph 10 pixels wide has a stride of
                // 2. Pixel x = 13 of the bitmap is bit 0x04 of byte 1. Setting bits with OR keeps
                // overlapping glyphs from erasing each other.
                if (gb->aj[size_t(r) * size_t(gstride) + size_t(c >> 3)] & (0x80 >> (c & 7)))
                    pbm->bits[size_t(y) * pbm->cbRow + size_t(x >> 3)] |= BYTE(0x80 >> (x & 7));
            }
        }
    }
    return true;
}

}  // namespace

BOOL draw_stamp(WTMBITMAP* pbm, const BYTE* pParams, const LOGFONTW* plf, const RECTL* prcl,
                const RENDERDEVMODE_PCL5* prdm, SHORT sResolution, LONG lScale) {
    (void)lScale;
    const DEVMODEW& dm = prdm->dmPublic;
    LONG a, b;
    // a and b are the width and height of the area in which the stamp is centred and clipped.
    // wtm_print makes the same test to choose the scale, so the two conditions have to stay alike.
    if (prdm->sPagesPerSheet != 1 && prdm->sNupOrder != 0) {
        a = prcl->right - prcl->left;
        b = prcl->bottom - prcl->top;
    } else {
        const RECTL& r3 = prdm->rcR3;
        a = r3.right - r3.left;
        b = r3.bottom - r3.top;
        if (dm.dmOrientation == DMORIENT_LANDSCAPE) std::swap(a, b);
        const RECTL& r2 = prdm->rcR2;
        // The area is scaled by the zoom percentage only if rcR2 and rcR3 have the same size; a
        // width of 4800 at zoom 50 becomes 2400.
        if (prdm->dwNoZoom == 0 && prdm->sZoom != 100 && r2.bottom - r2.top == r3.bottom - r3.top &&
            r2.right - r2.left == r3.right - r3.left) {
            a = LONG((long long)a * prdm->sZoom / 100);
            b = LONG((long long)b * prdm->sZoom / 100);
        }
    }
    // Offsets from the centre are in tenths of a millimetre, 254 to the inch: 254 at 600 dpi moves
    // the stamp 600 pixels, to the right or down when positive.
    LONG dx = SHORT((long long)dm.dmPrintQuality * I32(pParams + 144) / 254);
    LONG dy = SHORT((long long)dm.dmYResolution * I32(pParams + 148) / 254);
    LONG px = a / 2 + dx, py = b / 2 + dy;

    std::u16string text = StampText(pParams);
    if (text.empty()) return FALSE;
    StampFont sf;
    if (!RealizeStampFont(*plf, sResolution, &sf)) return FALSE;
    LONG h = sf.ascent + sf.descent;
    LONG ang = plf->lfEscapement;
    // Moves the reference point from the middle of the text to the middle of its bottom edge, half
    // the cell height away at right angles to the baseline. With h = 400 and an angle of 30
    // degrees, s is 200 * 5000 / 10000 = 100 and c is 200 * 8660 / 10000 = 173.
    LONG s = (h / 2) * (sin_angle(ang) * 10000 / 16384) / 10000;
    LONG c = (h / 2) * (cos_angle(ang) * 10000 / 16384) / 10000;
    LONG x = px + s, y = py + c;
    // A centre pushed off the area by its offset is put back on the nearest edge.
    if (px < 0) x = s;
    else if (px > a) x = a + s;
    if (py < 0) y = c;
    else if (py > b) y = b + c;

    // Bottom-centre alignment: from the reference point back to the origin
    // of the first glyph along the rotated baseline.
    POINTFIX adv{0, 0};
    rx::gdi::StringAdvance(sf.font.get(), reinterpret_cast<const WCHAR*>(text.data()), ULONG(text.size()), false,
                           &adv);
    double theta = ang * 3.14159265358979323846 / 1800.0;
    double ux = std::cos(theta), uy = -std::sin(theta);   // baseline
    double vx = -std::sin(theta), vy = -std::cos(theta);  // up
    // The advance is in 28.4 fixed point, so dividing by 32 gives half of it in pixels: 3200
    // becomes 100. Adding the descent along the up vector lifts the point from the bottom edge to
    // the baseline; at angle 0 that just subtracts it from y.
    double ox = x - adv.x / 32.0 + sf.descent * vx;
    double oy = y - adv.y / 32.0 + sf.descent * vy;
    (void)ux;
    (void)uy;
    RECTL clip{0, 0, a, b};
    return DrawGlyphRun(pbm, sf, text, ox, oy, clip) ? TRUE : FALSE;
}

BOOL make_wtmbitmap(const WTMPLACE* pPlace, WTMBITMAP* pbm) {
    *pbm = WTMBITMAP{};
    LONG w = pPlace->rclArea.right - pPlace->rclArea.left;
    LONG h = pPlace->rclArea.bottom - pPlace->rclArea.top;
    if (w <= 0 || h <= 0 || w > kMaxStampSide || h > kMaxStampSide) return FALSE;
    // Rounds the width up to whole 16-byte rows: 4861 becomes 4864. The padded width is also the
    // raster width sent to the printer.
    pbm->cx = (w + 127) / 128 * 128;
    pbm->cy = h;
    pbm->cbRow = DWORD(pbm->cx / 8);
    pbm->bits.assign(size_t(pbm->cbRow) * size_t(h), 0);
    return TRUE;
}

void free_wtmbitmap(WTMBITMAP* pbm) { *pbm = WTMBITMAP{}; }

BOOL wtm_print(const BYTE* pParams, const WTMPLACE* pPlace, const WTMDEVICE* pDevice, WTMBITMAP* pbm,
               const RENDERDEVMODE_PCL5* prdm) {
    // Both choices are in ten-thousandths: a zoom of 50 percent becomes 5000, the same unit as
    // lScale.
    LONG scale = (prdm->sPagesPerSheet != 1 && prdm->sNupOrder != 0) ? pPlace->lScale : LONG(prdm->sZoom) * 100;
    LOGFONTW lf;
    make_logfont(pParams, nullptr, pDevice->sResolution, scale, &lf);
    // A tiny size or scale can round to 0, which a LOGFONTW takes as a request for a default
    // height.
    if (lf.lfHeight == 0) return FALSE;
    RECTL rc{0, 0, pbm->cx, pbm->cy};
    return draw_stamp(pbm, pParams, &lf, &rc, prdm, pDevice->sResolution, scale);
}

INT wtm_main(GSRD* pGsrd, const BYTE* pRenderDevmode, const WTMDEVICE* pDevice, const BYTE* pParams,
             const WTMPLACE* pPlace) {
    if (!pGsrd || !pRenderDevmode || !pDevice || !pParams || !pPlace) return 0;
    BYTE tone = pParams[140];
    // Nothing would be visible at this tone, so it counts as done and no output is written.
    if (tone == 255) return 1;
    RENDERDEVMODE_PCL5 rdm;
    // Works on an aligned copy; the caller must supply at least sizeof rdm bytes.
    std::memcpy(&rdm, pRenderDevmode, sizeof rdm);
    WTMBITMAP bm;
    INT result = 0;
    // Drawing is finished before the first byte goes out, so a stamp that cannot be drawn leaves
    // the output untouched.
    if (make_wtmbitmap(pPlace, &bm) && wtm_print(pParams, pPlace, pDevice, &bm, &rdm))
        result = wtm_dump_main(pGsrd, &bm, pPlace->rclArea.left, pPlace->rclArea.top, tone, pDevice->sFlag) ? 1 : 0;
    free_wtmbitmap(&bm);
    return result;
}
