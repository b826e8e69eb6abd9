// The fax cover page's image: a BMP file read whole and checked against
// its own size before anything of it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rx/wintypes.h"

namespace rxpi {

// A BMP file's picture in the form the drawing calls take: a
// BITMAPINFOHEADER (40 bytes) with its RGBQUAD colour table, and where the
// bits lie in the file.
struct COVERIMAGE {
    LONG lWidth = 0;
    LONG lHeight = 0;            // as stored: negative for top-down rows
    WORD wBitCount = 0;
    std::vector<BYTE> info;      // BITMAPINFOHEADER + colour table
    size_t cbBitsOffset = 0;     // from the start of the file
    size_t cbBits = 0;           // rows x stride
};

// Parses a BMP file of size bytes: "BM", a 12-byte core header or an
// information header of at least 40 bytes, 1, 4, 8, 16, 24 or 32 bits per
// pixel, uncompressed (16 and 32 bits also with three masks), a colour
// table and bits that lie wholly inside the file. The bits are at the file
// header's offset when that is not 0, else after the header and the colour
// table (its count the header's used colours when set, else 2, 16 or 256
// for 1, 4 or 8 bits, 3 bytes an entry after a core header, 4 after an
// information header). FALSE for anything else: no image.
bool bParseCoverImage(const BYTE* data, size_t size, COVERIMAGE* out);

}  // namespace rxpi
