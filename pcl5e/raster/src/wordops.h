// Word-at-a-time byte scanning used by the row encoders: bit masks of a row
// (byte equals its successor, byte differs from the seed) built sixteen
// bytes at a time, and scans over such masks.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rxraster {

inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;  // little-endian: byte 0 is the lowest
}

inline void Store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, sizeof v); }

// Words of a bit mask over n positions (one spare word, zero).
constexpr uint32_t MaskWords(uint32_t n) { return (n + 63) / 64 + 1; }

// Bit i: p[i] == p[i + 1], for i < n - 1; every other bit 0.
inline void RepeatMask(const uint8_t* p, uint32_t n, uint64_t* m) {
    const uint32_t words = MaskWords(n);
    std::memset(m, 0, words * sizeof(uint64_t));
    uint32_t i = 0;
#if defined(__SSE2__)
    auto chunk = [p](uint32_t at) -> uint64_t {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 1));
        return static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
    };
    for (; i + 65 <= n; i += 64) m[i >> 6] = chunk(i) | chunk(i + 16) << 16 | chunk(i + 32) << 32 | chunk(i + 48) << 48;
    for (; i + 17 <= n; i += 16) m[i >> 6] |= chunk(i) << (i & 63);
#endif
    for (; i + 1 < n; ++i)
        if (p[i] == p[i + 1]) m[i >> 6] |= uint64_t{1} << (i & 63);
}

// Bit i: a[i] != b[i], for i < n.
inline void DiffMask(const uint8_t* a, const uint8_t* b, uint32_t n, uint64_t* m) {
    const uint32_t words = MaskWords(n);
    std::memset(m, 0, words * sizeof(uint64_t));
    uint32_t i = 0;
#if defined(__SSE2__)
    auto chunk = [a, b](uint32_t at) -> uint64_t {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
        __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
        return static_cast<uint16_t>(~_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
    };
    for (; i + 64 <= n; i += 64) m[i >> 6] = chunk(i) | chunk(i + 16) << 16 | chunk(i + 32) << 32 | chunk(i + 48) << 48;
    for (; i + 16 <= n; i += 16) m[i >> 6] |= chunk(i) << (i & 63);
#endif
    for (; i < n; ++i)
        if (a[i] != b[i]) m[i >> 6] |= uint64_t{1} << (i & 63);
}

// The 64 mask bits from position pos on (bit 0 = position pos).
inline uint64_t BitsFrom(const uint64_t* m, uint32_t pos) {
    const uint32_t w = pos >> 6, sh = pos & 63;
    uint64_t v = m[w] >> sh;
    if (sh) v |= m[w + 1] << (64 - sh);
    return v;
}

// First position p in [from, to) whose bit equals `set`, or `to`.
inline uint32_t NextBit(const uint64_t* m, uint32_t from, uint32_t to, bool set) {
    uint32_t pos = from;
    while (pos < to) {
        uint64_t v = BitsFrom(m, pos);
        if (!set) v = ~v;
        if (v) {
            uint32_t at = pos + static_cast<uint32_t>(__builtin_ctzll(v));
            return at < to ? at : to;
        }
        pos += 64;
    }
    return to;
}

}  // namespace rxraster
