// Soft-font download: the table of downloaded fonts and characters within
// the memory budget, the bitmap (format 20) and TrueType (format 15) font
// headers and characters, and the font id and selection commands.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "renderfw/glyphfill.h"
#include "rx/winbase.h"
#include "textint.h"

namespace {

// AddDLFont takes this flat charge for every record, before it is known whether the header will be
// bitmap or scalable.
constexpr ULONG kHeaderCharge = 68;

// Printer ids are the base plus the slot index that AddDLFont stores in ulFontNumber.
// devstate.lFontId caches the bare slot index, without the base.
LONG FontId(const DLFONT* pdl) { return LONG(PCL5_DL_FONTID_BASE + pdl->ulFontNumber); }

// PCL fields are big-endian. Only the low 16 bits are kept, so -2 is stored as FF FE.
void PutU16(BYTE* p, LONG v) {
    p[0] = BYTE(WORD(v) >> 8);
    p[1] = BYTE(v);
}

// XF_LTOFX yields 28.4 fixed point, so the final shift drops the fraction: a transformed vector of
// (48, 64) has length 80, which is 5 pixels. The result carries no sign, and a missing or failing
// transform gives 0.
LONG TransformedLength(XFORMOBJ* pxo, LONG x, LONG y) {
    POINTL in{x, y};
    POINTFIX out{0, 0};
    if (!pxo || !XFORMOBJ_bApplyXform(pxo, XF_LTOFX, 1, &in, &out)) return 0;
    return iHipot(out.x, out.y) >> 4;
}

// Scaling is in units of 1/10000, so 10000 means unscaled.
bool ScalingOn(PCL5PDEV* pdev) { return GetScaling(pdev) != 10000; }

}  // namespace

BOOL TextBytes(PCL5PDEV* pdev, const void* pv, DWORD cb) {
    if (cb == 0) return TRUE;
    return WritePrinter(pdev, pv, cb);
}

BOOL TextCmd(PCL5PDEV* pdev, const char* fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return FALSE;
    // vsnprintf reports the length the full text would have had, so the count is clamped to the
    // 255 characters the buffer can hold beside its terminator.
    return TextBytes(pdev, buf, DWORD(std::min<int>(n, int(sizeof buf) - 1)));
}

// Writes hundredths with the shortest fraction: 1200 gives 12, 1250 gives 12.5 and 1205 gives
// 12.05. The sign is handled apart because the whole part of -50 is 0 and would lose it; widening
// first keeps the negation of the lowest LONG from overflowing.
void FormatHundredths(char* buf, size_t cb, LONG v) {
    long long a = v < 0 ? -(long long)v : v;
    long long whole = a / 100, frac = a % 100;
    const char* sign = v < 0 ? "-" : "";
    if (frac == 0) snprintf(buf, cb, "%s%lld", sign, whole);
    else if (frac % 10 == 0) snprintf(buf, cb, "%s%lld.%lld", sign, whole, frac / 10);
    else snprintf(buf, cb, "%s%lld.%02lld", sign, whole, frac);
}

// ---- selection ----------------------------------------------------------------------------

BOOL SetFontID(PCL5PDEV* pdev, DLFONT* pdl, BOOL bForce) {
    // FALSE means the id was already current and nothing was sent; it does not signal a failure.
    if (!bForce && pdev->devstate.lFontId == LONG(pdl->ulFontNumber)) return FALSE;
    pdev->devstate.lFontId = LONG(pdl->ulFontNumber);
    TextCmd(pdev, "\033*c%dD", FontId(pdl));
    return TRUE;
}

// Selects the font for printing. This differs from SetFontID, whose id only names the font that
// later download and delete commands act on.
BOOL SendFontSelectByID(PCL5PDEV* pdev, DLFONT* pdl) { return TextCmd(pdev, "\033(%dX", FontId(pdl)); }

