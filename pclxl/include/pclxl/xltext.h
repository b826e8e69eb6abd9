// Text of the PCL XL renderer (pclxl/text): the downloaded-font cache in the
// job buffer's font part, TrueType outline downloads (a "GT" header with a
// "gdir" entry, class 1 characters), bitmap downloads ("BR" header, class 0
// characters), font substitution by the table of escape 0x7FFFFFEA, the
// device-font table of a font resource module, and the text itself (font
// selection, cursor, spacing, codes).
//
// Font data are read only through the framework's bounds-checked TrueType
// reader (renderfw/ttreader.h). A download is written whole or not at all:
// every glyph of a run and every header table is checked before the first
// byte goes out, so a SetFont never names a font whose header is incomplete
// and a Text never sends a code whose glyph data are missing (glyphs without
// data, such as the space, excepted).
#pragma once

#include <vector>

#include "pclxl/xlpdev.h"
#include "renderfw/ttreader.h"
#include "rx/winddi.h"

// How a font reaches the printer.
enum XLFONTKIND { XLFK_DEVICE = 1, XLFK_SUBSTITUTED, XLFK_OUTLINE, XLFK_BITMAP };

// ---- downloaded-font cache ------------------------------------------------------------------

#define DLFONT_NOINDEX 0xFFFF
// The download volume above which the least-used fonts are removed.
#define XL_DOWNLOAD_LIMIT 8388608u

// The records of the job buffer's font part and their capacity.
DLFONTREC* XlFontRecords(XLPDEV* pdev, ULONG* pcCapacity);
// The record index for a font (key iTTUniq or iUniq) that is to receive
// glyphCount codes: an existing record with room, the same record emptied
// (RemoveFont) when it lacks room, a free slot, or an evicted one. Then the
// volume limit is enforced. DLFONT_NOINDEX without a font part. The key's
// kind (XLFK_OUTLINE for iTTUniq, XLFK_BITMAP for iUniq) is part of it: the
// engine numbers faces and realisations separately.
USHORT SearchCachedId(XLPDEV* pdev, ULONG ulKey, const char* pszFace, ULONG cGlyphs, ULONG ulKind = 0);
ULONG QueryGlyphSpace(const DLFONTREC* prec);
BOOL IsCharacterDownloaded(const DLFONTREC* prec, USHORT usCode);
void SetCharacterDownloaded(DLFONTREC* prec, USHORT usCode);
ULONG sub_GetDLTTCount(XLPDEV* pdev);
// The in-use record with the smallest usage other than usExclude (ties: the
// lowest index), or DLFONT_NOINDEX.
USHORT sub_GetTTRemoveID(XLPDEV* pdev, USHORT usExclude);
ULONG sub_GetTotalDLCmd(XLPDEV* pdev);
// RemoveFont for the record, the SetFont cache reset, and the record emptied
// for a new download under the same index.
BOOL XlRemoveFontRecord(XLPDEV* pdev, DLFONTREC* prec);

// ---- downloads --------------------------------------------------------------------------------

// An outline font: its face, loca format, glyph and hmtx counts, and the
// cmap subtable IsUGLFont chooses (the shared reader's
// GetEncodingTableAndFormat). A glyph cannot be read when its id is not
// below the glyph count, its data lie outside glyf, exceed 65,525 bytes or
// lack hmtx metrics, or a composite is malformed, nested too deeply or
// cyclic.
struct XLOUTLINEFONT {
    TTFILE tt{};
    WORD wLocFormat = 0;
    DWORD cNumGlyphs = 0;
    WORD cHMetrics = 0;
    TTENCODING enc{};
    BOOL bUnicode = FALSE;
    BOOL bCmap = FALSE;
};
BOOL XlOpenOutlineFont(FONTOBJ* pfo, XLOUTLINEFONT* pof);
// The same for a face opened with the shared reader.
BOOL XlOpenOutlineFace(const TTFILE* ptt, XLOUTLINEFONT* pof);
// The glyph id of a code in the cmap subtable IsUGLFont chose, as the
// TrueType cmap defines it: format 4 (an idRangeOffset glyph takes idDelta
// too; a code of a subtable that is not Unicode takes the high byte of the
// first segment's endCode, so single bytes reach the U+F0xx range of symbol
// fonts) and format 0; 0 for an unmapped code and for every other format.
WORD GetLocaIndex(const TTENCODING* penc, WORD wCode, BOOL bUnicode);
// The glyph id of each character of the run (glyph-index text: the string's
// values; otherwise GetLocaIndex in the cmap subtable of IsUGLFont).
BOOL XlRunGlyphIds(const XLOUTLINEFONT* pof, STROBJ* pstro, const std::vector<GLYPHPOS>& gp, std::vector<USHORT>* pIds);
// The header of the five tables ("cvt ", "fpgm", "head", "maxp", "prep")
// with the "gdir" entry first, written whole, and the run's glyphs that are
// not yet in the printer (class 1 characters, components of composites
// after their parent in the same BeginChar ... EndChar). cAllGlyphs is the
// character count of the header (FONTOBJ_cGetAllGlyphHandles; 0 fails).
// FALSE, with nothing written for the font, when a table or a glyph cannot
// be read.
BOOL SelectOutlinedFont(XLPDEV* pdev, ULONG cAllGlyphs, const XLOUTLINEFONT* pof, const std::vector<USHORT>& ids,
                        USHORT usIndex);
