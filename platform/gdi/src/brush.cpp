// Brush objects (BRUSHOBJ): solid colours and pattern brushes, the
// driver's realisation (BRUSHOBJ_pvAllocRbrush, BRUSHOBJ_pvGetRbrush calling
// the driver's DrvRealizeBrush) and the engine's own realisation in a
// destination format.
#include <algorithm>
#include <cstring>
#include <numeric>

#include "objects.h"
#include "rx/winbase.h"

namespace rx::gdi {

namespace {
Registry<BRUSHOBJ, Brush>& Brushes() {
    // Brushes own translations and surfaces: those registries outlive them.
    FindXlate(nullptr);
    // Function-local statics are destroyed in reverse order of construction. These lookups are
    // made for that side effect alone, so they must stay ahead of the static below.
    FindSurface(static_cast<const SURFOBJ*>(nullptr));
    static Registry<BRUSHOBJ, Brush> r;
    return r;
}

// Drops the driver's realisation. pvRbrush and pending point into allocations, so they are cleared
// along with it, and resetting realizeFailed lets BRUSHOBJ_pvGetRbrush ask the driver again.
void ForgetRealization(Brush& b) {
    b.pvRbrush = nullptr;
    b.pending = nullptr;
    b.realizeFailed = false;
    b.allocations.clear();
}

// Remainder that stays in 0..m-1 for negative a, given a positive m: Mod(-3, 8) is 5. Pattern
// phases need this when a pixel lies left of or above the brush origin.
inline LONG Mod(LONG a, LONG m) {
    LONG r = a % m;
    return r < 0 ? r + m : r;
}

// The brush's pattern translated to the destination format.
const Brush::EnginePattern* EnginePatternOf(Brush& b, const Raster& dst) {
    // The cache holds one pattern and is keyed by format alone, so whoever changes the translation
    // must reset engine, as SetBrushTarget does. The returned pointer belongs to the brush and
    // dies when a request for another format replaces the pattern.
    if (b.engine && b.engine->format == dst.format) return b.engine.get();
    Raster pat;
    if (!b.pattern || !RasterOf(b.pattern, pat)) return nullptr;
    auto e = std::make_unique<Brush::EnginePattern>();
    e->format = dst.format;
    e->cx = pat.width;
    e->cy = pat.height;
    // Rows are packed to whole bytes without further alignment: 10 pixels at 4 bpp take 5 bytes.
    e->stride = (static_cast<size_t>(e->cx) * dst.bpp + 7) / 8;
    e->bits.assign(e->stride * e->cy, 0);
    // The foreground mask exists only for a 1 bpp pattern with a non-negative monoForeground;
    // elsewhere fgMask stays empty, which is what BrushPainter tests.
    bool mono = b.monoForeground >= 0 && pat.bpp == 1;
    if (mono) e->fgMask.assign(e->stride * e->cy, 0);
    // Translate with the brush's own translation (pattern palette to the
    // palette of the surface it was made for), else to the destination's.
    XLATEOBJ* pxlo = b.xlate.get();
    Translator tr(pxlo, pat.bpp, dst.bpp);
    std::vector<uint32_t> idx(pat.width), out(pat.width), ones(pat.width, IndexMask(dst.bpp));
    for (LONG y = 0; y < pat.height; ++y) {
        ReadIndices(pat.bpp, pat.row(y), 0, pat.width, idx.data());
        tr.mapRow(idx.data(), out.data(), idx.size());
        WriteIndices(dst.bpp, e->bits.data() + e->stride * y, 0, pat.width, out.data());
        if (mono) {
            // The comparison uses the untranslated index in idx, since both pattern colours may
            // translate to the same destination index. out can be reused because its row is
            // already written to bits.
            for (LONG x = 0; x < pat.width; ++x)
                out[x] = idx[x] == static_cast<uint32_t>(b.monoForeground) ? IndexMask(dst.bpp) : 0;
            WriteIndices(dst.bpp, e->fgMask.data() + e->stride * y, 0, pat.width, out.data());
        }
    }
    b.engine = std::move(e);
    return b.engine.get();
}
}  // namespace

Brush* FindBrush(const BRUSHOBJ* pbo) { return Brushes().find(pbo); }

// The colour 0xFFFFFFFF marks a pattern brush throughout this code, so a solid brush must not use
// it. No target is set here, and until SetBrushTarget supplies one BRUSHOBJ_pvGetRbrush returns
// null.
BrushPtr CreateSolidBrush(ULONG iSolidColor, FLONG flColorType) {
    auto b = std::make_unique<Brush>();
    b->iSolidColor = iSolidColor;
    b->pvRbrush = nullptr;
    b->flColorType = flColorType;
    return BrushPtr(Brushes().add(std::move(b)));
}

BrushPtr CreatePatternBrush(SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, HPALETTE patternPalette, ULONG iHatch,
                            int monoForeground) {
    PalettePtr pal = patternPalette ? FindPalette(patternPalette) : PaletteOfSurface(pattern);
    if (!pattern || !pal) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto b = std::make_unique<Brush>();
    b->iSolidColor = 0xFFFFFFFF;
    b->pvRbrush = nullptr;
    b->flColorType = 0;
    b->pattern = pattern;
    b->mask = mask;
    b->iHatch = iHatch;
    b->monoForeground = monoForeground;
    b->patternPalette = std::move(pal);
    Brush* raw = Brushes().add(std::move(b));
    // This has to follow both the registration and the field setup: SetBrushTarget looks the brush
    // up in the registry and builds the translation from pattern and patternPalette.
    SetBrushTarget(raw, target);
    return BrushPtr(raw);
}

void SetBrushTarget(BRUSHOBJ* pbo, SURFOBJ* target) {
    Brush* b = FindBrush(pbo);
    if (!b) return;
    // The driver's realisation is dropped only when the surface changes, whereas the translation
    // and the engine's pattern are renewed below even for the same target. Setting a new target
    // also permits another attempt after a failed realisation.
    if (b->target != target) ForgetRealization(*b);
    b->target = target;
    if (b->pattern) {
        b->xlate = MakeXlate(b->patternPalette, PaletteOfSurface(target));
        b->engine.reset();
    }
}

void BrushDeleter::operator()(BRUSHOBJ* p) const { Brushes().remove(p); }

// ---- engine painting ------------------------------------------------------------------------------
BrushPainter::BrushPainter(BRUSHOBJ* pbo, const Raster& dst, const POINTL* origin) : dst_(dst) {
    if (origin) org_ = *origin;
    // The buffer covers the full raster width, so spans are written at their offset from dst.x0
    // instead of at its start.
    row_.assign((static_cast<size_t>(dst.width) * dst.bpp + 7) / 8 + 8, 0);
    if (!pbo) {
        // No brush: ROPs without a pattern only.
        ok_ = true;
        solid_ = true;
        index_ = 0;
        return;
    }
    // A solid colour is taken straight from the BRUSHOBJ without a registry lookup; only pattern
    // brushes have to be registered.
    if (pbo->iSolidColor != 0xFFFFFFFF) {
        ok_ = true;
        solid_ = true;
        index_ = pbo->iSolidColor & IndexMask(dst.bpp);
        return;
    }
    Brush* b = FindBrush(pbo);
    if (!b) return;
    pattern_ = EnginePatternOf(*b, dst);
    if (!pattern_ || pattern_->cx <= 0 || pattern_->cy <= 0) return;
    solid_ = false;
    ok_ = true;
    if (!pattern_->fgMask.empty()) mask_.assign(row_.size(), 0);
}

// Returns a full-width row of the tiled pattern, built on first use and kept for later rows with
// the same phase. If pattern height times row size exceeds 16 MiB it returns null and the callers
// lay out just the requested span. An 8-row pattern on 1920 pixels at 32 bpp needs 8 * 7688 =
// 61504 bytes and is cached.
const uint8_t* BrushPainter::tiledRow(bool mask, LONG y) {
    constexpr size_t kMaxTiled = size_t{16} << 20;
    if (static_cast<size_t>(pattern_->cy) * row_.size() > kMaxTiled) return nullptr;
    std::vector<std::vector<uint8_t>>& rows = mask ? tiledMask_ : tiled_;
    if (rows.empty()) rows.resize(static_cast<size_t>(pattern_->cy));
    const LONG py = Mod(y - org_.y, pattern_->cy);
    std::vector<uint8_t>& out = rows[static_cast<size_t>(py)];
    // An empty vector means not built yet. A built row cannot be empty, because row_ has at least
    // its 8 extra bytes.
    if (out.empty()) {
        out.assign(row_.size(), 0);
        const uint8_t* prow = (mask ? pattern_->fgMask : pattern_->bits).data() + pattern_->stride * py;
        const LONG cx = pattern_->cx;
        LONG px = Mod(dst_.x0 - org_.x, cx);
        // The row repeats every cx pixels, so in bytes every
        // lcm(cx * bpp, 8) / 8 of them: one such period is laid pixel by
        // pixel and copied along the row, and the bits past the last pixel
        // are cleared again.
        const int bpp = dst_.bpp;
        // For cx 3 at 4 bpp the pattern is 12 bits wide, so the period is 24 bits: 3 bytes or 6
        // pixels, two copies of the pattern. If the period is not shorter than the row, the whole
        // row is laid by pixel and nothing is copied.
        const size_t periodBits = std::lcm(static_cast<size_t>(cx) * static_cast<size_t>(bpp), size_t{8});
        const size_t periodBytes = periodBits / 8;
        const size_t usedBits = static_cast<size_t>(dst_.width) * static_cast<size_t>(bpp);
        const LONG laid = periodBits < usedBits ? static_cast<LONG>(periodBits / static_cast<size_t>(bpp)) : dst_.width;
        DispatchBpp(bpp, [&]<int B>() {
            for (LONG i = 0; i < laid; ++i) {
                PutPixel<B>(out.data(), i, GetPixel<B>(prow, px));
                if (++px == cx) px = 0;
            }
        });
        if (laid < dst_.width) {
            const size_t total = out.size();
            // The filled part doubles with each copy, 3, 6, 12 bytes and so on. n never exceeds
            // filled, so memcpy's ranges do not overlap, and filled stays a multiple of the period
            // until the last copy.
            for (size_t filled = periodBytes; filled < total;) {
                const size_t n = std::min(filled, total - filled);
                std::memcpy(out.data() + filled, out.data(), n);
                filled += n;
            }
            // The copies ran to the end of the buffer. For 13 pixels at 1 bpp, b is 1 and the mask
            // is 0xFF << 3, or 0xF8 in the byte, which keeps the five leftmost pixels; the
            // remaining bytes are zeroed.
            size_t b = usedBits / 8;
            if (usedBits % 8) out[b++] &= static_cast<uint8_t>(0xFFu << (8 - usedBits % 8));
            std::memset(out.data() + b, 0, total - b);
        }
    }
    return out.data();
}

// The result is addressed from dst_.x0, not from x0, and only pixels x0 to x1 - 1 can be relied
// on. Solid and uncached rows share row_, so the next call may overwrite them.
const uint8_t* BrushPainter::row(LONG y, LONG x0, LONG x1) {
    LONG rx0 = x0 - dst_.x0, n = x1 - x0;
    if (n <= 0) return row_.data();
    if (solid_) {
        FillIndex(dst_.bpp, row_.data(), rx0, n, index_);
        return row_.data();
    }
    if (const uint8_t* t = tiledRow(false, y)) return t;
    const uint8_t* prow = pattern_->bits.data() + pattern_->stride * Mod(y - org_.y, pattern_->cy);
    LONG cx = pattern_->cx;
    LONG px = Mod(x0 - org_.x, cx);
    DispatchBpp(dst_.bpp, [&]<int B>() {
        for (LONG i = 0; i < n; ++i) {
            PutPixel<B>(row_.data(), rx0 + i, GetPixel<B>(prow, px));
            if (++px == cx) px = 0;
        }
    });
    return row_.data();
}

// Works like row() but for the foreground mask, and returns null if the brush is solid or has no
// such mask. The uncached path uses mask_, so a row from row() stays valid beside it.
const uint8_t* BrushPainter::maskRow(LONG y, LONG x0, LONG x1) {
    if (!pattern_ || pattern_->fgMask.empty()) return nullptr;
    if (const uint8_t* t = tiledRow(true, y)) return t;
    LONG rx0 = x0 - dst_.x0, n = x1 - x0;
    const uint8_t* prow = pattern_->fgMask.data() + pattern_->stride * Mod(y - org_.y, pattern_->cy);
    LONG cx = pattern_->cx;
    LONG px = Mod(x0 - org_.x, cx);
    DispatchBpp(dst_.bpp, [&]<int B>() {
        for (LONG i = 0; i < n; ++i) {
            PutPixel<B>(mask_.data(), rx0 + i, GetPixel<B>(prow, px));
            if (++px == cx) px = 0;
        }
    });
    return mask_.data();
}

}  // namespace rx::gdi

