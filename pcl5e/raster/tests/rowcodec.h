// Test helpers for the raster codecs: independent decoders of PackBits,
// delta row and adaptive blocks, a sink that records the PCL bytes, and a
// tokenizer that replays such a stream into rows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "raster/rastercomp.h"

namespace rastertest {

using Bytes = std::vector<uint8_t>;

// PackBits: header n >= 0 copies n + 1 bytes; -127..-1 repeats the next
// byte 1 - n times; -128 is a no-op. nullopt on a truncated stream.
inline std::optional<Bytes> UnpackBits(const uint8_t* p, size_t n) {
    Bytes out;
    size_t i = 0;
    while (i < n) {
        int h = static_cast<int8_t>(p[i++]);
        if (h >= 0) {
            if (i + h + 1 > n) return std::nullopt;
            out.insert(out.end(), p + i, p + i + h + 1);
            i += h + 1;
        } else if (h != -128) {
            if (i >= n) return std::nullopt;
            out.insert(out.end(), static_cast<size_t>(1 - h), p[i++]);
        }
    }
    return out;
}

// Delta row against a seed of the row's width; nullopt when a command runs
// past the data or the row.
inline std::optional<Bytes> UndoDelta(const uint8_t* p, size_t n, const Bytes& seed) {
    Bytes row = seed;
    size_t i = 0, pos = 0;
    while (i < n) {
        uint8_t cmd = p[i++];
        size_t count = (cmd >> 5) + 1;
        size_t off = cmd & 31;
        if (off == 31) {
            for (;;) {
                if (i >= n) return std::nullopt;
                uint8_t e = p[i++];
                off += e;
                if (e != 255) break;
            }
        }
        pos += off;
        if (i + count > n || pos + count > row.size()) return std::nullopt;
        for (size_t k = 0; k < count; ++k) row[pos + k] = p[i + k];
        i += count;
        pos += count;
    }
    return row;
}

// Records what the block writer sends as PCL bytes.
struct PclSink {
    std::string bytes;
    int failAfter = -1;  // fail the n-th callback (0-based), -1 never
    int calls = 0;
    RASTERSINK sink{};

    PclSink() {
        sink.pdev = this;
        sink.pfnCompressionMethod = [](PVOID p, INT m) { return static_cast<PclSink*>(p)->Cmd("\x1b*b" + std::to_string(m) + "M"); };
        sink.pfnTransferByRow = [](PVOID p, INT n) { return static_cast<PclSink*>(p)->Cmd("\x1b*b" + std::to_string(n) + "W"); };
        sink.pfnWrite = [](PVOID p, const BYTE* b, DWORD n) {
            auto* s = static_cast<PclSink*>(p);
            if (!s->Step()) return FALSE;
            s->bytes.append(reinterpret_cast<const char*>(b), n);
            return TRUE;
        };
        sink.pfnEndRaster = [](PVOID p) -> INT { return static_cast<PclSink*>(p)->Cmd("\x1b*rB") ? 1 : 0; };
    }
    bool Step() { return failAfter < 0 || calls++ != failAfter; }
    BOOL Cmd(const std::string& s) {
        if (!Step()) return FALSE;
        bytes += s;
        return TRUE;
    }
};

struct Transfer {
    int method;
    Bytes data;
};

// Splits a recorded stream into its transfers; nullopt on anything that
// is not `ESC*b#M`, `ESC*b#W` + data or a final `ESC*rB`.
struct ParsedStream {
    std::vector<Transfer> transfers;
    bool ended = false;
};
inline std::optional<ParsedStream> Tokenize(const std::string& s) {
    ParsedStream out;
    int method = 0;
    size_t i = 0;
    while (i < s.size()) {
        if (out.ended) return std::nullopt;
        if (s.compare(i, 4, "\x1b*rB") == 0) {
            out.ended = true;
            i += 4;
            continue;
        }
        if (s.compare(i, 3, "\x1b*b") != 0) return std::nullopt;
        i += 3;
        size_t j = i;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
        if (j == i || j >= s.size()) return std::nullopt;
        long v = std::stol(s.substr(i, j - i));
        char term = s[j];
        i = j + 1;
        if (term == 'M') {
            method = static_cast<int>(v);
        } else if (term == 'W') {
            if (i + v > s.size()) return std::nullopt;
            out.transfers.push_back({method, Bytes(s.begin() + i, s.begin() + i + v)});
            i += v;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// Replays the transfers into rows of `width` bytes, starting from a zero
// seed. Decoded rows must have exactly the width. nullopt on a bad entry.
inline std::optional<std::vector<Bytes>> Replay(const ParsedStream& ps, size_t width, std::string* why = nullptr) {
    std::vector<Bytes> rows;
    Bytes seed(width, 0);
    auto fail = [&](const std::string& w) {
        if (why) *why = w;
        return std::nullopt;
    };
    auto put = [&](int coding, const uint8_t* p, size_t n) -> bool {
        std::optional<Bytes> row;
        if (coding == 0) row = Bytes(p, p + n);
        else if (coding == 2) row = UnpackBits(p, n);
        else if (coding == 3) row = UndoDelta(p, n, seed);
        else return false;
        if (!row || row->size() != width) return false;
        rows.push_back(*row);
        seed = *row;
        return true;
    };
    for (const Transfer& t : ps.transfers) {
        if (t.method != 5) {
            if (!put(t.method, t.data.data(), t.data.size())) return fail("bad row of method " + std::to_string(t.method));
            continue;
        }
        if (t.data.size() >= RASTER_BLOCKCAP) return fail("block of " + std::to_string(t.data.size()) + " bytes");
        size_t i = 0;
        while (i < t.data.size()) {
            if (i + 3 > t.data.size()) return fail("truncated entry header");
            int coding = t.data[i];
            size_t n = static_cast<size_t>(t.data[i + 1]) << 8 | t.data[i + 2];
            i += 3;
            if (coding == 5) {
                if (n == 0) return fail("empty duplicate entry");
                for (size_t k = 0; k < n; ++k) rows.push_back(seed);
                continue;
            }
            if (i + n > t.data.size()) return fail("entry runs past the block");
            if (coding == 3 && n == 0) return fail("empty delta entry in a block");
            if (!put(coding, t.data.data() + i, n)) return fail("bad entry of coding " + std::to_string(coding));
            i += n;
        }
    }
    return rows;
}

}  // namespace rastertest
