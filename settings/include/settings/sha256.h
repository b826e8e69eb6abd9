// SHA-256 (FIPS 180-4), fed in pieces: the digest a form file's maker
// writes into it and its readers compare (settings/formcheck.h).
//
// Header-only: the settings core, both renderers and the spool-record
// interpreter that writes form files use the same one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace rxform {

// Hashes a byte stream by folding each full 64-byte block into eight 32-bit state words. Add
// compresses whole blocks straight from the caller's memory and keeps only the remainder, so used_
// stays within 0 to 63 between calls. Finish pads through Add itself and then writes out the
// state; FinishHex goes through Finish, so a message can end with one or the other, not both.
class Sha256 {
public:
    Sha256() { Reset(); }

    void Reset() {
        static constexpr uint32_t kInit[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                              0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
        std::memcpy(h_, kInit, sizeof h_);
        bits_ = 0;
        used_ = 0;
    }

    void Add(const uint8_t* p, size_t n) {
        // Counted before n is reduced or the early return is taken; the padding needs the whole
        // message length, in bits.
        bits_ += static_cast<uint64_t>(n) * 8;
        if (used_ > 0) {
            // With 60 bytes held and n = 10, take is 4: that completes the block, and the other 6
            // bytes start the next one.
            const size_t take = n < 64 - used_ ? n : 64 - used_;
            std::memcpy(block_ + used_, p, take);
            used_ += take;
            p += take;
            n -= take;
            // Without this return the copy at the end would run with n = 0 and reset used_, losing
            // the held bytes.
            if (used_ < 64) return;
            Block(block_);
            used_ = 0;
        }
        for (; n >= 64; p += 64, n -= 64) Block(p);
        std::memcpy(block_, p, n);
        used_ = n;
    }

    // The 32 bytes of the digest; the object is used up (Reset to reuse it).
    void Finish(uint8_t out[32]) {
        // Saved first, because adding the padding advances bits_ too.
        const uint64_t bits = bits_;
        static const uint8_t kPad[64] = {0x80};
        // Pads to 56 bytes modulo 64, leaving room for the 8-byte length. The 0x80 marker is
        // needed even when 56 bytes are held, so that case adds 64, the most kPad has to supply; 3
        // held bytes add 53.
        Add(kPad, used_ < 56 ? 56 - used_ : 120 - used_);
        uint8_t length[8];
        for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
        // Completes the block exactly, so Add compresses it and h_ is final.
        Add(length, 8);
        for (int i = 0; i < 8; ++i)
            for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<uint8_t>(h_[i] >> (24 - 8 * k));
    }

    // The digest as 64 lower-case hexadecimal digits and a terminating zero.
    void FinishHex(char out[65]) {
        uint8_t d[32];
        Finish(d);
        static const char kHex[] = "0123456789abcdef";
        for (int i = 0; i < 32; ++i) {
            out[2 * i] = kHex[d[i] >> 4];
            out[2 * i + 1] = kHex[d[i] & 0x0F];
        }
        out[64] = 0;
    }

private:
    // n must be 1 to 31; 0 would shift by 32, which is undefined.
    static uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

    void Block(const uint8_t* p) {
        static constexpr uint32_t k[64] = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
            0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
            0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
            0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
            0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
            0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
            0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
        uint32_t w[64];
        // Big-endian whatever the host's byte order.
        for (int i = 0; i < 16; ++i)
            w[i] = static_cast<uint32_t>(p[4 * i]) << 24 | static_cast<uint32_t>(p[4 * i + 1]) << 16 |
                   static_cast<uint32_t>(p[4 * i + 2]) << 8 | p[4 * i + 3];
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
        for (int i = 0; i < 64; ++i) {
            const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            // Shifted from h downwards so that each variable takes its neighbour's old value.
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // Added to the previous state, not stored over it, which chains the blocks.
        h_[0] += a, h_[1] += b, h_[2] += c, h_[3] += d, h_[4] += e, h_[5] += f, h_[6] += g, h_[7] += h;
    }

    uint32_t h_[8];
    uint64_t bits_;
    uint8_t block_[64];
    size_t used_;
};

}  // namespace rxform
