// The emitters' piece builder: one attribute list and operator byte,
// assembled in a fixed 64-byte buffer and written with one WriteSpool call.
// Every value is stored little-endian byte by byte. A piece that would not
// fit is marked and never written.
#pragma once

#include <cstring>

#include "pclxl/xlwriter.h"

class XlPiece {
public:
    static constexpr ULONG kCapacity = 64;

    XlPiece& Byte(BYTE b) {
        if (n_ >= kCapacity) {
            over_ = true;
            return *this;
        }
        ab_[n_++] = b;
        return *this;
    }
    XlPiece& U16(USHORT v) { return Byte(static_cast<BYTE>(v)).Byte(static_cast<BYTE>(v >> 8)); }
    XlPiece& U32(ULONG v) { return U16(static_cast<USHORT>(v)).U16(static_cast<USHORT>(v >> 16)); }
    XlPiece& R32(float f) {
        ULONG v;
        static_assert(sizeof(v) == sizeof(f));
        std::memcpy(&v, &f, sizeof(v));
        return U32(v);
    }
    XlPiece& Bytes(const void* pv, ULONG cb) {
        const BYTE* pb = static_cast<const BYTE*>(pv);
        for (ULONG i = 0; i < cb; ++i) Byte(pb[i]);
        return *this;
    }
    XlPiece& Attr(BYTE bId) { return Byte(PXLT_ATTR_UBYTE).Byte(bId); }

    // Values followed by their attribute id.
    XlPiece& UByte(BYTE v, BYTE id) { return Byte(PXLT_UBYTE).Byte(v).Attr(id); }
    XlPiece& UInt16(USHORT v, BYTE id) { return Byte(PXLT_UINT16).U16(v).Attr(id); }
    XlPiece& UInt32(ULONG v, BYTE id) { return Byte(PXLT_UINT32).U32(v).Attr(id); }
    XlPiece& SInt16(SHORT v, BYTE id) { return Byte(PXLT_SINT16).U16(static_cast<USHORT>(v)).Attr(id); }
    XlPiece& Real32(float v, BYTE id) { return Byte(PXLT_REAL32).R32(v).Attr(id); }
    XlPiece& UInt16XY(USHORT x, USHORT y, BYTE id) { return Byte(PXLT_UINT16_XY).U16(x).U16(y).Attr(id); }
    XlPiece& SInt16XY(SHORT x, SHORT y, BYTE id) {
        return Byte(PXLT_SINT16_XY).U16(static_cast<USHORT>(x)).U16(static_cast<USHORT>(y)).Attr(id);
    }
    XlPiece& Real32XY(float x, float y, BYTE id) { return Byte(PXLT_REAL32_XY).R32(x).R32(y).Attr(id); }
    XlPiece& SInt16Box(SHORT l, SHORT t, SHORT r, SHORT b, BYTE id) {
        return Byte(PXLT_SINT16_BOX)
            .U16(static_cast<USHORT>(l))
            .U16(static_cast<USHORT>(t))
            .U16(static_cast<USHORT>(r))
            .U16(static_cast<USHORT>(b))
            .Attr(id);
    }
    // A ubyte_array with its uint16 count, then its attribute id.
    XlPiece& UByteArray(const void* pv, USHORT count, BYTE id) {
        return Byte(PXLT_UBYTE_ARRAY).Byte(PXLT_UINT16).U16(count).Bytes(pv, count).Attr(id);
    }
    // Embedded data header: 0xFA and four bytes of length.
    XlPiece& Embedded(ULONG cb) { return Byte(PXLT_EMBEDDED).U32(cb); }

    bool Fits() const { return !over_; }
    ULONG Size() const { return n_; }
    const BYTE* Data() const { return ab_; }

    // Writes the piece; 0 (nothing written) when it did not fit.
    BOOL Send(XLPDEV* pdev) const {
        if (!pdev || over_) return FALSE;
        return WriteSpool(pdev, ab_, n_);
    }

private:
    BYTE ab_[kCapacity] = {};
    ULONG n_ = 0;
    bool over_ = false;
};

// The FontName attribute: the name, then ":" and the decimal suffix when the
// suffix is 0 or more. False (piece marked) when the name is null. A name that with its suffix exceeds XL_NAME_MAX bytes is
// cut at a character boundary (a code page 932 lead byte keeps its trail).
bool bAddFontName(XlPiece& piece, const char* pszName, SHORT sSuffix);
// The StreamName attribute from a counted name.
bool bAddStreamName(XlPiece& piece, const char* pszName, USHORT cchName);