// The 24-byte bitmap header (once per record) and the run's codes that are
// not yet in the printer, from the engine's glyph bits at 1:1 and from the
// outline at the reduced size otherwise. FALSE when the font has no glyphs
// or a glyph of the run cannot be obtained (then nothing of the run is
// selected: the engine draws the text).
// The kernel build draws scaled glyphs with the engine: a glyph it cannot
// draw is left out of the download and its code added to *pLeftOut, and the
// download goes on.
BOOL SelectBitmapFont(XLPDEV* pdev, FONTOBJ* pfo, STROBJ* pstro, const std::vector<GLYPHPOS>& gp, USHORT usIndex,
                      std::vector<USHORT>* pLeftOut = nullptr);
// The bitmap font header's character count: min(glyphs, DLFONT_BITMAP_HEADER_CHARS);
// a record goes on taking codes beyond it, up to DLFONT_CODES.
USHORT XlBitmapHeaderCount(ULONG cGlyphs);
// The size of a glyph drawn from its outline at scale s (1/10000): ((right >>
// 4) - (left >> 4) + 2) x s / 10000 by the same of the y bounds.
SIZEL XlScaledGlyphSize(const RECTFX& bounds, LONG lScale);

// ---- substitution and device fonts ------------------------------------------------------------

// One entry of the substitution table the escape 0x7FFFFFEA builds in the
// XLPDEV (pSubst, cSubst entries); the names point into the same block.
struct XLFONTSUBST {
    const char* pszTrueType;
    const char* apszResident[4];     // regular, bold, italic, bold italic
    USHORT usSymbolSet;
    BYTE bCharSet;
    BYTE bSimMask;                   // bit 0 no italic simulation, bit 1 no bold simulation
};

// "10U" -> 10 x 32 + ('U' - 64).
LONG sub_computePCLSymbolSet(const char* psz);
const char* SubstituteFontName(const IFIMETRICS* pifi, const char* pszFace, USHORT usWeight, BOOL bItalic,
                               const XLFONTSUBST* pTable, ULONG cTable, BYTE bMode, USHORT* pusSymbolSet,
                               BYTE* pbCharSet, BOOL* pbItalicSim, BOOL* pbBoldSim);
BOOL IsSubstitutableCode(STROBJ* pstro, const IFIMETRICS* pifi, const XLCORESTATE* pcs);
// The code page of a run: 42 for U+F000..U+F0FF, 1252 for SYMBOL_CHARSET,
// else the string's (the ANSI code page when it has none).
DWORD XlRunCodePage(STROBJ* pstro, BYTE bCharSet);
BOOL HVIsAnsiLeadByte(DWORD dwCodePage, BYTE b);
// A symbol-font code (U+F000 to U+F0FF), and whether the run's Unicode
// string holds one (FALSE without a string: glyph-index text).
BOOL XlSymbolCode(WCHAR w);
BOOL XlRunHasSymbolCode(STROBJ* pstro);

