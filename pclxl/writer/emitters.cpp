// One emitter per operator. Each writes its attribute list and operator
// byte as one piece, then array contents and embedded data in further
// writes.
//
// Selector codes the emitters take (renderer codes -> protocol values):
//   transparency   1 -> 0 eOpaque, else 1 eTransparent
//   fill and clip mode   1 -> 1 eEvenOdd, else 0 eNonZeroWinding
//   clip region    1 -> 0 eInterior, else 1 eExterior
//   cap, join, compression, persistence   n -> n - 1
//   point size     2 bytes -> 1 eSByte, else 3 eSInt16
#include <cstdio>
#include <cstring>

#include "xlpiece.h"

namespace {

// Turns drawing, image, font and text calls into PCL XL operators on the spool. An emitter maps
// its selector codes, gathers attributes in an XlPiece, where a value comes before the attribute
// id that names it, adds the operator and sends the piece; a failed write comes back as FALSE.
// Private helpers hold the shapes that several operators share. Some emitters only announce a
// length, and the caller must then write exactly that many bytes before the next operator. The
// emitters keep no state of their own, so the caller also answers for the order of begin, read and
// end calls.
BYTE bTxMode(INT i) { return i == 1 ? 0 : 1; }
BYTE bWinding(INT i) { return i == 1 ? 1 : 0; }
BYTE bRegion(INT i) { return i == 1 ? 0 : 1; }
// Codes must start at 1: a 1 gives 0, while a 0 would wrap round to 255.
BYTE bOneBased(INT i) { return static_cast<BYTE>(i - 1); }
BYTE bPointType(ULONG ulBytes) { return ulBytes == 2 ? 1 : 3; }

BOOL bOp(XLPDEV* pdev, BYTE bOp) { return XlPiece().Byte(bOp).Send(pdev); }

// The suffix of a downloaded font's name: a form being made names its fonts
// apart from those of the jobs that run it (XL_FORM_FONT_SUFFIX).
SHORT FontSuffix(const XLPDEV* pdev, SHORT sSuffix) {
    // A negative suffix stands for no suffix and must pass unshifted, or the offset could turn it
    // into a real one. The emitters here that name a font all come through this function, so
    // download, selection and removal agree on the name as long as the overlay mode stays the same
    // between them.
    if (sSuffix < 0 || !pdev || pdev->overlay.bMode != 2) return sSuffix;
    return static_cast<SHORT>(sSuffix + XL_FORM_FONT_SUFFIX);
}

BOOL bBox(XLPDEV* pdev, SHORT l, SHORT t, SHORT r, SHORT b, BYTE bOperator) {
    return XlPiece().SInt16Box(l, t, r, b, PXLA_BoundingBox).Byte(bOperator).Send(pdev);
}

// ColorDepth of a bit count: 1 -> e1Bit, 4 -> e4Bit, anything else e8Bit.
BYTE bDepth(ULONG ulBits) { return ulBits == 1 ? 0 : ulBits == 4 ? 1 : 2; }

// ReadImage / ReadRastPattern: the block attributes, the operator, the
// embedded-data header, the data.
BOOL bBlock(XLPDEV* pdev, BYTE bOperator, USHORT usStart, USHORT usHeight, INT iCompression, const void* pv,
            ULONG cb, bool bShortForm) {
    // A null pointer is accepted only with a length of 0. The test comes before the first write,
    // so a refused block leaves no operator behind.
    if (cb && !pv) return FALSE;
    XlPiece p;
    p.UInt16(usStart, PXLA_StartLine).UInt16(usHeight, PXLA_BlockHeight).UByte(bOneBased(iCompression), PXLA_CompressMode);
    p.Byte(bOperator);
    // The short form holds the length in a single byte, so it ends at 255: 200 bytes go out as the
    // tag and the byte 200, while 256 bytes need Embedded. ReadRastPattern asks for the short
    // form, ReadImage does not.
    if (bShortForm && cb < 256)
        p.Byte(PXLT_EMBEDDED_BYTE).Byte(static_cast<BYTE>(cb));
    else
        p.Embedded(cb);
    // The header has already promised cb bytes, so the data must follow at once. An empty block
    // ends with its header.
    return p.Send(pdev) && (cb == 0 || WriteSpool(pdev, pv, cb));
}

// A name takes a piece of its own (at most XL_NAME_MAX bytes of text);
// the operator follows in a second one.
BOOL bNamed(XLPDEV* pdev, const char* pszName, SHORT sSuffix, BYTE bOperator) {
    XlPiece p;
    // A refused name returns before anything is written, so the operator cannot go out without its
    // FontName attribute.
    if (!bAddFontName(p, pszName, FontSuffix(pdev, sSuffix))) return FALSE;
    return p.Send(pdev) && bOp(pdev, bOperator);
}

// Works like bNamed, but takes a counted name without a suffix, and a name that is too long fails
// instead of being cut.
BOOL bStreamNamed(XLPDEV* pdev, const char* pszName, USHORT cchName, BYTE bOperator) {
    XlPiece p;
    if (!bAddStreamName(p, pszName, cchName)) return FALSE;
    return p.Send(pdev) && bOp(pdev, bOperator);
}

// Announces one block of font header data without writing it. The length goes out twice, as an
// attribute and in the embedded-data header, and both must equal the number of bytes written next.
// The attribute is a uint16 up to 65535 and a uint32 from 65536 on.
BOOL bFontHeaderLength(XLPDEV* pdev, ULONG cb) {
    XlPiece p;
    if (cb <= 0xFFFF)
        p.UInt16(static_cast<USHORT>(cb), PXLA_FontHeaderLength);
    else
        p.UInt32(cb, PXLA_FontHeaderLength);
    return p.Byte(PXLO_ReadFontHeader).Embedded(cb).Send(pdev);
}

// The 8-byte font header (big-endian fields).
void vFontHeader(BYTE* pb, BYTE bScaling, USHORT usChars) {
    pb[0] = 0;          // format
    pb[1] = 0;          // orientation
    pb[2] = 0;          // mapping
    pb[3] = 0;
    pb[4] = bScaling;   // 254 bitmap, 1 TrueType
    pb[5] = 0;          // variety
    // The count is stored high byte first: 300 is 0x012C and gives 01 2C.
    pb[6] = static_cast<BYTE>(usChars >> 8);
    pb[7] = static_cast<BYTE>(usChars);
}

// The "GT" segment header with the segment length.
void vGTHeader(BYTE* pb, ULONG cbSegment) {
    // The length covers only the segment's data, not these six bytes. A segment of 1000 bytes
    // (0x3E8) gives 'G' 'T' 00 00 03 E8.
    pb[0] = 'G';
    pb[1] = 'T';
    pb[2] = static_cast<BYTE>(cbSegment >> 24);
    pb[3] = static_cast<BYTE>(cbSegment >> 16);
    pb[4] = static_cast<BYTE>(cbSegment >> 8);
    pb[5] = static_cast<BYTE>(cbSegment);
}

// Serves the fields inside font and character data, which are big-endian although the session
// declares its own data low byte first. A signed value cast to USHORT keeps its bit pattern, so -3
// is stored as FF FD.
void vBE16(BYTE* pb, USHORT v) {
    pb[0] = static_cast<BYTE>(v >> 8);
    pb[1] = static_cast<BYTE>(v);
}

// Decides whether Text can send spacing as unsigned bytes. One value outside the range rules that
// out for the whole array: {0, 255} passes, {0, 256} and {-1} do not. An empty array passes.
bool bAllBytes(const SHORT* ps, USHORT count) {
    for (USHORT i = 0; i < count; ++i)
        if (ps[i] < 0 || ps[i] > 255) return false;
    return true;
}

// Names the array written just before it; the id must follow its value with nothing in between.
BOOL bAttrId(XLPDEV* pdev, BYTE bId) { return XlPiece().Attr(bId).Send(pdev); }

}  // namespace

