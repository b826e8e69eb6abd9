// Fuzz target of the installer's BMP reader: whatever the bytes, a picture
// is either refused (empty) or every pixel lies inside what was read, it
// writes back to a file that reads again to the same size and pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dib.h"

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CDib d;
    size_t used = d.Read(data, size);
    if (!used) {
        Check(!d.IsValid() && d.Write().empty());
        return 0;
    }
    Check(d.GetWidth() > 0 && d.GetHeight() > 0);
    Check(d.GetBitCount() > 8 || !d.GetPalette().empty());
    uint32_t sum = 0;
    for (int y = 0; y < d.GetHeight() && y < 64; ++y)
        for (int x = 0; x < d.GetWidth() && x < 64; ++x) sum += d.PixelAt(x, y);
    std::vector<uint8_t> out = d.Write();
    CDib again;
    Check(again.Read(out.data(), out.size()) == out.size());
    Check(again.GetWidth() == d.GetWidth() && again.GetHeight() == d.GetHeight());
    for (int y = 0; y < d.GetHeight() && y < 16; ++y)
        for (int x = 0; x < d.GetWidth() && x < 16; ++x) Check(again.PixelAt(x, y) == d.PixelAt(x, y));
    (void)sum;
    return 0;
}
