// The form on pages laid out smaller than themselves (several pages a
// sheet, a zoom below 100 %).
//
// A form is a PCL XL stream that draws a page as the application drew it,
// at full size, in the page's own coordinates; each logical page runs it
// under its own drawing with the page's origin and scale around it. A form
// made in raster output holds the page as one-bit images, one dot of the
// device a dot of the image: scaled by the printer, a line one dot wide
// falls between the dots it keeps and is gone. Here the renderer reads the
// form's page back from the form file instead: the one-bit images this
// renderer writes become a one-bit page of the logical page's size (what
// lies beyond the page is cut off, as the page's own drawing is), which goes
// into each logical page's cell through the scaling pass, exactly as the
// pages of raster output do (Raster_SendScaledPage), under the page's
// drawing.
//
// A form that draws anything else (paths, text: a form made in vector
// output) is no raster form: the printer runs its stream, whose drawing it
// scales without loss. So is a file this reading does not understand. The
// form file is read once per job.
#include <algorithm>
#include <cstring>

#include "pclxl/xlrender.h"
#include "pclxl/xlvector.h"
#include "rx/winbase.h"
#include "settings/formcheck.h"
#include "vqcmn/globalblock.h"

namespace {

constexpr DWORD kMaxFormFile = 64u << 20;   // larger files are no form of this renderer
constexpr ULONG kMaxImageRow = 32768;       // widest one-bit image row read (bytes)
// The numbers a raster form holds: positions and sizes of the device page
// (at most 32,767 dots a side; positions may lie before it), well inside
// what the arithmetic of the reading holds. A number outside makes the file
// no raster form of this renderer.
constexpr LONG kMaxCoord = 1L << 24;
constexpr LONG kMaxImageHeight = 1L << 24;

// A number of the stream as a whole number from lo to hi (a fraction cut
// off); false for one outside, or no number (NaN).
bool WholeIn(double v, LONG lo, LONG hi, LONG* out) {
    if (!(v >= static_cast<double>(lo) && v <= static_cast<double>(hi))) return false;
    *out = static_cast<LONG>(v);
    return true;
}

// The record's form page (XLPDEV iFormPage): not read yet, read, or none
// (the form's stream is run instead).
enum : LONG { kFormUnread = 0, kFormReady = 1, kFormStream = -1 };

using Block = vqcmn::GlobalBlock;  // memory given back however the reading ends

// One attribute value of the stream: its first numbers, or its array.
struct Value {
    bool given = false;
    double n[4] = {};         // scalars, xy pairs and boxes
    const BYTE* pbArray = nullptr;
    ULONG cArray = 0;         // elements
    BYTE bElement = 0;        // element type (tag & 7)
};

// The attributes of the operator being read, by attribute id.
struct Attributes {
    Value v[256];
    void Clear() {
        for (Value& a : v) a.given = false;
    }
    const Value* Get(BYTE id) const { return v[id].given ? &v[id] : nullptr; }
    // The attribute's number `at` (0: its first) as a whole number from lo
    // to hi; `def` when the attribute is not given. False for a number
    // outside.
    bool Num(BYTE id, LONG lo, LONG hi, LONG def, LONG* out, int at = 0) const {
        if (!v[id].given) {
            *out = def;
            return true;
        }
        return WholeIn(v[id].n[at], lo, hi, out);
    }
    // Only when given: false also for an attribute that is not.
    bool Given(BYTE id, LONG lo, LONG hi, LONG* out, int at = 0) const {
        return v[id].given && WholeIn(v[id].n[at], lo, hi, out);
    }
};

// The graphics state the reading follows (PushGS, PopGS).
struct State {
    LONG ox = 0, oy = 0;      // page origin
    BYTE rop = 0xCC;
    bool srcTransparent = false;
    bool gray = true;         // colour space
    BYTE palette[2] = {0, 255};   // gray of the two entries of a one-bit palette
    ULONG cPalette = 0;
};

// The reading of a form's stream into a one-bit page (1 white, 0 ink, as
// the renderer's surfaces hold it). Read() answers whether the stream is a
// raster form that was read whole.
class FormReader {
public:
    FormReader(BYTE* pbBits, LONG cx, LONG cy, LONG lDelta, BYTE* pbRow, BYTE* pbSeed)
        : bits_(pbBits), cx_(cx), cy_(cy), delta_(lDelta), row_(pbRow), seed_(pbSeed), budget_(16LL * cy) {}