// Only adds the attribute to the piece; the caller sends it. False means a null name, a suffix
// that could not be formatted, or a piece without enough room.
bool bAddFontName(XlPiece& piece, const char* pszName, SHORT sSuffix) {
    if (!pszName) return false;
    char suffix[8] = {};
    int cchSuffix = 0;
    // The longest suffix is ":32767", six characters, which fits the buffer with its terminator. A
    // negative sSuffix leaves the length at 0 and the name goes out bare.
    if (sSuffix >= 0) cchSuffix = snprintf(suffix, sizeof(suffix), ":%d", sSuffix);
    if (cchSuffix < 0) return false;
    // Name and suffix take at most XL_NAME_MAX bytes: a longer name is cut
    // at a character boundary (a code page 932 lead byte keeps its trail
    // byte), the same cut in every build.
    const size_t room = XL_NAME_MAX - static_cast<size_t>(cchSuffix);
    // The suffix has its space set aside first, so a long name loses its own tail and not the
    // number that tells the fonts apart.
    size_t cut = 0;
    while (cut < room && pszName[cut]) {
        const BYTE b = static_cast<BYTE>(pszName[cut]);
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        // A lead byte right before the terminator counts as one byte, so the scan cannot step over
        // the zero. With room for 5 bytes, a name of three two-byte characters stops at cut = 4,
        // because 4 + 2 exceeds 5.
        const size_t w = lead && pszName[cut + 1] ? 2 : 1;
        if (cut + w > room) break;
        cut += w;
    }
    char ach[XL_NAME_MAX + 1];
    std::memcpy(ach, pszName, cut);
    std::memcpy(ach + cut, suffix, static_cast<size_t>(cchSuffix));
    piece.UByteArray(ach, static_cast<USHORT>(cut + static_cast<size_t>(cchSuffix)), PXLA_FontName);
    return piece.Fits();
}

