// Bitmaps and DIBs of the application side and the blits between DCs:
// CreateBitmap, CreateCompatibleBitmap, CreateDIBSection, CreateDIBitmap,
// GetDIBits, SetDIBits, SetDIBitsToDevice, StretchDIBits, BitBlt and
// StretchBlt. Bitmaps are engine bitmaps; a memory DC draws into the one
// selected into it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dcint.h"
#include "raster.h"
#include "rx/winbase.h"

namespace rx::gdi::dc {

// ---- engine bitmaps ------------------------------------------------------------------------------
std::shared_ptr<EngBitmap> EngBitmap::Create(LONG cx, LONG cy, ULONG format, bool topDown, const Colors* colors,
                                             void* bits, LONG stride) {
    // The object exists before the surface does, so on each early return below its destructor
    // releases whatever was already obtained. With bits given, the surface works directly in that
    // buffer, which stays the caller's and must outlive the bitmap; without bits the engine
    // allocates the pixels and chooses the stride.
    std::shared_ptr<EngBitmap> b(new EngBitmap);
    b->hbm_ = EngCreateBitmap(SIZEL{cx, cy}, bits ? stride : 0, format, topDown ? BMF_TOPDOWN : 0, bits);
    if (!b->hbm_) return nullptr;
    b->so_ = EngLockSurface(reinterpret_cast<HSURF>(b->hbm_));
    if (!b->so_) return nullptr;
    if (colors) b->SetColors(*colors);
    return b;
}

EngBitmap::~EngBitmap() {
    // The lock has to be released before the surface is deleted.
    if (so_) EngUnlockSurface(so_);
    if (hbm_) EngDeleteSurface(reinterpret_cast<HSURF>(hbm_));
}

int EngBitmap::bpp() const { return FormatBpp(so_->iBitmapFormat); }

// Bitfields win over a table. With neither, no palette is made and the surface keeps the one it
// has. The colours are remembered in colors_ so that Copy can give them to the duplicate.
void EngBitmap::SetColors(const Colors& colors) {
    colors_ = colors;
    HPALETTE h = nullptr;
    if (colors.bitfields) {
        h = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, colors.masks[0], colors.masks[1], colors.masks[2]);
    } else if (!colors.table.empty()) {
        std::vector<ULONG> v(colors.table.begin(), colors.table.end());
        h = EngCreatePalette(PAL_INDEXED, static_cast<ULONG>(v.size()), v.data(), 0, 0, 0);
    }
    if (h) {
        SetSurfacePalette(so_->hsurf, h);  // the surface keeps its own reference
        EngDeletePalette(h);
        ownPalette_ = true;
    }
}

// Makes an independent duplicate with its own pixels, in the same format and row order. A palette
// is recreated only if this bitmap had one set through SetColors.
std::shared_ptr<EngBitmap> EngBitmap::Copy() const {
    bool topDown = (so_->fjBitmap & BMF_TOPDOWN) != 0;
    std::shared_ptr<EngBitmap> c = Create(width(), height(), format(), topDown, nullptr);
    if (!c) return nullptr;
    if (ownPalette_) c->SetColors(colors_);
    // The used bytes of a row without its padding, as the two strides need not agree: 10 pixels at
    // 1 bpp take (10 + 7) / 8 = 2 bytes. The row offsets below are signed because lDelta is
    // negative for a bottom-up surface.
    size_t rowBytes = (static_cast<size_t>(width()) * bpp() + 7) / 8;
    for (LONG y = 0; y < height(); ++y)
        std::memcpy(static_cast<uint8_t*>(c->so_->pvScan0) + static_cast<ptrdiff_t>(y) * c->so_->lDelta,
                    static_cast<const uint8_t*>(so_->pvScan0) + static_cast<ptrdiff_t>(y) * so_->lDelta, rowBytes);
    return c;
}

// Owns the palette for the lifetime of the object; the destructor deletes it, so the handle must
// not be used after that.
TempPalette::TempPalette(const std::vector<COLORREF>& colors) {
    std::vector<ULONG> v(colors.begin(), colors.end());
    h_ = EngCreatePalette(PAL_INDEXED, static_cast<ULONG>(v.size()), v.data(), 0, 0, 0);
}

TempPalette::~TempPalette() {
    if (h_) EngDeletePalette(h_);
}

// 0 marks a depth the engine has no uncompressed format for; ReadDibInfo relies on it to reject
// such headers.
ULONG FormatOfBpp(int bpp) {
    switch (bpp) {
    case 1: return BMF_1BPP;
    case 4: return BMF_4BPP;
    case 8: return BMF_8BPP;
    case 16: return BMF_16BPP;
    case 24: return BMF_24BPP;
    case 32: return BMF_32BPP;
    default: return 0;
    }
}

