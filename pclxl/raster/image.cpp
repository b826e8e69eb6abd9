// The image writer: the colour description of a source (COLORSP, its pixel
// order and translation), the row converters, PackBits and delta-row coding,
// the blocks of ReadImage / ReadRastPattern, and the entries that draw a
// source bitmap as an image (xl_CommonBlt, PhD_CommonBlt) or fill a
// rectangle with an 8 x 8 pattern (xl_OutputFillRectCommand).
//
// Sizes. PCL XL carries widths, heights, start lines and block heights in 16
// bits. An image whose converted row would reach 32,768 bytes, or whose
// source or destination sizes do not fit, is written as several images
// (vertical strips and horizontal pieces), each with its own SetCursor and
// BeginImage at its place on the page; nothing is wrapped or dropped.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "pclxl/xlvector.h"
#include "raster/rastercomp.h"
#include "rx/winbase.h"
#include "wordops.h"

ULONG ColorScale(BYTE r, BYTE g, BYTE b, XLPDEV* pdev) {
    ULONG c = r | (static_cast<ULONG>(g) << 8) | (static_cast<ULONG>(b) << 16);
    if (pdev && pdev->core.cb.pfnMapColors) pdev->core.cb.pfnMapColors(pdev->pFrontPdev, &c, 1, 1);
    return c & 0xFFFFFF;
}

ULONG xl_CreateColorSpace(XLPDEV* pdev, COLORSP* pcs, XLATEOBJ* pxlo, ULONG bpp) {
    if (!pdev || !pcs) return 0;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return 0;
    pcs->dwSpace = pdev->rdm.dmPublic.dmColor == 2 ? CSP_RGB : CSP_GRAY;
    pcs->dwBits = bpp > 8 ? 24 : bpp;
    if (pxlo && bpp <= 8) {
        ULONG* pal = pxlo->pulXlate;
        if (!pal && pxlo->iSrcType == PAL_INDEXED) pal = XLATEOBJ_piVector(pxlo);
        if (!pal) return 0;
        pcs->cEntries = pxlo->cEntries;
        pcs->pulPalette = pal;
        return PAL_RGB;
    }
    pcs->cEntries = 0;
    pcs->pulPalette = nullptr;
    if (!pxlo) return PAL_RGB;
    if (pxlo->iSrcType) return pxlo->iSrcType;
    auto x = [&](ULONG c) { return XLATEOBJ_iXlate(pxlo, c) & 0xFFFFFF; };
    bool bgr = x(0x0000FF) == 0xFF0000 && x(0x00FF00) == 0x00FF00 && x(0xFF0000) == 0x0000FF;
    if (bpp == 32) bgr = bgr && XLATEOBJ_iXlate(pxlo, 0xFF000000u) == 0;
    return bgr ? PAL_BGR : PAL_RGB;
}

BOOL xl_HandleXlate(XLPDEV* pdev, XLATEOBJ* pxlo, ULONG bpp) {
    COLORSP cs{};
    if (!xl_CreateColorSpace(pdev, &cs, pxlo, bpp)) return FALSE;
    if (cs.dwBits < 32 && cs.cEntries > (1u << cs.dwBits)) cs.cEntries = 1u << cs.dwBits;
    return CGS_SetColorSpace_NT4(pdev, &cs);
}


ULONG sub_GetBitsPixel(ULONG iBitmapFormat) {
    switch (iBitmapFormat) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
    }
}

BOOL sub_compCOLORSP(const COLORSP* a, const COLORSP* b) {
    if (!a || !b) return a != b;
    if (a->dwSpace != b->dwSpace || a->dwBits != b->dwBits || a->cEntries != b->cEntries) return 1;
    if (a->cEntries == 0 || a->pulPalette == b->pulPalette) return 0;
    if (!a->pulPalette || !b->pulPalette) return 1;
    return std::memcmp(a->pulPalette, b->pulPalette, a->cEntries * sizeof(ULONG)) != 0;
}

BOOL GrayScaleStatusCheckEX(XLPDEV* pdev) { return pdev && pdev->ulColorMapping; }

ULONG RunLengthEncoding(BYTE* dst, const BYTE* src, ULONG count) {
    DWORD n = PackBitsBounded(dst, PACKBITS_MAXOUT(count), src, count, FALSE);
    return n == RASTER_NOFIT ? 0 : n;
}

namespace {

inline BYTE Gray(ULONG r, ULONG g, ULONG b) { return static_cast<BYTE>((r * 30 + g * 59 + b * 11) / 100); }

// One colour (0x00BBGGRR) through the front's mapping when it is on.
inline ULONG Mapped(XLPDEV* pdev, ULONG c) {
    if (!GrayScaleStatusCheckEX(pdev)) return c & 0xFFFFFF;
    return ColorScale(static_cast<BYTE>(c), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c >> 16), pdev);
}

// A source pixel of srcPixelOrder as 0x00BBGGRR.
inline ULONG Rgb(const BYTE* p, ULONG order) {
    return order == PAL_RGB ? (p[0] | (p[1] << 8) | (static_cast<ULONG>(p[2]) << 16))
                            : (p[2] | (p[1] << 8) | (static_cast<ULONG>(p[0]) << 16));
}