// The name is counted and needs no terminator. It is added whole or not at all, and nothing is
// sent, so xl_ExecStream can also call this purely as a check.
bool bAddStreamName(XlPiece& piece, const char* pszName, USHORT cchName) {
    if (!pszName || cchName > XL_NAME_MAX) return false;
    piece.UByteArray(pszName, cchName, PXLA_StreamName);
    return piece.Fits();
}

// ---- clip, ROP, transparency -------------------------------------------------------------

BOOL SetClipRectangle(XLPDEV* pdev, SHORT left, SHORT top, SHORT right, SHORT bottom) {
    return XlPiece()
        .SInt16Box(left, top, right, bottom, PXLA_BoundingBox)
        .UByte(0, PXLA_ClipRegion)
        .Byte(PXLO_SetClipRectangle)
        .Send(pdev);
}

BOOL SetClipReplace(XLPDEV* pdev, INT iRegion) {
    return XlPiece().UByte(bRegion(iRegion), PXLA_ClipRegion).Byte(PXLO_SetClipReplace).Send(pdev);
}

BOOL SetClipToPage(XLPDEV* pdev) { return bOp(pdev, PXLO_SetClipToPage); }

BOOL SetClipMode(XLPDEV* pdev, INT iMode) {
    return XlPiece().UByte(bWinding(iMode), PXLA_ClipMode).Byte(PXLO_SetClipMode).Send(pdev);
}

BOOL SetROP(XLPDEV* pdev, BYTE bRop3) { return XlPiece().UByte(bRop3, PXLA_ROP3).Byte(PXLO_SetROP).Send(pdev); }

BOOL SetSourceTxMode(XLPDEV* pdev, INT iMode) {
    return XlPiece().UByte(bTxMode(iMode), PXLA_TxMode).Byte(PXLO_SetSourceTxMode).Send(pdev);
}

BOOL SetPaintTxMode(XLPDEV* pdev, INT iMode) {
    return XlPiece().UByte(bTxMode(iMode), PXLA_TxMode).Byte(PXLO_SetPaintTxMode).Send(pdev);
}

// ---- colour space, brush, pen ---------------------------------------------------------

BOOL SetColorSpace_Gray(XLPDEV* pdev, const BYTE* pbPalette, ULONG ulBits) {
    XlPiece p;
    p.UByte(1, PXLA_ColorSpace);
    // Above 8 bits the pixels carry their colour themselves, so no palette is sent and pbPalette
    // may be null. CGS_Initialize relies on this when it passes 24.
    if (ulBits > 8) return p.Byte(PXLO_SetColorSpace).Send(pdev);
    if (!pbPalette) return FALSE;
    auto entries = static_cast<USHORT>(1u << ulBits);
    // The array's tag, count type and count are written by hand so that the palette can follow as
    // a raw write; the PaletteData id has to come after the data it names. At 4 bits there are 16
    // entries of one byte each.
    p.UByte(2, PXLA_PaletteDepth).Byte(PXLT_UBYTE_ARRAY).Byte(PXLT_UINT16).U16(entries);
    return p.Send(pdev) && WriteSpool(pdev, pbPalette, entries) &&
           XlPiece().Attr(PXLA_PaletteData).Byte(PXLO_SetColorSpace).Send(pdev);
}

// Follows the gray version, but the source palette has four bytes per entry, of which the first
// three are sent and the fourth is skipped. At 4 bits the array header announces 48 bytes and 16
// writes of 3 bytes deliver them. The two totals must stay equal, or the printer would read the
// following operators as palette data.
BOOL SetColorSpace_RGB(XLPDEV* pdev, const BYTE* pbPalette, ULONG ulBits) {
    XlPiece p;
    p.UByte(2, PXLA_ColorSpace);
    if (ulBits > 8) return p.Byte(PXLO_SetColorSpace).Send(pdev);
    if (!pbPalette) return FALSE;
    ULONG entries = 1u << ulBits;
    p.UByte(2, PXLA_PaletteDepth).Byte(PXLT_UBYTE_ARRAY).Byte(PXLT_UINT16).U16(static_cast<USHORT>(entries * 3));
    if (!p.Send(pdev)) return FALSE;
    for (ULONG i = 0; i < entries; ++i)
        if (!WriteSpool(pdev, pbPalette + 4 * i, 3)) return FALSE;
    return XlPiece().Attr(PXLA_PaletteData).Byte(PXLO_SetColorSpace).Send(pdev);
}

