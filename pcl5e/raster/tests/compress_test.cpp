// Raster compression: exact codes of the row encoders, round trips through
// independent decoders (ours and libtiff's PackBits), the adaptive block
// writer, and the limits of its buffers.
#include <tiffio.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "raster/rastercomp.h"
#include "rowcodec.h"

using namespace rastertest;

namespace {

// ---- reference encoders, written straight from the coding rules --------------------

Bytes RefPackBits(const Bytes& s, bool invert = false) {
    // Each pass codes one segment, looking at no more than 128 bytes ahead, so longer runs are
    // split: 130 equal bytes become a run of 128 (0x81) and a run of 2 (0xFF).
    Bytes out;
    size_t pos = 0;
    while (pos < s.size()) {
        size_t r = std::min<size_t>(s.size() - pos, 128);
        const uint8_t* p = s.data() + pos;
        int h;
        // A lone last byte is a literal with header 0. It is handled first because the test below
        // reads p[1], which would lie past the row.
        if (r == 1) {
            h = 0;
        } else if (p[0] == p[1]) {
            // Here i counts equal neighbours, one less than the run length, and its negative is
            // the header: 0 0 0 gives i = 2 and byte 0xFE. A full window gives -127, so -128 never
            // appears.
            size_t i = 0;
            while (i < r - 1 && p[i] == p[i + 1]) ++i;
            h = -static_cast<int>(i);
        } else {
            // A literal stops just before the first equal pair, leaving the pair to the next pass
            // as a run. For 1 2 2 3 the pair is found at i = 1, so h = 0 and one byte is copied.
            // Since p[0] differs from p[1], i is at least 1 when a pair is found and h cannot turn
            // negative.
            size_t i = 0;
            bool found = false;
            for (; i < r - 1; ++i) {
                if (p[i] == p[i + 1]) {
                    found = true;
                    break;
                }
            }
            // Without a pair the whole window is the literal, so the header is r - 1, at most 127.
            h = found ? static_cast<int>(i) - 1 : static_cast<int>(r) - 1;
        }
        out.push_back(static_cast<uint8_t>(h));
        if (h < 0) {
            // Inversion touches data bytes alone. Segments are found on the original bytes, so
            // both forms have the same headers and the same length.
            out.push_back(invert ? static_cast<uint8_t>(~p[0]) : p[0]);
            pos += 1 - h;
        } else {
            for (int k = 0; k <= h; ++k) out.push_back(invert ? static_cast<uint8_t>(~p[k]) : p[k]);
            pos += h + 1;
        }
    }
    return out;
}

// Two positions drive the coding: k is the length of the changed run still pending, and e is the
// position just after the last run sent. Offsets are counted from e, not from the start of the
// row.
Bytes RefDelta(const Bytes& row, const Bytes& seed, bool invert = false) {
    Bytes out;
    size_t k = 0, e = 0;
    auto emit = [&](size_t first, size_t count) {
        size_t off = first - e;
        // The command byte holds count - 1 in its top three bits and the offset in the low five.
        // The value 31 there announces extension bytes, so 30 is the largest offset that fits
        // directly.
        if (off <= 30) {
            out.push_back(static_cast<uint8_t>(((count - 1) << 5) | off));
        } else {
            out.push_back(static_cast<uint8_t>(((count - 1) << 5) | 31));
            size_t rem = off - 31;
            // A 255 means another extension byte follows, so the list must end with a byte below
            // 255, even if it is 0. Offset 286 leaves 286 - 31 = 255 and is sent as 255, 0.
            while (rem >= 255) {
                out.push_back(255);
                rem -= 255;
            }
            out.push_back(static_cast<uint8_t>(rem));
        }
        for (size_t j = 0; j < count; ++j) out.push_back(invert ? static_cast<uint8_t>(~row[first + j]) : row[first + j]);
    };
    for (size_t i = 0; i < row.size(); ++i) {
        if (row[i] != seed[i]) {
            // Three bits hold counts up to 8, so a longer change is cut here. The next changed
            // byte then starts a new command with offset 0, because e moves to i + 1.
            if (++k == 8) {
                emit(i - 7, 8);
                e = i + 1;
                k = 0;
            }
        } else if (k > 0) {
            emit(i - k, k);
            e = i;
            k = 0;
        }
    }
    // A change reaching the end of the row has no equal byte after it to flush it. Equal bytes at
    // the end produce no output, so a row equal to its seed gives an empty result.
    if (k > 0) emit(row.size() - k, k);
    return out;
}

// ---- the table of rows ---------------------------------------------------------------

struct RowCase {
    // Shown in failure traces, and also compared in the PackBits round trip to pick out the
    // "pairs" row.
    const char* name;
    size_t pixels;  // row width in pixels; bytes = (pixels + 7) / 8, unused bits 0
    int rows;
    // Called once per byte, left to right and row by row, with one generator shared by all rows of
    // the case.
    std::function<uint8_t(int row, size_t i, std::mt19937& rng)> byte;
};

// The same case and seed give the same rows on each call, so the separate tests work on identical
// data.
std::vector<Bytes> MakeRows(const RowCase& c, uint32_t seed = 1) {
    std::mt19937 rng(seed);
    size_t width = (c.pixels + 7) / 8;
    std::vector<Bytes> rows;
    for (int r = 0; r < c.rows; ++r) {
        Bytes row(width);
        for (size_t i = 0; i < width; ++i) row[i] = c.byte(r, i, rng);
        // Clears the unused low bits: 9 pixels leave one used bit in the last byte, and the mask
        // is 0x80. Whole-byte widths must skip this, since a shift by 8 would give mask 0 and wipe
        // the last byte.
        if (c.pixels % 8) row.back() &= static_cast<uint8_t>(0xFF << (8 - c.pixels % 8));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Runs of 1 to 300 equal bytes, then literals of up to 130 distinct bytes.
uint8_t LongRuns(int r, size_t i, std::mt19937&) {
    // The lengths sit around 128 and 256, where a run needs one more segment, with very short runs
    // mixed in.
    static const size_t lens[] = {1, 2, 3, 127, 128, 129, 130, 255, 256, 257, 300};
    // The function keeps no state between calls, so it walks from the start of the row, taking off
    // one run and one 130-byte literal at a time until i falls inside one. After the last length
    // it begins again with the first.
    size_t pos = i, k = 0;
    for (;; k = (k + 1) % std::size(lens)) {
        if (pos < lens[k]) return static_cast<uint8_t>(0x11 * (k + 1) + r);
        pos -= lens[k];
        if (pos < 130) return static_cast<uint8_t>(pos * 7 + 1);  // never two equal neighbours
        pos -= 130;
    }
}

const std::vector<RowCase>& Cases() {
    // The order of entries matters: TiffPackBitsAndPackDataAreTheSameEncoder takes entry 5,
    // "longest_runs", by index.
    static const std::vector<RowCase> cases = {
        {"empty", 5100, 6, [](int, size_t, std::mt19937&) -> uint8_t { return 0; }},
        {"all_ink", 5100, 6, [](int, size_t, std::mt19937&) -> uint8_t { return 0xFF; }},
        {"alternating", 5100, 6,
         [](int r, size_t i, std::mt19937&) -> uint8_t { return ((i + r) & 1) ? 0x55 : 0xAA; }},
        {"alternating_pixels", 1003, 5, [](int, size_t, std::mt19937&) -> uint8_t { return 0xAA; }},
        {"repeated", 2000, 8,
         [](int, size_t i, std::mt19937&) -> uint8_t { return static_cast<uint8_t>(i * 37 ^ (i >> 3)); }},
        {"longest_runs", 8 * 4000, 4, LongRuns},
        {"pairs", 8 * 999, 3,
         [](int, size_t i, std::mt19937&) -> uint8_t {
             // x y y x' y' y' ...: PackBits' worst case, a third longer.
             return static_cast<uint8_t>(2 * (i / 3) + (i % 3 ? 1 : 0));
         }},
        {"one_pixel", 1, 5, [](int r, size_t, std::mt19937&) -> uint8_t { return r & 1 ? 0x80 : 0; }},
        {"width_7", 7, 9, [](int, size_t, std::mt19937& g) -> uint8_t { return static_cast<uint8_t>(g()); }},
        {"width_9", 9, 9, [](int, size_t, std::mt19937& g) -> uint8_t { return static_cast<uint8_t>(g()); }},
        {"width_17", 17, 9, [](int, size_t, std::mt19937& g) -> uint8_t { return static_cast<uint8_t>(g()); }},
        {"width_5099", 5099, 6, [](int, size_t, std::mt19937& g) -> uint8_t { return static_cast<uint8_t>(g() & g()); }},
        {"photo", 4803, 6, [](int, size_t, std::mt19937& g) -> uint8_t { return static_cast<uint8_t>(g()); }},
        {"text", 5100, 12,
         [](int r, size_t i, std::mt19937& g) -> uint8_t {
             // Rows 0, 5 and 10 stay blank, and the others have ink in 9 of every 97 bytes. The
             // 0x18 keeps an ink byte from being 0.
             return (i % 97 < 9 && r % 5 != 0) ? static_cast<uint8_t>(g() | 0x18) : 0;
         }},
        {"sparse_changes", 4000, 8,
         [](int r, size_t i, std::mt19937&) -> uint8_t {
             // A few far-apart bytes change from row to row: long offsets.
             return (i == 3 || i == 300 || i == 2000 || i == 3999) ? static_cast<uint8_t>(r * 11) : 0x0F;
         }},
    };
    return cases;
}

Bytes Pack(const Bytes& row, bool invert = false) {
    // The buffer is made for the worst case and then cut to the length the encoder returns. The
    // two calls below take the source before the destination, the reverse of DeltaRowCompress and
    // Tiff_PackBits.
    Bytes out(PACKBITS_MAXOUT(row.size()) + 1);
    DWORD n = invert ? TIFFofPackBitsInvert(row.data(), out.data(), static_cast<DWORD>(row.size()))
                     : TIFFofPackBits(row.data(), out.data(), static_cast<DWORD>(row.size()));
    out.resize(n);
    return out;
}

Bytes Delta(const Bytes& row, const Bytes& seed, bool invert = false) {
    Bytes out(DELTAROW_MAXOUT(row.size()) + 1);
    // The comparison with the seed uses the bytes as given; the last argument asks for
    // complemented data bytes in the output.
    DWORD n = DeltaRowCompress(out.data(), row.data(), seed.data(), static_cast<DWORD>(row.size()), invert ? 1 : 0);
    out.resize(n);
    return out;
}

Bytes Complement(Bytes b) {
    for (auto& v : b) v = static_cast<uint8_t>(~v);
    return b;
}

// Runs one transfer through the block writer and returns the PCL bytes.
std::string RunTransfer(const std::vector<Bytes>& rows, RASTERSTATE& rs) {
    PclSink sink;
    // Callers reuse one state for many transfers, so it is reset before the first row.
    ResetRasterState(&rs);
    for (const Bytes& row : rows) {
        // The order is fixed: fill the current row, compress it against the seed row, then swap,
        // so that the next row is coded against this one. The row pointers are fetched again on
        // each pass because the swap changes their roles.
        std::copy(row.begin(), row.end(), RasterCurrentRow(&rs));
        EXPECT_TRUE(CompressRaster(&sink.sink, &rs, RasterSeedRow(&rs), RasterCurrentRow(&rs),
                                   static_cast<DWORD>(row.size())));
        SwapRasterRows(&rs);
    }
    // Rows may still be waiting in a block, so the sink's bytes are complete only after this call.
    // It returns 1 on success and 0 when the sink fails.
    EXPECT_EQ(EndCompressRaster(&sink.sink, &rs), 1);
    return sink.bytes;
}

std::unique_ptr<RASTERSTATE> NewState() { return std::make_unique<RASTERSTATE>(); }

// libtiff's own PackBits decoder reads our rows back: one strip per row.
std::vector<Bytes> DecodeWithLibtiff(const std::vector<Bytes>& packed, size_t pixels) {
    // Process id and width in the name keep test processes running side by side from writing to
    // the same file.
    std::string path = (std::filesystem::temp_directory_path() /
                        ("rxraster_" + std::to_string(getpid()) + "_" + std::to_string(pixels) + ".tif"))
                           .string();
    TIFF* t = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(t, nullptr);
    // EXPECT does not stop the function, and ASSERT cannot be used in one that returns a value,
    // hence the explicit return.
    if (!t) return {};
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(pixels));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(packed.size()));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    // One row per strip lets each packed row be stored as a strip of its own and decoded
    // independently of the others.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The raw write stores our bytes unchanged, without running libtiff's encoder. The cast is
    // needed because the libtiff call takes a non-const pointer.
    for (size_t r = 0; r < packed.size(); ++r)
        EXPECT_GE(TIFFWriteRawStrip(t, static_cast<uint32_t>(r), const_cast<uint8_t*>(packed[r].data()),
                                    static_cast<tmsize_t>(packed[r].size())),
                  0);
    // Closing writes out the directory, which the file needs before it can be opened for reading.
    TIFFClose(t);

    std::vector<Bytes> rows;
    t = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(t, nullptr);
    if (t) {
        size_t width = (pixels + 7) / 8;
        for (size_t r = 0; r < packed.size(); ++r) {
            Bytes row(width);
            // Here libtiff does the decoding, and a strip must yield exactly one full row of
            // bytes.
            tmsize_t n = TIFFReadEncodedStrip(t, static_cast<uint32_t>(r), row.data(), static_cast<tmsize_t>(width));
            EXPECT_EQ(n, static_cast<tmsize_t>(width)) << "strip " << r;
            rows.push_back(row);
        }
        TIFFClose(t);
    }
    std::filesystem::remove(path);
    return rows;
}

}  // namespace

