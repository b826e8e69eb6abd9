// Every emitter, byte for byte. The expected bytes are written from the
// protocol's tag tables (data types C0..E3, attribute ids after F8, one
// operator byte), not from the writer's constants.
#include <functional>

#include "writerfixture.h"

using namespace xltest;

namespace {

// One emitter call with the exact bytes it must produce. The name is more than a label: a name
// that starts with "Attr" keeps the row out of the tokenizer check, so a new array-writer row has
// to follow that spelling and an operator row must not.
struct Row {
    const char* name;
    // Takes the device as a parameter, so the same row can run with the callback in place and
    // without it.
    std::function<BOOL(XLPDEV*)> call;
    // A std::string serves as a byte buffer here: it may hold zero bytes, and its size is the
    // count expected in ulByteTotal.
    std::string bytes;
    // LineRelPath for 3 points of 2 bytes, for instance, announces 06 00 00 00 after FA and stops
    // there; a tokenizer would look for six bytes that the row does not contain.
    bool whole = true;   // false: the caller writes the rest (embedded data, the operator)
};

// The two sizes lie on either side of the change in the embedded-data length. 255 bytes still use
// FB with a one-byte length (FB FF); 256 bytes need FA with a four-byte length, low byte first (FA
// 00 01 00 00).
const std::string k255(255, 'p');
const std::string k256(256, 'p');
// For class 0 the emitter puts 6 bytes in front of the glyph, so 249 glyph bytes give 255 and stay
// in the short FB form, while 250 give 256 and move to FA. The size field inside those 6 bytes is
// high byte first and leaves out the first two bytes: 255 - 2 = 253, written 00 FD.
const std::string kGlyph249(249, 'g');
const std::string kGlyph250(250, 'g');
// Class 1 puts 10 bytes in front, because the side bearing and the advance width are added, so the
// same limit is met at 245 and 246 glyph bytes. The bearing comes first in the output (FF F6 04
// D2), the reverse of the order in kMetrics.
const std::string kGlyph245(245, 'g');
const std::string kGlyph246(246, 'g');
// An hmtx entry: advance width 1234 (04 D2), left side bearing -10 (FF F6).
const BYTE kMetrics[4] = {0x04, 0xD2, 0xFF, 0xF6};
// One entry for each of the two values of a 1-bit image. The 24-bit rows pass a null palette and
// expect no palette attribute at all.
const BYTE kGrayPalette[2] = {0x00, 0xFF};
// Both values lie between 0 and 255, so the X spacing is expected in the short ubyte form, C8.
const SHORT kX8[2] = {10, 20};
const SHORT kY8[2] = {1, 2};
// 300 does not fit a byte, so the whole X array turns to sint16 (CB), including the 10 that would
// fit.
const SHORT kX16[2] = {10, 300};
// These zeros would fit bytes on their own. Used with kX16 they must still come out as sint16,
// because a wide X array forces the Y array to the same type.
const SHORT kY0[2] = {0, 0};
// A negative value also needs sint16. With kX8 only the Y array changes to CB and X stays in
// bytes, so the forcing works from X to Y and not back.
const SHORT kYNeg[2] = {0, -1};

// The pointer is good only as long as the string lives. In a call such as B("AB") the temporary
// string lasts to the end of the full expression, which covers the emitter call. Text given as a
// literal ends at its first zero byte, so data with zeros has to come from a string of known
// length.
const BYTE* B(const std::string& s) { return reinterpret_cast<const BYTE*>(s.data()); }

// Builds the table afresh for each caller; one test runs it with the callback and one without.
// Operand values are low byte first, but the font and character data after an FA or FB length is
// high byte first: ReadBitmapChar writes its code 0x41 as 41 00, and the 10 inside the data as 00
// 0A. Keep this difference in mind when adding rows.
std::vector<Row> Rows() {
    // A row reads as value, F8 with the attribute id, then the operator. SetCursor(-1, 300) gives
    // D3, FF FF for -1, 2C 01 for 300, F8 4C, and 6B. Rows in pairs mark a change of form: a font
    // header of 65535 bytes has a uint16 length (C1 FF FF), one of 65536 a uint32 (C2 00 00 01
    // 00). The last four bytes of those two rows hold the size less 20: FF EB for 65535, FF EC for
    // 65536.
    return {
        // clip, ROP, transparency
        {"SetClipRectangle", [](XLPDEV* p) { return SetClipRectangle(p, 1, 2, 3, 4); },
         H("E3 01 00 02 00 03 00 04 00 F8 42 C0 00 F8 53 68")},
        {"SetClipReplace interior", [](XLPDEV* p) { return SetClipReplace(p, 1); }, H("C0 00 F8 53 62")},
        {"SetClipReplace exterior", [](XLPDEV* p) { return SetClipReplace(p, 2); }, H("C0 01 F8 53 62")},
        {"SetClipToPage", [](XLPDEV* p) { return SetClipToPage(p); }, H("69")},
        {"SetClipMode even-odd", [](XLPDEV* p) { return SetClipMode(p, 1); }, H("C0 01 F8 54 7F")},
        {"SetClipMode winding", [](XLPDEV* p) { return SetClipMode(p, 0); }, H("C0 00 F8 54 7F")},
        {"SetFillMode even-odd", [](XLPDEV* p) { return SetFillMode(p, 1); }, H("C0 01 F8 46 6E")},
        {"SetFillMode winding", [](XLPDEV* p) { return SetFillMode(p, 2); }, H("C0 00 F8 46 6E")},
        {"SetROP", [](XLPDEV* p) { return SetROP(p, 0xCC); }, H("C0 CC F8 2C 7B")},
        {"SetSourceTxMode opaque", [](XLPDEV* p) { return SetSourceTxMode(p, 1); }, H("C0 00 F8 2D 7C")},
        {"SetSourceTxMode transparent", [](XLPDEV* p) { return SetSourceTxMode(p, 2); }, H("C0 01 F8 2D 7C")},
        {"SetPaintTxMode opaque", [](XLPDEV* p) { return SetPaintTxMode(p, 1); }, H("C0 00 F8 2D 78")},
        {"SetPaintTxMode transparent", [](XLPDEV* p) { return SetPaintTxMode(p, 0); }, H("C0 01 F8 2D 78")},
        // colour space, brush, pen
        {"SetColorSpace_Gray 1 bit", [](XLPDEV* p) { return SetColorSpace_Gray(p, kGrayPalette, 1); },
         H("C0 01 F8 03 C0 02 F8 02 C8 C1 02 00 00 FF F8 06 6A")},
        {"SetColorSpace_Gray 24 bits", [](XLPDEV* p) { return SetColorSpace_Gray(p, nullptr, 24); },
         H("C0 01 F8 03 6A")},
        {"SetColorSpace_RGB 1 bit",
         [](XLPDEV* p) { return SetColorSpace_RGB(p, B(H("11 22 33 00 44 55 66 00")), 1); },
         H("C0 02 F8 03 C0 02 F8 02 C8 C1 06 00 11 22 33 44 55 66 F8 06 6A")},
        {"SetColorSpace_RGB 24 bits", [](XLPDEV* p) { return SetColorSpace_RGB(p, nullptr, 24); },
         H("C0 02 F8 03 6A")},
        {"SetCursor", [](XLPDEV* p) { return SetCursor(p, -1, 300); }, H("D3 FF FF 2C 01 F8 4C 6B")},
        {"SetBrushSource_Gray", [](XLPDEV* p) { return SetBrushSource_Gray(p, 128); }, H("C0 80 F8 09 63")},
        {"SetBrushSource_RGB", [](XLPDEV* p) { return SetBrushSource_RGB(p, 1, 2, 3); },
         H("C8 C1 03 00 01 02 03 F8 0B 63")},
        {"SetBrushSource_Null", [](XLPDEV* p) { return SetBrushSource_Null(p); }, H("C0 00 F8 04 63")},
        {"SetBrushSource_Patt", [](XLPDEV* p) { return SetBrushSource_Patt(p, 10); }, H("C3 0A 00 F8 08 63")},
        {"SetPenSource_Gray", [](XLPDEV* p) { return SetPenSource_Gray(p, 0); }, H("C0 00 F8 09 79")},
        {"SetPenSource_RGB", [](XLPDEV* p) { return SetPenSource_RGB(p, 255, 0, 128); },
         H("C8 C1 03 00 FF 00 80 F8 0B 79")},
        {"SetPenSource_Null", [](XLPDEV* p) { return SetPenSource_Null(p); }, H("C0 00 F8 05 79")},
        {"SetPenSource_Patt", [](XLPDEV* p) { return SetPenSource_Patt(p, 300); }, H("C3 2C 01 F8 08 79")},
        // line attributes
        {"SetPenWidth", [](XLPDEV* p) { return SetPenWidth(p, 0x0102); }, H("C1 02 01 F8 4B 7A")},
        {"SetLineDash",
         [](XLPDEV* p) {
             // The dash array carries its own count of 2 and then 03 00 05 00. The last argument,
             // 1, is written after it as a separate uint16 under attribute 43.
             const USHORT v[2] = {3, 5};
             return SetLineDash(p, v, 2, 1);
         },
         H("C9 C1 02 00 03 00 05 00 F8 4A C1 01 00 F8 43 70")},
        {"SetLineDash_Solid", [](XLPDEV* p) { return SetLineDash_Solid(p); }, H("C0 00 F8 4E 70")},
        {"SetLineCap butt", [](XLPDEV* p) { return SetLineCap(p, 1); }, H("C0 00 F8 47 71")},
        {"SetLineCap round", [](XLPDEV* p) { return SetLineCap(p, 2); }, H("C0 01 F8 47 71")},
        {"SetLineCap square", [](XLPDEV* p) { return SetLineCap(p, 3); }, H("C0 02 F8 47 71")},
        {"SetLineCap triangle", [](XLPDEV* p) { return SetLineCap(p, 4); }, H("C0 03 F8 47 71")},
        {"SetLineJoin miter", [](XLPDEV* p) { return SetLineJoin(p, 1); }, H("C0 00 F8 48 72")},
        {"SetLineJoin round", [](XLPDEV* p) { return SetLineJoin(p, 2); }, H("C0 01 F8 48 72")},
        {"SetLineJoin bevel", [](XLPDEV* p) { return SetLineJoin(p, 3); }, H("C0 02 F8 48 72")},
        {"SetLineJoin none", [](XLPDEV* p) { return SetLineJoin(p, 4); }, H("C0 03 F8 48 72")},
        {"SetMiterLimit", [](XLPDEV* p) { return SetMiterLimit(p, 10); }, H("C1 0A 00 F8 49 73")},
        // paths
        {"Rectangle", [](XLPDEV* p) { return Rectangle(p, 0, 0, 100, -100); },
         H("E3 00 00 00 00 64 00 9C FF F8 42 A0")},
        {"RectanglePath", [](XLPDEV* p) { return RectanglePath(p, 1, 2, 3, 4); },
         H("E3 01 00 02 00 03 00 04 00 F8 42 A1")},
        {"NewPath", [](XLPDEV* p) { return NewPath(p); }, H("85")},
        {"PaintPath", [](XLPDEV* p) { return PaintPath(p); }, H("86")},
        {"CloseSubPath", [](XLPDEV* p) { return CloseSubPath(p); }, H("84")},
        {"LineRelPath bytes", [](XLPDEV* p) { return LineRelPath(p, 3, 2); },
         H("C1 03 00 F8 4D C0 01 F8 50 9D FA 06 00 00 00"), false},
        {"LineRelPath words", [](XLPDEV* p) { return LineRelPath(p, 3, 4); },
         H("C1 03 00 F8 4D C0 03 F8 50 9D FA 0C 00 00 00"), false},
        {"BezierRelPath", [](XLPDEV* p) { return BezierRelPath(p, 6, 2); },
         H("C1 06 00 F8 4D C0 01 F8 50 95 FA 0C 00 00 00"), false},
        // images
        {"BeginImage 1 bit", [](XLPDEV* p) { return BeginImage(p, 1, 10, 20, 30, 40); },
         H("C0 01 F8 64 C0 00 F8 62 C1 0A 00 F8 6C C1 14 00 F8 6B D1 1E 00 28 00 F8 67 B0")},
        {"BeginImage 4 bits", [](XLPDEV* p) { return BeginImage(p, 4, 10, 20, 30, 40); },
         H("C0 01 F8 64 C0 01 F8 62 C1 0A 00 F8 6C C1 14 00 F8 6B D1 1E 00 28 00 F8 67 B0")},
        {"BeginImage 8 bits", [](XLPDEV* p) { return BeginImage(p, 8, 10, 20, 30, 40); },
         H("C0 01 F8 64 C0 02 F8 62 C1 0A 00 F8 6C C1 14 00 F8 6B D1 1E 00 28 00 F8 67 B0")},
        {"BeginImage 24 bits", [](XLPDEV* p) { return BeginImage(p, 24, 10, 20, 30, 40); },
         H("C0 00 F8 64 C0 02 F8 62 C1 0A 00 F8 6C C1 14 00 F8 6B D1 1E 00 28 00 F8 67 B0")},
        {"ReadImage none", [](XLPDEV* p) { return ReadImage(p, 0, 1, 1, "0123456789", 10); },
         H("C1 00 00 F8 6D C1 01 00 F8 63 C0 00 F8 65 B1 FA 0A 00 00 00") + "0123456789"},
        {"ReadImage RLE", [](XLPDEV* p) { return ReadImage(p, 2, 3, 2, "x", 1); },
         H("C1 02 00 F8 6D C1 03 00 F8 63 C0 01 F8 65 B1 FA 01 00 00 00") + "x"},
        {"ReadImage JPEG", [](XLPDEV* p) { return ReadImage(p, 0, 1, 3, "x", 1); },
         H("C1 00 00 F8 6D C1 01 00 F8 63 C0 02 F8 65 B1 FA 01 00 00 00") + "x"},
        {"ReadImage delta row", [](XLPDEV* p) { return ReadImage(p, 0x0100, 1, 4, "x", 1); },
         H("C1 00 01 F8 6D C1 01 00 F8 63 C0 03 F8 65 B1 FA 01 00 00 00") + "x"},
        {"EndImage", [](XLPDEV* p) { return EndImage(p); }, H("B2")},
        {"BeginRastPattern temporary", [](XLPDEV* p) { return BeginRastPattern(p, 1, 1, 8, 8, 16, 16, 10, 1); },
         H("C0 01 F8 64 C0 00 F8 62 C1 08 00 F8 6C C1 08 00 F8 6B D1 10 00 10 00 F8 67 C3 0A 00 F8 69 C0 00 F8 68 B3")},
        {"BeginRastPattern page", [](XLPDEV* p) { return BeginRastPattern(p, 4, 1, 8, 8, 16, 16, 11, 2); },
         H("C0 01 F8 64 C0 01 F8 62 C1 08 00 F8 6C C1 08 00 F8 6B D1 10 00 10 00 F8 67 C3 0B 00 F8 69 C0 01 F8 68 B3")},
        {"BeginRastPattern session 24 bits",
         [](XLPDEV* p) { return BeginRastPattern(p, 24, 0, 8, 8, 16, 16, 12, 3); },
         H("C0 00 F8 64 C0 02 F8 62 C1 08 00 F8 6C C1 08 00 F8 6B D1 10 00 10 00 F8 67 C3 0C 00 F8 69 C0 02 F8 68 B3")},
        {"ReadRastPattern 255 bytes", [](XLPDEV* p) { return ReadRastPattern(p, 0, 8, 1, k255.data(), 255); },
         H("C1 00 00 F8 6D C1 08 00 F8 63 C0 00 F8 65 B4 FB FF") + k255},
        {"ReadRastPattern 256 bytes", [](XLPDEV* p) { return ReadRastPattern(p, 0, 8, 1, k256.data(), 256); },
         H("C1 00 00 F8 6D C1 08 00 F8 63 C0 00 F8 65 B4 FA 00 01 00 00") + k256},
        {"EndRastPattern", [](XLPDEV* p) { return EndRastPattern(p); }, H("B5")},
        // graphics state, streams
        {"PushGS", [](XLPDEV* p) { return PushGS(p); }, H("61")},
        {"PopGS", [](XLPDEV* p) { return PopGS(p); }, H("60")},
        {"SetPageDefaultCTM", [](XLPDEV* p) { return SetPageDefaultCTM(p); }, H("74")},
        {"BeginStream", [](XLPDEV* p) { return BeginStream(p, "Overlay", 7); },
         H("C8 C1 07 00 4F 76 65 72 6C 61 79 F8 8B 5B")},
        {"ReadStream", [](XLPDEV* p) { return ReadStream(p, 300); }, H("C2 2C 01 00 00 F8 8C 5C FA 2C 01 00 00"), false},
        {"EndStream", [](XLPDEV* p) { return EndStream(p); }, H("5D")},
        {"ExecStream", [](XLPDEV* p) { return ExecStream(p, "Overlay", 7); },
         H("C8 C1 07 00 4F 76 65 72 6C 61 79 F8 8B 5E")},
        {"RemoveStream", [](XLPDEV* p) { return RemoveStream(p, "Overlay", 7); },
         H("C8 C1 07 00 4F 76 65 72 6C 61 79 F8 8B 5F")},
        // fonts and characters
        {"SetFontName with suffix", [](XLPDEV* p) { return SetFontName(p, "Font", 3); },
         H("C8 C1 06 00 46 6F 6E 74 3A 33 F8 A8"), false},
        {"SetFontName without suffix", [](XLPDEV* p) { return SetFontName(p, "Arial", -1); },
         H("C8 C1 05 00 41 72 69 61 6C F8 A8"), false},
        {"BeginFontHeader", [](XLPDEV* p) { return BeginFontHeader(p, "F", 0); },
         H("C8 C1 03 00 46 3A 30 F8 A8 C0 00 F8 A9 4F")},
        {"ReadFontHeader bitmap", [](XLPDEV* p) { return ReadFontHeader(p, 3, 0); },
         H("C1 18 00 F8 A7 50 FA 18 00 00 00"
           "00 00 00 00 FE 00 00 03 42 52 00 00 00 04 02 58 02 58 FF FF 00 00 00 00")},
        {"ReadFontHeader TrueType 65535", [](XLPDEV* p) { return ReadFontHeader(p, 5, 65535); },
         H("C1 FF FF F8 A7 50 FA FF FF 00 00 00 00 00 00 01 00 00 05 47 54 00 00 FF EB"), false},
        {"ReadFontHeader TrueType 65536", [](XLPDEV* p) { return ReadFontHeader(p, 5, 65536); },
         H("C2 00 00 01 00 F8 A7 50 FA 00 00 01 00 00 00 00 00 01 00 00 05 47 54 00 00 FF EC"), false},
        {"ReadFontHeader_OutlineHeader", [](XLPDEV* p) { return ReadFontHeader_OutlineHeader(p, 7); },
         H("C1 08 00 F8 A7 50 FA 08 00 00 00 00 00 00 00 01 00 00 07")},
        {"ReadFontHeader_OffsetTable", [](XLPDEV* p) { return ReadFontHeader_OffsetTable(p, 100); },
         H("C1 06 00 F8 A7 50 FA 06 00 00 00 47 54 00 00 00 50")},
        {"ReadFontHeader_Table", [](XLPDEV* p) { return ReadFontHeader_Table(p, 40); },
         H("C1 28 00 F8 A7 50 FA 28 00 00 00"), false},
        {"EndFontHeader", [](XLPDEV* p) { return EndFontHeader(p); }, H("51")},
        {"RemoveFont", [](XLPDEV* p) { return RemoveFont(p, "F", 1); }, H("C8 C1 03 00 46 3A 31 F8 A8 55")},
        {"BeginChar", [](XLPDEV* p) { return BeginChar(p, "F", 12); }, H("C8 C1 04 00 46 3A 31 32 F8 A8 52")},
        {"ReadBitmapChar", [](XLPDEV* p) { return ReadBitmapChar(p, 0x41, 8, -1, 10, 8, 8); },
         H("C1 41 00 F8 A2 C2 12 00 00 00 F8 A3 53 FA 12 00 00 00 00 00 FF FF 00 0A 00 08 00 08"), false},
        {"ReadOutlinedChar class 0, 249 bytes",
         [](XLPDEV* p) { return ReadOutlinedChar(p, 5, B(kGlyph249), nullptr, 0, 249); },
         H("C1 05 00 F8 A2 C1 FF 00 F8 A3 53 FB FF 01 00 00 FD 00 05") + kGlyph249},
        {"ReadOutlinedChar class 0, 250 bytes",
         [](XLPDEV* p) { return ReadOutlinedChar(p, 5, B(kGlyph250), nullptr, 0, 250); },
         H("C1 05 00 F8 A2 C1 00 01 F8 A3 53 FA 00 01 00 00 01 00 00 FE 00 05") + kGlyph250},
        {"ReadOutlinedChar class 1, 245 bytes",
         [](XLPDEV* p) { return ReadOutlinedChar(p, 5, B(kGlyph245), kMetrics, 1, 245); },
         H("C1 05 00 F8 A2 C1 FF 00 F8 A3 53 FB FF 01 01 00 FD FF F6 04 D2 00 05") + kGlyph245},
        {"ReadOutlinedChar class 1, 246 bytes",
         [](XLPDEV* p) { return ReadOutlinedChar(p, 5, B(kGlyph246), kMetrics, 1, 246); },
         H("C1 05 00 F8 A2 C1 00 01 F8 A3 53 FA 00 01 00 00 01 01 00 FE FF F6 04 D2 00 05") + kGlyph246},
        {"EndChar", [](XLPDEV* p) { return EndChar(p); }, H("54")},
        {"SetFont size 0", [](XLPDEV* p) { return SetFont(p, "Arial", -1, 0.0f, 277); },
         H("C8 C1 05 00 41 72 69 61 6C F8 A8 C5 BD 37 86 35 F8 A6 C1 15 01 F8 AA 6F")},
        {"SetFont downloaded", [](XLPDEV* p) { return SetFont(p, "F", 2, 12.0f, 590); },
         H("C8 C1 03 00 46 3A 32 F8 A8 C5 00 00 40 41 F8 A6 C1 4E 02 F8 AA 6F")},
        {"SetCharAngle", [](XLPDEV* p) { return SetCharAngle(p, -90); }, H("C3 A6 FF F8 A1 64")},
        {"SetCharScale", [](XLPDEV* p) { return SetCharScale(p, 0.5f); }, H("D5 00 00 00 3F 00 00 80 3F F8 A4 65")},
        {"SetCharShear", [](XLPDEV* p) { return SetCharShear(p, 0.25f, 0.0f); },
         H("D5 00 00 80 3E 00 00 00 00 F8 A5 66")},
        {"SetCharBoldValue", [](XLPDEV* p) { return SetCharBoldValue(p, 0.01f); }, H("C5 0A D7 23 3C F8 B1 7D")},
        {"SetCharSubMode", [](XLPDEV* p) { return SetCharSubMode(p, B("\x01"), 1); }, H("C8 C1 01 00 01 F8 AC 81")},
        {"SetCharAttributes", [](XLPDEV* p) { return SetCharAttributes(p, 1); }, H("C0 01 F8 AD 56")},
        // text and its spacing forms
        {"Text without spacing", [](XLPDEV* p) { return SinglebyteText(p, B("AB"), 2, nullptr, nullptr); },
         H("C8 C1 02 00 41 42 F8 AB A8")},
        {"Text with X as bytes", [](XLPDEV* p) { return SinglebyteText(p, B("AB"), 2, kX8, nullptr); },
         H("C8 C1 02 00 41 42 F8 AB C8 C1 02 00 0A 14 F8 AF A8")},
        {"Text with X and Y as bytes", [](XLPDEV* p) { return SinglebyteText(p, B("AB"), 2, kX8, kY8); },
         H("C8 C1 02 00 41 42 F8 AB C8 C1 02 00 0A 14 F8 AF C8 C1 02 00 01 02 F8 B0 A8")},
        {"Text with X as sint16 forcing Y", [](XLPDEV* p) { return SinglebyteText(p, B("AB"), 2, kX16, kY0); },
         H("C8 C1 02 00 41 42 F8 AB CB C1 02 00 0A 00 2C 01 F8 AF CB C1 02 00 00 00 00 00 F8 B0 A8")},
        {"Text with Y negative", [](XLPDEV* p) { return SinglebyteText(p, B("AB"), 2, kX8, kYNeg); },
         H("C8 C1 02 00 41 42 F8 AB C8 C1 02 00 0A 14 F8 AF CB C1 02 00 00 00 FF FF F8 B0 A8")},
        {"DoublebyteText",
         [](XLPDEV* p) {
             // The length counts characters, not bytes: one character gives 01 00, followed by
             // 0x3042 low byte first as 42 30.
             const USHORT t[1] = {0x3042};
             return DoublebyteText(p, t, 1, nullptr, nullptr);
         },
         H("C9 C1 01 00 42 30 F8 AB A8")},
        // array writers
        {"AttrSInt16ToByteArray",
         [](XLPDEV* p) {
             // 65 fits and gives 41; 300 is 0x012C and keeps only 2C. The row pins this narrowing,
             // and a head that says ubyte with a count of 2.
             const SHORT v[2] = {65, 300};
             return AttrSInt16ToByteArray(p, v, 2);
         },
         H("C8 C1 02 00 41 2C")},
        {"AttrUInt16Array empty", [](XLPDEV* p) { return AttrUInt16Array(p, nullptr, 0); }, H("C9 C1 00 00")},
        {"AttrUByteArray empty", [](XLPDEV* p) { return AttrUByteArray(p, nullptr, 0); }, H("C8 C1 00 00")},
        {"AttrInt16Array sint16",
         [](XLPDEV* p) {
             // One negative and one positive value show that the sign survives as two's
             // complement: -2 is FE FF, and 0x1234 is 34 12. The tag is the caller's choice, and
             // AttrInt16Array refuses one that is neither of the two 16-bit array tags.
             const SHORT v[2] = {-2, 0x1234};
             return AttrInt16Array(p, v, 2, 0xCB);
         },
         H("CB C1 02 00 FE FF 34 12")},
        // session and page operators
        {"OpenDataSource", [](XLPDEV* p) { return OpenDataSource(p); }, H("C0 00 F8 88 C0 01 F8 82 48")},
        {"CloseDataSource", [](XLPDEV* p) { return CloseDataSource(p); }, H("49")},
        {"EndSession", [](XLPDEV* p) { return EndSession(p); }, H("42")},
        {"SetPageOrigin", [](XLPDEV* p) { return SetPageOrigin(p, 0x10064, 200); }, H("D3 64 00 C8 00 F8 2A 75")},
        {"SetPageScale", [](XLPDEV* p) { return SetPageScale(p, 1.0f, 1.0f); },
         H("D5 00 00 80 3F 00 00 80 3F F8 2B 77")},
        {"EndPage with copies", [](XLPDEV* p) { return EndPage(p, 3); }, H("C1 03 00 F8 31 44")},
    };
}

}  // namespace