BOOL SetCursor(XLPDEV* pdev, SHORT x, SHORT y) {
    return XlPiece().SInt16XY(x, y, PXLA_Point).Byte(PXLO_SetCursor).Send(pdev);
}

namespace {

BOOL bGray(XLPDEV* pdev, BYTE bLevel, BYTE bOperator) {
    return XlPiece().UByte(bLevel, PXLA_GrayLevel).Byte(bOperator).Send(pdev);
}
BOOL bRGB(XLPDEV* pdev, BYTE r, BYTE g, BYTE b, BYTE bOperator) {
    BYTE ab[3] = {r, g, b};
    return XlPiece().UByteArray(ab, 3, PXLA_RGBColor).Byte(bOperator).Send(pdev);
}
// The id must be one that BeginRastPattern has already defined.
BOOL bPattern(XLPDEV* pdev, SHORT sId, BYTE bOperator) {
    return XlPiece().SInt16(sId, PXLA_PatternSelectID).Byte(bOperator).Send(pdev);
}

}  // namespace

BOOL SetBrushSource_Gray(XLPDEV* pdev, BYTE bLevel) { return bGray(pdev, bLevel, PXLO_SetBrushSource); }
BOOL SetBrushSource_RGB(XLPDEV* pdev, BYTE r, BYTE g, BYTE b) { return bRGB(pdev, r, g, b, PXLO_SetBrushSource); }
BOOL SetBrushSource_Null(XLPDEV* pdev) {
    return XlPiece().UByte(0, PXLA_NullBrush).Byte(PXLO_SetBrushSource).Send(pdev);
}
BOOL SetBrushSource_Patt(XLPDEV* pdev, SHORT sId) { return bPattern(pdev, sId, PXLO_SetBrushSource); }
BOOL SetPenSource_Gray(XLPDEV* pdev, BYTE bLevel) { return bGray(pdev, bLevel, PXLO_SetPenSource); }
BOOL SetPenSource_RGB(XLPDEV* pdev, BYTE r, BYTE g, BYTE b) { return bRGB(pdev, r, g, b, PXLO_SetPenSource); }
BOOL SetPenSource_Null(XLPDEV* pdev) {
    return XlPiece().UByte(0, PXLA_NullPen).Byte(PXLO_SetPenSource).Send(pdev);
}
BOOL SetPenSource_Patt(XLPDEV* pdev, SHORT sId) { return bPattern(pdev, sId, PXLO_SetPenSource); }

// ---- line attributes -------------------------------------------------------------------

BOOL SetPenWidth(XLPDEV* pdev, USHORT usWidth) {
    return XlPiece().UInt16(usWidth, PXLA_PenWidth).Byte(PXLO_SetPenWidth).Send(pdev);
}

BOOL SetFillMode(XLPDEV* pdev, INT iMode) {
    return XlPiece().UByte(bWinding(iMode), PXLA_FillMode).Byte(PXLO_SetFillMode).Send(pdev);
}

// The dash lengths go out first as an array, then a second piece names them and adds the offset
// and operator. A null pusValues is refused only when count is not zero. A solid line has its own
// attribute, sent by SetLineDash_Solid.
BOOL SetLineDash(XLPDEV* pdev, const USHORT* pusValues, USHORT count, USHORT usOffset) {
    if (!pdev || (count && !pusValues)) return FALSE;
    return AttrUInt16Array(pdev, pusValues, count) &&
           XlPiece().Attr(PXLA_LineDashStyle).UInt16(usOffset, PXLA_DashOffset).Byte(PXLO_SetLineDash).Send(pdev);
}

BOOL SetLineDash_Solid(XLPDEV* pdev) {
    return XlPiece().UByte(0, PXLA_SolidLine).Byte(PXLO_SetLineDash).Send(pdev);
}

BOOL SetLineCap(XLPDEV* pdev, INT iCap) {
    return XlPiece().UByte(bOneBased(iCap), PXLA_LineCapStyle).Byte(PXLO_SetLineCap).Send(pdev);
}

BOOL SetLineJoin(XLPDEV* pdev, INT iJoin) {
    return XlPiece().UByte(bOneBased(iJoin), PXLA_LineJoinStyle).Byte(PXLO_SetLineJoin).Send(pdev);
}