void PutPixel(BYTE*& d, ULONG c, bool gray) {
    if (gray) {
        *d++ = Gray(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    } else {
        *d++ = static_cast<BYTE>(c);
        *d++ = static_cast<BYTE>(c >> 8);
        *d++ = static_cast<BYTE>(c >> 16);
    }
}

template <int Bytes>
void DirectRow(BYTE* dst, const BYTE* src, ULONG width, ULONG order, XLATEOBJ* pxlo, XLPDEV* pdev, bool gray) {
    for (ULONG x = 0; x < width; ++x) {
        ULONG c;
        if constexpr (Bytes == 2) {
            ULONG v = src[2 * x] | (src[2 * x + 1] << 8);
            ULONG t = XLATEOBJ_iXlate(pxlo, v);
            BYTE px[3] = {static_cast<BYTE>(t), static_cast<BYTE>(t >> 8), static_cast<BYTE>(t >> 16)};
            c = Rgb(px, order == PAL_BGR ? PAL_BGR : PAL_RGB);
        } else {
            c = Rgb(src + Bytes * x, order);
        }
        PutPixel(dst, Mapped(pdev, c), gray);
    }
}

}  // namespace

void GetGrayBits16(BYTE* d, const BYTE* s, ULONG w, ULONG o, XLATEOBJ* x, XLPDEV* p) { DirectRow<2>(d, s, w, o, x, p, true); }
void GetRGBBits16(BYTE* d, const BYTE* s, ULONG w, ULONG o, XLATEOBJ* x, XLPDEV* p) { DirectRow<2>(d, s, w, o, x, p, false); }
void GetGrayBits24(BYTE* d, const BYTE* s, ULONG w, ULONG o, XLATEOBJ* x, XLPDEV* p) { DirectRow<3>(d, s, w, o, x, p, true); }
void GetRGBBits24(BYTE* d, const BYTE* s, ULONG w, ULONG o, XLATEOBJ* x, XLPDEV* p) { DirectRow<3>(d, s, w, o, x, p, false); }
void GetGrayBits32(BYTE* d, const BYTE* s, ULONG w, ULONG o, XLATEOBJ* x, XLPDEV* p) { DirectRow<4>(d, s, w, o, x, p, true); }
void GetRGBBits32(BYTE* d, const BYTE* s, ULONG w, ULONG o, XLATEOBJ* x, XLPDEV* p) { DirectRow<4>(d, s, w, o, x, p, false); }

namespace {

// Index of pixel i of an indexed row whose first pixel is pixel `first` of src.
template <int Bpp>
inline ULONG Index(const BYTE* src, ULONG first, ULONG i) {
    ULONG k = first + i;
    if constexpr (Bpp == 1) return (src[k / 8] >> (7 - k % 8)) & 1;
    if constexpr (Bpp == 4) return (k & 1) ? (src[k / 2] & 0x0F) : (src[k / 2] >> 4);
    return src[k];
}

template <int Bpp>
void ConvGray(BYTE* dst, const BYTE* src, ULONG width, ULONG first, const void* table) {
    const BYTE* t = static_cast<const BYTE*>(table);
    for (ULONG i = 0; i < width; ++i) dst[i] = t[Index<Bpp>(src, first, i)];
}

template <int Bpp>
void ConvRgb(BYTE* dst, const BYTE* src, ULONG width, ULONG first, const void* table) {
    const ULONG* t = static_cast<const ULONG*>(table);
    for (ULONG i = 0; i < width; ++i) {
        ULONG c = t[Index<Bpp>(src, first, i)];
        dst[3 * i] = static_cast<BYTE>(c);
        dst[3 * i + 1] = static_cast<BYTE>(c >> 8);
        dst[3 * i + 2] = static_cast<BYTE>(c >> 16);
    }
}

}  // namespace

// The source pointer is the row's first byte holding a pixel; `index` the
// first pixel's place in the whole source row (only its low bits count).
void vConv1BPPtoGray8BPP(BYTE* d, const BYTE* s, ULONG w, ULONG index, const void* t) { ConvGray<1>(d, s, w, index % 8, t); }
void vConv1BPPtoRGB24BPP(BYTE* d, const BYTE* s, ULONG w, ULONG index, const void* t) { ConvRgb<1>(d, s, w, index % 8, t); }
void vConv4BPPtoGray8BPP(BYTE* d, const BYTE* s, ULONG w, ULONG index, const void* t) { ConvGray<4>(d, s, w, index % 2, t); }
void vConv4BPPtoRGB24BPP(BYTE* d, const BYTE* s, ULONG w, ULONG index, const void* t) { ConvRgb<4>(d, s, w, index % 2, t); }
void vConv8BPPtoGray8BPP(BYTE* d, const BYTE* s, ULONG w, ULONG, const void* t) { ConvGray<8>(d, s, w, 0, t); }
void vConv8BPPtoRGB24BPP(BYTE* d, const BYTE* s, ULONG w, ULONG, const void* t) { ConvRgb<8>(d, s, w, 0, t); }

void vShiftAndCopy(BYTE* dst, const BYTE* src, ULONG cBytes, ULONG shift) {
    if (shift == 0) {
        std::memcpy(dst, src, cBytes);
        return;
    }
    for (ULONG i = 0; i < cBytes; ++i) {
        BYTE next = i + 1 < cBytes ? src[i + 1] : 0;
        dst[i] = static_cast<BYTE>((src[i] << shift) | (next >> (8 - shift)));
    }
}

