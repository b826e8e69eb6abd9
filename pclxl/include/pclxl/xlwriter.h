// The PCL XL stream writer: byte encoding and the byte sink, the stream
// header line, session, page and stored-stream framing, and one emitter per
// operator.
//
// Every byte the renderer produces goes through WriteSpool, which hands it
// to the front end's write callback (FRONTCALLBACKSXL slot 7, kept in the
// core settings). Bytes the front end hands back arrive through the
// raw-write service XL__WritePrinter and become data records of the
// spool-record writer (Finisher_Control).
//
// Encoding: the binary binding with the low byte first. Every multi-byte
// value is written little-endian whatever the host order; embedded font and
// glyph data carry big-endian fields of their own. An attribute is a value,
// 0xF8 and the one-byte attribute id; the operator byte follows all its
// attributes; embedded data follows the operator (0xFA and a 4-byte length,
// or 0xFB and a 1-byte length); an array always carries its element count as
// a uint16 value.
//
// Results: every function returns 1 when all its bytes were taken, 0 when a
// write failed (the output-failed state of the XLPDEV is then set and every
// later write is dropped) or when it refused its arguments (a name or array
// longer than its piece allows, a null record): then nothing was written.
#pragma once

#include "pclxl/xlpdev.h"

// ---- protocol tags ----------------------------------------------------------------------

enum PxlDataTypeTag : BYTE {
    PXLT_UBYTE = 0xC0,
    PXLT_UINT16 = 0xC1,
    PXLT_UINT32 = 0xC2,
    PXLT_SINT16 = 0xC3,
    PXLT_REAL32 = 0xC5,
    PXLT_UBYTE_ARRAY = 0xC8,
    PXLT_UINT16_ARRAY = 0xC9,
    PXLT_SINT16_ARRAY = 0xCB,
    PXLT_UINT16_XY = 0xD1,
    PXLT_SINT16_XY = 0xD3,
    PXLT_REAL32_XY = 0xD5,
    PXLT_SINT16_BOX = 0xE3,
    PXLT_ATTR_UBYTE = 0xF8,
    PXLT_EMBEDDED = 0xFA,
    PXLT_EMBEDDED_BYTE = 0xFB,
};

enum PxlAttributeId : BYTE {
    PXLA_PaletteDepth = 0x02,
    PXLA_ColorSpace = 0x03,
    PXLA_NullBrush = 0x04,
    PXLA_NullPen = 0x05,
    PXLA_PaletteData = 0x06,
    PXLA_PatternSelectID = 0x08,
    PXLA_GrayLevel = 0x09,
    PXLA_RGBColor = 0x0B,
    PXLA_MediaSize = 0x25,
    PXLA_MediaSource = 0x26,
    PXLA_Orientation = 0x28,
    PXLA_PageOrigin = 0x2A,
    PXLA_PageScale = 0x2B,
    PXLA_ROP3 = 0x2C,
    PXLA_TxMode = 0x2D,
    PXLA_CustomMediaSize = 0x2F,
    PXLA_CustomMediaSizeUnits = 0x30,
    PXLA_PageCopies = 0x31,
    PXLA_SimplexPageMode = 0x34,
    PXLA_DuplexPageMode = 0x35,
    PXLA_BoundingBox = 0x42,
    PXLA_DashOffset = 0x43,
    PXLA_FillMode = 0x46,
    PXLA_LineCapStyle = 0x47,
    PXLA_LineJoinStyle = 0x48,
    PXLA_MiterLength = 0x49,
    PXLA_LineDashStyle = 0x4A,
    PXLA_PenWidth = 0x4B,
    PXLA_Point = 0x4C,
    PXLA_NumberOfPoints = 0x4D,
    PXLA_SolidLine = 0x4E,
    PXLA_PointType = 0x50,
    PXLA_ClipRegion = 0x53,
    PXLA_ClipMode = 0x54,
    PXLA_ColorDepth = 0x62,
    PXLA_BlockHeight = 0x63,
    PXLA_ColorMapping = 0x64,
    PXLA_CompressMode = 0x65,
    PXLA_DestinationSize = 0x67,
    PXLA_PatternPersistence = 0x68,
    PXLA_PatternDefineID = 0x69,
    PXLA_SourceHeight = 0x6B,
    PXLA_SourceWidth = 0x6C,
    PXLA_StartLine = 0x6D,
    PXLA_DataOrg = 0x82,
    PXLA_Measure = 0x86,
    PXLA_SourceType = 0x88,
    PXLA_UnitsPerMeasure = 0x89,
    PXLA_StreamName = 0x8B,
    PXLA_StreamDataLength = 0x8C,
    PXLA_ErrorReport = 0x8F,
    PXLA_CharAngle = 0xA1,
    PXLA_CharCode = 0xA2,
    PXLA_CharDataSize = 0xA3,
    PXLA_CharScale = 0xA4,
    PXLA_CharShear = 0xA5,
    PXLA_CharSize = 0xA6,
    PXLA_FontHeaderLength = 0xA7,
    PXLA_FontName = 0xA8,
    PXLA_FontFormat = 0xA9,
    PXLA_SymbolSet = 0xAA,
    PXLA_TextData = 0xAB,
    PXLA_CharSubModeArray = 0xAC,
    PXLA_WritingMode = 0xAD,
    PXLA_XSpacingData = 0xAF,
    PXLA_YSpacingData = 0xB0,
    PXLA_CharBoldValue = 0xB1,
};