BOOL SetMiterLimit(XLPDEV* pdev, USHORT usLength) {
    return XlPiece().UInt16(usLength, PXLA_MiterLength).Byte(PXLO_SetMiterLimit).Send(pdev);
}

// ---- paths -------------------------------------------------------------------------------

BOOL Rectangle(XLPDEV* pdev, SHORT left, SHORT top, SHORT right, SHORT bottom) {
    return bBox(pdev, left, top, right, bottom, PXLO_Rectangle);
}

BOOL RectanglePath(XLPDEV* pdev, SHORT left, SHORT top, SHORT right, SHORT bottom) {
    return bBox(pdev, left, top, right, bottom, PXLO_RectanglePath);
}

BOOL NewPath(XLPDEV* pdev) { return bOp(pdev, PXLO_NewPath); }
BOOL PaintPath(XLPDEV* pdev) { return bOp(pdev, PXLO_PaintPath); }
BOOL CloseSubPath(XLPDEV* pdev) { return bOp(pdev, PXLO_CloseSubPath); }

namespace {

// Sends the operator and the length of the point data, but not the points; the caller must write
// them next. Ten points of 2 bytes announce 20 bytes of eSByte pairs, ten points of 4 bytes
// announce 40 bytes of eSInt16 pairs. Any size other than 2 is labelled eSInt16.
BOOL bRelPath(XLPDEV* pdev, USHORT count, ULONG ulBytesPerPoint, BYTE bOperator) {
    return XlPiece()
        .UInt16(count, PXLA_NumberOfPoints)
        .UByte(bPointType(ulBytesPerPoint), PXLA_PointType)
        .Byte(bOperator)
        .Embedded(count * ulBytesPerPoint)
        .Send(pdev);
}

}  // namespace

BOOL LineRelPath(XLPDEV* pdev, USHORT count, ULONG ulBytesPerPoint) {
    return bRelPath(pdev, count, ulBytesPerPoint, PXLO_LineRelPath);
}

BOOL BezierRelPath(XLPDEV* pdev, USHORT count, ULONG ulBytesPerPoint) {
    return bRelPath(pdev, count, ulBytesPerPoint, PXLO_BezierRelPath);
}

// ---- images and raster patterns ---------------------------------------------------------------

BOOL BeginImage(XLPDEV* pdev, ULONG ulBits, USHORT usSrcWidth, USHORT usSrcHeight, USHORT usDstWidth,
                USHORT usDstHeight) {
    // Depths of 1, 4 and 8 bits are sent as palette indexes, so a colour space with a palette must
    // be in force. Any other depth is direct colour with 8 bits per component: 24 gives mapping 0
    // and depth 2.
    bool bIndexed = ulBits == 1 || ulBits == 4 || ulBits == 8;
    return XlPiece()
        .UByte(bIndexed ? 1 : 0, PXLA_ColorMapping)
        .UByte(bIndexed ? bDepth(ulBits) : 2, PXLA_ColorDepth)
        .UInt16(usSrcWidth, PXLA_SourceWidth)
        .UInt16(usSrcHeight, PXLA_SourceHeight)
        .UInt16XY(usDstWidth, usDstHeight, PXLA_DestinationSize)
        .Byte(PXLO_BeginImage)
        .Send(pdev);
}

// Belongs between BeginImage and EndImage. The data must already be packed in the scheme that
// iCompression names, since it is written as it stands.
BOOL ReadImage(XLPDEV* pdev, USHORT usStartLine, USHORT usBlockHeight, INT iCompression, const void* pv, ULONG cb) {
    return bBlock(pdev, PXLO_ReadImage, usStartLine, usBlockHeight, iCompression, pv, cb, false);
}

BOOL EndImage(XLPDEV* pdev) { return bOp(pdev, PXLO_EndImage); }

// Unlike BeginImage, the caller states whether the pixels are indexed, and only iIndexed == 1
// counts as yes. The depth is mapped separately, so the two arguments must agree.
BOOL BeginRastPattern(XLPDEV* pdev, ULONG ulBits, INT iIndexed, USHORT usSrcWidth, USHORT usSrcHeight,
                      USHORT usDstWidth, USHORT usDstHeight, SHORT sId, INT iPersistence) {
    return XlPiece()
        .UByte(iIndexed == 1 ? 1 : 0, PXLA_ColorMapping)
        .UByte(bDepth(ulBits), PXLA_ColorDepth)
        .UInt16(usSrcWidth, PXLA_SourceWidth)
        .UInt16(usSrcHeight, PXLA_SourceHeight)
        .UInt16XY(usDstWidth, usDstHeight, PXLA_DestinationSize)
        .SInt16(sId, PXLA_PatternDefineID)
        .UByte(bOneBased(iPersistence), PXLA_PatternPersistence)
        .Byte(PXLO_BeginRastPattern)
        .Send(pdev);
}