    bool Read(const BYTE* pb, DWORD cb) {
        p_ = pb;
        end_ = pb + cb;
        if (!Header()) return false;
        attrs_.Clear();
        while (p_ < end_) {
            const BYTE c = *p_;
            if (c == 0x00 || (c >= 0x09 && c <= 0x0D) || c == 0x20) {
                ++p_;
            } else if (c >= 0xC0 && c <= 0xEF) {
                if (!ReadValue()) return false;
            } else if (c == 0xF8 || c == 0xF9) {
                if (!Attribute()) return false;
            } else if (c >= 0x41 && c <= 0xBF) {
                ++p_;
                if (!Operator(c)) return false;
                attrs_.Clear();
            } else {
                return false;
            }
        }
        return images_ > 0 && !imageOpen_;
    }

private:
    // ---- the stream's grammar ----
    // The stream header: ")" (the low byte first, as this renderer writes),
    // " HP-PCL XL;" and the rest of its line.
    bool Header() {
        static const char kTag[] = ") HP-PCL XL;";
        const size_t n = sizeof(kTag) - 1;
        if (static_cast<size_t>(end_ - p_) < n || std::memcmp(p_, kTag, n) != 0) return false;
        while (p_ < end_ && *p_ != '\n') ++p_;
        if (p_ >= end_) return false;
        ++p_;
        return true;
    }

    static ULONG ElementSize(BYTE e) { return e == 0 ? 1 : (e == 1 || e == 3) ? 2 : (e == 2 || e == 4 || e == 5) ? 4 : 0; }

    double Element(const BYTE* q, BYTE e) const {
        switch (e) {
        case 0: return q[0];
        case 1: return static_cast<USHORT>(q[0] | q[1] << 8);
        case 2: return static_cast<double>(static_cast<ULONG>(q[0] | q[1] << 8 | q[2] << 16 | static_cast<ULONG>(q[3]) << 24));
        case 3: return static_cast<SHORT>(q[0] | q[1] << 8);
        case 4: return static_cast<LONG>(static_cast<ULONG>(q[0] | q[1] << 8 | q[2] << 16 | static_cast<ULONG>(q[3]) << 24));
        case 5: {
            const ULONG u = static_cast<ULONG>(q[0] | q[1] << 8 | q[2] << 16 | static_cast<ULONG>(q[3]) << 24);
            float f;
            std::memcpy(&f, &u, sizeof f);
            return f == f ? static_cast<double>(f) : 0.0;
        }
        default: return 0;
        }
    }

    // A value (scalar, xy, box or array), kept until its attribute id comes.
    bool ReadValue() {
        const BYTE tag = *p_++;
        const BYTE e = tag & 0x07;
        const ULONG size = ElementSize(e);
        if (!size) return false;
        value_ = Value{};
        value_.given = true;
        value_.bElement = e;
        ULONG count;
        switch (tag & 0xF8) {
        case 0xC0: count = 1; break;
        case 0xD0: count = 2; break;
        case 0xE0: count = 4; break;
        case 0xC8: {
            // An array: its element count as a ubyte or uint16 value first.
            if (p_ >= end_) return false;
            const BYTE lt = *p_++;
            if (lt == 0xC0 && p_ < end_) {
                count = *p_++;
            } else if (lt == 0xC1 && end_ - p_ >= 2) {
                count = static_cast<ULONG>(p_[0] | p_[1] << 8);
                p_ += 2;
            } else {
                return false;
            }
            if (static_cast<unsigned long long>(count) * size > static_cast<unsigned long long>(end_ - p_)) return false;
            value_.pbArray = p_;
            value_.cArray = count;
            for (ULONG i = 0; i < count && i < 4; ++i) value_.n[i] = Element(p_ + i * size, e);
            p_ += count * size;
            return true;
        }
        default: return false;
        }
        if (static_cast<unsigned long long>(count) * size > static_cast<unsigned long long>(end_ - p_)) return false;
        for (ULONG i = 0; i < count; ++i) value_.n[i] = Element(p_ + i * size, e);
        p_ += count * size;
        return true;
    }

