// TrueType file reader and PCL soft-font byte builders (see ttfont.h).
#include "ttfont.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

constexpr DWORD kTagTtcf = TT_TAG('t', 't', 'c', 'f');
constexpr DWORD kTagCmap = TT_TAG('c', 'm', 'a', 'p');
constexpr DWORD kTagHead = TT_TAG('h', 'e', 'a', 'd');
constexpr DWORD kTagHhea = TT_TAG('h', 'h', 'e', 'a');
constexpr DWORD kTagHmtx = TT_TAG('h', 'm', 't', 'x');
constexpr DWORD kTagMaxp = TT_TAG('m', 'a', 'x', 'p');
constexpr DWORD kTagLoca = TT_TAG('l', 'o', 'c', 'a');
constexpr DWORD kTagGlyf = TT_TAG('g', 'l', 'y', 'f');
constexpr DWORD kTagOs2 = TT_TAG('O', 'S', '/', '2');
constexpr DWORD kTagPclt = TT_TAG('P', 'C', 'L', 'T');
constexpr DWORD kTagName = TT_TAG('n', 'a', 'm', 'e');

bool InRange(DWORD cb, DWORD off, DWORD len) { return off <= cb && len <= cb - off; }

void PutU16(BYTE* p, WORD w) {
    p[0] = BYTE(w >> 8);
    p[1] = BYTE(w);
}
void PutU32(BYTE* p, DWORD dw) {
    p[0] = BYTE(dw >> 24);
    p[1] = BYTE(dw >> 16);
    p[2] = BYTE(dw >> 8);
    p[3] = BYTE(dw);
}
void AppendU16(std::vector<BYTE>* v, WORD w) {
    v->push_back(BYTE(w >> 8));
    v->push_back(BYTE(w));
}

// A table as a bounded view.
struct TableView {
    const BYTE* pb = nullptr;
    DWORD cb = 0;
    WORD U16(DWORD off) const { return TTReadU16(pb, cb, off); }
    DWORD U32(DWORD off) const { return TTReadU32(pb, cb, off); }
};

bool GetTable(const TTFILE* ptt, DWORD tag, TableView* pv) {
    DWORD off = 0, cb = 0;
    if (!TTFindTable(ptt, tag, &off, &cb)) return false;
    pv->pb = ptt->pb + off;
    pv->cb = cb;
    return true;
}