namespace {

// PackBits of the rows of one image, row after row, with the bytes
// RunLengthEncoding writes for each row. A segment (run or literal) depends
// only on the bytes from its first to the two after its last, and where the
// cut into segments continues from a position depends only on the bytes
// from there on. So where a row equals the row before, the segments of that
// row are taken over as they were coded: only around the changed bytes are
// segments coded anew, until the new cut meets a segment start of the row
// before. Rows that change in many places are coded whole.
//
// For each 64-byte chunk of a row the coder keeps the segment holding the
// chunk's first byte (its start and its place in the coded row), so that a
// segment start is found by walking at most a chunk's segments.
struct ChunkMark {
    uint32_t pos;   // first byte of the segment
    uint32_t off;   // its header in the coded row
};

class RleRows {
public:
    // coded: two areas of PACKBITS_MAXOUT(n) bytes; marks: two tables of
    // n / 64 + 2 entries; masks: two of rxraster::MaskWords(n) words.
    RleRows(BYTE* coded0, BYTE* coded1, ChunkMark* marks0, ChunkMark* marks1, uint64_t* diff, uint64_t* repeat)
        : coded_{coded0, coded1}, marks_{marks0, marks1}, diff_(diff), repeat_(repeat) {}

    // The next row starts a new image piece.
    void Restart() {
        prev_ = nullptr;
        gaveUp_ = false;
    }

    // Codes `row` (n bytes; the previous row given must still be readable)
    // and returns the coded bytes and their number.
    const BYTE* Code(const BYTE* row, ULONG n, ULONG* pcb) {
        BYTE* out = coded_[cur_];
        ChunkMark* mk = marks_[cur_];
        ULONG cb = kGiveUp;
        if (prev_ && n == n_) {
            // A row equal to the one before is coded as that row was.
            rxraster::DiffMask(prev_, row, n, diff_);
            const ULONG d = NextDiff(0, n);
            if (d == n) {
                prev_ = row;
                *pcb = len_;
                return coded_[cur_ ^ 1];
            }
            // After a row that changed all over, the next is tried only
            // when few of its words changed.
            if (!gaveUp_ || FewChanges(prev_, row, n)) cb = Again(row, n, out, mk, d);
        }
        gaveUp_ = cb == kGiveUp;
        if (gaveUp_) cb = Whole(row, n, out, mk);
        prev_ = row;
        n_ = n;
        len_ = cb;
        cur_ ^= 1;
        *pcb = cb;
        return out;
    }

private:

    // Copies n bytes eight at a time: up to seven bytes past the end of
    // both are read and written (the coded areas have room for them).
    static void CopyWords(BYTE* d, const BYTE* s, ULONG n) {
        for (ULONG i = 0; i < n; i += 8) std::memcpy(d + i, s + i, 8);
    }

    static void SegmentOf(const BYTE* code, ULONG* len, ULONG* size) {
        const BYTE c = *code;
        if (c < 128) {
            *len = c + 1u;
            *size = c + 2u;
        } else {
            *len = 257u - c;
            *size = 2;
        }
    }

    // First byte at or after pos where the rows differ (the difference
    // mask of the row), or n.
    ULONG NextDiff(ULONG pos, ULONG n) const { return rxraster::NextBit(diff_, pos, n, true); }

    static constexpr ULONG kGiveUp = 0xFFFFFFFFu;

    // Whether at most one word in 16 differs: then taking segments over pays.
    static bool FewChanges(const BYTE* a, const BYTE* b, ULONG n) {
        const ULONG words = n / 8, limit = words / 2 + 2;
        ULONG changed = 0;
        for (ULONG i = 0; i < words; ++i) {
            uint64_t x, y;
            std::memcpy(&x, a + 8 * i, 8);
            std::memcpy(&y, b + 8 * i, 8);
            changed += x != y;
        }
        return changed <= limit;
    }

    // The row coded whole by the framework's encoder, then its chunk marks.
    static ULONG Whole(const BYTE* row, ULONG n, BYTE* out, ChunkMark* mk) {
        const ULONG cb = RunLengthEncoding(out, row, n);
        ULONG pos = 0, off = 0, c = 0;
        while (pos < n) {
            ULONG len, size;
            SegmentOf(out + off, &len, &size);
            for (; 64 * c < pos + len; ++c) mk[c] = {pos, off};
            pos += len;
            off += size;
        }
        return cb;
    }

    // One segment from pos as __CheckData cuts it, from the repeat mask of
    // the row (bit i: byte i equals byte i + 1); bytes written.
    ULONG Segment(const BYTE* row, ULONG pos, ULONG n, BYTE* out, ULONG* len) const {
        const ULONG r = n - pos < 128 ? n - pos : 128;
        if (r >= 2 && (rxraster::BitsFrom(repeat_, pos) & 1)) {
            const ULONG k = rxraster::NextBit(repeat_, pos, pos + r - 1, false) - pos + 1;
            out[0] = static_cast<BYTE>(257u - k);
            out[1] = row[pos];
            *len = k;
            return 2;
        }
        ULONG k = r;
        if (r >= 3) {
            const ULONG at = rxraster::NextBit(repeat_, pos + 1, pos + r - 1, true);
            if (at < pos + r - 1) k = at - pos;
        }
        out[0] = static_cast<BYTE>(k - 1);
        if (((k + 7) & ~7u) <= r) CopyWords(out + 1, row + pos, k);
        else std::memcpy(out + 1, row + pos, k);
        *len = k;
        return k + 1;
    }