// ---- exact codes -------------------------------------------------------------------------

TEST(PackBits, GivesTheDocumentedCodes) {
    EXPECT_EQ(Pack({0, 0, 0, 1}), (Bytes{0xFE, 0x00, 0x00, 0x01}));
    EXPECT_EQ(Pack(Bytes(130, 0x5A)), (Bytes{0x81, 0x5A, 0xFF, 0x5A}));
    // A pair in the middle ends the literal before it, so four bytes become six: literal 1, run of
    // two 2s, literal 3.
    EXPECT_EQ(Pack({1, 2, 2, 3}), (Bytes{0x00, 1, 0xFF, 2, 0x00, 3}));
    EXPECT_EQ(Pack({7}), (Bytes{0x00, 7}));
    EXPECT_EQ(Pack({}), Bytes{});
    // The inverted form complements the data bytes, not the headers.
    EXPECT_EQ(Pack({0, 0, 0, 1}, true), (Bytes{0xFE, 0xFF, 0x00, 0xFE}));
}

TEST(PackBits, AgreesWithTheRulesOnMixedRows) {
    // Short runs, pairs and literals of every length around the 16-byte
    // look-ahead and the 128-byte window, at many widths.
    std::mt19937 rng(11);
    for (int t = 0; t < 3000; ++t) {
        // The first 2000 rows have 1 to 300 bytes and the rest up to 1500. The generator's seed is
        // fixed, so the row number in a failure message is enough to reproduce it.
        size_t width = 1 + rng() % (t < 2000 ? 300 : 1500);
        Bytes row;
        uint8_t v = 0;
        while (row.size() < width) {
            // About one segment in four can be up to 200 bytes long, past the 128-byte window; the
            // others have 1 to 3 bytes.
            size_t len = rng() % 4 == 0 ? 1 + rng() % 200 : 1 + rng() % 3;
            v = static_cast<uint8_t>(v + 1 + rng() % 3);
            bool literal = rng() % 2;
            // Literal bytes step by 7, so neighbours within a literal differ. The width check cuts
            // the last segment to fit the row.
            for (size_t k = 0; k < len && row.size() < width; ++k) row.push_back(literal ? static_cast<uint8_t>(v + 7 * k) : v);
        }
        ASSERT_EQ(Pack(row), RefPackBits(row)) << "row " << t;
        ASSERT_EQ(Pack(row, true), RefPackBits(row, true)) << "row " << t;
    }
}