enum PxlOperatorTag : BYTE {
    PXLO_BeginSession = 0x41,
    PXLO_EndSession = 0x42,
    PXLO_BeginPage = 0x43,
    PXLO_EndPage = 0x44,
    PXLO_OpenDataSource = 0x48,
    PXLO_CloseDataSource = 0x49,
    PXLO_BeginFontHeader = 0x4F,
    PXLO_ReadFontHeader = 0x50,
    PXLO_EndFontHeader = 0x51,
    PXLO_BeginChar = 0x52,
    PXLO_ReadChar = 0x53,
    PXLO_EndChar = 0x54,
    PXLO_RemoveFont = 0x55,
    PXLO_SetCharAttributes = 0x56,
    PXLO_BeginStream = 0x5B,
    PXLO_ReadStream = 0x5C,
    PXLO_EndStream = 0x5D,
    PXLO_ExecStream = 0x5E,
    PXLO_RemoveStream = 0x5F,
    PXLO_PopGS = 0x60,
    PXLO_PushGS = 0x61,
    PXLO_SetClipReplace = 0x62,
    PXLO_SetBrushSource = 0x63,
    PXLO_SetCharAngle = 0x64,
    PXLO_SetCharScale = 0x65,
    PXLO_SetCharShear = 0x66,
    PXLO_SetClipRectangle = 0x68,
    PXLO_SetClipToPage = 0x69,
    PXLO_SetColorSpace = 0x6A,
    PXLO_SetCursor = 0x6B,
    PXLO_SetFillMode = 0x6E,
    PXLO_SetFont = 0x6F,
    PXLO_SetLineDash = 0x70,
    PXLO_SetLineCap = 0x71,
    PXLO_SetLineJoin = 0x72,
    PXLO_SetMiterLimit = 0x73,
    PXLO_SetPageDefaultCTM = 0x74,
    PXLO_SetPageOrigin = 0x75,
    PXLO_SetPageScale = 0x77,
    PXLO_SetPaintTxMode = 0x78,
    PXLO_SetPenSource = 0x79,
    PXLO_SetPenWidth = 0x7A,
    PXLO_SetROP = 0x7B,
    PXLO_SetSourceTxMode = 0x7C,
    PXLO_SetCharBoldValue = 0x7D,
    PXLO_SetClipMode = 0x7F,
    PXLO_SetCharSubMode = 0x81,
    PXLO_CloseSubPath = 0x84,
    PXLO_NewPath = 0x85,
    PXLO_PaintPath = 0x86,
    PXLO_BezierRelPath = 0x95,
    PXLO_LineRelPath = 0x9D,
    PXLO_Rectangle = 0xA0,
    PXLO_RectanglePath = 0xA1,
    PXLO_Text = 0xA8,
    PXLO_BeginImage = 0xB0,
    PXLO_ReadImage = 0xB1,
    PXLO_EndImage = 0xB2,
    PXLO_BeginRastPattern = 0xB3,
    PXLO_ReadRastPattern = 0xB4,
    PXLO_EndRastPattern = 0xB5,
};