    // The row coded from the row before; d0 is the first byte that changed.
    ULONG Again(const BYTE* row, ULONG n, BYTE* out, ChunkMark* mk, ULONG d0) const {
        const BYTE* old = coded_[cur_ ^ 1];
        rxraster::RepeatMask(row, n, repeat_);
        const ChunkMark* omk = marks_[cur_ ^ 1];
        ULONG pos = 0, o = 0;     // the new row: next byte, next coded byte
        ULONG op = 0, oo = 0;     // a segment start of the row before
        ULONG c = 0;              // next chunk mark of the new row
        ULONG fresh = 0;          // segments coded anew
        ULONG diff = d0;
        // Takes over the old segments from pos (a start of both cuts) to
        // the old start `to` at coded offset `too`.
        auto take = [&](ULONG to, ULONG too) {
            CopyWords(out + o, old + oo, too - oo);
            const ULONG shift = o - oo;   // modulo 2^32
            for (; 64 * c < to; ++c) mk[c] = {omk[c].pos, omk[c].off + shift};
            o += too - oo;
            pos = op = to;
            oo = too;
        };
        while (pos < n) {
            if (op < pos) {
                const ChunkMark& m = omk[pos / 64];
                if (m.pos > op) {
                    op = m.pos;
                    oo = m.off;
                }
                while (op < pos) {
                    ULONG len, size;
                    SegmentOf(old + oo, &len, &size);
                    op += len;
                    oo += size;
                }
            }
            if (op == pos) {
                // The first changed byte from pos on (the last one found
                // while it lies ahead).
                if (pos > diff) diff = NextDiff(pos, n);
                const ULONG d = diff;
                if (d == n) {
                    take(n, len_);
                    break;
                }
                if (d >= pos + 3) {
                    // The last old segment start b such that every segment
                    // before it is decided by unchanged bytes: a literal
                    // ends where the next two bytes are equal, so a segment
                    // reaching byte e looks at byte e + 1 too, which must
                    // lie before the changed byte d.
                    const ULONG limit = d - 2;
                    ULONG bp = op, bo = oo;
                    const ChunkMark& m = omk[limit / 64];
                    if (m.pos > bp) {
                        bp = m.pos;
                        bo = m.off;
                    }
                    for (;;) {
                        ULONG len, size;
                        SegmentOf(old + bo, &len, &size);
                        if (bp + len > limit) break;
                        bp += len;
                        bo += size;
                    }
                    if (bp > pos) take(bp, bo);
                }
            }
            // Many segments coded anew: the whole row's encoder is faster.
            if (fresh > n / 16 + 48) return kGiveUp;
            ULONG len;
            const ULONG size = Segment(row, pos, n, out + o, &len);
            ++fresh;
            for (; 64 * c < pos + len; ++c) mk[c] = {pos, o};
            o += size;
            pos += len;
        }
        return o;
    }

    BYTE* coded_[2];
    ChunkMark* marks_[2];
    uint64_t* diff_;
    uint64_t* repeat_;
    int cur_ = 0;
    const BYTE* prev_ = nullptr;
    bool gaveUp_ = false;
    ULONG n_ = 0;
    ULONG len_ = 0;
};

constexpr ULONG kBlock = 0x4000;       // B
constexpr ULONG kRowLimit = 32767;     // a coded, padded row stays below 32,768 bytes
constexpr ULONG kSizeLimit = 65535;    // 16-bit sizes

using DirectConv = void (*)(BYTE*, const BYTE*, ULONG, ULONG, XLATEOBJ*, XLPDEV*);
using IndexConv = void (*)(BYTE*, const BYTE*, ULONG, ULONG, const void*);

// What one image needs to write its rows.
struct ImageJob {
    XLPDEV* pdev;
    SURFOBJ* pso;
    XLATEOBJ* pxlo;
    ULONG order;
    ULONG srcBpp;       // 1, 4, 8, 16, 24, 32
    ULONG outBpp;       // bits per output pixel
    DirectConv direct = nullptr;
    IndexConv index = nullptr;
    const void* table = nullptr;
    INT comp;
    bool pattern;
};

// A block buffer: B bytes of rows plus room for the worst coding of one more
// row, the current converted row, and (delta row) the seed.
struct Buffers {
    BYTE* block = nullptr;
    BYTE* row = nullptr;
    BYTE* row2 = nullptr;     // RLE: the row before stays readable
    BYTE* seed = nullptr;
    RleRows* rle = nullptr;
    HGLOBAL hOwn = nullptr;
    HGLOBAL hSeed = nullptr;
    ~Buffers() {
        for (HGLOBAL h : {hOwn, hSeed})
            if (h) {
                GlobalUnlock(h);
                GlobalFree(h);
            }
    }
};

BYTE* Alloc(HGLOBAL& h, size_t cb) {
    h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, cb);
    if (!h) return nullptr;
    return static_cast<BYTE*>(GlobalLock(h));
}

inline ULONG Pad4(ULONG n) { return (n + 3) & ~3u; }

// Row bytes of `w` pixels at the output depth (raw indices or converted).
inline ULONG RowBytes(ULONG w, ULONG bpp) { return static_cast<ULONG>((static_cast<ULONGLONG>(w) * bpp + 7) / 8); }