BOOL SetPrimaryFontHeight(PCL5PDEV* pdev, DLFONT* pdl) {
    if (pdl->lHeight == pdev->devstate.lHeight) return TRUE;
    char num[32];
    FormatHundredths(num, sizeof num, pdl->lHeight);
    pdev->devstate.lHeight = pdl->lHeight;
    // A new height also drops the cached pitch.
    pdev->devstate.lPitch = -1;
    return TextCmd(pdev, "\033(s%sV", num);
}

// ---- the table ------------------------------------------------------------------------------

void ResetDLFontTable(PCL5PDEV* pdev) {
    if (!pdev->pDLFont) return;
    for (ULONG i = 0; i < pdev->cDLFontSlots; ++i) {
        pdev->pDLFont[i] = DLFONT{};
        pdev->pDLFont[i].flFlags = DLF_FREE;
    }
    pdev->cDLFontsUsed = 0;
    pdev->cbDLFree = pdev->cbDLBudget;
}

// Takes the height before layout scaling and scales it itself, so callers must not pass a scaled
// one. At a scaling of 5000, a height of 1200 is compared as 600. The first record that fits wins.
DLFONT* FindDLFont(PCL5PDEV* pdev, FONTOBJ* pfo, LONG lHeight, WCHAR wc, BOOL bScalable, const LONG* plDir) {
    if (!pdev->pDLFont) return nullptr;
    if (ScalingOn(pdev)) lHeight = LONG((long long)lHeight * GetScaling(pdev) / 10000);
    ULONG sim = pfo->flFontType & 0x6000;
    for (ULONG i = 0; i < pdev->cDLFontSlots; ++i) {
        DLFONT* p = &pdev->pDLFont[i];
        if (!(p->flFlags & DLF_INUSE)) continue;
        // The same iUniq always qualifies. A scalable request also accepts another realization of
        // the same TrueType font if its 0x6000 bits agree, so one download can serve several
        // sizes.
        bool cand = p->iUniq == pfo->iUniq ||
                    (bScalable && p->iTTUniq == ULONG(pfo->iTTUniq) && p->flSim == sim);
        if (!cand) continue;
        // A character must be known already, or there must be room for it.
        bool known = false;
        // The list ends at its first zero entry, which works because AddDLFont clears the whole
        // record.
        for (ULONG k = 0; k < PCL5_DL_CHARS && p->awUnicode[k]; ++k)
            if (p->awUnicode[k] == wc) known = true;
        // A full font still serves the characters it already holds.
        bool room = known || p->cChars < PCL5_DL_CHARS;
        if (p->flFlags & DLF_SCALABLE) {
            // Height and direction do not matter for a scalable font. When bScalable is FALSE such
            // records are passed over, which is how the fallback in DownloadFont reaches a bitmap
            // font instead.
            if (bScalable && room) return p;
            continue;
        }
        if (p->lHeight != lHeight) continue;
        if (plDir && (p->alDirection[0] != plDir[0] || p->alDirection[1] != plDir[1])) continue;
        if (room) return p;
    }
    return nullptr;
}

void DeleteDLFont(PCL5PDEV* pdev, DLFONT* pdl) {
    // The refund is capped because a charge may exceed what was free: with 50 bytes left, a charge
    // of 68 takes the count to 0 but is recorded in full, so refunding it uncapped could pass the
    // budget.
    pdev->cbDLFree = std::min<ULONG>(pdev->cbDLBudget, pdev->cbDLFree + pdl->cbCharged);
    // One combined sequence sets the id and deletes that font. It leaves the id current at the
    // printer, so the cache follows, and the number must be read before the record is cleared.
    TextCmd(pdev, "\033*c%dd2F", FontId(pdl));
    pdev->devstate.lFontId = LONG(pdl->ulFontNumber);
    *pdl = DLFONT{};
    pdl->flFlags = DLF_FREE;
    if (pdev->cDLFontsUsed) --pdev->cDLFontsUsed;
}