    bool Attribute() {
        const BYTE tag = *p_++;
        ULONG id;
        if (tag == 0xF8) {
            if (p_ >= end_) return false;
            id = *p_++;
        } else {
            if (end_ - p_ < 2) return false;
            id = static_cast<ULONG>(p_[0] | p_[1] << 8);
            p_ += 2;
        }
        if (!value_.given) return false;
        if (id < 256) attrs_.v[id] = value_;
        value_.given = false;
        return true;
    }

    // The embedded data after an operator; false when there is none whole.
    bool Embedded(const BYTE** ppb, ULONG* pcb) {
        while (p_ < end_ && (*p_ == 0x00 || (*p_ >= 0x09 && *p_ <= 0x0D) || *p_ == 0x20)) ++p_;
        if (p_ >= end_) return false;
        ULONG n;
        if (*p_ == 0xFA) {
            if (end_ - p_ < 5) return false;
            n = static_cast<ULONG>(p_[1] | p_[2] << 8 | p_[3] << 16 | static_cast<ULONG>(p_[4]) << 24);
            p_ += 5;
        } else if (*p_ == 0xFB) {
            if (end_ - p_ < 2) return false;
            n = p_[1];
            p_ += 2;
        } else {
            return false;
        }
        if (n > static_cast<ULONG>(end_ - p_)) return false;
        *ppb = p_;
        *pcb = n;
        p_ += n;
        return true;
    }

    // Passes over an operator's embedded data when it has some.
    bool SkipEmbedded() {
        const BYTE* q = p_;
        while (q < end_ && (*q == 0x00 || (*q >= 0x09 && *q <= 0x0D) || *q == 0x20)) ++q;
        if (q >= end_ || (*q != 0xFA && *q != 0xFB)) return true;
        const BYTE* pb;
        ULONG cb;
        return Embedded(&pb, &cb);
    }

    // ---- the operators ----
    // What the reading follows; the state and path operators that paint
    // nothing are passed over. An operator that paints anything but an image
    // (or starts a page, or runs a stream) makes the form no raster form.
    bool Operator(BYTE op) {
        switch (op) {
        case 0x47:   // Comment
        case 0x4F: case 0x50: case 0x51: case 0x52: case 0x53: case 0x54: case 0x55: case 0x56:   // fonts
        case 0xB3: case 0xB4: case 0xB5:   // raster patterns (defined, not painted)
            return SkipEmbedded();
        case 0x60:   // PopGS
            if (depth_ > 0) state_ = stack_[--depth_];
            return true;
        case 0x61:   // PushGS
            if (depth_ < kDepth) stack_[depth_] = state_;
            ++depth_;
            if (depth_ > kDepth) return false;
            return true;
        case 0x6A: return SetColorSpace();
        case 0x6B:   // SetCursor
            return attrs_.Given(0x4C, -kMaxCoord, kMaxCoord, &curX_, 0) &&
                   attrs_.Given(0x4C, -kMaxCoord, kMaxCoord, &curY_, 1);
        case 0x74:   // SetPageDefaultCTM
            state_.ox = state_.oy = 0;
            return true;
        case 0x75: {   // SetPageOrigin
            LONG dx, dy;
            if (!attrs_.Given(0x2A, -kMaxCoord, kMaxCoord, &dx, 0) || !attrs_.Given(0x2A, -kMaxCoord, kMaxCoord, &dy, 1))
                return false;
            return Moved(&state_.ox, dx) && Moved(&state_.oy, dy);
        }
        case 0x76: return false;   // SetPageRotation
        case 0x77: {   // SetPageScale: a form drawn at another scale is no page of dots
            const Value* v = attrs_.Get(0x2B);
            return v && v->n[0] == 1.0 && v->n[1] == 1.0;
        }
        case 0x78: return true;    // SetPaintTxMode
        case 0x7B: {   // SetROP
            LONG rop;
            if (!attrs_.Num(0x2C, 0, 255, 0xCC, &rop)) return false;
            state_.rop = static_cast<BYTE>(rop);
            return true;
        }
        case 0x7C: {   // SetSourceTxMode: 0 opaque, 1 transparent
            LONG mode;
            if (!attrs_.Num(0x2D, 0, 1, 0, &mode)) return false;
            state_.srcTransparent = mode == 1;
            return true;
        }
        case 0xB0: return BeginImage();
        case 0xB1: return ReadImage();
        case 0xB2:   // EndImage
            if (!imageOpen_) return false;
            imageOpen_ = false;
            return true;
        case 0x6C: {   // SetCursorRel
            LONG dx, dy;
            if (!attrs_.Given(0x4C, -kMaxCoord, kMaxCoord, &dx, 0) || !attrs_.Given(0x4C, -kMaxCoord, kMaxCoord, &dy, 1))
                return false;
            return Moved(&curX_, dx) && Moved(&curY_, dy);
        }
        case 0x57:   // SetDefaultGS
            state_ = State{};
            return true;
        case 0x58:   // SetColorTreatment
        case 0x92:   // SetColorTrapping
        case 0x94:   // SetAdaptiveHalftoning
        case 0x84:   // CloseSubPath
        case 0x85:   // NewPath
            return true;
        case 0x91: case 0x93: case 0x95: case 0x97: case 0x99: case 0x9B: case 0x9D: case 0x9F:
        case 0xA1: case 0xA3: case 0xA9:   // the ...Path operators (a path, nothing painted)
            return true;
        default:
            // The other graphics-state operators: clips, brushes, pens, line
            // attributes, fonts and characters.
            return op >= 0x62 && op <= 0x83;
        }
    }

