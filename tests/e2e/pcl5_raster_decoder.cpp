// The raster decoder of the end-to-end tests (see pcl5_raster_decoder.h).
#include "pcl5_raster_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace pcl5raster {

void Page::set(int x, int y) {
    // A mark left of or above the page has no cell in the grid, so it is only counted in clipped,
    // and the index below stays non-negative.
    if (x < 0 || y < 0) {
        ++clipped;
        return;
    }
    if (x >= width || y >= height) {
        // Grown in steps, so that a page is copied a few times only.
        const int w = x >= width ? std::max(x + 1, width + width / 2 + 1024) : width;
        // Growing by half plus 1024 spares a copy for each new row or column: with height 1024, y
        // = 1024 gives max(1025, 2560) = 2560. The height and width are therefore allocated sizes,
        // not the extent of the ink.
        const int h = y >= height ? std::max(y + 1, height + height / 2 + 1024) : height;
        std::vector<uint8_t> grown(static_cast<size_t>(w) * static_cast<size_t>(h));
        for (int r = 0; r < height; ++r)
            std::copy_n(ink.begin() + static_cast<ptrdiff_t>(r) * width, width,
                        grown.begin() + static_cast<ptrdiff_t>(r) * w);
        // The old width is still needed as the source stride in the loop above, so width and
        // height change only after the swap.
        ink.swap(grown);
        width = w;
        height = h;
    }
    ink[static_cast<size_t>(y) * width + x] = 1;
}

// Decodes one row into row, which on entry must hold the previous row: mode 3 edits it in place,
// while modes 0 to 2 replace it. After a false return it may hold a partly decoded row.
bool DecodeRow(int mode, std::string_view d, std::vector<uint8_t>& row) {
    auto byte = [&](size_t i) { return static_cast<uint8_t>(d[i]); };
    size_t i = 0;
    switch (mode) {
    case 0: row.assign(d.begin(), d.end()); return true;
    case 1:
        if (d.size() % 2) return false;
        row.clear();
        // Pairs of repeat count less one and value: 02 FF gives three bytes of FF.
        for (; i < d.size(); i += 2) row.insert(row.end(), static_cast<size_t>(byte(i)) + 1, byte(i + 1));
        return true;
    case 2:
        row.clear();
        while (i < d.size()) {
            // The control byte is signed: 0 to 127 announces n + 1 literal bytes, -1 to -127
            // repeats the next byte 1 - n times, so 81 (-127) gives 128 copies. -128 does nothing.
            const auto n = static_cast<int8_t>(byte(i++));
            if (n >= 0) {
                const size_t lit = static_cast<size_t>(n) + 1;
                if (d.size() - i < lit) return false;
                row.insert(row.end(), d.begin() + static_cast<ptrdiff_t>(i), d.begin() + static_cast<ptrdiff_t>(i + lit));
                i += lit;
            } else if (n != -128) {
                if (i >= d.size()) return false;
                row.insert(row.end(), static_cast<size_t>(1 - n), byte(i++));
            }
        }
        return true;
    case 3: {
        // Delta row: replacements of 1..8 bytes at offsets from the end of the previous one.
        size_t at = 0;
        while (i < d.size()) {
            const uint8_t cmd = byte(i++);
            // The top three bits hold the count less one and the low five the offset: 21 replaces
            // two bytes after skipping one.
            const size_t count = (cmd >> 5) + 1;
            size_t offset = cmd & 31;
            if (offset == 31) {
                // An offset of 31 goes on in further bytes until one is not 255: 31, 255, 4 makes
                // 290. A closing 0 is needed when the sum ends exactly on 31 or on a 255.
                for (;;) {
                    if (i >= d.size()) return false;
                    const uint8_t more = byte(i++);
                    offset += more;
                    if (more != 255) break;
                }
            }
            if (d.size() - i < count) return false;
            at += offset;
            // Bytes between the replacements keep the previous row's values; a row that was
            // shorter is filled up with zeros.
            if (row.size() < at + count) row.resize(at + count);
            std::copy_n(d.begin() + static_cast<ptrdiff_t>(i), count, row.begin() + static_cast<ptrdiff_t>(at));
            i += count;
            at += count;
        }
        return true;
    }
    default: return false;
    }
}

namespace {

bool IsLower(char c) { return c >= 0x60 && c <= 0x7e; }
bool IsUpper(char c) { return c >= 0x40 && c <= 0x5e; }

class Decoder {
public:
    explicit Decoder(std::string_view b) : b_(b) {}

