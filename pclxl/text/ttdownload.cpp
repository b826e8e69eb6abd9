// TrueType outline downloads: the font header with its "GT" segment (a
// "gdir" entry and the tables "cvt ", "fpgm", "head", "maxp", "prep") and
// class 1 characters keyed by glyph id. Everything is read through the
// framework's bounds-checked reader and checked before the first byte of a
// header or of a run's characters is written.
#include <algorithm>
#include <cstring>

#include "pclxl/xltext.h"
#include "pclxl/xlvector.h"

namespace {

constexpr DWORD kHeaderTables[] = {TT_TAG('c', 'v', 't', ' '), TT_TAG('f', 'p', 'g', 'm'), TT_TAG_HEAD,
                                   TT_TAG_MAXP, TT_TAG('p', 'r', 'e', 'p')};
constexpr ULONG kBlock = 16384;
// Glyph data a class 1 character can carry (its size is a uint16 with 10 bytes of header).
constexpr ULONG kGlyphMax = 0xFFFF - 10;

void PutBE16(BYTE* pb, ULONG v) {
    pb[0] = static_cast<BYTE>(v >> 8);
    pb[1] = static_cast<BYTE>(v);
}
void PutBE32(BYTE* pb, ULONG v) {
    PutBE16(pb, v >> 16);
    PutBE16(pb + 2, v);
}

struct HeaderTable {
    DWORD tag;
    const BYTE* pb;
    DWORD cb;
};

// The glyph's data as it goes to the printer and its metrics (advance
// width, left side bearing, as an hmtx entry), checked.
struct GlyphData {
    const BYTE* pb = nullptr;
    DWORD cb = 0;
    BYTE abMetrics[4] = {};
    std::vector<BYTE> own;   // a composite's data with USE_MY_METRICS cleared
    const BYTE* Data() const { return own.empty() ? pb : own.data(); }
};

constexpr WORD kArg1And2AreWords = 0x0001, kWeHaveAScale = 0x0008, kMoreComponents = 0x0020,
               kWeHaveAnXAndYScale = 0x0040, kWeHaveATwoByTwo = 0x0080, kUseMyMetrics = 0x0200;

// The glyph's hmtx entry: its advance width and left side bearing.
bool HMetrics(const XLOUTLINEFONT* pof, USHORT id, WORD* paw, SHORT* plsb) {
    TTTABLEVIEW hmtx;
    const DWORD n = pof->cHMetrics;
    if (n == 0 || !TTGetTable(&pof->tt, TT_TAG_HMTX, &hmtx)) return false;
    DWORD offAw, offLsb;
    if (id < n) {
        offAw = 4u * id;
        offLsb = offAw + 2;
    } else {
        offAw = 4u * (n - 1);
        offLsb = 4u * n + 2u * (id - n);
    }
    if (offAw + 2 > hmtx.cb || offLsb + 2 > hmtx.cb) return false;
    *paw = hmtx.U16(offAw);
    *plsb = static_cast<SHORT>(hmtx.U16(offLsb));
    return true;
}

// The glyph's data in "glyf" (null and 0 for an empty glyph).
bool GlyphBytes(const XLOUTLINEFONT* pof, USHORT id, const BYTE** ppb, DWORD* pcb) {
    DWORD off = 0, cb = 0;
    if (!TTGlyphLocation(&pof->tt, pof->wLocFormat, pof->cNumGlyphs, id, &off, &cb)) return false;
    TTTABLEVIEW glyf;
    if (!TTGetTable(&pof->tt, TT_TAG_GLYF, &glyf)) return false;
    *ppb = cb ? glyf.pb + off : nullptr;
    *pcb = cb;
    return true;
}

// Walks the component records of a composite's data: for each, the offset
// of its flags word. FALSE when a record reaches past the data.
template <class F>
bool ForEachComponent(const BYTE* pb, DWORD cb, F f) {
    DWORD at = 10;
    for (int i = 0; i < TT_MAX_COMPONENT_GLYPHS; ++i) {
        if (at + 4 > cb) return false;
        const WORD flags = TTReadU16(pb, cb, at);
        f(at, flags, TTReadU16(pb, cb, at + 2));
        at += 4 + ((flags & kArg1And2AreWords) ? 4 : 2);
        if (flags & kWeHaveAScale) at += 2;
        else if (flags & kWeHaveAnXAndYScale) at += 4;
        else if (flags & kWeHaveATwoByTwo) at += 8;
        if (!(flags & kMoreComponents)) return at <= cb;
    }
    return false;
}

// Where a glyph's origin lies in its own coordinates (xMin - lsb, in font
// units) and its advance width, as a TrueType rasteriser places it: a
// composite with a USE_MY_METRICS component takes that component's.
bool Placement(const XLOUTLINEFONT* pof, USHORT id, int depth, LONG* pOrigin, WORD* paw) {
    const BYTE* pb = nullptr;
    DWORD cb = 0;
    SHORT lsb = 0;
    if (!GlyphBytes(pof, id, &pb, &cb) || !HMetrics(pof, id, paw, &lsb)) return false;
    if (cb < 10) {
        *pOrigin = -lsb;
        return true;
    }
    if (static_cast<SHORT>(TTReadU16(pb, cb, 0)) < 0 && depth < TT_MAX_COMPONENT_DEPTH) {
        LONG mine = -1;
        if (!ForEachComponent(pb, cb, [&](DWORD, WORD flags, WORD glyph) {
                if ((flags & kUseMyMetrics) && mine < 0) mine = glyph;
            }))
            return false;
        if (mine >= 0) return Placement(pof, static_cast<USHORT>(mine), depth + 1, pOrigin, paw);
    }
    *pOrigin = static_cast<SHORT>(TTReadU16(pb, cb, 2)) - lsb;
    return true;
}

void PutMetrics(BYTE ab[4], WORD aw, LONG lsb) {
    const SHORT s = static_cast<SHORT>(std::clamp<LONG>(lsb, -32768, 32767));
    ab[0] = static_cast<BYTE>(aw >> 8);
    ab[1] = static_cast<BYTE>(aw);
    ab[2] = static_cast<BYTE>(static_cast<WORD>(s) >> 8);
    ab[3] = static_cast<BYTE>(s);
}

bool ReadGlyph(const XLOUTLINEFONT* pof, USHORT id, GlyphData* pg) {
    if (!GlyphBytes(pof, id, &pg->pb, &pg->cb)) return false;
    if (pg->cb == 0) return true;
    if (pg->cb > kGlyphMax) return false;
    WORD aw = 0;
    SHORT lsb = 0;
    if (!HMetrics(pof, id, &aw, &lsb)) return false;
    PutMetrics(pg->abMetrics, aw, lsb);
    if (pg->cb < 10 || static_cast<SHORT>(TTReadU16(pg->pb, pg->cb, 0)) >= 0) return true;
    // A composite whose metrics are a component's (USE_MY_METRICS) goes
    // with those metrics in its own character header and the flag cleared:
    // the download carries no hmtx, so a printer that followed the flag
    // would look for the component's metrics where there are none and put
    // the glyph at its bare coordinates, its left side bearing to the left
    // of where the application drew it.
    bool flagged = false;
    if (!ForEachComponent(pg->pb, pg->cb, [&](DWORD, WORD flags, WORD) { flagged |= (flags & kUseMyMetrics) != 0; }))
        return false;
    if (!flagged) return true;
    LONG origin = 0;
    if (!Placement(pof, id, 0, &origin, &aw)) return false;
    PutMetrics(pg->abMetrics, aw, static_cast<SHORT>(TTReadU16(pg->pb, pg->cb, 2)) - origin);
    pg->own.assign(pg->pb, pg->pb + pg->cb);
    ForEachComponent(pg->own.data(), pg->cb, [&](DWORD at, WORD flags, WORD) {
        if (flags & kUseMyMetrics) {
            pg->own[at] = static_cast<BYTE>((flags & ~kUseMyMetrics) >> 8);
            pg->own[at + 1] = static_cast<BYTE>(flags & ~kUseMyMetrics);
        }
    });
    return true;
}

BOOL WritePadded(XLPDEV* p, const BYTE* pb, DWORD cb) {
    static const BYTE kZero[4] = {};
    const DWORD padded = (cb + 3) & ~3u;
    BOOL ok = TRUE;
    DWORD done = 0;
    while (ok && done < padded) {
        const DWORD n = std::min<DWORD>(padded - done, kBlock);
        ok = ReadFontHeader_Table(p, n);
        // The table's bytes of this block, then its padding.
        const DWORD data = done < cb ? std::min<DWORD>(n, cb - done) : 0;
        if (ok && data) ok = WriteSpool(p, pb + done, data);
        if (ok && n > data) ok = WriteSpool(p, kZero, n - data);
        done += n;
    }
    return ok;
}

BOOL WriteHeader(XLPDEV* p, ULONG g, const XLOUTLINEFONT* pof, DLFONTREC* r, const char* pszFace, USHORT usIndex) {
    if (g == 0) return FALSE;
    // Every table is checked before anything is written.
    HeaderTable tables[5];
    ULONG cTables = 0;
    ULONGLONG cbData = 0;
    for (DWORD tag : kHeaderTables) {
        TTTABLEVIEW v;
        if (!TTGetTable(&pof->tt, tag, &v)) {
            if (tag == TT_TAG_HEAD || tag == TT_TAG_MAXP) return FALSE;
            continue;
        }
        tables[cTables++] = {tag, v.pb, v.cb};
        cbData += (static_cast<ULONGLONG>(v.cb) + 3) & ~3ull;
    }
    const ULONG n = 1 + cTables;
    const ULONGLONG size = 8 + 6 + 12 + 16ull * n + cbData + 6;
    if (size > 0x7FFFFFFFull) return FALSE;
    if (!BeginFontHeader(p, pszFace, static_cast<SHORT>(usIndex))) return FALSE;
    // The 8-byte font header, the "GT" segment header, the offset table,
    // the directory, the tables in blocks, the null segment: each a
    // ReadFontHeader of its own.
    BOOL ok = ReadFontHeader_OutlineHeader(p, static_cast<USHORT>(std::min<ULONG>(g, 0xFFFF))) &&
              ReadFontHeader_OffsetTable(p, static_cast<ULONG>(size));
    // The offset table: the font's version, searchRange and entrySelector.
    BYTE off[12] = {};
    std::memcpy(off, pof->tt.pb + pof->tt.offDir, 4);
    std::memcpy(off + 6, pof->tt.pb + pof->tt.offDir + 6, 4);
    PutBE16(off + 4, n);
    std::vector<BYTE> dir(16u * n, 0);
    std::memcpy(dir.data(), "gdir", 4);
    ULONG at = 12 + 16 * n;
    for (ULONG i = 0; i < cTables; ++i) {
        BYTE* e = dir.data() + 16 * (i + 1);
        PutBE32(e, tables[i].tag);
        PutBE32(e + 4, CalcTableChecksum(tables[i].pb, tables[i].cb));
        PutBE32(e + 8, at);
        PutBE32(e + 12, tables[i].cb);
        at += (tables[i].cb + 3) & ~3u;
    }
    ok = ok && ReadFontHeader_Table(p, sizeof(off)) && WriteSpool(p, off, sizeof(off)) &&
         ReadFontHeader_Table(p, static_cast<ULONG>(dir.size())) &&
         WriteSpool(p, dir.data(), static_cast<ULONG>(dir.size()));
    for (ULONG i = 0; ok && i < cTables; ++i) ok = WritePadded(p, tables[i].pb, tables[i].cb);
    static const BYTE kNull[6] = {0xFF, 0xFF, 0, 0, 0, 0};
    ok = ok && ReadFontHeader_Table(p, sizeof(kNull)) && WriteSpool(p, kNull, sizeof(kNull)) && EndFontHeader(p);
    if (!ok) return FALSE;
    r->lInUse = 1;
    r->usGlyphs = static_cast<USHORT>(std::min<DWORD>(pof->cNumGlyphs, 0xFFFF));
    r->sLocaFormat = static_cast<SHORT>(pof->wLocFormat);
    r->pvFontFile = const_cast<BYTE*>(pof->tt.pb);
    r->ulMemberOffset = pof->tt.offDir;
    r->ulFileSize = pof->tt.cb;
    return TRUE;
}

}  // namespace

