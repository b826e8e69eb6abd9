// A bitmap in memory in the layout of a BMP file without its 14-byte file
// header: the information header with its colour table, and the pixel
// rows. Reading checks the file against itself: a malformed picture leaves
// the CDib empty.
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
    // picture is malformed.
    size_t Read(const uint8_t* data, size_t size);
    size_t ReadFile(const WCHAR* path);
    // The same from the BMP file kept as a resource of type "DIB" with this
    // id in the module's resources; 0 (and empty) when there is none.
    size_t LoadResource(HINSTANCE instance, int id);
    // The bitmap as a BMP file; empty for an empty CDib.
    std::vector<uint8_t> Write() const;
    bool WriteFile(const WCHAR* path) const;
    // Draws the source rectangle into the destination rectangle; scan lines drawn.
    int Paint(HDC dc, const RECT& destination, const RECT& source) const;
    // Draws the whole picture left-right reversed at (x, y), as a device
    // context with a right-to-left layout shows it; scan lines drawn.
    int PaintMirrored(HDC dc, int x, int y) const;

    int GetWidth() const;
    int GetHeight() const;  // rows, whatever the direction
    bool IsTopDown() const;
    int GetBitCount() const;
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

    std::vector<uint8_t> header_;  // information header and colour table
    std::vector<uint8_t> bits_;
    std::vector<uint32_t> palette_;
    CPalette paletteObject_;
};
