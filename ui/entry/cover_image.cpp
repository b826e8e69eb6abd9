/*
 * Checks a BMP file held in memory and describes it in a uniform shape. Fields from a 12-byte or a
 * longer header are read into the same locals, and the end of the color table, the row stride and
 * the pixel size are computed from them and compared with the buffer size. The output is written
 * only after all checks have passed, so a rejected image leaves it untouched. The info block is a
 * new copy with a 40-byte header, while the pixels stay in the caller's buffer and are given by
 * offset and length.
 */
#include "cover_image.h"

#include <cstring>

namespace rxpi {

namespace {

// Copied with memcpy because the info header starts at offset 14, so its 4-byte fields are not
// aligned in the file.
uint32_t U32(const BYTE* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t U16(const BYTE* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

constexpr size_t kFileHeader = 14;
constexpr uint32_t kCoreHeader = 12, kInfoHeader = 40;
constexpr int64_t kMaxSide = 1 << 16;

}  // namespace

bool bParseCoverImage(const BYTE* data, size_t size, COVERIMAGE* out) {
    if (!data || !out || size < kFileHeader + kCoreHeader || data[0] != 'B' || data[1] != 'M') return false;
    const BYTE* h = data + kFileHeader;
    const size_t rest = size - kFileHeader;
    const uint32_t hs = U32(h);
    int64_t width, height;
    uint32_t bpp, compression = 0, used = 0;
    if (hs == kCoreHeader) {
        width = U16(h + 4);
        height = U16(h + 6);
        if (U16(h + 8) != 1) return false;
        bpp = U16(h + 10);
    } else if (hs >= kInfoHeader && hs <= rest) {
        int32_t w, ht;
        std::memcpy(&w, h + 4, 4);
        std::memcpy(&ht, h + 8, 4);
        width = w;
        height = ht;
        if (U16(h + 12) != 1) return false;
        bpp = U16(h + 14);
        compression = U32(h + 16);
        used = U32(h + 32);
    } else {
        return false;
    }
    // A negative height is accepted, since it marks rows stored top to bottom; only its magnitude
    // is limited.
    if (width <= 0 || height == 0 || width > kMaxSide || height > kMaxSide || height < -kMaxSide) return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    // Masks after a 40-byte header for 16 and 32 bits with BI_BITFIELDS.
    size_t masks = 0;
    if (compression == 3 && (bpp == 16 || bpp == 32))
        masks = hs == kInfoHeader ? 12 : 0;
    else if (compression != 0)
        return false;
    uint32_t colors = used;
    if (colors == 0) colors = bpp == 1 ? 2 : bpp == 4 ? 16 : bpp == 8 ? 256 : 0;
    if (colors > 256 || (bpp <= 8 && colors > (1u << bpp))) return false;
    const size_t entry = hs == kCoreHeader ? 3 : 4;
    // For an 8-bit image with a 40-byte header and a full table this is 14 + 40 + 256 * 4 = 1078.
    const size_t tableEnd = kFileHeader + hs + masks + static_cast<size_t>(colors) * entry;
    if (tableEnd > size) return false;
    size_t bitsOffset = U32(data + 10);
    if (bitsOffset == 0)
        bitsOffset = tableEnd;
    else if (bitsOffset < tableEnd)
        return false;
    // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, giving (271 / 32) * 4 = 32
    // bytes.
    const uint64_t stride = ((static_cast<uint64_t>(width) * bpp + 31) / 32) * 4;
    const uint64_t rows = static_cast<uint64_t>(height < 0 ? -height : height);
    const uint64_t bits = stride * rows;
    // The offset is tested first so that the subtraction cannot wrap.
    if (bitsOffset > size || bits > size - bitsOffset) return false;

    out->lWidth = static_cast<LONG>(width);
    out->lHeight = static_cast<LONG>(height);
    out->wBitCount = static_cast<WORD>(bpp);
    out->cbBitsOffset = bitsOffset;
    out->cbBits = static_cast<size_t>(bits);
    out->info.assign(kInfoHeader + masks + static_cast<size_t>(colors) * 4, 0);
    BYTE* o = out->info.data();
    const int32_t w32 = static_cast<int32_t>(width), h32 = static_cast<int32_t>(height);
    const uint32_t size40 = kInfoHeader;
    const uint16_t planes = 1, bits16 = static_cast<uint16_t>(bpp);
    std::memcpy(o, &size40, 4);
    std::memcpy(o + 4, &w32, 4);
    std::memcpy(o + 8, &h32, 4);
    std::memcpy(o + 12, &planes, 2);
    std::memcpy(o + 14, &bits16, 2);
    std::memcpy(o + 16, &compression, 4);
    std::memcpy(o + 32, &colors, 4);
    if (masks) std::memcpy(o + kInfoHeader, h + hs, masks);
    const BYTE* table = h + hs + masks;
    // Three color bytes are copied per entry, which widens 3-byte entries to 4; the fourth byte
    // stays 0 from the assign.
    for (uint32_t i = 0; i < colors; ++i) std::memcpy(o + kInfoHeader + masks + 4 * i, table + entry * i, 3);
    return true;
}

}  // namespace rxpi
