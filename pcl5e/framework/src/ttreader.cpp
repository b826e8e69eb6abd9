// The bounds-checked TrueType reader (see renderfw/ttreader.h).
#include "renderfw/ttreader.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace {

// Reads TrueType files and collections held in memory, checking offsets against the buffer before
// following them. TTOpenFace or TTOpenFaceByName comes first and fills a TTFILE, which points into
// the caller's bytes, so these must outlive it. TTFindTable searches its directory, and TTGetTable
// turns the result into a view for the width, name and glyph code. Character lookup takes two
// steps: GetEncodingTableAndFormat picks a cmap subtable, then GetGlyphIndex maps codes through
// it.
constexpr DWORD kTagTtcf = TT_TAG('t', 't', 'c', 'f');

// Subtracts instead of adding, since off + len could wrap: 0xFFFFFFFE + 4 would come out as 2 and
// pass.
bool InRange(DWORD cb, DWORD off, DWORD len) { return off <= cb && len <= cb - off; }

// Does a platform-3 name record with nameId equal the wide text?
bool NameMatches(const TTTABLEVIEW& name, WORD nameId, LPCWSTR pwsz) {
    if (!pwsz || !name.pb) return false;
    size_t cch = 0;
    while (pwsz[cch]) ++cch;
    WORD count = name.U16(2);
    // String offsets in the records count from this storage area, not from the table's start.
    DWORD strings = name.U16(4);
    for (WORD i = 0; i < count; ++i) {
        DWORD rec = 6 + DWORD(i) * 12;
        if (!InRange(name.cb, rec, 12)) return false;
        if (name.U16(rec) != 3 || name.U16(rec + 6) != nameId) continue;
        DWORD len = name.U16(rec + 8), off = strings + name.U16(rec + 10);
        // Lengths are in bytes, two to a character. A record whose string lies outside the table
        // is skipped, while a record that does itself ends the search.
        if (!InRange(name.cb, off, len) || len != cch * 2) continue;
        bool same = true;
        for (size_t k = 0; k < cch && same; ++k) {
            WCHAR a = WCHAR(name.U16(off + DWORD(k) * 2)), b = pwsz[k];
            // Case is folded for ASCII only, so other characters must match exactly and tolower
            // gets only values it accepts.
            if (a < 0x80 && b < 0x80) {
                a = WCHAR(std::tolower(int(a)));
                b = WCHAR(std::tolower(int(b)));
            }
            same = a == b;
        }
        if (same) return true;
    }
    return false;
}

}  // namespace

// Returns 0 when the bytes lie outside, the same as for a stored 0; a caller that must tell them
// apart checks the range first.
WORD TTReadU16(const BYTE* pb, DWORD cb, DWORD off) {
    if (!pb || !InRange(cb, off, 2)) return 0;
    return WORD((pb[off] << 8) | pb[off + 1]);
}

DWORD TTReadU32(const BYTE* pb, DWORD cb, DWORD off) {
    if (!pb || !InRange(cb, off, 4)) return 0;
    return (DWORD(pb[off]) << 24) | (DWORD(pb[off + 1]) << 16) | (DWORD(pb[off + 2]) << 8) | pb[off + 3];
}

// Returns the face count of a collection, 1 for a single font and 0 for anything else, including
// OpenType files tagged OTTO.
DWORD TTFaceCount(const void* pv, DWORD cb) {
    const BYTE* pb = static_cast<const BYTE*>(pv);
    if (!pb || cb < 12) return 0;
    DWORD tag = TTReadU32(pb, cb, 0);
    if (tag == kTagTtcf) {
        DWORD n = TTReadU32(pb, cb, 8);
        // Every face needs its 4-byte offset in the header.
        if (n == 0 || n > (cb - 12) / 4) return 0;
        return n;
    }
    if (tag == 0x00010000u || tag == TT_TAG('t', 'r', 'u', 'e')) return 1;
    return 0;
}

BOOL TTOpenFace(TTFILE* ptt, const void* pv, DWORD cb, DWORD iFace) {
    if (!ptt) return FALSE;
    *ptt = TTFILE{};
    const BYTE* pb = static_cast<const BYTE*>(pv);
    DWORD faces = TTFaceCount(pv, cb);
    if (faces == 0 || iFace >= faces) return FALSE;
    DWORD offDir = 0;
    // A collection lists the file offset of each face's directory from byte 12 on; a single font
    // has its directory at 0.
    if (TTReadU32(pb, cb, 0) == kTagTtcf) offDir = TTReadU32(pb, cb, 12 + 4 * iFace);
    if (!InRange(cb, offDir, 12)) return FALSE;
    DWORD version = TTReadU32(pb, cb, offDir);
    if (version != 0x00010000u && version != TT_TAG('t', 'r', 'u', 'e')) return FALSE;
    WORD n = TTReadU16(pb, cb, offDir + 4);
    if (!InRange(cb, offDir + 12, DWORD(n) * 16)) return FALSE;
    // Every entry's offset and length are checked here, both counted from the start of the file
    // even in a collection. One bad entry refuses the face, and *ptt then stays cleared.
    for (WORD i = 0; i < n; ++i) {
        DWORD e = offDir + 12 + DWORD(i) * 16;
        if (!InRange(cb, TTReadU32(pb, cb, e + 8), TTReadU32(pb, cb, e + 12))) return FALSE;
    }
    ptt->pb = pb;
    ptt->cb = cb;
    ptt->offDir = offDir;
    ptt->cTables = n;
    return TRUE;
}