BOOL XlOpenOutlineFont(FONTOBJ* pfo, XLOUTLINEFONT* pof) {
    *pof = XLOUTLINEFONT{};
    TTFILE tt;
    return TTOpenFontObjectFace(pfo, &tt) && XlOpenOutlineFace(&tt, pof);
}

BOOL XlOpenOutlineFace(const TTFILE* ptt, XLOUTLINEFONT* pof) {
    *pof = XLOUTLINEFONT{};
    pof->tt = *ptt;
    TTTABLEVIEW head, maxp, hhea, cmap;
    if (!TTGetTable(&pof->tt, TT_TAG_HEAD, &head) || !TTGetTable(&pof->tt, TT_TAG_MAXP, &maxp) ||
        !TTGetTable(&pof->tt, TT_TAG_HHEA, &hhea) || head.cb < 54 || maxp.cb < 6 || hhea.cb < 36)
        return FALSE;
    pof->wLocFormat = head.U16(50);
    pof->cNumGlyphs = maxp.U16(4);
    pof->cHMetrics = hhea.U16(34);
    if (pof->cNumGlyphs == 0) return FALSE;
    if (TTGetTable(&pof->tt, TT_TAG_CMAP, &cmap) && cmap.cb) {
        const WORD fmt = GetEncodingTableAndFormat(cmap.pb, cmap.cb, &pof->enc, &pof->bUnicode);
        pof->bCmap = fmt != TT_NO_ENCODING;
    }
    return TRUE;
}

