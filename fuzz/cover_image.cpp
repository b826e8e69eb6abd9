// The fax cover page's BMP reader over arbitrary files: it accepts only
// pictures whose header, colour table and bits lie inside the file, and
// what it accepts can be read whole.
#include <cstdint>
#include <cstring>

#include "cover_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rxpi::COVERIMAGE img;
    if (!rxpi::bParseCoverImage(data, size, &img)) return 0;
    if (img.cbBitsOffset + img.cbBits > size || img.info.size() < 40) __builtin_trap();
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < img.cbBits; ++i) sum = static_cast<uint8_t>(sum + data[img.cbBitsOffset + i]);
    return 0;
}