namespace {

// Deletes fonts with the fewest characters until cbNeed bytes are free and a
// slot is open; fonts matching the exclusion are kept.
bool MakeRoom(PCL5PDEV* pdev, ULONG cbNeed, bool byTT, ULONG exclude) {
    // Each pass deletes one font, so the loop ends with enough room or without a candidate. On
    // failure, the fonts deleted along the way stay deleted.
    for (;;) {
        bool full = pdev->cDLFontsUsed >= pdev->cDLFontSlots;
        if (pdev->cbDLFree >= cbNeed && !full) return true;
        DLFONT* victim = nullptr;
        for (ULONG i = 0; i < pdev->cDLFontSlots; ++i) {
            DLFONT* p = &pdev->pDLFont[i];
            if (!(p->flFlags & DLF_INUSE)) continue;
            if ((byTT ? p->iTTUniq : p->iUniq) == exclude) continue;
            // The strict comparison leaves ties with the lowest slot.
            if (!victim || p->cChars < victim->cChars) victim = p;
        }
        if (!victim) return false;
        DeleteDLFont(pdev, victim);
    }
}

}  // namespace

BOOL MakeAvailableFontMem_Font(PCL5PDEV* pdev, FONTOBJ* pfo, ULONG cbNeed) {
    return MakeRoom(pdev, cbNeed, false, pfo->iUniq);
}

BOOL MakeAvailableFontMem_Glyph(PCL5PDEV* pdev, DLFONT* pdl, ULONG cbNeed) {
    LONG before = pdev->devstate.lFontId;
    // Excluding by iTTUniq keeps pdl itself from being chosen, along with every other record of
    // the same TrueType font.
    bool ok = MakeRoom(pdev, cbNeed, true, pdl->iTTUniq);
    // The callers go on with this font's characters: it must be current.
    if (pdev->devstate.lFontId != before || ok) SetFontID(pdev, pdl, FALSE);
    return ok;
}

DLFONT* AddDLFont(PCL5PDEV* pdev, FONTOBJ* pfo) {
    if (!pdev->pDLFont) return nullptr;
    // The result is not needed: the scan below finds a free slot or returns null. If only bytes
    // are lacking, the record is still made and the free count stops at 0.
    if (pdev->cDLFontsUsed >= pdev->cDLFontSlots || pdev->cbDLFree < kHeaderCharge)
        MakeAvailableFontMem_Font(pdev, pfo, kHeaderCharge);
    for (ULONG i = 0; i < pdev->cDLFontSlots; ++i) {
        DLFONT* p = &pdev->pDLFont[i];
        if (p->flFlags & DLF_INUSE) continue;
        *p = DLFONT{};
        p->iUniq = pfo->iUniq;
        p->iTTUniq = ULONG(pfo->iTTUniq);
        p->flSim = pfo->flFontType & 0x6000;
        // The record counts as in use at once; the caller adds the scalable or bitmap flag after
        // trying the header.
        p->flFlags = DLF_INUSE;
        p->cbCharged = kHeaderCharge;
        p->ulFontNumber = i;
        ++pdev->cDLFontsUsed;
        pdev->cbDLFree = pdev->cbDLFree >= kHeaderCharge ? pdev->cbDLFree - kHeaderCharge : 0;
        return p;
    }
    return nullptr;
}

// ---- font files ------------------------------------------------------------------------------

BOOL OpenFontFace(FONTOBJ* pfo, TTFILE* ptt) { return TTOpenFontObjectFace(pfo, ptt); }

