// PCL soft-font byte builders over the framework's TrueType reader (see ttfont.h).
#include "ttfont.h"

#include <algorithm>
#include <cstring>

namespace {

// Stores the high byte first, the order of PCL and TrueType fields, whatever the host's byte
// order. The caller supplies two writable bytes: 277 (0x0115) is stored as 01 15.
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

}  // namespace

// HVGetNumFontData and BuildScalableFontHeader both walk this list and skip absent tables the same
// way, so the count and size from the first match what the second copies.
const DWORD g_adwCopiedTables[TT_COPIED_TABLES] = {
    TT_TAG('c', 'v', 't', ' '), TT_TAG('f', 'p', 'g', 'm'), TT_TAG_HEAD, TT_TAG_HHEA, TT_TAG_HMTX, TT_TAG_MAXP,
    TT_TAG('p', 'r', 'e', 'p')};
DWORD HVGetNumFontData(const TTFILE* ptt, DWORD* pcbTotal) {
    DWORD n = 0;
    unsigned long long total = 0;
    for (DWORD tag : g_adwCopiedTables) {
        DWORD cb = 0;
        if (!TTFindTable(ptt, tag, nullptr, &cb)) continue;
        ++n;
        // Rounding up to 4 turns a length of 5 into 8. The sum is kept in 64 bits so that large
        // table lengths cannot wrap it.
        total += ((unsigned long long)cb + 3) & ~3ull;
    }
    // A total beyond 32 bits is reported as the maximum instead of wrapping to a small number, so
    // the caller's 16-bit segment test still rejects the font.
    if (pcbTotal) *pcbTotal = total > 0xFFFFFFFFull ? 0xFFFFFFFFu : DWORD(total);
    return n;
}

BYTE CalcPCLChecksum(const BYTE* pb, DWORD cb, BYTE bInitial) {
    BYTE sum = bInitial;
    for (DWORD i = 0; i < cb; ++i) sum = BYTE(sum + pb[i]);
    return sum;
}
BOOL BuildScalableChar(const TTFILE* ptt, WORD wLocFormat, DWORD cNumGlyphs, DWORD iGlyph,
                       std::vector<BYTE>* pOut) {
    if (!pOut) return FALSE;
    pOut->clear();
    DWORD off = 0, len = 0;
    if (!TTGlyphLocation(ptt, wLocFormat, cNumGlyphs, iGlyph, &off, &len)) return FALSE;
    // An empty glyph succeeds before "glyf" is looked at. Callers must test for an empty vector as
    // well as for FALSE.
    if (len == 0) return TRUE;
    // ESC(s#W carries glyph length + 10 bytes.
    if (len + 10 > PCL_BLOCK_MAX) return FALSE;
    TTTABLEVIEW glyf;
    TTGetTable(ptt, TT_TAG_GLYF, &glyf);
    pOut->reserve(len + 10);
    pOut->insert(pOut->end(), {15, 0, 2, 15});
    // The size field counts itself, the glyph id and the glyph data: a glyph of 100 bytes gives
    // 104 here and a block of 110 bytes in all.
    AppendU16(pOut, WORD(len + 4));
    AppendU16(pOut, WORD(iGlyph));
    pOut->insert(pOut->end(), glyf.pb + off, glyf.pb + off + len);
    pOut->push_back(0);
    // The sum starts behind the four descriptor bytes, at the size field. Appending its negative
    // makes those bytes add up to 0 modulo 256: a sum of 0x3C gives 0xC4, and 0 gives 0.
    BYTE sum = CalcPCLChecksum(pOut->data() + 4, DWORD(pOut->size() - 4), 0);
    pOut->push_back(BYTE(0x100 - sum));
    return TRUE;
}

