// TrueType file reader and PCL soft-font byte builders of the PCL 5e
// renderer.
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

#define TT_MAX_COMPONENT_DEPTH 8     // nesting of composite glyphs
#define TT_MAX_COMPONENT_GLYPHS 256  // glyphs sent for one character, components included
#define TT_COPIED_TABLES 7           // "cvt ", "fpgm", "head", "hhea", "hmtx", "maxp", "prep"
#define TT_HEADER_SIZE 72            // PCL format 15 font header
#define BM_HEADER_SIZE 68            // PCL format 20 font header
#define PCL_BLOCK_MAX 32767          // largest ESC(s#W / ESC)s#W value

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

// Finds a table: its offset in the file and its length; FALSE when absent.
BOOL TTFindTable(const TTFILE* ptt, DWORD dwTag, DWORD* poff, DWORD* pcb, DWORD* pdwChecksum = nullptr);
// Copies up to cbMax bytes of the table (all of it when cbMax is 0 or
// larger) from offset off within it; the table length cut to cbMax, or -1
// when the table is absent or off lies past its end.
LONG HVGetFontData(const TTFILE* ptt, DWORD dwTag, DWORD off, void* pvDst, DWORD cbMax);
// Number of the copied tables present and the sum of their lengths rounded
// up to 4 each.
DWORD HVGetNumFontData(const TTFILE* ptt, DWORD* pcbTotal);
// The copied tables in download order.
extern const DWORD g_adwCopiedTables[TT_COPIED_TABLES];

DWORD WHACKLONG(DWORD dw);
// Sum of the big-endian 32-bit words over cb rounded up to 4 (missing bytes 0).
DWORD CalcTableChecksum(const BYTE* pb, DWORD cb);
// 8-bit byte sum of cb bytes added to the initial sum.
BYTE CalcPCLChecksum(const BYTE* pb, DWORD cb, BYTE bInitial);

// Advance width of a glyph from "hhea"/"hmtx" (an index at or beyond
// numberOfHMetrics takes the last entry). FALSE when the tables are short.
BOOL GetCtrlCharWidth(const TTFILE* ptt, WORD* pwWidth, DWORD iGlyph);

// A cmap subtable chosen by GetEncodingTableAndFormat.
struct TTENCODING {
    const BYTE* pbSub;   // the subtable
    DWORD cbSub;         // bytes of it inside the cmap table
    WORD wFormat;
    WORD cSegX2;         // format 4
};
// Picks the platform-3 subtable: the first with encoding 1 (Unicode flag
// set), else the last with encoding 0 (symbol), else subtable 0. Returns the
// format, or TT_NO_ENCODING when the cmap is malformed or has no subtable.
#define TT_NO_ENCODING 0xFFFF
WORD GetEncodingTableAndFormat(const BYTE* pbCmap, DWORD cbCmap, TTENCODING* penc, BOOL* pbUnicode);
// Glyph index of a code (0 when unmapped or out of the table).
WORD GetGlyphIndex(const TTENCODING* penc, WORD wCode);

// Offset (within "glyf") and length of a glyph from "loca". FALSE when the
// index or the entries lie outside the tables.
BOOL TTGlyphLocation(const TTFILE* ptt, WORD wLocFormat, DWORD cNumGlyphs, DWORD iGlyph, DWORD* poff,
                     DWORD* pcb);

// What the scalable header builder needs from the engine's metrics.
struct TTHEADERINFO {
    SHORT fwdMaxCharInc;
    SHORT fwdFontBoxHeight;      // rclFontBox.top - rclFontBox.bottom
    SHORT fwdAveCharWidth;
    SHORT fwdXHeight;
    SHORT fwdCapHeight;
    SHORT fwdUnitsPerEm;
    SHORT fwdUnderscorePosition;
    SHORT fwdUnderscoreSize;
    USHORT usWinWeight;
};
// Builds the 72-byte format 15 header and its segments (PA when the font has
// "OS/2", GT, null, reserved byte, checksum) into out; also returns the
// head indexToLocFormat and the maxp numGlyphs of the source. FALSE for a
// font without "cmap", with an unsupported cmap format, with tables that
// cannot be read, or whose GT segment does not fit the 16-bit size field.
BOOL BuildScalableFontHeader(const TTFILE* ptt, const TTHEADERINFO* phi, std::vector<BYTE>* pOut,
                             WORD* pwLocFormat, DWORD* pcNumGlyphs);

// Builds the format 15 character data of one glyph (descriptor bytes 15, 0,
// 2, 15, size, glyph id, glyf data, reserved 0, checksum) into out. FALSE
// for a glyph outside the tables; TRUE with out empty for an empty glyph.
BOOL BuildScalableChar(const TTFILE* ptt, WORD wLocFormat, DWORD cNumGlyphs, DWORD iGlyph,
                       std::vector<BYTE>* pOut);
// Components of a composite glyph, in order, nested ones after their
// parent (depth-first), bounded by the depth and glyph limits; FALSE when
// the composite data is malformed or the limits are exceeded. A simple or
// empty glyph gives an empty list.
BOOL TTCompositeComponents(const TTFILE* ptt, WORD wLocFormat, DWORD cNumGlyphs, DWORD iGlyph,
                           std::vector<WORD>* pComponents);

// Splits a 1-bit character bitmap into ESC(s#W blocks: the first starts
// with the 16-byte descriptor, later ones with the 2-byte continuation
// header {4, 1}; each block holds whole rows and at most 32,767 bytes.
// FALSE when one row does not fit a block.
BOOL BuildBitmapCharBlocks(const BYTE abDescriptor[16], const BYTE* pbRows, DWORD cbRow, DWORD cRows,
                           std::vector<std::vector<BYTE>>* pBlocks);