// The text object may hold its glyph positions in one array or hand them out in batches. FALSE
// covers a null string, an index past the end and an enumeration that stops early.
BOOL GetGlyphAt(STROBJ* pstro, ULONG iChar, GLYPHPOS* pgp) {
    if (!pstro || iChar >= pstro->cGlyphs) return FALSE;
    if (pstro->pgp) {
        *pgp = pstro->pgp[iChar];
        return TRUE;
    }
    // Restarts the enumeration, since an earlier caller may have left it partway.
    STROBJ_vEnumStart(pstro);
    ULONG base = 0;
    BOOL more;
    do {
        ULONG c = 0;
        GLYPHPOS* p = nullptr;
        more = STROBJ_bEnum(pstro, &c, &p);
        if (!p) break;
        // base counts the glyphs of earlier batches: with batches of 100 and 50, index 130 is
        // entry 30 of the second.
        if (iChar < base + c) {
            *pgp = p[iChar - base];
            return TRUE;
        }
        base += c;
    } while (more);
    return FALSE;
}

// ---- headers ------------------------------------------------------------------------------------

void SetDefaultPCLHEADER(BYTE h[BM_HEADER_SIZE]) {
    std::memset(h, 0, BM_HEADER_SIZE);
    h[3] = 2;
    h[13] = 1;
    PutU16(h + 14, 277);
    h[25] = 254;
}

// The caller must set pdl->lHeight first, because the pitch and height fields are derived from it.
BOOL DownloadBitmapFont(PCL5PDEV* pdev, FONTOBJ* pfo, IFIMETRICS* pifi, DLFONT* pdl) {
    BYTE h[BM_HEADER_SIZE];
    SetDefaultPCLHEADER(h);
    XFORMOBJ* pxo = FONTOBJ_pxoGetXform(pfo);
    LONG res = pdev->rdm.dmPublic.dmPrintQuality;
    PutU16(h + 0, BM_HEADER_SIZE);
    h[2] = 20;
    // The vertical and horizontal metrics pass through the font's transform, so rotated text still
    // gets its true lengths in device pixels.
    PutU16(h + 6, TransformedLength(pxo, 0, -pifi->fwdWinAscender));
    PutU16(h + 8, TransformedLength(pxo, pifi->fwdMaxCharInc, 0));
    PutU16(h + 10, TransformedLength(pxo, 0, pifi->rclFontBox.top - pifi->rclFontBox.bottom));
    long long height = pdl->lHeight;
    // Without a usable average width or height the pitch fields keep their default of 0, which
    // also avoids dividing by zero.
    if (pifi->fwdAveCharWidth > 0 && height > 0) {
        // Characters per inch in hundredths: 2048 units per em, an average width of 1024 and a
        // height of 1200 give 14400 * 100 / 1200 = 1200, or 12 per inch.
        long long cpi100 = ((long long)pifi->fwdUnitsPerEm * 7200 / pifi->fwdAveCharWidth) * 100 / height;
        if (cpi100 > 0) {
            long long q = (long long)res * 4 * 100 / cpi100;
            PutU16(h + 16, LONG(q / 100));
            h[40] = BYTE((q % 100) * 256 / 100);
        }
    }
    // Height in hundredths of a quarter dot. 12.05 points at 600 dpi gives 1205 * 600 * 4 / 72 =
    // 40166, stored as 401 with the remaining 66 hundredths as 168/256 in byte 41.
    long long hq = height * res * 4 / 72;
    PutU16(h + 18, LONG(hq / 100));
    h[41] = BYTE((hq % 100) * 256 / 100);
    PutU16(h + 38, pifi->chLastChar);
    PutU16(h + 64, res);
    PutU16(h + 66, res);
    SetFontID(pdev, pdl, TRUE);
    TextCmd(pdev, "\033)s%dW", BM_HEADER_SIZE);
    return TextBytes(pdev, h, BM_HEADER_SIZE);
}