TEST(PackBits, CheckDataSegments) {
    const BYTE run[] = {4, 4, 4, 5};
    const BYTE lit[] = {1, 2, 3, 3};
    const BYTE distinct[] = {1, 2, 3, 4};
    // The result is the header of the first segment. No data is answered with -128, a value that
    // no run or literal uses.
    EXPECT_EQ(__CheckData(nullptr, 10), -128);
    EXPECT_EQ(__CheckData(run, 4), -2);
    // The literal ends before the pair 3 3, leaving two bytes and so header 1.
    EXPECT_EQ(__CheckData(lit, 4), 1);
    EXPECT_EQ(__CheckData(distinct, 4), 3);
    EXPECT_EQ(__CheckData(distinct, 1), 0);
    Bytes many(300, 9);
    EXPECT_EQ(__CheckData(many.data(), 300), -127);  // at most 128 bytes
    Bytes up(300);
    // The values wrap from 255 to 0 without creating equal neighbours, so the literal is ended by
    // the 128-byte limit alone.
    for (size_t i = 0; i < up.size(); ++i) up[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(__CheckData(up.data(), 300), 127);
}

TEST(PackBits, TiffPackBitsAndPackDataAreTheSameEncoder) {
    Bytes row = MakeRows(Cases()[5])[0];
    Bytes a(PACKBITS_MAXOUT(row.size())), b(a.size()), c(a.size());
    DWORD na = Tiff_PackBits(a.data(), row.data(), static_cast<DWORD>(row.size()), 0);
    DWORD nb = PackData(b.data(), row.data(), static_cast<DWORD>(row.size()));
    ASSERT_EQ(na, nb);
    // The buffers have worst-case size, so only the bytes actually written are compared.
    EXPECT_EQ(Bytes(a.begin(), a.begin() + na), Bytes(b.begin(), b.begin() + nb));
    DWORD nc = Tiff_PackBits(c.data(), row.data(), static_cast<DWORD>(row.size()), 1);
    EXPECT_EQ(Bytes(c.begin(), c.begin() + nc), Pack(row, true));
}

TEST(DeltaRow, GivesTheDocumentedCodes) {
    Bytes seed(40, 0x11), row = seed;
    // One changed byte at offset 35: the command 0x1F means count 1 and offset 31 or more, and the
    // extension byte is 35 - 31 = 4.
    row[35] = 0x99;
    EXPECT_EQ(Delta(row, seed), (Bytes{0x1F, 0x04, 0x99}));

    Bytes seed2(400, 0), row2 = seed2;
    row2[286] = 0x42;
    EXPECT_EQ(Delta(row2, seed2), (Bytes{0x1F, 0xFF, 0x00, 0x42}));

    Bytes seed3(12, 0), row3 = seed3;
    // Nine changes need two commands: 0xE0 carries eight bytes at offset 0, and 0x00 carries the
    // ninth, its offset counted from the byte after the eighth.
    for (int i = 0; i < 9; ++i) row3[i] = static_cast<uint8_t>(i + 1);
    EXPECT_EQ(Delta(row3, seed3), (Bytes{0xE0, 1, 2, 3, 4, 5, 6, 7, 8, 0x00, 9}));

    // An offset of exactly 31 still needs its extension byte 0.
    Bytes seed4(40, 0), row4 = seed4;
    row4[31] = 1;
    EXPECT_EQ(Delta(row4, seed4), (Bytes{0x1F, 0x00, 0x01}));

    EXPECT_EQ(Delta(seed, seed), Bytes{});
    EXPECT_EQ(Delta(row, seed, true), (Bytes{0x1F, 0x04, 0x66}));
}

TEST(DeltaRow, TextStampFormReachesPastItsOldOffsetLimit) {
    // Offsets beyond 31 + 4 x 255 + 254 get as many extension bytes as needed.
    Bytes seed(3000, 0), row = seed;
    // 2500 - 31 = 2469, which is nine extension bytes of 255 and one of 174. The limit in the
    // comment above works out to 1305.
    row[2500] = 0x0F;
    Bytes out(DELTAROW_MAXOUT(row.size()));
    DWORD n = CompressDeltaRow(out.data(), row.data(), seed.data(), static_cast<DWORD>(row.size()), 1);
    out.resize(n);
    EXPECT_EQ(out, RefDelta(row, seed, true));
    auto back = UndoDelta(out.data(), out.size(), seed);
    ASSERT_TRUE(back);
    // The bytes left out of the delta come from the seed, not from inverted data, so only the
    // changed byte is meaningful after complementing.
    EXPECT_EQ(Complement(*back)[2500], 0x0F);
}

TEST(Chooser, PicksByTheTwoCounts) {
    // Equal to the seed in as many places as repeated: delta row, or none
    // when that count is at most a third of the row.
    Bytes seed = {1, 9, 3, 3, 5, 6};
    Bytes row = {1, 9, 3, 3, 8, 7};  // S = 4, R = 1
    // S counts bytes equal to the seed and R bytes equal to their successor. Here 4 is above both
    // R = 1 and a third of the row, 2, so delta row (3) wins.
    EXPECT_EQ(choosemode(row.data(), 6, seed.data()), 3);
    Bytes rowTie = {5, 5, 0, 0, 0, 9};
    Bytes seedTie = {5, 1, 0, 2, 0, 7};  // S = 3 (0, 2, 4), R = 3 (1, 3, 4)
    EXPECT_EQ(choosemode(rowTie.data(), 6, seedTie.data()), 3);
    Bytes rowTieLow = {1, 1, 2, 3, 4, 5};
    Bytes seedTieLow = {1, 0, 0, 0, 0, 0};  // S = R = 1, not above 6 / 3
    EXPECT_EQ(choosemode(rowTieLow.data(), 6, seedTieLow.data()), 0);
    Bytes rowLow = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    Bytes seedLow = {1, 0, 3, 0, 5, 0, 0, 0, 0};  // S = 3 = n / 3, R = 0
    EXPECT_EQ(choosemode(rowLow.data(), 9, seedLow.data()), 0);
    Bytes runs = {4, 4, 4, 4, 4, 4};
    Bytes other = {0, 0, 0, 0, 0, 0};
    // S = 0 and R = 5, well above a third of the row, so PackBits (2) is chosen. An empty row,
    // below, gets 0.
    EXPECT_EQ(choosemode(runs.data(), 6, other.data()), 2);
    EXPECT_EQ(choosemode(runs.data(), 0, other.data()), 0);
}

// ---- round trips over the table of rows -------------------------------------------------

TEST(RasterRoundTrip, PackBitsMatchesTheRulesAndDecodes) {
    for (const RowCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> rows = MakeRows(c);
        std::vector<Bytes> packed;
        for (const Bytes& row : rows) {
            Bytes p = Pack(row);
            EXPECT_EQ(p, RefPackBits(row));
            EXPECT_LE(p.size(), PACKBITS_MAXOUT(row.size()));
            auto back = UnpackBits(p.data(), p.size());
            // The decoder returns an empty optional on bad input, so this must be checked before
            // the value is used.
            ASSERT_TRUE(back);
            EXPECT_EQ(*back, row);
            Bytes pi = Pack(row, true);
            EXPECT_EQ(pi, RefPackBits(row, true));
            auto backi = UnpackBits(pi.data(), pi.size());
            ASSERT_TRUE(backi);
            EXPECT_EQ(Complement(*backi), row);
            packed.push_back(p);
        }
        EXPECT_EQ(DecodeWithLibtiff(packed, c.pixels), rows);
        if (std::string(c.name) == "pairs") {
            // Each x y y costs a one-byte literal and a run, two bytes each: 999 bytes become
            // 1332.
            EXPECT_EQ(packed[0].size(), rows[0].size() / 3 * 4);
        }
    }
}

TEST(RasterRoundTrip, DeltaRowMatchesTheRulesAndDecodes) {
    for (const RowCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> rows = MakeRows(c);
        // The first row is coded against a row of zeros, and each later one against the row before
        // it, set at the end of the loop.
        Bytes seed(rows[0].size(), 0);
        for (const Bytes& row : rows) {
            Bytes d = Delta(row, seed);
            EXPECT_EQ(d, RefDelta(row, seed));
            EXPECT_LE(d.size(), DELTAROW_MAXOUT(row.size()));
            auto back = UndoDelta(d.data(), d.size(), seed);
            ASSERT_TRUE(back);
            EXPECT_EQ(*back, row);
            seed = row;
        }
    }
}

TEST(RasterRoundTrip, AdaptiveBlocksReplayToTheRows) {
    // One state serves all the cases, so widths and contents change from transfer to transfer
    // without a new state.
    auto rs = NewState();
    for (const RowCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> rows = MakeRows(c);
        std::string pcl = RunTransfer(rows, *rs);
        auto parsed = Tokenize(pcl);
        ASSERT_TRUE(parsed);
        EXPECT_TRUE(parsed->ended);
        std::string why;
        auto back = Replay(*parsed, rows[0].size(), &why);
        ASSERT_TRUE(back) << why;
        EXPECT_EQ(*back, rows);
    }
}

TEST(RasterBlocks, EqualRowsBecomeOneDuplicateEntry) {
    auto rs = NewState();
    for (uint8_t fill : {uint8_t{0}, uint8_t{0x3C}}) {
        Bytes row(100, fill);
        row[50] = 1;  // not a single run, so PackBits is shorter than the row
        std::vector<Bytes> rows(7, row);
        auto parsed = Tokenize(RunTransfer(rows, *rs));
        ASSERT_TRUE(parsed);
        ASSERT_EQ(parsed->transfers.size(), 1u);
        const Bytes& block = parsed->transfers[0].data;
        EXPECT_EQ(parsed->transfers[0].method, 5);
        ASSERT_GE(block.size(), 6u);
        EXPECT_EQ(block[0], 2);  // PackBits
        // An entry starts with a method byte and a two-byte length, high byte first. The block
        // must hold just one coded row of 3 + n bytes and one three-byte duplicate entry.
        size_t n = static_cast<size_t>(block[1]) << 8 | block[2];
        ASSERT_EQ(block.size(), 3 + n + 3);
        // Method 5 repeats the previous row, and its two-byte field is a count: seven equal rows
        // are one coded row and 6 repeats.
        EXPECT_EQ((Bytes{block[3 + n], block[4 + n], block[5 + n]}), (Bytes{5, 0, 6}));
    }
    // A first row that PackBits cannot shorten is sent unencoded.
    Bytes noisy(10);
    // Steps of 3 leave no equal neighbours, so PackBits would need 11 bytes for these 10. The
    // duplicate entry then starts at 3 + 10 = 13.
    for (size_t i = 0; i < noisy.size(); ++i) noisy[i] = static_cast<uint8_t>(i * 3 + 1);
    auto parsed = Tokenize(RunTransfer({noisy, noisy}, *rs));
    ASSERT_TRUE(parsed);
    const Bytes& block = parsed->transfers.at(0).data;
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ((Bytes{block[13], block[14], block[15]}), (Bytes{5, 0, 1}));
}

TEST(RasterBlocks, DuplicateCountDoesNotWrap) {
    // More than 65,535 equal rows: a second duplicate entry takes over
    // instead of the count wrapping to 0.
    auto rs = NewState();
    // The first row is coded and 70,000 repeats follow: a full count of 65,535 still leaves 4,465
    // for the next entry.
    std::vector<Bytes> rows(70001, Bytes{0xF0});
    std::string pcl = RunTransfer(rows, *rs);
    auto parsed = Tokenize(pcl);
    ASSERT_TRUE(parsed);
    auto back = Replay(*parsed, 1);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), rows.size());
}