WORD GetLocaIndex(const TTENCODING* penc, WORD wCode, BOOL bUnicode) {
    if (!penc || !penc->pbSub) return 0;
    const BYTE* pb = penc->pbSub;
    const DWORD cb = penc->cbSub;
    // Format 0: one glyph byte for each of the codes 0 to 255.
    if (penc->wFormat == 0) return wCode < 256 && 6u + wCode < cb ? pb[6 + wCode] : 0;
    if (penc->wFormat != 4 || wCode == 0) return 0;
    const DWORD segX2 = penc->cSegX2;
    const DWORD offEnd = 14, offStart = 16 + segX2, offDelta = offStart + segX2, offRange = offDelta + segX2;
    DWORD code = wCode;
    if (!bUnicode) code = (TTReadU16(pb, cb, offEnd) & 0xFF00u) | (wCode & 0xFFu);
    DWORD i = 0;
    while (i < segX2 / 2 && TTReadU16(pb, cb, offEnd + 2 * i) < code) ++i;
    if (i >= segX2 / 2) return 0;
    const WORD end = TTReadU16(pb, cb, offEnd + 2 * i), start = TTReadU16(pb, cb, offStart + 2 * i);
    if (end == 0xFFFF || start > code) return 0;
    const WORD delta = TTReadU16(pb, cb, offDelta + 2 * i), ro = TTReadU16(pb, cb, offRange + 2 * i);
    if (ro == 0) return static_cast<WORD>(code + delta);
    // The glyphIdArray word idRangeOffset bytes past this segment's
    // idRangeOffset entry; a glyph found there takes idDelta as well.
    const WORD g = TTReadU16(pb, cb, offRange + 2 * i + ro + 2 * (code - start));
    return g ? static_cast<WORD>(g + delta) : 0;
}

