// Engine-private definitions of the DDI objects. Each public record
// (SURFOBJ, CLIPOBJ, ...) is the base of an engine object that keeps the
// engine's own state; a process-wide registry tells engine objects from
// records the engine did not make, so that a bad pointer gets an error
// instead of a crash wherever the engine can tell.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gdiint.h"
#include "raster.h"
#include "region.h"

namespace rx::gdi {

// ---- registry ----------------------------------------------------------------------------
// Owns the engine's objects of one kind, keyed by their public record.
template <typename Base, typename Impl>
class Registry {
public:
    Impl* add(std::unique_ptr<Impl> p) {
        Impl* raw = p.get();
        std::lock_guard<std::mutex> lock(mutex_);
        live_.emplace(static_cast<const Base*>(raw), std::move(p));
        return raw;
    }
    // Destroys the object; false when it is not one of ours.
    bool remove(const void* p) {
        std::unique_ptr<Impl> doomed;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = live_.find(static_cast<const Base*>(p));
            if (it == live_.end()) return false;
            doomed = std::move(it->second);
            live_.erase(it);
        }
        return true;
    }
    Impl* find(const void* p) {
        if (!p) return nullptr;
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = live_.find(static_cast<const Base*>(p));
        return it == live_.end() ? nullptr : it->second.get();
    }

private:
    std::mutex mutex_;
    std::unordered_map<const Base*, std::unique_ptr<Impl>> live_;
};

ULONG NextUniq();

// A driver entry point of the function table as its own type.
template <typename F>
inline F DrvFn(PFN p) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(p));
}  // process-wide counter for iUniq values (never 0)

// ---- devices -----------------------------------------------------------------------------
struct Device {
    std::vector<DRVFN> fns;
    DHPDEV dhpdev = nullptr;
    GDIINFO gdiinfo{};
    DEVINFO devinfo{};
    bool hasCaps = false;
    // The printer driver's files (full Windows paths), for the engine
    // services of kernel-mode drivers.
    std::u16string driverPath, dataFile;
    PFN find(ULONG iFunc) const {
        for (const DRVFN& f : fns)
            if (f.iFunc == iFunc) return f.pfn;
        return nullptr;
    }
};
Device* FindDevice(HDEV hdev);

// ---- palettes ------------------------------------------------------------------------------
struct Palette {
    ULONG mode = PAL_INDEXED;
    std::vector<ULONG> colors;   // PAL_INDEXED: 0x00BBGGRR entries
    ULONG masks[3] = {0, 0, 0};  // PAL_BITFIELDS: red, green, blue
    ULONG uniq = 0;

    COLORREF toRgb(ULONG index) const;
    ULONG fromRgb(COLORREF rgb) const;  // nearest entry for indexed palettes
    bool isMono() const { return mode == PAL_INDEXED && colors.size() == 2; }
};
using PalettePtr = std::shared_ptr<const Palette>;
PalettePtr FindPalette(HPALETTE hpal);
PalettePtr DefaultPaletteFor(ULONG iFormat);
// The palette of a surface: set explicitly, else its device's default
// palette, else the default palette of its format.
PalettePtr PaletteOfSurface(const SURFOBJ* pso);

