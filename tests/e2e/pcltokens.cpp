// The PCL 5e / HP-GL/2 tokenizer of the end-to-end tests.
#include "pcltokens.h"

#include <cstdint>
#include <algorithm>
#include <cstdio>

namespace pcltok {

namespace {

constexpr char kEsc = 0x1b;
constexpr std::string_view kUel = "\x1b%-12345X";

std::string At(size_t pos) { return " at byte " + std::to_string(pos); }

// The two ranges lie 0x20 apart, which lets Escape turn a parameter character into its terminating
// form by subtraction. Bytes 0x5f and 0x7f belong to neither range and are rejected there.
bool IsUpper(char c) { return c >= 0x40 && c <= 0x5e; }
bool IsLower(char c) { return c >= 0x60 && c <= 0x7e; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Row codings of ESC*b#M.
std::string CheckRle(std::string_view d) {
    // The coding is pairs of a repeat count and a byte, so an odd length means a count without its
    // byte.
    return d.size() % 2 ? "run-length data of odd length " + std::to_string(d.size()) : std::string();
}

// Walks the control bytes as signed numbers: 0 to 127 announce that many plus one literal bytes,
// -1 to -127 repeat the one byte that follows, and -128 does nothing. An empty result means the
// row is well formed, as in the other checks.
std::string CheckTiff(std::string_view d) {
    size_t i = 0;
    while (i < d.size()) {
        auto n = static_cast<int8_t>(d[i++]);
        if (n >= 0) {
            size_t lit = static_cast<size_t>(n) + 1;
            if (d.size() - i < lit) return "TIFF literal run of " + std::to_string(lit) + " past the data";
            i += lit;
        } else if (n != -128) {
            if (i >= d.size()) return "TIFF repeat run without its byte";
            ++i;
        }
    }
    return {};
}

// Walks the delta-row commands. The top three bits of a command hold the number of replacement
// bytes less one, the low five an offset. For 0x7f that gives four replacement bytes and an offset
// of 31, which announces further offset bytes.
std::string CheckDelta(std::string_view d) {
    size_t i = 0;
    while (i < d.size()) {
        auto cmd = static_cast<uint8_t>(d[i++]);
        size_t count = (cmd >> 5) + 1;
        if ((cmd & 31) == 31) {
            for (;;) {
                if (i >= d.size()) return "delta-row offset bytes past the data";
                // An offset byte of 255 says that another one follows, so the first smaller byte,
                // 0 included, ends the offset.
                if (static_cast<uint8_t>(d[i++]) != 255) break;
            }
        }
        if (d.size() - i < count) return "delta-row replacement bytes past the data";
        i += count;
    }
    return {};
}

// Bytes a row of mode 0, 1 or 2 decodes to (mode 3: the end of its last
// replacement); -1 when the coding is broken.
long RowBytes(int mode, std::string_view d) {
    long n = 0;
    size_t i = 0;
    switch (mode) {
    case 0: return static_cast<long>(d.size());
    case 1:
        if (d.size() % 2) return -1;
        // Each pair yields its count byte plus one, so the pair 4, 0xff stands for five bytes.
        for (; i < d.size(); i += 2) n += static_cast<uint8_t>(d[i]) + 1;
        return n;
    case 2:
        while (i < d.size()) {
            auto c = static_cast<int8_t>(d[i++]);
            if (c >= 0) {
                size_t lit = static_cast<size_t>(c) + 1;
                if (d.size() - i < lit) return -1;
                i += lit;
                n += static_cast<long>(lit);
            } else if (c != -128) {
                if (i >= d.size()) return -1;
                ++i;
                // A control byte of 0xfd is -3 as a signed number and yields 1 + 3 = 4 copies of
                // its byte.
                n += 1 - c;
            }
        }
        return n;
    case 3: {
        long at = 0;
        while (i < d.size()) {
            auto cmd = static_cast<uint8_t>(d[i++]);
            long count = (cmd >> 5) + 1, off = cmd & 31;
            if (off == 31) {
                for (;;) {
                    if (i >= d.size()) return -1;
                    auto b = static_cast<uint8_t>(d[i++]);
                    off += b;
                    if (b != 255) break;
                }
            }
            if (static_cast<long>(d.size() - i) < count) return -1;
            i += static_cast<size_t>(count);
            // Offsets count from the end of the previous replacement, so the position accumulates.
            // Command 0x22 at the row's start skips two bytes and replaces two, which leaves the
            // position at 4.
            at += off + count;
            n = std::max(n, at);
        }
        return n;
    }
    default: return -1;
    }
}

// Walks the entries of a mode 5 block, each led by a kind byte and a big-endian 16-bit count. For
// kinds 0 to 3 the count is the number of data bytes that follow, and the kind is also the
// compression mode of that row.
std::string CheckAdaptive(std::string_view d) {
    size_t i = 0;
    while (i < d.size()) {
        if (d.size() - i < 3) return "adaptive-compression entry header cut short";
        int cmd = static_cast<uint8_t>(d[i]);
        size_t count = static_cast<size_t>(static_cast<uint8_t>(d[i + 1])) << 8 | static_cast<uint8_t>(d[i + 2]);
        i += 3;
        if (cmd > 5) return "adaptive-compression entry of unknown kind " + std::to_string(cmd);
        if (cmd >= 4) continue;  // empty or duplicated rows: no data
        if (d.size() - i < count) return "adaptive-compression row of " + std::to_string(count) + " bytes past the block";
        // Goes back through the general check with modes 1 to 3 only, so the recursion is one
        // level deep. Mode 0 takes arbitrary bytes and needs no check.
        std::string e = cmd == 0 ? std::string() : CheckRasterData(cmd, d.substr(i, count));
        if (!e.empty()) return "adaptive-compression row: " + e;
        i += count;
    }
    return {};
}

struct Font {
    SoftFont info;
    size_t pendingBitmap = 0;  // bytes a continuation must still carry
};

// Reads the job in one pass with a single cursor, pos_. The flags pjl_ and hpgl_ choose which
// reader gets the next token, and PCL is the state with both clear. A reader must either move pos_
// or change the state, or Run would loop for ever. Faults are recorded and reading goes on, so one
// scan can report several.
class Scanner {
public:
    explicit Scanner(std::string_view b) : b_(b) {}

    Scan Run() {
        if (!b_.starts_with(kUel)) Error("the job does not start with the UEL", 0);
        // The limit is tested between tokens, so the last token read and the closing checks below
        // can still take the list past 20 errors.
        while (pos_ < b_.size() && s_.errors.size() < 20) {
            // Looked for ahead of the state flags because a UEL ends whichever language is active.
            // The same bytes inside binary data or a label are not seen here, since those are
            // consumed whole as part of their command.
            if (b_.substr(pos_).starts_with(kUel)) {
                Uel();
                continue;
            }
            if (pjl_) {
                Pjl();
                continue;
            }
            if (hpgl_) {
                Hpgl();
                continue;
            }
            Pcl();
        }
        if (hpgl_) Error("the job ends inside an HP-GL/2 block", b_.size());
        if (inRaster_) s_.notes.push_back("raster graphics not ended" + At(b_.size()));
        if (!s_.uelLast) Error("the job does not end with the UEL", b_.size());
        for (const Font& f : fonts_) {
            // A character split over several downloads may stay incomplete until the job's end, so
            // this can be judged only now.
            if (f.pendingBitmap) Error("font " + std::to_string(f.info.id) + ": a bitmap character misses " +
                                           std::to_string(f.pendingBitmap) + " continuation bytes",
                                       b_.size());
            s_.fonts.push_back(f.info);
        }
        return s_;
    }

private:
    void Error(const std::string& what, size_t at) { s_.errors.push_back(what + At(at)); }

    void Uel() {
        if (hpgl_) Error("UEL inside an HP-GL/2 block", pos_);
        hpgl_ = false;
        if (pos_ == 0) s_.uelFirst = true;
        ++s_.uels;
        pos_ += kUel.size();
        // Overwritten at each UEL, so the flag ends up true only when the last one closes the job
        // exactly.
        s_.uelLast = pos_ == b_.size();
        // PJL is assumed after a UEL. Pjl gives way to PCL when the next bytes are not a PJL line.
        pjl_ = true;
    }

    // After a UEL: PJL lines up to "ENTER LANGUAGE", then PCL.
    void Pjl() {
        // Leaves pos_ alone, so Run hands the same byte to the PCL reader.
        if (!b_.substr(pos_).starts_with("@PJL")) {
            pjl_ = false;
            return;
        }
        size_t end = b_.find('\n', pos_);
        if (end == std::string_view::npos) {
            Error("PJL line without its line end", pos_);
            pos_ = b_.size();
            return;
        }
        std::string line(b_.substr(pos_, end - pos_));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        for (char c : line)
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
                Error("control byte in a PJL line", pos_);
                break;
            }
        s_.pjl.push_back(line);
        pos_ = end + 1;
        // The bytes straight after this line's end already belong to the new language, so PJL
        // reading must stop here even if they look like PJL.
        if (line.find("ENTER LANGUAGE") != std::string::npos) {
            if (line.find("PCL") == std::string::npos) Error("PJL enters a language other than PCL", pos_);
            pjl_ = false;
        }
    }

    // Consumes one escape sequence or one plain byte. Control bytes other than escape and form
    // feed are passed over uncounted, and the unsigned cast makes bytes from 0x80 up count as
    // text.
    void Pcl() {
        char c = b_[pos_];
        if (c == kEsc) {
            Escape();
            return;
        }
        if (c == 0x0c) {
            ++s_.formFeeds;
            s_.pageControls.emplace_back("FF", 0);
        } else if (static_cast<unsigned char>(c) >= 0x20) ++s_.textBytes;
        ++pos_;
    }

    // One escape sequence at pos_ (PCL mode).
    void Escape() {
        const size_t start = pos_;
        if (pos_ + 1 >= b_.size()) {
            Error("escape at the end of the job", pos_);
            pos_ = b_.size();
            return;
        }
        char p = b_[pos_ + 1];
        // The byte after the escape decides the form: 0x30 to 0x7e completes a two-character
        // sequence such as ESC E, while 0x21 to 0x2f opens a parameterized one.
        if (p >= 0x30 && p <= 0x7e) {  // two-character sequence
            if (p == 'E') {
                ++s_.resets;
                s_.pageControls.emplace_back("ESC E", 0);
            }
            ++s_.escapes;
            pos_ += 2;
            return;
        }
        if (p < 0x21 || p > 0x2f) {
            Error("escape followed by byte " + std::to_string(static_cast<unsigned char>(p)), pos_);
            // Skips just the escape, so the byte after it is read again as a token of its own.
            pos_ += 1;
            return;
        }
        pos_ += 2;
        char group = 0;
        // The group character is optional. ESC*b3M has group b, while ESC%0B goes straight to its
        // value and keeps group 0.
        if (pos_ < b_.size() && IsLower(b_[pos_])) group = b_[pos_++];
        ++s_.escapes;
        // Each round reads one value and its parameter character. A lower-case character means
        // that another command with the same prefix and group follows, an upper-case one ends the
        // sequence. ESC*b3m5W thus runs as command M with 3, then command W with 5, whose five
        // data bytes Command consumes before control returns here.
        for (;;) {
            // Value: [+-]digits[.digits]
            size_t v0 = pos_;
            if (pos_ < b_.size() && (b_[pos_] == '+' || b_[pos_] == '-')) ++pos_;
            while (pos_ < b_.size() && IsDigit(b_[pos_])) ++pos_;
            if (pos_ < b_.size() && b_[pos_] == '.') {
                ++pos_;
                while (pos_ < b_.size() && IsDigit(b_[pos_])) ++pos_;
            }
            std::string value(b_.substr(v0, pos_ - v0));
            if (pos_ >= b_.size()) {
                Error("escape sequence cut off by the end of the job", start);
                return;
            }
            char t = b_[pos_++];
            if (!IsUpper(t) && !IsLower(t)) {
                Error("bad parameter character " + std::to_string(static_cast<unsigned char>(t)) +
                          " in an escape sequence",
                      start);
                return;
            }
            const char T = IsLower(t) ? static_cast<char>(t - 0x20) : t;
            // Commands get whole numbers: a fraction is cut off and a missing value counts as 0.
            // Digits stop adding up once n reaches 100000000, so n never exceeds 999999999 and
            // fits a 32-bit long.
            long n = 0;
            bool neg = !value.empty() && value[0] == '-';
            for (char c : value) {
                if (c == '.') break;
                if (IsDigit(c) && n < 100000000) n = n * 10 + (c - '0');
            }
            if (neg) n = -n;
            Command(p, group, T, n, start);
            // Command or Data asked to abandon the sequence, either because HP-GL/2 starts at pos_
            // or because the job ran out. The flag is cleared here so that the next sequence
            // starts fresh.
            if (done_) {
                done_ = false;
                return;
            }
            if (IsUpper(t)) return;
        }
    }

    // Hands out the n bytes at pos_ and moves past them. When the job is too short it also sets
    // done_, which callers test before they examine the data, so a cut-off block gives one error
    // and not several. A negative length gives an empty view without setting done_.
    std::string_view Data(long n, size_t start) {
        if (n < 0) {
            Error("negative data length", start);
            return {};
        }
        if (b_.size() - pos_ < static_cast<size_t>(n)) {
            Error("data of " + std::to_string(n) + " bytes runs past the end of the job", start);
            pos_ = b_.size();
            done_ = true;
            return {};
        }
        std::string_view d = b_.substr(pos_, static_cast<size_t>(n));
        pos_ += static_cast<size_t>(n);
        return d;
    }

    // Carries out one command of a sequence, with T already in upper case. The counting key joins
    // prefix and group and sets the parameter character apart, as in "ESC*b W", or "ESC% B"
    // without a group.
    void Command(char p, char group, char T, long n, size_t start) {
        std::string key = std::string("ESC") + p + (group ? std::string(1, group) : "") + " " + T;
        ++s_.commands[key];
        if (p == '&' && group == 'l') s_.pageControls.emplace_back(key, n);
        if (p == '%' && !group) {
            if (T == 'B') {
                if (n != 0 && n != 1) Error("ESC%" + std::to_string(n) + "B enters HP-GL/2 with a bad value", start);
                hpgl_ = true;
                ++s_.hpglBlocks;
                hpglStart_ = start;
                done_ = true;  // the rest is HP-GL/2
            } else if (T == 'A') {
                // Exits that close a block are consumed by Hpgl, so an exit counted here closed
                // nothing.
                ++s_.strayHpglExits;
            } else if (T == 'X' && n != -12345) {
                Error("ESC%" + std::to_string(n) + "X is not the UEL", start);
            }
            return;
        }
        if (p == '*' && group == 'r') {
            if (T == 'S') rasterWidth_ = n;
            else if (T == 'T') rasterHeight_ = n;
            else if (T == 'A') {
                ++s_.rasterGraphics;
                inRaster_ = true;
                rows_ = 0;
            } else if (T == 'B' || T == 'C') {
                // Rows can be compared with the height only when the graphic ends, and a height of
                // zero or less turns the comparison off. The sum of rows grows here too, so a
                // graphic left open adds nothing to it.
                if (inRaster_ && rasterHeight_ > 0 && rows_ > rasterHeight_)
                    s_.notes.push_back("raster graphics of " + std::to_string(rows_) + " rows for a height of " +
                                       std::to_string(rasterHeight_) + At(start));
                s_.rasterRows += rows_;
                inRaster_ = false;
            }
            return;
        }
        if (p == '*' && group == 'b') {
            if (T == 'M') {
                if (n != 0 && n != 1 && n != 2 && n != 3 && n != 5)
                    Error("raster compression mode " + std::to_string(n) + " is not a PCL 5e mode", start);
                // An unsupported mode is stored as well, so the rows sent under it are reported
                // again by CheckRasterData.
                mode_ = static_cast<int>(n);
            } else if (T == 'W') {
                // Taken before Data moves pos_, so the recorded offset is that of the first data
                // byte and not of the escape.
                size_t at = pos_;
                std::string_view d = Data(n, start);
                if (done_) return;
                if (!inRaster_) s_.notes.push_back("raster row outside ESC*r#A" + At(start));
                s_.raster.push_back({at, d.size(), mode_});
                ++s_.rasterModes[mode_];
                std::string e = CheckRasterData(mode_, d);
                // Rows relies on this check: it walks the entries without testing that their data
                // fits in the block.
                if (!e.empty()) Error("raster block (mode " + std::to_string(mode_) + "): " + e, start);
                else Rows(d, start);
            }
            return;
        }
        if (p == '*' && group == 'c' && T == 'D') {
            // The id stays in force for the font header and character downloads that follow, which
            // carry no id of their own.
            fontId_ = static_cast<int>(n);
            return;
        }
        if (p == ')' && group == 's' && T == 'W') {
            std::string_view d = Data(n, start);
            if (done_) return;
            FontHeader(d, start);
            return;
        }
        if (p == '(' && group == 's' && T == 'W') {
            std::string_view d = Data(n, start);
            if (done_) return;
            Character(d, start);
            return;
        }
        // The data has to be consumed even though it is not examined, because its bytes would
        // otherwise be read as text and escape sequences.
        if (T == 'W' || (p == '&' && group == 'p' && T == 'X')) {
            Data(n, start);  // other binary data: patterns, image configuration, transparent data
        }
    }

    // Counts the rows of a well-formed block and notes rows wider than the
    // raster width (1 bit a pixel).
    void Rows(std::string_view d, size_t start) {
        // Rounds up to whole bytes: a width of 601 dots needs (601 + 7) / 8 = 76 bytes. Without a
        // width set the value is -1 and rows are counted but not measured.
        const long width = rasterWidth_ > 0 ? (rasterWidth_ + 7) / 8 : -1;
        auto row = [&](int mode, std::string_view r) {
            ++rows_;
            long n = RowBytes(mode, r);
            // Noted once for the whole job, since a wrong width would usually repeat on row after
            // row.
            if (width >= 0 && n > width && !wideNoted_) {
                wideNoted_ = true;
                s_.notes.push_back("raster row of " + std::to_string(n) + " bytes for a width of " +
                                   std::to_string(width) + " bytes" + At(start));
            }
        };
        if (mode_ != 5) {
            row(mode_, d);
            return;
        }
        for (size_t i = 0; i + 3 <= d.size();) {
            int cmd = static_cast<uint8_t>(d[i]);
            size_t count = static_cast<size_t>(static_cast<uint8_t>(d[i + 1])) << 8 | static_cast<uint8_t>(d[i + 2]);
            i += 3;
            if (cmd >= 4) {
                // For these kinds the count is a number of rows, so an entry of 4, 0, 10 adds ten
                // rows and the next entry follows directly.
                rows_ += static_cast<long>(count);
                continue;
            }
            row(cmd, d.substr(i, count));
            i += count;
        }
    }

    // Finds the font of the current id, or null if no header has come for it. The pointer goes
    // into fonts_ and does not survive an insertion, which is why FontHeader takes a new address
    // after push_back.
    Font* Current() {
        for (Font& f : fonts_)
            if (f.info.id == fontId_) return &f;
        return nullptr;
    }

    void FontHeader(std::string_view d, size_t start) {
        if (d.size() < 64) {
            Error("font header of " + std::to_string(d.size()) + " bytes", start);
            return;
        }
        // Multi-byte fields in font and character headers are big-endian: bytes 0 and 1 hold the
        // descriptor size, byte 2 the format.
        size_t desc = static_cast<size_t>(static_cast<uint8_t>(d[0])) << 8 | static_cast<uint8_t>(d[1]);
        int format = static_cast<uint8_t>(d[2]);
        if (desc < 64 || desc > d.size())
            Error("font header descriptor size " + std::to_string(desc) + " for " + std::to_string(d.size()) +
                      " bytes",
                  start);
        if (format != 0 && format != 10 && format != 11 && format != 15 && format != 16 && format != 20)
            Error("font header of unknown format " + std::to_string(format), start);
        // Reached even after a size or format error, so the font is registered and its characters
        // do not add errors about a missing header.
        Font* f = Current();
        if (!f) {
            fonts_.push_back({});
            f = &fonts_.back();
            f->info.id = fontId_;
        }
        f->info.headerFormat = format;
        // A second header for the same id updates this entry: the format is replaced, while the
        // byte count adds up and the character count is kept.
        f->info.headerBytes += d.size();
    }

    // Takes one character download, either a new character or the continuation of the font's last
    // one. What is still owed lives in pendingBitmap, so the blocks of one character must follow
    // each other within their font.
    void Character(std::string_view d, size_t start) {
        Font* f = Current();
        if (!f) {
            Error("character download for font " + std::to_string(fontId_) + " without a font header", start);
            return;
        }
        if (d.size() < 2) {
            Error("character data of " + std::to_string(d.size()) + " bytes", start);
            return;
        }
        int format = static_cast<uint8_t>(d[0]);
        bool continuation = d[1] != 0;
        if (continuation) {
            if (!f->pendingBitmap) {
                Error("character continuation without a character to continue", start);
                return;
            }
            // A continuation has two leading bytes, the format and the continuation mark, before
            // its bitmap data.
            size_t carried = d.size() - 2;
            if (carried > f->pendingBitmap) Error("character continuation longer than the character", start);
            // Subtracting no more than is pending keeps the unsigned count from wrapping round
            // when too much data arrives.
            f->pendingBitmap -= std::min(carried, f->pendingBitmap);
            return;
        }
        if (f->pendingBitmap) Error("new character while the previous one misses continuation bytes", start);
        // The missing bytes have been reported, so the debt is dropped and not reported again at
        // the job's end.
        f->pendingBitmap = 0;
        ++f->info.characters;
        ++f->info.charFormats[format];
        if (d.size() < 4) {
            Error("character descriptor cut short", start);
            return;
        }
        int desc = static_cast<uint8_t>(d[2]);
        int cls = static_cast<uint8_t>(d[3]);
        if (format == 4) {
            if (f->info.headerFormat != 0 && f->info.headerFormat != 20 && f->info.headerFormat != 15 &&
                f->info.headerFormat != 16)
                Error("bitmap character in a font of format " + std::to_string(f->info.headerFormat), start);
            // The bitmap starts at byte 16: two leading bytes plus a descriptor of 14.
            if (desc != 14 || d.size() < 16 || (cls != 1 && cls != 2)) {
                Error("bitmap character descriptor (size " + std::to_string(desc) + ", class " +
                          std::to_string(cls) + ")",
                      start);
                return;
            }
            size_t w = static_cast<size_t>(static_cast<uint8_t>(d[10])) << 8 | static_cast<uint8_t>(d[11]);
            size_t h = static_cast<size_t>(static_cast<uint8_t>(d[12])) << 8 | static_cast<uint8_t>(d[13]);
            // Only class 1, the uncompressed bitmap, has a size that follows from its cell. Class
            // 2 is run-length coded, so its length is not checked.
            if (cls == 1) {
                // Rows are padded to whole bytes. A cell 20 wide and 30 high needs 3 * 30 = 90
                // bytes, so a download carrying 64 of them leaves 26 for continuations.
                size_t expected = (w + 7) / 8 * h;
                size_t have = d.size() - 16;
                if (have > expected) Error("bitmap character with more data than its " + std::to_string(w) + " x " +
                                               std::to_string(h) + " cell",
                                           start);
                else f->pendingBitmap = expected - have;
            }
        } else if (format == 15) {
            if (f->info.headerFormat != 15 && f->info.headerFormat != 16)
                Error("TrueType character in a font of format " + std::to_string(f->info.headerFormat), start);
            if (desc != 2 || cls != 15) Error("TrueType character descriptor (size " + std::to_string(desc) +
                                                  ", class " + std::to_string(cls) + ")",
                                              start);
        } else if (format != 10) {
            Error("character of unknown format " + std::to_string(format), start);
        }
    }

    // HP-GL/2 mode: one command (or separator) at pos_.
    void Hpgl() {
        char c = b_[pos_];
        if (c == kEsc) {
            const size_t start = pos_;
            std::string_view rest = b_.substr(pos_);
            // The regular way out of the block, taken here and not through Escape so that it is
            // not reported as a stray escape sequence.
            if (rest.size() >= 4 && rest[1] == '%' && (rest[2] == '0' || rest[2] == '1') && rest[3] == 'A') {
                pos_ += 4;
                hpgl_ = false;
                ++s_.escapes;
                // Spelled as Command would build it, so exits are counted under one key in both
                // modes.
                ++s_.commands["ESC% A"];
                return;
            }
            // Report it, then step over the whole sequence (and its data) so
            // that one fault does not hide the rest of the job.
            Error("PCL escape sequence inside the HP-GL/2 block opened" + At(hpglStart_), start);
            const bool nested = rest.size() >= 4 && rest[1] == '%' && rest[3] == 'B';
            Escape();
            // Command counted the nested entry as a new block, but the outer block was never left,
            // so that count is taken back.
            if (nested) --s_.hpglBlocks;
            hpgl_ = true;
            return;
        }
        if (c == ';' || c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == ',') {
            ++pos_;
            return;
        }
        if (c == 0x0c) {
            Error("form feed inside an HP-GL/2 block", pos_);
            ++pos_;
            return;
        }
        // A command starts with two letters. On anything else one byte is skipped, and reading
        // picks up again at the next pair of letters.
        if (!IsAlpha(c) || pos_ + 1 >= b_.size() || !IsAlpha(b_[pos_ + 1])) {
            Error("bad byte " + std::to_string(static_cast<unsigned char>(c)) + " in HP-GL/2", pos_);
            ++pos_;
            return;
        }
        // Clearing bit 0x20 folds lower case into upper, so pd and PD share one counter.
        std::string m{static_cast<char>(c & ~0x20), static_cast<char>(b_[pos_ + 1] & ~0x20)};
        const size_t start = pos_;
        pos_ += 2;
        ++s_.hpgl[m];
        if (m == "LB" || m == "BL" || m == "WD") {
            // Searches the raw bytes for the terminator, because semicolons, letters and escapes
            // before it are part of the text and not commands.
            size_t end = b_.find(labelEnd_, pos_);
            if (end == std::string_view::npos) {
                Error(m + " label without its terminator", start);
                pos_ = b_.size();
                return;
            }
            pos_ = end + 1;
            return;
        }
        if (m == "DT") {
            if (pos_ < b_.size() && b_[pos_] != ';') {
                // The byte right after DT is the new terminator whatever it is, even a letter, so
                // it must be taken before Params looks for numbers.
                labelEnd_ = b_[pos_++];
                if (labelEnd_ == ';' || labelEnd_ == kEsc) Error("DT with a bad terminator", start);
            } else {
                // DT without a character restores the default terminator, the ETX byte.
                labelEnd_ = 0x03;
            }
            Params(start, m);
            return;
        }
        if (m == "SM") {
            // The symbol may be a letter, which would otherwise be read as the start of the next
            // mnemonic. A semicolon is left for Hpgl to skip as a separator.
            if (pos_ < b_.size() && b_[pos_] != ';') ++pos_;
            return;
        }
        if (m == "PE") {
            // Encoded coordinates may use letters as digits, so only the semicolon can end the
            // data; Params would stop at the first letter.
            size_t end = b_.find(';', pos_);
            if (end == std::string_view::npos) {
                Error("PE without its terminator", start);
                pos_ = b_.size();
                return;
            }
            for (size_t i = pos_; i < end; ++i)
                if (b_[i] == kEsc) {
                    Error("escape inside PE data", i);
                    break;
                }
            pos_ = end + 1;
            return;
        }
        if (m == "CO") {
            if (pos_ < b_.size() && b_[pos_] == '"') {
                size_t end = b_.find('"', pos_ + 1);
                if (end == std::string_view::npos) {
                    Error("CO comment without its closing quote", start);
                    pos_ = b_.size();
                    return;
                }
                pos_ = end + 1;
            }
            return;
        }
        Params(start, m);
    }

    // Numeric parameters up to ';', the next mnemonic or an escape.
    void Params(size_t start, const std::string& m) {
        while (pos_ < b_.size()) {
            char c = b_[pos_];
            if (c == ';') {
                ++pos_;
                return;
            }
            // Left unconsumed, because a command may end without a semicolon: in PU10,20PD the P
            // of PD stops the parameters and Hpgl reads it next.
            if (IsAlpha(c) || c == kEsc) return;
            if (IsDigit(c) || c == '+' || c == '-' || c == '.' || c == ',' || c == ' ' || c == '\r' || c == '\n' ||
                c == '\t') {
                ++pos_;
                continue;
            }
            if (c == '"') {  // quoted string parameter
                size_t end = b_.find('"', pos_ + 1);
                if (end == std::string_view::npos) {
                    Error(m + " string parameter without its closing quote", start);
                    pos_ = b_.size();
                    return;
                }
                pos_ = end + 1;
                continue;
            }
            Error("bad byte " + std::to_string(static_cast<unsigned char>(c)) + " in the parameters of " + m, pos_);
            ++pos_;
            return;
        }
    }

    // A view and not a copy, so the job's bytes must outlive the scanner.
    std::string_view b_;
    size_t pos_ = 0;
    Scan s_;
    bool pjl_ = false;
    bool hpgl_ = false;
    // Set by Command or Data to make Escape drop the rest of its sequence, and cleared by Escape.
    bool done_ = false;
    bool inRaster_ = false;
    size_t hpglStart_ = 0;
    int mode_ = 0;
    long rasterWidth_ = 0, rasterHeight_ = 0, rows_ = 0;
    bool wideNoted_ = false;
    int fontId_ = 0;
    char labelEnd_ = 0x03;
    std::vector<Font> fonts_;
};

}  // namespace

// Returns an empty string for well-formed data, otherwise a description of the first fault without
// its position, which the caller adds.
std::string CheckRasterData(int mode, std::string_view data) {
    switch (mode) {
    case 0: return {};
    case 1: return CheckRle(data);
    case 2: return CheckTiff(data);
    case 3: return CheckDelta(data);
    case 5: return CheckAdaptive(data);
    default: return "unknown compression mode " + std::to_string(mode);
    }
}

Scan ScanJob(std::string_view job) { return Scanner(job).Run(); }

std::string Summary(const Scan& s) {
    std::string r = "UELs " + std::to_string(s.uels) + ", PJL lines " + std::to_string(s.pjl.size()) +
                    ", escapes " + std::to_string(s.escapes) + ", form feeds " + std::to_string(s.formFeeds) +
                    ", resets " + std::to_string(s.resets) + ", HP-GL/2 blocks " + std::to_string(s.hpglBlocks) +
                    ", raster graphics " + std::to_string(s.rasterGraphics) + ", raster rows " + std::to_string(s.rasterRows) +
                    ", raster blocks " + std::to_string(s.raster.size()) + " (modes";
    for (auto [m, n] : s.rasterModes) r += " " + std::to_string(m) + ":" + std::to_string(n);
    r += "), soft fonts " + std::to_string(s.fonts.size());
    for (const SoftFont& f : s.fonts) {
        r += " [id " + std::to_string(f.id) + " format " + std::to_string(f.headerFormat) + ", " +
             std::to_string(f.characters) + " chars]";
    }
    r += ", text bytes " + std::to_string(s.textBytes) + ", HP-GL/2 mnemonics";
    for (auto& [m, n] : s.hpgl) r += " " + m + ":" + std::to_string(n);
    for (const std::string& e : s.errors) r += "\n  error: " + e;
    size_t k = 0;
    for (const std::string& n : s.notes) {
        // Errors are listed in full but notes stop after five: with eight notes, five are printed
        // and the sixth round adds "(3 more notes)" and leaves the loop.
        if (++k > 5) {
            r += "\n  (" + std::to_string(s.notes.size() - 5) + " more notes)";
            break;
        }
        r += "\n  note: " + n;
    }
    return r;
}

}  // namespace pcltok