// Writes the rows [y0, y0 + h) and columns [x0, x0 + w) of the source (the
// operators are opened by the caller). Rows go into blocks cut after the
// row that makes a block exceed B bytes.
BOOL WriteRows(const ImageJob& j, Buffers& buf, ULONG cbBlock, LONG x0, LONG y0, ULONG w, ULONG h) {
    const ULONG rowBytes = RowBytes(w, j.outBpp);
    const ULONG pad = Pad4(rowBytes) - rowBytes;
    const bool raw = !j.direct && !j.index;
    const ULONG shift = raw && j.srcBpp < 8 ? static_cast<ULONG>((static_cast<ULONGLONG>(x0) * j.srcBpp) % 8) : 0;
    const BYTE* scan0 = static_cast<const BYTE*>(j.pso->pvScan0);
    if (buf.seed) std::memset(buf.seed, 0, rowBytes);
    if (buf.rle) buf.rle->Restart();
    BYTE* rowArea = buf.row;
    ULONG used = 0;
    ULONG first = 0;
    BOOL ok = TRUE;
    auto send = [&](ULONG rows) {
        const USHORT start = static_cast<USHORT>(first);
        const USHORT count = static_cast<USHORT>(rows);
        ok = ok && (j.pattern ? ReadRastPattern(j.pdev, start, count, j.comp, buf.block, used)
                              : ReadImage(j.pdev, start, count, j.comp, buf.block, used));
        used = 0;
    };
    for (ULONG y = 0; y < h && ok; ++y) {
        const BYTE* src = scan0 + static_cast<LONGLONG>(j.pso->lDelta) * (y0 + static_cast<LONG>(y)) +
                          static_cast<LONGLONG>(x0) * j.srcBpp / 8;
        const BYTE* row = src;
        if (j.direct) {
            j.direct(rowArea, src, w, j.order, j.pxlo, j.pdev);
            row = rowArea;
        } else if (j.index) {
            j.index(rowArea, src, w, static_cast<ULONG>(x0), j.table);
            row = rowArea;
        } else if (shift) {
            const ULONG srcBytes = static_cast<ULONG>(
                (static_cast<ULONGLONG>(x0 + w) * j.srcBpp + 7) / 8 - static_cast<ULONGLONG>(x0) * j.srcBpp / 8);
            vShiftAndCopy(rowArea, src, srcBytes, shift);
            // Bits of the next pixel behind the last one are not the image's.
            const ULONG tail = (rowBytes * 8 - w * j.srcBpp);
            if (tail) rowArea[rowBytes - 1] &= static_cast<BYTE>(0xFF << tail);
            row = rowArea;
        }
        if (row == rowArea && buf.row2) rowArea = rowArea == buf.row ? buf.row2 : buf.row;
        BYTE* out = buf.block + used;
        switch (j.comp) {
        case IMGC_RLE: {
            ULONG n;
            const BYTE* coded = buf.rle->Code(row, rowBytes, &n);
            std::memcpy(out, coded, n);
            if (pad) {
                out[n++] = static_cast<BYTE>(1 - static_cast<int>(pad));
                out[n++] = 0;
            }
            used += n;
            break;
        }
        case IMGC_DELTAROW: {
            DWORD n = DeltaRowCompress(out + 2, row, buf.seed, rowBytes, FALSE);
            out[0] = static_cast<BYTE>(n);
            out[1] = static_cast<BYTE>(n >> 8);
            std::memcpy(buf.seed, row, rowBytes);
            used += n + 2;
            break;
        }
        default:
            std::memcpy(out, row, rowBytes);
            std::memset(out + rowBytes, 0, pad);
            used += rowBytes + pad;
            break;
        }
        if (used > cbBlock) {
            send(y + 1 - first);
            first = y + 1;
        }
    }
    if (ok && used) send(h - first);
    return ok;
}

// a x b / c without overflow (a and b below 2^33, c positive), truncated.
inline LONGLONG MulDiv(LONGLONG a, LONGLONG b, LONGLONG c) {
    return static_cast<LONGLONG>(static_cast<__int128>(a) * b / c);
}

// One axis of an image cut into pieces. A piece holds source columns
// (rows) s0 to s1 and goes to d0..d1 on the page: d0 inside the 16-bit
// range SetCursor carries, d1 - d0 at most 65,535, s1 - s0 at most maxSrc.
// Column c lies at dstStart + dstLen x c / srcLen up to the start of c + 1.
// What lies left of (above) the range or right of (below) it is beyond
// every page and is left out; a column that reaches across the range's
// start, or that alone is wider than 65,535, is a piece of its own cut to
// the range, so that every visible pixel keeps its place.
struct Piece {
    LONG s0, s1;
    LONGLONG d0, d1;
};