// Limits of the emitters' pieces: a font or stream name with its suffix,
// and the entries of a character sub-mode array.
#define XL_NAME_MAX 58
#define XL_SUBMODE_MAX 57

// Output-failed state (XLPDEV::ulOutputFault), the first failure.
#define XLF_CALLBACK 1      // the front's write callback refused bytes
#define XLF_RAWWRITE 2      // the spool-record writer refused a raw write
#define XLF_RECORD 3        // the spool-record writer refused a page or document record

// ---- library banners ----------------------------------------------------------------------

struct BANNERINFO {
    WCHAR wszName[32];
    WCHAR wszVersion[10];
};

// "QVM PCL-XL Core Library" / "1.44.05b"; 0 for a null record.
BOOL HV_GetLibInfo_HVXLCORE(BANNERINFO* pbi);
// "QVM Job Finisher Library" / "1.15.x5"; 0 for a null record.
BOOL HV_GetLibInfo_HVFINISH(BANNERINFO* pbi);

// ---- byte sink --------------------------------------------------------------------------

// Hands the bytes to the front's write callback, in pieces of at most
// 65,535 bytes. The byte total grows by cb whether or not the bytes could be
// sent. Without a callback the bytes are counted and dropped (result 1).
BOOL WriteSpool(XLPDEV* pdev, const void* pv, ULONG cb);
// The same sink, for data bytes after an operator (path points).
BOOL WriteSpoolData(XLPDEV* pdev, const void* pv, ULONG cb);
// One array value without its attribute id (the caller writes 0xF8 and the id).
BOOL AttrUByteArray(XLPDEV* pdev, const BYTE* pb, USHORT count);
BOOL AttrUInt16Array(XLPDEV* pdev, const USHORT* pus, USHORT count);
BOOL AttrInt16Array(XLPDEV* pdev, const SHORT* ps, USHORT count, BYTE bTag);   // 0xC9 or 0xCB
// A ubyte_array of the low bytes of 16-bit values (callers: every value 0..255).
BOOL AttrSInt16ToByteArray(XLPDEV* pdev, const SHORT* ps, USHORT count);
// The raw-write service (RENDERSERVICESXL slot 1): one data record (type 5),
// or type 13 while the page-store state byte is 32 or more. The result is the
// spool-record writer's.
BOOL XL__WritePrinter(DHPDEV dhpdev, const void* pv, USHORT cb);

// TRUE once a write of this record failed (the job's output is lost).
inline BOOL bXlOutputFailed(const XLPDEV* pdev) { return pdev && pdev->ulOutputFault != 0; }
// Marks the output as failed with ulCode (XLF_*), keeping the first
// failure's code and the system's reason the failed call left.
void XlSetOutputFault(XLPDEV* pdev, ULONG ulCode);
// TRUE while no write failed; otherwise FALSE with the first failure's
// reason as the thread's error (where one was given): the answer of a DDI
// entry that fails for lost output.
BOOL bXlOutputKept(const XLPDEV* pdev);

// ---- header, session, pages -----------------------------------------------------------