// Adds nothing to Writer; it gives these tests a suite name of their own.
class EmitterBytes : public Writer {};

// All rows run one after another on the same device, so no row may leave state behind that changes
// the bytes of the next. An output fault in one row would make the following ones fail too,
// because WriteSpool refuses to write once a fault is set.
TEST_F(EmitterBytes, EveryEmitterWritesItsBytes) {
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        // ulByteTotal keeps growing over the whole run, so a row is measured by the difference.
        ULONG before = pdev->ulByteTotal;
        EXPECT_EQ(row.call(pdev.get()), TRUE);
        // Taken once and kept, since the byte, count and tokenizer checks below all need the same
        // output.
        std::string got = Take();
        // Compared as hex text so that a mismatch prints readable digits instead of raw control
        // bytes.
        EXPECT_EQ(Hex(got), Hex(row.bytes));
        // The counter is raised before the callback is called, and the output is what the callback
        // received. Equal numbers show that nothing was counted twice or lost between the two.
        EXPECT_EQ(pdev->ulByteTotal - before, got.size());
        // Operators decode cleanly (array writers alone leave a value pending).
        if (row.whole && std::string(row.name).rfind("Attr", 0) != 0) {
            // A second check that does not depend on the expected bytes: a wrong length or a
            // missing attribute id copied into both the emitter and the table could still show up
            // here.
            pxltok::Result r = pxltok::Tokenize(got, {.fragment = true});
            EXPECT_TRUE(r.ok()) << r.Errors();
        }
    }
}