TEST(RasterBlocks, BlocksStayBelowTheCapacityForEveryWidth) {
    // Rows around the block capacity, coded every way: each block stays
    // below 32,752 bytes, long rows go out by themselves, and all replays.
    auto rs = NewState();
    std::mt19937 rng(7);
    // With its three-byte header a row of 32,748 bytes makes 32,751, the longest that stays below
    // the capacity; 32,749 reaches it exactly. The last two widths lie on either side of the
    // largest 16-bit value.
    for (size_t width : {size_t{10000}, size_t{16370}, size_t{32746}, size_t{32748}, size_t{32749}, size_t{32750},
                         size_t{32751}, size_t{32752}, size_t{32753}, size_t{40000}, size_t{65535}, size_t{65536}}) {
        SCOPED_TRACE(width);
        std::vector<Bytes> rows;
        Bytes row(width);
        for (auto& b : row) b = static_cast<uint8_t>(rng());
        rows.push_back(row);      // unencoded
        rows.push_back(row);      // duplicate
        row[width / 2] ^= 0xFF;   // delta row
        rows.push_back(row);
        Bytes runs(width, 0x77);  // PackBits
        runs[0] = 1;
        rows.push_back(runs);
        for (auto& b : row) b = static_cast<uint8_t>(rng());
        rows.push_back(row);
        std::string pcl = RunTransfer(rows, *rs);
        auto parsed = Tokenize(pcl);
        ASSERT_TRUE(parsed);
        for (const auto& t : parsed->transfers) {
            // The limit concerns adaptive blocks (method 5); a long row sent by itself uses
            // another method and may be larger.
            if (t.method == 5) {
                EXPECT_LT(t.data.size(), RASTER_BLOCKCAP);
            }
        }
        std::string why;
        auto back = Replay(*parsed, width, &why);
        ASSERT_TRUE(back) << why;
        EXPECT_EQ(*back, rows);
    }
}