    // Form feeds end a page even when it is blank, whereas the end of the data ends one only if a
    // row was put on it. The job is moved out, so a Decoder runs once.
    Job Run() {
        while (pos_ < b_.size()) {
            const char c = b_[pos_];
            if (c == 0x1b) {
                Escape();
            } else {
                if (c == 0x0c) EndPage();
                ++pos_;
            }
        }
        if (marked_) EndPage();
        return std::move(job_);
    }

private:
    void Error(const std::string& what) {
        if (job_.errors.size() < 20) job_.errors.push_back(what + " at byte " + std::to_string(pos_));
    }

    // Starts a fresh page with the cursor at the origin; units, resolution, raster width and
    // compression mode carry over to it.
    void EndPage() {
        job_.pages.push_back(std::move(page_));
        page_ = Page{};
        marked_ = false;
        curX_ = curY_ = 0;
    }

    int Px(double inches) const { return static_cast<int>(std::lround(inches * job_.resolution)); }

    void Escape() {
        const size_t start = pos_;
        if (pos_ + 1 >= b_.size()) {
            pos_ = b_.size();
            return;
        }
        const char p = b_[pos_ + 1];
        // A character outside 21 to 2F hex after ESC makes a two-character sequence without a
        // value, such as ESC E.
        if (p < 0x21 || p > 0x2f) {
            if (p == 'E' && marked_) EndPage();  // reset
            pos_ += 2;
            return;
        }
        pos_ += 2;
        char group = 0;
        // The group letter is optional: ESC*b5M has b, ESC%0A has none.
        if (pos_ < b_.size() && IsLower(b_[pos_])) group = b_[pos_++];
        for (;;) {
            const size_t v0 = pos_;
            if (pos_ < b_.size() && (b_[pos_] == '+' || b_[pos_] == '-')) ++pos_;
            while (pos_ < b_.size() && ((b_[pos_] >= '0' && b_[pos_] <= '9') || b_[pos_] == '.')) ++pos_;
            if (pos_ >= b_.size()) return;
            const std::string value(b_.substr(v0, pos_ - v0));
            const char t = b_[pos_++];
            if (!IsUpper(t) && !IsLower(t)) {
                Error("bad escape sequence");
                return;
            }
            // A lower-case letter ends one command but keeps the sequence open under the same
            // prefix and group: ESC*r2400s1A runs S with 2400, then A with 1, and the capital
            // closes it.
            const char T = IsLower(t) ? static_cast<char>(t - 0x20) : t;
            const bool relative = !value.empty() && (value[0] == '+' || value[0] == '-');
            const double v = value.empty() || value == "+" || value == "-" ? 0.0 : std::stod(value);
            if (!Command(p, group, T, v, relative, start)) return;
            if (IsUpper(t)) return;
        }
    }

    // False when the escape sequence ends here (data followed, or HP-GL/2).
    bool Command(char p, char group, char T, double v, bool relative, size_t start) {
        const long n = static_cast<long>(v);
        if (p == '%' && !group && T == 'B') {
            SkipHpgl();
            return false;
        }
        if (p == '&' && group == 'u' && T == 'D') {
            // Values of zero or less are ignored, since cursor moves divide by this.
            if (n > 0) unitsPerInch_ = static_cast<double>(n);
        } else if (p == '*' && group == 'p' && (T == 'X' || T == 'Y')) {
            double& c = T == 'X' ? curX_ : curY_;
            // The cursor is kept in inches, so a later change of units or resolution does not move
            // it. At 300 units per inch, 450 is 1.5 inches, which Px turns into dot 900 at 600
            // dpi.
            c = (relative ? c : 0.0) + v / unitsPerInch_;
        } else if (p == '*' && group == 't' && T == 'R') {
            if (n > 0) job_.resolution = static_cast<int>(n);
        } else if (p == '*' && group == 'r') {
            if (T == 'S') width_ = n;
            else if (T == 'A') {
                rasterX_ = n == 1 ? Px(curX_) : 0;
                rasterY_ = Px(curY_);
                // The first row of a raster block has no predecessor, so a delta row starts from
                // an empty seed.
                seed_.clear();
                inRaster_ = true;
            } else if (T == 'B' || T == 'C') {
                // Leaves the cursor below the last row. Without open raster graphics rasterY_ is
                // stale and must not overwrite it.
                if (inRaster_) curY_ = static_cast<double>(rasterY_) / job_.resolution;
                inRaster_ = false;
            }
        } else if (p == '*' && group == 'b') {
            if (T == 'M') mode_ = static_cast<int>(n);
            else if (T == 'Y') {
                if (!inRaster_) StartImplicit();
                rasterY_ += static_cast<int>(n);
                seed_.clear();
            } else if (T == 'W') {
                if (n < 0 || b_.size() - pos_ < static_cast<size_t>(n)) {
                    Error("raster data past the end of the job");
                    pos_ = b_.size();
                    return false;
                }
                std::string_view d = b_.substr(pos_, static_cast<size_t>(n));
                // The data is passed over before it is decoded, so a broken row cannot put the
                // reading of later commands out of step.
                pos_ += static_cast<size_t>(n);
                if (!inRaster_) StartImplicit();
                Rows(d, start);
                return false;
            }
        } else if (T == 'W' || (p == '&' && group == 'p' && T == 'X')) {
            // Other binary data: fonts, characters, patterns, transparent data.
            pos_ += std::min(b_.size() - pos_, static_cast<size_t>(std::max(0L, n)));
            // Skipped by length, because the binary data may contain ESC or form feed bytes.
            return false;
        }
        return true;
    }