    // A position moved by d: false when it would leave the positions a
    // page may have.
    static bool Moved(LONG* at, LONG d) {
        const LONG moved = *at + d;   // both within kMaxCoord: no overflow
        if (moved < -kMaxCoord || moved > kMaxCoord) return false;
        *at = moved;
        return true;
    }

    bool SetColorSpace() {
        LONG space;
        if (!attrs_.Num(0x03, 0, 2, 1, &space)) return false;
        state_.gray = space != 2;
        state_.cPalette = 0;
        if (const Value* pal = attrs_.Get(0x06); pal && pal->pbArray && pal->bElement == 0) {
            const ULONG per = state_.gray ? 1 : 3;
            const ULONG entries = pal->cArray / per;
            for (ULONG i = 0; i < entries && i < 2; ++i) {
                const BYTE* q = pal->pbArray + i * per;
                state_.palette[i] = state_.gray ? q[0] : static_cast<BYTE>((q[0] * 30 + q[1] * 59 + q[2] * 11) / 100);
            }
            state_.cPalette = entries;
        }
        return true;
    }

    // A one-bit indexed image at the cursor; anything else is no raster form.
    bool BeginImage() {
        if (imageOpen_) return false;
        // Indexed colour (mapping 1), one bit a dot (depth 0).
        LONG mapping, depth;
        if (!attrs_.Given(0x64, 0, 1, &mapping) || !attrs_.Given(0x62, 0, 2, &depth)) return false;
        if (mapping != 1 || depth != 0) return false;
        if (state_.cPalette < 2) return false;
        if (state_.rop != 0xCC && state_.rop != 0x88) return false;
        LONG w, h, dw, dh;
        if (!attrs_.Given(0x6C, 1, static_cast<LONG>(kMaxImageRow) * 8, &w) ||
            !attrs_.Given(0x6B, 1, kMaxImageHeight, &h) || !attrs_.Given(0x67, 1, kMaxCoord, &dw, 0) ||
            !attrs_.Given(0x67, 1, kMaxCoord, &dh, 1))
            return false;
        imgW_ = w;
        imgH_ = h;
        dstW_ = dw;
        dstH_ = dh;
        rowBytes_ = static_cast<ULONG>((w + 7) / 8);
        padded_ = (rowBytes_ + 3) & ~3u;
        imgX_ = state_.ox + curX_;
        imgY_ = state_.oy + curY_;
        imgRop_ = state_.rop;
        imgOpaqueWhite_ = state_.rop == 0xCC && !state_.srcTransparent;
        inkIndex_[0] = state_.palette[0] < 128;
        inkIndex_[1] = state_.palette[1] < 128;
        line_ = 0;
        std::memset(seed_, 0, rowBytes_);
        imageOpen_ = true;
        ++images_;
        return true;
    }

