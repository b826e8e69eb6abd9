// The program's step icons of the install progress dialog, 16 x 16 pixels:
// 145 a step done (a green disc with a white tick), 146 the step in
// progress (an orange arrow). They live in the program's resource table.
#include <array>
#include <cstdint>

#include "rx/rxres.h"

namespace {

constexpr int kSide = 16;
constexpr uint32_t kDibSize = 40 + kSide * kSide * 4 + kSide * 4;  // header, colour rows, AND mask
constexpr uint32_t kGroupSize = 24;                                 // 20 bytes, padded to 8
constexpr uint32_t kTableSize = 16 + 4 * 16 + 2 * (kGroupSize + kDibSize);
static_assert(kDibSize % 8 == 0 && kTableSize % 8 == 0);

struct Writer {
    std::array<unsigned char, kTableSize> b{};
    uint32_t at = 0;
    constexpr void U8(uint32_t v) { b[at++] = static_cast<unsigned char>(v); }
    constexpr void U16(uint32_t v) { U8(v & 0xFF), U8(v >> 8); }
    constexpr void U32(uint32_t v) { U16(v & 0xFFFF), U16(v >> 16); }
};

// 0 transparent, else the colour 0xRRGGBB of the pixel (x, y from the top).
constexpr uint32_t DonePixel(int x, int y) {
    const int dx = 2 * x - 15, dy = 2 * y - 15;
    if (dx * dx + dy * dy > 15 * 15) return 0;
    // The tick: a short stroke down to (6, 11), a long one up to (12, 4).
    const bool shortStroke = x >= 3 && x <= 6 && (y - x == 5 || y - x == 4);
    const bool longStroke = x >= 6 && x <= 12 && (x + y == 17 || x + y == 16);
    return shortStroke || longStroke ? 0xFFFFFF : 0x1E9B34;
}

constexpr uint32_t BusyPixel(int x, int y) {
    // A right-pointing arrow: a shaft and a triangular head.
    const bool shaft = y >= 6 && y <= 9 && x >= 1 && x <= 8;
    const int half = 15 - x;  // the head narrows towards the tip at x = 15
    const bool head = x >= 8 && x <= 15 && y >= 8 - half && y <= 7 + half;
    return shaft || head ? 0xF08C14 : 0;
}

constexpr void Group(Writer& w, uint32_t imageId) {
    w.U16(0), w.U16(1), w.U16(1);                          // reserved, icon, one entry
    w.U8(kSide), w.U8(kSide), w.U8(0), w.U8(0);           // size, colours, reserved
    w.U16(1), w.U16(32), w.U32(kDibSize), w.U16(imageId);  // planes, bits, size, image id
    w.U32(0);                                              // padding
}

template <typename F>
constexpr void Dib(Writer& w, F pixel) {
    w.U32(40), w.U32(kSide), w.U32(2 * kSide), w.U16(1), w.U16(32);
    for (int i = 0; i < 6; ++i) w.U32(0);
    for (int row = kSide - 1; row >= 0; --row)  // bottom-up
        for (int x = 0; x < kSide; ++x) {
            const uint32_t c = pixel(x, row);
            w.U8(c & 0xFF), w.U8((c >> 8) & 0xFF), w.U8(c >> 16), w.U8(c ? 0xFF : 0);
        }
    for (int row = kSide - 1; row >= 0; --row) {
        uint32_t bits = 0;
        for (int x = 0; x < kSide; ++x)
            if (!pixel(x, row)) bits |= 0x8000u >> x;
        w.U8(bits >> 8), w.U8(bits & 0xFF), w.U8(0), w.U8(0);
    }
}

constexpr std::array<unsigned char, kTableSize> BuildTable() {
    Writer w;
    for (char c : {'R', 'X', 'R', 'E', 'S', '0', '1', '\0'}) w.U8(static_cast<unsigned char>(c));
    w.U32(4), w.U32(kTableSize);
    const uint32_t first = 16 + 4 * 16, second = first + kGroupSize + kDibSize;
    w.U32(14), w.U32(145), w.U32(first), w.U32(20);  // RT_GROUP_ICON
    w.U32(3), w.U32(145), w.U32(first + kGroupSize), w.U32(kDibSize);
    w.U32(14), w.U32(146), w.U32(second), w.U32(20);
    w.U32(3), w.U32(146), w.U32(second + kGroupSize), w.U32(kDibSize);
    Group(w, 145);
    Dib(w, DonePixel);
    Group(w, 146);
    Dib(w, BusyPixel);
    return w.b;
}

}  // namespace

extern "C" {
alignas(8) RX_RESOURCE_SECTION const std::array<unsigned char, kTableSize> rx_step_icons = BuildTable();
}

// Referenced by the progress dialog, so that a program with the dialog
// carries the icons.
const void* StepIconTable() { return rx_step_icons.data(); }