// Every check comes before the first byte is sent, so after a refused header DownloadFont can put
// a bitmap header on the same record.
BOOL DownloadScalableFont(PCL5PDEV* pdev, FONTOBJ* pfo, IFIMETRICS* pifi, DLFONT* pdl) {
    TTFILE tt;
    if (!OpenFontFace(pfo, &tt)) return FALSE;
    TTHEADERINFO hi{};
    hi.fwdMaxCharInc = pifi->fwdMaxCharInc;
    hi.fwdFontBoxHeight = SHORT(pifi->rclFontBox.top - pifi->rclFontBox.bottom);
    hi.fwdAveCharWidth = pifi->fwdAveCharWidth;
    hi.fwdXHeight = pifi->fwdXHeight;
    hi.fwdCapHeight = pifi->fwdCapHeight;
    hi.fwdUnitsPerEm = pifi->fwdUnitsPerEm;
    hi.fwdUnderscorePosition = pifi->fwdUnderscorePosition;
    hi.fwdUnderscoreSize = pifi->fwdUnderscoreSize;
    hi.usWinWeight = pifi->usWinWeight;
    std::vector<BYTE> hdr;
    WORD locFormat = 0;
    DWORD numGlyphs = 0;
    if (!BuildScalableFontHeader(&tt, &hi, &hdr, &locFormat, &numGlyphs)) return FALSE;
    // ESC)s#W takes at most 32,767 bytes.
    if (hdr.size() > PCL_BLOCK_MAX) return FALSE;
    pdl->pvFontFile = const_cast<BYTE*>(tt.pb);
    // DownloadScalableChar needs both values to locate glyph data, so they are kept with the font.
    pdl->wLocFormat = locFormat;
    pdl->cNumGlyphs = numGlyphs;
    SetFontID(pdev, pdl, TRUE);
    TextCmd(pdev, "\033)s%dW", int(hdr.size()));
    return TextBytes(pdev, hdr.data(), DWORD(hdr.size()));
}

// ---- characters ---------------------------------------------------------------------------------

BOOL DownloadScalableChar(PCL5PDEV* pdev, const TTFILE* ptt, DLFONT* pdl, DWORD iGlyph, WORD wCode) {
    if (iGlyph >= pdl->cNumGlyphs) return FALSE;
    std::vector<BYTE> ch;
    if (!BuildScalableChar(ptt, pdl->wLocFormat, pdl->cNumGlyphs, iGlyph, &ch)) return FALSE;
    // A glyph without data counts as done, with nothing sent.
    if (ch.empty()) return TRUE;
    std::vector<WORD> comps;
    // The component list is read before any output, so a failure here leaves the print stream
    // untouched.
    if (!TTCompositeComponents(ptt, pdl->wLocFormat, pdl->cNumGlyphs, iGlyph, &comps)) return FALSE;
    EnterPclMode(&pdev->gl2);
    TextCmd(pdev, "\033*c%dE", int(wCode));
    TextCmd(pdev, "\033(s%dW", int(ch.size()));
    TextBytes(pdev, ch.data(), DWORD(ch.size()));
    for (WORD g : comps) {
        if (!BuildScalableChar(ptt, pdl->wLocFormat, pdl->cNumGlyphs, g, &ch)) return FALSE;
        if (ch.empty()) continue;
        // Components share the code 65535 because text never prints them directly; the composite's
        // data refers to them by glyph index.
        TextCmd(pdev, "\033*c65535E");
        TextCmd(pdev, "\033(s%dW", int(ch.size()));
        TextBytes(pdev, ch.data(), DWORD(ch.size()));
    }
    return TRUE;
}


// ---- glyphs at the layout scale -----------------------------------------------------------------

