// UTF-8 conversion of the NT 4.0 graphics image (no Win32 code pages in a
// kernel image).
#include <cstring>

#include "nt4/frontnt4.h"
#include "nt4/krt.h"
#include "rx/winddi.h"

namespace rx::nt4 {

// Turns null-ended UTF-16 text into null-ended UTF-8 and returns a byte count that includes the
// null. The text is encoded in full into an engine pool buffer, then copied out up to
// destinationSize; without a destination only the count comes back. Null or empty text, text too
// long to count in an int, and a failed allocation all give 0. iWideToUtf8Nt4 is the same
// conversion behind an enable switch.
int iUtf8EncodeNt4(const WCHAR* text, int ignoredSize, BYTE* destination, int destinationSize) {
    (void)ignoredSize;
    std::size_t n = text ? krt::wcslen(text) : 0;
    // The largest n let through, 715827881, needs 3 * n + 1 = 2147483644 bytes, which still fits
    // an int.
    if (n == 0 || n > 0x7FFFFFFF / 3 - 1) return 0;
    // Three bytes per unit is the worst case: a surrogate pair makes four bytes out of two units.
    BYTE* out = static_cast<BYTE*>(EngAllocMem(0, static_cast<ULONG>(3 * n + 1), kPoolTagDhvd));
    if (!out) return 0;
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The ++i consumes the low half,
            // which would otherwise come round again as a lone surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // a lone surrogate
        }
        if (c <= 0x7F) {
            out[k++] = static_cast<BYTE>(c);
        } else if (c <= 0x7FF) {
            out[k++] = static_cast<BYTE>(0xC0 | (c >> 6));
            out[k++] = static_cast<BYTE>(0x80 | (c & 0x3F));
        } else if (c <= 0xFFFF) {
            out[k++] = static_cast<BYTE>(0xE0 | (c >> 12));
            out[k++] = static_cast<BYTE>(0x80 | ((c >> 6) & 0x3F));
            out[k++] = static_cast<BYTE>(0x80 | (c & 0x3F));
        } else {
            out[k++] = static_cast<BYTE>(0xF0 | (c >> 18));
            out[k++] = static_cast<BYTE>(0x80 | ((c >> 12) & 0x3F));
            out[k++] = static_cast<BYTE>(0x80 | ((c >> 6) & 0x3F));
            out[k++] = static_cast<BYTE>(0x80 | (c & 0x3F));
        }
    }
    out[k++] = 0;
    int count = static_cast<int>(k);
    if (destination && destinationSize > 0) {
        count = count < destinationSize ? count : destinationSize;
        std::memcpy(destination, out, static_cast<std::size_t>(count));
    }
    EngFreeMem(out);
    return count;
}

int iWideToUtf8Nt4(const WCHAR* text, BOOL enable, BYTE* destination, int destinationSize) {
    if (!text || !enable) return 0;
    return iUtf8EncodeNt4(text, static_cast<int>(krt::wcslen(text) * 2 + 2), destination, destinationSize);
}

}  // namespace rx::nt4