BOOL PxlWriteStreamHeader(XLPDEV* pdev);
BOOL xl_ReadStreamHeader(XLPDEV* pdev);
// The header line, then BeginSession (UnitsPerMeasure, Measure, ErrorReport).
BOOL BeginSession(XLPDEV* pdev, USHORT usUnitsX, USHORT usUnitsY);
BOOL OpenDataSource(XLPDEV* pdev);
BOOL CloseDataSource(XLPDEV* pdev);
BOOL EndSession(XLPDEV* pdev);
// BeginPage with the attributes the page's flags select.
BOOL BeginPage(XLPDEV* pdev, const XLPAGEREC* page);
BOOL SetPageOrigin(XLPDEV* pdev, LONG x, LONG y);
// Added to the suffix of every font a form being made downloads ("Face:1000"
// for the job's "Face:0"): a form's fonts never meet the fonts of the job it
// runs in.
constexpr SHORT XL_FORM_FONT_SUFFIX = 1000;
BOOL SetPageScale(XLPDEV* pdev, float x, float y);
// PageCopies when flag 0x10 of the settings' page flags is set, then EndPage.
BOOL EndPage(XLPDEV* pdev, USHORT usCopies);

// BeginSession with the resolution as the units, OpenDataSource; marks the
// session open.
BOOL xl_BeginSession(XLPDEV* pdev);
// CloseDataSource and EndSession when a session is open (pages or not);
// page counter 0.
BOOL xl_EndSession(XLPDEV* pdev);
// BeginPage, SetPageOrigin, SetPageScale (valid records only), then the
// graphics-state reset; pattern ids restart.
BOOL xl_BeginPage(XLPDEV* pdev, const XLPAGEREC* page);
// The PageCopies of EndPage. The job header that the front end writes for
// this record asks the printer for collated copies ("@PJL SET QTY") when
// the job sorts its copies, and the printer then repeats the whole job; a
// page count on top of it would multiply the copies, so each page asks for
// one. Otherwise ("@PJL SET COPIES", a fax job's one copy, an overlay being
// captured, or no header) the page carries the job's count (dmCopies).
USHORT xl_PageCopies(const XLPDEV* pdev);
// EndPage with the page copies above.
BOOL xl_FormFeed(XLPDEV* pdev);
// RemoveFont for every downloaded-font record in use; record count 0.
BOOL xl_RemoveFont(XLPDEV* pdev);
BOOL xl_BeginStream(XLPDEV* pdev, const char* pszName, USHORT cchName);
BOOL xl_ReadStream(XLPDEV* pdev, ULONG cb);
BOOL xl_EndStream(XLPDEV* pdev);
// PushGS, ExecStream, PopGS.
BOOL xl_ExecStream(XLPDEV* pdev, const char* pszName, USHORT cchName);
// PushGS, SetPageOrigin at (x, y), SetPageScale by fScale, the clip to the
// rectangle (0, 0, cxClip, cyClip) of the stream's own coordinates widened
// by lMargin on each side (no clip when cxClip or cyClip is 0), ExecStream,
// PopGS: the stream drawn with its (0, 0) at (x, y), scaled, within the
// clip (unless it sets a clip of its own).
BOOL xl_ExecStreamPlaced(XLPDEV* pdev, const char* pszName, USHORT cchName, LONG x, LONG y, float fScale,
                         LONG cxClip = 0, LONG cyClip = 0, LONG lMargin = 0);
// Only from protocol class 2.0 on; nothing below.
BOOL xl_RemoveStream(XLPDEV* pdev, const char* pszName, USHORT cchName);

// The media size code of a DEVMODE paper code, -1 when the table has none;
// the media source code of a DEVMODE bin.
SHORT xl_MediaSizeOfPaper(SHORT sPaper);
SHORT xl_MediaSourceOfBin(SHORT sBin);

// The page-start reset of the graphics-state cache: page defaults in the
// cache, then SetColorSpace (ColorSpace alone) and SetClipMode (even-odd).
BOOL CGS_Initialize(XLPDEV* pdev);