// ---- DIB headers ------------------------------------------------------------------------------------
bool ReadDibInfo(const BITMAPINFO* bmi, UINT usage, DibInfo& out) {
    // Turns a caller's header, core or info style, into one checked description that the DIB
    // functions share. On failure it returns false with the last error set, and out may be partly
    // filled, so it must not be used then.
    out = DibInfo{};
    if (!bmi || usage != DIB_RGB_COLORS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // The size field comes first in both header kinds, so it can be read before the kind is known.
    DWORD hdr = bmi->bmiHeader.biSize;
    DWORD compression = BI_RGB;
    size_t entries = 0, entrySize = 4;
    const uint8_t* table = nullptr;
    std::array<DWORD, 3> masks{0, 0, 0};
    if (hdr == sizeof(BITMAPCOREHEADER)) {
        const auto* core = reinterpret_cast<const BITMAPCOREHEADER*>(bmi);
        out.width = core->bcWidth;
        out.height = core->bcHeight;
        out.bpp = core->bcBitCount;
        // Core headers are followed by 3-byte colour entries, and their unsigned height cannot ask
        // for top-down rows, so topDown stays false.
        entrySize = 3;
        entries = out.bpp <= 8 ? (size_t{1} << out.bpp) : 0;
        table = reinterpret_cast<const uint8_t*>(bmi) + hdr;
        out.headerBytes = hdr + entries * entrySize;
    } else if (hdr >= sizeof(BITMAPINFOHEADER) && hdr <= 1024) {
        const BITMAPINFOHEADER& h = bmi->bmiHeader;
        out.width = h.biWidth;
        out.topDown = h.biHeight < 0;
        // INT32_MIN has no positive counterpart; it becomes 0, which the size check below rejects.
        out.height = h.biHeight == INT32_MIN ? 0 : std::abs(h.biHeight);
        out.bpp = h.biBitCount;
        compression = h.biCompression;
        size_t maskBytes = 0;
        if (compression == BI_BITFIELDS) {
            const auto* m =
                reinterpret_cast<const DWORD*>(reinterpret_cast<const uint8_t*>(bmi) + sizeof(BITMAPINFOHEADER));
            // The masks lie 40 bytes from the start in both cases: after a plain info header,
            // where they push the colour table back by 12 bytes, or inside a longer header, where
            // they take no extra room.
            masks = {m[0], m[1], m[2]};
            if (hdr == sizeof(BITMAPINFOHEADER)) maskBytes = 12;
        }
        if (h.biClrUsed > 65536) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        // A count of 0 means the full table up to 8 bpp and no table above that. With a 40-byte
        // header, 8 bpp and biClrUsed = 16, headerBytes is 40 + 16 * 4 = 104.
        entries = h.biClrUsed ? h.biClrUsed : (out.bpp <= 8 ? (size_t{1} << out.bpp) : 0);
        table = reinterpret_cast<const uint8_t*>(bmi) + hdr + maskBytes;
        out.headerBytes = hdr + maskBytes + entries * entrySize;
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    out.format = FormatOfBpp(out.bpp);
    // Masks make sense for 16 and 32 bpp only; compressed formats are refused. The limit of 2^20 a
    // side keeps the size products below far from overflowing 64 bits.
    bool okCompression = compression == BI_RGB || (compression == BI_BITFIELDS && (out.bpp == 16 || out.bpp == 32));
    if (!out.format || !okCompression || out.width <= 0 || out.height <= 0 || out.width > (1 << 20) ||
        out.height > (1 << 20)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Rows are padded to 32 bits: 10 pixels at 24 bpp are 240 bits, so (240 + 31) / 32 = 8 words,
    // or 32 bytes.
    out.stride = ((static_cast<size_t>(out.width) * out.bpp + 31) / 32) * 4;
    if (out.stride * static_cast<size_t>(out.height) > (size_t{1} << 30)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    if (out.bpp <= 8) {
        // Entries beyond what the depth can index are ignored, and the padding below brings the
        // table to exactly 2^bpp, so each possible pixel value has a colour.
        size_t n = std::min(entries, size_t{1} << out.bpp);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* e = table + i * entrySize;
            // Entries are stored blue, green, red, the reverse of the order RGB takes.
            out.colors.table.push_back(RGB(e[2], e[1], e[0]));
        }
        // A short table: the missing entries are black.
        out.colors.table.resize(size_t{1} << out.bpp, RGB(0, 0, 0));
    } else if (compression == BI_BITFIELDS) {
        // Three zero masks would select no bits of a pixel, so the header is refused.
        if (!masks[0] && !masks[1] && !masks[2]) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        out.colors.bitfields = true;
        out.colors.masks = masks;
    } else if (out.bpp == 16) {
        // Without explicit masks, 16 bpp means five bits per channel with red on top; recording
        // that as masks lets later code treat both cases alike.
        out.colors.bitfields = true;
        out.colors.masks = {0x7C00, 0x03E0, 0x001F};
    }
    return true;
}

// Presents the caller's buffer as an engine bitmap without copying, so the buffer must outlive the
// result. rows may be smaller than info.height when the buffer holds just a band of scans. The
// const is cast away because GetDIBits writes through such a view, while the other callers in this
// document use it as a source.
EngBitmapPtr WrapDib(const DibInfo& info, const void* bits, LONG rows) {
    if (!bits || rows <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return EngBitmap::Create(info.width, rows, info.format, info.topDown, &info.colors, const_cast<void*>(bits),
                             static_cast<LONG>(info.stride));
}

namespace {

// Sets the error and returns FALSE in one step; functions that return a line count use the same
// value as their 0.
BOOL Bad() {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

// The colours of a surface's palette, for a bitmap made like it.
EngBitmap::Colors ColorsOf(const SURFOBJ* so) {
    // Palettes that are neither indexed nor bitfields leave the result empty, and SetColors then
    // makes no palette from it.
    EngBitmap::Colors c;
    PalettePtr p = PaletteOfSurface(so);
    if (p->mode == PAL_INDEXED)
        c.table.assign(p->colors.begin(), p->colors.end());
    else if (p->mode == PAL_BITFIELDS) {
        c.bitfields = true;
        c.masks = {p->masks[0], p->masks[1], p->masks[2]};
    }
    return c;
}

// Accepts null and passes it on, so the result of EngBitmap::Create can be handed over unchecked.
HBITMAP NewBitmap(EngBitmapPtr bm) {
    if (!bm) return nullptr;
    auto o = std::make_shared<BitmapObj>();
    o->bm = std::move(bm);
    return static_cast<HBITMAP>(AddObject(o));
}

// The bitmap a DC reads from as a blit source.
std::shared_ptr<BitmapObj> SourceBitmap(const DcObj& dc) {
    // Printer DCs cannot be read from, and a DC without a bitmap has nothing to read; StretchBlt
    // reports either as an invalid parameter.
    if (dc.isPrinter || !dc.st.bitmap || !dc.st.bitmap->bm) return nullptr;
    return dc.st.bitmap;
}

bool IsMono(const SURFOBJ* so) { return PaletteOfSurface(so)->isMono(); }

// A mirrored extent (b before a) covers the pixels from a backwards, a included.
void MirrorEdges(POINTL& a, POINTL& b) {
    // Ranges are half-open, so both ends move by one: from 10 with width -4, a = 10 and b = 6
    // become 11 and 7, which covers pixels 7 to 10. The two axes are handled separately.
    if (b.x < a.x) {
        ++a.x;
        ++b.x;
    }
    if (b.y < a.y) {
        ++a.y;
        ++b.y;
    }
}

// The colours of a DIB's table for GetDIBits: the bitmap's own for the same
// depth, else the default palette of the depth.
std::vector<COLORREF> TableFor(const EngBitmap& src, int bpp) {
    // The bitmap's own colours are usable only at equal depth, since the indices then mean the
    // same; an empty table falls through to the default palette. bpp must be 8 or less, as the
    // loop lists 2^bpp entries.
    if (src.bpp() == bpp) {
        EngBitmap::Colors c = ColorsOf(src.so());
        if (!c.table.empty()) return c.table;
    }
    HPALETTE h = DefaultPalette(FormatOfBpp(bpp));
    std::vector<COLORREF> out;
    for (ULONG i = 0; i < (1u << bpp); ++i) out.push_back(PaletteColor(h, i));
    return out;
}

// Copies rows between an engine bitmap and another through the palettes.
BOOL CopyRows(SURFOBJ* dst, SURFOBJ* src, RECTL dstRect, POINTL srcPt) {
    // The translation is built from the palettes of both surfaces, so these must be in place
    // before the call.
    XlatePtr x = CreateXlate(src, dst);
    return EngCopyBits(dst, src, nullptr, x.get(), &dstRect, &srcPt);
}

// What of a copy changes its destination, for the draw watcher: the pixels
// of a same-size copy that are not white under SRCAND and not black under
// SRCPAINT or SRCINVERT (those leave the destination as it was); any other
// copy changes its whole destination. Empty when nothing changes.
RECTL ChangedPart(const RECTL& rcDst, const BlitSource& src, const RECTL& rcSrc, uint8_t rop3) {
    // The corners are sorted because a mirrored destination arrives with right < left or bottom <
    // top.
    const RECTL whole{MinL(rcDst.left, rcDst.right), MinL(rcDst.top, rcDst.bottom), MaxL(rcDst.left, rcDst.right),
                      MaxL(rcDst.top, rcDst.bottom)};
    const SURFOBJ* so = src.bm ? src.bm->so() : nullptr;
    const bool and_ = rop3 == 0x88, or_ = rop3 == 0xEE || rop3 == 0x66;
    // The pixel scan needs a one-to-one match between source and destination. Other raster
    // operations, unreadable surfaces, mirrored or stretched copies and a source rectangle that
    // leaves the bitmap all fall back to the whole destination.
    if ((!and_ && !or_) || !so || !so->pvScan0 || !FormatBpp(so->iBitmapFormat) || rcDst.right < rcDst.left ||
        rcDst.bottom < rcDst.top || rcDst.right - rcDst.left != rcSrc.right - rcSrc.left ||
        rcDst.bottom - rcDst.top != rcSrc.bottom - rcSrc.top || rcSrc.left < 0 || rcSrc.top < 0 ||
        rcSrc.right > so->sizlBitmap.cx || rcSrc.bottom > so->sizlBitmap.cy)
        return whole;
    const COLORREF neutral = and_ ? 0xFFFFFF : 0;
    const LONG w = rcSrc.right - rcSrc.left;
    // At least one element, so that the buffer is not empty when w is 0.
    std::vector<uint32_t> row(static_cast<size_t>(std::max<LONG>(w, 1)));
    RECTL part{0, 0, 0, 0};
    bool any = false;
    for (LONG y = rcSrc.top; y < rcSrc.bottom; ++y) {
        ReadIndices(FormatBpp(so->iBitmapFormat), static_cast<const uint8_t*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta,
                    rcSrc.left, w, row.data());
        for (LONG i = 0; i < w; ++i) {
            // Judges the colour the blit would use: an override palette, such as the text and
            // background pair of a monochrome source, comes before the surface's own colours.
            // Indices outside that palette go to the surface.
            const COLORREF c = src.palette && row[static_cast<size_t>(i)] < src.palette->size()
                                   ? (*src.palette)[row[static_cast<size_t>(i)]]
                                   : SurfaceColor(so, row[static_cast<size_t>(i)]);
            if ((c & 0xFFFFFF) == neutral) continue;
            const LONG x = rcDst.left + i, yy = rcDst.top + (y - rcSrc.top);
            // Grows a half-open box around the changed pixels. If only the fourth pixel of the
            // first row changes and rcDst starts at (100, 50), the result is {103, 50, 104, 51}.
            part = any ? RECTL{MinL(part.left, x), MinL(part.top, yy), MaxL(part.right, x + 1), MaxL(part.bottom, yy + 1)}
                       : RECTL{x, yy, x + 1, yy + 1};
            any = true;
        }
    }
    return part;
}

// The common end of the blits: reports the changed area to the watcher, then submits the
// operation. rcDst may be reversed to ask for mirroring, while the callers here pass rcSrc in
// order. src.bm must be set.
BOOL DoBlt(DcObj& dst, const RECTL& rcDst, const BlitSource& src, const RECTL& rcSrc, DWORD rop) {
    // The third byte of the code is the ternary raster operation: SRCCOPY, 0x00CC0020, gives 0xCC.
    uint8_t rop3 = static_cast<uint8_t>((rop >> 16) & 0xFF);
    Region clip = DcClip(dst);
    if (DrawWatched(dst.hdc())) NoteDrawn(dst.hdc(), nullptr, 0, ChangedPart(rcDst, src, rcSrc, rop3), clip);
    POINTL org{dst.st.brushOrg.x, dst.st.brushOrg.y};
    BrushSpec brush = BrushSpecOf(dst, dst.st.brush.get());
    int mode = dst.st.stretchMode;
    BlitSource s = src;
    // A banding page is drawn later: it keeps a copy of the source.
    if (dst.banding()) {
        // The caller may change or free its pixels as soon as the call returns, and a view made by
        // WrapDib does not own them. Sharing the pointer would not be enough.
        s.bm = src.bm->Copy();
        if (!s.bm) return FALSE;
    }
    // Captures by value, so clip, brush, origin and stretch mode are those of this moment even if
    // the DC changes before the operation runs. &brush is the address of the copy inside the
    // lambda, not of the local above.
    return Submit(dst, [=](const Target& t) { return OpBlt(t, rcDst, s, rcSrc, clip, &brush, org, rop3, mode); });
}

// The source rule of GDI between DCs: a monochrome bitmap (not a DIB
// section) takes the destination's text and background colours; a colour
// source onto a monochrome target turns the source DC's background colour
// white and everything else black.
BlitSource SourceFor(const DcObj& dst, const DcObj& srcDc, const BitmapObj& bmp) {
    BlitSource s;
    s.bm = bmp.bm;
    SURFOBJ* target = dst.surface();
    // A destination without a surface counts as not monochrome.
    bool dstMono = target && IsMono(target);
    bool srcMono = IsMono(bmp.bm->so());
    // Index 0 becomes the text colour and index 1 the background colour, both from the destination
    // DC. Between two monochrome bitmaps neither rule applies and the bits are copied as they are.
    if (srcMono && !bmp.dibSection && !dstMono) s.palette = std::vector<COLORREF>{dst.st.textColor, dst.st.bkColor};
    if (!srcMono && dstMono) {
        s.toMono = true;
        s.monoBackground = srcDc.st.bkColor;
    }
    return s;
}

}  // namespace

}  // namespace rx::gdi::dc

using namespace rx::gdi;
using namespace rx::gdi::dc;

// ---- bitmaps --------------------------------------------------------------------------------------------
HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits) {
    if (nWidth < 0 || nHeight < 0 || nPlanes > 32 || nBitCount > 32) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // An empty size is not an error: the shared stock bitmap is returned instead of a new one.
    if (nWidth == 0 || nHeight == 0) return static_cast<HBITMAP>(StockBitmap()->handle);
    UINT bits = nPlanes * nBitCount;
    // The total of bits per pixel is rounded up to a supported depth: 4 planes of 1 bit give 4
    // bpp, 3 planes of 8 give 24, and 0 counts as 1. The limit of 32 on both factors keeps the
    // product small.
    int bpp = bits <= 1 ? 1 : bits <= 4 ? 4 : bits <= 8 ? 8 : bits <= 16 ? 16 : bits <= 24 ? 24 : 32;
    // The side limits are tested first, so the size product is computed only for values that
    // cannot overflow it. The pixels may take at most 1 GiB.
    if (nWidth > (1 << 20) || nHeight > (1 << 20) ||
        ((static_cast<size_t>(nWidth) * bpp + 31) / 32) * 4 * static_cast<size_t>(nHeight) > (size_t{1} << 30)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    EngBitmapPtr bm = EngBitmap::Create(nWidth, nHeight, FormatOfBpp(bpp), true, nullptr);
    if (!bm) return nullptr;
    if (lpBits) {
        // Rows of 16-bit words, top row first.
        size_t srcStride = ((static_cast<size_t>(nWidth) * bpp + 15) / 16) * 2;
        // Source rows are padded to 16 bits and engine rows follow lDelta, so they are copied one
        // at a time. Three pixels at 24 bpp are 9 bytes in a source row of 10.
        size_t rowBytes = (static_cast<size_t>(nWidth) * bpp + 7) / 8;
        for (int y = 0; y < nHeight; ++y)
            std::memcpy(static_cast<uint8_t*>(bm->so()->pvScan0) + static_cast<ptrdiff_t>(y) * bm->so()->lDelta,
                        static_cast<const uint8_t*>(lpBits) + srcStride * static_cast<size_t>(y), rowBytes);
    }
    return NewBitmap(std::move(bm));
}

HBITMAP CreateBitmapIndirect(const BITMAP* pbm) {
    if (!pbm) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // bmWidthBytes is not consulted: the rows must have the 16-bit padding that CreateBitmap
    // expects.
    return CreateBitmap(pbm->bmWidth, pbm->bmHeight, pbm->bmPlanes, pbm->bmBitsPixel, pbm->bmBits);
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return nullptr;
    if (cx < 0 || cy < 0 || cx > (1 << 20) || cy > (1 << 20)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (cx == 0 || cy == 0) return static_cast<HBITMAP>(StockBitmap()->handle);
    SURFOBJ* so = dc->surface();
    // Follows the surface the DC draws on, so a DC with a monochrome bitmap selected yields a
    // monochrome one. Without a surface, or with a format that has no fixed depth, 24 bpp is used.
    ULONG format = so && FormatBpp(so->iBitmapFormat) ? so->iBitmapFormat : BMF_24BPP;
    if (static_cast<size_t>(AlignedStride(cx, FormatBpp(format))) * static_cast<size_t>(cy) > (size_t{1} << 30)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The colours are copied along with the format, so an index means the same colour in both
    // bitmaps.
    EngBitmap::Colors colors = so ? ColorsOf(so) : EngBitmap::Colors{};
    return NewBitmap(EngBitmap::Create(cx, cy, format, true, &colors));
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection, DWORD offset) {
    (void)hdc;
    (void)offset;
    // Cleared first, so the caller finds null after a failure.
    if (ppvBits) *ppvBits = nullptr;
    DibInfo info;
    // File-mapping sections are not supported: a non-null hSection fails before the header is
    // looked at.
    if (hSection || !ReadDibInfo(pbmi, usage, info)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto o = std::make_shared<BitmapObj>();
    size_t bytes = info.stride * static_cast<size_t>(info.height);
    try {
        // make_unique zeroes the bytes, so the pixels start as 0. The memory belongs to the bitmap
        // object, and both the engine surface and the caller's pointer refer to it; neither may be
        // used once that object is gone.
        o->dibMemory = std::make_unique<uint8_t[]>(bytes);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    o->bm = EngBitmap::Create(info.width, info.height, info.format, info.topDown, &info.colors, o->dibMemory.get(),
                              static_cast<LONG>(info.stride));
    if (!o->bm) return nullptr;
    o->dibSection = true;
    // Rebuilds a plain info header from the checked values. The height gets its sign back,
    // negative for top-down, and biClrUsed is the padded table size, 256 at 8 bpp even if the
    // caller gave fewer.
    o->dib = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER),
                              info.width,
                              info.topDown ? -info.height : info.height,
                              1,
                              static_cast<WORD>(info.bpp),
                              static_cast<DWORD>(info.colors.bitfields && info.bpp != 16 ? BI_BITFIELDS : BI_RGB),
                              static_cast<DWORD>(bytes),
                              0,
                              0,
                              static_cast<DWORD>(info.colors.table.size()),
                              0};
    if (info.colors.bitfields) o->masks = info.colors.masks;
    if (ppvBits) *ppvBits = o->dibMemory.get();
    return static_cast<HBITMAP>(AddObject(o));
}

// pbmih supplies only the size of the new bitmap, while pbmi describes the layout of the initial
// pixels. The sign of the height is dropped here because SetDIBits takes the row order from pbmi.
HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit, const void* pjBits, const BITMAPINFO* pbmi,
                       UINT iUsage) {
    if (!pbmih) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    LONG w, h;
    if (pbmih->biSize == sizeof(BITMAPCOREHEADER)) {
        const auto* core = reinterpret_cast<const BITMAPCOREHEADER*>(pbmih);
        w = core->bcWidth;
        h = core->bcHeight;
    } else if (pbmih->biSize >= sizeof(BITMAPINFOHEADER)) {
        w = pbmih->biWidth;
        h = pbmih->biHeight == INT32_MIN ? 0 : std::abs(pbmih->biHeight);
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A bitmap of the DC's format (a memory DC: that of its selected bitmap).
    HBITMAP hbm = hdc ? CreateCompatibleBitmap(hdc, w, h) : CreateBitmap(w, h, 1, 24, nullptr);
    if (!hbm) return nullptr;
    // Without the flag, the bits and their description together, the bitmap is returned without
    // initial pixels, which is a success.
    if ((flInit & CBM_INIT) && pjBits && pbmi) {
        if (!SetDIBits(hdc, hbm, 0, static_cast<UINT>(h), pjBits, pbmi, iUsage)) {
            // DeleteObject may change the last error, so the reason SetDIBits failed is kept and
            // restored afterwards.
            DWORD err = GetLastError();
            DeleteObject(hbm);
            SetLastError(err);
            return nullptr;
        }
    }
    return hbm;
}

// Works in stages: describe the bitmap, complete the header, write the colour table, then convert
// the pixels. A caller can stop early with a bit count of 0 or a null buffer.
int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, BITMAPINFO* lpbmi, UINT usage) {
    (void)hdc;
    auto bmp = Find<BitmapObj>(hbm, OBJ_BITMAP);
    if (!bmp || !bmp->bm || !lpbmi) return Bad();
    EngBitmap& src = *bmp->bm;
    BITMAPINFOHEADER& h = lpbmi->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) && h.biSize != sizeof(BITMAPCOREHEADER)) return Bad();
    if (h.biSize >= sizeof(BITMAPINFOHEADER) && h.biBitCount == 0) {
        // Only the description of the bitmap.
        h.biWidth = src.width();
        h.biHeight = src.height();
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(src.bpp());
        h.biCompression = BI_RGB;
        h.biSizeImage =
            static_cast<DWORD>(((static_cast<size_t>(src.width()) * src.bpp() + 31) / 32) * 4 * src.height());
        h.biClrUsed = 0;
        return 1;
    }
    if (h.biSize >= sizeof(BITMAPINFOHEADER)) {
        // The bitmap's size, in the orientation the caller asks for.
        h.biWidth = src.width();
        h.biHeight = h.biHeight < 0 ? -src.height() : src.height();
        h.biPlanes = 1;
    }
    DibInfo info;
    if (!ReadDibInfo(lpbmi, usage, info)) return 0;
    if (info.width != src.width() || info.height != src.height()) return Bad();
    if (info.bpp <= 8) {
        // Replaces whatever table the caller passed in, so that the view made below converts to
        // the same colours that are written back here.
        info.colors.table = TableFor(src, info.bpp);
        size_t entrySize = h.biSize == sizeof(BITMAPCOREHEADER) ? 3 : 4;
        uint8_t* table = reinterpret_cast<uint8_t*>(lpbmi) + h.biSize;
        size_t n = info.colors.table.size();
        // A non-zero biClrUsed tells how many entries the caller has room for, so no more are
        // written; with 0 the full 2^bpp entries must fit.
        if (h.biSize >= sizeof(BITMAPINFOHEADER) && h.biClrUsed && h.biClrUsed < n) n = h.biClrUsed;
        for (size_t i = 0; i < n; ++i) {
            COLORREF c = info.colors.table[i];
            table[i * entrySize] = GetBValue(c);
            table[i * entrySize + 1] = GetGValue(c);
            table[i * entrySize + 2] = GetRValue(c);
            if (entrySize == 4) table[i * entrySize + 3] = 0;
        }
    }
    if (h.biSize >= sizeof(BITMAPINFOHEADER)) h.biSizeImage = static_cast<DWORD>(info.stride * info.height);
    // Without a buffer the call ends here, with the header and table filled in and the full height
    // returned.
    if (!lpvBits) return info.height;
    if (start >= static_cast<UINT>(info.height)) return 0;
    LONG n = static_cast<LONG>(std::min<UINT>(cLines, static_cast<UINT>(info.height) - start));
    if (n <= 0) return 0;
    EngBitmapPtr dst = WrapDib(info, lpvBits, n);
    if (!dst) return 0;
    // Scans of a bottom-up DIB count from the bottom, engine rows from the top: with height 100,
    // start 10 and n 20, the copy begins at row 100 - 10 - 20 = 70.
    LONG top = info.topDown ? static_cast<LONG>(start) : info.height - static_cast<LONG>(start) - n;
    if (!CopyRows(dst->so(), src.so(), RECTL{0, 0, info.width, n}, POINTL{0, top})) return 0;
    return n;
}

int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits, const BITMAPINFO* lpbmi,
              UINT ColorUse) {
    (void)hdc;
    auto bmp = Find<BitmapObj>(hbm, OBJ_BITMAP);
    // Stock bitmaps are shared, so writing to them is refused.
    if (!bmp || !bmp->bm || bmp->stock) return Bad();
    DibInfo info;
    if (!lpBits || !ReadDibInfo(lpbmi, ColorUse, info)) return Bad();
    if (start >= static_cast<UINT>(info.height)) return 0;
    LONG n = static_cast<LONG>(std::min<UINT>(cLines, static_cast<UINT>(info.height) - start));
    // A cLines of 0 gives n = 0, which WrapDib refuses, so the result is 0 with the error set.
    EngBitmapPtr src = WrapDib(info, lpBits, n);
    if (!src) return 0;
    LONG top = info.topDown ? static_cast<LONG>(start) : info.height - static_cast<LONG>(start) - n;
    LONG w = std::min(info.width, bmp->bm->width());
    // The DIB may be larger than the bitmap; what lies beyond its right or bottom edge is cut.
    // Rows are placed by the DIB's height: the lowest 10 scans of a 100-row bottom-up DIB go to
    // rows 90 to 99, so a bitmap of 80 rows gets nothing and 0 is returned.
    LONG bottom = std::min(top + n, bmp->bm->height());
    if (w <= 0 || bottom <= top) return 0;
    if (!CopyRows(bmp->bm->so(), src->so(), RECTL{0, top, w, bottom}, POINTL{0, 0})) return 0;
    // Counts the scans taken from the buffer, including those cut off at the bitmap's edge.
    return n;
}

// ---- blits -------------------------------------------------------------------------------------------------
BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
    return StretchBlt(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop);
}

BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                int hSrc, DWORD rop) {
    std::shared_ptr<DcObj> dst = GetDc(hdcDest);
    if (!dst) return FALSE;
    for (int v : {xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc})
        if (!SaneCoord(v)) return Bad();
    uint8_t rop3 = static_cast<uint8_t>((rop >> 16) & 0xFF);
    Mapping md(dst->st);
    // Both corners are mapped instead of the size, so a mapping that flips an axis shows up as b
    // before a, just like a negative extent.
    POINTL a = md.pt(xDest, yDest), b = md.pt(xDest + wDest, yDest + hDest);
    // Raster operations that ignore the source go to PatBlt before hdcSrc is looked at, so it may
    // be null for them.
    if (!RopUsesSource(rop3)) return PatBlt(hdcDest, xDest, yDest, wDest, hDest, rop);
    std::shared_ptr<DcObj> src = GetDc(hdcSrc);
    if (!src) return FALSE;
    std::shared_ptr<BitmapObj> bmp = SourceBitmap(*src);
    if (!bmp) return Bad();
    // The source point and extent are in the source DC's own logical units, so its mapping is used
    // here.
    Mapping ms(src->st);
    POINTL sa = ms.pt(xSrc, ySrc), sb = ms.pt(xSrc + wSrc, ySrc + hSrc);
    // A negative extent runs from the given point (included) backwards.
    MirrorEdges(a, b);
    MirrorEdges(sa, sb);
    RECTL rcDst{a.x, a.y, b.x, b.y};
    // A mirrored source becomes a mirrored destination.
    if (sb.x < sa.x) {
        LONG left = sb.x, right = sa.x;
        sa = POINTL{left, sa.y};
        sb = POINTL{right, sb.y};
        rcDst = RECTL{rcDst.right, rcDst.top, rcDst.left, rcDst.bottom};
    }
    if (sb.y < sa.y) {
        LONG top = sb.y, bottom = sa.y;
        sa = POINTL{sa.x, top};
        sb = POINTL{sb.x, bottom};
        rcDst = RECTL{rcDst.left, rcDst.bottom, rcDst.right, rcDst.top};
    }
    // An empty source or destination counts as success with nothing drawn.
    if (rcDst.left == rcDst.right || rcDst.top == rcDst.bottom || sa.x == sb.x || sa.y == sb.y) return TRUE;
    // A plain copy goes left to right, top to bottom.
    return DoBlt(*dst, rcDst, SourceFor(*dst, *src, *bmp), RECTL{sa.x, sa.y, sb.x, sb.y}, rop);
}

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT StartScan, UINT cLines,
                      const void* lpvBits, const BITMAPINFO* lpbmi, UINT ColorUse) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return 0;
    DibInfo info;
    if (!lpvBits || !ReadDibInfo(lpbmi, ColorUse, info) || w > (1u << 24) || h > (1u << 24) || !SaneCoord(xDest) ||
        !SaneCoord(yDest) || !SaneCoord(xSrc) || !SaneCoord(ySrc))
        return Bad();
    // Nothing to draw gives 0 without setting an error.
    if (!w || !h || !cLines || StartScan >= static_cast<UINT>(info.height)) return 0;
    LONG lines = static_cast<LONG>(std::min<UINT>(cLines, static_cast<UINT>(info.height) - StartScan));
    LONG H = info.height;
    // Rows of the buffer in top-down coordinates of the whole DIB.
    LONG haveTop = info.topDown ? static_cast<LONG>(StartScan) : H - static_cast<LONG>(StartScan) - lines;
    LONG haveBottom = haveTop + lines;
    // The source rectangle in top-down coordinates: ySrc counts from the
    // bottom of a bottom-up DIB.
    LONG srcTop = info.topDown ? ySrc : H - ySrc - static_cast<LONG>(h);
    // For a bottom-up DIB 100 rows high, ySrc = 10 and h = 20 ask for the top-down rows 70 to 89.
    RECTL want{xSrc, srcTop, xSrc + static_cast<LONG>(w), srcTop + static_cast<LONG>(h)};
    RECTL have{0, haveTop, info.width, haveBottom}, part;
    // Limits the request to the rows the buffer really holds, so a caller can send an image band
    // by band with the same rectangle each time.
    if (!Intersect(want, have, part)) return 0;
    EngBitmapPtr view = WrapDib(info, lpvBits, lines);
    if (!view) return 0;
    // Only the origin goes through the mapping; width and height are device pixels, so the image
    // is not scaled.
    POINTL d = Mapping(dc->st).pt(xDest, yDest);
    // Moves the destination by what was cut off at the left and top, which keeps a partial band in
    // its place within the full image.
    RECTL rcDst{d.x + (part.left - want.left), d.y + (part.top - want.top), d.x + (part.right - want.left),
                d.y + (part.bottom - want.top)};
    BlitSource s;
    s.bm = view;
    // The view begins at haveTop, not at row 0 of the DIB, so the rows are made relative to it.
    RECTL rcSrc{part.left, part.top - haveTop, part.right, part.bottom - haveTop};
    if (!DoBlt(*dc, rcDst, s, rcSrc, SRCCOPY)) return 0;
    return lines;
}

int StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc, int SrcWidth,
                  int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage, DWORD rop) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return 0;
    for (int v : {xDest, yDest, DestWidth, DestHeight, xSrc, ySrc, SrcWidth, SrcHeight})
        if (!SaneCoord(v)) return Bad();
    uint8_t rop3 = static_cast<uint8_t>((rop >> 16) & 0xFF);
    // Without a source the DIB is not read, so lpBits and lpbmi may be null; success still reports
    // the source height.
    if (!RopUsesSource(rop3)) return PatBlt(hdc, xDest, yDest, DestWidth, DestHeight, rop) ? std::abs(SrcHeight) : 0;
    DibInfo info;
    if (!lpBits || !ReadDibInfo(lpbmi, iUsage, info)) return Bad();
    Mapping m(dc->st);
    POINTL a = m.pt(xDest, yDest), b = m.pt(xDest + DestWidth, yDest + DestHeight);
    MirrorEdges(a, b);
    RECTL rcDst{a.x, a.y, b.x, b.y};
    LONG sx0 = xSrc, sx1 = xSrc + SrcWidth;
    if (sx1 < sx0) {
        // A negative width includes the starting pixel: xSrc = 10 with -4 covers 7 to 10, so the
        // range is 7 to 11 and the destination is flipped in its place.
        sx0 = xSrc + SrcWidth + 1;
        sx1 = xSrc + 1;
        rcDst = RECTL{rcDst.right, rcDst.top, rcDst.left, rcDst.bottom};
    }
    LONG sh = std::abs(SrcHeight);
    LONG top = info.topDown ? ySrc : info.height - ySrc - sh;
    if (SrcHeight < 0) {
        // A negative height runs from ySrc backwards, ySrc included. In a bottom-up DIB of 100
        // rows, ySrc = 10 and -4 mean scans 10 down to 7, which are the top-down rows 89 to 92, so
        // top is 89.
        top = info.topDown ? ySrc + SrcHeight + 1 : info.height - ySrc - 1;
        rcDst = RECTL{rcDst.left, rcDst.bottom, rcDst.right, rcDst.top};
    }
    RECTL rcSrc{sx0, top, sx1, top + sh};
    if (rcSrc.left == rcSrc.right || rcSrc.top == rcSrc.bottom || rcDst.left == rcDst.right ||
        rcDst.top == rcDst.bottom)
        return 0;
    // Only the part of the source rectangle that lies in the DIB is drawn,
    // on the matching part of the destination.
    RECTL inside;
    if (!Intersect(rcSrc, RECTL{0, 0, info.width, info.height}, inside)) return 0;
    auto mapX = [&](LONG s) {
        // Scales in proportion and also works for a reversed destination, where the width is
        // negative: source 0 to 10 onto 120 to 100 sends s = 2 to 116. The divisor is not 0, as
        // empty rectangles have already returned.
        return rcDst.left + static_cast<LONG>(std::lround(static_cast<double>(s - rcSrc.left) *
                                                          (rcDst.right - rcDst.left) / (rcSrc.right - rcSrc.left)));
    };
    auto mapY = [&](LONG s) {
        return rcDst.top + static_cast<LONG>(std::lround(static_cast<double>(s - rcSrc.top) *
                                                         (rcDst.bottom - rcDst.top) / (rcSrc.bottom - rcSrc.top)));
    };
    RECTL dst{mapX(inside.left), mapY(inside.top), mapX(inside.right), mapY(inside.bottom)};
    // A thin remaining slice can round to no destination pixels at all, and nothing is drawn then.
    if (dst.left == dst.right || dst.top == dst.bottom) return 0;
    // The view spans the whole DIB, so the buffer must hold all info.height rows even if only some
    // are drawn.
    EngBitmapPtr view = WrapDib(info, lpBits, info.height);
    if (!view) return 0;
    BlitSource s;
    s.bm = view;
    bool sameSize = std::abs(dst.right - dst.left) == inside.right - inside.left &&
                    std::abs(dst.bottom - dst.top) == inside.bottom - inside.top && dst.left < dst.right &&
                    dst.top < dst.bottom;
    if (!DoBlt(*dc, sameSize ? Ordered(dst) : dst, s, inside, rop)) return 0;
    // The height asked for, not the part that remained after clipping to the DIB.
    return sh;
}
