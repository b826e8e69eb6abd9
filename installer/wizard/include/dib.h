// A bitmap in memory in the layout of a BMP file without its 14-byte file
// header: the information header with its colour table, and the pixel
// rows, plain or run-length encoded (RLE8, RLE4). Reading checks the file
// against itself: a malformed picture (run-length data that is damaged
// included) leaves the CDib empty and says why.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rx/afxcmn.h"
#include "rx/wingdi.h"

class CDib {
public:
    void Free();
    // A BMP file's bytes; the number of bytes used, 0 (and empty) when the
    // picture is malformed (GetReadError names what is wrong).
    size_t Read(const uint8_t* data, size_t size);
    // The rest of an open file read as a BMP file.
    size_t Read(CFile& file);
    size_t ReadFile(const WCHAR* path);
    const std::string& GetReadError() const { return error_; }
    // The same from the BMP file kept as a resource of type "DIB" with this
    // id in the module's resources; 0 (and empty) when there is none.
    size_t LoadResource(HINSTANCE instance, int id);
    // The bitmap as a BMP file (a run-length picture with its runs as they
    // are); empty for an empty CDib.
    std::vector<uint8_t> Write() const;
    // Written into an open file: the bytes written (0 for an empty CDib).
    size_t Write(CFile& file) const;
    bool WriteFile(const WCHAR* path) const;
    // Writes the bitmap as a BMP file when the archive is storing, else
    // reads one.
    void Serialize(CArchive& ar);
    // Draws the source rectangle into the destination rectangle; scan lines drawn.
    int Paint(HDC dc, const RECT& destination, const RECT& source) const;
    // Draws the whole picture left-right reversed at (x, y), as a device
    // context with a right-to-left layout shows it; scan lines drawn.
    int PaintMirrored(HDC dc, int x, int y) const;

    int GetWidth() const;
    int GetHeight() const;  // rows, whatever the direction
    bool IsTopDown() const;
    int GetBitCount() const;
    // BI_RGB, BI_RLE8, BI_RLE4 or BI_BITFIELDS.
    DWORD GetCompression() const;
    int GetNumColors() const;
    int GetPaletteSize() const { return 4 * GetNumColors(); }
    bool IsValid() const { return !header_.empty(); }
    // The colour table as a palette (0x00RRGGBB); empty for true-colour pictures.
    const std::vector<uint32_t>& GetPalette() const { return palette_; }
    // The palette object made from the colour table; no handle for
    // true-colour pictures.
    const CPalette& GetPaletteObject() const { return paletteObject_; }
    // The colour of a pixel (0x00RRGGBB), rows counted from the top.
    uint32_t PixelAt(int x, int y) const;

private:
    bool CreatePalette();
    const BITMAPINFOHEADER& Info() const { return *reinterpret_cast<const BITMAPINFOHEADER*>(header_.data()); }
    size_t RowBytes() const;
    bool IsRunLength() const;
    // The rows as drawn: the file's rows, or a run-length picture's decoded.
    const std::vector<uint8_t>& Rows() const { return IsRunLength() ? decoded_ : bits_; }

    std::vector<uint8_t> header_;  // information header and colour table
    std::vector<uint8_t> bits_;    // the pixel block as the file holds it
    std::vector<uint8_t> decoded_;     // a run-length picture's rows, bottom-up
    std::vector<uint8_t> drawHeader_;  // its header as for those rows (BI_RGB)
    std::string error_;
    std::vector<uint32_t> palette_;
    CPalette paletteObject_;
};