BOOL ReadRastPattern(XLPDEV* pdev, USHORT usStartLine, USHORT usBlockHeight, INT iCompression, const void* pv,
                     ULONG cb) {
    return bBlock(pdev, PXLO_ReadRastPattern, usStartLine, usBlockHeight, iCompression, pv, cb, true);
}

BOOL EndRastPattern(XLPDEV* pdev) { return bOp(pdev, PXLO_EndRastPattern); }

// ---- graphics state, streams --------------------------------------------------------------------

BOOL PushGS(XLPDEV* pdev) { return bOp(pdev, PXLO_PushGS); }
BOOL PopGS(XLPDEV* pdev) { return bOp(pdev, PXLO_PopGS); }
BOOL SetPageDefaultCTM(XLPDEV* pdev) { return bOp(pdev, PXLO_SetPageDefaultCTM); }

BOOL BeginStream(XLPDEV* pdev, const char* pszName, USHORT cchName) {
    return bStreamNamed(pdev, pszName, cchName, PXLO_BeginStream);
}

// Announces cb bytes of stream content, which the caller must write before the next operator.
BOOL ReadStream(XLPDEV* pdev, ULONG cb) {
    return XlPiece().UInt32(cb, PXLA_StreamDataLength).Byte(PXLO_ReadStream).Embedded(cb).Send(pdev);
}

BOOL EndStream(XLPDEV* pdev) { return bOp(pdev, PXLO_EndStream); }

BOOL ExecStream(XLPDEV* pdev, const char* pszName, USHORT cchName) {
    return bStreamNamed(pdev, pszName, cchName, PXLO_ExecStream);
}

BOOL RemoveStream(XLPDEV* pdev, const char* pszName, USHORT cchName) {
    return bStreamNamed(pdev, pszName, cchName, PXLO_RemoveStream);
}

// ---- fonts and characters ------------------------------------------------------------------

BOOL SetFontName(XLPDEV* pdev, const char* pszName, SHORT sSuffix) {
    // Sends a FontName attribute with no operator, so whatever is written next must supply the
    // rest of that operator's attribute list.
    XlPiece p;
    if (!bAddFontName(p, pszName, FontSuffix(pdev, sSuffix))) return FALSE;
    return p.Send(pdev);
}

BOOL BeginFontHeader(XLPDEV* pdev, const char* pszName, SHORT sSuffix) {
    XlPiece p;
    if (!bAddFontName(p, pszName, FontSuffix(pdev, sSuffix))) return FALSE;
    return p.Send(pdev) && XlPiece().UByte(0, PXLA_FontFormat).Byte(PXLO_BeginFontHeader).Send(pdev);
}

// A cbSize of 0 selects a complete bitmap font header. Any other value is the full size of a
// TrueType header, of which only the first 14 bytes are written here.
BOOL ReadFontHeader(XLPDEV* pdev, USHORT usChars, ULONG cbSize) {
    if (!pdev) return FALSE;
    if (cbSize == 0) {
        BYTE ab[24];
        vFontHeader(ab, 254, usChars);
        ab[8] = 'B';
        ab[9] = 'R';
        // The "BR" segment has a length of 4 and holds the two resolutions; the closing FF FF
        // segment has length 0. In all that makes 8 + 6 + 4 + 6 = 24 bytes, the size of ab.
        ab[10] = ab[11] = ab[12] = 0;
        ab[13] = 4;
        vBE16(ab + 14, static_cast<USHORT>(pdev->rdm.dmPublic.dmPrintQuality));
        vBE16(ab + 16, static_cast<USHORT>(pdev->rdm.dmPublic.dmYResolution));
        ab[18] = 0xFF;
        ab[19] = 0xFF;
        ab[20] = ab[21] = ab[22] = ab[23] = 0;
        return bFontHeaderLength(pdev, sizeof(ab)) && WriteSpool(pdev, ab, sizeof(ab));
    }
    if (cbSize < 20) return FALSE;   // font header, GT segment header, null segment
    BYTE ab[14];
    vFontHeader(ab, 1, usChars);
    // The 20 bytes taken off are the 8-byte font header, the 6-byte GT header and the 6-byte null
    // segment. A cbSize of 1020 gives a GT length of 1000, and the caller still owes 1006 bytes:
    // the tables and the null segment.
    vGTHeader(ab + 8, cbSize - 20);
    return bFontHeaderLength(pdev, cbSize) && WriteSpool(pdev, ab, sizeof(ab));
}