// ---- surfaces --------------------------------------------------------------------------------
struct Surface : SURFOBJ {
    // Bits the engine allocated: calloc'd (large blocks come zeroed from the
    // system, so a zero-initialised bitmap costs no fill of its own) or
    // malloc'd for BMF_NOZEROINIT.
    struct FreeBits {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t[], FreeBits> ownedBits;
    FLONG hooks = 0;
    bool banding = false;
    PalettePtr palette;   // explicit palette, or null
    int locks = 0;
};
Surface* FindSurface(const SURFOBJ* pso);
Surface* FindSurface(HSURF hsurf);
Device* DeviceOfSurface(const SURFOBJ* pso);

// A temporary engine bitmap (registered, so drivers may use it).
struct TempSurface {
    HBITMAP hbm = nullptr;
    SURFOBJ* so = nullptr;
    TempSurface() = default;
    TempSurface(SIZEL size, ULONG format, PalettePtr palette, HDEV hdev);
    ~TempSurface();
    TempSurface(const TempSurface&) = delete;
    TempSurface& operator=(const TempSurface&) = delete;
    explicit operator bool() const { return so != nullptr; }
};

// ---- colour translation ------------------------------------------------------------------------
struct Xlate : XLATEOBJ {
    PalettePtr src, dst;
    std::vector<ULONG> table;
    bool toMono = false;
    COLORREF monoBackground = 0xFFFFFF;
    ULONG translate(ULONG index) const;
};
Xlate* FindXlate(const XLATEOBJ* pxlo);
XlatePtr MakeXlate(PalettePtr src, PalettePtr dst, bool toMono = false, COLORREF monoBackground = 0xFFFFFF);

// Maps source pixel indices to destination indices for one blit, with a
// table for sources of 8 bits or less and a cache for the others.
class Translator {
public:
    // pxlo null: identity.
    Translator(XLATEOBJ* pxlo, int srcBpp, int dstBpp);
    bool identity() const { return identity_; }
    uint32_t map(uint32_t index) const {
        if (identity_) return index & dstMask_;
        if (!table_.empty()) return table_[index & srcMask_];
        return slow(index);
    }
    void mapRow(const uint32_t* in, uint32_t* out, size_t n) const;

private:
    uint32_t slow(uint32_t index) const;
    XLATEOBJ* pxlo_;
    bool identity_ = true;
    uint32_t srcMask_, dstMask_;
    std::vector<uint32_t> table_;
    mutable uint32_t cacheKey_[256];
    mutable uint32_t cacheVal_[256];
    mutable bool cacheUsed_[256];
};

// Colours (0x00BBGGRR) of source pixel indices, for halftoning and gradients.
class ColorReader {
public:
    ColorReader(XLATEOBJ* pxlo, const SURFOBJ* psoSrc);
    COLORREF color(uint32_t index) const;

private:
    PalettePtr pal_;
    std::vector<COLORREF> table_;
};

// ---- clip objects --------------------------------------------------------------------------------
struct Clip : CLIPOBJ {
    Region region;            // used when iDComplexity is DC_COMPLEX
    std::vector<RECTL> enumRects;
    size_t enumPos = 0;
};
Clip* FindClip(const CLIPOBJ* pco);
// The pixels a drawing call may touch: the clip object's region inside limit.
Region EffectiveClip(const CLIPOBJ* pco, const RECTL& limit);

// ---- brushes ----------------------------------------------------------------------------------------
struct Brush : BRUSHOBJ {
    SURFOBJ* target = nullptr;
    SURFOBJ* pattern = nullptr;
    SURFOBJ* mask = nullptr;
    PalettePtr patternPalette;
    XlatePtr xlate;                              // pattern palette to the target's
    std::unique_ptr<TempSurface> solidPattern;   // made to realise a solid brush
    ULONG iHatch = 0;
    int monoForeground = -1;
    std::vector<std::unique_ptr<uint64_t[]>> allocations;
    void* pending = nullptr;
    bool realizeFailed = false;
    // Engine realisation in one destination format.
    struct EnginePattern {
        ULONG format = 0;
        LONG cx = 0, cy = 0;
        size_t stride = 0;
        std::vector<uint8_t> bits;     // destination format
        std::vector<uint8_t> fgMask;   // destination format, all bits set on foreground pixels; empty: all
    };
    std::unique_ptr<EnginePattern> engine;
};
Brush* FindBrush(const BRUSHOBJ* pbo);

// What the engine paints with: a solid index or a tiled pattern in the
// destination's format, with the brush origin.
class BrushPainter {
public:
    BrushPainter(BRUSHOBJ* pbo, const Raster& dst, const POINTL* origin);
    bool ok() const { return ok_; }
    bool solid() const { return solid_; }
    uint32_t solidIndex() const { return index_; }
    bool hasForegroundMask() const { return pattern_ && !pattern_->fgMask.empty(); }
    // Pattern row in destination format for pixels [x0, x1) of row y (full
    // destination row width; other pixels undefined).
    const uint8_t* row(LONG y, LONG x0, LONG x1);
    const uint8_t* maskRow(LONG y, LONG x0, LONG x1);

private:
    // The pattern's row for destination row y laid along the whole
    // destination row, made once per pattern row (null when the pattern is
    // too tall to keep every row).
    const uint8_t* tiledRow(bool mask, LONG y);
    const Raster& dst_;
    std::vector<std::vector<uint8_t>> tiled_, tiledMask_;
    bool ok_ = false, solid_ = true;
    uint32_t index_ = 0;
    POINTL org_{0, 0};
    const Brush::EnginePattern* pattern_ = nullptr;
    std::vector<uint8_t> row_, mask_;
    std::vector<uint32_t> idx_;
};

// ---- paths ------------------------------------------------------------------------------------------
struct Path : PATHOBJ {
    struct Run {
        bool bezier;
        std::vector<POINTFIX> pts;
    };
    struct Sub {
        POINTFIX start;
        std::vector<Run> runs;
        bool closed = false;
    };
    std::vector<Sub> subs;
    POINTFIX current{0, 0};
    bool open = false;   // the last sub-path takes more points
    // Enumeration state.
    struct Record {
        FLONG flags;
        std::vector<POINTFIX> pts;
    };
    std::vector<Record> records;
    size_t enumPos = 0;