// The device-font table of a font resource module.
struct HVFMTABLE;
HVFMTABLE* HVFM_createHVFM(LPCWSTR pwszModule, ULONG flFlags);
void HVFM_destroyHVFM(HVFMTABLE* ptable);
ULONG HVFM_getNumFonts(const HVFMTABLE* ptable);
IFIMETRICS* HVFM_getIFIMETRICS(const HVFMTABLE* ptable, ULONG i);
IFIMETRICS* HVFM_getIFI_Default(const HVFMTABLE* ptable);
IFIMETRICS* HVFM_getIFI_VarFont(const HVFMTABLE* ptable);
IFIMETRICS* HVFM_getIFI_FixFont(const HVFMTABLE* ptable);
const char* HVFM_getInternalName(const HVFMTABLE* ptable, ULONG i);
LONG HVFM_getPCLSymbolSet(const HVFMTABLE* ptable, ULONG i);
LONG HVFM_getPCLSymbolSetFromNTFM(const HVFMTABLE* ptable, ULONG i);
// String id of a module, at most cchMax - 1 characters, terminated; the
// number of characters copied (0 and an empty buffer when missing).
INT LOADSTRING(HANDLE hModule, ULONG id, LPWSTR pwsz, INT cchMax);
FD_GLYPHSET* DevFont_CreateGlyphSet();
INT DevFont_DestroyGlyphSet(FD_GLYPHSET* pgs);

// ---- text -------------------------------------------------------------------------------------

// What the font selection hands to the text.
struct TEXTFONTINFO {
    LONG lSubstituted = 0;
    const char* pszResident = nullptr;
    USHORT usSymbolSet = 0;
    BYTE bCharSet = 0;
    INT iKind = 0;                   // XLFONTKIND
    XLOUTLINEFONT outline;           // outline fonts: the file, its cmap
    std::vector<USHORT> ids;         // outline fonts: the run's glyph ids
    std::vector<GLYPHPOS> gp;        // the run's glyphs, addressable by index
    std::vector<USHORT> leftOut;     // bitmap fonts: codes the download left out
};

// The most glyphs one Text may carry.
#define XL_TEXT_MAX 0x7FFF

// The glyph count of a run.
ULONG GetNumberOfStrings(STROBJ* pstro);
// Every GLYPHPOS of the run; FALSE for an empty run or one beyond XL_TEXT_MAX.
BOOL XlCopyGlyphPos(STROBJ* pstro, std::vector<GLYPHPOS>* pgp);
// The em height in hundredths of a point, -1 without a transform.
LONG GetPointSize(FONTOBJ* pfo, const IFIMETRICS* pifi, LONG lResolution);
// The character size of SetFont: the point size in device pixels times the
// page scale.
double XlCharSize(const XLPDEV* pdev, LONG lPointSize);
// Angle (degrees), CharScale and whether the font is mirrored, from the
// transform; a mirrored font has a negative scale.
struct XLCHARXFORM {
    SHORT sAngle = 0;
    float fScale = 1.0f;
    BOOL bMirrored = FALSE;
};
BOOL XlCharTransform(XFORMOBJ* pxo, XLCHARXFORM* pcx);
// Outlines rather than bitmaps for a downloaded font: when the settings ask
// for outlines (byte 50 is 1) and the font is TrueType, except "@" faces,
// Hangeul fonts and "ＪＳ平成明朝体W3"; "MS Outlook" goes as outlines and
// "WP IconicSymbolsA" as bitmaps when the text option bits say so.
BOOL XlOutlineChosen(const XLPDEV* pdev, FLONG flFontType, BYTE bCharSet, const char* pszFace);
// Chooses how the font reaches the printer and selects it. FALSE when the
// metrics or transform are missing, or when the font can reach the printer
// in no way (then nothing is selected).
BOOL xl_HandleFont(XLPDEV* pdev, STROBJ* pstro, FONTOBJ* pfo, TEXTFONTINFO* pinfo);
// Cursor, spacing and codes of the run. FALSE when nothing could be written.
BOOL xl_HandleText(XLPDEV* pdev, STROBJ* pstro, FONTOBJ* pfo, TEXTFONTINFO* pinfo);
// A rectangle (bList 0) or a zero-terminated list of them (bList 1) painted
// with the current brush, or as path only.
BOOL xl_HandleTextRectangle(XLPDEV* pdev, const RECTL* prcl, BOOL bList, BOOL bPathOnly);