// Prefers family plus style, then the first face with the family name, then face 0. Success
// therefore does not mean that the name was found.
BOOL TTOpenFaceByName(TTFILE* ptt, const void* pv, DWORD cb, LPCWSTR pwszFamily, LPCWSTR pwszStyle) {
    DWORD faces = TTFaceCount(pv, cb);
    LONG iFamily = -1;
    for (DWORD i = 0; i < faces; ++i) {
        TTFILE t;
        TTTABLEVIEW name;
        if (!TTOpenFace(&t, pv, cb, i) || !TTGetTable(&t, TT_TAG_NAME, &name)) continue;
        if (!NameMatches(name, 1, pwszFamily)) continue;
        // A null style accepts the first face of the family.
        if (!pwszStyle || NameMatches(name, 2, pwszStyle)) return TTOpenFace(ptt, pv, cb, i);
        if (iFamily < 0) iFamily = LONG(i);
    }
    return TTOpenFace(ptt, pv, cb, iFamily < 0 ? 0 : DWORD(iFamily));
}

BOOL TTFindTable(const TTFILE* ptt, DWORD dwTag, DWORD* poff, DWORD* pcb, DWORD* pdwChecksum) {
    if (!ptt || !ptt->pb) return FALSE;
    for (WORD i = 0; i < ptt->cTables; ++i) {
        DWORD e = ptt->offDir + 12 + DWORD(i) * 16;
        if (TTReadU32(ptt->pb, ptt->cb, e) != dwTag) continue;
        DWORD off = TTReadU32(ptt->pb, ptt->cb, e + 8), cb = TTReadU32(ptt->pb, ptt->cb, e + 12);
        // The first entry with the tag decides; a bad range fails instead of trying a later
        // duplicate.
        if (!InRange(ptt->cb, off, cb)) return FALSE;
        if (poff) *poff = off;
        if (pcb) *pcb = cb;
        if (pdwChecksum) *pdwChecksum = TTReadU32(ptt->pb, ptt->cb, e + 4);
        return TRUE;
    }
    return FALSE;
}

// Returns the bytes from off to the table's end, cut to cbMax. A cbMax of 0 means no limit, so
// pvDst must then have room for all of them; a null pvDst only asks for the count. An off right at
// the end gives 0, one beyond it -1.
LONG HVGetFontData(const TTFILE* ptt, DWORD dwTag, DWORD off, void* pvDst, DWORD cbMax) {
    DWORD toff = 0, tcb = 0;
    if (!TTFindTable(ptt, dwTag, &toff, &tcb) || off > tcb) return -1;
    DWORD n = tcb - off;
    if (cbMax != 0 && cbMax < n) n = cbMax;
    if (n > 0x7FFFFFFFu) return -1;
    if (pvDst && n) std::memcpy(pvDst, ptt->pb + toff + off, n);
    return LONG(n);
}

// Reverses the byte order: 0x11223344 becomes 0x44332211.
DWORD WHACKLONG(DWORD dw) {
    return (dw >> 24) | ((dw >> 8) & 0xFF00u) | ((dw << 8) & 0xFF0000u) | (dw << 24);
}

DWORD CalcTableChecksum(const BYTE* pb, DWORD cb) {
    DWORD sum = 0;
    for (DWORD i = 0; i < cb; i += 4) {
        DWORD w = 0;
        // Missing bytes of the last word count as zero: 00 00 00 01 02 sums to 0x00000001 +
        // 0x02000000 = 0x02000001. The sum wraps at 32 bits.
        for (DWORD k = 0; k < 4; ++k) w = (w << 8) | (i + k < cb ? pb[i + k] : 0);
        sum += w;
    }
    return sum;
}

