// Raster row codecs: rows built from the input (copies, literals, runs and
// small changes of the previous row) are coded with PackBits (plain and
// inverted), delta row and the adaptive block writer, and each coding must
// decode back to the rows and stay within its documented size.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "raster/rastercomp.h"
#include "rowcodec.h"

using rastertest::Bytes;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// Reading past the end gives zeros instead of failing, so a loop that consumes input must be
// bounded by more() or by a count of its own.
struct Reader {
    const uint8_t* p;
    size_t n, i = 0;
    bool more() const { return i < n; }
    uint8_t next() { return i < n ? p[i++] : 0; }
};

// All rows share one width, and each starts as a copy of the row before it; the first starts from
// zeros. Input of two bytes or fewer gives no rows.
std::vector<Bytes> MakeRows(Reader& in) {
    size_t width = 1 + in.next() % 97;
    // The wide form reaches 97 * 13 + 255 = 1516 bytes. For example, bytes 100, 0x80, 10 give 4,
    // then 4 * 13 + 10 = 62.
    if (in.next() & 0x80) width = width * 13 + in.next();
    std::vector<Bytes> rows;
    Bytes prev(width, 0);
    while (in.more() && rows.size() < 48) {
        uint8_t c = in.next();
        Bytes row = prev;
        switch (c & 3) {
        case 0: break;  // the previous row again
        case 1:
            // Once the input runs out, the rest counts up with the column, so the tail stays
            // literal data and does not become a run of zeros.
            for (size_t k = 0; k < width; ++k) row[k] = in.more() ? in.next() : static_cast<uint8_t>(k);
            break;
        case 2:
            for (size_t k = 0; k < width;) {
                uint8_t v = in.next();
                // A run is at least one byte long even on exhausted input, so k advances and the
                // loop ends.
                size_t len = 1 + in.next() % 200;
                for (size_t e = 0; e < len && k < width; ++e) row[k++] = v;
            }
            break;
        default:
            // The high four bits of c give 1 to 16 changes; c = 0x23 makes three. The | 1 keeps
            // the mask nonzero, so no single change is a no-op.
            for (int e = 0; e < 1 + (c >> 4); ++e) row[(in.next() * 131u + in.next()) % width] ^= in.next() | 1;
            break;
        }
        rows.push_back(row);
        prev = row;
    }
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    std::vector<Bytes> rows = MakeRows(in);
    // rows[0] below needs at least one row.
    if (rows.empty()) return 0;
    const size_t width = rows[0].size();

    // The codecs take turns in one output buffer, so it is sized for the sum of both bounds.
    Bytes seed(width, 0), out(PACKBITS_MAXOUT(width) + DELTAROW_MAXOUT(width));
    for (const Bytes& row : rows) {
        DWORD n = TIFFofPackBits(row.data(), out.data(), static_cast<DWORD>(width));
        Check(n <= PACKBITS_MAXOUT(width));
        auto back = rastertest::UnpackBits(out.data(), n);
        Check(back && *back == row);
        n = TIFFofPackBitsInvert(row.data(), out.data(), static_cast<DWORD>(width));
        back = rastertest::UnpackBits(out.data(), n);
        Check(back && back->size() == width);
        // The inverted coding unpacks to the complement of the row.
        for (size_t k = 0; k < width; ++k) Check(static_cast<uint8_t>(~(*back)[k]) == row[k]);
        n = DeltaRowCompress(out.data(), row.data(), seed.data(), static_cast<DWORD>(width), 0);
        Check(n <= DELTAROW_MAXOUT(width));
        back = rastertest::UndoDelta(out.data(), n, seed);
        Check(back && *back == row);
        INT mode = choosemode(row.data(), static_cast<DWORD>(width), seed.data());
        Check(mode == 0 || mode == 2 || mode == 3);
        // The next row's delta is coded and undone against this row.
        seed = row;
    }

    // One row state for every input (it is large); each transfer resets it.
    static const std::unique_ptr<RASTERSTATE> rs = std::make_unique<RASTERSTATE>();
    rastertest::PclSink sink;
    ResetRasterState(rs.get());
    for (const Bytes& row : rows) {
        std::copy(row.begin(), row.end(), RasterCurrentRow(rs.get()));
        Check(CompressRaster(&sink.sink, rs.get(), RasterSeedRow(rs.get()), RasterCurrentRow(rs.get()),
                             static_cast<DWORD>(width)));
        // Both row pointers are fetched anew on each pass, not kept across the swap.
        SwapRasterRows(rs.get());
    }
    Check(EndCompressRaster(&sink.sink, rs.get()) == 1);
    auto parsed = rastertest::Tokenize(sink.bytes);
    Check(parsed && parsed->ended);
    auto replay = rastertest::Replay(*parsed, width);
    // The rows are compared only after the end call, over the whole stream, so their number and
    // order must match too.
    Check(replay && *replay == rows);
    return 0;
}