namespace {

// The glyph outline scaled by s / 10000 into a 1-bit bitmap (rows top
// first, 1 = ink), its box from the outline's bounds rounded outwards.
bool RenderScaledGlyph(FONTOBJ* pfo, HGLYPH hg, DWORD s, LONG* pLeft, LONG* pTop, LONG* pcx, LONG* pcy,
                       std::vector<BYTE>* pRows) {
    GLYPHDATA* pgd = nullptr;
    if (FONTOBJ_cGetGlyphs(pfo, FO_PATHOBJ, 1, &hg, reinterpret_cast<PVOID*>(&pgd)) != 1 || !pgd || !pgd->gdf.ppo)
        return false;
    PATHOBJ* ppo = pgd->gdf.ppo;
    RECTFX b{};
    PATHOBJ_vGetBounds(ppo, &b);
    // Bounds are 28.4 fixed point. Left and top round down, right and bottom round up: 20 becomes
    // 1 and 33 becomes 3.
    LONG l = b.xLeft >> 4, t = b.yTop >> 4, r = (b.xRight + 15) >> 4, bo = (b.yBottom + 15) >> 4;
    // Two extra pixels are added before scaling, so a box 40 wide at 5000 becomes 42 * 5000 /
    // 10000 = 21.
    long long cx = (long long)(r - l + 2) * s / 10000, cy = (long long)(bo - t + 2) * s / 10000;
    cx = std::max<long long>(cx, 1);
    cy = std::max<long long>(cy, 1);
    // The sides must fit the 16-bit descriptor fields, and the area limit keeps the 1-bit bitmap
    // near 8 MB.
    if (cx > 0xFFFF || cy > 0xFFFF || cx * cy > 64LL * 1024 * 1024) return false;
    if (!FillGlyphOutline(ppo, l, t, s, LONG(cx), LONG(cy), pRows)) return false;
    *pLeft = LONG((long long)l * s / 10000);
    *pTop = LONG(-(long long)t * s / 10000);
    *pcx = LONG(cx);
    *pcy = LONG(cy);
    return true;
}

}  // namespace

BOOL DownloadBitmapChar(PCL5PDEV* pdev, FONTOBJ* pfo, HGLYPH hg, WORD wCode, DLFONT* pdl) {
    GLYPHDATA* pgd = nullptr;
    if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&pgd)) != 1 || !pgd ||
        !pgd->gdf.pgb)
        return FALSE;
    GLYPHBITS* pgb = pgd->gdf.pgb;
    LONG cx = pgb->sizlBitmap.cx, cy = pgb->sizlBitmap.cy;
    // Device y runs downwards, while the descriptor's top offset is positive above the baseline.
    LONG left = pgb->ptlOrigin.x, top = -pgb->ptlOrigin.y;
    FIX fxD = pgd->fxD;
    const BYTE* pbRows = pgb->aj;
    std::vector<BYTE> scaled;
    if (ScalingOn(pdev)) {
        // Under layout the glyph is drawn from its outline at the layout scale.
        DWORD s = GetScaling(pdev);
        if (!RenderScaledGlyph(pfo, hg, s, &left, &top, &cx, &cy, &scaled)) return FALSE;
        pbRows = scaled.data();
        fxD = FIX((long long)fxD * s / 10000);
    }
    if (cx < 0 || cy < 0 || cx > 0xFFFF || cy > 0xFFFF) return FALSE;
    DWORD cbRow = DWORD(cx + 7) / 8;
    BYTE d[16] = {4, 0, 14, 1};
    PutU16(d + 6, left);
    PutU16(d + 8, top);
    PutU16(d + 10, cx);
    PutU16(d + 12, cy);
    // The advance goes out in quarter dots: an fxD of 192 is 12 pixels, sent as 48.
    PutU16(d + 14, 4 * (fxD >> 4));
    std::vector<std::vector<BYTE>> blocks;
    if (!BuildBitmapCharBlocks(d, pbRows, cbRow, DWORD(cy), &blocks)) return FALSE;
    // Raster bytes plus the 16-byte descriptor: 33 by 50 pixels takes 5 bytes a row, so 266.
    ULONG charge = ULONG(cy) * cbRow + 16;
    // Making room may delete other fonts and so move the current id; MakeAvailableFontMem_Glyph
    // sets it back. This must therefore come before the character code is sent. If too little can
    // be freed, the character is sent anyway.
    if (pdev->cbDLFree < charge) MakeAvailableFontMem_Glyph(pdev, pdl, charge);
    EnterPclMode(&pdev->gl2);
    TextCmd(pdev, "\033*c%dE", int(wCode));
    pdl->cbCharged += charge;
    pdev->cbDLFree = pdev->cbDLFree >= charge ? pdev->cbDLFree - charge : 0;
    for (const auto& b : blocks) {
        TextCmd(pdev, "\033(s%dW", int(b.size()));
        TextBytes(pdev, b.data(), DWORD(b.size()));
    }
    return TRUE;
}