TEST(RasterBlocks, RowsLongerThanTheBufferAreRefused) {
    auto rs = NewState();
    PclSink sink;
    ResetRasterState(rs.get());
    std::vector<BYTE> wide(RASTER_MAXROW + 1, 0x12);
    EXPECT_FALSE(CompressRaster(&sink.sink, rs.get(), nullptr, wide.data(), static_cast<DWORD>(wide.size())));
    // The refusal must leave no trace, neither bytes in the sink nor anything in the pending
    // block.
    EXPECT_TRUE(sink.bytes.empty());
    EXPECT_EQ(rs->cbBlock, 0u);
}

TEST(RasterBlocks, SinkFailuresAreReported) {
    auto rs = NewState();
    // A row this long cannot wait in a block, so CompressRaster itself has to write it and the
    // failure shows in its own result.
    Bytes big(RASTER_BLOCKCAP + 10);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
    for (int failAt = 0; failAt < 3; ++failAt) {
        PclSink sink;
        sink.failAfter = failAt;
        ResetRasterState(rs.get());
        EXPECT_FALSE(CompressRaster(&sink.sink, rs.get(), nullptr, big.data(), static_cast<DWORD>(big.size())));
    }
    PclSink sink;
    sink.failAfter = 0;
    ResetRasterState(rs.get());
    Bytes small(10, 1);
    // A short row is only stored in the block, so this succeeds even though the sink fails at
    // once. The error appears when EndCompressRaster writes the block out.
    EXPECT_TRUE(CompressRaster(&sink.sink, rs.get(), nullptr, small.data(), 10));
    EXPECT_EQ(EndCompressRaster(&sink.sink, rs.get()), 0);
    RASTERSINK empty{};
    EXPECT_FALSE(CompressRaster(&empty, rs.get(), nullptr, small.data(), 10));
}

TEST(RasterBlocks, TransfersStartAfresh) {
    auto rs = NewState();
    Bytes a(50, 0x0F), b(50, 0xF0);
    b[3] = 0;
    // Both transfers use the same state, so a seed row or duplicate count left from the first
    // would change the bytes of the second.
    std::string first = RunTransfer({a, b}, *rs);
    std::string second = RunTransfer({a, b}, *rs);
    EXPECT_EQ(first, second);
}
