// Fuzz target of the PCL XL renderer's reading of a form file (a PCL XL
// stream of one-bit images, or of anything else a file holds) onto the
// one-bit page that goes into each cell of a laid-out sheet. The first byte
// chooses the page's size; the rest is the file. Whatever it holds, the
// reading stays within the page and its own buffers, ends, and touches no
// byte beyond the page's rows nor a dot beyond its width.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzzroot.h"
#include "pclxl/xlrender.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const LONG cx = 8 + (data[0] & 0x0F) * 7, cy = 5 + (data[0] >> 4) * 11;
    const LONG delta = (cx + 31) / 32 * 4;
    // One guard row after the page: it must stay as it was.
    std::vector<BYTE> bits(static_cast<size_t>(delta) * static_cast<size_t>(cy + 1), 0xFF);
    XlReadFormRaster(data + 1, static_cast<DWORD>(size - 1), bits.data(), cx, cy, delta);
    for (size_t i = static_cast<size_t>(delta) * static_cast<size_t>(cy); i < bits.size(); ++i)
        fuzzsupport::Check(bits[i] == 0xFF);
    // Dots past the page's width in its rows are padding: never inked.
    for (LONG y = 0; y < cy; ++y)
        for (LONG x = cx; x < delta * 8; ++x)
            fuzzsupport::Check((bits[static_cast<size_t>(y * delta + x / 8)] & (0x80 >> (x % 8))) != 0);
    return 0;
}
