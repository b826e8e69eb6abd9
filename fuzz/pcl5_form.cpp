// Fuzz target of the PCL 5e renderer's reading of a form file (a PCL macro
// of raster graphics, rectangles and whatever else a file holds) onto the
// one-bit page that goes into each cell of a laid-out sheet. The first byte
// chooses the page's resolution and size; the rest is the file. Whatever
// it holds, the reading stays within the page and its own buffers, ends,
// and touches no byte beyond the page's rows.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzzroot.h"
#include "pcl5e/pcl5api.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const LONG kDpi[] = {300, 600, 1200, 150};
    const LONG dpi = kDpi[data[0] & 3];
    const LONG cx = 8 + (data[0] >> 2) * 7, cy = 5 + (data[0] >> 3) * 11;
    const LONG delta = (cx + 31) / 32 * 4;
    // One guard row after the page: it must stay as it was.
    std::vector<BYTE> bits(static_cast<size_t>(delta) * static_cast<size_t>(cy + 1), 0xFF);
    const BOOL ok = bReadFormRaster(data + 1, static_cast<DWORD>(size - 1), dpi, bits.data(), cx, cy, delta);
    fuzzsupport::Check(ok == TRUE);
    for (size_t i = static_cast<size_t>(delta) * static_cast<size_t>(cy); i < bits.size(); ++i)
        fuzzsupport::Check(bits[i] == 0xFF);
    // Bits past the page's width in its last byte are padding: never inked.
    for (LONG y = 0; y < cy; ++y)
        for (LONG x = cx; x < delta * 8; ++x)
            fuzzsupport::Check((bits[static_cast<size_t>(y * delta + x / 8)] & (0x80 >> (x % 8))) != 0);
    return 0;
}