    bool ReadImage() {
        if (!imageOpen_) return false;
        LONG start, rows, mode;
        if (!attrs_.Given(0x6D, 0, imgH_, &start) || !attrs_.Given(0x63, 1, imgH_, &rows) ||
            !attrs_.Given(0x65, 0, 255, &mode))
            return false;
        const BYTE* pb;
        ULONG cb;
        if (!Embedded(&pb, &cb)) return false;
        if (start != line_ || rows > imgH_ - line_) return false;
        switch (mode) {
        case 0:
            if (static_cast<unsigned long long>(rows) * padded_ > cb) return false;
            for (LONG r = 0; r < rows; ++r) Row(pb + static_cast<size_t>(r) * padded_);
            return true;
        case 1: return PackBits(pb, cb, rows);
        case 3: return DeltaRows(pb, cb, rows);
        default: return false;   // JPEG is no image of raster output
        }
    }

    // PackBits: the block's rows, each padded to 4 bytes, in one run of codes.
    bool PackBits(const BYTE* pb, ULONG cb, LONG rows) {
        ULONG at = 0;   // bytes of the current row so far
        LONG done = 0;
        auto put = [&](BYTE b) {
            if (at < rowBytes_) row_[at] = b;
            if (++at == padded_) {
                Row(row_);
                at = 0;
                ++done;
            }
        };
        for (ULONG i = 0; i < cb && done < rows;) {
            const auto c = static_cast<signed char>(pb[i++]);
            if (c >= 0) {
                const ULONG n = static_cast<ULONG>(c) + 1;
                if (n > cb - i) return false;
                for (ULONG k = 0; k < n && done < rows; ++k) put(pb[i + k]);
                i += n;
            } else if (c != -128) {
                if (i >= cb) return false;
                const BYTE b = pb[i++];
                for (LONG k = 0; k < 1 - c && done < rows; ++k) put(b);
            }
        }
        return done == rows;
    }

    // Delta rows: each its length (two bytes) and its replacements of the seed row.
    bool DeltaRows(const BYTE* pb, ULONG cb, LONG rows) {
        ULONG pos = 0;
        for (LONG r = 0; r < rows; ++r) {
            if (cb - pos < 2) return false;
            const ULONG len = static_cast<ULONG>(pb[pos] | pb[pos + 1] << 8);
            pos += 2;
            if (len > cb - pos) return false;
            const ULONG end = pos + len;
            ULONG at = 0;
            while (pos < end) {
                const BYTE cmd = pb[pos++];
                const ULONG count = (cmd >> 5) + 1u;
                ULONG offset = cmd & 0x1F;
                if (offset == 31) {
                    for (;;) {
                        if (pos >= end) return false;
                        const BYTE extra = pb[pos++];
                        offset += extra;
                        if (extra != 255) break;
                    }
                }
                at += offset;
                if (count > end - pos || at > rowBytes_ || count > rowBytes_ - at) return false;
                std::memcpy(seed_ + at, pb + pos, count);
                pos += count;
                at += count;
            }
            Row(seed_);
        }
        return true;
    }

