// The one-bit Letter page of text-like content that the raster benchmarks
// code: 600 dpi, 5100 x 6600 pixels, lines of glyph-like shapes (stems and
// bars from a small set of glyphs) in 100-row steps with 1-inch margins,
// ink = 1. Rows are `stride` bytes apart (at least 638).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

inline std::vector<uint8_t> MakeTextPage(size_t stride) {
    constexpr int kWidth = 5100, kHeight = 6600;
    std::vector<uint8_t> p(stride * kHeight, 0);
    std::mt19937 rng(5);
    constexpr int kGlyphs = 80, kCellW = 36, kCellH = 50;
    std::vector<std::vector<uint8_t>> glyphs(kGlyphs, std::vector<uint8_t>(kCellW * kCellH, 0));
    for (auto& g : glyphs) {
        for (int s = 0; s < 3; ++s) {
            int x0 = static_cast<int>(rng() % 24), y0 = static_cast<int>(rng() % 30);
            int w = 4 + static_cast<int>(rng() % (s == 0 ? 6 : 20)), h = 4 + static_cast<int>(rng() % 40);
            for (int y = y0; y < std::min(kCellH, y0 + h); ++y)
                for (int x = x0; x < std::min(kCellW - 4, x0 + w); ++x) g[y * kCellW + x] = 1;
        }
    }
    for (int top = 600; top + kCellH < kHeight - 600; top += 100) {
        for (int x = 600; x + kCellW < kWidth - 600; x += kCellW) {
            if (rng() % 7 == 0) continue;  // a space
            const auto& g = glyphs[rng() % kGlyphs];
            for (int gy = 0; gy < kCellH; ++gy)
                for (int gx = 0; gx < kCellW; ++gx)
                    if (g[gy * kCellW + gx]) {
                        const int px = x + gx;
                        p[static_cast<size_t>(top + gy) * stride + px / 8] |= static_cast<uint8_t>(0x80 >> (px % 8));
                    }
        }
    }
    return p;
}