BOOL XlRunGlyphIds(const XLOUTLINEFONT* pof, STROBJ* pstro, const std::vector<GLYPHPOS>& gp, std::vector<USHORT>* pIds) {
    pIds->clear();
    const ULONG n = static_cast<ULONG>(gp.size());
    const bool index = (pstro->flAccel & SO_GLYPHINDEX_TEXTOUT) != 0;
    if (index) {
        for (ULONG i = 0; i < n; ++i)
            pIds->push_back(static_cast<USHORT>(pstro->pwszOrg ? pstro->pwszOrg[i] : gp[i].hg));
        return TRUE;
    }
    if (!pof->bCmap || !pstro->pwszOrg) return FALSE;
    if (pof->bUnicode) {
        for (ULONG i = 0; i < n; ++i) pIds->push_back(GetLocaIndex(&pof->enc, pstro->pwszOrg[i], TRUE));
        return TRUE;
    }
    // A symbol or other subtable: each character's byte in the run's code page.
    const DWORD cp = XlRunCodePage(pstro, 0);
    for (ULONG i = 0; i < n; ++i) {
        WCHAR w = pstro->pwszOrg[i];
        char mb[4] = {};
        INT k = EngWideCharToMultiByte(cp, &w, sizeof(WCHAR), mb, sizeof(mb));
        const WORD code = k >= 1 ? static_cast<BYTE>(mb[0]) : static_cast<WORD>(w & 0xFF);
        pIds->push_back(GetLocaIndex(&pof->enc, code, FALSE));
    }
    return TRUE;
}