    // One decoded row of the image onto the page: each dot of the image
    // covers the device dots under it.
    void Row(const BYTE* r) {
        const LONG line = line_++;
        if (budget_ <= 0) return;
        const LONG y0 = imgY_ + static_cast<LONG>(static_cast<long long>(dstH_) * line / imgH_);
        const LONG y1 = std::max(y0 + 1, imgY_ + static_cast<LONG>(static_cast<long long>(dstH_) * (line + 1) / imgH_));
        if (y1 <= 0 || y0 >= cy_) return;
        budget_ -= y1 - y0;
        if (dstW_ == imgW_) {
            // Dot for dot across: eight dots at a time.
            for (LONG y = std::max<LONG>(y0, 0); y < std::min(y1, cy_); ++y) {
                BYTE* line = bits_ + static_cast<ptrdiff_t>(y) * delta_;
                for (ULONG b = 0; b < rowBytes_; ++b) {
                    const BYTE bitsOf = r[b];
                    BYTE inkMask = static_cast<BYTE>((inkIndex_[0] ? ~bitsOf : 0) | (inkIndex_[1] ? bitsOf : 0));
                    BYTE paperMask = imgOpaqueWhite_ ? static_cast<BYTE>(~inkMask) : 0;
                    const LONG last = imgW_ - static_cast<LONG>(8 * b);   // dots of the image in this byte
                    if (last < 8) {
                        const BYTE keep = static_cast<BYTE>(0xFF << (8 - last));
                        inkMask &= keep;
                        paperMask &= keep;
                    }
                    if (inkMask | paperMask) Put(line, imgX_ + static_cast<LONG>(8 * b), inkMask, paperMask);
                }
            }
            return;
        }
        for (ULONG b = 0; b < rowBytes_; ++b) {
            const BYTE bitsOf = r[b];
            for (LONG k = 0; k < 8; ++k) {
                const LONG i = static_cast<LONG>(8 * b) + k;
                if (i >= imgW_) break;
                const bool ink = inkIndex_[(bitsOf >> (7 - k)) & 1];
                if (!ink && !imgOpaqueWhite_) continue;
                const LONG x0 = imgX_ + static_cast<LONG>(static_cast<long long>(dstW_) * i / imgW_);
                const LONG x1 = std::max(x0 + 1, imgX_ + static_cast<LONG>(static_cast<long long>(dstW_) * (i + 1) / imgW_));
                Paint(x0, y0, x1, y1, ink);
            }
        }
    }

    // Eight dots from x on (the most significant bit first): the ink ones
    // inked, the paper ones made paper, those beyond the page left out.
    void Put(BYTE* line, LONG x, BYTE inkMask, BYTE paperMask) {
        for (int half = 0; half < 2; ++half) {
            // The dots of the mask that land in the page's byte at x + 8 x half.
            const LONG at = x + 8 * half;
            const LONG byte = (at < 0 ? at - 7 : at) / 8;
            if (byte < 0 || byte >= (cx_ + 7) / 8) continue;
            const int shift = static_cast<int>(((x % 8) + 8) % 8);
            BYTE inkPart, paperPart;
            if (half == 0) {
                inkPart = static_cast<BYTE>(inkMask >> shift);
                paperPart = static_cast<BYTE>(paperMask >> shift);
            } else {
                if (shift == 0) continue;
                inkPart = static_cast<BYTE>(inkMask << (8 - shift));
                paperPart = static_cast<BYTE>(paperMask << (8 - shift));
            }
            // The page's last byte holds dots beyond its width: never inked.
            if (byte == (cx_ - 1) / 8 && cx_ % 8) {
                const BYTE inside = static_cast<BYTE>(0xFF << (8 - cx_ % 8));
                inkPart &= inside;
                paperPart &= inside;
            }
            line[byte] = static_cast<BYTE>((line[byte] & ~inkPart) | paperPart);
        }
    }

    void Paint(LONG x0, LONG y0, LONG x1, LONG y1, bool ink) {
        x0 = std::max<LONG>(x0, 0), y0 = std::max<LONG>(y0, 0);
        x1 = std::min(x1, cx_), y1 = std::min(y1, cy_);
        for (LONG y = y0; y < y1; ++y) {
            BYTE* line = bits_ + static_cast<ptrdiff_t>(y) * delta_;
            for (LONG x = x0; x < x1; ++x) {
                const BYTE m = static_cast<BYTE>(0x80 >> (x & 7));
                line[x >> 3] = static_cast<BYTE>(ink ? line[x >> 3] & ~m : line[x >> 3] | m);
            }
        }
    }

    static constexpr int kDepth = 32;