std::vector<Piece> Segments(LONGLONG dstStart, LONGLONG dstLen, LONG srcLen, LONG maxSrc) {
    std::vector<Piece> v;
    auto at = [&](LONGLONG c) { return dstStart + MulDiv(dstLen, c, srcLen); };
    LONGLONG s = 0;
    // The first column that ends inside the range.
    if (at(1) <= SHRT_MIN) {
        s = std::clamp<LONGLONG>(MulDiv(SHRT_MIN - dstStart, srcLen, dstLen) - 1, 0, srcLen);
        while (s > 0 && at(s) > SHRT_MIN) --s;
        while (s < srcLen && at(s + 1) <= SHRT_MIN) ++s;
    }
    while (s < srcLen) {
        const LONGLONG c0 = at(s), c1 = at(s + 1);
        if (c0 > SHRT_MAX) break;
        if (c1 > c0 && (c0 < SHRT_MIN || c1 - c0 > kSizeLimit)) {
            const LONGLONG d0 = std::max<LONGLONG>(c0, SHRT_MIN);
            v.push_back({static_cast<LONG>(s), static_cast<LONG>(s + 1), d0, std::min<LONGLONG>(c1, d0 + kSizeLimit)});
            ++s;
            continue;
        }
        // As many columns as fit 65,535 pixels and maxSrc.
        LONGLONG e = std::min<LONGLONG>(srcLen, s + maxSrc);
        if (at(e) - c0 > kSizeLimit) {
            e = std::clamp<LONGLONG>(MulDiv(c0 + kSizeLimit - dstStart, srcLen, dstLen), s + 1, e);
            while (e > s + 1 && at(e) - c0 > kSizeLimit) --e;
        }
        // Columns narrower than a pixel draw nothing on their own.
        if (at(e) > c0) v.push_back({static_cast<LONG>(s), static_cast<LONG>(e), c0, at(e)});
        s = e;
    }
    return v;
}


}  // namespace