    // A row without ESC*r#A starts raster graphics at the left edge.
    void StartImplicit() {
        rasterX_ = 0;
        rasterY_ = Px(curY_);
        seed_.clear();
        inRaster_ = true;
    }

    void SkipHpgl() {
        // Until ESC%#A (back to PCL) or the UEL.
        for (; pos_ < b_.size(); ++pos_) {
            if (b_[pos_] != 0x1b || pos_ + 2 >= b_.size() || b_[pos_ + 1] != '%') continue;
            size_t q = pos_ + 2;
            if (q < b_.size() && (b_[q] == '-' || b_[q] == '+')) ++q;
            while (q < b_.size() && b_[q] >= '0' && b_[q] <= '9') ++q;
            if (q < b_.size() && (b_[q] == 'A' || b_[q] == 'X')) {
                if (b_[q] == 'A') pos_ = q + 1;  // the UEL is read as an escape
                return;
            }
        }
    }

    void Rows(std::string_view d, size_t start) {
        (void)start;
        if (mode_ != 5) {
            if (!DecodeRow(mode_, d, seed_)) Error("broken raster row (mode " + std::to_string(mode_) + ")");
            Put(seed_);
            return;
        }
        for (size_t i = 0; i < d.size();) {
            if (d.size() - i < 3) {
                Error("adaptive-compression entry cut short");
                return;
            }
            const int cmd = static_cast<uint8_t>(d[i]);
            // The count is big-endian: 05 01 2B repeats the previous row 299 times. For commands 4
            // and 5 it counts rows, for the others data bytes.
            const size_t count = static_cast<size_t>(static_cast<uint8_t>(d[i + 1])) << 8 | static_cast<uint8_t>(d[i + 2]);
            i += 3;
            if (cmd == 4 || cmd == 5) {
                // Empty rows also clear the seed, so a delta row after them builds on a blank row.
                if (cmd == 4) seed_.clear();
                for (size_t k = 0; k < count; ++k) Put(seed_);
                continue;
            }
            if (cmd > 5 || d.size() - i < count || !DecodeRow(cmd, d.substr(i, count), seed_)) {
                Error("broken adaptive-compression entry");
                // The next entry's start is known only from this one's length, so the rest of the
                // block is dropped after an error.
                return;
            }
            Put(seed_);
            i += count;
        }
    }

    void Put(const std::vector<uint8_t>& row) {
        // A width of 0 means none was set, and the whole row is used. A width of 10 dots allows
        // two bytes, and the check below stops at dot 10 within the second.
        const size_t bytes = width_ > 0 ? std::min(row.size(), static_cast<size_t>((width_ + 7) / 8)) : row.size();
        for (size_t k = 0; k < bytes; ++k) {
            if (!row[k]) continue;
            for (int bit = 0; bit < 8; ++bit) {
                if (!(row[k] & (0x80 >> bit))) continue;
                const long x = static_cast<long>(k) * 8 + bit;
                if (width_ > 0 && x >= width_) break;
                page_.set(rasterX_ + static_cast<int>(x), rasterY_);
            }
        }
        // Blank rows advance the position and mark the page too, so a page of white raster still
        // counts.
        ++rasterY_;
        marked_ = true;
    }

    // A view only: the caller's bytes must outlive the decoding.
    std::string_view b_;
    size_t pos_ = 0;
    Job job_;
    Page page_;
    bool marked_ = false;
    double unitsPerInch_ = 300;
    double curX_ = 0, curY_ = 0;  // inches from the origin
    bool inRaster_ = false;
    int rasterX_ = 0, rasterY_ = 0;
    long width_ = 0;
    int mode_ = 0;
    // The last decoded row, kept between transfers as the base for delta and repeated rows.
    std::vector<uint8_t> seed_;
};

}  // namespace

Job Decode(std::string_view job) { return Decoder(job).Run(); }

}  // namespace pcl5raster
