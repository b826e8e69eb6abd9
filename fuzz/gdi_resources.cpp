// Module images read by EngFindResource: resource tables and ELF objects
// with a ".rxres" section. Any input gives a resource inside the image or
// none.
#include <cstdint>
#include <cstdlib>

#include "gdiint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint32_t probes[][2] = {{259, 1}, {260, 7}, {6, 1}, {0, 0}};
    for (const auto& pr : probes) {
        uint32_t got = 0;
        const void* p = rx::gdi::ResourceInImage(data, size, pr[0], pr[1], &got);
        if (!p) continue;
        auto* b = static_cast<const uint8_t*>(p);
        if (b < data || b > data + size || got > static_cast<size_t>(data + size - b)) std::abort();
        uint8_t sum = 0;
        for (uint32_t i = 0; i < got; ++i) sum = static_cast<uint8_t>(sum ^ b[i]);
        volatile uint8_t sink = sum;
        (void)sink;
    }
    return 0;
}