// WriteSpool with a null callback adds to the total and returns TRUE without delivering anything.
// Each emitter must therefore succeed and count exactly what it would have written.
TEST_F(EmitterBytes, WithoutCallbackEmittersStillCountTheirBytes) {
    NoCallback();
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        ULONG before = pdev->ulByteTotal;
        EXPECT_EQ(row.call(pdev.get()), TRUE);
        // There is no output to measure, so the size of the row's expected bytes stands in for it.
        // This works for the partial rows too, because their bytes list just what the emitter
        // itself writes.
        EXPECT_EQ(pdev->ulByteTotal - before, row.bytes.size());
    }
    // Checked once after the loop: a single byte from one of the rows would be enough to fail it.
    EXPECT_TRUE(out.empty());
}

// Names and arrays that do not fit their piece are refused whole.
TEST_F(EmitterBytes, OversizedNamesAndArraysAreRefused) {
    // 58 is the longest stream name accepted and 59 the first one refused. The four-byte array
    // head, 58 name bytes and the two attribute bytes make 64 bytes.
    const std::string name58(58, 'N'), name59(59, 'N');
    // Holds 58 entries so that both sub-mode counts, 57 and 58, stay inside the array. With 57
    // entries the head, the entries, the attribute and the operator come to 4 + 57 + 3 = 64 bytes.
    const BYTE sub[58] = {};
    // The flag fits decides both the expected return value and whether output must appear.
    struct Case {
        const char* name;
        std::function<BOOL(XLPDEV*)> call;
        bool fits;
    };
    // The lambdas hold the names and sub by reference, so the cases may not outlive this test
    // body.
    const Case cases[] = {
        {"null font name", [&](XLPDEV* p) { return SetFontName(p, nullptr, 1); }, false},
        {"stream name of 58", [&](XLPDEV* p) { return BeginStream(p, name58.data(), 58); }, true},
        {"stream name of 59", [&](XLPDEV* p) { return BeginStream(p, name59.data(), 59); }, false},
        {"ExecStream with a long name", [&](XLPDEV* p) { return xl_ExecStream(p, name59.data(), 59); }, false},
        {"57 sub-mode entries", [&](XLPDEV* p) { return SetCharSubMode(p, sub, 57); }, true},
        {"58 sub-mode entries", [&](XLPDEV* p) { return SetCharSubMode(p, sub, 58); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed for the refused cases: WriteSpool counts before it does anything else, so even an
        // attempted write would show in the total.
        ULONG before = pdev->ulByteTotal;
        EXPECT_EQ(c.call(pdev.get()), c.fits ? TRUE : FALSE);
        std::string got = Take();
        if (c.fits) {
            // Presence is enough here; the exact bytes of these operators are checked with short
            // names in the full table.
            EXPECT_FALSE(got.empty());
        } else {
            // A refusal has to come before the first write. An array head that had already gone
            // out would announce bytes that never follow.
            EXPECT_EQ(got, "");
            EXPECT_EQ(pdev->ulByteTotal, before);
        }
        // Refusing an argument is not an output failure. If it set the sticky fault, the accepted
        // cases later in the list would fail as well.
        EXPECT_EQ(pdev->ulOutputFault, 0u);
    }
}

// A font name and its suffix take at most 58 bytes: a longer name is cut at
// a character boundary (a code page 932 lead byte keeps its trail byte), for
// every operator that names a font.
TEST_F(EmitterBytes, LongFontNamesAreCutAtACharacterBoundary) {
    // The suffix counts towards the 58 bytes. 56 + ":1" is exactly 58 and stands uncut, while 56 +
    // ":10" would be 59, so the name loses one more byte and becomes 55 + ":10".
    const std::string n58(58, 'N'), n59(59, 'N'), n56(56, 'N');
    // 55 single bytes, then a two-byte character that would end at byte 57.
    const std::string dbcs = std::string(55, 'J') + "\x82\xA0" + "X";
    // The member font is the complete expected name, suffix included. Only the name is compared,
    // so operators with quite different further attributes can share one table.
    struct Case {
        const char* name;
        std::function<BOOL(XLPDEV*)> call;
        std::string font;
    };
    // In the two-byte case the suffix ":1" leaves 56 bytes for the name. Byte 56 is the lead byte
    // 82, and cutting there would part it from A0, so the name must end at 55. A suffix of -1
    // means none, which leaves the full 58 bytes to the name.
    const Case cases[] = {
        {"58 bytes stand", [&](XLPDEV* p) { return SetFontName(p, n58.c_str(), -1); }, n58},
        {"59 bytes are cut to 58", [&](XLPDEV* p) { return SetFontName(p, n59.c_str(), -1); }, n58},
        {"56 + \":1\"", [&](XLPDEV* p) { return SetFontName(p, n56.c_str(), 1); }, n56 + ":1"},
        {"SetFont: 56 + \":10\" is cut to 55", [&](XLPDEV* p) { return SetFont(p, n56.c_str(), 10, 1.0f, 0); },
         std::string(55, 'N') + ":10"},
        {"BeginChar", [&](XLPDEV* p) { return BeginChar(p, n59.c_str(), 0); }, std::string(56, 'N') + ":0"},
        {"RemoveFont", [&](XLPDEV* p) { return RemoveFont(p, n59.c_str(), 3); }, std::string(56, 'N') + ":3"},
        {"BeginFontHeader", [&](XLPDEV* p) { return BeginFontHeader(p, n58.c_str(), 1); },
         std::string(56, 'N') + ":1"},
        {"a two-byte character is not split", [&](XLPDEV* p) { return SetFontName(p, dbcs.c_str(), 1); },
         std::string(55, 'J') + ":1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ASSERT instead of EXPECT, since the parsing below makes no sense without output.
        ASSERT_EQ(c.call(pdev.get()), TRUE);
        // ubyte_array, uint16 length, the bytes, then the FontName attribute id.
        const std::string got = Take();
        // Finds the first ubyte array head, which in these operators belongs to the font name. The
        // search text contains no zero byte, so the plain literal form of find sees both bytes.
        const size_t at = got.find("\xC8\xC1");
        ASSERT_NE(at, std::string::npos);
        // The casts to BYTE matter where char is signed: a byte of 0x80 or more would otherwise
        // widen to a negative number and spoil the sum. A name of 58 bytes is stored as 3A 00.
        const size_t len = static_cast<BYTE>(got[at + 2]) | static_cast<BYTE>(got[at + 3]) << 8;
        // Counts the head, the name and the two attribute bytes, so a length that is too large
        // fails here before substr works with it.
        ASSERT_LE(at + 4 + len + 2, got.size());
        EXPECT_EQ(got.substr(at + 4, len), c.font);
        // The attribute id must follow the name directly. This catches a length that was written
        // before the cut and no longer matches the bytes sent.
        EXPECT_EQ(got.substr(at + 4 + len, 2), "\xF8\xA8");
    }
}

// A form being made (overlay mode 2) names its downloaded fonts apart from
// the fonts of the jobs that run it, in every operator that names a font; a
// resident font (no suffix) keeps its name.
TEST_F(EmitterBytes, AFormBeingMadeNamesItsFontsApart) {
    // The two expected names differ by 1000 in the suffix: 0 becomes 1000 and 3 becomes 1003. The
    // resident font has the same text in both members.
    struct Case {
        const char* name;
        std::function<BOOL(XLPDEV*)> call;
        std::string job, form;
    };
    const Case cases[] = {
        {"BeginFontHeader", [](XLPDEV* p) { return BeginFontHeader(p, "Face", 0); }, "Face:0", "Face:1000"},
        {"BeginChar", [](XLPDEV* p) { return BeginChar(p, "Face", 2); }, "Face:2", "Face:1002"},
        {"RemoveFont", [](XLPDEV* p) { return RemoveFont(p, "Face", 3); }, "Face:3", "Face:1003"},
        {"SetFont", [](XLPDEV* p) { return SetFont(p, "Face", 1, 12.0f, 590); }, "Face:1", "Face:1001"},
        {"SetFontName", [](XLPDEV* p) { return SetFontName(p, "Face", 4); }, "Face:4", "Face:1004"},
        {"a resident font", [](XLPDEV* p) { return SetFont(p, "Courier", -1, 12.0f, 590); }, "Courier", "Courier"},
    };
    // Modes 1 and 3 must both give the job name, which shows that the change depends on mode 2
    // alone and not on an overlay being in use.
    for (const Case& c : cases)
        for (BYTE mode : {BYTE{1}, BYTE{3}, BYTE{2}}) {
            // The mode is part of the trace, because each case runs three times and its name alone
            // would not tell which run failed.
            SCOPED_TRACE(testing::Message() << c.name << ", overlay mode " << int(mode));
            // Set directly on the device before the call, so the name must be formed from the mode
            // in force at that moment.
            pdev->overlay.bMode = mode;
            ASSERT_EQ(c.call(pdev.get()), TRUE);
            const std::string got = Take();
            const size_t at = got.find("\xC8\xC1");
            ASSERT_NE(at, std::string::npos);
            const size_t len = static_cast<BYTE>(got[at + 2]) | static_cast<BYTE>(got[at + 3]) << 8;
            // The length from the array head selects the name, so both a wrong suffix and a wrong
            // length make the comparison fail.
            EXPECT_EQ(got.substr(at + 4, len), mode == 2 ? c.form : c.job);
        }
    // Mode 2 is the last one tried in each case; without this line the device would leave the test
    // still making a form.
    pdev->overlay.bMode = 1;
}

// The documented byte examples of the session, page and operator writers, in one table.
TEST_F(EmitterBytes, DocumentedExamples) {
    // Returns a fresh valid record for each row, with only the flags, paper and duplex chosen by
    // the row. The custom size is always filled in, but it shows in the output only when the paper
    // is 256.
    auto page = [](USHORT flags, SHORT paper, SHORT duplex) {
        XLPAGEREC p{};
        p.wFlags = flags;
        // These three fields stay at -1 in all rows, so the paper and duplex rows get their bytes
        // from sPaper and sDuplex.
        p.sMediaSize = p.sPxlOrientation = p.sMediaSource = -1;
        p.sPaper = paper;
        p.usCustomWidth = 2100;
        p.usCustomLength = 2970;
        p.sOrientation = 1;
        p.sDuplex = duplex;
        p.bValid = 1;
        return p;
    };
    // The member whole is not looked at in this table. The Text row starts at F8 AB because that
    // call gets no characters, only their count and spacing; the character array comes from its
    // caller. A font size of 0 is expected as a small nonzero real, not as four zero bytes.
    const Row rows[] = {
        {"flags 27, A4 portrait simplex",
         [&](XLPDEV* p) {
             // 27 is 1 + 2 + 8 + 16. The rows below set 2 and 8 alone, which bring out the paper
             // and the duplex part separately.
             XLPAGEREC r = page(27, 9, 1);
             return BeginPage(p, &r);
         },
         H("C0 00 F8 28 C0 02 F8 25 C0 00 F8 34 43")},
        {"custom paper 2100 x 2970",
         [&](XLPDEV* p) {
             // Paper 256 selects the custom size: 2100 is 0x0834, written 34 08, and 2970 is
             // 0x0B9A, written 9A 0B. The media size attribute 25 of the first row is then absent.
             XLPAGEREC r = page(2, 256, 1);
             return BeginPage(p, &r);
         },
         H("C0 02 F8 30 D1 34 08 9A 0B F8 2F 43")},
        {"duplex 2",
         [&](XLPDEV* p) {
             // Duplex 2 gives 01 and duplex 3 gives 00, both under attribute 35. Simplex uses
             // attribute 34 instead, as the first row shows.
             XLPAGEREC r = page(8, 9, 2);
             return BeginPage(p, &r);
         },
         H("C0 01 F8 35 43")},
        {"duplex 3",
         [&](XLPDEV* p) {
             XLPAGEREC r = page(8, 9, 3);
             return BeginPage(p, &r);
         },
         H("C0 00 F8 35 43")},
        {"page record not valid: only the graphics-state reset",
         [&](XLPDEV* p) {
             // The record is made valid first and then switched off, so bValid alone is what
             // suppresses the page operator. The bytes left are those of SetColorSpace_RGB for 24
             // bits and of SetClipMode with 1.
             XLPAGEREC r = page(27, 9, 1);
             r.bValid = 0;
             return xl_BeginPage(p, &r);
         },
         H("C0 02 F8 03 6A C0 01 F8 54 7F")},
        {"no session open: xl_EndSession writes nothing", [](XLPDEV* p) { return xl_EndSession(p); }, ""},
        {"class 1.1: xl_RemoveStream writes nothing",
         [](XLPDEV* p) {
             // The class is lowered for this one call and set to 2.0 again afterwards, because the
             // later rows run on the same device. The result is saved first so that it can be
             // returned after the reset.
             p->rdm.wProtocolClass = XL_PROTOCOL_1_1;
             BOOL ok = xl_RemoveStream(p, "Overlay", 7);
             p->rdm.wProtocolClass = XL_PROTOCOL_2_0;
             return ok;
         },
         ""},
        {"EndPage with 3 copies", [](XLPDEV* p) { return EndPage(p, 3); }, H("C1 03 00 F8 31 44")},
        {"SetFont size 0.0", [](XLPDEV* p) { return SetFont(p, "A", -1, 0.0f, 0); },
         H("C8 C1 01 00 41 F8 A8 C5 BD 37 86 35 F8 A6 C1 00 00 F8 AA 6F")},
        {"SetCharScale 0.5", [](XLPDEV* p) { return SetCharScale(p, 0.5f); }, H("D5 00 00 00 3F 00 00 80 3F F8 A4 65")},
        {"SetColorSpace_Gray 1 bit", [](XLPDEV* p) { return SetColorSpace_Gray(p, kGrayPalette, 1); },
         H("C0 01 F8 03 C0 02 F8 02 C8 C1 02 00 00 FF F8 06 6A")},
        {"SetColorSpace_Gray 24 bits", [](XLPDEV* p) { return SetColorSpace_Gray(p, nullptr, 24); }, H("C0 01 F8 03 6A")},
        {"ReadRastPattern 255", [](XLPDEV* p) { return ReadRastPattern(p, 0, 1, 1, k255.data(), 255); },
         H("C1 00 00 F8 6D C1 01 00 F8 63 C0 00 F8 65 B4 FB FF") + k255},
        {"ReadRastPattern 256", [](XLPDEV* p) { return ReadRastPattern(p, 0, 1, 1, k256.data(), 256); },
         H("C1 00 00 F8 6D C1 01 00 F8 63 C0 00 F8 65 B4 FA 00 01 00 00") + k256},
        {"ReadImage 10 bytes", [](XLPDEV* p) { return ReadImage(p, 0, 1, 1, "0123456789", 10); },
         H("C1 00 00 F8 6D C1 01 00 F8 63 C0 00 F8 65 B1 FA 0A 00 00 00") + "0123456789"},
        {"SetFontName Font:3", [](XLPDEV* p) { return SetFontName(p, "Font", 3); },
         H("C8 C1 06 00") + "Font:3" + H("F8 A8")},
        {"Text X (10, 300), Y (0, 0)", [](XLPDEV* p) { return Text(p, 2, kX16, kY0); },
         H("F8 AB CB C1 02 00 0A 00 2C 01 F8 AF CB C1 02 00 00 00 00 00 F8 B0 A8")},
        {"ReadOutlinedChar 250 bytes", [](XLPDEV* p) { return ReadOutlinedChar(p, 5, B(kGlyph250), nullptr, 0, 250); },
         H("C1 05 00 F8 A2 C1 00 01 F8 A3 53 FA 00 01 00 00 01 00 00 FE 00 05") + kGlyph250},
        {"AttrSInt16ToByteArray 65, 300",
         [](XLPDEV* p) {
             const SHORT v[2] = {65, 300};
             return AttrSInt16ToByteArray(p, v, 2);
         },
         H("C8 C1 02 00 41 2C")},
        {"empty array", [](XLPDEV* p) { return AttrUInt16Array(p, nullptr, 0); }, H("C9 C1 00 00")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A row that writes nothing must still report success; an empty expected string does not
        // mean a refusal here.
        EXPECT_TRUE(row.call(pdev.get()));
        EXPECT_EQ(Hex(Take()), Hex(row.bytes));
    }
}