// ---- operator emitters -------------------------------------------------------------------
// Selector arguments: see the emitter file (1-based codes of the renderer).

BOOL SetClipRectangle(XLPDEV* pdev, SHORT left, SHORT top, SHORT right, SHORT bottom);
BOOL SetClipReplace(XLPDEV* pdev, INT iRegion);
BOOL SetClipToPage(XLPDEV* pdev);
BOOL SetClipMode(XLPDEV* pdev, INT iMode);
BOOL SetROP(XLPDEV* pdev, BYTE bRop3);
BOOL SetSourceTxMode(XLPDEV* pdev, INT iMode);
BOOL SetPaintTxMode(XLPDEV* pdev, INT iMode);
// Palette of 2^bits one-byte gray levels (bits 8 or less; above: ColorSpace alone).
BOOL SetColorSpace_Gray(XLPDEV* pdev, const BYTE* pbPalette, ULONG ulBits);
// Palette of 2^bits 4-byte entries, of which the first three bytes are sent.
BOOL SetColorSpace_RGB(XLPDEV* pdev, const BYTE* pbPalette, ULONG ulBits);
BOOL SetCursor(XLPDEV* pdev, SHORT x, SHORT y);
BOOL SetBrushSource_Gray(XLPDEV* pdev, BYTE bLevel);
BOOL SetBrushSource_RGB(XLPDEV* pdev, BYTE r, BYTE g, BYTE b);
BOOL SetBrushSource_Null(XLPDEV* pdev);
BOOL SetBrushSource_Patt(XLPDEV* pdev, SHORT sId);
BOOL SetPenSource_Gray(XLPDEV* pdev, BYTE bLevel);
BOOL SetPenSource_RGB(XLPDEV* pdev, BYTE r, BYTE g, BYTE b);
BOOL SetPenSource_Null(XLPDEV* pdev);
BOOL SetPenSource_Patt(XLPDEV* pdev, SHORT sId);
BOOL SetPenWidth(XLPDEV* pdev, USHORT usWidth);
BOOL SetFillMode(XLPDEV* pdev, INT iMode);
BOOL SetLineDash(XLPDEV* pdev, const USHORT* pusValues, USHORT count, USHORT usOffset);
BOOL SetLineDash_Solid(XLPDEV* pdev);
BOOL SetLineCap(XLPDEV* pdev, INT iCap);
BOOL SetLineJoin(XLPDEV* pdev, INT iJoin);
BOOL SetMiterLimit(XLPDEV* pdev, USHORT usLength);
BOOL Rectangle(XLPDEV* pdev, SHORT left, SHORT top, SHORT right, SHORT bottom);
BOOL RectanglePath(XLPDEV* pdev, SHORT left, SHORT top, SHORT right, SHORT bottom);
BOOL NewPath(XLPDEV* pdev);
BOOL PaintPath(XLPDEV* pdev);
BOOL CloseSubPath(XLPDEV* pdev);
// The caller writes count x bytesPerPoint bytes of points (WriteSpoolData).
BOOL LineRelPath(XLPDEV* pdev, USHORT count, ULONG ulBytesPerPoint);
BOOL BezierRelPath(XLPDEV* pdev, USHORT count, ULONG ulBytesPerPoint);
BOOL BeginImage(XLPDEV* pdev, ULONG ulBits, USHORT usSrcWidth, USHORT usSrcHeight, USHORT usDstWidth,
                USHORT usDstHeight);
BOOL ReadImage(XLPDEV* pdev, USHORT usStartLine, USHORT usBlockHeight, INT iCompression, const void* pv, ULONG cb);
BOOL EndImage(XLPDEV* pdev);
BOOL BeginRastPattern(XLPDEV* pdev, ULONG ulBits, INT iIndexed, USHORT usSrcWidth, USHORT usSrcHeight,
                      USHORT usDstWidth, USHORT usDstHeight, SHORT sId, INT iPersistence);