// First step of sending a TrueType header in several ReadFontHeader blocks instead of one: this
// one carries just the 8-byte font header. ReadFontHeader_OffsetTable and ReadFontHeader_Table
// announce the blocks after it.
BOOL ReadFontHeader_OutlineHeader(XLPDEV* pdev, USHORT usChars) {
    BYTE ab[8];
    vFontHeader(ab, 1, usChars);
    return bFontHeaderLength(pdev, sizeof(ab)) && WriteSpool(pdev, ab, sizeof(ab));
}

// cbSize is the size of the whole font header, as in ReadFontHeader, not of this block, which is
// always the 6-byte GT segment header.
BOOL ReadFontHeader_OffsetTable(XLPDEV* pdev, ULONG cbSize) {
    if (cbSize < 20) return FALSE;
    BYTE ab[6];
    vGTHeader(ab, cbSize - 20);
    return bFontHeaderLength(pdev, sizeof(ab)) && WriteSpool(pdev, ab, sizeof(ab));
}

BOOL ReadFontHeader_Table(XLPDEV* pdev, ULONG cb) { return bFontHeaderLength(pdev, cb); }

BOOL EndFontHeader(XLPDEV* pdev) { return bOp(pdev, PXLO_EndFontHeader); }

BOOL RemoveFont(XLPDEV* pdev, const char* pszName, SHORT sSuffix) {
    return bNamed(pdev, pszName, sSuffix, PXLO_RemoveFont);
}

BOOL BeginChar(XLPDEV* pdev, const char* pszName, SHORT sSuffix) {
    return bNamed(pdev, pszName, sSuffix, PXLO_BeginChar);
}

// Writes the 10-byte character header; the caller must follow with the cb bytes of bitmap. Both
// announced lengths are cb + 10, so a bitmap of 40 bytes is declared as 50.
BOOL ReadBitmapChar(XLPDEV* pdev, USHORT usCode, ULONG cb, SHORT sLeft, SHORT sTop, USHORT usWidth,
                    USHORT usHeight) {
    // Keeps cb + 10 from wrapping round to a small length.
    if (cb > 0xFFFFFFFFu - 10) return FALSE;
    BYTE ab[10] = {0, 0};
    vBE16(ab + 2, static_cast<USHORT>(sLeft));
    vBE16(ab + 4, static_cast<USHORT>(sTop));
    vBE16(ab + 6, usWidth);
    vBE16(ab + 8, usHeight);
    return XlPiece()
               .UInt16(usCode, PXLA_CharCode)
               .UInt32(cb + 10, PXLA_CharDataSize)
               .Byte(PXLO_ReadChar)
               .Embedded(cb + 10)
               .Send(pdev) &&
           WriteSpool(pdev, ab, sizeof(ab));
}

BOOL ReadOutlinedChar(XLPDEV* pdev, USHORT usCode, const BYTE* pbGlyph, const BYTE* pbMetrics, INT iVertical,
                      USHORT cbGlyph) {
    bool bClass1 = iVertical == 1;
    if ((cbGlyph && !pbGlyph) || (bClass1 && !pbMetrics)) return FALSE;
    // The head takes 6 bytes, or 10 in class 1, which adds two metric words. A 100-byte glyph
    // therefore gives n = 106 or 110.
    ULONG n = cbGlyph + (bClass1 ? 10u : 6u);
    if (n > 0xFFFF) return FALSE;   // CharDataSize is a uint16
    XlPiece p;
    p.UInt16(usCode, PXLA_CharCode).UInt16(static_cast<USHORT>(n), PXLA_CharDataSize).Byte(PXLO_ReadChar);
    if (n < 256)
        p.Byte(PXLT_EMBEDDED_BYTE).Byte(static_cast<BYTE>(n));
    else
        p.Embedded(n);
    BYTE ab[10];
    ULONG cbHead = 0;
    ab[cbHead++] = 1;                     // format
    ab[cbHead++] = bClass1 ? 1 : 0;       // class
    // The size field leaves out the format and class bytes before it but counts itself, hence n -
    // 2: 108 for n = 110.
    vBE16(ab + cbHead, static_cast<USHORT>(n - 2));
    cbHead += 2;
    if (bClass1) {
        // The hmtx entry holds the advance width, then the left side
        // bearing; the header wants them the other way round. Each word
        // stays as it is (big-endian).
        ab[cbHead++] = pbMetrics[2];
        ab[cbHead++] = pbMetrics[3];
        ab[cbHead++] = pbMetrics[0];
        ab[cbHead++] = pbMetrics[1];
    }
    vBE16(ab + cbHead, usCode);
    cbHead += 2;
    // cbHead is now 6 or 10, so head and glyph together make exactly n bytes. A glyph without an
    // outline, such as a space, ends after the head.
    return p.Send(pdev) && WriteSpool(pdev, ab, cbHead) && (cbGlyph == 0 || WriteSpool(pdev, pbGlyph, cbGlyph));
}

