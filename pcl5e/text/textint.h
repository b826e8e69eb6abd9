// Soft-font download, text output and text stamp of the PCL 5e renderer:
// the routines these files share.
#pragma once

#include "pcl5e/pcl5api.h"
#include "renderfw/renderfw.h"
#include "ttfont.h"

// Text data of one DrvTextOut call.
struct TEXTDATA {
    FLONG flAccel;          // STROBJ flAccel
    ULONG iFace;            // FONTOBJ iFace
    ULONG bDevicePath;      // nonzero: printed through a device font
    ULONG ulReserved;
    LONG alDirection[2];    // (fwdMaxCharInc, 0) after the font transform, 28.4
    DLFONT* pFont;          // soft-font record used for this call
    ULONG bMapped;          // mapped to a device font record
    ULONG iMappedFace;      // the resident font (1-based, as iFace) it was mapped to
};

// ---- soft-font download -------------------------------------------------------------
BOOL DownloadFont(PCL5PDEV* pdev, FONTOBJ* pfo, STROBJ* pstro, TEXTDATA* ptd, IFIMETRICS* pifi, CLIPOBJ* pco,
                  XFORMOBJ* pxo);
DLFONT* FindDLFont(PCL5PDEV* pdev, FONTOBJ* pfo, LONG lHeight, WCHAR wc, BOOL bScalable, const LONG* plDir);
DLFONT* AddDLFont(PCL5PDEV* pdev, FONTOBJ* pfo);
void DeleteDLFont(PCL5PDEV* pdev, DLFONT* pdl);
BOOL MakeAvailableFontMem_Font(PCL5PDEV* pdev, FONTOBJ* pfo, ULONG cbNeed);
BOOL MakeAvailableFontMem_Glyph(PCL5PDEV* pdev, DLFONT* pdl, ULONG cbNeed);
BOOL AddCharsToFont(PCL5PDEV* pdev, FONTOBJ* pfo, STROBJ* pstro, DLFONT* pdl, CLIPOBJ* pco);
BOOL DownloadScalableFont(PCL5PDEV* pdev, FONTOBJ* pfo, IFIMETRICS* pifi, DLFONT* pdl);
BOOL DownloadBitmapFont(PCL5PDEV* pdev, FONTOBJ* pfo, IFIMETRICS* pifi, DLFONT* pdl);
BOOL DownloadScalableChar(PCL5PDEV* pdev, const TTFILE* ptt, DLFONT* pdl, DWORD iGlyph, WORD wCode);
BOOL DownloadBitmapChar(PCL5PDEV* pdev, FONTOBJ* pfo, HGLYPH hg, WORD wCode, DLFONT* pdl);
BOOL SetFontID(PCL5PDEV* pdev, DLFONT* pdl, BOOL bForce);
BOOL SendFontSelectByID(PCL5PDEV* pdev, DLFONT* pdl);
BOOL SetPrimaryFontHeight(PCL5PDEV* pdev, DLFONT* pdl);
void SetDefaultPCLHEADER(BYTE abHeader[BM_HEADER_SIZE]);
// Opens the face a font was realised with (collections: by the face's names).
BOOL OpenFontFace(FONTOBJ* pfo, TTFILE* ptt);
// Resets the download table: all slots free, full budget.
void ResetDLFontTable(PCL5PDEV* pdev);
// Glyph at a position of the string (the glyph array or the batches).
BOOL GetGlyphAt(STROBJ* pstro, ULONG iChar, GLYPHPOS* pgp);

// ---- measures ----------------------------------------------------------------------------
LONG GetPointSize(PCL5PDEV* pdev, XFORMOBJ* pxo, const IFIMETRICS* pifi);
// height / 100 as a decimal ("12", "12.5", "12.34") into buf.
void FormatHundredths(char* buf, size_t cb, LONG lValue);

// ---- output ---------------------------------------------------------------------------------
// Formatted command through the renderer's output (bounded, 255 bytes).
BOOL TextCmd(PCL5PDEV* pdev, const char* fmt, ...);
BOOL TextBytes(PCL5PDEV* pdev, const void* pv, DWORD cb);