BOOL xl_DefineBitmap(XLPDEV* pdev, SURFOBJ* psoSrc, XLATEOBJ* pxlo, const COLORSP* pcsExpand, const RECTL* prclDest,
                     const RECTL* prclSrc, ULONG ulPixelOrder, ULONG ulPatternId, ULONG flFlags) {
    if (!pdev || !psoSrc || !prclDest || !prclSrc) return FALSE;
    const bool expand = (flFlags & IMGF_EXPAND) != 0;
    COLORSP fromXlate{};
    if (expand && !pcsExpand) {
        // A kept pattern: the source description comes from its translation.
        const ULONG bits = sub_GetBitsPixel(psoSrc->iBitmapFormat);
        if (bits > 8 || !xl_CreateColorSpace(pdev, &fromXlate, pxlo, bits)) return FALSE;
        pcsExpand = &fromXlate;
    }
    COLORSP cs{};
    CGS_GetColorSpace_NT4(pdev, &cs);
    COLORSP src = expand ? *pcsExpand : cs;
    if (flFlags & IMGF_SRC32) src.dwBits = 32;
    if (flFlags & IMGF_SRC16) {
        if (!pxlo) return FALSE;
        src.dwBits = 16;
    }
    const INT comp = static_cast<INT>(flFlags & 0xFF);
    if (comp != IMGC_NONE && comp != IMGC_RLE && comp != IMGC_DELTAROW) return FALSE;
    const LONG w = prclSrc->right - prclSrc->left;
    const LONG h = prclSrc->bottom - prclSrc->top;
    if (w <= 0 || h <= 0) return TRUE;
    if (!psoSrc->pvScan0) return FALSE;
    // Rows are read only inside the source surface.
    if (prclSrc->left < 0 || prclSrc->top < 0 || prclSrc->right > psoSrc->sizlBitmap.cx ||
        prclSrc->bottom > psoSrc->sizlBitmap.cy)
        return FALSE;

    ImageJob j{pdev, psoSrc, pxlo, ulPixelOrder, src.dwBits, 0, nullptr, nullptr, nullptr, comp,
               (flFlags & IMGF_RASTPATTERN) != 0};
    const bool gray = cs.dwSpace != CSP_RGB;
    BYTE grayTable[256];
    ULONG rgbTable[256];
    if (src.dwBits > 8) {
        static const DirectConv kGray[] = {GetGrayBits16, GetGrayBits24, GetGrayBits32};
        static const DirectConv kRgb[] = {GetRGBBits16, GetRGBBits24, GetRGBBits32};
        const int k = src.dwBits == 16 ? 0 : src.dwBits == 24 ? 1 : 2;
        if (src.dwBits != 16 && src.dwBits != 24 && src.dwBits != 32) return FALSE;
        j.direct = gray ? kGray[k] : kRgb[k];
        j.outBpp = gray ? 8 : 24;
    } else if (expand) {
        if (src.dwBits != 1 && src.dwBits != 4 && src.dwBits != 8) return FALSE;
        const ULONG entries = std::min<ULONG>(src.cEntries, 256);
        if (entries && !src.pulPalette) return FALSE;
        std::memset(grayTable, 0, sizeof grayTable);
        std::memset(rgbTable, 0, sizeof rgbTable);
        for (ULONG i = 0; i < entries; ++i) {
            const ULONG c = src.pulPalette[i];
            const BYTE r = static_cast<BYTE>(c), g = static_cast<BYTE>(c >> 8), b = static_cast<BYTE>(c >> 16);
            if (gray) {
                grayTable[i] = GrayScaleStatusCheckEX(pdev) ? static_cast<BYTE>(GrayScaleEX(r, g, b, pdev))
                                                            : Gray(r, g, b);
            } else {
                rgbTable[i] = GrayScaleStatusCheckEX(pdev) ? ColorScale(r, g, b, pdev) : c;
            }
        }
        static const IndexConv kGray[] = {vConv1BPPtoGray8BPP, vConv4BPPtoGray8BPP, vConv8BPPtoGray8BPP};
        static const IndexConv kRgb[] = {vConv1BPPtoRGB24BPP, vConv4BPPtoRGB24BPP, vConv8BPPtoRGB24BPP};
        const int k = src.dwBits == 1 ? 0 : src.dwBits == 4 ? 1 : 2;
        j.index = gray ? kGray[k] : kRgb[k];
        j.table = gray ? static_cast<const void*>(grayTable) : static_cast<const void*>(rgbTable);
        j.outBpp = gray ? 8 : 24;
    } else {
        if (src.dwBits != 1 && src.dwBits != 4 && src.dwBits != 8) return FALSE;
        j.outBpp = src.dwBits;
    }

    // Strip and piece sizes: every coded, padded row below 32,768 bytes and
    // every size within 16 bits; strips hold a multiple of 32 pixels.
    const LONG maxW = static_cast<LONG>(std::min<ULONG>(kSizeLimit, (kRowLimit - 3) * 8 / j.outBpp) & ~31u);
    const LONG maxH = static_cast<LONG>(kSizeLimit);
    RECTL dst = *prclDest;
    std::vector<Piece> cols, rows;
    if (j.pattern) {
        if (w > maxW || h > maxH) return FALSE;
        if (dst.right - dst.left <= 0 || dst.bottom - dst.top <= 0 || dst.right - dst.left > 65535 ||
            dst.bottom - dst.top > 65535)
            return FALSE;
    } else {
        PhD_TransRectL(pdev, &dst);
        if (dst.right <= dst.left || dst.bottom <= dst.top) return TRUE;
        cols = Segments(dst.left, static_cast<LONGLONG>(dst.right) - dst.left, w, maxW);
        rows = Segments(dst.top, static_cast<LONGLONG>(dst.bottom) - dst.top, h, maxH);
        if (cols.empty() || rows.empty()) return TRUE;
    }
    // Largest strip width.
    const ULONG stripW = static_cast<ULONG>(std::min(w, maxW));
    const ULONG rowMax = Pad4(RowBytes(std::max<ULONG>(stripW, 1), j.outBpp));

    // Everything is allocated before anything is written.
    Buffers buf;
    const ULONG cbBlock = std::max(kBlock, rowMax);
    const ULONG worst = std::max<ULONG>(PACKBITS_MAXOUT(rowMax) + 2, DELTAROW_MAXOUT(rowMax) + 2);
    // RLE: a second row area, the coded rows and chunk marks of two rows.
    const size_t rowArea = rowMax + 8u;
    const size_t codedArea = (PACKBITS_MAXOUT(rowMax) + 15u) & ~7u;
    const size_t markArea = (rowMax / 64u + 2u) * sizeof(ChunkMark);
    const size_t maskArea = rxraster::MaskWords(rowMax) * sizeof(uint64_t);
    const size_t rleNeed = comp == IMGC_RLE ? rowArea + 2 * codedArea + 2 * markArea + 2 * maskArea + 32 : 0;
    const size_t need = static_cast<size_t>(cbBlock) + worst + 16 + rowArea + rleNeed;
    const XLJOBPART& scratch = pdev->aJob[XLJB_SCRATCH];
    if (scratch.pb && scratch.cb >= need) {
        buf.block = scratch.pb;
    } else if (!(buf.block = Alloc(buf.hOwn, need))) {
        return FALSE;
    }
    buf.row = buf.block + cbBlock + worst + 16;
    std::optional<RleRows> rle;
    if (comp == IMGC_RLE) {
        // The chunk marks on an 8-byte boundary (they are 32-bit words).
        auto up8 = [](BYTE* q) { return q + ((8 - reinterpret_cast<uintptr_t>(q) % 8) % 8); };
        buf.row2 = buf.row + rowArea;
        BYTE* coded0 = buf.row2 + rowArea;
        BYTE* coded1 = coded0 + codedArea;
        auto* marks = reinterpret_cast<ChunkMark*>(up8(coded1 + codedArea));
        auto* masks = reinterpret_cast<uint64_t*>(reinterpret_cast<BYTE*>(marks) + 2 * markArea);
        rle.emplace(coded0, coded1, marks, marks + markArea / sizeof(ChunkMark), masks,
                    masks + maskArea / sizeof(uint64_t));
        buf.rle = &*rle;
    }
    if (comp == IMGC_DELTAROW && !(buf.seed = Alloc(buf.hSeed, rowMax))) return FALSE;

    if (j.pattern) {
        const INT persistence = pdev->core.bSessionPatterns ? 3 : 2;
        BOOL ok = BeginRastPattern(pdev, cs.dwBits, cs.cEntries ? 1 : 0, static_cast<USHORT>(w),
                                   static_cast<USHORT>(h), static_cast<USHORT>(dst.right - dst.left),
                                   static_cast<USHORT>(dst.bottom - dst.top), static_cast<SHORT>(ulPatternId),
                                   persistence);
        ok = ok && WriteRows(j, buf, cbBlock, prclSrc->left, prclSrc->top, static_cast<ULONG>(w),
                             static_cast<ULONG>(h));
        return ok && EndRastPattern(pdev);
    }

    BOOL ok = TRUE;
    for (const Piece& py : rows)
        for (const Piece& px : cols) {
            if (!ok) break;
            ok = SetCursor(pdev, XlCoord16(px.d0), XlCoord16(py.d0)) &&
                 BeginImage(pdev, cs.dwBits, static_cast<USHORT>(px.s1 - px.s0), static_cast<USHORT>(py.s1 - py.s0),
                            static_cast<USHORT>(px.d1 - px.d0), static_cast<USHORT>(py.d1 - py.d0)) &&
                 WriteRows(j, buf, cbBlock, prclSrc->left + px.s0, prclSrc->top + py.s0,
                           static_cast<ULONG>(px.s1 - px.s0), static_cast<ULONG>(py.s1 - py.s0)) &&
                 EndImage(pdev);
        }
    return ok;
}

