// The bounds-checked TrueType reader both renderers download fonts with.
//
// Every read goes through a bounds-checked view of the file image: a table
// directory entry that reaches past the file, a cmap subtable, loca entry,
// glyph or composite component that reaches past its table, or a composite
// nesting deeper than TT_MAX_COMPONENT_DEPTH makes the operation fail. No
// routine here reads outside the image it is given.
//
// Collections ("ttcf"): the face is found through the collection's offset
// table (numFonts at byte 8, one 32-bit offset per face from byte 12); table
// offsets count from the start of the whole file, as in any collection.
#pragma once

#include <cstddef>
#include <vector>

#include "rx/wintypes.h"

#define TT_TAG(a, b, c, d) \
    ((DWORD(BYTE(a)) << 24) | (DWORD(BYTE(b)) << 16) | (DWORD(BYTE(c)) << 8) | DWORD(BYTE(d)))
#define TT_TAG_CMAP TT_TAG('c', 'm', 'a', 'p')
#define TT_TAG_HEAD TT_TAG('h', 'e', 'a', 'd')
#define TT_TAG_HHEA TT_TAG('h', 'h', 'e', 'a')
#define TT_TAG_HMTX TT_TAG('h', 'm', 't', 'x')
#define TT_TAG_MAXP TT_TAG('m', 'a', 'x', 'p')
#define TT_TAG_LOCA TT_TAG('l', 'o', 'c', 'a')
#define TT_TAG_GLYF TT_TAG('g', 'l', 'y', 'f')
#define TT_TAG_OS2 TT_TAG('O', 'S', '/', '2')
#define TT_TAG_PCLT TT_TAG('P', 'C', 'L', 'T')
#define TT_TAG_NAME TT_TAG('n', 'a', 'm', 'e')

#define TT_MAX_COMPONENT_DEPTH 8     // nesting of composite glyphs
#define TT_MAX_COMPONENT_GLYPHS 256  // glyphs sent for one character, components included

// One face of a TrueType file image.
struct TTFILE {
    const BYTE* pb;     // the whole file (collections included)
    DWORD cb;
    DWORD offDir;       // offset of the face's offset table
    WORD cTables;       // numTables of the face
};

// Big-endian reads; 0 when the value lies outside [pb, pb + cb).
WORD TTReadU16(const BYTE* pb, DWORD cb, DWORD off);
DWORD TTReadU32(const BYTE* pb, DWORD cb, DWORD off);

// Number of faces of the image: the collection's numFonts, 1 for a single
// font, 0 for something that is neither.
DWORD TTFaceCount(const void* pv, DWORD cb);
// Opens face iFace of the image: checks the offset table and that every
// directory entry lies inside the file. FALSE for a malformed image.
BOOL TTOpenFace(TTFILE* ptt, const void* pv, DWORD cb, DWORD iFace);
// Opens the face of a collection whose "name" family (name id 1) equals
// pwszFamily and, when pwszStyle is given and some face matches it too,
// whose subfamily (name id 2) equals pwszStyle; face 0 when none matches.
BOOL TTOpenFaceByName(TTFILE* ptt, const void* pv, DWORD cb, LPCWSTR pwszFamily, LPCWSTR pwszStyle);
// Opens the face an engine font was realised with: the font file image of
// FONTOBJ_pvTrueTypeFontFile, for a collection the member whose family and
// style equal the font's IFIMETRICS names. FALSE without a usable image.
struct FONTOBJ;
BOOL TTOpenFontObjectFace(FONTOBJ* pfo, TTFILE* ptt);

// Finds a table: its offset in the file and its length; FALSE when absent.
BOOL TTFindTable(const TTFILE* ptt, DWORD dwTag, DWORD* poff, DWORD* pcb, DWORD* pdwChecksum = nullptr);
// Copies up to cbMax bytes of the table (all of it when cbMax is 0 or
// larger) from offset off within it; the table length cut to cbMax, or -1
// when the table is absent or off lies past its end.
LONG HVGetFontData(const TTFILE* ptt, DWORD dwTag, DWORD off, void* pvDst, DWORD cbMax);
// A table as a bounded view: reads outside it give 0.
struct TTTABLEVIEW {
    const BYTE* pb = nullptr;
    DWORD cb = 0;
    WORD U16(DWORD off) const { return TTReadU16(pb, cb, off); }
    DWORD U32(DWORD off) const { return TTReadU32(pb, cb, off); }
};
// The view of a table of the face; false when it is absent.
bool TTGetTable(const TTFILE* ptt, DWORD tag, TTTABLEVIEW* pv);

DWORD WHACKLONG(DWORD dw);
// Sum of the big-endian 32-bit words over cb rounded up to 4 (missing bytes 0).
DWORD CalcTableChecksum(const BYTE* pb, DWORD cb);
// Advance width of a glyph from "hhea"/"hmtx" (an index at or beyond
// numberOfHMetrics takes the last entry). FALSE when the tables are short.
BOOL GetCtrlCharWidth(const TTFILE* ptt, WORD* pwWidth, DWORD iGlyph);

// A cmap subtable chosen by GetEncodingTableAndFormat.
struct TTENCODING {
    const BYTE* pbSub;   // the subtable
    DWORD cbSub;         // bytes of it inside the cmap table
    WORD wFormat;
    WORD cSegX2;         // format 4
    BOOL bUnicode;       // platform 3, encoding 1
};
// Picks the platform-3 subtable: the first with encoding 1 (Unicode flag
// set), else the last with encoding 0 (symbol), else subtable 0. Returns the
// format, or TT_NO_ENCODING when the cmap is malformed or has no subtable.
#define TT_NO_ENCODING 0xFFFF
WORD GetEncodingTableAndFormat(const BYTE* pbCmap, DWORD cbCmap, TTENCODING* penc, BOOL* pbUnicode);
// Glyph index of a code (0 when unmapped or out of the table). In a
// subtable that is not Unicode a format 4 code takes the high byte of the
// first segment's endCode, so that single bytes reach the U+F0xx range of
// symbol fonts; Unicode codes are looked up as they are.
WORD GetGlyphIndex(const TTENCODING* penc, WORD wCode);

// Offset (within "glyf") and length of a glyph from "loca". FALSE when the
// index or the entries lie outside the tables.
BOOL TTGlyphLocation(const TTFILE* ptt, WORD wLocFormat, DWORD cNumGlyphs, DWORD iGlyph, DWORD* poff,
                     DWORD* pcb);

// Components of a composite glyph, in order, nested ones after their
// parent (depth-first), bounded by the depth and glyph limits; FALSE when
// the composite data is malformed or the limits are exceeded. A simple or
// empty glyph gives an empty list.
BOOL TTCompositeComponents(const TTFILE* ptt, WORD wLocFormat, DWORD cNumGlyphs, DWORD iGlyph,
                           std::vector<WORD>* pComponents);
