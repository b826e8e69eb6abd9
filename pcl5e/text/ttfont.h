// PCL soft-font byte builders of the PCL 5e renderer over the framework's
// TrueType reader (renderfw/ttreader.h).
#pragma once

#include <vector>

#include "renderfw/ttreader.h"

#define TT_COPIED_TABLES 7           // "cvt ", "fpgm", "head", "hhea", "hmtx", "maxp", "prep"
#define TT_HEADER_SIZE 72            // PCL format 15 font header
#define BM_HEADER_SIZE 68            // PCL format 20 font header
#define PCL_BLOCK_MAX 32767          // largest ESC(s#W / ESC)s#W value

// Number of the copied tables present and the sum of their lengths rounded
// up to 4 each.
DWORD HVGetNumFontData(const TTFILE* ptt, DWORD* pcbTotal);
// The copied tables in download order.
extern const DWORD g_adwCopiedTables[TT_COPIED_TABLES];

// 8-bit byte sum of cb bytes added to the initial sum.
BYTE CalcPCLChecksum(const BYTE* pb, DWORD cb, BYTE bInitial);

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
// Splits a 1-bit character bitmap into ESC(s#W blocks: the first starts
// with the 16-byte descriptor, later ones with the 2-byte continuation
// header {4, 1}; each block holds whole rows and at most 32,767 bytes.
// FALSE when one row does not fit a block.
BOOL BuildBitmapCharBlocks(const BYTE abDescriptor[16], const BYTE* pbRows, DWORD cbRow, DWORD cRows,
                           std::vector<std::vector<BYTE>>* pBlocks);