BOOL xl_CommonBlt(XLPDEV* pdev, SURFOBJ* psoSrc, XLATEOBJ* pxlo, const RECTL* prclDest, const RECTL* prclSrc,
                  BRUSHOBJ* pbo) {
    if (!pdev || !psoSrc || !prclDest || !prclSrc) return FALSE;
    const ULONG bpp = sub_GetBitsPixel(psoSrc->iBitmapFormat);
    if (!bpp) return FALSE;
    ULONG flags = pdev->rdm.wProtocolClass > XL_PROTOCOL_2_0 ? IMGC_DELTAROW : IMGC_RLE;
    if (bpp == 16) {
        if (!(pdev->core.bFeatures & 0x10) || !pxlo) return FALSE;
        flags |= IMGF_SRC16;
    }
    if (bpp == 32) flags |= IMGF_SRC32;
    COLORSP srcCs{};
    const ULONG order = xl_CreateColorSpace(pdev, &srcCs, pxlo, bpp);
    if (!order) return FALSE;
    bool expand = false;
    if (pbo) {
        bool want = pdev->rdm.bColorMode == 5;
        if (pbo->iSolidColor == 0xFFFFFFFFu) {
            if (XLRBRUSH* prb = xl_FindDownloadedPattern(pdev, pbo); prb && prb->cs.dwBits != 24) {
                COLORSP mine = srcCs;
                if (mine.cEntries > (1u << std::min<ULONG>(mine.dwBits, 24))) mine.cEntries = 1u << mine.dwBits;
                if (sub_compCOLORSP(&prb->cs, &mine)) return FALSE;
                want = false;
            }
        }
        expand = want && bpp <= 8;
    } else {
        expand = bpp == 8 && pdev->rdm.dmPublic.dmColor == DMCOLOR_MONOCHROME;
    }
    if (expand) flags |= IMGF_EXPAND;
    if (!xl_HandleXlate(pdev, expand ? nullptr : pxlo, expand ? 24 : bpp)) return FALSE;
    if (!xl_HandleBrush(pdev, pbo, TRUE)) return FALSE;
    return xl_DefineBitmap(pdev, psoSrc, pxlo, expand ? &srcCs : nullptr, prclDest, prclSrc, order, 0, flags);
}

BOOL PhD_CommonBlt(XLPDEV* pdev, SURFOBJ* psoSrc, XLATEOBJ* pxlo, const RECTL* prclDest, const RECTL* prclSrc,
                   BRUSHOBJ* pbo) {
    if (!pdev) return FALSE;
    const LONG scale = pdev->lPageScale, ox = pdev->lOriginX, oy = pdev->lOriginY;
    pdev->lPageScale = 10000;
    pdev->lOriginX = 0;
    pdev->lOriginY = 0;
    const BOOL ok = xl_CommonBlt(pdev, psoSrc, pxlo, prclDest, prclSrc, pbo);
    pdev->lPageScale = scale;
    pdev->lOriginX = ox;
    pdev->lOriginY = oy;
    return ok;
}

BOOL xl_OutputFillRectCommand(XLPDEV* pdev, const RECTL* prcl, MIX mix, const BYTE* pbRows, const RECTL* prclClip) {
    if (!pdev || !prcl || !pbRows) return FALSE;
    if (xl_HandleMix(pdev, mix) == XL_ROP_UNSUPPORTED) return FALSE;
    RECTL rc = *prcl;
    if (prclClip) {
        rc.left = std::max(rc.left, prclClip->left);
        rc.top = std::max(rc.top, prclClip->top);
        rc.right = std::min(rc.right, prclClip->right);
        rc.bottom = std::min(rc.bottom, prclClip->bottom);
        // Nothing of the rectangle is visible: nothing to draw.
        if (rc.left >= rc.right || rc.top >= rc.bottom) return TRUE;
    }
    if (!xl_HandlePen(pdev, nullptr)) return FALSE;
    // The pattern as a temporary one-bit raster pattern: 8 rows of 4 bytes.
    static const ULONG kBlackWhite[2] = {0x000000, 0xFFFFFF};
    const COLORSP cs = {CSP_GRAY, 1, 2, const_cast<ULONG*>(kBlackWhite)};
    SURFOBJ so{};
    so.sizlBitmap = SIZEL{8, 8};
    so.iBitmapFormat = BMF_1BPP;
    so.lDelta = 4;
    so.pvScan0 = const_cast<BYTE*>(pbRows);
    so.pvBits = so.pvScan0;
    so.cjBits = 32;
    so.iType = STYPE_BITMAP;
    const RECTL r8 = {0, 0, 8, 8};
    const USHORT id = xl_DefinePatIndex(pdev);
    BOOL ok = CGS_SetColorSpace_NT4(pdev, &cs) &&
              xl_DefineBitmap(pdev, &so, nullptr, nullptr, &r8, &r8, PAL_RGB, id, IMGF_RASTPATTERN | IMGC_NONE) &&
              CGS_SetBrushSource_Patt_NT4(pdev, id);
    return ok && PhD_Rectangle(pdev, &rc);
}