// Adds the single character at pdev->iCurChar and records it only once its download has succeeded.
BOOL AddCharsToFont(PCL5PDEV* pdev, FONTOBJ* pfo, STROBJ* pstro, DLFONT* pdl, CLIPOBJ*) {
    TTFILE tt{};
    TTENCODING enc{};
    BOOL bUnicode = FALSE;
    bool scalable = (pdl->flFlags & DLF_SCALABLE) != 0;
    if (scalable) {
        DWORD off = 0, cb = 0;
        if (!OpenFontFace(pfo, &tt) || !TTFindTable(&tt, TT_TAG('c', 'm', 'a', 'p'), &off, &cb) ||
            !TTFindTable(&tt, TT_TAG('l', 'o', 'c', 'a'), nullptr, nullptr))
            return FALSE;
        GetEncodingTableAndFormat(tt.pb + off, cb, &enc, &bUnicode);
    }
    DWORD cp = HVGetCodePage(pstro);
    ULONG iChar = ULONG(pdev->iCurChar);
    GLYPHPOS gp{};
    if (!GetGlyphAt(pstro, iChar, &gp)) return FALSE;
    bool glyphIndices = (pstro->flAccel & SO_GLYPHINDEX_TEXTOUT) != 0;
    // Without the original text, the low 16 bits of the glyph handle serve as the character's key.
    WCHAR wc = (pstro->pwszOrg && iChar < pstro->cGlyphs) ? pstro->pwszOrg[iChar] : WCHAR(gp.hg);
    // A character already in the font needs no output, not even an id change.
    for (ULONG k = 0; k < pdl->cChars && k < PCL5_DL_CHARS; ++k)
        if (pdl->awUnicode[k] == wc) return TRUE;
    if (pdl->cChars >= PCL5_DL_CHARS) return FALSE;
    SetFontID(pdev, pdl, FALSE);
    char ch = 0;
    WCHAR w = wc;
    if (EngWideCharToMultiByte(UINT(cp), &w, 2, &ch, 1) != 1) ch = 0;
    WORD code;
    if (wc == 0x0020) {
        code = 32;
    } else {
        // Space keeps code 32; others cycle through 33 to 254. The counter is raised first, so a
        // new font starts at 34, count 221 gives 254 and 222 wraps to 33. It advances even if the
        // download then fails.
        ++pdl->wCodeCounter;
        code = WORD(pdl->wCodeCounter % 222 + 33);
    }
    if (scalable) {
        DWORD glyph;
        // Glyph-index text already carries the index; other text goes through the cmap, by Unicode
        // or by code page byte. The BYTE cast stops a byte such as 0xE9 from being sign-extended.
        if (glyphIndices) glyph = gp.hg;
        else glyph = GetGlyphIndex(&enc, bUnicode ? wc : WORD(BYTE(ch)));
        if (!DownloadScalableChar(pdev, &tt, pdl, glyph, code)) return FALSE;
    } else {
        if (!DownloadBitmapChar(pdev, pfo, gp.hg, code, pdl)) return FALSE;
    }
    pdl->awCode[pdl->cChars] = code;
    pdl->awUnicode[pdl->cChars] = wc;
    ++pdl->cChars;
    return TRUE;
}