using namespace rx::gdi;

PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj) {
    Brush* b = FindBrush(pbo);
    if (!b || cj > 0x40000000u) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Allocating in 64-bit words gives the driver memory aligned for uint64_t, zeroed by
    // make_unique. 10 bytes become 2 words, and a request for 0 still gets one word.
    size_t words = (static_cast<size_t>(cj) + 7) / 8;
    if (!words) words = 1;
    std::unique_ptr<uint64_t[]> mem;
    try {
        mem = std::make_unique<uint64_t[]>(words);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // pending is the latest block, which BRUSHOBJ_pvGetRbrush publishes if the driver succeeds.
    // Earlier blocks stay owned by allocations, and moving the unique_ptr there does not change
    // the address.
    b->pending = mem.get();
    b->allocations.push_back(std::move(mem));
    return b->pending;
}

PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo) {
    if (!pbo) return nullptr;
    if (pbo->pvRbrush) return pbo->pvRbrush;
    Brush* b = FindBrush(pbo);
    // After a failure the driver is not asked again until the target changes and ForgetRealization
    // clears the flag.
    if (!b || b->realizeFailed || !b->target) return nullptr;
    Device* dev = DeviceOfSurface(b->target);
    auto realize = dev ? DrvFn<PFN_DrvRealizeBrush>(dev->find(INDEX_DrvRealizeBrush)) : nullptr;
    if (!realize) return nullptr;
    SURFOBJ* pattern = b->pattern;
    XLATEOBJ* pxlo = b->xlate.get();
    XlatePtr identity;
    if (!pattern) {
        // A solid colour realised as an 8 x 8 pattern of that colour.
        if (!b->solidPattern) {
            ULONG fmt = FormatBpp(b->target->iBitmapFormat) ? b->target->iBitmapFormat : BMF_24BPP;
            b->solidPattern = std::make_unique<TempSurface>(SIZEL{8, 8}, fmt, PaletteOfSurface(b->target),
                                                            b->target->hdev);
            if (!*b->solidPattern) return nullptr;
            EngEraseSurface(b->solidPattern->so, nullptr, b->iSolidColor);
        }
        pattern = b->solidPattern->so;
        // The temporary surface was created with the target's palette, so its pixels need no
        // translation.
        pxlo = nullptr;
    }
    // Cleared so that a non-null pending after the call proves that this call to the driver
    // allocated a block.
    b->pending = nullptr;
    // A driver that asks for the realisation inside DrvRealizeBrush gets none.
    b->realizeFailed = true;
    BOOL ok = realize(pbo, b->target, pattern, b->mask, pxlo, b->iHatch);
    // A TRUE result without an allocation counts as failure too. realizeFailed then stays set, and
    // the blocks from the attempt are freed.
    if (!ok || !b->pending) {
        b->allocations.clear();
        b->pending = nullptr;
        return nullptr;
    }
    b->realizeFailed = false;
    pbo->pvRbrush = b->pending;
    return pbo->pvRbrush;
}

// Pattern brushes yield 0xFFFFFFFF. For a solid brush the index is turned into RGB through the
// target's palette; without a registered brush or a target, the stored value is returned
// unchanged.
ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo) {
    if (!pbo || pbo->iSolidColor == 0xFFFFFFFF) return 0xFFFFFFFF;
    Brush* b = FindBrush(pbo);
    if (b && b->target) return PaletteOfSurface(b->target)->toRgb(pbo->iSolidColor);
    return pbo->iSolidColor;
}