BOOL GetCtrlCharWidth(const TTFILE* ptt, WORD* pwWidth, DWORD iGlyph) {
    TTTABLEVIEW hhea, hmtx;
    if (!pwWidth || !TTGetTable(ptt, TT_TAG_HHEA, &hhea) || !TTGetTable(ptt, TT_TAG_HMTX, &hmtx)) return FALSE;
    if (hhea.cb < 36) return FALSE;
    DWORD nh = hhea.U16(34);
    if (nh == 0) return FALSE;
    // Glyphs beyond the last full metric share its width: with nh = 3, glyph 10 reads entry 2 at
    // offset 8.
    DWORD i = iGlyph < nh ? iGlyph : nh - 1;
    if (!InRange(hmtx.cb, i * 4, 4)) return FALSE;
    *pwWidth = hmtx.U16(i * 4);
    return TRUE;
}

WORD GetEncodingTableAndFormat(const BYTE* pbCmap, DWORD cbCmap, TTENCODING* penc, BOOL* pbUnicode) {
    if (!penc) return TT_NO_ENCODING;
    *penc = TTENCODING{};
    if (pbUnicode) *pbUnicode = FALSE;
    if (!pbCmap || cbCmap < 4) return TT_NO_ENCODING;
    WORD n = TTReadU16(pbCmap, cbCmap, 2);
    if (n == 0 || !InRange(cbCmap, 4, DWORD(n) * 8)) return TT_NO_ENCODING;
    LONG iUni = -1, iSym = -1;
    for (WORD i = 0; i < n; ++i) {
        DWORD rec = 4 + DWORD(i) * 8;
        if (TTReadU16(pbCmap, cbCmap, rec) != 3) continue;
        WORD enc = TTReadU16(pbCmap, cbCmap, rec + 2);
        if (enc == 1 && iUni < 0) iUni = i;
        if (enc == 0) iSym = i;
    }
    // Order of choice: the first platform-3 Unicode record (encoding 1), the last platform-3
    // symbol record (encoding 0), then record 0 whatever its platform.
    LONG pick = iUni >= 0 ? iUni : (iSym >= 0 ? iSym : 0);
    DWORD off = TTReadU32(pbCmap, cbCmap, 4 + DWORD(pick) * 8 + 4);
    if (!InRange(cbCmap, off, 6)) return TT_NO_ENCODING;
    const BYTE* pbSub = pbCmap + off;
    DWORD cbAvail = cbCmap - off;
    WORD format = TTReadU16(pbSub, cbAvail, 0);
    DWORD len = TTReadU16(pbSub, cbAvail, 2);
    if (len < 6) return TT_NO_ENCODING;
    penc->pbSub = pbSub;
    // A stated length that runs past the table is cut to what is there, so later reads stay inside
    // the cmap.
    penc->cbSub = std::min(len, cbAvail);
    penc->wFormat = format;
    if (format == 4) {
        // Twice the segment count, hence also the size in bytes of each of the four arrays.
        penc->cSegX2 = TTReadU16(pbSub, penc->cbSub, 6);
        // The four arrays and the pad word must lie inside the subtable.
        if (penc->cSegX2 == 0 || (penc->cSegX2 & 1) ||
            !InRange(penc->cbSub, 14, DWORD(penc->cSegX2) * 4 + 2)) {
            *penc = TTENCODING{};
            return TT_NO_ENCODING;
        }
    }
    penc->bUnicode = iUni >= 0;
    if (pbUnicode) *pbUnicode = iUni >= 0;
    return format;
}

WORD GetGlyphIndex(const TTENCODING* penc, WORD wCode) {
    if (!penc || !penc->pbSub) return 0;
    const BYTE* pb = penc->pbSub;
    DWORD cb = penc->cbSub;
    if (penc->wFormat == 4) {
        if (wCode == 0) return 0;
        DWORD seg = penc->cSegX2 / 2;
        // A two-byte pad follows the end codes. With cSegX2 = 4 the arrays start at 14, 20, 24 and
        // 28.
        DWORD offEnd = 14, offStart = 16 + penc->cSegX2, offDelta = offStart + penc->cSegX2,
              offRange = offDelta + penc->cSegX2;
        // Without a Unicode subtable the code takes the high byte of the first end code: 0x41 with
        // a first end of 0xF0FF is looked up as 0xF041.
        DWORD code = penc->bUnicode ? wCode : (wCode | (DWORD(TTReadU16(pb, cb, offEnd) & 0xFF00u)));
        DWORD i = 0;
        while (i < seg && TTReadU16(pb, cb, offEnd + 2 * i) < code) ++i;
        if (i >= seg) return 0;
        WORD end = TTReadU16(pb, cb, offEnd + 2 * i), start = TTReadU16(pb, cb, offStart + 2 * i);
        // The segment ending at 0xFFFF is taken as the closing one and maps nothing; a start above
        // the code means the code falls in a gap.
        if (end == 0xFFFF || start > code) return 0;
        WORD delta = TTReadU16(pb, cb, offDelta + 2 * i), ro = TTReadU16(pb, cb, offRange + 2 * i);
        // The sum is meant to wrap at 16 bits: 0x41 + 0xFFE3 = 0x10024 gives glyph 0x24.
        if (ro == 0) return WORD(code + delta);
        // The range offset counts from its own position in the array. With offRange 28, i = 0, ro
        // = 4 and the fourth code of the segment, the glyph is at 28 + 4 + 6 = 38.
        DWORD at = offRange + 2 * i + ro + 2 * (code - start);
        return TTReadU16(pb, cb, at);   // 0 when it lies outside the subtable
    }
    // Any other format is read as format 0.
    if (wCode < 256 && DWORD(6) + wCode < cb) return pb[6 + wCode];
    return 0;
}