// Makes sure the character at pdev->iCurChar is at the printer, reusing or creating a font for it.
// ptd->pFont is set only on success.
BOOL DownloadFont(PCL5PDEV* pdev, FONTOBJ* pfo, STROBJ* pstro, TEXTDATA* ptd, IFIMETRICS* pifi, CLIPOBJ* pco,
                  XFORMOBJ* pxo) {
    if (!pdev || !pfo || !pstro || !ptd || !pifi) return FALSE;
    BOOL bScalable = pdev->rdm.sSoftFontForm == 1 &&
                     !((pfo->flFontType & FO_TYPE_RASTER) && (pfo->flFontType & 0x6000));
    LONG height = GetPointSize(pdev, pxo, pifi);
    ULONG iChar = ULONG(pdev->iCurChar);
    GLYPHPOS gp{};
    if (!GetGlyphAt(pstro, iChar, &gp)) return FALSE;
    WCHAR wc = (pstro->pwszOrg && iChar < pstro->cGlyphs) ? pstro->pwszOrg[iChar] : WCHAR(gp.hg);
    // FindDLFont compares the height at the layout scale; records keep that.
    DLFONT* pdl = FindDLFont(pdev, pfo, height, wc, bScalable, ptd->alDirection);
    // Scaled only after the search, which applies the scaling itself. Done earlier, 1200 at 5000
    // would be looked up as 300 instead of 600.
    if (ScalingOn(pdev)) height = LONG((long long)height * GetScaling(pdev) / 10000);
    if (!pdl) {
        pdl = AddDLFont(pdev, pfo);
        if (!pdl) return FALSE;
        // With a null buffer the call only returns the number of glyphs.
        pdl->cGlyphs = FONTOBJ_cGetAllGlyphHandles(pfo, nullptr);
        pdl->lHeight = height;
        if (bScalable && DownloadScalableFont(pdev, pfo, pifi, pdl)) {
            pdl->flFlags |= DLF_SCALABLE;
            pdl->alDirection[0] = pdl->alDirection[1] = 0;
        } else {
            DownloadBitmapFont(pdev, pfo, pifi, pdl);
            pdl->flFlags |= DLF_BITMAP;
            pdl->alDirection[0] = ptd->alDirection[0];
            pdl->alDirection[1] = ptd->alDirection[1];
        }
        pdl->flFlags |= DLF_INUSE;
    }
    // A scalable font found again may have last served another size, so its record takes the
    // current height before the height command is considered.
    pdl->lHeight = height;
    SetPrimaryFontHeight(pdev, pdl);
    if (pdl->flFlags & DLF_SCALABLE) SetFontID(pdev, pdl, FALSE);
    if (!AddCharsToFont(pdev, pfo, pstro, pdl, pco)) {
        if (!(pdl->flFlags & DLF_SCALABLE)) return FALSE;
        // A glyph the font file cannot give: the character goes as a bitmap.
        pdl = FindDLFont(pdev, pfo, GetPointSize(pdev, pxo, pifi), wc, FALSE, ptd->alDirection);
        if (!pdl) {
            pdl = AddDLFont(pdev, pfo);
            if (!pdl) return FALSE;
            pdl->cGlyphs = FONTOBJ_cGetAllGlyphHandles(pfo, nullptr);
            pdl->lHeight = height;
            DownloadBitmapFont(pdev, pfo, pifi, pdl);
            pdl->flFlags |= DLF_BITMAP | DLF_INUSE;
            pdl->alDirection[0] = ptd->alDirection[0];
            pdl->alDirection[1] = ptd->alDirection[1];
        }
        SetPrimaryFontHeight(pdev, pdl);
        // The bitmap attempt is the last one; if it fails too, ptd->pFont stays as it was.
        if (!AddCharsToFont(pdev, pfo, pstro, pdl, pco)) return FALSE;
    }
    ptd->pFont = pdl;
    return TRUE;
}