BOOL EndChar(XLPDEV* pdev) { return bOp(pdev, PXLO_EndChar); }

BOOL SetFont(XLPDEV* pdev, const char* pszName, SHORT sSuffix, float fSize, USHORT usSymbolSet) {
    XlPiece name;
    if (!bAddFontName(name, pszName, FontSuffix(pdev, sSuffix))) return FALSE;
    // A size of zero is replaced by a tiny positive one, so CharSize is never sent as 0.
    if (fSize == 0.0f) fSize = 0.000001f;
    return name.Send(pdev) && XlPiece()
                                  .Real32(fSize, PXLA_CharSize)
                                  .UInt16(usSymbolSet, PXLA_SymbolSet)
                                  .Byte(PXLO_SetFont)
                                  .Send(pdev);
}

BOOL SetCharAngle(XLPDEV* pdev, SHORT sAngle) {
    return XlPiece().SInt16(sAngle, PXLA_CharAngle).Byte(PXLO_SetCharAngle).Send(pdev);
}

BOOL SetCharScale(XLPDEV* pdev, float x) {
    return XlPiece().Real32XY(x, 1.0f, PXLA_CharScale).Byte(PXLO_SetCharScale).Send(pdev);
}

BOOL SetCharShear(XLPDEV* pdev, float x, float y) {
    return XlPiece().Real32XY(x, y, PXLA_CharShear).Byte(PXLO_SetCharShear).Send(pdev);
}

BOOL SetCharBoldValue(XLPDEV* pdev, float value) {
    return XlPiece().Real32(value, PXLA_CharBoldValue).Byte(PXLO_SetCharBoldValue).Send(pdev);
}

BOOL SetCharSubMode(XLPDEV* pdev, const BYTE* pbEntries, USHORT count) {
    if (count > XL_SUBMODE_MAX || (count && !pbEntries)) return FALSE;
    return XlPiece().UByteArray(pbEntries, count, PXLA_CharSubModeArray).Byte(PXLO_SetCharSubMode).Send(pdev);
}

BOOL SetCharAttributes(XLPDEV* pdev, BYTE bWritingMode) {
    return XlPiece().UByte(bWritingMode, PXLA_WritingMode).Byte(PXLO_SetCharAttributes).Send(pdev);
}

// ---- text ------------------------------------------------------------------------------------

BOOL Text(XLPDEV* pdev, USHORT count, const SHORT* psX, const SHORT* psY) {
    if (!pdev) return FALSE;
    if (!bAttrId(pdev, PXLA_TextData)) return FALSE;
    // The text array must already be on the spool, as the id just sent names it. Spacing is
    // optional, and psY is looked at only when psX is given.
    if (psX) {
        bool bXBytes = bAllBytes(psX, count);
        BOOL ok = bXBytes ? AttrSInt16ToByteArray(pdev, psX, count) : AttrInt16Array(pdev, psX, count, PXLT_SINT16_ARRAY);
        if (!ok || !bAttrId(pdev, PXLA_XSpacingData)) return FALSE;
        if (psY) {
            // Y goes out as bytes only if X did too. X {10, 20} with Y {0, -1} gives a byte array
            // and a sint16 array; X {300} with Y {5} gives two sint16 arrays.
            ok = bXBytes && bAllBytes(psY, count) ? AttrSInt16ToByteArray(pdev, psY, count)
                                                  : AttrInt16Array(pdev, psY, count, PXLT_SINT16_ARRAY);
            if (!ok || !bAttrId(pdev, PXLA_YSpacingData)) return FALSE;
        }
    }
    return bOp(pdev, PXLO_Text);
}

// Writes the character codes first and lets Text name them, so the two calls must stay in this
// order. DoublebyteText differs only in sending 16-bit codes.
BOOL SinglebyteText(XLPDEV* pdev, const BYTE* pbText, USHORT count, const SHORT* psX, const SHORT* psY) {
    return AttrUByteArray(pdev, pbText, count) && Text(pdev, count, psX, psY);
}

BOOL DoublebyteText(XLPDEV* pdev, const USHORT* pusText, USHORT count, const SHORT* psX, const SHORT* psY) {
    return AttrUInt16Array(pdev, pusText, count) && Text(pdev, count, psX, psY);
}