    BYTE* bits_;
    LONG cx_, cy_, delta_;
    BYTE* row_;
    BYTE* seed_;
    long long budget_;              // device rows still painted: a damaged file ends in time
    const BYTE* p_ = nullptr;
    const BYTE* end_ = nullptr;
    Value value_;
    Attributes attrs_;
    State state_;
    State stack_[kDepth];
    int depth_ = 0;
    LONG curX_ = 0, curY_ = 0;
    // The image being read.
    bool imageOpen_ = false;
    LONG images_ = 0;
    LONG imgW_ = 0, imgH_ = 0, dstW_ = 0, dstH_ = 0, imgX_ = 0, imgY_ = 0;
    ULONG rowBytes_ = 0, padded_ = 0;
    BYTE imgRop_ = 0xCC;
    bool imgOpaqueWhite_ = true;
    bool inkIndex_[2] = {true, false};
    LONG line_ = 0;
};

// The record's form page: read from the form file on first use.
bool FormPage(XLPDEV* p) {
    if (p->iFormPage == kFormReady) return true;
    if (p->iFormPage == kFormStream) return false;
    p->iFormPage = kFormStream;
    const SIZEL page = XlPageSize(p);
    const LONG cx = page.cx, cy = page.cy;
    if (cx <= 0 || cy <= 0 || cx > 0x7FFF || cy > 0x7FFF || !p->overlay.wszPath[0]) return false;
    HANDLE hf = CreateFileW(p->overlay.wszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hf == INVALID_HANDLE_VALUE) return false;
    const DWORD size = GetFileSize(hf, nullptr);
    const bool fits = size != INVALID_FILE_SIZE && size > 0 && size <= kMaxFormFile;
    Block file(fits ? size : 0);
    DWORD got = 0;
    bool whole = fits && file.pb;
    while (whole && got < size) {
        DWORD cb = 0;
        if (!ReadFile(hf, file.pb + got, size - got, &cb, nullptr) || cb == 0) whole = false;
        got += cb;
    }
    CloseHandle(hf);
    // Only a form as the form writer writes it, as the download of its
    // stream checks: the file may have changed since.
    if (!whole || rxform::CheckPclXlForm(file.pb, size) != rxform::FormFault::None) return false;

    const LONG delta = ((cx + 31) / 32) * 4;
    auto* bits = static_cast<BYTE*>(HEAPALLOC(p->pHeap, static_cast<DWORD>(delta) * static_cast<DWORD>(cy)));
    if (!bits) return false;
    if (!XlReadFormRaster(file.pb, size, bits, cx, cy, delta)) {
        HEAPFREE(p->pHeap, bits);
        return false;
    }
    p->pbFormPage = bits;
    p->lFormDelta = delta;
    p->sizlFormPage = SIZEL{cx, cy};
    p->iFormPage = kFormReady;
    return true;
}

}  // namespace

BOOL XlReadFormRaster(const BYTE* pb, DWORD cb, BYTE* pbBits, LONG cx, LONG cy, LONG lDelta) {
    if (!pb || !pbBits || cx <= 0 || cy <= 0 || lDelta < (cx + 7) / 8) return FALSE;
    std::memset(pbBits, 0xFF, static_cast<size_t>(lDelta) * static_cast<size_t>(cy));
    Block work(2 * static_cast<SIZE_T>(kMaxImageRow) + 8);
    if (!work.pb) return FALSE;
    FormReader reader(pbBits, cx, cy, lDelta, work.pb, work.pb + kMaxImageRow + 4);
    return reader.Read(pb, cb) ? TRUE : FALSE;
}

BOOL XlPlaceRasterForm(XLPDEV* p) {
    if (!p || p->lPageScale <= 0 || p->lPageScale >= 10000) return FALSE;
    if (!FormPage(p)) return FALSE;
    SURFOBJ so{};
    so.sizlBitmap = p->sizlFormPage;
    so.lDelta = p->lFormDelta;
    so.cjBits = static_cast<ULONG>(so.lDelta) * static_cast<ULONG>(so.sizlBitmap.cy);
    so.pvBits = so.pvScan0 = p->pbFormPage;
    so.iBitmapFormat = BMF_1BPP;
    so.iType = STYPE_BITMAP;
    // ANDed onto the sheet, as the pages of raster output go under a form.
    // A pass that cannot be had (memory) leaves the form to its stream.
    return Raster_SendScaledPage(p, &so, 0x8888);
}

void XlFreeFormPage(XLPDEV* p) {
    if (!p) return;
    if (p->pbFormPage) HEAPFREE(p->pHeap, p->pbFormPage);
    p->pbFormPage = nullptr;
    p->lFormDelta = 0;
    p->sizlFormPage = SIZEL{0, 0};
    p->iFormPage = kFormUnread;
}