BOOL BuildScalableFontHeader(const TTFILE* ptt, const TTHEADERINFO* phi, std::vector<BYTE>* pOut,
                             WORD* pwLocFormat, DWORD* pcNumGlyphs) {
    if (!ptt || !ptt->pb || !phi || !pOut) return FALSE;
    pOut->clear();
    // "cmap" with format 4 or 0.
    TTTABLEVIEW cmap;
    if (!TTGetTable(ptt, TT_TAG_CMAP, &cmap)) return FALSE;
    TTENCODING enc;
    BOOL bUnicode = FALSE;
    WORD format = GetEncodingTableAndFormat(cmap.pb, cmap.cb, &enc, &bUnicode);
    if (format != 4 && format != 0) return FALSE;
    TTTABLEVIEW head, maxp;
    if (!TTGetTable(ptt, TT_TAG_HEAD, &head) || head.cb < 54 || !TTGetTable(ptt, TT_TAG_MAXP, &maxp) || maxp.cb < 6)
        return FALSE;
    // Both results come from the source tables, before the copy of "maxp" in the GT segment is
    // altered. They are stored before the later checks, so they can be set even when the function
    // returns FALSE.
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
    TTTABLEVIEW pclt;
    if (TTGetTable(ptt, TT_TAG_PCLT, &pclt) && pclt.cb >= 54) {
        const BYTE* p = pclt.pb;
        // Version 1.0 is 00 01 00 00 in big-endian order. Finding 00 00 01 00 means the table was
        // stored little-endian, and copy then reverses the bytes of each field it moves.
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
        // Without a usable "PCLT" the pitch is the width of the glyph for character 32, or the
        // average width when that lookup fails or yields 0.
        if (!GetCtrlCharWidth(ptt, &pitch, g) || pitch == 0) pitch = WORD(phi->fwdAveCharWidth);
        PutU16(h + 16, pitch);
        PutU16(h + 20, WORD(phi->fwdXHeight));
        PutU16(h + 42, WORD(phi->fwdCapHeight));
        USHORT w = phi->usWinWeight;
        // Windows weights fall into five steps: 800 gives 4, 700 gives 3, 500 gives 2, 400 gives 0
        // and 300 gives 0xFD, which is -3 as a signed byte.
        h[24] = w > 700 ? 4 : w == 700 ? 3 : (w > 400 ? 2 : (w == 400 ? 0 : 0xFD));
    }

    std::vector<BYTE>& out = *pOut;
    out.assign(h, h + TT_HEADER_SIZE);
    // PA segment.
    TTTABLEVIEW os2;
    if (TTGetTable(ptt, TT_TAG_OS2, &os2)) {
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
    // The size is a 12-byte directory header, 16 bytes per entry with one extra for "gdir", and
    // the padded data. With 7 tables that is 12 + 128 = 140 bytes before any data.
    unsigned long long gt = 12ull + 16ull * (n + 1) + total;
    if (gt > 0xFFFF) {   // the segment size is a 16-bit field
        out.clear();
        return FALSE;
    }
    out.insert(out.end(), {'G', 'T'});
    AppendU16(&out, WORD(gt));
    size_t base = out.size();
    out.resize(base + size_t(gt), 0);
    // The pointer is taken after the resize and holds only while the vector does not grow, so
    // nothing may be appended before the loop below ends.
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
        if (tag == TT_TAG_MAXP) {
            // The changes to "maxp" are made in the copy and before its checksum is taken, so the
            // directory entry describes the bytes that are sent. A count of 300 becomes 328, and
            // 65520 is capped at 65535.
            WORD glyphs = TTReadU16(pData, tcb, 4);
            // 28 more glyph slots with the carry, never fewer than the font's.
            if (glyphs >= 256) PutU16(pData + 4, WORD(std::min<DWORD>(0xFFFFu, DWORD(glyphs) + 28)));
            if (tcb >= 8 && TTReadU16(pData, tcb, 6) > 1024) PutU16(pData + 6, 1024);
        }
        if (tag == TT_TAG_HEAD && tcb >= 12) {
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
        // Offsets count from the start of the GT data, not from the source file.
        PutU32(pGT + entry + 8, dataOff);
        PutU32(pGT + entry + 12, tcb);
        entry += 16;
        // The stored length stays exact and only the next offset is rounded up. The gap keeps the
        // zeros of the resize.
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
        // The first block has less room because of its larger header: rows of 100 bytes allow
        // (32767 - 16) / 100 = 327 rows, so 400 rows make blocks of 327 and 73. Rows of zero width
        // all go into one block.
        DWORD fit = cbRow ? (PCL_BLOCK_MAX - hdr) / cbRow : cRows;
        // Zero rows never fail here: the loop body runs once and yields a block with just the
        // descriptor.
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