BOOL ReadRastPattern(XLPDEV* pdev, USHORT usStartLine, USHORT usBlockHeight, INT iCompression, const void* pv,
                     ULONG cb);
BOOL EndRastPattern(XLPDEV* pdev);
BOOL PushGS(XLPDEV* pdev);
BOOL PopGS(XLPDEV* pdev);
BOOL SetPageDefaultCTM(XLPDEV* pdev);
BOOL BeginStream(XLPDEV* pdev, const char* pszName, USHORT cchName);
// The caller writes the cb bytes.
BOOL ReadStream(XLPDEV* pdev, ULONG cb);
BOOL EndStream(XLPDEV* pdev);
BOOL ExecStream(XLPDEV* pdev, const char* pszName, USHORT cchName);
BOOL RemoveStream(XLPDEV* pdev, const char* pszName, USHORT cchName);
// FontName: the name, then ":" and the decimal suffix when the suffix is 0
// or more. No operator.
BOOL SetFontName(XLPDEV* pdev, const char* pszName, SHORT sSuffix);
BOOL BeginFontHeader(XLPDEV* pdev, const char* pszName, SHORT sSuffix);
// usChars characters; cbSize 0: the 24-byte bitmap font header; else a
// TrueType header of cbSize bytes whose first 14 (font header, GT segment
// header) are written here and the remaining cbSize - 14 by the caller.
BOOL ReadFontHeader(XLPDEV* pdev, USHORT usChars, ULONG cbSize);
BOOL ReadFontHeader_OutlineHeader(XLPDEV* pdev, USHORT usChars);
BOOL ReadFontHeader_OffsetTable(XLPDEV* pdev, ULONG cbSize);
// The caller writes the cb bytes.
BOOL ReadFontHeader_Table(XLPDEV* pdev, ULONG cb);
BOOL EndFontHeader(XLPDEV* pdev);
BOOL RemoveFont(XLPDEV* pdev, const char* pszName, SHORT sSuffix);
BOOL BeginChar(XLPDEV* pdev, const char* pszName, SHORT sSuffix);
// The 10-byte bitmap character header; the caller writes the cb bitmap bytes.
BOOL ReadBitmapChar(XLPDEV* pdev, USHORT usCode, ULONG cb, SHORT sLeft, SHORT sTop, USHORT usWidth,
                    USHORT usHeight);
// An outline character: class 1 (with the metrics: the font's 4-byte hmtx
// entry, advance width then left side bearing, big-endian) when iVertical is
// 1, else class 0; then the cbGlyph glyph bytes.
BOOL ReadOutlinedChar(XLPDEV* pdev, USHORT usCode, const BYTE* pbGlyph, const BYTE* pbMetrics, INT iVertical,
                      USHORT cbGlyph);
BOOL EndChar(XLPDEV* pdev);
BOOL SetFont(XLPDEV* pdev, const char* pszName, SHORT sSuffix, float fSize, USHORT usSymbolSet);
BOOL SetCharAngle(XLPDEV* pdev, SHORT sAngle);
BOOL SetCharScale(XLPDEV* pdev, float x);
BOOL SetCharShear(XLPDEV* pdev, float x, float y);
BOOL SetCharBoldValue(XLPDEV* pdev, float value);
BOOL SetCharSubMode(XLPDEV* pdev, const BYTE* pbEntries, USHORT count);
BOOL SetCharAttributes(XLPDEV* pdev, BYTE bWritingMode);
// The text array value, then Text. Spacing arrays are optional (null).
BOOL SinglebyteText(XLPDEV* pdev, const BYTE* pbText, USHORT count, const SHORT* psX, const SHORT* psY);
BOOL DoublebyteText(XLPDEV* pdev, const USHORT* pusText, USHORT count, const SHORT* psX, const SHORT* psY);
// Finishes a text operator whose text array the caller has written.
BOOL Text(XLPDEV* pdev, USHORT count, const SHORT* psX, const SHORT* psY);