BOOL TTGlyphLocation(const TTFILE* ptt, WORD wLocFormat, DWORD cNumGlyphs, DWORD iGlyph, DWORD* poff,
                     DWORD* pcb) {
    TTTABLEVIEW loca, glyf;
    if (iGlyph >= cNumGlyphs || !TTGetTable(ptt, TT_TAG_LOCA, &loca) || !TTGetTable(ptt, TT_TAG_GLYF, &glyf)) return FALSE;
    DWORD a, b;
    if (wLocFormat == 0) {
        // Needs two neighbouring entries, as a glyph ends where the next begins. The short format
        // stores half offsets: 50 and 60 mean bytes 100 to 120.
        if (!InRange(loca.cb, iGlyph * 2, 4)) return FALSE;
        a = DWORD(loca.U16(iGlyph * 2)) * 2;
        b = DWORD(loca.U16(iGlyph * 2 + 2)) * 2;
    } else {
        // The first test keeps iGlyph * 4 from wrapping in 32 bits.
        if (iGlyph > 0x3FFFFFFEu || !InRange(loca.cb, iGlyph * 4, 8)) return FALSE;
        a = loca.U32(iGlyph * 4);
        b = loca.U32(iGlyph * 4 + 4);
    }
    // Equal offsets are valid and mean an empty glyph: TRUE with length 0.
    if (b < a || !InRange(glyf.cb, a, b - a)) return FALSE;
    if (poff) *poff = a;
    if (pcb) *pcb = b - a;
    return TRUE;
}

namespace {

// Appends components depth first, each before its own parts and with duplicates kept. The shared
// list makes the size limit hold for the whole tree.
bool WalkComponents(const TTFILE* ptt, WORD fmt, DWORD n, DWORD iGlyph, int depth, std::vector<WORD>* out) {
    DWORD off = 0, len = 0;
    if (!TTGlyphLocation(ptt, fmt, n, iGlyph, &off, &len)) return false;
    if (len == 0) return true;
    TTTABLEVIEW glyf;
    // Cannot fail here, as TTGlyphLocation has just found the same table.
    TTGetTable(ptt, TT_TAG_GLYF, &glyf);
    TTTABLEVIEW g{glyf.pb + off, len};
    if (len < 10) return false;
    if (SHORT(g.U16(0)) >= 0) return true;   // simple glyph
    // Also ends the recursion for a glyph that contains itself.
    if (depth >= TT_MAX_COMPONENT_DEPTH) return false;
    DWORD p = 10;
    for (;;) {
        if (!InRange(g.cb, p, 4)) return false;
        WORD flags = g.U16(p), comp = g.U16(p + 2);
        p += 4;
        // Skips the placement arguments, two words or two bytes, then a transform of one, two or
        // four 16-bit values. Only its size matters here.
        p += (flags & 0x0001) ? 4 : 2;
        if (flags & 0x0008) p += 2;
        else if (flags & 0x0040) p += 4;
        else if (flags & 0x0080) p += 8;
        if (p > g.cb) return false;
        if (out->size() >= TT_MAX_COMPONENT_GLYPHS) return false;
        out->push_back(comp);
        if (!WalkComponents(ptt, fmt, n, comp, depth + 1, out)) return false;
        // Flag 0x0020 announces another component.
        if (!(flags & 0x0020)) break;
    }
    return true;
}

}  // namespace

BOOL TTCompositeComponents(const TTFILE* ptt, WORD wLocFormat, DWORD cNumGlyphs, DWORD iGlyph,
                           std::vector<WORD>* pComponents) {
    if (!pComponents) return FALSE;
    pComponents->clear();
    if (!WalkComponents(ptt, wLocFormat, cNumGlyphs, iGlyph, 0, pComponents)) {
        // Drops what was gathered before the failure, so the caller never sees a partial list.
        pComponents->clear();
        return FALSE;
    }
    return TRUE;
}

// pv must not be null; it is left unchanged when the table is not found.
bool TTGetTable(const TTFILE* ptt, DWORD tag, TTTABLEVIEW* pv) {
    DWORD off = 0, cb = 0;
    if (!TTFindTable(ptt, tag, &off, &cb)) return false;
    pv->pb = ptt->pb + off;
    pv->cb = cb;
    return true;
}