    void moveTo(POINTFIX p);
    void addPoints(const POINTFIX* p, size_t n, bool bezier);
    void closeFigure();
    void buildRecords();
};
Path* FindPath(const PATHOBJ* ppo);

// ---- transforms -----------------------------------------------------------------------------------------
struct Xform : XFORMOBJ {
    XFORML m{1, 0, 0, 1, 0, 0};
};
Xform* FindXform(const XFORMOBJ* pxo);
XFORML XformOf(const XFORMOBJ* pxo);   // identity for null or foreign objects

// ---- spans ----------------------------------------------------------------------------------------------
// Receives the covered pixels of a shape, row by row in increasing y, each
// row's spans sorted and disjoint.
class SpanSink {
public:
    virtual ~SpanSink() = default;
    virtual void row(LONG y, const std::vector<Span>& spans) = 0;
};

// Collects pixel runs in any order and hands them out by row.
class RXAPI SpanCollector {
public:
    void add(LONG y, LONG x0, LONG x1);
    void emit(SpanSink& sink);
    bool empty() const { return runs_.empty(); }

private:
    struct Run {
        LONG y, left, right;
    };
    std::vector<Run> runs_;   // in the order added; sorted by row and start when emitted
};

// Paints spans into a raster with a brush and a mix or ROP4, inside a clip.
class SpanPainter : public SpanSink {
public:
    SpanPainter(const Raster& dst, const Region& clip, BrushPainter& brush, uint8_t fg, uint8_t bg);
    void row(LONG y, const std::vector<Span>& spans) override;

private:
    const Raster& dst_;
    const Region& clip_;
    BrushPainter& brush_;
    RowOp op_;
    std::vector<uint8_t> scratch_;
    std::vector<Span> clipped_;
};

// Clips spans to a region row.
void ClipSpans(const Region& clip, LONG y, const std::vector<Span>& in, std::vector<Span>& out);

// Fills or strokes a path into spans with the rasteriser. Coordinates are
// 28.4 device units; rows are clipped to the clip's bounds.
struct StrokeStyle {
    bool geometric = false;
    double width = 1.0;      // geometric: in world units
    ULONG join = JOIN_ROUND, cap = ENDCAP_ROUND;
    double miterLimit = 10.0;
    std::vector<double> dashes;   // geometric: world units; cosmetic: style units
    double dashOffset = 0.0;
    bool startGap = false;
    bool alternate = false;
    XFORML world{1, 0, 0, 1, 0, 0};  // world-to-device, geometric pens
    double styleUnit = 1.0;  // cosmetic: pixels per style unit
};
void RasterizeFill(Path& path, FLONG fillMode, const RECTL& bounds, SpanSink& sink);
void RasterizeStroke(Path& path, const StrokeStyle& style, const RECTL& bounds, SpanSink& sink);
bool StrokeStyleFrom(const LINEATTRS* pla, const XFORMOBJ* pxo, const Device* dev, StrokeStyle& out);

// Draws spans on a surface with a brush: directly on a bitmap, or as
// pattern blits of the driver for a device surface without bits.
// produce(sink, limit) hands over the shape's rows; only rows and columns
// inside limit (the visible part of bounds) matter, and producing more is
// wasted work.
BOOL PaintShape(SURFOBJ* pso, const CLIPOBJ* pco, BRUSHOBJ* pbo, const POINTL* pptlBrushOrg, MIX mix,
                const RECTL& bounds, const std::function<void(SpanSink&, const RECTL&)>& produce);

// Runs a bitmap operation on the rectangle area of the target. For a
// device surface without bits the area is read back with the driver's
// DrvCopyBits into a temporary bitmap and written back the same way.
BOOL WithRaster(SURFOBJ* pso, const RECTL& area, const std::function<BOOL(const Raster&)>& op);

// ---- fonts -----------------------------------------------------------------------------------------------
struct FontImpl;
struct Font : FONTOBJ {
    std::unique_ptr<FontImpl> impl;
    ~Font();
};
Font* FindFont(const FONTOBJ* pfo);

struct Str : STROBJ {
    FONTOBJ* font = nullptr;
    std::u16string text;
    std::vector<GLYPHPOS> glyphs;
    std::vector<GLYPHDEF> defs;
    size_t enumPos = 0;
    bool givePositions = true;
};
Str* FindStr(const STROBJ* pstro);
// Glyph bits (1 bpp, or 8 bpp for gray fonts) of a glyph, or null.
const GLYPHBITS* GlyphBitsOf(FONTOBJ* pfo, HGLYPH hg, bool* gray8);
const GLYPHDATA* GlyphDataOf(FONTOBJ* pfo, HGLYPH hg);
// Drops the glyph cache of a font when it has grown too large (only
// between strings, so that glyph pointers of a string stay valid).
void TrimGlyphCache(FONTOBJ* pfo);
// Unit baseline and up vectors of a font on the device.
void FontBaseline(FONTOBJ* pfo, double* bx, double* by, double* ux, double* uy);
BYTE FontCharSet(FONTOBJ* pfo);

// Mix helpers: MIX low byte foreground R2, next byte background R2.
inline uint8_t MixFg(MIX mix) { return Rop3FromRop2(mix & 0xFF); }
inline uint8_t MixBg(MIX mix) {
    ULONG b = (mix >> 8) & 0xFF;
    return b ? Rop3FromRop2(b) : Rop3FromRop2(mix & 0xFF);
}

}  // namespace rx::gdi