// Does a platform-3 name record with nameId equal the wide text?
bool NameMatches(const TableView& name, WORD nameId, LPCWSTR pwsz) {
    if (!pwsz || !name.pb) return false;
    size_t cch = 0;
    while (pwsz[cch]) ++cch;
    WORD count = name.U16(2);
    DWORD strings = name.U16(4);
    for (WORD i = 0; i < count; ++i) {
        DWORD rec = 6 + DWORD(i) * 12;
        if (!InRange(name.cb, rec, 12)) return false;
        if (name.U16(rec) != 3 || name.U16(rec + 6) != nameId) continue;
        DWORD len = name.U16(rec + 8), off = strings + name.U16(rec + 10);
        if (!InRange(name.cb, off, len) || len != cch * 2) continue;
        bool same = true;
        for (size_t k = 0; k < cch && same; ++k) {
            WCHAR a = WCHAR(name.U16(off + DWORD(k) * 2)), b = pwsz[k];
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

const DWORD g_adwCopiedTables[TT_COPIED_TABLES] = {
    TT_TAG('c', 'v', 't', ' '), TT_TAG('f', 'p', 'g', 'm'), kTagHead, kTagHhea, kTagHmtx, kTagMaxp,
    TT_TAG('p', 'r', 'e', 'p')};

WORD TTReadU16(const BYTE* pb, DWORD cb, DWORD off) {
    if (!pb || !InRange(cb, off, 2)) return 0;
    return WORD((pb[off] << 8) | pb[off + 1]);
}

DWORD TTReadU32(const BYTE* pb, DWORD cb, DWORD off) {
    if (!pb || !InRange(cb, off, 4)) return 0;
    return (DWORD(pb[off]) << 24) | (DWORD(pb[off + 1]) << 16) | (DWORD(pb[off + 2]) << 8) | pb[off + 3];
}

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
    if (TTReadU32(pb, cb, 0) == kTagTtcf) offDir = TTReadU32(pb, cb, 12 + 4 * iFace);
    if (!InRange(cb, offDir, 12)) return FALSE;
    DWORD version = TTReadU32(pb, cb, offDir);
    if (version != 0x00010000u && version != TT_TAG('t', 'r', 'u', 'e')) return FALSE;
    WORD n = TTReadU16(pb, cb, offDir + 4);
    if (!InRange(cb, offDir + 12, DWORD(n) * 16)) return FALSE;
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

BOOL TTOpenFaceByName(TTFILE* ptt, const void* pv, DWORD cb, LPCWSTR pwszFamily, LPCWSTR pwszStyle) {
    DWORD faces = TTFaceCount(pv, cb);
    LONG iFamily = -1;
    for (DWORD i = 0; i < faces; ++i) {
        TTFILE t;
        TableView name;
        if (!TTOpenFace(&t, pv, cb, i) || !GetTable(&t, kTagName, &name)) continue;
        if (!NameMatches(name, 1, pwszFamily)) continue;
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
        if (!InRange(ptt->cb, off, cb)) return FALSE;
        if (poff) *poff = off;
        if (pcb) *pcb = cb;
        if (pdwChecksum) *pdwChecksum = TTReadU32(ptt->pb, ptt->cb, e + 4);
        return TRUE;
    }
    return FALSE;
}

LONG HVGetFontData(const TTFILE* ptt, DWORD dwTag, DWORD off, void* pvDst, DWORD cbMax) {
    DWORD toff = 0, tcb = 0;
    if (!TTFindTable(ptt, dwTag, &toff, &tcb) || off > tcb) return -1;
    DWORD n = tcb - off;
    if (cbMax != 0 && cbMax < n) n = cbMax;
    if (n > 0x7FFFFFFFu) return -1;
    if (pvDst && n) std::memcpy(pvDst, ptt->pb + toff + off, n);
    return LONG(n);
}

DWORD HVGetNumFontData(const TTFILE* ptt, DWORD* pcbTotal) {
    DWORD n = 0;
    unsigned long long total = 0;
    for (DWORD tag : g_adwCopiedTables) {
        DWORD cb = 0;
        if (!TTFindTable(ptt, tag, nullptr, &cb)) continue;
        ++n;
        total += ((unsigned long long)cb + 3) & ~3ull;
    }
    if (pcbTotal) *pcbTotal = total > 0xFFFFFFFFull ? 0xFFFFFFFFu : DWORD(total);
    return n;
}

DWORD WHACKLONG(DWORD dw) {
    return (dw >> 24) | ((dw >> 8) & 0xFF00u) | ((dw << 8) & 0xFF0000u) | (dw << 24);
}

DWORD CalcTableChecksum(const BYTE* pb, DWORD cb) {
    DWORD sum = 0;
    for (DWORD i = 0; i < cb; i += 4) {
        DWORD w = 0;
        for (DWORD k = 0; k < 4; ++k) w = (w << 8) | (i + k < cb ? pb[i + k] : 0);
        sum += w;
    }
    return sum;
}

BYTE CalcPCLChecksum(const BYTE* pb, DWORD cb, BYTE bInitial) {
    BYTE sum = bInitial;
    for (DWORD i = 0; i < cb; ++i) sum = BYTE(sum + pb[i]);
    return sum;
}

BOOL GetCtrlCharWidth(const TTFILE* ptt, WORD* pwWidth, DWORD iGlyph) {
    TableView hhea, hmtx;
    if (!pwWidth || !GetTable(ptt, kTagHhea, &hhea) || !GetTable(ptt, kTagHmtx, &hmtx)) return FALSE;
    if (hhea.cb < 36) return FALSE;
    DWORD nh = hhea.U16(34);
    if (nh == 0) return FALSE;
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
    LONG pick = iUni >= 0 ? iUni : (iSym >= 0 ? iSym : 0);
    DWORD off = TTReadU32(pbCmap, cbCmap, 4 + DWORD(pick) * 8 + 4);
    if (!InRange(cbCmap, off, 6)) return TT_NO_ENCODING;
    const BYTE* pbSub = pbCmap + off;
    DWORD cbAvail = cbCmap - off;
    WORD format = TTReadU16(pbSub, cbAvail, 0);
    DWORD len = TTReadU16(pbSub, cbAvail, 2);
    if (len < 6) return TT_NO_ENCODING;
    penc->pbSub = pbSub;
    penc->cbSub = std::min(len, cbAvail);
    penc->wFormat = format;
    if (format == 4) {
        penc->cSegX2 = TTReadU16(pbSub, penc->cbSub, 6);
        // The four arrays and the pad word must lie inside the subtable.
        if (penc->cSegX2 == 0 || (penc->cSegX2 & 1) ||
            !InRange(penc->cbSub, 14, DWORD(penc->cSegX2) * 4 + 2)) {
            *penc = TTENCODING{};
            return TT_NO_ENCODING;
        }
    }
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
        DWORD offEnd = 14, offStart = 16 + penc->cSegX2, offDelta = offStart + penc->cSegX2,
              offRange = offDelta + penc->cSegX2;
        DWORD code = wCode | (DWORD(TTReadU16(pb, cb, offEnd) & 0xFF00u));
        DWORD i = 0;
        while (i < seg && TTReadU16(pb, cb, offEnd + 2 * i) < code) ++i;
        if (i >= seg) return 0;
        WORD end = TTReadU16(pb, cb, offEnd + 2 * i), start = TTReadU16(pb, cb, offStart + 2 * i);
        if (end == 0xFFFF || start > code) return 0;
        WORD delta = TTReadU16(pb, cb, offDelta + 2 * i), ro = TTReadU16(pb, cb, offRange + 2 * i);
        if (ro == 0) return WORD(code + delta);
        DWORD at = offRange + 2 * i + ro + 2 * (code - start);
        return TTReadU16(pb, cb, at);   // 0 when it lies outside the subtable
    }
    // Any other format is read as format 0.
    if (wCode < 256 && DWORD(6) + wCode < cb) return pb[6 + wCode];
    return 0;
}

BOOL TTGlyphLocation(const TTFILE* ptt, WORD wLocFormat, DWORD cNumGlyphs, DWORD iGlyph, DWORD* poff,
                     DWORD* pcb) {
    TableView loca, glyf;
    if (iGlyph >= cNumGlyphs || !GetTable(ptt, kTagLoca, &loca) || !GetTable(ptt, kTagGlyf, &glyf)) return FALSE;
    DWORD a, b;
    if (wLocFormat == 0) {
        if (!InRange(loca.cb, iGlyph * 2, 4)) return FALSE;
        a = DWORD(loca.U16(iGlyph * 2)) * 2;
        b = DWORD(loca.U16(iGlyph * 2 + 2)) * 2;
    } else {
        if (iGlyph > 0x3FFFFFFEu || !InRange(loca.cb, iGlyph * 4, 8)) return FALSE;
        a = loca.U32(iGlyph * 4);
        b = loca.U32(iGlyph * 4 + 4);
    }
    if (b < a || !InRange(glyf.cb, a, b - a)) return FALSE;
    if (poff) *poff = a;
    if (pcb) *pcb = b - a;
    return TRUE;
}

namespace {

bool WalkComponents(const TTFILE* ptt, WORD fmt, DWORD n, DWORD iGlyph, int depth, std::vector<WORD>* out) {
    DWORD off = 0, len = 0;
    if (!TTGlyphLocation(ptt, fmt, n, iGlyph, &off, &len)) return false;
    if (len == 0) return true;
    TableView glyf;
    GetTable(ptt, kTagGlyf, &glyf);
    TableView g{glyf.pb + off, len};
    if (len < 10) return false;
    if (SHORT(g.U16(0)) >= 0) return true;   // simple glyph
    if (depth >= TT_MAX_COMPONENT_DEPTH) return false;
    DWORD p = 10;
    for (;;) {
        if (!InRange(g.cb, p, 4)) return false;
        WORD flags = g.U16(p), comp = g.U16(p + 2);
        p += 4;
        p += (flags & 0x0001) ? 4 : 2;
        if (flags & 0x0008) p += 2;
        else if (flags & 0x0040) p += 4;
        else if (flags & 0x0080) p += 8;
        if (p > g.cb) return false;
        if (out->size() >= TT_MAX_COMPONENT_GLYPHS) return false;
        out->push_back(comp);
        if (!WalkComponents(ptt, fmt, n, comp, depth + 1, out)) return false;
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
        pComponents->clear();
        return FALSE;
    }
    return TRUE;
}

BOOL BuildScalableChar(const TTFILE* ptt, WORD wLocFormat, DWORD cNumGlyphs, DWORD iGlyph,
                       std::vector<BYTE>* pOut) {
    if (!pOut) return FALSE;
    pOut->clear();
    DWORD off = 0, len = 0;
    if (!TTGlyphLocation(ptt, wLocFormat, cNumGlyphs, iGlyph, &off, &len)) return FALSE;
    if (len == 0) return TRUE;
    // ESC(s#W carries glyph length + 10 bytes.
    if (len + 10 > PCL_BLOCK_MAX) return FALSE;
    TableView glyf;
    GetTable(ptt, kTagGlyf, &glyf);
    pOut->reserve(len + 10);
    pOut->insert(pOut->end(), {15, 0, 2, 15});
    AppendU16(pOut, WORD(len + 4));
    AppendU16(pOut, WORD(iGlyph));
    pOut->insert(pOut->end(), glyf.pb + off, glyf.pb + off + len);
    pOut->push_back(0);
    BYTE sum = CalcPCLChecksum(pOut->data() + 4, DWORD(pOut->size() - 4), 0);
    pOut->push_back(BYTE(0x100 - sum));
    return TRUE;
}

BOOL BuildScalableFontHeader(const TTFILE* ptt, const TTHEADERINFO* phi, std::vector<BYTE>* pOut,
                             WORD* pwLocFormat, DWORD* pcNumGlyphs) {
    if (!ptt || !ptt->pb || !phi || !pOut) return FALSE;
    pOut->clear();
    // "cmap" with format 4 or 0.
    TableView cmap;
    if (!GetTable(ptt, kTagCmap, &cmap)) return FALSE;
    TTENCODING enc;
    BOOL bUnicode = FALSE;
    WORD format = GetEncodingTableAndFormat(cmap.pb, cmap.cb, &enc, &bUnicode);
    if (format != 4 && format != 0) return FALSE;
    TableView head, maxp;
    if (!GetTable(ptt, kTagHead, &head) || head.cb < 54 || !GetTable(ptt, kTagMaxp, &maxp) || maxp.cb < 6)
        return FALSE;
    if (pwLocFormat) *pwLocFormat = head.U16(50);
    if (pcNumGlyphs) *pcNumGlyphs = maxp.U16(4);

    BYTE h[TT_HEADER_SIZE] = {};
    PutU16(h + 0, TT_HEADER_SIZE);
    h[2] = 15;
    h[3] = 2;
    h[4] = 3;
    PutU16(h + 8, WORD(phi->fwdMaxCharInc));
    PutU16(h + 10, WORD(phi->fwdFontBoxHeight));
    h[13] = 1;
    PutU16(h + 14, 277);
    h[23] = 0xE0;
    h[25] = 255;
    PutU16(h + 38, 255);
    PutU16(h + 64, WORD(phi->fwdUnitsPerEm));
    PutU16(h + 66, WORD(phi->fwdUnderscorePosition));
    PutU16(h + 68, WORD(phi->fwdUnderscoreSize));
    h[70] = 1;
    TableView pclt;
    if (GetTable(ptt, kTagPclt, &pclt) && pclt.cb >= 54) {
        const BYTE* p = pclt.pb;
        bool swapped = p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == 0;
        auto copy = [&](BYTE* dst, const BYTE* src, int n) {
            for (int k = 0; k < n; ++k) dst[k] = swapped ? src[n - 1 - k] : src[k];
        };
        copy(h + 16, p + 8, 2);    // pitch
        copy(h + 20, p + 10, 2);   // x-height
        copy(h + 42, p + 16, 2);   // cap height
        copy(h + 44, p + 4, 4);    // font number
        h[24] = p[50];             // stroke weight
        h[25] = p[15];             // typeface, low byte
        h[26] = p[14];             // typeface, high byte
        h[27] = p[52];             // serif style
        if (h[16] == 0 && h[17] == 0) PutU16(h + 16, WORD(phi->fwdAveCharWidth));
    } else {
        WORD pitch = 0;
        WORD g = GetGlyphIndex(&enc, 32);
        if (!GetCtrlCharWidth(ptt, &pitch, g) || pitch == 0) pitch = WORD(phi->fwdAveCharWidth);
        PutU16(h + 16, pitch);
        PutU16(h + 20, WORD(phi->fwdXHeight));
        PutU16(h + 42, WORD(phi->fwdCapHeight));
        USHORT w = phi->usWinWeight;
        h[24] = w > 700 ? 4 : w == 700 ? 3 : (w > 400 ? 2 : (w == 400 ? 0 : 0xFD));
    }

    std::vector<BYTE>& out = *pOut;
    out.assign(h, h + TT_HEADER_SIZE);
    // PA segment.
    TableView os2;
    if (GetTable(ptt, kTagOs2, &os2)) {
        if (os2.cb < 42) {
            out.clear();
            return FALSE;
        }
        out.insert(out.end(), {'P', 'A'});
        AppendU16(&out, 10);
        out.insert(out.end(), os2.pb + 32, os2.pb + 42);
    }
    // GT segment.
    DWORD total = 0;
    DWORD n = HVGetNumFontData(ptt, &total);
    unsigned long long gt = 12ull + 16ull * (n + 1) + total;
    if (gt > 0xFFFF) {   // the segment size is a 16-bit field
        out.clear();
        return FALSE;
    }
    out.insert(out.end(), {'G', 'T'});
    AppendU16(&out, WORD(gt));
    size_t base = out.size();
    out.resize(base + size_t(gt), 0);
    BYTE* pGT = out.data() + base;
    std::memcpy(pGT, ptt->pb + ptt->offDir, 12);
    PutU16(pGT + 4, WORD(n + 1));
    PutU16(pGT + 10, 0);
    PutU32(pGT + 12, TT_TAG('g', 'd', 'i', 'r'));   // {"gdir", 0, 0, 0}
    DWORD dataOff = 12 + 16 * (n + 1);
    DWORD entry = 12 + 16;
    for (DWORD tag : g_adwCopiedTables) {
        DWORD toff = 0, tcb = 0;
        if (!TTFindTable(ptt, tag, &toff, &tcb)) continue;
        BYTE* pData = pGT + dataOff;
        std::memcpy(pData, ptt->pb + toff, tcb);
        DWORD sum;
        if (tag == kTagMaxp) {
            WORD glyphs = TTReadU16(pData, tcb, 4);
            // 28 more glyph slots with the carry, never fewer than the font's.
            if (glyphs >= 256) PutU16(pData + 4, WORD(std::min<DWORD>(0xFFFFu, DWORD(glyphs) + 28)));
            if (tcb >= 8 && TTReadU16(pData, tcb, 6) > 1024) PutU16(pData + 6, 1024);
        }
        if (tag == kTagHead && tcb >= 12) {
            // The head checksum is taken with checkSumAdjustment as 0.
            BYTE adj[4];
            std::memcpy(adj, pData + 8, 4);
            std::memset(pData + 8, 0, 4);
            sum = CalcTableChecksum(pData, tcb);
            std::memcpy(pData + 8, adj, 4);
        } else {
            sum = CalcTableChecksum(pData, tcb);
        }
        PutU32(pGT + entry, tag);
        PutU32(pGT + entry + 4, sum);
        PutU32(pGT + entry + 8, dataOff);
        PutU32(pGT + entry + 12, tcb);
        entry += 16;
        dataOff += (tcb + 3) & ~3u;
    }
    // Null segment, reserved byte, checksum over bytes 64-71 and the segments.
    out.insert(out.end(), {0xFF, 0xFF, 0, 0, 0});
    BYTE sum = CalcPCLChecksum(out.data() + 64, DWORD(out.size() - 64), 0);
    out.push_back(BYTE(0x100 - sum));
    return TRUE;
}

BOOL BuildBitmapCharBlocks(const BYTE abDescriptor[16], const BYTE* pbRows, DWORD cbRow, DWORD cRows,
                           std::vector<std::vector<BYTE>>* pBlocks) {
    if (!pBlocks) return FALSE;
    pBlocks->clear();
    DWORD row = 0;
    bool first = true;
    do {
        DWORD hdr = first ? 16 : 2;
        DWORD fit = cbRow ? (PCL_BLOCK_MAX - hdr) / cbRow : cRows;
        if (fit == 0 && row < cRows) {
            pBlocks->clear();
            return FALSE;
        }
        DWORD take = std::min(fit, cRows - row);
        std::vector<BYTE> b;
        b.reserve(hdr + size_t(take) * cbRow);
        if (first) b.insert(b.end(), abDescriptor, abDescriptor + 16);
        else b.insert(b.end(), {4, 1});
        if (take) b.insert(b.end(), pbRows + size_t(row) * cbRow, pbRows + size_t(row + take) * cbRow);
        pBlocks->push_back(std::move(b));
        row += take;
        first = false;
    } while (row < cRows);
    return TRUE;
}