BOOL SelectOutlinedFont(XLPDEV* p, ULONG cAllGlyphs, const XLOUTLINEFONT* pof, const std::vector<USHORT>& ids,
                        USHORT usIndex) {
    ULONG cap = 0;
    DLFONTREC* recs = XlFontRecords(p, &cap);
    if (!recs || usIndex >= cap) return FALSE;
    DLFONTREC* r = &recs[usIndex];
    char face[DLFONT_FACE_SIZE];
    std::memcpy(face, r->szFace, sizeof(face));
    face[sizeof(face) - 1] = 0;
    // The glyphs to send, components after their parent, each checked.
    std::vector<USHORT> send;
    std::vector<GlyphData> data;
    for (USHORT id : ids) {
        std::vector<WORD> parts;
        GlyphData gd;
        if (!ReadGlyph(pof, id, &gd)) return FALSE;
        if (!TTCompositeComponents(&pof->tt, pof->wLocFormat, pof->cNumGlyphs, id, &parts)) return FALSE;
        std::vector<USHORT> chain{id};
        chain.insert(chain.end(), parts.begin(), parts.end());
        for (USHORT g : chain) {
            if (IsCharacterDownloaded(r, g) || std::find(send.begin(), send.end(), g) != send.end()) continue;
            GlyphData d;
            if (!ReadGlyph(pof, g, &d)) return FALSE;
            if (d.cb == 0) continue;   // nothing to draw: never downloaded
            send.push_back(g);
            data.push_back(std::move(d));
        }
    }
    const ULONG before = p->ulByteTotal;
    if (!r->lInUse && !WriteHeader(p, cAllGlyphs, pof, r, face, usIndex)) return FALSE;
    BOOL ok = TRUE;
    if (!send.empty()) {
        ok = BeginChar(p, face, static_cast<SHORT>(usIndex));
        for (size_t i = 0; ok && i < send.size(); ++i) {
            ok = ReadOutlinedChar(p, send[i], data[i].Data(), data[i].abMetrics, 1, static_cast<USHORT>(data[i].cb));
            if (ok) SetCharacterDownloaded(r, send[i]);
        }
        ok = EndChar(p) && ok;
    }
    r->ulBytes += p->ulByteTotal - before;
    return ok;
}
